// The fragment records and the kernel driver on hand-made block arrays whose boxes are worked
// out by hand: record operations, kind mappings, block flow, tables, floats and positioning.
#include "html/kernel/FvHtml.Kernel.Driver.h"

#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// HeightPx comes from AHeight, 40 if left out. Tests that pass 0 get their height elsewhere:
// images set MetaHeight, and the rule in BlockFlowPlacesNestedBoxes is expected 1 px tall.
// SourceNodePath also decides parentage where ParentNodePath is left unset, so a changed path can
// move a box to another container.
THtmlLayoutBlock Block(THtmlLayoutBlockKind AKind, const char* APath, float AHeight = 40)
{
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.SourceNodePath = QString::fromLatin1(APath);
  b.FormattingContextPath = QStringLiteral("body[1]");
  b.HeightPx = AHeight;
  b.FontSize = 16;
  return b;
}

// Goes from a block's position in the input list to its fragment. Fragment indexes can't be used
// for this directly, because the viewport, line boxes and table wrappers take fragment slots too.
// The reference points into K, so K must outlive it.
const THtmlNgFragment& Own(const THtmlLayoutKernel& K, int ABlock) { return K.Fragments[K.BlockToFragmentIndexes[ABlock]]; }

// Takes a width and a height, while TRectF itself stores right and bottom edges. The EXPECT macros
// let the remaining sides be compared after one fails, and AWhat tells which box of the test was
// meant.
void ExpectBox(const TRectF& R, float X, float Y, float W, float H, const char* AWhat)
{
  EXPECT_FLOAT_EQ(R.Left, X) << AWhat;
  EXPECT_FLOAT_EQ(R.Top, Y) << AWhat;
  EXPECT_FLOAT_EQ(R.Width(), W) << AWhat;
  EXPECT_FLOAT_EQ(R.Height(), H) << AWhat;
}

// The invariants every finished result holds.
void ExpectTreeInvariants(const THtmlLayoutKernel& K, qsizetype ABlockCount)
{
  // An ASSERT here leaves this helper but not the calling test, which goes on with its own checks.
  ASSERT_FALSE(K.Fragments.isEmpty());
  EXPECT_EQ(K.Fragments[0].ParentIndex, -1);
  ASSERT_EQ(K.BlockToFragmentIndexes.size(), ABlockCount);
  for (qsizetype i = 0; i < ABlockCount; ++i) {
    const int f = K.BlockToFragmentIndexes[i];
    // Fragment 0 is the viewport and belongs to no block, so a block's own fragment starts at 1.
    ASSERT_GE(f, 1);
    // The map and BlockIndex must be inverse to each other, which also rules out two blocks
    // sharing one fragment.
    EXPECT_EQ(K.Fragments[f].BlockIndex, i);
  }
  // Starts at 1 because the viewport has no parent to look up. The two ASSERTs on ParentIndex must
  // come before the indexing below them.
  for (qsizetype k = 1; k < K.Fragments.size(); ++k) {
    const THtmlNgFragment& f = K.Fragments[k];
    ASSERT_GE(f.ParentIndex, 0);
    ASSERT_LT(f.ParentIndex, K.Fragments.size());
    const THtmlNgFragment& p = K.Fragments[f.ParentIndex];
    // Parent and child links are stored on both sides, so code that moves a fragment to another
    // parent has to update both.
    EXPECT_TRUE(p.ChildIndexes.contains(int32_t(k)));
    // The stored offset runs from the parent's content box to this fragment's Bounds, not to its
    // border box. Moving one of them without the other breaks this.
    EXPECT_FLOAT_EQ(f.FragmentOffsetX, f.Bounds.Left - p.ContentBox.Left);
    EXPECT_FLOAT_EQ(f.FragmentOffsetY, f.Bounds.Top - p.ContentBox.Top);
  }
  // Child lists are strictly ascending, which also excludes duplicates. Comparing neighbours is
  // enough, and a list with fewer than two entries has nothing to compare.
  for (qsizetype k = 0; k < K.Fragments.size(); ++k)
    for (qsizetype c = 1; c < K.Fragments[k].ChildIndexes.size(); ++c)
      EXPECT_LT(K.Fragments[k].ChildIndexes[c - 1], K.Fragments[k].ChildIndexes[c]);
  // Pins the viewport's origin to 0,0 and its height to the estimated content height. The width is
  // passed as its own expected value, since this helper isn't told the viewport width.
  ExpectBox(K.Fragments[0].BorderBox, 0, 0, K.Fragments[0].BorderBox.Width(), K.EstimatedContentHeight, "viewport");
}

