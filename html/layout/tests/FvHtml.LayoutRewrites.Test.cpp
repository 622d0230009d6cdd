// The presentation-table rewrites of newsletter shapes: CSS tables made of divs, rows of
// inline-block boxes and aligned tables side by side. Each case is a small page; the element
// with id "c" is handed to the rewrite with its style resolved down from the root.
#include "html/layout/FvHtml.LayoutRewrites.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Owns the parsed tree and the sheet for one test. Node points into Root's tree, so it is valid as
// long as Root is, and the builders are handed Node, Style and Sheet together because they belong
// to the same page.
struct TPage {
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  std::unique_ptr<THtmlNode> Root;
  const THtmlNode* Node = nullptr;
  THtmlResolvedStyle Style;
};

// Depth first in document order, so with duplicate ids the earliest element is taken. Null means
// the id does not occur.
const THtmlNode* FindId(const THtmlNode* ANode, const QString& AId)
{
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = FindId(c.get(), AId)) return f;
  return nullptr;
}

// The page is filled through a reference because ASSERT_NE compiles only in a function that
// returns void. AWidth goes to the sheet and to the root style, so it has to match the width that
// a test passes on to its builder.
void LoadPage(TPage& APage, const QString& ABody, float AWidth = 600)
{
  const QString html = QStringLiteral("<!doctype html><html><body>") + ABody + QStringLiteral("</body></html>");
  APage.Sheet = BuildDocumentStylesheet(html, AWidth);
  APage.Root = ParseHtmlTree(html);
  APage.Node = FindId(APage.Root.get(), QStringLiteral("c"));
  // Without the element there is no chain to resolve; stopping here names a mistyped body as the
  // cause.
  ASSERT_NE(APage.Node, nullptr);
  std::vector<const THtmlNode*> chain;
  // The climb goes from the element up, but styles inherit downwards, so each ancestor is put in
  // front and the root ends up first.
  for (const THtmlNode* n = APage.Node; n; n = n->Parent) chain.insert(chain.begin(), n);
  THtmlResolvedStyle style = DefaultResolvedStyle();
  // The default style gets the window width before the first element is resolved, since each style
  // in the loop starts from the one before it.
  style.WidthPx = AWidth;
  for (const THtmlNode* n : chain)
    if (n->Kind == hnElement) style = ResolveNodeStyle(n, style, APage.Sheet.get());
  APage.Style = style;
}

// Every fragment in order (separated by "…" for anything between); an empty list: empty result.
void ExpectPieces(const QString& AOut, const std::vector<const char*>& APieces, const char* AName)
{
  // An empty list stands for a refusal: the builder must return nothing at all, not a table
  // without the expected parts.
  if (APieces.empty()) {
    EXPECT_TRUE(AOut.isEmpty()) << AName << ": " << AOut.toStdString();
    return;
  }
  // The search resumes behind the last match, so a fragment listed twice must occur twice. The gap
  // cell in FitsOnOneLine, listed between the first and second and again between the second and
  // third item, is such a pair.
  qsizetype at = 0;
  for (const char* p : APieces) {
    const qsizetype i = AOut.indexOf(QString::fromUtf8(p), at);
    // A fatal check, because the next start position is computed from the index found, and -1
    // would send the search back near the beginning.
    ASSERT_GE(i, 0) << AName << ": missing '" << p << "' after " << at << " in\n" << AOut.toStdString();
    // strlen counts bytes while the position counts UTF-16 units. The two agree for ASCII, so the
    // fragments have to stay ASCII.
    at = i + qsizetype(strlen(p));
  }
}

// The name doubles as the parameter's test name, which googletest wants unique within its suite
// and made of letters, digits and underscores. Pieces lists fragments in the order they must
// appear.
struct TRewriteCase {
  const char* Name;
  const char* Body;
  std::vector<const char*> Pieces;
};

// ---- CSS table ----

const TRewriteCase kCssTables[] = {
    {"TwoCells", "<div id=c style='display:table'><div style='display:table-cell'>a</div><div style='display:table-cell'>b</div></div>",
     {"<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"width:100%;border-spacing:0;border-collapse:separate;\">"
      "<tbody><tr><td style=\"display:table-cell;display:table-cell;vertical-align:top;\">",
      ">a</td><td style=\"display:table-cell;display:table-cell;vertical-align:top;\">", ">b</td></tr></tbody></table>"}},
    {"OneCellDeclines", "<div id=c style='display:table'><div style='display:table-cell'>a</div></div>", {}},
    {"StrayWordDeclines", "<div id=c style='display:table'><div style='display:table-cell'>a</div>word<div style='display:table-cell'>b</div></div>", {}},
    {"BlockChildDeclines", "<div id=c style='display:table'><div style='display:table-cell'>a</div><div>b</div></div>", {}},
    {"NoBreakSpaceBetweenIsBlank", "<div id=c style='display:table'><div style='display:table-cell'>a</div>&nbsp;<div style='display:table-cell'>b</div></div>",
     {"<td", ">a</td><td", ">b</td>"}},
    {"HiddenChildNeitherCountedNorWritten",
     "<div id=c style='display:table'><div style='display:table-cell'>a</div><div style='display:none'>h</div><div style='display:table-cell'>b</div></div>",
     {">a</td><td style=\"display:table-cell;display:table-cell;vertical-align:top;\">", ">b</td></tr>"}},
    {"TableElementIsNotHandled", "<table id=c><tr><td>a</td><td>b</td></tr></table>", {}},
    {"AttributesCopiedStyleLast",
     "<div id=c style='display:table'><div class='k' style='display:table-cell;padding:4px' id='x'>a</div><div style='display:table-cell'>b</div></div>",
     {"<td class=\"k\" id=\"x\" style=\"display:table-cell;padding:4px;display:table-cell;vertical-align:top;\">"}},
    {"WidthPercentAndAlign",
     "<div id=c style='display:table;table-layout:fixed;border-collapse:collapse'><div style='display:table-cell;width:33.333%;vertical-align:middle'>a</div>"
     "<div style='display:table-cell;width:120px;vertical-align:bottom'>b</div></div>",
     {"table-layout:fixed;border-collapse:collapse;\">", "width:33.33%;vertical-align:middle;\">", "width:120px;vertical-align:bottom;\">"}},
    {"AncestorMaxWidthAndCentring",
     "<div style='max-width:640px'><div style='max-width:600px;margin:0 auto'><div id=c style='display:table'><div style='display:table-cell'>a</div>"
     "<div style='display:table-cell'>b</div></div></div></div>",
     {"border-spacing:0;max-width:600px;margin-left:auto;margin-right:auto;border-collapse:separate;"}},
    {"LeftAutoOnlyDoesNotCentre",
     "<div style='margin-left:auto'><div id=c style='display:table'><div style='display:table-cell'>a</div><div style='display:table-cell'>b</div></div></div>",
     {"border-spacing:0;border-collapse:separate;"}},
    // A width past the row's is read as the whole row; a width attribute, nothing on a div, stays
    // off the cell.
    {"HugePercentWidthIsTheRow",
     "<div id=c style='display:table;width:99999%'><div style='display:table-cell;width:99999%'>a</div><div style='display:table-cell'>b</div></div>",
     {"<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"width:100%;",
      "<td style=\"display:table-cell;width:99999%;display:table-cell;width:100%;vertical-align:top;\">", ">a</td><td", ">b</td></tr>"}},
    {"HugePercentAttributeIsDropped",
     "<div id=c style='display:table' width='99999%'><div style='display:table-cell' width='99999%' nowrap colspan=3>a</div>"
     "<div style='display:table-cell'>b</div></div>",
     {"<tbody><tr><td style=\"display:table-cell;display:table-cell;vertical-align:top;\">", ">a</td><td", ">b</td></tr>"}},
};

// Holds no state of its own; it ties the case type to the suite so that each table row runs as a
// separate test.
class CssTableFallbackTest : public testing::TestWithParam<TRewriteCase> {};
// A cell's own declarations are copied first and the resolved ones appended, so on a clash the
// later one wins. In HugePercentWidthIsTheRow the cell ends up with width:99999% followed by
// width:100%, and the second is what a browser applies. Other attributes come before the style.
TEST_P(CssTableFallbackTest, Rewrite)
{
  TPage page;
  LoadPage(page, QString::fromUtf8(GetParam().Body));
  // This builder takes no room in pixels: percentages are written as percentages (33.333% comes
  // out as 33.33%) and pixel widths as pixels. A max-width of 600 px on an ancestor with automatic
  // side margins moves onto the table as max-width plus centring, while an automatic left margin
  // alone does not centre.
  ExpectPieces(BuildCssTableFallback(page.Node, page.Style, page.Sheet.get()), GetParam().Pieces, GetParam().Name);
}
// The lambda turns the case name into the test suffix, so one failing row can be selected by a
// filter.
INSTANTIATE_TEST_SUITE_P(LayoutRewrites, CssTableFallbackTest, testing::ValuesIn(kCssTables),
                         [](const auto& I) { return std::string(I.param.Name); });

// Checks both sides of the limit: 32 cells still give a table, and 33 give nothing.
TEST(LayoutRewrites, CssTableOfThirtyThreeCellsDeclines)
{
  for (const int n : {32, 33}) {
    QString body = QStringLiteral("<div id=c style='display:table'>");
    for (int i = 0; i < n; ++i) body += QStringLiteral("<div style='display:table-cell'>x</div>");
    TPage page;
    LoadPage(page, body + QStringLiteral("</div>"));
    // One comparison covers both rounds. For 32 the right side is false, so an empty result fails;
    // for 33 it is true, so any output fails.
    EXPECT_EQ(BuildCssTableFallback(page.Node, page.Style, page.Sheet.get()).isEmpty(), n == 33) << n;
  }
}

// ---- Aligned tables ----

