#pragma once
// The raster output device and the page-image routines: the only way the application turns
// PDF pages into pixels. The device draws with Cairo into the memory of a QImage
// (Format_ARGB32_Premultiplied): paths, strokes with dashes, images with nearest, bilinear or
// mip-level sampling, axial and two-circle radial gradients, the 16 PDF blend modes,
// transparency groups (knockout too) and soft masks.
//
// Ownership: a device is owned by its creator; QImage results are values. The process-wide
// cache of converted images (256 MiB, least recently used first out) is shared by every
// device and guarded by one mutex; what it made of a bitmap goes when the renderer that
// decoded the bitmap lets go of it.
// Errors: a page image that cannot be allocated raises EpdfError; rendering errors pass from
// TpdfRenderer. Writing an image file raises EpdfError when it cannot be written.
// Threads: one device per thread; the routines run in parallel on different threads, each
// with its own renderer and device.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/render/Folvane.Device.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class TpdfDocument;
class TpdfFontProgramCache;
class TpdfRenderer;

// Largest page image: each side and the pixel count.
inline constexpr int kPdfSkiaMaxSide = 32767;
inline constexpr int64_t kPdfSkiaMaxPixels = int64_t(1) << 28;
// Soft masks of larger pages are captured at reduced resolution.
inline constexpr int64_t kPdfSkiaMaxMaskPixels = 16000000;
// Byte budget of the process-wide cache of converted images.
inline constexpr int64_t kPdfSkiaImageCacheBudget = int64_t(256) * 1024 * 1024;
// Bytes the process-wide cache of converted images holds now.
int64_t PdfSkiaImageCacheBytes();
// Drops what that cache keeps of the bitmap with identity AId; PdfSkiaInstall makes it the
// renderers' dropped-bitmap hook (PdfSetBitmapDropped). Any thread.
void PdfSkiaDropCachedImages(int64_t AId);

// The clip of a canvas as far as it is one axis-aligned box in its pixels (unbounded at first);
// Box false once a clip of another shape was set.
struct TpdfSkiaClipBox {
  bool Box = true;
  double X1 = -1e300, Y1 = -1e300, X2 = 1e300, Y2 = 1e300;
};

class TpdfSkiaDevice final : public TpdfDevice {
public:
  // A device that makes its own page image in BeginPage.
  TpdfSkiaDevice();
  // A device that draws into ATarget (borrowed, Format_ARGB32_Premultiplied), which must live
  // as long as the device; BeginPage covers its top-left AWidthPx x AHeightPx with the
  // background unless that is transparent.
  explicit TpdfSkiaDevice(QImage* ATarget);
  // As above, for a band of the page: device pixel row ABandTop is the target's first row;
  // what falls outside the target is not drawn.
  TpdfSkiaDevice(QImage* ATarget, int ABandTop);
  ~TpdfSkiaDevice() override;

  // A copy of the own page image (premultiplied ARGB); null for a device drawing into a
  // given image or before BeginPage.
  QImage Snapshot() const;
  // The own page image itself; the device has none afterwards.
  QImage TakeImage();
  // Small fills (glyphs) in one colour are blended onto the page by the device itself where
  // the clip allows; false leaves every one to Cairo. The pixels are the same either way.
  bool DirectMasks = true;

protected:
  void DoBeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground) override;
  void DoEndPage() override;
  void DoSave() override;
  void DoRestore() override;
  void DoClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) override;
  void DoFillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                  const QString& ABlend) override;
  void DoFillGlyph(const TpdfPath& APath, uint64_t AShape, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                   const QString& ABlend) override;
  void DoStrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                    const TpdfRGBA& AColor, const QString& ABlend) override;
  void DoDrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor, double AAlpha,
                   bool AInterpolate, const QString& ABlend) override;
  void DoFillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                      double AAlpha, const QString& ABlend) override;
  void DoBeginGroup(double AAlpha, const QString& ABlend, bool AKnockout) override;
  void DoEndGroup() override;
  TpdfRect DoClipBounds() const override;
  void DoImageLevels(int AWidth, int AHeight, const TpdfMatrix& AMatrix, int& ALevelX, int& ALevelY) const override;
  bool DoSupportsSoftMask() const override;
  bool DoTakesPremultiplied() const override;
  void DoBeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop) override;
  TpdfSoftMaskRef DoEndSoftMask(const QByteArray& ATransfer) override;
  void DoBeginMasked(const TpdfSoftMaskRef& AMask) override;
  void DoEndMasked(const TpdfSoftMaskRef& AMask) override;
  std::unique_ptr<TpdfDevice> DoMakeTileDevice(int AWidthPx, int AHeightPx) override;
  void DoFillTiles(TpdfDevice& ATile, const TpdfMatrix& ATileMatrix) override;

