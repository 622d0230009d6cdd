// Scene preparation on hand-made block lists without kernel fragments: margin collapsing of
// empty and collapsible blocks, floats, clearance, relative and absolute boxes, the emit
// routine's container split and form-control items, cancellation; the block item builders
// (rule, button, text height limit, clip inset) and the float band search with its estimates.
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"
#include "html/scene/FvHtml.Scene.FloatSearch.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include "html/dom/FvHtml.RegexPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

THtmlLayoutBlock Para(const QString& AText, float AMarginTop = 0, float AMarginBottom = 0)
{
  THtmlLayoutBlock B;
  B.Kind = mlbParagraph;
  B.Opacity = 1;
  B.FontSize = 16;
  B.LineHeight = 20;
  B.FontFamily = QStringLiteral("Liberation Sans");
  B.MarginTop = AMarginTop;
  B.MarginBottom = AMarginBottom;
  if (!AText.isEmpty()) {
    THtmlLayoutRun R;
    R.Kind = mlrText;
    R.Text = AText;
    R.SourceTextLength = int32_t(AText.size());
    R.FontSize = 16;
    R.LineHeight = 20;
    R.FontFamily = B.FontFamily;
    B.Runs.append(R);
  }
  return B;
}

THtmlLayoutBlock Box(THtmlLayoutBlockKind AKind, float AHeight)
{
  THtmlLayoutBlock B;
  B.Kind = AKind;
  B.Opacity = 1;
  B.HeightPx = AHeight;
  B.BackgroundColor = 0xFFEEEEEEu;
  return B;
}

struct TScene {
  QList<THtmlPaintItem> Items;
  float Height = 0;
};

TScene Build(const QList<THtmlLayoutBlock>& ABlocks, float AWidth = 800, bool ARoot = true)
{
  TScene S;
  S.Height = BuildSceneItems(ABlocks, AWidth, ARoot, nullptr, THtmlLayoutKernel(), S.Items);
  return S;
}

const THtmlPaintItem* ItemOf(const TScene& S, int ABlock)
{
  for (const THtmlPaintItem& I : S.Items)
    if (I.SourceBlockIndex == ABlock && I.FormControlKind == hfckNone) return &I;
  return nullptr;
}

TEST(ScenePrepare, EmptyListGivesNothing)
{
  const TScene S = Build({});
  EXPECT_EQ(S.Height, 0);
  EXPECT_TRUE(S.Items.isEmpty());
}

TEST(ScenePrepare, MarginRulesOfEmptyAndCollapsibleBlocks)
{
  struct TCase {
    const char* Name;
    QList<THtmlLayoutBlock> Blocks;
    float Gap;  // from the first item's bottom to the last item's top
  };
  const TCase Cases[] = {
      {"three empty paragraphs collapse to the largest margin",
       {Para(QStringLiteral("One"), 0, 8), Para({}, 10, 20), Para({}, 5, 5), Para({}, 30, 0), Para(QStringLiteral("Two"))},
       30},
      {"a negative top margin of an empty block collapses with the pending margin",
       {Para(QStringLiteral("One"), 0, 20), Para({}, -8, 0), Para(QStringLiteral("Two"))},
       12},
      // As Chromium: the largest positive margin plus the most negative one.
      {"a negative top margin of a non-empty block is added to the pending margin",
       {Para(QStringLiteral("One"), 0, 20), Para(QStringLiteral("Two"), -8, 0)},
       12},
      {"two negative margins collapse to the more negative",
       {Para(QStringLiteral("One"), 0, -5), Para(QStringLiteral("Two"), -8, 0)},
       -8},
      {"positive margins collapse to the larger",
       {Para(QStringLiteral("One"), 0, 12), Para(QStringLiteral("Two"), 20, 0)},
       20},
  };
  for (const TCase& C : Cases) {
    const TScene S = Build(C.Blocks);
    ASSERT_EQ(S.Items.size(), 2) << C.Name;
    EXPECT_NEAR(S.Items[1].Rect.top() - S.Items[0].Rect.bottom(), C.Gap, 0.01) << C.Name;
    EXPECT_EQ(S.Items[1].PaintOrder, 1) << C.Name;
  }
}

// Only collapsible white space leaves a block empty: a no-break space is content and makes a
// line, as Chromium gives a div holding &nbsp; its line's height.
TEST(ScenePrepare, NoBreakSpaceKeepsItsLine)
{
  for (const QString& blank : {QStringLiteral(" \t\n"), QString()}) {
    const TScene S = Build({Para(QStringLiteral("One")), Para(blank), Para(QStringLiteral("Two"))});
    ASSERT_EQ(S.Items.size(), 2);
    EXPECT_NEAR(S.Items[1].Rect.top() - S.Items[0].Rect.bottom(), 0, 0.01);
  }
  const TScene S = Build({Para(QStringLiteral("One")), Para(QString(QChar(0xA0))), Para(QStringLiteral("Two"))});
  ASSERT_EQ(S.Items.size(), 3);
  EXPECT_NEAR(S.Items[2].Rect.top() - S.Items[0].Rect.bottom(), 20, 0.01);
}

