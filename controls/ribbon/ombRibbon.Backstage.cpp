/*
 * Draws and runs a menu panel that covers its parent: a column of rows on the left and one visible
 * section on the right, plus a clickable tile for use inside such sections. Rows come from the
 * section children, or from a plain text list when there are none. Painting and mouse handling ask
 * the same rectangle functions, so what is drawn is also what is hit. Changes of parent, size,
 * children or active row end in UpdateLayout, which places the sections. Whether the classic or
 * the Mac look applies is looked up from the ribbon each time and not stored.
 */
#include "controls/ribbon/ombRibbon.Backstage.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;

// Requests the bitmap in device pixels and draws it on a rectangle snapped to the same grid, with
// smoothing off, so icon edges stay sharp. A blank name or an empty bitmap draws nothing, and the
// painter state is restored for the caller.
void DrawGlyph(QPainter& APainter, const QWidget* AControl, const QString& AGlyph, const QStringList& ASets,
               double AEdge, const QRectF& ARect, TAlphaColor AAccent, TAlphaColor ABase)
{
  if (AGlyph.trimmed().isEmpty()) return;
  const QImage* img = GlyphBitmapSquare(AGlyph, ASets, GlyphPixelSize(AControl, AEdge), AAccent, ABase);
  if (!img || img->isNull()) return;
  APainter.save();
  APainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  APainter.drawImage(SnapRectToPixels(ARect, ControlDeviceScale(AControl)), *img);
  APainter.restore();
}

// Sets the pen but not the font: the text uses whatever font the painter holds, so callers set
// that first.
void Text(QPainter& APainter, const QRectF& ARect, const QString& AText, TAlphaColor AColor, bool AWrap,
          TOmbTextAlign AAlign, TOmbTextAlign AVAlign)
{
  APainter.setPen(OmbColor(AColor));
  CachedDrawText(&APainter, ARect, AText, AWrap, 1, 0, AAlign, AVAlign);
}

}  // namespace

// The walk starts at the control itself, so a backstage finds itself and a tile finds the one
// around it. Null means the control is not inside a backstage.
TOmbRibbonBackstage* OwningBackstage(const QWidget* AControl)
{
  for (const QWidget* w = AControl; w; w = w->parentWidget())
    if (auto* b = dynamic_cast<const TOmbRibbonBackstage*>(w)) return const_cast<TOmbRibbonBackstage*>(b);
  return nullptr;
}

// Returns a ribbon only if it is in Mac presentation, so the result answers both which ribbon and
// which look. The ribbon that names this backstage as its own wins over the first one in the
// window. If that owner is classic the result is null, even when another ribbon there uses the Mac
// look.
TOmbRibbon* BackstageMacRibbon(const QWidget* AControl)
{
  TOmbRibbonBackstage* b = OwningBackstage(AControl);
  if (!b || !b->parentWidget()) return nullptr;
  TOmbRibbon* first = nullptr;
  TOmbRibbon* own = nullptr;
  for (QWidget* w : b->window()->findChildren<QWidget*>())
    if (auto* r = dynamic_cast<TOmbRibbon*>(w)) {
      if (!first) first = r;
      if (r->Backstage() == b) {
        own = r;
        break;
      }
    }
  TOmbRibbon* r = own ? own : first;
  return r && r->EffectivePresentationMode() == rpmMacToolbar ? r : nullptr;
}

// ---- backstage ----

TOmbRibbonBackstage::TOmbRibbonBackstage(QWidget* AParent) : QWidget(AParent)
{
  // This size counts only without a parent; otherwise FillParent replaces it with the parent's
  // rectangle.
  setGeometry(32, 96, 920, 560);
  setVisible(false);
  // Without tracking, Qt reports moves only while a button is held, and the hover effects would
  // not work.
  setMouseTracking(true);
  // Qt then does not clear the background first. Both paint methods must therefore begin by
  // filling the whole rectangle, as they do.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FillParent();
}

