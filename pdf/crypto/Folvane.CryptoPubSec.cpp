// The Adobe.PubSec security handler: recipient envelopes, the decryptor list and the hook.
#include "pdf/crypto/Folvane.CryptoPubSec.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Random.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include <mutex>
#include <vector>

namespace {

// Encrypts a document's key seed for RSA certificates and recovers it on opening. When writing,
// PdfEncryptForRecipients puts one random seed and the permission bits into an envelope per
// recipient, then hashes the seed with all the envelopes into the file key. When opening,
// PdfPubSecHandler offers the envelopes to the registered decryptors in turn, and TryDecryptor
// rebuilds that hash, so both sides must feed it the same bytes in the same order. The decryptor
// list is process-wide state behind a mutex.
const char* const kOidEnvelopedData = "1.2.840.113549.1.7.3";
const char* const kOidAes256Cbc = "2.16.840.1.101.3.4.1.42";

// A file names a handful of recipients; the limits keep a hostile file from making one open
// run thousands of RSA decryptions.
constexpr int kMaxRecipientStrings = 64;
constexpr int kMaxDecryptorCalls = 256;

std::mutex GDecryptorLock;
std::vector<TpdfRecipientDecrypt> GDecryptors;

// A decryptor with a budget shared by all its calls of one open.
struct TBudget {
  // Counts down across decryptors: four of them, each failing on 64 strings with one matching
  // entry, use up all 256 calls.
  int Left = kMaxDecryptorCalls;
};

QByteArray StripPadding(const QByteArray& AData)
{
  // back() needs at least one byte, so empty data leaves first.
  if (AData.isEmpty()) return AData;
  // The last byte gives the padding length: 32 bytes ending in 8 shrink to 24. A value outside 1
  // to 16, or beyond the data size, returns the data unchanged.
  const int p = uint8_t(AData.back());
  return p >= 1 && p <= 16 && p <= AData.size() ? AData.left(AData.size() - p) : AData;
}

// Picks the cipher from the algorithm's OID; its second child carries the parameters, which for
// AES and triple DES are the IV itself. An unsupported OID raises, which TryDecryptor turns into
// moving on to the next envelope.
QByteArray DecryptContent(const TpdfDer& AAlgorithm, const QByteArray& AKey, const QByteArray& AData)
{
  const QString oid = AAlgorithm.Child(0).AsOid();
  if (oid == QLatin1String("2.16.840.1.101.3.4.1.2") || oid == QLatin1String("2.16.840.1.101.3.4.1.22") ||
      oid == QLatin1String(kOidAes256Cbc))
    return StripPadding(TpdfAes(AKey).DecryptCbc(AData, AAlgorithm.Child(1).Content(), false));
  if (oid == QLatin1String("1.2.840.113549.3.7"))
    return StripPadding(PdfDesCbc(AKey, AAlgorithm.Child(1).Content(), AData));
  if (oid == QLatin1String("1.2.840.113549.3.2")) {
    const TpdfDer p = AAlgorithm.Child(1);
    // RC2 parameters are either a sequence with the IV as its last element or the bare IV. The
    // effective key bits come from the key length, so 16 bytes mean 128.
    const QByteArray iv = p.FTag == 0x30 ? p.Children().back().Content() : p.Content();
    return StripPadding(PdfRc2Cbc(AKey, int32_t(AKey.size()) * 8, iv, AData));
  }
  throw EpdfCrypto(QStringLiteral("Inhaltsverschlüsselung %1 wird nicht unterstützt.").arg(oid));
}

// The recipient strings of the Encrypt dictionary or of its stream crypt filter.
QList<QByteArray> ReadRecipients(TpdfDict* AEncrypt, bool& AEncryptMetadata)
{
  AEncryptMetadata = AEncrypt->BoolValue("EncryptMetadata", true);
  // Returns true for any string or array, even an empty one, so a Recipients entry at the top
  // level keeps the crypt filter from being searched.
  const auto collect = [](TpdfObject* AValue, QList<QByteArray>& AList) {
    if (const TpdfString* s = PdfAs<TpdfString>(AValue)) {
      AList.append(s->Bytes());
      return true;
    }
    if (TpdfArray* a = PdfAs<TpdfArray>(AValue)) {
      for (int32_t i = 0; i < a->Count(); ++i)
        if (const TpdfString* s = PdfAs<TpdfString>(a->GetItem(i))) AList.append(s->Bytes());
      return true;
    }
    return false;
  };
  QList<QByteArray> list;
  if (collect(AEncrypt->Get("Recipients"), list)) return list;
  if (TpdfDict* cf = PdfAs<TpdfDict>(AEncrypt->Get("CF"))) {
    if (TpdfDict* filter = PdfAs<TpdfDict>(cf->Get(AEncrypt->NameValue("StmF", QStringLiteral("DefaultCryptFilter"))))) {
      // The filter's own flag wins; the dictionary's value serves only as its default.
      AEncryptMetadata = filter->BoolValue("EncryptMetadata", AEncryptMetadata);
      collect(filter->Get("Recipients"), list);
    }
  }
  return list;
}

bool TryDecryptor(TpdfDict* AEncrypt, const TpdfRecipientDecrypt& ADecrypt, TBudget& ABudget, QByteArray& AKey,
                  int32_t& AP)
{
  AKey.clear();
  // -1 has every permission bit set and stays in place when an envelope holds a seed without
  // permissions.
  AP = -1;
  bool encryptMetadata = true;
  const QList<QByteArray> recipients = ReadRecipients(AEncrypt, encryptMetadata);
  if (recipients.size() > kMaxRecipientStrings) return false;
  const TpdfRecipientDecrypt limited = [&](const QByteArray& AIssuer, const TpdfBig& ASerial, const QByteArray& AKeyBytes) {
    // Once the budget is spent, the empty answer looks like a foreign certificate to
    // PdfOpenRecipient, so no further private-key work happens.
    if (--ABudget.Left < 0) return QByteArray();
    return ADecrypt(AIssuer, ASerial, AKeyBytes);
  };
  QByteArray seed;
  for (const QByteArray& r : recipients) {
    try {
      seed = PdfOpenRecipient(r, limited);
    } catch (const Exception&) {
      // One malformed or unsupported envelope must not hide a later one that can be opened.
      seed.clear();
    }
    if (seed.size() >= 20) break;
  }
  if (seed.size() < 20) return false;
  // The four bytes after the seed are P, high byte first: FF FF F0 C0 gives -3904. Going through
  // uint8_t stops a negative char from spreading its sign into the higher bytes.
  if (seed.size() >= 24)
    AP = int32_t(uint32_t(uint8_t(seed[20])) << 24 | uint32_t(uint8_t(seed[21])) << 16 | uint32_t(uint8_t(seed[22])) << 8 |
                 uint8_t(seed[23]));
  QByteArray input = seed.left(20);
  // Every recipient string goes into the hash in file order, not just the one opened; otherwise
  // recipients would derive different keys.
  for (const QByteArray& r : recipients) input += r;
  if (!encryptMetadata) input += QByteArray(4, '\xFF');
  AKey = AEncrypt->IntValue("V", 4) < 5 ? PdfHash(haSha1, input) : PdfHash(haSha256, input);
  return true;
}

}  // namespace

