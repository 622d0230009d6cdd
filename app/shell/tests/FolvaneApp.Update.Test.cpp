// Update offers: a manifest signed with an openssl key (its DER signature turned into raw r‖s
// here) verifies; each refusal comes with its message in its order; an older or equal version
// is never shown; the installer's parameters and its refusals on this platform.
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Update.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"
#include "app/shell/tests/services/FakeService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The configuration in SetUp and the offers below use the same three values; a refusal case
// changes one side so that they no longer agree.
const QString kKeyId = QStringLiteral("folvane-release-2026q4");
const QString kGuid = QStringLiteral("6c1f0e3a-2b4d-4e5f-9a8b-7c6d5e4f3a2b");
const QString kHost = QStringLiteral("updates.folvane.test");

// Raw r‖s (32 bytes each) of an openssl DER signature.
QByteArray RawOfDer(const QByteArray& ADer)
{
  QByteArray raw;
  // Skips the tag and a single length byte. That is enough here: two INTEGERs of at most 33 bytes
  // with 2 bytes of head each make 70, and DER needs a longer length form from 128 on.
  int pos = 2;  // SEQUENCE, short length
  for (int i = 0; i < 2; ++i) {
    // pos stands on the tag of an INTEGER, with its length one byte on and its value two bytes on.
    // Moving by 2 + len therefore lands on the tag of the second one.
    const int len = uchar(ADer[pos + 1]);
    // DER puts a zero byte before a value whose top bit is set and leaves out needless leading
    // zeros. A value of 33 bytes loses its first byte here and one of 31 gets a zero in front, so
    // both end up with 32.
    QByteArray v = ADer.mid(pos + 2, len);
    while (v.size() > 32 && v[0] == '\0') v.remove(0, 1);
    raw += QByteArray(32 - v.size(), '\0') + v;
    pos += 2 + len;
  }
  return raw;
}

