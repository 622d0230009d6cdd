/*
 * Keeps the settings as one JSON object in memory and moves it to and from disk. The constructor
 * settles the folder, Load fills the object, the setters change it and Save writes it back;
 * FvSettings does the first two steps once and then hands out the same object. Setters and Save
 * report to the function in GWriteWatch before they act. The clock and the start folder are
 * captured during static initialisation, independent of any settings object.
 */
#include "app/shell/FolvaneApp.Settings.h"

#include "app/shell/FolvaneApp.Process.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <unistd.h>

namespace {

// Captured while the program loads, before any code can change the current folder.
const QElapsedTimer GStopwatch = [] {
  // Started inside the lambda because start() cannot be called on the const object.
  QElapsedTimer t;
  t.start();
  return t;
}();
// Only the system's bytes: turning them into a path (QDir::currentPath) costs a good part of a
// short command's own time, and most commands never ask.
const char* const GStartDirBytes = ::getcwd(nullptr, 0);

// Larger files are no settings file we wrote; they are treated as unusable.
constexpr qint64 kMaxSettingsBytes = 64 * 1024 * 1024;

const QString kMakerFolder = QStringLiteral("Ombrel Software GmbH");
const QString kOldMakerFolder = QStringLiteral("Ombrel");
const QString kProductFolder = QStringLiteral("Folvane");
const QString kFileName = QStringLiteral("settings.json");
const QString kKeyVersion = QStringLiteral("version");
const QString kKeyRecent = QStringLiteral("recent");

// Atomic because the watch may be called on a thread other than the one that sets it; null means
// no watch.
std::atomic<TfvSettingsWriteWatch> GWriteWatch{nullptr};

void Watch(const QString& AKey)
{
  // One load serves both test and call, so a watch removed in between cannot turn this into a call
  // through null.
  if (const TfvSettingsWriteWatch watch = GWriteWatch.load()) watch(AKey);
}

QString ConfigRoot()
{
  // The generic location carries no organisation or application name; FvSettingsFolder appends
  // both folders itself.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Stops at the first failure and leaves what was copied so far; the caller has to dispose of it.
// QFile::copy does not overwrite, so an existing target file counts as a failure too.
bool CopyTree(const QString& AFrom, const QString& ATo)
{
  if (!QDir().mkpath(ATo)) return false;
  const QDir from(AFrom);
  QDirIterator it(AFrom, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo fi = it.fileInfo();
    // With AFrom "/c/old", the entry "/c/old/a/b.json" becomes "a/b.json" below ATo.
    const QString target = ATo + u'/' + from.relativeFilePath(fi.filePath());
    if (fi.isDir() && !fi.isSymLink()) {
      if (!QDir().mkpath(target)) return false;
    } else if (!QFile::copy(fi.filePath(), target)) {
      return false;
    }
  }
  return true;
}

}  // namespace

QString FvSettingsFolder(const QStringList& AArgs, const QString& AStartDir, const QString& AConfigRoot,
                         bool* AFromArgs)
{
  static const QString kPrefix = QStringLiteral("--config=");
  QString chosen;
  for (const QString& a : AArgs) {
    if (!a.startsWith(kPrefix, Qt::CaseInsensitive)) continue;
    QString p = a.mid(kPrefix.size());
    while (p.startsWith(u'"')) p.remove(0, 1);
    while (p.endsWith(u'"')) p.chop(1);
    // With AStartDir "/home/u", the value "cfg/../x" gives "/home/u/x"; an absolute path ignores
    // AStartDir. The loop goes on, so a later argument replaces this one.
    chosen = QDir::cleanPath(QDir(AStartDir).absoluteFilePath(p));
  }
  if (AFromArgs) *AFromArgs = !chosen.isEmpty();
  if (!chosen.isEmpty()) return chosen;
  return QDir::cleanPath(AConfigRoot + u'/' + kMakerFolder + u'/' + kProductFolder);
}

void FvMigrateSettingsFolder(const QString& AConfigRoot, const QString& ANewDir)
{
  const QString old = AConfigRoot + u'/' + kOldMakerFolder + u'/' + kProductFolder;
  // Anything already present at ANewDir, even an empty folder, rules the copy out, so settings in
  // use are not mixed with older ones.
  if (QFileInfo::exists(ANewDir) || !QFileInfo(old).isDir()) return;
  const QString parent = QFileInfo(ANewDir).absolutePath();
  if (!QDir().mkpath(parent)) return;
  // Placed in the target's parent so that the rename stays within one file system. The parent must
  // exist first, as QTemporaryDir does not create it.
  QTemporaryDir staging(parent + QStringLiteral("/.Folvane-kopie-XXXXXX"));
  if (!staging.isValid()) return;
  if (!CopyTree(old, staging.path())) return;  // the staging folder is removed with the object
  // Once renamed, the folder belongs to the settings, so removal is switched off; if the rename
  // fails, the destructor deletes the copy.
  if (QDir().rename(staging.path(), ANewDir)) staging.setAutoRemove(false);
}

TfvSettings::TfvSettings(const QStringList& AArgs, const QString& AStartDir, const QString& AConfigRoot)
{
  bool fromArgs = false;
  FDir = FvSettingsFolder(AArgs, AStartDir, AConfigRoot, &fromArgs);
  // A folder chosen by argument is left as it is and gets no older settings copied in.
  if (!fromArgs) FvMigrateSettingsFolder(AConfigRoot, FDir);
}

TfvSettings::TfvSettings() : TfvSettings(FvArguments(), FvStartDir(), ConfigRoot()) {}

QString TfvSettings::FileName() const
{
  return FDir + u'/' + kFileName;
}

void TfvSettings::Load()
{
  QFile f(FileName());
  if (!f.exists()) return;
  // Set before opening, so a file that is unreadable or too large still counts as existing.
  FExisted = true;
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSettingsBytes) return;
  const QByteArray bytes = f.readAll();
  try {
    // Parsed into a local first: FData changes only after the whole text has proved to be an
    // object.
    TFvJsonValue v = FvJsonParse(bytes);
    if (v.IsObject()) FData = std::move(v);
  } catch (const EFvJsonError&) {
    // An unusable file keeps the defaults; the next Save replaces it.
  }
}

