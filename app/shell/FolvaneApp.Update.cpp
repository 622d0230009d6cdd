/*
 * Decides whether an update offer may be shown, downloaded and handed to its setup program.
 * FvUpdateFetchOffer turns the service's answer into a TOmbRegUpdateInfo and lets it through only
 * if Validate accepts it and its version is above the running one. Validate compares the offer
 * with the manifest text it carries and then verifies the signature over that text, so later steps
 * can rely on the compared fields. DownloadAndVerify repeats these checks before it fetches
 * anything, and returns a file name only after size, checksum and file type have matched; that
 * name is what LaunchInstaller takes. The fetch replacement set by FvUpdateSetFetchHop is the one
 * piece of state the routines here share.
 */
#include "app/shell/FolvaneApp.Update.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "pdf/crypto/Folvane.Certs.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

// Thrown by BuildInstallerParameters; LaunchInstaller catches it through its base Exception and
// turns it into an error text.
FV_DECLARE_EXCEPTION(EArgumentError, Exception);

namespace {

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Reads a member as text, for manifests and for whole offers. A missing key gives an empty string,
// and a number gives its digits, so a size may arrive as 1000 or as "1000" and compares alike.
QString ManifestText(const TFvJsonValue& AManifest, const char* AKey)
{
  const TFvJsonValue* v = AManifest.Find(QString::fromLatin1(AKey));
  if (!v) return QString();
  return v->IsNumber() ? v->NumberText() : v->AsString();
}

// One DER INTEGER of a big-endian unsigned value.
QByteArray DerInteger(QByteArray AValue)
{
  while (AValue.size() > 1 && AValue[0] == '\0' && !(uchar(AValue[1]) & 0x80)) AValue.remove(0, 1);
  // DER integers are signed, so a value whose top bit is set needs a zero byte in front to stay
  // positive: 80 becomes 02 02 00 80. The loop before strips surplus zeros but keeps one that
  // serves this purpose.
  if (uchar(AValue[0]) & 0x80) AValue.prepend('\0');
  // One length byte is enough because the callers pass 32 bytes, which grow to 33 at most.
  return QByteArray(1, '\x02') + char(AValue.size()) + AValue;
}

// The checks in their order; ASkipPlatform passes over the automatic-installation check.
bool Validate(const TOmbRegUpdateInfo& AInfo, bool ASkipPlatform, QString& AErrorText)
{
  // Sets the translated message and yields false, so each check can end the function in one
  // statement. The first failing check therefore decides the text the user sees.
  auto fail = [&](const char* AText) {
    AErrorText = FvTr(QString::fromUtf8(AText));
    return false;
  };
  AErrorText.clear();
  if (!AInfo.UpdateAvailable) return fail("Die Updateinformation enthält keine neue Version.");  // fvtr
  if (!SameText(AInfo.PlatformOs, QStringLiteral("windows")) || !SameText(AInfo.ArtifactType, QStringLiteral("setup")))
    return fail("Das angebotene Update ist kein Windows-Setup.");  // fvtr
  if (!SameText(AInfo.CpuArch, QStringLiteral("x64")))
    return fail("Das angebotene Setup passt nicht zur Architektur dieser Folvane-Installation.");  // fvtr
  // For "a/b.exe" this is "b.exe", which differs from the full name and is refused. Both
  // separators count, because DownloadAndVerify appends FileName to the updates folder and the
  // result must stay directly inside it.
  const QString namePart = AInfo.FileName.section(u'/', -1).section(u'\\', -1);
  if (AInfo.FileName.isEmpty() || AInfo.FileName != namePart || !AInfo.FileName.toLower().endsWith(u".exe"))
    return fail("Der Dateiname des Updates ist ungültig.");  // fvtr
  // The limit is inclusive: 536870912 bytes, 512 MiB, still pass. Later code may rely on FileSize
  // being positive.
  if (AInfo.FileSize <= 0 || AInfo.FileSize > kFvUpdateMaxSize) return fail("Die gemeldete Größe des Updates ist ungültig.");  // fvtr
  static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
  // 64 hex digits are the 32 bytes of a SHA-256 value; upper and lower case are both accepted, as
  // the later comparison ignores case.
  bool hexOk = AInfo.ChecksumSha256.size() == 64;
  for (const QChar ch : AInfo.ChecksumSha256) hexOk = hexOk && hex.contains(ch);
  if (!hexOk) return fail("Für das Update fehlt eine gültige SHA-256-Prüfsumme.");  // fvtr
  const TfvMakerConfig config = FvMakerConfig();
  // An empty configured key id is refused explicitly, since otherwise an offer with an empty
  // SigningKeyId would compare equal to it.
  if (!SameText(AInfo.SignatureAlgorithm, QStringLiteral("ecdsa-p256-sha256")) || config.ReleaseKeyId.isEmpty() ||
      !SameText(AInfo.SigningKeyId, config.ReleaseKeyId))
    return fail("Das Update wurde nicht mit dem Folvane-Freigabeschlüssel signiert.");  // fvtr
  if (!FvUpdateDownloadUrlAllowed(AInfo.DownloadPageUrl))
    return fail("Der Update-Download stammt nicht vom freigegebenen Update-Server.");  // fvtr
  // With FvUpdateCanInstall returning false, an offer that has passed the checks above stops here
  // unless the caller skips this step. The manifest and signature checks below then run only for
  // callers that pass ASkipPlatform as true.
  if (!ASkipPlatform && !FvUpdateCanInstall()) return fail("Die automatische Installation ist nur unter Windows und macOS verfügbar.");  // fvtr
  TFvJsonValue manifest;
  // A parse error is swallowed on purpose: manifest keeps its default value, and broken JSON ends
  // in the same message as JSON that is not an object.
  try {
    manifest = FvJsonParse(AInfo.UpdateManifestText.toUtf8());
  } catch (const EFvJsonError&) {
  }
  if (!manifest.IsObject()) return fail("Das signierte Update-Manifest ist ungültig.");  // fvtr
  bool sizeOk = false;
  // A missing or non-numeric size becomes -1, which can never equal AInfo.FileSize because that
  // was already found to be positive.
  int64_t size = ManifestText(manifest, "file_size_bytes").toLongLong(&sizeOk);
  if (!sizeOk) size = -1;
  // Ties the offer's loose fields to the manifest text, the only part the signature covers. A
  // field missing from the manifest reads as empty and so matches only an empty field in the
  // offer. A new offer field that later code acts on needs a comparison here too, or it stays
  // outside the signature.
  if (config.ApplicationGuid.isEmpty() || !SameText(ManifestText(manifest, "application_guid"), config.ApplicationGuid) ||
      !SameText(ManifestText(manifest, "version"), AInfo.LatestVersion) ||
      !SameText(ManifestText(manifest, "release_channel"), AInfo.ReleaseChannel) ||
      !SameText(ManifestText(manifest, "artifact_type"), AInfo.ArtifactType) ||
      !SameText(ManifestText(manifest, "platform_os"), AInfo.PlatformOs) ||
      !SameText(ManifestText(manifest, "cpu_arch"), AInfo.CpuArch) ||
      !SameText(ManifestText(manifest, "file_name"), AInfo.FileName) || size != AInfo.FileSize ||
      !SameText(ManifestText(manifest, "checksum_sha256"), AInfo.ChecksumSha256) ||
      !SameText(ManifestText(manifest, "signature_algorithm"), AInfo.SignatureAlgorithm) ||
      !SameText(ManifestText(manifest, "signing_key_id"), AInfo.SigningKeyId))
    return fail("Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein.");  // fvtr
  // Checked over the text exactly as received, not over a rewritten form of the parsed JSON,
  // because one changed blank would already give another hash.
  if (!TfvUpdateInstaller::VerifyManifestSignature(AInfo.UpdateManifestText, AInfo.UpdateManifestSignature))
    return fail("Die Signatur des Update-Manifests ist ungültig.");  // fvtr
  return true;
}

// Looks only at the headers: the "MZ" mark, the offset of the PE header and the first six bytes
// found there. It recognises the file type and says nothing about the contents, which the checksum
// has covered before.
bool IsWindowsExecutable(const QString& AFileName)
{
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 256) return false;
  const QByteArray head = f.read(64);
  if (!head.startsWith("MZ")) return false;
  // The offset of the PE header is stored little-endian at bytes 60 to 63: 80 00 00 00 gives 128.
  const uint32_t pe = uint32_t(uchar(head[60])) | uint32_t(uchar(head[61])) << 8 | uint32_t(uchar(head[62])) << 16 |
                      uint32_t(uchar(head[63])) << 24;
  // The PE header must start after the 64 bytes already read and leave room for six more bytes.
  // The comparison is done in 64 bits, so a large offset cannot wrap to a negative number.
  if (pe < 64 || int64_t(pe) > f.size() - 6 || !f.seek(pe)) return false;
  const QByteArray sig = f.read(6);
  // After "PE" and two zero bytes comes the machine field, which must be 0x014C, the 32-bit x86
  // value. A setup built as a 64-bit program is refused here, although the offer itself must name
  // x64.
  return sig.size() == 6 && sig.startsWith(QByteArray("PE\0\0", 4)) && uchar(sig[4]) == 0x4C && uchar(sig[5]) == 0x01;
}

}  // namespace

