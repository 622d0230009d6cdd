// En, em and ideographic spaces are text, not white space that collapses: a block of them alone
// makes a line, and at a line's start they keep their width. The figures were read from headless
// Chromium 156 (`chromium --headless --dump-dom`, a script writing getBoundingClientRect of the
// elements into the page), 16 px Times at 800 px.
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kHead = "<!DOCTYPE html><html><head><style>body{margin:0;font:16px 'Times New Roman',serif}</style></head><body>";

struct TSpaceCase {
  const char* Name;
  const char* Body;
  double Height;  // Chromium's: the bottom of the "After" line
  double AfterX;  // Chromium's left of the text "X", or -1
};

const TSpaceCase kCases[] = {
    {"EnSpaceBlock", "<div>&#x2002;</div><div>After</div>", 36, -1},
    {"EmSpaceBlock", "<div>&#x2003;</div><div>After</div>", 36, -1},
    {"EnSpaceAmongCollapsibleSpaces", "<div> &#x2002; </div><div>After</div>", 36, -1},
    {"TwoEnSpaces", "<div>&#x2002;&#x2002;</div><div>After</div>", 36, -1},
    {"NoBreakSpaceBlock", "<div>&nbsp;</div><div>After</div>", 36, -1},
    // Document white space alone still leaves no line.
    {"PlainSpaceBlock", "<div> </div><div>After</div>", 18, -1},
    {"LeadingEmSpaces", "<div>&#x2003;&#x2003;X</div><div>After</div>", 36, 32},
    {"LeadingEnSpaceAfterCollapsedSpace", "<div> &#x2002;X</div><div>After</div>", 36, 8},
};

class SceneTypographicSpaces : public testing::TestWithParam<TSpaceCase> {};

TEST_P(SceneTypographicSpaces, LikeChromium)
{
  const TSpaceCase& c = GetParam();
  const THtmlPaintScene scene = BuildHtmlPaintScene(QString::fromUtf8(kHead) + QString::fromUtf8(c.Body), 800);
  EXPECT_NEAR(ExtendContentHeight(scene.ContentHeight, scene.Items, nullptr, 0), c.Height, 0.5);
  if (c.AfterX < 0) return;
  bool found = false;
  for (const THtmlPaintItem& item : scene.Items)
    for (const THtmlTextLayoutToken& t : item.TextTokens)
      if (t.Text == u"X") {
        EXPECT_NEAR(t.Rect.left(), c.AfterX, 0.5);
        found = true;
      }
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneTypographicSpaces, testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
