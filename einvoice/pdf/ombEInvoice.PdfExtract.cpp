// Layouts of PDF pages from their text layer and their ruling lines.

#include "einvoice/pdf/ombEInvoice.PdfExtract.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Text.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "platform/regex/FvRegex.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// Maps PDF user space to the page as displayed, with the origin at its bottom left. The crop box
// corner is moved to zero first, then the page is turned, and the last shift brings it back to
// positive coordinates. With a crop of 600 by 800 and a rotation of 90, the corner (0, 0) lands at
// (0, 600), the top left of a view 800 wide and 600 high.
TpdfMatrix EiPageViewMatrix(TpdfPage* APage)
{
  const TpdfRect crop = APage->CropBox();
  const double w = crop.Right - crop.Left, h = crop.Top - crop.Bottom;
  const TpdfMatrix move = TpdfMatrix::Translate(-crop.Left, -crop.Bottom);
  // Brings negative and large angles into 0 to 359, so -90 is handled as 270 and 450 as 90. Angles
  // that are no quarter turn count as unrotated.
  switch (((APage->Rotate() % 360) + 360) % 360) {
    case 90: return move.Multiply(TpdfMatrix::Rotate(-90)).Multiply(TpdfMatrix::Translate(0, w));
    case 180: return move.Multiply(TpdfMatrix::Rotate(180)).Multiply(TpdfMatrix::Translate(w, h));
    case 270: return move.Multiply(TpdfMatrix::Rotate(90)).Multiply(TpdfMatrix::Translate(h, 0));
    default: return move;
  }
}

TeiRect EiRectThroughMatrix(const TpdfMatrix& AMatrix, const TpdfRect& R)
{
  // Two opposite corners describe the result fully as long as the matrix turns by quarter turns,
  // as the page view matrix does.
  const TpdfPoint a = AMatrix.Apply(R.Left, R.Bottom), b = AMatrix.Apply(R.Right, R.Top);
  return TeiRect::Create(a.X, a.Y, b.X, b.Y);
}