TEST(KernelFragments, RecordOperations)
{
  // The insets go left, top, right, bottom. Insetting a 10 px box by 8 on both sides would put the
  // right edge at 2, left of the left edge at 8, so the result collapses to an empty rectangle at
  // 8,8 instead of turning inside out. The parentheses around TRectF keep its commas from
  // splitting the macro arguments.
  EXPECT_EQ(InsetRectClamped(TRectF{0, 0, 10, 10}, 8, 8, 8, 8), (TRectF{8, 8, 8, 8}));
  // Negative insets count as 0: the left edge stays at 0 instead of -3 and the bottom at 10
  // instead of 11, while top 1 and right 10 - 2 = 8 are applied.
  EXPECT_EQ(InsetRectClamped(TRectF{0, 0, 10, 10}, -3, 1, 2, -1), (TRectF{0, 1, 8, 10}));
  EXPECT_EQ(ParentNodePathOf(QStringLiteral("body[1]/p[2]")), QStringLiteral("body[1]"));
  // A path of one step has the parent "#root", whereas a path with nothing before its slash, or an
  // empty one, has an empty parent. QString() equals an empty string, so null and empty aren't
  // told apart here.
  EXPECT_EQ(ParentNodePathOf(QStringLiteral("p[0]")), QStringLiteral("#root"));
  EXPECT_EQ(ParentNodePathOf(QStringLiteral("/p[0]")), QString());
  EXPECT_EQ(ParentNodePathOf(QString()), QString());
  // The tag is taken from the last step after trimming and lower-casing, without its index.
  EXPECT_EQ(NodePathTagName(QStringLiteral(" BODY[1]/P[3] ")), QStringLiteral("p"));
  EXPECT_EQ(NodePathTagName(QStringLiteral("body[1]/table[0]")), QStringLiteral("table"));

  // A single paragraph gives three known fragments: 0 is the viewport, 1 the paragraph and 2 its
  // line box. The literal indexes below depend on that.
  THtmlLayoutKernel k = RunLayoutKernel({Block(mlbParagraph, "body[1]/p[0]")}, 300);
  const THtmlLayoutKernel before = k;
  // Shifts this small are dropped, so 0.005 and -0.009 leave the box as it was.
  TranslateFragmentSubtree(k, 1, 0.005f, -0.009f);
  EXPECT_EQ(k.Fragments[1].Bounds, before.Fragments[1].Bounds);
  // A real move carries the descendants along: the line box, fragment 2, shifts by 5 and 7
  // although index 1 was named. The origin of its constraint space must follow as well.
  TranslateFragmentSubtree(k, 1, 5, 7);
  const TRectF line = before.Fragments[2].Bounds;
  EXPECT_EQ(k.Fragments[2].Bounds, (TRectF{line.Left + 5, line.Top + 7, line.Right + 5, line.Bottom + 7}));
  EXPECT_FLOAT_EQ(k.ConstraintSpaces[k.Fragments[2].ConstraintSpaceIndex].OriginX,
                  before.ConstraintSpaces[before.Fragments[2].ConstraintSpaceIndex].OriginX + 5);
  TranslateFragmentSubtree(k, 99, 5, 5);  // an invalid index changes nothing
  EXPECT_TRUE(FragmentHasChildOfKind(k, 1, mnfLineBox));
  // Looks at direct children: the line box is a grandchild of the viewport and doesn't count.
  EXPECT_FALSE(FragmentHasChildOfKind(k, 0, mnfLineBox));
  // An index of -1, as the viewport has for its parent, gives false instead of a read outside the
  // list.
  EXPECT_FALSE(FragmentHasChildOfKind(k, -1, mnfLineBox));
}

