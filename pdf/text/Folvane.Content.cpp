/*
 * Splits decoded content bytes into operators with operand objects, and writes operators back out
 * as text. Next clears the previous operands, sorts the upcoming bytes by their first character,
 * collects operands through ParseOne and stops after a keyword. The lexer position is the one
 * cursor that Next, the object parser and ReadInlineImage share, so code that scans raw bytes
 * itself must set it before handing over. After BI the image is cut out by its computed length or
 * by a search for EI, because samples cannot be tokenised. The builder only appends: balancing q
 * with Q and BT with ET is left to its caller.
 */
#include "pdf/text/Folvane.Content.h"

#include "pdf/core/Folvane.Parser.h"
#include "platform/rtl/FvRtl.Math.h"

#include <array>
#include <cstring>

namespace {

inline bool IsWhite(uint8_t c) { return PdfIsWhiteByte(c); }
inline bool IsDelimiter(uint8_t c) { return PdfIsDelimiterByte(c); }
inline bool IsRegular(uint8_t c) { return PdfIsRegularByte(c); }

// Number of colour components of an inline image's colour space value.
int InlineComponents(const TpdfObject* AValue)
{
  // Arrays, resource names and a missing value count as one component. A wrong count does little
  // harm: ReadInlineImage uses the length derived from it only when EI really follows the data.
  const auto* name = PdfAs<TpdfName>(AValue);
  if (!name) return 1;
  const QString& n = name->Value();
  if (n == u"RGB" || n == u"DeviceRGB") return 3;
  if (n == u"CMYK" || n == u"DeviceCMYK") return 4;
  return 1;
}

}  // namespace

// ---- parser --------------------------------------------------------------------------------

TpdfContentParser::TpdfContentParser(const QByteArray& AData)
  : FData(AData), FLexer(std::make_unique<TpdfLexer>(AData)), FParser(std::make_unique<TpdfParser>(FLexer.get())),
    FToken(std::make_unique<TpdfToken>())
{
  FOperands.reserve(8);
}

TpdfContentParser::~TpdfContentParser() = default;

TpdfObject* TpdfContentParser::Operand(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= OperandCount()) return nullptr;
  return FOperands[size_t(AIndex)].get();
}

double TpdfContentParser::Number(int32_t AIndex, double ADefault) const
{
  const auto* n = PdfAs<TpdfNumber>(Operand(AIndex));
  return n ? n->Value() : ADefault;
}

QString TpdfContentParser::Name(int32_t AIndex) const
{
  const auto* n = PdfAs<TpdfName>(Operand(AIndex));
  return n ? n->Value() : QString();
}

bool TpdfContentParser::Next(QString& AOperator)
{
  if (!Next()) {
    AOperator.clear();
    return false;
  }
  AOperator = FToken->Text;
  return true;
}

// Reads one object at the cursor, or gives nullptr when the parser raises its nesting error. Next
// and ReadInlineImage both read operands and values through it.
std::unique_ptr<TpdfObject> TpdfContentParser::ParseOne()
{
  const int32_t start = FLexer->Position();
  std::unique_ptr<TpdfObject> object;
  try {
    object = FParser->ParseObject();
  } catch (const EpdfError&) {
    // Nesting beyond the parser's limit: the object is dropped, reading goes on from where the
    // parser stopped.
    object.reset();
  }
  // Forces at least one byte of progress. If the parser consumed nothing, the loop in Next would
  // meet the same byte again and never end.
  if (FLexer->Position() <= start) FLexer->SetPosition(start + 1);
  return object;
}

void TpdfContentParser::AddOperand()
{
  std::unique_ptr<TpdfObject> object = ParseOne();
  // The object is parsed before the count is tested, so the cursor moves past a surplus operand
  // too.
  if (object && OperandCount() < PdfMaxContentOperands) FOperands.push_back(std::move(object));
}

