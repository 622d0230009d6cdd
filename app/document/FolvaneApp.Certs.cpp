/*
 * Collects certificates from files and folders into two shared lists and uses them to find issuer
 * chains; it also reads and creates digital IDs in PKCS#12 files. The lists sit with their sources
 * in one state object behind a mutex. Setting new sources empties it, the next request for a list
 * rebuilds it, and a reload replaces both lists together. Readers work on shared pointers taken
 * under the lock, while file reading happens outside it. StoreCertificates reads its files afresh
 * and leaves the shared lists alone.
 */
#include "app/document/FolvaneApp.Certs.h"

#include "app/shell/FolvaneApp.Settings.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

// Also ends the walk when issuers form a loop: FvChainFrom notices a certificate that issued
// itself, but not a circle of two or more.
constexpr int kMaxChain = 10;
const char* const kDefaultCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// Lock guards the other members. Both lists are set and reset together, so Snapshot can judge by
// Trusted alone whether they have been built.
struct TTrustState {
  std::mutex Lock;
  TfvTrustSources Sources;
  std::shared_ptr<TpdfCertificateList> Trusted;
  std::shared_ptr<TpdfCertificateList> Intermediate;
};

TTrustState& State()
{
  static TTrustState LState;
  return LState;
}

QString SettingsPath(const QString& AName) { return QDir(FvSettings().Directory()).filePath(AName); }

// Fills the gaps in a copy, so the stored sources keep their empty members and the defaults are
// worked out again on each use.
TfvTrustSources Effective(const TfvTrustSources& ASources)
{
  TfvTrustSources r = ASources;
  if (r.CaBundle.isEmpty()) r.CaBundle = QString::fromLatin1(kDefaultCaBundle);
  if (r.IntermediateDir.isEmpty()) r.IntermediateDir = FvIntermediateDir();
  if (r.TrustedDir.isEmpty()) r.TrustedDir = FvTrustedDir();
  if (r.EuFile.isEmpty()) r.EuFile = FvEuTrustListFile();
  return r;
}

TfvTrustSources CurrentSources()
{
  std::lock_guard LGuard(State().Lock);
  return State().Sources;
}

void AddFolder(const QString& ADir, TpdfCertificateList& AList, const QStringList& APatterns)
{
  const QDir dir(ADir);
  // QDir takes an empty path as the working directory, so callers pass folders that Effective has
  // already filled in.
  if (!dir.exists()) return;
  // Directly in the folder only; name order keeps the first-read copy stable across runs.
  const QStringList files = dir.entryList(APatterns, QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& name : files) AddCertificatesFromFile(dir.filePath(name), AList);
}

QStringList CertPatterns() { return {QStringLiteral("*.cer"), QStringLiteral("*.crt"), QStringLiteral("*.pem")}; }

// Builds both lists from ASources (read without the lock: reading files may take long).
void Build(const TfvTrustSources& ASources, std::shared_ptr<TpdfCertificateList>& ATrusted,
  std::shared_ptr<TpdfCertificateList>& AIntermediate)
{
  const TfvTrustSources src = Effective(ASources);
  ATrusted = std::make_shared<TpdfCertificateList>();
  AIntermediate = std::make_shared<TpdfCertificateList>();
  AddCertificatesFromFile(src.CaBundle, *ATrusted);
  AddFolder(src.IntermediateDir, *AIntermediate, CertPatterns());
  // Narrower than the intermediate folder: this takes the extension that FvTrustCertificate
  // writes, so a ".pem" file placed here is not read.
  AddFolder(src.TrustedDir, *ATrusted, {QStringLiteral("*.cer")});
  AddCertificatesFromFile(src.EuFile, *ATrusted);
}

// Both pointers are copied under one lock, so a reload in between can't pair an old list with a
// new one.
struct TSnapshot {
  std::shared_ptr<TpdfCertificateList> Trusted;
  std::shared_ptr<TpdfCertificateList> Intermediate;
};

TSnapshot Snapshot()
{
  {
    std::lock_guard LGuard(State().Lock);
    if (State().Trusted) return {State().Trusted, State().Intermediate};
  }
  // Runs after the first guard has gone out of scope, because FvReloadTrust locks the same
  // non-recursive mutex and would deadlock inside it.
  FvReloadTrust();
  std::lock_guard LGuard(State().Lock);
  return {State().Trusted, State().Intermediate};
}

} // namespace

QString FvTrustedDir() { return SettingsPath(QStringLiteral("trusted")); }

QString FvEuTrustListFile() { return SettingsPath(QStringLiteral("eutl.pem")); }

QString FvIntermediateDir() { return SettingsPath(QStringLiteral("intermediate")); }

// Reads no files; the next request for a list does. Lists already handed out stay alive through
// their holders.
void FvSetTrustSources(const TfvTrustSources& ASources)
{
  std::lock_guard LGuard(State().Lock);
  State().Sources = ASources;
  State().Trusted.reset();
  State().Intermediate.reset();
}

// Copies the sources, builds without the lock and then locks again for the swap, so readers wait
// for two pointer moves and not for the disk. If two reloads overlap, the later swap wins.
void FvReloadTrust()
{
  std::shared_ptr<TpdfCertificateList> trusted, intermediate;
  Build(CurrentSources(), trusted, intermediate);
  std::lock_guard LGuard(State().Lock);
  // Old lists live on in the snapshots handed out until their last holder lets go.
  State().Trusted = std::move(trusted);
  State().Intermediate = std::move(intermediate);
}

TfvCertList FvTrustedCertificates() { return Snapshot().Trusted; }

