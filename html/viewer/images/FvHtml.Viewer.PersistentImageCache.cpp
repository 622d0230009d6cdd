/*
 * Keeps image bytes on disk as pairs of files and answers loads, stores and deletions through one
 * process-wide TCacheState. Loads and cleanups judge an entry with Validate, which deletes a
 * broken or expired pair; a store writes temporaries first and renames them into place under the
 * lock. The first load or store of a day wakes a background thread, started on demand, that runs
 * the same cleanup pass callers can run directly. Lock covers settings and files, ThreadLock the
 * thread's flags, and the two are never held together. Now() takes Lock itself, so it must be
 * called before locking.
 */
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"

#include "platform/rtl/FvRtl.Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// A larger side file is rejected by its size, before any of it is read.
constexpr int64_t kMaxSideFileBytes = 64 * 1024;

struct TCacheState {
  std::mutex Lock;  // settings, and every creation, move and deletion of cache files
  QString Folder;
  int64_t MaxBytes = kHtmlPersistentImageMaxFolderBytes;
  std::function<int64_t()> Clock;
  // 0 means no cleanup yet for this folder, so the next load or store may ask for one.
  int64_t LastCleanupUtcMs = 0;
  int64_t KnownBytes = -1;  // data bytes in Folder; -1: count them again

  std::mutex ThreadLock;
  std::condition_variable Wake;
  std::condition_variable Idle;
  // Requested turns into Running within one hold of ThreadLock, so a waiter never sees a gap
  // between the two.
  bool Requested = false;
  bool Running = false;
  bool Terminate = false;
  int Runs = 0;
  std::thread Thread;

  // The thread uses the mutexes and flags of this object, so it is joined before they are
  // destroyed.
  ~TCacheState()
  {
    {
      std::scoped_lock lock(ThreadLock);
      Terminate = true;
    }
    Wake.notify_all();
    if (Thread.joinable()) Thread.join();
  }
};

TCacheState& State()
{
  static TCacheState state;
  return state;
}

int64_t Now()
{
  // The clock is copied out and called without the lock, so a slow clock holds up nobody.
  std::function<int64_t()> clock;
  {
    std::scoped_lock lock(State().Lock);
    clock = State().Clock;
  }
  return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

QString NormalizeUrl(const QString& AUrl)
{
  QString url = AUrl.trimmed();
  url.remove(u'\r');
  url.remove(u'\n');
  url.remove(u'\t');
  return url;
}

void DeleteFileQuietly(const QString& APath)
{
  // exists() follows links and is false for a dangling one, hence the separate link test.
  if (QFileInfo::exists(APath) || QFileInfo(APath).isSymLink()) QFile::remove(APath);
}

QString DataPath(const QString& AFolder, const QString& AKey) { return QDir(AFolder).filePath(AKey + QStringLiteral(".data")); }
QString JsonPath(const QString& AFolder, const QString& AKey) { return QDir(AFolder).filePath(AKey + QStringLiteral(".json")); }

// Under the lock.
void DeletePair(TCacheState& S, const QString& AFolder, const QString& AKey)
{
  DeleteFileQuietly(DataPath(AFolder, AKey));
  DeleteFileQuietly(JsonPath(AFolder, AKey));
  // The sizes removed are not tracked here; the next store that checks the limit counts the folder
  // again.
  S.KnownBytes = -1;
}

// The side file's object; raises on anything else.
TFvJsonValue ReadSideFile(const QString& APath)
{
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSideFileBytes) throw EFvJsonError(QStringLiteral("side file"));
  TFvJsonValue v = FvJsonParse(f.readAll());
  if (!v.IsObject()) throw EFvJsonError(QStringLiteral("side file"));
  return v;
}

// AMs is written only on success.
bool ParseStoredAt(const TFvJsonValue& ASide, int64_t& AMs)
{
  const TFvJsonValue* v = ASide.Find(QStringLiteral("storedAtUtc"));
  if (!v || !v->IsString()) return false;
  const QDateTime t = QDateTime::fromString(v->AsString(), Qt::ISODateWithMs);
  if (!t.isValid()) return false;
  AMs = t.toMSecsSinceEpoch();
  return true;
}

// The limit itself counts as expired: 21 days are 1,814,400,000 ms, so an entry stored at 0 is
// valid at 1,814,399,999 and gone one millisecond later.
bool Expired(int64_t AStoredMs, int64_t ANowMs) { return AStoredMs + kHtmlPersistentImageMaxAgeDays * kDayMs <= ANowMs; }

