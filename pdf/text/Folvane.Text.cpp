/*
 * Turns a page's content stream into placed characters and then into searchable text. A TWalker
 * interprets the operators, calling itself for form XObjects, and appends a record to the
 * extractor's character list for each glyph that has text or lies in an ActualText span. BuildText
 * then derives lines, spaces and reading order from the geometry, so it has to run after the list
 * is filled. It writes the text together with a parallel index from text unit to character, and
 * searching and highlighting go back through that index to the quads. Point and rectangle queries
 * read the character list directly.
 */
#include "pdf/text/Folvane.Text.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "platform/rtl/FvRtl.Math.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Saved graphics states (q) kept per page; deeper saves are only counted, so q/Q stay paired.
constexpr size_t kMaxStateDepth = 1024;
// Open marked-content sequences kept per content stream; deeper ones are only counted.
constexpr size_t kMaxMarkDepth = 1024;
// Work charged for entering a form, besides its operators: a form of few operators drawn very
// often costs mostly its set-up.
constexpr int64_t kFormCost = 16;

// The part of the state that q and Q save and a form gets a copy of. The text matrices live in the
// walker instead, so Q leaves them alone. Scale is a factor, 1 meaning 100 percent.
struct TTextState {
  TpdfMatrix CTM;
  TpdfFont* Font = nullptr;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  double Scale = 1;
  double Leading = 0;
  double Rise = 0;
};

// The marks in force before a marked-content sequence or a form began, put back when it ends.
struct TMarkSave {
  int32_t Mcid;
  int32_t Owner;
  bool Artifact;
};

enum TOp {
  opOther, opSave, opRestore, opConcat, opBeginText, opFont, opCharSpace, opWordSpace, opLeading, opRise,
  opScale, opMove, opMoveLeading, opTextMatrix, opNextLine, opShow, opShowArray, opQuote, opDoubleQuote,
  opDraw, opBeginMarked, opBeginMarkedProps, opEndMarked
};

// Branches on the length first, so an operator is compared with few candidates. What the walker
// does not handle becomes opOther, which still costs a unit of work and still advances the
// operator index.
TOp Classify(std::string_view AOp)
{
  switch (AOp.size()) {
  case 1:
    switch (AOp[0]) {
    case 'q': return opSave;
    case 'Q': return opRestore;
    case '\'': return opQuote;
    case '"': return opDoubleQuote;
    default: return opOther;
    }
  case 2:
    if (AOp[0] == 'T') {
      switch (AOp[1]) {
      case 'f': return opFont;
      case 'c': return opCharSpace;
      case 'w': return opWordSpace;
      case 'L': return opLeading;
      case 's': return opRise;
      case 'z': return opScale;
      case 'd': return opMove;
      case 'D': return opMoveLeading;
      case 'm': return opTextMatrix;
      case '*': return opNextLine;
      case 'j': return opShow;
      case 'J': return opShowArray;
      default: return opOther;
      }
    }
    if (AOp == "cm") return opConcat;
    if (AOp == "BT") return opBeginText;
    if (AOp == "Do") return opDraw;
    return opOther;
  case 3:
    if (AOp == "BMC") return opBeginMarked;
    if (AOp == "BDC") return opBeginMarkedProps;
    if (AOp == "EMC") return opEndMarked;
    return opOther;
  default:
    return opOther;
  }
}

// translate(ATx, 0) × M
inline void PreTranslate(TpdfMatrix& M, double ATx)
{
  // The translation has no vertical part, so A to D, and the D and C terms, drop out. With A = 2,
  // B = 0, E = 100 and ATx = 5, E becomes 110 and F stays.
  M.E += ATx * M.A;
  M.F += ATx * M.B;
}

