#pragma once
// The scene look-up behind the viewport's table-column query (the viewport's selection queries
// themselves are its methods, in FvHtml.Viewer.SelectionQueries.cpp). UI thread: nested scenes
// are resolved through the scene cache in the caller's nesting context.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QPointF>

#include <cstdint>

class IHtmlSceneViewport;

// The column of the topmost table cell under APoint (document coordinates of AItems), searched
// from the last item to the first; nested HTML of an item is searched first (its point moved by
// the content box), a table inside a cell's own content is not. AColumn -1 and AWidths empty
// when none; nothing deeper than the selection's nesting limit is searched.
bool FindTableColumnAtPoint(const QList<THtmlPaintItem>& AItems, const QPointF& APoint,
                            const IHtmlSceneViewport* AViewport, int32_t& AColumn, QList<float>& AWidths);
