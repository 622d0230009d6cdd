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

// One small page serves the checks that work directly on a scene: a paragraph, then a table of two
// rows with two cells each, then a closing paragraph. The helpers below find the first paragraph
// and the table by item kind, so the order and the presence of both matter to nearly every case.
const char* const kDocument =
    "<html><body><p>Erster Absatz mit Text.</p><table border=1><tr><td>Eins</td><td>Zwei</td></tr>"
    "<tr><td>Drei</td><td>Vier</td></tr></table><p>Letzter Absatz.</p></body></html>";

// The layout bit, used both in the flags of single fragments and in the flags of the whole
// document.
constexpr THtmlDocumentDirtyFlags kLayout = HtmlDirtyFlag(hddfLayout);

// The scene of kDocument as a viewport builds it.
const THtmlViewerSceneState& BaseScene()
{
  // Built on the first call and shared by the tests after it, hence the const reference. A test
  // that wants to change the scene has to copy it first, or it would spoil the starting point of
  // the others.
  static const THtmlViewerSceneState State = [] {
    // Declared before the viewport that gets its address, so it is destroyed after it.
    THtmlViewerManualClock Clock;
    THtmlViewerViewport V(nullptr, &Clock);
    V.resize(624, 400);
    V.LoadHtml(QString::fromUtf8(kDocument));
    // The lambda returns by value, so the state outlives the viewport and clock that die here.
    return V.Scene();
  }();
  return State;
}

// Gives the lowest index of that kind, or -1 when the scene has none. Callers use the result as an
// index, so tests that mutate the scene assert it first.
int32_t FirstItemOfKind(const THtmlViewerSceneState& S, THtmlPaintItemKind AKind)
{
  for (int32_t I = 0; I < S.Items.size(); ++I)
    if (S.Items[I].Kind == AKind) return I;
  return -1;
}

// Marks the root fragment of an item for layout, the way the candidate collection expects to find
// work. An item without a root fragment is passed over silently, so nothing is marked then.
void MarkItem(THtmlViewerSceneState& S, int32_t AItem)
{
  // Has to come before the flag is set: the range check below would drop the mark if the flag list
  // did not yet cover the fragment.
  EnsureFragmentDirtyFlags(S);
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  // The bit is or-ed in, so marks set earlier on the same fragment stay.
  if (R >= 0 && R < S.DirtyFragmentFlags.size()) S.DirtyFragmentFlags[R] |= kLayout;
}

// The first text-token fragment of an item.
int32_t TokenFragmentOf(const THtmlViewerSceneState& S, int32_t AItem)
{
  // An item past the end of the map yields -1 instead of an out-of-range read.
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  for (int32_t F = 0; F < S.LayoutFragments.size(); ++F)
    if (S.LayoutFragments[F].ParentIndex == R && S.LayoutFragments[F].ItemIndex == AItem &&
        S.LayoutFragments[F].Kind == mlfTextToken)
      return F;
  // Callers index with this result, so -1 must be ruled out before a mutation uses it.
  return -1;
}

// The first table cell directly below the item's root fragment. Unlike the token search it does
// not compare the item index: parent and kind are enough here. A cell whose parent link has been
// cut is no longer found.
int32_t CellFragmentOf(const THtmlViewerSceneState& S, int32_t AItem)
{
  const int32_t R = S.ItemRootFragmentIndexes.value(AItem, -1);
  for (int32_t F = 0; F < S.LayoutFragments.size(); ++F)
    if (S.LayoutFragments[F].ParentIndex == R && S.LayoutFragments[F].Kind == mlfTableCell) return F;
  return -1;
}

using TMutate = std::function<void(THtmlViewerSceneState&, int32_t AText, int32_t ATable)>;

// One way to disturb the scene and what the collection must then answer. The text item is always
// dirty when the mutation runs, so a case that wants only the table judged has to clear that mark
// itself.
struct TCandidateCase {
  const char* Name;
  TMutate Mutate;  // the text item is marked for layout first
  const char* Reason;  // expected prefix; empty: accepted
  // Length of the candidate list afterwards, checked for refusals too: items accepted before the
  // failing one remain in it.
  int Candidates;
};

