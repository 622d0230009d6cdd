/*
 * Lays out, hit-tests and paints the tabs of a strip, and turns a drag on the flyout's grip into a
 * wanted depth. SetTabs and resizeEvent both lead to LayoutTabs, which stores a rectangle in each
 * tab; hover, clicks and painting read those same rectangles and so agree on where a tab is. In
 * the flyout a press on the grip records the start point and depth, moves report depths worked out
 * from them, and a release ends the drag.
 */
#include "controls/dock/widgets/ombDockManager.AutoHide.h"

#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kMaxWidths = 1000;
constexpr double kGrip = 5;

// Used for both measuring and painting; with different fonts the captions would no longer fit the
// lengths worked out for them. An empty family keeps the application's default font.
QFont StripFont(const QString& AFamily, float AFontSize)
{
  QFont font;
  if (!AFamily.isEmpty()) font.setFamily(AFamily);
  font.setPixelSize(std::max(11, qRound(AFontSize)));
  return font;
}

QColor C(TombDockColor AColor)
{
  // fromRgba keeps the alpha part, which the QColor constructor for a plain QRgb ignores.
  return QColor::fromRgba(AColor);
}
}  // namespace

float DockAutoHideCaptionWidth(const QString& AFamily, float AFontSize, const QString& ACaption)
{
  static QHash<QString, float> widths;
  // Clamped before the key is built, so sizes 9 and 10 share the entry of size 11.
  const float size = std::max(11.0f, AFontSize);
  // The separators keep the parts apart: without them family "X1" at size 12 and family "X" at
  // size 112 would both start with "X112".
  const QString key = AFamily + QChar(1) + QString::number(size) + QChar(1) + ACaption;
  if (auto it = widths.constFind(key); it != widths.constEnd()) return *it;
  // A full cache is emptied as a whole; the widths still in use are measured again when next asked
  // for.
  if (widths.size() >= kMaxWidths) widths.clear();
  const float width = float(QFontMetricsF(StripFont(AFamily, size)).horizontalAdvance(ACaption));
  widths.insert(key, width);
  return width;
}

TombDockAutoHideStrip::TombDockAutoHideStrip(QWidget* AParent, TombDockManagerBase* AManager, TombDockPosition ASide)
    : QWidget(AParent), FManager(AManager), FSide(ASide)
{
  // Without tracking, Qt sends move events only while a button is down, and there would be no
  // hover.
  setMouseTracking(true);
}

void TombDockAutoHideStrip::SetTabs(const std::vector<TombDockAutoHideTab>& ATabs)
{
  FTabs = ATabs;
  // The old index may point to another tab or past the end of the new list.
  FHoverIndex = -1;
  LayoutTabs();
  update();
}

void TombDockAutoHideStrip::SetActivePanel(const QString& APanelId)
{
  if (FActivePanel == APanelId) return;
  FActivePanel = APanelId;
  update();
}

// Works along the strip from 6. Two tabs of one group with captions 50 wide take 70 each: the
// first runs from 6 to 76 and the second starts at 78, or at 88 if its group differs.
void TombDockAutoHideStrip::LayoutTabs()
{
  const TombDockTheme& theme = FManager->GetTheme();
  double pos = 6;
  for (size_t i = 0; i < FTabs.size(); ++i) {
    TombDockAutoHideTab& tab = FTabs[i];
    // A gap keeps the panels of one former group together.
    if (i > 0 && tab.GroupKey != FTabs[i - 1].GroupKey) pos += 10;
    const double length = std::ceil(DockAutoHideCaptionWidth(theme.FontFamily(), theme.FontSize(), tab.Caption)) + 20;
    tab.Rect = Vertical() ? QRectF(0, pos, width(), length) : QRectF(pos, 0, length, height());
    pos += length + 2;
  }
}

void TombDockAutoHideStrip::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  // The tab rectangles span the strip's full thickness, so a new size makes them stale.
  LayoutTabs();
}

// Right and bottom edges are excluded, so no point belongs to two tabs. The space between tabs
// gives -1.
int TombDockAutoHideStrip::TabAt(QPointF P) const
{
  for (size_t i = 0; i < FTabs.size(); ++i) {
    const QRectF& r = FTabs[i].Rect;
    if (P.x() >= r.left() && P.x() < r.right() && P.y() >= r.top() && P.y() < r.bottom()) return int(i);
  }
  return -1;
}

// Ids match regardless of case; an unknown id gives a null rectangle.
QRectF TombDockAutoHideStrip::TabRectOf(const QString& APanelId) const
{
  for (const TombDockAutoHideTab& tab : FTabs) {
    if (tab.PanelId.compare(APanelId, Qt::CaseInsensitive) == 0) return tab.Rect;
  }
  return {};
}

void TombDockAutoHideStrip::mouseMoveEvent(QMouseEvent* AEvent)
{
  QWidget::mouseMoveEvent(AEvent);
  const int i = TabAt(AEvent->position());
  // Reports only when the tab under the pointer changes, not on each move; leaving the tabs for
  // free space reports an empty id.
  if (i == FHoverIndex) return;
  FHoverIndex = i;
  update();
  FManager->HandleAutoHideHover(i >= 0 ? FTabs[i].PanelId : QString());
}

void TombDockAutoHideStrip::mousePressEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() != Qt::LeftButton) return;
  const int i = TabAt(AEvent->position());
  if (i >= 0) FManager->HandleAutoHideClick(FTabs[i].PanelId);
}

void TombDockAutoHideStrip::leaveEvent(QEvent* AEvent)
{
  QWidget::leaveEvent(AEvent);
  FHoverIndex = -1;
  update();
  FManager->HandleAutoHideHover(QString());
}

