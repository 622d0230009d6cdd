/*
 * Keeps the learning models in one keyed store file and hands out learners and template storages
 * that work on it. Methods of the learning object that need the store take a reentrant lock and
 * call EnsureStore, which on first need gets the secret, derives key and installation id from it,
 * opens the file and loads or rebuilds the models. Learners and storages look up model or store
 * under that lock on each call, so both can be replaced behind them. Sample batches are learned on
 * a detached thread, which Shutdown waits for before closing the store.
 */
#include "app/shell/FolvaneApp.Learn.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LearnSamples gives samples of this class weight 1.0, whatever weight the caller passes.
const QString kSonst = QStringLiteral("sonst");
const QString kConfirmed = QStringLiteral("bestaetigt");
// Stored as hex, so the secret's text is 64 characters long.
constexpr int kSecretBytes = 32;
constexpr int kMaxAsideCopies = 1000;

QString Errno(int AErrno) { return QString::fromLocal8Bit(std::strerror(AErrno)); }

// Accepts only the form RandomHex produces, 64 lower-case hex digits. Anything else, upper-case
// digits included, makes FvLearnSecret write a new secret.
bool IsSecret(const QByteArray& AText)
{
  if (AText.size() != kSecretBytes * 2) return false;
  for (char c : AText)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The file's text when it is a regular file of ours; its mode is narrowed to the user.
bool ReadSecretFile(const QByteArray& APath, QByteArray& AText, bool& AExists)
{
  // Tells whether the file could be opened, apart from whether its content was usable;
  // FvLearnSecret chooses between link and rename by it.
  AExists = false;
  // O_NOFOLLOW refuses a symbolic link as the last path component. The checks below run on the
  // open descriptor, so they concern the very file that is then read.
  const int fd = ::open(APath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  AExists = true;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= 1024;
  // 077 covers the group and other bits: mode 0644 leaves 044 here and is narrowed to 0600.
  if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  char buffer[1025];
  ssize_t n = 0;
  if (ok) {
    n = ::read(fd, buffer, sizeof buffer - 1);
    ok = n >= 0;
  }
  ::close(fd);
  // Trimming removes the line feed FvLearnSecret writes after the digits; with it IsSecret would
  // count 65 characters.
  if (ok) AText = QByteArray(buffer, int(n)).trimmed();
  return ok;
}

bool RandomHex(QByteArray& AHex)
{
  unsigned char bytes[kSecretBytes];
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // continues at the offset reached until all 32 are there.
  size_t done = 0;
  while (done < sizeof bytes) {
    const ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  AHex = QByteArray(reinterpret_cast<const char*>(bytes), kSecretBytes).toHex();
  std::memset(bytes, 0, sizeof bytes);
  return true;
}

// Empty for empty text, for JSON that is not an object, and for a "version" that is missing or not
// a string: {"version": 3} gives empty as well. SharedJson refuses to work with an empty version.
QString VersionOf(const QString& AJson)
{
  if (AJson.isEmpty()) return QString();
  const QJsonDocument doc = QJsonDocument::fromJson(AJson.toUtf8());
  if (!doc.isObject()) return QString();
  const QJsonValue v = doc.object().value(QStringLiteral("version"));
  return v.isString() ? v.toString() : QString();
}

const TfvLearnModelInfo* ModelInfo(const QString& AName)
{
  for (const TfvLearnModelInfo& m : kFvLearnModels)
    if (AName == QLatin1String(m.Name)) return &m;
  return nullptr;
}

bool StartsWith(const QString& AText, const char16_t* APrefix)
{
  return AText.startsWith(QString::fromUtf16(APrefix));
}

}  // namespace

// ------------------------------------------------------------------------------ lock

void TfvReentrantLock::lock()
{
  const std::thread::id self = std::this_thread::get_id();
  // Relaxed order is enough: FOwner can equal this thread's id only if this thread stored it, and
  // a thread sees its own writes. SharedVersion, for example, holds the lock when BuiltinJson
  // takes it again, so FDepth rises to 2.
  if (FOwner.load(std::memory_order_relaxed) == self) {
    ++FDepth;
    return;
  }
  FMutex.lock();
  FOwner.store(self, std::memory_order_relaxed);
  // FDepth is a plain counter because only the thread holding the mutex touches it.
  FDepth = 1;
}

// Must be called by the holder, once for each lock().
void TfvReentrantLock::unlock()
{
  if (--FDepth > 0) return;
  // Cleared while the mutex is still held. Afterwards the next holder might already have stored
  // its id, and this write would erase it.
  FOwner.store(std::thread::id(), std::memory_order_relaxed);
  FMutex.unlock();
}

// ------------------------------------------------------------------------------ secret and key

bool FvLearnSecret(const QString& ASettingsDir, QString& ASecret, QString& AError)
{
  // Success leaves AError empty, and failure leaves ASecret empty, which is how EnsureStore
  // recognises it.
  ASecret.clear();
  AError.clear();
  if (!QDir().mkpath(ASettingsDir)) {
    AError = FvTrFmt("Einstellungsordner lässt sich nicht anlegen: %s", {ASettingsDir});
    return false;
  }
  const QByteArray path = QFile::encodeName(QDir(ASettingsDir).filePath(QStringLiteral("learn.secret")));
  QByteArray text;
  bool exists = false;
  if (ReadSecretFile(path, text, exists) && IsSecret(text)) {
    ASecret = QString::fromLatin1(text);
    return true;
  }
  // Missing or unusable: a new secret, written completely before it takes the name.
  QByteArray hex;
  if (!RandomHex(hex)) {
    AError = FvTr("Kein Zufall für den Schlüssel der Lernablage verfügbar.");
    return false;
  }
  // The temporary file lies in the directory of the target, because link() and rename() work only
  // within one file system.
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) {
    AError = FvTrFmt("Schlüssel der Lernablage lässt sich nicht anlegen: %s", {Errno(errno)});
    return false;
  }
  const QByteArray line = hex + '\n';
  // A short write counts as failure. The data is flushed before the file gets its final name, so
  // that name does not come to stand for a half-written secret.
  bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
  // Saved at once, since the close and unlink calls that follow may overwrite errno.
  int err = errno;
  ::close(fd);
  if (ok) {
    // link() refuses an existing name: a secret made meanwhile by another process wins.
    if (!exists) {
      // On success the file has two names; the unlink further down removes the temporary one and
      // the secret stays.
      ok = ::link(temp.constData(), path.constData()) == 0;
      err = errno;
      if (!ok && err == EEXIST) {
        ::unlink(temp.constData());
        // The other process's secret is adopted, so that both derive the same store key.
        if (ReadSecretFile(path, text, exists) && IsSecret(text)) {
          ASecret = QString::fromLatin1(text);
          return true;
        }
      }
    } else {
      // Replaces the unusable file in one step. The new secret leads to a new store key, so a
      // store written under an earlier one no longer opens with it; EnsureStore deals with that
      // case.
      ok = ::rename(temp.constData(), path.constData()) == 0;
      err = errno;
    }
  }
  ::unlink(temp.constData());
  if (!ok) {
    AError = FvTrFmt("Schlüssel der Lernablage lässt sich nicht anlegen: %s", {Errno(err)});
    return false;
  }
  ASecret = QString::fromLatin1(hex);
  return true;
}

// Takes the first 32 hex digits of the hash and groups them 8-4-4-4-12 in braces. The id depends
// on the secret alone, so it stays the same until the secret is replaced.
QString FvLearnInstallationId(const QString& ASecret)
{
  const QByteArray d =
      QCryptographicHash::hash((QStringLiteral("Folvane-Installation|") + ASecret).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(32);
  return QStringLiteral("{%1-%2-%3-%4-%5}")
      .arg(QString::fromLatin1(d.mid(0, 8)), QString::fromLatin1(d.mid(8, 4)), QString::fromLatin1(d.mid(12, 4)),
           QString::fromLatin1(d.mid(16, 4)), QString::fromLatin1(d.mid(20, 12)));
}

// The fixed text, the separators and the id format all enter the hash. Changing one of them gives
// another key for the same secret, and existing stores would not open with it.
QString FvLearnStoreKey(const QString& ASecret)
{
  const QString text = QStringLiteral("Folvane-Lernablage|8f0d5a3e-6c1b-4f7a-9e42-3b7c1d2a9f60|") + ASecret +
                       u'|' + FvLearnInstallationId(ASecret);
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// ------------------------------------------------------------------------------ the learning

TfvLearning::TfvLearning(TConfig AConfig) : FConfig(std::move(AConfig)) {}

TfvLearning::~TfvLearning() { Shutdown(); }

// Without a callback learning counts as enabled. The callback is asked on each call, so a changed
// setting takes effect at once.
bool TfvLearning::Enabled() const { return !FConfig.Enabled || FConfig.Enabled(); }

QString TfvLearning::File() const
{
  return QDir(FConfig.SettingsDir).filePath(QStringLiteral("Learning/Folvane.learn"));
}

QString TfvLearning::LastError()
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  return FLastError;
}

// Expects FLock to be held, like the other helpers that use FStore or the maps without locking.
// Without a store the caller gets its default.
QString TfvLearning::Meta(const QString& AKey, const QString& ADefault)
{
  return FStore ? FStore->GetMeta(AKey, ADefault) : ADefault;
}

// Empty stands for no store, no such document and an empty document alike.
QString TfvLearning::Document(const QString& AKind, const QString& AKey)
{
  QByteArray data;
  if (!FStore || !FStore->GetDocument(AKind, AKey, data)) return QString();
  return QString::fromUtf8(data);
}

std::shared_ptr<TolRemoteModel> TfvLearning::CachedModel(const QString& AName)
{
  const auto it = FModels.find(AName);
  return it == FModels.end() ? nullptr : it->second;
}

// An existing learner is kept: it finds its model by name on each call, so learners already handed
// out use the new model from their next call on.
void TfvLearning::CacheModel(const QString& AName, std::shared_ptr<TolRemoteModel> AModel)
{
  FModels[AName] = std::move(AModel);
  if (!FLearners.count(AName)) FLearners[AName] = std::make_shared<TfvLockedLearner>(this, AName);
}

// Models go before the store they came from. Learners still held by callers survive, find no model
// and give neutral answers.
void TfvLearning::CloseStore()
{
  FLearners.clear();
  FModels.clear();
  FStore.reset();
}

// Moves the store file to the first free name, "Folvane.learn.1.alt", then ".2.alt" and so on. An
// earlier copy is not overwritten, and after kMaxAsideCopies taken names it gives up.
bool TfvLearning::SetAside(QString& AError)
{
  const QByteArray from = QFile::encodeName(File());
  for (int n = 1; n <= kMaxAsideCopies; ++n) {
    const QByteArray to = from + '.' + QByteArray::number(n) + ".alt";
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    // These two codes mean that the rename flag or the call is not supported here, which leads to
    // the link fallback; other errors end the attempt.
    if (errno != EINVAL && errno != ENOSYS) {
      AError = Errno(errno);
      return false;
    }
    // A file system without the no-replace rename: link() refuses existing names as well.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return true;
    }
    if (errno == EEXIST) continue;
    AError = Errno(errno);
    return false;
  }
  AError = FvTr("zu viele beiseitegelegte Lernablagen");
  return false;
}

// Needs FLock. Does nothing once the store is open, after one attempt, or after Shutdown. Failure
// is not thrown to the caller: it leaves FStore null and the reason in FLastError.
void TfvLearning::EnsureStore()
{
  if (FStore || FOpenAttempted || FStopped.load()) return;
  // Set before the work starts, so a failed open is not repeated on every call; Reset clears it to
  // allow another try.
  FOpenAttempted = true;
  QString error;
  if (!OlLoadLibrary(error)) {
    FLastError = error;
    return;
  }
  try {
    const QString file = File();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
      throw EolError(FvTrFmt("Ordner der Lernablage lässt sich nicht anlegen: %s", {QFileInfo(file).absolutePath()}));
    const QString secret = Secret(error);
    if (secret.isEmpty()) throw EolError(error);
    try {
      FStore = std::make_unique<TolRemoteStore>(file, FvLearnStoreKey(secret), FvLearnInstallationId(secret));
    } catch (const EolError& e) {
      // Only a store that can never be read with this key is set aside; one in use
      // elsewhere, or unreadable for now, stays where it is.
      const bool unusable = StartsWith(e.Message(), kOlErrDamaged) || StartsWith(e.Message(), kOlErrWrongKey);
      // Rethrown errors reach the outer handlers, which record the message and leave the file
      // where it is.
      if (!unusable || !QFileInfo::exists(file)) throw;
      QString why;
      if (!SetAside(why)) throw EolError(e.Message() + QStringLiteral(" (") + why + u')');
      FStore = std::make_unique<TolRemoteStore>(file, FvLearnStoreKey(secret), FvLearnInstallationId(secret));
    }
    // Part of the same attempt: if one model cannot be opened, the store is closed again, so
    // callers see either all of it or none.
    for (const TfvLearnModelInfo& m : kFvLearnModels) OpenModel(QLatin1String(m.Name), QLatin1String(m.Resource));
    FLastError.clear();
  } catch (const Exception& e) {
    FLastError = e.Message();
    CloseStore();
  } catch (const std::exception& e) {
    FLastError = QString::fromLocal8Bit(e.what());
    CloseStore();
  }
}

QString TfvLearning::Secret(QString& AError)
{
  QString secret;
  FvLearnSecret(FConfig.SettingsDir, secret, AError);
  return secret;
}

// Picks the base, then decides whether the saved model still fits it. A base document in the store
// beats the built-in resource, and shared JSON made for that same version beats both.
void TfvLearning::OpenModel(const QString& AName, const QString& AResource)
{
  QString base = Document(QStringLiteral("grundmodell-ombai"), AName);
  if (base.isEmpty() && !AResource.isEmpty() && FConfig.Resource) base = FConfig.Resource(AResource);
  // Read before the shared JSON may replace base. The ".basis" entry thus records the underlying
  // version, not the shared one.
  const QString baseVersion = VersionOf(base);
  int32_t sharedVersion = 0;
  const QString shared = SharedJson(AName, baseVersion, sharedVersion);
  if (!shared.isEmpty()) {
    base = shared;
  } else if (Meta(AName + QStringLiteral(".gemeinsam"), QStringLiteral("0")) != QStringLiteral("0")) {
    // The shared state no longer fits the base, so its number and document are cleared; otherwise
    // this branch would run at every open.
    FStore->SetMeta(AName + QStringLiteral(".gemeinsam"), QStringLiteral("0"));
    FStore->DeleteDocument(QStringLiteral("grundmodell"), AName);
  }
  std::shared_ptr<TolRemoteModel> model = FStore->LoadModel(AName);
  // First use, or after Reset: starts from the base, or from an empty model when there is none.
  if (!model) {
    model = base.isEmpty() ? FStore->NewModel(AName, 65536, 0) : FStore->ModelFromJson(AName, base);
    model->SetAutoSave(false);
    FStore->SaveModel(*model, baseVersion);
    FStore->SetMeta(AName + QStringLiteral(".basis"), baseVersion);
  } else if (!base.isEmpty() && Meta(AName + QStringLiteral(".basis")) != baseVersion) {
    // The base has changed since the last save. With ".basis" at "felder/3" and a base of
    // "felder/4", a new model is built from the base, Replay is run on it and "felder/4" is
    // recorded, so the next open just loads it.
    model = FStore->ModelFromJson(AName, base);
    model->SetAutoSave(false);
    FStore->Replay(*model, 3);
    FStore->SaveModel(*model, baseVersion);
    FStore->SetMeta(AName + QStringLiteral(".basis"), baseVersion);
  }
  // With automatic saving off, the model is saved where this code calls SaveModel, which lets
  // LearnSamples save once per batch.
  model->SetAutoSave(false);
  FModels[AName] = model;
  FLearners[AName] = std::make_shared<TfvLockedLearner>(this, AName);
}

// Gives the shared JSON only if its number is above 0 and it was adopted for exactly this built-in
// version. In all other cases the text is empty and AVersion is 0.
QString TfvLearning::SharedJson(const QString& AName, const QString& ABuiltinVersion, int32_t& AVersion)
{
  AVersion = 0;
  if (!FStore || ABuiltinVersion.isEmpty()) return QString();
  bool ok = false;
  const int32_t version = Meta(AName + QStringLiteral(".gemeinsam"), QStringLiteral("0")).toInt(&ok);
  if (!ok || version <= 0) return QString();
  // After the built-in base moves to a new version, a shared model made for the old one is
  // ignored.
  if (Meta(AName + QStringLiteral(".gemeinsam.basis")) != ABuiltinVersion) return QString();
  QByteArray data;
  if (!FStore->GetDocument(QStringLiteral("grundmodell"), AName, data)) return QString();
  AVersion = version;
  return QString::fromUtf8(data);
}

QString TfvLearning::Status()
{
  if (!Enabled()) return FvTr("aus");
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  // "-" shows that there is no store and no recorded error, as after Shutdown following a good
  // open.
  if (!FStore) return FLastError.isEmpty() ? QStringLiteral("-") : FLastError;
  QStringList pieces;
  for (const TfvLearnModelInfo& m : kFvLearnModels) {
    const QString name = QLatin1String(m.Name);
    const std::shared_ptr<TolRemoteModel> model = CachedModel(name);
    if (!model) continue;
    pieces.append(FvTrFmt("%s: %d Lernschritte, %d Beispiele",
                          {model->Version(), static_cast<long long>(model->Steps()), FStore->ExampleCount(name)}));
  }
  return pieces.join(QStringLiteral("; "));
}

QString TfvLearning::ModelJson(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  const std::shared_ptr<TolRemoteModel> model = CachedModel(AName);
  return model ? model->ToJson() : QString();
}

// -1 means there is no store, as opposed to 0 examples.
int32_t TfvLearning::ExampleCount(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return FStore ? FStore->ExampleCount(AName) : -1;
}

QString TfvLearning::OmbAiDocument(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return Document(QStringLiteral("grundmodell-ombai"), AName);
}

QString TfvLearning::OmbAiVersion(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return Meta(AName + QStringLiteral(".ombai.basis"));
}

QString TfvLearning::OmbAiSha(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return Meta(AName + QStringLiteral(".ombai.sha256"));
}

void TfvLearning::SetOmbAiSha(const QString& AName, const QString& ADigest)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  // Stored in lower case, so the same digest reads back alike however it was written.
  if (FStore) FStore->SetMeta(AName + QStringLiteral(".ombai.sha256"), ADigest.toLower());
}

