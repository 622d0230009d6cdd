/*
 * Cuts content under given rectangles out of a page, finds such rectangles by search terms and
 * patterns, and strips unwanted data from a document. PdfRedactPage passes the page content to
 * TRedactor, which follows text and graphics state operator by operator, copies untouched bytes
 * through TRun and calls itself for form XObjects. Afterwards the page drops replaced resources
 * and covered annotations, and the optional boxes are drawn last. PdfFindRedactAreas changes
 * nothing; its rectangles are meant to be handed on per page. PdfSanitize is independent of both
 * and edits the catalog, page, annotation and field dictionaries.
 */
#include "pdf/tools/Folvane.Redact.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/tools/Folvane.TextTracker.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>

namespace {

// Forms nested deeper below the page content than this are not inspected but removed whole.
constexpr int kMaxFormDepth = 5;

// Negative extents count as zero. Overlap depends on this: for boxes that do not meet, the
// intersection comes out with its edges swapped and must yield 0.
double Area(const TpdfRect& R) { return std::max(0.0, R.Right - R.Left) * std::max(0.0, R.Top - R.Bottom); }

double Overlap(const TpdfRect& A, const TpdfRect& B)
{
  return Area(TpdfRect{std::max(A.Left, B.Left), std::max(A.Bottom, B.Bottom), std::min(A.Right, B.Right), std::min(A.Top, B.Top)});
}

// A PDF rectangle may name any two opposite corners. Area would give 0 for swapped ones and the
// rectangle would match nothing.
TpdfRect Normalized(const TpdfRect& R)
{
  return TpdfRect{std::min(R.Left, R.Right), std::min(R.Bottom, R.Top), std::max(R.Left, R.Right), std::max(R.Bottom, R.Top)};
}

// The axis-parallel box of the rectangle's four corners under M.
TpdfRect BoxUnder(const TpdfRect& R, const TpdfMatrix& M)
{
  // Four corners are needed because a rotation can make any of them the outermost. The box 0 0 2 1
  // turned by 90 degrees becomes -1 0 0 2. At slanted angles the result is larger than the shape
  // itself.
  const TpdfPoint p[4] = {M.Apply(R.Left, R.Bottom), M.Apply(R.Right, R.Bottom), M.Apply(R.Right, R.Top), M.Apply(R.Left, R.Top)};
  TpdfRect b{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TpdfPoint& q : p) {
    b.Left = std::min(b.Left, q.X);
    b.Right = std::max(b.Right, q.X);
    b.Bottom = std::min(b.Bottom, q.Y);
    b.Top = std::max(b.Top, q.Y);
  }
  return b;
}

QByteArray Num(double AValue) { return PdfFormatNumber(AValue).toLatin1(); }
// Hex strings need no escaping of parentheses or backslashes, whatever bytes the font codes
// contain.
QByteArray Hex(QByteArrayView ABytes) { return '<' + ABytes.toByteArray().toHex().toUpper() + '>'; }
QByteArray NameBytes(const QString& AName) { return PdfEscapeName(AName).toLatin1(); }

// Paint state the text tracker does not follow, saved and restored with it.
struct TPaintState {
  bool FillTiling = false;  // fill colour is a tiling pattern
  bool StrokeTiling = false;
};

// Output of one run over a content stream: untouched byte ranges are copied as they are.
struct TRun {
  // Held by reference: the input must outlive the run.
  const QByteArray& In;
  QByteArray Out;
  // Input before this offset has been either copied or dropped.
  int32_t Pos = 0;
  bool Changed = false;

  void CopyTo(int32_t AEnd)
  {
    if (AEnd > Pos) Out.append(In.constData() + Pos, AEnd - Pos);
    Pos = std::max(Pos, AEnd);
  }
  // Calls must come in ascending order of position. With input ABCDEF, Replace(2, 4, x) gives ABx
  // and Pos 4; a final CopyTo(6) appends EF.
  void Replace(int32_t AStart, int32_t AEnd, const QByteArray& AText)
  {
    CopyTo(AStart);
    Out += AText;
    Pos = AEnd;
    Changed = true;
  }
};

// Works for one page: the rectangles are in page space, and the counters, notes and name numbers
// are shared by the page content and the forms nested in it.
class TRedactor {
public:
  TRedactor(TpdfDocument& ADoc, const std::vector<TpdfRect>& ARects) : FDoc(ADoc), FFonts(&ADoc)
  {
    for (const TpdfRect& r : ARects) FRects.push_back(Normalized(r));
  }

  // Whether a single rectangle covers at least the fraction AThreshold of the box. Shares of
  // several rectangles are not added up: two that cover 20 % each do not reach 0.35. The lower
  // limit on the area avoids a division by zero.
  bool Covers(const TpdfRect& ABox, double AThreshold) const
  {
    const double a = std::max(Area(ABox), 0.000001);
    for (const TpdfRect& r : FRects)
      if (Overlap(ABox, r) / a >= AThreshold) return true;
    return false;
  }

  // Whether the box lies within one rectangle, with half a unit of tolerance at the edges. Two
  // adjoining rectangles that enclose it only together do not count.
  bool Contains(const TpdfRect& B) const
  {
    for (const TpdfRect& r : FRects)
      if (B.Left >= r.Left - 0.5 && B.Right <= r.Right + 0.5 && B.Bottom >= r.Bottom - 0.5 && B.Top <= r.Top + 0.5) return true;
    return false;
  }

  // The rewritten bytes, or AData itself when nothing changed. AReplaced collects the XObject
  // names whose uses were dropped or replaced.
  QByteArray RewriteContent(const QByteArray& AData, TpdfDict* ARes, const TpdfMatrix& AMatrix, int ADepth, bool& AChanged,
                            std::set<QString>& AReplaced);

