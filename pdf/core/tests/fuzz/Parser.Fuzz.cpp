// libFuzzer harness of the lexer and parser: objects in a row, indirect objects at every
// "obj", and the lexer alone. Only EpdfError may leave the parser; what the writer produces
// from a parsed object must parse back to the same bytes once normalised.
#include "pdf/core/Folvane.Parser.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray RoundTrip(const TpdfObject& AObject)
{
  const QByteArray written = AObject.ToPdfBytes();
  TpdfParser parser(written);
  const std::unique_ptr<TpdfObject> back = parser.ParseObject();
  if (!back) std::abort();
  return back->ToPdfBytes();
}

void CheckObject(const TpdfObject& AObject)
{
  // Parsing normalises once (an explicit null in a dictionary disappears); after that the
  // written form is stable.
  const QByteArray once = RoundTrip(AObject);
  TpdfParser parser(once);
  const std::unique_ptr<TpdfObject> back = parser.ParseObject();
  if (!back || back->ToPdfBytes() != once) std::abort();
  if (AObject.Clone()->ToPdfBytes() != AObject.ToPdfBytes()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));

  try {
    TpdfParser parser(data);
    parser.SetOnResolveLength([&](int32_t ANum, int32_t) -> int64_t { return ANum % 3 == 0 ? -1 : ANum; });
    for (int n = 0; n < 10000; ++n) {
      const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
      if (!obj) break;
      CheckObject(*obj);
    }
  } catch (const EpdfError&) {
  }

  for (int32_t p = PdfFindBytes(data, "obj", 0), n = 0; p >= 0 && n < 64; p = PdfFindBytes(data, "obj", p + 1), ++n) {
    try {
      TpdfParser parser(data, p >= 6 ? p - 6 : 0);
      int32_t num = 0, gen = 0;
      const std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
      CheckObject(*obj);
    } catch (const EpdfError&) {
    }
  }

  TpdfLexer lexer(data, 0, int32_t(Size / 2) + 1);
  for (int n = 0; n < 100000; ++n) {
    const TpdfToken t = lexer.NextToken();
    if (t.Kind == tkEof) break;
    if (t.Start < 0 || t.Start >= lexer.Limit() || lexer.Position() <= t.Start) std::abort();
  }
  if (PdfFindBytesBack(data, "startxref", int32_t(Size)) > int32_t(Size)) std::abort();
  return 0;
}
