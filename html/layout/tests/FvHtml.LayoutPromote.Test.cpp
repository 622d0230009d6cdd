// Promoted containers and the card tables kept out of promotion, one row per rule and per
// rejection: each fixture is a body whose element with id "t" is asked.
#include "html/layout/FvHtml.LayoutCards.h"
#include "html/layout/FvHtml.LayoutPromote.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Turns a body fragment into what the promotion functions take: the parsed tree, the stylesheet
// built from the same text, the node with id "t" and that node's resolved style. The tests hand
// these to the functions as raw pointers. Root owns the nodes and Sheet the rules, so nothing
// taken from a fixture may outlive it.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  // Points into the tree owned by Root. It stays null when no element carries the id, and then
  // Style is just the default style.
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle Style;

  // The work runs in a fixed order: parse, find the target, collect its ancestors, then resolve
  // styles downwards. The later steps depend on Target being set.
  explicit TFixture(const QString& ABody)
  {
    // The parser and the stylesheet builder get the same complete page, so a style element written
    // inside a fixture's body reaches both.
    const QString html = QStringLiteral("<!doctype html><html><head></head><body>") + ABody + QStringLiteral("</body></html>");
    Root = ParseHtmlTree(html);
    Sheet = BuildDocumentStylesheet(html, 800);
    // Depth-first search with an explicit stack instead of recursion. It ends at the first match,
    // so if two elements had the id, the earlier one in document order would win.
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && n->Attr(u"id") == u"t") Target = n;
      // Children go on the stack last to first, so the first child is popped next. For children a,
      // b, c the pushes are c, b, a and the visits a, b, c.
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    // Walking up the Parent links meets the target first, so inserting at the front leaves the
    // chain ordered from the outermost element down to the target. Parents that are no elements
    // are skipped.
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* n = Target; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    Style = DefaultResolvedStyle();
    // The style just resolved is passed in as the parent style of the next element, which is why
    // the chain has to run from the outside in. After the last step Style belongs to the target
    // itself.
    for (const THtmlNode* n : chain) Style = ResolveNodeStyle(n, Style, Sheet.get());
  }
};

// Returns a QString, so a row of the case table can join it to plain literals with +. Two bare
// literals could not be added that way.
QString Repeat(const char* APiece, int ACount) { return QString::fromUtf8(APiece).repeated(ACount); }

// Names the function a row puts its question to. The two evidence questions go to the same
// function and differ in its last argument.
enum TQuestion { qPromotable, qPlainWrapperCell, qCenteredCard, qScopedCard, qWrappedCard, qCellEvidence, qWrapperEvidence };

// One row of the table: the function to ask, the body to ask it about and the answer wanted. Name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores, as GoogleTest requires.
struct TCase {
  const char* Name;
  TQuestion Question;
  QString Body;
  bool Expected;
};

// Maps a question to its call, so one parameterised test can serve several functions. A new
// enumerator needs its own case here, or it falls through to the final false and rows that expect
// false would pass without asking anything.
bool Ask(TQuestion AQuestion, const TFixture& F)
{
  // A const unique_ptr still hands out a pointer to a mutable object, so the functions can take
  // the sheet as non-const although the fixture is const.
  THtmlCssStylesheet* sheet = F.Sheet.get();
  switch (AQuestion) {
    case qPromotable: return IsPromotableContainer(F.Target, sheet);
    case qPlainWrapperCell: return IsPlainTableWrapperCell(F.Target, sheet);
    case qCenteredCard: return IsCenteredCardTable(F.Target, sheet);
    case qScopedCard: return IsScopedCardTable(F.Target, sheet);
    case qWrappedCard: return IsWrappedCardTable(F.Target, sheet);
    case qCellEvidence: return HasPromotionEvidence(F.Target, F.Style, sheet, false);
    // True asks on behalf of a wrapper. The last two rows of the table give the same table of
    // class "wrapper" both ways: no evidence with false, evidence with true.
    case qWrapperEvidence: return HasPromotionEvidence(F.Target, F.Style, sheet, true);
  }
  return false;
}

// These pieces are macros, not constants, because the rows rely on the compiler joining
// neighbouring literals. That also works inside QStringLiteral, which accepts nothing but
// literals.
#define ROW "<tr><td>row text</td></tr>"
#define CELL_TABLE "<table><tr><td>x</td></tr></table>"
// Opens the div without closing it, so a body that starts with this has to end with its own
// closing div tag.
#define SCOPE "<div data-htmlviewer-inherit=\"1\">"
// Forty characters, counting the spaces. A new wording should keep that length, since the text
// says so itself and the card rows ask about tables whose answer may hang on their text.
#define CAPTION "Forty characters of caption text here ok"

// Each table has four rows, so the count sets tables and rows together: 6 gives 24 rows, 5 gives
// 20.
QString Tables(int ACount) { return Repeat("<table>" ROW ROW ROW ROW "</table>", ACount); }
// Builds sibling divs of one class, each around a one-cell table. With "mj-column-per-20" and 5
// the result is five such columns side by side. The class goes in through %1, the sole placeholder
// in the literal.
QString ColumnDivs(const char* AClass, int ACount)
{
  QString out;
  for (int i = 0; i < ACount; ++i) out += QStringLiteral("<div class=\"%1\">" CELL_TABLE "</div>").arg(QString::fromLatin1(AClass));
  return out;
}

