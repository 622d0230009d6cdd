// The batch-action case (defaults, JSON form, steps, storage) and the signature case: a digital
// ID and a time-stamp authority of the case's own, the authority served by the local test
// server, trust management, the store signer over a PKCS#11 token the case makes itself
// (softhsm2, in the output folder), certificate encryption, LTV data and document time stamps.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestServer.h"

#include "app/commands/FolvaneApp.Actions.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Certs.h"
#include "pdf/crypto/Folvane.CryptoCms.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/Folvane.CryptoX509.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Tests the batch actions and the signing chain against the real settings folder, a local HTTP
// server and a token folder. FvCaseActions takes one action through counting, JSON, saving and
// deletion. FvCaseSignatures works on a single document that is signed, extended and stamped in
// turn, and it reloads the new bytes after each step so that the next verification sees them. The
// token folder is set up before the token layer starts. MakeToken later fills the same folder,
// which works because FvSelfTestTokenFolder remembers the folder it prepared. Guard objects remove
// key files and restore the umask and the PIN prompt.
QString SettingsDir()
{
  QString d = QDir::cleanPath(QFileInfo(FvSettings().FileName()).absolutePath());
  while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
  return d;
}

// Compares the spelling of two paths after making them absolute and clean, so "/a/b/../c/" equals
// "/a/c". Neither path has to exist, and symbolic links are not resolved: a link and its target
// count as different.
bool SamePath(const QString& A, const QString& B)
{
  auto clean = [](const QString& P) {
    QString c = QDir::cleanPath(QFileInfo(P).absoluteFilePath());
    while (c.size() > 1 && c.endsWith(u'/')) c.chop(1);
    return c;
  };
  return clean(A) == clean(B);
}

// Test data of the case: the digital ID's password and the token's PINs.
const QString kIdPassword = QStringLiteral("Kastanie");
// Names the token in softhsm2-util, in pkcs11-tool and in the PIN callback of the signature case.
// The three must agree, or the import finds no token and the callback hands out no PIN.
const QString kTokenLabel = QStringLiteral("Folvane Selbsttest");
// Must differ from the "000000" that the signature case uses as its wrong PIN. RunTokenTool masks
// this value and the SO PIN in error texts, so a further PIN would need masking there too.
const QString kTokenPin = QStringLiteral("271828");
const QString kTokenSoPin = QStringLiteral("314159");

// Removes a file holding key material when the case ends, however it ends.
class TfvRemoveAtEnd {
public:
  explicit TfvRemoveAtEnd(QString APath) : FPath(std::move(APath)) {}
  ~TfvRemoveAtEnd() { QFile::remove(FPath); }
  // A copy would delete the file as soon as the first of the two objects ended, while the other
  // still guards it.
  TfvRemoveAtEnd(const TfvRemoveAtEnd&) = delete;
  TfvRemoveAtEnd& operator=(const TfvRemoveAtEnd&) = delete;

private:
  QString FPath;
};

// Files written while it lives are readable by their owner only.
class TfvPrivateFiles {
public:
  // With mask 077 a file requested with mode 0666 is created as 0600. The mask belongs to the
  // whole process, so the object's scope is kept down to the writes that need it.
  TfvPrivateFiles() : FOld(umask(077)) {}
  ~TfvPrivateFiles() { umask(FOld); }
  // With a copy the mask would be restored twice, the first time while the remaining object is
  // still supposed to protect new files.
  TfvPrivateFiles(const TfvPrivateFiles&) = delete;
  TfvPrivateFiles& operator=(const TfvPrivateFiles&) = delete;

private:
  mode_t FOld;
};

// Runs a tool of the token set-up; the PIN never goes into the text returned on failure.
bool RunTokenTool(const QString& AProgram, const QStringList& AArgs, QString& AError)
{
  QProcess p;
  // Program and arguments go to the process without a shell, so the blank in the token label needs
  // no quoting.
  p.start(AProgram, AArgs);
  // A program that never started has no exit code or error output to report, so this failure gets
  // a text of its own.
  if (!p.waitForStarted(10000)) {
    AError = AProgram + QStringLiteral(" lässt sich nicht starten");
    return false;
  }
  p.waitForFinished(60000);
  // The exit code means something only after a normal exit; after a crash it must not be read as
  // success.
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  // Masking comes before the cut to 200 characters. The other way round, a PIN straddling the cut
  // would be shortened, would no longer match and would leave its first digits in the message.
  text.replace(kTokenPin, QStringLiteral("****")).replace(kTokenSoPin, QStringLiteral("****"));
  AError = AProgram + QStringLiteral(": ") + text.left(200);
  return false;
}

