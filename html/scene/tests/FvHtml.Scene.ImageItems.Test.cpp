// Image paint items and placeholders: the sizing rules of mail images (icons, tall images,
// placeholders of unknown size in the root, nested and presentation scenes, centring, maximum
// height, a registered natural size), and the placeholder, missing-image icon and browser
// fallback as drawn on a bitmap.
#include "html/scene/FvHtml.Scene.FloatSearch.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageItems.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

// One row of inputs for BuildImagePaintItem with the rectangle it must give. The table fills the
// fields by position, so a new field has to be placed in step with every row. A MetaWidth and
// MetaHeight of 0 stand for a size the mail does not state.
struct TImageCase {
  const char* Name;
  float MetaWidth, MetaHeight;
  const char* Alt;
  bool Root, Presentation, Centre;
  // Zero means no maximum: ImageBlock sets HasMaxHeightPx only for values above 0.
  float MaxHeight;
  float Span;           // the width offered
  float X, W, H;        // the expected rectangle (y is always the top, 10)
  // In IconKnownSize the rectangle runs from 10 to 34 and the flow must end at 36, hence 2; the
  // same icon nested must end at 34, hence 0.
  float FlowBelow;      // flow bottom minus the rectangle's bottom
};

// Expected values follow from the inputs. CentredHalfWidth leaves 600 - 300 = 300 px free, half of
// it on the left, so X is 150. MaxHeightScalesWidth cuts 200 px of height to 100, and the width
// follows by the same factor from 400 to 200.
const TImageCase kImageCases[] = {
    {"IconKnownSize", 24, 24, "", true, false, false, 0, 600, 0, 24, 24, 2},
    {"IconNested", 24, 24, "", false, false, false, 0, 600, 0, 24, 24, 0},
    // Unknown sizes: the small broken-image box, as tall as the placeholder.
    {"UnknownSizeRoot", 0, 0, "photo", true, false, false, 0, 600, 0, 28, 80, 0},
    {"UnknownSizeNested", 0, 0, "photo", false, false, false, 0, 600, 0, 28, 72, 0},
    {"UnknownSizePresentation", 0, 0, "photo", true, true, false, 0, 200, 0, 24, 24, 0},
    {"CentredHalfWidth", 300, 100, "logo", true, false, true, 0, 600, 150, 300, 100, 0},
    {"MaxHeightScalesWidth", 400, 200, "chart", true, false, false, 100, 600, 0, 200, 100, 0},
};

class ImageItemTest : public testing::TestWithParam<TImageCase> {};

// Turns a table row into a layout block. Alignment and maximum height are touched only when the
// row asks for them, so the other rows run with the block's defaults.
THtmlLayoutBlock ImageBlock(const TImageCase& C, const QString& AUrl)
{
  THtmlLayoutBlock B;
  B.Kind = mlbImage;
  B.Opacity = 1;
  B.MetaUrl = AUrl;
  B.MetaWidth = C.MetaWidth;
  B.MetaHeight = C.MetaHeight;
  B.MetaText = QString::fromLatin1(C.Alt);
  B.TableIsPresentation = C.Presentation;
  if (C.Centre) B.TextAlign = mtaCenter;
  if (C.MaxHeight > 0) {
    B.HasMaxHeightPx = true;
    B.MaxHeightPx = C.MaxHeight;
  }
  return B;
}

TEST_P(ImageItemTest, Rectangle)
{
  // Each row uses the same address, so the cache is emptied first; a natural size left by another
  // test could otherwise replace the sizes under test.
  ResetImageCacheForTests();
  const TImageCase& C = GetParam();
  THtmlPaintItem Item;
  float Flow = 0;
  // The 10 is the top and the 0 the left edge offered to the image, which is why the expected y is
  // 10 and X counts from 0.
  BuildImagePaintItem(Item, ImageBlock(C, QStringLiteral("https://example.org/a.png")), 10, 0, C.Span, C.Root, nullptr,
                      THtmlLayoutKernel(), 0, Flow);
  EXPECT_EQ(Item.Kind, mpiImage);
  EXPECT_NEAR(Item.Rect.x(), C.X, 0.01);
  EXPECT_NEAR(Item.Rect.y(), 10, 0.01);
  EXPECT_NEAR(Item.Rect.width(), C.W, 0.01);
  EXPECT_NEAR(Item.Rect.height(), C.H, 0.01);
  // QRectF::bottom() is y plus height, without the one pixel offset of QRect, so the difference is
  // exactly the space left under the image.
  EXPECT_NEAR(Flow - Item.Rect.bottom(), C.FlowBelow, 0.01);
  EXPECT_EQ(Item.ImageAlt, QString::fromLatin1(C.Alt).trimmed());
}

