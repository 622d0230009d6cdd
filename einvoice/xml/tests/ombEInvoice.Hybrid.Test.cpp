// Hybrid invoices: conformance levels, the XMP fragment, and the embedded invoice read from
// PDFs we build and from the ZUGFeRD corpus.

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDirIterator>

namespace {

// Builds a one-page PDF in memory, with AXmp as the metadata stream in object 4 if it is not
// empty. There is no cross-reference table: startxref holds the offset of the trailer keyword, so
// the loader has to find the objects without one. /Size 5 covers the numbers 0 to 4 and stays the
// same when object 4 is left out.
std::unique_ptr<TpdfDocument> NewDoc(const QByteArray& AXmp = QByteArray())
{
  QByteArray pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R";
  if (!AXmp.isEmpty()) pdf += " /Metadata 4 0 R";
  pdf += " >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
         "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n";
  if (!AXmp.isEmpty())
    pdf += "4 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(AXmp.size()) + " >>\nstream\n" + AXmp +
           "\nendstream\nendobj\n";
  const qsizetype xref = pdf.size();
  pdf += "trailer\n<< /Root 1 0 R /Size 5 >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return TpdfDocument::LoadFromBytes(pdf);
}

// Every attachment gets the relationship Alternative, which the tests read back as text, and the
// type text/xml, even the JSON one. What sets the attachments apart is therefore their name and
// content.
void Attach(TpdfDocument& ADoc, const char* AName, const QByteArray& AData)
{
  PdfAddAttachment(ADoc, QString::fromLatin1(AName), AData, QStringLiteral("text/xml"), QString(), afrAlternative, true);
}

}  // namespace

struct TLevelCase {
  const char* Name;
  QString Specification;
  const char* Level;
};

class EiHybridLevelTest : public testing::TestWithParam<TLevelCase> {};

TEST_P(EiHybridLevelTest, Conformance) { EXPECT_EQ(EiHybridConformance(GetParam().Specification).toStdString(), GetParam().Level); }

