#include "pdf/core/Folvane.Random.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <cerrno>
#include <sys/random.h>

QByteArray PdfRandomBytes(int32_t ACount)
{
  if (ACount <= 0) return {};
  QByteArray r(ACount, Qt::Uninitialized);
  char* p = r.data();
  size_t left = size_t(ACount);
  // getrandom may return fewer bytes than asked for large requests or after a signal.
  while (left > 0) {
    const ssize_t n = getrandom(p, left, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(QStringLiteral("Zufallszahlen: getrandom fehlgeschlagen."));
    }
    p += n;
    left -= size_t(n);
  }
  return r;
}