const TRewriteCase kAligned[] = {
    {"PercentPair", "<div id=c><table align=left width='48%'><tr><td>L</td></tr></table><table align=right width='48%'><tr><td>R</td></tr></table></div>",
     {"<table data-htmlviewer-aligned-percent-pair=\"1\" width=\"100%\" role=\"presentation\" style=\"width:100%;border-collapse:collapse;\"><tbody><tr>",
      "<td valign=\"top\" width=\"48%\" style=\"width:48%;\"><table align=\"left\" width=\"100%\" style=\"width:100%;\">", "L",
      "<td valign=\"top\" width=\"4%\" style=\"width:4%;\"></td>", "<td valign=\"top\" width=\"48%\" style=\"width:48%;\"><table align=\"right\" width=\"100%\"",
      "R", "</tr></tbody></table>"}},
    {"LeftComesFirst", "<div id=c><table align=right width='40%'><tr><td>R</td></tr></table><table align=left width='50%'><tr><td>L</td></tr></table></div>",
     {"width=\"50%\"", "L", "width=\"10%\"", "width=\"40%\"", "R"}},
    {"PixelPair", "<div id=c><table align=left width=300><tr><td>L</td></tr></table><table align=right width=250><tr><td>R</td></tr></table></div>",
     {"<table data-htmlviewer-aligned-percent-pair=\"1\" ", "<td valign=\"top\" width=\"300\" style=\"width:300px;\">", "L", "<td valign=\"top\"></td>",
      "<td valign=\"top\" width=\"250\" style=\"width:250px;\">", "R"}},
    {"PixelPairFromCellWidth",
     "<div id=c><table align=left><tr><td style='width:200px'>L</td></tr></table><table align=right><tr><td width=180>R</td></tr></table></div>",
     {"width=\"200\" style=\"width:200px;\">", "width=\"180\" style=\"width:180px;\">"}},
    {"FullPercentIsNoPair", "<div id=c><table align=left width='50%'><tr><td>L</td></tr></table><table align=right width='50%'><tr><td>R</td></tr></table></div>",
     {"<table width=\"100%\" role=\"presentation\"", "<td valign=\"top\" width=\"50%\" style=\"width:50%;\">", "L", "<td valign=\"top\" width=\"50%\"", "R"}},
    {"FullWidthTableDeclines", "<div id=c><table align=left width='100%'><tr><td>L</td></tr></table><table align=right width='40%'><tr><td>R</td></tr></table></div>", {}},
    {"HugePercentDeclines", "<div id=c><table align=left width='99999%'><tr><td>L</td></tr></table><table align=right><tr><td>R</td></tr></table></div>", {}},
    {"TextBesideDeclines", "<div id=c><table align=left><tr><td>L</td></tr></table>words<table align=right><tr><td>R</td></tr></table></div>", {}},
    {"ParagraphWithTextDeclines", "<div id=c><table align=left><tr><td>L</td></tr></table><p>x</p><table align=right><tr><td>R</td></tr></table></div>", {}},
    {"OneTableDeclines", "<div id=c><table align=left><tr><td>L</td></tr></table></div>", {}},
    {"FourTablesDecline",
     "<div id=c><table align=left><tr><td>1</td></tr></table><table align=left><tr><td>2</td></tr></table><table align=left><tr><td>3</td></tr></table>"
     "<table align=left><tr><td>4</td></tr></table></div>",
     {}},
    {"UnalignedDeclines", "<div id=c><table width=200><tr><td>L</td></tr></table><table width=200><tr><td>R</td></tr></table></div>", {}},
    {"EmptyParagraphBreakAndImageIgnored",
     "<div id=c><table align=left width=300><tr><td>L</td></tr></table><p>&nbsp;</p><br><div><img src=x.png></div>"
     "<table align=right width=250><tr><td>R</td></tr></table></div>",
     {"aligned-percent-pair", "L", "R", "</tr></tbody></table>"}},
    {"ThreeTablesShareWidth",
     "<div id=c><table align=left width=''><tr><td>1</td></tr></table><table align=left style='width:20%'><tr><td>2</td></tr></table>"
     "<table align=left><tr><td>3</td></tr></table></div>",
     {"<td valign=\"top\" width=\"33%\" style=\"width:33%;\">", "1", "<td valign=\"top\" width=\"20%\" style=\"width:20%;\">",
      "<table align=\"left\" style=\"width:100%;\" width=\"100%\">", "2", "<td valign=\"top\" width=\"33%\"", "3"}},
    {"ContainerBackground",
     "<div id=c style='background-color:#336699'><table align=left width='45%'><tr><td>L</td></tr></table><table align=right width='45%'><tr><td>R</td></tr></table></div>",
     {"style=\"width:100%;border-collapse:collapse;background-color:#336699;\">"}},
    {"OwnWidthDeclarationReplaced",
     "<div id=c><table align=left style='max-width:300px;width:280px' width=280><tr><td>L</td></tr></table><table align=right width=200><tr><td>R</td></tr></table></div>",
     {"<table align=\"left\" style=\"max-width:300px;width:100%;\" width=\"100%\">"}},
};

// Shares the case type with the CSS table and inline-block suites, so ExpectPieces reads the three
// tables in the same way.
class AlignedTablesTest : public testing::TestWithParam<TRewriteCase> {};
// The free space becomes a middle cell: 48% + 48% leaves 4%, and 50% + 40% leaves 10%. For pixel
// widths the middle cell has no width and takes what is left. Two halves leave nothing, so that
// row has neither a middle cell nor the pair marker. Three tables without usable widths get 33%
// each, while one with 20% of its own keeps it.
TEST_P(AlignedTablesTest, Rewrite)
{
  TPage page;
  LoadPage(page, QString::fromUtf8(GetParam().Body));
  // The width moves to the cell, and the table inside is set to 100% of it. Left at 48%, the inner
  // table would take 48% of a cell that is itself 48% of the row. The left table is written first
  // even where the source has the right one first.
  ExpectPieces(BuildAlignedTablesRowHtml(page.Node, page.Style, page.Sheet.get()), GetParam().Pieces, GetParam().Name);
}
INSTANTIATE_TEST_SUITE_P(LayoutRewrites, AlignedTablesTest, testing::ValuesIn(kAligned), [](const auto& I) { return std::string(I.param.Name); });

// The full-width form is for the output alone. The node belongs to the parsed tree, so its
// attributes must read the same after the call as before it.
TEST(LayoutRewrites, FullWidthSerialisationLeavesTheNodeAsItWas)
{
  TPage page;
  LoadPage(page, QStringLiteral("<table id=c data-x='' style='width:50%'><tr><td>a</td></tr></table>"));
  // A copy, not a reference: comparing the node's attributes with a reference to themselves would
  // always succeed.
  const auto before = page.Node->Attributes;
  const QString html = SerializeFullWidthNodeHtml(page.Node, page.Style, page.Sheet.get());
  // The style's 50% is replaced by 100% and a width attribute is added at the end. The empty
  // data-x attribute is still written, with its empty value.
  EXPECT_TRUE(html.startsWith(QStringLiteral("<table id=\"c\" data-x=\"\" style=\"width:100%;\" width=\"100%\">"))) << html.toStdString();
  // The sizes are asserted before the loop, which reads both lists at the same index.
  ASSERT_EQ(page.Node->Attributes.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(page.Node->Attributes[i].Name, before[i].Name);
    EXPECT_EQ(page.Node->Attributes[i].Value, before[i].Value);
  }
}

// The two readers do not overlap in these cases: a number with a percent sign is never pixels, and
// a bare number is never a percentage. A negative percentage is accepted and becomes 0, while a
// pixel width of 0 is refused. Blanks around the number and its sign are allowed, and the px unit
// is read in either letter case.
TEST(LayoutRewrites, NumberReaders)
{
  struct TNumberCase {
    const char* Text;
    bool Percent;
    float PercentValue;
    bool Pixels;
    float PixelValue;
  };
  const TNumberCase cases[] = {
      {"48%", true, 48, false, 0},  {" 12.5 % ", true, 12.5f, false, 0}, {"-5%", true, 0, false, 0}, {"300", false, 0, true, 300},
      {"250PX", false, 0, true, 250}, {"0", false, 0, false, 0},          {"abc", false, 0, false, 0}, {"", false, 0, false, 0},
  };
  for (const TNumberCase& c : cases) {
    // The starting -1 matches no expected value, so a reader that reports success without writing
    // its result fails the comparison below.
    float p = -1, x = -1;
    EXPECT_EQ(TryParsePercentText(QString::fromUtf8(c.Text), p), c.Percent) << c.Text;
    // The value is compared just on success; what a refusing reader leaves in the variable is not
    // laid down here.
    if (c.Percent) {
      EXPECT_FLOAT_EQ(p, c.PercentValue) << c.Text;
    }
    EXPECT_EQ(TryParsePixelText(QString::fromUtf8(c.Text), x), c.Pixels) << c.Text;
    if (c.Pixels) {
      EXPECT_FLOAT_EQ(x, c.PixelValue) << c.Text;
    }
  }
  // The alpha byte is dropped, not turned into a blank result: full alpha gives #336699, and an
  // alpha of zero still gives #FF0000. Hex letters are upper case.
  EXPECT_EQ(FormatHexColor(0xFF336699u), QStringLiteral("#336699"));
  EXPECT_EQ(FormatHexColor(0x00FF0000u), QStringLiteral("#FF0000"));
}

// ---- Inline-block row ----

