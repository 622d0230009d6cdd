#pragma once
// For the scene tests that place id'd blocks where Chromium puts them: the union of the items
// of each id'd block of a page laid out at 800 px.

#include "html/scene/FvHtml.Scene.Prepare.h"

#include <QHash>
#include <QRectF>
#include <QString>

inline QHash<QString, QRectF> SceneBoxesById(const QString& AHtml)
{
  QList<QString> ids;
  const THtmlPaintScene scene = BuildHtmlPaintScene(AHtml, 800, &ids);
  QHash<QString, QRectF> out;
  for (const THtmlPaintItem& item : scene.Items) {
    if (item.SourceBlockIndex < 0 || item.SourceBlockIndex >= ids.size() || ids[item.SourceBlockIndex].isEmpty()) continue;
    const QString& id = ids[item.SourceBlockIndex];
    out[id] = out.contains(id) ? out[id].united(item.Rect) : item.Rect;
  }
  return out;
}
