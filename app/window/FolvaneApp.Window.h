#pragma once
// The window application: everything that needs Qt Widgets lives in this library (and in the
// controls), never in the headless layers (settings, localisation, binding, process in
// app/shell; the document; the commands), so that a headless command runs without a display.
//
// Main thread only.

// Runs a start that no headless command took: creates the widget application and the main
// window and returns the exit code when the last window closes. The window is not built yet:
// until it is, this prints a note pointing to the headless commands and returns 2, without
// creating the widget application.
int FvRunWindow(int& AArgc, char** AArgv);
