/*
 * Draws a window's status bar with left, centre and right texts and an optional progress bar, and
 * carries the handles that resize the window from its bottom edge and corner. Setters store a
 * value and request a repaint or a new handle placement; paintEvent then asks ComputeLayout for
 * the rectangles and only draws into them. Colours come from a styler the bar registers with, else
 * from the ribbon found for it, else from its own fields. The styler can be set directly or taken
 * over from the ribbon, when the ribbon is linked or when the bar is shown or moved to another
 * parent. UpdateResizeHandles is the one place that positions, shows and stacks the handles.
 */
#include "controls/ribbon/ombRibbon.StatusBar.h"

#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Replaces the alpha byte and keeps the RGB part: 0xFF336699 with alpha 0x55 gives 0x55336699.
TAlphaColor ColorWithAlpha(TAlphaColor AColor, uint8_t AAlpha) { return (AColor & 0x00FFFFFFu) | (uint32_t(AAlpha) << 24); }

bool Near(float A, float B, float AEps) { return std::fabs(A - B) < AEps; }

// Tells the bar's own handles from controls placed on it, so that the handles neither reserve text
// space nor trigger another raise.
bool IsHandle(const QObject* AObject)
{
  return dynamic_cast<const TOmbRibbonResizeHandle*>(AObject) != nullptr;
}

}  // namespace

TOmbRibbonStatusBar::TOmbRibbonStatusBar(QWidget* AParent) : QWidget(AParent)
{
  setFixedHeight(28);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Both handles are Qt children of the bar and are deleted with it.
  FBottomResizeHandle = new TOmbRibbonResizeHandle(this);
  FBottomResizeHandle->SetResizeEdge(zreBottom);
  FSizeGripHandle = new TOmbRibbonSizeGripHandle(this);
  FSizeGripHandle->SetGripColor(FGripColor);
  UpdateResizeHandles();
}

TOmbRibbonStatusBar::~TOmbRibbonStatusBar()
{
  // The styler has to drop the bar while it is still a whole object. The manager goes first;
  // SetRibbon(nullptr) cannot adopt a new one, because it only does so for a non-null ribbon.
  SetStyleManager(nullptr);
  SetRibbon(nullptr);
}

