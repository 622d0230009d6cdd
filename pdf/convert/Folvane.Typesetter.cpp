/*
 * Turns flow blocks into positioned text, lines, boxes and pictures. A paragraph passes through
 * BuildPieces, which cuts its runs into measured words, BreakLines, which groups these into lines,
 * and DrawLine, which places them; LayoutParagraph ties the three together and serves for
 * measuring as well as drawing. Tables measure their cells first and then draw them with the same
 * code, calling themselves for nested tables. FY is the shared cursor, counted downwards from the
 * page's top; FCanvas and FPageIndex name the page being drawn on, and NewPage sets all three.
 */
#include "pdf/convert/Folvane.Typesetter.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>
#include <cmath>

namespace {

// An empty list stands for no colour; three components are needed before any is read.
bool HasColor(const std::vector<double>& AColor) { return AColor.size() > 2; }

}  // namespace

TSetter::TSetter(TpdfFlowDocument* AFlow, TpdfDocument* ADocument)
    : FDoc(ADocument), FFlow(AFlow), FFonts(new TpdfWriterFonts()) {
  FAnnot = std::make_unique<TpdfAnnotator>(FDoc, FFonts);
  FPageW = FFlow->PageWidth;
  FPageH = FFlow->PageHeight;
}

// The annotator and canvas were built on FFonts, so they go first. Left to the automatic member
// cleanup, they would outlive the font set deleted here.
TSetter::~TSetter() {
  FAnnot.reset();
  FOwnCanvas.reset();
  if (FOwnFonts) delete FFonts;
}

// The annotator and the cached font pointers depend on the old set and are dropped before it is
// deleted. The new set stays the caller's, so the destructor leaves it alone.
void TSetter::UseFonts(TpdfWriterFonts* AFonts) {
  FAnnot.reset();
  FFontCache.clear();
  if (FOwnFonts) delete FFonts;
  FFonts = AFonts;
  FOwnFonts = false;
  FAnnot = std::make_unique<TpdfAnnotator>(FDoc, FFonts);
}

// The canvas stays the caller's: EndPage forgets it without finishing it. APageHeight matters
// because PageY measures from it, and FY is left as it was.
void TSetter::SetTarget(TpdfCanvas* ACanvas, int APageIndex, double APageHeight) {
  FCanvas = ACanvas;
  FPageIndex = APageIndex;
  FPageH = APageHeight;
}

void TSetter::FreeAnnotator() { FAnnot.reset(); }

TpdfWriterFont* TSetter::FontFor(const TpdfFlowStyle& AStyle) {
  QString family = AStyle.Monospace ? QStringLiteral("Courier New") : AStyle.Font;
  if (family.isEmpty()) family = QStringLiteral("Helvetica");
  // Bold Courier New gets the key "Courier New#10", so each cut of a family has its own entry.
  const QString key = family + QLatin1Char('#') + QLatin1Char(AStyle.Bold ? '1' : '0') +
                      QLatin1Char(AStyle.Italic ? '1' : '0');
  if (TpdfWriterFont* f = FFontCache.value(key)) return f;
  TpdfWriterFont* f = nullptr;
  try {
    f = FFonts->System(family, AStyle.Bold, AStyle.Italic);
  } catch (...) {
    // The substitute is cached under the name asked for, so a missing font is looked up just once.
    // If Helvetica fails too, the error reaches the caller.
    f = FFonts->System(QStringLiteral("Helvetica"), AStyle.Bold, AStyle.Italic);
  }
  FFontCache.insert(key, f);
  return f;
}

void TSetter::EndPage() {
  if (FOwnCanvas) {
    FOwnCanvas->Finish();
    FOwnCanvas.reset();
  }
  FCanvas = nullptr;
}

// Closes the current page first, then appends one of the present FPageW and FPageH. Callers that
// keep their own y must read FY again afterwards.
void TSetter::NewPage() {
  EndPage();
  TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, FPageW, FPageH));
  FPageIndex = FDoc->PageCount() - 1;
  FOwnCanvas = std::make_unique<TpdfCanvas>(FFonts, page);
  FCanvas = FOwnCanvas.get();
  FY = FFlow->MarginTop;
}

