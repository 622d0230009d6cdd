/*
 * Works out where a cell's text goes, from the outside in: the cell rectangle loses paddings and
 * borders, the rest is narrowed to the flow width and aligned, and the flow is built at that width
 * before its pieces are placed. Each step needs the rectangle of the one before, so the order is
 * fixed. An empty rectangle ends the work early with false.
 */
#include "html/kernel/FvHtml.Kernel.PreparedCell.h"

#include <algorithm>

bool LayoutCellContent(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, const QString& ACellText,
                       const QRectF& ACellRect, const QImage* ABitmap, THtmlPreparedTableCellContent& APrepared)
{
  // Clears what an earlier cell left in a reused struct, so an early false cannot leave stale
  // fragments behind.
  APrepared = {};
  // The content sits inside the cell's borders, as the height measure counts them.
  const bool Inline = ACell.HasInlineChrome;
  const double Left = ACell.PaddingLeft, Right = ACell.PaddingRight;
  double Top = ACell.PaddingTop + (Inline ? 0.0 : CellBorderSideWidth(ACell, hbeTop));
  double Bottom = ACell.PaddingBottom + (Inline ? 0.0 : CellBorderSideWidth(ACell, hbeBottom));
  // A lambda, so that the text, the runs and the structured HTML are examined only for a cell
  // whose paddings fill its height.
  const auto HasContent = [&] {
    return AContext.HasMeaningfulWhitespaceNormalizedText(ACellText) ||
           AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text) || AContext.HasMeaningfulCellRuns(ACell.Runs) || !AContext.GetCellStructuredHtml(ACell).trimmed().isEmpty();
  };
  // Paddings do not give way while the cell still has room inside them: the cell was measured
  // with them (a 22 px line in a cell of no font size, padded 10 px, keeps its padding). Only a
  // cell too short for its paddings lets them give way to one line of text.
  if (Top + Bottom >= ACellRect.height() && HasContent()) {
    double Line = std::max(18.0, double(ACell.FontSize) * 1.5);
    if (ACell.SectionKind == mlsCta) Line = std::max(Line, double(ACell.FontSize) * 1.8);
    if (ACell.LineHeight > 0) Line = std::max(Line, double(ACell.LineHeight));
    // Room is the height left for paddings after one line. Top 20 and bottom 10 in a 30 px cell
    // with a 10 px font: the line is 18, the room 12, and the 2:1 split gives 8 and 4. Top and
    // Bottom include the borders here, so these shrink too.
    const double Room = std::max(0.0, ACellRect.height() - Line);
    if (Top + Bottom > Room) {
      if (Top + Bottom > 0) {
        const double NewTop = Room * Top / (Top + Bottom);
        Bottom = Room - NewTop;
        Top = NewTop;
      } else {
        Top = Bottom = 0;
      }
    }
  }
  const double BorderLeft = Inline ? 0.0 : CellBorderSideWidth(ACell, hbeLeft);
  const double BorderRight = Inline ? 0.0 : CellBorderSideWidth(ACell, hbeRight);
  APrepared.InnerRect = QRectF(QPointF(ACellRect.left() + Left + BorderLeft, ACellRect.top() + Top),
                               QPointF(ACellRect.right() - Right - BorderRight, ACellRect.bottom() - Bottom));
  // Written as a negated test so that a NaN size is refused as well as zero and negative ones.
  if (!(APrepared.InnerRect.width() > 0) || !(APrepared.InnerRect.height() > 0)) return false;
  APrepared.TextRect = ResolveCellTextRect(ACell, APrepared.InnerRect);
  if (!(APrepared.TextRect.width() > 0) || !(APrepared.TextRect.height() > 0)) return false;
  APrepared.FlowFragments =
      BuildCellFlowFragments(AContext, ACell, ACellText, float(APrepared.TextRect.width()), ABitmap);
  APrepared.Fragments = PlaceCellContentFragments(AContext, ACell, APrepared.TextRect, APrepared.FlowFragments);
  return true;
}

QRectF ResolveCellTextRect(const THtmlLayoutCell& ACell, const QRectF& AInnerRect)
{
  const double W = ResolveCellFlowContentWidth(ACell, float(AInnerRect.width()));
  double Left = AInnerRect.left();
  if (ACell.Align == mtaCenter)
    Left += std::max(0.0, (AInnerRect.width() - W) * 0.5);
  else if (ACell.Align == mtaRight)
    Left = std::max(AInnerRect.left(), AInnerRect.right() - W);
  // The indent comes after alignment and stops 20 px short of the right edge, without ever moving
  // the text left. In a box from 0 to 100 with left-aligned text, an indent of 90 gives 80.
  if (ACell.TextIndent > 0) Left = std::max(Left, std::min(Left + ACell.TextIndent, AInnerRect.right() - 20));
  return QRectF(QPointF(Left, AInnerRect.top()), QPointF(std::min(AInnerRect.right(), Left + W), AInnerRect.bottom()));
}

QRectF AlignCellContentRect(THtmlTextAlign AAlign, const QRectF& ARect, float AWidth, float AHeight)
{
  // A centred box wider than ARect starts at its left edge, while a right-aligned one keeps the
  // right edge and reaches out to the left.
  double Left = ARect.left();
  if (AAlign == mtaCenter)
    Left += std::max(0.0, (ARect.width() - AWidth) * 0.5);
  else if (AAlign == mtaRight)
    Left = ARect.right() - AWidth;
  return QRectF(Left, ARect.top(), AWidth, AHeight);
}
