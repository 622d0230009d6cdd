// HTML fragments: the range copy for the clipboard, the paste sanitiser with its style check,
// and the paste itself. Chromium judges the copied text; npm dompurify (over jsdom) judges what
// the sanitiser must remove; every False paste is checked to leave ToHtml and Revision as they
// were.

#include "html/dom/FvHtml.EditorFragments.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests the route of a fragment through the editor: a range is copied out as HTML, foreign HTML is
// cleaned, and a fragment is pasted over a range. Copy, clean-up and paste each have a table of
// small cases with a parametrised body, followed by tests with very large, wide or deeply nested
// input. Two further tests leave the judgement to outside programs: they collect cases as JSON,
// run a script in node or Chromium and compare the answers by index. The helpers before the tables
// turn locators into ids, check a whole tree and run the sanitiser alone.
const QString kPlaceholder =
    QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>");

// "t:TEXT", "e:TAG[:N]" or null (id 0).
uint64_t IdAt(const THtmlDomDocument& ADoc, const char* AWhere)
{
  // A locator that matches nothing gives 0, just like a null one. No numbered node has that id, so
  // the rows for unknown nodes use it as an id that cannot be found.
  const THtmlNode* N = AWhere ? EdLocate(ADoc, QString::fromUtf8(AWhere)) : nullptr;
  return N ? N->NodeId : 0;
}

// Parent links, every node numbered, found by its id, and no id held twice.
void ExpectWholeTree(THtmlDomDocument& ADoc)
{
  std::vector<uint64_t> Ids;
  // Faults are counted and tested once at the end, because the large paste leaves more than two
  // million nodes to visit.
  int BadParents = 0, NotFound = 0;
  for (THtmlNode* N : EdAllNodes(ADoc.Root())) {
    for (const auto& C : N->Children) BadParents += C->Parent != N;
    // Catches an unnumbered node as well as a lookup that finds nothing or finds another node
    // under the same id.
    NotFound += N->NodeId == 0 || ADoc.FindNodeById(N->NodeId) != N;
    Ids.push_back(N->NodeId);
  }
  // Sorting brings equal ids side by side, so one pass over neighbours finds a duplicate.
  std::sort(Ids.begin(), Ids.end());
  EXPECT_EQ(BadParents, 0);
  EXPECT_EQ(NotFound, 0);
  EXPECT_EQ(std::adjacent_find(Ids.begin(), Ids.end()), Ids.end()) << "an id is held twice";
}

// Parses as if inside a div, cleans that tree in place and writes it back. The div itself does not
// appear in the result, as the expected texts show. Both the sanitiser table and the comparison
// with dompurify go through here.
QString Sanitized(const QString& AHtml)
{
  const auto Root = ParseHtmlFragment(AHtml, QStringLiteral("div"), true);
  SanitizeFragmentNode(Root.get());
  return NodeToHtml(Root.get());
}

struct TCopyCase {
  const char* Name;
  const char* Html;
  const char* Start;
  // An index into the text for a text node. For an atom such as an image, 0 is before it and 1
  // after it, so ImageAtom selects the image with 0 to 1.
  int StartOffset;
  const char* End;
  int EndOffset;
  // Attributes come out quoted here even where the source had none.
  const char* Preserved;  // the fragment with APreserveContainer; null: False
  const char* Bare;       // without it
};

