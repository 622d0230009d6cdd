#pragma once
// Pieces of the JPEG decoder shared by its source files: the frame components and the
// output stage (inverse DCT, upsampling, colour conversion) that turns the
// coefficients of one MCU row at a time into samples. Not for use outside the decoder; the
// entry points are in Folvane.Jpeg.h and Folvane.Jpeg.Rows.h. Everything here serves one
// decoding on one thread. Nothing here uses Qt: the decoder proper is fv_pdf_jpeg.

#include "pdf/image/Folvane.Jpeg.Rows.h"

#include <cstdint>
#include <functional>
#include <vector>

// Why the decoder refuses the data (a German message, as EJpeg carries it).
struct TJpegRefused {
  const char* Message;
};

// The data to decode: Data holds all Size bytes, or (Data null) Read gives them.
struct TJpegSource {
  const uint8_t* Data = nullptr;
  int64_t Size = 0;
  const TpdfJpegReader* Read = nullptr;
};

// Memory for a whole image of AWidth × AHeight × AComponents bytes, owned by the caller.
using TJpegImageMemory = std::function<uint8_t*(int32_t AWidth, int32_t AHeight, int32_t AComponents)>;

// Decodes ASource into ASink, or without one into the memory AImage gives (asked again when
// a later frame replaces the first). Raises TJpegRefused, also when the sink stops.
void JpegDecode(const TJpegSource& ASource, int32_t AColorTransform, const TpdfJpegRowSink* ASink,
                const TJpegImageMemory& AImage);
// Size and component count from the first frame header; false when there is none usable.
// Raises TJpegRefused for data refused before it.
bool JpegFrameInfo(const TJpegSource& ASource, int32_t& AWidth, int32_t& AHeight, int32_t& AComponents);

// Zig-zag index → natural (row-major) index (T.81 Figure A.6).
inline constexpr uint8_t kJpegZigZag[64] = {
  0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
  41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
  30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// One frame component.
struct TJpegComponent {
  int32_t Id = 0;
  int32_t H = 1, V = 1;  // sampling factors (0 in the data counts as 1)
  int32_t Tq = 0;        // quantisation table 0..3
  // Blocks that hold image samples, and blocks up to whole MCUs.
  int32_t BlocksPerLine = 0, BlocksPerColumn = 0;
  int32_t BlocksPerLineMcu = 0, BlocksPerColumnMcu = 0;
  // 64 coefficients per block in natural order, blocks in rows of BlocksPerLineMcu; empty
  // until a scan needs them.
  std::vector<int16_t> Coefs;
  int32_t Pred = 0;  // DC predictor
  int32_t DcTable = 0, AcTable = 0;
};

// Writes the image: one call of EmitBand per MCU row, in any order, or in order to a row sink.
class TJpegOutput {
public:
  // The image of AWidth × AHeight pixels with one sample per component; ATransform converts
  // YCbCr to RGB (three components) or YCCK to CMYK (four). With ASink (borrowed) the rows go
  // there band by band and only one band is kept; otherwise into AImage (borrowed, the whole
  // image's bytes).
  TJpegOutput(const std::vector<TJpegComponent>& AComps, int32_t AWidth, int32_t AHeight, int32_t AHMax,
              int32_t AVMax, bool ATransform, const TpdfJpegRowSink* ASink, uint8_t* AImage);

  // MCU row AMcuRow: ACoefs[i] points to the first block of the row of component i (V rows of
  // BlocksPerLineMcu blocks), AQuant[i] to its quantisation table in natural order. False when
  // the sink stops.
  bool EmitBand(int32_t AMcuRow, const int16_t* const* ACoefs, const uint32_t* const* AQuant);
  // The same in two steps, for a decoding that keeps no coefficients: each block of the MCU
  // row as soon as it is decoded (block ABlock of block row AV of component AComp), then the
  // rows once all are in.
  void PutBlock(int32_t AComp, int32_t AV, int32_t ABlock, const int16_t* ACoefs, const uint32_t* AQuant)
  {
    TBand& b = FBands[size_t(AComp)];
    b.Transform(ACoefs, AQuant, b.Plane.data() + AV * b.OutY * b.Stride + ABlock * b.OutX, b.Stride);
  }
  bool EmitRows(int32_t AMcuRow);
  // After the last band: tells a sink that has had no band (an image without rows) the size.
  // False when it stops.
  bool Finish();

  // An inverse DCT of one block (coefficients, quantisation table) into samples (stride).
  using TTransform = void (*)(const int16_t* ACoefs, const uint32_t* AQuant, uint8_t* AOut, int64_t AStride);

private:
  // How a component's rows become image rows: replicated, or interpolated across (H2V1),
  // down (H1V2) or both (H2V2) where its samples are halved that way.
  enum TUpsample { usReplicate, usH2V1, usH1V2, usH2V2 };
  struct TBand {
    int32_t H = 1, V = 1, BlocksPerLineMcu = 0;
    std::vector<uint8_t> Plane;  // samples of one MCU row
    int64_t Stride = 0;
    std::vector<int32_t> Cols;   // source column per pixel, when subsampled other than by half
    std::vector<uint8_t> Wide;   // a plane row widened to the image width
    TUpsample Upsample = usReplicate;
    int32_t SampledWidth = 0, SampledHeight = 0;  // the component's own samples in the image
    std::vector<uint8_t> Last;   // the previous band's last plane row (interpolation down)
    std::vector<int16_t> Sums;   // 3 × nearer + further row, for H2V2
    // Shrunk: a block's samples are averaged in cells of CellX × CellY into OutX × OutY.
    int32_t CellX = 1, CellY = 1, OutX = 8, OutY = 8;
    // The inverse DCT of a block into the plane: to full size, or to the cells' means.
    TTransform Transform = nullptr;
  };
  // One image row from a plane row per component (ANear) and, for interpolation down, the
  // further row (AFar) on the side AUpper says.
  void MakeRow(const uint8_t* const* ANear, const uint8_t* const* AFar, bool AUpper, uint8_t* AOut);
  std::vector<TBand> FBands;
  int32_t FWidth, FHeight, FComponents;
  // The rows' size and the halvings that gave it (FWidth × FHeight and 0 unless shrunk).
  int32_t FOutWidth, FOutHeight, FShrinkX = 0, FShrinkY = 0;
  bool FShrunk = false;
  int32_t FHMax, FVMax;
  bool FTransform;
  bool FDown = false;  // some component interpolates down: the bands lag one row
  const TpdfJpegRowSink* FSink;
  bool FBegun = false;
  std::vector<uint8_t> FRows;  // pixel rows for the sink: a band, or a piece of a wide one
  int32_t FPieceRows = 0;      // rows FRows holds
  uint8_t* FImage;             // null with a sink
};
