/*
 * Turns a page's content stream into typed blocks such as headings, list items, tables, figures
 * and artifacts. ScanPage records one entry per content operator, and the index of that entry is
 * the key that ties lines, list markers and figures back to the stream. BuildLines joins extracted
 * text to those entries, lets DetectTables and FindMarkers work on the resulting lines, and then
 * adds figures. BuildBlocks puts the lines in reading order and merges them, while counting the
 * shapes of texts near the page edges. Classify compares sizes and those counts over the whole
 * document, so it has to run after every page has its blocks.
 */
#include "pdf/structure/Folvane.Tagger.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace fvtag {

// The inverted limits are the neutral start for BoxExtend and BoxUnion: the first point or box
// added replaces all four sides.
TpdfRect EmptyBox() { return TpdfRect{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}; }

// A box of zero width or height passes, so a hairline keeps its box. The result of EmptyBox fails
// because its Right is below its Left.
bool BoxValid(const TpdfRect& R) { return R.Right >= R.Left && R.Top >= R.Bottom && R.Left < DBL_MAX / 2; }

void BoxExtend(TpdfRect& R, double X, double Y)
{
  R.Left = std::min(R.Left, X);
  R.Right = std::max(R.Right, X);
  R.Bottom = std::min(R.Bottom, Y);
  R.Top = std::max(R.Top, Y);
}

TpdfRect BoxUnion(const TpdfRect& A, const TpdfRect& B)
{
  return TpdfRect{std::min(A.Left, B.Left), std::min(A.Bottom, B.Bottom), std::max(A.Right, B.Right), std::max(A.Top, B.Top)};
}

// CellLines and Lines own the TLine objects. Table cells and blocks hold plain pointers into those
// two lists, so they must not be used once the lists are cleared.
TPageInfo::~TPageInfo()
{
  CellLines.clear();
  Tables.clear();
  Blocks.clear();
  Lines.clear();
}

// ---------------------------------------------------------------------------- text predicates

bool IsBoldFontName(const QString& AName)
{
  const QString n = AName.toLower();
  return n.contains(u"bold") || n.contains(u"black") || n.contains(u"heavy") || n.contains(u"semibold") ||
         n.contains(u"demi") || n.endsWith(u",b") || n.contains(u"-bd");
}

// ALength counts from the first non-space character, not from the start of AText. Read it only
// when the result is true: "-5" sets it to 1 and still returns false, because no blank follows the
// dash.
bool IsListLabel(const QString& AText, int32_t& ALength)
{
  ALength = 0;
  qsizetype start = 0;
  while (start < AText.size() && AText[start].isSpace()) ++start;
  const QString t = AText.mid(start);
  if (t.isEmpty()) return false;
  static const QString bullets = QString::fromUtf16(u"*-\u2022\u25E6\u25AA\u25AB\u2023\u2043\u25CF\u25CB\u25A0\u25A1\u2013\u2014\u00B7\uF0B7");
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  if (bullets.contains(t[0])) {
    ALength = 1;
    return t.size() == 1 || blank(t[1]);
  }
  // i is 1-based: the position of the delimiter after a body of at most four characters.
  qsizetype i = 1;
  // For "12." the loop stops at the dot with i = 3, which is also the label length. "1.2" stops at
  // i = 2 and is refused below because "2" follows the dot instead of a blank. "(a)" stops at i =
  // 1 and is refused for having no body.
  while (i <= t.size() && i <= 4) {
    const QChar c = t[i - 1];
    if (!c.isDigit() && !(c.unicode() < 128 && c.isLetter())) break;
    ++i;
  }
  if (i < 2 || i > t.size() || (t[i - 1] != u')' && t[i - 1] != u'.')) return false;
  if (i < t.size() && !blank(t[i])) return false;
  // A single letter of any kind is a label, as in "a)". Longer bodies that start with a letter
  // must consist of I, V and X, so "iv." passes while "etc." does not.
  if (!t[0].isDigit() && i > 2) {
    const QString body = t.left(i - 1).toUpper().trimmed();
    for (QChar c : body)
      if (c != u'I' && c != u'V' && c != u'X') return false;
  }
  ALength = int32_t(i);
  return true;
}

// Strips the known words and then accepts the text if just digits and separators remain. "Seite 3
// von 12" leaves 3 and 12 and passes; a lone dash fails for want of a digit.
bool IsPageNumber(const QString& AText)
{
  QString t = AText.trimmed().toLower();
  static const char16_t* const words[] = {u"seite", u"page", u"pagina", u"página", u"strona", u"side", u"sida", u"sivu",
                                          u"von",   u"of",   u"de",     u"di",     u"z",      u"af",   u"av"};
  // The words are replaced wherever they occur, in array order. "side" has to come before "de",
  // which would otherwise cut it to "si" and make the text fail.
  for (const char16_t* w : words) t.replace(QString::fromUtf16(w), QStringLiteral(" "));
  bool digit = false;
  for (QChar c : t) {
    if (c.isDigit()) {
      digit = true;
      continue;
    }
    if (!QStringView(u" ()-./|\u2013\u2014").contains(c)) return false;
  }
  return digit;
}

// Gives texts that differ in their digits one common key for counting repeats. Each digit yields
// its own mark, so "Page 3" and "Page 9" both become "Page#", but "Page 10" becomes "Page##".
// Dropping spaces makes uneven spacing irrelevant.
QString TextShape(const QString& AText)
{
  QString s;
  for (QChar c : AText) {
    if (c.isDigit())
      s += u'#';
    else if (!c.isSpace())
      s += c;
  }
  return s;
}

// Returns 1 for the top 8 percent of the page, 2 for the bottom 8 percent and 0 otherwise. The
// line must lie wholly inside the strip: on a page from 0 to 1000 its Bottom must be at least 920,
// or its Top at most 80.
int32_t ZoneOf(const TLine& ALine, const TpdfRect& APageBox)
{
  const double h = APageBox.Top - APageBox.Bottom;
  if (ALine.Box.Bottom >= APageBox.Top - 0.08 * h) return 1;
  if (ALine.Box.Top <= APageBox.Bottom + 0.08 * h) return 2;
  return 0;
}

// ---------------------------------------------------------------------------- tagger and scan

TTagger::TTagger(TpdfDocument* ADocument, const TpdfAutoTagOptions& AOptions) : FDoc(ADocument), FOptions(AOptions) {}

TTagger::~TTagger()
{
  FZoneCount.clear();
  FPages.clear();
}

