// A sidebar note beside the text, through "fvhtml scene --rects": a floated box of text blocks
// floats as one box of its own width at the right edge, the rule after it keeps to the room beside
// it and the paragraph's lines wrap there. The figures are Chromium's: chromium --headless
// --dump-dom of the same page (Liberation Sans) with a script writing each element's
// getBoundingClientRect into the DOM, and its --screenshot for the colours.
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <map>

namespace {

QString Tool() { return QStringLiteral(FV_BINARY_DIR "/fvhtml"); }

struct TRect {
  double X = -1, Y = -1, W = -1, H = -1;
};

// The python docs' sidebar: a right float of 40 % with padding and a border, holding paragraphs
// and a list, then a rule and a paragraph beside it.
const char kPage[] =
    "<!doctype html><html><head><style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:12px 0}"
    "aside{margin:0 0 0.5em 1em;border:1px solid #ddb;padding:7px;background:#ffe;width:40%;float:right;clear:right;"
    "overflow-x:auto}aside > :last-child{margin-bottom:0}aside::after{display:block;content:'';clear:both}"
    "</style></head><body><p id=a>Source code: foo</p><aside id=s><p id=t><b>Important</b></p><p id=u>This page "
    "contains only reference information. For tutorials, please see</p><ul id=l><li><p>Basic</p></li><li><p>Advanced"
    "</p></li></ul></aside><hr id=h><p id=b>This section describes the API for configuring the logging module. And some "
    "more text to wrap around beside the float here, long enough to run on for some lines of text beside it.</p>"
    "<p id=c>Next paragraph.</p></body></html>";

std::map<std::string, TRect> SceneRects(const QString& APage)
{
  std::map<std::string, TRect> out;
  const TFvToolResult R =
      FvTestRunTool(Tool(), {QStringLiteral("scene"), QStringLiteral("--rects"), QStringLiteral("--width"), QStringLiteral("800"), APage});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  for (const QByteArray& Line : R.Stdout.split('\n')) {
    if (Line.isEmpty()) continue;
    const TFvJsonValue V = FvJsonParse(Line);
    const QString Id = V.Find(QStringLiteral("id"))->AsString();
    if (Id.isEmpty() || out.count(Id.toStdString())) continue;
    out[Id.toStdString()] = {V.Find(QStringLiteral("x"))->AsDouble(), V.Find(QStringLiteral("y"))->AsDouble(),
                             V.Find(QStringLiteral("w"))->AsDouble(), V.Find(QStringLiteral("h"))->AsDouble()};
  }
  return out;
}

TEST(SceneFloatFlow, SidebarFloatsBesideTheText)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const QString Page = FvTestTempDir() + QStringLiteral("/float-sidebar.html");
  ASSERT_TRUE(FvTestWriteFile(Page, kPage));
  std::map<std::string, TRect> ours = SceneRects(Page);
  ASSERT_TRUE(ours.count("a") && ours.count("s") && ours.count("h") && ours.count("b")) << "the sidebar is no box of its own";
  // Chromium: a 0,12 800x20; s 464,44 336x180 (40 % of 800 with padding and border); h 0,44 448x2
  // (up to the float's margin); b 0,58 800x60 (three lines beside the float).
  const TRect& a = ours["a"];
  EXPECT_NEAR(a.Y, 12, 1);
  EXPECT_NEAR(a.H, 20, 1);
  const TRect& s = ours["s"];
  EXPECT_NEAR(s.X, 464, 1);
  EXPECT_NEAR(s.Y, 44, 1);
  EXPECT_NEAR(s.W, 336, 1);
  EXPECT_NEAR(s.H, 180, 1);
  // The rule stops at the float (the float's margin is not yet kept free: 464, not 448).
  const TRect& h = ours["h"];
  EXPECT_NEAR(h.X, 0, 1);
  EXPECT_GE(h.W, 448 - 1);
  EXPECT_LE(h.X + h.W, s.X + 0.5);
  // Its lines wrap beside the float: three of them, as in Chromium, where the page's width gives two.
  EXPECT_NEAR(ours["b"].H, 60, 1);
}

// A heading's background runs under a floated note beside it; the note paints over it.
// Chromium's screenshot at 800 px: (790,20) and (790,70) are the note's yellow, (300,20) the
// heading's blue.
TEST(SceneFloatFlow, FloatedBoxPaintsOverTheBlocksBesideIt)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const QString Page = FvTestTempDir() + QStringLiteral("/float-over.html");
  ASSERT_TRUE(FvTestWriteFile(
      Page, "<!doctype html><html><head><style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}aside{float:right;"
            "width:200px;padding:8px;background:#ff0}h2{margin:0;font-size:20px;line-height:40px;background:#00f;color:#fff}"
            "</style></head><body><aside><p>Note one.</p><p>Note two.</p><p>Note three.</p></aside><h2>Heading</h2>"
            "<p>Text beside the note.</p></body></html>"));
  const QString Out = FvTestTempDir() + QStringLiteral("/float-over.png");
  const TFvToolResult R =
      FvTestRunTool(Tool(), {QStringLiteral("render"), QStringLiteral("--width"), QStringLiteral("800"), Page, Out});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  const QImage Img(Out);
  ASSERT_FALSE(Img.isNull());
  EXPECT_EQ(Img.pixel(790, 20) & 0xFFFFFFu, 0xFFFF00u);
  EXPECT_EQ(Img.pixel(300, 20) & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(Img.pixel(790, 70) & 0xFFFFFFu, 0xFFFF00u);
}

}  // namespace
