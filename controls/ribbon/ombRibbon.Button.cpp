/*
 * Implements the ribbon's button together with the lookups it shares with its surroundings: which
 * ribbon, group, bar or menu it sits in, and which icon and colours follow from that. Nothing
 * about the surroundings is stored; they are looked up through the parent chain at each use, so a
 * button that moves to another container adapts by itself. Setters store a value and ask the
 * container for a new layout, which can read the wanted size from PreferredWidth. Painting
 * combines Look for the state colours with an icon from an image list or, failing that, a named
 * glyph. Mouse input and the ExecuteCommand methods end in Click, a drop-down or the menu's
 * default item.
 */
#include "controls/ribbon/ombRibbon.Button.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Fallback colours for a button that finds no ribbon; kBadge also serves under a ribbon when the
// button has no accent colour of its own.
constexpr TAlphaColor kBorder = 0xFFB7C1CC;
constexpr TAlphaColor kText = 0xFF1F2933;
constexpr TAlphaColor kMutedText = 0xFF677482;
constexpr TAlphaColor kGlyph = 0xFF2F3B46;
constexpr TAlphaColor kBadge = 0xFF2D7BD6;

// The CR LF pair is replaced first so that it yields one space; replacing the single characters
// first would leave two.
QString OneLine(const QString& ACaption)
{
  QString s = ExpandCaptionBreaks(ACaption);
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

bool IsMacRibbon(const TOmbRibbon* R) { return R && R->EffectivePresentationMode() == rpmMacToolbar; }

void FillRounded(QPainter& P, const QRectF& R, double ARadius, TAlphaColor AColor)
{
  QPainterPath path;
  path.addRoundedRect(R, ARadius, ARadius);
  P.fillPath(path, OmbColor(AColor));
}

// The pen is one pixel wide and centred on the path, so callers inset the rectangle by half a
// pixel to keep the line inside the button and on whole pixels.
void StrokeRounded(QPainter& P, const QRectF& R, double ARadius, TAlphaColor AColor)
{
  P.setPen(QPen(OmbColor(AColor), 1));
  P.setBrush(Qt::NoBrush);
  P.drawRoundedRect(R, ARadius, ARadius);
}
}  // namespace

// ---- helpers ----

TOmbRibbon* FindRibbonInOwners(const QObject* AControl)
{
  // Qt's parent chain stands for the owner chain: the first ribbon among the children of each
  // ancestor.
  for (const QObject* o = AControl; o; o = o->parent()) {
    if (auto* r = dynamic_cast<TOmbRibbon*>(const_cast<QObject*>(o))) return r;
    // Looks at direct children only, not deeper. Because the walk goes upwards, a ribbon close to
    // the control wins over one further out.
    for (QObject* c : o->children())
      if (auto* r = dynamic_cast<TOmbRibbon*>(c)) return r;
  }
  return nullptr;
}

// Starts at the parent, so a menu passed in does not count as enclosing itself.
TOmbRibbonPopupMenu* EnclosingPopupMenu(const QWidget* AControl)
{
  for (QWidget* w = AControl ? AControl->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* m = dynamic_cast<TOmbRibbonPopupMenu*>(w)) return m;
  return nullptr;
}

// Walks up the widget parents until it meets a ribbon or a menu. A menu ends the walk: its opener
// is resolved by the same function, so a menu opened from a button in another menu is followed
// back step by step to the ribbon. Without an opener the menu's owner, or the menu itself, is the
// start of the wider search. Null or a non-widget other than a ribbon gives null.
TOmbRibbon* RibbonOf(const QObject* AControl)
{
  if (!AControl) return nullptr;
  if (auto* r = dynamic_cast<TOmbRibbon*>(const_cast<QObject*>(AControl))) return r;
  auto* w = qobject_cast<const QWidget*>(AControl);
  if (!w) return nullptr;
  // A menu lives on the form, outside the ribbon: it borrows the ribbon of its opener.
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* r = dynamic_cast<TOmbRibbon*>(const_cast<QWidget*>(p))) return r;
    if (auto* m = dynamic_cast<const TOmbRibbonPopupMenu*>(p)) {
      if (m->Opener()) return RibbonOf(m->Opener());
      return FindRibbonInOwners(m->Owner() ? m->Owner() : m);
    }
  }
  return FindRibbonInOwners(AControl);
}

bool ParentGroupIsCompact(const QWidget* AControl)
{
  auto* g = AControl ? dynamic_cast<TOmbRibbonGroup*>(AControl->parentWidget()) : nullptr;
  return g && g->Compact();
}

