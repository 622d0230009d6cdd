#include "html/scene/FvHtml.Scene.BlockItems.h"

#include "html/css/FvHtml.CssGradients.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageItems.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Placement.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

std::atomic<const IHtmlTextLayoutMetrics*> GSharedMetrics{nullptr};
thread_local THtmlLineLayoutMemo* TThreadMemo = nullptr;

// Geometry of hostile blocks (NaN, infinities, enormous values) is kept finite here so that
// every rectangle that leaves the builders can be compared and summed.
float Finite(float AValue, float AFallback = 0)
{
  if (!std::isfinite(AValue)) return AFallback;
  return std::clamp(AValue, -1.0e7f, 1.0e7f);
}

float Pos(float AValue) { return std::max(0.0f, Finite(AValue)); }

THtmlPaintItem EmptyItem()
{
  THtmlPaintItem Item;
  Item.Opacity = 1;
  return Item;
}

void CopyEffects(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.IsolationIsolate = B.IsolationIsolate;
  AItem.HasTransform = B.HasTransform;
  AItem.TransformTranslateX = B.TransformTranslateX;
  AItem.TransformTranslateY = B.TransformTranslateY;
  AItem.TransformScaleX = B.TransformScaleX;
  AItem.TransformScaleY = B.TransformScaleY;
  AItem.TransformRotationDeg = B.TransformRotationDeg;
  AItem.TransformOriginX = B.TransformOriginX;
  AItem.TransformOriginY = B.TransformOriginY;
  AItem.TransformOriginXIsPercent = B.TransformOriginXIsPercent;
  AItem.TransformOriginYIsPercent = B.TransformOriginYIsPercent;
  AItem.TransformSkewXDeg = B.TransformSkewXDeg;
  AItem.TransformSkewYDeg = B.TransformSkewYDeg;
  AItem.HasFilter = B.HasFilter;
  AItem.FilterBlurPx = B.FilterBlurPx;
  AItem.FilterBrightness = B.FilterBrightness;
  AItem.FilterGrayscale = B.FilterGrayscale;
}

void CopyBackground(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.BackgroundSize = B.BackgroundSize;
  AItem.BackgroundRepeat = B.BackgroundRepeat;
  AItem.HasBackgroundWidthPercent = B.HasBackgroundWidthPercent;
  AItem.HasBackgroundHeightPercent = B.HasBackgroundHeightPercent;
  AItem.BackgroundWidthPercent = B.BackgroundWidthPercent;
  AItem.BackgroundHeightPercent = B.BackgroundHeightPercent;
  AItem.BackgroundWidthPx = B.BackgroundWidthPx;
  AItem.BackgroundHeightPx = B.BackgroundHeightPx;
  AItem.BackgroundPositionX = B.BackgroundPositionX;
  AItem.BackgroundPositionY = B.BackgroundPositionY;
  AItem.HasBackgroundPositionXPercent = B.HasBackgroundPositionXPercent;
  AItem.HasBackgroundPositionYPercent = B.HasBackgroundPositionYPercent;
  AItem.HasBackgroundPositionXPx = B.HasBackgroundPositionXPx;
  AItem.HasBackgroundPositionYPx = B.HasBackgroundPositionYPx;
  AItem.BackgroundPositionXPercent = B.BackgroundPositionXPercent;
  AItem.BackgroundPositionYPercent = B.BackgroundPositionYPercent;
  AItem.BackgroundPositionXPx = B.BackgroundPositionXPx;
  AItem.BackgroundPositionYPx = B.BackgroundPositionYPx;
}

void CopyFill(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.FillColor = B.BackgroundColor;
  AItem.HasLinearGradient = B.HasLinearGradient;
  AItem.LinearGradientAngleDeg = B.LinearGradientAngleDeg;
  AItem.LinearGradientStops = B.LinearGradientStops;
  AItem.BackgroundImageKey = B.BackgroundImageUrl;
}

void CopyStroke(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.StrokeColor = B.BorderColor;
  AItem.StrokeThickness = B.BorderWidth;
  AItem.StrokeDashed = B.BorderDashed;
  AItem.StrokeEdges = B.BorderEdges;
  AItem.StrokeSideWidths = B.BorderSideWidths;
  AItem.StrokeSideColors = B.BorderSideColors;
}

void CopyPadding(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.PaddingLeft = B.PaddingLeft;
  AItem.PaddingTop = B.PaddingTop;
  AItem.PaddingRight = B.PaddingRight;
  AItem.PaddingBottom = B.PaddingBottom;
}

void ApplyClip(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.HasLocalClipRect = TryResolveClipPathInsetRect(
      AItem.Rect, B.HasClipPathInset, B.ClipPathInsetTop, B.ClipPathInsetRight, B.ClipPathInsetBottom,
      B.ClipPathInsetLeft, B.ClipPathInsetTopIsPercent, B.ClipPathInsetRightIsPercent, B.ClipPathInsetBottomIsPercent,
      B.ClipPathInsetLeftIsPercent, AItem.LocalClipRect);
}

void CopyBoxState(THtmlPaintItem& AItem, const THtmlLayoutBlock& B)
{
  AItem.OverflowHidden = B.OverflowHidden;
  AItem.VisibilityHidden = B.VisibilityHidden;
  AItem.Opacity = B.Opacity;
  AItem.HardShadow = B.HardShadow && B.HasShadow;
  AItem.HardShadowX = B.HardShadowX;
  AItem.HardShadowY = B.HardShadowY;
  AItem.HardShadowSpread = B.HardShadowSpread;
  AItem.HardShadowBlur = B.HardShadowBlur;
  AItem.HardShadowColor = B.HardShadowColor;
}

bool IsPresentation(const THtmlLayoutBlock& B) { return B.TableIsPresentation; }

