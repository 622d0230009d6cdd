#include "html/scene/FvHtml.Scene.Prepare.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.FloatSearch.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.TableItems.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

thread_local THtmlSceneCancelQuery TThreadSceneCancel;

const QString kLogCategory = QStringLiteral("MAILHTML");

float Finite(float AValue) { return std::isfinite(AValue) ? std::clamp(AValue, -1.0e7f, 1.0e7f) : 0.0f; }

bool IsFloated(const THtmlLayoutBlock& B) { return B.FloatKind == mfLeft || B.FloatKind == mfRight; }

void AppendSceneItem(QList<THtmlPaintItem>& AItems, THtmlPaintItem AItem)
{
  AItem.PaintOrder = int32_t(AItems.size());
  AItems.append(std::move(AItem));
}

const char* BoolText(bool A) { return A ? "True" : "False"; }

struct TDeferred {
  THtmlPaintItem Item;
  THtmlLayoutBlock Block;
};

// A plain container without top padding or border lets the leading margin of its nested scene
// collapse with its own; the nested content is then drawn that much higher.
void ApplyNestedLeadingMarginCollapse(THtmlLayoutBlock& B, float AWidth, const IHtmlSceneViewport* AViewport)
{
  if (B.Kind != mlbContainer || B.TableIsPresentation || B.IsFlexContainer || B.IsGridContainer) return;
  if (B.FloatKind == mfLeft || B.FloatKind == mfRight || B.PositionKind == mpAbsolute || B.OverflowHidden) return;
  if (B.PaddingTop > 0.01f) return;
  if (B.BorderWidth > 0.01f && (B.BorderEdges.IsEmpty() || B.BorderEdges.Has(hbeTop))) return;
  const QString H = BuildBlockNestedHtml(B);
  if (H.trimmed().isEmpty()) return;
  const float Chrome = B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth;
  float A = std::max(24.0f, AWidth - B.MarginLeft - B.MarginRight - Chrome);
  if (B.MaxWidthPx > 0) A = std::min(A, std::max(24.0f, B.MaxWidthPx - Chrome));
  const THtmlSceneCacheEntry S = ResolveNestedScene(H, A, AViewport);
  if (!S.HasLeadingCollapsibleMargin) return;
  B.MarginTop = CollapseMargins(B.MarginTop, S.LeadingCollapsibleMargin);
  B.NestedLeadingMarginAdjustment = -S.LeadingCollapsibleMargin;
}

// Hostile numbers (NaN, infinities, values beyond any page) in the copied block's geometry
// become finite here, so that every rectangle the builders and offsets make stays finite.
void SanitizeBlockGeometry(THtmlLayoutBlock& B)
{
  for (float* V : {&B.MarginTop, &B.MarginBottom, &B.MarginLeft, &B.MarginRight, &B.PaddingLeft, &B.PaddingTop,
                   &B.PaddingRight, &B.PaddingBottom, &B.BorderWidth, &B.WidthPx, &B.MinWidthPx, &B.MaxWidthPx,
                   &B.HeightPx, &B.MinHeightPx, &B.MaxHeightPx, &B.WidthPercent, &B.MinWidthPercent,
                   &B.MaxWidthPercent, &B.LineHeight, &B.TextIndent, &B.FontSize, &B.PositionLeftPx, &B.PositionTopPx,
                   &B.PositionRightPx, &B.PositionBottomPx, &B.MetaWidth, &B.MetaHeight, &B.ListContentInset,
                   &B.NestedLeadingMarginAdjustment, &B.BorderRadius})
    *V = Finite(*V);
  for (float& V : B.BorderSideWidths) V = Finite(V);
}

bool HasItem(const THtmlPaintItem& AItem) { return !AItem.TextTokens.empty() || AItem.Rect.height() > 0; }

}  // namespace

void InitBlockFlowContext(THtmlBlockFlowContext& AContext) { AContext = THtmlBlockFlowContext(); }

