// Cache keys of scenes and nested HTML: the golden strings, half-to-even rounding, the screen
// part, and digests checked with md5sum.

#include "html/scene/FvHtml.Scene.Keys.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

class SceneKeys : public testing::Test {
protected:
  // The screen size is set through a free function and outlives the test that sets it. Without
  // this reset, the dev= part of keys built in later tests would depend on the order in which
  // tests run.
  void TearDown() override { SetHtmlScreenSize(QSizeF()); }
};

// Widths are rounded half to even: 800.4 and 800.5 both give 800, while 801.5 gives 802. With a
// screen size set, dev= holds that size; without one it falls back to the rounded width and a
// height of 0, as in 800x0. The search for 802 includes both bars so that it matches a whole field
// and not part of a longer number.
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
  // The two calls differ only in the style text, so a key that ignored it would let one scene
  // stand in for another with different styling.
  EXPECT_NE(BuildNestedSceneCacheKey(QStringLiteral("abc"), QStringLiteral("p{}"), 300, 640, 3),
            BuildNestedSceneCacheKey(QStringLiteral("abc"), QString(), 300, 640, 3));
  EXPECT_EQ(HtmlContentKey(QStringLiteral("abc")).toStdString(), "html:900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(SceneKeys, DigestsAreMd5sumsOfUtf8)
{
  FV_REQUIRE_TOOL("md5sum");
  // Characters outside ASCII make the encoding matter: a digest over UTF-16 or Latin-1 bytes would
  // differ from that of the UTF-8 bytes piped to the tool. The line break at the end is part of
  // the hashed input.
  const QString text = QStringLiteral("<p>Grüße ✓ \U0001F600</p>\n");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("md5sum"), {}, text.toUtf8());
  ASSERT_EQ(r.ExitCode, 0);
  // md5sum prints the digest as 32 hex digits followed by a file name column, so only the first 32
  // bytes are compared.
  EXPECT_EQ(HtmlMd5Hex(text).toLatin1(), r.Stdout.left(32));
}

