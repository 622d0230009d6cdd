// Nested HTML wrapped with the styles it inherits, the CSS texts of values, the removal of the
// enclosing document's collected style blocks, and the small cell and CSS routines.

#include "html/scene/FvHtml.Scene.NestedHtml.h"

#include "html/scene/FvHtml.Scene.MeasureCache.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

namespace {

// Opens the style text of each expected wrapper and is compared character by character, so the
// order of its declarations counts as much as their values.
const char* const kBase =
    "display:block;margin:0;padding:0;width:100%;height:auto;min-width:0;min-height:0;max-width:100%;max-height:none;"
    "box-sizing:border-box;position:relative;left:0;top:0;vertical-align:top;background:transparent;overflow:visible;";
// A fragment stands for a box's content, so its document's body has no margins.
const char* const kBody = "<body style=\"margin:0;padding:0;border:0\">";

// One golden text for the wrapper: a style, a fragment and the exact HTML they must give.
struct TWrapCase {
  const char* Name;
  // Receives a default-constructed style, so a case sets only what differs from the defaults.
  std::function<void(THtmlInheritedTextStyle&)> Style;
  const char* Fragment;
  const char* Expected;  // {body} and {base} stand for the body tag and the base style text
};

// The defaults show up in most texts: an unset colour of 0 is written as fully transparent black,
// an unset line height as normal and an automatic alignment as start. Blanks around the fragment
// are dropped before it is wrapped.
const TWrapCase kWrapCases[] = {
    {"Defaults", [](THtmlInheritedTextStyle&) {}, " <p>x</p> ",
     "{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;text-align:start;"
     "white-space:normal;word-break:normal;overflow-wrap:normal;\"><p>x</p></div>"},
    // A page without quirks: the fragment's document too; a centre from an align attribute goes
    // in as one, which a table inside does not inherit; a CSS centre and a left edge stay CSS.
    {"StandardsCentre",
     [](THtmlInheritedTextStyle& S) { S.StandardsMode = true, S.TextAlign = mtaCenter, S.TextAlignFromAttribute = true; },
     "<table></table>",
     "<!doctype html>{body}<div data-htmlviewer-inherit=\"1\" align=\"center\" style=\"{base}color:rgba(0,0,0,0.000);"
     "line-height:normal;white-space:normal;word-break:normal;overflow-wrap:normal;\"><table></table></div>"},
    {"StandardsCssCentre", [](THtmlInheritedTextStyle& S) { S.StandardsMode = true, S.TextAlign = mtaCenter; }, "<table></table>",
     "<!doctype html>{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;"
     "text-align:center;white-space:normal;word-break:normal;overflow-wrap:normal;\"><table></table></div>"},
    {"QuirksAttributeCentre", [](THtmlInheritedTextStyle& S) { S.TextAlign = mtaCenter, S.TextAlignFromAttribute = true; }, "x",
     "{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;text-align:center;"
     "white-space:normal;word-break:normal;overflow-wrap:normal;\">x</div>"},
    {"StandardsLeft", [](THtmlInheritedTextStyle& S) { S.StandardsMode = true, S.TextAlign = mtaLeft; }, "x",
     "<!doctype html>{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;"
     "text-align:left;white-space:normal;word-break:normal;overflow-wrap:normal;\">x</div>"},
    // A unitless line height goes in as its factor, so a heading inside takes it on its own size.
    {"UnitlessLineHeight", [](THtmlInheritedTextStyle& S) { S.LineHeight = 20.8f, S.LineHeightMultiplier = 1.3f; }, "x",
     "{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:1.30;text-align:start;"
     "white-space:normal;word-break:normal;overflow-wrap:normal;\">x</div>"},
    {"QuirksCentre", [](THtmlInheritedTextStyle& S) { S.TextAlign = mtaCenter; }, "x",
     "{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;text-align:center;"
     "white-space:normal;word-break:normal;overflow-wrap:normal;\">x</div>"},
    {"EverythingSet",
     [](THtmlInheritedTextStyle& S) {
       // The outer blanks go and the double quotes become single ones, because the value ends up
       // inside a double-quoted style attribute.
       S.FontFamily = QStringLiteral(" \"Open Sans\", Arial ");
       S.FontSize = 16;
       S.FontColor = 0xFFFF0000;
       // No multiplier is set here, so the height is written in pixels as 20.50px; the unitless
       // case above gives 1.3 as its factor and gets 1.30 instead of its 20.8 px.
       S.LineHeight = 20.5f;
       S.LetterSpacing = -0.5f;
       S.TextAlign = mtaJustify;
       // Underline and strike-through have to share one text-decoration declaration, since a
       // second one would replace the first.
       S.Bold = S.Italic = S.Underline = S.StrikeThrough = true;
       // All three together give white-space:pre.
       S.PreserveWhitespace = S.PreserveLineBreaks = S.NoWrapText = true;
       S.WordBreakKind = mwbBreakAll;
       S.OverflowWrapKind = mowAnywhere;
       S.TextTransform = mttCapitalize;
       // Written as a data attribute on the wrapper and not as CSS, so it stands beside the
       // justified text alignment without changing it.
       S.BoxAlign = mtaRight;
     },
     "x",
     "{body}<div data-htmlviewer-inherit=\"1\" data-htmlviewer-box-align=\"right\" style=\"{base}font-family:'Open Sans', Arial;"
     "font-size:16.00px;color:#FF0000;line-height:20.50px;letter-spacing:-0.50px;text-align:justify;white-space:pre;"
     "word-break:break-all;overflow-wrap:anywhere;font-weight:bold;font-style:italic;"
     "text-decoration:underline line-through;text-transform:capitalize;\">x</div>"},
    {"HalfAlphaStrikeOnly",
     [](THtmlInheritedTextStyle& S) {
       // The alpha byte 0x80 is 128, and 128 / 255 gives the 0.502 in the expected text; a fully
       // opaque colour is written in the #RRGGBB form instead.
       S.FontColor = 0x80000000;
       S.StrikeThrough = true;
       // Keeping line breaks without keeping blanks gives pre-line.
       S.PreserveLineBreaks = true;
       S.TextTransform = mttUppercase;
     },
     "x",
     "{body}<div data-htmlviewer-inherit=\"1\" style=\"{base}color:rgba(0,0,0,0.502);line-height:normal;text-align:start;"
     "white-space:pre-line;word-break:normal;overflow-wrap:normal;text-decoration:line-through;"
     "text-transform:uppercase;\">x</div>"},
    // A box's content: its body says so, and the quirk that drops a paragraph's default margin
    // at the top of a body leaves it.
    {"QuirksBoxContent", [](THtmlInheritedTextStyle& S) { S.BoxContent = true; }, "<p>x</p>",
     "<body data-htmlviewer-box-content=\"1\" style=\"margin:0;padding:0;border:0\"><div data-htmlviewer-inherit=\"1\" "
     "style=\"{base}color:rgba(0,0,0,0.000);line-height:normal;text-align:start;white-space:normal;word-break:normal;"
     "overflow-wrap:normal;\"><p>x</p></div>"},
    {"BlankFragment", [](THtmlInheritedTextStyle&) {}, " \t\n ", ""},
    {"AlreadyWrapped", [](THtmlInheritedTextStyle& S) { S.Bold = true; },
     " <DIV DATA-HTMLVIEWER-INHERIT=\"1\">y</DIV> ", "<DIV DATA-HTMLVIEWER-INHERIT=\"1\">y</DIV>"},
};

class WrapNestedHtml : public testing::TestWithParam<TWrapCase> {};

TEST_P(WrapNestedHtml, GoldenText)
{
  const TWrapCase& c = GetParam();
  THtmlInheritedTextStyle style;
  c.Style(style);
  // Puts the body tag and the base style into the expected text, so that the table shows only what
  // each case adds. A case without these marks, such as the blank fragment, passes through
  // unchanged.
  const QString expected = QString::fromUtf8(c.Expected)
                               .replace(QStringLiteral("{body}"), QString::fromUtf8(kBody))
                               .replace(QStringLiteral("{base}"), QString::fromUtf8(kBase));
  const QString once = WrapNestedHtmlWithInheritedStyles(QString::fromUtf8(c.Fragment), style);
  EXPECT_EQ(once.toStdString(), expected.toStdString());
  // The result already carries the inherit marker behind its body tag or doctype, and the second
  // call must recognise it there. Otherwise nested content would gain another wrapper each time it
  // passes through.
  EXPECT_EQ(WrapNestedHtmlWithInheritedStyles(once, style), once) << "wrapping twice is wrapping once";
}

INSTANTIATE_TEST_SUITE_P(Scene, WrapNestedHtml, testing::ValuesIn(kWrapCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Covers a cell in quirks mode, where the alignment takes one of two routes depending on the
// content, and then a block, whose alignment stays in the CSS.
TEST(NestedHtml, CentredCellBoxAlignsItsTable)
{
  THtmlLayoutCell cell;
  cell.Align = mtaCenter;
  // The upper-case tag checks that a table is recognised whatever its case. The centre then moves
  // to the box-align attribute and the text goes back to left, so the table is centred but its
  // text is not.
  const QString table = BuildCellInheritedNestedHtml(cell, QStringLiteral("<TABLE><tr><td>a</td></tr></TABLE>"));
  EXPECT_TRUE(table.startsWith(QString::fromUtf8(kBody) +
                               QStringLiteral("<div data-htmlviewer-inherit=\"1\" data-htmlviewer-box-align=\"center\" "
                                              "style=\"display:block;")));
  EXPECT_TRUE(table.contains(QStringLiteral("text-align:left;")));
  // The same cell holding a paragraph keeps the centre as plain text-align, with no box alignment.
  const QString text = BuildCellInheritedNestedHtml(cell, QStringLiteral("<p>a</p>"));
  EXPECT_FALSE(text.contains(QStringLiteral("box-align")));
  EXPECT_TRUE(text.contains(QStringLiteral("text-align:center;")));

  THtmlLayoutBlock block;
  block.NestedHtml = QStringLiteral("<p>b</p>");
  block.TextAlign = mtaRight;
  block.Bold = true;
  const QString wrapped = BuildBlockNestedHtml(block);
  EXPECT_FALSE(wrapped.contains(QStringLiteral("box-align")));
  // Matching white-space right after text-align also pins that nothing is written between the two.
  EXPECT_TRUE(wrapped.contains(QStringLiteral("text-align:right;white-space:normal;")));
  EXPECT_TRUE(wrapped.endsWith(QStringLiteral("font-weight:bold;\"><p>b</p></div>")));
}

// Without quirks the cell's edge goes in as it came: CSS leaves the table at the start and its
// text inherits the centre; an attribute centres the table and the text after it, and the
// table's own text starts over.
TEST(NestedHtml, StandardsCellWritesItsEdgeAsItCame)
{
  // Starts with a table, so the quirks route would have used box-align; a paragraph follows to
  // stand for the text after the table.
  const QString fragment = QStringLiteral("<table><tr><td>a</td></tr></table><p>b</p>");
  THtmlLayoutCell cell;
  cell.StandardsMode = true;
  cell.Align = mtaCenter;
  const QString css = BuildCellInheritedNestedHtml(cell, fragment);
  EXPECT_FALSE(css.contains(QStringLiteral("align=\"")));
  EXPECT_FALSE(css.contains(QStringLiteral("box-align")));
  EXPECT_TRUE(css.contains(QStringLiteral("text-align:center;")));
  // Only the origin of the alignment changes on the same cell, so the differences between the two
  // results come from this flag alone.
  cell.AlignFromAttribute = true;
  const QString attribute = BuildCellInheritedNestedHtml(cell, fragment);
  EXPECT_TRUE(attribute.contains(QStringLiteral("data-htmlviewer-inherit=\"1\" align=\"center\" style=")));
  EXPECT_FALSE(attribute.contains(QStringLiteral("box-align")));
  // The fragment has no text-align of its own, so finding none at all means that the wrapper wrote
  // none.
  EXPECT_FALSE(attribute.contains(QStringLiteral("text-align:")));
}

TEST(NestedHtml, EmbeddedStyleBlocksRemovedOnlyWhileTheThreadCarriesThem)
{
  // Two marked blocks and one of the fragment's own. The marked ones differ in tag case, in the
  // place of the marker among the attributes and in line breaks inside the content, and removal
  // has to cope with all of that.
  const QString html = QStringLiteral(
      "<STYLE data-htmlviewer-embedded-styles=\"1\">p{color:red}</style><p>a</p>"
      "<style media=x data-htmlviewer-embedded-styles=\"1\" id=2>\n.b{}\n</STYLE><style>.own{}</style>");
  // Without a context the blocks are the only copy of these rules, so they must stay; just the
  // added outer blanks are trimmed.
  EXPECT_EQ(PrepareNestedHtmlWithEmbeddedStyles(u' ' + html + u' '), html) << "no embedded styles on this thread";
  // From here to the end of the test the thread carries embedded styles, so the marked blocks
  // count as duplicates and can go.
  THtmlNestingContextScope context(QStringLiteral("p{color:red}"), 0, nullptr);
  EXPECT_EQ(PrepareNestedHtmlWithEmbeddedStyles(html).toStdString(), "<p>a</p><style>.own{}</style>");
  THtmlInheritedTextStyle style;
  // Wrapping has to remove the blocks as well, so a caller need not prepare the fragment first.
  EXPECT_TRUE(WrapNestedHtmlWithInheritedStyles(html, style).endsWith(QStringLiteral("\"><p>a</p><style>.own{}</style></div>")));
}

struct TCssValueCase {
  const char* Name;
  // A function and not a ready value, so the conversion runs inside the test and not while the
  // table is being initialised.
  std::function<QString()> Actual;
  const char* Expected;
};

// Some results are easy to misread. Keeping blanks without keeping line breaks falls back to
// normal, and pre-line wins over no-wrap. A search for width must skip max-width. Lengths lose
// their unit and accept a decimal comma, so 1,5em gives 1.5, while auto, words, two points and
// negative values all give 0. Column counts are held between 1 and 96.
const TCssValueCase kCssValueCases[] = {
    {"ColorOpaque", [] { return ColorToCss(0xFFFF0000); }, "#FF0000"},
    {"ColorOpaqueMixed", [] { return ColorToCss(0xFF0A0B0C); }, "#0A0B0C"},
    {"ColorHalf", [] { return ColorToCss(0x80000000); }, "rgba(0,0,0,0.502)"},
    {"ColorTransparent", [] { return ColorToCss(0x00FFFFFF); }, "rgba(255,255,255,0.000)"},
    {"Number", [] { return FormatCssNumber(16); }, "16.00"},
    {"NumberNegative", [] { return FormatCssNumber(-0.5f); }, "-0.50"},
    {"AlignAuto", [] { return TextAlignToCss(mtaAuto); }, "start"},
    {"AlignLeft", [] { return TextAlignToCss(mtaLeft); }, "left"},
    {"AlignJustify", [] { return TextAlignToCss(mtaJustify); }, "justify"},
    {"WordBreakKeepAll", [] { return WordBreakToCss(mwbKeepAll); }, "keep-all"},
    {"OverflowWrapBreakWord", [] { return OverflowWrapToCss(mowBreakWord); }, "break-word"},
    {"WhiteSpaceAll", [] { return WhiteSpaceToCss(true, true, true); }, "pre"},
    {"WhiteSpacePreWrap", [] { return WhiteSpaceToCss(true, true, false); }, "pre-wrap"},
    {"WhiteSpacePreLine", [] { return WhiteSpaceToCss(false, true, true); }, "pre-line"},
    {"WhiteSpaceNoWrap", [] { return WhiteSpaceToCss(false, false, true); }, "nowrap"},
    {"WhiteSpacePreserveAlone", [] { return WhiteSpaceToCss(true, false, false); }, "normal"},
    {"DeclarationIgnoringCase",
     [] { return StyleDeclarationValue(QStringLiteral("max-width:10px; WIDTH : 50% ;"), QStringLiteral("width")); }, "50%"},
    {"DeclarationMissing", [] { return StyleDeclarationValue(QStringLiteral("color:red"), QStringLiteral("width")); }, ""},
    {"LengthComma", [] { return QString::number(ParsePositiveCssLength(QStringLiteral("1,5em"))); }, "1.5"},
    {"LengthPercent", [] { return QString::number(ParsePositiveCssLength(QStringLiteral(" 50% "))); }, "50"},
    {"LengthAuto", [] { return QString::number(ParsePositiveCssLength(QStringLiteral("AUTO"))); }, "0"},
    {"LengthWord", [] { return QString::number(ParsePositiveCssLength(QStringLiteral("abc"))); }, "0"},
    {"LengthTwoPoints", [] { return QString::number(ParsePositiveCssLength(QStringLiteral("1.2.3"))); }, "0"},
    {"LengthNegative", [] { return QString::number(ParsePositiveCssLength(QStringLiteral("-5px"))); }, "0"},
    {"ColorProbeRed",
     [] {
       // Read only when the parser reports success, so a rejected colour appears as none and
       // cannot be mistaken for the starting value.
       TAlphaColor c = 0;
       return TryParseCssColor(QStringLiteral("red"), c) ? ColorToCss(c) : QStringLiteral("none");
     },
     "#FF0000"},
    {"ColorProbeBogus",
     [] {
       TAlphaColor c = 0;
       return TryParseCssColor(QStringLiteral("bogus"), c) ? ColorToCss(c) : QStringLiteral("none");
     },
     "none"},
    {"BackgroundProbe",
     [] {
       // The colour has to be picked out of a whole background shorthand, with an image and a
       // repeat keyword after it.
       TAlphaColor c = 0;
       return TryParseCssBackgroundColor(QStringLiteral("#00ff00 url(x.png) no-repeat"), c) ? ColorToCss(c)
                                                                                               : QStringLiteral("none");
     },
     "#00FF00"},
    {"ColumnsLow", [] { return QString::number(ClampTableColumnCount(0)); }, "1"},
    {"ColumnsHigh", [] { return QString::number(ClampTableColumnCount(500)); }, "96"},
};

class CssValueTexts : public testing::TestWithParam<TCssValueCase> {};

TEST_P(CssValueTexts, GoldenText) { EXPECT_EQ(GetParam().Actual().toStdString(), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(Scene, CssValueTexts, testing::ValuesIn(kCssValueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// CSS needs a point as decimal separator, whereas German number formatting uses a comma. Both the
// Qt default locale and the C locale are switched, so that neither way of formatting can let a
// comma into the texts.
TEST(NestedHtml, PointSeparatorUnderACommaLocale)
{
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the string returned by setlocale may be overwritten by the next call
  // to it.
  const std::string saved = old ? old : "C";
  // A default-constructed QLocale takes the current default, so it has to be created before the
  // default is changed.
  const QLocale savedLocale;
  QLocale::setDefault(QLocale(QLocale::German));
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(ColorToCss(0x80000000).toStdString(), "rgba(0,0,0,0.502)");
  EXPECT_EQ(FormatCssNumber(-0.5f).toStdString(), "-0.50");
  // Both settings apply to the whole process and would otherwise reach the tests that follow. The
  // checks above are EXPECTs, so a failing one still gets to this point.
  QLocale::setDefault(savedLocale);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Inputs of the two width routines with their expected results. A zero width, percentage or
// maximum means that none is given, and a hint of 0 means that no width is known.
struct TCellWidthCase {
  const char* Name;
  float Percent, Width, MaxPx, MaxPercent, Available;
  bool Presentation;
  float Hint, Content;
};

// Half of 600 is 300, which the 200 px maximum cuts to 200. A width of 500 is cut to 300 by a
// maximum of 50 %. With nothing known, the content width falls back to the available 600 and still
// obeys the tighter maximum, 200 against 300. With only 10 px available it does not go below 40,
// or 24 in a presentation table.
const TCellWidthCase kCellWidthCases[] = {
    {"PercentCappedByPx", 50, 0, 200, 0, 600, false, 200, 200},
    {"NothingKnown", 0, 0, 200, 50, 600, false, 0, 200},
    {"WidthCappedByPercent", 0, 500, 0, 50, 600, false, 300, 300},
    {"NarrowCell", 0, 0, 0, 0, 10, false, 0, 40},
    {"NarrowPresentationCell", 0, 0, 0, 0, 10, true, 0, 24},
};

class CellImageWidths : public testing::TestWithParam<TCellWidthCase> {};

// Both routines get the same cell and available width, which shows where they part: the hint may
// stay 0, the content width falls back to a usable value.
TEST_P(CellImageWidths, HintAndContent)
{
  const TCellWidthCase& c = GetParam();
  THtmlLayoutCell cell;
  cell.ImageWidthPercent = c.Percent;
  cell.ImageWidth = c.Width;
  cell.ImageMaxWidthPx = c.MaxPx;
  cell.ImageMaxWidthPercent = c.MaxPercent;
  cell.TableIsPresentation = c.Presentation;
  EXPECT_FLOAT_EQ(ResolveCellImageWidthHint(cell, c.Available), c.Hint);
  EXPECT_FLOAT_EQ(ResolveCellImageContentWidth(cell, c.Available), c.Content);
}

INSTANTIATE_TEST_SUITE_P(Scene, CellImageWidths, testing::ValuesIn(kCellWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(NestedHtml, CellPlainText)
{
  THtmlLayoutCell cell;
  // The cell's own text comes first and is trimmed at both ends.
  cell.Text = QStringLiteral("  own  ");
  EXPECT_EQ(BuildCellPlainText(cell), QStringLiteral("own"));
  // A text of blanks counts as empty, so the runs are used instead.
  cell.Text = QStringLiteral(" ");
  // One more run than gets filled below, so an untouched, empty run is covered too.
  cell.Runs.resize(4);
  cell.Runs[0].Text = QStringLiteral(" Hello ");
  cell.Runs[1].Text = QStringLiteral("  ");
  // The double blank inside the run must survive: runs are trimmed at their ends and joined by one
  // blank, blank runs are left out, and nothing within a run is collapsed.
  cell.Runs[2].Text = QStringLiteral("big  world");
  EXPECT_EQ(BuildCellPlainText(cell), QStringLiteral("Hello big  world"));
}

}  // namespace
