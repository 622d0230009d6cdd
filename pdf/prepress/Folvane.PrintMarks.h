#pragma once
// Prepress page tools: explicit trim and bleed boxes, and printer marks (crop, bleed and
// registration marks, colour bars, slug line) drawn into a margin added around the trim.
//
// Errors: a page index outside the document raises the document's page access error; the
// slug line raises EpdfError when no font at all is installed.
// Threads: as the document (one thread at a time).

#include "pdf/core/Folvane.Document.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// PDF user-space units per millimetre.
inline constexpr double kPdfUnitsPerMm = 72.0 / 25.4;

struct TpdfPrinterMarks {
  double BleedMm = 3;
  double OffsetMm = 3;
  bool CropMarks = true;
  bool BleedMarks = false;
  bool RegistrationMarks = true;
  bool ColorBars = true;
  bool PageInfo = true;
  QString Info;

  static TpdfPrinterMarks Default() { return TpdfPrinterMarks(); }
};

// The page's trim: its (inherited) TrimBox, else its CropBox.
TpdfRect PdfPageTrim(TpdfPage* APage);

// TrimBox := trim; BleedBox := trim grown by the bleed (clipped to the MediaBox), or removed
// when ABleedMm <= 0. APages empty means every page.
void PdfSetPrintBoxes(TpdfDocument& ADocument, double ABleedMm, const std::vector<int32_t>& APages = {});

// Grows each page around its trim and draws the marks. ANow is the time of the slug line
// (the current local time when invalid).
void PdfAddPrinterMarks(TpdfDocument& ADocument, const TpdfPrinterMarks& AMarks,
                        const std::vector<int32_t>& APages = {}, const QDateTime& ANow = QDateTime());