// A softhsm2 token in ADir holding the digital ID (key and certificate under one id); the
// process's SOFTHSM2_CONF points there, so the system's own tokens stay untouched. False with
// a reason when softhsm2 or pkcs11-tool is missing or a step fails.
bool MakeToken(const QString& ADir, const TpdfPkcs12& AId, QString& AError)
{
  // Both tools are looked up before anything is created, so a missing package gives a clear reason
  // instead of a half-made token.
  for (const char* tool : {"softhsm2-util", "pkcs11-tool"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      AError = QString::fromLatin1(tool) + QStringLiteral(" fehlt (Paket softhsm2 bzw. opensc)");
      return false;
    }
  // Returns at once if the folder was already prepared earlier in the run; otherwise it creates
  // the token that the imports below address by label.
  if (!FvSelfTestTokenFolder(ADir, AError)) return false;
  QString module;
  // The module as p11-kit configures it.
  QFile registration(QStringLiteral("/usr/share/p11-kit/modules/softhsm2.module"));
  if (registration.open(QIODevice::ReadOnly))
    for (const QByteArray& line : registration.readAll().split('\n'))
      if (line.trimmed().startsWith("module:")) module = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
  // A bare file name is completed with the module folder, so "libsofthsm2.so" becomes a path under
  // the pkcs11 directory. An absolute path from the registration is kept. If the result does not
  // exist, the second known location is taken.
  if (module.isEmpty()) module = QStringLiteral("libsofthsm2.so");
  if (!module.startsWith(u'/')) module = QStringLiteral("/usr/lib/x86_64-linux-gnu/pkcs11/") + module;
  if (!QFile::exists(module)) module = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
  const QString cert = ADir + QStringLiteral("/id.cer");
  const QString key = ADir + QStringLiteral("/id.p8");
  // Declared before the key is written, so the file goes away on each way out. The return
  // expression below is evaluated before this destructor runs, so the import still finds the key.
  TfvRemoveAtEnd removeKey(key);
  {
    // The inner block ends the restrictive umask right after the two writes; the tools started
    // below inherit the normal one.
    TfvPrivateFiles privateFiles;
    FvWriteFileAtomic(cert, AId.Certificates.front()->Raw());
    FvWriteFileAtomic(key, AId.Key.ToPkcs8());
  }
  // Both imports share these arguments. The common id is what lets a PKCS#11 user find the private
  // key that belongs to a certificate, so it must be the same in both calls.
  const QStringList common = {QStringLiteral("--module"), module, QStringLiteral("--token-label"), kTokenLabel,
                              QStringLiteral("--login"), QStringLiteral("--pin"), kTokenPin, QStringLiteral("--id"),
                              QStringLiteral("a1")};
  // The certificate goes in first and the key second; if the first import fails, the second is not
  // tried and AError keeps the first reason.
  return RunTokenTool(QStringLiteral("pkcs11-tool"),
                      common + QStringList{QStringLiteral("--write-object"), cert, QStringLiteral("--type"),
                                           QStringLiteral("cert"), QStringLiteral("--label"), QStringLiteral("Endtest")},
                      AError) &&
         RunTokenTool(QStringLiteral("pkcs11-tool"),
                      common + QStringList{QStringLiteral("--write-object"), key, QStringLiteral("--type"),
                                           QStringLiteral("privkey"), QStringLiteral("--label"), QStringLiteral("Endtest")},
                      AError);
}

}  // namespace

