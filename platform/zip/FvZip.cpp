/*
 * Reads and writes ZIP archives that are held whole in memory. The reader's constructor looks for
 * the end record at the tail, follows it to the central directory and turns that into an entry
 * list; Read then unpacks one entry on demand from the retained bytes. Successful reads add to a
 * running total, so the total cap spans the reader's lifetime. ZipWrite grows the local records
 * and the central directory side by side in one loop, then joins them and appends the end record.
 */
#include "platform/zip/FvZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Signatures are compared as little-endian numbers: the bytes 50 4B 03 04 ("PK", 3, 4) read as
// 0x04034b50.
constexpr uint32_t KLocalSig = 0x04034b50;
constexpr uint32_t KCentralSig = 0x02014b50;
constexpr uint32_t KEndSig = 0x06054b50;
// Sizes and offsets are 32-bit fields whose all-ones value marks ZIP64, so the writer refuses
// anything that reaches this value, not just what exceeds it.
constexpr int64_t KMaxArchive = int64_t(0xFFFFFFFF);

// Positions are signed 64-bit because they are computed from archive fields; one outside the data
// raises instead of reading past the buffer. Shifting single bytes keeps the result independent of
// the host's byte order.
uint16_t Get16(const QByteArray& D, int64_t P) {
  if (P < 0 || P + 2 > D.size()) throw EzipError(QStringLiteral("ZIP-Archiv ist abgeschnitten."));
  const auto* b = reinterpret_cast<const uint8_t*>(D.constData()) + P;
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t Get32(const QByteArray& D, int64_t P) {
  if (P < 0 || P + 4 > D.size()) throw EzipError(QStringLiteral("ZIP-Archiv ist abgeschnitten."));
  const auto* b = reinterpret_cast<const uint8_t*>(D.constData()) + P;
  // Each byte is widened before the shift, as a top byte of 0x80 or more would not fit a signed
  // int after << 24.
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void Put16(QByteArray& D, uint32_t V) {
  D.append(char(V & 0xFF));
  D.append(char((V >> 8) & 0xFF));
}

void Put32(QByteArray& D, uint32_t V) {
  Put16(D, V & 0xFFFF);
  Put16(D, V >> 16);
}

// zlib takes the length as a 32-bit uInt, so the data goes in by chunks of at most 1 GiB, each
// continuing the previous checksum. Empty data gives 0.
uint32_t Crc(const QByteArray& D) {
  uLong c = crc32(0, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(D.constData());
  qsizetype left = D.size();
  while (left > 0) {
    const uInt n = uInt(std::min<qsizetype>(left, 1 << 30));
    c = crc32(c, p, n);
    p += n;
    left -= n;
  }
  return uint32_t(c);
}

// Raw Deflate (no zlib header), as ZIP stores it.
QByteArray DeflateRaw(const QByteArray& AData) {
  z_stream s{};
  // The negative window size makes zlib omit its header and trailer; the inflateInit2 call in Read
  // has to use the same -15.
  if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EzipError(QStringLiteral("zlib: deflateInit fehlgeschlagen."));
  QByteArray out;
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete and any result
  // but Z_STREAM_END is an error.
  out.resize(qsizetype(deflateBound(&s, uLong(AData.size()))));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData()));
  s.avail_in = uInt(AData.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  const int rc = deflate(&s, Z_FINISH);
  const auto n = qsizetype(s.total_out);
  // Released before the result is checked, so the throw does not leak zlib's state.
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw EzipError(QStringLiteral("zlib: deflate fehlgeschlagen."));
  out.resize(n);
  return out;
}

}  // namespace

TzipReader::TzipReader(QByteArray AArchive, TzipLimits ALimits)
    : FData(std::move(AArchive)), FLimits(ALimits) {
  const int64_t n = FData.size();
  if (n < 22) throw EzipError(QStringLiteral("Keine ZIP-Datei: zu kurz."));
  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  int64_t end = -1;
  // Searches backwards from the last possible position and accepts a signature only if its comment
  // fits in the file. With a 9-byte comment in a 131-byte file the search starts at 109 and stops
  // at 100, since 100 + 22 + 9 = 131.
  for (int64_t p = n - 22; p >= std::max<int64_t>(0, n - 22 - 65535); --p) {
    if (Get32(FData, p) == KEndSig && p + 22 + Get16(FData, p + 20) <= n) {
      end = p;
      break;
    }
  }
  if (end < 0) throw EzipError(QStringLiteral("Keine ZIP-Datei: Verzeichnisende fehlt."));
  const uint32_t count = Get16(FData, end + 10);
  const uint32_t cdSize = Get32(FData, end + 12);
  const uint32_t cdOffset = Get32(FData, end + 16);
  if (count == 0xFFFF || cdOffset == 0xFFFFFFFF)
    throw EzipError(QStringLiteral("ZIP64-Archive werden nicht unterstützt."));
  // Must come before the reserve below, which allocates by this count.
  if (int64_t(count) > FLimits.MaxEntries)
    throw EzipError(QStringLiteral("ZIP-Archiv hat zu viele Einträge (%1).").arg(count));
  // Widened to 64 bits so that the sum of two 32-bit fields cannot wrap around and pass.
  if (int64_t(cdOffset) + cdSize > end)
    throw EzipError(QStringLiteral("ZIP-Verzeichnis liegt außerhalb der Datei."));
  FEntries.reserve(count);
  int64_t p = cdOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (Get32(FData, p) != KCentralSig) throw EzipError(QStringLiteral("ZIP-Verzeichnis ist beschädigt."));
    TEntry e;
    const uint16_t flags = Get16(FData, p + 8);
    e.Method = Get16(FData, p + 10);
    e.Crc = Get32(FData, p + 16);
    e.Packed = Get32(FData, p + 20);
    e.Size = Get32(FData, p + 24);
    const uint16_t nameLen = Get16(FData, p + 28);
    const uint16_t extraLen = Get16(FData, p + 30);
    const uint16_t commentLen = Get16(FData, p + 32);
    e.Offset = Get32(FData, p + 42);
    if (nameLen > FLimits.MaxNameLength)
      throw EzipError(QStringLiteral("ZIP-Eintragsname ist zu lang (%1 Bytes).").arg(nameLen));
    // mid() would silently return a shorter name at the end of the data; this turns that case into
    // an error.
    if (p + 46 + nameLen > n) throw EzipError(QStringLiteral("ZIP-Archiv ist abgeschnitten."));
    const QByteArray raw = FData.mid(p + 46, nameLen);
    // Flag bit 11 marks a UTF-8 name; ZipWrite sets it on its entries.
    e.Name = (flags & 0x800) ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
    if (flags & 1) throw EzipError(QStringLiteral("Verschlüsselte ZIP-Einträge werden nicht unterstützt."));
    FEntries.push_back(std::move(e));
    // Steps over the 46 fixed bytes and three variable fields: a 5-byte name without extra field
    // or comment advances by 51.
    p += 46 + int64_t(nameLen) + extraLen + commentLen;
  }
}

