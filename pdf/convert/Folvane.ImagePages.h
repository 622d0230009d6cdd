#pragma once
// New PDF pages from files that are not PDF: one page per picture (PNG, JPEG, every page of a
// TIFF) and plain text typeset in one font.
//
// Paper codes: 0 none (pictures take their own size; text takes A4), 2 US Letter, any other A4.
// Errors: what reading a picture raises ends PdfAppendImages at that picture; the pages of the
// pictures before it stay. Threads: one thread at a time per document.

#include "pdf/core/Folvane.Geometry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class TpdfDocument;
struct TpdfImage;

TpdfRect ExPaperRect(int32_t APaper);
void PdfAppendImages(TpdfDocument& ADocument, const QList<QByteArray>& AImages, int32_t APaper);
void ExImagePage(TpdfDocument& ADocument, const TpdfImage& AImage, double ADpiX, double ADpiY, int32_t APaper);
void PdfImportText(TpdfDocument& ADocument, const QString& AText, double AFontSize, int32_t APaper);
