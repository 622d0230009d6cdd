#pragma once
// The program's one settings store: settings.json in the user's configuration folder (below
// the maker's folder "Ombrel Software GmbH", the product's folder "Folvane"), or in the folder
// given with --config=. Every read site passes its own default; the store knows only the keys
// "version" and "recent". Setters change the memory copy; nothing reaches the disk before
// Save, which replaces the file atomically.
//
// Also the two process-wide facts other units need from the start: the uptime clock
// (FvElapsedMs) and the folder that was current when the process started (FvStartDir).
//
// Threads: the store is used from the main thread only; it has no lock. Nothing here raises.

#include "platform/rtl/FvRtl.Json.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TfvSettings {
public:
  // Folder from the process's command line (FvArguments) and the user's configuration
  // location; an older folder below "Ombrel" is copied over when the new one is missing.
  // Neither reads the file nor creates the folder.
  TfvSettings();
  // Folder from the given arguments, start folder and configuration root (the folder that
  // holds the maker's folder); used by the constructor above and by tests.
  TfvSettings(const QStringList& AArgs, const QString& AStartDir, const QString& AConfigRoot);

  const QString& Directory() const noexcept { return FDir; }
  bool Existed() const noexcept { return FExisted; }
  QString FileName() const;

  // Reads settings.json. A missing file changes nothing; a file that is not a JSON object
  // is ignored (Existed() still becomes true) and is overwritten by the next Save.
  void Load();
  // Writes settings.json (UTF-8 with BOM, two blanks of indent, "version" last). A failed
  // write leaves the old file in place; the result tells whether the file was replaced,
  // callers are free to ignore it.
  bool Save() noexcept;

  // The first entry of that name when it is a JSON string; anything else yields ADefault.
  QString GetString(const QString& AKey, const QString& ADefault) const;
  void SetString(const QString& AKey, const QString& AValue);
  // The first entry of that name when it is a JSON number written as a whole number in the
  // 32-bit range; anything else (absent, text, fraction, out of range) yields ADefault.
  int32_t GetInt(const QString& AKey, int32_t ADefault) const;
  void SetInt(const QString& AKey, int32_t AValue);

  // The recently used files, most recent first (non-string items skipped).
  QStringList Recent() const;
  // Puts the file first; drops an entry naming the same file (exact comparison: paths on
  // this system are case-sensitive); keeps at most 10. Does not save.
  void AddRecent(const QString& AFileName);

  const TFvJsonValue& Data() const noexcept { return FData; }

private:
  TFvJsonValue FData = TFvJsonValue::Object();
  QString FDir;
  bool FExisted = false;
};

// The one settings object, created and loaded on first use; owned by this unit.
TfvSettings& FvSettings();

// Called with the key of every change to a settings store (empty for Save), on the thread that
// makes it, so a test can tell that background runs hand their writes to the UI thread. Null
// removes it; it must not raise.
using TfvSettingsWriteWatch = void (*)(const QString& AKey);
void FvSettingsSetWriteWatch(TfvSettingsWriteWatch AWatch);

// Milliseconds since the process started (monotonic).
int64_t FvElapsedMs();

// The folder that was current when the process started.
QString FvStartDir();

// The settings folder a command line selects: the last --config= argument (prefix in any
// case, surrounding double quotes stripped, relative to AStartDir), else
// AConfigRoot/"Ombrel Software GmbH"/"Folvane". AFromArgs tells which case applied.
QString FvSettingsFolder(const QStringList& AArgs, const QString& AStartDir, const QString& AConfigRoot,
                         bool* AFromArgs = nullptr);

// Copies the older settings folder (AConfigRoot/"Ombrel"/"Folvane") to ANewDir when ANewDir
// does not exist and the older one does. The copy is made beside the target and renamed into
// place only when complete, so a failed copy leaves no half-filled folder. Failures are ignored.
void FvMigrateSettingsFolder(const QString& AConfigRoot, const QString& ANewDir);

inline constexpr int kFvRecentMax = 10;
