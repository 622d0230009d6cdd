#pragma once
// The flow document: page size, margins, an optional title and a flat list of blocks
// (paragraphs, tables, page breaks, rules) that importers build and the typesetter sets.
// All lengths are points; a colour is {r, g, b} in 0..1, fewer entries mean none.
//
// Ownership: the document owns its blocks, a table its rows and cells, a cell its blocks.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

enum TpdfFlowBlockKind { fbParagraph, fbTable, fbPageBreak, fbRule };
enum TpdfFlowAlign { faLeft, faCenter, faRight, faJustify };
enum TpdfFlowRunKind { frText, frBreak, frTab, frImage };

struct TpdfFlowStyle {
  QString Font = QStringLiteral("Helvetica");
  double Size = 11;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  std::vector<double> Color;
  QString Link;
  bool Monospace = false;

  static TpdfFlowStyle Default() { return TpdfFlowStyle(); }
};

struct TpdfFlowRun {
  TpdfFlowRunKind Kind = frText;
  QString Text;
  TpdfFlowStyle Style;
  QByteArray Image;
  double ImageWidth = 0;
  double ImageHeight = 0;
};

class TpdfFlowCell;

// Columns one table row may span in all; importers shrink spans past it, so a hostile span
// cannot make the typesetter allocate column widths without bound.
inline constexpr int kFlowMaxRowColumns = 16384;

class TpdfFlowBlock {
public:
  explicit TpdfFlowBlock(TpdfFlowBlockKind AKind);
  ~TpdfFlowBlock();
  TpdfFlowBlock(const TpdfFlowBlock&) = delete;
  TpdfFlowBlock& operator=(const TpdfFlowBlock&) = delete;

  // Appends a text run with a copy of the style; an empty text adds nothing.
  void AddText(const QString& AText, const TpdfFlowStyle& AStyle);
  // Only blank text runs and no list label.
  bool IsEmpty() const;

  TpdfFlowBlockKind Kind;
  std::vector<TpdfFlowRun> Runs;
  TpdfFlowAlign Align = faLeft;
  double SpaceBefore = 0;
  double SpaceAfter = 0;
  double IndentLeft = 0;
  double IndentRight = 0;
  double FirstLine = 0;
  double LineSpacing = 1.15;
  QString ListLabel;
  double ListHanging = 18;
  int HeadingLevel = 0;
  bool NoWrap = false;
  std::vector<double> Shading;
  // Tables only (null otherwise): rows of owned cells.
  std::unique_ptr<std::vector<std::vector<std::unique_ptr<TpdfFlowCell>>>> Rows;
  std::vector<double> ColumnWidths;
  bool Borders = false;
  double PageWidth = 0;
  double PageHeight = 0;
};

class TpdfFlowCell {
public:
  TpdfFlowCell() = default;
  // Nested tables are freed without recursion, so a hostile nesting depth cannot overflow.
  ~TpdfFlowCell();
  TpdfFlowCell(const TpdfFlowCell&) = delete;
  TpdfFlowCell& operator=(const TpdfFlowCell&) = delete;

  std::vector<std::unique_ptr<TpdfFlowBlock>> Blocks;
  int ColSpan = 1;
  double Width = 0;
  std::vector<double> Shading;
  bool IsHeader = false;
  int Borders = -1;  // -1 follow the table; else 1 left, 2 right, 4 top, 8 bottom
};

class TpdfFlowDocument {
public:
  TpdfFlowDocument() = default;
  TpdfFlowDocument(const TpdfFlowDocument&) = delete;
  TpdfFlowDocument& operator=(const TpdfFlowDocument&) = delete;

  // A new paragraph appended to Blocks (owned by the document).
  TpdfFlowBlock* AddParagraph();

  std::vector<std::unique_ptr<TpdfFlowBlock>> Blocks;
  double PageWidth = 595.28;
  double PageHeight = 841.89;
  double MarginLeft = 70.87;
  double MarginRight = 70.87;
  double MarginTop = 70.87;
  double MarginBottom = 56.69;
  QString Title;
};
