/*
 * Builds PDF annotations and attaches them to pages of a document. An Add method typically checks
 * its numbers, fetches the page, fills a dictionary through CommonDict, draws the look as a form
 * XObject and hands both to Register, which returns the object number. Simple drawings go through
 * a content builder and AddAppearance; those with text use a canvas that shares the annotator's
 * font set. That font set is the state the calls have in common, and Finish has to be called by
 * the user of the class, since no Add method does it. Entries that go beyond the common path are
 * added later through AnnotDict.
 */
#include "pdf/annot/Folvane.Annotator.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Random.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Writer.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

std::unique_ptr<TpdfArray> ColorArray(const TpdfColor& C) { return TpdfArray::FromNumbers({C.R, C.G, C.B}); }

QString Num(double AValue) { return PdfFormatNumber(AValue); }

}  // namespace

// Every loop and size of the drawing is driven by the coordinates.
void PdfCheckFinite(std::initializer_list<double> AValues)
{
  // Stops at the first NaN or infinity. Finite values of whatever size pass, so loops that depend
  // on a length need their own limit, as the wavy line in AddMarkup has.
  for (double v : AValues)
    if (!std::isfinite(v)) throw EpdfError(QStringLiteral("Anmerkung: ungültige Koordinaten."));
}

QByteArray PdfAnnotNow()
{
  // PDF date form: "D:", fourteen digits and Z for UTC, which is why the time is taken in UTC and
  // not in local time.
  return ("D:" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z').toLatin1();
}

TpdfAnnotator::TpdfAnnotator(TpdfDocument* ADocument, TpdfWriterFonts* AFonts) : FDocument(ADocument), FFonts(AFonts)
{
  // Without a font set from the caller the annotator creates and owns one. A set that is passed in
  // is merely borrowed and must outlive the annotator; FOwnedFonts then stays empty. Either way
  // the other methods go through FFonts.
  if (!FFonts) {
    FOwnedFonts = std::make_unique<TpdfWriterFonts>();
    FFonts = FOwnedFonts.get();
  }
}

TpdfAnnotator::~TpdfAnnotator() = default;

// Acts on whichever font set is in use, so a borrowed one is finished here too.
void TpdfAnnotator::Finish() { FFonts->Finish(); }

TpdfWriterFont* TpdfAnnotator::TextFont()
{
  // Looked up on first use and then kept, so annotations without text do not request a font and
  // those with text share one.
  if (!FFont) FFont = FFonts->System(QStringLiteral("Helvetica"), false, false);
  return FFont;
}

std::unique_ptr<TpdfDict> TpdfAnnotator::CommonDict(TpdfPage* APage, const QString& ASubtype, const TpdfRect& ARect,
                                                    const QString& AContents, const TpdfColor& AColor)
{
  auto d = std::make_unique<TpdfDict>();
  d->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  d->PutName(QStringLiteral("Subtype"), ASubtype);
  d->Put(QStringLiteral("Rect"), ARect.ToArray());
  if (!AContents.isEmpty()) d->PutText(QStringLiteral("Contents"), AContents);
  if (!FAuthor.isEmpty()) d->PutText(QStringLiteral("T"), FAuthor);
  // Taken once, so the creation and modification dates of a new annotation are identical even if
  // the second changes in between.
  const QByteArray now = PdfAnnotNow();
  d->Put(QStringLiteral("M"), std::make_unique<TpdfString>(now));
  d->Put(QStringLiteral("CreationDate"), std::make_unique<TpdfString>(now));
  // Name that identifies the annotation on its page: 16 random bytes written as 32 hex digits, so
  // no counter or search through existing names is needed.
  d->PutText(QStringLiteral("NM"), QString::fromLatin1(PdfRandomBytes(16).toHex()));
  // Flag value 4 is the Print bit; without it the annotation would show on screen but be left out
  // when printing.
  d->PutInt(QStringLiteral("F"), 4);
  d->Put(QStringLiteral("C"), ColorArray(AColor));
  // A page without an object number cannot be the target of a reference, so P, which is optional
  // here, is left out.
  if (APage->Num() > 0) d->PutRef(QStringLiteral("P"), APage->Num(), APage->Gen());
  return d;
}

int32_t TpdfAnnotator::AddAppearance(const TpdfRect& ABBox, const QByteArray& AContent,
                                     std::unique_ptr<TpdfDict> AResources)
{
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* d = stream->Dict();
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  // The drawing uses page coordinates and the callers pass the same rectangle as BBox and as the
  // annotation's Rect, so the form maps onto the page without scaling or shifting. If the two
  // differed, a viewer would stretch the form to fit.
  d->Put(QStringLiteral("BBox"), ABBox.ToArray());
  // Content that needs no named resources gets an empty dictionary, so the form does not lack the
  // entry.
  d->Put(QStringLiteral("Resources"), AResources ? std::move(AResources) : std::make_unique<TpdfDict>());
  PdfSetStreamData(stream.get(), AContent, true);
  return FDocument->AddObject(std::move(stream));
}

int32_t TpdfAnnotator::Register(TpdfPage* APage, std::unique_ptr<TpdfDict> ADict, int32_t AAppearance)
{
  // An appearance number of 0 means that there is none; the links use this and get no AP entry.
  if (AAppearance > 0) {
    auto ap = std::make_unique<TpdfDict>();
    ap->PutRef(QStringLiteral("N"), AAppearance, 0);
    ADict->Put(QStringLiteral("AP"), std::move(ap));
  }
  // The object must exist first, because the page's list refers to it by number. ADict is empty
  // after the move, so later changes have to go through AnnotDict.
  const int32_t num = FDocument->AddObject(std::move(ADict));
  APage->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  return num;
}

// Gives access to an annotation after Register. The document owns the dictionary, so the caller
// must not delete it.
TpdfDict* TpdfAnnotator::AnnotDict(int32_t ANum) { return PdfAs<TpdfDict>(FDocument->GetObject(ANum)); }

// --- Notes, text and stamps --------------------------------------------------------------------

int32_t TpdfAnnotator::AddNote(int32_t APageIndex, const TpdfPoint& APos, const QString& AText, const TpdfColor& AColor)
{
  PdfCheckFinite({APos.X, APos.Y});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  // APos is the upper left corner of a 20 by 20 icon that extends down and to the right.
  const TpdfRect r = TpdfRect::Create(APos.X, APos.Y - 20, APos.X + 20, APos.Y);
  auto d = CommonDict(page, QStringLiteral("Text"), r, AText, AColor);
  d->PutName(QStringLiteral("Name"), QStringLiteral("Comment"));
  d->PutBool(QStringLiteral("Open"), false);
  const double L = r.Left, B = r.Bottom, R = r.Right, T = r.Top;
  TpdfContentBuilder b;
  b.FillRGB(AColor.R, AColor.G, AColor.B);
  // The outline takes 60 percent of each colour component, a darker shade of the fill.
  b.StrokeRGB(0.6 * AColor.R, 0.6 * AColor.G, 0.6 * AColor.B);
  b.LineWidth(0.8);
  // Outline of a speech bubble: the body ends 6 units above the bottom, and the detour through (L
  // + 5, B + 2) forms the tail.
  b.MoveTo(L + 2, B + 6);
  b.LineTo(L + 2, T - 2);
  b.LineTo(R - 2, T - 2);
  b.LineTo(R - 2, B + 6);
  b.LineTo(L + 9, B + 6);
  b.LineTo(L + 5, B + 2);
  b.LineTo(L + 5, B + 6);
  b.ClosePath();
  b.FillStroke();
  b.StrokeGray(0.25);
  b.LineWidth(0.6);
  // Three strokes that suggest lines of text, the last one shorter. They follow FillStroke, as the
  // fill would cover them otherwise.
  b.MoveTo(L + 5, T - 6);
  b.LineTo(R - 5, T - 6);
  b.MoveTo(L + 5, T - 9);
  b.LineTo(R - 5, T - 9);
  b.MoveTo(L + 5, T - 12);
  b.LineTo(R - 8, T - 12);
  b.Stroke();
  const int32_t ap = AddAppearance(r, b.Data());
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddFreeText(int32_t APageIndex, const TpdfRect& ARect, const QString& AText, double AFontSize,
                                   const TpdfColor& AColor, bool ABorder)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top, AFontSize});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = CommonDict(page, QStringLiteral("FreeText"), ARect, AText, AColor);
  d->Put(QStringLiteral("DA"), TpdfString::FromAscii(QStringLiteral("%1 %2 %3 rg /Helv %4 Tf")
                                                         .arg(Num(AColor.R), Num(AColor.G), Num(AColor.B), Num(AFontSize))));
  // CommonDict stored the colour in C as well. For this kind it is the text colour, so it stays in
  // DA alone.
  d->Remove(u"C");
  int32_t ap;
  {
    TpdfCanvas canvas(FFonts, FDocument, ARect);
    if (ABorder) {
      canvas.SetStrokeColor(AColor.R, AColor.G, AColor.B);
      canvas.SetLineWidth(1);
      // Moved in by half of the 1 unit line; otherwise the BBox would cut off the outer half of
      // the border.
      canvas.Rectangle(ARect.Inflate(-0.5), false, true);
    }
    canvas.SetFont(TextFont(), AFontSize);
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    canvas.TextBox(ARect.Inflate(-3), AText, taLeft, 1.2);
    ap = canvas.FinishForm();
  }
  auto bs = std::make_unique<TpdfDict>();
  // A width of 0 is written out, because a missing width would count as 1 and a viewer could add a
  // border.
  bs->PutReal(QStringLiteral("W"), ABorder ? 1 : 0);
  d->Put(QStringLiteral("BS"), std::move(bs));
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddCallout(int32_t APageIndex, const TpdfRect& ATextRect, const TpdfPoint& AAnchor,
                                  const QString& AText, double AFontSize, const TpdfColor& AColor)
{
  PdfCheckFinite({ATextRect.Left, ATextRect.Bottom, ATextRect.Right, ATextRect.Top, AAnchor.X, AAnchor.Y, AFontSize});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  const TpdfRect& t = ATextRect;
  // The line meets the box at the middle of the side that faces the anchor. Left and right are
  // tested first, then top; an anchor below or inside the box gets the bottom edge. A box from
  // (100, 50) to (200, 90) with the anchor at (40, 10) puts the knee at (100, 70).
  TpdfPoint knee;
  if (t.Left > AAnchor.X)
    knee = TpdfPoint::Create(t.Left, (t.Top + t.Bottom) / 2);
  else if (AAnchor.X > t.Right)
    knee = TpdfPoint::Create(t.Right, (t.Top + t.Bottom) / 2);
  else
    knee = TpdfPoint::Create((t.Left + t.Right) / 2, AAnchor.Y > t.Top ? t.Top : t.Bottom);
  // Rect has to enclose the text box and the anchor together; the 4 units leave room for the dot
  // of radius 2 and the line width.
  const TpdfRect r = TpdfRect::Create(std::min({t.Left, t.Right, AAnchor.X}), std::min({t.Bottom, t.Top, AAnchor.Y}),
                                      std::max({t.Left, t.Right, AAnchor.X}), std::max({t.Bottom, t.Top, AAnchor.Y}))
                         .Inflate(4);
  auto d = CommonDict(page, QStringLiteral("FreeText"), r, AText, AColor);
  d->PutName(QStringLiteral("IT"), QStringLiteral("FreeTextCallout"));
  d->Put(QStringLiteral("CL"), TpdfArray::FromNumbers({AAnchor.X, AAnchor.Y, knee.X, knee.Y}));
  d->PutText(QStringLiteral("DA"), QStringLiteral("0 g /Helv %1 Tf").arg(Num(AFontSize)));
  // Distances from Rect to the text box in the order left, top, right, bottom, from which a viewer
  // finds the box again. In the example above Rect is (36, 6) to (204, 94), which gives 64, 4, 4,
  // 44.
  d->Put(QStringLiteral("RD"),
         TpdfArray::FromNumbers({t.Left - r.Left, r.Top - t.Top, r.Right - t.Right, t.Bottom - r.Bottom}));
  int32_t ap;
  {
    TpdfCanvas canvas(FFonts, FDocument, r);
    canvas.SetFillColor(1, 1, 1);
    canvas.SetStrokeColor(AColor.R, AColor.G, AColor.B);
    canvas.SetLineWidth(1);
    canvas.Rectangle(t, true, true);
    canvas.Line(AAnchor.X, AAnchor.Y, knee.X, knee.Y);
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    canvas.Ellipse(TpdfRect::Create(AAnchor.X - 2, AAnchor.Y - 2, AAnchor.X + 2, AAnchor.Y + 2), true, false);
    // Black as in the DA string; the fill colour was still that of the dot.
    canvas.SetFillColor(0, 0, 0);
    canvas.SetFont(TextFont(), AFontSize);
    canvas.TextBox(t.Inflate(-3), AText, taLeft, 1.15);
    ap = canvas.FinishForm();
  }
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddStamp(int32_t APageIndex, const TpdfRect& ARect, const QString& AText, const TpdfColor& AColor)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = CommonDict(page, QStringLiteral("Stamp"), ARect, AText, AColor);
  d->PutName(QStringLiteral("Name"), QStringLiteral("Draft"));
  int32_t ap;
  {
    TpdfCanvas canvas(FFonts, FDocument, ARect);
    canvas.SetStrokeColor(AColor.R, AColor.G, AColor.B);
    canvas.SetLineWidth(2.5);
    // The 2.5 wide stroke reaches 1.25 beyond its path, so moving in by 2 keeps it inside the
    // BBox.
    canvas.Rectangle(ARect.Inflate(-2), false, true);
    const double w = ARect.Width(), h = ARect.Height();
    double size = h * 0.5;
    canvas.SetFont(TextFont(), size);
    double tw = canvas.TextWidth(AText);
    // Text starts at half the height and shrinks if it would leave less than 6 units free on
    // either side. Its width is proportional to the size: with w = 112, size 20 and a width of
    // 150, the new size is 20 * 100 / 150 = 13.3. The width is measured again because the centring
    // below uses it.
    if (tw > w - 12) {
      size = size * (w - 12) / tw;
      canvas.SetFont(TextFont(), size);
      tw = canvas.TextWidth(AText);
    }
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    // Capitals are taken as 0.7 of the font size high, which centres them vertically: h = 40 and
    // size 20 put the baseline 13 units above the bottom.
    canvas.Text(ARect.Left + (w - tw) / 2, ARect.Bottom + (h - 0.7 * size) / 2, AText);
    ap = canvas.FinishForm();
  }
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddCaret(int32_t APageIndex, const TpdfPoint& APos, double AHeight, const QString& AText,
                                const TpdfColor& AColor)
{
  PdfCheckFinite({APos.X, APos.Y, AHeight});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  const double dw = std::max(4.0, AHeight * 0.5);
  // Centred on APos.X, from a quarter of the height below APos.Y to half of it above. A height of
  // 12 gives a caret 6 wide, from 3 below to 6 above.
  const TpdfRect r = TpdfRect::Create(APos.X - dw / 2, APos.Y - AHeight * 0.25, APos.X + dw / 2, APos.Y + AHeight * 0.5);
  auto d = CommonDict(page, QStringLiteral("Caret"), r, AText, AColor);
  d->PutName(QStringLiteral("Sy"), QStringLiteral("None"));
  TpdfContentBuilder b;
  b.FillRGB(AColor.R, AColor.G, AColor.B);
  b.MoveTo(r.Left, r.Bottom);
  b.LineTo((r.Left + r.Right) / 2, r.Top);
  b.LineTo(r.Right, r.Bottom);
  // Pulls the middle of the base up by 30 percent, which turns the triangle into a caret shape.
  b.LineTo((r.Left + r.Right) / 2, r.Bottom + 0.3 * r.Height());
  b.ClosePath();
  b.Fill();
  const int32_t ap = AddAppearance(r, b.Data());
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddReplaceText(int32_t APageIndex, const std::vector<TpdfRect>& ALines,
                                      const QString& ANewText, const TpdfColor& AColor)
{
  if (ALines.empty()) throw EpdfError(QStringLiteral("Text ersetzen: keine Zeilen."));
  // The caret goes to the lower right corner of the last rectangle, so ALines must be in reading
  // order.
  const TpdfRect& q = ALines.back();
  const int32_t caret = AddCaret(APageIndex, TpdfPoint::Create(q.Right, q.Bottom), q.Top - q.Bottom, ANewText, AColor);
  const int32_t strike = AddMarkup(APageIndex, akStrikeOut, ALines, AColor, QString());
  TpdfDict* s = AnnotDict(strike);
  // Ties the strikeout to the caret as one group. The caret is the main annotation: it holds the
  // new text and its number is returned, while the strikeout has no contents of its own.
  s->PutRef(QStringLiteral("IRT"), caret, 0);
  s->PutName(QStringLiteral("RT"), QStringLiteral("Group"));
  s->PutName(QStringLiteral("IT"), QStringLiteral("StrikeOutTextEdit"));
  AnnotDict(caret)->PutName(QStringLiteral("IT"), QStringLiteral("Replace"));
  return caret;
}

// --- Markup and links ----------------------------------------------------------------------------

int32_t TpdfAnnotator::AddMarkup(int32_t APageIndex, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                                 const TpdfColor& AColor, const QString& AContents)
{
  if (ALines.empty()) throw EpdfError(QStringLiteral("Markierung ohne Bereich."));
  if (AKind != akHighlight && AKind != akUnderline && AKind != akStrikeOut && AKind != akSquiggly)
    throw EpdfError(QStringLiteral(
        "Markierung: Art muss Hervorheben, Unterstreichen, Durchstreichen oder Wellenlinie sein."));
  for (const TpdfRect& l : ALines) PdfCheckFinite({l.Left, l.Bottom, l.Right, l.Top});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  TpdfRect all = ALines[0];
  for (const TpdfRect& l : ALines)
    all = TpdfRect{std::min(all.Left, l.Left), std::min(all.Bottom, l.Bottom), std::max(all.Right, l.Right),
                   std::max(all.Top, l.Top)};
  const TpdfRect r = all.Inflate(1);
  auto d = CommonDict(page, PdfAnnotKindSubtype(AKind), r, AContents, AColor);
  auto quads = std::make_unique<TpdfArray>();
  // Four corners per line in the order upper left, upper right, lower left, lower right, the Z
  // order that common viewers expect. Going around the rectangle instead would make some of them
  // draw crossed shapes.
  for (const TpdfRect& l : ALines)
    for (double v : {l.Left, l.Top, l.Right, l.Top, l.Left, l.Bottom, l.Right, l.Bottom}) quads->AddReal(v);
  d->Put(QStringLiteral("QuadPoints"), std::move(quads));

  TpdfContentBuilder b;
  std::unique_ptr<TpdfDict> resources;
  if (AKind == akHighlight) {
    // Multiply lets dark text show through the colour; a normal fill would cover it. The name GSm
    // must be the same in the resources and in the content stream.
    auto gs = std::make_unique<TpdfDict>();
    gs->PutName(QStringLiteral("Type"), QStringLiteral("ExtGState"));
    gs->PutName(QStringLiteral("BM"), QStringLiteral("Multiply"));
    auto states = std::make_unique<TpdfDict>();
    states->Put(QStringLiteral("GSm"), std::move(gs));
    resources = std::make_unique<TpdfDict>();
    resources->Put(QStringLiteral("ExtGState"), std::move(states));
    b.GState(QStringLiteral("GSm"));
    b.FillRGB(AColor.R, AColor.G, AColor.B);
    for (const TpdfRect& l : ALines) b.Rect(l.Left, l.Bottom, l.Width(), l.Height());
    b.Fill();
  } else if (AKind == akSquiggly) {
    b.StrokeRGB(AColor.R, AColor.G, AColor.B);
    for (const TpdfRect& l : ALines) {
      const double h = l.Height();
      b.LineWidth(std::max(0.5, h / 18));
      // The step widens on very long lines so that a line never draws more than kPdfMaxWaves waves.
      const double step = std::max({2.0, h / 6, (l.Right - l.Left) / kPdfMaxWaves});
      b.MoveTo(l.Left, l.Bottom + step / 2);
      double x = l.Left;
      // Odd points lie on the bottom and even ones half a step higher. The last step is cut to the
      // right edge: from 0 to 5 with step 2 the points are at 2 (low), 4 (high) and 5 (low). A
      // line without width draws no segment.
      for (int64_t n = 1; x < l.Right; ++n) {
        x = std::min(l.Right, x + step);
        b.LineTo(x, n % 2 ? l.Bottom : l.Bottom + step / 2);
      }
    }
    b.Stroke();
  } else {
    b.StrokeRGB(AColor.R, AColor.G, AColor.B);
    for (const TpdfRect& l : ALines) {
      const double h = l.Height();
      // Position as a share of the line height measured from the bottom: for a height of 10 an
      // underline lies at 0.8 and a strikeout at 4.5.
      const double y = l.Bottom + (AKind == akUnderline ? 0.08 : 0.45) * h;
      b.LineWidth(std::max(0.5, h / 14));
      b.MoveTo(l.Left, y);
      b.LineTo(l.Right, y);
    }
    b.Stroke();
  }
  // The resources are still null for kinds other than highlight; AddAppearance then puts in an
  // empty dictionary.
  const int32_t ap = AddAppearance(r, b.Data(), std::move(resources));
  return Register(page, std::move(d), ap);
}

int32_t TpdfAnnotator::AddLink(int32_t APageIndex, const TpdfRect& ARect, const QString& AUri)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = CommonDict(page, QStringLiteral("Link"), ARect, QString(), TpdfColor::Blue());
  // Zero width suppresses the 1 unit frame that a viewer draws around a link by default.
  d->Put(QStringLiteral("Border"), TpdfArray::FromNumbers({0, 0, 0}));
  auto action = std::make_unique<TpdfDict>();
  action->PutName(QStringLiteral("S"), QStringLiteral("URI"));
  // UTF-8 with everything outside printable ASCII percent-encoded, as the outline writes URIs.
  action->Put(QStringLiteral("URI"), std::make_unique<TpdfString>(PdfUriToBytes(AUri)));
  d->Put(QStringLiteral("A"), std::move(action));
  // The link is just an active area on the page, so it is registered without an appearance.
  return Register(page, std::move(d), 0);
}

int32_t TpdfAnnotator::AddLink(int32_t APageIndex, const TpdfRect& ARect, const TpdfDestination& ADest)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top});
  TpdfPage* page = FDocument->GetPage(APageIndex);
  auto d = CommonDict(page, QStringLiteral("Link"), ARect, QString(), TpdfColor::Blue());
  d->Put(QStringLiteral("Border"), TpdfArray::FromNumbers({0, 0, 0}));
  // The jump within the document is stored directly as Dest, in place of the A entry of the URI
  // variant; a link must not carry both.
  d->Put(QStringLiteral("Dest"), PdfDestinationToArray(*FDocument, ADest));
  return Register(page, std::move(d), 0);
}
