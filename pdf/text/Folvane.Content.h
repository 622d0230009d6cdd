#pragma once
// Content streams in both directions. TpdfContentParser reads decoded content bytes operator by
// operator, each with its operands as PDF objects and the byte range it occupied; an inline
// image (BI … ID … EI) comes out as the operator BI with one stream operand. TpdfContentBuilder
// writes operators into a byte buffer, one operator per line.
//
// Ownership: the parser shares the caller's bytes (implicitly shared, never changed) and owns
// its operands until the next call of Next; a caller that keeps one clones it. The builder owns
// its buffer; Bytes hands out a copy.
//
// Errors: the parser raises nothing on damaged content: bad syntax is absorbed, stray closing
// tokens are skipped, an inline image without a usable EI takes the rest of the data, arrays
// nested too deep are dropped. Operands beyond PdfMaxContentOperands before one operator are
// read and dropped. The builder raises only when memory runs out.
//
// Threads: one thread at a time per instance.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class TpdfLexer;
class TpdfParser;
struct TpdfToken;

// Operands kept for one operator; more are read and dropped.
constexpr int32_t PdfMaxContentOperands = 512;

class TpdfContentParser {
public:
  // A parser at position 0 of the data.
  explicit TpdfContentParser(const QByteArray& AData);
  ~TpdfContentParser();
  TpdfContentParser(const TpdfContentParser&) = delete;
  TpdfContentParser& operator=(const TpdfContentParser&) = delete;

  // Reads up to and including the next operator: true with its name and operands, false at
  // the end of the data.
  bool Next(QString& AOperator);
  // The same without building the name; Operator gives it as bytes.
  bool Next();
  // The bytes of the current operator's name (a view into the data, valid while the parser
  // lives).
  std::string_view Operator() const { return FOperator; }

  const std::vector<std::unique_ptr<TpdfObject>>& Operands() const { return FOperands; }
  int32_t OperandCount() const { return static_cast<int32_t>(FOperands.size()); }
  // Operand AIndex, or nullptr outside the list.
  TpdfObject* Operand(int32_t AIndex) const;
  // Value of operand AIndex when it is a number, else ADefault; references are not resolved.
  double Number(int32_t AIndex, double ADefault) const;
  // Value of operand AIndex when it is a name, else empty.
  QString Name(int32_t AIndex) const;
  // Where reading for the current operator began, and the position just after it (after EI
  // for an inline image).
  int32_t OpStart() const { return FOpStart; }
  int32_t OpEnd() const { return FOpEnd; }

private:
  void AddOperand();
  std::unique_ptr<TpdfObject> ParseOne();
  std::unique_ptr<TpdfStream> ReadInlineImage();

  QByteArray FData;
  std::unique_ptr<TpdfLexer> FLexer;
  std::unique_ptr<TpdfParser> FParser;
  std::unique_ptr<TpdfToken> FToken;
  std::vector<std::unique_ptr<TpdfObject>> FOperands;
  std::string_view FOperator;
  int32_t FOpStart = 0;
  int32_t FOpEnd = 0;
};

class TpdfContentBuilder {
public:
  TpdfContentBuilder() = default;

  // A copy of everything written so far.
  QByteArray Bytes() const { return FData; }
  // The buffer itself, without a copy.
  const QByteArray& Data() const { return FData; }
  void Clear() { FData.clear(); }
  // Raw content; a line feed is added when the bytes do not end with one. Empty input writes
  // nothing.
  void Append(const QByteArray& ABytes);

  void SaveState();
  void RestoreState();
  void Transform(const TpdfMatrix& M);
  void LineWidth(double AWidth);
  void LineCap(int32_t ACap);
  void LineJoin(int32_t AJoin);
  void Dash(std::span<const double> APattern, double APhase);
  void Dash(std::initializer_list<double> APattern, double APhase)
  {
    Dash(std::span<const double>(APattern.begin(), APattern.size()), APhase);
  }
  void GState(const QString& AName);
  void FillRGB(double R, double G, double B);
  void StrokeRGB(double R, double G, double B);
  void FillGray(double G);
  void StrokeGray(double G);
  void FillCMYK(double C, double M, double Y, double K);
  void StrokeCMYK(double C, double M, double Y, double K);
  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void ClosePath();
  void Rect(double X, double Y, double W, double H);
  // An ellipse inscribed in the rectangle: counter-clockwise from the rightmost point.
  void Ellipse(double X, double Y, double W, double H);
  void Fill();
  void FillEvenOdd();
  void Stroke();
  void FillStroke();
  // The rectangle, then "W n".
  void ClipRect(double X, double Y, double W, double H);
  void EndPath();
  void BeginText();
  void EndText();
  void Font(const QString& AName, double ASize);
  void TextMatrix(const TpdfMatrix& M);
  void TextPos(double X, double Y);
  void CharSpacing(double AValue);
  void WordSpacing(double AValue);
  void Leading(double AValue);
  void TextRise(double AValue);
  // The percentage itself (100 = normal).
  void HorizontalScaling(double APercent);
  void RenderMode(int32_t AMode);
  // The bytes as a hexadecimal string.
  void ShowBytes(const QByteArray& ABytes);
  // The bytes as a literal string (hexadecimal when mostly unprintable).
  void ShowLiteral(const QByteArray& ABytes);
  void NextLine();
  void DrawXObject(const QString& AName);
  void BeginMarked(const QString& ATag);
  // The properties are a resource name, not an inline dictionary.
  void BeginMarkedProps(const QString& ATag, const QString& AProps);
  void EndMarked();
  // "% " and the text on one line (CR and LF become spaces).
  void Comment(const QString& AText);

private:
  void Numbers(std::initializer_list<double> AValues);
  void Op(const char* AOperator);
  void NameOp(const QString& AName);

  QByteArray FData;
};
