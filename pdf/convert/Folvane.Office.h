#pragma once
// Office packages of exported pages: DOCX (headings, paragraphs, lists, tables, pictures),
// XLSX (one sheet per table, numbers recognised, the text on a sheet "Text") and PPTX (each
// page as a full-slide picture). Every part is generated text, packed with ExZip.
//
// Errors: as the export items (Folvane.Export.h); PPTX raises EpdfError without a renderer or
// pages. Threads: one thread at a time per document.

#include "pdf/convert/Folvane.Export.h"

#include <QByteArray>
#include <QString>

class TpdfDocument;

QString ExRun(const QString& AText, bool ABold, double AFontSize);
// Package of the items; APageW/APageH the page size in points (pure, for tests).
QByteArray ExDocxOf(const std::vector<TExItem>& AItems, double APageW, double APageH, const QString& ATitle);
QByteArray PdfExportDocx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);

bool ExNumber(const QString& AText, double& AValue);
QString ExColName(int32_t AIndex);
// The value in the general number format (15 significant digits, "1E-6" style exponents).
QString ExNumberText(double AValue);
QByteArray ExXlsxOf(const std::vector<TExItem>& AItems, const QString& ATitle);
QByteArray PdfExportXlsx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);

QByteArray PdfExportPptx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions);