  void Note(const QString& AText)
  {
    // The same remark can arise for many operators; it is listed once.
    if (!FResult.Notes.contains(AText)) FResult.Notes << AText;
  }

  TpdfRedactResult FResult;

private:
  // Both codes are negative to keep them apart from the object numbers that CutImage returns on
  // success.
  static constexpr int32_t kUntouched = -1;
  static constexpr int32_t kFailed = -2;
  int32_t CutImage(TpdfStream* AImage, TpdfDict* ARes, const TpdfMatrix& AMatrix);
  QString NewXObjectName(TpdfDict* ARes, const QString& APrefix);

  TpdfDocument& FDoc;
  TpdfFontCache FFonts;
  std::vector<TpdfRect> FRects;
  int32_t FNameNo = 0;
};

QString TRedactor::NewXObjectName(TpdfDict* ARes, const QString& APrefix)
{
  TpdfDict* xobj = PdfDictDict(FDoc, ARes, u"XObject");
  QString name;
  // The counter runs on across prefixes and forms, and names already in this dictionary are
  // skipped, so an existing entry is not overwritten.
  do name = APrefix + QString::number(++FNameNo);
  while (xobj && xobj->Has(name));
  return name;
}

// Decodes the image, blackens the pixels whose centres lie in a rectangle and adds the result as a
// new XObject; the original stream is left alone because it may be drawn elsewhere too. Returns
// the new object number, kUntouched when no pixel centre is hit, or kFailed when there is no
// usable bitmap, in which case the caller removes the image.
int32_t TRedactor::CutImage(TpdfStream* AImage, TpdfDict* ARes, const TpdfMatrix& AMatrix)
{
  TpdfBitmap bmp;
  try {
    bmp = PdfImageToBitmap(&FDoc, AImage, ARes);
  } catch (const std::exception&) {
    return kFailed;
  }
  // A stencil takes its colour from the fill colour in force when it is painted, which an RGB copy
  // could not reproduce.
  if (bmp.IsEmpty() || bmp.Placeholder || bmp.IsStencil) return kFailed;
  const int w = bmp.Width, h = bmp.Height;
  // Starts black and opaque, so a covered pixel is blackened by not being copied.
  QByteArray rgb(qsizetype(w) * h * 3, '\0'), alpha(qsizetype(w) * h, char(255));
  const uchar* px = reinterpret_cast<const uchar*>(bmp.Pixels.constData());
  bool any = false, translucent = false;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const qsizetype k = qsizetype(i) * w + j;
      // An image fills the unit square with its first row at the top, hence the flipped vertical
      // term. The first pixel of a 4 x 2 image has its centre at (0.125, 0.75) before the matrix
      // is applied.
      const TpdfPoint p = AMatrix.Apply((j + 0.5) / w, 1 - (i + 0.5) / h);
      bool inside = false;
      for (const TpdfRect& r : FRects)
        if (p.X >= r.Left && p.X <= r.Right && p.Y >= r.Bottom && p.Y <= r.Top) {
          inside = true;
          break;
        }
      if (inside) {
        any = true;  // rgb stays black, alpha opaque
        continue;
      }
      for (int c = 0; c < 3; ++c) rgb[k * 3 + c] = char(px[k * 4 + c]);
      alpha[k] = char(px[k * 4 + 3]);
      translucent = translucent || px[k * 4 + 3] != 255;
    }
  if (!any) return kUntouched;
  TpdfImage img;
  img.Kind = ikRaw;
  img.Width = w;
  img.Height = h;
  img.Components = 3;
  img.BitsPerComponent = 8;
  img.Data = rgb;
  // The alpha plane is needed only if a kept pixel is translucent. Blackened pixels stay opaque in
  // it, so the background does not show through them.
  if (translucent) img.Alpha = alpha;
  return PdfAddImageXObject(FDoc, img);
}

