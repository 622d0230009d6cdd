// The node and document record, the parser's source fidelity, ids and lean mode, the one
// decoder of character references, the serialiser, and hostile input.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Every node of a tree in document order.
std::vector<const THtmlNode*> Nodes(const THtmlNode& ARoot)
{
  std::vector<const THtmlNode*> Out;
  std::vector<const THtmlNode*> Stack{&ARoot};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    Out.push_back(N);
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out;
}

const THtmlNode* FindTag(const THtmlNode& ARoot, QStringView ATag, int ANth = 0)
{
  for (const THtmlNode* N : Nodes(ARoot))
    if (N->Kind == hnElement && N->TagName == ATag && ANth-- == 0) return N;
  return nullptr;
}

int Depth(const THtmlNode& ARoot)
{
  int Max = 0;
  std::vector<std::pair<const THtmlNode*, int>> Stack{{&ARoot, 0}};
  while (!Stack.empty()) {
    auto [N, D] = Stack.back();
    Stack.pop_back();
    Max = std::max(Max, D);
    for (const auto& C : N->Children) Stack.push_back({C.get(), D + 1});
  }
  return Max;
}

TEST(HtmlDomDocument, IdsOfTheEmptyText)
{
  const auto Doc = THtmlDomDocument::Parse(QString());
  // (0 + 1) × 8 + 7 = 15 before numbering; the root is first, then the implied html, head, body.
  EXPECT_EQ(Doc->Root()->NodeId, 16u);
  const THtmlNode* Html = Doc->Root()->Children.at(0).get();
  EXPECT_EQ(Html->NodeId, 17u);
  EXPECT_EQ(Html->Children.at(0)->NodeId, 18u);
  EXPECT_EQ(Html->Children.at(1)->NodeId, 19u);
  EXPECT_EQ(Doc->NextNodeId(), 19u);
}

TEST(HtmlDomDocument, IdsFollowTheSource)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a</p>"));
  const THtmlNode* P = FindTag(*Doc->Root(), u"p");
  ASSERT_TRUE(P);
  EXPECT_EQ(P->NodeId, 10u);                  // one "<" up to it, kind element
  EXPECT_EQ(P->Children.at(0)->NodeId, 11u);  // its text
  EXPECT_EQ(Doc->Root()->NodeId, 80u);        // (8 + 1) × 8 + 8
  EXPECT_EQ(Doc->FindNodeById(11), P->Children.at(0).get());
  EXPECT_EQ(Doc->FindNodeById(0), nullptr);
  EXPECT_EQ(Doc->FindNodeById(12345), nullptr);
}

// Every "<" counts, wherever it falls in the text: runs of 0 to 22 letters move the tags over
// all offsets of the scan's steps, and a "<" inside a comment and an attribute counts too.
TEST(HtmlDomDocument, IdsCountEveryTagStart)
{
  QString Html = QStringLiteral("<!--<--><b title=\"<\">");
  const uint64_t Before = 4;  // the comment's two, the start tag's and the one in its attribute
  for (int K = 0; K < 60; ++K) Html += QString(K % 23, u'x') + QStringLiteral("<span>y</span>");
  const auto Doc = THtmlDomDocument::Parse(Html);
  std::vector<const THtmlNode*> Spans;
  for (const THtmlNode* N : Nodes(*Doc->Root()))
    if (N->IsElement(u"span")) Spans.push_back(N);
  ASSERT_EQ(Spans.size(), 60u);
  for (size_t K = 0; K < Spans.size(); ++K) {
    SCOPED_TRACE(K);
    const uint64_t Starts = Before + 2 * K + 1;  // the "<" up to and including the span's own
    EXPECT_EQ(Spans[K]->NodeId, Starts * 8 + hnElement + 1);
    EXPECT_EQ(Spans[K]->Children.at(0)->NodeId, Starts * 8 + hnText + 1);
  }
}

// A parsed document numbers its nodes as the walk over a tree handed in does, whether the parse
// made up nodes (implied, copied, template contents) or not. Pages with html, head and body
// written out leave the copies or template contents the only nodes made up.
class HtmlParsedIds : public testing::TestWithParam<const char16_t*> {};

TEST_P(HtmlParsedIds, AsTheWalkGivesThem)
{
  const QString Html = QString::fromUtf16(GetParam());
  const auto Parsed = THtmlDomDocument::Parse(Html);
  const THtmlDomDocument Walked(Html, ParseHtmlNodes(Html, true));
  // Children, then template contents, as the walk goes.
  const auto Ids = [](const THtmlNode& ARoot) {
    std::vector<std::pair<uint64_t, QString>> Out;
    std::vector<const THtmlNode*> Stack{&ARoot};
    while (!Stack.empty()) {
      const THtmlNode* N = Stack.back();
      Stack.pop_back();
      Out.push_back({N->NodeId, N->TagName + N->Text});
      if (N->TemplateContent) Stack.push_back(N->TemplateContent.get());
      for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
    }
    return Out;
  };
  EXPECT_EQ(Ids(*Parsed->Root()), Ids(*Walked.Root()));
  EXPECT_EQ(Parsed->NextNodeId(), Walked.NextNodeId());
  for (const auto& [Id, Name] : Ids(*Parsed->Root())) EXPECT_NE(Id, 0u) << qPrintable(Name);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlParsedIds,
    testing::Values(u"<!DOCTYPE html><html><head><title>t</title></head><body><p>a<!--c--></p></body></html>",
                    u"<html><head></head><body><table><tbody><tr><td>x</td></tr></tbody></table></body></html>", u"",
                    u"<!DOCTYPE html>", u"<p>a", u"<table><tr><td>x</table>", u"<b><p>a</b>b</p>",
                    u"<html><head></head><body><b><p>a</b>b</p></body></html>",
                    u"<html><head></head><body><a href=x><div>y</a>z</div></body></html>",
                    u"<html><head></head><body><template><td>q</td></template></body></html>",
                    u"<html><head></head><body><select><button><selectedcontent></selectedcontent></button>"
                    u"<option>o</select></body></html>",
                    u"<frameset><frame></frameset>", u"<svg><foreignObject><p>s</svg>",
                    u"<!--before--><html><head></head><body></body></html><!--after-->"));