// Names the icon sets in order of preference. White sets lead under the black style, colour sets
// otherwise. In the quick access bar an accent of exactly opaque white also puts white first, and
// ALarge has no effect because that branch returns earlier.
QStringList GlyphSetOrder(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton, bool ALarge)
{
  const bool black = ARibbon && ARibbon->Style() == zrsStyle2026Black;
  if (AButton && AButton->InQuickAccessBar()) {
    if (ARibbon && (black || ARibbon->QATButtonAccentColor() == 0xFFFFFFFF))
      return {"QuickAccessWhite", "QuickAccessColor", "RibbonIconsWhite", "RibbonIconsColor"};
    return {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"};
  }
  if (ALarge)
    return black ? QStringList{"RibbonLargeIconsWhite", "RibbonLargeIconsColor", "RibbonIconsWhite", "RibbonIconsColor"}
                 : QStringList{"RibbonLargeIconsColor", "RibbonLargeIconsWhite", "RibbonIconsColor", "RibbonIconsWhite"};
  return black ? QStringList{"RibbonIconsWhite", "RibbonIconsColor"} : QStringList{"RibbonIconsColor", "RibbonIconsWhite"};
}

// A colour of 0 on the button means "not set" and passes the choice on: first to the macOS
// palette, then to the ribbon, and to the constant when there is no ribbon.
TAlphaColor ButtonGlyphColor(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton)
{
  if (AButton && AButton->GlyphColor()) return AButton->GlyphColor();
  if (IsMacRibbon(ARibbon)) return OmbRibbonMacPalette(ARibbon->MacTheme()).Text;
  return ARibbon ? ARibbon->GlyphColor() : kGlyph;
}

// Follows the same order as ButtonGlyphColor, but can end in 0, meaning no accent colour: that is
// the result without a ribbon or when the ribbon does not use style glyph colours.
TAlphaColor ButtonGlyphAccentColor(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton)
{
  if (AButton && AButton->GlyphAccentColor()) return AButton->GlyphAccentColor();
  if (IsMacRibbon(ARibbon)) return OmbRibbonMacPalette(ARibbon->MacTheme()).Accent;
  if (ARibbon && ARibbon->UseStyleGlyphColors())
    return AButton && AButton->InQuickAccessBar() ? ARibbon->QATButtonAccentColor() : ARibbon->ButtonAccentColor();
  return 0;
}

// Finds the smallest rectangle around the pixels whose alpha is not zero. Right and bottom are
// exclusive, hence the + 1: pixels 3 to 12 give 3 to 13, a width of 10. A fully transparent image
// returns its whole area, so the caller still has a usable source; a null image returns an empty
// rectangle.
QRectF OpaqueBounds(const QImage& ABitmap)
{
  if (ABitmap.isNull() || ABitmap.width() <= 0 || ABitmap.height() <= 0) return {};
  const QImage img = ABitmap.convertToFormat(QImage::Format_ARGB32);
  int minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(line[x])) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  }
  if (maxX < 0) return QRectF(0, 0, img.width(), img.height());
  return QRectF(QPointF(minX, minY), QPointF(maxX + 1, maxY + 1));
}

// Scales the source evenly into the target and centres it. A limit of 0 or less means no limit. A
// 16 x 16 source in a 20 x 24 target could grow by 1.25, but with both limits at 16 the scale
// drops to 1 and the icon stays 16 x 16. Source sides below 1 count as 1, which also keeps the
// divisions valid.
QRectF FitGlyphRect(const QRectF& ATarget, const QRectF& ASource, float AMaxWidth, float AMaxHeight)
{
  if (ATarget.isEmpty()) return {};
  const double sw = std::max(1.0, ASource.width()), sh = std::max(1.0, ASource.height());
  double scale = std::min(ATarget.width() / sw, ATarget.height() / sh);
  if (AMaxWidth > 0) scale = std::min(scale, AMaxWidth / sw);
  if (AMaxHeight > 0) scale = std::min(scale, AMaxHeight / sh);
  if (scale <= 0) scale = 1;
  const double w = sw * scale, h = sh * scale;
  return QRectF(ATarget.center().x() - w / 2, ATarget.center().y() - h / 2, w, h);
}

// ---- button ----

TOmbRibbonButton::TOmbRibbonButton(QWidget* AParent) : QWidget(AParent)
{
  // Without tracking, Qt reports moves only while a mouse button is held, and the arrow zone of a
  // split button would not light up on hover.
  setMouseTracking(true);
  resize(34, 24);
  // The container saw this child before it was a button.
  RequestLayout();
}

TOmbRibbonButton::~TOmbRibbonButton() = default;

// Generates setters that return early on an unchanged value, which spares the container a needless
// layout. After is an expression; where it holds two calls they stand in their own parentheses,
// since a bare comma would split the macro arguments.
#define OMB_SETTER(Name, Type, Field, After) \
  void TOmbRibbonButton::Set##Name(Type AValue) \
  { \
    if (Field == AValue) return; \
    Field = AValue; \
    After; \
  }
OMB_SETTER(ButtonColor, TAlphaColor, FButtonColor, update())
OMB_SETTER(Checked, bool, FChecked, update())
OMB_SETTER(Glyph, const QString&, FGlyph, (RequestLayout(), update()))
OMB_SETTER(GlyphAccentColor, TAlphaColor, FGlyphAccentColor, update())
OMB_SETTER(Badge, const QString&, FBadge, update())
OMB_SETTER(GlyphColor, TAlphaColor, FGlyphColor, update())
OMB_SETTER(ImageIndex, int, FImageIndex, (RequestLayout(), update()))
OMB_SETTER(Images, IOmbRibbonImageList*, FImages, (RequestLayout(), update()))
OMB_SETTER(LargeImageIndex, int, FLargeImageIndex, (RequestLayout(), update()))
OMB_SETTER(LargeImages, IOmbRibbonImageList*, FLargeImages, (RequestLayout(), update()))
OMB_SETTER(LargeWidthMode, TOmbRibbonButtonWidthMode, FLargeWidthMode, (RequestLayout(), update()))
OMB_SETTER(ShowCaption, bool, FShowCaption, (RequestLayout(), update()))
#undef OMB_SETTER