// A base document adopted into the store comes before the resource. The lock covers only the store
// access; the resource callback runs after it is released, unless the caller holds it too.
QString TfvLearning::BuiltinJson(const QString& AName)
{
  QString json;
  {
    std::lock_guard<TfvReentrantLock> lock(FLock);
    EnsureStore();
    json = Document(QStringLiteral("grundmodell-ombai"), AName);
  }
  if (!json.isEmpty()) return json;
  const TfvLearnModelInfo* info = ModelInfo(AName);
  // Unknown names, models without a resource name and a missing callback all give an empty text.
  if (!info || !*info->Resource || !FConfig.Resource) return QString();
  return FConfig.Resource(QLatin1String(info->Resource));
}

QString TfvLearning::BuiltinId(const QString& AName) { return VersionOf(BuiltinJson(AName)); }

int32_t TfvLearning::SharedVersion(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  int32_t version = 0;
  SharedJson(AName, BuiltinId(AName), version);
  return version;
}

// Holds the lock across both lookups, so the shared JSON is checked against the same built-in base
// that is returned in its place.
QString TfvLearning::BaseJson(const QString& AName)
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  const QString builtin = BuiltinJson(AName);
  int32_t version = 0;
  const QString shared = SharedJson(AName, VersionOf(builtin), version);
  return shared.isEmpty() ? builtin : shared;
}

