// Primary-content extraction and what it judges elements by: token texts, statistics, block
// roles, layout kinds, width classes, paths, scores and story runs on tables of small pages; the
// extraction on built pages; and, against Mozilla's Readability over jsdom, the text it keeps of
// the Python documentation pages and of generated article pages.

#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.PrimaryContent.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Small pages are built as strings and the extraction is judged on three levels. The unit tests
// wrap a page in TPage, which parses it and fills the context that the judging functions take. The
// extraction tests hand a whole page to ExtractPrimaryContent and look for words that must stay or
// go. The oracle tests write pages to files, and RunReadability extracts each one and lets Node
// compare the words. The log hook and the DOM probe are set through free functions, so a test that
// sets them clears them again before it returns.
std::string U(const QString& AText) { return AText.toStdString(); }

// A parsed page with its sheet and a context whose main node is the element with id "main"
// (when there is one).
struct TPage {
  // The context C holds plain pointers into Tree and Sheet, so both must live as long as C is
  // used. Members are destroyed in reverse order, which lets C go before what it points to.
  std::unique_ptr<THtmlNode> Tree;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  THtmlContentExtractionContext C;

  // AStyle goes into the one style element of the head and ABody is taken as written, so a test
  // may leave tags open or quotes out and let the parser mend them. The sheet is built from the
  // same text as the tree, which keeps rules and nodes in step.
  explicit TPage(const QString& ABody, const QString& AStyle = QString())
  {
    const QString Html = QStringLiteral("<html><head><style>") + AStyle + QStringLiteral("</style></head><body>") + ABody +
                         QStringLiteral("</body></html>");
    Tree = ParseHtmlTree(Html);
    Sheet = BuildDocumentStylesheet(Html, 0);
    C.Stylesheet = Sheet.get();
    C.BodyNode = FindElementByTag(Tree.get(), u"body");
    // The body's style is resolved straight from the default style, without the html element in
    // between, whereas StyleOf walks down from the root. A rule on html would therefore reach
    // StyleOf but not this field.
    C.BodyStyle = ResolveNodeStyle(C.BodyNode, DefaultResolvedStyle(), Sheet.get());
    // Without an element of id "main" the main node, its tokens and its path keep their initial
    // values. Tests that depend on the content path, such as the boilerplate one, must give an
    // element that id.
    if (const THtmlNode* M = ById(u"main")) {
      C.MainNode = M;
      C.SignatureTokens = AncestorSignatureTokens(M);
      // The path runs from the main node upwards and stops before the body. With the article
      // inside the div "wrap" it holds the article first, then the div.
      for (const THtmlNode* N = M; N && N != C.BodyNode; N = N->Parent) C.PathNodes.push_back(N);
    }
  }
  // The search uses its own stack instead of recursion and takes the last child first, so of two
  // siblings with the same id the later one is found. Ids are compared with case. An unknown id
  // gives null, which the tests mostly pass on unchecked, so a misspelt id shows up as a crash or
  // a wrong answer further on.
  const THtmlNode* ById(QStringView AId) const
  {
    std::vector<const THtmlNode*> Todo{Tree.get()};
    while (!Todo.empty()) {
      const THtmlNode* N = Todo.back();
      Todo.pop_back();
      if (N->Kind == hnElement && N->Attr(u"id") == AId) return N;
      for (const auto& Ch : N->Children) Todo.push_back(Ch.get());
    }
    return nullptr;
  }
  // A style can only be resolved from its parent's, so the element ancestors are collected from
  // the node upwards, each put in front, and then resolved from the outermost down. A text node
  // takes no step of its own and gets its parent's style. For null the chain is empty and the
  // default style comes back.
  THtmlResolvedStyle StyleOf(const THtmlNode* N) const
  {
    std::vector<const THtmlNode*> Chain;
    for (const THtmlNode* X = N; X; X = X->Parent)
      if (X->Kind == hnElement) Chain.insert(Chain.begin(), X);
    THtmlResolvedStyle S = DefaultResolvedStyle();
    for (const THtmlNode* X : Chain) S = ResolveNodeStyle(X, S, Sheet.get());
    return S;
  }
};

// Words(3) gives "word word word". With four letters a word, ACount words make 5 * ACount - 1
// characters, so Words(40) is 199 and Words(60) is 299. Tests near a length limit depend on this,
// and zero gives an empty text.
QString Words(int ACount, const char* AWord = "word")
{
  QStringList L;
  for (int I = 0; I < ACount; ++I) L << QString::fromLatin1(AWord);
  return L.join(u' ');
}

}  // namespace

TEST(PrimaryContentTokens, TokenTexts)
{
  // Tokens are the lowered words of the attributes, and Significant is what remains of them for
  // matching. A trailing number is also cut off, so "abc123" gives "abc" as well, while "h2o"
  // stays whole and "2024" and "x1" fall away. "post2" adds no second "post" because each word is
  // listed once. The attribute row is written backwards on purpose: the tokens still come out as
  // class, id, role, label, itemprop and itemtype.
  struct {
    const char* Name;
    QString Element;
    QString Tokens;
    QStringList Significant;
  } rows[] = {
      {"CamelAndDashes", QStringLiteral("<div class=\"articleBody main-content\">"), QStringLiteral("article body main content"),
       {QStringLiteral("article"), QStringLiteral("body"), QStringLiteral("main"), QStringLiteral("content")}},
      {"DigitsAndShortForms", QStringLiteral("<div class=\"h2o abc123 2024 x1\">"), QStringLiteral("h2o abc123 2024 x1"),
       {QStringLiteral("h2o"), QStringLiteral("abc123"), QStringLiteral("abc")}},
      {"NoiseWordsDropped", QStringLiteral("<div class=\"wrapper row col ab story\">"), QStringLiteral("wrapper row col ab story"),
       {QStringLiteral("story")}},
      {"AllAttributesInOrder",
       QStringLiteral("<div itemtype=\"https://schema.org/NewsArticle?x=1\" itemprop=\"mainEntity\" aria-label=\"Lead_Box\" "
                      "role=\"Main\" id=\"top\" class=\"c\">"),
       QStringLiteral("c top main lead box main entity news article"),
       {QStringLiteral("top"), QStringLiteral("main"), QStringLiteral("lead"), QStringLiteral("box"), QStringLiteral("entity"),
        QStringLiteral("news"), QStringLiteral("article")}},
      {"DuplicatesOnce", QStringLiteral("<div class=\"post post post2\">"), QStringLiteral("post post post2"),
       {QStringLiteral("post"), QStringLiteral("post2")}},
  };
  for (const auto& R : rows) {
    TPage P(R.Element + QStringLiteral("x</div>"));
    // Each row puts its element first in the body, so the first child is the element under test.
    const THtmlNode* E = P.C.BodyNode->Children.front().get();
    EXPECT_EQ(U(NodeTokenText(E)), U(R.Tokens)) << R.Name;
    EXPECT_EQ(SignificantTokens(NodeTokenText(E)), R.Significant) << R.Name;
  }
  // Each item type is reduced to its last name, the part after the final slash or hash, and runs
  // of blanks become one. Case is kept at this step; NodeTokenText is what turns "NewsArticle"
  // into "news article".
  EXPECT_EQ(U(NormalizeItemTypeTokens(QStringLiteral(" http://schema.org/NewsArticle  a:b#Web "))), "NewsArticle Web");
  EXPECT_EQ(SignatureMatchBonus(0), 0);
  EXPECT_EQ(SignatureMatchBonus(1), 110);
  // The bonus grows faster than the number of matches: three matches give 470, more than three
  // times the 110 of a single one.
  EXPECT_EQ(SignatureMatchBonus(3), 470);
  // All five words are shared and only their order differs, yet 4 is expected, so the result is
  // not simply the size of the overlap.
  EXPECT_EQ(SharedTokenCount(QStringLiteral("alpha beta gamma delta epsilon"), QStringLiteral("epsilon delta gamma beta alpha")), 4);
}