TpdfRect EiPdfRectOfLayout(TpdfDocument* ADocument, int APageIndex, const TeiRect& R)
{
  const TpdfMatrix inverse = EiPageViewMatrix(ADocument->GetPage(APageIndex)).Invert();
  const TpdfPoint a = inverse.Apply(R.Left, R.Bottom), b = inverse.Apply(R.Right, R.Top);
  // On a turned page the lower left corner of the layout is another corner in PDF space, so the
  // edges are sorted again.
  return TpdfRect::Create(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

TeiRect EiLayoutRectOfPdf(TpdfDocument* ADocument, int APageIndex, const TpdfRect& R)
{
  return EiRectThroughMatrix(EiPageViewMatrix(ADocument->GetPage(APageIndex)), R);
}

// Page indexes match those of the document, and sizes are those of the displayed page. The
// extraction functions fill this skeleton with items.
std::unique_ptr<TeiDocumentLayout> EiEmptyLayout(TpdfDocument* ADocument)
{
  auto layout = std::make_unique<TeiDocumentLayout>();
  const int32_t count = ADocument->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = ADocument->GetPage(i);
    layout->AddPage(page->ViewWidth(), page->ViewHeight());
  }
  return layout;
}

namespace {

struct TSeg {
  double X1, Y1, X2, Y2;
};

constexpr size_t kMaxRules = 4000;
constexpr int kMaxRuleFormDepth = 8;
// Price of entering a form, counted in operators of the page's budget.
constexpr int64_t kFormCost = 100;

// Collects ruling lines by replaying the path operators of a page and its forms. Rules and the
// budget are shared by all nested walks, whereas matrix stack, path and current point belong to
// one walk. One walker serves one page.
class TRuleWalker {
public:
  TRuleWalker(TpdfDocument& ADocument, const TpdfMatrix& AView) : FDocument(ADocument), FView(AView) {}

  std::vector<TeiRule> Rules;

  void Walk(const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& ACtm, int ADepth)
  {
    TpdfContentParser parser(AData);
    TpdfMatrix ctm = ACtm;
    std::vector<TpdfMatrix> stack;
    // Segments wait here in untransformed coordinates until a painting operator shows that they
    // are visible. Valid content does not change the matrix between building and painting a path,
    // so applying it in Flush is enough.
    std::vector<TSeg> pending;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    const auto num = [&](int32_t I) { return parser.Number(I, 0); };
    while (FBudget > 0 && Rules.size() <= kMaxRules && parser.Next()) {
      --FBudget;
      const std::string_view op = parser.Operator();
      if (op == "q") {
        // The limit stops a stream with endless q operators from growing the stack without bound.
        if (stack.size() < 1000) stack.push_back(ctm);
      } else if (op == "Q") {
        if (!stack.empty()) {
          ctm = stack.back();
          stack.pop_back();
        }
      } else if (op == "cm" && parser.OperandCount() >= 6) {
        // The new matrix is applied first and the previous one after it, as PDF defines for cm.
        ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
      } else if (op == "m" && parser.OperandCount() >= 2) {
        // The start of the subpath is remembered so that h can draw the closing segment back to
        // it.
        cx = sx = num(0);
        cy = sy = num(1);
      } else if (op == "l" && parser.OperandCount() >= 2) {
        pending.push_back({cx, cy, num(0), num(1)});
        cx = num(0);
        cy = num(1);
      } else if (op == "h") {
        pending.push_back({cx, cy, sx, sy});
        cx = sx;
        cy = sy;
      } else if (op == "re" && parser.OperandCount() >= 4) {
        const double x = num(0), y = num(1), w = num(2), h = num(3);
        // A very flat or narrow rectangle is a line drawn as a box and becomes its centre line: 50
        // 700 500 1 re gives one segment at y 700.5 from x 50 to 550. Larger ones contribute their
        // four edges.
        if (std::abs(h) <= 2) pending.push_back({x, y + h / 2, x + w, y + h / 2});
        else if (std::abs(w) <= 2) pending.push_back({x + w / 2, y, x + w / 2, y + h});
        else {
          pending.push_back({x, y, x + w, y});
          pending.push_back({x, y + h, x + w, y + h});
          pending.push_back({x, y, x, y + h});
          pending.push_back({x + w, y, x + w, y + h});
        }
      } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
                 op == "b*") {
        // Fills count as well as strokes, because tables are often ruled with thin filled
        // rectangles.
        Flush(pending, ctm);
      } else if (op == "n") {
        // The path ends unpainted, as after clipping, so its segments are no visible lines.
        pending.clear();
      } else if (op == "Do" && ADepth < kMaxRuleFormDepth) {
        DrawForm(parser.Name(0), AResources, ctm, ADepth);
      }
    }
  }

private:
  TpdfDocument& FDocument;
  TpdfMatrix FView;
  int64_t FBudget = EiRuleWalkBudget;

  void Flush(std::vector<TSeg>& APending, const TpdfMatrix& ACtm)
  {
    // The current matrix and then the view matrix, so the rules come out in the same coordinates
    // as the text items.
    const TpdfMatrix m = ACtm.Multiply(FView);
    for (const TSeg& s : APending) {
      if (Rules.size() > kMaxRules) break;
      const TpdfPoint a = m.Apply(s.X1, s.Y1), b = m.Apply(s.X2, s.Y2);
      const double dx = b.X - a.X, dy = b.Y - a.Y;
      // NaN compares false everywhere and so is dropped with the short and slanted segments.
      if (std::abs(dy) <= 1.5 && std::abs(dx) >= 15 && std::isfinite(dx)) {
        // Nearly level segments of at least 15 points become a box one point thick around their
        // mean height: from (50, 700) to (550, 700.4) it spans y 699.7 to 700.7. Vertical ones
        // need just 8 points, about the height of a table row.
        const double y = (a.Y + b.Y) / 2;
        Rules.push_back({{std::min(a.X, b.X), y - 0.5, std::max(a.X, b.X), y + 0.5}, true});
      } else if (std::abs(dx) <= 1.5 && std::abs(dy) >= 8 && std::isfinite(dy)) {
        const double x = (a.X + b.X) / 2;
        Rules.push_back({{x - 0.5, std::min(a.Y, b.Y), x + 0.5, std::max(a.Y, b.Y)}, false});
      }
    }
    APending.clear();
  }

  void DrawForm(const QString& AName, TpdfDict* AResources, const TpdfMatrix& ACtm, int ADepth)
  {
    // Entering a form costs more than one operator, so forms drawn many times per level
    // use up the page's budget instead of multiplying the work.
    FBudget -= kFormCost;
    if (FBudget <= 0 || AName.isEmpty()) return;
    TpdfDict* xobjects = PdfResolveDict(FDocument, PdfDictGet(FDocument, AResources, u"XObject"));
    if (!xobjects) return;
    TpdfStream* form = PdfResolveStream(FDocument, xobjects->Get(AName));
    // Images are XObjects too and contain no path operators, so the walk enters forms alone.
    if (!form || PdfResolveName(FDocument, form->Dict()->Get(u"Subtype"), QString()) != u"Form") return;
    TpdfDict* resources = PdfResolveDict(FDocument, PdfDictGet(FDocument, form->Dict(), u"Resources"));
    const TpdfMatrix matrix = TpdfMatrix::FromArray(PdfResolveArray(FDocument, PdfDictGet(FDocument, form->Dict(), u"Matrix")));
    // The form's own matrix applies before that of the caller, and a form without resources uses
    // the caller's. The growing depth ends forms that draw themselves.
    Walk(FDocument.StreamData(form), resources ? resources : AResources, matrix.Multiply(ACtm), ADepth + 1);
  }
};

}  // namespace