void TSetter::FillBox(double AX, double ATop, double AWidth, double AHeight, const std::vector<double>& AColor,
                      bool ABorder) {
  if (!FCanvas) return;
  // The lower edge in PDF space comes from the larger downward position: on a page 842 high, a box
  // at 100 with height 20 spans 722 to 742.
  const TpdfRect r = TpdfRect::Create(AX, PageY(ATop + AHeight), AX + AWidth, PageY(ATop));
  if (HasColor(AColor)) {
    FCanvas->SetFillColor(AColor[0], AColor[1], AColor[2]);
    FCanvas->Rectangle(r, true, false);
  }
  if (ABorder) {
    FCanvas->SetStrokeColor(0.4, 0.4, 0.4);
    FCanvas->SetLineWidth(0.5);
    FCanvas->Rectangle(r, false, true);
  }
}

// Cuts the runs into pieces that BreakLines can't split further. A space is no piece of its own
// but a mark on the word before it, even when that word ends the previous run. Two adjoining runs
// without a space between them become separate pieces, so a line may break there.
std::vector<TSetter::TPiece> TSetter::BuildPieces(const TpdfFlowBlock& ABlock) {
  std::vector<TPiece> out;
  for (const TpdfFlowRun& run : ABlock.Runs) {
    if (run.Kind == frBreak) {
      TPiece p;
      p.Kind = frBreak;
      p.Style = run.Style;
      p.Font = FontFor(run.Style);
      p.Ascent = p.Font->Ascent(run.Style.Size);
      // Forced negative whichever sign the font reports, since line heights are computed as Ascent
      // - Descent.
      p.Descent = -std::abs(p.Font->Descent(run.Style.Size));
      out.push_back(std::move(p));
      continue;
    }
    if (run.Kind == frImage) {
      TPiece p;
      p.Kind = frImage;
      p.Style = run.Style;
      p.Image = run.Image;
      p.ImgW = run.ImageWidth;
      p.ImgH = run.ImageHeight;
      if (p.ImgW <= 0 || p.ImgH <= 0) {
        // A picture of unknown size that cannot be read is left out rather than ending the job.
        try {
          const TpdfImage img = PdfLoadImage(run.Image);
          // Pixels are taken as 96 to the inch: 400 pixels become 300 points. If just one measure
          // is missing, both are replaced.
          p.ImgW = img.Width * 0.75;
          p.ImgH = img.Height * 0.75;
        } catch (const EpdfError&) {
          continue;
        }
      }
      p.Width = p.ImgW;
      // The whole picture stands on the baseline, so its height counts as ascent and its descent
      // stays 0.
      p.Ascent = p.ImgH;
      out.push_back(std::move(p));
      continue;
    }
    TpdfWriterFont* font = FontFor(run.Style);
    const double size = run.Style.Size;
    const QString text = run.Kind == frTab ? QStringLiteral("\t") : run.Text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar c = text.at(i);
      if (c == QLatin1Char('\t')) {
        TPiece p;
        p.Kind = frTab;
        p.Style = run.Style;
        p.Font = font;
        // A tab is a fixed gap without tab stops: 24 points at size 10, 28 at size 14.
        p.Width = std::max(2 * size, 24.0);
        p.Ascent = font->Ascent(size);
        p.Descent = -std::abs(font->Descent(size));
        out.push_back(std::move(p));
        ++i;
      } else if (c == QLatin1Char(' ')) {
        // Several spaces in a row set the same mark and so count as one. Spaces at the start, or
        // after a tab, picture or break, are dropped.
        if (!out.empty() && out.back().Kind == frText) {
          out.back().Space = true;
          out.back().SpaceWidth = font->TextWidth(QStringLiteral(" "), size);
        }
        ++i;
      } else {
        qsizetype e = i;
        while (e < n && text.at(e) != QLatin1Char(' ') && text.at(e) != QLatin1Char('\t')) ++e;
        TPiece p;
        p.Kind = frText;
        p.Text = text.mid(i, e - i);
        p.Style = run.Style;
        p.Font = font;
        p.Width = font->TextWidth(p.Text, size);
        p.Ascent = font->Ascent(size);
        p.Descent = -std::abs(font->Descent(size));
        p.LineH = font->LineHeight(size);
        out.push_back(std::move(p));
        i = e;
      }
    }
  }
  return out;
}