bool TpdfContentParser::Next()
{
  // When the data ends without a further operator, Next returns false with FOperator empty, but
  // FOperands may still hold operands that were left over at the end.
  FOperands.clear();
  FOperator = std::string_view();
  FOpStart = FLexer->Position();
  const auto* b = reinterpret_cast<const uint8_t*>(FData.constData());
  const int32_t limit = FLexer->Limit();

  for (;;) {
    FLexer->SkipWhite();
    const int32_t p = FLexer->Position();
    if (p >= limit) return false;
    const uint8_t c = b[p];
    switch (c) {
    case ']': case '}': case '{': case ')':
      FLexer->SetPosition(p + 1);  // stray: skipped
      continue;
    case '>':
      // A closing pair >> is skipped as a unit, a lone > as one byte; the limit is tested before
      // the second byte is read.
      FLexer->SetPosition(p + 1 < limit && b[p + 1] == '>' ? p + 2 : p + 1);
      continue;
    case '/': case '(': case '<': case '[':
      AddOperand();
      continue;
    default:
      break;
    }

    int32_t end = p + 1;
    while (end < limit && IsRegular(b[end])) ++end;
    const std::string_view run(FData.constData() + p, size_t(end - p));
    // Numbers and the three literal words are operands, and other runs are operators: 12.5 is
    // collected, while f* ends the loop. Without the word test, true would come out as an operator
    // name.
    if (PdfIsNumberWord(run) || run == "true" || run == "false" || run == "null") {
      AddOperand();
      continue;
    }

    // The scan above moved only the local index, so the lexer still stands at the start of the
    // keyword. This call fills the text that Next(QString&) hands out and moves the cursor behind
    // the word, where ReadInlineImage expects it.
    FLexer->NextToken(*FToken);  // the keyword; its text is interned
    FOperator = run;
    if (run == "BI") {
      std::unique_ptr<TpdfStream> image = ReadInlineImage();
      // Stray operands in front of BI are thrown away, so the image is operand 0 and the only one.
      FOperands.clear();
      FOperands.push_back(std::move(image));
    }
    FOpEnd = FLexer->Position();
    return true;
  }
}

std::unique_ptr<TpdfStream> TpdfContentParser::ReadInlineImage()
{
  const auto* b = reinterpret_cast<const uint8_t*>(FData.constData());
  const int32_t size = FLexer->Limit();
  auto dict = std::make_unique<TpdfDict>();

  // The dictionary, up to the keyword ID.
  TpdfToken tok;
  // Tokens that are not names are skipped, so one damaged entry does not lose the rest of the
  // dictionary. If the data ends before ID, the image simply gets no bytes.
  for (;;) {
    FLexer->NextToken(tok);
    if (tok.Kind == tkEof) break;
    if (tok.Kind == tkKeyword && tok.Text == u"ID") break;
    if (tok.Kind != tkName) continue;
    if (std::unique_ptr<TpdfObject> value = ParseOne()) dict->Put(tok.Text, std::move(value));
  }

  int32_t s = FLexer->Position();
  // A single white byte separates ID from the data. Skipping more could swallow samples, since
  // byte values such as 0 or 32 are valid image data.
  if (s < size && IsWhite(b[s])) ++s;

  // The length the image data must have, when it is not filtered.
  int64_t expected = -1;
  if (!dict->Has(u"F") && !dict->Has(u"Filter")) {
    // The abbreviated key wins when a dictionary holds both spellings.
    const auto pick = [&dict](const char16_t* AShort, const char16_t* ALong) {
      return dict->Has(AShort) ? AShort : ALong;
    };
    const int64_t width = dict->IntValue(pick(u"W", u"Width"), 0);
    const int64_t height = dict->IntValue(pick(u"H", u"Height"), 0);
    int64_t bits = dict->IntValue(pick(u"BPC", u"BitsPerComponent"), 1);
    int64_t components = InlineComponents(dict->Get(pick(u"CS", u"ColorSpace")));
    // A mask has one bit per pixel, whatever colour space or depth the dictionary also names.
    if (dict->BoolValue(pick(u"IM", u"ImageMask"), false)) {
      bits = 1;
      components = 1;
    }
    int64_t rowBits = 0, rowBytes = 0, total = 0;
    // Rows are padded to whole bytes: 10 pixels of 3 components at 8 bits are 240 bits, so 30
    // bytes; 10 pixels of one bit take (10 + 7) / 8 = 2 bytes. An overflow or a non-positive size
    // leaves expected at -1, and the search for EI decides.
    if (width > 0 && height > 0 && FvTryMul(width, components, rowBits) && FvTryMul(rowBits, bits, rowBits) &&
        FvTryAdd(rowBits, 7, rowBits) && (rowBytes = rowBits / 8) >= 0 && FvTryMul(rowBytes, height, total))
      expected = total;
  }

  int32_t e = -1;
  // The comparison runs in 64 bits, so the narrowing to int32_t below cannot lose digits.
  if (expected >= 0 && expected <= int64_t(size) - s) {
    int32_t p = s + int32_t(expected);
    while (p < size && IsWhite(b[p])) ++p;
    // The computed length counts only if EI follows it after optional white space. This keeps a
    // sample pair that happens to spell EI from ending the image early.
    if (p + 1 < size && b[p] == 'E' && b[p + 1] == 'I') e = s + int32_t(expected);
  }
  if (e < 0) {
    int32_t q = s;
    for (;;) {
      q = PdfFindBytes(FData, "EI", q, size);
      if (q < 0) {
        q = size;
        break;
      }
      // A match must stand alone as a word: white space or the start of the data before it, and
      // white space, a delimiter or the end after it.
      const bool before = q == 0 || IsWhite(b[q - 1]);
      const bool after = q + 2 >= size || IsWhite(b[q + 2]) || IsDelimiter(b[q + 2]);
      if (before && after) break;
      q += 2;
    }
    e = q;
    // One white byte before EI belongs to the syntax, not to the data. The test against s keeps
    // the end from falling in front of the start.
    if (q > s && IsWhite(b[q - 1])) --e;
  }

  auto image = std::make_unique<TpdfStream>(std::move(dict), FData.mid(s, std::max(e - s, 0)));
  // Searching again from e finds the EI accepted above, because at most white space lies between
  // them. Without any EI the cursor goes to the end, and the following Next returns false.
  const int32_t ei = PdfFindBytes(FData, "EI", std::max(e, s), size);
  FLexer->SetPosition(ei < 0 ? size : ei + 2);
  return image;
}

