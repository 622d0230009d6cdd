/*
 * Draws form controls, their caret, the validation bubble and the select popup with QPainter, and
 * computes the geometry that goes with them. PaintFormControlItem settles the opacity and
 * PaintControlBody then picks the drawing by control kind. A control's text is measured and drawn
 * through the same SetControlFont, which keeps caret, selection and glyphs aligned. Painting an
 * edited field updates FieldScroll in the paint state, and FormControlCaretLine reads it, so the
 * caret belongs after the field. The popup's size, hit test and painting walk the same rows and
 * headers and must change together.
 */
#include "html/viewer/paint/FvHtml.Viewer.FormPaint.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/scene/FvHtml.Scene.BoxPaint.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Pairs save with restore on every way out, including the early returns of the painters. The
// canvas must not be null. Copying is disabled because a second owner would restore once too
// often.
class TCanvasStateScope {
public:
  explicit TCanvasStateScope(QPainter* ACanvas) : FCanvas(ACanvas) { FCanvas->save(); }
  ~TCanvasStateScope() { FCanvas->restore(); }
  TCanvasStateScope(const TCanvasStateScope&) = delete;
  TCanvasStateScope& operator=(const TCanvasStateScope&) = delete;

private:
  QPainter* FCanvas;
};

// fromRgba keeps the alpha byte, which constructing a QColor from a QRgb would drop.
QColor ToColor(TAlphaColor AColor) { return QColor::fromRgba(QRgb(AColor)); }

// Replaces NaN and infinities before they reach std::max or std::clamp, whose comparisons do not
// filter out NaN.
float Finite(float AValue, float AFallback = 0) { return std::isfinite(AValue) ? AValue : AFallback; }

// A FontColor of 0 counts as not set and gives the default text colour.
TAlphaColor TextColorOf(const THtmlPaintItem& AItem) { return AItem.FontColor == 0 ? kFormTextColor : AItem.FontColor; }

// The control's text keeps its letter spacing, as its box was sized with it; the measures of a
// field's caret and selection take the same font.
void SetControlFont(QPainter* ACanvas, const THtmlPaintItem& AItem, THtmlFontStyles AStyles, TAlphaColor AColor)
{
  SetCanvasTextFont(ACanvas, FormControlFontSize(AItem), AStyles, FormControlFontFamily(AItem), AColor);
  const float Spacing = Finite(AItem.LetterSpacing);
  // Runs after SetCanvasTextFont because it edits the font now on the canvas. Spacing of 1000 or
  // more either way is ignored.
  if (ACanvas && Spacing != 0 && std::fabs(Spacing) < 1000) {
    QFont Font = ACanvas->font();
    Font.setLetterSpacing(QFont::AbsoluteSpacing, Spacing);
    ACanvas->setFont(Font);
  }
}

// The pen is switched off so that the shape gets no outline from the caller's pen.
void FillRect(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float ARadius = 0)
{
  TCanvasStateScope Scope(ACanvas);
  ACanvas->setPen(Qt::NoPen);
  ACanvas->setBrush(ToColor(AColor));
  if (ARadius > 0) ACanvas->drawRoundedRect(ARect, ARadius, ARadius);
  else ACanvas->drawRect(ARect);
}

// The pen is centred on the rectangle's edge, so a width of 2 reaches 1 beyond ARect.
void StrokeRect(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float AWidth, float ARadius = 0)
{
  TCanvasStateScope Scope(ACanvas);
  QPen Pen(ToColor(AColor));
  Pen.setWidthF(AWidth);
  ACanvas->setPen(Pen);
  ACanvas->setBrush(Qt::NoBrush);
  if (ARadius > 0) ACanvas->drawRoundedRect(ARect, ARadius, ARadius);
  else ACanvas->drawRect(ARect);
}

// One line (or, with AWrap, wrapped lines) in ARect, vertically centred; at most the shown
// part of a page's text.
void DrawLine(QPainter* ACanvas, const QRectF& ARect, const QString& AText, int AHorizontal, bool AWrap = false)
{
  // Written as a negated comparison so that a NaN size is refused as well as zero and negative
  // ones.
  if (AText.isEmpty() || !(ARect.width() > 0) || !(ARect.height() > 0)) return;
  // A wrapping textarea starts at its top, as browsers fill it; a one-line field is centred.
  const int Flags = AHorizontal | (AWrap ? int(Qt::AlignTop | Qt::TextWordWrap) : int(Qt::AlignVCenter | Qt::TextSingleLine));
  // MeasureWidth cuts at the same length, so measured and drawn text agree for long values.
  ACanvas->drawText(ARect, Flags, AText.left(kFormShownTextMax));
}

