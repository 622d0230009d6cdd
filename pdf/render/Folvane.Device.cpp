/*
 * Wraps each drawing operation in the same two steps: check the call against the page state and
 * the stack of open frames, then run the matching Do… hook through one guard. A broken check
 * throws before the hook runs and leaves the failed flag alone, while an exception from a guarded
 * hook sets that flag and mutes later guarded hooks until the next BeginPage. Opening calls push
 * their frame after the hook, closing calls pop it before, so a throwing hook never leaves a frame
 * that would be ended wrongly. UnwindTo relies on this when it closes what an error left open.
 */
#include "pdf/render/Folvane.Device.h"

namespace {

const char* FrameName(TpdfDevice::TFrameKind AKind)
{
  switch (AKind) {
    case TpdfDevice::fkSave: return "Save";
    case TpdfDevice::fkGroup: return "BeginGroup";
    case TpdfDevice::fkSoftMask: return "BeginSoftMask";
    case TpdfDevice::fkMasked: return "BeginMasked";
  }
  // Reached only for a value outside the enumeration; it keeps the message builders from getting a
  // null name.
  return "?";
}

[[noreturn]] void Fault(const QString& AText)
{
  throw EInternalError(QStringLiteral("Ausgabegerät: %1").arg(AText));
}

}  // namespace

bool PdfBlendIsNormal(const QString& ABlend)
{
  // The comparison is case-sensitive, so "normal" counts as a special blend mode.
  return ABlend.isEmpty() || ABlend == u"Normal" || ABlend == u"Compatible";
}

TpdfDevice::TpdfDevice() = default;
TpdfDevice::~TpdfDevice() = default;

template <typename F>
void TpdfDevice::Guard(F&& AHook)
{
  // Returning quietly lets callers still push and pop their frames after a failure, which keeps
  // FFrames in step with the calls.
  if (FFailed) return;
  try {
    AHook();
  } catch (...) {
    FFailed = true;
    throw;
  }
}

void TpdfDevice::CheckDrawing(const char* AOperation) const
{
  if (!FInPage) Fault(QStringLiteral("%1 außerhalb einer Seite").arg(QLatin1String(AOperation)));
}

// Only validates: the frame stays on the stack, so the caller can still read it and must pop it
// itself. With Save, BeginGroup open, a Restore throws here because the innermost frame is the
// group.
void TpdfDevice::Close(TFrameKind AKind, const char* AOperation)
{
  CheckDrawing(AOperation);
  if (FFrames.empty())
    Fault(QStringLiteral("%1 ohne offenen Rahmen").arg(QLatin1String(AOperation)));
  if (FFrames.back().Kind != AKind)
    Fault(QStringLiteral("%1 schließt %2").arg(QLatin1String(AOperation),
                                               QLatin1String(FrameName(FFrames.back().Kind))));
}

void TpdfDevice::BeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground)
{
  if (FInPage) Fault(QStringLiteral("BeginPage in einer offenen Seite"));
  if (AWidthPx < 1 || AHeightPx < 1)
    Fault(QStringLiteral("Seitengröße %1 × %2").arg(AWidthPx).arg(AHeightPx));
  // Clears what an earlier failed page left behind, so the same device can be used again.
  FFailed = false;
  FFrames.clear();
  FSaves = 0;
  DoBeginPage(AWidthPx, AHeightPx, ABackground);
  // Set only once the hook has succeeded; if DoBeginPage throws, no page is open and drawing calls
  // raise.
  FInPage = true;
}

void TpdfDevice::EndPage()
{
  CheckDrawing("EndPage");
  if (!FFrames.empty())
    Fault(QStringLiteral("EndPage mit %1 offenen Rahmen (innen: %2)")
              .arg(FFrames.size())
              .arg(QLatin1String(FrameName(FFrames.back().Kind))));
  // Cleared before the hook, so the page counts as ended even when DoEndPage throws, and BeginPage
  // is accepted again.
  FInPage = false;
  Guard([&] { DoEndPage(); });
}

void TpdfDevice::Save()
{
  CheckDrawing("Save");
  Guard([&] { DoSave(); });
  // Not reached when DoSave throws, so no DoRestore follows for a state that was never saved.
  FFrames.push_back({fkSave, nullptr});
  ++FSaves;
}