// Many rows come in pairs that differ in one detail, so a moved limit flips one of the two: 23
// against 24 letters of centred text, or five against six four-row tables. Six tables alone do not
// decide the matter, since six one-row tables are still promotable, while ten are not. When a rule
// changes, edit both rows of its pair. Markup in a row should stay minimal, because an extra
// attribute may bring a different rule into play.
const TCase kCases[] = {
    // Promotion, rule by rule.
    {"MarkedAsPromoted", qPromotable, "<table id=\"t\" data-htmlviewer-promoted-container-source=\"1\">" ROW "</table>", false},
    {"MarkedWithOtherValue", qPromotable, "<table id=\"t\" data-htmlviewer-promoted-container-source=\"2\">" ROW "</table>", true},
    {"NoChildren", qPromotable, "<div id=\"t\"></div>", false},
    {"ImageOfUnknownWidth", qPromotable, "<table id=\"t\"><tr><td><img src=\"a.png\"></td></tr></table>", false},
    {"ImageWidthZeroCountsAsSet", qPromotable, "<table id=\"t\"><tr><td><img src=\"a.png\" width=\"0\"></td></tr></table>", true},
    {"ImageWithCssWidth", qPromotable, "<table id=\"t\"><tr><td><img src=\"a.png\" style=\"border:0; width: 20px\"></td></tr></table>", true},
    {"PlainWrapperCell", qPromotable, "<table><tr><td id=\"t\">" CELL_TABLE "</td></tr></table>", false},
    {"WrappedCard", qPromotable,
     "<table><tr><td><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><h2>Title</h2></td></tr>"
     "<tr><td><p>Text</p></td></tr></table></td></tr></table>",
     false},
    {"BandedFirstAndThirdRow", qPromotable,
     "<table id=\"t\"><tr bgcolor=\"#eee\"><td>a</td></tr>" ROW "<tr bgcolor=\"#eee\"><td>c</td></tr></table>", false},
    {"BandedWithBackground", qPromotable,
     "<table id=\"t\" bgcolor=\"#fff\"><tr bgcolor=\"#eee\"><td>a</td></tr><tr><td>" CELL_TABLE "</td></tr>"
     "<tr bgcolor=\"#eee\"><td>c</td></tr></table>",
     true},
    {"BandingSeenBeforeThirdRow", qPromotable,
     "<table id=\"t\"><tr bgcolor=\"#eee\"><td>a</td></tr><tr bgcolor=\"#eee\"><td>b</td></tr>" ROW ROW ROW "</table>", true},
    {"ThinRuleThirdRow", qPromotable, "<table id=\"t\">" ROW ROW "<tr style=\"height:2px;border-top:1px solid #000\"><td></td></tr></table>",
     false},
    {"ThinRuleFirstRow", qPromotable, "<table id=\"t\"><tr style=\"height:2px;border-top:1px solid #000\"><td></td></tr>" ROW ROW "</table>",
     true},
    {"MultiColumnLayout", qPromotable,
     "<div id=\"t\"><table align=\"center\"><tr><td>a</td><td>b</td></tr></table></div>", false},
    {"MultiColumnWithBackgroundAndImage", qPromotable,
     "<div id=\"t\" style=\"background-color:#eee\"><table align=\"center\"><tr><td><img src=\"a.png\" width=\"9\"></td><td>b</td></tr>"
     "</table></div>",
     true},
    {"TextArticle", qPromotable, "<div id=\"t\"><h2>Title</h2><p>Text</p></div>", false},
    {"CentredCardRescued", qPromotable,
     "<table id=\"t\" role=\"presentation\" align=\"center\" style=\"background:#eee\"><tr><td><img src=\"a.png\" width=\"9\">"
     "<p>Caption</p></td></tr></table>",
     true},
    {"UncentredCardNotRescued", qPromotable,
     "<table id=\"t\" role=\"presentation\" style=\"background:#eee\"><tr><td><img src=\"a.png\" width=\"9\"><p>Caption</p></td></tr></table>",
     false},
    {"FiveBuilderColumns", qPromotable, "<div id=\"t\">" + ColumnDivs("mj-column-per-20", 5) + "</div>", false},
    {"ColumnAndOutlookMarker", qPromotable,
     "<div id=\"t\">" + ColumnDivs("mj-column-per-100", 1) + ColumnDivs("mobile-outlook", 1) + "</div>", false},
    {"OneBuilderColumn", qPromotable, "<div id=\"t\">" + ColumnDivs("mj-column-per-100", 1) + "</div>", true},
    {"PlainFourRowText", qPromotable, "<table id=\"t\">" ROW ROW ROW ROW "</table>", true},
    {"PaddedFourRowText", qPromotable, "<table id=\"t\" style=\"padding:4px\">" ROW ROW ROW ROW "</table>", false},
    {"DecoratedTextBox", qPromotable, "<div id=\"t\" style=\"background:#eee\"><span>text</span></div>", false},
    {"PlainTextBox", qPromotable, "<div id=\"t\"><span>text</span></div>", true},
    {"SixTablesTwentyFourRows", qPromotable, "<div id=\"t\">" + Tables(6) + "</div>", false},
    {"FiveTables", qPromotable, "<div id=\"t\">" + Tables(5) + "</div>", true},
    {"TenTables", qPromotable, "<div id=\"t\">" + Repeat(CELL_TABLE, 10) + "</div>", false},
    {"ManyElements", qPromotable, "<div id=\"t\">" CELL_TABLE + Repeat("<span>w</span>", 250) + "</div>", false},
    {"SixSmallTablesFewElements", qPromotable, "<div id=\"t\">" + Repeat(CELL_TABLE, 6) + "</div>", true},

    // Plain wrapper cells.
    {"CellWithTableAndHiddenSpan", qPlainWrapperCell,
     "<table><tr><td id=\"t\">" CELL_TABLE "<span style=\"display:none\">h</span><!-- c --></td></tr></table>", true},
    {"CellWithBgcolor", qPlainWrapperCell, "<table><tr><td id=\"t\" bgcolor=\"#eee\">" CELL_TABLE "</td></tr></table>", false},
    {"CellWithBackgroundNone", qPlainWrapperCell, "<table><tr><td id=\"t\" style=\"background:none\">" CELL_TABLE "</td></tr></table>", false},
    {"CellWithBorder", qPlainWrapperCell, "<table><tr><td id=\"t\" style=\"border:1px solid #000\">" CELL_TABLE "</td></tr></table>", false},
    {"CellWithText", qPlainWrapperCell, "<table><tr><td id=\"t\">" CELL_TABLE "more</td></tr></table>", false},
    {"CellWithTwoTables", qPlainWrapperCell, "<table><tr><td id=\"t\">" CELL_TABLE CELL_TABLE "</td></tr></table>", false},
    {"CellWithDiv", qPlainWrapperCell, "<table><tr><td id=\"t\"><div>x</div></td></tr></table>", false},
    {"DivIsNoCell", qPlainWrapperCell, "<div id=\"t\">" CELL_TABLE "</div>", false},

    // Centred cards.
    {"GreyCentredImage", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" align=\"center\" bgcolor=\"#eeeeee\"><tr><td><img src=\"a.png\" width=\"20\"></td></tr></table>",
     true},
    {"CentredImageUndecorated", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" align=\"center\"><tr><td><img src=\"a.png\" width=\"20\"></td></tr></table>", false},
    {"DecoratedImageUncentred", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" bgcolor=\"#eeeeee\"><tr><td><img src=\"a.png\" width=\"20\"></td></tr></table>", false},
    {"Text23", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" style=\"padding:4px;text-align:center\"><tr><td>" + Repeat("a", 23) + "</td></tr></table>", false},
    {"Text24", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" style=\"padding:4px;text-align:center\"><tr><td>" + Repeat("a", 24) + "</td></tr></table>", true},
    {"TwoCells", qCenteredCard,
     "<table id=\"t\" role=\"presentation\" align=\"center\" bgcolor=\"#eee\"><tr><td><img src=\"a.png\" width=\"20\"></td><td>b</td></tr></table>",
     false},

    // Scoped cards.
    {"ImageCardAloneInScope", qScopedCard,
     SCOPE "<table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><img src=\"a.png\" width=\"600\">" CAPTION
           "</td></tr></table></div>",
     true},
    {"ImageCardBesideHeading", qScopedCard,
     SCOPE "<h2>Heading</h2><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><img src=\"a.png\" width=\"600\">" CAPTION
           "</td></tr></table></div>",
     false},
    {"ImageCardWithoutScope", qScopedCard,
     "<div><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><img src=\"a.png\" width=\"600\">" CAPTION
     "</td></tr></table></div>",
     false},
    {"NarrowImageCard", qScopedCard,
     SCOPE "<table id=\"t\" role=\"presentation\" width=\"200\" align=\"center\"><tr><td><img src=\"a.png\" width=\"200\">x</td></tr></table></div>",
     false},
    {"LinkStripInScope", qScopedCard,
     SCOPE "<table id=\"t\" role=\"presentation\" align=\"center\" width=\"300\"><tr><td><table><tr><td><a href=\"#a\">One</a> "
           "<a href=\"#b\">Two</a> <a href=\"#c\">Three</a></td></tr></table></td></tr></table></div>",
     true},
    {"LinkStripWithoutTable", qScopedCard,
     SCOPE "<table id=\"t\" role=\"presentation\" align=\"center\" width=\"300\"><tr><td><a href=\"#a\">One</a></td></tr></table></div>", false},

    // Wrapped cards.
    {"TwoRowCardInPlainCell", qWrappedCard,
     "<table><tr><td><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><h2>Title</h2></td></tr>"
     "<tr><td><p>Text</p></td></tr></table></td></tr></table>",
     true},
    {"OneRowCardInPlainCell", qWrappedCard,
     "<table><tr><td><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><h2>Title</h2><p>Text</p></td></tr>"
     "</table></td></tr></table>",
     false},
    {"CardInColouredCell", qWrappedCard,
     "<table><tr><td bgcolor=\"#eee\"><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><h2>Title</h2></td></tr>"
     "<tr><td><p>Text</p></td></tr></table></td></tr></table>",
     false},
    {"CardInCellInsideScope", qWrappedCard,
     SCOPE "<table><tr><td><table id=\"t\" role=\"presentation\" width=\"600\" align=\"center\"><tr><td><h2>Title</h2></td></tr>"
           "<tr><td><p>Text</p></td></tr></table></td></tr></table></div>",
     false},
    {"UncentredCardInPlainCell", qWrappedCard,
     "<table><tr><td><table id=\"t\" role=\"presentation\" width=\"600\"><tr><td><h2>Title</h2></td></tr>"
     "<tr><td><p>Text</p></td></tr></table></td></tr></table>",
     false},
    // Evidence that a wrapper table is worth keeping whole.
    {"PlainWordTableHasNoEvidence", qCellEvidence, "<table id=\"t\"><tr><td>word</td></tr></table>", false},
    {"PaintedTextTableHasNoEvidence", qCellEvidence, "<table id=\"t\" style=\"background:#808080;width:300px\"><tr><td>word</td></tr></table>",
     false},
    {"ColumnClassIsEvidence", qCellEvidence, "<table id=\"t\"><tr><td class=\"mj-column-per-100\">word</td></tr></table>", true},
    {"PlainTableAroundTableHasNoEvidence", qCellEvidence, "<table id=\"t\"><tr><td>" CELL_TABLE "</td></tr></table>", false},
    {"FullWidthOnlyCentres", qCellEvidence, "<table id=\"t\" width=\"100%\"><tr><td>" CELL_TABLE "</td></tr></table>", false},
    {"SizedTableAroundTable", qCellEvidence, "<table id=\"t\" style=\"width:500px\"><tr><td>" CELL_TABLE "</td></tr></table>", true},
    {"PaddedCellAroundTable", qCellEvidence, "<table id=\"t\"><tr><td style=\"padding:10px\">" CELL_TABLE "</td></tr></table>", true},
    {"WrapperClassOnlyForWrappers", qCellEvidence, "<table id=\"t\" class=\"wrapper\"><tr><td>word</td></tr></table>", false},
    {"WrapperClassIsWrapperEvidence", qWrapperEvidence, "<table id=\"t\" class=\"wrapper\"><tr><td>word</td></tr></table>", true},
};

