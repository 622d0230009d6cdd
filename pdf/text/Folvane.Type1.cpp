/*
 * Reads a Type 1 font program and interprets its charstrings into outline paths and widths. The
 * constructor takes the font matrix and encoding names from the clear text, decrypts the rest and
 * hands it to ReadPrivate, which fills the subroutine and glyph tables; only then can encoding
 * names become glyph numbers. GlyphPath interprets a glyph through TType1Run on first request and
 * keeps its path, width or failure, from which Advance and later calls answer. Runs started for
 * the parts of an accented glyph share its path and work budget.
 */
#include "pdf/text/Folvane.Type1.h"

#include "pdf/text/Folvane.GlyphTables.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

constexpr int kStackSize = 64;
constexpr int kMaxLevel = 10;    // nested subroutine levels below the charstring
constexpr int kMaxRunDepth = 3;  // seac within seac
// Bounds the table ReadPrivate allocates from the declared count alone, before a single subroutine
// is seen; with a larger count no subroutines are read.
constexpr int kMaxSubrs = 99999;
// Work budget of one glyph with its seac components: charstring tokens interpreted and points
// drawn. Real glyphs stay far below; subroutines calling each other repeatedly do not.
constexpr int kMaxTokens = 1 << 20;
constexpr int kMaxPoints = 1 << 18;

[[noreturn]] void LimitError()
{
  throw EpdfFontError(QStringLiteral("Schriftdaten beschädigt (Arbeitsgrenze überschritten)."));
}

bool IsWhite(char C) { return C == 0 || C == '\t' || C == '\n' || C == '\r' || C == ' '; }
// strchr also finds the terminating null, so without the second test a zero byte would count as a
// delimiter as well as white space.
bool IsDelimiter(char C) { return std::strchr("()<>[]{}/%", C) != nullptr && C != 0; }
bool IsRegular(char C) { return !IsWhite(C) && !IsDelimiter(C); }
bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }
// Expects a character that IsHex accepts. Setting bit 0x20 folds upper case to lower: 'B' becomes
// 'b', which gives 11.
int HexValue(char C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; }

std::string_view View(const QByteArray& A) { return std::string_view(A.constData(), size_t(A.size())); }

// A decimal integer with an optional sign; at most nine digits, so it never overflows.
bool TryInt(std::string_view AText, int& AValue)
{
  size_t i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == '-' || AText[i] == '+')) negative = AText[i++] == '-';
  // Empty text, a lone sign and ten digits all fail here. AValue is written only on success, so a
  // caller's default survives a failure.
  if (i == AText.size() || AText.size() - i > 9) return false;
  int v = 0;
  for (; i < AText.size(); ++i) {
    if (AText[i] < '0' || AText[i] > '9') return false;
    v = v * 10 + (AText[i] - '0');
  }
  AValue = negative ? -v : v;
  return true;
}

bool TryNumber(std::string_view AText, double& AValue)
{
  const char* end = AText.data() + AText.size();
  const auto [p, ec] = std::from_chars(AText.data(), end, AValue);
  // The whole text must be used up, so "0.001x" fails.
  return ec == std::errc() && p == end && std::isfinite(AValue);
}

// Whitespace-separated parts of AText, empty parts dropped.
std::vector<std::string_view> Split(std::string_view AText)
{
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < AText.size()) {
    while (i < AText.size() && IsWhite(AText[i])) ++i;
    const size_t start = i;
    while (i < AText.size() && !IsWhite(AText[i])) ++i;
    if (i > start) parts.push_back(AText.substr(start, i - start));
  }
  return parts;
}

// PostScript tokens over the decrypted part: a name keeps its slash; a delimiter is a token of
// its own; an empty token is the end of the data.
struct TTokenizer {
  std::string_view D;
  size_t Pos = 0;

  // Pos stops right behind the token, which ReadPrivate relies on to find binary data. A slash
  // ends a run of regular characters, so "dup/A" gives "dup" and then "/A".
  std::string_view Next()
  {
    while (Pos < D.size() && IsWhite(D[Pos])) ++Pos;
    if (Pos >= D.size()) return {};
    const size_t start = Pos;
    const char c = D[Pos++];
    if (c == '/') {
      while (Pos < D.size() && IsRegular(D[Pos])) ++Pos;
    } else if (!IsDelimiter(c)) {
      while (Pos < D.size() && IsRegular(D[Pos])) ++Pos;
    }
    return D.substr(start, Pos - start);
  }
  bool NextInt(int& AValue) { return TryInt(Next(), AValue); }
};