double Distance(const TpdfPoint& A, const TpdfPoint& B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

// Serves one page: the work count, the stop flag and the operator index run on through all nested
// forms and are not reset. The output vector is held by reference and must outlive the walker.
class TWalker {
public:
  TWalker(TpdfDocument* ADocument, TpdfFontCache* AFonts, std::vector<TpdfTextChar>& AOut)
    : FDocument(ADocument), FFonts(AFonts), FOut(AOut)
  {
  }

  void Run(const QByteArray& AData, TpdfDict* AResources);

  int32_t FMaxOps = -1;  // page-level operators to walk; -1: all

private:
  // Counts work; false once the page's budget is spent.
  bool Spend(int64_t AUnits)
  {
    // Spending exactly the budget is still allowed. FStopped is not cleared again, so every nested
    // Run unwinds after it is set.
    FWork += AUnits;
    if (FWork > PdfTextWorkBudget) FStopped = true;
    return !FStopped;
  }
  void SetTextMatrix(const TpdfMatrix& M)
  {
    // Both matrices start equal; showing text then advances FTm alone, which keeps FTlm at the
    // start of the line for the next line move.
    FTlm = M;
    FTm = M;
  }
  // Moves down by the leading from the start of the current line, not from where its text ended: a
  // leading of 14 translates by (0, -14) in line space.
  void NextLine() { SetTextMatrix(TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm)); }
  void ShowText(const QByteArray& ABytes);
  void ShowArray(const TpdfArray& AArray);
  void DrawForm(const TpdfContentParser& AParser, TpdfDict* AXObjects, TpdfDict* AResources);
  void ApplyActualText();
  const QByteArray& FormData(TpdfStream* AForm);

  TpdfDocument* FDocument;
  TpdfFontCache* FFonts;
  std::vector<TpdfTextChar>& FOut;
  std::vector<TTextState> FStack;
  TTextState FState;
  TpdfMatrix FTm;
  TpdfMatrix FTlm;
  int FDepth = 0;
  // Holds at most one entry, since a span inside an open span is not pushed. Being non-empty is
  // what tells ShowText to write placeholders.
  std::vector<QString> FActualText;
  // Copy of the span's text that outlives the pop at EMC, where ApplyActualText needs it.
  QString FActualPending;
  // Size of FOut when the span opened, so the span's glyphs are those from this index on.
  size_t FActualQuadStart = 0;
  int32_t FMcid = -1;
  // 0 for the page's own content, else the object number of the form whose numbering FMcid belongs
  // to.
  int32_t FMcOwner = 0;
  bool FArtifact = false;
  // Advances at page level alone, so glyphs drawn by a form carry the index of the page's Do
  // operator.
  int32_t FOpIndex = -1;

  // Limits: the states a form may pop (its own), q beyond the depth cap, the forms being drawn,
  // and the page's work.
  size_t FStackFloor = 0;
  // Saves beyond the cap that are still open. They are the innermost ones, so Q has to use these
  // up before it pops a real state.
  int64_t FStackOverflow = 0;
  std::vector<const TpdfStream*> FFormChain;
  int64_t FWork = 0;
  bool FStopped = false;
  std::unordered_map<const TpdfStream*, QByteArray> FFormData;
  // Buffer reused from string to string to avoid an allocation for each.
  std::vector<TpdfCharCode> FCodes;
};

