// The e-invoice panel on corpus invoices: its key data against the XML read with xmllint, the
// banner and one row per validation finding.
#include "PanelTestUtil.h"

#include "app/document/FolvaneApp.CaptureTexts.h"
#include "einvoice/xml/ombEInvoice.Validation.h"

#include <QListWidget>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The string() wrapper yields the text of the first matching node, or empty text when nothing
// matches. Trimming removes the line break xmllint prints after the value.
QString XPath(const QString& AFile, const QString& AExpr)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(") + AExpr + u')', AFile});
  return QString::fromUtf8(r.Stdout).trimmed();
}

// Selects an element by its local name, so the file's prefixes and namespaces need not be
// registered with xmllint. Ln("ID") becomes *[local-name()='ID'].
QString Ln(const char* AName) { return QStringLiteral("*[local-name()='%1']").arg(QString::fromLatin1(AName)); }

// Registers the invoice formats and sets a German default locale before each test, because
// expected dates are written in the user's short format. TearDown returns to the C locale, which
// is process-wide and would otherwise leak into other tests.
class InvoiceFixture : public testing::Test {
protected:
  void SetUp() override
  {
    FvRegisterInvoiceFormats();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  TTestHost host;
};

TEST_F(InvoiceFixture, XRechnungUblShowsItsFieldsAsXmllintReadsThem)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString path =
      CorpusPath(QStringLiteral("xrechnung-testsuite/src/test/technical-cases/cius/01.03_comprehensive_test_ubl.xml"));
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  TfvDocument doc;
  doc.LoadInvoiceXml(path, data);
  host.Doc = &doc;
  TfvInvoicePanel panel(nullptr, &host);
  panel.resize(360, 420);
  panel.Refresh(false);

  const QString root = QStringLiteral("/") + Ln("Invoice");
  // Steps only to direct children of the root, so the identifiers nested in parties or lines
  // cannot be picked up instead of the invoice's own.
  const QString id = XPath(path, root + u'/' + Ln("ID"));
  // The XML holds an ISO date; it is parsed here so that it can be printed again in the locale's
  // form for the comparison with the panel.
  const QDate issued = QDate::fromString(XPath(path, root + u'/' + Ln("IssueDate")), Qt::ISODate);
  const QString seller = XPath(path, root + u'/' + Ln("AccountingSupplierParty") + u'/' + Ln("Party") + u'/' +
                                         Ln("PartyLegalEntity") + u'/' + Ln("RegistrationName"));
  const QString buyer = XPath(path, root + u'/' + Ln("AccountingCustomerParty") + u'/' + Ln("Party") + u'/' +
                                        Ln("PartyLegalEntity") + u'/' + Ln("RegistrationName"));
  const QString payable = XPath(path, root + u'/' + Ln("LegalMonetaryTotal") + u'/' + Ln("PayableAmount"));
  const QString currency = XPath(path, root + u'/' + Ln("DocumentCurrencyCode"));
  // Were xmllint to deliver nothing, the comparisons below would run against empty text; this
  // stops the test first.
  ASSERT_FALSE(id.isEmpty() || seller.isEmpty() || buyer.isEmpty() || payable.isEmpty());

  const QStringList info = panel.InfoText().split(QStringLiteral("\r\n"));
  // The lines are read by index below, so their number must be settled first: format, number with
  // date, seller, buyer, total.
  ASSERT_EQ(info.size(), 5);
  EXPECT_EQ(info[0], QStringLiteral("Format: UBL 2.1"));
  EXPECT_EQ(info[1], QStringLiteral("Rechnung %1 vom %2").arg(id, QLocale().toString(issued, QLocale::ShortFormat)));
  EXPECT_EQ(info[2], QStringLiteral("Verkäufer: ") + seller);
  EXPECT_EQ(info[3], QStringLiteral("Käufer: ") + buyer);
  EXPECT_EQ(info[4].section(u' ', 1, 1).toDouble(), payable.toDouble());
  EXPECT_EQ(info[4].section(u' ', 2, 2), currency);

