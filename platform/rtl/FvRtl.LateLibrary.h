#pragma once
// A system library bound at its first use instead of with the program, for the pass-through
// bindings whose libraries most starts never need (each binding keeps its library in a static
// and raises its own error with the reason given here).

#include <QString>
#include <type_traits>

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

// AName's entry point in ALibrary (opened from AFile) as a function pointer F; raises TError with
// AUnavailable followed by the reason when there is none, so the work that needed the library
// fails instead of the program.
template <typename F, typename TError>
F FvLateEntry(const TFvLateLibrary& ALibrary, const char* AFile, const char* AName, const QString& AUnavailable)
{
  static_assert(std::is_pointer_v<F>);
  QString reason;
  void* entry = FvLateLibraryEntry(ALibrary, AFile, AName, reason);
  if (!entry) throw TError(AUnavailable + reason);
  return reinterpret_cast<F>(entry);
}

// Defines the library function NAME as a forward to the entry point ENTRY<decltype(&NAME)>(#NAME)
// gives, bound at its first call and kept in a static of its own: bound once, safe across threads.
#define FV_LATE_FORWARD(ENTRY, RET, NAME, PARAMS, ARGS)                     \
  extern "C" RET NAME PARAMS                                                \
  {                                                                         \
    static const auto entry = ENTRY<decltype(&NAME)>(#NAME);                \
    return entry ARGS;                                                      \
  }
