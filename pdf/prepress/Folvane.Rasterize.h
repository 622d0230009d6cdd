#pragma once
// Transparency detection and whole-page rasterizing for the print standards that forbid
// transparency: whether a page or a content stream uses it, the CMYK raster of a page built from
// four process plates of the page renderer, the CMYK image object, and the replacement of a
// page's appearance by one CMYK image.
//
// Errors: PdfRasterPlates raises EpdfError "Rastern fehlgeschlagen." when the plates do not
// agree; errors of the plate raster pass to the caller. The page dictionary is restored on
// every path. Missing dictionaries and names count as not transparent.
// Threads: as the document (one thread at a time); not reentrant for one document.

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"

#include <QByteArray>

#include <cstdint>

// Forms nested deeper than this are not inspected for transparency.
inline constexpr int32_t kPdfTransparencyMaxDepth = 8;

// The page check of the preflight under PDF/X-1a rules finds a TRANSP code.
bool PdfPageHasTransparency(TpdfDocument& ADocument, int32_t APage);
// Opacity below 1, a blend mode other than Normal/Compatible or a soft mask.
bool PdfIsTransparentGState(TpdfDocument& ADocument, TpdfDict* AState);
// A transparent graphics state, image with soft mask or transparency group drawn by the
// content (forms followed to depth kPdfTransparencyMaxDepth; ADepth starts at 1). Each form is
// inspected once per call.
bool PdfContentHasTransparency(TpdfDocument& ADocument, const QByteArray& AContent, TpdfDict* AResources, int32_t ADepth);

// The page's MediaBox unrotated as AWidth x AHeight pixels of C, M, Y, K bytes, rows from the top.
QByteArray PdfRasterPlates(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster,
                           int32_t& AWidth, int32_t& AHeight);
// A new Flate-compressed DeviceCMYK image XObject; its object number.
int32_t PdfAddCmykImage(TpdfDocument& ADocument, const QByteArray& ACmyk, int32_t AWidth, int32_t AHeight);
// The page's content and resources become one CMYK image ("FvFlat") over the MediaBox; its
// transparency group is removed, annotations, boxes and other entries stay.
void PdfRasterizePage(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster);
