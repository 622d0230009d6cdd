// The "layout" group: headers and footers, watermarks, backgrounds, page labels, cropping, page
// size, several pages per sheet and removing what these added. Each change of the open
// document is one undo step; refusals are raised before the step opens.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.PageOps.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/tools/Folvane.PageMarks.h"
#include "pdf/tools/Folvane.PageTools.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A point is 1/72 inch and an inch 25.4 mm, so 10 mm become about 28.35 points.
constexpr double kPointsPerMm = 72 / 25.4;
// Portrait A4 (210 x 297 mm) in points; landscape uses swap the two.
constexpr double kA4W = 595.276, kA4H = 841.89;

QString PagesCaption() { return FvTr("Seiten (leer = alle, z. B. 1-3, 5)"); }

}  // namespace

double TfvMainForm::LayoutNumber(const QString& AText, double AFallback)
{
  bool ok = false;
  const double v = QString(AText).replace(u',', u'.').trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : AFallback;
}

// Cuts towards zero, so "2,9" gives 2 and "-2,9" gives -2. The clamp works on the double because
// casting a value outside the int32_t range is undefined; "1e12" ends as 2147483647.
int32_t TfvMainForm::LayoutInt(const QString& AText, int32_t AFallback)
{
  const double v = std::trunc(LayoutNumber(AText, AFallback));
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}


// Turns the dialog's page number, counted from 1, into a label range counted from 0. For page 5 of
// 10 without AReplace the list is a decimal range at 0 followed by the wanted one at 4.
std::vector<TpdfPageLabelRange> TfvMainForm::LayoutLabelRanges(int32_t AFromPage, TpdfPageLabelStyle AStyle,
                                                               const QString& APrefix, int32_t AStartNumber,
                                                               bool AReplace, int32_t APageCount)
{
  TpdfPageLabelRange range;
  // A page behind the end means the last one: 12 of 10 gives index 9. The inner max keeps the
  // upper bound at 0 for a document without pages, as std::clamp needs ordered bounds.
  range.StartPage = std::clamp(AFromPage - 1, 0, std::max(APageCount - 1, 0));
  range.Style = AStyle;
  range.Prefix = APrefix;
  // Label numbering cannot start below 1, so 0 and negative entries become 1.
  range.StartNumber = std::max(AStartNumber, 1);
  std::vector<TpdfPageLabelRange> list;
  // Gives the pages ahead of the new range plain numbers from 1. A range that already starts at
  // index 0 gets no such entry, since two ranges would then share one start page.
  if (!AReplace && range.StartPage > 0) list.push_back(TpdfPageLabelRange{0, plsDecimal, QString(), 1});
  list.push_back(range);
  return list;
}