// Prepares an empty, initialised token in ADir and points the process at it. Returns false with a
// reason in AError when softhsm2-util is missing or fails. It may be called repeatedly with the
// same folder.
bool FvSelfTestTokenFolder(const QString& ADir, QString& AError)
{
  const QString tokens = ADir + QStringLiteral("/tokens");
  const QString conf = ADir + QStringLiteral("/softhsm2.conf");
  // Set only after the token was created, so a failed attempt is tried again on the next call.
  static QString GReady;  // the folder whose token exists
  // The environment variable is compared as well, because the remembered folder is of no use once
  // the process points elsewhere. Without this early return, a second call would initialise
  // another free slot and leave two tokens with the same label.
  if (GReady == ADir && qEnvironmentVariable("SOFTHSM2_CONF") == conf) return true;
  QDir().mkpath(tokens);
  FvWriteFileAtomic(conf, (QStringLiteral("directories.tokendir = ") + tokens +
                           QStringLiteral("\nobjectstore.backend = file\nlog.level = ERROR\n"))
                              .toUtf8());
  // Must come before softhsm2-util runs, since the child process inherits the variable, and before
  // this process loads the module, which reads the same configuration.
  qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
  if (QStandardPaths::findExecutable(QStringLiteral("softhsm2-util")).isEmpty()) {
    AError = QStringLiteral("softhsm2-util fehlt (Paket softhsm2)");
    return false;
  }
  // The token must exist before the token layer first starts: softhsm2 reads its slots then.
  if (!RunTokenTool(QStringLiteral("softhsm2-util"),
                    {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"), kTokenLabel,
                     QStringLiteral("--pin"), kTokenPin, QStringLiteral("--so-pin"), kTokenSoPin},
                    AError))
    return false;
  GReady = ADir;
  return true;
}

namespace {

// Runs AStep and tells whether it threw an Exception whose message contains APart; an empty APart
// accepts any message. A step that finishes normally gives false, and so does one with a different
// message. Other exception types pass through to the caller.
bool Raises(const std::function<void()>& AStep, const QString& APart = QString())
{
  try {
    AStep();
  } catch (const Exception& e) {
    return APart.isEmpty() || e.Message().contains(APart);
  }
  return false;
}

}  // namespace

// Fills an action, writes it to JSON and reads it back, then saves and deletes it through the
// action folder. The action a keeps its password in memory throughout, so the comparisons show
// what storage drops.
void FvCaseActions(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvAction a = TfvAction::Default();
  T.Check(a.Name.isEmpty() && a.OptimizeDpi == 150 && a.OutputFormat == u"pdf" && a.Suffix.isEmpty() &&
              a.Password.isEmpty() && !a.Sanitize,
          QStringLiteral("Vorgaben: PDF, 150 dpi, ohne Kennwort"));
  // The defaults for resolution and output format are present but must not count as steps.
  T.Check(a.StepCount() == 0, QString::asprintf("Standardaktion ohne Schritte (%d)", a.StepCount()));
  a.Name = QStringLiteral("Endtest-Aktion");
  a.Sanitize = true;
  a.RedactTerms = QStringLiteral("Lurchs; Geheimwort");
  a.RedactEmail = true;
  a.PageNumbers = true;
  a.Watermark = QStringLiteral("ENTWURF");
  a.PdfA = QStringLiteral("2b");
  a.Password = QStringLiteral("tafelberg-am-see");
  a.OutputFormat = QStringLiteral("docx");
  a.Suffix = QStringLiteral("_neu");
  // Search terms and e-mail redaction are both set, yet together they are one step. The password
  // counts too, which is why the copy read back without it is expected to have 6.
  T.Check(a.StepCount() == 7, QString::asprintf("7 Schritte, Schwärzen zählt einmal (%d)", a.StepCount()));
  const QString json = a.ToJson();
  T.Check(json.contains(QLatin1String("\"Endtest-Aktion\"")) && json.contains(QLatin1String("\"docx\"")) &&
              json.contains(QLatin1String("\"_neu\"")),
          QStringLiteral("als JSON geschrieben"));
  T.Check(!json.contains(QLatin1String("tafelberg-am-see")), QStringLiteral("Kennwort wird nicht gespeichert"));
  const TfvAction b = TfvAction::FromJson(json);
  // RedactIban was never set, so finding it false shows that the redaction switches are stored
  // separately and not as one flag.
  T.Check(b.Name == a.Name && b.Sanitize && b.RedactTerms == a.RedactTerms && b.RedactEmail && !b.RedactIban &&
              b.PageNumbers && b.Watermark == a.Watermark && b.PdfA == a.PdfA && b.OutputFormat == a.OutputFormat &&
              b.Suffix == a.Suffix && b.OptimizeDpi == 150,
          QStringLiteral("aus JSON zurückgelesen"));
  T.Check(b.Password.isEmpty() && b.StepCount() == 6,
          QString::asprintf("zurückgelesen ohne Kennwort: 6 Schritte (%d)", b.StepCount()));
  // Only the name and one switch are given. The resolution must come out as 150 and the format as
  // pdf, not as zero and empty, and the count must be 1.
  const TfvAction p = TfvAction::FromJson(QStringLiteral("{\"name\": \"Teilweise\", \"optimize\": true}"));
  T.Check(p.Name == u"Teilweise" && p.Optimize && p.OptimizeDpi == 150 && p.OutputFormat == u"pdf" &&
              p.StepCount() == 1,
          QStringLiteral("fehlende Werte = Vorgaben"));
  T.Check(Raises([] { TfvAction::FromJson(QStringLiteral("keine Aktion")); }),
          QStringLiteral("ungültige Aktionsdatei wird abgelehnt"));
  T.Check(SamePath(FvActionDir(), SettingsDir() + QStringLiteral("/actions")),
          QStringLiteral("Ablage im Einstellungsordner: ") + FvActionDir());
  FvSaveAction(a);
  const QString file = QDir(FvActionDir()).filePath(QStringLiteral("Endtest-Aktion.json"));
  T.Check(QFile::exists(file), QStringLiteral("Aktion im Ablageordner gespeichert"));
  // A copy stays in the output folder for outside readers.
  QFile::remove(T.OutFile(QStringLiteral("Endtest-Aktion.json")));
  // QFile::copy does not overwrite, so the copy of an earlier run has to be gone first. The copy
  // is made before FvDeleteAction removes the source.
  QFile::copy(file, T.OutFile(QStringLiteral("Endtest-Aktion.json")));
  T.Check(FvActionNames().contains(QStringLiteral("Endtest-Aktion")), QStringLiteral("in der Liste der Aktionen"));
  FvDeleteAction(QStringLiteral("Endtest-Aktion"));
  T.Check(!QFile::exists(file), QStringLiteral("Aktion gelöscht"));
}

