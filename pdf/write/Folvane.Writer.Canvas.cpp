// The content canvas.
#include "pdf/write/Folvane.Writer.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"

#include <algorithm>
#include <map>

namespace {

// Code points of the text with the UTF-16 position where each starts (a lone surrogate is its
// own code point).
struct TCodePoints {
  std::vector<uint32_t> Cps;
  // Holds one entry more than Cps, the last being the length of the text, so Pos[i + 1] - Pos[i]
  // is the UTF-16 length of every code point.
  std::vector<qsizetype> Pos;
};

// A letter followed by one character outside the basic plane is three UTF-16 units; it gives two
// entries in Cps and the positions 0, 1, 3. Callers cut strings at these positions so that
// surrogate pairs stay whole.
TCodePoints Split(const QString& AText)
{
  TCodePoints r;
  const qsizetype n = AText.size();
  r.Cps.reserve(size_t(n));
  r.Pos.reserve(size_t(n) + 1);
  for (qsizetype i = 0; i < n; ++i) {
    r.Pos.push_back(i);
    const char16_t u = AText[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(AText[i + 1].unicode())) {
      r.Cps.push_back(QChar::surrogateToUcs4(u, AText[i + 1].unicode()));
      ++i;
    } else {
      r.Cps.push_back(u);
    }
  }
  r.Pos.push_back(n);
  return r;
}

// The text as a PDF text string in hexadecimal form (UTF-16BE with byte-order mark).
QByteArray HexText(const QString& AText)
{
  // The letter A becomes <FEFF0041>. Surrogate pairs need no special care, since UTF-16BE stores
  // their two units one after the other.
  QByteArray b("\xFE\xFF", 2);
  for (const QChar c : AText) b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  return "<" + b.toHex().toUpper() + ">";
}

}  // namespace

TpdfCanvas::TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage)
    : FPage(APage), FDocument(APage->Document()), FFonts(AFonts), FBuilder(std::make_unique<TpdfContentBuilder>())
{
  // Opens the outer state level that Finish closes, so settings made while drawing do not reach
  // content added to the page later.
  FBuilder->SaveState();
}

// A form canvas has no page: its resources collect in FFormResources until FinishForm moves them
// into the stream.
TpdfCanvas::TpdfCanvas(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, const TpdfRect& ABBox)
    : FDocument(ADocument), FFormResources(std::make_unique<TpdfDict>()), FFormBBox(ABBox), FFonts(AFonts),
      FBuilder(std::make_unique<TpdfContentBuilder>())
{
  FBuilder->SaveState();
}

TpdfCanvas::~TpdfCanvas() = default;

// ------------------------------------------------------------------------------ state

void TpdfCanvas::SetFont(TpdfWriterFont* AFont, double ASize)
{
  FFont = AFont;
  FFontSize = ASize;
}
// Colours are only remembered here and written by ApplyFill or ApplyStroke before drawing. The
// number of components, three or four, later selects RGB or CMYK.
void TpdfCanvas::SetFillColor(double R, double G, double B) { FFill = {R, G, B}; }
void TpdfCanvas::SetStrokeColor(double R, double G, double B) { FStroke = {R, G, B}; }
void TpdfCanvas::SetFillCMYK(double C, double M, double Y, double K) { FFill = {C, M, Y, K}; }
void TpdfCanvas::SetStrokeCMYK(double C, double M, double Y, double K) { FStroke = {C, M, Y, K}; }
void TpdfCanvas::SetLineWidth(double AWidth) { FLineWidth = AWidth; }
// Written to the content at once, unlike font, colours and line width, so the dash follows
// SaveState and RestoreState while those members keep their values across them.
void TpdfCanvas::SetDash(const std::vector<double>& APattern) { FBuilder->Dash(std::span<const double>(APattern), 0); }
void TpdfCanvas::SaveState() { FBuilder->SaveState(); }
void TpdfCanvas::RestoreState() { FBuilder->RestoreState(); }
void TpdfCanvas::Transform(const TpdfMatrix& AMatrix) { FBuilder->Transform(AMatrix); }
void TpdfCanvas::Raw(const QByteArray& ABytes) { FBuilder->Append(ABytes); }
void TpdfCanvas::SetHorizontalScaling(double APercent) { FHScale = std::clamp(APercent, 10.0, 1000.0); }

