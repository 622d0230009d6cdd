// libFuzzer harness of the stream filters: each decoder on the raw input, the predictors with
// parameters taken from the first bytes, and the filter chain of a stream whose dictionary is
// the input's first line. Only EpdfError (the decoded-size ceiling) may leave the filters, and
// no result may pass the ceiling.
#include "pdf/core/Folvane.Filters.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Parser.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(const QByteArray& AResult)
{
  if (AResult.size() > kPdfMaxDecodedSize) std::abort();
}

template <class F> void Guarded(F AStep)
{
  try {
    AStep();
  } catch (const EpdfError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QByteArray body = data.mid(1);

  switch (Data[0] % 8) {
    case 0: Guarded([&] { Check(PdfInflate(body)); }); break;
    case 1: Guarded([&] { Check(PdfLzwDecode(body, Data[0] & 0x80 ? 0 : 1)); }); break;
    case 2: Guarded([&] { Check(PdfAsciiHexDecode(body)); }); break;
    case 3: Guarded([&] { Check(PdfAscii85Decode(body)); }); break;
    case 4: Guarded([&] { Check(PdfRunLengthDecode(body)); }); break;
    case 5: {
      if (Size < 6) return 0;
      // Predictor 0 to 15, colours 1 to 4 (0 and beyond are clamped), all bit sizes, columns.
      static const int32_t kBits[] = {1, 2, 4, 8, 16, 3, 0, 32};
      const int32_t predictor = Data[1] % 16;
      const int32_t colors = Data[2] % 6 - 1;
      const int32_t bits = kBits[Data[3] % 8];
      const int32_t columns = (int32_t(Data[4]) << 8 | Data[5]) - 16;
      Guarded([&] { Check(PdfPredictorDecode(data.mid(6), predictor, colors, bits, columns)); });
      break;
    }
    case 6: Guarded([&] { Check(PdfDeflate(body, Data[0] % 10)); }); break;
    default: {
      // "<<dictionary>>\n" then the stream data.
      const qsizetype nl = body.indexOf('\n');
      if (nl < 0) return 0;
      try {
        TpdfParser parser(body.left(nl));
        std::unique_ptr<TpdfObject> obj = parser.ParseObject();
        if (!PdfAs<TpdfDict>(obj.get())) return 0;
        TpdfStream stream(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(obj.release())), body.mid(nl + 1));
        const TpdfDecodeResult r = PdfDecodeFilters(&stream);
        Check(r.Data);
        PdfSetStreamData(&stream, r.Data.left(4096), true);
        if (PdfInflate(stream.Data()) != r.Data.left(4096)) std::abort();
      } catch (const EpdfError&) {
      }
      break;
    }
  }
  return 0;
}