// Runs one stream, the page's or a form's. Marked-content bookkeeping is local to the call, so an
// EMC in a form cannot close a sequence its caller opened; the graphics state is shared, and
// DrawForm guards it.
void TWalker::Run(const QByteArray& AData, TpdfDict* AResources)
{
  if (FDepth > PdfMaxFormDepth || FStopped) return;
  ++FDepth;
  // Lowers the depth on every way out, including the early returns in the loop.
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FDepth};

  TpdfDict* fonts = PdfDictDict(*FDocument, AResources, u"Font");
  TpdfDict* xobjects = PdfDictDict(*FDocument, AResources, u"XObject");
  TpdfDict* properties = nullptr;
  // A separate flag, because a null dictionary is also a valid result of the lookup and should not
  // be looked up again.
  bool propertiesLooked = false;

  TpdfContentParser parser(AData);
  std::vector<TMarkSave> saves;
  // Runs parallel to saves, one entry pushed and popped with each; true marks the sequence that
  // opened the ActualText span.
  std::vector<bool> actualFlags;
  int64_t markOverflow = 0;

  while (parser.Next()) {
    if (!Spend(1)) return;
    // The depth test comes first so that operators in forms do not count. With FMaxOps = 3,
    // operators 0, 1 and 2 run and the fourth stops the walk; with -1 the index, which starts at 0
    // here, never matches.
    if (FDepth == 1 && ++FOpIndex == FMaxOps) {
      FStopped = true;
      return;
    }
    switch (Classify(parser.Operator())) {
    case opOther:
      break;
    case opSave:
      // With 1026 nested saves, 1024 are stored and 2 counted; the first two Q then lower the
      // count and restore nothing, and the third restores the last stored state.
      if (FStack.size() < kMaxStateDepth)
        FStack.push_back(FState);
      else
        ++FStackOverflow;
      break;
    case opRestore:
      if (FStackOverflow > 0) {
        --FStackOverflow;
      } else if (FStack.size() > FStackFloor) {
        // The floor is the stack size at the form's entry, so a surplus Q in a form cannot take a
        // state of its caller.
        FState = FStack.back();
        FStack.pop_back();
      }
      break;
    case opConcat: {
      const TpdfMatrix m{parser.Number(0, 0), parser.Number(1, 0), parser.Number(2, 0),
                         parser.Number(3, 0), parser.Number(4, 0), parser.Number(5, 0)};
      // The new matrix goes on the left, so it applies to coordinates before the existing CTM
      // does.
      FState.CTM = m.Multiply(FState.CTM);
      break;
    }
    case opBeginText:
      SetTextMatrix(TpdfMatrix::Identity());
      break;
    case opFont:
      FState.Font = FFonts->Get(PdfDictDict(*FDocument, fonts, parser.Name(0)));
      FState.FontSize = parser.Number(1, 12);
      break;
    case opCharSpace: FState.CharSpace = parser.Number(0, 0); break;
    case opWordSpace: FState.WordSpace = parser.Number(0, 0); break;
    case opLeading: FState.Leading = parser.Number(0, 0); break;
    case opRise: FState.Rise = parser.Number(0, 0); break;
    // The operand is a percentage: 80 becomes the factor 0.8.
    case opScale: FState.Scale = parser.Number(0, 100) / 100; break;
    case opMoveLeading:
      // TD also sets the leading to the negated vertical offset: "0 -14 TD" leaves 14, so a later
      // T* moves down by the same amount. The move itself is done by the case below.
      FState.Leading = -parser.Number(1, 0);
      [[fallthrough]];
    case opMove:
      // Works from FTlm, because the offset counts from the start of the line, not from the end of
      // the text shown.
      SetTextMatrix(TpdfMatrix::Translate(parser.Number(0, 0), parser.Number(1, 0)).Multiply(FTlm));
      break;
    case opTextMatrix:
      SetTextMatrix(TpdfMatrix{parser.Number(0, 0), parser.Number(1, 0), parser.Number(2, 0), parser.Number(3, 0),
                               parser.Number(4, 0), parser.Number(5, 0)});
      break;
    case opNextLine:
      NextLine();
      break;
    case opShow:
      if (const auto* s = PdfAs<TpdfString>(parser.Operand(0))) ShowText(s->Bytes());
      break;
    case opShowArray:
      if (const auto* a = PdfAs<TpdfArray>(parser.Operand(0))) ShowArray(*a);
      break;
    case opQuote:
      NextLine();
      if (const auto* s = PdfAs<TpdfString>(parser.Operand(0))) ShowText(s->Bytes());
      break;
    case opDoubleQuote:
      // The operands are word spacing, character spacing and string, in this order. Both spacings
      // stay in force after the string.
      FState.WordSpace = parser.Number(0, 0);
      FState.CharSpace = parser.Number(1, 0);
      NextLine();
      if (parser.OperandCount() >= 3)
        if (const auto* s = PdfAs<TpdfString>(parser.Operand(2))) ShowText(s->Bytes());
      break;
    case opDraw:
      DrawForm(parser, xobjects, AResources);
      break;
    case opBeginMarked:
    case opBeginMarkedProps: {
      // Beyond the cap nothing is pushed to either list; EMC counts these down first, which keeps
      // the stored sequences paired.
      if (saves.size() >= kMaxMarkDepth) {
        ++markOverflow;
        break;
      }
      TpdfDict* props = nullptr;
      TpdfObject* actual = nullptr;
      // Properties come as an inline dictionary or as a name looked up in the resources. In the
      // second case ActualText may be a reference, hence the Resolve.
      if (parser.OperandCount() >= 2 && parser.Operator() == "BDC") {
        if (TpdfDict* inlineProps = PdfAs<TpdfDict>(parser.Operand(1))) {
          props = inlineProps;
          actual = props->Get(u"ActualText");
        } else if (PdfAs<TpdfName>(parser.Operand(1))) {
          if (!propertiesLooked) {
            properties = PdfDictDict(*FDocument, AResources, u"Properties");
            propertiesLooked = true;
          }
          props = PdfDictDict(*FDocument, properties, parser.Name(1));
          if (props) actual = FDocument->Resolve(props->Get(u"ActualText"));
        }
      }
      // Saved before the new marks are set, so EMC returns to the enclosing ones. Until then they
      // are inherited: a sequence without its own MCID keeps the outer one, and one nested in an
      // artifact stays an artifact.
      saves.push_back(TMarkSave{FMcid, FMcOwner, FArtifact});
      if (parser.Name(0) == u"Artifact") FArtifact = true;
      if (props) {
        int32_t mcid = 0;
        if (const auto* n = PdfAs<TpdfNumber>(PdfDictGet(*FDocument, props, u"MCID")); n && FvTryToInt(n->Value(), mcid))
          FMcid = mcid;
      }
      const auto* actualText = PdfAs<TpdfString>(actual);
      // The outermost ActualText stands for everything inside it, so a nested one is ignored; its
      // false flag still keeps EMC in step.
      if (actualText && FActualText.empty()) {
        FActualText.push_back(actualText->AsText());
        FActualPending = FActualText.back();
        FActualQuadStart = FOut.size();
        actualFlags.push_back(true);
      } else {
        actualFlags.push_back(false);
      }
      break;
    }
    case opEndMarked:
      if (markOverflow > 0) {
        --markOverflow;
        break;
      }
      if (!saves.empty()) {
        FMcid = saves.back().Mcid;
        FMcOwner = saves.back().Owner;
        FArtifact = saves.back().Artifact;
        saves.pop_back();
      }
      if (!actualFlags.empty()) {
        const bool opened = actualFlags.back();
        actualFlags.pop_back();
        if (opened) {
          FActualText.pop_back();
          // The span is already popped here, but its text is in FActualPending. A span that drew
          // no glyph has no position to put the text at and adds no character.
          if (FOut.size() > FActualQuadStart) ApplyActualText();
        }
      }
      break;
    }
    if (FStopped) return;
  }
  // An ActualText span this stream opened and never closed ends with it: its glyphs stay
  // placeholders, and content after a form is not swallowed by the form's open span.
  for (bool opened : actualFlags)
    if (opened && !FActualText.empty()) FActualText.pop_back();
}