// Fills lines greedily. First and Last are indexes into APieces, and Last below First marks an
// empty line. AFirstIndent narrows just the first line; start() restores the full width.
std::vector<TSetter::TLine> TSetter::BreakLines(const std::vector<TPiece>& APieces, double AMaxWidth,
                                                double AFirstIndent) {
  std::vector<TLine> lines;
  TLine cur;
  double running = 0;
  double avail = AMaxWidth - AFirstIndent;
  auto close = [&](bool ALast) {
    // A paragraph that ends in a break gets an empty last line this way; LayoutParagraph gives it
    // a height.
    if (cur.Last >= cur.First || (ALast && !APieces.empty())) {
      cur.EndsParagraph = ALast;
      lines.push_back(cur);
    }
  };
  auto start = [&](int AFirst) {
    cur = TLine();
    cur.First = AFirst;
    cur.Last = AFirst - 1;
    running = 0;
    avail = AMaxWidth;
  };
  for (int i = 0; i < int(APieces.size()); ++i) {
    const TPiece& p = APieces[size_t(i)];
    if (p.Kind == frBreak) {
      // The break belongs to no line's range, but its font still counts towards the height of the
      // line it ends.
      cur.Ascent = std::max(cur.Ascent, p.Ascent);
      cur.Descent = std::min(cur.Descent, p.Descent);
      close(false);
      start(i + 1);
      continue;
    }
    // A line must hold something before it may wrap, so a piece wider than the line gets one to
    // itself. With 100 available, a word of 60 plus a space of 5 leaves no room for one of 40.
    if (cur.Last >= cur.First && running + p.Width > avail) {
      close(false);
      start(i);
    }
    // Taken before the space is added, so a trailing space never counts in the width used for
    // alignment.
    cur.Width = running + p.Width;
    running += p.Width;
    if (p.Space) {
      running += p.SpaceWidth;
      ++cur.Spaces;
    }
    cur.Last = i;
    cur.Ascent = std::max(cur.Ascent, p.Ascent);
    cur.Descent = std::min(cur.Descent, p.Descent);
    cur.LineH = std::max(cur.LineH, p.LineH);
  }
  close(true);
  if (!lines.empty()) lines.back().EndsParagraph = true;
  return lines;
}

// Returns the height including the space before and after. With ADraw false nothing is drawn and
// FY stays put, which is how cells are measured. When paginating, lines may land on new pages, so
// the result is no longer a plain height and callers go by FY instead.
double TSetter::LayoutParagraph(const TpdfFlowBlock& ABlock, double AX, double AWidth, double ATop, bool ADraw,
                                bool APaginate) {
  const std::vector<TPiece> pieces = BuildPieces(ABlock);
  TpdfFlowStyle paraStyle = TpdfFlowStyle::Default();
  if (!ABlock.Runs.empty()) paraStyle.Size = ABlock.Runs.front().Style.Size;
  // Practically endless, so that only explicit breaks end a line.
  const double maxW = ABlock.NoWrap ? 1e9 : AWidth - ABlock.IndentLeft - ABlock.IndentRight;
  const std::vector<TLine> lines = BreakLines(pieces, maxW, ABlock.FirstLine);
  double y = ATop + ABlock.SpaceBefore;
  TpdfWriterFont* defFont = FontFor(TpdfFlowStyle::Default());
  if (lines.empty())
    return ABlock.SpaceBefore + defFont->LineHeight(paraStyle.Size) * ABlock.LineSpacing + ABlock.SpaceAfter;
  if (ADraw && HasColor(ABlock.Shading)) {
    // Measures the same paragraph without drawing, which also ends the recursion after one step.
    // The box has to be painted before the text it lies behind.
    const double h = LayoutParagraph(ABlock, 0, AWidth, 0, false, false) - ABlock.SpaceBefore - ABlock.SpaceAfter;
    FillBox(AX + ABlock.IndentLeft - 2, y, AWidth - ABlock.IndentLeft - ABlock.IndentRight + 4, h, ABlock.Shading,
            false);
  }
  const bool paginate = ADraw && APaginate;
  for (size_t n = 0; n < lines.size(); ++n) {
    TLine line = lines[n];
    // Empty lines carry no font measures, so the default font at the paragraph's size stands in.
    if (line.Ascent == 0) {
      line.Ascent = defFont->Ascent(paraStyle.Size);
      line.Descent = -std::abs(defFont->Descent(paraStyle.Size));
    }
    const double h = std::max(line.LineH, line.Ascent - line.Descent) * ABlock.LineSpacing;
    // The last test keeps a line already at the top of a page where it is; moving one too tall for
    // any page would just leave an empty page behind.
    if (paginate && y + h > FPageH - FFlow->MarginBottom && y > FFlow->MarginTop + 1) {
      NewPage();
      y = FY;
    }
    // Extra leading is split evenly above and below: with ascent 9, descent -3 and h 16, the
    // baseline lies at y + 11.
    const double baseline = y + line.Ascent + (h - (line.Ascent - line.Descent)) / 2;
    if (ADraw && FCanvas) DrawLine(pieces, line, int(n), ABlock, AX, AWidth, baseline);
    y += h;
  }
  if (paginate) FY = y + ABlock.SpaceAfter;
  return y + ABlock.SpaceAfter - ATop;
}

