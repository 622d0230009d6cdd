// Paragraph and line breaks: a table of carets and ranges with the HTML they leave, every False
// result checked to leave ToHtml and Revision as they were, deep and wide documents, and
// Chromium judging that a split keeps the text and the elements it splits.

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Stands on a line that would otherwise be empty. Its text is one U+00A0, so a caret in it can
// have offset 0 or 1. ToHtml is compared with this as a string, so the order and quoting of the
// attributes count.
const QString kPlaceholder =
    QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>");

// "{ph}" in a fixture or an expectation stands for a placeholder span, "{tab}" for a tab span.
QString Html(const char* AText)
{
  // Neither replacement brings in the other's mark, so their order does not matter.
  return QString::fromUtf8(AText)
      .replace(QStringLiteral("{ph}"), kPlaceholder)
      .replace(QStringLiteral("{tab}"), QStringLiteral("<span data-omb-editor-tab=\"1\">\t</span>"));
}

// The node named "t:TEXT", "t:TEXT:N" (the Nth text node with that text) or "e:TAG[:N]".
THtmlNode* Where(const THtmlDomDocument& ADoc, const char* AWhere)
{
  // EditorBreakTest turns this null into id 0, for the case of a node that does not exist.
  if (!AWhere) return nullptr;
  // Decoded and expanded like a fixture, so a name can hold U+00A0 and find the text of a
  // placeholder.
  const QString W = Html(AWhere);
  if (W.startsWith(u"t:")) {
    // The search starts after the colon of the prefix. "t:ab" has no other colon and is all text,
    // while "t:ab:1" gives the text "ab" and the number 1. A text that holds a colon itself cannot
    // be named this way.
    const qsizetype Colon = W.indexOf(u':', 2);
    return Colon < 0 ? EdText(ADoc, W.mid(2)) : EdText(ADoc, W.mid(2, Colon - 2), W.mid(Colon + 1).toInt());
  }
  return EdLocate(ADoc, W);
}

// Kind, tag, attributes and text of every node, for comparing a tree with its re-parse; as in
// any serialisation, empty texts vanish and neighbouring texts run together.
QString Dump(const THtmlNode* ARoot)
{
  QString Out;
  // An explicit stack instead of recursion, so a deep tree does not use up the call stack. The
  // number beside each node is its depth, written as leading blanks so that two trees with the
  // same nodes nested differently give different dumps.
  std::vector<std::pair<const THtmlNode*, int>> Stack{{ARoot, 0}};
  while (!Stack.empty()) {
    const auto [N, Depth] = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText) {
      // The parser has nothing to make an empty text from, so it would be missing from the
      // re-parsed tree.
      if (N->Text.isEmpty()) continue;
      // Looks at the last line written. When that is a text line of the same depth, it belongs to
      // the sibling just before, as an element in between would have put its own line there. The
      // new text then goes on the end of it: neighbours "a" and "b" give one line ending in "|ab".
      // The first line, which is the root's, has no line feed before it and is left alone.
      if (Out.endsWith(u'\n') && Out.lastIndexOf(u'\n', -2) >= 0) {
        const QString Line = QString(Depth, u' ') + QString::number(hnText) + u'|';
        const qsizetype Start = Out.lastIndexOf(u'\n', -2) + 1;
        if (QStringView(Out).mid(Start).startsWith(Line)) {
          // Takes off the line feed that closed the earlier text; it comes back after the joined
          // one.
          Out.chop(1);
          Out += N->Text + u'\n';
          continue;
        }
      }
    }
    Out += QString(Depth, u' ') + QString::number(N->Kind) + N->TagName;
    for (const THtmlAttribute& A : N->Attributes) Out += u' ' + A.Name + u'=' + A.Value;
    Out += u'|' + N->Text + u'\n';
    // Pushed from last to first, so the first child is popped next and the lines come out in
    // document order. Joining neighbouring texts depends on that order.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back({N->Children[I].get(), Depth + 1});
  }
  return Out;
}

// What must hold after an edit, whether it was made or refused: children point back to their
// parent, node ids are set and unique, and the tree is one that its own HTML gives again. The last
// catches nesting that looks right in memory but that the parser would build differently.
void ExpectWholeTree(THtmlDomDocument& ADoc)
{
  QSet<uint64_t> Ids;
  for (const THtmlNode* N : EdAllNodes(ADoc.Root())) {
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
    EXPECT_NE(N->NodeId, 0u);
    EXPECT_FALSE(Ids.contains(N->NodeId)) << "id " << N->NodeId << " twice";
    Ids.insert(N->NodeId);
  }
  const auto Again = THtmlDomDocument::Parse(ADoc.ToHtml());
  EXPECT_EQ(Dump(Again->Root()).toStdString(), Dump(ADoc.Root()).toStdString()) << "re-parses to the same tree";
}

// One break and what it leaves. A null End makes a caret of Start and StartOffset, and EndOffset
// is then ignored. Rows with Result false leave Expected and Caret null, as the document is
// compared with its earlier self instead.
struct TBreakCase {
  const char* Name;
  bool Line;  // line break instead of paragraph break
  const char* Html;
  const char* Start;  // see Where; null: id 0
  int StartOffset;
  const char* End;  // null: the start position
  int EndOffset;
  bool Result;
  const char* Expected;  // ToHtml afterwards
  const char* Caret;     // text of the caret node
  // Zero is the start of the text after the break. The rows that give another number are empty
  // list items taken out of their list, where the caret keeps the offset it had.
  int CaretOffset = 0;
};

