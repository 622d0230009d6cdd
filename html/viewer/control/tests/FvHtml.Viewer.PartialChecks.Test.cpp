// The checks of the partial relayout, on the scene of a real document with one thing changed per
// case: every eligibility reason and every fragment-shape reason, the scene child shape in its
// strict and its editable form; and, through the viewport, reasons that send a relayout to the
// full build, whose scene then equals a full load.
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.PartialRelayout.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kDocument =
    "<html><body><p>Erster Absatz mit Text.</p><table border=1><tr><td>Eins</td><td>Zwei</td></tr>"
    "<tr><td>Drei</td><td>Vier</td></tr></table><p>Letzter Absatz.</p></body></html>";

constexpr THtmlDocumentDirtyFlags kLayout = HtmlDirtyFlag(hddfLayout);

// The scene of kDocument as a viewport builds it.
const THtmlViewerSceneState& BaseScene()
{
  static const THtmlViewerSceneState State = [] {
    THtmlViewerManualClock Clock;
    THtmlViewerViewport V(nullptr, &Clock);
    V.resize(624, 400);
    V.LoadHtml(QString::fromUtf8(kDocument));
    return V.Scene();
  }();
  return State;
}

int32_t FirstItemOfKind(const THtmlViewerSceneState& S, THtmlPaintItemKind AKind)
{
  for (int32_t I = 0; I < S.Items.size(); ++I)
    if (S.Items[I].Kind == AKind) return I;
  return -1;
}

void MarkItem(THtmlViewerSceneState& S, int32_t AItem)
{
  EnsureFragmentDirtyFlags(S);
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  if (R >= 0 && R < S.DirtyFragmentFlags.size()) S.DirtyFragmentFlags[R] |= kLayout;
}

// The first text-token fragment of an item.
int32_t TokenFragmentOf(const THtmlViewerSceneState& S, int32_t AItem)
{
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  for (int32_t F = 0; F < S.LayoutFragments.size(); ++F)
    if (S.LayoutFragments[F].ParentIndex == R && S.LayoutFragments[F].ItemIndex == AItem &&
        S.LayoutFragments[F].Kind == mlfTextToken)
      return F;
  return -1;
}

int32_t CellFragmentOf(const THtmlViewerSceneState& S, int32_t AItem)
{
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  for (int32_t F = 0; F < S.LayoutFragments.size(); ++F)
    if (S.LayoutFragments[F].ParentIndex == R && S.LayoutFragments[F].Kind == mlfTableCell) return F;
  return -1;
}

using TMutate = std::function<void(THtmlViewerSceneState&, int32_t AText, int32_t ATable)>;

struct TCandidateCase {
  const char* Name;
  TMutate Mutate;  // the text item is marked for layout first
  const char* Reason;  // expected prefix; empty: accepted
  int Candidates;
};