void TSetter::DrawLine(const std::vector<TPiece>& APieces, const TLine& ALine, int AIndex,
                       const TpdfFlowBlock& ABlock, double AX, double AWidth, double ABaseline) {
  const double indent = ABlock.IndentLeft + (AIndex == 0 ? ABlock.FirstLine : 0);
  const double avail = AWidth - indent - ABlock.IndentRight;
  double x = AX + indent;
  if (ABlock.Align == faCenter)
    x += (avail - ALine.Width) / 2;
  else if (ABlock.Align == faRight)
    x += avail - ALine.Width;
  double extra = 0;
  if (ABlock.Align == faJustify && !ALine.EndsParagraph && ALine.Spaces > 0) {
    const bool lastHasSpace = ALine.Last >= ALine.First && APieces[size_t(ALine.Last)].Space;
    // The space after the last word isn't stretched. With 30 points to spare and four marked
    // spaces, the last one trailing, three gaps get 10 each. The lower bound of 1 avoids dividing
    // by zero when the sole space is the trailing one.
    const int gaps = std::max(1, ALine.Spaces - (lastHasSpace ? 1 : 0));
    extra = std::max(0.0, (avail - ALine.Width) / gaps);
  }
  const double by = PageY(ABaseline);
  if (AIndex == 0 && !ABlock.ListLabel.isEmpty() && ALine.Last >= ALine.First) {
    const TPiece& first = APieces[size_t(ALine.First)];
    // Pictures carry no font, so a line that starts with one looks it up for the label.
    TpdfWriterFont* f = first.Font ? first.Font : FontFor(first.Style);
    const double size = first.Style.Size;
    const double w = f->TextWidth(ABlock.ListLabel + QLatin1Char(' '), size);
    FCanvas->SetFillColor(0, 0, 0);
    FCanvas->SetFont(f, size);
    // The label hangs left of the indent by ListHanging, or by its own width if that is larger. At
    // indent 36 and hanging 18, a label 25 wide starts at 11 instead of 18, so it doesn't run into
    // the indent.
    FCanvas->Text(AX + ABlock.IndentLeft - std::max(ABlock.ListHanging, w), by, ABlock.ListLabel);
  }
  for (int i = ALine.First; i <= ALine.Last; ++i) {
    const TPiece& p = APieces[size_t(i)];
    const bool last = i == ALine.Last;
    if (p.Kind == frText) {
      const std::vector<double>& col = p.Style.Color;
      const double r = HasColor(col) ? col[0] : 0, g = HasColor(col) ? col[1] : 0, b = HasColor(col) ? col[2] : 0;
      const double size = p.Style.Size;
      FCanvas->SetFillColor(r, g, b);
      FCanvas->SetFont(p.Font, size);
      FCanvas->Text(x, by, p.Text);
      if (p.Style.Underline || p.Style.Strike || !p.Style.Link.isEmpty()) {
        FCanvas->SetStrokeColor(r, g, b);
        FCanvas->SetLineWidth(std::max(0.5, size / 16));
      }
      if (p.Style.Underline) {
        // The underline runs on through the gap to the next piece, stretched or not, so that
        // underlined words join up.
        const double len = p.Width + (p.Space && !last ? p.SpaceWidth + extra : 0);
        FCanvas->Line(x, by - 0.12 * size, x + len, by - 0.12 * size);
      }
      if (p.Style.Strike) FCanvas->Line(x, by + 0.3 * size, x + p.Width, by + 0.3 * size);
      if (!p.Style.Link.isEmpty() && FAnnot)
        FAnnot->AddLink(FPageIndex, TpdfRect::Create(x, by + p.Descent, x + p.Width, by + p.Ascent), p.Style.Link);
    } else if (p.Kind == frImage) {
      // A picture with a given size is first decoded here. If that fails, x still advances and its
      // place stays blank.
      try {
        FCanvas->Image(PdfLoadImage(p.Image), TpdfRect::Create(x, by, x + p.ImgW, by + p.ImgH));
      } catch (const EpdfError&) {
      }
    }
    x += p.Width;
    if (p.Space && !last) x += p.SpaceWidth + extra;
  }
}