void TOmbRibbonButton::SetHint(const QString& AValue)
{
  FHint = AValue;
  setToolTip(AValue);
}

// An empty hint, or one equal to the old caption apart from case, is replaced along with it:
// caption "Copy" with hint "copy" changed to "Paste" gets the hint "Paste", while "Copy to
// clipboard" would stay. The comparison therefore has to run before FCaption is overwritten.
void TOmbRibbonButton::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  // A hint that only repeated the caption follows it.
  if (FHint.isEmpty() || FHint.compare(OneLine(FCaption), Qt::CaseInsensitive) == 0) SetHint(OneLine(AValue));
  FCaption = AValue;
  FShowHint = !FHint.isEmpty();
  RequestLayout();
  update();
}

void TOmbRibbonButton::SetDropDownControl(QWidget* AValue)
{
  if (FDropDownControl == AValue) return;
  FDropDownControl = AValue;
}

// Zero or less is stored as 0, which PreferredWidth treats as no manual width; positive values are
// raised to at least 28. Differences below 0.01 count as no change, so rounding noise triggers no
// layout.
void TOmbRibbonButton::SetLargeWidth(float AValue)
{
  const float v = AValue <= 0 ? 0 : std::max(AValue, 28.0f);
  if (std::fabs(v - FLargeWidth) < 0.01f) return;
  FLargeWidth = v;
  RequestLayout();
  update();
}

// Derives the mode from the value: 40 means manual at 40, 10 means manual at 28, and 0 or less
// returns to automatic. Both fields are written directly so that one layout pass covers the pair.
void TOmbRibbonButton::ReadLargePreferredWidth(float AValue)
{
  if (AValue > 0) {
    FLargeWidthMode = bwmManual;
    FLargeWidth = std::max(AValue, 28.0f);
  } else {
    FLargeWidthMode = bwmAuto;
    FLargeWidth = 0;
  }
  RequestLayout();
  update();
}

void TOmbRibbonButton::SetLayout(TOmbRibbonButtonLayout AValue)
{
  if (FLayout == AValue) return;
  FLayout = AValue;
  // Only the height is set here, 84 for large and 24 for small, and it is taken from Layout()
  // rather than from the value just stored. The width stays until the container lays the button
  // out.
  resize(width(), Layout() == blLarge ? 84 : 24);
  RequestLayout();
  update();
}

void TOmbRibbonButton::SetFolded(bool AValue)
{
  if (FFolded == AValue) return;
  FFolded = AValue;
  // No layout request: whoever folds lays the button out.
  resize(width(), Layout() == blLarge ? 84 : 24);
  update();
}

// Tells the container that the button's wanted size may have changed. A group inside a page passes
// the request up to the page and lays itself out alone only when it has none. An unknown parent is
// merely repainted, and without a parent nothing happens.
void TOmbRibbonButton::RequestLayout()
{
  QWidget* parent = parentWidget();
  if (!parent) return;
  if (auto* g = dynamic_cast<TOmbRibbonGroup*>(parent)) {
    if (auto* page = dynamic_cast<TOmbRibbonPage*>(g->parentWidget())) page->UpdateLayout();
    else g->UpdateLayout();
  } else if (auto* bar = dynamic_cast<TOmbRibbonQuickAccessBar*>(parent)) {
    bar->UpdateLayout();
  } else if (auto* menu = dynamic_cast<TOmbRibbonPopupMenu*>(parent)) {
    menu->UpdateLayout();
  } else {
    parent->update();
  }
}

// ---- metrics ----

bool TOmbRibbonButton::IsCompact() const { return ParentGroupIsCompact(this); }
bool TOmbRibbonButton::InQuickAccessBar() const { return dynamic_cast<TOmbRibbonQuickAccessBar*>(parentWidget()); }
float TOmbRibbonButton::LargeCaptionGap() const { return IsCompact() ? 9 : 10; }
float TOmbRibbonButton::PaddingLeft() const { return IsCompact() ? 3 : 4; }
float TOmbRibbonButton::PaddingRight() const { return IsCompact() ? 3 : 4; }
float TOmbRibbonButton::PaddingBottom() const { return IsCompact() ? 2 : 3; }
float TOmbRibbonButton::SmallPaddingRight() const { return IsCompact() ? 2 : 3; }

float TOmbRibbonButton::GlyphSize() const
{
  // The bar is tested first, so neither the layout nor the caption setting changes the icon size
  // there.
  if (InQuickAccessBar()) return 20;
  const bool compact = IsCompact();
  if (Layout() == blLarge) return compact ? 34 : 36;
  if (FShowCaption) return compact ? 14 : 16;
  return 18;
}

// Never below 1, so icons are not rendered with fewer pixels than their logical size.
float TOmbRibbonButton::DeviceScale() const { return float(std::max(1.0, ControlDeviceScale(this))); }

// The arrow of a small button is its right 18 pixels; of a large one, the part from 62% of the
// height down. SplitPartRect paints the same division, so the two must change together.
bool TOmbRibbonButton::IsArrowZone(float X, float Y) const
{
  if (Layout() == blSmall) return X >= width() - 18;
  return Y >= height() * 0.62f;
}

