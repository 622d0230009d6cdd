#pragma once
// A table cell's content box, prepared once before the cell is painted or probed: the inner
// rectangle inside the paddings (vertical paddings giving way so one line fits), the text
// rectangle the flow uses, the cell's flow pieces and their placed rectangles. Keeps no state;
// the flow comes from FvHtml.Kernel.CellFlow.h. Any thread; nothing raises.
#include "html/kernel/FvHtml.Kernel.CellFlow.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

struct THtmlPreparedTableCellContent {
  QRectF InnerRect;
  QRectF TextRect;
  QList<THtmlCellFlowFragment> FlowFragments;
  QList<THtmlCellContentFragment> Fragments;
};

// True when the cell has a non-empty text rectangle and its pieces were built; on false,
// APrepared holds what was set before the failing step. ABitmap (null: none) goes to the flow.
bool LayoutCellContent(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, const QString& ACellText,
                       const QRectF& ACellRect, const QImage* ABitmap, THtmlPreparedTableCellContent& APrepared);
QRectF ResolveCellTextRect(const THtmlLayoutCell& ACell, const QRectF& AInnerRect);
// A box of AWidth x AHeight at the top of ARect, placed horizontally by AAlign.
QRectF AlignCellContentRect(THtmlTextAlign AAlign, const QRectF& ARect, float AWidth, float AHeight);