void TombDockAutoHideStrip::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.fillRect(rect(), C(theme.HeaderBackground()));
  canvas.setFont(StripFont(theme.FontFamily(), theme.FontSize()));
  for (size_t i = 0; i < FTabs.size(); ++i) {
    const TombDockAutoHideTab& tab = FTabs[i];
    const QRectF& r = tab.Rect;
    // The test for an empty active id keeps a tab without an id from showing as active when no
    // panel is.
    const bool active = !FActivePanel.isEmpty() && tab.PanelId.compare(FActivePanel, Qt::CaseInsensitive) == 0;
    if (active || int(i) == FHoverIndex) {
      QPainterPath path;
      path.addRoundedRect(r, 2, 2);
      canvas.fillPath(path, C(theme.TabHover()));
    }
    // The bar on the edge that faces the main area.
    QRectF bar;
    // In a left strip 24 wide the bar covers x = 21 to 24. The default branch is the bottom side.
    switch (FSide) {
      case dkLeft: bar = QRectF(r.right() - 3, r.top() + 2, 3, r.height() - 4); break;
      case dkTop: bar = QRectF(r.left() + 2, r.bottom() - 3, r.width() - 4, 3); break;
      case dkRight: bar = QRectF(r.left(), r.top() + 2, 3, r.height() - 4); break;
      default: bar = QRectF(r.left() + 2, r.top(), r.width() - 4, 3); break;
    }
    canvas.fillRect(bar, C(active ? theme.Accent() : theme.Border()));
    canvas.setPen(C(theme.TabText()));
    if (Vertical()) {
      // A quarter turn clockwise about the top-right corner reads from top to bottom.
      canvas.save();
      // Moves the origin before turning, so the rotated x axis runs down the tab's right edge. The
      // save and restore around it keep the turn from adding up over the tabs.
      canvas.translate(r.topRight());
      canvas.rotate(90);
      // Height and width change places because the box is given in turned coordinates: a tab 24
      // wide and 70 high gets a text box of 70 by 24.
      canvas.drawText(QRectF(0, 0, r.height(), r.width()), Qt::AlignCenter | Qt::TextSingleLine, tab.Caption);
      canvas.restore();
    } else {
      canvas.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tab.Caption);
    }
  }
}

TombDockFlyout::TombDockFlyout(QWidget* AParent, TombDockManagerBase* AManager) : QWidget(AParent), FManager(AManager)
{
  setMouseTracking(true);
}

// Together with ContentRect this splits the widget without overlap: at 300 wide on the left side,
// the content is 0 to 295 and the grip 295 to 300.
QRectF TombDockFlyout::GripRect() const
{
  const double w = width(), h = height();
  switch (FSide) {
    case dkLeft: return QRectF(w - kGrip, 0, kGrip, h);
    case dkTop: return QRectF(0, h - kGrip, w, kGrip);
    case dkRight: return QRectF(0, 0, kGrip, h);
    default: return QRectF(0, 0, w, kGrip);
  }
}

QRectF TombDockFlyout::ContentRect() const
{
  // Converted to QRectF, whose right() is left plus width; the integer QRect would give one less.
  QRectF r = rect();
  switch (FSide) {
    case dkLeft: r.setRight(r.right() - kGrip); break;
    case dkTop: r.setBottom(r.bottom() - kGrip); break;
    case dkRight: r.setLeft(r.left() + kGrip); break;
    default: r.setTop(r.top() + kGrip); break;
  }
  return r;
}

void TombDockFlyout::paintEvent(QPaintEvent*)
{
  const TombDockTheme& theme = FManager->GetTheme();
  QPainter canvas(this);
  canvas.fillRect(GripRect(), C(theme.Splitter()));
  QColor outline = C(theme.Accent());
  outline.setAlphaF(outline.alphaF() * 0.6);
  canvas.setPen(QPen(outline, 1));
  canvas.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the one-pixel pen on the outermost pixels; drawn from 0, half of
  // the line would be cut off.
  canvas.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

void TombDockFlyout::mousePressEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() != Qt::LeftButton || !GripRect().contains(AEvent->position())) return;
  FResizing = true;
  // Screen coordinates, since the flyout changes size during the drag and local ones would shift
  // with it.
  FResizeStart = AEvent->globalPosition();
  FResizeStartSize = Depth();
}

void TombDockFlyout::mouseMoveEvent(QMouseEvent* AEvent)
{
  const bool across = FSide == dkLeft || FSide == dkRight;
  // While resizing, the split cursor stays even when the pointer runs off the grip.
  if (FResizing || GripRect().contains(AEvent->position())) setCursor(across ? Qt::SplitHCursor : Qt::SplitVCursor);
  else setCursor(Qt::ArrowCursor);
  if (!FResizing) return;
  const QPointF d = AEvent->globalPosition() - FResizeStart;
  double outwards = 0;
  switch (FSide) {
    case dkLeft: outwards = d.x(); break;
    case dkTop: outwards = d.y(); break;
    case dkRight: outwards = -d.x(); break;
    default: outwards = -d.y(); break;
  }
  // Start depth plus the whole distance since the press, not the last step, so a depth the manager
  // limits does not build up an error. On the right side, from 300 and 40 pixels to the left,
  // d.x() is -40 and the wanted depth 340.
  FManager->HandleFlyoutResize(FResizeStartSize + float(outwards));
}

void TombDockFlyout::mouseReleaseEvent(QMouseEvent*)
{
  FResizing = false;
}
