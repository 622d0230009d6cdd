#pragma once
// Entry points of the main window's "invoice" group that other window parts fill in: the
// capture form for a printed or open PDF invoice, and the window actions built beside this
// group (the invoice dialog, folder validation, signing and the signature check). Until one is
// installed, the capture form answers with an information message and the other actions run the
// window's own (TfvMainForm::BatchValidateInvoices, SignInvoiceXml, CheckInvoiceSignature).
//
// UI thread only. Installing an empty function restores the default.

#include "app/commands/FolvaneApp.InvoiceEditor.h"
#include "app/shell/FolvaneApp.DialogScript.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TeiExtractedInvoice;
class TfvDocument;
class TfvMainForm;
class TpdfDocument;

// Hands a produced e-invoice (file name, bytes) to the main window, which opens it in a tab.
using TfvCaptureOpenProc = std::function<void(const QString& AFileName, const QByteArray& ABytes)>;
// Shows the capture form modally for the document, its current bytes and its password.
using TfvCaptureFormOpener =
    std::function<void(TfvDocument& ADoc, const QByteArray& ABytes, const QString& APassword, const TfvCaptureOpenProc& AOpen)>;
void FvSetCaptureFormOpener(TfvCaptureFormOpener AOpener);
// Runs the installed capture form, or shows the information that it is missing.
void FvOpenCaptureForm(TfvDocument& ADoc, const QByteArray& ABytes, const QString& APassword,
                       const TfvCaptureOpenProc& AOpen);

// The recognition of the automatic capture (tests give their own); empty: FvCaptureInvoice.
using TfvCaptureRecognizer = std::function<std::unique_ptr<TeiExtractedInvoice>(TpdfDocument& APdf, const QString& ASource)>;
void FvSetCaptureRecognizer(TfvCaptureRecognizer ARecognizer);

// "batch", "sign" and "verifysig" (they get no document). Raising EfvAbort ends the command
// quietly.
using TfvInvoiceAction = std::function<void(TfvMainForm& AForm, TfvDocument* ADoc)>;
void FvSetInvoiceAction(const QString& AAction, TfvInvoiceAction AHandler);

// The ask fields of a party in the invoice dialog (the seller's with tax number, contact and
// phone), and the values read back from them.
std::vector<TfvField> FvPartyFields(const TfvPartyDraft& AParty, bool ASellerExtras);
void FvPartyFromFields(const std::vector<TfvField>& AFields, bool ASellerExtras, TfvPartyDraft& AParty);

// Asked when the session ends (log-off, shutdown): the main window's close query, unless there
// is no window or it already closes; true when the program may end.
bool FvTerminateQuery();
