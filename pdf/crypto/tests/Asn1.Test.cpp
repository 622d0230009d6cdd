// ASN.1 reader and writer: edge cases of the reader in one table, the values it reads, the
// writer's encodings, and openssl asn1parse as the oracle for the element tree of every
// certificate of the system bundle, of BER made from openssl -genconf fixtures, and of what the
// writer makes.
#include "pdf/crypto/Folvane.CryptoAsn1.h"

#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Qt's fromHex skips characters that are not hex digits, so a typing slip in a table row gives
// other bytes instead of an error.
QByteArray X(const char* AHex) { return QByteArray::fromHex(AHex); }

// Runs the work and hands back the message of the EpdfAsn1 it raises. An empty result means
// nothing was raised, and an exception of another type passes through and fails the test.
QString Asn1Message(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EpdfAsn1& e) {
    return e.Message();
  }
  return QString();
}

// Builds the time in whole seconds first and adds the milliseconds on the linear scale, where
// plain addition is correct. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
double Utc(int Y, int M, int D, int h, int m, int s, int ms = 0)
{
  double v = 0;
  EXPECT_TRUE(FvEncodeDateTime(Y, M, D, h, m, s, v));
  return FvDateTimeFromLinearMs(FvDateTimeToLinearMs(v) + ms);
}

// ---------------------------------------------------------------- reader edge cases

struct TParseCase {
  const char* Name;
  const char* Hex;
  const char* Error;  // nullptr: parses
  // Expected sizes, compared only when Error is nullptr; the failing rows leave them at 0. Len
  // leaves out the two end-of-contents bytes of an indefinite element, while Total counts them.
  int32_t Header, Len, Total;
};

// "Indefinite" is a two-byte header, three content bytes and two closing zero bytes, hence 2, 3
// and 7. "HighTag" has a four-byte header: the identifier 9F, the number bytes 81 and 23, and the
// length 01. "FiveLengthBytes" states a length of just 1 and is refused for the number of its
// length bytes. "LengthAboveInt32" states 2^31, one more than an int32_t holds. "NonMinimalLength"
// spends an extra byte on a length of 1, which BER allows and the reader accepts.
const TParseCase kParseCases[] = {
    {"Indefinite", "30800201050000", nullptr, 2, 3, 7},
    {"IndefiniteWithoutEnd", "308002010500", "ASN.1: Endekennung fehlt.", 0, 0, 0},
    {"SingleByte", "30", "ASN.1: ungültiger Kopf.", 0, 0, 0},
    {"FiveLengthBytes", "30850000000001", "ASN.1: ungültiger Kopf.", 0, 0, 0},
    {"LengthAboveInt32", "048480000000", "ASN.1: ungültiger Kopf.", 0, 0, 0},
    {"HighTagWithoutLength", "1F81", "ASN.1: ungültiger Kopf.", 0, 0, 0},
    {"HighTag", "9F81230105", nullptr, 4, 1, 5},
    {"PastTheEnd", "04050102", "ASN.1: Länge über das Ende hinaus.", 0, 0, 0},
    {"NonMinimalLength", "02810105", nullptr, 3, 1, 4},
    // The inner INTEGER claims 4 bytes, but its SEQUENCE holds only 3 after its header.
    {"ChildPastParent", "30030204050607080900", "ASN.1: Länge über das Ende hinaus.", 0, 0, 0},
    // An indefinite child whose end-of-contents bytes lie outside its definite parent.
    {"IndefiniteChildPastParent", "3004308005000000", "ASN.1: Endekennung fehlt.", 0, 0, 0},
};

class CryptoDerParse : public testing::TestWithParam<TParseCase> {};

