// Tab spans, the structural Tab of list items and table cells, and caret anchors: tables of
// documents with the HTML each operation leaves; every False result is checked to leave ToHtml
// and Revision as they were.

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Both sides are compared as serialised text, so attribute order, quoting and the U+00A0 must
// match what the editor code writes, character for character.
const QString kPlaceholder =
    QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>");

// "{ph}" stands for a placeholder span, "{tab:ATTRS}" for a tab span with those extra attributes.
QString Html(const char* AText)
{
  // A null text becomes an empty string, so optional columns of the tables can be passed straight
  // in.
  QString S = QString::fromUtf8(AText ? AText : "");
  S.replace(QStringLiteral("{ph}"), kPlaceholder);
  // For "{tab:x=1}" the four characters of "{tab" are skipped, which leaves ":x=1", and mid(1)
  // drops the colon; for "{tab}" nothing is left and no extra attribute is added. The search
  // resumes at the same index, which ends because the inserted span contains no "{tab". Each
  // shorthand needs its closing brace, since End marks what is replaced.
  for (qsizetype At = S.indexOf(u"{tab"); At >= 0; At = S.indexOf(u"{tab", At)) {
    const qsizetype End = S.indexOf(u'}', At);
    const QString Extra = S.mid(At + 4, End - At - 4).mid(1);
    S.replace(At, End - At + 1,
              QStringLiteral("<span data-omb-editor-tab=\"1\" data-omb-tab-interval-px=\"48\"") +
                  (Extra.isEmpty() ? QString() : u' ' + Extra) +
                  QStringLiteral(" style=\"white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1\">\t</span>"));
  }
  return S;
}

uint64_t IdOf(const THtmlDomDocument& ADoc, const char* AText)
{
  // The text goes through Html first, so it must equal the node's text after expansion. A null
  // text or one that is not found gives 0, which ExpectWholeTree shows no node may carry, so 0
  // serves as the unknown id.
  const THtmlNode* N = AText ? EdText(ADoc, Html(AText)) : nullptr;
  return N ? N->NodeId : 0;
}

void ExpectWholeTree(THtmlDomDocument& ADoc)
{
  // After an edit, each child must point back to the node that holds it, and ids must be nonzero
  // and unique. This finds nodes that were moved without their parent link, and split or cloned
  // nodes that got no id of their own.
  QSet<uint64_t> Ids;
  for (const THtmlNode* N : EdAllNodes(ADoc.Root())) {
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
    EXPECT_NE(N->NodeId, 0u);
    EXPECT_FALSE(Ids.contains(N->NodeId));
    Ids.insert(N->NodeId);
  }
}

