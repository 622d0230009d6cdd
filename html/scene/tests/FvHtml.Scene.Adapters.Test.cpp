// The engine adapters: text measuring as the engine's own measure gives it, image sizes from the
// natural-size table, the kernel's line layout and table routines driven through the shared
// adapters, the per-viewport answers with and without a viewport (text items, table rows and
// cells), cell height keys in the fast pass, and the shared instances created once for many
// threads.
#include "html/scene/FvHtml.Scene.Adapters.h"

#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"

#include <QColor>
#include <QHash>
#include <QPainter>

#include <thread>

#include <gtest/gtest.h>

namespace {

// One opaque colour, so a painting test can tell from a single pixel whether the bitmap reached a
// white canvas.
QImage Bitmap(int AW, int AH)
{
  QImage i(AW, AH, QImage::Format_ARGB32_Premultiplied);
  i.fill(QColor(200, 10, 10));
  return i;
}

// A viewer of 800 x 600 at the origin with its own bitmaps.
class TFakeViewport : public IHtmlSceneViewport {
public:
  bool PaintingLayer = false;
  bool Remote = false;
  float Width = 0;
  bool FastPass = false;
  // Stands in for the viewer's image cache: a URL counts as cached exactly when a test has
  // inserted it here.
  QHash<QString, QImage> Bitmaps;
  // Mutable because the interface's methods are const while the tests need a record of the calls.
  mutable QList<QString> Queued;

