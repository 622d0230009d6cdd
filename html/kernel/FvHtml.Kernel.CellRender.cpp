/*
 * Decides how a table cell's content is painted and then paints it. PlanTableCellPaint runs first:
 * it picks the display text, decides whether the cell is a compact button and writes the button's
 * paddings into the caller's cell. PaintTableCellContent then needs that same cell together with
 * the plan, lays the content out in the plan's rectangle and draws either one label or the pieces
 * in turn. The smaller functions settle colour, alignment, image box and font, so that painting
 * and measuring the same cell follow the same rules. Nothing is kept between calls; bitmaps, text
 * layout and image loads come from the context.
 */
#include "html/kernel/FvHtml.Kernel.CellRender.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

bool IsBlank(const QString& AText)
{
  return AText.trimmed().isEmpty();
}

bool IsCellLineBreak(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return C == u'\n' || C == u'\r' || C == 0x2028 || C == 0x2029;
}

}  // namespace

// Breaks inside the text stay, since both loops work only from the ends: "\n Buy\nnow \r" becomes
// "Buy\nnow". Text made up of whitespace alone gives an empty string.
QString TrimCellLineBreaks(const QString& AText)
{
  const QString T = AText.trimmed();
  qsizetype From = 0, To = T.size();
  while (From < To && IsCellLineBreak(T[From])) ++From;
  while (To > From && IsCellLineBreak(T[To - 1])) --To;
  return T.mid(From, To - From).trimmed();
}

void ScaleDownToMaxHeight(float AMaxHeight, float& AWidth, float& AHeight)
{
  if (AMaxHeight > 0 && AHeight > 0 && AMaxHeight < AHeight) {
    // The width has to be scaled while AHeight still holds the old height. A 200 x 100 box with a
    // maximum of 50 becomes 100 x 50.
    AWidth = AWidth * (AMaxHeight / AHeight);
    AHeight = AMaxHeight;
  }
}

int CellCanvasTextAlign(const THtmlLayoutCell& ACell)
{
  if (ACell.Align == mtaCenter) return Qt::AlignHCenter;
  if (ACell.Align == mtaRight) return Qt::AlignTrailing;
  return Qt::AlignLeading;
}

TAlphaColor CellTextColor(const THtmlLayoutCell& ACell)
{
  TAlphaColor Color = ACell.FontColor;
  for (const THtmlLayoutRun& R : ACell.Runs) {
    QString Text = R.Text;
    Text.replace(QChar(0x00A0), QLatin1Char(' '));
    // The top byte is alpha, and zero there counts as "no colour set". Later runs overwrite
    // earlier ones, so a red "Buy" followed by a blue run of spaces stays red.
    if (!IsBlank(Text) && (R.FontColor >> 24) != 0) Color = R.FontColor;
  }
  return Color;
}

bool BorderMatchesBackground(const THtmlLayoutCell& ACell)
{
  // A gradient has no single colour to compare with, and a background of zero alpha is no match
  // for a border, so both end the test here.
  if (!(ACell.BorderWidth > 0) || !(ACell.BorderRadius > 0) || ACell.HasLinearGradient || (ACell.BackgroundColor >> 24) == 0)
    return false;
  for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    // An empty edge set stands for all four sides; otherwise sides outside the set are not drawn
    // and their colours don't matter.
    if (!ACell.BorderEdges.IsEmpty() && !ACell.BorderEdges.Has(E)) continue;
    // A side without its own colour takes the cell's general border colour. One shown side that
    // differs is enough to need a stroke.
    const TAlphaColor Side = (ACell.BorderSideColors[E] >> 24) != 0 ? ACell.BorderSideColors[E] : ACell.BorderColor;
    if (Side != ACell.BackgroundColor) return false;
  }
  return true;
}

void DrawCellParagraphs(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const QRectF& ARect,
                        const THtmlLayoutCell& ACell)
{
  float Total = 0;
  const std::vector<THtmlTextLayoutToken> Tokens = AContext.BuildCellParagraphTokens(ACell, ARect, Total);
  // Total is filled in by the token builder; a cell laid out to no height is skipped.
  if (Total > 0) DrawTextTokens(AContext.TokenDrawContext(), ACanvas, Tokens);
}

