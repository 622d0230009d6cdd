#pragma once
// The output-device boundary of the page renderer: the value records that cross it (colour,
// pen, gradient, decoded bitmap), the options of one page rendering and the abstract device
// that every drawing target implements.
//
// Device space: origin at the top-left corner of the page bitmap, x to the right, y down, one
// unit per device pixel. Every geometric call carries its geometry in a source space plus the
// matrix (PDF row-vector convention, TpdfMatrix) from that space to device pixels.
//
// TpdfDevice uses public non-virtual operations that check nesting and call the protected
// Do… hooks a concrete device overrides. The base keeps one stack of open frames (Save, group,
// soft-mask capture, masked) and raises EInternalError when the caller breaks the nesting:
// a Restore/EndGroup/EndSoftMask/EndMasked that does not match the innermost open frame, a
// clip whose innermost open frame is not a Save (so a clip never outlives a group or mask),
// a drawing call outside BeginPage…EndPage, or an EndPage with frames still open. A concrete
// device may therefore rely on: clips always sit directly inside a Save; groups, mask
// captures and masked runs contain their own Save when they clip.
//
// When a Do… hook raises, the error passes to the caller and the device is marked failed:
// further drawing calls are ignored, while the frame bookkeeping (and so UnwindTo) still works.
//
// Ownership: a device is owned by its creator; records are values. Threads: a device is used
// by the one thread that renders with it.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/text/Folvane.Path.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A colour with opacity, each channel 0..1. The renderer does not clamp; devices do.
struct TpdfRGBA {
  double R = 0;
  double G = 0;
  double B = 0;
  double A = 0;

  static TpdfRGBA Create(double AR, double AG, double AB, double AA) { return TpdfRGBA{AR, AG, AB, AA}; }
  bool operator==(const TpdfRGBA&) const = default;
};

// PDF order 0, 1, 2.
enum TpdfLineCap { lcButt, lcRound, lcSquare };
enum TpdfLineJoin { ljMiter, ljRound, ljBevel };

// The pen of one stroke; lengths are in the path's source units.
struct TpdfStrokeStyle {
  double Width = 0;  // 0: the thinnest line the device can draw
  TpdfLineCap Cap = lcButt;
  TpdfLineJoin Join = ljMiter;
  double MiterLimit = 10;
  std::vector<double> Dash;  // empty: solid
  double DashPhase = 0;

  bool operator==(const TpdfStrokeStyle&) const = default;
};

enum TpdfGradientKind { gkAxial, gkRadial };

// A sampled axial or radial shading. Coords: axial x0 y0 x1 y1 0 0; radial x0 y0 r0 x1 y1 r1,
// in the source space of the accompanying matrix. The interpreter sends 257 opaque stops at
// i/256; the opacity of the whole fill travels separately.
struct TpdfGradient {
  TpdfGradientKind Kind = gkAxial;
  std::array<double, 6> Coords{};
  std::vector<double> Positions;
  std::vector<TpdfRGBA> Colors;
  bool ExtendStart = false;
  bool ExtendEnd = false;
};

// A decoded image: rows top to bottom (the image's first row first), R G B A bytes per pixel,
// not premultiplied. Pixels is implicitly shared, so copies are cheap. A stencil has R = G = B
// = 0 and coverage in A; the device paints its fill colour through it. A Premultiplied bitmap
// holds premultiplied ARGB32 words instead (QImage::Format_ARGB32_Premultiplied), the layout
// of a device that asks for it (TpdfDevice::TakesPremultiplied), so that the device draws the
// pixels without a converted copy; only colour bitmaps come so.
struct TpdfBitmap {
  int Width = 0;
  int Height = 0;
  QByteArray Pixels;         // Width × Height × 4 bytes
  bool IsStencil = false;
  bool Premultiplied = false;
  bool Placeholder = false;  // stands in for an image that failed to decode or was too large
  int64_t Id = 0;            // identity for device-side caches; 0: none
  // A bitmap decoded at a mip level: the image's own size and the halvings (2 x 2 box
  // averages, as TpdfDevice::ImageLevels counts them) already made. 0: it is the own size.
  int FullWidth = 0, FullHeight = 0;
  int LevelX = 0, LevelY = 0;

