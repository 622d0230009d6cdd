// The document and invoice cases once more on damaged fixtures (a truncated test PDF, a
// cross-reference table pointing into the void, an encrypted copy without its password, an
// invoice XML with a billion-laughs entity): every case ends with its checks, the run goes on
// to the next one, nothing crashes and the JUnit report stays well-formed. And the learning
// case against a learning service that answers garbage: the case fails with a message saying
// so, the run goes on, and the learning store is left as it was.
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/selftest/tests/SelfTestFormData.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/recognize/ombLearn.Client.h"
#include "app/window/FolvaneApp.Main.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QByteArray Truncated() { return FvSelfTestPdfBytes().left(FvSelfTestPdfBytes().size() / 2); }

// Every offset of the cross-reference table and startxref far beyond the end of the file.
QByteArray XrefIntoTheVoid()
{
  QString text = QString::fromLatin1(FvSelfTestPdfBytes());
  text.replace(QRegularExpression(QStringLiteral("\\d{10} 00000 n")), QStringLiteral("9999999999 00000 n"));
  text.replace(QRegularExpression(QStringLiteral("startxref\\s+\\d+")), QStringLiteral("startxref\n987654321"));
  return text.toLatin1();
}

QByteArray EncryptedWithoutPassword()
{
  std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromBytes(FvSelfTestPdfBytes());
  pdf->SetEncryption(QStringLiteral("geheim"), QStringLiteral("besitzer"), TpdfPermissions());
  return pdf->SaveToBytes();
}

QByteArray BillionLaughs()
{
  QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    xml += "<!ENTITY lol" + QByteArray::number(i) + " \"";
    for (int k = 0; k < 10; ++k) xml += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
    xml += "\">\n";
  }
  xml += "]>\n<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
         "<cbc:ID>&lol9;</cbc:ID></Invoice>\n";
  return xml;
}

struct THostileFixture {
  const char* Name;
  QByteArray (*Pdf)();  // the damaged PDF, or null: the test PDF stays whole
  bool BadXml;
};

// One damaged fixture: the cases on a window of their own.
void RunOnDamagedFixture(const THostileFixture& row)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/out");
  FvSelfTestPrepareDir(dir);
  const QString data = SelfTestDataDir(QStringLiteral("data"));
  TfvSelfTestOptions o;
  o.Dir = dir;
  o.Config = FvTestTempDir();
  o.Data = data;
  o.JUnit = FvTestTempDir() + QStringLiteral("/junit.xml");
  TfvMainForm form;
  auto driver = std::make_unique<TfvSelfTest>(&form, o);
  driver->StartTimer()->stop();
  TfvCaseContext c;
  c.Self = driver.get();
  c.LPdf = driver->OutFile(QStringLiteral("test.pdf"));
  c.LXml = driver->OutFile(QStringLiteral("rechnung.xml"));
  c.LPng = driver->OutFile(QStringLiteral("bild.png"));
  // The damaged PDF stands wherever the cases read a PDF they did not write themselves.
  const QByteArray pdf = row.Pdf ? row.Pdf() : FvSelfTestPdfBytes();
  for (const char* name : {"test.pdf", "offen.pdf", "archiv-2u.pdf"})
    ASSERT_TRUE(FvTestWriteFile(driver->OutFile(QString::fromLatin1(name)), pdf));
  ASSERT_TRUE(FvTestWriteFile(data + QStringLiteral("/form.pdf"), row.Pdf ? pdf : SelfTestFormPdf()));
  FvWriteSelfTestInvoiceXml(c.LXml);
  if (row.BadXml) {
    ASSERT_TRUE(FvTestWriteFile(c.LXml, BillionLaughs()));
  }
  // Open it as case 2 would; a password prompt is cancelled.
  FvScriptCancel();
  FvScriptCancel();
  try {
    form.ExecuteCommand(QStringLiteral("file.openpath:") + c.LPdf);
  } catch (const Exception&) {
  }
  FvScriptClear();
  const std::vector<std::pair<const char*, TfvCaseProc>> cases = {
      {"Anmerkungen", &FvCaseAnnotations},       {"Seiteninhalt", &FvCasePageContent},
      {"Inhalt bearbeiten", &FvCaseEditText},     {"Seiten", &FvCasePages},
      {"Lesezeichen", &FvCaseDocumentParts},      {"Speichern", &FvCaseSave},
      {"Kennwortschutz", &FvCasePassword},        {"PDF/A", &FvCasePdfA},
      {"Datei ziehen", &FvCaseDropFile},          {"Formular", &FvCaseForm},
      {"ZUGFeRD", &FvCaseZugferd},                {"Dokumentbefehle", &FvCaseDirectDocumentParts},
  };
  for (const auto& [title, proc] : cases)
    driver->RunCase(QString::fromLatin1(title), {}, [&c, proc] { proc(c); }, QStringLiteral("Folvane-Endtest"));
  // The run went through every case; every failure says what failed.
  ASSERT_EQ(driver->Cases().size(), cases.size());
  for (const TfvCase& one : driver->Cases())
    for (const QString& failure : one.Failures) EXPECT_FALSE(failure.trimmed().isEmpty()) << one.Name.toStdString();
  if (row.Pdf == &EncryptedWithoutPassword || row.Pdf == &Truncated) {
    EXPECT_GT(driver->Failed(), 0);
  }
  if (row.BadXml) {
    // The entity is never expanded into the invoice: opening the XML fails as a check.
    const TfvCase& zugferd = driver->Cases()[10];
    EXPECT_FALSE(zugferd.Failures.isEmpty());
  }
  driver->WriteReports();
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), o.JUnit}).ExitCode, 0);
  EXPECT_EQ(QString::fromUtf8(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
                                                                        QStringLiteral("string(/testsuite/@tests)"), o.JUnit})
                                  .Stdout)
                .trimmed(),
            QString::number(cases.size()));
  FvScriptResetForTests();
}

