#include "platform/rtl/FvRtl.Files.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QSaveFile>

bool FvTryWriteFileAtomic(const QString& AFileName, const TFvFileWriter& AWrite, QString* AReason)
{
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (AReason) *AReason = file.errorString();
    return false;
  }
  // Unbuffered, every write reaches the file at once; a failed one leaves the device in error,
  // whether or not the writer looked at the result. The destructor discards the temporary file
  // when AWrite raises.
  const bool wrote = AWrite(file);
  if (!wrote || file.error() != QFileDevice::NoError) {
    // A writer that gave up without a device error (an encoder refusing its input) has no
    // reason of the system to report.
    if (AReason)
      *AReason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("Schreiben abgebrochen");
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (AReason) *AReason = file.errorString();
    return false;
  }
  return true;
}

bool FvTryWriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AReason) noexcept
{
  try {
    return FvTryWriteFileAtomic(
        AFileName,
        [&AData](QIODevice& ADevice) {
          qsizetype done = 0;
          while (done < AData.size()) {
            const qint64 n = ADevice.write(AData.constData() + done, AData.size() - done);
            if (n <= 0) return false;
            done += qsizetype(n);
          }
          return true;
        },
        AReason);
  } catch (...) {
    // Out of memory while building the reason: still a plain failure for the caller.
    return false;
  }
}

QString FvFileWriteMessage(const QString& AFileName, const QString& AReason)
{
  return FvFormat("Die Datei \"%s\" konnte nicht gespeichert werden: %s", {AFileName, AReason});
}