int HorizontalAlignOf(const THtmlPaintItem& AItem)
{
  if (AItem.TextAlign == mtaCenter) return Qt::AlignHCenter;
  if (AItem.TextAlign == mtaRight) return Qt::AlignRight;
  return Qt::AlignLeft;
}

bool IsTextInput(THtmlViewerFormControlKind AKind) { return AKind == hfckText || AKind == hfckPassword; }

// Banker's rounding, as the caret column asks.
double RoundHalfEven(double AValue)
{
  const double Floor = std::floor(AValue);
  const double Diff = AValue - Floor;
  if (Diff > 0.5) return Floor + 1;
  if (Diff < 0.5) return Floor;
  // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return std::fmod(Floor, 2.0) == 0 ? Floor : Floor + 1;
}

void PaintSwitch(QPainter* ACanvas, const QRectF& ARect, bool AChecked, bool AFocused)
{
  QRectF Track = ARect;
  // A track that is too narrow is widened to the right: a 20 by 20 item becomes 34 wide, while 30
  // by 20 stays as it is because 28 does not exceed 30. PaintFormControlItem uses the same 1.7
  // factor for its bitmap bounds.
  if (Track.height() * 1.4 > Track.width()) Track.setWidth(Track.height() * 1.7);
  const float Radius = float(Track.height()) / 2;
  FillRect(ACanvas, Track, AChecked ? kFormSwitchOnColor : kFormSwitchOffColor, Radius);
  // Leaves a gap of 3 around the knob. A 34 by 20 track has a knob of 14, starting at 3 when off
  // and at 34 - 3 - 14 = 17 when on.
  const double D = std::max(1.0, Track.height() - 6);
  const double Left = AChecked ? Track.right() - 3 - D : Track.left() + 3;
  const QRectF Knob(Left, Track.top() + 3, D, D);
  {
    TCanvasStateScope Scope(ACanvas);
    ACanvas->setBrush(ToColor(kFormWhite));
    ACanvas->setPen(QPen(ToColor(kFormKnobBorderColor), 1));
    ACanvas->drawEllipse(Knob);
  }
  // The ring lies 2 outside the track and its pen adds 1 more, which still fits the margin of 4 in
  // PaintFormControlItem. The radius grows by the same 2 to keep the curves parallel.
  if (AFocused) StrokeRect(ACanvas, Track.adjusted(-2, -2, 2, 2), kFormFocusColor, 2, Radius + 2);
}

void PaintCheckOrRadio(QPainter* ACanvas, const QRectF& ARect, bool ARadio, bool AChecked)
{
  // Takes the largest centred square: 20 by 14 gives a box of 14, moved right by 3. The zero
  // floors keep the offset from going negative when the size is raised to 1.
  const double S = std::max(1.0, std::min(ARect.width(), ARect.height()));
  const QRectF Box(ARect.left() + std::max(0.0, (ARect.width() - S) / 2), ARect.top() + std::max(0.0, (ARect.height() - S) / 2),
                   S, S);
  TCanvasStateScope Scope(ACanvas);
  ACanvas->setBrush(ToColor(kFormWhite));
  ACanvas->setPen(QPen(ToColor(kFormBoxBorderColor), 1));
  if (ARadio) {
    ACanvas->drawEllipse(Box);
    if (AChecked) {
      ACanvas->setPen(Qt::NoPen);
      ACanvas->setBrush(ToColor(kFormFocusColor));
      ACanvas->drawEllipse(Box.adjusted(5, 5, -5, -5));
    }
    return;
  }
  ACanvas->drawRoundedRect(Box, 2, 2);
  if (!AChecked) return;
  QPen Tick(ToColor(kFormFocusColor), 2);
  Tick.setCapStyle(Qt::RoundCap);
  Tick.setJoinStyle(Qt::RoundJoin);
  ACanvas->setPen(Tick);
  ACanvas->setBrush(Qt::NoBrush);
  // The tick uses fixed insets from the box edges: in a 16 box at the origin it runs (4, 8), (8,
  // 12), (13, 4).
  const QPointF Points[3] = {QPointF(Box.left() + 4, Box.center().y()), QPointF(Box.left() + 8, Box.bottom() - 4),
                             QPointF(Box.right() - 3, Box.top() + 4)};
  ACanvas->drawPolyline(Points, 3);
}