  bool IsEmpty() const
  {
    return Width < 1 || Height < 1 || Pixels.isEmpty()
        || Pixels.size() < int64_t(Width) * int64_t(Height) * 4;
  }
};

// Options of one page rendering. Take Default() and change single fields.
struct TpdfRenderOptions {
  double Scale = 1.0;     // device pixels per PDF unit (1 = 72 dpi)
  int Rotation = 0;       // degrees added to the page's own rotation; only 90, 180, 270 rotate
  bool Annotations = true;
  bool ForPrint = false;  // choose annotations by the print flag instead of the view flags
  TpdfRGBA Background{1, 1, 1, 1};

  static TpdfRenderOptions Default() { return TpdfRenderOptions{}; }
};

// A soft mask made by a device; opaque to everyone but the device that made it.
class TpdfSoftMask {
public:
  virtual ~TpdfSoftMask() = default;
};
using TpdfSoftMaskRef = std::shared_ptr<TpdfSoftMask>;

class TpdfDevice {
public:
  enum TFrameKind { fkSave, fkGroup, fkSoftMask, fkMasked };

  TpdfDevice();
  virtual ~TpdfDevice();
  TpdfDevice(const TpdfDevice&) = delete;
  TpdfDevice& operator=(const TpdfDevice&) = delete;

  // Starts a page of AWidthPx × AHeightPx (both at least 1) covered with ABackground.
  void BeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground);
  // Raises EInternalError when frames are still open.
  void EndPage();

  void Save();
  void Restore();
  // Intersects the clip with APath mapped by AMatrix; lasts until the matching Restore.
  void ClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd);
  void FillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                const TpdfRGBA& AColor, const QString& ABlend);
  // Fills a glyph's outline with the non-zero rule, as FillPath does. AShape names the
  // outline: equal for paths of equal verbs and points (PdfPathShape), so that a device can key
  // what it keeps of a glyph by it instead of going through the points at every draw.
  void FillGlyph(const TpdfPath& APath, uint64_t AShape, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                 const QString& ABlend);
  // Pen widths and dashes are in the path's source units; AMatrix maps pen and path alike.
  void StrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                  const TpdfRGBA& AColor, const QString& ABlend);
  // Draws the bitmap into the unit square AMatrix maps: first row along y = 1, first column
  // along x = 0. Stencils paint AColor's R, G, B through their alpha. An empty bitmap draws
  // nothing (the hook is not called).
  void DrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                 double AAlpha, bool AInterpolate, const QString& ABlend);
  void FillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                    double AAlpha, const QString& ABlend);
  // The halvings of width and height (a mip level) this device samples an image of AWidth x
  // AHeight from when DrawImage draws it with AMatrix; a bitmap handed in already halved so
  // far (FullWidth, LevelX, ...) draws as the full-size one would. 0, 0 for a device that
  // takes every bitmap at its own size.
  void ImageLevels(int AWidth, int AHeight, const TpdfMatrix& AMatrix, int& ALevelX, int& ALevelY) const;
  // Whether the renderer hands this device its decoded colour images premultiplied
  // (TpdfBitmap::Premultiplied); any device draws RGBA bitmaps too.
  bool TakesPremultiplied() const { return DoTakesPremultiplied(); }
  // A transparency group: a layer that starts transparent, composited at EndGroup.
  void BeginGroup(double AAlpha, const QString& ABlend, bool AKnockout);
  void EndGroup();
  // Bounding box of the current clip in device pixels.
  TpdfRect ClipBounds() const { return DoClipBounds(); }
  bool SupportsSoftMask() const { return DoSupportsSoftMask(); }
  // Starts capturing a soft mask into a group filled with ABackdrop. Only when
  // SupportsSoftMask.
  void BeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop);
  // ATransfer: empty or exactly 256 bytes mapping each mask value. nullptr: no mask made.
  TpdfSoftMaskRef EndSoftMask(const QByteArray& ATransfer);
  // Everything until EndMasked is multiplied by AMask; AMask must not be nullptr.
  void BeginMasked(const TpdfSoftMaskRef& AMask);
  void EndMasked(const TpdfSoftMaskRef& AMask);

  // A device for the cell of a tiling pattern: it draws into its own transparent
  // AWidthPx × AHeightPx bitmap and has begun its page. nullptr when this device cannot
  // repeat a bitmap (the cell is then painted for each tile).
  std::unique_ptr<TpdfDevice> MakeTileDevice(int AWidthPx, int AHeightPx) { return DoMakeTileDevice(AWidthPx, AHeightPx); }
  // Covers the current clip with the bitmap of ATile (made by MakeTileDevice, its page ended)
  // repeated without end; ATileMatrix maps the bitmap's pixels (0..width, 0..height) to device
  // pixels.
  void FillTiles(TpdfDevice& ATile, const TpdfMatrix& ATileMatrix);

  // Frame bookkeeping, for callers that must close what an error left open.
  bool InPage() const { return FInPage; }
  bool Failed() const { return FFailed; }
  int FrameDepth() const { return int(FFrames.size()); }
  int SaveDepth() const { return FSaves; }
  // Closes open frames, innermost first, with their matching end calls (a soft-mask capture
  // is ended and its mask dropped, a masked run ended with its mask) until FrameDepth() is
  // ADepth. Errors of the hooks are swallowed here: this runs while another error unwinds.
  void UnwindTo(int ADepth);

