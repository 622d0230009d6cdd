// Lists over editor ranges: switching on, off and between kinds, marker styles, start numbers
// and the ordinal of an item. Every False result is checked to leave ToHtml and Revision as
// they were; Chromium judges the lists our HTML holds (text, display, marker style, and the
// marker numbers it prints).

#include "html/dom/FvHtml.EditorLists.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Gives the id of the text node a case names, or 0 for a null text, which the cases use for an
// unknown node. The id is valid for this document only.
uint64_t IdOf(const THtmlDomDocument& ADoc, const char* AText)
{
  const THtmlNode* N = AText ? EdText(ADoc, QString::fromUtf8(AText)) : nullptr;
  return N ? N->NodeId : 0;
}

// Checks what list edits can break when they move, create and drop elements: each child names its
// parent, ids are non-zero and unique, and looking an id up leads to the same node. An ASSERT in
// here ends this function and marks the test as failed, but the calling test goes on.
void ExpectTreeWhole(THtmlDomDocument& ADoc)
{
  QSet<uint64_t> Ids;
  for (const THtmlNode* N : EdAllNodes(ADoc.Root())) {
    for (const auto& Child : N->Children) ASSERT_EQ(Child->Parent, N);
    ASSERT_NE(N->NodeId, 0u);
    ASSERT_FALSE(Ids.contains(N->NodeId)) << "id " << N->NodeId << " twice";
    Ids.insert(N->NodeId);
    ASSERT_EQ(ADoc.FindNodeById(N->NodeId), N);
  }
}

// Selects the function and with it the meaning of Arg. Setting a style can switch the kind first,
// as upper-roman turns bullets into an ordered list, while "none" fits either kind and therefore
// needs a range of one kind. Setting a start needs a single ordered list; -1000000 is accepted and
// 1000001 is refused.
enum TListOp { loToggle, loStyle, loStart };

// One range, one operation and the HTML it must produce. Arg holds the value of a different enum
// or a plain number depending on Op and is cast in the test.
struct TEditCase {
  const char* Name;
  const char* Html;
  const char* Start;  // text of the node; null: id 0
  int StartOffset;
  const char* End;
  int EndOffset;
  TListOp Op;
  int Arg;  // list kind, list style or start number
  const char* Expected;  // ToHtml afterwards; null: refused
};

