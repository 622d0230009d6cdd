#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Emoji.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

bool NearlyEqual(float A, float B) { return std::fabs(A - B) <= 0.05f; }

bool SameTextNoCase(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// A CSS family list ("Segoe UI", Arial, sans-serif) as Qt's family list and style hint, as the
// text measure reads it.
void ApplyCssFamilies(QFont& AFont, const QString& AFamily)
{
  QStringList Families;
  for (QString Name : AFamily.split(u',', Qt::SkipEmptyParts)) {
    Name = UnquoteFontFamily(Name);
    if (Name.isEmpty()) continue;
    const QString Lower = Name.toLower();
    if (Lower == u"serif") AFont.setStyleHint(QFont::Serif);
    else if (Lower == u"sans-serif" || Lower == u"system-ui") AFont.setStyleHint(QFont::SansSerif);
    else if (Lower == u"monospace") AFont.setStyleHint(QFont::Monospace);
    Families << (Lower == u"system-ui" ? QStringLiteral("sans-serif") : Name);
  }
  if (Families.isEmpty()) Families << QStringLiteral("sans-serif");
  AFont.setFamilies(Families);
}

float SaneFontSize(float ASize) { return std::isfinite(ASize) && ASize > 0 ? std::min(ASize, 10000.0f) : 16.0f; }

QString CanvasFamilyFor(const QString& AFamily, QStringView AText)
{
  if (AFamily.trimmed().isEmpty()) return AFamily;
  const QString Resolved = ResolveFontFamilyForText(AFamily, AText);
  return Resolved.trimmed().isEmpty() ? AFamily : Resolved;
}

THtmlTextDirectionKind ConcreteDirection(THtmlTextDirectionKind ADirection, QStringView AText)
{
  if (ADirection != mtdAuto) return ADirection;
  const THtmlTextDirectionKind D = TextFirstStrongDirection(AText);
  return D == mtdRtl ? mtdRtl : mtdLtr;
}

// A shaped line, kept: scrolling paints the same texts in the same fonts frame after frame, and
// shaping them again cost more than drawing them. The key holds everything the shaping reads.
struct TShapedKey {
  QString Text;
  QFont Font;
  int Dpi = 0;
  double Width = 0;
  bool Trailing = false;
  bool Rtl = false;
  friend bool operator==(const TShapedKey&, const TShapedKey&) = default;
};

struct TShapedKeyHash {
  size_t operator()(const TShapedKey& AKey) const
  {
    return qHashMulti(0, AKey.Text, AKey.Font, AKey.Dpi, AKey.Width, AKey.Trailing, AKey.Rtl);
  }
};

struct TShapedLine {
  std::unique_ptr<QTextLayout> Layout;
  double Ascent = 0;  // of the line
  bool Valid = false;
};

// Per thread (a layout is used by the thread that made it); emptied when full. Lines longer
// than kShapedLineCacheChars are shaped each time: the count alone would let a page of long
// unique lines keep thousands of them with their glyphs.
constexpr qsizetype kShapedLineCacheEntries = 8192;
constexpr qsizetype kShapedLineCacheChars = 256;

const TShapedLine& ShapedLine(const QString& AText, const QFont& AFont, const QPaintDevice* ADevice, double AWidth,
                              bool ATrailing, bool ARtl)
{
  thread_local std::unordered_map<TShapedKey, TShapedLine, TShapedKeyHash> Cache;
  thread_local TShapedLine Uncached;  // the last long line, valid until the next call
  const bool Keep = AText.size() <= kShapedLineCacheChars;
  TShapedKey Key{AText, AFont, ADevice ? ADevice->logicalDpiY() : 0, AWidth, ATrailing, ARtl};
  if (Keep) {
    const auto Found = Cache.find(Key);
    if (Found != Cache.end()) return Found->second;
    if (qsizetype(Cache.size()) >= kShapedLineCacheEntries) Cache.clear();
  }
  TShapedLine Shaped;
  QTextOption Option(Qt::Alignment(ATrailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  Option.setWrapMode(QTextOption::NoWrap);
  Option.setTextDirection(ARtl ? Qt::RightToLeft : Qt::LeftToRight);
  // Design advances, as the measure's: glyphs land where the line layout put them.
  Option.setUseDesignMetrics(true);
  Shaped.Layout = std::make_unique<QTextLayout>(AText, AFont, ADevice);
  Shaped.Layout->setTextOption(Option);
  // Without it the layout drops its glyphs at endLayout() and every draw shapes again.
  Shaped.Layout->setCacheEnabled(true);
  Shaped.Layout->beginLayout();
  QTextLine Line = Shaped.Layout->createLine();
  if (Line.isValid()) {
    Line.setLineWidth(AWidth);
    Line.setPosition(QPointF(0, 0));
    Shaped.Ascent = Line.ascent();
    Shaped.Valid = true;
  }
  Shaped.Layout->endLayout();
  if (!Keep) {
    Uncached = std::move(Shaped);
    return Uncached;
  }
  return Cache.emplace(std::move(Key), std::move(Shaped)).first->second;
}

// One canvas text call: AText on one line in ABox with the canvas font, on the row ABaseline
// (NaN: at the box's top), leading or trailing, shaped in ADirection.
void CanvasText(QPainter* ACanvas, const QRectF& ABox, const QString& AText, bool ATrailing,
                THtmlTextDirectionKind ADirection, double ABaseline = std::nan(""))
{
  if (AText.isEmpty()) return;
  const bool Rtl = ConcreteDirection(ADirection, AText) == mtdRtl;
  const QFont& Font = ACanvas->font();
  // The baseline lies the canvas font's ascent below the top, snapped to the pixel row above, as
  // browsers' whole-pixel font metrics put it; fallback fonts of the line share it.
  const double Baseline = std::isfinite(ABaseline) ? ABaseline
                                                   : std::floor(ABox.top() + QFontMetricsF(Font, ACanvas->device()).ascent() + 0.01);
  // Qt draws a font at a whole pixel size: a fractional size (13.51 px) would come out at 14 px,
  // wider than the measure placed it. Such text is shaped at the measure's scaled whole size and
  // drawn scaled back down.
  const double Dpi = ACanvas->device() ? std::max(1, ACanvas->device()->logicalDpiY()) : 96;
  const double Px = Font.pixelSize() > 0 ? Font.pixelSize() : Font.pointSizeF() * Dpi / 72.0;
  if (Px > 0 && std::fabs(Px - std::round(Px)) > 0.001) {
    const int Scale = std::clamp(int(4096 / std::max(Px, 1.0)), 1, 64);
    QFont Big = Font;
    Big.setPixelSize(std::max(1, int(std::lround(Px * Scale))));
    const TShapedLine& Shaped = ShapedLine(AText, Big, ACanvas->device(), std::max(0.0, ABox.width()) * Scale, ATrailing, Rtl);
    if (!Shaped.Valid) return;
    ACanvas->save();
    ACanvas->translate(ABox.left(), Baseline);
    ACanvas->scale(1.0 / Scale, 1.0 / Scale);
    Shaped.Layout->draw(ACanvas, QPointF(0, -Shaped.Ascent));
    ACanvas->restore();
    return;
  }
  const TShapedLine& Shaped = ShapedLine(AText, Font, ACanvas->device(), std::max(0.0, ABox.width()), ATrailing, Rtl);
  if (!Shaped.Valid) return;
  Shaped.Layout->draw(ACanvas, QPointF(ABox.left(), Baseline - Shaped.Ascent));
}

float MeasureWidth(QStringView AText, float ASize, THtmlFontStyles AStyles, const QString& AFamily, float ALetterSpacing,
                   THtmlTextDirectionKind ADirection)
{
  return HtmlTextMeasure().MeasureShapedTextWidth(AText, ASize, AStyles, AFamily, ALetterSpacing, ADirection);
}

float MeasurePlainWidth(const QString& AText, float ASize, THtmlFontStyles AStyles, const QString& AFamily,
                        float ALetterSpacing)
{
  return HtmlTextMeasure().MeasureTextWidth(AText, ASize, (AStyles & hfsBold) != 0, (AStyles & hfsItalic) != 0, AFamily,
                                            ALetterSpacing);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Merging

bool CanMergeTextPaintTokens(const THtmlTextLayoutToken& APrevious, const THtmlTextLayoutToken& ANext)
{
  const THtmlTextLayoutToken& P = APrevious;
  const THtmlTextLayoutToken& N = ANext;
  if (P.Kind != mlrText || N.Kind != mlrText || P.Text.isEmpty() || N.Text.isEmpty()) return false;
  if (!NearlyEqual(P.FontSize, N.FontSize) || !NearlyEqual(P.LineHeight, N.LineHeight) ||
      !NearlyEqual(P.LetterSpacing, N.LetterSpacing))
    return false;
  if (P.FontStyles != N.FontStyles || P.FontColor != N.FontColor || P.StrikeThrough != N.StrikeThrough || P.DecorationColor != N.DecorationColor ||
      P.BaselineShift != N.BaselineShift || P.TextDirection != N.TextDirection || P.UnicodeBidiKind != N.UnicodeBidiKind || P.BidiLevel != N.BidiLevel ||
      P.EmbeddingLevelHint != N.EmbeddingLevelHint || P.BidiContextDepth != N.BidiContextDepth ||
      P.PreserveWhitespace != N.PreserveWhitespace || P.HasBidiControls != N.HasBidiControls ||
      P.NeedsComplexShaping != N.NeedsComplexShaping)
    return false;
  // The shaping-run signatures are not compared: each names its token's own run texts, so two
  // different words never share one and requiring it would merge nothing.
  const THtmlTokenShaping &PS = P.Shaping(), &NS = N.Shaping();
  if (!SameTextNoCase(P.FontFamily, N.FontFamily) || !SameTextNoCase(P.LinkHref, N.LinkHref) ||
      (!P.ShapingValues.SharesWith(N.ShapingValues) && (!SameTextNoCase(PS.PrimaryScript, NS.PrimaryScript) ||
                                                        !SameTextNoCase(PS.ShapingFontFamily, NS.ShapingFontFamily))))
    return false;
  if (P.IsCollapsibleWhitespace || N.IsCollapsibleWhitespace || P.IsTabStop || N.IsTabStop) return false;
  if (P.SourceNodeId != N.SourceNodeId) return false;
  if (P.SourceNodeId != 0 && P.SourceTextOffset + P.SourceTextLength != N.SourceTextOffset) return false;
  if (std::fabs(P.Rect.top() - N.Rect.top()) > 0.5 || std::fabs(P.Rect.bottom() - N.Rect.bottom()) > 0.5) return false;
  const double Gap = N.Rect.left() - P.Rect.right();
  const double MaxGap = std::max(6.0, 0.75 * std::max(P.FontSize, N.FontSize));
  return Gap >= -0.5 && Gap <= MaxGap;
}

std::vector<THtmlTextLayoutToken> MergeTextPaintTokens(const std::vector<THtmlTextLayoutToken>& ATokens)
{
  std::vector<THtmlTextLayoutToken> Out;
  Out.reserve(ATokens.size());
  for (const THtmlTextLayoutToken& T : ATokens) {
    if (Out.empty() || !CanMergeTextPaintTokens(Out.back(), T)) {
      Out.push_back(T);
      continue;
    }
    THtmlTextLayoutToken& M = Out.back();
    M.Text += T.Text;
    M.SourceTextLength += T.SourceTextLength;
    M.ClusterCount += T.ClusterCount;
    M.Rect.setRight(std::max(M.Rect.right(), T.Rect.right()));
    M.Rect.setBottom(std::max(M.Rect.bottom(), T.Rect.bottom()));
    M.HasComplexClusters = M.HasComplexClusters || T.HasComplexClusters;
    M.NeedsComplexShaping = M.NeedsComplexShaping || T.NeedsComplexShaping;
    // The merged token gets its own record; the word's stays as the memo shares it.
    THtmlTokenShaping& MS = M.EditShaping();
    MS.ShapingRunCount += T.Shaping().ShapingRunCount;
    MS.ShapingRunSignature = HtmlMd5Hex(MS.ShapingRunSignature + u'|' + T.Shaping().ShapingRunSignature);
  }
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Table cells

float CellOverflowClipHeight(const THtmlLayoutCell& ACell, float AHeight)
{
  return ACell.OverflowHidden && AHeight > 0 ? AHeight : 0;
}

namespace {

QRectF WithCellLineSlack(const THtmlLineLayoutParams& AParams)
{
  const double Left = AParams.TextAlign == mtaRight ? kCellLineSlack : AParams.TextAlign == mtaCenter ? kCellLineSlack / 2 : 0.0;
  return AParams.Bounds.adjusted(-Left, 0, kCellLineSlack - Left, 0);
}

// The room of a line in ABounds as the line layout reckons it without floats and indent.
float LineRoomIn(const QRectF& ABounds)
{
  const QRectF Line(QPointF(ABounds.left(), 0), QPointF(ABounds.right(), 1));
  return std::max(20.0f, float(Line.width()));
}

bool RoomHolds(float ARoom, float AWidest, float ANarrowest)
{
  return AWidest <= ARoom + kHtmlLineFitSlack && ARoom + kHtmlLineFitSlack < ANarrowest;
}

// A line of AResult in one font whose whole text, measured at once, is wider than ARoom: the
// slack only covers the words' sum running past the whole text, and a browser wraps that line.
bool LineTextOverflows(const THtmlLineLayoutResult& AResult, const IHtmlTextLayoutMetrics& AMetrics, float ARoom)
{
  constexpr size_t kMaxLineTokens = 512;
  for (size_t L = 0; L < AResult.LineStarts.size(); ++L) {
    const size_t From = size_t(std::max(0, AResult.LineStarts[L]));
    const size_t To = L + 1 < AResult.LineStarts.size() ? size_t(std::max(0, AResult.LineStarts[L + 1])) : AResult.Tokens.size();
    if (From >= To || To > AResult.Tokens.size() || To - From > kMaxLineTokens) continue;
    const THtmlTextLayoutToken& First = AResult.Tokens[From];
    QString Text;
    bool Plain = true;
    for (size_t I = From; I < To && Plain; ++I) {
      const THtmlTextLayoutToken& T = AResult.Tokens[I];
      Plain = T.Kind == mlrText && !T.IsStructuralBreak && !T.IsTabStop && T.InlineStartAdvance <= 0 && T.InlineEndAdvance <= 0 &&
              T.FontSize == First.FontSize && T.FontStyles == First.FontStyles && T.LetterSpacing == First.LetterSpacing &&
              T.FontFamily == First.FontFamily;
      Text += T.Text;
    }
    while (!Text.isEmpty() && Text.back().isSpace()) Text.chop(1);
    if (!Plain || Text.isEmpty()) continue;
    const float Width = AMetrics.MeasureTextWidth(Text, First.FontSize, First.FontStyles, First.FontFamily, First.LetterSpacing);
    if (std::isfinite(Width) && Width > ARoom + 0.05f) return true;
  }
  return false;
}

}  // namespace

THtmlLineLayoutResult LayoutCellLines(const std::vector<THtmlParagraph>& AParagraphs, const THtmlLineLayoutParams& AParams,
                                      const THtmlLineLayoutFunction& ALayout, THtmlCellLinesRooms* ARooms)
{
  THtmlLineLayoutResult R = ALayout(AParagraphs, AParams);
  if (ARooms) *ARooms = {!R.RoomShaped, R.WidestFit, R.NarrowestOverflow, false, 0, 0};
  // A paragraph that wraps by less than the slack takes one line more; long texts are left alone.
  const size_t Lines = R.LineStarts.size(), Paragraphs = AParagraphs.size();
  if (Lines <= Paragraphs || Lines > 2 * Paragraphs || R.Truncated) return R;
  THtmlLineLayoutParams P = AParams;
  P.Bounds = WithCellLineSlack(AParams);
  THtmlLineLayoutResult S = ALayout(AParagraphs, P);
  if (ARooms) {
    ARooms->Known = ARooms->Known && !S.RoomShaped;
    ARooms->Slack = true;
    ARooms->SlackWidestFit = S.WidestFit;
    ARooms->SlackNarrowestOverflow = S.NarrowestOverflow;
  }
  if (S.LineStarts.size() > Paragraphs || S.Truncated) return R;
  if (!AParams.Metrics) return S;
  // Which lines a room gives now hangs on the whole text's width too: they hold for this room only.
  if (ARooms) ARooms->Known = false;
  return LineTextOverflows(S, *AParams.Metrics, float(AParams.Bounds.width())) ? R : S;
}

bool CellLinesHoldIn(const THtmlCellLinesRooms& ARooms, const THtmlLineLayoutParams& AParams)
{
  if (!ARooms.Known || !RoomHolds(LineRoomIn(AParams.Bounds), ARooms.WidestFit, ARooms.NarrowestOverflow)) return false;
  return !ARooms.Slack ||
         RoomHolds(LineRoomIn(WithCellLineSlack(AParams)), ARooms.SlackWidestFit, ARooms.SlackNarrowestOverflow);
}

std::vector<THtmlTextLayoutToken> LayoutCellParagraphTokens(const IHtmlTextLayoutMetrics* AMetrics,
                                                            const THtmlLayoutCell& ACell, const QRectF& ARect,
                                                            float& ATotalHeight, THtmlLineLayoutMemo* AMemo)
{
  ATotalHeight = 0;
  const std::vector<THtmlParagraph> Paragraphs = BuildParagraphsFromRuns(ACell.Runs);
  if (Paragraphs.empty()) return {};
  THtmlLineLayoutParams P;
  P.Metrics = AMetrics;
  P.Memo = AMemo;
  P.Bounds = ARect;
  P.DefaultFontSize = ACell.FontSize > 0 ? ACell.FontSize : 13;
  P.DefaultFontFamily = ACell.FontFamily;
  P.DefaultFontColor = ACell.FontColor;
  P.TextAlign = ACell.Align;
  P.TextIndent = 0;
  P.DefaultLineHeight = ACell.LineHeight;
  P.NormalLineStrut = ACell.FontSize > 0 && !ACell.FontFromRuns;
  P.QuirkyLineStrut = !ACell.StandardsMode;
  // A clipping cell stops at its height; the resume point and the cut are not needed here.
  P.MaxHeight = CellOverflowClipHeight(ACell, float(ARect.height()));
  THtmlLineLayoutResult R = LayoutCellLines(Paragraphs, P, &LayoutParagraphLines);
  ATotalHeight = R.ContentHeight;
  return std::move(R.Tokens);
}

// ---------------------------------------------------------------------------------------------
// Geometry

QRectF ComputeTextDrawRect(const THtmlTextLayoutToken& AToken)
{
  QRectF R = AToken.Rect;
  if (AToken.Kind != mlrText || AToken.Text.isEmpty() || !(AToken.FontSize > 0) || !(R.height() > 0)) return R;
  const float H = HtmlMeasureTextHeight(AToken.Text, 10000, AToken.FontSize, AToken.FontStyles,
                                        ResolveFontFamilyForText(AToken.FontFamily, AToken.Text));
  const double Height = R.height();
  if (Height > H + 0.05 || H > Height + 0.05) {
    // Centred on one line's height, inwards or outwards alike.
    const double D = (Height - H) / 2;
    R.setTop(R.top() + D);
    R.setBottom(R.bottom() - D);
  }
  if (AToken.FontStyles & hfsItalic) {
    const double Widen = std::max(2.0, 0.18 * AToken.FontSize);
    if (AToken.TextDirection == mtdRtl) R.setLeft(R.left() - Widen);
    else R.setRight(R.right() + Widen);
  }
  return R;
}

std::vector<int> VisualRunOrder(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABaseDirection)
{
  const int Count = int(ARuns.size());
  std::vector<int> Order(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) Order[size_t(I)] = I;
  if (Count == 0) return Order;
  const auto RunDirection = [&](int I) {
    const THtmlTextDirectionKind D = ARuns[size_t(I)].TextDirection;
    if (D != mtdAuto) return D;
    return ABaseDirection != mtdAuto ? ABaseDirection : mtdLtr;
  };
  const THtmlTextDirectionKind Base = ABaseDirection != mtdAuto ? ABaseDirection : RunDirection(0);
  const int RtlBase = Base == mtdRtl ? 1 : 0;
  std::vector<int> Levels(static_cast<size_t>(Count));
  int Highest = RtlBase;
  int LowestOdd = -1;
  for (int I = 0; I < Count; ++I) {
    const THtmlTextDirectionKind D = RunDirection(I);
    const bool Embedded = (RtlBase == 1 && D == mtdLtr) || (RtlBase == 0 && D == mtdRtl);
    const int L = Embedded ? RtlBase + 1 : RtlBase;
    Levels[size_t(I)] = L;
    Highest = std::max(Highest, L);
    if ((L & 1) != 0 && (LowestOdd < 0 || L < LowestOdd)) LowestOdd = L;
  }
  if (LowestOdd < 0 || RtlBase == 1) LowestOdd = 1;
  for (int Level = Highest; Level >= LowestOdd; --Level) {
    for (int I = 0; I < Count;) {
      if (Levels[size_t(Order[size_t(I)])] < Level) {
        ++I;
        continue;
      }
      int J = I;
      while (J < Count && Levels[size_t(Order[size_t(J)])] >= Level) ++J;
      std::reverse(Order.begin() + I, Order.begin() + J);
      I = J;
    }
  }
  return Order;
}

std::vector<float> MeasureClusterOffsets(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                         const QString& AFontFamily, float ALetterSpacing,
                                         THtmlTextDirectionKind ADirection)
{
  std::vector<float> Offsets;
  if (BuildTextShapingRuns(AText, AFontFamily, ADirection).empty()) return Offsets;
  const QStringList Clusters = SplitGraphemeClusters(AText);
  Offsets.reserve(size_t(Clusters.size()));
  // Prefix widths keep kerning and shaping across clusters; beyond a word's length each cluster
  // is measured alone, so the work stays linear.
  constexpr int kPrefixLimit = 256;
  const bool Prefixes = Clusters.size() <= kPrefixLimit;
  qsizetype End = 0;
  float Sum = 0;
  for (const QString& C : Clusters) {
    End += C.size();
    if (Prefixes) {
      Offsets.push_back(MeasureWidth(AText.first(End), AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection));
    } else {
      Sum += MeasureWidth(C, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
      Offsets.push_back(Sum);
    }
  }
  return Offsets;
}

// ---------------------------------------------------------------------------------------------
// Drawing

double TokenGlyphBaseline(const THtmlTextLayoutToken& AToken)
{
  if (AToken.Kind != mlrText || !(AToken.BaselineOffset > 0)) return std::nan("");
  // The slack keeps a half row that float arithmetic left a hair short going down too.
  const double Baseline = std::floor(AToken.Rect.top() + double(AToken.BaselineOffset) + 0.505);
  return std::isfinite(Baseline) ? Baseline : std::nan("");
}

void HtmlTokenFontExtent(const THtmlTextLayoutToken& AToken, double& ATop, double& ABottom)
{
  const QRectF Box = ComputeTextDrawRect(AToken);
  QFont Font;
  ApplyCssFamilies(Font, ResolveFontFamilyForText(AToken.FontFamily, AToken.Text));
  Font.setPointSizeF(double(SaneFontSize(AToken.FontSize)) * 72.0 / 96.0);
  Font.setBold((AToken.FontStyles & hfsBold) != 0);
  Font.setItalic((AToken.FontStyles & hfsItalic) != 0);
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setStyleStrategy(QFont::PreferOutline);
  const QFontMetricsF Metrics(Font);
  const double Glyphs = TokenGlyphBaseline(AToken);
  const double Baseline = std::isfinite(Glyphs) ? Glyphs : std::floor(Box.top() + Metrics.ascent() + 0.01);
  ATop = Baseline - std::round(Metrics.ascent());
  ABottom = Baseline + std::round(Metrics.descent());
}

float HtmlStrutBelowBaseline(float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, float ALineHeight)
{
  QFont Font;
  ApplyCssFamilies(Font, ResolveFontFamilyForText(AFontFamily, QStringLiteral("Mg")));
  Font.setPointSizeF(double(SaneFontSize(AFontSize)) * 72.0 / 96.0);
  Font.setBold((AStyles & hfsBold) != 0);
  Font.setItalic((AStyles & hfsItalic) != 0);
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setStyleStrategy(QFont::PreferOutline);
  const QFontMetricsF Metrics(Font);
  const double Ascent = std::round(Metrics.ascent()), Descent = std::round(Metrics.descent());
  const double Above = Ascent + std::floor((double(ALineHeight) - (Ascent + Descent)) / 2);
  return float(std::max(0.0, double(ALineHeight) - Above));
}

const QFont& CanvasTextFont(float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily, int ADpi)
{
  const int Dpi = std::max(1, ADpi);
  // Kept per thread: a font made anew finds its engine again on every run of text, and each
  // frame sets the same few fonts over and over.
  struct TFontKey {
    QString Family;
    float Size = 0;
    THtmlFontStyles Styles = 0;
    int Dpi = 0;
    bool operator==(const TFontKey&) const = default;
  };
  struct TFontKeyHash {
    size_t operator()(const TFontKey& AKey) const
    {
      return qHashMulti(0, AKey.Family, AKey.Size, AKey.Styles, AKey.Dpi);
    }
  };
  constexpr size_t kCanvasFontCacheEntries = 512;
  thread_local std::unordered_map<TFontKey, QFont, TFontKeyHash> Fonts;
  TFontKey Key{AFontFamily, SaneFontSize(AFontSize), AStyles, Dpi};
  auto Found = Fonts.find(Key);
  if (Found == Fonts.end()) {
    QFont Font;
    ApplyCssFamilies(Font, AFontFamily);
    Font.setPointSizeF(double(SaneFontSize(AFontSize)) * 72.0 / Dpi);
    Font.setBold((AStyles & hfsBold) != 0);
    Font.setItalic((AStyles & hfsItalic) != 0);
    Font.setUnderline((AStyles & hfsUnderline) != 0);
    Font.setHintingPreference(QFont::PreferNoHinting);
    Font.setStyleStrategy(QFont::PreferOutline);
    if (Fonts.size() >= kCanvasFontCacheEntries) Fonts.clear();
    Found = Fonts.emplace(std::move(Key), std::move(Font)).first;
  }
  return Found->second;
}

void SetCanvasTextFont(QPainter* ACanvas, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                       TAlphaColor AColor)
{
  if (!ACanvas) return;
  // Fractional CSS pixel sizes through a point size on the device's resolution.
  const int Dpi = ACanvas->device() ? std::max(1, ACanvas->device()->logicalDpiY()) : 96;
  ACanvas->setFont(CanvasTextFont(AFontSize, AStyles, AFontFamily, Dpi));
  // Alpha 0 is a colour that was never set: the text's default black.
  ACanvas->setPen(QColor::fromRgba((AColor >> 24) == 0 ? 0xFF000000u : AColor));
}

void DrawStrikeLine(QPainter* ACanvas, const QRectF& ABox, TAlphaColor AColor, float AFontSize)
{
  if (!ACanvas || !(ABox.width() > 0) || !(ABox.height() > 0)) return;
  ACanvas->save();
  QPen Pen(QColor::fromRgba(AColor));
  Pen.setWidthF(std::max(1.0, double(AFontSize) / 14.0));
  Pen.setCapStyle(Qt::FlatCap);
  ACanvas->setPen(Pen);
  const double Y = ABox.top() + 0.55 * ABox.height();
  ACanvas->drawLine(QPointF(ABox.left(), Y), QPointF(ABox.right(), Y));
  ACanvas->restore();
}

bool DrawTextWithEmoji(QPainter* ACanvas, const QRectF& ABox, const QString& AText, float AFontSize,
                       THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
                       THtmlTextDirectionKind ADirection, double ABaseline)
{
  if (!ACanvas) return false;
  // Every emoji cluster holds a code unit from U+00A9 on: plain texts are not split at all.
  if (std::all_of(AText.begin(), AText.end(), [](QChar C) { return C.unicode() < 0xA9; })) return false;
  const std::vector<TEmojiTextRun> Runs = SplitEmojiTextRuns(AText);
  if (std::none_of(Runs.begin(), Runs.end(), [](const TEmojiTextRun& R) { return R.Kind == etrEmoji; })) return false;
  const QString Family = EffectiveFontFamily(AFontFamily);
  SetCanvasTextFont(ACanvas, AFontSize, AStyles, Family, AColor);
  const double Advance = EmojiAdvanceWidth(AFontSize);
  const double M = std::min(std::max(1.0, Advance), std::max(1.0, ABox.height()));
  const double EmojiTop = ABox.top() + std::max(0.0, (ABox.height() - M) / 2);
  const bool Rtl = ADirection == mtdRtl;
  double X = Rtl ? ABox.right() : ABox.left();
  // Runs in reading order: from the left edge rightwards, or from the right edge leftwards.
  for (const TEmojiTextRun& R : Runs) {
    if (Rtl ? X <= ABox.left() : X >= ABox.right()) break;
    // A text run's measured width already holds the spacing after each of its characters.
    const bool Emoji = R.Kind == etrEmoji;
    const double W = Emoji ? Advance : MeasurePlainWidth(R.Text, AFontSize, AStyles, Family, ALetterSpacing);
    const double Step = Emoji ? W + ALetterSpacing : W;
    const QRectF Cell = Rtl ? QRectF(X - W, ABox.top(), W, ABox.height()) : QRectF(X, ABox.top(), W, ABox.height());
    bool Drawn = false;
    if (Emoji) {
      const double Inset = std::max(0.0, (W - M) / 2);
      Drawn = DrawEmojiBitmap(ACanvas, R.Text, QRectF(Cell.left() + Inset, EmojiTop, Cell.width() - 2 * Inset, M), 1.0);
    }
    if (!Drawn) CanvasText(ACanvas, Cell, R.Text, Rtl, ADirection, ABaseline);
    X += Rtl ? -Step : Step;
  }
  return true;
}

void DrawTextRun(QPainter* ACanvas, const QRectF& ABox, const QString& AText, float AFontSize,
                 THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
                 bool AStrikeThrough, THtmlTextDirectionKind ADirection, double ABaseline)
{
  if (!ACanvas || AText.isEmpty()) return;
  const QString Family = CanvasFamilyFor(AFontFamily, AText);
  SetCanvasTextFont(ACanvas, AFontSize, AStyles, Family, AColor);
  if (DrawTextWithEmoji(ACanvas, ABox, AText, AFontSize, AStyles, Family, ALetterSpacing, AColor, ADirection, ABaseline)) {
    if (AStrikeThrough) DrawStrikeLine(ACanvas, ABox, AColor, AFontSize);
    return;
  }
  const bool Rtl = ADirection == mtdRtl;
  if (ALetterSpacing != 0 && CountGraphemeClusters(AText) > 1) {
    const QStringList Clusters = SplitGraphemeClusters(AText);
    const std::vector<float> Offsets =
        MeasureClusterOffsets(AText, AFontSize, AStyles, Family, ALetterSpacing, ADirection);
    if (!Clusters.isEmpty() && size_t(Clusters.size()) == Offsets.size()) {
      // Cluster by cluster in reading order, each at its measured advance (spacing included).
      double X = Rtl ? ABox.right() : ABox.left();
      double Left = X, Right = X;
      for (qsizetype I = 0; I < Clusters.size(); ++I) {
        if (Rtl ? X <= ABox.left() : X >= ABox.right()) break;
        const double W = Offsets[size_t(I)] - (I > 0 ? Offsets[size_t(I - 1)] : 0.0f);
        // The spacing follows each glyph on its right, in either direction, as browsers add it to
        // the glyph's advance.
        const QRectF Cell = Rtl ? QRectF(X - W - 2, ABox.top(), W + 2 - ALetterSpacing, ABox.height())
                                : QRectF(X, ABox.top(), W + 2, ABox.height());
        CanvasText(ACanvas, Cell, Clusters[I], Rtl, ADirection, ABaseline);
        Left = std::min(Left, Cell.left());
        Right = std::max(Right, Cell.right());
        X += Rtl ? -W : W;
      }
      if (AStrikeThrough && Right > Left)
        DrawStrikeLine(ACanvas, QRectF(Left, ABox.top(), Right - Left, ABox.height()), AColor, AFontSize);
      return;
    }
  }
  CanvasText(ACanvas, ABox, AText, Rtl, ADirection, ABaseline);
  if (AStrikeThrough) DrawStrikeLine(ACanvas, ABox, AColor, AFontSize);
}

void DrawTextTokenGlyphs(QPainter* ACanvas, const THtmlTextLayoutToken& AToken)
{
  if (!ACanvas || AToken.IsCollapsibleWhitespace || AToken.IsTabStop || AToken.Text.isEmpty()) return;
  const QRectF Box = ComputeTextDrawRect(AToken);
  const double Baseline = TokenGlyphBaseline(AToken);
  // The decoration lines are drawn apart, where Chromium puts them: Qt's own underline is thinner.
  const THtmlFontStyles Styles = THtmlFontStyles(AToken.FontStyles & ~hfsUnderline);
  std::vector<THtmlTextShapingRun> Runs;
  if (AToken.NeedsComplexShaping || AToken.Shaping().ShapingRunCount >= 2)
    Runs = BuildTextShapingRuns(AToken.Text, AToken.FontFamily, AToken.TextDirection);
  if (Runs.empty()) {
    DrawTextRun(ACanvas, Box, AToken.Text, AToken.FontSize, Styles, AToken.FontFamily, AToken.LetterSpacing,
                AToken.FontColor, false, AToken.TextDirection, Baseline);
    return;
  }
  const bool Rtl = AToken.TextDirection == mtdRtl;
  const std::vector<int> Order = VisualRunOrder(Runs, AToken.TextDirection);
  double X = Rtl ? Box.right() : Box.left();
  // The visual order runs left to right; a right-to-left token is filled from its right edge,
  // so it takes the order from its end.
  for (size_t K = 0; K < Order.size(); ++K) {
    const THtmlTextShapingRun& R = Runs[size_t(Order[Rtl ? Order.size() - 1 - K : K])];
    if (R.Text.isEmpty()) continue;
    if (Rtl ? X <= Box.left() : X >= Box.right()) break;
    const QString Family = !EffectiveFontFamily(R.FontFamily).trimmed().isEmpty()
                               ? EffectiveFontFamily(R.FontFamily)
                               : CanvasFamilyFor(AToken.FontFamily, R.Text);
    SetCanvasTextFont(ACanvas, AToken.FontSize, Styles, Family, AToken.FontColor);
    const float Spacing = R.NeedsComplexShaping ? 0.0f : AToken.LetterSpacing;
    const double W = MeasureWidth(R.Text, AToken.FontSize, Styles, Family, Spacing, R.TextDirection);
    const QRectF RunBox = Rtl ? QRectF(X - W - 2, Box.top(), W + 2, Box.height()) : QRectF(X, Box.top(), W + 2, Box.height());
    const bool Trailing = R.TextDirection == mtdRtl;
    if (R.ScriptTag.compare(u"emoji", Qt::CaseInsensitive) == 0) {
      if (!DrawTextWithEmoji(ACanvas, RunBox, R.Text, AToken.FontSize, Styles, Family, 0, AToken.FontColor,
                             R.TextDirection, Baseline))
        CanvasText(ACanvas, RunBox, R.Text, Trailing, R.TextDirection, Baseline);
    } else if (R.NeedsComplexShaping) {
      CanvasText(ACanvas, RunBox, R.Text, Trailing, R.TextDirection, Baseline);
    } else {
      DrawTextRun(ACanvas, RunBox, R.Text, AToken.FontSize, Styles, Family, AToken.LetterSpacing,
                  AToken.FontColor, false, R.TextDirection, Baseline);
    }
    // The 2 px of slack only keep overhanging glyphs whole; the pen moves by the measured width.
    X += Rtl ? -W : W;
  }
}

void DrawTextToken(QPainter* ACanvas, const THtmlTextLayoutToken& AToken)
{
  DrawTextTokenGlyphs(ACanvas, AToken);
  if (!AToken.IsCollapsibleWhitespace && !AToken.IsTabStop && !AToken.Text.isEmpty())
    DrawTextTokenDecorations(ACanvas, AToken, AToken.Rect.left(), AToken.Rect.right());
}

THtmlDecorationRows HtmlDecorationRows(float AFontSize, double AAscent)
{
  // In floats, as Chromium computes it: 20 px text takes exactly two rows.
  const float Thickness = std::max(1.0f, SaneFontSize(AFontSize) / 10.0f);
  const int Ascent = std::isfinite(AAscent) ? int(std::lround(std::clamp(AAscent, 0.0, 100000.0))) : 0;
  THtmlDecorationRows R;
  R.Thickness = std::max(1, int(std::floor(Thickness)));
  R.Underline = std::max(1, int(std::ceil(Thickness / 2)));
  R.LineThrough = -Ascent + int(std::floor(2.0 * Ascent / 3 - Thickness / 2.0 + 0.5));
  R.Overline = -Ascent - R.Thickness;
  return R;
}

void DrawTextTokenDecorations(QPainter* ACanvas, const THtmlTextLayoutToken& AToken, double ALeft, double ARight)
{
  const bool Under = (AToken.FontStyles & hfsUnderline) != 0, Over = (AToken.FontStyles & hfsOverline) != 0,
             Through = AToken.StrikeThrough;
  if (!ACanvas || (!Under && !Over && !Through) || AToken.Kind != mlrText || !(ARight > ALeft) || !std::isfinite(ALeft) ||
      !std::isfinite(ARight))
    return;
  const THtmlFontStyles Styles = THtmlFontStyles(AToken.FontStyles & ~hfsUnderline);
  double Baseline = TokenGlyphBaseline(AToken);
  if (!std::isfinite(Baseline)) {
    // Where CanvasText puts the glyphs of a token without a baseline.
    SetCanvasTextFont(ACanvas, AToken.FontSize, Styles, CanvasFamilyFor(AToken.FontFamily, AToken.Text), AToken.FontColor);
    Baseline = std::floor(ComputeTextDrawRect(AToken).top() + QFontMetricsF(ACanvas->font(), ACanvas->device()).ascent() + 0.01);
    if (!std::isfinite(Baseline)) return;
  }
  // The rows hang from the font's ascent as the line layout rounds it, as Chromium's do.
  const THtmlDecorationRows R =
      HtmlDecorationRows(AToken.FontSize, HtmlFontExtent(AToken.Text, AToken.FontSize, Styles, AToken.FontFamily).Ascent);
  const TAlphaColor Line = AToken.DecorationColor != 0 ? AToken.DecorationColor : AToken.FontColor;
  const QColor Colour = QColor::fromRgba((Line >> 24) == 0 && AToken.DecorationColor == 0 ? 0xFF000000u : Line);
  // Whole rows, soft ends: a line's ends keep their fractions as Chromium's do.
  const bool Smooth = ACanvas->testRenderHint(QPainter::Antialiasing);
  if (!Smooth) ACanvas->setRenderHint(QPainter::Antialiasing, true);
  if (Under) ACanvas->fillRect(QRectF(ALeft, Baseline + R.Underline, ARight - ALeft, R.Thickness), Colour);
  if (Over) ACanvas->fillRect(QRectF(ALeft, Baseline + R.Overline, ARight - ALeft, R.Thickness), Colour);
  if (Through) ACanvas->fillRect(QRectF(ALeft, Baseline + R.LineThrough, ARight - ALeft, R.Thickness), Colour);
  if (!Smooth) ACanvas->setRenderHint(QPainter::Antialiasing, false);
}
