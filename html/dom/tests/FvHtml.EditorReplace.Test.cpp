// Range replacement: text over one atom and over ranges across text nodes, atoms, blocks, lists
// and table cells. Every False result is checked to leave ToHtml and Revision as they were, on a
// fresh document and on one that is already serialised from its tree.

#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Expected strings are compared with ToHtml character by character, so the attribute order, the
// quotes and the raw no-break space here must match what the editor writes for a placeholder. If
// that markup changes, this constant has to change with it.
const char* const kPh = "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

// One row drives one edit and its checks. The routines test declares another struct with this same
// name. Both sit in unnamed namespaces, so the two definitions stay apart when the tests are
// linked together.
struct TReplaceCase {
  const char* Name;
  const char* Html;  // "%P" stands for a placeholder span
  const char* Start;  // EdLocate: "t:TEXT", "e:TAG:N"; "" for id 0
  // On a text node this counts UTF-16 code units. On an image or line break 0 is the side before
  // it and 1 the side after it, and on the div of ElementPositionsNormalised it counts children.
  int StartOffset;
  // Not used when Object is set, because that call takes one node with two offsets. Such rows
  // repeat the start node here only to read naturally.
  const char* End;
  // May lie before the start, as the edit has to put the ends in order itself: InsideOneText goes
  // from 2 to 1 in "abc", which removes "b" and gives "aXYc".
  int EndOffset;
  const char* Replacement;
  bool Object;  // ReplaceObjectRangeById on the start node
  // Must hold for the fresh and for the serialised pass alike. Elements that the edit did not
  // touch keep their source spelling, such as img src=x without quotes, while a body or tbody the
  // source left out shows up once its element is written anew.
  const char* Expected;  // ToHtml afterwards ("%P" stands for a placeholder span); null: False
  // Read only when Expected is set. It is not expanded, so a caret inside a placeholder is given
  // as the bare no-break space and not as %P.
  const char* Caret;  // text of the caret node
  int CaretOffset;
};

