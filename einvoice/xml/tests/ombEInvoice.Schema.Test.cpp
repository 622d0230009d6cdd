// The schema stage: which shipped schema judges a document, what it finds in broken ones, that
// the rules still run beside it, and agreement with xmllint over every XML invoice of the
// corpus.
#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <future>
#include <memory>

namespace {

QString Corpus(const char* APath) { return FvTestCorpusDir() + u'/' + QLatin1StringView(APath); }

void RegisterFormats()
{
  static const bool done = [] {
    EiRegisterCiiFormats();
    EiRegisterUblFormat();
    return true;
  }();
  (void)done;
}

const char* kUbl = "en16931-cen/ubl/examples/ubl-tc434-example1.xml";
const char* kCii = "en16931-cen/cii/examples/CII_example1.xml";
const char* kXrCii = "xrechnung-testsuite/src/test/business-cases/standard/01.01a-INVOICE_uncefact.xml";
const char* kFinvoice = "national/finvoice-gobl/invoice.xml";

struct TSchemaCase {
  const char* Name;
  const char* File;
  const char* From;  // replaced by To before validation; nullptr leaves the file as it is
  const char* To;
  const char* Schema;   // end of the chosen resource path; "" when none is shipped
  const char* Message;  // part of the first schema error; nullptr when the file must validate
};

const TSchemaCase kCases[] = {
  {"UblValid", kUbl, nullptr, nullptr, "ubl/maindoc/UBL-Invoice-2.1.xsd", nullptr},
  {"UblOutOfOrder", kUbl, "<cbc:ID>12115118</cbc:ID>\n    <cbc:IssueDate>2015-01-09</cbc:IssueDate>",
   "<cbc:IssueDate>2015-01-09</cbc:IssueDate>\n    <cbc:ID>12115118</cbc:ID>", "ubl/maindoc/UBL-Invoice-2.1.xsd",
   "IssueDate': This element is not expected"},
  {"UblUnknownElement", kUbl, "<cbc:DueDate>", "<cbc:Due>2015-01-09</cbc:Due><cbc:DueDate>",
   "ubl/maindoc/UBL-Invoice-2.1.xsd", "Due': This element is not expected"},
  {"UblMissingIssueDate", kUbl, "<cbc:IssueDate>2015-01-09</cbc:IssueDate>", "", "ubl/maindoc/UBL-Invoice-2.1.xsd",
   "IssueDate"},
  {"UblBadDate", kUbl, "<cbc:IssueDate>2015-01-09</cbc:IssueDate>", "<cbc:IssueDate>9.1.2015</cbc:IssueDate>",
   "ubl/maindoc/UBL-Invoice-2.1.xsd", "is not a valid value of the atomic type"},
  {"CiiEN16931Valid", kCii, nullptr, nullptr, "facturx/Factur-X_1.07.3_EN16931.xsd", nullptr},
  {"CiiLinesOutsideMinimum", kCii, "<ram:ID>urn:cen.eu:en16931:2017</ram:ID>", "<ram:ID>urn:factur-x.eu:1p0:minimum</ram:ID>",
   "facturx/Factur-X_1.07.3_MINIMUM.xsd", "This element is not expected"},
  {"CiiBasicWL", kCii, "<ram:ID>urn:cen.eu:en16931:2017</ram:ID>", "<ram:ID>urn:factur-x.eu:1p0:basicwl</ram:ID>",
   "facturx/Factur-X_1.07.3_BASICWL.xsd", "This element is not expected"},
  {"CiiExtended", kCii, "<ram:ID>urn:cen.eu:en16931:2017</ram:ID>",
   "<ram:ID>urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended</ram:ID>",
   "facturx/Factur-X_1.07.3_EXTENDED.xsd", nullptr},
  {"CiiXRechnungFullSchema", kXrCii, nullptr, nullptr, "cii/CrossIndustryInvoice_100pD16B.xsd", nullptr},
  {"CiiXRechnungUnknownElement", kXrCii, "<ram:TypeCode>380</ram:TypeCode>",
   "<ram:TypeCode>380</ram:TypeCode><ram:Farbe>rot</ram:Farbe>", "cii/CrossIndustryInvoice_100pD16B.xsd",
   "Farbe': This element is not expected"},
  {"FinvoiceHasNoSchema", kFinvoice, nullptr, nullptr, "", nullptr},
};

class EiSchemaCaseTest : public testing::TestWithParam<TSchemaCase> {};

TEST_P(EiSchemaCaseTest, ChoosesSchemaAndFindsFaults)
{
  const TSchemaCase& c = GetParam();
  QByteArray xml = FvTestReadFile(Corpus(c.File));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus file " << c.File);
  if (c.From) {
    ASSERT_TRUE(xml.contains(c.From)) << c.From;
    xml.replace(c.From, c.To);
  }
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
  const QString schema = EiSchemaFor(*doc);
  if (!*c.Schema) {
    EXPECT_TRUE(schema.isEmpty()) << schema.toStdString();
    return;
  }
  EXPECT_TRUE(schema.endsWith(QLatin1StringView(c.Schema))) << schema.toStdString();
  const std::vector<TeiSchemaError> errors = EiSchemaValidate(xml, schema);
  if (!c.Message) {
    EXPECT_TRUE(errors.empty()) << errors.front().Message.toStdString();
    return;
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(errors.front().Message.contains(QLatin1StringView(c.Message))) << errors.front().Message.toStdString();
  EXPECT_GT(errors.front().Line, 1);
  EXPECT_GT(errors.front().Column, 0);
}

INSTANTIATE_TEST_SUITE_P(Schema, EiSchemaCaseTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A schema error does not stop the rules: the report lists both, schema first, with place.
TEST(EiSchemaStage, RulesStillRunAfterASchemaError)
{
  RegisterFormats();
  QByteArray xml = FvTestReadFile(Corpus(kUbl));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus file " << kUbl);
  xml.replace("<cbc:DueDate>", "<cbc:Farbe>rot</cbc:Farbe><cbc:DueDate>");
  xml.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID></cbc:ID>");
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
  const std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(*doc);
  const std::unique_ptr<TeiValidationResult> r = EiValidateDocument(xml, *doc, *invoice);
  ASSERT_GE(r->Findings().size(), 2u);
  const TeiFinding& first = r->Findings().front();
  EXPECT_EQ(first.RuleId, u"XSD");
  EXPECT_EQ(first.Severity, svError);
  EXPECT_TRUE(first.Location.startsWith(u"Zeile 18, Spalte ")) << first.Location.toStdString();
  EXPECT_TRUE(r->HasRule(QStringLiteral("BR-02")));
  EXPECT_FALSE(r->IsValid());
}

TEST(EiSchemaStage, FormatWithoutSchemaGetsANote)
{
  const QByteArray xml = "<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>";
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
  TeiValidationResult r;
  EiAddSchemaFindings(xml, *doc, r);
  ASSERT_EQ(r.Findings().size(), 1u);
  EXPECT_EQ(r.Findings().front().RuleId, u"XSD");
  EXPECT_EQ(r.Findings().front().Severity, svInfo);
  EXPECT_TRUE(r.IsValid());
}

// libxml2 never reads what the document names: no external entity, no DTD, no network. The
// entity's file content must not reach any message.
TEST(EiSchemaStage, ExternalEntitiesAndDtdsAreNeverLoaded)
{
  const QString dir = FvTestTempDir();
  const QString secret = QDir(dir).filePath(QStringLiteral("geheim.txt"));
  FvTestWriteFile(secret, "GEHEIMNIS-4711");
  QByteArray xml = FvTestReadFile(Corpus(kUbl));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus file " << kUbl);
  const qsizetype root = xml.indexOf("<Invoice");
  xml.insert(root, "<!DOCTYPE Invoice SYSTEM \"file://" + secret.toUtf8() + "\" [<!ENTITY x SYSTEM \"file://" +
                       secret.toUtf8() + "\">]>\n");
  xml.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID>&x;</cbc:ID>");
  const QString schema = QStringLiteral(":/einvoice/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd");
  for (const TeiSchemaError& e : EiSchemaValidate(xml, schema)) EXPECT_FALSE(e.Message.contains(u"GEHEIMNIS"));

  // Billion laughs: refused or bounded, never expanded.
  QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i)
    bomb += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                .arg(QChar(u'a' + i))
                .arg(QChar(u'a' + i - 1))
                .toUtf8();
  bomb += "]>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">&j;</Invoice>";
  EXPECT_FALSE(EiSchemaValidate(bomb, schema).empty());
}

QStringList InvoiceFilesOf(const QStringList& AFolders)
{
  QStringList files;
  for (const QString& folder : AFolders) {
    QDirIterator it(Corpus(folder.toUtf8().constData()), {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  files.sort();
  return files;
}

// Every XML invoice of the corpus: our verdict equals xmllint's with the same shipped schema.
TEST(EiSchemaStage, AgreesWithXmllintOnTheCorpus)
{
  if (!QDir(FvTestCorpusDir()).exists()) FV_TEST_MISSING("corpus");
  FV_REQUIRE_TOOL("xmllint");
  const QStringList files =
      InvoiceFilesOf({QStringLiteral("en16931-cen"), QStringLiteral("xrechnung-testsuite"), QStringLiteral("xrechnung-schematron/test"),
                      QStringLiteral("peppol-bis-invoice-3"), QStringLiteral("kosit-validator-config-xrechnung"),
                      QStringLiteral("zugferd-corpus"), QStringLiteral("national")});
  QMap<QString, QStringList> bySchema;
  QHash<QString, bool> ours;
  for (const QString& file : files) {
    const QByteArray xml = FvTestReadFile(file);
    std::unique_ptr<TeiXmlDocument> doc;
    try {
      doc = TeiXmlDocument::Parse(xml);
    } catch (const EeiXmlError&) {
      continue;
    }
    const QString schema = EiSchemaFor(*doc);
    if (schema.isEmpty()) continue;
    bySchema[schema] << file;
    ours.insert(file, EiSchemaValidate(xml, schema).empty());
  }
  int agree = 0, total = 0, invalid = 0;
  for (auto it = bySchema.cbegin(); it != bySchema.cend(); ++it) {
    const QString source = QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/") + it.key().mid(int(strlen(":/einvoice/")));
    const QHash<QString, QString> theirs = FvTestXmlSchemaErrors(source, it.value());
    ASSERT_FALSE(theirs.contains(QString())) << theirs.value(QString()).toStdString();
    for (const QString& file : it.value()) {
      ++total;
      const bool valid = !theirs.contains(file);
      invalid += !valid;
      if (valid == ours.value(file))
        ++agree;
      else
        ADD_FAILURE() << file.toStdString() << ": xmllint " << (valid ? "valid" : theirs.value(file).toStdString());
    }
  }
  std::printf("schema stage: %d of %d corpus invoices agree with xmllint (%d invalid), %d schemas\n", agree, total, invalid,
              int(bySchema.size()));
  EXPECT_GT(total, 500);
}

// Large base64 attachments are read past by the validator (libxml2 checks them slowly); where
// an error lies behind one, its line and column must still be those of the document. Each row
// compares a short attachment (read in full) with a long one that differs only where the
// position of the error does not depend on it.
struct TAttachmentCase {
  const char* Name;
  QByteArray Short, Long;  // attachment content
  int ColumnShift;         // the error lies this much further right behind the long one
};

QByteArray Base64Run(int ALength) { return QByteArray(ALength, 'Q'); }
// Every digit of the alphabet, ATimes over (64 characters each).
QByteArray Base64Alphabet(int ATimes)
{
  return QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").repeated(ATimes);
}

std::vector<TeiSchemaError> WithAttachment(const QByteArray& AContent)
{
  QByteArray xml = FvTestReadFile(Corpus(kUbl));
  if (xml.isEmpty()) return {};
  xml.replace("<cac:AccountingSupplierParty>",
              "<cac:AdditionalDocumentReference><cbc:ID>A</cbc:ID><cac:Attachment>"
              "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"a>b.pdf\">" +
                  AContent + "</cbc:EmbeddedDocumentBinaryObject ><cbc:Farbe>rot</cbc:Farbe></cac:Attachment>"
                             "</cac:AdditionalDocumentReference><cac:AccountingSupplierParty>");
  return EiSchemaValidate(xml, QStringLiteral(":/einvoice/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd"));
}

TEST(EiSchemaStage, ErrorsBehindLongAttachmentsKeepTheirPlace)
{
  if (FvTestReadFile(Corpus(kUbl)).isEmpty()) FV_TEST_MISSING("corpus file " << kUbl);
  const TAttachmentCase cases[] = {
      {"OneLine", Base64Run(200), Base64Run(400), 200},
      {"LineBreaks", Base64Run(100) + "\n" + Base64Run(76) + "\n" + Base64Run(40),
       Base64Run(300) + "\n" + Base64Run(76) + "\n" + Base64Run(40), 0},
      {"CrLf", Base64Run(100) + "\r\n" + Base64Run(76) + "\r\n" + Base64Run(40),
       Base64Run(300) + "\r\n" + Base64Run(76) + "\r\n" + Base64Run(40), 0},
      {"Padded", Base64Run(198) + "==", Base64Run(398) + "==", 200},
      {"WholeAlphabet", Base64Alphabet(2), Base64Alphabet(8), 384},
  };
  for (const TAttachmentCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TeiSchemaError> shortErrors = WithAttachment(c.Short), longErrors = WithAttachment(c.Long);
    ASSERT_EQ(shortErrors.size(), 1u);
    ASSERT_EQ(longErrors.size(), 1u);
    EXPECT_TRUE(longErrors[0].Message.contains(u"Farbe")) << longErrors[0].Message.toStdString();
    EXPECT_EQ(longErrors[0].Line, shortErrors[0].Line);
    EXPECT_EQ(longErrors[0].Column, shortErrors[0].Column + c.ColumnShift);
  }
}

// What the validator is spared must still be judged when it is not plainly valid base64.
TEST(EiSchemaStage, LongInvalidAttachmentIsStillJudged)
{
  if (FvTestReadFile(Corpus(kUbl)).isEmpty()) FV_TEST_MISSING("corpus file " << kUbl);
  // Not whole quanta, padding inside, bits under the padding, the URL-safe alphabet.
  for (const QByteArray& content : {Base64Run(401), Base64Run(396) + "=QQQ", Base64Run(398) + "R=", Base64Run(396) + "-_QQ"}) {
    const std::vector<TeiSchemaError> errors = WithAttachment(content);
    ASSERT_EQ(errors.size(), 2u) << content.right(8).toStdString();
    EXPECT_TRUE(errors[0].Message.contains(u"EmbeddedDocumentBinaryObject") && errors[0].Message.contains(u"atomic type"))
        << errors[0].Message.toStdString();
  }
}

// The head of a document points to the schema that EiSchemaFor chooses from the parsed one.
TEST(EiSchemaStage, GuessFromTheHeadMatchesTheChoice)
{
  for (const char* file : {kUbl, kCii, kXrCii}) {
    const QByteArray xml = FvTestReadFile(Corpus(file));
    if (xml.isEmpty()) FV_TEST_MISSING("corpus file " << file);
    EXPECT_EQ(EiSchemaGuess(xml.left(4096)), EiSchemaFor(*TeiXmlDocument::Parse(xml))) << file;
  }
  EXPECT_TRUE(EiSchemaGuess("<?xml version=\"1.0\"?><Invoice xmlns=\"urn:other\"/>").isEmpty());
  EXPECT_TRUE(EiSchemaGuess("no xml").isEmpty());
}

// The two halves give what the whole gives, schema findings first; the verdict may come from
// another thread.
TEST(EiSchemaStage, VerdictJoinedWithRulesEqualsTheWholeCheck)
{
  RegisterFormats();
  QByteArray xml = FvTestReadFile(Corpus(kUbl));
  if (xml.isEmpty()) FV_TEST_MISSING("corpus file " << kUbl);
  xml.replace("<cbc:DueDate>", "<cbc:Farbe>rot</cbc:Farbe><cbc:DueDate>");
  xml.replace("<cbc:ID>12115118</cbc:ID>", "<cbc:ID></cbc:ID>");
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
  const std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(*doc);
  std::future<TeiSchemaVerdict> verdict = std::async(std::launch::async, [&] { return EiSchemaVerdict(xml, EiSchemaFor(*doc)); });
  const std::unique_ptr<TeiValidationResult> joined = EiJoinVerdict(verdict.get(), *EiValidateRules(*doc, *invoice));
  const std::unique_ptr<TeiValidationResult> whole = EiValidateDocument(xml, *doc, *invoice);
  EXPECT_EQ(joined->Report(), whole->Report());
  EXPECT_EQ(joined->Findings().front().RuleId, u"XSD");
}

}  // namespace