// A table's margins collapse with its neighbours' as any block's, as in Chromium: a table of one
// row (a row item) and of two (a group item).
TEST(ScenePrepare, TableMarginsCollapseWithSiblings)
{
  struct TCase {
    const char* Name;
    int Rows, Above, TableTop, TableBottom, Below;  // margins in px
    float GapBefore, GapAfter;
  };
  const TCase Cases[] = {
      {"the paragraphs' larger margins win", 2, 14, 10, 10, 14, 14, 14},
      {"the table's larger margins win", 2, 4, 10, 20, 6, 10, 20},
      {"a row item collapses alike", 1, 4, 10, 20, 6, 10, 20},
      {"no margins", 2, 0, 0, 0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    QString Rows;
    for (int R = 0; R < C.Rows; ++R) Rows += QStringLiteral("<tr><td>a</td><td>b</td></tr>");
    const QString Html = QStringLiteral(
                             "<!doctype html><html><body style=\"margin:0\"><p style=\"margin:0 0 %1px\">Before</p>"
                             "<table style=\"margin:%2px 0 %3px\">%5</table>"
                             "<p style=\"margin:%4px 0 0\">After</p></body></html>")
                             .arg(C.Above)
                             .arg(C.TableTop)
                             .arg(C.TableBottom)
                             .arg(C.Below)
                             .arg(Rows);
    const THtmlPaintScene S = BuildHtmlPaintScene(Html, 600);
    const THtmlPaintItem *Table = nullptr, *Before = nullptr, *After = nullptr;
    for (const THtmlPaintItem& I : S.Items) {
      if ((I.Kind == mpiTableGroup || I.Kind == mpiTableRow) && !Table) Table = &I;
      else if (I.Kind == mpiText && !Table && !Before) Before = &I;
      else if (I.Kind == mpiText && Table && !After) After = &I;
    }
    ASSERT_TRUE(Table && Before && After) << C.Name;
    EXPECT_EQ(Table->Kind, C.Rows > 1 ? mpiTableGroup : mpiTableRow) << C.Name;
    EXPECT_NEAR(Table->Rect.top() - Before->Rect.bottom(), C.GapBefore, 0.01) << C.Name;
    EXPECT_NEAR(After->Rect.top() - Table->Rect.bottom(), C.GapAfter, 0.01) << C.Name;
  }
}

TEST(ScenePrepare, FloatsClearanceAndFloatedTextWidths)
{
  THtmlLayoutBlock Float = Para(QStringLiteral("Floated text"));
  Float.FloatKind = mfLeft;
  THtmlLayoutBlock Beside = Para(QStringLiteral("Beside the float"), 10, 0);
  THtmlLayoutBlock Cleared = Para(QStringLiteral("Cleared"));
  Cleared.ClearKind = mcBoth;
  const TScene S = Build({Float, Beside, Cleared});
  ASSERT_EQ(S.Items.size(), 3);
  EXPECT_EQ(S.Items[0].Rect.width(), std::max(180.0f, 800 * 0.48f));
  EXPECT_EQ(S.Items[0].Rect.left(), 0);
  // The float does not advance the flow; the next paragraph starts beside it, and the float,
  // before any block of the flow, stands where that paragraph's margin has put the flow.
  EXPECT_EQ(S.Items[1].Rect.top(), 10);
  EXPECT_EQ(S.Items[0].Rect.top(), 10);
  EXPECT_EQ(S.Items[2].Rect.top(), S.Items[0].Rect.bottom());

  THtmlLayoutBlock Right = Para(QStringLiteral("Right"));
  Right.FloatKind = mfRight;
  Right.MarginRight = 12;
  const TScene R = Build({Right}, 300);
  ASSERT_EQ(R.Items.size(), 1);
  EXPECT_EQ(R.Items[0].Rect.width(), 180);
  EXPECT_EQ(R.Items[0].Rect.left(), 300 - 12 - 180);
}

// The cleared block starts at the float's bottom, as in Chromium, not a gap below it.
TEST(ScenePrepare, ClearBothBelowAFloatEndingAt100)
{
  THtmlLayoutBlock Float = Box(mlbContainer, 100);
  Float.FloatKind = mfLeft;
  Float.WidthPx = 100;
  THtmlLayoutBlock Cleared = Para(QStringLiteral("Below"));
  Cleared.ClearKind = mcBoth;
  const TScene S = Build({Float, Cleared});
  ASSERT_EQ(S.Items.size(), 2);
  EXPECT_EQ(S.Items[0].Rect.bottom(), 100);
  EXPECT_EQ(S.Items[1].Rect.top(), 100);
}

TEST(ScenePrepare, RelativeMovesOnlyTheItemAbsoluteFollowsTheFlow)
{
  THtmlLayoutBlock Rel = Para(QStringLiteral("Moved"));
  Rel.PositionKind = mpRelative;
  Rel.HasPositionLeft = true;
  Rel.PositionLeftPx = 20;
  Rel.HasPositionTop = true;
  Rel.PositionTopPx = 10;
  THtmlLayoutBlock Abs = Box(mlbContainer, 50);
  Abs.PositionKind = mpAbsolute;
  Abs.HasPositionLeft = true;
  Abs.PositionLeftPx = 300;
  Abs.HasPositionTop = true;
  Abs.PositionTopPx = 400;
  Abs.WidthPx = 120;
  const TScene S = Build({Para(QStringLiteral("First")), Abs, Rel, Para(QStringLiteral("Next"))});
  ASSERT_EQ(S.Items.size(), 4);
  const THtmlPaintItem* First = ItemOf(S, 0);
  const THtmlPaintItem* Moved = ItemOf(S, 2);
  const THtmlPaintItem* Next = ItemOf(S, 3);
  ASSERT_TRUE(First && Moved && Next);
  EXPECT_EQ(Moved->Rect.left(), 20);
  EXPECT_EQ(Moved->Rect.top(), First->Rect.bottom() + 10);
  EXPECT_EQ(Next->Rect.top(), Moved->Rect.bottom() - 10);
  // The absolute box comes last, placed against the finished flow, and the height covers it.
  EXPECT_EQ(S.Items.last().SourceBlockIndex, 1);
  EXPECT_EQ(S.Items.last().PaintOrder, 3);
  EXPECT_EQ(S.Items.last().Rect.top(), 400);
  EXPECT_EQ(S.Items.last().Rect.left(), 300);
  EXPECT_GE(S.Height, 450);
}

TEST(ScenePrepare, EscapingContainerIsEmittedTwice)
{
  THtmlLayoutBlock C = Box(mlbContainer, 40);
  C.HasEscapingPositiveZIndex = true;
  C.EscapingPositiveZIndex = 3;
  C.NestedHtml = QStringLiteral("<p>inner</p>");
  C.BorderWidth = 2;
  C.HasShadow = true;
  const TScene S = Build({C});
  ASSERT_EQ(S.Items.size(), 2);
  EXPECT_TRUE(S.Items[0].NestedHtml.isEmpty());
  EXPECT_FALSE(S.Items[0].HasEscapingPositiveZIndex);
  EXPECT_EQ(S.Items[0].FillColor, 0xFFEEEEEEu);
  EXPECT_EQ(S.Items[1].NestedHtml, BuildBlockNestedHtml(C));
  EXPECT_TRUE(S.Items[1].HasEscapingPositiveZIndex);
  EXPECT_EQ(S.Items[1].FillColor, 0u);
  EXPECT_EQ(S.Items[1].StrokeThickness, 0);
  EXPECT_FALSE(S.Items[1].HasShadow);
  EXPECT_EQ(S.Items[1].PaintOrder, 1);
}

TEST(ScenePrepare, FormControlTokenBecomesItsOwnItem)
{
  THtmlLayoutBlock B = Para(QStringLiteral("Name: "));
  THtmlLayoutRun Input;
  Input.Kind = mlrFormControl;
  Input.FormControlKind = hfckText;
  Input.SourceNodeId = 42;
  Input.FormControlWidth = 120;
  Input.FormControlHeight = 24;
  Input.FormControlMarginLeft = 2;
  Input.FormControlMarginTop = 1;
  Input.FormControlMarginRight = 2;
  Input.FormControlMarginBottom = 1;
  Input.FormControlBorderWidth = 1;
  B.Runs.append(Input);
  THtmlLayoutRun Hidden = Input;
  Hidden.SourceNodeId = 0;
  B.Runs.append(Hidden);
  const TScene S = Build({B});
  ASSERT_EQ(S.Items.size(), 2);
  const THtmlPaintItem& F = S.Items[1];
  EXPECT_EQ(F.SourceNodeId, 42u);
  EXPECT_EQ(F.FormControlKind, hfckText);
  EXPECT_EQ(F.SourceBlockIndex, 0);
  EXPECT_TRUE(F.StrokeEdges.Has(hbeLeft) && F.StrokeEdges.Has(hbeBottom));
  const THtmlTextLayoutToken* Token = nullptr;
  for (const THtmlTextLayoutToken& T : S.Items[0].TextTokens)
    if (T.Kind == mlrFormControl && T.SourceNodeId == 42) Token = &T;
  ASSERT_TRUE(Token);
  EXPECT_EQ(F.Rect, Token->Rect.adjusted(2, 1, -2, -1));
}

struct TControlSpacingCase {
  const char* Name;
  const char* Body;
  float Spacing;  // of the one control's paint item
};

const TControlSpacingCase kControlSpacingCases[] = {
    {"InlineButton", "<p>go <button style=\"letter-spacing:2px\">SEE ALL</button></p>", 2},
    {"BlockButton", "<button style=\"display:block;letter-spacing:1.5px\">SEE ALL</button>", 1.5f},
    {"SubmitInEm", "<p><input type=submit value=Send style=\"font-size:20px;letter-spacing:0.1em\"></p>", 2},
    // Controls start from normal spacing, as in Chromium's sheet.
    {"NotInheritedFromTheParagraph", "<p style=\"letter-spacing:3px\"><button>SEE ALL</button></p>", 0},
    {"BlockButtonNotInherited", "<div style=\"letter-spacing:3px\"><button style=\"display:block\">SEE ALL</button></div>", 0},
    {"None", "<p><button>SEE ALL</button></p>", 0},
};

class ScenePrepareControlSpacing : public testing::TestWithParam<TControlSpacingCase> {};

// The control's box is sized with its label's letter spacing: its item carries the spacing to
// the painter, which draws the label from the item.
TEST_P(ScenePrepareControlSpacing, ItemCarriesTheLabelsLetterSpacing)
{
  const THtmlPaintScene S =
      BuildHtmlPaintScene(QStringLiteral("<!doctype html><html><body>") + QString::fromUtf8(GetParam().Body) + QStringLiteral("</body></html>"), 600);
  const THtmlPaintItem* Control = nullptr;
  for (const THtmlPaintItem& I : S.Items)
    if (I.FormControlKind != hfckNone) Control = &I;
  ASSERT_TRUE(Control);
  EXPECT_FLOAT_EQ(Control->LetterSpacing, GetParam().Spacing);
}

INSTANTIATE_TEST_SUITE_P(Html, ScenePrepareControlSpacing, testing::ValuesIn(kControlSpacingCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ScenePrepare, CancelBetweenBlocksAbortsSilently)
{
  const QList<THtmlLayoutBlock> Blocks = {Para(QStringLiteral("a")), Para(QStringLiteral("b")), Para(QStringLiteral("c"))};
  const TScene Reference = Build(Blocks);
  int Asked = 0;
  THtmlSceneCancelScope Scope([&] { return ++Asked > 2; });
  QList<THtmlPaintItem> Items;
  try {
    BuildSceneItems(Blocks, 800, true, nullptr, THtmlLayoutKernel(), Items);
    FAIL() << "not cancelled";
  } catch (const EHtmlPreparationCancelled& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("HTML scene preparation cancelled."));
  }
  EXPECT_EQ(Asked, 3);  // asked before every block, the first included
  EXPECT_TRUE(Items.isEmpty());
  // A nested scope restores the outer query when it ends; without one nothing is cancelled.
  {
    THtmlSceneCancelScope Inner([] { return false; });
    // Nothing of the cancelled build is left behind: the next build is the uncancelled one.
    const TScene Again = Build(Blocks);
    ASSERT_EQ(Again.Items.size(), Reference.Items.size());
    for (int I = 0; I < Again.Items.size(); ++I) EXPECT_EQ(Again.Items[I].Rect, Reference.Items[I].Rect);
    EXPECT_EQ(Again.Height, Reference.Height);
  }
  EXPECT_THROW(Build(Blocks), EHtmlSceneCancelled);
}

TEST(ScenePrepare, BlockLogLinesOnlyForTheRootScene)
{
  QStringList Lines;
  SetComponentLogHook([&](const QString& ACategory, const QString& AText) { Lines << ACategory + u' ' + AText; },
                      [] { return true; });
  THtmlLayoutBlock Abs = Box(mlbContainer, 20);
  Abs.PositionKind = mpAbsolute;
  const QList<THtmlLayoutBlock> Blocks = {Para(QStringLiteral("a")), Para({}, 4, 4), Abs};
  Build(Blocks, 800, false);
  // A nested scene logs only the absolute pass.
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("MAILHTML absolute-final mode=0 block=2 "))) << Lines[0].toStdString();
  Lines.clear();
  Build(Blocks, 800, true);
  SetComponentLogHook(nullptr, nullptr);
  ASSERT_EQ(Lines.size(), 6) << Lines.join(u'\n').toStdString();
  EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("MAILHTML scene-block idx=0 kind=0 rows=0 cells=0 nestedLen=0 tableKey= start")));
  EXPECT_TRUE(Lines[1].contains(QStringLiteral(" text-fallback")));
  EXPECT_EQ(Lines[2], QStringLiteral("MAILHTML scene-block idx=1 empty-margin-collapse pending=4.0"));
  EXPECT_TRUE(Lines[4].contains(QStringLiteral(" abs-item")));
  EXPECT_TRUE(Lines[5].startsWith(QStringLiteral("MAILHTML absolute-final mode=1 block=2 ")));
}