TEST(PrimaryContentTokens, StatisticsAndRoles)
{
  // The two paragraphs lie on either side of a limit: the one of 70 characters is counted as a
  // paragraph and the one of 69 is not, while the text of both goes into the length.
  const QString P69 = QString(69, u'a'), P70 = QString(70, u'a');
  TPage P(QStringLiteral("<div id=\"a\"><p>") + P69 + QStringLiteral("</p><p>") + P70 +
          QStringLiteral("</p><a href=x><img src=i></a><a href=y></a><span style=\"display:none\">hidden text.</span>"
                         "<script>var x = 1;</script>Hi! ok? <h2>Title</h2></div>"
                         "<div id=\"nav\" class=\"site-nav\"><a href=1>one</a></div>"
                         "<div id=\"meta\"><a href=1>aaaa</a> <a href=2>bbbb</a> <a href=3>cccc</a> <a href=4>dddd</a></div>"
                         "<div id=\"fig\"><img src=a></div><h3 id=\"h\">Heading</h3>"));
  const THtmlContentStats S = NodeTextStats(P.C, P.ById(u"a"));
  // Added to the two paragraphs are "Hi! ok?" with 7 characters and "Title" with 5. The hidden
  // span and the script add no text, which is also why the full stop in "hidden text." is missing
  // from the two punctuation marks counted below.
  EXPECT_EQ(S.TextLength, 69 + 70 + 7 + 5);
  EXPECT_EQ(S.LinkTextLength, 0);
  EXPECT_EQ(S.ParagraphCount, 1);
  EXPECT_EQ(S.PunctuationCount, 2);
  EXPECT_EQ(S.HeadingCount, 1);
  EXPECT_EQ(S.ImageCount, 1);
  EXPECT_EQ(S.LinkCount, 2) << "the image link and the image inside it; the empty link counts nothing";
  // Seven direct children, namely two paragraphs, two links, the span, the script and the heading,
  // and then the image inside the first link, make 8.
  EXPECT_EQ(S.ElementCount, 8) << "the hidden span and the script are counted as children, and the linked image";
  struct {
    const char* Id;
    THtmlContentBlockRole Role;
  } roles[] = {{"nav", hbrMeta}, {"meta", hbrMeta}, {"fig", hbrMedia}, {"h", hbrHeading}};
  for (const auto& R : roles) {
    const THtmlNode* E = P.ById(QString::fromLatin1(R.Id));
    // The role is asked with the node's own statistics, as counted from the page. Names are
    // compared instead of enum values so that a failure prints a readable role.
    EXPECT_EQ(BlockRoleName(BlockRoleOf(P.C, E, NodeTextStats(P.C, E))), BlockRoleName(R.Role)) << R.Id;
  }
}

// What the extraction remembers per node (styles per parent style, story words, role words)
// must answer as the uncached functions do, whatever the order of the questions.
TEST(PrimaryContentTokens, RememberedAnswersEqualTheComputedOnes)
{
  TPage P(QStringLiteral("<div id=\"box\" class=\"box\"><p id=\"p\" class=\"lead-story\">Text.</p></div>"
                         "<div id=\"hero\" class=\"hero-content\">x</div><div id=\"plain\" class=\"summary\">y</div>"
                         "<section id=\"s\">z</section>"),
          QStringLiteral(".box p { color: #c00; margin-left: 2em }"));
  const THtmlNode* Para = P.ById(u"p");
  const THtmlResolvedStyle Box = P.StyleOf(P.ById(u"box"));
  // The same paragraph is asked under two parent styles that differ only in font size. An answer
  // remembered by node alone would hand the margin of one parent to the other.
  THtmlResolvedStyle Large = Box;
  Large.FontSize = Box.FontSize * 2;
  const THtmlResolvedStyle WantBox = ResolveNodeStyle(Para, Box, P.Sheet.get());
  const THtmlResolvedStyle WantLarge = ResolveNodeStyle(Para, Large, P.Sheet.get());
  // This guards the test itself: if both wanted styles were equal, a memory that ignores the
  // parent style would pass unnoticed.
  ASSERT_FALSE(WantBox == WantLarge) << "the parent's font size reaches the paragraph (em margin)";
  // The budgets stand for plenty of room, almost none and none at all. Running out may cost time
  // but must not change an answer.
  for (int Budget : {16384, 1, 0}) {
    // Each budget gets its own copy of the context, so styles remembered under one budget do not
    // answer for the next.
    THtmlContentExtractionContext C = P.C;
    C.Caches.StyleBudget = Budget;
    // In the second round the same questions come again, when the answers may be taken from memory
    // instead of being worked out.
    for (int Round = 0; Round < 2; ++Round) {
      EXPECT_TRUE(ContentNodeStyle(C, Para, Box) == WantBox) << Budget << " round " << Round;
      EXPECT_TRUE(ContentNodeStyle(C, Para, Large) == WantLarge) << Budget << " round " << Round;
    }
  }

  const char* Ids[] = {"box", "p", "hero", "plain", "s"};
  // All 25 pairs are asked in both directions, including each node with itself. A word list kept
  // under the wrong node, or a count that depends on who comes first, would differ from the
  // uncached result.
  for (const char* A : Ids)
    for (const char* B : Ids) {
      const THtmlNode* NA = P.ById(QString::fromLatin1(A));
      const THtmlNode* NB = P.ById(QString::fromLatin1(B));
      const int Want = SharedStoryWordCount(NodeTokenText(NA), NodeTokenText(NB));
      EXPECT_EQ(SharedStoryWordCount(P.C, NA, NB), Want) << A << " " << B;
      EXPECT_EQ(SharedStoryWordCount(P.C, NB, NA), Want) << B << " " << A;
    }
  EXPECT_EQ(SharedStoryWordCount(P.C, P.ById(u"p"), P.ById(u"hero")), 0) << "lead and story against hero and content";
  // Against itself the node shares "hero" and "content". The id repeats "hero", but a repeated
  // word is not counted again.
  EXPECT_EQ(SharedStoryWordCount(P.C, P.ById(u"hero"), P.ById(u"hero")), 2);

  // The role words are kept per node, the role is not: other statistics give another role.
  const THtmlNode* S = P.ById(u"s");
  THtmlContentStats Body, Links;
  // Two opposite pictures of one block are made by hand: 400 characters in three paragraphs
  // without links, and 100 characters that are all link text in six links. The page's own content
  // plays no part in these calls.
  Body.TextLength = 400;
  Body.ParagraphCount = 3;
  Links.TextLength = Links.LinkTextLength = 100;
  Links.LinkCount = 6;
  for (int Round = 0; Round < 2; ++Round) {
    EXPECT_EQ(BlockRoleName(BlockRoleOf(P.C, S, Body)), BlockRoleName(hbrBody)) << Round;
    EXPECT_EQ(BlockRoleName(BlockRoleOf(P.C, S, Links)), BlockRoleName(hbrMeta)) << Round;
    EXPECT_EQ(BlockRoleName(BlockRoleOf(P.C, P.ById(u"plain"), Links)), BlockRoleName(hbrMeta)) << Round;
    // The same node was just judged as meta with the link statistics. With empty statistics its
    // class "summary" decides, so a remembered role would show here as the wrong answer.
    EXPECT_EQ(BlockRoleName(BlockRoleOf(P.C, P.ById(u"plain"), THtmlContentStats())), BlockRoleName(hbrHero)) << Round;
  }
}

TEST(PrimaryContentTokens, LayoutKindsAndWidthClasses)
{
  TPage P(QStringLiteral("<table><tbody id=\"rows\"><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></tbody></table>"
                         "<div id=\"floats\"><div class=l>a</div><div class=l>b</div></div>"
                         "<div id=\"one\"><div class=l>a</div></div>"
                         "<div id=\"flex\" style=\"display:flex\"><div>a</div></div>"
                         "<div id=\"col\" style=\"display:flex;flex-direction:column\"><div>a</div></div>"
                         "<div id=\"cols\"><div style=\"width:30%\">a</div><div style=\"width:60%\">b</div></div>"),
          QStringLiteral(".l{float:left}"));
  // One float alone stays ordinary flow and two side by side count as a row without any flex
  // container. Children with percentage widths, here 30 and 60, also make such an implicit row. A
  // flex container is a row even with a single child, unless its direction is column.
  struct {
    const char* Id;
    const char* Kind;
  } rows[] = {{"rows", "tablesection"}, {"floats", "implicitrow"}, {"one", "flow"},
              {"flex", "row"},          {"col", "column"},          {"cols", "implicitrow"}};
  for (const auto& R : rows) {
    const THtmlNode* E = P.ById(QString::fromLatin1(R.Id));
    EXPECT_EQ(U(LayoutKindName(ContainerLayoutKind(P.C, E, P.StyleOf(E)))), R.Kind) << R.Id;
  }
  // A number that is no known layout kind is named like ordinary flow, so the name function has an
  // answer for every value.
  EXPECT_EQ(U(LayoutKindName(THtmlContainerLayoutKind(9))), "flow");

  // Zero means that a width is not set, and with all three unset the class is empty. A percentage,
  // a maximum in pixels or a fixed width in pixels is enough by itself: 40 percent is "main", a
  // maximum of 700 pixels "wide" and 200 pixels "narrow".
  struct {
    const char* Name;
    float Percent, MaxPx, Px;
    const char* Class;
  } widths[] = {{"Percent40", 40, 0, 0, "main"}, {"Percent30", 30, 0, 0, "narrow"}, {"Nothing", 0, 0, 0, ""},
                {"Percent90", 90, 0, 0, "full"}, {"MaxPx700", 0, 700, 0, "wide"},   {"Px200", 0, 0, 200, "narrow"}};
  for (const auto& W : widths) {
    THtmlResolvedStyle S;
    S.WidthPercent = W.Percent, S.MaxWidthPx = W.MaxPx, S.WidthPx = W.Px;
    EXPECT_EQ(U(WidthClassOf(S)), W.Class) << W.Name;
  }
  // The order of the arguments matters: "full" with "main" is accepted and "main" with "full" is
  // not. An empty class, meaning no known width, does not stand in the way of "narrow".
  EXPECT_TRUE(WidthClassesCompatible(u"full", u"main"));
  EXPECT_FALSE(WidthClassesCompatible(u"main", u"full"));
  EXPECT_TRUE(WidthClassesCompatible(u"", u"narrow"));
  EXPECT_FALSE(WidthClassesCompatible(u"narrow", u"wide"));
}

