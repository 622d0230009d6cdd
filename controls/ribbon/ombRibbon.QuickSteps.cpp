/*
 * Shows a list of named steps as a small grid with an arrow strip at its right, and builds the
 * menus behind that arrow. A change to a step climbs to its collection, which calls back into the
 * group; the group then drops its menus, repaints and has the page laid out again. The menus are
 * rebuilt from the list when the arrow or the compact command next needs them. Painting and hit
 * testing take their rectangles from the same geometry methods, so a change to the metrics reaches
 * both.
 */
#include "controls/ribbon/ombRibbon.QuickSteps.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.DialogTemplate.h"
#include "controls/ribbon/ombRibbon.Page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinItemWidth = 38;

TOmbRibbon* RibbonAbove(const QWidget* AControl)
{
  for (QWidget* w = AControl->parentWidget(); w; w = w->parentWidget())
    if (auto* r = dynamic_cast<TOmbRibbon*>(w)) return r;
  return nullptr;
}

void FillRounded(QPainter& P, const QRectF& R, TAlphaColor AColor)
{
  QPainterPath path;
  path.addRoundedRect(R, 2, 2);
  P.fillPath(path, OmbColor(AColor));
}

// Builds a throwaway button of the kind the menu will hold and asks for its preferred width, so
// the paddings that TOmbRibbonMenuButton overrides are counted without repeating them here.
float MeasureMenuItemWidth(const QString& ACaption, const QString& AGlyph, bool AMenuButton)
{
  std::unique_ptr<TOmbRibbonButton> b = AMenuButton ? std::make_unique<TOmbRibbonMenuButton>() : std::make_unique<TOmbRibbonButton>();
  b->SetCaption(ACaption);
  b->SetGlyph(AGlyph);
  return b->PreferredWidth();
}
}  // namespace

QStringList OmbQuickStepTemplates()
{
  return {QStringLiteral("Benutzerdefiniert"), QStringLiteral("Mit Verschieben"), QStringLiteral("Mit Antworten und Löschen")};
}

// ---- steps ----

void TOmbRibbonQuickStepItem::Changed()
{
  // A step created without a collection changes silently.
  if (FCollection) FCollection->Changed();
}

void TOmbRibbonQuickStepItem::Assign(const TOmbRibbonQuickStepItem& ASource)
{
  // Writes the fields directly, because each setter would report a change of its own. FCollection
  // is not copied: the step stays in the collection it belongs to.
  FCaption = ASource.FCaption;
  FDescription = ASource.FDescription;
  FGlyph = ASource.FGlyph;
  FPrimaryAction = ASource.FPrimaryAction;
  FQuickInfo = ASource.FQuickInfo;
  FSecondaryAction = ASource.FSecondaryAction;
  FShortcutText = ASource.FShortcutText;
  Changed();
}

TOmbRibbonQuickStepItem* TOmbRibbonQuickStepItems::Add()
{
  // Steps are held by unique_ptr, so a pointer handed out earlier stays valid when the vector
  // grows. It dies when Delete, Clear or the collection's Assign removes the step.
  FItems.push_back(std::make_unique<TOmbRibbonQuickStepItem>(this));
  Changed();
  return FItems.back().get();
}