// GoogleTest finds this function by argument lookup and prints the name for a failing row. Without
// it the row would be shown as a dump of its bytes, pointers included.
void PrintTo(const TReplaceCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// AcrossParagraphs shows the main rule: from offset 1 in "abc" to offset 2 in "def" the "a" and
// the "f" survive, the middle paragraph goes, and the rest of the last one moves into the first,
// giving "af" with the caret after "a". Table cells differ: they are emptied but not joined,
// unless an empty replacement covers the whole text of a table with several cells, which removes
// the table.
const TReplaceCase kCases[] = {
    {"InsideOneText", "<p>abc</p>", "t:abc", 2, "t:abc", 1, "XY", false, "<p>aXYc</p>", "aXYc", 3},
    {"SameTextIsNoChange", "<p>abc</p>", "t:abc", 1, "t:abc", 2, "b", false, nullptr, nullptr, 0},
    {"CollapsedEmptyIsNoChange", "<p>abc</p>", "t:abc", 1, "t:abc", 1, "", false, nullptr, nullptr, 0},
    {"DeleteAllTextLeavesPlaceholder", "<p><b>abc</b></p>", "t:abc", 0, "t:abc", 3, "", false, "<p><b>%P</b></p>",
     "\xC2\xA0", 0},
    {"IntoPlaceholderTakesItsPlace", "<div data-omb-editor-scaffold=1><p>%P</p></div>", "t:\xC2\xA0", 1,
     "t:\xC2\xA0", 1, "ab", false, "<div><p>ab</p></div>", "ab", 2},
    {"OverPlaceholderTakesItsPlace", "<p><i>%P</i></p>", "t:\xC2\xA0", 0, "t:\xC2\xA0", 1, "ab", false,
     "<p><i>ab</i></p>", "ab", 2},
    {"FromPlaceholderIntoNextBlock", "<p>%P</p><p>cd</p>", "t:\xC2\xA0", 0, "t:cd", 1, "X", false,
     "<body><p>Xd</p></body>", "X", 1},
    {"ThroughPlaceholderEndTakesIt", "<p><br>ab<br>%P</p>", "t:ab", 0, "t:\xC2\xA0", 1, "X", false, "<p><br>X</p>", "X",
     1},
    {"ThroughPlaceholderEndDeletesIt", "<p>ab<br>%P</p>", "t:ab", 1, "t:\xC2\xA0", 1, "", false, "<p>a</p>", "a", 1},
    {"ToPlaceholderStartKeepsIt", "<p>ab<br>%P</p>", "t:ab", 1, "t:\xC2\xA0", 0, "X", false, "<p>aX%P</p>", "aX", 2},
    {"ElementPositionsNormalised", "<div><p>ab</p></div>", "e:div", 0, "e:div", 1, "", false, "<div><p>%P</p></div>",
     "\xC2\xA0", 0},
    {"BeforeImageAppendsToText", "<p>ab<img src=x>cd</p>", "e:img", 0, "e:img", 0, "Z", false,
     "<p>abZ<img src=x>cd</p>", "abZ", 3},
    {"BeforeImageNewText", "<p><b>b</b><img src=x></p>", "e:img", 0, "e:img", 0, "Z", false,
     "<p><b>b</b>Z<img src=x></p>", "Z", 1},
    {"AfterImagePrependsToText", "<p><img src=x>cd</p>", "e:img", 1, "e:img", 1, "Z", false, "<p><img src=x>Zcd</p>",
     "Zcd", 1},
    {"AfterImageNewText", "<p><img src=x></p>", "e:img", 1, "e:img", 1, "Z", true, "<p><img src=x>Z</p>", "Z", 1},
    {"CoveredImageReplaced", "<p>ab<img src=x>cd</p>", "e:img", 1, "e:img", 0, "Z", true, "<p>abZcd</p>", "abZ", 3},
    {"CoveredImageDeletedCaretBefore", "<p>ab<img src=x>cd</p>", "e:img", 0, "e:img", 1, "", false, "<p>abcd</p>",
     "ab", 2},
    {"CoveredImageDeletedCaretAfter", "<p><img src=x>cd</p>", "e:img", 0, "e:img", 1, "", false, "<p>cd</p>", "cd", 0},
    {"CoveredImageDeletedPlaceholder", "<p><img src=x></p>", "e:img", 0, "e:img", 1, "", false, "<p>%P</p>",
     "\xC2\xA0", 0},
    {"CoveredImageNoCaretRefused", "<img src=x>", "e:img", 0, "e:img", 1, "", true, nullptr, nullptr, 0},
    {"ObjectCaretWithoutTextRefused", "<p><img src=x></p>", "e:img", 1, "e:img", 1, "", true, nullptr, nullptr, 0},
    {"ObjectOffsetOutsideRefused", "<p><img src=x></p>", "e:img", 0, "e:img", 2, "Z", true, nullptr, nullptr, 0},
    {"ObjectOnTextRefused", "<p>ab</p>", "t:ab", 0, "t:ab", 1, "Z", true, nullptr, nullptr, 0},
    {"ImageInPictureIsNoAtom", "<p><picture><img src=x></picture></p>", "e:img", 0, "e:img", 1, "", true, nullptr,
     nullptr, 0},
    {"AtTabEndGoesAfterItsSpan", "<p>a<span data-omb-editor-tab=\"1\">\t</span>b</p>", "t:\t", 1, "t:\t", 1, "X", false,
     "<p>a<span data-omb-editor-tab=\"1\">\t</span>Xb</p>", "Xb", 1},
    {"AtTabStartGoesBeforeItsSpan", "<p>a<span data-omb-editor-tab=\"1\">\t</span>b</p>", "t:\t", 0, "t:\t", 0, "X",
     false, "<p>aX<span data-omb-editor-tab=\"1\">\t</span>b</p>", "aX", 2},
    {"AtTabWithNoTextBesideNewText", "<p><span data-omb-editor-tab=\"1\">\t</span></p>", "t:\t", 1, "t:\t", 1, "X",
     false, "<p><span data-omb-editor-tab=\"1\">\t</span>X</p>", "X", 1},
    {"AcrossParagraphs", "<p>abc</p><p>mid</p><p>def</p>", "t:abc", 1, "t:def", 2, "", false, "<body><p>af</p></body>",
     "a", 1},
    {"AcrossParagraphsReversed", "<p>abc</p><p>mid</p><p>def</p>", "t:def", 2, "t:abc", 1, "X", false,
     "<body><p>aXf</p></body>", "aX", 2},
    {"ParagraphBoundaryOnly", "<p>ab</p><p>cd</p>", "t:ab", 2, "t:cd", 0, "", false, "<body><p>abcd</p></body>", "ab",
     2},
    {"JoinKeepsInlineTail", "<p>a<i>b</i></p><p><b>cd</b>e</p>", "t:a", 1, "t:cd", 1, "", false,
     "<body><p>a<b>d</b>e</p></body>", "a", 1},
    {"JoinEmptyHeadCaretToTail", "<p>ab</p><p>cd</p>", "t:ab", 0, "t:cd", 1, "", false, "<body><p>d</p></body>", "d",
     0},
    {"IntoOnlyListItem", "<p>ab</p><ul><li>cd</li></ul>", "t:ab", 1, "t:cd", 1, "X", false, "<body><p>aXd</p></body>",
     "aX", 2},
    {"IntoListItemKeepsRest", "<p>ab</p><ul><li>cd</li><li>ef</li></ul>", "t:ab", 1, "t:cd", 1, "", false,
     "<body><p>ad</p><ul><li>ef</li></ul></body>", "a", 1},
    {"FromListItemOut", "<ul><li>ab</li><li>cd</li></ul><p>ef</p>", "t:ab", 1, "t:ef", 1, "", false,
     "<body><ul><li>af</li></ul></body>", "a", 1},
    {"NestedBlocksRefused", "<div>ab<p>cd</p></div>", "t:ab", 1, "t:cd", 1, "", false, nullptr, nullptr, 0},
    {"NonStructuralContainerRefused", "<p>ab</p><span><p>cd</p></span>", "t:ab", 1, "t:cd", 1, "", false, nullptr,
     nullptr, 0},
    {"InlineAcrossOneBlock", "<p>ab<b>cd</b>ef</p>", "t:ab", 1, "t:ef", 1, "X", false, "<p>aX<b></b>f</p>", "aX", 2},
    {"InlineNoChangeRefused", "<p>ab<b>cd</b></p>", "t:ab", 2, "t:cd", 0, "", false, nullptr, nullptr, 0},
    {"LineBreakInsideRemoved", "<p>ab<br>cd</p>", "t:ab", 1, "t:cd", 1, "", false, "<p>ad</p>", "a", 1},
    {"AtomEndGetsText", "<p><b>x</b><br><i>y</i></p>", "e:br", 0, "t:y", 1, "Z", false, "<p><b>x</b>Z<i></i></p>",
     "Z", 1},
    {"AtomEndAfterKeepsAtom", "<p><b>x</b><br><i>yz</i></p>", "e:br", 1, "t:yz", 1, "Q", false,
     "<p><b>x</b><br>Q<i>z</i></p>", "Q", 1},
    {"AtomEndsNothingBetweenRefused", "<p><b>x</b><br><img src=i><i>y</i></p>", "e:br", 1, "e:img", 0, "", false,
     nullptr, nullptr, 0},
    {"TwoCellsKeepCells", "<table><tr><td>ab</td><td>mid</td><td>cd</td></tr></table>", "t:ab", 1, "t:cd", 1, "",
     false, "<table><tbody><tr><td>a</td><td></td><td>d</td></tr></tbody></table>", "a", 1},
    {"TwoCellsNoTextRefused", "<table><tr><td>ab</td><td>cd</td></tr></table>", "t:ab", 2, "t:cd", 0, "", false,
     nullptr, nullptr, 0},
    {"CellsOfTwoTablesRefused", "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", "t:a", 0,
     "t:b", 1, "", false, nullptr, nullptr, 0},
    {"CellToOutsideRefused", "<table><tr><td>a</td></tr></table><p>b</p>", "t:a", 0, "t:b", 1, "", false, nullptr,
     nullptr, 0},
    {"OutsideIntoCellRefused", "<p>b</p><table><tr><td>a</td></tr></table>", "t:b", 0, "t:a", 1, "", false, nullptr,
     nullptr, 0},
    {"WholeTableCaretBefore", "<p>x</p><table><tr><td>a</td><td>b</td></tr></table><p>y</p>", "t:a", 0, "t:b", 1, "",
     false, "<body><p>x</p><p>y</p></body>", "x", 1},
    {"WholeTableCaretAfter", "<table><tr><td>a</td></tr><tr><td>b</td></tr></table><p>y</p>", "t:b", 1, "t:a", 0, "",
     false, "<body><p>y</p></body>", "y", 0},
    {"SingleCellTableIsText", "<div><table><tr><td>a</td></tr></table></div>", "t:a", 0, "t:a", 1, "", false,
     "<div><table><tr><td>%P</td></tr></table></div>", "\xC2\xA0", 0},
    {"WholeTableAcrossCells", "<div><table><tr><td>a</td><td>b</td></tr></table></div>", "t:a", 0, "t:b", 1, "", false,
     "<div>%P</div>", "\xC2\xA0", 0},
    {"WholeTableWithTextIsCells", "<p>x</p><table><tr><td>a</td><td>b</td></tr></table>", "t:a", 0, "t:b", 1, "Z",
     false, "<p>x</p><table><tbody><tr><td>Z</td><td></td></tr></tbody></table>", "Z", 1},
    {"UnknownNodeRefused", "<p>ab</p>", "", 0, "t:ab", 1, "", false, nullptr, nullptr, 0},
    {"OffsetOutsideRefused", "<p>ab</p><p>cd</p>", "t:ab", 0, "t:cd", 3, "", false, nullptr, nullptr, 0},
    {"NegativeOffsetRefused", "<p>ab</p>", "t:ab", -1, "t:ab", 1, "", false, nullptr, nullptr, 0},
};

// Serves the input and the expected HTML alike, so a row can start from a placeholder that looks
// just like one the editor made.
QString Expand(const char* AExpected)
{
  return QString::fromUtf8(AExpected).replace(QStringLiteral("%P"), QString::fromUtf8(kPh));
}

// Turns the row's node descriptions into ids and calls the edit under test. The ids are looked up
// in the document passed in, so they fit the pass that is running.
bool RunCase(THtmlDomDocument& ADoc, const TReplaceCase& C, THtmlNode*& ACaret, int& AOffset)
{
  const THtmlNode* S = EdLocate(ADoc, QString::fromUtf8(C.Start));
  const THtmlNode* E = EdLocate(ADoc, QString::fromUtf8(C.End));
  // A description that finds no node becomes id 0, which is how UnknownNodeRefused gets its
  // unknown node. A new row that expects a refusal should therefore name nodes that exist, or it
  // is refused for this reason and not for the one it is meant to show.
  const uint64_t SId = S ? S->NodeId : 0, EId = E ? E->NodeId : 0;
  const QString R = QString::fromUtf8(C.Replacement);
  // The object call gets the start id with both offsets. The end node plays no part in it.
  return C.Object ? ReplaceObjectRangeById(ADoc, SId, C.StartOffset, C.EndOffset, R, ACaret, AOffset)
                  : ReplaceEditorRangeById(ADoc, SId, C.StartOffset, EId, C.EndOffset, R, ACaret, AOffset);
}

// Holds no state. It only ties the row type to the test, and each pass builds its own document.
class EditorRangeReplaceTest : public testing::TestWithParam<TReplaceCase> {};

TEST_P(EditorRangeReplaceTest, Replace)
{
  const TReplaceCase& C = GetParam();
  // The same row runs twice, each time on a newly parsed document, so the second pass does not see
  // the first one's edit.
  for (const bool Serialised : {false, true}) {
    const auto Doc = THtmlDomDocument::Parse(Expand(C.Html));
    // A document already written from its tree shows every node an edit flags by mistake.
    if (Serialised) Doc->MarkModified();
    // Taken after MarkModified, since writing from the tree can differ from the source text. The
    // baseline is the document just as the edit receives it.
    const QString Before = Doc->ToHtml();
    const uint64_t Revision = Doc->Revision();
    // Starts with a node and an offset that no refusal may leave behind. A refused edit must
    // therefore clear both outputs itself, to null and 0, and cannot pass by leaving them alone.
    THtmlNode* Caret = Doc->Root();
    int Offset = -1;
    const bool Result = RunCase(*Doc, C, Caret, Offset);
    // Must be an ASSERT: an edit that succeeds against a null Expected would otherwise go on to
    // the lines that read Expected and Caret.
    ASSERT_EQ(Result, C.Expected != nullptr) << (Serialised ? "serialised" : "fresh");
    if (!Result) {
      EXPECT_EQ(Doc->ToHtml(), Before);
      EXPECT_EQ(Doc->Revision(), Revision);
      // A refusal may neither set the flag on the fresh document nor clear it on the serialised
      // one.
      EXPECT_EQ(Doc->Modified(), Serialised);
      EXPECT_TRUE(Caret == nullptr && Offset == 0);
      continue;
    }
    EXPECT_EQ(Doc->ToHtml(), Expand(C.Expected));
    // Only growth is asked for, because an edit may be made of several steps that each raise the
    // revision.
    EXPECT_GT(Doc->Revision(), Revision);
    ASSERT_TRUE(Caret);
    EXPECT_EQ(Caret->Text, QString::fromUtf8(C.Caret));
    EXPECT_EQ(Offset, C.CaretOffset);
    EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret) << "the caret is numbered and attached";
    // Joining blocks moves nodes to new parents and adds new text nodes. Each node reachable
    // afterwards must have an id, and its parent pointer must agree with the list that holds it.
    for (const THtmlNode* N : EdAllNodes(Doc->Root())) {
      EXPECT_NE(N->NodeId, 0u);
      for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
    }
    // The result parses back to the same tree.
    EXPECT_EQ(THtmlDomDocument::Parse(Doc->ToHtml())->ToHtml(), Doc->ToHtml());
  }
}