TEST_P(CryptoDerParse, Header)
{
  const TParseCase& c = GetParam();
  const QByteArray buf = X(c.Hex);
  // Children are read to reach elements nested inside the first one.
  const QString error = Asn1Message([&] {
    const TpdfDer d = TpdfDer::Parse(buf, 0);
    // The two rows with a faulty child have a sound outer header, so their error appears only once
    // the children are read. In "ChildPastParent" the bytes the INTEGER claims do exist in the
    // buffer; it is the parent's end that must stop it.
    if (d.IsConstructed()) (void)d.Children();
  });
  if (c.Error) {
    // The expected texts hold umlauts as UTF-8 bytes, so they are converted explicitly before the
    // comparison.
    EXPECT_EQ(error, QString::fromUtf8(c.Error));
    // Must return here, since the parse below runs outside Asn1Message and would raise again.
    return;
  }
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const TpdfDer d = TpdfDer::Parse(buf, 0);
  EXPECT_EQ(d.FHeader, c.Header);
  EXPECT_EQ(d.FLen, c.Len);
  EXPECT_EQ(d.TotalLength(), c.Total);
}

// The row's Name becomes part of the test name, so it has to be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Crypto, CryptoDerParse, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// An indefinite element states no length, so its end is found by going through whatever is nested
// in it. Input of this shape would drive that search as deep as the data likes if no limit
// applied.
TEST(CryptoDer, NestingIsBounded)
{
  // Indefinite elements nested far past any real structure, closed properly.
  const QByteArray deep = X("3080").repeated(10000) + QByteArray(20000, '\0');
  EXPECT_EQ(Asn1Message([&] { TpdfDer::Parse(deep, 0); }), QStringLiteral("ASN.1: zu tief verschachtelt."));
  // Exactly kDerMaxDepth levels must still parse. Each level adds two header bytes and two closing
  // bytes, and the outermost element has to span the whole buffer.
  const QByteArray ok = X("3080").repeated(kDerMaxDepth) + QByteArray(2 * kDerMaxDepth, '\0');
  EXPECT_EQ(TpdfDer::Parse(ok, 0).TotalLength(), ok.size());
  // Definite constructed strings nested deeply: AsOctets recurses too.
  QByteArray octets = X("040141");
  // Tag 0x24 is OCTET STRING with the constructed bit 0x20 set. 200 wrappings around one primitive
  // string go past the limit, this time with definite lengths.
  for (int i = 0; i < 200; ++i) octets = DerTlv(0x24, octets);
  EXPECT_EQ(Asn1Message([&] { TpdfDer::Parse(octets, 0).AsOctets(); }), QStringLiteral("ASN.1: zu tief verschachtelt."));
}

// The bytes are a two-byte indefinite header, an INTEGER at offset 2, a context element at 5, the
// end marker at 10 and a NULL at 12. The NULL follows the SEQUENCE and must not turn up as its
// child.
TEST(CryptoDer, Navigation)
{
  const TpdfDer d = TpdfDer::Parse(X("3080020105A0030101FF00000500"), 0);
  EXPECT_TRUE(d.FIndefinite);
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Child(0).AsInt(), 5);
  // Child counts from 0, so index 2 asks for a third child of a SEQUENCE that has two. It raises,
  // where FindContext below reports a missing element by returning false.
  EXPECT_EQ(Asn1Message([&] { d.Child(2); }), QStringLiteral("ASN.1: Element 2 fehlt."));
  TpdfDer tagged;
  // ASSERT rather than EXPECT, because the next check reads the element found here.
  ASSERT_TRUE(d.FindContext(0, tagged));
  // The [0] element wraps a complete BOOLEAN; Inner steps through the wrapper to reach it.
  EXPECT_TRUE(tagged.Inner().AsBool());
  EXPECT_FALSE(d.FindContext(1, tagged));
  // Raw covers the header, the content and the end marker, 12 bytes here, and stops before the
  // NULL.
  EXPECT_EQ(d.Raw(), X("3080020105A0030101FF0000"));
  // Parsing may start in the middle of a buffer: 2 + 3 + 5 + 2 = 12 is the first byte behind the
  // SEQUENCE.
  EXPECT_EQ(TpdfDer::Parse(X("3080020105A0030101FF00000500"), 12).FTag, 0x05);
  TpdfDer none;
  EXPECT_FALSE(none.IsValid());
  // The single byte that makes Parse raise in the table above yields plain false here.
  EXPECT_FALSE(TpdfDer::TryParse(X("30"), none));
  EXPECT_TRUE(TpdfDer::TryParse(X("0500"), none));
  // IsContext looks at the class and the number and accepts both forms, constructed A0 and
  // primitive 80. The SEQUENCE tag 30 belongs to the universal class and is refused.
  EXPECT_TRUE(TpdfDer::Parse(X("A000"), 0).IsContext(0));
  EXPECT_TRUE(TpdfDer::Parse(X("8000"), 0).IsContext(0));
  EXPECT_FALSE(TpdfDer::Parse(X("3000"), 0).IsContext(0));
  // A high tag number is skipped, not decoded: the bytes 81 23 would spell 163, yet TagNumber
  // gives 31, the value of the five low bits of 9F. Code that compares tag numbers cannot tell
  // such elements apart.
  EXPECT_EQ(TpdfDer::Parse(X("9F812301FF"), 0).TagNumber(), 31);
}

