// The capture against the public sample invoices: a capture filled by hand with an invoice's
// values and mapped for each target gives files that the official schemas and the CEN XSLT
// accept, whose mapped fields equal the original's, and whose checks report no error.
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The path relative to the corpus folder names the sample in messages, and its beginning tells
// whether it is an XRechnung sample. The position in the vector matters as well: it becomes the
// name of the written file.
struct TSample {
  QString Relative;
  std::unique_ptr<TeiInvoice> Invoice;
};

// Reads the sample invoices of both syntaxes. A file that cannot be read is noted in AErrors with
// its path and left out, so one bad sample does not end the run; the caller decides whether enough
// remain.
std::vector<TSample> Samples(QStringList& AErrors)
{
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  QStringList paths;
  for (const char* folder : {"en16931-cen/cii/examples", "en16931-cen/ubl/examples", "xrechnung-testsuite/src/test/business-cases"}) {
    QDirIterator it(FvTestCorpusDir() + u'/' + QLatin1StringView(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.endsWith(u".xml", Qt::CaseInsensitive)) paths << path;
    }
  }
  // The directory iterator promises no order. Sorting gives a sample the same index, and with it
  // the same output file name, on every run over the same corpus.
  paths.sort();
  std::vector<TSample> r;
  const QDir base(FvTestCorpusDir());
  for (const QString& path : paths) {
    try {
      r.push_back({base.relativeFilePath(path), EiReadInvoiceBytes(FvTestReadFile(path))});
    } catch (const Exception& e) {
      AErrors << base.relativeFilePath(path) + QStringLiteral(": ") + e.Message();
    }
  }
  return r;
}

QString Text(const TeiDecimal& AValue) { return EiDecimalText(AValue); }
QString Date(double ADate) { return EiDateToIso(ADate); }

// The one category other than S and Z that the invoice's lines and allowances use, with the
// breakdown's exemption reason; false when the capture cannot say it (two such categories, or
// one of them beside Z, which the capture's single category would absorb).
bool ExemptCategory(const TeiInvoice& AInvoice, QString& ACategory, QString& AReason)
{
  // A set, so many lines of one category count once. An empty category is neither S nor Z and
  // therefore counts as another one.
  QSet<QString> other;
  bool zero = false;
  const auto see = [&](const QString& ACat) {
    if (ACat == u"Z") zero = true;
    else if (ACat != u"S") other << ACat;
  };
  for (const auto& l : AInvoice.Lines()) see(l->VatCategory);
  for (const auto& a : AInvoice.AllowanceCharges) see(a->VatCategory);
  // S beside E passes, while E beside AE, or E beside Z, does not. On false neither output has
  // been touched, which CaptureOf relies on when it ignores the result.
  if (other.size() > 1 || (other.size() == 1 && zero)) return false;
  ACategory = other.isEmpty() ? QString() : *other.begin();
  // Where the sample gives only the reason's code, the user types the code.
  for (const auto& v : AInvoice.VatBreakdown)
    if (v->Category == ACategory) AReason = v->ExemptionReason.isEmpty() ? v->ExemptionCode : v->ExemptionReason;
  return true;
}

// Whether the capture's few places hold everything the projection compares.
bool Representable(const TeiInvoice& AInvoice, QString* AWhy)
{
  // AWhy must not be null: the refusals below assign the reason and then yield false through the
  // comma operator. A sample refused here is only left out of the field comparison and the issue
  // checks; it is still mapped, written and validated.
  QString category, reason;
  if (!ExemptCategory(AInvoice, category, reason)) return *AWhy = QStringLiteral("mixed VAT categories"), false;
  if (AInvoice.Payment.CreditTransfers.size() > 1) return *AWhy = QStringLiteral("several accounts"), false;
  // The same product and division by 100 as in TeiInvoice::Calculate. With 100.05 at 19 the tax is
  // 19.0095, so 19.01 is accepted and a breakdown stating 19.00 takes the sample out of the
  // comparison.
  for (const auto& v : AInvoice.VatBreakdown)
    if ((v->TaxableAmount * v->Rate.OrZero()).Divide(TeiDecimal::FromInt(100), 2) != v->TaxAmount.Round(2))
      return *AWhy = QStringLiteral("VAT not rounded to cents"), false;
  // These payments are part of the payable amount in Calculate, but CaptureOf has no field to type
  // them into.
  if (!AInvoice.ThirdPartyPayments.empty()) return *AWhy = QStringLiteral("third-party payments"), false;
  for (const auto& l : AInvoice.Lines())
    if (!l->SubLines.empty()) return *AWhy = QStringLiteral("sub-lines"), false;
  return true;
}