  bool IsPaintingLayerBitmap() const override { return PaintingLayer; }
  QRectF PaintVisibleRect(float AMargin) const override
  {
    // Grown on all four sides: a margin of 200 gives -200 to 1000 across and -200 to 800 down.
    return QRectF(0, 0, 800, 600).adjusted(-AMargin, -AMargin, AMargin, AMargin);
  }
  bool AllowRemoteImages() const override { return Remote; }
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override
  {
    // An unknown URL yields a null image, so the caller's bitmap is overwritten on a miss as well,
    // as the interface promises.
    ABitmap = Bitmaps.value(AUrl);
    return !ABitmap.isNull();
  }
  void QueueImageLoad(const QString& AUrl, bool AForce) const override
  {
    // The prefix makes a forced load differ from a plain one, so a test that expects the bare URL
    // also checks that the load was not forced.
    Queued.append(AForce ? QStringLiteral("force:") + AUrl : AUrl);
  }
  float DocumentViewportWidth() const override { return Width; }
  bool FastLayoutPassActive() const override { return FastPass; }
  const THtmlViewportImageState* ImageState() const override { return nullptr; }
  float NestedHeight = 0;
  mutable QList<QString> NestedCalls;  // "draw:" / "probe:" + HTML
  void DrawNestedHtml(QPainter&, const QRectF&, const QString& AHtml) const override
  {
    NestedCalls.append(QStringLiteral("draw:") + AHtml);
  }
  float MeasureNestedHtmlHeight(const QString&, float) const override { return NestedHeight; }
  // Records the call but adds no probes, so tests judge by NestedCalls and not by the lists.
  void CollectNestedSceneProbes(const QString& AHtml, const QRectF&, QList<THtmlSceneProbe>&, QList<THtmlSceneProbe>&,
                                int) const override
  {
    NestedCalls.append(QStringLiteral("probe:") + AHtml);
  }
};

// The image cache is shared by the whole process, so it is emptied before and after each test;
// sizes left by one test would change the results of the next.
class Adapters : public testing::Test {
protected:
  void SetUp() override { ResetImageCacheForTests(); }
  void TearDown() override { ResetImageCacheForTests(); }
  static void RegisterSize(const QString& AUrl, QSizeF ASize)
  {
    // The cache lock is held for the whole registration. Whether the size changed is of no
    // interest here.
    std::scoped_lock lock(HtmlImageCacheLock());
    bool changed = false;
    RegisterImageNaturalSize(AUrl, ASize, changed);
  }
};

// ---- Text measuring ----

struct TMeasureCase {
  const char* Name;
  const char16_t* Text;
  float Size;
  THtmlFontStyles Styles;
  const char* Family;
  float Spacing;
};

// The rows vary what could be lost on the way to the engine: style bits, letter spacing,
// right-to-left text, a family list whose first name is not meant to be found, and empty text.
const TMeasureCase kMeasures[] = {
    {"Latin", u"Hello world", 16, 0, "Liberation Sans", 0},
    {"BoldItalicSpaced", u"Folvane", 13, hfsBold | hfsItalic, "Liberation Serif", 1.5f},
    {"Arabic", u"\u0645\u0631\u062D\u0628\u0627", 18, 0, "DejaVu Sans", 0},
    {"FamilyList", u"x/y-z", 12, 0, "\"No Such Font\", Liberation Mono", 0},
    {"Empty", u"", 12, 0, "Liberation Sans", 0},
};

class AdapterMeasure : public testing::TestWithParam<TMeasureCase> {};

TEST_P(AdapterMeasure, EveryAdapterMeasuresLikeTheEngine)
{
  const TMeasureCase& c = GetParam();
  const QString text = QString::fromUtf16(c.Text), family = QString::fromLatin1(c.Family);
  const float expected = HtmlTextMeasure().MeasureShapedTextWidth(text, c.Size, c.Styles, family, c.Spacing, mtdAuto);
  // Guards the comparisons below: if the engine measured 0 for real text, adapters that answer 0
  // would pass unnoticed.
  EXPECT_EQ(text.isEmpty(), expected == 0);
  EXPECT_FLOAT_EQ(SharedTextLayoutMetrics().MeasureTextWidth(text, c.Size, c.Styles, family, c.Spacing), expected);
  EXPECT_FLOAT_EQ(SharedTableCellChromeContext().MeasureTextWidth(text, c.Size, c.Styles, family, c.Spacing), expected);
  EXPECT_FLOAT_EQ(SharedTableIntrinsicContext().MeasureTextWidth(text, c.Size, c.Styles, family, c.Spacing), expected);
  EXPECT_FLOAT_EQ(SharedTextLayoutMetrics().MeasureTextHeight(text, 10000, c.Size, c.Styles, family),
                  HtmlMeasureTextHeight(text, 10000, c.Size, c.Styles, family));
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Scene, AdapterMeasure, testing::ValuesIn(kMeasures),
                         [](const testing::TestParamInfo<TMeasureCase>& I) { return std::string(I.param.Name); });

// Each text is listed with the pieces it should fall into, and the expected width is that of the
// widest piece, measured separately.
TEST(AdapterLongestToken, WidestUnbreakablePiece)
{
  const QString family = QStringLiteral("Liberation Sans");
  const auto width = [&](const QString& AText) {
    // The direction is taken from each piece's own first strong character, not from the whole
    // text.
    return HtmlTextMeasure().MeasureShapedTextWidth(AText, 14, 0, family, 0, FirstStrongDirection(AText));
  };
  struct TCase {
    const char16_t* Text;
    std::vector<const char16_t*> Pieces;
  };
  const TCase cases[] = {
      {u"see x/y-z?q=1", {u"see", u"x/y-", u"z?", u"q=1"}},           // Chromium breaks after - and ? only
      {u"http://example.com/a/b", {u"http://example.com/a/b"}},
      {u"\u65E5\u672C\u3000ab", {u"\u65E5", u"\u672C", u"ab"}},  // CJK characters and ideographic space
      {u"a\u00A0bbb c", {u"a\u00A0bbb", u"c"}},            // a no-break space joins
      {u"\u202Bwwww\u202C\tii", {u"wwww", u"ii"}},          // bidi controls ignored
      {u"", {}},
  };
  for (const TCase& c : cases) {
    // Starts at 0, which is also the expected answer for the empty text with no pieces.
    float expected = 0;
    for (const char16_t* p : c.Pieces) expected = std::max(expected, width(QString::fromUtf16(p)));
    EXPECT_FLOAT_EQ(SharedTableIntrinsicContext().MeasureLongestTokenWidth(QString::fromUtf16(c.Text), 14, 0, family, 0),
                    expected)
        << QString::fromUtf16(c.Text).toStdString();
  }
}

// ---- Image sizes ----

struct TInlineImageCase {
  // A hint of 0 means that the side is not given; W and H are the completed size.
  const char* Name;
  float NaturalW, NaturalH;  // 0: not registered
  float HintW, HintH;
  float W, H;
};

// With a natural size of 400 x 100, a width hint of 200 gives 200 * 100 / 400 = 50 for the height.
// A width of 2 would give a height of 0.5, which is raised to 1. An unknown image given 100000 is
// held to 32768, and its height follows the width.
const TInlineImageCase kInlineImages[] = {
    {"WidthHintKeepsRatio", 400, 100, 200, 0, 200, 50},
    {"HeightHintKeepsRatio", 400, 100, 0, 50, 200, 50},
    {"NoHintsNaturalSize", 400, 100, 0, 0, 400, 100},
    {"TwoHintsStay", 400, 100, 30, 40, 30, 40},
    {"UnknownIsSixteen", 0, 0, 0, 0, 16, 16},
    {"UnknownCopiesTheOtherSide", 0, 0, 0, 70, 70, 70},
    {"ClampedAbove", 0, 0, 100000, 0, 32768, 32768},
    {"ClampedBelow", 400, 100, 2, 0, 2, 1},
};

// Takes the cache reset from the fixture and the parameter from the interface. The reset matters
// because all cases use the same URL, and a size registered by one must not reach the "unknown"
// cases.
class AdapterInlineImage : public Adapters, public testing::WithParamInterface<TInlineImageCase> {};

TEST_P(AdapterInlineImage, CompletedFromTheNaturalSize)
{
  const TInlineImageCase& c = GetParam();
  const QString key = QStringLiteral("http://h/i.png");
  if (c.NaturalW > 0) RegisterSize(key, QSizeF(c.NaturalW, c.NaturalH));
  float w = 0, h = 0;
  // The blanks around the key are deliberate: the padded URL has to find the size registered under
  // the bare one.
  SharedTextLayoutMetrics().ResolveInlineImageDimensions(QStringLiteral(" http://h/i.png "), c.HintW, c.HintH, w, h);
  EXPECT_FLOAT_EQ(w, c.W);
  EXPECT_FLOAT_EQ(h, c.H);
  SharedTableIntrinsicContext().ResolveInlineImageDimensions(key, c.HintW, c.HintH, w, h);
  EXPECT_FLOAT_EQ(w, c.W);
  EXPECT_FLOAT_EQ(h, c.H);
}

INSTANTIATE_TEST_SUITE_P(Scene, AdapterInlineImage, testing::ValuesIn(kInlineImages),
                         [](const testing::TestParamInfo<TInlineImageCase>& I) { return std::string(I.param.Name); });

// Known sides are those declared for the image, with 0 for none; ContentW is the width available
// to it.
struct TRenderedCase {
  const char* Name;
  float NaturalW, NaturalH, KnownW, KnownH, ContentW;
  bool Constrain;
  float W, H;
};

// A declared width of 500 limited to 300 gives a height of 300 * 500 / 1000 = 150. A height of 100
// alone gives a width of 100 * 400 / 200 = 200. With both sides known and no constraint, 120 x 60
// stays although the content is only 50 wide. The placeholder for an unknown image depends on the
// content width: 24 at 200, 28 at 500.
const TRenderedCase kRendered[] = {
    {"UnknownInNarrowContent", 0, 0, 0, 0, 200, false, 24, 24},
    {"UnknownInWideContent", 0, 0, 0, 0, 500, false, 28, 28},
    {"KnownWidthConstrained", 1000, 500, 500, 0, 300, true, 300, 150},
    {"NeverWiderThanNatural", 400, 200, 0, 0, 1000, false, 400, 200},
    {"WidthFromHeight", 400, 200, 0, 100, 1000, false, 200, 100},
    {"BothKnown", 0, 0, 120, 60, 50, false, 120, 60},
    {"KnownWidthOnlyUnknownImage", 0, 0, 90, 0, 300, false, 90, 18},
};

class AdapterRenderedImage : public testing::TestWithParam<TRenderedCase> {};

TEST_P(AdapterRenderedImage, SizingRule)
{
  const TRenderedCase& c = GetParam();
  float w = 0, h = 0;
  ResolveRenderedImageDimensions(c.NaturalW, c.NaturalH, c.KnownW, c.KnownH, c.ContentW, c.Constrain, w, h);
  EXPECT_FLOAT_EQ(w, c.W);
  EXPECT_FLOAT_EQ(h, c.H);
}

INSTANTIATE_TEST_SUITE_P(Scene, AdapterRenderedImage, testing::ValuesIn(kRendered),
                         [](const testing::TestParamInfo<TRenderedCase>& I) { return std::string(I.param.Name); });

// The cache keeps a reduced copy of a large picture, but layout must go on using the size of the
// source, or the picture would shrink once it is cached.
TEST_F(Adapters, ADownscaledBitmapIsSizedByItsSource)
{
  const QString url = QStringLiteral("http://h/big.png");
  StoreDecodedImage(url, Bitmap(4096, 1024), false);
  QImage cached;
  ASSERT_TRUE(TryGetCachedBitmap(url, cached));
  // Makes sure that the copy really was reduced; without that the checks below would prove
  // nothing.
  ASSERT_EQ(cached.width(), 2048);
  float w = 0, h = 0;
  // The URL is left empty, so the source size can be reached only through the bitmap.
  ComputeRenderedImageDimensions(QString(), cached, 0, 0, 10000, false, w, h);
  EXPECT_FLOAT_EQ(w, 4096);
  EXPECT_FLOAT_EQ(h, 1024);
  // Without a bitmap the registered natural size answers.
  EXPECT_FLOAT_EQ(ComputeRenderedImageHeight(url, QImage(), 0, 0, 1024, true), 256);
}

// ---- Small routines ----

TEST(AdapterHtmlMarker, CountsUpToTheStop)
{
  struct TCase {
    const char* Html;
    const char* Marker;
    int Stop;
    int Expected;
  };
  // Matches do not overlap, so "aa" is found twice in "aaaa". Counting ends at the stop value,
  // which gives 1 for three cells with a stop of 1. An empty marker or a stop of 0 gives 0.
  const TCase cases[] = {
      {"<td>a</td><td>b</td><td>", "<TD", 10, 3}, {"<td><td><td>", "<td", 1, 1}, {"aaaa", "aa", 9, 2},
      {"<TD><Td>", "<td", 9, 2},  // ASCII letters of the text fold to lower case
      {"", "<td", 9, 0},          {"<td>", "", 9, 0}, {"<td>", "<td", 0, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CountHtmlMarker(QString::fromLatin1(c.Html), QString::fromLatin1(c.Marker), c.Stop), c.Expected) << c.Html;
}

TEST(AdapterMeaningfulText, VisibleCharactersOnly)
{
  // A no-break space counts as blank here, just like tabs and line breaks; one letter among them
  // is enough to make the text meaningful.
  EXPECT_FALSE(SharedTableCellChromeContext().HasMeaningfulWhitespaceNormalizedText(QString::fromUtf16(u" \u00A0\t\r\n")));
  EXPECT_TRUE(SharedTableIntrinsicContext().HasMeaningfulWhitespaceNormalizedText(QString::fromUtf16(u"\u00A0x ")));
}

THtmlLayoutBlock Block(THtmlLayoutBlockKind AKind, float ATop, float ABottom)
{
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.MarginTop = ATop;
  b.MarginBottom = ABottom;
  return b;
}

TEST(AdapterCollapsibleMargins, FirstAndLastDecidingBlock)
{
  // Every block has margins of its own, so a wrong result shows by its value which block was
  // wrongly taken to decide.
  THtmlLayoutBlock absolute = Block(mlbParagraph, 50, 50), floated = Block(mlbParagraph, 40, 40),
                   hidden = Block(mlbParagraph, 30, 30), cleared = Block(mlbParagraph, 20, 20);
  absolute.PositionKind = mpAbsolute;
  floated.FloatKind = mfLeft;
  hidden.VisibilityHidden = true;
  cleared.ClearKind = mcBoth;
  struct TCase {
    const char* Name;
    QList<THtmlLayoutBlock> Blocks;
    bool HasLeading;
    float Leading;
    bool HasTrailing;
    float Trailing;
  };
  // Absolute, floated and hidden blocks are passed over. In the third case the search from the
  // front then meets the cleared block, which ends it without a margin, while the search from the
  // back skips the absolute block and takes the heading's 4. A table row in front likewise yields
  // no leading margin.
  const TCase cases[] = {
      {"AbsoluteThenParagraph", {absolute, Block(mlbParagraph, 12, 7)}, true, 12, true, 7},
      {"TableRowFirst", {Block(mlbTableRow, 5, 5), Block(mlbParagraph, 12, 9)}, false, 0, true, 9},
      {"SkippedThenCleared", {floated, hidden, cleared, Block(mlbHeading, 3, 4), absolute}, false, 0, true, 4},
      {"Empty", {}, false, 0, false, 0},
  };
  for (const TCase& c : cases) {
    // Starting values that no case expects for the leading margin, so the routine has to write
    // both outputs, even for an empty list.
    bool has = true;
    float margin = -1;
    ComputeLeadingCollapsibleMargin(c.Blocks, has, margin);
    EXPECT_EQ(has, c.HasLeading) << c.Name;
    EXPECT_FLOAT_EQ(margin, c.Leading) << c.Name;
    ComputeTrailingCollapsibleMargin(c.Blocks, has, margin);
    EXPECT_EQ(has, c.HasTrailing) << c.Name;
    EXPECT_FLOAT_EQ(margin, c.Trailing) << c.Name;
  }
}

// ---- Through the kernel ----

TEST_F(Adapters, LineLayoutSizesImagesThroughTheSharedMetrics)
{
  // Only the width is set on the fragment below, so the height of 50 can come only from this size,
  // through the metrics handed to the layout: 200 * 100 / 400.
  RegisterSize(QStringLiteral("pic.png"), QSizeF(400, 100));
  THtmlParagraphFragment image;
  image.Kind = mlrImage;
  image.ImageKey = QStringLiteral("pic.png");
  image.ImageWidth = 200;
  std::vector<THtmlParagraph> paragraphs;
  AppendParagraph(paragraphs, {image}, mpbParagraph, 0, 0);
  THtmlLineLayoutParams params;
  params.Metrics = &SharedTextLayoutMetrics();
  params.Bounds = QRectF(0, 0, 600, 0);
  params.DefaultFontSize = 16;
  params.DefaultFontFamily = QStringLiteral("Liberation Sans");
  const THtmlLineLayoutResult result = LayoutParagraphLines(paragraphs, params);
  // Stops the test here when the count is wrong, since the next lines read the first token.
  ASSERT_EQ(result.Tokens.size(), 1u);
  EXPECT_FLOAT_EQ(float(result.Tokens[0].Rect.width()), 200);
  EXPECT_FLOAT_EQ(float(result.Tokens[0].Rect.height()), 50);
}

// A no-break space and a blank are not content, so such a cell only takes up room; a single word
// makes it an ordinary cell.
TEST(AdapterChrome, BlankCellsAreSpacers)
{
  THtmlLayoutCell blank, text;
  blank.Text = QString::fromUtf16(u"\u00A0 ");
  text.Text = QStringLiteral("Buy");
  EXPECT_TRUE(IsBlankSpacerCell(&SharedTableCellChromeContext(), blank));
  EXPECT_FALSE(IsBlankSpacerCell(&SharedTableCellChromeContext(), text));
}

TEST(AdapterIntrinsic, TextCellWidthsFollowTheMeasuredWords)
{
  THtmlLayoutCell narrow, wide;
  narrow.Text = QStringLiteral("ab cd");
  wide.Text = QStringLiteral("ab cdefghijklmnop");
  // Both cells share one font size, the same 14 used for the token widths below, so only the words
  // differ.
  narrow.FontSize = wide.FontSize = 14;
  float minNarrow = 0, prefNarrow = 0, minWide = 0, prefWide = 0;
  ComputeCellIntrinsicWidths(SharedTableIntrinsicContext(), narrow, 1000, minNarrow, prefNarrow);
  ComputeCellIntrinsicWidths(SharedTableIntrinsicContext(), wide, 1000, minWide, prefWide);
  // Compares differences rather than widths: whatever both cells add around their text cancels
  // out, and what remains is how much longer the longest word is.
  const float longer = MeasureLongestTokenWidth(wide.Text, 14, 0, QString(), 0) -
                       MeasureLongestTokenWidth(narrow.Text, 14, 0, QString(), 0);
  // Keeps the comparison below from passing on two widths that are nearly the same.
  EXPECT_GT(longer, 10);
  EXPECT_NEAR(minWide - minNarrow, longer, 0.01);
  EXPECT_LE(minWide, prefWide);
}

// ---- Per viewport ----

TEST(AdapterDocumentWidth, ViewportThenLayoutWidthThenZero)
{
  const TViewerTextLayoutMetrics metrics;
  EXPECT_FLOAT_EQ(metrics.GetDocumentViewportWidth(), 0);
  TFakeViewport viewport;
  {
    // The scope puts the viewport and a layout width of 640 into this thread's context until the
    // block ends.
    THtmlNestingContextScope scope(QString(), 640, &viewport);
    EXPECT_FLOAT_EQ(metrics.GetDocumentViewportWidth(), 640);  // the viewport knows no width yet
    viewport.Width = 800;
    EXPECT_FLOAT_EQ(metrics.GetDocumentViewportWidth(), 800);
    float other = -1;
    // Joined at once, so the viewport and the variable, both locals of this test, outlive the
    // thread's use of them.
    std::thread([&] { other = metrics.GetDocumentViewportWidth(); }).join();
    EXPECT_FLOAT_EQ(other, 0);  // another thread has its own context
  }
  // Leaving the scope has to restore the earlier context, which had neither a viewport nor a
  // width.
  EXPECT_FLOAT_EQ(metrics.GetDocumentViewportWidth(), 0);
}

TEST(AdapterVisibility, InflatedAreaOverlapOnly)
{
  TFakeViewport viewport;
  struct TCase {
    const char* Name;
    QRectF Rect;
    bool PaintingLayer;
    bool Visible;
  };
  // The edges follow from an area of 800 x 600 grown by 200: it ends at 800 below and at -200 on
  // the left. A rectangle that starts at 800 or ends at -200 only touches it and does not count as
  // visible.
  const TCase cases[] = {
      {"Inside", QRectF(10, 10, 20, 20), false, true},
      {"InTheMargin", QRectF(0, 790, 10, 5), false, true},
      {"TouchesBottomEdge", QRectF(0, 800, 10, 10), false, false},
      {"TouchesLeftEdge", QRectF(-210, 0, 10, 10), false, false},
      {"FarBelow", QRectF(0, 5000, 10, 10), false, false},
      {"FarBelowWhileLayerPaints", QRectF(0, 5000, 10, 10), true, true},
  };
  for (const TCase& c : cases) {
    viewport.PaintingLayer = c.PaintingLayer;
    EXPECT_EQ(TViewerTextPaintItemDrawContext(&viewport).IsRectVisible(c.Rect), c.Visible) << c.Name;
    // Without a viewport there is no area to compare with, so even the far rectangle counts as
    // visible.
    EXPECT_TRUE(TViewerTextPaintItemDrawContext(nullptr).IsRectVisible(c.Rect)) << c.Name;
  }
}

TEST(AdapterViewportImages, WithAndWithoutAViewport)
{
  TFakeViewport viewport;
  viewport.Bitmaps.insert(QStringLiteral("a.png"), Bitmap(3, 2));
  const std::unique_ptr<IHtmlTextPaintItemDrawContext> with = CreateTextPaintItemDrawContext(&viewport);
  const std::unique_ptr<IHtmlTextPaintItemDrawContext> without = CreateTextPaintItemDrawContext(nullptr);
  // Begins as a real image, so that the null check after the miss shows that the adapter cleared
  // it.
  QImage b = Bitmap(1, 1);
  EXPECT_TRUE(with->TryGetCachedBitmap(QStringLiteral("a.png"), b));
  EXPECT_EQ(b.size(), QSize(3, 2));
  EXPECT_FALSE(without->TryGetCachedBitmap(QStringLiteral("a.png"), b));
  EXPECT_TRUE(b.isNull());
  with->QueueImageLoad(QStringLiteral("b.png"));
  without->QueueImageLoad(QStringLiteral("c.png"));
  // Shows three things at once: the viewport got its load, the load was not forced, and the
  // adapter without a viewport sent nothing.
  EXPECT_EQ(viewport.Queued, QList<QString>{QStringLiteral("b.png")});
  EXPECT_FALSE(with->AllowRemoteImages());
  viewport.Remote = true;
  EXPECT_TRUE(with->AllowRemoteImages());
  EXPECT_FALSE(without->AllowRemoteImages());
  // An address without a scheme that starts with two slashes counts as remote, also after a
  // leading blank; a picture embedded in a message does not.
  EXPECT_TRUE(without->IsRemoteUrl(QStringLiteral(" //cdn/x.png")));
  EXPECT_FALSE(with->IsRemoteUrl(QStringLiteral("cid:x")));
  const QRectF box(10, 20, 300, 100);
  // The adapter must pass this long argument list on in the right order, so its answer is compared
  // with the shared function's for the same values.
  EXPECT_EQ(with->FitBitmapRect(50, 25, box, mbsCover, false, false, 0, 0, 0, 0, mbpCenter, mbpCenter, false, false, false,
                                false, 0, 0, 0, 0),
            FitBitmapRect(50, 25, box, mbsCover, false, false, 0, 0, 0, 0, mbpCenter, mbpCenter, false, false, false, false, 0,
                          0, 0, 0));
}

TEST(AdapterTextItemPaint, ImagesThroughTheViewport)
{
  struct TCase {
    const char* Name;
    bool HasViewport;
    bool Cached;
    float TokenTop;  // 5000: far below the visible area
    const char* Background;
    bool Remote;
    bool Drawn;
    QList<QString> Queued;
  };
  // The background is never put in the cache, so the queue tells what became of it: blocked, it is
  // not even requested; allowed, it is requested once. The token is drawn in both cases, which
  // shows that a missing background does not stop the rest of the item.
  const TCase cases[] = {
      {"CachedTokenDrawn", true, true, 10, "", false, true, {}},
      {"MissingTokenQueued", true, false, 10, "", false, false, {QStringLiteral("tok.png")}},
      {"OffScreenTokenSkipped", true, false, 5000, "", false, false, {}},
      {"NoViewportNothing", false, true, 10, "", false, false, {}},
      {"BlockedRemoteBackground", true, true, 10, "http://h/bg.png", false, true, {}},
      {"AllowedRemoteBackground", true, true, 10, "http://h/bg.png", true, true, {QStringLiteral("http://h/bg.png")}},
  };
  for (const TCase& c : cases) {
    TFakeViewport viewport;
    viewport.Remote = c.Remote;
    if (c.Cached) viewport.Bitmaps.insert(QStringLiteral("tok.png"), Bitmap(4, 4));
    THtmlPaintItem item;
    item.Kind = mpiText;
    // High enough to hold the token at 5000 as well, so that token is skipped for being off screen
    // and not for lying outside its item.
    item.Rect = QRectF(0, 0, 100, 6000);
    item.BackgroundImageKey = QString::fromLatin1(c.Background);
    THtmlTextLayoutToken token;
    token.Kind = mlrImage;
    token.EditObject().ImageKey = QStringLiteral("tok.png");
    token.Rect = QRectF(10, c.TokenTop, 20, 20);
    item.TextTokens = {token};
    QImage canvas(100, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
      // The painter ends with this block, before the canvas is read.
      QPainter painter(&canvas);
      const std::unique_ptr<IHtmlTextPaintItemDrawContext> context =
          CreateTextPaintItemDrawContext(c.HasViewport ? &viewport : nullptr);
      PaintTextItemTokens(context.get(), &painter, item);
    }
    // The pixel lies inside the token, which covers 10 to 30 both ways when its top is 10.
    EXPECT_EQ(canvas.pixel(20, 20) == QColor(200, 10, 10).rgba(), c.Drawn && c.TokenTop < 100) << c.Name;
    EXPECT_EQ(viewport.Queued, c.Queued) << c.Name;
  }
}

TEST_F(Adapters, CellHeightsUseTheViewportsBitmapOnlyWhenAsked)
{
  TFakeViewport viewport;
  const QImage bitmap = Bitmap(200, 100);
  viewport.Bitmaps.insert(QStringLiteral("cell.png"), bitmap);
  IHtmlTableCellFlowContext& flow = SharedTableCellFlowContext();
  // Covers no declared height, a moderate one and a large one, because a declared height acts as a
  // lower limit for the cell.
  for (const float declared : {0.0f, 80.0f, 300.0f}) {
    THtmlLayoutCell cell;
    cell.ImageUrl = QStringLiteral("cell.png");
    cell.HeightPx = declared;
    const float withBitmap = MeasureCellFlowHeightWithBitmaps(flow, cell, 100, &bitmap);
    const float without = MeasureCellFlowHeight(flow, cell, 100);
    // Only the measure that was given a viewport takes the bitmap into account; the plain measure
    // and the one without a viewport must agree with the height measured without it.
    EXPECT_FLOAT_EQ(TViewerTableCellHeightMeasure(&viewport).MeasureCellHeight(cell, 100), withBitmap) << declared;
    EXPECT_FLOAT_EQ(TMeasuredTableCellHeightMeasure().MeasureCellHeight(cell, 100), without) << declared;
    EXPECT_FLOAT_EQ(TViewerTableCellHeightMeasure(nullptr).MeasureCellHeight(cell, 100), without) << declared;
    EXPECT_GE(without, declared);
    if (declared == 0) {
      EXPECT_GT(withBitmap, without) << "the loaded image is taller than its placeholder";
    }
  }
}

// ---- Shared instances ----

TEST(AdapterShared, OneInstanceForEveryThread)
{
  // Drops instances made by earlier tests, so the threads below compete to create them for the
  // first time.
  ReleaseSharedSceneAdapters();
  std::vector<const void*> seen(16);
  // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&seen, t] {
      const void* metrics = &SharedTextLayoutMetrics();
      const void* chrome = &SharedTableCellChromeContext();
      const void* intrinsic = &SharedTableIntrinsicContext();
      const void* flow = &SharedTableCellFlowContext();
      const void* placement = &SharedBlockPlacementContext();
      // Uses all five adapters so that each is created under competition, but keeps only the
      // address of the metrics for comparison.
      seen[t] = (metrics && chrome && intrinsic && flow && placement) ? metrics : nullptr;
    });
  for (std::thread& th : threads) th.join();
  for (const void* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0], &SharedTextLayoutMetrics());
  // After a release the adapters are created again on next use. Addresses taken earlier are not
  // used past this point.
  ReleaseSharedSceneAdapters();
  EXPECT_GT(SharedTextLayoutMetrics().MeasureTextWidth(QStringLiteral("again"), 12, 0, QString(), 0), 0);
  EXPECT_EQ(SharedTableCellFlowContext().CountHtmlMarker(QStringLiteral("<td><td>"), QStringLiteral("<TD"), 5), 2);
}

