/*
 * Walks two invoices in parallel and collects a text line for each field that differs.
 * EiCompareInvoices creates a comparer for one call; its Invoice method goes through the model
 * member by member, and the typed helpers compare the values and hand a mismatch to Report. The
 * place in the model is kept on a shared path stack, which scoped steps push and pop, so that a
 * helper needs just the name of its own field. Report drops ignored paths, and EiSameInvoice turns
 * the remaining list into a test result.
 */
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"

#include <QRegularExpression>

namespace {

// Serves one comparison: Differences and the path stack are never reset, so a second Invoice call
// on the same object would append to the results of the first.
class TComparer {
public:
  // The list is kept by reference and must outlive the comparer. EiCompareInvoices passes its own
  // parameter, which lives until the call returns.
  explicit TComparer(const QStringList& AIgnore) : FIgnore(AIgnore) {}

  // Filled in the order of the comparison, not sorted by path.
  QStringList Differences;

  // Members are not found by themselves: a new member of the model stays uncompared, and a round
  // trip that loses it still passes, until it gets a line here. The quoted name becomes part of
  // the path, so it has to match what callers write in AIgnore.
  void Invoice(const TeiInvoice& A, const TeiInvoice& B)
  {
    Text("Id", A.Id, B.Id);
    Date("IssueDate", A.IssueDate, B.IssueDate);
    Text("TypeCode", A.TypeCode, B.TypeCode);
    Text("CurrencyCode", A.CurrencyCode, B.CurrencyCode);
    Text("TaxCurrencyCode", A.TaxCurrencyCode, B.TaxCurrencyCode);
    Date("TaxPointDate", A.TaxPointDate, B.TaxPointDate);
    Text("VatPointDateCode", A.VatPointDateCode, B.VatPointDateCode);
    Date("DueDate", A.DueDate, B.DueDate);
    Text("BuyerReference", A.BuyerReference, B.BuyerReference);
    Text("ProjectReference", A.ProjectReference, B.ProjectReference);
    Text("ProjectName", A.ProjectName, B.ProjectName);
    Text("ContractReference", A.ContractReference, B.ContractReference);
    Text("PurchaseOrderReference", A.PurchaseOrderReference, B.PurchaseOrderReference);
    Text("SalesOrderReference", A.SalesOrderReference, B.SalesOrderReference);
    Text("ReceivingAdviceReference", A.ReceivingAdviceReference, B.ReceivingAdviceReference);
    Text("DespatchAdviceReference", A.DespatchAdviceReference, B.DespatchAdviceReference);
    Text("TenderOrLotReference", A.TenderOrLotReference, B.TenderOrLotReference);
    Id("InvoicedObject", A.InvoicedObject, B.InvoicedObject);
    Text("BuyerAccountingReference", A.BuyerAccountingReference, B.BuyerAccountingReference);
    Text("PaymentTermsText", A.PaymentTermsText, B.PaymentTermsText);
    // Entries are paired by position. The same two notes in swapped order are therefore reported
    // as differences in both entries.
    List("Notes", A.Notes, B.Notes, [this](const TeiNote& X, const TeiNote& Y) {
      Text("SubjectCode", X.SubjectCode, Y.SubjectCode);
      Text("Text", X.Text, Y.Text);
    });
    Text("BusinessProcess", A.BusinessProcess, B.BusinessProcess);
    Text("Specification", A.Specification, B.Specification);
    List("PrecedingInvoices", A.PrecedingInvoices, B.PrecedingInvoices,
         [this](const TeiPrecedingInvoice& X, const TeiPrecedingInvoice& Y) {
           Text("Id", X.Id, Y.Id);
           Date("IssueDate", X.IssueDate, Y.IssueDate);
         });
    Party("Seller", A.Seller, B.Seller);
    Party("Buyer", A.Buyer, B.Buyer);
    Party("Payee", A.Payee, B.Payee);
    Party("TaxRepresentative", A.TaxRepresentative, B.TaxRepresentative);
    Text("DeliverToName", A.DeliverToName, B.DeliverToName);
    Id("DeliverToLocation", A.DeliverToLocation, B.DeliverToLocation);
    Date("ActualDeliveryDate", A.ActualDeliveryDate, B.ActualDeliveryDate);
    Date("PeriodStart", A.PeriodStart, B.PeriodStart);
    Date("PeriodEnd", A.PeriodEnd, B.PeriodEnd);
    Address("DeliverToAddress", A.DeliverToAddress, B.DeliverToAddress);
    Payment("Payment", A.Payment, B.Payment);
    List("PaymentTerms", A.PaymentTerms, B.PaymentTerms, [this](const TeiPaymentTerm& X, const TeiPaymentTerm& Y) {
      Text("Description", X.Description, Y.Description);
      Date("DueDate", X.DueDate, Y.DueDate);
      Int("DiscountDays", X.DiscountDays, Y.DiscountDays);
      Decimal("DiscountPercent", X.DiscountPercent, Y.DiscountPercent);
      Decimal("DiscountBase", X.DiscountBase, Y.DiscountBase);
      Decimal("DiscountAmount", X.DiscountAmount, Y.DiscountAmount);
      Int("PenaltyDays", X.PenaltyDays, Y.PenaltyDays);
      Decimal("PenaltyPercent", X.PenaltyPercent, Y.PenaltyPercent);
    });
    List("ThirdPartyPayments", A.ThirdPartyPayments, B.ThirdPartyPayments,
         [this](const TeiThirdPartyPayment& X, const TeiThirdPartyPayment& Y) {
           Text("TypeId", X.TypeId, Y.TypeId);
           Decimal("Amount", X.Amount, Y.Amount);
           Text("Description", X.Description, Y.Description);
         });
    // Owned instead of List, because these vectors hold unique_ptr entries and the callback wants
    // the objects behind them.
    Owned("AllowanceCharges", A.AllowanceCharges, B.AllowanceCharges,
          [this](const TeiAllowanceCharge& X, const TeiAllowanceCharge& Y) { AllowanceCharge(X, Y); });
    Decimal("LineTotal", A.LineTotal, B.LineTotal);
    Decimal("AllowanceTotal", A.AllowanceTotal, B.AllowanceTotal);
    Decimal("ChargeTotal", A.ChargeTotal, B.ChargeTotal);
    Decimal("TaxExclusiveAmount", A.TaxExclusiveAmount, B.TaxExclusiveAmount);
    Decimal("TaxTotal", A.TaxTotal, B.TaxTotal);
    Decimal("TaxTotalInTaxCurrency", A.TaxTotalInTaxCurrency, B.TaxTotalInTaxCurrency);
    Decimal("TaxInclusiveAmount", A.TaxInclusiveAmount, B.TaxInclusiveAmount);
    Decimal("PrepaidAmount", A.PrepaidAmount, B.PrepaidAmount);
    Decimal("RoundingAmount", A.RoundingAmount, B.RoundingAmount);
    Decimal("PayableAmount", A.PayableAmount, B.PayableAmount);
    Owned("VatBreakdown", A.VatBreakdown, B.VatBreakdown, [this](const TeiVatBreakdown& X, const TeiVatBreakdown& Y) {
      Decimal("TaxableAmount", X.TaxableAmount, Y.TaxableAmount);
      Decimal("TaxAmount", X.TaxAmount, Y.TaxAmount);
      Text("Category", X.Category, Y.Category);
      Decimal("Rate", X.Rate, Y.Rate);
      Text("ExemptionReason", X.ExemptionReason, Y.ExemptionReason);
      Text("ExemptionCode", X.ExemptionCode, Y.ExemptionCode);
      Text("DueDateCode", X.DueDateCode, Y.DueDateCode);
    });
    Owned("AdditionalDocuments", A.AdditionalDocuments, B.AdditionalDocuments,
          [this](const TeiDocumentReference& X, const TeiDocumentReference& Y) {
            Text("Id", X.Id, Y.Id);
            Text("TypeCode", X.TypeCode, Y.TypeCode);
            Text("Description", X.Description, Y.Description);
            Text("ExternalUri", X.ExternalUri, Y.ExternalUri);
            Bytes("Content", X.Content, Y.Content);
            Text("MimeCode", X.MimeCode, Y.MimeCode);
            Text("FileName", X.FileName, Y.FileName);
          });
    Party("ShipFrom", A.ShipFrom, B.ShipFrom);
    Party("Invoicer", A.Invoicer, B.Invoicer);
    Party("Invoicee", A.Invoicee, B.Invoicee);
    Extensions(A.Extensions, B.Extensions);
    // Line receives its pair with the step "Lines[n]" already on the stack, so it adds no step of
    // its own.
    Owned("Lines", A.Lines(), B.Lines(), [this](const TeiInvoiceLine& X, const TeiInvoiceLine& Y) { Line(X, Y); });
  }

private:
  // A reference, not a copy; see the constructor for its lifetime.
  const QStringList& FIgnore;
  QStringList FPath;  // parts of the current path, indexes attached to their part