// gtest finds this by its argument type. Without it a case would be shown as the raw bytes of the
// struct, pointers included.
void PrintTo(const TBreakCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// A split block keeps its source spelling in the first half, while the second is written anew, so
// class=k gets quotes there. A table cell stays one cell: its inline content is wrapped in two p
// elements. Text beside a block in a cell, or straight in the body, is refused. A half left with
// no text gets a placeholder. A list item without visible content leaves its list instead of
// splitting: of the items a, empty and c, the middle one becomes a p between two ol lists, and c
// gets value 3 to keep its number.
const TBreakCase kCases[] = {
    {"MiddleOfParagraph", false, "<p class=k id=i>abcd</p>", "t:abcd", 2, nullptr, 0, true,
     "<p class=k id=i>ab</p><p class=\"k\" id=\"i\">cd</p>", "cd"},
    {"EndOfParagraph", false, "<p>ab</p>", "t:ab", 2, nullptr, 0, true, "<p>ab</p><p>{ph}</p>", "\u00A0"},
    {"StartOfParagraph", false, "<p>ab</p>", "t:ab", 0, nullptr, 0, true, "<p>{ph}</p><p>ab</p>", "ab"},
    {"HeadingSplitsBold", false, "<h2>a<b class=x>bc</b>d</h2>", "t:bc", 1, nullptr, 0, true,
     "<h2>a<b class=x>b</b></h2><h2><b class=\"x\">c</b>d</h2>", "c"},
    {"LeadingBlanksBecomeOneNbsp", false, "<p>ab  cd</p>", "t:ab  cd", 2, nullptr, 0, true,
     "<p>ab</p><p>\u00A0cd</p>", "\u00A0cd"},
    {"LeadingTabStays", false, "<pre>ab\tcd</pre>", "t:ab\tcd", 2, nullptr, 0, true, "<pre>ab</pre><pre>\tcd</pre>",
     "\tcd"},
    {"ListItemWithContent", false, "<ul><li value=3>ab</li></ul>", "t:ab", 1, nullptr, 0, true,
     "<ul><li value=3>a</li><li value=\"3\">b</li></ul>", "b"},
    {"InlineCellBecomesTwoParagraphs", false, "<table><tr><td>a<i>bc</i></td></tr></table>", "t:bc", 1, nullptr, 0,
     true, "<table><tr><td><p>a<i>b</i></p><p><i>c</i></p></td></tr></table>", "c"},
    {"CellEndGivesPlaceholder", false, "<table><tr><td>ab</td></tr></table>", "t:ab", 2, nullptr, 0, true,
     "<table><tr><td><p>ab</p><p>{ph}</p></td></tr></table>", "\u00A0"},
    {"ParagraphInCellSplitsItself", false, "<table><tr><td><p>ab</p></td></tr></table>", "t:ab", 1, nullptr, 0, true,
     "<table><tr><td><p>a</p><p>b</p></td></tr></table>", "b"},
    {"CellWithBlockChildRefused", false, "<table><tr><td>ab<div>c</div></td></tr></table>", "t:ab", 1, nullptr, 0,
     false, nullptr, nullptr},
    {"CellWithNestedTableRefused", false,
     "<table><tr><td>ab<table><tr><td>x</td></tr></table></td></tr></table>", "t:ab", 1, nullptr, 0, false, nullptr,
     nullptr},
    {"TextInBodyRefused", false, "ab<p>c</p>", "t:ab", 1, nullptr, 0, false, nullptr, nullptr},
    {"UnknownNodeRefused", false, "<p>ab</p>", nullptr, 0, nullptr, 0, false, nullptr, nullptr},
    {"OffsetBeyondTextRefused", false, "<p>ab</p>", "t:ab", 3, nullptr, 0, false, nullptr, nullptr},
    {"PositionBeforeBrNormalisesOntoAtomRefused", false, "<p><br></p>", "e:p", 0, nullptr, 0, false, nullptr,
     nullptr},
    {"ElementPositionNormalisesOntoText", false, "<div><p>ab</p></div>", "e:div", 0, nullptr, 0, true,
     "<div><p>{ph}</p><p>ab</p></div>", "ab"},
    {"ScaffoldGoesUpToTheRoot", false, "<div data-omb-editor-scaffold=1><p data-omb-editor-scaffold=1>ab</p></div>",
     "t:ab", 1, nullptr, 0, true, "<div><p>a</p><p>b</p></div>", "b"},
    {"EmptyParagraphOfPlaceholder", false, "<p>{ph}</p>", "t:\u00A0", 0, nullptr, 0, true, "<p>{ph}</p><p>{ph}</p>",
     "\u00A0"},
    {"EndOfPlaceholder", false, "<p>{ph}</p>", "t:\u00A0", 1, nullptr, 0, true, "<p>{ph}</p><p>{ph}</p>", "\u00A0"},
    {"EndOfPlaceholderBeforeText", false, "<p>{ph}<b>x</b></p>", "t:\u00A0", 1, nullptr, 0, true,
     "<p>{ph}</p><p>{ph}<b>x</b></p>", "\u00A0"},
    {"PlaceholderAfterLineBreakKeepsEmptyLine", false, "<p>ab<br>{ph}</p>", "t:\u00A0", 0, nullptr, 0, true,
     "<p>ab<br>{ph}</p><p>{ph}</p>", "\u00A0"},
    {"EndOfPlaceholderAfterLineBreak", false, "<p>ab<br>{ph}</p>", "t:\u00A0", 1, nullptr, 0, true,
     "<p>ab<br>{ph}</p><p>{ph}</p>", "\u00A0"},
    {"PlaceholderAfterOnlyLineBreak", false, "<h3><br>{ph}</h3>", "t:\u00A0", 0, nullptr, 0, true,
     "<h3><br>{ph}</h3><h3>{ph}</h3>", "\u00A0"},
    {"PlaceholderAfterLineBreakInBold", false, "<p><b>ab<br>{ph}</b></p>", "t:\u00A0", 0, nullptr, 0, true,
     "<p><b>ab<br>{ph}</b></p><p><b>{ph}</b></p>", "\u00A0"},
    {"StartOfLineAfterLineBreak", false, "<p>ab<br>cd</p>", "t:cd", 0, nullptr, 0, true,
     "<p>ab<br>{ph}</p><p>cd</p>", "cd"},
    {"EndBeforeTrailingBreakDropsIt", false, "<p>ab<br></p>", "t:ab", 2, nullptr, 0, true, "<p>ab</p><p>{ph}</p>",
     "\u00A0"},
    {"MiddleBeforeTrailingBreakKeepsIt", false, "<p>ab<br></p>", "t:ab", 1, nullptr, 0, true, "<p>a</p><p>b<br></p>",
     "b"},
    {"EndBeforeTwoBreaksKeepsBoth", false, "<p>ab<br><br></p>", "t:ab", 2, nullptr, 0, true,
     "<p>ab</p><p>{ph}<br><br></p>", "\u00A0"},
    {"BlankAfterTrailingBreakIsEndOfLine", false, "<p><i>ab</i><br> \n</p>", "t: \n", 1, nullptr, 0, true,
     "<p><i>ab</i></p><p>{ph} \n</p>", "\u00A0"},
    {"BlankAfterTrailingBreakInPreIsALine", false, "<pre>ab<br> </pre>", "t: ", 1, nullptr, 0, true,
     "<pre>ab<br>{ph} </pre><pre>{ph}</pre>", "\u00A0"},
    {"CellEndBeforeTrailingBreak", false, "<table><tr><td>ab<br></td></tr></table>", "t:ab", 2, nullptr, 0, true,
     "<table><tr><td><p>ab</p><p>{ph}</p></td></tr></table>", "\u00A0"},
    {"PlaceholderAfterLineBreakInCell", false, "<table><tr><td>ab<br>{ph}</td></tr></table>", "t:\u00A0", 0, nullptr,
     0, true, "<table><tr><td><p>ab<br>{ph}</p><p>{ph}</p></td></tr></table>", "\u00A0"},
    {"LastEmptyItemLeavesList", false, "<ul><li>a</li><li>b</li><li>{ph}</li></ul><p>z</p>", "t:\u00A0", 0, nullptr, 0,
     true, "<ul><li>a</li><li>b</li></ul><p>{ph}</p><p>z</p>", "\u00A0"},
    {"MiddleEmptyItemSplitsNumberedList", false, "<ol><li>a</li><li>{ph}</li><li>c</li></ol>", "t:\u00A0", 1,
     nullptr, 0, true, "<ol><li>a</li></ol><p>{ph}</p><ol><li value=\"3\">c</li></ol>", "\u00A0", 1},
    {"FirstEmptyItemGoesBeforeList", false, "<ul class=u><li class=c data-omb-editor-scaffold=1>  </li><li>b</li></ul>",
     "t:  ", 2, nullptr, 0, true, "<p class=\"c\">  </p><ul class=\"u\"><li>b</li></ul>", "  ", 2},
    {"OnlyEmptyItemReplacesList", false, "<div><ul>\n<li>{ph}</li></ul></div>", "t:\u00A0", 0, nullptr, 0, true,
     "<div>\n<p>{ph}</p></div>", "\u00A0"},
    {"EmptyNestedItemOutdents", false, "<ul><li>a<ul><li>{ph}</li></ul></li></ul>", "t:\u00A0", 0, nullptr, 0, true,
     "<ul><li>a</li><li>{ph}</li></ul>", "\u00A0"},
    {"EmptyNestedItemOutdentRefused", false, "<div><li>a<ul><li>{ph}</li></ul></li></div>", "t:\u00A0", 0, nullptr, 0,
     false, nullptr, nullptr},
    {"EmptyItemOutsideListRefused", false, "<li>{ph}</li>", "t:\u00A0", 0, nullptr, 0, false, nullptr, nullptr},
    {"InsideTabSpanSplitsAfterIt", false, "<p>a{tab}b</p>", "t:\t", 1, nullptr, 0, true, "<p>a{tab}</p><p>b</p>", "b"},
    {"InsideTabSpanAtStartSplitsBeforeIt", false, "<h1>a{tab}b</h1>", "t:\t", 0, nullptr, 0, true,
     "<h1>a</h1><h1>{ph}{tab}b</h1>", "\u00A0"},
    {"InsideLoneTabSpan", false, "<p><i>{tab}</i></p>", "t:\t", 1, nullptr, 0, true,
     "<p><i>{tab}</i>{ph}</p><p><i>{ph}</i></p>", "\u00A0"},
    {"CellMarkedAsTabSplitsInside", false, "<table><tr><td data-omb-editor-tab=1>ab</td></tr></table>", "t:ab", 1,
     nullptr, 0, true, "<table><tr><td data-omb-editor-tab=1><p>a</p><p>b</p></td></tr></table>", "b"},
    {"BlockMarkedAsTabSplitsItself", false, "<p data-omb-editor-tab=1>ab</p>", "t:ab", 1, nullptr, 0, true,
     "<p data-omb-editor-tab=1>a</p><p data-omb-editor-tab=\"1\">b</p>", "b"},
    {"LineBreakAfterTabSpan", true, "<p>a{tab}b</p>", "t:\t", 1, nullptr, 0, true, "<p>a{tab}<br>b</p>", "b"},
    {"LineBreakMiddle", true, "<p>abcd</p>", "t:abcd", 2, nullptr, 0, true, "<p>ab<br>cd</p>", "cd"},
    {"LineBreakEnd", true, "<p>ab</p>", "t:ab", 2, nullptr, 0, true, "<p>ab<br>{ph}</p>", "\u00A0"},
    {"LineBreakBeforePlaceholder", true, "<p>{ph}</p>", "t:\u00A0", 1, nullptr, 0, true, "<p><br>{ph}</p>", "\u00A0"},
    {"LineBreakInUsedPlaceholderAtCaret", true,
     "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">abc</span></p>", "t:abc", 1, nullptr, 0,
     true, "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">a<br>bc</span></p>", "bc"},
    {"LineBreakInBody", true, "ab", "t:ab", 1, nullptr, 0, true, "a<br>b", "b"},
    {"LineBreakKeepsScaffold", true, "<p data-omb-editor-scaffold=1>ab</p>", "t:ab", 0, nullptr, 0, true,
     "<p data-omb-editor-scaffold=1><br>ab</p>", "ab"},
    {"LineBreakNeedsTextPosition", true, "<p>ab</p>", "e:p", 0, nullptr, 0, false, nullptr, nullptr},
    {"LineBreakOffsetOutside", true, "<p>ab</p>", "t:ab", -1, nullptr, 0, false, nullptr, nullptr},
};

class EditorBreakTest : public testing::TestWithParam<TBreakCase> {};

// One body for both kinds of break and both outcomes. The fixture is looked up by text, the break
// is asked for by id, and the checks then part on whether the call was meant to be refused.
TEST_P(EditorBreakTest, Break)
{
  const TBreakCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(Html(C.Html));
  // Text and revision are noted before the call, to compare with after a refusal.
  const QString Before = Doc->ToHtml();
  const uint64_t Revision = Doc->Revision();
  const THtmlNode* S = Where(*Doc, C.Start);
  const THtmlNode* E = C.End ? Where(*Doc, C.End) : S;
  // A name that finds nothing is a mistake in the row. Without this stop it would turn into id 0
  // and pass for the unknown node that a null Start asks for.
  ASSERT_TRUE(!C.Start || S) << "fixture";
  const uint64_t SId = S ? S->NodeId : 0, EId = E ? E->NodeId : 0;
  const int EOff = C.End ? C.EndOffset : C.StartOffset;
  // Start values that neither outcome may leave behind. A refusal has to set the caret to null and
  // the offset to 0, and one that just returned false would be noticed.
  THtmlNode* Caret = Doc->Root();
  int Offset = -1;
  const bool Result = C.Line ? InsertLineBreakById(*Doc, SId, C.StartOffset, EId, EOff, Caret, Offset)
                             : InsertParagraphBreakById(*Doc, SId, C.StartOffset, EId, EOff, Caret, Offset);
  // Ends the test on a mismatch, because the checks below depend on which outcome it was. The HTML
  // in the message shows what an unexpected success did.
  ASSERT_EQ(Result, C.Result) << Doc->ToHtml().toStdString();
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(Doc->Revision(), Revision);
    // Work that was begun and then taken back must not leave the document marked as changed.
    EXPECT_FALSE(Doc->Modified());
    EXPECT_TRUE(Caret == nullptr && Offset == 0);
    ExpectWholeTree(*Doc);
    return;
  }
  EXPECT_EQ(Doc->ToHtml().toStdString(), Html(C.Expected).toStdString());
  // The revision has to grow, but by how much is left open, since one break may consist of several
  // changes to the tree.
  EXPECT_GT(Doc->Revision(), Revision);
  ASSERT_TRUE(Caret);
  // Compared by its text, as the caret may be in a node that the break created and the fixture
  // cannot name.
  EXPECT_EQ(Caret->Text, Html(C.Caret));
  EXPECT_EQ(Offset, C.CaretOffset);
  EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret) << "the caret is numbered and attached";
  ExpectWholeTree(*Doc);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorBreakTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Blanks that start the second block become one U+00A0 and the text is flagged for typing,
// which turns it back; a text that already starts visibly is left unflagged.
TEST(EditorBreaks, LeadingBlanksFlagged)
{
  // Split at 2, "ab   cd" leaves three blanks at the start of the second block and "ef gh" leaves
  // one. The last split, of "ef" at 1, leaves none, which is the case without the flag.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>ab   cd</p><p>ef gh</p>"));
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  ASSERT_TRUE(InsertParagraphBreakById(*Doc, EdText(*Doc, u"ab   cd")->NodeId, 2, EdText(*Doc, u"ab   cd")->NodeId, 2,
                                       Caret, Offset));
  EXPECT_EQ(Caret->Text, QStringLiteral(" cd"));
  EXPECT_TRUE(Caret->EditorLeadingSpace);
  {
    // A rolled-back edit puts back a copy of the tree: the copy keeps the flag.
    const uint64_t Id = Caret->NodeId;
    // Made before the text is changed, since it restores the state it finds here.
    THtmlEditRollback Rollback(*Doc);
    SetNodeText(*Doc, Caret, QStringLiteral("x"));
    Rollback.Restore();
    ASSERT_TRUE(Doc->FindNodeById(Id));
    EXPECT_TRUE(Doc->FindNodeById(Id)->EditorLeadingSpace);
    // The tree now holds other node objects, so the old pointer must not be used again. The id,
    // noted before the change, leads to the node that took its place.
    Caret = Doc->FindNodeById(Id);
  }
  ASSERT_TRUE(InsertParagraphBreakById(*Doc, EdText(*Doc, u"ef gh")->NodeId, 2, EdText(*Doc, u"ef gh")->NodeId, 2,
                                       Caret, Offset));
  EXPECT_EQ(Caret->Text, QStringLiteral(" gh"));
  // "ef" is the first half left by the split just above, so this one depends on the order of the
  // calls.
  ASSERT_TRUE(InsertParagraphBreakById(*Doc, EdText(*Doc, u"ef")->NodeId, 1, EdText(*Doc, u"ef")->NodeId, 1, Caret,
                                       Offset));
  EXPECT_EQ(Caret->Text, QStringLiteral("f"));
  EXPECT_FALSE(Caret->EditorLeadingSpace);
}

// A selection is deleted first; when the break is then refused, the deletion is undone too.
TEST(EditorBreaks, SelectionDeletedOrEverythingKept)
{
  // Both ends are given in these rows, and the end may lie before the start.
  struct TCase {
    const char* Name;
    bool Line;
    const char* Html;
    const char* Start;
    int StartOffset;
    const char* End;
    int EndOffset;
    bool Result;
    const char* Expected;
  };
  // The first row has its ends the wrong way round, 4 and then 2, and must still delete "cd". In
  // the refused rows the deletion alone would work, but the break has no block to split: the text
  // is straight in the body, or in a cell that also holds a p.
  const TCase kRangeCases[] = {
      {"ParagraphBreakInOneText", false, "<p>abcdef</p>", "t:abcdef", 4, "t:abcdef", 2, true, "<p>ab</p><p>ef</p>"},
      {"LineBreakInOneText", true, "<p>abcdef</p>", "t:abcdef", 2, "t:abcdef", 4, true, "<p>ab<br>ef</p>"},
      {"RefusedAfterDeletionInBody", false, "abcdef<p>x</p>", "t:abcdef", 1, "t:abcdef", 3, false, nullptr},
      {"RefusedAfterDeletionInBlockCell", false, "<table><tr><td>abcd<p>x</p></td></tr></table>", "t:abcd", 1,
       "t:abcd", 3, false, nullptr},
  };
  for (const TCase& C : kRangeCases) {
    SCOPED_TRACE(C.Name);
    const auto Doc = THtmlDomDocument::Parse(Html(C.Html));
    const QString Before = Doc->ToHtml();
    THtmlNode* Caret = Doc->Root();
    int Offset = -1;
    // Ids and not pointers are kept across the call, because undoing a deletion can put other node
    // objects in the tree.
    const uint64_t S = Where(*Doc, C.Start)->NodeId, E = Where(*Doc, C.End)->NodeId;
    const bool Result = C.Line ? InsertLineBreakById(*Doc, S, C.StartOffset, E, C.EndOffset, Caret, Offset)
                               : InsertParagraphBreakById(*Doc, S, C.StartOffset, E, C.EndOffset, Caret, Offset);
    ASSERT_EQ(Result, C.Result);
    if (!Result) {
      EXPECT_EQ(Doc->ToHtml(), Before);
      // A document fresh from Parse is at revision 0, so the undone deletion has to give back the
      // number as well as the text.
      EXPECT_EQ(Doc->Revision(), 0u);
      EXPECT_FALSE(Doc->Modified());
      EXPECT_TRUE(Caret == nullptr && Offset == 0);
      ASSERT_TRUE(Doc->FindNodeById(S)) << "the ids still find the restored nodes";
      // Looking up by id and looking up by the full original wording must lead to the same text
      // again, with the deleted letters back in it.
      EXPECT_EQ(Doc->FindNodeById(S)->Text, Where(*Doc, C.Start)->Text);
      continue;
    }
    EXPECT_EQ(Doc->ToHtml().toStdString(), C.Expected);
    ASSERT_TRUE(Caret);
    // Both accepted rows delete "cd" from "abcdef", so the caret text is "ef" for either kind of
    // break.
    EXPECT_EQ(Caret->Text, QStringLiteral("ef"));
    ExpectWholeTree(*Doc);
  }
}

// The caret 10^4 elements deep and a paragraph of 2 x 10^4 children: the split is iterative and
// moves each node once.
TEST(EditorBreaks, DeepAndWideSplits)
{
  // Deeper than the parser nests: built by hand.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>x</p>"));
  THtmlNode* At = EdElement(*Doc, u"p");
  // Each span goes into the one before it, so At ends up 10000 levels below the paragraph and the
  // text hangs at the very bottom.
  for (int I = 0; I < 10000; ++I) {
    auto Span = std::make_unique<THtmlNode>(hnElement);
    Span->TagName = QStringLiteral("span");
    Span->SyntaxModified = true;
    At = At->AppendChild(std::move(Span));
  }
  THtmlNode* T = At->AppendChild(CreateTextNode(QStringLiteral("abcd"), nullptr));
  // The spans and the text were added by hand after parsing. They are numbered here because the
  // break finds its text by id.
  Doc->AssignNodeIds(Doc->Root());
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  ASSERT_TRUE(InsertParagraphBreakById(*Doc, T->NodeId, 2, T->NodeId, 2, Caret, Offset));
  ASSERT_TRUE(Caret);
  EXPECT_EQ(Caret->Text, QStringLiteral("cd"));
  int Depth = 0;
  // Climbs from the caret as far as the spans go. The second half must be nested as deeply as the
  // first, so a break that cloned just part of the chain would stop short.
  for (const THtmlNode* N = Caret->Parent; N && N->TagName == u"span"; N = N->Parent) ++Depth;
  EXPECT_EQ(Depth, 10000);
  int Spans = 0;
  // Adds 1 for a span and 0 for other nodes. The 10000 spans of the first half and their copies in
  // the second make 20000.
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) Spans += N->TagName == u"span";
  EXPECT_EQ(Spans, 20000) << "every span on the way split";

  QString Wide = QStringLiteral("<p>");
  // Each turn adds a text and a br, so the paragraph has 20000 children and "w5000" stands in the
  // middle.
  for (int I = 0; I < 10000; ++I) Wide += QStringLiteral("w%1<br>").arg(I);
  Wide += QStringLiteral("</p>");
  const auto Doc2 = THtmlDomDocument::Parse(Wide);
  T = EdText(*Doc2, u"w5000");
  ASSERT_TRUE(InsertParagraphBreakById(*Doc2, T->NodeId, 1, T->NodeId, 1, Caret, Offset));
  // The caret text is a direct child of the new paragraph, so two steps up is the element that
  // holds both halves.
  const THtmlNode* Body = Caret->Parent->Parent;
  ASSERT_EQ(Body->Children.size(), 2u);
  // The cut falls after the "w" of "w5000". Before it stand w0 to w4999 with their brs, 10000
  // nodes, and the "w" makes 10001. After it come "5000", its br and 4999 more pairs: 1 + 1 + 9998
  // = 10000.
  EXPECT_EQ(Body->Children[0]->Children.size(), 10001u) << "5000 texts and brs before, and w";
  EXPECT_EQ(Body->Children[1]->Children.size(), 10000u) << "0, the brs and texts after";
  // Done for the wide document and not for the deep one, which the parser would not nest as deeply
  // when reading its HTML back.
  ExpectWholeTree(*Doc2);
}

