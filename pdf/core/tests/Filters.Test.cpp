// Stream filters: the decoders on their own, the filter chain, and qpdf as the decoding oracle
// for streams encoded here and for streams compressed by qpdf.
#include "pdf/core/Folvane.Filters.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include "pdf/core/tests/Document.Test.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

namespace {

// QByteArray::fromHex skips characters that are no hex digits, so the fixtures below can set rows
// and filter bytes apart with spaces.
QByteArray Hex(const char* AHex) { return QByteArray::fromHex(AHex); }

// ---------------------------------------------------------------- encoders for the fixtures

class TBitWriter {
public:
  // Appends the low AWidth bits of ACode, highest bit first, and passes on a byte whenever eight
  // bits have gathered. Put(256, 9) writes the bits 1 0000 0000: the byte 0x80 goes out and a
  // single 0 bit waits for the next call.
  void Put(uint32_t ACode, int AWidth)
  {
    for (int k = AWidth - 1; k >= 0; --k) {
      FAcc = (FAcc << 1) | ((ACode >> k) & 1u);
      if (++FBits == 8) {
        FOut.append(char(FAcc));
        FAcc = 0;
        FBits = 0;
      }
    }
  }
  // Call it once, after the last code: waiting bits move to the top of a final byte with zeros
  // below them, and the accumulator is not reset, so a second call would append that byte again.
  QByteArray Done()
  {
    if (FBits) FOut.append(char(FAcc << (8 - FBits)));
    return FOut;
  }

private:
  QByteArray FOut;
  // Holds the FBits bits not yet written, in its low end; between calls FBits is 0 to 7.
  uint32_t FAcc = 0;
  int FBits = 0;
};

// LZW as the PDF decoders expect it; widths follow the decoder's table, which lags one entry.
QByteArray LzwEncode(const QByteArray& AData, int AEarlyChange)
{
  TBitWriter out;
  std::map<QByteArray, int> dict;
  // encNext is the next code this encoder hands out, decNext the next one the decoder will enter.
  // The decoder can enter a string only when it has seen the code after it, so decNext stays one
  // behind, and the code width has to follow decNext. Both start at 258 because 256 means clear
  // and 257 end.
  int width = 9, encNext = 258, decNext = 258;
  bool first = true;
  auto reset = [&] {
    dict.clear();
    // With all single bytes present, w has a code whenever it is not empty, so the lookups dict[w]
    // below find an entry.
    for (int i = 0; i < 256; ++i) dict[QByteArray(1, char(i))] = i;
    encNext = decNext = 258;
    width = 9;
    first = true;
  };
  // Writes a code at the current width, then advances the model of the decoder. The first code
  // after a clear enters nothing there. With AEarlyChange 1 the width becomes 10 once decNext is
  // 511 (511 + 1 >= 512), which is after the 254th code since the clear; with 0 it happens one
  // code later.
  auto put = [&](int ACode) {
    out.Put(uint32_t(ACode), width);
    if (first) {
      first = false;
      return;
    }
    if (decNext < 4096) ++decNext;
    if (decNext + AEarlyChange >= (1 << width) && width < 12) ++width;
  };
  reset();
  // Clear and end codes go straight to the bit writer: they enter no string, so put() must not
  // count them.
  out.Put(256, 9);
  QByteArray w;
  for (const char c : AData) {
    QByteArray wc = w + c;
    // Greedy match: w grows as long as the table knows it. At the first unknown string the code of
    // w goes out, the longer string gets a new code, and matching starts again at the current
    // byte.
    if (dict.count(wc)) {
      w = wc;
      continue;
    }
    put(dict[w]);
    dict[wc] = encNext++;
    w = QByteArray(1, c);
    // Clearing at 4000 keeps the codes below 4096, so 12 bits suffice. The clear code still has
    // the old width, hence it is written before reset() returns to 9 bits. The single byte in w
    // carries over and is found in the fresh table.
    if (encNext >= 4000) {
      out.Put(256, width);
      reset();
    }
  }
  // w is empty here only for empty input, which yields just the clear and the end code.
  if (!w.isEmpty()) put(dict[w]);
  out.Put(257, width);
  return out.Done();
}

QByteArray RunLengthEncode(const QByteArray& AData)
{
  // A length byte of 0 to 127 announces that many plus one literal bytes, 129 to 255 a repeat of
  // 257 minus the value, and 128 the end.
  QByteArray out;
  int i = 0;
  const int n = int(AData.size());
  while (i < n) {
    int run = 1;
    while (i + run < n && run < 128 && AData[i + run] == AData[i]) ++run;
    // Runs of 2 to 128 bytes give length bytes 255 down to 129, so a run cannot collide with the
    // end marker. Three X become fe 58.
    if (run >= 2) {
      out.append(char(257 - run)).append(AData[i]);
      i += run;
      continue;
    }
    // The next byte is known to differ, so one literal is certain. The literal grows until two
    // equal bytes begin, the data ends or it has 128 bytes. "ABCXXX" gives 02 41 42 43, stopping
    // before the first X, and the next round writes the run.
    int lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && AData[i + lit] == AData[i + lit + 1])) ++lit;
    out.append(char(lit - 1)).append(AData.mid(i, lit));
    i += lit;
  }
  out.append(char(128));
  return out;
}

QByteArray Ascii85Encode(const QByteArray& AData)
{
  QByteArray out;
  for (int i = 0; i < AData.size(); i += 4) {
    // The last group may have one to three bytes; it is filled up with zeros for the arithmetic
    // and written with one digit more than it has bytes. "a" becomes 0x61000000, whose first two
    // digits are 31 and 14, written as "@/".
    const int n = std::min<int>(4, int(AData.size()) - i);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | (k < n ? uint8_t(AData[i + k]) : 0u);
    // The short form stands for four zero bytes, so a shorter group of zeros has to be spelled out
    // in digits or the decoder would return too many bytes.
    if (n == 4 && v == 0) {
      out.append('z');
    } else {
      char d[5];
      // The remainders come out lowest digit first, so the array is filled from its end.
      for (int k = 4; k >= 0; --k) {
        d[k] = char('!' + v % 85);
        v /= 85;
      }
      out.append(d, n + 1);
    }
    // Breaks the line after every 30 groups (i = 116 is the 30th), which also makes the decoder
    // pass over white space.
    if (i % 120 == 116) out.append('\n');
  }
  return out + "~>";
}