const TRewriteCase kInlineBlocks[] = {
    {"TwoHalves", "<div id=c><div style='display:inline-block;width:50%'>a</div><div style='display:inline-block;width:50%'>b</div></div>",
     {"<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" style=\"width:100%;table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>",
      "<td style=\"vertical-align:top;width:50%;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "a</div></td><td style=\"vertical-align:top;width:50%;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "b</div></td></tr></table>"}},
    {"PercentWrap",
     "<div id=c><div style='display:inline-block;width:40%'>a</div><div style='display:inline-block;width:40%'>b</div>"
     "<div style='display:inline-block;width:40%'>c</div></div>",
     {"a</div></td><td", "b</div></td></tr><tr><td", "c</div></td></tr></table>"}},
    {"PercentJustFits",
     "<div id=c><div style='display:inline-block;width:50.25%'><p>a</p></div><div style='display:inline-block;width:50.25%'><p>b</p></div></div>",
     {"width:50.25%;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\"><div style=\"display:inline-block;width:50.25%;display:block !important;width:auto !important;",
      "a</p></div></td><td style=\"vertical-align:top;width:50.25%;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\"><div", "b</p></div></td></tr></table>"}},
    // A plain column keeps its tag, so its class rules still reach its text (not the row's
    // font-size:0) and the rules on its descendants still match; the cell owns the box.
    {"ColumnKeepsItsClassRules",
     "<style>.r{font-size:0}.k{display:inline-block;width:50%;font-size:14px;padding:4px}.k p{margin:0}</style>"
     "<div id=c class=r><div class=k><p>a</p></div><div class=k><p>b</p></div></div>",
     {"padding-bottom:4px;box-sizing:border-box;\"><div class=\"k\" style=\"display:block !important;width:auto !important;"
      "min-width:0 !important;max-width:none !important;margin:0 !important;padding:0 !important;float:none !important;\"><p>",
      "a</p></div></td><td", "b</p></div></td></tr></table>"}},
    {"PixelWrap",
     "<div id=c style='width:550px'><div style='display:inline-block;width:300px'>a</div><div style='display:inline-block;width:300px'>b</div></div>",
     {"<td style=\"vertical-align:top;width:300px;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "a</div></td></tr><tr><td", "b</div></td></tr></table>"}},
    {"BorderBoxPaddingDoesNotWrap",
     "<div id=c style='width:620px'><div style='display:inline-block;width:300px;padding:0 10px;box-sizing:border-box'>a</div>"
     "<div style='display:inline-block;width:300px;padding:0 10px;box-sizing:border-box'>b</div></div>",
     {"width:300px;box-sizing:border-box;padding-left:10px;padding-right:10px;padding-top:0;padding-bottom:0;box-sizing:border-box;\">", "a</div></td><td", "b</div></td></tr></table>"}},
    {"ContentBoxPaddingWraps",
     "<div id=c style='width:620px'><div style='display:inline-block;width:300px;padding:0 10px'>a</div>"
     "<div style='display:inline-block;width:300px;padding:0 10px'>b</div></div>",
     {"a</div></td></tr><tr><td", "b</div></td>"}},
    {"SeparatorSpanAutoWidth",
     "<div id=c style='text-align:center'><span style='display:inline-block'><a href='/a'>Home</a></span><span>|</span>"
     "<span style='display:inline-block'><a href='/b'>Shop</a></span></div>",
     {"<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" align=\"center\" style=\"width:auto;border-collapse:collapse;border-spacing:0;\"><tr>",
      "white-space:nowrap;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "Home", "|", "Shop", "</tr></table>"}},
    {"OneBoxDeclines", "<div id=c><div style='display:inline-block;width:50%'>a</div></div>", {}},
    {"DirectTextDeclines", "<div id=c>text<div style='display:inline-block'>a</div><div style='display:inline-block'>b</div></div>", {}},
    {"MixedInlineContentDeclines",
     "<div id=c><div style='display:inline-block'>a</div><p>block</p><div style='display:inline-block'>b</div></div>", {}},
    {"LeadingBlockDeclines",
     "<div id=c><p>block</p><div style='display:inline-block;width:50%'>a</div><div style='display:inline-block;width:50%'>b</div></div>", {}},
    {"HiddenAndScriptIgnored",
     "<div id=c><style>.x{}</style><div style='display:inline-block;width:50%'>a</div><div style='display:none'>h</div><script>1</script>"
     "<div style='display:inline-block;width:50%'>b</div></div>",
     {"a</div></td><td style=\"vertical-align:top;width:50%;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "b</div></td></tr>"}},
    {"DecoratedBoxKeepsItsTag",
     "<div id=c><div style='display:inline-block;width:50%;background-color:#eee;padding:5px'>a</div><div style='display:inline-block;width:50%'>b</div></div>",
     {"<td style=\"vertical-align:top;width:50%;padding-left:5px;padding-right:5px;padding-top:5px;padding-bottom:5px;box-sizing:border-box;\"><div style=",
      "a</div></td>"}},
    {"MarginsBecomePadding",
     "<div id=c><div style='display:inline-block;width:50%;margin:8px 0'>a</div><div style='display:inline-block;width:50%'>b</div></div>",
     {"padding-top:8px;padding-bottom:8px;padding-left:0;padding-right:0;box-sizing:border-box;\">"}},
    // A row's cells made inline blocks: their content goes in, never a second cell tag; pixel
    // widths keep the table at their sum; a fixed table's width is the room, not the window's.
    {"CellsOfPixels",
     "<table><tr id=c><td style='display:inline-block;width:200px'>a</td><td style='display:inline-block;width:200px'>b</td></tr></table>",
     {"role=\"presentation\" style=\"width:400px;border-collapse:collapse;", "<td style=\"vertical-align:top;width:200px;\">", "a</td><td",
      "b</td></tr></table>"}},
    {"PaddedCellsGainTheirPadding",
     "<style>td.c{display:inline-block;width:180px;padding:5px}</style><table width=600><tr id=c><td class=c>a</td><td class=c>b</td>"
     "<td class=c>c</td><td class=c>d</td></tr></table>",
     {"style=\"width:570px;", "width:190px;padding-left:5px;", "c</td></tr><tr><td"}},
    {"CellsWrapInTheWindow",
     "<table width='100%'><tr id=c><td style='display:inline-block;width:400px'>a</td><td style='display:inline-block;width:400px'>b</td></tr></table>",
     {"style=\"width:400px;", "a</td></tr><tr><td", "b</td></tr></table>"}},
    {"CellpaddingZeroStays",
     "<table cellpadding=0><tr id=c><td style='display:inline-block;width:100px'>a</td><td style='display:inline-block;width:100px;padding-top:3px'>b</td></tr></table>",
     {"width:100px;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "a</td>",
      "padding-top:3px;padding-left:0;padding-right:0;padding-bottom:0;box-sizing:border-box;\">", "b</td>"}},
    {"CentredCells",
     "<table><tr id=c style='text-align:center'><td style='display:inline-block;width:100px'>a</td><td style='display:inline-block;width:100px'>b</td></tr></table>",
     {"role=\"presentation\" align=\"center\" style=\"width:200px;"}},
    // Boxes capped below their percent ("width:100%;max-width:290px") are as wide as the cap: in
    // Chromium two of them stand centred in a 590 px row, 5 px in, not spread over it.
    {"CappedBoxesCentred",
     "<div id=c style='width:590px;text-align:center'><div style='display:inline-block;width:100%;max-width:290px'>a</div>"
     "<div style='display:inline-block;width:100%;max-width:290px'>b</div></div>",
     {"<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" align=\"center\" style=\"width:580px;",
      "<td style=\"vertical-align:top;width:290px;text-align:center;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "a</div></td><td", "b</div></td></tr></table>"}},
    {"PercentWithPixelCap",
     "<div id=c><div style='display:inline-block;width:100%;max-width:300px'>a</div><div style='display:inline-block;width:100%;max-width:300px'>b</div></div>",
     {"style=\"width:100%;border-collapse:collapse;", "<td style=\"vertical-align:top;width:300px;padding-left:0;padding-right:0;padding-top:0;padding-bottom:0;\">", "a</div></td><td"}},
    // Boxes wider than the row are each a full-width line of their own.
    {"HugePercentWidthIsTheRow",
     "<div id=c><div style='display:inline-block;width:99999%'>a</div><div style='display:inline-block;width:99999%'>b</div></div>",
     {"style=\"width:100%;table-layout:fixed;", "<tr><td style=\"vertical-align:top;width:100%;", "a</div></td></tr><tr><td style=\"vertical-align:top;width:100%;",
      "b</div></td></tr></table>"}},
    {"HugePercentCellAttribute",
     "<table><tr id=c><td width='99999%' style='display:inline-block'>a</td><td width='99999%' style='display:inline-block'>b</td></tr></table>",
     {"<tr><td style=\"vertical-align:top;width:100%;\">", "a</td></tr><tr><td style=\"vertical-align:top;width:100%;\">", "b</td></tr></table>"}},
    {"HugePercentAttributeOnADivIsNothing",
     "<div id=c><div width='99999%' style='display:inline-block'>a</div><div style='display:inline-block;width:50%'>b</div></div>",
     {"<tr><td style=\"vertical-align:top;padding-left:0;", "a</div></td><td style=\"vertical-align:top;width:50%;", "b</div></td></tr></table>"}},
};

// One test per row of the table above, so a case that fails its fatal check does not hide the ones
// after it.
class InlineBlockFallbackTest : public testing::TestWithParam<TRewriteCase> {};
// A line is filled until the next box no longer fits. Of three 40% boxes two make 80% and the
// third would make 120%, so it starts a new row, yet two of 50.25% (100.5%) still share one.
// Padding counts when it adds to the width: in 620 px two 300 px border boxes need 600 and fit,
// while content boxes with 10 px padding on each side need 640 and wrap.
TEST_P(InlineBlockFallbackTest, Rewrite)
{
  // The page is loaded at the default 600 px, the same figure that is handed to the builder below
  // as the room.
  TPage page;
  LoadPage(page, QString::fromUtf8(GetParam().Body));
  // Worked widths: cells of 180 px with 5 px padding are 190 px each, so three make a 570 px table
  // in a 600 px room and the fourth would need 760 and wraps. Boxes capped at 290 px make 580 px
  // in a 590 px row, so their table is 580 px wide and centred. A row with a width of its own is
  // measured against that, not against the 600.
  ExpectPieces(InlineBlockFallbackHtml(page.Node, page.Style, page.Sheet.get(), false, 600), GetParam().Pieces, GetParam().Name);
}
// Each generated name carries the case name, so it must be unique within kInlineBlocks.
INSTANTIATE_TEST_SUITE_P(LayoutRewrites, InlineBlockFallbackTest, testing::ValuesIn(kInlineBlocks),
                         [](const auto& I) { return std::string(I.param.Name); });

// The refusals of a builder column are diagnostics; a plain container writes none.
TEST(LayoutRewrites, InlineBlockRefusalsAreLogged)
{
  // Filled by the hook through a reference, so the hook has to be taken off again before this list
  // goes out of scope.
  QStringList lines;
  SetComponentLogHook([&lines](const QString& C, const QString& T) { lines << C + u':' + T; }, [] { return true; });
  // The first four bodies have a builder class and write one line each: a single box, one inline
  // box among three children, two inline boxes among three, and a row that is built. The fifth is
  // refused like the first but has an ordinary class, so it adds no line and the total is four.
  for (const char* body : {"<div id=c class='mj-column-per-50'><div style='display:inline-block'>a</div></div>",
                           "<div id=c class='mj-column-per-50'><div style='display:inline-block'>a</div><p>x</p><b>yy</b></div>",
                           "<div id=c class='mj-outlook-group-fix'><div style='display:inline-block'>a</div><p>x</p><div style='display:inline-block'>b</div></div>",
                           "<div id=c class='mj-column-per-50'><span style='display:inline-block'>a</span><span style='display:inline-block'>b</span></div>",
                           "<div id=c class='other'><div style='display:inline-block'>a</div></div>"}) {
    TPage page;
    LoadPage(page, QString::fromUtf8(body));
    // The returned HTML is not used, since the log lines are what is tested. The flag before the
    // width is true here, while the calls in the case table pass false.
    InlineBlockFallbackHtml(page.Node, page.Style, page.Sheet.get(), true, 600);
  }
  // Taken off before the first assertion: a fatal failure leaves the test at once, and the hook
  // would then keep a reference to a list that is gone.
  SetComponentLogHook(nullptr, nullptr);
  // The count is fatal because the checks below index the first four lines.
  ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("MAILHTML:inlineblock fallback skip visible=1 tag=div class=mj-column-per-50"));
  EXPECT_EQ(lines[1], QStringLiteral("MAILHTML:inlineblock fallback skip inline=1 visible=3 tag=div class=mj-column-per-50"));
  EXPECT_EQ(lines[2], QStringLiteral("MAILHTML:inlineblock fallback skip mismatch inline=2 visible=3 tag=div class=mj-outlook-group-fix"));
  // Only the start is compared, as the line goes on with a length that changes with the generated
  // HTML.
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("MAILHTML:inlineblock fallback build inline=2 visible=2 len="))) << lines[3].toStdString();
}

// ---- Flex row or column ----

struct TFlexCase {
  // Used as the test name as well, so it follows the same rules as the names of the other case
  // tables.
  const char* Name;
  const char* Body;
  // Goes to the sheet, to the root style and to the builder. Two cases use 620 and 619 to stand on
  // both sides of a limit: three 200 px items and two 10 px gaps need exactly 620 px, so at 619
  // the one-line form with nowrap is gone.
  float Viewport;
  // Fragments in order, as in the other tables; an empty list means the row must be refused.
  std::vector<const char*> Pieces;
  const char* Absent = nullptr;  // must not occur
};

// A blank cell that takes the free space of the row. It stands after the last item when an item
// has no width, and between items or before them for the other alignments. Zero font size and line
// height keep its no-break space from adding height.
#define FV_FLEX_CELL "<td style=\"width:100%;padding:0;font-size:0;line-height:0;\">&nbsp;</td>"
// The filler used when the items have widths of their own: without a width it takes what is left
// over and does not press on the sized cells. Several cases list it as absent to show that the
// other filler, or none, was chosen.
#define FV_END_FILLER "<td style=\"padding:0;font-size:0;line-height:0;\">&nbsp;</td>"
// The gap is written as width and min-width together, so that a neighbour with a percentage width
// cannot squeeze it below 10 px.
#define FV_GAP10 "<td style=\"width:10px;min-width:10px;padding:0;font-size:0;line-height:0;\">&nbsp;</td>"

// Six items are the most a row may hold, and a hidden item counts towards that. Growing items
// share the row by their factors: 1, 1 and 3 make five parts, so the cells get 20%, 20% and 60%,
// and no filler follows. A row that may wrap fills each line as far as the room goes: 140 + 10 +
// 140 is 290 of 300 px, so the third item starts a second line with the 10 px gap as a row between
// them.
const TFlexCase kFlex[] = {
    {"SixItems", "<div id=c style='display:flex'><i>1</i><i>2</i><i>3</i><i>4</i><i>5</i><i>6</i></div>", 600, {"<table role=\"presentation\"", ">6</i></td>"}},
    {"SevenItemsDecline", "<div id=c style='display:flex'><i>1</i><i>2</i><i>3</i><i>4</i><i>5</i><i>6</i><i>7</i></div>", 600, {}},
    {"TextBetweenDropped", "<div id=c style='display:flex'><i>1</i>loose<i>2</i></div>", 600, {">1</i></td><td", ">2</i></td>"}, "loose"},
    {"NotFlexDeclines", "<div id=c><i>1</i><i>2</i></div>", 600, {}},
    {"FitsOnOneLine",
     "<div id=c style='display:flex;gap:10px'><div style='width:200px'>a</div><div style='width:200px'>b</div><div style='width:200px'>c</div></div>", 620,
     {"<td style=\"padding:0;vertical-align:top;width:200px;white-space:nowrap;\">", FV_GAP10, "white-space:nowrap;\">", FV_GAP10, "white-space:nowrap;\">",
      ">c</div></td>" FV_END_FILLER "</tr></table>"}},
    {"TooWideWraps",
     "<div id=c style='display:flex;gap:10px'><div style='width:200px'>a</div><div style='width:200px'>b</div><div style='width:200px'>c</div></div>", 619,
     {"<td style=\"padding:0;vertical-align:top;width:200px;\">", ">c</div></td></tr></table>"}, "nowrap"},
    // An item narrower than its text wraps it inside its own width; the item beside still keeps its line.
    {"SizedItemWiderTextWraps",
     "<div id=c style='display:flex'><div style='width:100px'>one two three four five six seven eight</div><div style='width:100px'>b</div></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:100px;\"><div", "<td style=\"padding:0;vertical-align:top;width:100px;white-space:nowrap;\">"}},
    // Items packed at the start keep their own widths; the free space stays after the last.
    {"UnsizedItemKeepsItsWidth",
     "<div id=c style='display:flex'><div style='width:100px'>a</div><div>b</div></div>", 600, {">b</div></td>" FV_FLEX_CELL "</tr></table>"},
     FV_END_FILLER},
    // A row of a set height centres its items within it; a boxed item's box sits inside its cell,
    // which stretches to the row where the item keeps its own height.
    {"SetHeightRowCentres",
     "<div id=c style='display:flex;align-items:center;height:40px;box-sizing:border-box;padding:4px 0'><a href='x'>logo</a><div>menu</div></div>", 600,
     {"<table role=\"presentation\" style=\"width:100%;height:32px;", "<td style=\"padding:0;vertical-align:middle;white-space:nowrap;\"><a"}},
    {"SetHeightRowKeepsABoxedItemsOwnHeight",
     "<div id=c style='display:flex;align-items:center;height:40px'><a href='x'>logo</a><div style='border:1px solid #aaa;height:30px;"
     "box-sizing:border-box'>v</div></div>",
     600,
     {"style=\"width:100%;height:40px;", "<td style=\"padding:0;vertical-align:middle;white-space:nowrap;\"><div style=\"box-sizing:border-box;"
      "height:30px;border:1px solid #AAAAAA;\"><div"}},
    {"SpaceBetween",
     "<div id=c style='display:flex;gap:10px;justify-content:space-between'><div style='width:100px'>a</div><div style='width:100px'>b</div>"
     "<div style='width:100px'>c</div></div>",
     600, {"<tr><td style=\"padding:0;vertical-align:top;", ">a</div></td>" FV_GAP10 FV_FLEX_CELL "<td", ">b</div></td>" FV_GAP10 FV_FLEX_CELL "<td", ">c</div></td></tr></table>"},
     FV_END_FILLER},
    {"CentredImage",
     "<div id=c style='display:flex;justify-content:center'><img src='a.png' style='width:120px'></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:120px;text-align:center;\"><table role=\"presentation\" align=\"center\" width=\"120\" style=\"width:120px;",
      "<img src=\"a.png\" style=\"width:120px;vertical-align:middle;width:120px;margin-left:auto;margin-right:auto;\""}},
    {"RowMarginsBecomeSpacers",
     "<div id=c style='display:flex'><div style='margin:0 10px'>a</div><div>b</div></div>", 600,
     {"<td style=\"width:10px;min-width:10px;padding:0;font-size:0;line-height:0;\">&nbsp;</td><td", "<div style=\"margin:0 10px;margin-left:0;margin-right:0;\">",
      "</td><td style=\"width:10px;min-width:10px;padding:0;font-size:0;line-height:0;\">&nbsp;</td><td"}},
    {"ColumnWithGap",
     "<div id=c style='display:flex;flex-direction:column;gap:8px;align-items:center'><div style='margin:0 10px'>a</div><div>b</div></div>", 600,
     {"<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\"><tr><td style=\"padding:0;text-align:center;vertical-align:top;\">"
      "<div style=\"margin:0 10px\">",
      "</td></tr><tr><td style=\"height:8px;padding:0;font-size:0;line-height:0;\">&nbsp;</td></tr><tr><td", ">b</div></td></tr></table>"}},
    // The cell draws the item's box and holds its padding; the item inside draws neither again.
    {"BoxedItemDrawsItsBoxOnce",
     "<style>.bx{border:2px solid #888;padding:10px 6px;width:80px}</style><div id=c style='display:flex'><div class=bx>a</div><div>b</div></div>", 600,
     {"<td style=\"padding:10px 6px 10px 6px;vertical-align:top;width:80px;border:2px solid #888888;white-space:nowrap;\">",
      "<div class=\"bx\" style=\"height:auto;background:none;border:0;border-radius:0;padding:0;\">"}},
    {"HiddenItemCounts", "<div id=c style='display:flex'><i>1</i><i>2</i><i>3</i><i>4</i><i>5</i><i>6</i><i style='display:none'>7</i></div>", 600, {}},
    {"LoneHiddenItem", "<div id=c style='display:flex'><i style='display:none'>1</i></div>", 600, {}},
    {"DecoratedItem",
     "<div id=c style='display:flex;align-items:flex-end'><div style='background-color:red;border:2px solid rgba(0,0,0,0);border-radius:4px;height:30px'>a</div>"
     "<div style='border:1px solid #00f;overflow:hidden'>b</div></div>",
     600,
     {"<td style=\"padding:0;vertical-align:bottom;height:30px;background-color:#FF0000;border-radius:4px;white-space:nowrap;\">",
      "<td style=\"padding:0;vertical-align:bottom;border:1px solid #0000FF;overflow:hidden;white-space:nowrap;\">"}},
    // One item with content beside hidden or empty ones has nothing to arrange when it starts
    // the row or spans it; centred or at the end, its table places it.
    {"LoneFullWidthItemDeclines",
     "<div id=c style='display:flex;justify-content:center;background:#fff'><div style='width:100%'><h1>t</h1><p>x</p></div>"
     "<div style='display:none'>side</div><div></div></div>",
     600, {}},
    {"LoneLongTextItemDeclines",
     "<div id=c style='display:flex;justify-content:flex-end'><div>words and words and words and words</div><div></div></div>", 60, {}},
    {"LoneStartItemDeclines", "<div id=c style='display:flex;gap:10px'><a href='x'><img src='a.png' style='width:20px'></a><div></div></div>", 600, {}},
    {"LoneCentredItemKeepsTable", "<div id=c style='display:flex;justify-content:center'><div>a</div><div></div></div>", 600,
     {FV_FLEX_CELL "<td", "a</div></td><td"}},
    {"PaintedEmptyItemCounts", "<div id=c style='display:flex'><div>a</div><div style='width:4px;background:red'></div></div>", 600,
     {"a</div></td><td", "background-color:#FF0000;"}},
    // Controls are items like any other; they keep their ids, by which they are drawn from the
    // form state.
    {"FormControlsInARow", "<div id=c style='display:flex'><a href='x'>logo</a><form><input name=q><input type=submit></form></div>", 600,
     {"logo</a></td><td style=\"padding:0;vertical-align:top;white-space:nowrap;\"><form><input name=\"q\" data-omb-layout-source-id=\"",
      "\"><input type=\"submit\" data-omb-layout-source-id=\"", "</form></td>" FV_FLEX_CELL "</tr></table>"}},
    // A control's border from a rule through the row's ancestors goes along inline.
    {"ControlKeepsAncestorRulesBorder",
     "<style>#c .s input{border:0}</style><div id=c style='display:flex'><a href='x'>logo</a><form class=s><input name=q></form></div>", 600,
     {"<input name=\"q\" style=\"border:0;\" data-omb-layout-source-id=\""}},
    // Sides of their own colours go each with its own: the python docs' Go button shows its left
    // side only, the search box's border through the others.
    {"ControlKeepsAncestorRulesSideColours",
     "<style>#c .s input{border:1px solid transparent;border-left-color:#a9a9a9}</style><div id=c style='display:flex'><a href='x'>logo</a>"
     "<form class=s><input type=submit value=Go></form></div>",
     600, {"border-color:rgba(0,0,0,0) rgba(0,0,0,0) rgba(0,0,0,0) rgba(169,169,169,1);\" data-omb-layout-source-id=\""}},
    // So does a picture's size in pixels from such a rule (the python docs' 20 px logo).
    {"PictureKeepsAncestorRulesSize",
     "<style>#c img{width:20px;height:auto}</style><div id=c style='display:flex'><a href='x'><img src='a.png'></a><div>b</div></div>", 600,
     {"<img src=\"a.png\" style=\"width:20px;\""}},
    // The table is a document of its own: what rules through the row's ancestors give the items'
    // content (a menu's links made padded blocks) goes inline, and the item's own box too.
    {"ItemsKeepAncestorRulesDisplayAndBox",
     "<style>nav a{color:#fff;display:block;padding:8px}nav li{margin:0 4px}</style><nav><ul id=c style='display:flex;margin:0'>"
     "<li><a href='#'>Home</a></li><li><a href='#'>Docs</a></li></ul></nav>",
     600,
     {"<li style=\"--fv-sheet:1;margin-top:0px;margin-right:4px;margin-bottom:0px;margin-left:4px;--fv-sheet:0;margin-left:0;margin-right:0;\">"
      "<a href=\"#\" style=\"display:block;--fv-sheet:1;padding-top:8px;padding-right:8px;padding-bottom:8px;padding-left:8px;--fv-sheet:0;"
      "--fv-sheet:1;color:#ffffff;--fv-sheet:0;\">",
      "Home</a></li>", "<a href=\"#\" style=\"display:block;--fv-sheet:1;padding-top:8px;", "Docs</a></li>"}},
    // A control item paints its own box: its cell carries none.
    {"ControlItemsCellHasNoBox",
     "<div id=c style='display:flex;align-items:center;height:40px'><input name=q style='border:1px solid red'>"
     "<input type=submit value=Go style='background:#eee'></div>",
     600, {"white-space:nowrap;\"><input name=\"q\"", "white-space:nowrap;\"><input type=\"submit\""}, "#EEEEEE"},
    // A wrapping row that needs two lines is a table of lines, each a row of cells filled as far
    // as the room goes (here 140 + 10 + 140 of 300 px), the gap between the lines.
    {"WrappingRowBreaksIntoLines",
     "<div id=c style='display:flex;flex-wrap:wrap;width:300px;gap:10px;background:#eee'><div style='width:140px'>a</div>"
     "<div style='width:140px'>b</div><div style='width:140px'>c</div></div>",
     600,
     {"<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\"><tr><td style=\"padding:0;\"><table role=\"presentation\"",
      ">a</div></td>" FV_GAP10 "<td style=\"padding:0;vertical-align:top;width:140px;white-space:nowrap;\">", ">b</div></td>" FV_END_FILLER "</tr></table></td></tr>"
      "<tr><td style=\"height:10px;padding:0;font-size:0;line-height:0;\">&nbsp;</td></tr><tr><td style=\"padding:0;\"><table role=\"presentation\"",
      ">c</div></td></tr></table></td></tr></table>"}},
    // A line that cannot hold even its one item has no table: the row is refused.
    {"WrappingRowOfAnItemWiderThanTheRoomDeclines",
     "<div id=c style='display:flex;flex-wrap:wrap;width:300px'><div style='width:140px'>a</div><div style='width:400px'>b</div></div>", 600, {}},
    {"WrappingRowThatFitsKeepsTable",
     "<div id=c style='display:flex;flex-wrap:wrap;width:300px;background:#eee'><div style='width:140px'>a</div>"
     "<div style='width:140px'>b</div></div>",
     600, {"<div style=\"width:140px", "<div style=\"width:140px"}},
    {"ImageBesideFullWidthItemKeepsTable", "<div id=c style='display:flex'><div style='width:100%'>a</div><img src='a.png'></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:100%;", "<img src=\"a.png\""}},
    // Growing items take the free space: no filler, their cells share the width.
    {"GrowingItemTakesFreeSpace",
     "<div id=c style='display:flex;justify-content:center'><div>logo</div><div style='flex:1 1 auto'>search</div></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:36px;white-space:nowrap;\"><div>", "logo</div></td><td style=\"padding:0;vertical-align:top;width:100%;white-space:nowrap;\"><div"},
     FV_FLEX_CELL},
    {"GrowFactorsShareTheRow",
     "<div id=c style='display:flex;gap:10px'><div style='flex:1;width:100px'>a</div><div style='flex:1'>b</div><div style='flex:3'>c</div></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:20%;white-space:nowrap;\"><div style=\"flex:1;width:100px;box-sizing:border-box;width:100%;\">",
      FV_GAP10 "<td style=\"padding:0;vertical-align:top;width:20%;", FV_GAP10 "<td style=\"padding:0;vertical-align:top;width:60%;"},
     FV_END_FILLER},
    // A search field with a width of its own still takes the row up to its button.
    {"SizedGrowerTakesTheFreeSpace",
     "<div id=c style='display:flex'><input style='width:40px;flex:1 1 auto'><input type=submit value=Go></div>", 600,
     {"<td style=\"padding:0;vertical-align:top;width:100%;", "box-sizing:border-box;width:100%;"},
     "width:40px;\">"},
    // An item that is a flex row itself gets a table of its own inside its element, whose box
    // stays with the outer cell: its field stretches to its button.
    {"FlexItemHoldsItsOwnTable",
     "<div id=c style='display:flex;align-items:center;height:40px'><div style='width:20px'>a</div><form class=s style='display:flex;"
     "flex:1 1 auto;border:1px solid #999;height:30px;align-items:center'><input name=q style='flex:1 1 auto;width:40px'>"
     "<input type=submit value=Go></form></div>",
     600,
     {"<div style=\"height:30px;border:1px solid #999999;\"><form class=\"s\"", "border:0;border-radius:0;\"><table role=\"presentation\"",
      "<td style=\"padding:0;vertical-align:middle;width:100%;white-space:nowrap;\"><input name=\"q\"", "value=\"Go\"", "</tr></table></form></div></td>"}},
    // A bar ruled below only: its row loses just that side. The switcher's margin is a spacer that
    // a percentage cell cannot squeeze, and the cell round the inner row does not forbid wrapping
    // (that would make the whole inner table the cell's minimum).
    {"BarWithSwitcherAndSearchRow",
     "<div id=c style='display:flex;align-items:center;height:40px;box-sizing:border-box;border-bottom:1px solid #ddd'>"
     "<div style='flex:0 1 0;margin-right:16px;border:1px solid #a8a8a8;height:30px;padding:0 7px 0 5px'></div>"
     "<form style='display:flex;flex:1 1 auto;height:30px;align-items:center'><input name=q style='flex:1 1 auto;width:40px'>"
     "<input type=submit value=Go></form></div>",
     600,
     {"style=\"width:100%;height:39px;", "<td style=\"width:16px;min-width:16px;padding:0;font-size:0;line-height:0;\">&nbsp;</td>",
      "<td style=\"padding:0;vertical-align:middle;width:100%;\"><div"}},
    // Widths past the row's: the item's cell takes the row, the item beside keeps its own.
    {"HugePercentItemTakesTheRow", "<div id=c style='display:flex'><div style='width:99999%'>a</div><div>b</div></div>", 600,
     {"<tr><td style=\"padding:0;vertical-align:top;width:100%;white-space:nowrap;\">", ">a</div></td><td style=\"padding:0;vertical-align:top;white-space:nowrap;\">",
      ">b</div></td>"}},
    {"HugePercentAttributes", "<div id=c style='display:flex'><table width='99999%'><tr><td>a</td></tr></table><img src='a.png' width='99999%'></div>", 600,
     {"<tr><td style=\"padding:0;vertical-align:top;width:100%;", ">a</td>", "<img src=\"a.png\"", "style=\"vertical-align:middle;width:100%;\">"}},
    {"HugePercentRowIsTheWindow", "<div id=c style='display:flex;width:99999%'><div>a</div><div>b</div></div>", 600,
     {"<table role=\"presentation\" style=\"width:100%;", ">a</div></td><td", ">b</div></td>"}, "99999"},
};

// Has a case type of its own because flex cases also need a window width and a text that must be
// missing.
class FlexFallbackTest : public testing::TestWithParam<TFlexCase> {};
// Runs two checks for each case: the expected fragments in order, and then the one text that may
// not occur anywhere in the output.
TEST_P(FlexFallbackTest, Rewrite)
{
  TPage page;
  // The viewport replaces the default 600 here, or the cases at 620, 619 and 60 px would be styled
  // for another window than the one they are built for.
  LoadPage(page, QString::fromUtf8(GetParam().Body), GetParam().Viewport);
  // A row with a set width is filled against that width, while one without it is measured against
  // the viewport passed here.
  const QString out = BuildFlexFallbackTable(page.Node, page.Style, page.Sheet.get(), GetParam().Viewport);
  ExpectPieces(out, GetParam().Pieces, GetParam().Name);
  // Ordered fragments may have anything between them, so they cannot show that something is
  // missing. This check does, for example that a row with one kind of filler does not hold the
  // other kind as well.
  if (GetParam().Absent) {
    EXPECT_FALSE(out.contains(QString::fromUtf8(GetParam().Absent))) << GetParam().Name << ": " << out.toStdString();
  }
}
// Instantiates the suite over kFlex; the lambda hands the case name to googletest as the test
// suffix.
INSTANTIATE_TEST_SUITE_P(LayoutRewrites, FlexFallbackTest, testing::ValuesIn(kFlex), [](const auto& I) { return std::string(I.param.Name); });

// Growers with widths of their own, judged by Chromium: each row is laid out once as flex and once
// as the fallback table, both in a 600 px box, and every item must come out as wide in both.
TEST(LayoutRewrites, GrowersWithWidthsMatchChromium)
{
  // The container has id c, which LoadPage looks for, and the measured items have a, b and d. A
  // row need not use all three: the nested ones mark just the field and the button of the inner
  // row.
  const char* const rows[] = {
      "<div id=c style='display:flex;gap:10px'><div id=a style='flex:1;width:100px'>a</div><div id=b style='flex:1'>b</div>"
      "<div id=d style='flex:3'>c</div></div>",
      "<div id=c style='display:flex'><input id=a style='width:40px;flex:1 1 auto'><input id=b type=submit value=Go></div>",
      "<div id=c style='display:flex;gap:4px'><span id=a>Find</span><input id=b style='width:30%;flex-grow:1'></div>",
      // A flex row inside the row: its field takes what its button leaves.
      "<div id=c style='display:flex'><div style='width:60px'>x</div><div style='display:flex;flex:1 1 auto'>"
      "<input id=b style='width:40px;flex:1 1 auto'><input id=d type=submit value=Go></div></div>",
      // Its padding stays inside it (the python docs' search form): the field is narrower by it.
      "<div id=c style='display:flex'><div style='width:60px'>x</div><div style='display:flex;flex:1 1 auto;padding:0 0 0 7px'>"
      "<input id=b style='width:40px;flex:1 1 auto'><input id=d type=submit value=Go></div></div>",
  };
  for (const char* row : rows) {
    TPage page;
    LoadPage(page, QString::fromUtf8(row), 600);
    // Built for the same 600 px that the two boxes below have, so a difference in width comes from
    // the rewrite and not from the room.
    const QString table = BuildFlexFallbackTable(page.Node, page.Style, page.Sheet.get(), 600);
    // A refused row would leave an empty second box with nothing to compare.
    ASSERT_FALSE(table.isEmpty()) << row;
    // The generated cells have no padding of their own: the widths agree to within a pixel.
    const double slack = 1.0;
    // The original stands first and the rewrite second, and the script relies on that: index 0 is
    // the flex width and index 1 the table width.
    const QString body = QStringLiteral("<div style='width:600px'>") + QString::fromUtf8(row) + QStringLiteral("</div><div style='width:600px'>") +
                         table + QStringLiteral("</div>");
    // The page holds each id twice, once per box. The attribute selector finds both, where a
    // lookup by id would return the first alone. An id that does not occur exactly twice is passed
    // over, which covers the ids a row does not use. The window is 800 px wide, so the 600 px
    // boxes are not cut down by the body's margins.
    const QStringList widths = FvTestChromiumRun(body, QStringLiteral(R"JS(
      for (const id of ['a', 'b', 'd']) {
        const all = document.querySelectorAll('[id=' + id + ']');
        if (all.length == 2) fvOut.push(id + ' ' + all[0].getBoundingClientRect().width + ' ' + all[1].getBoundingClientRect().width);
      }
    )JS"), 800);
    // An empty answer counts as a missing browser and not as a mismatch.
    if (widths.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    for (const QString& w : widths) {
      const QStringList f = w.split(u' ');
      // A line is the id, the width as flex and the width as table. All three must be there before
      // the last two are read as numbers.
      ASSERT_EQ(f.size(), 3) << w.toStdString();
      // The widths are compared unrounded, so the slack of one pixel allows for fractions from the
      // two layouts.
      EXPECT_NEAR(f[1].toDouble(), f[2].toDouble(), slack) << row << ": item " << f[0].toStdString() << "\n" << table.toStdString();
    }
  }
}

// New declarations go behind the existing ones, so they win on a clash. A missing semicolon is put
// in between, and one that is there is not doubled. A tag without a style gets the attribute after
// its others, and empty HTML stays empty. The inner text is left as it was.
TEST(LayoutRewrites, FirstTagStyleAppends)
{
  const struct {
    const char* Html;
    const char* Expected;
  } cases[] = {
      {"<div style=\"color:red\">x</div>", "<div style=\"color:red;margin:0;\">x</div>"},
      {"<div style=\"color:red;\">x</div>", "<div style=\"color:red;margin:0;\">x</div>"},
      {"<div class=\"k\">x</div>", "<div class=\"k\" style=\"margin:0;\">x</div>"},
      {"<img src=\"a\">", "<img src=\"a\" style=\"margin:0;\">"},
      {"", ""},
  };
  // Each round appends the same single declaration, so the expected text differs from the input by
  // that and the joining semicolon or new attribute alone.
  for (const auto& c : cases)
    EXPECT_EQ(AppendToFirstTagStyle(QString::fromUtf8(c.Html), QStringLiteral("margin:0;")).toStdString(), c.Expected) << c.Html;
  // A width of zero gives no cell at all, so callers can add the result without testing the gap
  // first.
  EXPECT_EQ(SpacerCellHtml(0), QString());
  // A gap below one pixel is raised to 1 px and does not vanish, and 2.5 comes out as 2: the
  // written width is a whole number.
  EXPECT_EQ(SpacerCellHtml(0.4f), QStringLiteral("<td style=\"width:1px;min-width:1px;padding:0;font-size:0;line-height:0;\">&nbsp;</td>"));
  EXPECT_EQ(SpacerCellHtml(2.5f), QStringLiteral("<td style=\"width:2px;min-width:2px;padding:0;font-size:0;line-height:0;\">&nbsp;</td>"));
}

// The fragment counts when one inline-block row is all that it shows. Wrappers round the row do
// not matter and a hidden paragraph is ignored, but a visible paragraph beside the row makes the
// call refuse.
TEST(LayoutRewrites, FragmentTakesTheSoleInlineBlockRow)
{
  // The second box is an inline block only through the class rule in the style text passed to the
  // call. Without that sheet the row would have one box and nothing would be found.
  const char* row = "<div><div style='display:inline-block;width:50%'>a</div><div class=k>b</div></div>";
  const struct {
    const char* Name;
    QString Html;
    // The first case passes 0 and must still find its row, so a width of zero is no reason to
    // refuse.
    float Width;
    bool Found;
  } cases[] = {
      {"SoleRow", QStringLiteral("<div><div>") + QString::fromUtf8(row) + QStringLiteral("</div></div>"), 0, true},
      {"BesideParagraph", QStringLiteral("<div><p>text</p>") + QString::fromUtf8(row) + QStringLiteral("</div>"), 600, false},
      {"BesideHiddenParagraph", QStringLiteral("<div><p style='display: none'>text</p>") + QString::fromUtf8(row) + QStringLiteral("</div>"), 600, true},
      {"Blank", QStringLiteral("  "), 600, false},
  };
  for (const auto& c : cases) {
    // Starts with leftover text so that a refusal has to clear it; a caller must not find an
    // earlier result in the string.
    QString result = QStringLiteral("stale");
    EXPECT_EQ(TryInlineBlockFallbackFragment(c.Html, c.Width, QStringLiteral("<style>.k{display:inline-block;width:50%}</style>"), result), c.Found) << c.Name;
    // The marker proves that the text is a rewritten row, where the return value alone would not.
    EXPECT_EQ(result.contains(QStringLiteral("data-htmlviewer-inlineblock-fallback=\"1\"")), c.Found) << c.Name;
    // A refusal must leave an empty string and not merely one without the marker.
    if (!c.Found) {
      EXPECT_TRUE(result.isEmpty()) << c.Name;
    }
  }
}

// ---- Through the walk ----

// The row blocks' cells; the rewrites turn each shape into one row of cells.
QString RowCells(const QString& ABody, float AWidth = 600)
{
  // Renders the table rows of a whole layout as one string: cells are joined by a bar and rows by
  // a slash, so "a|b / c" is a row of two cells and a row of one. An empty string means the walk
  // made no table rows.
  QStringList rows;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(QStringLiteral("<!doctype html><body>") + ABody + QStringLiteral("</body>"), AWidth, 0, QString())) {
    // Blocks of other kinds are passed over, so text laid out as ordinary paragraphs does not show
    // in the result.
    if (b.Kind != mlbTableRow) continue;
    QStringList cells;
    for (const THtmlLayoutCell& c : b.CellItems) cells << c.Text;
    rows << cells.join(u'|');
  }
  return rows.join(QStringLiteral(" / "));
}

// Goes through BuildHtmlLayout instead of calling a builder, so it shows that the walk picks the
// rewrite by itself and lays out what came back.
TEST(LayoutRewrites, TheWalkLaysOutTheRewrites)
{
  // Three 40% boxes give "a|b / c", since 120% does not fit on one line. The lone table cell is
  // refused, so its text stays out of the table rows and the expected string is empty.
  const struct {
    const char* Name;
    const char* Body;
    const char* Rows;
  } cases[] = {
      {"CssTable", "<div style='display:table'><div style='display:table-cell'>left</div><div style='display:table-cell'>right</div></div>", "left|right"},
      {"InlineBlocks", "<div><div style='display:inline-block;width:50%'>one</div><div style='display:inline-block;width:50%'>two</div></div>", "one|two"},
      {"InlineBlocksWrap",
       "<div><div style='display:inline-block;width:40%'>a</div><div style='display:inline-block;width:40%'>b</div><div style='display:inline-block;width:40%'>c</div></div>",
       "a|b / c"},
      {"DeclinedCssTableWalksChildren", "<div style='display:table'><div style='display:table-cell'>only</div></div>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RowCells(QString::fromUtf8(c.Body)).toStdString(), c.Rows) << c.Name;
}

// Widths far past the window's through the walk, at both widths: every block and cell stays
// within the window and each text arrives once.
TEST(LayoutRewrites, HugePercentWidthsStayWithinTheWindow)
{
  // One body for each kind of row: CSS table, inline blocks in a div, inline-block cells and flex.
  // Each has the words alpha and beta once, in different boxes. Taken literally, 99999% of a 600
  // px window would be 599994 px.
  const char* bodies[] = {
      "<div style='display:table;width:99999%'><div style='display:table-cell;width:99999%'>alpha</div><div style='display:table-cell' width='99999%'>beta</div></div>",
      "<div><div style='display:inline-block;width:99999%'>alpha</div><div style='display:inline-block;width:99999%'>beta</div></div>",
      "<table><tr><td width='99999%' style='display:inline-block'>alpha</td><td width='99999%' style='display:inline-block'>beta</td></tr></table>",
      "<div style='display:flex;width:99999%'><div style='width:99999%'>alpha</div><table width='99999%'><tr><td>beta</td></tr></table></div>",
  };
  const auto count = [](const QString& AText, const QString& AWord) { return int(AText.count(AWord)); };
  for (const float width : {600.f, 320.f})
    for (const char* body : bodies) {
      const QString page = QStringLiteral("<!doctype html><body>") + QString::fromUtf8(body) + QStringLiteral("</body>");
      int alpha = 0, beta = 0;
      for (const THtmlLayoutBlock& b : BuildHtmlLayout(page, width, 0, QString())) {
        // Preferred, least and greatest width are checked together, since any one of them beyond
        // the window could stretch the layout. Zero is allowed.
        for (const float w : {b.WidthPx, b.MinWidthPx, b.MaxWidthPx}) EXPECT_TRUE(std::isfinite(w) && w >= 0 && w <= width) << body << " " << w;
        // Percentages are kept apart from pixels and have a limit of their own, so an unclamped
        // 99999 shows here even when the pixel widths are within bounds.
        for (const float p : {b.WidthPercent, b.MinWidthPercent, b.MaxWidthPercent}) EXPECT_TRUE(p >= 0 && p <= 100) << body << " " << p;
        // A flex row arrives as one block with its table in NestedHtml, so the words are looked
        // for there as well as in the block's text.
        const QString own = HtmlLayoutBlockText(b) + b.NestedHtml;
        alpha += count(own, QStringLiteral("alpha"));
        beta += count(own, QStringLiteral("beta"));
        for (const THtmlLayoutCell& c : b.CellItems) {
          for (const float w : {c.WidthPx, c.MinWidthPx, c.MaxWidthPx}) EXPECT_TRUE(std::isfinite(w) && w >= 0 && w <= width) << body << " " << w;
          for (const float p : {c.WidthPercent, c.MinWidthPercent, c.MaxWidthPercent}) EXPECT_TRUE(p >= 0 && p <= 100) << body << " " << p;
          // The first of the three that is not empty is used, so that a cell holding its content
          // in more than one form does not have its words counted twice.
          const QString text = !c.Text.isEmpty() ? c.Text : !c.NestedHtml.isEmpty() ? c.NestedHtml : c.ContentHtml;
          alpha += count(text, QStringLiteral("alpha"));
          beta += count(text, QStringLiteral("beta"));
        }
      }
      // Exactly one: 0 means that the rewrite lost the text, and 2 that it was laid out both as
      // rewritten and as original.
      EXPECT_EQ(alpha, 1) << width << " " << body;
      EXPECT_EQ(beta, 1) << width << " " << body;
    }
}

// A sheet rule that makes a menu's cells inline blocks ("table.menu td") reaches the cells of
// the table the rewrite made too: that table is laid out once, not rewritten again and again
// until the walk's depth limit (48 nested tables, seconds for one menu).
TEST(LayoutRewrites, ARewriteIsNotRewrittenAgain)
{
  // The rule selects by the class of the outer table, so cells of a table placed inside that one
  // match it too.
  const QString html = QStringLiteral(
      "<!doctype html><html><head><style>table.menu td{display:inline-block}</style></head><body>"
      "<table class=menu><tr><td>Returns</td><td>Help</td></tr></table></body></html>");
  int deepest = 0, rows = 0;
  QString text;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 320, 0, QString())) {
    // Counts the table steps in the block's path, which is how deeply the block is nested in
    // tables. It is taken before the filter below, so blocks that are not rows count as well.
    deepest = std::max(deepest, int(b.SourceNodePath.count(QLatin1String("table["))));
    if (b.Kind != mlbTableRow) continue;
    ++rows;
    for (const THtmlLayoutCell& c : b.CellItems) text += c.Text + u'|';
  }
  // Both cells must come out in a single row, which also shows that the menu was not laid out a
  // second time.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(text.toStdString(), "Returns|Help|");
  // Two levels are allowed: the menu's own table and the one the rewrite put inside it. A third
  // would mean that the rewrite had been rewritten.
  EXPECT_LE(deepest, 2);
}

// A flex row of the walk becomes one container block carrying the flex table; seven items keep
// the ordinary walk, each item a block of its own.
TEST(LayoutRewrites, TheWalkBoxesFlexRowsAsTables)
{
  // Puts the items into the same flex container each time, with a 10 px gap and a 600 px window,
  // so the three parts of this test differ in the items alone.
  const auto walk = [](const QString& AItems) {
    return BuildHtmlLayout(QStringLiteral("<!doctype html><body><div style='display:flex;gap:10px'>") + AItems +
                               QStringLiteral("</div></body>"),
                           600, 0, QString());
  };
  const QList<THtmlLayoutBlock> row = walk(QStringLiteral("<div>left</div><div>right</div>"));
  // Fatal, because the next lines read the first block.
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0].Kind, mlbContainer);
  // Refers into the list held by row, which lives until the end of the test.
  const QString& html = row[0].NestedHtml;
  EXPECT_TRUE(html.startsWith(QStringLiteral("<table role=\"presentation\" style=\"width:100%;"))) << html.toStdString();
  // One table tag in total: the row is a single flat table, with no further table inside an item's
  // cell.
  EXPECT_EQ(html.count(QStringLiteral("<table")), 1) << html.toStdString();
  // The container's gap of 10 px shows up as one spacer cell between the items.
  EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"width:10px;min-width:10px;padding:0;font-size:0;line-height:0;\">&nbsp;</td>"))) << html.toStdString();
  EXPECT_LT(html.indexOf(QStringLiteral(">left<")), html.indexOf(QStringLiteral(">right<"))) << html.toStdString();

  // One more than the six items a flex row may have, numbered so that a lost or moved item shows
  // in the joined text.
  QString seven;
  for (int i = 1; i <= 7; ++i) seven += QStringLiteral("<div>w%1</div>").arg(i);
  QStringList texts;
  // Without the rewrite there must be no container block and no nested HTML, and the seven texts
  // come back as blocks in source order.
  for (const THtmlLayoutBlock& b : walk(seven)) {
    EXPECT_NE(b.Kind, mlbContainer);
    EXPECT_TRUE(b.NestedHtml.isEmpty()) << b.NestedHtml.toStdString();
    texts << HtmlLayoutBlockText(b).trimmed();
  }
  EXPECT_EQ(texts.join(u' ').toStdString(), "w1 w2 w3 w4 w5 w6 w7");

  // A page's main column beside its hidden sidebar keeps the ordinary walk.
  QStringList kinds;
  // The main column is the one item with content beside a hidden and an empty one, and it spans
  // the row, so there is nothing to set side by side and the row is refused.
  for (const THtmlLayoutBlock& b : walk(QStringLiteral("<div style='width:100%'><h1>Title</h1><p>Body</p></div><div style='display:none'>side</div><div></div>"))) {
    EXPECT_NE(b.Kind, mlbContainer) << HtmlLayoutBlockText(b).toStdString();
    // The list holds block texts, not kinds. Blank blocks are left out, so the result reads "Title
    // Body" whatever empty blocks the walk adds.
    if (!HtmlLayoutBlockText(b).trimmed().isEmpty()) kinds << HtmlLayoutBlockText(b).trimmed();
  }
  EXPECT_EQ(kinds.join(u' ').toStdString(), "Title Body");
}