// Follows the stream once and replaces only those operators that draw under a rectangle. AMatrix
// leads from the space of this stream to page space, which lets the same rectangles serve at each
// nesting depth. ARes may be null and may receive new XObject entries.
QByteArray TRedactor::RewriteContent(const QByteArray& AData, TpdfDict* ARes, const TpdfMatrix& AMatrix, int ADepth,
                                     bool& AChanged, std::set<QString>& AReplaced)
{
  AChanged = false;
  if (ADepth >= kMaxFormDepth || AData.isEmpty()) return AData;
  TpdfDict* xobjects = PdfDictDict(FDoc, ARes, u"XObject");
  TpdfDict* fonts = PdfDictDict(FDoc, ARes, u"Font");
  TpdfTextState start;
  start.CTM = AMatrix;
  // A font that cannot be found leaves the state without one, and glyphPass then falls back to an
  // estimate.
  TpdfTextTracker tracker(start, [&](const QString& AName) -> TpdfFont* {
    TpdfDict* fd = fonts ? PdfDictDict(FDoc, fonts, AName) : nullptr;
    return fd ? FFonts.Get(fd) : nullptr;
  });
  // A live view of the tracker's state, not a copy: it moves on with each Apply, Advance and
  // Adjust, so boxes must be computed at the right moment.
  const TpdfTextState& s = tracker.S;
  TPaintState paint;
  std::vector<TPaintState> paintStack;
  TRun run{AData, QByteArray(), 0, false};
  // Byte offset of the first operator of the open path, -1 when there is none. It allows the whole
  // construction to be removed together with the operator that paints it.
  int32_t pathStart = -1;
  TpdfRect pathBox;
  bool pathHasPoint = false;

  // Curve control points are included as well. A Bézier curve stays within the hull of its points,
  // so the box encloses it, though it may be larger than the curve.
  const auto addPoint = [&](double X, double Y) {
    const TpdfPoint p = s.CTM.Apply(X, Y);
    if (!pathHasPoint) pathBox = TpdfRect{p.X, p.Y, p.X, p.Y};
    pathBox = TpdfRect{std::min(pathBox.Left, p.X), std::min(pathBox.Bottom, p.Y), std::max(pathBox.Right, p.X), std::max(pathBox.Top, p.Y)};
    pathHasPoint = true;
  };
  const auto trm = [&]() { return tracker.GlyphMatrix().Multiply(s.CTM); };

  // One string through the glyph pass; returns the glyphs removed.
  const auto glyphPass = [&](const QByteArray& ABytes, QByteArray& AParts) {
    TpdfFont* font = s.Font;
    if (!font) {
      // Without widths the glyphs cannot be placed: a string whose estimated extent touches a
      // rectangle goes whole rather than staying readable.
      const TpdfRect box = BoxUnder(TpdfRect{0, -0.2, 0.6 * double(ABytes.size()), 0.8}, trm());
      // The tiny threshold means any real contact counts. The estimate takes 0.6 of the font size
      // per byte, so 10 bytes at size 10 span 60 units.
      if (!ABytes.isEmpty() && Covers(box, 0.0001)) {
        Note(QStringLiteral("Text ohne verwendbare Schrift unter einem Bereich wurde ganz entfernt."));
        FResult.Glyphs += int32_t(ABytes.size());
        return int32_t(ABytes.size());
      }
      AParts += Hex(ABytes);
      return 0;
    }
    double asc = font->Ascent() / 1000, desc = font->Descent() / 1000;
    // Some fonts carry no usable ascent and descent. A box nearly without height would distort the
    // coverage test, so common proportions stand in.
    if (asc - desc < 0.5) asc = 0.8, desc = -0.2;
    // Bytes from runStart to pos are kept but not yet written; they go out as one string when a
    // glyph is removed or the input ends.
    int32_t removed = 0, runStart = 0, pos = 0;
    for (const TpdfCharCode& c : font->ReadCodes(ABytes)) {
      const double w0 = font->Width(c.Code) / 1000;
      // The box has to be taken before Advance, which moves the text position past this glyph.
      const TpdfRect box = BoxUnder(TpdfRect{0, desc, w0, asc}, trm());
      const double tx = tracker.Advance(w0 * 1000, c.IsWordSpace);
      // About a third of the glyph box must be covered. Neighbours that a rectangle merely grazes
      // stay readable.
      if (Covers(box, 0.35)) {
        if (pos > runStart) AParts += Hex(QByteArrayView(ABytes).sliced(runStart, pos - runStart));
        // The gap is kept by a TJ number so that the following text does not slide into it. TJ
        // subtracts thousandths of the font size: an advance of 6 at size 12 and Scale 1 gives
        // -500, which moves on by 6. With a size or scale of 0 no number can be computed.
        if (s.FontSize * s.Scale != 0) AParts += ' ' + Num(-tx / (s.FontSize * s.Scale) * 1000) + ' ';
        runStart = pos + c.Length;
        ++removed;
        ++FResult.Glyphs;
      }
      pos += c.Length;
    }
    if (pos > runStart) AParts += Hex(QByteArrayView(ABytes).sliced(runStart, pos - runStart));
    return removed;
  };

  // PatternType 1 is a tiling pattern; shading patterns have type 2 and are treated like plain
  // colours.
  const auto patternIsTiling = [&](const QString& AName) {
    TpdfDict* pat = PdfDictDict(FDoc, PdfDictDict(FDoc, ARes, u"Pattern"), AName);
    return pat && PdfResolveNumber(FDoc, pat->Get(u"PatternType"), 0) == 1;
  };

  TpdfContentParser parser(AData);
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t st = parser.OpStart(), en = parser.OpEnd();
    // Apply comes before the branches, so the state already includes the effect of this operator,
    // such as the line move of the quote operators.
    const TpdfTextOp kind = tracker.Apply(parser);
    if (kind == TpdfTextOp::Save) {
      paintStack.push_back(paint);
    } else if (kind == TpdfTextOp::Restore) {
      // A Restore without a matching Save is tolerated and leaves the paint state as it is.
      if (!paintStack.empty()) {
        paint = paintStack.back();
        paintStack.pop_back();
      }
    } else if (kind == TpdfTextOp::Show) {
      // The quote operators also move to the next line, and the double quote sets both spacings.
      // The TJ that replaces them does neither, so these effects are written out: 2 1 (ab) "
      // becomes 2 Tw 1 Tc T* and then the array.
      QByteArray prefix, parts;
      if (op == "'") prefix = "T* ";
      if (op == "\"") prefix = Num(s.WordSpace) + " Tw " + Num(s.CharSpace) + " Tc T* ";
      int32_t removed = 0;
      TpdfArray* arr = op == "TJ" ? PdfAs<TpdfArray>(parser.Operand(0)) : nullptr;
      if (arr) {
        for (int32_t i = 0; i < arr->Count(); ++i) {
          TpdfObject* e = arr->GetItem(i);
          if (auto* str = PdfAs<TpdfString>(e)) {
            removed += glyphPass(str->Bytes(), parts);
          } else if (auto* n = PdfAs<TpdfNumber>(e)) {
            // Kerning numbers are copied and also applied to the tracker; otherwise the boxes of
            // the following glyphs would be off.
            parts += ' ' + Num(n->Value()) + ' ';
            tracker.Adjust(n->Value());
          }
        }
      } else if (parser.OperandCount() > 0) {
        // In Tj and both quote operators the string is the last operand.
        if (auto* str = PdfAs<TpdfString>(parser.Operand(parser.OperandCount() - 1))) removed = glyphPass(str->Bytes(), parts);
      }
      // Without a removed glyph the original bytes stay, and the rebuilt parts are discarded.
      if (removed > 0) run.Replace(st, en, ' ' + prefix + '[' + parts + "] TJ");
    } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re") {
      if (pathStart < 0) {
        pathStart = st;
        pathHasPoint = false;
      }
      if (op == "re") {
        const double x = parser.Number(0, 0), y = parser.Number(1, 0);
        addPoint(x, y);
        addPoint(x + parser.Number(2, 0), y + parser.Number(3, 0));
      } else {
        for (int32_t i = 0; i + 1 < parser.OperandCount(); i += 2) addPoint(parser.Number(i, 0), parser.Number(i + 1, 0));
      }
    } else if (op == "f" || op == "F" || op == "f*" || op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
               op == "b*" || op == "n") {
      // A path ended by n paints nothing but often sets a clip. Removing it would let later
      // content show outside that clip, so it is kept.
      if (pathStart >= 0 && op != "n" && pathHasPoint) {
        const bool fills = op != "S" && op != "s";
        const bool strokes = op != "f" && op != "F" && op != "f*";
        // An ordinary path goes only when it lies wholly within one rectangle. One that reaches
        // beyond stays whole, such as a table line or a page background.
        const bool contained = Contains(pathBox);
        // A tiling pattern repeats its own content over the whole path; under a rectangle
        // that content cannot be cut, so the painting goes.
        const bool tiling = ((fills && paint.FillTiling) || (strokes && paint.StrokeTiling)) && Covers(pathBox, 0.0001);
        if (contained || tiling) {
          // From the first construction operator through the painting one, so no unfinished path
          // is left in the stream.
          run.Replace(pathStart, en, QByteArray());
          ++FResult.Paths;
          if (!contained)
            Note(QStringLiteral("Eine Musterfüllung unter einem Bereich wurde ganz entfernt."));
        }
      }
      pathStart = -1;
    } else if (op == "cs" || op == "sc" || op == "g" || op == "rg" || op == "k") {
      // Choosing a colour space or a plain colour ends the use of a pattern for fills; the branch
      // below does the same for strokes.
      paint.FillTiling = false;
    } else if (op == "CS" || op == "SC" || op == "G" || op == "RG" || op == "K") {
      paint.StrokeTiling = false;
    } else if (op == "scn" || op == "SCN") {
      const int32_t n = parser.OperandCount();
      // A pattern is named by the last operand; colour components may stand before it. Without a
      // name there it is a plain colour.
      const bool tiling = n > 0 && PdfAs<TpdfName>(parser.Operand(n - 1)) && patternIsTiling(parser.Name(n - 1));
      (op == "scn" ? paint.FillTiling : paint.StrokeTiling) = tiling;
    } else if (op == "Do" || op == "BI") {
      TpdfStream* stream = nullptr;
      const QString name = op == "Do" ? parser.Name(0) : QString();
      if (op == "Do") {
        if (xobjects && !name.isEmpty()) stream = PdfResolveStream(FDoc, xobjects->Get(name));
      } else {
        // An inline image arrives as a stream in operand 0 and has no resource name, so name stays
        // empty for it.
        stream = PdfAs<TpdfStream>(parser.Operand(0));
      }
      if (!stream) continue;
      const QString subtype = op == "BI" ? QStringLiteral("Image") : PdfResolveName(FDoc, stream->Dict()->Get(u"Subtype"), QString());
      if (subtype == u"Form") {
        // A form is drawn through its own Matrix and then the current one. A missing or malformed
        // Matrix counts as the identity.
        TpdfMatrix mf = TpdfMatrix::Identity();
        if (TpdfArray* ma = PdfDictArray(FDoc, stream->Dict(), u"Matrix"); ma && ma->Count() == 6) mf = TpdfMatrix::FromArray(ma);
        mf = mf.Multiply(s.CTM);
        const TpdfRect bbox = Normalized(TpdfRect::FromArray(PdfDictArray(FDoc, stream->Dict(), u"BBox"), TpdfRect{}));
        // A form is clipped to its BBox. If that box touches no rectangle, nothing inside can be
        // visible there, and the stream need not be parsed.
        if (!Covers(BoxUnder(bbox, mf), 0.0001)) continue;
        // The recursive call would hand back a form at this depth unchanged. With a limit of 5 and
        // the page at depth 0, forms at depths 1 to 4 are rewritten.
        if (ADepth + 1 >= kMaxFormDepth) {
          run.Replace(st, en, QByteArray());
          AReplaced.insert(name);
          Note(QStringLiteral("Ein zu tief verschachteltes Formular unter einem Bereich wurde ganz entfernt."));
          continue;
        }
        TpdfDict* formRes = PdfDictDict(FDoc, stream->Dict(), u"Resources");
        // A form without its own Resources takes its names from the content that draws it.
        if (!formRes) formRes = ARes;
        bool changed = false;
        std::set<QString> inner;
        const QByteArray data = RewriteContent(FDoc.StreamData(stream), formRes, mf, ADepth + 1, changed, inner);
        if (!changed) continue;
        // The original may be drawn again at another place, where other parts or none are covered,
        // so the cut goes into a copy. It is cloned after the rewrite because that may have added
        // names to a Resources dictionary held directly in the stream.
        std::unique_ptr<TpdfObject> clone = stream->Clone();
        auto* copy = clone->As<TpdfStream>();
        // These entries describe the old encoded bytes and would be wrong for the new data.
        for (const char16_t* k : {u"Filter", u"DecodeParms", u"Length"}) copy->Dict()->Remove(QStringView(k));
        copy->SetData(data);
        const int32_t num = FDoc.AddObject(std::move(clone));
        const QString newName = NewXObjectName(ARes, QStringLiteral("RdF"));
        xobjects->PutRef(newName, num, 0);
        // The leading space keeps the name apart from whatever byte was copied before it.
        run.Replace(st, en, " /" + NameBytes(newName) + " Do");
        AReplaced.insert(name);
        ++FResult.Forms;
      } else if (subtype == u"Image") {
        // Images are painted into the unit square under the current matrix.
        const TpdfRect box = BoxUnder(TpdfRect{0, 0, 1, 1}, s.CTM);
        if (Area(box) == 0 || !Covers(box, 0.0001)) continue;
        // A fully covered image needs no decoding. The value below kFailed removes it as well but
        // leaves out the note, which is meant for images that should have been cut partly.
        const int32_t cut = Contains(box) ? kFailed - 1 : CutImage(stream, ARes, s.CTM);
        // The boxes touch but no pixel centre is covered, as can happen with a slanted image, so
        // the original use stays.
        if (cut == kUntouched) continue;
        if (!name.isEmpty()) AReplaced.insert(name);
        if (cut < 0) {
          run.Replace(st, en, QByteArray());
          ++FResult.Images;
          if (cut == kFailed) Note(QStringLiteral("Ein Bild konnte nicht teilweise geschwärzt werden und wurde ganz entfernt."));
          continue;
        }
        if (!ARes) {  // nowhere to name the copy
          run.Replace(st, en, QByteArray());
          ++FResult.Images;
          continue;
        }
        const QString newName = NewXObjectName(ARes, QStringLiteral("Rd"));
        // An inline image can occur where no XObject dictionary exists yet. The local pointer is
        // updated too, so later operators find the new one.
        if (!xobjects) xobjects = ARes->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
        xobjects->PutRef(newName, cut, 0);
        run.Replace(st, en, " /" + NameBytes(newName) + " Do");
        ++FResult.ImagesCut;
      }
    }
  }
  if (!run.Changed) return AData;
  // Everything after the last replacement is still missing from the output up to here.
  run.CopyTo(int32_t(AData.size()));
  AChanged = true;
  return run.Out;
}

