#pragma once
// Word documents (DOCX/DOCM) as PDF pages: the main part, its relationships, styles, numbering
// and core properties become a flow document (paragraphs with their style chain, runs, tabs and
// breaks, links, inline pictures, tables, list labels) that the typesetter sets.
//
// Ownership: PdfDocxToFlow hands the flow to the caller.
// Errors: ZIP errors propagate (EzipError, a zip bomb included); a package without a main part
// or body and XML without an element raise EpdfError. Style chains, run-style chains and the
// nesting of tables and content controls stop at DocxMaxDepth, so hostile input cannot recurse
// without end. Threads: the functions share no state.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TpdfDocument;
class TpdfFlowDocument;

// Deepest style chain (eleven styles) and deepest nesting of tables and content controls.
constexpr int32_t DocxMaxDepth = 10;

// Numbering formats of list labels: letters, Roman numerals, else decimal digits.
QString DocxFormatNumber(const QString& AFormat, int32_t AValue);
// Upper-case Roman numeral; empty for 0 and below.
QString DocxRomanNumeral(int32_t AValue);

// A ZIP archive with the entry word/document.xml; never raises.
bool PdfIsDocx(const QByteArray& AData);
std::unique_ptr<TpdfFlowDocument> PdfDocxToFlow(const QByteArray& AData);
// Appends the document's pages to ADocument.
void PdfImportDocx(TpdfDocument& ADocument, const QByteArray& AData);