// Being constantly false, this makes ValidateUpdateInfo refuse every offer and keeps
// LaunchInstaller from starting a process.
bool FvUpdateCanInstall() { return false; }

bool FvUpdateDownloadUrlAllowed(const QString& AUrl)
{
  if (AUrl.trimmed().isEmpty()) return false;
  // Examines the untrimmed text, so even a trailing line feed, which trimmed() would drop, refuses
  // the address.
  for (const QChar ch : AUrl)
    if (ch.unicode() < 32) return false;
  const QUrl url(AUrl.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return false;
  const QString host = FvMakerConfig().UpdateHost;
  return url.scheme().toLower() == u"https" && !host.isEmpty() && SameText(url.host(), host) && url.port(443) == 443 &&
         url.userName().isEmpty() && url.password().isEmpty() && !url.hasFragment();
}

bool FvUpdateVersionIsNewer(const QString& AVersion, const QString& ARunning)
{
  const QStringList a = AVersion.trimmed().split(u'.'), b = ARunning.trimmed().split(u'.');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    bool okA = true, okB = true;
    const int64_t x = i < a.size() ? a[i].toLongLong(&okA) : 0;
    const int64_t y = i < b.size() ? b[i].toLongLong(&okB) : 0;
    // A part that is no number, met before a difference was found, counts as not newer, so an
    // unreadable version is not offered.
    if (!okA || !okB) return false;
    if (x != y) return x > y;
  }
  return false;
}