// The sample's own line net against quantity x price (over the base quantity), less its
// allowances, plus its charges, rounded to cents: the capture's check does this arithmetic.
bool OwnLineNetAgrees(const TeiInvoiceLine& L)
{
  // With one of the three values absent there is nothing to calculate, so the line counts as
  // agreeing and does not excuse a mismatch.
  if (L.Quantity.IsEmpty() || L.NetPrice.IsEmpty() || L.NetAmount.IsEmpty()) return true;
  const TeiDecimal b = L.PriceBaseQuantity;
  // Quantity 10 at 25 per 100 gives 250 / 100 = 2.50. An absent or zero base means a price per
  // unit and must not reach the division. Rounding comes before the allowances, as in Calculate;
  // the sign of an allowance comes from IsCharge alone, hence the absolute amounts.
  TeiDecimal n = b.IsEmpty() || b.IsZero() ? (L.Quantity * L.NetPrice).Round(2) : (L.Quantity * L.NetPrice).Divide(b, 2);
  for (const auto& ac : L.AllowanceCharges) n = ac->IsCharge ? n + ac->Amount.Abs() : n - ac->Amount.Abs();
  return n.Round(2) == L.NetAmount.Round(2);
}

// Errors the checks rightly report for a sample: what the sample itself holds and the capture
// refuses (a type other than invoice, credit note and self-billed invoice, a seller known only
// by identifiers the capture has no place for, line nets that are not quantity x price, and
// the totals that follow from such lines).
bool ExpectedIssue(const TeiInvoice& O, const TeiIssue& AIssue)
{
  // An excuse depends on the sample's own data, so the same issue still fails the test for a
  // sample that gives no cause for it. The issue's line number can index the sample's lines
  // because CaptureOf adds one captured line per invoice line, in the same order.
  if (AIssue.Code == u"unsupported") return O.TypeCode != u"380" && O.TypeCode != u"381" && O.TypeCode != u"389";
  if (AIssue.Detail == u"sellerTaxOrVat") return O.Seller.VatId.isEmpty() && O.Seller.TaxRegistrationId.isEmpty();
  if (AIssue.Code == u"mismatch" && AIssue.Detail == u"line")
    return !OwnLineNetAgrees(*O.Lines()[size_t(AIssue.Line)]);
  // One disagreeing line is enough to excuse the total mismatches of that sample, since the sums
  // are built from the lines.
  if (AIssue.Code == u"mismatch" && AIssue.Detail == u"total")
    return std::any_of(O.Lines().begin(), O.Lines().end(), [](const auto& L) { return !OwnLineNetAgrees(*L); });
  return false;
}