// The inline-block rows the rewrite refuses keep the ordinary walk and every word of it, in
// order, at both widths: text between the boxes stays paragraphs of its own, and of a box
// holding a row only that inner row becomes a table (keyed below the box), never the outer.
TEST(LayoutRewrites, DeclinedInlineBlockRowsKeepTheirTextInTheWalk)
{
  // Texts is the full expected reading order joined by bars. Rows is the beginning of the one
  // table key expected, or empty where no table may appear.
  const struct {
    const char* Name;
    const char* Body;
    const char* Texts;
    const char* Rows;
  } cases[] = {
      {"MixedInlineContent", "<div><div style='display:inline-block'>alpha</div> loose words <div style='display:inline-block'>beta</div></div>",
       "alpha|loose words|beta", ""},
      {"NestedInlineBlockRow",
       "<div><div style='display:inline-block'><div style='display:inline-block'>alpha</div><div style='display:inline-block'>beta</div></div></div>",
       "alpha|beta", "html[0]/body[1]/div[0]/div[0]/"},
  };
  // Both widths are run because the room decides how inline blocks wrap, while a refusal and the
  // order of the text must not depend on it.
  for (const float width : {600.f, 320.f})
    for (const auto& c : cases) {
      QStringList texts, rows;
      const QString page = QStringLiteral("<!doctype html><body>") + QString::fromUtf8(c.Body) + QStringLiteral("</body>");
      for (const THtmlLayoutBlock& b : BuildHtmlLayout(page, width, 0, QString())) {
        EXPECT_NE(b.Kind, mlbContainer) << c.Name;
        // The block's own text is taken first and then its cells, so paragraphs and table rows are
        // gathered into one list in layout order.
        if (!HtmlLayoutBlockText(b).trimmed().isEmpty()) texts << HtmlLayoutBlockText(b).trimmed();
        for (const THtmlLayoutCell& cell : b.CellItems) texts << cell.Text.trimmed();
        // One entry per table row, not per table, so a table of two rows would add its key twice
        // and fail the count of one below.
        if (b.Kind == mlbTableRow) rows << b.TableKey;
      }
      EXPECT_EQ(texts.join(u'|').toStdString(), c.Texts) << c.Name << " at " << width;
      // An empty expectation is checked on its own, since every key starts with the empty string
      // and the prefix test would prove nothing.
      if (!*c.Rows) {
        EXPECT_TRUE(rows.isEmpty()) << c.Name << " at " << width << ": " << rows.join(u' ').toStdString();
      } else {
        // Exactly one row at either width: alpha and beta have to share it. The check is fatal
        // because the key is read next.
        ASSERT_EQ(rows.size(), 1) << c.Name << " at " << width;
        // The prefix is the path of the box that holds the inner row, down to its slash. A table
        // made for the outer div would have a key that leaves this path after the first div.
        EXPECT_TRUE(rows[0].startsWith(QString::fromUtf8(c.Rows))) << c.Name << " at " << width << ": " << rows[0].toStdString();
      }
    }
}

