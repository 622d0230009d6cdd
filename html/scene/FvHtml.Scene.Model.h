#pragma once
// The paint scene: the records between layout and painting. Scene preparation fills the item
// array; the viewer derives fragments, layout objects, tree nodes, chunks, stacking contexts and
// the three property trees from it. Plain value records: texts and arrays only, every link an
// index into the same scene's arrays (-1 none), so a built scene copies and crosses threads.
// Geometry is document pixels, origin at the top left of the content, y downwards.
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.FormControls.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/kernel/FvHtml.Kernel.TableChrome.h"
#include "html/kernel/FvHtml.Kernel.TableConstraints.h"
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

enum THtmlPaintItemKind : uint8_t { mpiText, mpiRule, mpiImage, mpiTableRow, mpiTableGroup, mpiContainer };
enum THtmlLayoutFragmentKind : uint8_t { mlfBlock, mlfTextToken, mlfImage, mlfTableRow, mlfTableCell, mlfContainer };
enum THtmlLayoutObjectKind : uint8_t { mloBlock, mloImage, mloTableRow, mloContainer };
enum THtmlPaintChunkKind : uint8_t { mpcNormalFlow, mpcFloat, mpcPositioned, mpcStackingContext };
enum THtmlStackingContextPhase : uint8_t { mscpNegativeZ, mscpInFlow, mscpFloat, mscpPositionedAuto, mscpPositiveZ };

// Visible when the alpha byte is not zero.
inline bool HtmlColorVisible(TAlphaColor AColor) { return AColor > 0x00FFFFFFu; }

// How a table's width was solved, kept for the dump.
struct THtmlPaintTableSolverTrace {
  QString TableKey;
  QString WidthSource;
  float AvailableWidth = 0;
  float EffectiveBlockWidth = 0;
  float TableAvailableWidth = 0;
  float PreferredWidth = 0;
  float GridMinWidth = 0;
  float IntrinsicPreferredWidth = 0;
  float SoftPreferredWidth = 0;
  float ContentPreferredWidth = 0;
  float UsedWidth = 0;
  bool UsedMeasuredHeights = false;
  QList<float> RowHeights;
  QList<THtmlPaintTableRowSpanAdjustment> RowSpanAdjustments;
  // The cells' content widths the solve measured, for the solve after an edit of one row.
  QList<THtmlCellWidthsEntry> CellWidths;
};

// The transform fields shared by items, fragments and layout objects. Here and in the effect
// records below the flags come last, so a page's token fragments carry no padding.
struct THtmlPaintTransform {
  float TransformTranslateX = 0;
  float TransformTranslateY = 0;
  float TransformScaleX = 1;
  float TransformScaleY = 1;
  float TransformRotationDeg = 0;
  float TransformOriginX = 50;
  float TransformOriginY = 50;
  float TransformSkewXDeg = 0;
  float TransformSkewYDeg = 0;
  bool HasTransform = false;
  bool TransformOriginXIsPercent = true;
  bool TransformOriginYIsPercent = true;
};

struct THtmlPaintFilter {
  float FilterBlurPx = 0;
  float FilterBrightness = 1;
  float FilterGrayscale = 0;
  bool HasFilter = false;
};

