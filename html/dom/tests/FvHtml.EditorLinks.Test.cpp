// Links over text ranges: query, check, set and remove. Every False result is checked to leave
// ToHtml and Revision as they were; Chromium judges the links our HTML holds.

#include "html/dom/FvHtml.EditorLinks.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The block's one text is U+00A0, so a test can look the node up by that character, and offset 1
// is the caret position behind it.
const QString kPlaceholder =
    QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>");

// Turns the text a case names into the id the link functions take. A null text gives 0, which
// stands for an unknown node. A text that finds no node gives 0 as well, so a mistyped text in a
// refusal case would be refused for that reason and not for the one the case is named after.
uint64_t IdOf(const THtmlDomDocument& ADoc, const char* AText)
{
  const THtmlNode* N = AText ? EdText(ADoc, QString::fromUtf8(AText)) : nullptr;
  return N ? N->NodeId : 0;
}

// One range with the expected answers of both QueryLinkById and CanSetLinkById. The two answers
// are independent: a caret in plain text has no link to report but can take one. Href, Title and
// TitleExplicit are compared on a False too, so "" and false there mean that the outputs were
// cleared.
struct TQueryCase {
  const char* Name;
  const char* Html;
  const char* Start;  // text of the node; null: id 0
  int StartOffset;
  const char* End;
  int EndOffset;
  bool Query;
  const char* Href;
  const char* Title;
  bool TitleExplicit;
  bool CanSet;
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TQueryCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Elements count as one link when the trimmed href, the raw title and the presence of a title
// agree: ' u' and 'u' are the same, but a title on just one of the two makes them differ, and then
// nothing can be set either. A range can be set when its text is one link throughout or has no
// link at all. A blank href is no link for a caret, which can still be set, yet it blocks a range.
// From "ab" 2 to "cd" 0 there is no character, so both answers are False.
const TQueryCase kQueryCases[] = {
    {"CaretInLink", "<p><a href=' u '>ab</a></p>", "ab", 1, "ab", 1, true, "u", "", false, true},
    {"CaretInsideInlineOfLink", "<p><a href=u title=t><b>ab</b></a></p>", "ab", 0, "ab", 0, true, "u", "t", true, true},
    {"CaretBlankHref", "<p><a href='  '>ab</a></p>", "ab", 1, "ab", 1, false, "", "", false, true},
    {"CaretPlain", "<p>ab</p>", "ab", 2, "ab", 2, false, "", "", false, true},
    {"TwoElementsOneLink", "<p><a href=u>ab</a><a href=' u'>cd</a></p>", "ab", 0, "cd", 2, true, "u", "", false, true},
    {"Reversed", "<p><a href=u>ab</a><a href=u>cd</a></p>", "cd", 2, "ab", 1, true, "u", "", false, true},
    {"TitleOnlyOnOne", "<p><a href=u title=x>ab</a><a href=u>cd</a></p>", "ab", 0, "cd", 2, false, "", "", false, false},
    {"TitlesDiffer", "<p><a href=u title=x>ab</a><a href=u title=y>cd</a></p>", "ab", 0, "cd", 2, false, "", "", false,
     false},
    {"EmptyTitleIsExplicitRawTitleKept", "<p><a href=u title=''>ab</a><a href=u title=''>cd</a></p>", "ab", 1, "cd", 1,
     true, "u", "", true, true},
    {"RawTitle", "<p><a href=u title=' t '>ab</a></p>", "ab", 0, "ab", 2, true, "u", " t ", true, true},
    {"DifferentHrefs", "<p><a href=u>ab</a><a href=v>cd</a></p>", "ab", 0, "cd", 2, false, "", "", false, false},
    {"BlankHrefInRange", "<p><a href=''>ab</a></p>", "ab", 0, "ab", 1, false, "", "", false, false},
    {"PlainRange", "<p>ab</p><p>cd</p>", "ab", 1, "cd", 1, false, "", "", false, true},
    {"UnlinkedIntoLink", "<p>ab<a href=u>cd</a></p>", "ab", 0, "cd", 1, false, "", "", false, false},
    {"LinkIntoUnlinked", "<p><a href=u>ab</a>cd</p>", "ab", 1, "cd", 1, false, "", "", false, false},
    {"NoTextBetween", "<p>ab</p><p>cd</p>", "ab", 2, "cd", 0, false, "", "", false, false},
    {"UnknownNode", "<p><a href=u>ab</a></p>", nullptr, 0, "ab", 1, false, "", "", false, false},
    {"OffsetOutside", "<p><a href=u>ab</a></p>", "ab", 0, "ab", 3, false, "", "", false, false},
};

class EditorLinkQueryTest : public testing::TestWithParam<TQueryCase> {};

// Runs the query and the check on one document, so the final assertions also show that neither of
// them edits it.
TEST_P(EditorLinkQueryTest, QueryAndCanSet)
{
  const TQueryCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const uint64_t S = IdOf(*Doc, C.Start), E = IdOf(*Doc, C.End);
  // The outputs start with values that a False must not leave behind. If they started empty, a
  // query that returned without touching them would pass the cases that expect "".
  QString Href = QStringLiteral("stale"), Title = QStringLiteral("stale");
  bool Explicit = true;
  EXPECT_EQ(QueryLinkById(*Doc, S, C.StartOffset, E, C.EndOffset, Href, Title, Explicit), C.Query);
  EXPECT_EQ(Href, QString::fromUtf8(C.Href));
  EXPECT_EQ(Title, QString::fromUtf8(C.Title));
  EXPECT_EQ(Explicit, C.TitleExplicit);
  EXPECT_EQ(CanSetLinkById(*Doc, S, C.StartOffset, E, C.EndOffset), C.CanSet);
  // A freshly parsed document stands at revision 0, so this holds as long as neither call counted
  // as an edit.
  EXPECT_EQ(Doc->Revision(), 0u);
  EXPECT_FALSE(Doc->Modified());
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorLinkQueryTest, testing::ValuesIn(kQueryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One table drives both SetLinkById and RemoveLinkById. Positions after the edit are named by text
// because an edit can split a node: wrapping 4 to 7 of "one two three" leaves "one ", "two" and "
// three", and the range comes back as 0 to 3 of "two". With Result false, Expected and the Out
// fields are not read.
struct TEditCase {
  const char* Name;
  // True calls RemoveLinkById, and Href and Title are then left null.
  bool Remove;
  const char* Html;
  const char* Start;
  int StartOffset;
  const char* End;
  int EndOffset;
  const char* Href;
  const char* Title;  // null: AUseTitle false
  bool Result;
  const char* Expected;  // ToHtml afterwards; null: unchanged
  const char* OutStart;  // text of the out start node afterwards
  int OutStartOffset;
  const char* OutEnd;
  int OutEndOffset;
};

void PrintTo(const TEditCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Wrapping gives each text slice its own link, also the line break between two paragraphs: "ab"
// from 1 to "ef" 1 makes four links, over "b", "cd", the break and "e". At a caret the trimmed
// address becomes the link's text, so " tel:123 " leaves the caret at 7. Inside a link the whole
// element is changed or removed even when the range covers part of it. An update without a title
// drops the old one, while an explicit empty title on a link that had none counts as a change
// although no title is written.
const TEditCase kEditCases[] = {
    {"WrapWord", false, "<p>one two three</p>", "one two three", 4, "one two three", 7, " http://x/ ", nullptr, true,
     "<p>one <a href=\"http://x/\">two</a> three</p>", "two", 0, "two", 3},
    {"WrapReversedWithTitle", false, "<p>one two three</p>", "one two three", 7, "one two three", 4, "#top", "T \"q\"", true,
     "<p>one <a href=\"#top\" title=\"T &quot;q&quot;\">two</a> three</p>", "two", 0, "two", 3},
    {"WrapEachSliceOwnLink", false, "<p>ab<b>cd</b></p>\n<p>ef</p>", "ab", 1, "ef", 1, "mailto:a@b", nullptr, true,
     "<body><p>a<a href=\"mailto:a@b\">b</a><b><a href=\"mailto:a@b\">cd</a></b></p><a href=\"mailto:a@b\">\n</a>"
     "<p><a href=\"mailto:a@b\">e</a>f</p></body>",
     "b", 0, "e", 1},
    {"WrapKeepsScaffold", false, "<div data-omb-editor-scaffold=1><p>ab</p></div>", "ab", 0, "ab", 2, "x", nullptr,
     true, "<div data-omb-editor-scaffold=1><p><a href=\"x\">ab</a></p></div>", "ab", 0, "ab", 2},
    {"CaretMiddle", false, "<p>abcd</p>", "abcd", 2, "abcd", 2, " tel:123 ", nullptr, true,
     "<p>ab<a href=\"tel:123\">tel:123</a>cd</p>", "tel:123", 7, "tel:123", 7},
    {"CaretStartWithTitle", false, "<p>abcd</p>", "abcd", 0, "abcd", 0, "x", "t", true,
     "<p><a href=\"x\" title=\"t\">x</a>abcd</p>", "x", 1, "x", 1},
    {"UpdateEveryElement", false, "<p><a href=old title=t>ab</a><a href=old title=t>cd</a></p>", "ab", 1, "cd", 1,
     "new", nullptr, true, "<p><a href=\"new\">ab</a><a href=\"new\">cd</a></p>", "ab", 1, "cd", 1},
    {"UpdateDropsTitleAtCaret", false, "<p><a href=x title=t>abc</a></p>", "abc", 1, "abc", 1, "x", nullptr, true,
     "<p><a href=\"x\">abc</a></p>", "abc", 1, "abc", 1},
    {"UpdateEmptyTitleCountsAsChange", false, "<p><a href=x>abc</a></p>", "abc", 1, "abc", 2, "x", "", true,
     "<p><a href=\"x\">abc</a></p>", "abc", 1, "abc", 2},
    {"UpdateSameTitleNoChange", false, "<p><a href=x title=t>abc</a></p>", "abc", 0, "abc", 2, " x", "t", false,
     nullptr, nullptr, 0, nullptr, 0},
    {"UpdateNoTitleNoChange", false, "<p><a href=x>abc</a></p>", "abc", 1, "abc", 1, "x", nullptr, false, nullptr,
     nullptr, 0, nullptr, 0},
    {"RefusedScheme", false, "<p>abc</p>", "abc", 0, "abc", 2, "javascript:alert(1)", nullptr, false, nullptr, nullptr,
     0, nullptr, 0},
    {"RefusedBlankInside", false, "<p>abc</p>", "abc", 0, "abc", 2, "http://a b/", nullptr, false, nullptr, nullptr, 0,
     nullptr, 0},
    {"RefusedEmpty", false, "<p>abc</p>", "abc", 1, "abc", 1, " \t ", nullptr, false, nullptr, nullptr, 0, nullptr, 0},
    {"RefusedMixed", false, "<p>ab<a href=u>cd</a></p>", "ab", 0, "cd", 1, "x", nullptr, false, nullptr, nullptr, 0,
     nullptr, 0},
    {"RefusedTwoLinks", false, "<p><a href=u>ab</a><a href=v>cd</a></p>", "ab", 0, "cd", 1, "x", nullptr, false,
     nullptr, nullptr, 0, nullptr, 0},
    {"RefusedUnordered", false, "<p>abc</p>", nullptr, 0, "abc", 1, "x", nullptr, false, nullptr, nullptr, 0, nullptr,
     0},
    {"RefusedOffsetOutside", false, "<p>abc</p>", "abc", 0, "abc", 4, "x", nullptr, false, nullptr, nullptr, 0, nullptr,
     0},
    {"RemoveWholeLink", true, "<p><a href=u>one <b>two</b> three</a> x</p>", "two", 1, "two", 2, nullptr, nullptr, true,
     "<p>one <b>two</b> three x</p>", "two", 1, "two", 2},
    {"RemoveAtCaret", true, "<p>a<a href=u title=t>bc</a>d</p>", "bc", 1, "bc", 1, nullptr, nullptr, true,
     "<p>abcd</p>", "bc", 1, "bc", 1},
    {"RemoveSameLinkTwice", true, "<ul><li><a href=u>ab</a></li><li><a href=u>cd</a></li></ul>", "cd", 1, "ab", 1,
     nullptr, nullptr, true, "<ul><li>ab</li><li>cd</li></ul>", "ab", 1, "cd", 1},
    {"RemoveOutsideLink", true, "<p>ab</p>", "ab", 0, "ab", 1, nullptr, nullptr, false, nullptr, nullptr, 0, nullptr,
     0},
    {"RemoveMixed", true, "<p>ab<a href=u>cd</a></p>", "ab", 1, "cd", 1, nullptr, nullptr, false, nullptr, nullptr, 0,
     nullptr, 0},
    {"RemoveBlankHref", true, "<p><a href=' '>ab</a></p>", "ab", 1, "ab", 1, nullptr, nullptr, false, nullptr, nullptr,
     0, nullptr, 0},
    {"RemoveOffsetOutside", true, "<p><a href=u>ab</a></p>", "ab", 1, "ab", 5, nullptr, nullptr, false, nullptr,
     nullptr, 0, nullptr, 0},
};

class EditorLinkEditTest : public testing::TestWithParam<TEditCase> {};

// Takes snapshots, makes one edit and then follows one of two paths: after a refusal everything
// must equal the snapshots, after a success the HTML, the revision, the returned positions and the
// parent links are checked.
TEST_P(EditorLinkEditTest, Edit)
{
  const TEditCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // Both renderings are taken before the edit, so a refusal is held against each. ToHtml gives
  // untouched tags back as they were written, for example data-omb-editor-scaffold=1 without
  // quotes, which is why some expected strings mix quoted and unquoted attributes.
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  const uint64_t Revision = Doc->Revision();
  // The ids have to be looked up before the edit, because afterwards the text may be split and no
  // longer be found under the case's name.
  const uint64_t S = IdOf(*Doc, C.Start), E = IdOf(*Doc, C.End);
  // The outputs start at a real node and at -1, so the refusal path can tell that the function
  // itself reset them to null and 0.
  THtmlNode* OutStart = Doc->Root();
  THtmlNode* OutEnd = Doc->Root();
  int OutStartOffset = -1, OutEndOffset = -1;
  // A null Title turns into an empty QString, so the separate flag is what tells "no title" from
  // "an empty title".
  const bool Result =
      C.Remove ? RemoveLinkById(*Doc, S, C.StartOffset, E, C.EndOffset, OutStart, OutStartOffset, OutEnd, OutEndOffset)
               : SetLinkById(*Doc, S, C.StartOffset, E, C.EndOffset, QString::fromUtf8(C.Href),
                             QString::fromUtf8(C.Title), C.Title != nullptr, OutStart, OutStartOffset, OutEnd,
                             OutEndOffset);
  // This must stop the test on a mismatch: a refusal case has a null Expected, and comparing a
  // string with it further down would read through a null pointer.
  ASSERT_EQ(Result, C.Result);
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_FALSE(Doc->Modified());
    EXPECT_TRUE(OutStart == nullptr && OutEnd == nullptr && OutStartOffset == 0 && OutEndOffset == 0);
    return;
  }
  EXPECT_EQ(Doc->ToHtml().toStdString(), C.Expected);
  // One call is one revision, however many elements it touched; the case that makes four links
  // also rises by 1.
  EXPECT_EQ(Doc->Revision(), Revision + 1);
  // The lines below dereference both nodes, so a null has to end the test here.
  ASSERT_TRUE(OutStart && OutEnd);
  EXPECT_EQ(OutStart->Text, QString::fromUtf8(C.OutStart));
  EXPECT_EQ(OutStartOffset, C.OutStartOffset);
  EXPECT_EQ(OutEnd->Text, QString::fromUtf8(C.OutEnd));
  EXPECT_EQ(OutEndOffset, C.OutEndOffset);
  EXPECT_EQ(Doc->FindNodeById(OutStart->NodeId), OutStart) << "out nodes are numbered and attached";
  EXPECT_EQ(Doc->FindNodeById(OutEnd->NodeId), OutEnd);
  // Wrapping and unwrapping move nodes to another parent. A child whose Parent still named the old
  // one would not show in ToHtml, so the links are walked one by one.
  for (const THtmlNode* N : EdAllNodes(Doc->Root()))
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorLinkEditTest, testing::ValuesIn(kEditCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// An empty block's placeholder gives way to the new link; the scaffold marks up to the root go.
TEST(EditorLinks, CaretInPlaceholderInsertsLink)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div data-omb-editor-scaffold=1><p>") + kPlaceholder +
                                           QStringLiteral("</p></div><p>z</p>"));
  // The caret is put behind the placeholder's character. The expected output no longer holds that
  // text, so T serves for its id in the call and is not used afterwards.
  THtmlNode* T = EdText(*Doc, u"\u00A0");
  THtmlNode *S = nullptr, *E = nullptr;
  int SO = -1, EO = -1;
  ASSERT_TRUE(SetLinkById(*Doc, T->NodeId, 1, T->NodeId, 1, QStringLiteral("https://e.org/"), QString(), false, S, SO,
                          E, EO));
  // The mark on the outer div is gone here, whereas wrapping ordinary text in a marked div keeps
  // it, as WrapKeepsScaffold shows.
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<div><p><a href=\"https://e.org/\">https://e.org/</a></p></div><p>z</p>"));
  ASSERT_TRUE(S && S == E);
  EXPECT_EQ(S->Text, QStringLiteral("https://e.org/"));
  // The address has 14 characters, so both ends of the returned range are the caret behind the new
  // text.
  EXPECT_EQ(SO, 14);
  EXPECT_EQ(EO, 14);
  QString Href, Title;
  bool Explicit = true;
  // The new link is read back through the returned node, which shows that it can be found by id at
  // once. It was set without a title, so the query must report none as explicit.
  EXPECT_TRUE(QueryLinkById(*Doc, S->NodeId, 3, S->NodeId, 3, Href, Title, Explicit));
  EXPECT_EQ(Href, QStringLiteral("https://e.org/"));
  EXPECT_FALSE(Explicit);
}

// Ranges over many blocks and many links in one parent, and links nested through a table cell
// (which the parser allows): linear work, no recursion, the tree stays consistent.
TEST(EditorLinks, LargeAndNestedRanges)
{
  QString Html;
  // The first half has many parents with one text each, the second has one parent with many
  // children. Work that searched a parent's child list again for each link would grow with the
  // square in the second half.
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<p>w%1</p>").arg(I);
  Html += QStringLiteral("<p>");
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("t<br>");
  Html += QStringLiteral("end</p>");
  const auto Doc = THtmlDomDocument::Parse(Html);
  // Both ids are used for three calls in a row. The first range covers "w0" and "end" completely,
  // so neither text is split and the ids still name the ends of the range afterwards.
  const uint64_t First = EdText(*Doc, u"w0")->NodeId, Last = EdText(*Doc, u"end")->NodeId;
  THtmlNode *S = nullptr, *E = nullptr;
  int SO = 0, EO = 0;
  ASSERT_TRUE(SetLinkById(*Doc, First, 0, Last, 3, QStringLiteral("x"), QString(), false, S, SO, E, EO));
  // There are 10000 paragraphs, 10000 texts "t" and the final "end", which makes 20001 slices; the
  // br elements hold no text and get no link.
  EXPECT_EQ(Doc->ToHtml().count(u"<a href=\"x\">"), 20001);
  QString Href, Title;
  bool Explicit = false;
  EXPECT_TRUE(QueryLinkById(*Doc, First, 0, Last, 3, Href, Title, Explicit)) << "every element is the same link";
  // Starting at 1 in "w0" and ending at 1 in "end" still clears both end links, because removal
  // takes a touched element whole.
  ASSERT_TRUE(RemoveLinkById(*Doc, First, 1, Last, 1, S, SO, E, EO));
  EXPECT_EQ(Doc->ToHtml().count(u"<a"), 0);
  EXPECT_EQ(Doc->ToHtml().count(u"t<br>"), 10000);

  const auto Nested =
      THtmlDomDocument::Parse(QStringLiteral("<a href=u>x<table><tr><td><a href=u>in</a></td></tr></table>y</a>"));
  // Makes sure that the parser really kept one link inside the other; otherwise the removal below
  // would not meet nesting.
  ASSERT_EQ(Nested->ToHtml().count(u"<a "), 2);
  // The range runs from "x" over "in" to "y", so the inner link is dissolved inside the outer one
  // and its text must still end up in the cell.
  ASSERT_TRUE(RemoveLinkById(*Nested, EdText(*Nested, u"x")->NodeId, 0, EdText(*Nested, u"y")->NodeId, 1, S, SO, E,
                             EO));
  EXPECT_EQ(Nested->ToHtml().toStdString(), "<body>x<table><tr><td>in</td></tr></table>y</body>");
  for (const THtmlNode* N : EdAllNodes(Nested->Root()))
    for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
}

// Chromium reads back the links of our HTML (document.links: href, title, text) and its
// innerText, against what it computes itself from the original document and the range: one link
// per non-empty text slice, the text unchanged; at a caret one link showing its address; after
// removal no link and the original text.
TEST(EditorLinksOracle, DocumentLinksAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // The emoji takes two UTF-16 units in QString and in JavaScript alike, so offsets mean the same
  // on both sides. Its literal is split before the b because b is a hex digit and would otherwise
  // be read as part of the escape.
  const char* const kDocs[] = {
      "<p>one two three</p><h2>k<b>lm</b>n</h2>",
      "<div>one <span>two</span> three</div><ul><li>four</li><li><i>five</i> six</li></ul>",
      "<p>a\xF0\x9F\x98\x80" "b &amp; c</p><blockquote>d<br>e</blockquote>",
  };
  // The addresses cover an ampersand that has to be escaped, blanks around the address that have
  // to be trimmed, and a relative address with a non-ASCII letter.
  const char* const kHrefs[] = {"https://example.org/a?b=1&c=2", " mailto:x@y.z ", "rel/p\xC3\xA4th#f"};
  QJsonArray Cases;
  for (const char* Html : kDocs) {
    const QString Source = QString::fromUtf8(Html);
    const auto Probe = THtmlDomDocument::Parse(Source);
    // S and E below index this list of non-empty texts. The script builds the same list with its
    // texts function, so both have to skip empty texts and keep document order.
    std::vector<int> Lengths;
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) Lengths.push_back(int(N->Text.size()));
    const int Count = int(Lengths.size());
    // Tries each pair of texts with three ranges, where -1 stands for the text's length: from
    // start to end, from 1 to 1, and from the end of the first to the start of the last. Within
    // one text of length 5 these are 0 to 5, a caret at 1, and 5 to 0, which is skipped. Between
    // two neighbours the third range is empty and must be refused.
    for (int S = 0; S < Count; ++S)
      for (int E = S; E < Count; ++E)
        for (const auto& [SO, EO] : {std::pair{0, -1}, std::pair{1, 1}, std::pair{-1, 0}}) {
          const int StartOffset = SO < 0 ? Lengths[size_t(S)] : SO;
          const int EndOffset = EO < 0 ? Lengths[size_t(E)] : EO;
          if (S == E && EndOffset < StartOffset) continue;
          // The running number picks the address in turn and gives every second case a title of
          // its own, so the combinations vary without further loops.
          const int Variant = int(Cases.size());
          const QString Href = QString::fromUtf8(kHrefs[Variant % 3]);
          const QString Title = Variant % 2 ? QStringLiteral("T \"%1\"").arg(Variant) : QString();
          // Each case edits its own copy, and ids belong to the document they were read from, so
          // the two ends are found anew by their index.
          const auto Doc = THtmlDomDocument::Parse(Source);
          uint64_t A = 0, B = 0;
          for (const THtmlNode* N : EditableTextNodes(*Doc)) {
            const int K = EditableTextNodeLogicalIndex(*Doc, N->NodeId);
            if (K == S) A = N->NodeId;
            if (K == E) B = N->NodeId;
          }
          THtmlNode *OS = nullptr, *OE = nullptr;
          int OSO = 0, OEO = 0;
          const bool Set = SetLinkById(*Doc, A, StartOffset, B, EndOffset, Href, Title, !Title.isEmpty(), OS, OSO, OE,
                                       OEO);
          // This has to be taken before the removal, which edits the same document.
          const QString Linked = Doc->ToHtml();
          // Removal starts from the range that setting returned, so those outputs are tested as
          // inputs too. The check of Set comes first because a refused call leaves OS and OE null;
          // the document then stays as it was and the script expects exactly that.
          const bool Removed = Set && RemoveLinkById(*Doc, OS->NodeId, OSO, OE->NodeId, OEO, OS, OSO, OE, OEO);
          Cases.append(QJsonObject{{QStringLiteral("orig"), Source}, {QStringLiteral("linked"), Linked},
                                   {QStringLiteral("unlinked"), Doc->ToHtml()}, {QStringLiteral("set"), Set},
                                   {QStringLiteral("removed"), Removed}, {QStringLiteral("s"), S},
                                   {QStringLiteral("so"), StartOffset}, {QStringLiteral("e"), E},
                                   {QStringLiteral("eo"), EndOffset}, {QStringLiteral("href"), Href},
                                   {QStringLiteral("title"), Title}});
        }
  }
  // The three documents have 4, 6 and 3 texts, which gives 26 + 57 + 15 = 98 cases. The bound
  // catches a parse that yields fewer texts and would quietly test less.
  ASSERT_GT(Cases.size(), 90);
  // The page works out the expected links from the original document and the range, without using
  // our HTML, and then reads our linked and unlinked HTML. It compares the href attribute and not
  // the href property, since the property would be resolved against the page's address. At a caret
  // it inserts the address into the original text before taking innerText.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction texts(r){const w=document.createTreeWalker(r,NodeFilter.SHOW_TEXT);const a=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)a.push(n);return a;}\n"
          "function div(h){const d=document.createElement('div');document.body.appendChild(d);d.innerHTML=h;return d;}\n"
          "function links(d){return Array.from(document.links).filter(a=>d.contains(a)).map(a=>"
          "[a.getAttribute('href'),a.getAttribute('title'),a.textContent]);}\n"
          "for(const c of cases){const d0=div(c.orig);const t=texts(d0);"
          "const href=c.href.trim();const title=c.title===''?null:c.title;const want=[];"
          "if(c.s===c.e&&c.so===c.eo){want.push([href,title,href]);t[c.s].insertData(c.so,href);}"
          "else for(let i=c.s;i<=c.e;++i){const f=i===c.s?c.so:0,e=i===c.e?c.eo:t[i].data.length;"
          "if(e>f)want.push([href,title,t[i].data.slice(f,e)]);}\n"
          "const text1=d0.innerText;d0.remove();"
          "const expect={set:want.length>0,links:want,text:text1,removed:want.length>0,after:[],text0:text1};"
          "const d1=div(c.linked);const d2=div(c.unlinked);"
          "const got={set:c.set,links:links(d1),text:d1.innerText,removed:c.removed,after:links(d2),text0:d2.innerText};"
          "d1.remove();d2.remove();fvOut.push(JSON.stringify(expect));fvOut.push(JSON.stringify(got));}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject C = Cases[I].toObject();
    EXPECT_EQ(Out[2 * I + 1], Out[2 * I]) << C.value(u"orig").toString().toStdString() << " [" << C.value(u"s").toInt()
                                          << "," << C.value(u"so").toInt() << "]-[" << C.value(u"e").toInt() << ","
                                          << C.value(u"eo").toInt() << "] ours: "
                                          << C.value(u"linked").toString().toStdString();
  }
}

}  // namespace
