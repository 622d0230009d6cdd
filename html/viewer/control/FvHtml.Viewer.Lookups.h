#pragma once
// Searches of the painted scene, nested documents included: the link under a point, the first
// link in document order and the top of the content that comes from a set of DOM nodes. They
// read the scene and never paint. Nested documents of containers and table cells are searched
// where the painter draws them (resolved through the nested scene cache at the drawn width),
// and no deeper than the painter draws (kHtmlNestedDrawDepthLimit): what is not drawn cannot be
// hit. Table cells are prepared only when a point hits them and they carry no link of their own.
//
// UI thread; the caller installs the viewport's nesting context (THtmlNestingContextScope). A failure of a nested
// scene build passes to the caller; items, cells and indexes outside their arrays are skipped.
// AViewport may be null (nested documents then resolve without one).
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <cstdint>

class IHtmlSceneViewport;

// The topmost link under APoint (document coordinates): the item painted last wins. False with
// an empty href and node id 0 when there is none.
bool FindLinkAtPoint(const IHtmlSceneViewport* AViewport, const QPointF& APoint, const QList<THtmlPaintItem>& AItems,
                     QString& AHref, uint64_t& ANodeId);

// The first link in document order, with the centre of its first piece moved by AOffset.
// False with an empty href, node id 0 and point (0, 0) when the scene has no link.
bool FindFirstLink(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems, const QPointF& AOffset,
                   QString& AHref, uint64_t& ANodeId, QPointF& APoint);

// The smallest top (moved by AOffset's y) of the scene content whose source node id is in
// ANodeIds. False with 0 when nothing comes from those nodes or the set is empty.
bool FindFragmentTargetTop(const IHtmlSceneViewport* AViewport, const QSet<uint64_t>& ANodeIds,
                           const QList<THtmlPaintItem>& AItems, const QPointF& AOffset, float& ATop);

// Every source node id the scene's visible content carries, nested documents and cells
// included: a cheap first test before FindFragmentTargetTop.
void CollectSceneSourceNodeIds(const IHtmlSceneViewport* AViewport, const QList<THtmlPaintItem>& AItems,
                               QSet<uint64_t>& AIds);

// The node id a linked cell stands for: the first run carrying the cell's link, else the first
// run with a source, else 0.
uint64_t LinkedCellNodeId(const THtmlLayoutCell& ACell);
