#include "html/scene/FvHtml.Scene.Keys.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.RegexPool.h"

#include <QHash>

#include <cmath>
#include <mutex>

namespace {

qint64 RoundedEven(double AValue) { return std::isfinite(AValue) ? qint64(std::nearbyint(AValue)) : 0; }

QString Rounded(float AValue) { return QString::number(RoundedEven(AValue)); }

QString Bit(bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); }

// The answers of the intrinsic-image test by HTML digest; bounded, since every nested key and
// cell signature asks it and mail bodies are many.
struct TIntrinsicCache {
  std::mutex Lock;
  QHash<QString, bool> Values;
};

TIntrinsicCache& IntrinsicCache()
{
  static TIntrinsicCache* cache = new TIntrinsicCache;
  return *cache;
}

constexpr qsizetype kIntrinsicCacheMax = 4096;

}  // namespace

qint64 HtmlHundredths(float AValue) { return RoundedEven(double(AValue) * 100.0); }

QString BuildImageSceneCacheKey(const QString& AHtml, float AWidth, bool ARemoteImagesAllowed, int64_t AImageRevision,
                                bool AFastLayoutPass)
{
  return HtmlMd5Hex(AHtml) + u'|' + Rounded(AWidth) + u'|' + Bit(ARemoteImagesAllowed) + QStringLiteral("|img=") +
         QString::number(AImageRevision) + QStringLiteral("|dev=") + Rounded(ResolveDeviceWidth(AWidth)) + u'x' +
         Rounded(ResolveDeviceHeight(0)) + QStringLiteral("|fast=") + Bit(AFastLayoutPass);
}

QString BuildNestedSceneCacheKey(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                                 int64_t AImageGeneration)
{
  return QStringLiteral("nested|") + HtmlMd5Hex(AHtml) + QStringLiteral("|style=") + HtmlMd5Hex(AStyleText) + u'|' +
         Rounded(AWidth) + QStringLiteral("|css=") + Rounded(ACssWidth) + QStringLiteral("|img=") +
         QString::number(AImageGeneration) + QStringLiteral("|dev=") + Rounded(ResolveDeviceWidth(ACssWidth)) + u'x' +
         Rounded(ResolveDeviceHeight(0));
}

int64_t NestedImageGeneration(const QString& AHtml, const THtmlViewportImageState* AViewer)
{
  return HtmlHasIntrinsicImageContent(AHtml) ? CurrentImageGeneration(AViewer) : 0;
}

QString NestedSceneKeyFor(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                          const THtmlViewportImageState* AViewer)
{
  return BuildNestedSceneCacheKey(AHtml, AStyleText, AWidth, ACssWidth, NestedImageGeneration(AHtml, AViewer));
}

QString NestedSourceKey(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                        const THtmlViewportImageState* AViewer)
{
  return QStringLiteral("source|") + NestedSceneKeyFor(AHtml, AStyleText, AWidth, ACssWidth, AViewer);
}

QString HtmlContentKey(const QString& AHtml) { return QStringLiteral("html:") + HtmlMd5Hex(AHtml); }

bool HtmlHasIntrinsicImageContent(const QString& AHtml)
{
  if (AHtml.trimmed().isEmpty()) return false;
  const QString key = QStringLiteral("img-intrinsic-html|") + HtmlMd5Hex(AHtml);
  TIntrinsicCache& cache = IntrinsicCache();
  {
    std::scoped_lock lock(cache.Lock);
    const auto it = cache.Values.constFind(key);
    if (it != cache.Values.constEnd()) return *it;
  }
  const bool found = CachedRegExIsMatch(AHtml, QStringLiteral("(?is)<(?:img|picture|svg|video|canvas|object|embed)\\b"));
  std::scoped_lock lock(cache.Lock);
  if (cache.Values.size() >= kIntrinsicCacheMax) cache.Values.clear();
  cache.Values.insert(key, found);  // a key already present keeps its value: both are the same answer
  return found;
}

QString FloatListKey(const QList<float>& AValues)
{
  QStringList parts;
  parts.reserve(AValues.size());
  for (float v : AValues) parts << QString::number(HtmlHundredths(v));
  return parts.join(u',');
}
