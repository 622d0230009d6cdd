/*
 * Finds the four brand font files, loads them into Qt's font database and then makes a family list
 * led by the brand family the application's default font. A successful run sets a flag that turns
 * later calls into a plain true. A failed run leaves the flag unset, so a later call tries again,
 * but it still records the folder it tried.
 */
#include "controls/ribbon/ombRibbon.BrandFonts.h"

#include "controls/ribbon/ombRibbon.Types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {
bool GRegistered = false;
QString GDirectory;

bool AllFilesIn(const QString& AFolder)
{
  for (const QString& f : OmbRibbonBrandFontFiles())
    if (!QFileInfo(QDir(AFolder).filePath(f)).isFile()) return false;
  return true;
}
}  // namespace

QString TOmbrelFontService::GetDefaultFontFamilyName() { return DefaultFontFamilies().join(QStringLiteral(", ")); }

QStringList TOmbrelFontService::DefaultFontFamilies()
{
  return {QStringLiteral("Ombrel Sans"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
          QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans Symbols")};
}

void TOmbrelFontService::Install() const
{
  QFont font = QGuiApplication::font();
  font.setFamilies(DefaultFontFamilies());
  // The size is held in logical pixels at 96 to the inch, while Qt wants points at 72: 16 pixels
  // become 12 points.
  font.setPointSizeF(FSize * 72.0 / 96.0);
  QGuiApplication::setFont(font);
}

const QStringList& OmbRibbonBrandFontFiles()
{
  static const QStringList files{"OmbrelSans-Regular.ttf", "OmbrelSans-Italic.ttf", "OmbrelSans-Bold.ttf",
                                 "OmbrelSans-BoldItalic.ttf"};
  return files;
}

QString FindBrandFontFolder(const QString& ADir)
{
  QString base = ADir.trimmed();
  if (base.isEmpty()) base = QCoreApplication::applicationDirPath();
  const QString candidate = QDir(QDir(base).absoluteFilePath(QStringLiteral("Fonts"))).absoluteFilePath(QStringLiteral("OmbrelSans"));
  if (AllFilesIn(candidate)) return QDir::cleanPath(candidate);
  return QDir::cleanPath(QDir(base).absolutePath());
}

bool OmbRibbonRegisterBrandFonts(const QString& ADir)
{
  if (GRegistered) return true;
  const QString folder = FindBrandFontFolder(ADir);
  GDirectory = folder;
  // FindBrandFontFolder falls back to the base folder without looking for the files there, so they
  // are checked here. Qt's font database also needs a running QGuiApplication.
  if (!AllFilesIn(folder) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  for (const QString& f : OmbRibbonBrandFontFiles()) {
    // A face that does not load leaves the ones before it registered.
    if (QFontDatabase::addApplicationFont(QDir(folder).filePath(f)) < 0) return false;
  }
  // The user's text size survives the change of family: a 9 point font becomes 12 pixels here and
  // 9 points again in Install. 12 pixels is the last resort when the font reports neither size.
  const QFont current = QGuiApplication::font();
  const float size = current.pixelSize() > 0 ? float(current.pixelSize())
                                             : current.pointSizeF() > 0 ? float(current.pointSizeF() * 96.0 / 72.0) : 12.0f;
  TOmbrelFontService(size).Install();
  ClearTextCaches();
  GRegistered = true;
  return true;
}

QString OmbRibbonBrandFontDirectory() { return GDirectory; }

void OmbRibbonResetBrandFontState()
{
  GRegistered = false;
  GDirectory.clear();
}
