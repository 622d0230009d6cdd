#pragma once
// What all viewers of the process know about images: decoded bitmaps in a bounded cache (256
// bitmaps, 192 MiB, least recently used out), the natural size of every image URL ever decoded,
// the size a bitmap had before it was scaled down, when a failed URL may be tried again, and the
// image generation that tells how far that knowledge has come. Keys are the normal form of the
// image URL. Bitmaps are QImages: the cache hands out copies (shared data), so a bitmap another
// thread's trim evicts stays valid for whoever is drawing it.
#include "html/load/FvHtml.PreloadHints.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// ---- Image URLs ----
// Trimmed, without line breaks and tabs, outer quotes removed, "//" given "https:", and the
// slashes or backslashes after an http(s) scheme made "//". Relative URLs stay as they are.
QString NormalizeImageUrl(const QString& AUrl);
inline QString ImageCacheKey(const QString& AUrl) { return NormalizeImageUrl(AUrl); }
bool IsRemoteImageUrl(const QString& AUrl);
// A key read from this machine: a bare or absolute path or a file: URL (neither remote nor a
// data: URL, which carries its bytes).
bool IsLocalImageUrl(const QString& AUrl);
// Equal cache keys, ASCII letters compared without case.
bool SameImageUrl(const QString& A, const QString& B);
bool TextMentionsImageUrl(const QString& AText, const QString& AUrl);

// ---- Shared tables ----
struct THtmlImageNaturalSize {
  QSizeF Size;
  int64_t Revision = 0;
};
using THtmlImageNaturalSizes = QHash<QString, THtmlImageNaturalSize>;

inline constexpr int kHtmlBitmapCacheMaxCount = 256;
inline constexpr int64_t kHtmlBitmapCacheMaxBytes = 201326592;
inline constexpr int kHtmlBitmapMaxSide = 2048;

// The one lock over the tables; the operations marked "lock held" expect the caller to hold it.
std::recursive_mutex& HtmlImageCacheLock();

// Lock held. AChanged is true when a new size (more than 0.01 px off per side) was stored.
void RegisterImageNaturalSize(const QString& AUrl, const QSizeF& ASize, bool& AChanged);
// From this thread's snapshot when a scene build installed one, else from the shared table.
bool TryGetImageNaturalSize(const QString& AUrl, QSizeF& ASize);
// The known sizes of a document's image hints; returns the highest revision among them.
int64_t CollectPreloadImageSizes(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AIncludeRemote,
                                 THtmlImageNaturalSizes& ASnapshot);
int64_t GlobalImageGeneration();
void AdvanceGlobalImageGeneration();

// The generation a viewport builds or last built with.
struct THtmlViewportImageState {
  bool BuildSceneBusy = false;
  int64_t ActiveBuildImageGeneration = 0;
  int64_t LastBuiltImageGeneration = 0;
};
int64_t CurrentImageGeneration(const THtmlViewportImageState* AViewport);
int64_t ThreadImageGeneration();

// What a scene build running on this thread reads instead of the shared tables; restored when the
// scope ends, however it ends.
class THtmlThreadImageScope {
public:
  THtmlThreadImageScope(const THtmlImageNaturalSizes* ASnapshot, bool AHasGeneration, int64_t AGeneration,
                        const THtmlViewportImageState* AViewport);
  ~THtmlThreadImageScope();
  THtmlThreadImageScope(const THtmlThreadImageScope&) = delete;
  THtmlThreadImageScope& operator=(const THtmlThreadImageScope&) = delete;

private:
  const THtmlImageNaturalSizes* FSnapshot;
  bool FHasGeneration;
  int64_t FGeneration;
  const THtmlViewportImageState* FViewport;
};

int64_t BitmapByteSize(const QImage& ABitmap);
// Lock held.
void TouchCachedBitmap(const QString& AKey);
// Lock held: least recently used out until 256 bitmaps and 192 MiB hold.
void TrimBitmapCache();
bool TryGetBitmapSourceSize(const QImage& ABitmap, QSizeF& ASize);
// Bitmaps wider or taller than 2048 px scaled to fit; no lock.
void DownscaleLargeBitmap(QImage& ABitmap);
// Lock held. A failed URL waits 15 s before it is fetched again.
bool IsImageRetryDeferred(const QString& AKey);
void DeferImageRetry(const QString& AKey);

// A decoded image stored as the loaders do: downscaled outside the lock, then stored with its
// natural size, touched and trimmed. A loader stores only uncached keys; a local registration
// replaces the bitmap and advances the generation.
void StoreDecodedImage(const QString& AUrl, QImage AImage, bool AReplace);
// The same for a bitmap decoded at a reduced size: ANaturalSize (the image's size before any
// scaling) is its natural size. Without AReplace a key that already has a bitmap keeps it. True
// when the key holds a bitmap afterwards (this one, or one stored meanwhile).
bool StoreLoadedImage(const QString& AUrl, QImage AImage, const QSizeF& ANaturalSize, bool AReplace);
// A copy of the cached bitmap (touched as used); false when there is none.
bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap);
int CachedBitmapCount();
int64_t CachedBitmapBytes();

// The clock of retry deferral, in milliseconds; tests set it. An empty function restores the
// steady clock.
void SetImageCacheClock(std::function<int64_t()> AClock);
// Empties every table (tests only; the program keeps them for its life).
void ResetImageCacheForTests();