// Either callback may be empty; both are tested before each call.
TfvUpdateInstaller::TfvUpdateInstaller(TfvUpdateProgress AProgress, TfvUpdateCancelled ACancelled)
    : FProgress(std::move(AProgress)), FCancelled(std::move(ACancelled))
{
}

bool TfvUpdateInstaller::ValidateUpdateInfo(const TOmbRegUpdateInfo& AInfo, QString& AErrorText)
{
  return Validate(AInfo, false, AErrorText);
}

// Signature and key arrive as bare numbers: r and s of 32 bytes each, and the point as x and y of
// 32 bytes each. A wrong length, bad Base64 or anything thrown on the way gives false, so callers
// need no handler of their own.
bool TfvUpdateInstaller::VerifyManifestSignature(const QString& AManifestText, const QString& ASignatureBase64)
{
  try {
    const auto signature =
        QByteArray::fromBase64Encoding(ASignatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || (*signature).size() != 64) return false;
    const QByteArray point = QByteArray::fromHex(FvMakerConfig().ReleaseKey.toLatin1());
    // The key is x followed by y without the leading format byte of the usual uncompressed form; a
    // 65-byte point is refused.
    if (point.size() != 64) return false;
    // Handed over as DER, so that a raw value that happens to look like DER is never misread.
    const QByteArray body = DerInteger((*signature).left(32)) + DerInteger((*signature).mid(32));
    // Wraps both integers in a DER SEQUENCE. The body is at most 2 * (2 + 33) = 70 bytes, below
    // 128, so a single length byte holds its size.
    const QByteArray der = QByteArray(1, '\x30') + char(body.size()) + body;
    return EcdsaVerify(ecP256, TpdfBig::FromBytes(point.left(32)), TpdfBig::FromBytes(point.mid(32)),
                       PdfHash(haSha256, AManifestText.toUtf8()), der);
  } catch (...) {
    return false;
  }
}