// ---- Table cell flow, cell render and row paint contexts ----

THtmlLayoutCell ImageCell()
{
  THtmlLayoutCell cell;
  cell.ImageUrl = QStringLiteral("cell.png");
  cell.Text = QStringLiteral("Caption");
  return cell;
}

TEST(AdapterCellFlow, HeightKeysDeferredOnlyInTheFastPass)
{
  // Deferred says whether the key should carry the suffix that sets it apart from an exact one.
  struct TCase {
    const char* Name;
    bool HasViewport;
    bool FastPass;
    bool Deferred;
  };
  const TCase cases[] = {
      {"NoViewport", false, false, false},
      {"ExactPass", true, false, false},
      {"FastPass", true, true, true},
  };
  const THtmlLayoutCell cell = ImageCell();
  const QImage bitmap = Bitmap(20, 10);
  IHtmlTableCellFlowContext& flow = SharedTableCellFlowContext();
  for (const TCase& c : cases) {
    TFakeViewport viewport;
    viewport.FastPass = c.FastPass;
    // The flow context is shared and holds no viewport of its own, so it learns of the fast pass
    // through the thread's context.
    const THtmlNestingContextScope scope(QString(), 0, c.HasViewport ? &viewport : nullptr);
    // Heights from the quick pass must not be found later under the exact key, so the key itself
    // has to differ.
    const QString suffix = c.Deferred ? QStringLiteral("|deferred=1") : QString();
    EXPECT_EQ(flow.MakeCellHeightKey(cell, 120.5f), CellHeightKey(cell, 120.5f) + suffix) << c.Name;
    EXPECT_EQ(flow.MakeCellHeightWithBitmapKey(cell, 80, &bitmap), CellHeightWithBitmapKey(cell, 80, &bitmap) + suffix)
        << c.Name;
    // A missing bitmap is a valid input for the key and follows the same suffix rule.
    EXPECT_EQ(flow.MakeCellHeightWithBitmapKey(cell, 80, nullptr), CellHeightWithBitmapKey(cell, 80, nullptr) + suffix)
        << c.Name;
  }
}

