/*
 * Walks the big-endian tables of a font through a bounds-checked reader and judges the licence
 * bits found there. TReader throws TOutside when a number lies outside the data, and
 * ZrReadFontInfo catches it, so the helpers between them need no size checks of their own.
 * ZrReadFontInfo settles where the table directory starts, looks up tables there with FindTable
 * and hands the "name" table to FamilyName. ZrCheckFontEmbedding then works on the filled
 * TzrFontInfo alone.
 */
#include "app/report/ombReport.Core.FontInfo.h"

#include "platform/rtl/FvRtl.Format.h"

namespace {

// A read outside the data ends the probe.
struct TOutside {};

class TReader {
public:
  explicit TReader(const QByteArray& AData) : FData(AData) {}
  uint16_t U16(int64_t APos) const
  {
    if (APos < 0 || APos + 1 >= FData.size()) throw TOutside{};
    return uint16_t(uint8_t(FData[qsizetype(APos)]) << 8 | uint8_t(FData[qsizetype(APos + 1)]));
  }
  uint32_t U32(int64_t APos) const { return uint32_t(U16(APos)) << 16 | U16(APos + 2); }
  uint8_t Byte(int64_t APos) const
  {
    if (APos < 0 || APos >= FData.size()) throw TOutside{};
    return uint8_t(FData[qsizetype(APos)]);
  }
  // Unlike the number reads this gives an empty array outside the data, so a comparison with a tag
  // just fails and nothing is thrown.
  QByteArray Tag(int64_t APos) const
  {
    if (APos < 0 || APos + 4 > FData.size()) return {};
    return FData.mid(qsizetype(APos), 4);
  }
  int64_t Size() const { return FData.size(); }

private:
  // A reference, not a copy: the array must outlive the reader.
  const QByteArray& FData;
};

// The first directory record with the tag; false when there is none or it runs past the data.
bool FindTable(const TReader& AReader, int64_t ADirectory, const char* ATag, int64_t& AOffset, int64_t& ALength)
{
  const int count = AReader.U16(ADirectory + 4);
  for (int i = 0; i < count; ++i) {
    const int64_t record = ADirectory + 12 + 16 * int64_t(i);
    if (AReader.Tag(record) != QByteArray(ATag, 4)) continue;
    AOffset = AReader.U32(record + 8);
    ALength = AReader.U32(record + 12);
    // Both values come from 32-bit fields and are added as 64-bit numbers, so the sum cannot wrap
    // round.
    return AOffset + ALength <= AReader.Size();
  }
  return false;
}

// The first non-empty name with id 1 is taken, and the first non-empty one with id 16 replaces it
// whatever the record order. With ids 1, 16, 16 the second record wins.
QString FamilyName(const TReader& AReader, int64_t ATable)
{
  const int count = AReader.U16(ATable + 2);
  const int64_t storage = ATable + AReader.U16(ATable + 4);
  QString taken;
  bool takenTypographic = false;
  for (int i = 0; i < count; ++i) {
    const int64_t record = ATable + 6 + 12 * int64_t(i);
    const int platform = AReader.U16(record);
    const int encoding = AReader.U16(record + 2);
    const int nameId = AReader.U16(record + 6);
    const int length = AReader.U16(record + 8);
    const int64_t start = storage + AReader.U16(record + 10);
    if (nameId != 1 && nameId != 16) continue;
    QString text;
    if (platform == 0 || platform == 3) {
      for (int k = 0; k + 1 < length; k += 2) text += QChar(AReader.U16(start + k));
    } else if (platform == 1 && encoding == 0) {
      for (int k = 0; k < length; ++k) text += QChar(AReader.Byte(start + k));
    } else {
      continue;
    }
    if (text.isEmpty()) continue;
    if (taken.isEmpty() || (nameId == 16 && !takenTypographic)) {
      taken = text;
      takenTypographic = nameId == 16;
    }
  }
  return taken;
}

}  // namespace

bool ZrReadFontInfo(const QByteArray& AData, TzrFontInfo& AInfo)
{
  AInfo = TzrFontInfo();
  if (AData.size() < 12) return false;
  const TReader reader(AData);
  try {
    int64_t directory = 0;
    if (reader.Tag(0) == "ttcf") directory = reader.U32(12);
    const QByteArray version = reader.Tag(directory);
    if (version != QByteArray("\x00\x01\x00\x00", 4) && version != "OTTO" && version != "true") return false;
    int64_t offset = 0, length = 0;
    // The licence bits are the two bytes at offset 8, hence at least 10 bytes.
    if (FindTable(reader, directory, "OS/2", offset, length) && length >= 10) {
      AInfo.FsType = reader.U16(offset + 8);
      AInfo.HasOS2 = true;
    }
    if (FindTable(reader, directory, "name", offset, length)) AInfo.Family = FamilyName(reader, offset);
  } catch (const TOutside&) {
    return false;
  }
  return !AInfo.Family.isEmpty();
}

bool ZrCheckFontEmbedding(const TzrFontInfo& AInfo, QString& AMessage)
{
  AMessage.clear();
  const QString bits = QStringLiteral("%1").arg(AInfo.FsType, 4, 16, QChar(u'0')).toUpper();
  // The ban is tested first, so it gives the message when both bits are set. FsType 0, also the
  // value left without an OS/2 table, passes both tests.
  if (AInfo.FsType & 0x0002)
    AMessage = FvFormat("Die Lizenz der Schrift \"%s\" verbietet das Einbetten (fsType 0x%s).", {AInfo.Family, bits});
  else if (AInfo.FsType & 0x0200)
    AMessage = FvFormat("Die Schrift \"%s\" darf nur als Bitmap eingebettet werden (fsType 0x%s).", {AInfo.Family, bits});
  return AMessage.isEmpty();
}
