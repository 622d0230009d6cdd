#pragma once
// The typesetter: sets a flow document into new pages of a PDF document (embedded fonts,
// link annotations, the title into the metadata), and lays out single paragraphs for the frame
// setter. Positions run downwards from the top edge of the page; PageY turns them into PDF
// user space.
//
// Ownership: the setter borrows the flow and the document; it owns its font set (unless the
// frame setter lends one), the font cache and the annotator.
// Errors: font and document errors propagate (EpdfError). Pictures that cannot be decoded are
// left out.
// Threads: one thread at a time.

#include "pdf/convert/Folvane.Flow.h"

#include <QHash>

#include <memory>
#include <vector>

class TpdfAnnotator;
class TpdfCanvas;
class TpdfDocument;
class TpdfPage;
class TpdfWriterFont;
class TpdfWriterFonts;

// Tables nested deeper than this inside cells are left out (measured as 0, not drawn).
inline constexpr int kFlowMaxTableDepth = 32;

class TSetter {
public:
  struct TPiece {
    TpdfFlowRunKind Kind = frText;
    QString Text;
    bool Space = false;
    TpdfFlowStyle Style;
    TpdfWriterFont* Font = nullptr;
    double Width = 0, SpaceWidth = 0, Ascent = 0, Descent = 0, LineH = 0;
    QByteArray Image;
    double ImgW = 0, ImgH = 0;
  };
  struct TLine {
    int First = 0, Last = -1;
    double Width = 0, Ascent = 0, Descent = 0, LineH = 0;
    int Spaces = 0;
    bool EndsParagraph = false;
  };

  TSetter(TpdfFlowDocument* AFlow, TpdfDocument* ADocument);
  ~TSetter();
  TSetter(const TSetter&) = delete;
  TSetter& operator=(const TSetter&) = delete;

  // Sets the whole flow onto pages appended to the document; once per setter.
  void Run();

  TpdfWriterFont* FontFor(const TpdfFlowStyle& AStyle);
  double PageY(double AY) const { return FPageH - AY; }
  void NewPage();
  void EndPage();
  void FillBox(double AX, double ATop, double AWidth, double AHeight, const std::vector<double>& AColor, bool ABorder);
  std::vector<TPiece> BuildPieces(const TpdfFlowBlock& ABlock);
  std::vector<TLine> BreakLines(const std::vector<TPiece>& APieces, double AMaxWidth, double AFirstIndent);
  double LayoutParagraph(const TpdfFlowBlock& ABlock, double AX, double AWidth, double ATop, bool ADraw, bool APaginate);
  double BlockHeight(const TpdfFlowBlock& ABlock, double AWidth, int ADepth = 0);
  double CellHeight(const TpdfFlowCell& ACell, double AWidth, int ADepth = 0);
  // Draws a table at FY and moves FY below it; APaginate false draws it in place (inside a cell).
  void LayoutTable(const TpdfFlowBlock& ABlock, double AX, double AWidth, bool APaginate = true, int ADepth = 0);

  // Frame-setter access: borrowed fonts, the caller's canvas and page.
  void UseFonts(TpdfWriterFonts* AFonts);
  void SetTarget(TpdfCanvas* ACanvas, int APageIndex, double APageHeight);
  void FreeAnnotator();
  double Y() const { return FY; }
  int PageIndex() const { return FPageIndex; }

private:
  void DrawLine(const std::vector<TPiece>& APieces, const TLine& ALine, int AIndex, const TpdfFlowBlock& ABlock,
                double AX, double AWidth, double ABaseline);
  void DrawCellContent(const TpdfFlowCell& ACell, double ALeft, double AWidth, double ATop, int ADepth);

  TpdfDocument* FDoc;
  TpdfFlowDocument* FFlow;
  TpdfWriterFonts* FFonts;
  QHash<QString, TpdfWriterFont*> FFontCache;
  std::unique_ptr<TpdfAnnotator> FAnnot;
  std::unique_ptr<TpdfCanvas> FOwnCanvas;
  TpdfCanvas* FCanvas = nullptr;
  double FY = 0;
  int FPageIndex = -1;
  double FPageW = 0;
  double FPageH = 0;
  bool FOwnFonts = true;
};

// Appends the flow's pages to the document (after its existing pages).
void PdfFlowToDocument(TpdfFlowDocument& AFlow, TpdfDocument& ADocument);
