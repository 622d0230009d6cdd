/*
 * Builds evaluators from PDF function objects and runs them on lists of numbers.
 * TpdfFunction::Load creates a TFuncLoader, which recurses through arrays and stitching functions
 * and yields null for an object it cannot turn into a function. The sampled, exponential,
 * stitching and calculator evaluators clamp their input to FDomain, compute, and clamp the result
 * to FRange; an array only gathers the first output of its members. Calculator programs are
 * compiled once into FBlocks and then run on FStack, a member that each run overwrites, so one
 * such object must not be evaluated by two threads at once.
 */
#include "pdf/text/Folvane.Functions.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Parser.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Lets the evaluators work with arrays that are shorter than the function needs.
double At(const std::vector<double>& AValues, size_t AIndex, double ADefault)
{
  return AIndex < AValues.size() ? AValues[AIndex] : ADefault;
}

// Clamp with the rule of the function objects: below the lower bound gives the lower bound,
// otherwise above the upper bound gives the upper bound (NaN passes).
double ClampTo(double AValue, double ALow, double AHigh)
{
  if (AValue < ALow) return ALow;
  if (AValue > AHigh) return AHigh;
  return AValue;
}

// Values without a pair stay as they are, so an empty array sets no limits; surplus pairs and an
// odd last number are ignored.
void ClampPairs(std::vector<double>& AValues, const std::vector<double>& APairs)
{
  const size_t n = std::min(AValues.size(), APairs.size() / 2);
  for (size_t i = 0; i < n; ++i) AValues[i] = ClampTo(AValues[i], APairs[2 * i], APairs[2 * i + 1]);
}