// Runs are joined without a separator and win over the fallback, which is used when the runs are
// not meaningful or trim to nothing.
QString CellPlainTextForProbe(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell, const QString& AFallback)
{
  QString Text;
  if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
    for (const THtmlLayoutRun& R : ACell.Runs) Text += R.Text;
    Text = Text.trimmed();
  }
  return Text.isEmpty() ? AFallback.trimmed() : Text;
}

THtmlLayoutCell CellWithPlainTextRun(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                                     const QString& AText)
{
  THtmlLayoutCell Plain = ACell;
  Plain.Runs = {AContext.BuildPlainCellTextRun(ACell, AText)};
  // The text now lives in the single run. The caller's cell is untouched, because Plain is a copy.
  Plain.Text.clear();
  return Plain;
}

QRectF ResolveCellImageRect(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell,
                            const QRectF& AFragmentRect, const QImage* ABitmap)
{
  const float FragmentWidth = float(AFragmentRect.width());
  // Any percentage or maximum width on the image asks the context to keep the result within the
  // content width.
  const bool Constrain = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
  float W = 0, H = 0;
  AContext.ComputeRenderedImageDimensions(ABitmap, AContext.ResolveCellImageWidthHint(ACell, FragmentWidth),
                                          ACell.ImageHeight, AContext.ResolveCellImageContentWidth(ACell, FragmentWidth),
                                          Constrain, W, H);
  // The height limit comes after the width rules and before alignment, so the box is aligned at
  // its final size: 300 x 200 with a limit of 100 is aligned as 150 x 100.
  ScaleDownToMaxHeight(ACell.ImageMaxHeightPx, W, H);
  return AlignCellContentRect(ACell.Align, AFragmentRect, W, H);
}

THtmlCellPaintPlan PlanTableCellPaint(IHtmlTableCellRenderContext& AContext, const QRectF& ACellRect,
                                      const QString& ACellText, THtmlLayoutCell& ACell,
                                      const THtmlPaintTableCellMeta& AMeta, int32_t ACellIndex,
                                      const QList<QRectF>& AAllRects, const QList<THtmlPaintTableCellMeta>& AAllMetas,
                                      const QList<THtmlLayoutCell>& AAllCells)
{
  THtmlCellPaintPlan Plan;
  Plan.DisplayText = ACellText;
  // Text passed in without visible content is replaced by text built from the cell itself, and the
  // button decision below relies on the result.
  if (!AContext.HasMeaningfulWhitespaceNormalizedText(Plan.DisplayText)) Plan.DisplayText = AContext.BuildCellPlainText(ACell);
  Plan.PaintRect = ACellRect;
  IHtmlTableCellChromeContext* Chrome = AContext.ChromeContext();
  if (AContext.HasMeaningfulWhitespaceNormalizedText(Plan.DisplayText) &&
      ShouldPaintCellChrome(Chrome, AMeta, ACellIndex, AAllRects, AAllMetas, AAllCells)) {
    Plan.IsCompactButton = true;
    Plan.DisplayText = TrimCellLineBreaks(Plan.DisplayText);
    const THtmlCellChromeRect R = ResolveCellChromeRect(Chrome, ACellRect, Plan.DisplayText, ACell);
    Plan.PaintRect = R.Rect;
    // The layout in PaintTableCellContent reads the paddings from the cell, not from the plan, so
    // a caller that passes on an unmodified copy loses the button's inner box. A cell that is no
    // button leaves here unchanged.
    ACell.PaddingLeft = R.PaddingLeft;
    ACell.PaddingTop = R.PaddingTop;
    ACell.PaddingRight = R.PaddingRight;
    ACell.PaddingBottom = R.PaddingBottom;
    ACell.NoWrapText = true;
  }
  return Plan;
}

namespace {

// The label's font on a device of ADpi: the cell's, with the letter spacing its box was
// measured with.
QFont CompactCellLabelFont(const THtmlLayoutCell& ACell, const QString& AText, int ADpi)
{
  const float Size = ACell.FontSize <= 0 ? 13.0f : ACell.FontSize;
  const QString Family = IsBlank(ACell.FontFamily) ? ACell.FontFamily : ResolveFontFamilyForText(ACell.FontFamily, AText);
  QFont Font = CanvasTextFont(Size, CellFontStyles(ACell), Family, ADpi);
  if (const float Spacing = CellLabelLetterSpacing(ACell); Spacing != 0) Font.setLetterSpacing(QFont::AbsoluteSpacing, Spacing);
  return Font;
}

}  // namespace

