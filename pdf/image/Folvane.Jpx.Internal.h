#pragma once
// Internals of the JPEG 2000 decoder shared by its units and its tests: the JP2 box reader,
// the codestream header records, the tile tree and the codestream decoder. Not thread-shared:
// one TJpxDecoder per decoding. Everything raises EpdfJpxError on failure.

#include "pdf/image/Folvane.Jpx.h"
#include "pdf/image/Folvane.Mq.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The decoder's internals, kept out of the global scope; the entry points of Folvane.Jpx.h
// and EpdfJpxError stay outside.
namespace FvJpx {

// Samples of all components together. The planes hold four bytes a sample and the image one
// more, so a decode stays under about 1.6 GB; a 10,000 px square RGB image still fits.
inline constexpr int64_t kJpxMaxTotalSamples = 320000000;

struct TJp2Info {
  QByteArray Codestream;
  int32_t EnumCs = 0;
  QByteArray Icc;
  std::vector<std::vector<int32_t>> Palette;
  std::vector<int32_t> PalDepth;
  std::vector<int32_t> CmapComp;
  std::vector<int32_t> CmapType;
  std::vector<int32_t> CmapCol;
  int32_t AlphaChannel = -1;
};

uint32_t ReadU32BE(const QByteArray& AData, qsizetype AIndex);
uint32_t ReadU16BE(const QByteArray& AData, qsizetype AIndex);
// Reads the boxes of AData[AStart, AEnd) into AInfo; never raises, clamps damaged lengths.
void ReadBoxes(const QByteArray& AData, qsizetype AStart, qsizetype AEnd, TJp2Info& AInfo,
               int ADepth = 0);

struct TComp {
  int32_t Depth = 8;
  bool Signed = false;
  int32_t Dx = 1;
  int32_t Dy = 1;
};

struct TStep {
  int32_t Expn = 0;
  int32_t Mant = 0;
};

struct TCompParams {
  int32_t Levels = 5;
  int32_t CbW = 6;
  int32_t CbH = 6;
  int32_t CbStyle = 0;
  bool Reversible = true;
  std::array<int32_t, 33> PPx;
  std::array<int32_t, 33> PPy;
  int32_t QStyle = 0;
  int32_t Guard = 0;
  std::vector<TStep> Steps;
  int32_t RoiShift = 0;
  TCompParams() { PPx.fill(15); PPy.fill(15); }
};

struct TPoc {
  int32_t RS = 0, CS = 0, LYE = 0, RE = 0, CE = 0, Order = 0;
};

struct TTileInfo {
  QByteArray Data;
  QByteArray Headers;
  int32_t ProgOrder = 0;
  int32_t Layers = 1;
  int32_t Mct = 0;
  bool Sop = false;
  bool Eph = false;
  std::vector<TCompParams> Params;
  std::vector<TPoc> Pocs;
};

// Packet-header bit reader (stuffed bit after 0xFF; bytes past Stop read as 0).
class TBitReader {
public:
  QByteArray Data;
  int32_t Pos = 0;
  int32_t Stop = 0;
  uint32_t Buf = 0;
  int32_t Ct = 0;
  int32_t Bit();
  int32_t Bits(int32_t N);
  void Align();
};

struct TTagNode {
  int32_t Parent = -1;
  int32_t Value = 0x7FFFFFFF;
  int32_t Low = 0;
};

class TTagTree {
public:
  std::vector<TTagNode> Nodes;
  int32_t W = 0, H = 0;
  TTagTree(int32_t AW, int32_t AH);
  bool Decode(TBitReader& ABits, int32_t ALeaf, int32_t AThreshold);
};

struct TCodeBlock {
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Included = false;
  int32_t Lblock = 3;
  int32_t ZeroBp = 0;
  int32_t TotalPasses = 0;
  std::vector<QByteArray> SegData;
  std::vector<int32_t> SegPasses;
  std::vector<int32_t> SegMax;
};

struct TPrecBand {
  int32_t CbX0 = 0, CbY0 = 0, CbW = 0, CbH = 0;
  std::vector<TCodeBlock> Blocks;
  std::unique_ptr<TTagTree> Incl;
  std::unique_ptr<TTagTree> Imsb;
};

struct TPrecinct {
  std::vector<TPrecBand> Bands;
  int32_t LayersDone = 0;
  int64_t RefX = 0, RefY = 0;
};

struct TBand {
  int32_t Kind = 0;
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int32_t Level = 0;
  double StepSize = 1;
  int32_t Mb = 0;
  std::vector<int32_t> Coef;
  std::vector<float> CoefF;
  int32_t Width() const { return X1 > X0 ? X1 - X0 : 0; }
  int32_t Height() const { return Y1 > Y0 ? Y1 - Y0 : 0; }
};

struct TResolution {
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int32_t PPx = 15, PPy = 15;
  int32_t PrecW = 0, PrecH = 0;
  std::vector<TBand> Bands;
  std::vector<TPrecinct> Precincts;
};

struct TTileComp {
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  TCompParams Params;
  std::vector<TResolution> Res;
  std::vector<int32_t> Data;
  std::vector<float> DataF;
  void DecodeBlock(TBand& ABand, TCodeBlock& ABlock);
};

int32_t FloorLog2(int64_t N);
int64_t JpxCeilDiv(int64_t A, int64_t B);
int64_t JpxFloorDiv(int64_t A, int64_t B);

// Threads a decoding may use (PdfSetJpxThreads, or one per core up to 8).
int32_t JpxThreads();
// Calls AFn(0) .. AFn(ACount - 1) on up to AThreads threads (the caller's among them); the
// first exception of any call is raised again after all have stopped.
void JpxParallelFor(size_t ACount, int32_t AThreads, const std::function<void(size_t)>& AFn);

// Inverse 1-D lifting over samples with absolute coordinates AI0 .. AI1 - 1.
void Idwt53(int32_t* AData, int32_t AI0, int32_t AI1);
void Idwt97(float* AData, int32_t AI0, int32_t AI1);

class TJpxDecoder {
public:
  explicit TJpxDecoder(const QByteArray& ACodestream);
  ~TJpxDecoder();
  TJpxDecoder(const TJpxDecoder&) = delete;
  TJpxDecoder& operator=(const TJpxDecoder&) = delete;