std::vector<TeiRule> EiPageRules(TpdfDocument* ADocument, TpdfPage* APage, const TpdfMatrix& AViewMatrix)
{
  TRuleWalker walker(*ADocument, AViewMatrix);
  try {
    walker.Walk(APage->ContentData(), APage->Resources(), TpdfMatrix::Identity(), 0);
  } catch (const std::exception&) {
    // A broken stream ends the walk; the rules found so far stand.
  }
  // A member is not moved on return by itself; without std::move the vector would be copied.
  return std::move(walker.Rules);
}

bool EiIsBoldFontName(const QString& AFontName)
{
  const QString n = QLocale().toLower(AFontName);
  // The abbreviations are tested at the end of the name, since a short piece such as ,b could
  // occur elsewhere by chance.
  return n.contains(u"bold") || n.contains(u"black") || n.contains(u"heavy") || n.contains(u"semibold") ||
         n.endsWith(u",b") || n.endsWith(u"-bd");
}

namespace {

// Tesseract's word boxes hold only the ink: a word of small letters is half as high as one
// with capitals and descenders. The font size is the box height over the share of the em its
// letters reach (capitals, digits and ascenders 0.66, small letters 0.48, descenders 0.21 more),
// the baseline sits above the descenders. Zero for a word without letters or digits.
void OcrWordMetrics(const QString& AText, const TeiRect& AR, double& AFontSize, double& ABaseline)
{
  static const QString kTall = QStringLiteral("bdfhklit\u00DF"), kLow = QStringLiteral("gjpqy");
  bool tall = false, low = false, any = false;
  for (const QChar c : AText) {
    if (!c.isLetterOrNumber()) continue;
    any = true;
    // A letter with a decomposition, such as ä or é, carries a mark above or below it and is
    // counted as tall.
    tall = tall || c.isUpper() || c.isDigit() || kTall.contains(c) || !c.decomposition().isEmpty();
    low = low || kLow.contains(c);
  }
  // "Rechnung" has a capital and a g, so its share is 0.87: a box 8.7 high gives size 10 and a
  // baseline 2.1 above the bottom. "rose" has neither, so a box 4.8 high gives size 10 as well.
  const double share = (tall ? 0.66 : 0.48) + (low ? 0.21 : 0);
  AFontSize = any ? AR.Height() / share : 0;
  ABaseline = AR.Bottom + (low ? 0.21 * AFontSize : 0);
}

// A word being gathered from characters, still in PDF coordinates. It is turned into layout
// coordinates when it ends.
struct TRun {
  bool Started = false;
  QString Text;
  TpdfRect R;
  double Baseline = 0;
  double FontSize = 0;
  QString FontName;
};

}  // namespace

