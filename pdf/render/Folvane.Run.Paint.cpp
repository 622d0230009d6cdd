// The interpreter's painting beyond plain colours: shadings ("sh" and shading patterns),
// tiling patterns and soft masks from the ExtGState. Pattern space is the base matrix of the
// page or of the form where the pattern is used, never the current CTM.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/render/Folvane.Run.h"
#include "pdf/render/Folvane.Shading.h"
#include "pdf/text/Folvane.ColorSpace.h"
#include "pdf/text/Folvane.Functions.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

namespace {

// The rectangle that stands for "everywhere": painting inside it covers the current clip.
TpdfPath Everywhere()
{
  TpdfPath p;
  p.Rect(-100000, -100000, 200000, 200000);
  return p;
}

// A null array gives an empty vector. An element that is no number is passed the fallback 0
// instead of being skipped, so later elements keep their positions and callers need to check only
// the size.
std::vector<double> NumbersOf(TpdfDocument* ADoc, TpdfArray* AArray)
{
  std::vector<double> r;
  if (!AArray) return r;
  for (int32_t i = 0; i < AArray->Count(); ++i) r.push_back(PdfResolveNumber(*ADoc, AArray->GetItem(i), 0));
  return r;
}

int RoundedInt(double AValue, int ADefault)
{
  int r = ADefault;
  return FvTryToInt(AValue, r, true) ? r : ADefault;
}

}  // namespace

// Unlike a shading pattern, this paints in the current CTM rather than the base matrix, covers the
// whole clip and leaves the shading's Background out (the final false).
void TRun::PaintShading(const QString& AName, TpdfDict* AResources)
{
  if (FHiddenDepth > 0 || AName.isEmpty()) return;
  TpdfObject* shading = PdfDictGet(*FDoc, PdfDictDict(*FDoc, AResources, u"Shading"), AName);
  if (!shading) return;
  Charge(16);
  const bool mask = BeginMaskUse();
  // The flag from BeginMaskUse has to reach EndMaskUse on both ways out, so an exception is caught
  // only to close the mask use and then goes on unchanged.
  try {
    PaintShadingObject(shading, Everywhere(), FState.CTM, false);
  } catch (...) {
    EndMaskUse(mask);
    throw;
  }
  EndMaskUse(mask);
}

