#pragma once
// The page analysis behind automatic tagging and the page layout: a content scan into operator
// records, text runs chained into lines, ruled tables, painted list markers and figures, reading
// order and blocks, and the classification of blocks into headings, list items and artifacts.
//
// Ownership: the tagger borrows the document and owns its page records; a page record owns its
// lines, blocks, tables and cell lines; blocks and tables point at lines they do not own.
//
// Errors: errors of the document layer and the content parser pass through. Table detection and
// the list-marker search stop at a work budget and leave a German note in Result().Notes; so
// does the content scan of a page past PdfLayoutMaxOps operators, which analyses only those.
//
// Threads: one thread at a time per tagger and document.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/text/Folvane.Cmyk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TpdfDocument;
class TpdfPage;
class TpdfStructElement;
class TpdfTextExtractor;

struct TpdfAutoTagOptions {
  QString Lang;
  QString Title;
  bool PdfA = true;
  static TpdfAutoTagOptions Default() { return TpdfAutoTagOptions(); }
};

struct TpdfAutoTagResult {
  bool Tagged = false;
  int32_t Paragraphs = 0;
  int32_t Headings = 0;
  int32_t Lists = 0;
  int32_t Figures = 0;
  int32_t Tables = 0;
  int32_t Links = 0;
  int32_t Annotations = 0;
  int32_t Artifacts = 0;
  QStringList Notes;
};

// Crossing and separator tests one page's table detection may make before it gives up.
constexpr int64_t PdfTableWorkBudget = 20'000'000;
// Candidate tests of one page's list-marker search before it gives up.
constexpr int64_t PdfMarkerWorkBudget = 20'000'000;
// Content operators of one page that the analysis reads; the rest of the page is left out
// (and automatic tagging refuses the page, since it would rewrite the content from them).
constexpr int32_t PdfLayoutMaxOps = 500'000;

namespace fvtag {

// The empty box: not valid until a point is added.
TpdfRect EmptyBox();
bool BoxValid(const TpdfRect& R);
void BoxExtend(TpdfRect& R, double X, double Y);
TpdfRect BoxUnion(const TpdfRect& A, const TpdfRect& B);

enum TOpKind { okOther, okText, okPaint, okImage, okForm, okShade };

struct TOpInfo {
  int32_t OpStart = 0;
  int32_t OpEnd = 0;
  TOpKind Kind = okOther;
  int32_t PathStart = -1;
  int32_t QDepth = 0;
  bool InBT = false;
  int32_t McDepth = 0;
  bool InArtifact = false;
  bool Structural = false;
  TpdfRect Box;
  bool HasBox = false;
  QString Text;
  QString Name;
  TpdfMatrix CTM;
  TpdfRGB Fill;
  QString FontRes;
  double FontSize = 0;
};

struct TLine {
  std::vector<int32_t> Ops;
  TpdfRect Box = EmptyBox();
  QString Text;
  double Size = 0;
  bool Bold = false;
  bool Figure = false;
  int32_t Block = -1;
  int32_t MarkOp = -1;
  int32_t Table = -1;
  double Height() const { return std::max(1.0, Box.Top - Box.Bottom); }
};

enum TBlockKind { bkP, bkH, bkListItem, bkFigure, bkArtifact, bkTable, bkCell };

struct TBlock {
  std::vector<TLine*> Lines;
  TBlockKind Kind = bkP;
  int32_t Level = 0;
  TpdfRect Box = EmptyBox();
  QString Text;
  double Size = 0;
  bool Bold = false;
  int32_t Zone = 0;
  TpdfStructElement* Elem = nullptr;
  int32_t MarkerOp = -1;
  int32_t Table = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t RowSpan = 0;
  int32_t ColSpan = 0;
  bool IsTH = false;
};

struct TTable {
  TpdfRect Box;
  int32_t Rows = 0;
  int32_t Cols = 0;
  bool HeadRow = false;
  std::vector<std::array<int32_t, 4>> Regions;  // row, column, row span, column span
  std::vector<std::vector<TLine*>> CellLines;
};

struct TPageInfo {
  int32_t Index = 0;
  QByteArray Data;
  std::vector<TOpInfo> Ops;
  std::vector<std::unique_ptr<TLine>> Lines;
  std::vector<std::unique_ptr<TBlock>> Blocks;
  bool Tagged = false;
  // The content had more than PdfLayoutMaxOps operators; Ops holds the first of them.
  bool Truncated = false;
  TpdfRect PageBox;
  std::vector<std::unique_ptr<TTable>> Tables;
  std::vector<std::unique_ptr<TLine>> CellLines;
  ~TPageInfo();
};

class TTagger {
public:
  TTagger(TpdfDocument* ADocument, const TpdfAutoTagOptions& AOptions);
  ~TTagger();
  TTagger(const TTagger&) = delete;
  TTagger& operator=(const TTagger&) = delete;

  // A new page record for page AIndex (crop box as page box), appended to Pages().
  TPageInfo* AddPage(int32_t AIndex);
  void ScanPage(TPageInfo* APage, TpdfPage* APdfPage);
  void BuildLines(TPageInfo* APage, TpdfPage* APdfPage, TpdfTextExtractor* AExtractor);
  void DetectTables(TPageInfo* APage);
  void BuildBlocks(TPageInfo* APage);
  void Classify();
  // Writes marked content and a new structure tree for all analysed pages.
  void WriteTags();
  // Analyses and tags the document; refusals are notes and leave the document unchanged.
  TpdfAutoTagResult Run();

  TpdfDocument* Document() const { return FDoc; }
  const std::vector<std::unique_ptr<TPageInfo>>& Pages() const { return FPages; }
  double BodySize() const { return FBodySize; }
  const std::map<QString, int32_t>& ZoneCount() const { return FZoneCount; }
  TpdfAutoTagResult& Result() { return FResult; }

private:
  void FindMarkers(TPageInfo* APage);
  void AddFigures(TPageInfo* APage);

  TpdfDocument* FDoc;
  TpdfAutoTagOptions FOptions;
  std::vector<std::unique_ptr<TPageInfo>> FPages;
  double FBodySize = 4;
  std::map<QString, int32_t> FZoneCount;
  TpdfAutoTagResult FResult;
};

bool IsBoldFontName(const QString& AName);
bool IsListLabel(const QString& AText, int32_t& ALength);
bool IsPageNumber(const QString& AText);
QString TextShape(const QString& AText);
// 0 body, 1 top margin zone, 2 bottom margin zone.
int32_t ZoneOf(const TLine& ALine, const TpdfRect& APageBox);
// Appends ALines to AOut in reading order.
void OrderLines(const std::vector<TLine*>& ALines, std::vector<TLine*>& AOut, int32_t ADepth);

}  // namespace fvtag

TpdfAutoTagResult PdfRunTagger(TpdfDocument& ADocument, const TpdfAutoTagOptions& AOptions);
// Adds the PDF/UA-1 identification (and ATitle when the packet has no title) to the XMP packet.
void PdfAddUAIdentification(TpdfDocument& ADocument, const QString& ATitle);
// Makes an untagged document accessible: PDF/A level A (optional), tags, language, title,
// marked flag, PDF/UA identification, tab order and annotation texts. Returns German log lines.
QStringList PdfAutoTag(TpdfDocument& ADocument, const TpdfAutoTagOptions& AOptions);