// Writes one character per code that has text, or per code at all inside an ActualText span, and
// moves the text position for every code, so that glyphs without text still leave their gap.
// Without a font nothing is shown and nothing moves.
void TWalker::ShowText(const QByteArray& ABytes)
{
  TpdfFont* font = FState.Font;
  if (!font) return;
  font->ReadCodes(ABytes, FCodes);
  // The whole string is charged before the first glyph; one that exceeds the budget adds no
  // characters.
  if (!Spend(int64_t(FCodes.size()))) return;

  double a = font->Ascent() / 1000;
  double d = font->Descent() / 1000;
  // Ascent and descent, here in units of the font size, shape the quads, and BuildText measures
  // lines and gaps by quad height. A font giving 0 and 0 gets 0.8 and -0.2 instead, and an ascent
  // of 1.5 is cut to 1.0, while 1.1 is kept.
  if (a - d < 0.5) {
    a = 0.8;
    d = -0.2;
  }
  if (a > 1.2) a = 1.0;

  const double size = FState.FontSize;
  const double scale = FState.Scale;
  TpdfMatrix m = FTm.Multiply(FState.CTM);
  // The square root of the determinant is the mean scaling of the matrix, so size 1 under a
  // scaling of 12 reports 12. The absolute values keep it positive for mirrored text.
  const double effectiveSize = std::fabs(size) * std::sqrt(std::fabs(m.A * m.D - m.B * m.C));
  const bool inSpan = !FActualText.empty();

  for (const TpdfCharCode& code : FCodes) {
    const double w = font->Width(code.Code) / 1000;
    // Inside an ActualText span every glyph is a placeholder without text.
    QString text;
    if (!inSpan) text = font->Unicode(code.Code);
    if (inSpan || !text.isEmpty()) {
      if (int64_t(FOut.size()) >= PdfMaxPageChars) {
        FStopped = true;
        return;
      }
      // Rendering matrix [size·scale 0 0 size 0 rise] × Tm × CTM.
      const TpdfMatrix t{size * scale * m.A, size * scale * m.B, size * m.C, size * m.D,
                         FState.Rise * m.C + m.E, FState.Rise * m.D + m.F};
      TpdfTextChar& c = FOut.emplace_back();
      c.Text = std::move(text);
      // The corners run bottom left, bottom right, top right, top left in glyph space. Later code
      // relies on this order when it takes the distance from P1 to P4 as the height.
      c.Quad = TpdfQuad{t.Apply(0, d), t.Apply(w, d), t.Apply(w, a), t.Apply(0, a)};
      c.Origin = t.Apply(0, 0);
      c.Advance = t.Apply(w, 0);
      c.FontSize = effectiveSize;
      c.FontName = font->BaseFont();
      c.Synthetic = inSpan;
      c.MCID = FMcid;
      c.MCOwner = FMcOwner;
      c.Artifact = FArtifact;
      c.OpIndex = FOpIndex;
    }
    // Horizontal scaling applies to the spacings as well as to the width: w = 0.5, size 12,
    // character spacing 1 and scale 0.5 advance by 3.5. FTm carries the position on to the next
    // string; m, the product with the CTM, is moved along so it need not be multiplied again.
    const double tx = (w * size + FState.CharSpace + (code.IsWordSpace ? FState.WordSpace : 0)) * scale;
    PreTranslate(FTm, tx);
    PreTranslate(m, tx);
  }
}

