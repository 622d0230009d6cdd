// Code-list rules (BR-CL): every coded value against its list.

#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

// Runs the filled coded values of an invoice through one local helper, which looks a value up in
// its list and adds an error under the rule and term given with it. The walk goes from the header
// and the parties to the document allowances and charges, the VAT breakdown, the attached
// documents and last the lines. Breakdown and line findings carry a location built from the loop
// index; the others leave it empty. No finding ends the walk, so one run reports the bad codes
// together.
void TChecker::CheckCodeLists()
{
  const TeiInvoice& inv = Inv();
  auto code = [this](TeiCodeList AList, const QString& ACode, const char* ARule, const char* ATerm,
                     const QString& ALocation = QString()) {
    // An empty code passes: whether a value must be there is a matter of the presence rules, as
    // BR-04 for the invoice type.
    if (ACode.isEmpty() || EiInCodeList(AList, ACode)) return;
    AddError(QString::fromLatin1(ARule),
             QStringLiteral("\"%1\" ist kein gültiger Wert der Liste %2.").arg(ACode, EiCodeListName(AList)),
             QString::fromLatin1(ATerm), ALocation);
  };

  code(clInvoiceType, inv.TypeCode, "BR-CL-01", "BT-3");
  code(clCurrency, inv.CurrencyCode, "BR-CL-04", "BT-5");
  code(clCurrency, inv.TaxCurrencyCode, "BR-CL-05", "BT-6");
  code(clVatDate2005, inv.VatPointDateCode, "BR-CL-06", "BT-8");
  code(clIdScheme, inv.InvoicedObject.Scheme, "BR-CL-07", "BT-18-1");
  for (const TeiNote& n : inv.Notes) code(clNoteSubject, n.SubjectCode, "BR-CL-08", "BT-21");
  // The scheme "SEPA", in upper or lower case, marks a creditor identifier of the direct debit and
  // is no ICD code, so it is spared the lookup.
  for (const TeiId& id : inv.Seller.Identifiers)
    if (id.Scheme.compare(u"SEPA", Qt::CaseInsensitive) != 0) code(clIcd, id.Scheme, "BR-CL-10", "BT-29-1");
  for (const TeiId& id : inv.Buyer.Identifiers) code(clIcd, id.Scheme, "BR-CL-10", "BT-46-1");
  for (const TeiId& id : inv.Payee.Identifiers) code(clIcd, id.Scheme, "BR-CL-10", "BT-60-1");
  code(clIcd, inv.Seller.LegalRegistration.Scheme, "BR-CL-11", "BT-30-1");
  code(clIcd, inv.Buyer.LegalRegistration.Scheme, "BR-CL-11", "BT-47-1");
  code(clIcd, inv.Payee.LegalRegistration.Scheme, "BR-CL-11", "BT-61-1");
  code(clCountry, inv.Seller.Address.CountryCode, "BR-CL-14", "BT-40");
  code(clCountry, inv.Buyer.Address.CountryCode, "BR-CL-14", "BT-55");
  code(clCountry, inv.TaxRepresentative.Address.CountryCode, "BR-CL-14", "BT-69");
  code(clCountry, inv.DeliverToAddress.CountryCode, "BR-CL-14", "BT-80");
  code(clPaymentMeans, inv.Payment.MeansCode, "BR-CL-16", "BT-81");
  for (const auto& ac : inv.AllowanceCharges) {
    // Allowance and charge share the rule and differ in the term alone, while their reason codes
    // below have separate lists.
    code(clVatCategory, ac->VatCategory, "BR-CL-18", ac->IsCharge ? "BT-102" : "BT-95");
    if (ac->IsCharge)
      code(clChargeReason, ac->ReasonCode, "BR-CL-20", "BT-105");
    else
      code(clAllowanceReason, ac->ReasonCode, "BR-CL-19", "BT-98");
  }
  for (size_t n = 0; n < inv.VatBreakdown.size(); ++n) {
    code(clVatCategory, inv.VatBreakdown[n]->Category, "BR-CL-17", "BT-118", VatLocation(n));
    // The official rule upper-cases the exemption code first; published examples use lower case.
    const QString& exemption = inv.VatBreakdown[n]->ExemptionCode;
    // A code passes when its upper-case form or the form as written is listed: "vatex-eu-ae" is
    // found as "VATEX-EU-AE". An empty code fails this first lookup, but the helper then lets it
    // go. The message quotes the spelling of the invoice.
    if (!EiInCodeList(clVatex, exemption.toUpper())) code(clVatex, exemption, "BR-CL-22", "BT-121", VatLocation(n));
  }
  // The MIME code matters for embedded content; a document that is merely referenced is passed
  // over.
  for (const auto& d : inv.AdditionalDocuments)
    if (!d->Content.isEmpty()) code(clMime, d->MimeCode, "BR-CL-24", "BT-125-1");
  code(clEas, inv.Seller.ElectronicAddress.Scheme, "BR-CL-25", "BT-34-1");
  code(clEas, inv.Buyer.ElectronicAddress.Scheme, "BR-CL-25", "BT-49-1");
  code(clIcd, inv.DeliverToLocation.Scheme, "BR-CL-26", "BT-71-1");
  for (size_t i = 0; i < inv.Lines().size(); ++i) {
    const TeiInvoiceLine& l = *inv.Lines()[i];
    const QString at = LineLocation(i);
    code(clUnit, l.UnitCode, "BR-CL-23", "BT-130", at);
    code(clUnit, l.PriceBaseUnitCode, "BR-CL-23", "BT-150", at);
    code(clVatCategory, l.VatCategory, "BR-CL-18", "BT-151", at);
    code(clIdScheme, l.ObjectId.Scheme, "BR-CL-07", "BT-128-1", at);
    code(clIcd, l.StandardItemId.Scheme, "BR-CL-21", "BT-157-1", at);
    for (const TeiId& c : l.Classifications) code(clItemClass, c.Scheme, "BR-CL-13", "BT-158-1", at);
    code(clCountry, l.OriginCountry, "BR-CL-15", "BT-159", at);
    // Same lists and rules as at document level, with the line's own terms and location.
    for (const auto& ac : l.AllowanceCharges) {
      if (ac->IsCharge)
        code(clChargeReason, ac->ReasonCode, "BR-CL-20", "BT-145", at);
      else
        code(clAllowanceReason, ac->ReasonCode, "BR-CL-19", "BT-140", at);
    }
  }
}