// Empty because a case shares nothing with its neighbours: the test body builds its own tree and
// sheet.
class PromoteCardTest : public testing::TestWithParam<TCase> {};
TEST_P(PromoteCardTest, Decides)
{
  const TFixture f{GetParam().Body};
  // Has to come before the question. The predicates answer false for a null node, so a row that
  // expects false would otherwise pass even with its id missing or mistyped.
  ASSERT_NE(f.Target, nullptr);
  EXPECT_EQ(Ask(GetParam().Question, f), GetParam().Expected);
}
// The row's name replaces GoogleTest's running index, giving for example
// Layout/PromoteCardTest.Decides/NoChildren, so a row can be picked by filter and keeps its name
// when others are inserted before it.
INSTANTIATE_TEST_SUITE_P(Layout, PromoteCardTest, testing::ValuesIn(kCases), [](const auto& I) { return std::string(I.param.Name); });

// Fixes the contract for null: predicates say false, the ancestor search gives null and the source
// builder gives no text. The sheet is null as well, so the node has to be checked before anything
// is looked up in the sheet.
TEST(PromoteCard, AbsentNodesAnswerNo)
{
  EXPECT_FALSE(IsPromotableContainer(nullptr, nullptr));
  EXPECT_FALSE(IsPlainTableWrapperCell(nullptr, nullptr));
  EXPECT_FALSE(IsCenteredCardTable(nullptr, nullptr));
  EXPECT_FALSE(IsScopedCardTable(nullptr, nullptr));
  EXPECT_FALSE(IsWrappedCardTable(nullptr, nullptr));
  EXPECT_EQ(FindInheritScopeAncestor(nullptr), nullptr);
  // Qt compares a null QString equal to an empty one, so this accepts either.
  EXPECT_EQ(BuildPromotedContainerSource(nullptr, DefaultResolvedStyle(), nullptr), QString());
}

