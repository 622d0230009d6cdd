#pragma once
// Page and bookmark operations on an open document: rotate, delete, move, insert blank pages,
// insert another PDF, extract pages into new PDF bytes, the page-range parser of window,
// command line and batch actions, and writing or extending the bookmark tree.
//
// Each in-place operation is one change bracket of the document (one undo step). Refusals
// ("Mindestens eine Seite muss erhalten bleiben.", "Keine gültigen Seiten in …") are raised
// before the bracket opens; engine errors pass through. Page indices are zero-based.
// Engines only; no widgets. Threads: as the document.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TfvDocument;
class TpdfOutlineItem;

// Each page's rotation becomes (AAngle + current + 360) mod 360.
void FvRotatePages(TfvDocument& ADoc, const std::vector<int32_t>& APages, int32_t AAngle);
// Distinct valid indices; all pages (or more) is refused before any change.
void FvDeletePages(TfvDocument& ADoc, const std::vector<int32_t>& APages);
// Nothing (no undo step) when AFrom = ATo or ATo is outside the document.
void FvMovePage(TfvDocument& ADoc, int32_t AFrom, int32_t ATo);
// An empty page of the size of the page before AIndex (the first when 0; A4 without pages),
// inserted at AIndex clamped to 0..count.
void FvInsertBlankPage(TfvDocument& ADoc, int32_t AIndex);
// All pages of AData, in order, at AAt; parser and password errors come before any change.
void FvInsertPdf(TfvDocument& ADoc, const QByteArray& AData, const QString& APassword, int32_t AAt);
// A new PDF of the pages in the order given; the document is not touched.
QByteArray FvExtractPages(TfvDocument& ADoc, const std::vector<int32_t>& APages);
// "1-3, 5;8-": one-based numbers and ranges (open ends allowed) as zero-based indices in the
// order first named, without duplicates; empty text gives all pages. A part without "-" that
// is no integer raises "'%s' ist kein gültiger Integerwert"; no page left raises
// "Keine gültigen Seiten in "%s".".
std::vector<int32_t> FvParsePageRange(const QString& AText, int32_t ACount);
// The strict reading of the print dialog, over the same parts: blanks ignored, "5-" to the end,
// "-3" from 1, "5-3" descending, repeats kept in order. A number outside 1..ACount, a side that
// is no integer or an empty text gives false and no pages; never raises. A list longer than 64
// times the page count is refused too.
bool FvParsePageRanges(const QString& AText, int32_t ACount, std::vector<int32_t>& APages);
// Replaces the whole outline with the tree under ARoot (the invisible root; childless removes it).
void FvSetBookmarks(TfvDocument& ADoc, const TpdfOutlineItem& ARoot);
// Appends a top-level bookmark to APageIndex (no top position).
void FvAddBookmark(TfvDocument& ADoc, const QString& ATitle, int32_t APageIndex);
