// The window's document commands that gather options and hand the work on: scanning into a new
// document, text recognition, automatic tagging with alternate texts, flattening the form, and
// content editing with the edit tool.
#include "app/window/FolvaneApp.CmdMedia.h"

#include "app/commands/FolvaneApp.DocOcr.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/commands/FolvaneApp.PdfUAFigures.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Scan.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/structure/Folvane.Layout.h"
#include "pdf/tools/Folvane.EditContent.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// Runs the document commands in two ways: flattening, text recognition and tagging go through
// RunConversion, whose callback works on a target document, while block edits change the open
// document inside FvInChange. Scanning calls the replaceable functions held here, which start out
// empty, so a scanner has to be set before ScanToPdf can do more than report that none is
// available. Text editing takes two calls: EditContentAt opens the editor in the page view, and
// TextEdited later finds the block again and writes the result.
TfvScanner& Scanner()
{
  static TfvScanner scanner;
  return scanner;
}

bool IsTextBlock(TpdfLayoutKind AKind)
{
  // Decides which path EditContentAt takes after a click: these kinds open the text editor, all
  // others the object dialog.
  return AKind == lkParagraph || AKind == lkHeading || AKind == lkListItem || AKind == lkCell;
}

uint32_t OpaqueColor(const TpdfRGB& AColor)
{
  // Clamped before scaling so that a component outside 0 to 1 cannot spill into the neighbouring
  // byte. R 1, G 0.5, B 0 gives 255, 128 and 0, hence 0xFFFF8000.
  auto byte = [](double AValue) { return uint32_t(std::lround(std::clamp(AValue, 0.0, 1.0) * 255)); };
  return 0xFF000000u | (byte(AColor.R) << 16) | (byte(AColor.G) << 8) | byte(AColor.B);
}

}  // namespace

void FvSetScanner(TfvScanner AScanner) { Scanner() = std::move(AScanner); }

void FvUseSystemScanner() { FvSetScanner({FvScanAvailable, FvScanHasSystemDialog, FvScanPages}); }

// --- "doc" actions of this part ----------------------------------------------------------------

void TfvMainForm::CmdContentDocument(const QString& AAction, const QString& AArgument, const TfvCommandHandler& AOther)
{
  // An action not known here goes to AOther with its argument; without such a handler it throws,
  // so an unknown command does not pass unnoticed.
  if (AAction == u"fromscanner") {
    ScanToPdf();
  } else if (AAction == u"ocr") {
    OcrDocument(RequireDocument());
  } else if (AAction == u"pdfua") {
    MakeAccessible(RequireDocument());
  } else if (AAction == u"flatten") {
    TfvDocument& doc = RequireDocument();
    if (!FvConfirm(FvTr("Formularfelder fest in die Seiten übernehmen? Sie sind danach nicht mehr ausfüllbar.")))
      return;
    RunConversion(FvTr("Felder fixieren"), QStringLiteral("flat"), &doc,
                  [](TfvDocument* ATarget) { FvFlattenForm(*ATarget); });
  } else if (AOther) {
    AOther(AAction, AArgument);
  } else {
    throw EfvUnhandledCommand(AAction);
  }
}

// --- Scanning ----------------------------------------------------------------------------------

