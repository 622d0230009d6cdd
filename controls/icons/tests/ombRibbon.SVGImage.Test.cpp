/*
 * These tests pin down the image control from the outside: defaults first, then how the collection
 * text is split, where the picture is placed, and what ends up on screen. The drawing tests share
 * one path, in which the control is rendered into a transparent image and single pixels are
 * compared with exact colours.
 */
#include "controls/icons/ombRibbon.SVGImage.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(SvgImage, Defaults) {
  TOmbSvgImage image;
  EXPECT_EQ(image.size(), QSize(32, 32));
  EXPECT_TRUE(image.KeepAspect());
  EXPECT_EQ(image.FixedColor(), 0u);
  EXPECT_EQ(image.GlyphCollectionList(), QStringList({QStringLiteral("RibbonIconsColor"), QStringLiteral("RibbonIconsWhite")}));
}

TEST(SvgImage, CollectionList) {
  TOmbSvgImage image;
  image.SetGlyphCollections(QStringLiteral("QuickAccessColor, RibbonIconsWhite;;"));
  EXPECT_EQ(image.GlyphCollectionList(), QStringList({QStringLiteral("QuickAccessColor"), QStringLiteral("RibbonIconsWhite")}));
  // Text made of separators and blanks only yields no names, and the list then has two entries
  // again, as many as by default.
  image.SetGlyphCollections(QStringLiteral("  ; , "));
  EXPECT_EQ(image.GlyphCollectionList().size(), 2);
}

TEST(SvgImage, DestinationAndPixelSize) {
  TOmbSvgImage image;
  image.resize(48, 24);
  // The square side is the smaller edge, 24, and the spare width is split evenly: (48 - 24) / 2 =
  // 12 on the left.
  EXPECT_EQ(image.DestinationRect(), QRectF(12, 0, 24, 24));
  image.SetKeepAspect(false);
  EXPECT_EQ(image.DestinationRect(), QRectF(0, 0, 48, 24));
  EXPECT_EQ(TOmbSvgImage::PixelSizeFor(QRectF(0, 0, 24, 24), 1.5 * 2.0, 1.5 * 2.0), QSize(72, 72));
  // A width of 0.2 would round to 0, but the result never drops below one pixel.
  EXPECT_EQ(TOmbSvgImage::PixelSizeFor(QRectF(0, 0, 0.2, 2.5), 1, 1), QSize(1, 2));  // halves to even
}

namespace {

QImage Painted(TOmbSvgImage& AImage) {
  QImage target(AImage.size(), QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so pixels the control does not paint stay
  // transparent and can be tested for alpha 0.
  AImage.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
  return target.convertToFormat(QImage::Format_ARGB32);
}

const char kSquare[] = R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="currentColor"/></svg>)~";

}  // namespace

TEST(SvgImage, SvgTextWinsAndKeepsAspect) {
  TOmbSvgImage image;
  image.resize(48, 24);
  image.SetGlyph(QStringLiteral("add"));
  image.SetSvgText(QString::fromLatin1(kSquare));
  image.SetFixedColor(0xFF00C000);
  const QImage out = Painted(image);
  // The square covers x from 12 to 35, so 11 and 36 are the first columns outside it.
  EXPECT_EQ(qAlpha(out.pixel(11, 12)), 0);
  EXPECT_EQ(out.pixel(12, 12), 0xFF00C000u);
  EXPECT_EQ(out.pixel(35, 12), 0xFF00C000u);
  EXPECT_EQ(qAlpha(out.pixel(36, 12)), 0);
}

TEST(SvgImage, FixedColourZeroShowsAuthoredColours) {
  TOmbSvgImage image;
  image.resize(24, 24);
  image.SetSvgText(QStringLiteral(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#2F3B46"/></svg>)~"));
  EXPECT_EQ(Painted(image).pixel(12, 12), 0xFF2F3B46u);
}

TEST(SvgImage, NamedGlyphIsDrawn) {
  TOmbSvgImage image;
  image.resize(32, 32);
  image.SetGlyph(QStringLiteral("checkmark"));
  image.SetFixedColor(0xFF0000FF);
  const QImage out = Painted(image);
  int blue = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) blue += out.pixel(x, y) == 0xFF0000FFu;
  // Only fully covered pixels have the exact colour; blended edges do not count, hence a low
  // threshold instead of an exact number.
  EXPECT_GT(blue, 20);
}
