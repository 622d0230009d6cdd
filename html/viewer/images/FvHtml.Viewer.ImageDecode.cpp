/*
 * Turns an image key (a data: URL, a remote or file: URL, or a plain path) into a premultiplied
 * ARGB bitmap and its natural size. FetchAndDecodeImage drives the path: it picks the source,
 * tries the disk cache before the network for remote keys, then hands the bytes to the SVG
 * rasterizer or the raster decoder. An SVG is scanned against an element budget before it is
 * rendered, and a GIF with a blank first frame gets a later frame as poster. Failure shows in two
 * ways: a raster that does not decode raises, while blocked, deferred and SVG failures return a
 * null image. The fetch hooks are process-wide and guarded by a mutex, which is not held while a
 * fetch runs.
 */
#include "html/viewer/images/FvHtml.Viewer.ImageDecode.h"

#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.Downloads.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "platform/os/FvOs.ImageDecode.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

// A reader that cannot reduce while decoding (PNG, GIF, BMP) may decode at most this many pixels
// at full size before it scales down (128 MiB a worker; Qt's own allocation limit holds too).
constexpr int64_t kImageMaxFullPixels = 32 * 1024 * 1024;
// The SVG pre-scan: more elements, or more after expanding every `use`, is refused.
constexpr int64_t kSvgMaxElements = 100000;
// Limits both the nesting of elements and the chain of `use` expansions, so the recursion in
// ScanSvg cannot go deeper than this.
constexpr int kSvgMaxDepth = 256;
// The poster search reads frames in order: at most this many, and this many frame pixels.
constexpr int kGifPosterMaxFrames = 512;
// Up to 524288 pixels a frame (1024 x 512) the frame count above is the tighter limit; for larger
// frames this one is. A 1000 x 1000 GIF is read for at most 268 frames.
constexpr int64_t kGifPosterMaxFramePixels = 256LL * 1024 * 1024;

void Log(const QString& AText) { ComponentLog(kLogCategory, AText); }
QString Cut(const QString& AText) { return AText.left(180); }

// Shared by the first-frame decode and the poster search, so a poster comes out at the same
// reduced size as the frame it replaces.
TfvImageDecodeLimits ViewerDecodeLimits()
{
  TfvImageDecodeLimits limits;
  limits.MaxSide = kHtmlBitmapMaxSide;
  limits.MaxFullPixels = kImageMaxFullPixels;
  // The exact inverse DCT and smooth chroma upsampling, as browsers decode JPEG.
  limits.Quality = 100;
  return limits;
}