QByteArray HexDecode(std::string_view AText)
{
  QByteArray out;
  out.reserve(qsizetype(AText.size() / 2));
  size_t i = 0;
  // i never passes the size, so the unsigned difference cannot wrap; a last digit without a
  // partner is dropped.
  while (AText.size() - i >= 2) {
    const char c = AText[i];
    if (!IsHex(c)) {
      ++i;
      continue;
    }
    const char d = AText[i + 1];
    // In "00cleartomark" the pair "00" still decodes, then 'c' counts as a digit and the 'l'
    // behind it ends the loop.
    if (!IsHex(d)) {
      // A digit run into a word is the clear-text trailer (the zeros and "cleartomark" of a
      // complete font file): the encrypted part ends there.
      if (!IsWhite(d)) break;
      throw EpdfFontError(FvFormat("'%s' ist kein gültiger Integerwert.", {QStringLiteral("$") + QLatin1Char(c) + QLatin1Char(d)}));
    }
    out.append(char(HexValue(c) * 16 + HexValue(d)));
    i += 2;
  }
  return out;
}

}  // namespace

// One glyph run; seac runs its components as runs of their own into the same path.
class TType1Run {
public:
  struct TBudget {
    int Tokens = 0;
  };

  TType1Run(const TpdfType1Program& AFont, TpdfPath& APath, int ADepth, TpdfPoint AOffset, TBudget& ABudget)
      : FFont(AFont), FPath(APath), FDepth(ADepth), FOffset(AOffset), FBudget(ABudget)
  {
  }

  bool Run(int AGid, double& AWidth)
  {
    // Depths 0 to 3 run. Beyond these checks a run reports success even for a damaged charstring,
    // with whatever it drew; only the work limits raise.
    if (AGid < 0 || AGid >= int(FFont.FGlyphs.size()) || FDepth > kMaxRunDepth) return false;
    Interpret(FFont.CharString(FFont.FGlyphs[size_t(AGid)]), 0);
    if (FOpen) FPath.Close();
    FOpen = false;
    AWidth = FWidth;
    return true;
  }

private:
  void Interpret(std::string_view ACode, int ALevel);
  bool Operator(int AOp, std::string_view ACode, size_t& APos, int ALevel);
  bool Escape(int AOp);

  void Push(double AValue)
  {
    // Operands that no longer fit are dropped, so a full stack keeps its lowest entries.
    if (FSp < kStackSize) FStack[FSp++] = AValue;
  }
  void CheckPoints() const
  {
    // Components draw into the same path, so their points count together with those of the
    // accented glyph.
    if (FPath.PointCount > kMaxPoints) LimitError();
  }
  void MoveBy(double DX, double DY)
  {
    FX += DX;
    FY += DY;
    // During flex a move draws nothing and only collects its end point, without FOffset, which
    // EndFlex adds. The count runs on past seven, but nothing is stored beyond the array.
    if (FFlex) {
      if (FFlexCount < 7) FFlexPoints[FFlexCount] = TpdfPoint{FX, FY};
      ++FFlexCount;
      return;
    }
    if (FOpen) FPath.Close();
    FPath.MoveTo(FX + FOffset.X, FY + FOffset.Y);
    FOpen = true;
    CheckPoints();
  }
  void LineBy(double DX, double DY)
  {
    FX += DX;
    FY += DY;
    FPath.LineTo(FX + FOffset.X, FY + FOffset.Y);
    CheckPoints();
  }
  void CurveBy(double DXA, double DYA, double DXB, double DYB, double DXC, double DYC)
  {
    // Each pair of deltas counts from the point before it: from (100, 0) the deltas 10 20, 30 0
    // and 10 -20 give control points (110, 20) and (140, 20) and the end (150, 0).
    const double x1 = FX + DXA, y1 = FY + DYA;
    const double x2 = x1 + DXB, y2 = y1 + DYB;
    FX = x2 + DXC;
    FY = y2 + DYC;
    FPath.CurveTo(x1 + FOffset.X, y1 + FOffset.Y, x2 + FOffset.X, y2 + FOffset.Y, FX + FOffset.X, FY + FOffset.Y);
    CheckPoints();
  }
  void EndFlex();
  void Seac();

