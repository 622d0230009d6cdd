// How a tab group paints itself, and the caption width cache that keeps the layout cheap.
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/dock/widgets/ombDockManager.TabGroup.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {
// Upper limit of the width cache; on reaching it the whole cache is dropped rather than single
// entries.
constexpr int kMaxCaptionWidths = 2000;

// One map shared by all tab groups, created on first use. It has no lock and relies on the UI
// thread being its sole user.
QHash<QString, float>& CaptionWidths()
{
  static QHash<QString, float> map;
  return map;
}

// An empty family keeps the application's default font. The pixel size is held at 1 or more,
// because Qt rejects a size of zero or less.
QFont CaptionFont(const QString& AFamily, float ASize, bool ABold)
{
  QFont font;
  if (!AFamily.isEmpty()) font.setFamily(AFamily);
  font.setPixelSize(std::max(1, qRound(ASize)));
  font.setBold(ABold);
  return font;
}

QColor C(TombDockColor AColor)
{
  return QColor::fromRgba(AColor);
}

// The bottom corners stay square so that the tab can join the line below it. Each top corner is a
// curve with the corner point itself as control point.
void FillTopRounded(QPainter& ACanvas, const QRectF& R, double ARadius, const QColor& AColor)
{
  QPainterPath path;
  path.moveTo(R.left(), R.bottom());
  path.lineTo(R.left(), R.top() + ARadius);
  path.quadTo(R.left(), R.top(), R.left() + ARadius, R.top());
  path.lineTo(R.right() - ARadius, R.top());
  path.quadTo(R.right(), R.top(), R.right(), R.top() + ARadius);
  path.lineTo(R.right(), R.bottom());
  path.closeSubpath();
  ACanvas.fillPath(path, AColor);
}

// The pin glyphs as polylines in a 24 x 24 box: lying on its side in a flyout, upright otherwise.
const std::vector<std::vector<QPointF>>& PinGlyph(bool AFlyout)
{
  static const std::vector<std::vector<QPointF>> flyout = {
      {{21, 9}, {21, 15}},
      {{21, 10}, {15, 10}, {11, 7}, {11, 17}, {15, 14}, {21, 14}},
      {{11, 12}, {3, 12}}};
  static const std::vector<std::vector<QPointF>> upright = {
      {{9, 3}, {15, 3}},
      {{10, 3}, {10, 9}, {7, 13}, {17, 13}, {14, 9}, {14, 3}},
      {{12, 13}, {12, 21}}};
  return AFlyout ? flyout : upright;
}
}  // namespace

float DockCaptionWidth(const QString& AFamily, float AFontSize, const QString& ACaption)
{
  QHash<QString, float>& map = CaptionWidths();
  // The separators keep the parts apart: without them family "Arial1" at size 2 and family "Arial"
  // at size 12 would share a key.
  const QString key = AFamily + QChar(1) + QString::number(AFontSize) + QChar(1) + ACaption;
  if (auto it = map.constFind(key); it != map.constEnd()) return *it;
  if (map.size() >= kMaxCaptionWidths) map.clear();
  // Measured in bold, the weight of the active tab, so a tab keeps its width when it becomes
  // active or inactive.
  const float width = float(QFontMetricsF(CaptionFont(AFamily, AFontSize, true)).horizontalAdvance(ACaption));
  map.insert(key, width);
  return width;
}

int DockCaptionWidthCacheSize()
{
  return int(CaptionWidths().size());
}