THtmlFontStyles BlockFontStyles(const THtmlLayoutBlock& B)
{
  THtmlFontStyles S = 0;
  if (B.Bold) S |= hfsBold;
  if (B.Italic) S |= hfsItalic;
  if (B.Underline) S |= hfsUnderline;
  return S;
}

QRectF RectFromEdges(float ALeft, float ATop, float ARight, float ABottom)
{
  return QRectF(QPointF(ALeft, ATop), QPointF(std::max(ALeft, ARight), std::max(ATop, ABottom)));
}

// The block's plain text run, as a button label: at the label's size, from the block's node,
// with the block's own link and no text background (the box paints it).
THtmlLayoutRun PlainBlockTextRun(const THtmlLayoutBlock& B, const QString& AText, float AFontSize)
{
  THtmlLayoutRun R = BuildPlainBlockTextRun(B, AText);
  R.SourceNodeId = B.SourceNodeId;
  R.SourceTextLength = int32_t(AText.size());
  R.FontSize = AFontSize;
  R.BackgroundColor = 0;
  R.LinkHref = B.LinkHref;
  return R;
}

// Lays out the paragraphs inside the content rectangle's left, top and right edge with an
// optional height limit; fills the item's tokens and break token and returns the text height.
float LayoutInto(THtmlPaintItem& AItem, const std::vector<THtmlParagraph>& AParagraphs, const QRectF& AContent,
                 float AFontSize, const THtmlLayoutBlock& B, THtmlTextAlign AAlign, float AIndent,
                 const THtmlTextFlowExclusions& AExclusions, float ALimit)
{
  THtmlLineLayoutParams P;
  P.Bounds = AContent;
  P.DefaultFontSize = AFontSize;
  P.DefaultFontFamily = B.FontFamily;
  P.DefaultFontColor = B.FontColor;
  P.TextAlign = AAlign;
  P.TextIndent = Finite(AIndent);
  P.Exclusions = AExclusions;
  P.DefaultLineHeight = Pos(B.LineHeight);
  P.NormalLineStrut = B.FontSize > 0;
  P.QuirkyLineStrut = !B.StandardsMode;
  P.MaxHeight = ALimit;
  THtmlLineLayoutResult R = LayoutParagraphLinesWithSharedMetrics(AParagraphs, std::move(P));
  AItem.TextTokens = std::move(R.Tokens);
  if (ALimit > 0) {
    AItem.HasTextBreakToken = R.Truncated;
    if (R.Truncated) AItem.TextBreakToken = R.BreakToken;
  }
  return Pos(R.ContentHeight);
}

float MeasureLabelWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFamily)
{
  return Pos(HtmlTextMeasure().MeasureTextWidth(AText, AFontSize, (AStyles & hfsBold) != 0, (AStyles & hfsItalic) != 0,
                                                AFamily, 0));
}

bool KernelRect(const THtmlLayoutKernel& AKernel, int AIndex, QRectF& ABorder)
{
  QRectF Content;
  if (!TryGetBlockFragmentRects(AKernel, AIndex, ABorder, Content)) return false;
  if (!std::isfinite(ABorder.left()) || !std::isfinite(ABorder.top()) || !std::isfinite(ABorder.width()) ||
      !std::isfinite(ABorder.height()))
    return false;
  return true;
}

void Place(const THtmlLayoutBlock& B, float ALeft, float AWidth, const THtmlLayoutKernel& AKernel, int AIndex,
           float& AX, float& AW, float& ACW)
{
  ResolveBlockInlinePlacement(B, Finite(ALeft), Pos(AWidth), AKernel, AIndex, AX, AW, ACW);
  AX = Finite(AX);
  AW = Pos(AW);
  ACW = Pos(ACW);
}

}  // namespace

void SetSharedTextLayoutMetrics(const IHtmlTextLayoutMetrics* AMetrics) { GSharedMetrics.store(AMetrics); }

const IHtmlTextLayoutMetrics* SharedSceneTextLayoutMetrics()
{
  const IHtmlTextLayoutMetrics* set = GSharedMetrics.load();
  return set ? set : &SharedTextLayoutMetrics();
}

THtmlSceneTextMemoScope::THtmlSceneTextMemoScope() : FPrevious(std::exchange(TThreadMemo, &FOwn.emplace())) {}

THtmlSceneTextMemoScope::THtmlSceneTextMemoScope(THtmlLineLayoutMemo& AMemo)
    : FPrevious(std::exchange(TThreadMemo, &AMemo))
{
}

THtmlSceneTextMemoScope::~THtmlSceneTextMemoScope() { TThreadMemo = FPrevious; }

THtmlLineLayoutMemo* SceneTextMemo() { return TThreadMemo; }

THtmlLineLayoutResult LayoutParagraphLinesWithSharedMetrics(const std::vector<THtmlParagraph>& AParagraphs,
                                                            THtmlLineLayoutParams AParams)
{
  AParams.Metrics = SharedSceneTextLayoutMetrics();
  if (!AParams.Memo) AParams.Memo = TThreadMemo;
  return LayoutParagraphLines(AParagraphs, AParams);
}

bool TryResolveClipPathInsetRect(const QRectF& ARect, bool AHasInset, float ATop, float ARight, float ABottom,
                                 float ALeft, bool ATopIsPercent, bool ARightIsPercent, bool ABottomIsPercent,
                                 bool ALeftIsPercent, QRectF& AClipRect)
{
  AClipRect = QRectF();
  if (!AHasInset) return false;
  const float W = std::max(0.0f, float(ARect.width()));
  const float H = std::max(0.0f, float(ARect.height()));
  auto Inset = [](float AValue, bool APercent, float ARef) { return APercent ? ARef * AValue * 0.01f : AValue; };
  const double L = ARect.left() + Inset(ALeft, ALeftIsPercent, W);
  const double T = ARect.top() + Inset(ATop, ATopIsPercent, H);
  const double R = ARect.right() - Inset(ARight, ARightIsPercent, W);
  const double Bo = ARect.bottom() - Inset(ABottom, ABottomIsPercent, H);
  if (!(R - L > 0) || !(Bo - T > 0)) return false;
  AClipRect = QRectF(QPointF(L, T), QPointF(R, Bo));
  return true;
}