// Chromium splits the same block at the same place itself (a Range from the caret to the end of
// the block, extracted and put after it), or splits the text around a new "br"; our HTML must
// give the same innerText and the same elements, tags and attributes, once the placeholders are
// taken out of both.
TEST(EditorBreaksOracle, SplitsAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // Between them these have blocks with attributes, inline elements inside one another, a run of
  // blanks, a pre with a tab and a line feed, a character of two UTF-16 units, and table cells.
  // They are the places where the two splits could differ.
  const char* const kDocs[] = {
      "<p class=a id=x>one two<b>three</b> four</p>",
      "<h1 style=\"color:red\">He<i>ad <u>ing</u></i></h1><h3>x y</h3>",
      "<ul><li>first</li><li title=t><b>sec</b>ond</li></ul><ol start=4><li>n<i>u</i>m</li></ol>",
      "<blockquote>quo  te<br>more</blockquote><pre>pre\tformatted\nline</pre>",
      "<div>d\xF0\x9F\x98\x80v <span lang=de>sp an</span></div>",
      "<table><tr><td>cell <b>bold</b> text</td><th>head</th></tr></table>",
  };
  QJsonArray Cases;
  for (const char* Source : kDocs) {
    const QString Original = QString::fromUtf8(Source);
    const auto Probe = THtmlDomDocument::Parse(Original);
    // Measured on a separate parse, because each break changes the document it is made in. The
    // loops below take a fresh document for each caret.
    std::vector<int> Lengths;
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) Lengths.push_back(int(N->Text.size()));
    // Offsets run from 0 up to and including the length, so a text of three letters gives four
    // carets.
    for (int K = 0; K < int(Lengths.size()); ++K)
      for (int Offset = 0; Offset <= Lengths[size_t(K)]; ++Offset) {
        const auto Doc = THtmlDomDocument::Parse(Original);
        THtmlNode* T = nullptr;
        // K has to mean the same text in Lengths, here and in the script, whose texts() also
        // passes over empty ones. If the countings drifted apart, the two sides would be split in
        // different places.
        for (THtmlNode* N : EditableTextNodes(*Doc))
          if (EditableTextNodeLogicalIndex(*Doc, N->NodeId) == K) T = N;
        THtmlNode* Caret = nullptr;
        int CaretOffset = 0;
        if (Offset > 0 && T->Text[Offset - 1].isHighSurrogate()) continue;  // JSON carries no lone halves
        // A "pre" whose text starts with a line feed loses it when the HTML is parsed again: the
        // serialiser writes no extra line feed there yet.
        if (T->Parent->TagName == u"pre" && T->Text.mid(Offset).startsWith(u'\n')) continue;
        const bool Done = InsertParagraphBreakById(*Doc, T->NodeId, Offset, T->NodeId, Offset, Caret, CaretOffset);
        // A refused break gives no HTML to compare and is left out. The count after the loops
        // notices if too many are lost this way.
        if (Done)
          Cases.append(QJsonObject{{QStringLiteral("orig"), Original}, {QStringLiteral("k"), K},
                                   {QStringLiteral("o"), Offset}, {QStringLiteral("ours"), Doc->ToHtml()},
                                   {QStringLiteral("line"), false}});
        // Ids come from the source, so the same text node has the same id in a second parse.
        const auto LineDoc = THtmlDomDocument::Parse(Original);
        const uint64_t Id = T->NodeId;
        // Doc may have been split by now, so the line break works on its own parse. It becomes a
        // case of its own, told apart by "line".
        if (InsertLineBreakById(*LineDoc, Id, Offset, Id, Offset, Caret, CaretOffset))
          Cases.append(QJsonObject{{QStringLiteral("orig"), Original}, {QStringLiteral("k"), K},
                                   {QStringLiteral("o"), Offset}, {QStringLiteral("ours"), LineDoc->ToHtml()},
                                   {QStringLiteral("line"), true}});
      }
  }
  // Keeps the test from passing for want of cases, as it would if most breaks were refused or no
  // texts were found.
  ASSERT_GT(Cases.size(), 200);
  // For each case the script finds the k-th text in the original and climbs to the nearest block
  // or cell. The content of a cell is first wrapped in a p, as our break does. A line break splits
  // the text and puts a br between. A paragraph break extracts from the caret to the end of the
  // block, which clones the elements cut through, puts the result after the block and turns
  // leading blanks into one U+00A0. shape() then takes out the placeholders and returns text and
  // elements, first for Chromium's version, then for ours.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction texts(r){const w=document.createTreeWalker(r,NodeFilter.SHOW_TEXT);const a=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)a.push(n);return a;}\n"
          "function div(h){const d=document.createElement('div');document.body.appendChild(d);"
          "d.innerHTML=h;return d;}\n"
          "const blocks=new Set(['P','DIV','LI','BLOCKQUOTE','PRE','H1','H2','H3','H4','H5','H6']);\n"
          "function shape(d){d.querySelectorAll('[data-omb-editor-placeholder]').forEach(e=>e.remove());"
          "const el=[];d.querySelectorAll('*').forEach(e=>el.push(e.tagName+"
          "Array.from(e.attributes).map(a=>' '+a.name+'='+a.value).join('')));"
          "return {text:d.innerText,elements:el};}\n"
          "for(const c of cases){const d=div(c.orig);const t=texts(d)[c.k];let b=t.parentNode;"
          "while(b!==d&&!blocks.has(b.tagName)&&b.tagName!=='TD'&&b.tagName!=='TH')b=b.parentNode;"
          "if(!c.line&&(b.tagName==='TD'||b.tagName==='TH')){const p=document.createElement('p');"
          "while(b.firstChild)p.appendChild(b.firstChild);b.appendChild(p);b=p;}"
          "if(c.line){t.splitText(c.o);t.after(document.createElement('br'));}else{"
          "const r=document.createRange();r.setStart(t,c.o);r.setEndAfter(b);"
          "const f=r.extractContents();const second=f.firstChild;b.after(second);"
          "const first=document.createTreeWalker(second,NodeFilter.SHOW_TEXT).nextNode();"
          "if(first&&first.data.startsWith(' '))first.data='\\u00A0'+first.data.replace(/^ +/,'');}"
          "const want=shape(d);d.remove();const o=div(c.ours);const got=shape(o);o.remove();"
          "fvOut.push(JSON.stringify(want));fvOut.push(JSON.stringify(got));}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Two answers come back for each case, and the loop below reads both by index, so a short list
  // has to stop the test here.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject C = Cases[I].toObject();
    // Even places hold Chromium's shape, odd ones ours. The message names text, offset and kind of
    // break, enough to repeat a single failing case by hand.
    EXPECT_EQ(Out[2 * I + 1], Out[2 * I]) << C.value(u"orig").toString().toStdString() << " text "
                                          << C.value(u"k").toInt() << " offset " << C.value(u"o").toInt()
                                          << (C.value(u"line").toBool() ? " line" : "")
                                          << " ours: " << C.value(u"ours").toString().toStdString();
  }
}