QRectF TOmbRibbonButton::SplitPartRect(bool AArrowPart) const
{
  const double W = width(), H = height();
  if (Layout() == blLarge) {
    // Rounded so that the painted edge falls on a whole pixel: a height of 84 gives 52.08 and the
    // division is drawn at 52.
    const double h = FvRoundHalfEven(H * 0.62);
    return AArrowPart ? QRectF(QPointF(0, h), QPointF(W, H)) : QRectF(QPointF(0, 0), QPointF(W, h));
  }
  return AArrowPart ? QRectF(QPointF(W - 18, 0), QPointF(W, H)) : QRectF(QPointF(0, 0), QPointF(W - 18, H));
}

// Measures at size 8, the font size DrawBadge sets, and adds 8 pixels for the rounded ends.
// PreferredWidth and the small caption reserve room with the same value.
float TOmbRibbonButton::BadgeWidth() const { return std::ceil(MeasureWidthCached(FBadge, 8, 0, 0, 0)) + 8; }

// Places the caption below the icon. For a height of 84 outside a compact group, the area runs
// from 0 to 44 and the 36 pixel icon ends at 40, so with the gap of 10 the caption starts at 50
// and ends at 81. Without a painter or any free width there is nothing to measure, and the
// rectangle simply starts at 5.
QRectF TOmbRibbonButton::LargeCaptionRect(QPainter* ACanvas, bool AHasGlyph, const QRectF& AGlyphArea) const
{
  if (!FShowCaption) return {};
  const double W = width(), H = height();
  const double bottom = H - PaddingBottom();
  const double avail = std::max(0.0, W - PaddingLeft() - PaddingRight());
  QRectF result;
  if (!ACanvas || avail == 0) {
    result = QRectF(QPointF(PaddingLeft(), 5), QPointF(W - PaddingRight(), bottom));
  } else {
    const QFont saved = ACanvas->font();
    QFont f = saved;
    // The same reduced font as in paintEvent; with another size the line count here would not
    // match the lines that are drawn.
    f.setPointSizeF(std::max(9.0, saved.pointSizeF() - 1));
    ACanvas->setFont(f);
    const int n = std::max<int>(1, WrapCaptionLines(ACanvas, FCaption, float(avail)).size());
    const double l = std::max(1.0f, CachedTextHeight(ACanvas, QStringLiteral("Ag")));
    ACanvas->setFont(saved);
    const double s = std::max(1.0, l * CaptionLineSpacing());
    // The first line takes its full height, each further one the line spacing.
    const double t = n == 1 ? l : l + (n - 1) * s;
    double top = 5;
    if (AHasGlyph) {
      const double g = std::max(0.0, std::min<double>(GlyphSize(), AGlyphArea.height()));
      const double glyphBottom = g > 0 ? AGlyphArea.top() + (AGlyphArea.height() - g) / 2 + g : AGlyphArea.bottom();
      top = glyphBottom + LargeCaptionGap();
      // One line keeps its place under the icon. Several lines move up as far as they need to end
      // at the bottom edge: text 34 high with a bottom of 81 starts at 47 instead of 50. The top
      // never goes above 5.
      top = n == 1 ? std::max(5.0, top) : std::max(5.0, std::min(top, bottom - t));
    }
    result = QRectF(QPointF(PaddingLeft(), top), QPointF(W - PaddingRight(), bottom));
  }
  // When 6 pixels or less remain for the text, the rectangle is extended to 2 pixels above the
  // lower edge.
  if (result.top() + 6 >= result.bottom()) result.setBottom(H - 2);
  return result;
}

// The width the button asks for. Small buttons add up their parts: with an icon, a 40 pixel
// caption and no badge, outside a compact group, that is 9 + 13 + 44 = 66, and never less than 34.
// Large buttons try to fit the caption on two lines within a preferred range.
float TOmbRibbonButton::PreferredWidth() const
{
  const bool compact = IsCompact();
  if (Layout() == blSmall) {
    if (!FShowCaption) return 24;
    float w = SmallPaddingRight() + 6;
    if (HasImage()) w += 13;
    w += MultiLineTextWidth(FCaption, 0, 0, 0) + 4;
    if (!FBadge.isEmpty()) w += BadgeWidth() + 3;
    return std::max(std::ceil(w), compact ? 26.0f : 34.0f);
  }
  const float m = compact ? 44 : 52, x = compact ? 52 : 64;
  const float p = std::max(compact ? 6.0f : 8.0f, PaddingLeft() + PaddingRight());
  float L = MultiLineTextWidth(FCaption, 0, -1, 9) + p;
  if (HasImage()) L = std::max(L, 28.0f);
  const float K = LongestWordWidth(FCaption, 0, -1, 9) + p;
  // A manual width overrides the text measurement and may go down to 28, below the automatic
  // minimum m.
  if (FLargeWidthMode == bwmManual && FLargeWidth > 0) return std::max(std::ceil(FLargeWidth), 28.0f);
  // A caption with its own line breaks, or without a space to wrap at, takes its full width.
  if (CaptionHasLineBreak(FCaption) || !FCaption.contains(QLatin1Char(' ')))
    return std::max(std::ceil(L), m);
  // Starts with the full width limited to the range m to x, but no narrower than the longest word.
  // With L = 100 and K = 48 that is 64 outside a compact group. If the caption then needs more
  // than two lines, the width is searched between 64 and 100, the padding p being taken off for
  // the measurement and added back afterwards.
  float t = std::max(std::clamp(std::ceil(L), m, x), K);
  if (CountWrappedLines(FCaption, std::max(1.0f, t - p), 0, -1, 9) > 2)
    t = MinWidthForLines(FCaption, t - p, std::max(1.0f, L - p), 2, 0, -1, 9) + p;
  return std::max(std::ceil(t), m);
}