// Order within the parent matters, because counting ends at whichever comes first: visible text or
// the second visible element. The first two fixtures hold the same pieces in a different order and
// so get different answers.
TEST(PromoteCard, VisibleElementChildrenStopAtTextOrTwo)
{
  const TFixture textFirst{QStringLiteral("<div id=\"t\">word<span>a</span><span>b</span></div>")};
  // INT_MAX stands for "there is text here". Being larger than a real count, it fails a test such
  // as "at most one child" without a separate flag.
  EXPECT_EQ(CountVisibleElementChildren(textFirst.Target, textFirst.Style, textFirst.Sheet.get()), INT_MAX);
  const TFixture textLast{QStringLiteral("<div id=\"t\"><span>a</span><span>b</span>word</div>")};
  // The second span ends the count before the trailing word is seen, so the text after it does not
  // turn the answer into INT_MAX.
  EXPECT_EQ(CountVisibleElementChildren(textLast.Target, textLast.Style, textLast.Sheet.get()), 2);
  const TFixture hidden{QStringLiteral("<div id=\"t\"><style>p{}</style><span style=\"display:none\">a</span><b>b</b> </div>")};
  // Leaves one: the style element, the span with display:none and the trailing space do not count,
  // and just the b element remains.
  EXPECT_EQ(CountVisibleElementChildren(hidden.Target, hidden.Style, hidden.Sheet.get()), 1);
}

// The search has to pass the paragraph to reach the marked div. In the second fixture the
// ancestors are a paragraph, the body and the root, none of them marked, so the answer is null.
TEST(PromoteCard, ScopeSearchStopsAtBody)
{
  const TFixture f{QStringLiteral(SCOPE "<p><b id=\"t\">x</b></p></div>")};
  const THtmlNode* scope = FindInheritScopeAncestor(f.Target);
  ASSERT_NE(scope, nullptr);
  // Neither the paragraph nor the body carries this attribute, so its value shows that the div was
  // the node found.
  EXPECT_EQ(scope->Attr(u"data-htmlviewer-inherit"), QStringLiteral("1"));
  const TFixture g{QStringLiteral("<p><b id=\"t\">x</b></p>")};
  EXPECT_EQ(FindInheritScopeAncestor(g.Target), nullptr);
}

