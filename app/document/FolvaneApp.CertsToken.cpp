// Personal identities on PKCS#11 tokens: the key never leaves the token; we only ask it to sign
// or decrypt.
#include "app/document/FolvaneApp.Certs.h"

#include "pdf/crypto/Folvane.CryptoAsn1.h"
#include "pdf/crypto/Folvane.CryptoBig.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <p11-kit/pkcs11.h>

#include <dlfcn.h>

#include <mutex>

namespace {

// An absolute path for 64-bit x86 systems with this library layout. Elsewhere dlopen fails and
// there are no identities until FvSetPkcs11Module names another module.
const char* const kDefaultModule = "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so";
constexpr CK_ULONG kMaxObjects = 256; // per token: a bound on what a token may hand us

// ModulePath is the module wanted, LoadedPath the one in use; they differ once the setting changes
// after loading. A non-null Fn means loaded and initialised.
struct TTokenState {
  std::mutex Lock;
  QString ModulePath = QString::fromLatin1(kDefaultModule);
  TfvPinFunc Pin;
  QString LoadedPath;
  void* Handle = nullptr;
  CK_FUNCTION_LIST_PTR Fn = nullptr;
};

TTokenState& Token()
{
  static TTokenState LState;
  return LState;
}

// The function list of the configured module, loaded and initialised once; nullptr without one.
CK_FUNCTION_LIST_PTR Module()
{
  TTokenState& s = Token();
  // Held through loading and initialising, so two threads asking at once can't load the module
  // twice.
  std::lock_guard LGuard(s.Lock);
  if (s.ModulePath.isEmpty()) return nullptr;
  if (s.Fn != nullptr && s.LoadedPath == s.ModulePath) return s.Fn;
  if (s.Fn != nullptr) return nullptr; // a different module is loaded: one per process
  void* h = dlopen(s.ModulePath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return nullptr;
  auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR fn = nullptr;
  if (get == nullptr || get(&fn) != CKR_OK || fn == nullptr) {
    dlclose(h);
    return nullptr;
  }
  CK_C_INITIALIZE_ARGS args{};
  // Announces calls from several threads and lets the module use the system's own locks.
  args.flags = CKF_OS_LOCKING_OK;
  const CK_RV rv = fn->C_Initialize(&args);
  // Other code in the process may have initialised the same module already; it is usable then, so
  // this answer counts as success.
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    dlclose(h);
    return nullptr;
  }
  // The state is stored after the last step that can fail, so a failed attempt leaves Fn null and
  // the next call tries again.
  s.Handle = h;
  s.Fn = fn;
  s.LoadedPath = s.ModulePath;
  return fn;
}

// Returns a copy, so the callback runs without the lock. It may wait long for the user, and would
// deadlock under the lock if it called FvSetPinCallback.
TfvPinFunc PinFunc()
{
  std::lock_guard LGuard(Token().Lock);
  return Token().Pin;
}

// Asks for the length first and then for the bytes. An error, a missing attribute, a length above
// 1 MiB and an empty value all come back as empty, so callers can't tell them apart.
QByteArray Attribute(CK_FUNCTION_LIST_PTR AFn, CK_SESSION_HANDLE ASession, CK_OBJECT_HANDLE AObj, CK_ATTRIBUTE_TYPE AType)
{
  CK_ATTRIBUTE a{AType, nullptr, 0};
  if (AFn->C_GetAttributeValue(ASession, AObj, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION ||
      a.ulValueLen > 1024 * 1024)
    return {};
  QByteArray r(int(a.ulValueLen), '\0');
  a.pValue = r.data();
  if (AFn->C_GetAttributeValue(ASession, AObj, &a, 1) != CKR_OK) return {};
  // The second call may report fewer bytes than the first announced.
  r.truncate(int(a.ulValueLen));
  return r;
}

// AWithId is separate from AId because an empty CKA_ID is a valid search value: with true it is
// still compared, with false the search goes by class alone.
std::vector<CK_OBJECT_HANDLE> FindObjects(CK_FUNCTION_LIST_PTR AFn, CK_SESSION_HANDLE ASession, CK_OBJECT_CLASS AClass,
  const QByteArray& AId = QByteArray(), bool AWithId = false)
{
  CK_ATTRIBUTE tmpl[2] = {{CKA_CLASS, &AClass, sizeof AClass},
    {CKA_ID, const_cast<char*>(AId.constData()), CK_ULONG(AId.size())}};
  std::vector<CK_OBJECT_HANDLE> r;
  if (AFn->C_FindObjectsInit(ASession, tmpl, AWithId ? 2 : 1) != CKR_OK) return r;
  CK_OBJECT_HANDLE buf[32];
  CK_ULONG n = 0;
  // The bound is tested before each batch of up to 32, so the result can pass it slightly: 255
  // handles plus a full batch give 287.
  while (r.size() < kMaxObjects && AFn->C_FindObjects(ASession, buf, 32, &n) == CKR_OK && n > 0)
    r.insert(r.end(), buf, buf + n);
  // A session runs one search at a time, so this one has to end before the next can start. For the
  // same reason callers collect the certificate handles first and look for keys afterwards.
  AFn->C_FindObjectsFinal(ASession);
  return r;
}

QString TokenLabel(CK_FUNCTION_LIST_PTR AFn, CK_SLOT_ID ASlot)
{
  CK_TOKEN_INFO info{};
  if (AFn->C_GetTokenInfo(ASlot, &info) != CKR_OK) return {};
  // The label is a fixed field padded with blanks and has no terminating zero, hence the explicit
  // size and the trimming.
  return QString::fromUtf8(reinterpret_cast<const char*>(info.label), sizeof info.label).trimmed();
}

// A session on one token, logged in when a PIN is available; closed by the destructor.
struct TSession {
  CK_FUNCTION_LIST_PTR Fn = nullptr;
  CK_SESSION_HANDLE Handle = 0;
  bool Open = false;

  TSession(CK_FUNCTION_LIST_PTR AFn, CK_SLOT_ID ASlot) : Fn(AFn)
  {
    // The serial flag is required by PKCS#11. Without the read-write flag the session is
    // read-only, which is enough for finding objects, signing and decrypting. On failure Open
    // stays false and callers go on to the next token.
    Open = Fn->C_OpenSession(ASlot, CKF_SERIAL_SESSION, nullptr, nullptr, &Handle) == CKR_OK;
  }
  ~TSession()
  {
    if (Open) Fn->C_CloseSession(Handle);
  }
  // A copy would close the same session handle a second time.
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // False when there is no callback, the answer is empty or the token refuses the PIN. Being
  // logged in already counts as success, because PKCS#11 shares the login among an application's
  // sessions with a token.
  bool Login(CK_SLOT_ID ASlot)
  {
    const TfvPinFunc pin = PinFunc();
    if (!pin) return false;
    const QByteArray p = pin(TokenLabel(Fn, ASlot)).toUtf8();
    if (p.isEmpty()) return false;
    const CK_RV rv = Fn->C_Login(Handle, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(p.constData())),
      CK_ULONG(p.size()));
    return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN;
  }
};

std::vector<CK_SLOT_ID> Slots(CK_FUNCTION_LIST_PTR AFn)
{
  CK_ULONG n = 0;
  if (AFn->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n == 0 || n > 1024) return {};
  std::vector<CK_SLOT_ID> r(n);
  // Here n goes in as the capacity and comes out as the actual count. If a token was removed in
  // between, the resize drops the surplus; if more appeared than fit, the call fails and the
  // result is empty.
  if (AFn->C_GetSlotList(CK_TRUE, r.data(), &n) != CKR_OK) return {};
  r.resize(n);
  return r;
}

// Visits the token certificates (value, CKA_ID, slot); with AOnlyWithKey only those whose CKA_ID
// names a private key (private keys are often visible only after login).
template <typename F>
void ForEachCertificate(bool AOnlyWithKey, F AVisit)
{
  CK_FUNCTION_LIST_PTR fn = Module();
  if (fn == nullptr) return;
  for (CK_SLOT_ID slot : Slots(fn)) {
    TSession s(fn, slot);
    if (!s.Open) continue;
    const std::vector<CK_OBJECT_HANDLE> certs = FindObjects(fn, s.Handle, CKO_CERTIFICATE);
    // Once a login succeeds it holds for this token's session, so the remaining certificates are
    // checked without another PIN request.
    bool loggedIn = false;
    for (CK_OBJECT_HANDLE c : certs) {
      const QByteArray der = Attribute(fn, s.Handle, c, CKA_VALUE);
      const QByteArray id = Attribute(fn, s.Handle, c, CKA_ID);
      if (der.isEmpty()) continue;
      if (AOnlyWithKey) {
        // Searched without a login first, so a token that shows its keys openly causes no PIN
        // request. When nothing is found, the search is repeated after logging in, since a hidden
        // key looks the same as a missing one.
        bool has = !FindObjects(fn, s.Handle, CKO_PRIVATE_KEY, id, true).empty();
        if (!has && !loggedIn) {
          loggedIn = s.Login(slot);
          has = loggedIn && !FindObjects(fn, s.Handle, CKO_PRIVATE_KEY, id, true).empty();
        }
        if (!has) continue;
      }
      AVisit(der, id, slot);
    }
  }
}

// Runs AWork with a logged-in session and the private key of the certificate with ADer.
template <typename F>
QByteArray WithKey(const QByteArray& ADer, F AWork)
{
  CK_FUNCTION_LIST_PTR fn = Module();
  if (fn == nullptr) throw Exception(QStringLiteral("Zertifikatsspeicher nicht verfügbar."));
  bool found = false;
  QByteArray result;
  for (CK_SLOT_ID slot : Slots(fn)) {
    TSession s(fn, slot);
    if (!s.Open) continue;
    for (CK_OBJECT_HANDLE c : FindObjects(fn, s.Handle, CKO_CERTIFICATE)) {
      // Certificates are compared by their full DER bytes, because object handles don't outlast a
      // session. Callers can therefore keep the DER and find the key again for each operation.
      if (Attribute(fn, s.Handle, c, CKA_VALUE) != ADer) continue;
      found = true;
      const QByteArray id = Attribute(fn, s.Handle, c, CKA_ID);
      std::vector<CK_OBJECT_HANDLE> keys = FindObjects(fn, s.Handle, CKO_PRIVATE_KEY, id, true);
      // The user is asked for a PIN just when the key isn't visible yet.
      if (keys.empty() && s.Login(slot)) keys = FindObjects(fn, s.Handle, CKO_PRIVATE_KEY, id, true);
      if (keys.empty())
        throw Exception(QStringLiteral("Auf den privaten Schlüssel kann nicht zugegriffen werden (%1).")
                          .arg(QStringLiteral("Anmeldung am Token fehlgeschlagen")));
      // The work runs while the session is open, since the handles passed to it end with the
      // session. The first key with the matching CKA_ID is used.
      return AWork(fn, s.Handle, keys.front());
    }
  }
  if (!found) throw Exception(QStringLiteral("Zertifikat nicht mehr im Speicher."));
  return result;
}

QByteArray TokenSign(const QByteArray& ADer, bool AIsRsa, TpdfHashAlg AHash, const QByteArray& ADigest)
{
  return WithKey(ADer, [&](CK_FUNCTION_LIST_PTR AFn, CK_SESSION_HANDLE ASession, CK_OBJECT_HANDLE AKey) {
    // RSA: the token pads; we hand it the DigestInfo. Unknown digests are named SHA-256.
    const TpdfHashAlg alg = (AHash == haSha1 || AHash == haSha384 || AHash == haSha512) ? AHash : haSha256;
    // CKM_RSA_PKCS adds padding but doesn't record the hash, so the DigestInfo has to name it.
    // CKM_ECDSA signs the bare digest.
    const QByteArray input = AIsRsa ? PdfDigestInfo(alg, ADigest, true) : ADigest;
    CK_MECHANISM mech{AIsRsa ? CKM_RSA_PKCS : CKM_ECDSA, nullptr, 0};
    CK_RV rv = AFn->C_SignInit(ASession, &mech, AKey);
    if (rv != CKR_OK) throw Exception(QStringLiteral("Signieren fehlgeschlagen (0x%1).").arg(rv, 0, 16));
    CK_ULONG len = 0;
    auto in = reinterpret_cast<CK_BYTE_PTR>(const_cast<char*>(input.constData()));
    // A null output buffer asks for the length alone and leaves the signing operation active, so
    // the real call below needs no second C_SignInit.
    rv = AFn->C_Sign(ASession, in, CK_ULONG(input.size()), nullptr, &len);
    if (rv != CKR_OK || len == 0 || len > 8192)
      throw Exception(QStringLiteral("Signieren fehlgeschlagen (0x%1).").arg(rv, 0, 16));
    QByteArray sig(int(len), '\0');
    rv = AFn->C_Sign(ASession, in, CK_ULONG(input.size()), reinterpret_cast<CK_BYTE_PTR>(sig.data()), &len);
    if (rv != CKR_OK) throw Exception(QStringLiteral("Signieren fehlgeschlagen (0x%1).").arg(rv, 0, 16));
    sig.truncate(int(len));
    if (AIsRsa) return sig;
    // The token answers r || s; CMS wants SEQUENCE { INTEGER r, INTEGER s }.
    if (sig.size() % 2 != 0 || sig.isEmpty()) throw Exception(QStringLiteral("Signieren fehlgeschlagen (0x0)."));
    // Both halves have equal length: with a P-256 key the 64 bytes split into 32 for r and 32 for
    // s. An odd length can't be split this way and was rejected above.
    const int half = int(sig.size()) / 2;
    return DerSequence({DerInteger(TpdfBig::FromBytes(sig.left(half))), DerInteger(TpdfBig::FromBytes(sig.mid(half)))});
  });
}

// Token errors during decryption give empty bytes, but WithKey still throws when the module, the
// certificate or the key can't be reached, so callers must handle both.
QByteArray TokenDecrypt(const QByteArray& ADer, const QByteArray& AEncrypted)
{
  return WithKey(ADer, [&](CK_FUNCTION_LIST_PTR AFn, CK_SESSION_HANDLE ASession, CK_OBJECT_HANDLE AKey) {
    CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
    if (AFn->C_DecryptInit(ASession, &mech, AKey) != CKR_OK) return QByteArray();
    auto in = reinterpret_cast<CK_BYTE_PTR>(const_cast<char*>(AEncrypted.constData()));
    CK_ULONG len = 0;
    if (AFn->C_Decrypt(ASession, in, CK_ULONG(AEncrypted.size()), nullptr, &len) != CKR_OK || len > 8192)
      return QByteArray();
    QByteArray out(int(len), '\0');
    if (AFn->C_Decrypt(ASession, in, CK_ULONG(AEncrypted.size()), reinterpret_cast<CK_BYTE_PTR>(out.data()), &len) != CKR_OK)
      return QByteArray();
    // The length asked for first may be an upper bound, such as 256 bytes for a 2048-bit key,
    // because the padding is removed during decryption. The second call tells the true size.
    out.truncate(int(len));
    return out;
  });
}

} // namespace

