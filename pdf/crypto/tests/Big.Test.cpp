// TpdfBig: the edge cases of conversion and arithmetic, and a table of random operands up to
// 8,192 bits (with divisions through Algorithm D's add-back step) that python3 answers.
#include "pdf/crypto/Folvane.CryptoBig.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

TpdfBig H(const char* AHex) { return TpdfBig::FromHex(QString::fromLatin1(AHex)); }

// The fallback text differs from the messages expected below, so a missing exception fails the
// comparison and is readable in the output.
QString Message(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EpdfCrypto& e) {
    return e.Message();
  }
  return QStringLiteral("(nothing raised)");
}

TEST(CryptoBig, BytesAndHex)
{
  // The length is passed along because a QByteArray made from a bare C string would end at the
  // first zero byte.
  EXPECT_EQ(TpdfBig::FromBytes(QByteArray("\0\0\1", 3)), TpdfBig::One());
  EXPECT_TRUE(TpdfBig::FromBytes(QByteArray()).IsZero());
  // Zero is stored with no limbs at all, and leading zero bytes must not leave empty limbs behind.
  EXPECT_TRUE(TpdfBig::FromBytes(QByteArray("\0\0", 2)).FL.empty());
  EXPECT_EQ(TpdfBig::One().ToBytes(4), QByteArray("\0\0\0\1", 4));
  // Zero still gives one byte, even for a requested length of 0.
  EXPECT_EQ(TpdfBig::Zero().ToBytes(0), QByteArray(1, '\0'));
  EXPECT_EQ(TpdfBig::Zero().ToHex(), QStringLiteral("00"));
  EXPECT_EQ(TpdfBig::FromInt(255).ToHex(), QStringLiteral("FF"));
  // With -1 the result has its natural length: 65536 is 01 00 00. The next row asks for two bytes,
  // which cannot hold it, and that raises instead of cutting the number.
  EXPECT_EQ(TpdfBig::FromInt(65536).ToBytes(-1), QByteArray("\1\0\0", 3));
  EXPECT_EQ(Message([] { TpdfBig::FromInt(65536).ToBytes(2); }), QStringLiteral("Zahl zu groß für die Ausgabelänge."));
  // Colons and spaces between digits are skipped, and an odd number of digits is read as if a 0
  // stood in front.
  EXPECT_EQ(H("1:ab").ToUInt64(), 0x1ABu);
  EXPECT_EQ(H("01 AB"), H("01AB"));
  EXPECT_TRUE(H("").IsZero());
  EXPECT_THROW(H("0G"), Exception);
  // Reads three bytes from offset 1, so the AA before them and the BB after them must not show in
  // the value.
  EXPECT_EQ(TpdfBig::FromBytes(QByteArray("\xAA\x01\x02\x03\xBB", 5), 1, 3).ToUInt64(), 0x010203u);
  // ToUInt64 gives the low 64 bits and drops the rest: 2^64 + 5 becomes 5.
  EXPECT_EQ((TpdfBig::One().ShiftLeft(64) + TpdfBig::FromInt(5)).ToUInt64(), 5u);
  // Two limbs for 2^63, and not one, shows that a 64-bit value is spread over smaller limbs.
  EXPECT_EQ(TpdfBig::FromInt(uint64_t(1) << 63).FL.size(), 2u);
}

TEST(CryptoBig, BitsAndShifts)
{
  const TpdfBig p32 = TpdfBig::One().ShiftLeft(32);
  EXPECT_TRUE(p32.TestBit(32));
  // A bit beyond the stored limbs reads as 0.
  EXPECT_FALSE(p32.TestBit(64));
  EXPECT_FALSE(p32.TestBit(31));
  EXPECT_EQ(p32.BitLength(), 33);
  EXPECT_EQ(p32.ByteLength(), 5);
  EXPECT_EQ(TpdfBig::Zero().BitLength(), 0);
  EXPECT_EQ(p32.ShiftRight(32), TpdfBig::One());
  EXPECT_TRUE(p32.ShiftRight(64).IsZero());
  // Four bits are one hex digit, so the result can be read off the text, while the bits still have
  // to cross limb borders. The shift by 36 below adds nine zeros.
  EXPECT_EQ(H("123456789ABCDEF0123").ShiftRight(4), H("123456789ABCDEF012"));
  EXPECT_EQ(H("123456789ABCDEF0123").ShiftLeft(36), H("123456789ABCDEF0123000000000"));
  EXPECT_TRUE(TpdfBig::Zero().ShiftLeft(100).IsZero());
  EXPECT_FALSE(TpdfBig::Zero().IsOdd());
}