// AMatrix maps both APath and the shading's own coordinates to the device. Types 2 and 3 become a
// gradient the device fills; any other type goes through the software rasteriser. Alpha and blend
// mode come from the current fill state in each case.
void TRun::PaintShadingObject(TpdfObject* AShading, const TpdfPath& APath, const TpdfMatrix& AMatrix,
                              bool AUseBackground)
{
  TpdfDict* dict = PdfResolveDict(*FDoc, AShading);
  if (!dict) return;
  const int type = RoundedInt(PdfResolveNumber(*FDoc, PdfDictGet(*FDoc, dict, u"ShadingType"), 0), 0);
  TpdfColorSpace* space = LoadColorSpace(PdfDictGet(*FDoc, dict, u"ColorSpace"), nullptr);
  const std::unique_ptr<TpdfFunction> fn = TpdfFunction::Load(FDoc, PdfDictGet(*FDoc, dict, u"Function"));

  // The background goes down first, so it stays visible where the shading itself paints nothing,
  // such as beyond the end of an axis that is not extended.
  if (AUseBackground) {
    if (TpdfArray* bg = PdfDictArray(*FDoc, dict, u"Background"); bg && bg->Count() > 0) {
      const TpdfRGB rgb = space->ToRGB(NumbersOf(FDoc, bg));
      FDev->FillPath(APath, AMatrix, false, TpdfRGBA{rgb.R, rgb.G, rgb.B, FState.FillAlpha}, FState.Blend);
    }
  }
  if (type != 2 && type != 3) {
    // Function-based and mesh shadings: rasterised in software over the clip, drawn as an image.
    TpdfShadingRaster raster;
    if (PdfRasterShading(FDoc, dict, PdfResolveStream(*FDoc, AShading), space, fn.get(), AMatrix, FDev->ClipBounds(),
                         raster, 4000000)) {
      // The cost follows the bitmap's size: 640 by 640 pixels take 6400 work units.
      Charge(int64_t(raster.Bitmap.Width) * raster.Bitmap.Height / 64);
      if (!raster.Bitmap.IsEmpty()) {
        // The matrix maps the image's unit square onto Dest: (0,0) lands on (Left, Top) and (1,1)
        // on (Left + Width, Top - Height).
        const TpdfRect& d = raster.Dest;
        FDev->DrawImage(raster.Bitmap, TpdfMatrix::Create(d.Width(), 0, 0, -d.Height(), d.Left, d.Top),
                        TpdfRGBA{0, 0, 0, 1}, FState.FillAlpha, true, FState.Blend);
      }
    } else if (type == 1 || (type >= 4 && type <= 7)) {
      FR->AddWarning(QStringLiteral("Schattierung Typ %1 nicht lesbar.").arg(type));
    }
    return;
  }
  const std::vector<double> coords = NumbersOf(FDoc, PdfDictArray(*FDoc, dict, u"Coords"));
  // Type 2 needs x0 y0 x1 y1, type 3 a radius after each point as well. With fewer numbers no
  // gradient is drawn, but a background painted above remains.
  if (coords.size() < (type == 2 ? 4u : 6u)) return;
  const std::vector<double> domain = NumbersOf(FDoc, PdfDictArray(*FDoc, dict, u"Domain"));
  const double d0 = domain.size() >= 1 ? domain[0] : 0, d1 = domain.size() >= 2 ? domain[1] : 1;
  TpdfGradient g;
  g.Kind = type == 2 ? gkAxial : gkRadial;
  // For an axial shading the last two slots are set to 0 without reading coords, which may hold
  // only four numbers.
  for (size_t i = 0; i < 6; ++i) g.Coords[i] = type == 2 && i >= 4 ? 0 : coords[i];
  if (TpdfArray* extend = PdfDictArray(*FDoc, dict, u"Extend"); extend && extend->Count() >= 2) {
    const auto* e0 = PdfAs<TpdfBool>(FDoc->Resolve(extend->GetItem(0)));
    const auto* e1 = PdfAs<TpdfBool>(FDoc->Resolve(extend->GetItem(1)));
    g.ExtendStart = e0 && e0->Value();
    g.ExtendEnd = e1 && e1->Value();
  }
  // 257 samples make 256 equal intervals, so both ends of the domain are hit exactly. With Domain
  // [0 2], i = 128 evaluates t = 1 and stores it at position 0.5. Positions run from 0 to 1
  // whatever the domain is.
  g.Positions.resize(257);
  g.Colors.resize(257);
  for (int i = 0; i <= 256; ++i) {
    const double t = d0 + (d1 - d0) * i / 256.0;
    // Without a function the parameter itself serves as the single colour component.
    const std::vector<double> comps = fn ? fn->Evaluate(std::span<const double>(&t, 1)) : std::vector<double>{t};
    const TpdfRGB rgb = space->ToRGB(comps);
    g.Positions[size_t(i)] = i / 256.0;
    g.Colors[size_t(i)] = TpdfRGBA{rgb.R, rgb.G, rgb.B, 1};
  }
  FDev->FillGradient(APath, AMatrix, g, FState.FillAlpha, FState.Blend);
}