// Rows start 2 inside the item and use the height from FormListBoxRowHeight. In an item 84 high
// with 4 visible options each row is 20, so the second runs from 22 to 42 below the top.
void PaintListBoxRows(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                      bool AFocused)
{
  const QRectF R = AItem.Rect;
  const int Visible = std::max(0, AControl.VisibleOptionCount);
  const double H = FormListBoxRowHeight(AItem, AControl.VisibleOptionCount);
  const int Count = int(AControl.Options.size());
  for (int I = 0; I < Visible; ++I) {
    const int Index = AControl.TopOptionIndex + I;
    // A negative index leaves its row blank and goes on, because later rows may be valid; past the
    // last option nothing more can follow.
    if (Index < 0) continue;
    if (Index >= Count) break;
    const THtmlViewerFormOptionSnapshot& Option = AControl.Options[size_t(Index)];
    // The bottom is capped at the inner edge, which matters when the row height was raised to its
    // minimum of 1.
    const QRectF Row(QPointF(R.left() + 2, R.top() + 2 + I * H),
                     QPointF(R.right() - 2, std::min(R.bottom() - 2, R.top() + 2 + (I + 1) * H)));
    if (Option.Selected) FillRect(ACanvas, Row, AFocused ? kFormFocusColor : kFormListSelectedBlurColor);
    TAlphaColor Color = TextColorOf(AItem);
    // Disabled takes precedence over selected, so a disabled option keeps its grey text even on
    // the focused selection fill.
    if (Option.Disabled) Color = kFormDisabledOptionColor;
    else if (Option.Selected && AFocused) Color = kFormWhite;
    TCanvasStateScope Scope(ACanvas);
    SetControlFont(ACanvas, AItem, AItem.FontStyles, Color);
    DrawLine(ACanvas, QRectF(QPointF(Row.left() + 6, Row.top()), QPointF(Row.right() - 4, Row.bottom())), Option.Text,
             Qt::AlignLeft);
    if (AFocused && Index == AControl.ActiveOptionIndex)
      StrokeRect(ACanvas, Row.adjusted(1, 1, -1, -1), kFormListActiveOutlineColor, 1);
  }
}

// The measuring device: a small image, so measuring needs no widget.
QPainter& MeasurePainter()
{
  // Device is declared before Painter so that it is destroyed after it; a QPainter must not
  // outlive its device. Each thread has its own pair, so measuring on one does not disturb
  // another.
  static thread_local QImage Device(1, 1, QImage::Format_ARGB32_Premultiplied);
  static thread_local QPainter Painter(&Device);
  return Painter;
}

float MeasureWidth(const THtmlPaintItem& AItem, const QString& AText)
{
  if (AText.isEmpty()) return 0;
  QPainter& P = MeasurePainter();
  if (!P.isActive()) return 0;
  SetControlFont(&P, AItem, AItem.FontStyles, kFormTextColor);
  return float(QFontMetricsF(P.font(), P.device()).horizontalAdvance(AText.left(kFormShownTextMax)));
}

}  // namespace

// Sizes below 11 are raised to 11 and a non-finite size becomes 11, for measuring and drawing
// alike.
float FormControlFontSize(const THtmlPaintItem& AItem) { return std::max(11.0f, Finite(AItem.FontSize, 11)); }

QString FormControlFontFamily(const THtmlPaintItem& AItem)
{
  if (AItem.FontFamily.trimmed().isEmpty()) return QString();
  return EffectiveFontFamily(AItem.FontFamily);
}