TEST(PrimaryContentTokens, TableRowOfCells)
{
  // A tbody that holds cells directly is written by script, not by the parser.
  TPage P(QStringLiteral("<div id=\"x\"></div>"));
  auto Tbody = std::make_unique<THtmlNode>(hnElement);
  Tbody->TagName = QStringLiteral("tbody");
  for (int I = 0; I < 4; ++I) {
    auto Td = std::make_unique<THtmlNode>(hnElement);
    Td->TagName = QStringLiteral("td");
    Tbody->AppendChild(std::move(Td));
  }
  // ById returns a const pointer, but the tree belongs to P and was not created const, so the cast
  // is allowed. The div takes ownership of the new tbody and T remains a plain pointer to it,
  // valid as long as P lives.
  const THtmlNode* T = const_cast<THtmlNode*>(P.ById(u"x"))->AppendChild(std::move(Tbody));
  EXPECT_EQ(U(LayoutKindName(ContainerLayoutKind(P.C, T, P.StyleOf(T)))), "tablerow");
}

TEST(PrimaryContentPaths, SignaturesWindowsAndCounts)
{
  const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  // Matches count only in the same order in both lists: "a" and "c" are found around the odd "x",
  // which gives 2.
  EXPECT_EQ(OrderedCommonCount(abc, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("c")}), 2);
  EXPECT_EQ(OrderedCommonCount({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}), 0);
  // Names are compared without case here and in the suffix count below: "A" matches "a" and "C"
  // matches "c".
  EXPECT_EQ(CommonPrefixLength(abc, {QStringLiteral("A"), QStringLiteral("b")}), 2);
  EXPECT_EQ(CommonSuffixLength(abc, {QStringLiteral("x"), QStringLiteral("C")}), 1);

  // Seven sections differ in id, class and heading number but have the same build and the same 30
  // filler words. Their structural signatures must come out equal for the window test further down
  // to collapse them.
  QString Seven;
  for (int I = 1; I <= 7; ++I)
    Seven += QStringLiteral("<section id=\"s%1\" class=\"item%1\"><h2>Head %1</h2>").arg(I) + Words(30) +
             QStringLiteral("</section>");
  TPage P(QStringLiteral("<article id=\"art\"><div id=\"plain\">x</div><div id=\"centred\" class=c>x</div><p id=p1>") +
              Words(20) + QStringLiteral("</p><p id=p2>") + Words(20) + QStringLiteral("</p></article><main>") + Seven +
              QStringLiteral("</main>"),
          QStringLiteral(".c{margin:0 auto}"));
  const THtmlNode* Plain = P.ById(u"plain");
  const THtmlNode* Centred = P.ById(u"centred");
  // A plain block in normal flow has nothing worth noting and gets an empty signature. The
  // automatic side margins of class "c" are what give the second div "div|flow|center".
  EXPECT_EQ(U(LayoutSignature(P.C, Plain, P.StyleOf(Plain))), "");
  EXPECT_EQ(U(LayoutSignature(P.C, Centred, P.StyleOf(Centred))), "div|flow|center");
  // The part before the bar is the tag. The part after it is empty here although the element has
  // an id, so an id alone adds nothing to the signature.
  EXPECT_EQ(U(NodeRoleSignature(P.ById(u"art"))), "article|");
  EXPECT_EQ(U(StructuralNodeSignature(P.ById(u"s1"))), "section|");
  // The path is written from the outermost structural element down to the node itself, and the
  // body is not part of it.
  EXPECT_EQ(StructuralPathSignatures(P.C, P.ById(u"p1")), (QStringList{QStringLiteral("article|"), QStringLiteral("p|")}));
  // Two paragraphs of the same article have the same path. The test fixes only a lower bound, so
  // the exact score may change without breaking it.
  EXPECT_GE(StructuralPathSimilarity(P.C, P.ById(u"p1"), P.ById(u"p2")), 75);
  // No structural ancestor (a detached div): empty paths, and no path score.
  THtmlNode Loose(hnElement);
  Loose.TagName = QStringLiteral("div");
  EXPECT_EQ(FindStructuralAncestor(P.C, &Loose), nullptr);
  EXPECT_TRUE(StructuralPathSignatures(P.C, &Loose).isEmpty());
  EXPECT_TRUE(SiblingBlockRoleWindow(P.C, &Loose).isEmpty());
  EXPECT_EQ(StructuralPathSimilarity(P.C, &Loose, P.ById(u"p1")), 0);

  // The window of the fourth of seven block children holds children two to six.
  const QStringList Window = SiblingBlockRoleWindow(P.C, P.ById(u"s4"));
  // Sections two to six all have the same role signature, so the five entries shrink to one.
  ASSERT_EQ(Window.size(), 1) << "equal neighbours are written once";
  EXPECT_EQ(U(Window[0]), U(BlockRoleSignature(P.C, P.ById(u"s2"))));
  const QStringList LayoutWin = SiblingLayoutWindow(P.C, P.ById(u"s1"));
  EXPECT_TRUE(LayoutWin.isEmpty()) << "plain sections have no layout signature";
}

TEST(PrimaryContentScores, CandidateScores)
{
  THtmlContentStats Article;
  Article.TextLength = 100;
  // With no node there are no class or id words to weigh, so only the tag name and the statistics
  // count. The parts add up to 1050.
  EXPECT_DOUBLE_EQ(CandidateScore(nullptr, u"article", Article), 100 + 1800 - 850);
  struct {
    const char* Name;
    QString Element;
    double TokenWeight;
    double TagWeight;
  } rows[] = {
      {"PostBody", QStringLiteral("<div class=\"post-body\">"), 360, 450},
      {"NavMenu", QStringLiteral("<div class=\"nav-menu\">"), -520, 450},
      {"NavigationRole", QStringLiteral("<section role=\"navigation\">"), -260, 900 - 2200},
      {"MainRole", QStringLiteral("<td role=main>"), 180, 180 + 1400},
  };
  for (const auto& R : rows) {
    TPage P(QStringLiteral("<table><tr>") + R.Element + QStringLiteral("x</table>"));
    // The tag name is cut out of the row's own markup: in "<div class=..." the blank is at index
    // 4, so three characters from index 1 give "div". The search covers the whole body because the
    // HTML parser moves a div or section written straight into a table row out in front of the
    // table, while a td stays inside.
    const THtmlNode* E = FindElementByTag(P.C.BodyNode, R.Element.mid(1, R.Element.indexOf(u' ') - 1));
    if (!E) E = FindElementByTag(P.C.BodyNode, u"td");
    ASSERT_TRUE(E) << R.Name;
    EXPECT_EQ(CandidateTokenWeight(E), R.TokenWeight) << R.Name;
    // The weight of the role is added to that of the tag. A section starts at 900 and falls to
    // -1300 as navigation; a td starts at 180 and rises to 1580 as main.
    EXPECT_EQ(CandidateTagWeight(LowerTagName(E), E->Attr(u"role")), R.TagWeight) << R.Name;
  }
  THtmlContentStats Links;
  Links.TextLength = 1000, Links.LinkTextLength = 700, Links.ParagraphCount = 2;
  // Of the 1000 characters 300 are not links. Two paragraphs add 360 and the div 450, and the link
  // share of 0.7 costs 1260, which leaves -150.
  EXPECT_DOUBLE_EQ(CandidateScore(nullptr, u"div", Links), 300 + 360 + 450 - 1800 * 0.7);
  Links.LinkTextLength = 500;
  // With half of the text in links the share is charged at 900 instead of 1800, so the cost is 450
  // and the score 860. The harsher rate starts somewhere between the two shares, and these two
  // cases hold both sides of that step.
  EXPECT_DOUBLE_EQ(CandidateScore(nullptr, u"div", Links), 500 + 360 + 450 - 900 * 0.5);

  // A main element with 300 plain characters and one heading.
  THtmlContentStats M;
  M.TextLength = 300, M.HeadingCount = 1;
  TPage P(QStringLiteral("<main id=m>x</main>"));
  EXPECT_DOUBLE_EQ(ContainerScore(P.C, P.ById(u"m"), P.StyleOf(P.ById(u"m")), M), 900);
  THtmlContentStats AllLinks;
  AllLinks.TextLength = 200, AllLinks.LinkTextLength = 200, AllLinks.LinkCount = 10;
  TPage Q(QStringLiteral("<span id=s>x</span>"));
  // Nothing but link text in ten links, in a span without a helpful name, brings the score down to
  // -440. Both parts are penalties and the text earns nothing back.
  EXPECT_DOUBLE_EQ(ContainerScore(Q.C, Q.ById(u"s"), Q.StyleOf(Q.ById(u"s")), AllLinks), -260 - 180);
}