TEST(AdapterCellFlow, NestedHeightsThroughTheThreadsViewport)
{
  TFakeViewport viewport;
  // A value that the short paragraph would hardly reach by itself, so the answer shows that the
  // viewport was asked.
  viewport.NestedHeight = 77;
  IHtmlTableCellFlowContext& flow = SharedTableCellFlowContext();
  const QString html = QStringLiteral("<p>x</p>");
  {
    const THtmlNestingContextScope scope(QString(), 0, &viewport);
    EXPECT_FLOAT_EQ(flow.MeasureNestedHtmlLayoutHeight(html, 300), 77);
  }
  // With the scope gone, the same shared context falls back to the general measure; blank HTML
  // takes no height.
  EXPECT_FLOAT_EQ(flow.MeasureNestedHtmlLayoutHeight(html, 300), MeasureNestedHtmlHeight(html, 300));
  EXPECT_FLOAT_EQ(flow.MeasureNestedHtmlLayoutHeight(QStringLiteral("  "), 300), 0);
}

TEST(AdapterCellFlow, MeasureCacheIsTheSharedTable)
{
  IHtmlTableCellFlowContext& flow = SharedTableCellFlowContext();
  // The shared table outlives the test, so the key is one that no real cell would use.
  const QString key = QStringLiteral("adapter-test|cell-flow-store");
  flow.StoreMeasureCacheValue(key, 12.5f);
  flow.StoreMeasureCacheValue(key, 99);  // the first value wins
  float value = 0;
  EXPECT_TRUE(TryGetSharedMeasureValue(key, value));
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_TRUE(flow.TryGetMeasureCacheValue(key, value));
  EXPECT_FLOAT_EQ(value, 12.5f);
}