#define OMB_SB_SETTER(Name)                                   \
  void TOmbRibbonStatusBar::Set##Name(TAlphaColor AValue)     \
  {                                                           \
    if (F##Name == AValue) return;                            \
    F##Name = AValue;                                         \
    update();                                                 \
  }
OMB_SB_SETTER(BarColor)
OMB_SB_SETTER(BorderColor)
OMB_SB_SETTER(MutedTextColor)
OMB_SB_SETTER(ProgressBackColor)
OMB_SB_SETTER(ProgressFillColor)
OMB_SB_SETTER(TextColor)
OMB_SB_SETTER(TopBorderColor)
#undef OMB_SB_SETTER

void TOmbRibbonStatusBar::SetGripColor(TAlphaColor AValue)
{
  if (FGripColor == AValue) return;
  FGripColor = AValue;
  // The handle keeps its own grip colour, so a change must be passed on to it.
  if (FSizeGripHandle) FSizeGripHandle->SetGripColor(AValue);
  update();
}

void TOmbRibbonStatusBar::SetAccentColor(TAlphaColor AValue)
{
  // The comparisons below need the old accent, so FAccentColor is overwritten last. A colour that
  // merely equals the old accent counts as following it.
  if (FAccentColor == AValue) return;
  // Colours that followed the accent keep following it; ones set apart stay.
  if (FGripColor == FAccentColor) FGripColor = AValue;
  if (FProgressFillColor == FAccentColor) FProgressFillColor = AValue;
  if (FTopBorderColor == FAccentColor) FTopBorderColor = AValue;
  FAccentColor = AValue;
  if (FSizeGripHandle) FSizeGripHandle->SetGripColor(FGripColor);
  update();
}

#define OMB_SB_TEXT(Name)                                     \
  void TOmbRibbonStatusBar::Set##Name(const QString& AValue)  \
  {                                                           \
    if (F##Name == AValue) return;                            \
    F##Name = AValue;                                         \
    update();                                                 \
  }
OMB_SB_TEXT(LeftText)
OMB_SB_TEXT(CenterText)
OMB_SB_TEXT(RightText)
OMB_SB_TEXT(ProgressText)
#undef OMB_SB_TEXT

void TOmbRibbonStatusBar::SetLeftTextUsesMutedColor(bool AValue)
{
  if (FLeftTextUsesMutedColor == AValue) return;
  FLeftTextUsesMutedColor = AValue;
  update();
}

void TOmbRibbonStatusBar::SetProgressVisible(bool AValue)
{
  if (FProgressVisible == AValue) return;
  FProgressVisible = AValue;
  update();
}

void TOmbRibbonStatusBar::SetEnableFormResize(bool AValue)
{
  if (FEnableFormResize == AValue) return;
  FEnableFormResize = AValue;
  UpdateResizeHandles();
}

void TOmbRibbonStatusBar::SetShowSizeGrip(bool AValue)
{
  if (FShowSizeGrip == AValue) return;
  FShowSizeGrip = AValue;
  UpdateResizeHandles();
}

void TOmbRibbonStatusBar::SetProgressHeight(float AValue)
{
  if (Near(AValue, FProgressHeight, 0.001f)) return;
  FProgressHeight = std::max(4.0f, AValue);
  update();
}

void TOmbRibbonStatusBar::SetProgressMax(float AValue)
{
  if (Near(AValue, FProgressMax, 0.001f)) return;
  // The maximum is at least 1, which keeps the division in ComputeLayout valid. Lowering it pulls
  // the value down too: value 80 with a new maximum of 50 becomes 50.
  FProgressMax = std::max(1.0f, AValue);
  FProgressValue = std::min(FProgressValue, FProgressMax);
  update();
}

void TOmbRibbonStatusBar::SetProgressValue(float AValue)
{
  if (Near(AValue, FProgressValue, 0.001f)) return;
  // Out-of-range values are clamped, not rejected: with a maximum of 100, 130 is stored as 100 and
  // -5 as 0.
  FProgressValue = ClampSingle(AValue, 0, std::max(1.0f, FProgressMax));
  update();
}

void TOmbRibbonStatusBar::SetResizeBorderThickness(float AValue)
{
  if (Near(AValue, FResizeBorderThickness, 0.01f)) return;
  FResizeBorderThickness = std::max(3.0f, AValue);
  UpdateResizeHandles();
}

void TOmbRibbonStatusBar::SetTopBorderThickness(float AValue)
{
  if (Near(AValue, FTopBorderThickness, 0.01f)) return;
  FTopBorderThickness = std::max(0.0f, AValue);
  update();
}

// ---- links ----

void TOmbRibbonStatusBar::SetRibbon(TOmbRibbon* AValue)
{
  if (FRibbon == AValue) return;
  FRibbon = AValue;
  // A manager that is already set wins over the ribbon's. Only a TOmbRibbonStyler is taken over;
  // any other manager object of the ribbon is ignored.
  if (!FStyleManager && AValue && dynamic_cast<TOmbRibbonStyler*>(AValue->StyleManager()))
    FStyleManager = AValue->StyleManager();
  RegisterWithStyler();
  update();
}

void TOmbRibbonStatusBar::SetStyleManager(QObject* AValue)
{
  if (FStyleManager == AValue) return;
  // The old styler is reachable only through this field, so the bar must unregister before the
  // field is overwritten.
  if (auto* old = dynamic_cast<TOmbRibbonStyler*>(FStyleManager.data())) old->UnregisterClient(this);
  FStyleManager = AValue;
  if (!AValue) update();
  RegisterWithStyler();
}

void TOmbRibbonStatusBar::RegisterWithStyler()
{
  // Does nothing for a null manager or one that is not a styler. SetRibbon also gets here when the
  // manager has not changed, so RegisterClient can be called again for the same bar.
  if (auto* s = dynamic_cast<TOmbRibbonStyler*>(FStyleManager.data())) s->RegisterClient(this);
}

// An explicitly linked ribbon comes first; otherwise the bar's window is searched on each call, so
// a ribbon added later is found without a link. May return null.
TOmbRibbon* TOmbRibbonStatusBar::EffectiveRibbon() const
{
  if (FRibbon) return FRibbon;
  return FindRibbonChild<TOmbRibbon>(window());
}

void TOmbRibbonStatusBar::ApplyStyleManagerValues(QObject* AStyleManager)
{
  auto* s = dynamic_cast<TOmbRibbonStyler*>(AStyleManager);
  if (!s) return;
  // Fields are written directly, so one repaint at the end covers them all. Fill and grip become
  // equal to the accent, so a later SetAccentColor carries them along; the top border has its own
  // styler colour and follows only if that happens to be equal.
  FAccentColor = FProgressFillColor = FGripColor = s->StatusBarAccentColor();
  FBarColor = s->StatusBarColor();
  FBorderColor = s->StatusBarBorderColor();
  FTextColor = s->TextColor();
  FMutedTextColor = s->MutedTextColor();
  FProgressBackColor = s->ButtonCheckedColor();
  FTopBorderColor = s->StatusBarTopBorderColor();
  FTopBorderThickness = s->StatusBarTopBorderThickness();
  UpdateResizeHandles();
  update();
}

// ---- handles ----

void TOmbRibbonStatusBar::UpdateResizeHandles()
{
  // Covers calls that arrive before the bottom handle exists.
  if (!FBottomResizeHandle) return;
  const bool resizable = FEnableFormResize && IsRibbonFormResizable(window());
  const int w = width(), h = height();
  const int t = int(std::lround(FResizeBorderThickness));
  FBottomResizeHandle->setGeometry(0, h - t, w, t);
  FBottomResizeHandle->setVisible(resizable);
  FBottomResizeHandle->raise();
  if (FSizeGripHandle) {
    // The grip area is as wide as the bar is high, but at least 24: a 28-high bar gets 28 x 28 in
    // the right corner. It is raised after the bottom handle, so it gets the mouse where the two
    // overlap.
    const int gw = std::max(24, h), gh = std::max(18, h);
    FSizeGripHandle->setGeometry(w - gw, 0, gw, gh);
    FSizeGripHandle->setVisible(resizable && FShowSizeGrip);
    FSizeGripHandle->raise();
    FSizeGripHandle->SetGripColor(FGripColor);
  }
}

// Whether the window is resizable is looked up only when the handles are updated, so call this
// after the window's state changes.
void TOmbRibbonStatusBar::RefreshWindowState()
{
  UpdateResizeHandles();
  update();
}

void TOmbRibbonStatusBar::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateResizeHandles();
}

void TOmbRibbonStatusBar::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  // Controls added later must not cover the handles.
  if (AEvent->added() && !IsHandle(AEvent->child())) {
    if (FBottomResizeHandle) FBottomResizeHandle->raise();
    if (FSizeGripHandle) FSizeGripHandle->raise();
  }
}