// Kind, Flex, Grid, Float and Position describe the block put in; Space, Fragment and Flow are the
// expected results.
struct TKindCase {
  const char* Name;
  THtmlLayoutBlockKind Kind;
  bool Flex, Grid;
  THtmlFloatKind Float;
  THtmlPositionKind Position;
  THtmlNgConstraintSpaceKind Space;
  THtmlNgFragmentKind Fragment;
  THtmlNgFragmentFlowKind Flow;
};
// Floating and absolute positioning decide the space and the flow but not the fragment kind. The
// floated paragraph gets a float space yet stays an inline formatting root, and the absolute flex
// box stays a flex container. A relative position changes neither, so the heading is in flow.
const TKindCase kKinds[] = {
    {"FloatedParagraph", mlbParagraph, false, false, mfLeft, mpStatic, mncsFloatFormattingContext, mnfInlineFormattingRoot, mnffFloat},
    {"AbsoluteFlex", mlbContainer, true, false, mfNone, mpAbsolute, mncsOutOfFlowFormattingContext, mnfFlexContainer, mnffOutOfFlow},
    {"RelativeIsInFlow", mlbHeading, false, false, mfNone, mpRelative, mncsInlineFormattingContext, mnfHeading, mnffInFlow},
    {"Grid", mlbContainer, false, true, mfNone, mpStatic, mncsGridFormattingContext, mnfGridContainer, mnffInFlow},
    {"Container", mlbContainer, false, false, mfNone, mpStatic, mncsIndependentFormattingContext, mnfContainer, mnffInFlow},
    {"Row", mlbTableRow, false, false, mfNone, mpStatic, mncsTableRowFormattingContext, mnfTableRow, mnffInFlow},
    {"Quote", mlbQuote, false, false, mfNone, mpStatic, mncsInlineFormattingContext, mnfInlineFormattingRoot, mnffInFlow},
    {"Image", mlbImage, false, false, mfNone, mpStatic, mncsBlockFormattingContext, mnfImage, mnffInFlow},
    {"RightFloatRule", mlbRule, false, false, mfRight, mpStatic, mncsFloatFormattingContext, mnfRule, mnffFloat},
    {"Button", mlbButton, false, false, mfNone, mpStatic, mncsBlockFormattingContext, mnfButton, mnffInFlow},
    {"ListItem", mlbListItem, false, false, mfNone, mpStatic, mncsInlineFormattingContext, mnfListItem, mnffInFlow},
};

TEST(KernelFragments, KindMappings)
{
  for (const TKindCase& c : kKinds) {
    THtmlLayoutBlock b = Block(c.Kind, "body[1]/x[0]");
    b.IsFlexContainer = c.Flex;
    b.IsGridContainer = c.Grid;
    b.FloatKind = c.Float;
    b.PositionKind = c.Position;
    EXPECT_EQ(ConstraintSpaceKindOfBlock(b), c.Space) << c.Name;
    EXPECT_EQ(FragmentKindOfBlock(b), c.Fragment) << c.Name;
    EXPECT_EQ(FragmentFlowKindOfBlock(b), c.Flow) << c.Name;
    // The same block is also run through the driver alone, so the finished record has to agree
    // with the mapping functions.
    const THtmlLayoutKernel k = RunLayoutKernel({b}, 400);
    // IsOutOfFlow is also set for floats, not just for absolute boxes. Code that needs to tell
    // them apart has to read FlowKind.
    EXPECT_EQ(Own(k, 0).IsOutOfFlow, c.Flow != mnffInFlow) << c.Name;
    EXPECT_EQ(Own(k, 0).FlowKind, c.Flow) << c.Name;
  }
}

// With no blocks there is still a viewport fragment and a viewport space, each at index 0, so
// callers can read the root unconditionally. A width of 0 is raised to 1.
TEST(KernelDriver, EmptyAndDegenerateViewport)
{
  const THtmlLayoutKernel k = RunLayoutKernel({}, 0);
  EXPECT_FLOAT_EQ(k.ViewportWidth, 1);
  // The sizes are asserted because the lines below index element 0 of both lists.
  ASSERT_EQ(k.Fragments.size(), 1);
  ASSERT_EQ(k.ConstraintSpaces.size(), 1);
  EXPECT_EQ(k.Fragments[0].SourceNodePath, QStringLiteral("viewport"));
  EXPECT_EQ(k.ConstraintSpaces[0].Kind, mncsViewport);
  EXPECT_EQ(k.ConstraintSpaces[0].OwnerFragmentIndex, 0);
  EXPECT_FLOAT_EQ(k.EstimatedContentHeight, 0);
  EXPECT_TRUE(k.BlockToFragmentIndexes.isEmpty());
}