// Follows a sized table through the rewrite. Its own width gives way to 100%, its maximum width
// stays, a hidden cell is dropped, and the result is put back through the parser to show that the
// marker holds.
TEST(PromoteSource, SizedTableBecomesMarkedAndFullWidth)
{
  const TFixture f{QStringLiteral("<table id=\"t\" width=\"600\" style=\"width:600px;max-width:600px\"><tr><td>cell</td>"
                                  "<td style=\"display:none\">hidden</td></tr></table>")};
  // A precondition for what follows: without a resolved width the table would take the path of the
  // unsized one in the next test, which keeps its tag as written.
  ASSERT_GT(f.Style.WidthPx, 0);
  const QString html = BuildPromotedContainerSource(f.Target, f.Style, f.Sheet.get());
  // Cuts out the opening tag, closing bracket included, so the attribute checks cannot match
  // something in a cell. If there is no bracket, indexOf gives -1, the length becomes 0 and the
  // first check fails on an empty string.
  const QString tag = html.left(html.indexOf(u'>') + 1);
  EXPECT_TRUE(tag.startsWith(QLatin1String("<table data-htmlviewer-promoted-container-source=\"1\""))) << tag.toStdString();
  EXPECT_TRUE(tag.contains(QLatin1String(" width=\"100%\""))) << tag.toStdString();
  // The opening quote directly before max-width is part of the check. In the input width:600px
  // came first, so this text can appear only once that declaration is gone.
  EXPECT_TRUE(tag.contains(QLatin1String("style=\"max-width:600px\""))) << tag.toStdString();
  EXPECT_TRUE(html.contains(QLatin1String("cell")));
  EXPECT_FALSE(html.contains(QLatin1String("hidden")));
  // The source is never promoted a second time.
  const TFixture again{QStringLiteral("<div>") + QString(html).replace(QLatin1String("<table"), QLatin1String("<table id=\"t\"")) +
                       QStringLiteral("</div>")};
  // Needed because a null target also answers false below. Without it the last check would pass
  // when the rewritten source holds no table that can be found.
  ASSERT_NE(again.Target, nullptr);
  EXPECT_FALSE(IsPromotableContainer(again.Target, again.Sheet.get()));
}

// Contrasts the two shapes of source. A table keeps its own tag, with the marker placed ahead of
// its other attributes; a div contributes its visible children and leaves its own tag out.
TEST(PromoteSource, UnsizedTableKeepsItsTagAndBoxesGiveTheirChildren)
{
  const TFixture table{QStringLiteral("<table id=\"t\" border=\"0\"><tr><td>cell</td></tr></table>")};
  const QString html = BuildPromotedContainerSource(table.Target, table.Style, table.Sheet.get());
  EXPECT_TRUE(html.startsWith(QLatin1String("<table data-htmlviewer-promoted-container-source=\"1\" id=\"t\" border=\"0\">")))
      << html.toStdString();
  const TFixture box{QStringLiteral("<div id=\"t\" style=\"padding:3px\"> <p>one</p><p style=\"display:none\">two</p> </div>")};
  const QString children = BuildPromotedContainerSource(box.Target, box.Style, box.Sheet.get());
  EXPECT_TRUE(children.contains(QLatin1String("<p>"))) << children.toStdString();
  EXPECT_TRUE(children.contains(QLatin1String("one")));
  EXPECT_FALSE(children.contains(QLatin1String("two")));
  // The marker belongs to a kept table tag. A box gives just its children, so there is no tag to
  // put it on.
  EXPECT_FALSE(children.contains(QLatin1String("promoted")));
}

// Input is a piece of HTML as text and Expected the whole text after the rewrite, so anything
// changed behind the first tag shows up too.
struct TWidthCase {
  const char* Name;
  const char* Input;
  const char* Expected;
};
// The rewrite works on text, so the rows cover spelling. An existing width is replaced where it
// stands, in either quotes or bare and in any case; a tag without one gets it right after the tag
// name. In a style, width goes while max-width and min-width stay, and a style left empty is
// removed whole: style="width:600px" width="50%" ends as just width="100%". Text that starts with
// another tag or has no closing bracket comes back unchanged.
const TWidthCase kWidthCases[] = {
    {"NoWidthAttribute", "<table border=\"0\"><tr>", "<table width=\"100%\" border=\"0\"><tr>"},
    {"QuotedWidth", "<table width=\"600\" class=\"x\">rest", "<table width=\"100%\" class=\"x\">rest"},
    {"SingleQuotedAndBare", "<TABLE WIDTH='600' height=5 Width=600>", "<TABLE width=\"100%\" height=5 width=\"100%\">"},
    {"StyleWidthRemoved", "<table style=\"max-width:600px;width: 600px;min-width:20px\">",
     "<table width=\"100%\" style=\"max-width:600px;min-width:20px\">"},
    {"StyleWidthFirst", "<table style=\"width:600px\" width=\"50%\">", "<table width=\"100%\">"},
    {"NotATable", "<div width=\"600\">", "<div width=\"600\">"},
    {"NoClosingBracket", "<table width=\"600\"", "<table width=\"600\""},
    {"OnlyTheFirstTag", "<table><tr><td width=\"10\">", "<table width=\"100%\"><tr><td width=\"10\">"},
};
class ForceFullWidthTest : public testing::TestWithParam<TWidthCase> {};
TEST_P(ForceFullWidthTest, Rewrites)
{
  const QString once = ForceFullWidthTableTag(QString::fromUtf8(GetParam().Input));
  EXPECT_EQ(once.toStdString(), GetParam().Expected);
  // A second pass must change nothing: a width already at 100% is rewritten to the same text, and
  // no further attribute is added. The rows that are left alone have to satisfy this too.
  EXPECT_EQ(ForceFullWidthTableTag(once), once);
}
INSTANTIATE_TEST_SUITE_P(Layout, ForceFullWidthTest, testing::ValuesIn(kWidthCases), [](const auto& I) { return std::string(I.param.Name); });

