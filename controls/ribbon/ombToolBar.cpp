/*
 * Provides tool buttons, the bar that lines them up and the theme that colours and measures both.
 * Most button setters end in Rearrange, which has the parent bar place its children again from
 * their preferred widths; a band then resizes itself to its content and tells its host, if the
 * parent is one. Colours and sizes come from a theme source among the parents, with a fallback
 * when there is none. A bar's grip turns mouse travel into begin, move and end calls on the host,
 * and Escape ends the drag as cancelled.
 */
#include "controls/ribbon/ombToolBar.h"

#include "controls/icons/ombRibbon.PathData.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"

#include <QApplication>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

// ---- theme ----

TombToolBarPalette TombToolBarPalette::Light() noexcept
{
  // The values are positional and must stay in the order in which the palette declares its fields;
  // Dark() uses the same order.
  return {0xFF1264A3, 0xFFF7F9FB, 0xFFFFFFFF, 0xFFE9EDF2, 0xFFD0D6DE, 0xFFC4CBD4,
          0xFF1F1F1F, 0xFF8792A0, 0xFFCFE0F2, 0xFFDCE8F4, 0xFFFFFFFF};
}

TombToolBarPalette TombToolBarPalette::Dark() noexcept
{
  return {0xFF4F9EE3, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF707070,
          0xFFF2F2F2, 0xFFA8A8A8, 0xFF1F5C8A, 0xFF5A5A5A, 0xFFFFFFFF};
}

TombToolBarTheme::TombToolBarTheme() { SetMode(ttmAutomatic); }

bool TombToolBarTheme::SystemIsDark() noexcept { return OmbRibbonSystemIsDark(); }

void TombToolBarTheme::SetMode(TombToolBarThemeMode AValue)
{
  // Setting the current mode again does nothing, not even in automatic mode; Refresh exists to get
  // past this test.
  if (FMode == AValue) return;
  FMode = AValue;
  if (AValue == ttmLight) FPalette = TombToolBarPalette::Light();
  else if (AValue == ttmDark) FPalette = TombToolBarPalette::Dark();
  else if (AValue == ttmAutomatic) FPalette = SystemIsDark() ? TombToolBarPalette::Dark() : TombToolBarPalette::Light();
  Changed();
}

void TombToolBarTheme::ApplyPalette(const TombToolBarPalette& APalette)
{
  FPalette = APalette;
  // Marking the mode as custom keeps Refresh from replacing the palette given here.
  FMode = ttmCustom;
  Changed();
}

void TombToolBarTheme::Refresh()
{
  if (FMode == ttmCustom) return;
  const TombToolBarThemeMode m = FMode;
  // Parks the mode at ttmCustom so that SetMode sees a difference and loads the palette again
  // instead of returning early.
  FMode = ttmCustom;
  SetMode(m);
}

void TombToolBarTheme::Assign(const TombToolBarTheme& S)
{
  // Copies the fields directly rather than through the setters: a custom palette is carried over
  // and Changed runs once, not once per field. OnChange is not copied, so the receiver keeps its
  // own listener.
  FMode = S.FMode;
  FPalette = S.FPalette;
  FRowSize = S.FRowSize, FButtonSize = S.FButtonSize, FGlyphSize = S.FGlyphSize, FGripWidth = S.FGripWidth;
  FBandSpacing = S.FBandSpacing, FFontSize = S.FFontSize, FFontFamily = S.FFontFamily;
  FCornerRadius = S.FCornerRadius;
  Changed();
}

bool TombToolBarTheme::IsDark() const noexcept
{
  const TAlphaColor c = FPalette.Header;
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Weighted brightness on a scale of 0 to 255, as the weights add up to 1000. A header of
  // 0xFF3C3C3C gives 60 and is dark; 0xFFE9EDF2 gives 236 and is light.
  return (299 * r + 587 * g + 114 * b) / 1000 < 128;
}