TEST(HtmlDomDocument, IndexIsRebuiltAfterMarkModified)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div>x</div>"));
  THtmlNode* Div = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"div"));
  auto Span = std::make_unique<THtmlNode>(hnElement);
  Span->TagName = QStringLiteral("span");
  Span->SyntaxModified = true;
  THtmlNode* S = Div->AppendChild(std::move(Span));
  Doc->AssignNodeIds(S);
  Doc->MarkModified();
  EXPECT_EQ(Doc->FindNodeById(S->NodeId), S);
  EXPECT_TRUE(Doc->Modified());
  EXPECT_EQ(Doc->Revision(), 1u);
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<div>x<span></span></div>"));
}

TEST(HtmlDomNode, AttrLookUp)
{
  THtmlNode N(hnElement);
  N.Attributes = {{QStringLiteral("data-x"), QStringLiteral("  v ")}, {QStringLiteral("data"), QStringLiteral("w")}};
  EXPECT_EQ(N.Attr(u"DATA-X"), QStringLiteral("v"));
  EXPECT_EQ(N.Attr(u"data"), QStringLiteral("w"));
  EXPECT_EQ(N.Attr(u"dat"), QString());
  EXPECT_EQ(N.Attr(u""), QString());
}

struct TSourceCase {
  const char* Name;
  const char16_t* Html;
  const char16_t* Tag;
  const char16_t* Open;
  const char16_t* Close;
};

const TSourceCase kSourceCases[] = {
    {"QuotedGreaterThan", u"<a title='x>y' HREF=b>t</A >", u"a", u"<a title='x>y' HREF=b>", u"</A >"},
    {"ImpliedEnd", u"<ul><li>a<li>b</ul>", u"li", u"<li>", u""},
    {"SelfClosingDivIsOpened", u"<div/>x</div>", u"div", u"<div/>", u"</div>"},
    {"Script", u"<script>if (a</b) x()</script>", u"script", u"<script>", u"</script>"},
    {"CarriageReturns", u"<p\r\nclass=a\r>x</p\r\n>", u"p", u"<p\r\nclass=a\r>", u"</p\r\n>"},
};

class HtmlSourceTokens : public testing::TestWithParam<TSourceCase> {};

TEST_P(HtmlSourceTokens, KeptVerbatim)
{
  const TSourceCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf16(C.Html));
  const THtmlNode* N = FindTag(*Doc->Root(), QStringView(C.Tag));
  ASSERT_TRUE(N);
  EXPECT_EQ(N->SourceOpenToken, QString::fromUtf16(C.Open));
  EXPECT_EQ(N->SourceCloseToken, QString::fromUtf16(C.Close));
}

INSTANTIATE_TEST_SUITE_P(Dom, HtmlSourceTokens, testing::ValuesIn(kSourceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HtmlParser, LessThanInRunningTextStaysText)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a < b and c > d</p>"));
  const THtmlNode* P = FindTag(*Doc->Root(), u"p");
  ASSERT_EQ(P->Children.size(), 1u);
  EXPECT_EQ(P->Children[0]->Text, QStringLiteral("a < b and c > d"));
  EXPECT_EQ(P->Children[0]->SourceText, QStringLiteral("a < b and c > d"));
}

TEST(HtmlParser, RawTextOfScriptAndStyle)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<style>p{}</style><script>a<b</script>"));
  const THtmlNode* Style = FindTag(*Doc->Root(), u"style");
  const THtmlNode* Script = FindTag(*Doc->Root(), u"script");
  ASSERT_EQ(Style->Children.size(), 1u);
  EXPECT_EQ(Style->Children[0]->Kind, hnRawText);
  EXPECT_EQ(Style->Children[0]->NodeId, 14u);  // starts after ">", one "<" before it
  EXPECT_EQ(Script->Children[0]->Text, QStringLiteral("a<b"));
}

// The lean tree keeps a comment that starts with the source-id marker, letter case ignored as
// Qt folds it (U+017F is an "s"), blanks around it trimmed; every other comment goes.
TEST(HtmlParser, LeanTreeKeepsSourceIdComments)
{
  const struct {
    const char16_t* Comment;
    bool Kept;
  } rows[] = {{u"ombmail-layout-text-source-id=5", true},
              {u" \tOMBMAIL-Layout-Text-Source-ID=5\n", true},
              {u"ombmail-layout-text-\u017Fource-id=5", true},
              {u"ombmail-layout-text-source-id", false},
              {u"ombmail-layout-text-source-ix=5", false},
              {u"xombmail-layout-text-source-id=5", false},
              {u"ombmail-layout-text-\u00DFource-id=5", false},
              {u"", false}};
  for (const auto& r : rows) {
    const QString comment = QString::fromUtf16(r.Comment);
    const auto lean = ParseHtmlTree(QStringLiteral("<body><!--") + comment + QStringLiteral("-->x</body>"));
    int comments = 0;
    for (const THtmlNode* n : Nodes(*lean)) comments += n->Kind == hnComment && n->Text == comment;
    EXPECT_EQ(comments, r.Kept ? 1 : 0) << comment.toStdString();
  }
}

