#pragma once
// Font family choice: a CSS font-family list and a text become one family that exists and shows
// the text. Generic names become the usual Windows families, families that are neither present
// nor registered web fonts are skipped, popular web fonts a document did not bring go to
// look-alikes, and texts in a script the chosen family cannot show get the script's fallback
// (emoji, CJK, Indic, Thai, Lao, Myanmar, Khmer, Arabic, Hebrew). The Windows names stay the
// names of the choice; Qt reaches the Debian font standing for each through the substitute table
// of platform/fonts, which InstallHtmlFontServices hands to Qt.
//
// An empty result means no family: the caller keeps the text layout's default family.
//
// Threads: any thread. A family's presence is asked of the installed-font index once per process
// and kept under a lock; web fonts (FvHtml.Kernel.WebFonts.h) are asked every time. Nothing raises.

#include <QString>
#include <QStringList>
#include <QStringView>

// The entry trimmed, one pair of matching outer quotes removed, trimmed again.
QString UnquoteFontFamily(QStringView AEntry);
// The family of a generic name ("sans-serif" Arial, "system-ui" Segoe UI or Arial, "serif" Times
// New Roman, "monospace" Consolas); empty for every other name.
QString GenericFamilyFont(QStringView AName);
// True when the installed-font index holds the family or one of its substitutes.
bool IsSystemFontFamilyInstalled(const QString& AName);
// A registered web font, or an installed family (cached per lower-case name).
bool IsFontFamilyAvailable(const QString& AName);
// The family to use for a name a page asks for, as a browser takes it: a registered web font, a
// family installed under that name, one whose metric-compatible twin is installed (Arial as
// Liberation Sans, Calibri as Carlito...), or, for Helvetica, Times and Courier, what their usual
// twin gives; empty for a family only a look-alike stands in for (Segoe UI as Noto Sans), which a
// family list takes only when no later family of the list is found this way or is generic.
QString NamedFamilyFont(const QString& AName);
QString FirstAvailableFamily(const QStringList& AFamilies);

QString SelectFontFamily(const QString& AFamilyList, QStringView AText);
QString EmojiFontFamily();
// The fallback of a script name of ScriptOfCodePoint; empty for one without a chain or when no
// family of its chain is available.
QString ScriptFallbackFamily(QStringView AScript);
// The chain of a script name, in order of preference (empty for a script without one).
QStringList ScriptFallbackChain(QStringView AScript);
QString ChooseFontFamilyForText(const QString& AFamilyList, QStringView AText);
QString EffectiveFontFamily(const QString& AFamily);
QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText);

// Installs this choice as the shaping runs' font chooser, and hands every row of the substitute
// table to QFont::insertSubstitutions, so that Qt draws and measures a Windows family with its
// Debian stand-in (only with a QGuiApplication). Call at start-up (InstallHtmlTextServices
// does). Idempotent.
void InstallHtmlFontServices();

// A number that changes whenever the fonts Qt may pick from change (substitutes installed, web
// fonts added to or removed from Qt), so that memos of widths and fonts know when to forget.
unsigned HtmlFontSetGeneration();
void BumpHtmlFontSetGeneration();