// A bitmap already in the paint format is passed on without conversion, and null stays null.
// HasMeaningfulImageContent relies on this format when it reads scan lines as QRgb.
QImage ToPaintFormat(QImage AImage)
{
  if (AImage.isNull() || AImage.format() == QImage::Format_ARGB32_Premultiplied) return AImage;
  return AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- Fetch hooks ----
struct TFetchHooks {
  // Guards both functions below. Hold it only to copy or replace them, never during a fetch.
  std::mutex Lock;
  // Remote images come through the shared resource loader unless a host installs another fetch.
  THtmlImageResourceFetch Remote = [](const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                                      const THtmlBrowserCancelQuery& ACancelQuery) {
    return SharedBrowserResourceLoader().FetchBytes(AUrl, ABytes, AFinalUrl, AMimeType, hbrkImage, {}, ACancelQuery, {});
  };
  // Takes precedence over Remote and, unlike it, also receives local keys. Empty means not
  // installed.
  THtmlImageResourceFetch Override;
};

TFetchHooks& Hooks()
{
  static TFetchHooks hooks;
  return hooks;
}

bool FetchResource(const QString& AUrl, bool ARemote, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                   const THtmlBrowserCancelQuery& ACancelQuery)
{
  // The hook is copied under the lock and called after its release, so a slow download blocks
  // neither other fetches nor a setter, and a hook replaced meanwhile stays alive until its call
  // returns.
  THtmlImageResourceFetch fetch;
  {
    TFetchHooks& h = Hooks();
    std::scoped_lock lock(h.Lock);
    // Without an override a local key gets an empty function here and falls through to the shared
    // loader below.
    fetch = h.Override ? h.Override : (ARemote ? h.Remote : THtmlImageResourceFetch());
  }
  if (fetch) return fetch(AUrl, ABytes, AFinalUrl, AMimeType, ACancelQuery);
  // Local keys only reach here (the caller allowed them): the application's own base is empty.
  return SharedBrowserResourceLoader().FetchBytes(AUrl, ABytes, AFinalUrl, AMimeType, hbrkImage, {}, ACancelQuery, {});
}

// Counts the override too, unlike HasHtmlRemoteImageFetch. When this is false, FetchAndDecodeImage
// reports a remote image as deferred instead of failed.
bool RemoteFetchInstalled()
{
  TFetchHooks& h = Hooks();
  std::scoped_lock lock(h.Lock);
  return bool(h.Remote) || bool(h.Override);
}

// ---- SVG ----
double ParseSvgLength(const QString& AText, double AReference, bool& AOk)
{
  // Stays false on each early return, so callers must look at AOk and not at the value. "10pt"
  // gives 10 * 96 / 72 = 13.33 pixels, and "50%" of a reference of 300 gives 150.
  AOk = false;
  const QString t = AText.trimmed().toLower();
  if (t.isEmpty()) return 0;
  qsizetype end = 0;
  while (end < t.size() && (t[end].isDigit() || t[end] == u'.' || t[end] == u'-' || t[end] == u'+' || t[end] == u'e')) {
    // An exponent only between digits: "1em" is one em, not a broken exponent.
    if (t[end] == u'e' && (end + 1 >= t.size() || !(t[end + 1].isDigit() || t[end + 1] == u'-' || t[end + 1] == u'+'))) break;
    ++end;
  }
  bool numberOk = false;
  // The scan above accepts signs and dots at any position, so this conversion is the real syntax
  // check: "10-5" is taken whole and refused here.
  const double value = t.left(end).toDouble(&numberOk);
  if (!numberOk || !std::isfinite(value)) return 0;
  const QString unit = t.mid(end).trimmed();
  // Absolute units are converted at 96 pixels an inch. No style is resolved at this point, so em
  // and ex count as fixed sizes.
  static const QHash<QString, double> kUnits{{QString(), 1.0},          {QStringLiteral("px"), 1.0},
                                             {QStringLiteral("pt"), 96.0 / 72}, {QStringLiteral("pc"), 16.0},
                                             {QStringLiteral("mm"), 96 / 25.4}, {QStringLiteral("cm"), 96 / 2.54},
                                             {QStringLiteral("in"), 96.0},      {QStringLiteral("em"), 16.0},
                                             {QStringLiteral("ex"), 8.0}};
  double result = 0;
  if (unit == u"%") result = value * AReference / 100;
  else if (kUnits.contains(unit)) result = value * kUnits.value(unit);
  else return 0;
  // Zero and negative lengths count as unusable, which makes ScanSvg fall back to the view box or
  // the default size.
  AOk = result > 0 && std::isfinite(result);
  return result;
}

struct TSvgRoot {
  // In pixels, may be fractional, and not yet held to the bitmap side limit.
  QSizeF Size;
  // Tells only that the attribute is present; its numbers may still be unusable, in which case
  // Size does not follow from them.
  bool HasViewBox = false;
  QString PreserveAspectRatio;
};

// One element of the pre-scan, in document order; an element's subtree is the range from its
// own index up to its End.
struct TSvgScanElement {
  int End = 0;
  int UseTarget = -1;  // index into the ids of the `use` target, -1 for none
};

// Reads the root and checks the whole document against the element budget: every element
// counts, and a `use` counts the elements it copies, recursively; a reference cycle refuses it.
bool ScanSvg(const QByteArray& ABytes, TSvgRoot& ARoot)
{
  // Works in two passes. The first only records elements, ids and references, because a `use` may
  // name an id that comes later in the document; the second adds up what the references copy.
  QXmlStreamReader xml(ABytes);
  std::vector<TSvgScanElement> elements;
  std::vector<int> open;  // indexes of the elements not closed yet
  std::vector<int> uses;  // indexes of the `use` elements, in order
  QHash<QString, int> idIndex;
  std::vector<int> idElement;  // id index -> its first element, -1 while unknown
  // Numbers an id at its first mention, be it on the element itself or in a reference. A forward
  // reference thus gets a number whose element stays -1 until the element turns up.
  const auto idOf = [&](const QString& AId) {
    const auto it = idIndex.constFind(AId);
    if (it != idIndex.constEnd()) return it.value();
    idIndex.insert(AId, int(idElement.size()));
    idElement.push_back(-1);
    return int(idElement.size()) - 1;
  };
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Tested before the element is added, so a huge document is given up early instead of being
      // read to its end.
      if (int64_t(elements.size()) >= kSvgMaxElements || open.size() >= size_t(kSvgMaxDepth)) return false;
      const QXmlStreamAttributes attrs = xml.attributes();
      if (elements.empty()) {
        if (xml.name() != u"svg") return false;
        bool wOk = false, hOk = false;
        const double w = ParseSvgLength(attrs.value(QLatin1String("width")).toString(), 300, wOk);
        const double h = ParseSvgLength(attrs.value(QLatin1String("height")).toString(), 150, hOk);
        // A missing or unusable length is 100 % of the 300 x 150 viewport, unless the view box
        // gives the picture its proportions: then a missing side follows from the other, and
        // with both missing the picture is as large as those proportions allow within
        // 300 x 150, as browsers size it.
        ARoot.Size = QSizeF(wOk ? w : 300, hOk ? h : 150);
        ARoot.HasViewBox = attrs.hasAttribute(QLatin1String("viewBox"));
        static const QRegularExpression kSeparators(QStringLiteral("[\\s,]+"));
        const QStringList box = attrs.value(QLatin1String("viewBox")).toString().split(kSeparators, Qt::SkipEmptyParts);
        bool bwOk = false, bhOk = false;
        const double bw = box.size() == 4 ? box[2].toDouble(&bwOk) : 0, bh = box.size() == 4 ? box[3].toDouble(&bhOk) : 0;
        if (bwOk && bhOk && bw > 0 && bh > 0 && std::isfinite(bw / bh) && bw / bh > 1e-6 && bw / bh < 1e6) {
          // A view box of 100 x 50 has the ratio 2, so a width of 200 alone gives a height of 100.
          // With both sides missing, ratio 4 gives 300 x 75 and ratio 1 gives 150 x 150.
          const double ratio = bw / bh;
          if (wOk && !hOk) ARoot.Size.setHeight(w / ratio);
          else if (!wOk && hOk) ARoot.Size.setWidth(h * ratio);
          else if (!wOk && !hOk) ARoot.Size = ratio > 2 ? QSizeF(300, 300 / ratio) : QSizeF(150 * ratio, 150);
        }
        ARoot.PreserveAspectRatio = attrs.value(QLatin1String("preserveAspectRatio")).toString().trimmed();
      }
      const int index = int(elements.size());
      TSvgScanElement element;
      const QString id = attrs.value(QLatin1String("id")).toString();
      if (!id.isEmpty()) {
        const int i = idOf(id);
        if (idElement[size_t(i)] < 0) idElement[size_t(i)] = index;
      }
      if (xml.name() == u"use") {
        QString href;
        // Compares the local name, so both `href` and `xlink:href` match; if an element has both,
        // the later one wins.
        for (const QXmlStreamAttribute& a : attrs)
          if (a.name() == u"href") href = a.value().toString().trimmed();
        // Only references within the document are counted; any other target leaves UseTarget at
        // -1.
        if (href.startsWith(u'#')) {
          element.UseTarget = idOf(href.mid(1));
          // Elements are numbered in document order, so this list stays sorted, which the binary
          // search in expand needs.
          uses.push_back(index);
        }
      }
      elements.push_back(element);
      open.push_back(index);
    } else if (token == QXmlStreamReader::EndElement) {
      if (open.empty()) return false;
      // In <svg><g><use/></g></svg> the g has index 1 and closes after three elements, so its End
      // is 3 and its subtree holds 3 - 1 = 2 elements.
      elements[size_t(open.back())].End = int(elements.size());
      open.pop_back();
    }
  }
  // Malformed or truncated XML is refused here, so from now on each element has been closed and
  // its End is set.
  if (xml.hasError() || elements.empty()) return false;
  // Expanded size of a subtree: its elements plus what each `use` in it copies; three states
  // per id find cycles.
  std::vector<int64_t> expanded(idElement.size(), -1);
  // Set while an id's subtree is being expanded further up the call stack.
  std::vector<char> visiting(idElement.size(), 0);
  // Returns the expanded element count of a range, or -1 to refuse the document. With <svg><g
  // id="a"><rect/></g> and two uses of #a there are 5 elements, and each use adds the 2 of the
  // group, which makes 9. The result is kept per id, so a target used many times is walked once
  // and nested references do not multiply the work.
  std::function<int64_t(int, int, int)> expand = [&](int AStart, int AEnd, int ADepth) -> int64_t {
    if (ADepth > kSvgMaxDepth) return -1;
    int64_t count = AEnd - AStart;
    // A subtree is one contiguous index range, so this visits the uses at every depth inside it
    // without walking the tree.
    for (auto it = std::lower_bound(uses.begin(), uses.end(), AStart); it != uses.end() && *it < AEnd; ++it) {
      const int target = elements[size_t(*it)].UseTarget;
      const int at = idElement[size_t(target)];
      if (at < 0) continue;  // a dangling reference copies nothing
      // The target is still being expanded by a caller, so the reference leads back into itself.
      if (visiting[size_t(target)]) return -1;
      if (expanded[size_t(target)] < 0) {
        visiting[size_t(target)] = 1;
        expanded[size_t(target)] = expand(at, elements[size_t(at)].End, ADepth + 1);
        visiting[size_t(target)] = 0;
        if (expanded[size_t(target)] < 0) return -1;
      }
      count += expanded[size_t(target)];
      // Checked after each addition: every addend is itself within the budget, so the sum cannot
      // run away before it is refused.
      if (count > kSvgMaxElements) return -1;
    }
    return count;
  };
  return expand(0, int(elements.size()), 0) >= 0;
}