protected:
  virtual void DoBeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground) = 0;
  virtual void DoEndPage() {}
  virtual void DoSave() = 0;
  virtual void DoRestore() = 0;
  virtual void DoClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) = 0;
  virtual void DoFillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                          const TpdfRGBA& AColor, const QString& ABlend) = 0;
  // Base: DoFillPath.
  virtual void DoFillGlyph(const TpdfPath& APath, uint64_t AShape, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                           const QString& ABlend);
  virtual void DoStrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix,
                            const TpdfStrokeStyle& AStyle, const TpdfRGBA& AColor,
                            const QString& ABlend) = 0;
  virtual void DoDrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix,
                           const TpdfRGBA& AColor, double AAlpha, bool AInterpolate,
                           const QString& ABlend) = 0;
  virtual void DoFillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix,
                              const TpdfGradient& AGradient, double AAlpha, const QString& ABlend) = 0;
  virtual void DoBeginGroup(double AAlpha, const QString& ABlend, bool AKnockout) = 0;
  virtual void DoEndGroup() = 0;
  // Base: -100000..100000 on both axes.
  virtual TpdfRect DoClipBounds() const;
  // Base: 0, 0.
  virtual void DoImageLevels(int AWidth, int AHeight, const TpdfMatrix& AMatrix, int& ALevelX, int& ALevelY) const;
  // Base: False.
  virtual bool DoTakesPremultiplied() const;
  // Base: False, and the three mask hooks below do nothing (EndSoftMask gives nullptr).
  virtual bool DoSupportsSoftMask() const;
  virtual void DoBeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop);
  virtual TpdfSoftMaskRef DoEndSoftMask(const QByteArray& ATransfer);
  virtual void DoBeginMasked(const TpdfSoftMaskRef& AMask);
  virtual void DoEndMasked(const TpdfSoftMaskRef& AMask);
  virtual std::unique_ptr<TpdfDevice> DoMakeTileDevice(int AWidthPx, int AHeightPx);
  virtual void DoFillTiles(TpdfDevice& ATile, const TpdfMatrix& ATileMatrix);

private:
  struct TFrame {
    TFrameKind Kind;
    TpdfSoftMaskRef Mask;  // fkMasked: the mask it began with
  };

  void CheckDrawing(const char* AOperation) const;
  void Close(TFrameKind AKind, const char* AOperation);
  template <typename F> void Guard(F&& AHook);

  std::vector<TFrame> FFrames;
  int FSaves = 0;
  bool FInPage = false;
  bool FFailed = false;
};

// The PDF blend-mode names a device must understand; "Normal", "Compatible" and the empty
// name paint normally.
bool PdfBlendIsNormal(const QString& ABlend);
