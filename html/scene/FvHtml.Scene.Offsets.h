#pragma once
// The last steps before painting: positioned blocks move their items (relative offset, absolute
// position in a container, centring in a single container item), and a scene's items are put
// into paint order (negative z-index, normal flow, positioned, positive z-index) with the order
// of rows and cells inside table items. Nothing raises; a scene is used by one thread at a time.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QList>

// Moves Rect, every cell and row rectangle and every text token's Rect; nothing for (0, 0).
void TranslateSceneGeometry(THtmlPaintItem& AItem, float ADx, float ADy);
// Moves by left/top (else -right/-bottom) and takes the block's ZIndex and PositionKind, which
// is returned.
THtmlPositionKind ApplyRelativeOffset(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
// Inside a container whose origin is the coordinate origin.
void ApplyAbsolutePosition(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AContainerWidth,
                           float AContainerHeight);
// Centres the item inside the only item of AContainerItems when the block asks for centring and
// the item is at most half that item's size; false (nothing changed) otherwise.
bool TryCenterInSingleItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
                           const QList<THtmlPaintItem>& AContainerItems);

// Stable merge sort of the items by paint order, then each table item's row and cell orders.
void PrepareScenePaintOrder(QList<THtmlPaintItem>& AItems);
void PrepareScenePaintOrder(THtmlPaintScene& AScene);
