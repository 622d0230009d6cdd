#pragma once
// Binding of the resource libraries FolvaneLanguages and FolvaneResources, loaded at run time
// by file name (lib<Name>.so in the program's folder, then in "Frameworks" one level up) and
// read through their exported C interface:
//
//   int32_t fvlib_abi(void);                                   must return 1
//   int64_t fvlib_count(void);                                 number of entry names
//   int32_t fvlib_name(int32_t index, char16_t* buf, int32_t capacity);
//   int64_t fvlib_size(const char16_t* name);                  -1 when missing
//   int64_t fvlib_read(const char16_t* name, void* target, int64_t capacity);
//
// Strings are NUL-terminated UTF-16; every buffer belongs to the program. A missing or
// unusable library is no error: its entries are absent and the probe text says what was
// tried. Each kind is bound once (first use) and stays loaded for the binder's life.
//
// Nothing here raises. Binding is guarded by a lock; after that, reads may come from any
// thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <mutex>

enum TfvLibraryKind { lkLanguages = 0, lkResources = 1 };

// The library's base name: "FolvaneLanguages", "FolvaneResources".
QString FvLibraryBaseName(TfvLibraryKind AKind);

class TfvLibraryBinder {
public:
  // AProgramDir: the folder searched first; "<AProgramDir>/../Frameworks/" is searched next.
  explicit TfvLibraryBinder(const QString& AProgramDir);
  ~TfvLibraryBinder();
  TfvLibraryBinder(const TfvLibraryBinder&) = delete;
  TfvLibraryBinder& operator=(const TfvLibraryBinder&) = delete;

  bool Bind(TfvLibraryKind AKind);
  // The bound library's path, else empty.
  QString File(TfvLibraryKind AKind);
  // Every candidate path tried, each followed by "; ", then "nicht ladbar" or "ABI falsch"
  // when the file found could not be used.
  QString Probe(TfvLibraryKind AKind);
  // One entry as bytes; false when the kind is unbound, the entry is missing, too large, or
  // the library delivered fewer bytes than it announced (ABytes is then not to be used).
  bool Read(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes);
  // All entry names in the library's order (names cut to 255 characters; empty names and
  // refused indexes left out).
  QStringList Names(TfvLibraryKind AKind);

private:
  using TAbiFunc = int32_t (*)();
  using TCountFunc = int64_t (*)();
  using TNameFunc = int32_t (*)(int32_t, char16_t*, int32_t);
  using TSizeFunc = int64_t (*)(const char16_t*);
  using TReadFunc = int64_t (*)(const char16_t*, void*, int64_t);

  struct TfvLib {
    bool Tried = false;
    void* Handle = nullptr;
    QString FileName;
    QString Probe;
    TCountFunc Count = nullptr;
    TNameFunc Name = nullptr;
    TSizeFunc Size = nullptr;
    TReadFunc Read = nullptr;
  };

  QString Search(const QString& ABaseName, QString& AProbe) const;

  QString FProgramDir;
  std::mutex FLock;
  std::array<TfvLib, 2> FLibs;
};

// The process-wide binder over FvProgramDir(); never freed, so the libraries stay loaded.
TfvLibraryBinder& FvLibraries();

QString FvLibraryFile(TfvLibraryKind AKind);
QString FvLibraryProbe(TfvLibraryKind AKind);
bool FvLibraryRead(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes);
QStringList FvLibraryNames(TfvLibraryKind AKind);
// An entry of FolvaneResources decoded as UTF-8; empty when it cannot be read.
QString FvResourceText(const QString& AName);

// Entries larger than this are refused rather than allocated.
inline constexpr int64_t kFvLibraryMaxEntry = int64_t(1) << 30;
