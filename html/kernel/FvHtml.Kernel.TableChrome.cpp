/*
 * Decides which table cells are painted as buttons and in which box, copies row blocks into paint
 * rows, and sorts rows and cells into paint order. IsChromeCandidateCell is the common gate:
 * ShouldPaintCellChrome and ResolveCellChromeRect both ask it first, and the context passed in
 * answers questions about text and compact actions. The two sort functions take their keys from
 * PaintLayerOf and compare them with PaintOrderAfter. Nothing is kept between calls.
 */
#include "html/kernel/FvHtml.Kernel.TableChrome.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

THtmlFontStyles CellStyles(const THtmlLayoutCell& ACell)
{
  return THtmlFontStyles((ACell.Bold ? hfsBold : 0) | (ACell.Italic ? hfsItalic : 0) | (ACell.Underline ? hfsUnderline : 0));
}

// One sign is enough. The last one, centred text up to size 28, also fits many ordinary cells,
// which is why IsChromeCandidateCell wants the context to confirm the guess.
bool LooksLikeButton(const THtmlLayoutCell& C)
{
  const THtmlBorderEdges& e = C.BorderEdges;
  const bool allEdges = e.Has(hbeTop) && e.Has(hbeRight) && e.Has(hbeBottom) && e.Has(hbeLeft);
  return C.SectionKind == mlsCta || (C.BorderWidth > 0 && allEdges) || C.BorderRadius > 0 || C.HasShadow ||
         (C.Align == mtaCenter && C.FontSize <= 28);
}

// Border width of one side: its own width when set, else the uniform one; 0 for a side without a border.
float SideBorder(const THtmlLayoutCell& C, THtmlBorderEdge AEdge)
{
  if (!C.BorderEdges.Has(AEdge)) return 0;
  const float own = std::max(0.0f, C.BorderSideWidths[AEdge]);
  return own > 0 ? own : std::max(0.0f, C.BorderWidth);
}

// The merge sort the paint order takes: stable, top-down.
template <typename TKey>
void MergeSort(QList<int32_t>& AOrder, TKey AKeyOf)
{
  if (AOrder.size() < 2) return;
  // One buffer serves all levels of the recursion, since each call writes only its own range from
  // ALo to AHi.
  QList<int32_t> buffer(AOrder.size());
  // The element index is the last key, so two different entries never tie and the result does not
  // depend on the order AOrder came in.
  const auto after = [&](int32_t A, int32_t B) {
    const auto [la, za] = AKeyOf(A);
    const auto [lb, zb] = AKeyOf(B);
    return PaintOrderAfter(la, za, A, lb, zb, B);
  };
  std::function<void(qsizetype, qsizetype)> sort = [&](qsizetype ALo, qsizetype AHi) {
    if (AHi - ALo < 2) return;
    const qsizetype mid = ALo + (AHi - ALo) / 2;
    sort(ALo, mid);
    sort(mid, AHi);
    qsizetype i = ALo, j = mid, k = ALo;
    // A right element goes first only when the left one is painted after it.
    while (i < mid && j < AHi) buffer[k++] = after(AOrder[i], AOrder[j]) ? AOrder[j++] : AOrder[i++];
    while (i < mid) buffer[k++] = AOrder[i++];
    while (j < AHi) buffer[k++] = AOrder[j++];
    // The merged range has to go back into AOrder, because the level above merges from there.
    for (qsizetype m = ALo; m < AHi; ++m) AOrder[m] = buffer[m];
  };
  sort(0, AOrder.size());
}

}  // namespace

bool HtmlHasReplacedElements(const QString& AHtml)
{
  const QString lower = AHtml.toLower();
  // The tags are searched without their closing bracket so that ones with attributes match too.
  // This is a plain substring test: longer tag names with the same beginning also count.
  for (const char* tag : {"<button", "<canvas", "<hr", "<iframe", "<img", "<input", "<svg", "<table", "<video"})
    if (lower.contains(QLatin1StringView(tag))) return true;
  return false;
}

bool IsChromeCandidateCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell)
{
  // A missing context means no chrome at all. ResolveCellChromeRect relies on this and uses the
  // context without a check of its own once this function has said yes.
  if (!AContext) return false;
  // Chrome stated on the cell is accepted as it is; only cells without it go through the guess
  // from their looks.
  if (ACell.HasInlineChrome) return true;
  if (!LooksLikeButton(ACell)) return false;
  return AContext->IsCompactActionCell(ACell) || AContext->HasCompactActionLinkChrome(ACell);
}