void PrintTo(const TEditCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The attribute an item gets when it is made from a paragraph, recording the tag to restore later.
// It is joined to the neighbouring literals by the compiler and begins with a blank so that it can
// follow "<li" directly.
#define SRC " data-omb-editor-list-source-tag=\"p\""

// Toggling switches a list off when the whole range already is of the asked kind; otherwise the
// parts that are not yet of that kind are switched and the others stay. Taking part of a list out
// splits it, and the pieces copy its attributes. Numbers are kept by writing a value where needed:
// with start=5 the items are 5, 6 and 7, so with the second one off the third gets value="7". A
// tail that begins with its own value=9 needs nothing.
const TEditCase kEditCases[] = {
    {"ThreeParagraphsBulleted", "<p>a</p><p>b</p><p>c</p>", "a", 0, "c", 1, loToggle, helkBullet,
     "<ul><li" SRC ">a</li><li" SRC ">b</li><li" SRC ">c</li></ul>"},
    {"ReversedRangeNumbered", "<p>a</p><p>b</p>", "b", 1, "a", 0, loToggle, helkNumbered,
     "<ol><li" SRC ">a</li><li" SRC ">b</li></ol>"},
    {"WholeListOffRestoresSourceTags",
     "<ul><li data-omb-editor-list-source-tag=' H2 '>a</li><li data-omb-editor-list-source-tag=p>b</li>"
     "<li data-omb-editor-list-source-tag=span class=k>c</li></ul>",
     "a", 0, "c", 1, loToggle, helkBullet, "<h2>a</h2><p>b</p><p class=\"k\">c</p>"},
    {"WholeListOffKeepsWhitespace", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>", "a", 0, "b", 1, loToggle, helkBullet,
     "\n<p>a</p>\n<p>b</p>\n"},
    {"BlankTextBetweenJoins", "<p>a</p>\n<p>b</p>", "a", 0, "b", 1, loToggle, helkBullet,
     "<ul><li" SRC ">a</li>\n<li" SRC ">b</li></ul>"},
    {"CommentBetweenJoins", "<p>a</p><!--x--><p>b</p>", "a", 0, "b", 1, loToggle, helkBullet,
     "<ul><li" SRC ">a</li><!--x--><li" SRC ">b</li></ul>"},
    {"TrailingBlankStaysOutside", "<div><p>a</p> <p>b</p> <hr><p>c</p></div>", "a", 0, "c", 1, loToggle, helkBullet,
     "<div><ul><li" SRC ">a</li> <li" SRC ">b</li></ul> <hr><ul><li" SRC ">c</li></ul></div>"},
    {"OtherBlocksKeepTheirTags", "<div>a</div><h3 id=h>b</h3><pre>c</pre><blockquote>d</blockquote>", "a", 0, "d", 1,
     loToggle, helkNumbered,
     "<ol><li data-omb-editor-list-source-tag=\"div\">a</li><li id=\"h\" data-omb-editor-list-source-tag=\"h3\">b</li>"
     "<li data-omb-editor-list-source-tag=\"pre\">c</li><li data-omb-editor-list-source-tag=\"blockquote\">d</li></ol>"},
    {"ItemInsideParagraphCounts", "<ul><li><p>a</p></li><li>b</li></ul>", "a", 0, "b", 1, loToggle, helkBullet,
     "<div><p>a</p></div><p>b</p>"},
    {"NumberMiddleOfFive", "<ul class=k><li>a</li><li>b</li><li>c</li><li>d</li><li>e</li></ul>", "c", 0, "c", 1,
     loToggle, helkNumbered,
     "<ul class=\"k\"><li>a</li><li>b</li></ul><ol class=\"k\"><li>c</li></ol><ul class=\"k\"><li>d</li><li>e</li></ul>"},
    {"OffMiddleOfOlStartingAt5", "<ol start=5><li>a</li><li>b</li><li>c</li></ol>", "b", 0, "b", 1, loToggle,
     helkNumbered, "<ol start=\"5\"><li>a</li></ol><p>b</p><ol start=\"5\"><li value=\"7\">c</li></ol>"},
    {"OffHeadContinuesWithValue", "<ol><li>a</li><li>b</li><li value=9>c</li><li>d</li></ol>", "a", 0, "b", 1,
     loToggle, helkNumbered, "<p>a</p><p>b</p><ol><li value=9>c</li><li>d</li></ol>"},
    {"OffHeadKeepsLaterValue", "<ol start=2><li>a</li><li>b</li><li>c</li></ol>", "a", 0, "a", 1, loToggle,
     helkNumbered, "<p>a</p><ol start=\"2\"><li value=\"3\">b</li><li>c</li></ol>"},
    {"TailToBullets", "<ol><li>a</li><li>b</li>\n<li>c</li>\n</ol>", "c", 0, "c", 1, loToggle, helkBullet,
     "<ol><li>a</li><li>b</li>\n</ol><ul><li>c</li></ul>\n"},
    {"WholeOlToUlKeepsAttributes", "<ol start=3 class=k><li>a</li><li>b</li></ol>", "a", 1, "b", 0, loToggle,
     helkBullet, "<ul start=\"3\" class=\"k\"><li>a</li><li>b</li></ul>"},
    {"OnlyListsOfOtherKindSwitch", "<ol><li>a</li></ol><ul><li>b</li></ul><p>c</p>", "a", 0, "c", 1, loToggle,
     helkNumbered, "<ol><li>a</li></ol><ol><li>b</li></ol><ol><li" SRC ">c</li></ol>"},
    {"TwoBulletListsOff", "<ul><li>a</li></ul><ul><li>b<br>c</li></ul>", "a", 0, "c", 1, loToggle, helkBullet,
     "<p>a</p><p>b<br>c</p>"},
    {"ParagraphBesideBulletList", "<p>a</p><ul><li>b</li></ul>", "a", 0, "b", 1, loToggle, helkBullet,
     "<ul><li" SRC ">a</li></ul><ul><li>b</li></ul>"},
    {"CellContentBulleted", "<table><tr><td>a<b>b</b></td><td>c</td></tr></table>", "a", 0, "c", 1, loToggle,
     helkBullet, "<table><tr><td><ul><li>a<b>b</b></li></ul></td><td><ul><li>c</li></ul></td></tr></table>"},
    {"CellListOffIsParagraph", "<table><tr><td><ul><li>a<b>b</b></li></ul></td></tr></table>", "a", 0, "b", 1,
     loToggle, helkBullet, "<table><tr><td><p>a<b>b</b></p></td></tr></table>"},
    {"DefinitionTermsBulleted", "<dl><dt>a</dt><dd>b</dd></dl>", "a", 0, "b", 1, loToggle, helkBullet,
     "<dl><dt><ul><li>a</li></ul></dt><dd><ul><li>b</li></ul></dd></dl>"},
    {"ItemWithBlockBecomesDiv", "<ul><li>a<table><tr><td>b</td></tr></table></li></ul>", "a", 0, "a", 1, loToggle,
     helkBullet, "<div>a<table><tr><td>b</td></tr></table></div>"},
    {"ListDirectlyInListOff", "<ul><li>a</li><ul><li>b</li></ul><li>c</li></ul>", "a", 0, "c", 1, loToggle,
     helkBullet, "<p>a</p><p>b</p><p>c</p>"},
    {"ListDirectlyInSplitListOff", "<ol><li>a</li><ol><li>b</li><li>c</li></ol><li>d</li></ol>", "b", 0, "d", 1,
     loToggle, helkNumbered, "<ol><li>a</li><p>b</p><p>c</p></ol><p>d</p>"},
    {"ToggleKindNoneRefused", "<p>a</p>", "a", 0, "a", 1, loToggle, helkNone, nullptr},
    {"ToggleKindMixedRefused", "<p>a</p>", "a", 0, "a", 1, loToggle, helkMixed, nullptr},
    {"NestedTargetsRefused", "<ul><li>a<ul><li>b</li></ul></li></ul>", "a", 0, "b", 1, loToggle, helkBullet, nullptr},
    {"ImageItemBreaksRunRefused", "<ul><li>a</li><li><img src=x></li><li>c</li></ul>", "a", 0, "c", 1, loToggle,
     helkBullet, nullptr},
    {"BlockDirectlyInListRefused", "<ul><li>a</li><p>b</p></ul>", "b", 0, "b", 1, loToggle, helkNumbered, nullptr},
    {"ItemOutsideListRefused", "<li>a</li>", "a", 0, "a", 1, loToggle, helkBullet, nullptr},
    {"TextWithoutBlockRefused", "a<p>b</p>", "a", 0, "b", 1, loToggle, helkBullet, nullptr},
    {"BlankOnlyRangeRefused", "<div><p>a</p> <p>b</p></div>", " ", 0, " ", 1, loToggle, helkBullet, nullptr},
    {"UnknownNodeRefused", "<p>a</p>", nullptr, 0, "a", 1, loToggle, helkBullet, nullptr},
    {"OffsetOutsideRefused", "<p>a</p>", "a", 0, "a", 2, loToggle, helkBullet, nullptr},

    {"UpperRomanSwitchesBulletsToNumbers", "<ul><li>a</li><li style='color:red'>b</li></ul>", "a", 0, "b", 1, loStyle,
     helsUpperRoman,
     "<ol><li style=\"list-style-type:upper-roman\">a</li><li style=\"color:red;list-style-type:upper-roman\">b</li></ol>"},
    {"SquareOnParagraphsWrapsThem", "<p>a</p>", "a", 0, "a", 1, loStyle, helsSquare,
     "<ul><li" SRC " style=\"list-style-type:square\">a</li></ul>"},
    {"NoneKeepsKind", "<ol><li style='list-style-type: decimal'>a</li></ol>", "a", 0, "a", 1, loStyle, helsNone,
     "<ol><li style=\"list-style-type:none\">a</li></ol>"},
    {"AutomaticDropsStyleAndType", "<ol><li type=a style='list-style-type:disc'>a</li><li type=i>b</li></ol>", "a", 0,
     "b", 1, loStyle, helsAutomatic, "<ol><li>a</li><li>b</li></ol>"},
    {"SameStyleRefused", "<ul><li style='list-style-type:circle'>a</li></ul>", "a", 0, "a", 1, loStyle, helsCircle,
     nullptr},
    {"AutomaticWithoutStyleRefused", "<ul><li>a</li></ul>", "a", 0, "a", 1, loStyle, helsAutomatic, nullptr},
    {"NoneOnParagraphsRefused", "<p>a</p>", "a", 0, "a", 1, loStyle, helsNone, nullptr},
    {"NoneOnMixedKindsRefused", "<ul><li>a</li></ul><ol><li>b</li></ol>", "a", 0, "b", 1, loStyle, helsNone, nullptr},
    {"MixedStyleRefused", "<ul><li>a</li></ul>", "a", 0, "a", 1, loStyle, helsMixed, nullptr},
    {"StyleWhoseToggleIsRefused", "<ul><li>a<ul><li>b</li></ul></li></ul>", "a", 0, "b", 1, loStyle, helsDecimal,
     nullptr},

    {"StartWritten", "<ol><li>a</li><li>b</li></ol>", "a", 0, "b", 1, loStart, 1, "<ol start=\"1\"><li>a</li><li>b</li></ol>"},
    {"StartReplacedKeepsValues", "<ol start=4 reversed><li value=2>a</li></ol>", "a", 0, "a", 1, loStart, -1000000,
     "<ol start=\"-1000000\" reversed><li value=2>a</li></ol>"},
    {"SameStartRefused", "<ol start=' 7'><li>a</li></ol>", "a", 0, "a", 1, loStart, 7, nullptr},
    {"StartOutsideRangeRefused", "<ol><li>a</li></ol>", "a", 0, "a", 1, loStart, 1000001, nullptr},
    {"StartOnBulletsRefused", "<ul><li>a</li></ul>", "a", 0, "a", 1, loStart, 2, nullptr},
    {"StartOverTwoListsRefused", "<ol><li>a</li></ol><ol><li>b</li></ol>", "a", 0, "b", 1, loStart, 2, nullptr},
};

#undef SRC

// When an item leaves its list it gets the tag recorded on it, trimmed and in lower case, so ' H2
// ' gives h2. A recorded span is not accepted and gives p. Without a record the item becomes p, or
// div if it holds a block such as a table or another p.
class EditorListEditTest : public testing::TestWithParam<TEditCase> {};

// Runs the one operation the case names and then follows the path its Expected asks for: unchanged
// after a refusal, or the exact HTML, one revision and a consistent tree after a success.
TEST_P(EditorListEditTest, Edit)
{
  const TEditCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  const uint64_t Revision = Doc->Revision();
  // The start id is used again after the edit, to show that the text node was moved and not
  // replaced.
  const uint64_t S = IdOf(*Doc, C.Start), E = IdOf(*Doc, C.End);
  bool Result = false;
  // The casts pass enum values such as helkMixed on as they are, because the functions themselves
  // have to refuse them.
  switch (C.Op) {
  case loToggle: Result = ToggleListById(*Doc, S, C.StartOffset, E, C.EndOffset, THtmlEditorListKind(C.Arg)); break;
  case loStyle: Result = SetListStyleById(*Doc, S, C.StartOffset, E, C.EndOffset, THtmlEditorListStyle(C.Arg)); break;
  case loStart: Result = SetOrderedListStartById(*Doc, S, C.StartOffset, E, C.EndOffset, C.Arg); break;
  }
  // A null Expected means the call must return False. The test has to stop on a mismatch, since
  // the comparison below cannot take a null pointer.
  ASSERT_EQ(Result, C.Expected != nullptr);
  // Refused are ranges in which one item holds another, an item of the range that has just an
  // image, blocks placed directly in a list, items outside a list, text outside a block, blank
  // text alone, and requests that would change nothing. None of these may leave a half-made
  // change, so the tree is compared along with the HTML.
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_FALSE(Doc->Modified());
    return;
  }
  EXPECT_EQ(Doc->ToHtml().toStdString(), C.Expected);
  // Even a style that first switches the kind of list counts as one step, so a caller sees a
  // single revision for it.
  EXPECT_EQ(Doc->Revision(), Revision + 1);
  ExpectTreeWhole(*Doc);
  EXPECT_EQ(Doc->FindNodeById(S), EdText(*Doc, QString::fromUtf8(C.Start))) << "text nodes keep their ids";
  // Our output read back gives the same tree.
  EXPECT_EQ(THtmlDomDocument::Parse(Doc->ToHtml())->ToHtml(), Doc->ToHtml());
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorListEditTest, testing::ValuesIn(kEditCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One range with the expected answers of the three list queries. The values are compared on a
// False as well, where they must be the neutral ones: helkNone, helsAutomatic, and 1 with both
// flags false.
struct TQueryCase {
  const char* Name;
  const char* Html;
  const char* Start;
  int StartOffset;
  const char* End;
  int EndOffset;
  bool KindFound;
  THtmlEditorListKind Kind;
  bool StyleFound;
  THtmlEditorListStyle Style;
  bool StartFound;
  // For a reversed list without a usable start this is the number of items, since counting goes
  // down to 1: four items give 4. Explicit stays false there, because the number was worked out
  // and not written in the document.
  int StartNumber;
  bool Explicit;
  bool Reversed;
};

void PrintTo(const TQueryCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The style is looked for from the inside out: the item's own style, then its type if the list is
// ordered, then the list itself. Keywords ignore case and surrounding blanks, but "none
// !important" is not one, so the list's type=1 decides and gives decimal. A paragraph in the range
// makes the kind mixed. The style query then is False if the items so far agree, yet True with
// helsMixed if two of them already differed before the paragraph.
const TQueryCase kQueryCases[] = {
    {"Paragraph", "<p>a</p>", "a", 0, "a", 1, true, helkNone, false, helsAutomatic, false, 1, false, false},
    {"PlainBullets", "<ul><li>a</li><li>b</li></ul>", "a", 0, "b", 1, true, helkBullet, true, helsAutomatic, false, 1,
     false, false},
    {"ReversedWithoutStart", "<ol reversed><li>a</li><li>b</li><li>c</li><li>d</li></ol>", "b", 0, "c", 1, true,
     helkNumbered, true, helsAutomatic, true, 4, false, true},
    {"ExplicitStart", "<ol start=' -3 ' type=I><li>a</li></ol>", "a", 1, "a", 1, true, helkNumbered, true,
     helsUpperRoman, true, -3, true, false},
    {"BadStartIgnored", "<ol start=x reversed><li>a</li><li>b</li></ol>", "a", 0, "a", 0, true, helkNumbered, true,
     helsAutomatic, true, 2, false, true},
    {"ItemTypeInOl", "<ol><li type=a>a</li></ol>", "a", 0, "a", 1, true, helkNumbered, true, helsLowerAlpha, true, 1,
     false, false},
    {"ItemTypeIgnoredInUl", "<ul style='list-style-type:square'><li type=a>a</li></ul>", "a", 0, "a", 1, true,
     helkBullet, true, helsSquare, false, 1, false, false},
    {"UlTypeAnyCase", "<ul type=CIRCLE><li>a</li></ul>", "a", 0, "a", 1, true, helkBullet, true, helsCircle, false, 1,
     false, false},
    {"ItemStyleWins", "<ol type=a><li style='list-style-type: Upper-Latin ' type=i>a</li></ol>", "a", 0, "a", 1, true,
     helkNumbered, true, helsUpperAlpha, true, 1, false, false},
    {"ImportantNotAKeyword", "<ol type=1><li style='list-style-type: none !important'>a</li></ol>", "a", 0, "a", 1,
     true, helkNumbered, true, helsDecimal, true, 1, false, false},
    {"StylesDiffer", "<ol><li>a</li><li style='list-style-type:none'>b</li></ol>", "a", 0, "b", 1, true, helkNumbered,
     true, helsMixed, true, 1, false, false},
    {"MixedBeforeParagraph", "<ol><li type=a>a</li><li>b</li></ol><p>c</p>", "a", 0, "c", 1, true, helkMixed, true,
     helsMixed, false, 1, false, false},
    {"ParagraphAfterSameStyle", "<ol><li>a</li></ol><p>c</p>", "a", 0, "c", 1, true, helkMixed, false, helsAutomatic,
     false, 1, false, false},
    {"TwoKinds", "<ul><li>a</li></ul><ol><li>b</li></ol>", "a", 0, "b", 1, true, helkMixed, true, helsAutomatic, false,
     1, false, false},
    {"TwoOrderedLists", "<ol><li>a</li></ol><ol><li>b</li></ol>", "a", 0, "b", 1, true, helkNumbered, true,
     helsAutomatic, false, 1, false, false},
    {"NestedRefused", "<ol><li>a<ol><li>b</li></ol></li></ol>", "a", 0, "b", 1, false, helkNone, false, helsAutomatic,
     false, 1, false, false},
    {"UnknownNode", "<ol><li>a</li></ol>", nullptr, 0, "a", 1, false, helkNone, false, helsAutomatic, false, 1, false,
     false},
};

class EditorListQueryTest : public testing::TestWithParam<TQueryCase> {};

// Asks all three queries about the same range and document, then checks that none of them counted
// as an edit.
TEST_P(EditorListQueryTest, Query)
{
  const TQueryCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const uint64_t S = IdOf(*Doc, C.Start), E = IdOf(*Doc, C.End);
  // Starts with a value that a failed query must replace by helkNone; the style and the start
  // number below are primed in the same way.
  THtmlEditorListKind Kind = helkMixed;
  EXPECT_EQ(QueryListKindById(*Doc, S, C.StartOffset, E, C.EndOffset, Kind), C.KindFound);
  EXPECT_EQ(Kind, C.Kind);
  THtmlEditorListStyle Style = helsMixed;
  EXPECT_EQ(QueryListStyleById(*Doc, S, C.StartOffset, E, C.EndOffset, Style), C.StyleFound);
  EXPECT_EQ(Style, C.Style);
  // 99 appears in no case and both flags start true, so an output left untouched shows up as a
  // mismatch.
  int Start = 99;
  bool Explicit = true, Reversed = true;
  EXPECT_EQ(QueryOrderedListStartById(*Doc, S, C.StartOffset, E, C.EndOffset, Start, Explicit, Reversed),
            C.StartFound);
  EXPECT_EQ(Start, C.StartNumber);
  EXPECT_EQ(Explicit, C.Explicit);
  EXPECT_EQ(Reversed, C.Reversed);
  EXPECT_EQ(Doc->Revision(), 0u);
  EXPECT_FALSE(Doc->Modified());
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorListQueryTest, testing::ValuesIn(kQueryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A small document and the numbers its items should have, joined by blanks into one string so that
// a failure shows the whole sequence at once.
struct TOrdinalCase {
  const char* Name;
  const char* Html;  // the first list of the document, its items named by their text
  const char* Numbers;  // the ordinal of every item, "-" where there is none
};

void PrintTo(const TOrdinalCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// An item's value replaces the running number and counting goes on from it: plain items around
// value=7 give 1, 7, 8, and a following value=x is ignored and gives 9. In a reversed list
// starting at 10, value=20 is followed by 19. A start of "2x" is not read as 2 and counting begins
// at 1. Blanks and comments between the items do not count.
const TOrdinalCase kOrdinalCases[] = {
    {"Plain", "<ol><li>a</li><li>b</li><li>c</li></ol>", "1 2 3"},
    {"Start", "<ol start=' 5 '><li>a</li><li>b</li></ol>", "5 6"},
    {"NegativeStart", "<ol start=-1><li>a</li><li>b</li><li>c</li></ol>", "-1 0 1"},
    {"BadStartCountsFromOne", "<ol start=2x><li>a</li><li>b</li></ol>", "1 2"},
    {"Reversed", "<ol reversed><li>a</li><li>b</li><li>c</li></ol>", "3 2 1"},
    {"ReversedStart", "<ol reversed start=10><li>a</li><li value=20>b</li><li>c</li></ol>", "10 20 19"},
    {"ValueContinues", "<ol><li>a</li><li value=7>b</li><li>c</li><li value=x>d</li></ol>", "1 7 8 9"},
    {"OtherChildrenDoNotCount", "<ol start=3>\n<li>a</li><!--c-->\n<li>b</li></ol>", "3 4"},
    {"Bullets", "<ul><li>a</li></ul>", "-"},
};

class EditorListOrdinalTest : public testing::TestWithParam<TOrdinalCase> {};

// Asks for the ordinal of each item separately, so every answer has to be right by itself and does
// not build on the one before.
TEST_P(EditorListOrdinalTest, Ordinal)
{
  const TOrdinalCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // The ordered list is preferred, and the ul is the fallback for the case in which no number is
  // expected.
  THtmlNode* List = EdElement(*Doc, u"ol") ? EdElement(*Doc, u"ol") : EdElement(*Doc, u"ul");
  ASSERT_TRUE(List);
  QStringList Got;
  for (const auto& Child : List->Children) {
    if (!Child->IsElement(u"li")) continue;
    // 42 is none of the expected numbers. Where the function returns False it has to have reset
    // this to 0, which is checked below.
    int N = 42;
    Got << (ListItemOrdinal(List, Child.get(), N) ? QString::number(N) : QStringLiteral("-"));
    if (Got.back() == u"-") {
      EXPECT_EQ(N, 0);
    }
  }
  EXPECT_EQ(Got.join(u' '), QString::fromUtf8(C.Numbers));
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorListOrdinalTest, testing::ValuesIn(kOrdinalCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorLists, OrdinalAndValueRoutines)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<ol><li>a</li></ol><ul><li>b</li></ul><li>c</li>"));
  THtmlNode* Ol = EdElement(*Doc, u"ol");
  // Index 1 is the second li of the document, the one in the bullet list, so it is an item but not
  // a child of Ol.
  THtmlNode* Foreign = EdElement(*Doc, u"li", 1);
  int N = 42;
  EXPECT_FALSE(ListItemOrdinal(Ol, Foreign, N)) << "an item of another list";
  EXPECT_EQ(N, 0);
  // The list itself is no item of its own, and null arguments have to be answered with False
  // instead of being dereferenced.
  EXPECT_FALSE(ListItemOrdinal(Ol, Ol, N));
  EXPECT_FALSE(ListItemOrdinal(nullptr, nullptr, N));

  THtmlNode* Item = EdElement(*Doc, u"li");
  SetListItemValue(*Doc, Item, 3);
  // A null item has to be accepted without effect; the checks that follow look at the item set one
  // line earlier.
  SetListItemValue(*Doc, nullptr, 3);
  EXPECT_TRUE(Item->SyntaxModified);
  EXPECT_EQ(Item->Attr(u"value"), QStringLiteral("3"));
  ASSERT_TRUE(ListItemOrdinal(Ol, Item, N));
  EXPECT_EQ(N, 3);
  // Cleared by hand, because the flag is already set from the first write and could not show
  // whether the second one touched the item.
  Item->SyntaxModified = false;
  SetListItemValue(*Doc, Item, 3);
  EXPECT_FALSE(Item->SyntaxModified) << "the same value is no change";
  SetListItemValue(*Doc, Item, -12);
  EXPECT_EQ(Item->Attr(u"value"), QStringLiteral("-12"));

  THtmlEditorListStyle S = helsMixed;
  // Case and surrounding blanks are ignored, and lower-latin is read as the same style as
  // lower-alpha. Keywords without an enum value and the empty string are refused.
  EXPECT_TRUE(ParseListStyleType(u" LOWER-LATIN\t", S));
  EXPECT_EQ(S, helsLowerAlpha);
  EXPECT_FALSE(ParseListStyleType(u"lower-greek", S));
  EXPECT_FALSE(ParseListStyleType(u"", S));
  // Turns each style into its keyword and back. The loop relies on the styles with a keyword lying
  // without gaps from helsDisc to helsNone. Automatic and mixed have an empty keyword, which does
  // not parse, so a new value without a keyword must not be placed between these two.
  for (int I = helsDisc; I <= helsNone; ++I) {
    ASSERT_TRUE(ParseListStyleType(ListStyleKeyword(THtmlEditorListStyle(I)), S)) << I;
    EXPECT_EQ(S, THtmlEditorListStyle(I));
  }
  EXPECT_TRUE(ListStyleKeyword(helsAutomatic).isEmpty());
  EXPECT_TRUE(ListStyleKeyword(helsMixed).isEmpty());
}

// Switching on and off gives back the document as written; switching between kinds keeps the
// items' own attributes.
TEST(EditorLists, RoundTripRestoresTheParagraphs)
{
  // The documents mix tags, blank text, a comment and a section, so one range can need several
  // lists. Restoring them depends on the tag recorded on each item.
  const char* const kDocs[] = {
      "<p>one</p><p>two <b>bold</b></p><h2>three</h2>",
      "<div>a</div>\n<blockquote>b</blockquote>\n<pre>c\n d</pre>",
      "<section><p>x</p><!--note--><p>y</p></section><p>z</p>",
  };
  for (const char* Html : kDocs) {
    const QString Source = QString::fromUtf8(Html);
    const auto Doc = THtmlDomDocument::Parse(Source);
    // Blank texts between the blocks are left out, so the range starts and ends in real text and
    // offset 1 exists in both ends.
    std::vector<uint64_t> Ids;
    for (const THtmlNode* N : EditableTextNodes(*Doc))
      if (!N->Text.trimmed().isEmpty()) Ids.push_back(N->NodeId);
    const uint64_t A = Ids.front(), B = Ids.back();
    // The sequence is paragraphs to bullets, bullets to numbers, and numbers off. The last two
    // calls are identical: the first finds bullets and switches the kind, the second finds nothing
    // but numbers and so takes the items out of their lists.
    ASSERT_TRUE(ToggleListById(*Doc, A, 0, B, 1, helkBullet)) << Html;
    THtmlEditorListKind Kind = helkNone;
    ASSERT_TRUE(QueryListKindById(*Doc, A, 0, B, 1, Kind));
    EXPECT_EQ(Kind, helkBullet);
    ASSERT_TRUE(ToggleListById(*Doc, A, 0, B, 1, helkNumbered)) << Html;
    ASSERT_TRUE(QueryListKindById(*Doc, A, 0, B, 1, Kind));
    EXPECT_EQ(Kind, helkNumbered);
    ASSERT_TRUE(ToggleListById(*Doc, A, 0, B, 1, helkNumbered)) << Html;
    // The comparison is with the source text itself, so a recorded tag left on a block or a lost
    // line break fails here.
    EXPECT_EQ(Doc->ToHtml(), Source);
    ExpectTreeWhole(*Doc);
  }
}

// 10^4 nested lists (deeper than the parser builds) and 10^4 items in one list: the operations
// walk iteratively and in linear time.
TEST(EditorLists, DeepAndWideLists)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>top</p>"));
  // The text's parent is the paragraph and the paragraph's parent takes the nested lists, which
  // puts them next to the paragraph.
  THtmlNode* Body = EdText(*Doc, u"top")->Parent->Parent;
  THtmlNode* At = Body;
  for (int I = 0; I < 10000; ++I) {
    // Each round puts a new list into the item of the round before, with ul at even and ol at odd
    // depths. The text goes in ahead of the next list, so each item starts with its own word, d0
    // to d9999.
    auto List = std::make_unique<THtmlNode>(hnElement);
    List->TagName = I % 2 ? QStringLiteral("ol") : QStringLiteral("ul");
    auto Item = std::make_unique<THtmlNode>(hnElement);
    Item->TagName = QStringLiteral("li");
    auto Text = std::make_unique<THtmlNode>(hnText);
    Text->Text = QStringLiteral("d%1").arg(I);
    Item->AppendChild(std::move(Text));
    // The pointer has to be taken before Item is moved into the list, because the unique_ptr is
    // empty afterwards. The node itself stays where it is and becomes the parent of the next
    // round.
    THtmlNode* Next = Item.get();
    List->AppendChild(std::move(Item));
    At->AppendChild(std::move(List));
    At = Next;
  }
  // The nodes were put into the tree by hand, so they get their ids here; the calls below address
  // them by id.
  Doc->AssignNodeIds(Doc->Root());
  Doc->MarkModified();
  const uint64_t Top = EdText(*Doc, u"top")->NodeId, First = EdText(*Doc, u"d0")->NodeId;
  const uint64_t Last = EdText(*Doc, u"d9999")->NodeId, Mid = EdText(*Doc, u"d5000")->NodeId;
  // Read after the setup, so it is the baseline for the two refusals alone.
  const uint64_t Revision = Doc->Revision();
  EXPECT_FALSE(ToggleListById(*Doc, First, 0, Last, 1, helkBullet)) << "every item holds the next";
  // Beginning in the plain paragraph does not help: the range still takes in items that lie inside
  // each other.
  EXPECT_FALSE(ToggleListById(*Doc, Top, 0, Last, 1, helkBullet));
  EXPECT_EQ(Doc->Revision(), Revision);
  THtmlEditorListKind Kind = helkMixed;
  EXPECT_FALSE(QueryListKindById(*Doc, First, 0, Last, 1, Kind));
  // A caret-sized range deep inside touches just the one item, and depth 5000 is even, so its list
  // is a ul.
  ASSERT_TRUE(QueryListKindById(*Doc, Mid, 0, Mid, 1, Kind));
  EXPECT_EQ(Kind, helkBullet);
  ASSERT_TRUE(ToggleListById(*Doc, Mid, 0, Mid, 1, helkBullet)) << "the one item off: it holds the rest";
  // The item still holds the next list, a block, so it has to become a div and not a p.
  const THtmlNode* Block = Doc->FindNodeById(Mid)->Parent;
  EXPECT_EQ(Block->TagName, QStringLiteral("div"));
  // Depth 9999 is odd, so the innermost list is already an ol. A roman style fits it and the kind
  // must stay as it is.
  ASSERT_TRUE(SetListStyleById(*Doc, Last, 0, Last, 1, helsLowerRoman));
  EXPECT_EQ(Doc->FindNodeById(Last)->Parent->Parent->TagName, QStringLiteral("ol"));
  ExpectTreeWhole(*Doc);

  QString Wide = QStringLiteral("<ol>");
  for (int I = 0; I < 10000; ++I) Wide += QStringLiteral("<li>w%1</li>").arg(I);
  Wide += QStringLiteral("</ol>");
  QString Paragraphs;
  // The hr after each paragraph keeps neighbours apart, so no two paragraphs can share a list.
  for (int I = 0; I < 10000; ++I) Paragraphs += QStringLiteral("<p>p%1</p><hr>").arg(I);
  const auto W = THtmlDomDocument::Parse(Wide + Paragraphs);
  const uint64_t W1 = EdText(*W, u"w1")->NodeId, W9998 = EdText(*W, u"w9998")->NodeId;
  // The items from w1 to w9998 leave the list, so it is split into a head with w0 and a tail with
  // w9999.
  ASSERT_TRUE(ToggleListById(*W, W1, 0, W9998, 1, helkNumbered)) << "all but the ends off";
  int N = 0;
  const THtmlNode* LastItem = EdText(*W, u"w9999")->Parent;
  ASSERT_TRUE(ListItemOrdinal(LastItem->Parent, LastItem, N));
  // The list counted from 1, so w9999 was number 10000 and must still be so although it now stands
  // in a list of its own.
  EXPECT_EQ(N, 10000);
  ASSERT_TRUE(ToggleListById(*W, EdText(*W, u"p0")->NodeId, 0, EdText(*W, u"p9999")->NodeId, 1, helkBullet));
  EXPECT_EQ(W->ToHtml().count(u"<ul>"), 10000) << "each paragraph between rules gets its own list";
  // The same call as before now finds bullets throughout and therefore switches them off. Each
  // list disappears from the same parent, which would be slow if a position were searched anew for
  // each.
  ASSERT_TRUE(ToggleListById(*W, EdText(*W, u"p0")->NodeId, 0, EdText(*W, u"p9999")->NodeId, 1, helkBullet));
  EXPECT_EQ(W->ToHtml().count(u"<ul>"), 0) << "10^4 lists of one parent off at once";
  // The paragraphs come last in the document, so comparing the end shows them restored to the
  // letter, rules included.
  EXPECT_TRUE(W->ToHtml().endsWith(Paragraphs));
  ExpectTreeWhole(*W);
}

// Seeded random sequences of every list operation over documents of many shapes: the text
// (every non-empty text node, in order) never changes, a False result changes nothing, the tree
// stays whole, and every switch is seen to succeed and to be refused somewhere.
TEST(EditorLists, RandomSequencesKeepTextAndTree)
{
  // The shapes include a reversed list with a nested one, an item with just an image, table cells,
  // a definition list, a paragraph directly in a list, an item without a list and text without a
  // block, so refusals and successes both come up.
  const char* const kDocs[] = {
      "<p>a</p><p>b</p>\n<p>c</p><!--x--><p>d</p><hr><p>e</p>",
      "<ol start=5 reversed><li>a</li><li value=9>b<ol><li>c</li></ol></li><li>d</li></ol>"
      "<ul><li>e</li><li><img src=x></li><li>f</li></ul>",
      "<table><tr><td>a<b>b</b></td><th>c</th></tr></table><dl><dt>d</dt><dd>e</dd></dl>",
      "<ul><li><p>a</p><p>b</p></li><p>c</p><li data-omb-editor-list-source-tag=h2>d</li></ul><li>z</li>",
      "<div><h1>a\xF0\x9F\x98\x80</h1>  <pre>b\nc</pre><blockquote>d</blockquote></div>x<p>y</p>",
  };
  // Empty texts are left out on both sides of the comparison, so an edit may add or drop them
  // without counting as a change of text.
  auto TextsOf = [](const THtmlDomDocument& ADoc) {
    QStringList Out;
    for (const THtmlNode* N : EditableTextNodes(ADoc))
      if (!N->Text.isEmpty()) Out << N->Text;
    return Out;
  };
  // A fixed seed makes each run repeat the same sequence, so a failure can be reproduced.
  uint32_t Seed = 12345;
  auto Next = [&](uint32_t AMod) {
    // A linear congruential step in which the unsigned overflow is intended. The low bits of such
    // a generator repeat after very few steps, so they are shifted out before the modulo is taken.
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 8) % AMod;
  };
  // Counted per operation. Queries are operation 3 and leave Result false, so they land in Refused
  // and go through the same check that nothing changed.
  int Done[4] = {}, Refused[4] = {};
  for (const char* Html : kDocs)
    for (int Round = 0; Round < 40; ++Round) {
      // Every round starts from the original, and its 12 steps then work on what the earlier ones
      // left, which reaches shapes that are not in the table.
      const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(Html));
      const QStringList Texts = TextsOf(*Doc);
      for (int StepNo = 0; StepNo < 12; ++StepNo) {
        // Collected again in each step, because edits may change which text nodes there are and so
        // no pointer is carried over.
        std::vector<THtmlNode*> Nodes;
        for (THtmlNode* N : EditableTextNodes(*Doc))
          if (!N->Text.isEmpty()) Nodes.push_back(N);
        // Both ends are drawn independently, so about half of the ranges over different texts run
        // backwards. Next takes a modulo and needs a non-empty list, which holds because the text
        // check ends the test if a text is lost.
        THtmlNode* S = Nodes[Next(uint32_t(Nodes.size()))];
        THtmlNode* E = Nodes[Next(uint32_t(Nodes.size()))];
        // The added 1 makes the position behind the last character possible too.
        const int SO = int(Next(uint32_t(S->Text.size()) + 1)), EO = int(Next(uint32_t(E->Text.size()) + 1));
        const QString Before = Doc->ToHtml();
        const uint64_t Revision = Doc->Revision();
        const uint32_t Op = Next(4);
        bool Result = false;
        switch (Op) {
        case 0: Result = ToggleListById(*Doc, S->NodeId, SO, E->NodeId, EO, THtmlEditorListKind(Next(3))); break;
        case 1: Result = SetListStyleById(*Doc, S->NodeId, SO, E->NodeId, EO, THtmlEditorListStyle(Next(12))); break;
        // Gives start numbers from -2 to 2, so zero and negative numbers occur, and repeats are
        // likely enough to meet the refusal of an unchanged start.
        case 2: Result = SetOrderedListStartById(*Doc, S->NodeId, SO, E->NodeId, EO, int(Next(5)) - 2); break;
        // The answers are not looked at. What counts is that the queries get through each shape
        // and leave the document alone.
        default: {
          THtmlEditorListKind K;
          THtmlEditorListStyle St;
          int N;
          bool X, R;
          (void)QueryListKindById(*Doc, S->NodeId, SO, E->NodeId, EO, K);
          (void)QueryListStyleById(*Doc, S->NodeId, SO, E->NodeId, EO, St);
          (void)QueryOrderedListStartById(*Doc, S->NodeId, SO, E->NodeId, EO, N, X, R);
        }
        }
        (Result ? Done : Refused)[Op]++;
        // The HTML and the revision are compared after each refusal, and here also after each
        // query.
        if (!Result) {
          ASSERT_EQ(Doc->ToHtml(), Before) << Html;
          ASSERT_EQ(Doc->Revision(), Revision);
        } else {
          ASSERT_GT(Doc->Revision(), Revision);
        }
        // Compared with the texts of the fresh document and not with the last step, so a loss
        // cannot build up unnoticed. The message shows the HTML before and after the step that did
        // it.
        ASSERT_EQ(TextsOf(*Doc), Texts) << Before.toStdString() << " -> " << Doc->ToHtml().toStdString();
        ExpectTreeWhole(*Doc);
      }
    }
  // Covers the three editing operations. Without these bounds the test could pass with an
  // operation that refuses everything.
  for (int Op = 0; Op < 3; ++Op) {
    EXPECT_GT(Done[Op], 10) << Op;
    EXPECT_GT(Refused[Op], 10) << Op;
  }
}

// The marker style Chromium should compute for each item of a tree, in document order: the
// item's own style, else the default of its (not nested) list.
QJsonArray ExpectedMarkerStyles(const THtmlDomDocument& ADoc)
{
  QJsonArray Out;
  for (const THtmlNode* N : EdAllNodes(ADoc.Root()))
    if (N->IsElement(u"li")) {
      // The fallback knows just decimal and disc. A ul inside another list gets a different
      // default from the browser, so the documents used with this must not nest lists.
      const THtmlEditorListStyle S = ListItemStyle(N);
      Out.append(S != helsAutomatic ? ListStyleKeyword(S)
                                    : ListItemKind(N) == helkNumbered ? QStringLiteral("decimal") : QStringLiteral("disc"));
    }
  return Out;
}

// Chromium renders our lists: every item is display:list-item with the marker style asked for
// (the kind's default where none was), innerText keeps the text through on, between and off
// (its lines: paragraph spacing and cell tabs aside), and switching paragraphs off gives the
// original. The numbers Chromium prints in front of every item (print to PDF, read by
// pdftotext) are the ordinals of our tree and, across split lists, the numbers the items had.
TEST(EditorListsOracle, ListsAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("pdftotext");
  // A document and the range to switch, given by two words. The range runs from the start of the
  // first word to 1 in the second, which is enough to take in both items.
  struct TRun {
    const char* Html;
    const char* From;  // words of the first and last item or paragraph switched
    const char* To;
  };
  // Each word occurs once over all runs, because the lists of all runs are printed on one page and
  // looked up by word in shared tables. The words have to keep the shape w, digits and one letter
  // from a to e, or the pattern that reads the page will miss them.
  const TRun kRuns[] = {
      {"<p>w1a</p><p>w1b</p><p>w1c</p>", "w1a", "w1c"},
      {"<div>w2a</div><h3>w2b</h3>\n<p>w2c</p><p>w2d</p>", "w2b", "w2c"},
      {"<ol start=5><li>w3a</li><li>w3b</li><li>w3c</li><li>w3d</li></ol>", "w3b", "w3b"},
      {"<ol><li>w4a</li><li value=8>w4b</li><li>w4c</li><li>w4d</li><li>w4e</li></ol>", "w4a", "w4b"},
      {"<ol start=-2><li>w5a</li><li>w5b</li><li>w5c</li><li value=40>w5d</li><li>w5e</li></ol>", "w5c", "w5c"},
      {"<ul><li>w6a</li><li>w6b</li><li>w6c</li><li>w6d</li></ul>", "w6b", "w6c"},
      {"<table><tr><td>w7a</td><td>w7b</td></tr></table>", "w7a", "w7b"},
      {"<ol start=0><li>w8a</li><li>w8b</li><li>w8c</li></ol><p>w8d</p>", "w8c", "w8d"},
      {"<p><i>w9a</i> <b>w9b</b></p><!--c--><blockquote>w9c</blockquote><pre>w9d</pre>", "w9a", "w9d"},
      {"<ol type=a><li>w10a</li><li type=I>w10b</li><li style='list-style-type:square'>w10c</li><li>w10d</li></ol>",
       "w10c", "w10c"},
      {"<ul type=circle><li>w11a</li><li>w11b</li></ul><ul style='list-style-type:square'><li>w11c</li></ul>", "w11a",
       "w11c"},
  };
  // Paired with the runs by position; the assertion below keeps both tables at the same length.
  const THtmlEditorListStyle kStyles[] = {helsUpperRoman, helsSquare, helsDecimalLeadingZero, helsNone,
                                          helsLowerAlpha, helsCircle, helsDecimal, helsUpperAlpha, helsLowerRoman,
                                          helsAutomatic, helsDisc};
  static_assert(std::size(kStyles) == std::size(kRuns));
  QJsonArray Cases;
  QString Printed;  // the lists after the first step, whose markers Chromium prints
  QHash<QString, int> Ours;  // word -> the ordinal of its item in our tree
  QHash<QString, int> Before;  // word -> its number in the original list
  // Every numbered item by the first word of its text.
  auto Ordinals = [](const THtmlDomDocument& ADoc, QHash<QString, int>& AOut) {
    // An item's texts are joined before the first word is taken, so words inside i or b are found
    // too: the item with "w9a w9b" is entered as w9a. Items without an ordinal, such as bullets,
    // are left out.
    for (THtmlNode* Item : EdAllNodes(ADoc.Root())) {
      int Ordinal = 0;
      if (!Item->IsElement(u"li") || !ListItemOrdinal(Item->Parent, Item, Ordinal)) continue;
      QString Text;
      for (const THtmlNode* N : EdAllNodes(Item))
        if (N->Kind == hnText) Text += N->Text;
      AOut.insert(Text.simplified().section(u' ', 0, 0), Ordinal);
    }
  };
  for (size_t Run = 0; Run < std::size(kRuns); ++Run) {
    const TRun& R = kRuns[Run];
    const QString Source = QString::fromUtf8(R.Html);
    QJsonArray Steps;
    // Each run is done twice on fresh copies. Both passes switch to the first kind and then to the
    // second; after that one pass switches the lists off, while the other sets a style.
    for (const bool Styling : {false, true}) {
      const auto Doc = THtmlDomDocument::Parse(Source);
      // Read once from the untouched document, as the second pass would give the same numbers.
      if (!Styling) Ordinals(*Doc, Before);
      const uint64_t A = EdText(*Doc, QString::fromUtf8(R.From))->NodeId;
      const uint64_t B = EdText(*Doc, QString::fromUtf8(R.To))->NodeId;
      // The edit is the argument and so has already happened when this body runs; the HTML and
      // styles recorded here belong to the result of that step.
      auto Step = [&](bool AResult) {
        EXPECT_TRUE(AResult) << R.Html;
        ExpectTreeWhole(*Doc);
        Steps.append(QJsonObject{{QStringLiteral("html"), Doc->ToHtml()},
                                 {QStringLiteral("styles"), ExpectedMarkerStyles(*Doc)}});
      };
      THtmlEditorListKind Kind = helkNone;
      ASSERT_TRUE(QueryListKindById(*Doc, A, 0, B, 1, Kind));
      // The first kind differs from the present one, so that a switch takes place. Paragraphs and
      // mixed ranges go to numbers, then bullets; an ordered list goes to bullets, then numbers.
      // The second kind is then what the range has, and asking for it once more switches it off.
      const THtmlEditorListKind First = Kind == helkNumbered ? helkBullet : helkNumbered;
      const THtmlEditorListKind Second = First == helkNumbered ? helkBullet : helkNumbered;
      Step(ToggleListById(*Doc, A, 0, B, 1, First));
      if (!Styling) {
        // The ordinals and the HTML to print are taken at the same moment, after the first step,
        // so the printed page and the table describe the same lists.
        Ordinals(*Doc, Ours);
        Printed += Doc->ToHtml();
      }
      Step(ToggleListById(*Doc, A, 0, B, 1, Second));
      if (Styling) {
        const THtmlEditorListStyle Style = kStyles[Run];
        Step(SetListStyleById(*Doc, A, 0, B, 1, Style));
        THtmlEditorListStyle Got = helsMixed;
        EXPECT_TRUE(QueryListStyleById(*Doc, A, 0, B, 1, Got));
        if (Style != helsAutomatic) {
          EXPECT_EQ(Got, Style) << R.Html;  // automatic leaves what the list and its type say
        }
      } else {
        Step(ToggleListById(*Doc, A, 0, B, 1, Second));
        // Other documents do not come back as written: items that were there at the start lose
        // their list, and the content of a cell comes back as a paragraph.
        if (!Source.contains(u"<li") && !Source.contains(u"<td")) {
          EXPECT_EQ(Doc->ToHtml(), Source) << "switching off restores the paragraphs";
        }
      }
    }
    Cases.append(QJsonObject{{QStringLiteral("orig"), Source}, {QStringLiteral("steps"), Steps}});
  }
  ASSERT_GE(Ours.size(), 20);

  // For each step the page compares the visible lines with those of the original, and display and
  // marker style with what was asked for. Lines are split at breaks and tabs, trimmed, and dropped
  // when empty, so spacing between paragraphs and cells does not matter. It pushes one expectation
  // and one result per run, covering all steps of that run.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction div(h){const d=document.createElement('div');document.body.appendChild(d);d.innerHTML=h;return d;}\n"
          "const lines=t=>t.split(/[\\n\\t]/).map(s=>s.trim()).filter(s=>s.length);\n"
          "for(const c of cases){const d0=div(c.orig);const text0=lines(d0.innerText);d0.remove();"
          "const want=[],got=[];\n"
          "for(const s of c.steps){const d=div(s.html);const items=[...d.querySelectorAll('li')];"
          "want.push([text0,items.map(()=>'list-item'),s.styles]);"
          "got.push([lines(d.innerText),items.map(li=>getComputedStyle(li).display),"
          "items.map(li=>getComputedStyle(li).listStyleType)]);d.remove();}\n"
          "fvOut.push(JSON.stringify(want));fvOut.push(JSON.stringify(got));}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Without this check a page that did not answer would lead to reads beyond the end of the list.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I)
    EXPECT_EQ(Out[2 * I + 1].toStdString(), Out[2 * I].toStdString())
        << Cases[I].toObject().value(u"orig").toString().toStdString();

  // Chromium prints the numbered lists; pdftotext reads the marker in front of each word.
  const QString Dir = FvTestTempDir();
  const QString Page = Dir + QStringLiteral("/lists.html");
  // The rule on ol>li applies to the item itself and so wins over a style it would inherit from
  // its list, which makes each number print as decimal. Placing the marker inside puts it in the
  // line of the word. Bullet lists are hidden, so their words do not appear.
  ASSERT_TRUE(FvTestWriteFile(Page, (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>"
                                                    "ol{list-style-position:inside}ol>li{list-style-type:decimal}"
                                                    "ul{display:none}</style></head><body>") +
                                     Printed + QStringLiteral("</body></html>"))
                                        .toUtf8()));
  const QString Pdf = Dir + QStringLiteral("/lists.pdf");
  // The browser gets a profile inside the test's own directory and prints without header and
  // footer, whose text would otherwise end up among the words.
  const TFvToolResult PrintedPdf = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--no-pdf-header-footer"), QStringLiteral("--user-data-dir=") + Dir + QStringLiteral("/chromium-profile"),
       QStringLiteral("--print-to-pdf=") + Pdf, QUrl::fromLocalFile(Page).toString()});
  ASSERT_EQ(PrintedPdf.ExitCode, 0) << PrintedPdf.Stderr.toStdString();
  // -layout keeps the words of a line together as printed, and the final dash sends the text to
  // standard output.
  const TFvToolResult Text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
  ASSERT_EQ(Text.ExitCode, 0);
  QHash<QString, int> Theirs;
  // Matches a number, a dot, blanks and a word, for example "-2. w5a". The number has to stand at
  // the start or after a blank, so the tail of some longer word is not taken for a marker.
  static const QRegularExpression kMarker(QStringLiteral("(?<!\\S)(-?\\d+)\\.\\s+(w\\d+[a-e])\\b"));
  for (auto It = kMarker.globalMatch(QString::fromUtf8(Text.Stdout)); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    Theirs.insert(M.captured(2), M.captured(1).toInt());
  }
  // Equal sizes together with the lookup below mean that no number is missing and none is printed
  // that our tree does not have.
  EXPECT_EQ(Theirs.size(), Ours.size()) << Text.Stdout.toStdString();
  for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
    ASSERT_TRUE(Theirs.contains(It.key())) << It.key().toStdString() << " not printed:\n" << Text.Stdout.toStdString();
    EXPECT_EQ(Theirs.value(It.key()), It.value()) << It.key().toStdString();
    // Words that had a number at the start and still have one must have kept it. In the list
    // starting at 5, w3b becomes a bullet and w3c stays 7. A word that was a paragraph before,
    // such as w8d, has no earlier number and is skipped.
    if (Before.contains(It.key())) {
      EXPECT_EQ(It.value(), Before.value(It.key())) << It.key().toStdString() << " keeps its number";
    }
  }
}

}  // namespace
