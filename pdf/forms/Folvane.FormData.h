#pragma once
// Document-wide form operations of the designer: the tab order of the pages' annotations, and
// the values of all fields written as and read from XFDF or FDF form data.
//
// Errors: export raises nothing of its own; import raises the document reader's errors for
// damaged FDF. Threads: as the document.

#include "pdf/forms/Folvane.Fields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum TpdfTabOrder { toRows, toColumns, toStructure };
enum TpdfFormDataFormat { fdXfdf, fdFdf };

// Sets Tabs on every page with annotations; rows and columns also reorder Annots.
void PdfSetTabOrder(TpdfDocument& ADocument, TpdfTabOrder AOrder);
// The values of all fields as UTF-8 text (no byte-order mark). Push buttons, signature and
// password fields are left out.
QByteArray PdfExportFormData(TpdfDocument& ADocument, TpdfFormDataFormat AFormat, const QString& AFileName);
// Sets the fields named in the data and recalculates; the number of fields set. A value the
// field refuses (a radio state it lacks) skips that field, with the filler's message added to
// ASkipped when given.
int32_t PdfImportFormData(TpdfDocument& ADocument, const QByteArray& AData, QStringList* ASkipped = nullptr);

// "(text)" for plain printable ASCII, else "<FEFF…>" in UTF-16BE hex.
QString PdfTextLiteral(const QString& AText);
// Markup characters as entities; characters XML forbids are dropped.
QString PdfXmlEscape(const QString& AText);