const TCandidateCase kCandidateCases[] = {
    {"Accepted", [](auto&, int32_t, int32_t) {}, "", 1},
    {"TwoFragmentsOfOneItemGiveOneCandidate",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.DirtyFragmentFlags[TokenFragmentOf(S, T)] |= kLayout; }, "", 1},
    {"TextAndTableInFragmentOrder", [](THtmlViewerSceneState& S, int32_t, int32_t B) { MarkItem(S, B); }, "", 2},
    {"StateEmptyItems", [](THtmlViewerSceneState& S, int32_t, int32_t) { S.Items.clear(); },
     "eligibility-state items=0 blocks=", 0},
    {"StateStyleDirty",
     [](THtmlViewerSceneState& S, int32_t, int32_t) { S.DocumentDirtyFlags |= HtmlDirtyFlag(hddfStyle); },
     "eligibility-state items=", 0},
    {"StateNothingNeedsLayout", [](THtmlViewerSceneState& S, int32_t, int32_t) { ClearFragmentDirtyFlags(S); },
     "eligibility-state items=", 0},
    {"LayoutObject",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.FragmentToLayoutObjectIndexes[S.ItemRootFragmentIndexes[T]] = -1; },
     "eligibility-layout-object", 0},
    {"Item",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) {
       S.LayoutObjects[S.FragmentToLayoutObjectIndexes[S.ItemRootFragmentIndexes[T]]].ItemIndex = 9999;
     },
     "eligibility-item", 0},
    {"SourceBlock", [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Items[T].SourceBlockIndex = -3; },
     "eligibility-source-block", 0},
    {"TableShape",
     [](THtmlViewerSceneState& S, int32_t, int32_t B) {
       ClearFragmentDirtyFlags(S);
       MarkItem(S, B);
       S.Blocks[S.Items[B].SourceBlockIndex].Kind = mlbParagraph;
     },
     "eligibility-table-shape", 0},
    {"BlockCount", [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Items[T].SourceBlockCount = 2; },
     "eligibility-block-count", 0},
    {"BlockKind",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Blocks[S.Items[T].SourceBlockIndex].Kind = mlbTableRow; },
     "eligibility-block-kind", 0},
    {"FloatAfterAValidItem",
     [](THtmlViewerSceneState& S, int32_t, int32_t B) {
       MarkItem(S, B);
       S.Blocks[S.Items[B].SourceBlockIndex].FloatKind = mfLeft;
     },
     "eligibility-float-clear", 1},
    {"Clear", [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Blocks[S.Items[T].SourceBlockIndex].ClearKind = mcBoth; },
     "eligibility-float-clear", 0},
    {"EmptyText",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) {
       S.Items[T].TextTokens.clear();
       S.Blocks[S.Items[T].SourceBlockIndex].HeightPx = 0;
     },
     "eligibility-empty-text", 0},
    {"EmptyTextWithFixedHeight",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) {
       S.Items[T].TextTokens.clear();
       S.Blocks[S.Items[T].SourceBlockIndex].HeightPx = 40;
     },
     "", 1},
    {"Kernel",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.LayoutKernel.BlockToFragmentIndexes[S.Items[T].SourceBlockIndex] = -1; },
     "eligibility-kernel", 0},
    {"NoItems",
     [](THtmlViewerSceneState& S, int32_t, int32_t) {
       ClearFragmentDirtyFlags(S);
       S.DirtyFragmentFlags.append(kLayout);  // a flag past the last fragment names nothing
     },
     "eligibility-no-items", 0},
};

class CandidateTest : public testing::TestWithParam<TCandidateCase> {};

TEST_P(CandidateTest, CollectsOrNamesTheReason)
{
  THtmlViewerSceneState S = BaseScene();
  const int32_t Text = FirstItemOfKind(S, mpiText);
  int32_t Table = FirstItemOfKind(S, mpiTableGroup);
  if (Table < 0) Table = FirstItemOfKind(S, mpiTableRow);
  ASSERT_GE(Text, 0);
  ASSERT_GE(Table, 0);
  MarkItem(S, Text);
  GetParam().Mutate(S, Text, Table);
  QList<int32_t> Candidates;
  QString Reason;
  const bool Ok = CollectPartialLayoutCandidates(S, Candidates, Reason);
  const std::string Expected = GetParam().Reason;
  EXPECT_EQ(Ok, Expected.empty()) << Reason.toStdString();
  if (!Expected.empty()) {
    EXPECT_TRUE(Reason.toStdString().rfind(Expected, 0) == 0) << Reason.toStdString();
  }
  EXPECT_EQ(Candidates.size(), GetParam().Candidates);
}