namespace {

bool IsSymbolMarker(const QString& ASymbol) { return ASymbol == u"\u2022" || ASymbol == u"\u25e6" || ASymbol == u"\u25aa"; }

// Two thirds of the font's whole-pixel ascent: browsers size disc, circle and square by it.
int SymbolMarkerOffset(const QString& AFamily, const QString& ASymbol, float ASize, THtmlFontStyles AStyles)
{
  const float Size = std::clamp(ASize > 0 ? ASize : 16.0f, 1.0f, 1000.0f);
  // A long list asks for the same font again and again.
  thread_local QHash<QString, int> Offsets;
  const QString Key = AFamily + u'|' + QString::number(Size) + u'|' + QString::number(int(AStyles));
  auto It = Offsets.constFind(Key);
  if (It == Offsets.constEnd()) {
    QFont Font(HtmlShapingFontChooser().ResolveFontFamilyForText(AFamily, ASymbol));
    Font.setPointSizeF(double(Size) * 72.0 / 96.0);
    Font.setBold((AStyles & hfsBold) != 0);
    Font.setItalic((AStyles & hfsItalic) != 0);
    if (Offsets.size() > 256) Offsets.clear();
    It = Offsets.insert(Key, int(std::lround(QFontMetricsF(Font).ascent())) * 2 / 3);
  }
  return *It;
}

// How far below the line layout's baseline of a text fragment browsers put theirs: their font
// ascent and descent are whole pixels, the line height's leading split with the top half cut
// down. A marker image's bottom stands on that baseline.
float BrowserBaselineDrop(const THtmlParagraphFragment& AFragment, const THtmlLayoutBlock& B)
{
  const THtmlItemFontMetrics Ours = ResolveItemFontMetrics(nullptr, AFragment, DefaultBlockFontSize(B), B.FontFamily, AFragment.Text);
  const float Size = std::clamp(Ours.FontSize > 0 ? Ours.FontSize : 16.0f, 1.0f, 1000.0f);
  QFont Font(HtmlShapingFontChooser().ResolveFontFamilyForText(Ours.FontFamily, AFragment.Text));
  Font.setPointSizeF(double(Size) * 72.0 / 96.0);
  Font.setBold((AFragment.FontStyles & hfsBold) != 0);
  Font.setItalic((AFragment.FontStyles & hfsItalic) != 0);
  const QFontMetricsF M(Font);
  const float Ascent = float(std::round(M.ascent())), Descent = float(std::round(M.descent()));
  const float Line = AFragment.LineHeight > 0 ? AFragment.LineHeight : Ascent + Descent + float(std::round(M.leading()));
  const float Baseline = Ascent + std::floor((Line - Ascent - Descent) / 2);
  const float Drop = Baseline - Ours.Ascent;
  return std::isfinite(Drop) ? std::clamp(Drop, -Size, Size) : 0.0f;
}

// The item's marker run (its first run) and its width as the line layout measures it: the
// symbol or number, then the space. False when the block has no marker run.
bool MeasureMarkerRun(const THtmlLayoutBlock& B, float& AWidth, QString& AFamily, float& ASize, THtmlFontStyles& AStyles)
{
  if (B.ListMarkerText.isEmpty() || B.Runs.isEmpty()) return false;
  const THtmlLayoutRun& Marker = B.Runs.first();
  // Right to left a number hangs in the padding on the right as well (the line's indent is taken
  // there); symbols and pictures are placed for the left only and stay in the line.
  if (B.TextDirection == mtdRtl && (Marker.Kind != mlrText || IsSymbolMarker(B.ListMarkerText.trimmed()))) return false;
  if (Marker.Kind == mlrImage && !B.ListMarkerImageUrl.isEmpty() && Marker.ImageUrl == B.ListMarkerImageUrl) {
    ResolveRunFont(B, Marker, AFamily, ASize, AStyles);
    AWidth = Pos(Marker.ImageWidth) + Pos(Marker.ImageOffsetX);
    return true;
  }
  if (Marker.Kind != mlrText || Marker.Text != B.ListMarkerText) return false;
  ResolveRunFont(B, Marker, AFamily, ASize, AStyles);
  const QString Word = Marker.Text.trimmed();
  float W = HtmlTextMeasure().MeasureShapedTextWidth(Word, ASize, AStyles, AFamily, Marker.LetterSpacing, mtdLtr);
  if (Marker.Text.size() > Word.size())
    W += HtmlTextMeasure().MeasureShapedTextWidth(u" ", ASize, AStyles, AFamily, Marker.LetterSpacing, mtdLtr);
  AWidth = Pos(W);
  return true;
}

}  // namespace

float ListMarkerHang(const THtmlLayoutBlock& B)
{
  if (B.ListMarkerInside) return 0;
  float W = 0, Size = 0;
  QString Family;
  THtmlFontStyles Styles = 0;
  return MeasureMarkerRun(B, W, Family, Size, Styles) ? W : 0;
}

