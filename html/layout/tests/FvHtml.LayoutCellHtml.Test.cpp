// The nested HTML a cell carries: each fixture is a body whose element with id "t" is asked,
// with its style resolved down from the root. Source-id comments and generated source-id
// attributes are left out of the comparison; the rest of the HTML is compared as written.
#include "html/layout/FvHtml.LayoutCellHtml.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Checks the HTML text that a layout cell gets for its nested content, and the yes/no rules about
// the tables in it. A fixture parses a body, builds the sheet and resolves the style of the
// element marked t; each row then runs one serialiser or predicate on it and compares the result.
// Serialised text first goes through WithoutSourceIds, which removes the numbered ids. Two tests
// go through BuildHtmlLayout instead, to see that the HTML reaches the cells. Root owns the tree
// that Target points into, so the fixture has to outlive the use of the node.
struct TFixture {
  std::unique_ptr<THtmlNode> Root;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  const THtmlNode* Target = nullptr;
  THtmlResolvedStyle Style;

  explicit TFixture(const QString& ABody)
  {
    // Tree and sheet are both built from this string, so a style element inside a fixture's body
    // takes part in the cascade. The ancestor-rule rows depend on that.
    const QString html = QStringLiteral("<!doctype html><html><head></head><body>") + ABody + QStringLiteral("</body></html>");
    Root = ParseHtmlTree(html);
    Sheet = BuildDocumentStylesheet(html, 800);
    std::vector<const THtmlNode*> stack{Root.get()};
    // A stack of its own keeps the search off the call stack, which matters for the body with
    // 10000 nested divs.
    while (!stack.empty() && !Target) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && n->Attr(u"id") == u"t") Target = n;
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    std::vector<const THtmlNode*> chain;
    // Climbs from the target and inserts in front, which leaves the chain in root-to-target order
    // for the loop below, where each style inherits from the one before.
    for (const THtmlNode* n = Target; n; n = n->Parent)
      if (n->Kind == hnElement) chain.insert(chain.begin(), n);
    Style = DefaultResolvedStyle();
    for (const THtmlNode* n : chain) Style = ResolveNodeStyle(n, Style, Sheet.get());
  }
};

// Lets the expected strings be written without knowing the numbers. The parameter is a copy
// because remove edits the string in place.
QString WithoutSourceIds(QString AHtml)
{
  static const QRegularExpression kComment(QStringLiteral("<!--ombmail-layout-text-source-id=\\d+-->"));
  // The pattern includes the space before the attribute, so a tag that carried only this id comes
  // out bare, with no gap before its closing bracket.
  static const QRegularExpression kAttribute(QStringLiteral(" data-omb-layout-source-id=\"\\d+\""));
  return AHtml.remove(kComment).remove(kAttribute);
}

// Selects the serialiser in the test's switch. sOuterTables works from the node alone; the other
// three also need the resolved style and the sheet.
enum TSerializer { sRejoin, sStyledTables, sOuterTables, sInheritScope };

struct TSerializeCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // letters, digits or underscores, as GoogleTest requires.
  const char* Name;
  TSerializer Serializer;
  const char* Body;
  // The HTML as the serialiser writes it, not as the body has it: attribute values stand in double
  // quotes and the tbody added by the parser is there. Spaces count too.
  const char* Expected;
};