void TpdfCanvas::ApplyFill()
{
  if (FFill.size() == 4) FBuilder->FillCMYK(FFill[0], FFill[1], FFill[2], FFill[3]);
  else FBuilder->FillRGB(FFill[0], FFill[1], FFill[2]);
}

void TpdfCanvas::ApplyStroke()
{
  if (FStroke.size() == 4) FBuilder->StrokeCMYK(FStroke[0], FStroke[1], FStroke[2], FStroke[3]);
  else FBuilder->StrokeRGB(FStroke[0], FStroke[1], FStroke[2]);
  FBuilder->LineWidth(FLineWidth);
}

// ------------------------------------------------------------------------------ resources

TpdfDict* TpdfCanvas::CurrentResources()
{
  return FPage ? FPage->ResourcesForWrite() : FFormResources.get();
}

// Checks the names already in the resource dictionary and also those handed out by this canvas,
// because fonts and XObjects enter the dictionary only on finishing. With NF1 on the page and NF2
// reserved here, the next font gets NF3.
QString TpdfCanvas::NewName(const QString& APrefix, const QString& ASubDict)
{
  TpdfDict* sub = PdfDictDict(*FDocument, CurrentResources(), ASubDict);
  for (int n = 1;; ++n) {
    const QString name = APrefix + QString::number(n);
    if (sub && sub->Has(name)) continue;
    const bool taken = std::any_of(FFontNames.begin(), FFontNames.end(), [&](const auto& E) { return E.second == name; }) ||
                       std::any_of(FXObjects.begin(), FXObjects.end(), [&](const auto& E) { return E.second == name; }) ||
                       std::any_of(FGStates.begin(), FGStates.end(), [&](const QString& V) { return V == name; });
    if (!taken) return name;
  }
}

// One name per font and canvas: the first use reserves it, and WriteResources later ties it to the
// font's object.
QString TpdfCanvas::FontName(TpdfWriterFont* AFont)
{
  for (const auto& [font, name] : FFontNames)
    if (font == AFont) return name;
  const QString name = NewName(QStringLiteral("NF"), QStringLiteral("Font"));
  FFontNames.emplace_back(AFont, name);
  return name;
}

QString TpdfCanvas::XObjectName(int32_t ANum)
{
  for (const auto& [num, name] : FXObjects)
    if (num == ANum) return name;
  const QString name = NewName(QStringLiteral("NI"), QStringLiteral("XObject"));
  FXObjects.emplace_back(ANum, name);
  return name;
}

void TpdfCanvas::SetOpacity(double AAlpha)
{
  // Keyed by the formatted number, so opacities that are written alike share one graphics state.
  const QString key = PdfFormatNumber(AAlpha);
  QString name = FGStates.value(key);
  if (name.isEmpty()) {
    name = NewName(QStringLiteral("NG"), QStringLiteral("ExtGState"));
    FGStates.insert(key, name);
    TpdfDict* res = CurrentResources();
    TpdfDict* states = PdfDictDict(*FDocument, res, QStringLiteral("ExtGState"));
    // The state goes into the resources immediately; WriteResources handles only fonts and
    // XObjects.
    if (!states) states = res->Put(QStringLiteral("ExtGState"), std::make_unique<TpdfDict>());
    auto gs = std::make_unique<TpdfDict>();
    gs->PutName(QStringLiteral("Type"), QStringLiteral("ExtGState"));
    gs->PutReal(QStringLiteral("ca"), AAlpha);
    gs->PutReal(QStringLiteral("CA"), AAlpha);
    states->Put(name, std::move(gs));
  }
  FBuilder->GState(name);
}

// Turns the reserved names into references. The lists are not emptied, so when a canvas is
// finished again, the names it still uses are entered once more.
void TpdfCanvas::WriteResources(TpdfDict* AResources)
{
  auto sub = [&](const QString& AKey) {
    TpdfDict* d = PdfDictDict(*FDocument, AResources, AKey);
    return d ? d : AResources->Put(AKey, std::make_unique<TpdfDict>());
  };
  if (!FFontNames.empty()) {
    TpdfDict* fonts = sub(QStringLiteral("Font"));
    for (const auto& [font, name] : FFontNames) fonts->PutRef(name, font->ObjectNumber(FDocument), 0);
  }
  if (!FXObjects.empty()) {
    TpdfDict* xobjects = sub(QStringLiteral("XObject"));
    for (const auto& [num, name] : FXObjects) xobjects->PutRef(name, num, 0);
  }
}