// The XObject names that a content stream draws with Do.
std::set<QString> DrawnNames(const QByteArray& AData)
{
  // Looks at this stream alone; names drawn inside nested forms are not followed.
  std::set<QString> names;
  TpdfContentParser parser(AData);
  while (parser.Next())
    if (parser.Operator() == "Do") names.insert(parser.Name(0));
  return names;
}

struct TTaken {
  int32_t Start, Length;
};

// Ranges are half open: one from 0 with length 5 and one from 5 with length 3 touch but do not
// overlap.
bool Overlaps(const std::vector<TTaken>& ATaken, int32_t AStart, int32_t ALength)
{
  for (const TTaken& t : ATaken)
    if (AStart < t.Start + t.Length && t.Start < AStart + ALength) return true;
  return false;
}

// Action types that run code, start programs or send or load form data.
bool IsActiveType(const QString& S)
{
  return S == u"JavaScript" || S == u"Launch" || S == u"SubmitForm" || S == u"ImportData";
}

// Whether an action, or one reached through its Next chain, is active; chains are bounded.
bool ChainIsActive(TpdfDocument& ADoc, TpdfObject* AAction, int ADepth, int& ABudget)
{
  // The depth limit ends a chain that leads back to itself, and the budget, shared by all
  // branches, ends widely branching arrays. Running out of either counts as active, so the caller
  // removes the action.
  if (ADepth > 32 || --ABudget < 0) return true;  // a chain this long is not kept
  // Next may hold a single action or an array of them; one active member is enough.
  if (auto* arr = PdfResolveArray(ADoc, AAction)) {
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (ChainIsActive(ADoc, arr->GetItem(i), ADepth + 1, ABudget)) return true;
    return false;
  }
  TpdfDict* d = PdfResolveDict(ADoc, AAction);
  if (!d) return false;
  if (IsActiveType(PdfResolveName(ADoc, d->Get(u"S"), QString()))) return true;
  return d->Has(u"Next") && ChainIsActive(ADoc, d->Get(u"Next"), ADepth + 1, ABudget);
}