// The row name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorRangeReplaceTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Ranges across 10^4 blocks, through 10^4 nested list items and 100 nested tables: bounded
// work, no recursion, the tree stays whole.
TEST(EditorReplace, LargeAndDeepRanges)
{
  QString Html;
  // The texts run from w0 to w9999 and differ from each other, so both ends can be found by text.
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<p>w%1</p>").arg(I);
  auto Doc = THtmlDomDocument::Parse(Html);
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  // Offset 1 keeps the "w" of the first text and drops the "w" of the last, so "w", "-" and "9999"
  // make up the one paragraph left.
  ASSERT_TRUE(ReplaceEditorRangeById(*Doc, EdText(*Doc, u"w0")->NodeId, 1, EdText(*Doc, u"w9999")->NodeId, 1,
                                     QStringLiteral("-"), Caret, Offset));
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<body><p>w-9999</p></body>"));

  QString Deep = QStringLiteral("<p>top</p>");
  // The lists are left open. The parser closes them at the end of the input, so the leaf ends up
  // 10000 items deep.
  for (int I = 0; I < 10000; ++I) Deep += QStringLiteral("<ul><li>");
  Deep += QStringLiteral("leaf");
  Doc = THtmlDomDocument::Parse(Deep);
  // Offset 3 is the end of "top" and 0 the start of "leaf", so no character is deleted. All the
  // work is in moving the leaf up and removing the emptied lists.
  ASSERT_TRUE(ReplaceEditorRangeById(*Doc, EdText(*Doc, u"top")->NodeId, 3, EdText(*Doc, u"leaf")->NodeId, 0,
                                     QString(), Caret, Offset));
  // The caret text is still "top" although the HTML reads "topleaf": the two texts stay separate
  // nodes after the join.
  EXPECT_EQ(Caret->Text, QStringLiteral("top"));
  EXPECT_EQ(Doc->ToHtml().count(u"<li>"), 0) << "every emptied item and list goes";
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<body><p>topleaf</p></body>"));

  // 100 nested tables: a range from the innermost cells out of the table is refused, the
  // innermost table deleted whole.
  QString Nested = QStringLiteral("<p>x</p>");
  for (int I = 0; I < 100; ++I) Nested += QStringLiteral("<table><tr><td>");
  Nested += QStringLiteral("<table><tr><td>a</td><td>b</td></tr></table>");
  for (int I = 0; I < 100; ++I) Nested += QStringLiteral("</td></tr></table>");
  Doc = THtmlDomDocument::Parse(Nested);
  // The start lies outside every table and the end in the innermost cell. The document must stay
  // untouched, as the next call goes on with it.
  EXPECT_FALSE(ReplaceEditorRangeById(*Doc, EdText(*Doc, u"x")->NodeId, 0, EdText(*Doc, u"b")->NodeId, 1, QString(),
                                      Caret, Offset));
  EXPECT_FALSE(Doc->Modified());
  // The range covers all the text of the innermost table, from 0 in "a" to 1 in "b", with nothing
  // to insert. One of the 101 tables goes, and the caret has to climb out of 100 emptied cells to
  // find "x".
  ASSERT_TRUE(ReplaceEditorRangeById(*Doc, EdText(*Doc, u"a")->NodeId, 0, EdText(*Doc, u"b")->NodeId, 1, QString(),
                                     Caret, Offset));
  EXPECT_EQ(Doc->ToHtml().count(u"<table>"), 100);
  EXPECT_EQ(Caret->Text, QStringLiteral("x"));
  for (const THtmlNode* N : EdAllNodes(Doc->Root()))
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
}

}  // namespace