void TfvMainForm::ScanToPdf()
{
  const TfvScanner& scanner = Scanner();
  // The functions are tested for being set before Available is called, as calling an empty one
  // would fail.
  if (!scanner.Available || !scanner.ScanPage || !scanner.Available()) {
    FvInfo(FvTr("Scannen ist auf diesem System nicht verfügbar."));
    return;
  }
  int32_t mode = 0;
  int32_t dpi = 300;
  // The options are asked for only when the scanner brings no dialog of its own; otherwise mode 0
  // and 300 dpi are passed along. A missing HasSystemDialog counts as no dialog.
  if (!scanner.HasSystemDialog || !scanner.HasSystemDialog()) {
    const QStringList modes{FvTr("Farbe"), FvTr("Graustufen"), FvTr("Schwarzweiß")};
    std::vector<TfvField> fields{
        TfvField::Choice(FvTr("Farbmodus"), modes, modes[1]),
        TfvField::Choice(FvTr("Auflösung (dpi)"), {QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("300"),
                                                    QStringLiteral("600")},
                         QStringLiteral("300"))};
    if (!FvAsk(FvTr("PDF aus Scanner"), fields)) return;
    // The mode is the position in the list: 0 colour, 1 greyscale, 2 black and white. A text not
    // found becomes 0.
    mode = int32_t(std::max<qsizetype>(0, modes.indexOf(fields[0].Value)));
    bool ok = false;
    dpi = fields[1].Value.trimmed().toInt(&ok);
    if (!ok) dpi = 300;
  }
  QList<QByteArray> pages;
  for (;;) {
    QByteArray page;
    QString error;
    bool ok = false;
    // A scanner takes seconds per page: on a worker, with the window kept alive meanwhile.
    FvBusy(FvTr("PDF aus Scanner"), [&] { ok = scanner.ScanPage(mode, dpi, page, error); });
    // A failure ends the loop but keeps the pages scanned so far: if the third page fails, a
    // document of two is still made. An empty error text ends it without a message.
    if (!ok) {
      if (!error.isEmpty()) FvError(error);
      break;
    }
    pages.append(page);
    if (!FvConfirm(FvTrPlural("%d Seite(n) gescannt. Weitere Seite scannen?", int64_t(pages.size()), {int(pages.size())}))) break;
  }
  if (pages.isEmpty()) return;
  const QByteArray bytes = FvImagesToPdf(pages);
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadConverted(FvTr("Scan"), bytes);
  // Taken before the move, which leaves doc empty; the text recognition below still needs the
  // document, now held by the tab.
  TfvDocument* scanned = doc.get();
  AddDocTab(std::move(doc));
  if (FvOcrAvailable() && FvConfirm(FvTr("Text erkennen (OCR), damit der Scan durchsuchbar wird?")))
    OcrDocument(*scanned);
}

// --- Text recognition --------------------------------------------------------------------------

void TfvMainForm::OcrDocument(TfvDocument& ADoc)
{
  // Tested here as well as in ScanToPdf, because the "ocr" command comes here directly.
  if (!FvOcrAvailable()) {
    FvInfo(FvTr("Texterkennung ist auf diesem System nicht verfügbar."));
    return;
  }
  QStringList langs = FvOcrLanguages();
  // Keeps the language choice from being empty when the engine lists no languages.
  if (langs.isEmpty()) langs = {QStringLiteral("de")};
  const QString onlyNew = FvTr("Nur Seiten, die noch nicht durchsuchbar sind");
  const QString no = FvTr("Nein");
  const QString yes = FvTr("Ja");
  std::vector<TfvField> fields{
      TfvField::Choice(FvTr("Sprache"), langs, FvOcrPreselectedLanguage(langs, FvLanguageCurrent())),
      TfvField::Choice(FvTr("Seiten"), {onlyNew, FvTr("Alle Seiten")}, onlyNew),
      TfvField::Choice(FvTr("Schräg eingescannte Seiten gerade richten"), {no, yes}, yes)};
  if (!FvAsk(FvTr("Text erkennen (OCR)"), fields)) return;
  const QString lang = fields[0].Value;
  // Compared with the same variable that filled the list, so the result does not depend on the
  // language of the labels.
  const bool onlyWithoutText = fields[1].Value == onlyNew;
  const bool deskew = fields[2].Value == yes;
  int32_t count = 0;
  RunConversion(
      FvTr("Text erkennen (OCR)"), QStringLiteral("ocr"), &ADoc,
      [&](TfvDocument* ATarget) { count = FvOcrDocument(*ATarget, lang, onlyWithoutText, deskew); }, true);
  FvInfo(FvTrFmt("Text auf %d Seiten erkannt (%s). Das Dokument ist jetzt durchsuchbar.", {count, FvOcrEngineName()}));
}

// --- Accessibility -----------------------------------------------------------------------------