// The tokens are listed once, during the first call, so one inserted later gets no decryptor.
// Listing may ask for a PIN. If it throws, call_once doesn't count the run and the next call tries
// again.
void FvRegisterStoreDecryptors()
{
  static std::once_flag LOnce;
  std::call_once(LOnce, [] {
    std::vector<TfvStoreId> ids = FvStoreIds();
    for (const TfvStoreId& id : ids) {
      // TokenDecrypt uses an RSA mechanism, so other key types are left out.
      if (id.Certificate->PublicKey().KeyType != pkRsa) continue;
      // Copied into the decryptor, which outlives the ids released at the end.
      const QByteArray der = id.Certificate->Raw();
      const QByteArray issuer = id.Certificate->IssuerRaw();
      const TpdfBig serial = id.Certificate->Serial();
      PdfRegisterRecipientDecrypt([der, issuer, serial](const QByteArray& AIssuer, const TpdfBig& ASerial,
                                    const QByteArray& AEncrypted) -> QByteArray {
        // Issuer and serial number together identify the recipient's certificate. Testing them
        // first avoids opening a session, or asking for a PIN, on behalf of another recipient.
        if (AIssuer != issuer || !(ASerial == serial)) return {};
        try {
          return TokenDecrypt(der, AEncrypted);
        } catch (const std::exception&) {
          return {}; // another decryptor or recipient may still open the document
        }
      });
    }
    FvFreeStoreIds(ids);
  });
}