QByteArray PdfBuildRecipient(const TpdfCertificate& ACertificate, const QByteArray& AContent)
{
  const QByteArray cek = PdfRandomBytes(32), iv = PdfRandomBytes(16);
  // 24 bytes of content get 8 padding bytes. A multiple of 16 gets a whole extra block, so the
  // last byte is always a padding length.
  const int n = 16 - int(AContent.size() % 16);
  const QByteArray encrypted = TpdfAes(cek).EncryptCbc(AContent + QByteArray(n, char(n)), iv, false);
  const QByteArray wrapped = PdfRsaEncrypt(ACertificate.PublicKey(), cek);
  const QByteArray recipientInfo =
      DerSequence({DerInt64(0), DerSequence({ACertificate.IssuerRaw(), DerInteger(ACertificate.Serial())}),
                   DerAlgorithmId(QStringLiteral("1.2.840.113549.1.1.1"), true), DerOctetString(wrapped)});
  const QByteArray eci = DerSequence({DerOid(QStringLiteral("1.2.840.113549.1.7.1")),
                                      DerSequence({DerOid(QLatin1String(kOidAes256Cbc)), DerOctetString(iv)}),
                                      DerTlv(0x80, encrypted)});
  return DerSequence({DerOid(QLatin1String(kOidEnvelopedData)),
                      DerExplicit(0, DerSequence({DerInt64(0), DerSet({recipientInfo}), eci}))});
}

