// libFuzzer harness of the CCITT fax decoder: parameters from the first bytes, the rest as
// coded data. Only EpdfCcittError may leave the raising form, and only when the Try form
// says false; the output is whole rows, never more than asked for, and the MMR entry never
// reports more bytes consumed than there are.
#include "pdf/image/Folvane.CCITT.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 5 || Size > (1u << 20)) return 0;
  // K from -1 to 2; columns 0 to 8191 (0 means 1728); rows 0 to 63 (0: no limit).
  const int32_t k = int32_t(Data[0] & 3) - 1;
  const int32_t columns = int32_t(Data[1]) << 5 | Data[2] >> 3;
  const int32_t rows = Data[3] & 63;
  const bool blackIs1 = Data[3] & 64, byteAlign = Data[3] & 128;
  const QByteArray coded(reinterpret_cast<const char*>(Data + 4), qsizetype(Size - 4));
  const int64_t rowBytes = ((columns <= 0 ? 1728 : columns) + 7) / 8;

  QByteArray out;
  const bool whole = PdfTryCcittDecode(coded, k, columns, rows, blackIs1, byteAlign, out);
  if (out.size() % rowBytes != 0) std::abort();
  if (rows > 0 && out.size() / rowBytes > rows) std::abort();
  if (whole && rows > 0 && out.size() / rowBytes != rows) std::abort();
  try {
    if (PdfCcittDecode(coded, k, columns, rows, blackIs1, byteAlign) != out || !whole) std::abort();
  } catch (const EpdfCcittError&) {
    if (whole) std::abort();
  }

  int32_t consumed = -1;
  const int32_t offset = Data[2] & 7;
  const QByteArray mmr = PdfCcittDecodeMmr(coded, offset, columns, rows, consumed);
  if (mmr.size() % rowBytes != 0) std::abort();
  if (consumed < 0 || consumed > std::max<int64_t>(coded.size() - offset, 0)) std::abort();
  return 0;
}
