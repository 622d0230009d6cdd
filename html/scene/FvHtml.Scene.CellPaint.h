#pragma once
// Table cells painted and probed. Here rather than in html/kernel because the cell's chrome uses
// the scene's box painters (FvHtml.Scene.BoxPaint.h) and the probes are scene records; the
// content drawing and the cell rules are the kernel's (FvHtml.Kernel.CellRender.h).
//
// A cell paints, in order: the compact-button decision, shadow, background, background image,
// border, then its pieces (image, text, nested HTML). The viewer's services come through
// IHtmlTableCellRenderContext, borrowed for one call. A null context or canvas paints and
// collects nothing; the canvas state is restored; nothing raises; the thread that owns the
// canvas calls.
#include "html/kernel/FvHtml.Kernel.CellRender.h"
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

void PaintTableCell(IHtmlTableCellRenderContext* AContext, QPainter* ACanvas, const QRectF& ACellRect,
                    const QString& ACellText, const THtmlLayoutCell& ACell, bool ABorderCollapse,
                    const THtmlPaintTableCellMeta& AMeta, int32_t ACellIndex, const QList<QRectF>& AAllRects,
                    const QList<THtmlPaintTableCellMeta>& AAllMetas, const QList<THtmlLayoutCell>& AAllCells);

// The rectangles with the text, image and link of every visible piece of the item's cells.
void CollectTableCellProbes(IHtmlTableCellRenderContext* AContext, const THtmlPaintItem& AItem,
                            QList<THtmlSceneProbe>& ATextProbes, QList<THtmlSceneProbe>& AImageProbes, int ADepth);