// ---- icons ----

bool TOmbRibbonButton::ResolveImageList(IOmbRibbonImageList*& AList, int& AIndex) const
{
  // Picks one index first and then the first list that is set: the button's own lists, then those
  // of its group or quick access bar, the list for the current size leading. AList and AIndex are
  // written only on success. Success does not promise a picture, so callers still test the bitmap
  // for null and go on to the glyph.
  const bool large = Layout() == blLarge;
  IOmbRibbonImageList* pref = large ? FLargeImages : FImages;
  IOmbRibbonImageList* other = large ? FImages : FLargeImages;
  const int prefIndex = large ? FLargeImageIndex : FImageIndex;
  const int otherIndex = large ? FImageIndex : FLargeImageIndex;
  // The index of the other size stands in when the preferred one is negative: a large button with
  // large index -1 and small index 5 looks up 5, in the large list too.
  const int index = prefIndex >= 0 ? prefIndex : otherIndex;
  auto match = [&](IOmbRibbonImageList* AL, int AI) {
    if (!AL || AI < 0) return false;
    AList = AL;
    AIndex = AI;
    return true;
  };
  if (match(pref, index) || match(other, index)) return true;
  if (auto* g = dynamic_cast<TOmbRibbonGroup*>(parentWidget())) {
    if (match(large ? g->LargeImages() : g->Images(), index) || match(large ? g->Images() : g->LargeImages(), index))
      return true;
  }
  if (auto* bar = dynamic_cast<TOmbRibbonQuickAccessBar*>(parentWidget())) {
    // In the bar the small index leads whatever the layout is.
    const int i = FImageIndex >= 0 ? FImageIndex : FLargeImageIndex;
    if (match(bar->Images(), i) || match(bar->LargeImages(), i)) return true;
  }
  return false;
}

QImage TOmbRibbonButton::RenderGlyph(float AWidth, float AHeight) const
{
  if (FGlyph.isEmpty()) return {};
  const float scale = DeviceScale();
  // Logical size becomes device pixels, rounded up and at least 1: 18 at a scale of 1.25 gives
  // 22.5 and so 23 pixels.
  const int pw = std::max(1, int(std::ceil(std::max(1.0f, AWidth) * scale)));
  const int ph = std::max(1, int(std::ceil(std::max(1.0f, AHeight) * scale)));
  const TOmbRibbon* r = RibbonOf(this);
  const QImage* bitmap = GlyphBitmap(FGlyph, GlyphSetOrder(r, this, Layout() == blLarge), pw, ph,
                                     ButtonGlyphAccentColor(r, this), ButtonGlyphColor(r, this));
  return bitmap ? *bitmap : QImage();
}