const THostileFixture kFixtures[] = {
    {"TruncatedTestPdf", &Truncated, false},
    {"CrossReferenceIntoTheVoid", &XrefIntoTheVoid, false},
    {"EncryptedWithoutPassword", &EncryptedWithoutPassword, false},
    {"BillionLaughsInvoice", nullptr, true},
};

}  // namespace

// The rows run one after the other in one process, each on a new window, as windows that
// come and go must leave nothing behind for the next.
TEST(SelfTestHostile, EveryCaseEndsWithItsChecksAndTheReportStaysWellFormedOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  for (const THostileFixture& row : kFixtures) {
    SCOPED_TRACE(row.Name);
    RunOnDamagedFixture(row);
  }
}

namespace {

TfvHttpReply Reply(int AStatus, const QByteArray& ABody, const QByteArray& ALocation = {})
{
  TfvHttpReply r;
  r.Status = AStatus;
  r.ContentType = "application/json";
  r.Body = ABody;
  r.Location = ALocation;
  return r;
}

struct THostileService {
  const char* Name;
  TfvHttpReply (*Answer)();
};

const THostileService kServices[] = {
    {"TruncatedJson", [] { return Reply(200, "{\"ok\":true,\"result\":{\"accepting\":tr"); }},
    {"Http500", [] { return Reply(500, "Interner Fehler"); }},
    {"TenMegabyteBody", [] { return Reply(200, '"' + QByteArray(10 * 1024 * 1024, 'a') + '"'); }},
    {"RedirectToAnotherHost", [] { return Reply(302, {}, "https://lernen.example.invalid/lernen/status"); }},
    {"EnvelopeWithoutOk", [] { return Reply(200, "{\"result\":{\"accepting\":true}}"); }},
};

QByteArray Digest(const QString& AFile)
{
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) return "fehlt";
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

}  // namespace

