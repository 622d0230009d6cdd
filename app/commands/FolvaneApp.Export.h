#pragma once
// Exporting an open document to other formats and turning other files into PDF: the shared
// steps of the command line and the window's document commands.
//
// Errors: what the engines raise (a PDF that cannot be parsed, a write error) propagates.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TfvDocument;

// PDF bytes of a convertible non-PDF file (pictures, plain text, spreadsheets, ...); empty when
// no importer takes the data. Never raises for a format it does not know.
QByteArray FvConvertToPdf(const QString& AFileName, const QByteArray& AData);

// One PDF of the pictures (PNG, JPEG, TIFF with all its pages), each page sized to its picture,
// in the order given. A file that cannot be read raises with its name; an unsupported picture
// raises the image reader's error.
QByteArray FvImagesToPdf(const QStringList& AFiles);
// The same for pictures already in memory (a scanner's pages).
QByteArray FvImagesToPdf(const QList<QByteArray>& AImages);

// Writes ADoc's pages (all when APages is empty) in AFormat ("txt", "html", "tif", "jpg",
// "png", ..., lower case; "tiff" and "jpeg" are mapped by the callers) to AFileName and
// returns the paths written. "pdf" writes the document itself. Image formats write one file
// per page, named <name>_<page number, 3 digits>.<ext> when there is more than one page.
// ANotes (may be null) receives what the page analysis noted (a page only partly analysed).
QStringList FvExportDocument(TfvDocument& ADoc, const QString& AFormat, const QString& AFileName, int32_t ADpi,
                             const std::vector<int32_t>& APages, QStringList* ANotes = nullptr);
