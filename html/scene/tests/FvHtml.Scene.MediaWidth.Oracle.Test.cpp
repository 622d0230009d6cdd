// Media queries inside nested HTML judged by headless Chromium. A page's cells are laid out as
// documents of their own, narrower than the page; their rules' media queries must still be
// judged at the page's width. At 600 px the newsletters' "max-width: 596px" rules must not
// apply, though every column is narrower than that; at 320 px they must. The height of each
// page's outer table must be Chromium's within 2 px.
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct TMediaCase {
  const char* File;
  int Width;
};

const TMediaCase kCases[] = {
    {"inky-juiced-digest.html", 600},  {"inky-menu-horizontal.html", 600}, {"inky-menu-vertical.html", 600},
    {"inky-newsletter.html", 600},     {"inky-rows-columns.html", 600},    {"inky-visibility.html", 600},
    {"inky-buttons.html", 600},        {"inky-callout.html", 600},         {"inky-spacer-wrapper.html", 600},
    {"inky-menu-vertical.html", 320},  {"inky-newsletter.html", 320},      {"inky-rows-columns.html", 320},
    {"inky-callout.html", 320},        {"inky-spacer-wrapper.html", 320},
};

class MediaWidthChromiumOracle : public testing::TestWithParam<TMediaCase> {};

TEST_P(MediaWidthChromiumOracle, NestedRulesAreJudgedAtThePageWidth)
{
  FV_REQUIRE_TOOL("chromium");
  const TMediaCase& c = GetParam();
  const QString html = QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") +
                                                        QString::fromLatin1(c.File)));
  const QStringList chromium = FvTestChromiumRun(
      html, QStringLiteral("fvOut.push(String(document.querySelector('table.body').getBoundingClientRect().height));"), c.Width);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  const THtmlPaintScene scene = BuildHtmlPaintScene(html, float(c.Width));
  double ours = 0;
  for (const THtmlPaintItem& item : scene.Items) ours = std::max(ours, double(item.Rect.bottom()));
  EXPECT_NEAR(ours, chromium.first().toDouble(), 2.0) << c.File << " at " << c.Width << " px";
}

INSTANTIATE_TEST_SUITE_P(Scene, MediaWidthChromiumOracle, testing::ValuesIn(kCases), [](const auto& I) {
  std::string name = std::string(I.param.File) + "_" + std::to_string(I.param.Width);
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

}  // namespace