TEST(KernelDriver, BlockFlowPlacesNestedBoxes)
{
  // Outer's border box starts at its top margin, 5. Its height is 100 of content, 10 of top
  // padding and twice 2 of border, 114 in total, so it ends at 119. The content box starts 2 + 10
  // = 12 inside that on the left and at 5 + 12 = 17 from the top.
  THtmlLayoutBlock outer = Block(mlbContainer, "body[1]/div[0]", 100);
  outer.IsFlexContainer = false;
  outer.PaddingLeft = outer.PaddingTop = 10;
  outer.BorderWidth = 2;
  outer.MarginTop = 5;
  outer.EstablishesFormattingContext = true;
  THtmlLayoutBlock inner = Block(mlbParagraph, "body[1]/div[0]/p[0]");
  inner.ParentNodePath = outer.SourceNodePath;
  inner.WidthPercent = 50;
  inner.MarginLeft = 4;
  // Sets no ParentNodePath, yet its expected box lies in outer's content box: its source path
  // names outer as the parent.
  THtmlLayoutBlock centred = Block(mlbImage, "body[1]/div[0]/img[1]", 0);
  centred.MetaHeight = 20;
  centred.WidthPx = 100;
  centred.MarginLeftAuto = centred.MarginRightAuto = true;
  // No block in the list has this path's parent, so the rule has nowhere to go but the viewport.
  THtmlLayoutBlock orphan = Block(mlbRule, "elsewhere[3]", 0);
  const THtmlLayoutKernel k = RunLayoutKernel({outer, inner, centred, orphan}, 600);
  ExpectTreeInvariants(k, 4);
  ExpectBox(Own(k, 0).BorderBox, 0, 5, 600, 100 + 10 + 4, "outer");
  ExpectBox(Own(k, 0).ContentBox, 12, 17, 600 - 12 - 2, 100, "outer content");
  // 50 % of the available width (content 586 less the left margin).
  ExpectBox(Own(k, 1).BorderBox, 16, 17, 291, 40, "inner");
  EXPECT_EQ(Own(k, 1).ParentIndex, k.BlockToFragmentIndexes[0]);
  // Auto margins share 586 - 100 = 486 equally, 243 on each side. The top is outer's content top
  // 17 plus the 40 of the paragraph above.
  ExpectBox(Own(k, 2).BorderBox, 12 + 243, 57, 100, 20, "centred");
  // A block without a parent lands in the viewport and opens its own space.
  EXPECT_EQ(Own(k, 3).ParentIndex, 0);
  EXPECT_TRUE(Own(k, 3).IsFormattingContextRoot);
  EXPECT_EQ(k.ConstraintSpaces[Own(k, 3).ConstraintSpaceIndex].OwnerBlockIndex, 3);
  // The rule follows outer's border box, at 5 + 114 = 119, and gets a height of 1 although its
  // HeightPx is 0.
  ExpectBox(Own(k, 3).BorderBox, 0, 119, 600, 1, "rule");
  // The bottom of the last box in flow: 119 + 1.
  EXPECT_FLOAT_EQ(k.EstimatedContentHeight, 120);
  // The inner paragraph reuses the outer space and so is its last owner... until its line box.
  EXPECT_EQ(Own(k, 1).ConstraintSpaceIndex, Own(k, 0).ConstraintSpaceIndex);
}

// A centred box that still holds the margins of boxes folded into it (a table in a dd) is
// centred between them, as in the dd's own content box.
TEST(KernelDriver, AutoMarginsCentreBetweenFoldedMargins)
{
  THtmlLayoutBlock centred = Block(mlbImage, "body[1]/dl[0]/dd[1]/img[0]", 0);
  centred.MetaHeight = 20;
  centred.WidthPx = 100;
  // MarginLeft keeps its 100 px although the margin is also marked auto. The free space is 600 -
  // 100 - 100 = 400, half of it is 200, and the box starts at 100 + 200 = 300.
  centred.MarginLeft = 100;
  centred.MarginLeftAuto = centred.MarginRightAuto = true;
  const THtmlLayoutKernel k = RunLayoutKernel({centred}, 600);
  ExpectBox(Own(k, 0).BorderBox, 100 + 200, 0, 100, 20, "centred");
}

