/*
 * Keeps the whole learning store in memory and mirrors it in one encrypted file. Open takes a
 * lock, checks the header, decrypts the rest and has Deserialize fill the maps; Persist goes the
 * other way, from Serialize through encryption to a new file that replaces the old one. Both
 * directions share the key and key check derived from the password in Open, so Persist relies on
 * Open having run. TWriter and TReader define the plain format, and Serialize and Deserialize must
 * list the same fields in the same order.
 */
#include "platform/omblearn/ombLearn.StoreFile.h"

#include "platform/omblearn/ombLearn.Abi.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file consists of this magic, the key check, the nonce, the ciphertext and the tag. A store
// without entries has 28 plain bytes (magic, version, five counts) and so takes 4 + 16 + 12 + 28 +
// 16 = 76 bytes.
constexpr char kMagic[4] = {'O', 'L', 'S', '1'};
constexpr char kPlainMagic[4] = {'O', 'L', 'S', 'P'};
constexpr int kCheckLen = 16;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
constexpr int kHeaderLen = 4 + kCheckLen;

QString Prefixed(const char16_t* APrefix, const QString& AText)
{
  return QString::fromUtf16(APrefix) + AText;
}

// The password is the HMAC key and the label the message, so different labels give unrelated
// values from one password. The 32 bytes of SHA-256 are just the key length AES-256 needs.
QByteArray Hmac(const QString& APassword, const char* ALabel)
{
  const QByteArray key = APassword.toUtf8();
  unsigned char out[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(ALabel),
       std::strlen(ALabel), out, &len);
  return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// ---------------------------------------------------------------- plain contents

class TWriter {
public:
  // Numbers are written in the byte order of the host, and TReader copies them back the same way;
  // a change on one side needs the same change on the other.
  void U32(uint32_t AValue) { FOut.append(reinterpret_cast<const char*>(&AValue), 4); }
  void F64(double AValue) { FOut.append(reinterpret_cast<const char*>(&AValue), 8); }
  // A 4-byte length precedes the data, so "abc" takes 7 bytes and an empty array 4.
  void Bytes(const QByteArray& AData)
  {
    U32(uint32_t(AData.size()));
    FOut.append(AData);
  }
  void Text(const QString& AText) { Bytes(AText.toUtf8()); }
  void Raw(const char* AData, int ALen) { FOut.append(AData, ALen); }
  QByteArray& Out() { return FOut; }

private:
  QByteArray FOut;
};

// Every read is checked against what is left; a count is refused when even its smallest
// items could not fit, so no allocation follows a forged size.
class TReader {
public:
  // Keeps a reference, not a copy, so the byte array must outlive the reader.
  explicit TReader(const QByteArray& AData) : FData(AData) {}
  bool Ok() const { return FOk; }
  bool AtEnd() const { return FPos == FData.size(); }
  uint32_t U32()
  {
    uint32_t v = 0;
    if (!Take(&v, 4)) return 0;
    return v;
  }
  double F64()
  {
    double v = 0;
    Take(&v, 8);
    return v;
  }
  uint32_t Count(int AMinItemBytes)
  {
    const uint32_t n = U32();
    // With 500 bytes left, a count of 100 items of at least 12 bytes is refused, since 1200 bytes
    // cannot follow. The product is taken in 64 bits so that a large count cannot wrap round.
    if (FOk && int64_t(n) * AMinItemBytes > FData.size() - FPos) FOk = false;
    return FOk ? n : 0;
  }
  QByteArray Bytes()
  {
    const uint32_t n = U32();
    if (!FOk || int64_t(n) > FData.size() - FPos) {
      FOk = false;
      return {};
    }
    QByteArray r = FData.mid(FPos, n);
    FPos += n;
    return r;
  }
  QString Text() { return QString::fromUtf8(Bytes()); }
  bool Magic(const char* AMagic)
  {
    char m[4];
    return Take(m, 4) && std::memcmp(m, AMagic, 4) == 0;
  }

private:
  bool Take(void* ATarget, qsizetype ALen)
  {
    // A failure sticks: once FOk is false, later reads give zero or empty values. That lets
    // Deserialize read several fields in a row and test the outcome afterwards.
    if (!FOk || FData.size() - FPos < ALen) {
      FOk = false;
      return false;
    }
    std::memcpy(ATarget, FData.constData() + FPos, size_t(ALen));
    FPos += ALen;
    return true;
  }
  const QByteArray& FData;
  qsizetype FPos = 0;
  bool FOk = true;
};

// Handles both directions of AES-256-GCM. ATag is an output when encrypting and an input when
// decrypting; AAad is authenticated but not encrypted.
bool Crypt(bool AEncrypt, const QByteArray& AKey, const QByteArray& ANonce, const QByteArray& AAad,
           const QByteArray& AIn, QByteArray& AOut, QByteArray& ATag)
{
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce handed over. The -1 keeps the direction set by the first call.
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, AEncrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_CipherInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(AKey.constData()),
                              reinterpret_cast<const unsigned char*>(ANonce.constData()), -1) == 1;
  int len = 0;
  if (ok)
    ok = EVP_CipherUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(AAad.constData()),
                          int(AAad.size())) == 1;
  AOut.resize(AIn.size() + 16);
  int written = 0;
  if (ok && !AIn.isEmpty()) {
    ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(AOut.data()), &len,
                          reinterpret_cast<const unsigned char*>(AIn.constData()), int(AIn.size())) == 1;
    written = len;
  }
  // The expected tag has to be set before the final call, because that call compares it when
  // decrypting. When encrypting, the tag exists only after the final call.
  if (ok && !AEncrypt)
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, const_cast<char*>(ATag.constData())) == 1;
  if (ok) {
    ok = EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(AOut.data()) + written, &len) == 1;
    written += len;
  }
  if (ok && AEncrypt) {
    ATag.resize(kTagLen);
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, ATag.data()) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  // Decryption produces output before the tag is verified, so on failure the result is emptied and
  // no unauthenticated bytes reach the caller.
  AOut.resize(ok ? written : 0);
  return ok;
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
bool RandomBytes(char* ATarget, size_t ALen)
{
  size_t done = 0;
  while (done < ALen) {
    const ssize_t n = getrandom(ATarget + done, ALen - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// write may accept only part of the data: if 4 of 10 bytes are taken, the next round continues at
// offset 4 with 6 left.
bool WriteAll(int AFd, const char* AData, size_t ALen)
{
  while (ALen > 0) {
    const ssize_t n = ::write(AFd, AData, ALen);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    AData += n;
    ALen -= size_t(n);
  }
  return true;
}

}  // namespace

QByteArray OlStoreCipherKey(const QString& APassword)
{
  return Hmac(APassword, "ombLearn store/1 cipher key");
}

// These 16 bytes stand unencrypted in the file header. They come from another label than the
// cipher key, so they do not contain part of it.
QByteArray OlStoreKeyCheck(const QString& APassword)
{
  return Hmac(APassword, "ombLearn store/1 key check").left(kCheckLen);
}

TolStoreFile::~TolStoreFile()
{
  if (FLockFd >= 0) ::close(FLockFd);  // closing drops the flock
  // OPENSSL_cleanse is used because a plain memset just before the memory is released could be
  // optimised away.
  OPENSSL_cleanse(FCipherKey.data(), size_t(FCipherKey.size()));
}

std::unique_ptr<TolStoreFile> TolStoreFile::Open(const QString& AFileName, const QString& APassword, QString& AError)
{
  std::unique_ptr<TolStoreFile> store(new TolStoreFile());
  store->FFileName = AFileName;
  store->FCipherKey = OlStoreCipherKey(APassword);
  store->FCheck = OlStoreKeyCheck(APassword);
  const QByteArray path = QFile::encodeName(AFileName);
  const QByteArray lockPath = path + ".lock";
  // The lock lies on a file of its own because Persist replaces the store file by renaming; a lock
  // on the store itself would stay with the replaced file. O_CLOEXEC keeps programs started by
  // exec from inheriting the descriptor and holding the lock.
  store->FLockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (store->FLockFd < 0) {
    AError = QStringLiteral("ombLearn: Sperrdatei lässt sich nicht anlegen: %1 (%2)")
                 .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;
  }
  // LOCK_NB makes a store in use fail at once instead of waiting. On this and every later error
  // return, destroying the store object closes the descriptor and frees the lock.
  if (::flock(store->FLockFd, LOCK_EX | LOCK_NB) != 0) {
    AError = errno == EWOULDBLOCK ? Prefixed(kOlErrLocked, AFileName)
                                  : QStringLiteral("ombLearn: Lernablage lässt sich nicht sperren: %1 (%2)")
                                        .arg(AFileName, QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;
  }

  QFile file(AFileName);
  // A missing file becomes an empty store that is written immediately, so an unwritable location
  // shows up on opening and not at the first change.
  if (!file.exists()) {
    if (!store->Persist(AError)) return nullptr;
    return store;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    AError = QStringLiteral("ombLearn: Lernablage lässt sich nicht lesen: ") + AFileName;
    return nullptr;
  }
  // Checked before readAll, so an oversized file is never loaded into memory.
  if (file.size() > kOlMaxStoreBytes) {
    AError = Prefixed(kOlErrDamaged, AFileName);
    return nullptr;
  }
  const QByteArray data = file.readAll();
  if (data.size() < kHeaderLen + kNonceLen + kTagLen || std::memcmp(data.constData(), kMagic, 4) != 0) {
    AError = Prefixed(kOlErrDamaged, AFileName);
    return nullptr;
  }
  // Comparing the key check before decrypting is what separates a wrong key from damage; a failed
  // GCM tag alone could not tell the two apart.
  if (data.mid(4, kCheckLen) != store->FCheck) {
    AError = Prefixed(kOlErrWrongKey, AFileName);
    return nullptr;
  }
  // In a file of 76 bytes, the nonce starts at offset 20, the ciphertext covers offsets 32 to 59
  // and the tag fills the last 16 bytes.
  const QByteArray nonce = data.mid(kHeaderLen, kNonceLen);
  QByteArray tag = data.right(kTagLen);
  const QByteArray cipher = data.mid(kHeaderLen + kNonceLen, data.size() - kHeaderLen - kNonceLen - kTagLen);
  QByteArray plain;
  if (!Crypt(false, store->FCipherKey, nonce, data.left(kHeaderLen), cipher, plain, tag) ||
      !store->Deserialize(plain)) {
    AError = Prefixed(kOlErrDamaged, AFileName);
    return nullptr;
  }
  return store;
}

// Builds a store from plain contents alone, with no lock, file name or key set. Null means that
// the contents could not be parsed.
std::unique_ptr<TolStoreFile> TolStoreFile::FromContents(const QByteArray& APlain)
{
  std::unique_ptr<TolStoreFile> store(new TolStoreFile());
  if (!store->Deserialize(APlain)) return nullptr;
  return store;
}

bool TolStoreFile::Persist(QString& AError)
{
  const QByteArray plain = Serialize();
  // Each write draws a new nonce, because GCM loses its protection when a nonce is used twice with
  // the same key.
  QByteArray nonce(kNonceLen, '\0');
  QByteArray cipher, tag;
  QByteArray header(kMagic, 4);
  header += FCheck;
  if (!RandomBytes(nonce.data(), size_t(nonce.size())) || !Crypt(true, FCipherKey, nonce, header, plain, cipher, tag)) {
    AError = QStringLiteral("ombLearn: Verschlüsselung fehlgeschlagen");
    return false;
  }
  const QByteArray path = QFile::encodeName(FFileName);
  // The temporary file lies beside the store, so the rename stays within one file system and
  // replaces the old file in one step. mkostemp writes the final name into this buffer, which the
  // rename uses later.
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  auto fail = [&](int AErrno) {
    AError = QStringLiteral("ombLearn: Lernablage lässt sich nicht schreiben: %1 (%2)")
                 .arg(FFileName, QString::fromLocal8Bit(std::strerror(AErrno)));
    return false;
  };
  if (fd < 0) return fail(errno);
  // The data is synced before the rename; otherwise a crash could leave the store's name on a file
  // whose contents never reached the disk.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, header.constData(), size_t(header.size())) &&
            WriteAll(fd, nonce.constData(), size_t(nonce.size())) &&
            WriteAll(fd, cipher.constData(), size_t(cipher.size())) &&
            WriteAll(fd, tag.constData(), size_t(tag.size())) && ::fdatasync(fd) == 0;
  // Saved at once, because the close that follows can overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.constData(), path.constData()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return fail(err);
  }
  return true;
}

QByteArray TolStoreFile::Serialize() const
{
  TWriter w;
  w.Raw(kPlainMagic, 4);
  // The format version, which Deserialize compares with 1; a store with another number is refused.
  w.U32(1);
  w.U32(uint32_t(Meta.size()));
  for (const auto& [key, value] : Meta) {
    w.Text(key);
    w.Text(value);
  }
  w.U32(uint32_t(Models.size()));
  for (const auto& [name, model] : Models) {
    w.Text(name);
    w.Text(model.BaseVersion);
    w.Bytes(model.Stream);
  }
  w.U32(uint32_t(Examples.size()));
  for (const auto& [name, list] : Examples) {
    w.Text(name);
    w.U32(uint32_t(list.size()));
    for (const TolStoredExample& e : list) {
      w.Text(e.ClassName);
      w.F64(e.Weight);
      w.Text(e.Source);
      w.U32(uint32_t(e.Features.size()));
      for (const auto& [key, value] : e.Features) {
        w.Text(key);
        w.F64(value);
      }
    }
  }
  w.U32(uint32_t(Documents.size()));
  for (const auto& [id, data] : Documents) {
    w.Text(id.first);
    w.Text(id.second);
    w.Bytes(data);
  }
  w.U32(uint32_t(Notes.size()));
  for (const auto& [id, note] : Notes) {
    w.Text(id.first);
    w.Text(id.second);
    w.U32(note.Count);
    w.U32(note.Corrected);
  }
  // Out returns a reference, so without the move the whole buffer would be treated as a copy.
  return std::move(w.Out());
}

// Fills the maps while reading, so a false result can leave them partly filled; Open and
// FromContents discard the object in that case.
bool TolStoreFile::Deserialize(const QByteArray& APlain)
{
  TReader r(APlain);
  if (!r.Magic(kPlainMagic) || r.U32() != 1) return false;
  // The number given to Count is the smallest size of one item: here two length prefixes of 4
  // bytes each.
  for (uint32_t i = 0, n = r.Count(8); i < n && r.Ok(); ++i) {
    const QString key = r.Text();
    Meta[key] = r.Text();
  }
  for (uint32_t i = 0, n = r.Count(12); i < n && r.Ok(); ++i) {
    const QString name = r.Text();
    TolStoredModel& m = Models[name];
    m.BaseVersion = r.Text();
    m.Stream = r.Bytes();
  }
  for (uint32_t i = 0, n = r.Count(8); i < n && r.Ok(); ++i) {
    std::vector<TolStoredExample>& list = Examples[r.Text()];
    // An example takes at least 20 bytes: two text lengths and the feature count at 4 bytes each,
    // plus the weight at 8.
    const uint32_t count = r.Count(20);
    list.reserve(count);
    for (uint32_t k = 0; k < count && r.Ok(); ++k) {
      TolStoredExample e;
      e.ClassName = r.Text();
      e.Weight = r.F64();
      e.Source = r.Text();
      const uint32_t features = r.Count(12);
      e.Features.reserve(features);
      for (uint32_t f = 0; f < features && r.Ok(); ++f) {
        // The key is read in a statement of its own because C++ does not fix the order in which
        // function arguments are evaluated; the value could otherwise be read first.
        QString key = r.Text();
        e.Features.emplace_back(std::move(key), r.F64());
      }
      list.push_back(std::move(e));
    }
  }
  for (uint32_t i = 0, n = r.Count(12); i < n && r.Ok(); ++i) {
    QString kind = r.Text();
    QString key = r.Text();
    Documents[{kind, key}] = r.Bytes();
  }
  for (uint32_t i = 0, n = r.Count(16); i < n && r.Ok(); ++i) {
    QString model = r.Text();
    QString cls = r.Text();
    TolNote& note = Notes[{model, cls}];
    note.Count = r.U32();
    note.Corrected = r.U32();
  }
  // Bytes left over after the last section count as an error too, not only missing ones.
  return r.Ok() && r.AtEnd();
}
