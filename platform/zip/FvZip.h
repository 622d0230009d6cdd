#pragma once
// The one ZIP reader and writer of the program (office packages in and out), over zlib.
// Stored and Deflate entries only; no ZIP64, no encryption, no spanning.
//
// Every count and size in an archive comes from outside, so the reader checks them against
// TzipLimits before it allocates: an archive past a cap raises EzipError, a zip bomb never
// fills memory.
//
// Errors: EzipError with a German message. Threads: a reader is used by one thread at a time.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

FV_DECLARE_EXCEPTION(EzipError, Exception);

struct TzipLimits {
  int32_t MaxEntries = 20000;
  int32_t MaxNameLength = 1024;
  int64_t MaxEntrySize = int64_t(256) * 1024 * 1024;   // one inflated entry
  int64_t MaxTotalSize = int64_t(1024) * 1024 * 1024;  // everything a reader inflates
};

class TzipReader {
public:
  // Reads the central directory; raises EzipError when it is missing, damaged or past a cap.
  explicit TzipReader(QByteArray AArchive, TzipLimits ALimits = {});

  int32_t Count() const { return int32_t(FEntries.size()); }
  QStringList Names() const;
  bool Contains(const QString& AName) const { return IndexOf(AName) >= 0; }
  int32_t IndexOf(const QString& AName) const;
  // The entry's bytes, inflated and checked against its CRC; raises EzipError.
  QByteArray Read(int32_t AIndex);
  QByteArray Read(const QString& AName);

private:
  struct TEntry {
    QString Name;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint32_t Packed = 0;
    uint32_t Size = 0;
    uint32_t Offset = 0;
  };
  QByteArray FData;
  TzipLimits FLimits;
  std::vector<TEntry> FEntries;
  int64_t FInflated = 0;
};

// A ZIP archive holding ADatas[i] under the name ANames[i] (UTF-8), in array order, each
// compressed with Deflate. Raises EzipError when the archive would pass 4 GiB or the lists
// differ in length.
QByteArray ZipWrite(const QStringList& ANames, const QList<QByteArray>& ADatas);

// True when AData starts like a ZIP archive (a local file header).
bool ZipLooksLike(const QByteArray& AData);