TEST(CryptoBig, ArithmeticEdges)
{
  EXPECT_TRUE((TpdfBig::FromInt(5) - TpdfBig::FromInt(5)).FL.empty());
  // The type has no negative values, so a difference below zero raises.
  EXPECT_EQ(Message([] { TpdfBig::FromInt(4) - TpdfBig::FromInt(5); }), QStringLiteral("Negative Differenz."));
  TpdfBig q, r;
  EXPECT_EQ(Message([&] { TpdfBig::DivMod(TpdfBig::FromInt(7), TpdfBig::Zero(), q, r); }),
            QStringLiteral("Division durch null."));
  // With a dividend below the divisor, the quotient is zero and the dividend comes back as the
  // remainder.
  TpdfBig::DivMod(TpdfBig::FromInt(3), TpdfBig::FromInt(7), q, r);
  EXPECT_TRUE(q.IsZero());
  EXPECT_EQ(r, TpdfBig::FromInt(3));
  // Divisor whose top limb already has its high bit set (no normalising shift).
  const TpdfBig d = H("80000000FFFFFFFF00000001");
  // 42 is smaller than d, so dividing this sum by d must return exactly the factor and 42.
  const TpdfBig a = d * H("FFFFFFFFFFFFFFFF1234") + H("42");
  TpdfBig::DivMod(a, d, q, r);
  EXPECT_EQ(q, H("FFFFFFFFFFFFFFFF1234"));
  EXPECT_EQ(r, H("42"));
  // Modulo 1 the result is 0 even for exponent 0, so returning 1 early for that exponent would be
  // wrong here.
  EXPECT_TRUE(TpdfBig::FromInt(5).ModPow(TpdfBig::Zero(), TpdfBig::One()).IsZero());
  EXPECT_EQ(TpdfBig::FromInt(5).ModPow(TpdfBig::Zero(), TpdfBig::FromInt(7)), TpdfBig::One());
  EXPECT_EQ(Message([] { TpdfBig::FromInt(5).ModPow(TpdfBig::One(), TpdfBig::Zero()); }),
            QStringLiteral("Division durch null."));
  // 3 * 5 = 15 = 2 * 7 + 1, so 5 is the inverse. 2 has none modulo 4, because they share the
  // factor 2.
  EXPECT_EQ(TpdfBig::FromInt(3).ModInverse(TpdfBig::FromInt(7)), TpdfBig::FromInt(5));
  EXPECT_EQ(Message([] { TpdfBig::FromInt(2).ModInverse(TpdfBig::FromInt(4)); }),
            QStringLiteral("Kein Inverses vorhanden."));
  EXPECT_EQ(TpdfBig::ModAdd(TpdfBig::FromInt(5), TpdfBig::FromInt(4), TpdfBig::FromInt(7)), TpdfBig::FromInt(2));
  // 2 - 5 is -3, and 7 is added to give 4. ModSub has to handle this itself, as the minus operator
  // would raise.
  EXPECT_EQ(TpdfBig::ModSub(TpdfBig::FromInt(2), TpdfBig::FromInt(5), TpdfBig::FromInt(7)), TpdfBig::FromInt(4));
  EXPECT_EQ(TpdfBig::ModMul(TpdfBig::FromInt(5), TpdfBig::FromInt(4), TpdfBig::FromInt(7)), TpdfBig::FromInt(6));
  EXPECT_EQ(TpdfBig::Gcd(TpdfBig::FromInt(12), TpdfBig::Zero()), TpdfBig::FromInt(12));
}

// Every row of the table python3 writes must come out the same here.
TEST(CryptoBig, EqualsPythonIntegers)
{
  FV_REQUIRE_TOOL("python3");
  const TFvToolResult run = FvTestRunTool(QStringLiteral("python3"),
      {QStringLiteral(FV_SOURCE_DIR "/pdf/crypto/tests/data/bigtable.py")});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
  const QList<QByteArray> lines = run.Stdout.trimmed().split('\n');
  ASSERT_GT(lines.size(), 200);
  int divisions = 0;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> f = line.split(' ');
    QList<TpdfBig> v;
    // A row is an operation name followed by hex numbers, operands first and results last. The
    // loop starts at 1, so v[0] is the first operand.
    for (qsizetype i = 1; i < f.size(); ++i) v.append(TpdfBig::FromHex(QString::fromLatin1(f[i])));
    const std::string op = f[0].toStdString();
    SCOPED_TRACE(line.left(120).toStdString());
    if (op == "add") EXPECT_EQ((v[0] + v[1]).ToHex(), v[2].ToHex());
    else if (op == "sub") EXPECT_EQ((v[0] - v[1]).ToHex(), v[2].ToHex());
    else if (op == "mul") EXPECT_EQ((v[0] * v[1]).ToHex(), v[2].ToHex());
    else if (op == "gcd") EXPECT_EQ(TpdfBig::Gcd(v[0], v[1]).ToHex(), v[2].ToHex());
    else if (op == "modinv") EXPECT_EQ(v[0].ModInverse(v[1]).ToHex(), v[2].ToHex());
    else if (op == "modpow") EXPECT_EQ(v[0].ModPow(v[1], v[2]).ToHex(), v[3].ToHex());
    else if (op == "divmod") {
      TpdfBig q, r;
      TpdfBig::DivMod(v[0], v[1], q, r);
      EXPECT_EQ(q.ToHex(), v[2].ToHex());
      EXPECT_EQ(r.ToHex(), v[3].ToHex());
      ++divisions;
    } else {
      // An operation the chain does not know fails the test, so a new kind of row in the script
      // cannot go unchecked.
      ADD_FAILURE() << "unknown row " << op;
    }
  }
  // Keeps the test from passing when the table has lost most of its division rows.
  EXPECT_GE(divisions, 40);
}

} // namespace