void TOmbRibbonQuickStepItems::Delete(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TOmbRibbonQuickStepItems::Clear()
{
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TOmbRibbonQuickStepItems::Assign(const TOmbRibbonQuickStepItems& ASource)
{
  // Without this test, assigning a collection to itself would empty the source before it is
  // copied.
  if (&ASource == this) return;
  // Each copied step reports a change of its own; while the update count is above zero these only
  // set FPending.
  BeginUpdate();
  FItems.clear();
  for (const auto& item : ASource.FItems) {
    FItems.push_back(std::make_unique<TOmbRibbonQuickStepItem>(this));
    FItems.back()->Assign(*item);
  }
  // Set by hand because an empty source copies no step and so reports nothing, although the old
  // steps are gone. Inside an outer BeginUpdate the notification waits for the outer EndUpdate.
  FPending = true;
  EndUpdate();
}

void TOmbRibbonQuickStepItems::EndUpdate()
{
  // Nested updates notify once, at the outermost end, and only if something changed. A surplus
  // EndUpdate finds the count at 0 and does nothing. FPending is cleared before the callback, so
  // changes made in there are recorded afresh.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) {
    FPending = false;
    if (FOnChange) FOnChange();
  }
}

void TOmbRibbonQuickStepItems::Changed()
{
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  if (FOnChange) FOnChange();
}

// ---- group ----

TOmbRibbonQuickStepsGroup::TOmbRibbonQuickStepsGroup(QWidget* AParent)
    : TOmbRibbonGroup(AParent), FItems([this] { QuickStepsChanged(); })
{
  // Without tracking, Qt sends move events only while a button is held, and the hover highlight
  // would not follow the mouse.
  setMouseTracking(true);
  SetOptionButtonVisible(true);
  resize(int(std::ceil(PreferredWidth())), height());
  if (auto* page = dynamic_cast<TOmbRibbonPage*>(parentWidget())) page->UpdateLayout();
}

// The menus are children of the group's parent or of a window, not of the group, so Qt would not
// delete them along with it.
TOmbRibbonQuickStepsGroup::~TOmbRibbonQuickStepsGroup() { FreeMenus(); }

void TOmbRibbonQuickStepsGroup::FreeMenus()
{
  // The QPointers turn null when a menu is destroyed, here or together with its parent, so this
  // can run repeatedly and before any menu was built.
  delete FNewPopupMenu.data();
  delete FPopupMenu.data();
}

void TOmbRibbonQuickStepsGroup::SetManageQuickStepsCaption(const QString& AValue)
{
  if (FManageQuickStepsCaption == AValue) return;
  FManageQuickStepsCaption = AValue;
  QuickStepsChanged();
}

void TOmbRibbonQuickStepsGroup::SetNewQuickStepCaption(const QString& AValue)
{
  if (FNewQuickStepCaption == AValue) return;
  FNewQuickStepCaption = AValue;
  QuickStepsChanged();
}

void TOmbRibbonQuickStepsGroup::SetPopupWidth(float AValue)
{
  // Zero or less means automatic width, and other values are at least 140: -5 is stored as 0, 100
  // as 140 and 200 as 200.
  const float v = AValue <= 0 ? 0 : std::max(AValue, 140.0f);
  if (std::fabs(v - FPopupWidth) < 0.01f) return;
  FPopupWidth = v;
  QuickStepsChanged();
}

void TOmbRibbonQuickStepsGroup::QuickStepsChanged()
{
  // The menu buttons hold copies of captions and glyphs, which are out of date after a change. The
  // next EnsureQuickStepMenus builds them anew.
  FreeMenus();
  update();
  if (auto* page = dynamic_cast<TOmbRibbonPage*>(parentWidget())) page->UpdateLayout();
  else if (parentWidget()) parentWidget()->update();
}

QString TOmbRibbonQuickStepsGroup::CompactCommandCaption() const
{
  return Caption().isEmpty() ? QStringLiteral("Quick Steps") : Caption();
}

void TOmbRibbonQuickStepsGroup::ExecuteCompactCommand(QWidget* AOpener)
{
  if (!AOpener) return;
  EnsureQuickStepMenus();
  // Still null when the group has no parent to put the menus on.
  if (!FPopupMenu) return;
  // The menu opens on the opener's window, with its left edge at the opener's and its top 2 pixels
  // below it; mapTo gives that point in the window's coordinates.
  QWidget* host = AOpener->window() != AOpener ? AOpener->window() : AOpener;
  const QPointF p = AOpener->mapTo(host, QPointF(0, AOpener->height() + 2));
  FPopupMenu->OpenFromControl(AOpener, float(p.x()), float(p.y()));
}

// ---- metrics ----

float TOmbRibbonQuickStepsGroup::QuickStepItemWidth(int AIndex) const
{
  if (AIndex < 0 || AIndex >= ShownCount()) return kMinItemWidth;
  const TOmbRibbonQuickStepItem* item = FItems.Item(AIndex);
  // A glyph takes 18 pixels, the same offset paintEvent gives the text. A text of 50.3 with a
  // glyph gives 76.3, rounded up to 77; a text of 20 without one gives 28, raised to 38.
  float w = MeasureWidthCached(item->Caption(), 0, 0, 0, 0) + 8;
  if (!item->Glyph().isEmpty()) w += 18;
  return std::max(std::ceil(w), kMinItemWidth);
}

float TOmbRibbonQuickStepsGroup::QuickStepColumnWidth(int AColumn) const
{
  // Steps fill the columns from top to bottom: 0 to 2 are column 0 and 3 to 5 are column 1. A
  // column without steps keeps the minimum width.
  float w = kMinItemWidth;
  for (int i = 0; i < ShownCount(); ++i)
    if (i / 3 == AColumn) w = std::max(w, QuickStepItemWidth(i));
  return w;
}

QRectF TOmbRibbonQuickStepsGroup::QuickStepItemRect(int AIndex) const
{
  const QRectF c = ContentRect();
  const int row = AIndex % 3, column = AIndex / 3;
  // Always a third of the height, however many steps there are. A content height of 72 gives rows
  // of 22; step 4 is row 1 of column 1, starting 22 below the top and 4 pixels right of column 0.
  const double rowHeight = (c.height() - 6) / 3;
  const double left = column == 0 ? c.left() : c.left() + QuickStepColumnWidth(0) + 4;
  return QRectF(QPointF(left, c.top() + row * rowHeight), QPointF(left + QuickStepColumnWidth(column), c.top() + (row + 1) * rowHeight));
}

QRectF TOmbRibbonQuickStepsGroup::QuickStepArrowRect() const
{
  const QRectF c = ContentRect();
  return QRectF(QPointF(c.right() - 20, c.top() + 2), QPointF(c.right(), c.bottom() - 2));
}

float TOmbRibbonQuickStepsGroup::PreferredWidth() const
{
  float w = QuickStepColumnWidth(0);
  if (ColumnCount() == 2) w += 4 + QuickStepColumnWidth(1);
  // The final 20 is the strip of QuickStepArrowRect, with a gap of 4 before it. A group without
  // steps gets 38 + 8 + 4 + 20 = 70, or 67 when compact.
  return std::ceil(w + (Compact() ? 5 : 8) + 4 + 20);
}

// ---- menus ----

float TOmbRibbonQuickStepsGroup::QuickStepMenuWidth() const
{
  // Measures every step, not just the six shown in the group, since the menu lists them all.
  float c = std::max(MeasureMenuItemWidth(FNewQuickStepCaption, {}, true), MeasureMenuItemWidth(FManageQuickStepsCaption, {}, false));
  for (int i = 0; i < FItems.Count(); ++i)
    c = std::max(c, MeasureMenuItemWidth(FItems.Item(i)->Caption(), FItems.Item(i)->Glyph(), false));
  float w = std::max(c + 12, 140.0f);
  // The set width can only widen the menu: with a widest item of 150 the menu needs 162, so a
  // setting of 140 changes nothing and 200 gives 200.
  if (FPopupWidth > 0) w = std::max(w, FPopupWidth);
  return std::ceil(w);
}

float TOmbRibbonQuickStepsGroup::NewQuickStepMenuWidth() const
{
  float widest = 0;
  for (const QString& t : OmbQuickStepTemplates()) widest = std::max(widest, MeasureMenuItemWidth(t, {}, false));
  float c = std::max(120.0f, widest + 12);
  if (FPopupWidth > 0) c = std::max(c, std::max(120.0f, FPopupWidth - 8));
  return std::ceil(c);
}

void TOmbRibbonQuickStepsGroup::EnsureQuickStepMenus()
{
  // The group's parent holds the menus while they are closed. SetOwner names the group as owner of
  // both, which is what makes them related menus.
  QWidget* host = parentWidget();
  if (!host) return;
  const float menuWidth = QuickStepMenuWidth(), newWidth = NewQuickStepMenuWidth();
  if (!FPopupMenu) {
    FPopupMenu = new TOmbRibbonPopupMenu(host);
    FPopupMenu->SetOwner(this);
    FPopupMenu->resize(int(menuWidth), FPopupMenu->height());
    for (int i = 0; i < FItems.Count(); ++i) {
      auto* b = new TOmbRibbonButton(FPopupMenu);
      b->SetCaption(FItems.Item(i)->Caption());
      b->SetGlyph(FItems.Item(i)->Glyph());
      // Records which step the entry stands for, as an index into FItems; any change to the list
      // drops the menu, so the index cannot go stale.
      b->setProperty("Tag", i);
    }
    auto* newButton = new TOmbRibbonMenuButton(FPopupMenu);
    newButton->SetCaption(FNewQuickStepCaption);
    newButton->SetDropDownWidth(newWidth);
    FNewPopupMenu = new TOmbRibbonPopupMenu(host);
    FNewPopupMenu->SetOwner(this);
    FNewPopupMenu->resize(int(newWidth), FNewPopupMenu->height());
    for (const QString& t : OmbQuickStepTemplates()) (new TOmbRibbonButton(FNewPopupMenu))->SetCaption(t);
    newButton->SetDropDownControl(FNewPopupMenu);
    auto* manage = new TOmbRibbonButton(FPopupMenu);
    manage->SetCaption(FManageQuickStepsCaption);
    manage->OnClick = [this](TOmbRibbonButton*) { ManageQuickSteps(); };
  }
  // A menu that is open stays where it was opened (on the window); a closed one goes back.
  for (TOmbRibbonPopupMenu* m : {FPopupMenu.data(), FNewPopupMenu.data()})
    if (m && m->isHidden() && m->parentWidget() != host) m->setParent(host);
  // Both widths are measured on each call, so menus that already exist are resized too, and the
  // new-step button is told the width of its drop-down.
  FPopupMenu->resize(int(menuWidth), FPopupMenu->height());
  if (FNewPopupMenu) FNewPopupMenu->resize(int(newWidth), FNewPopupMenu->height());
  for (QObject* c : FPopupMenu->children())
    if (auto* mb = dynamic_cast<TOmbRibbonMenuButton*>(c)) mb->SetDropDownWidth(newWidth);
}

void TOmbRibbonQuickStepsGroup::ManageQuickSteps()
{
  if (FNewPopupMenu) FNewPopupMenu->CloseMenu(false);
  if (FPopupMenu) FPopupMenu->CloseMenu(false);
  // Without an options dialog the entry just closes the menus.
  if (OptionsDialog()) OptionsDialog()->Execute(this);
}

// ---- mouse ----

void TOmbRibbonQuickStepsGroup::HitTest(const QPointF& APoint, bool& AArrow, int& AIndex) const
{
  // The arrow strip is tested first and excludes the steps, so at most one of the two results is
  // set; -1 means no step.
  AArrow = QuickStepArrowRect().contains(APoint);
  AIndex = -1;
  if (AArrow) return;
  for (int i = 0; i < ShownCount(); ++i)
    if (QuickStepItemRect(i).contains(APoint)) {
      AIndex = i;
      return;
    }
}

void TOmbRibbonQuickStepsGroup::mousePressEvent(QMouseEvent* AEvent)
{
  TOmbRibbonGroup::mousePressEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  bool arrow;
  int index;
  HitTest(AEvent->position(), arrow, index);
  // Repaints only when the pressed part changes.
  if (arrow == FPressedArrow && index == FPressedItemIndex) return;
  FPressedArrow = arrow;
  FPressedItemIndex = index;
  update();
}

void TOmbRibbonQuickStepsGroup::mouseMoveEvent(QMouseEvent* AEvent)
{
  TOmbRibbonGroup::mouseMoveEvent(AEvent);
  bool arrow;
  int index;
  HitTest(AEvent->position(), arrow, index);
  if (arrow == FHoverArrow && index == FHoverItemIndex) return;
  FHoverArrow = arrow;
  FHoverItemIndex = index;
  update();
}

void TOmbRibbonQuickStepsGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() == Qt::LeftButton) {
    // A left release ends the pressed look wherever it happens.
    FPressedArrow = false;
    FPressedItemIndex = -1;
    update();
    const QRectF zone = QuickStepArrowRect();
    if (zone.contains(AEvent->position())) {
      EnsureQuickStepMenus();
      if (FPopupMenu && parentWidget()) {
        QWidget* host = window() != this ? window() : parentWidget();
        const QPointF p = mapTo(host, QPointF(zone.left() - 4, zone.bottom() + 1));
        FPopupMenu->OpenFromControl(this, float(p.x()), float(p.y()));
      }
      // A release on the arrow is used up here and does not reach the base class; all others do.
      return;
    }
  }
  TOmbRibbonGroup::mouseReleaseEvent(AEvent);
}

