#pragma once
// Table cells the layout builder made, kept from one build of an edited document to the next:
// a key that changes one cell of a large table lays out that cell again, not the ten thousand
// around it. A cell is found again by everything its build reads: its subtree (tags,
// attributes, text and the node ids relative to its own), the computed style of each of its
// nodes and the one it was built with, its column, the number of cells in its row, the tags,
// attributes and styles of its row, row group and table, the table facts of its row and the
// style sheet's rules. Node numbers are not part of the key: a row added above renumbers the
// cells below, and their runs take the new ids. Nor is the width: what it changes shows in the
// computed styles, and the cells whose rewrites read it (flex, grid, inline-block) are not kept.
// Only cells drawn from plain runs are kept (paragraph and phrasing markup; no nested HTML,
// images, inline boxes, form controls or row spans; no comments, source-id attributes or editor
// marks in or around them; no generated content in the sheet); the others are built as always.
//
// The memo holds the cells of the latest build that used it. It belongs to its owner (a
// viewport); a build sees it only through a THtmlLayoutCellMemoScope on its own thread, and
// nested builds never do. One thread at a time.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class THtmlNode;
struct THtmlLayoutBuildContext;

class THtmlLayoutCellMemo {
public:
  void Clear();
  int32_t Size() const { return int32_t(FEntries.size()); }
  // Cells the builds so far took from the memo instead of building them.
  int64_t Reused() const { return FReused; }

  // The builder's side (FvHtml.LayoutBuilder.cpp).
  // A build starts: with AReading false it only records (a load of a new document).
  void BeginBuild(const QString& ASheetKey, bool AReading);
  void EndBuild();
  // The key of ACell built with AStyle at AColumn, with the ids of its nodes; false when the
  // cell is not one the memo keeps. AKey borrows the memo's buffer until the next call: copy it
  // to keep it past the cell's build. AStyleSeed: ComputeResolvedStyleKeySeed(AStyle) when the
  // caller has it (the style map keeps it with its record), or null.
  bool CellKey(const THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, int AColumn,
               QByteArray& AKey, std::vector<uint64_t>& AIds, const THtmlResolvedStyleKeySeed* AStyleSeed = nullptr) const;
  // The kept cell of AKey with its runs moved to ACellId's nodes, or false.
  bool Find(const QByteArray& AKey, uint64_t ACellId, THtmlLayoutCell& ACell);
  // Keeps ACell (built for the node ACellId whose subtree has the ids AIds, sorted) when it
  // reads nothing beyond its key.
  void Keep(const QByteArray& AKey, uint64_t ACellId, const std::vector<uint64_t>& AIds, const THtmlLayoutCell& ACell);

private:
  struct TEntry {
    uint64_t CellId = 0;
    THtmlLayoutCell Cell;
  };
  // Shared: a cell found again passes on to the running build's entries without a copy.
  QHash<QByteArray, std::shared_ptr<const TEntry>> FEntries;  // the latest build's
  QHash<QByteArray, std::shared_ptr<const TEntry>> FNext;     // the running build's
  QString FSheetKey;
  // The row whose share of the key FRowKey holds (valid during one build), and whether its
  // cells may be kept at all; the same of the row group and table for FTableKey.
  mutable const THtmlNode* FRow = nullptr;
  mutable std::string FRowKey;
  mutable bool FRowKeeps = false;
  mutable const THtmlNode* FTable = nullptr;
  mutable const THtmlNode* FGroup = nullptr;
  mutable std::string FTableKey;
  mutable bool FTableKeeps = false;
  mutable std::string FCellKey;  // the key being put together
  // The latest cell and row styles hashed, with their hashes.
  mutable THtmlResolvedStyle FLastCellStyle;
  mutable THtmlResolvedStyleKeySeed FLastCellSeed;
  mutable bool FLastCellStyleKnown = false;
  mutable THtmlResolvedStyle FLastRowStyle;
  mutable THtmlResolvedStyleKeySeed FLastRowSeed;
  mutable bool FLastRowStyleKnown = false;
  bool FReading = false;
  bool FBuilding = false;
  int64_t FReused = 0;
};

// Installs AMemo (may be null) for the next layout builds on this thread while it lives;
// AReading false: they record only.
class THtmlLayoutCellMemoScope {
public:
  THtmlLayoutCellMemoScope(THtmlLayoutCellMemo* AMemo, bool AReading);
  ~THtmlLayoutCellMemoScope();
  THtmlLayoutCellMemoScope(const THtmlLayoutCellMemoScope&) = delete;
  THtmlLayoutCellMemoScope& operator=(const THtmlLayoutCellMemoScope&) = delete;

private:
  THtmlLayoutCellMemo* FSaved;
  bool FSavedReading;
};

// The memo installed on this thread (null for none) and whether it reads; the builder takes it
// for its own build and hides it from the builds it makes inside.
THtmlLayoutCellMemo* TakeThreadLayoutCellMemo(bool& AReading);
void RestoreThreadLayoutCellMemo(THtmlLayoutCellMemo* AMemo, bool AReading);