// What Validate hands out, so that the bytes can be read after the lock is released.
struct TValidEntry {
  QString DataPath;
  int64_t ByteCount = 0;
  QString FinalUrl;
  QString ContentType;
};

// Under the lock: the entry of AUrl in AFolder when valid; a broken or expired one is deleted.
bool Validate(TCacheState& S, const QString& AFolder, const QString& AUrl, int64_t ANowMs, TValidEntry& AEntry)
{
  AEntry = {};
  const QString url = NormalizeUrl(AUrl);
  if (AFolder.isEmpty() || url.isEmpty()) return false;
  const QString key = PersistentImageCacheKey(url);
  const QString data = DataPath(AFolder, key), json = JsonPath(AFolder, key);
  // Half a pair is a plain miss and nothing is deleted here; the cleanup pass collects the
  // remaining half.
  if (!QFileInfo(data).isFile() || !QFileInfo(json).isFile()) return false;
  try {
    const TFvJsonValue side = ReadSideFile(json);
    int64_t version = 0, count = 0, stored = 0;
    const TFvJsonValue* v = side.Find(QStringLiteral("version"));
    const TFvJsonValue* u = side.Find(QStringLiteral("url"));
    const TFvJsonValue* c = side.Find(QStringLiteral("byteCount"));
    // The order matters: stored and count are filled by the calls just before the tests that use
    // them. A missing url compares as empty and so never matches, as url is not empty here.
    const bool ok = v && v->TryAsInt64(version) && version > 0 && (u ? u->AsString() : QString()) == url &&
                    ParseStoredAt(side, stored) && !Expired(stored, ANowMs) && c && c->TryAsInt64(count) && count > 0 &&
                    count <= kHtmlPersistentImageMaxEntryBytes && QFileInfo(data).size() == count;
    if (!ok) {
      DeletePair(S, AFolder, key);
      return false;
    }
    AEntry.DataPath = data;
    AEntry.ByteCount = count;
    // Both texts are optional: without them the entry is still valid and the fields stay empty.
    if (const TFvJsonValue* f = side.Find(QStringLiteral("finalUrl"))) AEntry.FinalUrl = f->AsString();
    if (const TFvJsonValue* t = side.Find(QStringLiteral("contentType"))) AEntry.ContentType = t->AsString();
    return true;
  } catch (...) {
    // A side file that cannot be opened or read as an object ends here and counts as broken.
    DeletePair(S, AFolder, key);
    return false;
  }
}

struct TDataFile {
  QString Key;
  int64_t Size;
  int64_t Modified;
};

std::vector<TDataFile> ListDataFiles(const QString& AFolder)
{
  std::vector<TDataFile> files;
  // Temporaries end in ".tmp", so the filter leaves them out of the folder's size.
  for (const QFileInfo& info : QDir(AFolder).entryInfoList({QStringLiteral("*.data")}, QDir::Files | QDir::Hidden))
    files.push_back({info.completeBaseName(), info.size(), info.lastModified().toMSecsSinceEpoch()});
  return files;
}

// Under the lock, after a store: the oldest entries leave until the folder fits its limit; the
// entry just stored goes last. False when even it had to go.
bool EnforceFolderLimit(TCacheState& S, const QString& AFolder, const QString& AKeptKey)
{
  // The folder is listed only when the running sum is unknown; otherwise a store under the limit
  // costs no directory scan.
  if (S.KnownBytes < 0) {
    S.KnownBytes = 0;
    for (const TDataFile& f : ListDataFiles(AFolder)) S.KnownBytes += f.Size;
  }
  if (S.KnownBytes <= S.MaxBytes) return true;
  std::vector<TDataFile> files = ListDataFiles(AFolder);
  std::sort(files.begin(), files.end(), [&](const TDataFile& A, const TDataFile& B) {
    const bool keptA = A.Key == AKeptKey, keptB = B.Key == AKeptKey;
    // With exactly one of the two kept, A sorts first when B is the kept one. Equal times fall
    // back to the key, which makes the order repeatable.
    if (keptA != keptB) return keptB;
    return A.Modified != B.Modified ? A.Modified < B.Modified : A.Key < B.Key;
  });
  int64_t total = 0;
  for (const TDataFile& f : files) total += f.Size;
  bool keptStays = true;
  for (const TDataFile& f : files) {
    // With a limit of 100 and files of 40, 50 and a kept 30, the total of 120 drops to 80 after
    // the oldest, and the loop stops.
    if (total <= S.MaxBytes) break;
    DeleteFileQuietly(DataPath(AFolder, f.Key));
    DeleteFileQuietly(JsonPath(AFolder, f.Key));
    total -= f.Size;
    if (f.Key == AKeptKey) keptStays = false;
  }
  // The fresh listing also replaces a running sum that had drifted from the disk.
  S.KnownBytes = total;
  return keptStays;
}

