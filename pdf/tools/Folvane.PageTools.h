#pragma once
// Page tools: page boxes from margins, page labels, page size (with or without scaling the
// content) and imposing several pages on each sheet of a new document (N-up). Page ranges are
// zero-based indexes, empty for all pages.
//
// Errors: EpdfError for margins larger than the page and for page indexes outside the
// document; pages processed before keep their change.

#include "pdf/core/Folvane.Document.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TpdfPageBox { pbCropBox, pbTrimBox, pbBleedBox, pbArtBox, pbMediaBox };
enum TpdfPageLabelStyle { plsDecimal, plsUpperRoman, plsLowerRoman, plsUpperLetters, plsLowerLetters, plsNone };

struct TpdfPageLabelRange {
  int32_t StartPage = 0;
  TpdfPageLabelStyle Style = plsDecimal;
  QString Prefix;
  int32_t StartNumber = 1;
};

void PdfSetPageBoxMargins(TpdfDocument& ADocument, const std::vector<int32_t>& APages, TpdfPageBox ABox, double ALeft,
                          double ABottom, double ARight, double ATop);
// Replaces the labels as a whole; an empty list removes them.
void PdfSetPageLabels(TpdfDocument& ADocument, const std::vector<TpdfPageLabelRange>& ARanges);
// The label ranges of the catalog's /PageLabels, by start page; empty without labels. Entries
// that are no dictionaries or lie outside the pages are skipped.
std::vector<TpdfPageLabelRange> PdfPageLabels(TpdfDocument& ADocument);
// The same for a page count given by the caller (a viewer's count before the page list is
// built): the list is not built for it.
std::vector<TpdfPageLabelRange> PdfPageLabels(TpdfDocument& ADocument, int32_t APageCount);
// The label of page APage (0-based) under ARanges: prefix and number in the range's style,
// numbers from the range's start number; empty when no range covers the page.
QString PdfPageLabelOf(const std::vector<TpdfPageLabelRange>& ARanges, int32_t APage);
void PdfResizePages(TpdfDocument& ADocument, const std::vector<int32_t>& APages, double AWidth, double AHeight,
                    bool AScale);
// A new document (owned by the caller) with ACols x ARows pages on each AWidth x AHeight sheet.
std::unique_ptr<TpdfDocument> PdfNUp(TpdfDocument& ADocument, int32_t ACols, int32_t ARows, double AWidth,
                                     double AHeight, double AMargin, bool AFrames);
