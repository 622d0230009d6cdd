// Every CII invoice of the public corpora reads; written back in the scope of its own
// specification and read again it gives the same model. The writer's output in each of the
// five Factur-X profiles is valid against that profile's published schema (xmllint), XRechnung
// output against the CII D16B schema, and ZUGFeRD 1.0 invoices read with the totals their
// files state.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Zugferd1.h"
#include "einvoice/xml/tests/ombEInvoice.CiiTestSupport.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

bool NeedsPdfdetach(const QString& ARelative) { return ARelative.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); }

// An identifier without value is not written, so its scheme does not come back.
void DropBareScheme(TeiId& AId)
{
  if (AId.Value.isEmpty()) AId = TeiId();
}

enum TPartyKind { pkFull, pkSeller, pkPayee, pkTaxRepresentative, pkOther };

// What the writer carries of a party: seller and buyer in full (the tax number only for the
// seller), the payee its identifiers, name and legal registration, the tax representative its
// name, address and VAT id, the further parties no description, contact or electronic address.
void KeepWritten(TeiParty& AParty, TPartyKind AKind)
{
  DropBareScheme(AParty.LegalRegistration);
  DropBareScheme(AParty.ElectronicAddress);
  if (AKind != pkSeller) AParty.TaxRegistrationId.clear();
  if (AKind == pkFull || AKind == pkSeller) return;
  AParty.LegalInfo.clear();
  AParty.Contact = TeiContact();
  AParty.ElectronicAddress = TeiId();
  if (AParty.LegalRegistration.IsEmpty()) AParty.TradingName.clear();
  if (AKind == pkPayee) {
    AParty.TradingName.clear();
    AParty.Address = TeiAddress();
    AParty.VatId.clear();
  }
  if (AKind == pkTaxRepresentative) {
    AParty.Identifiers.clear();
    AParty.TradingName.clear();
    AParty.LegalRegistration = TeiId();
  }
}

void KeepWritten(TeiInvoiceLine& ALine, bool ASubLines)
{
  ALine.NetPrice = ALine.NetPrice.OrZero();
  ALine.Quantity = ALine.Quantity.OrZero();
  ALine.NetAmount = ALine.NetAmount.OrZero();
  DropBareScheme(ALine.ObjectId);
  DropBareScheme(ALine.StandardItemId);
  if (!ASubLines) ALine.SubLines.clear();
  for (auto& s : ALine.SubLines) KeepWritten(*s, ASubLines);
}

// What the writer supplies or cannot carry, applied to the first reading so that the second
// must equal it: the amounts written "or zero", the type code 916 of references without one,
// the name "Project reference", one preceding invoice only, sub-lines outside EXTENDED, and
// the parties as KeepWritten says.
void ExpectWriterChanges(TeiInvoice& AInvoice, TeiCiiScope AScope)
{
  if (AScope != csMinimum) AInvoice.LineTotal = AInvoice.LineTotal.OrZero();
  AInvoice.TaxExclusiveAmount = AInvoice.TaxExclusiveAmount.OrZero();
  AInvoice.TaxInclusiveAmount = AInvoice.TaxInclusiveAmount.OrZero();
  AInvoice.PayableAmount = AInvoice.PayableAmount.OrZero();
  for (auto& v : AInvoice.VatBreakdown) {
    v->TaxAmount = v->TaxAmount.OrZero();
    v->TaxableAmount = v->TaxableAmount.OrZero();
  }
  for (auto& d : AInvoice.AdditionalDocuments) {
    if (d->TypeCode.isEmpty()) d->TypeCode = QStringLiteral("916");
    if (d->Content.isEmpty()) d->MimeCode.clear(), d->FileName.clear();
  }
  if (!AInvoice.ProjectReference.isEmpty() && AInvoice.ProjectName.isEmpty())
    AInvoice.ProjectName = QStringLiteral("Project reference");
  if (AInvoice.PrecedingInvoices.size() > 1) AInvoice.PrecedingInvoices.resize(1);
  DropBareScheme(AInvoice.InvoicedObject);
  DropBareScheme(AInvoice.DeliverToLocation);
  KeepWritten(AInvoice.Seller, pkSeller);
  KeepWritten(AInvoice.Buyer, pkFull);
  KeepWritten(AInvoice.Payee, pkPayee);
  KeepWritten(AInvoice.TaxRepresentative, pkTaxRepresentative);
  KeepWritten(AInvoice.ShipFrom, pkOther);
  KeepWritten(AInvoice.Invoicer, pkOther);
  KeepWritten(AInvoice.Invoicee, pkOther);
  for (auto& l : AInvoice.Lines()) KeepWritten(*l, AScope == csExtended);
}

