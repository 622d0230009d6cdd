#pragma once
// PDF function objects: sampled (type 0), exponential (type 2), stitching (type 3) and
// PostScript calculator (type 4) functions, and arrays of functions. A function is loaded once
// into a ready-to-evaluate object and then evaluated many times.
//
// Ownership: Load returns a function owned by the caller; stitching and array functions own
// their sub-functions. Loading never raises for a damaged definition: a function that cannot be
// built is absent (nullptr). Evaluation never raises.
//
// Threads: sampled, exponential, stitching and array functions only read themselves while
// evaluating and may be evaluated by several threads at once (as far as their sub-functions
// allow). A calculator function works on an operand stack stored in the object, so one
// calculator function must not be evaluated by two threads at the same time.
//
// Limits against hostile files: a Load follows at most kPdfFunctionMaxDepth nested functions and
// builds at most kPdfFunctionMaxCount of them; a sampled function holds at most
// kPdfFunctionMaxSamples samples; a calculator program nests at most kPdfCalcMaxNesting
// procedures, keeps at most kPdfCalcMaxStack operands and does at most kPdfCalcMaxWork units of
// work per evaluation.

#include "pdf/core/Folvane.Objects.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TpdfDocument;

inline constexpr int kPdfFunctionMaxDepth = 32;
inline constexpr int kPdfFunctionMaxCount = 4096;
inline constexpr int64_t kPdfFunctionMaxSamples = int64_t(1) << 22;
inline constexpr int kPdfFunctionMaxInputs = 32;
inline constexpr int kPdfCalcMaxNesting = 100;
inline constexpr int32_t kPdfCalcMaxStack = 1000;
inline constexpr int64_t kPdfCalcMaxWork = 1000000;

class TpdfFunction {
public:
  TpdfFunction() = default;
  TpdfFunction(const TpdfFunction&) = delete;
  TpdfFunction& operator=(const TpdfFunction&) = delete;
  virtual ~TpdfFunction() = default;

  // A function from a function dictionary, function stream or array of functions (AObject may
  // be a reference; ADocument may be nullptr for direct objects). nullptr when no function can
  // be built. Never raises.
  static std::unique_ptr<TpdfFunction> Load(TpdfDocument* ADocument, TpdfObject* AObject);

  // The outputs for the inputs; extra inputs are ignored, missing ones count as 0.
  virtual std::vector<double> Evaluate(std::span<const double> AIn) = 0;
  // Half the Range entries, unless the type knows better.
  virtual int32_t OutputCount() const;

  const std::vector<double>& Domain() const { return FDomain; }
  const std::vector<double>& Range() const { return FRange; }

protected:
  // Clamp the first values to the Domain or Range pairs that exist.
  void ClampInputs(std::vector<double>& AValues) const;
  void ClampOutputs(std::vector<double>& AValues) const;

  std::vector<double> FDomain;
  std::vector<double> FRange;

private:
  friend struct TFuncLoader;
};

class TFuncSampled final : public TpdfFunction {
public:
  std::vector<double> Evaluate(std::span<const double> AIn) override;
  int32_t OutputCount() const override { return FOutputs; }

  const std::vector<int32_t>& Size() const { return FSize; }
  int32_t Bits() const { return FBits; }
  const std::vector<double>& Samples() const { return FSamples; }

private:
  friend struct TFuncLoader;
  std::vector<int32_t> FSize;
  int32_t FBits = 8;
  std::vector<double> FEncode;
  std::vector<double> FDecode;
  std::vector<double> FSamples;  // every sample divided to 0..1, outputs interleaved
  int32_t FOutputs = 0;
};

class TFuncExp final : public TpdfFunction {
public:
  std::vector<double> Evaluate(std::span<const double> AIn) override;
  int32_t OutputCount() const override { return static_cast<int32_t>(FC0.size()); }

private:
  friend struct TFuncLoader;
  std::vector<double> FC0;
  std::vector<double> FC1;
  double FN = 1;
};

class TFuncStitch final : public TpdfFunction {
public:
  std::vector<double> Evaluate(std::span<const double> AIn) override;
  int32_t OutputCount() const override;
  int32_t FunctionCount() const { return static_cast<int32_t>(FFunctions.size()); }

private:
  friend struct TFuncLoader;
  std::vector<std::unique_ptr<TpdfFunction>> FFunctions;
  std::vector<double> FBounds;
  std::vector<double> FEncode;
};

class TFuncArray final : public TpdfFunction {
public:
  std::vector<double> Evaluate(std::span<const double> AIn) override;
  int32_t OutputCount() const override { return static_cast<int32_t>(FFunctions.size()); }

private:
  friend struct TFuncLoader;
  std::vector<std::unique_ptr<TpdfFunction>> FFunctions;
};

// One compiled step of a calculator program.
struct TPsOp {
  int32_t Kind = 0;     // 0 push Value, 1 operator Name, 2 if, 3 ifelse
  double Value = 0;
  QString Name;
  int32_t Block1 = 0;   // block run when the condition is true
  int32_t Block2 = 0;   // block run when it is false (ifelse)
  int32_t Op = -1;      // the operator looked up once at compile time; -1 = not an operator
};

class TFuncPostScript final : public TpdfFunction {
public:
  // Compiles the program from the decoded stream bytes. A program that does not begin with "{"
  // or nests deeper than kPdfCalcMaxNesting compiles to no blocks.
  explicit TFuncPostScript(const QByteArray& AProgram);
  std::vector<double> Evaluate(std::span<const double> AIn) override;

  const std::vector<std::vector<TPsOp>>& Blocks() const { return FBlocks; }

private:
  friend struct TFuncLoader;
  struct TCompileState;
  int32_t CompileBlock(TCompileState& AState, int ADepth);
  // False when a limit stopped the run.
  bool RunBlock(int32_t ABlock, int64_t& AWork);
  bool Push(double AValue);
  double Pop();

  std::vector<std::vector<TPsOp>> FBlocks;
  std::vector<double> FStack;
  int32_t FSP = 0;
};