void TfvMainForm::MakeAccessible(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  QString lang;
  // A missing entry or one that is not a string gives null; then, as with a blank one, the
  // program's language is preselected.
  if (auto* s = PdfAs<TpdfString>(PdfDictGet(pdf, pdf.Catalog(), u"Lang"))) lang = s->AsText().trimmed();
  if (lang.isEmpty()) lang = FvLanguageCurrent();
  TpdfMetadata meta;
  meta.Load(pdf);
  std::vector<TfvField> fields{
      TfvField::Choice(FvTr("Sprache des Dokuments"), FvPdfUALanguageChoices(), FvPdfUAPreselectedChoice(lang)),
      TfvField::Text(FvTr("Titel (leer = erste Überschrift)"), meta.Title)};
  if (!FvAsk(FvTr("Barrierefrei machen (PDF/UA)"), fields)) return;
  const QString tag = FvPdfUALanguageOf(fields[0].Value);
  const QString title = fields[1].Value.trimmed();
  QString notes;
  TfvDocument* target = RunConversion(FvTr("Barrierefrei machen"), QStringLiteral("pdfua"), &ADoc,
                                      [&](TfvDocument* ATarget) { notes = FvMakePdfUA(*ATarget, tag, title); });
  FvInfo(notes);
  // Searched in the converted document, not in ADoc, since the alternate texts are to be written
  // there.
  const std::vector<int32_t> figures = FvFiguresWithoutAlt(*target);
  if (figures.empty()) return;
  std::vector<TfvField> alts;
  // At most 20 figures are asked for, to limit the length of the dialog; further ones get no
  // entry.
  for (size_t i = 0; i < figures.size() && i < 20; ++i)
    alts.push_back(TfvField::Text(FvTrFmt("Abbildung %d (Seite %d)", {int(i + 1), figures[i]}), QString()));
  if (!FvAsk(FvTr("Alternativtexte für Abbildungen"), alts)) return;
  QStringList texts;
  // Blank answers stay in the list. The texts are matched by position, so dropping one would move
  // all later texts to the wrong figure.
  for (const TfvField& f : alts) texts.append(f.Value);
  FvSetFigureAlts(*target, texts);
  // The alternate texts change the target after RunConversion has returned, so it is finished
  // after them, and the check comes last to include them.
  FinishConversion(&ADoc, target);
  FvInfo(FvCheckPdfUA(*target));
}

// --- Content editing ---------------------------------------------------------------------------