// APath is in user space (CTM), while the pattern lies in its own matrix times FBaseCTM. The path
// therefore acts only as a clip, and the pattern is painted through it. The Save at the start
// needs a Restore before each return.
void TRun::PaintPattern(const TpdfPath& APath, bool AEvenOdd, TpdfObject* APattern, TpdfDict* AResources, bool AFill)
{
  TpdfDict* dict = PdfResolveDict(*FDoc, APattern);
  if (!dict) return;
  const int patternType = RoundedInt(PdfResolveNumber(*FDoc, PdfDictGet(*FDoc, dict, u"PatternType"), 1), 1);
  const TpdfMatrix pm = TpdfMatrix::FromArray(PdfDictArray(*FDoc, dict, u"Matrix"));
  FDev->Save();
  if (!AFill) {
    // A stroke with a pattern colour is a plain stroke: in the colour given with an uncoloured
    // pattern, else in what the pattern space makes of the components.
    TpdfRGBA color = StrokeColor();
    if (FState.StrokeCS && FState.StrokeCS->Base()) {
      const TpdfRGB rgb = FState.StrokeCS->Base()->ToRGB(FState.StrokeComps);
      color = TpdfRGBA{rgb.R, rgb.G, rgb.B, color.A};
    }
    FDev->StrokePath(APath, FState.CTM, FState.Stroke, color, FState.Blend);
    FDev->Restore();
    return;
  }
  FDev->ClipPath(APath, FState.CTM, AEvenOdd);
  if (patternType == 2) {
    try {
      PaintShadingObject(PdfDictGet(*FDoc, dict, u"Shading"), Everywhere(), pm.Multiply(FBaseCTM), true);
    } catch (...) {
      FDev->Restore();
      throw;
    }
    FDev->Restore();
    return;
  }
  TpdfStream* stream = PdfResolveStream(*FDoc, APattern);
  const TpdfRect bbox = TpdfRect::FromArray(PdfDictArray(*FDoc, dict, u"BBox"), TpdfRect{0, 0, 1, 1});
  const double xStep = PdfResolveNumber(*FDoc, PdfDictGet(*FDoc, dict, u"XStep"), bbox.Width());
  const double yStep = PdfResolveNumber(*FDoc, PdfDictGet(*FDoc, dict, u"YStep"), bbox.Height());
  // A missing step has already fallen back to the width or height of the box. The tests are
  // negated so that NaN fails them too; a zero step would divide by zero in the index range below.
  if (!stream || !(std::abs(xStep) >= 1e-6) || !(std::abs(yStep) >= 1e-6)) {
    FDev->Restore();
    return;
  }
  const TpdfMatrix p = pm.Multiply(FBaseCTM);
  // The path's device bounds are taken back into pattern space, where the cells form an upright
  // grid even if the pattern is rotated on the page.
  const TpdfRect r = p.Invert().ApplyRect(APath.Transformed(FState.CTM).Bounds());
  const double ax = std::abs(xStep), ay = std::abs(yStep);
  // The range may include a spare cell at either end. With a box from 0 to 10, a step of 10 and r
  // from 25 to 42, i runs from floor(1.5) = 1 to ceil(4.2) = 5, although cells 2 to 4 would cover
  // it.
  const double i0 = std::floor((r.Left - bbox.Right) / ax), i1 = std::ceil((r.Right - bbox.Left) / ax);
  const double j0 = std::floor((r.Bottom - bbox.Top) / ay), j1 = std::ceil((r.Top - bbox.Bottom) / ay);
  const double cells = (i1 - i0 + 1) * (j1 - j0 + 1);
  // Written so that a NaN count also takes this branch. A grid of 200 by 150 cells, 30000 in all,
  // is replaced by one plain fill of the path.
  if (!(cells <= 20000)) {
    FR->AddWarning(QStringLiteral("Kachelmuster mit zu vielen Kacheln vereinfacht."));
    try {
      FDev->FillPath(APath, FState.CTM, AEvenOdd, FillColor(), FState.Blend);
    } catch (...) {
      FDev->Restore();
      throw;
    }
    FDev->Restore();
    return;
  }
  if (FDepth >= 25) {
    FDev->Restore();
    return;
  }
  // A pattern whose cell paints the pattern itself would tile its tiles down to the nesting
  // limit: the first repeat is left out.
  if (std::find(FPatterns.begin(), FPatterns.end(), dict) != FPatterns.end()) {
    FR->AddWarning(QStringLiteral("Kachelmuster zeichnet sich selbst; die Wiederholung ist ausgelassen."));
    FDev->Restore();
    return;
  }
  TpdfDict* resources = PdfDictDict(*FDoc, dict, u"Resources");
  if (!resources) resources = AResources;
  // The cell inherits the state in force at the fill, apart from the mask, patterns and colours
  // reset below. This copy is what undo puts back.
  const TGState saved = FState;
  const int paintType = RoundedInt(PdfResolveNumber(*FDoc, PdfDictGet(*FDoc, dict, u"PaintType"), 1), 1);
  // The cell must not inherit the mask or patterns in force outside it; its content can still set
  // its own.
  FState.SoftMask = nullptr;
  FState.FillPattern = FState.StrokePattern = nullptr;
  if (paintType == 2) {
    // Uncoloured: the cell paints in the colour given with the pattern, whatever it says.
    if (FState.FillCS && FState.FillCS->Base()) {
      // The base space belongs to the pattern space, which this run owns; it is only read.
      FState.FillCS = const_cast<TpdfColorSpace*>(FState.FillCS->Base());
    } else {
      FState.FillCS = DeviceSpace(1);
      FState.FillComps = {0};
    }
    FState.StrokeCS = FState.FillCS;
    FState.StrokeComps = FState.FillComps;
    // A counter, not a flag, because cells can nest; undo lowers it under the same paintType test.
    ++FColorLocked;
  } else {
    FState.FillCS = FState.StrokeCS = DeviceSpace(1);
    FState.FillComps = FState.StrokeComps = {0};
  }
  ++FDepth;
  FPatterns.push_back(dict);
  // Taken after the resets above. Each tile starts from this copy, so whatever the content changes
  // in one tile does not carry over into the next.
  const TGState cellState = FState;
  TpdfPath cellClip;
  cellClip.Rect(bbox.Left, bbox.Bottom, bbox.Width(), bbox.Height());
  auto undo = [&] {
    --FDepth;
    FPatterns.pop_back();
    if (paintType == 2) --FColorLocked;
    FState = saved;
  };
  try {
    // Read inside the try block, so that a stream that fails to decode also runs undo and the
    // Restore.
    const QByteArray content = FDoc->StreamData(stream);
    // Fewer than four cells are painted directly. PaintTiles returns false only before it has
    // painted or switched anything, so the loop below can start from the beginning.
    if (cells < 4 || !PaintTiles(content, resources, cellState, cellClip, bbox, ax, ay, p)) {
      for (int j = int(j0); j <= int(j1); ++j) {
        for (int i = int(i0); i <= int(i1); ++i) {
          // Charged even for empty content, so a large grid always counts towards the page's work
          // budget.
          Charge(4);
          FState = cellState;
          FState.CTM = TpdfMatrix::Translate(i * xStep, j * yStep).Multiply(p);
          FDev->Save();
          try {
            FDev->ClipPath(cellClip, FState.CTM, false);
            Run(content, resources);
          } catch (...) {
            FDev->Restore();
            throw;
          }
          FDev->Restore();
        }
      }
    }
  } catch (...) {
    undo();
    FDev->Restore();
    throw;
  }
  undo();
  FDev->Restore();
}