// PNG prediction with the row filters 0 to 4 in turn.
QByteArray PngEncode(const QByteArray& ARaw, int ARowBytes, int APixelBytes)
{
  QByteArray out;
  // Stands for the row above the first one, which prediction takes as zeros.
  const QByteArray zero(ARowBytes, '\0');
  // ARaw must consist of whole rows, because the inner loop reads ARowBytes bytes from each row
  // start.
  for (int r = 0; r * ARowBytes < ARaw.size(); ++r) {
    const auto* cur = reinterpret_cast<const uint8_t*>(ARaw.constData() + r * ARowBytes);
    const auto* up = reinterpret_cast<const uint8_t*>(r ? ARaw.constData() + (r - 1) * ARowBytes : zero.constData());
    const int type = r % 5;
    out.append(char(type));
    for (int i = 0; i < ARowBytes; ++i) {
      // Left, above and above left, taken from the unpredicted bytes, since the decoder has
      // restored these by the time it needs them. "Left" means one whole pixel back, and the first
      // pixel of a row has zeros there.
      const int a = i >= APixelBytes ? cur[i - APixelBytes] : 0, b = up[i], c = i >= APixelBytes ? up[i - APixelBytes] : 0;
      int pred = 0;
      if (type == 1) pred = a;
      if (type == 2) pred = b;
      if (type == 3) pred = (a + b) / 2;
      if (type == 4) {
        // Paeth takes the neighbour closest to a + b - c, and the order of the comparisons settles
        // ties: left, then above, then above left. For a = 10, b = 20, c = 10 the estimate is 20,
        // so b is chosen.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256, as does the decoder's addition: 5 predicted as 250 is
      // stored as 11, and 250 + 11 gives 5 again.
      out.append(char(uint8_t(cur[i] - pred)));
    }
  }
  return out;
}

// Reads sample AIndex of a row of samples ABits wide, packed from the highest bit down without
// gaps. In the byte a7 with four bits per sample, sample 0 is 10 and sample 1 is 7.
uint32_t Sample(const QByteArray& ARow, int AIndex, int ABits)
{
  uint32_t v = 0;
  for (int k = 0; k < ABits; ++k) {
    const int b = AIndex * ABits + k;
    v = (v << 1) | ((uint8_t(ARow[b / 8]) >> (7 - b % 8)) & 1u);
  }
  return v;
}

// Counterpart of Sample: stores the low ABits bits of AValue and leaves the neighbouring samples
// in the same bytes as they were.
void SetSample(QByteArray& ARow, int AIndex, int ABits, uint32_t AValue)
{
  for (int k = 0; k < ABits; ++k) {
    const int b = AIndex * ABits + k;
    const uint8_t mask = uint8_t(0x80 >> (b % 8));
    ARow[b / 8] = char((AValue >> (ABits - 1 - k)) & 1u ? uint8_t(ARow[b / 8]) | mask : uint8_t(ARow[b / 8]) & ~mask);
  }
}

// TIFF predictor 2: each sample minus the one Colors samples before it.
QByteArray TiffEncode(const QByteArray& ARaw, int AColors, int ABits, int AColumns)
{
  // Rows start on a byte boundary, so the bits are rounded up: 43 one-bit columns take 6 bytes,
  // the last five bits unused.
  const int rowBytes = (AColumns * AColors * ABits + 7) / 8;
  QByteArray out = ARaw;
  for (int r = 0; r < ARaw.size() / rowBytes; ++r) {
    // The differences are formed from the untouched copy. Reading from dst would subtract samples
    // that have already been replaced.
    const QByteArray src = ARaw.mid(r * rowBytes, rowBytes);
    QByteArray dst = src;
    // The first pixel has no predecessor and stays as it is; each later sample is compared with
    // the same colour of the pixel before it.
    for (int s = AColors; s < AColumns * AColors; ++s) {
      const uint32_t mask = ABits == 16 ? 0xFFFF : (1u << ABits) - 1;
      // Differences wrap within the sample width: with eight bits, 3 after 5 is stored as 254.
      SetSample(dst, s, ABits, (Sample(src, s, ABits) - Sample(src, s - AColors, ABits)) & mask);
    }
    out.replace(r * rowBytes, rowBytes, dst);
  }
  return out;
}

// Varied, partly repetitive bytes: long enough that LZW reaches 12-bit codes and clears.
QByteArray SampleData(int ALength, uint32_t ASeed)
{
  QByteArray r;
  r.reserve(ALength);
  uint32_t x = ASeed;
  while (r.size() < ALength) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes in every run and two
    // calls with equal arguments can serve as input and expectation.
    x = x * 1103515245u + 12345u;
    const int kind = (x >> 16) % 4;
    // One step in four adds a run of up to 39 equal bytes, possibly none; the next adds a line of
    // text, the other two a single byte. The last piece can overshoot, hence the cut on return.
    if (kind == 0) r.append(QByteArray(int((x >> 8) % 40), char(x >> 24)));
    else if (kind == 1) r.append("BT /F1 12 Tf 72 712 Td (Stream filters) Tj ET\n");
    else r.append(char(x >> 20));
  }
  return r.left(ALength);
}

// ---------------------------------------------------------------- a small PDF writer for fixtures

struct TFixtureObject { int Num; std::unique_ptr<TpdfObject> Object; };

// Writes the objects in the given order and a classic table behind them. Numbers must be 1 or
// higher; they may have gaps, which become free entries. ARoot is the number of the catalog.
QByteArray BuildPdf(const std::vector<TFixtureObject>& AObjects, int ARoot)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  // The comment line with four bytes above 127 marks the file as binary for programs that transfer
  // or inspect it.
  out.WriteAscii("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  QMap<int, int64_t> offsets;
  int size = 1;
  for (const auto& o : AObjects) {
    // Taken before "n 0 obj" is written, because a table entry has to point at the object number
    // itself.
    offsets[o.Num] = out.Position();
    out.WriteAscii(QByteArray::number(o.Num).toStdString() + " 0 obj\n");
    o.Object->WriteTo(out);
    out.WriteAscii("\nendobj\n");
    size = std::max(size, o.Num + 1);
  }
  // Position of the word "xref", needed for startxref. The table is built in memory and written
  // later, so the position has to be taken before that.
  const int64_t xref = out.Position();
  // Entries have a fixed length of 20 bytes, including the space before the line feed: ten digits,
  // a space, five digits, a space, the letter, a space and the line feed. Readers compute an
  // entry's place from that length.
  QByteArray table = "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n)
    table += offsets.contains(n) ? QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n"
                                 : QByteArray("0000000000 65535 f \n");
  table += "trailer\n<</Size " + QByteArray::number(size) + "/Root " + QByteArray::number(ARoot) + " 0 R>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
  out.WriteBytes(table);
  return buffer.data();
}

