// Code page 1252 against iconv's table, both ways; the undefined bytes and unmappable text.
#include "platform/rtl/FvRtl.Codepage.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The bytes Windows-1252 leaves unassigned: the iconv comparison skips them, the second test
// covers them.
const unsigned char kUndefined[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

bool IsUndefined(int AByte)
{
  for (unsigned char u : kUndefined)
    if (u == AByte) return true;
  return false;
}

}  // namespace

TEST(FvCodepage, EveryDefinedByteEqualsIconv)
{
  FV_REQUIRE_TOOL("iconv");
  QByteArray bytes;
  // Starts at 1, so the zero byte is left out; 255 - 5 = 250 bytes reach iconv.
  for (int b = 1; b < 256; ++b)
    if (!IsUndefined(b)) bytes.append(char(b));
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("WINDOWS-1252"), QStringLiteral("-t"), QStringLiteral("UTF-8")}, bytes);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QString expected = QString::fromUtf8(r.Stdout);
  EXPECT_EQ(FvAnsiToString(bytes), expected);
  EXPECT_EQ(FvStringToAnsi(expected), bytes);
}

TEST(FvCodepage, UndefinedBytesAndUnmappableText)
{
  for (unsigned char u : kUndefined) {
    const QByteArray b(1, char(u));
    // An undefined byte becomes the character of the same number, 0x81 to U+0081, and returns
    // unchanged.
    EXPECT_EQ(FvAnsiToString(b), QString(QChar(char16_t(u))));
    EXPECT_EQ(FvStringToAnsi(FvAnsiToString(b)), b);
  }
  // U+0100 has no byte and becomes '?'; the euro sign has one, 0x80.
  EXPECT_EQ(FvStringToAnsi(QStringLiteral("a\u0100\u20ACz")), QByteArray("a?\x80z"));
  // One '?' per UTF-16 unit: this character is a surrogate pair.
  EXPECT_EQ(FvStringToAnsi(QStringLiteral("\U0001F600")), QByteArray("??"));
  EXPECT_EQ(FvAnsiToString(QByteArray("-----BEGIN X-----")), QStringLiteral("-----BEGIN X-----"));
}
