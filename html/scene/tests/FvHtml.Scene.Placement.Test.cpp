// Block inline placement: indents, floors, explicit and limited widths, auto margins and
// alignment, and the placement from a kernel fragment.

#include "html/scene/FvHtml.Scene.Placement.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Marker widths fixed per text, so the list cases do not hang on a font.
class TFixedMarkers final : public IHtmlBlockPlacementContext {
public:
  // Matches the exact text only, so " 1. " with its blanks measures 0 unless the caller trims it
  // first; the font arguments do not count.
  float MeasureMarkerTextWidth(const QString& AText, float, bool, bool, bool, const QString&, float) override
  {
    return AText == QLatin1String("1.") ? 12.0f : 0.0f;
  }
  // Gives the same answer for whatever block is asked about; the test sets the value from the case
  // before placing.
  float NestedHtmlMinimumWidth(const THtmlLayoutBlock&) override { return NestedMin; }
  float NestedMin = 0;
};

// Builds the smallest kernel in which one block has a fragment. For block 2 the index list becomes
// {-1, -1, 1}: blocks 0 and 1 have no fragment, block 2 points at fragment 1. ABlockIndex must not
// be negative, as the list is sized from it and then written at it.
THtmlLayoutKernel KernelWithFragment(int32_t ABlockIndex, const TRectF& ABorder, const TRectF& AContent)
{
  THtmlLayoutKernel k;
  // An empty fragment takes index 0, so a lookup that falls back to 0 instead of following the
  // index list finds no usable rectangle.
  k.Fragments.append(THtmlNgFragment{});
  THtmlNgFragment f;
  // Both rectangles are equal here, so the fallback from an empty border box to the bounds only
  // shows once a test sets them apart.
  f.Bounds = f.BorderBox = ABorder;
  f.ContentBox = AContent;
  k.Fragments.append(f);
  k.BlockToFragmentIndexes = QList<int32_t>(ABlockIndex + 1, -1);
  k.BlockToFragmentIndexes[ABlockIndex] = 1;
  return k;
}

// One placement with its expected result. Setup runs on a level 1 paragraph, so a case states only
// what differs from that.
struct TPlaceCase {
  const char* Name;
  std::function<void(THtmlLayoutBlock&)> Setup;
  // The container's left edge is added to the block's own offset: 50 plus a left margin of 10
  // gives x 60, and 600 less both margins (10 and 5) leaves width 585.
  float ContainerX;
  float ContainerWidth;
  // When false the kernel stays empty, Border and Content are unused, and the placement comes from
  // the block's style and the container alone.
  bool WithFragment;
  // Edges are left, top, right, bottom, not a size: {30, 0, 430, 50} is 400 wide. Content reaching
  // outside the border is cut to it, so 10..470 inside 30..430 also gives 400.
  TRectF Border;
  TRectF Content;
  float NestedMin;
  // Width includes the padding and ContentWidth does not: 50 % of 600 as a content box with 10
  // padding on each side gives 320 and 300, as a border box 300 and 280.
  float X, Width, ContentWidth;
};