// The branches that ask for values follow one pattern: show the dialog, leave on cancel, convert
// the answers, and only then touch the document. Answers are read by position, so adding or moving
// a field means renumbering the f[...] uses below it. An action that matches no branch does
// nothing.
void TfvMainForm::CmdLayout(const QString& AAction)
{
  TfvDocument& doc = RequireDocument();
  TpdfDocument& pdf = FvPdfOf(doc);

  if (AAction == u"headerfooter") {
    const QStringList sizes{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
                            QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14")};
    std::vector<TfvField> f{TfvField::Text(FvTr("Kopfzeile links"), QString()),
                            TfvField::Text(FvTr("Kopfzeile Mitte"), QString()),
                            TfvField::Text(FvTr("Kopfzeile rechts"), QString()),
                            TfvField::Text(FvTr("Fußzeile links"), QString()),
                            TfvField::Text(FvTr("Fußzeile Mitte"), FvTr("Seite <<Seite>> von <<Seiten>>")),
                            TfvField::Text(FvTr("Fußzeile rechts"), QString()),
                            TfvField::Choice(FvTr("Schriftgröße"), sizes, QStringLiteral("9")),
                            TfvField::Text(FvTr("Bates-Präfix (Platzhalter <<Bates>>)"), QString()),
                            TfvField::Text(FvTr("Bates-Startnummer"), QStringLiteral("1")),
                            TfvField::Text(PagesCaption(), QString())};
    if (!FvAsk(FvTr("Kopf- und Fußzeile"), f)) return;
    // Texts typed with the translated placeholders are stored with the engine's own.
    const QString pagesTr = FvTr("<<Seiten>>"), pageTr = FvTr("<<Seite>>");
    // Only these two placeholders are mapped; other text, <<Bates>> included, passes unchanged.
    // The closing brackets keep the singular from matching inside the plural. Where the
    // translation equals the German text, the replacements change nothing.
    auto canonical = [&](QString AText) {
      AText.replace(pagesTr, QStringLiteral("<<Seiten>>"));
      AText.replace(pageTr, QStringLiteral("<<Seite>>"));
      return AText;
    };
    TpdfHeaderFooter hf = TpdfHeaderFooter::Default();
    hf.HeaderLeft = canonical(f[0].Value);
    hf.HeaderCenter = canonical(f[1].Value);
    hf.HeaderRight = canonical(f[2].Value);
    hf.FooterLeft = canonical(f[3].Value);
    hf.FooterCenter = canonical(f[4].Value);
    hf.FooterRight = canonical(f[5].Value);
    // The fallbacks here repeat the dialog's defaults, so an unreadable entry acts like an
    // untouched field.
    hf.FontSize = LayoutNumber(f[6].Value, 9);
    hf.BatesPrefix = f[7].Value;
    hf.BatesStart = LayoutInt(f[8].Value, 1);
    // Only the last part of the path is handed over, so the folder does not reach the page.
    hf.FileName = QFileInfo(doc.FileName()).fileName();
    hf.Title = doc.Title();
    const std::vector<int32_t> pages = FvParsePageRange(f[9].Value, pdf.PageCount());
    FvInChange(doc, [&] { PdfAddHeaderFooter(pdf, hf, pages); });
  } else if (AAction == u"watermark") {
    const QStringList colours{FvTr("Grau"), FvTr("Rot"), FvTr("Blau"), FvTr("Schwarz")};
    const QStringList opacities{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                QStringLiteral("50"), QStringLiteral("70"), QStringLiteral("100")};
    const QStringList angles{QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60"),
                             QStringLiteral("90")};
    const QStringList places{FvTr("Vor dem Inhalt"), FvTr("Hinter dem Inhalt")};
    // The last position is kept in the settings as 0 or 1 and picks the preset below; 0, in front
    // of the content, is the default.
    const bool wasBehind = FvSettings().GetInt(QStringLiteral("watermark.behind"), 0) == 1;
    std::vector<TfvField> f{TfvField::Text(FvTr("Text"), FvTr("ENTWURF")),
                            TfvField::Choice(FvTr("Farbe"), colours, colours[0]),
                            TfvField::Choice(FvTr("Deckkraft in Prozent"), opacities, QStringLiteral("30")),
                            TfvField::Choice(FvTr("Winkel"), angles, QStringLiteral("45")),
                            TfvField::Choice(FvTr("Lage"), places, places[wasBehind ? 1 : 0]),
                            TfvField::Text(PagesCaption(), QString())};
    if (!FvAsk(FvTr("Wasserzeichen"), f)) return;
    TpdfWatermark wm = TpdfWatermark::Default();
    wm.Text = f[0].Value;
    const double rgb[4][3] = {{0.55, 0.55, 0.55}, {0.8, 0, 0}, {0, 0.25, 0.7}, {0, 0, 0}};
    const qsizetype colour = colours.indexOf(f[1].Value);
    // The rows follow the order of colours, which have to be changed together. Index 3 and a text
    // that is not found (-1) both end at the last row, black.
    const double* c = rgb[colour >= 0 && colour < 3 ? colour : 3];
    std::copy(c, c + 3, wm.Color);
    // The dialog speaks in percent and the engine gets a fraction: "30" becomes 0.3.
    wm.Opacity = LayoutNumber(f[2].Value, 30) / 100;
    wm.Angle = LayoutNumber(f[3].Value, 45);
    wm.Behind = f[4].Value == places[1];
    // Remembered before the page range is parsed and the watermark is added, so the choice stays
    // even if one of those fails.
    FvSettings().SetInt(QStringLiteral("watermark.behind"), wm.Behind ? 1 : 0);
    FvSettings().Save();
    const std::vector<int32_t> pages = FvParsePageRange(f[5].Value, pdf.PageCount());
    FvInChange(doc, [&] { PdfAddWatermark(pdf, wm, pages); });
  } else if (AAction == u"background") {
    const QStringList colours{FvTr("Hellgelb"), FvTr("Hellgrau"), FvTr("Hellblau"), FvTr("Hellgrün")};
    std::vector<TfvField> f{TfvField::Choice(FvTr("Farbe"), colours, colours[0]),
                            TfvField::Text(PagesCaption(), QString())};
    if (!FvAsk(FvTr("Hintergrund"), f)) return;
    const double rgb[4][3] = {{1, 1, 0.88}, {0.94, 0.94, 0.94}, {0.9, 0.95, 1}, {0.92, 1, 0.92}};
    // A colour that is not found gives -1, which the max turns into the first row, light yellow.
    // The rows follow the order of colours.
    const double* c = rgb[std::max<qsizetype>(colours.indexOf(f[0].Value), 0)];
    const std::vector<int32_t> pages = FvParsePageRange(f[1].Value, pdf.PageCount());
    FvInChange(doc, [&] { PdfAddBackground(pdf, c[0], c[1], c[2], pages); });
  } else if (AAction == u"labels") {
    const QStringList styleChoices{FvTr("1, 2, 3"), FvTr("I, II, III"), FvTr("i, ii, iii"), FvTr("A, B, C"),
                                   FvTr("a, b, c")};
    const QStringList modes{FvTr("Ersetzen"), FvTr("Ergänzen")};
    std::vector<TfvField> f{TfvField::Text(FvTr("Ab Seite"), QStringLiteral("1")),
                            TfvField::Choice(FvTr("Art"), styleChoices, styleChoices[0]),
                            TfvField::Text(FvTr("Präfix"), QString()),
                            TfvField::Text(FvTr("Beginnen mit"), QStringLiteral("1")),
                            TfvField::Choice(FvTr("Bisherige Beschriftungen"), modes, modes[1])};
    if (!FvAsk(FvTr("Seitenbeschriftung"), f)) return;
    const TpdfPageLabelStyle kStyles[] = {plsDecimal, plsUpperRoman, plsLowerRoman, plsUpperLetters, plsLowerLetters};
    // kStyles runs parallel to styleChoices, so the position of the translated text selects the
    // style; an unknown text means decimal.
    const TpdfPageLabelStyle style = kStyles[std::max<qsizetype>(styleChoices.indexOf(f[1].Value), 0)];
    // The comparison is with the second mode, so any answer other than that one counts as
    // replacing.
    const std::vector<TpdfPageLabelRange> ranges =
        LayoutLabelRanges(LayoutInt(f[0].Value, 1), style, f[2].Value, LayoutInt(f[3].Value, 1),
                            f[4].Value != modes[1], pdf.PageCount());
    FvInChange(doc, [&] { PdfSetPageLabels(pdf, ranges); });
  } else if (AAction == u"crop") {
    std::vector<TfvField> f{TfvField::Text(FvTr("Rand links (mm)"), QStringLiteral("10")),
                            TfvField::Text(FvTr("Rand unten (mm)"), QStringLiteral("10")),
                            TfvField::Text(FvTr("Rand rechts (mm)"), QStringLiteral("10")),
                            TfvField::Text(FvTr("Rand oben (mm)"), QStringLiteral("10")),
                            TfvField::Text(PagesCaption(), QString())};
    if (!FvAsk(FvTr("Zuschneiden"), f)) return;
    double m[4];
    // The order is left, bottom, right, top, which the check and the engine call below rely on. An
    // unreadable margin counts as 0.
    for (int i = 0; i < 4; ++i) m[i] = LayoutNumber(f[size_t(i)].Value, 0) * kPointsPerMm;
    const std::vector<int32_t> pages = FvParsePageRange(f[4].Value, pdf.PageCount());
    // Every page is checked first: the engine would stop half-way with earlier pages cut.
    for (int32_t index : pages) {
      const TpdfRect box = pdf.GetPage(index)->MediaBox();
      // At least one point must remain in each direction. On an A4 page, 105 mm left and right are
      // about 297.64 points each and use up the whole width of 595.28, so the crop is refused.
      if (box.Right - box.Left - m[0] - m[2] < 1 || box.Top - box.Bottom - m[1] - m[3] < 1)
        throw Exception(FvTr("Die Ränder sind größer als die Seite."));
    }
    FvInChange(doc, [&] { PdfSetPageBoxMargins(pdf, pages, pbCropBox, m[0], m[1], m[2], m[3]); });
  } else if (AAction == u"resize") {
    const QStringList formats{QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"), FvTr("A4 quer"),
                              QStringLiteral("Letter"), QStringLiteral("Legal")};
    const QStringList contents{FvTr("Einpassen"), FvTr("Nicht skalieren")};
    std::vector<TfvField> f{TfvField::Choice(FvTr("Format"), formats, QStringLiteral("A4")),
                            TfvField::Choice(FvTr("Inhalt"), contents, contents[0]),
                            TfvField::Text(PagesCaption(), QString())};
    if (!FvAsk(FvTr("Seitengröße"), f)) return;
    const double sizes[6][2] = {{841.89, 1190.55}, {kA4W, kA4H}, {419.53, kA4W}, {kA4H, kA4W}, {612, 792}, {612, 1008}};
    const qsizetype format = formats.indexOf(f[0].Value);
    // The rows of sizes are width and height in the order of formats; an unknown text falls back
    // to row 1, A4.
    const double* size = sizes[format >= 0 ? format : 1];
    const bool scale = f[1].Value == contents[0];
    const std::vector<int32_t> pages = FvParsePageRange(f[2].Value, pdf.PageCount());
    FvInChange(doc, [&] { PdfResizePages(pdf, pages, size[0], size[1], scale); });
  } else if (AAction == u"nup") {
    const QStringList counts{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("9"),
                             QStringLiteral("16")};
    const QStringList frames{FvTr("Ja"), FvTr("Nein")};
    std::vector<TfvField> f{TfvField::Choice(FvTr("Seiten pro Blatt"), counts, counts[0]),
                            TfvField::Choice(FvTr("Rahmen"), frames, frames[1])};
    if (!FvAsk(FvTr("Mehrere Seiten pro Blatt"), f)) return;
    const int32_t count = LayoutInt(f[0].Value, 2);
    // These start values are the layout for two pages and also serve any count the switch does not
    // list. Two columns on a landscape sheet give cells of about 421 x 595 points before spacing,
    // which again have the proportions of A4.
    int32_t cols = 2, rows = 1;
    bool upright = false;
    switch (count) {
      case 4: cols = 2, rows = 2, upright = true; break;
      case 6: cols = 3, rows = 2, upright = false; break;
      case 9: cols = 3, rows = 3, upright = true; break;
      case 16: cols = 4, rows = 4, upright = true; break;
      default: break;
    }
    // The open document is only read here and the sheets become a new one, so this branch opens no
    // undo step. With upright set the sheet is 595.276 wide and 841.89 high, otherwise the
    // reverse.
    std::unique_ptr<TpdfDocument> sheets =
        PdfNUp(pdf, cols, rows, upright ? kA4W : kA4H, upright ? kA4H : kA4W, 18, f[1].Value == frames[0]);
    const QByteArray bytes = sheets->SaveToBytes();
    // The bytes now hold everything, so the built document is released before the tab loads its
    // own copy.
    sheets.reset();
    // "Bericht.pdf" with four pages per sheet becomes "Bericht (4).pdf".
    const QString name = QFileInfo(doc.Title()).completeBaseName() + QStringLiteral(" (") + QString::number(count) +
                         QStringLiteral(").pdf");
    // Compared after OpenBytes to see whether a new tab became active; otherwise the name and
    // state of the tab already open would be overwritten.
    TfvDocTab* before = FActive;
    OpenBytes(name, bytes, QString());
    // The sheets exist only in memory: saving must ask for a place, not write into the
    // working folder under the bare name.
    if (FActive && FActive != before) {
      FActive->Doc->SetFileName(QString());
      FActive->Doc->SetModified(true);
      UpdateCaptions();
    }
  } else if (AAction == u"remove") {
    if (!FvConfirm(FvTr("Kopf- und Fußzeilen, Wasserzeichen und Hintergründe entfernen, die mit Folvane hinzugefügt "
                        "wurden?")))
      return;
    int32_t changed = 0;
    // The count leaves the lambda by reference, and the message appears after the change is
    // closed, also when it is 0.
    FvInChange(doc, [&] { changed = PdfRemoveToolContent(pdf, PdfToolKindsAll); });
    FvInfo(FvTrPlural("%d Seiten geändert.", changed, {changed}));
  }
}
