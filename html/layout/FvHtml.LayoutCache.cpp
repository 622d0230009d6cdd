/*
 * Keeps finished HTML layouts in one process-wide cache that drops the least recently used first,
 * so a repeated request need not be laid out again. BuildCachedHtmlLayout forms a key from the
 * digest of the text and a tail of extra style, widths and device size, looks it up, and on a miss
 * builds and stores the blocks. Entries, recency order, length counts and the byte total change
 * together under one mutex, while the building runs outside it. Callers receive shared pointers,
 * so blocks in use outlive their eviction. An optional start trace is written to the user's
 * runtime folder.
 */
#include "html/layout/FvHtml.LayoutCache.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Md5Task.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QStandardPaths>

#include <cmath>
#include <list>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Widths that round alike share an entry: 599.8 and 600.2 both give "600". In the default rounding
// mode halves go to the even number, so 600.5 gives "600" too.
QString Rounded(float AValue) { return QString::number(qint64(std::nearbyint(double(AValue)))); }

// Two bytes per UTF-16 code unit; spare capacity and string headers are left out, so the sums are
// estimates.
int64_t StringBytes(const QString& AText) { return int64_t(AText.size()) * 2; }

int64_t RunBytes(const THtmlLayoutRun& ARun)
{
  return int64_t(sizeof(THtmlLayoutRun)) + StringBytes(ARun.Text) + StringBytes(ARun.FontFamily) + StringBytes(ARun.LinkHref) +
         StringBytes(ARun.ImageUrl) + StringBytes(ARun.ImageAlt) + StringBytes(ARun.FormControlKey);
}

class TLayoutCache {
public:
  TLayoutCache()
  {
    WriteBootstrapTrace(QStringLiteral("initialization-start"));
    WriteBootstrapTrace(QStringLiteral("initialization-done"));
  }

  THtmlLayoutBlocksPtr Find(const QString& AKey)
  {
    std::scoped_lock lock(FLock);
    const auto it = FEntries.find(AKey);
    if (it == FEntries.end()) return nullptr;
    // The back of the list is the most recently used. Splicing moves the node without copying, and
    // the iterator kept in the entry stays valid.
    FRecency.splice(FRecency.end(), FRecency, it->Position);
    return it->Blocks;
  }

  // The stored array: the one already there when another thread was first. AHtmlLength: the
  // length of the text whose digest starts the key.
  THtmlLayoutBlocksPtr Insert(const QString& AKey, THtmlLayoutBlocksPtr ABlocks, qsizetype AHtmlLength)
  {
    // Measured before the lock is taken, since it walks all blocks and runs.
    const int64_t bytes = EstimateLayoutBlocksBytes(*ABlocks) + StringBytes(AKey);
    std::scoped_lock lock(FLock);
    const auto it = FEntries.find(AKey);
    // Returns before the totals are touched, so a key is not counted twice; the caller's own
    // blocks are dropped.
    if (it != FEntries.end()) return it->Blocks;
    // The key goes into the list first, because the entry stores an iterator to that last element.
    FRecency.push_back(AKey);
    FEntries.insert(AKey, TEntry{ABlocks, bytes, std::prev(FRecency.end()), AHtmlLength});
    ++FLengths[AHtmlLength];
    FBytes += bytes;
    // Trim relies on the caller holding FLock, and a std::mutex cannot be locked twice by the same
    // thread.
    Trim();
    return ABlocks;
  }

  // True when no entry can have the key of a text of AHtmlLength code units: equal UTF-8 bytes
  // (lone surrogates written as "?") need texts of equal length.
  bool SureMiss(qsizetype AHtmlLength)
  {
    std::scoped_lock lock(FLock);
    // False means just that a hit is possible. True can be outdated once the lock is released,
    // which Insert covers by checking for the key again.
    return !FLengths.contains(AHtmlLength);
  }