// In the first row the blanks around the table go, and the second link, blank and with the same
// href, is absorbed; with href y it stays. An inline span is not drawn into the link. In the
// padding row both item cells get 10px, but only a is a first child, so its left side becomes 0:
// top, right, bottom, left read 10 10 10 0. An own width of 80% keeps the 100% rule from being
// written. The scope rows drop the element's own style and write a full reset of its box.
const TSerializeCase kSerializeCases[] = {
    {"LinkAroundTableRejoined", sRejoin,
     "<div id=t><a href=\"x\"> </a> <table><tr><td>in</td></tr></table> <a href=\"x\">  </a></div>",
     "<a href=\"x\"><table><tbody><tr><td>in</td></tr></tbody></table></a>"},
    {"LinkAroundTableWithoutSecondLink", sRejoin, "<div id=t><a href=\"x\"> </a> <table><tr><td>in</td></tr></table> <b>tail</b></div>",
     "<a href=\"x\"><table><tbody><tr><td>in</td></tr></tbody></table></a> <b>tail</b>"},
    {"EmptyLinkBeforeSpanKept", sRejoin, "<div id=t><a href=\"x\"></a><span>s</span></div>", "<a href=\"x\"></a><span>s</span>"},
    {"DifferentSecondLinkKept", sRejoin, "<div id=t><a href=\"x\"></a><div>d</div><a href=\"y\"></a></div>",
     "<a href=\"x\"><div>d</div></a><a href=\"y\"></a>"},
    {"BlankHrefNotRejoined", sRejoin, "<div id=t><a href=\" \"></a><div>d</div></div>", "<a href=\" \"></a><div>d</div>"},
    {"HiddenBlockPassedOver", sRejoin, "<div id=t><a href=\"x\"></a><div style=\"display:none\">h</div><div>d</div></div>",
     "<a href=\"x\"><div>d</div></a>"},
    // A width from a rule on the cell ("th.col table") is written inline on the fragment's own
    // tables and on the tables inside them, where a weaker rule of theirs ("table.menu") would
    // win without the ancestor (Chromium gives the inner menu the cell's full width).
    {"AncestorRuleWidthWrittenInline", sRejoin,
     "<style>th.col table{width:100%} table.menu{width:580px}</style><table><tr><th class=col id=t>"
     "<table><tr><td><table class=menu><tr><td>in</td></tr></table></td></tr></table></th></tr></table>",
     "<table style=\"width:100%;\"><tbody><tr><td><table class=\"menu\" style=\"width:100%;\"><tbody><tr><td>in</td></tr></tbody>"
     "</table></td></tr></tbody></table>"},
    // So is a cell's padding from a rule through its ancestors, sides a sibling rule sets included
    // ("table.menu th.item", ".menu .item:first-child"); a rule of the cell alone stays a rule.
    {"AncestorRulePaddingWrittenInline", sRejoin,
     "<style>table.menu th.item{padding:10px} .menu .item:first-child{padding-left:0 !important} th.plain{padding:3px}</style>"
     "<table class=menu><tr><td id=t><table><tr><th class=item>a</th><th class=item>b</th><th class=plain>c</th></tr></table>"
     "</td></tr></table>",
     "<table><tbody><tr><th class=\"item\" style=\"padding:10px 10px 10px 0px;\">a</th><th class=\"item\" "
     "style=\"padding:10px 10px 10px 10px;\">b</th><th class=\"plain\">c</th></tr></tbody></table>"},
    {"AncestorRuleWidthJoinsOwnStyle", sRejoin,
     "<style>th.col table{width:50%}</style><table><tr><th class=col id=t><table style=\"color:red\"><tr><td>in</td></tr>"
     "</table></th></tr></table>",
     "<table style=\"width:50%;color:red\"><tbody><tr><td>in</td></tr></tbody></table>"},
    {"OwnWidthAttributeKept", sRejoin,
     "<style>th.col table{width:100%}</style><table><tr><th class=col id=t><table width=\"80%\"><tr><td>in</td></tr></table>"
     "</th></tr></table>",
     "<table width=\"80%\"><tbody><tr><td>in</td></tr></tbody></table>"},
    // A display:none class that still matches is overridden by a rule on the cell's ancestors
    // ("table.container table.row"), which the fragment loses: the display is written along.
    {"AncestorRuleShowsOverHidingClass", sRejoin,
     "<style>table.box table.row{display:table} .hide{display:none}</style><table class=box><tr><td id=t>"
     "<table class=\"row hide\"><tr><td>shown</td></tr></table></td></tr></table>",
     "<table class=\"row hide\" style=\"display:table !important;\"><tbody><tr><td>shown</td></tr></tbody></table>"},
    {"AncestorRuleShowsDeepInTheFragment", sRejoin,
     "<style>.box .hide{display:inline-block} .hide{display:none}</style><div class=box><div id=t><div><span class=hide>"
     "shown</span></div></div></div>",
     "<div><span class=\"hide\" style=\"display:inline-block !important;\">shown</span></div>"},
    // A link's colour from a rule through the cell's ancestors ("div.body a") beats the fragment's
    // own "a" rule only while the ancestor is there: it goes along as a kept value. Background and
    // border colours of such rules are not the text colour; an own colour stays the element's.
    {"AncestorRuleColourKeptOnLinks", sRejoin,
     "<style>a{color:#0090c0} div.body a{color:#0072aa} div.body b{background-color:#eee}</style><div class=body><table><tr>"
     "<td id=t><ul><li><a href=\"x\">one</a> <b>bold</b> <a href=\"y\" style=\"color:red\">own</a></li></ul></td></tr></table></div>",
     "<ul><li><a href=\"x\" style=\"--fv-sheet:1;color:#0072aa;--fv-sheet:0;\">one</a> <b>bold</b> "
     "<a href=\"y\" style=\"color:red\">own</a></li></ul>"},
    {"HidingClassThatWinsLeavesOut", sRejoin,
     "<style>.hide{display:none}</style><div class=box><div id=t><p class=hide>gone</p><p>kept</p></div></div>", "<p>kept</p>"},
    {"OnlyStyledTableWritten", sStyledTables,
     "<table><tr><td id=t><div><table bgcolor=\"#eeeeee\"><tr><td>coloured</td></tr></table></div>"
     "<table><tr><td>plain one</td></tr><tr><td>plain two</td></tr></table></td></tr></table>",
     "<table bgcolor=\"#eeeeee\"><tbody><tr><td>coloured</td></tr></tbody></table>"},
    {"HiddenStyledTableLeftOut", sStyledTables,
     "<div id=t><table style=\"display:none\" bgcolor=\"#eee\"><tr><td>gone</td></tr></table>"
     "<table width=\"300\"><tr><td>kept</td></tr></table></div>",
     "<table width=\"300\"><tbody><tr><td>kept</td></tr></tbody></table>"},
    {"OuterTablesOnly", sOuterTables,
     "<div id=t><p>text</p><div><table><tr><td><table><tr><td>in</td></tr></table></td></tr></table></div></div>",
     "<table><tbody><tr><td><table><tbody><tr><td>in</td></tr></tbody></table></td></tr></tbody></table>"},
    {"OuterTableIsTheNodeItself", sOuterTables, "<table id=t><tr><td>self</td></tr></table>",
     "<table id=\"t\"><tbody><tr><td>self</td></tr></tbody></table>"},
    {"ScopeCopyWithoutOwnBox", sInheritScope,
     "<div id=t class=\"card\" style=\"color:#c00;padding:8px\" data-htmlviewer-inherit=\"1\"><p>para</p></div>",
     "<div id=\"t\" class=\"card\" data-htmlviewer-scope=\"1\" style=\"display:block;margin:0;padding:0;border:0;border-radius:0;"
     "box-shadow:none;background:none;background-image:none;width:auto;min-width:0;max-width:none;height:auto;min-height:0;"
     "max-height:none;overflow:visible;position:static;left:auto;top:auto;right:auto;bottom:auto;float:none;clear:none;\">"
     "<p>para</p></div>"},
    {"ScopeQuotesEscaped", sInheritScope, "<div id=t title='say \"hi\"'><p>q</p></div>",
     "<div id=\"t\" title=\"say &quot;hi&quot;\" data-htmlviewer-scope=\"1\" style=\"display:block;margin:0;padding:0;border:0;"
     "border-radius:0;box-shadow:none;background:none;background-image:none;width:auto;min-width:0;max-width:none;height:auto;"
     "min-height:0;max-height:none;overflow:visible;position:static;left:auto;top:auto;right:auto;bottom:auto;float:none;clear:none;\">"
     "<p>q</p></div>"},
    // Values are held decoded: "&copy" written raw would come back as a copyright sign.
    {"ScopeAmpersandEscaped", sInheritScope, "<div id=t data-u=\"?a=1&amp;copy=2\"><p>q</p></div>",
     "<div id=\"t\" data-u=\"?a=1&amp;copy=2\" data-htmlviewer-scope=\"1\" style=\"display:block;margin:0;padding:0;border:0;"
     "border-radius:0;box-shadow:none;background:none;background-image:none;width:auto;min-width:0;max-width:none;height:auto;"
     "min-height:0;max-height:none;overflow:visible;position:static;left:auto;top:auto;right:auto;bottom:auto;float:none;clear:none;\">"
     "<p>q</p></div>"},
    {"ScopeOfNothingIsEmpty", sInheritScope, "<div id=t class=\"c\"><span style=\"display:none\">x</span></div>", ""},
};

