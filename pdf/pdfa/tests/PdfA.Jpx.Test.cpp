// The JP2 box scan of the validator: channels, authoritative colr boxes, methods, CIEJab and
// bit depths, and boxes that lie about their length.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <gtest/gtest.h>

namespace {

// Writes the most significant byte first, as JP2 length and integer fields need: 16 becomes 00 00
// 00 10. Box, Ihdr, Colr and Jp2 nest on top of it to form the bytes that the case table hands to
// Jp2Problems.
QByteArray Be32(uint32_t AValue)
{
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = char(AValue >> (24 - 8 * i));
  return b;
}

// The length covers itself and the type, hence the 8: an ihdr with 14 content bytes says 22. AType
// must be exactly four characters, so "jP  " needs both blanks.
QByteArray Box(const char* AType, const QByteArray& AContent) { return Be32(uint32_t(8 + AContent.size())) + AType + AContent; }

// ABpc is the bit depth minus one, with the sign in the top bit: 7 means 8 bits, 0x87 signed 8
// bits, 0x25 38 bits.
QByteArray Ihdr(int AComponents, int ABpc)
{
  QByteArray c = Be32(1) + Be32(1);
  c += char(AComponents >> 8);
  c += char(AComponents);
  c += char(ABpc);
  c += QByteArray(3, '\0');
  return Box("ihdr", c);
}

QByteArray Colr(int AMethod, int AApprox, uint32_t AEnum)
{
  QByteArray c;
  c += char(AMethod);
  c += '\0';
  c += char(AApprox);
  c += Be32(AEnum);
  return Box("colr", c);
}

QByteArray Jp2(const QByteArray& AHeaderBoxes) { return Box("jP  ", Be32(0x0D0A870A)) + Box("jp2h", AHeaderBoxes); }

struct TJpxCase {
  const char* Name;
  QByteArray Data;
  bool HasColorSpace;
  uint32_t Problems;
};

class PdfAJpxTest : public testing::TestWithParam<TJpxCase> {};

// The masks are compared whole, so an extra bit fails a case just as a missing one does.
TEST_P(PdfAJpxTest, FindsProblems) { EXPECT_EQ(Jp2Problems(GetParam().Data, GetParam().HasColorSpace), GetParam().Problems); }

// In ShortExtendedLength, length 1 announces an eight-byte length after the type. That says 12,
// less than the 16 bytes this header takes, so all four bits are expected.
const TJpxCase kJpxCases[] = {
    {"Srgb8Bit", Jp2(Ihdr(3, 7) + Colr(1, 0, 16)), false, 0},
    {"SecondColrApprox", Jp2(Ihdr(3, 7) + Colr(1, 0, 16) + Colr(2, 1, 0)), false, 0},
    {"TwoAuthoritativeColr", Jp2(Ihdr(3, 7) + Colr(1, 0, 16) + Colr(2, 0, 0)), false, jpColr},
    {"VendorMethod", Jp2(Ihdr(3, 7) + Colr(4, 0, 0)), false, jpMeth},
    {"VendorMethodWithColorSpace", Jp2(Ihdr(3, 7) + Colr(4, 0, 0)), true, 0},
    {"CieJab", Jp2(Ihdr(3, 7) + Colr(1, 0, 19)), false, jpCieJab},
    {"TwoChannels", Jp2(Ihdr(2, 7) + Colr(1, 0, 16)), false, jpChannels},
    {"Signed8Bit", Jp2(Ihdr(1, 0x87) + Colr(1, 0, 17)), false, 0},
    {"Bits38", Jp2(Ihdr(1, 0x25) + Colr(1, 0, 17)), false, 0},
    {"Bits39", Jp2(Ihdr(1, 0x26) + Colr(1, 0, 17)), false, jpBitDepth},
    {"Bpc255", Jp2(Ihdr(1, 255) + Colr(1, 0, 17)), false, jpBitDepth},
    {"BpccBox", Jp2(Ihdr(3, 7) + Colr(1, 0, 16) + Box("bpcc", "\x07\x07\x07")), false, jpBitDepth},
    {"BareCodestream", QByteArray("\xFF\x4F\xFF\x51", 4) + QByteArray(40, '\0'), true, jpChannels | jpBitDepth},
    {"ShortExtendedLength",
     Box("jP  ", Be32(0x0D0A870A)) + Be32(1) + "jp2h" + Be32(0) + Be32(12) + Ihdr(3, 7) + Colr(1, 0, 16), false,
     jpChannels | jpColr | jpMeth | jpBitDepth},
    {"TooShort", QByteArray(11, 'x'), false, 0},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAJpxTest, testing::ValuesIn(kJpxCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