INSTANTIATE_TEST_SUITE_P(Viewer, CandidateTest, testing::ValuesIn(kCandidateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CandidateStateTest, ReasonNamesTheLengthsAndFlags)
{
  THtmlViewerSceneState S = BaseScene();
  S.DocumentDirtyFlags |= HtmlDirtyFlag(hddfStyle);
  QList<int32_t> Candidates;
  QString Reason;
  ASSERT_FALSE(CollectPartialLayoutCandidates(S, Candidates, Reason));
  EXPECT_EQ(Reason, QStringLiteral("eligibility-state items=%1 blocks=%2 fragments=%3 objects=%4 kernel=%5 style=True "
                                   "layout-dirty=False")
                        .arg(S.Items.size())
                        .arg(S.Blocks.size())
                        .arg(S.LayoutFragments.size())
                        .arg(S.LayoutObjects.size())
                        .arg(S.LayoutKernel.Fragments.size()));
}

// The fragment shape, strict and editable.
struct TFragmentCase {
  const char* Name;
  bool Table;  // the table item, else the text item
  TMutate Mutate;
  const char* Strict;    // expected reason; empty: matches
  const char* Editable;  // the same during an editable update
};

const TFragmentCase kFragmentCases[] = {
    {"Unchanged", false, [](auto&, int32_t, int32_t) {}, "", ""},
    {"ItemMap", false, [](THtmlViewerSceneState& S, int32_t, int32_t) { S.ItemRootFragmentIndexes.clear(); },
     "scene-fragment-item-map", "scene-fragment-item-map"},
    {"RootMap", false, [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.ItemRootFragmentIndexes[T] = -1; },
     "scene-fragment-root-map", "scene-fragment-root-map"},
    {"RootSignature", false,
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.LayoutFragments[S.ItemRootFragmentIndexes[T]].ResumeSignature = "x"; },
     "scene-fragment-root-signature", ""},
    {"TextChildCount", false,
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.LayoutFragments[TokenFragmentOf(S, T)].ItemIndex = -1; },
     "scene-fragment-child-count", ""},
    {"TextSignature", false,
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.LayoutFragments[TokenFragmentOf(S, T)].ResumeSignature = "x"; },
     "scene-fragment-text-signature", ""},
    {"CellChildCount", true,
     [](THtmlViewerSceneState& S, int32_t, int32_t B) { S.LayoutFragments[CellFragmentOf(S, B)].ParentIndex = -1; },
     "scene-fragment-child-count", "scene-fragment-child-count"},
    {"CellSignature", true,
     [](THtmlViewerSceneState& S, int32_t, int32_t B) { S.LayoutFragments[CellFragmentOf(S, B)].ResumeSignature = "x"; },
     "scene-fragment-cell-signature", ""},
};

class FragmentShapeTest : public testing::TestWithParam<TFragmentCase> {};