// A stress case rather than a new rule: a class attribute of 1,048,576 letters and 10,000 tables,
// each around a column div. The rows with ten tables and with five columns already answer no for
// far smaller trees, so the answer can be known long before the end of this one.
TEST(PromoteCard, HugeTreesAreBounded)
{
  const TFixture f{QStringLiteral("<div id=\"t\" class=\"") + QString(1 << 20, u'a') + QStringLiteral("\">") +
                   Repeat("<table><tr><td><div class=\"mj-column-per-50\">x</div></td></tr></table>", 10000) + QStringLiteral("</div>")};
  EXPECT_FALSE(IsPromotableContainer(f.Target, f.Sheet.get()));
}

// Through the builder, with the recognisers the program installs; the side-margin box, which the
// program leaves out, is plugged into its point of the walk for its own test's duration.
QList<THtmlLayoutBlock> Build(const QString& ABody, float AWidth = 600)
{
  // The doctype puts the page in standards mode, and the last argument is empty, so no outside
  // styles take part. The body keeps its default margin, which shows up in the side-margin test
  // below.
  return BuildHtmlLayout(QStringLiteral("<!doctype html><html><body>") + ABody + QStringLiteral("</body></html>"), AWidth, 0, QString());
}

// Sets a hook for the lifetime of one object. It must be a named variable, since a temporary would
// be gone at the end of its statement. On leaving, the point is cleared and not restored, so this
// suits a point that is empty beforehand.
struct TPluggedHook {
  THtmlLayoutHookPoint Point;
  TPluggedHook(THtmlLayoutHookPoint APoint, THtmlLayoutHook AHook) : Point(APoint)
  {
    // The throwaway layout has to run before the hook is set. Whatever a first layout installs is
    // then already in place and cannot replace the hook during the test.
    BuildHtmlLayout(QStringLiteral("<p>x</p>"), 100, 0, QString());  // the program's own hooks first
    SetHtmlLayoutHook(Point, std::move(AHook));
  }
  // Also runs when a failed ASSERT returns from the test early, so the hook does not leak into
  // tests that follow in the same process.
  ~TPluggedHook() { SetHtmlLayoutHook(Point, nullptr); }
};

// The position moves to the container block, and the nested HTML begins with the table, not with
// the div that carried the style. The link is checked because its attribute has to survive being
// written out again.
TEST(PromoteWalk, RelativeSectionAroundATableBecomesOneContainer)
{
  const auto blocks = Build(QStringLiteral("<p>before</p><div style=\"position:relative\"><table><tr><td>cell one</td></tr>"
                                           "<tr><td>cell <a href=\"https://x.test/\">two</a></td></tr></table></div><p>after</p>"));
  ASSERT_EQ(blocks.size(), 3) << HtmlLayoutBlocksJson(blocks).toStdString();
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QStringLiteral("before"));
  EXPECT_EQ(blocks[1].Kind, mlbContainer);
  EXPECT_EQ(blocks[1].PositionKind, mpRelative);
  EXPECT_TRUE(blocks[1].NestedHtml.startsWith(QLatin1String("<table"))) << blocks[1].NestedHtml.toStdString();
  EXPECT_TRUE(blocks[1].NestedHtml.contains(QLatin1String("cell one")));
  EXPECT_TRUE(blocks[1].NestedHtml.contains(QLatin1String("href=\"https://x.test/\"")));
  EXPECT_EQ(HtmlLayoutBlockText(blocks[2]), QStringLiteral("after"));
  // Its nested HTML lays out as the table rows.
  const auto nested = BuildHtmlLayout(blocks[1].NestedHtml, 600, 0, QString());
  // One block for each table row. Laid out on its own, the fragment has no positioned div any
  // more, so it does not become a container again.
  ASSERT_EQ(nested.size(), 2) << HtmlLayoutBlocksJson(nested).toStdString();
  EXPECT_EQ(nested[0].Kind, mlbTableRow);
}

// Runs the tables that the evidence rows above answer with no through the whole builder: a plain
// word, a painted one, a plain table around a table, and one that is merely centred at full width.
TEST(PromoteWalk, TablesWithoutEvidenceStayRows)
{
  for (const char* body : {"<table><tr><td>word</td></tr></table>", "<table style=\"background:#808080\"><tr><td>word</td></tr></table>",
                           "<table role=\"presentation\"><tr><td><table><tr><td>inner</td></tr></table></td></tr></table>",
                           "<table role=\"presentation\" width=\"100%\" align=\"center\"><tr><td><table><tr><td>inner</td></tr></table>"
                           "</td></tr></table>"}) {
    const auto blocks = Build(QString::fromUtf8(body));
    // Without this an empty result would skip the loop below and the test would pass having
    // checked nothing.
    ASSERT_FALSE(blocks.isEmpty()) << body;
    for (const THtmlLayoutBlock& b : blocks) EXPECT_NE(b.Kind, mlbContainer) << body << "\n" << HtmlLayoutBlocksJson(blocks).toStdString();
  }
}