// The level follows from the profile part at the end of the identifier: EN 16931 plus the Factur-X
// BASIC part gives "BASIC", plus the XRechnung part "XRECHNUNG". Peppol has no level of its own
// and falls back to "EN 16931", as an empty specification does. The Zugferd1Extended row passes
// its identifier in upper case, so the comparison must ignore case.
INSTANTIATE_TEST_SUITE_P(
    Hybrid, EiHybridLevelTest,
    testing::Values(TLevelCase{"Minimum", EiSpecFacturXMinimum, "MINIMUM"},
                    TLevelCase{"BasicWL", EiSpecFacturXBasicWL, "BASIC WL"},
                    TLevelCase{"Basic", EiSpecEN16931 + EiSpecCompliant + EiSpecFacturXBasic, "BASIC"},
                    TLevelCase{"Extended", EiSpecEN16931 + EiSpecConformant + EiSpecFacturXExtended, "EXTENDED"},
                    TLevelCase{"XRechnung", EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30, "XRECHNUNG"},
                    TLevelCase{"Peppol", EiSpecEN16931 + EiSpecCompliant + EiSpecPeppolBilling30, "EN 16931"},
                    TLevelCase{"Zugferd1Comfort", EiSpecZugferd1Comfort, "COMFORT"},
                    TLevelCase{"Zugferd1Extended", EiSpecZugferd1Extended.toUpper(), "EXTENDED"},
                    TLevelCase{"Zugferd1Basic", EiSpecZugferd1Basic, "BASIC"},
                    TLevelCase{"Empty", QString(), "EN 16931"}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(EiHybrid, XmpFragmentCarriesTheFourProperties)
{
  const QString s = EiHybridXmpSchema(EiXmpNsFacturX, QStringLiteral("fx"), QStringLiteral("factur-x.xml"),
                                      QStringLiteral("1.0"), QStringLiteral("EN 16931"));
  EXPECT_TRUE(s.startsWith(u"<rdf:Description rdf:about=\"\" xmlns:pdfaExtension="));
  EXPECT_TRUE(s.contains(u"<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>"));
  // Checking the end of the text fixes the order of the four values as well as their content.
  EXPECT_TRUE(s.endsWith(u"<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"
                         "<fx:Version>1.0</fx:Version><fx:ConformanceLevel>EN 16931</fx:ConformanceLevel></rdf:Description>"));
  // Each of the four values needs its own description in the extension schema, so the names are
  // counted.
  EXPECT_EQ(s.count(u"<pdfaProperty:name>"), 4);
  EXPECT_FALSE(s.contains(u'\n'));
}

// The ZUGFeRD name is attached first and the Factur-X name second, yet factur-x.xml has to win:
// the rank of the known names counts before the order in the PDF. In the XMP the fx level likewise
// wins over the zf one. The packet declares none of its prefixes and holds the namespace as bare
// text, so these values must be found without a namespace-aware parse.
TEST(EiHybrid, KnownNamesBeforeAttachmentOrder)
{
  auto doc = NewDoc(QByteArray("<x:xmpmeta><rdf:RDF><rdf:Description zf:ConformanceLevel=\"ZF\" fx:ConformanceLevel=\"FX\" "
                               "fx:Version=\"1.0\"/></rdf:RDF>urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#</x:xmpmeta>"));
  Attach(*doc, "ZUGFERD-INVOICE.XML", "<a/>");
  Attach(*doc, "factur-x.xml", "<b/>");
  const TeiHybridInfo info = EiReadHybridInfo(*doc);
  EXPECT_TRUE(info.Found);
  EXPECT_EQ(info.FileName, QStringLiteral("factur-x.xml"));
  EXPECT_EQ(info.Xml, QByteArray("<b/>"));
  EXPECT_EQ(info.Relationship, QStringLiteral("Alternative"));
  EXPECT_EQ(info.XmpConformance, QStringLiteral("FX"));
  EXPECT_EQ(info.XmpVersion, QStringLiteral("1.0"));
  EXPECT_EQ(info.XmpNamespace, EiXmpNsZugferd2);
}

// Without a known name any attachment ending in .xml is taken, in upper or lower case, while the
// JSON file alone counts as nothing found. The info stays filled even if the content is no
// invoice, so a caller can still tell which file was there.
TEST(EiHybrid, AnyXmlAttachmentElseNothing)
{
  auto doc = NewDoc();
  Attach(*doc, "invoice.json", "{}");
  EXPECT_FALSE(EiReadHybridInfo(*doc).Found);
  Attach(*doc, "data.XML", "<Other xmlns=\"urn:x\"/>");
  TeiHybridInfo info;
  EXPECT_EQ(EiInvoiceFromPdf(*doc, info), nullptr);  // not an invoice syntax: no error either
  EXPECT_TRUE(info.Found);
  EXPECT_EQ(info.FileName, QStringLiteral("data.XML"));
  EXPECT_TRUE(info.XmpNamespace.isEmpty());
}

// Every hybrid PDF of the ZUGFeRD corpus's correct folders carries an invoice we read.
TEST(EiHybrid, CorpusCorrectPdfsCarryAnInvoice)
{
  // Reading depends on the registered formats, and other tests may have cleared them in the same
  // process, so this test registers what it needs itself.
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  QStringList bad;
  int read = 0;
  for (const char* sub : {"ZUGFeRDv1/correct", "ZUGFeRDv2/correct"}) {
    QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/") + QLatin1StringView(sub), {QStringLiteral("*.pdf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // A 2014 release-candidate file: its XML is the draft CBFBUY:5 schema, not ZUGFeRD 1.0.
      if (file.endsWith(u"MustangGnuaccountingBeispielRE-20140519_499.pdf")) continue;
      // Caught for each file, so one unreadable PDF does not end the loop and the final message
      // lists all failures together.
      try {
        auto doc = TpdfDocument::LoadFromFile(file);
        TeiHybridInfo info;
        auto inv = EiInvoiceFromPdf(*doc, info);
        // An invoice without a number counts as not read, since a reader that recognised nothing
        // could still return an empty object.
        if (!inv || inv->Id.isEmpty())
          bad << file + QStringLiteral(": no invoice (") + info.FileName + u')';
        else
          ++read;
      } catch (const Exception& e) {
        bad << file + QStringLiteral(": ") + e.Message();
      }
    }
  }
  // Guards against a missing or empty corpus, where the list of failures would be empty and the
  // test would pass without having read a file.
  EXPECT_GT(read, 30);
  EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
}