// Gap is the expected distance from the first border box's bottom to the second one's top.
struct TCollapseCase {
  const char* Name;
  const char* SecondPath;
  float FirstLineHeight, SecondLineHeight;
  bool Allow;
  float Gap;
};
// The margins are 10 and 16, so a gap of 16 means the larger one won and 26 that they were added.
// Two p elements collapse here with line heights set but not without, while a p followed by a div
// collapses without them. The OtherParent row differs from the first in its source path alone, so
// the parent in that path decides.
const TCollapseCase kCollapse[] = {
    {"SecondNotP", "body[1]/div[1]", 0, 0, true, 16},
    {"BothPWithoutLineHeight", "body[1]/p[1]", 0, 0, true, 26},
    {"BothPWithLineHeight", "body[1]/p[1]", 20, 20, true, 16},
    {"NotAllowed", "body[1]/div[1]", 0, 0, false, 26},
    {"OtherParent", "main[2]/div[1]", 0, 0, true, 26},
};

TEST(KernelDriver, AdjacentParagraphMargins)
{
  for (const TCollapseCase& c : kCollapse) {
    THtmlLayoutBlock a = Block(mlbParagraph, "body[1]/p[0]");
    a.MarginBottom = 10;
    a.LineHeight = c.FirstLineHeight;
    // The first paragraph permits collapsing in all rows; the case's flag goes to the second one.
    // NotAllowed thus shows that one refusal is enough.
    a.AllowAdjacentParagraphMarginCollapse = true;
    THtmlLayoutBlock b = Block(mlbParagraph, c.SecondPath);
    b.MarginTop = 16;
    b.LineHeight = c.SecondLineHeight;
    b.AllowAdjacentParagraphMarginCollapse = c.Allow;
    const THtmlLayoutKernel k = RunLayoutKernel({a, b}, 500);
    EXPECT_FLOAT_EQ(Own(k, 1).BorderBox.Top - Own(k, 0).BorderBox.Bottom, c.Gap) << c.Name;
  }
}

TEST(KernelDriver, FloatsAndAbsoluteBoxes)
{
  THtmlLayoutBlock first = Block(mlbParagraph, "body[1]/p[0]", 30);
  THtmlLayoutBlock left = Block(mlbImage, "body[1]/img[1]", 0);
  left.FloatKind = mfLeft;
  left.MetaHeight = 50;
  left.WidthPx = 100;
  left.MarginLeft = 15;
  // The copy keeps the left margin of 15, which has no effect on a right float: its box ends at
  // 800 - 10 = 790 and starts at 690. Both floats sit at y 30, just below the first paragraph.
  THtmlLayoutBlock right = left;
  right.SourceNodePath = QStringLiteral("body[1]/img[2]");
  right.FloatKind = mfRight;
  right.MarginRight = 10;
  THtmlLayoutBlock abs = Block(mlbParagraph, "body[1]/p[3]", 40);
  abs.PositionKind = mpAbsolute;
  abs.HasPositionLeft = abs.HasPositionTop = true;
  abs.PositionLeftPx = 20;
  abs.PositionTopPx = 7;
  // Were this margin added to the left inset, the box would start at 119. The expected x of 20
  // shows that the inset alone places it.
  abs.MarginLeft = 99;
  abs.WidthPx = 80;
  THtmlLayoutBlock after = Block(mlbParagraph, "body[1]/p[4]", 30);
  const THtmlLayoutKernel k = RunLayoutKernel({first, left, right, abs, after}, 800);
  ExpectTreeInvariants(k, 5);
  ExpectBox(Own(k, 1).BorderBox, 15, 30, 100, 50, "left float");
  ExpectBox(Own(k, 2).BorderBox, 690, 30, 100, 50, "right float");
  ExpectBox(Own(k, 3).BorderBox, 20, 7, 80, 40, "absolute");
  EXPECT_EQ(k.ConstraintSpaces[Own(k, 1).ConstraintSpaceIndex].Kind, mncsFloatFormattingContext);
  // Floats and absolute boxes neither advance the flow nor grow the viewport.
  ExpectBox(Own(k, 4).BorderBox, 0, 30, 800, 30, "after");
  // Two paragraphs of 30. The floats reach down to 80 and aren't counted.
  EXPECT_FLOAT_EQ(k.EstimatedContentHeight, 60);
}

