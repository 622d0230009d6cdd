/*
 * Checks the profile table, the lookup of a profile by name, the detection of a syntax from the
 * root element, and the dispatch of reading and writing to registered functions. The first three
 * are driven by tables, where a row's Name becomes the end of the gtest name and so has to be
 * unique and free of spaces and punctuation. The dispatch tests put lambdas of their own into the
 * format registry, which outlives a single test, so their fixture empties it after each one.
 */
#include "einvoice/xml/ombEInvoice.Formats.h"

#include <gtest/gtest.h>

// These two must stay above the tables that use them: objects at namespace scope in one source
// file are initialised in the order of their definition, and kProfileCases builds its strings from
// them before main runs.
static const QString kEN16931 = QStringLiteral("urn:cen.eu:en16931:2017");
static const QString kPeppolProcess = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// ---------------------------------------------------------------------------------------------
// Profiles

struct TProfileCase { const char* Name; TeiProfile Profile; TeiProfileInfo Info; };
class EiProfileInfoTest : public testing::TestWithParam<TProfileCase> {};
TEST_P(EiProfileInfoTest, Row)
{
  const TeiProfileInfo i = EiProfileInfo(GetParam().Profile);
  const TeiProfileInfo& e = GetParam().Info;
  EXPECT_EQ(i.Name, e.Name);
  EXPECT_EQ(i.Country, e.Country);
  EXPECT_EQ(i.Syntax, e.Syntax);
  EXPECT_EQ(i.Specification, e.Specification);
  EXPECT_EQ(i.Process, e.Process);
}