bool TOmbRibbonStatusBar::event(QEvent* AEvent)
{
  // The base class handles the event first; its result is returned unchanged whatever is done
  // below.
  const bool r = QWidget::event(AEvent);
  // The bar's controls are for the mouse: Tab must never land on one (a space on the display
  // size would rescale the whole interface).
  if (AEvent->type() == QEvent::ChildPolished || AEvent->type() == QEvent::Show) {
    setFocusPolicy(Qt::NoFocus);
    // The search is recursive, so controls nested inside a child lose keyboard focus as well.
    // ChildPolished catches controls added after the bar was shown.
    for (QWidget* c : findChildren<QWidget*>()) c->setFocusPolicy(Qt::NoFocus);
  }
  if (AEvent->type() == QEvent::ParentChange || AEvent->type() == QEvent::Show) {
    // A new parent can mean a new window, with another ribbon and another answer to whether it can
    // be resized. A manager already set is kept.
    if (!FStyleManager)
      if (TOmbRibbon* rb = EffectiveRibbon(); rb && dynamic_cast<TOmbRibbonStyler*>(rb->StyleManager()))
        SetStyleManager(rb->StyleManager());
    UpdateResizeHandles();
  }
  return r;
}

// Children placed on the bar's left or right end (dynamic property "Align": "Left"/"Right").
float TOmbRibbonStatusBar::LeftReserve() const
{
  // The text starts at 10 without such children; a child at x 10 with width 60 moves it to 78,
  // which includes a gap of 8.
  float r = 10;
  for (QWidget* c : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!IsHandle(c) && c->isVisibleTo(this) && c->property("Align").toString() == QLatin1String("Left"))
      r = std::max(r, float(c->x() + c->width() + 8));
  return r;
}

