/*
 * Runs Type 2 charstrings as a small stack machine and appends the outline they draw to a path.
 * Run picks the glyph's subroutines and default width, then Interpret pushes numbers and hands
 * operator bytes to Operator, which passes two-byte ones on to Escape. Subroutine calls re-enter
 * Interpret on the same stack, while the two parts of an accented character get runs of their own
 * that share only the font, the path and the token budget.
 */
#include "pdf/text/Folvane.Type2.h"

#include "pdf/text/Folvane.Cff.h"
#include "platform/rtl/FvRtl.Math.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kStackSize = 96;
constexpr int kTransientSize = 32;
constexpr int kMaxLevel = 10;     // nested subroutine levels below the charstring
constexpr int kMaxRunDepth = 3;   // accented characters within accented characters
// Work budget of one glyph with its accents: charstring tokens interpreted and points drawn.
// Real glyphs stay far below; subroutines calling each other repeatedly do not.
constexpr int kMaxTokens = 1 << 20;
constexpr int kMaxPoints = 1 << 18;

[[noreturn]] void LimitError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Arbeitsgrenze überschritten)."));
}

// Rounded to the nearest integer (halves to even); false for values no int holds.
bool RoundedInt(double AValue, int& AResult) { return FvTryToInt(AValue, AResult, true); }

// Passed by reference into accent runs, so the tokens of a glyph and its accents add up; a copy
// per run would let nested accents multiply the work.
struct TBudget {
  int Tokens = 0;
};

// Good for one Run only: stack, stem count, FWidthDone and FEnded are not reset, so each accent
// part needs a new object.
class TType2Run {
public:
  TType2Run(const TpdfCffProgram& AFont, TpdfPath& APath, int ADepth, TpdfPoint AOffset, TBudget& ABudget)
      : FFont(AFont), FPath(APath), FDepth(ADepth), FOffset(AOffset), FBudget(ABudget)
  {
  }

  bool Run(int AGid, double& AWidth);

private:
  void Interpret(std::string_view ACode, int ALevel);
  bool Operator(int AOp, std::string_view ACode, size_t& APos, int ALevel);
  bool Escape(int AOp);

  // A value pushed onto a full stack is dropped, so FSp stays within 0 to 96 and the operators
  // need to check only for too few values.
  void Push(double AValue)
  {
    if (FSp < kStackSize) FStack[FSp++] = AValue;
  }
  void DecideWidth(bool AOdd);
  void MoveBy(double DX, double DY);
  void LineBy(double DX, double DY);
  void CurveBy(double DXA, double DYA, double DXB, double DYB, double DXC, double DYC);
  void CheckPoints() const
  {
    if (FPath.PointCount > kMaxPoints) LimitError();
  }
  void Accent(double ADX, double ADY, double ABase, double AAccent);

  const TpdfCffProgram& FFont;
  TpdfPath& FPath;
  const int FDepth;
  const TpdfPoint FOffset;
  TBudget& FBudget;

  double FStack[kStackSize];
  int FSp = 0;
  double FTransient[kTransientSize] = {};
  double FX = 0, FY = 0;
  int FStems = 0;
  double FWidth = 0, FNominal = 0;
  bool FWidthDone = false;
  bool FOpen = false;
  bool FEnded = false;
  TCffIndex FLocal;
  int FLocalBias = 0, FGlobalBias = 0;
};

// False is kept for a bad glyph index or too deep an accent and leaves AWidth untouched; a damaged
// charstring still returns true with whatever was drawn.
bool TType2Run::Run(int AGid, double& AWidth)
{
  if (AGid < 0 || AGid >= FFont.GlyphCount() || FDepth > kMaxRunDepth) return false;
  if (const TCffFontDict* fd = FFont.FontDictOf(AGid)) {
    FLocal = fd->Subrs;
    FWidth = fd->DefaultWidth;
    FNominal = fd->NominalWidth;
  }
  FLocalBias = PdfType2Bias(FLocal.Count());
  FGlobalBias = PdfType2Bias(FFont.GlobalSubrs().Count());
  Interpret(FFont.CharString(AGid), 0);
  if (FOpen) FPath.Close();
  FOpen = false;
  AWidth = FWidth;
  return true;
}