// ------------------------------------------------------------------------------ text

double TpdfCanvas::CodePointWidth(uint32_t ACodePoint)
{
  TpdfWriterFont* font = FFont;
  if (ACodePoint > 31 && !FFont->HasChar(ACodePoint))
    if (TpdfWriterFont* f = FFonts->FallbackFor(FFont, ACodePoint)) font = f;
  return font->CharWidth1000(ACodePoint) * FFontSize / 1000 * FHScale / 100;
}

double TpdfCanvas::TextWidth(const QString& AText)
{
  if (!FFont) return 0;
  double sum = 0;
  for (uint32_t cp : Split(AText).Cps) sum += CodePointWidth(cp);
  return sum;
}

// Runs of one font each. A run is marked for ActualText when its glyphs would not give its
// characters back: no installed font has them (glyph 0), or the glyph already stands for
// another character in the font's ToUnicode map.
std::vector<TpdfCanvas::TRun> TpdfCanvas::Runs(const QString& AText)
{
  std::vector<TRun> runs;
  const TCodePoints cps = Split(AText);
  // Runs examines the whole text before ShowRuns encodes any of it, so Used() cannot reveal
  // clashes inside the text. If a space and a no-break space share a glyph, the space enters here
  // first and the no-break space is then marked for ActualText.
  std::map<std::pair<TpdfWriterFont*, uint16_t>, QString> pending;  // glyphs first used by this text
  for (size_t i = 0; i < cps.Cps.size(); ++i) {
    const uint32_t cp = cps.Cps[i];
    const QString text = AText.mid(cps.Pos[i], cps.Pos[i + 1] - cps.Pos[i]);
    TpdfWriterFont* font = FFont;
    bool actual = false;
    // Control characters up to 31 stay in the current font and are never marked.
    if (cp > 31 && !FFont->HasChar(cp)) {
      font = FFonts->FallbackFor(FFont, cp);
      actual = !font;
      if (!font) font = FFont;
    }
    if (!actual && cp > 31) {
      const uint16_t g = font->Font()->GlyphIndex(cp);
      const auto used = font->Used().find(g);
      if (used != font->Used().end()) {
        actual = used->second != text;
      } else {
        const auto [it, added] = pending.try_emplace({font, g}, text);
        actual = !added && it->second != text;
      }
    }
    // Marked and plain characters must not share a run, since ActualText replaces the text of the
    // whole run.
    if (!runs.empty() && runs.back().Font == font && runs.back().ActualText == actual)
      runs.back().Text += text;
    else
      runs.push_back({font, text, actual});
  }
  return runs;
}

// Shows the text inside an open text object, switching fonts per run. Characters no font has
// are drawn as the missing glyph but carried as ActualText, so they stay searchable.
void TpdfCanvas::ShowRuns(const QString& AText, TpdfWriterFont*& ACurrent, double ASize)
{
  for (const TRun& run : Runs(AText)) {
    if (run.Font != ACurrent) {
      FBuilder->Font(FontName(run.Font), ASize);
      ACurrent = run.Font;
    }
    if (run.ActualText) FBuilder->Append("/Span <</ActualText " + HexText(run.Text) + ">> BDC");
    FBuilder->ShowBytes(run.Font->Encode(run.Text));
    if (run.ActualText) FBuilder->EndMarked();
  }
}

void TpdfCanvas::Text(double X, double Y, const QString& AText)
{
  if (!FFont || AText.isEmpty()) return;
  ApplyFill();
  FBuilder->BeginText();
  FBuilder->Font(FontName(FFont), FFontSize);
  TpdfWriterFont* current = FFont;
  if (FHScale != 100) FBuilder->HorizontalScaling(FHScale);
  FBuilder->TextPos(X, Y);
  ShowRuns(AText, current, FFontSize);
  FBuilder->EndText();
}