bool IsBlankSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell)
{
  if (!AContext) return false;
  // A picture, a background image or a link makes a cell more than a spacer, even without text.
  // These cheap tests come first, and the plain text is built only when they leave the question
  // open.
  if (!ACell.ImageUrl.trimmed().isEmpty() || !ACell.BackgroundImageUrl.trimmed().isEmpty() || !ACell.LinkHref.trimmed().isEmpty())
    return false;
  if (HtmlHasReplacedElements(ACell.NestedHtml) || HtmlHasReplacedElements(ACell.ContentHtml)) return false;
  return !AContext->HasMeaningfulWhitespaceNormalizedText(AContext->BuildCellPlainText(ACell));
}

bool ShouldPaintCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
                           const QList<QRectF>& ARects, const QList<THtmlPaintTableCellMeta>& AMetas,
                           const QList<THtmlLayoutCell>& ACells)
{
  if (AIndex < 0 || AIndex >= ACells.size()) return false;
  const THtmlLayoutCell& cell = ACells[AIndex];
  if (!IsChromeCandidateCell(AContext, cell)) return false;
  // The columns covered, with the end excluded: column 2 with span 2 gives 2 to 4, so a neighbour
  // touches when it ends at 2 or starts at 4. A span below 1 counts as 1.
  const int32_t start = AMeta.ColumnIndex, end = AMeta.ColumnIndex + std::max(1, AMeta.ColSpan);
  for (const THtmlPaintTableCellMeta& other : AMetas) {
    // Only cells starting in the same row are looked at; one reaching down from an earlier row
    // does not count as a neighbour.
    if (other.RowIndex != AMeta.RowIndex || other.IsSpanContinuation || other.CellIndex == AIndex) continue;
    if (other.CellIndex < 0 || other.CellIndex >= ACells.size() || other.CellIndex >= ARects.size()) continue;
    const bool touches = other.ColumnIndex + std::max(1, other.ColSpan) == start || end == other.ColumnIndex;
    const THtmlLayoutCell& neighbour = ACells[other.CellIndex];
    // A blank cell up to 32 wide, directly beside this one and of the same background, makes both
    // read as one coloured surface, so this cell gets no chrome of its own. A background of 0
    // never matches. The blank test stands last because it may build text.
    if (touches && neighbour.BackgroundColor == cell.BackgroundColor && cell.BackgroundColor != 0 &&
        ARects[other.CellIndex].width() <= 32 && IsBlankSpacerCell(AContext, neighbour))
      return false;
  }
  return true;
}

// The first text run that is not blank decides, since it can carry its own spacing; the cell's
// value serves when there is none. A non-finite value or one of 1000 and more in size gives 0.
float CellLabelLetterSpacing(const THtmlLayoutCell& ACell)
{
  float Spacing = ACell.LetterSpacing;
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.Kind == mlrText && !R.Text.trimmed().isEmpty()) {
      Spacing = R.LetterSpacing;
      break;
    }
  return std::isfinite(Spacing) && std::fabs(Spacing) < 1000 ? Spacing : 0;
}

