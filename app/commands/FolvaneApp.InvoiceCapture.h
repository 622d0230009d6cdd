#pragma once
// The capture workflow: from an ordinary PDF invoice to a recognised extraction (layout,
// supplier template, own company names, learners, recognizer), from a confirmed extraction to
// the bytes of an e-invoice in the capture target, and the name it is stored under.
//
// Ownership: results returned by unique_ptr belong to the caller; documents and layouts passed
// in are borrowed. Errors: recognition errors pass to the caller; the export raises Exception
// with a German message for everything that blocks it. Threads: the calling thread (UI thread
// or the headless command's main thread); the process-wide state is not locked.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/model/ombEInvoice.Template.h"
#include "pdf/text/Folvane.Text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TpdfDocument;

// ----- capture workflow

// erfassen.eigene_firma split at ";" and line feeds, trimmed, empty pieces dropped.
QStringList FvOwnPartyNames();
void FvApplyOwnParty();
QString FvTemplateDir();
std::unique_ptr<TeiTemplateStore> FvTemplateStore();
// ANote gets the template message ("angewandt" or "nicht angewandt"), or is cleared.
std::unique_ptr<TeiExtractedInvoice> FvRecognizeLayout(TeiDocumentLayout& ALayout, const QString& ASource, QString& ANote);
// The layout of all pages is handed out through ALayout (cleared when recognition raises).
std::unique_ptr<TeiExtractedInvoice> FvCaptureInvoice(TpdfDocument& ADocument, const QString& ASource,
                                                      std::unique_ptr<TeiDocumentLayout>& ALayout, QString& ANote);
// The layout from OCR of the pages without a usable text layer (300 dpi); nil without an OCR
// engine.
std::unique_ptr<TeiDocumentLayout> FvCaptureOcrLayout(TpdfDocument& ADocument, const QString& ALanguage);
// Stores the template of the extraction under the name (a template of that name in any letter
// case is updated) and returns the name; raises what building and saving raise.
QString FvSaveTemplate(TeiExtractedInvoice& AInvoice, const TeiDocumentLayout& ALayout, const QString& AName);
// The template of a confirmed extraction under its template, seller or VAT-id name; empty when
// nothing was stored (FvTemplateLastError then says why, when something failed). Never raises.
QString FvAutoTemplate(TeiExtractedInvoice* AInvoice, const TeiDocumentLayout* ALayout);
QString FvTemplateLastError();
TpdfQuad FvQuadOf(TpdfDocument& ADocument, const TeiFieldSource& ASource);
TeiFieldSource FvSourceOf(TpdfDocument& ADocument, int APage, const TpdfRect& ARect);

// ----- export and output naming

struct TfvCaptureResult {
  QByteArray Bytes;
  QString Ext;  // ".xml" or ".pdf"
  QString Report;
  QString SuggestedName;
  bool VisualReplaced = false;
};

// Raises Exception for error issues, an unconfirmed extraction, invoices that break EN 16931
// rules and a generated PDF that fails the PDF/A-3 check.
TfvCaptureResult FvExportCapturedInvoice(const TeiExtractedInvoice& AInvoice, TeiTarget ATarget,
                                         const QByteArray& ACapturedPdf, const QString& APassword);
QString FvCaptureValidationReport(const TeiExtractedInvoice& AInvoice, TeiTarget ATarget, int& AErrorCount);
// Passes when the bytes are PDF/A-3 without findings and carry an invoice; AReason says why not.
bool FvCheckHybrid(const QByteArray& ABytes, QString& AReason);
TeiTarget FvCaptureTarget();
void FvSetCaptureTarget(TeiTarget ATarget);
// A path that does not exist yet: "<name>_ZUGFeRD.pdf" / "<name>_XRechnung.xml" (then "_2" …)
// in erfassen.ordner, the captured file's folder or Documents/Folvane/E-Rechnungen.
QString FvCaptureOutputName(const QString& ACapturedFile, const QString& ANumber, const QString& AExt);