TfvCertList FvIntermediateCertificates() { return Snapshot().Intermediate; }

// The name derives from the fingerprint, so trusting the same certificate again rewrites the same
// file. Snapshots taken before the reload don't see the addition.
void FvTrustCertificate(const TpdfCertificate& ACert)
{
  const QString dir = Effective(CurrentSources()).TrustedDir;
  if (!QDir().mkpath(dir)) throw Exception(QStringLiteral("%1: Ordner kann nicht angelegt werden.").arg(dir));
  const QString name = ACert.Fingerprint(haSha256).left(16).toLower() + QStringLiteral(".cer");
  FvWriteFileAtomic(QDir(dir).filePath(name), ACert.Raw());
  FvReloadTrust();
}

// The returned pointers belong to the two input lists, which must outlive the result. The walk
// ends when no issuer is found, at a self-issued certificate or at kMaxChain.
std::vector<const TpdfCertificate*> FvChainFrom(const TpdfCertificate& ACert, const TpdfCertificateList& AIntermediate,
  const TpdfCertificateList& ATrusted)
{
  // Merely a combined search list: its entries remain owned by the input lists, so it must not
  // free them.
  TpdfCertificateList all(false);
  for (TpdfCertificate* c : AIntermediate) all.Add(c);
  for (TpdfCertificate* c : ATrusted) all.Add(c);
  std::vector<const TpdfCertificate*> chain;
  const TpdfCertificate* cur = &ACert;
  while (int(chain.size()) < kMaxChain) {
    const TpdfCertificate* issuer = all.FindIssuerOf(cur);
    // SameAs covers a root whose equal copy sits in a list under another address; comparing
    // pointers alone would add the root as its own issuer.
    if (issuer == nullptr || issuer == cur || issuer->SameAs(cur)) break;
    chain.push_back(issuer);
    cur = issuer;
  }
  all.Clear();
  return chain;
}

std::vector<TfvCertRef> FvCertificateChain(const TpdfCertificate& ACert)
{
  // One snapshot serves both the walk and the ownership test below. A second one could hold
  // different lists after a reload, and the pointers would then be tied to the wrong owner.
  const TSnapshot snap = Snapshot();
  std::vector<TfvCertRef> r;
  for (const TpdfCertificate* c : FvChainFrom(ACert, *snap.Intermediate, *snap.Trusted)) {
    // Aliasing pointers: each entry keeps the list that owns it.
    if (snap.Intermediate->Find(c) == c)
      r.emplace_back(snap.Intermediate, c);
    else
      r.emplace_back(snap.Trusted, c);
  }
  return r;
}

std::vector<std::unique_ptr<TpdfCertificate>> StoreCertificates(const QString& AStore, bool AOnlyWithKey)
{
  std::vector<std::unique_ptr<TpdfCertificate>> r;
  if (AStore.compare(QStringLiteral("MY"), Qt::CaseInsensitive) == 0) return FvTokenCertificates(AOnlyWithKey);
  if (AOnlyWithKey) return r; // bundle and folders hold no keys
  const TfvTrustSources src = Effective(CurrentSources());
  // Gathers the certificates without duplicates; taking them out from the front then keeps the
  // reading order and passes ownership to the caller.
  TpdfCertificateList list;
  if (AStore.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0)
    AddCertificatesFromFile(src.CaBundle, list);
  else if (AStore.compare(QStringLiteral("CA"), Qt::CaseInsensitive) == 0)
    AddFolder(src.IntermediateDir, list, CertPatterns());
  else
    return r;
  while (list.Count() > 0) r.emplace_back(list.Extract(0));
  return r;
}

// The file is parsed completely before the first certificate is added, so a parse error leaves
// AList as it was.
void AddCertificatesFromFile(const QString& AFileName, TpdfCertificateList& AList)
{
  QFile file(AFileName);
  if (AFileName.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly)) return;
  try {
    for (auto& cert : PdfReadCertificates(file.readAll())) AList.AddUnique(std::move(cert));
  } catch (const std::exception&) {
    // An unreadable file contributes nothing; the other sources still count.
  }
}

TpdfSigner FvFileSigner(const QString& AFileName, const QString& APassword, TpdfPkcs12& AId)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("%1: %2").arg(AFileName, file.errorString()));
  // Assigned only after reading succeeds, so an error leaves the caller's previous AId in place.
  AId = PdfReadPkcs12(file.readAll(), APassword);
  return TpdfSigner::FromPkcs12(AId);
}

void FvCreateDigitalId(const QString& AName, const QString& AOrganization, const QString& AEmail,
  const QString& AFileName, const QString& APassword)
{
  constexpr int32_t kIterations = 10000;
  const TpdfPrivateKey key = PdfGenerateRsaKey(2048);
  TpdfCertRequest req = TpdfCertRequest::Create(AName);
  req.Organization = AOrganization;
  req.Email = AEmail;
  // Document signing and e-mail protection, in this order.
  req.ExtKeyUsage = {QStringLiteral("1.3.6.1.4.1.311.10.3.12"), QStringLiteral("1.3.6.1.5.5.7.3.4")};
  // No issuer is passed and the new key itself signs, which makes the certificate self-signed.
  const std::unique_ptr<TpdfCertificate> cert = PdfIssueCertificate(req, key.Pub, nullptr, key);
  const QByteArray pfx = PdfWritePkcs12(key, {cert.get()}, APassword, AName, kIterations);
  // Replaced as a whole: a failed write leaves an older ID intact.
  FvWriteFileAtomic(AFileName, pfx);
}
