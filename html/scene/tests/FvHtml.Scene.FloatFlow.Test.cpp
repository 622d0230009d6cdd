// A sidebar note beside the text, through "fvhtml scene --rects": a floated box of text blocks
// floats as one box of its own width at the right edge, the rule after it keeps to the room beside
// it and the paragraph's lines wrap there; the cells of a grid of field lists. The figures are Chromium's: chromium --headless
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
  // (up to the float's margin, its own margins meeting the paragraph's past the float); b 0,58
  // 800x60 (three lines beside the float).
  const TRect& a = ours["a"];
  EXPECT_NEAR(a.Y, 12, 1);
  EXPECT_NEAR(a.H, 20, 1);
  const TRect& s = ours["s"];
  EXPECT_NEAR(s.X, 464, 1);
  EXPECT_NEAR(s.Y, 44, 1);
  EXPECT_NEAR(s.W, 336, 1);
  EXPECT_NEAR(s.H, 180, 1);
  const TRect& h = ours["h"];
  EXPECT_NEAR(h.X, 0, 1);
  EXPECT_NEAR(h.Y, 44, 1);
  EXPECT_NEAR(h.W, 448, 1);
  EXPECT_NEAR(ours["b"].Y, 58, 1);
  // Its lines wrap beside the float: three of them, as in Chromium, where the page's width gives two.
  EXPECT_NEAR(ours["b"].H, 60, 1);
}

// The same note in a body with side margins, as the python docs have it: its 40 % are of the
// body's width, its own left margin and its bottom margin keep the text away, and the margins
// before and after it collapse past it. Chromium (--dump-dom with getBoundingClientRect): a
// 16,14 768x20; s 460.8,48 323.2x76; h 16,48 428.8x2; b 16,64 768x120 (its fourth line, at 124,
// is beside the float's bottom margin: six lines, five without it); c 16,198.
TEST(SceneFloatFlow, FloatMarginsKeepRoomAndLetTheFlowMarginsMeet)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const QString Page = FvTestTempDir() + QStringLiteral("/float-margins.html");
  ASSERT_TRUE(FvTestWriteFile(
      Page, "<!doctype html><html><head><style>body{margin:0 16px;font:16px/20px 'Liberation Sans'}p{margin:14px 0}aside{margin:0 "
            "0 8px 16px;border:1px solid #ddb;padding:7px;background:#ffe;width:40%;float:right}aside p{margin:0}hr{margin:7px 0}"
            "</style></head><body><p id=a>Source code</p><aside id=s><p>Important</p><p>This page contains only reference "
            "information.</p></aside><hr id=h><p id=b>The following functions configure the logging module. They are located in "
            "the logging.config module. Their use is optional, you can configure the logging module using these functions or by "
            "making calls to the main API and defining handlers which are declared either in logging or in logging.handlers, as "
            "you like it more words here more words here more words here.</p><p id=c>After.</p></body></html>"));
  std::map<std::string, TRect> ours = SceneRects(Page);
  ASSERT_TRUE(ours.count("s") && ours.count("h") && ours.count("b") && ours.count("c"));
  const std::map<std::string, TRect> chromium = {{"a", {16, 14, 768, 20}},    {"s", {460.8, 48, 323.2, 76}},
                                                 {"h", {16, 48, 428.8, 2}},   {"b", {16, 64, 768, 120}},
                                                 {"c", {16, 198, 768, 20}}};
  for (const auto& [id, want] : chromium) {
    const TRect& got = ours[id];
    EXPECT_NEAR(got.X, want.X, 1) << id;
    EXPECT_NEAR(got.Y, want.Y, 1) << id;
    EXPECT_NEAR(got.W, want.W, 1) << id;
    EXPECT_NEAR(got.H, want.H, 1) << id;
  }
}