// "int" of the calculator: truncation toward zero, saturated to 64 bits (NaN gives 0) so that
// no file value reaches an undefined conversion.
int64_t PsInt(double AValue)
{
  if (std::isnan(AValue)) return 0;
  // The bound is 2 to the power 63, which a double holds exactly. The largest int64 has no exact
  // double, so the comparison must be >= and come before the cast.
  if (AValue >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (AValue <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(AValue));
}

// The 32-bit counterpart of PsInt: -2.7 gives -2 and 3e9 gives 2147483647.
int32_t PsInt32(double AValue)
{
  if (std::isnan(AValue)) return 0;
  if (AValue >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (AValue <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(AValue));
}

// The order must match kPsOpNames entry by entry, because PsOpCode returns an index into that
// table and RunBlock casts it to this enum. Index 2 is "mul" there and opMul here.
enum TPsOpCode {
  opAdd, opSub, opMul, opDiv, opIdiv, opMod, opNeg, opAbs, opCeiling, opFloor, opRound, opTruncate,
  opCvi, opCvr, opSqrt, opSin, opCos, opAtan, opExp, opLn, opLog, opDup, opPop, opExch, opCopy,
  opIndex, opRoll, opTrue, opFalse, opEq, opNe, opGt, opGe, opLt, opLe, opAnd, opOr, opXor, opNot,
  opBitshift
};

constexpr const char* kPsOpNames[] = {
  "add", "sub", "mul", "div", "idiv", "mod", "neg", "abs", "ceiling", "floor", "round", "truncate",
  "cvi", "cvr", "sqrt", "sin", "cos", "atan", "exp", "ln", "log", "dup", "pop", "exch", "copy",
  "index", "roll", "true", "false", "eq", "ne", "gt", "ge", "lt", "le", "and", "or", "xor", "not",
  "bitshift"};

// Unknown names give -1, and RunBlock passes over such steps.
int32_t PsOpCode(const QString& AName)
{
  for (int32_t i = 0; i < int32_t(std::size(kPsOpNames)); ++i)
    if (AName == QLatin1StringView(kPsOpNames[i])) return i;
  return -1;
}

constexpr double kDegToRad = std::numbers::pi / 180.0;

}  // namespace

// Builds functions with one depth counter per path and one count for the whole Load, so that
// reference cycles and shared sub-functions cannot recurse or multiply without end.
struct TFuncLoader {
  TpdfDocument* Doc;
  int Count = 0;

  // Without a document there is nothing to look a reference up in, so it counts as absent.
  TpdfObject* Res(TpdfObject* AObject)
  {
    if (!AObject) return nullptr;
    if (Doc) return Doc->Resolve(AObject);
    return AObject->Kind() == okRef ? nullptr : AObject;
  }

  std::vector<double> Numbers(TpdfDict* ADict, const char* AKey)
  {
    std::vector<double> result;
    const TpdfArray* arr = PdfAs<TpdfArray>(Res(ADict->Get(QLatin1StringView(AKey))));
    if (!arr) return result;
    result.reserve(size_t(arr->Count()));
    for (int32_t i = 0; i < arr->Count(); ++i) {
      const TpdfNumber* num = PdfAs<TpdfNumber>(Res(const_cast<TpdfObject*>(arr->GetItem(i))));
      // An element that is not a number becomes 0 and keeps its place; dropping it would shift the
      // pairs in Domain, Range, Encode and Decode.
      result.push_back(num ? num->Value() : 0.0);
    }
    return result;
  }

  double Number(TpdfDict* ADict, const char* AKey, double ADefault)
  {
    const TpdfNumber* num = PdfAs<TpdfNumber>(Res(ADict->Get(QLatin1StringView(AKey))));
    return num ? num->Value() : ADefault;
  }

  QByteArray Data(TpdfStream* AStream)
  {
    return Doc ? Doc->StreamData(AStream) : PdfDecodeStreamData(AStream);
  }

  std::unique_ptr<TpdfFunction> Load(TpdfObject* AObject, int ADepth);
  std::unique_ptr<TpdfFunction> LoadSampled(TpdfStream* AStream, TpdfDict* ADict);
};

std::unique_ptr<TpdfFunction> TFuncLoader::Load(TpdfObject* AObject, int ADepth)
{
  // Count is not lowered on return, so a sub-function reached by two routes counts twice.
  if (ADepth > kPdfFunctionMaxDepth || ++Count > kPdfFunctionMaxCount) return nullptr;
  TpdfObject* obj = Res(AObject);
  if (!obj) return nullptr;

  if (TpdfArray* arr = obj->As<TpdfArray>()) {
    auto func = std::make_unique<TFuncArray>();
    for (int32_t i = 0; i < arr->Count(); ++i) {
      std::unique_ptr<TpdfFunction> sub = Load(arr->GetItem(i), ADepth + 1);
      // The position in an array is the position of the output, so one member that cannot be
      // loaded makes the whole array fail.
      if (!sub) return nullptr;
      func->FFunctions.push_back(std::move(sub));
    }
    return func;
  }

  TpdfStream* stream = obj->As<TpdfStream>();
  TpdfDict* dict = stream ? stream->Dict() : obj->As<TpdfDict>();
  if (!dict) return nullptr;
  // A missing or non-numeric type becomes -1, matches no case and ends in null.
  const double typeValue = FvRoundHalfEven(Number(dict, "FunctionType", -1));

  if (typeValue == 0) {
    if (!stream) return nullptr;
    return LoadSampled(stream, dict);
  }
  if (typeValue == 2) {
    auto func = std::make_unique<TFuncExp>();
    func->FDomain = Numbers(dict, "Domain");
    func->FRange = Numbers(dict, "Range");
    func->FC0 = Numbers(dict, "C0");
    func->FC1 = Numbers(dict, "C1");
    // With the defaults for C0, C1 and N the function is the identity: an input of 0.3 gives 0 +
    // 0.3 * (1 - 0) = 0.3.
    if (func->FC0.empty()) func->FC0 = {0.0};
    if (func->FC1.empty()) func->FC1 = {1.0};
    func->FN = Number(dict, "N", 1);
    return func;
  }
  if (typeValue == 3) {
    auto func = std::make_unique<TFuncStitch>();
    func->FDomain = Numbers(dict, "Domain");
    func->FRange = Numbers(dict, "Range");
    func->FBounds = Numbers(dict, "Bounds");
    func->FEncode = Numbers(dict, "Encode");
    if (TpdfArray* subs = PdfAs<TpdfArray>(Res(dict->Get(QLatin1StringView("Functions")))))
      for (int32_t i = 0; i < subs->Count(); ++i)
        if (std::unique_ptr<TpdfFunction> sub = Load(subs->GetItem(i), ADepth + 1))
          func->FFunctions.push_back(std::move(sub));
    // Members that fail to load are left out, and Evaluate needs at least one to choose from.
    if (func->FFunctions.empty()) return nullptr;
    return func;
  }
  if (typeValue == 4) {
    if (!stream) return nullptr;
    // A program that cannot be compiled still gives a function, one with no blocks; an error
    // raised while reading the stream data makes Load return null instead.
    auto func = std::make_unique<TFuncPostScript>(Data(stream));
    func->FDomain = Numbers(dict, "Domain");
    func->FRange = Numbers(dict, "Range");
    return func;
  }
  return nullptr;
}

std::unique_ptr<TpdfFunction> TFuncLoader::LoadSampled(TpdfStream* AStream, TpdfDict* ADict)
{
  auto func = std::make_unique<TFuncSampled>();
  func->FDomain = Numbers(ADict, "Domain");
  func->FRange = Numbers(ADict, "Range");
  // Range fixes the number of outputs, so without it the function has no outputs and no samples.
  func->FOutputs = static_cast<int32_t>(func->FRange.size() / 2);

  const std::vector<double> sizes = Numbers(ADict, "Size");
  // Evaluate keeps its interpolated inputs in a fixed array of this many entries, so a larger
  // count must not get through.
  if (int64_t(sizes.size()) > kPdfFunctionMaxInputs) return nullptr;
  // The grid (which also bounds the offsets computed while evaluating) and the samples.
  int64_t points = 1;
  for (double v : sizes) {
    int32_t s = 0;
    if (!FvTryToInt(v, s, true)) return nullptr;
    func->FSize.push_back(s);
    // A size below 1 counts as one grid point, as it does in Evaluate. Sizes 4 and 3 give 12
    // points, and with 3 outputs 36 samples.
    if (!FvTryMul(points, std::max<int64_t>(s, 1), points) || points > kPdfFunctionMaxSamples) return nullptr;
  }
  int64_t count = 0;
  if (!FvTryMul(points, func->FOutputs, count) || count > kPdfFunctionMaxSamples) return nullptr;
  // Fewer than one bit per sample would divide by zero when the samples are normalised.
  if (!FvTryToInt(Number(ADict, "BitsPerSample", 8), func->FBits, true) || func->FBits < 1) return nullptr;

  func->FEncode = Numbers(ADict, "Encode");
  if (func->FEncode.empty())
    for (int32_t s : func->FSize) {
      // By default the domain is spread over the whole grid, so a size of 256 is encoded as 0 to
      // 255.
      func->FEncode.push_back(0);
      func->FEncode.push_back(double(s) - 1);
    }
  func->FDecode = Numbers(ADict, "Decode");
  if (func->FDecode.empty()) func->FDecode = func->FRange;

  const QByteArray data = Data(AStream);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const int64_t dataBits = int64_t(data.size()) * 8;
  const int32_t bits = func->FBits;
  // The 32-bit accumulator keeps only the last 32 bits of a longer sample.
  const int32_t kept = std::min(bits, 32);
  // The largest sample value must become 1: 8-bit samples are divided by 255. The 64-bit shift
  // keeps 31 bits in range, and 32 or more bits share the divisor of 32.
  const double scale = bits >= 32 ? 4294967295.0 : double((uint64_t(1) << bits) - 1);
  func->FSamples.resize(size_t(count));
  int64_t pos = 0;
  for (int64_t i = 0; i < count; ++i) {
    // Skips the leading bits that are not kept: a 40-bit sample is read from its ninth bit on,
    // while pos still advances by 40.
    int64_t at = pos + (bits - kept);
    pos += bits;
    uint64_t acc = 0;
    int32_t left = kept;
    while (left > 0) {
      const int32_t bitOff = int32_t(at & 7);
      const int32_t take = std::min(8 - bitOff, left);
      // Bits past the end of the data read as 0, so a short stream gives zero samples and no
      // failure.
      const uint32_t byte = at < dataBits ? bytes[at >> 3] : 0;
      // Appends the next bits, highest first. Samples are packed without padding: the second
      // 12-bit sample starts at bit 12, takes the low 4 bits of byte 1 and then all 8 bits of byte
      // 2.
      acc = (acc << take) | ((byte >> (8 - bitOff - take)) & ((1u << take) - 1));
      at += take;
      left -= take;
    }
    func->FSamples[size_t(i)] = double(uint32_t(acc)) / scale;
  }
  return func;
}

std::unique_ptr<TpdfFunction> TpdfFunction::Load(TpdfDocument* ADocument, TpdfObject* AObject)
{
  TFuncLoader loader{ADocument};
  try {
    return loader.Load(AObject, 0);
  } catch (const Exception&) {
    // Errors of the document services (objects, stream data) make the function absent.
    return nullptr;
  }
}

int32_t TpdfFunction::OutputCount() const { return static_cast<int32_t>(FRange.size() / 2); }

void TpdfFunction::ClampInputs(std::vector<double>& AValues) const { ClampPairs(AValues, FDomain); }

void TpdfFunction::ClampOutputs(std::vector<double>& AValues) const { ClampPairs(AValues, FRange); }

// --- Sampled --------------------------------------------------------------------------------

std::vector<double> TFuncSampled::Evaluate(std::span<const double> AIn)
{
  const size_t m = FSize.size();
  const size_t n = size_t(FOutputs);
  std::vector<double> x(m);
  for (size_t i = 0; i < m; ++i) x[i] = i < AIn.size() ? AIn[i] : 0.0;
  ClampInputs(x);

  // Cells and fractions; inputs with a fraction of 0 stay on their lower neighbour, the only
  // corners with a weight (corners of weight 0 add nothing).
  int64_t base = 0;
  // The first input varies fastest. With sizes 4 and 3 the steps are 1 and 4, so grid point (2, 1)
  // has offset 2 + 4 = 6.
  int64_t stride = 1;
  struct TActive { int64_t Step; double Frac; };
  TActive active[kPdfFunctionMaxInputs];
  int32_t activeCount = 0;
  for (size_t i = 0; i < m; ++i) {
    const int32_t s = std::max(FSize[i], 1);
    const double d0 = At(FDomain, 2 * i, 0), d1 = At(FDomain, 2 * i + 1, 1);
    const double e0 = At(FEncode, 2 * i, 0), e1 = At(FEncode, 2 * i + 1, double(s) - 1);
    // Maps the domain onto the grid: 0.5 in a domain of 0 to 1 encoded as 0 to 255 gives 127.5,
    // which is cell 127 with a fraction of 0.5. A domain of zero width takes the start of Encode
    // and avoids the division by zero.
    double e = d1 == d0 ? e0 : e0 + (x[i] - d0) * (e1 - e0) / (d1 - d0);
    if (!(e >= 0)) e = 0;  // also NaN
    if (e > double(s) - 1) e = double(s) - 1;
    int64_t cell = 0;
    // The cell stops at s - 2 so that it has an upper neighbour. With 4 points, e = 3 becomes cell
    // 2 with fraction 1, which puts the full weight on point 3.
    if (s > 1) cell = std::min<int64_t>(int64_t(std::floor(e)), s - 2);
    const double frac = e - double(cell);
    base += cell * stride;
    if (frac != 0 && s > 1) active[activeCount++] = {stride, frac};
    stride *= s;
  }

  std::vector<double> out(n);
  const int64_t sampleCount = int64_t(FSamples.size());
  // Bit k of the corner number selects the upper neighbour of active input k. Fractions 0.25 and
  // 0.5 give the weights 0.375, 0.125, 0.375 and 0.125, which add up to 1.
  const uint64_t corners = uint64_t(1) << activeCount;
  for (size_t j = 0; j < n; ++j) {
    double sum = 0;
    for (uint64_t c = 0; c < corners; ++c) {
      double w = 1;
      int64_t offset = base;
      for (int32_t k = 0; k < activeCount; ++k) {
        if (c & (uint64_t(1) << k)) {
          w *= active[k].Frac;
          offset += active[k].Step;
        } else {
          w *= 1 - active[k].Frac;
        }
      }
      if (w == 0) continue;
      // The outputs of one grid point lie side by side: output 1 of 3 at offset 6 is sample 1 + 6
      // * 3 = 19.
      const int64_t idx = int64_t(j) + offset * int64_t(n);
      if (idx < sampleCount) sum += w * FSamples[size_t(idx)];
    }
    const double dd0 = At(FDecode, 2 * j, 0), dd1 = At(FDecode, 2 * j + 1, 1);
    // Samples run from 0 to 1 and Decode stretches them: a sum of 0.75 with Decode -1 to 1 gives
    // 0.5.
    out[j] = dd0 + sum * (dd1 - dd0);
  }
  ClampOutputs(out);
  return out;
}

// --- Exponential ----------------------------------------------------------------------------

std::vector<double> TFuncExp::Evaluate(std::span<const double> AIn)
{
  double x = AIn.empty() ? 0.0 : AIn[0];
  if (FDomain.size() >= 2) x = ClampTo(x, FDomain[0], FDomain[1]);
  // Zero to a negative power would be infinite, so t is set to 0. A negative x is raised by its
  // magnitude and the sign put back, because pow gives NaN for a negative base with a fractional
  // exponent: x = -4 with N = 0.5 gives -2.
  double t;
  if (x == 0 && FN < 0)
    t = 0;
  else if (x < 0)
    t = -std::pow(-x, FN);
  else
    t = std::pow(x, FN);
  // C0 sets the number of outputs; where C1 is shorter, the output stays at its C0 value.
  std::vector<double> out(FC0.size());
  for (size_t i = 0; i < FC0.size(); ++i)
    out[i] = i < FC1.size() ? FC0[i] + t * (FC1[i] - FC0[i]) : FC0[i];
  ClampOutputs(out);
  return out;
}

// --- Stitching ------------------------------------------------------------------------------

int32_t TFuncStitch::OutputCount() const { return FFunctions.empty() ? 0 : FFunctions.front()->OutputCount(); }

std::vector<double> TFuncStitch::Evaluate(std::span<const double> AIn)
{
  if (FFunctions.empty()) return {};
  double x = AIn.empty() ? 0.0 : AIn[0];
  if (FDomain.size() >= 2) x = ClampTo(x, FDomain[0], FDomain[1]);
  // Counts the bounds at or below x, so an input equal to a bound belongs to the interval above
  // it: with bounds 0.25 and 0.5, x = 0.25 selects function 1.
  size_t k = 0;
  while (k < FBounds.size() && x >= FBounds[k]) ++k;
  // There may be more bounds than functions, and the last function then serves the remaining
  // intervals. Lowering k also keeps FBounds[k - 1] in range.
  k = std::min(k, FFunctions.size() - 1);
  const double low = k == 0 ? At(FDomain, 0, 0) : FBounds[k - 1];
  const double high = k < FBounds.size() ? FBounds[k] : At(FDomain, 1, 1);
  double e0 = 0, e1 = 1;
  if (FEncode.size() >= 2 * k + 2) {
    e0 = FEncode[2 * k];
    e1 = FEncode[2 * k + 1];
  }
  // Rescales x from its interval to the Encode pair. For x = 0.75 between 0.5 and 1 with Encode 1
  // to 0, t is 1 + 0.25 * -1 / 0.5 = 0.5. An interval of zero width gives e0.
  const double t = high == low ? e0 : e0 + (x - low) * (e1 - e0) / (high - low);
  std::vector<double> out = FFunctions[k]->Evaluate(std::span<const double>(&t, 1));
  ClampOutputs(out);
  return out;
}

// --- Array ----------------------------------------------------------------------------------

std::vector<double> TFuncArray::Evaluate(std::span<const double> AIn)
{
  std::vector<double> out(FFunctions.size());
  for (size_t i = 0; i < FFunctions.size(); ++i) {
    const std::vector<double> sub = FFunctions[i]->Evaluate(AIn);
    // Every member gets the same inputs and adds one output; a member without a result counts as
    // 0.
    out[i] = sub.empty() ? 0.0 : sub[0];
  }
  return out;
}

// --- PostScript calculator ------------------------------------------------------------------

struct TFuncPostScript::TCompileState {
  explicit TCompileState(const QByteArray& AProgram) : Lexer(AProgram) {}
  TpdfLexer Lexer;
  TpdfToken Token;
  // Also set when the lexer raises; in both cases the constructor throws away what was compiled.
  bool TooDeep = false;
};

TFuncPostScript::TFuncPostScript(const QByteArray& AProgram)
{
  // Only the starting size; Push enlarges the stack when needed.
  FStack.resize(100);
  TCompileState state(AProgram);
  try {
    state.Lexer.NextToken(state.Token);
    if (state.Token.Kind == tkBraceStart) CompileBlock(state, 1);
  } catch (const Exception&) {
    state.TooDeep = true;
  }
  // A half-compiled program can hold reserved blocks that were not filled, so none of it is kept.
  if (state.TooDeep) FBlocks.clear();
}

// Compiles up to the closing brace or the end of the data; the opening brace has already been
// read. "{ dup 0 lt { neg } if }" becomes block 0 with dup, 0, lt and an if on block 1, and block
// 1 with neg.
int32_t TFuncPostScript::CompileBlock(TCompileState& AState, int ADepth)
{
  if (ADepth > kPdfCalcMaxNesting) {
    AState.TooDeep = true;
    return -1;
  }
  // The index is taken before any nested block is compiled, which makes the outermost block number
  // 0, the one Evaluate starts. The steps are gathered in a local list because nested calls append
  // to FBlocks and can move its elements.
  const int32_t index = static_cast<int32_t>(FBlocks.size());
  FBlocks.emplace_back();
  std::vector<TPsOp> steps;
  // Nested blocks waiting for their if or ifelse. A block that neither of them takes is compiled
  // but has no step that runs it.
  std::vector<int32_t> pending;
  TpdfToken& tok = AState.Token;
  for (;;) {
    AState.Lexer.NextToken(tok);
    if (tok.Kind == tkEof || tok.Kind == tkBraceEnd) break;
    if (tok.Kind == tkNumber) {
      TPsOp op;
      op.Value = tok.RealValue;
      steps.push_back(std::move(op));
    } else if (tok.Kind == tkBraceStart) {
      const int32_t nested = CompileBlock(AState, ADepth + 1);
      if (AState.TooDeep) return -1;
      pending.push_back(nested);
    } else if (tok.Kind == tkKeyword) {
      TPsOp op;
      // An if without a waiting block ends up as an ordinary name; it is not in the operator
      // table, so running it does nothing.
      if (tok.Text == QLatin1StringView("if") && !pending.empty()) {
        op.Kind = 2;
        op.Block1 = pending.back();
        pending.pop_back();
      } else if (tok.Text == QLatin1StringView("ifelse") && pending.size() >= 2) {
        op.Kind = 3;
        // The block written first is the one for a true condition, so it is the second from the
        // end.
        op.Block1 = pending[pending.size() - 2];
        op.Block2 = pending.back();
        pending.resize(pending.size() - 2);
      } else {
        op.Kind = 1;
        op.Name = tok.Text;
        op.Op = PsOpCode(tok.Text);
      }
      steps.push_back(std::move(op));
    }
  }
  FBlocks[size_t(index)] = std::move(steps);
  return index;
}

// Returns false only at the stack limit. Growing can move the storage, so pointers into FStack do
// not survive a push.
bool TFuncPostScript::Push(double AValue)
{
  if (FSP >= int32_t(FStack.size())) {
    if (FSP >= kPdfCalcMaxStack) return false;
    FStack.resize(std::min<size_t>(FStack.size() * 2, size_t(kPdfCalcMaxStack)));
  }
  FStack[size_t(FSP++)] = AValue;
  return true;
}

// An empty stack yields 0, so a program that takes too much goes on: add with only 5 on the stack
// gives 5.
double TFuncPostScript::Pop() { return FSP > 0 ? FStack[size_t(--FSP)] : 0.0; }

std::vector<double> TFuncPostScript::Evaluate(std::span<const double> AIn)
{
  std::vector<double> in(AIn.begin(), AIn.end());
  ClampInputs(in);
  // Drops whatever the previous run left on the stack.
  FSP = 0;
  bool ok = true;
  for (double v : in)
    if (!(ok = Push(v))) break;
  int64_t work = 0;
  // A limit that is hit ends the run; the outputs are then taken from the stack as it stands.
  if (ok && !FBlocks.empty()) RunBlock(0, work);
  std::vector<double> out(size_t(std::max(OutputCount(), 0)));
  // The top of the stack is the last output, so filling goes backwards. A stack of 1, 2, 3 with
  // two outputs gives 2, 3; with too few values the first outputs become 0.
  for (size_t i = out.size(); i-- > 0;) out[i] = Pop();
  ClampOutputs(out);
  return out;
}

// Returns false when the work or stack limit is hit, and the calling blocks pass that on at once.
// AWork is shared by all nested blocks, so the limit applies to the whole run.
bool TFuncPostScript::RunBlock(int32_t ABlock, int64_t& AWork)
{
  for (const TPsOp& op : FBlocks[size_t(ABlock)]) {
    if (++AWork > kPdfCalcMaxWork) return false;
    switch (op.Kind) {
      case 0:
        if (!Push(op.Value)) return false;
        continue;
      case 2:
        if (Pop() != 0 && !RunBlock(op.Block1, AWork)) return false;
        continue;
      case 3:
        if (!RunBlock(Pop() != 0 ? op.Block1 : op.Block2, AWork)) return false;
        continue;
      default:
        break;
    }
    if (op.Op < 0) continue;
    double r = 0;
    switch (TPsOpCode(op.Op)) {
      // In the binary operators a is the top of the stack and b the value below it, so "7 2 sub"
      // has a = 2, b = 7 and gives 5.
      case opAdd: { const double a = Pop(), b = Pop(); r = b + a; break; }
      case opSub: { const double a = Pop(), b = Pop(); r = b - a; break; }
      case opMul: { const double a = Pop(), b = Pop(); r = b * a; break; }
      case opDiv: { const double a = Pop(), b = Pop(); r = a == 0 ? 0.0 : b / a; break; }
      case opIdiv: {
        const int64_t a = PsInt(Pop()), b = PsInt(Pop());
        if (a == 0)
          r = 0;
        else if (a == -1)
          r = -double(b);  // int64 min divided by -1 does not fit
        else
          r = double(b / a);
        break;
      }
      case opMod: {
        const int64_t a = PsInt(Pop()), b = PsInt(Pop());
        // The divisor -1 is answered directly because the smallest int64 % -1 overflows, and the
        // remainder is 0 anyway. The sign follows the dividend: "-5 3 mod" gives -2.
        r = (a == 0 || a == -1) ? 0.0 : double(b % a);
        break;
      }
      case opNeg: r = -Pop(); break;
      case opAbs: r = std::fabs(Pop()); break;
      case opCeiling: r = PsInt32(std::ceil(Pop())); break;
      case opFloor: r = PsInt32(std::floor(Pop())); break;
      // Halves go up: 2.5 gives 3 and -2.5 gives -2.
      case opRound: r = PsInt32(std::floor(Pop() + 0.5)); break;
      case opTruncate:
      case opCvi: r = double(PsInt(Pop())); break;
      // The stack holds only doubles, so the operand stays where it is.
      case opCvr: continue;
      case opSqrt: r = std::sqrt(std::max(Pop(), 0.0)); break;
      case opSin: r = std::sin(Pop() * kDegToRad); break;
      case opCos: r = std::cos(Pop() * kDegToRad); break;
      case opAtan: {
        const double a = Pop(), b = Pop();
        // "1 0 atan" has b = 1 and a = 0 and gives 90. Negative angles are moved into the positive
        // turn: "-1 0 atan" gives 270 instead of -90.
        r = std::atan2(b, a) / kDegToRad;
        if (r < 0) r += 360;
        break;
      }
      case opExp: {
        const double a = Pop(), b = Pop();
        // A negative base with a fractional exponent has no real power: 0, like the other
        // undefined results of the calculator.
        r = (b < 0 && a != std::trunc(a)) ? 0.0 : std::pow(b, a);
        break;
      }
      case opLn: { const double a = Pop(); r = a > 0 ? std::log(a) : 0.0; break; }
      case opLog: { const double a = Pop(); r = a > 0 ? std::log10(a) : 0.0; break; }
      case opDup: {
        const double a = Pop();
        // The first copy is pushed here and the second by the common push after the switch.
        if (!Push(a)) return false;
        r = a;
        break;
      }
      case opPop: Pop(); continue;
      case opExch: {
        const double a = Pop(), b = Pop();
        if (!Push(a)) return false;
        r = b;
        break;
      }
      case opCopy: {
        const int64_t k = PsInt(Pop());
        // A count out of range is consumed and copies nothing. The copied values are added to the
        // work, since one step can push many.
        if (k > 0 && k <= FSP) {
          AWork += k;
          const int32_t from = FSP - int32_t(k);
          for (int32_t i = 0; i < int32_t(k); ++i)
            if (!Push(FStack[size_t(from + i)])) return false;
        }
        continue;
      }
      case opIndex: {
        const int64_t k = PsInt(Pop());
        // The count is already off the stack, so 0 means the value now on top. An index out of
        // range pushes nothing.
        if (k < 0 || k >= FSP) continue;
        r = FStack[size_t(FSP - 1 - k)];
        break;
      }
      case opRoll: {
        const int32_t j = PsInt32(Pop());
        const int32_t n = PsInt32(Pop());
        if (n > 0 && n <= FSP) {
          AWork += n;
          // Brings j into 0 to n - 1, negative values included. For "1 2 3 3 1 roll" the shift is
          // 1, and rotating left by 2 gives 3 1 2; with j = -1 the shift is 2 and the result 2 3
          // 1.
          const int32_t shift = ((j % n) + n) % n;
          double* first = FStack.data() + (FSP - n);
          std::rotate(first, first + (n - shift) % n, FStack.data() + FSP);
        }
        continue;
      }
      // Truth values are the plain numbers 1 and 0, which is why and, or and xor serve both logic
      // and bits.
      case opTrue: r = 1; break;
      case opFalse: r = 0; break;
      case opEq: { const double a = Pop(), b = Pop(); r = b == a; break; }
      case opNe: { const double a = Pop(), b = Pop(); r = b != a; break; }
      case opGt: { const double a = Pop(), b = Pop(); r = b > a; break; }
      case opGe: { const double a = Pop(), b = Pop(); r = b >= a; break; }
      case opLt: { const double a = Pop(), b = Pop(); r = b < a; break; }
      case opLe: { const double a = Pop(), b = Pop(); r = b <= a; break; }
      case opAnd: { const int64_t a = PsInt(Pop()), b = PsInt(Pop()); r = double(b & a); break; }
      case opOr: { const int64_t a = PsInt(Pop()), b = PsInt(Pop()); r = double(b | a); break; }
      case opXor: { const int64_t a = PsInt(Pop()), b = PsInt(Pop()); r = double(b ^ a); break; }
      case opNot: {
        const double a = Pop();
        // Numbers carry no type, so 0 and 1 are taken as truth values and swapped; others are
        // inverted bit by bit, 52 giving -53.
        r = (a == 0 || a == 1) ? 1 - a : double(~PsInt(a));
        break;
      }
      case opBitshift: {
        const double s = Pop();
        // The unsigned type makes a right shift fill with zeros. The mask keeps the shift count
        // within 0 to 63, since a larger one is undefined. "1 3 bitshift" gives 8 and "8 -1
        // bitshift" gives 4.
        const uint64_t v = uint64_t(PsInt(Pop()));
        if (s >= 0)
          r = double(int64_t(v << (PsInt(s) & 63)));
        else
          r = double(v >> (PsInt(-s) & 63));
        break;
      }
    }
    // Operators that reach this point leave exactly one result in r; those that used continue have
    // already put the stack in order.
    if (!Push(r)) return false;
  }
  return true;
}
