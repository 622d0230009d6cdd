#pragma once
// Turns PDF pages into editable formats. The pages' layout analysis gives blocks; they become a
// flat list of export items (headings, paragraphs, list items, tables, pictures, page breaks)
// that the writers serialise: plain text, HTML, DOCX, XLSX. PPTX uses only the options and the
// region renderer.
//
// Errors: what the layout analysis, the page access or the renderer raise ends the export;
// nothing partial is returned. Threads: one thread at a time per document.

#include "pdf/core/Folvane.Geometry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TpdfDocument;

// A PNG of the page region ARect (page space, points; no width or height = whole page) at ADpi;
// empty when nothing could be rendered.
using TpdfExportRenderer = std::function<QByteArray(int APage, const TpdfRect& ARect, int ADpi)>;

struct TpdfExportOptions {
  std::vector<int32_t> Pages;  // zero-based, in this order; empty = every page
  bool Images = false;
  int32_t ImageDpi = 0;
  TpdfExportRenderer Render;
  QString Title;
  bool Artifacts = false;
  // Where the page analysis leaves its notes (a page only partly analysed); may be null.
  QStringList* Notes = nullptr;

  static TpdfExportOptions Default();
};

enum TExKind { xkHeading, xkPara, xkListItem, xkTable, xkImage, xkPageBreak };

struct TExCell {
  QString Text;
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t RowSpan = 1;
  int32_t ColSpan = 1;
  bool Header = false;
};

struct TExItem {
  TExKind Kind = xkPara;
  int32_t Level = 0;
  QString Text;
  bool Bold = false;
  double FontSize = 0;
  std::vector<TExCell> Cells;
  int32_t Rows = 0;
  int32_t Cols = 0;
  QByteArray Png;
  double WidthPt = 0;
  double HeightPt = 0;
  double Top = 0;
};

std::vector<int32_t> ExPageList(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);
std::vector<TExItem> ExPageItems(TpdfDocument& ADocument, int32_t APageIndex, const TpdfExportOptions& AOptions);
std::vector<TExItem> ExItems(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);
// Rows x Cols indices into Cells (the cell covering the position) or -1.
std::vector<std::vector<int32_t>> ExGrid(const TExItem& AItem);
QString ExEscape(const QString& AText);
QByteArray ExUtf8(const QString& AText);
QByteArray ExZip(const QStringList& ANames, const QList<QByteArray>& ADatas);
QByteArray ExCoreXml(const QString& ATitle);
// Trimmed of leading and trailing characters up to U+0020.
QString ExTrim(const QString& AText);

// The items as text (pure, so writers can be tested without a document).
QString ExItemsText(const std::vector<TExItem>& AItems);
QString ExItemsHtml(const std::vector<TExItem>& AItems, const QString& ATitle);
QString ExHtmlText(const QString& AText);

QString PdfExportText(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);
QString PdfExportHtml(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);
