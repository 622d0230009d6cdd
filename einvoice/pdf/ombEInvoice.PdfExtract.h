#pragma once
// The page text layout of a PDF document: text pieces from the text layer, ruling lines from
// the page content, and the conversions between PDF user space and layout coordinates (the
// page as displayed: crop box corner at the origin, /Rotate applied). Reads the document only.
//
// Limits: the ruling-line walk follows forms 8 deep, keeps at most 4000 rules a page and
// spends at most EiRuleWalkBudget operators a page (forms included); it keeps what it found.

#include "einvoice/model/ombEInvoice.Layout.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/write/Folvane.Ocr.h"

#include <QString>
#include <memory>
#include <vector>

class TpdfDocument;
class TpdfPage;

constexpr int64_t EiRuleWalkBudget = 2'000'000;

// From the page's default user space to its view space.
TpdfMatrix EiPageViewMatrix(TpdfPage* APage);
TeiRect EiRectThroughMatrix(const TpdfMatrix& AMatrix, const TpdfRect& R);
TpdfRect EiPdfRectOfLayout(TpdfDocument* ADocument, int APageIndex, const TeiRect& R);
TeiRect EiLayoutRectOfPdf(TpdfDocument* ADocument, int APageIndex, const TpdfRect& R);
// One empty page per document page, with the view width and height.
std::unique_ptr<TeiDocumentLayout> EiEmptyLayout(TpdfDocument* ADocument);
// Straight ruling lines of one page in view space.
std::vector<TeiRule> EiPageRules(TpdfDocument* ADocument, TpdfPage* APage, const TpdfMatrix& AViewMatrix);
bool EiIsBoldFontName(const QString& AFontName);
// The built layout from the text layer; ANeedOcr gets the pages (ascending) whose text could
// not be read or gave fewer than 5 usable characters.
std::unique_ptr<TeiDocumentLayout> EiExtractLayout(TpdfDocument* ADocument, std::vector<int>& ANeedOcr);
std::unique_ptr<TeiDocumentLayout> EiLayoutOfDocument(TpdfDocument* ADocument);

// A layout whose pages are recognised from their renderings (every page, or only those the
// text layer does not cover), the other pages' words copied from the text layer. Words are
// repaired for digits read as letters; FromOcr and OcrQuality (the share of well-formed words)
// tell how it was made. No ruling lines. Exceptions of the callbacks pass to the caller.
std::unique_ptr<TeiDocumentLayout> EiLayoutOfOcr(TpdfDocument* ADocument, const TpdfOcrRecognizer& AOcr,
                                                 const TpdfOcrRaster& ARender, const QString& ALanguage, double ADpi,
                                                 bool AOnlyWhereNeeded, const TpdfOcrProgress& AProgress = {});
// Whether a recognised word has the shape of a real word, number or code.
bool EiIsWellFormedOcrWord(const QString& AWord);