// One insertion of a tab and its outcome. Position 0 with hetaLeft and hetlNone selects the
// default tab. Rows with Result false leave Expected and Caret null, because the test then
// compares with the state before the call.
struct TTabCase {
  const char* Name;
  const char* Html;
  const char* Node;  // text of the node; null: id 0
  int Offset;
  float Position;
  THtmlEditorTabAlignment Alignment;
  THtmlEditorTabLeader Leader;
  bool Result;
  const char* Expected;
  // Text of the node the caret must land in, at offset 0; "{ph}" means the text inside a
  // placeholder span.
  const char* Caret;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the raw bytes of the case.
void PrintTo(const TTabCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// "abcdef" at offset 3 splits into "abc" and "def", with the caret at the start of "def". The
// position is capped (150000 becomes 100000), left out below 8 (7.5 is dropped, 8 is written) and
// rounded to three decimals (12.3456 becomes 12.346). Left alignment and no leader write no
// attribute. Quotes matter in Expected: the edited paragraph is written anew as class="c", while
// an untouched span keeps its unquoted source spelling.
const TTabCase kTabCases[] = {
    {"DefaultMiddle", "<p class=c>abcdef</p>", "abcdef", 3, 0, hetaLeft, hetlNone, true,
     "<p class=\"c\">abc{tab}def</p>", "def"},
    {"AtEndGivesPlaceholder", "<p>ab</p>", "ab", 2, 0, hetaLeft, hetlNone, true, "<p>ab{tab}{ph}</p>", "{ph}"},
    {"AtStartKeepsEmptyHead", "<p><b>ab</b></p>", "ab", 0, 0, hetaLeft, hetlNone, true, "<p><b>{tab}ab</b></p>", "ab"},
    {"PositionCapped", "<p>ab</p>", "ab", 1, 150000, hetaCenter, hetlDots, true,
     "<p>a{tab:data-omb-tab-position-px=\"100000\" data-omb-tab-alignment=\"center\" "
     "data-omb-tab-leader=\"dots\"}b</p>",
     "b"},
    {"PositionBelowEightLeftOut", "<p>ab</p>", "ab", 1, 7.5f, hetaRight, hetlDashes, true,
     "<p>a{tab:data-omb-tab-alignment=\"right\" data-omb-tab-leader=\"dashes\"}b</p>", "b"},
    {"PositionThreeDecimals", "<p>ab</p>", "ab", 1, 12.3456f, hetaDecimal, hetlMiddleDot, true,
     "<p>a{tab:data-omb-tab-position-px=\"12.346\" data-omb-tab-alignment=\"decimal\" "
     "data-omb-tab-leader=\"middle-dot\"}b</p>",
     "b"},
    {"PositionEightUnderline", "<p>ab</p>", "ab", 1, 8, hetaLeft, hetlUnderline, true,
     "<p>a{tab:data-omb-tab-position-px=\"8\" data-omb-tab-leader=\"underline\"}b</p>", "b"},
    {"PlaceholderGivesWay", "<p>{ph}</p>", "\u00A0", 1, 0, hetaLeft, hetlNone, true, "<p>{tab}{ph}</p>", "{ph}"},
    {"InsideTabSpanGoesAfterIt", "<p>a<span data-omb-editor-tab=1>\t</span>b</p>", "\t", 1, 0, hetaLeft, hetlNone,
     true, "<p>a<span data-omb-editor-tab=1>\t</span>{tab}b</p>", "b"},
    {"ListItemRefused", "<ul><li>ab</li></ul>", "ab", 1, 0, hetaLeft, hetlNone, false, nullptr, nullptr},
    {"CellRefused", "<table><tr><th><p>ab</p></th></tr></table>", "ab", 1, 0, hetaLeft, hetlNone, false, nullptr,
     nullptr},
    {"UnknownNodeRefused", "<p>ab</p>", nullptr, 0, 0, hetaLeft, hetlNone, false, nullptr, nullptr},
    {"OffsetOutsideRefused", "<p>ab</p>", "ab", 3, 0, hetaLeft, hetlNone, false, nullptr, nullptr},
};

class EditorTabInsertTest : public testing::TestWithParam<TTabCase> {};

TEST_P(EditorTabInsertTest, Insert)
{
  const TTabCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(Html(C.Html));
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  // Caret and Offset start with values that a refused call may not leave, so the check for null
  // and 0 below proves that the call reset them.
  THtmlNode* Caret = Doc->Root();
  int Offset = -1;
  // Rows with all defaults go through InsertDefaultTabById and the rest through InsertTabById, so
  // changing one of the three values in a row also changes which function it tests.
  const bool Result =
      C.Position == 0 && C.Alignment == hetaLeft && C.Leader == hetlNone
          ? InsertDefaultTabById(*Doc, IdOf(*Doc, C.Node), C.Offset, Caret, Offset)
          : InsertTabById(*Doc, IdOf(*Doc, C.Node), C.Offset, C.Position, C.Alignment, C.Leader, Caret, Offset);
  ASSERT_EQ(Result, C.Result);
  if (!Result) {
    // ToHtml keeps the source spelling of unchanged elements, so the tree is compared through
    // EdTreeHtml as well. Revision must still be 0, the value of a freshly parsed document.
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), 0u);
    EXPECT_TRUE(Caret == nullptr && Offset == 0);
    return;
  }
  EXPECT_EQ(Doc->ToHtml().toStdString(), Html(C.Expected).toStdString());
  ASSERT_TRUE(Caret);
  const QString CaretText = Html(C.Caret);
  // Html turns "{ph}" into the whole span, but the caret stands in the text node within it, so the
  // expected text is the single U+00A0.
  EXPECT_EQ(Caret->Text, CaretText == kPlaceholder ? QStringLiteral("\u00A0") : CaretText);
  if (CaretText == kPlaceholder) {
    // An ordinary U+00A0 in the document would pass the text comparison; the attribute on the
    // parent shows that it is the placeholder.
    EXPECT_TRUE(Caret->Parent->FindAttribute(u"data-omb-editor-placeholder"));
  }
  EXPECT_EQ(Offset, 0);
  // The caret must be a node that the document finds by its id, not one that was detached or
  // replaced during the split.
  EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret);
  ExpectWholeTree(*Doc);
}

