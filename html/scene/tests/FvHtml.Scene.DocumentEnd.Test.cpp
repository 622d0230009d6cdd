// Where a page ends: the last block's bottom margin, a list's closed after it and the body's
// collapse into one unless the body's padding or border keeps them apart. The heights were read
// once from headless Chromium 156 (`chromium --headless --dump-dom --window-size=800,10` of each
// page, a script writing document.documentElement.scrollHeight into the page), default fonts.
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <gtest/gtest.h>

namespace {

struct TEndCase {
  const char* Name;
  const char* Html;
  double Height;  // Chromium's
};

const TEndCase kCases[] = {
    // The paragraph's 16 px below and the body's 8 px are one margin.
    {"Paragraph", "<!DOCTYPE html><body><p>x</p></body>", 50},
    {"Heading", "<!DOCTYPE html><body><h1>x</h1></body>", 80},
    {"HeadingThenParagraph", "<!DOCTYPE html><body><h2>x</h2><p>y</p></body>", 101},
    {"ParagraphInDiv", "<!DOCTYPE html><body><div><p>x</p></div></body>", 50},
    {"LargerBodyMargin", "<!DOCTYPE html><body style=\"margin-bottom:30px\"><p>x</p></body>", 64},
    {"LargerParagraphMargin", "<!DOCTYPE html><body><p style=\"margin-bottom:40px\">x</p></body>", 74},
    {"Div", "<!DOCTYPE html><body><div>x</div></body>", 34},
    {"Quirks", "<html><body><p>x</p></body></html>", 42},
    {"QuirksDiv", "<html><body><div style=\"margin-bottom:20px\">x</div></body></html>", 46},
    // A list's bottom margin past its last item ends the page too.
    {"List", "<!DOCTYPE html><body><ul><li>x</li></ul></body>", 50},
    {"ListInDiv", "<!DOCTYPE html><body><div><ul><li>x</li></ul></div></body>", 50},
    {"ParagraphThenList", "<!DOCTYPE html><body><p>x</p><ol><li>y</li><li>z</li></ol></body>", 102},
    {"ListWithLargerMargin", "<!DOCTYPE html><body><ul style=\"margin-bottom:30px\"><li>x</li></ul></body>", 64},
    // Padding keeps the margins apart: 16 + 10 + 8.
    {"BodyPadding", "<!DOCTYPE html><body style=\"padding-bottom:10px\"><p>x</p></body>", 68},
    {"BodyPaddingList", "<!DOCTYPE html><body style=\"padding-bottom:10px\"><ul><li>x</li></ul></body>", 68},
    {"PaddedDiv", "<!DOCTYPE html><body><div style=\"padding-bottom:4px\"><p>x</p></div></body>", 62},
    {"PaddedDivWithMargin", "<!DOCTYPE html><body><div style=\"padding-bottom:4px;margin-bottom:10px\"><p>x</p></div></body>", 64},
    {"PaddedDivList", "<!DOCTYPE html><body><div style=\"padding-bottom:4px\"><ul><li>x</li></ul></div></body>", 62},
    {"ShadedDiv", "<!DOCTYPE html><body><div style=\"background:#eee\"><p>x</p></div></body>", 50},
    // An absolutely placed box after the flow does not move its end.
    {"AbsoluteLast", "<!DOCTYPE html><body><p>x</p><div style=\"position:absolute;top:0;left:0\">a</div></body>", 50},
    // A box reaching past the flow ends the page at its own bottom: the body's margin below the
    // flow does not follow it there.
    {"AbsoluteBelowFlow", "<!DOCTYPE html><body><p>y</p><div style=\"position:absolute;top:0;height:300px\">x</div></body>", 300},
    {"FloatBelowFlow", "<!DOCTYPE html><body><p>y</p><div style=\"float:left;height:100px\">x</div></body>", 150},
    // The page holds a last float's own margin box, not the body's margin under it.
    {"FloatMarginBelowFlow",
     "<!DOCTYPE html><body><p>y</p><div style=\"float:left;height:100px;margin-bottom:20px\">x</div></body>", 170},
    // Without a body margin the page ends at its last box.
    {"NoBodyMargin", "<!DOCTYPE html><body style=\"margin:0\"><div>x</div></body>", 18},
    {"NoBodyMarginPaddedDiv", "<!DOCTYPE html><body style=\"margin:0\"><div style=\"padding-bottom:9px\">x</div></body>", 27},
    {"NoBodyMarginPulledUp",
     "<!DOCTYPE html><body style=\"margin:0\"><div style=\"height:50px\"></div>"
     "<div style=\"margin-top:-24px;padding-bottom:9px\">x<br>y</div></body>",
     71},
    // A fixed box stays with the viewport, whatever it holds (a sliding side menu off screen).
    {"FixedTall", "<!DOCTYPE html><body><p>y</p><div style=\"position:fixed;top:0;height:300px\">x</div></body>", 50},
    {"FixedBlocks",
     "<!DOCTYPE html><body><p>y</p><div style=\"position:fixed;top:0;left:-310px;width:300px\">"
     "<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p></div></body>",
     50},
    {"FixedHoldingAbsolute",
     "<!DOCTYPE html><body><p>y</p><div style=\"position:fixed;top:0\">"
     "<div style=\"position:absolute;top:200px\">a</div><p>b</p></div></body>",
     50},
};

class SceneDocumentEnd : public testing::TestWithParam<TEndCase> {};

TEST_P(SceneDocumentEnd, PageEndsWhereChromiumEndsIt)
{
  const TEndCase& c = GetParam();
  const THtmlPaintScene scene = BuildHtmlPaintScene(QString::fromUtf8(c.Html), 800);
  // As the viewer sizes its canvas.
  const float height = ExtendContentHeight(scene.ContentHeight, scene.Items, nullptr);
  // Chromium's figure is whole pixels.
  EXPECT_NEAR(height, c.Height, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneDocumentEnd, testing::ValuesIn(kCases), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
