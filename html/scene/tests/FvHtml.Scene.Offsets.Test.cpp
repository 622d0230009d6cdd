// Item offsets (relative, absolute, centring in a single item) and the paint order of a scene.

#include "html/scene/FvHtml.Scene.Offsets.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sets just the fields the sort and offset tests depend on; the default rectangle is a filler for
// the ordering tests, which never look at it.
THtmlPaintItem Item(int32_t AOrder, THtmlPositionKind APosition, int32_t AZ, QRectF ARect = QRectF(0, 0, 100, 20))
{
  THtmlPaintItem i;
  i.PaintOrder = AOrder;
  i.PositionKind = APosition;
  i.ZIndex = AZ;
  i.Rect = ARect;
  return i;
}

// Reduces a sorted list to its PaintOrder values. These serve as item identities, so a case must
// give each of its items a different one.
QList<int32_t> Orders(const QList<THtmlPaintItem>& AItems)
{
  QList<int32_t> out;
  for (const THtmlPaintItem& i : AItems) out.append(i.PaintOrder);
  return out;
}

struct TOrderCase {
  const char* Name;
  QList<THtmlPaintItem> Items;
  QList<int32_t> Expected;  // PaintOrder values, painted first to last
};

// The item itself is static, but reports a positive z-index escaping from its content, which can
// lift it out of the static layer.
THtmlPaintItem Escaping(int32_t AOrder, int32_t AZ, int32_t AEscaping)
{
  THtmlPaintItem i = Item(AOrder, mpStatic, AZ);
  i.HasEscapingPositiveZIndex = true;
  i.EscapingPositiveZIndex = AEscaping;
  return i;
}

// Layers run from negative z, through static, to positioned at zero and then positioned above
// zero. In FiveKinds the static item 4 has z 3 yet paints before the relative item 2 at z 0. An
// escaping z of 4 puts static item 1 between the positioned items at 3 and 5. Equal keys fall back
// to PaintOrder, not list position: in StableAmongEqualKeys item 5 is listed before item 2, both
// relative at z 2, and still paints after it.
const TOrderCase kOrderCases[] = {
    {"FiveKinds",
     {Item(0, mpStatic, -1), Item(1, mpStatic, 0), Item(2, mpRelative, 0), Item(3, mpRelative, 5), Item(4, mpStatic, 3)},
     {0, 1, 4, 2, 3}},
    {"StaticKeepEmissionOrder", {Item(0, mpStatic, 0), Item(1, mpStatic, 0)}, {0, 1}},
    {"SingleItem", {Item(7, mpAbsolute, -3)}, {7}},
    {"EscapingZSortsPositioned", {Item(0, mpRelative, 3), Escaping(1, 0, 4), Item(2, mpRelative, 5)}, {0, 1, 2}},
    {"EscapingBelowOwnZIgnored", {Item(0, mpRelative, 5), Escaping(1, 6, 4)}, {1, 0}},
    {"NegativeSortByZThenOrder", {Item(0, mpStatic, 0), Item(1, mpAbsolute, -1), Item(2, mpRelative, -5), Item(3, mpAbsolute, -1)},
     {2, 1, 3, 0}},
    {"StableAmongEqualKeys",
     {Item(5, mpRelative, 2), Item(1, mpAbsolute, 0), Item(2, mpRelative, 2), Item(3, mpStatic, 0), Item(4, mpAbsolute, 0)},
     {3, 1, 4, 2, 5}},
    {"EmissionOrderNotListOrder", {Item(3, mpStatic, 0), Item(1, mpStatic, 0), Item(2, mpStatic, 0)}, {1, 2, 3}},
};

class ScenePaintOrder : public testing::TestWithParam<TOrderCase> {};

