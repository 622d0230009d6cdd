/*
 * Works out a block's left edge, border-box width and content width inside its container.
 * ResolveBlockInlinePlacement first derives all three from the block's style, then, when the
 * kernel holds a fragment with a positive border width for the block, replaces them with that
 * fragment's geometry, corrected by the style's limits. TFirstPlacement carries the style values
 * from the first half to the second, and PlaceLeftEdge applies the same margin and alignment rule
 * in both. Nothing is kept between calls, and the kernel is only read.
 */
#include "html/scene/FvHtml.Scene.Placement.h"

#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include <algorithm>

namespace {

float Chrome(const THtmlLayoutBlock& B)
{
  return B.PaddingLeft + B.PaddingRight + BlockBorderSide(B, hbeLeft) + BlockBorderSide(B, hbeRight);
}

bool IsPresentationRow(const THtmlLayoutBlock& B) { return B.Kind == mlbTableRow && B.TableIsPresentation; }

bool HasAnyWidth(const THtmlLayoutBlock& B)
{
  return B.WidthPx > 0 || B.WidthPercent > 0 || B.MinWidthPx > 0 || B.MinWidthPercent > 0 || B.MaxWidthPx > 0 ||
         B.MaxWidthPercent > 0;
}

// Tells which containers may not become narrower than their nested content's minimum width. Hidden
// overflow, a percentage width or a maximum width rules this out, as such a box is meant to
// shrink. The last test is a plain text search for a table tag and matters only for a box centred
// by auto margins.
bool KeepsNestedTableMinContent(const THtmlLayoutBlock& B)
{
  if (B.Kind != mlbContainer || B.NestedHtml.trimmed().isEmpty() || B.OverflowHidden || B.WidthPercent > 0 ||
      B.MaxWidthPx > 0 || B.MaxWidthPercent > 0)
    return false;
  return B.PreserveNestedTableMinContent || B.TableIsPresentation ||
         (B.MarginLeftAuto && B.MarginRightAuto && B.NestedHtml.toLower().contains(QLatin1String("<table")));
}

// The first placement's values that the fragment path places again with.
struct TFirstPlacement {
  // The left edge before auto margins or alignment move it; indent, left margin and list inset are
  // already in it.
  float X0 = 0;
  float Avail = 1;
  float MinW = 0;
  float MinContent = 0;
  float Explicit = 0;  // 0: none
  // True when text-align moves the box itself.
  bool Alignable = false;
};

// The placement rule; AKeepX, when set, replaces x0 in the last case.
float PlaceLeftEdge(const THtmlLayoutBlock& B, const TFirstPlacement& P, float AContainerX, float AContainerWidth,
                    float AWidth, const float* AKeepX)
{
  const float fallback = AKeepX ? *AKeepX : P.X0;
  if (B.MarginLeftAuto && B.MarginRightAuto) {
    const bool rowOrContainer = B.Kind == mlbTableRow || B.Kind == mlbContainer;
    // A row or container that nearly fills its container is not centred. With 600 available and no
    // fixed margins, a width of 580 leaves 20 and stays at X0, while 500 leaves 100 and starts 50
    // in.
    if (rowOrContainer && std::max(0.0f, AContainerWidth - B.MarginLeft - B.MarginRight - AWidth) < 24) return P.X0;
    return AContainerX + std::max(0.0f, (AContainerWidth - AWidth) * 0.5f);
  }
  if (B.MarginLeftAuto) return AContainerX + std::max(0.0f, AContainerWidth - B.MarginRight - AWidth);
  if (B.MarginRightAuto) return P.X0;
  if (P.Alignable && B.TextAlign == mtaCenter) return P.X0 + std::max(0.0f, (P.Avail - AWidth) * 0.5f);
  if (P.Alignable && B.TextAlign == mtaRight) return P.X0 + std::max(0.0f, P.Avail - AWidth);
  return fallback;
}

}  // namespace

// Checks both the block index and the mapped fragment index, so a caller needs to test only for a
// negative result.
int32_t BlockFragmentIndex(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
  if (ABlockIndex < 0 || ABlockIndex >= AKernel.BlockToFragmentIndexes.size()) return -1;
  const int32_t f = AKernel.BlockToFragmentIndexes[ABlockIndex];
  return f >= 0 && f < AKernel.Fragments.size() ? f : -1;
}

bool TryGetBlockFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment)
{
  AFragment = THtmlNgFragment{};
  const int32_t f = BlockFragmentIndex(AKernel, ABlockIndex);
  if (f < 0) return false;
  AFragment = AKernel.Fragments[f];
  return true;
}