// The text runs in its font and the fallbacks at size 1, so the invisible layer of recognised
// words keeps every character searchable.
void TpdfCanvas::TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd, const QString& AText,
                           bool AInvisible)
{
  if (!FFont || AText.isEmpty()) return;
  double w = 0;
  // Adds up the natural width at size 1 with the same runs that ShowRuns will draw, so the matrix
  // below can stretch the text to exactly the box width.
  for (const TRun& run : Runs(AText)) w += run.Font->TextWidth(run.Text, 1);
  // Text without any width cannot be stretched, and the matrix below divides by w.
  if (!(w > 0)) return;
  const double dx = AXEnd.X - AOrigin.X, dy = AXEnd.Y - AOrigin.Y;
  const double hx = AYEnd.X - AOrigin.X, hy = AYEnd.Y - AOrigin.Y;
  ApplyFill();
  FBuilder->BeginText();
  FBuilder->Font(FontName(FFont), 1);
  TpdfWriterFont* current = FFont;
  if (AInvisible) FBuilder->RenderMode(3);
  // The baseline spans the box from AOrigin to AXEnd, and one font unit of height spans AOrigin to
  // AYEnd, which also covers rotated boxes. For origin (100, 700), ends (160, 700) and (100, 720)
  // and w = 3 the matrix is 20, 0, 0, 20, 100, 704: the baseline sits a fifth of the height up,
  // leaving room for descenders.
  FBuilder->TextMatrix(TpdfMatrix{dx / w, dy / w, hx, hy, AOrigin.X + 0.2 * hx, AOrigin.Y + 0.2 * hy});
  ShowRuns(AText, current, 1);
  FBuilder->EndText();
}

QStringList TpdfCanvas::WrapText(const QString& AText, double AWidth)
{
  std::vector<bool> ends;
  return WrapText(AText, AWidth, ends);
}

// Greedy by measured width. Widths add up glyph by glyph, so every character is measured once
// and a word too long for a line is cut in one pass.
QStringList TpdfCanvas::WrapText(const QString& AText, double AWidth, std::vector<bool>& AParaEnd)
{
  QStringList lines;
  AParaEnd.clear();
  QString text = AText;
  // The pair has to be replaced first; otherwise its carriage return would become a second line
  // break.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const double blank = FFont ? TextWidth(QStringLiteral(" ")) : 0;
  auto push = [&](const QString& ALine, bool AEnd) {
    lines << ALine;
    AParaEnd.push_back(AEnd);
  };
  for (const QString& para : text.split(QLatin1Char('\n'))) {
    QString line;
    double lineWidth = 0;
    // Blanks inside a line survive as empty words, so "a  b" keeps both, while blanks at the start
    // of a line vanish because an empty line is simply replaced by the next word.
    for (const QString& word : para.split(QLatin1Char(' '))) {
      const TCodePoints cps = Split(word);
      std::vector<double> widths(cps.Cps.size());
      double wordWidth = 0;
      // Without a font all widths are 0, so for a non-negative AWidth only the line breaks in the
      // text divide it.
      for (size_t i = 0; i < cps.Cps.size(); ++i) wordWidth += widths[i] = FFont ? CodePointWidth(cps.Cps[i]) : 0;
      // The joining blank counts too: at width 50, a line of 30, a blank of 3 and a word of 20
      // make 53, so the word starts a new line.
      if (!line.isEmpty() && lineWidth + blank + wordWidth > AWidth) {
        push(line, false);
        line = word;
        lineWidth = wordWidth;
      } else if (line.isEmpty()) {
        line = word;
        lineWidth = wordWidth;
      } else {
        line += QLatin1Char(' ') + word;
        lineWidth += blank + wordWidth;
      }
      // Only a single word can be too wide here: cut it into the longest pieces that fit, at
      // least one character each.
      if (lineWidth > AWidth && cps.Cps.size() > 1 && line == word) {
        size_t start = 0;
        double pieceWidth = 0;
        for (size_t i = 0; i < cps.Cps.size(); ++i) {
          // Requiring i > start puts at least one character into each piece, even when AWidth is
          // smaller than that character. Five characters of 20 at width 50 give pieces of two, two
          // and one.
          if (i > start && pieceWidth + widths[i] > AWidth) {
            push(word.mid(cps.Pos[start], cps.Pos[i] - cps.Pos[start]), false);
            start = i;
            pieceWidth = 0;
          }
          pieceWidth += widths[i];
        }
        // The last piece stays open as the current line, so the next word can still join it.
        line = word.mid(cps.Pos[start]);
        lineWidth = pieceWidth;
      }
    }
    push(line, true);
  }
  return lines;
}