// Padding and stroke add up per side, with at least 2 left and right and 1 top and bottom: padding
// 8 with stroke 1 insets by 9. The width is not clamped, so a very narrow item can give a negative
// one; UpdateTextFieldScroll and DrawLine allow for that.
QRectF FormControlContentRect(const THtmlPaintItem& AItem)
{
  const float Stroke = std::max(0.0f, Finite(AItem.StrokeThickness));
  const QRectF& R = AItem.Rect;
  return QRectF(QPointF(R.left() + std::max(2.0f, Finite(AItem.PaddingLeft) + Stroke),
                        R.top() + std::max(1.0f, Finite(AItem.PaddingTop) + Stroke)),
                QPointF(R.right() - std::max(2.0f, Finite(AItem.PaddingRight) + Stroke),
                        R.bottom() - std::max(1.0f, Finite(AItem.PaddingBottom) + Stroke)));
}

float MeasureFormControlText(const THtmlPaintItem& AItem, const QString& AText)
{
  if (AText.isEmpty()) return 0;
  // Text ending in whitespace is measured with a bar behind it and the bar's own width is taken
  // off, so the trailing space counts: 27 with the bar less 4 for the bar gives 23.
  if (AText.back().isSpace()) {
    const QString Bar = QStringLiteral("|");
    return std::max(0.0f, MeasureWidth(AItem, AText + Bar) - MeasureWidth(AItem, Bar));
  }
  return MeasureWidth(AItem, AText);
}

void UpdateTextFieldScroll(const THtmlPaintItem& AItem, const QString& AText, int ACaret, float& AScroll)
{
  // Keeps 2 of the content width free so the caret fits behind the last character.
  const float Available = std::max(1.0f, float(FormControlContentRect(AItem).width()) - 2);
  const float Total = MeasureFormControlText(AItem, AText);
  const float Caret = MeasureFormControlText(AItem, AText.left(std::clamp<qsizetype>(ACaret, 0, AText.size())));
  // A NaN scroll would fail both comparisons below and pass through the clamp, so it is reset
  // first.
  if (!std::isfinite(AScroll)) AScroll = 0;
  // Scrolls just far enough to show the caret. With 100 available and a total of 180, a caret at
  // 150 moves the scroll from 0 to 50, and a caret then at 30 moves it back to 30. The final clamp
  // removes empty space at the end once the text gets shorter.
  if (Caret - AScroll > Available) AScroll = Caret - Available;
  if (Caret < AScroll) AScroll = Caret;
  AScroll = std::clamp(AScroll, 0.0f, std::max(0.0f, Total - Available));
}

float FormListBoxRowHeight(const THtmlPaintItem& AItem, int AVisibleOptionCount)
{
  // The 4 taken off is the inset of 2 at top and bottom. A count of zero or less is treated as one
  // row.
  return std::max(1.0f, (float(AItem.Rect.height()) - 4) / float(std::max(1, AVisibleOptionCount)));
}

