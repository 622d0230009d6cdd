#pragma once
// Folvane as the user's default program for PDF files, the desktop way: a desktop entry
// "folvane.desktop" for application/pdf and the program icon in the user's hicolor icon theme
// (both below XDG_DATA_HOME), and the association set and read back through xdg-mime.
// No widgets: the question dialog and the start-up check live in the window library.
//
// xdg-mime is started directly with an argument list, never through a shell. Nothing here
// raises; failures come back as false with a translated reason. UI thread
// for the setting; the rest may run on any thread.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

inline constexpr char kFvDesktopFileName[] = "folvane.desktop";
inline constexpr char kFvPdfMimeType[] = "application/pdf";
inline constexpr char kFvAppIconName[] = "folvane";
// Setting: "1" when the user ticked "Nicht mehr fragen".
inline constexpr char kFvDefaultAppAskSetting[] = "pdf.standard.nichtfragen";

// The user's data folder: XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString FvXdgDataHome();
QString FvDesktopFilePath();

// A program path as the desktop entry's Exec command for one file ("<program> %f"); the path
// is quoted only when it must be. False for a path that no Exec line can carry (line breaks
// and other control characters, or a relative path).
bool FvDesktopExecLine(const QString& AProgramPath, QString& AExec);
// The whole desktop entry; empty when the path cannot be carried.
QString FvDesktopEntryText(const QString& AProgramPath);

// Renders the program icon as PNG at a size in pixels; empty when it cannot.
using TfvIconRenderer = std::function<QByteArray(int ASize)>;
inline constexpr int kFvAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Writes the desktop entry and the icon (SVG, and PNGs when a renderer is given) into the
// user's folders; a file whose content is unchanged is not rewritten.
bool FvRegisterPdfApp(const QString& AProgramPath, const TfvIconRenderer& ARenderIcon, QString& AError);

// 1: Folvane is the default for application/pdf; 2: another program is, or none; 0: the
// test failed (no xdg-mime, or it failed).
int FvDefaultPdfAppState();
// The same without blocking: AResult runs on AContext's thread once xdg-mime ended (never
// when AContext is destroyed first; the process is then ended with it).
void FvDefaultPdfAppStateAsync(QObject* AContext, std::function<void(int)> AResult);
// Registers, sets the association and reads it back: true only when xdg-mime then names
// Folvane's desktop entry.
bool FvMakeDefaultPdfApp(const QString& AProgramPath, const TfvIconRenderer& ARenderIcon, QString& AError);

// The default's desktop entry name as xdg-mime reports it; false when xdg-mime failed.
bool FvQueryDefaultPdfDesktop(QString& ADesktop);

bool FvDefaultAppAskSuppressed();
void FvSetDefaultAppAskSuppressed(bool AValue);