  const TpdfType1Program& FFont;
  TpdfPath& FPath;
  const int FDepth;
  const TpdfPoint FOffset;
  TBudget& FBudget;

  // Not initialised: entries at or above FSp hold no value and must not be read, hence the operand
  // checks in the operators.
  double FStack[kStackSize];
  int FSp = 0;
  double FResults[kStackSize];  // the PostScript result stack of OtherSubrs; the last pops first
  int FResultCount = 0;
  bool FFlex = false;
  TpdfPoint FFlexPoints[7];  // only the first seven of a flex sequence are drawn
  int FFlexCount = 0;
  double FX = 0, FY = 0;
  double FWidth = 0;
  bool FOpen = false;
  // Tested by the loop of each Interpret level, so endchar or seac inside a subroutine stops the
  // callers too, whereas return ends just one level.
  bool FEnded = false;
};

void TType1Run::Interpret(std::string_view ACode, int ALevel)
{
  // A call nested too deep is skipped, not reported: the caller carries on behind it.
  if (ALevel > kMaxLevel) return;
  const auto* d = reinterpret_cast<const uint8_t*>(ACode.data());
  const size_t n = ACode.size();
  size_t pos = 0;
  while (pos < n && !FEnded) {
    // The level limit alone does not bound the work: subroutines that each call the next one eight
    // times over ten levels would make 8^10, about a billion, runs.
    if (++FBudget.Tokens > kMaxTokens) LimitError();
    const int b = d[pos++];
    if (b >= 32 && b <= 246) {
      Push(b - 139);
    } else if (b >= 247 && b <= 254) {
      // The bytes 248 20 give 256 + 20 + 108 = 384, and 252 20 give -384. A number cut off by the
      // end pushes nothing, and pos then lies past n, which ends the loop.
      if (pos < n) Push(b <= 250 ? (b - 247) * 256 + d[pos] + 108 : -(b - 251) * 256 - d[pos] - 108);
      ++pos;
    } else if (b == 255) {
      // Four bytes, highest first, read as a signed number: 255 255 255 254 gives -2.
      if (pos + 4 <= n)
        Push(int32_t((uint32_t(d[pos]) << 24) | (uint32_t(d[pos + 1]) << 16) | (uint32_t(d[pos + 2]) << 8) | d[pos + 3]));
      pos += 4;
    } else if (!Operator(b, ACode, pos, ALevel)) {
      return;
    }
  }
}

// One operator; false when it ends the current level. Operands are taken from the bottom.
bool TType1Run::Operator(int AOp, std::string_view ACode, size_t& APos, int ALevel)
{
  // An operator with too few operands does nothing, yet the stack is still cleared at the end, so
  // leftovers do not shift the operands of the next one.
  const double* s = FStack;
  const int sp = FSp;
  switch (AOp) {
    // The current point starts at the side bearing, and the first move counts from there: after
    // "50 600 hsbw", "10 0 rmoveto" starts the contour at x = 60.
    case 13:  // hsbw
      if (sp >= 2) {
        FWidth = s[1];
        FX = s[0];
        FY = 0;
      }
      break;
    case 21:  // rmoveto
      if (sp >= 2) MoveBy(s[0], s[1]);
      break;
    case 22:  // hmoveto
      if (sp >= 1) MoveBy(s[0], 0);
      break;
    case 4:  // vmoveto
      if (sp >= 1) MoveBy(0, s[0]);
      break;
    case 5:  // rlineto
      if (sp >= 2) LineBy(s[0], s[1]);
      break;
    case 6:  // hlineto
      if (sp >= 1) LineBy(s[0], 0);
      break;
    case 7:  // vlineto
      if (sp >= 1) LineBy(0, s[0]);
      break;
    case 8:  // rrcurveto
      if (sp >= 6) CurveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
      break;
    // Four operands stand for six: the curve leaves vertically and arrives horizontally, so the
    // first dx and the last dy are 0. The next case is its mirror image.
    case 30:  // vhcurveto
      if (sp >= 4) CurveBy(0, s[0], s[1], s[2], s[3], 0);
      break;
    case 31:  // hvcurveto
      if (sp >= 4) CurveBy(s[0], 0, s[1], s[2], 0, s[3]);
      break;
    // The current point stays where the last segment ended, and the next move counts from it.
    case 9:  // closepath
      if (FOpen) FPath.Close();
      FOpen = false;
      break;
    case 14:  // endchar
      if (FOpen) FPath.Close();
      FOpen = false;
      FEnded = true;
      break;
    case 10: {  // callsubr: the stack is kept
      // The number is taken from the top, and what lies below stays as operands for the
      // subroutine. An empty stack ends this level; a number outside the table is skipped.
      if (FSp == 0) return false;
      int n = 0;
      if (FvTryToInt(FStack[--FSp], n, true) && n >= 0 && n < int(FFont.FSubrs.size()))
        Interpret(FFont.CharString(FFont.FSubrs[size_t(n)]), ALevel + 1);
      return true;
    }
    case 11:  // return
      return false;
    case 12:
      if (APos >= ACode.size()) break;
      // Returning at once matters for div, pop and callothersubr, whose results would be lost in
      // the clearing below.
      if (Escape(uint8_t(ACode[APos++]))) return true;
      break;
    default:  // hints and unknown operators
      break;
  }
  FSp = 0;
  return true;
}

