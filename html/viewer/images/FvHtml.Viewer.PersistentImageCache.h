#pragma once
// A disk cache for the bytes of remote images: an image fetched once shows again without the
// network, also after a restart. Each entry is a pair of files in one folder, named by the
// SHA-256 of its URL: "<key>.data" (the bytes as fetched) and "<key>.json" (UTF-8 with a BOM: a
// compact ASCII JSON object {"version", "url", "finalUrl", "contentType", "storedAtUtc",
// "byteCount"}). Entries expire after 21 days; the folder holds at most 256 MiB of data, the
// oldest entries leaving first. Expired, broken and orphaned files are removed on sight and by a
// cleanup thread at most once a UTC day.
//
// Off while the folder is empty (the default): lookups miss, stores answer false, no file is
// written and no thread starts. Any thread may call every function; nothing raises: failures
// are misses or stores that were not durable. One lock guards the settings and every creation,
// move and deletion of cache files; data files are read and written outside it.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

inline constexpr int64_t kHtmlPersistentImageMaxEntryBytes = 32 * 1024 * 1024;
inline constexpr int64_t kHtmlPersistentImageMaxFolderBytes = 256 * 1024 * 1024;
inline constexpr int kHtmlPersistentImageMaxAgeDays = 21;

// The folder (created on the first store); empty switches the cache off. Running stores and
// cleanups notice a change and leave the new folder alone.
void SetPersistentImageCacheFolder(const QString& AFolder);
QString PersistentImageCacheFolder();
// The folder's data limit (tests lower it); 0 or less restores the default.
void SetPersistentImageCacheMaxBytes(int64_t AMaxBytes);
// Milliseconds since 1970 (UTC); tests set it, an empty function restores the system clock.
void SetPersistentImageCacheClock(std::function<int64_t()> AClock);

// True only for a valid entry whose data file was read whole.
bool TryLoadPersistentImage(const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AContentType);
// A valid entry exists (checked without reading the data file).
bool HasPersistentImage(const QString& AUrl);
// True when both files of the entry are in place afterwards (durable).
bool StorePersistentImage(const QString& AUrl, const QString& AFinalUrl, const QString& AContentType, const QByteArray& ABytes);
// Deletes the entry; true when neither file exists afterwards (false while the cache is off).
bool InvalidatePersistentImage(const QString& AUrl);

// The entry's file name without extension: lower-case hex SHA-256 of the trimmed URL (CR, LF
// and TAB removed).
QString PersistentImageCacheKey(const QString& AUrl);
// One cleanup pass at ANowUtcMs on the calling thread: expired and broken entries, data files
// without side file, temporaries older than a day; the number of files or pairs removed.
int CleanupPersistentImageCache(int64_t ANowUtcMs);
// Cleanups the thread has finished (tests wait for the daily one through this count).
int PersistentImageCleanupRuns();
// Blocks until the cleanup thread has no request left (no wait when it never started).
void WaitForPersistentImageCleanupIdle();