TEST(PrimaryContentScores, PairsAndRuns)
{
  // Two body blocks with identical statistics (too long to be heroes).
  const QString Body = QStringLiteral("<div class=content><h2>T</h2><p>") + Words(60) + QStringLiteral("</p><p>") + Words(60) +
                       QStringLiteral("</p><img src=a></div>");
  // Dropping the first four characters of Body, "<div", leaves room to write the tag again with an
  // id, so both blocks stay identical except for that id.
  TPage P(QStringLiteral("<div id=a") + Body.mid(4) + QStringLiteral("<div id=b") + Body.mid(4) +
          QStringLiteral("<aside id=side class=x>") + Words(10) + QStringLiteral("</aside>"));
  // The seven parts add up to 675, the score of two blocks that agree in every point the function
  // compares for them. A changed weight in any of the parts shows up in this sum.
  EXPECT_DOUBLE_EQ(BlockPairSimilarity(P.C, P.ById(u"a"), P.ById(u"b")), 240 + 95 + 90 + 85 + 60 + 45 + 60);
  THtmlResolvedStyle Wide, Narrow;
  Wide.WidthPercent = 70;
  Narrow.WidthPercent = 25;
  // The two styles are passed in by hand and do not come from the page, so the 70 percent beside
  // 25 percent is seen although no rule sets it. The limit is an upper one: body text and a narrow
  // aside must score at least this badly.
  EXPECT_LE(SiblingPairScore(P.C, P.ById(u"a"), Wide, P.ById(u"side"), Narrow, hlkImplicitRow), -580);

  // Ranges are inclusive child indices. 2 to 3 and 4 to 6 touch and become 2 to 6, while 2 to 3
  // and 5 to 6 leave child 4 between them and stay apart. A run that was not found is ignored
  // whatever its numbers say, as in the last row, where 0 to 9 would otherwise swallow everything.
  struct {
    const char* Name;
    THtmlStoryRun Run, Other, Result;
  } merges[] = {
      {"Disjoint", {true, 2, 3}, {true, 5, 6}, {true, 2, 3}},
      {"Touching", {true, 2, 3}, {true, 4, 6}, {true, 2, 6}},
      {"IntoEmpty", {}, {true, 1, 1}, {true, 1, 1}},
      {"NotFound", {true, 2, 3}, {false, 0, 9}, {true, 2, 3}},
  };
  for (const auto& R : merges) {
    // The merge changes its first argument in place, so it works on a copy and the table row stays
    // as written.
    THtmlStoryRun Run = R.Run;
    MergeRunRange(Run, R.Other);
    EXPECT_TRUE(Run.Found == R.Result.Found && Run.First == R.Result.First && Run.Last == R.Result.Last) << R.Name;
  }

  int First = 0, Last = 0;
  // The two score lists have different lengths, which is refused. Both results are then set to -1
  // and do not keep the zeros they came in with.
  EXPECT_FALSE(ExtendSimilarRun(P.C, {THtmlResolvedStyle(), THtmlResolvedStyle()}, {1, 2}, {1}, hlkFlow, 0, First, Last));
  EXPECT_EQ(First, -1);
  EXPECT_EQ(Last, -1);
  const std::vector<THtmlResolvedStyle> Styles(4);
  // From child 1 the run grows to both sides. Child 2 is weak in both lists and stops it, so the
  // strong child 3 behind the gap is not reached.
  EXPECT_TRUE(ExtendSimilarRun(P.C, Styles, {100, 100, 10, 100}, {200, 200, 0, 200}, hlkFlow, 1, First, Last));
  EXPECT_EQ(First, 0);
  EXPECT_EQ(Last, 1) << "a sibling below both minimums ends the run";
  // Only the starting child is strong here. A single child is not a run, so the answer is false.
  EXPECT_FALSE(ExtendSimilarRun(P.C, Styles, {100, 10, 10, 10}, {100, 0, 0, 0}, hlkFlow, 0, First, Last));
}

TEST(PrimaryContentRuns, BoilerplateAndContainers)
{
  // The article has the id "main", so the context takes it as the main node with the wrapping div
  // above it on the path. The second nav holds 950 characters, enough to be kept for its text,
  // while the first has only five words.
  TPage P(QStringLiteral("<div id=wrap><nav id=nav>") + Words(5) + QStringLiteral("</nav><nav id=bignav>") +
          QString(950, u'x') + QStringLiteral("</nav><script id=sc>x</script><article id=main><p>") + Words(40) +
          QStringLiteral("</p></article><div id=two><p>a</p><p>b</p></div></div>"));
  const THtmlResolvedStyle WS = P.StyleOf(P.ById(u"wrap"));
  EXPECT_TRUE(IsBoilerplateElement(P.C, P.ById(u"nav"), WS));
  EXPECT_FALSE(IsBoilerplateElement(P.C, P.ById(u"bignav"), WS)) << "900 characters of own text keep a nav";
  EXPECT_TRUE(IsBoilerplateElement(P.C, P.ById(u"sc"), WS));
  EXPECT_FALSE(IsBoilerplateElement(P.C, P.ById(u"main"), WS)) << "on the content path";
  // The div has two paragraphs, one child short of what a run needs.
  EXPECT_FALSE(ContainerStoryRun(P.C, P.ById(u"two"), WS).Found) << "fewer than three children";
  // The common "story" beginning makes two classes compatible. Other classes must be equal, with
  // case ignored, and two empty classes do not match, so unclassed blocks are not tied together by
  // having no class.
  EXPECT_TRUE(StoryClassesCompatible(u"story-card", u"story-main"));
  EXPECT_FALSE(StoryClassesCompatible(u"meta", u"story-main"));
  EXPECT_TRUE(StoryClassesCompatible(u"meta", u"META"));
  EXPECT_FALSE(StoryClassesCompatible(u"", u""));
  // A missing container is answered with null.
  EXPECT_EQ(FindStoryCounterpart(P.C, nullptr, WS, P.ById(u"main")), nullptr);
}

namespace {

// Several tests share this page, so a change to it reaches all of them. The command test relies on
// the literal "<head>" to insert its stylesheet link, and on a.jpg being the only other resource
// for the exact list of hints.
QString NewsPage()
{
  return QStringLiteral(
             "<html><head><style>.hide{display:none}</style></head><body>"
             "<nav class=\"site-nav\"><a href=/>Home</a> <a href=/world>World</a> <a href=/sport>Sport</a> "
             "<a href=/tech>Technology</a></nav>"
             "<div class=\"share-bar\"><a href=#f>Facebook</a> <a href=#t>Twitter</a> <a href=#m>Mail this</a></div>"
             "<main><article class=\"story\"><h1>River town rebuilds</h1><p class=\"lead\">") +
         Words(30, "lead") + QStringLiteral("</p><figure><img src=a.jpg><figcaption>The bridge at dawn</figcaption></figure><p>") +
         Words(60, "body") + QStringLiteral("</p><!-- c --><script>x()</script><p class=hide>secret words</p><p>") +
         Words(60, "more") +
         QStringLiteral("</p></article></main>"
                        "<aside class=\"related\"><h3>Related</h3><a href=/a>Teaser one</a> <a href=/b>Teaser two</a></aside>"
                        "<footer><a href=/about>About us</a> <a href=/legal>Legal notice</a></footer></body></html>");
}

}  // namespace