bool IsActiveAction(TpdfDocument& ADoc, TpdfObject* AAction)
{
  int budget = 4096;
  return ChainIsActive(ADoc, AAction, 0, budget);
}

// Collects the fields of the form and their descendants, widgets among the Kids included. It uses
// its own stack rather than recursion, so deep nesting does not exhaust the call stack. The order
// is not that of the document.
std::vector<TpdfDict*> FormFields(TpdfDocument& ADoc, TpdfDict* AForm)
{
  std::vector<TpdfDict*> out;
  TpdfArray* fields = PdfDictArray(ADoc, AForm, u"Fields");
  if (!fields) return out;
  std::vector<TpdfObject*> stack;
  for (int32_t i = 0; i < fields->Count(); ++i) stack.push_back(fields->GetItem(i));
  std::unordered_set<TpdfDict*> seen;
  constexpr size_t kMaxFields = 200000;
  while (!stack.empty() && out.size() < kMaxFields) {
    TpdfDict* f = PdfResolveDict(ADoc, stack.back());
    stack.pop_back();
    // A dictionary seen before is skipped, which ends cycles in Kids and avoids listing a field
    // twice.
    if (!f || !seen.insert(f).second) continue;
    out.push_back(f);
    if (TpdfArray* kids = PdfDictArray(ADoc, f, u"Kids"))
      for (int32_t i = 0; i < kids->Count(); ++i) stack.push_back(kids->GetItem(i));
  }
  return out;
}

