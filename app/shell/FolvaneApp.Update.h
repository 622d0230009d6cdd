#pragma once
// Update offers and their installer. An offer (TOmbRegUpdateInfo) carries a manifest signed
// with the maker's release key (ECDSA P-256 over SHA-256, raw r‖s in Base64); ValidateUpdateInfo
// checks the offer in a fixed order, VerifyManifestSignature the signature.
//
// On this platform the package manager owns the program's files: FvUpdateCanInstall is false,
// no setup program is ever downloaded or started by the dialog, which offers the download page
// instead. DownloadAndVerify, BuildInstallerParameters and LaunchInstaller exist for the
// platforms that install themselves and for the self-test.
//
// Offers arrive through the update service (FvServiceCall, operation "offer"), asked at most
// daily and only when an update host is configured; an offer is shown only when it passes the
// checks and names a version above the running one.
//
// Threads: the class routines are pure and any thread may call them; DownloadAndVerify runs on
// its caller's thread with its callbacks. Nothing raises except BuildInstallerParameters.

#include "pdf/crypto/Folvane.Certs.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct TOmbRegUpdateInfo {
  bool UpdateAvailable = false;
  QString LatestVersion;
  QString ReleaseChannel;
  bool Mandatory = false;
  QString Title;
  QString ReleaseNotes;
  QString DownloadPageUrl;
  QString ChecksumSha256;
  QString SignatureAlgorithm;
  QString SigningKeyId;
  QString UpdateManifestSignature;
  QString UpdateManifestText;
  QString ArtifactId;
  QString ArtifactType;
  QString PlatformOs;
  QString CpuArch;
  QString FileName;
  int64_t FileSize = 0;
  QString Locale;
  bool IsCached = false;
  QDateTime CachedAtUtc;
  QDateTime CacheValidUntilUtc;
  QDateTime DownloadUrlValidUntilUtc;
  bool HasDownloadUrlValidUntilUtc = false;
  QString LastSyncError;
};

inline constexpr int64_t kFvUpdateMaxSize = 536870912;

bool FvUpdateCanInstall();
// Whether the address may serve a setup file: https on the update host, port 443, no user
// name, password or fragment.
bool FvUpdateDownloadUrlAllowed(const QString& AUrl);
// Whether dotted version AVersion is above ARunning (missing parts count as 0).
bool FvUpdateVersionIsNewer(const QString& AVersion, const QString& ARunning);

using TfvUpdateCancelled = std::function<bool()>;
using TfvUpdateProgress = std::function<void(int64_t AReceived, int64_t ATotal)>;

class TfvUpdateInstaller {
public:
  TfvUpdateInstaller(TfvUpdateProgress AProgress, TfvUpdateCancelled ACancelled);

  static bool ValidateUpdateInfo(const TOmbRegUpdateInfo& AInfo, QString& AErrorText);
  static bool VerifyManifestSignature(const QString& AManifestText, const QString& ASignatureBase64);
  // ASkipPlatform, for tests only, passes over the platform check as an offer for showing
  // does, so that the download path also runs where nothing installs itself.
  bool DownloadAndVerify(const TOmbRegUpdateInfo& AInfo, QString& AInstallerFileName, QString& AErrorText,
                         bool ASkipPlatform = false);
  // Raises EArgumentError "Der Installationspfad enthält ungültige Zeichen."
  static QString BuildInstallerParameters(const QString& AApplicationFileName);
  static bool LaunchInstaller(const QString& AInstallerFileName, const QString& AApplicationFileName, QString& AErrorText);

  // The updates folder in the user's temporary folder.
  static QString UpdatesFolder();

private:
  TfvUpdateProgress FProgress;
  TfvUpdateCancelled FCancelled;
};

// Test seam: fetches one hop of the setup download in place of FvHttpDownload (same contract);
// empty (the default): FvHttpDownload.
using TfvUpdateFetchHop =
    std::function<TfvHttpDownloadResult(const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions)>;
void FvUpdateSetFetchHop(TfvUpdateFetchHop AFetch);

// An offer as shown to the user: the checks of ValidateUpdateInfo (their order and texts),
// where only "Die automatische Installation …" is passed over on this platform, then a version
// above the running one. False with the message.
bool FvUpdateOfferShowable(const TOmbRegUpdateInfo& AInfo, QString& AErrorText);
// Reads an offer from the service's JSON text (member names in snake case); none when the
// text is no object.
std::optional<TOmbRegUpdateInfo> FvUpdateInfoFromJson(const QByteArray& AText);
// Asks the update service once (no service or no update host: none). A showable offer or none.
std::optional<TOmbRegUpdateInfo> FvUpdateFetchOffer(QString& AErrorText);
// Whether a check is due: "update.geprueft" missing or at least 24 hours back.
bool FvUpdateCheckDue(const QDateTime& ANowUtc = QDateTime::currentDateTimeUtc());
