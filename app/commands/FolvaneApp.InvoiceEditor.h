#pragma once
// Outgoing invoices as the new-invoice dialog edits them: a flat draft of texts and dates (the
// positions as one text, a line "name; quantity; unit; unit price; VAT %" each), the draft of
// an existing invoice, the seller defaults kept in the settings, the checks of positions,
// Leitweg-IDs and Peppol participant identifiers, and the invoice and e-invoice file made of a
// draft.
//
// Errors: the checks never raise (false or a message); unparsable numbers become decimals
// without value. FvInvoiceFromDraft and FvCreateInvoice raise what the model, the validator
// and the writers raise, and return nothing partial then. Nothing keeps state between calls;
// the seller routines use the process-wide settings (UI thread).

#include "einvoice/model/ombEInvoice.Decimal.h"
#include "einvoice/model/ombEInvoice.Model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

struct TfvPartyDraft {
  QString Name;
  QString Street;
  QString PostCode;
  QString City;
  QString Country;  // ISO 3166 alpha-2
  QString VatId;
  QString TaxNumber;
  QString Email;
  QString Phone;
  QString Contact;
  // An e-mail address, or a 4-digit scheme, ":" and the identifier (0204:<Leitweg-ID>).
  QString ElectronicAddress;
};

struct TfvInvoiceDraft {
  QString Number;
  double IssueDate = 0;     // days since 30 December 1899; 0 = none
  double DueDate = 0;
  double DeliveryDate = 0;
  QString TypeCode;         // UNTDID 1001
  QString Currency;         // ISO 4217
  QString BuyerReference;   // for XRechnung the Leitweg-ID
  QString OrderReference;
  QString Note;
  TfvPartyDraft Seller;
  TfvPartyDraft Buyer;
  QString Iban;
  QString Bic;
  QString AccountName;
  QString PaymentTerms;
  QString Lines;            // one position a line

  // Issued today, due in 14 days, type 380, EUR, both parties in DE.
  static TfvInvoiceDraft Default();
};

enum TfvInvoiceOutput { ioXRechnungCii, ioXRechnungUbl, ioPeppolBis, ioZugferdPdf };

TfvInvoiceDraft FvDraftFromInvoice(const TeiInvoice& AInvoice);
TfvPartyDraft FvPartyDraftFromParty(const TeiParty* AParty);
void FvPartyFromDraft(const TfvPartyDraft& ADraft, TeiParty& AParty);

// Empty when the positions are acceptable, else the message of the first problem.
QString FvCheckDraftLines(const QString& ALines);
bool FvLeitwegIdValid(const QString& AText);
bool FvPeppolIdValid(const QString& AText);

// Sets the fourteen "Rechnung.Verkaeufer." keys as given; the next save of the settings
// writes them.
void FvSaveSellerDraft(const TfvPartyDraft& ASeller, const QString& AIban, const QString& ABic,
                       const QString& AAccountName);
// Reads the keys with the draft's values as defaults.
void FvLoadSellerDraft(TfvInvoiceDraft& ADraft);
QString FvSellerSetting(int AIndex, const QString& ADefault);

// Trimmed, "," read as ".", then TeiDecimal::TryParse; the empty decimal on failure.
TeiDecimal FvDraftDecimal(const QString& AText);
QString FvDecimalText(const TeiDecimal& AValue);
// The lines that are not blank (carriage returns removed; kept lines are not trimmed).
QStringList FvDraftLineTexts(const QString& ALines);
int FvMod97(const QString& ADigits);
// A typed date: "." "-" "/" separate day, month, year (or year, month, day when the first part
// has four characters); a two-digit year lies in 2000-2099; 0 for anything else.
double FvParseDraftDate(const QString& AText);

// The invoice of the draft for the output (profile identifiers, payment, totals calculated).
std::unique_ptr<TeiInvoice> FvInvoiceFromDraft(const TfvInvoiceDraft& ADraft, TfvInvoiceOutput AOutput);
// The e-invoice file: XML in the output's profile or a Factur-X hybrid PDF; AExt ".xml" or
// ".pdf"; AValidation is the text for the user. An invalid invoice is still written.
QByteArray FvCreateInvoice(const TfvInvoiceDraft& ADraft, TfvInvoiceOutput AOutput, QString& AExt, QString& AValidation);