float TOmbRibbonStatusBar::RightReserve() const
{
  // Measured from the right edge: in an 800-wide bar a child at x 700 reserves 108. Zero means no
  // such child, and ComputeLayout tests for that.
  float r = 0;
  for (QWidget* c : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!IsHandle(c) && c->isVisibleTo(this) && c->property("Align").toString() == QLatin1String("Right"))
      r = std::max(r, float(width() - c->x() + 8));
  return r;
}

// ---- painting ----

TOmbStatusBarLayout TOmbRibbonStatusBar::ComputeLayout(float AFontSize) const
{
  const float size = std::max(0.0f, AFontSize);
  auto measure = [size](const QString& s) { return std::ceil(MeasureWidthCached(s, size, 0, 0, 0)); };
  TOmbStatusBarLayout L;
  const float W = width(), H = height(), T = FTopBorderThickness;
  // isVisibleTo ignores whether the bar itself is shown, so the reserve is already right before
  // the first show.
  L.GripReserve = FShowSizeGrip && FSizeGripHandle && FSizeGripHandle->isVisibleTo(this) ? FSizeGripHandle->width() + 2 : 0;
  const float wR = FRightText.isEmpty() ? 0 : std::max(measure(FRightText) + 12, 40.0f);
  const float wC = FCenterText.isEmpty() ? 0 : std::max(measure(FCenterText) + 20, 120.0f);
  float f = 0, wT = 0, barW = 0, gap = 0, group = 0, right;
  if (FProgressVisible) {
    f = FProgressMax <= 0 ? 0 : ClampSingle(FProgressValue / FProgressMax, 0, 1);
    // Without a text of its own the label is the rounded percentage: value 30 of 120 gives "25%".
    L.ProgressLabel = !FProgressText.isEmpty() ? FProgressText
                                               : QString::asprintf("%d%%", int(std::nearbyint(100 * f)));
    wT = std::max(measure(L.ProgressLabel) + 8, 36.0f);
    // A fifth of the bar's width, kept within 120 to 150: 140 at a width of 700, 150 from 750 up.
    barW = std::max(120.0f, std::min(150.0f, 0.2f * W));
    gap = 8;
    group = barW + 8 + wT;
    right = std::max(260.0f, wR > 0 ? wR + 8 + group : group);
  } else {
    right = std::max(60.0f, wR);
  }
  float E = W - 10 - L.GripReserve;
  if (const float rr = RightReserve(); rr > 0) E = std::min(E, W - rr);
  E = std::max(0.0f, E);
  // Up to here right is a width counted from E; adding W - E makes it a distance from the bar's
  // right edge. For W 800, no grip or children and wR 112, E is 790 and right becomes 122.
  right += W - E;
  L.Right = right;
  L.Edge = E;
  const float left = LeftReserve();
  // Continuing that example with no centre text, the left text runs from 10 to 668, the centre
  // area to 678 and the right text from 678 to 790. When space runs out the left text shrinks to
  // nothing but never starts before its reserve.
  L.LeftText = QRectF(QPointF(left, 0), QPointF(std::max(W - right - wC - 10, left), H));
  L.CenterText = QRectF(QPointF(L.LeftText.right(), 0), QPointF(std::max(float(L.LeftText.right()), W - right), H));
  const float cr = float(L.CenterText.right());
  if (FProgressVisible) {
    const float ph = std::min(std::max(4.0f, FProgressHeight), std::max(4.0f, H - 4));
    float py = std::max(T + 2, (H - ph) / 2);
    // A thick top border pushes the bar down, and this moves it back up, though not into the
    // border: H 28, T 10 and height 16 give 12 at first, then 11.
    if (py + ph > H - 2) py = std::max(T + 1, H - 2 - ph);
    L.ProgressText = QRectF(QPointF(E - wT, 0), QPointF(E, H));
    const float tl = float(L.ProgressText.left());
    // In a narrow window the bar gives up width from its left side to stay 8 clear of the centre
    // text.
    L.Bar = QRectF(QPointF(std::max(cr + 8, tl - gap - barW), py), QPointF(tl - gap, py + ph));
    L.Filled = QRectF(L.Bar.left(), L.Bar.top(), f * L.Bar.width(), L.Bar.height());
    if (!FRightText.isEmpty())
      L.RightText = QRectF(QPointF(std::max(E - group - 8 - wR, cr), 0), QPointF(std::max(E - group - 8, cr), H));
  } else if (!FRightText.isEmpty()) {
    L.RightText = QRectF(QPointF(std::max(E - wR, cr), 0), QPointF(E, H));
  }
  return L;
}