// Nothing is loaded here. Once a module is in use, a different path makes Module return nullptr,
// so the identities vanish until the loaded path is set again.
void FvSetPkcs11Module(const QString& APath)
{
  std::lock_guard LGuard(Token().Lock);
  Token().ModulePath = APath;
}

// A login already under way holds its own copy and finishes with the former callback.
void FvSetPinCallback(const TfvPinFunc& AFunc)
{
  std::lock_guard LGuard(Token().Lock);
  Token().Pin = AFunc;
}

QString TfvStoreId::Caption() const
{
  return Certificate->DisplayName() + QStringLiteral(" \u2013 ") + Certificate->IssuerDisplayName() + QStringLiteral(" (") +
         FvDateOf(Certificate->NotAfter()).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(")");
}

std::vector<std::unique_ptr<TpdfCertificate>> FvTokenCertificates(bool AOnlyWithKey)
{
  std::vector<std::unique_ptr<TpdfCertificate>> r;
  ForEachCertificate(AOnlyWithKey, [&](const QByteArray& ADer, const QByteArray&, CK_SLOT_ID) {
    // Caught inside the visitor so that the walk goes on; an exception leaving it would lose the
    // remaining certificates and tokens.
    try {
      r.push_back(std::make_unique<TpdfCertificate>(ADer));
    } catch (const std::exception&) {
      // an unreadable certificate is passed over
    }
  });
  return r;
}

