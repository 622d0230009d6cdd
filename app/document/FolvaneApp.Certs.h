#pragma once
// ---- Trusted and intermediate certificates ----
// The application keeps two process-wide lists for signature validation: the trust anchors
// (system CA bundle, the user's "trusted" folder, the EU list file) and the intermediate
// certificates (the "intermediate" folder). A reload builds new lists and swaps them in under a
// lock; callers get shared snapshots, so a validation on a worker thread keeps reading the
// lists it started with while the UI thread reloads.

#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/Folvane.CryptoX509.h"
#include "pdf/crypto/Folvane.Signature.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

using TfvCertList = std::shared_ptr<const TpdfCertificateList>;
// A certificate that keeps the list holding it alive.
using TfvCertRef = std::shared_ptr<const TpdfCertificate>;

// Where the lists come from; an empty member means the application's default.
struct TfvTrustSources {
  QString CaBundle;        // the system's trust anchors ("ROOT")
  QString IntermediateDir; // "CA": certificate files of intermediate authorities
  QString TrustedDir;      // the user's trusted ".cer" files
  QString EuFile;          // the PEM file of the EU trusted list
};

// The settings folder's "trusted" subfolder.
QString FvTrustedDir();
// The settings folder's "eutl.pem".
QString FvEuTrustListFile();
// The settings folder's "intermediate" subfolder.
QString FvIntermediateDir();
// Replaces the sources (tests, the command line) and drops the current lists.
void FvSetTrustSources(const TfvTrustSources& ASources);

// Rebuilds both lists and swaps them in together.
void FvReloadTrust();
// The current snapshots, built on first use. They stay valid as long as the caller holds them.
TfvCertList FvTrustedCertificates();
TfvCertList FvIntermediateCertificates();
// Writes ACert's DER as "<first 16 hex digits of its SHA-256 fingerprint>.cer" into the trusted
// folder (created when missing) and reloads. File system errors reach the caller.
void FvTrustCertificate(const TpdfCertificate& ACert);
// ACert's issuers from the current lists, nearest first, without ACert itself, at most 10.
std::vector<TfvCertRef> FvCertificateChain(const TpdfCertificate& ACert);
// The same walk over explicit lists (intermediates searched before trusted).
std::vector<const TpdfCertificate*> FvChainFrom(const TpdfCertificate& ACert, const TpdfCertificateList& AIntermediate,
  const TpdfCertificateList& ATrusted);

// The certificates of a system store: "ROOT" (CA bundle), "CA" (intermediate folder) or "MY"
// (personal identities; AOnlyWithKey keeps those with a private key). Unknown or unavailable
// stores give nothing; unreadable certificates are passed over.
std::vector<std::unique_ptr<TpdfCertificate>> StoreCertificates(const QString& AStore, bool AOnlyWithKey);
// Adds the certificates of one file (PEM or DER) to AList without duplicates. A missing file
// adds nothing; a file that fails to read adds nothing.
void AddCertificatesFromFile(const QString& AFileName, TpdfCertificateList& AList);
// The certificates of the PKCS#11 tokens ("MY").
std::vector<std::unique_ptr<TpdfCertificate>> FvTokenCertificates(bool AOnlyWithKey);

// ---- Digital IDs ----

// Reads a PKCS#12 file with APassword into AId (the caller keeps it while signing) and makes
// its signer. File and PKCS#12 errors reach the caller.
TpdfSigner FvFileSigner(const QString& AFileName, const QString& APassword, TpdfPkcs12& AId);
// A new self-signed digital ID (RSA 2048, 60 months, document signing and e-mail protection)
// written as a PKCS#12 file with APassword and AName as friendly name. Empty organisation or
// e-mail leave those attributes out. Nothing is written when a step fails.
void FvCreateDigitalId(const QString& AName, const QString& AOrganization, const QString& AEmail,
  const QString& AFileName, const QString& APassword);

// ---- Personal identities ("MY") on PKCS#11 tokens ----
// Certificates are paired with private keys by CKA_ID. The module defaults to p11-kit's proxy,
// which reaches every token the system configures; without a module there are no identities.

// The module to load (a path; empty disables the personal store). Takes effect for the next
// use; an already loaded module stays loaded for the process.
void FvSetPkcs11Module(const QString& APath);
// Asked for a token's user PIN (argument: the token's label); an empty answer means no login.
using TfvPinFunc = std::function<QString(const QString& ATokenLabel)>;
void FvSetPinCallback(const TfvPinFunc& AFunc);

struct TfvStoreId {
  std::unique_ptr<TpdfCertificate> Certificate;
  int32_t Index = 0;
  // "<subject> – <issuer> (dd.mm.yyyy of expiry)"
  QString Caption() const;
};

// The personal certificates that have a private key, in token and object order.
std::vector<TfvStoreId> FvStoreIds();
void FvFreeStoreIds(std::vector<TfvStoreId>& AIds);
// A signer for AId's certificate: the key stays on the token (RSA PKCS#1 v1.5 or ECDSA). AId
// must outlive the signer. The chain comes from the trusted and intermediate lists; the
// snapshot holding it is kept in AKeep.
TpdfSigner FvStoreSigner(const TfvStoreId& AId, std::vector<TfvCertRef>& AKeep);
// Registers, once per process, a decryptor for every RSA identity on the tokens, so that
// documents encrypted for such a certificate open with the token's key. A decryptor answers
// empty bytes for other recipients and on any token failure.
void FvRegisterStoreDecryptors();
