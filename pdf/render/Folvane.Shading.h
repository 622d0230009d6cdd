#pragma once
// Software rasteriser of the shadings a device cannot draw as gradients: function-based
// shadings (type 1) and triangle and patch meshes (types 4 to 7). Triangles are filled pixel
// by pixel, without anti-aliasing, into a private raster that the interpreter then draws as
// an image over its device rectangle.
//
// Ownership: the caller keeps the colour space and the function. Errors: damaged mesh data
// never fails (drawing stops at the first incomplete vertex or patch); errors of the function,
// the colour space and the stream filters pass to the caller. Limits: the raster area is
// capped by the caller (and 1,000,000 pixels for type 1), the pixel work of one call by
// kPdfShadingWorkBudget, point lists stay bounded. Threads: any; nothing is shared.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/render/Folvane.Device.h"

#include <cstdint>

class TpdfColorSpace;
class TpdfDict;
class TpdfDocument;
class TpdfFunction;
class TpdfStream;

// Pixel tests one call may make in its triangles; drawing stops there.
inline constexpr int64_t kPdfShadingWorkBudget = int64_t(256) * 1024 * 1024;

// A rasterised shading: Bitmap (RGBA, not premultiplied) covers Dest in device pixels, its
// row 0 along Dest's smaller y.
struct TpdfShadingRaster {
  TpdfBitmap Bitmap;
  TpdfRect Dest;
};

// Rasterises a shading of type 1, 4, 5, 6 or 7 inside AClip (device pixels); AMatrix maps
// shading space to device pixels. False for what cannot be read (no colour space, another
// type, a mesh without stream data, bad bit widths, a short Decode array, bounds beyond
// 1,000,000); true with an empty bitmap when nothing is visible.
bool PdfRasterShading(TpdfDocument* ADoc, TpdfDict* ADict, TpdfStream* AStream, const TpdfColorSpace* ACS,
                      TpdfFunction* AFunc, const TpdfMatrix& AMatrix, const TpdfRect& AClip,
                      TpdfShadingRaster& ARaster, int64_t AMaxPixels);
