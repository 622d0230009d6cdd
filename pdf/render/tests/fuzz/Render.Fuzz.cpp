// libFuzzer harness of the page renderer: the input is a PDF file; its first pages are rendered
// onto a device that checks nesting and draws nothing. Any input must end without a crash,
// within the page work budget, and with every device frame closed.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"

#include <cstdint>
#include <cstdlib>

namespace {

class TNullDevice : public TpdfDevice {
protected:
  void DoBeginPage(int, int, const TpdfRGBA&) override {}
  void DoSave() override {}
  void DoRestore() override {}
  void DoClipPath(const TpdfPath&, const TpdfMatrix&, bool) override {}
  void DoFillPath(const TpdfPath&, const TpdfMatrix&, bool, const TpdfRGBA&, const QString&) override {}
  void DoStrokePath(const TpdfPath&, const TpdfMatrix&, const TpdfStrokeStyle&, const TpdfRGBA&, const QString&) override {}
  void DoDrawImage(const TpdfBitmap&, const TpdfMatrix&, const TpdfRGBA&, double, bool, const QString&) override {}
  void DoFillGradient(const TpdfPath&, const TpdfMatrix&, const TpdfGradient&, double, const QString&) override {}
  void DoBeginGroup(double, const QString&, bool) override {}
  void DoEndGroup() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  std::unique_ptr<TpdfDocument> doc;
  try {
    doc = TpdfDocument::LoadFromBytes(data);
  } catch (const Exception&) {
    return 0;
  }
  TpdfRenderer renderer(doc.get());
  renderer.SetWorkBudget(2'000'000);
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = 0.25;
  for (int32_t i = 0; i < 3; ++i) {
    TNullDevice device;
    try {
      if (i >= doc->PageCount()) break;
      renderer.Render(doc->GetPage(i), &device, options);
    } catch (const Exception&) {
      // Errors outside the interpretation (a page that cannot be read) may reach the caller;
      // the device must still not be left inside a page with frames open by the renderer.
      if (device.InPage() && device.FrameDepth() != 0) std::abort();
      continue;
    }
    if (device.InPage() || device.FrameDepth() != 0) std::abort();
  }
  return 0;
}