struct THtmlPaintItem : THtmlPaintTransform, THtmlPaintFilter {
  THtmlPaintItemKind Kind = mpiText;
  uint64_t SourceNodeId = 0;
  int32_t PaintOrder = 0;
  int32_t SourceBlockIndex = -1;
  int32_t SourceBlockCount = 0;
  QRectF Rect;  // border box
  // Where the item's element reaches beyond it (a list item round the blocks inside it), or null:
  // geometry only, nothing paints it.
  QRectF ElementBounds;
  QString Text;
  QString NestedHtml;
  float NestedVisualHeight = 0;
  float NestedContentOffsetY = 0;
  // Tables
  QList<QString> Cells;
  QList<THtmlLayoutCell> CellItems;
  QList<QRectF> CellRects;
  QList<int32_t> CellPaintOrder;
  QList<THtmlPaintTableRow> TableRows;
  QList<QRectF> TableRowRects;
  QList<int32_t> TableRowPaintOrder;
  QList<float> TableColumnWidths;
  float TableCellSpacing = 0;
  bool TableBorderCollapse = false;
  QString TableKey;
  QList<THtmlPaintTableCellMeta> TableCells;
  THtmlPaintTableSolverTrace TableSolverTrace;
  // Text
  std::vector<THtmlTextLayoutToken> TextTokens;  // as the line layout gives them
  bool HasTextBreakToken = false;
  THtmlTextLayoutBreakToken TextBreakToken;
  float FontSize = 0;
  THtmlFontStyles FontStyles = 0;
  QString FontFamily;
  TAlphaColor FontColor = 0;
  bool StrikeThrough = false;
  float LetterSpacing = 0;  // a form control's label; text tokens carry their own
  // Background and border
  TAlphaColor FillColor = 0;
  bool HasLinearGradient = false;
  float LinearGradientAngleDeg = 180;
  QList<THtmlLinearGradientStop> LinearGradientStops;
  QString BackgroundImageKey;
  QString ListMarkerImageKey;  // a list marker image: its arrival lays the item out again
  TAlphaColor StrokeColor = 0;
  float StrokeThickness = 0;
  bool StrokeDashed = false;
  THtmlBorderEdges StrokeEdges;  // empty: all four
  THtmlBorderSideWidths StrokeSideWidths{};
  THtmlBorderSideColors StrokeSideColors{};
  float PaddingLeft = 0;
  float PaddingTop = 0;
  float PaddingRight = 0;
  float PaddingBottom = 0;
  THtmlTextAlign TextAlign = mtaAuto;
  THtmlVerticalAlign VerticalAlign = mvaTop;
  QString Url;
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  QString FormControlKey;
  // Images
  QString ImageKey;
  float ImageWidthHint = 0;
  float ImageHeightHint = 0;
  QString ImageAlt;
  QString ImageCaption;
  bool ImageIsGenerated = false;  // a ::before or ::after picture: nothing shows when it fails
  THtmlObjectFitKind ObjectFit = mofFill;
  THtmlBackgroundPositionKind ObjectPositionX = mbpAuto;
  THtmlBackgroundPositionKind ObjectPositionY = mbpAuto;
  bool HasObjectPositionXPercent = false;
  bool HasObjectPositionYPercent = false;
  bool HasObjectPositionXPx = false;
  bool HasObjectPositionYPx = false;
  float ObjectPositionXPercent = 0;
  float ObjectPositionYPercent = 0;
  float ObjectPositionXPx = 0;
  float ObjectPositionYPx = 0;
  // Box effects
  float CornerRadius = 0;
  bool HasShadow = false;
  // The CSS shadow of one outer layer: its offset, spread, blur radius and colour (HasShadow stays set).
  bool HardShadow = false;
  float HardShadowX = 0;
  float HardShadowY = 0;
  float HardShadowSpread = 0;
  float HardShadowBlur = 0;
  TAlphaColor HardShadowColor = 0;
  float TextIndent = 0;
  bool OverflowHidden = false;
  bool VisibilityHidden = false;
  float Opacity = 1;
  bool HasLocalClipRect = false;
  QRectF LocalClipRect;
  bool IsolationIsolate = false;
  // Background image placement
  THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
  THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
  THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  // Positioning
  THtmlFloatKind FloatKind = mfNone;
  THtmlPositionKind PositionKind = mpStatic;
  bool PositionFixed = false;  // held by the viewport: the page's height leaves it out
  int32_t ZIndex = 0;
  // A container whose nested content carries a positive z-index is emitted twice: the box,
  // and the nested content without background, border and shadow.
  bool HasEscapingPositiveZIndex = false;
  int32_t EscapingPositiveZIndex = 0;
};

