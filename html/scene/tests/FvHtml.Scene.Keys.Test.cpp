// Cache keys of scenes and nested HTML: the golden strings, half-to-even rounding, the screen
// part, and digests checked with md5sum.

#include "html/scene/FvHtml.Scene.Keys.h"

#include "html/css/FvHtml.CssValues.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

class SceneKeys : public testing::Test {
protected:
  void TearDown() override { SetHtmlScreenSize(QSizeF()); }
};

TEST_F(SceneKeys, GoldenSceneKeys)
{
  SetHtmlScreenSize(QSizeF(1920, 1080));
  EXPECT_EQ(BuildImageSceneCacheKey(QStringLiteral("abc"), 800.4f, true, 7, false).toStdString(),
            "900150983cd24fb0d6963f7d28e17f72|800|1|img=7|dev=1920x1080|fast=0");
  SetHtmlScreenSize(QSizeF());
  EXPECT_EQ(BuildImageSceneCacheKey(QString(), 800.5f, false, 0, true).toStdString(),
            "d41d8cd98f00b204e9800998ecf8427e|800|0|img=0|dev=800x0|fast=1");
  EXPECT_TRUE(BuildImageSceneCacheKey(QString(), 801.5f, false, 0, false).contains(QStringLiteral("|802|")));
  EXPECT_EQ(BuildNestedSceneCacheKey(QStringLiteral("abc"), QString(), 300, 640.5f, 3).toStdString(),
            "nested|900150983cd24fb0d6963f7d28e17f72|style=d41d8cd98f00b204e9800998ecf8427e|300|css=640|img=3|dev=640x0");
  EXPECT_NE(BuildNestedSceneCacheKey(QStringLiteral("abc"), QStringLiteral("p{}"), 300, 640, 3),
            BuildNestedSceneCacheKey(QStringLiteral("abc"), QString(), 300, 640, 3));
  EXPECT_EQ(HtmlContentKey(QStringLiteral("abc")).toStdString(), "html:900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(SceneKeys, DigestsAreMd5sumsOfUtf8)
{
  FV_REQUIRE_TOOL("md5sum");
  const QString text = QStringLiteral("<p>Grüße ✓ \U0001F600</p>\n");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("md5sum"), {}, text.toUtf8());
  ASSERT_EQ(r.ExitCode, 0);
  EXPECT_EQ(HtmlMd5Hex(text).toLatin1(), r.Stdout.left(32));
}

TEST_F(SceneKeys, ImagesOnlyWhereTheHtmlHasThem)
{
  EXPECT_TRUE(HtmlHasIntrinsicImageContent(QStringLiteral("<P><IMG SRC=x></P>")));
  EXPECT_TRUE(HtmlHasIntrinsicImageContent(QStringLiteral("<svg viewBox='0 0 1 1'></svg>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("<image href=x>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("<div style=\"background-image:url(x.png)\"></div>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("   ")));
  const THtmlViewportImageState viewer{false, 0, 9};
  EXPECT_EQ(NestedImageGeneration(QStringLiteral("<p>text</p>"), &viewer), 0);
  EXPECT_EQ(NestedImageGeneration(QStringLiteral("<img src=x>"), &viewer), 9);
  EXPECT_TRUE(NestedSourceKey(QStringLiteral("<img src=x>"), QString(), 10, 10, &viewer).startsWith(QStringLiteral("source|nested|")));
  EXPECT_TRUE(NestedSceneKeyFor(QStringLiteral("<img src=x>"), QString(), 10, 10, &viewer).contains(QStringLiteral("|img=9|")));
}

TEST_F(SceneKeys, FloatLists)
{
  EXPECT_EQ(FloatListKey({1.5f, 0, -2.25f}).toStdString(), "150,0,-225");
  EXPECT_TRUE(FloatListKey({}).isEmpty());
  EXPECT_EQ(HtmlHundredths(120.004f), 12000);
  EXPECT_EQ(HtmlHundredths(12.3456f), 1235);
  EXPECT_EQ(HtmlHundredths(0.5f), 50);
}

}  // namespace
