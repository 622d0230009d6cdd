#pragma once
// The learning library's store: models (as model streams), training examples, meta values,
// documents and prediction notes of one file, held in memory while the store is open.
//
// File: "OLS1", a 16-byte key check, a 12-byte nonce, the AES-256-GCM ciphertext of the
// contents and its 16-byte tag; the first 20 bytes are authenticated too. Both the cipher key
// and the key check are HMAC-SHA256 of a fixed label under the UTF-8 password, so a wrong key
// is told apart from a damaged file before anything is decrypted. Every change rewrites the
// whole file through a fresh temporary file in the same folder, renamed over the old one.
//
// An open store holds an exclusive flock on "<file>.lock" until it is closed: a second opener
// (this process or another) is refused as "in use" and the file is left alone.
//
// Not thread-safe: the program calls the library under its own lock.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct TolStoredExample {
  std::vector<std::pair<QString, double>> Features;
  QString ClassName;
  double Weight = 1;
  QString Source;
};

struct TolStoredModel {
  QByteArray Stream;
  QString BaseVersion;
};

struct TolNote {
  uint32_t Count = 0;
  uint32_t Corrected = 0;
};

// The largest store file that is read at all.
inline constexpr int64_t kOlMaxStoreBytes = int64_t(512) << 20;

class TolStoreFile {
public:
  ~TolStoreFile();
  TolStoreFile(const TolStoreFile&) = delete;
  TolStoreFile& operator=(const TolStoreFile&) = delete;

  // Locks, reads and decrypts the file, or makes a new empty store there. Null with AError
  // (beginning with one of the kOlErr… prefixes where they apply) on failure.
  static std::unique_ptr<TolStoreFile> Open(const QString& AFileName, const QString& APassword, QString& AError);

  // Writes the whole store (atomic replace). False with AError when the file was not replaced.
  bool Persist(QString& AError);

  // The plain contents as they are encrypted, and a store (without file) read back from
  // them; null when they do not parse completely. For tests and the fuzz harness.
  QByteArray Contents() const { return Serialize(); }
  static std::unique_ptr<TolStoreFile> FromContents(const QByteArray& APlain);

  std::map<QString, QString> Meta;
  std::map<QString, TolStoredModel> Models;
  std::map<QString, std::vector<TolStoredExample>> Examples;
  std::map<std::pair<QString, QString>, QByteArray> Documents;
  std::map<std::pair<QString, QString>, TolNote> Notes;

  const QString& FileName() const noexcept { return FFileName; }

private:
  TolStoreFile() = default;
  QByteArray Serialize() const;
  bool Deserialize(const QByteArray& APlain);

  QString FFileName;
  QByteArray FCipherKey;
  QByteArray FCheck;
  int FLockFd = -1;
};

// Key material of a password: the AES-256 key and the 16-byte key check.
QByteArray OlStoreCipherKey(const QString& APassword);
QByteArray OlStoreKeyCheck(const QString& APassword);