// The rectangle the view box is drawn into within a AW x AH surface (preserveAspectRatio).
QRectF SvgTargetRect(const QRectF& AViewBox, double AW, double AH, const QString& AAspect)
{
  // Also the answer for an empty view box, which would otherwise divide by zero below.
  const QRectF full(0, 0, AW, AH);
  if (AViewBox.width() <= 0 || AViewBox.height() <= 0) return full;
  const QStringList parts = AAspect.split(u' ', Qt::SkipEmptyParts);
  const QString align = parts.isEmpty() ? QStringLiteral("xMidYMid") : parts.value(parts.first() == u"defer" ? 1 : 0);
  if (align == u"none") return full;
  const bool slice = parts.contains(QStringLiteral("slice"));
  const double sx = AW / AViewBox.width(), sy = AH / AViewBox.height();
  // A 100 x 50 view box in a 200 x 200 surface has the scales 2 and 4. Fitting takes 2 and gives
  // 200 x 100 placed at y = 50; slice takes 4 and gives 400 x 200 placed at x = -100, with the
  // overhang cut off by the surface.
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  const double w = AViewBox.width() * s, h = AViewBox.height() * s;
  const auto place = [](const QString& AAxis, double ASpace) {
    if (AAxis == u"Min") return 0.0;
    if (AAxis == u"Max") return ASpace;
    return ASpace / 2;
  };
  // "xMinYMax" is cut into "Min" and "Max". A text too short for an axis, or an unknown word,
  // centres that axis.
  const QString xAlign = align.size() >= 4 ? align.mid(1, 3) : QStringLiteral("Mid");
  const QString yAlign = align.size() >= 8 ? align.mid(5, 3) : QStringLiteral("Mid");
  return QRectF(place(xAlign, AW - w), place(yAlign, AH - h), w, h);
}

