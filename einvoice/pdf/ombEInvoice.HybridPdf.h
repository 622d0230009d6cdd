#pragma once
// Making hybrid invoices: the invoice XML embedded into a PDF as an associated file with the
// Factur-X/ZUGFeRD XMP properties, and the document turned into PDF/A-3B. The reading side is
// einvoice/xml's ombEInvoice.Hybrid.
//
// Ownership: the documents are the caller's and are changed in place; EiHybridPdf returns new
// bytes. Errors: EeiXmlError for ZUGFeRD 1.0 output (before any change); errors of the CII
// writer, the PDF/A conversion and saving pass to the caller. Threads: as the document.

#include "einvoice/xml/ombEInvoice.Hybrid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Embeds the XML bytes under the flavour's file name (replacing any earlier invoice attachment
// of a known name) and converts the document to PDF/A-3B with the hybrid XMP properties.
void EiEmbedXml(TpdfDocument& ADocument, const QByteArray& AXml, const QString& ALevel, TeiHybridFlavour AFlavour);
// Writes the invoice as CII in the scope of its specification and embeds it; the writer's
// notes go to ANotes when given.
void EiAttachInvoice(TpdfDocument& ADocument, const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour,
                     QStringList* ANotes);
// The readable rendering with the invoice embedded, saved to bytes.
QByteArray EiHybridPdf(const TeiInvoice& AInvoice, TeiHybridFlavour AFlavour, QStringList* ANotes);