// Works by pointing FDev, FBaseCTM and FMasks at a tile device, running the content there,
// switching back and letting the outer device repeat the result. FState is left as the last copy
// set it; the caller's undo restores it. The area filled is the clip the caller has set.
bool TRun::PaintTiles(const QByteArray& AContent, TpdfDict* AResources, const TGState& ACellState,
                      const TpdfPath& ACellClip, const TpdfRect& ABBox, double AXStep, double AYStep,
                      const TpdfMatrix& APattern)
{
  // The cell is painted once into a bitmap one step wide and high (at the device's resolution)
  // and the device repeats that bitmap: a cell costs the same for ten tiles or ten thousand.
  constexpr int64_t kMaxTilePixels = int64_t(2048) * 2048;
  constexpr double kMaxCopies = 64;
  // The cell inherits this blend mode, and inside its own bitmap it would blend with the bitmap
  // instead of the page.
  if (!PdfBlendIsNormal(FState.Blend)) return false;
  // Twice the device's resolution: the repeated bitmap is resampled to the step's fraction
  // of a pixel, and at the plain resolution that would blur every edge.
  const double w = std::round(2 * AXStep * std::hypot(APattern.A, APattern.B));
  const double h = std::round(2 * AYStep * std::hypot(APattern.C, APattern.D));
  if (!(w >= 2 && h >= 2 && w * h <= double(kMaxTilePixels))) return false;
  // Cells reaching over the step are painted at each offset that meets the bitmap.
  const double i0 = std::floor(-ABBox.Right / AXStep), i1 = std::ceil((AXStep - ABBox.Left) / AXStep);
  const double j0 = std::floor(-ABBox.Top / AYStep), j1 = std::ceil((AYStep - ABBox.Bottom) / AYStep);
  // A box from 0 to 10 with a step of 10 gives offsets -1 to 1, so 9 copies in two dimensions, of
  // which the outer ones merely touch the bitmap.
  if (!((i1 - i0 + 1) * (j1 - j0 + 1) <= kMaxCopies)) return false;
  std::unique_ptr<TpdfDevice> tile = FDev->MakeTileDevice(int(w), int(h));
  if (!tile) return false;
  Charge(int64_t(w * h) / 256);

  // Stretches one step to exactly w by h whole pixels, absorbing the rounding above, so that
  // neighbouring repeats meet at the bitmap's edges.
  const TpdfMatrix toTile = TpdfMatrix::Scale(w / AXStep, h / AYStep);
  TpdfDevice* const outer = FDev;
  const TpdfMatrix outerBase = FBaseCTM;
  std::unordered_map<QString, TpdfSoftMaskRef> outerMasks;
  std::swap(outerMasks, FMasks);  // masks are made by and for one device
  // The second swap brings back the outer masks; those built for the tile device go away with the
  // local map.
  auto back = [&] {
    FDev = outer;
    FBaseCTM = outerBase;
    std::swap(outerMasks, FMasks);
  };
  FDev = tile.get();
  // Base space goes to the device, back into pattern space and on to tile pixels. A pattern used
  // inside the cell thus keeps its place relative to the cell.
  FBaseCTM = outerBase.Multiply(APattern.Invert()).Multiply(toTile);
  try {
    for (int j = int(j0); j <= int(j1); ++j) {
      for (int i = int(i0); i <= int(i1); ++i) {
        Charge(4);
        FState = ACellState;
        FState.CTM = TpdfMatrix::Translate(i * AXStep, j * AYStep).Multiply(toTile);
        tile->Save();
        try {
          tile->ClipPath(ACellClip, FState.CTM, false);
          Run(AContent, AResources);
        } catch (...) {
          tile->Restore();
          throw;
        }
        tile->Restore();
      }
    }
    tile->EndPage();
  } catch (...) {
    // Saves still open on the tile are unwound before the outer device returns and the tile is
    // destroyed.
    tile->UnwindTo(0);
    back();
    throw;
  }
  back();
  // The inverse of toTile followed by the pattern matrix: tile pixels return to pattern units and
  // then go to the device.
  FDev->FillTiles(*tile, TpdfMatrix::Scale(AXStep / w, AYStep / h).Multiply(APattern));
  return true;
}