// ---- builder -------------------------------------------------------------------------------

void TpdfContentBuilder::Append(const QByteArray& ABytes)
{
  if (ABytes.isEmpty()) return;
  FData.append(ABytes);
  if (ABytes.back() != '\n') FData.append('\n');
}

// Each number is followed by a space, so an operator can be appended directly.
void TpdfContentBuilder::Numbers(std::initializer_list<double> AValues)
{
  for (double v : AValues) {
    FData.append(PdfFormatNumber(v).toLatin1());
    FData.append(' ');
  }
}

void TpdfContentBuilder::Op(const char* AOperator)
{
  FData.append(AOperator);
  FData.append('\n');
}

// Writes no trailing space. Callers therefore pass operators with a leading one, such as " gs", or
// append a space before the next operand, as Font does.
void TpdfContentBuilder::NameOp(const QString& AName)
{
  FData.append('/');
  FData.append(PdfAsciiBytes(PdfEscapeName(AName)));
}

void TpdfContentBuilder::SaveState() { Op("q"); }
void TpdfContentBuilder::RestoreState() { Op("Q"); }

void TpdfContentBuilder::Transform(const TpdfMatrix& M)
{
  Numbers({M.A, M.B, M.C, M.D, M.E, M.F});
  Op("cm");
}

void TpdfContentBuilder::LineWidth(double AWidth) { Numbers({AWidth}); Op("w"); }
void TpdfContentBuilder::LineCap(int32_t ACap) { Numbers({double(ACap)}); Op("J"); }
void TpdfContentBuilder::LineJoin(int32_t AJoin) { Numbers({double(AJoin)}); Op("j"); }

// A pattern of 3 and 2 with phase 1 gives "[3 2] 1 d". An empty pattern gives an empty array,
// which PDF takes as a solid line.
void TpdfContentBuilder::Dash(std::span<const double> APattern, double APhase)
{
  FData.append('[');
  for (size_t i = 0; i < APattern.size(); ++i) {
    if (i > 0) FData.append(' ');
    FData.append(PdfFormatNumber(APattern[i]).toLatin1());
  }
  FData.append("] ");
  FData.append(PdfFormatNumber(APhase).toLatin1());
  Op(" d");
}

void TpdfContentBuilder::GState(const QString& AName) { NameOp(AName); Op(" gs"); }
void TpdfContentBuilder::FillRGB(double R, double G, double B) { Numbers({R, G, B}); Op("rg"); }
void TpdfContentBuilder::StrokeRGB(double R, double G, double B) { Numbers({R, G, B}); Op("RG"); }
void TpdfContentBuilder::FillGray(double G) { Numbers({G}); Op("g"); }
void TpdfContentBuilder::StrokeGray(double G) { Numbers({G}); Op("G"); }
void TpdfContentBuilder::FillCMYK(double C, double M, double Y, double K) { Numbers({C, M, Y, K}); Op("k"); }
void TpdfContentBuilder::StrokeCMYK(double C, double M, double Y, double K) { Numbers({C, M, Y, K}); Op("K"); }
void TpdfContentBuilder::MoveTo(double X, double Y) { Numbers({X, Y}); Op("m"); }
void TpdfContentBuilder::LineTo(double X, double Y) { Numbers({X, Y}); Op("l"); }