// The steps build on each other: the ID file yields the certificate, the certificate is used for
// trust, token and encryption, and the signed document is carried on into LTV and time stamp.
// Moving a block means checking which of these it relies on.
void FvCaseSignatures(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  QString tokenSetup;
  // Done first because later steps may start the token layer. The reason for a failure is not read
  // here: MakeToken calls the same function again and reports what it then returns.
  FvSelfTestTokenFolder(T.OutFile(QStringLiteral("softhsm")), tokenSetup);  // reported below
  // The authority of the case: its own key and self-signed time-stamping certificate.
  const TpdfPrivateKey tsaKey = PdfGenerateRsaKey(2048);
  TpdfCertRequest request;
  request.CommonName = QStringLiteral("Selbsttest Zeitstempeldienst");
  request.Organization = QStringLiteral("Erfundene Firma");
  // This is the extended key usage for time stamping, which a time-stamp authority's certificate
  // has to carry.
  request.ExtKeyUsage = {QStringLiteral("1.3.6.1.5.5.7.3.8")};
  const double now = FvDateTimeFromQt(QDateTime::currentDateTimeUtc());
  // The validity starts before the current time, so a stamp issued at once does not fall on its
  // boundary.
  request.NotBefore = now - 1;
  request.NotAfter = now + 365;
  // No issuer is passed and the signing key matches the public key being certified, which makes
  // the certificate self-signed.
  std::shared_ptr<const TpdfCertificate> tsaCert = PdfIssueCertificate(request, tsaKey.Pub, nullptr, tsaKey);
  FvWriteFileAtomic(T.OutFile(QStringLiteral("zeitstempeldienst.pem")), tsaCert->ToPem().toLatin1());
  // The handler captures certificate and key by value and so holds its own share for as long as
  // the server lives. A path it does not know gets an empty answer, which the client is expected
  // to see as error 404; two checks below depend on that.
  TfvLocalHttp server([tsaCert, tsaKey](const QString& APath, const QByteArray& ABody) -> QByteArray {
    if (APath == u"/hallo") return QByteArrayLiteral("Hallo vom Testserver");
    if (APath == u"/echo") return ABody;
    if (APath == u"/tsa")
      return PdfBuildTimeStampToken(ABody, tsaCert.get(), tsaKey, {}, FvDateTimeFromQt(QDateTime::currentDateTimeUtc()),
                                    TpdfBig::FromInt(4711));
    return {};
  });
  T.Log() << QStringLiteral("  lokaler Testserver: ") + server.Url(QString());

  const TpdfHttpFunc http = FvHttp();
  T.Check(bool(http), QStringLiteral("Abruffunktion vorhanden"));
  T.Check(http && QString::fromUtf8(http(server.Url(QStringLiteral("/hallo")), QString(), {})) == u"Hallo vom Testserver",
          QStringLiteral("GET über FvHttp"));
  // The length is given explicitly and the bytes are not text, so a conversion to a string on the
  // way would show in the echo.
  const QByteArray echo = http(server.Url(QStringLiteral("/echo")), QStringLiteral("application/x-folvane-test"),
                               QByteArray("\x01\x02\x03\xFA", 4));
  // The last byte 0xFA is 250 as an unsigned value, but -6 where char is signed; hence the cast
  // before the comparison.
  T.Check(echo.size() == 4 && echo.front() == 1 && uint8_t(echo.back()) == 250,
          QString::asprintf("POST über FvHttp, Antwort zurück (%d Bytes)", int(echo.size())));
  T.Check(server.LastContentType() == u"application/x-folvane-test",
          QStringLiteral("Inhaltstyp gesendet: ") + server.LastContentType());
  T.Check(Raises([&] { http(server.Url(QStringLiteral("/gibt-es-nicht")), QString(), {}); }, QStringLiteral("404")),
          QStringLiteral("HTTP-Fehler wird als Ausnahme gemeldet"));

  // The digital ID: a password-protected PKCS#12 file readable by its owner only, removed at
  // the end of the case.
  const QString idFile = T.OutFile(QStringLiteral("endtest-id.pfx"));
  TfvRemoveAtEnd removeId(idFile);
  {
    TfvPrivateFiles privateFiles;
    FvCreateDigitalId(QStringLiteral("Endtest Unterzeichner"), QStringLiteral("Erfundene Firma"),
                      QStringLiteral("endtest@example.org"), idFile, kIdPassword);
  }
  // Sets the mode explicitly to read and write for the owner, whatever mode the file was created
  // with.
  QFile::setPermissions(idFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  TpdfPkcs12 id;
  // Besides returning the signer, the call fills id with the key and certificates that the trust,
  // token and encryption steps use.
  const TpdfSigner s1 = FvFileSigner(idFile, kIdPassword, id);
  // A reference into id, not a copy: it is valid until FreeCertificates at the very end, and the
  // lambdas below capture it.
  const TpdfCertificate& cert = *id.Certificates.front();

  std::unique_ptr<TfvDocument> ds = T.LoadTestPdf(QStringLiteral("signatur-endtest.pdf"));
  const QByteArray signedBytes = FvSignDocument(*ds, s1, TpdfSignOptions::Default());
  FvWriteFileAtomic(T.OutFile(QStringLiteral("signatur-endtest.pdf")), signedBytes);
  // The verification reads the document object, so the signed bytes have to be loaded into it
  // first.
  ds->ReloadFrom(signedBytes, QString());
  std::vector<TpdfSignatureInfo> sigs = FvVerifySignatures(*ds, false);
  // A valid signature and a trusted signer are separate results. Here the first must hold without
  // the second, since nothing has declared the new certificate trusted yet.
  T.Check(sigs.size() == 1 && sigs[0].SignatureValid && !sigs[0].Trusted,
          QStringLiteral("signiert, Zertifikat noch nicht vertrauenswürdig"));

  // Fetches the set of anchors anew on each call, so the same test works before and after each
  // change of the store.
  auto trusted = [&cert] { return FvTrustedCertificates()->Contains(&cert); };
  const QString settings = SettingsDir();
  T.Check(SamePath(FvTrustedDir(), settings + QStringLiteral("/trusted")),
          QStringLiteral("Vertrauensordner: ") + FvTrustedDir());
  T.Check(!trusted(), QStringLiteral("vorher nicht unter den Vertrauensankern"));
  FvTrustCertificate(cert);
  // The expected file name is the first 16 characters of the SHA-256 fingerprint in lower case,
  // for example "0123456789abcdef.cer".
  const QString cer = QDir(FvTrustedDir()).filePath(cert.Fingerprint(haSha256).left(16).toLower() + QStringLiteral(".cer"));
  T.Check(QFile::exists(cer), QStringLiteral("Zertifikat im Vertrauensordner abgelegt"));
  T.Check(trusted(), QStringLiteral("danach Vertrauensanker"));
  // No reload in between: trusting a certificate must take effect on verification at once.
  sigs = FvVerifySignatures(*ds, false);
  T.Check(sigs.size() == 1 && sigs[0].Trusted, QStringLiteral("Signatur jetzt vertrauenswürdig"));
  // Deleting the file leaves the anchors in memory as they are; the certificate must drop out only
  // with FvReloadTrust.
  QFile::remove(cer);
  T.Check(trusted(), QStringLiteral("bis zum Neuladen zwischengespeichert"));
  FvReloadTrust();
  T.Check(!trusted(), QStringLiteral("FvReloadTrust liest die Ablage neu"));
  const QString eu = FvEuTrustListFile();
  T.Check(SamePath(eu, settings + QStringLiteral("/eutl.pem")), QStringLiteral("EU-Liste im Einstellungsordner: ") + eu);
  // The certificate's own file is already gone, so being an anchor after the reload can come only
  // from this list.
  FvWriteFileAtomic(eu, cert.ToPem().toLatin1());
  FvReloadTrust();
  T.Check(trusted(), QStringLiteral("Zertifikat aus der EU-Liste ist Vertrauensanker"));
  // Removed and reloaded, so the test certificate does not remain an anchor for what follows.
  QFile::remove(eu);
  FvReloadTrust();
  T.Check(!trusted(), QStringLiteral("ohne EU-Liste nicht mehr"));

  // The system store is a PKCS#11 token: the case makes its own, holding the digital ID.
  QString tokenError;
  // Uses the same folder as the call at the start, so the token prepared there is filled and no
  // second one is created.
  const bool token = MakeToken(T.OutFile(QStringLiteral("softhsm")), id, tokenError);
  T.Check(token, QStringLiteral("eigenes Token mit der ID angelegt (softhsm2): ") + tokenError);
  TfvStoreId storeId;
  storeId.Certificate = cert.Clone();
  const QString caption = storeId.Caption();
  T.Check(caption.startsWith(QLatin1String("Endtest Unterzeichner")) &&
              caption.contains(FvDateOf(cert.NotAfter()).toString(QStringLiteral("dd.MM.yyyy"))),
          QStringLiteral("Anzeige der ID: ") + caption);
  // Passed to each store signer below. It is declared before s2 and is therefore destroyed after
  // it.
  std::vector<TfvCertRef> keep;
  // The token's PIN comes from the case; the window's prompt is back when the case ends.
  struct TfvPinPromptBack {
    ~TfvPinPromptBack() { FvInstallTokenPinPrompt(); }
  } pinPromptBack;
  // A wrong PIN is refused with the store's message and never shows up in it.
  FvSetPinCallback([](const QString&) { return QStringLiteral("000000"); });
  QString wrongPin;
  try {
    // Creating the signer and signing are both inside the try, so it does not matter which of them
    // asks for the PIN. The 32 bytes are the length of a SHA-256 digest.
    FvStoreSigner(storeId, keep).Sign(haSha256, QByteArray(32, '\x5A'));
  } catch (const Exception& e) {
    wrongPin = e.Message();
  }
  // An empty text would mean that signing went through, so it fails the check as well.
  T.Check(!wrongPin.isEmpty() && !wrongPin.contains(QLatin1String("000000")),
          QStringLiteral("falsche PIN: Meldung des Speichers: ") + wrongPin);
  // Only the case's own token gets the PIN; for any other label the callback returns an empty
  // string.
  FvSetPinCallback([](const QString& ALabel) { return ALabel == kTokenLabel ? kTokenPin : QString(); });
  const TpdfSigner s2 = FvStoreSigner(storeId, keep);
  T.Check(s2.Certificate && s2.Certificate->SameAs(&cert), QStringLiteral("Unterzeichner mit dem Zertifikat der ID"));
  const bool found = std::ranges::any_of(FvStoreIds(), [&cert](const TfvStoreId& AId) {
    return AId.Certificate && AId.Certificate->SameAs(&cert);
  });
  T.Check(found, QStringLiteral("ID im Speicher (Token) gefunden"));
  // A failure on the token becomes a failed check here, so the encryption, LTV and time-stamp
  // steps still run.
  try {
    std::unique_ptr<TfvDocument> tokenDoc = T.LoadTestPdf(QStringLiteral("signatur-token.pdf"));
    const QByteArray tokenSigned = FvSignDocument(*tokenDoc, s2, TpdfSignOptions::Default());
    FvWriteFileAtomic(T.OutFile(QStringLiteral("signatur-token.pdf")), tokenSigned);
    tokenDoc->ReloadFrom(tokenSigned, QString());
    const std::vector<TpdfSignatureInfo> tokenSigs = FvVerifySignatures(*tokenDoc, false);
    T.Check(tokenSigs.size() == 1 && tokenSigs[0].SignatureValid, QStringLiteral("mit dem Schlüssel im Token signiert"));
  } catch (const Exception& e) {
    T.Check(false, QStringLiteral("mit dem Schlüssel im Token signiert: ") + e.Message());
  }
  // A certificate that is in no store yields a signer that cannot sign.
  TfvStoreId absent;
  // The authority's private key was never imported into the token, so its certificate serves as
  // one without a key in the store.
  absent.Certificate = tsaCert->Clone();
  T.Check(Raises([&] { FvStoreSigner(absent, keep).Sign(haSha256, QByteArray(32, '\x5A')); },
                 QStringLiteral("nicht mehr im Speicher")),
          QStringLiteral("ID nicht im Speicher: kein Signieren"));

  FvRegisterStoreDecryptors();
  // Both files below are opened after the double registration, so a second call that disturbed
  // decryption would show there.
  FvRegisterStoreDecryptors();
  // Without a matching ID in the store the file stays closed; an ID on the token opens it.
  const QByteArray forAuthority = FvEncryptForRecipients(*ds, {tsaCert.get()}, {ppPrint});
  bool closed = false;
  try {
    const auto opened = TpdfDocument::LoadFromBytes(forAuthority);
  } catch (const EpdfCertificateRequired&) {
    closed = true;
  }
  T.Check(closed, QStringLiteral("ohne passende ID im Speicher bleibt die Datei verschlossen"));
  const QByteArray forId = FvEncryptForRecipients(*ds, {&cert}, {ppPrint});
  FvWriteFileAtomic(T.OutFile(QStringLiteral("signatur-verschluesselt.pdf")), forId);
  // Without the token the matching key is not in the store and the file could not be expected to
  // open, so the check is skipped.
  if (token)
    T.Check(!Raises([&] { const auto opened = TpdfDocument::LoadFromBytes(forId); }),
            QStringLiteral("mit der ID im Speicher (Token) öffnet die Datei"));

  // The validation data goes into a document that is already signed. The digest is checked again
  // afterwards because changing bytes covered by the signature would break it.
  const QByteArray ltv = FvAddLtv(*ds);
  ds->ReloadFrom(ltv, QString());
  FvWriteFileAtomic(T.OutFile(QStringLiteral("signatur-ltv.pdf")), ltv);
  T.Check(ds->Pdf()->Catalog()->Has(u"DSS"), QStringLiteral("DSS im Dokument"));
  sigs = FvVerifySignatures(*ds, false);
  T.Check(sigs.size() == 1 && sigs[0].DigestValid && sigs[0].SignatureValid,
          QStringLiteral("Signatur nach LTV weiter gültig"));

  // The counter is read just before the call, so the check below shows that stamping took exactly
  // one request.
  const int r = server.Requests();
  const QByteArray stamped = FvAddDocTimestamp(*ds, server.Url(QStringLiteral("/tsa")));
  T.Check(server.Requests() == r + 1 && server.LastPath() == u"/tsa" &&
              server.LastContentType() == u"application/timestamp-query",
          QStringLiteral("Zeitstempel beim Dienst angefragt"));
  ds->ReloadFrom(stamped, QString());
  FvWriteFileAtomic(T.OutFile(QStringLiteral("signatur-zeitstempel.pdf")), stamped);
  sigs = FvVerifySignatures(*ds, false);
  const bool stampOk = std::ranges::any_of(
      sigs, [](const TpdfSignatureInfo& S) { return S.IsDocTimestamp && S.DigestValid && S.SignatureValid; });
  // Two entries are expected: the signature from the start and the document time stamp, which is
  // stored as a signature of its own.
  T.Check(sigs.size() == 2 && stampOk, QString::asprintf("Dokument-Zeitstempel gültig (%d Signaturen)", int(sigs.size())));
  // The server answers this path with nothing, and that must surface as an exception instead of a
  // document without a valid stamp.
  T.Check(Raises([&] { FvAddDocTimestamp(*ds, server.Url(QStringLiteral("/kein-dienst"))); }),
          QStringLiteral("fehlender Zeitstempeldienst wird gemeldet"));
  // Comes last because cert refers into id, and the trust and store checks above use it.
  id.FreeCertificates();
}
