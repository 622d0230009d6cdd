// The invoice actions without a document, run through the window with scripted answers: folder
// validation into its text panel, signing invoice XML files with digital IDs made by openssl
// (xmlsec1 and `openssl cms -verify` judge the results), and the signature check.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace {

// The corpus files are only read or copied. What the tests sign or change is written under the
// temp folder, so the corpus stays as it is.
QString UblXml() { return FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml"; }
QString CiiXml() { return FvTestCorpusDir() + "/en16931-cen/cii/examples/CII_business_example_01.xml"; }
QString FatturaXml() { return FvTestCorpusDir() + "/national/fatturapa-gobl/test/data/fatturapa.gobl/invoice-zero-price.xml"; }
QString SignedFacturae() { return FvTestCorpusDir() + "/national/facturae-gobl/test/data/out/invoice-vat-irpf.xml"; }

// Used both as a scripted answer and as expected text, so these must match the window's wording
// letter for letter, including the space before the ellipsis.
const QString kOtherFile = QStringLiteral("Andere Datei (.pfx/.p12) …");
const QString kValid = QStringLiteral("Die Signatur ist gültig, der Inhalt unverändert.");
const QString kInvalid = QStringLiteral("Die Signatur ist ungültig oder der Inhalt wurde verändert.");

// Without AExit a nonzero exit code fails the test but does not stop it, so the caller runs on and
// later expectations may fail as a consequence. With AExit the caller judges the code itself. The
// result is the standard output followed by the error output.
QByteArray Tool(const QString& AProgram, const QStringList& AArgs, int* AExit = nullptr)
{
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  if (AExit) *AExit = r.ExitCode;
  else EXPECT_EQ(r.ExitCode, 0) << AProgram.toStdString() << " " << AArgs.join(' ').toStdString() << ": " << r.Stderr.constData();
  return r.Stdout + r.Stderr;
}

// Self-signed digital IDs (RSA and P-256) as PKCS#12 files with the password "geheim".
struct TIds {
  // The certificates are self-signed, so the .pem of a kind is also the trust anchor that the
  // outside tools get through Cert(). P12() is what the signing command opens.
  QString Dir;
  TIds()
  {
    Dir = FvTestTempDir() + "/ids";
    QDir().mkpath(Dir);
    for (const char* kind : {"rsa", "ec"}) {
      const QString base = Dir + "/" + kind;
      const QStringList key = QString(kind) == "rsa" ? QStringList{"-newkey", "rsa:2048"}
                                                     : QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"};
      // The common name ends in the kind, for example "Signer rsa", and the signature check is
      // later expected to show just that name. With -nodes the key file is unencrypted, so the
      // pkcs12 call below needs no passphrase for reading it.
      Tool("openssl", QStringList{"req", "-x509", "-nodes", "-days", "30", "-subj", QString("/CN=Signer ") + kind + "/O=Folvane Test",
                                  "-keyout", base + ".key", "-out", base + ".pem"} + key);
      Tool("openssl", {"pkcs12", "-export", "-inkey", base + ".key", "-in", base + ".pem", "-passout", "pass:geheim",
                       "-out", base + ".p12"});
    }
  }
  QString P12(const QString& AKind) const { return Dir + "/" + AKind + ".p12"; }
  QString Cert(const QString& AKind) const { return Dir + "/" + AKind + ".pem"; }
};

// The IDs are made on the first call, once per process, and are never deleted. The first call runs
// openssl, so a test has to require that tool before it calls this.
const TIds& Ids()
{
  static const TIds* ids = new TIds();
  return *ids;
}

class InvoiceSignForm : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptAnswer({});
    FvScriptClear();
    Dir = FvTestTempDir() + "/signieren";
    QDir().mkpath(Dir);
    // Settings outlive a single test. Without clearing both, the ID list could be preset from a
    // file or certificate that an earlier test signed with, and the wrong-password test could not
    // expect empty values at its end.
    FvSettings().SetString("sign.pfx", QString());
    FvSettings().SetString("sign.idindex", QString());
  }
  void TearDown() override { FvScriptResetForTests(); }

  // The last recorded message.
  static QString LastMessage() { return FvScriptMessages().isEmpty() ? QString() : FvScriptMessages().back(); }

  // The message "verifysig" shows for AFile.
  QString Check(TfvMainForm& AForm, const QString& AFile)
  {
    // The answers are taken in the order they are queued: first the file to open, then an empty
    // one for the message box. Both must be queued before the command runs, because its dialogs
    // come up inside ExecuteCommand.
    FvScriptAnswer({AFile});
    FvScriptAnswer({});
    AForm.ExecuteCommand("invoice.verifysig");
    EXPECT_EQ(AForm.LastError(), QString());
    return LastMessage();
  }

  QString Dir;
};

