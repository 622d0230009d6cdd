/*
 * Answers what a table-cell height flow asks with simple arithmetic instead of fonts, decoded
 * pictures and real nested layout, so a test can work out the expected height by hand. The key
 * builders turn a cell and a width into a string, the two cache methods look it up in Measures,
 * and the predicates decide what counts as content. Public fields tune the answers, and two
 * counters show how often something was really measured. Set the fields before a flow runs: they
 * are not part of the key, and the first height stored under a key stays.
 */
#pragma once
// A cell-flow context for tests: text is 8 px per character in 20 px lines, nested HTML 50 px
// high, images 80 px unless the cell or the bitmap says otherwise; heights go into a private
// table. Keys carry a per-object salt, so flows cached by one test never serve another.
#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.CellFlow.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <cmath>

class TTestCellFlowContext : public IHtmlTableCellFlowContext {
public:
  TTestCellFlowContext() : FSalt(QString::number(NextSalt()++)) {}

  bool PreferStructured = false;
  float NestedHeight = 50;
  float DefaultImageHeight = 80;
  float LinePx = 20;
  float CharPx = 8;
  // Goes up on each paragraph measurement, so a test can tell a height taken from the cache from
  // one measured again.
  int ParagraphMeasures = 0;
  int NestedMeasures = 0;
  QHash<QString, float> Measures;

  // Only the fields listed in Body separate two cells; a field that starts to influence heights
  // here has to be added to it.
  QString MakeCellHeightKey(const THtmlLayoutCell& C, float AWidth) override
  {
    QStringList Runs;
    // The kind comes first, so a text run and an image run with the same string give different
    // keys.
    for (const THtmlLayoutRun& R : C.Runs) Runs << QString::number(int(R.Kind)) + R.Text + R.ImageUrl;
    const QString Body = QStringList{C.Text, C.ContentHtml, C.NestedHtml, C.ImageUrl, Runs.join(u'/'),
                                     QString::number(C.FontSize), QString::number(C.LineHeight),
                                     QString::number(C.HeightPx), QString::number(int(C.TableIsPresentation)),
                                     QString::number(C.PaddingTop), QString::number(C.PaddingBottom)}
                             .join(u'|');
    // The width enters in hundredths of a pixel: 120.5 and 120.504 both give w=12050 and share an
    // entry.
    return QStringLiteral("test|") + FSalt + u'|' + HtmlMd5Hex(Body) + QStringLiteral("|w=") +
           QString::number(std::lround(AWidth * 100));
  }
  QString MakeCellHeightWithBitmapKey(const THtmlLayoutCell& C, float AWidth, const QImage* ABitmap) override
  {
    if (!ABitmap) return MakeCellHeightKey(C, AWidth);
    // Only the bitmap's size matters to the heights computed here, so its pixels stay out of the
    // key.
    return MakeCellHeightKey(C, AWidth) + QStringLiteral("|bmp=%1x%2").arg(ABitmap->width()).arg(ABitmap->height());
  }
  bool TryGetMeasureCacheValue(const QString& AKey, float& AValue) override
  {
    const auto It = Measures.constFind(AKey);
    if (It == Measures.constEnd()) return false;
    AValue = *It;
    return true;
  }
  void StoreMeasureCacheValue(const QString& AKey, float AValue) override
  {
    // The first height wins; storing again under the same key changes nothing.
    if (!Measures.contains(AKey)) Measures.insert(AKey, AValue);
  }
  bool IsExplicitSpacerCell(const THtmlLayoutCell& C) override
  {
    // A set height alone is not enough, the cell must also have nothing to show. Text of no-break
    // spaces still counts as nothing.
    return C.HeightPx > 0 && C.ImageUrl.trimmed().isEmpty() && C.ContentHtml.trimmed().isEmpty() &&
           C.NestedHtml.trimmed().isEmpty() && C.BackgroundImageUrl.trimmed().isEmpty() && !HasMeaningfulCellRuns(C.Runs) &&
           !HasMeaningfulWhitespaceNormalizedText(C.Text);
  }
  QString GetCellStructuredHtml(const THtmlLayoutCell& C) override
  {
    return C.NestedHtml.trimmed().isEmpty() ? C.ContentHtml : C.NestedHtml;
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const QString&) override { return PreferStructured; }
  int CountHtmlMarker(const QString& AHtml, const QString& AMarker, int AStopAfter) override
  {
    if (AHtml.isEmpty() || AMarker.isEmpty() || AStopAfter <= 0) return 0;
    const QString Marker = AMarker.toLower();
    int Count = 0;
    // Steps over the whole marker, so matches never overlap: "aa" is found twice in "aaaa". The
    // search ends as soon as AStopAfter is reached.
    for (qsizetype At = AHtml.indexOf(Marker); At >= 0 && Count < AStopAfter; At = AHtml.indexOf(Marker, At + Marker.size()))
      ++Count;
    return Count;
  }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float AContentWidth) override
  {
    return C.ImageWidth > 0 ? C.ImageWidth : AContentWidth;
  }
  float ResolveCellImageContentWidth(const THtmlLayoutCell&, float AContentWidth) override { return AContentWidth; }
  float ComputeRenderedImageHeight(const QString&, const QImage* ABitmap, float, float AKnownHeight, float,
                                   bool) override
  {
    // A height known from the cell wins over the bitmap's own, and the default serves only when
    // both are absent.
    if (AKnownHeight > 0) return AKnownHeight;
    return ABitmap ? float(ABitmap->height()) : DefaultImageHeight;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override
  {
    QString T = AText;
    T.replace(QChar(0x00A0), u' ');
    return !T.trimmed().isEmpty();
  }
  bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns) override
  {
    // Any run that is not text counts as content, even with an empty Text.
    for (const THtmlLayoutRun& R : ARuns)
      if (R.Kind != mlrText || HasMeaningfulWhitespaceNormalizedText(R.Text)) return true;
    return false;
  }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& C, float AWidth) override
  {
    ++ParagraphMeasures;
    QString Text;
    for (const THtmlLayoutRun& R : C.Runs) Text += R.Text;
    if (C.Runs.isEmpty()) Text = C.Text;
    // 30 characters are 240 px; at a width of 100 that is 2.4, rounded up to 3 lines or 60 px.
    // Empty text still takes one line, and widths below 1 count as 1 to keep the division sound.
    const int Lines = std::max(1, int(std::ceil(double(Text.size()) * CharPx / std::max(1.0f, AWidth))));
    return float(Lines) * LinePx;
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& C, const QString& AText) override
  {
    THtmlLayoutRun R;
    R.Kind = mlrText;
    R.Text = AText;
    R.FontSize = C.FontSize;
    R.FontColor = C.FontColor;
    R.FontFamily = C.FontFamily;
    return R;
  }
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const QString& AHtml) override
  {
    return QStringLiteral("<div>") + AHtml + QStringLiteral("</div>");
  }
  float MeasureNestedHtmlLayoutHeight(const QString&, float) override
  {
    ++NestedMeasures;
    return NestedHeight;
  }

private:
  static std::atomic<int>& NextSalt()
  {
    // One counter serves every source file that includes this header, and being atomic it never
    // hands out a number twice to objects built on different threads.
    static std::atomic<int> Salt{0};
    return Salt;
  }
  QString FSalt;
};

inline THtmlLayoutRun TestTextRun(const QString& AText)
{
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = AText;
  R.FontSize = 13;
  return R;
}
