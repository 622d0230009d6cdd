/*
 * Works out which fields an invoice loses on its way through UBL, and checks written UBL files
 * against the schema. The loss list comes from the invoice's own kind, identifiers, documents and
 * lines, so it has to be asked for each invoice anew. The schema check only picks the schema path
 * and hands the file list to the shared helper.
 */
#include "einvoice/xml/tests/ombEInvoice.Ubl.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <algorithm>

QStringList EiUblRoundTripLosses(const TeiInvoice& AInvoice)
{
  QStringList r;
  if (AInvoice.Payee.Identifiers.size() > 1) r << QStringLiteral("Payee.Identifiers");
  // UBL allows the buyer one identifier (UBL-SR-16).
  if (AInvoice.Buyer.Identifiers.size() > 1) r << QStringLiteral("Buyer.Identifiers");
  if (AInvoice.Kind() == ikCreditNote) {
    if (AInvoice.Payment.MeansCode.isEmpty()) r << QStringLiteral("DueDate");
    r << QStringLiteral("ThirdPartyPayments");
    for (const auto& d : AInvoice.AdditionalDocuments)
      if (d->TypeCode == u"50") r << QStringLiteral("ProjectReference") << QStringLiteral("AdditionalDocuments");
  }
  std::vector<const TeiInvoiceLine*> lines;
  for (const auto& l : AInvoice.Lines()) lines.push_back(l.get());
  // The list grows while it is walked: each line appends its sub-lines at the end, so every
  // nesting depth is reached. The index stays valid when the vector reallocates, an iterator would
  // not.
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& s : lines[i]->SubLines) lines.push_back(s.get());
    // The mandatory line amount is written even where the source left it out.
    if (lines[i]->NetAmount.IsEmpty()) r << QStringLiteral("Lines.NetAmount") << QStringLiteral("Lines.SubLines.NetAmount");
    if (std::any_of(lines[i]->Classifications.begin(), lines[i]->Classifications.end(),
                    [](const TeiId& c) { return c.Value.isEmpty(); }))
      r << QStringLiteral("Lines.Classifications") << QStringLiteral("Lines.SubLines.Classifications");
  }
  for (const auto& d : AInvoice.AdditionalDocuments)
    if (d->TypeCode == u"916") r << QStringLiteral("AdditionalDocuments.TypeCode");
  r.removeDuplicates();
  return r;
}

QHash<QString, QString> EiUblSchemaErrors(const QStringList& AFiles, bool ACreditNote)
{
  const QString schema = FvTestCorpusDir() + (ACreditNote ? QStringLiteral("/national/isdoc/xsd/maindoc/UBL-CreditNote-2.1.xsd")
                                                          : QStringLiteral("/national/isdoc/xsd/maindoc/UBL-Invoice-2.1.xsd"));
  return FvTestXmlSchemaErrors(schema, AFiles);
}
