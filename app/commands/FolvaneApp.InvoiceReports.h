#pragma once
// E-invoice document operations without a window: converting an invoice into the XML of
// another profile, the validation report of a document's invoice as text and as a
// stand-alone HTML page, and the validation of every invoice in a folder.
//
// Errors: FvConvertInvoice raises what the writers raise; the reports never raise for a
// document without an invoice (they say so); FvBatchValidateInvoices raises only when the
// folder cannot be listed. Threads: any thread, one document at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "einvoice/xml/ombEInvoice.Formats.h"

class TfvDocument;

// The text without trailing white space (every character below U+0021).
QString FvTrimEnd(QString AText);
// The invoice written in the profile, as UTF-8 bytes; the writer's notes go to ANotes.
// A UBL profile for an invoice without lines raises before anything is written.
QByteArray FvConvertInvoice(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes);
// The schema stage over an invoice this program wrote: empty when the schema accepts it,
// otherwise the report of its findings.
QString FvSchemaCheckOfWritten(const QByteArray& AXml);
// Embeds the invoice XML into the document's PDF and makes it PDF/A-3b: CII bytes unchanged,
// any other syntax written as CII (with a note in ANotes). Encrypted documents and unknown XML
// raise before any change; the document's invoice is read anew afterwards.
void FvEmbedInvoice(TfvDocument& ADoc, const QByteArray& AXml, QStringList* ANotes);
// Plain-text report, CR LF after every line.
QString FvValidationReport(const TfvDocument& ADoc);
// The same as a complete HTML document.
QString FvValidationReportHtml(const TfvDocument& ADoc);
// Validates every XML invoice and hybrid PDF in the folder (and its subfolders when asked):
// a summary line, an empty line, then one line per invoice. Files that are no invoice are not
// counted; a file that looks like an invoice but cannot be read counts as invalid.
QString FvBatchValidateInvoices(const QString& AFolder, bool ASubfolders, int& AValid, int& ACount);