std::vector<TfvStoreId> FvStoreIds()
{
  std::vector<TfvStoreId> r;
  // Index is the size before the insertion, so it counts from 0 without gaps. It is a position in
  // this result and not a slot number.
  for (auto& c : FvTokenCertificates(true)) r.push_back({std::move(c), int32_t(r.size())});
  return r;
}

void FvFreeStoreIds(std::vector<TfvStoreId>& AIds) { AIds.clear(); }

// The signer holds plain pointers: its certificate belongs to AId and its chain to AKeep. AKeep is
// overwritten, so reusing the same vector for a second signer can leave the first one's chain
// dangling.
TpdfSigner FvStoreSigner(const TfvStoreId& AId, std::vector<TfvCertRef>& AKeep)
{
  TpdfSigner r;
  r.Certificate = AId.Certificate.get();
  AKeep = FvCertificateChain(*AId.Certificate);
  for (const TfvCertRef& c : AKeep) r.Chain << c.get();
  const QByteArray der = AId.Certificate->Raw();
  const bool isRsa = AId.Certificate->PublicKey().KeyType == pkRsa;
  // Captures the DER and not a key handle, so each signature looks up the token again and uses the
  // module and PIN callback set at that moment.
  r.Sign = [der, isRsa](TpdfHashAlg AHash, const QByteArray& ADigest) { return TokenSign(der, isRsa, AHash, ADigest); };
  return r;
}