private:
  // A drawing target: the page or a soft-mask capture. Base maps device pixels to its pixels.
  struct TCanvas {
    cairo_t* Cr = nullptr;
    cairo_surface_t* Surface = nullptr;
    TpdfMatrix Base;
    QRect Bounds;  // its own pixels
    TpdfSkiaClipBox Clip;
    std::vector<TpdfSkiaClipBox> SavedClips;  // one per DoSave not yet restored
  };
  struct TMaskCapture {
    TCanvas Canvas;      // the mask's canvas (owned)
    QImage Image;        // its pixels
    QRect MaskBounds;    // the rectangle it covers in the pixels of the canvas below
    double Scale = 1;
    bool Luminosity = false;
    QRgb Backdrop = 0;   // the opaque colour a luminosity mask starts from
    QRect Drawn;         // where drawing may have changed it (the clips of the drawing calls)
  };
  struct TGroup {
    double Alpha;
    int Operator;
  };

  const TCanvas& Canvas() const { return FCaptures.empty() ? FPage : FCaptures.back().Canvas; }
  TCanvas& Canvas() { return FCaptures.empty() ? FPage : FCaptures.back().Canvas; }
  cairo_t* Cr() const { return Canvas().Cr; }
  void ReleasePage();
  // Sets the cairo matrix to AMatrix followed by the canvas base; false when singular.
  bool SetMatrix(const TpdfMatrix& AMatrix) const;
  // Builds the path in canvas pixels (identity matrix), coordinates clamped to Cairo's range.
  void BuildDevicePath(const TpdfPath& APath, const TpdfMatrix& AMatrix) const;
  // While a soft mask is captured: notes the current clip as changed area of the mask.
  void NoteDrawn();
  bool InKnockout() const { return !FKnockout.empty() && FKnockout.back(); }
  // Draws through ADraw once, or inside a knockout group first with DestOut at full alpha
  // and then adding (AOpaque tells ADraw to ignore its own opacity).
  void PaintShape(int AOperator, const std::function<void(int AOperator, bool AOpaque)>& ADraw) const;
  // A small fill (a glyph) from the per-thread mask cache; false when it does not qualify.
  // AShape, when not 0, is the path's PdfPathShape: the mask is then found by it and the
  // matrix, without going through the points.
  bool FillSmall(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                 int AOperator, uint64_t AShape = 0) const;
  void FillLarge(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                 const QString& ABlend);

  QImage FImage;            // the own page image
  QImage* FTarget = nullptr;  // the given image, borrowed
  int FBandTop = 0;
  TCanvas FPage;
  std::vector<TMaskCapture> FCaptures;
  std::vector<bool> FKnockout;
  std::vector<TGroup> FGroups;
  mutable std::vector<TpdfPoint> FScratch;
};

// Installs this unit's image decoding into the renderer and its JPEG decoder into image
// decoding; once per process, any thread. Renderers take the image decoder when they are
// created: call this at start-up, before any renderer exists. The page routines that make
// their own renderer call it themselves.
void PdfSkiaInstall();