TEST(PrimaryContent, KeepsTheStoryAndDropsTheRest)
{
  const QString Out = ExtractPrimaryContent(NewsPage());
  // The filler words are looked for in pairs, because "lead" or "body" alone could also come from
  // a class name or a tag in the kept markup.
  for (const char* Kept : {"River town rebuilds", "lead lead", "The bridge at dawn", "body body", "more more"})
    EXPECT_TRUE(Out.contains(QString::fromLatin1(Kept))) << Kept << "\n" << U(Out);
  // The secret words are hidden only by a class rule in the page's own sheet, so they go only if
  // that sheet is really applied. The other entries stand for the navigation, the share bar, the
  // related box, the footer, the script and the comment.
  for (const char* Dropped : {"Home", "Facebook", "Teaser one", "Legal notice", "secret", "x()", "<!--"})
    EXPECT_FALSE(Out.contains(QString::fromLatin1(Dropped))) << Dropped << "\n" << U(Out);
  // The kept fragment begins with the outer main element and not with the article inside it.
  EXPECT_TRUE(Out.startsWith(u"<main>")) << U(Out);
}

// Inside the chosen text nothing of the story is cut: a signature with linked types stays, and so
// does the headline above a share bar (the Python documentation pages of the oracle test below
// check sections and definitions on real pages).
TEST(PrimaryContent, KeepsWholeStoriesInsideTheText)
{
  struct TCase {
    const char* Name;
    QString Html;
    std::vector<const char*> Kept, Dropped;
  };
  // The paragraph is repeated in the cases to give each page enough running text to be taken as a
  // story. Without it the short signature or headline would have to win by itself.
  const QString Para = QStringLiteral("<p>Many people have contributed to the language, the library and the manual; see the list "
                                      "in the source tree for the names of those who did.</p>");
  const std::vector<TCase> Cases = {
      {"SignatureWithLinkedTypes",
       QStringLiteral("<div class=body role=main><section><h1>Descriptors</h1>") + Para +
           QStringLiteral("<dl class=function><dt id=g><a href=s#o>Object</a> *NewGetSet(<a href=t#t>Type</a> *type, "
                          "struct <a href=s#d>GetSetDef</a> *getset)<a class=headerlink href=#g>#</a></dt><dd><p>Return "
                          "value: a new reference to the descriptor made from the given definition.</p></dd></dl>") +
           Para + QStringLiteral("</section></div>"),
       {"NewGetSet(", "*type", "GetSetDef", "a new reference"},
       {}},
      {"HeadlineAboveShareBar",
       QStringLiteral("<nav><a href=/>Front page</a> <a href=/news>News</a></nav><article><h1>Ferry terminal opens</h1>"
                      "<p class=byline>By Ana Lopez, 3 May</p><ul class=share-tools><li><a href=#a>Share on Facebook</a>"
                      "</li><li><a href=#b>Share on Mastodon</a></li><li><a href=#c>Send by mail</a></li></ul>") +
           Para + Para + Para + QStringLiteral("</article><footer><a href=/terms>Terms of use</a></footer>"),
       {"Ferry terminal opens", "By Ana Lopez", "Many people"},
       {"Share on Facebook", "Front page", "Terms of use"}},
  };
  for (const TCase& T : Cases) {
    const QString Out = ExtractPrimaryContent(QStringLiteral("<html><body>") + T.Html + QStringLiteral("</body></html>"));
    for (const char* K : T.Kept) EXPECT_TRUE(Out.contains(QString::fromUtf8(K))) << T.Name << " keeps " << K << "\n" << U(Out);
    for (const char* D : T.Dropped) EXPECT_FALSE(Out.contains(QString::fromUtf8(D))) << T.Name << " drops " << D << "\n" << U(Out);
  }
}

// A page that is mostly links (an index) keeps the block of links, all its rows and lists, not the
// short footer paragraph its link penalties would pick; navigation around it still goes. Blocks
// the parser wrote without white space between them stay apart in the text.
TEST(PrimaryContent, LinkPagesKeepTheirSubstance)
{
  // Each of the 30 rows has three links in two cells. Nearly all the text of the page is therefore
  // link text, which the ordinary scores punish.
  QString Rows;
  for (int I = 0; I < 30; ++I)
    Rows += QStringLiteral("<tr><td><ul><li><a href=a%1>alpha%1 entry</a></li><li><a href=b%1>beta%1 entry</a></li></ul></td>"
                           "<td><ul><li><a href=c%1>gamma%1 entry</a></li></ul></td></tr>")
                .arg(I);
  const QString Page =
      QStringLiteral("<html><body><div class=related role=navigation><ul><li><a href=/>Front page</a></li><li><a href=/m>"
                     "Module list</a></li></ul></div><div class=document><div class=body role=main><h1>Index</h1>"
                     "<table class=indextable>") +
      Rows +
      QStringLiteral("</table></div></div><div class=footer>&copy; Copyright 2001, the authors. This page is licensed under the "
                     "documentation licence; see <a href=/l>History and License</a> for more. Examples and recipes are "
                     "additionally licensed without conditions. Last updated in October.</div></body></html>");
  const QString Out = ExtractPrimaryContent(Page);
  // The entries looked for come from the first, the middle and the last row, and the heading
  // stands above the table, so a result cut at either end is noticed.
  for (const char* Kept : {"Index", "alpha0 entry", "beta29 entry", "gamma15 entry"})
    EXPECT_TRUE(Out.contains(QString::fromLatin1(Kept))) << Kept << "\n" << U(Out.left(400));
  for (const char* Dropped : {"Copyright", "Front page", "Module list"})
    EXPECT_FALSE(Out.contains(QString::fromLatin1(Dropped))) << Dropped << "\n" << U(Out.left(400));
  // Every row must survive, because inside a link page a row of links is content and must not be
  // taken for a menu.
  EXPECT_EQ(Out.count(u"<tr>"), 30);
  // The source has no white space between the list items or the cells. The line break keeps the
  // text of one entry from running into the next when the tags are taken away.
  EXPECT_TRUE(Out.contains(u"</li>\n<li>")) << U(Out.left(400));
  EXPECT_TRUE(Out.contains(u"</td>\n<td>")) << U(Out.left(400));
  // A story page with a short footer is not a link page: its runs and boilerplate rules still apply.
  EXPECT_FALSE(ExtractPrimaryContent(NewsPage()).contains(u"Teaser one"));
}

TEST(PrimaryContent, CandidatesPathsAndFallbacks)
{
  // An article of 100 characters without paragraphs is chosen; a div needs 160 characters.
  EXPECT_EQ(U(ExtractPrimaryContent(QStringLiteral("<body><div>x</div><article>") + QString(100, u'a') +
                                    QStringLiteral("</article></body>"))),
            U(QStringLiteral("<article>") + QString(100, u'a') + QStringLiteral("</article>")));
  // The div has 150 characters, ten short of its minimum, and nothing else on the page qualifies,
  // so the result is empty.
  EXPECT_EQ(U(ExtractPrimaryContent(QStringLiteral("<body><div>") + QString(150, u'a') + QStringLiteral("</div></body>"))), "");
  const QString Cell = QStringLiteral("<body><table><tr><td>menu</td><td class=content><p>") + Words(40) + QStringLiteral("</p><p>") +
                       Words(40) + QStringLiteral("</p></td></tr></table></body>");
  const QString CellOut = ExtractPrimaryContent(Cell);
  // A bare td would lose its meaning outside a table, so the chosen cell comes wrapped in table,
  // tbody and row. The tbody appears although the source has none, because the parser adds it.
  EXPECT_TRUE(CellOut.startsWith(u"<table><tbody><tr>")) << U(CellOut);
  EXPECT_TRUE(CellOut.contains(u"<td class=\"content\"><p>word")) << U(CellOut);

  // A failing DOM route logs one line and takes the first main, else the first article.
  QStringList Log;
  // The hook keeps a reference to Log, so it must be taken off before Log goes out of scope.
  SetComponentLogHook([&](const QString& ACat, const QString& AText) { Log << ACat + u' ' + AText; }, [] { return true; });
  // The probe throws in the middle of the DOM route, which forces the pattern route without
  // needing a page that really breaks the parser.
  SetPrimaryContentDomProbe([] { throw Exception(QStringLiteral("probe")); });
  // The main element wins although the article comes first in the page. The route returns only the
  // inner content, trimmed, so " m " becomes "m".
  EXPECT_EQ(U(ExtractPrimaryContent(QStringLiteral("<body><article> a </article><main> m </main></body>"))), "m");
  EXPECT_EQ(U(ExtractPrimaryContent(QStringLiteral("<body><article> a </article></body>"))), "a");
  EXPECT_EQ(U(ExtractPrimaryContent(QStringLiteral("<body><div>d</div></body>"))), "");
  // Probe and hook are cleared before the first ASSERT, because a failing ASSERT leaves the test
  // at once. Otherwise later tests in the same process would keep failing over to the pattern
  // route and write to a list that no longer exists.
  SetPrimaryContentDomProbe(nullptr);
  SetComponentLogHook(nullptr, nullptr);
  // Three calls gave three lines, one for each failure, including the call that found neither a
  // main nor an article.
  ASSERT_EQ(Log.size(), 3);
  EXPECT_EQ(U(Log[0]), "MAILHTML lenient DOM primary-content extraction skipped: probe");
}

