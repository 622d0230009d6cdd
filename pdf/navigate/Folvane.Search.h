#pragma once
// Full-text search in one document (page text, comments, bookmark titles, attachment names and
// the information entries) and, without an index, in a list of files; and the text
// normalisation that this search and the folder index share.
//
// Matching runs on normalised text: every code unit is lower-cased on its own (final sigma as
// sigma, dotted capital I as i) and, by option, folded (diacritics dropped, ligatures and ß
// spelled out). Query and page text pass through the same per-code-unit rule, so both sides
// always agree; hits report positions, quads and an excerpt in the text as extracted.
//
// Errors: PdfSearchDocument lets errors of the document, the text extraction and the readers
// pass; PdfSearchFiles catches them per file and lists the file as failed. Threads: as the
// document (one thread at a time); the text functions may run on any thread.

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Text.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct TpdfSearchOptions {
  bool WholeWords = false;
  bool MatchCase = false;
  bool IgnoreDiacritics = true;
  bool InComments = true;
  bool InBookmarks = true;
  bool InAttachments = true;
  bool InProperties = true;
  int32_t MaxHits = 1000;  // 0 or less: no limit

  static TpdfSearchOptions Default() { return TpdfSearchOptions(); }
};

enum TpdfSearchSource { ssText, ssComment, ssBookmark, ssAttachment, ssProperty };

struct TpdfSearchHit {
  QString FileName;
  int32_t PageIndex = -1;  // -1 for attachments and properties
  TpdfSearchSource Source = ssText;
  QString Context;
  std::vector<TpdfQuad> Quads;  // only for ssText
};

// A range of a text in UTF-16 code units.
struct TpdfTextRange {
  int32_t Start = 0;
  int32_t Length = 0;
  bool operator==(const TpdfTextRange&) const = default;
};

// Called before each file: its path, its position, the number of files; set ACancel to stop.
using TpdfSearchProgress = std::function<void(const QString& AFileName, int32_t AIndex, int32_t ACount, bool& ACancel)>;

// One character folded: ß to "ss", æ to "ae", letters with diacritics to their base letter,
// Greek accents and some Cyrillic letters to their plain forms; anything else unchanged.
QString PdfFoldChar(QChar AChar);
// Per code unit: lower-cased unless AMatchCase; with AFold folded, capitals staying capitals.
QString PdfNormalizeText(const QString& AText, bool AMatchCase, bool AFold);
// The same with the options' MatchCase and IgnoreDiacritics; AMap gets, for every output code
// unit, the index of the input code unit it came from.
QString PdfNormalizeWithMap(const QString& AText, const TpdfSearchOptions& AOptions, std::vector<int32_t>& AMap);
// Letters, decimal digits and "_".
bool PdfIsWordChar(QChar AChar);
// Every match of AQuery in AText, overlapping ones included, as ranges of AText.
std::vector<TpdfTextRange> PdfFindAll(const QString& AText, const QString& AQuery, const TpdfSearchOptions& AOptions);
// Up to 40 code units either side of the range, line breaks as blanks, "…" where text was cut.
QString PdfSearchContext(const QString& AText, int32_t AStart, int32_t ALength);

// Hits page by page (text, then comments of that page), then bookmarks, attachments and
// information entries. MaxHits stops further pages; the other sources give one hit per item.
std::vector<TpdfSearchHit> PdfSearchDocument(TpdfDocument& ADocument, const QString& AQuery,
                                             const TpdfSearchOptions& AOptions, const QString& AFileName);

// An existing file: that path alone. Otherwise the "*.pdf" files (case-insensitive) of the
// folder, with ARecursive also of its sub-folders (links to folders are not followed), as
// paths beginning with APath, sorted by code unit.
QStringList PdfListPdfFiles(const QString& APath, bool ARecursive);

// The hits of every file, file after file. A file that cannot be opened or searched is added to
// AFailed and skipped. AProgress may be empty.
std::vector<TpdfSearchHit> PdfSearchFiles(const QStringList& AFiles, const QString& AQuery,
                                          const TpdfSearchOptions& AOptions, const TpdfSearchProgress& AProgress,
                                          QStringList& AFailed);