// Sleeps until asked, runs one cleanup without holding ThreadLock, then counts it. Requests made
// during a run merge into a single further run; Terminate wins over a waiting request.
void CleanupThreadBody()
{
  TCacheState& S = State();
  for (;;) {
    {
      std::unique_lock lock(S.ThreadLock);
      S.Wake.wait(lock, [&] { return S.Requested || S.Terminate; });
      if (S.Terminate) return;
      S.Requested = false;
      S.Running = true;
    }
    // An exception leaving a thread function would end the process; a failed run still counts in
    // Runs.
    try {
      CleanupPersistentImageCache(Now());
    } catch (...) {
    }
    {
      std::scoped_lock lock(S.ThreadLock);
      S.Running = false;
      ++S.Runs;
    }
    S.Idle.notify_all();
  }
}

// The first lookup or store of a UTC day asks for a cleanup when the folder has entries.
void MaybeScheduleCleanup(int64_t ANowMs)
{
  TCacheState& S = State();
  QString folder;
  {
    std::scoped_lock lock(S.Lock);
    if (S.Folder.isEmpty()) return;
    // The division gives whole UTC days: 86,399,999 is day 0 and 86,400,000 day 1, so one
    // millisecond across midnight is enough.
    if (S.LastCleanupUtcMs != 0 && S.LastCleanupUtcMs / kDayMs == ANowMs / kDayMs) return;
    // Stamped under the same lock as the test, so only one of several parallel callers goes on. A
    // day whose folder turns out empty is used up as well.
    S.LastCleanupUtcMs = ANowMs;
    folder = S.Folder;
  }
  if (!QFileInfo(folder).isDir() || QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden).isEmpty())
    return;
  {
    std::scoped_lock lock(S.ThreadLock);
    if (S.Terminate) return;
    if (!S.Thread.joinable()) S.Thread = std::thread(CleanupThreadBody);
    // Set under ThreadLock before the wake-up, so a thread that is only just starting finds the
    // request in its wait condition.
    S.Requested = true;
  }
  S.Wake.notify_all();
}

bool CleanupStopped()
{
  std::scoped_lock lock(State().ThreadLock);
  return State().Terminate;
}

}  // namespace

void SetPersistentImageCacheFolder(const QString& AFolder)
{
  std::scoped_lock lock(State().Lock);
  // An absolute path keeps the cache in place when the working directory changes later; blank text
  // switches it off.
  State().Folder = AFolder.trimmed().isEmpty() ? QString() : QFileInfo(AFolder.trimmed()).absoluteFilePath();
  // The byte count and the daily stamp belong to the old folder, so both start over.
  State().KnownBytes = -1;
  State().LastCleanupUtcMs = 0;
}

QString PersistentImageCacheFolder()
{
  std::scoped_lock lock(State().Lock);
  return State().Folder;
}

void SetPersistentImageCacheMaxBytes(int64_t AMaxBytes)
{
  std::scoped_lock lock(State().Lock);
  // A lower limit evicts nothing by itself; the next successful store does.
  State().MaxBytes = AMaxBytes > 0 ? AMaxBytes : kHtmlPersistentImageMaxFolderBytes;
}

void SetPersistentImageCacheClock(std::function<int64_t()> AClock)
{
  std::scoped_lock lock(State().Lock);
  State().Clock = std::move(AClock);
}