float InsideSymbolMarkerExtra(const THtmlLayoutBlock& B)
{
  if (!B.ListMarkerInside || !IsSymbolMarker(B.ListMarkerText.trimmed()) || B.Runs.isEmpty() || B.Runs.first().Kind != mlrText) return 0;
  float W = 0, Size = 0;
  QString Family;
  THtmlFontStyles Styles = 0;
  if (!MeasureMarkerRun(B, W, Family, Size, Styles)) return 0;
  // Browsers give the symbol a box of half the offset plus 2 px, a -1 px start margin and a
  // 1 em end margin, wider than the glyph and space.
  const int Offset = SymbolMarkerOffset(Family, B.ListMarkerText.trimmed(), Size, Styles);
  const float Box = float((Offset + 1) / 2 + 1) + std::clamp(Size, 1.0f, 1000.0f);
  return std::max(0.0f, Box - W);
}

// Browsers' gap between a marker image and the item's text.
constexpr float kMarkerImageGap = 7;

namespace {

// A marker image's size: a picture's natural one; a gradient, which has none, takes browsers'
// default, a square of half the marker font's whole-pixel ascent.
bool MarkerImageSize(const THtmlLayoutBlock& B, QSizeF& ASize)
{
  if (!IsLinearGradientImage(B.ListMarkerImageUrl)) return TryGetImageNaturalSize(B.ListMarkerImageUrl, ASize);
  if (B.Runs.isEmpty()) return false;
  QString Family;
  float Size = 0;
  THtmlFontStyles Styles = 0;
  ResolveRunFont(B, B.Runs.first(), Family, Size, Styles);
  QFont Font(HtmlShapingFontChooser().ResolveFontFamilyForText(Family, QStringLiteral("x")));
  Font.setPointSizeF(double(std::clamp(Size > 0 ? Size : 16.0f, 1.0f, 1000.0f)) * 72.0 / 96.0);
  Font.setBold((Styles & hfsBold) != 0);
  Font.setItalic((Styles & hfsItalic) != 0);
  const double Side = std::round(QFontMetricsF(Font).ascent()) / 2;
  ASize = QSizeF(Side, Side);
  return Side > 0;
}

}  // namespace

bool ResolveListMarkerImage(const THtmlLayoutBlock& B, THtmlLayoutBlock& AOut, float* ADrop)
{
  if (B.ListMarkerImageUrl.isEmpty() || B.ListMarkerText.isEmpty() || B.Runs.isEmpty()) return false;
  const THtmlLayoutRun& Marker = B.Runs.first();
  if (Marker.Kind != mlrText || Marker.Text != B.ListMarkerText) return false;
  QSizeF Natural;
  if (B.TextDirection == mtdRtl || !MarkerImageSize(B, Natural) || !(Natural.width() > 0) ||
      !(Natural.height() > 0)) {
    if (!B.ListMarkerImageOnly) return false;
    // No type to fall back to: no marker until the image is known.
    AOut = B;
    AOut.Runs.removeFirst();
    AOut.ListMarkerText.clear();
    if (ADrop) *ADrop = 0;
    return true;
  }
  AOut = B;
  THtmlLayoutRun& R = AOut.Runs.first();
  R.Kind = mlrImage;
  R.Text.clear();
  R.SourceNodeId = 0;
  R.SourceTextLength = 0;
  R.PreserveWhitespace = true;
  R.NoWrapText = true;
  R.ImageUrl = B.ListMarkerImageUrl;
  R.ImageAlt.clear();
  // At its natural size; the gap rides as the image's start offset and is moved behind it once
  // the line stands (PlaceMarkerImage).
  R.ImageWidth = std::clamp(float(Natural.width()), 1.0f, 32768.0f);
  R.ImageHeight = std::clamp(float(Natural.height()), 1.0f, 32768.0f);
  R.ImageOffsetX = kMarkerImageGap;
  R.ImageOffsetY = 0;
  // The image's bottom stands on browsers' baseline, below (or above) the line layout's: it
  // takes that much less room above the baseline, and is set down once the line stands.
  const std::vector<THtmlParagraph> Text = BuildBlockParagraphs(B);
  const float Drop = !Text.empty() && !Text.front().Fragments.empty() ? BrowserBaselineDrop(Text.front().Fragments.front(), B) : 0;
  R.ImageHeight = std::max(1.0f, R.ImageHeight - Drop);
  if (ADrop) *ADrop = Drop;
  return true;
}

namespace {

// The marker image stands at the line's start, its gap after it, at its natural height with its
// bottom ADrop below the line layout's baseline.
void PlaceMarkerImage(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float ADrop)
{
  QSizeF Natural;
  if (!MarkerImageSize(B, Natural)) return;
  const qreal H = std::clamp(Natural.height(), 1.0, 32768.0);
  for (THtmlTextLayoutToken& T : AItem.TextTokens) {
    if (T.Kind != mlrImage || T.SourceNodeId != 0 || T.Object().ImageKey != B.ListMarkerImageUrl) continue;
    T.Rect = QRectF(T.Rect.left() - T.Object().ImageOffsetX, T.Rect.bottom() + ADrop - H, T.Rect.width(), H);
    T.BaselineOffset = float(H - ADrop);
    return;
  }
}

// An outside disc, circle or square stands where browsers draw the symbol: a box of two thirds
// of the font's whole-pixel ascent plus 8 px before the content edge, the symbol half that
// size, one pixel into the box. The laid-out symbol token is centred there. An inside one
// stands at the line's start, the room after it widened by AInsideExtra.
void PlaceSymbolMarker(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float AContentEdge, float AInsideExtra)
{
  const QString Symbol = B.ListMarkerText.trimmed();
  if (!IsSymbolMarker(Symbol)) return;
  for (THtmlTextLayoutToken& T : AItem.TextTokens) {
    if (T.Kind != mlrText || T.SourceNodeId != 0 || T.Text != Symbol) continue;
    const int Offset = SymbolMarkerOffset(T.FontFamily, T.Text, T.FontSize, T.FontStyles);
    const double Half = ((Offset + 1) / 2) * 0.5;
    const double Centre = B.ListMarkerInside ? T.Rect.left() - AInsideExtra + Half : AContentEdge - (Offset + 8) + 1 + Half;
    T.Rect.moveLeft(Centre - T.Rect.width() / 2);
    return;
  }
}

// A block that is an image element of its own (an img laid out as a block) and holds nothing but
// that image: its box is the image's, as in browsers, not its line's.
bool IsBareImageElementBlock(const THtmlLayoutBlock& B, const THtmlPaintItem& AItem)
{
  const qsizetype Slash = B.SourceNodePath.lastIndexOf(u'/');
  if (!QStringView(B.SourceNodePath).mid(Slash + 1).startsWith(u"img[", Qt::CaseInsensitive)) return false;
  if (B.PaddingLeft > 0 || B.PaddingRight > 0 || B.BorderWidth > 0 || B.BackgroundColor != 0 || B.HasShadow ||
      !B.BackgroundImageUrl.isEmpty() || B.FormControlKind != hfckNone)
    return false;
  return AItem.TextTokens.size() == 1 && AItem.TextTokens.front().Kind == mlrImage && AItem.TextTokens.front().Rect.width() > 0;
}

// A side of the block's border, which lies between its edge and its padding.
float BorderSide(const THtmlLayoutBlock& B, THtmlBorderEdge AEdge) { return Pos(BlockBorderSide(B, AEdge)); }

}  // namespace

void BuildTextPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AX, float AY, float AWidth,
                        const THtmlTextFlowExclusions& AExclusions)
{
  THtmlLayoutBlock WithImage;
  float Drop = 0;
  const bool MarkerImage = ResolveListMarkerImage(ABlock, WithImage, &Drop);
  const THtmlLayoutBlock& B = MarkerImage ? WithImage : ABlock;
  AItem = EmptyItem();
  AX = Finite(AX);
  AY = Finite(AY);
  AWidth = Pos(AWidth);
  const std::vector<THtmlParagraph> Paragraphs = BuildBlockParagraphs(B);
  const float F = DefaultBlockFontSize(B);
  // Padding and border together stand between the box's edge and its text.
  const float PL = Pos(B.PaddingLeft) + BorderSide(B, hbeLeft), PT = Pos(B.PaddingTop) + BorderSide(B, hbeTop);
  const float PR = Pos(B.PaddingRight) + BorderSide(B, hbeRight), PB = Pos(B.PaddingBottom) + BorderSide(B, hbeBottom);
  const QRectF Content = RectFromEdges(AX + PL, AY + PT, AX + AWidth - PR, AY + PT);
  // A content-box height leaves padding and border outside it; a border-box one holds them.
  const float Outside = B.FormControlKind == hfckNone && B.BoxSizingKind != mbxBorderBox ? PT + PB : 0.0f;
  const float OwnHeight = B.HeightPx > 0 ? Pos(B.HeightPx) + Outside : 0.0f;
  float Limit = 0;
  if (B.FormControlKind != hfckNone && B.HeightPx > 0)
    Limit = Pos(B.HeightPx);
  else if (B.HeightPx > 0)
    Limit = Pos(OwnHeight - PT - PB);
  else if (B.HasMaxHeightPx && B.MaxHeightPx > 0)
    Limit = Pos(B.MaxHeightPx + Outside - PT - PB);
  const float Hang = ListMarkerHang(B);
  const float Extra = InsideSymbolMarkerExtra(B);
  const float T = LayoutInto(AItem, Paragraphs, Content, F, B, B.TextAlign, B.TextIndent - Hang + Extra, AExclusions, Limit);
  if (MarkerImage) PlaceMarkerImage(AItem, B, Drop);
  else if (Hang > 0 || Extra > 0) PlaceSymbolMarker(AItem, B, float(Content.left()) + Finite(B.TextIndent), Extra);
  float Bottom = AY + T + PT + PB;
  if (B.HeightPx > 0) Bottom = std::max(Bottom, AY + OwnHeight);
  // Lines cut at a max-height were taller than it: the box is as tall as its bound.
  else if (B.HasMaxHeightPx && B.MaxHeightPx > 0 && AItem.HasTextBreakToken)
    Bottom = std::max(Bottom, AY + Pos(B.MaxHeightPx) + Outside);
  // A min-height wins over the lines, the height and the max-height alike.
  if (B.MinHeightPx > 0) Bottom = std::max(Bottom, AY + Pos(B.MinHeightPx) + Outside);
  AItem.Rect = RectFromEdges(AX, AY, AX + AWidth, Bottom);
  if (IsBareImageElementBlock(B, AItem)) {
    const QRectF& Image = AItem.TextTokens.front().Rect;
    AItem.Rect = RectFromEdges(float(Image.left()), AY, float(Image.right()), Bottom);
  }

  AItem.Kind = mpiText;
  if (B.FormControlKind != hfckNone) AItem.SourceNodeId = B.SourceNodeId;
  AItem.FormControlKind = B.FormControlKind;
  AItem.FontSize = F;
  AItem.FontFamily = B.FontFamily;
  AItem.FontColor = B.FontColor;
  AItem.StrikeThrough = B.StrikeThrough;
  AItem.ListMarkerImageKey = B.ListMarkerImageUrl;
  CopyFill(AItem, B);
  if (B.BorderWidth > 0) CopyStroke(AItem, B);
  AItem.TextAlign = B.TextAlign;
  AItem.CornerRadius = B.BorderRadius;
  AItem.HasShadow = B.HasShadow || B.SectionKind == mlsCard;
  AItem.TextIndent = B.TextIndent;
  CopyBoxState(AItem, B);
  CopyEffects(AItem, B);
  CopyBackground(AItem, B);
  AItem.FloatKind = B.FloatKind;
  AItem.PositionKind = B.PositionKind;
  AItem.ZIndex = B.ZIndex;
  AItem.HasEscapingPositiveZIndex = B.HasEscapingPositiveZIndex;
  AItem.EscapingPositiveZIndex = B.EscapingPositiveZIndex;
  ApplyClip(AItem, B);
}