// The neutral effect state of a text-token fragment; the owning item's otherwise.
struct THtmlPaintEffects : THtmlPaintTransform, THtmlPaintFilter {
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  float Opacity = 1;
  float CornerRadius = 0;
  THtmlPositionKind PositionKind = mpStatic;
  bool OverflowHidden = false;
  bool HasLocalClipRect = false;
  bool IsolationIsolate = false;
  QRectF LocalClipRect;
};

// A fragment's resume signature, a text. One of 32 lower-case hex digits (an MD5, what text
// tokens and items carry) is held as its 16 bytes: a page has a fragment for every token, and a
// string each would outweigh the fragment. Any other text, null or empty ones too, is kept as given.
class THtmlResumeSignature {
public:
  THtmlResumeSignature() = default;
  THtmlResumeSignature(const QString& AText)
  {
    TDigest D;
    if (ParseDigest(AText, D)) FValue = D;
    else FValue = AText;
  }
  THtmlResumeSignature(const char* AText) : THtmlResumeSignature(QString::fromUtf8(AText)) {}

  QString ToString() const
  {
    const TDigest* D = std::get_if<TDigest>(&FValue);
    if (!D) return std::get<QString>(FValue);
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    QString Out(qsizetype(2 * D->size()), Qt::Uninitialized);
    QChar* C = Out.data();
    for (uint8_t B : *D) {
      *C++ = QChar(kHex[B >> 4]);
      *C++ = QChar(kHex[B & 15]);
    }
    return Out;
  }
  bool isEmpty() const
  {
    const QString* S = std::get_if<QString>(&FValue);
    return S && S->isEmpty();
  }
  friend bool operator==(const THtmlResumeSignature& A, const QString& B)
  {
    if (const QString* S = std::get_if<QString>(&A.FValue)) return *S == B;
    TDigest D;
    return ParseDigest(B, D) && D == std::get<TDigest>(A.FValue);
  }
  friend bool operator==(const THtmlResumeSignature& A, const THtmlResumeSignature& B) = default;

private:
  using TDigest = std::array<uint8_t, 16>;
  static bool ParseDigest(const QString& AText, TDigest& ADigest)
  {
    if (AText.size() != qsizetype(2 * ADigest.size())) return false;
    const auto nibble = [](char16_t C) -> int {
      if (C >= u'0' && C <= u'9') return C - u'0';
      if (C >= u'a' && C <= u'f') return C - u'a' + 10;
      return -1;
    };
    for (size_t I = 0; I < ADigest.size(); ++I) {
      const int Hi = nibble(AText[qsizetype(2 * I)].unicode());
      const int Lo = nibble(AText[qsizetype(2 * I + 1)].unicode());
      if (Hi < 0 || Lo < 0) return false;
      ADigest[I] = uint8_t(Hi << 4 | Lo);
    }
    return true;
  }
  std::variant<QString, TDigest> FValue;
};

// Members ordered to leave no padding: a page holds one of these for every text token.
struct THtmlLayoutFragment : THtmlPaintEffects {
  THtmlLayoutFragmentKind Kind = mlfBlock;
  bool HasTextBreakToken = false;
  int32_t ParentIndex = -1;
  int32_t ItemIndex = -1;
  int32_t SourceParagraphIndex = -1;
  int32_t SourceFragmentIndex = -1;
  int32_t SourceTextOffset = 0;
  int32_t SourceTextLength = 0;
  THtmlSparseRecord<THtmlTextLayoutBreakToken> TextBreakToken;  // set with HasTextBreakToken only
  QRectF Bounds;
  THtmlResumeSignature ResumeSignature;
  QString Text;
  QString Url;
};

struct THtmlLayoutObject : THtmlPaintEffects {
  THtmlLayoutObjectKind Kind = mloBlock;
  int32_t ParentIndex = -1;
  int32_t ItemIndex = -1;
  int32_t RootFragmentIndex = -1;
  int32_t FragmentTreeNodeIndex = -1;
  QList<int32_t> ChildObjectIndexes;
  QRectF Bounds;
};