THtmlSceneCancelScope::THtmlSceneCancelScope(THtmlSceneCancelQuery AQuery)
    : FPrevious(std::exchange(TThreadSceneCancel, std::move(AQuery)))
{
}

THtmlSceneCancelScope::~THtmlSceneCancelScope() { TThreadSceneCancel = std::move(FPrevious); }

void CheckSceneCancelled()
{
  if (TThreadSceneCancel && TThreadSceneCancel())
    throw EHtmlSceneCancelled(QStringLiteral("HTML scene preparation cancelled."));
}

float CollapseMargins(float A, float B)
{
  if (A >= 0 && B >= 0) return std::max(A, B);
  if (A <= 0 && B <= 0) return std::min(A, B);
  return A + B;
}

bool IsEmptyCollapsibleBlock(const THtmlLayoutBlock& B)
{
  if (!(B.Kind <= mlbListItem || B.Kind == mlbContainer)) return false;
  if (!CanCollapseWhenEmpty(B) || B.PositionKind != mpStatic) return false;
  if (!B.MetaText.trimmed().isEmpty() || !B.NestedHtml.trimmed().isEmpty() || !B.Cells.isEmpty()) return false;
  if (B.HeightPx > 0 || B.MinHeightPx > 0 || B.PaddingLeft > 0 || B.PaddingRight > 0) return false;
  if (B.BackgroundColor != 0 || !B.BackgroundImageUrl.trimmed().isEmpty() || B.HasLinearGradient || B.HasShadow)
    return false;
  for (const THtmlLayoutRun& R : B.Runs) {
    if (R.Kind != mlrText || R.IsStructuralBreak || R.IsTabStop || R.IsEditorPlaceholder) return false;
    if (!R.Text.trimmed().isEmpty()) return false;
    if (R.PreserveWhitespace && R.SourceTextLength > 0 && !R.Text.isEmpty()) return false;
  }
  return true;
}

void UpdateFloatBand(THtmlBlockFlowContext& C)
{
  if (C.LeftFloatRects.empty() && C.RightFloatRects.empty()) {
    C.FloatBandTop = -1;
    C.FloatBandBottom = -1;
    return;
  }
  bool First = true;
  for (const auto* List : {&C.LeftFloatRects, &C.RightFloatRects})
    for (const QRectF& R : *List) {
      if (First) {
        C.FloatBandTop = float(R.top());
        C.FloatBandBottom = float(R.bottom());
        First = false;
      } else {
        C.FloatBandTop = std::min(C.FloatBandTop, float(R.top()));
        C.FloatBandBottom = std::max(C.FloatBandBottom, float(R.bottom()));
      }
    }
}

void PruneFlowFloats(THtmlBlockFlowContext& C)
{
  PruneRectsAbove(C.LeftFloatRects, C.TopPos);
  PruneRectsAbove(C.RightFloatRects, C.TopPos);
  NormalizeExclusions(C.LeftFloatRects, C.RightFloatRects);
  UpdateFloatBand(C);
}

void ApplyBlockClear(THtmlBlockFlowContext& C, THtmlClearKind AClear)
{
  if (AClear == mcNone) return;
  auto Clear = [&](std::vector<QRectF>& AList) {
    for (const QRectF& R : AList) C.TopPos = std::max(C.TopPos, float(R.bottom()) + 2);
    AList.clear();
  };
  if (AClear == mcLeft || AClear == mcBoth) Clear(C.LeftFloatRects);
  if (AClear == mcRight || AClear == mcBoth) Clear(C.RightFloatRects);
  PruneFlowFloats(C);
}

