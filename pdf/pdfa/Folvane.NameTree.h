#pragma once
// Name trees and number trees: the PDF structures that map string or integer keys to objects
// (EmbeddedFiles, JavaScript and Dests name trees, the structure tree's IDTree and ParentTree).
//
// Reading is lenient: malformed pairs are skipped, Limits entries are never consulted, and a
// node's own pairs come before those of its kids (depth-first, pre-order). The walk is bounded
// for hostile files: at most 33 levels (depths 0 to 32), every node dictionary at most once
// (cycles), and a work budget of array elements per walk after which it stops with what it
// has found. Writing is flat: one dictionary with one sorted Names array.
//
// Ownership: entries point into the document's object graph (values are stored unresolved,
// often as references); the document owns them. PdfBuildNameTree returns a dictionary the
// caller owns. None of these raises for bad file data; only what the document's look-ups
// raise passes through (an object stream that cannot be decoded).
//
// Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One name-tree entry: the key's raw bytes exactly as stored, and the value element as it
// stands in the Names array (not resolved; owned by the document's object graph).
struct TpdfNameEntry {
  QByteArray Key;
  TpdfObject* Value = nullptr;

  // The key decoded as a PDF text string (UTF-16 or UTF-8 by byte-order mark, else
  // PDFDocEncoding).
  QString KeyText() const;
};

// One number-tree pair: the key and the value element as stored (not resolved).
using TpdfNumberEntry = std::pair<int32_t, TpdfObject*>;

// Array elements one tree walk may look at before it stops (keys, values and kids together).
constexpr int64_t kPdfTreeWorkBudget = 2'000'000;
// Deepest level read: the root is depth 0.
constexpr int32_t kPdfTreeMaxDepth = 32;

// All entries of the name tree under ARoot (nullptr gives none), in traversal order.
std::vector<TpdfNameEntry> PdfNameTreeEntries(TpdfDocument& ADocument, TpdfDict* ARoot);

// The resolved value of the first entry whose key has exactly the bytes of AKey (no text
// decoding, no case folding); nullptr when there is none or ARoot is nullptr.
TpdfObject* PdfNameTreeLookup(TpdfDocument& ADocument, TpdfDict* ARoot, const QByteArray& AKey);

// All pairs of the number tree under ARoot, sorted ascending by key (equal keys kept).
// Keys are numbers of magnitude below 2147483647, truncated toward zero.
std::vector<TpdfNumberEntry> PdfReadNumberTree(TpdfDocument& ADocument, TpdfDict* ARoot);

// Byte-wise comparison as unsigned values; a prefix sorts first (the result is then the
// difference of the lengths). Negative, 0 or positive.
int PdfCompareKeys(const QByteArray& A, const QByteArray& B);

// A new flat name tree: a dictionary with only a Names array holding, sorted by key, each key
// as a literal string followed by its value. The array takes ownership of the values, so pass
// fresh objects (new references or clones), never objects still held by another container.
// AValues must hold at least as many values as there are keys (EInternalError otherwise);
// values beyond the keys are freed. The caller owns the result.
std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<QByteArray>& AKeys,
                                           std::vector<std::unique_ptr<TpdfObject>> AValues);
