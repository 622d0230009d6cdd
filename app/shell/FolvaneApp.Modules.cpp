/*
 * Finds, loads and checks each resource library on first use, then reads entries through the
 * function pointers kept in its slot. File, Probe, Read and Names all go through Bind first, so no
 * separate set-up call is needed. Bind fills a slot once under the lock; afterwards Read, Names
 * and File use it without locking, which holds because a slot is not changed again. The free
 * functions at the end forward to one shared binder.
 */
#include "app/shell/FolvaneApp.Modules.h"

#include "app/shell/FolvaneApp.Process.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cfenv>
#include <dlfcn.h>

QString FvLibraryBaseName(TfvLibraryKind AKind)
{
  return AKind == lkLanguages ? QStringLiteral("FolvaneLanguages") : QStringLiteral("FolvaneResources");
}

TfvLibraryBinder::TfvLibraryBinder(const QString& AProgramDir) : FProgramDir(AProgramDir)
{
  // Search appends file names directly, so the folder must end in a slash.
  if (!FProgramDir.endsWith(u'/')) FProgramDir += u'/';
}

TfvLibraryBinder::~TfvLibraryBinder()
{
  for (TfvLib& lib : FLibs)
    if (lib.Handle) dlclose(lib.Handle);
}

QString TfvLibraryBinder::Search(const QString& ABaseName, QString& AProbe) const
{
  // The second folder is written as a relative step, as the user would find it in the probe.
  const QString folders[] = {FProgramDir, FProgramDir + QStringLiteral("../Frameworks/")};
  for (const QString& folder : folders) {
    const QString candidate = folder + QStringLiteral("lib") + ABaseName + QStringLiteral(".so");
    AProbe += candidate + QStringLiteral("; ");
    const QFileInfo fi(candidate);
    if (fi.exists() && !fi.isDir()) return candidate;
  }
  return {};
}

bool TfvLibraryBinder::Bind(TfvLibraryKind AKind)
{
  std::scoped_lock lock(FLock);
  TfvLib& lib = FLibs[AKind];
  // A failure is remembered as well: a library installed after the first attempt is not picked up
  // by this binder.
  if (lib.Tried) return lib.Handle != nullptr;
  lib.Tried = true;
  lib.FileName = Search(FvLibraryBaseName(AKind), lib.Probe);
  if (lib.FileName.isEmpty()) return false;

  // A library's start-up code must not change our floating-point modes.
  fenv_t fenv;
  fegetenv(&fenv);
  // RTLD_NOW makes unresolved functions fail here instead of in a later call. RTLD_LOCAL keeps the
  // exports private, as both libraries use the same fvlib_ names.
  void* h = dlopen(QFile::encodeName(lib.FileName).constData(), RTLD_NOW | RTLD_LOCAL);
  fesetenv(&fenv);
  if (!h) {
    lib.Probe += QStringLiteral("nicht ladbar");
    return false;
  }
  const auto abi = reinterpret_cast<TAbiFunc>(dlsym(h, "fvlib_abi"));
  lib.Count = reinterpret_cast<TCountFunc>(dlsym(h, "fvlib_count"));
  lib.Name = reinterpret_cast<TNameFunc>(dlsym(h, "fvlib_name"));
  lib.Size = reinterpret_cast<TSizeFunc>(dlsym(h, "fvlib_size"));
  lib.Read = reinterpret_cast<TReadFunc>(dlsym(h, "fvlib_read"));
  // The version is tested before any other function of the library is called.
  if (!abi || abi() != 1 || !lib.Count || !lib.Name || !lib.Size || !lib.Read) {
    dlclose(h);
    lib.Count = nullptr;
    lib.Name = nullptr;
    lib.Size = nullptr;
    lib.Read = nullptr;
    lib.Probe += QStringLiteral("ABI falsch");
    return false;
  }
  // Set last, once every check has passed: a non-null Handle is what marks the slot as bound and
  // what the destructor closes.
  lib.Handle = h;
  return true;
}

QString TfvLibraryBinder::File(TfvLibraryKind AKind)
{
  return Bind(AKind) ? FLibs[AKind].FileName : QString();
}

QString TfvLibraryBinder::Probe(TfvLibraryKind AKind)
{
  // Bind has released the lock by the time it returns; std::mutex is not recursive, so locking
  // before this call would deadlock.
  Bind(AKind);
  std::scoped_lock lock(FLock);
  return FLibs[AKind].Probe;
}

bool TfvLibraryBinder::Read(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes)
{
  ABytes.clear();
  if (!Bind(AKind)) return false;
  const TfvLib& lib = FLibs[AKind];
  const auto* name = reinterpret_cast<const char16_t*>(AName.utf16());
  const int64_t size = lib.Size(name);
  // A negative size means a missing entry. Size 0 is a valid, empty entry and succeeds below
  // without calling the library's read function.
  if (size < 0 || size > kFvLibraryMaxEntry) return false;
  if (size == 0) return true;
  ABytes = QByteArray(qsizetype(size), Qt::Uninitialized);
  // The buffer starts uninitialized, so a short read would leave garbage at its end and counts as
  // failure.
  return lib.Read(name, ABytes.data(), size) == size;
}

QStringList TfvLibraryBinder::Names(TfvLibraryKind AKind)
{
  QStringList names;
  if (!Bind(AKind)) return names;
  const TfvLib& lib = FLibs[AKind];
  // Indexes are 32-bit on the interface, so a larger count cannot be walked anyway.
  const int64_t count = std::clamp<int64_t>(lib.Count(), 0, INT32_MAX);
  char16_t buf[256];
  for (int64_t i = 0; i < count; ++i) {
    // Should the library write nothing, the buffer holds an empty string and not the previous
    // entry's name.
    buf[0] = 0;
    const int32_t r = lib.Name(int32_t(i), buf, 256);
    if (r <= 1) continue;
    buf[255] = 0;  // a library that forgot the NUL still ends here
    names.append(QString::fromUtf16(buf));
  }
  return names;
}

TfvLibraryBinder& FvLibraries()
{
  // Created on first use. Being a heap object behind a static pointer, it has no destructor run at
  // exit that would unload the libraries under late readers.
  static TfvLibraryBinder* binder = new TfvLibraryBinder(FvProgramDir());
  return *binder;
}

QString FvLibraryFile(TfvLibraryKind AKind) { return FvLibraries().File(AKind); }
QString FvLibraryProbe(TfvLibraryKind AKind) { return FvLibraries().Probe(AKind); }
QStringList FvLibraryNames(TfvLibraryKind AKind) { return FvLibraries().Names(AKind); }

bool FvLibraryRead(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes)
{
  return FvLibraries().Read(AKind, AName, ABytes);
}

QString FvResourceText(const QString& AName)
{
  QByteArray b;
  // An empty entry and a failed read look the same here; callers that must tell them apart use
  // FvLibraryRead.
  return FvLibraryRead(lkResources, AName, b) ? QString::fromUtf8(b) : QString();
}