// Tags match in any letter case, and svg counts as well as img. The element named image, a CSS
// background image and blank text do not count.
TEST_F(SceneKeys, ImagesOnlyWhereTheHtmlHasThem)
{
  EXPECT_TRUE(HtmlHasIntrinsicImageContent(QStringLiteral("<P><IMG SRC=x></P>")));
  EXPECT_TRUE(HtmlHasIntrinsicImageContent(QStringLiteral("<svg viewBox='0 0 1 1'></svg>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("<image href=x>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("<div style=\"background-image:url(x.png)\"></div>")));
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(QStringLiteral("   ")));
  const THtmlViewportImageState viewer{false, 0, 9};
  // HTML without images gets generation 0 whatever the viewer holds, so a newly loaded image
  // changes only the keys of content that can show one.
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
  // Hostile values stay defined: NaN and infinities 0, huge values clamped.
  EXPECT_EQ(HtmlHundredths(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(HtmlHundredths(std::numeric_limits<float>::infinity()), 0);
  // Times 100 this is far beyond a 64-bit integer, and converting such a value is undefined in
  // C++. The limit of 9.2e18 lies just below the int64_t maximum of about 9.223e18, and the
  // negative side mirrors it.
  EXPECT_EQ(HtmlHundredths(3e38f), 9200000000000000000LL);
  EXPECT_EQ(HtmlHundredths(-3e38f), -9200000000000000000LL);
}

// Cell keys: the measure signature, the width in hundredths, and the image part only for cells
// with image content (written twice by the bitmap key without a bitmap).
struct TCellKeyCase {
  const char* Name;
  bool WithImage;
  // Also selects the function under test: -1 asks for the paragraphs key, 0 for the height key, -2
  // for the bitmap key with a null bitmap, and a positive number for the bitmap key with an image
  // that wide and 20 high.
  int BitmapWidth;  // 0: no bitmap
  const char* Family;
  const char* Text;  // the measured text, {sig} for the signature
  const char* Expected;
  // This member and the next have defaults and therefore stand last, so most rows can leave them
  // out.
  float Width = 120.004f;
  int64_t Generation = 7;
};

// Without a bitmap the bitmap key falls back to the cell-height| family, and a cell with an image
// then carries its img= part twice. With a bitmap the family is cell-height-bmp| and the size
// comes before a single img= part. The last rows push the numbers to their ends: 1e9 becomes
// 100000000000 hundredths, and the generation runs through both int64_t limits.
const TCellKeyCase kCellKeyCases[] = {
    {"ParagraphsPlain", false, -1, "cell-paragraphs|", "", "{sig}|w=12000"},
    {"HeightPlain", false, 0, "cell-height|", "Cell", "{sig}|w=12000"},
    {"HeightWithImage", true, 0, "cell-height|", "Cell", "{sig}|w=12000|img=7"},
    {"ParagraphsWithImage", true, -1, "cell-paragraphs|", "", "{sig}|w=12000|img=7"},
    {"BitmapMissingPlain", false, -2, "cell-height|", "Cell", "{sig}|w=12000"},
    {"BitmapMissingWithImage", true, -2, "cell-height|", "Cell", "{sig}|w=12000|img=7|img=7"},
    {"BitmapWithImage", true, 30, "cell-height-bmp|", "Cell", "{sig}|w=12000|bmp=30x20|img=7"},
    {"HeightNegativeWidth", false, 0, "cell-height|", "Cell", "{sig}|w=-1250", -12.5f},
    {"HeightZeroWidth", false, 0, "cell-height|", "Cell", "{sig}|w=0", 0.0f},
    {"HeightLargeGeneration", true, 0, "cell-height|", "Cell", "{sig}|w=100000000000|img=9223372036854775807",
     1e9f, INT64_MAX},
    {"ParagraphsNegativeGeneration", true, -1, "cell-paragraphs|", "", "{sig}|w=12000|img=-9223372036854775808",
     120.004f, INT64_MIN},
};

class CellKeys : public testing::TestWithParam<TCellKeyCase> {};

TEST_P(CellKeys, GoldenText)
{
  const TCellKeyCase& c = GetParam();
  THtmlLayoutCell cell;
  cell.Text = QStringLiteral("Cell");
  if (c.WithImage) cell.ImageUrl = QStringLiteral("https://example.org/a.png");
  // The generation reaches the key functions through this scope and not as an argument, so the
  // scope must be alive while the keys are built.
  THtmlThreadImageScope images(nullptr, true, c.Generation, nullptr);
  const float width = c.Width;
  QString key;
  if (c.BitmapWidth == -1) key = CellParagraphsKey(cell, width);
  else if (c.BitmapWidth == 0) key = CellHeightKey(cell, width);
  else if (c.BitmapWidth == -2) key = CellHeightWithBitmapKey(cell, width, nullptr);
  else {
    const QImage bitmap(c.BitmapWidth, 20, QImage::Format_ARGB32_Premultiplied);
    key = CellHeightWithBitmapKey(cell, width, &bitmap);
  }
  // The replacement applies to the Expected part alone, before the pieces are joined. The
  // signature comes from the real function, so these cases fix the text around it and leave its
  // own content open.
  const QString expected = QString::fromUtf8(c.Family) +
                           QString::fromUtf8(c.Expected)
                               .replace(QStringLiteral("{sig}"), CellMeasureSignature(cell, QString::fromUtf8(c.Text)));
  EXPECT_EQ(key.toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Scene, CellKeys, testing::ValuesIn(kCellKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(SceneKeys, IntrinsicImageAnswerIsSharedMeasureValue)
{
  const QString html = QStringLiteral("<p>cached <IMG src=y></p>");
  EXPECT_TRUE(HtmlHasIntrinsicImageContent(html));
  float stored = -1;
  // Reads the stored answer back under the key the function is expected to use: a fixed prefix and
  // the digest of the HTML. Yes is stored as 1; the 0 planted below stands for no.
  ASSERT_TRUE(TryGetSharedMeasureValue(QStringLiteral("img-intrinsic-html|") + HtmlMd5Hex(html), stored));
  EXPECT_EQ(stored, 1.0f);
  // The first stored answer stands, whatever the text says.
  const QString planted = QStringLiteral("<img src=planted>");
  StoreSharedMeasureValue(QStringLiteral("img-intrinsic-html|") + HtmlMd5Hex(planted), 0);
  EXPECT_FALSE(HtmlHasIntrinsicImageContent(planted));
}

// A pinned cell keeps its last key: asked again at another width, under another image generation
// or for the other key it writes what the same cell writes unpinned.
TEST_F(SceneKeys, PinnedCellKeysFollowWidthGenerationAndKind)
{
  QList<THtmlLayoutCell> cells(2);
  cells[0].Text = QStringLiteral("Cell");
  cells[1].Text = QStringLiteral("Picture");
  cells[1].ImageUrl = QStringLiteral("https://example.org/a.png");
  struct TAsk {
    int Cell;
    bool Height;
    float Width;
    int64_t Generation;
  };
  // The order matters, since each ask meets the key left by the one before it on that cell.
  // Repeats try reuse, and later asks change the width, the key kind or the generation. Width
  // 120.004 still rounds to 12000 hundredths like 120, while 120.006 gives 12001 and needs a new
  // key.
  const TAsk asks[] = {{0, true, 120, 7},  {0, true, 120, 7},  {0, true, 130, 7},   {0, false, 130, 7}, {0, true, 130, 7},
                       {1, true, 120, 7},  {1, true, 120, 8},  {1, false, 120, 8},  {1, true, 120.004f, 8},
                       {1, true, 120.006f, 8}};
  const auto keyOf = [&](const TAsk& a) {
    const THtmlThreadImageScope images(nullptr, true, a.Generation, nullptr);
    const THtmlLayoutCell& cell = std::as_const(cells)[a.Cell];  // writing access would copy the pinned list
    return (a.Height ? CellHeightKey(cell, a.Width) : CellParagraphsKey(cell, a.Width)).toStdString();
  };
  // Collected before the memo scope opens, so these keys are built without pinning and can serve
  // as the reference for the second pass.
  std::vector<std::string> unpinned;
  for (const TAsk& a : asks) unpinned.push_back(keyOf(a));
  const THtmlSignatureMemoScope memo;
  HtmlPinSignedCells(cells);
  for (size_t i = 0; i < std::size(asks); ++i) EXPECT_EQ(keyOf(asks[i]), unpinned[i]) << i;
}

// A pinned cell keeps the height beside its key only while the shared table holds that value: the
// table's first value wins, and once the table is emptied the cell reads it again.
TEST_F(SceneKeys, PinnedCellHeightFollowsTheSharedTable)
{
  QList<THtmlLayoutCell> cells(1);
  cells[0].Text = QStringLiteral("Kept height");
  const THtmlSignatureMemoScope memo;
  HtmlPinSignedCells(cells);
  const THtmlLayoutCell& cell = std::as_const(cells)[0];
  ResetMeasureCacheForTests();
  QString key;
  float value = 0;
  // A miss still fills in the key, which the store calls below pass back.
  EXPECT_FALSE(TryGetSharedCellHeight(cell, 90, key, value));
  EXPECT_EQ(key, CellHeightKey(cell, 90));
  StoreSharedCellHeight(cell, 90, key, 12);
  StoreSharedCellHeight(cell, 90, key, 99);
  ASSERT_TRUE(TryGetSharedCellHeight(cell, 90, key, value));
  EXPECT_FLOAT_EQ(value, 12);

  // Emptying the table must also silence the height kept with the cell: a lookup that still gave
  // 12 would be using a value the table no longer holds.
  ResetMeasureCacheForTests();
  EXPECT_FALSE(TryGetSharedCellHeight(cell, 90, key, value));
  // Stored through the general function under the same key text, bypassing the cell. The next
  // lookup must find 34, which shows that cell heights live in the shared table itself.
  StoreSharedMeasureValue(CellHeightKey(cell, 90), 34);
  ASSERT_TRUE(TryGetSharedCellHeight(cell, 90, key, value));
  EXPECT_FLOAT_EQ(value, 34);
  // Another width moves the cell's key on; back at the first the table answers.
  EXPECT_FALSE(TryGetSharedCellHeight(cell, 95, key, value));
  EXPECT_EQ(key, CellHeightKey(cell, 95));
  ASSERT_TRUE(TryGetSharedCellHeight(cell, 90, key, value));
  EXPECT_FLOAT_EQ(value, 34);
  // Leaves the shared table empty, so the heights stored here cannot answer a later test.
  ResetMeasureCacheForTests();
}

}  // namespace
