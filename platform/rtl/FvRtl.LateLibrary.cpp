/*
 * Opens a shared library on demand and looks up entry points in it; a failed open travels inside
 * the returned struct, so the later lookup can report it as a reason.
 */
#include "platform/rtl/FvRtl.LateLibrary.h"

#include <cfenv>
#include <dlfcn.h>

TFvLateLibrary FvOpenLateLibrary(const char* AFile)
{
  TFvLateLibrary l;
  fenv_t fenv;
  fegetenv(&fenv);
  l.Handle = dlopen(AFile, RTLD_NOW | RTLD_LOCAL);
  // Read at once, because a later dl call may replace the text.
  if (!l.Handle) l.Error = QString::fromLocal8Bit(dlerror());
  fesetenv(&fenv);
  return l;
}

void* FvLateLibraryEntry(const TFvLateLibrary& ALibrary, const char* AFile, const char* AName, QString& AReason)
{
  if (!ALibrary.Handle) {
    AReason = QStringLiteral("%1 lässt sich nicht laden (%2).").arg(QString::fromLatin1(AFile), ALibrary.Error);
    return nullptr;
  }
  void* entry = dlsym(ALibrary.Handle, AName);
  if (!entry) AReason = QStringLiteral("%1 fehlt in %2.").arg(QString::fromLatin1(AName), QString::fromLatin1(AFile));
  return entry;
}