void RegisterFloatRect(THtmlBlockFlowContext& C, THtmlFloatKind AKind, const QRectF& ARect)
{
  PruneRectsAbove(C.LeftFloatRects, float(ARect.top()));
  PruneRectsAbove(C.RightFloatRects, float(ARect.top()));
  if (AKind == mfLeft) AppendRect(C.LeftFloatRects, ARect);
  if (AKind == mfRight) AppendRect(C.RightFloatRects, ARect);
  NormalizeExclusions(C.LeftFloatRects, C.RightFloatRects);
  UpdateFloatBand(C);
  if (C.FloatBandTop < 0) C.FloatBandTop = float(ARect.top());
  C.FloatBandBottom = std::max(C.FloatBandBottom, float(ARect.bottom()));
}

bool CellHasFormControl(const THtmlLayoutCell& ACell)
{
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.Kind == mlrFormControl && R.FormControlKind != hfckNone && R.FormControlKind != hfckHidden) return true;
  for (const QString* Html : {&ACell.ContentHtml, &ACell.NestedHtml})
    for (const char* Tag : {"<input", "<select", "<textarea", "<button"})
      if (Html->contains(QLatin1String(Tag), Qt::CaseInsensitive)) return true;
  return false;
}

void AppendFormControlItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AOwner,
                           const THtmlTextLayoutToken& T, float AOpacity, bool AHidden, THtmlPositionKind APosition,
                           int32_t AZIndex)
{
  if (T.Kind != mlrFormControl || T.FormControlKind == hfckNone || T.FormControlKind == hfckHidden || T.SourceNodeId == 0)
    return;
  const QRectF R(QPointF(T.Rect.left() + std::max(0.0f, T.FormControlMarginLeft),
                         T.Rect.top() + std::max(0.0f, T.FormControlMarginTop)),
                 QPointF(T.Rect.right() - std::max(0.0f, T.FormControlMarginRight),
                         T.Rect.bottom() - std::max(0.0f, T.FormControlMarginBottom)));
  if (!(R.width() > 0) || !(R.height() > 0)) return;
  THtmlPaintItem I;
  I.Kind = mpiText;
  I.SourceNodeId = T.SourceNodeId;
  I.SourceBlockIndex = AOwner.SourceBlockIndex;
  I.SourceBlockCount = AOwner.SourceBlockCount;
  I.FormControlKind = T.FormControlKind;
  I.FormControlKey = T.FormControlKey;
  I.Rect = R;
  I.FontSize = T.FontSize;
  I.FontStyles = T.FontStyles;
  I.FontFamily = T.FontFamily;
  I.FontColor = T.FontColor;
  I.FillColor = T.BackgroundColor;
  I.StrokeColor = T.FormControlBorderColor;
  I.StrokeThickness = T.FormControlBorderWidth;
  if (I.StrokeThickness > 0)
    for (THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) I.StrokeEdges.Include(E);
  I.CornerRadius = T.FormControlBorderRadius;
  I.HasLinearGradient = T.FormControlHasLinearGradient;
  I.LinearGradientAngleDeg = T.FormControlLinearGradientAngleDeg;
  I.LinearGradientStops = T.FormControlLinearGradientStops;
  I.HasShadow = T.FormControlHasShadow;
  I.PaddingLeft = T.FormControlPaddingLeft;
  I.PaddingTop = T.FormControlPaddingTop;
  I.PaddingRight = T.FormControlPaddingRight;
  I.PaddingBottom = T.FormControlPaddingBottom;
  I.TextAlign = T.FormControlTextAlign;
  I.Opacity = AOpacity;
  I.VisibilityHidden = AHidden;
  I.PositionKind = APosition;
  I.ZIndex = AZIndex;
  AppendSceneItem(AItems, std::move(I));
}