// The floors win over a maximum width: a limit of 50 still yields 80, or 24 for a presentation
// table. The floor itself gives way to the space there is, so a container of 50 with a margin of
// 10 yields 40. Content has a floor too: width 100 with 80 of padding would leave 20, but 40 is
// expected. Two auto margins share the free space, (600 - 400) / 2 = 100, yet with only 10 left
// over the block stays at its margin of 3. A nested table's minimum of 250 plus 5 padding replaces
// a width of 100, and centring then uses 255: (600 - 255) / 2 = 172.5.
const TPlaceCase kPlaceCases[] = {
    {"Level3Indent", [](THtmlLayoutBlock& B) { B.Level = 3; }, 0, 600, false, {}, {}, 0, 28, 572, 572},
    {"ContainerXShifts", [](THtmlLayoutBlock& B) { B.Level = 1; B.MarginLeft = 10; B.MarginRight = 5; }, 50, 600, false, {}, {}, 0, 60, 585, 585},
    {"BothAutoCentred", [](THtmlLayoutBlock& B) { B.MarginLeftAuto = B.MarginRightAuto = true; B.WidthPx = 400; }, 0, 600, false, {}, {}, 0, 100, 400, 400},
    {"BothAutoSmallFreeSpaceStays", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.MarginLeftAuto = B.MarginRightAuto = true; B.WidthPx = 590; B.MarginLeft = 3; }, 0, 600, false, {}, {}, 0, 3, 590, 590},
    {"LeftAutoPushesRight", [](THtmlLayoutBlock& B) { B.MarginLeftAuto = true; B.MarginRight = 20; B.WidthPx = 200; }, 0, 600, false, {}, {}, 0, 380, 200, 200},
    {"RightAutoStaysLeft", [](THtmlLayoutBlock& B) { B.MarginRightAuto = true; B.MarginLeft = 7; B.WidthPx = 200; }, 0, 600, false, {}, {}, 0, 7, 200, 200},
    {"PresentationButtonRight", [](THtmlLayoutBlock& B) { B.Kind = mlbButton; B.TableIsPresentation = true; B.TextAlign = mtaRight; B.WidthPx = 120; }, 0, 500, false, {}, {}, 0, 380, 120, 120},
    {"ImageCentred", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; B.Level = 4; B.TextAlign = mtaCenter; B.WidthPx = 100; }, 0, 500, false, {}, {}, 0, 200, 100, 100},
    {"ParagraphNotAlignable", [](THtmlLayoutBlock& B) { B.TextAlign = mtaRight; B.WidthPx = 100; }, 0, 500, false, {}, {}, 0, 0, 100, 100},
    {"PercentContentBox", [](THtmlLayoutBlock& B) { B.WidthPercent = 50; B.PaddingLeft = B.PaddingRight = 10; }, 0, 600, false, {}, {}, 0, 0, 320, 300},
    {"PercentBorderBox", [](THtmlLayoutBlock& B) { B.WidthPercent = 50; B.PaddingLeft = B.PaddingRight = 10; B.BoxSizingKind = mbxBorderBox; }, 0, 600, false, {}, {}, 0, 0, 300, 280},
    {"MaxWidthBeatsWidth", [](THtmlLayoutBlock& B) { B.WidthPx = 300; B.MaxWidthPx = 200; }, 0, 600, false, {}, {}, 0, 0, 200, 200},
    {"FloorBeatsMaxWidth", [](THtmlLayoutBlock& B) { B.WidthPx = 300; B.MaxWidthPx = 50; }, 0, 600, false, {}, {}, 0, 0, 80, 80},
    {"PresentationFloor", [](THtmlLayoutBlock& B) { B.TableIsPresentation = true; B.MaxWidthPx = 10; B.PaddingLeft = 20; }, 0, 600, false, {}, {}, 0, 0, 24, 4},
    {"MinWidthPercentRaises", [](THtmlLayoutBlock& B) { B.WidthPx = 100; B.MinWidthPercent = 50; }, 0, 600, false, {}, {}, 0, 0, 300, 300},
    {"ContentFloor", [](THtmlLayoutBlock& B) { B.WidthPx = 100; B.PaddingLeft = 40; B.PaddingRight = 40; }, 0, 600, false, {}, {}, 0, 0, 100, 40},
    {"NarrowAvailFloorsToAvail", [](THtmlLayoutBlock& B) { B.MarginLeft = 10; }, 0, 50, false, {}, {}, 0, 10, 40, 40},
    {"NestedTableKeepsMinContent", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.NestedHtml = "<TABLE><tr><td>x</td></tr></TABLE>"; B.MarginLeftAuto = B.MarginRightAuto = true; B.WidthPx = 100; B.PaddingLeft = 5; }, 0, 600, false, {}, {}, 250, 172.5f, 255, 250},
    {"NestedMinIgnoredWithPercent", [](THtmlLayoutBlock& B) { B.Kind = mlbContainer; B.NestedHtml = "<table></table>"; B.PreserveNestedTableMinContent = true; B.WidthPercent = 20; }, 0, 600, false, {}, {}, 250, 0, 120, 120},
    {"FragmentWidthKept", [](THtmlLayoutBlock& B) { B.Level = 1; }, 0, 600, true, {30, 0, 430, 50}, {35, 5, 425, 45}, 0, 30, 400, 390},
    {"FragmentContentCutToBorder", [](THtmlLayoutBlock&) {}, 0, 600, true, {30, 0, 430, 50}, {10, 5, 470, 45}, 0, 30, 400, 400},
    {"FragmentMaxWidthLimits", [](THtmlLayoutBlock& B) { B.MaxWidthPx = 300; B.PaddingLeft = 10; }, 0, 600, true, {30, 0, 430, 50}, {40, 0, 430, 50}, 0, 30, 300, 290},
    {"FragmentRaisedToFloorAndCentred", [](THtmlLayoutBlock& B) { B.MinWidthPx = 200; B.MarginLeftAuto = B.MarginRightAuto = true; }, 0, 600, true, {10, 0, 60, 20}, {10, 0, 60, 20}, 0, 200, 200, 200},
    {"FragmentFloatKeepsExplicit", [](THtmlLayoutBlock& B) { B.FloatKind = mfRight; B.WidthPx = 150; }, 0, 600, true, {450, 0, 500, 20}, {450, 0, 600, 20}, 0, 450, 150, 50},
    {"NarrowImageKeepsFragmentCut", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; }, 0, 60, true, {0, 0, 100, 40}, {0, 0, 100, 40}, 0, 0, 60, 60},
    {"NarrowImageSmallFragment", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; }, 0, 60, true, {0, 0, 30, 40}, {0, 0, 30, 40}, 0, 0, 30, 40},
    {"FragmentImageRealigned", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; B.TextAlign = mtaRight; B.WidthPx = 100; }, 0, 600, true, {5, 0, 105, 40}, {5, 0, 105, 40}, 0, 500, 100, 100},
    {"FragmentImageKeepsOwnLeft", [](THtmlLayoutBlock& B) { B.Kind = mlbImage; B.WidthPx = 100; }, 0, 600, true, {5, 0, 105, 40}, {5, 0, 105, 40}, 0, 5, 100, 100},
    {"ZeroWidthFragmentContentOnly", [](THtmlLayoutBlock&) {}, 0, 600, true, {30, 0, 30, 50}, {30, 0, 230, 50}, 0, 0, 600, 600},
    // The content starts at the full inset whatever the marker: an outside marker hangs into it.
    {"ListMarkerFromFragment", [](THtmlLayoutBlock& B) { B.Kind = mlbListItem; B.ListContentInset = 40; B.ListMarkerText = " 1. "; }, 0, 600, true, {20, 0, 420, 30}, {20, 0, 420, 30}, 0, 60, 360, 360},
    {"ListMarkerFirstPlacement", [](THtmlLayoutBlock& B) { B.Kind = mlbListItem; B.ListContentInset = 40; B.ListMarkerText = "1."; }, 0, 600, false, {}, {}, 0, 40, 560, 560},
    {"ListInsetWithoutMarker", [](THtmlLayoutBlock& B) { B.Kind = mlbListItem; B.ListContentInset = 40; }, 0, 600, false, {}, {}, 0, 40, 560, 560},
};

