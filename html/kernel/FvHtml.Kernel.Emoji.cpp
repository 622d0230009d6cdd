/*
 * Finds the picture for an emoji cluster in a zip archive or a folder of PNG files and draws it,
 * or draws the cluster as text when there is none. One record for the whole process holds the
 * location, the open archive, the decoded pictures and the keys known to be missing. The public
 * functions that use it take its lock, and the helpers given the record rely on that. The location
 * is looked for on first use and kept until ResetEmojiAssets.
 */
#include "html/kernel/FvHtml.Kernel.Emoji.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "platform/zip/FvZip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSet>

#include <list>
#include <memory>
#include <mutex>

namespace {

QString AsciiLower(QString AText)
{
  for (QChar& C : AText)
    if (C >= u'A' && C <= u'Z') C = QChar(C.unicode() + 32);
  return AText;
}

// Use points at this key's node in the list of uses. List iterators survive inserts, splices and
// the removal of other nodes, so a hit can be moved to the front without a search.
struct TCached {
  QImage Image;
  std::list<QString>::iterator Use;
};

struct TEmojiAssets {
  std::mutex Lock;
  TEmojiAssetLimits Limits;
  // Tells a location not looked for yet from one looked for and not found, so that a failed search
  // is not repeated.
  bool Resolved = false;
  QString Location;
  bool IsFolder = false;
  std::unique_ptr<TzipReader> Archive;
  QHash<QString, int32_t> Index;
  QHash<QString, TCached> Cache;
  std::list<QString> Uses;  // most recently used first
  int64_t CachedBytes = 0;
  QSet<QString> Missing;
  // Counts attempts to load a picture, including those that fail to decode.
  int Loads = 0;
};

TEmojiAssets& Assets()
{
  static TEmojiAssets A;
  return A;
}

QString ProgramFolder()
{
  // The Qt call needs an application object; without one the path comes from the link Linux keeps
  // to the running program.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString ResolveEmojiAssetLocation()
{
  const QString Program = ProgramFolder();
  const QString Candidates[] = {
      QString::fromLocal8Bit(qgetenv("OMBMAIL_EMOJI_ASSETS")).trimmed(),
      Program + QStringLiteral("/Assets/Emojis/ombmail-emojis.zip"),
      Program + QStringLiteral("/Assets/Emojis/72x72"),
      QDir::currentPath() + QStringLiteral("/Images/Emojis/72x72"),
  };
  // The first candidate that exists wins, the environment variable before the rest; a blank or
  // wrong entry falls through to the next.
  for (const QString& P : Candidates)
    if (!P.isEmpty() && QFileInfo::exists(P)) return QFileInfo(P).absoluteFilePath();
  return {};
}

void CloseEmojiArchive(TEmojiAssets& A)
{
  A.Archive.reset();
  A.Index.clear();
}

// Caller holds the lock.
void EnsureEmojiAssetsOpened(TEmojiAssets& A)
{
  if (!A.Resolved) {
    A.Resolved = true;
    A.Location = ResolveEmojiAssetLocation();
    A.IsFolder = !A.Location.isEmpty() && QFileInfo(A.Location).isDir();
  }
  if (A.Location.isEmpty() || A.IsFolder || A.Archive) return;
  try {
    QFile F(A.Location);
    if (!F.open(QIODevice::ReadOnly) || F.size() > A.Limits.MaxArchiveBytes)
      throw EzipError(QStringLiteral("Emoji-Archiv nicht lesbar"));
    // Archive and index are built aside and moved in together at the end, so an exception halfway
    // leaves neither in place.
    auto Archive = std::make_unique<TzipReader>(F.readAll());
    QHash<QString, int32_t> Index;
    const QStringList Names = Archive->Names();
    for (int32_t I = 0; I < int32_t(Names.size()); ++I) {
      QString Name = Names[I];
      Name.replace(u'\\', u'/');
      Name = Name.mid(Name.lastIndexOf(u'/') + 1);
      if (Name.size() <= 4 || !Name.endsWith(u".png", Qt::CaseInsensitive)) continue;
      // An entry icons\1F600.PNG gets the key 1f600. When two entries reduce to the same key, the
      // later one wins.
      Index.insert(AsciiLower(Name.left(Name.size() - 4)), I);
    }
    A.Archive = std::move(Archive);
    A.Index = std::move(Index);
  } catch (...) {
    // No assets for the rest of the process: every emoji is drawn as text.
    CloseEmojiArchive(A);
    // Resolved stays true, so the empty location blocks another try until a reset.
    A.Location.clear();
  }
}

bool HasEmojiAsset(TEmojiAssets& A, const QString& AKey)
{
  EnsureEmojiAssetsOpened(A);
  if (A.Archive) return A.Index.contains(AKey);
  if (A.IsFolder) return QFileInfo::exists(A.Location + u'/' + AKey + QStringLiteral(".png"));
  return false;
}

QImage Decode(QImageReader& AReader, int AMaxSide)
{
  const QSize Size = AReader.size();
  if (!Size.isValid() || Size.isEmpty()) return {};
  // The size is set before reading, so the picture is decoded at the reduced size. A strip of 1000
  // by 1 limited to 100 would get height 0, hence the minimum of 1 by 1.
  if (Size.width() > AMaxSide || Size.height() > AMaxSide)
    AReader.setScaledSize(Size.scaled(AMaxSide, AMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage Image = AReader.read();
  if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0) return {};
  return Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage LoadEmojiAssetBitmap(TEmojiAssets& A, const QString& AKey)
{
  if (!HasEmojiAsset(A, AKey)) return {};
  try {
    ++A.Loads;
    if (A.Archive) {
      QByteArray Bytes = A.Archive->Read(A.Index.value(AKey));
      QBuffer Buffer(&Bytes);
      Buffer.open(QIODevice::ReadOnly);
      QImageReader Reader(&Buffer, "png");
      return Decode(Reader, A.Limits.MaxImageSide);
    }
    QImageReader Reader(A.Location + u'/' + AKey + QStringLiteral(".png"), "png");
    return Decode(Reader, A.Limits.MaxImageSide);
  } catch (...) {
    // An empty image makes the caller note the key as missing, just like a picture that cannot be
    // decoded.
    return {};
  }
}

// AKey must not be cached yet, or the list of uses would hold it twice.
void Remember(TEmojiAssets& A, const QString& AKey, const QImage& AImage)
{
  A.Uses.push_front(AKey);
  A.Cache.insert(AKey, {AImage, A.Uses.begin()});
  A.CachedBytes += AImage.sizeInBytes();
  // Drops the least recently used pictures but always keeps the newest, even if it exceeds the
  // limit alone. With a limit of 50000 bytes, a third picture of 20736 bytes makes 62208, so the
  // oldest goes and 41472 remain.
  while (A.CachedBytes > A.Limits.MaxCacheBytes && A.Uses.size() > 1) {
    const auto It = A.Cache.find(A.Uses.back());
    A.CachedBytes -= It->Image.sizeInBytes();
    A.Cache.erase(It);
    A.Uses.pop_back();
  }
}

}  // namespace

// Tries the candidate keys in order and returns the first picture found. ABitmap and AKey are
// written only on success.
bool TryGetEmojiBitmap(QStringView AText, QImage& ABitmap, QString& AKey)
{
  if (!IsEmojiCluster(AText)) return false;
  const QStringList Keys = EmojiAssetKeyCandidates(AText);
  TEmojiAssets& A = Assets();
  std::scoped_lock Guard(A.Lock);
  try {
    EnsureEmojiAssetsOpened(A);
    for (const QString& Key : Keys) {
      if (const auto It = A.Cache.find(Key); It != A.Cache.end()) {
        A.Uses.splice(A.Uses.begin(), A.Uses, It->Use);
        ABitmap = It->Image;
        AKey = Key;
        return true;
      }
      if (A.Missing.contains(Key)) continue;
      const QImage Image = LoadEmojiAssetBitmap(A, Key);
      if (Image.isNull()) {
        // A full set is emptied rather than trimmed; the cost is that some absent keys are looked
        // up again.
        if (A.Missing.size() >= A.Limits.MaxMissingKeys) A.Missing.clear();
        A.Missing.insert(Key);
        continue;
      }
      Remember(A, Key, Image);
      ABitmap = Image;
      AKey = Key;
      return true;
    }
  } catch (...) {
    // Out of memory while caching: report not found, the caller draws text.
  }
  return false;
}

bool DrawEmojiBitmap(QPainter* ACanvas, QStringView AText, const QRectF& ARect, double AOpacity)
{
  if (!ACanvas || ARect.isEmpty()) return false;
  QImage Image;
  QString Key;
  if (!TryGetEmojiBitmap(AText, Image, Key)) return false;
  ACanvas->save();
  // Replaces the painter's opacity instead of multiplying it; restore brings the old one back.
  ACanvas->setOpacity(AOpacity);
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  ACanvas->drawImage(ARect, Image);
  ACanvas->restore();
  return true;
}

bool DrawEmojiCluster(QPainter* ACanvas, QStringView AText, const QRectF& ARect, double AOpacity)
{
  if (!ACanvas || ARect.isEmpty()) return false;
  if (DrawEmojiBitmap(ACanvas, AText, ARect, AOpacity)) return true;
  ACanvas->save();
  ACanvas->setOpacity(AOpacity);
  QFont Font(EmojiFontFamily());
  // A rectangle 20 high gives 16 pixels; the minimum of 1 matters for very flat ones, as Qt
  // rejects a pixel size of 0.
  Font.setPixelSize(std::max(1, int(ARect.height() * 0.8)));
  ACanvas->setFont(Font);
  ACanvas->drawText(ARect, Qt::AlignCenter | Qt::TextDontClip, AText.toString());
  ACanvas->restore();
  return true;
}

TEmojiAssetStats EmojiAssetStats()
{
  TEmojiAssets& A = Assets();
  std::scoped_lock Guard(A.Lock);
  return {A.Location, bool(A.Archive), int(A.Index.size()), int(A.Cache.size()), A.CachedBytes,
          int(A.Missing.size()), A.Loads};
}

// Cache and uses are cleared together because the entries hold iterators into the list. The next
// lookup searches for the location again, under the new limits.
void ResetEmojiAssets(const TEmojiAssetLimits& ALimits)
{
  TEmojiAssets& A = Assets();
  std::scoped_lock Guard(A.Lock);
  CloseEmojiArchive(A);
  A.Cache.clear();
  A.Uses.clear();
  A.CachedBytes = 0;
  A.Missing.clear();
  A.Loads = 0;
  A.Location.clear();
  A.IsFolder = false;
  A.Resolved = false;
  A.Limits = ALimits;
}