std::unique_ptr<TpdfDict> ParseDict(const char* AText)
{
  TpdfParser parser{QByteArray(AText)};
  auto obj = parser.ParseObject();
  auto* dict = PdfAs<TpdfDict>(obj.get());
  EXPECT_NE(dict, nullptr) << AText;
  // obj and dict point to the same object. Ownership has to leave obj before the new pointer takes
  // it, or the object would be deleted twice.
  obj.release();
  return std::unique_ptr<TpdfDict>(dict);
}

// AData goes in as raw stream data, already encoded to match the filters ADict names; nothing is
// encoded here.
std::unique_ptr<TpdfStream> MakeStream(const QByteArray& ADict, const QByteArray& AData)
{
  return std::make_unique<TpdfStream>(ParseDict(ADict.constData()), AData);
}


// Lets qpdf decode object ANum with all filters it knows. A failed run marks the test as failed
// but returns what qpdf printed, so the caller goes on comparing. Exit code 3, which TestRunQpdf
// accepts, counts as a failure here.
QByteArray QpdfFiltered(const QString& AFile, int ANum)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"),
    {QStringLiteral("--decode-level=all"), QStringLiteral("--show-object=%1").arg(ANum),
     QStringLiteral("--filtered-stream-data"), AFile});
  EXPECT_EQ(r.ExitCode, 0) << "object " << ANum << ": " << r.Stderr.constData();
  return r.Stdout;
}