// Replaces the base of a known model and rebuilds the model on it. "kalibrierung" has no model:
// only its document and version are stored.
bool TfvLearning::AdoptBaseModel(const QString& AName, const QString& AJson, const QString& AVersion, QString& AError)
{
  AError.clear();
  const bool known = ModelInfo(AName) != nullptr;
  if (!known && AName != QStringLiteral("kalibrierung")) {
    AError = FvTr("unbekanntes Grundmodell");
    return false;
  }
  // The version must start with the model name and a slash: "felder/7" passes for "felder" but not
  // for "spalten".
  if (AVersion.isEmpty() || !AVersion.startsWith(AName + u'/')) {
    AError = FvTr("Kennung passt nicht zum Modell");
    return false;
  }
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  if (!FStore) {
    AError = FvTrFmt("Lernablage nicht bereit (%s)", {FLastError});
    return false;
  }
  std::shared_ptr<TolRemoteModel> model;
  if (known) {
    try {
      // Parsed before the first write, so unreadable JSON leaves the store as it was.
      model = FStore->ModelFromJson(AName, AJson);
    } catch (const EolError& e) {
      AError = FvTrFmt("Modell nicht lesbar: %s", {e.Message()});
      return false;
    }
    model->SetAutoSave(false);
  }
  FStore->PutDocument(QStringLiteral("grundmodell-ombai"), AName, AJson.toUtf8());
  FStore->SetMeta(AName + QStringLiteral(".ombai.basis"), AVersion);
  if (known) {
    // A shared model belongs to the base it was adopted for, so it is dropped along with the old
    // base.
    FStore->SetMeta(AName + QStringLiteral(".gemeinsam"), QStringLiteral("0"));
    FStore->DeleteDocument(QStringLiteral("grundmodell"), AName);
    FStore->Replay(*model, 3);
    FStore->SaveModel(*model, AVersion);
    // The next open compares this with the "version" inside the stored JSON. AVersion should
    // therefore equal that field, or OpenModel builds the model again.
    FStore->SetMeta(AName + QStringLiteral(".basis"), AVersion);
    CacheModel(AName, model);
  }
  return true;
}