// Pins how lenient the reader is with content DER would not allow, such as empty values or text in
// another encoding, next to the regular forms.
TEST(CryptoDer, Values)
{
  auto P = [](const char* AHex) { return TpdfDer::Parse(X(AHex), 0); };
  EXPECT_EQ(P("06092A864886F70D01010B").AsOid(), QStringLiteral("1.2.840.113549.1.1.11"));
  // The first two arcs share one number. 88 37 is 8 * 128 + 55 = 1079, and since that is at least
  // 80 the first arc is 2 and the second 1079 - 80 = 999.
  EXPECT_EQ(P("0603883703").AsOid(), QStringLiteral("2.999.3"));
  EXPECT_EQ(P("0600").AsOid(), QString());
  EXPECT_EQ(P("06022A86").AsOid(), QStringLiteral("1.2"));  // an unfinished last arc is dropped
  // 2^64 as an arc: ten groups of seven bits would wrap in a 64-bit accumulator.
  EXPECT_EQ(Asn1Message([&] { P("060B2A82808080808080808000").AsOid(); }), QStringLiteral("ASN.1: OID-Bogen zu groß."));
  // The largest arc that still fits, 2^64 - 1, also takes ten groups. Counting the groups would
  // therefore not be enough to detect an overflow; the value itself decides.
  EXPECT_EQ(P("060B2A81FFFFFFFFFFFFFFFF7F").AsOid(), QStringLiteral("1.2.18446744073709551615"));

  // AsInt reads two's complement, so FF is -1, while 128 needs a leading 00 to stay positive.
  // Empty content counts as 0.
  EXPECT_EQ(P("0201FF").AsInt(), -1);
  EXPECT_EQ(P("02020080").AsInt(), 128);
  EXPECT_EQ(P("0200").AsInt(), 0);
  // AsBig takes the bytes as an unsigned number: 80 is 128 here, where two's complement would make
  // it -128.
  EXPECT_EQ(P("020180").AsBig().ToUInt64(), 0x80u);
  EXPECT_EQ(P("0203000102").AsBig().ToUInt64(), 0x0102u);
  // An empty BOOLEAN reads as false, and 01 reads as true although DER writes true as FF.
  EXPECT_FALSE(P("0100").AsBool());
  EXPECT_TRUE(P("010101").AsBool());
  // The first content byte of a BIT STRING counts the unused bits and is not part of the result.
  // The row below lacks even that byte and yields an empty array.
  EXPECT_EQ(P("030300ABCD").AsBits(), X("ABCD"));
  EXPECT_EQ(P("0300").AsBits(), QByteArray());
  // A constructed OCTET STRING returns the joined content of its segments, 41 and 42, without
  // their headers.
  EXPECT_EQ(P("24800401410401420000").AsOctets(), X("4142"));

  // BMPString holds two bytes per character with the high byte first: 0048 is H and 0069 is i.
  EXPECT_EQ(P("1E0400480069").AsString(), QStringLiteral("Hi"));
  EXPECT_EQ(P("0C02C3A4").AsString(), QStringLiteral("ä"));
  // E4 FF is not valid UTF-8, as FF does not occur in it, so the reader falls back to Latin-1 and
  // keeps both characters.
  EXPECT_EQ(P("0C02E4FF").AsString(), QString::fromLatin1("\xE4\xFF"));
  EXPECT_EQ(P("14014F").AsString(), QStringLiteral("O"));
  // UniversalString has four bytes per character. 0001F600 lies above FFFF and becomes a surrogate
  // pair in the QString, and the ninth byte, which starts no full character, is dropped.
  EXPECT_EQ(P("1C090001F600000000484A").AsString(), QString::fromUtf8("\xF0\x9F\x98\x80H"));
  // 110000 is one past 10FFFF, the last Unicode code point. D800 in the next row is a surrogate,
  // which is no character on its own.
  EXPECT_EQ(Asn1Message([&] { P("1C0400110000").AsString(); }), QStringLiteral("ASN.1: ungültiges Zeichen in UniversalString."));
  EXPECT_EQ(Asn1Message([&] { P("1C040000D800").AsString(); }), QStringLiteral("ASN.1: ungültiges Zeichen in UniversalString."));
}