// One for every fragment, so the flags sit in the padding.
struct THtmlFragmentTreeNode {
  int32_t ParentIndex = -1;
  int32_t LayoutObjectIndex = -1;
  int32_t SourceFragmentIndex = -1;
  THtmlLayoutFragmentKind Kind = mlfBlock;
  bool IsLayoutObjectRoot = false;
  QList<int32_t> ChildNodeIndexes;
  QRectF Bounds;
};

struct THtmlPaintChunk {
  THtmlPaintChunkKind Kind = mpcNormalFlow;
  QList<int32_t> ItemIndexes;
  QList<int32_t> FragmentIndexes;
  QRectF Bounds;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  THtmlPositionKind PositionKind = mpStatic;
  bool OverflowHidden = false;
  bool IsStackingContext = false;
  int32_t ContextIndex = 0;
};

struct THtmlStackingContext {
  int32_t ParentIndex = -1;
  int32_t ChunkIndex = -1;
  int32_t OwnerFragmentIndex = -1;
  int32_t OwnerLayoutObjectIndex = -1;
  int32_t OwnerFragmentTreeNodeIndex = -1;
  int32_t ClipNodeIndex = 0;
  int32_t EffectNodeIndex = 0;
  int32_t TransformNodeIndex = 0;
  QList<int32_t> ChunkIndexes;
  QList<int32_t> ChildContextIndexes;
  QRectF Bounds;
  int32_t PaintOrder = 0;
  int32_t ZIndex = 0;
  THtmlPositionKind PositionKind = mpStatic;
  THtmlStackingContextPhase Phase = mscpInFlow;
  bool IsRoot = false;
  bool HasClipRect = false;
  QRectF ClipRect;
  QList<int32_t> ClipFragmentIndexes;
};

struct THtmlClipPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  bool HasClipRect = false;
  QRectF ClipRect;
  bool HasCombinedClipRect = false;
  QRectF CombinedClipRect;
  bool IsRoot = false;
};

struct THtmlEffectPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  float LocalOpacity = 1;
  float CombinedOpacity = 1;
  float LocalBlurPx = 0;
  float CombinedBlurPx = 0;
  float LocalBrightness = 1;
  float CombinedBrightness = 1;
  float LocalGrayscale = 0;
  float CombinedGrayscale = 0;
  bool IsRoot = false;
};

struct THtmlTransformPropertyNode {
  int32_t ParentIndex = -1;
  int32_t FragmentIndex = -1;
  float TranslateX = 0;
  float TranslateY = 0;
  float ScaleX = 1;
  float ScaleY = 1;
  float RotationDeg = 0;
  float OriginX = 50;
  float OriginY = 50;
  bool OriginXIsPercent = true;
  bool OriginYIsPercent = true;
  float SkewXDeg = 0;
  float SkewYDeg = 0;
  QTransform LocalMatrix;  // about the fragment's origin
  QTransform CombinedMatrix;
  bool IsRoot = false;
  bool IsIdentity = true;
};

// One painted text (Rect, Text, Url) or image (Rect, the image fields, Url), for the dump.
struct THtmlSceneProbe {
  QRectF Rect;
  QString Text;
  QString ImageAlt;
  QString ImageCaption;
  QString ImageKey;
  QString Url;
};

// A whole scene: the items of scene preparation, the kernel they were placed by, and what the
// viewer derives from them (empty until it does).
struct THtmlPaintScene {
  QList<THtmlPaintItem> Items;
  THtmlLayoutKernel Kernel;
  QList<THtmlLayoutFragment> LayoutFragments;
  QList<THtmlLayoutObject> LayoutObjects;
  QList<THtmlFragmentTreeNode> FragmentTreeNodes;
  QList<THtmlPaintChunk> PaintChunks;
  QList<THtmlClipPropertyNode> ClipNodes;
  QList<THtmlEffectPropertyNode> EffectNodes;
  QList<THtmlTransformPropertyNode> TransformNodes;
  QList<THtmlStackingContext> StackingContexts;
  QList<THtmlSceneProbe> TextProbes;
  QList<THtmlSceneProbe> ImageProbes;
  float ContentWidth = 0;
  float ContentHeight = 0;
};
