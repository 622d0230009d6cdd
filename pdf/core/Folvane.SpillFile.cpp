#include "pdf/core/Folvane.SpillFile.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QDir>
#include <QFileDevice>
#include <QTemporaryFile>

#include <algorithm>

TpdfSpillFile::TpdfSpillFile() = default;

TpdfSpillFile::TpdfSpillFile(std::unique_ptr<QIODevice> ADevice) : FDevice(std::move(ADevice)) {}

TpdfSpillFile::~TpdfSpillFile() = default;

void TpdfSpillFile::Open()
{
  // Without a name (where the system allows it), so nothing is left behind after a crash.
  auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/folvane-XXXXXX"));
  if (!file->open())
    throw EpdfError(FvFormat("Die temporäre Datei für Stream-Daten in „%s“ lässt sich nicht anlegen: %s",
                             {QDir::toNativeSeparators(QDir::tempPath()), file->errorString()}));
  FDevice = std::move(file);
}

void TpdfSpillFile::Fail(bool AWriting, bool AShort) const
{
  // At the end of the file the device has no error of its own to name.
  const QString reason =
      AShort || FDevice->errorString().isEmpty() ? QStringLiteral("Datei kürzer als geschrieben") : FDevice->errorString();
  if (AWriting) throw EpdfError(FvFormat("Die temporäre Datei für Stream-Daten lässt sich nicht schreiben: %s", {reason}));
  throw EpdfError(FvFormat("Die temporäre Datei für Stream-Daten lässt sich nicht lesen: %s", {reason}));
}

int64_t TpdfSpillFile::Append(const QByteArray& AData)
{
  std::scoped_lock lock(FMutex);
  if (!FDevice) Open();
  // Reads move the position; a failed append left bytes past FSize that the next one overwrites.
  if (!FDevice->seek(FSize)) Fail(true, false);
  for (qsizetype done = 0; done < AData.size();) {
    const qint64 n = FDevice->write(AData.constData() + done, AData.size() - done);
    if (n <= 0) Fail(true, false);
    done += qsizetype(n);
  }
  // A buffered file reports a full disk only when its buffer goes out.
  if (auto* file = qobject_cast<QFileDevice*>(FDevice.get()); file && !file->flush()) Fail(true, false);
  const int64_t offset = FSize;
  FSize += AData.size();
  return offset;
}

void TpdfSpillFile::ReadInto(char* ATarget, int64_t AOffset, int64_t ASize) const
{
  if (!FDevice->seek(AOffset)) Fail(false, false);
  for (int64_t done = 0; done < ASize;) {
    const qint64 n = FDevice->read(ATarget + done, ASize - done);
    if (n <= 0) Fail(false, n == 0);
    done += n;
  }
}

QByteArray TpdfSpillFile::Read(int64_t AOffset, int64_t ASize) const
{
  std::scoped_lock lock(FMutex);
  if (AOffset < 0 || ASize < 0 || AOffset > FSize - ASize)
    throw EInternalError(QStringLiteral("Teil außerhalb der temporären Datei für Stream-Daten."));
  QByteArray out;
  if (ASize == 0) return out;
  out.resize(qsizetype(ASize));
  ReadInto(out.data(), AOffset, ASize);
  return out;
}

void TpdfSpillFile::ReadPieces(int64_t AOffset, int64_t ASize, const std::function<void(const char*, int64_t)>& ASink) const
{
  std::scoped_lock lock(FMutex);
  if (AOffset < 0 || ASize < 0 || AOffset > FSize - ASize)
    throw EInternalError(QStringLiteral("Teil außerhalb der temporären Datei für Stream-Daten."));
  QByteArray piece;
  for (int64_t done = 0; done < ASize;) {
    const int64_t n = std::min(kPiece, ASize - done);
    piece.resize(qsizetype(n));
    ReadInto(piece.data(), AOffset + done, n);
    ASink(piece.constData(), n);
    done += n;
  }
}

int64_t TpdfSpillFile::Size() const
{
  std::scoped_lock lock(FMutex);
  return FSize;
}