// Finds the ribbon by the same preference as BackstageMacRibbon but in either presentation, since
// the classic look takes its colours from it. A backstage that is its own window has none.
TOmbRibbon* TOmbRibbonBackstage::OwnerRibbon() const
{
  TOmbRibbon* first = nullptr;
  if (QWidget* w = window(); w && w != this)
    for (QWidget* c : w->findChildren<QWidget*>())
      if (auto* r = dynamic_cast<TOmbRibbon*>(c)) {
        if (r->Backstage() == this) return r;
        if (!first) first = r;
      }
  return first;
}

// Accepts out-of-range values and clamps them: with five rows, 9 becomes 4 and -3 becomes 0. The
// layout runs even if the index stays the same.
void TOmbRibbonBackstage::SetActiveIndex(int AValue)
{
  FActiveIndex = AValue;
  ClampActiveIndex();
  UpdateLayout();
}

void TOmbRibbonBackstage::ClampActiveIndex()
{
  const int n = ItemCount();
  // -1 stands for an empty menu. Once a first row exists, -1 is clamped to 0, so that row becomes
  // active by itself.
  FActiveIndex = n == 0 ? -1 : std::clamp(FActiveIndex, 0, n - 1);
}

// These values affect only drawing and row positions, and ItemRect works the positions out anew on
// each call. A repaint is enough; no section has to move.
#define OMB_BS_SETTER(Type, Name)                         \
  void TOmbRibbonBackstage::Set##Name(Type AValue)        \
  {                                                       \
    if (F##Name == AValue) return;                        \
    F##Name = AValue;                                     \
    update();                                             \
  }
OMB_BS_SETTER(TOmbRibbonBackstageBottomButtonMode, BottomButtonMode)
OMB_BS_SETTER(bool, BottomMenuReverseOrder)
OMB_BS_SETTER(bool, BottomButtonSeparator)
OMB_BS_SETTER(bool, BottomButtonVisible)
#undef OMB_BS_SETTER

void TOmbRibbonBackstage::SetBottomMenuItemCount(int AValue)
{
  // 0 turns the bottom block off, because ItemRect asks for at least one bottom row.
  AValue = std::max(0, AValue);
  if (FBottomMenuItemCount == AValue) return;
  FBottomMenuItemCount = AValue;
  update();
}

void TOmbRibbonBackstage::SetItems(const QStringList& AValue)
{
  // The list is kept even while sections exist, but it supplies the rows only when there are none.
  FItems = AValue;
  ClampActiveIndex();
  UpdateLayout();
}

void TOmbRibbonBackstage::SetMenuWidth(float AValue)
{
  // The content area starts where the menu ends, so a new width moves the sections and needs a
  // layout, not just a repaint.
  FMenuWidth = std::max(160.0f, AValue);
  UpdateLayout();
}

int TOmbRibbonBackstage::SectionCount() const
{
  int n = 0;
  for (QObject* c : children()) n += dynamic_cast<TOmbRibbonBackstageSection*>(c) != nullptr;
  return n;
}

// Counts sections only and skips other children, so the index matches the menu row and not the
// position in children(). Out-of-range values, -1 included, give null.
TOmbRibbonBackstageSection* TOmbRibbonBackstage::SectionAt(int AIndex) const
{
  int i = 0;
  for (QObject* c : children())
    if (auto* s = dynamic_cast<TOmbRibbonBackstageSection*>(c))
      if (i++ == AIndex) return s;
  return nullptr;
}

int TOmbRibbonBackstage::ItemCount() const
{
  const int s = SectionCount();
  return s ? s : int(FItems.size());
}

QString TOmbRibbonBackstage::ItemText(int AIndex) const
{
  if (SectionCount() == 0) return AIndex >= 0 && AIndex < FItems.size() ? FItems[AIndex] : QString();
  TOmbRibbonBackstageSection* s = SectionAt(AIndex);
  if (!s) return {};
  // A section without a caption is numbered from one: index 2 reads "Seite 3".
  return s->Caption().isEmpty() ? QString::asprintf("Seite %d", AIndex + 1) : s->Caption();
}

QString TOmbRibbonBackstage::ItemGlyph(int AIndex) const
{
  // Rows from the plain list have no icon: without sections SectionAt returns null and the name
  // stays empty.
  TOmbRibbonBackstageSection* s = SectionAt(AIndex);
  return s ? s->Glyph() : QString();
}

bool TOmbRibbonBackstage::MacStyleActive() const { return BackstageMacRibbon(this) != nullptr; }

// Height to keep free at the top when the Mac window draws its native title controls, otherwise 0.
// The back button, the top rows and the content all move down by it.
float TOmbRibbonBackstage::MacTitleInset() const
{
  TOmbRibbon* r = BackstageMacRibbon(this);
  return r && r->MacWindow() && r->MacWindow()->NativeChromeActive() ? r->CaptionHeight() : 0;
}

QRectF TOmbRibbonBackstage::ContentRect() const
{
  return QRectF(QPointF(FMenuWidth, MacTitleInset()), QPointF(width(), height()));
}

QRectF TOmbRibbonBackstage::BackButtonRect() const
{
  if (MacStyleActive()) {
    const float inset = MacTitleInset();
    return QRectF(QPointF(10, inset + 10), QPointF(40, inset + 40));
  }
  // The strip ends at 88, exactly where the first classic row begins in ItemRect; change the two
  // together.
  return QRectF(QPointF(0, 34), QPointF(FMenuWidth, 88));
}

QRectF TOmbRibbonBackstage::BottomButtonRect() const
{
  // Gives the place even when the button is not shown, so mouse code must ask BottomButtonShown
  // first.
  return QRectF(QPointF(0, height() - 48), QPointF(FMenuWidth, height()));
}

bool TOmbRibbonBackstage::BottomButtonShown() const { return FBottomButtonVisible && !MacStyleActive(); }

QString TOmbRibbonBackstage::BottomButtonCaption() const
{
  return OmbTr(FBottomButtonMode == bbmExit ? QStringLiteral("Beenden") : QStringLiteral("Schließen"));  // fvtr
}

// Top rows run down from a fixed start; the last FBottomMenuItemCount rows are stacked up from the
// lower edge. If there are fewer rows than that count, all of them stay at the top. Example,
// classic, height 560, five rows, two at the bottom, no gap: index 3 has k = 2 and spans 416 to
// 464, index 4 has k = 1 and spans 464 to 512, where the bottom button begins.
QRectF TOmbRibbonBackstage::ItemRect(int AIndex) const
{
  const int n = ItemCount(), b = FBottomMenuItemCount;
  const float mw = FMenuWidth, h = height();
  const bool mac = MacStyleActive();
  const float inset = mac ? MacTitleInset() : 0;
  const bool bottom = b >= 1 && n >= b && AIndex >= n - b;
  if (!bottom) {
    if (mac) return QRectF(QPointF(10, inset + 52 + 32 * AIndex), QPointF(mw - 10, inset + 52 + 32 * AIndex + 30));
    return QRectF(QPointF(0, 88 + 48 * AIndex), QPointF(mw, 136 + 48 * AIndex));
  }
  // Mirrors the index within the bottom block. With n = 5 and b = 2, 3 becomes 4 and 4 becomes 3,
  // so the two rows swap places.
  const int i = FBottomMenuReverseOrder ? 2 * n - b - AIndex - 1 : AIndex;
  const int k = n - i;
  if (mac) return QRectF(QPointF(10, h - 10 - 32 * k), QPointF(mw - 10, h - 10 - 32 * k + 30));
  // Makes room for the separator line, which PaintClassic draws at h - 60, the middle of the gap
  // from h - 72 to h - 48.
  const float gap = FBottomButtonVisible && FBottomButtonSeparator ? 24 : 0;
  return QRectF(QPointF(0, h - 48 - gap - 48 * k), QPointF(mw, h - 48 - gap - 48 * (k - 1)));
}

void TOmbRibbonBackstage::UpdateLayout()
{
  // Moving or showing a section can raise events that lead back here; the counter ends such a
  // nested call at once.
  if (FUpdatingLayout > 0) return;
  ++FUpdatingLayout;
  const QRect content = ContentRect().toRect();
  const int n = SectionCount();
  for (int i = 0; i < n; ++i) {
    TOmbRibbonBackstageSection* s = SectionAt(i);
    s->setGeometry(content);
    // isHidden() asks for the backstage's own flag, not whether it is on screen. Sections thus get
    // the right state even while the window itself has not been shown yet.
    s->setVisible(!isHidden() && i == FActiveIndex);
    s->setAttribute(Qt::WA_TransparentForMouseEvents, i != FActiveIndex);
  }
  update();
  --FUpdatingLayout;
}

// Moves the resize filter from the old parent to the new one and takes over its size. With an
// unchanged parent it does nothing, so repeated calls do not disturb the geometry.
void TOmbRibbonBackstage::FillParent()
{
  QWidget* p = parentWidget();
  if (p == FWatchedParent) return;
  if (FWatchedParent) FWatchedParent->removeEventFilter(this);
  FWatchedParent = p;
  if (p) {
    p->installEventFilter(this);
    setGeometry(p->rect());
  }
}

bool TOmbRibbonBackstage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // Fills its parent like a Contents-aligned control.
  if (AWatched == FWatchedParent && AEvent->type() == QEvent::Resize) setGeometry(FWatchedParent->rect());
  // The event is only observed; passing it on lets the parent handle its own resize as usual.
  return QWidget::eventFilter(AWatched, AEvent);
}

