/*
 * Keeps decoded images in one process-wide set of tables, bounded by count and bytes, next to
 * natural sizes, retry times and a generation counter. A store scales an oversized bitmap down,
 * then under the lock registers the natural size, inserts the bitmap, marks it most recently used
 * and trims from the oldest end. Some functions take the recursive lock themselves; the
 * registering, touching, trimming and retry-check functions expect their caller to hold it. A
 * scene build can pin a snapshot of sizes and a generation to its thread, and size lookups and
 * generation queries on that thread then answer from the pinned values.
 */
#include "html/scene/FvHtml.Scene.ImageCache.h"

#include "html/load/FvHtml.BrowserResources.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>

namespace {

// Shifts A to Z by 32 and leaves other letters alone, so the result depends on no locale and keeps
// its length.
QString AsciiLower(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

struct TCacheEntry {
  QImage Bitmap;
};

// Bytes equals the sum of BitmapByteSize over Bitmaps, so the two change together. OrderIndex
// holds iterators into Order; a std::list keeps them valid while other keys come and go. The lock
// is recursive so that a holder of HtmlImageCacheLock() can still call the functions that lock for
// themselves.
struct TImageTables {
  std::recursive_mutex Lock;
  QHash<QString, TCacheEntry> Bitmaps;
  std::list<QString> Order;  // least recently used first
  QHash<QString, std::list<QString>::iterator> OrderIndex;
  int64_t Bytes = 0;
  QHash<qint64, QSizeF> SourceSizes;  // by the bitmap's data
  THtmlImageNaturalSizes NaturalSizes;
  // Counts up with each new or changed natural size; the first one gets 1, which leaves 0 to mean
  // none.
  int64_t NaturalSizeRevision = 0;
  int64_t Generation = 0;
  QHash<QString, int64_t> RetryAfter;
  std::function<int64_t()> Clock;
};

TImageTables& Tables()
{
  static TImageTables* tables = new TImageTables;  // for the process's life
  return *tables;
}

// The steady clock counts from an arbitrary start, so these values compare only with one another.
// It reads Clock without locking.
int64_t NowMs()
{
  TImageTables& t = Tables();
  if (t.Clock) return t.Clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Set and restored by THtmlThreadImageScope; a null pointer means the thread reads the shared
// table.
thread_local const THtmlImageNaturalSizes* GThreadSizes = nullptr;
thread_local bool GThreadHasGeneration = false;
thread_local int64_t GThreadGeneration = 0;
thread_local const THtmlViewportImageState* GThreadViewport = nullptr;

// Takes the bitmap with its bytes and source size, which must be read before the erase. The order
// entry stays for the caller to move or drop, and the natural size stays known.
void RemoveBitmap(TImageTables& T, const QString& AKey)
{
  const auto it = T.Bitmaps.find(AKey);
  if (it == T.Bitmaps.end()) return;
  T.Bytes -= BitmapByteSize(it->Bitmap);
  T.SourceSizes.remove(it->Bitmap.cacheKey());
  T.Bitmaps.erase(it);
}

}  // namespace

QString NormalizeImageUrl(const QString& AUrl)
{
  QString url = HtmlLoadTrim(AUrl);
  url.remove(u'\r').remove(u'\n').remove(u'\t');
  // Cuts one matching pair of quotes; the length test keeps a lone quote from counting as both
  // ends.
  if (url.size() >= 2 && ((url.startsWith(u'"') && url.endsWith(u'"')) || (url.startsWith(u'\'') && url.endsWith(u'\''))))
    url = url.mid(1, url.size() - 2);
  if (url.startsWith(QStringLiteral("//"))) return QStringLiteral("https:") + url;
  const qsizetype colon = url.indexOf(u':');
  if (colon < 0) return url;
  if (!url.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive) && !url.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive))
    return url;
  QString rest = url.mid(colon + 1);
  qsizetype at = 0;
  while (at < rest.size() && rest[at] == u'/') ++at;
  while (at < rest.size() && rest[at] == u'\\') ++at;
  return url.left(colon + 1) + QStringLiteral("//") + rest.mid(at);
}