TEST(AdapterCellRender, ViewportServicesWithAndWithoutAViewport)
{
  struct TCase {
    const char* Name;
    bool HasViewport;
    const char16_t* Html;
    float RectWidth;
    QList<QString> NestedCalls;
  };
  // Drawing is handed to the viewport even for blank HTML or a width of 0, while probing is
  // skipped in both cases. Without a viewport neither call is made.
  const TCase cases[] = {
      {"WithViewport", true, u"<b>n</b>", 50, {QStringLiteral("draw:<b>n</b>"), QStringLiteral("probe:<b>n</b>")}},
      {"BlankHtmlNotProbed", true, u" ", 50, {QStringLiteral("draw: ")}},
      {"ZeroWidthNotProbed", true, u"<b>n</b>", 0, {QStringLiteral("draw:<b>n</b>")}},
      {"WithoutViewport", false, u"<b>n</b>", 50, {}},
  };
  for (const TCase& c : cases) {
    TFakeViewport viewport;
    // Remote images are switched on, so a refusal can come only from the viewport being absent.
    viewport.Remote = true;
    viewport.Bitmaps.insert(QStringLiteral("cell.png"), Bitmap(6, 3));
    const IHtmlSceneViewport* v = c.HasViewport ? &viewport : nullptr;
    const std::unique_ptr<IHtmlTableCellRenderContext> cell = CreateTableCellRenderContext(v);
    const std::unique_ptr<IHtmlTableRowPaintContext> row = CreateTableRowPaintContext(v);
    QImage a, b;
    EXPECT_EQ(cell->TryGetCachedBitmap(QStringLiteral("cell.png"), a), c.HasViewport) << c.Name;
    EXPECT_EQ(row->TryGetCachedBitmap(QStringLiteral("cell.png"), b), c.HasViewport) << c.Name;
    EXPECT_EQ(a.size(), c.HasViewport ? QSize(6, 3) : QSize(0, 0)) << c.Name;
    EXPECT_EQ(cell->AllowRemoteImages(), c.HasViewport) << c.Name;
    EXPECT_EQ(row->AllowRemoteImages(), c.HasViewport) << c.Name;
    EXPECT_TRUE(row->IsRemoteUrl(QStringLiteral("https://h/x.png")) && cell->IsRemoteUrl(QStringLiteral("//h/x.png")));
    cell->QueueImageLoad(QStringLiteral("c.png"));
    row->QueueImageLoad(QStringLiteral("r.png"));
    EXPECT_EQ(viewport.Queued.size(), c.HasViewport ? 2 : 0) << c.Name;
    // Far below the visible area: visible only without a viewport.
    EXPECT_EQ(cell->TokenDrawContext()->IsRectVisible(QRectF(0, 5000, 10, 10)), !c.HasViewport) << c.Name;
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QList<THtmlSceneProbe> texts, images;
    cell->DrawNestedHtml(&painter, QRectF(0, 0, c.RectWidth, 10), QString::fromUtf16(c.Html));
    // Without a canvas the call must end in the adapter; otherwise "no canvas" would turn up in
    // the recorded calls.
    cell->DrawNestedHtml(nullptr, QRectF(0, 0, c.RectWidth, 10), QStringLiteral("no canvas"));
    cell->CollectNestedSceneProbes(QString::fromUtf16(c.Html), QRectF(0, 0, c.RectWidth, 10), texts, images, 1);
    EXPECT_EQ(viewport.NestedCalls, c.NestedCalls) << c.Name;
  }
}