double TSetter::CellHeight(const TpdfFlowCell& ACell, double AWidth, int ADepth) {
  // The 6 is 3 points of padding above and below, the 8 is 4 on either side. DrawCellContent uses
  // the same insets; change them together, or text will wrap differently from how it was measured.
  double h = 6;
  for (const auto& b : ACell.Blocks) h += BlockHeight(*b, AWidth - 8, ADepth);
  return h;
}

double TSetter::BlockHeight(const TpdfFlowBlock& ABlock, double AWidth, int ADepth) {
  switch (ABlock.Kind) {
    case fbParagraph:
      return LayoutParagraph(ABlock, 0, AWidth, 0, false, false);
    case fbRule:
      return 12;
    case fbPageBreak:
      return 0;
    case fbTable: {
      // LayoutTable has the same limit, so a table too deep to be drawn takes no room either.
      if (ADepth >= kFlowMaxTableDepth || !ABlock.Rows) return 0;
      double total = 0;
      for (const auto& row : *ABlock.Rows) {
        double rh = 0;
        const double share = AWidth / double(std::max<size_t>(1, row.size()));
        for (const auto& cell : row)
          rh = std::max(rh, CellHeight(*cell, cell->Width > 0 ? cell->Width : share, ADepth + 1));
        total += rh;
      }
      return total;
    }
  }
  return 0;
}

void TSetter::DrawCellContent(const TpdfFlowCell& ACell, double ALeft, double AWidth, double ATop, int ADepth) {
  double y = ATop + 3;
  for (const auto& b : ACell.Blocks) {
    if (b->Kind == fbParagraph) {
      y += LayoutParagraph(*b, ALeft + 4, AWidth - 8, y, true, false);
    } else if (b->Kind == fbTable) {
      // Nested tables are drawn inside the cell, at the cell's inner width.
      const double saved = FY;
      FY = y;
      LayoutTable(*b, ALeft + 4, AWidth - 8, false, ADepth + 1);
      y = FY;
      FY = saved;
    }
  }
}

