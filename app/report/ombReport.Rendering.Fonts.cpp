#include "app/report/ombReport.Rendering.Fonts.h"

#include <cmath>

namespace {
constexpr qsizetype kCacheLimit = 512;
}

QString TzrFontProvider::DefaultFamily() { return QStringLiteral("Arial"); }

QFont TzrFontProvider::Font(const QString& AFamily, double APixelSize, bool ABold, bool AItalic, int ADpi)
{
  const int dpi = ADpi > 0 ? ADpi : 96;
  const double points = APixelSize * 72.0 / dpi;
  const QString family = AFamily.isEmpty() ? DefaultFamily() : AFamily;
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(family).arg(points, 0, 'g', 10).arg(int(ABold) * 2 + int(AItalic)).arg(dpi);
  std::scoped_lock guard(FLock);
  const auto hit = FCache.constFind(key);
  if (hit != FCache.constEnd()) return *hit;
  QFont font(family);
  font.setPointSizeF(points > 0 && std::isfinite(points) ? points : 1.0);
  font.setBold(ABold);
  font.setItalic(AItalic);
  // Outlines without hinting: a page laid out for the preview, the raster and the PDF breaks
  // its lines at the same places.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  if (FCache.size() >= kCacheLimit) FCache.clear();
  FCache.insert(key, font);
  return font;
}

TzrFontProvider& ZrFontProvider()
{
  // A function-local static: its creation is guarded by the process-wide initialisation lock.
  static TzrFontProvider provider;
  return provider;
}