// A right inset counts from the positioned box's padding edge: a 15 px caret at right:0 in a
// box of 5 and 7 px side padding ends where that padding ends, even past the box's content.
TEST(KernelDriver, RightInsetFromThePaddingEdge)
{
  // The box spans 8 to 22, as its 14 px include both paddings, so its content is just 2 px wide,
  // from 13 to 15. Without a border the padding edge is at 22: the caret starts at 22 - 15 = 7,
  // and the one with an inset of 4 at 3.
  THtmlLayoutBlock box = Block(mlbContainer, "body[1]/div[0]", 30);
  box.PositionKind = mpRelative;
  box.WidthPx = 14;
  box.PaddingLeft = 5;
  box.PaddingRight = 7;
  box.MarginLeft = 8;
  box.FoldedInsetRight = box.MarginRight = 8;
  THtmlLayoutBlock caret = Block(mlbImage, "body[1]/div[0]/::after", 0);
  caret.ParentNodePath = box.SourceNodePath;
  caret.PositionKind = mpAbsolute;
  caret.HasPositionRight = caret.HasPositionTop = true;
  caret.PositionRightPx = 0;
  caret.PositionTopPx = 7;
  caret.WidthPx = 15;
  caret.MetaHeight = 15;
  // The margin is marked as folded in, so it isn't taken off once more. If it were, the caret
  // would start at -1.
  caret.FoldedInsetRight = caret.MarginRight = 8;
  THtmlLayoutBlock shifted = caret;
  shifted.SourceNodePath = QStringLiteral("body[1]/div[0]/::before");
  shifted.PositionRightPx = 4;
  const THtmlLayoutKernel k = RunLayoutKernel({box, caret, shifted}, 400);
  ExpectTreeInvariants(k, 3);
  ExpectBox(Own(k, 1).BorderBox, 8 + 14 - 15, 7, 15, 15, "at the padding edge");
  ExpectBox(Own(k, 2).BorderBox, 8 + 14 - 15 - 4, 7, 15, 15, "inset from it");
}

TEST(KernelDriver, CentredOutOfFlowFollowsGrownParent)
{
  THtmlLayoutBlock parent = Block(mlbContainer, "body[1]/div[0]", 50);
  parent.EstablishesFormattingContext = true;
  THtmlLayoutBlock centred = Block(mlbImage, "body[1]/div[0]/img[0]", 0);
  centred.ParentNodePath = parent.SourceNodePath;
  centred.PositionKind = mpAbsolute;
  centred.PositionCenterX = centred.PositionCenterY = true;
  centred.MetaHeight = 20;
  centred.WidthPx = 40;
  // Comes after the centred image in the list and makes the parent grow from 50 to 150. The image
  // therefore can't be given its final place when it is first met: centred in the old height it
  // would be at 15, in the grown one it is at (150 - 20) / 2 = 65.
  THtmlLayoutBlock tall = Block(mlbParagraph, "body[1]/div[0]/p[1]", 150);
  tall.ParentNodePath = parent.SourceNodePath;
  const THtmlLayoutKernel k = RunLayoutKernel({parent, centred, tall}, 400);
  ExpectTreeInvariants(k, 3);
  // The parent ends at 150 and not at 170, since the absolute image takes no room in the flow.
  ExpectBox(Own(k, 0).Bounds, 0, 0, 400, 150, "grown parent");
  ExpectBox(Own(k, 1).BorderBox, 180, 65, 40, 20, "centred in the grown parent");
}