// Returns the box to paint and the insets of the label within it. Cells that are no candidates or
// have no label keep their full rectangle and their own paddings.
THtmlCellChromeRect ResolveCellChromeRect(IHtmlTableCellChromeContext* AContext, const QRectF& ARect, const QString& AText,
                                          const THtmlLayoutCell& ACell)
{
  THtmlCellChromeRect out{ARect, ACell.PaddingLeft, ACell.PaddingTop, ACell.PaddingRight, ACell.PaddingBottom};
  if (!IsChromeCandidateCell(AContext, ACell)) return out;
  // The cell's plain text is built only when the given text is blank, so a label found either way
  // keeps the chrome.
  if (AText.trimmed().isEmpty() && AContext->BuildCellPlainText(ACell).trimmed().isEmpty()) return out;
  const float bl = SideBorder(ACell, hbeLeft), bt = SideBorder(ACell, hbeTop), br = SideBorder(ACell, hbeRight),
              bb = SideBorder(ACell, hbeBottom);
  float pl, pt, pr, pb;
  if (ACell.HasInlineChrome) {
    pl = std::max(0.0f, ACell.InlineChromePaddingLeft);
    pt = std::max(0.0f, ACell.InlineChromePaddingTop);
    pr = std::max(0.0f, ACell.InlineChromePaddingRight);
    pb = std::max(0.0f, ACell.InlineChromePaddingBottom);
  } else {
    // Guessed buttons get paddings within fixed limits. A vertical padding of 0 or less becomes
    // 12, while a positive one is held between 8 and 18: 4 gives 8 and 30 gives 18.
    pl = std::clamp(ACell.PaddingLeft, 12.0f, 40.0f);
    pr = std::clamp(ACell.PaddingRight, 12.0f, 40.0f);
    pt = std::clamp(ACell.PaddingTop <= 0 ? 12.0f : ACell.PaddingTop, 8.0f, 18.0f);
    pb = std::clamp(ACell.PaddingBottom <= 0 ? 12.0f : ACell.PaddingBottom, 8.0f, 18.0f);
  }
  // The cell itself is the button surface: the full rectangle stays, and the borders are added to
  // the paddings so that the label clears them.
  if (ACell.InlineChromeUsesCellSurface) return {ARect, pl + bl, pt + bt, pr + br, pb + bb};
  // A guessed button also fills its cell, with its own paddings cut at 0. The limited paddings
  // above therefore count only in the return before this one, and everything below is for stated
  // inline chrome.
  if (!ACell.HasInlineChrome)
    return {ARect, std::max(0.0f, ACell.PaddingLeft), std::max(0.0f, ACell.PaddingTop), std::max(0.0f, ACell.PaddingRight),
            std::max(0.0f, ACell.PaddingBottom)};
  QRectF inner = ARect;
  // Each edge is held against the one before it, so insets larger than the cell give an empty box
  // and not an inverted one: in 0 to 100, insets of 70 and 50 put both edges at 70.
  const qreal left = std::min(ARect.right(), ARect.left() + std::max(0.0f, ACell.InlineChromeOuterInsetLeft));
  const qreal top = std::min(ARect.bottom(), ARect.top() + std::max(0.0f, ACell.InlineChromeOuterInsetTop));
  const qreal right = std::max(left, ARect.right() - std::max(0.0f, ACell.InlineChromeOuterInsetRight));
  const qreal bottom = std::max(top, ARect.bottom() - std::max(0.0f, ACell.InlineChromeOuterInsetBottom));
  inner.setCoords(left, top, right, bottom);

  const float fontSize = ACell.FontSize > 0 ? ACell.FontSize : 16;
  const float lineHeight = ACell.LineHeight > 0 ? ACell.LineHeight : 1.25f * fontSize;
  // Measured with the family resolved for this very text, because a fallback font can have other
  // widths than the first family listed.
  const float tw = AContext->MeasureTextWidth(AText, fontSize, CellStyles(ACell), ResolveFontFamilyForText(ACell.FontFamily, AText),
                                              CellLabelLetterSpacing(ACell));
  const float iw = float(inner.width()), ih = float(inner.height());
  // Starts from the label with paddings and borders, at least 72. A chrome width in pixels comes
  // before one in percent, and the cell's own widths count only if neither is set and the width is
  // not auto. Each can only widen the box: a label of 60 with paddings of 20 and borders of 1
  // needs 102, and 50 percent of 300 raises it to 150.
  float w = std::max(72.0f, tw + pl + pr + bl + br);
  if (ACell.InlineChromeWidthPx > 0) {
    w = std::max(w, ACell.InlineChromeWidthPx);
  } else if (ACell.InlineChromeWidthPercent > 0) {
    w = std::max(w, iw * ACell.InlineChromeWidthPercent / 100);
  } else if (!ACell.InlineChromeWidthAuto) {
    if (ACell.WidthPx > 0) w = std::max(w, ACell.WidthPx);
    if (ACell.WidthPercent > 0) w = std::max(w, iw * ACell.WidthPercent / 100);
  }
  // A stated chrome width wider than the cell is kept: the button overflows as the mail asks.
  if (!(ACell.InlineChromeWidthPx > iw + 0.5f)) w = std::min(iw, w);
  // A line of 20 with paddings of 12 and borders of 1 gives 46. A stated cell height can raise
  // this, but never beyond the inner box.
  float h = std::max(1.0f, lineHeight + pt + pb + bt + bb);
  if (ACell.HeightPx > 0) h = std::max(h, std::min(ih, ACell.HeightPx));
  h = std::min(ih, h);
  // The chrome's own alignment wins, auto falls back to the cell's, and anything else stays left.
  // A box wider than the inner area overflows accordingly: 140 centred in 100 starts 20 to the
  // left of it.
  qreal x = inner.left();
  const THtmlTextAlign align = ACell.InlineChromeAlign;
  if (align == mtaRight || (align == mtaAuto && ACell.Align == mtaRight)) x = inner.right() - w;
  else if (align == mtaCenter || (align == mtaAuto && ACell.Align == mtaCenter)) x = inner.left() + (iw - w) * 0.5;
  QRectF box;
  // The box hangs from the top edge. The bottom is limited again because the height was computed
  // in float and could round past the inner edge.
  box.setCoords(x, inner.top(), x + w, std::min(inner.bottom(), inner.top() + qreal(h)));
  return {box, pl + bl, pt + bt, pr + br, pb + bb};
}