void TOmbRibbonQuickStepsGroup::leaveEvent(QEvent* AEvent)
{
  TOmbRibbonGroup::leaveEvent(AEvent);
  // No further move event arrives once the mouse has left, so both highlights must be cleared
  // here.
  FHoverArrow = FPressedArrow = false;
  FHoverItemIndex = FPressedItemIndex = -1;
  update();
}

// ---- painting ----

void TOmbRibbonQuickStepsGroup::paintEvent(QPaintEvent* AEvent)
{
  TOmbRibbonGroup::paintEvent(AEvent);
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const TOmbRibbon* r = RibbonAbove(this);
  // Outside a ribbon the group paints with these fixed colours.
  const TAlphaColor hot = r ? r->ButtonHotColor() : 0x14000000, pressed = r ? r->ButtonPressedColor() : 0x24000000,
                    line = r ? r->BorderColor() : 0xFFB7C1CC, text = r ? r->TextColor() : 0xFF1F2933;
  const QRectF zone = QuickStepArrowRect();
  if (FPressedArrow) FillRounded(P, zone, pressed);
  else if (FHoverArrow) FillRounded(P, zone, hot);
  P.setPen(QPen(OmbColor(line), 1));
  P.drawLine(zone.topLeft(), zone.bottomLeft());
  FillArrowTriangle(this, &P, QPointF(zone.left() + 9, zone.center().y()), 6, 4, 1, text, 1);

  QFont f = P.font();
  // One point smaller than the widget's font but not below 8: 10 becomes 9, and 8 stays 8. Qt
  // reports -1 for a font sized in pixels, which also ends at 8.
  f.setPointSizeF(std::max(8.0, f.pointSizeF() - 1));
  P.setFont(f);
  P.setPen(OmbColor(text));
  const QStringList sets = r && r->Style() == zrsStyle2026Black ? QStringList{"RibbonIconsWhite", "RibbonIconsColor"}
                                                                : QStringList{"RibbonIconsColor", "RibbonIconsWhite"};
  for (int i = 0; i < ShownCount(); ++i) {
    const QRectF rect = QuickStepItemRect(i);
    // One pixel is left free above and below, so the highlights of neighbouring rows do not touch.
    const QRectF band(QPointF(rect.left(), rect.top() + 1), QPointF(rect.right(), rect.bottom() - 1));
    if (i == FPressedItemIndex) FillRounded(P, band, pressed);
    else if (i == FHoverItemIndex) FillRounded(P, band, hot);
    const TOmbRibbonQuickStepItem* item = FItems.Item(i);
    double textLeft = rect.left();
    if (!item->Glyph().isEmpty()) {
      // The text moves right even if no bitmap is found, in line with QuickStepItemWidth, which
      // reserves the space from the glyph name alone.
      textLeft = rect.left() + 18;
      const QImage* bitmap = GlyphBitmapSquare(item->Glyph(), sets, GlyphPixelSize(this, 16),
                                               r && r->UseStyleGlyphColors() ? r->ButtonAccentColor() : 0,
                                               r ? r->GlyphBaseColor() : 0xFF2F3B46);
      if (bitmap && !bitmap->isNull()) {
        const QRectF box(QPointF(rect.left(), rect.top() + 3), QPointF(rect.left() + 16, rect.bottom() - 3));
        // The smaller ratio fits the whole bitmap into the box without distorting it: a 32 by 32
        // bitmap in a 16 by 16 box gets 0.5. The lower bound of 1 avoids dividing by zero.
        const double scale = std::min(box.width() / std::max(1, bitmap->width()), box.height() / std::max(1, bitmap->height()));
        const QSizeF size(bitmap->width() * scale, bitmap->height() * scale);
        const QRectF dest = SnapRectToPixels(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size),
                                             ControlDeviceScale(this));
        P.drawImage(dest, *bitmap);
      }
    }
    CachedDrawText(&P, QRectF(QPointF(textLeft, rect.top()), rect.bottomRight()), item->Caption(), false, 1, 0, TOmbTextAlign::taLeading, TOmbTextAlign::taCenter);
  }
}