void TWalker::ShowArray(const TpdfArray& AArray)
{
  // Numbers shift the position in thousandths of the font size, positive ones backwards: -250 at
  // size 12 moves 3 units forward. Items that are neither string nor number are skipped.
  for (int32_t i = 0; i < AArray.Count() && !FStopped; ++i) {
    const TpdfObject* item = AArray.GetItem(i);
    if (const auto* s = PdfAs<TpdfString>(item))
      ShowText(s->Bytes());
    else if (const auto* n = PdfAs<TpdfNumber>(item))
      PreTranslate(FTm, -n->Value() / 1000 * FState.FontSize * FState.Scale);
  }
}

// Caches the stream data per form, as a form may be drawn many times. The reference stays valid
// while nested forms add entries, since an unordered_map does not move its elements on rehashing;
// Run reads from it throughout.
const QByteArray& TWalker::FormData(TpdfStream* AForm)
{
  auto it = FFormData.find(AForm);
  if (it == FFormData.end()) it = FFormData.emplace(AForm, FDocument->StreamData(AForm)).first;
  return it->second;
}

// Runs a form as if enclosed in q and Q: state, marks, stack floor and overflow count are set
// aside, replaced for the form and put back afterwards. A missing entry, a non-form XObject or a
// recursive draw is skipped.
void TWalker::DrawForm(const TpdfContentParser& AParser, TpdfDict* AXObjects, TpdfDict* AResources)
{
  if (!AXObjects) return;
  TpdfObject* entry = AXObjects->Get(AParser.Name(0));
  TpdfStream* form = PdfAs<TpdfStream>(FDocument->Resolve(entry));
  if (!form) return;
  TpdfDict* dict = form->Dict();
  if (PdfResolveName(*FDocument, dict->Get(u"Subtype"), QString()) != u"Form") return;
  // A form drawn inside itself would only repeat itself until the depth limit.
  if (std::find(FFormChain.begin(), FFormChain.end(), form) != FFormChain.end()) return;
  if (FDepth > PdfMaxFormDepth || !Spend(kFormCost)) return;

  const TTextState saved = FState;
  const TMarkSave mark{FMcid, FMcOwner, FArtifact};
  const size_t savedFloor = FStackFloor;
  const int64_t savedOverflow = FStackOverflow;
  const size_t stackSize = FStack.size();

  // Tests the unresolved entry, as the object number is known only from the reference. A form with
  // StructParents numbers its marked content itself, so the caller's MCID must not reach its
  // glyphs.
  if (const auto* ref = PdfAs<TpdfRef>(entry); ref && dict->Has(u"StructParents")) {
    FMcOwner = ref->Num();
    FMcid = -1;
  }
  FState.CTM = TpdfMatrix::FromArray(PdfDictArray(*FDocument, dict, u"Matrix")).Multiply(FState.CTM);
  TpdfDict* resources = PdfDictDict(*FDocument, dict, u"Resources");
  FStackFloor = stackSize;
  // Cleared so that a Q in the form does not count down saves its caller made.
  FStackOverflow = 0;
  FFormChain.push_back(form);
  // A form without its own resources uses those of the stream that draws it.
  Run(FormData(form), resources ? resources : AResources);
  FFormChain.pop_back();

  // States the form saved and did not restore are dropped with it.
  FStack.resize(std::min(FStack.size(), stackSize));
  FStackFloor = savedFloor;
  FStackOverflow = savedOverflow;
  FState = saved;
  FMcid = mark.Mcid;
  FMcOwner = mark.Owner;
  FArtifact = mark.Artifact;
}

// Replaces the span's placeholders by a single character with the span's text. The caller makes
// sure there is at least one. With glyphs 5, 6 and 7, character 5 remains: origin, font and marks
// from the first, advance from the last, so the gap to the following text stays right.
void TWalker::ApplyActualText()
{
  const size_t s = FActualQuadStart;
  const size_t n = FOut.size();
  TpdfRect box;
  for (size_t i = s; i < n; ++i) box = box.Union(FOut[i].Quad.Bounds());
  if (box.IsEmpty()) box = FOut[s].Quad.Bounds();  // only glyphs without area

  TpdfTextChar c = FOut[s];
  c.Quad = TpdfQuad::FromRect(box);
  c.Advance = FOut[n - 1].Advance;
  c.Text = FActualPending;
  c.Synthetic = false;
  FOut.resize(s);
  FOut.push_back(std::move(c));
}

}  // namespace

// ---- quads ---------------------------------------------------------------------------------

TpdfRect TpdfQuad::Bounds() const
{
  // Takes the extremes of all four corners, so a rotated quad gets its enclosing upright box.
  const auto [minX, maxX] = std::minmax({P1.X, P2.X, P3.X, P4.X});
  const auto [minY, maxY] = std::minmax({P1.Y, P2.Y, P3.Y, P4.Y});
  return TpdfRect{minX, minY, maxX, maxY};
}