// The user's typing: every value the capture has a place for, as invariant or ISO text.
std::unique_ptr<TeiExtractedInvoice> CaptureOf(const TeiInvoice& O)
{
  auto c = std::make_unique<TeiExtractedInvoice>();
  // Absent values are skipped here in one place: an absent date or decimal turns into the empty
  // text, just like an absent string, so its field is never set by hand to nothing.
  const auto set = [&](TeiFieldKey AKey, const QString& AValue) {
    if (!AValue.isEmpty()) c->SetManual(AKey, AValue);
  };
  set(fkDocumentType, O.TypeCode);
  set(fkNumber, O.Id);
  set(fkIssueDate, Date(O.IssueDate));
  set(fkCurrency, O.CurrencyCode);
  set(fkBuyerReference, O.BuyerReference);
  set(fkOrderReference, O.PurchaseOrderReference);
  set(fkDeliveryDate, Date(O.ActualDeliveryDate));
  set(fkPeriodStart, Date(O.PeriodStart));
  set(fkPeriodEnd, Date(O.PeriodEnd));
  set(fkDueDate, Date(O.DueDate));
  set(fkPaymentTerms, O.PaymentTermsText);
  set(fkPaymentMeans, O.Payment.MeansCode);
  // Only the first account is typed. Samples with several are kept out of the comparison by
  // Representable.
  if (!O.Payment.CreditTransfers.empty()) {
    set(fkIban, O.Payment.CreditTransfers[0].AccountId);
    set(fkBic, O.Payment.CreditTransfers[0].ServiceProviderId);
    set(fkAccountName, O.Payment.CreditTransfers[0].AccountName);
  }
  // The keys all have one type, so the compiler does not notice two of them swapped; both calls
  // below must list them in exactly this order.
  const auto party = [&](const TeiParty& P, TeiFieldKey AName, TeiFieldKey AStreet, TeiFieldKey APostCode, TeiFieldKey ACity,
                         TeiFieldKey ACountry, TeiFieldKey AVat, TeiFieldKey AEmail, TeiFieldKey AAddress, TeiFieldKey AScheme) {
    set(AName, P.Name);
    set(AStreet, P.Address.Line1);
    set(APostCode, P.Address.PostCode);
    set(ACity, P.Address.City);
    set(ACountry, P.Address.CountryCode);
    set(AVat, P.VatId);
    set(AEmail, P.Contact.Email);
    set(AAddress, P.ElectronicAddress.Value);
    set(AScheme, P.ElectronicAddress.Scheme);
  };
  party(O.Seller, fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity, fkSellerCountry, fkSellerVatId, fkSellerEmail,
        fkSellerElectronicAddress, fkSellerElectronicScheme);
  party(O.Buyer, fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity, fkBuyerCountry, fkBuyerVatId, fkBuyerEmail,
        fkBuyerElectronicAddress, fkBuyerElectronicScheme);
  set(fkSellerTaxNumber, O.Seller.TaxRegistrationId);
  set(fkSellerPhone, O.Seller.Contact.Phone);
  set(fkSellerContact, O.Seller.Contact.Name);
  set(fkNetTotal, Text(O.TaxExclusiveAmount));
  set(fkAllowanceTotal, Text(O.AllowanceTotal));
  set(fkChargeTotal, Text(O.ChargeTotal));
  set(fkTaxTotal, Text(O.TaxTotal));
  set(fkGrossTotal, Text(O.TaxInclusiveAmount));
  set(fkPrepaid, Text(O.PrepaidAmount));
  set(fkRounding, Text(O.RoundingAmount));
  set(fkPayable, Text(O.PayableAmount));
  // The result is ignored on purpose of the flow: when the categories cannot be told by one value,
  // both members simply stay as the new capture has them.
  ExemptCategory(O, c->VatCategory, c->VatExemptionReason);

  for (const auto& l : O.Lines()) {
    TeiExtractedLine* line = c->AddLine();
    const auto col = [&](TeiLineKey AKey, const QString& AValue) {
      if (!AValue.isEmpty()) line->Fields[AKey] = TeiField::Manual(AValue);
    };
    TeiDecimal discount, charge;
    // The conditional yields the variable itself, so each amount is added to the sum its kind
    // selects. A captured line has one column for each sum: allowances of 5 and 3 and a charge of
    // 2 become discount 8 and charge 2.
    for (const auto& ac : l->AllowanceCharges) (ac->IsCharge ? charge : discount) = (ac->IsCharge ? charge : discount) + ac->Amount;
    col(lkPosition, l->Id);
    col(lkDescription, l->ItemName);
    col(lkQuantity, Text(l->Quantity));
    col(lkUnit, l->UnitCode);
    col(lkUnitPrice, Text(l->NetPrice));
    col(lkBaseQuantity, Text(l->PriceBaseQuantity));
    col(lkDiscount, Text(discount));
    col(lkCharge, Text(charge));
    // A line at rate 0 in a category other than S and Z gets no rate typed; its category reaches
    // the capture only through the document-wide VatCategory set above.
    if (l->VatCategory == u"S" || l->VatCategory == u"Z" || !l->VatRate.IsZero()) col(lkVatRate, Text(l->VatRate));
    col(lkNetAmount, Text(l->NetAmount));
  }
  for (const auto& a : O.AllowanceCharges) {
    TeiExtractedAllowance e;
    e.IsCharge = a->IsCharge;
    e.Amount = TeiField::Manual(Text(a->Amount));
    e.Reason = a->Reason;
    // The same rule as for the lines: the rate stays unset for an exempt allowance at 0.
    if (a->VatCategory == u"S" || a->VatCategory == u"Z" || !a->VatRate.IsZero()) e.VatRate = TeiField::Manual(Text(a->VatRate));
    c->Allowances().push_back(e);
  }
  for (const auto& v : O.VatBreakdown) {
    TeiExtractedTax t;
    t.Rate = TeiField::Manual(Text(v->Rate));
    t.Taxable = TeiField::Manual(Text(v->TaxableAmount));
    t.Tax = TeiField::Manual(Text(v->TaxAmount));
    t.Category = v->Category;
    // The same fallback from reason to code as in ExemptCategory, so the tax entry and the
    // document-wide reason hold the same text.
    t.ExemptionReason = v->ExemptionReason.isEmpty() ? v->ExemptionCode : v->ExemptionReason;
    c->Taxes().push_back(t);
  }
  return c;
}

