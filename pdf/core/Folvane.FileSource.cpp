/*
 * Serves byte ranges of a regular file through a small block cache with least-recently-used
 * replacement. Size and modification time are recorded on opening, and each trip to disk first
 * compares them with the file's present state, so a change ends in an exception instead of mixed
 * content. Small reads and BlockAt go through Block, large ones straight to ReadFile. Block and
 * ReadFile take no lock themselves; the public readers hold FMutex around them because cache,
 * clock and counter change even in const methods.
 */
#include "pdf/core/Folvane.FileSource.h"

#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TpdfFileSource::TpdfFileSource(const QString& AFileName) : FFileName(AFileName)
{
  const QByteArray path = QFile::encodeName(AFileName);
  FHandle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (FHandle < 0) throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht öffnen.", {AFileName}));
  struct stat st {};
  // The destructor does not run when a constructor throws, so the handle has to be closed here.
  if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(FHandle);
    throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht lesen.", {AFileName}));
  }
  FSize = int64_t(st.st_size);
  FChangeSec = int64_t(st.st_mtim.tv_sec);
  FChangeNsec = int64_t(st.st_mtim.tv_nsec);
  FCache.resize(kBlocks);
}

TpdfFileSource::~TpdfFileSource()
{
  if (FHandle >= 0) ::close(FHandle);
}

void TpdfFileSource::FailChanged() const
{
  throw EpdfError(FvFormat("Datei \"%s\" wurde während des Lesens geändert.", {FFileName}));
}

void TpdfFileSource::CheckUnchanged() const
{
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht lesen.", {FFileName}));
  if (int64_t(st.st_size) != FSize || int64_t(st.st_mtim.tv_sec) != FChangeSec ||
      int64_t(st.st_mtim.tv_nsec) != FChangeNsec)
    FailChanged();
}

void TpdfFileSource::ReadFile(char* ATarget, int64_t AOffset, int64_t ASize) const
{
  CheckUnchanged();
  for (int64_t done = 0; done < ASize;) {
    const ssize_t n = ::pread(FHandle, ATarget + done, size_t(ASize - done), off_t(AOffset + done));
    // A signal interrupted the call before any bytes arrived; the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht lesen.", {FFileName}));
    if (n == 0) FailChanged();  // cut while it was being read
    done += n;
  }
}

// The reference points into the cache and may be overwritten by the next call, so callers finish
// with it or copy it while still holding the lock.
const QByteArray& TpdfFileSource::Block(int64_t AIndex) const
{
  TBlock* victim = &FCache[0];
  for (TBlock& b : FCache) {
    if (b.Index == AIndex) {
      b.Used = ++FClock;
      return b.Bytes;
    }
    if (b.Used < victim->Used) victim = &b;
  }
  const int64_t offset = AIndex * kBlock;
  // The last block of the file may be shorter than kBlock.
  const int64_t size = std::min(kBlock, FSize - offset);
  // A buffer still shared by a lexer is left to it.
  if (victim->Bytes.size() != size || !victim->Bytes.isDetached())
    victim->Bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
  // If ReadFile throws, the half-filled buffer must not be found under its old index.
  victim->Index = -1;
  ReadFile(victim->Bytes.data(), offset, size);
  ++FBlockReads;
  victim->Index = AIndex;
  victim->Used = ++FClock;
  return victim->Bytes;
}

void TpdfFileSource::ReadInto(char* ATarget, int64_t AOffset, int64_t ASize) const
{
  if (ASize <= 0) return;
  // Subtracting avoids overflow in AOffset + ASize: with 100 bytes, a read of 30 may start at 70
  // but not at 71.
  if (AOffset < 0 || AOffset > FSize - ASize) throw EInternalError(QStringLiteral("Teil außerhalb der Datei."));
  std::scoped_lock lock(FMutex);
  // Large reads go straight to the caller: the cache is for the many small ones.
  if (ASize >= 2 * kBlock) {
    ReadFile(ATarget, AOffset, ASize);
    return;
  }
  for (int64_t done = 0; done < ASize;) {
    const int64_t at = AOffset + done;
    const QByteArray& block = Block(at / kBlock);
    const int64_t in = at % kBlock;
    const int64_t n = std::min(ASize - done, int64_t(block.size()) - in);
    std::memcpy(ATarget + done, block.constData() + in, size_t(n));
    done += n;
  }
}

QByteArray TpdfFileSource::Read(int64_t AOffset, int64_t ASize) const
{
  if (AOffset < 0 || AOffset >= FSize || ASize <= 0) return QByteArray();
  // Unlike ReadInto, a range past the end is shortened: 30 bytes from 90 of 100 give 10.
  const int64_t n = std::min(ASize, FSize - AOffset);
  QByteArray out(qsizetype(n), Qt::Uninitialized);
  ReadInto(out.data(), AOffset, n);
  return out;
}

QByteArray TpdfFileSource::BlockAt(int64_t AOffset, int64_t& AStart) const
{
  if (AOffset < 0 || AOffset >= FSize) throw EInternalError(QStringLiteral("Teil außerhalb der Datei."));
  std::scoped_lock lock(FMutex);
  AStart = AOffset / kBlock * kBlock;
  // The returned copy shares the block's bytes, which keeps them intact after the lock is
  // released.
  return Block(AOffset / kBlock);
}

int64_t TpdfFileSource::BlockReads() const
{
  std::scoped_lock lock(FMutex);
  return FBlockReads;
}