// Puts a shared model on top of the present built-in base and makes it the working model. It needs
// a built-in version, because SharedJson later checks the stored JSON against it.
bool TfvLearning::AdoptShared(const QString& AName, const QString& AJson, int32_t AVersion, QString& AError)
{
  AError.clear();
  const QString builtin = BuiltinId(AName);
  if (builtin.isEmpty()) {
    AError = FvTr("kein mitgeliefertes Grundmodell");
    return false;
  }
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  if (!FStore) {
    AError = FvTrFmt("Lernablage nicht bereit (%s)", {FLastError});
    return false;
  }
  std::shared_ptr<TolRemoteModel> model;
  try {
    model = FStore->ModelFromJson(AName, AJson);
  } catch (const EolError& e) {
    AError = FvTrFmt("Modell nicht lesbar: %s", {e.Message()});
    return false;
  }
  model->SetAutoSave(false);
  FStore->PutDocument(QStringLiteral("grundmodell"), AName, AJson.toUtf8());
  // AVersion has to be above 0 to count: SharedJson treats 0 and below as no shared model.
  FStore->SetMeta(AName + QStringLiteral(".gemeinsam"), QString::number(AVersion));
  FStore->SetMeta(AName + QStringLiteral(".gemeinsam.basis"), builtin);
  FStore->Replay(*model, 3);
  FStore->SaveModel(*model, builtin);
  // Records the built-in version, as OpenModel does, so the next open loads the model saved here
  // instead of rebuilding it.
  FStore->SetMeta(AName + QStringLiteral(".basis"), builtin);
  CacheModel(AName, model);
  return true;
}

