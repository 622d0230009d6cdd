// libFuzzer harness of the PostScript calculator functions: the first byte chooses the number
// of inputs and outputs, the rest is the program. Every evaluation ends, yields one value per
// output within the range (or NaN), and gives the same again on the reused operand stack.
#include "pdf/text/Folvane.Functions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool Same(double A, double B) { return (std::isnan(A) && std::isnan(B)) || A == B; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 16)) return 0;
  const int inputs = Data[0] & 3;
  const int outputs = 1 + ((Data[0] >> 2) & 7);
  auto dict = std::make_unique<TpdfDict>();
  dict->PutInt(QStringLiteral("FunctionType"), 4);
  auto domain = std::make_unique<TpdfArray>();
  for (int i = 0; i < inputs; ++i) domain->AddInt(-100).AddInt(100);
  dict->Put(QStringLiteral("Domain"), std::move(domain));
  auto range = std::make_unique<TpdfArray>();
  for (int i = 0; i < outputs; ++i) range->AddInt(-1000000).AddInt(1000000);
  dict->Put(QStringLiteral("Range"), std::move(range));
  TpdfStream stream(std::move(dict), QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1)));

  std::unique_ptr<TpdfFunction> f = TpdfFunction::Load(nullptr, &stream);
  if (!f) std::abort();
  static const double kInputs[3][3] = {{0, 0, 0}, {0.5, -1, 2.25}, {99, -99, 1e-3}};
  for (const auto& in : kInputs) {
    const std::vector<double> a = f->Evaluate(std::span<const double>(in, size_t(inputs)));
    const std::vector<double> b = f->Evaluate(std::span<const double>(in, size_t(inputs)));
    if (a.size() != size_t(outputs) || b.size() != a.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i) {
      if (!std::isnan(a[i]) && (a[i] < -1000000 || a[i] > 1000000)) std::abort();
      if (!Same(a[i], b[i])) std::abort();
    }
  }
  return 0;
}