QString TfvUpdateInstaller::UpdatesFolder()
{
  return QDir::tempPath() + QStringLiteral("/Ombrel Software GmbH/Folvane/Updates");
}

namespace {
// A static inside the function exists from the first use, whatever the start-up order. No lock
// guards it, so the replacement should be set while no download is running.
TfvUpdateFetchHop& FetchHop()
{
  static TfvUpdateFetchHop fetch;
  return fetch;
}
}  // namespace

void FvUpdateSetFetchHop(TfvUpdateFetchHop AFetch) { FetchHop() = std::move(AFetch); }

// Writes to a ".part" file and renames it only after every check, so the final name is never given
// to a partial download of this run. Failures after validation are thrown and end in the one
// handler below, which sets the text and removes the part file.
bool TfvUpdateInstaller::DownloadAndVerify(const TOmbRegUpdateInfo& AInfo, QString& AInstallerFileName, QString& AErrorText,
                                           bool ASkipPlatform)
{
  AInstallerFileName.clear();
  AErrorText.clear();
  if (!Validate(AInfo, ASkipPlatform, AErrorText)) return false;
  QDir().mkpath(UpdatesFolder());
  const QString setup = UpdatesFolder() + u'/' + AInfo.FileName;
  const QString part = setup + QStringLiteral(".part");
  try {
    QFile::remove(part);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly)) throw Exception(FvTr("Der Download wurde abgebrochen."));
    TfvHttpDownloadOptions options;
    options.UserAgent = QStringLiteral("Folvane Update/") + AInfo.LatestVersion;
    // Returning false asks the download to stop. Cancelling is tested before progress is reported,
    // so no progress follows a cancel.
    options.OnBlock = [this](int64_t AReceived, int64_t ATotal) {
      if (FCancelled && FCancelled()) return false;
      if (FProgress) FProgress(AReceived, ATotal);
      return true;
    };
    QString url = AInfo.DownloadPageUrl;
    for (int request = 1;; ++request) {
      // Each hop starts with an empty file; otherwise the body of a redirect answer would remain
      // in front of the setup's bytes.
      file.resize(0);
      file.seek(0);
      const TfvHttpDownloadResult r = FetchHop() ? FetchHop()(url, file, options) : FvHttpDownload(url, file, options);
      // An aborted transfer leaves the loop without a message; the tests after the loop then
      // report it.
      if (r.Aborted) break;
      if (r.Status >= 200 && r.Status <= 299) break;
      if (r.Status != 301 && r.Status != 302 && r.Status != 303 && r.Status != 307 && r.Status != 308)
        throw Exception(FvTrFmt("Der Update-Server antwortete mit HTTP %d.", {int64_t(r.Status)}));
      // Three redirects are followed. The fourth request must deliver the file, and a further
      // redirect from it ends the download, which also stops redirect loops.
      if (request == 4) throw Exception(FvTr("Der Update-Download enthält zu viele Weiterleitungen."));
      const QString target = r.Location.trimmed();
      if (target.isEmpty() || !FvUpdateDownloadUrlAllowed(QUrl(url).resolved(QUrl(target)).toString()))
        throw Exception(FvTr("Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet."));
      url = QUrl(url).resolved(QUrl(target)).toString();
    }
    // Closing flushes buffered bytes; without it the size read from disk below could be too small.
    file.close();
    if (FCancelled && FCancelled()) throw Exception(FvTr("Der Update-Download wurde abgebrochen."));
    if (QFileInfo(part).size() != AInfo.FileSize)
      throw Exception(FvTr("Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."));
    QFile check(part);
    // The whole file is read into memory for the hash. The size check before it bounds this to the
    // size in the manifest, 512 MiB at most.
    if (!check.open(QIODevice::ReadOnly) ||
        !SameText(QString::fromLatin1(PdfHash(haSha256, check.readAll()).toHex()), AInfo.ChecksumSha256))
      throw Exception(FvTr("Die SHA-256-Prüfsumme des Downloads ist ungültig."));
    // Windows does not let a file be renamed while it is open this way, so the handle is released
    // first.
    check.close();
    if (!IsWindowsExecutable(part)) throw Exception(FvTr("Die heruntergeladene Datei ist kein gültiges Windows-Setup."));
    // QFile::rename does not replace an existing file, so a setup left from an earlier download
    // has to go first.
    QFile::remove(setup);
    if (!QFile::rename(part, setup)) throw Exception(FvTr("Das geprüfte Update-Setup wurde nicht gefunden."));
    AInstallerFileName = setup;
    return true;
  } catch (const std::exception& e) {
    AErrorText = QString::fromUtf8(e.what());
    AInstallerFileName.clear();
    // By now leaving the try block has destroyed both QFile objects, so the part file is closed
    // and can be removed.
    QFile::remove(part);
    return false;
  }
}