// The field type, looked up through the Parent chain.
QString FieldType(TpdfDocument& ADoc, TpdfDict* AField)
{
  // FT is inheritable, so a widget below a field often has none itself. The limit of 64 steps ends
  // a Parent chain that runs in a circle.
  TpdfDict* f = AField;
  for (int depth = 0; f && depth < 64; ++depth) {
    const QString ft = PdfResolveName(ADoc, f->Get(u"FT"), QString());
    if (!ft.isEmpty()) return ft;
    f = PdfDictDict(ADoc, f, u"Parent");
  }
  return QString();
}

}  // namespace

// The order matters: content and annotations are cut first and the boxes drawn afterwards. Boxes
// drawn earlier would lie within the rectangles and be removed as covered paths.
TpdfRedactResult PdfRedactPage(TpdfDocument& ADocument, int32_t APageIndex, const std::vector<TpdfRect>& ARects,
                               const TpdfRedactOptions& AOptions)
{
  if (ARects.empty()) return TpdfRedactResult();
  TpdfDocument& doc = ADocument;
  TpdfPage* page = doc.GetPage(APageIndex);
  TpdfDict* res = page->ResourcesForWrite();
  // Names are added to and dropped from the XObject dictionary: it must be the page's own.
  if (PdfAs<TpdfRef>(res->Get(u"XObject")))
    if (TpdfDict* shared = PdfDictDict(doc, res, u"XObject"))
      res->Put(QStringLiteral("XObject"), shared->Clone());
  TRedactor redactor(doc, ARects);
  bool changed = false;
  std::set<QString> replaced;
  // The identity matrix: the rectangles are expected in the page's own coordinate space.
  const QByteArray data = redactor.RewriteContent(page->ContentData(), res, TpdfMatrix::Identity(), 0, changed, replaced);
  if (changed) {
    page->SetContentData(data, false);
    // An entry whose every use was replaced would still carry the removed content into the file.
    const std::set<QString> drawn = DrawnNames(data);
    // Looked up again because the rewrite may have created the dictionary. An image drawn twice
    // and replaced once is still in drawn and keeps its entry.
    if (TpdfDict* xobjects = PdfDictDict(doc, res, u"XObject"))
      for (const QString& n : replaced)
        if (!drawn.count(n)) xobjects->Remove(n);
  }
  if (TpdfArray* annots = PdfDictArray(doc, page->Dict(), u"Annots")) {
    std::unordered_set<TpdfDict*> popups;
    // Runs backwards so that a deletion does not shift the entries still to be visited.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* a = PdfResolveDict(doc, annots->GetItem(i));
      if (!a) continue;
      const TpdfRect r = Normalized(TpdfRect::FromArray(PdfDictArray(doc, a, u"Rect"), TpdfRect{}));
      // Slight contact is enough to remove an annotation whole. A pop-up is not judged by its own
      // position but goes only with its parent, in the second loop.
      if (PdfResolveName(doc, a->Get(u"Subtype"), QString()) == u"Popup" || !redactor.Covers(r, 0.0001)) continue;
      if (TpdfDict* popup = PdfDictDict(doc, a, u"Popup")) popups.insert(popup);
      annots->Delete(i);
      ++redactor.FResult.Annotations;
    }
    // A pop-up shows its parent's text: it goes with its parent.
    for (int32_t i = annots->Count() - 1; i >= 0 && !popups.empty(); --i)
      if (popups.count(PdfResolveDict(doc, annots->GetItem(i)))) annots->Delete(i);
  }
  TpdfRedactResult result = redactor.FResult;
  if (AOptions.DrawBoxes) {
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFillColor(AOptions.FillColor[0], AOptions.FillColor[1], AOptions.FillColor[2]);
    for (const TpdfRect& r : ARects) canvas.Rectangle(Normalized(r), true, false);
    if (!AOptions.OverlayText.isEmpty()) {
      canvas.SetFillColor(1, 1, 1);
      TpdfWriterFont* font = fonts.System(QStringLiteral("Arial"), true, false);
      for (const TpdfRect& r0 : ARects) {
        const TpdfRect r = Normalized(r0);
        const double h = r.Top - r.Bottom;
        // 60 % of the height, held between 6 and 12: a height of 15 gives 9, a height of 30 gives
        // 12.
        const double size = std::max(6.0, std::min(12.0, 0.6 * h));
        canvas.SetFont(font, size);
        // Lowering the top edge by half the spare height centres the line: height 30 and size 12
        // move it down by 9. A box lower than the text size keeps its top.
        canvas.TextBox(TpdfRect{r.Left + 2, r.Bottom, r.Right - 2, r.Top - std::max(0.0, (h - size) / 2)}, AOptions.OverlayText, taCenter, 1.0);
      }
    }
    canvas.Finish();
    fonts.Finish();
  }
  return result;
}