// Drops what was learned and opens the store again, which rebuilds the models from their bases.
// Documents of kind "vorlage", adopted bases and shared models are not deleted here.
void TfvLearning::Reset()
{
  std::lock_guard<TfvReentrantLock> lock(FLock);
  if (FStopped.load()) return;
  EnsureStore();
  if (FStore) {
    for (const TfvLearnModelInfo& m : kFvLearnModels) {
      const QString name = QLatin1String(m.Name);
      FStore->DeleteModel(name);
      // An emptied entry differs from any non-empty base version, so OpenModel does not take an
      // older model for current.
      FStore->SetMeta(name + QStringLiteral(".basis"), QString());
    }
    for (const QString& key : FStore->ListDocuments(QStringLiteral("lieferant")))
      FStore->DeleteDocument(QStringLiteral("lieferant"), key);
  }
  CloseStore();
  // Without this EnsureStore would return at once. It also makes Reset the way to retry after a
  // failed open.
  FOpenAttempted = false;
  EnsureStore();
}

// Does not depend on Enabled(), unlike Learner: templates stay available while learning is
// switched off. Null after Shutdown or without a store.
std::shared_ptr<IeiTemplateStorage> TfvLearning::TemplateStorage()
{
  if (FStopped.load()) return nullptr;
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return FStore ? std::make_shared<TfvTemplateStorage>(this, QStringLiteral("vorlage")) : nullptr;
}

