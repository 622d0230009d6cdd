// A line sized to its own text (a table column) holds that text on one line when it
// ends in italic: the slant is ink beyond the advance and takes no room. The heights were read
// from headless Chromium 156 (`chromium --headless --dump-dom --window-size=800,600`, a script
// writing the top of the paragraph after the box into the page; it is 20 px tall).
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kHead = "<!DOCTYPE html><html><head><style>body{margin:0;font:14px Arial,sans-serif;line-height:20px}"
                          "p{margin:0}td{padding:0 7px}</style></head><body>";

struct TFitCase {
  const char* Name;
  const char* Body;
  double Height;  // Chromium's: the top of the last paragraph, plus its 20 px
};

const TFitCase kCases[] = {
    // The python docs' pattern table: its second column is as wide as this line.
    {"TableCell",
     "<table style=\"border-collapse:collapse;margin:0 auto\"><tr><td><p>[!seq]</p></td>"
     "<td><p>matches any character not in <em>seq</em></p></td></tr></table><p>After</p>",
     40},
    {"AllItalic", "<table><tr><td><i>all of these words are italic</i></td></tr></table><p>After</p>", 44},
};

class SceneItalicLineFit : public testing::TestWithParam<TFitCase> {};

TEST_P(SceneItalicLineFit, TextSizedBoxKeepsItalicEndOnItsLine)
{
  const TFitCase& c = GetParam();
  const THtmlPaintScene scene = BuildHtmlPaintScene(QString::fromUtf8(kHead) + QString::fromUtf8(c.Body), 800);
  const float height = ExtendContentHeight(scene.ContentHeight, scene.Items, nullptr, 0);
  // A wrapped line would add 20 px.
  EXPECT_NEAR(height, c.Height, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneItalicLineFit, testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