// Compresses with zlib directly, so that tests can choose the container: AWindowBits 15 writes the
// zlib header and checksum, -15 bare deflate data. Level 0 stores the bytes uncompressed.
QByteArray Deflate(const QByteArray& AData, int ALevel, int AWindowBits)
{
  z_stream z{};
  deflateInit2(&z, ALevel, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper limit for the finished output, so a single call with Z_FINISH has
  // room to complete; total_out then gives the real length.
  QByteArray out(int(deflateBound(&z, uLong(AData.size()))) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData()));
  z.avail_in = uInt(AData.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.truncate(int(z.total_out));
  deflateEnd(&z);
  return out;
}

// ---------------------------------------------------------------- the decoders on their own

enum TDecoder { dHex, d85, dRunLength, dLzw, dLzwEarly0, dPng4x1, dTiff };
// Name becomes part of the test's name and so must be unique and made of letters and digits only.
struct TDecodeCase { const char* Name; TDecoder Decoder; QByteArray Input; QByteArray Expected; };

QByteArray RunDecoder(const TDecodeCase& C)
{
  switch (C.Decoder) {
    case dHex: return PdfAsciiHexDecode(C.Input);
    case d85: return PdfAscii85Decode(C.Input);
    case dRunLength: return PdfRunLengthDecode(C.Input);
    case dLzw: return PdfLzwDecode(C.Input, 1);
    case dLzwEarly0: return PdfLzwDecode(C.Input, 0);
    // Four one-byte columns, so each encoded row is a filter byte and four data bytes. The filter
    // byte decides per row: the cases use filters 0 to 4 and an unknown 7 under the same predictor
    // 12. The TIFF case below has rows of six bytes, three pixels of two colours.
    case dPng4x1: return PdfPredictorDecode(C.Input, 12, 1, 8, 4);
    case dTiff: return PdfPredictorDecode(C.Input, 2, 2, 8, 3);
  }
  return {};
}

// The nine-bit codes 256 45 258 258 65 259 66 257 of the LZW example, packed.
QByteArray LzwCodes(std::initializer_list<int> ACodes)
{
  TBitWriter w;
  // Nine bits suffice for these short lists, which add only a few entries; the width would first
  // change close to 512.
  for (const int c : ACodes) w.Put(uint32_t(c), 9);
  return w.Done();
}

class PdfDecoderTest : public testing::TestWithParam<TDecodeCase> {};
// Compared as hex so that a failure prints readable bytes.
TEST_P(PdfDecoderTest, Decodes) { EXPECT_EQ(RunDecoder(GetParam()).toHex(), GetParam().Expected.toHex()); }

// In LzwStandardExample the first 258 arrives before the decoder has entered it and means the
// previous string plus its own first byte, "--". LzwTruncated keeps 32 bits: three whole codes,
// and the five bits left over are dropped. In PngShortLastRowPadded the missing bytes count as
// zeros, so 05 on top of 01 gives 06 and the rest repeats the row above. TiffTwoColours ends in a
// partial row, which stays unchanged.
const TDecodeCase kDecodeCases[] = {
  {"HexOddDigitPadsLowHalf", dHex, "616", Hex("6160")},
  {"HexIgnoresOtherBytes", dHex, "6 1 x 6 2", Hex("6162")},
  {"HexStopsAtGreaterThan", dHex, "61>62", Hex("61")},
  {"HexMixedCase", dHex, "aBcD", Hex("abcd")},
  {"HexEmpty", dHex, "", QByteArray()},
  {"A85WithPrefix", d85, "<~87cURD]i,\"Ebo7~>", "Hello World"},
  {"A85WithoutPrefixOrEnd", d85, "87cURD]i,\"Ebo7", "Hello World"},
  {"A85WhiteSpace", d85, "87cUR\nD]i,\r\"Eb o7~>", "Hello World"},
  {"A85ZeroGroup", d85, "z@:E^~>", QByteArray("\0\0\0\0abc", 7)},
  {"A85ZInsideGroupIgnored", d85, "87zcURD]i,\"Ebo7~>", "Hello World"},
  {"A85TwoDigitsGiveOneByte", d85, "@/~>", "a"},
  {"A85SingleDigitDropped", d85, "87cURD]i,\"Ebo80@~>", "Hello World!"},
  {"A85GroupOverflowWraps", d85, "uuuuu", Hex("08780ec4") /* 85^5 - 1 modulo 2^32 */},
  {"RunLengthCopyAndRepeat", dRunLength, Hex("02414243fe58"), "ABCXXX"},
  {"RunLength128Ends", dRunLength, Hex("0041800042"), "A"},
  {"RunLengthRepeatWithoutByte", dRunLength, Hex("0041fe"), "A"},
  {"RunLengthShortCopy", dRunLength, Hex("054142"), "AB"},
  {"LzwStandardExample", dLzw, LzwCodes({256, 45, 258, 258, 65, 259, 66, 257}), "-----A---B"},
  {"LzwCodeAboveNextStops", dLzw, LzwCodes({256, 45, 300, 65, 257}), "-"},
  {"LzwFirstCodeAbove257Stops", dLzw, LzwCodes({256, 258, 65, 257}), QByteArray()},
  {"LzwWithoutClear", dLzw, LzwCodes({65, 66, 258, 257}), "ABAB"},
  {"LzwTruncated", dLzw, LzwCodes({256, 45, 258, 258, 65}).left(4), "---"},
  {"LzwEarlyChange0", dLzwEarly0, LzwEncode(QByteArray(3000, 'x') + SampleData(4000, 3), 0),
   QByteArray(3000, 'x') + SampleData(4000, 3)},
  {"LzwEarlyChange1", dLzw, LzwEncode(SampleData(20000, 5), 1), SampleData(20000, 5)},
  {"PngUpAddsRowAbove", dPng4x1, Hex("00 01020304 02 01010101"), Hex("01020304 02030405")},
  {"PngUnknownFilterCopies", dPng4x1, Hex("00 01020304 07 01010101"), Hex("01020304 01010101")},
  {"PngSubAverage", dPng4x1, Hex("01 01010101 03 02020202"), Hex("01020304 02040506")},
  {"PngPaeth", dPng4x1, Hex("00 0a141e28 04 01010101"), Hex("0a141e28 0b151f29")},
  {"PngShortLastRowPadded", dPng4x1, Hex("00 01020304 02 05"), Hex("01020304 06020304")},
  {"TiffTwoColours", dTiff, Hex("010203010201 0a0b"), Hex("010204030604 0a0b")},
};
INSTANTIATE_TEST_SUITE_P(Core, PdfDecoderTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfPredictorDecode, PredictorOneOrLessLeavesData)
{
  const QByteArray data = Hex("0102030405");
  EXPECT_EQ(PdfPredictorDecode(data, 1, 1, 8, 1), data);
  EXPECT_EQ(PdfPredictorDecode(data, -7, 1, 8, 1), data);
  // TIFF with 32 bits per component is not supported: unchanged.
  EXPECT_EQ(PdfPredictorDecode(data, 2, 1, 32, 1), data);
}

TEST(PdfInflate, AbsorbsDamage)
{
  const QByteArray plain = SampleData(50000, 11);
  QByteArray z = Deflate(plain, 6, 15);
  EXPECT_EQ(PdfInflate(z), plain);
  EXPECT_TRUE(PdfInflate(QByteArray()).isEmpty());
  // A wrong Adler-32 still gives all data; a cut gives the part before it.
  QByteArray badSum = z;
  // The Adler-32 sum fills the last four bytes, so flipping bits in the last byte damages the
  // checksum and none of the compressed data.
  badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 0x55);
  EXPECT_EQ(PdfInflate(badSum), plain);
  const QByteArray cut = PdfInflate(z.left(z.size() / 2));
  EXPECT_GT(cut.size(), 0);
  EXPECT_LT(cut.size(), plain.size());
  // Damaged input may shorten the result, but what does come out has to be a true prefix of the
  // data.
  EXPECT_EQ(cut, plain.left(cut.size()));
  // Raw deflate without the zlib header, and trailing garbage.
  EXPECT_EQ(PdfInflate(Deflate(plain, 9, -15)), plain);
  EXPECT_EQ(PdfInflate(z + "garbage after the stream"), plain);
  // Not deflate data at all: whatever zlib produced before its error, often nothing.
  EXPECT_NO_THROW(PdfInflate("this is not deflate data"));
}

TEST(PdfDeflate, WritesTheZlibFormat)
{
  const QByteArray plain = SampleData(100000, 2);
  const QByteArray six = PdfDeflate(plain, 6), nine = PdfDeflate(plain, 9);
  // The first byte names deflate with a 32 KB window; the top bits of the second record the
  // compression level, which is how 6 and 9 can be told apart.
  EXPECT_EQ(six.left(2).toHex(), QByteArray("789c"));
  EXPECT_EQ(nine.left(2).toHex(), QByteArray("78da"));
  EXPECT_EQ(PdfInflate(six), plain);
  EXPECT_EQ(PdfInflate(nine), plain);
  // Header, an empty final block (03 00) and the Adler-32 of no data, which is 1.
  EXPECT_EQ(PdfDeflate(QByteArray(), 6).toHex(), QByteArray("789c030000000001"));
  // zlib's levels end at 9; a level it refuses has to surface as an error, not as empty data.
  EXPECT_THROW(PdfDeflate(plain, 42), EpdfError);
}

// ---------------------------------------------------------------- bombs

TEST(PdfFilterLimits, FlateBombRaises)
{
  const QByteArray bomb = FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/pdf/core/tests/data/filters/flate-bomb-300m.bin"));
  ASSERT_FALSE(bomb.isEmpty());
  const QByteArray once = PdfInflate(bomb);  // the inner layer, about 300 KB
  EXPECT_LT(once.size(), 1000000);
  // Written as try and catch because the message is checked too: the number in it tells which
  // limit was hit.
  try {
    PdfInflate(once);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Entpackte Daten sind zu groß (mehr als 256 MB)."));
  }
  // The same two layers through the filter chain: the first step stays small, the second one
  // exceeds the limit.
  auto stream = MakeStream("<</Filter [/FlateDecode /FlateDecode]>>", bomb);
  EXPECT_THROW(PdfDecodeFilters(stream.get()), EpdfError);
}

