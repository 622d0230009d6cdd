#include "html/scene/FvHtml.Scene.Keys.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Signatures.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Half to even; NaN and infinities give 0, finite values beyond the 64-bit range are clamped.
qint64 RoundedEven(double AValue)
{
  if (!std::isfinite(AValue)) return 0;
  constexpr double kLimit = 9.2e18;
  return qint64(std::nearbyint(std::clamp(AValue, -kLimit, kLimit)));
}

QString Rounded(float AValue) { return QString::number(RoundedEven(AValue)); }

QString Bit(bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

qint64 HtmlHundredths(float AValue) { return RoundedEven(double(AValue) * 100.0); }

QString BuildImageSceneCacheKey(const QString& AHtml, float AWidth, bool ARemoteImagesAllowed, int64_t AImageRevision,
                                bool AFastLayoutPass)
{
  return HtmlMd5Hex(AHtml) + u'|' + Rounded(AWidth) + u'|' + Bit(ARemoteImagesAllowed) + QStringLiteral("|img=") +
         QString::number(AImageRevision) + QStringLiteral("|dev=") + Rounded(ResolveDeviceWidth(AWidth)) + u'x' +
         Rounded(ResolveDeviceHeight(0)) + QStringLiteral("|fast=") + Bit(AFastLayoutPass);
}

namespace {

const QString kExactSuffix = QStringLiteral("|fast=0");
const QString kFastSuffix = QStringLiteral("|fast=1");

QString SwapSuffix(const QString& AKey, const QString& AFrom, const QString& ATo)
{
  if (!AKey.endsWith(AFrom)) return QString();
  return AKey.left(AKey.size() - AFrom.size()) + ATo;
}

}  // namespace

QString FastPassSceneKeyFor(const QString& AKey) { return SwapSuffix(AKey, kExactSuffix, kFastSuffix); }

QString ExactSceneKeyFor(const QString& AKey) { return SwapSuffix(AKey, kFastSuffix, kExactSuffix); }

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
  // A measuring pass whose thread sees newer pictures than the viewer last built with (a cell's
  // height, keyed by the thread's generation) must not reuse the scene laid out before they came.
  return HtmlHasIntrinsicImageContent(AHtml) ? std::max(CurrentImageGeneration(AViewer), ThreadImageGeneration()) : 0;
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
  float stored = 0;
  if (TryGetSharedMeasureValue(key, stored)) return stored > 0;
  const bool found = CachedRegExIsMatch(AHtml, QStringLiteral("(?is)<(?:img|picture|svg|video|canvas|object|embed)\\b"));
  StoreSharedMeasureValue(key, found ? 1 : 0);
  return found;
}

QString FloatListKey(const QList<float>& AValues)
{
  QStringList parts;
  parts.reserve(AValues.size());
  for (float v : AValues) parts << QString::number(HtmlHundredths(v));
  return parts.join(u',');
}

namespace {

QString CellImageSuffix(const THtmlLayoutCell& ACell)
{
  return CellHasImageContent(ACell) ? QStringLiteral("|img=") + QString::number(ThreadImageGeneration()) : QString();
}

QString CellWidthPart(const THtmlLayoutCell& ACell, const QString& AText, float AWidth)
{
  return CellMeasureSignature(ACell, AText) + QStringLiteral("|w=") + QString::number(HtmlHundredths(AWidth));
}

// AValue in decimal as QString::number writes it, at AAt; returns the end.
char16_t* WriteDecimal(char16_t* AAt, qint64 AValue)
{
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, AValue).ptr;
  return std::copy(static_cast<const char*>(digits), end, AAt);
}

char16_t* WriteLatin1(char16_t* AAt, QLatin1StringView AText)
{
  for (const char c : AText) *AAt++ = char16_t(uchar(c));
  return AAt;
}