TpdfQuad TpdfQuad::FromRect(const TpdfRect& R)
{
  return TpdfQuad{{R.Left, R.Bottom}, {R.Right, R.Bottom}, {R.Right, R.Top}, {R.Left, R.Top}};
}

// ---- extractor -----------------------------------------------------------------------------

TpdfTextExtractor::TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts)
  : FDocument(ADocument), FFonts(AFonts)
{
  // One cache serves all pages this extractor reads, whether passed in or its own. A cache passed
  // in is not owned and must outlive the extractor.
  if (!FFonts) {
    FOwnedFonts = std::make_unique<TpdfFontCache>(ADocument);
    FFonts = FOwnedFonts.get();
  }
}

TpdfTextExtractor::~TpdfTextExtractor() = default;

// When the walk stops early, at AMaxOps or at a limit, the text is built from the characters found
// so far.
std::unique_ptr<TpdfPageText> TpdfTextExtractor::Extract(TpdfPage* APage, int32_t AMaxOps)
{
  auto text = std::make_unique<TpdfPageText>();
  TWalker walker(FDocument, FFonts, text->FChars);
  walker.FMaxOps = AMaxOps;
  walker.Run(APage->ContentData(), APage->Resources());
  text->BuildText();
  return text;
}

QString TpdfTextExtractor::PageText(TpdfPage* APage) { return Extract(APage)->Text(); }

QString PdfDocumentText(TpdfDocument* ADocument)
{
  QString result;
  PdfDocumentTextPieces(ADocument, [&result](const QString& APiece) { result.append(APiece); });
  return result;
}

void PdfDocumentTextPieces(TpdfDocument* ADocument, const std::function<void(const QString& APiece)>& APiece)
{
  TpdfTextExtractor extractor(ADocument);
  const int32_t count = ADocument->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    // A form feed goes between pages, so three pages give two of them, even if a page has no text.
    if (i > 0) APiece(QString(QChar(0x0C)));
    APiece(extractor.PageText(ADocument->GetPage(i)));
  }
}

// ---- page text -----------------------------------------------------------------------------

std::unique_ptr<TpdfPageText> TpdfPageText::FromChars(const std::vector<TpdfTextChar>& AChars)
{
  auto text = std::make_unique<TpdfPageText>();
  text->FChars = AChars;
  text->BuildText();
  return text;
}