// The fields a capture carries, copied into a fresh invoice, so that the model comparison
// looks at them alone.
std::unique_ptr<TeiInvoice> Projection(const TeiInvoice& I)
{
  // Both the sample and the mapped invoice pass through here, so a member not copied has its
  // initial value on both sides and cannot show up as a difference. Anything evened out below is
  // evened out for both as well.
  auto p = std::make_unique<TeiInvoice>();
  p->Id = I.Id;
  p->IssueDate = I.IssueDate;
  p->TypeCode = I.TypeCode;
  p->CurrencyCode = I.CurrencyCode;
  p->BuyerReference = I.BuyerReference;
  p->PurchaseOrderReference = I.PurchaseOrderReference;
  p->ActualDeliveryDate = I.ActualDeliveryDate;
  p->PeriodStart = I.PeriodStart;
  p->PeriodEnd = I.PeriodEnd;
  p->DueDate = I.DueDate;
  p->PaymentTermsText = I.PaymentTermsText;
  // The pairs hold pointers, so the copies that the loop makes of them still write into the new
  // invoice.
  for (auto [from, to] : {std::pair{&I.Seller, &p->Seller}, std::pair{&I.Buyer, &p->Buyer}}) {
    to->Name = from->Name;
    to->Address.Line1 = from->Address.Line1;
    to->Address.PostCode = from->Address.PostCode;
    to->Address.City = from->Address.City;
    to->Address.CountryCode = from->Address.CountryCode;
    to->VatId = from->VatId;
    to->Contact.Email = from->Contact.Email;
    // A sample's address without scheme gets one derived: only complete addresses compare.
    if (!from->ElectronicAddress.Scheme.isEmpty() && !from->ElectronicAddress.Value.isEmpty()) to->ElectronicAddress = from->ElectronicAddress;
  }
  p->Seller.TaxRegistrationId = I.Seller.TaxRegistrationId;
  p->Seller.Contact.Name = I.Seller.Contact.Name;
  p->Seller.Contact.Phone = I.Seller.Contact.Phone;
  p->Payment.MeansCode = I.Payment.MeansCode;
  for (const TeiCreditTransfer& t : I.Payment.CreditTransfers) {
    TeiCreditTransfer c = t;
    // Account numbers are often written in groups; without the blanks "AB12 3456" and "AB123456"
    // compare equal. The change is made on a copy, as the source invoice is const.
    c.AccountId.remove(u' ');
    p->Payment.CreditTransfers.push_back(c);
  }
  for (const auto& l : I.Lines()) {
    // Line ids and the single line allowances are not carried over, because the capture merges the
    // allowances into two sums. Their effect is still compared through the net amount.
    TeiInvoiceLine* line = p->AddLine();
    line->ItemName = l->ItemName;
    line->Quantity = l->Quantity;
    line->UnitCode = l->UnitCode;
    line->NetPrice = l->NetPrice;
    line->PriceBaseQuantity = l->PriceBaseQuantity;
    line->VatCategory = l->VatCategory;
    line->VatRate = l->VatRate.OrZero();
    line->NetAmount = l->NetAmount;
  }
  for (const auto& a : I.AllowanceCharges) {
    TeiAllowanceCharge* ac = p->AddAllowanceCharge(a->IsCharge);
    ac->Amount = a->Amount;
    ac->Reason = a->Reason;
    ac->VatCategory = a->VatCategory;
    ac->VatRate = a->VatRate.OrZero();
  }
  p->LineTotal = I.LineTotal;
  // An absent total and one of 0 mean the same here, and a sample may leave out what the mapping
  // states, or the reverse. The totals copied without OrZero get no such leniency.
  p->AllowanceTotal = I.AllowanceTotal.OrZero();
  p->ChargeTotal = I.ChargeTotal.OrZero();
  p->TaxExclusiveAmount = I.TaxExclusiveAmount;
  p->TaxTotal = I.TaxTotal.OrZero();
  p->TaxInclusiveAmount = I.TaxInclusiveAmount;
  p->PrepaidAmount = I.PrepaidAmount.OrZero();
  p->RoundingAmount = I.RoundingAmount.OrZero();
  p->PayableAmount = I.PayableAmount;
  return p;
}