void TombToolBarTheme::SetMetric(float& AField, float AValue, float AMin)
{
  // Raised to the minimum before the comparison, so repeated too-small values notify at most once.
  // With this argument order a NaN also turns into AMin.
  AValue = std::max(AMin, AValue);
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TombToolBarTheme::SetFontFamily(const QString& AValue)
{
  if (FFontFamily == AValue) return;
  FFontFamily = AValue;
  Changed();
}

QFont TombToolBarTheme::Font() const
{
  QFont f = QApplication::font();
  // QFont accepts only pixel sizes above 0, so the rounded value is held at 1 or more.
  f.setPixelSize(std::max(1, int(std::lround(FFontSize))));
  if (!FFontFamily.isEmpty()) f.setFamily(FFontFamily);
  return f;
}

// One theme shared by all callers, created on the first call and kept until the program ends;
// callers must not delete it.
TombToolBarTheme* ToolBarDefaultTheme()
{
  static TombToolBarTheme theme;
  return &theme;
}

// Blends each of the four bytes on its own, alpha included: T = 0 gives A and T = 1 gives B.
// Halfway between 0xFF000000 and 0xFFFFFFFF, each colour byte is 127.5, rounds to 128 and yields
// 0xFF808080.
TAlphaColor ToolBarBlend(TAlphaColor A, TAlphaColor B, float T) noexcept
{
  T = std::clamp(T, 0.0f, 1.0f);
  TAlphaColor r = 0;
  for (int s = 0; s < 32; s += 8) {
    const double a = (A >> s) & 0xFF, b = (B >> s) & 0xFF;
    r |= TAlphaColor(std::nearbyint(a + (b - a) * T)) << s;
  }
  return r;
}

// ---- image list ----

int TombToolImageList::Add(const QIcon& AIcon)
{
  FIcons << AIcon;
  // The returned index is what SetImageIndex expects; icons are appended at the end, so earlier
  // indexes keep their meaning.
  return int(FIcons.size()) - 1;
}

QImage TombToolImageList::Bitmap(int AIndex, const QSize& APixelSize) const
{
  if (AIndex < 0 || AIndex >= FIcons.size() || APixelSize.isEmpty()) return {};
  QImage img = FIcons[AIndex].pixmap(APixelSize).toImage();
  // QIcon may return a pixmap smaller than requested, so it is stretched to the exact size. A bad
  // index or an empty size gives a null image, which PaintGlyph skips.
  if (img.size() != APixelSize) img = img.scaled(APixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return img;
}

// ---- button ----

TombToolButton::TombToolButton(QWidget* AParent) : QWidget(AParent)
{
  resize(26, 26);
  setMouseTracking(true);
}

// A change of style, caption or glyph can alter the preferred width and so shift the buttons that
// follow; a parent that is not a tool bar gets no layout, only the repaint happens.
void TombToolButton::Rearrange()
{
  if (auto* bar = dynamic_cast<TombToolBar*>(parentWidget())) bar->ArrangeContent();
  update();
}

void TombToolButton::SetStyle(TombToolButtonStyle AValue) { FStyle = AValue; Rearrange(); }
void TombToolButton::SetCaption(const QString& AValue) { FCaption = AValue; Rearrange(); }
void TombToolButton::SetShowCaption(bool AValue) { FShowCaption = AValue; Rearrange(); }
void TombToolButton::SetGlyphPath(const QString& AValue)
{
  FGlyphPath = AValue;
  // Parsed once here and reused for each paint. HasGlyph looks at the parsed path, not at the
  // text.
  FPath = OmbPathFromData(AValue);
  Rearrange();
}

void TombToolButton::SetGlyphViewBox(float AValue)
{
  // Written as a negation so that NaN is refused along with zero and negatives; this value is a
  // divisor in PaintGlyph and EffectiveStrokeWidth. The drawn size comes from the theme, so a
  // repaint is enough.
  if (!(AValue > 0)) return;
  FGlyphViewBox = AValue;
  update();
}

void TombToolButton::SetGlyphStroke(bool AValue)
{
  FGlyphStroke = AValue;
  update();
}

void TombToolButton::SetGlyphStrokeWidth(float AValue)
{
  if (!(AValue > 0)) return;
  FGlyphStrokeWidth = AValue;
  update();
}

void TombToolButton::SetImages(TombToolImageList* AValue)
{
  FImages = AValue;
  Rearrange();
}

void TombToolButton::SetImageIndex(int AValue)
{
  FImageIndex = AValue;
  Rearrange();
}

void TombToolButton::SetOnPaintGlyph(std::function<void(TombToolButton*, QPainter*, QRectF&, TAlphaColor, float)> AValue)
{
  OnPaintGlyph = std::move(AValue);
  Rearrange();
}

// Pressing a button in a non-zero group releases the other pressed ones with the same parent and
// group. Their FDown is written directly, and no OnClick runs for any of them. Releasing a button
// leaves its siblings alone.
void TombToolButton::SetDown(bool AValue)
{
  if (FDown == AValue) return;
  FDown = AValue;
  if (AValue && FGroupIndex != 0 && parentWidget())
    for (QObject* c : parentWidget()->children())
      if (auto* b = dynamic_cast<TombToolButton*>(c); b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
        b->FDown = false;
        b->update();
      }
  update();
}

// Walks up all ancestors and takes the nearest theme source, so a button also finds its theme when
// it sits in a nested container.
TombToolBarTheme* TombToolButton::Theme() const
{
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* s = dynamic_cast<IOmbToolBarThemeSource*>(p)) return s->GetToolBarTheme();
  return ToolBarDefaultTheme();
}

bool TombToolButton::HasGlyph() const
{
  return bool(OnPaintGlyph) || !FPath.isEmpty() || (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count());
}
// A caption that is switched off still appears when there is no glyph, so the button does not end
// up blank.
bool TombToolButton::HasCaption() const { return !FCaption.isEmpty() && (FShowCaption || !HasGlyph()); }
bool TombToolButton::HasArrow() const
{
  // A menu button shows the arrow only when it has a glyph and no caption; a drop-down button
  // always has one.
  return FStyle == tbsDropDown || (FStyle == tbsMenu && HasGlyph() && !HasCaption());
}
QRectF TombToolButton::ArrowRect() const { return QRectF(width() - 13, 0, 13, height()); }

float TombToolButton::PreferredWidth() const
{
  if (FStyle == tbsSeparator) return 9;
  const TombToolBarTheme* t = Theme();
  float w;
  if (HasCaption()) {
    // The 16 covers the margins around the text, and the 5 below is the gap between glyph and text
    // in paintEvent. A caption 40.2 wide gives 41 + 16 = 57, a glyph of 16 brings it to 78 and an
    // arrow to 91. Change these numbers together with those in paintEvent, or captions get
    // shortened at their own preferred width.
    w = std::ceil(float(QFontMetricsF(t->Font()).horizontalAdvance(FCaption))) + 16;
    if (HasGlyph()) w += t->GlyphSize() + 5;
  } else {
    w = t->ButtonSize();
  }
  return HasArrow() ? w + 13 : w;
}

void TombToolButton::ShowDropdown()
{
  // Called first, so the handler can fill or set the menu just before it opens. exec returns only
  // after the menu has closed.
  if (OnDropDown) OnDropDown(this);
  if (FDropdownMenu) FDropdownMenu->exec(mapToGlobal(QPoint(0, height())));
}

float TombToolButton::EffectiveStrokeWidth(float AGlyphSize) const
{
  // Scales the stroke with the glyph but keeps it at least 1 wide: a width of 2 in a view box of
  // 24, drawn at 16, gives 1.33, while a width of 1 would give 0.67 and becomes 1.
  return std::max(1.0f, FGlyphStrokeWidth * AGlyphSize / FGlyphViewBox);
}

void TombToolButton::PaintGlyph(QPainter* ACanvas, QRectF ARect, TAlphaColor AColor, float AOpacity)
{
  // A handler replaces the path and image drawing entirely. It gets this method's own copy of the
  // rectangle, so changes to it do not reach the caller.
  if (OnPaintGlyph) {
    OnPaintGlyph(this, ACanvas, ARect, AColor, AOpacity);
    return;
  }
  ACanvas->save();
  ACanvas->setOpacity(AOpacity);
  if (FPath.isEmpty()) {
    if (FImages && FImageIndex >= 0) {
      // Asks for the image in device pixels and draws it into the logical rectangle: a glyph of 16
      // at a ratio of 2 uses a 32 x 32 image and stays sharp.
      const double scale = ACanvas->device() ? ACanvas->device()->devicePixelRatioF() : 1.0;
      const QImage img = FImages->Bitmap(FImageIndex, (ARect.size() * scale).toSize());
      if (!img.isNull()) ACanvas->drawImage(ARect, img);
    }
  } else {
    const double s = ARect.width() / FGlyphViewBox;
    QTransform m;
    m.translate(ARect.left(), ARect.top());
    m.scale(s, s);
    // Maps the path instead of scaling the painter, because a scaled painter would also scale the
    // pen, whose width is already worked out for the final size.
    const QPainterPath path = m.map(FPath);
    if (FGlyphStroke)
      ACanvas->strokePath(path, QPen(OmbColor(AColor), EffectiveStrokeWidth(ARect.width()), Qt::SolidLine, Qt::RoundCap,
                                     Qt::RoundJoin));
    else
      ACanvas->fillPath(path, OmbColor(AColor));
  }
  ACanvas->restore();
}

bool TombToolButton::event(QEvent* AEvent)
{
  const bool r = QWidget::event(AEvent);
  // Hidden children take no room in the bar, so showing or hiding this one moves its neighbours.
  if (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent) Rearrange();
  return r;
}

void TombToolButton::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TombToolBarTheme* t = Theme();
  const TombToolBarPalette& c = t->Palette();
  const float W = width(), H = height(), r = t->CornerRadius();
  const float opacity = isEnabled() ? 1.0f : 0.4f;
  if (FStyle == tbsSeparator) {
    // Half a pixel off the whole number puts the 1-pixel line on a single column: a width of 9
    // gives 5.5.
    const float x = std::lround(W / 2) + 0.5f;
    p.setPen(QPen(OmbColor(c.Line), 1));
    p.drawLine(QPointF(x, 0.2 * H), QPointF(x, 0.8 * H));
    return;
  }
  if (isEnabled()) {
    TAlphaColor fill = 0, border = 0;
    // The order sets the priority: pressed under the mouse, then checked under the mouse, checked,
    // and hovered. A press dragged off the button loses its pressed look, and a fill of 0 means
    // that no frame is drawn.
    if (FPressed && FHover) fill = ToolBarBlend(c.Selection, c.Accent, 0.28f), border = c.Accent;
    else if (FDown && FHover) fill = ToolBarBlend(c.Selection, c.Accent, 0.18f), border = c.Accent;
    else if (FDown) fill = ToolBarBlend(c.Selection, c.Accent, 0.10f), border = ToolBarBlend(c.Selection, c.Accent, 0.60f);
    else if (FHover) fill = ToolBarBlend(c.Hover, c.Accent, 0.16f), border = ToolBarBlend(c.Hover, c.Accent, 0.55f);
    if (fill) {
      QPainterPath path;
      path.addRoundedRect(QRectF(0, 0, W, H), r, r);
      p.fillPath(path, OmbColor(fill));
      QPainterPath edge;
      edge.addRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(W - 0.5, H - 0.5)), r, r);
      p.setPen(QPen(OmbColor(border), 1));
      p.drawPath(edge);
      if (FStyle == tbsDropDown && FHover) {
        const float x = ArrowRect().left() + 0.5f;
        p.drawLine(QPointF(x, 3), QPointF(x, H - 3));
      }
    }
  }
  p.setOpacity(opacity);
  QRectF content(0, 0, HasArrow() ? W - 13 : W, H);
  const float G = t->GlyphSize();
  float textLeft = 8;
  if (HasGlyph()) {
    QRectF g = HasCaption() ? QRectF(8, (H - G) / 2, G, G)
                            : QRectF(content.center().x() - G / 2, content.center().y() - G / 2, G, G);
    textLeft = g.right() + 5;
    // PaintGlyph sets the opacity as an absolute value, so the 0.4 of a disabled button is not
    // applied twice.
    PaintGlyph(&p, g, c.Accent, opacity);
  }
  if (HasCaption()) {
    p.setFont(t->Font());
    p.setPen(OmbColor(c.Text));
    const QRectF box(QPointF(textLeft, 0), QPointF(content.right() - 4, H));
    const QString text = QFontMetricsF(p.font()).elidedText(FCaption, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  if (HasArrow()) {
    const QPointF ctr = ArrowRect().center();
    QPen pen(OmbColor(c.Text), 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF pts[] = {{ctr.x() - 3.5, ctr.y() - 1.5}, {ctr.x(), ctr.y() + 2}, {ctr.x() + 3.5, ctr.y() - 1.5}};
    p.drawPolyline(pts, 3);
  }
}

void TombToolButton::mousePressEvent(QMouseEvent* AEvent)
{
  FSuppressClick = false;
  QWidget::mousePressEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton || !isEnabled() || FStyle == tbsSeparator) return;
  FPressed = true;
  update();
  if (FStyle == tbsMenu || (FStyle == tbsDropDown && ArrowRect().contains(AEvent->position()))) {
    // Menus open on the press. The flag is set before ShowDropdown blocks, so that the release
    // belonging to this press does not also count as a click.
    FSuppressClick = true;
    // The menu runs its own event loop, and a handler may delete this button meanwhile; members
    // are touched again only if it still exists.
    QPointer<TombToolButton> self = this;
    ShowDropdown();
    if (!self) return;
    // The popup can take the release and leave events, so both flags are reset here or the button
    // could stay highlighted.
    FPressed = FHover = false;
    update();
  }
}

void TombToolButton::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  // While a button is held, the widget keeps receiving moves from outside its area, so hover is
  // derived from the position rather than from enter and leave alone.
  const bool over = rect().contains(AEvent->position().toPoint());
  if (over != FHover) FHover = over, update();
}