// The returned pointer stays valid while further pages are added, since FPages moves the owning
// pointers and not the pages themselves. AIndex is zero-based; the notes add 1 for display.
TPageInfo* TTagger::AddPage(int32_t AIndex)
{
  auto page = std::make_unique<TPageInfo>();
  page->Index = AIndex;
  page->PageBox = FDoc->GetPage(AIndex)->CropBox();
  FPages.push_back(std::move(page));
  return FPages.back().get();
}

namespace {

// The part of the graphics state that q saves and Q restores together with the matrix.
struct TGExtra {
  TpdfRGB Fill;
  QString FontRes;
  double FontSize = 0;
};

// Names the operators that open or close a nesting level: graphics state, text object, marked
// content and compatibility section.
bool IsStructural(std::string_view AOp)
{
  return AOp == "q" || AOp == "Q" || AOp == "BT" || AOp == "ET" || AOp == "BMC" || AOp == "BDC" || AOp == "EMC" ||
         AOp == "BX" || AOp == "EX";
}

}  // namespace

void TTagger::ScanPage(TPageInfo* APage, TpdfPage* APdfPage)
{
  APage->Data = APdfPage->ContentData();
  TpdfDocument& doc = *FDoc;
  TpdfDict* resources = APdfPage->Resources();
  TpdfDict* xobjects = PdfDictDict(doc, resources, u"XObject");
  TpdfContentParser parser(APage->Data);
  std::vector<TpdfMatrix> ctmStack;
  std::vector<TGExtra> extraStack;
  std::vector<bool> artifactStack;
  TpdfMatrix ctm = TpdfMatrix::Identity();
  TGExtra extra;
  int32_t pathStart = -1;
  TpdfRect pathBox = EmptyBox();
  bool inArtifact = false, inText = false;
  int32_t mcDepth = 0, qDepth = 0;
  std::vector<TOpInfo>& ops = APage->Ops;
  ops.clear();
  // Points are transformed as they arrive, with the matrix in force at that moment, so the path
  // box is in page space even if the matrix changes before the path is painted.
  const auto extend = [&](double X, double Y) {
    const TpdfPoint p = ctm.Apply(X, Y);
    BoxExtend(pathBox, p.X, p.Y);
  };
  // Images are drawn into the unit square, so its mapped corners give their place on the page. All
  // four are needed because a rotation can make any of them the extreme one.
  const auto unitSquare = [](const TpdfMatrix& M) {
    TpdfRect r = EmptyBox();
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
      const TpdfPoint p = M.Apply(x, y);
      BoxExtend(r, p.X, p.Y);
    }
    return r;
  };
  APage->Truncated = false;
  // One shared text per operator name: a page of millions of operators uses a handful.
  std::unordered_map<std::string_view, QString> names;
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t index = int32_t(ops.size());
    // The entries gathered up to the limit are kept and used. Truncated tells later users that the
    // end of the stream is not covered.
    if (index >= PdfLayoutMaxOps) {
      APage->Truncated = true;
      FResult.Notes << FvFormat("Seite %d: mehr als %d Inhaltsoperatoren; nur die ersten wurden analysiert.",
                                {APage->Index + 1, PdfLayoutMaxOps});
      break;
    }
    TOpInfo r;
    r.OpStart = parser.OpStart();
    r.OpEnd = parser.OpEnd();
    auto name = names.find(op);
    if (name == names.end()) {
      const QString text = QString::fromLatin1(op.data(), qsizetype(op.size()));
      // The key views the page's content bytes, which live as long as the scan.
      name = names.emplace(std::string_view(op), text).first;
    }
    r.Name = name->second;
    // The entry holds the state before the operator takes effect. A cm therefore carries the old
    // matrix, a q the outer depth, and the BDC that opens an artifact is not itself marked
    // InArtifact, while its closing EMC is.
    r.CTM = ctm;
    r.Fill = extra.Fill;
    r.FontRes = extra.FontRes;
    r.FontSize = extra.FontSize;
    r.QDepth = qDepth;
    r.InBT = inText;
    r.McDepth = mcDepth;
    r.InArtifact = inArtifact;
    r.Structural = IsStructural(op);
    r.Box = EmptyBox();
    const auto num = [&](int32_t i) { return parser.Number(i, 0); };
    const auto startPath = [&] {
      if (pathStart < 0) pathStart = index;
    };
    if (op == "q") {
      ctmStack.push_back(ctm);
      extraStack.push_back(extra);
      ++qDepth;
    } else if (op == "Q") {
      // A Q without a matching q leaves the state as it is, so unbalanced content does not read
      // from an empty stack.
      if (!ctmStack.empty()) {
        ctm = ctmStack.back();
        ctmStack.pop_back();
      }
      if (!extraStack.empty()) {
        extra = extraStack.back();
        extraStack.pop_back();
      }
      if (qDepth > 0) --qDepth;
    } else if (op == "cm") {
      // The new matrix applies before the existing one. After a scaling by 2, a shift by 10 moves
      // x = 1 to 11 and then to 22 on the page; the reverse order would give 12.
      ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
    } else if (op == "Tf") {
      extra.FontRes = parser.Name(0);
      extra.FontSize = parser.Number(1, 12);
    } else if (op == "g" || op == "rg" || op == "k" || op == "sc" || op == "scn") {
      // The number of numeric operands selects the colour model: one is gray, three are RGB, four
      // are CMYK. For example, 0 1 1 0 becomes (1, 0, 0), red. A pattern given by name alone has
      // no numbers and leaves the fill unchanged.
      std::vector<double> v;
      for (const auto& o : parser.Operands())
        if (const auto* n = PdfAs<TpdfNumber>(o.get())) v.push_back(n->Value());
      if (v.size() == 1)
        extra.Fill = TpdfRGB{v[0], v[0], v[0]};
      else if (v.size() == 3)
        extra.Fill = TpdfRGB{v[0], v[1], v[2]};
      else if (v.size() == 4)
        extra.Fill = TpdfRGB{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    } else if (op == "cs") {
      extra.Fill = TpdfRGB{0, 0, 0};
    } else if (op == "BT") {
      inText = true;
    } else if (op == "ET") {
      inText = false;
    } else if (op == "BMC" || op == "BDC") {
      // The outer flag is saved for EMC to restore. Content nested inside an artifact stays one,
      // because an opening operator can set the flag but not clear it.
      artifactStack.push_back(inArtifact);
      ++mcDepth;
      if (parser.Name(0) == u"Artifact") inArtifact = true;
      if (op == "BDC") {
        TpdfDict* props = PdfAs<TpdfDict>(parser.Operand(1));
        // The property list may be written inline or be a name that refers to the Properties
        // resources. An MCID in either form shows that the page already carries structure marks.
        if (!props && PdfAs<TpdfName>(parser.Operand(1)))
          props = PdfDictDict(doc, PdfDictDict(doc, resources, u"Properties"), parser.Name(1));
        if (props && props->Has(u"MCID")) APage->Tagged = true;
      }
    } else if (op == "EMC") {
      if (!artifactStack.empty()) {
        inArtifact = artifactStack.back();
        artifactStack.pop_back();
      }
      if (mcDepth > 0) --mcDepth;
    } else if (op == "m" || op == "l") {
      startPath();
      extend(num(0), num(1));
    } else if (op == "re") {
      startPath();
      const double x = num(0), y = num(1), w = num(2), h = num(3);
      // All four corners are added because under a rotated matrix two opposite corners would not
      // span the box.
      extend(x, y);
      extend(x + w, y + h);
      extend(x, y + h);
      extend(x + w, y);
    } else if (op == "c" || op == "v" || op == "y") {
      startPath();
      // Control points are included too. A Bezier curve stays within the hull of its points, so
      // the box encloses the curve but may be larger than it.
      for (int32_t i = 0; i + 1 < parser.OperandCount(); i += 2) extend(num(i), num(i + 1));
    } else if (op == "f" || op == "F" || op == "f*" || op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
               op == "b*") {
      r.Kind = okPaint;
      // Gives the range from the first path operator to the painting one, so that the shape can be
      // handled as a whole. A paint without a path refers to itself.
      r.PathStart = pathStart >= 0 ? pathStart : index;
      r.Box = pathBox;
      r.HasBox = BoxValid(pathBox);
      pathStart = -1;
      pathBox = EmptyBox();
    } else if (op == "n") {
      // The path ends without being painted. Dropping its points keeps a clipping path from
      // enlarging the box of the next shape.
      pathStart = -1;
      pathBox = EmptyBox();
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      // No box is set here. BuildLines fills Box and Text once the extractor has measured the
      // characters.
      r.Kind = okText;
    } else if (op == "sh") {
      r.Kind = okShade;
    } else if (op == "BI") {
      r.Kind = okImage;
      r.Box = unitSquare(ctm);
      r.HasBox = true;
    } else if (op == "Do") {
      TpdfStream* s = xobjects ? PdfResolveStream(doc, xobjects->Get(parser.Name(0))) : nullptr;
      const QString subtype = s ? PdfResolveName(doc, s->Dict()->Get(u"Subtype"), QString()) : QString();
      if (subtype == u"Image") {
        r.Kind = okImage;
        r.Box = unitSquare(ctm);
        r.HasBox = true;
      } else if (subtype == u"Form") {
        r.Kind = okForm;
        if (s->Dict()->Has(u"StructParents") || s->Dict()->Has(u"StructParent")) APage->Tagged = true;
        TpdfMatrix m = TpdfMatrix::Identity();
        if (TpdfArray* a = PdfDictArray(doc, s->Dict(), u"Matrix"); a && a->Count() >= 6) m = TpdfMatrix::FromArray(a);
        // Form space passes through the form's own Matrix first and then the current one. A form
        // without a BBox keeps HasBox false and so cannot become a figure.
        const TpdfMatrix fm = m.Multiply(ctm);
        if (TpdfArray* bbox = PdfDictArray(doc, s->Dict(), u"BBox")) {
          const double x1 = bbox->NumberAt(0, 0), y1 = bbox->NumberAt(1, 0), x2 = bbox->NumberAt(2, 0),
                       y2 = bbox->NumberAt(3, 0);
          TpdfRect b = EmptyBox();
          for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}) {
            const TpdfPoint p = fm.Apply(x, y);
            BoxExtend(b, p.X, p.Y);
          }
          r.Box = b;
          r.HasBox = true;
        }
      }
    }
    // Every operator reaches this point, whatever its kind, so an entry's position equals the
    // operator's number. The OpIndex of extracted characters depends on that.
    ops.push_back(std::move(r));
  }
}