void EmitSceneItem(QList<THtmlPaintItem>& AItems, const THtmlPaintItem& AItem, const IHtmlSceneViewport* AViewport)
{
  if (AItem.Kind == mpiContainer && AItem.HasEscapingPositiveZIndex) {
    THtmlPaintItem Box = AItem;
    Box.NestedHtml.clear();
    Box.NestedVisualHeight = 0;
    Box.NestedContentOffsetY = 0;
    Box.HasEscapingPositiveZIndex = false;
    Box.EscapingPositiveZIndex = 0;
    AppendSceneItem(AItems, std::move(Box));
    THtmlPaintItem Content = AItem;
    Content.FillColor = 0;
    Content.HasLinearGradient = false;
    Content.LinearGradientStops.clear();
    Content.BackgroundImageKey.clear();
    Content.StrokeThickness = 0;
    Content.HasShadow = false;
    AppendSceneItem(AItems, std::move(Content));
  } else {
    AppendSceneItem(AItems, AItem);
  }
  if (AItem.FormControlKind == hfckNone)
    for (const THtmlTextLayoutToken& T : AItem.TextTokens)
      AppendFormControlItem(AItems, AItem, T, AItem.Opacity, AItem.VisibilityHidden, AItem.PositionKind, AItem.ZIndex);
  if ((AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup) && AItem.FormControlKind == hfckNone) {
    const qsizetype N = std::min(AItem.CellItems.size(), AItem.CellRects.size());
    std::unique_ptr<IHtmlTableCellRenderContext> Cells;
    for (qsizetype C = 0; C < N; ++C) {
      const THtmlLayoutCell& Cell = AItem.CellItems[C];
      if (Cell.VisibilityHidden || !CellHasFormControl(Cell)) continue;
      if (!Cells) Cells = CreateTableCellRenderContext(AViewport);
      if (!Cells) break;
      float Height = 0;
      for (const THtmlTextLayoutToken& T : Cells->BuildCellParagraphTokens(Cell, AItem.CellRects[C], Height))
        AppendFormControlItem(AItems, AItem, T, Cell.Opacity, Cell.VisibilityHidden, Cell.PositionKind, Cell.ZIndex);
    }
  }
}