void TombToolButton::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  const bool wasPressed = FPressed;
  if (FPressed) FPressed = false, update();
  // Only a release inside the button that also took the press clicks, so dragging off before
  // letting go cancels it.
  if (AEvent->button() == Qt::LeftButton && wasPressed && rect().contains(AEvent->position().toPoint())) Click();
  else FSuppressClick = false;
}

void TombToolButton::Click()
{
  // The suppression lasts for one click and is cleared when it is used. Menu and separator styles
  // never reach OnClick.
  if (FSuppressClick || !isEnabled() || FStyle == tbsMenu || FStyle == tbsSeparator) {
    FSuppressClick = false;
    return;
  }
  if (FStyle == tbsCheck) {
    if (!FDown) SetDown(true);
    else if (FGroupIndex == 0 || FAllowAllUp) SetDown(false);
  }
  if (OnClick) OnClick(this);
}

void TombToolButton::enterEvent(QEnterEvent* AEvent)
{
  QWidget::enterEvent(AEvent);
  FHover = true;
  update();
}

void TombToolButton::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  FHover = false;
  update();
}

void TombToolButton::changeEvent(QEvent* AEvent)
{
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::EnabledChange) update();
}

// ---- bar ----

TombToolBar::TombToolBar(QWidget* AParent) : QWidget(AParent)
{
  resize(120, 28);
  // Focus is what lets keyPressEvent receive Escape during a drag.
  setFocusPolicy(Qt::ClickFocus);
  FTheme.OnChange = [this] {
    ArrangeContent();
    update();
  };
}