QString TfvUpdateInstaller::BuildInstallerParameters(const QString& AApplicationFileName)
{
  QString folder = QDir::cleanPath(QFileInfo(AApplicationFileName).absolutePath());
  // The folder is placed between quotation marks below; a mark inside it would end the argument
  // early and turn the rest into further switches.
  if (folder.contains(u'"')) throw EArgumentError(FvTr("Der Installationspfad enthält ungültige Zeichen."));
  QString programs = qEnvironmentVariable("LOCALAPPDATA").trimmed();
  if (programs.isEmpty()) programs = QDir::homePath() + QStringLiteral("/AppData/Local");
  // The closing slash, added to both sides of the comparison, keeps a sibling such as "Programs2"
  // from matching "Programs".
  programs = QDir::cleanPath(programs + QStringLiteral("/Programs")) + u'/';
  // A program below the user's own Programs folder is updated for that user, and one elsewhere,
  // such as in C:/Program Files, for all users.
  const QString scope =
      (folder + u'/').startsWith(programs, Qt::CaseInsensitive) ? QStringLiteral("/CURRENTUSER") : QStringLiteral("/ALLUSERS");
  return scope + QStringLiteral(" /DIR=\"") + QDir::toNativeSeparators(folder) +
         QStringLiteral("\" /SILENT /SP- /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /FOLVANEUPDATE=1 /FOLVANEPID=") +
         QString::number(QCoreApplication::applicationPid());
}

bool TfvUpdateInstaller::LaunchInstaller(const QString& AInstallerFileName, const QString& AApplicationFileName,
                                         QString& AErrorText)
{
  AErrorText.clear();
  if (!QFileInfo::exists(AInstallerFileName)) {
    AErrorText = FvTr("Das geprüfte Update-Setup wurde nicht gefunden.");
    return false;
  }
  QString parameters;
  // Keeps the promise that this function does not raise: an unusable installation path becomes an
  // error text.
  try {
    parameters = BuildInstallerParameters(AApplicationFileName);
  } catch (const Exception& e) {
    AErrorText = e.Message();
    return false;
  }
  // Only where the program installs itself; here the package manager does.
  if (!FvUpdateCanInstall() ||
      !QProcess::startDetached(AInstallerFileName, QProcess::splitCommand(parameters), QFileInfo(AInstallerFileName).absolutePath())) {
    // Reached when the platform does not install programs itself, in which case startDetached is
    // not even tried, and when the start fails. splitCommand has removed the quotation marks by
    // then and kept a folder with blanks as one argument.
    AErrorText = FvTr("Das Update-Setup konnte nicht gestartet werden.");
    return false;
  }
  return true;
}

bool FvUpdateOfferShowable(const TOmbRegUpdateInfo& AInfo, QString& AErrorText)
{
  if (!Validate(AInfo, true, AErrorText)) return false;
  // A replayed older signed manifest must not send the user to an older release.
  if (!FvUpdateVersionIsNewer(AInfo.LatestVersion, QString::fromLatin1(kFvProductVersion))) {
    AErrorText = FvTr("Die Updateinformation enthält keine neue Version.");
    return false;
  }
  return true;
}