// Enter on the empty line a "br" made, or at the start of the line after one: Chromium's own
// insertParagraph in a contenteditable keeps that line, so every block must be as tall in our
// HTML as in Chromium's result, with as many blocks. A "br" that ends a block makes no line.
TEST(EditorBreaksOracle, LineAfterBreakStaysAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // The two sides start from different HTML for the same lines: where ours has a placeholder on
  // the empty line, Chromium's has a second br. Each side therefore has its own caret as well.
  struct TCase {
    const char* Name;
    const char* Ours;  // with "{ph}"
    const char* Caret;
    int Offset;
    const char* Chromium;  // the same lines as Chromium writes them
    // The numbers are followed from the editable element downwards: "0.2" is the third child of
    // the first child, which in the row StartOfTextLine is the text "cd".
    const char* ChromiumCaret;  // a path of child indices below the editable element
    // Counts children when the path ends at an element and characters when it ends at a text. With
    // path "0" and offset 2 the caret stands after "ab" and the first br.
    int ChromiumOffset;
  };
  // In the first rows a br has opened a line, which must survive the split. For "ab", br, "cd"
  // with the caret before "cd", Chromium leaves a block of two lines and one of one line. Ours
  // needs a placeholder after the br for that, since a br at the end of a block adds no height.
  const TCase kLineCases[] = {
      {"PlaceholderLine", "<p>ab<br>{ph}</p>", "t:\u00A0", 0, "<p>ab<br><br></p>", "0", 2},
      {"EndOfPlaceholderLine", "<p>ab<br>{ph}</p>", "t:\u00A0", 1, "<p>ab<br><br></p>", "0", 2},
      {"TwoEmptyLines", "<div>ab<br><br>{ph}</div>", "t:\u00A0", 0, "<div>ab<br><br><br></div>", "0", 3},
      {"StartOfTextLine", "<p>ab<br>cd</p>", "t:cd", 0, "<p>ab<br>cd</p>", "0.2", 0},
      {"LineInBoldHeading", "<h3><b>ab<br>{ph}</b></h3>", "t:\u00A0", 0, "<h3><b>ab<br><br></b></h3>", "0.0", 2},
      {"LineInListItem", "<ul><li>ab<br>{ph}</li></ul>", "t:\u00A0", 0, "<ul><li>ab<br><br></li></ul>", "0.0", 2},
      // A "br" that ends a block makes no line of its own, before the split or after it.
      {"EndBeforeTrailingBreak", "<p>ab<br></p>", "t:ab", 2, "<p>ab<br></p>", "0.0", 2},
      {"StartBeforeTrailingBreak", "<p>ab<br></p>", "t:ab", 0, "<p>ab<br></p>", "0.0", 0},
      {"MiddleBeforeTrailingBreak", "<p>ab<br></p>", "t:ab", 1, "<p>ab<br></p>", "0.0", 1},
      {"DivEndBeforeTrailingBreak", "<div>ab<br></div>", "t:ab", 2, "<div>ab<br></div>", "0.0", 2},
      {"ItemEndBeforeTrailingBreak", "<ul><li>ab<br></li></ul>", "t:ab", 2, "<ul><li>ab<br></li></ul>", "0.0.0", 2},
      {"BoldEndBeforeTrailingBreak", "<p><b>ab</b><br></p>", "t:ab", 2, "<p><b>ab</b><br></p>", "0.0.0", 2},
      {"WhiteSpaceAfterTrailingBreak", "<p>ab<br>\n</p>", "t:ab", 2, "<p>ab<br>\n</p>", "0.0", 2},
      {"InWhiteSpaceAfterTrailingBreak", "<p>ab<br>\n</p>", "t:\n", 0, "<p>ab<br>\n</p>", "0.0", 2},
      {"EndBeforeTwoBreaks", "<p>ab<br><br></p>", "t:ab", 2, "<p>ab<br><br></p>", "0.0", 2},
      {"LineThenEndBeforeTrailingBreak", "<p>ab<br>cd<br></p>", "t:cd", 2, "<p>ab<br>cd<br></p>", "0.2", 2},
  };
  QJsonArray Cases;
  for (const TCase& C : kLineCases) {
    const auto Doc = THtmlDomDocument::Parse(Html(C.Ours));
    const THtmlNode* T = Where(*Doc, C.Caret);
    ASSERT_TRUE(T) << C.Name;
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    // No row here may be refused, as the comparison needs our HTML for each of them.
    ASSERT_TRUE(InsertParagraphBreakById(*Doc, T->NodeId, C.Offset, T->NodeId, C.Offset, Caret, Offset)) << C.Name;
    // Chromium gets the HTML from before the break and makes the split itself, while ours is sent
    // with the split already done.
    Cases.append(QJsonObject{{QStringLiteral("chromium"), QString::fromUtf8(C.Chromium)},
                             {QStringLiteral("path"), QString::fromUtf8(C.ChromiumCaret)},
                             {QStringLiteral("offset"), C.ChromiumOffset},
                             {QStringLiteral("ours"), Doc->ToHtml()}});
  }
  // lines() puts an empty copy of the block holding one "x" beside it and divides the heights,
  // rounding because they need not be whole. shape() counts all blocks but measures just those
  // with no other block inside. A p with "ab", br and a placeholder, split at the placeholder,
  // gives "2 blocks of 2, 1 lines". The placeholders stay in this time, as they hold up the lines
  // being measured. Chromium's side is focused and given its caret first, because insertParagraph
  // acts on the selection.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction shape(d){const b=d.querySelectorAll('p,div,li,h3');"
          "return b.length+' blocks of '+Array.from(b).filter(x=>!x.querySelector('p,div,li,h3')).map(lines).join(', ')"
          "+' lines';}\n"
          // Lines of a block: its height over that of a one-line block of the same kind beside it.
          "function lines(x){const c=x.cloneNode(false);c.textContent='x';x.after(c);"
          "const h=c.getBoundingClientRect().height;c.remove();return Math.round(x.getBoundingClientRect().height/h);}\n"
          "for(const c of cases){const e=document.createElement('div');e.contentEditable='true';"
          "document.body.appendChild(e);e.innerHTML=c.chromium;let n=e;"
          "for(const i of c.path.split('.'))n=n.childNodes[+i];e.focus();getSelection().collapse(n,c.offset);"
          "document.execCommand('insertParagraph');const want=shape(e)+' '+e.innerHTML;e.remove();"
          "const o=document.createElement('div');document.body.appendChild(o);o.innerHTML=c.ours;"
          "fvOut.push(want);fvOut.push(shape(o));o.remove();}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    // Chromium's own HTML follows its figures, for the message.
    EXPECT_TRUE(Out[2 * I].startsWith(Out[2 * I + 1] + u' '))
        << kLineCases[I].Name << ": chromium " << Out[2 * I].toStdString() << ", ours " << Out[2 * I + 1].toStdString()
        << " " << Cases[I].toObject().value(u"ours").toString().toStdString();
  }
}

}  // namespace