float BuildSceneItems(const QList<THtmlLayoutBlock>& ABlocks, float AWidth, bool ARootScene,
                      const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                      QList<THtmlPaintItem>& AItems)
{
  AItems.clear();
  const THtmlSceneTextMemoScope Memo;
  const float Width = std::isfinite(AWidth) ? std::clamp(AWidth, 0.0f, 1.0e7f) : 0.0f;
  QList<THtmlPaintItem> Out;
  Out.reserve(ABlocks.size());
  QList<TDeferred> Deferred;
  // Rows of one TableKey share the group metrics of this call.
  const THtmlTableGroupMetricsMap TableMetrics;
  THtmlBlockFlowContext C;
  InitBlockFlowContext(C);
  float MaxBottom = 0;
  const bool Log = ARootScene && ComponentLogEnabled();
  const THtmlTextFlowExclusions NoExclusions;

  auto Finish = [&](THtmlPaintItem& AItem, const THtmlLayoutBlock& B, const QRectF& S) {
    if (B.PositionKind == mpRelative) ApplyRelativeOffset(AItem, B);
    const float Bottom = float(AItem.Rect.bottom());
    EmitSceneItem(Out, AItem, AViewport);
    if (std::isfinite(Bottom)) MaxBottom = std::max(MaxBottom, Bottom);
    if (IsFloated(B)) RegisterFloatRect(C, B.FloatKind, S);
  };

  int I = 0;
  const int Count = int(ABlocks.size());
  while (I < Count) {
    CheckSceneCancelled();
    THtmlLayoutBlock B = ABlocks[I];
    ResolveBlockPaddingPercents(B, std::max(0.0f, Width));
    SanitizeBlockGeometry(B);
    ApplyNestedLeadingMarginCollapse(B, Width, AViewport);

    if (IsEmptyCollapsibleBlock(B)) {
      if (C.PreviousCollapsible && C.FloatBandTop < 0) {
        C.PendingBottomMargin = CollapseMargins(CollapseMargins(C.PendingBottomMargin, B.MarginTop), B.MarginBottom);
      } else {
        C.TopPos += C.PendingBottomMargin;
        C.PendingBottomMargin = CollapseMargins(B.MarginTop, B.MarginBottom);
      }
      C.PreviousCollapsible = true;
      if (Log)
        ComponentLog(kLogCategory, QString::asprintf("scene-block idx=%d empty-margin-collapse pending=%.1f", I,
                                                     double(C.PendingBottomMargin)));
      ++I;
      continue;
    }

    QRectF BR, BC;
    const bool HasKernel = TryGetBlockFragmentRects(AKernel, I, BR, BC) && std::isfinite(BR.left()) &&
                           std::isfinite(BR.top()) && std::isfinite(BR.width()) && std::isfinite(BR.height());
    QString Prefix;
    QElapsedTimer Watch;
    if (Log) {
      Prefix = QString::asprintf("scene-block idx=%d kind=%d rows=%d cells=%d nestedLen=%d tableKey=%s", I, int(B.Kind),
                                 int(B.TableRowIndex), int(B.Cells.size()), int(B.NestedHtml.size()),
                                 qPrintable(B.TableKey.left(40)));
      Watch.start();
      ComponentLog(kLogCategory, Prefix + QStringLiteral(" start"));
    }
    auto Tail = [&](const QString& ATail) {
      if (Log) ComponentLog(kLogCategory, Prefix + QString(ATail).arg(Watch.elapsed()));
    };

    if (IsAbsolutelyPositioned(B)) {
      float Left = 0, W = 0, Top = 0;
      if (HasKernel) {
        Left = float(BR.left());
        W = std::max(1.0f, float(BR.width()));
        Top = float(BR.top());
      } else {
        Left = B.HasPositionLeft ? Finite(B.PositionLeftPx) : 0;
        W = std::max(80.0f, Width - Left);
        if (B.HasPositionRight) W = std::max(80.0f, W - Finite(B.PositionRightPx));
        W = ShrinkToIntrinsicWidth(B, W);
      }
      THtmlPaintItem Item;
      float FlowBottom = 0;
      int Last = I;
      if (BuildBlockPaintItem(B, Top, Left, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom)) {
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = 1;
        Deferred.append({std::move(Item), B});
        ++I;
        Tail(QStringLiteral(" done ms=%1 abs-item"));
      } else if (BuildTableGroupItem(ABlocks, I, Top, Left, W, 0, Width, &TableMetrics, AViewport, AKernel, Item, Last,
                                     FlowBottom)) {
        Item.ZIndex = B.ZIndex;
        Item.PositionKind = B.PositionKind;
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = std::max(1, Last - I + 1);
        Deferred.append({std::move(Item), B});
        Tail(QStringLiteral(" done ms=%1 abs-table next=") + QString::number(Last));
        I = Last + 1;
      } else {
        float X = 0, TW = 0, CW = 0;
        ResolveBlockInlinePlacement(B, Left, W, AKernel, I, X, TW, CW);
        BuildTextPaintItem(Item, B, X, HasKernel ? float(BR.top()) : 0.0f, TW, NoExclusions);
        if (HasItem(Item)) {
          Item.SourceBlockIndex = I;
          Item.SourceBlockCount = 1;
          Deferred.append({std::move(Item), B});
        }
        ++I;
        Tail(QStringLiteral(" done ms=%1 abs-text"));
      }
      continue;
    }

    const bool Collapsible = CanCollapseWhenEmpty(B);
    const bool Boxed = BlockNeedsFloatFreeBand(B);
    const bool Floated = IsFloated(B);
    if (Collapsible && C.PreviousCollapsible && C.FloatBandTop < 0)
      C.TopPos += std::max(C.PendingBottomMargin, B.MarginTop);
    else
      C.TopPos += C.PendingBottomMargin + B.MarginTop;
    C.PendingBottomMargin = 0;
    ApplyBlockClear(C, B.ClearKind);
    PruneFlowFloats(C);
    THtmlTextFlowExclusions E;
    if (C.FloatBandTop >= 0) {
      E.LeftRects = C.LeftFloatRects;
      E.RightRects = C.RightFloatRects;
    }
    float Y = C.TopPos, X = 0, W = Width;
    if (Boxed || Floated) {
      const float H = EstimateFloatBlockHeight(B, Width, AViewport, AKernel, I);
      const float R = EstimateFloatBlockMinWidth(B, Width, AKernel, I);
      THtmlTextFlowExclusions Floats;
      Floats.LeftRects = C.LeftFloatRects;
      Floats.RightRects = C.RightFloatRects;
      FindFloatFreeBand(B, C.TopPos, Width, H, R, Floats, Y, X, W);
    }
    if (HasKernel && !Floated && (Boxed || B.Kind >= mlbTableRow)) {
      if (B.Kind == mlbImage && !B.ReplacedIsBlock && B.PositionKind == mpStatic &&
          (B.TextAlign == mtaCenter || B.TextAlign == mtaRight) && BR.width() < Width - 0.01) {
        X = 0;
        W = Width;
      } else if (B.Kind == mlbTableRow && B.WidthIntrinsicSize.Kind == misFitContent) {
      } else {
        X = float(BR.left());
        W = std::max(1.0f, float(BR.width()));
        if (!ARootScene && Width < 80) W = std::min(W, std::max(1.0f, Width - std::max(0.0f, X)));
      }
    }

    THtmlPaintItem Item;
    float FlowBottom = 0;
    int Last = I;
    if (BuildBlockPaintItem(B, Y, X, W, ARootScene, AViewport, AKernel, I, Item, FlowBottom)) {
      Item.SourceBlockIndex = I;
      Item.SourceBlockCount = 1;
      const QRectF S = Item.Rect;
      if (Floated) {
        C.TopPos = Y;
        C.PendingBottomMargin = 0;
        C.PreviousCollapsible = false;
      } else {
        C.TopPos = float(S.bottom());
        C.PendingBottomMargin = B.MarginBottom + std::max(0.0f, FlowBottom - float(S.bottom()));
        C.PreviousCollapsible = Collapsible;
      }
      Finish(Item, B, S);
      ++I;
      Tail(QStringLiteral(" done ms=%1 block-item"));
    } else if (BuildTableGroupItem(ABlocks, I, Y, X, W, 0, Width, &TableMetrics, AViewport, AKernel, Item, Last,
                                   FlowBottom)) {
      Item.ZIndex = B.ZIndex;
      Item.PositionKind = B.PositionKind;
      Item.SourceBlockIndex = I;
      Item.SourceBlockCount = std::max(1, Last - I + 1);
      const QRectF S = Item.Rect;
      if (Floated) {
        C.TopPos = Y;
        C.PendingBottomMargin = 0;
      } else {
        C.TopPos = float(S.bottom());
        C.PendingBottomMargin = B.MarginBottom + std::max(0.0f, FlowBottom - float(S.bottom()));
      }
      C.PreviousCollapsible = false;
      Finish(Item, B, S);
      Tail(QStringLiteral(" done ms=%1 table next=") + QString::number(Last));
      I = Last + 1;
    } else {
      const float Indent = std::max(0.0f, float(B.Level - 1) * 14) + B.MarginLeft;
      float TX = 0, TW = 0, CW = 0;
      const THtmlTextFlowExclusions* Ex = &E;
      if (Boxed) {
        ResolveBlockInlinePlacement(B, X, W, AKernel, I, TX, TW, CW);
        Ex = &NoExclusions;
      } else {
        ResolveBlockInlinePlacement(B, 0, Width, AKernel, I, TX, TW, CW);
      }
      if (Floated) {
        TW = std::min(TW, std::max(180.0f, Width * 0.48f));
        TX = B.FloatKind == mfLeft ? Indent : Width - B.MarginRight - TW;
      }
      BuildTextPaintItem(Item, B, TX, Y, TW, *Ex);
      if (HasItem(Item)) {
        Item.SourceBlockIndex = I;
        Item.SourceBlockCount = 1;
        const QRectF S = Item.Rect;
        if (Floated) {
          C.TopPos = Y;
          C.PendingBottomMargin = 0;
          C.PreviousCollapsible = false;
        } else {
          C.TopPos = float(S.bottom());
          C.PendingBottomMargin = B.MarginBottom;
          C.PreviousCollapsible = Collapsible;
        }
        Finish(Item, B, S);
      }
      if (C.PendingBottomMargin <= 0) C.PendingBottomMargin = B.MarginBottom;
      ++I;
      Tail(QStringLiteral(" done ms=%1 text-fallback"));
    }
  }

  const float FlowEnd = C.TopPos + C.PendingBottomMargin;
  const int FlowItems = int(Out.size());
  for (int D = 0; D < Deferred.size(); ++D) {
    THtmlPaintItem& A = Deferred[D].Item;
    const THtmlLayoutBlock& DB = Deferred[D].Block;
    QRectF KB, KC;
    const bool HasKernel = TryGetBlockFragmentRects(AKernel, A.SourceBlockIndex, KB, KC);
    if (ComponentLogEnabled())
      ComponentLog(kLogCategory,
                   QString::asprintf("absolute-final mode=%d block=%d parent=%s center=%s/%s rect=%.0f,%.0f %.0fx%.0f "
                                     "flowItems=%d kernel=%s",
                                     ARootScene ? 1 : 0, int(A.SourceBlockIndex), qPrintable(DB.ParentNodePath.left(120)),
                                     BoolText(DB.PositionCenterX), BoolText(DB.PositionCenterY), A.Rect.left(),
                                     A.Rect.top(), A.Rect.width(), A.Rect.height(), FlowItems, BoolText(HasKernel)));
    if (D == 0 && FlowItems == 1 && TryCenterInSingleItem(A, DB, Out)) {
      if (ComponentLogEnabled())
        ComponentLog(kLogCategory, QString::asprintf("absolute-final centered-over-flow rect=%.0f,%.0f %.0fx%.0f "
                                                     "flow=%.0f,%.0f %.0fx%.0f",
                                                     A.Rect.left(), A.Rect.top(), A.Rect.width(), A.Rect.height(),
                                                     Out[0].Rect.left(), Out[0].Rect.top(), Out[0].Rect.width(),
                                                     Out[0].Rect.height()));
    } else if (!HasKernel) {
      ApplyAbsolutePosition(A, DB, Width, FlowEnd);
    }
    const float Bottom = float(A.Rect.bottom());
    EmitSceneItem(Out, A, AViewport);
    if (std::isfinite(Bottom)) MaxBottom = std::max(MaxBottom, Bottom);
  }
  Out.squeeze();
  AItems = std::move(Out);
  return std::max(FlowEnd, MaxBottom);
}

THtmlPaintScene BuildPaintSceneFromBlocks(const QList<THtmlLayoutBlock>& ABlocks, float AWidth,
                                          const IHtmlSceneViewport* AViewport, bool ARootScene)
{
  THtmlPaintScene Scene;
  Scene.Kernel = BuildHtmlLayoutKernel(ABlocks, AWidth);
  Scene.ContentHeight = BuildSceneItems(ABlocks, AWidth, ARootScene, AViewport, Scene.Kernel, Scene.Items);
  Scene.ContentWidth = AWidth;
  return Scene;
}

THtmlPaintScene BuildHtmlPaintScene(const QString& AHtml, float AWidth, QList<QString>* ABlockIds)
{
  const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(AHtml, AWidth, 0, QString());
  if (ABlockIds) *ABlockIds = HtmlLayoutBlockIds(AHtml, Blocks);
  return BuildPaintSceneFromBlocks(Blocks, AWidth);
}