// ---- GIF frames ----
struct TGifFrameReader {
  // Must stay declared before Reader: members are destroyed in reverse order, and the reader holds
  // a pointer to this buffer.
  QBuffer Buffer;
  QImageReader Reader;
  // The number of frames read so far; Current holds the frame before this index.
  int NextIndex = 0;
  int64_t PixelsRead = 0;
  QImage Current;

  // What one frame costs against the pixel budget. The caller sets it from the picture's size
  // before the first ReadTo, since with the initial 1 the budget would hardly count.
  int64_t FramePixels = 1;

  explicit TGifFrameReader(const QByteArray& ABytes)
  {
    Buffer.setData(ABytes);
    Buffer.open(QIODevice::ReadOnly);
    Reader.setDevice(&Buffer);
    Reader.setFormat("gif");
  }

  // The composed frame AIndex (frames are read in order only); false past the budget or the end.
  bool ReadTo(int AIndex)
  {
    // An index already passed reads nothing and leaves Current at the later frame, so callers must
    // ask in ascending order.
    while (NextIndex <= AIndex) {
      if (NextIndex >= kGifPosterMaxFrames) return false;
      // The frame is charged before it is decoded, so one that would exceed the budget costs no
      // decoding.
      PixelsRead += FramePixels;
      if (PixelsRead > kGifPosterMaxFramePixels) return false;
      QImage frame;
      if (!Reader.read(&frame) || frame.isNull()) return false;
      Current = frame;
      ++NextIndex;
    }
    return !Current.isNull();
  }
};

}  // namespace

// An empty function switches remote fetching off: remote images are then deferred unless an
// override is installed. A fetch already running keeps its own copy of the old function.
void SetHtmlRemoteImageFetch(THtmlImageResourceFetch AFetch)
{
  TFetchHooks& h = Hooks();
  std::scoped_lock lock(h.Lock);
  h.Remote = std::move(AFetch);
}

bool HasHtmlRemoteImageFetch()
{
  TFetchHooks& h = Hooks();
  std::scoped_lock lock(h.Lock);
  return bool(h.Remote);
}

THtmlImageResourceFetch HtmlRemoteImageFetch()
{
  TFetchHooks& h = Hooks();
  std::scoped_lock lock(h.Lock);
  return h.Remote;
}