// ANeedOcr receives page indexes in ascending order, each at most once; EiLayoutOfOcr relies on
// that for its binary search.
std::unique_ptr<TeiDocumentLayout> EiExtractLayout(TpdfDocument* ADocument, std::vector<int>& ANeedOcr)
{
  ANeedOcr.clear();
  std::unique_ptr<TeiDocumentLayout> layout = EiEmptyLayout(ADocument);
  TpdfTextExtractor extractor(ADocument);
  std::vector<TeiTextItem> items;
  const int pageCount = int(layout->Pages().size());
  for (int i = 0; i < pageCount; ++i) {
    TpdfPage* page = ADocument->GetPage(i);
    const TpdfMatrix view = EiPageViewMatrix(page);
    const int rotate = ((page->Rotate() % 360) + 360) % 360;
    std::unique_ptr<TpdfPageText> text;
    try {
      text = extractor.Extract(page);
    } catch (const std::exception&) {
      // A page whose text cannot be read does not stop the others. It is listed for OCR and stays
      // in the layout without items and rules.
      text.reset();
    }
    if (!text) {
      ANeedOcr.push_back(i);
      continue;
    }
    TRun run;
    int used = 0;
    // Stores the gathered word, if there is one, and resets the run in either case, so it may be
    // called at any break and again after the last character.
    const auto endRun = [&] {
      if (run.Started && !run.Text.trimmed().isEmpty()) {
        TeiTextItem item;
        item.Page = i;
        item.Text = run.Text;
        item.R = EiRectThroughMatrix(view, run.R);
        // On a page turned by 90 or 270 the stored baseline is a height in PDF space and would
        // become a horizontal position, so the bottom of the turned box stands in for it.
        item.Baseline = (rotate == 90 || rotate == 270) ? item.R.Bottom : view.Apply(run.R.Left, run.Baseline).Y;
        item.FontSize = run.FontSize;
        item.Bold = EiIsBoldFontName(run.FontName);
        items.push_back(std::move(item));
      }
      run = TRun();
    };
    for (const TpdfTextChar& c : text->Chars()) {
      // Blanks end a word and are not stored, so each item is a single word.
      if (c.Synthetic || c.Text == u" " || c.Text == u"\t" || c.Text.trimmed().isEmpty()) {
        endRun();
        continue;
      }
      // Letters set upright along a margin ("ZUGFeRD Beispielrechnung ... 2014" down the page)
      // belong to no line; among the lines they become stray words inside the rows. Text that
      // only the page's /Rotate turns upright stays: its runs are whole words.
      const TpdfPoint from = view.Apply(c.Origin.X, c.Origin.Y), to = view.Apply(c.Advance.X, c.Advance.Y);
      const bool upright = std::abs(c.Advance.Y - c.Origin.Y) > std::abs(c.Advance.X - c.Origin.X);
      if (upright && std::abs(to.Y - from.Y) > std::abs(to.X - from.X)) {
        endRun();
        continue;
      }
      const TpdfRect b = c.Quad.Bounds();
      if (run.Started) {
        // The floor of 4 leaves tiny type enough tolerance for its gaps.
        const double fs = std::max(run.FontSize, 4.0);
        // At size 10 a new word begins with a gap above 1.2, a baseline shift above 3, or a jump
        // to more than 5 left of the word's start. A change of font alone does not split; the
        // first character's font decides on bold.
        if (std::abs(c.FontSize - run.FontSize) > 0.01 || b.Left - run.R.Right > fs * 0.12 ||
            std::abs(c.Origin.Y - run.Baseline) > fs * 0.3 || run.R.Left - fs * 0.5 > b.Left)
          endRun();
      }
      if (!run.Started) {
        run.Started = true;
        run.R = b;
        run.Baseline = c.Origin.Y;
        run.FontSize = c.FontSize;
        run.FontName = c.FontName;
      } else {
        run.R = {std::min(run.R.Left, b.Left), std::min(run.R.Bottom, b.Bottom), std::max(run.R.Right, b.Right),
                 std::max(run.R.Top, b.Top)};
      }
      run.Text += c.Text;
      ++used;
    }
    endRun();
    // Fewer than five usable characters suggest a scan with a stray stamp or page number. The page
    // is listed for OCR, but its few words stay in this layout.
    if (used < 5) ANeedOcr.push_back(i);
    layout->Pages()[size_t(i)]->Rules = EiPageRules(ADocument, page, view);
  }
  // Build runs once, after the items of all pages have been gathered.
  layout->Build(items);
  return layout;
}

std::unique_ptr<TeiDocumentLayout> EiLayoutOfDocument(TpdfDocument* ADocument)
{
  std::vector<int> needOcr;
  return EiExtractLayout(ADocument, needOcr);
}

bool EiIsWellFormedOcrWord(const QString& AWord)
{
  // Accepts a word of two or more letters with one closing mark, a number with sign, brackets or
  // currency, a code in capitals and digits, a single letter, or one of a few symbols. "Rechnung:"
  // and "1.234,50" pass, "R3chn~ng" does not. Each thread compiles the pattern once and shares it
  // with no other.
  thread_local const TFvRegex re(QString::fromUtf16(
      u"^(\\p{L}{2,}[.,:;!?)]?|[(]?[-+]?[\\d.,:/%\u20AC$\u00A3]+[)]?|[A-Z0-9][A-Z0-9\\-/.]{2,}|\\p{L}\\.?|[&\u00A7@\\-\u2013])$"));
  return re.Contains(AWord.trimmed());
}