void TpdfDevice::Restore()
{
  Close(fkSave, "Restore");
  FFrames.pop_back();
  --FSaves;
  Guard([&] { DoRestore(); });
}

void TpdfDevice::ClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd)
{
  CheckDrawing("ClipPath");
  // Looks at the innermost frame only: Save, ClipPath, ClipPath is accepted, Save, BeginGroup,
  // ClipPath is not.
  if (FFrames.empty() || FFrames.back().Kind != fkSave)
    Fault(QStringLiteral("ClipPath ohne eigenes Save"));
  Guard([&] { DoClipPath(APath, AMatrix, AEvenOdd); });
}

void TpdfDevice::FillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                          const TpdfRGBA& AColor, const QString& ABlend)
{
  CheckDrawing("FillPath");
  Guard([&] { DoFillPath(APath, AMatrix, AEvenOdd, AColor, ABlend); });
}

void TpdfDevice::FillGlyph(const TpdfPath& APath, uint64_t AShape, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                           const QString& ABlend)
{
  CheckDrawing("FillGlyph");
  Guard([&] { DoFillGlyph(APath, AShape, AMatrix, AColor, ABlend); });
}

void TpdfDevice::DoFillGlyph(const TpdfPath& APath, uint64_t, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                             const QString& ABlend)
{
  // The shape key is dropped and false selects the non-zero rule.
  DoFillPath(APath, AMatrix, false, AColor, ABlend);
}

void TpdfDevice::StrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix,
                            const TpdfStrokeStyle& AStyle, const TpdfRGBA& AColor,
                            const QString& ABlend)
{
  CheckDrawing("StrokePath");
  Guard([&] { DoStrokePath(APath, AMatrix, AStyle, AColor, ABlend); });
}

void TpdfDevice::DrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix,
                           const TpdfRGBA& AColor, double AAlpha, bool AInterpolate,
                           const QString& ABlend)
{
  CheckDrawing("DrawImage");
  // Comes after the page check, so even an empty bitmap raises outside a page.
  if (ABitmap.IsEmpty()) return;
  Guard([&] { DoDrawImage(ABitmap, AMatrix, AColor, AAlpha, AInterpolate, ABlend); });
}

void TpdfDevice::FillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix,
                              const TpdfGradient& AGradient, double AAlpha, const QString& ABlend)
{
  CheckDrawing("FillGradient");
  // Positions and Colors are parallel arrays, so a hook can index both with one counter.
  if (AGradient.Positions.size() != AGradient.Colors.size())
    Fault(QStringLiteral("FillGradient mit %1 Positionen und %2 Farben")
              .arg(AGradient.Positions.size())
              .arg(AGradient.Colors.size()));
  Guard([&] { DoFillGradient(APath, AMatrix, AGradient, AAlpha, ABlend); });
}

void TpdfDevice::BeginGroup(double AAlpha, const QString& ABlend, bool AKnockout)
{
  CheckDrawing("BeginGroup");
  Guard([&] { DoBeginGroup(AAlpha, ABlend, AKnockout); });
  FFrames.push_back({fkGroup, nullptr});
}

void TpdfDevice::EndGroup()
{
  Close(fkGroup, "EndGroup");
  FFrames.pop_back();
  Guard([&] { DoEndGroup(); });
}

void TpdfDevice::BeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop)
{
  CheckDrawing("BeginSoftMask");
  if (!DoSupportsSoftMask()) Fault(QStringLiteral("BeginSoftMask ohne Unterstützung"));
  Guard([&] { DoBeginSoftMask(ALuminosity, ABackdrop); });
  FFrames.push_back({fkSoftMask, nullptr});
}

TpdfSoftMaskRef TpdfDevice::EndSoftMask(const QByteArray& ATransfer)
{
  Close(fkSoftMask, "EndSoftMask");
  if (!ATransfer.isEmpty() && ATransfer.size() != 256)
    Fault(QStringLiteral("EndSoftMask mit %1 Bytes Transferfunktion").arg(ATransfer.size()));
  FFrames.pop_back();
  // Stays null when the guard skips the hook on a failed device, so callers must test the result.
  TpdfSoftMaskRef mask;
  Guard([&] { mask = DoEndSoftMask(ATransfer); });
  return mask;
}