class BlockPlacement : public testing::TestWithParam<TPlaceCase> {};

TEST_P(BlockPlacement, Geometry)
{
  const TPlaceCase& c = GetParam();
  THtmlLayoutBlock b;
  // These defaults must come before Setup, which overrides them where a case needs another kind or
  // level.
  b.Kind = mlbParagraph;
  b.Level = 1;
  c.Setup(b);
  TFixedMarkers markers;
  markers.NestedMin = c.NestedMin;
  // The block index 2 must match the one passed to the placement below, otherwise the fragment
  // cases would run as if they had no fragment.
  const THtmlLayoutKernel kernel = c.WithFragment ? KernelWithFragment(2, c.Border, c.Content) : THtmlLayoutKernel{};
  // No case expects a negative value, so an output the call leaves unwritten fails the checks.
  float x = -1, w = -1, cw = -1;
  ResolveBlockInlinePlacement(b, c.ContainerX, c.ContainerWidth, kernel, 2, x, w, cw, &markers);
  EXPECT_FLOAT_EQ(x, c.X);
  EXPECT_FLOAT_EQ(w, c.Width);
  EXPECT_FLOAT_EQ(cw, c.ContentWidth);
}

// The case name becomes part of the test name, so GoogleTest needs it unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Scene, BlockPlacement, testing::ValuesIn(kPlaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(BlockFragmentRects, OutOfRangeAndBoundsFallback)
{
  THtmlLayoutKernel k = KernelWithFragment(1, {0, 0, 0, 0}, {5, 5, 50, 50});
  // Only the bounds have an area now, so the border rectangle can come from nowhere else.
  k.Fragments[1].Bounds = {1, 2, 41, 42};
  TRectF border, content;
  // Stops the test on failure, since the rectangles compared next would mean nothing.
  ASSERT_TRUE(TryGetBlockFragmentRects(k, 1, border, content));
  EXPECT_EQ(border, (TRectF{1, 2, 41, 42}));  // an empty border box falls back to the bounds
  // The content is cut to the fallback border: right 50 becomes 41 and bottom 50 becomes 42, while
  // left and top 5 already lie inside.
  EXPECT_EQ(content, (TRectF{5, 5, 41, 42}));
  EXPECT_FALSE(TryGetBlockFragmentRects(k, 0, border, content));  // block without a fragment
  // The index list has two entries, so 7 lies past its end and -1 before its start; both must be
  // refused rather than read.
  EXPECT_FALSE(TryGetBlockFragmentRects(k, 7, border, content));
  EXPECT_FALSE(TryGetBlockFragmentRects(k, -1, border, content));
  // The block is in range but its entry points past the two fragments, so the fragment index needs
  // a bounds check of its own.
  k.BlockToFragmentIndexes[1] = 9;
  THtmlNgFragment f;
  // A value other than the default makes the reset on failure visible.
  f.BlockIndex = 3;
  EXPECT_FALSE(TryGetBlockFragment(k, 1, f));
  EXPECT_EQ(f.BlockIndex, -1);  // cleared
}