QString PersistentImageCacheKey(const QString& AUrl)
{
  // The result is 64 hex digits, so the characters of a URL never reach the file system.
  return QString::fromLatin1(QCryptographicHash::hash(NormalizeUrl(AUrl).toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool TryLoadPersistentImage(const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AContentType)
{
  // Cleared first and filled only at the end, so a miss leaves no values of an earlier call
  // behind.
  ABytes.clear();
  AFinalUrl.clear();
  AContentType.clear();
  const int64_t now = Now();
  MaybeScheduleCleanup(now);
  TValidEntry entry;
  {
    TCacheState& S = State();
    std::scoped_lock lock(S.Lock);
    if (!Validate(S, S.Folder, AUrl, now, entry)) return false;
  }
  // Read outside the lock: parallel workers are not serialised on large images.
  QFile f(entry.DataPath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // One byte more is asked for so that a file replaced by a longer one shows: with 500 expected, a
  // 600-byte file returns 501 and the load is a miss.
  QByteArray bytes = f.read(entry.ByteCount + 1);
  if (bytes.size() != entry.ByteCount) return false;
  ABytes = std::move(bytes);
  AFinalUrl = entry.FinalUrl;
  AContentType = entry.ContentType;
  return true;
}

bool HasPersistentImage(const QString& AUrl)
{
  const int64_t now = Now();
  TValidEntry entry;
  TCacheState& S = State();
  std::scoped_lock lock(S.Lock);
  // Not a pure query: Validate deletes the pair when it is broken or expired.
  return Validate(S, S.Folder, AUrl, now, entry);
}

bool StorePersistentImage(const QString& AUrl, const QString& AFinalUrl, const QString& AContentType, const QByteArray& ABytes)
{
  const int64_t now = Now();
  MaybeScheduleCleanup(now);
  const QString url = NormalizeUrl(AUrl);
  if (url.isEmpty() || ABytes.isEmpty() || ABytes.size() > kHtmlPersistentImageMaxEntryBytes) return false;
  TCacheState& S = State();
  QString folder;
  {
    std::scoped_lock lock(S.Lock);
    // An entry larger than the whole folder limit would only push every other one out.
    if (ABytes.size() > S.MaxBytes) return false;
    // The folder is remembered so that the slow writes run unlocked; it is compared again before
    // anything is placed.
    folder = S.Folder;
  }
  if (folder.isEmpty()) return false;
  const QString key = PersistentImageCacheKey(url);
  const QString data = DataPath(folder, key), json = JsonPath(folder, key);
  // The unique suffix keeps parallel stores of one URL apart, and the ending lets the cleanup find
  // leftovers.
  const QString suffix = QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
  const QString tempData = data + suffix, tempJson = json + suffix;
  bool durable = false;
  try {
    if (!QDir().mkpath(folder)) throw EFvJsonError(folder);
    // NewOnly refuses an existing file, and a short write or failed flush makes the store fail.
    const auto write = [](const QString& APath, const QByteArray& AContent) {
      QFile f(APath);
      if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(AContent) != AContent.size()) return false;
      return f.flush();
    };
    TFvJsonValue side = TFvJsonValue::Object();
    side.Add(QStringLiteral("version"), TFvJsonValue::Number(int64_t(1)));
    // The normalised URL is stored because Validate compares against that form.
    side.Add(QStringLiteral("url"), TFvJsonValue::String(url));
    side.Add(QStringLiteral("finalUrl"), TFvJsonValue::String(AFinalUrl.trimmed()));
    side.Add(QStringLiteral("contentType"), TFvJsonValue::String(AContentType.trimmed()));
    side.Add(QStringLiteral("storedAtUtc"),
             TFvJsonValue::String(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))));
    side.Add(QStringLiteral("byteCount"), TFvJsonValue::Number(int64_t(ABytes.size())));
    const QByteArray sideText = QByteArray("\xEF\xBB\xBF") + FvJsonWrite(side, TFvJsonWriteOptions{0, true});
    if (write(tempData, ABytes) && write(tempJson, sideText)) {
      std::scoped_lock lock(S.Lock);
      // After a folder change nothing is placed; the temporaries go below and the store answers
      // false.
      if (S.Folder == folder) {
        // The replaced file leaves the sum before the new one enters it: 1000 known, 300 old and
        // 500 new give 1200. A missing file has size 0.
        if (S.KnownBytes >= 0) S.KnownBytes -= std::max<int64_t>(0, QFileInfo(data).size());
        // The data first: a side file never describes the bytes of an earlier store.
        DeleteFileQuietly(data);
        // QFile::rename does not overwrite, so the old file must be gone by now.
        const bool dataPlaced = QFile::rename(tempData, data);
        // The data file's time is the store time of the cache's clock: eviction goes by it.
        if (dataPlaced) {
          // setFileTime needs an open file, and ReadWrite opens it without truncating the bytes
          // just placed.
          QFile placed(data);
          if (placed.open(QIODevice::ReadWrite))
            placed.setFileTime(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC), QFileDevice::FileModificationTime);
        }
        // Removed even when the data could not be placed, since the bytes it described are already
        // deleted.
        DeleteFileQuietly(json);
        const bool jsonPlaced = dataPlaced && QFile::rename(tempJson, json);
        if (S.KnownBytes >= 0 && dataPlaced) S.KnownBytes += ABytes.size();
        // The limit is enforced last, once the pair is in place; if the new entry itself is
        // evicted, the store is not durable.
        durable = jsonPlaced && QFileInfo(data).isFile() && QFileInfo(json).isFile() && EnforceFolderLimit(S, folder, key);
      }
    }
  } catch (...) {
    durable = false;
  }
  // After a successful rename these names no longer exist and the calls do nothing.
  DeleteFileQuietly(tempData);
  DeleteFileQuietly(tempJson);
  return durable;
}