// A two-byte operator; true when it keeps the stack.
bool TType1Run::Escape(int AOp)
{
  double* s = FStack;
  switch (AOp) {
    case 7:  // sbw
      if (FSp >= 4) {
        FWidth = s[2];
        FX = s[0];
        FY = s[1];
      }
      return false;
    case 6:  // seac
      Seac();
      return false;
    // Works from the top, unlike the drawing operators, so earlier operands survive: "50 1001 2
    // div" leaves 50 and 500.5 for hsbw.
    case 12:  // div
      if (FSp >= 2 && s[FSp - 1] != 0) {
        s[FSp - 2] /= s[FSp - 1];
        --FSp;
      }
      return true;
    // The stack holds the arguments, their count and, on top, the routine's number. The count is
    // clamped to what is there, so FSp cannot fall below 0 and the results fit their array.
    case 16: {  // callothersubr
      if (FSp < 2) return true;
      int other = 0, count = 0;
      if (!FvTryToInt(s[FSp - 1], other, true)) other = -1;
      if (!FvTryToInt(s[FSp - 2], count, true)) count = 0;
      FSp -= 2;
      count = std::clamp(count, 0, FSp);
      FResultCount = 0;
      // The topmost argument is stored first, so pops return them in their original order:
      // arguments 7 8 are stored as 8 7 and come back as 7, then 8.
      for (int k = 0; k < count; ++k) FResults[FResultCount++] = s[FSp - 1 - k];
      FSp -= count;
      if (other == 1) {
        FFlex = true;
        FFlexCount = 0;
      } else if (other == 0) {
        EndFlex();
      } else if (other == 3) {
        FResults[0] = 3;  // hint replacement: the caller's pop then calls subroutine 3
        FResultCount = 1;
      }
      return true;
    }
    case 17:  // pop
      Push(FResultCount > 0 ? FResults[--FResultCount] : 0);
      return true;
    case 33:  // setcurrentpoint
      if (FSp >= 2) {
        FX = s[0];
        FY = s[1];
      }
      return false;
    default:  // dotsection, vstem3, hstem3, unknown
      return false;
  }
}

// Turns the collected points into two curves, p[1] to p[3] and p[4] to p[6]. With fewer than seven
// points nothing is drawn, and the current point stays where the moves took it.
void TType1Run::EndFlex()
{
  // Must be reset even for an incomplete sequence, or later moves would be collected and not start
  // contours.
  FFlex = false;
  if (FFlexCount >= 7) {
    const TpdfPoint* p = FFlexPoints;
    const double ox = FOffset.X, oy = FOffset.Y;
    if (!FOpen) {
      FPath.MoveTo(p[0].X + ox, p[0].Y + oy);
      FOpen = true;
    }
    FPath.CurveTo(p[1].X + ox, p[1].Y + oy, p[2].X + ox, p[2].Y + oy, p[3].X + ox, p[3].Y + oy);
    FPath.CurveTo(p[4].X + ox, p[4].Y + oy, p[5].X + ox, p[5].Y + oy, p[6].X + ox, p[6].Y + oy);
    FX = p[6].X;
    FY = p[6].Y;
    CheckPoints();
  }
  // pop pop setcurrentpoint follows: x pops first, then y.
  FResults[0] = FY;
  FResults[1] = FX;
  FResultCount = 2;
}