// ---------------------------------------------------------------------------- lines

void TTagger::BuildLines(TPageInfo* APage, TpdfPage* APdfPage, TpdfTextExtractor* AExtractor)
{
  // Collects the characters shown by one operator, the smallest unit that lines and table cells
  // are made of.
  struct TRun {
    int32_t Op = 0;
    TpdfRect Box = EmptyBox();
    QString Text;
    double Size = 0;
    bool Bold = false;
  };
  // The ordered map yields the runs in stream order, which matters below because a run is compared
  // only with the line built last.
  std::map<int32_t, TRun> runs;
  {
    // Characters past the operators the scan kept would be dropped below: not extracted at all.
    std::unique_ptr<TpdfPageText> text = AExtractor->Extract(APdfPage, int32_t(APage->Ops.size()));
    const int32_t opCount = int32_t(APage->Ops.size());
    for (const TpdfTextChar& c : text->Chars()) {
      if (c.Synthetic || c.OpIndex < 0 || c.OpIndex >= opCount || c.Artifact) continue;
      TRun& run = runs[c.OpIndex];
      run.Op = c.OpIndex;
      // Blank characters add to the text but not to the box or size. A run of spaces alone thus
      // keeps an empty box and is dropped by the loop below.
      if (!c.Text.trimmed().isEmpty()) {
        run.Box = BoxUnion(run.Box, c.Quad.Bounds());
        run.Size = std::max(run.Size, c.FontSize);
        if (IsBoldFontName(c.FontName)) run.Bold = true;
      }
      run.Text += c.Text;
    }
  }
  for (auto& [op, run] : runs) {
    if (!BoxValid(run.Box) || run.Text.trimmed().isEmpty()) continue;
    TLine* last = APage->Lines.empty() ? nullptr : APage->Lines.back().get();
    bool joins = false;
    if (last && !last->Figure) {
      const double s = std::max(last->Size, run.Size);
      const double dy = std::abs((last->Box.Bottom + last->Box.Top) / 2 - (run.Box.Bottom + run.Box.Top) / 2);
      // At size 10 the vertical centres must be less than 4 apart and the gap to the line's end
      // less than 25. The last test refuses a run that lies wholly left of the line.
      joins = s * 0.4 > dy && s * 2.5 > run.Box.Left - last->Box.Right && run.Box.Right > last->Box.Left;
    }
    if (!joins) {
      APage->Lines.push_back(std::make_unique<TLine>());
      last = APage->Lines.back().get();
    }
    const bool first = last->Ops.empty();
    last->Ops.push_back(op);
    // A gap above 0.15 of the size, or 1.5 units at size 10, stands for a missing space. It has to
    // be measured before Box grows to take in this run.
    if (!last->Text.isEmpty() && run.Box.Left - last->Box.Right > 0.15 * run.Size && !last->Text.endsWith(u' ') &&
        !run.Text.startsWith(u' '))
      last->Text += u' ';
    last->Text += run.Text;
    last->Box = BoxUnion(last->Box, run.Box);
    last->Size = std::max(last->Size, run.Size);
    // A line is bold only if all its runs are. The first run sets the value, since there is no
    // earlier one to agree with.
    last->Bold = run.Bold && (first || last->Bold);
    // DetectTables reads these boxes and texts to share out a line among cells, so they must be in
    // place before it is called.
    TOpInfo& info = APage->Ops[size_t(op)];
    info.Box = run.Box;
    info.HasBox = true;
    info.Text = run.Text;
  }
  // Tables come first because they take lines out of APage->Lines; the marker search then does not
  // spend effort on text that has moved into cells.
  DetectTables(APage);
  FindMarkers(APage);
  // Figures: sizeable pictures that show no text.
  const double pageArea = std::max(1.0, APage->PageBox.Width() * APage->PageBox.Height());
  for (int32_t i = 0; i < int32_t(APage->Ops.size()); ++i) {
    const TOpInfo& o = APage->Ops[size_t(i)];
    // A form with an entry in runs has shown text through its own operator index and is treated as
    // lines, not as a picture.
    if ((o.Kind != okImage && o.Kind != okForm) || !o.HasBox || o.InArtifact || runs.count(i)) continue;
    const TpdfRect& pb = APage->PageBox;
    const TpdfRect clipped{std::max(o.Box.Left, pb.Left), std::max(o.Box.Bottom, pb.Bottom), std::min(o.Box.Right, pb.Right),
                           std::min(o.Box.Top, pb.Top)};
    // Below 1 percent of the page a picture is ignored: on a 600 by 800 page that is 4800 square
    // units. Each side is clamped to zero first, because two negative sides of a picture off the
    // page would multiply to a positive area.
    if (std::max(0.0, clipped.Width()) * std::max(0.0, clipped.Height()) < 0.01 * pageArea) continue;
    auto line = std::make_unique<TLine>();
    line->Figure = true;
    line->Ops.push_back(i);
    line->Box = clipped;
    APage->Lines.push_back(std::move(line));
  }
}