void DrawCompactCellLabel(QPainter* ACanvas, const QRectF& ARect, const QString& AText, const THtmlLayoutCell& ACell)
{
  if (!ACanvas || AText.isEmpty()) return;
  ACanvas->save();
  // Any opacity already set on the painter is overridden for the label; restore() brings it back
  // along with pen and font.
  ACanvas->setOpacity(1);
  const TAlphaColor Color = CellTextColor(ACell);
  // A colour of zero alpha means none was set, so the label is drawn in opaque black instead of
  // vanishing.
  ACanvas->setPen(QColor::fromRgba((Color >> 24) == 0 ? 0xFF000000u : Color));
  // The font is built for the target's own resolution, with 96 as the fallback when the painter
  // has no device.
  const int Dpi = ACanvas->device() ? std::max(1, ACanvas->device()->logicalDpiY()) : 96;
  ACanvas->setFont(CompactCellLabelFont(ACell, AText, Dpi));
  ACanvas->drawText(ARect, CellCanvasTextAlign(ACell) | Qt::AlignVCenter | Qt::TextSingleLine, AText);
  ACanvas->restore();
}

QList<THtmlCompactLabelWord> CompactCellLabelWords(const QRectF& ARect, const QString& AText, const THtmlLayoutCell& ACell)
{
  QList<THtmlCompactLabelWord> Words;
  if (AText.isEmpty()) return Words;
  // Right-to-left or mixed text is reordered on the line: one piece for the whole label; so is
  // a label longer than any button's, whose prefixes would be measured over and over.
  constexpr qsizetype kMaxSplitLabel = 512;
  if (AText.size() > kMaxSplitLabel || AText.isRightToLeft()) {
    Words.append({AText, ARect});
    return Words;
  }
  const QFontMetricsF Metrics(CompactCellLabelFont(ACell, AText, 96));
  const double Total = Metrics.horizontalAdvance(AText);
  const int Align = CellCanvasTextAlign(ACell);
  // Start is where the whole line begins. Centred in a box with left 10 and width 100, a label 60
  // wide starts at 10 + (100 - 60) / 2 = 30. A label wider than its box starts left of it.
  const double Start = Align == Qt::AlignHCenter ? ARect.left() + (ARect.width() - Total) / 2
                       : Align == Qt::AlignTrailing ? ARect.right() - Total
                                                    : ARect.left();
  for (qsizetype I = 0; I < AText.size();) {
    if (AText[I].isSpace()) {
      ++I;
      continue;
    }
    qsizetype End = I;
    while (End < AText.size() && !AText[End].isSpace()) ++End;
    // Each word is placed by measuring the whole text before it, so spaces between words and
    // letter spacing count and rounding does not add up from word to word.
    const double Left = Start + Metrics.horizontalAdvance(AText.left(I));
    const double Width = Metrics.horizontalAdvance(AText.mid(I, End - I));
    Words.append({AText.mid(I, End - I), QRectF(Left, ARect.top(), Width, ARect.height())});
    I = End;
  }
  return Words;
}

namespace {

// Builds a log text such as "img:40.5|text:12". The check for a point in the loop stops "100.00"
// at "100" instead of cutting it down to "1".
QString FlowSummary(const QList<THtmlCellFlowFragment>& AFragments)
{
  QStringList Parts;
  for (const THtmlCellFlowFragment& F : AFragments) {
    const char* Kind = F.Kind == mcfImage ? "img" : F.Kind == mcfNestedHtml ? "nested" : "text";
    // "0.##": at most two decimals, no trailing zeros.
    QString Height = QString::number(double(F.Height), 'f', 2);
    while (Height.contains(u'.') && (Height.endsWith(u'0') || Height.endsWith(u'.'))) Height.chop(1);
    Parts << QString::fromLatin1(Kind) + u':' + Height;
  }
  return Parts.join(u'|');
}

void PaintImageFragment(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const THtmlLayoutCell& ACell,
                        const QRectF& AFragmentRect)
{
  const bool Remote = AContext.IsRemoteUrl(ACell.ImageUrl);
  const QString Alt = ACell.ImageAlt.trimmed();
  QImage Bitmap;
  // A bitmap already held is drawn before the blocked test, so blocking affects only images that
  // still have to be fetched.
  const bool Have = AContext.TryGetCachedBitmap(ACell.ImageUrl, Bitmap) && !Bitmap.isNull();
  const QRectF ImageRect = ResolveCellImageRect(AContext, ACell, AFragmentRect, Have ? &Bitmap : nullptr);
  if (Have) {
    DrawRoundedBitmap(ACanvas, Bitmap, ImageRect, ACell.ImageBorderRadius);
    return;
  }
  // Returning here keeps a blocked URL from reaching QueueImageLoad.
  if (AContext.IsImageBlocked(ACell.ImageUrl)) {
    AContext.DrawImagePlaceholder(ACanvas, ImageRect, Alt.isEmpty() ? QStringLiteral("[Externes Bild blockiert]") : Alt);
    return;
  }
  AContext.QueueImageLoad(ACell.ImageUrl);
  // The missing-image icon is for non-remote images without alternative text; others show their
  // text or a loading note in the box the image would get.
  if (!Remote && Alt.isEmpty())
    AContext.DrawMissingImageIcon(ACanvas, ImageRect);
  else
    AContext.DrawBrowserImageFallback(ACanvas, ImageRect, Alt.isEmpty() ? QStringLiteral("[Bild wird geladen]") : Alt,
                                      ACell.FontColor, ACell.FontSize, ACell.FontFamily);
}

}  // namespace