bool TryGetBlockFragmentRects(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& ABorderRect,
                              TRectF& AContentRect)
{
  ABorderRect = {};
  AContentRect = {};
  const int32_t f = BlockFragmentIndex(AKernel, ABlockIndex);
  if (f < 0) return false;
  const THtmlNgFragment& frag = AKernel.Fragments[f];
  // A border box with neither width nor height counts as unset, and the fragment's Bounds stand in
  // for it.
  ABorderRect = frag.BorderBox.Width() > 0 || frag.BorderBox.Height() > 0 ? frag.BorderBox : frag.Bounds;
  const TRectF& c = frag.ContentBox;
  // Cuts the content box to the border box. If the two do not overlap, the right side can end up
  // left of the left side, so test for a positive width before using it.
  AContentRect = {std::max(c.Left, ABorderRect.Left), std::max(c.Top, ABorderRect.Top),
                  std::min(c.Right, ABorderRect.Right), std::min(c.Bottom, ABorderRect.Bottom)};
  return true;
}

bool TryGetBlockFragmentRects(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, QRectF& ABorderRect,
                              QRectF& AContentRect)
{
  TRectF b, c;
  const bool ok = TryGetBlockFragmentRects(AKernel, ABlockIndex, b, c);
  ABorderRect = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
  AContentRect = QRectF(QPointF(c.Left, c.Top), QPointF(c.Right, c.Bottom));
  return ok;
}

float BlockBorderSide(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) { return LayoutBlockBorderSide(B, AEdge); }

bool IsAbsolutelyPositioned(const THtmlLayoutBlock& ABlock) { return ABlock.PositionKind == mpAbsolute; }

// Looks at the kind of the parent fragment, not the block's own, so a block whose fragment has no
// parent gives false.
bool IsKernelFlexOrGridItem(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
  const int32_t F = BlockFragmentIndex(AKernel, ABlockIndex);
  if (F < 0) return false;
  const int32_t P = AKernel.Fragments[F].ParentIndex;
  if (P < 0 || P >= AKernel.Fragments.size()) return false;
  return AKernel.Fragments[P].Kind == mnfFlexItem || AKernel.Fragments[P].Kind == mnfGridItem;
}

float BorderBoxWidth(float AValue, float AChrome, THtmlBoxSizingKind ABoxSizing)
{
  // Zero or less means no width was given and must not turn positive by adding chrome. A
  // content-box width of 200 with chrome 22 gives 222.
  if (ABoxSizing == mbxBorderBox || AValue <= 0) return AValue;
  return AChrome > 0 ? AValue + AChrome : AValue;
}

float ListMarkerInset(const THtmlLayoutBlock& B, IHtmlBlockPlacementContext*)
{
  // The content starts at the list's padding edge; an outside marker hangs into that padding
  // (ListMarkerHang), so it takes no room from the item's lines.
  if (B.Kind != mlbListItem || !(B.ListContentInset > 0)) return 0;
  return B.ListContentInset;
}