QString PdfRedactPatternExpr(TpdfRedactPattern P)
{
  switch (P) {
  case rpEmail: return QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
  // Tests the shape alone, without the check digits: two letters, two digits, two to seven groups
  // of four and a shorter rest, with at most one space between groups.
  case rpIban: return QStringLiteral(R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\b)");
  case rpPhone:
    return QStringLiteral(R"((?<![\d])(?:\+\d{1,3}[ \-/]?)?(?:\(?0\d{1,5}\)?[ \-/]?)\d{2,}(?:[ \-/]?\d{2,}){1,4}(?![\d]))");
  // Day, month and year with dots, or the year-first form with hyphens. Value ranges are not
  // tested, so 99.99.2024 matches as well.
  case rpDate: return QStringLiteral(R"(\b\d{1,2}\.\s?\d{1,2}\.\s?\d{2,4}\b|\b\d{4}-\d{2}-\d{2}\b)");
  // Sixteen digits in four groups, joined or split by a space or hyphen; no checksum is computed.
  case rpCardNumber: return QStringLiteral(R"(\b(?:\d{4}[ \-]?){3}\d{4}\b)");
  }
  return QString();
}

// Terms are searched first and patterns after them, page by page, and the first match on a stretch
// of text claims it.
std::vector<TpdfRedactArea> PdfFindRedactAreas(TpdfDocument& ADocument, const QStringList& ATerms,
                                               TpdfRedactPatterns APatterns, bool ACaseSensitive)
{
  std::vector<TpdfRedactArea> result;
  std::vector<std::unique_ptr<TFvRegex>> patterns;
  // Relies on the enum values being consecutive from rpEmail to rpCardNumber, with each value
  // serving as its bit number in APatterns.
  for (int p = rpEmail; p <= rpCardNumber; ++p)
    if (APatterns & (1u << p)) {
      TFvRegexOptions o;
      o.NoEmpty = true;
      patterns.push_back(std::make_unique<TFvRegex>(PdfRedactPatternExpr(TpdfRedactPattern(p)), o));
    }
  TpdfTextExtractor extractor(&ADocument);
  for (int32_t pi = 0; pi < ADocument.PageCount(); ++pi) {
    std::unique_ptr<TpdfPageText> text = extractor.Extract(ADocument.GetPage(pi));
    // Starts empty for each page, since match positions count within the text of one page.
    std::vector<TTaken> taken;
    const auto add = [&](int32_t AStart, int32_t ALength) {
      if (ALength <= 0 || Overlaps(taken, AStart, ALength)) return;
      taken.push_back({AStart, ALength});
      TpdfRedactArea area;
      area.PageIndex = pi;
      area.Text = text->Text().mid(AStart, ALength);
      // A match can have several quads, for example when it runs over a line end; their boxes form
      // one area. A match without any quad is not reported.
      for (const TpdfQuad& q : text->QuadsFor(AStart, ALength)) {
        const TpdfRect b = q.Bounds();
        area.Rects.push_back(TpdfRect{b.Left - 0.5, b.Bottom - 0.5, b.Right + 0.5, b.Top + 0.5});
      }
      if (!area.Rects.empty()) result.push_back(std::move(area));
    };
    for (const QString& term : ATerms) {
      // Surrounding spaces are cut off, and a term consisting of nothing else is skipped.
      const QString t = term.trimmed();
      if (t.isEmpty()) continue;
      for (const TpdfTextMatch& m : text->Find(t, ACaseSensitive)) add(m.Start, m.Length);
    }
    for (const auto& re : patterns)
      for (const TFvRegexMatch& m : re->MatchAll(text->Text())) add(int32_t(m.Start), int32_t(m.Length));
  }
  return result;
}