// The same kind of section as in the first walk test, plus an absolutely positioned child. That
// child is enough to prevent the container, and its text must still come out of the layout.
TEST(PromoteWalk, AbsoluteChildKeepsTheSectionInTheWalk)
{
  const auto blocks = Build(QStringLiteral("<div style=\"position:relative\"><table><tr><td>cell one</td></tr><tr><td>cell two</td></tr>"
                                           "</table><div style=\"position:absolute;top:0;right:0\">badge</div></div>"));
  QString text;
  for (const THtmlLayoutBlock& b : blocks) {
    EXPECT_NE(b.Kind, mlbContainer) << HtmlLayoutBlocksJson(blocks).toStdString();
    text += HtmlLayoutBlockText(b) + u' ';
    // Text may sit in the block itself or in its cells, so both are gathered. The space after each
    // piece keeps the words of neighbouring blocks apart.
    for (const THtmlLayoutCell& c : b.CellItems) text += c.Text + u' ';
  }
  EXPECT_TRUE(text.contains(QLatin1String("badge"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("cell two"))) << text.toStdString();
}

TEST(PromoteWalk, SectionsThatArePlainTextStayInTheFlow)
{
  // Text structure without a table is no promotion: the heading and paragraph flow as blocks.
  const auto blocks = Build(QStringLiteral("<div style=\"position:relative\"><h3>Title</h3><p>text</p></div>"));
  // A promoted section would be a single block, so two blocks mean that the heading and the
  // paragraph came through on their own.
  ASSERT_EQ(blocks.size(), 2) << HtmlLayoutBlocksJson(blocks).toStdString();
  EXPECT_EQ(blocks[0].Kind, mlbHeading);
  EXPECT_EQ(blocks[1].Kind, mlbParagraph);
}

TEST(PromoteWalk, PromotedTableIsNeverPromotedAgainInItsNestedHtml)
{
  const auto blocks = Build(QStringLiteral("<table id=\"section_1\" style=\"width:500px\"><tr><td style=\"font-weight:bold\">cell</td></tr>"
                                           "</table>"));
  ASSERT_EQ(blocks.size(), 1) << HtmlLayoutBlocksJson(blocks).toStdString();
  ASSERT_EQ(blocks[0].Kind, mlbContainer);
  EXPECT_FLOAT_EQ(blocks[0].WidthPx, 500);
  // The 500 px now belong to the container, measured to its border edge. The checks below see the
  // same width gone from the nested tag and 100% in its place, so the table fills the container
  // and its width is not applied twice.
  EXPECT_EQ(blocks[0].BoxSizingKind, mbxBorderBox);
  const QString& html = blocks[0].NestedHtml;
  const QString tag = html.left(html.indexOf(u'>'));
  EXPECT_TRUE(tag.startsWith(QLatin1String("<table "))) << html.toStdString();
  EXPECT_TRUE(tag.contains(QLatin1String(" data-htmlviewer-promoted-container-source=\"1\""))) << html.toStdString();
  EXPECT_TRUE(tag.contains(QLatin1String(" width=\"100%\""))) << html.toStdString();
  EXPECT_FALSE(tag.contains(QLatin1String("500px"))) << html.toStdString();
  // Laid out again (and again), the marked table gives its cell's text with the cell's weight.
  QString again = html;
  // Each round puts the marked table one div deeper: bare, then inside one div, then inside two.
  // The marker has to work at any of these depths, not just when the table is the outermost
  // element.
  for (int round = 0; round < 3; ++round) {
    const auto nested = BuildHtmlLayout(again, 500, 0, QString());
    ASSERT_EQ(nested.size(), 1) << HtmlLayoutBlocksJson(nested).toStdString();
    EXPECT_EQ(nested[0].Kind, mlbParagraph);
    EXPECT_EQ(HtmlLayoutBlockText(nested[0]), QStringLiteral("cell"));
    // Stops the test before first() is called on an empty list, which Qt does not allow.
    ASSERT_FALSE(nested[0].Runs.isEmpty());
    EXPECT_TRUE(nested[0].Runs.first().Bold);
    again = QStringLiteral("<div>") + again + QStringLiteral("</div>");
  }
}

// A promoted single-cell table keeps, as the container's padding, the table's spacing and the
// browsers' 1 px on the cell's unpadded sides (checked against Chromium in the viewer's oracle).
TEST(PromoteWalk, PromotedCellTableKeepsItsSpacingAndCellInsets)
{
  // Hides the outer TCase within this test. Table and Cell are opening tags, and the two numbers
  // are the padding expected left and right, then top and bottom.
  struct TCase {
    const char* Table;
    const char* Cell;
    float Horizontal, Vertical;
  };
  // Spacing and cell padding add up. By default that is 2 px of spacing and 1 px of padding, 3 in
  // all; with both attributes at 0 nothing is left. Spacing 5 with padding 4px 0 gives 5 + 0 at
  // the sides and 5 + 4 = 9 above and below. Collapsed borders have no spacing, so just the 1 px
  // stays.
  const TCase kCases[] = {
      {"<table width=600>", "<td>", 3, 3},
      {"<table width=600 cellspacing=0 cellpadding=0>", "<td>", 0, 0},
      {"<table width=600 cellspacing=5>", "<td style='padding:4px 0'>", 5, 5 + 4},
      {"<table width=600 style='border-collapse:collapse'>", "<td>", 1, 1},
  };
  // The unwrappable cell table (content beside the inner table) and the single-column wrapper
  // (the inner table alone, its source kept marked) take the same insets.
  for (const TCase& c : kCases)
    for (const char* content : {"<table><tr><td>Inner</td></tr></table><p>After</p>", "<table width='100%'><tr><td>Inner</td></tr></table>"}) {
      const QString html = QString::fromUtf8(c.Table) + QString::fromUtf8(c.Cell) + QString::fromUtf8(content) +
                           QStringLiteral("</td></tr></table>");
      const auto blocks = Build(html);
      ASSERT_EQ(blocks.size(), 1) << qPrintable(html) << HtmlLayoutBlocksJson(blocks).toStdString();
      EXPECT_EQ(blocks[0].Kind, mlbContainer) << qPrintable(html);
      EXPECT_FLOAT_EQ(blocks[0].PaddingLeft, c.Horizontal) << qPrintable(html);
      EXPECT_FLOAT_EQ(blocks[0].PaddingRight, c.Horizontal) << qPrintable(html);
      EXPECT_FLOAT_EQ(blocks[0].PaddingTop, c.Vertical) << qPrintable(html);
      EXPECT_FLOAT_EQ(blocks[0].PaddingBottom, c.Vertical) << qPrintable(html);
    }
}

// A builder row around one column cell: the cell has no margins to centre it by, and it fills
// a row of a set width unless it is wider itself (Foundation's large-12 in a 100% row).
TEST(PromoteWalk, SoleColumnCellFillsItsRow)
{
  struct TCase {
    const char* Name;
    const char* Table;
    const char* CellWidth;
    float WidthPx, WidthPercent;
  };
  // The wider of row and cell wins. A 600 px row beats its 300 px cell, while a 400 px cell beats
  // its 300 px row. A row in percent keeps its percentage whatever the cell's pixels. The width
  // fields exclude each other here: the one not in use is 0.
  const TCase kCases[] = {
      {"PercentRowWiderThanCell", "style='width:100%'", "564px", 0, 100},
      {"PixelRowWiderThanCell", "style='width:600px'", "300px", 600, 0},
      {"CellWiderThanPixelRow", "style='width:300px'", "400px", 400, 0},
  };
  for (const TCase& c : kCases) {
    // The two values go in with a single arg call, which fills both placeholders in one pass, so
    // the percent sign in a row's style is not searched for placeholders again.
    const QString html = QStringLiteral("<table class='row' cellspacing=0 cellpadding=0 %1><tr><th class='columns' style='margin:0 auto;"
                                        "width:%2;padding:0 16px;box-sizing:border-box'><table><tr><th>Inner</th></tr></table></th>"
                                        "</tr></table>")
                             .arg(QString::fromUtf8(c.Table), QString::fromUtf8(c.CellWidth));
    const auto blocks = Build(html);
    ASSERT_EQ(blocks.size(), 1) << c.Name << HtmlLayoutBlocksJson(blocks).toStdString();
    EXPECT_EQ(blocks[0].Kind, mlbContainer) << c.Name;
    // The cell's style says margin:0 auto, yet neither side of the container may end up automatic.
    EXPECT_FALSE(blocks[0].MarginLeftAuto || blocks[0].MarginRightAuto) << c.Name;
    EXPECT_FLOAT_EQ(blocks[0].WidthPx, c.WidthPx) << c.Name;
    EXPECT_FLOAT_EQ(blocks[0].WidthPercent, c.WidthPercent) << c.Name;
    // Just the cell's own 16 px, because the table sets its spacing to 0. The next test shows the
    // sum when spacing is left at its default.
    EXPECT_FLOAT_EQ(blocks[0].PaddingLeft, 16) << c.Name;
  }
}

// Three separate ways to a container, in blocks of their own: a wrapper class, a sized table whose
// padded cell holds text beside a table, and a box with side margins. The third needs the plugged
// hook, whose scope ends with its braces.
TEST(PromoteWalk, WrapperTablesAndSideMarginBoxesBecomeContainers)
{
  {
    // The class is the evidence here: the same nesting without it stays rows in the test on tables
    // without evidence.
    const auto blocks = Build(QStringLiteral("<table class=\"wrapper\"><tr><td><table><tr><td>inner</td></tr></table></td></tr></table>"));
    ASSERT_EQ(blocks.size(), 1) << HtmlLayoutBlocksJson(blocks).toStdString();
    EXPECT_EQ(blocks[0].Kind, mlbContainer);
    EXPECT_TRUE(blocks[0].NestedHtml.startsWith(QLatin1String("<table data-htmlviewer-promoted-container-source=\"1\"")));
  }
  {
    const auto blocks = Build(QStringLiteral("<table role=\"presentation\" style=\"width:500px\"><tr><td style=\"padding:10px\">Lead text"
                                             "<table><tr><td>inner a</td></tr><tr><td>inner b</td></tr></table></td></tr></table>"));
    ASSERT_EQ(blocks.size(), 1) << HtmlLayoutBlocksJson(blocks).toStdString();
    EXPECT_EQ(blocks[0].Kind, mlbContainer);
    EXPECT_FLOAT_EQ(blocks[0].WidthPx, 500);  // the table's width, border-box, around the cell's padding
    EXPECT_FLOAT_EQ(blocks[0].PaddingLeft, 2 + 10);  // the table's spacing, then the cell's padding
    EXPECT_TRUE(blocks[0].NestedHtml.contains(QLatin1String("Lead text")));
    EXPECT_TRUE(blocks[0].NestedHtml.contains(QLatin1String("inner b")));
  }
  {
    // Stays set for both layouts below, so the second result is a decision of the hook's function
    // and not the effect of a missing hook.
    const TPluggedHook hook(lhpSideMarginWrapper, BoxSideMarginWrapper);
    const auto kept = Build(QStringLiteral("<div style=\"margin:0 20px\"><table><tr><td>x</td></tr></table></div>"));
    ASSERT_EQ(kept.size(), 1) << HtmlLayoutBlocksJson(kept).toStdString();
    EXPECT_EQ(kept[0].Kind, mlbContainer);
    EXPECT_FLOAT_EQ(kept[0].MarginLeft, 8 + 20);  // the body's margin folded in
    // With margins this wide, 600 - 2 * 8 - 2 * 200 = 184 px are left for the content, against 544
    // px in the case before. The box is then not made a container.
    const auto wide = Build(QStringLiteral("<div style=\"margin:0 200px\"><table><tr><td>x</td></tr></table></div>"));
    // Guards the index on the next line, since an empty result has no first block.
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_NE(wide[0].Kind, mlbContainer);
  }
}

}  // namespace