void TType1Run::Seac()
{
  // Set before the operand check, so a seac with too few operands ends the glyph as well.
  FEnded = true;
  if (FSp < 5) return;
  const double* s = FStack;
  auto code = [](double AValue) {
    const double v = FvRoundHalfEven(AValue);
    // The negated test also sends NaN to 0, since comparisons with NaN are false. The result is a
    // valid table index: -3 gives 0 and 260 gives 255.
    return !(v >= 0) ? 0 : v > 255 ? 255 : int(v);
  };
  double ignored = 0;
  const char* base = PdfStandardEncodingNames[code(s[3])];
  const char* accent = PdfStandardEncodingNames[code(s[4])];
  // An empty name is a code without a glyph. A missing base does not stop the accent, and the
  // components' widths are ignored, so the accented glyph keeps its own.
  if (const int g = FFont.GidByLatin1(base); *base && g >= 0)
    TType1Run(FFont, FPath, FDepth + 1, FOffset, FBudget).Run(g, ignored);
  // The accent's own hsbw starts it at its side bearing, so s[0] is subtracted: with s[0] = 60,
  // s[1] = 200 and s[2] = 150 it shifts by (140, 150), and a side bearing of 60 lands at x = 200.
  if (const int g = FFont.GidByLatin1(accent); *accent && g >= 0)
    TType1Run(FFont, FPath, FDepth + 1, TpdfPoint{FOffset.X + s[1] - s[0], FOffset.Y + s[2]}, FBudget).Run(g, ignored);
}

// ---------------------------------------------------------------------------------------------
// TpdfType1Program