// Each requested part is handled on its own, in a fixed order, and the returned log holds messages
// for the user. Some parts only report and change nothing. Without a catalog the log is empty.
QStringList PdfSanitize(TpdfDocument& ADocument, TpdfSanitizeParts AParts)
{
  TpdfDocument& doc = ADocument;
  QStringList log;
  TpdfDict* catalog = doc.Catalog();
  if (!catalog) return log;
  TpdfDict* names = PdfDictDict(doc, catalog, u"Names");
  const auto has = [&](TpdfSanitizePart P) { return (AParts & PdfSanitizeBit(P)) != 0; };
  const int32_t pageCount = doc.PageCount();
  const auto annotsOf = [&](int32_t APage) { return PdfDictArray(doc, doc.GetPage(APage)->Dict(), u"Annots"); };
  const auto subtypeOf = [&](TpdfObject* AAnnot) {
    TpdfDict* a = PdfResolveDict(doc, AAnnot);
    return a ? PdfResolveName(doc, a->Get(u"Subtype"), QString()) : QString();
  };
  // Removes annotations that the predicate picks, last to first, together with the pop-ups
  // that belong to them; returns how many it removed (pop-ups not counted).
  const auto removeAnnots = [&](auto APick) {
    int count = 0;
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfArray* annots = annotsOf(p);
      if (!annots) continue;
      // Gathered as dictionary addresses, so the second loop can recognise a pop-up wherever it
      // stands in the array.
      std::unordered_set<TpdfDict*> popups;
      for (int32_t i = annots->Count() - 1; i >= 0; --i) {
        TpdfDict* a = PdfResolveDict(doc, annots->GetItem(i));
        if (!a || !APick(subtypeOf(annots->GetItem(i)))) continue;
        if (TpdfDict* popup = PdfDictDict(doc, a, u"Popup")) popups.insert(popup);
        annots->Delete(i);
        ++count;
      }
      for (int32_t i = annots->Count() - 1; i >= 0 && !popups.empty(); --i)
        if (popups.count(PdfResolveDict(doc, annots->GetItem(i)))) annots->Delete(i);
    }
    return count;
  };

  if (has(spMetadata)) {
    if (TpdfDict* info = PdfInfoDict(doc, false))
      for (const char16_t* k : {u"Title", u"Author", u"Subject", u"Keywords", u"Creator", u"Producer"})
        info->Remove(QStringView(k));
    catalog->Remove(u"Metadata");
    for (int32_t p = 0; p < pageCount; ++p) doc.GetPage(p)->Dict()->Remove(u"Metadata");
    // Logged whether or not there was any metadata, unlike the parts below that count their
    // removals.
    log << QStringLiteral("Metadaten (Dokumentinfo und XMP) entfernt.");
  }
  if (has(spAttachments)) {
    int count = 0;
    if (names && names->Has(u"EmbeddedFiles")) {
      names->Remove(u"EmbeddedFiles");
      ++count;
    }
    catalog->Remove(u"AF");
    count += removeAnnots([](const QString& S) { return S == u"FileAttachment"; });
    if (count > 0) log << QStringLiteral("Dateianhänge entfernt.");
  }
  if (has(spComments)) {
    // Form widgets and links are kept because they belong to the working of the document. File
    // attachment annotations fall under this part too, even when spAttachments is not requested.
    const int count = removeAnnots([](const QString& S) { return S != u"Widget" && S != u"Link"; });
    if (count > 0) log << FvFormat("%d Kommentare entfernt.", {count});
  }
  if (has(spJavaScript)) {
    int count = 0;
    // Counts only keys that were present, so the log line appears only after a real change.
    const auto removeKey = [&](TpdfDict* D, QStringView AKey) {
      if (D && D->Has(AKey)) {
        D->Remove(AKey);
        ++count;
      }
    };
    if (names) removeKey(names, u"JavaScript");
    // OpenAction can also be a plain destination array that merely sets the opening view. It is
    // not a dictionary and stays.
    if (PdfResolveDict(doc, catalog->Get(u"OpenAction")) && IsActiveAction(doc, catalog->Get(u"OpenAction")))
      removeKey(catalog, u"OpenAction");
    // Additional actions are triggered by events such as opening or closing, so they go without a
    // look at their type.
    removeKey(catalog, u"AA");
    for (int32_t p = 0; p < pageCount; ++p) {
      removeKey(doc.GetPage(p)->Dict(), u"AA");
      if (TpdfArray* annots = annotsOf(p))
        for (int32_t i = 0; i < annots->Count(); ++i) {
          TpdfDict* a = PdfResolveDict(doc, annots->GetItem(i));
          if (!a) continue;
          removeKey(a, u"AA");
          // An action bound to a click is removed only if it or a follow-up is active; ordinary
          // jumps and web links stay.
          if (a->Has(u"A") && IsActiveAction(doc, a->Get(u"A"))) removeKey(a, u"A");
        }
    }
    // Fields that are not merged with a widget carry their own triggers.
    if (TpdfDict* form = PdfDictDict(doc, catalog, u"AcroForm"))
      for (TpdfDict* f : FormFields(doc, form)) removeKey(f, u"AA");
    if (count > 0) log << QStringLiteral("JavaScript und automatische Aktionen entfernt.");
  }
  if (has(spFormData)) {
    if (TpdfDict* form = PdfDictDict(doc, catalog, u"AcroForm")) {
      for (TpdfDict* f : FormFields(doc, form)) {
        // The value and its rich text twin; leaving either would keep the entered text in the
        // file.
        f->Remove(u"V");
        f->Remove(u"RV");
        // A kept appearance would still show the value that was removed.
        if (PdfResolveName(doc, f->Get(u"Subtype"), QString()) != u"Widget") continue;
        const QString ft = FieldType(doc, f);
        if (ft == u"Btn") {
          // A button holds one appearance per state, so the appearances are kept and the Off state
          // is selected.
          if (f->Has(u"AS")) f->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
        } else {
          // Text and choice appearances contain the typed value as drawn text. NeedAppearances,
          // set below, asks the viewer to build new ones.
          f->Remove(u"AP");
        }
      }
      // XFA holds a second description of the form that can carry the entered data as well.
      form->Remove(u"XFA");
      form->PutBool(QStringLiteral("NeedAppearances"), true);
      log << QStringLiteral("Formulareingaben entfernt.");
    }
  }
  if (has(spHiddenLayers)) {
    TpdfDict* oc = PdfDictDict(doc, catalog, u"OCProperties");
    // Reads the layers switched off in the default configuration. This part gives a hint and
    // leaves the layers and their content unchanged.
    TpdfArray* off = PdfDictArray(doc, PdfDictDict(doc, oc, u"D"), u"OFF");
    if (off && off->Count() > 0)
      log << QStringLiteral("Hinweis: ausgeblendete Ebenen gefunden; ihr Inhalt bleibt in der Datei, bis die Ebene geschwärzt wird.");
  }
  if (has(spThumbnails)) {
    int count = 0;
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfDict* d = doc.GetPage(p)->Dict();
      // A thumbnail is a separate picture of the page and can go on showing content that has since
      // been removed from it.
      if (d->Has(u"Thumb")) {
        d->Remove(u"Thumb");
        ++count;
      }
    }
    if (count > 0) log << QStringLiteral("Vorschaubilder entfernt.");
  }
  if (has(spPieceInfo)) {
    int count = 0;
    // Applications may keep private data, even whole working copies, under PieceInfo in the
    // catalog as well as in pages.
    if (catalog->Has(u"PieceInfo")) {
      catalog->Remove(u"PieceInfo");
      ++count;
    }
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfDict* d = doc.GetPage(p)->Dict();
      if (d->Has(u"PieceInfo")) {
        d->Remove(u"PieceInfo");
        ++count;
      }
    }
    if (count > 0) log << QStringLiteral("Private Programmdaten (PieceInfo) entfernt.");
  }
  // Adds a hint whenever the part is requested; the document is not searched for covered text
  // here.
  if (has(spHiddenText))
    log << QStringLiteral("Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen.");
  return log;
}