TEST_P(FragmentShapeTest, StrictAndEditable)
{
  for (const bool Editable : {false, true}) {
    THtmlViewerSceneState S = BaseScene();
    const int32_t Text = FirstItemOfKind(S, mpiText);
    int32_t Table = FirstItemOfKind(S, mpiTableGroup);
    if (Table < 0) Table = FirstItemOfKind(S, mpiTableRow);
    ASSERT_GE(TokenFragmentOf(S, Text), 0);
    ASSERT_GE(CellFragmentOf(S, Table), 0);
    const int32_t Item = GetParam().Table ? Table : Text;
    const THtmlPaintItem Old = S.Items[Item];
    GetParam().Mutate(S, Text, Table);
    QString Reason;
    const bool Ok = MatchesFragmentShape(S, Item, Old, Editable, Reason);
    const std::string Expected = Editable ? GetParam().Editable : GetParam().Strict;
    EXPECT_EQ(Ok, Expected.empty()) << "editable=" << Editable << " " << Reason.toStdString();
    if (!Expected.empty()) {
      EXPECT_EQ(Reason.toStdString(), Expected) << "editable=" << Editable;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, FragmentShapeTest, testing::ValuesIn(kFragmentCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The scene child shape: what differs, and whether the strict and the editable form accept it.
struct TChildCase {
  const char* Name;
  bool Table;
  std::function<void(THtmlPaintItem&)> Change;
  bool Strict;
  bool Editable;
};

const TChildCase kChildCases[] = {
    {"OnlyMoved", false, [](THtmlPaintItem& I) { I.Rect.translate(0, 30); }, true, true},
    {"OneTokenMore", false, [](THtmlPaintItem& I) { I.TextTokens.push_back(I.TextTokens.back()); }, false, true},
    {"OtherKind", false, [](THtmlPaintItem& I) { I.Kind = mpiImage; }, false, false},
    {"BreakToken", false, [](THtmlPaintItem& I) { I.HasTextBreakToken = true; }, false, false},
    {"ClippedCell", true, [](THtmlPaintItem& I) { I.TableCells[0].HasClippedText = !I.TableCells[0].HasClippedText; },
     false, true},
    {"CellSpan", true, [](THtmlPaintItem& I) { I.TableCells[0].ColSpan += 1; }, false, false},
    {"ScriptCase", false,
     [](THtmlPaintItem& I) { I.TextTokens[0].EditShaping().PrimaryScript = I.TextTokens[0].Shaping().PrimaryScript.toUpper(); },
     true, true},
};

class SceneChildShapeTest : public testing::TestWithParam<TChildCase> {};

TEST_P(SceneChildShapeTest, StrictAndEditable)
{
  const THtmlViewerSceneState& S = BaseScene();
  int32_t Table = FirstItemOfKind(S, mpiTableGroup);
  if (Table < 0) Table = FirstItemOfKind(S, mpiTableRow);
  const THtmlPaintItem& Old = S.Items[GetParam().Table ? Table : FirstItemOfKind(S, mpiText)];
  THtmlPaintItem New = Old;
  GetParam().Change(New);
  EXPECT_EQ(MatchesSceneChildShape(Old, New, false), GetParam().Strict);
  EXPECT_EQ(MatchesSceneChildShape(Old, New, true), GetParam().Editable);
}

INSTANTIATE_TEST_SUITE_P(Viewer, SceneChildShapeTest, testing::ValuesIn(kChildCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TextTokenMergeTest, FoldsASplitRunBack)
{
  const THtmlViewerSceneState& S = BaseScene();
  const THtmlPaintItem& Old = S.Items[FirstItemOfKind(S, mpiText)];
  ASSERT_FALSE(Old.TextTokens.empty());
  THtmlPaintItem New = Old;
  // The first token split in two halves at the same height, side by side.
  THtmlTextLayoutToken A = New.TextTokens[0], B = A;
  const int Half = A.Text.size() / 2;
  ASSERT_GT(Half, 0);
  A.Text = A.Text.left(Half);
  A.SourceTextLength = Half;
  A.Rect.setRight(A.Rect.left() + A.Rect.width() / 2);
  B.Text = B.Text.mid(Half);
  B.SourceTextOffset += Half;
  B.SourceTextLength -= Half;
  B.Rect.setLeft(A.Rect.right());
  New.TextTokens.erase(New.TextTokens.begin());
  New.TextTokens.insert(New.TextTokens.begin(), {A, B});
  EXPECT_FALSE(MergeContinuousTextTokens(Old, New, false));
  EXPECT_EQ(New.TextTokens.size(), Old.TextTokens.size() + 1);
  ASSERT_TRUE(MergeContinuousTextTokens(Old, New, true));
  // Adjacent tokens of one node and line fold into one: the text and its length stay, the
  // line's tokens become one spanning them.
  ASSERT_LT(New.TextTokens.size(), Old.TextTokens.size());
  QString OldText, NewText;
  int OldLength = 0, NewLength = 0;
  for (const THtmlTextLayoutToken& T : Old.TextTokens) OldText += T.Text, OldLength += T.SourceTextLength;
  for (const THtmlTextLayoutToken& T : New.TextTokens) NewText += T.Text, NewLength += T.SourceTextLength;
  EXPECT_EQ(NewText, OldText);
  EXPECT_EQ(NewLength, OldLength);
  EXPECT_DOUBLE_EQ(New.TextTokens[0].Rect.left(), Old.TextTokens[0].Rect.left());
  // Tokens of another line stay apart.
  THtmlPaintItem Lines = Old;
  for (size_t K = 1; K < Lines.TextTokens.size(); ++K) Lines.TextTokens[K].Rect.translate(0, 20.0 * double(K));
  Lines.TextTokens.push_back(Lines.TextTokens.back());
  Lines.TextTokens.back().Rect.translate(0, 20);
  EXPECT_FALSE(MergeContinuousTextTokens(Old, Lines, true));
}

// Through the viewport: a relayout the partial path refuses is built in full, and the scene then
// equals a full load of the same document.
struct TViewportRejectCase {
  const char* Name;
  const char* Html;
  std::function<void(THtmlViewerViewport&)> Provoke;
  const char* Reason;  // expected prefix
};

void MarkImagesAndRun(THtmlViewerViewport& V, bool AFast)
{
  QStringList Keys;
  for (const THtmlPaintItem& I : V.Scene().Items)
    if (I.Kind == mpiImage) Keys.append(ImageCacheKey(I.ImageKey));
  V.InvalidateItemsForLoadedImages(Keys);
  V.AddDocumentDirtyFlags(THtmlDocumentDirtyFlags(kLayout | kHtmlAllPaintDirtyFlags));
  V.RunDocumentLifecycle(AFast);
}

const TViewportRejectCase kViewportRejects[] = {
    {"FastPass", "<p>Oben</p><img src=\"missing-a.png\"><p>Unten</p>",
     [](THtmlViewerViewport& V) { MarkImagesAndRun(V, true); }, "deferred-scene"},
    {"FloatingImage", "<p>Oben</p><img src=\"missing-b.png\" style=\"float:left\"><p>Unten</p>",
     [](THtmlViewerViewport& V) { MarkImagesAndRun(V, false); }, "eligibility-float-clear"},
    {"StyleDirty", "<p>Oben</p><p>Unten</p>",
     [](THtmlViewerViewport& V) {
       V.AddDocumentDirtyFlags(THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfStyle) | kLayout));
       V.RunDocumentLifecycle(false);
     },
     "eligibility-state"},
    {"WholeRelayout", "<p>Oben</p><p>Unten</p>", [](THtmlViewerViewport& V) { V.RelayoutDocument(); },
     "eligibility-state"},
};

class ViewportRejectTest : public testing::TestWithParam<TViewportRejectCase> {
protected:
  void SetUp() override { ClearSceneCaches(); }
  void TearDown() override { ClearSceneCaches(); }
};

TEST_P(ViewportRejectTest, TakesTheFullPathWithTheSameScene)
{
  const QString Html = QString::fromUtf8(GetParam().Html);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.LoadHtml(Html);
  GetParam().Provoke(V);
  EXPECT_FALSE(V.LastLayoutUsedPartialUpdate());
  EXPECT_TRUE(V.LastPartialLayoutRejectReason().startsWith(QString::fromLatin1(GetParam().Reason)))
      << V.LastPartialLayoutRejectReason().toStdString();
  if (V.SceneUsesDeferredContentPlaceholders()) return;  // a fast pass is no full load
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Html, false)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewportRejectTest, testing::ValuesIn(kViewportRejects),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditableRejectTest, TextBesideAFloatIsBuiltInFull)
{
  ClearSceneCaches();
  const QString Html = QStringLiteral(
      "<html><body><div style=\"float:right;width:80px;height:40px;background:#ccc\"></div><p>Text neben dem Kasten.</p>"
      "<p>Darunter.</p></body></html>");
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(Html);
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Darunter."));
  ASSERT_NE(Node, 0u);
  const THtmlTextSourceRange Range{Node, 8, Node, 8};
  ASSERT_TRUE(Host.Replace(Range, QStringLiteral("x")));
  ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, QStringLiteral("x"), Host.Html(), false));
  EXPECT_FALSE(V.LastLayoutUsedPartialUpdate());
  EXPECT_EQ(V.LastPartialLayoutRejectReason(), QStringLiteral("float-layout"));
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true)), std::string());
}