bool IsRemoteImageUrl(const QString& AUrl)
{
  const QString u = AsciiLower(HtmlLoadTrim(AUrl));
  return u.startsWith(QStringLiteral("http://")) || u.startsWith(QStringLiteral("https://")) || u.startsWith(QStringLiteral("//"));
}

// Anything not blank, remote or a data URL counts as local, relative paths and other schemes
// included.
bool IsLocalImageUrl(const QString& AUrl)
{
  const QString u = AsciiLower(HtmlLoadTrim(AUrl));
  return !u.isEmpty() && !IsRemoteImageUrl(u) && !u.startsWith(QStringLiteral("data:"));
}

bool SameImageUrl(const QString& A, const QString& B) { return AsciiLower(ImageCacheKey(A)) == AsciiLower(ImageCacheKey(B)); }

// The empty checks matter because any text contains an empty string.
bool TextMentionsImageUrl(const QString& AText, const QString& AUrl)
{
  const QString text = AsciiLower(HtmlLoadTrim(AText)), url = AsciiLower(HtmlLoadTrim(AUrl));
  return !text.isEmpty() && !url.isEmpty() && text.contains(url);
}

std::recursive_mutex& HtmlImageCacheLock() { return Tables().Lock; }

// A size within 0.01 of the stored one in both directions keeps the old entry and revision:
// 100.005 x 50 after 100 x 50 changes nothing. The negated comparisons also turn away NaN.
void RegisterImageNaturalSize(const QString& AUrl, const QSizeF& ASize, bool& AChanged)
{
  AChanged = false;
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty() || !(ASize.width() > 0) || !(ASize.height() > 0)) return;
  TImageTables& t = Tables();
  const auto it = t.NaturalSizes.constFind(key);
  if (it != t.NaturalSizes.constEnd() && std::abs(it->Size.width() - ASize.width()) <= 0.01 &&
      std::abs(it->Size.height() - ASize.height()) <= 0.01)
    return;
  t.NaturalSizes.insert(key, {ASize, ++t.NaturalSizeRevision});
  AChanged = true;
}

bool TryGetImageNaturalSize(const QString& AUrl, QSizeF& ASize)
{
  ASize = QSizeF(0, 0);
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty()) return false;
  // A build reads its own snapshot only, so that sizes arriving meanwhile cannot change it midway.
  if (GThreadSizes) {
    // A key absent from the snapshot fails here without falling back to the shared table.
    const auto it = GThreadSizes->constFind(key);
    if (it == GThreadSizes->constEnd()) return false;
    ASize = it->Size;
    return true;
  }
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  const auto it = t.NaturalSizes.constFind(key);
  if (it == t.NaturalSizes.constEnd()) return false;
  ASize = it->Size;
  return true;
}

// Copies the known sizes of the hinted images, once per key, and returns the highest revision
// among them, 0 when none was copied.
int64_t CollectPreloadImageSizes(const std::vector<THtmlBrowserPreloadHint>& AHints, bool AIncludeRemote,
                                 THtmlImageNaturalSizes& ASnapshot)
{
  ASnapshot.clear();
  int64_t highest = 0;
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  for (const THtmlBrowserPreloadHint& hint : AHints) {
    if (hint.Kind != hbpkImage) continue;
    const QString key = ImageCacheKey(hint.Url);
    if (key.isEmpty() || ASnapshot.contains(key) || (!AIncludeRemote && IsRemoteImageUrl(key))) continue;
    const auto it = t.NaturalSizes.constFind(key);
    if (it == t.NaturalSizes.constEnd()) continue;
    ASnapshot.insert(key, *it);
    highest = std::max(highest, it->Revision);
  }
  return highest;
}

int64_t GlobalImageGeneration()
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  return t.Generation;
}

void AdvanceGlobalImageGeneration()
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  ++t.Generation;
}

// The viewport goes first, with the generation of its running build or else of its last one; then
// the thread's pinned generation, then the global one.
int64_t CurrentImageGeneration(const THtmlViewportImageState* AViewport)
{
  if (AViewport) return AViewport->BuildSceneBusy ? AViewport->ActiveBuildImageGeneration : AViewport->LastBuiltImageGeneration;
  if (GThreadHasGeneration) return GThreadGeneration;
  return GlobalImageGeneration();
}

int64_t ThreadImageGeneration() { return CurrentImageGeneration(GThreadViewport); }