TEST(HtmlParser, LeanTreeAndDocumentAgreeOnIds)
{
  const QString Html = QStringLiteral(
      "<!doctype html><html><head><title>T</title><style>p{color:red}</style></head>"
      "<body><!-- c --><!--ombmail-layout-text-source-id=5--><table><tr><td>a &amp; b</td></tr></table>"
      "<p> </p><div>\n</div><b>x<p>y</b>z</body></html>");
  const auto Doc = THtmlDomDocument::Parse(Html);
  const auto Lean = ParseHtmlTree(Html);
  int Shared = 0;
  for (const THtmlNode* L : Nodes(*Lean)) {
    if (L->NodeId == 0) continue;
    const THtmlNode* D = Doc->FindNodeById(L->NodeId);
    ASSERT_TRUE(D) << L->NodeId;
    EXPECT_EQ(D->Kind, L->Kind);
    EXPECT_EQ(D->TagName, L->TagName);
    ++Shared;
  }
  EXPECT_GT(Shared, 10);
  // Lean: no doctype, no ordinary comment, the source-id comment kept, head content gone,
  // text as written, white space kept only in white-space keeping blocks.
  const QString Tree = HtmlTreeToTestFormat(*Lean);
  EXPECT_FALSE(Tree.contains(u"DOCTYPE"));
  EXPECT_FALSE(Tree.contains(u"<!-- c -->"));
  EXPECT_TRUE(Tree.contains(u"ombmail-layout-text-source-id=5"));
  EXPECT_FALSE(Tree.contains(u"\"T\""));
  EXPECT_FALSE(Tree.contains(u"color:red"));
  EXPECT_TRUE(Tree.contains(u"\"a &amp; b\""));
  EXPECT_TRUE(Tree.contains(u"\" \""));
  // The document decodes.
  EXPECT_TRUE(HtmlTreeToTestFormat(*Doc->Root()).contains(u"\"a & b\""));
}

TEST(HtmlParser, LeanModeStripsLeakedStyleRules)
{
  const auto Lean = ParseHtmlTree(QStringLiteral("<p>.x { color: red }  Hello</p>"));
  const THtmlNode* P = FindTag(*Lean, u"p");
  ASSERT_EQ(P->Children.size(), 1u);
  EXPECT_EQ(P->Children[0]->Text, QStringLiteral("Hello"));
}

// Braces in text: rule text that leaked out of a broken style element goes; code, dict
// literals and JSON, which only look like it, stay whole.
struct TLeanBraceCase {
  const char* Name;
  const char* Body;
  const char* Text;  // the body's text in document order
};

const TLeanBraceCase kLeanBraceCases[] = {
    {"FormatBracesInCode", "<pre>'{:#010x}'.format(x)</pre>", "'{:#010x}'.format(x)"},
    {"FormatBracesInInlineCode", "<p>Use <code>'{:#010x}'</code> here</p>", "Use '{:#010x}' here"},
    {"FormatBracesInText", "<p>'{:>10}'.format(s)</p>", "'{:>10}'.format(s)"},
    {"DictLiteral", "<p>{'a': 1}</p>", "{'a': 1}"},
    {"DictLiteralInCode", "<pre>d = {'a': 1, 'b': {'c': 2}}</pre>", "d = {'a': 1, 'b': {'c': 2}}"},
    {"JsonText", "<p>{\"a\": {\"b\": 1}, \"c\": {}}</p>", "{\"a\": {\"b\": 1}, \"c\": {}}"},
    {"CssInCode", "<pre>p { color: red }</pre>", "p { color: red }"},
    {"LeakedRuleAfterBrokenStyle", "<stlye>p { color: red }</stlye>Hello", "Hello"},
    {"LeakedRulesInText", "<p>.x, a:hover { color: red } @media (max-width: 600px) { p { margin: 0 } } Hi</p>", "Hi"},
    {"LeakedVmlRule", "<p>/* vml */ v\\:* { behavior: url(#default#VML); } Hi</p>", "Hi"},
    {"LeakedSheetDropped", "<div>@import url('x.css'); a { color: red } b { margin: 0; padding: 1px }</div><p>x</p>", "x"},
    // The marks of a sheet found in the first units, in the middle and in the last few.
    {"AtRuleFirst", "<p>@media print, and some words after it</p><p>x</p>", "x"},
    {"AtRuleLast", "<p>abcdefgh@media</p><p>x</p>", "x"},
    {"FontFamilyLast", "<p>abcdefgh font-family:</p><p>x</p>", "x"},
    {"OutlookMiddle", "<p>abcdefghij #outlook and more words</p><p>x</p>", "x"},
    {"FourBracesAcrossSteps", "<p>'x{a:b} {c:d}</p><p>x</p>", "x"},
    {"ThreeBracesKept", "<p>'x{a:b} {c</p><p>x</p>", "'x{a:b} {cx"},
};

class HtmlLeanBraceTest : public testing::TestWithParam<TLeanBraceCase> {};

TEST_P(HtmlLeanBraceTest, StripsOnlyStyleRules)
{
  const QString Html = QStringLiteral("<!doctype html><html><head><title>t</title></head><body>") +
                       QString::fromUtf8(GetParam().Body) + QStringLiteral("</body></html>");
  const auto Lean = ParseHtmlTree(Html);
  QString Text;
  for (const THtmlNode* N : Nodes(*FindTag(*Lean, u"body")))
    if (N->Kind == hnText) Text += N->Text;
  EXPECT_EQ(Text, QString::fromUtf8(GetParam().Text));
}

