// Container tests and container acceptance, one row per rule and per rejection: each fixture is
// a body whose element with id "t" is asked, with its style resolved down from the root. The
// acceptance rows also name the diagnostic line they must write (empty: none).
#include "html/layout/FvHtml.LayoutContainers.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Parses a body, finds one element in it by id and resolves that element's style, which is what
// the container rules take as input. Target points into the tree that Root owns, so the fixture
// must outlive whatever uses the node. The same holds for Sheet, whose raw pointer goes into a
// build context.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  // Stays null when no element carries the id. The chain of ancestors is then empty too and Style
  // remains the default style.
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle Style;

  // The id is compared exactly, letter case included, so a body with SECTION_4 has to be asked for
  // as SECTION_4.
  explicit TFixture(const QString& ABody, QStringView AId = u"t")
  {
    const QString html = QStringLiteral("<!doctype html><html><head></head><body>") + ABody + QStringLiteral("</body></html>");
    Root = ParseHtmlTree(html);
    // Built for a window 800 px wide, the figure against which the acceptance test bounds the
    // block widths.
    Sheet = BuildDocumentStylesheet(html, 800);
    // Walks with an explicit stack instead of recursion, so a deep fixture costs heap and not call
    // stack. Children are pushed last to first, so they are popped in document order and the first
    // element with the id wins.
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && n->Attr(u"id") == AId) Target = n;
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    // Climbs the parents from the target and puts each element at the front, which leaves the
    // chain running from the root down. The document node is no element and is passed over.
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* n = Target; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    // Each step resolves against the style of the step before, so that inherited properties such
    // as text-align reach the target. Run in the other order, the target would not see what its
    // ancestors set.
    Style = DefaultResolvedStyle();
    for (const THtmlNode* n : chain) Style = ResolveNodeStyle(n, Style, Sheet.get());
  }
};

// A row whose body is one plain literal. Tables that join their bodies from pieces have row types
// of their own with a QString.
struct TTestCase {
  const char* Name;
  const char* Body;
  bool Expected;
};
// Names the test after its row. GoogleTest requires these names to be unique in a suite and made
// of letters and digits, so a new row's Name must be a single word without spaces or hyphens.
std::string CaseName(const testing::TestParamInfo<TTestCase>& I) { return I.param.Name; }

// Repeats a piece of markup to reach a chosen number of elements. Several expected log lines quote
// such totals, so changing a count here usually means changing a line there.
QString Repeat(const char* APiece, int ACount) { return QString::fromUtf8(APiece).repeated(ACount); }

// ---- Section layout containers ----