// The row's Name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scene, ImageItemTest, testing::ValuesIn(kImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Leaves MetaWidth and MetaHeight at their defaults, so that a test can supply the size through
// RegisterSize or set it itself.
THtmlLayoutBlock UrlImage(const QString& AUrl, const QString& AAlt)
{
  THtmlLayoutBlock B;
  B.Kind = mlbImage;
  B.Opacity = 1;
  B.MetaUrl = AUrl;
  B.MetaText = AAlt;
  return B;
}

// Holds the cache lock only for the registration. It is released on return, so the builds and
// estimates that follow run without the test holding it. The Changed result is not looked at.
void RegisterSize(const QString& AUrl, QSizeF ASize)
{
  std::scoped_lock Lock(HtmlImageCacheLock());
  bool Changed = false;
  RegisterImageNaturalSize(AUrl, ASize, Changed);
}

TEST(ImageItem, TallImageGetsAtLeast160Pixels)
{
  ResetImageCacheForTests();
  THtmlLayoutBlock B = UrlImage(QStringLiteral("https://example.org/tall.png"), QStringLiteral("tall"));
  RegisterSize(B.MetaUrl, QSizeF(600, 1000));
  B.MetaWidth = 600;
  B.MetaHeight = 1000;
  THtmlPaintItem Item;
  float Flow = 0;
  BuildImagePaintItem(Item, B, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Flow);
  // Only a lower bound is checked for the height, while the width must stay at the full 600 px.
  EXPECT_GE(Item.Rect.height(), 160);
  EXPECT_NEAR(Item.Rect.width(), 600, 0.01);
  ResetImageCacheForTests();
}

TEST(ImageItem, RegisteredNaturalSizeReplacesThePlaceholder)
{
  ResetImageCacheForTests();
  const THtmlLayoutBlock B = UrlImage(QStringLiteral("https://example.org/late.png"), QStringLiteral("late"));
  THtmlPaintItem Item;
  float Flow = 0;
  BuildImagePaintItem(Item, B, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Flow);
  // 80 is the height of a root placeholder, as in UnknownSizeRoot.
  EXPECT_NEAR(Item.Rect.height(), 80, 0.01);
  RegisterSize(B.MetaUrl, QSizeF(120, 45));
  // Item and Flow are reused on purpose of the comparison: the second build must overwrite the
  // rectangle of the first. The result of 45 px also shows that the placeholder's 80 px is no
  // minimum once the size is known.
  BuildImagePaintItem(Item, B, 0, 0, 600, true, nullptr, THtmlLayoutKernel(), 0, Flow);
  EXPECT_NEAR(Item.Rect.width(), 120, 0.01);
  EXPECT_NEAR(Item.Rect.height(), 45, 0.01);
  ResetImageCacheForTests();
}

// The float band search estimates an image from its registered natural size, else from the
// 90 px floor.
TEST(ImageItem, FloatEstimateUsesTheNaturalSize)
{
  ResetImageCacheForTests();
  const THtmlLayoutBlock B = UrlImage(QStringLiteral("https://example.org/float.png"), QStringLiteral("float"));
  EXPECT_NEAR(EstimateFloatBlockHeight(B, 600, nullptr, THtmlLayoutKernel(), 0), 90, 0.01);
  RegisterSize(B.MetaUrl, QSizeF(300, 150));
  EXPECT_NEAR(EstimateFloatBlockHeight(B, 600, nullptr, THtmlLayoutKernel(), 0), 150, 0.01);
  // Registering the same address again must replace 300 x 150. The new height of 30 lies under the
  // floor, so the estimate goes back to 90.
  RegisterSize(B.MetaUrl, QSizeF(300, 30));
  EXPECT_NEAR(EstimateFloatBlockHeight(B, 600, nullptr, THtmlLayoutKernel(), 0), 90, 0.01);
  ResetImageCacheForTests();
}

// ---- Drawing ----

