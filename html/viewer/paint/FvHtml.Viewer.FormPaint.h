#pragma once
// The viewer draws form controls itself, no platform widgets: the box of every control, check
// boxes, radio buttons and switches, list-box rows, the text of inputs and buttons, the arrow of
// drop-down selects, the caret and selection of the text field being edited, the option list of
// the select popup and the validation message. Everything is painted from a control snapshot of
// the form state and the little focus and editing state the viewport keeps
// (THtmlViewerFormPaintState); which control is focused, edited or reported is decided by the
// viewport's form controls, not here.
//
// Painters take the item in the canvas's coordinates and restore what they change on the canvas;
// a null canvas paints nothing. Measuring needs a QGuiApplication (without one widths are 0).
// Nothing raises. UI thread (the text measure is any thread).
#include "html/binding/FvHtml.FormState.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QPainter;

// Colours of the painted controls.
inline constexpr TAlphaColor kFormTextColor = 0xFF202124u;
inline constexpr TAlphaColor kFormFocusColor = 0xFF1769E0u;
inline constexpr TAlphaColor kFormBoxBorderColor = 0xFF747B84u;
inline constexpr TAlphaColor kFormSwitchOnColor = 0xFF0793C3u;
inline constexpr TAlphaColor kFormSwitchOffColor = 0xFFD8E2EBu;
inline constexpr TAlphaColor kFormKnobBorderColor = 0x3D10182Bu;
inline constexpr TAlphaColor kFormListSelectedBlurColor = 0xFFD5E5FAu;
inline constexpr TAlphaColor kFormPopupSelectedColor = 0xFFDCE9FAu;
inline constexpr TAlphaColor kFormListActiveOutlineColor = 0xFF174EA6u;
inline constexpr TAlphaColor kFormDisabledOptionColor = 0xFF9AA0A6u;
inline constexpr TAlphaColor kFormArrowColor = 0xFF4B5159u;
inline constexpr TAlphaColor kFormGroupHeaderFill = 0xFFF1F3F4u;
inline constexpr TAlphaColor kFormGroupHeaderText = 0xFF5F6368u;
inline constexpr TAlphaColor kFormFieldSelectionFocused = 0xFFB3D4FCu;
inline constexpr TAlphaColor kFormFieldSelectionBlurred = 0xFFDCDFE4u;
inline constexpr TAlphaColor kFormWhite = 0xFFFFFFFFu;

// The popup's geometry: at most 8 option rows of 25 px, group headers of 21 px, at least 90 px wide.
inline constexpr int kFormPopupMaxRows = 8;
inline constexpr float kFormPopupRowHeight = 25;
inline constexpr float kFormPopupHeaderHeight = 21;
inline constexpr float kFormPopupMinWidth = 90;
inline constexpr float kFormBubbleHeight = 48;
// A control shows and measures at most this many code units of its text: a page may put
// megabytes into a value, and laying them out on every paint would freeze the window.
inline constexpr qsizetype kFormShownTextMax = 32768;

// The viewport's focus and editing state as the painters read it. FieldScroll is brought up to
// date by the edited-field painter (the scroll follows the caret).
struct THtmlViewerFormPaintState {
  uint64_t ActiveNodeId = 0;
  uint64_t FieldNodeId = 0;
  int FieldCaret = 0;
  int FieldAnchor = 0;
  float FieldScroll = 0;
  uint64_t OpenSelectNodeId = 0;
  bool CanvasFocused = false;
};

// A control's text size (never below 11) and family (empty: the canvas default).
float FormControlFontSize(const THtmlPaintItem& AItem);
QString FormControlFontFamily(const THtmlPaintItem& AItem);
// The item inset by its padding and stroke (at least 2 px left and right, 1 px top and bottom).
QRectF FormControlContentRect(const THtmlPaintItem& AItem);
// The width of AText in the item's font on one line; trailing white space counts.
float MeasureFormControlText(const THtmlPaintItem& AItem, const QString& AText);
// Keeps the caret (ACaret code units into AText, the shown text) inside the content width by
// moving AScroll; AScroll ends in [0, max(0, text width - available width)].
void UpdateTextFieldScroll(const THtmlPaintItem& AItem, const QString& AText, int ACaret, float& AScroll);

// A list box row height: max(1, (item height - 4) / max(1, visible rows)).
float FormListBoxRowHeight(const THtmlPaintItem& AItem, int AVisibleOptionCount);

// The control item: box, glyphs, rows or text, by kind. AState.FieldScroll may change.
void PaintFormControlItem(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          THtmlViewerFormPaintState& AState);
// The text of the field being edited, scrolled, with its selection, clipped to AContentRect, at
// the canvas's opacity (the control painter sets the control's).
void PaintEditedTextField(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          const QRectF& AContentRect, THtmlViewerFormPaintState& AState);
// The caret of the focused text control (the caller decides that it blinks on and the control
// takes text): false when no caret is to be drawn (a selection in the edited field).
bool FormControlCaretLine(const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                          const THtmlViewerFormPaintState& AState, QPointF& ATop, QPointF& ABottom);
void PaintFormControlCaret(QPainter* ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl,
                           const THtmlViewerFormPaintState& AState);

// Where the validation message of a control with AItemRect goes: below it, or above it when a
// canvas of ACanvasHeight (< 0: no canvas) would cut it off and there is room. False for an
// empty message.
bool FormValidationBubbleBounds(const QRectF& AItemRect, const QString& AMessage, float AViewportWidth,
                                float ACanvasHeight, QRectF& ABounds);
void PaintFormValidationBubble(QPainter* ACanvas, const QRectF& ABounds, const QString& AMessage);

// The popup rows: option AIndex starts a group header when it has a label and is the top row,
// the first option or its label differs (ignoring case) from the previous option's.
bool FormSelectPopupStartsHeader(const THtmlViewerFormControlSnapshot& AControl, int AIndex, int ATopIndex);
int FormSelectPopupHeaderCount(const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount);
// Width max(90, AItemWidth), height max(25, rows x 25 + headers x 21) + 2.
QSizeF FormSelectPopupSize(float AItemWidth, const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount);
// The option whose row holds APoint (surface coordinates); -1 on a header or outside the rows.
int FormSelectPopupOptionAt(const THtmlViewerFormControlSnapshot& AControl, int ATopIndex, int ACount, float ASurfaceWidth,
                            const QPointF& APoint);
void PaintFormSelectPopup(QPainter* ACanvas, const QSizeF& ASize, const THtmlViewerFormControlSnapshot& AControl,
                          int ATopIndex, int ACount);