bool TfvSettings::Save() noexcept
{
  try {
    // Inside the try and ahead of any disk access; the empty key marks a save.
    Watch(QString());
    if (!QDir().mkpath(FDir)) return false;
    FData.Put(kKeyVersion, TFvJsonValue::Number(int64_t(1)));
    const QByteArray bom("\xEF\xBB\xBF", 3);
    return FvTryWriteFileAtomic(FileName(), bom + FvJsonWrite(FData, {.Indent = 2}));
  } catch (...) {
    return false;
  }
}

QString TfvSettings::GetString(const QString& AKey, const QString& ADefault) const
{
  const TFvJsonValue* v = FData.Find(AKey);
  return v && v->IsString() ? v->AsString() : ADefault;
}

void TfvSettings::SetString(const QString& AKey, const QString& AValue)
{
  Watch(AKey);
  FData.Put(AKey, TFvJsonValue::String(AValue));
}

int32_t TfvSettings::GetInt(const QString& AKey, int32_t ADefault) const
{
  const TFvJsonValue* v = FData.Find(AKey);
  int32_t r = 0;
  return v && v->TryAsInt32(r) ? r : ADefault;
}

void TfvSettings::SetInt(const QString& AKey, int32_t AValue)
{
  Watch(AKey);
  FData.Put(AKey, TFvJsonValue::Number(int64_t(AValue)));
}

QStringList TfvSettings::Recent() const
{
  QStringList r;
  const TFvJsonValue* v = FData.Find(kKeyRecent);
  if (!v || !v->IsArray()) return r;
  for (int i = 0; i < v->Count(); ++i)
    if (v->At(i).IsString()) r.append(v->At(i).AsString());
  return r;
}

void TfvSettings::AddRecent(const QString& AFileName)
{
  // Starting with the new name moves it to the front: A, B, C plus B gives B, A, C. With ten other
  // names stored, the loop stops after nine and the oldest drops out.
  QStringList list{AFileName};
  for (const QString& f : Recent()) {
    if (list.size() >= kFvRecentMax) break;
    if (f != AFileName) list.append(f);
  }
  TFvJsonValue a = TFvJsonValue::Array();
  for (const QString& f : list) a.Append(TFvJsonValue::String(f));
  Watch(kKeyRecent);
  FData.Put(kKeyRecent, std::move(a));
}

void FvSettingsSetWriteWatch(TfvSettingsWriteWatch AWatch)
{
  GWriteWatch.store(AWatch);
}

// Arguments and start folder are read on the first call only, so FvSetArguments must come before
// it; a later change does not move the store.
TfvSettings& FvSettings()
{
  static std::unique_ptr<TfvSettings> settings = [] {
    auto s = std::make_unique<TfvSettings>();
    s->Load();
    return s;
  }();
  return *settings;
}

int64_t FvElapsedMs()
{
  return GStopwatch.elapsed();
}

QString FvStartDir()
{
  // The bytes are decoded once, on first request; the result is empty if getcwd failed.
  static const QString dir = GStartDirBytes ? QFile::decodeName(GStartDirBytes) : QString();
  return dir;
}