QByteArray PdfOpenRecipient(const QByteArray& ARecipient, const TpdfRecipientDecrypt& ADecrypt)
{
  const TpdfDer info = TpdfDer::Parse(ARecipient, 0);
  const TpdfDer env = info.Child(1).Inner();
  const QList<TpdfDer> parts = env.Children();
  // An optional originator element may sit between the version and the recipient set (tag 0x31),
  // moving the set from index 1 to 2.
  const TpdfDer infos = env.Child(1).FTag == 0x31 ? env.Child(1) : env.Child(2);
  QByteArray cek;
  for (const TpdfDer& ri : infos.Children()) {
    if (ri.FTag != 0x30) continue;
    const TpdfDer rid = ri.Child(1);
    // Only recipients named by issuer and serial are handled; the key identifier form has a
    // different tag and is skipped.
    if (rid.FTag != 0x30) continue;
    cek = ADecrypt(rid.Child(0).Raw(), rid.Child(1).AsBig(), ri.Child(3).Content());
    if (!cek.isEmpty()) break;
  }
  if (cek.isEmpty()) return {};
  // Optional attributes may follow the encrypted content info; as they are not a plain sequence,
  // the element before them is taken.
  const TpdfDer eci = parts.back().FTag == 0x30 ? parts.back() : env.Child(int32_t(parts.size()) - 2);
  const TpdfDer content = eci.Child(2);
  return DecryptContent(eci.Child(1), cek, content.IsConstructed() ? content.AsOctets() : content.Content());
}

bool PdfPubSecHandler(TpdfDict* AEncrypt, QByteArray& AKey, int32_t& AP)
{
  if (!AEncrypt) return false;
  std::vector<TpdfRecipientDecrypt> decryptors;
  {
    // Iterating over a copy lets a decryptor change the list without deadlocking on this mutex,
    // and other threads can't invalidate the loop.
    const std::lock_guard<std::mutex> lock(GDecryptorLock);
    decryptors = GDecryptors;
  }
  TBudget budget;
  for (const TpdfRecipientDecrypt& d : decryptors) {
    QByteArray key;
    int32_t p = -1;
    if (TryDecryptor(AEncrypt, d, budget, key, p)) {
      // The outputs are written only on success, so a failed open leaves the caller's values
      // alone.
      AKey = key;
      AP = p;
      return true;
    }
    if (budget.Left <= 0) break;
  }
  return false;
}

void PdfRegisterRecipientDecrypt(TpdfRecipientDecrypt ADecrypt)
{
  {
    const std::lock_guard<std::mutex> lock(GDecryptorLock);
    GDecryptors.push_back(std::move(ADecrypt));
  }
  PdfSetCertificateHandler(&PdfPubSecHandler);
}