// The slot of a pinned cell holding its key under APrefix at AWidth (written now when it held
// another), or null and that key in AKey for a cell not pinned. The key is APrefix, the width part
// and the image suffix written into one string of one allocation: a solve keys every cell
// several times. A pinned cell keeps its last key: a table solved again at the same column widths
// keys every cell alike.
THtmlPinnedCellKeySlot* KeyedSlot(QLatin1StringView APrefix, const THtmlLayoutCell& ACell, const QString& AText,
                                  float AWidth, QString& AKey)
{
  QString holder;
  const QString* measure = nullptr;
  THtmlPinnedCellKeySlot* const slot = PinnedCellKeySlotOf(ACell, AText, holder, measure);
  const QString& signature = *measure;
  const qint64 width = HtmlHundredths(AWidth);
  if (slot && slot->Images < 0) slot->Images = CellHasImageContent(ACell) ? 1 : 0;
  const bool images = slot ? slot->Images != 0 : CellHasImageContent(ACell);
  const int64_t generation = images ? int64_t(ThreadImageGeneration()) : 0;
  if (slot && slot->Prefix == APrefix.data() && slot->Width == width && slot->ImageGeneration == generation &&
      !slot->Key.isEmpty())
    return slot;
  constexpr qsizetype kNumber = 20;  // digits and sign of any 64-bit value
  QString key(APrefix.size() + signature.size() + 3 + kNumber + (images ? 5 + kNumber : 0), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(key.data());
  char16_t* at = WriteLatin1(begin, APrefix);
  std::copy(signature.utf16(), signature.utf16() + signature.size(), at);
  at += signature.size();
  at = WriteDecimal(WriteLatin1(at, QLatin1StringView("|w=")), width);
  if (images) at = WriteDecimal(WriteLatin1(at, QLatin1StringView("|img=")), qint64(generation));
  key.truncate(at - begin);
  if (!slot) {
    AKey = std::move(key);
    return nullptr;
  }
  slot->Prefix = APrefix.data();
  slot->Width = width;
  slot->ImageGeneration = generation;
  slot->Key = std::move(key);
  slot->ValueEpoch = 0;
  return slot;
}

QString CellKey(QLatin1StringView APrefix, const THtmlLayoutCell& ACell, const QString& AText, float AWidth)
{
  QString key;
  if (const THtmlPinnedCellKeySlot* slot = KeyedSlot(APrefix, ACell, AText, AWidth, key)) return slot->Key;
  return key;
}

constexpr QLatin1StringView kCellHeightPrefix("cell-height|");

}  // namespace

QString CellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth)
{
  return CellKey(QLatin1StringView("cell-paragraphs|"), ACell, QString(), AWidth);
}

QString CellHeightKey(const THtmlLayoutCell& ACell, float AWidth) { return CellKey(kCellHeightPrefix, ACell, ACell.Text, AWidth); }

bool TryGetSharedCellHeight(const THtmlLayoutCell& ACell, float AWidth, QString& AKey, float& AValue)
{
  // Read before the lookup: a table emptied meanwhile leaves the slot's value stale at once.
  const uint64_t epoch = SharedMeasureEpoch();
  THtmlPinnedCellKeySlot* const slot = KeyedSlot(kCellHeightPrefix, ACell, ACell.Text, AWidth, AKey);
  if (slot && slot->ValueEpoch == epoch) {
    AValue = slot->Value;
    return true;
  }
  if (slot) AKey = slot->Key;
  if (!TryGetSharedMeasureValue(AKey, AValue)) return false;
  if (slot) {
    slot->Value = AValue;
    slot->ValueEpoch = epoch;
  }
  return true;
}

void StoreSharedCellHeight(const THtmlLayoutCell& ACell, float AWidth, const QString& AKey, float AValue)
{
  const uint64_t epoch = SharedMeasureEpoch();
  float held = 0;
  if (!StoreSharedMeasureValueHeld(AKey, AValue, held)) return;
  // Found again: measuring the cell signed others meanwhile.
  QString key;
  THtmlPinnedCellKeySlot* const slot = KeyedSlot(kCellHeightPrefix, ACell, ACell.Text, AWidth, key);
  if (!slot || slot->Key != AKey) return;
  slot->Value = held;
  slot->ValueEpoch = epoch;
}

QString CellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const QImage* ABitmap)
{
  if (ABitmap == nullptr || ABitmap->isNull()) return CellHeightKey(ACell, AWidth) + CellImageSuffix(ACell);
  return QStringLiteral("cell-height-bmp|") + CellWidthPart(ACell, ACell.Text, AWidth) + QStringLiteral("|bmp=") +
         QString::number(ABitmap->width()) + u'x' + QString::number(ABitmap->height()) + CellImageSuffix(ACell);
}
