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
void PdfResizePages(TpdfDocument& ADocument, const std::vector<int32_t>& APages, double AWidth, double AHeight,
                    bool AScale);
// A new document (owned by the caller) with ACols x ARows pages on each AWidth x AHeight sheet.
std::unique_ptr<TpdfDocument> PdfNUp(TpdfDocument& ADocument, int32_t ACols, int32_t ARows, double AWidth,
                                     double AHeight, double AMargin, bool AFrames);