// Each row breaks one condition and leaves the earlier ones intact, so that the reason expected is
// the first to fail. Rows with an empty reason are counterparts that must still be accepted, such
// as two dirty fragments of one item, which count as one candidate.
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
       // Follows the chain from item to root fragment to layout object, then points the object at
       // an item index far past the end of this small scene.
       S.LayoutObjects[S.FragmentToLayoutObjectIndexes[S.ItemRootFragmentIndexes[T]]].ItemIndex = 9999;
     },
     "eligibility-item", 0},
    {"SourceBlock", [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Items[T].SourceBlockIndex = -3; },
     "eligibility-source-block", 0},
    {"TableShape",
     [](THtmlViewerSceneState& S, int32_t, int32_t B) {
       // Drops the mark on the text item. It precedes the table and is valid, so it would
       // otherwise be collected first and the list would hold one candidate instead of none.
       ClearFragmentDirtyFlags(S);
       MarkItem(S, B);
       // The item is still a table while its source block now claims to be a paragraph; the
       // disagreement is what gets refused.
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
       // Both items are dirty now. The text item passes and is collected, then the table's
       // floating block refuses the whole attempt: the result is false with one candidate in the
       // list. A caller therefore has to go by the result, not by whether the list is empty.
       MarkItem(S, B);
       S.Blocks[S.Items[B].SourceBlockIndex].FloatKind = mfLeft;
     },
     "eligibility-float-clear", 1},
    {"Clear", [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.Blocks[S.Items[T].SourceBlockIndex].ClearKind = mcBoth; },
     "eligibility-float-clear", 0},
    {"EmptyText",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) {
       // Both conditions are needed for this refusal: no tokens and no height of the block's own.
       // The next case keeps the first and changes the second.
       S.Items[T].TextTokens.clear();
       S.Blocks[S.Items[T].SourceBlockIndex].HeightPx = 0;
     },
     "eligibility-empty-text", 0},
    {"EmptyTextWithFixedHeight",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) {
       S.Items[T].TextTokens.clear();
       // A height given by the block is enough to lay out an item without text, so this one is
       // accepted.
       S.Blocks[S.Items[T].SourceBlockIndex].HeightPx = 40;
     },
     "", 1},
    {"Kernel",
     [](THtmlViewerSceneState& S, int32_t T, int32_t) { S.LayoutKernel.BlockToFragmentIndexes[S.Items[T].SourceBlockIndex] = -1; },
     "eligibility-kernel", 0},
    {"NoItems",
     [](THtmlViewerSceneState& S, int32_t, int32_t) {
       // With the marks merely cleared the state check would refuse, as in
       // StateNothingNeedsLayout. The extra flag appended next gets the scene past that check, and
       // the search then ends without an item.
       ClearFragmentDirtyFlags(S);
       S.DirtyFragmentFlags.append(kLayout);  // a flag past the last fragment names nothing
     },
     "eligibility-no-items", 0},
};

class CandidateTest : public testing::TestWithParam<TCandidateCase> {};