bool HasSubLines(const TeiInvoice& AInvoice)
{
  for (const auto& l : AInvoice.Lines())
    if (!l->SubLines.empty()) return true;
  return false;
}

class EiCiiCorpusTest : public testing::TestWithParam<QString> {};

// Written without restriction (EXTENDED where the invoice has sub-lines), and again in the
// scope of its own specification: there the model must come back unchanged unless the writer
// noted what the profile cannot carry.
TEST_P(EiCiiCorpusTest, ReadsAndReadsAgainAfterWriting)
{
  if (NeedsPdfdetach(GetParam()) && !FvTestHaveTool(QStringLiteral("pdfdetach"))) FV_TEST_MISSING("pdfdetach missing");
  QString error;
  const QByteArray xml = EiTestInvoiceXml(GetParam(), error);
  ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
  const auto doc = TeiXmlDocument::Parse(xml);
  ASSERT_TRUE(EiIsCii(doc.get()));
  const auto first = EiReadCii(*doc);
  EXPECT_FALSE(first->Id.isEmpty());
  EXPECT_FALSE(first->Specification.isEmpty());
  EXPECT_TRUE(first->TaxInclusiveAmount.HasValue());

  const TeiCiiScope own = EiCiiScopeOf(first->Specification);
  const TeiCiiScope full = HasSubLines(*first) ? csExtended : csFull;
  for (const TeiCiiScope scope : {full, own}) {
    SCOPED_TRACE(scope);
    const auto expected = EiReadCii(*doc);
    QStringList notes;
    const QByteArray written = EiWriteCii(*expected, scope, &notes)->SaveToBytes(true);
    const auto second = EiReadCii(*TeiXmlDocument::Parse(written));
    if (scope == own && !notes.isEmpty()) continue;  // the losses are announced
    ExpectWriterChanges(*expected, scope);
    EXPECT_TRUE(EiSameInvoice(*expected, *second)) << "notes: " << notes.join(QStringLiteral("; ")).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EiCiiCorpusTest, testing::ValuesIn(EiTestCiiCorpusFiles()),
                         [](const auto& I) { return EiTestParamName(I.param); });

// ---------------------------------------------------------------------------------------------
// Schema validity of the writer's output per profile

struct TProfileCase {
  const char* Name;
  TeiProfile Profile;
  const char* Schema;  // below the corpus folder
  TeiCiiScope Source;  // the least a source invoice must carry: lines from BASIC on
};

#define FV_FX_XSD(P) "facturx-xsd/Factur-X_1.07.3_" P ".xsd"
const TProfileCase kProfileCases[] = {
    {"Minimum", epFacturXMinimum, FV_FX_XSD("MINIMUM"), csMinimum},
    {"BasicWL", epFacturXBasicWL, FV_FX_XSD("BASICWL"), csBasicWL},
    {"Basic", epFacturXBasic, FV_FX_XSD("BASIC"), csBasic},
    {"EN16931", epFacturXEN16931, FV_FX_XSD("EN16931"), csBasic},
    {"Extended", epFacturXExtended, FV_FX_XSD("EXTENDED"), csBasic},
    // XRechnung is written without restriction: against the CEN's CII D16B schema.
    {"XRechnung", epXRechnungCii,
     "en16931-cen/cii/schema/D16B SCRDM (Subset)/uncoupled clm/CII/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd",
     csBasic},
};
#undef FV_FX_XSD

class EiCiiProfileSchemaTest : public testing::TestWithParam<TProfileCase> {};

// Every corpus invoice that carries what the profile requires (no lines below BASIC, no VAT
// breakdown in MINIMUM) written in the profile, one xmllint run over all of them.
TEST_P(EiCiiProfileSchemaTest, WriterOutputValidates)
{
  FV_REQUIRE_TOOL("xmllint");
  const bool pdfs = FvTestHaveTool(QStringLiteral("pdfdetach"));
  EiRegisterCiiFormats();
  const QString dir = FvTestTempDir();
  QStringList outputs;
  for (const QString& file : EiTestCiiCorpusFiles()) {
    if (NeedsPdfdetach(file) && !pdfs) continue;
    QString error;
    const QByteArray xml = EiTestInvoiceXml(file, error);
    ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
    const auto invoice = EiReadInvoiceBytes(xml);
    const TeiCiiScope source = EiCiiScopeOf(invoice->Specification);
    if (source != csFull && source < GetParam().Source) continue;
    QStringList notes;
    const QByteArray out = EiWriteInvoiceBytes(*invoice, GetParam().Profile, &notes);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(EiTestParamName(file)) + QStringLiteral(".xml");
    ASSERT_TRUE(FvTestWriteFile(path, out));
    outputs << path;
  }
  ASSERT_FALSE(outputs.isEmpty());
  const QString schema = FvTestCorpusDir() + QLatin1Char('/') + QString::fromUtf8(GetParam().Schema);
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout"), QStringLiteral("--schema"), schema} + outputs);
  // xmllint names each file that fails; the errors before it say why.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cii, EiCiiProfileSchemaTest, testing::ValuesIn(kProfileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// ZUGFeRD 1.0

// The one PDF of the valid 1.0 folder whose XML is not ZUGFeRD 1.0 but its release candidate
// (root Invoice in the UN/CEFACT CBFBUY namespace).
const char kZugferdReleaseCandidate[] = "MustangGnuaccountingBeispielRE-20140519_499.pdf";

class EiZugferd1CorpusTest : public testing::TestWithParam<QString> {};

TEST_P(EiZugferd1CorpusTest, ReadsWithTheStatedTotals)
{
  FV_REQUIRE_TOOL("pdfdetach");
  QString error;
  const QByteArray xml = EiTestInvoiceXml(GetParam(), error);
  ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
  const auto doc = TeiXmlDocument::Parse(xml);
  EiRegisterCiiFormats();
  if (GetParam().endsWith(QLatin1String(kZugferdReleaseCandidate))) {
    // Not read, and said so.
    EXPECT_EQ(EiDetectSyntax(doc.get()), esUnknown);
    EXPECT_THROW(EiReadInvoice(*doc), EeiXmlError);
    return;
  }
  ASSERT_EQ(EiDetectSyntax(doc.get()), esZugferd1);
  const auto invoice = EiReadInvoice(*doc);

  EXPECT_TRUE(invoice->Specification == EiSpecZugferd1Basic || invoice->Specification == EiSpecZugferd1Comfort ||
              invoice->Specification == EiSpecZugferd1Extended)
      << invoice->Specification.toStdString();
  EXPECT_FALSE(invoice->Id.isEmpty());
  EXPECT_NE(invoice->IssueDate, 0);

  // The totals as the 1.0 file states them, read from its own tree.
  const TeiXmlNode* root = doc->Root();
  const TeiXmlNode* transaction = root->Find(EiNsZugferd1, QStringLiteral("SpecifiedSupplyChainTradeTransaction"));
  ASSERT_NE(transaction, nullptr);
  const TeiXmlNode* settlement = nullptr;
  for (const auto& c : transaction->Children())
    if (c->LocalName() == u"ApplicableSupplyChainTradeSettlement") settlement = c.get();
  ASSERT_NE(settlement, nullptr);
  const TeiXmlNode* sum = nullptr;
  for (const auto& c : settlement->Children())
    if (c->LocalName() == u"SpecifiedTradeSettlementMonetarySummation") sum = c.get();
  ASSERT_NE(sum, nullptr);
  auto stated = [&](const char* AName) {
    for (const auto& c : sum->Children())
      if (c->LocalName() == QLatin1String(AName)) return EiDecimalOf(c->Text());
    return TeiDecimal();
  };
  EXPECT_EQ(invoice->LineTotal, stated("LineTotalAmount"));
  EXPECT_EQ(invoice->ChargeTotal, stated("ChargeTotalAmount"));
  EXPECT_EQ(invoice->AllowanceTotal, stated("AllowanceTotalAmount"));
  EXPECT_EQ(invoice->TaxExclusiveAmount, stated("TaxBasisTotalAmount"));
  EXPECT_EQ(invoice->TaxTotal, stated("TaxTotalAmount"));
  EXPECT_EQ(invoice->TaxInclusiveAmount, stated("GrandTotalAmount"));
  EXPECT_EQ(invoice->PrepaidAmount, stated("TotalPrepaidAmount"));
  EXPECT_EQ(invoice->PayableAmount, stated("DuePayableAmount"));
  EXPECT_TRUE(invoice->TaxInclusiveAmount.HasValue());

  // Every line item, and the breakdown with its amounts.
  int items = 0, taxes = 0;
  for (const auto& c : transaction->Children())
    if (c->LocalName() == u"IncludedSupplyChainTradeLineItem") ++items;
  for (const auto& c : settlement->Children())
    if (c->LocalName() == u"ApplicableTradeTax") ++taxes;
  EXPECT_EQ(int(invoice->Lines().size()), items);
  EXPECT_EQ(int(invoice->VatBreakdown.size()), taxes);
  for (const auto& v : invoice->VatBreakdown) {
    EXPECT_TRUE(v->TaxAmount.HasValue());
    EXPECT_TRUE(v->Rate.HasValue());
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, EiZugferd1CorpusTest, testing::ValuesIn(EiTestZugferd1CorpusFiles()),
                         [](const auto& I) { return EiTestParamName(I.param); });

}  // namespace
