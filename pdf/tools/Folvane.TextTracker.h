#pragma once
// The text state of a content stream followed operator by operator: graphics-state saves, the
// transformation, the text state parameters, the text and line matrices and each glyph's
// advance. The rewriters that change content glyph by glyph over byte ranges (redaction, text
// to outlines) share it, so both place every glyph the same way.
//
// Borrowed: the fonts the lookup returns. Nothing raises. One thread per tracker.

#include "pdf/core/Folvane.Geometry.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TpdfContentParser;
class TpdfFont;

// The text state parameters, as bits: which ones a stream set itself or read before setting.
enum TpdfTextField : uint8_t {
  tfFont = 1, tfCharSpace = 2, tfWordSpace = 4, tfScale = 8, tfLeading = 16, tfRise = 32, tfMode = 64
};
inline constexpr uint8_t kPdfAllTextFields = 127;

struct TpdfTextState {
  TpdfMatrix CTM;
  TpdfFont* Font = nullptr;
  QString FontRes;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  double Scale = 1;  // Tz / 100
  double Leading = 0;
  double Rise = 0;
  int32_t Mode = 0;  // Tr, 0..7
  uint8_t SetFields = 0;  // set by this stream's own operators
};

// What an operator was to the tracker.
enum class TpdfTextOp : uint8_t {
  Other, Save, Restore, Concat, BeginText, EndText, Font, Param, Move, Show
};

class TpdfTextTracker {
public:
  using TFontOf = std::function<TpdfFont*(const QString& AResourceName)>;

  TpdfTextTracker(const TpdfTextState& AStart, TFontOf AFontOf);

  TpdfTextState S;
  TpdfMatrix Tm;
  TpdfMatrix Tlm;
  // Fields read (T*, ', ") before this stream set them.
  uint8_t Reads = 0;

  // Applies the operator's effect on the state. For the show operators that is only the line
  // move of ' and " and the spacing of "; the caller walks the glyphs with GlyphMatrix,
  // Advance and Adjust. Unbalanced Q is ignored.
  TpdfTextOp Apply(const TpdfContentParser& AParser);
  // Glyph space (1/1000 units not applied) to user space before the CTM, for the next glyph.
  TpdfMatrix GlyphMatrix() const;
  // Moves past a glyph of AWidth (text space units per 1000); returns the advance.
  double Advance(double AWidth, bool AWordSpace);
  // A number of a TJ array.
  void Adjust(double ANumber);
  int32_t Depth() const noexcept { return int32_t(FStack.size()); }

private:
  TFontOf FFontOf;
  std::vector<TpdfTextState> FStack;
};
