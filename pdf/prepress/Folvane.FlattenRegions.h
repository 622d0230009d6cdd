#pragma once
// Transparency flattening by regions: what a page paints while transparent is cut out of its
// content, the areas are merged and drawn back as CMYK image patches cut from one render of the
// page; everything else stays vector. False (page unchanged) when transparency touches text or
// shadings, when there is no region, too many regions, more than 60 % coverage, or when the page
// still shows transparency afterwards (content and resources then restored).
//
// Errors: the plate raster's errors pass to the caller.
// Threads: as the document (one thread at a time).

#include "pdf/render/Folvane.Render.Skia.h"

#include <cstdint>

// Regions a page may collect; beyond it the caller rasterizes the whole page.
inline constexpr int32_t kPdfFlattenMaxRegions = 500;

bool PdfFlattenRegions(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster,
                       int32_t& ACount);