// Copies the shared scene, marks the text item, applies the case and compares result, reason and
// number of candidates.
TEST_P(CandidateTest, CollectsOrNamesTheReason)
{
  THtmlViewerSceneState S = BaseScene();
  const int32_t Text = FirstItemOfKind(S, mpiText);
  int32_t Table = FirstItemOfKind(S, mpiTableGroup);
  // The table may be one group item or separate row items; either form will do for the cases.
  if (Table < 0) Table = FirstItemOfKind(S, mpiTableRow);
  ASSERT_GE(Text, 0);
  ASSERT_GE(Table, 0);
  // Before the mutation on purpose: several cases clear this mark or add another to it.
  MarkItem(S, Text);
  GetParam().Mutate(S, Text, Table);
  QList<int32_t> Candidates;
  QString Reason;
  const bool Ok = CollectPartialLayoutCandidates(S, Candidates, Reason);
  // An empty expectation stands for acceptance, so one field drives both the expected result and
  // the text check.
  const std::string Expected = GetParam().Reason;
  EXPECT_EQ(Ok, Expected.empty()) << Reason.toStdString();
  // Searching backwards from position 0 can match only there, which makes it a prefix test. The
  // state reason needs that, since counts follow its name.
  if (!Expected.empty()) {
    EXPECT_TRUE(Reason.toStdString().rfind(Expected, 0) == 0) << Reason.toStdString();
  }
  EXPECT_EQ(Candidates.size(), GetParam().Candidates);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Viewer, CandidateTest, testing::ValuesIn(kCandidateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Pins the full wording that the cases above check only by prefix. No item is marked here, so the
// reason has to report style=True together with layout-dirty=False.
TEST(CandidateStateTest, ReasonNamesTheLengthsAndFlags)
{
  THtmlViewerSceneState S = BaseScene();
  S.DocumentDirtyFlags |= HtmlDirtyFlag(hddfStyle);
  QList<int32_t> Candidates;
  QString Reason;
  ASSERT_FALSE(CollectPartialLayoutCandidates(S, Candidates, Reason));
  // The counts come from the scene itself, so a change in how the document is split into blocks or
  // fragments does not upset the test; the wording and the order of the fields do.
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

// The two expectation columns show what an editable update forgives: differing signatures of root,
// text and cell fragments and a changed number of text children. Lost index maps and a changed
// number of cells are refused in both forms.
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

// Runs each case in both forms and compares the whole reason, not just its beginning.
TEST_P(FragmentShapeTest, StrictAndEditable)
{
  // A fresh copy for each form, since the mutation would otherwise be applied to a scene already
  // changed.
  for (const bool Editable : {false, true}) {
    THtmlViewerSceneState S = BaseScene();
    const int32_t Text = FirstItemOfKind(S, mpiText);
    int32_t Table = FirstItemOfKind(S, mpiTableGroup);
    if (Table < 0) Table = FirstItemOfKind(S, mpiTableRow);
    // The mutations index the fragment list with these results unchecked, so both must exist
    // before one runs.
    ASSERT_GE(TokenFragmentOf(S, Text), 0);
    ASSERT_GE(CellFragmentOf(S, Table), 0);
    const int32_t Item = GetParam().Table ? Table : Text;
    // The cases alter index maps and fragments but not the items, so the old item equals the one
    // in the scene and a mismatch can come only from the fragments.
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
  // Receives a copy of the item from the shared scene and turns it into the new one.
  std::function<void(THtmlPaintItem&)> Change;
  bool Strict;
  bool Editable;
};

// Moving an item, or writing its script name in capitals, leaves the shape equal in both forms.
// Another number of tokens or a changed clipping state passes only as an edit. Kind, break token
// and column span must agree in both.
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
  // The change goes into a copy; the old item is a reference into the scene shared by the other
  // tests.
  THtmlPaintItem New = Old;
  GetParam().Change(New);
  EXPECT_EQ(MatchesSceneChildShape(Old, New, false), GetParam().Strict);
  EXPECT_EQ(MatchesSceneChildShape(Old, New, true), GetParam().Editable);
}

INSTANTIATE_TEST_SUITE_P(Viewer, SceneChildShapeTest, testing::ValuesIn(kChildCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Cuts a token in two and expects the editable merge to fold the pieces, and their neighbours on
// the line, into fewer tokens without losing text. Strict mode must leave the cut as it is, and
// tokens on different lines must not be joined.
TEST(TextTokenMergeTest, FoldsASplitRunBack)
{
  const THtmlViewerSceneState& S = BaseScene();
  const THtmlPaintItem& Old = S.Items[FirstItemOfKind(S, mpiText)];
  ASSERT_FALSE(Old.TextTokens.empty());
  THtmlPaintItem New = Old;
  // The first token split in two halves at the same height, side by side.
  THtmlTextLayoutToken A = New.TextTokens[0], B = A;
  // Rounds down: a token of seven characters at offset 0 gives a first half covering 0 to 3 and a
  // second covering 3 to 7.
  const int Half = A.Text.size() / 2;
  // A token of one character would leave the first half empty.
  ASSERT_GT(Half, 0);
  A.Text = A.Text.left(Half);
  A.SourceTextLength = Half;
  // Only the right edge moves. The second half then starts at exactly this edge, so the two touch
  // without a gap and count as continuous.
  A.Rect.setRight(A.Rect.left() + A.Rect.width() / 2);
  B.Text = B.Text.mid(Half);
  B.SourceTextOffset += Half;
  // Takes the rest rather than half, so that the lengths add up to the original also for an odd
  // count.
  B.SourceTextLength -= Half;
  B.Rect.setLeft(A.Rect.right());
  New.TextTokens.erase(New.TextTokens.begin());
  New.TextTokens.insert(New.TextTokens.begin(), {A, B});
  // Strict mode refuses, and the size check that follows shows that it also left the tokens
  // untouched.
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
  // The merged token has to begin where the line began.
  EXPECT_DOUBLE_EQ(New.TextTokens[0].Rect.left(), Old.TextTokens[0].Rect.left());
  // Tokens of another line stay apart.
  THtmlPaintItem Lines = Old;
  // Token 1 moves down by 20, token 2 by 40 and so on, which leaves no two on one line. The copy
  // appended next lies 20 below the last, so there is one token more than before but nothing to
  // join, and even the editable form returns false.
  for (size_t K = 1; K < Lines.TextTokens.size(); ++K) Lines.TextTokens[K].Rect.translate(0, 20.0 * double(K));
  Lines.TextTokens.push_back(Lines.TextTokens.back());
  Lines.TextTokens.back().Rect.translate(0, 20);
  EXPECT_FALSE(MergeContinuousTextTokens(Old, Lines, true));
}

// Through the viewport: a relayout the partial path refuses, by an image arriving, a flag or an
// edit typed in place, names the first check that failed and is built in full; the scene then
// equals a fresh full load of the same document.
enum class TProvoke { Images, FastImages, StyleDirty, Relayout, Append, Replace };

// One document, the event that asks for a relayout, and the reason expected. The run and
// replacement are null for events that edit no text.
struct TViewportRejectCase {
  const char* Name;
  const char* Html;
  TProvoke Provoke;
  const char* Run;          // Append, Replace: the text of the run whose node is edited
  const char* Replacement;  // Append: added at the node's end; Replace: the node's whole text
  const char* Reason;       // the whole text, or its name when the text goes on after a blank
};

// Acts as if all images of the page had just arrived: their items are invalidated by cache key,
// the document is marked for layout and paint, and the lifecycle runs. No file is loaded, so the
// names in the cases need not exist.
void MarkImagesAndRun(THtmlViewerViewport& V, bool AFast)
{
  QStringList Keys;
  for (const THtmlPaintItem& I : V.Scene().Items)
    if (I.Kind == mpiImage) Keys.append(ImageCacheKey(I.ImageKey));
  V.InvalidateItemsForLoadedImages(Keys);
  V.AddDocumentDirtyFlags(THtmlDocumentDirtyFlags(kLayout | kHtmlAllPaintDirtyFlags));
  // A fast run may leave placeholders in the scene, which the test checks before comparing dumps.
  V.RunDocumentLifecycle(AFast);
}

// Makes a one-line paragraph outgrow a height of 20 px. It starts with a blank so that it follows
// the existing word as separate text.
const char* const kLongText =
    " und noch viel mehr Text, der umbricht und umbricht und umbricht und umbricht und umbricht und umbricht";

// The four Replace cases make the same edit, "Fett" to a blank, and differ only in the block that
// follows, which decides the reason. The Append cases type into a paragraph whose own placement or
// surroundings rule out the partial path.
const TViewportRejectCase kViewportRejects[] = {
    {"FastPass", "<p>Oben</p><img src=\"missing-a.png\"><p>Unten</p>", TProvoke::FastImages, nullptr, nullptr,
     "deferred-scene"},
    {"StyleDirty", "<p>Oben</p><p>Unten</p>", TProvoke::StyleDirty, nullptr, nullptr, "eligibility-state"},
    {"WholeRelayout", "<p>Oben</p><p>Unten</p>", TProvoke::Relayout, nullptr, nullptr, "eligibility-state"},
    // The picture's layer marks the paragraphs beside it down to their line boxes, which belong
    // to no item.
    {"ImageBesideText", "<p>Oben</p><img src=\"missing-c.png\"><p>Unten</p>", TProvoke::Images, nullptr, nullptr,
     "eligibility-layout-object"},
    {"FloatingImage", "<p>Oben</p><img src=\"missing-b.png\" style=\"float:left\"><p>Unten</p>", TProvoke::Images,
     nullptr, nullptr, "eligibility-float-clear"},
    // Text of one node emptied to a blank lays the blocks out anew and marks every item.
    {"ClearingParagraph", "<p>Anfang<b>Fett</b>Ende</p><p style=\"clear:both\">Klar</p>", TProvoke::Replace, "Fett", " ",
     "eligibility-float-clear"},
    // A field in a cell is an item of its own, built from the table's blocks.
    {"FieldInTwoRowTable",
     "<p>Anfang<b>Fett</b>Ende</p><table><tr><td><input value=\"a\"></td></tr><tr><td>b</td></tr></table>",
     TProvoke::Replace, "Fett", " ", "eligibility-block-count"},
    {"FieldInOneRowTable", "<p>Anfang<b>Fett</b>Ende</p><table><tr><td><input value=\"a\"></td></tr></table>",
     TProvoke::Replace, "Fett", " ", "eligibility-block-kind"},
    // A field in a paragraph: an item without text of a block without a height.
    {"FieldInParagraph", "<p>Anfang<b>Fett</b>Ende</p><p>Feld <input value=\"q\"></p>", TProvoke::Replace, "Fett", " ",
     "eligibility-empty-text"},
    {"TextBesideAFloat",
     "<html><body><div style=\"float:right;width:80px;height:40px;background:#ccc\"></div><p>Text neben dem "
     "Kasten.</p><p>Darunter.</p></body></html>",
     TProvoke::Append, "Darunter.", "x", "float-layout"},
    {"AbsoluteParagraph", "<p style=\"position:absolute;top:40px\">Abs</p><p>x</p>", TProvoke::Append, "Abs", " mehr",
     "block-position"},
    {"ClippingParagraph", "<p style=\"height:20px;overflow:hidden\">Kurz</p><p>x</p>", TProvoke::Append, "Kurz",
     " mehr", "float-band"},
    {"ParagraphInClippingBox", "<div style=\"height:20px;overflow:hidden\"><p>Kurz</p></div><p>x</p>",
     TProvoke::Append, "Kurz", " mehr", "block-in-box"},
    // The text outgrows the block's own height: it now continues beyond its box.
    {"TextOutgrowsItsHeight", "<p style=\"height:20px\">Kurz</p><p>x</p>", TProvoke::Append, "Kurz", kLongText,
     "scene-child-shape"},
    {"TextOutgrowsItsMaxHeight", "<p style=\"max-height:20px\">Kurz</p><p>x</p>", TProvoke::Append, "Kurz", kLongText,
     "scene-child-shape"},
    // Nothing but an absolutely placed block follows, and that does not move with the flow.
    {"ParagraphGrowsAboveAbsoluteBlock", "<p>Kurz</p><p style=\"position:absolute;top:40px\">abs</p>",
     TProvoke::Append, "Kurz", kLongText, "flow-geometry"},
};

class ViewportRejectTest : public testing::TestWithParam<TViewportRejectCase> {
protected:
  // The caches are shared by all viewports, so they are emptied on both sides of a case; otherwise
  // measurements of one document could feed the next.
  void SetUp() override { ClearSceneCaches(); }
  void TearDown() override { ClearSceneCaches(); }
};

TEST_P(ViewportRejectTest, NamesTheReasonAndTheFullPathEqualsAFreshLoad)
{
  const TViewportRejectCase& C = GetParam();
  const bool Edit = C.Provoke == TProvoke::Append || C.Provoke == TProvoke::Replace;
  // An edited document is shown in its serialised form from the start, as after any edit.
  TRelayoutHostDocument Host(QString::fromUtf8(C.Html));
  const QString Html = Edit ? Host.Html() : QString::fromUtf8(C.Html);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(Edit);
  V.LoadHtml(Html);
  // Stays the loaded document for the events that edit nothing; an edit replaces it with the
  // host's new text.
  QString After = Html;
  switch (C.Provoke) {
    case TProvoke::Images:
    case TProvoke::FastImages: MarkImagesAndRun(V, C.Provoke == TProvoke::FastImages); break;
    case TProvoke::StyleDirty:
      V.AddDocumentDirtyFlags(THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfStyle) | kLayout));
      V.RunDocumentLifecycle(false);
      break;
    case TProvoke::Relayout: V.RelayoutDocument(); break;
    case TProvoke::Append:
    case TProvoke::Replace: {
      // Zero means that no run on the page has this text.
      const uint64_t Node = Host.NodeIdOf(V, QString::fromUtf8(C.Run));
      ASSERT_NE(Node, 0u);
      // Read before the replacement, because the range below refers to the text as it was.
      const int32_t Length = Host.NodeTextLength(Node);
      // Appending uses an empty range at the end, replacing covers the whole node: for a node of
      // four characters these are 4 to 4 and 0 to 4.
      const THtmlTextSourceRange Range{Node, C.Provoke == TProvoke::Append ? Length : 0, Node, Length};
      const QString Replacement = QString::fromUtf8(C.Replacement);
      // The host document changes first, since the viewport is handed the resulting HTML along
      // with the edit.
      ASSERT_TRUE(Host.Replace(Range, Replacement));
      After = Host.Html();
      // Must succeed even though the partial path refuses: the edit is then shown through a full
      // build within the same call.
      ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, Replacement, After, false));
      break;
    }
  }
  EXPECT_FALSE(V.LastLayoutUsedPartialUpdate());
  const QString Reason = V.LastPartialLayoutRejectReason(), Expected = QString::fromUtf8(C.Reason);
  // Accepts the bare name or the name followed by a blank and details, so a longer name that
  // merely begins the same does not pass.
  EXPECT_TRUE(Reason == Expected || Reason.startsWith(Expected + QLatin1Char(' '))) << Reason.toStdString();
  if (V.SceneUsesDeferredContentPlaceholders()) return;  // a fast pass is no full load
  // Taken before the caches are emptied, so that the fresh load measures everything anew and
  // cannot agree merely by reusing results of the edited viewport.
  const QByteArray Shown = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Shown, FullLoadDumpText(After, Edit)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewportRejectTest, testing::ValuesIn(kViewportRejects),
                         [](const auto& I) { return std::string(I.param.Name); });

// A table edit the table-structure update declines: it names the reason and changes nothing, and
// the host's full load that follows equals a fresh load.
struct TTableRejectCase {
  // The viewport gets both the whole new document and the markup of the edited table, and a case
  // may let the two disagree.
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

// In the fragment-count reasons the first number is what the fragment yields and the second what
// the edited table has: a table row, a paragraph and another row against one row give 3-1. The
// row-shape reason ends in the row's index from zero, so 1 is the second row.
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
    // The document's text from the edited table to the end of the next one: it opens and ends
    // as a table but holds a paragraph and another table's row beside the edited rows.
    {"FragmentHoldsTheNextTable", true,
     "<p>x</p><table><tr><td>ab</td></tr></table><p>m</p><table><tr><td>cd</td></tr></table>", "ab",
     "<p>x</p><table><tr><td>abX</td></tr></table><p>m</p><table><tr><td>cd</td></tr></table>",
     "<table><tr><td>abX</td></tr></table><p>m</p><table><tr><td>cd</td></tr></table>",
     "table-structure-fragment-count-3-1"},
    // The text before the edited table and the table: the paragraph's block comes with it.
    {"FragmentHoldsTheBlockBefore", true, kOneCell, "ab", "<p>x</p><table><tr><td>abX</td></tr></table><p>y</p>",
     "<p>x</p><table><tr><td>abX</td></tr></table>", "table-structure-fragment-count-2-1"},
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

// A declined edit must leave the scene byte for byte as it was, so that the host can simply load
// the new document afterwards.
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
  // The dump before the attempt, against which the scene is compared after the refusal.
  const QByteArray Shown = SceneDumpText(V);
  // An empty range at the start of the node; it serves as the edited range and as the wanted
  // caret.
  const THtmlTextSourceRange Range{Node, 0, Node, 0};
  EXPECT_FALSE(V.TryApplyEditableStructuralFragment(Range, Range, After, QString::fromUtf8(C.Fragment)));
  EXPECT_EQ(V.LastPartialLayoutRejectReason().toStdString(), std::string(C.Reason));
  EXPECT_EQ(FirstDifference(SceneDumpText(V), Shown), std::string());
  // The load goes through the same viewport that declined the edit, to show that the attempt left
  // nothing behind that alters a later load.
  V.LoadHtml(After);
  const QByteArray Loaded = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Loaded, FullLoadDumpText(After, C.Editable)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, EditableTableRejectTest, testing::ValuesIn(kTableRejects),
                         [](const auto& I) { return std::string(I.param.Name); });

// Here false does not mean that nothing happened: the rows are already replaced, and only the
// caret could not be set. An empty reject reason tells this apart from the refusals above, and the
// scene must match a full load of the new document.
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
  // The edit sits behind the two characters of "ab", where the new letter goes, while the caret
  // names a node that the document does not have.
  const THtmlTextSourceRange Range{Node, 2, Node, 2}, Caret{987654321u, 0, 987654321u, 0};
  EXPECT_FALSE(V.TryApplyEditableStructuralFragment(Range, Caret, After, QString::fromUtf8(kOneCellFragment)));
  // The beginning shows that one block was rebuilt in place, the end that the selection could not
  // be bound to the requested node.
  EXPECT_TRUE(V.LastLoadTrace().startsWith(QStringLiteral("editable-table-structure blocks=1 ")))
      << V.LastLoadTrace().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().endsWith(QStringLiteral(" selection-rebind=False caret=987654321")))
      << V.LastLoadTrace().toStdString();
  EXPECT_TRUE(V.LastPartialLayoutRejectReason().isEmpty());
  // Dumped without a reload in between, so it is the patched scene itself that is compared.
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(After, true)), std::string());
}

}  // namespace