  // RAII step into a named part (with an optional 1-based index).
  class TStep {
  public:
    // Index 0 stands for no index: "Seller" stays "Seller", while "Lines" with index 2 becomes
    // "Lines[2]". The index is attached to the name, so that each step is exactly one entry on the
    // stack.
    TStep(TComparer& AOwner, const QString& AName, int AIndex = 0) : FOwner(AOwner)
    {
      FOwner.FPath.append(AIndex > 0 ? AName + QLatin1Char('[') + QString::number(AIndex) + QLatin1Char(']') : AName);
    }
    // Removes the last entry, whatever it is. This is right as long as steps end in the reverse
    // order of their creation, which local variables guarantee.
    ~TStep() { FOwner.FPath.removeLast(); }
    // A copy would pop the stack a second time for a single push.
    TStep(const TStep&) = delete;
    TStep& operator=(const TStep&) = delete;

  private:
    TComparer& FOwner;
  };

  // Joins the stack and the field with dots, for instance "Seller", "Address" and "City" to
  // "Seller.Address.City". With a null field the result is the path of the current step itself.
  QString PathOf(const char* AField) const
  {
    // Works on a copy, so the field name does not stay on the stack.
    QStringList parts = FPath;
    if (AField) parts.append(QString::fromLatin1(AField));
    return parts.join(QLatin1Char('.'));
  }