INSTANTIATE_TEST_SUITE_P(Lean, HtmlLeanBraceTest, testing::ValuesIn(kLeanBraceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// White-space-only text in lean mode: kept where a browser shows a space (inside or between
// inline elements, in white-space keeping blocks), dropped between blocks and in table structure.
struct TLeanSpaceCase {
  const char* Name;
  const char* Body;
  const char* Text;  // the body's text in document order
  bool AsDocument;   // every space kept: the lean text is the document's
};

const TLeanSpaceCase kLeanSpaceCases[] = {
    {"InsideInlineElement", "<b>x</b><i> </i><b>y</b>", "x y", true},
    {"InsideNestedInlines", "<span>x<em> <code>\n</code></em>y</span>", "x \ny", true},
    {"BetweenInlinesInDefinition", "<dl><dt><b>x</b> <a href=\"#\">y</a></dt></dl>", "x y", true},
    {"BetweenTextAndInline", "<dl><dd>x <i>y</i></dd></dl>", "x y", true},
    {"InKeepingBlock", "<p> </p><div>\t</div>", " \t", true},
    {"BetweenControlsInForm", "<form><input type=text> <input type=submit value=Go></form>", " ", true},
    {"BetweenControlsInNav", "<nav><button>a</button> <select></select></nav>", "a ", true},
    {"BetweenControlAndInlineInFooter", "<footer><input> <b>y</b></footer>", " y", true},
    {"BetweenControlsInFieldset", "<fieldset><textarea></textarea>\n<input></fieldset>", "\n", true},
    {"BetweenInlinesPastSourceIdComment",
     "<nav><a href=\"#\">x</a><!--ombmail-layout-text-source-id=9--> <a href=\"#\">y</a></nav>", "x y", true},
    {"BetweenControlsPastComment", "<form><input><!-- c --> <!-- d --><input></form>", " ", true},
    {"BetweenBlocksDropped", "<dl> <dt>a</dt> <dd>b</dd> </dl>", "ab", false},
    {"BeforeBlockDropped", "<dl><dt><b>a</b> <div>b</div></dt></dl>", "ab", false},
    {"InTableDropped", "<table> <tr> <td>a</td> </tr> </table>", "a", false},
};

class HtmlLeanSpaceTest : public testing::TestWithParam<TLeanSpaceCase> {};

QString BodyText(const THtmlNode& ARoot)
{
  QString Out;
  for (const THtmlNode* N : Nodes(ARoot))
    if (N->Kind == hnText) Out += N->Text;
  return Out;
}

TEST_P(HtmlLeanSpaceTest, KeepsWhatBrowsersShow)
{
  const QString Html = QStringLiteral("<!doctype html><html><head><title>t</title></head><body>") +
                       QString::fromUtf8(GetParam().Body) + QStringLiteral("</body></html>");
  const auto Lean = ParseHtmlTree(Html);
  EXPECT_EQ(BodyText(*Lean), QString::fromUtf8(GetParam().Text));
  // The document keeps every space.
  const auto Doc = THtmlDomDocument::Parse(Html);
  const QString DocText = BodyText(*FindTag(*Doc->Root(), u"body"));
  if (GetParam().AsDocument) EXPECT_EQ(BodyText(*Lean), DocText);
  else EXPECT_NE(BodyText(*Lean), DocText);
}

INSTANTIATE_TEST_SUITE_P(Lean, HtmlLeanSpaceTest, testing::ValuesIn(kLeanSpaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HtmlParser, InheritFlagKeepsContentInsideTables)
{
  const QString Html = QStringLiteral("<div data-htmlviewer-inherit=\"1\"><table><tr><span>s</span><td>c</td></tr></table></div>");
  const auto Root = ParseHtmlNodes(Html, true);
  const THtmlNode* Span = FindTag(*Root, u"span");
  ASSERT_TRUE(Span);
  EXPECT_EQ(Span->Parent->TagName, QStringLiteral("tr"));
  // Without the flag the span is foster-parented in front of the table.
  const auto Plain = ParseHtmlNodes(QStringLiteral("<div><table><tr><span>s</span><td>c</td></tr></table></div>"), true);
  EXPECT_EQ(FindTag(*Plain, u"span")->Parent->TagName, QStringLiteral("div"));
}

TEST(HtmlParser, ParsesOnSeveralThreadsAtOnce)
{
  QString Html;
  for (int I = 0; I < 2000; ++I) Html += QStringLiteral("<p>a<b>b</b>");
  const QString Expected = HtmlTreeToTestFormat(*ParseHtmlNodes(Html, true));
  std::vector<std::thread> Threads;
  std::vector<int> Ok(4, 0);
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] { Ok[size_t(T)] = HtmlTreeToTestFormat(*ParseHtmlNodes(Html, true)) == Expected; });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Ok, std::vector<int>(4, 1));
  EXPECT_EQ(SourceNodeId(1, hnElement), 0u);  // no parse running here now
}

TEST(HtmlDomNode, NodesOutliveTheThreadAndOrderTheyWereMadeIn)
{
  // Nodes come in blocks of many: a block must stay while any node of it lives, whichever
  // thread frees the node, and also after the thread that carved it has ended.
  QString Html;
  for (int I = 0; I < 600; ++I) Html += QStringLiteral("<li>a<b>b</b>");
  const QString Expected = HtmlTreeToTestFormat(*ParseHtmlNodes(Html, true));
  std::unique_ptr<THtmlDomDocument> Doc;
  std::thread([&] { Doc = THtmlDomDocument::Parse(Html); }).join();
  THtmlNode* Body = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"body"));
  ASSERT_TRUE(Body);
  std::vector<std::unique_ptr<THtmlNode>> Kept;
  for (size_t I = Body->Children.size(); I-- > 0;)
    if (I % 3 == 0) Kept.push_back(Body->RemoveChild(Body->Children[I].get()));
  Doc.reset();
  auto Moved = std::make_unique<THtmlNode>(hnElement);
  for (auto& N : Kept) Moved->AppendChild(std::move(N));
  std::thread([&] { Moved.reset(); }).join();
  EXPECT_EQ(HtmlTreeToTestFormat(*ParseHtmlNodes(Html, true)), Expected);
}

