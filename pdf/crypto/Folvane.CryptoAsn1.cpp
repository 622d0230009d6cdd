/*
 * Turns byte buffers into ASN.1 elements and values back into DER. On the reading side ParseIn
 * checks one header against an end bound and records absolute offsets into the shared buffer;
 * Children, Child, FindContext and Inner call it again with the parent's content end as the bound,
 * so a child cannot reach past its parent. AsInt and AsOid interpret the content without looking
 * at the tag, so the caller checks that first. On the writing side encodings are built from the
 * inside out: contents first, then DerTlv puts tag and length in front.
 */
#include "pdf/crypto/Folvane.CryptoAsn1.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void RaiseAsn1(const QString& AMessage)
{
  throw EpdfAsn1(AMessage);
}

[[noreturn]] void RaiseHeader()
{
  RaiseAsn1(QStringLiteral("ASN.1: ungültiger Kopf."));
}

[[noreturn]] void RaiseTime()
{
  RaiseAsn1(QStringLiteral("ASN.1: ungültige Zeitangabe."));
}

[[noreturn]] void RaiseOidText(const QString& AOid)
{
  RaiseAsn1(QStringLiteral("Ungültige OID %1").arg(AOid));
}

inline uint8_t ByteAt(const QByteArray& ABuf, int32_t AIndex)
{
  return uint8_t(ABuf.constData()[AIndex]);
}