// Finds bullets that are drawn as small shapes instead of characters. Lines that already start
// with a text label are skipped.
void TTagger::FindMarkers(TPageInfo* APage)
{
  // Painted shapes indexed by their right edge: a line only looks at those near its left.
  std::vector<int32_t> shapes;
  for (int32_t i = 0; i < int32_t(APage->Ops.size()); ++i) {
    const TOpInfo& o = APage->Ops[size_t(i)];
    if (o.Kind == okPaint && o.HasBox && !o.InArtifact) shapes.push_back(i);
  }
  if (shapes.empty()) return;
  std::sort(shapes.begin(), shapes.end(),
            [&](int32_t a, int32_t b) { return APage->Ops[size_t(a)].Box.Right < APage->Ops[size_t(b)].Box.Right; });
  int64_t work = 0;
  for (const auto& line : APage->Lines) {
    int32_t len = 0;
    if (line->Figure || IsListLabel(line->Text, len)) continue;
    const double s = line->Size;
    // At size 10 the shape's right edge may lie from 25 units left of the text to 2 units inside
    // it.
    const double lo = line->Box.Left - 2.5 * s, hi = line->Box.Left + 0.2 * s;
    auto it = std::lower_bound(shapes.begin(), shapes.end(), lo,
                               [&](int32_t a, double v) { return APage->Ops[size_t(a)].Box.Right < v; });
    int32_t best = -1;
    for (; it != shapes.end() && APage->Ops[size_t(*it)].Box.Right <= hi; ++it) {
      // The budget counts shapes over the whole page, not per line. When it runs out, lines
      // already given a MarkOp keep it.
      if (++work > PdfMarkerWorkBudget) {
        FResult.Notes << FvFormat("Seite %d: zu viele Formen; Listenzeichen wurden nicht gesucht.", {APage->Index + 1});
        return;
      }
      const TpdfRect& b = APage->Ops[size_t(*it)].Box;
      const double w = b.Width(), h = b.Height(), m = (b.Bottom + b.Top) / 2;
      // At size 10 both sides must be between 1 and 7 units and the shape's centre must lie within
      // the line's height. Of several candidates the earliest in the stream wins, which makes the
      // result independent of how equal right edges were sorted.
      if (0.1 * s < w && w < 0.7 * s && 0.1 * s < h && h < 0.7 * s && line->Box.Bottom < m && m < line->Box.Top &&
          (best < 0 || *it < best))
        best = *it;
    }
    if (best >= 0) line->MarkOp = best;
  }
}

// ---------------------------------------------------------------------------- tables

namespace {

constexpr double kTol = 1.6;

// A ruled line parallel to an axis. Pos is its fixed coordinate, y for a horizontal and x for a
// vertical, and A to B is its extent along the other axis, with A the smaller.
struct TSeg {
  bool Horz;
  double Pos;
  double A;
  double B;
};

int32_t FindRoot(std::vector<int32_t>& AParent, int32_t X)
{
  int32_t r = X;
  while (AParent[size_t(r)] != r) r = AParent[size_t(r)];
  // Second pass: every node on the way is hung directly under the root, which keeps later lookups
  // short.
  while (AParent[size_t(X)] != r) {
    const int32_t next = AParent[size_t(X)];
    AParent[size_t(X)] = r;
    X = next;
  }
  return r;
}

// Reduces nearly equal positions to one edge each. Values are compared with the last one kept, not
// with their neighbour: 100, 101, 102 gives 100 and 102, since 102 is more than 1.6 above 100.
std::vector<double> Cluster(std::vector<double> AValues)
{
  std::sort(AValues.begin(), AValues.end());
  std::vector<double> kept;
  for (double v : AValues)
    if (kept.empty() || v > kept.back() + kTol) kept.push_back(v);
  return kept;
}

// Thrown by the spend helper to leave several nested loops at once. DetectTables catches it
// itself, so callers do not see it.
struct TBudgetExceeded {};

}  // namespace