TEST(HtmlDomNode, AttributeListsOutliveTheirThreadAndDocument)
{
  // Attribute lists are carved from a thread's blocks: a list kept from a freed document, or
  // freed on another thread, keeps its values; a tag with many attributes (past a block's
  // pieces) and a list grown by one entry at a time too.
  QString Html;
  for (int I = 0; I < 3000; ++I) Html += QStringLiteral("<p class=c%1 id=p%1>a").arg(I);
  Html += QStringLiteral("<div");
  for (int I = 0; I < 200; ++I) Html += QStringLiteral(" data-a%1=v%1").arg(I);
  Html += QStringLiteral(">");
  std::unique_ptr<THtmlDomDocument> Doc;
  std::thread([&] { Doc = THtmlDomDocument::Parse(Html); }).join();
  THtmlNode* Body = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"body"));
  ASSERT_TRUE(Body);
  ASSERT_EQ(Body->Children.size(), 3001u);
  std::vector<std::unique_ptr<THtmlNode>> Kept;
  for (size_t I = Body->Children.size(); I-- > 0;)
    if (I % 7 == 0 || I == 3000) Kept.push_back(Body->RemoveChild(Body->Children[I].get()));
  Doc.reset();
  THtmlNode* Wide = Kept.front().get();
  for (int I = 200; I < 1200; ++I) Wide->Attributes.push_back({QStringLiteral("data-a%1").arg(I), QString::number(I)});
  std::thread([&] {
    for (auto It = Kept.begin() + 1; It != Kept.end(); ++It) {
      const QString Id = (*It)->Attr(u"id");
      EXPECT_EQ((*It)->Attr(u"class"), u'c' + Id.mid(1));
      EXPECT_EQ(Id.mid(1).toInt() % 7, 0);
    }
    Kept.erase(Kept.begin() + 1, Kept.end());
  }).join();
  ASSERT_EQ(Wide->Attributes.size(), 1200u);
  for (int I = 0; I < 1200; I += 199)
    EXPECT_EQ(Wide->Attr(QStringLiteral("data-a%1").arg(I)), I < 200 ? QStringLiteral("v%1").arg(I) : QString::number(I));
}

TEST(HtmlDomNode, ChildListsOutliveTheirThreadAndDocument)
{
  // Child lists past two children come from the thread's blocks too: lists of every growth
  // step and past a block's largest piece, kept from a freed document, freed on another thread
  // and grown again, keep their children in order.
  QString Html;
  const int kSizes[] = {3, 8, 9, 17, 40, 300, 1000};
  for (int Size : kSizes) {
    Html += QStringLiteral("<ul>");
    for (int I = 0; I < Size; ++I) Html += QStringLiteral("<li>%1").arg(I);
    Html += QStringLiteral("</ul>");
  }
  std::unique_ptr<THtmlDomDocument> Doc;
  std::thread([&] { Doc = THtmlDomDocument::Parse(Html); }).join();
  THtmlNode* Body = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"body"));
  ASSERT_TRUE(Body);
  ASSERT_EQ(Body->Children.size(), std::size(kSizes));
  std::vector<std::unique_ptr<THtmlNode>> Lists;
  while (!Body->Children.empty()) Lists.push_back(Body->RemoveChild(Body->Children.front().get()));
  Doc.reset();
  const auto Check = [&](const THtmlNode& AList, int ASize) {
    ASSERT_EQ(AList.Children.size(), size_t(ASize));
    for (int I = 0; I < ASize; ++I) {
      const THtmlNode& Li = *AList.Children[size_t(I)];
      ASSERT_EQ(Li.Parent, &AList);
      ASSERT_EQ(Li.Children.size(), 1u);
      EXPECT_EQ(Li.Children[0]->Text, QString::number(I));
    }
  };
  std::thread([&] {
    for (size_t K = 0; K < Lists.size(); K += 2) Check(*Lists[K], kSizes[K]);
    for (size_t K = 0; K < Lists.size(); K += 2) Lists[K].reset();
  }).join();
  for (size_t K = 1; K < Lists.size(); K += 2) {
    for (int I = kSizes[K]; I < kSizes[K] + 100; ++I) {
      auto Li = std::make_unique<THtmlNode>(hnElement);
      Li->TagName = QStringLiteral("li");
      auto T = std::make_unique<THtmlNode>(hnText);
      T->Text = QString::number(I);
      Li->AppendChild(std::move(T));
      Lists[K]->AppendChild(std::move(Li));
    }
    Check(*Lists[K], kSizes[K] + 100);
  }
}

#if defined(__GLIBC__)
TEST(HtmlDomNode, ThreadThatOnlyFreesGivesItsBlocksBack)
{
  // A thread keeps emptied node blocks for its next parse; one that never parses must still
  // hand them back when it ends. Each round frees a document of dozens of blocks there.
  QString Html;
  for (int I = 0; I < 2000; ++I) Html += QStringLiteral("<li>a<b>b</b>");
  const auto InUse = [] { return mallinfo2().uordblks; };
  const auto Round = [&] {
    auto Doc = THtmlDomDocument::Parse(Html);
    std::thread([&] { Doc.reset(); }).join();
  };
  Round();  // the main thread's own spare blocks and buffers settle first
  const size_t Before = InUse();
  for (int K = 0; K < 8; ++K) Round();
  // Blocks kept by the ended threads would come to megabytes over eight rounds.
  EXPECT_LT(InUse(), Before + (size_t(1) << 20));
}
#endif

struct TTagNameCase {
  const char* Name;
  const char16_t* Html;
  const char16_t* Same;  // the same document written with the names as the parser keeps them
};