// Same as TemplateStorage but for the document kind "lieferant", which Reset empties.
std::shared_ptr<IeiTemplateStorage> TfvLearning::SupplierStorage()
{
  if (FStopped.load()) return nullptr;
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  return FStore ? std::make_shared<TfvTemplateStorage>(this, QStringLiteral("lieferant")) : nullptr;
}

// Null when learning is off, stopped or without a store, and for a name with no model, so callers
// must check.
std::shared_ptr<IolLearner> TfvLearning::Learner(const QString& AName)
{
  if (!Enabled() || FStopped.load()) return nullptr;
  std::lock_guard<TfvReentrantLock> lock(FLock);
  EnsureStore();
  const auto it = FLearners.find(AName);
  return it == FLearners.end() ? nullptr : it->second;
}

void TfvLearning::LearnFromSamples(TfvLearnSamples AParties, TfvLearnSamples AFields, TfvLearnSamples AColumns)
{
  if (!Enabled() || FStopped.load()) return;
  // Also opens the store, on the calling thread; the background run does not call EnsureStore
  // itself.
  if (!Learner(QStringLiteral("parteien"))) return;
  if (AParties.empty() && AFields.empty() && AColumns.empty()) return;
  // Counted before the stop flag is read again, so Shutdown either sees this run or the run
  // sees the flag: it never starts behind Shutdown's back.
  FRunning.fetch_add(1);
  if (FStopped.load()) {
    RunFinished();
    return;
  }
  try {
    // The samples are moved into the thread, which shares nothing with the caller but this object.
    // Detaching works because FRunning, not a join, tells Shutdown when the run is over.
    std::thread([this, parties = std::move(AParties), fields = std::move(AFields),
                 columns = std::move(AColumns)] {
      try {
        std::lock_guard<TfvReentrantLock> lock(FLock);
        try {
          // Checked again under the lock, as a Reset in between may have failed to reopen the
          // store.
          if (FStore) {
            LearnSamples(QStringLiteral("parteien"), parties, 2);
            LearnSamples(QStringLiteral("felder"), fields, 3);
            LearnSamples(QStringLiteral("spalten"), columns, 3);
          }
        } catch (const Exception& e) {
          FLastError = e.Message();
        } catch (const std::exception& e) {
          FLastError = QString::fromLocal8Bit(e.what());
        }
      } catch (...) {
      }
      // Runs after the lock is released and after every exception is caught. One that left the
      // thread function would end the process, and a missed call here would keep Shutdown waiting
      // for good.
      RunFinished();
    }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard<TfvReentrantLock> lock(FLock);
    FLastError = QString::fromLocal8Bit(e.what());
    // No thread was started, so the count taken above is given back here.
    RunFinished();
  }
}

// The count drops under the mutex Shutdown waits with. Otherwise the notification could fall
// between its check of the count and its going to sleep, and be lost.
void TfvLearning::RunFinished()
{
  std::lock_guard<std::mutex> lock(FRunLock);
  FRunning.fetch_sub(1);
  FRunDone.notify_all();
}

void TfvLearning::LearnSamples(const QString& AName, const TfvLearnSamples& ASamples, double AWeight)
{
  const std::shared_ptr<TolRemoteModel> model = CachedModel(AName);
  if (ASamples.empty() || !model || !FStore) return;
  static const TolFeatureList kNone;
  for (const TolExample& s : ASamples) {
    // With AWeight 3, a sample of a named class counts 3.0 and one of kSonst 1.0.
    const double weight = s.ClassName == kSonst ? 1.0 : AWeight;
    const TolFeatureList& features = s.Features ? *s.Features : kNone;
    // Each sample goes both into the model and, as an example, into the store; the two belong
    // together and get the same weight and source.
    model->Learn(features, s.ClassName, weight, kConfirmed);
    FStore->AddExample(*model, features, s.ClassName, weight, kConfirmed);
  }
  // Saved once after the whole batch, not per sample as in TfvLockedLearner::Learn.
  FStore->SaveModel(*model, QString());
}

// Can be called more than once; the destructor calls it again. Afterwards EnsureStore no longer
// opens anything.
void TfvLearning::Shutdown()
{
  FStopped.store(true);
  {
    std::unique_lock<std::mutex> lock(FRunLock);
    // Waits without FLock, because the runs need that lock to finish; holding it here would block
    // both sides.
    FRunDone.wait(lock, [this] { return FRunning.load() == 0; });
  }
  std::lock_guard<TfvReentrantLock> lock(FLock);
  CloseStore();
}

// ------------------------------------------------------------------------------ locked learner

TolPrediction TfvLockedLearner::Predict(const TolFeatureList& AFeatures)
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  // Looked up on each call, not kept, so a model replaced by CacheModel is used at once. With no
  // model the result is a default prediction. The owner must outlive the learner.
  const std::shared_ptr<TolRemoteModel> model = FOwner->CachedModel(FName);
  return model ? model->Predict(AFeatures) : TolPrediction();
}

