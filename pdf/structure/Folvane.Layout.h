#pragma once
// The analysed layout of one page: its decoded content, one record per operator and the blocks
// (paragraphs, headings, list items, figures, table cells, header and footer artifacts, loose
// graphics) in reading order. A snapshot: it holds no reference to the document.
//
// Ownership: PdfAnalyzePageLayout returns a layout the caller owns.
// Errors: an index out of range, an unreadable page and malformed content raise the errors of
// the document and the content parser; no partial layout is returned.
// Threads: one thread at a time per document.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/text/Folvane.Cmyk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TpdfDocument;

enum TpdfLayoutKind { lkParagraph, lkHeading, lkListItem, lkFigure, lkTable, lkCell, lkArtifact, lkImage, lkPath, lkForm };

struct TpdfPageOp {
  QString Name;
  int32_t OpStart = 0;
  int32_t OpEnd = 0;
  int32_t PathStart = -1;
  bool InBT = false;
  int32_t QDepth = 0;
  TpdfMatrix CTM;
  TpdfRGB Fill;
  QString FontRes;
  double FontSize = 0;
  TpdfRect Box;
  bool HasBox = false;
  QString Text;
};

struct TpdfLayoutBlock {
  TpdfLayoutKind Kind = lkParagraph;
  int32_t Level = 0;
  TpdfRect Box;
  QString Text;
  double FontSize = 0;
  bool Bold = false;
  QString FontName;
  std::vector<int32_t> Ops;
  int32_t Table = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t RowSpan = 0;
  int32_t ColSpan = 0;
  bool IsHeader = false;
};

class TpdfPageLayout {
public:
  int32_t PageIndex = 0;
  QByteArray Data;
  std::vector<TpdfPageOp> Ops;
  std::vector<TpdfLayoutBlock> Blocks;
  // German notes of the analysis (a work budget that cut table or marker detection short).
  QStringList Notes;

  // Index of the block at P, -1 when none: text blocks win over graphics, smaller boxes over
  // larger ones; tables and artifacts are never hit.
  int32_t BlockAt(const TpdfPoint& P) const;
};

std::unique_ptr<TpdfPageLayout> PdfAnalyzePageLayout(TpdfDocument& ADocument, int32_t AIndex);
