// The application document's e-invoice: an XML file opened as a document, or the invoice
// embedded in a PDF, with its validation.

#include "app/document/FolvaneApp.Document.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "einvoice/national/ombEInvoice.National.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

// Carries an e-invoice inside the document along two paths: LoadInvoiceXml takes a standalone XML
// file, DetectInvoice the XML embedded in the open PDF. Both parse, detect the syntax, read and
// validate, then fill the same invoice fields, which DropInvoice empties beforehand. A standalone
// file that fails these steps throws and leaves the document as it was; an embedded one that fails
// with an Exception leaves the PDF open and its message in FInvoiceError. Consistency compares PDF
// and invoice later, on first request.
QString FvInvoiceSyntaxName(TeiSyntax ASyntax)
{
  switch (ASyntax) {
    case esUnknown: return QStringLiteral("unbekannt");
    case esUbl: return QStringLiteral("UBL 2.1");
    case esCii: return QStringLiteral("UN/CEFACT CII D16B");
    case esFatturaPA: return QStringLiteral("FatturaPA 1.2.2");
    case esFacturae: return QStringLiteral("Facturae 3.2.2");
    case esEbInterface: return QStringLiteral("ebInterface 6.1");
    case esKSeF: return QStringLiteral("KSeF FA(3)");
    case esIsdoc: return QStringLiteral("ISDOC 6.0.2");
    case esFinvoice: return QStringLiteral("Finvoice 3.0");
    case esOioubl: return QStringLiteral("OIOUBL 2.1");
    case esZugferd1: return QStringLiteral("ZUGFeRD 1.0 (CII D13B)");
  }
  return QStringLiteral("unbekannt");
}

// The document keeps ownership: the reference dies as soon as ReplacePdf swaps the PDF, which
// loading, saving with SaveTo, undo and redo all do.
TpdfDocument& FvPdfOf(TfvDocument& ADoc)
{
  if (!ADoc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
  return *ADoc.Pdf();
}

QByteArray FvReadWholeFile(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {AFileName, file.errorString()}));
  QByteArray data = file.readAll();
  // readAll has no error result of its own; without this check a failed read would pass as a
  // shorter or empty file.
  if (file.error() != QFileDevice::NoError)
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht lesen: %s", {AFileName, file.errorString()}));
  return data;
}

void FvRegisterInvoiceFormats()
{
  // Concurrent first callers wait here until the registration has finished; if it throws, the next
  // call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    EiRegisterCiiFormats();
    EiRegisterUblFormat();
    EiRegisterNationalFormats();
  });
}

// FHybrid is not reset here, so both callers set it themselves.
void TfvDocument::DropInvoice()
{
  FConsistency = TeiConsistencyReport();
  FConsistencyDone = false;
  FInvoice.reset();
  FValidation.reset();
  FInvoiceXml.clear();
  FInvoiceError.clear();
  FInvoiceSyntax = esUnknown;
}

void TfvDocument::LoadInvoiceXml(const QString& AFileName, const QByteArray& AData, bool AVisual)
{
  FvRegisterInvoiceFormats();
  // The shift by 20 yields whole MB, rounded down: 5,767,168 bytes (5.5 MB) show as 5.
  if (AData.size() > EiMaxInvoiceXmlBytes)
    throw Exception(FvTrFmt("Die Rechnung ist zu groß (%d MB, höchstens %d MB).",
                            {int(AData.size() >> 20), int(EiMaxInvoiceXmlBytes >> 20)}));
  // Everything is read before the document changes.
  const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(AData);
  const TeiSyntax syntax = EiDetectSyntax(xml.get());
  if (syntax == esUnknown)
    throw Exception(FvTrFmt("Keine bekannte E-Rechnung (Wurzelelement %s).",
                            {xml->Root() ? xml->Root()->LocalName() : QString()}));
  std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(*xml);
  std::unique_ptr<TeiValidationResult> validation = EiValidateDocument(AData, *xml, *invoice);
  // Without AVisual this stays null and the document ends up with no PDF at all.
  std::unique_ptr<TpdfDocument> visual = AVisual ? EiRenderInvoice(*invoice) : nullptr;

  DropInvoice();
  // Passing false marks the PDF as not matching any file bytes; with FHasFileBase off as well, a
  // later snapshot is a full save rather than an appended update.
  ReplacePdf(std::move(visual), false);
  FHasFileBase = false;
  FPassword.clear();
  FInvoice = std::move(invoice);
  FValidation = std::move(validation);
  FInvoiceXml = AData;
  FInvoiceSyntax = syntax;
  FHybrid = TeiHybridInfo();
  FFileName = AFileName;
  FTitle = QFileInfo(AFileName).fileName();
  FKind = dkInvoiceXml;
  FModified = false;
  ClearHistory();
}

TeiConsistencyReport TfvDocument::Consistency() const
{
  if (!FConsistencyDone) {
    // Set before the check runs, so a failed comparison is remembered as an empty report and not
    // repeated until DropInvoice.
    FConsistencyDone = true;
    FConsistency = TeiConsistencyReport();
    if (FKind == dkPdf && FPdf && FInvoice && FHybrid.Found) {
      try {
        FConsistency = EiCheckConsistency(*FPdf, FInvoice.get());
      } catch (const std::exception&) {
        FConsistency = TeiConsistencyReport();
      }
    }
  }
  return FConsistency;
}

void TfvDocument::RefreshInvoice()
{
  // An XML invoice must survive undo and redo, which also come through here: DetectInvoice would
  // drop it and search the PDF instead.
  if (FKind == dkPdf) DetectInvoice();
}

void TfvDocument::DetectInvoice()
{
  DropInvoice();
  FHybrid = TeiHybridInfo();
  if (!FPdf) return;
  try {
    FHybrid = EiReadHybridInfo(*FPdf);
  } catch (const Exception& e) {
    FHybrid = TeiHybridInfo();
    FInvoiceError = e.Message();
    return;
  }
  if (!FHybrid.Found) return;
  // Only a document with an invoice needs the readers: most PDF files have none, and setting up
  // the formats' tables would cost each of them.
  FvRegisterInvoiceFormats();
  // Stored before parsing, so the raw XML remains available even when reading it fails.
  FInvoiceXml = FHybrid.Xml;
  try {
    if (FInvoiceXml.size() > EiMaxInvoiceXmlBytes)
      throw Exception(FvTrFmt("Die Rechnung ist zu groß (%d MB, höchstens %d MB).",
                              {int(FInvoiceXml.size() >> 20), int(EiMaxInvoiceXmlBytes >> 20)}));
    const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(FInvoiceXml);
    FInvoiceSyntax = EiDetectSyntax(xml.get());
    FInvoice = EiReadInvoice(*xml);
    FValidation = EiValidateDocument(FInvoiceXml, *xml, *FInvoice);
    EiAddHybridFindings(*FPdf, FHybrid, FInvoice->Specification, *FValidation);
  } catch (const Exception& e) {
    // Invoice and validation are kept or dropped together; a syntax already detected stays.
    FInvoice.reset();
    FValidation.reset();
    FInvoiceError = e.Message();
  }
}
