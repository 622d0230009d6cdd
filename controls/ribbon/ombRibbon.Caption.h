#pragma once
// Measuring and wrapping of ribbon captions. A "|" in a caption forces a line break; large
// captions wrap at spaces, never inside a word. Widths come from the text measurement cache.
// UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QStringList>

QString ExpandCaptionBreaks(const QString& AText);
bool CaptionHasLineBreak(const QString& AText);
bool CaptionHasBreakOrSpace(const QString& AText);
// Widest line or word plus 4; 0 for an empty text.
float MultiLineTextWidth(const QString& AText, float ASize, float ASizeDelta, float AMinSize);
float LongestWordWidth(const QString& AText, float ASize, float ASizeDelta, float AMinSize);
int CountWrappedLines(const QString& AText, float AMaxWidth, float ASize, float ASizeDelta, float AMinSize);
// The narrowest whole width in [max(1, ceil(AMinWidth)), max(ceil(AMaxWidth), lo)] that gives
// at most AMaxLines lines; the upper bound when none does.
float MinWidthForLines(const QString& AText, float AMinWidth, float AMaxWidth, int AMaxLines,
                       float ASize, float ASizeDelta, float AMinSize);
// Lines wrapped in the painter's current font; no wrapping without a painter.
QStringList WrapCaptionLines(QPainter* ACanvas, const QString& AText, float AMaxWidth);
void DrawWrappedCaption(QPainter* ACanvas, const QRectF& ARect, const QString& AText, float AOpacity,
                        TOmbTextAlign AHorzAlign, TOmbTextAlign AVertAlign, float ALineSpacing);