// The installed function serves local and remote keys alike; an empty one brings back the normal
// route.
void SetHtmlImageResourceFetchForTests(THtmlImageResourceFetch AFetch)
{
  TFetchHooks& h = Hooks();
  std::scoped_lock lock(h.Lock);
  h.Override = std::move(AFetch);
}

bool IsGifData(const QByteArray& ABytes)
{
  return ABytes.size() > 5 && ABytes.startsWith("GIF8") && (ABytes[4] == '7' || ABytes[4] == '9') && ABytes[5] == 'a';
}

// Looks at a grid of points, not at every pixel: a width of 480 is read in steps of 10. The
// picture counts as meaningful if brightness or opacity varies enough among those points, so a
// single flat colour does not, and detail that falls between them goes unseen.
bool HasMeaningfulImageContent(const QImage& ABitmap)
{
  if (ABitmap.isNull() || ABitmap.width() <= 0 || ABitmap.height() <= 0) return false;
  const QImage image = ToPaintFormat(ABitmap);
  if (image.isNull()) return false;
  const int stepX = std::max(1, image.width() / 48), stepY = std::max(1, image.height() / 24);
  int minLum = 255, maxLum = 0, minAlpha = 255, maxAlpha = 0;
  for (int y = 0; y < image.height(); y += stepY) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += stepX) {
      const QRgb p = row[x];
      // The weights add up to 256, so the shift keeps the result within 0 to 255. Colours are
      // premultiplied, so fully transparent pixels count as black.
      const int lum = (77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p)) >> 8;
      const int alpha = qAlpha(p);
      minLum = std::min(minLum, lum);
      maxLum = std::max(maxLum, lum);
      minAlpha = std::min(minAlpha, alpha);
      maxAlpha = std::max(maxAlpha, alpha);
    }
  }
  // Small differences still count as flat: white beside a grey of 245 differs by only 10.
  return maxLum - minLum >= 12 || maxAlpha - minAlpha >= 24;
}

// Walks the block structure without decoding pixels and gives one delay in seconds per frame.
// False means only that the header is not usable; a file cut off later still returns true with the
// frames found up to there.
bool ReadGifFrameDelays(const QByteArray& ABytes, std::vector<double>& ADelays, int AMaxFrames)
{
  ADelays.clear();
  if (!IsGifData(ABytes) || ABytes.size() < 13) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(ABytes.constData());
  const qsizetype n = ABytes.size();
  // The signature takes 6 bytes and the logical screen descriptor 7. A global colour table may
  // follow, with its size in the low three bits of byte 10: the value 7 means 256 entries, or 768
  // bytes.
  qsizetype at = 13;
  if (p[10] & 0x80) at += 3 * (qsizetype(1) << ((p[10] & 7) + 1));
  // Leaves the position after the terminating zero-length block. A length may carry it past the
  // end of the data; the loop condition catches that and the result is false.
  const auto skipSubBlocks = [&] {
    while (at < n) {
      const int len = p[at++];
      if (len == 0) return true;
      at += len;
    }
    return false;
  };
  int pendingDelay = 0;
  while (at < n && int(ADelays.size()) < AMaxFrames) {
    const uint8_t block = p[at++];
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (at >= n) break;
      const uint8_t label = p[at++];
      // The byte at the position is the sub-block's length, then come the flags and the delay in
      // hundredths of a second, low byte first. The position is not moved, because skipSubBlocks
      // has to start at that length byte.
      if (label == 0xF9 && at + 5 <= n && p[at] >= 4) pendingDelay = p[at + 2] | (p[at + 3] << 8);
      if (!skipSubBlocks()) break;
    } else if (block == 0x2C) {
      if (at + 9 > n) break;
      const uint8_t packed = p[at + 8];
      at += 9;
      if (packed & 0x80) at += 3 * (qsizetype(1) << ((packed & 7) + 1));
      ++at;  // LZW minimum code size
      ADelays.push_back(pendingDelay / 100.0);
      // A delay applies to the next image only, so a frame without its own control block gets 0.
      pendingDelay = 0;
      if (!skipSubBlocks()) break;
    } else {
      break;  // garbage after the last frame: what was read stands
    }
  }
  return true;
}

// Gives up to five ascending times inside the animation. A duration of 1 s gives 0.2, 0.4, 0.6,
// 0.8 and 0.999; one of 0.1 s has the step 0.04 and gives 0.04, 0.08 and 0.099.
std::vector<double> AnimatedPosterSampleTimes(double ADuration)
{
  std::vector<double> times;
  // Written as a negation so that NaN is turned away as well.
  if (!(ADuration > 0)) return times;
  const double step = std::min(0.2, std::max(0.04, ADuration / 4));
  for (int i = 1; i <= 5; ++i) {
    // Kept a millisecond before the end, so the last time still falls into a frame.
    const double t = std::min(ADuration - 0.001, i * step);
    if (t <= 0) break;
    times.push_back(t);
    if (t >= ADuration - 0.001) break;
  }
  return times;
}

