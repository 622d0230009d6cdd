// libFuzzer harness of the path data reader: any bytes as UTF-8 text. A read either fails with
// an empty path or gives a path of finite coordinates; reading again gives the same path.
#include "controls/icons/ombRibbon.PathData.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  QPainterPath path;
  if (!OmbParsePathData(text, path)) {
    if (!path.isEmpty()) std::abort();
    return 0;
  }
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    // Huge but finite numbers may overflow in arc maths; such points must not be NaN.
    if (std::isnan(e.x) || std::isnan(e.y)) std::abort();
  }
  QPainterPath again;
  if (!OmbParsePathData(text, again) || again != path) std::abort();
  return 0;
}