const TTestCase kSectionCases[] = {
    {"RelativeWithText", R"(<div id="t" style="position:relative">x</div>)", true},
    {"RelativeEmpty", R"(<div id="t" style="position:relative"></div>)", false},
    {"RelativeTable", R"(<table id="t" style="position:relative"><tr><td>x</td></tr></table>)", true},
    {"RelativeTableRow", R"(<table><tr id="t" style="position:relative"><td>x</td></tr></table>)", false},
    {"RelativeRowGroup", R"(<table><tbody id="t" style="position:relative"><tr><td>x</td></tr></tbody></table>)", false},
    {"BuilderSectionCentred", R"(<div id="t" class="mceSection" align="center"><p>x</p></div>)", true},
    {"BuilderSectionPlain", R"(<div id="t" class="mceSection"><p>x</p></div>)", false},
    {"BuilderSectionPadded", R"(<div id="t" class="mceSection" style="padding:8px"><p>x</p></div>)", true},
    {"BuilderSectionClipped", R"(<div id="t" class="mcewrapperinner" style="overflow:hidden"><p>x</p></div>)", true},
    {"BuilderSectionInCapitals", R"(<div id="t" class="MCESECTION" style="padding:8px"><p>x</p></div>)", true},
    {"InheritMarked", R"(<div id="t" data-htmlviewer-inherit="1" style="position:relative">x</div>)", false},
    {"PlainDiv", R"(<div id="t"><p>x</p></div>)", false},
};
// Rows come in near pairs that differ in one property. A builder section with nothing on it is
// refused, while the same section with align, padding or hidden overflow is taken; relative
// position counts on a div or a table but not on a row or a row group.
class SectionContainerTest : public testing::TestWithParam<TTestCase> {};
TEST_P(SectionContainerTest, Decides)
{
  // A row's body must contain an element with id t. The rule answers false for a null node, so a
  // row expecting false would otherwise pass without having tested anything.
  const TFixture f{QString::fromUtf8(GetParam().Body)};
  EXPECT_EQ(IsSectionLayoutContainer(f.Target, f.Style), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, SectionContainerTest, testing::ValuesIn(kSectionCases), CaseName);

// Covers ids the table above cannot use, since its rows are all looked up as t. The same kind of
// id makes a bare table a container and leaves a bare div refused, which shows that the tag
// decides here.
TEST(SectionContainer, TableWithSectionIdIsOneItself)
{
  // A builder section without decoration counts when it is a table itself.
  const TFixture f{QStringLiteral(R"(<table id="section_2"><tr><td>x</td></tr></table>)"), u"section_2"};
  EXPECT_TRUE(IsSectionLayoutContainer(f.Target, f.Style));
  const TFixture g{QStringLiteral(R"(<div id="section_3"><p>x</p></div>)"), u"section_3"};
  EXPECT_FALSE(IsSectionLayoutContainer(g.Target, g.Style));
  // The fixture finds this id by its exact spelling, so a true answer shows that the rule itself
  // ignores letter case in the id.
  const TFixture h{QStringLiteral(R"(<table id="SECTION_4"><tr><td>x</td></tr></table>)"), u"SECTION_4"};
  EXPECT_TRUE(IsSectionLayoutContainer(h.Target, h.Style));
  // A null node is a legal argument and gives false.
  EXPECT_FALSE(IsSectionLayoutContainer(nullptr, DefaultResolvedStyle()));
}

// ---- Structured content ----

const TTestCase kStructuredCases[] = {
    {"OneHeading", R"(<div id="t"><h2>x</h2></div>)", true},
    {"ImageAndParagraph", R"(<div id="t"><img src="a.png"><p>x</p></div>)", true},
    {"LoneImage", R"(<div id="t"><img src="a.png"></div>)", false},
    {"TwoDivsShortText", R"(<div id="t"><div>aaaaaaaaaaa</div><div>bbbbbbbbbbb</div></div>)", false},  // 23 with the break
    {"TwoDivsLongerText", R"(<div id="t"><div>aaaaaaaaaaa</div><div>bbbbbbbbbbbb</div></div>)", true},  // 24
    {"ColumnMarkerWithImage", R"(<div id="t"><div class="mj-column-per-100"><img src="a.png"></div></div>)", true},
    {"ColumnMarkerAlone", R"(<div id="t"><div class="mj-column-per-100">x</div></div>)", false},
    {"ButtonBlock", R"(<div id="t"><span class="buttonblock">x</span></div>)", true},
    {"ButtonBlockInCapitals", R"(<div id="t"><span class="BUTTONBLOCK">x</span></div>)", true},
    // In a span, so only the marker makes the image count.
    {"ImageInSpan", R"(<div id="t"><span><img src="a.png"></span></div>)", false},
    {"ColumnMarkerInCapitalsWithImage", R"(<div id="t"><span class="MJ-COLUMN-PER-100"><img src="a.png"></span></div>)", true},
    {"ColumnMarkerAsIdWithImage", R"(<div id="t"><span id="Mj-Column-Per-50"><img src="a.png"></span></div>)", true},
    {"ParagraphInWrapper", R"(<div id="t"><div><p>x</p></div></div>)", true},
    {"ImageWithTwoBreaks", R"(<div id="t"><img src="a.png"><br><br></div>)", true},
};
// Some rows differ only in what surrounds the same image: in a plain span it does not count, in a
// span with a column marker it does, whether the marker is a class or an id and in whatever letter
// case. A marker round bare text is not enough either.
class StructuredContentTest : public testing::TestWithParam<TTestCase> {};
TEST_P(StructuredContentTest, Decides)
{
  const TFixture f{QString::fromUtf8(GetParam().Body)};
  EXPECT_EQ(HasStructuredContent(f.Target), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, StructuredContentTest, testing::ValuesIn(kStructuredCases), CaseName);

// ---- Nested-container candidates ----

struct TCandidateCase {
  // Must be unique in the table, as it becomes part of the test's name.
  const char* Name;
  QString Body;
  bool Expected;
};
// The bodies are joined from QString pieces at run time, so the rows come from a function and not
// from a constant table. ValuesIn copies them, and the returned vector may be temporary.
std::vector<TCandidateCase> CandidateCases()
{
  // Twenty sibling wrappers, each with one word and no class. Three rows share this tree and
  // differ only in the outer div's style, so that style alone explains their different answers.
  const QString twenty = Repeat("<div>word</div>", 20);
  const QString table = QStringLiteral("<table><tr><td>cell text here</td></tr></table>");
  // The twenty wrappers are refused bare and with a mere max-width, but taken once the box has
  // padding. A lone table is refused until its box has side margins. Direct text needs both
  // centring and an inline element beside it: "loose words" fails even when centred, and "loose"
  // with a bold word fails when not centred.
  return {
      {"PlainTreeOfWrappers", "<div id=\"t\">" + twenty + "</div>", false},                           // many wrappers, bare
      {"SizedTreeOfWrappersWithoutClasses", "<div id=\"t\" style=\"max-width:600px\">" + twenty + "</div>", false},  // bare text
      {"PaddedTreeOfWrappers", "<div id=\"t\" style=\"padding:10px\">" + twenty + "</div>", true},
      {"ClassedWrappers", "<div id=\"t\"><div class=\"a\"><h2>x</h2></div><div class=\"b\">y</div><p class=\"c\">z</p></div>", false},
      {"ThreeParagraphs", "<div id=\"t\"><p>a</p><p>b</p><p>c</p><a href=\"1\">1</a><a href=\"2\">2</a><a href=\"3\">3</a></div>", false},
      {"OnlyATable", "<div id=\"t\">" + table + "</div>", false},
      {"OnlyATableWithSideMargins", "<div id=\"t\" style=\"margin:0 20px\">" + table + "</div>", true},
      {"InlineBlock", "<div id=\"t\" style=\"display:inline-block;padding:10px\"><h2>x</h2></div>", false},
      {"InheritMarked", "<div id=\"t\" data-htmlviewer-inherit=\"1\" style=\"padding:10px\"><h2>x</h2></div>", false},
      {"NotDivLike", "<p id=\"t\" style=\"padding:10px\">x</p>", false},
      {"BackgroundBox", "<div id=\"t\" style=\"background-color:#eeeeee\"><h2>Title</h2><p>text</p></div>", true},
      {"TransparentBackgroundOnly", "<div id=\"t\" style=\"background:transparent\"><p>text</p></div>", false},
      {"DirectTextNotCentred", "<div id=\"t\" style=\"border:1px solid #000\">loose <b>words</b></div>", false},
      {"DirectTextOnly", "<div id=\"t\" style=\"border:1px solid #000;text-align:center\">loose words</div>", false},
      {"DirectTextCentred", "<div id=\"t\" style=\"border:1px solid #000;text-align:center\">loose <b>words</b></div>", true},
  };
}
class NestedCandidateTest : public testing::TestWithParam<TCandidateCase> {};
TEST_P(NestedCandidateTest, Decides)
{
  const TFixture f{GetParam().Body};
  // Stops a row whose id is missing, which could otherwise be mistaken for a refusal in the many
  // rows that expect false.
  ASSERT_NE(f.Target, nullptr);
  EXPECT_EQ(IsNestedContainerCandidate(f.Target, f.Style, f.Sheet.get()), GetParam().Expected);
}
// CaseName accepts rows of TTestCase and no other type, so the tables with their own row type name
// their tests through a generic lambda.
INSTANTIATE_TEST_SUITE_P(Layout, NestedCandidateTest, testing::ValuesIn(CandidateCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Banded tables ----

const TTestCase kBandedCases[] = {
    {"FirstAndThirdRowColoured",
     R"(<table id="t"><tr bgcolor="#eee"><td>a</td></tr><tr><td>b</td></tr><tr bgcolor="#eee"><td>c</td></tr></table>)", true},
    {"EvidenceBeforeTheThirdRow",
     R"(<table id="t"><tr bgcolor="#eee"><td>a</td></tr><tr bgcolor="#eee"><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr></table>)",
     false},
    {"ThinRuleThirdRow",
     R"(<table id="t"><tr><td>a</td></tr><tr><td>b</td></tr><tr style="height:2px;border-top:1px solid #ccc"><td></td></tr></table>)", true},
    {"ThinRuleFirstRow",
     R"(<table id="t"><tr style="height:2px;border-top:1px solid #ccc"><td></td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>)", false},
    {"ThreeDecoratedCells",
     R"(<table id="t"><tr><td style="padding:4px">a</td></tr><tr><td style="padding:4px">b</td></tr><tr><td style="padding:4px">c</td></tr></table>)",
     true},
    {"PlainRows", R"(<table id="t"><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>)", false},
};
// The position of the evidence matters. Colour in rows one and three gives a banded table, while
// colour in rows one and two followed by three plain rows does not. A thin ruled row likewise
// counts as the third row but not as the first.
class BandedTableTest : public testing::TestWithParam<TTestCase> {};
TEST_P(BandedTableTest, Decides)
{
  const TFixture f{QString::fromUtf8(GetParam().Body)};
  EXPECT_EQ(IsBandedTable(f.Target), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Layout, BandedTableTest, testing::ValuesIn(kBandedCases), CaseName);

// Small text and attribute helpers, each probed with an input that a plain substring search would
// get wrong.
TEST(ContainerHelpers, AnchorsClassIdKeysAndLayoutAttributes)
{
  // Tags whose names merely begin with the letter a must not be counted as anchors.
  EXPECT_TRUE(HasBalancedAnchors(QStringLiteral("<article><abbr>x</abbr></article>")));
  // Two anchors open and one closes, so the fragment is unbalanced.
  EXPECT_FALSE(HasBalancedAnchors(QStringLiteral("<a href=1>x</a><a href=2>y")));
  // A closing tag in capitals and with a space before its bracket still closes the anchor.
  EXPECT_TRUE(HasBalancedAnchors(QStringLiteral("<a href=1>x</A >")));
  // The needles carry a space at one end, and that space is part of the match. In the first
  // paragraph u-row is the last class, so the space after it can come only from joining the class
  // to the id r. Of the other two paragraphs, only "y u-col" has a space before u-col, hence a
  // count of 1 and not 2.
  const TFixture f{QStringLiteral(R"(<div id="t"><p class="x u-row" id="r">a</p><p class="u-col y">b</p><p class="y u-col">c</p></div>)")};
  EXPECT_EQ(CountClassOrIdMatches(f.Target, QStringLiteral("u-row "), 12), 1);
  EXPECT_EQ(CountClassOrIdMatches(f.Target, QStringLiteral(" u-col"), 16), 1);
  // The two tables differ only in the border: width 600 with border 0 counts as a layout table,
  // and with border 1 it does not.
  const TFixture t{QStringLiteral(R"(<table id="t" width="600" border="0"><tr><td>x</td></tr></table>)")};
  EXPECT_TRUE(HasLayoutTableAttributes(t.Target));
  const TFixture u{QStringLiteral(R"(<table id="t" width="600" border="1"><tr><td>x</td></tr></table>)")};
  EXPECT_FALSE(HasLayoutTableAttributes(u.Target));
}

// ---- Container acceptance ----

struct TAcceptCase {
  // Must be unique in the table, as it becomes part of the test's name.
  const char* Name;
  QString Body;
  // Because an empty string selects the default, a row that wants to test empty HTML has to pass
  // white space instead.
  QString Html;  // empty: "<p>content</p>"
  bool Expected;
  QString Line;  // the diagnostic line written (a prefix of it), empty for none
  // Kept last and given a default, so that rows without it end after Line and run with the
  // heuristics on.
  bool Force = false;
};

// Collects the log lines written while it lives. The hook is one setting for the whole process and
// the destructor clears it instead of restoring an earlier one, so two captures must not overlap
// in time.
class TLogCapture {
public:
  TLogCapture()
  {
    // The hook holds a pointer to this object, so the capture must stay where it was constructed
    // and must not be copied or moved. Lines are stored as category, a bar and the text, which is
    // why the tests compare against a "MAILHTML|" prefix.
    SetComponentLogHook([this](const QString& ACategory, const QString& AText) { Lines << ACategory + u'|' + AText; }, [] { return true; });
  }
  // Without this, the next log line would be written into a destroyed object.
  ~TLogCapture() { SetComponentLogHook(nullptr, nullptr); }
  QStringList Lines;
};

// The context keeps the fixture's stylesheet as a raw pointer, so the fixture has to be alive for
// as long as the context is used.
struct TAcceptRun {
  bool Result = false;
  QStringList Lines;
  THtmlLayoutBuildContext Context;
};
// Makes one acceptance attempt on a fresh context. With AWithNode false the node is null, but the
// style and the stylesheet still come from the fixture.
TAcceptRun RunAccept(const TFixture& AFixture, const QString& AHtml, bool AForce, bool AWithNode = true)
{
  TAcceptRun run;
  ResetPendingParagraph(run.Context);
  run.Context.Stylesheet = AFixture.Sheet.get();
  // Installed just before the call, so the lines belong to acceptance and not to the parsing done
  // by the fixture.
  TLogCapture log;
  run.Result = TryAddContainerBlock(run.Context, AFixture.Style, mlsNone, AHtml, AWithNode ? AFixture.Target : nullptr, AForce);
  // Copied out before the capture goes out of scope with its list.
  run.Lines = log.Lines;
  return run;
}

// Builds the rows from shared fragments. The numbers in the expected lines are totals over the
// elements below the target, so a change to a fragment has to be carried into each line that
// counts it.
std::vector<TAcceptCase> AcceptCases()
{
  // Rows one and three are coloured, the pattern that the banded-table cases above accept.
  const QString banded =
      QStringLiteral(R"(<table><tr bgcolor="#eee"><td>a</td></tr><tr><td>b</td></tr><tr bgcolor="#eee"><td>c</td></tr></table>)");
  // Here the target is the cell itself. Its class is written Hero but expected as hero, so the log
  // line gives the class in lower case.
  const QString bandedCell = QStringLiteral(
      R"(<table><tr bgcolor="#eee"><td>a</td></tr><tr><td>b</td></tr><tr bgcolor="#eee"><td id="t" class="Hero">c<b>d</b></td></tr></table>)");
  // The same cell content inside a div, with the div as target: the box is now rejected as a
  // wrapper in a cell, under a different reason from the cell's own.
  const QString bandedWrapper = QStringLiteral(
      R"(<table><tr bgcolor="#eee"><td>a</td></tr><tr><td>b</td></tr><tr bgcolor="#eee"><td><div id="t" class="hero">c<b>d</b></div></td></tr></table>)");
  // Two cells side by side, one with an image and one with a link, make the smallest layout with
  // several columns.
  const QString twoColumns = QStringLiteral(
      R"(<table><tr><td><img src="a.png" width="10"></td><td><a href="x">link</a></td></tr></table>)");
  // Holds 37 spans. The marketing rows put two divs and an image before them, and 2 + 1 + 37 gives
  // the 40 elements named in the expected line; the target itself is not counted.
  const QString spans40 = Repeat("<span>w</span>", 37);
  // Four groups of one div, one image and two spans: 4 x 4 = 16 elements, 4 divs and 4 images, as
  // the expected line says.
  const QString mediaDivs = Repeat("<div><img src=\"a.png\" width=\"10\"><span>a</span><span>b</span></div>", 4);
  const QString nestedTwo = QStringLiteral("<table><tr><td>n</td></tr></table>").repeated(2);
  // With one more row these make nine. In the div case that row is in a second table, giving
  // rows=9; in the table case it holds the two nested tables.
  const QString eightRows = Repeat("<tr><td>r</td></tr>", 8);
  const QString classedSpans = Repeat("<span class=\"item\">word</span>", 6);
  // For the comment row, 4 + 9993 + 3 characters of comment and 20000 of text make 30000, yet it
  // passes because only the 20000 count against the limit of 24576. In the row with styled rows on
  // the table itself, mid(7) drops the opening table tag so that the rows belong to the target.
  // The two flow-text rejections differ in the class: hero gets a log line, no class gets none.
  return {
      {"EmptyHtml", R"(<div id="t" class="hero" style="background-color:#f00"><p>x</p></div>)", QStringLiteral(" \n\t "), false,
       "container reject empty div class=hero"},
      {"UnbalancedAnchors", R"(<div id="t" class="hero"><p>x</p></div>)", QStringLiteral("<a href=1>x</a><a href=2>y"), false,
       "container reject unbalanced-anchor-fragment div class=hero"},
      {"Oversized", R"(<div id="t" class="hero"><p>x</p></div>)", QString(24577, u'x'), false,
       "container reject oversized len=24577 effective=24577 div class=hero"},
      {"OversizedCommentsDoNotCount", R"(<div id="t" class="hero" style="padding:4px"><p>x</p></div>)",
       QStringLiteral("<!--") + QString(9993, u'c') + QStringLiteral("-->") + QString(20000, u'x'), true, "container add"},
      {"StyledRowsBelow", R"(<div id="t" class="hero">)" + banded + "</div>", QString(), false, "container reject styled-rows div class=hero"},
      {"StyledRowsOnTheTableItself", R"(<table id="t" class="hero" style="padding:0">)" + banded.mid(7), QString(), true, "container add"},
      {"CompactMulticolumn", R"(<div id="t" class="hero">)" + twoColumns + "</div>", QString(), false,
       "container reject compact-multicol div class=hero"},
      {"StyledWrapperCell", bandedCell, QString(), false, "container reject styled-wrapper-cell td class=hero"},
      {"NeutralWrapperInCell", bandedWrapper, QString(), false, "container reject neutral-wrapper-in-cell div class=hero"},
      {"DivMedia", R"(<div id="t" class="hero">)" + mediaDivs + "</div>", QString(), false,
       "container reject div-media elems=16 divs=4 images=4 div class=hero"},
      {"MarketingTree", R"(<div id="t" class="banner"><div>a</div><div><img src="a.png" width="1"></div>)" + spans40 + "</div>", QString(),
       false, "container reject marketing-tree tables=0 rows=0 elems=40 markers=0 hero=False div class=banner"},
      {"MarketingTreeWithBackgroundIsHero",
       R"(<div id="t" class="banner" style="background-color:#eee"><div>a</div><div><img src="a.png" width="1"></div>)" + spans40 + "</div>",
       QString(), true, "container add"},
      {"MarketingTreeCountsSaturate", R"(<div id="t" class="banner">)" + Repeat("<span>w</span>", 500) + "</div>", QString(), false,
       "container reject marketing-tree tables=0 rows=0 elems=260 "},
      {"ClassedListSilently", R"(<div id="t" class="hero">)" + classedSpans + "</div>", QString(), false, QString()},
      {"TableHeavy", R"(<table id="t" class="hero">)" + eightRows + "<tr><td>" + nestedTwo + "</td></tr></table>", QString(), false,
       "container reject table-heavy table class=hero"},
      {"DivTableHeavy",
       R"(<div id="t" class="hero"><table>)" + eightRows + "</table><table><tr><td>x</td></tr></table></div>", QString(), false,
       "container reject div-table-heavy markers=0 rows=9 images=0 div class=hero"},
      {"FlowText", R"(<div id="t" class="hero"><p>Some plain running text here.</p></div>)", QString(), false,
       "container reject flow-text div class=hero"},
      {"FlowTextInPaddedBox", R"(<div id="t" class="hero" style="padding:10px"><p>Some plain running text here.</p></div>)", QString(), true,
       "container add nestedLen=14 bg=False bgColor="},
      {"ForcedSkipsHeuristics", R"(<div id="t" class="hero"><p>Some plain running text here.</p></div>)", QString(), true, "container add",
       true},
      {"ForcedStillNeedsBalancedAnchors", R"(<div id="t" class="hero"><p>x</p></div>)", QStringLiteral("<a href=1>x"), false,
       "container reject unbalanced-anchor-fragment", true},
      {"UntracedRejectionIsSilent", R"(<div id="t"><p>Some plain running text here.</p></div>)", QString(), false, QString()},
      // Widths past the window's: the box is as wide as its room, its block within the window.
      {"HugePercentWidths", R"(<div id="t" class="hero" style="width:99999%;max-width:99999%;padding:4px"><h2>x</h2></div>)", QString(), true,
       "container add"},
      {"HugePercentWidthAttribute", R"(<table id="t" class="hero" width="99999%" style="padding:0"><tr><td width="99999%">x</td></tr></table>)", QString(),
       true, "container add"},
      {"HugePercentInnerTable",
       R"(<div id="t" class="hero" style="padding:4px"><table width="99999%" style="min-width:99999%"><tr><td>x</td></tr></table></div>)", QString(), true,
       "container add"},
  };
}
class ContainerAcceptanceTest : public testing::TestWithParam<TAcceptCase> {};
// Checks the answer, the blocks left in the context, the log and, for an accepted box, the limits
// on its widths.
TEST_P(ContainerAcceptanceTest, DecidesAndLogs)
{
  const TAcceptCase& c = GetParam();
  const TFixture f{c.Body};
  ASSERT_NE(f.Target, nullptr);
  const TAcceptRun run = RunAccept(f, c.Html.isEmpty() ? QStringLiteral("<p>content</p>") : c.Html, c.Force);
  EXPECT_EQ(run.Result, c.Expected);
  // Nothing is pending in these runs, so a rejection leaves no block at all. With pending text a
  // rejection can leave one, as the test of the banded inner table shows.
  EXPECT_EQ(run.Context.Blocks.size(), c.Expected ? 1 : 0);
  if (c.Line.isEmpty()) {
    EXPECT_TRUE(run.Lines.isEmpty()) << run.Lines.join(u'\n').toStdString();
  } else {
    // Exactly one line per decision: a second reason logged for the same box would fail here.
    ASSERT_EQ(run.Lines.size(), 1) << run.Lines.join(u'\n').toStdString();
    // Compares only the beginning, so a row may leave out the fields that follow.
    EXPECT_TRUE(run.Lines.first().startsWith(QStringLiteral("MAILHTML|") + c.Line)) << run.Lines.first().toStdString();
  }
  if (c.Expected) {
    const THtmlLayoutBlock& b = run.Context.Blocks.first();
    EXPECT_EQ(b.Kind, mlbContainer);
    // Whatever the box declares, the block stays within the window (800 px) and its percents within 100.
    for (const float w : {b.WidthPx, b.MinWidthPx, b.MaxWidthPx}) EXPECT_TRUE(std::isfinite(w) && w >= 0 && w <= 800) << w;
    // A value that is not a number fails both comparisons, so the percents need no separate test
    // for being finite.
    for (const float p : {b.WidthPercent, b.MinWidthPercent, b.MaxWidthPercent}) EXPECT_TRUE(p >= 0 && p <= 100) << p;
  }
}
INSTANTIATE_TEST_SUITE_P(Layout, ContainerAcceptanceTest, testing::ValuesIn(AcceptCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// Passes no node, so that nothing but the length can decide. 24576 characters are accepted and one
// more is refused.
TEST(ContainerAcceptance, LengthLimitIsInclusive)
{
  const TFixture f{QStringLiteral(R"(<div id="t"><p>x</p></div>)")};
  EXPECT_TRUE(RunAccept(f, QString(24576, u'x'), false, false).Result);
  EXPECT_FALSE(RunAccept(f, QString(24577, u'x'), false, false).Result);
}

// Also shows that the HTML is trimmed at both ends before it is stored, and that without a node no
// log line is written even for an accepted box.
TEST(ContainerAcceptance, WithoutNodeOnlyTheTextTestsApply)
{
  const TFixture f{QStringLiteral(R"(<div id="t"><p>x</p></div>)")};
  const TAcceptRun run = RunAccept(f, QStringLiteral("  <p>anything</p> "), false, false);
  ASSERT_TRUE(run.Result);
  const THtmlLayoutBlock& b = run.Context.Blocks.first();
  EXPECT_EQ(b.NestedHtml, QStringLiteral("<p>anything</p>"));
  EXPECT_FALSE(b.TableIsPresentation);
  EXPECT_FALSE(b.HasEscapingPositiveZIndex);
  EXPECT_TRUE(run.Lines.isEmpty());
}

// The HTML is passed separately from the node: the heading in the block comes from the argument,
// the box's dimensions and colour from the fixture's style.
TEST(ContainerAcceptance, BoxStylingAndWidths)
{
  const TFixture f{QStringLiteral(
      R"(<div id="t" class="hero" style="width:600px;padding:5px 20px;border:1px solid #000;background-color:#00ff00"><h2>x</h2></div>)")};
  const TAcceptRun run = RunAccept(f, QStringLiteral("<h2>x</h2>"), false);
  ASSERT_TRUE(run.Result);
  const THtmlLayoutBlock& b = run.Context.Blocks.first();
  // 600 of content, 2 x 20 of side padding and 2 x 1 of border give 642. The 5 px above and below
  // play no part in the width.
  EXPECT_FLOAT_EQ(b.WidthPx, 642);  // a content-box width becomes the border-box width
  EXPECT_EQ(b.BackgroundColor, f.Style.BackgroundColor);
  EXPECT_FLOAT_EQ(b.PaddingLeft, 20);
  EXPECT_FLOAT_EQ(b.BorderWidth, 1);
  // A block made with a node records where that node stands in the source.
  EXPECT_FALSE(b.SourceNodePath.isEmpty());
}

// A rejection does not always leave the context as it was. For this sized box the pending
// paragraph is flushed before the inner table is found to be banded, so the call returns false and
// still leaves one block. A caller must not take false to mean that nothing was written.
TEST(ContainerAcceptance, BandedInnerTableOfSizedBoxDropsTheBlockButKeepsTheFlush)
{
  const TFixture f{QStringLiteral(
      R"(<div id="t" class="hero" style="max-width:600px;margin:0 auto"><table><tr bgcolor="#eee"><td>a</td></tr><tr><td>b</td></tr><tr bgcolor="#eee"><td>c</td></tr></table></div>)")};
  // Set up by hand because RunAccept starts with an empty paragraph, and this test needs text
  // waiting before the call.
  TAcceptRun run;
  ResetPendingParagraph(run.Context);
  run.Context.Stylesheet = f.Sheet.get();
  THtmlLayoutRun before;
  before.Text = QStringLiteral("before");
  run.Context.PendingRuns.append(before);
  TLogCapture log;
  EXPECT_FALSE(TryAddContainerBlock(run.Context, f.Style, mlsNone, QStringLiteral("<table>...</table>"), f.Target, false));
  ASSERT_EQ(run.Context.Blocks.size(), 1);
  // The one block is the flushed text, not a container.
  EXPECT_EQ(run.Context.Blocks.first().Kind, mlbParagraph);
  ASSERT_EQ(log.Lines.size(), 1);
  // The reason differs from the plain styled-rows of the same banded table in a box without a
  // maximum width, where no block was left behind.
  EXPECT_TRUE(log.Lines.first().startsWith(QStringLiteral("MAILHTML|container reject desc-styled-rows div class=hero")));
}

// The same box is tried with and without force. Forced, it takes the inner table's width and is
// centred by auto margins; unforced, it is accepted as well but its margins stay as they are.
TEST(ContainerAcceptance, ForcedCentredBoxTakesAutoMarginsFromItsInnerTableWidth)
{
  const QString body = QStringLiteral(
      R"(<div id="t" style="text-align:center;max-width:700px;padding:4px"><table style="width:500px"><tr><td>a</td></tr></table></div>)");
  const TFixture f{body};
  const TAcceptRun forced = RunAccept(f, QStringLiteral("<table></table>"), true);
  ASSERT_TRUE(forced.Result);
  // The inner table's 500, neither the box's maximum of 700 nor 508 with its padding added.
  EXPECT_FLOAT_EQ(forced.Context.Blocks.first().WidthPx, 500);
  EXPECT_TRUE(forced.Context.Blocks.first().MarginLeftAuto && forced.Context.Blocks.first().MarginRightAuto);
  const TAcceptRun plain = RunAccept(f, QStringLiteral("<table></table>"), false);
  ASSERT_TRUE(plain.Result);
  EXPECT_FALSE(plain.Context.Blocks.first().MarginLeftAuto || plain.Context.Blocks.first().MarginRightAuto);
}

// A positive z-index inside the box is reported on the block when nothing between the two confines
// it. Both boxes are forced, so the heuristics cannot reject them first.
TEST(ContainerAcceptance, EscapingZIndex)
{
  // The inner div is positioned, so its z-index applies, and the padded box forms no stacking
  // context of its own to hold the 5 in.
  const TFixture direct{QStringLiteral(
      R"(<div id="t" style="padding:4px"><div style="position:relative;z-index:5"><h2>x</h2></div></div>)")};
  const TAcceptRun a = RunAccept(direct, QStringLiteral("<h2>x</h2>"), true);
  ASSERT_TRUE(a.Result);
  EXPECT_EQ(a.Context.Blocks.first().EscapingPositiveZIndex, 5);
  EXPECT_TRUE(a.Context.Blocks.first().HasEscapingPositiveZIndex);
  // An opacity below 1 forms a stacking context in CSS, so the 5 orders the inner div only within
  // the faded one and must not reach the block.
  const TFixture held{QStringLiteral(
      R"(<div id="t" style="padding:4px"><div style="opacity:0.5"><div style="position:relative;z-index:5"><h2>x</h2></div></div></div>)")};
  const TAcceptRun b = RunAccept(held, QStringLiteral("<h2>x</h2>"), true);
  ASSERT_TRUE(b.Result);
  EXPECT_EQ(b.Context.Blocks.first().EscapingPositiveZIndex, 0);
  // The flag is tested beside the number because 0 is also a valid z-index.
  EXPECT_FALSE(b.Context.Blocks.first().HasEscapingPositiveZIndex);
}

// Hostile: huge class attributes and many classed descendants stay within the counts' limits.
TEST(ContainerAcceptance, HugeClassAttributesAreBounded)
{
  // About a million characters in a single class name.
  const QString huge = QString(1 << 20, u'a');
  QString many;
  // Ten thousand different class names on one element, c0 to c9999.
  for (int i = 0; i < 10000; ++i) many += QStringLiteral("c%1 ").arg(i);
  // The short class hero stands first, ahead of the huge one, and the box has padding so that it
  // is accepted.
  const TFixture f{QStringLiteral("<div id=\"t\" class=\"hero ") + huge + QStringLiteral("\" style=\"padding:4px\">") +
                   Repeat("<span class=\"x\">w</span>", 10) + QStringLiteral("<p class=\"") + many + QStringLiteral("\">t</p></div>")};
  const TAcceptRun run = RunAccept(f, QStringLiteral("<p>t</p>"), false);
  EXPECT_TRUE(run.Result);
  ASSERT_EQ(run.Lines.size(), 1);
  EXPECT_LT(run.Lines.first().size(), 300);  // the class in the line is cut to 80 characters
  // Ten spans and one paragraph. The paragraph counts once despite its ten thousand classes, and
  // the box itself is not counted although it has both a class and an id.
  EXPECT_EQ(CountClassOrIdCarriers(f.Target, 96), 11);
}

}  // namespace

namespace {

// Through the builder: the walk hands a padded box with a table to acceptance on its own (the
// program installs the recogniser), and the box's text lives only in its nested HTML; a box of
// text blocks stays the builder's box block (LayoutBlockOnlyContainers) unless it paints a plain
// colour or border round them (BoxOfTextBlocksNestsWhenItPaintsPlainly).
TEST(ContainerWalk, PaddedBoxBecomesOneContainerBlock)
{
  const auto blocks = BuildHtmlLayout(QStringLiteral("<!doctype html><body><p>before</p><div style=\"padding:10px;background:#eee\">"
                                                     "<h2>Inside title</h2><table><tr><td>inside text</td><td>more</td></tr></table></div>"
                                                     "<p>after</p></body>"),
                                      600, 0, QString());
  // An assertion and not an expectation, because the lines below index the list.
  ASSERT_EQ(blocks.size(), 3) << HtmlLayoutBlocksJson(blocks).toStdString();
  EXPECT_EQ(blocks[1].Kind, mlbContainer);
  // The heading and the table's text must both be in the one block: had the walk split the box,
  // one of them would stand elsewhere.
  EXPECT_TRUE(blocks[1].NestedHtml.contains(QLatin1String("Inside title")));
  EXPECT_TRUE(blocks[1].NestedHtml.contains(QLatin1String("inside text")));
  EXPECT_FLOAT_EQ(blocks[1].PaddingLeft, 10);
  // The neighbours hold their own text and nothing else, so no text of the box has leaked into the
  // paragraphs around it.
  EXPECT_EQ(HtmlLayoutBlockText(blocks[0]), QStringLiteral("before"));
  EXPECT_EQ(HtmlLayoutBlockText(blocks[2]), QStringLiteral("after"));
}

// A div painting a plain colour or border round headings, paragraphs or lists becomes one
// container carrying them, and so does one painting nothing that bounds them to a pixel width or
// centres them in one; rounded, shadowed or unbounded unpainted boxes, loose text and other
// children keep the walk.
TEST(ContainerWalk, BoxOfTextBlocksNestsWhenItPaintsPlainly)
{
  // Local to this test: Style and Inside are put into a fixed page between two paragraphs, and
  // Nested says whether the div must become a container.
  struct TCase {
    const char* Name;
    const char* Style;
    const char* Inside;
    bool Nested;
  };
  // Several rows change one thing against another. Colour with padding nests, and the same with
  // rounded corners does not; an unpainted box with padding nests once a pixel maximum is added. A
  // bound of 50% does not nest even with auto margins, nor do auto margins without a width.
  const TCase cases[] = {
      {"Colour", "background-color:#eef;padding:12px", "<h2>t</h2><p>a</p>", true},
      {"Border", "border:2px solid #336;max-width:400px", "<p>a</p><p>b</p>", true},
      {"ColourAroundList", "background:#fafafa;margin:0 auto;max-width:320px", "<h3>t</h3><ul><li>a</li></ul>", true},
      {"Rounded", "background-color:#eef;padding:12px;border-radius:8px", "<h2>t</h2><p>a</p>", false},
      {"Shadowed", "background-color:#eef;box-shadow:0 0 4px #000", "<p>a</p>", false},
      {"UnpaintedBound", "padding:12px;max-width:400px", "<h2>t</h2><p>a</p>", true},
      {"UnpaintedCentredWidth", "width:300px;margin:0 auto", "<p>a</p>", true},
      {"UnpaintedPadded", "padding:12px", "<h2>t</h2><p>a</p>", false},
      {"UnpaintedPercentBound", "max-width:50%;margin:0 auto", "<p>a</p><p>b</p>", false},
      {"UnpaintedAutoMarginsOnly", "margin:0 auto", "<p>a</p><p>b</p>", false},
      {"LooseText", "background-color:#eef;padding:12px", "lead <p>a</p>", false},
      {"DivChild", "background-color:#eef;padding:12px", "<div><p>a</p></div><p>b</p>", false},
      {"InlineTitle", "background-color:#eef;border:1px solid", "<p style='display:inline'>Note</p> <p>a</p>", false},
      {"Faded", "background-color:#eef;opacity:.9", "<p>a</p>", false},
  };
  for (const TCase& c : cases) {
    // The form of arg with two strings fills both places in one pass, so a percent sign inside a
    // style is not read as a place marker.
    const auto blocks =
        BuildHtmlLayout(QStringLiteral("<!doctype html><body><p>before</p><div style=\"%1\">%2</div><p>after</p></body>")
                            .arg(QLatin1String(c.Style), QLatin1String(c.Inside)),
                        600, 0, QString());
    int nested = 0;
    // Adds one for each container that carries nested HTML, so a box block without any is not
    // counted.
    for (const THtmlLayoutBlock& b : blocks) nested += b.Kind == mlbContainer && !b.NestedHtml.isEmpty();
    // Counting over all blocks also catches a box that was split into two containers.
    EXPECT_EQ(nested, c.Nested ? 1 : 0) << c.Name << ": " << HtmlLayoutBlocksJson(blocks).toStdString();
    if (c.Nested) {
      // Paragraph, box, paragraph. It also guards the index on the next line.
      ASSERT_EQ(blocks.size(), 3) << c.Name;
      // Every row that nests has an element whose whole text is the letter a, so finding it
      // between two tags shows that the content was carried along with its markup.
      EXPECT_TRUE(blocks[1].NestedHtml.contains(QLatin1String(">a<"))) << c.Name;
    }
  }
}

// Deeply nested padded boxes and a very wide one: the walk ends, one block per box at most.
TEST(ContainerWalk, DeepAndWideBoxesAreBounded)
{
  const int n = 10000;
  // None of the divs is closed, so each one opens inside the one before and the page is as many
  // levels deep as there are repeats. A walk that recursed without limit could exhaust the call
  // stack here.
  const QString deep = QStringLiteral("<div style=\"padding:1px\"><h3>t</h3><img src=\"a.png\" width=\"4\" height=\"4\">").repeated(n) +
                       QStringLiteral("end");
  const auto a = BuildHtmlLayout(deep, 600, 0, QString());
  ASSERT_FALSE(a.isEmpty());
  EXPECT_LE(a.size(), 3 * n);  // a heading, a picture and at most one box per level
  // The outer box has the same padding as its items and would qualify by style alone. One item is
  // 81 characters, so ten thousand of them come to about 810000, far past the 24576 that a single
  // container may hold.
  const QString wide = QStringLiteral("<div style=\"padding:1px\">") +
                       QStringLiteral("<div style=\"padding:1px\"><h3>item</h3><table><tr><td>text</td></tr></table></div>").repeated(n) +
                       QStringLiteral("</div>");
  const auto b = BuildHtmlLayout(wide, 600, 0, QString());
  ASSERT_FALSE(b.isEmpty());
  // One block for each item and one to spare.
  EXPECT_LE(b.size(), n + 1);  // too long for one box: each item is a box of its own
  // Holds every block to acceptance's own limit, measured as acceptance does it, with comments
  // left out.
  for (const THtmlLayoutBlock& block : b) EXPECT_LE(HtmlLengthWithoutComments(block.NestedHtml), 24576);
}

}  // namespace
