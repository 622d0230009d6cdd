/*
 * Follows a content stream one operator at a time: Apply updates the state and tells the caller
 * what kind of operator it was. For a show operator the caller then walks the string itself,
 * taking GlyphMatrix before a glyph, Advance after it and Adjust for TJ numbers, all working on
 * the Tm that Apply left. CTM, font and spacing live in S and go through the q/Q stack, while Tm,
 * Tlm and Reads stay outside it.
 */
#include "pdf/tools/Folvane.TextTracker.h"

#include "pdf/text/Folvane.Content.h"

#include <algorithm>
#include <cmath>

namespace {

TpdfMatrix MatrixOperands(const TpdfContentParser& P) {
  return TpdfMatrix{P.Number(0, 1), P.Number(1, 0), P.Number(2, 0), P.Number(3, 1), P.Number(4, 0), P.Number(5, 0)};
}

}  // namespace

TpdfTextTracker::TpdfTextTracker(const TpdfTextState& AStart, TFontOf AFontOf)
    : S(AStart), FFontOf(std::move(AFontOf)) {}

TpdfTextOp TpdfTextTracker::Apply(const TpdfContentParser& P) {
  const std::string_view op = P.Operator();
  const auto nextLine = [&] {
    // S.SetFields goes back to its saved value at Q, so a TL between q and Q no longer counts for
    // a T* after the Q, and Reads gains tfLeading.
    if (!(S.SetFields & tfLeading)) Reads |= tfLeading;
    Tlm = TpdfMatrix::Translate(0, -S.Leading).Multiply(Tlm);
    Tm = Tlm;
  };
  if (op == "q") {
    FStack.push_back(S);
    return TpdfTextOp::Save;
  }
  if (op == "Q") {
    if (!FStack.empty()) {
      S = FStack.back();
      FStack.pop_back();
    }
    return TpdfTextOp::Restore;
  }
  if (op == "cm") {
    S.CTM = MatrixOperands(P).Multiply(S.CTM);
    return TpdfTextOp::Concat;
  }
  if (op == "BT") {
    Tm = Tlm = TpdfMatrix();
    return TpdfTextOp::BeginText;
  }
  if (op == "ET") return TpdfTextOp::EndText;
  if (op == "Tf") {
    S.FontRes = P.Name(0);
    S.Font = FFontOf && !S.FontRes.isEmpty() ? FFontOf(S.FontRes) : nullptr;
    S.FontSize = P.Number(1, 12);
    S.SetFields |= tfFont;
    return TpdfTextOp::Font;
  }
  if (op == "Tc" || op == "Tw" || op == "TL" || op == "Ts" || op == "Tz" || op == "Tr") {
    if (op == "Tc") S.CharSpace = P.Number(0, 0), S.SetFields |= tfCharSpace;
    if (op == "Tw") S.WordSpace = P.Number(0, 0), S.SetFields |= tfWordSpace;
    if (op == "TL") S.Leading = P.Number(0, 0), S.SetFields |= tfLeading;
    if (op == "Ts") S.Rise = P.Number(0, 0), S.SetFields |= tfRise;
    if (op == "Tz") S.Scale = P.Number(0, 100) / 100, S.SetFields |= tfScale;
    // Rounds before clamping: 2.6 gives 3 and 9 gives 7.
    if (op == "Tr") S.Mode = std::clamp(int32_t(std::lround(P.Number(0, 0))), 0, 7), S.SetFields |= tfMode;
    return TpdfTextOp::Param;
  }
  if (op == "Td" || op == "TD") {
    // The leading is the negated y operand: 0 -14 TD stores 14, so a following T* moves down
    // another 14.
    if (op == "TD") S.Leading = -P.Number(1, 0), S.SetFields |= tfLeading;
    Tlm = TpdfMatrix::Translate(P.Number(0, 0), P.Number(1, 0)).Multiply(Tlm);
    Tm = Tlm;
    return TpdfTextOp::Move;
  }
  if (op == "Tm") {
    Tlm = MatrixOperands(P);
    Tm = Tlm;
    return TpdfTextOp::Move;
  }
  if (op == "T*") {
    nextLine();
    return TpdfTextOp::Move;
  }
  if (op == "Tj" || op == "TJ") return TpdfTextOp::Show;
  if (op == "'" || op == "\"") {
    if (op == "\"") {
      S.WordSpace = P.Number(0, 0);
      S.CharSpace = P.Number(1, 0);
      S.SetFields |= tfWordSpace | tfCharSpace;
    }
    nextLine();
    return TpdfTextOp::Show;
  }
  return TpdfTextOp::Other;
}

TpdfMatrix TpdfTextTracker::GlyphMatrix() const {
  return TpdfMatrix{S.FontSize * S.Scale, 0, 0, S.FontSize, 0, S.Rise}.Multiply(Tm);
}

double TpdfTextTracker::Advance(double AWidth, bool AWordSpace) {
  // Width 500 at size 12 with word spacing 2 and Scale 0.5 gives (6 + 2) * 0.5 = 4; the scale
  // covers the spacings too.
  const double tx = (AWidth / 1000 * S.FontSize + S.CharSpace + (AWordSpace ? S.WordSpace : 0)) * S.Scale;
  Tm = TpdfMatrix::Translate(tx, 0).Multiply(Tm);
  return tx;
}

void TpdfTextTracker::Adjust(double ANumber) {
  Tm = TpdfMatrix::Translate(-ANumber / 1000 * S.FontSize * S.Scale, 0).Multiply(Tm);
}