TombToolBarTheme* TombToolBar::GetToolBarTheme()
{
  // Checks the direct parent only; without a theme source there, the bar falls back to its own
  // theme, whose OnChange is wired up in the constructor.
  if (auto* s = dynamic_cast<IOmbToolBarThemeSource*>(parentWidget())) return s->GetToolBarTheme();
  return &FTheme;
}

void TombToolBar::SetShowGrip(bool AValue)
{
  if (FShowGrip == AValue) return;
  FShowGrip = AValue;
  ArrangeContent();
  update();
}

void TombToolBar::SetBarStyle(TombToolBarStyle AValue)
{
  if (FBarStyle == AValue) return;
  FBarStyle = AValue;
  ArrangeContent();
  update();
}

void TombToolBar::SetShowCaptions(bool AValue)
{
  FShowCaptions = AValue;
  for (QObject* c : children())
    if (auto* b = dynamic_cast<TombToolButton*>(c)) b->SetShowCaption(AValue);
  ArrangeContent();
}

// Null when the bar stands alone or sits in another kind of parent, so callers test the result
// before using it.
IombToolBarHost* TombToolBar::Host() const { return dynamic_cast<IombToolBarHost*>(parentWidget()); }

bool TombToolBar::GripVisible() const
{
  if (!FShowGrip || FBarStyle != tbbBand) return false;
  const IombToolBarHost* host = Host();
  return !host || !host->Locked();
}