void TpdfContentBuilder::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
  Numbers({X1, Y1, X2, Y2, X3, Y3});
  Op("c");
}

void TpdfContentBuilder::ClosePath() { Op("h"); }
void TpdfContentBuilder::Rect(double X, double Y, double W, double H) { Numbers({X, Y, W, H}); Op("re"); }

void TpdfContentBuilder::Ellipse(double X, double Y, double W, double H)
{
  // Control distance, relative to the radius, at which a cubic curve closely follows a quarter
  // circle. For X = Y = 0, W = 200 and H = 100 the path starts at (200, 50), its first control
  // point is about (200, 77.6), and the first quarter ends at (100, 100).
  constexpr double k = 0.5522847498;
  const double rx = W / 2, ry = H / 2;
  const double cx = X + rx, cy = Y + ry;
  MoveTo(cx + rx, cy);
  CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  ClosePath();
}

void TpdfContentBuilder::Fill() { Op("f"); }
void TpdfContentBuilder::FillEvenOdd() { Op("f*"); }
void TpdfContentBuilder::Stroke() { Op("S"); }
void TpdfContentBuilder::FillStroke() { Op("B"); }

void TpdfContentBuilder::ClipRect(double X, double Y, double W, double H)
{
  Rect(X, Y, W, H);
  // W only marks the path as a clip; n ends the path without painting and puts the clip into
  // effect. A clip can only shrink, so the caller brackets it with SaveState and RestoreState to
  // get the larger area back.
  Op("W n");
}

void TpdfContentBuilder::EndPath() { Op("n"); }
void TpdfContentBuilder::BeginText() { Op("BT"); }
void TpdfContentBuilder::EndText() { Op("ET"); }

void TpdfContentBuilder::Font(const QString& AName, double ASize)
{
  NameOp(AName);
  FData.append(' ');
  Numbers({ASize});
  Op("Tf");
}

void TpdfContentBuilder::TextMatrix(const TpdfMatrix& M)
{
  Numbers({M.A, M.B, M.C, M.D, M.E, M.F});
  Op("Tm");
}

void TpdfContentBuilder::TextPos(double X, double Y) { Numbers({X, Y}); Op("Td"); }
void TpdfContentBuilder::CharSpacing(double AValue) { Numbers({AValue}); Op("Tc"); }
void TpdfContentBuilder::WordSpacing(double AValue) { Numbers({AValue}); Op("Tw"); }
void TpdfContentBuilder::Leading(double AValue) { Numbers({AValue}); Op("TL"); }
void TpdfContentBuilder::TextRise(double AValue) { Numbers({AValue}); Op("Ts"); }
void TpdfContentBuilder::HorizontalScaling(double APercent) { Numbers({APercent}); Op("Tz"); }
void TpdfContentBuilder::RenderMode(int32_t AMode) { Numbers({double(AMode)}); Op("Tr"); }

void TpdfContentBuilder::ShowBytes(const QByteArray& ABytes)
{
  // Hexadecimal needs no escaping of parentheses or backslashes, at the cost of two characters per
  // byte: the bytes 48 69 become <4869>.
  FData.append('<');
  FData.append(ABytes.toHex().toUpper());
  Op("> Tj");
}

void TpdfContentBuilder::ShowLiteral(const QByteArray& ABytes)
{
  FData.append(TpdfString(ABytes, false).ToPdfBytes());
  Op(" Tj");
}

void TpdfContentBuilder::NextLine() { Op("T*"); }
void TpdfContentBuilder::DrawXObject(const QString& AName) { NameOp(AName); Op(" Do"); }
void TpdfContentBuilder::BeginMarked(const QString& ATag) { NameOp(ATag); Op(" BMC"); }

void TpdfContentBuilder::BeginMarkedProps(const QString& ATag, const QString& AProps)
{
  NameOp(ATag);
  FData.append(' ');
  NameOp(AProps);
  Op(" BDC");
}

void TpdfContentBuilder::EndMarked() { Op("EMC"); }

void TpdfContentBuilder::Comment(const QString& AText)
{
  QString text = AText;
  // A line break would end the comment and let the rest of the text be read as operators.
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  FData.append("% ");
  FData.append(PdfAsciiBytes(text));
  FData.append('\n');
}