bool PaintTableCellContent(IHtmlTableCellRenderContext& AContext, QPainter* ACanvas, const THtmlLayoutCell& ACell,
                           const THtmlCellPaintPlan& APlan, const QRectF& ACellRect)
{
  QImage Bitmap;
  const bool HaveBitmap =
      !IsBlank(ACell.ImageUrl) && AContext.TryGetCachedBitmap(ACell.ImageUrl, Bitmap) && !Bitmap.isNull();
  THtmlPreparedTableCellContent Prepared;
  // The layout borrows the bitmap for its size, so Bitmap has to outlive this call.
  if (!LayoutCellContent(AContext, ACell, APlan.DisplayText, APlan.PaintRect, HaveBitmap ? &Bitmap : nullptr, Prepared))
    return false;
  const bool TextMeaningful = AContext.HasMeaningfulWhitespaceNormalizedText(APlan.DisplayText);
  // A button shows its label alone: its image and nested HTML pieces are not drawn.
  if (APlan.IsCompactButton && TextMeaningful) {
    DrawCompactCellLabel(ACanvas, Prepared.InnerRect, APlan.DisplayText.trimmed(), ACell);
    return true;
  }
  const bool RunsMeaningful = AContext.HasMeaningfulCellRuns(ACell.Runs);
  // Diagnostic only. It picks out wide, low cells whose sole content is structured HTML, and asks
  // for that HTML last, after the cheaper tests have passed.
  if (ComponentLogEnabled() && ACellRect.width() >= 600 && ACellRect.height() <= 120 && IsBlank(ACell.ImageUrl) &&
      !RunsMeaningful && !TextMeaningful && !IsBlank(AContext.GetCellStructuredHtml(ACell)))
    ComponentLog(QStringLiteral("MAILHTML"),
                 QString::asprintf("wide-struct-cell rect=%.2fx%.2f cellH=%.2f widthHint=%.2f content=%d nested=%d flow=%s",
                                   ACellRect.width(), ACellRect.height(), double(ACell.HeightPx),
                                   Prepared.TextRect.width(), int(ACell.ContentHtml.trimmed().size()),
                                   int(ACell.NestedHtml.trimmed().size()),
                                   FlowSummary(Prepared.FlowFragments).toUtf8().constData()));
  for (const THtmlCellContentFragment& F : Prepared.Fragments) {
    // Skips pieces whose rectangle is turned upside down, with the top below the bottom; zero
    // height still passes.
    if (F.Rect.top() > F.Rect.bottom()) continue;
    switch (F.Kind) {
    case mcfImage:
      PaintImageFragment(AContext, ACanvas, ACell, F.Rect);
      break;
    case mcfNestedHtml:
      AContext.DrawNestedHtml(ACanvas, F.Rect, F.Text);
      break;
    case mcfText:
      // Meaningful runs are drawn from the cell with their own formatting and the piece's text is
      // ignored; without them that text becomes one plain run.
      if (RunsMeaningful)
        DrawCellParagraphs(AContext, ACanvas, F.Rect, ACell);
      else if (!IsBlank(F.Text))
        DrawCellParagraphs(AContext, ACanvas, F.Rect, CellWithPlainTextRun(AContext, ACell, F.Text));
      break;
    }
  }
  return true;
}