void HangTextMarkerBeforeOwnFloats(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float AX, float ALineStart)
{
  const float Hang = ListMarkerHang(B);
  if (!(Hang > 0) || IsSymbolMarker(B.ListMarkerText.trimmed()) || !B.ListMarkerImageUrl.isEmpty() || AItem.TextTokens.empty())
    return;
  THtmlTextLayoutToken& Marker = AItem.TextTokens.front();
  if (Marker.Kind != mlrText || Marker.SourceNodeId != 0 || Marker.Text != B.ListMarkerText.trimmed()) return;
  const float Content = Finite(AX) + Pos(B.PaddingLeft) + BorderSide(B, hbeLeft) + Finite(B.TextIndent);
  const float Edge = std::max(Content, Finite(ALineStart));
  const double Dx = double(Edge - Hang) - Marker.Rect.left();
  if (!(Dx < -0.01)) return;
  // The number and the space after it, laid out as the line's first tokens.
  for (size_t K = 0; K < AItem.TextTokens.size() && K < 2; ++K) {
    THtmlTextLayoutToken& T = AItem.TextTokens[K];
    if (T.SourceNodeId != 0 || (K > 0 && !T.Text.trimmed().isEmpty())) break;
    T.Rect.translate(Dx, 0);
  }
}

void BuildRulePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float ATop, float ALeft, float AWidth,
                        bool ARootScene, const THtmlLayoutKernel& AKernel, int ABlockIndex, float& AFlowBottom)
{
  Q_UNUSED(ARootScene);
  AItem = EmptyItem();
  ATop = Finite(ATop);
  float X = 0, W = 0, CW = 0;
  Place(B, ALeft, AWidth, AKernel, ABlockIndex, X, W, CW);
  // Beside a float the room offered is narrower than the kernel's box: the rule keeps to it.
  if (!(B.WidthPx > 0) && !(B.WidthPercent > 0) && W > AWidth + 0.5f) {
    X = std::max(X, ALeft);
    W = std::max(1.0f, std::min(X + W, ALeft + AWidth) - X);
  }
  AItem.Kind = mpiRule;
  AItem.SourceNodeId = B.SourceNodeId;
  if (IsBoxedRule(B)) {
    // Its borders, background and height as CSS gives them; nothing below its border box.
    const float BT = BorderSide(B, hbeTop), BB = BorderSide(B, hbeBottom);
    const float Inner = Pos(B.HeightPx);
    const float H = B.BoxSizingKind == mbxBorderBox && Inner > 0 ? std::max(Inner, BT + BB) : BT + Inner + BB;
    AItem.Rect = QRectF(X, ATop, W, H);
    CopyFill(AItem, B);
    if (B.BorderWidth > 0) CopyStroke(AItem, B);
    AItem.PositionKind = B.PositionKind;
    AItem.ZIndex = B.ZIndex;
    CopyEffects(AItem, B);
    ApplyClip(AItem, B);
    AFlowBottom = ATop + H;
    return;
  }
  // A plain rule is a 2 px box in an inset border, its half-em margins with the flow, as
  // browsers draw it.
  constexpr TAlphaColor Dark = 0xFF9A9A9Au, Light = 0xFFEEEEEEu;
  AItem.Rect = QRectF(X, ATop, W, 2);
  AItem.StrokeColor = Dark;
  AItem.StrokeThickness = 1;
  AItem.StrokeSideWidths = {1, 1, 1, 1};
  AItem.StrokeSideColors = {Dark, Light, Light, Dark};
  AItem.PositionKind = B.PositionKind;
  AItem.ZIndex = B.ZIndex;
  CopyEffects(AItem, B);
  ApplyClip(AItem, B);
  AFlowBottom = ATop + 2;
}

void BuildButtonPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float ATop, float ALeft, float AWidth,
                          bool ARootScene, const THtmlLayoutKernel& AKernel, int ABlockIndex, float& AFlowBottom)
{
  Q_UNUSED(ARootScene);
  AItem = EmptyItem();
  ATop = Finite(ATop);
  const float F = B.FontSize > 0 ? Finite(B.FontSize, 16) : 16;
  const THtmlFontStyles Styles = BlockFontStyles(B);
  const THtmlTextAlign Align = B.TextAlign == mtaAuto ? mtaCenter : B.TextAlign;
  const float PL = Pos(B.PaddingLeft), PT = Pos(B.PaddingTop), PR = Pos(B.PaddingRight), PB = Pos(B.PaddingBottom);
  const QString Label = B.MetaText.trimmed();

  float X = 0, W = 0, CW = 0;
  Place(B, ALeft, AWidth, AKernel, ABlockIndex, X, W, CW);
  QRectF BR;
  const bool HasKernel = KernelRect(AKernel, ABlockIndex, BR);
  float BX = X, BW = W;
  if (!HasKernel && (IsPresentation(B) || (B.MinWidthPx <= 0 && B.MinWidthPercent <= 0 && B.WidthPx <= 0 && B.WidthPercent <= 0))) {
    const float T = MeasureLabelWidth(Label, F, Styles, B.FontFamily);
    const float Pad = (PL > 0 || PR > 0) ? 8 : 24;
    const float Need = T + PL + PR + Pad;
    if (Need > 0 && Need < W - 20) {
      BW = std::max(72.0f, std::min(W, Need));
      if (B.MarginLeftAuto && B.MarginRightAuto)
        BX = X + std::max(0.0f, (W - BW) * 0.5f);
      else if (B.MarginLeftAuto)
        BX = X + std::max(0.0f, W - BW);
      else if (Align == mtaCenter)
        BX = X + std::max(0.0f, (W - BW) * 0.5f);
      else if (Align == mtaRight)
        BX = X + std::max(0.0f, W - BW);
    }
  }
  const QRectF Content = RectFromEdges(BX + PL, ATop + PT, BX + BW - PR, ATop + PT);
  const std::vector<THtmlParagraph> Paragraphs = BuildParagraphsFromRun(PlainBlockTextRun(B, Label, F));
  float Limit = 0;
  if (B.HeightPx > 0)
    Limit = Pos(B.HeightPx - PT - PB);
  else if (B.HasMaxHeightPx && B.MaxHeightPx > 0)
    Limit = Pos(B.MaxHeightPx - PT - PB);
  const float T = LayoutInto(AItem, Paragraphs, Content, F, B, Align, 0, THtmlTextFlowExclusions(), Limit);

  const float KernelHeight = HasKernel ? float(BR.height()) : 0;
  float H = 0;
  if (B.FormControlKind == hfckNone && B.IsInlineBlock && B.HeightPx <= 0 && B.LineHeight > 0 && T <= B.LineHeight + 0.5f)
    H = Pos(B.LineHeight) + PT + PB + std::max(0.0f, 2 * Finite(B.BorderWidth));
  // An inline-block link is as tall as its label's lines and its box, with no room added.
  else if (B.FormControlKind == hfckNone && B.IsInlineBlock && B.HeightPx <= 0 && T > 0)
    H = T + PT + PB + std::max(0.0f, 2 * Finite(B.BorderWidth));
  else if (B.FormControlKind != hfckNone && KernelHeight > 0)
    H = KernelHeight;
  else
    H = IsPresentation(B) ? std::max(20.0f, T + PT + PB + 1) : std::max(32.0f, T + PT + PB + 4);
  if (KernelHeight > 0) H = std::max(H, KernelHeight);
  float Bottom = ATop + H;
  if (B.HeightPx > 0) Bottom = std::max(Bottom, ATop + Pos(B.HeightPx));
  AItem.Rect = RectFromEdges(BX, ATop, BX + BW, Bottom);

  AItem.Kind = mpiText;
  if (B.FormControlKind != hfckNone) AItem.SourceNodeId = B.SourceNodeId;
  AItem.FormControlKind = B.FormControlKind;
  AItem.Text = Label;
  AItem.FontSize = F;
  AItem.FontStyles = Styles;
  AItem.FontFamily = B.FontFamily;
  AItem.FontColor = B.FontColor;
  AItem.StrikeThrough = B.StrikeThrough;
  // A control's painter draws its label from the item, not from the tokens.
  if (B.FormControlKind != hfckNone) AItem.LetterSpacing = Finite(B.LetterSpacing);
  CopyFill(AItem, B);
  CopyPadding(AItem, B);
  CopyStroke(AItem, B);
  AItem.TextAlign = Align;
  AItem.Url = B.MetaUrl;
  if (B.FormControlKind == hfckNone)
    AItem.CornerRadius = B.BorderRadius > 0 ? B.BorderRadius : 8;
  else
    AItem.CornerRadius = std::max(0.0f, B.BorderRadius);
  AItem.HasShadow = B.HasShadow || B.SectionKind == mlsCard;
  CopyBoxState(AItem, B);
  CopyEffects(AItem, B);
  CopyBackground(AItem, B);
  AItem.FloatKind = B.FloatKind;
  AItem.PositionKind = B.PositionKind;
  AItem.ZIndex = B.ZIndex;
  ApplyClip(AItem, B);
  AFlowBottom = float(AItem.Rect.bottom());
}

void BuildContainerPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& B, float ATop, float ALeft, float AWidth,
                             bool ARootScene, const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel,
                             int ABlockIndex, float& AFlowBottom)
{
  AItem = EmptyItem();
  ATop = Finite(ATop);
  const bool P = IsPresentation(B);
  float X = 0, W = 0, CW = 0;
  Place(B, ALeft, AWidth, AKernel, ABlockIndex, X, W, CW);
  QRectF BR;
  const bool HasKernel = KernelRect(AKernel, ABlockIndex, BR);
  const QString Nested = BuildBlockNestedHtml(B);
  const bool Meaningful = IsMeaningfulHtml(Nested);
  const bool ExplicitHeight = HasExplicitHeightHtml(Nested);
  const THtmlSceneCacheEntry S = ResolveNestedScene(Nested, std::max(1.0f, std::min(AWidth, CW)), AViewport);
  float Hn = std::max(0.0f, S.Height + Finite(B.NestedLeadingMarginAdjustment));
  float Trailing = 0;
  // The nested scene's bottom margin collapses through a container without bottom chrome; a
  // float, an absolute box or a flex or grid item is a formatting context of its own and keeps
  // it inside.
  if (S.HasTrailingCollapsibleMargin && S.TrailingCollapsibleMargin > 0 && B.PaddingBottom <= 0 && BlockBorderSide(B, hbeBottom) <= 0 &&
      !B.OverflowHidden && !B.IsFlexContainer && !B.IsGridContainer && B.HeightPx <= 0 && B.MinHeightPx <= 0 &&
      B.FloatKind != mfLeft && B.FloatKind != mfRight && B.PositionKind != mpAbsolute &&
      !IsKernelFlexOrGridItem(AKernel, ABlockIndex)) {
    Hn = std::max(0.0f, Hn - S.TrailingCollapsibleMargin);
    Trailing = S.TrailingCollapsibleMargin;
  }

  // The viewport does not tell its page colour yet: a background equal to it counts as chrome.
  Q_UNUSED(AViewport);
  const bool SameAsPage = false;
  const bool CardSection = B.SectionKind == mlsHero || B.SectionKind == mlsCta || B.SectionKind == mlsCard;
  const bool HasChrome = B.HasLinearGradient || (B.BackgroundColor != 0 && !SameAsPage) ||
                         !B.BackgroundImageUrl.trimmed().isEmpty() || B.BorderWidth > 0 || B.HasShadow || CardSection;
  if (!HasChrome && !Meaningful && !ExplicitHeight && B.HeightPx <= 0) Hn = 0;
  // Only a section with nothing inside stands as a placeholder of its own height; one with
  // content is as tall as its content and chrome, a background picture or not.
  const bool Placeholder =
      (!B.BackgroundImageUrl.trimmed().isEmpty() || B.SectionKind == mlsHero || B.SectionKind == mlsCard) && !Meaningful && Hn <= 0;
  const float PT = Pos(B.PaddingTop), PB = Pos(B.PaddingBottom);
  // Only the sides that have a border add to the height.
  const float BT = BorderSide(B, hbeTop), BB = BorderSide(B, hbeBottom);
  const float Ch = PT + PB + BT + BB;
  float M0 = 0;
  if (HasChrome) {
    if (P && B.SectionKind == mlsNone && !Placeholder)
      M0 = Ch;
    else if (Placeholder)
      M0 = ARootScene ? 120 : 88;
    else if (Hn > 0 && P)
      M0 = ARootScene ? 48 : 32;
    else
      M0 = Ch;
  }
  // A set height holds the chrome when it is a border-box one and adds it otherwise. It is the
  // box's height, the content overflowing it, but a table's or a cell's grows with its content.
  const auto SetHeight = [&](float AHeight) { return B.BoxSizingKind == mbxBorderBox ? std::max(Pos(AHeight), Ch) : Pos(AHeight) + Ch; };
  float H = 0;
  if (B.HeightPx > 0 && !B.HeightIsMinimum) {
    H = SetHeight(B.HeightPx);
  } else {
    if (B.HeightPx > 0) M0 = std::max(M0, SetHeight(B.HeightPx));
    H = std::max(M0, Hn + Ch);
    if (HasKernel && BR.height() > 0) H = std::max(H, float(BR.height()));
  }
  // A max-height caps the height as the height does, in the same box model; a min-height wins over it.
  if (B.HasMaxHeightPx) H = std::min(H, B.MaxHeightPx > 0 ? SetHeight(B.MaxHeightPx) : 0.0f);
  if (B.MinHeightPx > 0) H = std::max(H, SetHeight(B.MinHeightPx));
  AItem.Rect = RectFromEdges(X, ATop, X + W, ATop + H);
  AItem.NestedHtml = Nested;
  AItem.NestedVisualHeight = Hn;
  AItem.NestedContentOffsetY = Finite(B.NestedLeadingMarginAdjustment);

  AItem.Kind = mpiContainer;
  AItem.SourceNodeId = B.SourceNodeId;
  CopyFill(AItem, B);
  CopyPadding(AItem, B);
  CopyStroke(AItem, B);
  AItem.VerticalAlign = B.VerticalAlign;
  AItem.Url = B.LinkHref;
  AItem.CornerRadius = B.BorderRadius;
  AItem.HasShadow = B.HasShadow || (!P && (B.SectionKind == mlsHero || B.SectionKind == mlsCard));
  CopyBoxState(AItem, B);
  CopyEffects(AItem, B);
  CopyBackground(AItem, B);
  AItem.PositionKind = B.PositionKind;
  // A floated box paints in the floats' phase, over the backgrounds of the blocks beside it.
  AItem.FloatKind = B.FloatKind;
  AItem.ZIndex = B.ZIndex;
  AItem.HasEscapingPositiveZIndex = B.HasEscapingPositiveZIndex;
  AItem.EscapingPositiveZIndex = B.EscapingPositiveZIndex;
  ApplyClip(AItem, B);
  AFlowBottom = float(AItem.Rect.bottom()) + std::max(0.0f, Trailing - std::max(0.0f, B.MarginBottom));
}

void CopyBlockEffects(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) { CopyEffects(AItem, ABlock); }

void CopyBlockBackground(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) { CopyBackground(AItem, ABlock); }

void CopyBlockStroke(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) { CopyStroke(AItem, ABlock); }

void ApplyBlockClipPath(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) { ApplyClip(AItem, ABlock); }

bool BuildBlockPaintItem(const THtmlLayoutBlock& ABlock, float ATop, float ALeft, float AWidth, bool ARootScene,
                         const IHtmlSceneViewport* AViewport, const THtmlLayoutKernel& AKernel, int ABlockIndex,
                         THtmlPaintItem& AItem, float& AFlowBottom)
{
  AFlowBottom = Finite(ATop);
  switch (ABlock.Kind) {
    case mlbImage:
      BuildImagePaintItem(AItem, ABlock, ATop, ALeft, AWidth, ARootScene, AViewport, AKernel, ABlockIndex, AFlowBottom);
      return true;
    case mlbRule:
      BuildRulePaintItem(AItem, ABlock, ATop, ALeft, AWidth, ARootScene, AKernel, ABlockIndex, AFlowBottom);
      return true;
    case mlbButton:
      BuildButtonPaintItem(AItem, ABlock, ATop, ALeft, AWidth, ARootScene, AKernel, ABlockIndex, AFlowBottom);
      return true;
    case mlbContainer:
      BuildContainerPaintItem(AItem, ABlock, ATop, ALeft, AWidth, ARootScene, AViewport, AKernel, ABlockIndex,
                              AFlowBottom);
      return true;
    default: AItem = EmptyItem(); return false;
  }
}
