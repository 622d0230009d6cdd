#pragma once
// A system library bound at its first use instead of with the program, for the pass-through
// bindings whose libraries most starts never need (each binding keeps its library in a static
// and raises its own error with the reason given here).

#include <QString>

struct TFvLateLibrary {
  void* Handle = nullptr;
  QString Error;  // the loader's reason when Handle is null
};

// AFile opened straight through the loader (found as the program's own libraries are); its
// start-up code cannot change our floating-point modes.
TFvLateLibrary FvOpenLateLibrary(const char* AFile);

// The entry point AName of ALibrary (opened from AFile), or null with AReason set to
// "<file> lässt sich nicht laden (<reason>)." or "<name> fehlt in <file>.".
void* FvLateLibraryEntry(const TFvLateLibrary& ALibrary, const char* AFile, const char* AName, QString& AReason);