TEST_P(ScenePaintOrder, Sorted)
{
  QList<THtmlPaintItem> items = GetParam().Items;
  PrepareScenePaintOrder(items);
  EXPECT_EQ(Orders(items), GetParam().Expected);
}

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scene, ScenePaintOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScenePaintOrder, LargeSceneStableAgainstStdStableSort)
{
  QList<THtmlPaintItem> items;
  const THtmlPositionKind kinds[] = {mpStatic, mpRelative, mpAbsolute};
  // The kinds repeat every 3 items and the z values, -3 to 3, every 7, so each pairing occurs once
  // in 21 items and ties are plentiful. PaintOrder equals the list index, which lets a stable sort
  // by key alone serve as the reference.
  for (int i = 0; i < 1000; ++i) items.append(Item(i, kinds[(i * 7) % 3], (i * 13) % 7 - 3));
  QList<THtmlPaintItem> expected = items;
  // Negative z is tested before the position kind, so a static item at -1 also goes to the bottom
  // layer. Item 1 is relative at z 3, giving {3, 3}; item 3 is static at z 1, giving {1, 1}, below
  // every positioned item whose z is not negative. No item here has an escaping z, so the key
  // leaves it out.
  const auto key = [](const THtmlPaintItem& I) {
    const int cls = I.ZIndex < 0 ? 0 : I.PositionKind == mpStatic ? 1 : I.ZIndex > 0 ? 3 : 2;
    return std::pair{cls, I.ZIndex};
  };
  std::stable_sort(expected.begin(), expected.end(), [&](const auto& A, const auto& B) { return key(A) < key(B); });
  PrepareScenePaintOrder(items);
  EXPECT_EQ(Orders(items), Orders(expected));
}

TEST(ScenePaintOrder, TableRowAndCellOrders)
{
  THtmlPaintItem t = Item(0, mpStatic, 0);
  t.Kind = mpiTableGroup;
  // Rows and cells are added in the reverse of their paint order, so leaving them in list order
  // would fail.
  for (int z : {2, 0, -1}) {
    THtmlPaintTableRow r;
    r.PositionKind = z ? mpRelative : mpStatic;
    r.ZIndex = z;
    t.TableRows.append(r);
    THtmlLayoutCell c;
    c.PositionKind = z ? mpRelative : mpStatic;
    c.ZIndex = z;
    t.CellItems.append(c);
  }
  THtmlPaintItem text = Item(1, mpStatic, 0);
  text.TableRows = t.TableRows;  // only table items get orders
  QList<THtmlPaintItem> items{t, text};
  PrepareScenePaintOrder(items);
  // The orders are indexes into the rows and cells: index 2 has z -1, index 1 is static and index
  // 0 has z 2.
  EXPECT_EQ(items[0].TableRowPaintOrder, (QList<int32_t>{2, 1, 0}));
  EXPECT_EQ(items[0].CellPaintOrder, (QList<int32_t>{2, 1, 0}));
  EXPECT_TRUE(items[1].TableRowPaintOrder.isEmpty());
}

struct TOffsetCase {
  const char* Name;
  // Runs after the test has set the position kind and z-index, so a case adds only its offsets or
  // centring flags.
  std::function<void(THtmlLayoutBlock&)> Setup;
  int Rule;  // 0 relative, 1 absolute in 600 x 400, 2 centre in one 100 x 100 host at (50, 50)
  QRectF Start;
  QRectF Expected;
  bool Applied;
};

// Absolute cases measure from the 600 x 400 area: right 10 gives 600 - 10 - 200 = 390, bottom 20
// gives 400 - 20 - 50 = 330, and centring gives (600 - 200) / 2 = 200 even with a left offset set.
// An axis without offset or flag keeps its start. In the host, x is 50 + (100 - 50) / 2 = 75 and y
// is 50 + (100 - 40) / 2 = 80; a width of 50 is accepted there, 60 is refused.
const TOffsetCase kOffsetCases[] = {
    {"RelativeLeftBeatsRight", [](THtmlLayoutBlock& B) { B.HasPositionLeft = B.HasPositionRight = true; B.PositionLeftPx = 10; B.PositionRightPx = 20; }, 0, {0, 0, 50, 50}, {10, 0, 50, 50}, true},
    {"RelativeBottomMovesUp", [](THtmlLayoutBlock& B) { B.HasPositionBottom = true; B.PositionBottomPx = 5; }, 0, {0, 10, 50, 50}, {0, 5, 50, 50}, true},
    {"RelativeRightMovesLeft", [](THtmlLayoutBlock& B) { B.HasPositionRight = true; B.PositionRightPx = 8; B.HasPositionTop = true; B.PositionTopPx = -3; }, 0, {20, 10, 50, 50}, {12, 7, 50, 50}, true},
    {"AbsoluteCentreX", [](THtmlLayoutBlock& B) { B.PositionCenterX = true; B.HasPositionLeft = true; B.PositionLeftPx = 9; }, 1, {30, 40, 200, 50}, {200, 40, 200, 50}, true},
    {"AbsoluteLeftTop", [](THtmlLayoutBlock& B) { B.HasPositionLeft = B.HasPositionTop = true; B.PositionLeftPx = 15; B.PositionTopPx = 25; }, 1, {30, 40, 200, 50}, {15, 25, 200, 50}, true},
    {"AbsoluteRightBottom", [](THtmlLayoutBlock& B) { B.HasPositionRight = B.HasPositionBottom = true; B.PositionRightPx = 10; B.PositionBottomPx = 20; }, 1, {30, 40, 200, 50}, {390, 330, 200, 50}, true},
    {"AbsoluteCentreYOnly", [](THtmlLayoutBlock& B) { B.PositionCenterY = true; }, 1, {30, 40, 200, 50}, {30, 175, 200, 50}, true},
    {"AbsoluteNoOffsetsStays", [](THtmlLayoutBlock&) {}, 1, {30, 40, 200, 50}, {30, 40, 200, 50}, true},
    {"CentreInHost", [](THtmlLayoutBlock& B) { B.PositionCenterX = B.PositionCenterY = true; }, 2, {0, 0, 50, 40}, {75, 80, 50, 40}, true},
    {"CentreInHostXOnly", [](THtmlLayoutBlock& B) { B.PositionCenterX = true; }, 2, {0, 3, 50, 40}, {75, 3, 50, 40}, true},
    {"CentreRefusedTooWide", [](THtmlLayoutBlock& B) { B.PositionCenterX = true; }, 2, {0, 0, 60, 40}, {0, 0, 60, 40}, false},
    {"CentreRefusedWithoutFlags", [](THtmlLayoutBlock&) {}, 2, {0, 0, 10, 10}, {0, 0, 10, 10}, false},
};