TEST(PrimaryContent, HostileShapes)
{
  // At the parser's depth cap and over 100,000 siblings: an answer, no crash.
  QString Deep = QStringLiteral("<body>");
  // None of the 2000 divs is closed, so the tree would be as deep as their number without a cap.
  // The article at the bottom must still be found.
  for (int I = 0; I < 2000; ++I) Deep += QStringLiteral("<div>");
  Deep += QStringLiteral("<article>") + Words(50) + QStringLiteral("</article>");
  EXPECT_TRUE(ExtractPrimaryContent(Deep).contains(u"word word"));
  QString Wide = QStringLiteral("<body><main>");
  for (int I = 0; I < 100000; ++I) Wide += QStringLiteral("<p>x</p>");
  Wide += QStringLiteral("</main>");
  // Past the scoring budget the extraction takes the pattern route: the main element's content.
  QStringList Log;
  SetComponentLogHook([&](const QString& ACat, const QString& AText) { Log << ACat + u' ' + AText; }, [] { return true; });
  const QString Out = ExtractPrimaryContent(Wide);
  SetComponentLogHook(nullptr, nullptr);
  // The result starts with the first paragraph and not with "<main>", which tells the pattern
  // route from the DOM route. The paragraphs also follow each other without the line breaks the
  // DOM route puts between blocks.
  EXPECT_TRUE(Out.startsWith(u"<p>x</p><p>x</p>")) << U(Out.left(80));
  EXPECT_EQ(Out.count(u"<p>x</p>"), 100000);
  // Giving up on the budget is reported once for the page, not once for each of its 100,000
  // paragraphs.
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(u"work budget")) << U(Log[0]);
}

namespace {

// Readability's article text of each page and jsdom's text of our fragment, compared in Node:
// the share of Readability's words we keep (as a multiset) and the navigation and footer link
// texts Readability drops that we keep.
const char* const kReadabilityScript = R"JS(
const {JSDOM, VirtualConsole} = require('jsdom');
const {Readability} = require('@mozilla/readability');
const fs = require('fs');
const quiet = new VirtualConsole();
const words = t => (t.toLowerCase().match(/[\p{L}\p{N}]+/gu) || []);
const norm = t => t.replace(/\s+/g, ' ').trim();
const cases = JSON.parse(fs.readFileSync(0, 'utf8'));
const out = cases.map(c => {
  const page = fs.readFileSync(c.page, 'utf8');
  const ours = fs.readFileSync(c.ours, 'utf8');
  const dom = new JSDOM(page, {virtualConsole: quiet});
  const sel = 'nav a, footer a, [role=navigation] a, [role=contentinfo] a, .footer a, .related a, .sphinxsidebar a, ' +
              '.sidebar a, [class*=share] a, .teasers a, .newsletter a';
  const chrome = [...dom.window.document.querySelectorAll(sel)].map(a => norm(a.textContent)).filter(t => t.length >= 4);
  const foot = [...dom.window.document.querySelectorAll('footer, .footer, [role=contentinfo]')].map(e => norm(e.textContent))
                   .join(' ');
  const art = new Readability(dom.window.document).parse();
  const theirText = norm(art ? art.textContent : '');
  const ourDoc = new JSDOM('<body>' + ours + '</body>', {virtualConsole: quiet}).window.document;
  const ourText = norm(ourDoc.body.textContent);
  const ourLinks = new Set([...ourDoc.querySelectorAll('a')].map(a => norm(a.textContent)));
  const have = new Map();
  for (const w of words(ourText)) have.set(w, (have.get(w) || 0) + 1);
  let total = 0, kept = 0;
  for (const w of words(theirText)) { total++; const n = have.get(w) || 0; if (n > 0) { kept++; have.set(w, n - 1); } }
  // Readability moves the page heading into its title: a link naming the page (a breadcrumb's
  // last entry) counts as kept by it. A chrome link counts as kept by us when one of our links
  // reads the same (its words inside a longer text, such as a qualified name, do not).
  const withTitle = norm((art ? art.title : '') + ' ' + theirText);
  const extra = [...new Set(chrome.filter(t => !withTitle.includes(t) && ourLinks.has(t)))];
  return {name: c.name, total, kept, extra, footer: theirText.length > 0 && foot.includes(theirText)};
});
process.stdout.write(JSON.stringify(out));
)JS";

// One page's result as the script reports it. Kept counts repeated words: if Readability has a
// word three times and our text has it twice, two are kept.
struct TOracleRow {
  QString Name;
  int Total = 0, Kept = 0;
  QStringList Extra;
  // Readability's article is the page's footer (on pages that are mostly links).
  bool TheirsIsFooter = false;
  // When Readability finds no words there is nothing to miss, so the share is 1 and no division by
  // zero takes place. Such a page can still disagree through its extra links.
  double Share() const { return Total == 0 ? 1.0 : double(Kept) / Total; }
};

// Takes pairs of page name and file path and returns one row for each page in the same order. The
// work has two stages that must not overlap: our fragments are all written first, then the Node
// processes read them together with the pages.
std::vector<TOracleRow> RunReadability(const std::vector<std::pair<QString, QString>>& APages)
{
  std::vector<TOracleRow> Rows;
  const QString Dir = FvTestTempDir();
  QJsonArray Cases;
  for (size_t I = 0; I < APages.size(); ++I)
    Cases.append(QJsonObject{{QStringLiteral("name"), APages[I].first},
                             {QStringLiteral("page"), APages[I].second},
                             {QStringLiteral("ours"), Dir + QStringLiteral("/ours-%1.html").arg(I)}});
  // Our extractions on four threads (the routine keeps no shared state).
  std::atomic<size_t> Next{0};
  std::vector<std::thread> Workers;
  for (int W = 0; W < 4; ++W)
    Workers.emplace_back([&] {
      for (size_t I; (I = Next++) < APages.size();)
        FvTestWriteFile(Dir + QStringLiteral("/ours-%1.html").arg(I),
                        ExtractPrimaryContent(QString::fromUtf8(FvTestReadFile(APages[I].second))).toUtf8());
    });
  for (std::thread& W : Workers) W.join();
  // The variable is set after the workers have been joined and before the Node threads start, so
  // no thread of this function reads or changes the environment at that moment. The Node processes
  // inherit it and find their modules through it.
  qputenv("NODE_PATH", FvTestNpmRoot().toLocal8Bit());
  // Four Node processes, each on every fourth page.
  constexpr int kProcesses = 4;
  // Each thread fills only its own slot, so no lock is needed. P is captured by value because the
  // loop goes on counting while the threads run.
  TFvToolResult Results[kProcesses];
  std::vector<std::thread> Runs;
  for (int P = 0; P < kProcesses; ++P)
    Runs.emplace_back([&, P] {
      QJsonArray Part;
      // The pages are dealt out in turn: of ten pages, process 1 gets numbers 1, 5 and 9. Large
      // neighbouring pages are thus spread over the processes.
      for (qsizetype I = P; I < Cases.size(); I += kProcesses) Part.append(Cases[I]);
      Results[P] = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kReadabilityScript)},
                                 QJsonDocument(Part).toJson(QJsonDocument::Compact), 1800000);
    });
  for (std::thread& T : Runs) T.join();
  QJsonArray All;
  std::vector<QJsonArray> Parts;
  for (const TFvToolResult& R : Results) {
    // A failed process is reported here, but the function goes on. Output that is no JSON array
    // gives an empty part, and the pages of that process are then missing from the rows.
    EXPECT_EQ(R.ExitCode, 0) << "npm @mozilla/readability and jsdom (scripts/install-deps.sh --test): " << R.Stderr.toStdString();
    Parts.push_back(QJsonDocument::fromJson(R.Stdout).array());
  }
  // The dealing is undone here: page 9 is entry 2 of part 1, since 9 / 4 is 2 with remainder 1.
  // The size check leaves out pages of a part that came back short, so nothing is read past its
  // end.
  for (qsizetype I = 0; I < Cases.size(); ++I)
    if (I / kProcesses < Parts[size_t(I % kProcesses)].size()) All.append(Parts[size_t(I % kProcesses)][I / kProcesses]);
  for (const QJsonValue V : All) {
    const QJsonObject O = V.toObject();
    TOracleRow Row;
    Row.Name = O[QStringLiteral("name")].toString();
    Row.Total = O[QStringLiteral("total")].toInt();
    Row.Kept = O[QStringLiteral("kept")].toInt();
    Row.TheirsIsFooter = O[QStringLiteral("footer")].toBool();
    for (const QJsonValue E : O[QStringLiteral("extra")].toArray()) Row.Extra << E.toString();
    Rows.push_back(Row);
  }
  return Rows;
}

}  // namespace

