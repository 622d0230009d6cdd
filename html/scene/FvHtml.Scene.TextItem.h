#pragma once
// Text paint items: the box (shadow, background, background image, border), the clip and the
// laid-out tokens of an mpiText item painted on a QPainter; and the probes of text items (the
// rectangles with visible text, image and link data). A null context or canvas draws nothing;
// nothing raises; the thread that owns the canvas calls.

#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// The viewer's services for painting a text item. Borrowed for one call; must not raise.
class IHtmlTextPaintItemDrawContext : public IHtmlTextTokenDrawContext {
public:
  virtual bool AllowRemoteImages() const = 0;
  virtual bool IsRemoteUrl(const QString& AUrl) const = 0;
  // Neither loaded nor drawn from the cache; the blocked placeholder stands in.
  virtual bool IsImageBlocked(const QString& AUrl) const { return IsRemoteUrl(AUrl) && !AllowRemoteImages(); }
  // Destination of a background image for the background size and position.
  virtual QRectF FitBitmapRect(float ABitmapWidth, float ABitmapHeight, const QRectF& ATargetRect,
                               THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct,
                               float ASizeHPct, float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX,
                               THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct,
                               bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx,
                               float APosYPx) const = 0;
  virtual void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClipRect,
                                           const QRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) = 0;
  virtual void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ACornerRadius) = 0;
};

void PaintTextItemTokens(IHtmlTextPaintItemDrawContext* AContext, QPainter* ACanvas, const THtmlPaintItem& AItem);

// Text with something other than blanks, no-break spaces, tabs and line breaks.
bool HasVisibleProbeText(const QString& AText);
void AddTextProbe(QList<THtmlSceneProbe>& AProbes, const QString& AText, const QString& AUrl, const QRectF& ARect);
// The probes of a text token: a piece of several words (text that may not wrap is laid out as
// one) gives one a word, each where it is drawn.
void AddTokenTextProbes(QList<THtmlSceneProbe>& AProbes, const THtmlTextLayoutToken& AToken);
void AddSceneProbe(QList<THtmlSceneProbe>& AProbes, const QString& AImageAlt, const QString& AImageCaption,
                   const QString& AImageKey, const QString& AUrl, const QRectF& ARect);
void CollectTextItemProbes(const THtmlPaintItem& AItem, QList<THtmlSceneProbe>& ATextProbes,
                           QList<THtmlSceneProbe>& AImageProbes);