// A field list laid out by the theme as a grid of two columns: each dd holding blocks is one
// cell, its blocks stacked inside it, and a field list nested in an item's list item sits where
// its text ends. Chromium (--dump-dom with getBoundingClientRect), by id.
TEST(SceneFloatFlow, GridItemsHoldingBlocksAreOneCellEach)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const char* const kStyle =
      "<!doctype html><html><head><style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}ul{margin:0;padding-left:16px}"
      "dl{margin:0 0 15px}dl.f{display:grid;grid-template-columns:fit-content(30%) auto}dl.f>dt{padding-left:8px;padding-right:5px;"
      "background:#ede}dl.f>dd{padding-left:8px;margin:0}dd{margin-left:30px}</style></head><body>";
  struct TCase {
    const char* Name;
    const char* Body;
    std::map<std::string, TRect> Chromium;
  };
  const TCase Cases[] = {
      {"two fields",
       "<dl class=f id=g><dt id=t1>Parameters:</dt><dd id=d1><ul><li><p>fname, a file name</p></li><li><p>defaults, the "
       "defaults</p></li></ul></dd><dt id=t2>Returns:</dt><dd id=d2><p id=p1>one</p><p id=p2>two</p></dd></dl><p id=c>After.</p>",
       {{"t1", {0, 0, 100.1, -1}}, {"d1", {100.1, 0, 699.9, 40}}, {"t2", {0, 40, 100.1, -1}}, {"d2", {100.1, 40, 699.9, 40}},
        {"p1", {108.1, 40, 691.9, 20}}, {"p2", {108.1, 60, 691.9, 20}}, {"c", {0, 95, 800, 20}}}},
      {"nested field list",
       "<dl class=f id=g><dt id=t1>Parameters:</dt><dd id=d1><ul><li><p>fname, a file name</p></li><li><p>defaults</p></li><li>"
       "<p id=q>disable â</p><dl id=n><dt id=nt>If specified</dt><dd id=nd><p>exist when</p></dd></dl><dl class=f "
       "id=g2><dt id=t3>param encoding:</dt><dd id=d3><p>The encoding used</p></dd></dl><p id=e></p></li></ul></dd></dl>"
       "<p id=c>After.</p>",
       {{"d1", {100.1, 0, 699.9, 150}}, {"q", {124.1, 40, 675.9, 20}}, {"nt", {124.1, 60, 675.9, 20}},
        {"t3", {124.1, 115, 132.2, -1}}, {"d3", {256.3, 115, 543.7, 20}}, {"c", {0, 165, 800, 20}}}},
      // The bottom margin a list carries out of its item stays in the item: the next row starts
      // below it.
      {"lists' last margins",
       "<dl class=f id=g><dt id=t1>Parameters:</dt><dd id=d1><p id=q>fname, a file name</p><ul style=\"margin-bottom:12px\">"
       "<li>defaults</li></ul></dd><dt id=t2>Returns:</dt><dd id=d2><p id=p2>one</p><dl><dt>term</dt></dl></dd></dl>"
       "<p id=c>After.</p>",
       {{"d1", {100.1, 0, 699.9, 52}}, {"t2", {0, 52, 100.1, -1}}, {"d2", {100.1, 52, 699.9, 55}}, {"p2", {108.1, 52, 691.9, 20}},
        {"c", {0, 122, 800, 20}}}},
  };
  for (const TCase& T : Cases) {
    const QString Page = FvTestTempDir() + QStringLiteral("/grid-items.html");
    ASSERT_TRUE(FvTestWriteFile(Page, QByteArray(kStyle) + T.Body + "</body></html>"));
    std::map<std::string, TRect> ours = SceneRects(Page);
    for (const auto& [id, want] : T.Chromium) {
      ASSERT_TRUE(ours.count(id)) << T.Name << ": no item " << id;
      const TRect& got = ours[id];
      EXPECT_NEAR(got.X, want.X, 1) << T.Name << " " << id;
      EXPECT_NEAR(got.Y, want.Y, 1) << T.Name << " " << id;
      EXPECT_NEAR(got.W, want.W, 1) << T.Name << " " << id;
      // A dt is stretched to its row in Chromium; ours paints its line's height (not checked).
      if (want.H >= 0) EXPECT_NEAR(got.H, want.H, 1) << T.Name << " " << id;
    }
  }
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