// Joins ruled lines that meet into groups, reads each group as a grid, merges grid cells with no
// line between them, and moves the text lines inside into the resulting regions. A placeholder
// line then stands for the table in APage->Lines.
void TTagger::DetectTables(TPageInfo* APage)
{
  std::vector<TSeg> segs;
  for (const TOpInfo& o : APage->Ops) {
    if (o.Kind != okPaint || !o.HasBox || o.InArtifact) continue;
    const double w = o.Box.Width(), h = o.Box.Height();
    // A shape at most 2 units thick and at least 6 long counts as a rule, whether it was stroked
    // or filled as a thin rectangle.
    if (h <= 2 && w >= 6) {
      segs.push_back({true, (o.Box.Top + o.Box.Bottom) / 2, o.Box.Left, o.Box.Right});
    } else if (w <= 2 && h >= 6) {
      segs.push_back({false, (o.Box.Left + o.Box.Right) / 2, o.Box.Bottom, o.Box.Top});
    } else if (w >= 6 && h >= 6 && !o.Name.isEmpty() && QStringView(u"BSbs").contains(o.Name[0])) {
      segs.push_back({true, o.Box.Top, o.Box.Left, o.Box.Right});
      segs.push_back({true, o.Box.Bottom, o.Box.Left, o.Box.Right});
      segs.push_back({false, o.Box.Left, o.Box.Bottom, o.Box.Top});
      segs.push_back({false, o.Box.Right, o.Box.Bottom, o.Box.Top});
    }
  }
  // The smallest accepted grid has three column edges and three row edges, which takes six
  // segments.
  if (segs.size() < 6) return;
  int64_t work = 0;
  const auto spend = [&](int64_t ACount) {
    work += ACount;
    if (work > PdfTableWorkBudget) throw TBudgetExceeded();
  };
  // Verticals indexed by position: a horizontal meets only those within its extent.
  const auto byPos = [&](int32_t a, int32_t b) { return segs[size_t(a)].Pos < segs[size_t(b)].Pos; };
  std::vector<int32_t> verticals;
  for (int32_t i = 0; i < int32_t(segs.size()); ++i)
    if (!segs[size_t(i)].Horz) verticals.push_back(i);
  std::sort(verticals.begin(), verticals.end(), byPos);
  const auto firstAtOrAbove = [&](const std::vector<int32_t>& AList, double AValue) {
    return std::lower_bound(AList.begin(), AList.end(), AValue,
                            [&](int32_t a, double v) { return segs[size_t(a)].Pos < v; });
  };
  try {
    std::vector<int32_t> parent(segs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int32_t hi = 0; hi < int32_t(segs.size()); ++hi) {
      const TSeg& h = segs[size_t(hi)];
      if (!h.Horz) continue;
      // The search starts at the first vertical near the line's left end and stops past its right
      // end. The two meet if the horizontal's height also falls within the vertical's extent, give
      // or take kTol.
      for (auto it = firstAtOrAbove(verticals, h.A - kTol); it != verticals.end() && segs[size_t(*it)].Pos <= h.B + kTol; ++it) {
        spend(1);
        const TSeg& v = segs[size_t(*it)];
        if (h.Pos >= v.A - kTol && h.Pos <= v.B + kTol) {
          const int32_t ra = FindRoot(parent, hi), rb = FindRoot(parent, *it);
          if (ra != rb) parent[size_t(rb)] = ra;
        }
      }
    }
    std::map<int32_t, std::vector<int32_t>> groups;
    for (int32_t i = 0; i < int32_t(segs.size()); ++i) groups[FindRoot(parent, i)].push_back(i);

    for (const auto& [root, members] : groups) {
      std::vector<double> xs, ys;
      std::vector<int32_t> gv, gh;
      for (int32_t m : members) {
        (segs[size_t(m)].Horz ? ys : xs).push_back(segs[size_t(m)].Pos);
        (segs[size_t(m)].Horz ? gh : gv).push_back(m);
      }
      const std::vector<double> colEdges = Cluster(xs);
      std::vector<double> rowEdges = Cluster(ys);
      // Page y grows upwards, so reversing makes row 0 the top row. Column edges stay ascending.
      std::reverse(rowEdges.begin(), rowEdges.end());
      if (colEdges.size() < 3 || rowEdges.size() < 3 || colEdges.size() > 40 || rowEdges.size() > 200) continue;
      std::sort(gv.begin(), gv.end(), byPos);
      std::sort(gh.begin(), gh.end(), byPos);
      const int32_t rows = int32_t(rowEdges.size()) - 1, cols = int32_t(colEdges.size()) - 1;
      // Reports whether a line lies on the given edge and passes the middle of the cell beside it.
      // Testing at the middle tolerates lines that stop slightly short of a corner.
      const auto separated = [&](const std::vector<int32_t>& AList, double AEdge, double AMiddle) {
        for (auto it = firstAtOrAbove(AList, AEdge - kTol); it != AList.end() && segs[size_t(*it)].Pos <= AEdge + kTol; ++it) {
          spend(1);
          const TSeg& s = segs[size_t(*it)];
          if (AMiddle >= s.A - kTol && AMiddle <= s.B + kTol) return true;
        }
        return false;
      };
      std::vector<int32_t> cell(size_t(rows * cols));
      std::iota(cell.begin(), cell.end(), 0);
      const auto cellRoot = [&](int32_t x) {
        while (cell[size_t(x)] != x) x = cell[size_t(x)];
        return x;
      };
      const auto merge = [&](int32_t a, int32_t b) {
        const int32_t ra = cellRoot(a), rb = cellRoot(b);
        if (ra != rb) cell[size_t(rb)] = ra;
      };
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
          const double rowMid = (rowEdges[size_t(r)] + rowEdges[size_t(r + 1)]) / 2;
          const double colMid = (colEdges[size_t(c)] + colEdges[size_t(c + 1)]) / 2;
          // Without a line in between, a cell is merged with its right neighbour here and with the
          // one below in the next step. That is how cells spanning columns or rows come about.
          if (c + 1 < cols && !separated(gv, colEdges[size_t(c + 1)], rowMid)) merge(r * cols + c, r * cols + c + 1);
          if (r + 1 < rows && !separated(gh, rowEdges[size_t(r + 1)], colMid)) merge(r * cols + c, (r + 1) * cols + c);
        }
      // Maps a merged cell's root to first row, first column, row span and column span. Cells are
      // visited row by row, so the first one seen sets the origin and order lists the regions in
      // reading order.
      std::map<int32_t, std::array<int32_t, 4>> regionOf;
      std::vector<int32_t> order;
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
          const int32_t root = cellRoot(r * cols + c);
          auto [it, added] = regionOf.try_emplace(root, std::array<int32_t, 4>{r, c, 1, 1});
          if (added) {
            order.push_back(root);
          } else {
            it->second[2] = std::max(it->second[2], r - it->second[0] + 1);
            it->second[3] = std::max(it->second[3], c - it->second[1] + 1);
          }
        }
      int64_t area = 0;
      for (const auto& [k, reg] : regionOf) area += int64_t(reg[2]) * reg[3];
      // Checks that merged cells are rectangles. In a 2 by 2 grid, joining the top two cells gives
      // 2 + 1 + 1 = 4 and passes. An L of three cells measures 2 by 2, giving 4 + 1 = 5, and the
      // group is dropped.
      if (area != int64_t(rows) * cols) continue;

      auto table = std::make_unique<TTable>();
      table->Rows = rows;
      table->Cols = cols;
      table->Box = TpdfRect{colEdges.front(), rowEdges.back(), colEdges.back(), rowEdges.front()};
      for (int32_t root : order) {
        table->Regions.push_back(regionOf[root]);
        table->CellLines.emplace_back();
      }
      int32_t filled = 0;
      std::vector<TLine*> ownedCells;  // lines this table added to the page's CellLines
      // Runs backwards so that erasing a line leaves the indexes still to be visited unchanged.
      // Cells therefore receive their lines in reverse page order, which BuildBlocks sorts out.
      for (int32_t li = int32_t(APage->Lines.size()) - 1; li >= 0; --li) {
        TLine* line = APage->Lines[size_t(li)].get();
        if (line->Figure || line->Table >= 0) continue;
        const TpdfRect& b = line->Box;
        if (b.Right < table->Box.Left || b.Left > table->Box.Right || b.Top < table->Box.Bottom || b.Bottom > table->Box.Top) continue;
        bool spoiled = false;
        std::map<int32_t, std::unique_ptr<TLine>> parts;
        for (int32_t op : line->Ops) {
          const TOpInfo& o = APage->Ops[size_t(op)];
          // An operator's text goes as a whole to the region holding its centre. On a shared edge
          // the first matching region takes it.
          const double x = (o.Box.Left + o.Box.Right) / 2, y = (o.Box.Bottom + o.Box.Top) / 2;
          int32_t found = -1;
          for (int32_t ri = 0; ri < int32_t(table->Regions.size()) && found < 0; ++ri) {
            const auto& reg = table->Regions[size_t(ri)];
            if (x >= colEdges[size_t(reg[1])] && x <= colEdges[size_t(reg[1] + reg[3])] && y <= rowEdges[size_t(reg[0])] &&
                y >= rowEdges[size_t(reg[0] + reg[2])])
              found = ri;
          }
          spend(int64_t(table->Regions.size()));
          if (found < 0) {
            // One operator outside every region keeps the entire line on the page, so a line is
            // not torn between table and body text.
            spoiled = true;
            continue;
          }
          std::unique_ptr<TLine>& part = parts[found];
          if (!part) {
            part = std::make_unique<TLine>();
            part->Bold = true;
          }
          if (!part->Text.isEmpty() && o.Box.Left - part->Box.Right > 0.15 * line->Size && !part->Text.endsWith(u' '))
            part->Text += u' ';
          part->Text += o.Text;
          part->Ops.push_back(op);
          part->Box = BoxUnion(part->Box, o.Box);
          part->Size = line->Size;
          part->Bold = part->Bold && line->Bold;
        }
        if (spoiled || parts.empty()) continue;
        for (auto& [ri, part] : parts) {
          if (table->CellLines[size_t(ri)].empty()) ++filled;
          // The table keeps a plain pointer while the page's CellLines takes ownership. The object
          // does not move, so the pointer survives growth of that list.
          table->CellLines[size_t(ri)].push_back(part.get());
          ownedCells.push_back(part.get());
          APage->CellLines.push_back(std::move(part));
        }
        APage->Lines.erase(APage->Lines.begin() + li);
      }
      // Text in a single cell suggests a frame around a paragraph rather than a table, so at least
      // two filled regions are required.
      if (filled > 1) {
        table->HeadRow = rows > 1;
        double sizes = 0;
        int32_t count = 0;
        for (size_t ri = 0; ri < table->Regions.size(); ++ri) {
          for (const TLine* l : table->CellLines[ri]) {
            sizes += l->Size;
            ++count;
            // The first row counts as a header only if each region that starts in it has text and
            // all of that text is bold.
            if (table->Regions[ri][0] == 0 && !l->Bold) table->HeadRow = false;
          }
          if (table->Regions[ri][0] == 0 && table->CellLines[ri].empty()) table->HeadRow = false;
        }
        auto placeholder = std::make_unique<TLine>();
        // The index is that of the table about to be appended, so it must be read before the
        // push_back below.
        placeholder->Table = int32_t(APage->Tables.size());
        placeholder->Box = table->Box;
        placeholder->Size = sizes / std::max(1, count);
        APage->Tables.push_back(std::move(table));
        APage->Lines.push_back(std::move(placeholder));
      } else {
        // Back into the page's lines; the split lines stay replaced by their parts.
        for (TLine* l : ownedCells) {
          auto it = std::find_if(APage->CellLines.begin(), APage->CellLines.end(),
                                 [&](const std::unique_ptr<TLine>& p) { return p.get() == l; });
          APage->Lines.push_back(std::move(*it));
          APage->CellLines.erase(it);
        }
      }
    }
  } catch (const TBudgetExceeded&) {
    FResult.Notes << FvFormat("Seite %d: zu viele Linien; Tabellen wurden nicht erkannt.", {APage->Index + 1});
  }
}