namespace {

bool IsRtl(const QString& AText)
{
  for (QChar c : AText) {
    const QChar::Direction d = c.direction();
    if (d == QChar::DirR || d == QChar::DirAL) return true;
  }
  return false;
}

// Unit vector of a character's baseline; (1, 0) for one without advance.
TpdfPoint Direction(const TpdfTextChar& C)
{
  const double ux = C.Advance.X - C.Origin.X, uy = C.Advance.Y - C.Origin.Y;
  const double len = std::hypot(ux, uy);
  return len < 1e-6 ? TpdfPoint{1, 0} : TpdfPoint{ux / len, uy / len};
}

// Gap along the baseline from P's end to C's start; for two right-to-left characters shown
// from right to left, from C's end to P's start.
double Gap(const TpdfTextChar& P, const TpdfTextChar& C, const TpdfPoint& U)
{
  // Right-to-left example along the x axis: P spans 100 to 110 and C, shown next, 88 to 99. The
  // plain gap is -22, which could pass for a jump to a new line; measured the other way it is 1.
  const double along = (C.Origin.X - P.Advance.X) * U.X + (C.Origin.Y - P.Advance.Y) * U.Y;
  if (along >= 0 || !IsRtl(P.Text) || !IsRtl(C.Text)) return along;
  return (P.Origin.X - C.Advance.X) * U.X + (P.Origin.Y - C.Advance.Y) * U.Y;
}

bool WantsSpace(const TpdfTextChar& P, const TpdfTextChar& C, double AGap)
{
  // A gap above 15 percent of the character height counts as a space, so 1.5 units at height 10.
  // The minimum of 0.1 keeps glyphs without height from turning every tiny gap into one.
  const double h = std::max(Distance(P.Quad.P1, P.Quad.P4), 0.1);
  return AGap > 0.15 * h && !P.Text.endsWith(u' ') && !C.Text.startsWith(u' ');
}

// One element of a line: a character (its index) or an inserted space (-1).
using TLine = std::vector<int32_t>;

// The line's elements in logical order: the characters sorted along the baseline (the order
// the eye sees them), spaces put in by the gaps, and the Unicode bidirectional algorithm run
// over that visual sequence, which turns it into reading order.
TLine LogicalOrder(const std::vector<TpdfTextChar>& AChars, const std::vector<int32_t>& AIndexes)
{
  // The first character in content order sets the baseline direction for the line, so AIndexes
  // must not be empty. The sort is stable so that characters at one position, such as a base and
  // its mark, keep their order.
  const TpdfPoint u = Direction(AChars[size_t(AIndexes.front())]);
  std::vector<int32_t> sorted = AIndexes;
  auto pos = [&](int32_t I) { return AChars[size_t(I)].Origin.X * u.X + AChars[size_t(I)].Origin.Y * u.Y; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t A, int32_t B) { return pos(A) < pos(B); });
  TLine visual;
  std::vector<FriBidiChar> units;
  for (size_t k = 0; k < sorted.size(); ++k) {
    const TpdfTextChar& c = AChars[size_t(sorted[k])];
    if (k > 0) {
      const TpdfTextChar& p = AChars[size_t(sorted[k - 1])];
      const double gap = (c.Origin.X - p.Advance.X) * u.X + (c.Origin.Y - p.Advance.Y) * u.Y;
      if (WantsSpace(p, c, gap)) {
        visual.push_back(-1);
        units.push_back(' ');
      }
    }
    visual.push_back(sorted[k]);
    // A ligature or ActualText counts by its first character's direction.
    const QString& t = c.Text;
    // Every element of visual needs exactly one entry in units, since the map is applied to visual
    // by position; a character without text therefore counts as a space.
    char32_t cp = t.isEmpty() ? U' ' : t[0].unicode();
    if (t.size() > 1 && t[0].isHighSurrogate() && t[1].isLowSurrogate()) cp = QChar::surrogateToUcs4(t[0], t[1]);
    units.push_back(FriBidiChar(cp));
  }
  const auto n = FriBidiStrIndex(units.size());
  std::vector<FriBidiCharType> types(units.size());
  std::vector<FriBidiBracketType> brackets(units.size());
  std::vector<FriBidiLevel> levels(units.size());
  std::vector<FriBidiStrIndex> map(units.size());
  fribidi_get_bidi_types(units.data(), n, types.data());
  fribidi_get_bracket_types(units.data(), n, types.data(), brackets.data());
  // Lets fribidi take the base direction from the first strong character of the sequence and
  // return it in base.
  FriBidiParType base = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data())) return visual;
  // Starts as the identity, and fribidi reverses it together with the runs. A right-to-left word
  // seen as C B A at positions 0 to 2 gets the map 2, 1, 0 and reads A B C. If either fribidi call
  // returns 0, the visual order is used.
  for (FriBidiStrIndex i = 0; i < n; ++i) map[size_t(i)] = i;
  if (!fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), nullptr, map.data()))
    return visual;
  TLine logical;
  logical.reserve(visual.size());
  for (FriBidiStrIndex i = 0; i < n; ++i) logical.push_back(visual[size_t(map[size_t(i)])]);
  return logical;
}

}  // namespace

// Rebuilds both members from FChars. FCharIndex gets one entry per UTF-16 unit of FText, -1 for
// inserted spaces and line breaks; QuadsFor indexes it by text position, so every append to one
// needs its match in the other.
void TpdfPageText::BuildText()
{
  FText.clear();
  FCharIndex.clear();
  qsizetype units = 0;
  for (const TpdfTextChar& c : FChars) units += c.Text.size() + 1;
  FText.reserve(units);
  FCharIndex.reserve(size_t(units));

  // Lines and the spaces between characters from the geometry, in content order.
  std::vector<TLine> lines(1);
  std::vector<bool> rtl(1, false);
  for (size_t i = 0; i < FChars.size(); ++i) {
    const TpdfTextChar& c = FChars[i];
    if (i > 0) {
      const TpdfTextChar& p = FChars[i - 1];
      const TpdfPoint u = Direction(p);
      const double h = std::max(Distance(p.Quad.P1, p.Quad.P4), 0.1);
      const double along = Gap(p, c, u);
      // The offset perpendicular to the previous baseline. At height 10, a superscript raised by 4
      // stays on the line, while a shift of 6, or a jump back of more than 15 along the baseline,
      // starts a new one.
      const double across = -(c.Origin.X - p.Origin.X) * u.Y + (c.Origin.Y - p.Origin.Y) * u.X;
      if (std::fabs(across) > 0.5 * h || along < -1.5 * h) {
        lines.emplace_back();
        rtl.push_back(false);
      } else if (WantsSpace(p, c, along)) {
        lines.back().push_back(-1);
      }
    }
    lines.back().push_back(int32_t(i));
    if (!rtl.back() && IsRtl(c.Text)) rtl.back() = true;
  }

  for (size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) {
      FText.append(u"\r\n");
      FCharIndex.push_back(-1);
      FCharIndex.push_back(-1);
    }
    TLine& line = lines[l];
    // Lines without right-to-left characters keep content order. For the others the spaces found
    // above are dropped and set anew, because sorting changes which characters are neighbours.
    if (rtl[l]) {
      std::vector<int32_t> chars;
      for (int32_t e : line)
        if (e >= 0) chars.push_back(e);
      line = LogicalOrder(FChars, chars);
    }
    for (int32_t e : line) {
      if (e < 0) {
        FText.append(u' ');
        FCharIndex.push_back(-1);
        continue;
      }
      const QString& t = FChars[size_t(e)].Text;
      FText.append(t);
      // A ligature with the text "ffi" enters its index three times, so each unit leads back to
      // the same glyph.
      FCharIndex.insert(FCharIndex.end(), size_t(t.size()), e);
    }
  }
}

