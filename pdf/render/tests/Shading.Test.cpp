// The shading rasteriser's reading rules and limits on hand-made meshes.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Shading.h"
#include "pdf/text/Folvane.ColorSpace.h"

#include <gtest/gtest.h>

namespace {

// A mesh stream of 8-bit coordinates over 0..255, 8-bit grey and 8-bit flags.
std::unique_ptr<TpdfStream> Mesh(int AType, const QByteArray& AData, int ABitsFlag = 8, int APerRow = 0)
{
  auto d = std::make_unique<TpdfDict>();
  d->PutInt("ShadingType", AType);
  d->PutName("ColorSpace", "DeviceGray");
  d->PutInt("BitsPerCoordinate", 8);
  d->PutInt("BitsPerComponent", 8);
  d->PutInt("BitsPerFlag", ABitsFlag);
  if (APerRow) d->PutInt("VerticesPerRow", APerRow);
  // The pairs run x, y, grey: a coordinate byte of 200 decodes to 200 and a grey byte of 255 to 1,
  // so the tests write positions directly as bytes.
  d->Put("Decode", TpdfArray::FromNumbers({0, 255, 0, 255, 0, 1}));
  return std::make_unique<TpdfStream>(std::move(d), AData);
}

struct TResult {
  bool Ok = false;
  TpdfShadingRaster Raster;
  // Painted pixels (alpha 255).
  int Painted() const
  {
    int n = 0;
    // Alpha is the last of a pixel's four bytes, so the walk starts at byte 3. Without the cast, a
    // signed char would read full alpha as -1 and match nothing.
    for (qsizetype i = 3; i < Raster.Bitmap.Pixels.size(); i += 4) n += uchar(Raster.Bitmap.Pixels[i]) == 255;
    return n;
  }
};

TResult Raster(TpdfStream* AStream, const TpdfRect& AClip = TpdfRect{0, 0, 256, 256})
{
  TpdfDocument doc;
  auto cs = TpdfColorSpace::Gray();
  TResult r;
  r.Ok = PdfRasterShading(&doc, AStream->Dict(), AStream, cs.get(), nullptr, TpdfMatrix::Identity(), AClip, r.Raster,
                          4000000);
  return r;
}

QByteArray Bytes(std::initializer_list<int> AValues)
{
  QByteArray r;
  for (int v : AValues) r.append(char(v));
  return r;
}

TEST(RenderShading, FreeFormFlagsStartContinueAndEnd)
{
  // Flag 1 first: no triangle to continue, nothing drawn.
  EXPECT_EQ(Raster(Mesh(4, Bytes({1, 0, 0, 255, 1, 200, 0, 255, 1, 0, 200, 255})).get()).Painted(), 0);
  // One triangle, then a flag 3 that ends the mesh before a second triangle.
  auto one = Mesh(4, Bytes({0, 0, 0, 255, 0, 100, 0, 255, 0, 0, 100, 255, 3, 255, 255, 255, 0, 255, 255, 255}));
  // Each vertex is flag, x, y, grey. The triangle (0,0), (100,0), (0,100) covers 100 * 100 / 2 =
  // 5000 pixels, with some room for edges. Joining the flag 3 vertex at (255,255) to its long edge
  // would add about 20500 and break the upper bound.
  const TResult r = Raster(one.get());
  ASSERT_TRUE(r.Ok);
  EXPECT_GT(r.Painted(), 4000);
  EXPECT_LT(r.Painted(), 5500);
  // Pixels outside every triangle stay transparent.
  EXPECT_EQ(uchar(r.Raster.Bitmap.Pixels[(200 * r.Raster.Bitmap.Width + 200) * 4 + 3]), 0);
}

TEST(RenderShading, LatticeNeedsTwoPerRowAndIgnoresAnIncompleteRow)
{
  // Lattice vertices have no flag byte: three at y = 0, three at y = 100, and a lone one at
  // (0,250). With one vertex per row no cell can form.
  const QByteArray seven = Bytes({0, 0, 255, 100, 0, 255, 200, 0, 255, 0, 100, 255, 100, 100, 255, 200, 100, 255,
                                  0, 250, 255});
  EXPECT_EQ(Raster(Mesh(5, seven, 8, 1).get()).Painted(), 0);
  const TResult r = Raster(Mesh(5, seven, 8, 3).get());
  // The two rows cover 200 x 100 pixels without gaps along shared edges; the seventh vertex
  // adds nothing.
  EXPECT_GE(r.Painted(), 200 * 100);
  EXPECT_LE(r.Painted(), 201 * 101);
}

TEST(RenderShading, RefusedWidthsAndShortDecode)
{
  EXPECT_FALSE(Raster(Mesh(4, QByteArray(30, 0), 1).get()).Ok);
  auto shortDecode = Mesh(4, QByteArray(30, 0));
  shortDecode->Dict()->Put("Decode", TpdfArray::FromNumbers({0, 255, 0, 255}));
  EXPECT_FALSE(Raster(shortDecode.get()).Ok);
  auto other = Mesh(2, QByteArray());
  EXPECT_FALSE(Raster(other.get()).Ok);
}

TEST(RenderShading, RasterSizeFollowsThePixelCaps)
{
  auto mesh = Mesh(4, Bytes({0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
  const TResult m = Raster(mesh.get(), TpdfRect{0, 0, 10000, 10000});
  // The clip would need 100 million pixels; 2000 x 2000 is exactly the 4000000 passed in. Dest
  // still names the whole clip, which the smaller bitmap stands for.
  EXPECT_EQ(m.Raster.Bitmap.Width, 2000);
  EXPECT_EQ(m.Raster.Bitmap.Height, 2000);
  EXPECT_EQ(m.Raster.Dest, (TpdfRect{0, 0, 10000, 10000}));

  TpdfDocument doc;
  auto d = std::make_unique<TpdfDict>();
  d->PutInt("ShadingType", 1);
  d->Put("Domain", TpdfArray::FromNumbers({0, 10000, 0, 10000}));
  TpdfShadingRaster r;
  auto cs = TpdfColorSpace::Gray();
  ASSERT_TRUE(PdfRasterShading(&doc, d.get(), nullptr, cs.get(), nullptr, TpdfMatrix::Identity(),
                               TpdfRect{0, 0, 10000, 10000}, r, 4000000));
  // The same 4000000 is passed here, yet a function shading stops at 1000 x 1000, a quarter of the
  // mesh's pixels.
  EXPECT_EQ(r.Bitmap.Width, 1000);
  EXPECT_EQ(r.Bitmap.Height, 1000);
}

}  // namespace