// ---------------------------------------------------------------------------- reading order

namespace {

struct TSpan {
  double L;
  double R;
};

// Top-down: larger Top first, then smaller Left. Plain comparisons keep a strict weak order.
bool TopDown(const TLine* A, const TLine* B)
{
  if (A->Box.Top != B->Box.Top) return A->Box.Top > B->Box.Top;
  return A->Box.Left < B->Box.Left;
}

// Sweeps the lines from left to right and opens a new column where the gap is wide enough. With
// AGap 10, extents of 50 to 280 and 300 to 540 are 20 apart, more than the 12 needed, and give two
// columns.
std::vector<TSpan> Columns(std::vector<TLine*> ALines, double AGap)
{
  std::sort(ALines.begin(), ALines.end(), [](const TLine* a, const TLine* b) { return a->Box.Left < b->Box.Left; });
  std::vector<TSpan> spans;
  for (const TLine* l : ALines) {
    if (spans.empty() || l->Box.Left - spans.back().R >= 1.2 * AGap)
      spans.push_back({l->Box.Left, l->Box.Right});
    else
      spans.back().R = std::max(spans.back().R, l->Box.Right);
  }
  return spans;
}

// Returns -1 both when no column overlaps the line and when more than one does, so a full-width
// heading belongs to none.
int32_t SpanOf(const TLine* ALine, const std::vector<TSpan>& ASpans)
{
  int32_t found = -1;
  for (int32_t i = 0; i < int32_t(ASpans.size()); ++i)
    if (ALine->Box.Right > ASpans[size_t(i)].L && ASpans[size_t(i)].R > ALine->Box.Left) {
      if (found >= 0) return -1;
      found = i;
    }
  return found;
}

bool Fits(const std::vector<TLine*>& ALines, const std::vector<TSpan>& ASpans)
{
  for (const TLine* l : ALines)
    if (SpanOf(l, ASpans) < 0) return false;
  return true;
}

}  // namespace