  // Removes the indexes and then looks for an entry that is equal or a parent.
  // "Lines[2].SubLines[1].Id" becomes "Lines.SubLines.Id", which the entry "Lines.SubLines"
  // covers. The dot in the prefix test matters: without it the entry "PaymentTerms" would also
  // hide "PaymentTermsText". The comparison is case-sensitive.
  bool Ignored(const QString& APath) const
  {
    // Static, so the pattern is built once and not for each difference. It takes the brackets with
    // their content, also for extension keys: "Extensions[it.x]" becomes "Extensions", so a dot
    // inside the key does not count as a path separator.
    static const QRegularExpression kIndex(QStringLiteral("\\[[^\\]]*\\]"));
    QString bare = APath;
    bare.remove(kIndex);
    for (const QString& i : FIgnore)
      if (bare == i || bare.startsWith(i + QLatin1Char('.'))) return true;
    return false;
  }

  // The one place where ignoring happens. Ignored subtrees are still walked and compared; their
  // differences are dropped here, including a differing number of entries.
  void Report(const QString& APath, const QString& AFirst, const QString& ASecond)
  {
    if (Ignored(APath)) return;
    Differences.append(APath + QStringLiteral(": ") + AFirst + QStringLiteral(" | ") + ASecond);
  }

  // The quotes make leading and trailing blanks visible and keep a real text apart from the marker
  // for an empty one.
  static QString Shown(const QString& AText) { return AText.isEmpty() ? QStringLiteral("<empty>") : QLatin1Char('"') + AText + QLatin1Char('"'); }
  static QString Shown(const TeiDecimal& AValue) { return AValue.HasValue() ? AValue.ToString() : QStringLiteral("<empty>"); }

  // QString treats a null and an empty string as equal, so a field never set and one set to "" do
  // not differ.
  void Text(const char* AField, const QString& A, const QString& B)
  {
    if (A != B) Report(PathOf(AField), Shown(A), Shown(B));
  }

  void Int(const char* AField, int64_t A, int64_t B)
  {
    if (A != B) Report(PathOf(AField), QString::number(A), QString::number(B));
  }