class LayoutCellHtmlSerializeTest : public testing::TestWithParam<TSerializeCase> {};

TEST_P(LayoutCellHtmlSerializeTest, Writes)
{
  const TSerializeCase& c = GetParam();
  const TFixture f(QString::fromUtf8(c.Body));
  ASSERT_NE(f.Target, nullptr);
  QString out;
  // Each TSerializer value needs its case here. Without one, out stays empty, which the row that
  // expects an empty string would accept.
  switch (c.Serializer) {
    case sRejoin: out = SerializeChildrenRejoiningLinks(f.Target, f.Style, f.Sheet.get()); break;
    case sStyledTables: out = SerializeStyledTablesHtml(f.Target, f.Style, f.Sheet.get()); break;
    case sOuterTables: out = SerializeOuterTablesHtml(f.Target); break;
    case sInheritScope: out = SerializeInheritScopeHtml(f.Target, f.Style, f.Sheet.get()); break;
  }
  // Converted to std::string so that the characters are compared with the C string, and a failure
  // prints both as readable text.
  EXPECT_EQ(WithoutSourceIds(out).toStdString(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutCellHtmlSerializeTest, testing::ValuesIn(kSerializeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TTableCase {
  const char* Name;
  bool TextColumn;  // IsPlainTextColumnTable, else IsPlainDataTable
  const char* Body;
  bool Expected;
};

// The two predicates refuse for different reasons. A cellpadding attribute rules out a data table
// even at 0, yet a text column may have 4 and a width as well. A border of 1 refuses the column, a
// border of 0 does not. Three characters are too few for a data table, two for a column. The
// seven-row table holds seven characters, more than the five of an accepted one, so it is refused
// for its rows and not for its text.
const TTableCase kTableCases[] = {
    {"DataPlainGrid", false, "<table id=t><tr><td>one</td><td>two</td></tr><tr><td>three</td><td>four</td></tr></table>", true},
    {"DataImage", false, "<table id=t><tr><td><img src=\"a.png\"> text here</td></tr></table>", false},
    {"DataCellpaddingZero", false, "<table id=t cellpadding=\"0\"><tr><td>some text</td></tr></table>", false},
    {"DataPaddingDeclaration", false, "<table id=t><tr><td style=\"padding:4px\">some text</td></tr></table>", false},
    {"DataThreeCharacters", false, "<table id=t><tr><td>abc</td></tr></table>", false},
    {"DataTwoNestedTables", false,
     "<table id=t><tr><td><table><tr><td>aaaa</td></tr></table><table><tr><td>bbbb</td></tr></table></td></tr></table>", false},
    {"DataNoCell", false, "<table id=t><caption>caption only</caption></table>", false},
    {"DataNotATable", false, "<div id=t>some text</div>", false},
    {"ColumnOneCellRows", true, "<table id=t><tr><td>first</td></tr><tr><td>second</td></tr></table>", true},
    {"ColumnWidthAllowed", true, "<table id=t width=\"300\" cellpadding=\"4\"><tr><td>first</td></tr></table>", true},
    {"ColumnTwoCellRow", true, "<table id=t><tr><td>first</td><td>second</td></tr></table>", false},
    {"ColumnBorderOne", true, "<table id=t border=\"1\"><tr><td>framed</td></tr></table>", false},
    {"ColumnBorderZero", true, "<table id=t border=\"0\"><tr><td>unframed</td></tr></table>", true},
    {"ColumnBackground", true, "<table id=t><tr><td style=\"background:#eee\">shaded</td></tr></table>", false},
    {"ColumnSevenRows", true,
     "<table id=t><tr><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td></tr><tr><td>4</td></tr><tr><td>5</td></tr><tr><td>6</td></tr>"
     "<tr><td>7</td></tr></table>",
     false},
    {"ColumnShortText", true, "<table id=t><tr><td>ab</td></tr></table>", false},
};

class LayoutPlainTableTest : public testing::TestWithParam<TTableCase> {};

TEST_P(LayoutPlainTableTest, Answers)
{
  const TTableCase& c = GetParam();
  const TFixture f(QString::fromUtf8(c.Body));
  ASSERT_NE(f.Target, nullptr);
  // Both predicates look at the node alone, so the fixture's style and sheet play no part; the
  // row's flag decides which of the two is asked.
  EXPECT_EQ(c.TextColumn ? IsPlainTextColumnTable(f.Target) : IsPlainDataTable(f.Target), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutPlainTableTest, testing::ValuesIn(kTableCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The program installs the producers: a cell holding only a styled nested table is drawn from
// that table's HTML.
TEST(LayoutCellHtml, BuilderCellsCarryTheStyledTables)
{
  const QString html = QStringLiteral(
      "<!doctype html><html><body><table><tr><td><div><table bgcolor=\"#eeeeee\" width=\"300\"><tr><td>inner words</td></tr>"
      "</table></div></td><td>other</td></tr></table></body></html>");
  bool found = false;
  // Looks through each cell of each block, so the test does not depend on where the builder puts
  // the table. The returned list is a temporary that the range-for keeps alive until the loop
  // ends.
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 600, 0, QString()))
    for (const THtmlLayoutCell& c : b.CellItems)
      if (c.NestedHtml.contains(QStringLiteral("bgcolor=\"#eeeeee\""))) found = true;
  EXPECT_TRUE(found);
}

struct TLeftOutCase {
  const char* Name;
  const char* Body;
  bool Expected;
};

// True means that a visible table with words stands outside the styled ones, so the styled-tables
// HTML would lose those words. A hidden plain table loses nothing, and one inside a styled table
// is written along with it. Words in a paragraph do not count, because the question is about
// tables.
const TLeftOutCase kLeftOutCases[] = {
    {"PlainBesideStyled", "<div id=t><table><tr><td>plain words</td></tr></table><table bgcolor=\"#eee\"><tr><td>styled</td></tr></table></div>",
     true},
    {"OnlyStyled", "<div id=t><table bgcolor=\"#eee\"><tr><td>styled</td></tr></table></div>", false},
    {"PlainHidden",
     "<div id=t><table style=\"display:none\"><tr><td>plain words</td></tr></table><table bgcolor=\"#eee\"><tr><td>s</td></tr></table></div>",
     false},
    {"PlainInsideStyled", "<div id=t><table bgcolor=\"#eee\"><tr><td><table><tr><td>plain words</td></tr></table></td></tr></table></div>",
     false},
    {"NoTables", "<div id=t><p>plain words</p></div>", false},
};

class LayoutStyledTablesLeftOutTest : public testing::TestWithParam<TLeftOutCase> {};

TEST_P(LayoutStyledTablesLeftOutTest, Answers)
{
  const TFixture f(QString::fromUtf8(GetParam().Body));
  ASSERT_NE(f.Target, nullptr);
  EXPECT_EQ(StyledTablesHtmlLeavesOutTables(f.Target, f.Style, f.Sheet.get()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutStyledTablesLeftOutTest, testing::ValuesIn(kLeftOutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A cell holding nothing but tables, a plain one among styled ones, is drawn from its nested HTML
// alone: that HTML keeps the plain table's words (a heading row of a newsletter was lost).
TEST(LayoutCellHtml, CellDrawnFromTablesKeepsThePlainOnes)
{
  const QString html = QStringLiteral(
      "<!doctype html><html><body><table><tr><td>"
      "<table class=\"row header\"><tr><th><table><tr><th><h1>Heading words</h1></th></tr></table></th></tr></table>"
      "<table class=\"row\"><tr><th><table><tr><th><p>First column</p></th></tr></table></th>"
      "<th><table><tr><th><p>Second column</p></th></tr></table></th></tr></table>"
      "</td></tr></table></body></html>");
  // Kept in a named list because c below is a reference into it and would dangle if the list were
  // a temporary.
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(html, 600, 0, QString());
  // Calling first on an empty QList is not allowed, so both lists are checked with ASSERT, which
  // ends the test before the call.
  ASSERT_FALSE(blocks.isEmpty());
  ASSERT_FALSE(blocks.first().CellItems.isEmpty());
  const THtmlLayoutCell& c = blocks.first().CellItems.first();
  // With no runs, the nested HTML is the only one of the two that carries the cell's words, so a
  // table left out of it would be lost.
  EXPECT_TRUE(c.Runs.isEmpty());
  EXPECT_TRUE(c.NestedHtml.contains(QStringLiteral("Heading words"))) << c.NestedHtml.toStdString();
  // Reaches the second table and the second of its columns, so keeping only the heading table
  // would not pass.
  EXPECT_TRUE(c.NestedHtml.contains(QStringLiteral("Second column")));
}

// Deep nesting is walked without recursion: a link split around a block at the parser's depth.
TEST(LayoutCellHtml, DeepNestingIsBounded)
{
  const int n = 10000;
  // One word lies under n nested divs. The empty link in front of the outermost div is the
  // split-link case, so the serialiser has to wrap it around a block 10000 levels deep.
  const QString body = QStringLiteral("<div id=t><a href=\"x\"></a>") + QStringLiteral("<div>").repeated(n) + QStringLiteral("deep") +
                       QStringLiteral("</div>").repeated(n) + QStringLiteral("</div>");
  const TFixture f(body);
  ASSERT_NE(f.Target, nullptr);
  const QString out = WithoutSourceIds(SerializeChildrenRejoiningLinks(f.Target, f.Style, f.Sheet.get()));
  // The link has to open before the first div and close after the last. Only the two ends and the
  // word are checked, so the number of levels that come through the parser is not fixed here.
  EXPECT_TRUE(out.startsWith(QStringLiteral("<a href=\"x\"><div>")));
  EXPECT_TRUE(out.contains(QStringLiteral("deep")));
  EXPECT_TRUE(out.endsWith(QStringLiteral("</div></a>")));
  // The body has no table, so both table serialisers have to search down through the nesting and
  // come back with nothing.
  EXPECT_TRUE(SerializeOuterTablesHtml(f.Target).isEmpty());
  EXPECT_TRUE(SerializeStyledTablesHtml(f.Target, f.Style, f.Sheet.get()).isEmpty());
}

}  // namespace