// Target drives the mapping and the checks, Profile the writer and the choice of schema, so the
// two must describe the same format in each entry.
struct TTargetCase {
  const char* Name;
  TeiTarget Target;
  TeiProfile Profile;
};
// Name becomes the last part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
const TTargetCase kTargets[] = {
    {"XRechnungUbl", etXRechnungUbl, epXRechnungUbl},
    {"XRechnungCii", etXRechnungCii, epXRechnungCii},
    {"Zugferd", etZugferd, epFacturXEN16931},
};

// Fatal failed asserts of a Schematron report (SVRL).
QStringList FatalIds(const QByteArray& AReport)
{
  // XML leaves the order of attributes open, so the pattern has one branch for flag before id and
  // one for the reverse. The [^>]* parts keep a match inside one tag, and asserts with another
  // flag are not matched.
  static const QRegularExpression failed(QStringLiteral("<svrl:failed-assert[^>]*flag=\"fatal\"[^>]*id=\"([^\"]+)\"|"
                                                        "<svrl:failed-assert[^>]*id=\"([^\"]+)\"[^>]*flag=\"fatal\""));
  QStringList ids;
  auto it = failed.globalMatch(QString::fromUtf8(AReport));
  while (it.hasNext()) {
    const auto m = it.next();
    // Only the branch that matched fills its group; the other group is empty.
    ids << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
  }
  return ids;
}

class EiCaptureCorpusTest : public testing::TestWithParam<TTargetCase> {};