TEST(KernelDriver, TableRowsFormWrappersAndSections)
{
  THtmlLayoutBlock head = Block(mlbTableRow, "body[1]/table[0]/thead[0]/tr[0]", 40);
  // Table keys are compared without outer blanks and without regard to case, so this row and the
  // "table-1" rows form one table. The wrapper takes the trimmed spelling of its first row.
  head.TableKey = QStringLiteral(" Table-1 ");
  head.TableSectionKind = mtsHead;
  head.MarginTop = 4;
  head.PaddingTop = 3;
  head.BorderWidth = 1;
  // The copies carry the margin, border and padding along. They still count once for the table as
  // its outer edge, while a row's own height includes its border and top padding: 40 + 3 + 2 = 45.
  THtmlLayoutBlock body1 = head;
  body1.SourceNodePath = QStringLiteral("body[1]/table[0]/tbody[1]/tr[0]");
  body1.TableKey = QStringLiteral("table-1");
  body1.TableSectionKind = mtsBody;
  THtmlLayoutBlock body2 = body1;
  body2.SourceNodePath = QStringLiteral("body[1]/table[0]/tbody[1]/tr[1]");
  THtmlLayoutBlock other = body1;
  other.SourceNodePath = QStringLiteral("body[1]/table[2]/tbody[0]/tr[0]");
  other.TableKey = QStringLiteral("table-2");
  const THtmlLayoutKernel k = RunLayoutKernel({head, body1, body2, other}, 500);
  ExpectTreeInvariants(k, 4);
  int wrappers = 0, sections = 0;
  for (const THtmlNgFragment& f : k.Fragments) {
    wrappers += f.Kind == mnfTableWrapper;
    sections += f.Kind == mnfTableSection;
  }
  EXPECT_EQ(wrappers, 2);
  // A head and a body section for the first table and a body section for the second.
  EXPECT_EQ(sections, 3);
  // Goes up two levels, from row to section to wrapper. The test for -1 keeps the inner lookup
  // from indexing with a missing parent.
  const THtmlNgFragment& wrapper = k.Fragments[Own(k, 0).ParentIndex == -1 ? 0 : k.Fragments[Own(k, 0).ParentIndex].ParentIndex];
  EXPECT_EQ(wrapper.Kind, mnfTableWrapper);
  EXPECT_EQ(wrapper.SourceNodePath, QStringLiteral("Table-1"));
  EXPECT_EQ(k.Fragments[Own(k, 0).ParentIndex].SourceNodePath, QStringLiteral("Table-1/thead"));
  EXPECT_EQ(k.Fragments[Own(k, 1).ParentIndex].SourceNodePath, QStringLiteral("Table-1/tbody"));
  // Consecutive rows with the same table and section kind share one section fragment.
  EXPECT_EQ(Own(k, 1).ParentIndex, Own(k, 2).ParentIndex);
  // Rows stack from the table's content top (margin 4, border 1, padding 3); margins ignored.
  ExpectBox(Own(k, 0).BorderBox, 1, 8, 498, 45, "head row");
  ExpectBox(Own(k, 1).BorderBox, 1, 53, 498, 45, "first body row");
  // A section begins at its first row: 8 + 45 = 53.
  EXPECT_FLOAT_EQ(k.Fragments[Own(k, 1).ParentIndex].BorderBox.Top, 53);
  ExpectBox(Own(k, 2).BorderBox, 1, 98, 498, 45, "second body row");
  // The last row ends at 98 + 45 = 143, and the table's bottom border adds 1.
  EXPECT_FLOAT_EQ(wrapper.Bounds.Bottom, 143 + 1);
  // The next table starts below the first one's bottom, then its own margin, border and padding.
  EXPECT_FLOAT_EQ(Own(k, 3).BorderBox.Top, 144 + 4 + 4);
}

// A table's width is taken of its container once: the rows, which carry the table's width,
// fill the wrapper (a 50 % table's rows were 25 % of the viewport).
TEST(KernelDriver, TableRowsFillTheResolvedTableWidth)
{
  // A 0 stands for a property that isn't set. With 500 px available, 50 % gives 250, 100 % limited
  // to 60 % gives 300, and 30 % would be 150 but is raised to the minimum of 400.
  struct TCase {
    const char* Name;
    float WidthPx, WidthPercent, MinWidthPx, MaxWidthPercent, Expected;
  };
  const TCase kCases[] = {
      {"Half", 0, 50, 0, 0, 250},         {"LimitedByMaxPercent", 0, 100, 0, 60, 300},
      {"Pixels", 300, 0, 0, 0, 300},      {"PercentBelowMinimum", 0, 30, 400, 0, 400},
      {"Auto", 0, 0, 0, 0, 500},
  };
  for (const TCase& c : kCases) {
    THtmlLayoutBlock a = Block(mlbTableRow, "body[1]/table[0]/tbody[0]/tr[0]", 40);
    a.TableKey = QStringLiteral("body[1]/table[0]");
    a.WidthPx = c.WidthPx;
    a.WidthPercent = c.WidthPercent;
    a.MinWidthPx = c.MinWidthPx;
    a.MaxWidthPercent = c.MaxWidthPercent;
    // Both rows repeat the table's width properties, so the wrapper gets the same width whichever
    // row it is taken from.
    THtmlLayoutBlock b = a;
    b.SourceNodePath = QStringLiteral("body[1]/table[0]/tbody[0]/tr[1]");
    const THtmlLayoutKernel k = RunLayoutKernel({a, b}, 500);
    ExpectTreeInvariants(k, 2);
    const THtmlNgFragment& section = k.Fragments[Own(k, 0).ParentIndex];
    const THtmlNgFragment& wrapper = k.Fragments[section.ParentIndex];
    ASSERT_EQ(wrapper.Kind, mnfTableWrapper) << c.Name;
    EXPECT_FLOAT_EQ(wrapper.BorderBox.Width(), c.Expected) << c.Name;
    ExpectBox(Own(k, 0).BorderBox, 0, 0, c.Expected, 40, c.Name);
    ExpectBox(Own(k, 1).BorderBox, 0, 40, c.Expected, 40, c.Name);
  }
}

