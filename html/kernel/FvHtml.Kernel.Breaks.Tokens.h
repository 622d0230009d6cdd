#pragma once
// What word segmentation and tab stops work on: the paragraph and token records, the pending
// line and the width measure. Plain value types: any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The line being built: its items in logical order and the sum of their advances.
struct THtmlPendingLine {
  std::vector<THtmlTextLayoutToken> LineTokens;
  float LineWidth = 0;
};

// Width of a text on one line in one direction, bidi controls ignored; the text measuring of
// the engine implements it. Must not raise; callable from the thread that lays out.
class IHtmlShapedTextMeasure {
public:
  virtual ~IHtmlShapedTextMeasure() = default;
  virtual float MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                       const QString& AFontFamily, float ALetterSpacing,
                                       THtmlTextDirectionKind ADirection) const = 0;
};