bool TOmbRibbonBackstage::event(QEvent* AEvent)
{
  // The base class goes first, so the new parent or visibility is already in force when the layout
  // reads it.
  const bool r = QWidget::event(AEvent);
  switch (AEvent->type()) {
    case QEvent::ParentChange: FillParent(); UpdateLayout(); break;
    case QEvent::LayoutRequest:
    case QEvent::ShowToParent:
    // Showing counts the sections again. Qt can announce a child while its base constructor still
    // runs, when dynamic_cast does not yet see a section, so the pass from childEvent may have
    // missed it.
    case QEvent::HideToParent: ClampActiveIndex(); UpdateLayout(); break;
    default: break;
  }
  return r;
}

void TOmbRibbonBackstage::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (AEvent->added() || AEvent->removed()) {
    // Clamping comes before the layout, because a removed section can leave the index past the end
    // and then no section would be shown.
    ClampActiveIndex();
    UpdateLayout();
  }
}

void TOmbRibbonBackstage::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateLayout();
}

void TOmbRibbonBackstage::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  const QPointF p = AEvent->position();
  const bool back = BackButtonRect().contains(p);
  const bool bottom = BottomButtonShown() && BottomButtonRect().contains(p);
  int hot = -1;
  for (int i = 0, n = ItemCount(); i < n && hot < 0; ++i)
    if (ItemRect(i).contains(p)) hot = i;
  // Moves arrive in quick succession; repainting only when one of the three hover states changes
  // avoids needless work.
  if (back == FBackButtonHot && bottom == FBottomButtonHot && hot == FHotIndex) return;
  FBackButtonHot = back;
  FBottomButtonHot = bottom;
  FHotIndex = hot;
  update();
}