// The case name becomes part of the test name, so it must be unique within the table and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorTabInsertTest, testing::ValuesIn(kTabCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The position is written with "." whatever the locale says.
TEST(EditorTabs, PositionIgnoresLocale)
{
  // A default-constructed QLocale is a copy of the current default, which is put back below.
  // German writes a decimal comma, so formatting by locale would give "96,25".
  const QLocale Saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  const bool Result = InsertTabById(*Doc, IdOf(*Doc, "ab"), 1, 96.25f, hetaLeft, Caret, Offset);
  // The locale is restored before the first ASSERT, because a failing ASSERT leaves the function
  // and later tests would then run with the German default.
  QLocale::setDefault(Saved);
  ASSERT_TRUE(Result);
  EXPECT_TRUE(Doc->ToHtml().contains(u"data-omb-tab-position-px=\"96.25\"")) << Doc->ToHtml().toStdString();
}

// One press of Tab, or of Shift+Tab when Backwards is set. Result and Changed are separate because
// a move to a neighbouring cell succeeds without touching the document; a refused call has both
// false.
struct TStructuralCase {
  const char* Name;
  const char* Html;
  const char* Node;
  int Offset;
  bool Backwards;
  bool Result;
  bool Changed;
  const char* Expected;  // null: unchanged
  const char* Caret;
  // Unlike after a tab insertion, the caret can stand inside or at the end of a text: list moves
  // keep the offset it had, and going back a cell puts it after the last character.
  int CaretOffset;
};