namespace {

// The control at full opacity; the caller composites it with the control's opacity.
void PaintControlBody(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                      THtmlViewerFormPaintState& AState)
{
  TCanvasStateScope Scope(ACanvas);
  // A control with NodeId 0 is not taken as focused, even when ActiveNodeId is 0 too.
  const bool Focused = AControl.NodeId != 0 && AControl.NodeId == AState.ActiveNodeId;
  const QRectF& R = AItem.Rect;

  // Tested before the plain checkbox, because a switch has that kind too. Both branches return
  // early, so the item's background, border and shadow are not drawn for switches, checkboxes and
  // radios.
  if (AControl.Kind == hfckCheckbox && AControl.Switch) {
    PaintSwitch(ACanvas, R, AControl.Checked, Focused);
    return;
  }
  if (AControl.Kind == hfckCheckbox || AControl.Kind == hfckRadio) {
    PaintCheckOrRadio(ACanvas, R, AControl.Kind == hfckRadio, AControl.Checked);
    return;
  }

  // The radius is limited to half the shorter side: 30 on a 100 by 20 item becomes 10.
  const float Radius = std::min(std::max(0.0f, Finite(AItem.CornerRadius)),
                                std::max(0.0f, float(std::min(R.width(), R.height())) / 2));
  // The order is the stacking: shadow, background, border, then the focus ring on top.
  if (AItem.HasShadow) DrawSoftShadow(ACanvas, R, Radius);
  PaintBoxBackground(ACanvas, R, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
                     AItem.LinearGradientStops, Radius);
  if (AItem.StrokeThickness > 0)
    PaintBoxBorder(ACanvas, R, AItem.StrokeColor, AItem.StrokeThickness, Radius, AItem.StrokeEdges, AItem.StrokeSideWidths,
                   AItem.StrokeSideColors, AItem.StrokeDashed);
  if (Focused) StrokeRect(ACanvas, R, kFormFocusColor, 2, Radius);

  if (AControl.Kind == hfckSelect && AControl.ListBox) {
    PaintListBoxRows(ACanvas, AItem, AControl, Focused);
    return;
  }

  QRectF Content = FormControlContentRect(AItem);
  // Keeps the text clear of the arrow at the right; the max stops a narrow select from getting a
  // right edge left of its left one.
  if (AControl.Kind == hfckSelect) Content.setRight(std::max(Content.left(), Content.right() - 18));
  // The scrolled drawing is used only if the field state belongs to this control and it has an
  // edit value. Otherwise DisplayText is drawn unscrolled with the item's alignment.
  if (IsTextInput(AControl.Kind) && Focused && AState.FieldNodeId == AControl.NodeId && !AControl.EditValue.isEmpty()) {
    PaintEditedTextField(ACanvas, AItem, AControl, Content, AState);
  } else {
    TCanvasStateScope TextScope(ACanvas);
    // Intersecting keeps the clip the caller has set; replacing it would let text show outside the
    // caller's area.
    ACanvas->setClipRect(Content, Qt::IntersectClip);
    SetControlFont(ACanvas, AItem, AItem.FontStyles, TextColorOf(AItem));
    DrawLine(ACanvas, Content, AControl.DisplayText, HorizontalAlignOf(AItem), AControl.Kind == hfckTextarea);
  }
  if (AControl.Kind == hfckSelect) {
    TCanvasStateScope ArrowScope(ACanvas);
    SetCanvasTextFont(ACanvas, FormControlFontSize(AItem), 0, FormControlFontFamily(AItem), kFormArrowColor);
    const QString Arrow = AState.OpenSelectNodeId == AControl.NodeId ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
    ACanvas->drawText(QRectF(QPointF(R.right() - 24, R.top()), QPointF(R.right() - 4, R.bottom())),
                      Qt::AlignCenter | Qt::TextSingleLine, Arrow);
  }
}

// A translucent control is one group: the box painters paint opaque, so the control goes into a
// bitmap first, which is then drawn with the opacity.
constexpr qint64 kTranslucentControlMaxPixels = qint64(4096) * 4096;

}  // namespace

void PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          THtmlViewerFormPaintState& AState)
{
  if (!ACanvas) return;
  // A disabled control gets 0.45 whatever its own opacity says. Other controls stay between 0.05
  // and 1, and a non-finite opacity counts as 1.
  const float Opacity = AControl.Disabled ? 0.45f : std::clamp(Finite(AItem.Opacity, 1), 0.05f, 1.0f);
  if (Opacity >= 0.999f) {
    PaintControlBody(ACanvas, AItem, AControl, AState);
    return;
  }
  // The switch track, focus ring and shadow reach past the item.
  const QRectF& R = AItem.Rect;
  // Covers the widened switch track as well as the item, plus a margin of 4: a 20 by 20 item gives
  // 42 by 28.
  const QRectF Bounds = R.united(QRectF(R.topLeft(), QSizeF(R.height() * 1.7, R.height()))).adjusted(-4, -4, 4, 4);
  const QTransform World = ACanvas->worldTransform();
  const QRect Device = World.mapRect(Bounds).toAlignedRect();
  // The product is taken in 64 bits so that large sides cannot overflow. A control over the limit
  // of 16,777,216 pixels is not drawn.
  if (Device.isEmpty() || qint64(Device.width()) * Device.height() > kTranslucentControlMaxPixels) return;
  QImage Group(Device.size(), QImage::Format_ARGB32_Premultiplied);
  Group.fill(Qt::transparent);
  {
    // The block ends GroupPainter before Group is drawn onto the canvas.
    QPainter GroupPainter(&Group);
    GroupPainter.setRenderHints(ACanvas->renderHints());
    // Applies the caller's transform first and the shift second, which puts the top left of Device
    // at the bitmap's origin.
    GroupPainter.setTransform(World * QTransform::fromTranslate(-Device.left(), -Device.top()));
    PaintControlBody(&GroupPainter, AItem, AControl, AState);
  }
  TCanvasStateScope Scope(ACanvas);
  // Group was painted with the world transform already applied, so leaving it on would scale and
  // move the control twice.
  ACanvas->resetTransform();
  // Multiplied with the canvas opacity so that a surrounding translucency still counts.
  ACanvas->setOpacity(ACanvas->opacity() * Opacity);
  ACanvas->drawImage(Device.topLeft(), Group);
}

