#pragma once
// Keys of the viewer's cached results. No cached scene is ever invalidated because its content
// changed: every key names all inputs that decide the result (a digest of the HTML, the widths,
// the screen size, the image state it depends on, the build's switches), so a changed input is
// a new key and old entries leave only by eviction.
#include "html/dom/FvHtml.Text.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"

#include <QImage>
#include <QList>
#include <QString>

// A value in hundredths, rounded half to even (12.3456 gives 1235).
qint64 HtmlHundredths(float AValue);

QString BuildImageSceneCacheKey(const QString& AHtml, float AWidth, bool ARemoteImagesAllowed, int64_t AImageRevision,
                                bool AFastLayoutPass);
// The key of the fast first pass that the exact scene under AKey stands in for (all other inputs
// the same); empty when AKey is not the key of an exact document scene.
QString FastPassSceneKeyFor(const QString& AKey);
// The exact scene's key for a fast pass's key; empty when AKey is not a fast pass's key.
QString ExactSceneKeyFor(const QString& AKey);
QString BuildNestedSceneCacheKey(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                                 int64_t AImageGeneration);
// Nested HTML without images keeps its key, and its cached scene, when images arrive.
int64_t NestedImageGeneration(const QString& AHtml, const THtmlViewportImageState* AViewer);
QString NestedSceneKeyFor(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                          const THtmlViewportImageState* AViewer);
QString NestedSourceKey(const QString& AHtml, const QString& AStyleText, float AWidth, float ACssWidth,
                        const THtmlViewportImageState* AViewer);
QString HtmlContentKey(const QString& AHtml);
// An img, picture, svg, video, canvas, object or embed element; answered once per HTML digest.
bool HtmlHasIntrinsicImageContent(const QString& AHtml);
QString FloatListKey(const QList<float>& AValues);

// Keys of a cell's measured paragraphs and heights: the cell's measure signature and the width in
// hundredths, then "|img=" and this thread's image generation when the cell has image content.
QString CellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth);
QString CellHeightKey(const THtmlLayoutCell& ACell, float AWidth);
// The shared measure table's value under CellHeightKey(ACell, AWidth); on false AKey holds that
// key. A pinned cell keeps the value found beside its key: found again, neither the key nor the
// table is read.
bool TryGetSharedCellHeight(const THtmlLayoutCell& ACell, float AWidth, QString& AKey, float& AValue);
// Stores AValue under AKey (what TryGetSharedCellHeight gave) and keeps what the table then holds
// beside the pinned cell.
void StoreSharedCellHeight(const THtmlLayoutCell& ACell, float AWidth, const QString& AKey, float AValue);
// Without a bitmap (nullptr or a null image) the cell height key, image part included, followed
// by the image part once more, so the two keys of a cell with images stay apart.
QString CellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const QImage* ABitmap);