void TfvLockedLearner::Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight,
                             const QString& ASource)
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  const std::shared_ptr<TolRemoteModel> model = FOwner->CachedModel(FName);
  TolRemoteStore* store = FOwner->Store();
  // A learner does not open the store itself: after CloseStore a call has no effect until the
  // owner has opened it again.
  if (!model || !store) return;
  model->Learn(AFeatures, AClassName, AWeight, ASource);
  store->AddExample(*model, AFeatures, AClassName, AWeight, ASource);
  // Saved after each example, so a single confirmation is stored right away.
  store->SaveModel(*model, QString());
}

std::vector<TolContribution> TfvLockedLearner::Explain(const TolFeatureList& AFeatures, const QString& AClassName)
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  const std::shared_ptr<TolRemoteModel> model = FOwner->CachedModel(FName);
  return model ? model->Explain(AFeatures, AClassName) : std::vector<TolContribution>();
}

QStringList TfvLockedLearner::ClassNames()
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  const std::shared_ptr<TolRemoteModel> model = FOwner->CachedModel(FName);
  return model ? model->ClassNames() : QStringList();
}

bool TfvLockedLearner::Ready()
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  const std::shared_ptr<TolRemoteModel> model = FOwner->CachedModel(FName);
  return model && model->Ready();
}

// ------------------------------------------------------------------------------ storages