// A table edit the table-structure update declines: it names the reason and changes nothing, and
// the host's full load that follows equals a fresh load.
struct TTableRejectCase {
  const char* Name;
  bool Editable;
  const char* Before;
  const char* Edited;  // text of the cell run at whose start the edit is; null: a node no cell holds
  const char* After;   // the host's document
  const char* Fragment;
  const char* Reason;
};

const char* const kOneCell = "<p>x</p><table><tr><td>ab</td></tr></table><p>y</p>";
const char* const kTwoRows = "<p>x</p><table><tr><td>ab</td></tr><tr><td>cd</td></tr></table><p>y</p>";
const char* const kOneCellFragment = "<table><tr><td>abX</td></tr></table>";

const TTableRejectCase kTableRejects[] = {
    {"NotEditable", false, kOneCell, "ab", "<p>x</p><table><tr><td>abX</td></tr></table><p>y</p>", kOneCellFragment,
     "table-structure-state"},
    {"FloatBesideTable", true,
     "<div style=\"float:right;width:80px;height:40px;background:#ccc\"></div><table><tr><td>ab</td></tr></table>", "ab",
     "<div style=\"float:right;width:80px;height:40px;background:#ccc\"></div><table><tr><td>abX</td></tr></table>",
     kOneCellFragment, "table-structure-state"},
    {"NodeInNoCell", true, kOneCell, nullptr, "<p>x</p><table><tr><td>abX</td></tr></table><p>y</p>", kOneCellFragment,
     "table-structure-match-0"},
    {"FragmentHasMoreRows", true, kOneCell, "ab", "<p>x</p><table><tr><td>abX</td></tr></table><p>y</p>",
     "<table><tr><td>abX</td></tr><tr><td>c</td></tr></table>", "table-structure-fragment-count-2-1"},
    {"DocumentGainsTwoRows", true, kOneCell, "ab",
     "<p>x</p><table><tr><td>ab</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table><p>y</p>",
     "<table><tr><td>ab</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table>",
     "table-structure-fragment-count-3-1"},
    {"RowGainsACell", true, kTwoRows, "cd",
     "<p>x</p><table><tr><td>ab</td></tr><tr><td>cd</td><td>X</td></tr></table><p>y</p>",
     "<table><tr><td>ab</td></tr><tr><td>cd</td><td>X</td></tr></table>", "table-structure-row-shape-1"},
    {"BlockBeforeTableChangesKind", true, kOneCell, "ab",
     "<ul><li>x</li></ul><table><tr><td>abX</td></tr></table><p>y</p>", kOneCellFragment,
     "table-structure-block-range"},
};