// The first stem, mask, move or endchar operator may carry the width as an extra value at the
// bottom of the stack. AOdd names the parity that reveals it: true for operators with an even
// operand count, false for hmoveto and vmoveto with their single one. With FNominal 500 and -20
// 100 0 before rmoveto, three values are odd, so the width becomes 480 and 100 0 remain.
void TType2Run::DecideWidth(bool AOdd)
{
  if (FWidthDone) return;
  FWidthDone = true;
  if (FSp > 0 && (FSp % 2 == 1) == AOdd) {
    FWidth = FNominal + FStack[0];
    std::memmove(FStack, FStack + 1, sizeof(double) * size_t(FSp - 1));
    --FSp;
  }
}

void TType2Run::MoveBy(double DX, double DY)
{
  if (FOpen) FPath.Close();
  FX += DX;
  FY += DY;
  FPath.MoveTo(FX + FOffset.X, FY + FOffset.Y);
  FOpen = true;
  CheckPoints();
}

void TType2Run::LineBy(double DX, double DY)
{
  FX += DX;
  FY += DY;
  FPath.LineTo(FX + FOffset.X, FY + FOffset.Y);
  CheckPoints();
}

// Each pair is relative to the point before it, not to the start of the curve: from (100, 100) the
// deltas 10 0, 20 30, 0 40 give the controls (110, 100) and (130, 130) and the end (130, 170).
void TType2Run::CurveBy(double DXA, double DYA, double DXB, double DYB, double DXC, double DYC)
{
  const double x1 = FX + DXA, y1 = FY + DYA;
  const double x2 = x1 + DXB, y2 = y1 + DYB;
  FX = x2 + DXC;
  FY = y2 + DYC;
  FPath.CurveTo(x1 + FOffset.X, y1 + FOffset.Y, x2 + FOffset.X, y2 + FOffset.Y, FX + FOffset.X, FY + FOffset.Y);
  CheckPoints();
}

// ABase and AAccent are character codes, not glyph indices. The base keeps this run's offset and
// the accent adds ADX, ADY to it, so shifts add up over nested runs. Both widths are thrown away:
// the composite keeps its own. A part without a glyph is left out.
void TType2Run::Accent(double ADX, double ADY, double ABase, double AAccent)
{
  int base = 0, accent = 0;
  if (!RoundedInt(ABase, base) || !RoundedInt(AAccent, accent)) return;
  if (base < 0 || base > 255 || accent < 0 || accent > 255) return;
  double ignored = 0;
  if (const int g = FFont.StandardCodeGid(base); g >= 0)
    TType2Run(FFont, FPath, FDepth + 1, FOffset, FBudget).Run(g, ignored);
  if (const int g = FFont.StandardCodeGid(accent); g >= 0)
    TType2Run(FFont, FPath, FDepth + 1, TpdfPoint{FOffset.X + ADX, FOffset.Y + ADY}, FBudget).Run(g, ignored);
}

