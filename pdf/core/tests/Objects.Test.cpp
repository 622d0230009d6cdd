/*
 * Pins down how PDF objects are written, read, edited, copied and passed through output hooks.
 * Tables cover the cases that are one input and one result: syntax by kind, number text, text
 * encoding both ways and index errors. The longer tests build dictionaries, arrays and streams,
 * change them step by step and compare the written bytes, which serve as the common measure of
 * content. Checks on pointers and flags are added where the text alone would not show a
 * difference. The hook tests write to a memory buffer through an output object whose callbacks
 * must be set before writing begins.
 */
#include "pdf/core/Folvane.Objects.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Converts through the byte count, so zero bytes survive, and gives GoogleTest a type that it
// prints readably.
std::string Written(const TpdfObject& AObject) { return AObject.ToPdfBytes().toStdString(); }

// The length is passed explicitly because some samples contain zero bytes, at which a plain C
// string would end. AHex requests the hexadecimal form whatever the content.
std::unique_ptr<TpdfString> Str(const char* ABytes, int ALength, bool AHex = false)
{
  return std::make_unique<TpdfString>(QByteArray(ABytes, ALength), AHex);
}

// ---------------------------------------------------------------------------------------------
// Writing, by kind

struct TWriteCase {
  const char* Name;
  std::function<std::unique_ptr<TpdfObject>()> Make;
  std::string Expected;
};

class PdfWriteTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(PdfWriteTest, WritesPdfSyntax)
{
  EXPECT_EQ(Written(*GetParam().Make()), GetParam().Expected);
}