class EditableTableRejectTest : public testing::TestWithParam<TTableRejectCase> {
protected:
  void SetUp() override { ClearSceneCaches(); }
  void TearDown() override { ClearSceneCaches(); }
};

TEST_P(EditableTableRejectTest, NamesTheReasonAndTheFullLoadEqualsAFreshOne)
{
  const TTableRejectCase& C = GetParam();
  const QString Before = QString::fromUtf8(C.Before), After = QString::fromUtf8(C.After);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(C.Editable);
  V.LoadHtml(Before);
  const uint64_t Node = C.Edited ? TRelayoutHostDocument::NodeIdOf(V, QString::fromUtf8(C.Edited)) : 987654321u;
  ASSERT_NE(Node, 0u);
  const QByteArray Shown = SceneDumpText(V);
  const THtmlTextSourceRange Range{Node, 0, Node, 0};
  EXPECT_FALSE(V.TryApplyEditableStructuralFragment(Range, Range, After, QString::fromUtf8(C.Fragment)));
  EXPECT_EQ(V.LastPartialLayoutRejectReason().toStdString(), std::string(C.Reason));
  EXPECT_EQ(FirstDifference(SceneDumpText(V), Shown), std::string());
  V.LoadHtml(After);
  const QByteArray Loaded = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Loaded, FullLoadDumpText(After, C.Editable)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, EditableTableRejectTest, testing::ValuesIn(kTableRejects),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditableRejectTest, TableRowsStayWhenTheCaretCannotBePlaced)
{
  ClearSceneCaches();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  V.LoadHtml(QString::fromUtf8(kOneCell));
  const uint64_t Node = TRelayoutHostDocument::NodeIdOf(V, QStringLiteral("ab"));
  ASSERT_NE(Node, 0u);
  const QString After = QStringLiteral("<p>x</p><table><tr><td>abX</td></tr></table><p>y</p>");
  const THtmlTextSourceRange Range{Node, 2, Node, 2}, Caret{987654321u, 0, 987654321u, 0};
  EXPECT_FALSE(V.TryApplyEditableStructuralFragment(Range, Caret, After, QString::fromUtf8(kOneCellFragment)));
  EXPECT_TRUE(V.LastLoadTrace().startsWith(QStringLiteral("editable-table-structure blocks=1 ")))
      << V.LastLoadTrace().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().endsWith(QStringLiteral(" selection-rebind=False caret=987654321")))
      << V.LastLoadTrace().toStdString();
  EXPECT_TRUE(V.LastPartialLayoutRejectReason().isEmpty());
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(After, true)), std::string());
}

}  // namespace