struct TTimeCase {
  const char* Name;
  const char* Hex;
  double Expected;  // 0: raises EpdfAsn1
};

// Two-digit years split between 49 and 50: 49 is 2049 and 50 is 1950. An offset is removed to
// reach UTC, so noon at +0100 expects 11:00 and noon at -0130 expects 13:30. Digits beyond the
// third of a fraction are cut off, and seconds may be missing.
const TTimeCase kTimeCases[] = {
    {"Utc2049", "170D3439313233313233353935395A", Utc(2049, 12, 31, 23, 59, 59)},
    {"Utc1950", "170D3530303130313030303030305A", Utc(1950, 1, 1, 0, 0, 0)},
    {"GeneralizedFractionOffset", "181532303234303130313132303030302E352B30313030", Utc(2024, 1, 1, 11, 0, 0, 500)},
    {"GeneralizedMinusOffset", "18113230323430313031313230302D30313330", Utc(2024, 1, 1, 13, 30, 0)},
    {"NoSeconds", "170B323430313031313230305A", Utc(2024, 1, 1, 12, 0, 0)},
    {"LongFraction", "181432303234303130313132303030302C313233345A", Utc(2024, 1, 1, 12, 0, 0, 123)},
    {"LetterInMonth", "170D3234413130313132303030305A", 0},
    {"Truncated", "170432343031", 0},
    {"ImpossibleDate", "170D3234303233303132303030305A", 0},
    {"HourOutOfRange", "170D3234303130313235303030305A", 0},
};

class CryptoDerTime : public testing::TestWithParam<TTimeCase> {};