bool InvalidatePersistentImage(const QString& AUrl)
{
  const QString url = NormalizeUrl(AUrl);
  if (url.isEmpty()) return false;
  TCacheState& S = State();
  std::scoped_lock lock(S.Lock);
  if (S.Folder.isEmpty()) return false;
  const QString key = PersistentImageCacheKey(url);
  DeletePair(S, S.Folder, key);
  // Deletion reports no failure, so the result is read from the disk.
  return !QFileInfo::exists(DataPath(S.Folder, key)) && !QFileInfo::exists(JsonPath(S.Folder, key));
}

// Takes the lock afresh for each file, so loads and stores can run in between, and therefore
// compares the folder again each time.
int CleanupPersistentImageCache(int64_t ANowUtcMs)
{
  TCacheState& S = State();
  QString folder;
  {
    std::scoped_lock lock(S.Lock);
    folder = S.Folder;
  }
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
  int removed = 0;
  bool changed = false;
  const QDir dir(folder);
  try {
    // Pass 1: side files.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
      // Asked before Lock is taken, because it takes ThreadLock.
      if (CleanupStopped()) return removed;
      std::scoped_lock lock(S.Lock);
      if (S.Folder != folder) {
        // The break leaves only this loop; the flag then ends the whole pass.
        changed = true;
        break;
      }
      const QString key = QFileInfo(name).completeBaseName();
      try {
        const TFvJsonValue side = ReadSideFile(dir.filePath(name));
        const TFvJsonValue* u = side.Find(QStringLiteral("url"));
        int64_t stored = 0;
        TValidEntry entry;
        // Validate looks at the pair named by the url inside the file. The key comparison catches
        // a side file under another name, which would otherwise pass on the strength of the proper
        // pair.
        if (!u || u->AsString().isEmpty() || !ParseStoredAt(side, stored) || Expired(stored, ANowUtcMs) ||
            !Validate(S, folder, u->AsString(), ANowUtcMs, entry) || PersistentImageCacheKey(u->AsString()) != key) {
          DeletePair(S, folder, key);
          // Validate may have deleted the pair already; the entry still counts once.
          ++removed;
        }
      } catch (...) {
        DeletePair(S, folder, key);
        ++removed;
      }
    }
    if (changed || CleanupStopped()) return removed;
    // Pass 2: data files without a side file.
    for (const QString& name : dir.entryList({QStringLiteral("*.data")}, QDir::Files | QDir::Hidden)) {
      std::scoped_lock lock(S.Lock);
      if (S.Folder != folder) return removed;
      // A store swaps both files under one hold of the lock, so a half-placed pair is not mistaken
      // for an orphan.
      if (!QFileInfo::exists(JsonPath(folder, QFileInfo(name).completeBaseName()))) {
        DeleteFileQuietly(dir.filePath(name));
        S.KnownBytes = -1;
        ++removed;
      }
    }
    // Pass 3: temporaries a store left behind more than a day ago.
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
      std::scoped_lock lock(S.Lock);
      if (S.Folder != folder) return removed;
      // The age limit spares the temporaries of a store still writing. They are not part of
      // KnownBytes, which stays as it is.
      if (info.lastModified().toMSecsSinceEpoch() < ANowUtcMs - kDayMs) {
        DeleteFileQuietly(info.absoluteFilePath());
        ++removed;
      }
    }
  } catch (...) {
    return removed;
  }
  std::scoped_lock lock(S.Lock);
  // A completed pass called directly also serves as the daily one; passes that end early leave the
  // stamp alone.
  if (S.Folder == folder) S.LastCleanupUtcMs = ANowUtcMs;
  return removed;
}

int PersistentImageCleanupRuns()
{
  std::scoped_lock lock(State().ThreadLock);
  return State().Runs;
}

void WaitForPersistentImageCleanupIdle()
{
  TCacheState& S = State();
  std::unique_lock lock(S.ThreadLock);
  // Without a thread nothing would ever signal Idle, so that case must pass at once.
  S.Idle.wait(lock, [&] { return !S.Thread.joinable() || (!S.Requested && !S.Running); });
}