// Removes comments from the generated HTML before it is compared. The match is the shortest one,
// so two comments in a row do not take the content between them along, and without a
// dot-matches-all option each comment has to lie on one line.
const QRegularExpression kComment(QStringLiteral("<!--.*?-->"));

// The children around a flex child keep their places, the hidden ones left out.
TEST(LayoutRewrites, CellFlexFallbackKeepsChildOrder)
{
  TPage page;
  // The cell mixes a hidden element, bare text, two flex rows, an ordinary element and a trailing
  // blank, so each kind of child stands next to a rewritten one.
  LoadPage(page, QStringLiteral("<table><tr><td id=c><s style='display:none'>gone</s>a<div style='display:flex'><i>x</i><i>y</i></div>"
                                "<u>tail</u><div style='display:flex'><i>p</i><i>q</i></div> </td></tr></table>"));
  const QString out = BuildCellFlexFallbackHtml(page.Node, page.Style, page.Sheet.get(), 600).remove(kComment);
  // The bare letter comes first and the table directly after it, so the hidden element left
  // nothing behind, not even an empty tag.
  EXPECT_TRUE(out.startsWith(QStringLiteral("a<table "))) << out.toStdString();
  // The output ends with the second table although a blank follows it in the source: the trailing
  // blank is not written.
  EXPECT_TRUE(out.endsWith(QStringLiteral("</tr></table>"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("gone"))) << out.toStdString();
  const qsizetype x = out.indexOf(QStringLiteral(">x</i>")), tail = out.indexOf(QStringLiteral("<u>tail</u>")),
                  p = out.indexOf(QStringLiteral(">p</i>"));
  // The chain also catches missing parts, because indexOf gives -1 for them. With x at 0 or later,
  // a lost tail breaks the second comparison and a lost p the third.
  EXPECT_TRUE(x >= 0 && x < tail && tail < p) << out.toStdString();
}

// A cell's flex children are written as flex tables among its other children; a cell without
// one has no flex HTML, and the built cell carries the rewrite as its content.
TEST(LayoutRewrites, CellFlexChildrenAreReplaced)
{
  TPage page;
  LoadPage(page, QStringLiteral("<table><tr><td id=c> <b>head</b><div style='display:flex'><i>x</i><i>y</i></div>"
                                "<p style='display:none'>gone</p></td></tr></table>"));
  // Trimmed because the cell starts with a blank before its bold text, and whether that blank is
  // written does not matter here.
  const QString out = BuildCellFlexFallbackHtml(page.Node, page.Style, page.Sheet.get(), 600).remove(kComment).trimmed();
  EXPECT_TRUE(out.startsWith(QStringLiteral("<b>head</b><table role=\"presentation\""))) << out.toStdString();
  EXPECT_TRUE(out.endsWith(QStringLiteral("</tr></table>"))) << out.toStdString();
  // The flex container itself is replaced and not wrapped: had its declaration stayed in the
  // output, the row could be taken for a flex row once more.
  EXPECT_FALSE(out.contains(QStringLiteral("display:flex"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("gone"))) << out.toStdString();
  EXPECT_LT(out.indexOf(QStringLiteral(">x</i>")), out.indexOf(QStringLiteral(">y</i>")));

  TPage plain;
  LoadPage(plain, QStringLiteral("<table><tr><td id=c><b>head</b><div>body</div></td></tr></table>"));
  // Empty HTML says that the cell has no flex child to replace, not that the cell itself is empty.
  EXPECT_TRUE(BuildCellFlexFallbackHtml(plain.Node, plain.Style, plain.Sheet.get(), 600).isEmpty());
  // The single flex child has seven items and is refused, so nothing in the cell is rewritten and
  // the whole result is empty, the same answer as for a cell without flex.
  TPage declined;
  QString seven;
  for (int i = 0; i < 7; ++i) seven += QStringLiteral("<i>x</i>");
  LoadPage(declined, QStringLiteral("<table><tr><td id=c><div style='display:flex'>") + seven + QStringLiteral("</div></td></tr></table>"));
  EXPECT_TRUE(BuildCellFlexFallbackHtml(declined.Node, declined.Style, declined.Sheet.get(), 600).isEmpty());

  QStringList contents;
  // The same rewrite reached through the walk: the cell with the flex child has to bring the
  // generated HTML along in ContentHtml. Comments are taken out of a copy, as the cell is const.
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(QStringLiteral("<!doctype html><body><table><tr><td>one<div style='display:flex'><i>x</i><i>y</i></div></td>"
                                                                  "<td>two</td></tr></table></body>"),
                                                   600, 0, QString()))
    for (const THtmlLayoutCell& c : b.CellItems) contents << QString(c.ContentHtml).remove(kComment);
  // Two cells and no more: the cells of the inner flex table must not turn up as cells of the
  // outer row. Fatal, as both are indexed next.
  ASSERT_EQ(contents.size(), 2);
  EXPECT_TRUE(contents[0].startsWith(QStringLiteral("one<table role=\"presentation\""))) << contents[0].toStdString();
  // A cell without a flex child leaves ContentHtml empty, so a filled one marks the cells that
  // were rewritten.
  EXPECT_TRUE(contents[1].isEmpty()) << contents[1].toStdString();
}

// Each rewrite is a table of its own, keyed below the element it replaces.
TEST(LayoutRewrites, RewritesAreSeparateTables)
{
  // The page holds this markup twice in a row. Equal content must still give two keys, so a key
  // cannot be made from the content alone.
  const QString cssTable = QStringLiteral("<div style='display:table'><div style='display:table-cell'>a</div><div style='display:table-cell'>b</div></div>");
  QStringList keys;
  for (const THtmlLayoutBlock& b :
       BuildHtmlLayout(QStringLiteral("<!doctype html><body>") + cssTable + cssTable + QStringLiteral("</body>"), 600, 0, QString()))
    if (b.Kind == mlbTableRow) keys << b.TableKey;
  // One row from each table; both keys are indexed below.
  ASSERT_EQ(keys.size(), 2);
  EXPECT_NE(keys[0], keys[1]);
  // The key starts with the path of the replaced div, so the generated table belongs below it. The
  // body has index 1 although the page text writes no head.
  EXPECT_TRUE(keys[0].startsWith(QStringLiteral("html[0]/body[1]/div[0]/"))) << keys[0].toStdString();
}

// Wide and long input: the limits refuse it and the output stays bounded.
TEST(LayoutRewrites, HostileInputIsRefused)
{
  // Ten thousand boxes without widths in one container. The row has to be refused as a whole and
  // not cut down to its first boxes.
  QString row = QStringLiteral("<div id=c>");
  for (int i = 0; i < 10000; ++i) row += QStringLiteral("<div style='display:inline-block'>x</div>");
  TPage page;
  LoadPage(page, row + QStringLiteral("</div>"));
  EXPECT_TRUE(InlineBlockFallbackHtml(page.Node, page.Style, page.Sheet.get(), false, 600).isEmpty());
  QString cells = QStringLiteral("<div id=c style='display:table'>");
  for (int i = 0; i < 10000; ++i) cells += QStringLiteral("<div style='display:table-cell'>x</div>");
  TPage table;
  LoadPage(table, cells + QStringLiteral("</div>"));
  // Far beyond the 32 cells that are still accepted, so this covers the size of the input, while
  // the exact limit is tested on its own above.
  EXPECT_TRUE(BuildCssTableFallback(table.Node, table.Style, table.Sheet.get()).isEmpty());
  QString tables = QStringLiteral("<div id=c>");
  // Narrow tables, 10 px each, so the first sixty would fit in 600 px. It is their number that
  // leads to the refusal, as more than three aligned tables are not taken.
  for (int i = 0; i < 10000; ++i) tables += QStringLiteral("<table align=left width=10><tr><td>x</td></tr></table>");
  TPage aligned;
  LoadPage(aligned, tables + QStringLiteral("</div>"));
  EXPECT_TRUE(BuildAlignedTablesRowHtml(aligned.Node, aligned.Style, aligned.Sheet.get()).isEmpty());
  // A class name of 1048576 characters behind a builder class. The two halves form a valid row, so
  // this input is not refused and the size of the output is what counts.
  const QString longClass(1 << 20, u'a');
  TPage wide;
  LoadPage(wide, QStringLiteral("<div id=c class='mj-column-per-50 ") + longClass +
                     QStringLiteral("'><div style='display:inline-block;width:50%'>a</div><div style='display:inline-block;width:50%'>b</div></div>"));
  // The result stays below 1000 characters, so the container's class name is not copied into the
  // table. The flag is true, as in the logging test, so the path that reports on builder columns
  // runs with the long name too.
  EXPECT_LT(InlineBlockFallbackHtml(wide.Node, wide.Style, wide.Sheet.get(), true, 600).size(), 1000);
  QString flex = QStringLiteral("<div id=c style='display:flex'>");
  for (int i = 0; i < 10000; ++i) flex += QStringLiteral("<div>x</div>");
  TPage flexPage;
  LoadPage(flexPage, flex + QStringLiteral("</div>"));
  // Flex rows stop at six items, so this one is refused as well. An empty result leaves the items
  // to the ordinary walk.
  EXPECT_TRUE(BuildFlexFallbackTable(flexPage.Node, flexPage.Style, flexPage.Sheet.get(), 600).isEmpty());
}

}  // namespace