// The button's icon for use at a chosen size. An image-list picture comes first and ignores both
// colours; they apply to glyphs only. A colour of 0 falls back to the button's own choice, with
// ACurrentColor taking the place of the accent and ABaseColor that of the glyph colour.
QImage TOmbRibbonButton::CommandBitmap(float ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const
{
  const float size = std::max(1.0f, ASize);
  IOmbRibbonImageList* list = nullptr;
  int index = -1;
  if (ResolveImageList(list, index)) {
    QImage img = list->Bitmap(index);
    if (!img.isNull()) return img.scaled(int(std::ceil(size)), int(std::ceil(size)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (FGlyph.isEmpty()) return {};
  const int edge = std::max(1, int(std::ceil(size * DeviceScale())));
  const TOmbRibbon* r = RibbonOf(this);
  const QImage* bitmap = GlyphBitmap(FGlyph, GlyphSetOrder(r, this, Layout() == blLarge), edge, edge,
                                     ACurrentColor ? ACurrentColor : ButtonGlyphAccentColor(r, this),
                                     ABaseColor ? ABaseColor : ButtonGlyphColor(r, this));
  return bitmap ? *bitmap : QImage();
}

// ---- colours ----

// Visibility is the drop-down's own flag: it may sit on a window that is not shown yet.
bool TOmbRibbonButton::IsOpen() const { return FDropDownControl && !FDropDownControl->isHidden(); }

TAlphaColor TOmbRibbonButton::TextColour() const
{
  const TOmbRibbon* r = RibbonOf(this);
  return r ? r->TextColor() : kText;
}

// Turns the button's state into colours; the order of the tests is the priority. Disabled returns
// before any fill is chosen, an open drop-down outranks checked, and checked outranks pressed and
// hovered. In a macOS-style menu a separate palette applies, and there pressed comes before
// checked. Without a ribbon the state has no effect and FButtonColor is the fill.
TOmbRibbonButtonLook TOmbRibbonButton::Look() const
{
  TOmbRibbonButtonLook look;
  const TOmbRibbon* r = RibbonOf(this);
  const bool inMenu = EnclosingPopupMenu(this);
  if (inMenu && IsMacRibbon(r)) {
    const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(r->MacTheme());
    if (!isEnabled()) {
      look.Text = pal.MutedText;
      return look;
    }
    look.Text = pal.Text;
    look.Background = IsOpen() || FMouseDown ? pal.PressedFill : FChecked ? pal.CheckedFill : FHovered ? pal.HoverFill : 0;
    // The top byte is the alpha value: a fully transparent fill gets no border.
    look.Border = (look.Background >> 24) != 0;
    return look;
  }
  if (!isEnabled()) {
    look.Text = r ? r->MutedTextColor() : kMutedText;
    return look;
  }
  look.Text = r ? r->TextColor() : kText;
  const bool qat = InQuickAccessBar();
  // Without a drop-down a split button is highlighted as a whole, as it has no second part to
  // offer.
  const bool split = FSplitButton && FDropDownControl;
  if (r && IsOpen()) {
    look.Background = qat ? r->QATButtonPressedColor() : r->ButtonPressedColor();
    look.Border = true;
    look.SplitPart = FSplitButton;
  } else if (r && qat && FChecked) {
    look.Background = r->QATButtonCheckedColor();
  } else if (r && qat && FMouseDown) {
    look.Background = r->QATButtonPressedColor();
    look.SplitPart = split;
  } else if (r && qat && FHovered) {
    look.Background = r->QATButtonHotColor();
    look.SplitPart = split;
  } else if (r && FChecked) {
    look.Background = r->ButtonCheckedColor();
    look.Border = inMenu;
  } else if (r && FMouseDown) {
    look.Background = r->ButtonPressedColor();
    look.Border = inMenu;
    look.SplitPart = split;
  } else if (r && FHovered) {
    look.Background = r->ButtonHotColor();
    look.Border = inMenu;
    look.SplitPart = split;
  } else {
    look.Background = FButtonColor;
    look.Border = (FButtonColor >> 24) != 0;
  }
  return look;
}

// ---- painting ----

void TOmbRibbonButton::DrawBadge(QPainter& P, float ARight, float ATop, bool AVerticalCenter) const
{
  // ATop counts only when the badge is not centred vertically. The radius of 6.5 is half the
  // height of 13, which makes the ends round. The painter's font is put back because the painter
  // belongs to the caller.
  if (FBadge.isEmpty()) return;
  const double b = BadgeWidth(), H = height();
  const QRectF rect = AVerticalCenter ? QRectF(ARight - b, (H - 13) / 2, b, 13) : QRectF(ARight - b, ATop, b, 13);
  FillRounded(P, rect, 6.5, FGlyphAccentColor ? FGlyphAccentColor : kBadge);
  const QFont saved = P.font();
  QFont f = saved;
  f.setPointSizeF(8);
  P.setFont(f);
  P.setPen(OmbColor(0xFFFFFFFF));
  CachedDrawText(&P, rect, FBadge, false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  P.setFont(saved);
}

void TOmbRibbonButton::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const double W = width(), H = height();
  const TOmbRibbon* r = RibbonOf(this);
  const TOmbRibbonButtonLook look = Look();
  const bool inMenu = EnclosingPopupMenu(this);
  if (look.Background >> 24) {
    // Only the part under the pointer is filled, with an outline in the same colour around the
    // whole button. While the drop-down is open the arrow part stays filled, wherever the pointer
    // is.
    if (look.SplitPart) {
      FillRounded(P, SplitPartRect(IsOpen() || FHotArrowZone), 1, look.Background);
      StrokeRounded(P, QRectF(QPointF(0.5, 0.5), QPointF(W - 0.5, H - 0.5)), 1, look.Background);
    } else {
      FillRounded(P, rect(), 1, look.Background);
    }
  }
  if (look.Border) {
    const TAlphaColor c = inMenu && IsMacRibbon(r) ? OmbRibbonMacPalette(r->MacTheme()).Border
                          : InQuickAccessBar() && r ? r->QATBorderColor()
                          : r                       ? r->BorderColor()
                                                    : kBorder;
    StrokeRounded(P, QRectF(0.5, 0.5, W - 1, H - 1), 1, c);
  }
  // Checked menu entries carry a strip 3 pixels wide at the left edge in the text colour.
  if (inMenu && FChecked && isEnabled()) P.fillRect(QRectF(QPointF(1, 4), QPointF(4, H - 4)), OmbColor(TextColour()));

  // Icon: an image-list bitmap (trimmed of its transparent margins) or an icon bitmap.
  QImage bitmap;
  QRectF source;
  bool fromList = false;
  IOmbRibbonImageList* list = nullptr;
  int index = -1;
  if (ResolveImageList(list, index)) {
    QImage img = list->Bitmap(index);
    if (!img.isNull()) {
      const int edge = Layout() == blLarge ? 32 : 16;
      bitmap = img.size() == QSize(edge, edge) ? img : img.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // Trimming the transparent margin lets the visible part of the picture be centred and sized,
      // so pictures with uneven margins still line up.
      source = OpaqueBounds(bitmap);
      fromList = true;
    }
  }
  if (bitmap.isNull() && !FGlyph.isEmpty()) {
    bitmap = RenderGlyph(GlyphSize(), GlyphSize());
    source = QRectF(0, 0, bitmap.width(), bitmap.height());
  }
  auto drawIcon = [&](const QRectF& AArea, double AShift) {
    if (bitmap.isNull()) return;
    QRectF dest = FitGlyphRect(AArea, source, GlyphSize(), GlyphSize()).translated(0, AShift);
    // Glyphs are rendered in device pixels for this size, so they are aligned to the pixel grid
    // and drawn without smoothing. List pictures have a fixed size and are smoothed when
    // stretched.
    if (!fromList) dest = SnapRectToPixels(dest, DeviceScale());
    P.setRenderHint(QPainter::SmoothPixmapTransform, fromList);
    P.drawImage(dest, bitmap, source);
  };

  if (Layout() == blLarge) {
    QRectF area, caption;
    if (FShowCaption) {
      area = QRectF(QPointF(1, 0), QPointF(W - 1, IsCompact() ? 41 : 44));
      // A glyph name counts as an icon even if no bitmap came of it, so the caption keeps its
      // place below the icon area.
      caption = LargeCaptionRect(&P, !bitmap.isNull() || !FGlyph.isEmpty(), area);
    } else {
      area = QRectF(QPointF(2, 2), QPointF(W - 2, H - 2));
    }
    drawIcon(area, LargeGlyphOffset());
    if (FShowCaption) {
      const QFont saved = P.font();
      QFont f = saved;
      f.setPointSizeF(std::max(9.0, saved.pointSizeF() - 1));
      P.setFont(f);
      P.setPen(OmbColor(look.Text));
      DrawWrappedCaption(&P, caption, FCaption, 1, TOmbTextAlign::taCenter, CaptionVerticalAlign(), CaptionLineSpacing());
      P.setFont(saved);
    }
    DrawBadge(P, W - 2, 2, false);
  } else {
    // With a caption the icon gets a column from 1 to 21 and the text starts at 22, or at 3 when
    // there is no bitmap.
    const QRectF area = FShowCaption ? QRectF(QPointF(1, 0), QPointF(21, H)) : QRectF(QPointF(1, 1), QPointF(W - 1, H - 1));
    drawIcon(area, 0);
    if (FShowCaption) {
      QRectF caption(QPointF(bitmap.isNull() ? 3 : 22, 0), QPointF(W - SmallPaddingRight(), H));
      if (!FBadge.isEmpty()) caption.setRight(caption.right() - BadgeWidth() - 3);
      P.setPen(OmbColor(look.Text));
      CachedDrawText(&P, caption, ExpandCaptionBreaks(FCaption), false, 1, 0, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
      DrawBadge(P, W - SmallPaddingRight(), 0, true);
    } else {
      DrawBadge(P, W - 1, 1, false);
    }
  }
}

// ---- mouse and commands ----

void TOmbRibbonButton::enterEvent(QEnterEvent* AEvent)
{
  QWidget::enterEvent(AEvent);
  FHovered = true;
  update();
}

void TOmbRibbonButton::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  FHovered = false;
  // Dropping the press here means that a release arriving afterwards no longer counts as a click.
  FMouseDown = false;
  FHotArrowZone = false;
  update();
}

void TOmbRibbonButton::mousePressEvent(QMouseEvent* AEvent)
{
  // The QWidget handler marks the event as ignored, so accept() has to come after it; the release
  // handler keeps the same order.
  QWidget::mousePressEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  // Handled here: the press must not travel on to the containers (an open menu would take it
  // for a click outside).
  AEvent->accept();
  FMouseDown = true;
  update();
}

void TOmbRibbonButton::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  if (!FSplitButton || !FDropDownControl) return;
  const bool hot = IsArrowZone(float(AEvent->position().x()), float(AEvent->position().y()));
  // Repaints only when the pointer crosses the division, not on every move.
  if (hot == FHotArrowZone) return;
  FHotArrowZone = hot;
  update();
}

void TOmbRibbonButton::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  AEvent->accept();
  // Remembered before the reset, since the click test below needs to know whether the press began
  // here.
  const bool wasDown = FMouseDown;
  FMouseDown = false;
  update();
  const QPointF p = AEvent->position();
  // The framework's click: a release over the button that was pressed on it.
  if (wasDown && rect().contains(p.toPoint()) && isEnabled()) Click();
  // A plain command closes the menu around it after its click has run, provided that both the menu
  // and the button allow it.
  if (!FDropDownControl) {
    TOmbRibbonPopupMenu* menu = EnclosingPopupMenu(this);
    if (menu && menu->CloseOnExecute() && ClosesMenuOnClick()) menu->CloseMenu(true);
    return;
  }
  // An ordinary drop-down button opens from anywhere on its surface; a split button opens only
  // from the arrow and otherwise runs its default item.
  if (!FSplitButton || IsArrowZone(float(p.x()), float(p.y()))) ShowDropDown();
  else ExecuteSplitMain();
}

void TOmbRibbonButton::Click()
{
  if (OnClick) OnClick(this);
}

void TOmbRibbonButton::ShowDropDownFrom(QWidget* AOpener)
{
  if (AOpener) ShowDropDownAt(AOpener, QRectF(AOpener->rect()));
}

// Opens the drop-down below the anchor, a rectangle in the opener's coordinates. A second call
// while it is showing closes it again. The opener may be another widget standing in for this
// button.
void TOmbRibbonButton::ShowDropDownAt(QWidget* AOpener, const QRectF& AAnchor)
{
  if (!FDropDownControl || !AOpener) return;
  auto* menu = dynamic_cast<TOmbRibbonPopupMenu*>(FDropDownControl.data());
  if (menu && !menu->isHidden()) {
    menu->CloseMenu(false);
    return;
  }
  if (!AOpener->parentWidget()) return;
  // Called before the height is read below, so a handler can still fill or resize the drop-down.
  if (OnDropDownOpening) OnDropDownOpening(this);
  QWidget* form = AOpener->window();
  if (form == AOpener) form = nullptr;
  QWidget* host = form;
  if (!host) {
    host = FDropDownControl->parentWidget();
    if (!host) {
      // Every widget clips its children here: the topmost ancestor is the only one that does not.
      host = AOpener->parentWidget();
      while (host->parentWidget()) host = host->parentWidget();
    }
  }
  if (!host) return;
  // A control that moves to its host is not shown there yet, whatever its flag said before.
  bool shown = !FDropDownControl->isHidden();
  // Qt hides a widget when its parent changes, so the earlier visibility no longer holds; with
  // shown left true the toggle further down would keep the control hidden.
  if (!menu && FDropDownControl->parentWidget() != host) {
    FDropDownControl->setParent(host);
    shown = false;
  }
  const double w = std::max(80.0f, FDropDownWidth);
  const double h = std::max(24, FDropDownControl->height());
  QPointF pos = AOpener->mapTo(host, AAnchor.bottomLeft());
  if (form) {
    const double top = AOpener->mapTo(host, AAnchor.topLeft()).y();
    // Keeps 4 pixels to the form's edges: in a form 800 wide, a drop-down of 200 at 700 moves to
    // 596. The inner max keeps the upper bound from falling below 4, which std::clamp requires.
    pos.setX(std::clamp(pos.x(), 4.0, std::max(4.0, form->width() - w - 4)));
    pos.setY(pos.y() + 2);
    // If the drop-down does not fit below, it goes above the anchor. In a form 600 high, with h =
    // 200 and an anchor from 426 to 450, the first position of 452 would end at 652, so it moves
    // to 224. Without room above either, it is pushed up from the bottom edge, at the highest to
    // 4.
    if (pos.y() + h > form->height() - 4)
      pos.setY(top - h - 2 >= 4 ? top - h - 2 : std::max(4.0, form->height() - h - 4));
  } else {
    pos.setY(pos.y() + 2);
  }
  if (menu) {
    menu->OpenFromControl(AOpener, float(pos.x()), float(pos.y()));
    return;
  }
  FDropDownControl->setGeometry(int(std::lround(pos.x())), int(std::lround(pos.y())), int(std::lround(w)), int(std::lround(h)));
  // For a control that is not a menu this is the toggle: a visible one is hidden, a hidden or
  // newly moved one is shown and then raised above its siblings.
  FDropDownControl->setVisible(!shown);
  if (!FDropDownControl->isHidden()) FDropDownControl->raise();
  update();
}

void TOmbRibbonButton::ExecuteSplitMain() { ExecuteDefaultItem(this, QRectF(rect())); }

// Runs the first usable entry of the menu as if it had been chosen. A drop-down that is not a menu
// has no entries to run and is opened.
void TOmbRibbonButton::ExecuteDefaultItem(QWidget* AOpener, const QRectF& AAnchor)
{
  auto* menu = dynamic_cast<TOmbRibbonPopupMenu*>(FDropDownControl.data());
  if (!menu) {
    ShowDropDownAt(AOpener, AAnchor);
    return;
  }
  for (QObject* c : menu->children()) {
    auto* item = dynamic_cast<TOmbRibbonButton*>(c);
    // isHidden() reads the entry's own flag. isVisible() would be false for all entries of a
    // closed menu, and no default would be found.
    if (!item || item->isHidden() || !item->isEnabled()) continue;
    if (item->OnClick) {
      // The menu closes first, so the command does not run with it still open.
      if (!menu->isHidden()) menu->CloseMenu(true);
      item->Click();
      return;
    }
    // Only the first visible, enabled button is considered; if it has no handler, the menu opens
    // and no later entry is run.
    break;
  }
  ShowDropDownAt(AOpener, AAnchor);
}

void TOmbRibbonButton::ExecuteCommandFrom(QWidget* AOpener, bool AShowDropDown)
{
  QWidget* opener = AOpener ? AOpener : this;
  ExecuteCommandAt(opener, QRectF(opener->rect()), AShowDropDown);
}

// Runs the button on behalf of another widget or of code, with AAnchor placing a possible
// drop-down. Unlike a mouse release, it does not call Click on a button that has a drop-down.
// AShowDropDown makes a split button open its drop-down where it would otherwise run the default
// item, and a disabled button does nothing.
void TOmbRibbonButton::ExecuteCommandAt(QWidget* AOpener, const QRectF& AAnchor, bool AShowDropDown)
{
  if (!isEnabled()) return;
  if (!FDropDownControl) {
    Click();
    return;
  }
  QWidget* opener = AOpener ? AOpener : this;
  if (!FSplitButton || AShowDropDown) ShowDropDownAt(opener, AAnchor);
  else ExecuteDefaultItem(opener, AAnchor);
}