QImage ExtractAnimatedGifPoster(const QByteArray& ABytes)
{
  std::vector<double> delays;
  // A still GIF has no other frame to offer. One whose delays are all zero ends below as well,
  // because it has no sample times.
  if (!ReadGifFrameDelays(ABytes, delays) || delays.size() < 2) return {};
  double duration = 0;
  for (double d : delays) duration += d;
  const std::vector<double> times = AnimatedPosterSampleTimes(duration);
  if (times.empty()) return {};
  TGifFrameReader frames(ABytes);
  const QSize source = frames.Reader.size();
  const TfvImageDecodeLimits limits = ViewerDecodeLimits();
  // Frames are composed at full size before they are scaled down, so a source over the full-decode
  // cap is refused even though its target would be small.
  const QSize target = FvImageDecodeTargetSize(source, limits);
  if (!source.isValid() || !target.isValid() ||
      int64_t(source.width()) * source.height() > FvImageFullDecodeCap(limits))
    return {};
  frames.FramePixels = std::max<int64_t>(1, int64_t(source.width()) * source.height());
  QImage result;
  for (double t : times) {
    // The frame shown at t: the first whose end lies past t.
    int index = 0;
    // With delays of 0.1, 0.1 and 0.8, the time 0.2 is not before the end of the second frame
    // (0.2), so the third frame is taken.
    double end = 0;
    for (; index < int(delays.size()); ++index) {
      end += delays[size_t(index)];
      if (end > t) break;
    }
    index = std::min(index, int(delays.size()) - 1);
    // The times ascend, so the reader only moves forward. Running out of budget or data keeps the
    // poster found so far.
    if (!frames.ReadTo(index)) break;
    QImage frame = ToPaintFormat(frames.Current);
    if (frame.size() != target) frame = frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Each later meaningful sample replaces the earlier one, so the last one wins.
    if (HasMeaningfulImageContent(frame)) result = frame;
  }
  return result;
}

// Empty input gives a null image without an error, while bytes that do not decode raise
// EhtmlImageDecodeError. The natural size is that of the source before any reduction.
QImage DecodeRasterImage(const QByteArray& ABytes, QSizeF* ANaturalSize)
{
  if (ANaturalSize) *ANaturalSize = QSizeF();
  if (ABytes.isEmpty()) return {};
  QImage image;
  TfvImageDecodeInfo info;
  if (!FvDecodeImageLimited(ABytes, ViewerDecodeLimits(), image, &info))
    throw EhtmlImageDecodeError(QStringLiteral("Bild konnte nicht dekodiert werden (%1 Bytes, Format \"%2\", Größe %3x%4)")
                                    .arg(ABytes.size())
                                    .arg(QString::fromLatin1(info.Format))
                                    .arg(info.SourceSize.width())
                                    .arg(info.SourceSize.height()));
  image = ToPaintFormat(std::move(image));
  if (ANaturalSize) *ANaturalSize = QSizeF(info.SourceSize);
  // If the search finds nothing better, the blank first frame is returned as it is.
  if (IsGifData(ABytes) && !HasMeaningfulImageContent(image)) {
    QImage poster = ExtractAnimatedGifPoster(ABytes);
    if (!poster.isNull()) {
      Log(QStringLiteral("animated GIF empty first frame replaced by meaningful poster"));
      return poster;
    }
  }
  return image;
}

// Runs the same scan as the rasterizer but renders nothing, so a document over the element budget
// has no size here either.
bool TryGetSvgIntrinsicSize(const QByteArray& ABytes, QSizeF& ASize)
{
  ASize = QSizeF();
  TSvgRoot root;
  if (ABytes.isEmpty() || !ScanSvg(ABytes, root)) return false;
  ASize = root.Size;
  return true;
}