void ResolveBlockInlinePlacement(const THtmlLayoutBlock& B, float AContainerX, float AContainerWidth,
                                 const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, float& AX, float& AWidth,
                                 float& AContentWidth, IHtmlBlockPlacementContext* AContext)
{
  const float chrome = Chrome(B);
  // The box the block stands in: inside the sides folded into its margins. A float's
  // percentages are of it.
  const float inner = std::max(1.0f, AContainerWidth - std::max(0.0f, B.FoldedInsetLeft) - std::max(0.0f, B.FoldedInsetRight));
  const bool floatedBox = B.FloatKind == mfLeft || B.FloatKind == mfRight;
  const float percentBase = floatedBox ? inner : AContainerWidth;
  const auto percentOf = [&](float ABase, float APercent) { return BorderBoxWidth(ABase * APercent / 100, chrome, B.BoxSizingKind); };
  const auto percent = [&](float APercent) { return percentOf(percentBase, APercent); };
  const bool imageOrButton = B.Kind == mlbImage || B.Kind == mlbButton;
  const float markerInset = ListMarkerInset(B, AContext);

  TFirstPlacement P;
  const bool noIndent = IsPresentationRow(B) || imageOrButton || B.Kind == mlbContainer;
  // Levels 0 and 1 get no indent; level 3 gets 28.
  const float indent = noIndent ? 0.0f : std::max(0.0f, (B.Level - 1) * 14.0f);
  P.X0 = AContainerX + indent + B.MarginLeft + markerInset;
  P.Avail = std::max(1.0f, AContainerWidth - (P.X0 - AContainerX) - B.MarginRight);
  // Both floors are capped by the room there is, so the 80 or 40 alone cannot push a block out of
  // a narrow container.
  P.MinW = std::min(B.TableIsPresentation ? 24.0f : 80.0f, P.Avail);
  P.MinContent = std::min(B.TableIsPresentation ? 1.0f : 40.0f, P.Avail);
  // A percentage beats a pixel width. Pixel widths are used as border-box widths as they stand;
  // only percentages get chrome added here.
  P.Explicit = B.WidthPercent > 0 ? percent(B.WidthPercent) : B.WidthPx > 0 ? B.WidthPx : 0.0f;
  // A box's own width is no less than it says: the floor is for blocks without one (a table
  // keeps its floor).
  if (P.Explicit > 0 && B.Kind != mlbTableRow) P.MinW = std::min(P.MinW, P.Explicit);
  // A minimum in percent is of the box the block stands in (min-width: 100% in a page with side
  // margins fills the page's content, not the viewport).
  if (B.MinWidthPercent > 0) P.MinW = std::max(P.MinW, percentOf(inner, B.MinWidthPercent));
  // Explicit minimums come after the floor was lowered to the box's own width, so they win: width
  // 30 lowers the floor to 30, then a minimum of 50 raises it to 50.
  if (B.MinWidthPx > 0) P.MinW = std::max(P.MinW, B.MinWidthPx);
  if (KeepsNestedTableMinContent(B)) {
    // The nested minimum is a content width, hence the added chrome. Without a context the rule
    // has no effect.
    const float nestedMin = AContext ? AContext->NestedHtmlMinimumWidth(B) : 0.0f;
    if (nestedMin > 0) P.MinW = std::max(P.MinW, nestedMin + chrome);
  }
  float width = P.Explicit > 0 ? std::max(P.Explicit, P.MinW) : std::max(P.Avail, P.MinW);
  if (B.MaxWidthPx > 0) width = std::min(width, B.MaxWidthPx);
  if (B.MaxWidthPercent > 0) width = std::min(width, percent(B.MaxWidthPercent));
  // Applied last so that a minimum beats a maximum: width 500, maximum 300 and minimum 350 give
  // 350.
  width = std::max(width, P.MinW);
  P.Alignable = imageOrButton || ((IsPresentationRow(B) || B.Kind == mlbContainer) && !B.MarginLeftAuto &&
                                  !B.MarginRightAuto && HasAnyWidth(B));
  AX = PlaceLeftEdge(B, P, AContainerX, AContainerWidth, width, nullptr);
  AWidth = width;
  AContentWidth = std::max(P.MinContent, width - chrome);

  TRectF border, content;
  // The outputs already hold the style result, which stands when the kernel has no fragment for
  // the block.
  if (!TryGetBlockFragmentRects(AKernel, ABlockIndex, border, content)) return;
  if (!(border.Width() > 0)) {
    if (content.Width() > 0) AContentWidth = std::max(1.0f, content.Width());
    return;
  }
  float x = border.Left;
  const bool floated = B.FloatKind == mfLeft || B.FloatKind == mfRight;
  // A float that states its width keeps it; the kernel then supplies only the left edge.
  const bool ownFloatWidth = floated && P.Explicit > 0;
  width = ownFloatWidth ? std::max(P.Explicit, P.MinW) : std::max(1.0f, border.Width());
  // A right float whose width is its own stays inside the container's right edge.
  if (B.FloatKind == mfRight && ownFloatWidth)
    x = std::min(x, AContainerX + AContainerWidth - std::max(0.0f, B.MarginRight) - width);
  // Both flags record that the width is no longer the kernel's, in which case the kernel's content
  // width does not fit it either.
  bool limited = false, raised = false;
  if (B.MaxWidthPx > 0 && B.MaxWidthPx < width) {
    width = B.MaxWidthPx;
    limited = true;
  }
  if (B.MaxWidthPercent > 0 && percent(B.MaxWidthPercent) < width) {
    width = percent(B.MaxWidthPercent);
    limited = true;
  }
  // In a container under 80 wide, a block without a pixel width or minimum is held to the
  // available room, and the floor below is skipped since it could widen the block again.
  const bool narrow = AContainerWidth < 80 && !(B.WidthPx > 0) && !(B.MinWidthPx > 0) &&
                      (B.Kind != mlbTableRow || B.TableIsPresentation);
  if (narrow) {
    width = std::min(width, P.Avail);
    limited = true;
  }
  if (P.MinW > width && !narrow) {
    width = P.MinW;
    raised = true;
    // The kernel's left edge belonged to the narrower box, so the raised one is placed anew from
    // the style.
    x = PlaceLeftEdge(B, P, AContainerX, AContainerWidth, width, nullptr);
  } else if (imageOrButton && AContainerWidth - B.MarginLeft - B.MarginRight - width > 0.5f) {
    // An image or button with room to spare follows auto margins and text-align, but keeps the
    // kernel's left edge when neither applies.
    const float keep = border.Left;
    x = PlaceLeftEdge(B, P, AContainerX, AContainerWidth, width, &keep);
  }
  // A floated box of its own width lays its nested document out inside that width, not the kernel's.
  const bool ownFloatBox = ownFloatWidth && B.Kind == mlbContainer;
  // The kernel's content width is taken only while the border width is still its own; otherwise it
  // is rebuilt from the new width less chrome.
  float contentWidth = !raised && !limited && !ownFloatBox && content.Width() > 0 ? std::max(1.0f, content.Width())
                                                                                  : std::max(P.MinContent, width - chrome);
  // Takes the list inset off the left side of the kernel's box: left 0, width 300 and inset 40
  // become left 40 and width 260, so the right edge stays at 300 unless the floor of 80 takes
  // over.
  if (markerInset > 0) {
    x += markerInset;
    width = std::max(80.0f, width - markerInset);
    contentWidth = std::max(40.0f, contentWidth - markerInset);
  }
  AX = x;
  AWidth = width;
  AContentWidth = contentWidth;
}