TEST(ScenePrepare, TableRunsAndImagesBecomeItems)
{
  const QString Html = QStringLiteral(
      "<!doctype html><html><body><p>Before</p><table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
      "<img src=\"pic.png\" style=\"display:block;width:120px;height:60px\"><p>After</p></body></html>");
  const THtmlPaintScene S = BuildHtmlPaintScene(Html, 600);
  const THtmlPaintItem* Table = nullptr;
  const THtmlPaintItem* Image = nullptr;
  for (const THtmlPaintItem& I : S.Items) {
    if (I.Kind == mpiTableGroup) {
      EXPECT_EQ(Table, nullptr) << "one item for the run of rows";
      Table = &I;
    }
    if (I.Kind == mpiImage) Image = &I;
  }
  ASSERT_TRUE(Table && Image);
  EXPECT_EQ(Table->SourceBlockCount, 2);
  EXPECT_EQ(Table->Cells, (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
  // The solved table covers its two rows.
  ASSERT_EQ(Table->TableRowRects.size(), 2);
  EXPECT_TRUE(Table->Rect.contains(Table->TableRowRects[0].united(Table->TableRowRects[1])));
  EXPECT_EQ(Image->ImageKey, QStringLiteral("pic.png"));
  EXPECT_EQ(Image->Rect.size(), QSizeF(120, 60));
  EXPECT_GE(Image->Rect.top(), Table->Rect.bottom());
}

// A plain rule is the same 2 px inset box at the top of its place in a page and in a box's
// scene; its margins belong to the flow.
TEST(SceneBlockItems, PlainRuleIsAnInsetBoxInRootAndNestedScenes)
{
  const THtmlLayoutBlock Rule = Box(mlbRule, 0);
  for (const bool Root : {true, false}) {
    THtmlPaintItem Item;
    float FlowBottom = 0;
    ASSERT_TRUE(BuildBlockPaintItem(Rule, 100, 0, 600, Root, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
    EXPECT_EQ(Item.Kind, mpiRule);
    EXPECT_EQ(Item.Rect.top(), 100);
    EXPECT_EQ(Item.Rect.height(), 2);
    EXPECT_EQ(FlowBottom, 102);
    EXPECT_EQ(Item.StrokeSideWidths, (THtmlBorderSideWidths{1, 1, 1, 1}));
    // Darker above and on the left, lighter below and on the right.
    EXPECT_EQ(Item.StrokeSideColors[hbeTop], 0xFF9A9A9Au);
    EXPECT_EQ(Item.StrokeSideColors[hbeLeft], 0xFF9A9A9Au);
    EXPECT_EQ(Item.StrokeSideColors[hbeBottom], 0xFFEEEEEEu);
    EXPECT_EQ(Item.StrokeSideColors[hbeRight], 0xFFEEEEEEu);
  }
}

TEST(SceneBlockItems, ButtonShrinksToItsLabelUnlessSized)
{
  THtmlLayoutBlock B = Box(mlbButton, 0);
  B.BackgroundColor = 0;
  B.MetaText = QStringLiteral("  OK ");
  THtmlPaintItem Item;
  float FlowBottom = 0;
  ASSERT_TRUE(BuildBlockPaintItem(B, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_EQ(Item.Text, QStringLiteral("OK"));
  EXPECT_EQ(Item.Rect.width(), 72);
  EXPECT_EQ(Item.Rect.left(), (600 - 72) / 2);
  EXPECT_EQ(Item.Rect.height(), 32 + 0 * 0);  // no line, no padding: the 32 px floor
  EXPECT_EQ(Item.CornerRadius, 8);
  EXPECT_EQ(Item.TextAlign, mtaCenter);

  B.WidthPx = 300;
  ASSERT_TRUE(BuildBlockPaintItem(B, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_GT(Item.Rect.width(), 72);

  THtmlLayoutBlock Inline = Box(mlbButton, 0);
  Inline.MetaText = QStringLiteral("Go");
  Inline.IsInlineBlock = true;
  Inline.LineHeight = 40;
  Inline.PaddingTop = 3;
  Inline.PaddingBottom = 5;
  Inline.BorderWidth = 1;
  ASSERT_TRUE(BuildBlockPaintItem(Inline, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_EQ(Item.Rect.height(), 40 + 3 + 5 + 2);
}

TEST(SceneBlockItems, PlainContainerAroundNothingHasNoHeightHeroHasItsFloor)
{
  THtmlLayoutBlock Plain = Box(mlbContainer, 0);
  Plain.BackgroundColor = 0;
  Plain.NestedHtml = QStringLiteral("<span></span>");
  THtmlPaintItem Item;
  float FlowBottom = 0;
  ASSERT_TRUE(BuildBlockPaintItem(Plain, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_EQ(Item.Rect.height(), 0);
  EXPECT_EQ(Item.NestedVisualHeight, 0);
  THtmlLayoutBlock Hero = Plain;
  Hero.SectionKind = mlsHero;
  // A hero keeps the height of its nested scene, even one without meaningful content ...
  ASSERT_TRUE(BuildBlockPaintItem(Hero, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_GT(Item.NestedVisualHeight, 0);
  // No room of its own below or after it: Chromium's box is its content's height, and the next
  // block starts at its bottom.
  EXPECT_FLOAT_EQ(Item.Rect.height(), Item.NestedVisualHeight);
  EXPECT_FLOAT_EQ(FlowBottom, float(Item.Rect.bottom()));
  // ... and takes its placeholder floor without one.
  Hero.NestedHtml.clear();
  for (const bool Root : {true, false}) {
    ASSERT_TRUE(BuildBlockPaintItem(Hero, 10, 0, 600, Root, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
    EXPECT_EQ(Item.Rect.height(), Root ? 120 : 88);
    EXPECT_TRUE(Item.HasShadow);
  }
}

// A container's set height is its height, what it holds overflowing it; a table's or a cell's
// is a minimum its content passes.
TEST(SceneBlockItems, SetHeightHoldsTheContainerUnlessATableOrCell)
{
  THtmlLayoutBlock B = Box(mlbContainer, 0);
  B.BackgroundColor = 0xFFEEEEEEu;
  B.NestedHtml = QStringLiteral("<div style=\"height:100px\">x</div>");
  B.HeightPx = 20;
  B.PaddingTop = B.PaddingBottom = 4;
  THtmlPaintItem Item;
  float FlowBottom = 0;
  ASSERT_TRUE(BuildBlockPaintItem(B, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_FLOAT_EQ(Item.Rect.height(), 28);
  EXPECT_FLOAT_EQ(FlowBottom, 38);
  EXPECT_GE(Item.NestedVisualHeight, 100);
  B.BoxSizingKind = mbxBorderBox;
  ASSERT_TRUE(BuildBlockPaintItem(B, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_FLOAT_EQ(Item.Rect.height(), 20);
  B.MinHeightPx = 30;
  ASSERT_TRUE(BuildBlockPaintItem(B, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_FLOAT_EQ(Item.Rect.height(), 30);
  B.HeightIsMinimum = true;
  ASSERT_TRUE(BuildBlockPaintItem(B, 10, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Item, FlowBottom));
  EXPECT_GE(Item.Rect.height(), 100 + 8);
  EXPECT_FLOAT_EQ(FlowBottom, float(Item.Rect.bottom()));
}

TEST(SceneBlockItems, TextHeightLimitCutsAndRecordsTheBreak)
{
  QString Long;
  for (int I = 0; I < 60; ++I) Long += QStringLiteral("word%1 ").arg(I);
  THtmlLayoutBlock B = Para(Long);
  B.HeightPx = 50;
  B.PaddingTop = 5;
  B.PaddingBottom = 5;
  // A content-box height is the text's room, the padding outside it; a border-box one holds it.
  for (const auto& [Sizing, Height] : {std::pair{mbxContentBox, 60.0}, std::pair{mbxBorderBox, 50.0}}) {
    B.BoxSizingKind = Sizing;
    THtmlPaintItem Item;
    BuildTextPaintItem(Item, B, 0, 0, 200, THtmlTextFlowExclusions());
    EXPECT_TRUE(Item.HasTextBreakToken);
    EXPECT_EQ(Item.Rect.height(), Height);
    for (const THtmlTextLayoutToken& T : Item.TextTokens) EXPECT_LE(T.Rect.bottom(), Height - 5 + 0.01);
  }
}

// A list item block: the marker run first (no source), then its text.
THtmlLayoutBlock Item(const QString& AMarker, const QString& AText)
{
  THtmlLayoutBlock B = Para(AMarker + AText);
  B.Kind = mlbListItem;
  B.ListContentInset = 40;
  B.ListMarkerText = AMarker;
  THtmlLayoutRun Text = B.Runs.first();
  B.Runs.first().Text = AMarker;
  B.Runs.first().SourceTextLength = int32_t(AMarker.size());
  Text.Text = AText;
  Text.SourceNodeId = 7;
  Text.SourceTextLength = int32_t(AText.size());
  B.Runs.append(Text);
  return B;
}

TEST(SceneBlockItems, OutsideMarkerHangsBeforeTheContentEdge)
{
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
  auto firstWords = [](const THtmlPaintItem& AItem, const THtmlTextLayoutToken*& AMarker) {
    std::vector<const THtmlTextLayoutToken*> out;  // the first text token of each line
    AMarker = nullptr;
    double top = -1e9;
    for (const THtmlTextLayoutToken& T : AItem.TextTokens) {
      if (T.Text.trimmed().isEmpty()) continue;
      if (T.SourceNodeId == 0) {
        if (!AMarker) AMarker = &T;
        continue;
      }
      if (T.Rect.top() > top + 1) out.push_back(&T);
      top = T.Rect.top();
    }
    return out;
  };
  THtmlPaintItem Out;
  const THtmlTextLayoutToken* marker = nullptr;
  // Outside (the default): the number ends with its space at the content edge; every line
  // starts there.
  THtmlLayoutBlock B = Item(QStringLiteral("12. "), words);
  const float hang = ListMarkerHang(B);
  EXPECT_GT(hang, 20);
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  auto lines = firstWords(Out, marker);
  ASSERT_GE(lines.size(), 3u);
  ASSERT_TRUE(marker);
  EXPECT_NEAR(marker->Rect.left(), 100 - hang, 0.01);
  for (const THtmlTextLayoutToken* T : lines) EXPECT_NEAR(T->Rect.left(), 100, 0.01) << T->Text.toStdString();
  // A disc stands clear of the first word, within the list's padding.
  B = Item(QStringLiteral("\u2022 "), words);
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  lines = firstWords(Out, marker);
  ASSERT_TRUE(marker);
  EXPECT_LT(marker->Rect.right(), 100 - 4);
  EXPECT_GT(marker->Rect.left(), 100 - 40);
  EXPECT_NEAR(lines.front()->Rect.left(), 100, 0.01);
  // Right to left a number hangs past the right content edge and the lines end there; a disc
  // and an inside number stay in the line.
  B = Item(QStringLiteral(".12 "), words);
  B.TextDirection = mtdRtl;
  for (THtmlLayoutRun& R : B.Runs) R.TextDirection = mtdRtl;
  EXPECT_NEAR(ListMarkerHang(B), hang, 0.5);
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  lines = firstWords(Out, marker);
  ASSERT_TRUE(marker);
  EXPECT_GE(marker->Rect.left(), 260 - 0.01);
  EXPECT_LE(marker->Rect.right(), 260 + hang + 0.01);
  for (const THtmlTextLayoutToken& T : Out.TextTokens) {
    if (T.SourceNodeId != 0 && !T.Text.trimmed().isEmpty()) {
      EXPECT_LE(T.Rect.right(), 260 + 0.01) << T.Text.toStdString();
    }
  }
  B = Item(QStringLiteral("\u2022 "), words);
  B.TextDirection = mtdRtl;
  EXPECT_FLOAT_EQ(ListMarkerHang(B), 0);
  B = Item(QStringLiteral("12. "), words);
  B.ListMarkerInside = true;
  EXPECT_FLOAT_EQ(ListMarkerHang(B), 0);
  B.TextDirection = mtdLtr;
  B.ListMarkerInside = true;
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  lines = firstWords(Out, marker);
  ASSERT_TRUE(marker);
  EXPECT_NEAR(marker->Rect.left(), 100, 0.01);
  EXPECT_GT(lines.front()->Rect.left(), 120);
  // An inside disc takes more room than its glyph and space: its box and a 1 em gap, the
  // symbol at the line's start; later lines start at the content edge.
  B = Item(QStringLiteral("\u2022 "), words);
  B.ListMarkerInside = true;
  const float extra = InsideSymbolMarkerExtra(B);
  EXPECT_GT(extra, 4);
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  lines = firstWords(Out, marker);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_TRUE(marker);
  EXPECT_GE(marker->Rect.left(), 99);
  EXPECT_LT(marker->Rect.right(), 110);
  EXPECT_GT(lines.front()->Rect.left(), 100 + DefaultBlockFontSize(B));
  EXPECT_NEAR(lines[1]->Rect.left(), 100, 0.01);
  EXPECT_FLOAT_EQ(InsideSymbolMarkerExtra(Item(QStringLiteral("12. "), words)), 0);
  // An item's first paragraph carries the marker when the item starts with a block; without the
  // marker text, or with a first run that is not the marker, nothing hangs.
  B = Item(QStringLiteral("12. "), words);
  B.Kind = mlbParagraph;
  EXPECT_FLOAT_EQ(ListMarkerHang(B), hang);
  B.ListMarkerText.clear();
  EXPECT_FLOAT_EQ(ListMarkerHang(B), 0);
  B = Item(QStringLiteral("12. "), words);
  B.Runs.removeFirst();
  EXPECT_FLOAT_EQ(ListMarkerHang(B), 0);
}

TEST(SceneBlockItems, MarkerImageOnceKnownElseTheText)
{
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
  const QString url = QStringLiteral("marker-image-test-%1.png");
  auto markerImage = [](const THtmlPaintItem& AItem) -> const THtmlTextLayoutToken* {
    for (const THtmlTextLayoutToken& T : AItem.TextTokens)
      if (T.Kind == mlrImage) return &T;
    return nullptr;
  };
  auto firstWord = [](const THtmlPaintItem& AItem) -> const THtmlTextLayoutToken* {
    for (const THtmlTextLayoutToken& T : AItem.TextTokens)
      if (T.Kind == mlrText && T.SourceNodeId != 0 && !T.Text.trimmed().isEmpty()) return &T;
    return nullptr;
  };
  for (const bool inside : {false, true}) {
    const QString key = url.arg(inside ? 1 : 0);
    THtmlLayoutBlock B = Item(QStringLiteral("12. "), words);
    B.ListMarkerImageUrl = key;
    B.ListMarkerInside = inside;
    // Not (yet) loaded: the number stands, and the item asks to be laid out again when it comes.
    THtmlPaintItem Out;
    BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
    EXPECT_FALSE(markerImage(Out));
    EXPECT_EQ(PaintItemImageState(Out, key), hidRelayout);
    EXPECT_EQ(PaintItemImageState(Out, QStringLiteral("other.png")), hidNone);
    // Known: the image at its natural size, 7 px before the first word, which stays at the
    // content edge outside and moves past the image inside.
    QImage image(12, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(StoreLoadedImage(key, image, QSizeF(), true));
    BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
    const THtmlTextLayoutToken* marker = markerImage(Out);
    const THtmlTextLayoutToken* word = firstWord(Out);
    ASSERT_TRUE(marker && word);
    EXPECT_EQ(marker->Rect.size(), QSizeF(12, 30));
    EXPECT_NEAR(word->Rect.left(), inside ? 100 + 12 + 7 : 100, 0.01) << inside;
    EXPECT_NEAR(marker->Rect.right() + 7, word->Rect.left(), 0.01) << inside;
    // The image's bottom near the first word's baseline, the line grown to hold it.
    EXPECT_GT(marker->Rect.bottom(), word->Rect.top());
    EXPECT_LT(marker->Rect.bottom(), word->Rect.bottom());
    EXPECT_GE(marker->Rect.top(), -0.01);
    EXPECT_FLOAT_EQ(ListMarkerHang(B), inside ? 0 : ListMarkerHang(Item(QStringLiteral("12. "), words)));
    THtmlLayoutBlock WithImage;
    ASSERT_TRUE(ResolveListMarkerImage(B, WithImage));
    EXPECT_FLOAT_EQ(ListMarkerHang(WithImage), inside ? 0 : 12 + 7);
    // Right to left, the text marker stays.
    B.TextDirection = mtdRtl;
    EXPECT_FALSE(ResolveListMarkerImage(B, WithImage));
  }
}

TEST(SceneBlockItems, MarkerImageWithoutATypeDrawsNothingElse)
{
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
  const QString key = QStringLiteral("marker-image-only-test.png");
  auto count = [](const THtmlPaintItem& AItem, THtmlLayoutRunKind AKind, const QString& AText) {
    int n = 0;
    for (const THtmlTextLayoutToken& T : AItem.TextTokens) n += T.Kind == AKind && (AText.isEmpty() || T.Text.trimmed() == AText);
    return n;
  };
  auto firstLeft = [](const THtmlPaintItem& AItem) {
    for (const THtmlTextLayoutToken& T : AItem.TextTokens)
      if (T.Kind == mlrText && T.SourceNodeId != 0 && !T.Text.trimmed().isEmpty()) return T.Rect.left();
    return qreal(-1);
  };
  THtmlLayoutBlock B = Item(QStringLiteral("\u2022 "), words);
  B.ListMarkerImageUrl = key;
  B.ListMarkerImageOnly = true;
  // Not (yet) loaded, or right to left: no stand-in disc, nothing hangs, the text at the edge.
  for (const THtmlTextDirectionKind dir : {mtdLtr, mtdRtl}) {
    B.TextDirection = dir;
    THtmlPaintItem Out;
    BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
    EXPECT_EQ(count(Out, mlrText, QStringLiteral("\u2022")), 0) << int(dir);
    EXPECT_EQ(count(Out, mlrImage, QString()), 0) << int(dir);
    if (dir == mtdLtr) {
      EXPECT_NEAR(firstLeft(Out), 100, 0.01);
      EXPECT_EQ(PaintItemImageState(Out, key), hidRelayout);
    }
  }
  B.TextDirection = mtdLtr;
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(StoreLoadedImage(key, image, QSizeF(), true));
  THtmlPaintItem Out;
  BuildTextPaintItem(Out, B, 100, 0, 160, THtmlTextFlowExclusions());
  EXPECT_EQ(count(Out, mlrImage, QString()), 1);
  EXPECT_EQ(count(Out, mlrText, QStringLiteral("\u2022")), 0);
  EXPECT_NEAR(firstLeft(Out), 100, 0.01);
}

TEST(SceneBlockItems, ClipPathInsets)
{
  QRectF Clip;
  ASSERT_TRUE(TryResolveClipPathInsetRect(QRectF(0, 0, 200, 100), true, 10, 10, 10, 10, true, true, true, true, Clip));
  EXPECT_EQ(Clip, QRectF(QPointF(20, 10), QPointF(180, 90)));
  EXPECT_FALSE(TryResolveClipPathInsetRect(QRectF(0, 0, 200, 100), true, 60, 0, 60, 0, false, false, false, false, Clip));
  EXPECT_FALSE(TryResolveClipPathInsetRect(QRectF(0, 0, 200, 100), false, 1, 1, 1, 1, false, false, false, false, Clip));
}

TEST(SceneFloatSearch, BandsAndEstimates)
{
  THtmlTextFlowExclusions Floats;
  Floats.LeftRects.push_back(QRectF(0, 0, 200, 100));
  const THtmlLayoutBlock B = Para(QStringLiteral("x"));
  for (const float Need : {700.0f, 900.0f}) {
    float Y = 0, X = 0, W = 0;
    FindFloatFreeBand(B, 0, 800, 30, Need, Floats, Y, X, W);
    // Right under the float, where Chromium puts a block too wide to stand beside it.
    EXPECT_EQ(Y, 100) << Need;
    EXPECT_EQ(X, 0) << Need;
    EXPECT_EQ(W, 800) << Need;
  }
  float Y = 0, X = 0, W = 0;
  FindFloatFreeBand(B, 0, 800, 30, 500, Floats, Y, X, W);
  EXPECT_EQ(Y, 0);
  EXPECT_EQ(X, 200);
  EXPECT_EQ(W, 600);

  THtmlLayoutBlock Rule = Box(mlbRule, 0);
  Rule.HasMaxHeightPx = true;
  Rule.MaxHeightPx = 5;
  EXPECT_EQ(EstimateFloatBlockHeight(Rule, 800, nullptr, THtmlLayoutKernel(), 0), 12);
  THtmlLayoutBlock Short = Para(QStringLiteral("x"));
  Short.HasMaxHeightPx = true;
  Short.MaxHeightPx = 5;
  EXPECT_EQ(EstimateFloatBlockHeight(Short, 800, nullptr, THtmlLayoutKernel(), 0), 5);
  THtmlLayoutBlock Unsized = Para(QStringLiteral("x"));
  Unsized.FontSize = 0;
  Unsized.LineHeight = 0;
  EXPECT_EQ(EstimateFloatBlockHeight(Unsized, 800, nullptr, THtmlLayoutKernel(), 0), std::max(24.0f, 13 * 1.5f + 8));
  THtmlLayoutBlock Empty = Box(mlbContainer, 0);
  EXPECT_EQ(EstimateFloatBlockHeight(Empty, 800, nullptr, THtmlLayoutKernel(), 0), 80);
  Empty.TableIsPresentation = true;
  EXPECT_EQ(EstimateFloatBlockHeight(Empty, 800, nullptr, THtmlLayoutKernel(), 0), 18);
}

}  // namespace