  // The suite's instances are valid: a green banner with the warning count, one row a finding.
  const TeiValidationResult& v = *doc.Validation();
  EXPECT_TRUE(v.IsValid());
  EXPECT_EQ(panel.StatusColor(), 0xFF2E7D32u);
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Gültig – %1 Warnungen").arg(v.WarningCount()));
  // A bare XML invoice brings no comparison lines, so the findings alone make up the rows.
  EXPECT_EQ(panel.FindingCount(), int32_t(v.Findings().size()));
  Shot(panel, QStringLiteral("invoice-xrechnung-ubl"));
}

TEST_F(InvoiceFixture, HybridPdfNamesItsAttachmentAndProfile)
{
  auto doc = OpenPdf(CorpusPath(
      QStringLiteral("zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_1_Teilrechnung.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  host.Doc = doc.get();
  TfvInvoicePanel panel(nullptr, &host);
  panel.resize(360, 420);
  panel.Refresh(false);
  const QStringList info = panel.InfoText().split(QStringLiteral("\r\n"));
  // Only the first two lines are checked; more may follow them.
  ASSERT_GE(info.size(), 2);
  EXPECT_EQ(info[0], QStringLiteral("Format: UN/CEFACT CII D16B"));
  EXPECT_EQ(info[1], QStringLiteral("Anlage: zugferd-invoice.xml, Profil EN 16931 1.0"));
  Shot(panel, QStringLiteral("invoice-zugferd"));
}

TEST_F(InvoiceFixture, InvalidInvoiceIsRedWithOneRowPerFinding)
{
  auto doc = OpenPdf(CorpusPath(QStringLiteral("zugferd-corpus/ZUGFeRDv1/fail/Mustangproject/fail1.pdf")));
  if (!doc) FV_TEST_MISSING("corpus missing");
  // Checked before the validation result is dereferenced on the next line.
  ASSERT_TRUE(doc->HasInvoice());
  const TeiValidationResult& v = *doc->Validation();
  ASSERT_FALSE(v.IsValid());
  host.Doc = doc.get();
  TfvInvoicePanel panel(nullptr, &host);
  panel.resize(360, 420);
  panel.Refresh(false);
  // This sample's pages do not show its XML's values: the banner turns orange and the
  // comparison's lines come before the findings.
  const TeiConsistencyReport consistency = doc->Consistency();
  // The orange banner and the extra rows are expected only when pages and XML differ, so the
  // sample must really show a difference.
  ASSERT_GT(consistency.Differences(), 0);
  EXPECT_EQ(panel.StatusColor(), 0xFFE67E00u);
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Ungültig – %1 Fehler, %2 Warnungen · Sichtdarstellung weicht ab")
                                    .arg(v.ErrorCount())
                                    .arg(v.WarningCount()));
  // Also the index of the first finding's row: with 3 comparison lines and 5 findings the list has
  // 8 rows and the findings begin at row 3.
  const int32_t compared = int32_t(FvConsistencyLines(consistency).size());
  ASSERT_EQ(panel.FindingCount(), compared + int32_t(v.Findings().size()));
  EXPECT_TRUE(panel.List()->item(0)->text().startsWith(QStringLiteral("[PDF ↔ XML] ")));
  EXPECT_TRUE(panel.InfoText().contains(QStringLiteral("Sichtdarstellung und XML weichen ab")));
  const TeiFinding& first = v.Findings().front();
  // A finding's row starts with its rule id in brackets, which proves the findings follow directly
  // after the comparison lines and keep their order at the front.
  EXPECT_TRUE(panel.List()->item(compared)->text().startsWith(QStringLiteral("[%1] ").arg(first.RuleId)));
  Shot(panel, QStringLiteral("invoice-invalid"));
}

TEST_F(InvoiceFixture, PdfWithoutInvoiceShowsTheHint)
{
  auto doc = BlankPages(1);
  host.Doc = doc.get();
  TfvInvoicePanel panel(nullptr, &host);
  panel.resize(360, 300);
  panel.Refresh(false);
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Keine E-Rechnung"));
  // The neutral colour is taken from the panel's own palette and not written as a number, so the
  // check holds in either style.
  EXPECT_EQ(panel.StatusColor(), panel.PanelPalette().Navigation);
  EXPECT_TRUE(panel.InfoText().startsWith(QStringLiteral("Das Dokument enthält keine ZUGFeRD-/Factur-X-Rechnung.")));
  EXPECT_EQ(panel.FindingCount(), 0);
  Shot(panel, QStringLiteral("invoice-none"));
}

}  // namespace
