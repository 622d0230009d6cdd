/*
 * Checks the functions that rewrite SVG text, by comparing their output with an exact expected
 * string. Each table row pairs an input with a one-argument function, and a single parameterised
 * test runs them all. Nothing is drawn here, so a change in attribute order or spacing fails a row
 * even if the picture would look the same.
 */
#include "controls/icons/ombRibbon.Glyphs.h"

#include <gtest/gtest.h>

namespace {

struct TRewriteCase {
  const char* Name;
  // A plain function pointer, so rewrites that also take a colour or factor need one of the small
  // wrappers below; the others go into the table directly.
  QString (*Rewrite)(const QString&);
  const char* Input;
  const char* Expected;
};

QString Base(const QString& A) { return ReplaceSvgBaseColor(A, 0xFF102030); }
QString BaseZero(const QString& A) { return ReplaceSvgBaseColor(A, 0); }
// The alpha of 0x80 must not reach the text: the expected colour is #A0B0C0.
QString Accent(const QString& A) { return ReplaceSvgCurrentColor(A, 0x80A0B0C0); }
QString AccentZero(const QString& A) { return ReplaceSvgCurrentColor(A, 0); }
QString Stroke2(const QString& A) { return ScaleSvgStrokeWidths(A, 2); }
QString Stroke15(const QString& A) { return ScaleSvgStrokeWidths(A, 1.5f); }
// 1.5 times 1.0005 would be 1.50075, but a factor this close to 1 has to leave the text untouched.
QString StrokeNearOne(const QString& A) { return ScaleSvgStrokeWidths(A, 1.0005f); }

// The rows also fix what must stay as it is: an existing fill on the root, a width given as a
// keyword, a DOCTYPE inside the drawing, and an element with two classes. Units survive scaling,
// so 2px doubled is 4px. A pattern fill is replaced by the fill of the shape inside the pattern.
const TRewriteCase kRewriteCases[] = {
    {"BaseReplacesInkAndAddsFill", Base, R"~(<svg a="1"><path stroke="#2f3b46"/></svg>)~",
     R"~(<svg fill="#102030" a="1"><path stroke="#102030"/></svg>)~"},
    {"BaseKeepsExistingFill", Base, R"~(<svg fill="none"><path/></svg>)~", R"~(<svg fill="none"><path/></svg>)~"},
    {"BaseFillsNestedSvgToo", Base, R"~(<svg><svg x="1"/></svg>)~", R"~(<svg fill="#102030"><svg fill="#102030" x="1"/></svg>)~"},
    {"BaseZeroChangesNothing", BaseZero, R"~(<svg><path fill="#2F3B46"/></svg>)~", R"~(<svg><path fill="#2F3B46"/></svg>)~"},
    {"AccentDropsAlpha", Accent, R"~(<path stroke="currentColor" fill="CURRENTCOLOR"/>)~",
     R"~(<path stroke="#A0B0C0" fill="#A0B0C0"/>)~"},
    {"AccentZeroKeepsCurrentColor", AccentZero, R"~(<path stroke="currentColor"/>)~", R"~(<path stroke="currentColor"/>)~"},
    {"CleanDeclarations", CleanSvgText,
     "  <?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"x\">\n<svg xmlns:xlink=\"l\" data-name=\"n\"><title>t\n</title><desc>d</desc><!DOCTYPE kept></svg>",
     "<svg><!DOCTYPE kept></svg>"},
    {"StrokeAttribute", Stroke2, R"~(<path stroke-width="1.5"/>)~", R"~(<path stroke-width="3"/>)~"},
    {"StrokeProperty", Stroke15, R"~(<path style="stroke-width: 0.75"/>)~", R"~(<path style="stroke-width: 1.125"/>)~"},
    {"StrokeWithUnitAndKeyword", Stroke2, R"~(<a stroke-width="2px"/><b stroke-width="inherit"/>)~",
     R"~(<a stroke-width="4px"/><b stroke-width="inherit"/>)~"},
    {"StrokeFactorNearOne", StrokeNearOne, R"~(<path stroke-width="1.5"/>)~", R"~(<path stroke-width="1.5"/>)~"},
    {"ClassFillInlined", InlineClassFills,
     R"~(<svg><defs><style>.a{fill:#f00}.b{fill:none}</style></defs><path class="a"/><path class="b"/><path class="a b"/></svg>)~",
     R"~(<svg><path fill="#f00"/><path fill="none"/><path class="a b"/></svg>)~"},
    {"PatternFillFromClass", InlineClassFills,
     R"~(<svg><style>.c{fill:#0a0}.p{fill:url(#p1)}</style><pattern id="p1"><rect class="c"/></pattern><path class="p"/><path fill="url(#p1)"/></svg>)~",
     R"~(<svg><path fill="#0a0"/><path fill="#0a0"/></svg>)~"},
    {"ResolvePatternInStyle", ResolvePatternFills,
     R"~(<svg><defs><style>.p{fill:url(#p1)}</style><pattern id="p1"><rect fill="#123456"/></pattern></defs><path fill="url(#p1)"/></svg>)~",
     R"~(<svg><defs><style>.p{fill:#123456}</style></defs><path fill="#123456"/></svg>)~"},
};

class SvgRewriteTest : public testing::TestWithParam<TRewriteCase> {};

}  // namespace

TEST_P(SvgRewriteTest, Rewrites) {
  const TRewriteCase& c = GetParam();
  EXPECT_EQ(c.Rewrite(QString::fromLatin1(c.Input)).toStdString(), std::string(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Icons, SvgRewriteTest, testing::ValuesIn(kRewriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SvgRewrite, HexColour) {
  EXPECT_EQ(SvgHexColor(0xFF2D4B73), QStringLiteral("#2D4B73"));
  EXPECT_EQ(SvgHexColor(0x802D4B73), QStringLiteral("#2D4B73"));
  // Small channel values keep their leading zeros and letters come out in upper case.
  EXPECT_EQ(SvgHexColor(0x00000a0b), QStringLiteral("#000A0B"));
}