TEST(PdfFilterLimits, LzwAndRunLengthBombsRaise)
{
  // LZW: a chain of ever longer runs of one byte, then the longest code again and again.
  TBitWriter w;
  int width = 9, next = 258;
  w.Put(0, 9);
  // Each code is the one the decoder is just about to enter, so it means the previous string plus
  // one more byte: 258 is two bytes long, 4095 is 3839. The width is counted as in LzwEncode with
  // early change 1.
  for (int code = 258; code < 4096; ++code) {
    w.Put(uint32_t(code), width);
    ++next;
    if (next + 1 >= (1 << width) && width < 12) ++width;
  }
  // 80000 times 3839 bytes are about 307 million, beyond the 256 MB limit (268 million), from
  // 120000 bytes of codes.
  for (int i = 0; i < 80000; ++i) w.Put(4095, 12);
  EXPECT_THROW(PdfLzwDecode(w.Done(), 1), EpdfError);

  QByteArray runs;
  // The length byte 0x81 is 129 and repeats 257 - 129 = 128 times; 2.2 million pairs give about
  // 282 million bytes. The explicit length 2 is needed because the second byte is a zero, which
  // would end a C string.
  for (int i = 0; i < 2200000; ++i) runs.append("\x81\x00", 2);  // 128 zero bytes per pair
  EXPECT_THROW(PdfRunLengthDecode(runs), EpdfError);
}

TEST(PdfFilterLimits, LongChainsHaveAWorkBudget)
{
  // Stored deflate blocks keep the size: every step of the chain yields about 96 MB, each
  // below the ceiling, but twelve of them together pass the chain's budget.
  QByteArray data(96 * 1024 * 1024, '\0');
  QByteArray chain = "<</Filter [";
  for (int k = 0; k < 12; ++k) {
    // Each round wraps the previous result, so the last layer is the first to be decoded. The
    // order of the names does not matter here, as they are all the same. Ten steps add up to about
    // 960 MB, eleven to 1056 MB, past the 1024 MB in the message.
    data = Deflate(data, 0, 15);
    chain += "/Fl ";
  }
  auto stream = MakeStream(chain + "]>>", data);
  // Drops this function's hold on about 96 MB before decoding needs memory of its own.
  data.clear();
  try {
    PdfDecodeFilters(stream.get());
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Entpackte Daten sind zu groß (mehr als 1024 MB)."));
  }
}

struct TLimitCase {
  const char* Name;
  const char* Dict;
  int64_t Expected;
};

constexpr int64_t kMiB = 1024 * 1024;

// Width x Height x components x bits, rows in whole bytes, a predictor byte per row and 4 KiB.
constexpr int64_t Declared(int64_t AW, int64_t AH, int64_t AComps, int64_t ABits)
{
  // The first A0 case: 9933 x 3 bytes plus the predictor byte are 29800 per row, times 14043 rows
  // and 4096 more makes 418485496 bytes.
  return ((AW * AComps * ABits + 7) / 8 + 1) * AH + 4096;
}

class PdfStreamDecodeLimitTest : public testing::TestWithParam<TLimitCase> {};

TEST_P(PdfStreamDecodeLimitTest, SizedFromTheImageDictionary)
{
  // The stream has no data at all: the limit must follow from the dictionary alone, before
  // anything is decoded.
  auto stream = MakeStream(GetParam().Dict, QByteArray());
  EXPECT_EQ(PdfStreamDecodeLimit(stream.get()), GetParam().Expected);
}

// 256 MiB is the floor, kept for small images, for streams that are no images and for unusable
// sizes. The other cases declare more than that, or the component and bit counts would not show in
// the result. A mask counts one bit although its dictionary says 8, and DeviceN counts its list of
// names, here two.
const TLimitCase kLimitCases[] = {
    {"NotAnImage", "<</Width 90000 /Height 90000 /ColorSpace /DeviceRGB /BitsPerComponent 8>>", 256 * kMiB},
    {"SmallImage", "<</Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8>>", 256 * kMiB},
    {"A0At300DpiRgb", "<</Subtype /Image /Width 9933 /Height 14043 /ColorSpace /DeviceRGB /BitsPerComponent 8>>",
     Declared(9933, 14043, 3, 8)},
    {"Cmyk16Bit", "<</Subtype /Image /Width 8000 /Height 8000 /ColorSpace /DeviceCMYK /BitsPerComponent 16>>",
     Declared(8000, 8000, 4, 16)},
    {"DeviceN", "<</Subtype /Image /Width 20000 /Height 20000 /ColorSpace [/DeviceN [/A /B] /DeviceCMYK null] "
                "/BitsPerComponent 8>>", Declared(20000, 20000, 2, 8)},
    {"IndexedIsOneComponent", "<</Subtype /Image /Width 20000 /Height 20000 /ColorSpace [/Indexed /DeviceRGB 1 <00>] "
                              "/BitsPerComponent 8>>", Declared(20000, 20000, 1, 8)},
    {"MaskIsOneBit", "<</Subtype /Image /Width 60000 /Height 60000 /ImageMask true /BitsPerComponent 8>>",
     Declared(60000, 60000, 1, 1)},
    {"UnknownSpaceCountsFour", "<</Subtype /Image /Width 10000 /Height 10000 /ColorSpace /Pattern /BPC 8>>",
     Declared(10000, 10000, 4, 8)},
    {"CeilingHolds", "<</Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 16>>",
     kPdfDefaultMaxImageDecodedSize},
    {"HostileNumbers", "<</Subtype /Image /Width 1e300 /Height -5 /ColorSpace /DeviceRGB>>", 256 * kMiB},
};

