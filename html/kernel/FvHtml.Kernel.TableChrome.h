#pragma once
// For the table painter: whether a cell is painted as a button-like box (a newsletter's
// call-to-action cell) and which rectangle and text paddings the box gets; the paint records of
// a table's rows; relative row offsets; and the paint order of rows and cells by layer, z-index
// and index. Pure: reads layout records, returns values; drawing is elsewhere.
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QRectF>
#include <QString>

// One painted cell.
struct THtmlPaintTableCellMeta {
  int32_t RowIndex = 0;
  int32_t LastRowIndex = 0;
  int32_t ColumnIndex = 0;
  int32_t CellIndex = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
  QRectF Rect;
  QString TextSnippet;
  int32_t NestedHtmlLength = 0;
  QString ImageUrl;
  bool IsSpanContinuation = false;
  bool HasTextBreakToken = false;
  THtmlTextLayoutBreakToken TextBreakToken;
  bool HasClippedText = false;
  QString ContentResumeSignature;
};

// What the chrome decisions ask of the viewer; may be absent, and then every cell is plain.
class IHtmlTableCellChromeContext {
public:
  virtual ~IHtmlTableCellChromeContext() = default;
  virtual QString BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) = 0;
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
  virtual float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                 float ALetterSpacing) = 0;
};

// The paint-relevant fields of one row block.
struct THtmlPaintTableRow {
  TAlphaColor BackgroundColor = 0;
  QString BackgroundImageKey;
  TAlphaColor BorderColor = 0;
  float BorderWidth = 0;
  float BorderRadius = 0;
  bool HasShadow = false;
  THtmlPositionKind PositionKind = mpStatic;
  int32_t ZIndex = 0;
  THtmlLayoutSectionKind SectionKind = mlsNone;
  bool TableIsPresentation = false;
  THtmlBackgroundSizeKind BackgroundSize{};
  THtmlBackgroundRepeatKind BackgroundRepeat{};
  bool BackgroundLayerSpansTable = false;
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX{};
  THtmlBackgroundPositionKind BackgroundPositionY{};
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
};

struct THtmlCellChromeRect {
  QRectF Rect;
  float PaddingLeft = 0, PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0;
};

bool IsChromeCandidateCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
bool IsBlankSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
// False too when a narrow blank neighbour of the same colour shows the cell is a painted button
// made of spacer cells.
bool ShouldPaintCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
                           const QList<QRectF>& ARects, const QList<THtmlPaintTableCellMeta>& AMetas,
                           const QList<THtmlLayoutCell>& ACells);
THtmlCellChromeRect ResolveCellChromeRect(IHtmlTableCellChromeContext* AContext, const QRectF& ARect, const QString& AText,
                                          const THtmlLayoutCell& ACell);
// The letter spacing of a button cell's one-line label: its first text run's (a link inside the
// cell styles it), else the cell's own; 0 when it is not finite.
float CellLabelLetterSpacing(const THtmlLayoutCell& ACell);
// The lower-cased HTML holds a button, canvas, rule, frame, image, input, svg, table or video.
bool HtmlHasReplacedElements(const QString& AHtml);

QList<THtmlPaintTableRow> BuildPaintTableRows(const QList<THtmlLayoutBlock>& ARows);
QRectF OffsetRelativeRect(const QRectF& ARect, const THtmlLayoutBlock& ABlock);
int PaintLayerOf(THtmlPositionKind APosition, int32_t AZIndex);
bool PaintOrderAfter(int ALayerA, int32_t AZA, int32_t AIndexA, int ALayerB, int32_t AZB, int32_t AIndexB);
// Stable: layer, then z-index, then index, all ascending.
void SortRowPaintOrder(const QList<THtmlPaintTableRow>& ARows, QList<int32_t>& AOrder);
void SortCellPaintOrder(const QList<THtmlLayoutCell>& ACells, QList<int32_t>& AOrder);