// Holds a fresh signing key and builds offers that pass the checks as they stand. Tests start from
// such an offer and spoil one thing, so a refusal can be traced to that change.
class FolvaneUpdate : public testing::Test {
public:
  // Runs once for this suite and once more for FolvaneUpdateOffer, which inherits it. Folder, key
  // file and public point are replaced together, so signatures keep matching the configured key.
  static void SetUpTestSuite()
  {
    GDir = FvTestTempDir();
    GKey = GDir + "/release.pem";
    EXPECT_EQ(FvTestRunTool("openssl", {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", GKey}).ExitCode, 0);
    const TFvToolResult text = FvTestRunTool("openssl", {"ec", "-in", GKey, "-text", "-noout"});
    // The public point as printed: "pub:" then 04‖X‖Y in hex with colons.
    const QString out = QString::fromLatin1(text.Stdout);
    // Takes what follows "pub:" up to the curve name after "ASN1" and removes colons, blanks and
    // line ends, which leaves one run of hex digits.
    const QString pub = out.section("pub:", 1).section("ASN1", 0, 0).remove(u':').remove(u' ').remove(u'\n');
    // Drops the 04 that marks an uncompressed point. X and Y remain, 2 x 32 bytes or 128 hex
    // digits, which is the form ReleaseKey is given in.
    GPoint = pub.mid(2);
    EXPECT_EQ(GPoint.size(), 128) << out.toStdString();
  }

  void SetUp() override
  {
    TfvMakerConfig config;
    config.ReleaseKeyId = kKeyId;
    config.ReleaseKey = GPoint;
    config.ApplicationGuid = kGuid;
    config.UpdateHost = kHost;
    FvSetMakerConfig(config);
  }
  // The configuration is process-wide; resetting it keeps this key and host out of the other tests
  // in the binary.
  void TearDown() override { FvSetMakerConfig(TfvMakerConfig{}); }

  static QString SignRaw(const QString& AText)
  {
    const QString file = GDir + "/manifest.json";
    // openssl signs the bytes of a file, so the text is written out as UTF-8 first. A changed
    // blank or line end would already give another digest.
    FvTestWriteFile(file, AText.toUtf8());
    const TFvToolResult r = FvTestRunTool("openssl", {"dgst", "-sha256", "-sign", GKey, file});
    EXPECT_EQ(r.ExitCode, 0);
    // openssl puts out DER, but an offer carries the base64 form of the bare 64 bytes.
    return QString::fromLatin1(RawOfDer(r.Stdout).toBase64());
  }

  // An offer of a setup file of AFileSize bytes with digest AChecksum (hex), signed.
  static TOmbRegUpdateInfo Offer(const QString& AVersion = QStringLiteral("2.0.0.1"), int64_t AFileSize = 123456,
                                 const QString& AChecksum = QString(64, u'a'))
  {
    // The fields and the manifest get the same values, because a difference between them is
    // refused. A test that needs another version, size or digest passes it as an argument, so that
    // it is signed as well.
    TOmbRegUpdateInfo i;
    i.UpdateAvailable = true;
    i.LatestVersion = AVersion;
    i.ReleaseChannel = "stable";
    i.DownloadPageUrl = "https://" + kHost + "/folvane/Folvane-Setup.exe";
    i.ChecksumSha256 = AChecksum;
    i.SignatureAlgorithm = "ecdsa-p256-sha256";
    i.SigningKeyId = kKeyId;
    i.ArtifactType = "setup";
    i.PlatformOs = "windows";
    i.CpuArch = "x64";
    i.FileName = "Folvane-Setup.exe";
    i.FileSize = AFileSize;
    TFvJsonValue m = TFvJsonValue::Object();
    m.Add("schema_version", TFvJsonValue::Number(int64_t(2)));
    m.Add("application_guid", TFvJsonValue::String(kGuid));
    m.Add("version", TFvJsonValue::String(AVersion));
    m.Add("release_channel", TFvJsonValue::String("stable"));
    m.Add("artifact_type", TFvJsonValue::String("setup"));
    m.Add("platform_os", TFvJsonValue::String("windows"));
    m.Add("cpu_arch", TFvJsonValue::String("x64"));
    m.Add("file_name", TFvJsonValue::String(i.FileName));
    m.Add("file_size_bytes", TFvJsonValue::Number(AFileSize));
    m.Add("checksum_sha256", TFvJsonValue::String(i.ChecksumSha256));
    m.Add("signature_algorithm", TFvJsonValue::String(i.SignatureAlgorithm));
    m.Add("signing_key_id", TFvJsonValue::String(kKeyId));
    i.UpdateManifestText = QString::fromUtf8(FvJsonWrite(m, {2, false}));
    // The text is written once and signed exactly as it goes into the offer; writing the JSON a
    // second time in another layout would no longer fit the signature.
    i.UpdateManifestSignature = SignRaw(i.UpdateManifestText);
    return i;
  }

  static inline QString GDir, GKey, GPoint;
};

TEST_F(FolvaneUpdate, AnOpensslSignedManifestVerifiesAsRawRAndS)
{
  const TOmbRegUpdateInfo offer = Offer();
  EXPECT_TRUE(TfvUpdateInstaller::VerifyManifestSignature(offer.UpdateManifestText, offer.UpdateManifestSignature));
  // Blanks and line ends around the base64 text are accepted.
  EXPECT_TRUE(TfvUpdateInstaller::VerifyManifestSignature(offer.UpdateManifestText, "  " + offer.UpdateManifestSignature + "\n"));
  QString changed = offer.UpdateManifestText;
  changed.replace("2.0.0.1", "2.0.0.2");
  EXPECT_FALSE(TfvUpdateInstaller::VerifyManifestSignature(changed, offer.UpdateManifestSignature));
  const QByteArray raw = QByteArray::fromBase64(offer.UpdateManifestSignature.toLatin1());
  // The signature must be exactly 64 bytes long: 65 are refused although the first 64 are valid,
  // and so are 63.
  EXPECT_FALSE(TfvUpdateInstaller::VerifyManifestSignature(offer.UpdateManifestText, (raw + 'x').toBase64()));
  EXPECT_FALSE(TfvUpdateInstaller::VerifyManifestSignature(offer.UpdateManifestText, raw.left(63).toBase64()));
  QString error;
  EXPECT_TRUE(FvUpdateOfferShowable(offer, error)) << error.toStdString();
  // Here the package manager installs: the installer's own validation stops at its platform check.
  EXPECT_FALSE(TfvUpdateInstaller::ValidateUpdateInfo(offer, error));
  EXPECT_EQ(error, "Die automatische Installation ist nur unter Windows und macOS verfügbar.");
  EXPECT_FALSE(FvUpdateCanInstall());
}

// Change spoils an offer that is otherwise accepted. Message is the complete text expected, and an
// empty one means that the offer stays acceptable.
struct TOfferCase {
  const char* Name;
  std::function<void(TOmbRegUpdateInfo&)> Change;
  const char* Message;
};

class FolvaneUpdateOffer : public FolvaneUpdate, public testing::WithParamInterface<TOfferCase> {};

TEST_P(FolvaneUpdateOffer, IsRefusedWithItsMessage)
{
  TOmbRegUpdateInfo offer = Offer();
  GetParam().Change(offer);
  QString error;
  // Acceptance and an empty message belong together, so a refusal without a reason fails just like
  // an accepted offer that leaves a message.
  EXPECT_EQ(FvUpdateOfferShowable(offer, error), QString::fromUtf8(GetParam().Message).isEmpty());
  EXPECT_EQ(error.toStdString(), std::string(GetParam().Message));
}

// Several rows change a field that the manifest holds too and still expect a more specific message
// than the one about differing metadata, so the table also fixes the order of the checks. The size
// in "TooLarge" is one byte above 512 MiB. Rows for older versions sign a whole new offer, so that
// the version is the one thing wrong; this happens inside the lambda because the key does not
// exist before the suite starts.
const TOfferCase kOfferCases[] = {
  {"Sound", [](TOmbRegUpdateInfo&) {}, ""},
  {"UpperCaseChecksum", [](TOmbRegUpdateInfo& i) { i.ChecksumSha256 = i.ChecksumSha256.toUpper(); }, ""},
  {"NotAvailable", [](TOmbRegUpdateInfo& i) { i.UpdateAvailable = false; }, "Die Updateinformation enthält keine neue Version."},
  {"NotWindows", [](TOmbRegUpdateInfo& i) { i.PlatformOs = "linux"; }, "Das angebotene Update ist kein Windows-Setup."},
  {"Arm", [](TOmbRegUpdateInfo& i) { i.CpuArch = "arm64"; },
   "Das angebotene Setup passt nicht zur Architektur dieser Folvane-Installation."},
  {"FolderPart", [](TOmbRegUpdateInfo& i) { i.FileName = "x/Folvane-Setup.exe"; }, "Der Dateiname des Updates ist ungültig."},
  {"Msi", [](TOmbRegUpdateInfo& i) { i.FileName = "Folvane-Setup.msi"; }, "Der Dateiname des Updates ist ungültig."},
  {"TooLarge", [](TOmbRegUpdateInfo& i) { i.FileSize = 536870913; }, "Die gemeldete Größe des Updates ist ungültig."},
  {"Checksum63", [](TOmbRegUpdateInfo& i) { i.ChecksumSha256.chop(1); }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
  {"ForeignKeyId", [](TOmbRegUpdateInfo& i) { i.SigningKeyId = "fremd-release-2026q4"; },
   "Das Update wurde nicht mit dem Folvane-Freigabeschlüssel signiert."},
  {"AnotherHost", [](TOmbRegUpdateInfo& i) { i.DownloadPageUrl = "https://evil.test/Folvane-Setup.exe"; },
   "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
  {"Http", [](TOmbRegUpdateInfo& i) { i.DownloadPageUrl.replace("https:", "http:"); },
   "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
  {"Port8443", [](TOmbRegUpdateInfo& i) { i.DownloadPageUrl.replace(kHost, kHost + ":8443"); },
   "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
  {"UserName", [](TOmbRegUpdateInfo& i) { i.DownloadPageUrl.replace("https://", "https://anna@"); },
   "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
  {"Fragment", [](TOmbRegUpdateInfo& i) { i.DownloadPageUrl += "#neu"; },
   "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
  {"ManifestNoObject", [](TOmbRegUpdateInfo& i) { i.UpdateManifestText = "[]"; }, "Das signierte Update-Manifest ist ungültig."},
  {"ManifestOfOneMegabyte", [](TOmbRegUpdateInfo& i) { i.UpdateManifestText += QString(1 << 20, u' ') + "x"; },
   "Das signierte Update-Manifest ist ungültig."},
  {"VersionDiffers", [](TOmbRegUpdateInfo& i) { i.LatestVersion = "2.0.0.2"; },
   "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
  {"OneCharacterChanged", [](TOmbRegUpdateInfo& i) { i.UpdateManifestText.replace("\"stable\"", "\"Stable\""); },
   "Die Signatur des Update-Manifests ist ungültig."},
  {"OlderVersion", [](TOmbRegUpdateInfo& i) { i = FolvaneUpdate::Offer("1.1.0.99"); }, "Die Updateinformation enthält keine neue Version."},
  {"RunningVersion", [](TOmbRegUpdateInfo& i) { i = FolvaneUpdate::Offer(QString::fromLatin1(kFvProductVersion)); },
   "Die Updateinformation enthält keine neue Version."},
};

INSTANTIATE_TEST_SUITE_P(Rows, FolvaneUpdateOffer, testing::ValuesIn(kOfferCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FolvaneUpdate, InstallerParametersAndRefusals)
{
  // The parameters depend on where the program lies: a path below this folder gives /CURRENTUSER,
  // while "/opt/folvane/folvane" gives /ALLUSERS. The test sets the variable itself because it
  // belongs to Windows.
  qputenv("LOCALAPPDATA", QFile::encodeName(GDir + "/Local"));
  const QString perUser = TfvUpdateInstaller::BuildInstallerParameters(GDir + "/Local/Programs/Folvane/Folvane.exe");
  // The beginning alone is compared, and what follows /FOLVANEPID= is left open.
  EXPECT_TRUE(perUser.startsWith("/CURRENTUSER /DIR=\"" + GDir + "/Local/Programs/Folvane\" /SILENT /SP- /SUPPRESSMSGBOXES "
                                 "/NORESTART /CLOSEAPPLICATIONS /FOLVANEUPDATE=1 /FOLVANEPID="))
      << perUser.toStdString();
  EXPECT_TRUE(TfvUpdateInstaller::BuildInstallerParameters("/opt/folvane/folvane").startsWith("/ALLUSERS "));
  // A quotation mark in the path would end the quoted /DIR value early, so such a folder is
  // refused with an exception instead of being passed on.
  EXPECT_THROW(TfvUpdateInstaller::BuildInstallerParameters("/opt/a\"b/folvane"), Exception);
  qunsetenv("LOCALAPPDATA");
  QString error;
  EXPECT_FALSE(TfvUpdateInstaller::LaunchInstaller(GDir + "/fehlt.exe", "/opt/folvane/folvane", error));
  EXPECT_EQ(error, "Das geprüfte Update-Setup wurde nicht gefunden.");
  QString setup;
  // Both callbacks are empty. The call ends at the platform check, before there is a file to name
  // or a part file to leave behind.
  TfvUpdateInstaller installer({}, {});
  EXPECT_FALSE(installer.DownloadAndVerify(Offer(), setup, error));
  EXPECT_EQ(error, "Die automatische Installation ist nur unter Windows und macOS verfügbar.");
  EXPECT_TRUE(setup.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(TfvUpdateInstaller::UpdatesFolder() + "/Folvane-Setup.exe.part"));
}

// A setup file as small as the format check allows: the MZ head pointing at a PE head for
// i386, which is what setup programs are built for.
QByteArray SetupFile()
{
  QByteArray file(512, '\x5a');
  file.replace(0, 2, "MZ");
  // The four bytes at offset 60 give the position of the PE head in little-endian order, here 0x80
  // or 128. The length is passed because the literal contains zero bytes, at which the array would
  // otherwise end.
  file.replace(60, 4, QByteArray("\x80\0\0\0", 4));
  // The head is "PE" with two zero bytes, followed by the machine number: 4C 01 read as
  // little-endian is 0x014C, the value for i386.
  file.replace(0x80, 6, QByteArray("PE\0\0\x4C\x01", 6));
  return file;
}

QString Sha256Hex(const QByteArray& AData)
{
  return QString::fromLatin1(QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex());
}

// One answer for the service's script. The file travels as base64 because a JSON string cannot
// carry arbitrary bytes.
QByteArray Raw(const QByteArray& AData) { return R"({"raw_base64":")" + AData.toBase64() + "\"}"; }

// The setup download against the fake service. The installer sees the update host on port
// 443; each hop is carried to the service on 127.0.0.1 and its redirect target carried back,
// so every address check runs on the addresses an offer names.
TEST_F(FolvaneUpdate, DownloadKeepsOnlyAVerifiedSetup)
{
  TFakeService service;
  const int port = QUrl(service.Url()).port();
  QStringList hops;
  FvUpdateSetFetchHop([&](const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions) {
    // The address is noted as the installer asked for it, before host and port are exchanged, so
    // the rows can compare both the number and the last of the requests.
    hops << AUrl;
    QUrl url(AUrl);
    EXPECT_EQ(url.host(), kHost) << "fetched off the update host: " << AUrl.toStdString();
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    TfvHttpDownloadResult r = FvHttpDownload(url.toString(), ATarget, AOptions);
    QUrl target(r.Location);
    // Just a target on the service itself is carried back to the update host, where port -1 means
    // that none is named. A redirect to another server has to reach the installer unchanged, or
    // the rows that expect its refusal would prove nothing.
    if (target.host() == u"127.0.0.1" && target.port() == port) {
      target.setHost(kHost);
      target.setPort(-1);
      r.Location = target.toString();
    }
    return r;
  });
  // The destructor takes the hop function out again even when an ASSERT leaves the test early.
  // That matters because the function refers to local variables of this test.
  struct TResetHop {
    ~TResetHop() { FvUpdateSetFetchHop({}); }
  } resetHop;
  const QString temp = FvTestTempDir();
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp));
  struct TResetTemp {
    QByteArray Old;
    ~TResetTemp()
    {
      // qgetenv answers an empty array for a variable that is not set, so in that case it is
      // removed rather than set to nothing.
      if (Old.isEmpty()) qunsetenv("TMPDIR");
      else qputenv("TMPDIR", Old);
    }
  } resetTemp{oldTemp};
  // The loop below plants and overwrites files in the updates folder, so the test goes no further
  // unless that folder lies in the temporary one.
  ASSERT_TRUE(TfvUpdateInstaller::UpdatesFolder().startsWith(temp + u'/'));

  const QByteArray setup = SetupFile();
  QByteArray changed = setup;
  // Offset 300 lies behind both heads and the length stays 512, so size and format are still right
  // and the digest alone can tell the difference.
  changed[300] = 'X';
  const QByteArray text(512, 'x');
  QByteArray noPe = setup;
  // "NE" replaces the mark at the place the MZ head points to, so a check that looked no further
  // than "MZ" would accept this file.
  noPe.replace(0x80, 2, "NE");
  // Each row asks its own address, "/folvane/<row>": the service takes its answers in turn by
  // the last part of the path, across rows.
  const auto redirects = [&](const char* ARow, int ACount) {
    // Each redirect leads back to the row's own address, and the service moves on to its next
    // answer. With a count of 3 these are 301, 302 and 307 and then the file, which makes four
    // requests.
    QByteArray answers;
    const char* statuses[] = {"301", "302", "307", "308"};
    for (int i = 0; i < ACount; ++i)
      answers += R"({"redirect":"https://)" + kHost.toLatin1() + "/folvane/" + ARow + R"(","status":)" + statuses[i % 4] + "},";
    return answers + Raw(setup);
  };
  struct TRow {
    const char* Name;
    QByteArray Announced;  // the file the signed offer describes
    QByteArray Answers;    // the service's answers to the row's address, in turn
    int Hops;
    const char* Error;     // empty: accepted
    bool Cancel = false;
    QByteArray More = {};        // answers to further addresses, as members of the script
    const char* LastHop = nullptr;  // path of the last address asked; none: the row's own
  };
  // "PlainText" and "MzWithoutPe" announce their own size and digest, so the format check is the
  // one left to refuse them. "FourRedirects" ends after four requests because the fourth redirect
  // is no longer followed. The rows with a forbidden target expect a single hop: the new address
  // must be refused before it is asked.
  const TRow rows[] = {
      {"Sound", setup, Raw(setup), 1, ""},
      {"OneByteMore", setup, Raw(setup + "Z"), 1, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."},
      {"OneByteLess", setup, Raw(setup.chopped(1)), 1, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."},
      {"OneByteChanged", setup, Raw(changed), 1, "Die SHA-256-Prüfsumme des Downloads ist ungültig."},
      {"PlainText", text, Raw(text), 1, "Die heruntergeladene Datei ist kein gültiges Windows-Setup."},
      {"MzWithoutPe", noPe, Raw(noPe), 1, "Die heruntergeladene Datei ist kein gültiges Windows-Setup."},
      {"NotFound", setup, R"({"raw_base64":"","status":404})", 1, "Der Update-Server antwortete mit HTTP 404."},
      {"RedirectOnTheSameHost", setup, R"({"redirect":"/spiegel/Folvane-Setup-2.exe","status":302})", 2, "", false,
       R"("Folvane-Setup-2.exe":[)" + Raw(setup) + "]", "/spiegel/Folvane-Setup-2.exe"},
      {"ThreeRedirects", setup, redirects("ThreeRedirects", 3), 4, ""},
      {"FourRedirects", setup, redirects("FourRedirects", 4), 4, "Der Update-Download enthält zu viele Weiterleitungen."},
      {"RedirectToAnotherHost", setup, R"({"redirect":"https://anderer-server.test/Folvane-Setup.exe","status":302})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
      {"RedirectToAnotherPort", setup,
       R"({"redirect":"https://)" + kHost.toLatin1() + R"(:8443/Folvane-Setup.exe","status":307})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
      {"RedirectToHttp", setup, R"({"redirect":"http://)" + kHost.toLatin1() + R"(/Folvane-Setup.exe","status":301})", 1,
       "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."},
      {"Cancelled", setup, Raw(setup), 1, "Der Update-Download wurde abgebrochen.", true},
  };
  // The place where a verified setup ends up. The loop puts "alt" here before each attempt, so the
  // content afterwards shows whether the file was replaced.
  const QString kept = TfvUpdateInstaller::UpdatesFolder() + "/Folvane-Setup.exe";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    hops.clear();
    service.Script("{\"" + QByteArray(row.Name) + "\":[" + row.Answers + "]" + (row.More.isEmpty() ? "" : "," + row.More) +
                   "}");
    // A part file left by an earlier attempt never survives, and a setup kept from earlier is
    // replaced only by a verified one.
    ASSERT_TRUE(QDir().mkpath(TfvUpdateInstaller::UpdatesFolder()));
    FvTestWriteFile(kept + ".part", "alt");
    FvTestWriteFile(kept, "alt");
    int64_t received = -1, total = -1;
    TfvUpdateInstaller installer([&](int64_t AReceived, int64_t ATotal) { received = AReceived, total = ATotal; },
                                 [&] { return row.Cancel; });
    QString file, error;
    // Size and digest go through Offer and are therefore signed. They describe the announced file,
    // which in some rows differs from what the service sends.
    TOmbRegUpdateInfo offer = Offer("2.0.0.1", row.Announced.size(), Sha256Hex(row.Announced));
    // The address is no member of the manifest, so setting it after signing leaves the signature
    // valid.
    offer.DownloadPageUrl = "https://" + kHost + "/folvane/" + row.Name;
    // The last argument lets the download run on this platform; without it the same call stops at
    // the platform check, as the test of the installer parameters shows.
    const bool ok = installer.DownloadAndVerify(offer, file, error, true);
    EXPECT_EQ(error.toStdString(), std::string(row.Error));
    EXPECT_EQ(ok, *row.Error == 0);
    EXPECT_EQ(hops.size(), row.Hops) << hops.join(u' ').toStdString();
    // For an empty list value() answers an empty string, so a row without any request fails here
    // instead of reading outside the list.
    EXPECT_EQ(hops.value(hops.size() - 1),
              "https://" + kHost + (row.LastHop ? QString::fromLatin1(row.LastHop) : "/folvane/" + QString::fromLatin1(row.Name)));
    EXPECT_FALSE(QFileInfo::exists(kept + ".part"));
    if (ok) {
      EXPECT_EQ(file, kept);
      EXPECT_EQ(FvTestReadFile(kept), setup);
      // The last progress report must give the full size, both as received and as total.
      EXPECT_EQ(received, setup.size());
      EXPECT_EQ(total, setup.size());
    } else {
      EXPECT_TRUE(file.isEmpty());
      EXPECT_EQ(FvTestReadFile(kept), "alt");
    }
  }
}

// A check is due when none was made or the last is a day back; the clock is the caller's.
TEST_F(FolvaneUpdate, CheckIsDueOnceADay)
{
  const QString saved = FvSettings().GetString("update.geprueft", QString());
  struct TRestore {
    QString Saved;
    // The time of the last check lies in the process-wide settings, so the value found at the
    // start is put back when the test ends.
    ~TRestore() { FvSettings().SetString("update.geprueft", Saved); }
  } restore{saved};
  // This is half an hour after Central Europe changes to summer time, at 01:00 UTC on the last
  // Sunday of March. A day therefore has to be counted as 24 elapsed hours and not by local clock
  // time.
  const QDateTime now = QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
  struct TRow {
    const char* Name;
    QString Last;
    bool Due;
  };
  // The limit itself counts as due: 86399 seconds back is too early, 86400 is enough. A text that
  // is no time is treated as if no check had been made.
  const TRow rows[] = {
      {"NeverChecked", QString(), true},
      {"Unreadable", "gestern", true},
      {"23HoursAgo", now.addSecs(-23 * 3600).toString(Qt::ISODateWithMs), false},
      {"JustUnderADay", now.addSecs(-24 * 3600 + 1).toString(Qt::ISODateWithMs), false},
      {"ADayAgo", now.addSecs(-24 * 3600).toString(Qt::ISODateWithMs), true},
      {"25HoursAgo", now.addSecs(-25 * 3600).toString(Qt::ISODateWithMs), true},
  };
  for (const TRow& row : rows) {
    FvSettings().SetString("update.geprueft", row.Last);
    EXPECT_EQ(FvUpdateCheckDue(now), row.Due) << row.Name;
  }
}

TEST_F(FolvaneUpdate, WithoutConfigurationNoOfferIsShown)
{
  FvSetMakerConfig(TfvMakerConfig{});
  QString error;
  EXPECT_FALSE(FvUpdateFetchOffer(error).has_value());
  EXPECT_EQ(error, "Dienst nicht eingerichtet");
  // The offer is still properly signed, but the configuration no longer names a key, and that is
  // reported before the missing host.
  EXPECT_FALSE(FvUpdateOfferShowable(Offer(), error));
  EXPECT_EQ(error, "Das Update wurde nicht mit dem Folvane-Freigabeschlüssel signiert.");
}

// The offer as the update service sends it (member names in snake case).
QByteArray OfferJson(const TOmbRegUpdateInfo& AInfo)
{
  // Title and notes are added here because Offer does not fill them. The size is called
  // "file_size" in this answer but "file_size_bytes" in the signed manifest.
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("update_available", TFvJsonValue::Bool(AInfo.UpdateAvailable));
  o.Add("latest_version", TFvJsonValue::String(AInfo.LatestVersion));
  o.Add("release_channel", TFvJsonValue::String(AInfo.ReleaseChannel));
  o.Add("title", TFvJsonValue::String("Folvane " + AInfo.LatestVersion));
  o.Add("release_notes", TFvJsonValue::String("Neu: alles"));
  o.Add("download_page_url", TFvJsonValue::String(AInfo.DownloadPageUrl));
  o.Add("checksum_sha256", TFvJsonValue::String(AInfo.ChecksumSha256));
  o.Add("signature_algorithm", TFvJsonValue::String(AInfo.SignatureAlgorithm));
  o.Add("signing_key_id", TFvJsonValue::String(AInfo.SigningKeyId));
  o.Add("update_manifest_signature", TFvJsonValue::String(AInfo.UpdateManifestSignature));
  o.Add("update_manifest_text", TFvJsonValue::String(AInfo.UpdateManifestText));
  o.Add("artifact_type", TFvJsonValue::String(AInfo.ArtifactType));
  o.Add("platform_os", TFvJsonValue::String(AInfo.PlatformOs));
  o.Add("cpu_arch", TFvJsonValue::String(AInfo.CpuArch));
  o.Add("file_name", TFvJsonValue::String(AInfo.FileName));
  o.Add("file_size", TFvJsonValue::Number(AInfo.FileSize));
  return FvJsonWrite(o);
}

// Offers arrive through the update service: one that passes every check is shown, each other
// answer gives its message and no offer; the request names product, version and language.
TEST_F(FolvaneUpdate, OffersFromTheServiceAreCheckedBeforeShowingOracle)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  // Starts from the configuration made in SetUp and adds the service address. Key, host and
  // application must stay, or the first row would be refused as well.
  TfvMakerConfig config = FvMakerConfig();
  config.UpdateServiceUrl = service.Url();
  FvSetMakerConfig(config);
  struct TRow {
    const char* Name;
    QByteArray Answer;  // the script's "offer" answer
    const char* Error;  // empty: the offer is shown
  };
  TOmbRegUpdateInfo tampered = Offer("9.0.0.1");
  // Text and field are changed alike, so they still agree with each other and the signature is
  // what gives the change away.
  tampered.UpdateManifestText.replace("9.0.0.1", "9.0.0.2");
  tampered.LatestVersion = "9.0.0.2";
  TOmbRegUpdateInfo foreign = Offer("9.0.0.1");
  // The manifest is left alone and its signature stays valid, so this row reaches the check of the
  // download address.
  foreign.DownloadPageUrl = "https://anderer-server.test/folvane/Folvane-Setup.exe";
  const TRow rows[] = {
      {"Newer", R"({"result":)" + OfferJson(Offer("9.0.0.1")) + "}", ""},
      {"SameAsRunning", R"({"result":)" + OfferJson(Offer(QString::fromLatin1(kFvProductVersion))) + "}",
       "Die Updateinformation enthält keine neue Version."},
      {"ChangedManifest", R"({"result":)" + OfferJson(tampered) + "}", "Die Signatur des Update-Manifests ist ungültig."},
      {"ForeignHost", R"({"result":)" + OfferJson(foreign) + "}",
       "Der Update-Download stammt nicht vom freigegebenen Update-Server."},
      {"ServiceError", R"({"error":{"code":"server.busy","message":"später wieder"}})", "später wieder"},
  };
  for (const TRow& row : rows) {
    // The script is replaced for each row and holds one answer, so a row cannot receive what was
    // meant for another.
    service.Script(R"({"offer":[)" + row.Answer + "]}");
    QString error;
    const std::optional<TOmbRegUpdateInfo> offer = FvUpdateFetchOffer(error);
    if (*row.Error == 0) {
      ASSERT_TRUE(offer.has_value()) << row.Name << ": " << error.toStdString();
      EXPECT_EQ(offer->LatestVersion, "9.0.0.1");
      EXPECT_EQ(offer->Title, "Folvane 9.0.0.1");
    } else {
      EXPECT_FALSE(offer.has_value()) << row.Name;
      // A part of the text is enough here, which leaves room for words around the message that
      // came from the service.
      EXPECT_TRUE(error.contains(QString::fromUtf8(row.Error))) << row.Name << ": " << error.toStdString();
    }
  }
  const QString request = service.Last("offer");
  // jq reads the recorded request of the last row as a file. With -c it prints one line, and
  // trimming removes the line end before the comparison.
  EXPECT_EQ(FvTestRunTool("jq", {"-c", "[.product,.version]", request}).Stdout.trimmed(),
            QByteArray(R"(["folvane",")") + kFvProductVersion + R"("])");
  // Five rows make five requests, so an offer that was refused is not asked for a second time.
  EXPECT_EQ(service.Operations().count("offer"), 5);
}

}  // namespace
