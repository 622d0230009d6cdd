#pragma once
// Stream filters that are not image compressions (Flate, LZW, ASCIIHex, ASCII85, RunLength,
// PNG and TIFF predictors), the filter chain of a stream up to its first image filter, and
// replacing a stream's data.
//
// All routines return new arrays and leave their input unchanged. Damaged input is absorbed:
// the result is what was decoded up to the damage. They raise EpdfError only when zlib cannot
// be initialised and when a decoded result would exceed kPdfMaxDecodedSize (a guard against
// decompression bombs). No state is kept between calls: any thread may call, provided the
// streams and dictionaries read are not changed meanwhile.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>

class TpdfObject;
class TpdfDict;
class TpdfStream;

// Upper bound of the output of any one decoding step. Deflate expands at most about 1032:1,
// LZW about 2700:1, so no ratio to the input helps; an absolute ceiling keeps hostile files
// from exhausting memory while leaving room for very large legitimate images.
inline constexpr int64_t kPdfMaxDecodedSize = int64_t(256) * 1024 * 1024;
// Work budget of one filter chain: the bytes produced by all its steps together. Legitimate
// chains have one to three filters; a long chain of self-reproducing data would otherwise cost
// its length times the ceiling.
inline constexpr int64_t kPdfMaxChainDecodedSize = 4 * kPdfMaxDecodedSize;

// Default ceiling of one decoded image stream, however large its dictionary declares it.
inline constexpr int64_t kPdfDefaultMaxImageDecodedSize = int64_t(2) * 1024 * 1024 * 1024;
// The ceiling in force (a setting of the program; process-wide, any thread). Values below
// kPdfMaxDecodedSize count as kPdfMaxDecodedSize.
int64_t PdfMaxImageDecodedSize();
void PdfSetMaxImageDecodedSize(int64_t ABytes);
// The ceiling is asked of AProvider at its first use instead of now (a setting that a start
// decoding no image never reads); a later PdfSetMaxImageDecodedSize replaces it.
void PdfSetMaxImageDecodedSizeProvider(int64_t (*AProvider)());
// What one decoding step of AStream may produce: kPdfMaxDecodedSize, or for an image the size
// its dictionary declares (Width x Height x components x BitsPerComponent, rows whole bytes,
// with room for predictor bytes) when that is larger, never past PdfMaxImageDecodedSize().
// AResolve as for PdfDecodeFilters.
int64_t PdfStreamDecodeLimit(TpdfStream* AStream, const std::function<TpdfObject*(TpdfObject*)>& AResolve = {});
// The limit the decoders of this thread apply (kPdfMaxDecodedSize outside PdfDecodeFilters).
int64_t PdfDecodeLimit();

// The output buffer of the decoders: capacity doubles when full, never past
// PdfDecodeLimit() (raises EpdfError instead).
class TByteBuilder {
public:
  void Init(int64_t ACapacity);
  void Add(uint8_t AByte)
  {
    if (FCount == FCapacity) Grow(1);
    FBuf[FCount++] = char(AByte);
  }
  void AddBytes(const char* AData, int64_t ACount)
  {
    if (ACount <= 0) return;
    if (FCapacity - FCount < ACount) Grow(ACount);
    std::memcpy(FBuf + FCount, AData, size_t(ACount));
    FCount += ACount;
  }
  void AddBytes(const QByteArray& AData, int64_t AStart, int64_t ACount) { AddBytes(AData.constData() + AStart, ACount); }
  // Room for at least AMin more bytes; returns the write position. Commit what was written.
  char* Space(int64_t AMin)
  {
    if (FCapacity - FCount < AMin) Grow(AMin);
    return FBuf + FCount;
  }
  int64_t Spare() const { return FCapacity - FCount; }
  void Commit(int64_t ACount) { FCount += ACount; }
  int64_t Count() const { return FCount; }
  char* Bytes() { return FBuf; }
  // The bytes, trimmed to Count; the builder is empty afterwards.
  QByteArray Done();

private:
  void Grow(int64_t AMore);
  QByteArray FData;
  char* FBuf = nullptr;
  int64_t FCount = 0;
  int64_t FCapacity = 0;
};

// Flate decoding of zlib data, or of raw deflate data when the zlib header is missing.
QByteArray PdfInflate(const QByteArray& AData);
// Flate encoding in the zlib format at ALevel (0 to 9; 6 for stream data, 9 for the optimiser).
QByteArray PdfDeflate(const QByteArray& AData, int32_t ALevel);
// LZW decoding; AEarlyChange 1 widens the codes one code early, 0 does not.
QByteArray PdfLzwDecode(const QByteArray& AData, int32_t AEarlyChange);
QByteArray PdfAsciiHexDecode(const QByteArray& AData);
QByteArray PdfAscii85Decode(const QByteArray& AData);
QByteArray PdfRunLengthDecode(const QByteArray& AData);
// Undoes a TIFF (2) or PNG (above 2) predictor; 1 or less returns the data unchanged.
QByteArray PdfPredictorDecode(const QByteArray& AData, int32_t APredictor, int32_t AColors,
                              int32_t ABitsPerComponent, int32_t AColumns);

// Decoded stream data and the first filter of the chain that was not applied.
struct TpdfDecodeResult {
  QByteArray Data;                  // after the last filter applied
  QString ImageFilter;              // first filter not applied (image filter or unknown name); empty when all were
  TpdfDict* ImageParams = nullptr;  // its DecodeParms, or nullptr; borrowed from the stream or the document
};

// Follows an indirect reference (the document passes its Resolve); the result is borrowed.
using TpdfResolveFunc = std::function<TpdfObject*(TpdfObject*)>;

// PdfPredictorDecode with Predictor, Colors, BitsPerComponent and Columns of AParams when
// AParams is given and its Predictor is above 1; otherwise AData unchanged.
QByteArray PdfApplyPredictor(const QByteArray& AData, const TpdfDict* AParams);

// Runs the stream's filter chain (Filter or F, DecodeParms or DP) up to the first filter it
// does not decode. AResolve may be empty; errors it raises pass to the caller. The stream is
// not changed; ImageParams of the result is borrowed from it (or from the document). Raises
// EpdfError past PdfStreamDecodeLimit for one step or four times that for the chain.
TpdfDecodeResult PdfDecodeFilters(TpdfStream* AStream, const TpdfResolveFunc& AResolve = {});
QByteArray PdfDecodeStreamData(TpdfStream* AStream, const TpdfResolveFunc& AResolve = {});

// Replaces the stream's data; with ACompress it is deflated at level 6 and Filter becomes
// FlateDecode. Filter, DecodeParms and DL are removed first; Length is set.
void PdfSetStreamData(TpdfStream* AStream, const QByteArray& AData, bool ACompress);