class SelfTestServiceHostileTest : public testing::TestWithParam<THostileService> {};
TEST_P(SelfTestServiceHostileTest, TheLearningCaseFailsClearlyTheRunGoesOnTheStoreStays)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestTempDir() + QStringLiteral("/out-") + QString::fromLatin1(GetParam().Name);
  FvSelfTestPrepareDir(dir);
  TfvSelfTestOptions o;
  o.Dir = dir;
  o.Config = FvTestTempDir();
  o.JUnit = dir + QStringLiteral(".xml");
  TfvMainForm form;
  auto driver = std::make_unique<TfvSelfTest>(&form, o);
  driver->StartTimer()->stop();
  TfvCaseContext c;
  c.Self = driver.get();
  // The store exists before the case, so that its digest can show any change.
  OlSetLibraryPath(QStringLiteral(FV_BINARY_DIR "/libombLearn.so"));
  ASSERT_TRUE(FvLearner(QStringLiteral("parteien"))) << FvLearnLastError().toStdString();
  const QString store = FvLearnFile();
  ASSERT_TRUE(QFile::exists(store)) << store.toStdString();
  const QByteArray before = Digest(store);
  const auto answer = GetParam().Answer;
  FvSelfTestSetServiceReplies([answer](const QString&, const QByteArray&) { return answer(); });
  driver->RunCase(QStringLiteral("Lumio: Gelerntes teilen"), {}, [&c] { FvCaseLearnShare(c); },
                  QStringLiteral("Folvane-Endtest"));
  FvSelfTestSetServiceReplies({});
  driver->RunCase(QStringLiteral("Update-Routine"), {}, [&c] { FvCaseUpdate(c); }, QStringLiteral("Folvane-Endtest"));
  ASSERT_EQ(driver->Cases().size(), 2u);
  const TfvCase& share = driver->Cases()[0];
  const QString failures = share.Failures.join(u'|');
  EXPECT_TRUE(failures.contains(QLatin1String("Lerndatendienst erreicht: ombReg: Lerndatendienst nicht erreichbar ("))) << failures.toStdString();
  for (const QString& failure : share.Failures) EXPECT_FALSE(failure.trimmed().isEmpty());
  // The server saw the requests: the garbage came from it, not from a refused transport.
  EXPECT_FALSE(QDir(dir + QStringLiteral("/lernen-teilen")).entryList({QStringLiteral("anfrage-*.json")}).isEmpty());
  EXPECT_EQ(Digest(store), before);
  EXPECT_TRUE(qgetenv("SSL_CERT_FILE").isEmpty() || !qgetenv("SSL_CERT_FILE").startsWith(dir.toUtf8()));
  driver->WriteReports();
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), o.JUnit}).ExitCode, 0);
  EXPECT_EQ(QString::fromUtf8(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
                                                                        QStringLiteral("string(/testsuite/@tests)"), o.JUnit})
                                  .Stdout)
                .trimmed(),
            u"2");
  FvSettings().SetString(QStringLiteral("lernen.teilen"), QString());
  FvScriptResetForTests();
}
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestServiceHostileTest, testing::ValuesIn(kServices),
                         [](const auto& I) { return std::string(I.param.Name); });

// The same case against the run's own stand-in reaches it over HTTPS and passes.
TEST(SelfTestServiceHostile, TheStandInServiceIsReachedOverHttps)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/out-standin");
  FvSelfTestPrepareDir(dir);
  TfvSelfTestOptions o;
  o.Dir = dir;
  o.Config = FvTestTempDir();
  TfvMainForm form;
  auto driver = std::make_unique<TfvSelfTest>(&form, o);
  driver->StartTimer()->stop();
  TfvCaseContext c;
  c.Self = driver.get();
  OlSetLibraryPath(QStringLiteral(FV_BINARY_DIR "/libombLearn.so"));
  driver->RunCase(QStringLiteral("Lumio: Gelerntes teilen"), {}, [&c] { FvCaseLearnShare(c); },
                  QStringLiteral("Folvane-Endtest"));
  ASSERT_EQ(driver->Cases().size(), 1u);
  EXPECT_TRUE(driver->Cases()[0].Failures.isEmpty()) << driver->Cases()[0].Failures.join(u'|').toStdString();
  FvSettings().SetString(QStringLiteral("lernen.teilen"), QString());
  FvScriptResetForTests();
}