QStringList TzipReader::Names() const {
  QStringList out;
  for (const TEntry& e : FEntries) out << e.Name;
  return out;
}

// Exact, case-sensitive linear search. With duplicate names the first entry wins, and later ones
// can be reached only by index.
int32_t TzipReader::IndexOf(const QString& AName) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Name == AName) return int32_t(i);
  return -1;
}

QByteArray TzipReader::Read(const QString& AName) {
  const int32_t i = IndexOf(AName);
  if (i < 0) throw EzipError(QStringLiteral("ZIP-Eintrag „%1“ fehlt.").arg(AName));
  return Read(i);
}

QByteArray TzipReader::Read(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EzipError(QStringLiteral("ZIP-Eintrag außerhalb des Bereichs."));
  const TEntry& e = FEntries[size_t(AIndex)];
  // The declared size bounds the output buffer, and the caps bound the declared size.
  if (int64_t(e.Size) > FLimits.MaxEntrySize || FInflated + int64_t(e.Size) > FLimits.MaxTotalSize)
    throw EzipError(QStringLiteral("ZIP-Eintrag „%1“ ist entpackt zu groß.").arg(e.Name));
  if (Get32(FData, e.Offset) != KLocalSig) throw EzipError(QStringLiteral("ZIP-Eintrag ist beschädigt."));
  // The name and extra lengths come from the local header, because its extra field may differ in
  // length from the directory's copy. For offset 0, a 1-byte name and no extra field the data
  // starts at 31.
  const int64_t start = int64_t(e.Offset) + 30 + Get16(FData, e.Offset + 26) + Get16(FData, e.Offset + 28);
  if (start + int64_t(e.Packed) > FData.size()) throw EzipError(QStringLiteral("ZIP-Archiv ist abgeschnitten."));
  QByteArray out;
  if (e.Method == 0) {
    if (e.Packed != e.Size) throw EzipError(QStringLiteral("ZIP-Eintrag ist beschädigt."));
    out = FData.mid(start, e.Packed);
  } else if (e.Method == 8) {
    out.resize(qsizetype(e.Size));
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) throw EzipError(QStringLiteral("zlib: inflateInit fehlgeschlagen."));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FData.constData() + start));
    s.avail_in = e.Packed;
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = e.Size;
    int rc = inflate(&s, Z_FINISH);
    // A full buffer alone proves nothing: the end marker of an honest stream may still be unread.
    // One spare byte tells the cases apart. If 1000 bytes are declared and more follow, byte 1001
    // lands in the probe and the entry is rejected.
    if (rc == Z_BUF_ERROR && s.avail_out == 0) {
      // Output full: more data than declared means a lying header.
      Bytef probe = 0;
      s.next_out = &probe;
      s.avail_out = 1;
      rc = inflate(&s, Z_FINISH);
      if (s.avail_out == 0) rc = Z_DATA_ERROR;
    }
    const uLong got = s.total_out;
    inflateEnd(&s);
    // The size comparison also catches a stream that ends early, such as 900 bytes where 1000 were
    // declared.
    if (rc != Z_STREAM_END || got != e.Size)
      throw EzipError(QStringLiteral("ZIP-Eintrag „%1“ ist beschädigt.").arg(e.Name));
  } else {
    throw EzipError(QStringLiteral("ZIP-Kompressionsverfahren %1 wird nicht unterstützt.").arg(e.Method));
  }
  if (Crc(out) != e.Crc) throw EzipError(QStringLiteral("ZIP-Eintrag „%1“: Prüfsumme falsch.").arg(e.Name));
  // Counted only after every check has passed, and again on each repeated read of the same entry.
  FInflated += out.size();
  return out;
}