INSTANTIATE_TEST_SUITE_P(Images, PdfStreamDecodeLimitTest, testing::ValuesIn(kLimitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfFilterLimits, AnImageLargerThanTheFixedCapDecodes)
{
  const QByteArray bomb = FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/pdf/core/tests/data/filters/flate-bomb-300m.bin"));
  ASSERT_FALSE(bomb.isEmpty());
  const QByteArray once = PdfInflate(bomb);  // inflates to about 300 MB of zeros
  // 10240 x 10240 x 3 is 300 MiB, so the declared size lifts the limit above the fixed 256 MB.
  const QByteArray image = "<</Subtype /Image /Width 10240 /Height 10240 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                           "/Filter /FlateDecode>>";
  {
    auto stream = MakeStream(image, once);
    const QByteArray data = PdfDecodeStreamData(stream.get());
    EXPECT_GT(data.size(), 256 * kMiB);
  }
  EXPECT_EQ(PdfDecodeLimit(), kPdfMaxDecodedSize);  // the raised limit ends with the stream
  // The same data in a stream that declares nothing stays under the fixed cap.
  auto plain = MakeStream("<</Filter /FlateDecode>>", once);
  EXPECT_THROW(PdfDecodeStreamData(plain.get()), EpdfError);
  // The ceiling is a setting: below the declared size it wins.
  PdfSetMaxImageDecodedSize(280 * kMiB);
  auto capped = MakeStream(image, once);
  try {
    PdfDecodeStreamData(capped.get());
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    // The message names 280, so the ceiling was applied and not the fixed cap.
    EXPECT_EQ(e.Message(), QStringLiteral("Entpackte Daten sind zu groß (mehr als 280 MB)."));
  }
  // The setting outlives the streams, so it has to be put back or later tests in this process
  // would run with the lower ceiling.
  PdfSetMaxImageDecodedSize(kPdfDefaultMaxImageDecodedSize);
}

TEST(PdfFilterLimits, HugeRowsRaiseInsteadOfAllocating)
{
  const QByteArray data = Hex("0001020304050607");
  EXPECT_THROW(PdfPredictorDecode(data, 12, 1, 8, 2000000000), EpdfError);
  // The product of the three values does not even fit in 64 bits, so the row size must be checked
  // without first being computed by a plain multiplication.
  EXPECT_THROW(PdfPredictorDecode(data, 15, INT32_MAX, INT32_MAX, INT32_MAX), EpdfError);
  // TIFF prediction changes whole rows only: none here, so nothing to allocate.
  EXPECT_EQ(PdfPredictorDecode(data, 2, INT32_MAX, INT32_MAX, INT32_MAX), data);
  EXPECT_TRUE(PdfPredictorDecode(QByteArray(), 12, INT32_MAX, 8, INT32_MAX).isEmpty());
}

// ---------------------------------------------------------------- the chain

TEST(PdfDecodeFilters, StopsAtTheFirstImageFilter)
{
  const QByteArray plain = "image bytes";
  // The parameters run parallel to the filters: null belongs to FlateDecode, the dictionary to
  // DCTDecode.
  auto s = MakeStream("<</Filter [/FlateDecode /DCTDecode] /DecodeParms [null <</ColorTransform 0>>]>>", PdfDeflate(plain, 6));
  const TpdfDecodeResult r = PdfDecodeFilters(s.get());
  EXPECT_EQ(r.Data, plain);
  EXPECT_EQ(r.ImageFilter, QStringLiteral("DCTDecode"));
  ASSERT_NE(r.ImageParams, nullptr);
  EXPECT_EQ(r.ImageParams->IntValue(u"ColorTransform", -1), 0);
  // The result points into the stream's own dictionary and is no copy, so it must not be used
  // after the stream is gone.
  EXPECT_EQ(r.ImageParams, PdfAs<TpdfDict>(PdfAs<TpdfArray>(s->Dict()->Get(u"DecodeParms"))->GetItem(1)));
}

struct TChainCase { const char* Name; const char* Dict; QByteArray Data; QByteArray Expected; const char* ImageFilter; };
class PdfChainTest : public testing::TestWithParam<TChainCase> {};

TEST_P(PdfChainTest, Decodes)
{
  auto s = MakeStream(GetParam().Dict, GetParam().Data);
  // Kept to show that decoding returns new data and leaves the stream's encoded bytes alone.
  const QByteArray before = s->Data();
  const TpdfDecodeResult r = PdfDecodeFilters(s.get());
  EXPECT_EQ(r.Data, GetParam().Expected);
  EXPECT_EQ(r.ImageFilter, QString::fromLatin1(GetParam().ImageFilter));
  EXPECT_EQ(s->Data(), before);
}

// Filters are applied from left to right, so in Abbreviations the innermost encoder, LZW, matches
// the last name. The predictor cases hold two rows of a filter byte and two columns: 01 02 is
// copied, then 01 01 is added to it, giving 02 03. In ImageFilterAfterHex the chain ends at
// CCITTFaxDecode, and the FlateDecode behind it is not applied.
const TChainCase kChainCases[] = {
  {"CryptPassedOver", "<</Filter [/Crypt /FlateDecode]>>", PdfDeflate("abc", 6), "abc", ""},
  {"UnknownNameStops", "<</Filter /Foo>>", "raw", "raw", "Foo"},
  {"AbbreviationsViaF", "<</F /AHx>>", "616263>", "abc", ""},
  {"FilterWinsOverF", "<</Filter /AHx /F /A85>>", "6162>", "ab", ""},
  {"Abbreviations", "<</Filter [/A85 /Fl /RL /LZW]>>", Ascii85Encode(PdfDeflate(RunLengthEncode(LzwEncode("abcabc", 1)), 6)),
   "abcabc", ""},
  {"NonNameItemPassedOver", "<</Filter [1 /AHx]>>", "41>", "A", ""},
  {"FilterNotNameOrArray", "<</Filter 5>>", "same", "same", ""},
  {"ParamsDictForOneFilter", "<</Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 2>>>>",
   PdfDeflate(Hex("000102 020101"), 6), Hex("01020203"), ""},
  {"DPAbbreviation", "<</Filter /FlateDecode /DP <</Predictor 12 /Columns 2>>>>", PdfDeflate(Hex("000102 020101"), 6),
   Hex("01020203"), ""},
  {"LzwParamsEarlyChange0", "<</Filter /LZWDecode /DecodeParms <</EarlyChange 0>>>>", LzwEncode(SampleData(5000, 8), 0),
   SampleData(5000, 8), ""},
  {"ImageFilterAfterHex", "<</Filter [/AHx /CCITTFaxDecode /FlateDecode]>>", "4142>", "AB", "CCITTFaxDecode"},
  {"NoFilter", "<<>>", "as is", "as is", ""},
};
INSTANTIATE_TEST_SUITE_P(Core, PdfChainTest, testing::ValuesIn(kChainCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfDecodeFilters, ResolvesIndirectFiltersAndParameters)
{
  // Filter, its items and the parameters may be references; the resolve function follows them.
  TpdfName flate(QStringLiteral("FlateDecode"));
  TpdfArray filters;
  filters.Add(std::make_unique<TpdfRef>(11, 0));
  auto params = ParseDict("<</Predictor 12 /Columns 2>>");
  // Plain pointers to the locals above, which own the objects and must outlive the decoding.
  std::map<int, TpdfObject*> objects{{10, &filters}, {11, &flate}, {12, params.get()}};
  int calls = 0;
  // Called with direct objects as well as references, so anything that is no reference has to be
  // handed back unchanged.
  TpdfResolveFunc resolve = [&](TpdfObject* AObject) -> TpdfObject* {
    ++calls;
    const auto* ref = PdfAs<TpdfRef>(AObject);
    return ref ? objects.at(ref->Num()) : AObject;
  };
  // Two hops for the filter: 10 is the array, whose item 11 is the name. The parameters are a
  // direct array with a reference inside.
  auto s = MakeStream("<</Filter 10 0 R /DecodeParms [12 0 R]>>", PdfDeflate(Hex("000102 020101"), 6));
  EXPECT_EQ(PdfDecodeFilters(s.get(), resolve).Data, Hex("01020203"));
  EXPECT_GT(calls, 0);
  // Without the function references are no filters.
  EXPECT_EQ(PdfDecodeStreamData(s.get()), s->Data());
  // An error of the function passes through.
  TpdfResolveFunc failing = [](TpdfObject*) -> TpdfObject* { throw EpdfError(QStringLiteral("kaputt")); };
  // The decoders absorb much damage in the data, but an error raised while resolving must not be
  // taken for that.
  EXPECT_THROW(PdfDecodeFilters(s.get(), failing), EpdfError);
}

TEST(PdfSetStreamData, ReplacesDataAndFilters)
{
  // Starts with entries that describe the old data. The checks pin down which of them go
  // (DecodeParms, DL) and which stay (F, DP).
  auto s = MakeStream("<</Filter [/LZWDecode] /DecodeParms <</EarlyChange 0>> /DL 5 /F /AHx /DP <<>> /Length 3>>", "old");
  const QByteArray plain = SampleData(10000, 4);
  PdfSetStreamData(s.get(), plain, true);
  EXPECT_EQ(s->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
  EXPECT_FALSE(s->Dict()->Has(u"DecodeParms"));
  EXPECT_FALSE(s->Dict()->Has(u"DL"));
  EXPECT_TRUE(s->Dict()->Has(u"F"));
  EXPECT_TRUE(s->Dict()->Has(u"DP"));
  // Length has to count the encoded bytes, not the plain ones.
  EXPECT_EQ(s->Dict()->IntValue(u"Length"), s->Data().size());
  EXPECT_EQ(s->Data(), PdfDeflate(plain, 6));
  EXPECT_EQ(PdfInflate(s->Data()), plain);

  // Without compression the Filter set by the call before must disappear, or readers would try to
  // inflate plain bytes.
  PdfSetStreamData(s.get(), "plain", false);
  EXPECT_FALSE(s->Dict()->Has(u"Filter"));
  EXPECT_EQ(s->Data(), QByteArray("plain"));
  EXPECT_EQ(s->Dict()->IntValue(u"Length"), 5);
}

// ---------------------------------------------------------------- qpdf as the oracle

struct TOracleStream { const char* Name; QByteArray Plain; QByteArray Encoded; QByteArray Dict; };

// Each entry holds the plain bytes, the same bytes encoded by the helpers above, and a dictionary
// left open: the caller appends the closing ">>".
std::vector<TOracleStream> OracleStreams()
{
  std::vector<TOracleStream> r;
  const QByteArray text = SampleData(30000, 21);
  r.push_back({"Lzw", text, LzwEncode(text, 1), "<</Filter /LZWDecode"});
  r.push_back({"LzwEarlyChange0", text, LzwEncode(text, 0), "<</Filter /LZWDecode /DecodeParms <</EarlyChange 0>>"});
  r.push_back({"Ascii85", text, Ascii85Encode(text), "<</Filter /ASCII85Decode"});
  // Ten groups written in the short form for zeros, then an ordinary one.
  r.push_back({"Ascii85Zeros", QByteArray(40, '\0') + "tail", Ascii85Encode(QByteArray(40, '\0') + "tail"),
               "<</Filter /ASCII85Decode"});
  r.push_back({"AsciiHex", text.left(3001), text.left(3001).toHex(' ') + ">", "<</Filter /ASCIIHexDecode"});
  r.push_back({"RunLength", text, RunLengthEncode(text), "<</Filter /RunLengthDecode"});
  r.push_back({"Chain85Flate", text, Ascii85Encode(PdfDeflate(text, 9)), "<</Filter [/ASCII85Decode /FlateDecode]"});
  r.push_back({"Deflate", text, PdfDeflate(text, 6), "<</Filter /FlateDecode"});

  struct TImage { const char* Name; int Predictor, Colors, Bits, Columns, Rows; };
  // Sizes chosen so that several rows do not end on a byte boundary. PngEncode runs through all
  // five row filters whatever the predictor says; the numbers 10 to 15 just announce PNG rows.
  const TImage images[] = {
    {"Png8Rgb", 15, 3, 8, 37, 23}, {"Png16", 12, 2, 16, 9, 17}, {"Png1Bit", 10, 1, 1, 50, 12},
    {"Png4Bit", 11, 3, 4, 7, 11}, {"Tiff8", 2, 3, 8, 20, 9}, {"Tiff16", 2, 2, 16, 11, 5},
    {"Tiff1Bit", 2, 1, 1, 43, 6}, {"Tiff2Bit", 2, 2, 2, 13, 6}, {"Tiff4Bit", 2, 3, 4, 9, 6},
  };
  for (const TImage& im : images) {
    const int rowBytes = (im.Columns * im.Colors * im.Bits + 7) / 8;
    QByteArray raw = SampleData(rowBytes * im.Rows, uint32_t(im.Columns * 7 + im.Bits));
    // Padding bits at the end of a row carry nothing; qpdf writes them as zeros.
    const int rowBits = im.Columns * im.Colors * im.Bits;
    // Clears the unused low bits of each row's last byte. 50 one-bit columns leave 2 used bits in
    // the seventh byte, so the mask is c0. Left as random bits they would make the comparison with
    // qpdf fail.
    if (rowBits % 8)
      for (int row = 0; row < im.Rows; ++row) raw[row * rowBytes + rowBytes - 1] &= char(0xFF << (8 - rowBits % 8));
    // PNG filters look back by whole bytes: three colours of 4 bits are 12 bits and count as 2
    // bytes, and a one-bit pixel counts as 1.
    const QByteArray predicted = im.Predictor == 2 ? TiffEncode(raw, im.Colors, im.Bits, im.Columns)
                                                   : PngEncode(raw, rowBytes, std::max(1, (im.Colors * im.Bits + 7) / 8));
    const QByteArray parms = QStringLiteral("/DecodeParms <</Predictor %1 /Colors %2 /BitsPerComponent %3 /Columns %4>>")
                               .arg(im.Predictor).arg(im.Colors).arg(im.Bits).arg(im.Columns).toLatin1();
    r.push_back({im.Name, raw, PdfDeflate(predicted, 6), "<</Filter /FlateDecode " + parms});
  }
  const int lzwRow = 3 * 16;
  const QByteArray lzwRaw = SampleData(lzwRow * 10, 77);
  // Prediction comes before compression when encoding, so the decoder first undoes LZW and then
  // the prediction. The dictionary gives no bit depth, which means 8.
  r.push_back({"LzwPng", lzwRaw, LzwEncode(PngEncode(lzwRaw, lzwRow, 3), 1),
               "<</Filter /LZWDecode /DecodeParms <</Predictor 14 /Colors 3 /Columns 16>>"});
  return r;
}

TEST(PdfFiltersOracle, DecodesWhatQpdfDecodes)
{
  FV_REQUIRE_TOOL("qpdf");
  const std::vector<TOracleStream> streams = OracleStreams();
  std::vector<TFixtureObject> objects;
  // The smallest frame qpdf accepts: a catalog and an empty page tree. The streams follow from
  // number 3 on and are asked for by number.
  objects.push_back({1, ParseDict("<</Type /Catalog /Pages 2 0 R>>")});
  objects.push_back({2, ParseDict("<</Type /Pages /Kids [] /Count 0>>")});
  for (size_t i = 0; i < streams.size(); ++i)
    objects.push_back({int(3 + i), MakeStream((streams[i].Dict + ">>").constData(), streams[i].Encoded)});
  const QString file = FvTestTempDir() + QStringLiteral("/filters.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, BuildPdf(objects, 1)));

  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(streams[i].Name);
    // Two objects precede the streams, so stream i is at index i + 2 and has the number i + 3.
    auto* stream = PdfAs<TpdfStream>(objects[i + 2].Object.get());
    const QByteArray ours = PdfDecodeStreamData(stream);
    // The first comparison finds a decoder that does not undo our encoder; the second finds a
    // mistake both of them share.
    EXPECT_EQ(ours, streams[i].Plain);
    EXPECT_EQ(ours, QpdfFiltered(file, int(3 + i)));
  }
  QDir(QFileInfo(file).path()).removeRecursively();
}

TEST(PdfFiltersOracle, DecodesStreamsThatQpdfCompressed)
{
  FV_REQUIRE_TOOL("qpdf");
  // Plain streams, tagged so they can be found after qpdf renumbers the objects.
  std::vector<QByteArray> plains = {"BT /F1 12 Tf (Hallo) Tj ET\n", SampleData(300000, 99), QByteArray(100000, '\0'),
                                    QByteArray(1, 'x')};
  std::vector<TFixtureObject> objects;
  // The catalog refers to the streams, or qpdf would drop them.
  objects.push_back({1, ParseDict("<</Type /Catalog /Pages 2 0 R /Streams [3 0 R 4 0 R 5 0 R 6 0 R]>>")});
  objects.push_back({2, ParseDict("<</Type /Pages /Kids [] /Count 0>>")});
  // The tag is the index into plains, by which a stream is recognised under its new number.
  for (size_t i = 0; i < plains.size(); ++i)
    objects.push_back({int(3 + i), MakeStream(QByteArray("<</Tag " + QByteArray::number(qulonglong(i)) + ">>").constData(), plains[i])});
  const QString dir = FvTestTempDir();
  const QString in = dir + QStringLiteral("/plain.pdf"), out = dir + QStringLiteral("/flate.pdf");
  ASSERT_TRUE(FvTestWriteFile(in, BuildPdf(objects, 1)));
  // With object streams the catalog and other plain objects move into a compressed stream and the
  // table becomes a cross-reference stream. Streams themselves cannot be packed and stay at the
  // top level, where TestParseAllObjects finds them.
  const TFvToolResult run = FvTestRunTool(QStringLiteral("qpdf"),
    {QStringLiteral("--compress-streams=y"), QStringLiteral("--decode-level=none"),
     QStringLiteral("--object-streams=generate"), in, out});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr.constData();

  int tagged = 0, xrefStreams = 0;
  for (auto& [num, obj] : TestParseAllObjects(FvTestReadFile(out))) {
    auto* stream = PdfAs<TpdfStream>(obj.get());
    if (!stream) continue;
    SCOPED_TRACE(num);
    const QByteArray ours = PdfDecodeStreamData(stream);
    // Covers every stream in the file, including the object and cross-reference streams qpdf made
    // itself, for which there are no plain bytes to compare with.
    EXPECT_EQ(ours, QpdfFiltered(out, num));
    if (stream->Dict()->IsType(u"XRef")) {
      ++xrefStreams;
      EXPECT_TRUE(stream->Dict()->Has(u"DecodeParms"));  // qpdf predicts cross-reference rows
    } else if (stream->Dict()->Has(u"Tag")) {
      EXPECT_EQ(stream->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
      EXPECT_EQ(ours, plains.at(size_t(stream->Dict()->IntValue(u"Tag"))));
      ++tagged;
    }
  }
  // Guards against a loop that passes because it found nothing to check.
  EXPECT_EQ(tagged, int(plains.size()));
  EXPECT_EQ(xrefStreams, 1);
  QDir(dir).removeRecursively();
}

}  // namespace