void PrintTo(const TStructuralCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Two rows of two cells. From "ab" forwards the caret goes to "x" at 0, from "x" on to "c" in the
// next row, and from "x" backwards to "ab" at 2. Forwards from "d" there is no next cell, so a row
// is added that repeats the attributes of the last row, here colspan, but no ids.
const char kGrid[] =
    "<table><tr><td>ab</td><td id=k class=c>x</td></tr><tr><td>c</td><td colspan=1>d</td></tr></table>";

// Indent moves an item into the list that ends the previous item, white space aside, or into a new
// one if text follows that list, as "z" does. Outdent keeps the reading order: items after the
// moved one go into its own nested list, which is created with the old list's class but not its
// id, and text after the old list follows behind a br. So outdenting "b" before "c" gives "b" with
// "c" nested below it. An item outside a list is refused even in a cell, instead of moving to the
// next cell.
const TStructuralCase kStructuralCases[] = {
    {"IndentMakesNestedList", "<ul class=u><li>a</li><li>b</li><li>c</li></ul>", "b", 1, false, true, true,
     "<ul class=\"u\"><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "b", 1},
    {"IndentJoinsNestedListEndingItem", "<ol><li>a<ul><li>u</li></ul><ol><li>o</li></ol>\n</li><li>b</li></ol>", "b",
     0, false, true, true, "<ol><li>a<ul><li>u</li></ul><ol><li>o</li><li>b</li></ol>\n</li></ol>", "b", 0},
    {"IndentKeepsTextAfterNestedList", "<ol><li>a<ol><li>o</li></ol>z</li><li>b</li></ol>", "b", 0, false, true, true,
     "<ol><li>a<ol><li>o</li></ol>z<ol><li>b</li></ol></li></ol>", "b", 0},
    {"IndentFirstItemRefused", "<ul><li>a</li><li>b</li></ul>", "a", 0, false, false, false, nullptr, nullptr, 0},
    {"OutdentOnlyNestedItem", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "b", 1, true, true, true,
     "<ul><li>a</li><li>b</li><li>c</li></ul>", "b", 1},
    {"OutdentTakesLaterItemsAlong", "<ul><li>a<ul class=n id=i><li>b</li><li>c</li></ul></li></ul>", "b", 0, true,
     true, true, "<ul><li>a</li><li>b<ul class=\"n\"><li>c</li></ul></li></ul>", "b", 0},
    {"OutdentJoinsOwnNestedList", "<ol><li>a<ol><li>x</li><li>b<ol><li>c</li></ol></li><li>d</li></ol></li></ol>", "b",
     1, true, true, true, "<ol><li>a<ol><li>x</li></ol></li><li>b<ol><li>c</li><li>d</li></ol></li></ol>", "b", 1},
    {"OutdentTakesParentTextAlong", "<ul><li>a<ul><li>b</li></ul>t</li></ul>", "b", 1, true, true, true,
     "<ul><li>a</li><li>b<br>t</li></ul>", "b", 1},
    {"OutdentTopLevelRefused", "<ul><li>a</li></ul>", "a", 0, true, false, false, nullptr, nullptr, 0},
    {"ItemOutsideListRefusedEvenInCell", "<table><tr><td><li>a</li></td><td>b</td></tr></table>", "a", 0, false, false,
     false, nullptr, nullptr, 0},
    {"NextCell", kGrid, "ab", 1, false, true, false, nullptr, "x", 0},
    {"PreviousCellAtItsEnd", kGrid, "x", 0, true, true, false, nullptr, "ab", 2},
    {"NextCellAcrossRows", kGrid, "x", 1, false, true, false, nullptr, "c", 0},
    {"FirstCellBackwardsRefused", kGrid, "ab", 0, true, false, false, nullptr, nullptr, 0},
    {"LastCellAddsRow", kGrid, "d", 1, false, true, true,
     "<table><tbody><tr><td>ab</td><td id=k class=c>x</td></tr><tr><td>c</td><td colspan=1>d</td></tr>"
     "<tr><td>{ph}</td><td colspan=\"1\"></td></tr></tbody></table>",
     "\u00A0", 0},
    {"LastCellAddsRowWithoutIds", "<table><tr id=r><td>a</td><td id=k class=c>b</td></tr></table>", "b", 1, false,
     true, true,
     "<table><tbody><tr id=r><td>a</td><td id=k class=c>b</td></tr><tr><td>{ph}</td><td class=\"c\"></td></tr>"
     "</tbody></table>",
     "\u00A0", 0},
    {"EmptyCellGetsPlaceholder", "<table><tr><td>a</td><td> </td></tr></table>", "a", 0, false, true, true,
     "<table><tr><td>a</td><td> {ph}</td></tr></table>", "\u00A0", 0},
    {"PlaceholderOfCellServesAgain", "<table><tr><td>a</td><td>{ph}</td></tr></table>", "a", 0, false, true, false,
     nullptr, "\u00A0", 0},
    {"NestedTableCellsSkipped", "<table><tr><td>a<table><tr><td>in</td></tr></table></td><td>b</td></tr></table>", "a",
     0, false, true, false, nullptr, "b", 0},
    {"LastCellOfNestedTableAddsInnerRow",
     "<table><tr><td><table><tr><th>in</th></tr></table></td><td>b</td></tr></table>", "in", 2, false, true, true,
     "<table><tr><td><table><tbody><tr><th>in</th></tr><tr><th>{ph}</th></tr></tbody></table></td><td>b</td></tr>"
     "</table>",
     "\u00A0", 0},
    {"OutsideListAndTableRefused", "<p>a</p>", "a", 0, false, false, false, nullptr, nullptr, 0},
    {"OffsetOutsideRefused", "<ul><li>a</li><li>b</li></ul>", "b", 2, false, false, false, nullptr, nullptr, 0},
};

class EditorStructuralTabTest : public testing::TestWithParam<TStructuralCase> {};

TEST_P(EditorStructuralTabTest, Tab)
{
  const TStructuralCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(Html(C.Html));
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  THtmlNode* Caret = Doc->Root();
  int Offset = -1;
  // Starts as true so that a refusal, or a mere caret move, has to clear it.
  bool Changed = true;
  const bool Result = HandleStructuralTabById(*Doc, IdOf(*Doc, C.Node), C.Offset, C.Backwards, Caret, Offset, Changed);
  ASSERT_EQ(Result, C.Result);
  EXPECT_EQ(Changed, C.Changed);
  // A null Expected stands for the HTML from before the call, so refused calls and plain cell
  // moves are compared here too.
  EXPECT_EQ(Doc->ToHtml().toStdString(), (C.Expected ? Html(C.Expected) : Before).toStdString());
  // Revision may move only when the call reports a change, so a caller can rely on either sign.
  EXPECT_EQ(Doc->Revision() > 0, C.Changed);
  // Covers successful cell moves as well as refusals: both must leave the tree exactly as it was.
  if (!C.Changed) {
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
  }
  if (!Result) {
    EXPECT_TRUE(Caret == nullptr && Offset == 0);
    return;
  }
  ASSERT_TRUE(Caret);
  EXPECT_EQ(Caret->Text, Html(C.Caret));
  EXPECT_EQ(Offset, C.CaretOffset);
  EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret);
  ExpectWholeTree(*Doc);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorStructuralTabTest, testing::ValuesIn(kStructuralCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Anchors is the number that EnsureEditorCaretAnchors gives back. It counts places that were
// filled, not elements that were created: an empty table gets a tbody, a row and a cell but counts
// 1.
struct TAnchorCase {
  const char* Name;
  const char* Html;
  int Anchors;
  const char* Expected;  // null: unchanged
};

void PrintTo(const TAnchorCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Only the outermost created element carries the scaffold attribute; an existing empty item or div
// just gets the placeholder. Hence the empty ul, the empty li and the empty dl count 3, with the
// attribute on the new li and the new dd. Images, line breaks and placeholders count as content. A
// row that a rowspan from above fills completely stays empty, since a cell there would widen the
// table.
const TAnchorCase kAnchorCases[] = {
    {"EmptyDocument", "", 1, "<p data-omb-editor-scaffold=\"1\">{ph}</p>"},
    {"TableWithoutChildren", "<table></table>", 1,
     "<table><tbody data-omb-editor-scaffold=\"1\"><tr><td>{ph}</td></tr></tbody></table>"},
    {"AtomsAreContent", "<p><img src=x></p><p><br></p><p>a</p>", 0, nullptr},
    {"NonEditableLeftAlone", "<head><title></title><script></script></head><div contenteditable=false><p></p></div>"
     "<p>a</p>",
     0, nullptr},
    {"EmptyDivGetsPlaceholder", "<div>  </div><p>a</p>", 1, "<div>  {ph}</div><p>a</p>"},
    {"EmptyListAndItem", "<ul></ul><ol><li></li></ol><dl></dl>", 3,
     "<ul><li data-omb-editor-scaffold=\"1\">{ph}</li></ul><ol><li>{ph}</li></ol>"
     "<dl><dd data-omb-editor-scaffold=\"1\">{ph}</dd></dl>"},
    {"TableParts", "<table><thead></thead><tbody><tr></tr></tbody><tfoot></tfoot></table>", 3,
     "<table><thead><tr data-omb-editor-scaffold=\"1\"><th>{ph}</th></tr></thead><tbody><tr><td "
     "data-omb-editor-scaffold=\"1\">{ph}</td></tr></tbody><tfoot><tr data-omb-editor-scaffold=\"1\"><td>{ph}</td></tr>"
     "</tfoot></table>"},
    {"CoveredRowLeftAlone", "<table><tr><td rowspan=2>a</td></tr><tr></tr></table>", 0, nullptr},
    {"PlaceholderIsContent", "<p>{ph}</p>", 0, nullptr},
};

class EditorCaretAnchorTest : public testing::TestWithParam<TAnchorCase> {};

TEST_P(EditorCaretAnchorTest, Anchors)
{
  const TAnchorCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(Html(C.Html));
  const QString Before = Doc->ToHtml();
  EXPECT_EQ(EnsureEditorCaretAnchors(*Doc), C.Anchors);
  EXPECT_EQ(Doc->ToHtml().toStdString(), (C.Expected ? Html(C.Expected) : Before).toStdString());
  EXPECT_EQ(Doc->Revision() > 0, C.Anchors > 0);
  ExpectWholeTree(*Doc);
  // The call must be repeatable: its own placeholders count as content the second time, so it adds
  // nothing and leaves Revision alone.
  const uint64_t Revision = Doc->Revision();
  EXPECT_EQ(EnsureEditorCaretAnchors(*Doc), 0) << "a second call finds every anchor";
  EXPECT_EQ(Doc->Revision(), Revision);
  // Every text the anchors added is a caret position.
  for (const THtmlNode* N : EdAllNodes(Doc->Root()))
    if (N->Kind == hnText && N->Text == u"\u00A0") {
      // Nodes are matched by their text, so a placeholder that was already in the source is
      // checked as well. An index of 0 or more means that the node is among the editable texts.
      EXPECT_GE(EditableTextNodeLogicalIndex(*Doc, N->NodeId), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorCaretAnchorTest, testing::ValuesIn(kAnchorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// 10^4 nested lists: indent and outdent at the bottom, and anchors over the whole depth, work
// without recursion.
TEST(EditorTabs, DeepLists)
{
  // Deeper than the parser nests: built by hand.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>x</p>"));
  // The lists are appended to the body after the paragraph from the parsed source.
  THtmlNode* At = EdElement(*Doc, u"body");
  // The parent takes ownership of the new node; the pointer handed back only serves to build on
  // below it.
  auto Add = [](THtmlNode* AParent, const char* ATag) {
    auto E = std::make_unique<THtmlNode>(hnElement);
    E->TagName = QString::fromUtf8(ATag);
    return AParent->AppendChild(std::move(E));
  };
  auto AddText = [](THtmlNode* AParent, const QString& AText) {
    auto T = std::make_unique<THtmlNode>(hnText);
    T->Text = AText;
    return AParent->AppendChild(std::move(T));
  };
  for (int I = 0; I < 10000; ++I) {
    // Each round nests one ul and one li and puts a text in the li, so the next ul follows that
    // text and no outer item is empty.
    At = Add(Add(At, "ul"), "li");
    AddText(At, QStringLiteral("i%1").arg(I));
  }
  // The innermost list holds "a", "b" and an empty item, and sits in the item "i9999".
  THtmlNode* Inner = Add(At, "ul");
  AddText(Add(Inner, "li"), QStringLiteral("a"));
  AddText(Add(Inner, "li"), QStringLiteral("b"));
  Add(Inner, "li");
  // The nodes were made by hand, and the calls below find their text by id, so ids are assigned
  // once the tree is complete and before the first lookup.
  Doc->AssignNodeIds(Doc->Root());
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  bool Changed = false;
  // The id is read once and used for three calls, so the text node must keep its id while its item
  // moves.
  const uint64_t B = EdText(*Doc, u"b")->NodeId;
  // Indent puts "b" into a new list in "a", the first outdent brings it back behind "a", and the
  // second lifts it out of the inner list to stand after "i9999". The empty item that followed "b"
  // goes along into a list nested in "b".
  ASSERT_TRUE(HandleStructuralTabById(*Doc, B, 1, false, Caret, Offset, Changed));
  ASSERT_TRUE(HandleStructuralTabById(*Doc, B, 1, true, Caret, Offset, Changed));
  ASSERT_TRUE(HandleStructuralTabById(*Doc, B, 1, true, Caret, Offset, Changed));
  // From the text, the first Parent is the item and the second its list, which now holds "i9999"
  // and "b".
  EXPECT_EQ(Caret->Parent->Parent->Children.size(), 2u) << "b follows the item i9999";
  EXPECT_EQ(EnsureEditorCaretAnchors(*Doc), 1) << "the empty last item";
  ExpectWholeTree(*Doc);
}

// Many empty rows: the covered ones of a regular table stay empty, every one of an irregular
// table gets a cell; one grid per table, not one per empty row.
TEST(EditorTabs, AnchorsInManyEmptyRows)
{
  // Each of the ten bodies has one row with a cell spanning 1000 rows and 999 empty rows below it.
  // The span covers exactly 1 + 999 rows, so none of the 9990 empty rows needs a cell.
  QString Covered;
  for (int G = 0; G < 10; ++G)
    Covered += QStringLiteral("<tbody><tr><td rowspan=1000>x</td></tr>") + QStringLiteral("<tr></tr>").repeated(999) +
               QStringLiteral("</tbody>");
  const auto Regular = THtmlDomDocument::Parse(QStringLiteral("<table>") + Covered + QStringLiteral("</table>"));
  EXPECT_EQ(EnsureEditorCaretAnchors(*Regular), 0);
  // The single cell has no rowspan, so it covers none of the 10000 rows below it and each of them
  // counts as one anchor.
  const auto Irregular = THtmlDomDocument::Parse(QStringLiteral("<table><tr><td>a</td></tr>") +
                                                 QStringLiteral("<tr></tr>").repeated(10000) +
                                                 QStringLiteral("</table>"));
  EXPECT_EQ(EnsureEditorCaretAnchors(*Irregular), 10000);
  ExpectWholeTree(*Irregular);
  EXPECT_EQ(EnsureEditorCaretAnchors(*Irregular), 0);
}

// Chromium lays out each list before and after Tab and Shift+Tab on every item: the text reads
// the same (innerText), the texts of the item and of everything nested in it move one indent
// step right (left), and every other text stays where it was.
TEST(EditorTabsOracle, IndentAndOutdentAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // There is no white space between the tags, so the k-th non-empty text in the browser is the
  // same text as logical index K here. A document with blank text nodes could break that pairing.
  const char* const kDocs[] = {
      "<ul><li>a</li><li>b<ul><li>c</li><li>d</li></ul></li><li>e</li></ul>",
      "<ol><li>one<ol><li>two</li><li>three<ol><li>four</li></ol></li><li>five</li></ol>tail</li><li>six</li></ol>",
      "<ul><li><b>x</b>y</li><li>z<ol><li>w</li></ol></li></ul><p>after</p>",
  };
  QJsonArray Cases;
  for (const char* Source : kDocs) {
    const QString Original = QString::fromUtf8(Source);
    const auto Probe = THtmlDomDocument::Parse(Original);
    int Count = 0;
    for (const THtmlNode* N : EditableTextNodes(*Probe)) Count += !N->Text.isEmpty();
    // Each text is tried in both directions on a freshly parsed document, because the call edits
    // the tree and would shift the starting point of the next try.
    for (int K = 0; K < Count; ++K)
      for (const bool Backwards : {false, true}) {
        const auto Doc = THtmlDomDocument::Parse(Original);
        THtmlNode* T = nullptr;
        for (THtmlNode* N : EditableTextNodes(*Doc))
          if (EditableTextNodeLogicalIndex(*Doc, N->NodeId) == K) T = N;
        THtmlNode* Caret = nullptr;
        int Offset = 0;
        bool Changed = false;
        // Refused moves, such as Tab in a first item or any key in the paragraph after the list,
        // have nothing to compare. Skipping them also ensures that closest('li') in the script
        // finds an item.
        if (!HandleStructuralTabById(*Doc, T->NodeId, 0, Backwards, Caret, Offset, Changed)) continue;
        Cases.append(QJsonObject{{QStringLiteral("orig"), Original}, {QStringLiteral("k"), K},
                                 {QStringLiteral("back"), Backwards}, {QStringLiteral("ours"), Doc->ToHtml()}});
      }
  }
  // Since refusals are skipped silently, this keeps the test from passing with few or no cases.
  ASSERT_GT(Cases.size(), 12);
  // The compact JSON is placed in the script as a JavaScript literal. For each case the script
  // measures the original, adds 40 px, Chromium's default list indent, to the texts within the
  // item (or subtracts it for Shift+Tab), and then measures our HTML. With Tab on "b" in the first
  // document, "b", "c" and "d" move by 40 while "a" and "e" stay. Each div is removed before the
  // next is measured, so they do not affect each other.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction texts(r){const w=document.createTreeWalker(r,NodeFilter.SHOW_TEXT);const a=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)a.push(n);return a;}\n"
          "function div(h){const d=document.createElement('div');document.body.appendChild(d);"
          "d.innerHTML=h;return d;}\n"
          "function lefts(d){return texts(d).map(t=>{const r=document.createRange();r.selectNodeContents(t);"
          "return Math.round(r.getBoundingClientRect().left);});}\n"
          "for(const c of cases){const d0=div(c.orig);const t=texts(d0);const item=t[c.k].parentNode.closest('li');"
          "const step=c.back?-40:40;const l0=lefts(d0);"
          "const want={text:d0.innerText,lefts:l0.map((x,i)=>item.contains(t[i])?x+step:x)};d0.remove();"
          "const d1=div(c.ours);const got={text:d1.innerText,lefts:lefts(d1)};d1.remove();"
          "fvOut.push(JSON.stringify(want));fvOut.push(JSON.stringify(got));}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Each case yields two strings; the size must be right before the loop indexes Out in pairs.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject C = Cases[I].toObject();
    // Even entries hold the expected layout and odd ones ours. Both were built with the same key
    // order, so comparing the JSON strings compares text and positions at once.
    EXPECT_EQ(Out[2 * I + 1], Out[2 * I]) << C.value(u"orig").toString().toStdString() << " text "
                                          << C.value(u"k").toInt()
                                          << (C.value(u"back").toBool() ? " Shift+Tab" : " Tab")
                                          << " ours: " << C.value(u"ours").toString().toStdString();
  }
}

}  // namespace