// Cairo operator of a PDF blend-mode name; every unknown name paints normally.
int PdfSkiaBlendMode(const QString& ABlend);

// Page images made one after another (an export, a folder of page files): while one of these
// exists, heap memory freed after a page stays with the process for the next one instead of
// going back to the system and being faulted in again; the last one to end gives it back.
// Any thread; they may overlap.
class TpdfSkiaPageRunMemory {
public:
  TpdfSkiaPageRunMemory();
  ~TpdfSkiaPageRunMemory();
  TpdfSkiaPageRunMemory(const TpdfSkiaPageRunMemory&) = delete;
  TpdfSkiaPageRunMemory& operator=(const TpdfSkiaPageRunMemory&) = delete;
};

// Renders page APage (0-based) of ARenderer's document with a fresh device; the page image.
QImage PdfSkiaRenderPage(TpdfRenderer& ARenderer, int APage, const TpdfRenderOptions& AOptions);
// The page at AScale with a new renderer; its warnings are added to AWarnings when given. A
// loop over pages passes one APrograms of the document, so each font program is parsed once.
QImage PdfSkiaPageImage(TpdfDocument& ADocument, int APage, double AScale, QStringList* AWarnings = nullptr,
                        std::shared_ptr<TpdfFontProgramCache> APrograms = nullptr);
// RGBA 8-bit not premultiplied, rows top to bottom; empty for a null image.
QByteArray PdfSkiaImagePixels(const QImage& AImage);
// Renders a page band by band, so that no more than one band of pixels exists at a time: AWidth
// and AHeight receive the page's pixel size, then ABand gets each band (RGBA as
// PdfSkiaImagePixels, ARows rows from row ATop) in order. A band holds about ABandBytes of
// pixels; a page that fits in one band is rendered once. Errors of the renderer propagate.
void PdfSkiaPageBands(TpdfDocument& ADocument, int APage, double AScale, int64_t ABandBytes,
                      const std::function<void(int AWidth, int AHeight)>& ASize,
                      const std::function<void(int ATop, int ARows, const QByteArray& APixels)>& ABand,
                      std::shared_ptr<TpdfFontProgramCache> APrograms = nullptr);
// PNG (AJpeg false; AQuality ignored) or JPEG at AQuality 1..100; empty for a null image. The
// PNG is grey or RGB where every pixel is opaque, RGB with alpha otherwise.
QByteArray PdfSkiaEncodeImage(const QImage& AImage, bool AJpeg, int AQuality);
// Writes the image as a PNG file, replacing it atomically; nothing for a null image. Raises
// EpdfError when the file cannot be written.
void PdfSkiaSaveImage(const QImage& AImage, const QString& AFileName);
// Decodes encoded image data (JPEG, PNG, …) into an RGBA bitmap; false when it cannot.
bool PdfSkiaDecodeEncoded(const QByteArray& AData, TpdfBitmap& ABitmap);

// The ink plate of one colorant: AWidth x AHeight bytes, 0 no ink to 255 full; empty (and
// both sizes 0) when no page image was obtained.
using TpdfPlateRaster = std::function<QByteArray(int APage, double ADpi, const QString& AInk, bool ASpotsToProcess,
                                                 int& AWidth, int& AHeight)>;
// A PNG of the page region ARect (page space, points) at ADpi; empty when it lies outside.
using TpdfRegionRenderer = std::function<QByteArray(int APage, const TpdfRect& ARect, int ADpi)>;

// AProfile: an optional CMYK output profile. The document must outlive the function.
TpdfPlateRaster PdfSkiaPlateRaster(TpdfDocument& ADocument, const QByteArray& AProfile = QByteArray());
// Keeps the last page image; one returned function is used by one thread at a time. The
// document must outlive the function.
TpdfRegionRenderer PdfSkiaRegionRenderer(TpdfDocument& ADocument);