TEST_F(InvoiceSignForm, BatchShowsTheFolderReportInItsPanel)
{
  const QString folder = Dir + "/eingang";
  // A folder left by an earlier run could hold other files and spoil the expected count of 2.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder + "/unter");
  QFile::copy(UblXml(), folder + "/a.xml");
  // The second invoice lies in a subfolder and has its suffix in capitals, so a count of 2 needs
  // both the descent into subfolders and a suffix match that ignores case.
  QFile::copy(CiiXml(), folder + "/unter/b.XML");
  FvTestWriteFile(folder + "/notiz.txt", "keine Rechnung");
  TfvMainForm form;
  FvScriptAnswer({folder});
  form.ExecuteCommand("invoice.batch");
  ASSERT_EQ(form.LastError(), QString());
  TombDockPanel* panel = form.Dock()->ActivePanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->Caption(), "Ordnerprüfung");
  // The text field is found by its object name, which equals the panel's id.
  auto* memo = form.Dock()->findChild<QPlainTextEdit*>(panel->Id());
  ASSERT_TRUE(memo);
  int valid = 0, count = 0;
  // The expected text comes from calling the validation directly on the same folder, so the test
  // compares the panel with the report and does not fix the report's full wording.
  const QString report = FvBatchValidateInvoices(folder, true, valid, count);
  EXPECT_EQ(count, 2);
  // The report has CRLF line ends while QPlainTextEdit returns plain line feeds. The replacement
  // works on a copy, because replace() changes the string in place and the report is searched
  // again below.
  EXPECT_EQ(memo->toPlainText(), QString(report).replace("\r\n", "\n"));
  EXPECT_TRUE(report.contains("unter/b.XML – ")) << report.toStdString();
  EXPECT_FALSE(report.contains("notiz.txt"));
}

TEST(InvoiceSignChoices, KindsAndNamesFollowTheContent)
{
  EXPECT_EQ(TfvMainForm::InvoiceSignKinds("<fe:Facturae xmlns:fe=\"http://www.facturae.gob.es/\"/>"),
            QStringList{"XAdES-EPES (Facturae 3.1)"});
  // Either the name FatturaElettronica in a tag or the word fatturapa in an element's text is
  // enough to offer CAdES beside XAdES-BES. The second case shows that the text is searched, not
  // just the root element.
  EXPECT_EQ(TfvMainForm::InvoiceSignKinds("<p:FatturaElettronica/>"), (QStringList{"CAdES (.p7m)", "XAdES-BES"}));
  EXPECT_EQ(TfvMainForm::InvoiceSignKinds("<x>fatturapa</x>"), (QStringList{"CAdES (.p7m)", "XAdES-BES"}));
  // Searched case-sensitively: "Facturae" alone is no Facturae.
  EXPECT_EQ(TfvMainForm::InvoiceSignKinds("<Facturae/>"), QStringList{"XAdES-BES"});
  // The flags are CAdES and Facturae, in that order. CAdES appends to the whole file name,
  // Facturae replaces only the last suffix (factura.v3.xml becomes factura.v3.xsig), and otherwise
  // "-signiert" goes before the suffix. The folder is dropped, so callers put their own in front.
  EXPECT_EQ(TfvMainForm::SignedInvoiceName("/a/rechnung.xml", true, false), "rechnung.xml.p7m");
  EXPECT_EQ(TfvMainForm::SignedInvoiceName("/a/factura.v3.xml", false, true), "factura.v3.xsig");
  EXPECT_EQ(TfvMainForm::SignedInvoiceName("/a/rechnung.xml", false, false), "rechnung-signiert.xml");
}

