#pragma once
// Backgrounds and borders of the boxes the viewer paints: a colour or linear gradient fill, the
// uniform or per-side border (with the CSS border triangle), and vertical placement of content
// inside a box. Backgrounds and borders are painted on whole device pixels where the canvas only
// moves or scales. A null painter or an empty box paints nothing; the painter's state is restored.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QRectF>

class QPainter;

// ARect on whole device pixels, each edge to the nearest (halves go right and down), as browsers
// snap boxes before they paint them; ARect itself where the canvas turns or skews, or where
// snapping would leave nothing.
QRectF SnapBoxToDevicePixels(const QPainter* ACanvas, const QRectF& ARect);
void PaintBoxBackground(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, bool AHasGradient,
                        float AGradientAngleDeg, const QList<THtmlLinearGradientStop>& AStops, float ACornerRadius);
void PaintBoxBorder(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float AThickness, float ACornerRadius,
                    THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths,
                    const THtmlBorderSideColors& ASideColors, bool ADashed);
void PaintUniformBoxBorder(QPainter* ACanvas, const QRectF& ARect, TAlphaColor AColor, float AThickness,
                           float ACornerRadius, THtmlBorderEdges AEdges, bool ADashed);
QRectF AlignRectVertically(const QRectF& ARect, float AContentHeight, THtmlVerticalAlign AAlign);