// Paints from back to front: header, inactive tabs, active tab, border, accent line, then the
// overflow and pin buttons. The tab rectangles are computed lazily, so UpdateTabs has to run
// before they are read.
void TombDockTabGroup::paintEvent(QPaintEvent*)
{
  UpdateTabs();
  // Without a header the content host covers the whole group and nothing needs painting here.
  if (!HeaderShown()) return;
  const TombDockTheme& theme = FManager->GetTheme();
  const double th = theme.TabHeight();
  const double w = width(), h = height();
  const bool activeGroup = FManager->IsActiveGroup(FGroupId);
  const TombDockPanel* activePanel = PanelOf(FActiveIndex);
  // A colour of 0 stands for no accent of its own; the theme's colours are used then.
  const TombDockColor accent = activePanel ? activePanel->AccentColor() : 0;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);

  TombDockColor header = theme.HeaderBackground();
  if (accent != 0) header = BlendColor(header, accent, activeGroup ? 0.24 : 0.16);
  // Two rows more than the tab height, which is where LayoutContent lets the content begin.
  canvas.fillRect(QRectF(0, 0, w, th + 2), C(header));

  for (int i = 0; i < int(FTabRects.size()); ++i) {
    if (i != FActiveIndex) PaintTab(canvas, i, activeGroup);
  }
  if (FActiveIndex >= 0 && FActiveIndex < int(FTabRects.size())) PaintTab(canvas, FActiveIndex, activeGroup);

  // The border goes under the accent line: its top edge lies on the line's row and would hide it.
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(QPen(C(theme.Border()), 1));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawLine(QPointF(0.5, 0), QPointF(0.5, th + 2));
  canvas.drawLine(QPointF(w - 0.5, 0), QPointF(w - 0.5, th + 2));
  canvas.drawRect(QRectF(QPointF(0.5, th + 1.5), QPointF(w - 0.5, h - 0.5)));
  canvas.setRenderHint(QPainter::Antialiasing);

  // The active group shows the panel's accent or the theme's. An inactive group does the same with
  // its quieter tab colour, and falls back to the border colour when its active index points at no
  // panel.
  TombDockColor line;
  if (activeGroup) line = accent ? accent : theme.Accent();
  else if (!activePanel && (FActiveIndex < 0 || FActiveIndex >= FPanelIds.size())) line = theme.Border();
  else line = accent ? accent : theme.TabActiveInactiveGroup();
  canvas.fillRect(QRectF(0, th + 1, w, 1), C(line));

  if (FOverflow) {
    if (FHoverOverflow) {
      QPainterPath path;
      path.addRoundedRect(FOverflowRect, 3, 3);
      canvas.fillPath(path, C(theme.TabHover()));
    }
    const QPointF c = FOverflowRect.center();
    QPen pen(C(theme.TabText()), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    canvas.setPen(pen);
    const QPointF chevron[] = {{c.x() - 4.5, c.y() - 2}, {c.x(), c.y() + 2.5}, {c.x() + 4.5, c.y() - 2}};
    canvas.drawPolyline(chevron, 3);
  }

  if (FShowPin) {
    const QRectF pin = PinRect();
    if (FHoverPin) {
      QPainterPath path;
      path.addRoundedRect(pin, 3, 3);
      canvas.fillPath(path, C(theme.TabHover()));
    }
    // Shrinks the 24 unit glyph box to 14 pixels and centres it: glyph point (12, 12) lands 7
    // pixels from the origin in both directions, exactly on the centre of the pin button.
    const double scale = 14.0 / 24.0;
    const QPointF origin = pin.center() - QPointF(7, 7);
    canvas.setPen(QPen(C(theme.TabText()), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const std::vector<QPointF>& line : PinGlyph(FPinIsFlyout)) {
      QPolygonF poly;
      for (const QPointF& p : line) poly << origin + p * scale;
      canvas.drawPolyline(poly);
    }
  }

}

// Paints one tab within the rectangle laid out by UpdateTabs: face, icon, caption, then the close
// cross. What each part takes away from inner is the room left for the caption.
void TombDockTabGroup::PaintTab(QPainter& ACanvas, int AIndex, bool AActiveGroup)
{
  const QRectF R = FTabRects[AIndex];
  // Tabs that are scrolled away or did not fit have an empty rectangle.
  if (R.isEmpty()) return;
  const TombDockTheme& theme = FManager->GetTheme();
  const TombDockPanel* panel = PanelOf(AIndex);
  const TombDockColor accent = panel ? panel->AccentColor() : 0;
  const bool active = AIndex == FActiveIndex;
  const bool hovered = !active && AIndex == FHoverIndex;
  bool fill = true;
  TombDockColor face = 0, text;
  if (active && AActiveGroup) {
    face = accent ? accent : theme.Accent();
    text = theme.AccentText();
  } else if (active) {
    face = accent ? BlendColor(theme.HeaderBackground(), accent, 0.24) : theme.TabActiveInactiveGroup();
    text = theme.TabText();
  } else if (hovered) {
    face = theme.TabHover();
    text = theme.TabText();
  } else {
    // An idle tab has no face of its own; the header background shows through.
    fill = false;
    text = theme.TabInactiveText();
  }
  ACanvas.setRenderHint(QPainter::Antialiasing);
  // One pixel deeper so the tab runs into the accent line.
  if (fill) FillTopRounded(ACanvas, QRectF(R.left(), R.top(), R.width(), R.height() + 1), 4, C(face));

  // For a closable tab with an icon from x 2 to 122, inner starts as 12 to 117. The icon moves its
  // left to 34, and the close box at 101 moves its right to 97, which leaves 63 pixels for the
  // caption.
  QRectF inner(QPointF(R.left() + 10, R.top()), QPointF(R.right() - 5, R.bottom()));
  if (panel && !panel->Icon().isNull()) {
    const QRectF icon(inner.left(), R.top() + (R.height() - 16) / 2, 16, 16);
    if (active && AActiveGroup) {
      QPainterPath backing;
      backing.addRoundedRect(icon.adjusted(-1, -1, 1, 1), 3, 3);
      // The icon gets a backing in the text colour, as it might not stand out from the accent
      // face.
      ACanvas.fillPath(backing, C(ColorWithAlpha(theme.AccentText(), 230)));
    }
    ACanvas.setRenderHint(QPainter::SmoothPixmapTransform);
    ACanvas.drawImage(icon, panel->Icon());
    inner.setLeft(inner.left() + 22);
  }
  const bool closable = AIndex < int(FCloseRects.size()) && !FCloseRects[AIndex].isEmpty();
  if (closable) inner.setRight(FCloseRects[AIndex].left() - 4);

  const QString caption = CaptionOf(AIndex);
  // This is the bold width even for tabs drawn in normal weight, so the choice to shorten a
  // caption does not depend on which tab is active.
  const float measured = DockCaptionWidth(theme.FontFamily(), theme.FontSize(), caption);
  ACanvas.save();
  ACanvas.setClipRect(inner);
  const QFont font = CaptionFont(theme.FontFamily(), theme.FontSize(), active);
  ACanvas.setFont(font);
  ACanvas.setPen(C(text));
  if (measured <= inner.width()) {
    ACanvas.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  } else {
    // Shortened in the middle so that both ends stay readable. The width is at least 1, as inner
    // may have shrunk to nothing.
    const QString trimmed = QFontMetricsF(font).elidedText(caption, Qt::ElideMiddle, std::max(1.0, inner.width()));
    ACanvas.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, trimmed);
  }
  // Lifts the clipping to inner, which would otherwise cut off the close cross to its right.
  ACanvas.restore();

  // The room for the cross is reserved on idle tabs too, so the caption does not jump when the
  // mouse arrives.
  if (closable && (active || hovered)) {
    const QRectF box = FCloseRects[AIndex];
    if (hovered && FHoverClose) {
      QPainterPath path;
      path.addRoundedRect(box, 3, 3);
      ACanvas.fillPath(path, C(ColorWithAlpha(text, 64)));
    }
    // Leaves a cross of 7 by 7 pixels in the 16 pixel box.
    const QRectF cross = box.adjusted(4.5, 4.5, -4.5, -4.5);
    ACanvas.setPen(QPen(C(text), 1.4, Qt::SolidLine, Qt::RoundCap));
    ACanvas.drawLine(cross.topLeft(), cross.bottomRight());
    ACanvas.drawLine(cross.topRight(), cross.bottomLeft());
  }
}