TEST(PrimaryContentOracle, ReadabilityOnGeneratedPages)
{
  FV_REQUIRE_TOOL("node");
  const QString Dir = FvTestTempDir();
  std::vector<std::pair<QString, QString>> Pages;
  FvTestWriteFile(Dir + QStringLiteral("/news.html"), NewsPage().toUtf8());
  Pages.push_back({QStringLiteral("news"), Dir + QStringLiteral("/news.html")});
  // The share links lie inside the post and the popular list beside it. The first must be cut out
  // of the chosen block, while the second is lost by choosing the right block.
  QString Blog = QStringLiteral("<html><body><header class=\"masthead\"><a href=/>Blog</a><nav><a href=/archive>Archive</a> "
                                "<a href=/tags>All tags</a></nav></header><div class=\"layout\"><div class=\"post-content\">"
                                "<h1>Notes on gardening</h1>");
  for (int I = 0; I < 6; ++I)
    Blog += QStringLiteral("<p>Paragraph %1 about soil, seeds, water and patience in the garden; ").arg(I) + Words(20, "green") +
            QStringLiteral(".</p>");
  Blog += QStringLiteral("<div class=\"share social\"><a href=#1>Share on Mastodon</a> <a href=#2>Share by mail</a></div></div>"
                         "<div class=\"sidebar\"><h4>Popular</h4><ul><li><a href=/p1>Popular post one</a></li><li><a href=/p2>"
                         "Popular post two</a></li><li><a href=/p3>Popular post three</a></li></ul></div></div>"
                         "<footer><p><a href=/imprint>Imprint page</a> <a href=/privacy>Privacy policy</a></p></footer></body></html>");
  FvTestWriteFile(Dir + QStringLiteral("/blog.html"), Blog.toUtf8());
  Pages.push_back({QStringLiteral("blog"), Dir + QStringLiteral("/blog.html")});
  // A magazine story: breadcrumb, a share bar above the text, a captioned picture, a pull quote,
  // teaser cards and a newsletter box after it, a footer of links.
  const char* const kSentences[] = {
      "The harbour authority opened the new ferry terminal on Monday after four years of building work.",
      "Engineers had to drive more than two hundred piles into the soft clay of the old dock.",
      "Local traders say the crossing now takes twenty minutes instead of the forty it took before.",
      "Critics point to the cost, which rose by a third while the plans were being changed.",
      "The mayor answered that the terminal will pay for itself within fifteen years of service.",
      "Passengers on the first crossing were given coffee and a small model of the new vessel.",
  };
  QString Story;
  for (int I = 0; I < 6; ++I)
    Story += QStringLiteral("<p>%1 %2</p>").arg(QString::fromLatin1(kSentences[I]), QString::fromLatin1(kSentences[(I + 2) % 6]));
  // The cut is made at the first paragraph start in the second half of the text, so the picture
  // and the quote land between two whole paragraphs.
  const qsizetype Half = Story.indexOf(u"<p>", Story.size() / 2);
  const QString Magazine =
      QStringLiteral("<html><head><title>Ferry terminal opens</title></head><body><header><a href=/>Coast Weekly</a>"
                     "<nav class=\"menu\"><a href=/news>News desk</a> <a href=/culture>Culture pages</a> <a href=/sport>Sport "
                     "results</a></nav></header><nav class=\"breadcrumb\"><a href=/>Front page</a> &gt; <a href=/news>Harbour "
                     "news</a></nav><article><h1>Ferry terminal opens after four years</h1><p class=\"byline\">By Ana Lopez, "
                     "3 May</p><ul class=\"share-tools\"><li><a href=#a>Share on Facebook</a></li><li><a href=#b>Share on "
                     "Mastodon</a></li><li><a href=#c>Send by mail</a></li></ul>") +
      Story.left(Half) +
      QStringLiteral("<figure><img src=ferry.jpg alt=\"\"><figcaption>The first ferry leaves the new terminal at seven in the "
                     "morning.</figcaption></figure><blockquote><p>We waited a long time for this crossing, and it was worth "
                     "the wait.</p></blockquote>") +
      Story.mid(Half) +
      QStringLiteral("</article><section class=\"teasers\"><h2>More stories</h2><div class=\"card\"><a href=/s1>Lighthouse "
                     "keeper retires</a></div><div class=\"card\"><a href=/s2>Fish market moves inland</a></div><div "
                     "class=\"card\"><a href=/s3>New cycle path along the bay</a></div><div class=\"card\"><a href=/s4>Storm "
                     "season outlook</a></div></section><div class=\"newsletter\"><a href=/subscribe>Subscribe to the weekly "
                     "letter</a></div><footer class=\"footer\"><a href=/contact>Contact the newsroom</a> <a href=/terms>Terms "
                     "of use</a> <a href=/privacy>Privacy notice</a></footer></body></html>");
  FvTestWriteFile(Dir + QStringLiteral("/magazine.html"), Magazine.toUtf8());
  Pages.push_back({QStringLiteral("magazine"), Dir + QStringLiteral("/magazine.html")});
  // A manual page: a side menu beside the text, a section with an introduction, a list and a
  // subsection, a definition whose term links its types, a footer of links.
  const QString Manual = QStringLiteral(
      "<html><head><title>Queues</title><style>.wrap{display:flex}.side{width:20%}.text{width:75%}</style></head><body>"
      "<div class=\"wrap\"><div class=\"side\" role=\"navigation\"><h3>Contents</h3><ul><li><a href=/intro>Getting "
      "started</a></li><li><a href=/queues>Working with queues</a></li><li><a href=/timers>Timers and clocks</a></li><li><a "
      "href=/files>Files and folders</a></li></ul></div><div class=\"text\" role=\"main\"><section><h1>Working with "
      "queues</h1><p>A queue holds work items in the order they arrive, and hands each one to the first free worker.</p>"
      "<p>Queues are safe to share between threads; every call takes the queue's own lock for a short time.</p>"
      "<p>Three kinds are offered:</p><ul><li><p>first in, first out, the usual order of a line at a counter;</p></li>"
      "<li><p>last in, first out, which behaves like a stack of plates;</p></li><li><p>by priority, where the lowest "
      "number is served first.</p></li></ul><section><h2>Putting and getting items</h2><dl><dt><a "
      "href=/types#queue>Queue</a> <a href=/types#put>put</a>(<a href=/types#item>Item</a> item, <a "
      "href=/types#bool>bool</a> block)</dt><dd><p>Adds the item at the end of the queue. When the queue is full and block "
      "is true, the call waits for room.</p><p>A queue without a size limit is never full, so the call returns at "
      "once.</p></dd></dl><p>Getting an item removes it from the queue; a worker that finds the queue empty waits until an "
      "item arrives or the queue is closed.</p><p>Closing a queue wakes every waiting worker, which then sees that no more "
      "work will come.</p></section></section></div></div><div class=\"footer\"><a href=/copyright>Copyright notice</a> "
      "<a href=/bugs>Report a problem</a></div></body></html>");
  FvTestWriteFile(Dir + QStringLiteral("/manual.html"), Manual.toUtf8());
  Pages.push_back({QStringLiteral("manual"), Dir + QStringLiteral("/manual.html")});
  for (const TOracleRow& R : RunReadability(Pages)) {
    std::printf("primary content vs Readability on %s: %d of %d words, %lld chrome links kept\n", qPrintable(R.Name), R.Kept,
                R.Total, static_cast<long long>(R.Extra.size()));
    // Up to a tenth of Readability's words may be missing, which leaves room for small differences
    // of taste such as a byline. For navigation links there is no such room.
    EXPECT_GE(R.Share(), 0.9) << U(R.Name) << ": " << R.Kept << " of " << R.Total;
    EXPECT_TRUE(R.Extra.isEmpty()) << U(R.Name) << ": " << U(R.Extra.join(u" | "));
  }
}