double TpdfCanvas::TextBox(const TpdfRect& R, const QString& AText, TpdfTextAlign AAlign, double ALineSpacing)
{
  if (!FFont) return 0;
  const double width = R.Right - R.Left;
  std::vector<bool> ends;
  const QStringList lines = WrapText(AText, width, ends);
  const double step = FFontSize * ALineSpacing;
  double y = R.Top - FFont->Ascent(FFontSize);
  int drawn = 0;
  const double blank = TextWidth(QStringLiteral(" "));
  // The baseline decides whether a line fits, and the small tolerance keeps rounding from losing
  // one that lies on the bottom edge.
  for (qsizetype i = 0; i < lines.size() && y >= R.Bottom - 0.01; ++i) {
    const QString& line = lines[i];
    const double lw = TextWidth(line);
    const qsizetype blanks = line.count(QLatin1Char(' '));
    if (AAlign == taJustify && !ends[size_t(i)] && blanks > 0 && !line.isEmpty()) {
      const double s = (width - lw) / double(blanks);
      ApplyFill();
      FBuilder->BeginText();
      FBuilder->Font(FontName(FFont), FFontSize);
      TpdfWriterFont* current = FFont;
      if (FHScale != 100) FBuilder->HorizontalScaling(FHScale);
      double x = R.Left;
      for (const QString& piece : line.split(QLatin1Char(' '))) {
        // Every piece gets its own absolute position, so the gaps come from x alone. An empty
        // piece, left by a double blank, draws nothing but still advances x.
        FBuilder->TextMatrix(TpdfMatrix{1, 0, 0, 1, x, y});
        if (!piece.isEmpty()) ShowRuns(piece, current, FFontSize);
        x += TextWidth(piece) + blank + s;
      }
      FBuilder->EndText();
    } else {
      const double x = AAlign == taCenter ? R.Left + (width - lw) / 2 : AAlign == taRight ? R.Right - lw : R.Left;
      Text(x, y, line);
    }
    ++drawn;
    y -= step;
  }
  return step * drawn;
}

// ------------------------------------------------------------------------------ shapes, images

void TpdfCanvas::Line(double X1, double Y1, double X2, double Y2)
{
  // Colour and width must come before the path, because PDF allows no such operators between
  // building a path and painting it. Rectangle and Ellipse keep the same order.
  ApplyStroke();
  FBuilder->MoveTo(X1, Y1);
  FBuilder->LineTo(X2, Y2);
  FBuilder->Stroke();
}

namespace {
void Paint(TpdfContentBuilder& B, bool AFill, bool AStroke)
{
  if (AFill && AStroke) B.FillStroke();
  else if (AFill) B.Fill();
  else if (AStroke) B.Stroke();
  else B.EndPath();
}
}  // namespace