  // Reads the headers and decodes every tile into FOut. Raises EpdfJpxError.
  void Decode();
  // Only the header reader (used by Decode and by tests).
  void ReadHeaders();

  QByteArray FCs;
  int32_t FPos = 0;
  int32_t FXsiz = 0, FYsiz = 0, FXO = 0, FYO = 0, FXT = 0, FYT = 0, FXTO = 0, FYTO = 0;
  std::vector<TComp> FComps;
  int32_t FProgOrder = 0;
  int32_t FLayers = 1;
  int32_t FMct = 0;
  bool FSop = false;
  bool FEph = false;
  std::vector<TCompParams> FParams;
  std::vector<TPoc> FPocs;
  std::vector<TTileInfo> FTiles;
  int32_t FTilesX = 0, FTilesY = 0;
  std::vector<std::vector<int32_t>> FOut;
  std::vector<int32_t> FOutW, FOutH;

private:
  bool FSizRead = false;
  int32_t FThreads = JpxThreads();
  std::vector<std::pair<int32_t, QByteArray>> FPpmSegs;  // PPM segments by their index
  QByteArray FPpm;       // contents of the main header's PPM segments, joined
  qsizetype FPpmPos = 0;  // next unread byte of FPpm
  int64_t FWork = 0;  // budget of packet visits and tier-1 samples for one image

  int64_t FHeaderWork = 0;  // component parameter records rewritten by header segments
  void Spend(int64_t AAmount);
  void SpendHeader(int64_t AAmount);
  uint32_t ReadU8();
  uint32_t ReadU16();
  uint32_t ReadU32();
  int32_t ReadCompIndex();
  void ReadSiz();
  void ReadCod(std::vector<TCompParams>& AParams, int32_t AEnd, int32_t& AOrder, int32_t& ALayers,
               int32_t& AMct, bool& ASop, bool& AEph);
  void ReadCoc(std::vector<TCompParams>& AParams, int32_t AEnd);
  void ReadCodingStyle(TCompParams& AP, bool APrecincts, int32_t AEnd);
  void ReadQuant(std::vector<TCompParams>& AParams, int32_t AEnd, int32_t AComp);
  void ReadRgn(std::vector<TCompParams>& AParams);
  void ReadPoc(std::vector<TPoc>& APocs, int32_t AEnd);
  void ReadTileParts();

  void DecodeTile(int32_t ATile);
  void BuildTileComp(TTileComp& ATc, const TComp& AComp, int32_t ATx0, int32_t ATy0, int32_t ATx1,
                     int32_t ATy1, int64_t& ABlockCount);
  void DecodePackets(int32_t ATile, std::vector<TTileComp>& ATcs);
  void ReadPacket(TTileComp& ATc, TResolution& ARes, TPrecinct& APrec, int32_t ALayer,
                  TBitReader& AHdr, int32_t& ADataPos, const QByteArray& AData, bool APacked,
                  bool AEph, bool ASop);
  void DecodeBlocks(std::vector<TTileComp>& ATcs);
  void InverseDwt(TTileComp& ATc);
  void StoreTile(std::vector<TTileComp>& ATcs, const TTileInfo& AInfo);
};

}  // namespace FvJpx