QByteArray ZipWrite(const QStringList& ANames, const QList<QByteArray>& ADatas) {
  // 0xFFFF entries would be taken for the ZIP64 marker by the reader, so 0xFFFE is the most.
  if (ANames.size() != ADatas.size() || ANames.size() > 0xFFFE)
    throw EzipError(QStringLiteral("ZIP: Namen und Inhalte passen nicht zusammen."));
  QByteArray out;
  QByteArray central;
  // Fixed time stamp (1980-01-01 00:00) keeps the archive reproducible.
  const uint16_t dosTime = 0;
  // Years since 1980, month and day packed into 33; month and day count from 1, so a plain zero
  // would be no valid date.
  const uint16_t dosDate = (0 << 9) | (1 << 5) | 1;
  for (qsizetype i = 0; i < ANames.size(); ++i) {
    const QByteArray name = ANames[i].toUtf8();
    if (name.size() > 0xFFFF) throw EzipError(QStringLiteral("ZIP-Eintragsname ist zu lang."));
    const QByteArray& data = ADatas[i];
    if (int64_t(data.size()) >= KMaxArchive) throw EzipError(QStringLiteral("ZIP-Eintrag ist zu groß (über 4 GiB)."));
    const QByteArray packed = DeflateRaw(data);
    const uint32_t crc = Crc(data);
    // Taken before the local header is appended, since the directory entry must point at that
    // header's first byte.
    const int64_t offset = out.size();
    if (offset + 30 + name.size() + packed.size() >= KMaxArchive)
      throw EzipError(QStringLiteral("ZIP-Archiv würde größer als 4 GiB."));
    Put32(out, KLocalSig);
    Put16(out, 20);
    Put16(out, 0x800);
    Put16(out, 8);
    Put16(out, dosTime);
    Put16(out, dosDate);
    Put32(out, crc);
    Put32(out, uint32_t(packed.size()));
    Put32(out, uint32_t(data.size()));
    Put16(out, uint32_t(name.size()));
    Put16(out, 0);
    out += name;
    out += packed;
    // Repeats the local header's values; the reader takes sizes and CRC from here, so both records
    // must agree.
    Put32(central, KCentralSig);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0x800);
    Put16(central, 8);
    Put16(central, dosTime);
    Put16(central, dosDate);
    Put32(central, crc);
    Put32(central, uint32_t(packed.size()));
    Put32(central, uint32_t(data.size()));
    Put16(central, uint32_t(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, uint32_t(offset));
    central += name;
  }
  // Must be taken before the directory is appended, as it becomes the directory's start in the end
  // record.
  const int64_t cdOffset = out.size();
  if (cdOffset + central.size() + 22 >= KMaxArchive) throw EzipError(QStringLiteral("ZIP-Archiv würde größer als 4 GiB."));
  out += central;
  // These fields add up to the 22 bytes counted above. With empty lists they are the whole
  // archive, which TzipReader opens with zero entries.
  Put32(out, KEndSig);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(ANames.size()));
  Put16(out, uint32_t(ANames.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, uint32_t(cdOffset));
  Put16(out, 0);
  return out;
}

// Looks at four bytes only, so true does not mean that TzipReader will accept the data. An archive
// without entries begins with the end record and gives false.
bool ZipLooksLike(const QByteArray& AData) {
  return AData.size() >= 4 && AData.startsWith(QByteArray("PK\x03\x04", 4));
}