// The preset of the ID list: the remembered certificate wherever it now stands, the remembered
// file when it came from one, and a position stored by an earlier version.
TEST(InvoiceSignChoices, TheRememberedIdIsItsCertificate)
{
  const QStringList store{"A – CA", "B – CA"};
  // With a file, the list holds the two store entries at 0 and 1 and the file at 2. Without one,
  // position 2 is the last entry, the one for another file. The path given here is an invoice, so
  // building the list does not depend on a readable digital ID.
  const QStringList withFile = TfvMainForm::SignIdList(store, FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml");
  const QStringList withoutFile = TfvMainForm::SignIdList(store, QString());
  // A stored fingerprint is looked up among Fingerprints, whose order is that of the store
  // entries. "cc" matches neither "aa" nor "bb", so it falls to the file entry 2, or to 0 when the
  // list has no file. An old position past the end is cut to the last entry: 9 becomes 2 in a list
  // of three.
  struct TRow {
    const char* Name;
    QString Stored;  // "#n": an old list position
    QStringList Fingerprints;
    const QStringList* List;
    int Preset;
  } rows[] = {
      {"Nothing", "", {"aa", "bb"}, &withFile, 0},
      {"SecondOnToken", "bb", {"aa", "bb"}, &withFile, 1},
      {"MovedOnToken", "bb", {"bb", "aa"}, &withFile, 0},
      {"InCapitals", "BB", {"aa", "bb"}, &withFile, 1},
      {"FromTheFile", "cc", {"aa", "bb"}, &withFile, 2},
      {"FileGone", "cc", {"aa", "bb"}, &withoutFile, 0},
      {"OldPosition", "#2", {"aa", "bb"}, &withFile, 2},
      {"OldPositionBeyondTheList", "#9", {"aa", "bb"}, &withoutFile, 2},
  };
  for (const TRow& r : rows) {
    // The "#" exists only in this table. It is cut off and the rest is stored as an integer, as in
    // "#9" giving 9, while the other rows store the string as it stands.
    if (r.Stored.startsWith('#')) {
      FvSettings().SetString("sign.idindex", QString());
      FvSettings().SetInt("sign.idindex", r.Stored.mid(1).toInt());
    } else {
      FvSettings().SetString("sign.idindex", r.Stored);
    }
    EXPECT_EQ(TfvMainForm::SignIdPreset(*r.List, r.Fingerprints), r.Preset) << r.Name;
  }
  // These tests have no fixture that resets the settings, so the last row's value must be removed
  // here.
  FvSettings().SetString("sign.idindex", QString());
}

// Name becomes part of the test name and of the file name, so it must be unique and made of
// letters, digits or underscores. Kind must be the exact text offered for that source. Cades must
// agree with Kind, because it selects the target name and the tool that verifies the result.
struct TSignCase {
  const char* Name;
  int Source;  // 0 UBL, 1 FatturaPA, 2 Facturae
  const char* Id;
  const char* Kind;
  bool Cades;
};

const TSignCase kSignCases[] = {
    {"UblBesRsa", 0, "rsa", "XAdES-BES", false},
    {"UblBesEc", 0, "ec", "XAdES-BES", false},
    {"FatturaCadesRsa", 1, "rsa", "CAdES (.p7m)", true},
    {"FatturaCadesEc", 1, "ec", "CAdES (.p7m)", true},
    {"FatturaBesEc", 1, "ec", "XAdES-BES", false},
    {"FacturaeEpesRsa", 2, "rsa", "XAdES-EPES (Facturae 3.1)", false},
};

class InvoiceSignFile : public InvoiceSignForm, public testing::WithParamInterface<TSignCase> {};

// Signing with a file ID chosen through "Andere Datei": the outside tools accept the result,
// the check shows the signer and the valid sentence, and the invalid one after a change.
TEST_P(InvoiceSignFile, OutsideToolsAcceptAndTheCheckSeesChanges)
{
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("xmlsec1");
  const TSignCase& c = GetParam();
  const TIds& ids = Ids();
  QString source = Dir + QStringLiteral("/%1.xml").arg(c.Name);
  // QFile::copy does not overwrite an existing file but returns false, so without this a leftover
  // from an earlier run would be signed.
  QFile::remove(source);
  if (c.Source == 2) {
    // The corpus file is signed already: its own signature goes first.
    QString text = QString::fromUtf8(FvTestReadFile(SignedFacturae()));
    // The pattern is greedy and runs from the first opening tag to the last closing one, so nested
    // elements whose names also begin with "ds:Signature" go with it. The class [\s\S] is used
    // because a plain dot would stop at a line break.
    text.remove(QRegularExpression("<ds:Signature[\\s\\S]*</ds:Signature>\\s*"));
    FvTestWriteFile(source, text.toUtf8());
  } else {
    QFile::copy(c.Source == 0 ? UblXml() : FatturaXml(), source);
  }
  // Kept from before signing, to be compared byte for byte with what openssl later takes out of
  // the CAdES envelope.
  const QByteArray input = FvTestReadFile(source);
  const QString target = Dir + "/" + TfvMainForm::SignedInvoiceName(source, c.Cades, c.Source == 2);
  QFile::remove(target);

  TfvMainForm form;
  // The queue follows the command's dialogs: the invoice, then the choice of ID, password and
  // signature kind, then the ID file because "Andere Datei" was chosen, then the target, and last
  // the closing message. A missing or extra answer would shift the ones after it.
  FvScriptAnswer({source});
  FvScriptAnswer({kOtherFile, "geheim", c.Kind});
  FvScriptAnswer({ids.P12(c.Id)});
  FvScriptAnswer({target});
  FvScriptAnswer({});
  form.ExecuteCommand("invoice.sign");
  ASSERT_EQ(form.LastError(), QString());
  const QString name = QFileInfo(target).fileName();
  if (c.Cades)
    EXPECT_EQ(LastMessage(), "Info: Die Rechnung wurde mit CAdES signiert und als „" + name + "“ gespeichert.");
  else
    EXPECT_EQ(LastMessage(), "Info: Die Rechnung wurde signiert und als „" + name + "“ gespeichert.\r\nKontrolle: Signatur gültig.");
  // The file is remembered with its certificate, which presets it next time.
  EXPECT_EQ(FvSettings().GetString("sign.pfx", ""), ids.P12(c.Id));
  // Only the length is checked, since the key and certificate are made afresh by the test process
  // and no fixed fingerprint could be expected.
  EXPECT_EQ(FvSettings().GetString("sign.idindex", "").size(), 64);
  // With an empty store and no fingerprints, the file's entry is the one that has to be preset.
  // value() returns an empty string for an index outside the list, so a wrong preset fails the
  // comparison instead of crashing.
  const QStringList list = TfvMainForm::SignIdList({}, ids.P12(c.Id));
  EXPECT_EQ(list.value(TfvMainForm::SignIdPreset(list, {})), QFileInfo(ids.P12(c.Id)).fileName());

  QByteArray changed = FvTestReadFile(target);
  const QString signer = QString("Unterzeichner: Signer ") + c.Id;
  if (c.Cades) {
    const QString content = Dir + "/inhalt.xml";
    QFile::remove(content);
    Tool("openssl", {"cms", "-verify", "-inform", "DER", "-in", target, "-CAfile", ids.Cert(c.Id), "-out", content});
    EXPECT_EQ(FvTestReadFile(content), input);
    const QString text = Check(form, target);
    EXPECT_TRUE(text.startsWith("Info: CAdES-Signatur (.p7m)\r\n" + signer)) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nZeitpunkt: ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n" + kValid)) << text.toStdString();
    // The same envelope as Base64 text, with line breaks.
    const QString base64 = Dir + "/base64.p7m";
    QByteArray b64 = FvTestReadFile(target).toBase64();
    // The step is 65 because an inserted line feed moves the rest along by one. The first goes to
    // position 64, the next 64 letters fill 65 to 128, and the second goes to 129. The size is
    // read again in each round, so the growing text is covered to its end.
    for (qsizetype i = 64; i < b64.size(); i += 65) b64.insert(i, '\n');
    FvTestWriteFile(base64, b64 + "\n");
    EXPECT_EQ(Check(form, base64), text);
    // A changed byte of the content inside the envelope.
    const qsizetype at = changed.indexOf("FatturaElettronicaBody");
    ASSERT_GT(at, 0);
    // Replacing the capital F by a small one keeps the length, so the DER structure around the
    // content still parses and only the signed content differs.
    changed[at] = 'f';
  } else {
    // The signature refers to its SignedProperties element by Id. Without a schema, xmlsec1 does
    // not know that this attribute is an identifier, so the option names the attribute and the
    // element with its namespace.
    const TFvToolResult x = FvTestRunTool("xmlsec1", {"--verify", "--trusted-pem", ids.Cert(c.Id), "--id-attr:Id",
                                                      "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", target});
    EXPECT_EQ(x.ExitCode, 0) << x.Stdout.constData() << x.Stderr.constData();
    const QString text = Check(form, target);
    EXPECT_TRUE(text.startsWith("Info: XML-Signatur (XAdES)\r\n" + signer)) << text.toStdString();
    // Comparing with the condition works in both directions: the policy line has to appear for
    // Facturae and has to be absent for the other sources.
    EXPECT_EQ(text.contains("\r\nSignaturrichtlinie: http://www.facturae.es/politica_de_firma_formato_facturae/"
                            "politica_de_firma_formato_facturae_v3_1.pdf\r\n"),
              c.Source == 2)
        << text.toStdString();
    // The Facturae signer role; XAdES-BES names none.
    EXPECT_EQ(changed.contains(">emisor<"), c.Source == 2);
    EXPECT_TRUE(text.endsWith("\r\n" + kValid)) << text.toStdString();
    // The last letter of the first element text changed.
    const QRegularExpressionMatch m = QRegularExpression("[A-Za-z0-9]</").match(QString::fromLatin1(changed));
    ASSERT_TRUE(m.hasMatch());
    const qsizetype at = m.capturedStart();
    // An X becomes Y and anything else becomes X, so the byte is sure to differ. The replaced
    // character is a letter or digit in front of a closing tag, so the XML stays well-formed.
    changed[at] = changed[at] == 'X' ? 'Y' : 'X';
  }
  const QString changedFile = Dir + "/geaendert-" + name;
  FvTestWriteFile(changedFile, changed);
  const QString text = Check(form, changedFile);
  // Searched within the text and not at its end, because for XML signatures further messages
  // follow the sentence, which the last expectation confirms.
  EXPECT_TRUE(text.contains("\r\n" + kInvalid)) << text.toStdString();
  if (!c.Cades) {
    EXPECT_FALSE(text.endsWith(kInvalid)) << "the check's messages follow: " << text.toStdString();
  }
}

// The row's name replaces the running number in the test name, so a single case can be selected by
// a filter such as "*UblBesRsa".
INSTANTIATE_TEST_SUITE_P(Rows, InvoiceSignFile, testing::ValuesIn(kSignCases),
                         [](const testing::TestParamInfo<TSignCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(InvoiceSignForm, AWrongPasswordEndsTheCommandAndKeepsTheSettings)
{
  FV_REQUIRE_TOOL("openssl");
  const TIds& ids = Ids();
  const QString source = Dir + "/falsch.xml";
  QFile::remove(source);
  QFile::copy(UblXml(), source);
  TfvMainForm form;
  FvScriptAnswer({source});
  FvScriptAnswer({kOtherFile, "falsch", "XAdES-BES"});
  // No answer for a target file is queued: the command has to stop at the password, before it asks
  // where to save.
  FvScriptAnswer({ids.P12("rsa")});
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("invoice.sign");
  EXPECT_EQ(form.LastError(), "Falsches Kennwort.");
  // SetUp emptied both settings, so an empty value here shows that the failed attempt was not
  // remembered.
  EXPECT_EQ(FvSettings().GetString("sign.pfx", ""), QString());
  EXPECT_EQ(FvSettings().GetString("sign.idindex", ""), QString());
  // The pattern covers the name that would have been proposed for the result, falsch-signiert.xml.
  EXPECT_EQ(QDir(Dir).entryList({"falsch-signiert*"}).size(), 0);
}

// Files that are no signed invoice, some hostile: a sentence or an error message, never a
// hang or a crash.
TEST_F(InvoiceSignForm, CheckOfFilesThatAreNoSignedInvoice)
{
  // An entity that would grow to 10^9 letters is not expanded: the document is refused.
  // A CMS structure with 100,000 signer infos, each an empty shell.
  auto der = [](uint8_t ATag, const QByteArray& ABody) {
    // Builds one DER element from tag, length and body. A length below 128 is a single byte. A
    // longer one is written as 0x80 plus the number of length bytes, then those bytes with the
    // highest first: 300 is 0x012C, the loop prepends 2C and then 01, and the result is 82 01 2C.
    QByteArray out(1, char(ATag));
    const qsizetype n = ABody.size();
    if (n < 0x80) out += char(n);
    else {
      QByteArray len;
      for (qsizetype v = n; v > 0; v >>= 8) len.prepend(char(v & 0xFF));
      out += char(0x80 | len.size());
      out += len;
    }
    return out + ABody;
  };
  // The hex of this and the next identifier already includes tag and length, so they are joined in
  // without another call to der().
  const QByteArray oidSignedData = QByteArray::fromHex("06092a864886f70d010702");
  const QByteArray oidData = QByteArray::fromHex("06092a864886f70d010701");
  const QByteArray sha256 = der(0x30, QByteArray::fromHex("0609608648016503040201"));
  const QByteArray rsa = der(0x30, QByteArray::fromHex("06092a864886f70d0101010500"));
  const QByteArray signerInfo =
      der(0x30, QByteArray::fromHex("020101") + der(0x30, der(0x30, {}) + QByteArray::fromHex("020101")) + sha256 + rsa +
                    der(0x04, "sig"));
  QByteArray infos;
  // Reserving the full size first spares repeated reallocation while the 100,000 copies are
  // appended.
  infos.reserve(signerInfo.size() * 100000);
  for (int i = 0; i < 100000; ++i) infos += signerInfo;
  // The order of the parts is fixed by the CMS format: version, digest algorithms, content, signer
  // infos. The optional certificates are left out, so no signer can be matched to a certificate
  // and the result has to be invalid.
  const QByteArray signedData = der(0x30, QByteArray::fromHex("020101") + der(0x31, sha256) +
                                              der(0x30, oidData + der(0xA0, der(0x04, "<Rechnung/>"))) + der(0x31, infos));
  const QByteArray manySigners = der(0x30, oidSignedData + der(0xA0, signedData));

  QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  // Each level names the one below it ten times: lol1 stands for 10 copies of lol, lol2 for 100
  // and lol9 for 10^9, while the file itself stays small. The first level is a special case
  // because the name below it has no number.
  for (int i = 1; i <= 9; ++i) {
    laughs += QStringLiteral("<!ENTITY lol%1 \"").arg(i).toUtf8();
    for (int j = 0; j < 10; ++j) laughs += (i == 1 ? QByteArray("&lol;") : QStringLiteral("&lol%1;").arg(i - 1).toUtf8());
    laughs += "\">\n";
  }
  laughs += "]>\n<Invoice><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">&lol9;</ds:Signature></Invoice>\n";

  QByteArray garbage(4096, Qt::Uninitialized);
  // The bytes come from a formula and not from a random source, so a failure can be repeated. The
  // loop fills the whole array, which starts uninitialized.
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) & 0xFF);
  // The formula gives 13 here. 0x30 is the tag of a DER sequence, so the file begins like a CMS
  // structure and the rest has to be rejected by the parser.
  garbage[0] = 0x30;

  struct TRow {
    const char* Name;
    QByteArray Bytes;
    const char* Expected;  // the text's beginning, or the error's
  } rows[] = {
      {"PlainXml", FvTestReadFile(UblXml()), "Info: Die Datei enthält keine XML-Signatur."},
      {"Garbage", garbage, "Info: Die Datei enthält keine XML-Signatur."},
      {"ManySignerInfos", manySigners, "Info: CAdES-Signatur (.p7m)"},
      {"BillionLaughs", laughs, "Info: Die Datei enthält keine XML-Signatur."},
  };
  // One window serves all rows, so each later row also shows that the command still works after
  // the file before it.
  TfvMainForm form;
  for (const TRow& r : rows) {
    // The XML rows get the suffix .p7m too and are still answered as XML, so the content decides
    // and not the file name.
    const QString file = Dir + "/" + r.Name + ".p7m";
    FvTestWriteFile(file, r.Bytes);
    FvScriptAnswer({file});
    FvScriptAnswer({});
    form.ExecuteCommand("invoice.verifysig");
    const QString shown = LastMessage();
    EXPECT_EQ(form.LastError(), QString()) << r.Name;
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(r.Expected))) << r.Name << ": " << shown.toStdString();
    if (QByteArray(r.Name) == "ManySignerInfos") {
      // The beginning alone would also fit a valid signature, so the verdict is checked as well.
      EXPECT_TRUE(shown.endsWith(kInvalid)) << shown.toStdString();
    }
  }
}