// One paint row per block in the same order, so an index into the result is also an index into
// ARows. A block field that painting newly needs has to be copied here as well.
QList<THtmlPaintTableRow> BuildPaintTableRows(const QList<THtmlLayoutBlock>& ARows)
{
  QList<THtmlPaintTableRow> out;
  out.reserve(ARows.size());
  for (const THtmlLayoutBlock& b : ARows) {
    THtmlPaintTableRow r;
    r.BackgroundColor = b.BackgroundColor;
    r.BackgroundImageKey = b.BackgroundImageUrl;
    r.BorderColor = b.BorderColor;
    r.BorderWidth = b.BorderWidth;
    r.BorderRadius = b.BorderRadius;
    r.HasShadow = b.HasShadow;
    r.PositionKind = b.PositionKind;
    r.ZIndex = b.ZIndex;
    r.SectionKind = b.SectionKind;
    r.TableIsPresentation = b.TableIsPresentation;
    r.BackgroundSize = b.BackgroundSize;
    r.BackgroundRepeat = b.BackgroundRepeat;
    r.BackgroundLayerSpansTable = b.BackgroundLayerSpansTable;
    r.HasBackgroundWidthPercent = b.HasBackgroundWidthPercent;
    r.HasBackgroundHeightPercent = b.HasBackgroundHeightPercent;
    r.BackgroundWidthPercent = b.BackgroundWidthPercent;
    r.BackgroundHeightPercent = b.BackgroundHeightPercent;
    r.BackgroundWidthPx = b.BackgroundWidthPx;
    r.BackgroundHeightPx = b.BackgroundHeightPx;
    r.BackgroundPositionX = b.BackgroundPositionX;
    r.BackgroundPositionY = b.BackgroundPositionY;
    r.HasBackgroundPositionXPercent = b.HasBackgroundPositionXPercent;
    r.HasBackgroundPositionYPercent = b.HasBackgroundPositionYPercent;
    r.HasBackgroundPositionXPx = b.HasBackgroundPositionXPx;
    r.HasBackgroundPositionYPx = b.HasBackgroundPositionYPx;
    r.BackgroundPositionXPercent = b.BackgroundPositionXPercent;
    r.BackgroundPositionYPercent = b.BackgroundPositionYPercent;
    r.BackgroundPositionXPx = b.BackgroundPositionXPx;
    r.BackgroundPositionYPx = b.BackgroundPositionYPx;
    out.append(r);
  }
  return out;
}

QRectF OffsetRelativeRect(const QRectF& ARect, const THtmlLayoutBlock& ABlock)
{
  // Only relative positioning shifts the rectangle; its size never changes. Left wins over right
  // and top over bottom, and the opposite sides count backwards: right 10 alone moves it by -10.
  if (ABlock.PositionKind != mpRelative) return ARect;
  const qreal dx = ABlock.HasPositionLeft ? ABlock.PositionLeftPx : ABlock.HasPositionRight ? -ABlock.PositionRightPx : 0;
  const qreal dy = ABlock.HasPositionTop ? ABlock.PositionTopPx : ABlock.HasPositionBottom ? -ABlock.PositionBottomPx : 0;
  return ARect.translated(dx, dy);
}

int PaintLayerOf(THtmlPositionKind APosition, int32_t AZIndex)
{
  // Tested before the position, so a negative z-index goes to the bottom layer even on a static
  // element. Above it come static ones, then positioned ones with z-index 0, then positioned ones
  // with a positive z-index.
  if (AZIndex < 0) return 0;
  if (APosition == mpStatic) return 1;
  return AZIndex != 0 ? 3 : 2;
}

// True when A is painted after B, thus on top: the layer decides first, then the z-index, then the
// later index. An element is never after itself, which keeps the order strict.
bool PaintOrderAfter(int ALayerA, int32_t AZA, int32_t AIndexA, int ALayerB, int32_t AZB, int32_t AIndexB)
{
  if (ALayerA != ALayerB) return ALayerB < ALayerA;
  if (AZA == AZB) return AIndexB < AIndexA;
  return AZB < AZA;
}

// AOrder holds indexes into ARows and is rearranged in place. They are used unchecked, so each
// must be in range.
void SortRowPaintOrder(const QList<THtmlPaintTableRow>& ARows, QList<int32_t>& AOrder)
{
  MergeSort(AOrder, [&](int32_t I) {
    const THtmlPaintTableRow& r = ARows[I];
    return std::pair{PaintLayerOf(r.PositionKind, r.ZIndex), r.ZIndex};
  });
}

// The same order for cells, with AOrder holding indexes into ACells.
void SortCellPaintOrder(const QList<THtmlLayoutCell>& ACells, QList<int32_t>& AOrder)
{
  MergeSort(AOrder, [&](int32_t I) {
    const THtmlLayoutCell& c = ACells[I];
    return std::pair{PaintLayerOf(c.PositionKind, c.ZIndex), c.ZIndex};
  });
}
