/*
 * Builds one complete capture in memory whose values agree with each other: the header fields go
 * in by key through SetManual, while the single line gets its fields set directly. The caller owns
 * the result and can change single fields before using it.
 */
#pragma once
// A capture filled by hand that the checks let through for every target: the invoice the
// export and command tests start from. Test-only.

#include "einvoice/model/ombEInvoice.Extract.h"

#include <memory>

inline std::unique_ptr<TeiExtractedInvoice> EiTestFullCapture()
{
  auto c = std::make_unique<TeiExtractedInvoice>();
  // The literals contain ß and ü, so they are decoded as UTF-8. Read as Latin-1, "München" would
  // get two wrong characters in place of the ü.
  const auto set = [&](TeiFieldKey K, const char* V) { c->SetManual(K, QString::fromUtf8(V)); };
  set(fkDocumentType, "380");
  set(fkNumber, "RE/2024:17");
  set(fkIssueDate, "2024-03-05");
  set(fkDueDate, "2024-04-04");
  set(fkCurrency, "EUR");
  set(fkBuyerReference, "04011000-12345-03");
  set(fkPaymentMeans, "58");
  set(fkIban, "DE02120300000000202051");
  set(fkSellerName, "Lieferant GmbH");
  set(fkSellerStreet, "Lieferantenstraße 20");
  set(fkSellerPostCode, "80333");
  set(fkSellerCity, "München");
  set(fkSellerCountry, "DE");
  set(fkSellerVatId, "DE123456789");
  set(fkSellerEmail, "rechnung@lieferant.de");
  set(fkSellerPhone, "+49 89 123456");
  set(fkSellerContact, "Hans Muster");
  set(fkSellerElectronicAddress, "rechnung@lieferant.de");
  set(fkSellerElectronicScheme, "EM");
  set(fkBuyerName, "Kunden AG");
  set(fkBuyerStreet, "Kundenstraße 15");
  set(fkBuyerPostCode, "69876");
  set(fkBuyerCity, "Frankfurt");
  set(fkBuyerCountry, "DE");
  set(fkBuyerElectronicAddress, "einkauf@kunde.de");
  set(fkBuyerElectronicScheme, "EM");
  set(fkNetTotal, "100.00");
  set(fkTaxTotal, "19.00");
  set(fkGrossTotal, "119.00");
  set(fkPayable, "119.00");
  // The line has to agree with the totals above: 2 x 50.00 = 100.00 net, 19 % of that is 19.00
  // tax, together 119.00. Changing one of these values means changing the others too.
  TeiExtractedLine* l = c->AddLine();
  l->Fields[lkDescription] = TeiField::Manual(QStringLiteral("Beratung"));
  l->Fields[lkQuantity] = TeiField::Manual(QStringLiteral("2"));
  l->Fields[lkUnit] = TeiField::Manual(QStringLiteral("HUR"));
  l->Fields[lkUnitPrice] = TeiField::Manual(QStringLiteral("50.00"));
  l->Fields[lkVatRate] = TeiField::Manual(QStringLiteral("19"));
  l->Fields[lkNetAmount] = TeiField::Manual(QStringLiteral("100.00"));
  return c;
}
