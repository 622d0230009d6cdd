// libFuzzer harness of the web-font containers: the bytes are unpacked as WOFF or WOFF2 (the
// first byte picks the signature put in front when they carry none), and whatever unpacks, and
// the raw bytes too, go through the family rename and the character map. Output sizes must stay
// within the caps.
#include "html/kernel/FvHtml.Kernel.WebFonts.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > size_t(kHtmlWebFontMaxBytes)) return 0;
  QByteArray In(reinterpret_cast<const char*>(Data), qsizetype(Size));
  if (!IsWoffContainer(In) && Size > 0) In = QByteArray(Data[0] & 1 ? "wOF2" : "wOFF") + In.mid(1);
  QByteArray Font;
  if (UnpackWoffContainer(In, Font)) {
    if (Font.size() < kHtmlWebFontMinBytes || Font.size() > kHtmlWebFontMaxUnpacked) std::abort();
    const QByteArray Renamed = RenameSfntFamily(Font, QStringLiteral("fvweb0123456789abcdef"));
    if (!Renamed.isEmpty() && Renamed.size() > Font.size() + 4096 + 16) std::abort();
    SfntCoversText(Font, u"Aß\u05D0\u6F22\U0001F600\uFFFF");
  } else if (!Font.isEmpty()) {
    std::abort();
  }
  RenameSfntFamily(In.mid(4), QStringLiteral("X"));
  SfntCoversText(In.mid(4), u"Aß\u05D0\u6F22\U0001F600\uFFFF");
  return 0;
}