QRectF TombToolBar::GripRect() const
{
  return GripVisible() ? QRectF(0, 0, const_cast<TombToolBar*>(this)->GetToolBarTheme()->GripWidth(), height()) : QRectF();
}

float TombToolBar::ContentLeft() const
{
  return GripVisible() ? const_cast<TombToolBar*>(this)->GetToolBarTheme()->GripWidth() + 1 : 3;
}

float TombToolBar::ItemWidth(QWidget* AChild) const
{
  if (auto* b = dynamic_cast<TombToolButton*>(AChild)) return b->PreferredWidth();
  return AChild->width();
}

// Must add up the same way as ArrangeContent, which compares the bar's width with this. Two
// buttons of 26 without a grip give 3 + 27 + 27 + 3 = 60.
float TombToolBar::ContentWidth() const
{
  float x = ContentLeft();
  for (QObject* c : children())
    if (auto* w = qobject_cast<QWidget*>(c); w && !w->isHidden()) x += ItemWidth(w) + 1;
  return std::ceil(x + 3);
}

TombToolButton* TombToolBar::AddButton(const QString& AHint, std::function<void(TombToolButton*)> AOnClick,
                                       TombToolButtonStyle AStyle, const QString& ACaption)
{
  auto* b = new TombToolButton(this);
  b->SetStyle(AStyle);
  b->setToolTip(AHint);
  b->SetCaption(ACaption);
  b->SetShowCaption(FShowCaptions);
  b->OnClick = std::move(AOnClick);
  // A new child counts as hidden until it is shown, and ArrangeContent skips hidden children, so
  // this has to come first.
  b->show();
  ArrangeContent();
  return b;
}

