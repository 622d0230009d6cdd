// Style texts: one declaration read and written while everything else stays as written, and
// lengths in pixels.
#include "html/dom/FvHtml.StyleText.h"

#include <gtest/gtest.h>

namespace {

// Names are compared without regard to case and the last declaration wins, so the first call gives
// the second width, with its "!important" still attached. When nothing is found the output is
// emptied, so no earlier value stays behind.
TEST(StyleText, ReadsTheLastDeclarationOutsideQuotesAndParentheses)
{
  QString v;
  EXPECT_TRUE(GetStyleDeclaration(u"width: 1px; WIDTH : 2px !important", u"width", v));
  EXPECT_EQ(v, "2px !important");
  EXPECT_FALSE(GetStyleDeclaration(u"stray text; color: red", u"stray text", v));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(GetStyleDeclaration(u"background: url('a;width:1px')", u"width", v));
  EXPECT_FALSE(GetStyleDeclaration(u"font-family: \"x;width:1px\"", u"width", v));
  EXPECT_FALSE(GetStyleDeclaration(u"content: \"a\\\";width:1px\"", u"width", v)) << "an escaped quote does not close";
  EXPECT_TRUE(GetStyleDeclaration(u"background: url(a.png); width:3px", u"width", v));
  EXPECT_EQ(v, "3px");
}

// An empty Value asks for the property to be removed.
struct TSetCase {
  const char* Name;
  const char16_t* Style;
  const char16_t* Property;
  const char16_t* Value;
  const char* Expected;
};

// A new value replaces everything between the colon and the semicolon, blanks included, while the
// name keeps its spelling: " WIDTH :  5px " becomes " WIDTH :7px". With duplicates the first takes
// the value and the later ones go, so reading the last declaration still finds it. A style ending
// in a blank gets another semicolon before the added declaration.
const TSetCase kSets[] = {
    {"IntoEmpty", u"", u"width", u"10px", "width:10px"},
    {"AfterSemicolon", u"color: red;", u"width", u"1px", "color: red;width:1px"},
    {"AfterBlankAfterSemicolon", u"color: red; ", u"width", u"1px", "color: red; ;width:1px"},
    {"KeepsNameAndBlanks", u"A: 1; WIDTH :  5px ; b: 2", u"width", u"7px", "A: 1; WIDTH :7px; b: 2"},
    {"LaterDuplicatesDropped", u"width:1px;color:red;width:2px", u"width", u"3px", "width:3px;color:red;"},
    {"RemoveLast", u"color: red; width: 1px", u"width", u"", "color: red;"},
    {"RemoveAbsentUnchanged", u"color: red ;  ", u"width", u"", "color: red ;  "},
    {"ValueNotTrimmed", u"width:1px", u"width", u" 2px ", "width: 2px "},
    {"InsideParenthesesUntouched", u"background:url(x;width:1px)", u"width", u"2px", "background:url(x;width:1px);width:2px"},
};

class StyleTextSetTest : public testing::TestWithParam<TSetCase> {};
TEST_P(StyleTextSetTest, Result)
{
  const TSetCase& c = GetParam();
  EXPECT_EQ(SetStyleDeclaration(c.Style, c.Property, c.Value), QString::fromUtf8(c.Expected));
}
// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, StyleTextSetTest, testing::ValuesIn(kSets), [](const auto& I) { return std::string(I.param.Name); });

TEST(StyleText, LengthsInPixels)
{
  // Absolute units go by 96 pixels to the inch: 12pt is 12 * 96 / 72 = 16. A bare number counts as
  // pixels; relative units and values too large for a double are refused.
  const struct {
    const char16_t* Text;
    bool Ok;
    double Px;
  } rows[] = {{u"12pt", true, 16},  {u"1in", true, 96},   {u"2.54cm", true, 96}, {u"10", true, 10},  {u" 5 PX ", true, 5},
              {u"-3mm", true, -3 * 96 / 25.4}, {u"1pc", true, 16}, {u"0", true, 0}, {u"1e2px", true, 100},
              {u"1em", false, 0}, {u"50%", false, 0}, {u"px", false, 0}, {u"", false, 0}, {u"1,5px", false, 0},
              {u"inf", false, 0}, {u"nan", false, 0}, {u"1e999px", false, 0}};
  for (const auto& r : rows) {
    double px = -1;
    EXPECT_EQ(ParseCssLengthPx(r.Text, px), r.Ok) << QString::fromUtf16(r.Text).toStdString();
    if (r.Ok) {
      EXPECT_NEAR(px, r.Px, 1e-9) << QString::fromUtf16(r.Text).toStdString();
    }
  }
  double v = -1;
  // A number too small for a double is accepted as 0, unlike the overflowing 1e999 above.
  EXPECT_TRUE(TryParseCssFloatText(u"1e-999", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(TryParseCssFloatText(u"+.5", v));
  EXPECT_EQ(v, 0.5);
}

}  // namespace