void PrintTo(const TCopyCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// IntoBoldOfSameParagraph starts at 1 in "one " and ends at 2 in "two", leaving "ne " and "tw";
// only the preserved form adds the paragraph around them. Inline ancestors, a table crossed
// between cells and the cell around its own paragraphs stay in both forms. The two ends differ: a
// paragraph entered at offset 0 by the end is kept empty, while one left at its last offset by the
// start is dropped.
const TCopyCase kCopyCases[] = {
    {"Collapsed", "<p>abc</p>", "t:abc", 1, "t:abc", 1, nullptr, nullptr},
    {"Reversed", "<p>abc</p><p>def</p>", "t:def", 1, "t:abc", 1, nullptr, nullptr},
    {"ReversedInOneText", "<p>abc</p>", "t:abc", 2, "t:abc", 1, nullptr, nullptr},
    {"UnknownNode", "<p>abc</p>", nullptr, 0, "t:abc", 1, nullptr, nullptr},
    {"OffsetOutside", "<p>abc</p>", "t:abc", 0, "t:abc", 4, nullptr, nullptr},
    {"LettersOfParagraphText", "<p>abcdef</p>", "t:abcdef", 1, "t:abcdef", 4, "bcd", "bcd"},
    {"LettersInBold", "<p>x<b>abcdef</b></p>", "t:abcdef", 1, "t:abcdef", 4, "<b>bcd</b>", "<b>bcd</b>"},
    {"LettersInNestedInline", "<p><span class=c><i>abcdef</i></span></p>", "t:abcdef", 0, "t:abcdef", 2,
     "<span class=\"c\"><i>ab</i></span>", "<span class=\"c\"><i>ab</i></span>"},
    {"IntoBoldOfSameParagraph", "<p>one <b>two</b> three</p>", "t:one ", 1, "t:two", 2, "<p>ne <b>tw</b></p>",
     "ne <b>tw</b>"},
    {"TwoParagraphsEmptyBetween", "<div id=d><p>abc</p><p></p><p>def</p></div>", "t:abc", 1, "t:def", 2,
     "<div id=\"d\"><p>bc</p><p></p><p>de</p></div>", "<p>bc</p><p></p><p>de</p>"},
    {"EndAtOffsetZero", "<div><p>abc</p><p>def</p></div>", "t:abc", 1, "t:def", 0, "<div><p>bc</p><p></p></div>",
     "<p>bc</p><p></p>"},
    {"StartAtEndOfText", "<div><p>abc</p><p>def</p></div>", "t:abc", 3, "t:def", 2, "<div><p>de</p></div>", "<p>de</p>"},
    {"ImageAtom", "<p>a<img src=\"x.png\" alt=y width=3>b</p>", "e:img", 0, "e:img", 1,
     "<img src=\"x.png\" alt=\"y\" width=\"3\">", "<img src=\"x.png\" alt=\"y\" width=\"3\">"},
    {"PictureWhole", "<p>a<picture><source srcset=s><img src=i><!--c--></picture>b</p>", "t:a", 0, "t:b", 1,
     "<p>a<picture><source srcset=\"s\"><img src=\"i\"></picture>b</p>",
     "a<picture><source srcset=\"s\"><img src=\"i\"></picture>b"},
    {"CommentsAndScriptContentLeftOut", "<p>a<!--c--><script>x()</script>b</p>", "t:a", 0, "t:b", 1,
     "<p>a<script></script>b</p>", "a<script></script>b"},
    {"LineBreakAtom", "<p>ab<br>cd</p>", "t:ab", 1, "t:cd", 1, "<p>b<br>c</p>", "b<br>c"},
    {"AcrossCellsOfRowKeepsTable", "<table class=t><tr><td>ab</td><td></td><td>cd</td></tr></table>", "t:ab", 1, "t:cd",
     1, "<table class=\"t\"><tbody><tr><td>b</td><td></td><td>c</td></tr></tbody></table>",
     "<table class=\"t\"><tbody><tr><td>b</td><td></td><td>c</td></tr></tbody></table>"},
    {"AcrossRows", "<table><tr><td>ab</td></tr><tr><td>cd</td></tr></table>", "t:ab", 1, "t:cd", 1,
     "<table><tbody><tr><td>b</td></tr><tr><td>c</td></tr></tbody></table>",
     "<table><tbody><tr><td>b</td></tr><tr><td>c</td></tr></tbody></table>"},
    {"InsideOneCell", "<table><tr><td><p>ab</p><p>cd</p></td></tr></table>", "t:ab", 1, "t:cd", 1,
     "<td><p>b</p><p>c</p></td>", "<td><p>b</p><p>c</p></td>"},
    {"EditorMarksKept", "<p>a<span data-omb-editor-tab=\"1\">\t</span>b</p>", "t:a", 0, "t:b", 1,
     "<p>a<span data-omb-editor-tab=\"1\">\t</span>b</p>", "a<span data-omb-editor-tab=\"1\">\t</span>b"},
    {"TextInBodyTakesBodyAlong", "abc", "t:abc", 0, "t:abc", 2, "<html><body>ab</body></html>",
     "<html><body>ab</body></html>"},
    {"EscapedText", "<p>a&lt;b&amp;c</p>", "t:a<b&c", 0, "t:a<b&c", 5, "a&lt;b&amp;c", "a&lt;b&amp;c"},
};

class EditorFragmentCopyTest : public testing::TestWithParam<TCopyCase> {};

TEST_P(EditorFragmentCopyTest, Serialize)
{
  const TCopyCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const QString Before = Doc->ToHtml();
  // Looked up once for both runs, since copying must not change the document.
  const uint64_t S = IdAt(*Doc, C.Start), E = IdAt(*Doc, C.End);
  for (const bool Preserve : {true, false}) {
    // Old content that a refused copy has to clear: the check below expects an empty string then.
    QString Out = QStringLiteral("stale");
    const char* Want = Preserve ? C.Preserved : C.Bare;
    EXPECT_EQ(SerializeEditorRangeFragmentById(*Doc, S, C.StartOffset, E, C.EndOffset, Out, Preserve), Want != nullptr);
    // Converted to std::string so that a failure prints readable text.
    EXPECT_EQ(Out.toStdString(), Want ? Want : "") << (Preserve ? "preserved" : "bare");
  }
  EXPECT_EQ(Doc->ToHtml(), Before);
  // A freshly parsed document is at revision 0, and copying twice must leave it there.
  EXPECT_EQ(Doc->Revision(), 0u);
  EXPECT_FALSE(Doc->Modified());
  // A mark set on a node without any change to its content would not show in the HTML comparison,
  // so each node is asked.
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) EXPECT_FALSE(N->SyntaxModified);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorFragmentCopyTest, testing::ValuesIn(kCopyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A range over 10^4 paragraphs, and one inside a text nested 400 deep: the copy is whole and its
// size follows the range.
TEST(EditorFragments, LargeAndDeepRanges)
{
  QString Html;
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<p>w%1</p>").arg(I);
  const auto Doc = THtmlDomDocument::Parse(Html);
  QString Out;
  // Cutting "w0" from offset 1 leaves "0", and cutting "w9999" at 2 leaves "w9", which is what the
  // start and end of the output are checked for.
  ASSERT_TRUE(SerializeEditorRangeFragmentById(*Doc, EdText(*Doc, u"w0")->NodeId, 1, EdText(*Doc, u"w9999")->NodeId, 2,
                                               Out, true));
  EXPECT_EQ(Out.count(u"<p>"), 10000);
  EXPECT_TRUE(Out.startsWith(u"<body><p>0</p><p>w1</p>"));
  EXPECT_TRUE(Out.endsWith(u"<p>w9</p></body>"));
  // Two neighbours in the middle of the same document. Nothing from the other 9998 paragraphs may
  // appear, not even as empty shells.
  ASSERT_TRUE(SerializeEditorRangeFragmentById(*Doc, EdText(*Doc, u"w5000")->NodeId, 0, EdText(*Doc, u"w5001")->NodeId,
                                               2, Out, true));
  EXPECT_EQ(Out, QStringLiteral("<body><p>w5000</p><p>w5</p></body>"));

  // The spans are never closed in the source, so the text ends up inside all of them.
  const auto Deep = THtmlDomDocument::Parse(QStringLiteral("<span>").repeated(400) + QStringLiteral("xyz"));
  ASSERT_TRUE(SerializeEditorRangeFragmentById(*Deep, EdText(*Deep, u"xyz")->NodeId, 1, EdText(*Deep, u"xyz")->NodeId,
                                               2, Out, false));
  // The container is not asked for here, yet every span remains, because inline ancestors carry
  // the formatting of the copied letter.
  EXPECT_EQ(Out.count(u"<span>"), 400);
  EXPECT_TRUE(Out.contains(u"<span>y</span>"));
}

struct TSanitizeCase {
  const char* Name;
  const char* Html;
  const char* Expected;
};

void PrintTo(const TSanitizeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Three outcomes occur. An unwanted attribute goes while its element stays, and a style attribute
// goes as a whole, not by declaration. An element in the DroppedElements row goes together with
// its content, so only "a" and "b" are left of that long line. A tag name with a colon turns into
// a span that keeps its content and harmless attributes. Disguised values are listed beside plain
// ones: "u\72l(" is an escaped spelling of "url(".
const TSanitizeCase kSanitizeCases[] = {
    {"HandlerGoesStyleStays", "<p onclick=\"x()\" ONMOUSEOVER=y style=\"color: red\">a</p>",
     "<p style=\"color: red\">a</p>"},
    {"StyleEscapedUrl", "<p style=\"background: u\\72l(x.png)\">a</p>", "<p>a</p>"},
    {"StyleCommentSplitUrl", "<p style=\"background: ur/**/l(x)\">a</p>", "<p>a</p>"},
    {"StyleExpressionInCapitals", "<p style=\"width: EXPRESSION(alert(1))\">a</p>", "<p>a</p>"},
    {"StyleBlankBeforeColon", "<p style=\"behavior : url(x.htc)\">a</p>", "<p>a</p>"},
    {"StyleMozBinding", "<p style=\"-moz-binding:x\" class=k>a</p>", "<p class=\"k\">a</p>"},
    {"StyleImageSet", "<p style=\"background:image-set('a.png' 1x)\">a</p>", "<p>a</p>"},
    {"JavascriptLink", "<a href=\"javascript:alert(1)\" title=t>a</a>", "<a title=\"t\">a</a>"},
    {"ControlInsideScheme", "<a href=\"java&#9;script:alert(1)\">a</a>", "<a>a</a>"},
    {"UpperHttpsKept", "<a href=\"HTTPS://e.org/\">a</a>", "<a href=\"HTTPS://e.org/\">a</a>"},
    {"RelativeWithFragmentKept", "<a href=\"p/q.html#s\">a</a>", "<a href=\"p/q.html#s\">a</a>"},
    {"BlankInsideTarget", "<a href=\"http://a b/\">a</a>", "<a>a</a>"},
    {"ImageSources", "<img src=\"cid:x\"><img src=\"javascript:x\"><img src=\"data:text/html;base64,PGI+\">",
     "<img src=\"cid:x\"><img><img>"},
    {"ActiveAttributes",
     "<div contenteditable=true background=b.png><video poster=p.png srcset=s></video><img srcdoc=x src=a.png></div>",
     "<div><video></video><img src=\"a.png\"></div>"},
    {"EditorBookkeepingGoesTabStays",
     "<span data-omb-editor-placeholder=1 data-omb-editor-scaffold=1 data-omb-editor-list-source-tag=ol "
     "data-omb-editor-tab=1 data-x=1 id=i>a</span>",
     "<span data-omb-editor-tab=\"1\" data-x=\"1\" id=\"i\">a</span>"},
    {"DroppedElements",
     "a<script>x()</script><style>p{}</style><iframe src=x></iframe><input value=v><!--c--><textarea>t</textarea>"
     "<select><option>o</select><button>b</button><object data=x></object><embed src=x><noscript>n</noscript>"
     "<template>t</template><title>t</title>b",
     "ab"},
    {"ColonTagBecomesSpan", "<o:p class=c onclick=x>a</o:p>", "<span class=\"c\">a</span>"},
    {"SvgScriptAndXlink",
     "<svg onload=x><script>alert(1)</script><a xlink:href=\"https://e.org/\"><text>t</text></a></svg>",
     "<svg><a><text>t</text></a></svg>"},
    {"ScriptSchemeInOtherAttribute", "<blockquote cite=\" javascript:x\" lang=en>q</blockquote>",
     "<blockquote lang=\"en\">q</blockquote>"},
    {"UnknownElementsAndText", "<foo-bar data-k=v>x &amp; y</foo-bar>", "<foo-bar data-k=\"v\">x &amp; y</foo-bar>"},
    {"FormLosesAction", "<form action=\"/go\" method=post><b>x</b></form>", "<form method=\"post\"><b>x</b></form>"},
};

class EditorFragmentSanitizeTest : public testing::TestWithParam<TSanitizeCase> {};

TEST_P(EditorFragmentSanitizeTest, Sanitize)
{
  EXPECT_EQ(Sanitized(QString::fromUtf8(GetParam().Html)).toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorFragmentSanitizeTest, testing::ValuesIn(kSanitizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorFragments, NormalizeStyleForCheck)
{
  const std::pair<const char16_t*, const char16_t*> kCases[] = {
      {u"Color : Red", u"color:red"},
      {u"ur/* x */l(", u"url("},
      {u"a/* open", u"a"},
      {u"\\75 rl(", u"url("},
      {u"\\000075rl(", u"url("},
      {u"\\0000751", u"u1"},  // six digits at most
      {u"\\110000x", u"x"},   // beyond U+FFFF adds nothing
      {u"\\0 x", u"x"},
      {u"\\:a", u":a"},
      {u"a\\\nb", u"ab"},
      {u"a\\", u"a"},
      {u"\\41\\42", u"ab"},
      {u"A\tB\u0001C\u00C9", u"abc\u00C9"},
  };
  // fromUtf16 without a length reads up to the terminating zero, so a row cannot contain a real
  // NUL character.
  for (const auto& [In, Out] : kCases)
    EXPECT_EQ(NormalizeStyleForCheck(QString::fromUtf16(In)), QString::fromUtf16(Out)) << QString::fromUtf16(In).toStdString();
}

struct TPasteCase {
  const char* Name;
  const char* Html;
  // Equal start and end positions mean a plain insertion; a longer range is replaced. Null stands
  // for an unknown node.
  const char* Start;
  int StartOffset;
  const char* End;
  int EndOffset;
  // Given as it arrives from outside. The paste cleans it itself, as the InlineCleaned row shows.
  const char* Fragment;
  const char* Expected;  // ToHtml afterwards; null: False
  // Text of the caret's node after the paste. It can be empty: InlineAtTextEnd expects the caret
  // in an empty text behind the pasted element.
  const char* CaretText;
  int CaretOffset;
};

void PrintTo(const TPasteCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The caret normally lands at the start of what followed the insertion, so pasting into "abcd" at
// 2 gives "cd" and 0. With nothing left behind it, as in BlocksAtEnd, it goes to the end of the
// pasted text instead. Blocks split the paragraph or list item they land in, and loose text
// between them gets a block of the same kind: "x" becomes a paragraph, and a pasted div is wrapped
// in a list item. The last row selects a letter first, so its refusal must also leave that letter
// in place.
const TPasteCase kPasteCases[] = {
    {"InlineSplitsText", "<p>abcd</p>", "t:abcd", 2, "t:abcd", 2, "<b>X</b>y", "<p>ab<b>X</b>ycd</p>", "cd", 0},
    {"InlineAtTextStart", "<p>abcd</p>", "t:abcd", 0, "t:abcd", 0, "<b>X</b>", "<p><b>X</b>abcd</p>", "abcd", 0},
    {"InlineAtTextEnd", "<p>abcd</p>", "t:abcd", 4, "t:abcd", 4, "<i>X</i>", "<p>abcd<i>X</i></p>", "", 0},
    {"InlineOverRange", "<p>abcd</p>", "t:abcd", 1, "t:abcd", 3, "X", "<p>aXd</p>", "d", 0},
    {"InlineCleaned", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "<script>x()</script><img src=i.png onerror=y>",
     "<p>a<img src=\"i.png\">b</p>", "b", 0},
    {"InlineTrimsBlankEnds", "<p>ab</p>", "t:ab", 1, "t:ab", 1, " \n<u>X</u>\t ", "<p>a<u>X</u>b</p>", "b", 0},
    {"InlineIntoPlaceholder", "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></p>",
     "t:\xC2\xA0", 0, "t:\xC2\xA0", 0, "<i>x</i>", "<p><i>x</i></p>", "x", 1},
    {"InlineIntoUsedPlaceholderKeepsText",
     "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">abc</span></p>", "t:abc", 1, "t:abc", 1,
     "<i>Q</i>", "<p>a<i>Q</i>bc</p>", "bc", 0},
    {"InlineBesideUsedPlaceholderContent",
     "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\"><b>x</b>\xC2\xA0</span></p>",
     "t:\xC2\xA0", 0, "t:\xC2\xA0", 0, "<i>Q</i>", "<p><span><b>x</b><i>Q</i>\xC2\xA0</span></p>", "\xC2\xA0", 0},
    {"InlineAfterImage", "<p>a<img src=i.png>b</p>", "e:img", 1, "e:img", 1, "X", "<p>a<img src=i.png>Xb</p>", "X", 1},
    {"InlineClearsScaffold", "<div data-omb-editor-scaffold=1><p>ab</p></div>", "t:ab", 1, "t:ab", 1, "X",
     "<div><p>aXb</p></div>", "b", 0},
    {"BlocksIntoMiddle", "<p>abcd</p>", "t:abcd", 2, "t:abcd", 2, "<p>P1</p><p>P2</p>",
     "<body><p>ab</p><p>P1</p><p>P2</p><p>cd</p></body>", "cd", 0},
    {"BlocksAtEnd", "<p>abcd</p>", "t:abcd", 4, "t:abcd", 4, "<p>P1</p><p>P2</p>", "<body><p>abcd</p><p>P1</p><p>P2</p></body>", "P2", 2},
    {"InlineBlockInline", "<p>abcd</p>", "t:abcd", 2, "t:abcd", 2, "x<p>P</p>y",
     "<body><p>ab</p><p>x</p><p>P</p><p>y</p><p>cd</p></body>", "cd", 0},
    {"BlocksIntoListItem", "<ul><li>abcd</li></ul>", "t:abcd", 2, "t:abcd", 2, "<p class=k>P1</p><div>D</div>",
     "<ul><li>ab</li><li class=\"k\">P1</li><li><div>D</div></li><li>cd</li></ul>", "cd", 0},
    {"BlocksReplaceEmptyParagraph",
     "<p>z</p><p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></p>",
     "t:\xC2\xA0", 0, "t:\xC2\xA0", 0, "<h2>H</h2>", "<body><p>z</p><h2>H</h2></body>", "H", 1},
    {"RefusedBlank", "<p>ab</p>", "t:ab", 1, "t:ab", 1, " \r\n\t ", nullptr, nullptr, 0},
    {"RefusedEmptyAfterCleaning", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "<!--c--><script>x</script> ", nullptr, nullptr, 0},
    {"RefusedUnknownNode", "<p>ab</p>", nullptr, 0, "t:ab", 1, "X", nullptr, nullptr, 0},
    {"RefusedOffsetOutside", "<p>ab</p>", "t:ab", 0, "t:ab", 9, "X", nullptr, nullptr, 0},
    {"RefusedBlocksInBareCell", "<table><tr><td>ab</td></tr></table>", "t:ab", 1, "t:ab", 1, "<p>x</p>", nullptr,
     nullptr, 0},
    {"RefusedBlocksInBareCellAfterDeletion", "<table><tr><td>abc</td></tr></table>", "t:abc", 1, "t:abc", 2,
     "<p>x</p>", nullptr, nullptr, 0},
};

class EditorFragmentPasteTest : public testing::TestWithParam<TPasteCase> {};

TEST_P(EditorFragmentPasteTest, Paste)
{
  const TPasteCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // Two renderings are kept, so that a refused paste has to match the earlier state in both.
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  // Taken before the paste. The check at the end is strict, so no pasted node may carry this very
  // number either.
  const uint64_t Revision = Doc->Revision(), FirstNew = Doc->NextNodeId();
  QSet<uint64_t> OldIds;
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) OldIds.insert(N->NodeId);
  // Wrong on purpose: a refusal has to reset both outputs to null and 0.
  THtmlNode* Caret = Doc->Root();
  int CaretOffset = -1;
  const bool Result = ReplaceEditorRangeWithHtmlFragmentById(*Doc, IdAt(*Doc, C.Start), C.StartOffset, IdAt(*Doc, C.End),
                                                             C.EndOffset, QString::fromUtf8(C.Fragment), Caret,
                                                             CaretOffset);
  // Stops on a mismatch, because a refused row has null pointers in the columns compared below.
  ASSERT_EQ(Result, C.Expected != nullptr);
  if (!Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_FALSE(Doc->Modified());
    EXPECT_TRUE(Caret == nullptr && CaretOffset == 0);
    return;
  }
  EXPECT_EQ(Doc->ToHtml().toStdString(), C.Expected);
  EXPECT_GT(Doc->Revision(), Revision);
  ASSERT_TRUE(Caret);
  EXPECT_EQ(Caret->Text, QString::fromUtf8(C.CaretText));
  EXPECT_EQ(CaretOffset, C.CaretOffset);
  EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret);
  // A paste splits texts, moves their halves and adds foreign nodes, so parent links and ids are
  // checked everywhere and not only at the caret.
  ExpectWholeTree(*Doc);
  // New nodes are numbered after every node the document had.
  for (const THtmlNode* N : EdAllNodes(Doc->Root()))
    EXPECT_TRUE(OldIds.contains(N->NodeId) || N->NodeId > FirstNew) << N->NodeId;
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorFragmentPasteTest, testing::ValuesIn(kPasteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Pasting what was copied gives fresh ids even where the fragment's own parse numbered its
// nodes like the document's; ten megabytes of pasted text and a fragment nested past the
// parser's depth cap paste in bounded work.
TEST(EditorFragments, PastedNodesGetFreshIdsLargeAndDeep)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>one <b>two</b> three</p>"));
  QString Copied;
  // " three" has six letters counting its blank, so this range covers the whole paragraph, and the
  // copy without its container is the bare inline content.
  ASSERT_TRUE(SerializeEditorRangeFragmentById(*Doc, EdText(*Doc, u"one ")->NodeId, 0, EdText(*Doc, u" three")->NodeId,
                                               6, Copied, false));
  EXPECT_EQ(Copied, QStringLiteral("one <b>two</b> three"));
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  const uint64_t Three = EdText(*Doc, u" three")->NodeId;
  // Inserted at the very end of the last text. No blank is added at the seam, hence "threeone" in
  // the expected HTML.
  ASSERT_TRUE(ReplaceEditorRangeWithHtmlFragmentById(*Doc, Three, 6, Three, 6, Copied, Caret, Offset));
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p>one <b>two</b> threeone <b>two</b> three</p>"));
  ExpectWholeTree(*Doc);

  // Left open, so the whole pasted content hangs under one span.
  QString Big = QStringLiteral("<span>");
  // Each round adds 14 characters: six for the word, its digit and a blank, and eight for the bold
  // element. With 750000 rounds that is 10.5 million. The remainder keeps the number at one digit,
  // so the rounds stay equally long.
  for (int I = 0; I < 750000; ++I) Big += QStringLiteral("word%1 <b>x</b>").arg(I % 10);
  // Guards the size the test is meant to have, should the pattern or the count be changed.
  ASSERT_GT(Big.size(), 10'000'000);
  const auto Large = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
  const uint64_t Ab = EdText(*Large, u"ab")->NodeId;
  ASSERT_TRUE(ReplaceEditorRangeWithHtmlFragmentById(*Large, Ab, 1, Ab, 1, Big, Caret, Offset));
  // The paste went in between the two letters, so the caret waits before the second.
  EXPECT_EQ(Caret->Text, QStringLiteral("b"));
  ExpectWholeTree(*Large);

  // One element with many attributes: the clean-up is linear in them.
  QString Wide = QStringLiteral("<b");
  // Both %1 marks take the same number. Each round puts an attribute to remove next to one to
  // keep, so the removals are spread through the entire list instead of forming one block.
  for (int I = 0; I < 20000; ++I) Wide += QStringLiteral(" on%1=x a%1=1").arg(I);
  const auto Attrs = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
  const uint64_t AbId = EdText(*Attrs, u"ab")->NodeId;
  ASSERT_TRUE(ReplaceEditorRangeWithHtmlFragmentById(*Attrs, AbId, 1, AbId, 1, Wide + QStringLiteral(">B</b>"), Caret,
                                                     Offset));
  EXPECT_EQ(Attrs->ToHtml().count(u" on"), 0);
  // The source has these values unquoted. Finding all 20000 in quotes shows that no plain
  // attribute was lost with its neighbour.
  EXPECT_EQ(Attrs->ToHtml().count(u"=\"1\""), 20000);

  // Each round opens two elements, so the source asks for twice as many open elements as the
  // parser's limit.
  const QString Deep = QStringLiteral("<div><span onclick=x>").repeated(kHtmlMaxOpenElements) + QStringLiteral("end");
  const auto Nested = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
  const uint64_t Id = EdText(*Nested, u"ab")->NodeId;
  ASSERT_TRUE(ReplaceEditorRangeWithHtmlFragmentById(*Nested, Id, 1, Id, 1, Deep, Caret, Offset));
  EXPECT_FALSE(Nested->ToHtml().contains(u"onclick"));
  // The innermost text has to survive even though the nesting above it exceeds the limit.
  EXPECT_TRUE(Nested->ToHtml().contains(u"end"));
  ExpectWholeTree(*Nested);
  QString Again;
  const THtmlNode* End = EdText(*Nested, u"end");
  ASSERT_TRUE(End);
  // The deep result must still be usable as the source of a copy; here only success is required,
  // not the exact text.
  EXPECT_TRUE(SerializeEditorRangeFragmentById(*Nested, End->NodeId, 0, End->NodeId, 3, Again, true));
}

// The fragments both sanitisers see: script, handlers and addresses in every disguise.
const char* const kHostileFragments[] = {
    "<img src=x onerror=alert(1)>",
    "<a href=\"javascript:alert(1)\">j</a>",
    "<a href=\" JaVaScRiPt:alert(1)\">j</a>",
    "<a href=\"java&#x09;script:alert(1)\">j</a>",
    "<a href=\"&#106;avascript:alert(1)\">j</a>",
    "<a href=\"javascript&colon;alert(1)\">j</a>",
    "<a href=\"vbscript:msgbox(1)\">v</a>",
    "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">d</a>",
    "<a href=\"https://e.org/?q=1#f\" title=t>ok</a><a href=\"/rel\">r</a><a href=\"mailto:a@b.c\">m</a>",
    "<a href=\"tel:+1\">t</a><a href=\"sms:1\">s</a><a href=\"ftp://h/\">f</a><a href=\"#top\">h</a>",
    "<svg><script>alert(1)</script><circle onload=alert(1) r=1></circle></svg>",
    "<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>",
    "<svg><animate onbegin=alert(1) attributeName=x dur=1s></animate></svg>",
    "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
    "<iframe src=\"javascript:alert(1)\"></iframe><iframe srcdoc=\"<script>alert(1)</script>\"></iframe>",
    "<object data=\"javascript:alert(1)\"></object><embed src=\"javascript:alert(1)\">",
    "<form action=\"javascript:alert(1)\"><button formaction=\"javascript:alert(1)\">b</button></form>",
    "<video poster=\"javascript:alert(1)\"><source src=\"javascript:alert(1)\"></video>",
    "<img srcset=\"javascript:alert(1) 1x\" src=\"a.png\">",
    "<body onload=alert(1)><p onmouseover=\"alert(1)\">p</p></body>",
    "<div onclick=a() ONCLICK=b() OnFocus=c()>d</div>",
    "<img src=\"data:image/png;base64,iVBORw0KGgo=\"><img src=\"cid:part1\"><img src=\"//cdn.e.org/i.png\">",
    "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\" alt=s>",
    "<p>x<script src=\"https://e.org/s.js\"></script><noscript><img src=x onerror=alert(1)></noscript></p>",
    "<base href=\"javascript:alert(1)//\"><link rel=import href=\"x.html\"><meta http-equiv=refresh content=0>",
    "<a href=\"http://e.org/\" onclick=\"alert(1)\"><b onmouseenter=alert(1)>bold</b></a>",
    "<table background=\"javascript:alert(1)\"><tr><td onclick=x>c</td></tr></table>",
    "<blockquote cite=\"javascript:alert(1)\">q</blockquote><q cite=\"https://e.org/\">r</q>",
    "<div data-url=\"javascript:alert(1)\" data-ok=\"1\">d</div>",
    "<a href=\"jav\nascript:alert(1)\">n</a><a href=\"https://e.org/a b\">sp</a>",
    "<template><img src=x onerror=alert(1)></template><style>@import 'x.css'</style>",
    "<select onchange=x><option>o</option></select><input onfocus=x autofocus><textarea onblur=x>t</textarea>",
    "<details ontoggle=alert(1) open>s</details><marquee onstart=alert(1)>m</marquee>",
    "<o:p onclick=x>office</o:p><x:y href=\"javascript:alert(1)\">n</x:y>",
    "<frameset onload=alert(1)><frame src=\"javascript:alert(1)\"></frameset>",
    "<p>plain <i>text</i> &amp; <u>more</u></p>",
};

// npm dompurify (default configuration, over jsdom) against our sanitiser on the same fragments.
// In both outputs the oracle collects the script elements, every event-handler attribute,
// every address attribute with its value and every other attribute whose value has a script
// scheme; everything of that kind that we keep, dompurify must keep too. One deliberate
// difference: image sources with the "file" scheme stay (the viewer shows local images).
// Our removals beyond dompurify's: style, title, textarea, input, button, select, template,
// noscript, base, link, meta, frames, object, embed and applet elements with their content;
// comments; the attributes contenteditable, action, background, poster, srcset, srcdoc,
// formaction, formmethod and xlink:href whatever their value; link targets outside http, https,
// mailto, tel, ftp, sms and relative ones (dompurify also keeps callto, xmpp, matrix ...);
// image sources outside http, https, cid, file, relative and base64 data of eight image types;
// style attributes that can run code or fetch; the editor's bookkeeping attributes.
TEST(EditorFragmentsOracle, SanitizerAgainstDomPurify)
{
  FV_REQUIRE_TOOL("node");
  const QString Npm = FvTestNpmRoot();
  // Looked for beforehand, so that an absent package is reported by name and not as a failing
  // script.
  if (!QFile::exists(Npm + QStringLiteral("/dompurify/package.json")) ||
      !QFile::exists(Npm + QStringLiteral("/jsdom/package.json")))
    FV_TEST_MISSING("npm dompurify and jsdom (scripts/install-deps.sh --test)");
  QJsonArray Cases;
  for (const char* F : kHostileFragments) {
    const QString Html = QString::fromUtf8(F);
    // Both forms travel together: the script cleans the raw input with dompurify itself and needs
    // our result only for comparison.
    Cases.append(QJsonObject{{QStringLiteral("input"), Html}, {QStringLiteral("ours"), Sanitized(Html)}});
  }
  static const char kScript[] = R"JS(
const {JSDOM} = require('jsdom');
const window = new JSDOM('<!DOCTYPE html><body></body>').window;
const purify = require('dompurify')(window);
const urlAttrs = new Set(['href','src','xlink:href','action','formaction','srcset','poster','background','data',
  'codebase','cite','dynsrc','lowsrc','ping','longdesc','usemap','archive','classid','manifest','icon','srcdoc']);
const scriptScheme = v => /^(javascript|vbscript):/.test(v.replace(/[\u0000-\u0020]/g, '').toLowerCase());
function features(html) {
  const d = window.document.createElement('div');
  d.innerHTML = html;
  const out = [];
  for (const e of d.querySelectorAll('*')) {
    const tag = e.localName.toLowerCase();
    if (tag === 'script') out.push('script');
    for (const a of e.attributes) {
      const n = a.name.toLowerCase();
      if (n.startsWith('on')) out.push(tag + ' ' + n + '=' + a.value);
      else if (urlAttrs.has(n) || scriptScheme(a.value)) {
        if (n === 'src' && /^\s*file:/i.test(a.value)) continue;
        out.push(tag + ' ' + n + '=' + a.value);
      }
    }
  }
  return out;
}
const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const answer = cases.map(c => {
  const allowed = new Set(features(purify.sanitize(c.input)));
  return features(c.ours).filter(f => !allowed.has(f));
});
process.stdout.write(JSON.stringify(answer));
)JS";
  // A script given with -e has no file of its own beside the packages, so node needs this path to
  // resolve them. It must be set before node starts, which inherits it.
  qputenv("NODE_PATH", Npm.toLocal8Bit());
  // The cases go in through standard input, which the script reads as file 0, so their size does
  // not matter to the command line.
  const TFvToolResult R = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kScript)},
                                        QJsonDocument(Cases).toJson(QJsonDocument::Compact));
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  const QJsonArray Answer = QJsonDocument::fromJson(R.Stdout).array();
  // Unreadable output parses to an empty array. Without this check the loop would compare missing
  // answers, which look like empty ones, and pass.
  ASSERT_EQ(Answer.size(), Cases.size());
  // The script maps the cases in order, so one index serves the fragments, the cases and the
  // answers.
  for (qsizetype I = 0; I < Cases.size(); ++I)
    EXPECT_TRUE(Answer[I].toArray().isEmpty())
        << kHostileFragments[I] << "\n ours: " << Cases[I].toObject().value(u"ours").toString().toStdString()
        << "\n kept what dompurify removes: " << QJsonDocument(Answer[I].toArray()).toJson().toStdString();
}

// Chromium shows a copied fragment with exactly the range's text: for every pair of text
// positions (starts, ends and middles of the non-empty text nodes) in a few documents, the
// fragment's text content in Chromium equals the text of the same DOM range of the original,
// and its rendered text (innerText, blanks collapsed) equals that of the selection.
TEST(EditorFragmentsOracle, CopiedTextAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // The documents mix inline elements, lists, table cells, line breaks, preformatted blanks and an
  // escaped character. The emoji keeps offsets honest: both QString and the DOM count it as two
  // units.
  const char* const kDocs[] = {
      "<p>one <b>two</b> three</p><h2>k<i>lm</i>n</h2>",
      "<div>a<span class=c>b\xF0\x9F\x98\x80" "c</span>d</div><ul><li>four</li><li><u>five</u> six</li></ul>",
      "<table><tr><td>c1</td><td>c2</td></tr><tr><td>c3</td><td><s>c4</s></td></tr></table><p>x&amp;y</p>",
      "<blockquote>q1<br>q2</blockquote><pre>p  re</pre><p>z</p>",
  };
  QJsonArray Cases;
  for (const char* Html : kDocs) {
    const QString Source = QString::fromUtf8(Html);
    const auto Doc = THtmlDomDocument::Parse(Source);
    std::vector<THtmlNode*> Texts;
    // Empty texts are skipped because the script skips them as well. The node numbers sent along
    // are only meaningful if both sides count the same texts.
    for (THtmlNode* N : EditableTextNodes(*Doc))
      if (!N->Text.isEmpty()) Texts.push_back(N);
    const int Count = int(Texts.size());
    for (int S = 0; S < Count; ++S)
      for (int E = S; E < Count; ++E)
        for (const auto& [SO, EO] : {std::pair{0, -1}, std::pair{1, 1}, std::pair{-1, 0}, std::pair{1, -1}}) {
          const int StartOffset = SO < 0 ? int(Texts[size_t(S)]->Text.size()) : SO;
          const int EndOffset = EO < 0 ? int(Texts[size_t(E)]->Text.size()) : EO;
          // Inside a single text some pairs collapse or run backwards, such as 1 to the end of
          // "k"; a copy refuses those, so they are left out.
          if (S == E && EndOffset <= StartOffset) continue;
          QString Fragment;
          // The container is requested for every other sum of the two numbers. Both forms get
          // tested without doubling the cases, because the text must be the same either way.
          const bool Ok = SerializeEditorRangeFragmentById(*Doc, Texts[size_t(S)]->NodeId, StartOffset,
                                                           Texts[size_t(E)]->NodeId, EndOffset, Fragment,
                                                           (S + E) % 2 == 0);
          Cases.append(QJsonObject{{QStringLiteral("orig"), Source}, {QStringLiteral("frag"), Fragment},
                                   {QStringLiteral("ok"), Ok}, {QStringLiteral("s"), S},
                                   {QStringLiteral("so"), StartOffset}, {QStringLiteral("e"), E},
                                   {QStringLiteral("eo"), EndOffset}});
        }
  }
  // Keeps the comparison from shrinking unnoticed when a document or an offset pair is changed.
  ASSERT_GT(Cases.size(), 150);
  // The JSON text is itself a valid JavaScript expression and is placed straight into the script.
  // Each case adds two lines, first the browser's text for the range and then ours. Both elements
  // are attached to the page while they are read, since a selection and innerText depend on
  // rendering, and each is removed before the next case.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction texts(r){const w=document.createTreeWalker(r,NodeFilter.SHOW_TEXT);const a=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)a.push(n);return a;}\n"
          "const shown=t=>t.replace(/\\s+/g,' ').trim();\n"
          "for(const c of cases){const d=document.createElement('div');document.body.appendChild(d);"
          "d.innerHTML=c.orig;const t=texts(d);const r=document.createRange();r.setStart(t[c.s],c.so);"
          "r.setEnd(t[c.e],c.eo);const want=r.toString();const sel=getSelection();sel.removeAllRanges();"
          "sel.addRange(r);const wantShown=shown(sel.toString());sel.removeAllRanges();d.remove();"
          "const f=document.createElement('div');document.body.appendChild(f);f.innerHTML=c.frag;"
          "fvOut.push(JSON.stringify([want,wantShown]));"
          "fvOut.push(JSON.stringify([f.textContent,shown(f.innerText)]));f.remove();}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Two lines per case are needed before the loop may index them.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject C = Cases[I].toObject();
    EXPECT_EQ(Out[2 * I + 1].toStdString(), Out[2 * I].toStdString())
        << C.value(u"orig").toString().toStdString() << " [" << C.value(u"s").toInt() << "," << C.value(u"so").toInt()
        << "]-[" << C.value(u"e").toInt() << "," << C.value(u"eo").toInt()
        << "] ours: " << C.value(u"frag").toString().toStdString();
    // Success itself is not demanded, because a range from the end of one text to the start of the
    // next may hold nothing to copy. What must agree is the result and whether a fragment was
    // written.
    EXPECT_EQ(C.value(u"ok").toBool(), !C.value(u"frag").toString().isEmpty());
  }
}

}  // namespace