// Saves the thread's four values before replacing them, so scopes nest. The pointers are not
// owned: snapshot and viewport must outlive the scope, which must end on the thread it began on.
THtmlThreadImageScope::THtmlThreadImageScope(const THtmlImageNaturalSizes* ASnapshot, bool AHasGeneration, int64_t AGeneration,
                                             const THtmlViewportImageState* AViewport)
    : FSnapshot(GThreadSizes), FHasGeneration(GThreadHasGeneration), FGeneration(GThreadGeneration), FViewport(GThreadViewport)
{
  GThreadSizes = ASnapshot;
  GThreadHasGeneration = AHasGeneration;
  GThreadGeneration = AGeneration;
  GThreadViewport = AViewport;
}

THtmlThreadImageScope::~THtmlThreadImageScope()
{
  GThreadSizes = FSnapshot;
  GThreadHasGeneration = FHasGeneration;
  GThreadGeneration = FGeneration;
  GThreadViewport = FViewport;
}

// Counts four bytes per pixel whatever the format, so 100 x 50 gives 20000. Depending on the
// dimensions alone, it subtracts on removal what it added on storing. The cast comes first so that
// the product is computed in 64 bits.
int64_t BitmapByteSize(const QImage& ABitmap)
{
  if (ABitmap.isNull()) return 0;
  return int64_t(std::max(ABitmap.width(), 1)) * std::max(ABitmap.height(), 1) * 4;
}

void TouchCachedBitmap(const QString& AKey)
{
  TImageTables& t = Tables();
  const auto it = t.OrderIndex.find(AKey);
  // The old node goes first, so a key stands in the list once.
  if (it != t.OrderIndex.end()) t.Order.erase(it.value());
  t.Order.push_back(AKey);
  t.OrderIndex.insert(AKey, std::prev(t.Order.end()));
}

// The newest key is at the back, so a bitmap just stored is dropped only after all others, when it
// exceeds the byte limit alone.
void TrimBitmapCache()
{
  TImageTables& t = Tables();
  // The order list alone decides: a key without a bitmap goes without changing the total.
  while (!t.Order.empty() && (int(t.Order.size()) > kHtmlBitmapCacheMaxCount || t.Bytes > kHtmlBitmapCacheMaxBytes)) {
    // A copy, since pop_front destroys the string in the list.
    const QString key = t.Order.front();
    t.Order.pop_front();
    t.OrderIndex.remove(key);
    RemoveBitmap(t, key);
  }
}

bool TryGetBitmapSourceSize(const QImage& ABitmap, QSizeF& ASize)
{
  ASize = QSizeF(0, 0);
  if (ABitmap.isNull()) return false;
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  // Copies sharing the cached data have the same key; a copy that was painted on gets another and
  // is not found.
  const auto it = t.SourceSizes.constFind(ABitmap.cacheKey());
  if (it == t.SourceSizes.constEnd()) return false;
  ASize = *it;
  return true;
}

void DownscaleLargeBitmap(QImage& ABitmap)
{
  if (ABitmap.isNull() || (ABitmap.width() <= kHtmlBitmapMaxSide && ABitmap.height() <= kHtmlBitmapMaxSide)) return;
  const double w = std::max(ABitmap.width(), 1), h = std::max(ABitmap.height(), 1);
  // The tighter side decides and the proportions hold: an image twice the limit wide and once the
  // limit high is halved both ways.
  const double scale = std::min(kHtmlBitmapMaxSide / w, kHtmlBitmapMaxSide / h);
  if (float(scale) >= 1) return;
  // At least 1, or a very thin image would round to no pixels.
  const int nw = std::max(1, int(std::nearbyint(ABitmap.width() * scale)));
  const int nh = std::max(1, int(std::nearbyint(ABitmap.height() * scale)));
  QImage scaled(nw, nh, QImage::Format_ARGB32_Premultiplied);
  if (!scaled.isNull()) {
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(0, 0, nw, nh), ABitmap, QRectF(0, 0, ABitmap.width(), ABitmap.height()));
  }
  ABitmap = scaled;
}