void TpdfDevice::BeginMasked(const TpdfSoftMaskRef& AMask)
{
  CheckDrawing("BeginMasked");
  if (!AMask) Fault(QStringLiteral("BeginMasked ohne Maske"));
  Guard([&] { DoBeginMasked(AMask); });
  // The frame shares ownership of the mask, which keeps it alive until the run is closed and lets
  // UnwindTo end it without the caller's reference.
  FFrames.push_back({fkMasked, AMask});
}

void TpdfDevice::EndMasked(const TpdfSoftMaskRef& AMask)
{
  Close(fkMasked, "EndMasked");
  // Compares the pointers, not the contents, and does so before the pop, while the frame can still
  // be read.
  if (FFrames.back().Mask != AMask) Fault(QStringLiteral("EndMasked mit einer anderen Maske"));
  FFrames.pop_back();
  Guard([&] { DoEndMasked(AMask); });
}

void TpdfDevice::UnwindTo(int ADepth)
{
  if (ADepth < 0) ADepth = 0;
  while (int(FFrames.size()) > ADepth) {
    // A copy, because the pop destroys the stack's entry while the mask is still needed below.
    // Popping first also guarantees that the loop advances when a hook throws. From depth 3 to 1,
    // two frames are closed, the innermost first.
    const TFrame f = FFrames.back();
    FFrames.pop_back();
    try {
      switch (f.Kind) {
        case fkSave:
          --FSaves;
          Guard([&] { DoRestore(); });
          break;
        case fkGroup: Guard([&] { DoEndGroup(); }); break;
        // The empty transfer satisfies the size rule of EndSoftMask; the resulting mask is
        // released at once.
        case fkSoftMask: Guard([&] { (void)DoEndSoftMask(QByteArray()); }); break;
        case fkMasked: Guard([&] { DoEndMasked(f.Mask); }); break;
      }
    } catch (...) {
      // The device is marked failed; the frames are closed all the same.
    }
  }
}

void TpdfDevice::ImageLevels(int AWidth, int AHeight, const TpdfMatrix& AMatrix, int& ALevelX, int& ALevelY) const
{
  ALevelX = ALevelY = 0;
  // An image without area keeps 0, 0 and never reaches the hook, which may thus divide by either
  // size.
  if (AWidth > 0 && AHeight > 0) DoImageLevels(AWidth, AHeight, AMatrix, ALevelX, ALevelY);
}

void TpdfDevice::DoImageLevels(int, int, const TpdfMatrix&, int& ALevelX, int& ALevelY) const
{
  ALevelX = ALevelY = 0;
}

bool TpdfDevice::DoTakesPremultiplied() const
{
  return false;
}

TpdfRect TpdfDevice::DoClipBounds() const
{
  // A box far larger than usual pages, for devices that don't track their clip.
  return TpdfRect{-100000, -100000, 100000, 100000};
}

bool TpdfDevice::DoSupportsSoftMask() const
{
  return false;
}

void TpdfDevice::DoBeginSoftMask(bool, const TpdfRGBA&) {}

TpdfSoftMaskRef TpdfDevice::DoEndSoftMask(const QByteArray&)
{
  return nullptr;
}

void TpdfDevice::DoBeginMasked(const TpdfSoftMaskRef&) {}
void TpdfDevice::DoEndMasked(const TpdfSoftMaskRef&) {}

std::unique_ptr<TpdfDevice> TpdfDevice::DoMakeTileDevice(int, int)
{
  return nullptr;
}

void TpdfDevice::DoFillTiles(TpdfDevice&, const TpdfMatrix&) {}

void TpdfDevice::FillTiles(TpdfDevice& ATile, const TpdfMatrix& ATileMatrix)
{
  CheckDrawing("FillTiles");
  // Asks the tile, not this device: its page must have ended before its bitmap is repeated.
  if (ATile.InPage()) Fault(QStringLiteral("FillTiles mit offener Kachel"));
  Guard([&] { DoFillTiles(ATile, ATileMatrix); });
}