// The expected identifiers are spelled out here, so a changed identifier in the profile table
// shows up as a failing row. A specification alone does not name a profile: EN16931Ubl and
// FacturXEN16931 share one and differ in syntax. The last row asks for EiProfileCount, one past
// the last profile, and expects the "?" placeholder with esUnknown; ProfileWithoutWriter relies on
// that "?" in its message.
const TProfileCase kProfileCases[] = {
    {"EN16931Ubl", epEN16931Ubl, {"EN 16931 UBL", "EU", esUbl, kEN16931, ""}},
    {"XRechnungCii", epXRechnungCii, {"XRechnung 3.0 CII", "DE", esCii, kEN16931 + "#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", kPeppolProcess}},
    {"Peppol", epPeppol, {"Peppol BIS Billing 3.0", "EU", esUbl, kEN16931 + "#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", kPeppolProcess}},
    {"FacturXMinimum", epFacturXMinimum, {"Factur-X/ZUGFeRD MINIMUM", "DE/FR", esCii, "urn:factur-x.eu:1p0:minimum", ""}},
    {"FacturXBasicWL", epFacturXBasicWL, {"Factur-X/ZUGFeRD BASIC WL", "DE/FR", esCii, "urn:factur-x.eu:1p0:basicwl", ""}},
    {"FacturXBasic", epFacturXBasic, {"Factur-X/ZUGFeRD BASIC", "DE/FR", esCii, kEN16931 + "#compliant#urn:factur-x.eu:1p0:basic", ""}},
    {"FacturXEN16931", epFacturXEN16931, {"Factur-X/ZUGFeRD EN 16931 (COMFORT)", "DE/FR", esCii, kEN16931, ""}},
    {"FacturXExtended", epFacturXExtended, {"Factur-X/ZUGFeRD EXTENDED", "DE/FR", esCii, kEN16931 + "#conformant#urn:factur-x.eu:1p0:extended", ""}},
    {"CiusHR", epCiusHR, {QStringLiteral("CIUS-HR (eRačun)"), "HR", esUbl, kEN16931 + "#compliant#urn:mfin.gov.hr:cius-2025:1.0", "P1"}},
    {"Oioubl3", epOioubl3, {"OIOUBL 3.0 (Peppol-basiert)", "DK", esUbl, kEN16931 + "#compliant#urn:fdc:oioubl.dk:trns:billing:invoice:3.0", kPeppolProcess}},
    {"Oioubl21", epOioubl21, {"OIOUBL 2.1", "DK", esOioubl, "OIOUBL-2.1", "Procurement-BilSim-1.0"}},
    {"FatturaPA", epFatturaPA, {"FatturaPA 1.2.2", "IT", esFatturaPA, kEN16931 + "#compliant#urn:fatturapa.gov.it:CIUS-IT:2.0.0", ""}},
    {"KSeF", epKSeF, {"KSeF FA(3)", "PL", esKSeF, "ksef:FA(3)", ""}},
    {"Finvoice", epFinvoice, {"Finvoice 3.0", "FI", esFinvoice, "finvoice:3.0", ""}},
    {"OutOfRange", TeiProfile(EiProfileCount), {"?", "", esUnknown, "", ""}},
};
INSTANTIATE_TEST_SUITE_P(Formats, EiProfileInfoTest, testing::ValuesIn(kProfileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ZUGFeRD 1.0 is a syntax that is detected and read but that no profile writes. The loop covers
// every value below EiProfileCount, so a new profile that still reports esUnknown fails here.
TEST(EiProfiles, NoProfileWritesZugferd1)
{
  for (int p = 0; p < EiProfileCount; ++p) {
    EXPECT_NE(EiProfileInfo(TeiProfile(p)).Syntax, esZugferd1);
    EXPECT_NE(EiProfileInfo(TeiProfile(p)).Syntax, esUnknown);
  }
}

struct TNameCase { const char* Name; QString Input; bool Found; TeiProfile Profile; };
class EiProfileOfNameTest : public testing::TestWithParam<TNameCase> {};
TEST_P(EiProfileOfNameTest, Finds)
{
  // The start value equals no expected profile, so a lookup that returns true without setting p
  // fails the comparison below.
  TeiProfile p = TeiProfile(-1);
  EXPECT_EQ(EiProfileOfName(GetParam().Input, p), GetParam().Found);
  // After a miss p is not looked at, so the Profile column of the rows with Found false is only a
  // filler.
  if (GetParam().Found) {
    EXPECT_EQ(p, GetParam().Profile);
  }
}

// The lookup ignores case, hyphens, spaces and underscores: "XRechnung-CII", "xrechnung cii" and
// "XRECHNUNG_CII" all lead to epXRechnungCii. It works on the enumerator's name without its "ep",
// so neither "epPeppol" nor the display name "Peppol BIS Billing 3.0" is found, and an empty text
// or a bare "ep" finds nothing.
const TNameCase kNameCases[] = {
    {"Hyphen", "XRechnung-CII", true, epXRechnungCii},
    {"Spaces", "xrechnung cii", true, epXRechnungCii},
    {"Underscore", "XRECHNUNG_CII", true, epXRechnungCii},
    {"FacturX", "FacturX EN16931", true, epFacturXEN16931},
    {"Oioubl21", "oioubl21", true, epOioubl21},
    {"Peppol", "peppol", true, epPeppol},
    {"DisplayName", "Peppol BIS Billing 3.0", false, epPeppol},
    {"Empty", "", false, epPeppol},
    {"BarePrefix", "ep", false, epPeppol},
    {"WithPrefix", "epPeppol", false, epPeppol},
};
INSTANTIATE_TEST_SUITE_P(Formats, EiProfileOfNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Detection

struct TDetectCase { const char* Name; QString Xml; TeiSyntax Expected; };
class EiDetectSyntaxTest : public testing::TestWithParam<TDetectCase> {};
TEST_P(EiDetectSyntaxTest, Detects)
{
  // The parsed document is a temporary that lives until the end of the full expression, so the raw
  // pointer stays valid throughout the call.
  EXPECT_EQ(EiDetectSyntax(TeiXmlDocument::ParseString(GetParam().Xml).get()), GetParam().Expected);
}

// Macros rather than constants, because the tables join them to neighbouring string literals at
// compile time. UBL_INV ends in a space so that another attribute can follow it directly.
#define UBL_INV "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
#define UBL_CBC "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\""

// For UBL the root name and the namespace must fit together: CreditNote in the Invoice namespace
// is unknown. OIOUBL 2.1 shares its root with UBL and is told apart by a CustomizationID in the
// cbc namespace, compared with case; "oioubl-2.1" or an element in another namespace leaves plain
// UBL. Finvoice and ZUGFeRD 1.0 are accepted by root name even without a namespace, whereas a bare
// Invoice is not, as several formats use that name. The FatturaPA namespace is matched without
// regard to case.
const TDetectCase kDetectCases[] = {
    {"UblInvoice", "<Invoice " UBL_INV UBL_CBC "/>", esUbl},
    {"UblCreditNote", "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"/>", esUbl},
    {"UblCreditNoteRootInInvoiceNamespace", "<CreditNote " UBL_INV "/>", esUnknown},
    {"Oioubl21", "<Invoice " UBL_INV UBL_CBC "><cbc:CustomizationID>OIOUBL-2.1</cbc:CustomizationID></Invoice>", esOioubl},
    {"Oioubl3IsPlainUbl",
     "<Invoice " UBL_INV UBL_CBC "><cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:fdc:oioubl.dk:trns:billing:invoice:3.0"
     "</cbc:CustomizationID></Invoice>",
     esUbl},
    {"OioublCaseSensitive", "<Invoice " UBL_INV UBL_CBC "><cbc:CustomizationID>oioubl-2.1</cbc:CustomizationID></Invoice>", esUbl},
    {"CustomizationIdInOtherNamespace", "<Invoice " UBL_INV "><CustomizationID>OIOUBL-2.1</CustomizationID></Invoice>", esUbl},
    {"Cii", "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>", esCii},
    {"CiiWrongNamespace", "<CrossIndustryInvoice xmlns=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:99\"/>", esUnknown},
    {"FatturaPA", "<p:FatturaElettronica xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\"/>", esFatturaPA},
    {"FatturaPAUpperCaseNamespace", "<FatturaElettronica xmlns=\"HTTP://IVASERVIZI.AGENZIAENTRATE.GOV.IT/docs/xsd/fatture/v1.2.2\"/>", esFatturaPA},
    {"Facturae322", "<fe:Facturae xmlns:fe=\"http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml\"/>", esFacturae},
    {"Facturae32", "<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2009/v3.2/Facturae\"/>", esFacturae},
    {"EbInterface61", "<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\"/>", esEbInterface},
    {"KSeF", "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>", esKSeF},
    {"Isdoc", "<Invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>", esIsdoc},
    {"FinvoiceNoNamespace", "<Finvoice Version=\"3.0\"/>", esFinvoice},
    {"Zugferd1AnyNamespace", "<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>", esZugferd1},
    {"Zugferd1NoNamespace", "<CrossIndustryDocument/>", esZugferd1},
    {"InvoiceWithoutNamespace", "<Invoice/>", esUnknown},
    {"Unrelated", "<html/>", esUnknown},
};
INSTANTIATE_TEST_SUITE_P(Formats, EiDetectSyntaxTest, testing::ValuesIn(kDetectCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A null pointer and a document without a root both give esUnknown. ReadErrors builds on the
// second case when it reads an empty document.
TEST(EiDetectSyntax, MissingDocumentOrRoot)
{
  EXPECT_EQ(EiDetectSyntax(nullptr), esUnknown);
  TeiXmlDocument empty;
  EXPECT_EQ(EiDetectSyntax(&empty), esUnknown);
}

// ---------------------------------------------------------------------------------------------
// Dispatch. The tests register stand-in readers and writers and clear them again.

class EiDispatchTest : public testing::Test {
protected:
  // Registering empty functions takes a format out again. This has to happen after each test,
  // because the writers made by RecordingWriter hold a reference to a local variable of the test.
  // The loop relies on esUbl being the first and esZugferd1 the last syntax of the enumeration;
  // one placed outside that range would keep its functions.
  void TearDown() override
  {
    for (int s = esUbl; s <= esZugferd1; ++s) EiRegisterFormat(TeiSyntax(s), {}, {});
  }

  // Returns a marker text when nothing is thrown, so a missing error shows as an ordinary mismatch
  // in the comparison. Exceptions of other types pass through and fail the test.
  static QString ErrorOf(const std::function<void()>& A)
  {
    try {
      A();
    } catch (const EeiXmlError& e) {
      return e.Message();
    }
    return QStringLiteral("(no error)");
  }
};

TEST_F(EiDispatchTest, ReadsWithTheReaderOfTheDetectedSyntax)
{
  // A decoy: were the CII reader chosen for the OIOUBL document below, its exception would end the
  // test.
  EiRegisterFormat(esCii, [](const TeiXmlDocument&) -> std::unique_ptr<TeiInvoice> { throw EeiXmlError(QStringLiteral("wrong reader")); }, {});
  EiRegisterFormat(esOioubl, [](const TeiXmlDocument& D) {
    auto inv = std::make_unique<TeiInvoice>();
    inv->Id = D.Root()->ChildText(QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"), QStringLiteral("ID"));
    return inv;
  }, {});
  const QByteArray xml = "<Invoice " UBL_INV UBL_CBC "><cbc:CustomizationID>OIOUBL-2.1</cbc:CustomizationID><cbc:ID>R-1</cbc:ID></Invoice>";
  EXPECT_EQ(EiReadInvoiceBytes(xml)->Id, QStringLiteral("R-1"));
}

TEST_F(EiDispatchTest, ReadErrors)
{
  // The message names the root and, in brackets, its namespace. Without a namespace the brackets
  // are empty, and for a document without a root the name is empty too, which leaves two spaces
  // before "()".
  EXPECT_EQ(ErrorOf([] { EiReadInvoiceBytes("<Invoice/>"); }), QStringLiteral("Format wird nicht unterstützt: Invoice ()"));
  EXPECT_EQ(ErrorOf([] { EiReadInvoice(TeiXmlDocument()); }), QStringLiteral("Format wird nicht unterstützt:  ()"));
  // A recognised syntax whose reader is not available reads like an unknown one.
  EXPECT_EQ(ErrorOf([] { EiReadInvoiceBytes("<Finvoice xmlns=\"urn:f\"/>"); }),
            QStringLiteral("Format wird nicht unterstützt: Finvoice (urn:f)"));
  // Broken XML fails in the parser before any syntax is detected, and the parser's message reaches
  // the caller as it is.
  EXPECT_EQ(ErrorOf([] { EiReadInvoiceBytes("<Invoice"); }), QStringLiteral("XML-Fehler in Zeile 1: Element <Invoice> nicht abgeschlossen"));
  // Once a reader is registered, its own error comes through unchanged and is not replaced by the
  // "nicht unterstützt" text.
  EiRegisterFormat(esFinvoice, [](const TeiXmlDocument&) -> std::unique_ptr<TeiInvoice> { throw EeiXmlError(QStringLiteral("Keine Finvoice-Datei")); }, {});
  EXPECT_EQ(ErrorOf([] { EiReadInvoiceBytes("<Finvoice/>"); }), QStringLiteral("Keine Finvoice-Datei"));
}

// Records the identifiers the writer was told to write.
struct TSeen { QString Specification, Process; int Calls = 0; };

// ASeen is captured by reference and must live as long as the writer stays registered. The
// identifiers and the note are recorded before the optional failure, so a test can see what a
// failing writer was given. The specification also goes into the document, which lets a test
// follow it into the result.
static TeiInvoiceWriter RecordingWriter(TSeen& ASeen, bool AFail = false)
{
  return [&ASeen, AFail](const TeiInvoice&, const TeiWriteIdentifiers& AIds, QStringList* ANotes) -> std::unique_ptr<TeiXmlDocument> {
    ASeen = TSeen{AIds.Specification, AIds.BusinessProcess, ASeen.Calls + 1};
    if (ANotes) ANotes->append(QStringLiteral("Hinweis"));
    if (AFail) throw EeiXmlError(QStringLiteral("writer failed"));
    auto doc = std::make_unique<TeiXmlDocument>();
    doc->CreateRoot(QStringLiteral("urn:x"), QStringLiteral("Doc"))->AddText(QStringLiteral("urn:x"), QStringLiteral("Spec"), AIds.Specification);
    return doc;
  };
}

// The invoice carries identifiers of its own that differ from those of the profiles, so each check
// shows which of the two reached the writer, and the last ones show that the invoice kept its own.
TEST_F(EiDispatchTest, WritesProfileIdentifiersAndLeavesTheInvoiceUnchanged)
{
  TSeen ubl, cii;
  EiRegisterFormat(esUbl, {}, RecordingWriter(ubl));
  EiRegisterFormat(esCii, {}, RecordingWriter(cii));
  TeiInvoice inv;
  inv.Specification = QStringLiteral("own-spec");
  inv.BusinessProcess = QStringLiteral("own-process");
  QStringList notes;

  auto doc = EiWriteInvoice(inv, epXRechnungUbl, &notes, true);
  EXPECT_EQ(ubl.Specification, EiProfileInfo(epXRechnungUbl).Specification);
  EXPECT_EQ(ubl.Process, kPeppolProcess);
  EXPECT_EQ(doc->Root()->ChildText(QStringLiteral("urn:x"), QStringLiteral("Spec")), EiProfileInfo(epXRechnungUbl).Specification);

  EiWriteInvoice(inv, epFacturXMinimum, nullptr, true);  // a profile without process keeps the invoice's
  EXPECT_EQ(cii.Specification, QStringLiteral("urn:factur-x.eu:1p0:minimum"));
  EXPECT_EQ(cii.Process, QStringLiteral("own-process"));

  EiWriteInvoice(inv, epEN16931Cii, nullptr, false);  // without identifiers the invoice's own are written
  EXPECT_EQ(cii.Specification, QStringLiteral("own-spec"));

  EXPECT_EQ(inv.Specification, QStringLiteral("own-spec"));
  EXPECT_EQ(inv.BusinessProcess, QStringLiteral("own-process"));
  // Only the first of the three calls passes a list, so exactly one note arrives; the other two
  // show that null is accepted.
  EXPECT_EQ(notes, QStringList{QStringLiteral("Hinweis")});
  // The MINIMUM and the EN 16931 CII call both went to the CII writer, and the XRechnung UBL call
  // did not.
  EXPECT_EQ(cii.Calls, 2);
}

TEST_F(EiDispatchTest, FailingWriterLeavesTheInvoiceUnchanged)
{
  TSeen seen;
  EiRegisterFormat(esUbl, {}, RecordingWriter(seen, true));
  TeiInvoice inv;
  inv.Specification = QStringLiteral("own-spec");
  EXPECT_EQ(ErrorOf([&] { EiWriteInvoice(inv, epCiusHR, nullptr, true); }), QStringLiteral("writer failed"));
  // "P1" is the process of CIUS-HR, which proves that the writer was reached with the profile's
  // identifiers before it threw. Without this line an invoice left unchanged would say little.
  EXPECT_EQ(seen.Process, QStringLiteral("P1"));
  EXPECT_EQ(inv.Specification, QStringLiteral("own-spec"));
  EXPECT_EQ(inv.BusinessProcess, QString());
}

// No writer is registered here, so the write ends in an error that carries the profile's display
// name. A value outside the enumeration takes the same path and shows the "?" of the placeholder
// row.
TEST_F(EiDispatchTest, ProfileWithoutWriter)
{
  TeiInvoice inv;
  EXPECT_EQ(ErrorOf([&] { EiWriteInvoice(inv, epKSeF, nullptr, true); }),
            QStringLiteral("Schreiben im Profil KSeF FA(3) wird noch nicht unterstützt."));
  EXPECT_EQ(ErrorOf([&] { EiWriteInvoice(inv, TeiProfile(99), nullptr, true); }),
            QStringLiteral("Schreiben im Profil ? wird noch nicht unterstützt."));
  EXPECT_EQ(inv.Specification, QString());
}

TEST_F(EiDispatchTest, WriteBytesIsIndentedUtf8WithTheProfileIdentifiers)
{
  TSeen seen;
  EiRegisterFormat(esIsdoc, {}, RecordingWriter(seen));
  TeiInvoice inv;
  // There is no flag for the identifiers here: those of the profile are always expected, hence
  // "isdoc:6.0.2" in the output although the invoice has no specification.
  const QByteArray bytes = EiWriteInvoiceBytes(inv, epIsdoc, nullptr);
  // Compared byte for byte, which fixes the XML declaration, the generated prefix ns1, the indent
  // of two spaces and the final line break.
  EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ns1:Doc xmlns:ns1=\"urn:x\">\n"
                              "  <ns1:Spec>isdoc:6.0.2</ns1:Spec>\n</ns1:Doc>\n"));
  EXPECT_EQ(inv.Specification, QString());
}