TEST(PrimaryContentOracle, ReadabilityOnPythonDocs)
{
  FV_REQUIRE_TOOL("node");
  const QString Root = QStringLiteral("/usr/share/doc/python3.11/html");
  if (!QDir(Root).exists()) FV_TEST_MISSING("python3.11-doc missing (scripts/install-deps.sh)");
  std::vector<std::pair<QString, QString>> Pages;
  QDirIterator It(Root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  QStringList Paths;
  while (It.hasNext()) Paths << It.next();
  // The directory iterator promises no order. Sorting makes the rows, and the list of pages that
  // differ, the same on each run.
  Paths.sort();
  // Paths with a directory or file name starting with an underscore are left out. The name is the
  // path below the root without its slash, as in "library/re.html", and must have this form to
  // match the fixed list.
  for (const QString& P : Paths)
    if (!P.contains(u"/_")) Pages.push_back({P.mid(Root.size() + 1), P});
  const std::vector<TOracleRow> Rows = RunReadability(Pages);
  // A page lost in a failed Node process would otherwise drop out of the counts without a word.
  ASSERT_EQ(Rows.size(), Pages.size());
  // Pages that must agree: tutorial, reference, FAQ, library, C API, how-to and legal pages.
  const QStringList Fixed = {
      QStringLiteral("tutorial/classes.html"),       QStringLiteral("tutorial/errors.html"),
      QStringLiteral("tutorial/modules.html"),       QStringLiteral("tutorial/introduction.html"),
      QStringLiteral("tutorial/controlflow.html"),   QStringLiteral("reference/simple_stmts.html"),
      QStringLiteral("reference/executionmodel.html"), QStringLiteral("faq/design.html"),
      QStringLiteral("faq/general.html"),            QStringLiteral("library/heapq.html"),
      QStringLiteral("library/uuid.html"),           QStringLiteral("library/pdb.html"),
      QStringLiteral("library/socketserver.html"),   QStringLiteral("library/functions.html"),
      QStringLiteral("library/compileall.html"),     QStringLiteral("library/json.html"),
      QStringLiteral("library/csv.html"),            QStringLiteral("library/configparser.html"),
      QStringLiteral("library/io.html"),             QStringLiteral("library/asyncio-future.html"),
      QStringLiteral("library/bdb.html"),            QStringLiteral("library/http.client.html"),
      QStringLiteral("library/tarfile.html"),        QStringLiteral("c-api/arg.html"),
      QStringLiteral("c-api/dict.html"),             QStringLiteral("c-api/list.html"),
      QStringLiteral("c-api/descriptor.html"),       QStringLiteral("c-api/exceptions.html"),
      QStringLiteral("howto/sorting.html"),          QStringLiteral("howto/logging.html"),
      QStringLiteral("about.html"),                  QStringLiteral("license.html"),
      // Pages of links and tables.
      QStringLiteral("genindex-A.html"),             QStringLiteral("genindex-S.html"),
      QStringLiteral("genindex-Symbols.html"),       QStringLiteral("library/index.html"),
      QStringLiteral("whatsnew/index.html"),         QStringLiteral("library/http.html"),
      QStringLiteral("library/errno.html"),          QStringLiteral("library/audit_events.html"),
      QStringLiteral("library/token.html"),          QStringLiteral("c-api/apiabiversion.html"),
      // The largest pages.
      QStringLiteral("library/stdtypes.html"),       QStringLiteral("library/re.html"),
      QStringLiteral("library/os.html"),             QStringLiteral("library/argparse.html"),
      QStringLiteral("library/unittest.mock.html"),  QStringLiteral("genindex-all.html"),
  };
  // All pages are counted and reported, but only those of the fixed list can fail the test on
  // their content. The rest may differ, and the printed numbers show how many do.
  int Agree = 0, Differ = 0, Footers = 0, FootersDiffer = 0, FixedSeen = 0;
  for (const TOracleRow& R : Rows) {
    const bool Ok = R.Share() >= 0.9 && R.Extra.isEmpty();
    Agree += Ok;
    Footers += R.TheirsIsFooter;
    // On pages where Readability picked the footer, a difference speaks for our text. They are
    // counted apart so that the number of pages that differ can be read correctly.
    FootersDiffer += R.TheirsIsFooter && !Ok;
    // The first twenty that differ are named.
    if (!Ok && ++Differ <= 20)
      std::printf("  differs: %s %d of %d words%s%s\n", qPrintable(R.Name), R.Kept, R.Total, R.Extra.isEmpty() ? "" : ", keeps: ",
                  qPrintable(R.Extra.mid(0, 3).join(u" | ")));
    if (Fixed.contains(R.Name)) {
      ++FixedSeen;
      EXPECT_GE(R.Share(), 0.9) << U(R.Name) << ": " << R.Kept << " of " << R.Total;
      EXPECT_TRUE(R.Extra.isEmpty()) << U(R.Name) << ": " << U(R.Extra.mid(0, 8).join(u" | "));
    }
  }
  // A listed page that is no longer installed, or whose name is misspelt in the list, would never
  // be checked in the loop. The count makes that a failure.
  EXPECT_EQ(FixedSeen, Fixed.size()) << "a page of the fixed list is not among the pages";
  std::printf("primary content vs Readability: %d of %zu Python documentation pages agree (90 %% of its words, none of "
              "the navigation it drops)\n",
              Agree, Rows.size());
  std::printf("  on %d of them Readability returns the page's footer; %d of those differ (we keep the page's text)\n", Footers,
              FootersDiffer);
}

// The developer command's --extract prints what the routine keeps, --hints the preload hints
// resolved against the file, and --profile names the profile --mail sets.
TEST(FvhtmlPrepareCommand, HintsExtractAndProfile)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built at " << Tool.toStdString());
  const QString Path = FvTestTempDir() + QStringLiteral("/page.html");
  // The stylesheet link is added to the string before it is written, and the same string feeds the
  // expected extraction below, so the command and the direct call see the same page.
  const QString Html = NewsPage().replace(QStringLiteral("<head>"), QStringLiteral("<head><link rel=stylesheet href=\"s.css\">"));
  ASSERT_TRUE(FvTestWriteFile(Path, Html.toUtf8()));
  const TFvToolResult Extract = FvTestRunTool(Tool, {QStringLiteral("prepare"), QStringLiteral("--extract"), Path});
  ASSERT_EQ(Extract.ExitCode, 0) << Extract.Stderr.toStdString();
  // The output must equal the extraction exactly, so the command may add neither a line end nor a
  // message to its standard output.
  EXPECT_EQ(U(QString::fromUtf8(Extract.Stdout)), U(ExtractPrimaryContent(Html)));
  const TFvToolResult Hints = FvTestRunTool(Tool, {QStringLiteral("prepare"), QStringLiteral("--hints"), Path});
  ASSERT_EQ(Hints.ExitCode, 0) << Hints.Stderr.toStdString();
  // Relative links resolve against the folder of the page, so the expected addresses are built
  // from that folder as a file URL.
  const QString Dir = QUrl::fromLocalFile(QFileInfo(Path).absolutePath()).toString();
  EXPECT_EQ(U(QString::fromUtf8(Hints.Stdout)),
            U(QStringLiteral("stylesheet %1/s.css\nimage %1/a.jpg\n").arg(Dir)));
  const TFvToolResult Mail = FvTestRunTool(Tool, {QStringLiteral("prepare"), QStringLiteral("--mail"), Path});
  const TFvToolResult Profile = FvTestRunTool(Tool, {QStringLiteral("prepare"), QStringLiteral("--profile"), QStringLiteral("mail"), Path});
  EXPECT_EQ(Mail.ExitCode, 0);
  // Both runs must print the same, which shows that --mail is a short form of the mail profile.
  // The exit code checked just above keeps two empty outputs of failed runs from passing as equal.
  EXPECT_EQ(Mail.Stdout, Profile.Stdout);
  // The name "web" is not accepted as a profile, and the command answers with exit code 2 instead
  // of falling back to another profile.
  EXPECT_EQ(FvTestRunTool(Tool, {QStringLiteral("prepare"), QStringLiteral("--profile"), QStringLiteral("web"), Path}).ExitCode, 2);
}