QImage RasterizeSvgImage(const QByteArray& ABytes)
{
  if (ABytes.isEmpty()) return {};
  TSvgRoot root;
  // Has to come before the renderer is built, so that a document refused by the element budget is
  // never handed to it.
  if (!ScanSvg(ABytes, root)) return {};
  // The small allowance absorbs rounding noise from the ratio arithmetic: 100.0000001 stays 100
  // pixels, while 100.5 becomes 101.
  const int w = std::clamp(int(std::ceil(root.Size.width() - 1e-6)), 1, kHtmlBitmapMaxSide);
  const int h = std::clamp(int(std::ceil(root.Size.height() - 1e-6)), 1, kHtmlBitmapMaxSide);
  QSvgRenderer renderer(ABytes);
  if (!renderer.isValid()) return {};
  // Without a view box the user space is the root's own size in pixels.
  if (!root.HasViewBox) renderer.setViewBox(QRectF(0, 0, root.Size.width(), root.Size.height()));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The root at its own size (the surface rounds it up); a side over the limit is fitted into it.
  const double bw = root.Size.width() <= w ? root.Size.width() : w;
  const double bh = root.Size.height() <= h ? root.Size.height() : h;
  const QRectF bounds =
      root.HasViewBox ? SvgTargetRect(renderer.viewBoxF(), bw, bh, root.PreserveAspectRatio) : QRectF(0, 0, bw, bh);
  painter.setClipRect(QRectF(0, 0, w, h));
  renderer.render(&painter, bounds);
  // The painter has to let go of the image before it is returned.
  painter.end();
  return image;
}

