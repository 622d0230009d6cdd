#pragma once
// The shared font provider of report drawing: one per process, created on first use, handing
// out QFonts for a family, pixel size and style at a device resolution. Families resolve
// through fontconfig ("Arial" and friends map to the metric-compatible faces). Safe to call
// from any thread; the fonts it returns are copies.

#include <QFont>
#include <QHash>
#include <QString>
#include <mutex>

class TzrFontProvider {
public:
  // A font of APixelSize pixels on a device of ADpi dots per inch (the size is given to Qt in
  // points at that resolution, so fractional pixel sizes survive). An empty family is the
  // report's default family.
  QFont Font(const QString& AFamily, double APixelSize, bool ABold, bool AItalic, int ADpi);

  static QString DefaultFamily();

private:
  std::mutex FLock;
  QHash<QString, QFont> FCache;
};

TzrFontProvider& ZrFontProvider();