  // Compares the doubles exactly, but prints six decimals. Two values that differ further behind
  // are reported although both sides look the same.
  void Date(const char* AField, double A, double B)
  {
    if (A != B) Report(PathOf(AField), QString::number(A, 'f', 6), QString::number(B, 'f', 6));
  }

  // Shows just the sizes, as the content may be large and binary. A report such as "3 bytes | 3
  // bytes" means equal length but different content.
  void Bytes(const char* AField, const QByteArray& A, const QByteArray& B)
  {
    if (A != B)
      Report(PathOf(AField), QStringLiteral("%1 bytes").arg(A.size()), QStringLiteral("%1 bytes").arg(B.size()));
  }

  // Checks presence first and the value second. Empty against 0 is a difference, as one side has
  // no value.
  void Decimal(const char* AField, const TeiDecimal& A, const TeiDecimal& B)
  {
    bool same = A.HasValue() == B.HasValue();
    // Compare runs just when both sides hold a value; for two empty ones the equal presence
    // already decides.
    if (same && A.HasValue()) {
      try {
        same = A.Compare(B) == 0;
      } catch (const EeiDecimalError&) {
        same = false;  // the two cannot even be aligned
      }
    }
    if (!same) Report(PathOf(AField), Shown(A), Shown(B));
  }

  // Adds a step, so the parts appear below the field, for instance "InvoicedObject.Scheme".
  void Id(const char* AField, const TeiId& A, const TeiId& B)
  {
    // Has to be a named variable. An unnamed temporary would be destroyed at the end of this
    // statement, and the lines below would report without the field name.
    const TStep step(*this, QString::fromLatin1(AField));
    Text("Value", A.Value, B.Value);
    Text("Scheme", A.Scheme, B.Scheme);
    Text("SchemeVersion", A.SchemeVersion, B.SchemeVersion);
  }

  // Lists of values: the count, then each common entry.
  template <typename T, typename F>
  void List(const char* AField, const std::vector<T>& A, const std::vector<T>& B, F AEach)
  {
    // The count is reported on the path of the list itself, without index. With 3 against 2
    // entries this gives "3 entries | 2 entries", and then entries 1 and 2 are still compared; the
    // third is not shown in detail.
    if (A.size() != B.size())
      Report(PathOf(AField), QStringLiteral("%1 entries").arg(A.size()), QStringLiteral("%1 entries").arg(B.size()));
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
      // Created inside the loop, so each pass ends its step before the next one starts. i + 1
      // turns the 0-based position into the 1-based index of the path.
      const TStep step(*this, QString::fromLatin1(AField), int(i + 1));
      AEach(A[i], B[i]);
    }
  }