// Names written in capitals or outside the parser's name table are judged by their text.
const TTagNameCase kTagNameCases[] = {
    {"CapitalTable", u"<TABLE><TR><TD>a<TD>b</TABLE>x", u"<table><tr><td>a<td>b</table>x"},
    {"CapitalImpliedEnds", u"<UL><LI>a<LI>b<P>c<DIV>d</UL>", u"<ul><li>a<li>b<p>c<div>d</ul>"},
    {"CapitalFormatting", u"<B>a<P>b</B>c", u"<b>a<p>b</b>c"},
    {"UnknownNames", u"<my-el><p>a<my-el>b</my-el></p></my-el>", u"<my-el><p>a<my-el>b</my-el></p></my-el>"},
};

class HtmlTagNames : public testing::TestWithParam<TTagNameCase> {};

TEST_P(HtmlTagNames, JudgedAsTheirLowerCaseForm)
{
  const TTagNameCase& C = GetParam();
  const auto Tree = ParseHtmlNodes(QString::fromUtf16(C.Html), true);
  EXPECT_EQ(HtmlTreeToTestFormat(*Tree), HtmlTreeToTestFormat(*ParseHtmlNodes(QString::fromUtf16(C.Same), true)));
  for (const THtmlNode* N : Nodes(*Tree)) {
    if (N->Kind != hnElement) continue;
    // A name shared with the parser's table reads as an ordinary string and copies apart.
    QString Copy = N->TagName;
    EXPECT_TRUE(N->IsElement(Copy));
    Copy.append(u'x');
    EXPECT_TRUE(N->IsElement(QStringView(Copy).chopped(1)));
    EXPECT_EQ(QStringView(reinterpret_cast<const char16_t*>(N->TagName.utf16()), N->TagName.size()), QStringView(Copy).chopped(1));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlTagNames, testing::ValuesIn(kTagNameCases),
                         [](const testing::TestParamInfo<TTagNameCase>& AInfo) { return std::string(AInfo.param.Name); });

struct TRefCase {
  const char* Name;
  const char16_t* Text;
  bool Attribute;
  const char16_t* Expected;
};

const TRefCase kRefCases[] = {
    {"Named", u"&Euml;&amp;&hellip;", false, u"\u00CB&\u2026"},
    {"LegacyWithoutSemicolon", u"&ampx &notin &notin;", false, u"&x \u00ACin \u2209"},
    {"LegacyInAttribute", u"a?b&copy=1&copy", true, u"a?b&copy=1\u00A9"},
    {"TwoCodePoints", u"&NotEqualTilde;", false, u"\u2242\u0338"},
    {"NumericWithoutSemicolon", u"&#65B&#x42", false, u"AB\u0042"},
    {"NumericOutOfRange", u"&#0;&#xD800;&#x110000;&#99999999999;", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"C1Controls", u"&#x80;&#159;", false, u"\u20AC\u0178"},
    {"Astral", u"&#x1F600;&fopf;", false, u"\U0001F600\U0001D557"},
    {"NotAReference", u"& &# &#x; &zzz; a&b", false, u"& &# &#x; &zzz; a&b"},
};

class HtmlCharRefs : public testing::TestWithParam<TRefCase> {};

TEST_P(HtmlCharRefs, DecodeAsTheStandard)
{
  const TRefCase& C = GetParam();
  EXPECT_EQ(HtmlDecodeCharRefs(QString::fromUtf16(C.Text), C.Attribute), QString::fromUtf16(C.Expected));
}

INSTANTIATE_TEST_SUITE_P(Dom, HtmlCharRefs, testing::ValuesIn(kRefCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- serialiser -----------------------------------------------------------------------------

TEST(HtmlSerializer, UnchangedDocumentIsItsSource)
{
  const QString Html = QStringLiteral("<!DOCTYPE html>\r\n<P CLASS=x>a &amp b</p></p><table><tr><td>1</table><!--");
  const auto Doc = THtmlDomDocument::Parse(Html);
  EXPECT_EQ(Doc->ToHtml(), Html);
  // The export form writes the tree: implied tags written out, dropped parts missing.
  const QString Export = Doc->ToHtmlForExport();
  EXPECT_TRUE(Export.contains(u"<tbody>"));
  EXPECT_FALSE(Export.contains(u"</p></p>"));
}

TEST(HtmlSerializer, OneChangedTextKeepsEverythingElse)
{
  const QString Html = QStringLiteral("<div ID='a'  class=b>x<table><tr><td>t</td></tr></table><p>old</p></div>");
  const auto Doc = THtmlDomDocument::Parse(Html);
  THtmlNode* P = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"p"));
  THtmlNode* Text = P->Children[0].get();
  Text->Text = QStringLiteral("<new> & \"q\"");
  Text->SyntaxModified = true;
  Doc->MarkModified();
  EXPECT_EQ(Doc->ToHtml(),
            QStringLiteral("<div ID='a'  class=b>x<table><tr><td>t</td></tr></table><p>&lt;new&gt; &amp; \"q\"</p></div>"));
  QString Out;
  int Start = 0, Length = 0;
  ASSERT_TRUE(Doc->TryGetSerializedTextNodeSpan(Text->NodeId, Out, Start, Length));
  EXPECT_EQ(Out.mid(Start - 1, Length), QStringLiteral("&lt;new&gt; &amp; \"q\""));
  EXPECT_FALSE(Doc->TryGetSerializedTextNodeSpan(P->NodeId, Out, Start, Length));
  EXPECT_FALSE(Doc->TryGetSerializedTextNodeSpan(0, Out, Start, Length));
}

TEST(HtmlSerializer, SourceTokensOutliveTheSourceAndCopyNoMoreOfIt)
{
  // Source tokens share the parsed text's memory. Kept from a document whose source is gone
  // they still write their tags; nothing built from them (a subtree's serialisation, a source
  // text that a later text run joins) may grow into a copy of the source before them.
  const QString Pad = QString(60000, u'x');
  const QString Tail = QStringLiteral("</div><p id=deep CLASS='a b'>t<b>u</b></p><table>a<tr>b</table><i>\r\n a</i>");
  auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div>") + Pad + Tail);
  EXPECT_TRUE(Doc->ToHtml().endsWith(Tail));
  const THtmlNode* Deep = FindTag(*Doc->Root(), u"p");
  ASSERT_TRUE(Deep);
  const QString Sub = NodeToHtml(Deep);
  EXPECT_EQ(Sub, QStringLiteral("<p id=deep CLASS='a b'>t<b>u</b></p>"));
  EXPECT_LT(Sub.capacity(), 1000);
  const THtmlNode* Table = FindTag(*Doc->Root(), u"table");
  ASSERT_TRUE(Table && Table->Parent);
  const THtmlNode* Fostered = Table->Parent->Children[size_t(Table->Parent->IndexOfChild(Table)) - 1].get();
  ASSERT_EQ(Fostered->Kind, hnText);
  EXPECT_EQ(Fostered->Text, u"ab");
  const THtmlNode* Joined = FindTag(*Doc->Root(), u"i")->Children[0].get();
  EXPECT_EQ(Joined->Text, u"\n a");
  EXPECT_EQ(Joined->SourceText, u"\r\n a");
  EXPECT_LT(Joined->SourceText.capacity(), 1000);
  // Written from the tree, the joined text is still its source.
  Doc->MarkModified();
  EXPECT_TRUE(Doc->ToHtml().endsWith(QStringLiteral("</table><i>\r\n a</i>"))) << Doc->ToHtml().right(60).toStdString();
  std::unique_ptr<THtmlNode> Kept = Table->Parent->RemoveChild(Deep);
  Doc.reset();
  EXPECT_EQ(NodeToHtml(Kept.get()), QStringLiteral("<p id=deep CLASS='a b'>t<b>u</b></p>"));
  Kept->Children[0]->Text = QStringLiteral("v");
  Kept->Children[0]->SyntaxModified = true;
  EXPECT_EQ(NodeToHtml(Kept.get()), QStringLiteral("<p id=deep CLASS='a b'>v<b>u</b></p>"));
}

TEST(HtmlSerializer, RebuiltTagsAndExportForms)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a</p>"));
  THtmlNode* P = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"p"));
  P->Attributes = {{QStringLiteral("title"), QStringLiteral("a\"b<")},
                   {QStringLiteral("hidden"), QString()},
                   {QStringLiteral("data-omb-object-x"), QStringLiteral("3")}};
  P->SyntaxModified = true;
  auto Scaffold = std::make_unique<THtmlNode>(hnElement);
  Scaffold->TagName = QStringLiteral("span");
  Scaffold->SyntaxModified = true;
  Scaffold->Attributes = {{QStringLiteral("data-omb-editor-scaffold"), QStringLiteral("1")}};
  Scaffold->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = QStringLiteral("s");
  P->AppendChild(std::move(Scaffold));
  auto Br = std::make_unique<THtmlNode>(hnElement);
  Br->TagName = QStringLiteral("br");
  Br->SyntaxModified = true;
  Br->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = QStringLiteral("lost");
  P->AppendChild(std::move(Br));
  Doc->MarkModified();
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p title=\"a&quot;b&lt;\" hidden data-omb-object-x=\"3\">a<span data-omb-editor-scaffold=\"1\">s</span><br></p>"));
  EXPECT_EQ(Doc->ToHtmlForDocumentExport(),
            QStringLiteral("<html><head></head><body><p title=\"a&quot;b&lt;\" hidden data-omb-object-x=\"3\">a<br></p></body></html>"));
  EXPECT_EQ(Doc->ToHtmlForExport(),
            QStringLiteral("<html><head></head><body><p title=\"a&quot;b&lt;\" hidden>a<br></p></body></html>"));
}

