#include "html/css/FvHtml.CssStyle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The three runs of THtmlResolvedStyleFields: floats, other four-byte values, one-byte values.
constexpr size_t kFloatsBegin = offsetof(THtmlResolvedStyleFields, FontSize);
constexpr size_t kFloatsEnd = offsetof(THtmlResolvedStyleFields, FontColor);
constexpr size_t kExactEnd = offsetof(THtmlResolvedStyleFields, TextAlignFromAttribute) + sizeof(bool);
static_assert(kFloatsBegin == 0 && kFloatsEnd % sizeof(float) == 0);
static_assert(kExactEnd <= offsetof(THtmlResolvedStyleFields, WidthIntrinsicSize));
// A new string or list of THtmlResolvedStyle joins its operator== below.
static_assert(sizeof(THtmlResolvedStyle) == sizeof(THtmlResolvedStyleFields) + 15 * sizeof(QString) + sizeof(QHash<QString, int>));

// Two equal strings mostly share their data: no call then.
bool SameText(const QString& A, const QString& B) { return A.size() == B.size() && (A.constData() == B.constData() || A == B); }
template <typename TShared>
bool SameShared(const TShared& A, const TShared& B)
{
  return A.isSharedWith(B) || A == B;
}

}  // namespace

bool THtmlResolvedStyleFields::SameFields(const THtmlResolvedStyleFields& AOther) const
{
  const auto* a = reinterpret_cast<const unsigned char*>(this);
  const auto* b = reinterpret_cast<const unsigned char*>(&AOther);
  constexpr uint32_t kMagnitude = 0x7FFFFFFFu, kInfinity = 0x7F800000u;
  // The integer steps below become vector ones.
  uint32_t differ = 0;
  if (std::memcmp(a, b, kExactEnd) == 0) {
    // Equal bits: equal floats unless one is a NaN.
    for (size_t i = kFloatsBegin; i < kFloatsEnd; i += sizeof(uint32_t)) {
      uint32_t x;
      std::memcpy(&x, a + i, sizeof x);
      differ |= uint32_t((x & kMagnitude) > kInfinity);
    }
  } else {
    // Integers and one-byte values have one representation each, so their bytes decide.
    if (std::memcmp(a + kFloatsEnd, b + kFloatsEnd, kExactEnd - kFloatsEnd) != 0) return false;
    // Two floats differ unless their bits agree and are no NaN, or both are zeros.
    for (size_t i = kFloatsBegin; i < kFloatsEnd; i += sizeof(uint32_t)) {
      uint32_t x, y;
      std::memcpy(&x, a + i, sizeof x);
      std::memcpy(&y, b + i, sizeof y);
      differ |= (uint32_t(x != y) | uint32_t((x & kMagnitude) > kInfinity)) & uint32_t(((x | y) & kMagnitude) != 0);
    }
  }
  return differ == 0 && WidthIntrinsicSize == AOther.WidthIntrinsicSize && MinWidthIntrinsicSize == AOther.MinWidthIntrinsicSize &&
         MaxWidthIntrinsicSize == AOther.MaxWidthIntrinsicSize && HeightIntrinsicSize == AOther.HeightIntrinsicSize &&
         MinHeightIntrinsicSize == AOther.MinHeightIntrinsicSize && MaxHeightIntrinsicSize == AOther.MaxHeightIntrinsicSize &&
         FlexBasisIntrinsicSize == AOther.FlexBasisIntrinsicSize;
}

bool THtmlResolvedStyle::Equals(const THtmlResolvedStyle& AOther, const QString& AOtherLinkHref) const
{
  return SameFields(AOther) && SameText(FontFamily, AOther.FontFamily) && SameText(SvgFill, AOther.SvgFill) &&
         SameText(SvgStroke, AOther.SvgStroke) && SameText(BackgroundImageUrl, AOther.BackgroundImageUrl) &&
         SameShared(LinearGradientStops, AOther.LinearGradientStops) && SameText(ListStyleImageUrl, AOther.ListStyleImageUrl) &&
         SameText(GridTemplateColumnsText, AOther.GridTemplateColumnsText) &&
         SameText(GridTemplateRowsText, AOther.GridTemplateRowsText) &&
         SameText(GridTemplateAreasText, AOther.GridTemplateAreasText) &&
         SameText(GridAutoColumnsText, AOther.GridAutoColumnsText) && SameText(GridAutoRowsText, AOther.GridAutoRowsText) &&
         SameText(GridAreaName, AOther.GridAreaName) && SameText(LinkHref, AOtherLinkHref) &&
         SameShared(CustomPropertyNames, AOther.CustomPropertyNames) && SameShared(CustomPropertyValues, AOther.CustomPropertyValues) &&
         SameShared(CustomPropertyIndex, AOther.CustomPropertyIndex);
}

void THtmlResolvedStyle::ReconcileMinMaxWidth()
{
  if (MinWidthPx > 0 && MaxWidthPx > 0 && MinWidthPx > MaxWidthPx) MaxWidthPx = MinWidthPx;
}

void DefaultResolvedStyle(THtmlResolvedStyle& AStyle)
{
  AStyle = THtmlResolvedStyle();
}

THtmlResolvedStyle DefaultResolvedStyle()
{
  return THtmlResolvedStyle();
}