void PaintEditedTextField(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          const QRectF& AContentRect, THtmlViewerFormPaintState& AState)
{
  if (!ACanvas) return;
  const QString& Text = AControl.DisplayText;
  // Must run before Left is computed, since both the selection and the text are placed by the
  // scroll it settles.
  UpdateTextFieldScroll(AItem, Text, AState.FieldCaret, AState.FieldScroll);
  const int Length = int(Text.size());
  // The caret may lie on either side of the anchor, and both may lie past the text: caret 9 and
  // anchor 2 in a text of 5 select 2 to 5.
  const int Start = std::clamp(std::min(AState.FieldCaret, AState.FieldAnchor), 0, Length);
  const int End = std::clamp(std::max(AState.FieldCaret, AState.FieldAnchor), 0, Length);
  TCanvasStateScope Scope(ACanvas);
  ACanvas->setClipRect(AContentRect, Qt::IntersectClip);
  const double Left = AContentRect.left() - AState.FieldScroll;
  if (End > Start) {
    const double X1 = Left + MeasureFormControlText(AItem, Text.left(Start));
    const double X2 = Left + MeasureFormControlText(AItem, Text.left(End));
    const double Cy = AContentRect.center().y();
    const double S = std::max(11.0f, Finite(AItem.FontSize, 11));
    // The band is 1.44 times the font size high around the middle, 28.8 for a size of 20. It is
    // painted before the text so the glyphs stay on top.
    FillRect(ACanvas, QRectF(QPointF(X1, Cy - 0.72 * S), QPointF(X2, Cy + 0.72 * S)),
             AState.CanvasFocused ? kFormFieldSelectionFocused : kFormFieldSelectionBlurred);
  }
  SetControlFont(ACanvas, AItem, AItem.FontStyles, TextColorOf(AItem));
  const double Width = MeasureFormControlText(AItem, Text);
  // The 40 extra keeps the text from being cut at its measured width; the clip set above limits
  // what shows.
  DrawLine(ACanvas, QRectF(QPointF(Left, AContentRect.top()), QPointF(Left + Width + 40, AContentRect.bottom())), Text,
           Qt::AlignLeft);
}

bool FormControlCaretLine(const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          const THtmlViewerFormPaintState& AState, QPointF& ATop, QPointF& ABottom)
{
  // Both points are reset first, so a false result leaves them at the origin and not at an old
  // position.
  ATop = ABottom = QPointF();
  const QRectF Content = FormControlContentRect(AItem);
  // With an empty Value the caret stays at the start, even when DisplayText has something to show.
  QString Text = AControl.Value.isEmpty() ? QString() : AControl.DisplayText;
  // Keeps the part after the last newline: in "ab\ncd" it is at 2, so the text from 3 on, "cd",
  // remains. Without a newline, -1 + 1 keeps everything.
  if (AControl.Kind == hfckTextarea) Text = Text.mid(Text.lastIndexOf(u'\n') + 1);
  double X = Content.left();
  if (IsTextInput(AControl.Kind) && AState.FieldNodeId == AControl.NodeId) {
    // A selection replaces the caret, so no line is given while caret and anchor differ.
    if (AState.FieldCaret != AState.FieldAnchor) return false;
    // The caret indexes the shown text (one bullet per code unit for a password).
    X = Content.left() - AState.FieldScroll + MeasureFormControlText(AItem, Text.left(std::clamp(AState.FieldCaret, 0, int(Text.size()))));
  } else if (!Text.isEmpty()) {
    X = Content.left() + MeasureFormControlText(AItem, Text);
  }
  // The half puts a pen of width 1 on the middle of a pixel column: 12.3 becomes 12.5. The caret
  // stays at least 1 inside the right edge.
  X = std::min(RoundHalfEven(X) + 0.5, Content.right() - 1);
  const double Cy = Content.center().y();
  const double S = std::max(11.0f, Finite(AItem.FontSize, 11));
  ATop = QPointF(X, Cy - 0.6 * S);
  ABottom = QPointF(X, Cy + 0.6 * S);
  return true;
}