  THtmlLayoutCacheStats Stats()
  {
    std::scoped_lock lock(FLock);
    return {int(FEntries.size()), FBytes};
  }
  bool Contains(const QString& AKey)
  {
    std::scoped_lock lock(FLock);
    return FEntries.contains(AKey);
  }
  void Clear()
  {
    std::scoped_lock lock(FLock);
    FEntries.clear();
    FRecency.clear();
    FLengths.clear();
    FBytes = 0;
  }
  void SetBounds(int AMaxEntries, int64_t AMaxBytes)
  {
    std::scoped_lock lock(FLock);
    // Zero or a negative value restores the default bound.
    FMaxEntries = AMaxEntries > 0 ? AMaxEntries : kLayoutCacheMaxEntries;
    FMaxBytes = AMaxBytes > 0 ? AMaxBytes : kLayoutCacheMaxBytes;
    Trim();
  }

private:
  struct TEntry {
    THtmlLayoutBlocksPtr Blocks;
    int64_t Bytes = 0;
    std::list<QString>::iterator Position;
    qsizetype HtmlLength = 0;
  };

  // Oldest first, until both bounds hold; the newest entry stays even when it alone is larger.
  void Trim()
  {
    // With a bound of 2 entries and A, B, C from oldest to newest, A is dropped.
    while (FRecency.size() > 1 && (int(FRecency.size()) > FMaxEntries || FBytes > FMaxBytes)) {
      const auto it = FEntries.find(FRecency.front());
      FBytes -= it->Bytes;
      // A count of 0 must be removed, because SureMiss asks whether the length is present and not
      // how high its count is.
      if (--FLengths[it->HtmlLength] == 0) FLengths.remove(it->HtmlLength);
      FEntries.erase(it);
      FRecency.pop_front();
    }
  }

  std::mutex FLock;
  QHash<QString, TEntry> FEntries;
  std::list<QString> FRecency;
  QHash<qsizetype, int> FLengths;  // entries per text length
  int64_t FBytes = 0;
  int FMaxEntries = kLayoutCacheMaxEntries;
  int64_t FMaxBytes = kLayoutCacheMaxBytes;
};

TLayoutCache& Cache()
{
  // Built on first use; the language lets one thread construct it while others wait.
  static TLayoutCache cache;
  return cache;
}

}  // namespace

namespace {

// The key after the text's digest.
QString LayoutCacheKeyTail(const QString& AExtraStyle, float AViewportWidth, float AMediaWidth)
{
  // The style enters as a digest, so a "|" within it cannot be mistaken for a separator.
  return QStringLiteral("|style=") + HtmlMd5Hex(AExtraStyle) + u'|' + Rounded(AViewportWidth) + u'|' + Rounded(AMediaWidth) +
         QStringLiteral("|dev=") + Rounded(ResolveDeviceWidth(AMediaWidth)) + u'x' + Rounded(ResolveDeviceHeight(0));
}

}  // namespace

QString LayoutCacheKey(const QString& AHtml, const QString& AExtraStyle, float AViewportWidth, float AMediaWidth)
{
  // AMediaWidth is used as given. BuildCachedHtmlLayout replaces a width of 0 by the viewport's
  // before it forms its key, so a caller looking for that entry must pass the replaced value.
  return HtmlMd5Hex(AHtml) + LayoutCacheKeyTail(AExtraStyle, AViewportWidth, AMediaWidth);
}

int64_t EstimateLayoutBlocksBytes(const QList<THtmlLayoutBlock>& ABlocks)
{
  int64_t total = 0;
  for (const THtmlLayoutBlock& b : ABlocks) {
    total += int64_t(sizeof(THtmlLayoutBlock)) + StringBytes(b.LinkHref) + StringBytes(b.TableKey) + StringBytes(b.MetaText) +
             StringBytes(b.MetaUrl) + StringBytes(b.NestedHtml) + StringBytes(b.BackgroundImageUrl) + StringBytes(b.FontFamily) +
             StringBytes(b.ListMarkerText) + StringBytes(b.ListMarkerImageUrl) + StringBytes(b.SourceNodePath) + StringBytes(b.ParentNodePath) +
             StringBytes(b.FormattingContextPath) + int64_t(b.TableGridSlots.size()) * int64_t(sizeof(THtmlLayoutTableGridSlot));
    for (const THtmlLayoutRun& r : b.Runs) total += RunBytes(r);
    for (const QString& c : b.Cells) total += StringBytes(c);
    for (const THtmlLayoutCell& c : b.CellItems) {
      total += int64_t(sizeof(THtmlLayoutCell)) + StringBytes(c.Text) + StringBytes(c.ContentHtml) + StringBytes(c.NestedHtml) +
               StringBytes(c.ImageUrl) + StringBytes(c.ImageAlt) + StringBytes(c.BackgroundImageUrl) + StringBytes(c.FontFamily) +
               StringBytes(c.LinkHref);
      for (const THtmlLayoutRun& r : c.Runs) total += RunBytes(r);
    }
  }
  return total;
}

