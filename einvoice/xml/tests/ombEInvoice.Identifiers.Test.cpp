// The namespaces and identifiers of the header, checked against the published schemas and
// sample invoices of the public corpus. (The CIUS identifiers of NLCIUS, RO, PT, HR, IT and
// OIOUBL 3.0 have no sample there.)
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "einvoice/xml/tests/ombEInvoice.CiiTestSupport.h"

#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

QString Corpus(const char* ARelative) { return FvTestCorpusDir() + QLatin1Char('/') + QLatin1String(ARelative); }

// All bytes of the XML files below a corpus folder, joined (a few MB).
const QByteArray& XmlText()
{
  // Read on the first call and kept until the process ends, so further callers do not read the
  // files again.
  static const QByteArray all = [] {
    QByteArray r;
    for (const char* folder : {"xrechnung-testsuite", "en16931-cen/cii", "en16931-cen/ubl/examples", "zugferd-corpus",
                               "peppol-bis-invoice-3"}) {
      QDirIterator it(Corpus(folder), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) r += FvTestReadFile(it.next());
    }
    return r;
  }();
  return all;
}

TEST(EiIdentifiers, CiiNamespacesAreThoseOfTheFacturXSchemas)
{
  struct TSchema {
    const char* Suffix;
    QString Namespace;
  };
  // The suffix completes the file name: "Factur-X_1.07.3_" and "EN16931.xsd" give the main schema,
  // whose target namespace is that of the root element.
  const TSchema schemas[] = {
      {"EN16931.xsd", EiNsCiiRsm},
      {"EN16931_urn_un_unece_uncefact_data_standard_ReusableAggregateBusinessInformationEntity_100.xsd", EiNsCiiRam},
      {"EN16931_urn_un_unece_uncefact_data_standard_QualifiedDataType_100.xsd", EiNsCiiQdt},
      {"EN16931_urn_un_unece_uncefact_data_standard_UnqualifiedDataType_100.xsd", EiNsCiiUdt},
  };
  for (const TSchema& s : schemas) {
    const auto xsd = TeiXmlDocument::LoadFromFile(Corpus("facturx-xsd/Factur-X_1.07.3_") + QLatin1String(s.Suffix));
    EXPECT_EQ(xsd->Root()->Attr(QStringLiteral("targetNamespace")), s.Namespace) << s.Suffix;
  }
  // The stems are the namespaces without their version part. They must stay true beginnings of the
  // full names, as the ZUGFeRD 1.0 test below looks for the ram and udt stems in older samples.
  EXPECT_TRUE(EiNsCiiRam.startsWith(EiNsStemRam));
  EXPECT_TRUE(EiNsCiiUdt.startsWith(EiNsStemUdt));
  EXPECT_TRUE(EiNsCiiQdt.startsWith(EiNsStemQdt));
}

TEST(EiIdentifiers, SpecificationsOccurInSampleInvoices)
{
  const QByteArray& text = XmlText();
  // Stops here if no file was read, instead of reporting each identifier as missing.
  ASSERT_FALSE(text.isEmpty());
  // The composed identifiers are searched as whole strings, so the joining part is checked too:
  // XRechnung and Peppol use the compliant form, Factur-X EXTENDED the conformant one. It is a
  // plain byte search and does not tell in which element the text stands.
  const QString ids[] = {
      EiSpecEN16931,
      EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30,
      EiSpecEN16931 + EiSpecCompliant + EiSpecPeppolBilling30,
      EiSpecEN16931 + EiSpecConformant + EiSpecFacturXExtended,
      EiProcessPeppolBilling,
      EiNsUblInvoice,
      EiNsUblCreditNote,
      EiNsUblCbc,
      EiNsUblCac,
  };
  for (const QString& id : ids) EXPECT_TRUE(text.contains(id.toUtf8())) << id.toStdString();
}

// MINIMUM, BASIC WL and BASIC identifiers occur only inside the PDF samples.
TEST(EiIdentifiers, FacturXProfilesOccurInPdfSamples)
{
  FV_REQUIRE_TOOL("pdfdetach");
  QByteArray text;
  for (const char* pdf : {"zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_MINIMUM.pdf",
                          "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Facture_FR_BASICWL.pdf",
                          "zugferd-corpus/ZUGFeRDv2/correct/FNFE-factur-x-examples/Avoir_FR_type381_BASIC.pdf"}) {
    // Declared anew for each PDF, because EiTestInvoiceXml sets the text on failure but does not
    // clear it on success.
    QString error;
    text += EiTestInvoiceXml(QLatin1String(pdf), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  EXPECT_TRUE(text.contains(EiSpecFacturXMinimum.toUtf8()));
  EXPECT_TRUE(text.contains(EiSpecFacturXBasicWL.toUtf8()));
  // Skipping four characters drops the leading "urn:" and leaves "factur-x.eu:1p0:basic".
  EXPECT_TRUE(text.contains(EiSpecFacturXBasic.mid(4).toUtf8()));  // the sample writes it after ":compliant:"
}

TEST(EiIdentifiers, Zugferd1IdentifiersOccurInItsSamples)
{
  FV_REQUIRE_TOOL("pdfdetach");
  QByteArray text;
  for (const QString& pdf : EiTestZugferd1CorpusFiles()) {
    QString error;
    // An error is not checked here: a PDF that yields nothing adds nothing to the text, and the
    // searches below decide whether the samples together contain every identifier.
    text += EiTestInvoiceXml(pdf, error);
  }
  for (const QString& id : {EiNsZugferd1, EiSpecZugferd1Basic, EiSpecZugferd1Comfort, EiSpecZugferd1Extended, EiNsStemRam, EiNsStemUdt})
    EXPECT_TRUE(text.contains(id.toUtf8())) << id.toStdString();
}

}  // namespace