// Two decimal digits at APos of AText, or -1 when either is missing or no digit.
int TwoDigits(const QByteArray& AText, qsizetype APos)
{
  if (APos < 0 || APos + 2 > AText.size()) return -1;
  const char a = AText[APos], b = AText[APos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

bool IsDigitAt(const QByteArray& AText, qsizetype APos)
{
  return APos < AText.size() && AText[APos] >= '0' && AText[APos] <= '9';
}

// Seven bits per byte, most significant group first, top bit set on all but the last byte: 840
// gives 86 48. Ten groups are enough for 64 bits, and the do loop gives zero its one byte 00.
QByteArray Base128(uint64_t AValue)
{
  char groups[10];
  int n = 0;
  do {
    groups[n++] = char(AValue & 0x7F);
    AValue >>= 7;
  } while (AValue != 0);
  QByteArray r;
  for (int i = n - 1; i >= 0; --i) r.append(char(groups[i] | (i > 0 ? 0x80 : 0)));
  return r;
}

QByteArray TimeText(double AUtc, const char* AFormat)
{
  return FvDateTimeToQt(AUtc).toString(QLatin1String(AFormat)).toLatin1() + 'Z';
}

} // namespace

// ---------------------------------------------------------------- reader

TpdfDer TpdfDer::Parse(const QByteArray& ABuf, int32_t AOffset)
{
  return ParseIn(ABuf, AOffset, int32_t(ABuf.size()), 0);
}

// ADer keeps its old value on failure, because Parse throws before the assignment. Bytes after the
// first element are not looked at; compare TotalLength with the buffer size where they matter.
bool TpdfDer::TryParse(const QByteArray& ABuf, TpdfDer& ADer)
{
  try {
    ADer = Parse(ABuf, 0);
    return true;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

// AEnd bounds the element: the end of the enclosing content, or of the buffer at the top.
TpdfDer TpdfDer::ParseIn(const QByteArray& ABuf, int32_t AOffset, int32_t AEnd, int ADepth)
{
  // An element has at least an identifier and a length byte.
  if (AOffset < 0 || AEnd > ABuf.size() || AOffset > AEnd - 2) RaiseHeader();
  TpdfDer d;
  d.FBuf = ABuf;
  d.FStart = AOffset;
  d.FTag = ByteAt(ABuf, AOffset);
  int32_t p = AOffset + 1;
  // Low five bits all set announce a tag number in the following bytes, each but the last with its
  // top bit set. They are stepped over and count towards FHeader.
  if ((d.FTag & 0x1F) == 0x1F) {
    while (p < AEnd && (ByteAt(ABuf, p) & 0x80) != 0) ++p;
    ++p;  // the final tag byte
    if (p >= AEnd) RaiseHeader();
  }
  const uint8_t l = ByteAt(ABuf, p++);
  if (l < 0x80) {
    d.FLen = l;
  } else if (l == 0x80) {
    d.FIndefinite = true;
  } else {
    // Long form: the low seven bits say how many big-endian length bytes follow, so 82 01 00 means
    // 256. Leading zero bytes are accepted up to four bytes in all.
    const int k = l & 0x7F;
    if (k > 4 || AEnd - p < k) RaiseHeader();
    uint32_t len = 0;
    for (int i = 0; i < k; ++i) len = (len << 8) | ByteAt(ABuf, p++);
    if (len > uint32_t(std::numeric_limits<int32_t>::max())) RaiseHeader();
    d.FLen = int32_t(len);
  }
  d.FHeader = p - AOffset;
  if (d.FIndefinite) {
    // Each nested indefinite element recurses once; a bound keeps hostile nesting off the stack.
    if (ADepth >= kDerMaxDepth) RaiseAsn1(QStringLiteral("ASN.1: zu tief verschachtelt."));
    // Without a stated length the end must be found by walking the children until 00 00 stands
    // where the next one would begin. A definite child is stepped over by its length, without
    // looking inside.
    int32_t q = p;
    for (;;) {
      if (AEnd - q < 2) RaiseAsn1(QStringLiteral("ASN.1: Endekennung fehlt."));
      if (ByteAt(ABuf, q) == 0 && ByteAt(ABuf, q + 1) == 0) break;
      // A parsed element is at least two bytes long, so q advances on each round.
      q += ParseIn(ABuf, q, AEnd, ADepth + 1).TotalLength();
    }
    // The two end bytes stay out of FLen; TotalLength adds them again, which the step over a
    // nested element relies on.
    d.FLen = q - p;
  } else if (int64_t(p) + d.FLen > AEnd) {
    RaiseAsn1(QStringLiteral("ASN.1: Länge über das Ende hinaus."));
  }
  return d;
}

// Direct children only, in buffer order; empty content gives an empty list. A primitive element is
// not refused: its bytes would be parsed as if they were elements.
QList<TpdfDer> TpdfDer::Children() const
{
  QList<TpdfDer> r;
  const int32_t end = ContentOffset() + FLen;
  for (int32_t p = ContentOffset(); p < end;) {
    r.append(ParseIn(FBuf, p, end, 0));
    p += r.back().TotalLength();
  }
  return r;
}

int32_t TpdfDer::Count() const
{
  int32_t n = 0;
  const int32_t end = ContentOffset() + FLen;
  for (int32_t p = ContentOffset(); p < end; ++n) p += ParseIn(FBuf, p, end, 0).TotalLength();
  return n;
}

// Walks from the first child on each call, so a loop over many indices is cheaper with Children. A
// negative index raises like one past the end.
TpdfDer TpdfDer::Child(int32_t AIndex) const
{
  const int32_t end = ContentOffset() + FLen;
  int32_t p = ContentOffset();
  for (int32_t i = 0; p < end && AIndex >= 0; ++i) {
    TpdfDer c = ParseIn(FBuf, p, end, 0);
    if (i == AIndex) return c;
    p += c.TotalLength();
  }
  RaiseAsn1(QStringLiteral("ASN.1: Element %1 fehlt.").arg(AIndex));
}

// AChild is left untouched when nothing matches. A malformed child before the match raises instead
// of returning false.
bool TpdfDer::FindContext(int ANumber, TpdfDer& AChild) const
{
  const int32_t end = ContentOffset() + FLen;
  for (int32_t p = ContentOffset(); p < end;) {
    TpdfDer c = ParseIn(FBuf, p, end, 0);
    if (c.IsContext(ANumber)) {
      AChild = c;
      return true;
    }
    p += c.TotalLength();
  }
  return false;
}

// Raises on empty content, as there is no room for a header.
TpdfDer TpdfDer::Inner() const
{
  return ParseIn(FBuf, ContentOffset(), ContentOffset() + FLen, 0);
}

// Takes the content as an unsigned magnitude: a leading 00 disappears, and FF is 255 where AsInt
// gives -1.
TpdfBig TpdfDer::AsBig() const
{
  return TpdfBig::FromBytes(FBuf, ContentOffset(), FLen);
}

int64_t TpdfDer::AsInt() const
{
  if (FLen == 0) return 0;
  const int32_t c = ContentOffset();
  // Starting from all ones extends the sign of a negative number: FF 7F becomes -129. Beyond eight
  // content bytes the low 64 bits remain.
  uint64_t r = (ByteAt(FBuf, c) & 0x80) ? ~uint64_t(0) : 0;
  for (int32_t i = 0; i < FLen; ++i) r = (r << 8) | ByteAt(FBuf, c + i);
  return int64_t(r);
}

QString TpdfDer::AsOid() const
{
  QString r;
  uint64_t v = 0;
  bool first = true;
  const int32_t c = ContentOffset();
  for (int32_t i = 0; i < FLen; ++i) {
    const uint8_t b = ByteAt(FBuf, c + i);
    // An arc beyond 64 bits cannot be named faithfully; wrapping would name another OID.
    if (v > (std::numeric_limits<uint64_t>::max() >> 7))
      RaiseAsn1(QStringLiteral("ASN.1: OID-Bogen zu groß."));
    v = (v << 7) | (b & 0x7F);
    if (b & 0x80) continue;
    // The first sub-identifier holds two arcs as 40 * first + second: 2A is 42 and reads as 1.2.
    // From 80 upwards the first arc is 2, whose second arc may exceed 39.
    if (first) {
      if (v < 40) r = QStringLiteral("0.") + QString::number(v);
      else if (v < 80) r = QStringLiteral("1.") + QString::number(v - 40);
      else r = QStringLiteral("2.") + QString::number(v - 80);
      first = false;
    } else {
      r += u'.' + QString::number(v);
    }
    v = 0;
  }
  return r;
}

// The tag picks the character set: 0x14 is read as Latin-1, 0x1C as four-byte and 0x1E as two-byte
// big-endian units, and the rest as UTF-8 with Latin-1 as fallback.
QString TpdfDer::AsString() const
{
  const QByteArray c = Content();
  switch (FTag) {
  case 0x14: return QString::fromLatin1(c);
  case 0x1C: {
    QString r;
    r.reserve(c.size() / 4);
    for (qsizetype i = 0; i + 4 <= c.size(); i += 4) {
      const uint32_t cp = uint32_t(uint8_t(c[i])) << 24 | uint32_t(uint8_t(c[i + 1])) << 16 |
                          uint32_t(uint8_t(c[i + 2])) << 8 | uint8_t(c[i + 3]);
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        RaiseAsn1(QStringLiteral("ASN.1: ungültiges Zeichen in UniversalString."));
      const char32_t u = cp;
      r += QString::fromUcs4(&u, 1);
    }
    return r;
  }
  case 0x1E: {
    QString r(c.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < r.size(); ++i)
      r[i] = QChar(char16_t(uint8_t(c[2 * i]) << 8 | uint8_t(c[2 * i + 1])));
    return r;
  }
  default: {
    // Stateless makes a sequence cut off at the end count as an error, so the Latin-1 fallback
    // applies to it too. ConvertInitialBom keeps a leading byte order mark in the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString r = utf8.decode(c);
    return utf8.hasError() ? QString::fromLatin1(c) : r;
  }
  }
}

double TpdfDer::AsTime() const
{
  const QByteArray t = Content();
  int year;
  qsizetype p;
  if (FTag == 0x17) {
    year = TwoDigits(t, 0);
    if (year < 0) RaiseTime();
    // A two-digit year falls into 1950 to 2049: 49 is 2049, 50 is 1950.
    year += year < 50 ? 2000 : 1900;
    p = 2;
  } else {
    const int hi = TwoDigits(t, 0), lo = TwoDigits(t, 2);
    if (hi < 0 || lo < 0) RaiseTime();
    year = hi * 100 + lo;
    p = 4;
  }
  const int month = TwoDigits(t, p), day = TwoDigits(t, p + 2), hour = TwoDigits(t, p + 4);
  if (month < 0 || day < 0 || hour < 0) RaiseTime();
  const int minute = std::max(TwoDigits(t, p + 6), 0);
  p += 8;
  int second = 0;
  // Seconds may be absent, but a lone digit raises.
  if (IsDigitAt(t, p)) {
    second = TwoDigits(t, p);
    if (second < 0) RaiseTime();
    p += 2;
  }
  int ms = 0;
  if (p < t.size() && (t[p] == '.' || t[p] == ',')) {
    ++p;
    int digits = 0;
    // Digits after the third are consumed without rounding, so that p ends on the zone sign: .1234
    // gives 123 ms.
    for (; IsDigitAt(t, p); ++p, ++digits)
      if (digits < 3) ms = ms * 10 + (t[p] - '0');
    // A fraction shorter than three digits is padded on the right.
    for (int i = digits; i < 3; ++i) ms *= 10;
  }
  double value;
  if (!FvEncodeDateTime(year, month, day, hour, minute, second, value)) RaiseTime();
  int64_t linear = FvDateTimeToLinearMs(value) + ms;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
    // Local time is ahead of UTC for a plus sign, so the offset is subtracted: 12:00 with +0200 is
    // 10:00 UTC. Without a sign the time is taken as UTC.
    const int offH = std::max(TwoDigits(t, p + 1), 0), offM = std::max(TwoDigits(t, p + 3), 0);
    const int64_t offset = (int64_t(offH) * 60 + offM) * 60000;
    linear += t[p] == '+' ? -offset : offset;
  }
  return FvDateTimeFromLinearMs(linear);
}

// The first content byte of a BIT STRING counts the unused bits at the end. It is dropped here,
// and those bits stay in the last byte returned.
QByteArray TpdfDer::AsBits() const
{
  return FLen == 0 ? QByteArray() : FBuf.mid(ContentOffset() + 1, FLen - 1);
}

QByteArray TpdfDer::AsOctets() const
{
  return OctetsAt(0);
}

// A constructed string is split into pieces that may themselves be constructed; they are joined
// depth first, whatever their tags.
QByteArray TpdfDer::OctetsAt(int ADepth) const
{
  if (!IsConstructed()) return Content();
  // Definite lengths nest without recursion in ParseIn, so this descent needs its own bound.
  if (ADepth >= kDerMaxDepth) RaiseAsn1(QStringLiteral("ASN.1: zu tief verschachtelt."));
  QByteArray r;
  for (const TpdfDer& c : Children()) r += c.OctetsAt(ADepth + 1);
  return r;
}

// ---------------------------------------------------------------- writer

QByteArray DerLength(int64_t ALength)
{
  QByteArray r;
  if (ALength < 128) {
    r.append(char(ALength));
    return r;
  }
  // Long form with the fewest bytes, as DER demands: 200 gives 81 C8, 300 gives 82 01 2C. Four
  // length bytes are the most written.
  const int k = ALength < 0x100 ? 1 : ALength <= 0xFFFF ? 2 : ALength <= 0xFFFFFF ? 3 : 4;
  r.append(char(0x80 | k));
  for (int i = k - 1; i >= 0; --i) r.append(char(ALength >> (8 * i)));
  return r;
}

// ATag is one complete identifier byte, so tag numbers above 30 cannot be written. The six spare
// bytes cover it and the longest length.
QByteArray DerTlv(uint8_t ATag, const QByteArray& AContent)
{
  QByteArray r;
  r.reserve(AContent.size() + 6);
  r.append(char(ATag));
  r.append(DerLength(AContent.size()));
  r.append(AContent);
  return r;
}

QByteArray DerConcat(const QList<QByteArray>& AParts)
{
  QByteArray r;
  for (const QByteArray& p : AParts) r += p;
  return r;
}

QByteArray DerSequence(const QList<QByteArray>& AItems)
{
  return DerTlv(0x30, DerConcat(AItems));
}

QByteArray DerSet(const QList<QByteArray>& AItems)
{
  QList<QByteArray> sorted = AItems;
  // Stable insertion sort; QByteArray's ordering is unsigned bytewise with a prefix first.
  for (qsizetype i = 1; i < sorted.size(); ++i)
    for (qsizetype j = i; j > 0 && sorted[j] < sorted[j - 1]; --j) sorted.swapItemsAt(j, j - 1);
  return DerTlv(0x31, DerConcat(sorted));
}

QByteArray DerInteger(const TpdfBig& AValue)
{
  QByteArray c = AValue.ToBytes(0);
  // INTEGER is signed, so a set top bit needs a leading 00: 128 is written as 02 02 00 80. Reading
  // c[0] is valid because ToBytes(0) returns one byte even for zero.
  if (uint8_t(c[0]) & 0x80) c.prepend('\0');
  return DerTlv(0x02, c);
}

QByteArray DerInt64(int64_t AValue)
{
  QByteArray c;
  int64_t v = AValue;
  for (;;) {
    const uint8_t b = uint8_t(v);
    c.prepend(char(b));
    v >>= 8;
    // Stops once the remaining bits merely repeat the sign of the byte just written, which gives
    // the shortest two's complement: 127 is 7F, 128 is 00 80, -129 is FF 7F.
    if ((v == 0 && !(b & 0x80)) || (v == -1 && (b & 0x80))) break;
  }
  return DerTlv(0x02, c);
}

// Inverse of AsOid: 1.2.840 becomes 06 04 2A 86 48 with its length adjusted to the three content
// bytes, that is 06 03 2A 86 48.
QByteArray DerOid(const QString& AOid)
{
  const QStringList parts = AOid.split(u'.');
  if (parts.size() < 2) RaiseOidText(AOid);
  std::vector<uint64_t> arcs;
  for (const QString& s : parts) {
    bool ok = false;
    const uint64_t v = s.toULongLong(&ok);
    // Digits only: toULongLong would also take "+1" or surrounding blanks.
    if (!ok || s.isEmpty() || !std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
      RaiseOidText(AOid);
    arcs.push_back(v);
  }
  // The first two arcs share one sub-identifier; other combinations would read back as a
  // different OID.
  if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) || arcs[1] > std::numeric_limits<uint64_t>::max() - 80)
    RaiseOidText(AOid);
  // Cannot overflow: arcs[0] is at most 2, and arcs[1] was held 80 below the maximum.
  QByteArray c = Base128(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) c += Base128(arcs[i]);
  return DerTlv(0x06, c);
}

QByteArray DerNull()
{
  // The explicit size is needed because the zero byte would end a C string.
  return QByteArray("\x05\x00", 2);
}

QByteArray DerBoolean(bool AValue)
{
  return AValue ? QByteArray("\x01\x01\xFF", 3) : QByteArray("\x01\x01\x00", 3);
}

QByteArray DerOctetString(const QByteArray& AData)
{
  return DerTlv(0x04, AData);
}

QByteArray DerBitString(const QByteArray& AData)
{
  // The leading zero says that no bits are unused, so only whole bytes can be written.
  return DerTlv(0x03, QByteArray(1, '\0') + AData);
}

QByteArray DerUtf8String(const QString& AText)
{
  return DerTlv(0x0C, AText.toUtf8());
}

QByteArray DerPrintableString(const QString& AText)
{
  return DerTlv(0x13, AText.toLatin1());
}

QByteArray DerIa5String(const QString& AText)
{
  return DerTlv(0x16, AText.toLatin1());
}

// Keeps just two digits of the year; DerTime picks the form that fits the date.
QByteArray DerUtcTime(double AUtc)
{
  return DerTlv(0x17, TimeText(AUtc, "yyMMddHHmmss"));
}

QByteArray DerGeneralizedTime(double AUtc)
{
  return DerTlv(0x18, TimeText(AUtc, "yyyyMMddHHmmss"));
}

QByteArray DerTime(double AUtc)
{
  // A two-digit year only names 1950 to 2049; anything else would read back a century off.
  const int year = FvDateTimeToQt(AUtc).date().year();
  return year >= 1950 && year < 2050 ? DerUtcTime(AUtc) : DerGeneralizedTime(AUtc);
}

QByteArray DerExplicit(int ATag, const QByteArray& AContent)
{
  // 0xA0 is context class plus the constructed bit: tag 3 gives A3. AContent must already be a
  // complete encoding.
  return DerTlv(uint8_t(0xA0 | (ATag & 0x1F)), AContent);
}

// Replaces the identifier byte alone; length and content stay. With tag 1 a SEQUENCE (30) becomes
// A1 and an OCTET STRING (04) becomes 81. AEncoding must have a one-byte identifier.
QByteArray DerImplicit(int ATag, const QByteArray& AEncoding)
{
  if (AEncoding.isEmpty()) RaiseHeader();
  QByteArray r = AEncoding;
  r[0] = char(0x80 | (ATag & 0x1F) | (uint8_t(AEncoding[0]) & 0x20));
  return r;
}

// An absent parameter and an explicit NULL are different bytes, so the choice affects comparisons
// and hashes over the encoding.
QByteArray DerAlgorithmId(const QString& AOid, bool AWithNull)
{
  return AWithNull ? DerSequence({DerOid(AOid), DerNull()}) : DerSequence({DerOid(AOid)});
}