// Cuts the lines into horizontal bands, looks for columns in them, and reads each column to its
// end before the next. Each column is ordered again by the same method, as it may hold columns of
// its own. Beyond the depth limit the lines are appended in the order given, which bounds the
// recursion.
void OrderLines(const std::vector<TLine*>& ALines, std::vector<TLine*>& AOut, int32_t ADepth)
{
  if (ALines.size() < 2 || ADepth > 16) {
    AOut.insert(AOut.end(), ALines.begin(), ALines.end());
    return;
  }
  double sum = 0;
  int32_t count = 0;
  for (const TLine* l : ALines)
    if (!l->Figure) {
      sum += l->Size;
      ++count;
    }
  // The average text size sets the scale for column gaps. Figures have no text size and would pull
  // it down, and 6 is the floor for small or absent text.
  const double gap = std::max(6.0, sum / std::max(1, count));
  std::vector<TLine*> sorted = ALines;
  std::sort(sorted.begin(), sorted.end(), [](const TLine* a, const TLine* b) { return a->Box.Top > b->Box.Top; });
  std::vector<std::vector<TLine*>> bands;
  double bandBottom = 0;
  for (TLine* l : sorted) {
    // A band ends where a line's top lies below everything gathered so far. Lines that overlap in
    // height stay together even through a chain of others, as bandBottom moves down with each one.
    if (bands.empty() || l->Box.Top < bandBottom - 0.1) {
      bands.emplace_back();
      bandBottom = l->Box.Bottom;
    } else {
      bandBottom = std::min(bandBottom, l->Box.Bottom);
    }
    bands.back().push_back(l);
  }
  size_t i = 0;
  while (i < bands.size()) {
    std::vector<TSpan> spans = Columns(bands[i], gap);
    if (spans.size() < 2 && i + 1 < bands.size()) {
      std::vector<TSpan> next = Columns(bands[i + 1], gap);
      // A band with one column may be the start of the columns below it, such as a heading above
      // the left one. If its lines fit the next band's columns it is read with them instead of on
      // its own.
      if (next.size() > 1 && Fits(bands[i], next)) spans = std::move(next);
    }
    if (spans.size() <= 1 || !Fits(bands[i], spans)) {
      std::vector<TLine*> band = bands[i];
      std::sort(band.begin(), band.end(), TopDown);
      AOut.insert(AOut.end(), band.begin(), band.end());
      ++i;
      continue;
    }
    std::vector<TLine*> gathered;
    size_t j = i;
    // Takes in following bands as long as their lines fit the same columns. The first pass holds
    // because the same test was made above, so j passes i and the outer loop advances.
    while (j < bands.size() && Fits(bands[j], spans)) {
      // Each line's span is taken before any line of the band widens one: a widened span
      // could otherwise overlap a neighbour and leave a later line with none.
      std::vector<int32_t> of;
      for (const TLine* l : bands[j]) of.push_back(SpanOf(l, spans));
      for (size_t k = 0; k < bands[j].size(); ++k) {
        const TLine* l = bands[j][k];
        TSpan& s = spans[size_t(of[k])];
        s.L = std::min(s.L, l->Box.Left);
        s.R = std::max(s.R, l->Box.Right);
        gathered.push_back(bands[j][k]);
      }
      ++j;
    }
    std::vector<std::vector<TLine*>> perSpan(spans.size());
    // Columns may have widened since a line was gathered, so it can now overlap two of them. The
    // resulting -1 is turned into the first column, which keeps the line in the output.
    for (TLine* l : gathered) perSpan[size_t(std::max(0, SpanOf(l, spans)))].push_back(l);
    for (const auto& list : perSpan)
      if (!list.empty()) OrderLines(list, AOut, ADepth + 1);
    i = j;
  }
}

// ---------------------------------------------------------------------------- blocks