QImage FetchAndDecodeImage(const QString& AKey, bool AAllowLocal, QSizeF& ANaturalSize, bool& ADurable,
                           const THtmlBrowserCancelQuery& ACancelQuery, THtmlImageFetchOutcome* AOutcome)
{
  // Callers see a zero size, not durable and hifoNone until a branch below says otherwise.
  // ADurable becomes true only when the bytes are held by the disk cache.
  ANaturalSize = QSizeF(0, 0);
  ADurable = false;
  // Stands in for a missing AOutcome, so the branches below can set the outcome without testing
  // for null.
  THtmlImageFetchOutcome outcomeSink = hifoNone;
  THtmlImageFetchOutcome& outcome = AOutcome ? *AOutcome : outcomeSink;
  outcome = hifoNone;
  if (AKey.trimmed().isEmpty()) return {};
  const QString url = NormalizeImageUrl(AKey);
  const QString low = url.toLower();
  const bool remote = low.startsWith(u"http://") || low.startsWith(u"https://");
  // The natural size is the size before the 2048-pixel limit; the bitmap is kept within it.
  const auto finish = [&](QImage ABitmap, const QSizeF& ANatural) {
    // A null bitmap passes through without touching the outcome or the size; the caller's branch
    // decides what it means.
    if (ABitmap.isNull()) return ABitmap;
    // Has to be set before the downscale, which changes the bitmap's own size. Without a usable
    // natural size the bitmap's size at this point stands in.
    ANaturalSize = ANatural.isValid() && !ANatural.isEmpty() ? ANatural : QSizeF(ABitmap.size());
    DownscaleLargeBitmap(ABitmap);
    outcome = ABitmap.isNull() ? hifoFailed : hifoDecoded;
    return ABitmap;
  };

  if (low.startsWith(u"data:image/")) {
    // The loader's one data: URL decoder, with the image size cap of fetched images.
    QByteArray bytes;
    QString mime;
    // A data: URL that is malformed, empty or over the cap yields no image and leaves the outcome
    // at hifoNone.
    if (!DecodeDataUrl(url, BrowserResourceMaxBytes(hbrkImage), bytes, mime) || bytes.isEmpty()) return {};
    if (mime.compare(u"image/svg+xml", Qt::CaseInsensitive) == 0) {
      QImage bitmap = RasterizeSvgImage(bytes);
      if (bitmap.isNull()) {
        outcome = hifoFailed;
        return {};
      }
      Log(QStringLiteral("image svg data-url rasterized ok"));
      return finish(bitmap, QSizeF(bitmap.size()));
    }
    QSizeF natural;
    QImage bitmap = DecodeRasterImage(bytes, &natural);
    Log(QStringLiteral("image data-url loaded ok"));
    return finish(bitmap, natural);
  }

  const bool fileUrl = low.startsWith(u"file://");
  if (remote || fileUrl || QFileInfo(url).isFile()) {
    if (!remote && !AAllowLocal) {
      outcome = hifoBlocked;
      Log(QStringLiteral("image local file blocked for a remote document: url=%1").arg(Cut(AKey)));
      return {};
    }
    // Comes before the disk cache lookup, so without an installed fetch a cached remote image is
    // not served either.
    if (remote && !RemoteFetchInstalled()) {
      outcome = hifoDeferred;
      return {};
    }
    try {
      QByteArray bytes;
      QString finalUrl, mime;
      QImage bitmap;
      if (remote && TryLoadPersistentImage(url, bytes, finalUrl, mime)) {
        // Served from disk; an entry that no longer decodes is dropped and fetched again.
        try {
          QSizeF natural;
          // The final URL is consulted too, as the stored type may be missing or wrong. Only its
          // very end is compared, so ".svg?x=1" does not match.
          const bool svg = mime.trimmed().compare(u"image/svg+xml", Qt::CaseInsensitive) == 0 || finalUrl.toLower().endsWith(u".svg");
          QImage decoded = svg ? RasterizeSvgImage(bytes) : DecodeRasterImage(bytes, &natural);
          if (!decoded.isNull() && decoded.width() >= 1 && decoded.height() >= 1) {
            ADurable = true;
            Log(QStringLiteral("image persistent cache hit bytes=%1 url=%2").arg(bytes.size()).arg(Cut(AKey)));
            return finish(decoded, svg ? QSizeF(decoded.size()) : natural);
          }
        } catch (const Exception&) {
          InvalidatePersistentImage(url);
        }
        // The fetch has to start from empty results, or leftovers of the disk entry could end up
        // in the log or be stored again with the new bytes.
        bytes.clear();
        finalUrl.clear();
        mime.clear();
      }
      if (FetchResource(url, remote, bytes, finalUrl, mime, ACancelQuery) && !bytes.isEmpty()) {
        const QString type = mime.trimmed();
        // A wrong content type is only logged; whether the bytes decode decides.
        if (!type.isEmpty() && !type.toLower().startsWith(u"image/"))
          Log(QStringLiteral("image resource non-image mime, decode anyway bytes=%1 contentType=%2 url=%3")
                  .arg(bytes.size())
                  .arg(mime, Cut(AKey)));
        if (type.compare(u"image/svg+xml", Qt::CaseInsensitive) == 0 || finalUrl.toLower().endsWith(u".svg")) {
          QImage svg = RasterizeSvgImage(bytes);
          if (!svg.isNull()) {
            bitmap = finish(svg, QSizeF(svg.size()));
            Log(QStringLiteral("image svg resource rasterized ok bytes=%1 durable=%2 url=%3 final=%4")
                    .arg(bytes.size())
                    .arg(ADurable ? QStringLiteral("True") : QStringLiteral("False"), Cut(AKey), Cut(finalUrl)));
          }
        }
        // Also reached by data labelled as SVG that did not rasterize, so a mislabelled raster
        // image still gets its chance. If that fails too, the decoder raises.
        if (bitmap.isNull()) {
          QSizeF natural;
          bitmap = finish(DecodeRasterImage(bytes, &natural), natural);
          Log(QStringLiteral("image resource loaded ok bytes=%1 size=%2x%3 durable=%4 contentType=%5 url=%6 final=%7")
                  .arg(bytes.size())
                  .arg(bitmap.width())
                  .arg(bitmap.height())
                  .arg(ADurable ? QStringLiteral("True") : QStringLiteral("False"), mime, Cut(AKey), Cut(finalUrl)));
        }
      }
      // A fetch that failed or brought no bytes ends here; raster bytes that did not decode have
      // already raised.
      if (bitmap.isNull()) {
        outcome = hifoFailed;
        Log(QStringLiteral("image resource load failed contentType=%1 url=%2").arg(mime, Cut(AKey)));
      } else if (remote) {
        // Only bytes that decoded go to disk.
        ADurable = StorePersistentImage(url, finalUrl, mime, bytes);
      }
      return bitmap;
    } catch (const Exception& E) {
      outcome = hifoFailed;
      Log(QStringLiteral("image resource exception: %1: %2 url=%3")
              .arg(QString::fromLatin1(E.ClassName()), E.Message(), Cut(AKey)));
      // The caller still gets the exception; it is caught here only to set the outcome and log the
      // key.
      throw;
    } catch (const std::exception& E) {
      outcome = hifoFailed;
      Log(QStringLiteral("image resource exception: std::exception: %1 url=%2").arg(QString::fromUtf8(E.what()), Cut(AKey)));
      throw;
    }
  }

  // Reached when the normalized URL names no file but the key as given does. The same rule for
  // local files applies.
  if (QFileInfo(AKey).isFile()) {
    if (!AAllowLocal) {
      outcome = hifoBlocked;
      Log(QStringLiteral("image local file blocked for a remote document: url=%1").arg(Cut(AKey)));
      return {};
    }
    QFile file(AKey);
    const int64_t cap = BrowserResourceMaxBytes(hbrkImage);
    // The size is checked before opening, and the read below is capped again in case the file
    // grows in between.
    if (file.size() > cap || !file.open(QIODevice::ReadOnly)) {
      outcome = hifoFailed;
      return {};
    }
    QSizeF natural;
    QImage bitmap = finish(DecodeRasterImage(file.read(cap), &natural), natural);
    if (!bitmap.isNull()) Log(QStringLiteral("image file loaded ok: %1").arg(Cut(AKey)));
    return bitmap;
  }
  // The key matches no known kind of source: no image, and the outcome stays hifoNone.
  return {};
}