// --- Identities on a security token ---

const QString kSoftHsm = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");

// A SoftHSM2 token with an RSA and a P-256 identity issued by one root. A PKCS#11 module is
// loaded once per process and keeps its token folder, so this runs in a process of its own.
class InvoiceSignToken : public InvoiceSignForm {
protected:
  void SetUp() override
  {
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does. It
    // must therefore cope with a token that was never set up.
    if (!qEnvironmentVariableIsSet("FV_INVOICE_TOKEN_CHILD")) GTEST_SKIP() << "runs in a process of its own";
    InvoiceSignForm::SetUp();
    const QString p = FvTestTempDir() + "/";
    Root = p + "root.pem";
    QDir().mkpath(p + "tokens");
    FvTestWriteFile(p + "softhsm2.conf", ("directories.tokendir = " + p + "tokens\nobjectstore.backend = file\n").toUtf8());
    // This has to come before softhsm2-util runs and before the module is loaded, since both find
    // the token folder through this variable.
    setenv("SOFTHSM2_CONF", qPrintable(p + "softhsm2.conf"), 1);
    // The PIN is the one that the callback in the test returns and that pkcs11-tool logs in with
    // below.
    Tool("softhsm2-util", {"--init-token", "--free", "--label", "Folvane Rechnung", "--pin", "1234", "--so-pin", "4321"});
    Tool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "30", "-subj",
                     "/CN=Token Root", "-keyout", p + "root.key", "-out", Root, "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign"});
    FvTestWriteFile(p + "ee.ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    int serial = 10;
    // The id ties the objects on the token together: certificate and private key are written with
    // the same one, which is how the key belonging to a certificate is found. It also names the
    // files, and the serial numbers run 10 and 11.
    for (const auto& [name, id, keyArgs] : {std::tuple{"Token RSA", "01", QStringList{"rsa:2048"}},
                                            std::tuple{"Token EC", "02", QStringList{"ec", "-pkeyopt", "ec_paramgen_curve:P-256"}}}) {
      const QString base = p + id;
      Tool("openssl", QStringList{"req", "-new", "-nodes", "-subj", QString("/CN=") + name, "-keyout", base + ".key", "-out",
                                  base + ".csr", "-newkey"} + keyArgs);
      Tool("openssl", {"x509", "-req", "-in", base + ".csr", "-CA", Root, "-CAkey", p + "root.key", "-set_serial",
                       QString::number(serial++), "-days", "30", "-extfile", p + "ee.ext", "-outform", "DER", "-out", base + ".cer"});
      Tool("openssl", {"pkcs8", "-topk8", "-nocrypt", "-in", base + ".key", "-outform", "DER", "-out", base + ".p8"});
      const QStringList common{"--module", kSoftHsm, "--token-label", "Folvane Rechnung", "--login", "--pin", "1234", "--id", id};
      Tool("pkcs11-tool", common + QStringList{"--write-object", base + ".cer", "--type", "cert", "--label", name});
      Tool("pkcs11-tool", common + QStringList{"--write-object", base + ".p8", "--type", "privkey", "--label", name});
    }
    // Set only after both identities are on the token, so the application never sees a half-filled
    // one.
    FvSetPkcs11Module(kSoftHsm);
    TfvTrustSources src;
    src.CaBundle = Root;
    // Paths that do not exist shut out the other sources, so trust rests on the test's root alone
    // and not on what the machine has installed.
    src.IntermediateDir = src.TrustedDir = src.EuFile = "/nonexistent";
    FvSetTrustSources(src);
  }
  void TearDown() override
  {
    // The trust sources are set through a free function and not on the window, so they would
    // otherwise stay in force after the test.
    FvSetTrustSources({});
    InvoiceSignForm::TearDown();
  }
  QString Root;
};