// Reads the text layer first to learn which pages need OCR, then builds a second layout from both
// sources. Without AOnlyWhereNeeded each page is recognised, and the words of the text layer are
// not used.
std::unique_ptr<TeiDocumentLayout> EiLayoutOfOcr(TpdfDocument* ADocument, const TpdfOcrRecognizer& AOcr,
                                                 const TpdfOcrRaster& ARender, const QString& ALanguage, double ADpi,
                                                 bool AOnlyWhereNeeded, const TpdfOcrProgress& AProgress)
{
  std::vector<int> needOcr;
  std::unique_ptr<TeiDocumentLayout> first = EiExtractLayout(ADocument, needOcr);
  std::unique_ptr<TeiDocumentLayout> layout = EiEmptyLayout(ADocument);
  std::vector<TeiTextItem> items;
  long ocrWords = 0, goodWords = 0;
  std::vector<double> sizes;  // of the recognised words of the page being read
  const int pageCount = int(layout->Pages().size());
  for (int i = 0; i < pageCount; ++i) {
    if (AProgress) AProgress(i, pageCount);
    const bool recognise = !AOnlyWhereNeeded || std::binary_search(needOcr.begin(), needOcr.end(), i);
    if (!recognise) {
      // Words of the text layer are taken over with the baseline of their line. They are not
      // counted in the OCR quality.
      for (const auto& line : first->Pages()[size_t(i)]->Lines())
        for (const TeiTextWord& w : line->Words) items.push_back({i, w.Text, w.R, line->Baseline, w.FontSize, w.Bold});
      continue;
    }
    int32_t w = 0, h = 0;
    const QByteArray pixels = ARender(i, ADpi, w, h);
    // Without a usable raster the page stays empty and the loop goes on. The negated test also
    // catches a resolution that is NaN.
    if (w <= 0 || h <= 0 || !(ADpi > 0)) continue;
    const TpdfOcrResult result = AOcr(pixels, w, h, ALanguage);
    if (result.Words.empty()) continue;
    double sx = 1, sy = 1;
    // Recognition may have worked on a resized image. If it reports 1000 pixels of width for a
    // raster of 2000, coordinates are doubled.
    if (result.Width > 0 && result.Height > 0 && (result.Width != w || result.Height != h)) {
      sx = double(w) / result.Width;
      sy = double(h) / result.Height;
    }
    // Pixels run from the top left of the page as displayed; layout points from its bottom left.
    const double perPixel = 72.0 / ADpi, viewHeight = layout->Pages()[size_t(i)]->Height;
    const auto toLayout = [&](double X, double Y) { return TpdfPoint{X * perPixel, viewHeight - Y * perPixel}; };
    const size_t pageFirst = items.size();
    sizes.clear();
    for (const TpdfOcrWord& word : result.Words) {
      const QString text = word.Text.trimmed();
      if (text.isEmpty()) continue;
      ++ocrWords;
      // Judged on the word as recognised, before EiFixOcrDigits changes it, so the quality
      // measures the recognition itself.
      goodWords += EiIsWellFormedOcrWord(text) ? 1 : 0;
      const TpdfPoint p1 = toLayout(word.Left * sx, word.Bottom * sy), p2 = toLayout(word.Right * sx, word.Top * sy);
      const TeiRect r = TeiRect::Create(p1.X, p1.Y, p2.X, p2.Y);
      double size = 0, baseline = r.Bottom;
      OcrWordMetrics(text, r, size, baseline);
      if (size > 0) sizes.push_back(size);
      items.push_back({i, EiFixOcrDigits(text), r, baseline, size, false});
    }
    // Punctuation alone ("-", ":") takes the page's usual size.
    std::sort(sizes.begin(), sizes.end());
    // The middle of the sorted sizes is hardly moved by one large heading: 9, 10, 10, 24 gives 10.
    // A page without any measurable word uses 10.
    const double usual = sizes.empty() ? 10 : sizes[sizes.size() / 2];
    // Starts at the first item of this page, so sizes of earlier pages stay as they are.
    for (size_t k = pageFirst; k < items.size(); ++k) items[k].FontSize = std::max(4.0, items[k].FontSize > 0 ? items[k].FontSize : usual);
  }
  // The closing call reports all pages as done, including those the loop skipped.
  if (AProgress) AProgress(pageCount, pageCount);
  layout->Build(items);
  layout->FromOcr = ocrWords > 0;
  // The share of well-formed words, from 0 to 1, set just when at least one word was recognised,
  // which also avoids dividing by zero.
  if (ocrWords > 0) layout->OcrQuality = double(goodWords) / double(ocrWords);
  return layout;
}