void PaintFormControlCaret(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                           const THtmlViewerFormPaintState& AState)
{
  if (!ACanvas) return;
  QPointF Top, Bottom;
  if (!FormControlCaretLine(AItem, AControl, AState, Top, Bottom)) return;
  TCanvasStateScope Scope(ACanvas);
  // Replaces the opacity on the canvas, so the caret is drawn at full strength on a disabled or
  // translucent control too.
  ACanvas->setOpacity(1);
  ACanvas->setRenderHint(QPainter::Antialiasing, false);
  ACanvas->setPen(QPen(ToColor(TextColorOf(AItem)), 1));
  ACanvas->drawLine(Top, Bottom);
}

bool FormValidationBubbleBounds(const QRectF& AItemRect, const QString& AMessage, float AViewportWidth,
                                float ACanvasHeight, QRectF& ABounds)
{
  ABounds = QRectF();
  if (AMessage.isEmpty()) return false;
  const double W = AViewportWidth;
  // The width follows the message length within 140 and 360, and gives way to a narrow viewport.
  // In a viewport of 800, 30 characters give 30 * 6.2 + 24 = 210 and 100 characters stop at 360;
  // in one of 200 the limit is 192.
  const double Width = std::min(std::max(100.0, std::min(360.0, W - 8)), std::max(140.0, AMessage.size() * 6.2 + 24));
  // Moves the bubble left until 4 remain at the right edge; the left margin of 4 wins if both
  // cannot be kept.
  const double X = std::max(4.0, std::min(AItemRect.left(), W - Width - 4));
  double Y = AItemRect.bottom() + 6;
  // Goes above the item only when the canvas height is known (not negative), the bubble does not
  // fit below and the item's top is at least 54. Otherwise it stays below.
  if (ACanvasHeight >= 0 && Y + kFormBubbleHeight > ACanvasHeight && AItemRect.top() >= 54)
    Y = AItemRect.top() - kFormBubbleHeight - 6;
  ABounds = QRectF(X, Y, Width, kFormBubbleHeight);
  return true;
}

void PaintFormValidationBubble(QPainter* ACanvas, const QRectF& ABounds, const QString& AMessage)
{
  if (!ACanvas || ABounds.isEmpty()) return;
  TCanvasStateScope Scope(ACanvas);
  ACanvas->setOpacity(0.98);
  FillRect(ACanvas, ABounds, kFormTextColor, 4);
  ACanvas->setOpacity(1);
  StrokeRect(ACanvas, ABounds, kFormGroupHeaderText, 1, 4);
  SetCanvasTextFont(ACanvas, 12, 0, QString(), kFormWhite);
  DrawLine(ACanvas, ABounds.adjusted(10, 6, -10, -6), AMessage, Qt::AlignLeft, true);
}

// Decides where a group header is drawn. The first shown row repeats its header even in mid-group:
// with labels A, A, B and top index 1, both shown rows start one.
bool FormSelectPopupStartsHeader(const THtmlViewerFormControlSnapshot& AControl, int AIndex, int ATopIndex)
{
  if (AIndex < 0 || AIndex >= int(AControl.Options.size())) return false;
  const QString& Label = AControl.Options[size_t(AIndex)].GroupLabel;
  if (Label.isEmpty()) return false;
  if (AIndex == ATopIndex || AIndex == 0) return true;
  // Only the option just before is compared, ignoring case. Equal labels separated by another
  // option therefore get a header each.
  return Label.compare(AControl.Options[size_t(AIndex - 1)].GroupLabel, Qt::CaseInsensitive) != 0;
}

int FormSelectPopupHeaderCount(const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount)
{
  int Headers = 0;
  for (int Row = 0; Row < ACount; ++Row) {
    const int Index = ATopIndex + Row;
    if (Index >= int(AControl.Options.size())) break;
    if (FormSelectPopupStartsHeader(AControl, Index, ATopIndex)) ++Headers;
  }
  return Headers;
}