void TfvMainForm::EditContentAt(TfvDocument& ADoc, TfvPageView& AView, const TfvToolGesture& AGesture)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // The layout must live until the end of the method: block is a reference into it, and the edit
  // functions take it together with the index.
  const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePageLayout(pdf, AGesture.PageIndex);
  const int32_t index = layout->BlockAt(AGesture.FromPt);
  if (index < 0) return;
  const TpdfLayoutBlock& block = layout->Blocks[size_t(index)];
  const double dx = AGesture.ToPt.X - AGesture.FromPt.X;
  const double dy = AGesture.ToPt.Y - AGesture.FromPt.Y;
  // Tells a drag from a click by the sum of both distances: 2 across and 2 up make 4 and move the
  // block, 1 and 1 make 2 and count as a click.
  if (std::abs(dx) + std::abs(dy) > 3) {
    const TpdfRect moved = TpdfRect::Create(block.Box.Left + dx, block.Box.Bottom + dy, block.Box.Right + dx,
                                            block.Box.Top + dy);
    FvInChange(ADoc, [&] { PdfMoveBlock(pdf, *layout, index, moved); });
    return;
  }
  if (IsTextBlock(block.Kind)) {
    const TpdfTextStyle style = TpdfTextStyle::FromBlock(*layout, index);
    const QString family = PdfBlockText(pdf, *layout, index);
    // Nothing is changed yet. The block's text and look are only handed to the editor; the writing
    // happens in TextEdited.
    AView.BeginTextEdit(AGesture.PageIndex, block.Box, AGesture.FromPt, block.Text, family, float(style.Size),
                        OpaqueColor(style.Color), style.Bold, style.Italic);
    return;
  }
  const QString replace = FvTr("Bild ersetzen …");
  const QString rotate = FvTr("Um 90° drehen");
  const QString resize = FvTr("Größe ändern …");
  const QString remove = FvTr("Löschen");
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Aktion"), {replace, rotate, resize, remove}, replace)};
  if (!FvAsk(FvTr("Objekt bearbeiten"), fields)) return;
  const QString choice = fields[0].Value;
  if (choice == replace) {
    QString file;
    if (!FvOpenFile(FvTr("Bild einfügen"), FvFilterImage(), file, false)) return;
    // Only the first line of the dialog's result is used, so one picture is taken even if several
    // names come back.
    file = file.section(u'\n', 0, 0).trimmed();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
      throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {file, f.errorString()}));
    // Read before FvInChange starts, so a file that cannot be opened leaves the document
    // untouched.
    const QByteArray data = f.readAll();
    FvInChange(ADoc, [&] { PdfReplaceBlockImage(pdf, *layout, index, data); });
  } else if (choice == rotate) {
    FvInChange(ADoc, [&] { PdfRotateBlock(pdf, *layout, index, 1); });
  } else if (choice == resize) {
    const QStringList sizes{QStringLiteral("25"),  QStringLiteral("50"),  QStringLiteral("75"),
                            QStringLiteral("90"),  QStringLiteral("110"), QStringLiteral("125"),
                            QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("300")};
    std::vector<TfvField> size{TfvField::Choice(FvTr("Größe in Prozent"), sizes, QStringLiteral("125"))};
    if (!FvAsk(FvTr("Größe ändern"), size)) return;
    bool ok = false;
    double f = size[0].Value.trimmed().toDouble(&ok) / 100;
    if (!ok) f = 1;
    const TpdfRect& box = block.Box;
    // The top left corner stays fixed. A block from 10 to 110 across and 150 to 200 up, at 150
    // percent, gets the right edge 160 and the bottom edge 125.
    const TpdfRect target = TpdfRect::Create(box.Left, box.Top - (box.Top - box.Bottom) * f,
                                             box.Left + (box.Right - box.Left) * f, box.Top);
    FvInChange(ADoc, [&] { PdfMoveBlock(pdf, *layout, index, target); });
  } else if (choice == remove) {
    FvInChange(ADoc, [&] { PdfDeleteBlocks(pdf, *layout, {index}); });
  }
}

void TfvMainForm::TextEdited(int32_t APage, const TpdfPoint& APoint, const QString& AText, float ASize,
                             TpdfTextAlign AAlign)
{
  try {
    TfvDocument& doc = RequireDocument();
    TpdfDocument& pdf = FvPdfOf(doc);
    // The layout from EditContentAt is gone by now, so the page is analysed again and the block
    // looked up by its point. If there is no block at that point, the typed text is dropped.
    const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePageLayout(pdf, APage);
    const int32_t index = layout->BlockAt(APoint);
    if (index < 0) return;
    TpdfTextStyle style = TpdfTextStyle::FromBlock(*layout, index);
    // Only size and alignment come from the editor; the rest of the style is taken from the block
    // as it stands on the page.
    style.Size = ASize;
    style.Align = AAlign;
    FvInChange(doc, [&] { PdfReplaceBlockText(pdf, *layout, index, AText, style); });
  } catch (const EfvAbort&) {
  } catch (const Exception& e) {
    // Stored before FvError is called, which can throw too, the same order as in GuardedViewEvent.
    FLastError = e.Message();
    try {
      FvError(e.Message());
    } catch (const Exception&) {
      // A scripted run without a queued answer keeps the text in LastError.
    }
  }
}

void TfvMainForm::TextEditEnded()
{
  // Reset first, so that the ribbon's new layout is worked out after the measuring font has been
  // restored.
  FvResetMeasureFont();
  if (FRibbon) FRibbon->UpdateLayout();
}
