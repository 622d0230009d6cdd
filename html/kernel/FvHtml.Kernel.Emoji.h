#pragma once
// Emoji images: every emoji cluster is drawn as a PNG from the emoji assets (a ZIP archive or a
// folder of <key>.png files), stretched to the emoji's box. The assets are found once per
// process: $OMBMAIL_EMOJI_ASSETS, then <program folder>/Assets/Emojis/ombmail-emojis.zip, then
// <program folder>/Assets/Emojis/72x72, then <current folder>/Images/Emojis/72x72. The archive is
// opened and indexed once, images are decoded once and cached; keys that have no usable image
// are remembered and never tried again.
//
// Never raises: a missing location, a damaged archive or an undecodable image reports "not
// found", and the caller draws the cluster as text (DrawEmojiCluster does both).
// Threads: any; all asset and cache work runs under one lock, drawing outside it. The cache
// hands out QImage copies (implicitly shared), so an image stays valid after its eviction.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstdint>

class QPainter;

// The cached image of the first candidate key of the cluster AText that has one, and that key.
// False at once, without locking, when AText is not an emoji cluster.
bool TryGetEmojiBitmap(QStringView AText, QImage& ABitmap, QString& AKey);
// Draws the emoji image of AText stretched into ARect with AOpacity and fast interpolation;
// false (nothing drawn) without a canvas, for an empty rectangle or when no image exists.
bool DrawEmojiBitmap(QPainter* ACanvas, QStringView AText, const QRectF& ARect, double AOpacity);
// The image, or else the cluster as text in the emoji font (Noto Color Emoji on Debian),
// centred in ARect; false only without a canvas or for an empty rectangle.
bool DrawEmojiCluster(QPainter* ACanvas, QStringView AText, const QRectF& ARect, double AOpacity);

// The caps that keep hostile assets bounded: the bytes of decoded images held in the cache
// (least recently used out), the side an image is decoded at most at (larger ones are scaled
// down on load), the size of an archive file read, and the keys remembered as missing.
struct TEmojiAssetLimits {
  int64_t MaxCacheBytes = int64_t(48) * 1024 * 1024;
  int MaxImageSide = 256;
  int64_t MaxArchiveBytes = int64_t(64) * 1024 * 1024;
  int MaxMissingKeys = 65536;
};

// What the process holds now, for tests and diagnostics.
struct TEmojiAssetStats {
  QString Location;    // the resolved archive or folder; empty when none is used
  bool ArchiveOpen = false;
  int IndexedImages = 0;
  int CachedImages = 0;
  int64_t CachedBytes = 0;
  int MissingKeys = 0;
  int Loads = 0;       // images read from the assets since the last reset
};
TEmojiAssetStats EmojiAssetStats();

// Closes the archive and forgets the location, the cache and the missing keys, so the next
// request searches again (module shut-down; tests switch assets with it). ALimits take effect.
void ResetEmojiAssets(const TEmojiAssetLimits& ALimits = {});