// Matches do not overlap, and their positions refer to the page text.
std::vector<TpdfTextMatch> TpdfPageText::Find(const QString& ASearch, bool ACaseSensitive) const
{
  std::vector<TpdfTextMatch> matches;
  if (ASearch.isEmpty()) return matches;

  QString hay = FText;
  QString needle = ASearch;
  // data() detaches the copy, so the edits below leave FText as it is.
  QChar* h = hay.data();
  for (qsizetype i = 0; i + 1 < hay.size(); ++i)
    if (h[i] == u'\r' && h[i + 1] == u'\n') {
      h[i] = u' ';
      h[i + 1] = QChar(0);
    }
  if (!ACaseSensitive) {
    // Unit by unit, so positions stay those of the page text.
    for (qsizetype i = 0; i < hay.size(); ++i) h[i] = h[i].toLower();
    QChar* n = needle.data();
    for (qsizetype i = 0; i < needle.size(); ++i) n[i] = n[i].toLower();
  }

  qsizetype from = 0;
  for (;;) {
    const qsizetype at = hay.indexOf(needle, from, Qt::CaseSensitive);
    if (at < 0) break;
    TpdfTextMatch m;
    m.Start = int32_t(at);
    m.Length = int32_t(needle.size());
    m.Quads = QuadsFor(m.Start, m.Length);
    matches.push_back(std::move(m));
    // Searching "aa" in "aaaa" gives matches at 0 and 2. The needle is not empty here, so the loop
    // always moves on.
    from = at + needle.size();
  }
  return matches;
}

// Gives one upright box per line of the range. A range that covers part of a ligature gets the
// whole glyph.
std::vector<TpdfQuad> TpdfPageText::QuadsFor(int32_t AStart, int32_t ALength) const
{
  std::vector<TpdfQuad> quads;
  const int64_t s = std::max<int64_t>(AStart, 0);
  // Added in 64 bits, so a large start plus length cannot overflow before it is cut to the text's
  // end.
  const int64_t e = std::min<int64_t>(int64_t(AStart) + ALength, FText.size());
  bool open = false;
  TpdfRect box;
  int32_t previous = -1;
  for (int64_t pos = s; pos < e; ++pos) {
    const int32_t index = FCharIndex[size_t(pos)];
    // An inserted space has no quad and leaves the box open, so words of a line share one box; a
    // line break closes it.
    if (index < 0) {
      const QChar unit = FText[pos];
      if ((unit == u'\r' || unit == u'\n') && open) {
        quads.push_back(TpdfQuad::FromRect(box));
        open = false;
      }
      continue;
    }
    if (index == previous) continue;
    previous = index;
    const TpdfRect b = FChars[size_t(index)].Quad.Bounds();
    box = open ? box.Union(b) : b;
    open = true;
  }
  if (open) quads.push_back(TpdfQuad::FromRect(box));
  return quads;
}

// Returns an index into the characters, not a text position; where boxes overlap, the first in
// content order wins. -1 if none contains the point.
int32_t TpdfPageText::CharAt(const TpdfPoint& P) const
{
  for (size_t i = 0; i < FChars.size(); ++i)
    if (FChars[i].Quad.Bounds().Contains(P)) return int32_t(i);
  return -1;
}

// A character belongs to the rectangle when the centre of its box does, so one cut by the edge is
// taken whole or not at all. Characters are joined in content order without the spaces BuildText
// infers.
QString TpdfPageText::TextInRect(const TpdfRect& R) const
{
  QString out;
  bool first = true;
  double previousY = 0;
  for (const TpdfTextChar& c : FChars) {
    const TpdfRect b = c.Quad.Bounds();
    const TpdfPoint centre{(b.Left + b.Right) / 2, (b.Bottom + b.Top) / 2};
    if (!R.Contains(centre)) continue;
    // Compares with the last character taken, not the last one seen; at height 10, a vertical step
    // of more than 5 starts a new line.
    if (!first && std::fabs(c.Origin.Y - previousY) > Distance(c.Quad.P1, c.Quad.P4) / 2) out.append(u"\r\n");
    out.append(c.Text);
    previousY = c.Origin.Y;
    first = false;
  }
  return out;
}