TEST(KernelDriver, JsonNamesKindsIdsAndBoxes)
{
  const QString html = QStringLiteral("<!doctype html><body><img id=pic src=x.png style='display:block;width:60px;height:25px'><p>x</p>");
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, 300, 0, QString());
  ASSERT_EQ(blocks.size(), 2);
  // The ids run parallel to the blocks, with an empty string for the paragraph, which has no id.
  const QList<QString> ids = HtmlLayoutBlockIds(html, blocks);
  EXPECT_EQ(ids, (QList<QString>{QStringLiteral("pic"), QString()}));
  const QJsonObject root = QJsonDocument::fromJson(HtmlLayoutKernelJson(RunLayoutKernel(blocks, 300), ids)).object();
  EXPECT_EQ(root.value("viewportWidth").toDouble(), 300);
  EXPECT_EQ(root.value("spaces").toArray().first().toObject().value("kind").toString(), QStringLiteral("viewport"));
  const QJsonArray fragments = root.value("fragments").toArray();
  // Viewport, image and paragraph are the least there can be. Line boxes may add more, so the
  // count isn't fixed.
  ASSERT_GE(fragments.size(), 3);
  const QJsonObject img = fragments[1].toObject();
  EXPECT_EQ(img.value("kind").toString(), QStringLiteral("image"));
  EXPECT_EQ(img.value("id").toString(), QStringLiteral("pic"));
  EXPECT_EQ(img.value("w").toDouble(), 60);
  EXPECT_EQ(img.value("h").toDouble(), 25);
  EXPECT_EQ(img.value("parent").toInt(), 0);
  EXPECT_EQ(img.value("block").toInt(), 0);
  EXPECT_EQ(fragments[0].toObject().value("parent").toInt(), -1);
}

// The developer command prints the same tree as JSON.
TEST(KernelDriver, FvhtmlKernelCommand)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  // The command is a separate binary that a partial build may lack, so its presence is tested
  // before it is run.
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const QString page = FvTestTempDir() + QStringLiteral("/kernel.html");
  // The body margin is set to 0 so that the box's x is its own margin of 30 and its y is 0.
  ASSERT_TRUE(FvTestWriteFile(page, "<!doctype html><body style='margin:0'><div id=box style='width:120px;height:40px;margin-left:30px'></div>"));
  const TFvToolResult run = FvTestRunTool(tool, {QStringLiteral("kernel"), QStringLiteral("--width"), QStringLiteral("500"), page});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QJsonObject root = QJsonDocument::fromJson(run.Stdout).object();
  EXPECT_EQ(root.value("viewportWidth").toDouble(), 500);
  EXPECT_FALSE(root.value("spaces").toArray().isEmpty());
  bool found = false;
  // The box is looked up by id, so its place in the fragment list doesn't matter here.
  for (const QJsonValue v : root.value("fragments").toArray()) {
    const QJsonObject f = v.toObject();
    if (f.value("id").toString() != u"box") continue;
    found = true;
    EXPECT_EQ(f.value("x").toDouble(), 30);
    EXPECT_EQ(f.value("y").toDouble(), 0);
    EXPECT_EQ(f.value("w").toDouble(), 120);
    EXPECT_EQ(f.value("h").toDouble(), 40);
    EXPECT_EQ(f.value("parent").toInt(), 0);
    EXPECT_EQ(f.value("block").toInt(), 0);
  }
  // Without this, output that lacks the box would skip the checks in the loop and pass. The whole
  // output is added to the message.
  EXPECT_TRUE(found) << run.Stdout.toStdString();
  // Leaving out the width is a usage error, reported with exit code 2.
  EXPECT_EQ(FvTestRunTool(tool, {QStringLiteral("kernel"), page}).ExitCode, 2);
}

}  // namespace