// The cell context offers the same answers as the flow and chrome contexts, so both are asked with
// the same cell; a difference would let a cell be measured one way and drawn another.
TEST(AdapterCellRender, AnswersLikeTheSharedContexts)
{
  const std::unique_ptr<IHtmlTableCellRenderContext> cell = CreateTableCellRenderContext(nullptr);
  IHtmlTableCellFlowContext& flow = SharedTableCellFlowContext();
  IHtmlTableCellChromeContext& chrome = SharedTableCellChromeContext();
  THtmlLayoutCell c = ImageCell();
  c.ImageWidth = 40;
  c.HeightPx = 12;
  // Compares addresses: the cell context must hand out the shared instance itself, not an equal
  // one.
  EXPECT_EQ(cell->ChromeContext(), &chrome);
  EXPECT_EQ(cell->MakeCellHeightKey(c, 90), flow.MakeCellHeightKey(c, 90));
  EXPECT_EQ(cell->IsExplicitSpacerCell(c), flow.IsExplicitSpacerCell(c));
  EXPECT_EQ(cell->GetCellStructuredHtml(c), flow.GetCellStructuredHtml(c));
  EXPECT_FLOAT_EQ(cell->ResolveCellImageWidthHint(c, 300), flow.ResolveCellImageWidthHint(c, 300));
  EXPECT_FLOAT_EQ(cell->ComputeRenderedImageHeight(c.ImageUrl, nullptr, 40, 0, 300, true),
                  flow.ComputeRenderedImageHeight(c.ImageUrl, nullptr, 40, 0, 300, true));
  EXPECT_EQ(cell->BuildPlainCellTextRun(c, QStringLiteral("t")).Text, QStringLiteral("t"));
  EXPECT_EQ(cell->BuildCellPlainText(c), chrome.BuildCellPlainText(c));
  EXPECT_FLOAT_EQ(cell->MeasureTextWidth(QStringLiteral("Caption"), 14, hfsBold, QString(), 0),
                  MeasureTextWidthForViewer(QStringLiteral("Caption"), 14, hfsBold, QString(), 0));
  // A bitmap of 200 x 100 drawn 100 wide inside the content is 50 high.
  const QImage bitmap = Bitmap(200, 100);
  float w = 0, h = 0;
  cell->ComputeRenderedImageDimensions(&bitmap, 0, 0, 100, true, w, h);
  EXPECT_FLOAT_EQ(w, 100);
  EXPECT_FLOAT_EQ(h, 50);
  float total = 0;
  const QRectF rect(0, 0, 200, 100);
  const std::vector<THtmlTextLayoutToken> tokens = cell->BuildCellParagraphTokens(c, rect, total);
  // Filled by the direct layout call in the next line and then compared with the total the adapter
  // reported.
  float expected = 0;
  EXPECT_EQ(tokens.size(), LayoutCellParagraphTokens(&SharedTextLayoutMetrics(), c, rect, expected).size());
  EXPECT_FLOAT_EQ(total, expected);
  EXPECT_EQ(cell->BuildExportTextTokens(tokens).size(), MergeTextPaintTokens(tokens).size());
}