TEST_F(InvoiceSignToken, TokenIdentitiesSignXadesAndCadesAndArePresetByCertificate)
{
  TfvMainForm form;
  // After the window: its own PIN prompt would take a scripted answer.
  FvSetPinCallback([](const QString&) { return QStringLiteral("1234"); });
  QStringList captions;
  {
    std::vector<TfvStoreId> ids = FvStoreIds();
    // The captions are copied out because the identities are released right after. They serve
    // below as the answers that pick an entry in the dialog.
    for (const TfvStoreId& id : ids) captions << id.Caption();
    FvFreeStoreIds(ids);
  }
  ASSERT_EQ(captions.size(), 2);
  const QString ubl = Dir + "/token.xml", fattura = Dir + "/token-fattura.xml";
  QFile::remove(ubl);
  QFile::remove(fattura);
  QFile::copy(UblXml(), ubl);
  QFile::copy(FatturaXml(), fattura);
  for (const QString& caption : captions) {
    // XAdES-BES: xmlsec1 verifies it against the token's root.
    const QString signedXml = Dir + "/token-signiert.xml";
    // Both identities write to the same target, so the result of the first round must go before
    // the second, or a failed save could pass unnoticed.
    QFile::remove(signedXml);
    FvScriptAnswer({ubl});
    // The password stays empty, since a token is unlocked by the PIN callback. There is also no
    // answer for an ID file, unlike when signing with "Andere Datei".
    FvScriptAnswer({caption, "", "XAdES-BES"});
    FvScriptAnswer({signedXml});
    FvScriptAnswer({});
    form.ExecuteCommand("invoice.sign");
    ASSERT_EQ(form.LastError(), QString()) << caption.toStdString();
    EXPECT_TRUE(LastMessage().endsWith("Kontrolle: Signatur gültig.")) << LastMessage().toStdString();
    const TFvToolResult x = FvTestRunTool("xmlsec1", {"--verify", "--trusted-pem", Root, "--id-attr:Id",
                                                      "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", signedXml});
    EXPECT_EQ(x.ExitCode, 0) << x.Stdout.constData() << x.Stderr.constData();
    // The certificate is remembered: the next form presets this entry.
    const QStringList list = TfvMainForm::SignIdList(captions, QString());
    QStringList fingerprints;
    std::vector<TfvStoreId> ids = FvStoreIds();
    // The fingerprints must be in the same order as the captions, because a position found in one
    // is used as an index into the list made from the other. Both come from FvStoreIds.
    for (const TfvStoreId& id : ids) fingerprints << TfvMainForm::SignIdFingerprint(*id.Certificate);
    FvFreeStoreIds(ids);
    EXPECT_EQ(list.value(TfvMainForm::SignIdPreset(list, fingerprints)), caption);

    // CAdES: openssl cms verifies it and gets the invoice back.
    const QString p7m = Dir + "/token-fattura.xml.p7m";
    QFile::remove(p7m);
    FvScriptAnswer({fattura});
    FvScriptAnswer({caption, "", "CAdES (.p7m)"});
    FvScriptAnswer({p7m});
    FvScriptAnswer({});
    form.ExecuteCommand("invoice.sign");
    ASSERT_EQ(form.LastError(), QString()) << caption.toStdString();
    const QString content = Dir + "/token-inhalt.xml";
    QFile::remove(content);
    Tool("openssl", {"cms", "-verify", "-inform", "DER", "-in", p7m, "-CAfile", Root, "-out", content});
    EXPECT_EQ(FvTestReadFile(content), FvTestReadFile(fattura));
    EXPECT_TRUE(Check(form, p7m).endsWith(kValid));
  }
}