void TSetter::LayoutTable(const TpdfFlowBlock& ABlock, double AX, double AWidth, bool APaginate, int ADepth) {
  if (!ABlock.Rows || ADepth >= kFlowMaxTableDepth) return;
  int cols = 0;
  for (const auto& row : *ABlock.Rows) {
    int s = 0;
    for (const auto& cell : row) s += std::max(1, cell->ColSpan);
    // The widest row, counted in spans, sets the number of columns.
    cols = std::max(cols, s);
  }
  if (cols == 0) return;
  std::vector<double> widths;
  // Given widths count only if there is one for each column; otherwise the columns share the width
  // equally. Widths that are too large are scaled down, 300 and 300 in 400 becoming 200 each, but
  // narrow ones aren't stretched.
  if (int(ABlock.ColumnWidths.size()) == cols)
    widths = ABlock.ColumnWidths;
  else
    widths.assign(size_t(cols), AWidth / cols);
  double sum = 0;
  for (double w : widths) sum += w;
  if (sum > AWidth && sum > 0)
    for (double& w : widths) w *= AWidth / sum;

  for (const auto& row : *ABlock.Rows) {
    std::vector<double> cellW;
    int col = 0;
    for (const auto& cell : row) {
      // A span reaching past the last column is cut there, which keeps the index into widths
      // valid.
      const int last = std::min(cols - 1, col + std::max(1, cell->ColSpan) - 1);
      double w = 0;
      for (int c = col; c <= last; ++c) w += widths[size_t(c)];
      cellW.push_back(w);
      col = last + 1;
    }
    double rh = 0;
    for (size_t c = 0; c < row.size(); ++c) rh = std::max(rh, CellHeight(*row[c], cellW[c], ADepth + 1));
    const double area = FPageH - FFlow->MarginBottom - FFlow->MarginTop;
    // Moves a row that doesn't fit to the next page as a whole, unless it already starts at the
    // top.
    if (APaginate && FY + rh > FPageH - FFlow->MarginBottom && FY > FFlow->MarginTop + 1) NewPage();
    if (APaginate && rh > area) {
      // A row taller than a whole page would run off the sheet: its cells are set one after
      // the other, line by line across as many pages as they need.
      double x = AX;
      for (size_t c = 0; c < row.size(); ++c) {
        for (const auto& b : row[c]->Blocks)
          if (b->Kind == fbParagraph)
            LayoutParagraph(*b, x + 4, cellW[c] - 8, FY, true, true);
          else if (b->Kind == fbTable)
            LayoutTable(*b, x + 4, cellW[c] - 8, true, ADepth + 1);
        x += cellW[c];
      }
      // FY was moved by the paginating calls themselves, so the row height must not be added
      // again.
      continue;
    }
    double x = AX;
    for (size_t c = 0; c < row.size(); ++c) {
      const TpdfFlowCell& cell = *row[c];
      const double w = cellW[c];
      // A negative Borders value takes the table's own setting, drawn as a grey frame; 0 means no
      // border. Positive values are bits for single sides: 5 draws left and top.
      FillBox(x, FY, w, rh, cell.Shading, cell.Borders < 0 && ABlock.Borders);
      if (cell.Borders > 0 && FCanvas) {
        FCanvas->SetStrokeColor(0, 0, 0);
        FCanvas->SetLineWidth(0.5);
        const double top = PageY(FY), bottom = PageY(FY + rh);
        if (cell.Borders & 1) FCanvas->Line(x, bottom, x, top);
        if (cell.Borders & 2) FCanvas->Line(x + w, bottom, x + w, top);
        if (cell.Borders & 4) FCanvas->Line(x, top, x + w, top);
        if (cell.Borders & 8) FCanvas->Line(x, bottom, x + w, bottom);
      }
      // ADepth goes in unchanged because DrawCellContent adds the one itself, while CellHeight
      // above is given ADepth + 1.
      DrawCellContent(cell, x, w, FY, ADepth);
      x += w;
    }
    FY += rh;
  }
  FY += 6;
}

void TSetter::Run() {
  // Read again because SetTarget may have changed the page height since construction.
  FPageW = FFlow->PageWidth;
  FPageH = FFlow->PageHeight;
  NewPage();
  double content = FPageW - FFlow->MarginLeft - FFlow->MarginRight;
  for (const auto& b : FFlow->Blocks) {
    switch (b->Kind) {
      case fbParagraph:
        LayoutParagraph(*b, FFlow->MarginLeft, content, FY, true, true);
        break;
      case fbTable:
        LayoutTable(*b, FFlow->MarginLeft, content);
        break;
      case fbPageBreak:
        // The new size holds for all following pages until another break changes it, and it must
        // be set before NewPage uses it.
        if (b->PageWidth > 0 && b->PageHeight > 0) {
          FPageW = b->PageWidth;
          FPageH = b->PageHeight;
          content = FPageW - FFlow->MarginLeft - FFlow->MarginRight;
        }
        NewPage();
        break;
      case fbRule:
        FCanvas->SetStrokeColor(0.6, 0.6, 0.6);
        FCanvas->SetLineWidth(0.75);
        FCanvas->Line(FFlow->MarginLeft, PageY(FY + 6), FFlow->MarginLeft + content, PageY(FY + 6));
        FY += 12;
        break;
    }
  }
  // The order matters: the last canvas and the annotator both work with the font set, so it is
  // finished after them.
  EndPage();
  FAnnot.reset();
  FFonts->Finish();
  if (!FFlow->Title.isEmpty()) {
    TpdfMetadata meta;
    // Loaded before the title is set, so that the other fields are saved with the values they had.
    meta.Load(*FDoc);
    meta.Title = FFlow->Title;
    meta.Save(*FDoc, true);
  }
}

void PdfFlowToDocument(TpdfFlowDocument& AFlow, TpdfDocument& ADocument) {
  TSetter setter(&AFlow, &ADocument);
  setter.Run();
}