TombToolButton* TombToolBar::AddButton(const QString& AGlyphPath, const QString& AHint,
                                       std::function<void(TombToolButton*)> AOnClick, TombToolButtonStyle AStyle,
                                       const QString& ACaption)
{
  TombToolButton* b = AddButton(AHint, std::move(AOnClick), AStyle, ACaption);
  b->SetGlyphPath(AGlyphPath);
  return b;
}

TombToolButton* TombToolBar::AddSeparator() { return AddButton(QString(), nullptr, tbsSeparator); }

void TombToolBar::AddControl(QWidget* AControl, float AWidth)
{
  AControl->resize(int(std::lround(AWidth)), AControl->height());
  AControl->setParent(this);
  // setParent hides a widget, so it must be shown again before the layout can include it. The bar,
  // as parent, now owns the control.
  AControl->show();
  ArrangeContent();
}

void TombToolBar::ArrangeContent()
{
  // The resize below can trigger resizeEvent, and child changes can call back here; the flag stops
  // that recursion.
  if (FArranging) return;
  FArranging = true;
  const TombToolBarTheme* t = GetToolBarTheme();
  const float H = height();
  const float bh = std::min(t->ButtonSize(), H - 2);
  float x = ContentLeft();
  for (QObject* c : children()) {
    auto* w = qobject_cast<QWidget*>(c);
    if (!w || w->isHidden()) continue;
    const float iw = ItemWidth(w);
    // Buttons share one height, while other controls keep their own. Both are limited to 2 less
    // than the bar, which leaves room for its border when they are centred.
    const float ih = dynamic_cast<TombToolButton*>(w) ? bh : std::min(float(w->height()), H - 2);
    w->setGeometry(int(std::lround(x)), int(std::lround((H - ih) / 2)), int(std::lround(iw)), int(std::lround(ih)));
    x += iw + 1;
  }
  // Only a band follows its content; other styles keep the width they were given. The tolerance
  // absorbs float differences and avoids needless resizes.
  const bool widthChanged = FBarStyle == tbbBand && std::fabs(width() - ContentWidth()) > 0.5f;
  if (widthChanged) resize(int(ContentWidth()), height());
  // Released before the host is told, so that a host which resizes the bar in BarChanged gets a
  // real layout pass.
  FArranging = false;
  if (widthChanged)
    if (IombToolBarHost* host = Host()) host->BarChanged(this);
}

bool TombToolBar::event(QEvent* AEvent)
{
  const bool r = QWidget::event(AEvent);
  if (AEvent->type() == QEvent::LayoutRequest) ArrangeContent();
  // The host hears about visibility too, since a hidden bar changes the room its neighbours have.
  if (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent)
    if (IombToolBarHost* host = Host()) host->BarChanged(this);
  return r;
}

