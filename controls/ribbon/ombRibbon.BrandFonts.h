#pragma once
// The brand typeface "Ombrel Sans": its four TrueType faces beside the program (in
// Fonts/OmbrelSans or directly in the program's folder) are registered once per process, and
// the application's default font then names the brand family first, with installed families
// behind it. Without the files the platform's default font stays.
//
// Call on the UI thread after the QGuiApplication exists. Nothing raises.

#include <QString>
#include <QStringList>

// The default font service of the brand: the family list and the size handed out.
class TOmbrelFontService {
public:
  explicit TOmbrelFontService(float ASize) : FSize(ASize) {}
  // "Ombrel Sans" first, then installed families for text, emoji and symbols.
  static QString GetDefaultFontFamilyName();
  static QStringList DefaultFontFamilies();
  float GetDefaultFontSize() const noexcept { return FSize; }
  // Makes this the application's default font (families and size in logical pixels).
  void Install() const;

private:
  float FSize;
};

// True when the brand fonts are registered, now or by an earlier call. ADir empty: the
// program's folder.
bool OmbRibbonRegisterBrandFonts(const QString& ADir);
// The folder the last registration attempt looked in (empty before the first).
QString OmbRibbonBrandFontDirectory();
// Fonts/OmbrelSans below the (trimmed) base folder when all four files are there, else the
// base folder itself, as an absolute path.
QString FindBrandFontFolder(const QString& ADir);
// The four file names in registration order.
const QStringList& OmbRibbonBrandFontFiles();
// Forgets an earlier registration (the typefaces stay with the application); for tests.
void OmbRibbonResetBrandFontState();