// Only the JSON form is judged here. Missing members become empty texts, false or 0, and Validate
// refuses the offer later where such a value matters.
std::optional<TOmbRegUpdateInfo> FvUpdateInfoFromJson(const QByteArray& AText)
{
  TFvJsonValue o;
  try {
    o = FvJsonParse(AText);
  } catch (const EFvJsonError&) {
    return std::nullopt;
  }
  if (!o.IsObject()) return std::nullopt;
  auto text = [&](const char* AKey) { return ManifestText(o, AKey); };
  auto flag = [&](const char* AKey) {
    const TFvJsonValue* v = o.Find(QString::fromLatin1(AKey));
    return v && v->AsBool();
  };
  TOmbRegUpdateInfo info;
  info.UpdateAvailable = flag("update_available");
  info.LatestVersion = text("latest_version");
  info.ReleaseChannel = text("release_channel");
  info.Mandatory = flag("mandatory");
  info.Title = text("title");
  info.ReleaseNotes = text("release_notes");
  info.DownloadPageUrl = text("download_page_url");
  info.ChecksumSha256 = text("checksum_sha256");
  info.SignatureAlgorithm = text("signature_algorithm");
  info.SigningKeyId = text("signing_key_id");
  info.UpdateManifestSignature = text("update_manifest_signature");
  info.UpdateManifestText = text("update_manifest_text");
  info.ArtifactId = text("artifact_id");
  info.ArtifactType = text("artifact_type");
  info.PlatformOs = text("platform_os");
  info.CpuArch = text("cpu_arch");
  info.FileName = text("file_name");
  // TryAsInt64 writes into info.FileSize while the condition is evaluated, so the first branch
  // assigns the value just read. A missing or unreadable size ends as 0, which Validate refuses.
  info.FileSize = o.Find(QStringLiteral("file_size")) && o.Find(QStringLiteral("file_size"))->TryAsInt64(info.FileSize)
                      ? info.FileSize
                      : 0;
  info.Locale = text("locale");
  return info;
}

std::optional<TOmbRegUpdateInfo> FvUpdateFetchOffer(QString& AErrorText)
{
  AErrorText.clear();
  const TfvMakerConfig config = FvMakerConfig();
  // Both settings are needed: without the host, FvUpdateDownloadUrlAllowed would refuse whatever
  // the service offers, so the call is spared.
  if (config.UpdateHost.isEmpty() || config.UpdateServiceUrl.isEmpty()) {
    AErrorText = QString::fromUtf8(kFvServiceNotConfigured);
    return std::nullopt;
  }
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), TFvJsonValue::String(QStringLiteral("folvane")));
  body.Add(QStringLiteral("version"), TFvJsonValue::String(QString::fromLatin1(kFvProductVersion)));
  body.Add(QStringLiteral("language"), TFvJsonValue::String(FvLanguageCurrent()));
  const TfvServiceAnswer answer = FvServiceCall(config.UpdateServiceUrl, QStringLiteral("offer"), FvJsonWrite(body));
  if (!answer.Success) {
    AErrorText = answer.Message;
    return std::nullopt;
  }
  std::optional<TOmbRegUpdateInfo> info = FvUpdateInfoFromJson(answer.Text);
  if (!info) {
    AErrorText = QStringLiteral("ungültige Antwort des Dienstes");
    return std::nullopt;
  }
  // AErrorText already holds the reason at this point.
  if (!FvUpdateOfferShowable(*info, AErrorText)) return std::nullopt;
  return info;
}

bool FvUpdateCheckDue(const QDateTime& ANowUtc)
{
  const QDateTime last =
      QDateTime::fromString(FvSettings().GetString(QStringLiteral("update.geprueft"), QString()), Qt::ISODateWithMs);
  // A missing or unreadable time counts as due. Exactly 86400 seconds are enough. The function
  // only reads the setting, so storing the time of a check is up to the caller.
  return !last.isValid() || last.secsTo(ANowUtc) >= 24 * 3600;
}