void TOmbRibbonStatusBar::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const float W = width(), H = height(), T = FTopBorderThickness;
  TAlphaColor back = FBarColor, border = FBorderColor, text = FTextColor, muted = FMutedTextColor,
              track = FProgressBackColor, fill = FProgressFillColor, top = FTopBorderColor;
  // Only the locals are replaced, so the bar's own colours return once no ribbon is found. Fill
  // and top border both take the ribbon's accent.
  if (!FStyleManager)
    if (TOmbRibbon* r = EffectiveRibbon()) {
      back = r->HeaderColor();
      border = r->BorderColor();
      text = r->TextColor();
      muted = r->MutedTextColor();
      track = r->ButtonCheckedColor();
      fill = top = r->ButtonAccentColor();
    }
  p.fillRect(rect(), OmbColor(back));
  if (T > 0) p.fillRect(QRectF(0, 0, W, std::min(T, H)), OmbColor(top));
  p.setPen(QPen(OmbColor(ColorWithAlpha(FBorderColor, 0x55)), 1));
  // The half-pixel offset centres the 1-wide line on a single pixel row just below the top border.
  p.drawLine(QPointF(0, std::max(T, 0.0f) + 0.5), QPointF(W, std::max(T, 0.0f) + 0.5));

  const TOmbStatusBarLayout L = ComputeLayout();
  p.setPen(OmbColor(FLeftTextUsesMutedColor ? muted : text));
  CachedDrawText(&p, L.LeftText, FLeftText, false, 1, 0, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  if (!FCenterText.isEmpty()) CachedDrawText(&p, L.CenterText, FCenterText, false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  // The rectangle is empty when the texts to its left have used up the space, and the right text
  // is then left out.
  if (!FRightText.isEmpty() && !L.RightText.isEmpty()) {
    p.setPen(OmbColor(muted));
    CachedDrawText(&p, L.RightText, FRightText, false, 1, 0, TOmbTextAlign::taTrailing, TOmbTextAlign::taCenter);
  }
  if (FProgressVisible) {
    QPainterPath bar;
    bar.addRoundedRect(L.Bar, 5, 5);
    p.fillPath(bar, OmbColor(track));
    // At zero progress no fill is drawn; the outline comes after the fill so that it stays visible
    // on top.
    if (L.Filled.width() > 0) {
      QPainterPath filled;
      filled.addRoundedRect(L.Filled, 5, 5);
      p.fillPath(filled, OmbColor(fill));
    }
    p.setPen(QPen(OmbColor(border), 1));
    p.drawPath(bar);
    p.setPen(OmbColor(text));
    CachedDrawText(&p, L.ProgressText, L.ProgressLabel, false, 1, 0, TOmbTextAlign::taTrailing, TOmbTextAlign::taCenter);
  }
  if (T > 0 && L.GripReserve > 0)
    p.fillRect(QRectF(QPointF(std::max(0.0f, W - L.GripReserve - 4), 0), QPointF(W, std::min(H, T))),
               OmbColor(ColorWithAlpha(top, 0xD0)));
}