QByteArray TpdfType1Program::Decrypt(std::string_view ACipher, uint16_t AKey, int ADrop)
{
  const size_t drop = ADrop > 0 ? size_t(ADrop) : 0;
  QByteArray plain;
  if (ACipher.size() > drop) plain.resize(qsizetype(ACipher.size() - drop));
  uint16_t r = AKey;
  const size_t skip = std::min(drop, ACipher.size());
  // The key depends on the cipher bytes before it, so the discarded bytes must still be run
  // through it.
  for (size_t i = 0; i < skip; ++i) r = uint16_t((uint8_t(ACipher[i]) + r) * 52845u + 22719u);
  // Through the pointer: indexing the array checks for sharing at every byte.
  char* out = plain.data();
  for (size_t i = skip; i < ACipher.size(); ++i) {
    const uint8_t c = uint8_t(ACipher[i]);
    out[i - skip] = char(c ^ (r >> 8));
    // The unsigned factor lets the product wrap; as int, (255 + 65535) * 52845, about 3.5 billion,
    // would overflow.
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return plain;
}

TpdfType1Program::TpdfType1Program(const QByteArray& AData, int ALength1)
{
  FCodeGid.fill(-1);
  const std::string_view data = View(AData);
  size_t clearEnd = data.size();
  // A length of 0 or one beyond the data is ignored, and the clear text then ends behind the word
  // eexec and its white space.
  if (ALength1 > 0 && size_t(ALength1) <= data.size()) {
    clearEnd = size_t(ALength1);
  } else if (const size_t at = data.find("eexec"); at != std::string_view::npos) {
    clearEnd = at + 5;
    while (clearEnd < data.size() && IsWhite(data[clearEnd])) ++clearEnd;
  }
  const std::string_view clear = data.substr(0, clearEnd);

  if (const size_t m = clear.find("/FontMatrix"); m != std::string_view::npos) {
    const size_t open = clear.find('[', m);
    const size_t close = open == std::string_view::npos ? open : clear.find(']', open);
    if (close != std::string_view::npos) {
      std::vector<double> values;
      for (const std::string_view part : Split(clear.substr(open + 1, close - open - 1)))
        if (double v = 0; TryNumber(part, v)) values.push_back(v);
      // With more or fewer than six readable numbers FMatrix keeps the value it had.
      if (values.size() == 6)
        FMatrix = TpdfMatrix::Create(values[0], values[1], values[2], values[3], values[4], values[5]);
    }
  }

  // The built-in encoding's names, which become glyph numbers once the charstrings are read.
  std::array<std::string, 256> encoding;
  if (clear.find("/Encoding StandardEncoding") != std::string_view::npos) {
    for (int c = 0; c < 256; ++c) encoding[size_t(c)] = PdfStandardEncodingNames[c];
  } else {
    // "dup 65 /A put" splits into four parts and sets entry 65 to "A". Other uses of dup fail the
    // tests, and for a repeated code the last entry wins.
    for (size_t at = clear.find("dup "); at != std::string_view::npos; at = clear.find("dup ", at + 1)) {
      const std::vector<std::string_view> parts = Split(clear.substr(at, 64));
      int code = 0;
      if (parts.size() >= 4 && parts[3] == "put" && parts[2].size() >= 1 && parts[2][0] == '/' &&
          TryInt(parts[1], code) && code >= 0 && code <= 255)
        encoding[size_t(code)] = std::string(parts[2].substr(1));
    }
  }

  size_t start = clearEnd;
  while (start < data.size() && IsWhite(data[start])) ++start;
  const std::string_view encrypted = data.substr(start);
  const bool hex = encrypted.size() >= 4 && std::all_of(encrypted.begin(), encrypted.begin() + 4, IsHex);
  // The decoded temporary lives until the end of this statement, long enough for Decrypt, which
  // returns an array of its own.
  const QByteArray plain = hex ? Decrypt(View(HexDecode(encrypted)), 55665, 4) : Decrypt(encrypted, 55665, 4);
  ReadPrivate(plain);
  for (size_t c = 0; c < encoding.size(); ++c) FCodeGid[c] = encoding[c].empty() ? -1 : GidByLatin1(encoding[c]);
}

TpdfType1Program::~TpdfType1Program() = default;

void TpdfType1Program::ReadPrivate(const QByteArray& APlain)
{
  const std::string_view text = View(APlain);
  // Must come before the charstrings, since charString below decrypts with FLenIV.
  if (const size_t at = text.find("/lenIV"); at != std::string_view::npos) {
    const std::vector<std::string_view> parts = Split(text.substr(at + 6, 20));
    if (int v = 0; !parts.empty() && TryInt(parts[0], v)) FLenIV = v;
  }

  TTokenizer tok{text};
  // A negative lenIV marks charstrings that are not encrypted at all. Together they are no
  // longer than the text they come from, so within the spans' 32 bits.
  if (uint64_t(APlain.size()) > UINT32_MAX) return;
  FCharStrings.reserve(APlain.size());
  auto charString = [&](int ALength) {
    const std::string_view bytes = text.substr(tok.Pos, size_t(ALength));
    TSpan span{uint32_t(FCharStrings.size()), 0};
    if (FLenIV < 0)
      FCharStrings.append(bytes.data(), qsizetype(bytes.size()));
    else
      FCharStrings.append(Decrypt(bytes, 4330, FLenIV));
    // The size is measured after decryption: 20 encrypted bytes with lenIV 4 make a span of 16.
    span.Size = uint32_t(FCharStrings.size() - qsizetype(span.Offset));
    return span;
  };

  if (const size_t at = text.find("/Subrs"); at != std::string_view::npos) {
    tok.Pos = at + 6;
    int count = 0;
    if (tok.NextInt(count) && count >= 0 && count <= kMaxSubrs) {
      // Numbers the font never defines keep an empty span, so calling them does nothing.
      FSubrs.assign(size_t(count), TSpan());
      for (;;) {
        const std::string_view t = tok.Next();
        if (t == "dup") {
          int number = 0, length = 0;
          // A negative length would move the reading position backwards.
          if (!tok.NextInt(number) || !tok.NextInt(length) || length < 0) break;
          tok.Next();  // RD or its alias
          // Steps over exactly one separator; skipping more white space could eat data bytes that
          // look like it.
          tok.Pos += 1;
          // Pos can lie one past the end here, so it is compared first; otherwise the unsigned
          // subtraction would wrap and substr would raise.
          if (number >= 0 && number < count && tok.Pos <= text.size() && size_t(length) <= text.size() - tok.Pos)
            FSubrs[size_t(number)] = charString(length);
          // A rejected entry's bytes are passed over too, so binary data is not read as tokens. A
          // length past the end makes the next token empty, which ends the loop.
          tok.Pos += size_t(length);
        } else if (t != "readonly" && t != "def" && t != "ND" && t != "|-" && t != "noaccess" && t != "NP" &&
                   t != "|" && t != "put" && t != "array") {
          break;
        }
      }
    }
  }

  if (const size_t at = text.find("/CharStrings"); at != std::string_view::npos) {
    tok.Pos = at + 12;
    tok.Next();  // the count
    for (;;) {
      const std::string_view t = tok.Next();
      // An "end" before the first glyph is passed over.
      if (t.empty() || (t == "end" && !FGlyphs.empty())) break;
      if (t.size() < 2 || t[0] != '/') continue;
      // For "/A /B 120 RD" the failed read has already consumed "/B"; going back lets it be read
      // as a name.
      const size_t before = tok.Pos;
      int length = 0;
      if (!tok.NextInt(length)) {
        tok.Pos = before;  // the name is dropped; its follower is read as a token of its own
        continue;
      }
      tok.Next();  // RD or its alias
      tok.Pos += 1;
      if (length < 0 || tok.Pos > text.size() || size_t(length) > text.size() - tok.Pos) break;
      const std::string name(t.substr(1));
      // A repeated name leads to its last glyph, while the earlier one keeps its number, so
      // FGlyphs and FGlyphNames stay parallel.
      FByName[name] = int(FGlyphs.size());
      FGlyphNames.push_back(name);
      FGlyphs.push_back(charString(length));
      tok.Pos += size_t(length);
    }
  }
  // The reservation was as large as the whole decrypted text. Spans hold offsets, not pointers, so
  // the buffer may move.
  FCharStrings.squeeze();
}

int TpdfType1Program::GlyphCount() const { return int(FGlyphs.size()); }

bool TpdfType1Program::GlyphPath(int AGid, TpdfPath& APath)
{
  if (const auto it = FCache.find(AGid); it != FCache.end()) {
    it->second.Unpack(APath);
    return true;
  }
  APath.Clear();
  if (AGid < 0 || AGid >= GlyphCount() || FFailed.count(AGid)) return false;
  // Drawn into a local path, so a glyph that hits a limit halfway leaves the caller's path empty.
  TpdfPath path;
  double width = 0;
  bool ok = false;
  try {
    TType1Run::TBudget budget;
    ok = TType1Run(*this, path, 0, TpdfPoint{0, 0}, budget).Run(AGid, width);
  } catch (const EpdfError&) {
    ok = false;
  }
  if (!ok) {
    FFailed.insert(AGid);
    return false;
  }
  // Width and path are stored together, so a cached glyph has its width too.
  FWidths[AGid] = width;
  APath = path;
  FCache.emplace(AGid, TpdfPackedPath(path));
  return true;
}

int TpdfType1Program::GidByLatin1(const std::string& AName) const
{
  const auto it = FByName.find(AName);
  return it == FByName.end() ? -1 : it->second;
}

int TpdfType1Program::GidByName(const QString& AName)
{
  std::string name;
  name.reserve(size_t(AName.size()));
  for (const QChar c : AName) {
    if (c.unicode() > 0xFF) return -1;  // glyph names are bytes
    name += char(c.unicode());
  }
  // The name now holds one byte per character, the form in which ReadPrivate stored it.
  return GidByLatin1(name);
}

int TpdfType1Program::GidByCode(int ACode)
{
  if (ACode < 0 || ACode > 255) return -1;
  return FCodeGid[size_t(ACode)];
}

QString TpdfType1Program::GlyphName(int AGid)
{
  if (AGid < 0 || AGid >= GlyphCount()) return {};
  const std::string& name = FGlyphNames[size_t(AGid)];
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

double TpdfType1Program::Advance(int AGid)
{
  if (const auto it = FWidths.find(AGid); it != FWidths.end()) return it->second;
  TpdfPath path;
  // Run for its side effect of filling FWidths; the path stays cached for a later GlyphPath. After
  // a failure there is still no entry.
  GlyphPath(AGid, path);
  const auto it = FWidths.find(AGid);
  return it == FWidths.end() ? -1 : it->second;
}
