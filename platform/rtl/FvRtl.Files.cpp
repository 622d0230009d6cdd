#include "platform/rtl/FvRtl.Files.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QSaveFile>

bool FvTryWriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AReason) noexcept
{
  try {
    QSaveFile file(AFileName);
    const auto fail = [&]() {
      if (AReason) *AReason = file.errorString();
      file.cancelWriting();
      return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail();
    qsizetype done = 0;
    while (done < AData.size()) {
      const qint64 n = file.write(AData.constData() + done, AData.size() - done);
      if (n <= 0) return fail();
      done += qsizetype(n);
    }
    if (!file.commit()) {
      if (AReason) *AReason = file.errorString();
      return false;
    }
    return true;
  } catch (...) {
    // Out of memory while building the reason: still a plain failure for the caller.
    return false;
  }
}

QString FvFileWriteMessage(const QString& AFileName, const QString& AReason)
{
  return FvFormat("Die Datei \"%s\" konnte nicht gespeichert werden: %s", {AFileName, AReason});
}
