#pragma once
// The window application: everything that needs Qt Widgets lives in this library (and in the
// controls), never in the headless layers (settings, localisation, binding, process in
// app/shell; the document; the commands), so that a headless command runs without a display.
//
// Main thread only.

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>

class TfvMainForm;

// The window road of a start that no headless command and no running instance took: the
// application with the brand fonts, the language, the busy window, the start-up screen, the
// main window with the files of the command line, then the event loop. Returns its exit
// code. Without a display it prints a note and returns 2 instead of letting Qt abort.
// AAttach (the self-test) gets the main window after it was created, before it is shown.
int FvRunWindow(int& AArgc, char** AArgv, const std::function<void(TfvMainForm&)>& AAttach = {});

// Whether a window can be shown: the chosen Qt platform finds its display (xcb needs DISPLAY,
// wayland WAYLAND_DISPLAY; offscreen and the like need none); without a chosen platform an X
// or Wayland display must be set. FvDisplayAvailable asks the environment.
bool FvDisplayAvailableFor(const QString& APlatform, const QString& ADisplay, const QString& AWayland);
bool FvDisplayAvailable();
// The environment variable and value that give the interface a display size in percent
// (clamped to 50..150); an empty name for 100. Above 100 the scale factor (QT_SCALE_FACTOR);
// below it the font resolution (QT_FONT_DPI): Qt paints only parts of a window whose scale
// factor is below 1.
std::pair<QByteArray, QByteArray> FvDisplaySizeEnvironment(int ADisplaySize);