void PdfUsePubSecIdentity(const TpdfCertificate& ACertificate, const TpdfPrivateKey& AKey)
{
  // The lambda owns copies of issuer, serial and key because it outlives this call, staying in the
  // list until it is cleared.
  PdfRegisterRecipientDecrypt([issuer = ACertificate.IssuerRaw(), serial = ACertificate.Serial(),
                               key = AKey](const QByteArray& AIssuer, const TpdfBig& ASerial, const QByteArray& AWrapped) {
    if (!BytesEqual(AIssuer, issuer) || !(ASerial == serial)) return QByteArray();
    return PdfRsaDecrypt(key, AWrapped);
  });
}

void PdfClearRecipientDecryptors()
{
  {
    const std::lock_guard<std::mutex> lock(GDecryptorLock);
    GDecryptors.clear();
  }
  PdfSetCertificateHandler(nullptr);
}

void PdfEncryptForRecipients(TpdfDocument& ADocument, const QList<const TpdfCertificate*>& ARecipients,
                             TpdfPermissions APermissions)
{
  if (ARecipients.isEmpty()) throw EpdfCrypto(QStringLiteral("Keine Empfänger angegeben."));
  const QByteArray seed = PdfRandomBytes(20);
  const int32_t p = PdfPermissionsToP(APermissions);
  QByteArray content = seed;
  // High byte first, as TryDecryptor reads it back: -4 becomes FF FF FF FC.
  content.append(char(uint32_t(p) >> 24)).append(char(uint32_t(p) >> 16)).append(char(uint32_t(p) >> 8)).append(char(p));
  auto recipients = std::make_unique<TpdfArray>();
  QByteArray keyInput = seed;
  for (const TpdfCertificate* c : ARecipients) {
    if (!c) throw EpdfCrypto(QStringLiteral("Keine Empfänger angegeben."));
    const QByteArray r = PdfBuildRecipient(*c, content);
    // The hash must take exactly the bytes stored in the array. Envelopes contain fresh random
    // values, so building one again would give a different key.
    keyInput += r;
    recipients->Add(std::make_unique<TpdfString>(r, true));
  }
  auto filter = std::make_unique<TpdfDict>();
  filter->PutName(QStringLiteral("Type"), QStringLiteral("CryptFilter"));
  filter->PutName(QStringLiteral("CFM"), QStringLiteral("AESV3"));
  filter->PutInt(QStringLiteral("Length"), 256);
  filter->Put(QStringLiteral("Recipients"), std::move(recipients));
  filter->PutBool(QStringLiteral("EncryptMetadata"), true);
  auto cf = std::make_unique<TpdfDict>();
  cf->Put(QStringLiteral("DefaultCryptFilter"), std::move(filter));
  auto encrypt = std::make_unique<TpdfDict>();
  encrypt->PutName(QStringLiteral("Filter"), QStringLiteral("Adobe.PubSec"));
  encrypt->PutName(QStringLiteral("SubFilter"), QStringLiteral("adbe.pkcs7.s5"));
  // V 5 makes TryDecryptor choose SHA-256, matching the hash used for the key below.
  encrypt->PutInt(QStringLiteral("V"), 5);
  encrypt->PutInt(QStringLiteral("R"), 5);
  encrypt->PutInt(QStringLiteral("Length"), 256);
  encrypt->Put(QStringLiteral("CF"), std::move(cf));
  encrypt->PutName(QStringLiteral("StmF"), QStringLiteral("DefaultCryptFilter"));
  encrypt->PutName(QStringLiteral("StrF"), QStringLiteral("DefaultCryptFilter"));
  encrypt->PutBool(QStringLiteral("EncryptMetadata"), true);
  // CreateWithKey needs the dictionary while it is still owned here; the next statement moves it
  // away and is the first to touch the document.
  std::unique_ptr<TpdfSecurity> security = TpdfSecurity::CreateWithKey(encrypt.get(), PdfHash(haSha256, keyInput), p);
  ADocument.SetCustomEncryption(std::move(security), std::move(encrypt));
}