TEST(HtmlSerializer, RawTextFromFieldsCannotBreakOut)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<script>x</script><style>y</style>"));
  for (const char16_t* Tag : {u"script", u"style"}) {
    THtmlNode* E = const_cast<THtmlNode*>(FindTag(*Doc->Root(), QStringView(Tag)));
    E->Children[0]->Text = QStringLiteral("a</") + QString::fromUtf16(Tag).toUpper() + QStringLiteral("><b>");
    E->Children[0]->SyntaxModified = true;
  }
  Doc->MarkModified();
  const QString Html = Doc->ToHtml();
  const auto Again = THtmlDomDocument::Parse(Html);
  EXPECT_EQ(FindTag(*Again->Root(), u"b"), nullptr) << qPrintable(Html);
  EXPECT_EQ(FindTag(*Again->Root(), u"script")->Children.size(), 1u);
}

// The parser drops a line feed right after <pre>, <textarea> and <listing>; a text that starts
// with one gets another in front, whether the tags are written from the source or rebuilt.
TEST(HtmlSerializer, LeadingLineFeedOfPreSurvivesReparse)
{
  for (const char* Source : {"<pre>\n\nx</pre>", "<textarea>\n\ny</textarea>", "<listing>\n\nz</listing>",
                             "<pre>&#10;&#10;x</pre>", "<pre>\n<b>b</b></pre>", "<pre><b>\nb</b></pre>"}) {
    SCOPED_TRACE(Source);
    for (bool Rebuild : {false, true}) {
      const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(Source));
      if (Rebuild)
        for (const THtmlNode* N : Nodes(*Doc->Root())) const_cast<THtmlNode*>(N)->SyntaxModified = true;
      Doc->MarkModified();
      const QString Html = Doc->ToHtml();
      const auto Again = THtmlDomDocument::Parse(Html);
      EXPECT_EQ(HtmlTreeToTestFormat(*Again->Root()), HtmlTreeToTestFormat(*Doc->Root())) << qPrintable(Html);
    }
  }
}