QImage Canvas(int AWidth, int AHeight)
{
  QImage I(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size starts with undefined pixels, so it has to be filled before anything
  // is compared with white.
  I.fill(0xFFFFFFFFu);
  return I;
}

// Compares red, green and blue one by one and ignores alpha. The tolerance is inclusive and
// applies per channel, not to the sum.
bool Near(QRgb A, QRgb B, int ATolerance = 24)
{
  return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

// Pixels of the bitmap inside the given columns that differ from APlain.
int Marked(const QImage& AImage, int AFromX, int AToX, QRgb APlain)
{
  int N = 0;
  // AFromX is included and AToX is not; both are clamped to the bitmap, so columns outside it add
  // nothing.
  for (int Y = 0; Y < AImage.height(); ++Y)
    for (int X = std::max(0, AFromX); X < std::min(AImage.width(), AToX); ++X)
      if (!Near(AImage.pixel(X, Y), APlain, 6)) ++N;
  return N;
}

TEST(ImagePlaceholder, NarrowIconDrawsNothing)
{
  QImage I = Canvas(15, 40);
  {
    // The inner scope destroys the painter, which ends painting on the image before its pixels are
    // read. The other drawing tests do the same.
    QPainter P(&I);
    DrawMissingImageIcon(&P, QRectF(0, 0, 15, 40));
  }
  EXPECT_EQ(Marked(I, 0, 15, 0xFFFFFFFFu), 0);
}

TEST(ImagePlaceholder, LargeBoxHasIconAndMessageBesideIt)
{
  QImage I = Canvas(200, 100);
  {
    QPainter P(&I);
    DrawImagePlaceholder(&P, QRectF(0, 0, 200, 100), QStringLiteral("Bild blockiert"));
  }
  EXPECT_TRUE(Near(I.pixel(150, 90), 0xFFF6F8FAu, 2)) << std::hex << I.pixel(150, 90);
  // The icon's left edge (antialiased over the pixels either side of x = 6) at the inner corner.
  EXPECT_GT(Marked(I.copy(5, 12, 2, 12), 0, 2, 0xFFF6F8FAu), 20) << "icon outline at the inner corner";
  EXPECT_TRUE(Near(I.pixel(100, 0), 0xFFD0D7DEu)) << "outline";
  // The message starts 34 px from the left edge; nothing is drawn between icon and message.
  EXPECT_EQ(Marked(I.copy(29, 6, 5, 88), 0, 5, 0xFFF6F8FAu), 0);
  // Columns 34 to 193 and rows 6 to 25 are searched. Only a minimum number of marks is asked for,
  // as glyph shapes depend on the font.
  EXPECT_GT(Marked(I.copy(34, 6, 160, 20), 0, 160, 0xFFF6F8FAu), 10);
}

TEST(ImagePlaceholder, SmallBoxHasNoIcon)
{
  QImage I = Canvas(40, 20);
  {
    QPainter P(&I);
    DrawImagePlaceholder(&P, QRectF(0, 0, 40, 20), QString());
  }
  // The one pixel rim is left out because the outline may be there. ASSERT stops at the first
  // wrong pixel instead of reporting hundreds.
  for (int Y = 1; Y < 19; ++Y)
    for (int X = 1; X < 39; ++X) ASSERT_TRUE(Near(I.pixel(X, Y), 0xFFF6F8FAu, 2)) << X << "," << Y;
}

TEST(ImagePlaceholder, FallbackWithoutAlphaDrawsBlackAltText)
{
  QImage I = Canvas(200, 30);
  {
    QPainter P(&I);
    // The text colour is red with an alpha of zero. The text must come out black, neither red nor
    // invisible, which the two counters below tell apart.
    DrawBrowserImageFallback(&P, QRectF(0, 0, 200, 30), QStringLiteral("Logo"), 0x00FF0000u, 16, QString());
  }
  int Dark = 0, Red = 0;
  // Columns 0 to 17 are skipped so that the icon, which starts at column 0, does not count as text
  // there.
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 18; X < 200; ++X) {
      const QRgb C = I.pixel(X, Y);
      if (qRed(C) < 90 && qGreen(C) < 90 && qBlue(C) < 90) ++Dark;
      if (qRed(C) > 200 && qGreen(C) < 80) ++Red;
    }
  EXPECT_GT(Dark, 10);
  EXPECT_EQ(Red, 0);
  // The copy is column 0, rows 4 to 17, so more than 10 of its 14 pixels must be marked.
  EXPECT_GT(Marked(I.copy(0, 4, 1, 14), 0, 1, 0xFFFFFFFFu), 10) << "the icon at the rectangle's own corner";
}

TEST(ImagePlaceholder, FallbackWithBlankAltDrawsTheIconAlone)
{
  QImage I = Canvas(200, 30);
  {
    QPainter P(&I);
    // An alternative text of spaces and a tab must be treated as blank: all marks have to fall in
    // columns 0 to 22.
    DrawBrowserImageFallback(&P, QRectF(0, 0, 200, 30), QStringLiteral("  \t "), 0xFF000000u, 16, QString());
  }
  EXPECT_GT(Marked(I, 0, 23, 0xFFFFFFFFu), 10);
  EXPECT_EQ(Marked(I, 23, 200, 0xFFFFFFFFu), 0);
}

}  // namespace