// A string is written as a literal while at most a quarter of its bytes are unprintable: one in
// four stays literal, one in three becomes hex. The Escapes row has four control bytes in 17, so
// its trailing digits keep it under the limit; brackets and backslashes do not count. Names are
// escaped per UTF-8 byte with upper-case hex digits.
const TWriteCase kWriteCases[] = {
  {"Null", [] { return std::make_unique<TpdfNull>(); }, "null"},
  {"True", [] { return std::make_unique<TpdfBool>(true); }, "true"},
  {"False", [] { return std::make_unique<TpdfBool>(false); }, "false"},
  {"Int", [] { return TpdfNumber::CreateInt(-42); }, "-42"},
  {"IntMin", [] { return TpdfNumber::CreateInt(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808"},
  {"Real", [] { return TpdfNumber::CreateReal(595.28); }, "595.28"},
  {"RealWhole", [] { return TpdfNumber::CreateReal(1.0); }, "1"},
  {"Name", [] { return std::make_unique<TpdfName>("Type"); }, "/Type"},
  {"NameSpace", [] { return std::make_unique<TpdfName>("A B"); }, "/A#20B"},
  {"NameUtf8", [] { return std::make_unique<TpdfName>(QString::fromUtf8("é")); }, "/#C3#A9"},
  {"NameHash", [] { return std::make_unique<TpdfName>("a#b"); }, "/a#23b"},
  {"NameDelimiters", [] { return std::make_unique<TpdfName>("()<>[]{}/%"); }, "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
  {"EmptyName", [] { return std::make_unique<TpdfName>(""); }, "/"},
  {"Ref", [] { return std::make_unique<TpdfRef>(12, 3); }, "12 3 R"},
  {"LiteralOneInFour", [] { return Str("ABC\n", 4); }, "(ABC\\n)"},
  {"HexMoreThanQuarter", [] { return Str("AB\n", 3); }, "<41420A>"},
  {"HexForced", [] { return Str("Hi", 2, true); }, "<4869>"},
  {"EmptyLiteral", [] { return Str("", 0); }, "()"},
  {"EmptyHex", [] { return Str("", 0, true); }, "<>"},
  {"Escapes", [] { return Str("a(b)c\\\b\t\r\f 123456", 17); }, "(a\\(b\\)c\\\\\\b\\t\\r\\f 123456)"},
  {"OctalZeroAndFF", [] { return Str("abcdefgh\0\xFF", 10); }, "(abcdefgh\\000\\377)"},
  {"EmptyArray", [] { return std::make_unique<TpdfArray>(); }, "[]"},
  {"MediaBox", [] { return TpdfArray::FromNumbers({0, 0, 595.28, 841.89}); }, "[0 0 595.28 841.89]"},
  {"FromNumbersRule", [] { return TpdfArray::FromNumbers({1.0, 0.5, 1e15}); }, "[1 0.5 1000000000000000]"},
  {"Dict",
   [] {
     auto d = std::make_unique<TpdfDict>();
     d->PutName("Type", "Page");
     d->PutRef("Parent", 3, 0);
     return d;
   },
   "<</Type /Page/Parent 3 0 R>>"},
  {"EmptyDict", [] { return std::make_unique<TpdfDict>(); }, "<<>>"},
  {"Stream",
   [] {
     auto d = std::make_unique<TpdfDict>();
     d->PutName("Filter", "FlateDecode");
     // A wrong length on purpose: writing replaces it with the real size of the data, 3, and the
     // key keeps its place after Filter.
     d->PutInt("Length", 999);
     return std::make_unique<TpdfStream>(std::move(d), QByteArray("abc"));
   },
   "<</Filter /FlateDecode/Length 3>>\nstream\nabc\nendstream"},
  {"NullDictStream", [] { return std::make_unique<TpdfStream>(nullptr, QByteArray()); },
   "<</Length 0>>\nstream\n\nendstream"},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Number text

struct TNumberCase {
  const char* Name;
  double Value;
  const char* Expected;
};

class PdfFormatNumberTest : public testing::TestWithParam<TNumberCase> {};

TEST_P(PdfFormatNumberTest, Formats)
{
  EXPECT_EQ(PdfFormatNumber(GetParam().Value), QLatin1StringView(GetParam().Expected));
}

// Numbers get at most six decimals, without trailing zeros, exponent or a minus sign before zero.
// Ties go to the even digit: 0.0000005 is half a unit and becomes 0, 0.0000015 is one and a half
// and becomes 0.000002. At 9000000000000.5 the fraction is dropped by the same rule, while
// 4503599627.5 still keeps it. NaN and infinity, which PDF cannot express, become 0.
const TNumberCase kNumberCases[] = {
  {"Half", 0.5, "0.5"},
  {"One", 1.0, "1"},
  {"SixDecimals", 123.4567891, "123.456789"},
  {"TooSmall", 0.0000001, "0"},
  {"NegativeTooSmall", -0.0000001, "0"},
  {"NegativeZero", -0.0, "0"},
  {"Negative", -2.25, "-2.25"},
  {"LeadingZerosOfFraction", 1.000001, "1.000001"},
  {"HalfEvenDown", 0.0000005, "0"},
  {"HalfEvenUp", 0.0000015, "0.000002"},
  {"LargeWithFraction", 4503599627.5, "4503599627.5"},
  {"Large", 9e12, "9000000000000"},
  {"LargeRoundsHalfEven", 9000000000000.5, "9000000000000"},
  {"Huge", 1e20, "100000000000000000000"},
  {"NaN", std::nan(""), "0"},
  {"Infinity", std::numeric_limits<double>::infinity(), "0"},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfFormatNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Text strings

struct TEncodeCase {
  const char* Name;
  QString Text;
  QByteArray Expected;
};

class PdfEncodeTextTest : public testing::TestWithParam<TEncodeCase> {};

TEST_P(PdfEncodeTextTest, EncodesAndDecodesBack)
{
  const QByteArray bytes = PdfEncodeText(GetParam().Text);
  // Hex with spaces makes a failing byte easy to find in the message.
  EXPECT_EQ(bytes.toHex(' '), GetParam().Expected.toHex(' '));
  // The round trip also proves that the decoder picks the right encoding from the bytes alone.
  EXPECT_EQ(TpdfString(bytes).AsText(), GetParam().Text);
}

// Text takes one byte per character as long as PDFDocEncoding has them all. A single character
// outside it switches the whole string to big-endian UTF-16 after FEFF, so the "a" before U+4E2D
// becomes 0061. U+0018 needs this too, because byte 18 already stands for the breve.
const TEncodeCase kEncodeCases[] = {
  {"Empty", QString(), QByteArray()},
  {"Gruesse", QString::fromUtf8("Grüße"), QByteArray::fromHex("4772FCDF65")},
  {"Euro", QString(QChar(0x20AC)), QByteArray::fromHex("A0")},
  {"Breve", QString(QChar(0x02D8)), QByteArray::fromHex("18")},
  {"Bullet", QString(QChar(0x2022)), QByteArray::fromHex("80")},
  {"ControlU0018", QString(QChar(0x0018)), QByteArray::fromHex("FEFF0018")},
  {"SoftHyphenAndDel", QString::fromUtf16(u"\u00AD\u007F"), QByteArray::fromHex("AD7F")},
  {"OutsideDocEncoding", QString::fromUtf16(u"a\u4E2D"), QByteArray::fromHex("FEFF00614E2D")},
  {"SurrogatePair", QString::fromUtf16(u"\U0001F600"), QByteArray::fromHex("FEFFD83DDE00")},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfEncodeTextTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TAsTextCase {
  const char* Name;
  QByteArray Bytes;
  QString Expected;
};

class PdfAsTextTest : public testing::TestWithParam<TAsTextCase> {};

TEST_P(PdfAsTextTest, Decodes)
{
  EXPECT_EQ(TpdfString(GetParam().Bytes).AsText(), GetParam().Expected);
}

// A byte order mark selects UTF-16 in either byte order or UTF-8, and is not part of the result.
// EFBB is only two thirds of the UTF-8 mark, so both bytes are read as PDFDocEncoding. An odd last
// byte in UTF-16 is dropped, and the undefined byte 9F turns into the replacement character.
const TAsTextCase kAsTextCases[] = {
  {"BomOnly", QByteArray::fromHex("FEFF"), QString()},
  {"Undefined9F", QByteArray::fromHex("9F"), QString(QChar(0xFFFD))},
  {"Del", QByteArray::fromHex("7F"), QString(QChar(0x7F))},
  {"Utf16LE", QByteArray::fromHex("FFFE4100E900"), QString::fromUtf8("Aé")},
  {"Utf16BEOddByteDropped", QByteArray::fromHex("FEFF004100"), QStringLiteral("A")},
  {"Utf8", QByteArray::fromHex("EFBBBFC3A9"), QString::fromUtf8("é")},
  {"Utf8BomTooShort", QByteArray::fromHex("EFBB"), QString::fromUtf16(u"\u00EF\u00BB")},
  {"DocEncoding", QByteArray::fromHex("8D48698E"), QString::fromUtf16(u"\u201CHi\u201D")},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfAsTextTest, testing::ValuesIn(kAsTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfDocEncodeCharTest, TableBothWays)
{
  // Every byte that stands for a character maps back to itself; 0x9F never does.
  for (int b = 0; b < 256; ++b) {
    const QString s = PdfDecodeDocText(QByteArray(1, char(b)));
    uint8_t back = 0;
    // 9F decodes to U+FFFD, which has no byte of its own, so the way back must fail.
    if (b == 0x9F) {
      EXPECT_FALSE(PdfDocEncodeChar(s.at(0).unicode(), back));
      continue;
    }
    // Stops at the first bad byte and prints its value, since the comparison below means nothing
    // without a result.
    ASSERT_TRUE(PdfDocEncodeChar(s.at(0).unicode(), back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t b = 0;
  EXPECT_FALSE(PdfDocEncodeChar(u'\u0019', b));
  // Code points are not byte values here: byte 80 belongs to the bullet, so U+0080 cannot be
  // encoded.
  EXPECT_FALSE(PdfDocEncodeChar(u'\u0080', b));
  EXPECT_FALSE(PdfDocEncodeChar(u'\uFFFD', b));
}

TEST(PdfBytesTest, ConversionsOnePerByte)
{
  const QByteArray bytes = QByteArray::fromHex("41FF00");
  // The length 3 is needed because the expected text ends in a zero character.
  EXPECT_EQ(PdfBytesToString(bytes), QString::fromUtf16(u"A\u00FF\u0000", 3));
  EXPECT_EQ(PdfBytesToStringRange(bytes, 1, 1), QString(QChar(0xFF)));
  // Only the low byte of each character is kept, so U+20AC becomes AC. Text that may leave ASCII
  // needs CreateText, which encodes the same character as A0.
  EXPECT_EQ(PdfAsciiBytes(QString::fromUtf16(u"A\u20AC")), QByteArray::fromHex("41AC"));
  EXPECT_TRUE(PdfBytesEqual(QByteArray(), QByteArray("")));
  EXPECT_FALSE(PdfBytesEqual("ab", "abc"));
  EXPECT_EQ(PdfEscapeName(QStringLiteral("A B#")), QStringLiteral("A#20B#23"));
  EXPECT_EQ(TpdfString::FromAscii(QStringLiteral("xy"))->Bytes(), QByteArray("xy"));
  EXPECT_EQ(TpdfString::CreateText(QString(QChar(0x20AC)))->Bytes(), QByteArray::fromHex("A0"));
}

// ---------------------------------------------------------------------------------------------
// Typed reads

TEST(PdfDictTest, TypedReadsFallBackToDefaults)
{
  TpdfDict d;
  d.PutName("N", "Page");
  d.PutInt("I", 7);
  d.PutReal("R25", 2.5);
  d.PutReal("R35", 3.5);
  d.PutReal("Big", 1e30);
  d.PutBool("B", true);
  d.PutText("T", QString::fromUtf8("Grüße"));
  d.PutRef("Ref", 4, 0);

  EXPECT_EQ(d.NameValue("N", "x"), "Page");
  // An entry of another kind is treated like a missing one: the caller's default comes back and
  // nothing is raised.
  EXPECT_EQ(d.NameValue("I", "x"), "x");
  EXPECT_EQ(d.IntValue("I", -1), 7);
  // Reals are rounded half to even when read as integers: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(d.IntValue("R25", -1), 2);
  EXPECT_EQ(d.IntValue("R35", -1), 4);
  EXPECT_EQ(d.IntValue("Big", -1), -1);  // does not fit 64 bits
  EXPECT_EQ(d.IntValue("Ref", -1), -1);  // references are not followed
  EXPECT_DOUBLE_EQ(d.NumberValue("R25", 0), 2.5);
  EXPECT_DOUBLE_EQ(d.NumberValue("I", 0), 7);
  EXPECT_DOUBLE_EQ(d.NumberValue("Absent", 9), 9);
  EXPECT_TRUE(d.BoolValue("B", false));
  EXPECT_FALSE(d.BoolValue("I", false));
  EXPECT_EQ(d.TextValue("T", "x"), QString::fromUtf8("Grüße"));
  // Text reads accept a name as well as a string, but not a number.
  EXPECT_EQ(d.TextValue("N", "x"), "Page");
  EXPECT_EQ(d.TextValue("I", "x"), "x");
  EXPECT_FALSE(d.IsType("Page"));
  EXPECT_TRUE(d.IsType(""));
  d.PutName("Type", "Page");
  EXPECT_TRUE(d.IsType("Page"));
  EXPECT_FALSE(d.IsType("page"));
}

TEST(PdfDictTest, PutKeepsPositionAndOwnership)
{
  TpdfDict d;
  d.PutInt("A", 1);
  d.PutInt("B", 2);
  // A borrowed pointer: the dictionary remains the owner, which matters for the next step.
  auto* b = d.Get("B");
  // Putting the stored object again keeps it alive and in place.
  EXPECT_EQ(d.Put("B", std::unique_ptr<TpdfObject>(b)), b);
  EXPECT_EQ(d.Get("B"), b);
  // Replacing the value of an existing key does not move it to the end, so A is still written
  // before B.
  d.PutInt("A", 3);
  EXPECT_EQ(Written(d), "<</A 3/B 2>>");
  EXPECT_EQ(d.GetKey(0), "A");
  EXPECT_EQ(d.IndexOf(QStringLiteral("B")), 1);
  EXPECT_FALSE(d.Has("a"));  // keys are case-sensitive

  // Extract removes the entry and hands its ownership to the caller. A second call finds nothing
  // and returns null, and Remove accepts an absent key silently.
  std::unique_ptr<TpdfObject> a = d.Extract("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(Written(*a), "3");
  EXPECT_EQ(d.Extract("A"), nullptr);
  d.Remove("Absent");
  d.Remove("B");
  EXPECT_EQ(d.Count(), 0);
}

TEST(PdfArrayTest, EditingOperations)
{
  TpdfArray a;
  // The typed helpers return the array so that calls can be chained, whereas Add returns the
  // stored object.
  a.AddInt(1).AddReal(2.5).AddName("N");
  auto* s = a.Add(std::make_unique<TpdfString>(QByteArray("s")));
  // Looks for this very object by address, not for an equal value.
  EXPECT_EQ(a.IndexOf(s), 3);
  EXPECT_EQ(a.IndexOf(nullptr), -1);
  a.Insert(0, std::make_unique<TpdfNull>());
  // Inserting at Count is allowed and appends.
  a.Insert(a.Count(), std::make_unique<TpdfBool>(true));
  EXPECT_EQ(Written(a), "[null 1 2.5 /N (s) true]");
  a.Delete(0);
  a.Put(0, TpdfNumber::CreateInt(9));
  // For a moment two owners hold one object. This works only because Put recognises the object it
  // already stores and does not delete it.
  a.Put(1, std::unique_ptr<TpdfObject>(a.GetItem(1)));  // same object: kept
  // By now the list is [9 2.5 /N (s) true], so position 2 is the name.
  std::unique_ptr<TpdfObject> n = a.Extract(2);
  EXPECT_EQ(Written(*n), "/N");
  EXPECT_EQ(Written(a), "[9 2.5 (s) true]");
  EXPECT_DOUBLE_EQ(a.NumberAt(1, -1), 2.5);
  // NumberAt is lenient where GetItem raises: a string at position 2 and the missing position 99
  // both give the default.
  EXPECT_DOUBLE_EQ(a.NumberAt(2, -1), -1);
  EXPECT_DOUBLE_EQ(a.NumberAt(99, -1), -1);
  EXPECT_EQ(a.GetItem(3)->Kind(), okBool);
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Positions outside a list

struct TRangeCase {
  const char* Name;
  std::function<void(TpdfArray&, TpdfDict&)> Call;
  int Index;
};

class PdfRangeTest : public testing::TestWithParam<TRangeCase> {};

// Each list holds exactly one entry, so 0 is the only readable position. The message must quote
// the offending index, and the wording is part of the check.
TEST_P(PdfRangeTest, RaisesWithGermanMessage)
{
  TpdfArray a;
  a.AddInt(1);
  TpdfDict d;
  d.PutInt("K", 1);
  try {
    GetParam().Call(a, d);
    FAIL() << "no error";
  } catch (const EArgumentOutOfRange& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1).").arg(GetParam().Index));
  }
  // A refused call must leave both lists as they were.
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(d.Count(), 1);
}

// Insert has one more valid position than the other calls, since it may append at 1; that is why
// its failing index is 2.
const TRangeCase kRangeCases[] = {
  {"GetItemNegative", [](TpdfArray& a, TpdfDict&) { a.GetItem(-1); }, -1},
  {"GetItemCount", [](TpdfArray& a, TpdfDict&) { a.GetItem(1); }, 1},
  {"InsertBeyond", [](TpdfArray& a, TpdfDict&) { a.Insert(2, std::make_unique<TpdfNull>()); }, 2},
  {"Delete", [](TpdfArray& a, TpdfDict&) { a.Delete(1); }, 1},
  {"Put", [](TpdfArray& a, TpdfDict&) { a.Put(5, std::make_unique<TpdfNull>()); }, 5},
  {"Extract", [](TpdfArray& a, TpdfDict&) { a.Extract(-3); }, -3},
  {"GetKey", [](TpdfArray&, TpdfDict& d) { d.GetKey(1); }, 1},
  {"GetValueAt", [](TpdfArray&, TpdfDict& d) { d.GetValueAt(-1); }, -1},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfRangeTest, testing::ValuesIn(kRangeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Clone

TEST(PdfCloneTest, DeepAndIndependent)
{
  auto d = std::make_unique<TpdfDict>();
  d->PutReal("R", 1.0);
  d->PutRef("P", 5, 2);
  d->Put("S", Str("x\0", 2, true));
  // The pointer stays usable after the dictionary moves into the stream, because only ownership
  // moves and the array keeps its address.
  auto* arr = d->Put("A", std::make_unique<TpdfArray>());
  arr->AddInt(1).AddName("N");
  TpdfStream s(std::move(d), QByteArray("data"));

  std::unique_ptr<TpdfObject> c = s.Clone();
  const auto* cs = c->As<TpdfStream>();
  ASSERT_TRUE(cs);
  EXPECT_EQ(Written(*cs), Written(s));
  // Equal text is not enough here: the real 1.0 is written as "1", just like an integer.
  EXPECT_FALSE(cs->Dict()->Get("R")->As<TpdfNumber>()->IsInt());  // a real stays real
  // The flag needs its own check as well. One of the two bytes is unprintable, so the string would
  // be written as hex even without it.
  EXPECT_TRUE(cs->Dict()->Get("S")->As<TpdfString>()->Hex());
  // Changes the original after copying, first a nested array and then the dictionary. The copy
  // must still have its two elements and no new key.
  arr->AddInt(2);
  s.Dict()->PutInt("New", 1);
  EXPECT_EQ(cs->Dict()->Get("A")->As<TpdfArray>()->Count(), 2);
  EXPECT_FALSE(cs->Dict()->Has("New"));
  EXPECT_EQ(PdfAs<TpdfArray>(static_cast<TpdfObject*>(nullptr)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Name and key texts

TEST(PdfAtomTest, ShortTextsSharedLongOnesOwned)
{
  // Short texts are shared by every name and key that holds them.
  TpdfName a(QStringLiteral("Type"));
  TpdfName b(QString::fromLatin1("Type"));
  // Compares addresses, not contents: both names, built by different routes, must refer to the
  // same stored text.
  EXPECT_EQ(&a.Value(), &b.Value());

  // Neither a shared nor an owned text borrows the caller's data.
  for (std::u16string text : {std::u16string(u"AtomTestBorrowed"), std::u16string(80, u'B')}) {
    // Makes a real copy before the buffer is altered, so the expected value does not change with
    // it.
    const QString expected = QString::fromStdU16String(text);
    // fromRawData does not copy, so this text still points into the local buffer. Overwriting its
    // first character would show through if the name had kept that pointer. The 16 and 80
    // character samples cover a shared and an owned text.
    const TpdfName fromRaw(QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
    text[0] = u'X';
    EXPECT_EQ(fromRaw.Value(), expected);
  }

  // Both long keys have 71 characters and differ only in the last one, so a comparison that
  // stopped early would confuse them.
  const QString longKey = QString(70, u'K');
  const QString longName = QString(90, u'N') + QChar(0x00E9);
  auto d = std::make_unique<TpdfDict>();
  d->PutName(longKey + u'1', longName);
  d->PutInt(longKey + u'2', 2);
  d->PutInt(QStringLiteral("Short"), 3);
  std::unique_ptr<TpdfObject> copy = d->Clone();
  const std::string written = Written(*d);
  d->Remove(longKey + u'1');  // the entries after it move down
  EXPECT_EQ(d->GetKey(0), longKey + u'2');
  EXPECT_EQ(d->GetKey(1), QStringLiteral("Short"));
  // The source is destroyed before the copy is read, so the copy must hold its long texts itself.
  // It is compared with the text written before the removal.
  d.reset();
  const auto* c = copy->As<TpdfDict>();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->NameValue(longKey + u'1'), longName);
  EXPECT_EQ(Written(*c), written);
}

// ---------------------------------------------------------------------------------------------
// Hooks

QByteArray Upper(const QByteArray& A) { return "ENC:" + A.toUpper(); }

// Runs ASetup to install the hooks, writes the object into memory and returns the bytes. It also
// checks that the position counted by the output equals the number of bytes that arrived, whatever
// the hooks did to their length.
QByteArray WriteWith(const TpdfObject& AObject, const std::function<void(TpdfOutput&)>& ASetup)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  ASetup(out);
  AObject.WriteTo(out);
  EXPECT_EQ(out.Position(), bytes.size());
  return bytes;
}

TEST(PdfOutputTest, SignatureContentsStayUnencrypted)
{
  TpdfDict outer;
  outer.PutText("Contents", "c");
  // ByteRange is what marks this inner dictionary as a signature. The outer one has a Contents
  // entry too, but no ByteRange, so its string is encrypted. Name comes after Contents and shows
  // that encryption is on again.
  auto* sig = outer.Put("V", std::make_unique<TpdfDict>());
  sig->Put("ByteRange", TpdfArray::FromNumbers({0, 1}));
  sig->Put("Contents", Str("ab", 2, true));
  sig->PutText("Name", "n");
  const QByteArray written = WriteWith(outer, [](TpdfOutput& O) { O.SetEncryptString(Upper); });
  EXPECT_EQ(written, "<</Contents (ENC:C)/V <</ByteRange [0 1]/Contents <6162>/Name (ENC:N)>>>>");
}

TEST(PdfOutputTest, HookRestoredAfterError)
{
  TpdfDict sig;
  sig.Put("ByteRange", std::make_unique<TpdfArray>());
  // An array with a reference is used as Contents so that the hook below is called in the middle
  // of writing that entry, while string encryption is suspended.
  auto* contents = sig.Put("Contents", std::make_unique<TpdfArray>());
  contents->Add(std::make_unique<TpdfRef>(1, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  out.SetEncryptString(Upper);
  // Throwing from the reference hook leaves the writer by an exception instead of the normal path.
  out.SetMapRef([](int32_t&, int32_t&) { throw EpdfError("Abbruch"); });
  EXPECT_THROW(sig.WriteTo(out), EpdfError);
  // The suspended hook must be back in place even then, otherwise later strings on this output
  // would be written in plain form.
  EXPECT_TRUE(static_cast<bool>(out.EncryptString()));
}

TEST(PdfOutputTest, StreamHookSetsLength)
{
  TpdfStream s(nullptr, QByteArray("abc"));
  // The length has to be taken after the hook has run: "ENC:" adds four bytes to the three of the
  // data, making 7.
  const QByteArray written = WriteWith(s, [](TpdfOutput& O) { O.SetEncryptStream(Upper); });
  EXPECT_EQ(written, "<</Length 7>>\nstream\nENC:ABC\nendstream");
  // Writing stores the new length in the stream's own dictionary, so it is visible on the object
  // afterwards.
  EXPECT_EQ(s.Dict()->IntValue("Length", 0), 7);
}

TEST(PdfOutputTest, MapRefRenumbers)
{
  TpdfArray a;
  a.Add(std::make_unique<TpdfRef>(3, 0));
  const QByteArray written = WriteWith(a, [](TpdfOutput& O) {
    // The hook receives number and generation by reference and changes them in place; what it
    // leaves there is written.
    O.SetMapRef([](int32_t& N, int32_t& G) {
      N += 100;
      G = 1;
    });
  });
  EXPECT_EQ(written, "[103 1 R]");
  EXPECT_EQ(a.GetItem(0)->As<TpdfRef>()->Num(), 3);  // the object itself is unchanged
}

TEST(PdfOutputTest, RawWritesAndRefusedBytes)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  out.WriteRaw(QString::fromUtf16(u"%\u00E2\u00E3"));
  // Offset 2 and count 3 select "234".
  out.WriteBytes(QByteArray("0123456"), 2, 3);
  out.WriteBytes(QByteArray("x"), 0, 0);
  out.WriteBytes(QByteArray());
  // The literal is split because a hex escape takes every hex digit that follows, and "234" would
  // become part of it.
  EXPECT_EQ(bytes, QByteArray("%\xE2\xE3" "234"));
  // Three raw characters, one byte each, plus three copied bytes; the two empty writes add
  // nothing.
  EXPECT_EQ(out.Position(), 6);

  QByteArray none;
  QBuffer readOnly(&none);
  // A device opened only for reading refuses the write, and the output must report that as an
  // error rather than lose the data silently.
  readOnly.open(QIODevice::ReadOnly);
  TpdfOutput refused(&readOnly);
  try {
    TpdfNull().WriteTo(refused);
    FAIL() << "no error";
  } catch (const EpdfError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Die PDF-Daten konnten nicht geschrieben werden."));
  }
}

}  // namespace