void TOmbRibbonBackstage::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  if (!FBackButtonHot && !FBottomButtonHot && FHotIndex < 0) return;
  FBackButtonHot = FBottomButtonHot = false;
  FHotIndex = -1;
  update();
}

// The areas are tested in a fixed order, back button, bottom button, rows, and the first hit ends
// the search. If a low window makes a row overlap the bottom button, the button wins.
void TOmbRibbonBackstage::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  const QPointF p = AEvent->position();
  if (BackButtonRect().contains(p)) {
    // Only hides the panel; the active index is kept, so the same section appears when it opens
    // again.
    setVisible(false);
    return;
  }
  if (BottomButtonShown() && BottomButtonRect().contains(p)) {
    // Exit closes the window the normal way, so its close query still runs.
    if (FBottomButtonMode == bbmExit) {
      if (QWidget* w = window(); w && w != this) w->close();
    } else {
      setVisible(false);
    }
    return;
  }
  for (int i = 0, n = ItemCount(); i < n; ++i)
    if (ItemRect(i).contains(p)) {
      SetActiveIndex(i);
      // The handler runs last, when the new section is already in place, and no member is used
      // after it returns.
      if (OnItemClick) OnItemClick(this, i, ItemText(i));
      return;
    }
}

void TOmbRibbonBackstage::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The look is decided again for each paint, so a change of presentation shows up with the next
  // repaint.
  if (TOmbRibbon* r = BackstageMacRibbon(this)) PaintMacStyle(p, r);
  else PaintClassic(p);
}