TEST(InvoiceSignTokenProcess, RunsInAProcessOfItsOwn)
{
  // The child's filter already leaves this test out. The check also stops it from starting further
  // processes when the variable is set by hand.
  if (qEnvironmentVariableIsSet("FV_INVOICE_TOKEN_CHILD")) GTEST_SKIP() << "the child runs the token test";
  for (const char* tool : {"openssl", "softhsm2-util", "pkcs11-tool", "xmlsec1"})
    if (!FvTestToolOnPath(QString::fromLatin1(tool))) FV_TEST_MISSING(tool << " missing");
  if (!QFile::exists(kSoftHsm)) FV_TEST_MISSING("softhsm2 missing");
  QProcess child;
  // Starting from the system environment keeps PATH and the like, which the child needs to find
  // the tools.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FV_INVOICE_TOKEN_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  // Merging both channels puts the child's whole output into one string, which the expectations
  // below print when they fail.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InvoiceSignToken.*")});
  ASSERT_TRUE(child.waitForStarted());
  // -1 waits without a time limit, since making keys and signing on the token can take longer than
  // the default.
  child.waitForFinished(-1);
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  // The exit code is not enough: a run in which the test was skipped, or in which the filter
  // matched nothing, can also end with 0. Hence no skip may be reported and exactly one test must
  // have passed.
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
