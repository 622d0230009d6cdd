// Every UBL invoice and credit note of the public corpora: it reads, writing it and reading it
// back gives the same model, and what the writer makes is valid against the UBL 2.1 schemas.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/tests/ombEInvoice.Ubl.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

// Corpus files that are not well-formed on purpose.
static const char* const kBrokenFiles[] = {
    "kosit-validator-config-xrechnung/src/test/instances/ubl007.xml",  // truncated
};

static bool IsBroken(const QString& ARelative)
{
  for (const char* b : kBrokenFiles)
    if (ARelative == QLatin1StringView(b)) return true;
  return false;
}

struct TUblCorpusFile {
  QString Relative;
  std::unique_ptr<TeiXmlDocument> Document;
};

// The UBL documents under a corpus folder, sorted by path. Parse errors other than the known
// broken files are reported in AErrors.
static std::vector<TUblCorpusFile> UblFilesUnder(const QString& AFolder, QStringList& AErrors)
{
  QStringList paths;
  const QDir base(FvTestCorpusDir());
  QDirIterator it(FvTestCorpusDir() + QLatin1Char('/') + AFolder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  std::vector<TUblCorpusFile> r;
  for (const QString& path : paths) {
    const QByteArray data = FvTestReadFile(path);
    if (!data.contains(":Invoice-2") && !data.contains(":CreditNote-2")) continue;
    const QString rel = base.relativeFilePath(path);
    if (IsBroken(rel)) continue;
    try {
      auto doc = TeiXmlDocument::Parse(data);
      if (EiIsUbl(doc.get())) r.push_back(TUblCorpusFile{rel, std::move(doc)});
    } catch (const EeiXmlError& e) {
      if (path.endsWith(u".xml", Qt::CaseInsensitive)) AErrors << rel + QStringLiteral(": ") + e.Message();
    }
  }
  return r;
}

struct TUblCorpusCase { const char* Name; const char* Folder; };
class EiUblCorpusTest : public testing::TestWithParam<TUblCorpusCase> {};

// Written documents are held to the schema where the source itself is valid and keeps its form
// (a CreditNote whose type code is an invoice code is written as an Invoice, whose schema asks
// for more than the source may give).
TEST_P(EiUblCorpusTest, ReadsWritesValidUblAndReadsBackTheSameModel)
{
  QStringList failures;
  const std::vector<TUblCorpusFile> files = UblFilesUnder(QString::fromLatin1(GetParam().Folder), failures);
  ASSERT_FALSE(files.empty()) << "no UBL documents under " << GetParam().Folder;
  const QString outDir = FvTestTempDir();
  QStringList sources[2], outputs[2];  // by form: invoice, credit note
  QHash<QString, QString> sourceOf;
  for (const TUblCorpusFile& f : files) {
    try {
      const std::unique_ptr<TeiInvoice> first = EiReadUbl(*f.Document);
      const std::unique_ptr<TeiXmlDocument> written = EiWriteUbl(*first);
      const QByteArray bytes = written->SaveToBytes(true);
      const std::unique_ptr<TeiInvoice> second = EiReadUbl(*TeiXmlDocument::Parse(bytes));
      const QStringList diff = EiCompareInvoices(*first, *second, EiUblRoundTripLosses(*first));
      if (!diff.isEmpty()) failures << f.Relative + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
      const bool sourceCredit = f.Document->Root()->LocalName() == u"CreditNote";
      const bool outputCredit = written->Root()->LocalName() == u"CreditNote";
      if (sourceCredit != outputCredit) continue;
      const QString out = outDir + QLatin1Char('/') + QString(f.Relative).replace(QLatin1Char('/'), QLatin1Char('_'));
      ASSERT_TRUE(FvTestWriteFile(out, bytes));
      const QString source = FvTestCorpusDir() + QLatin1Char('/') + f.Relative;
      sources[sourceCredit] << source;
      outputs[outputCredit] << out;
      sourceOf.insert(out, source);
    } catch (const Exception& e) {
      failures << f.Relative + QStringLiteral(": ") + e.Message();
    }
  }
  int checked = 0;
  for (const bool credit : {false, true}) {
    const QHash<QString, QString> sourceErrors = EiUblSchemaErrors(sources[credit], credit);
    const QHash<QString, QString> outputErrors = EiUblSchemaErrors(outputs[credit], credit);
    for (const QHash<QString, QString>* e : {&sourceErrors, &outputErrors})
      if (e->contains(QString())) failures << e->value(QString());
    for (const QString& out : outputs[credit]) {
      if (sourceErrors.contains(sourceOf.value(out))) continue;
      ++checked;
      if (outputErrors.contains(out)) failures << out + QStringLiteral(": ") + outputErrors.value(out);
    }
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures in " << files.size() << " documents:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
  RecordProperty("documents", int(files.size()));
  RecordProperty("schema_checked", checked);
}

const TUblCorpusCase kUblCorpusFolders[] = {
    {"XRechnungTestsuite", "xrechnung-testsuite"},
    {"En16931Cen", "en16931-cen"},
    {"PeppolBis", "peppol-bis-invoice-3"},
    {"KositValidatorConfig", "kosit-validator-config-xrechnung"},
    {"National", "national"},
    {"ZugferdCorpus", "zugferd-corpus"},
};
INSTANTIATE_TEST_SUITE_P(Corpus, EiUblCorpusTest, testing::ValuesIn(kUblCorpusFolders),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// CII -> model -> UBL -> model keeps every field that both syntaxes carry, and the UBL written
// is valid. What UBL cannot carry is either lost or changed on the way; the table says which
// and why.

struct TUblCannotCarry {
  const char* Field;  // in EiCompareInvoices' notation
  const char* What;
};

const TUblCannotCarry kUblLost[] = {
    {"ProjectName", "lost: UBL's project reference has an id only"},
    {"PaymentTerms", "lost: UBL has the terms as one text (PaymentTermsText, kept), not as structured entries"},
    {"VatBreakdown.DueDateCode", "lost: UBL has one VAT point date code for the document (InvoicePeriod, kept)"},
    {"ShipFrom", "lost: no such party in the EN 16931 binding of UBL"},
    {"Invoicer", "lost: no such party in the EN 16931 binding of UBL"},
    {"Invoicee", "lost: no such party in the EN 16931 binding of UBL"},
    {"Lines.LineStatusCode", "lost: UBL sub-lines nest and carry no status"},
    {"Lines.SubLines.LineStatusCode", "lost: as above"},
    {"Extensions", "lost: values of single formats"},
    {"Payee.TradingName", "lost: the payee has name, identifier and legal registration only"},
    {"Payee.VatId", "lost: as above"},
    {"Payee.TaxRegistrationId", "lost: as above"},
    {"Payee.LegalInfo", "lost: as above"},
    {"Payee.ElectronicAddress", "lost: as above"},
    {"Payee.Address", "lost: as above"},
    {"Payee.Contact", "lost: as above"},
    {"TaxRepresentative.TradingName", "lost: the tax representative has name, address and VAT id only"},
    {"TaxRepresentative.Identifiers", "lost: as above"},
    {"TaxRepresentative.LegalRegistration", "lost: as above"},
    {"TaxRepresentative.TaxRegistrationId", "lost: as above"},
    {"TaxRepresentative.LegalInfo", "lost: as above"},
    {"TaxRepresentative.ElectronicAddress", "lost: as above"},
    {"TaxRepresentative.Contact", "lost: as above"},
};

// Lost only in some invoices (see also EiUblRoundTripLosses).
static QStringList LostFrom(const TeiInvoice& AInvoice)
{
  QStringList r;
  for (const TUblCannotCarry& c : kUblLost) r << QString::fromLatin1(c.Field);
  // Payment data without a payment-means code is lost: UBL keeps it inside PaymentMeans, whose
  // code is mandatory, and the writer invents no code.
  if (AInvoice.Payment.MeansCode.isEmpty())
    r << QStringLiteral("Payment.MeansText") << QStringLiteral("Payment.RemittanceInfo") << QStringLiteral("Payment.CreditTransfers")
      << QStringLiteral("Payment.CardPan") << QStringLiteral("Payment.CardHolder") << QStringLiteral("Payment.MandateId")
      << QStringLiteral("Payment.DebitedAccount");
  return r + EiUblRoundTripLosses(AInvoice);
}

// The changes on the way through UBL, applied to the model as read from CII:
// - amounts UBL always writes (tax total, line, tax exclusive, tax inclusive and payable
//   totals, the tax amount of each VAT breakdown) become 0 when they were not given;
// - a price discount not given beside a gross price becomes 0 (UBL's price allowance needs an
//   amount);
// - an identifier scheme without identifier value is dropped (UBL writes no empty id).
static void ChangeAsUblDoes(TeiInvoice& AInvoice)
{
  auto dropScheme = [](TeiId& AId) {
    if (AId.Value.isEmpty()) AId = TeiId();
  };
  for (TeiParty* p : {&AInvoice.Seller, &AInvoice.Buyer, &AInvoice.Payee}) {
    dropScheme(p->ElectronicAddress);
    dropScheme(p->LegalRegistration);
  }
  // UBL allows the buyer one identifier (UBL-SR-16); the writer keeps the first.
  if (AInvoice.Buyer.Identifiers.size() > 1) AInvoice.Buyer.Identifiers.resize(1);
  dropScheme(AInvoice.DeliverToLocation);
  dropScheme(AInvoice.InvoicedObject);
  for (TeiDecimal* d : {&AInvoice.TaxTotal, &AInvoice.LineTotal, &AInvoice.TaxExclusiveAmount, &AInvoice.TaxInclusiveAmount,
                        &AInvoice.PayableAmount})
    *d = d->OrZero();
  for (const auto& v : AInvoice.VatBreakdown) v->TaxAmount = v->TaxAmount.OrZero();
  std::vector<TeiInvoiceLine*> lines;
  for (const auto& l : AInvoice.Lines()) lines.push_back(l.get());
  for (size_t i = 0; i < lines.size(); ++i) {
    TeiInvoiceLine& l = *lines[i];
    for (const auto& s : l.SubLines) lines.push_back(s.get());
    if (l.NetPrice.HasValue() && l.GrossPrice.HasValue()) l.PriceDiscount = l.PriceDiscount.OrZero();
    dropScheme(l.StandardItemId);
    dropScheme(l.ObjectId);
  }
}

TEST_P(EiUblCorpusTest, CiiThroughValidUblKeepsWhatBothCarry)
{
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QLatin1Char('/') + QString::fromLatin1(GetParam().Folder), QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  QStringList failures;
  int count = 0;
  const QString outDir = FvTestTempDir();
  QStringList outputs[2];  // by form: invoice, credit note
  QHash<QString, QString> sourceOf;
  for (const QString& path : paths) {
    const QByteArray data = FvTestReadFile(path);
    if (!data.contains("CrossIndustryInvoice:100")) continue;
    std::unique_ptr<TeiXmlDocument> doc;
    try {
      doc = TeiXmlDocument::Parse(data);
    } catch (const EeiXmlError&) {
      continue;  // the XML corpus test names the broken files
    }
    if (!EiIsCii(doc.get())) continue;
    ++count;
    try {
      const auto expected = EiReadCii(*doc);
      const auto written = EiWriteUbl(*expected);
      const QByteArray bytes = written->SaveToBytes(true);
      const auto second = EiReadUbl(*TeiXmlDocument::Parse(bytes));
      const bool credit = written->Root()->LocalName() == u"CreditNote";
      const QString out = outDir + QStringLiteral("/%1.xml").arg(count);
      ASSERT_TRUE(FvTestWriteFile(out, bytes));
      outputs[credit] << out;
      sourceOf.insert(out, path);
      ChangeAsUblDoes(*expected);
      const QStringList diff = EiCompareInvoices(*expected, *second, LostFrom(*expected));
      if (!diff.isEmpty()) failures << path + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
    } catch (const Exception& e) {
      failures << path + QStringLiteral(": ") + e.Message();
    }
  }
  // Some corpora hold UBL only: nothing to carry over, not a missing prerequisite.
  if (count == 0) GTEST_SKIP() << "no CII documents under " << GetParam().Folder;
  // Every CII invoice of the corpora gives UBL that is valid against the schema.
  for (const bool credit : {false, true}) {
    const QHash<QString, QString> errors = EiUblSchemaErrors(outputs[credit], credit);
    for (auto it = errors.begin(); it != errors.end(); ++it)
      failures << sourceOf.value(it.key(), it.key()) + QStringLiteral(" as UBL: ") + it.value();
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures in " << count << " documents:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
  RecordProperty("cii_documents", count);
}