// Takes each sample through capture, mapping and writing for one target, then validates all
// written files together. Problems are gathered in one list and reported at the end, so a run
// shows every failing sample and not just the first.
TEST_P(EiCaptureCorpusTest, MappedSamplesValidateAndKeepTheirFields)
{
  const bool saxon = QFile::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) && FvTestHaveTool(QStringLiteral("java"));
  if (!saxon) FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  FV_REQUIRE_TOOL("xmllint");
  QStringList readErrors;
  const std::vector<TSample> samples = Samples(readErrors);
  // A lower limit, because a missing or unreadable corpus would otherwise leave the loops empty
  // and let the test pass. The read errors are printed with it to show the cause.
  ASSERT_GE(samples.size(), 100u) << readErrors.join(u'\n').toStdString();
  const TTargetCase& target = GetParam();
  const TeiProfileInfo info = EiProfileInfo(target.Profile);
  const bool cii = info.Syntax == esCii;
  const QString dir = FvTestTempDir(), out = dir + QStringLiteral("/xml"), reports = dir + QStringLiteral("/svrl");
  QDir().mkpath(out);
  QDir().mkpath(reports);

  QStringList bad, invoices, creditNotes;
  int compared = 0, selfBilled = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const TeiInvoice& original = *samples[i].Invoice;
    const QString& name = samples[i].Relative;
    const auto capture = CaptureOf(original);
    const auto mapped = capture->ToInvoice(target.Target);
    // These two values depend on the target and not on the sample, so checking the first invoice
    // is enough.
    if (i == 0) {
      EXPECT_EQ(mapped->Specification, info.Specification);
      EXPECT_EQ(mapped->BusinessProcess, target.Target == etZugferd ? QString() : info.Process);
    }
    QString why;
    // The comparison and the issue checks are limited to what a capture can hold; the writing
    // further down applies to all samples.
    if (Representable(original, &why)) {
      ++compared;
      const QStringList diffs = EiCompareInvoices(*Projection(original), *Projection(*mapped));
      if (!diffs.isEmpty()) bad << name + QStringLiteral(": ") + diffs.join(QStringLiteral("; "));
      // The XRechnung checks ask for what only the XRechnung samples carry.
      if (target.Target == etZugferd || name.startsWith(u"xrechnung")) {
        for (const TeiIssue& issue : capture->Issues(target.Target))
          if (issue.Severity == isError && !ExpectedIssue(original, issue)) bad << name + QStringLiteral(": issue ") + issue.Text;
        selfBilled += original.TypeCode == u"389" ? 1 : 0;
      }
    }
    QStringList notes;
    const QByteArray xml = EiWriteInvoiceBytes(*mapped, target.Profile, &notes);
    // The file name carries the sample's index, 007.xml for index 7. The evaluation of the reports
    // turns it back into a number to find the sample, so the name must stay purely numeric.
    const QString file = out + QStringLiteral("/%1.xml").arg(i, 3, 10, QLatin1Char('0'));
    ASSERT_TRUE(FvTestWriteFile(file, xml));
    (!cii && mapped->Kind() == ikCreditNote && xml.contains(":CreditNote-2\"") ? creditNotes : invoices) << file;
  }
  // Keeps the comparison from fading away unnoticed, should Representable come to refuse most
  // samples.
  EXPECT_GE(compared, 70);
  EXPECT_GE(selfBilled, 1);  // a self-billed invoice passes the checks too

  QHash<QString, QString> schemaErrors;
  if (cii) {
    schemaErrors = FvTestXmlSchemaErrors(FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/schema/D16B SCRDM (Subset)/uncoupled clm/CII/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd"), invoices);
  } else {
    schemaErrors = FvTestXmlSchemaErrors(FvTestCorpusDir() + QStringLiteral("/national/isdoc/xsd/maindoc/UBL-Invoice-2.1.xsd"), invoices);
    // In UBL a credit note has its own root element and schema, hence the two lists. A file is in
    // just one of them, so merging the results overwrites no entry.
    schemaErrors.insert(FvTestXmlSchemaErrors(FvTestCorpusDir() + QStringLiteral("/national/isdoc/xsd/maindoc/UBL-CreditNote-2.1.xsd"), creditNotes));
  }
  for (auto it = schemaErrors.begin(); it != schemaErrors.end(); ++it) bad << it.key() + QStringLiteral(": xsd ") + it.value();

  // One Saxon run transforms the whole folder.
  const QString xslt = FvTestCorpusDir() + (cii ? QStringLiteral("/en16931-cen/cii/xslt/EN16931-CII-validation.xslt")
                                                : QStringLiteral("/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt"));
  // Given folders for source and output, Saxon writes one result per input under the same file
  // name; the loop below finds the reports by that.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("java"), {QStringLiteral("-cp"), QStringLiteral("/usr/share/java/Saxon-HE.jar"),
                                                                 QStringLiteral("net.sf.saxon.Transform"), QStringLiteral("-s:") + out,
                                                                 QStringLiteral("-o:") + reports, QStringLiteral("-xsl:") + xslt},
                                        {}, 1200000);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  for (const QString& file : invoices + creditNotes) {
    const QString index = QFileInfo(file).completeBaseName();
    const QByteArray report = FvTestReadFile(reports + u'/' + QFileInfo(file).fileName());
    // An empty report contains no failed assert and would otherwise count as a pass.
    if (report.isEmpty()) bad << index + QStringLiteral(": no Saxon report");
    QStringList ids = FatalIds(report);
    // BR-CO-26 asks for a seller identifier, legal registration or VAT id; the capture holds
    // only the VAT id, so a sample without one cannot keep its seller identified.
    if (samples[size_t(index.toInt())].Invoice->Seller.VatId.isEmpty()) ids.removeAll(QStringLiteral("BR-CO-26"));
    if (!ids.isEmpty()) bad << samples[size_t(index.toInt())].Relative + QStringLiteral(": CEN XSLT ") + ids.join(u' ');
  }
  EXPECT_TRUE(bad.isEmpty()) << bad.size() << " problems\n" << bad.join(u'\n').toStdString();
}

// Runs the test once for each entry of kTargets; the lambda puts the entry's name in place of a
// bare index, so a failure tells its target.
INSTANTIATE_TEST_SUITE_P(Capture, EiCaptureCorpusTest, testing::ValuesIn(kTargets),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