class ItemOffsets : public testing::TestWithParam<TOffsetCase> {};

TEST_P(ItemOffsets, Moves)
{
  const TOffsetCase& c = GetParam();
  THtmlLayoutBlock b;
  b.PositionKind = c.Rule == 0 ? mpRelative : mpAbsolute;
  b.ZIndex = 4;
  c.Setup(b);
  THtmlPaintItem item = Item(0, mpStatic, 0, c.Start);
  THtmlTextLayoutToken tok;
  tok.Rect = QRectF(c.Start.left() + 1, c.Start.top() + 1, 5, 5);
  // The token, cell and row rectangles start with the item, to show that its contents travel with
  // it.
  item.TextTokens.push_back(tok);
  item.CellRects.append(c.Start);
  item.TableRowRects.append(c.Start);
  item.TextTokens.front().LineOriginX = 3;
  // Only centring can refuse; the other two rules leave this true.
  bool applied = true;
  if (c.Rule == 0) EXPECT_EQ(ApplyRelativeOffset(item, b), mpRelative);
  else if (c.Rule == 1) ApplyAbsolutePosition(item, b, 600, 400);
  else applied = TryCenterInSingleItem(item, b, {Item(0, mpStatic, 0, QRectF(50, 50, 100, 100))});
  EXPECT_EQ(applied, c.Applied);
  EXPECT_EQ(item.Rect, c.Expected);
  const QPointF d = c.Expected.topLeft() - c.Start.topLeft();
  EXPECT_EQ(item.TextTokens.front().Rect, QRectF(c.Start.left() + 1, c.Start.top() + 1, 5, 5).translated(d));
  // The line origin must keep its value while the token's rectangle moves.
  EXPECT_FLOAT_EQ(item.TextTokens.front().LineOriginX, 3);
  EXPECT_EQ(item.CellRects.front(), c.Expected);
  EXPECT_EQ(item.TableRowRects.front(), c.Expected);
  // The block's z-index and position kind are taken over even when nothing moves, as in
  // AbsoluteNoOffsetsStays; a refusal leaves both untouched.
  EXPECT_EQ(item.ZIndex, c.Applied ? 4 : 0);
  EXPECT_EQ(item.PositionKind, c.Applied ? b.PositionKind : mpStatic);
}

INSTANTIATE_TEST_SUITE_P(Scene, ItemOffsets, testing::ValuesIn(kOffsetCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The item is 10 wide against a host of 100, so the number of hosts, none or two, is what causes
// the refusal.
TEST(ItemOffsets, CentreNeedsExactlyOneHostItem)
{
  THtmlLayoutBlock b;
  b.PositionCenterX = true;
  THtmlPaintItem item = Item(0, mpStatic, 0, QRectF(0, 0, 10, 10));
  EXPECT_FALSE(TryCenterInSingleItem(item, b, {}));
  EXPECT_FALSE(TryCenterInSingleItem(item, b, {Item(0, mpStatic, 0, QRectF(0, 0, 100, 100)), Item(1, mpStatic, 0)}));
}

}  // namespace