THtmlLayoutBlocksPtr BuildCachedHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle)
{
  return BuildCachedHtmlLayout(AHtml, AViewportWidth, AMediaWidth, AExtraStyle, nullptr);
}

THtmlLayoutBlocksPtr BuildCachedHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle,
                                           std::unique_ptr<THtmlNode> ATree, std::unique_ptr<THtmlCssStylesheet> AWarmSheet)
{
  // Settled before the key is formed, so a missing media width and one equal to the viewport's
  // lead to the same entry.
  const float cssWidth = AMediaWidth > 0 ? AMediaWidth : AViewportWidth;
  const QString tail = LayoutCacheKeyTail(AExtraStyle, AViewportWidth, cssWidth);
  // On a sure miss the text's digest runs beside the layout and is joined for the store.
  std::optional<THtmlMd5Task> digest;
  QString key;
  if (AHtml.size() >= kHtmlMd5TaskMinLength && Cache().SureMiss(AHtml.size())) {
    digest.emplace(AHtml);
  } else {
    // A hit is possible or the text is short, so the full key is needed before anything is built.
    // On a hit ATree and AWarmSheet go unused.
    key = HtmlMd5Hex(AHtml) + tail;
    if (THtmlLayoutBlocksPtr hit = Cache().Find(key)) {
      if (ComponentLogEnabled())
        ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("layout-cache hit key=%1 width=%2 css=%3 blocks=%4")
                                                     .arg(key.left(12), Rounded(AViewportWidth), Rounded(cssWidth)).arg(hit->size()));
      return hit;
    }
  }
  QElapsedTimer timer;
  timer.start();
  // No lock is held here, so two threads may build the same layout; Insert then keeps the first
  // one stored.
  auto built = std::make_shared<const QList<THtmlLayoutBlock>>(BuildHtmlLayout(AHtml, AViewportWidth, cssWidth, AExtraStyle, std::move(ATree), std::move(AWarmSheet)));
  const qint64 elapsed = timer.elapsed();
  // The key is incomplete until the digest is taken. The time was read before, so it leaves out
  // any wait here.
  if (digest) key = digest->Take() + tail;
  const QString prefix = key.left(12);
  THtmlLayoutBlocksPtr stored = Cache().Insert(key, std::move(built), AHtml.size());
  if (ComponentLogEnabled())
    ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("layout-cache miss key=%1 width=%2 css=%3 blocks=%4 parse_ms=%5")
                                                 .arg(prefix, Rounded(AViewportWidth), Rounded(cssWidth))
                                                 .arg(stored->size())
                                                 .arg(elapsed));
  return stored;
}

THtmlLayoutCacheStats HtmlLayoutCacheStats() { return Cache().Stats(); }
bool HtmlLayoutCacheContains(const QString& AKey) { return Cache().Contains(AKey); }
void ClearHtmlLayoutCache() { Cache().Clear(); }
void SetHtmlLayoutCacheBounds(int AMaxEntries, int64_t AMaxBytes) { Cache().SetBounds(AMaxEntries, AMaxBytes); }

QString BootstrapTracePath()
{
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) return {};
  return dir + QStringLiteral("/ombbrowser-unit-bootstrap.log");
}

void WriteBootstrapTrace(const QString& AMessage)
{
  // Any value that is not blank turns the trace on, even "0".
  if (qEnvironmentVariable("OMBBROWSER_BOOTSTRAP_TRACE").trimmed().isEmpty()) return;
  const QString path = BootstrapTracePath();
  if (path.isEmpty()) return;
  // The runtime folder belongs to the user alone; O_NOFOLLOW refuses a planted link.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A trace that cannot be opened is skipped silently, so it does not disturb the start.
  if (fd < 0) return;
  // The line is put together first and handed over in one write, which O_APPEND places at the end
  // of the file.
  const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                           QStringLiteral("  uHtmlViewerLayout  ") + AMessage + QStringLiteral("\r\n"))
                              .toUtf8();
  const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
  (void)written;
  ::close(fd);
}
