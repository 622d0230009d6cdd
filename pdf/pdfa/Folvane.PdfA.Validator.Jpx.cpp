// The validator's JPEG 2000 rules: the JP2 boxes of a JPXDecode image must name their colour
// unambiguously (channels, one authoritative colr box of an allowed method, no CIEJab, one
// valid bit depth). Only the box structure is read; the image is not decoded.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"

namespace {

// JP2 boxes nest a few levels at most (jp2h holds ihdr and colr).
constexpr int32_t kMaxBoxDepth = 4;

// What one walk found. The defaults stand for "not seen" and fail the later tests: without an ihdr
// box, Components 0 and BitDepth -1 are both reported.
struct TJp2Scan {
  int32_t Components = 0;
  int32_t BitDepth = -1;
  bool Bpcc = false;
  int32_t ColrCount = 0;
  int32_t ApproxCount = 0;
  int32_t Method = 0;
  int64_t EnumCS = -1;
};

// Big-endian read. The caller must guarantee four bytes from APos on; the uchar casts keep bytes
// above 0x7F from being sign-extended into the higher ones.
uint32_t U32(const QByteArray& AData, qsizetype APos)
{
  return (uint32_t(uchar(AData[APos])) << 24) | (uint32_t(uchar(AData[APos + 1])) << 16) |
         (uint32_t(uchar(AData[APos + 2])) << 8) | uchar(AData[APos + 3]);
}

void WalkBoxes(const QByteArray& AData, qsizetype AStart, qsizetype AEnd, int32_t ADepth, TJp2Scan& AScan)
{
  qsizetype start = AStart;
  while (start + 8 <= AEnd && ADepth < kMaxBoxDepth) {
    qsizetype length = U32(AData, start);
    const QByteArray type = AData.mid(start + 4, 4);
    qsizetype header = 8;
    // Length 1 announces an extended length behind the type, so the content starts 16 bytes in;
    // length 0 lets the box run to the end of the enclosing range.
    if (length == 1) {
      if (start + 16 > AEnd) return;
      length = U32(AData, start + 12);
      header = 16;
    } else if (length == 0) {
      length = AEnd - start;
    }
    // Rejecting lengths below the header size makes the loop advance, and the upper bound keeps
    // the content reads inside the enclosing box.
    if (length < header || start + length > AEnd) return;
    const qsizetype content = start + header;
    if (type == "jp2h") {
      WalkBoxes(AData, content, start + length, ADepth + 1, AScan);
    } else if (type == "ihdr" && length >= header + 14) {
      AScan.Components = int32_t((uint32_t(uchar(AData[content + 8])) << 8) | uchar(AData[content + 9]));
      AScan.BitDepth = uchar(AData[content + 10]);
    } else if (type == "bpcc") {
      AScan.Bpcc = true;
    } else if (type == "colr") {
      ++AScan.ColrCount;
      if (length >= header + 3) {
        if (uchar(AData[content + 2]) == 1) ++AScan.ApproxCount;
        // Method and EnumCS come from the first colr box; later ones are merely counted.
        if (AScan.ColrCount == 1) {
          AScan.Method = uchar(AData[content]);
          if (AScan.Method == 1 && length >= header + 7) AScan.EnumCS = U32(AData, content + 3);
        }
      }
    }
    start += length;
  }
}

}  // namespace

uint32_t Jp2Problems(const QByteArray& AData, bool AHasColorSpace)
{
  if (AData.size() <= 11) return 0;
  TJp2Scan scan;
  if (U32(AData, 0) == 12 && AData.mid(4, 4) == "jP  ") WalkBoxes(AData, 0, AData.size(), 0, scan);
  uint32_t result = 0;
  if (scan.Components != 1 && scan.Components != 3 && scan.Components != 4) result |= jpChannels;
  if (!AHasColorSpace) {
    // A single colr box passes whatever its APPROX byte; with several, exactly one must carry
    // APPROX 1.
    if (scan.ColrCount != 1 && scan.ApproxCount != 1) result |= jpColr;
    if (scan.Method < 1 || scan.Method > 3) result |= jpMeth;
    if (scan.EnumCS == 19) result |= jpCieJab;
  }
  // The low seven bits hold the depth minus one and the top bit the sign, so 7 and 0x87 both mean
  // 8 bits; 255 says that the depth varies by channel.
  const int32_t bits = (scan.BitDepth & 0x7F) + 1;
  if (scan.Bpcc || scan.BitDepth < 0 || scan.BitDepth == 255 || bits < 1 || bits > 38) result |= jpBitDepth;
  return result;
}

void TValidator::CheckJpx(TpdfStream* AImage)
{
  // insert fails for a dictionary met before, so an image shared by several pages is reported
  // once.
  if (!AImage || !FChecked.insert(AImage->Dict()).second) return;
  const QByteArray& data = AImage->Data();
  if (data.size() < 12) return;
  const uint32_t problems = Jp2Problems(data, AImage->Dict()->Has(u"ColorSpace"));
  if (problems & jpChannels) AddIssue(39, QStringLiteral("JPEG 2000 ohne 1, 3 oder 4 Farbkanäle."));
  if (problems & jpColr) AddIssue(40, QStringLiteral("JPEG 2000: nicht genau eine maßgebliche Farbraumangabe (colr)."));
  if (problems & jpMeth) AddIssue(41, QStringLiteral("JPEG 2000: colr-METH nicht 1, 2 oder 3."));
  if (problems & jpCieJab) AddIssue(42, QStringLiteral("JPEG 2000: Farbraum CIEJab."));
  if (problems & jpBitDepth) AddIssue(43, QStringLiteral("JPEG 2000: Bittiefe ungültig oder je Kanal verschieden."));
}