// A level ends at the end of its bytes, at a return, or when FEnded is set, which unwinds all
// levels at once. A call beyond level 10 does nothing and the caller goes on.
void TType2Run::Interpret(std::string_view ACode, int ALevel)
{
  if (ALevel > kMaxLevel) return;
  const auto* d = reinterpret_cast<const uint8_t*>(ACode.data());
  const size_t n = ACode.size();
  size_t pos = 0;
  while (pos < n && !FEnded) {
    if (++FBudget.Tokens > kMaxTokens) LimitError();
    const int b = d[pos++];
    if (b >= 32 && b <= 246) {
      Push(b - 139);
    } else if (b >= 247 && b <= 254) {
      // 247 0 gives 108, and 254 255 gives -768 - 255 - 108 = -1131. If the second byte is
      // missing, nothing is pushed and pos passes n, which ends the loop.
      if (pos < n) Push(b <= 250 ? (b - 247) * 256 + d[pos] + 108 : -(b - 251) * 256 - d[pos] - 108);
      ++pos;
    } else if (b == 28) {
      if (pos + 2 <= n) Push(int16_t((d[pos] << 8) | d[pos + 1]));
      pos += 2;
    } else if (b == 255) {
      if (pos + 4 <= n)
        Push(int32_t((uint32_t(d[pos]) << 24) | (uint32_t(d[pos + 1]) << 16) | (uint32_t(d[pos + 2]) << 8) | d[pos + 3]) /
             65536.0);
      pos += 4;
    } else if (!Operator(b, ACode, pos, ALevel)) {
      return;
    }
  }
}