QStringList TfvTemplateStorage::Keys()
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  // Unlike the learners, a storage opens the store if need be, so one that was handed out before a
  // Reset goes on working with the reopened store.
  FOwner->EnsureStore();
  TolRemoteStore* store = FOwner->Store();
  return store ? store->ListDocuments(FKind) : QStringList();
}

// False covers both a missing store and a missing document, and AText is then empty; an empty
// document returns true.
bool TfvTemplateStorage::Read(const QString& AKey, QString& AText)
{
  AText.clear();
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  FOwner->EnsureStore();
  TolRemoteStore* store = FOwner->Store();
  QByteArray data;
  if (!store || !store->GetDocument(FKind, AKey, data)) return false;
  AText = QString::fromUtf8(data);
  return true;
}

void TfvTemplateStorage::Write(const QString& AKey, const QString& AText)
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  FOwner->EnsureStore();
  // Does nothing when there is no store.
  if (TolRemoteStore* store = FOwner->Store()) store->PutDocument(FKind, AKey, AText.toUtf8());
}

void TfvTemplateStorage::Delete(const QString& AKey)
{
  std::lock_guard<TfvReentrantLock> lock(FOwner->Lock());
  FOwner->EnsureStore();
  if (TolRemoteStore* store = FOwner->Store()) store->DeleteDocument(FKind, AKey);
}

// ------------------------------------------------------------------------------ process-wide

TfvLearning& FvLearning()
{
  // Never freed: background runs may still refer to it while the process ends.
  static TfvLearning* learning = new TfvLearning(TfvLearning::TConfig{
      FvSettings().Directory(),
      [] { return FvSettings().GetString(QStringLiteral("lernen.aktiv"), QStringLiteral("1")) == QStringLiteral("1"); },
      [](const QString& AEntry) { return FvResourceText(AEntry); }});
  // The settings directory was read once, when the instance was built; the on/off setting is read
  // through the callback each time and counts as on when unset.
  return *learning;
}

bool FvLearnEnabled() { return FvLearning().Enabled(); }
QString FvLearnFile() { return FvLearning().File(); }
QString FvLearnLastError() { return FvLearning().LastError(); }
QString FvLearnStatus() { return FvLearning().Status(); }
QString FvLearnModelJson(const QString& AName) { return FvLearning().ModelJson(AName); }
int32_t FvLearnExampleCount(const QString& AName) { return FvLearning().ExampleCount(AName); }
QString FvLearnOmbAiDocument(const QString& AName) { return FvLearning().OmbAiDocument(AName); }
QString FvLearnOmbAiVersion(const QString& AName) { return FvLearning().OmbAiVersion(AName); }
QString FvLearnOmbAiSha(const QString& AName) { return FvLearning().OmbAiSha(AName); }
void FvLearnSetOmbAiSha(const QString& AName, const QString& ADigest) { FvLearning().SetOmbAiSha(AName, ADigest); }
QString FvLearnBuiltinJson(const QString& AName) { return FvLearning().BuiltinJson(AName); }
QString FvLearnBuiltinId(const QString& AName) { return FvLearning().BuiltinId(AName); }
int32_t FvLearnSharedVersion(const QString& AName) { return FvLearning().SharedVersion(AName); }
QString FvLearnBaseJson(const QString& AName) { return FvLearning().BaseJson(AName); }
bool FvLearnAdoptBaseModel(const QString& AName, const QString& AJson, const QString& AVersion, QString& AError)
{
  return FvLearning().AdoptBaseModel(AName, AJson, AVersion, AError);
}
bool FvLearnAdoptShared(const QString& AName, const QString& AJson, int32_t AVersion, QString& AError)
{
  return FvLearning().AdoptShared(AName, AJson, AVersion, AError);
}
void FvLearnReset() { FvLearning().Reset(); }
std::shared_ptr<IeiTemplateStorage> FvTemplateStorage() { return FvLearning().TemplateStorage(); }
std::shared_ptr<IeiTemplateStorage> FvSupplierStorage() { return FvLearning().SupplierStorage(); }
std::shared_ptr<IolLearner> FvLearner(const QString& AName) { return FvLearning().Learner(AName); }
void FvLearnFromSamples(TfvLearnSamples AParties, TfvLearnSamples AFields, TfvLearnSamples AColumns)
{
  FvLearning().LearnFromSamples(std::move(AParties), std::move(AFields), std::move(AColumns));
}
// Has to be called before the program ends: the instance is never destroyed, so its destructor
// does not do the waiting and closing.
void FvLearnShutdown() { FvLearning().Shutdown(); }