void TpdfCanvas::Rectangle(const TpdfRect& R, bool AFill, bool AStroke)
{
  if (AFill) ApplyFill();
  if (AStroke) ApplyStroke();
  FBuilder->Rect(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
  Paint(*FBuilder, AFill, AStroke);
}

void TpdfCanvas::Ellipse(const TpdfRect& R, bool AFill, bool AStroke)
{
  if (AFill) ApplyFill();
  if (AStroke) ApplyStroke();
  FBuilder->Ellipse(R.Left, R.Bottom, R.Right - R.Left, R.Top - R.Bottom);
  Paint(*FBuilder, AFill, AStroke);
}

void TpdfCanvas::Image(int32_t AXObjectNum, const TpdfRect& R)
{
  const QString name = XObjectName(AXObjectNum);
  FBuilder->SaveState();
  // PDF draws an image into the unit square, so the matrix scales that square to R: from (100,
  // 500) to (300, 650) it is 200, 0, 0, 150, 100, 500. The surrounding save and restore confine it
  // to this image.
  FBuilder->Transform(TpdfMatrix{R.Right - R.Left, 0, 0, R.Top - R.Bottom, R.Left, R.Bottom});
  FBuilder->DrawXObject(name);
  FBuilder->RestoreState();
}

void TpdfCanvas::Image(const TpdfImage& AImage, const TpdfRect& R)
{
  Image(PdfAddImageXObject(*FDocument, AImage), R);
}

// ------------------------------------------------------------------------------ tagging

void TpdfCanvas::BeginTag(IpdfStructElement* AElement)
{
  if (!FPage) throw EpdfError(QStringLiteral("Tags nur auf Seiten, nicht in Form-XObjects."));
  if (!AElement || AElement->IsRoot()) throw EpdfError(QStringLiteral("BeginTag braucht ein Strukturelement."));
  FTagTree = AElement->Tree();
  const int32_t mcid = FTagTree->NextMcid(FPage->Index(), 0);
  // Records the identifier in the tree, so the next NextMcid call returns a higher one. The
  // element is entered before anything is written, so an exception here leaves the content and
  // FTagDepth unchanged.
  AElement->AddContent(FPage->Index(), mcid, 0, -1);
  FBuilder->Append(PdfAsciiBytes(QStringLiteral("/") + PdfEscapeName(AElement->StructType()) + QStringLiteral(" <</MCID ") +
                                 QString::number(mcid) + QStringLiteral(">> BDC\n")));
  ++FTagDepth;
}

// Artifacts get no marked-content identifier and no place in the structure tree, but share
// FTagDepth with tags, so EndTag closes whichever was opened last.
void TpdfCanvas::BeginArtifact(const QString& AType)
{
  if (AType.isEmpty())
    FBuilder->BeginMarked(QStringLiteral("Artifact"));
  else
    FBuilder->Append(PdfAsciiBytes(QStringLiteral("/Artifact <</Type /") + PdfEscapeName(AType) + QStringLiteral(">> BDC\n")));
  ++FTagDepth;
}

void TpdfCanvas::EndTag()
{
  if (FTagDepth == 0) throw EpdfError(QStringLiteral("EndTag ohne BeginTag."));
  FBuilder->EndMarked();
  --FTagDepth;
}

void TpdfCanvas::EndArtifact() { EndTag(); }

// ------------------------------------------------------------------------------ finishing

void TpdfCanvas::Finish()
{
  // Both checks come before any change, so after an exception the drawn content is still there and
  // open tags can be closed.
  if (!FPage) throw EpdfError(QStringLiteral("Zeichenfläche ohne Seite: FinishForm verwenden."));
  if (FTagDepth > 0) throw EpdfError(QStringLiteral("BeginTag/BeginArtifact ohne EndTag/EndArtifact."));
  // Closes the state level opened by the constructor, or by the previous Finish.
  FBuilder->RestoreState();
  WriteResources(FPage->ResourcesForWrite());
  FPage->AddContent(FBuilder->Data(), false);
  // Starts afresh with a new outer state level, so the canvas can go on drawing and a later Finish
  // adds only the new content.
  FBuilder->Clear();
  FBuilder->SaveState();
  // Has to follow AddContent: marked content the tree cached before would lack the tags just
  // written to the page.
  if (FTagTree) FTagTree->InvalidateContent(FPage->Index());
}

// The canvas can be used for another form afterwards, with the same box and new resources. Only a
// canvas made for a form has FFormResources, so a page canvas is refused.
int32_t TpdfCanvas::FinishForm()
{
  if (!FFormResources) throw EpdfError(QStringLiteral("FinishForm nur für Form-Zeichenflächen."));
  FBuilder->RestoreState();
  WriteResources(FFormResources.get());
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* d = stream->Dict();
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  d->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({FFormBBox.Left, FFormBBox.Bottom, FFormBBox.Right, FFormBBox.Top}));
  // Ownership of the dictionary passes to the stream, so WriteResources must have filled it before
  // and a new one is needed after.
  d->Put(QStringLiteral("Resources"), std::move(FFormResources));
  // Takes the content out of the builder, so it must come before the Clear below.
  PdfSetStreamData(stream.get(), FBuilder->Data(), true);
  FFormResources = std::make_unique<TpdfDict>();
  // Opacity states live only in the resources just handed over; fonts and images are listed
  // again from their names, states must be entered again when used.
  FGStates.clear();
  FBuilder->Clear();
  FBuilder->SaveState();
  return FDocument->AddObject(std::move(stream));
}