  // The same procedure as List for vectors of unique_ptr. The entries are dereferenced without a
  // check, so the vectors must not contain null pointers.
  template <typename T, typename F>
  void Owned(const char* AField, const std::vector<std::unique_ptr<T>>& A, const std::vector<std::unique_ptr<T>>& B,
             F AEach)
  {
    if (A.size() != B.size())
      Report(PathOf(AField), QStringLiteral("%1 entries").arg(A.size()), QStringLiteral("%1 entries").arg(B.size()));
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
      const TStep step(*this, QString::fromLatin1(AField), int(i + 1));
      AEach(*A[i], *B[i]);
    }
  }

  void Address(const char* AField, const TeiAddress& A, const TeiAddress& B)
  {
    const TStep step(*this, QString::fromLatin1(AField));
    Text("Line1", A.Line1, B.Line1);
    Text("Line2", A.Line2, B.Line2);
    Text("Line3", A.Line3, B.Line3);
    Text("City", A.City, B.City);
    Text("PostCode", A.PostCode, B.PostCode);
    Text("Subdivision", A.Subdivision, B.Subdivision);
    Text("CountryCode", A.CountryCode, B.CountryCode);
  }

  // Used for all parties of the invoice; the name passed in keeps them apart in the path.
  void Party(const char* AField, const TeiParty& A, const TeiParty& B)
  {
    const TStep step(*this, QString::fromLatin1(AField));
    Text("Name", A.Name, B.Name);
    Text("TradingName", A.TradingName, B.TradingName);
    // Compares the parts directly instead of calling Id, which would put one more step between the
    // index and the part. The path is "Seller.Identifiers[1].Value".
    List("Identifiers", A.Identifiers, B.Identifiers, [this](const TeiId& X, const TeiId& Y) {
      Text("Value", X.Value, Y.Value);
      Text("Scheme", X.Scheme, Y.Scheme);
      Text("SchemeVersion", X.SchemeVersion, Y.SchemeVersion);
    });
    Id("LegalRegistration", A.LegalRegistration, B.LegalRegistration);
    Text("VatId", A.VatId, B.VatId);
    Text("TaxRegistrationId", A.TaxRegistrationId, B.TaxRegistrationId);
    Text("LegalInfo", A.LegalInfo, B.LegalInfo);
    Id("ElectronicAddress", A.ElectronicAddress, B.ElectronicAddress);
    Address("Address", A.Address, B.Address);
    // This step stays open until the end of the method, so everything compared below it is
    // reported under "Contact". A new member of the party itself belongs above this line.
    const TStep contact(*this, QStringLiteral("Contact"));
    Text("Name", A.Contact.Name, B.Contact.Name);
    Text("Phone", A.Contact.Phone, B.Contact.Phone);
    Text("Email", A.Contact.Email, B.Contact.Email);
  }

  void Payment(const char* AField, const TeiPayment& A, const TeiPayment& B)
  {
    const TStep step(*this, QString::fromLatin1(AField));
    Text("MeansCode", A.MeansCode, B.MeansCode);
    Text("MeansText", A.MeansText, B.MeansText);
    Text("RemittanceInfo", A.RemittanceInfo, B.RemittanceInfo);
    List("CreditTransfers", A.CreditTransfers, B.CreditTransfers,
         [this](const TeiCreditTransfer& X, const TeiCreditTransfer& Y) {
           Text("AccountId", X.AccountId, Y.AccountId);
           Text("AccountName", X.AccountName, Y.AccountName);
           Text("ServiceProviderId", X.ServiceProviderId, Y.ServiceProviderId);
         });
    Text("CardPan", A.CardPan, B.CardPan);
    Text("CardHolder", A.CardHolder, B.CardHolder);
    Text("MandateId", A.MandateId, B.MandateId);
    Text("CreditorId", A.CreditorId, B.CreditorId);
    Text("DebitedAccount", A.DebitedAccount, B.DebitedAccount);
  }

  // Shared by the document level and the lines. The step with the index comes from Owned, so the
  // same code gives "AllowanceCharges[1].Amount" and "Lines[2].AllowanceCharges[1].Amount".
  void AllowanceCharge(const TeiAllowanceCharge& A, const TeiAllowanceCharge& B)
  {
    // The bool is converted to 0 or 1 and is shown that way in the report.
    Int("IsCharge", A.IsCharge, B.IsCharge);
    Decimal("Amount", A.Amount, B.Amount);
    Decimal("BaseAmount", A.BaseAmount, B.BaseAmount);
    Decimal("Percentage", A.Percentage, B.Percentage);
    Text("VatCategory", A.VatCategory, B.VatCategory);
    Decimal("VatRate", A.VatRate, B.VatRate);
    Text("Reason", A.Reason, B.Reason);
    Text("ReasonCode", A.ReasonCode, B.ReasonCode);
  }

  void Line(const TeiInvoiceLine& A, const TeiInvoiceLine& B)
  {
    Text("Id", A.Id, B.Id);
    Text("Note", A.Note, B.Note);
    Id("ObjectId", A.ObjectId, B.ObjectId);
    Decimal("Quantity", A.Quantity, B.Quantity);
    Text("UnitCode", A.UnitCode, B.UnitCode);
    Decimal("NetAmount", A.NetAmount, B.NetAmount);
    Text("OrderLineReference", A.OrderLineReference, B.OrderLineReference);
    Text("AccountingReference", A.AccountingReference, B.AccountingReference);
    Date("PeriodStart", A.PeriodStart, B.PeriodStart);
    Date("PeriodEnd", A.PeriodEnd, B.PeriodEnd);
    Owned("AllowanceCharges", A.AllowanceCharges, B.AllowanceCharges,
          [this](const TeiAllowanceCharge& X, const TeiAllowanceCharge& Y) { AllowanceCharge(X, Y); });
    Decimal("NetPrice", A.NetPrice, B.NetPrice);
    Decimal("PriceDiscount", A.PriceDiscount, B.PriceDiscount);
    Decimal("GrossPrice", A.GrossPrice, B.GrossPrice);
    Decimal("PriceBaseQuantity", A.PriceBaseQuantity, B.PriceBaseQuantity);
    Text("PriceBaseUnitCode", A.PriceBaseUnitCode, B.PriceBaseUnitCode);
    Text("VatCategory", A.VatCategory, B.VatCategory);
    Decimal("VatRate", A.VatRate, B.VatRate);
    Text("ItemName", A.ItemName, B.ItemName);
    Text("ItemDescription", A.ItemDescription, B.ItemDescription);
    Text("SellerItemId", A.SellerItemId, B.SellerItemId);
    Text("BuyerItemId", A.BuyerItemId, B.BuyerItemId);
    Id("StandardItemId", A.StandardItemId, B.StandardItemId);
    List("Classifications", A.Classifications, B.Classifications, [this](const TeiId& X, const TeiId& Y) {
      Text("Value", X.Value, Y.Value);
      Text("Scheme", X.Scheme, Y.Scheme);
      Text("SchemeVersion", X.SchemeVersion, Y.SchemeVersion);
    });
    Text("OriginCountry", A.OriginCountry, B.OriginCountry);
    List("Attributes", A.Attributes, B.Attributes, [this](const TeiItemAttribute& X, const TeiItemAttribute& Y) {
      Text("Name", X.Name, Y.Name);
      Text("Value", X.Value, Y.Value);
    });
    // Recursion through the tree of lines, with paths such as "Lines[2].SubLines[1].Quantity". It
    // ends at lines that have no sub-lines on at least one side.
    Owned("SubLines", A.SubLines, B.SubLines, [this](const TeiInvoiceLine& X, const TeiInvoiceLine& Y) { Line(X, Y); });
    Text("LineStatusCode", A.LineStatusCode, B.LineStatusCode);
  }

  // Compares by key, not by position. A key that exists on one side only is a difference even if
  // its value is empty, which is why "<missing>" and "<empty>" are kept apart.
  void Extensions(const QMap<QString, QString>& A, const QMap<QString, QString>& B)
  {
    // Starts with the keys of A and adds those found only in B, so that each key is visited once.
    QStringList keys = A.keys();
    for (const QString& k : B.keys())
      if (!A.contains(k)) keys.append(k);
    for (const QString& k : keys) {
      // The key goes into brackets like an index, so the path is put together here and not through
      // a step.
      const QString path = PathOf("Extensions") + QLatin1Char('[') + k + QLatin1Char(']');
      const auto a = A.constFind(k);
      const auto b = B.constFind(k);
      // The end iterator must not be dereferenced, so the test for it comes first, here and in the
      // condition below.
      const QString sa = a == A.cend() ? QStringLiteral("<missing>") : Shown(*a);
      const QString sb = b == B.cend() ? QStringLiteral("<missing>") : Shown(*b);
      if (a == A.cend() || b == B.cend() || *a != *b) Report(path, sa, sb);
    }
  }
};

}  // namespace

// Uses a new comparer for each call, so calls do not influence each other. An entry in AIgnore
// that matches no path has no effect and is not reported, so a misspelt name shows up just through
// the differences it fails to hide.
QStringList EiCompareInvoices(const TeiInvoice& A, const TeiInvoice& B, const QStringList& AIgnore)
{
  TComparer c(AIgnore);
  c.Invoice(A, B);
  return c.Differences;
}

testing::AssertionResult EiSameInvoice(const TeiInvoice& A, const TeiInvoice& B, const QStringList& AIgnore)
{
  const QStringList d = EiCompareInvoices(A, B, AIgnore);
  if (d.isEmpty()) return testing::AssertionSuccess();
  // The list is converted to std::string because the stream of the test result can print that,
  // whereas QString has no such output.
  return testing::AssertionFailure() << d.size() << " field(s) differ:\n  " << d.join(QStringLiteral("\n  ")).toStdString();
}