void TTagger::BuildBlocks(TPageInfo* APage)
{
  std::vector<TLine*> lines;
  for (const auto& l : APage->Lines) lines.push_back(l.get());
  std::vector<TLine*> ordered;
  OrderLines(lines, ordered, 0);
  TBlock* block = nullptr;
  const TLine* prev = nullptr;
  // B must be the block appended last, because the line's Block index is taken from the end of
  // APage->Blocks.
  const auto addLine = [&](TBlock* B, TLine* L) {
    B->Lines.push_back(L);
    L->Block = int32_t(APage->Blocks.size()) - 1;
    B->Box = BoxUnion(B->Box, L->Box);
    const QString t = L->Text.trimmed();
    if (!B->Text.isEmpty()) B->Text += u' ';
    B->Text += t;
  };
  for (TLine* line : ordered) {
    const int32_t zone = ZoneOf(*line, APage->PageBox);
    int32_t labelLength = 0;
    const bool label = IsListLabel(line->Text, labelLength);
    bool continues = false;
    if (block && prev && !line->Figure && !prev->Figure && line->Table < 0 && prev->Table < 0 && zone == block->Zone) {
      const double s = std::max(line->Size, prev->Size);
      // At size 10 a line continues the block if sizes differ by at most 1.5, the gap is at most 6
      // and the indent at most 15. Its top may reach 5 above the previous bottom, which stops a
      // jump up into the next column. A label or drawn marker starts a new block.
      continues = std::abs(line->Size - prev->Size) <= 0.15 * s && line->Bold == prev->Bold &&
                  prev->Box.Bottom - line->Box.Top <= 0.6 * s && line->Box.Top <= prev->Box.Bottom + 0.5 * line->Size &&
                  line->Box.Left <= prev->Box.Left + 1.5 * line->Size && prev->Box.Left <= line->Box.Right && !label &&
                  line->MarkOp < 0;
    }
    if (!continues) {
      APage->Blocks.push_back(std::make_unique<TBlock>());
      block = APage->Blocks.back().get();
      block->Zone = zone;
      block->Size = line->Size;
      block->Bold = line->Bold;
      if (line->Figure) {
        block->Kind = bkFigure;
      } else if (line->Table >= 0) {
        block->Kind = bkTable;
        block->Table = line->Table;
      } else if (label || line->MarkOp >= 0) {
        block->Kind = bkListItem;
        block->MarkerOp = line->MarkOp;
      }
    }
    addLine(block, line);
    prev = line;
  }
  // Cell blocks follow all blocks in reading order and are tied to their table by its index. Empty
  // regions get a block as well, so the grid stays complete.
  for (int32_t t = 0; t < int32_t(APage->Tables.size()); ++t) {
    const TTable& table = *APage->Tables[size_t(t)];
    for (size_t ri = 0; ri < table.Regions.size(); ++ri) {
      APage->Blocks.push_back(std::make_unique<TBlock>());
      TBlock* cell = APage->Blocks.back().get();
      cell->Kind = bkCell;
      cell->Table = t;
      cell->Row = table.Regions[ri][0];
      cell->Col = table.Regions[ri][1];
      cell->RowSpan = table.Regions[ri][2];
      cell->ColSpan = table.Regions[ri][3];
      cell->IsTH = table.HeadRow && cell->Row == 0;
      std::vector<TLine*> cellLines = table.CellLines[ri];
      std::sort(cellLines.begin(), cellLines.end(), TopDown);
      for (TLine* l : cellLines) addLine(cell, l);
    }
  }
  // Counts accumulate over the pages. The zone is part of the key, so equal texts at the top and
  // bottom of a page are counted apart.
  for (const auto& b : APage->Blocks)
    if ((b->Zone == 1 || b->Zone == 2) && b->Kind != bkFigure && b->Kind != bkTable && b->Kind != bkCell)
      ++FZoneCount[QString::number(b->Zone) + u':' + TextShape(b->Text)];
}

// ---------------------------------------------------------------------------- classification

void TTagger::Classify()
{
  const auto isText = [](const TBlock& B) { return B.Kind != bkFigure && B.Kind != bkTable && B.Kind != bkCell; };
  // Sizes are grouped in half units: 11.9 and 12.1 both give key 24, which stands for 12.
  const auto sizeKey = [](double ASize) { return int64_t(FvRoundHalfEven(ASize * 2)); };
  std::map<int64_t, int64_t> weight;
  // Remembers the order in which sizes first appear, so that of two sizes with equally much text
  // the earlier one becomes the body size.
  std::vector<int64_t> keyOrder;
  for (const auto& page : FPages)
    for (const auto& b : page->Blocks)
      if (isText(*b)) {
        auto [it, added] = weight.try_emplace(sizeKey(b->Size), 0);
        if (added) keyOrder.push_back(it->first);
        it->second += b->Text.size();
      }
  // The size that carries the most characters is the body size, with 4 as the lower bound and as
  // the value for a document without text.
  FBodySize = 4;
  if (!keyOrder.empty()) {
    int64_t bodyKey = keyOrder.front();
    for (int64_t k : keyOrder)
      if (weight[k] > weight[bodyKey]) bodyKey = k;
    FBodySize = std::max(4.0, double(bodyKey) / 2);
  }
  std::vector<int64_t> headingSizes;
  for (const auto& page : FPages)
    for (const auto& b : page->Blocks) {
      if (!isText(*b)) continue;
      if (b->Zone == 1 || b->Zone == 2) {
        const auto it = FZoneCount.find(QString::number(b->Zone) + u':' + TextShape(b->Text));
        // A text shape seen more than once needs a document of several pages to count as a running
        // header or footer, while a page number is recognised on a single page too. This comes
        // before the heading test so that a large running title does not become a heading.
        if ((it != FZoneCount.end() && it->second > 1 && FPages.size() > 1) || IsPageNumber(b->Text)) {
          b->Kind = bkArtifact;
          continue;
        }
      }
      if (b->Kind == bkListItem) continue;
      const QString trimmed = b->Text.trimmed();
      if (b->Lines.size() > 3 || b->Text.size() > 200 || trimmed.isEmpty()) continue;
      // With a body size of 10, text from 11.8 upwards is a heading. Bold text qualifies from 9.8,
      // provided it is one line of at most 90 characters and does not end in a full stop or comma.
      const bool heading = b->Size >= 1.18 * FBodySize ||
                           (b->Bold && b->Lines.size() == 1 && b->Size >= 0.98 * FBodySize && b->Text.size() <= 90 &&
                            !trimmed.endsWith(u'.') && !trimmed.endsWith(u','));
      if (!heading) continue;
      int32_t letters = 0;
      for (QChar c : b->Text)
        if (c.isLetter()) ++letters;
      // Keeps bare numbers and ornaments in large type from becoming headings.
      if (letters < 2) continue;
      b->Kind = bkH;
      if (std::find(headingSizes.begin(), headingSizes.end(), sizeKey(b->Size)) == headingSizes.end())
        headingSizes.push_back(sizeKey(b->Size));
    }
  // Largest first, so a size's position in the list gives its rank in the hierarchy.
  std::sort(headingSizes.begin(), headingSizes.end(), std::greater<>());
  int32_t previous = 0;
  for (const auto& page : FPages)
    for (const auto& b : page->Blocks) {
      if (b->Kind != bkH) continue;
      const int32_t pos = int32_t(std::find(headingSizes.begin(), headingSizes.end(), sizeKey(b->Size)) - headingSizes.begin());
      // A heading goes at most one level deeper than the one before, also across pages, and the
      // first is always level 1. With sizes 24, 18 and 14, headings in the order 24, 14, 18 get
      // levels 1, 2 and 2.
      const int32_t level = std::max(1, std::min({1 + pos, 6, previous + 1}));
      b->Level = level;
      previous = level;
    }
}

}  // namespace fvtag
