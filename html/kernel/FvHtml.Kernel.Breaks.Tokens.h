#pragma once
// The records word segmentation and tab stops work on: the fragment fields they read, the
// pending line's tokens and the width measure. Only the fields these routines use are here;
// the layout's full run and token records take their place once the line layout is built.
// Plain value types: any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QRectF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Font style flags, one bit each.
enum THtmlFontStyle : uint8_t { hfsBold = 1, hfsItalic = 2, hfsUnderline = 4 };
using THtmlFontStyles = uint8_t;

// The fragment fields word segmentation reads.
struct THtmlParagraphFragment {
  THtmlLayoutRunKind Kind = mlrText;
  QString Text;
  bool PreserveWhitespace = false;
  bool NoWrapText = false;
  THtmlWordBreakKind WordBreakKind = mwbNormal;
  THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
};

// One item of the pending line. Rect is relative to the line until the line is placed.
struct THtmlTextLayoutToken {
  THtmlLayoutRunKind Kind = mlrText;
  QRectF Rect;
  QString Text;
  int SourceParagraphIndex = 0;
  int SourceFragmentIndex = 0;
  uint64_t SourceNodeId = 0;
  int SourceTextOffset = 0;
  int SourceTextLength = 0;
  bool IsTabStop = false;
  float TabIntervalPx = 0;
  float TabPositionPx = 0;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  int EmbeddingLevelHint = 0;
  int BidiContextDepth = 0;
  bool PreserveWhitespace = false;
  bool IsCollapsibleWhitespace = false;
  float FontSize = 0;
  THtmlFontStyles FontStyles = 0;
  QString FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  bool StrikeThrough = false;
  float LineHeight = 0;
  float LetterSpacing = 0;
  QString LinkHref;
};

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