QSizeF FormSelectPopupSize(float AItemWidth, const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount)
{
  // Counts only rows that exist: 10 options from top index 7 with ACount 8 give 3.
  const int Rows = std::clamp(ACount, 0, std::max(0, int(AControl.Options.size()) - std::max(0, ATopIndex)));
  const int Headers = FormSelectPopupHeaderCount(AControl, ATopIndex, ACount);
  // The 2 added are the border of 1 at top and bottom. With no rows the popup keeps the height of
  // one.
  return QSizeF(std::max(kFormPopupMinWidth, Finite(AItemWidth)),
                std::max(kFormPopupRowHeight, Rows * kFormPopupRowHeight + Headers * kFormPopupHeaderHeight) + 2);
}

// Repeats the row walk of PaintFormSelectPopup, from y 1 with a header before its row, so a change
// to one must go into the other. A point on a header or the border gives -1; disabled options are
// returned like others.
int FormSelectPopupOptionAt(const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount, float ASurfaceWidth,
                            const QPointF& APoint)
{
  double Y = 1;
  for (int Row = 0; Row < ACount; ++Row) {
    const int Index = ATopIndex + Row;
    if (Index < 0 || Index >= int(AControl.Options.size())) break;
    if (FormSelectPopupStartsHeader(AControl, Index, ATopIndex)) Y += kFormPopupHeaderHeight;
    const QRectF RowRect(QPointF(1, Y), QPointF(ASurfaceWidth - 1, Y + kFormPopupRowHeight));
    // Right and bottom edges are excluded, so a point on the line between two rows belongs to the
    // lower one.
    if (APoint.x() >= RowRect.left() && APoint.x() < RowRect.right() && APoint.y() >= RowRect.top() &&
        APoint.y() < RowRect.bottom())
      return Index;
    Y += kFormPopupRowHeight;
  }
  return -1;
}

void PaintFormSelectPopup(QPainter* ACanvas, const QSizeF& ASize, const THtmlViewerFormControlSnapshot& AControl,
                          int ATopIndex, int ACount)
{
  if (!ACanvas || ASize.isEmpty()) return;
  TCanvasStateScope Scope(ACanvas);
  ACanvas->setOpacity(1);
  const double W = ASize.width();
  FillRect(ACanvas, QRectF(QPointF(0, 0), ASize), kFormWhite, 2);
  // The inset of a half keeps the border of width 1 inside the surface.
  StrokeRect(ACanvas, QRectF(QPointF(0.5, 0.5), QPointF(W - 0.5, ASize.height() - 0.5)), kFormBoxBorderColor, 1, 2);
  double Y = 1;
  for (int Row = 0; Row < ACount; ++Row) {
    const int Index = ATopIndex + Row;
    if (Index < 0 || Index >= int(AControl.Options.size())) break;
    const THtmlViewerFormOptionSnapshot& Option = AControl.Options[size_t(Index)];
    if (FormSelectPopupStartsHeader(AControl, Index, ATopIndex)) {
      FillRect(ACanvas, QRectF(QPointF(1, Y), QPointF(W - 1, Y + kFormPopupHeaderHeight)), kFormGroupHeaderFill);
      SetCanvasTextFont(ACanvas, 13, hfsBold, QString(), kFormGroupHeaderText);
      DrawLine(ACanvas, QRectF(QPointF(9, Y), QPointF(W - 7, Y + kFormPopupHeaderHeight)), Option.GroupLabel, Qt::AlignLeft);
      Y += kFormPopupHeaderHeight;
    }
    const QRectF RowRect(QPointF(1, Y), QPointF(W - 1, Y + kFormPopupRowHeight));
    const bool Active = Index == AControl.ActiveOptionIndex;
    // The active fill takes precedence over the selected one. In the text colour disabled comes
    // first, so an active disabled option keeps its grey text.
    if (Active) FillRect(ACanvas, RowRect, kFormFocusColor);
    else if (Option.Selected) FillRect(ACanvas, RowRect, kFormPopupSelectedColor);
    const TAlphaColor Color = Option.Disabled ? kFormDisabledOptionColor : (Active ? kFormWhite : kFormTextColor);
    SetCanvasTextFont(ACanvas, 13, 0, QString(), Color);
    // Options with a group label are indented by 12 under their header.
    const double Indent = Option.GroupLabel.isEmpty() ? 0 : 12;
    DrawLine(ACanvas, QRectF(QPointF(9 + Indent, Y), QPointF(W - 7, Y + kFormPopupRowHeight)), Option.Text, Qt::AlignLeft);
    Y += kFormPopupRowHeight;
  }
}