TEST(BlockPlacementHelpers, BorderBoxWidthAndMarker)
{
  EXPECT_FLOAT_EQ(BorderBoxWidth(100, 20, mbxContentBox), 120);
  EXPECT_FLOAT_EQ(BorderBoxWidth(100, 20, mbxBorderBox), 100);
  // A zero width stays zero; the 20 is added only to a width that is there.
  EXPECT_FLOAT_EQ(BorderBoxWidth(0, 20, mbxContentBox), 0);
  // A negative inset counts as none and does not shrink the box to 95.
  EXPECT_FLOAT_EQ(BorderBoxWidth(100, -5, mbxContentBox), 100);
  THtmlLayoutBlock b;
  b.Kind = mlbListItem;
  b.ListContentInset = 10;
  // Measures 12 with the fixed markers, 2 more than the inset of 10.
  b.ListMarkerText = "1.";
  TFixedMarkers markers;
  EXPECT_FLOAT_EQ(ListMarkerInset(b, &markers), 10);  // a marker wider than the inset takes none of it
  // A negative inset is raised to 0, so list content never moves left of its box.
  b.ListContentInset = -5;
  EXPECT_FLOAT_EQ(ListMarkerInset(b, &markers), 0);
  b.Kind = mlbParagraph;
  EXPECT_FLOAT_EQ(ListMarkerInset(b, &markers), 0);
  b.PositionKind = mpAbsolute;
  EXPECT_TRUE(IsAbsolutelyPositioned(b));
}

}  // namespace
