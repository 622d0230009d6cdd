#pragma once
// Document comparison: the pages of an old and a new version are matched by the words they
// share, the text is diffed as lines and, inside changed blocks, as words, and matched pages
// are compared as images for areas that changed. PdfCompareSummary turns the result into a
// short German text.
//
// Limits: the diffs keep only the diagonals they used and stop at a memory cap, and the page
// matching table is capped too; past a cap the comparison falls back to one coarse change (or
// pages paired in order) instead of growing without bound.

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum TpdfChangeKind { ckInserted, ckDeleted, ckChanged };

struct TpdfTextChange {
  TpdfChangeKind Kind = ckChanged;
  QString OldText;
  QString NewText;
  int32_t OldPage = -1;
  int32_t NewPage = -1;
  std::vector<TpdfQuad> OldQuads;
  std::vector<TpdfQuad> NewQuads;
};

struct TpdfPageMatch {
  int32_t OldPage = -1;
  int32_t NewPage = -1;
};

struct TpdfVisualChange {
  int32_t OldPage = -1;
  int32_t NewPage = -1;
  std::vector<TpdfRect> Rects;  // user space of the new page
};

struct TpdfCompareResult {
  std::vector<TpdfPageMatch> Pages;
  std::vector<TpdfTextChange> Text;
  std::vector<TpdfVisualChange> Visual;

  int32_t Inserted() const;
  int32_t Deleted() const;
  int32_t Changed() const;
  int32_t PagesInserted() const;
  int32_t PagesDeleted() const;
  bool Identical() const;
};

// Renders page APageIndex at ADpi / 72 pixels per point: RGBA bytes, rows from the top; empty
// when it cannot.
using TpdfPageRaster =
    std::function<QByteArray(TpdfDocument& ADocument, int32_t APageIndex, int32_t ADpi, int32_t& AWidth, int32_t& AHeight)>;

// An empty raster function skips the visual comparison.
TpdfCompareResult PdfCompare(TpdfDocument& AOld, TpdfDocument& ANew, const TpdfPageRaster& ARaster);

QString PdfCompareSummary(const TpdfCompareResult& AResult);

// A new document (owned by the caller): a summary page, then the pages of ANew with the changes
// as annotations. AOld is not read.
std::unique_ptr<TpdfDocument> PdfCompareReport(TpdfDocument& AOld, TpdfDocument& ANew, const TpdfCompareResult& AResult,
                                               const QString& AOldTitle, const QString& ANewTitle);

enum TOp { opEqual, opInsert, opDelete };
// The greedy O(ND) diff. False (and an empty script) when no script within ALimit edit steps
// exists or the trace of diagonals would pass AMaxCells entries.
bool MyersDiff(const std::vector<int32_t>& A, const std::vector<int32_t>& B, int32_t ALimit, std::vector<TOp>& AScript,
               int64_t AMaxCells = 32'000'000);
// Page pairs by shared words; past AMaxCells table cells the pages are paired in order.
std::vector<TpdfPageMatch> PdfMatchPageSets(const std::vector<std::vector<QString>>& AOldPages,
                                            const std::vector<std::vector<QString>>& ANewPages,
                                            int64_t AMaxCells = 16'000'000);