// Paints the mask's group between BeginSoftMask and EndSoftMask and keeps the result in FMasks. A
// null result means that no mask could be built.
TpdfSoftMaskRef TRun::BuildSoftMask(TpdfDict* ASMask, TpdfDict* AResources)
{
  if (!FDev->SupportsSoftMask() || FDepth > 20 || !ASMask) return nullptr;
  TpdfStream* group = PdfResolveStream(*FDoc, PdfDictGet(*FDoc, ASMask, u"G"));
  if (!group) return nullptr;
  const TpdfMatrix& m = FState.CTM;
  // The device captures a mask only inside the clip, so the clip is part of its identity.
  const TpdfRect clip = FDev->ClipBounds();
  // The clip is rounded outwards to whole units, so 10.2 to 19.7 counts as 10 to 20 and tiny clip
  // changes can reuse a mask.
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(quintptr(ASMask), 0, 16)
                        .arg(m.A)
                        .arg(m.B)
                        .arg(m.C)
                        .arg(m.D)
                        .arg(m.E)
                        .arg(m.F)
                        .arg(QStringLiteral("%1,%2").arg(std::floor(clip.Left)).arg(std::floor(clip.Bottom)))
                        .arg(QStringLiteral("%1,%2").arg(std::ceil(clip.Right)).arg(std::ceil(clip.Top)));
  if (auto it = FMasks.find(key); it != FMasks.end()) return it->second;

  const bool luminosity = PdfResolveName(*FDoc, PdfDictGet(*FDoc, ASMask, u"S"), QString()) != u"Alpha";
  TpdfDict* resources = PdfDictDict(*FDoc, group->Dict(), u"Resources");
  if (!resources) resources = AResources;

  TpdfRGBA backdrop{0, 0, 0, 1};
  if (TpdfArray* bc = PdfDictArray(*FDoc, ASMask, u"BC"); bc && bc->Count() > 0) {
    const std::vector<double> comps = NumbersOf(FDoc, bc);
    TpdfColorSpace* space = nullptr;
    if (TpdfDict* g = PdfDictDict(*FDoc, group->Dict(), u"Group"); g && PdfDictGet(*FDoc, g, u"CS"))
      space = LoadColorSpace(PdfDictGet(*FDoc, g, u"CS"), resources);
    const int n = int(comps.size());
    // A colour space that does not fit the number of BC components is replaced by the device space
    // for 1, 3 or 4. Three numbers with a one-component group space are thus read as a
    // three-component device colour.
    if ((!space || space->Components() != n) && (n == 1 || n == 3 || n == 4)) space = DeviceSpace(n);
    if (space) {
      const TpdfRGB rgb = space->ToRGB(comps);
      backdrop = TpdfRGBA{rgb.R, rgb.G, rgb.B, 1};
    }
  }

  QByteArray transfer;
  if (TpdfObject* tr = PdfDictGet(*FDoc, ASMask, u"TR"); tr && !PdfAs<TpdfName>(tr)) {
    if (const std::unique_ptr<TpdfFunction> fn = TpdfFunction::Load(FDoc, tr)) {
      // The function is sampled once per 8-bit mask value. For 1 - x, entry 51 has x = 0.2 and
      // stores 204. A function without output leaves the value unchanged, and a TR given as a name
      // leaves the table empty.
      transfer.resize(256);
      for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        const std::vector<double> out = fn->Evaluate(std::span<const double>(&x, 1));
        transfer[i] = out.empty() ? char(i) : char(std::lround(std::clamp(out[0], 0.0, 1.0) * 255));
      }
    }
  }

  // The group starts from a default state that keeps only the CTM, so the alpha, colours and mask
  // in force outside do not affect it.
  const TGState saved = FState;
  FState = TGState{};
  FState.CTM = saved.CTM;
  FDev->BeginSoftMask(luminosity, backdrop);
  try {
    PaintForm(group, resources, TpdfMatrix::Identity(), 1);
  } catch (const EpdfRenderBudget&) {
    // Closes the capture so the device is balanced again, then passes the budget stop on. The
    // partial mask is not kept.
    FDev->EndSoftMask(transfer);
    FState = saved;
    throw;
  } catch (const Exception& e) {
    // Damage ends the group early, but what it had painted by then still becomes the mask and is
    // cached, so the next use does not run the broken content again.
    FR->AddWarning(QStringLiteral("Maske fehlerhaft: ") + e.Message());
  }
  const TpdfSoftMaskRef mask = FDev->EndSoftMask(transfer);
  FState = saved;
  FMasks[key] = mask;
  return mask;
}