// One operator; false when it ends the current level.
bool TType2Run::Operator(int AOp, std::string_view ACode, size_t& APos, int ALevel)
{
  double* s = FStack;
  // The operand count on entry. Cases that call DecideWidth read FSp instead, because a width
  // operand may just have been taken off.
  const int sp = FSp;
  switch (AOp) {
    case 1: case 3: case 18: case 23:  // hstem, vstem, hstemhm, vstemhm
      DecideWidth(true);
      FStems += FSp / 2;
      break;
    case 19: case 20: {  // hintmask, cntrmask: the values before are implicit vstem hints
      DecideWidth(true);
      FStems += FSp / 2;
      // The mask has one bit per stem, rounded up to bytes: 9 stems take (9 + 7) / 8 = 2. A wrong
      // stem count would make mask bytes run as operators.
      APos += (size_t(FStems) + 7) / 8;
      break;
    }
    case 21:  // rmoveto
      DecideWidth(true);
      if (FSp >= 2) MoveBy(s[FSp - 2], s[FSp - 1]);
      break;
    case 22:  // hmoveto
      DecideWidth(false);
      if (FSp >= 1) MoveBy(s[FSp - 1], 0);
      break;
    case 4:  // vmoveto
      DecideWidth(false);
      if (FSp >= 1) MoveBy(0, s[FSp - 1]);
      break;
    case 5:  // rlineto
      for (int i = 0; i + 2 <= sp; i += 2) LineBy(s[i], s[i + 1]);
      break;
    case 6: case 7: {  // hlineto, vlineto
      bool horizontal = AOp == 6;
      for (int i = 0; i < sp; ++i, horizontal = !horizontal) horizontal ? LineBy(s[i], 0) : LineBy(0, s[i]);
      break;
    }
    case 8:  // rrcurveto
      for (int i = 0; i + 6 <= sp; i += 6) CurveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      break;
    case 24: {  // rcurveline
      int i = 0;
      for (; sp - i >= 8; i += 6) CurveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      if (sp - i >= 2) LineBy(s[i], s[i + 1]);
      break;
    }
    case 25: {  // rlinecurve
      int i = 0;
      for (; sp - i >= 8; i += 2) LineBy(s[i], s[i + 1]);
      if (sp - i >= 6) CurveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      break;
    }
    case 26: {  // vvcurveto
      int i = 0;
      double dx1 = 0;
      // An odd count means a leading dx1, which applies only to the first curve; the loop step
      // sets it back to 0.
      if (sp % 2 == 1) dx1 = s[i++];
      for (; i + 4 <= sp; i += 4, dx1 = 0) CurveBy(dx1, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
      break;
    }
    case 27: {  // hhcurveto
      int i = 0;
      double dy1 = 0;
      if (sp % 2 == 1) dy1 = s[i++];
      for (; i + 4 <= sp; i += 4, dy1 = 0) CurveBy(s[i], dy1, s[i + 1], s[i + 2], s[i + 3], 0);
      break;
    }
    case 30: case 31: {  // vhcurveto, hvcurveto
      bool vertical = AOp == 30;
      for (int i = 0; i + 4 <= sp; i += 4, vertical = !vertical) {
        // Only the last curve can have a fifth value, the end delta that is otherwise 0: with 9
        // values, i = 4 leaves 5 and e is s[8].
        const double e = sp - i == 5 ? s[i + 4] : 0;
        if (vertical)
          CurveBy(0, s[i], s[i + 1], s[i + 2], s[i + 3], e);
        else
          CurveBy(s[i], 0, s[i + 1], s[i + 2], e, s[i + 3]);
      }
      break;
    }
    case 10: case 29: {  // callsubr, callgsubr: the stack is kept
      if (FSp == 0) return false;
      const TCffIndex& subrs = AOp == 10 ? FLocal : FFont.GlobalSubrs();
      int index = 0;
      if (RoundedInt(FStack[--FSp], index)) {
        // Operands are stored less the bias: with 10 subroutines the bias is 107, so -105 calls
        // item 2.
        index += AOp == 10 ? FLocalBias : FGlobalBias;
        if (index >= 0 && index < subrs.Count()) Interpret(subrs.Item(index), ALevel + 1);
      }
      // True even after the subroutine's own return, since that ended only its level. Leaving
      // before FSp = 0 keeps operands and results on the stack.
      return true;
    }
    case 11:  // return
      return false;
    case 14:  // endchar, with four values the accented character of seac
      DecideWidth(true);
      if (FSp >= 4) Accent(s[FSp - 4], s[FSp - 3], s[FSp - 2], s[FSp - 1]);
      if (FOpen) FPath.Close();
      FOpen = false;
      FEnded = true;
      break;
    case 12:
      if (APos >= ACode.size()) return false;
      // False from Escape only means that the stack is to be cleared; the level goes on.
      if (Escape(uint8_t(ACode[APos++]))) return true;  // arithmetic keeps the stack
      break;
    default:  // reserved
      break;
  }
  FSp = 0;
  return true;
}

// A two-byte operator; true when it keeps the stack.
bool TType2Run::Escape(int AOp)
{
  double* s = FStack;
  int& sp = FSp;
  switch (AOp) {
    case 3:  // and
      if (sp >= 2) {
        s[sp - 2] = s[sp - 2] != 0 && s[sp - 1] != 0 ? 1 : 0;
        --sp;
      }
      return true;
    case 4:  // or
      if (sp >= 2) {
        s[sp - 2] = s[sp - 2] == 0 && s[sp - 1] == 0 ? 0 : 1;
        --sp;
      }
      return true;
    case 5:  // not
      if (sp >= 1) s[sp - 1] = s[sp - 1] == 0 ? 1 : 0;
      return true;
    case 9:  // abs
      if (sp >= 1) s[sp - 1] = std::abs(s[sp - 1]);
      return true;
    case 10: case 11: case 24:  // add, sub, mul
      if (sp >= 2) {
        const double a = s[sp - 2], b = s[sp - 1];
        s[sp - 2] = AOp == 10 ? a + b : AOp == 11 ? a - b : a * b;
        --sp;
      }
      return true;
    case 12:  // div: a zero divisor leaves the dividend
      if (sp >= 1) {
        const double divisor = s[--sp];
        if (sp >= 1 && divisor != 0) s[sp - 1] /= divisor;
      }
      return true;
    case 14:  // neg
      if (sp >= 1) s[sp - 1] = -s[sp - 1];
      return true;
    case 15:  // eq
      if (sp >= 2) {
        s[sp - 2] = s[sp - 2] == s[sp - 1] ? 1 : 0;
        --sp;
      }
      return true;
    case 18:  // drop
      if (sp > 0) --sp;
      return true;
    case 20:  // put
      if (sp >= 2) {
        int i = 0;
        if (RoundedInt(s[sp - 1], i) && i >= 0 && i < kTransientSize) FTransient[i] = s[sp - 2];
        sp -= 2;
      }
      return true;
    case 21: {  // get
      int i = 0;
      if (sp >= 1 && RoundedInt(s[sp - 1], i) && i >= 0 && i < kTransientSize) s[sp - 1] = FTransient[i];
      return true;
    }
    case 22:  // ifelse
      if (sp >= 4) {
        if (s[sp - 2] > s[sp - 1]) s[sp - 4] = s[sp - 3];
        sp -= 3;
      }
      return true;
    case 23:  // random: fixed, so outlines are reproducible
      Push(0.5);
      return true;
    case 26:  // sqrt
      if (sp >= 1) s[sp - 1] = std::sqrt(std::abs(s[sp - 1]));
      return true;
    case 27:  // dup
      if (sp >= 1) Push(s[sp - 1]);
      return true;
    case 28:  // exch
      if (sp >= 2) std::swap(s[sp - 2], s[sp - 1]);
      return true;
    case 29: {  // index
      int i = 0;
      if (sp >= 1 && RoundedInt(s[sp - 1], i)) {
        if (i < 0) i = 0;
        const int at = sp - 2 - i;
        if (at >= 0 && i < sp) s[sp - 1] = s[at];
      }
      return true;
    }
    case 30: {  // roll
      if (sp < 2) return true;
      int count = 0, shift = 0;
      const bool ok = RoundedInt(s[sp - 2], count) && RoundedInt(s[sp - 1], shift);
      sp -= 2;
      if (!ok || count < 1 || count > sp) return true;
      double moved[kStackSize];
      double* top = s + sp - count;
      // Brings any shift, negative ones too, into 0 to count - 1: 1 2 3 4 with count 4 and shift
      // -1 gives j = 3 and 2 3 4 1.
      const int j = ((shift % count) + count) % count;
      for (int k = 0; k < count; ++k) moved[(k + j) % count] = top[k];
      std::memcpy(top, moved, sizeof(double) * size_t(count));
      return true;
    }
    case 34:  // hflex
      if (sp >= 7) {
        const double y0 = FY;
        CurveBy(s[0], 0, s[1], s[2], s[3], 0);
        CurveBy(s[4], 0, s[5], y0 - FY, s[6], 0);
      }
      return false;
    case 35:  // flex: the depth operand is ignored
      if (sp >= 12) {
        CurveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
        CurveBy(s[6], s[7], s[8], s[9], s[10], s[11]);
      }
      return false;
    case 36:  // hflex1
      if (sp >= 9) {
        const double y0 = FY;
        CurveBy(s[0], s[1], s[2], s[3], s[4], 0);
        CurveBy(s[5], 0, s[6], s[7], s[8], y0 - (FY + s[7]));
      }
      return false;
    case 37:  // flex1
      if (sp >= 11) {
        const double x0 = FX, y0 = FY;
        CurveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
        const double dx = s[0] + s[2] + s[4] + s[6] + s[8], dy = s[1] + s[3] + s[5] + s[7] + s[9];
        // The last operand runs along the longer axis and the other axis returns to its start:
        // sums of dx 100 and dy 3 take s[10] as x and end at y0.
        if (std::abs(dx) > std::abs(dy))
          CurveBy(s[6], s[7], s[8], s[9], s[10], y0 - (FY + s[7] + s[9]));
        else
          CurveBy(s[6], s[7], s[8], s[9], x0 - (FX + s[6] + s[8]), s[10]);
      }
      return false;
    default:  // dotsection and the reserved operators
      return false;
  }
}

}  // namespace

int PdfType2Bias(int ACount) { return ACount < 1240 ? 107 : ACount <= 33899 ? 1131 : 32768; }

// Every call starts with a fresh budget. When the limit raises, the points drawn so far stay in
// APath and AWidth is not set.
bool PdfType2GlyphRun(const TpdfCffProgram& AFont, int AGid, TpdfPath& APath, double& AWidth)
{
  TBudget budget;
  return TType2Run(AFont, APath, 0, TpdfPoint{0, 0}, budget).Run(AGid, AWidth);
}