// Deferred at 1000, a key answers true up to 15999; at 16000 the entry is erased and the answer is
// false. The erase is why the caller needs the lock.
bool IsImageRetryDeferred(const QString& AKey)
{
  TImageTables& t = Tables();
  const auto it = t.RetryAfter.find(AKey);
  if (it == t.RetryAfter.end()) return false;
  if (NowMs() < it.value()) return true;
  t.RetryAfter.erase(it);
  return false;
}

void DeferImageRetry(const QString& AKey)
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  t.RetryAfter.insert(AKey, NowMs() + 15000);
}

void StoreDecodedImage(const QString& AUrl, QImage AImage, bool AReplace)
{
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty() || AImage.isNull()) return;
  // Taken before the downscale, which would otherwise pass the reduced size off as the natural
  // one.
  const QSizeF natural(AImage.width(), AImage.height());
  // Scaling runs before the lock is taken, so other threads need not wait for it.
  DownscaleLargeBitmap(AImage);
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  if (t.Bitmaps.contains(key)) {
    if (!AReplace) return;
    RemoveBitmap(t, key);
  }
  t.Bitmaps.insert(key, {AImage});
  t.Bytes += BitmapByteSize(AImage);
  t.SourceSizes.insert(AImage.cacheKey(), natural);
  bool changed = false;
  RegisterImageNaturalSize(key, natural, changed);
  t.RetryAfter.remove(key);
  TouchCachedBitmap(key);
  TrimBitmapCache();
  // Only a replacing store that survived the trim advances the generation, even if the key held no
  // bitmap before.
  if (AReplace && t.Bitmaps.contains(key)) ++t.Generation;
}

bool StoreLoadedImage(const QString& AUrl, QImage AImage, const QSizeF& ANaturalSize, bool AReplace)
{
  const QString key = ImageCacheKey(AUrl);
  if (key.isEmpty()) return false;
  // Without a natural size the bitmap's own size before the downscale stands for it.
  const QSizeF natural = ANaturalSize.width() > 0 && ANaturalSize.height() > 0 ? ANaturalSize : QSizeF(AImage.size());
  const bool hasNatural = natural.width() > 0 && natural.height() > 0;
  DownscaleLargeBitmap(AImage);
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  // With no bitmap to store, the answer tells whether an earlier one is cached.
  if (AImage.isNull()) return t.Bitmaps.contains(key);
  bool changed = false;
  // Comes before the check for a cached bitmap, so a new natural size is recorded even when the
  // old bitmap stays.
  if (hasNatural) RegisterImageNaturalSize(key, natural, changed);
  if (t.Bitmaps.contains(key)) {
    if (!AReplace) return true;
    RemoveBitmap(t, key);
  }
  t.Bitmaps.insert(key, {AImage});
  t.Bytes += BitmapByteSize(AImage);
  if (hasNatural) t.SourceSizes.insert(AImage.cacheKey(), natural);
  t.RetryAfter.remove(key);
  TouchCachedBitmap(key);
  TrimBitmapCache();
  // Asked after the trim, which may have dropped the new bitmap again.
  const bool cached = t.Bitmaps.contains(key);
  if (AReplace && cached) ++t.Generation;
  return cached;
}

bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap)
{
  const QString key = ImageCacheKey(AUrl);
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  const auto it = t.Bitmaps.constFind(key);
  if (it == t.Bitmaps.constEnd()) {
    ABitmap = QImage();
    return false;
  }
  ABitmap = it->Bitmap;  // shares the data: valid after an eviction
  TouchCachedBitmap(key);
  return true;
}

int CachedBitmapCount()
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  return int(t.Bitmaps.size());
}

int64_t CachedBitmapBytes()
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  return t.Bytes;
}

// An empty function brings the steady clock back.
void SetImageCacheClock(std::function<int64_t()> AClock)
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  t.Clock = std::move(AClock);
}

// The clock and the threads' pinned values stay as they are.
void ResetImageCacheForTests()
{
  TImageTables& t = Tables();
  std::scoped_lock lock(t.Lock);
  t.Bitmaps.clear();
  t.Order.clear();
  t.OrderIndex.clear();
  t.Bytes = 0;
  t.SourceSizes.clear();
  t.NaturalSizes.clear();
  t.NaturalSizeRevision = 0;
  t.Generation = 0;
  t.RetryAfter.clear();
}