TEST_P(CryptoDerTime, AsTime)
{
  const TTimeCase& c = GetParam();
  const TpdfDer d = TpdfDer::Parse(X(c.Hex), 0);
  if (c.Expected == 0) {
    EXPECT_EQ(Asn1Message([&] { d.AsTime(); }), QStringLiteral("ASN.1: ungültige Zeitangabe."));
    return;
  }
  // Compares on the linear millisecond scale, so tiny rounding differences between two doubles for
  // the same moment do not matter.
  EXPECT_EQ(FvDateTimeToLinearMs(d.AsTime()), FvDateTimeToLinearMs(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Crypto, CryptoDerTime, testing::ValuesIn(kTimeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- writer

struct TWriteCase {
  const char* Name;
  // A lambda without captures converts to this plain function pointer. The encoding thus runs
  // inside the test and not while the table is set up, and WriterOutputReparses can call it again.
  QByteArray (*Make)();
  const char* Hex;
};

// DER sorts the elements of a SET by their encoded bytes, so 0101FF comes out before 020105
// although it was given second; where one encoding begins another, the shorter goes first. An
// implicit tag replaces the original one but keeps its constructed bit: 02 becomes 81, and 30
// becomes A2. -129 takes two bytes because one byte ends at -128, and 128 takes a leading 00 so
// that it does not read as negative.
const TWriteCase kWriteCases[] = {
    {"Integer0", [] { return DerInteger(TpdfBig::Zero()); }, "020100"},
    {"Integer128", [] { return DerInteger(TpdfBig::FromInt(128)); }, "02020080"},
    {"Integer255", [] { return DerInteger(TpdfBig::FromInt(255)); }, "020200FF"},
    {"Int64Zero", [] { return DerInt64(0); }, "020100"},
    {"Int64MinusOne", [] { return DerInt64(-1); }, "0201FF"},
    {"Int64Minus129", [] { return DerInt64(-129); }, "0202FF7F"},
    {"Int64128", [] { return DerInt64(128); }, "02020080"},
    {"Int64Min", [] { return DerInt64(INT64_MIN); }, "02088000000000000000"},
    {"Oid", [] { return DerOid(QStringLiteral("1.2.840.113549.1.1.11")); }, "06092A864886F70D01010B"},
    {"OidBigFirstArc", [] { return DerOid(QStringLiteral("2.999.3")); }, "0603883703"},
    {"Null", [] { return DerNull(); }, "0500"},
    {"True", [] { return DerBoolean(true); }, "0101FF"},
    {"False", [] { return DerBoolean(false); }, "010100"},
    {"BitString", [] { return DerBitString(X("AB")); }, "030200AB"},
    {"Utf8", [] { return DerUtf8String(QStringLiteral("ä")); }, "0C02C3A4"},
    {"Printable", [] { return DerPrintableString(QStringLiteral("DE")); }, "13024445"},
    {"Ia5", [] { return DerIa5String(QStringLiteral("a@b")); }, "1603614062"},
    {"Set", [] { return DerSet({X("020105"), X("0101FF")}); }, "31060101FF020105"},
    {"SetPrefixFirst", [] { return DerSet({X("0401AA00"), X("0401AA")}); }, "31070401AA0401AA00"},
    {"Sequence", [] { return DerSequence({X("020105"), X("0101FF")}); }, "3006020105" "0101FF"},
    {"Explicit", [] { return DerExplicit(3, X("020105")); }, "A303020105"},
    {"ImplicitPrimitive", [] { return DerImplicit(1, X("020105")); }, "810105"},
    {"ImplicitConstructed", [] { return DerImplicit(2, X("3000")); }, "A200"},
    {"AlgorithmId", [] { return DerAlgorithmId(QStringLiteral("1.3.14.3.2.26"), true); }, "300906052B0E03021A0500"},
    {"UtcTime", [] { return DerUtcTime(Utc(2049, 12, 31, 23, 59, 59)); }, "170D3439313233313233353935395A"},
    {"TimeIn2049", [] { return DerTime(Utc(2049, 6, 1, 0, 0, 0)); }, "170D3439303630313030303030305A"},
    {"TimeIn2050", [] { return DerTime(Utc(2050, 1, 1, 0, 0, 0)); }, "180F32303530303130313030303030305A"},
    // A two-digit year would read back as 2049.
    {"TimeIn1949", [] { return DerTime(Utc(1949, 12, 31, 0, 0, 0)); }, "180F31393439313233313030303030305A"},
    {"Length200", [] { return DerLength(200); }, "81C8"},
    {"Length65535", [] { return DerLength(65535); }, "82FFFF"},
    {"Length65536", [] { return DerLength(65536); }, "83010000"},
    {"Length2to24", [] { return DerLength(1 << 24); }, "8401000000"},
};

class CryptoDerWrite : public testing::TestWithParam<TWriteCase> {};

TEST_P(CryptoDerWrite, Encoding)
{
  // toHex gives lower-case digits, so both sides are brought to upper case.
  EXPECT_EQ(GetParam().Make().toHex().toUpper(), QByteArray(GetParam().Hex).toUpper());
}

INSTANTIATE_TEST_SUITE_P(Crypto, CryptoDerWrite, testing::ValuesIn(kWriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// An OID needs two arcs or more, a first arc of 0 to 2, and a second below 40 when the first is 0
// or 1. "1.+2" has a sign that ordinary number parsing might let through, and the last text holds
// 2^64, one above the largest arc.
TEST(CryptoDer, OidTextErrors)
{
  for (const char* bad : {"1", "", "1.x", "1.+2", "3.1", "1.40", "1.2.18446744073709551616"})
    EXPECT_EQ(Asn1Message([&] { DerOid(QString::fromLatin1(bad)); }), QStringLiteral("Ungültige OID ") + QLatin1String(bad))
        << bad;
}

// ---------------------------------------------------------------- openssl asn1parse as oracle

QString TagName(uint8_t ATag, int ANumber)
{
  // The spelling has to match what openssl prints, since the lines are compared as text.
  static const QHash<int, const char*> kUniversal = {
      {0, "EOC"}, {1, "BOOLEAN"}, {2, "INTEGER"}, {3, "BIT STRING"}, {4, "OCTET STRING"}, {5, "NULL"},
      {6, "OBJECT"}, {10, "ENUMERATED"}, {12, "UTF8STRING"}, {16, "SEQUENCE"}, {17, "SET"},
      {18, "NUMERICSTRING"}, {19, "PRINTABLESTRING"}, {20, "T61STRING"}, {22, "IA5STRING"},
      {23, "UTCTIME"}, {24, "GENERALIZEDTIME"}, {26, "VISIBLESTRING"}, {28, "UNIVERSALSTRING"},
      {30, "BMPSTRING"}};
  const QString number = ANumber >= 31 ? QStringLiteral("31+") : QString::number(ANumber);
  // The two top bits of the identifier hold the class. A universal number without a name in the
  // table, 14 for instance, is shown as <ASN1 14>.
  switch (ATag & 0xC0) {
  case 0x00: return kUniversal.contains(ANumber) ? QString::fromLatin1(kUniversal[ANumber]) : QStringLiteral("<ASN1 %1>").arg(number);
  case 0x40: return QStringLiteral("appl [ %1 ]").arg(number);
  case 0x80: return QStringLiteral("cont [ %1 ]").arg(number);
  default: return QStringLiteral("priv [ %1 ]").arg(number);
  }
}

// Our tree in the shape of `openssl asn1parse -i` lines: offset, depth, header and content
// lengths, form and tag; an indefinite element's end-of-contents bytes as an EOC child.
void Dump(const TpdfDer& ADer, int ADepth, QStringList& AOut)
{
  AOut << QStringLiteral("%1:d=%2 hl=%3 l=%4 %5 %6")
              .arg(ADer.FStart)
              .arg(ADepth)
              .arg(ADer.FHeader)
              .arg(ADer.FIndefinite ? QStringLiteral("inf") : QString::number(ADer.FLen))
              .arg(ADer.IsConstructed() ? QStringLiteral("cons") : QStringLiteral("prim"))
              .arg(TagName(ADer.FTag, ADer.TagNumber()));
  if (!ADer.IsConstructed()) return;
  for (const TpdfDer& c : ADer.Children()) Dump(c, ADepth + 1, AOut);
  // FLen ends before the end marker, so the marker's offset is the content offset plus FLen: for
  // 30 80 02 01 05 00 00 that is 2 + 3 = 5. It is listed one level deeper, like a child.
  if (ADer.FIndefinite) AOut << QStringLiteral("%1:d=%2 hl=2 l=0 prim EOC").arg(ADer.ContentOffset() + ADer.FLen).arg(ADepth + 1);
}

QStringList OurTree(const QByteArray& AData)
{
  QStringList out;
  // The data may hold several top-level elements in a row. Parsing in the one buffer at position p
  // keeps the offsets absolute, as openssl counts them; an element has two bytes or more, so the
  // loop moves on.
  for (int32_t p = 0; p < AData.size();) {
    const TpdfDer d = TpdfDer::Parse(AData, p);
    Dump(d, 0, out);
    p += d.TotalLength();
  }
  return out;
}

// openssl's lines in the same shape; high tag numbers (which we skip, not decode) as 31+.
QStringList OpensslTree(const QByteArray& AData)
{
  // The name comes from a hash of the content, so that different inputs get files of their own in
  // the temporary directory.
  const QString path = FvTestTempDir() + QStringLiteral("/asn1-%1.der").arg(qHash(AData));
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"),
      {QStringLiteral("asn1parse"), QStringLiteral("-i"), QStringLiteral("-inform"), QStringLiteral("DER"),
       QStringLiteral("-in"), path});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString() << r.Stdout.right(500).toStdString();
  static const QRegularExpression kLine(QStringLiteral(R"(^\s*(\d+):d=(\d+)\s+hl=(\d+)\s+l=\s*(\d+|inf)\s+(prim|cons):\s*(.*)$)"));
  // Matches the numbers 31 to 39, 40 to 99 and those of three digits or more, in both the
  // bracketed form and the <ASN1 n> form.
  static const QRegularExpression kHighTag(QStringLiteral(R"(\[ (3[1-9]|[4-9]\d|\d{3,}) \]|<ASN1 (3[1-9]|[4-9]\d|\d{3,})>)"));
  QStringList out;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    if (line.isEmpty()) continue;
    const QRegularExpressionMatch m = kLine.match(QString::fromLatin1(line));
    if (!m.hasMatch()) {
      // A line the pattern does not know is kept in the list, so the comparison fails on it
      // instead of losing it.
      out << QStringLiteral("unexpected: ") + QString::fromLatin1(line);
      continue;
    }
    // openssl pads the tag name with spaces before it prints a value. Cutting at the first double
    // space drops the value and keeps names with single spaces, such as "cont [ 0 ]".
    QString tag = m.captured(6).split(QStringLiteral("  ")).first().trimmed();
    if (tag.endsWith(u':')) tag.chop(1);
    tag.replace(kHighTag, tag.startsWith(u'<') ? QStringLiteral("<ASN1 31+>") : QStringLiteral("[ 31+ ]"));
    out << QStringLiteral("%1:d=%2 hl=%3 l=%4 %5 %6")
               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), tag);
  }
  return out;
}

void ExpectSameTree(const QByteArray& AData)
{
  const QStringList ours = OurTree(AData), theirs = OpensslTree(AData);
  // Without this check two empty lists would count as equal.
  ASSERT_FALSE(theirs.isEmpty());
  // Runs to the end of the longer list. value(i) gives an empty string past the end, so a missing
  // line on either side shows up as a difference.
  for (qsizetype i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
    const QString a = ours.value(i), b = theirs.value(i);
    // Stops at the first difference, as one wrong length shifts the lines after it as well. The
    // ASSERT leaves this function, not the test that called it.
    ASSERT_EQ(a.toStdString(), b.toStdString()) << "line " << i;
  }
}

TEST(CryptoDerOracle, SystemCertificates)
{
  FV_REQUIRE_TOOL("openssl");
  const QByteArray pem = FvTestReadFile(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
  if (pem.isEmpty()) FV_TEST_MISSING("ca-certificates bundle missing");
  QByteArray all;
  int count = 0;
  // The lazy match ends at the nearest END line, so each block holds one certificate, and the
  // option lets the dot run across line breaks.
  static const QRegularExpression kBlock(QStringLiteral("-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----"),
                                         QRegularExpression::DotMatchesEverythingOption);
  for (auto it = kBlock.globalMatch(QString::fromLatin1(pem)); it.hasNext(); ++count)
    all += QByteArray::fromBase64(it.next().captured(1).toLatin1());
  // Guards against a pattern that finds next to nothing, which would leave little to compare.
  ASSERT_GT(count, 50);
  // One asn1parse run over all certificates one after another; offsets run on through the file.
  ExpectSameTree(all);
}

// Rewrites DER as BER: every constructed element with indefinite length, and every primitive
// OCTET STRING of two bytes or more as a constructed string of two segments.
QByteArray ToBer(const TpdfDer& ADer)
{
  // Tests the whole identifier byte, so a primitive string under a context tag stays as it is.
  // Five content bytes are split into segments of two and three.
  if (ADer.FTag == 0x04 && ADer.FLen >= 2) {
    const QByteArray c = ADer.Content();
    return X("2480") + DerOctetString(c.left(c.size() / 2)) + DerOctetString(c.mid(c.size() / 2)) + X("0000");
  }
  // Other primitive elements are copied unchanged, because an indefinite length is allowed for
  // constructed elements only.
  if (!ADer.IsConstructed()) return ADer.Raw();
  // The identifier bytes: one, or for a high tag number up to the byte without bit 7.
  int32_t idLen = 1;
  if ((ADer.FTag & 0x1F) == 0x1F) {
    while (uint8_t(ADer.FBuf[ADer.FStart + idLen]) & 0x80) ++idLen;
    // The loop stops at the last byte of the tag number, which belongs to the identifier and has
    // to be counted too.
    ++idLen;
  }
  // Keeps the identifier and replaces the length bytes by 80. Nothing has to be recalculated when
  // the children grow, as the two zero bytes at the end close the element.
  QByteArray r = ADer.FBuf.mid(ADer.FStart, idLen) + '\x80';
  for (const TpdfDer& c : ADer.Children()) r += ToBer(c);
  return r + X("0000");
}

TEST(CryptoDerOracle, GenconfFixturesAsDerAndBer)
{
  FV_REQUIRE_TOOL("openssl");
  const QString dir = QStringLiteral(FV_SOURCE_DIR "/pdf/crypto/tests/data/genconf");
  const QStringList configs = QDir(dir).entryList({QStringLiteral("*.cnf")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(configs.isEmpty());
  for (const QString& name : configs) {
    SCOPED_TRACE(name.toStdString());
    const QString out = FvTestTempDir() + u'/' + name + QStringLiteral(".der");
    const TFvToolResult gen = FvTestRunTool(QStringLiteral("openssl"),
        {QStringLiteral("asn1parse"), QStringLiteral("-genconf"), dir + u'/' + name, QStringLiteral("-out"), out,
         QStringLiteral("-noout")});
    ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr.toStdString();
    const QByteArray der = FvTestReadFile(out);
    ASSERT_FALSE(der.isEmpty());
    ExpectSameTree(der);
    const TpdfDer top = TpdfDer::Parse(der, 0);
    const QByteArray ber = ToBer(top);
    // Makes sure the rewriting changed something; otherwise the second comparison would only
    // repeat the first.
    ASSERT_NE(ber, der);
    ExpectSameTree(ber);
    // The segments of every constructed string join to the original octets.
    EXPECT_EQ(TpdfDer::Parse(ber, 0).TotalLength(), ber.size());
  }
}

TEST(CryptoDerOracle, WriterOutputReparses)
{
  FV_REQUIRE_TOOL("openssl");
  QList<QByteArray> items;
  for (const TWriteCase& c : kWriteCases)
    // Lengths alone are no elements; the prefix row sorts byte strings that are not TLVs.
    if (!QByteArray(c.Name).startsWith("Length") && !QByteArray(c.Name).startsWith("SetPrefix")) items << c.Make();
  // These items reach longer length forms: 300 takes two length bytes and 70000 three. 2^4095
  // fills 512 bytes with the top bit set, so its INTEGER needs a leading zero byte. The text has
  // 200 characters of three UTF-8 bytes each.
  items << DerOctetString(QByteArray(300, 'x')) << DerOctetString(QByteArray(70000, '\x01'))
        << DerExplicit(0, DerSequence({DerInteger(TpdfBig::One().ShiftLeft(4095)), DerSet({})}))
        << DerUtf8String(QString(200, u'€'));
  // One enclosing SEQUENCE lets a single openssl run check the items together.
  const QByteArray doc = DerSequence(items);
  ExpectSameTree(doc);
  for (const QByteArray& item : items) EXPECT_EQ(TpdfDer::Parse(item, 0).TotalLength(), item.size());
}

} // namespace
