#pragma once
// Images in the scene: the paint item of an image block, sized by rules tuned for mail images
// (icons, tall banners, hero images, images whose size is not known yet, which take placeholder
// heights of 80 px, 72 px nested and 24 px in presentation tables until the natural size is
// registered and the scene is rebuilt), and the three canvas routines that stand in for an
// image that is not shown: a placeholder box with a message, the missing-image icon and the
// browser-style fallback (icon and alt text).
//
// Nothing raises. The item builder runs on any scene-building thread (the bitmap and natural
// size look-ups take the image lock); the drawing routines on the thread that owns the canvas.
// The viewport may be null (no bitmaps, no viewport width); a null canvas draws nothing.
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QRectF>
#include <QString>

class IHtmlSceneViewport;
class QPainter;

// AItem starts empty; ATop is the flow position, ALeft/AWidth the span offered. AFlowBottom:
// where the next block may start (2 px below an icon of the root document).
void BuildImagePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth,
                         bool ARootScene, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                         int ABlockIndex, float& AFlowBottom);

// The icon (at most 22 x 22) 6 px inside ARect's top-left corner; nothing when it would be
// narrower or lower than 10 px.
void DrawMissingImageIcon(QPainter* ACanvas, const QRectF& ARect);
// A light box with the icon at its inner top-left corner (when there is room) and the message
// word-wrapped beside it.
void DrawImagePlaceholder(QPainter* ACanvas, const QRectF& ARect, const QString& AMessage);
// The icon at ARect's own top-left corner and the trimmed alt text on one line after it; a
// colour without alpha draws black, a size of 0 or below 16 px.
void DrawBrowserImageFallback(QPainter* ACanvas, const QRectF& ARect, const QString& AAltText, TAlphaColor AFontColor,
                              float AFontSize, const QString& AFontFamily);