void TombToolBar::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  IombToolBarHost* host = Host();
  if (!host) return;
  // Right clicks on a tool button arrive here as well: its handler calls the QWidget base, which
  // ignores the event and so passes it to the parent.
  if (AEvent->button() == Qt::RightButton) {
    host->ContextMenu(AEvent->globalPosition());
  } else if (AEvent->button() == Qt::LeftButton && GripRect().contains(AEvent->position())) {
    FDragPending = true;
    FDownPoint = AEvent->position();
  }
}

void TombToolBar::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  IombToolBarHost* host = Host();
  if (!host) return;
  const QPointF pos = AEvent->position();
  if (FDragging || GripRect().contains(pos)) setCursor(Qt::SizeAllCursor);
  else unsetCursor();
  // A press on the grip becomes a drag only after 4 pixels of travel, so a plain click moves
  // nothing. From (3, 10) to (6, 14) the distance is 5 and the drag begins.
  if (FDragPending && QLineF(pos, FDownPoint).length() >= 4) {
    FDragPending = false;
    FDragging = true;
    setFocus(Qt::MouseFocusReason);
    // Passes the original press point, not the current one, so the host can keep the bar at the
    // same offset under the pointer. Parent coordinates are used because the bar itself moves
    // during the drag.
    host->DragBegin(this, mapToParent(FDownPoint));
  }
  if (FDragging) host->DragMove(this, mapToParent(pos));
}

void TombToolBar::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  FDragPending = false;
  if (!FDragging) return;
  // Cleared before the host is called, so a CancelDrag made from within DragEnd returns early
  // instead of ending the drag twice.
  FDragging = false;
  if (IombToolBarHost* host = Host()) host->DragEnd(this, false);
}

void TombToolBar::keyPressEvent(QKeyEvent* AEvent)
{
  if (AEvent->key() == Qt::Key_Escape && FDragging) {
    CancelDrag();
    AEvent->accept();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

// Ends a drag with DragEnd's second argument true, where a normal release passes false. The
// pending flag is cleared as well, so further moves with the button still down do not start the
// drag again.
void TombToolBar::CancelDrag()
{
  FDragPending = false;
  if (!FDragging) return;
  FDragging = false;
  if (QWidget::mouseGrabber() == this) releaseMouse();
  unsetCursor();
  if (IombToolBarHost* host = Host()) host->DragEnd(this, true);
}

void TombToolBar::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  // The removed child may be in the middle of its destruction, so the layout waits for the event
  // loop. Qt drops the queued call if the bar is gone by then.
  if (AEvent->removed()) QMetaObject::invokeMethod(this, [this] { ArrangeContent(); }, Qt::QueuedConnection);
}

void TombToolBar::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  ArrangeContent();
}

void TombToolBar::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TombToolBarTheme* t = GetToolBarTheme();
  const TombToolBarPalette& c = t->Palette();
  const float W = width(), H = height(), r = t->CornerRadius();
  if (FBarStyle == tbbMenuBar) {
    p.fillRect(rect(), OmbColor(c.Header));
    p.setPen(QPen(OmbColor(c.Border), 1));
    p.drawLine(QPointF(0, H - 0.5), QPointF(W, H - 0.5));
    return;
  }
  QPainterPath band;
  band.addRoundedRect(QRectF(0, 0, W, H), r, r);
  p.fillPath(band, OmbColor(c.Header));
  QPainterPath edge;
  edge.addRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(W - 0.5, H - 0.5)), r, r);
  p.setPen(QPen(OmbColor(c.Border), 1));
  p.drawPath(edge);
  if (!GripVisible()) return;
  // Centres two staggered columns of dots in the grip: a grip width of 8 puts them at x = 2 and x
  // = 5.
  const float u = t->GripWidth() / 2 - 2;
  // A height of 28 gives rows at y = 5, 9, 13, 17 and 21. The cast rounds toward zero, so a height
  // of 8 would still enter the loop once; the break below then stops it.
  for (int k = 0; k <= int((H - 10) / 4); ++k) {
    const float y = 4 * k + 5;
    if (y > H - 6) break;
    p.fillRect(QRectF(u, y, 1.5, 1.5), OmbColor(c.TextMuted));
    p.fillRect(QRectF(u + 3, y + 2, 1.5, 1.5), OmbColor(c.TextMuted));
  }
}