TEST(AdapterRowPaint, BackgroundImageFromTheViewport)
{
  TFakeViewport viewport;
  viewport.Bitmaps.insert(QStringLiteral("row.png"), Bitmap(4, 4));
  THtmlPaintTableRow row;
  row.BackgroundImageKey = QStringLiteral("row.png");
  // The same row is painted with and without the viewport; the white canvas must stay untouched at
  // the tested pixel when there is none to supply the bitmap.
  for (const bool withViewport : {true, false}) {
    QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
      QPainter painter(&canvas);
      const std::unique_ptr<IHtmlTableRowPaintContext> context =
          CreateTableRowPaintContext(withViewport ? &viewport : nullptr);
      PaintTableRowChrome(context.get(), &painter, QRectF(0, 0, 40, 20), row, QRectF());
    }
    EXPECT_EQ(canvas.pixel(10, 10) == QColor(200, 10, 10).rgba(), withViewport) << withViewport;
  }
}

TEST(AdapterPlacement, MarkersMeasuredWithTheirStyles)
{
  IHtmlBlockPlacementContext& placement = SharedBlockPlacementContext();
  // The two flags that are set have to arrive as the bold and italic style bits, and the letter
  // spacing of 0.5 has to be passed on too.
  EXPECT_FLOAT_EQ(placement.MeasureMarkerTextWidth(QStringLiteral("10."), 16, true, true, false, QString(), 0.5f),
                  MeasureTextWidthForViewer(QStringLiteral("10."), 16, hfsBold | hfsItalic, QString(), 0.5f));
  THtmlLayoutBlock block;
  // A block without nested content asks for no minimum width.
  EXPECT_FLOAT_EQ(placement.NestedHtmlMinimumWidth(block), 0);
}

}  // namespace