// The lean tree takes its text as written from the source, also where the parser drops the line
// feed after <pre> or <textarea> (written, as CR LF, or as a reference, then kept as written
// when more white space follows it).
TEST(HtmlParser, LeanTextAfterDroppedLineFeed)
{
  const struct {
    const char* Body;
    const char* Text;  // the lean text of the element, "-" for none
  } kCases[] = {
      {"<pre>\nx</pre>", "x"},
      {"<pre>\r\nx</pre>", "x"},
      {"<pre>\n</pre>", "-"},
      {"<pre>\n\n</pre>", "\n"},
      {"<pre>&#10;x</pre>", "x"},  // the reference alone is a white-space run of its own
      {"<pre>&#10; x</pre>", "&#10; x"},
      {"<pre>&#10;</pre>", "-"},
      {"<pre>\nab&amp;c</pre>", "ab&amp;c"},
      {"<textarea>\n\ny</textarea>", "\ny"},
      {"<pre>\n <b>x</b></pre>", " "},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Body);
    const auto Lean = ParseHtmlTree(QString::fromUtf8(C.Body));
    const THtmlNode* E = FindTag(*Lean, u"pre");
    if (!E) E = FindTag(*Lean, u"textarea");
    ASSERT_NE(E, nullptr);
    const bool HasText = !E->Children.empty() && E->Children[0]->Kind == hnText;
    EXPECT_EQ(HasText ? E->Children[0]->Text : QStringLiteral("-"), QString::fromUtf8(C.Text));
  }
}

// A tree deeper than the parser nests (edits can build one) is written without recursion, and
// the same way as a shallow one.
TEST(HtmlSerializer, DeepTreeWritesIteratively)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>x</p>"));
  THtmlNode* At = const_cast<THtmlNode*>(FindTag(*Doc->Root(), u"p"));
  const int kDepth = 100000;
  for (int I = 0; I < kDepth; ++I) {
    auto Span = std::make_unique<THtmlNode>(hnElement);
    Span->TagName = I % 2 ? QStringLiteral("span") : QStringLiteral("b");
    Span->SyntaxModified = true;
    At = At->AppendChild(std::move(Span));
  }
  At->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = QStringLiteral("deep");
  Doc->MarkModified();
  const QString Html = Doc->ToHtml();
  QString Expected;
  for (int I = 0; I < kDepth; ++I) Expected += I % 2 ? QStringLiteral("<span>") : QStringLiteral("<b>");
  Expected += QStringLiteral("deep");
  for (int I = kDepth; I-- > 0;) Expected += I % 2 ? QStringLiteral("</span>") : QStringLiteral("</b>");
  EXPECT_EQ(Html, QStringLiteral("<p>x") + Expected + QStringLiteral("</p>"));
}

// --- hostile input --------------------------------------------------------------------------

struct THostileCase {
  const char* Name;
  std::function<QString()> Make;
};

const THostileCase kHostile[] = {
    {"NestedDivs", [] { return QString(QStringLiteral("<div>")).repeated(1000000); }},
    {"NestedFormatting", [] {
       QString S;
       for (int I = 0; I < 100000; ++I) S += QStringLiteral("<b id=%1><i>x").arg(I);
       return S;
     }},
    {"NestedTables", [] { return QString(QStringLiteral("<table><tr><td>")).repeated(100000); }},
    {"MisnestedAdoption", [] { return QString(QStringLiteral("<a><p><b><div>x</a>")).repeated(20000); }},
    {"HugeAttribute", [] { return QStringLiteral("<p title=\"") + QString(32 * 1024 * 1024, u'x') + u'"'; }},
    {"ManyAttributes", [] {
       QString S = QStringLiteral("<p");
       for (int I = 0; I < 1000000; ++I) S += QStringLiteral(" a%1").arg(I % 1000);
       return S + u'>';
     }},
    {"UnterminatedComment", [] { return QStringLiteral("<!--") + QString(1000000, u'-'); }},
    {"UnterminatedRawText", [] { return QStringLiteral("<script>") + QString(QStringLiteral("<!--<script>")).repeated(100000); }},
    {"AmpersandAndLetters", [] { return u'&' + QString(1000000, u'a'); }},
    {"SurrogatesAndNuls", [] { return QString(QStringLiteral("\xD800<p\x0000 a=\xDC00>\x0000&#0;")).repeated(10000); }},
};

class HtmlHostileInput : public testing::TestWithParam<THostileCase> {};

TEST_P(HtmlHostileInput, ParsesAndSerialisesWithinBounds)
{
  const QString Html = GetParam().Make();
  const auto Doc = THtmlDomDocument::Parse(Html);
  EXPECT_LE(Depth(*Doc->Root()), kHtmlMaxOpenElements + 4);
  EXPECT_EQ(Doc->ToHtml(), Html);
  EXPECT_FALSE(Doc->ToHtmlForExport().isNull());
  const auto Lean = ParseHtmlTree(Html);
  EXPECT_LE(Depth(*Lean), kHtmlMaxOpenElements + 4);
  // Never more nodes than the source has characters: nothing is multiplied.
  EXPECT_LE(qsizetype(Nodes(*Doc->Root()).size()), Html.size() + 8);
}

INSTANTIATE_TEST_SUITE_P(Dom, HtmlHostileInput, testing::ValuesIn(kHostile),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
