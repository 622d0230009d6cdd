#pragma once
// Helpers of the JPEG tests: PNM reading, image comparison, and a builder of small JPEG files
// with chosen headers (one 8 × 8 block per component, DC only).

#include <QByteArray>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct TTestPnm {
  int32_t Width = 0, Height = 0, Channels = 0;
  QByteArray Pixels;
};

// P5 (grey) or P6 (RGB) with maxval 255; an empty result otherwise.
inline TTestPnm TestReadPnm(const QByteArray& AData)
{
  TTestPnm p;
  if (AData.size() < 3 || AData[0] != 'P' || (AData[1] != '5' && AData[1] != '6')) return p;
  qsizetype pos = 2;
  int32_t fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    while (pos < AData.size() && (std::isspace(uchar(AData[pos])) || AData[pos] == '#')) {
      if (AData[pos] == '#') {
        while (pos < AData.size() && AData[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    while (pos < AData.size() && std::isdigit(uchar(AData[pos]))) fields[i] = fields[i] * 10 + (AData[pos++] - '0');
  }
  ++pos;  // the one white-space byte before the samples
  if (fields[2] != 255) return p;
  p.Channels = AData[1] == '5' ? 1 : 3;
  const qsizetype size = qsizetype(fields[0]) * fields[1] * p.Channels;
  if (AData.size() - pos < size) return TTestPnm();
  p.Width = fields[0];
  p.Height = fields[1];
  p.Pixels = AData.mid(pos, size);
  return p;
}

struct TTestDiff {
  int MaxDiff = 0;
  double Psnr = 0;  // dB; 99 for identical images
};

inline TTestDiff TestCompare(const QByteArray& A, const QByteArray& B)
{
  TTestDiff d;
  if (A.size() != B.size() || A.isEmpty()) {
    d.MaxDiff = 256;
    return d;
  }
  double sum = 0;
  for (qsizetype i = 0; i < A.size(); ++i) {
    const int e = std::abs(int(uchar(A[i])) - int(uchar(B[i])));
    d.MaxDiff = std::max(d.MaxDiff, e);
    sum += double(e) * e;
  }
  const double mse = sum / double(A.size());
  d.Psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  return d;
}

// djpeg's conversion of (Adobe-inverted) CMYK to RGB for PNM output.
inline QByteArray TestCmykToRgb(const QByteArray& ACmyk)
{
  QByteArray rgb;
  rgb.reserve(ACmyk.size() / 4 * 3);
  for (qsizetype i = 0; i + 3 < ACmyk.size(); i += 4) {
    const double k = uchar(ACmyk[i + 3]);
    for (int c = 0; c < 3; ++c) rgb.append(char(int(double(uchar(ACmyk[i + c])) * k / 255.0 + 0.5)));
  }
  return rgb;
}

// A small JPEG file: one 8 × 8 block per component with only a DC coefficient; quantisation
// table 0 is all 8, so a DC value d decodes to the sample 128 + d. The Huffman tables are the
// test's own: DC categories 0..11 as four-bit codes, one AC code "0" for end of block.
struct TTestJpegComp {
  int Id;
  int Dc;
  int Sampling = 0x11;
};

struct TTestJpegLayout {
  std::vector<TTestJpegComp> Comps;
  int AdobeTransform = -1;  // -1: no Adobe segment
  int Sof = 0xC0;
  int Precision = 8;
  int Width = 8, Height = 8;
  bool Tables = true;      // DHT segments
  int ScanRepeats = 1;     // the scan, this many times
  QByteArray ExtraScans;   // whole SOS segments with data, after the scans
};

class TTestBits {
public:
  void Put(uint32_t ABits, int ALen)
  {
    for (int i = ALen - 1; i >= 0; --i) {
      FAcc = uint8_t(FAcc << 1 | ((ABits >> i) & 1));
      if (++FCount == 8) Byte();
    }
  }
  QByteArray Done()
  {
    while (FCount != 0) Put(1, 1);
    return FOut;
  }

private:
  void Byte()
  {
    FOut.append(char(FAcc));
    if (FAcc == 0xFF) FOut.append('\0');
    FAcc = 0;
    FCount = 0;
  }
  QByteArray FOut;
  uint8_t FAcc = 0;
  int FCount = 0;
};

inline void TestPutSegment(QByteArray& AOut, int AMarker, const QByteArray& AContent)
{
  AOut.append('\xFF').append(char(AMarker));
  const int len = int(AContent.size()) + 2;
  AOut.append(char(len >> 8)).append(char(len & 0xFF));
  AOut.append(AContent);
}

// The entropy-coded DC values of one block per component.
inline QByteArray TestDcScanData(const std::vector<TTestJpegComp>& AComps)
{
  TTestBits bits;
  for (const TTestJpegComp& c : AComps) {
    const int a = std::abs(c.Dc);
    int n = 0;
    while ((a >> n) != 0) ++n;
    bits.Put(uint32_t(n), 4);
    bits.Put(uint32_t(c.Dc < 0 ? c.Dc - 1 : c.Dc), n);
    bits.Put(0, 1);  // end of block
  }
  return bits.Done();
}

inline QByteArray TestScanSegment(const std::vector<TTestJpegComp>& AComps)
{
  QByteArray sos;
  sos.append(char(AComps.size()));
  for (const TTestJpegComp& c : AComps) sos.append(char(c.Id)).append('\0');
  sos.append('\0').append('\x3F').append('\0');
  QByteArray out;
  TestPutSegment(out, 0xDA, sos);
  out.append(TestDcScanData(AComps));
  return out;
}

inline QByteArray TestBuildJpeg(const TTestJpegLayout& S)
{
  QByteArray out("\xFF\xD8", 2);
  if (S.AdobeTransform >= 0) {
    QByteArray app("Adobe\x00\x64\x00\x00\x00\x00", 11);
    app.append(char(S.AdobeTransform));
    TestPutSegment(out, 0xEE, app);
  }
  TestPutSegment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\x08'));
  QByteArray sof;
  sof.append(char(S.Precision));
  sof.append(char(S.Height >> 8)).append(char(S.Height & 0xFF));
  sof.append(char(S.Width >> 8)).append(char(S.Width & 0xFF));
  sof.append(char(S.Comps.size()));
  for (const TTestJpegComp& c : S.Comps) sof.append(char(c.Id)).append(char(c.Sampling)).append('\0');
  TestPutSegment(out, S.Sof, sof);
  if (S.Tables) {
    QByteArray dc(1, '\x00');
    QByteArray counts(16, '\0');
    counts[3] = 12;
    dc.append(counts);
    for (int i = 0; i < 12; ++i) dc.append(char(i));
    TestPutSegment(out, 0xC4, dc);
    QByteArray ac(1, '\x10');
    QByteArray acCounts(16, '\0');
    acCounts[0] = 1;
    ac.append(acCounts).append('\0');
    TestPutSegment(out, 0xC4, ac);
  }
  for (int i = 0; i < S.ScanRepeats; ++i) out.append(TestScanSegment(S.Comps));
  out.append(S.ExtraScans);
  out.append("\xFF\xD9", 2);
  return out;
}