void TOmbRibbonBackstage::PaintClassic(QPainter& P)
{
  TOmbRibbon* r = OwnerRibbon();
  const float mw = FMenuWidth, h = height();
  // The fixed colours after the colons apply when the window holds no ribbon.
  P.fillRect(rect(), OmbColor(r ? r->SurfaceColor() : 0xFFF4F6F9));
  P.fillRect(QRectF(0, 0, mw, h), OmbColor(r ? r->ButtonAccentColor() : 0xFF2D4B73));

  const QRectF back = BackButtonRect();
  // The high byte is the alpha value: white at 0x14 or 0x32 lightens the accent colour below it,
  // whatever that is.
  P.fillRect(back, OmbColor(FBackButtonHot ? 0x32FFFFFF : 0x14FFFFFF));
  P.setPen(QPen(OmbColor(kWhite), FBackButtonHot ? 1.8 : 1.5));
  P.setBrush(Qt::NoBrush);
  float cy = back.center().y();
  P.drawEllipse(QRectF(QPointF(23, cy - 10), QPointF(43, cy + 10)));
  P.drawLine(QPointF(38, cy), QPointF(28, cy));
  P.drawLine(QPointF(28, cy), QPointF(33, cy - 5));
  P.drawLine(QPointF(28, cy), QPointF(33, cy + 5));

  if (FBottomButtonVisible && FBottomButtonSeparator)
    P.fillRect(QRectF(QPointF(14, h - 60), QPointF(mw - 14, h - 59)), OmbColor(0x3CFFFFFF));
  if (FBottomButtonVisible) {
    const QRectF b = BottomButtonRect();
    P.fillRect(b, OmbColor(FBottomButtonHot ? 0x32FFFFFF : 0x14FFFFFF));
    P.setPen(QPen(OmbColor(kWhite), FBottomButtonHot ? 1.8 : 1.5));
    const float l = b.left();
    cy = b.center().y();
    if (FBottomButtonMode == bbmExit) {
      P.drawEllipse(QRectF(QPointF(l + 22, cy - 8), QPointF(l + 38, cy + 8)));
      P.drawLine(QPointF(l + 30, cy - 12), QPointF(l + 30, cy - 2));
    } else {
      P.drawLine(QPointF(l + 11, cy - 7), QPointF(l + 25, cy + 7));
      P.drawLine(QPointF(l + 25, cy - 7), QPointF(l + 11, cy + 7));
    }
    Text(P, QRectF(QPointF(l + 48, b.top()), QPointF(b.right() - 8, b.bottom())), BottomButtonCaption(), kWhite,
         false, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  }

  for (int i = 0, n = ItemCount(); i < n; ++i) {
    const QRectF row = ItemRect(i);
    cy = row.center().y();
    // Active wins over hover for the fill, but the narrow bar below is drawn for any hovered row,
    // so an active row still reacts to the mouse.
    if (i == FActiveIndex) P.fillRect(row, OmbColor(0x38000000));
    else if (i == FHotIndex) P.fillRect(row, OmbColor(0x30FFFFFF));
    if (i == FHotIndex) P.fillRect(QRectF(row.left(), row.top(), 3, row.height()), OmbColor(0xAAFFFFFF));
    if (i == FActiveIndex) {
      P.setPen(QPen(OmbColor(kWhite), 1));
      P.setBrush(Qt::NoBrush);
      P.drawRect(row.adjusted(1, 1, -1, -1));
    }
    DrawGlyph(P, this, ItemGlyph(i), {QStringLiteral("RibbonIconsWhite"), QStringLiteral("RibbonIconsColor")}, 18,
              QRectF(QPointF(row.left() + 17, cy - 9), QPointF(row.left() + 35, cy + 9)), kWhite, 0);
    Text(P, QRectF(QPointF(row.left() + 42, row.top()), QPointF(row.right() - 8, row.bottom())), ItemText(i), kWhite,
         false, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  }
  // Replaces the surface colour to the right of the menu. Sections are child widgets and paint on
  // top of this.
  P.fillRect(ContentRect(), OmbColor(0xFFF3F3F3));
}

void TOmbRibbonBackstage::PaintMacStyle(QPainter& P, TOmbRibbon* ARibbon)
{
  const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(ARibbon->MacTheme());
  const bool dark = OmbRibbonResolveMacTheme(ARibbon->MacTheme()) == rmtDark;
  const float mw = FMenuWidth, w = width(), h = height(), inset = MacTitleInset();
  // The two fills cover the whole area first, as the opaque attribute demands; the rest is drawn
  // over them.
  P.fillRect(rect(), OmbColor(dark ? 0xFF1E1E1F : 0xFFFFFFFF));
  P.fillRect(QRectF(0, 0, mw, h), OmbColor(dark ? 0xFF2B2B2E : 0xFFE9E9EC));
  P.setPen(QPen(OmbColor(pal.Border), 1));
  // Half a pixel inwards puts the one-pixel pen on the centre of a pixel column; on a whole number
  // antialiasing would smear it over two.
  P.drawLine(QPointF(mw - 0.5, inset), QPointF(mw - 0.5, h));
  if (inset > 0) {
    // Drawn after the menu column because the title strip runs across the full width and must
    // cover the column's top.
    P.fillRect(QRectF(0, 0, w, inset), OmbColor(pal.Surface));
    P.drawLine(QPointF(0, inset - 0.5), QPointF(w, inset - 0.5));
  }
  const QRectF back = BackButtonRect();
  if (FBackButtonHot) {
    QPainterPath c;
    // A radius of 15 turns the 30 by 30 button area into a circle.
    c.addRoundedRect(back, 15, 15);
    P.fillPath(c, OmbColor(pal.HoverFill));
  }
  const float l = back.left(), cy = back.center().y();
  P.setPen(QPen(OmbColor(pal.Text), 1.6));
  P.drawLine(QPointF(l + 18, cy - 6), QPointF(l + 12, cy));
  P.drawLine(QPointF(l + 12, cy), QPointF(l + 18, cy + 6));

  QFont f = P.font();
  // A fixed pixel size keeps the text in proportion to the 30 pixel rows, whatever font the widget
  // inherits.
  f.setPixelSize(13);
  f.setBold(false);
  f.setItalic(false);
  P.setFont(f);
  for (int i = 0, n = ItemCount(); i < n; ++i) {
    const QRectF row = ItemRect(i);
    const float ry = row.center().y();
    const bool active = i == FActiveIndex;
    if (active || i == FHotIndex) {
      QPainterPath path;
      path.addRoundedRect(row, 6, 6);
      P.fillPath(path, OmbColor(active ? pal.Accent : pal.HoverFill));
    }
    const QRectF icon(QPointF(row.left() + 10, ry - 8), QPointF(row.left() + 26, ry + 8));
    // The active row is filled with the accent colour, so its icon is drawn in white; an
    // accent-coloured one would vanish.
    if (active)
      DrawGlyph(P, this, ItemGlyph(i), {QStringLiteral("RibbonIconsWhite"), QStringLiteral("RibbonIconsColor")}, 16,
                icon, kWhite, 0);
    else
      DrawGlyph(P, this, ItemGlyph(i), {QStringLiteral("RibbonIconsColor"), QStringLiteral("RibbonIconsWhite")}, 16,
                icon, pal.Accent, pal.Text);
    Text(P, QRectF(QPointF(row.left() + 34, row.top()), QPointF(row.right() - 6, row.bottom())), ItemText(i),
         active ? kWhite : pal.Text, false, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  }
}

// ---- action tile ----

TOmbRibbonBackstageAction::TOmbRibbonBackstageAction(QWidget* AParent) : QWidget(AParent)
{
  setGeometry(0, 0, 650, 86);
  setCursor(Qt::PointingHandCursor);
}

// Setters that only repaint. TextColor affects the classic look alone; the Mac look takes its text
// colours from the palette.
#define OMB_BA_SETTER(Type, Name)                                 \
  void TOmbRibbonBackstageAction::Set##Name(Type AValue)          \
  {                                                               \
    if (F##Name == AValue) return;                                \
    F##Name = AValue;                                             \
    update();                                                     \
  }
OMB_BA_SETTER(const QString&, Caption)
OMB_BA_SETTER(const QString&, Description)
OMB_BA_SETTER(const QString&, Glyph)
OMB_BA_SETTER(const QString&, Heading)
OMB_BA_SETTER(TAlphaColor, TextColor)
#undef OMB_BA_SETTER

void TOmbRibbonBackstageAction::SetTileWidth(float AValue)
{
  if (FTileWidth == AValue) return;
  // Keeps at least 80 pixels, since both looks inset the caption by 8 on each side.
  FTileWidth = std::max(80.0f, AValue);
  update();
}

QRectF TOmbRibbonBackstageAction::TileRect() const
{
  // In a narrow control the tile shrinks to the control's width, so it is never drawn past the
  // right edge.
  return QRectF(0, 0, std::min(FTileWidth, float(width())), height());
}

void TOmbRibbonBackstageAction::mousePressEvent(QMouseEvent* AEvent)
{
  QWidget::mousePressEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton && isEnabled()) {
    FMouseDown = true;
    update();
  }
}

void TOmbRibbonBackstageAction::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  // A click needs press and release in this control. The whole rectangle counts, heading and
  // description included, not just the tile.
  const bool click = FMouseDown && rect().contains(AEvent->position().toPoint());
  FMouseDown = false;
  update();
  // The pressed state is already cleared when the handler runs, and nothing of this object is used
  // afterwards.
  if (click && OnClick) OnClick(this);
}

void TOmbRibbonBackstageAction::enterEvent(QEnterEvent* AEvent)
{
  QWidget::enterEvent(AEvent);
  FHot = true;
  update();
}

void TOmbRibbonBackstageAction::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  FHot = false;
  // Forgets the press, so a later release without a new press does not count as a click.
  FMouseDown = false;
  update();
}

void TOmbRibbonBackstageAction::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  QRectF tile = TileRect();
  QFont f = P.font();
  // The Mac look is drawn completely in this block and returns; the code after it is the classic
  // look.
  if (TOmbRibbon* r = BackstageMacRibbon(this)) {
    const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(r->MacTheme());
    tile.adjust(0.5, 0.5, -0.5, -0.5);
    // Disabled comes before pressed and pressed before hover, so a disabled tile never lights up
    // under the mouse.
    const TAlphaColor fill = !enabled ? pal.Surface : FMouseDown ? pal.PressedFill : FHot ? pal.HoverFill : pal.Surface;
    QPainterPath path;
    path.addRoundedRect(tile, 10, 10);
    P.fillPath(path, OmbColor(fill));
    P.setPen(QPen(OmbColor(pal.Border), 1));
    P.drawPath(path);
    const float l = tile.left(), t = tile.top(), w = tile.width();
    DrawGlyph(P, this, FGlyph, {QStringLiteral("RibbonIconsColor"), QStringLiteral("RibbonIconsWhite")}, 28,
              QRectF(QPointF(l + (w - 28) / 2, t + 14), QPointF(l + (w + 28) / 2, t + 42)), pal.Accent, pal.Text);
    const float x0 = tile.right() + 18;
    f.setPixelSize(11);
    f.setBold(false);
    P.setFont(f);
    Text(P, QRectF(QPointF(l + 8, t + 46), QPointF(tile.right() - 8, tile.bottom() - 6)), FCaption,
         enabled ? pal.Text : pal.MutedText, true, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
    f.setPixelSize(15);
    f.setBold(true);
    // The painter keeps its own copy of the font, so each change to f takes effect only with
    // another setFont.
    P.setFont(f);
    Text(P, QRectF(QPointF(x0, 4), QPointF(width(), 30)), FHeading, enabled ? pal.Text : pal.MutedText, false,
         TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
    f.setPixelSize(12);
    f.setBold(false);
    P.setFont(f);
    Text(P, QRectF(QPointF(x0, 32), QPointF(width(), height())), FDescription, pal.MutedText, true, TOmbTextAlign::taLeading,
         TOmbTextAlign::taLeading);
    return;
  }
  const TAlphaColor fill = !enabled ? 0xFFF0F0F0 : FMouseDown ? 0xFFD4E8F6 : FHot ? 0xFFE5F1FB : 0xFFFFFFFF;
  P.setPen(QPen(OmbColor(0xFF8F8F8F), 1));
  P.setBrush(OmbColor(fill));
  P.drawRect(tile);
  const float l = tile.left(), t = tile.top(), w = tile.width();
  const QRectF icon(QPointF(l + (w - 34) / 2, t + 11), QPointF(l + (w + 34) / 2, t + 45));
  // The icon edge in device pixels, so the bitmap fits the snapped 34 pixel square without visible
  // scaling.
  const int edge = GlyphPixelSize(this, 34);
  if (const QImage* img = GlyphBitmap(FGlyph, {QStringLiteral("RibbonLargeIconsColor"), QStringLiteral("RibbonIconsColor"),
                                               QStringLiteral("RibbonLargeIconsWhite")},
                                      edge, edge, 0xFF2A6FD6, 0xFF4B5966);
      img && !img->isNull() && !FGlyph.trimmed().isEmpty())
    P.drawImage(SnapRectToPixels(icon, ControlDeviceScale(this)), *img);
  const float x0 = tile.right() + 18;
  f.setFamily(QStringLiteral("Ombrel Sans"));
  f.setPixelSize(11);
  f.setBold(false);
  P.setFont(f);
  Text(P, QRectF(QPointF(l + 8, t + 47), QPointF(tile.right() - 8, tile.bottom() - 5)), FCaption,
       enabled ? 0xFF202020 : 0xFF8A8A8A, true, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
  // Family and weight carry over from the caption; only the size changes for the heading and again
  // for the description.
  f.setPixelSize(18);
  P.setFont(f);
  Text(P, QRectF(QPointF(x0, 2), QPointF(width(), 31)), FHeading, enabled ? FTextColor : 0xFF8A8A8A, false,
       TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  f.setPixelSize(11);
  P.setFont(f);
  Text(P, QRectF(QPointF(x0, 32), QPointF(width(), height())), FDescription, enabled ? FTextColor : 0xFF8A8A8A,
       true, TOmbTextAlign::taLeading, TOmbTextAlign::taLeading);
}
