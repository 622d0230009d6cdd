// Table cells painted on a small QImage and probed: shadows only under a fill, collapsed borders
// at half thickness, no stroke where a rounded border repeats the fill, the placeholders of
// images not shown, span continuations without content, the compact button's label, cells whose
// paddings leave no room, and the probes of text, image, nested and button cells.
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/kernel/tests/FvHtml.Kernel.CellTestContext.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.CellPaint.h"
#include "html/scene/FvHtml.Scene.ImageDraw.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Records what the cell asks of the viewer; draws with the scene's own routines.
class TRecordingCellContext : public TTestCellFlowContext, public IHtmlTableCellRenderContext {
public:
  // Off unless a test sets it, so an address starting with "https:" counts as a blocked remote
  // image.
  bool AllowRemote = false;
  QHash<QString, QImage> Bitmaps;
  // Entries are appended in call order as a kind, often followed by a colon and a detail. They
  // pile up over several paints with the same context, so a test must clear the list or use a
  // fresh context to judge one paint.
  QStringList Calls;

  // Flow operations answered by the test flow context.
  QString MakeCellHeightKey(const THtmlLayoutCell& C, float W) override { return TTestCellFlowContext::MakeCellHeightKey(C, W); }
  QString MakeCellHeightWithBitmapKey(const THtmlLayoutCell& C, float W, const QImage* B) override
  {
    return TTestCellFlowContext::MakeCellHeightWithBitmapKey(C, W, B);
  }
  bool TryGetMeasureCacheValue(const QString& K, float& V) override { return TTestCellFlowContext::TryGetMeasureCacheValue(K, V); }
  void StoreMeasureCacheValue(const QString& K, float V) override { TTestCellFlowContext::StoreMeasureCacheValue(K, V); }
  bool IsExplicitSpacerCell(const THtmlLayoutCell& C) override { return TTestCellFlowContext::IsExplicitSpacerCell(C); }
  QString GetCellStructuredHtml(const THtmlLayoutCell& C) override { return TTestCellFlowContext::GetCellStructuredHtml(C); }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& C, const QString& H) override
  {
    return TTestCellFlowContext::ShouldPreferStructuredCellOnly(C, H);
  }
  int CountHtmlMarker(const QString& H, const QString& M, int S) override { return TTestCellFlowContext::CountHtmlMarker(H, M, S); }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float W) override
  {
    return TTestCellFlowContext::ResolveCellImageWidthHint(C, W);
  }
  float ResolveCellImageContentWidth(const THtmlLayoutCell& C, float W) override
  {
    return TTestCellFlowContext::ResolveCellImageContentWidth(C, W);
  }
  float ComputeRenderedImageHeight(const QString& K, const QImage* B, float KW, float KH, float CW, bool AC) override
  {
    return TTestCellFlowContext::ComputeRenderedImageHeight(K, B, KW, KH, CW, AC);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const QString& T) override
  {
    return TTestCellFlowContext::HasMeaningfulWhitespaceNormalizedText(T);
  }
  bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& R) override { return TTestCellFlowContext::HasMeaningfulCellRuns(R); }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& C, float W) override
  {
    return TTestCellFlowContext::MeasureCellParagraphsHeight(C, W);
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& C, const QString& T) override
  {
    return TTestCellFlowContext::BuildPlainCellTextRun(C, T);
  }
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& C, const QString& H) override
  {
    return TTestCellFlowContext::BuildCellInheritedNestedHtml(C, H);
  }
  float MeasureNestedHtmlLayoutHeight(const QString& H, float W) override
  {
    return TTestCellFlowContext::MeasureNestedHtmlLayoutHeight(H, W);
  }

  bool AllowRemoteImages() const override { return AllowRemote; }
  // Only the "https:" prefix counts as remote here; every other address, such as "a.png", is
  // handled as a local one.
  bool IsRemoteUrl(const QString& AUrl) const override { return AUrl.startsWith(QLatin1String("https:")); }
  bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const override
  {
    // An unknown key gives a null image and thus false, which is how the tests get the state of an
    // image not loaded yet.
    ABitmap = Bitmaps.value(AUrl);
    return !ABitmap.isNull();
  }
  // The request is only noted. Nothing is loaded, so the image is still missing when the cell goes
  // on painting.
  void QueueImageLoad(const QString& AUrl) override { Calls << QStringLiteral("queue:") + AUrl; }
  QRectF FitBitmapRect(float AW, float AH, const QRectF& ATarget, THtmlBackgroundSizeKind ASize, bool A1, bool A2, float A3,
                       float A4, float A5, float A6, THtmlBackgroundPositionKind AX, THtmlBackgroundPositionKind AY, bool B1,
                       bool B2, bool B3, bool B4, float B5, float B6, float B7, float B8) const override
  {
    return ::FitBitmapRect(AW, AH, ATarget, ASize, A1, A2, A3, A4, A5, A6, AX, AY, B1, B2, B3, B4, B5, B6, B7, B8);
  }
  void DrawBackgroundBitmapClipped(QPainter* ACanvas, const QImage& ABitmap, const QRectF& AClip, const QRectF& ABase,
                                   THtmlBackgroundRepeatKind ARepeat) override
  {
    // Logged and then really drawn, so a test can check the call as well as the pixels.
    Calls << QStringLiteral("background-image");
    ::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClip, ABase, ARepeat);
  }
  void DrawSoftShadow(QPainter* ACanvas, const QRectF& ARect, float ARadius) override
  {
    Calls << QStringLiteral("shadow");
    ::DrawSoftShadow(ACanvas, ARect, ARadius);
  }
  void DrawImagePlaceholder(QPainter*, const QRectF& ARect, const QString& AMessage) override
  {
    // Placeholder, fallback and missing icon leave no pixels; they record their text and place.
    // LastImageRect holds just the latest of them.
    Calls << QStringLiteral("placeholder:") + AMessage;
    LastImageRect = ARect;
  }
  void DrawBrowserImageFallback(QPainter*, const QRectF& ARect, const QString& AAlt, TAlphaColor, float,
                                const QString&) override
  {
    Calls << QStringLiteral("fallback:") + AAlt;
    LastImageRect = ARect;
  }
  void DrawMissingImageIcon(QPainter*, const QRectF& ARect) override
  {
    Calls << QStringLiteral("missing");
    LastImageRect = ARect;
  }
  void DrawNestedHtml(QPainter* ACanvas, const QRectF& ARect, const QString& AHtml) override
  {
    // A flat green stands in for the nested content, so one probed pixel shows whether it was
    // drawn over the cell's own fill.
    Calls << QStringLiteral("nested:") + AHtml;
    ACanvas->fillRect(ARect, QColor(0, 200, 0));
  }
  void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                QList<THtmlSceneProbe>&, int ADepth) override
  {
    // The depth is logged so that a test can see it grow with the nesting. The single text probe
    // carries the raw HTML as its text, and no image probe is added.
    Calls << QStringLiteral("nested-probes:%1").arg(ADepth);
    ATextProbes.append({ARect, AHtml, {}, {}, {}, {}});
  }
  void ComputeRenderedImageDimensions(const QImage* ABitmap, float AKnownWidth, float AKnownHeight, float,
                                      bool, float& AWidth, float& AHeight) override
  {
    // The bitmap's own size wins, then a known width or height, then 80 px, each side decided
    // separately. The available width is ignored and no maximum height is applied, so any such
    // limit has to come from the cell code.
    AWidth = ABitmap ? float(ABitmap->width()) : (AKnownWidth > 0 ? AKnownWidth : 80);
    AHeight = ABitmap ? float(ABitmap->height()) : (AKnownHeight > 0 ? AKnownHeight : 80);
  }
  std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const QRectF& ARect,
                                                             float& ATotalHeight) override
  {
    // Line layout, token merging and text measuring use the real routines, so the places of ink
    // and text probes in the tests are those of real text.
    return LayoutCellParagraphTokens(&SharedTextLayoutMetrics(), ACell, ARect, ATotalHeight);
  }
  std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) override
  {
    return MergeTextPaintTokens(ATokens);
  }
  // Only the Text field counts; a cell that has nothing but runs gives an empty plain text here.
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
  // The section kind alone makes a cell a compact button, whatever its link, fill or text.
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return ACell.SectionKind == mlsCta; }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) override
  {
    return MeasureTextWidthForViewer(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
  }
  // Text has to be painted without a token drawing context in these tests.
  IHtmlTextTokenDrawContext* TokenDrawContext() override { return nullptr; }
  IHtmlTableCellChromeContext* ChromeContext() override { return &FChrome; }

  QRectF LastImageRect;

private:
  // Passes the chrome code's questions back to the owning context, so cell and chrome get the same
  // answers. Owner is a plain back pointer set once from this; a copied context would carry a
  // pointer to the original, so contexts are handed on by reference.
  struct TChrome : IHtmlTableCellChromeContext {
    TRecordingCellContext* Owner;
    explicit TChrome(TRecordingCellContext* AOwner) : Owner(AOwner) {}
    QString BuildCellPlainText(const THtmlLayoutCell& C) override { return Owner->BuildCellPlainText(C); }
    bool HasMeaningfulWhitespaceNormalizedText(const QString& T) override
    {
      return Owner->HasMeaningfulWhitespaceNormalizedText(T);
    }
    bool IsCompactActionCell(const THtmlLayoutCell& C) override { return Owner->IsCompactActionCell(C); }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell& C) override { return Owner->HasCompactActionLinkChrome(C); }
    float MeasureTextWidth(const QString& T, float S, THtmlFontStyles St, const QString& F, float L) override
    {
      return Owner->MeasureTextWidth(T, S, St, F, L);
    }
  } FChrome{this};
};

// The cell leaves a 10 px white margin all round. It covers x 10 to 149 and y 10 to 69, with its
// middle at (80, 40); the probe points in the tests follow from these figures.
constexpr int kW = 160, kH = 80;
const QRectF kCellRect(10, 10, 140, 60);

// Paints one cell as a table of its own and returns the canvas. A null AText, the default, means
// the cell's own text, while an empty string that is not null is passed on as it is.
QImage PaintOne(TRecordingCellContext& AContext, const THtmlLayoutCell& ACell, bool ACollapse = false,
                const QString& AText = QString())
{
  QImage Canvas(kW, kH, QImage::Format_ARGB32_Premultiplied);
  Canvas.fill(Qt::white);
  QPainter P(&Canvas);
  THtmlPaintTableCellMeta Meta;
  PaintTableCell(&AContext, &P, kCellRect, AText.isNull() ? ACell.Text : AText, ACell, ACollapse, Meta, 0, {kCellRect},
                 {Meta}, {ACell});
  P.end();
  return Canvas;
}

// How much darker than white the pixels of row AY are between AFrom and ATo, in pixels' worth.
double DarknessAlongRow(const QImage& AImage, int AY, int AFrom, int ATo)
{
  // White adds 0 and black adds 1, so for a black line the sum is its width even when antialiasing
  // spreads it: two half covered pixels add up to about 1. ATo itself is not included.
  double Sum = 0;
  for (int X = AFrom; X < ATo; ++X) Sum += (255 - qGray(AImage.pixel(X, AY))) / 255.0;
  return Sum;
}

// The rows with pixels darker than mid grey inside ARect; {-1, -1} for none.
std::pair<int, int> InkRows(const QImage& AImage, const QRect& ARect)
{
  // One dark pixel is enough to make a row count, and the scan then moves to the next row. Light
  // rows between First and Last are not reported, so the pair is the extent of the ink and no
  // proof of a single block.
  int First = -1, Last = -1;
  for (int Y = ARect.top(); Y <= ARect.bottom(); ++Y)
    for (int X = ARect.left(); X <= ARect.right(); ++X)
      if (qGray(AImage.pixel(X, Y)) < 128) {
        if (First < 0) First = Y;
        Last = Y;
        break;
      }
  return {First, Last};
}

// Three paints of the same cell: without a fill, with a plain one and with a gradient only. The
// shadow itself is looked up in the call log, not in the pixels.
TEST(CellPaint, ShadowOnlyUnderAFill)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.HasShadow = true;
  PaintOne(Ctx, C);
  EXPECT_FALSE(Ctx.Calls.contains(QStringLiteral("shadow")));
  C.BackgroundColor = 0xFFF0F0F0;
  PaintOne(Ctx, C);
  EXPECT_TRUE(Ctx.Calls.contains(QStringLiteral("shadow")));
  // The previous paint has logged a shadow already; without clearing, the gradient's check would
  // pass on that old entry.
  Ctx.Calls.clear();
  // The colour goes back to 0, meaning no fill, so the gradient is the only thing that can bring
  // the shadow.
  C.BackgroundColor = 0;
  C.HasLinearGradient = true;
  C.LinearGradientStops = {{0xFFFF0000, 0}, {0xFF0000FF, 1}};
  const QImage Img = PaintOne(Ctx, C);
  EXPECT_TRUE(Ctx.Calls.contains(QStringLiteral("shadow")));
  EXPECT_NE(Img.pixel(80, 40), 0xFFFFFFFFu);
}

// A collapsed cell holds its half of each shared border (the builder halves it): it draws that
// half, at least half a pixel; a separate cell draws its whole border.
TEST(CellPaint, CollapsedBordersDrawTheHalfTheCellHolds)
{
  // Width is what the cell holds, already halved for collapsed borders, and Stroke is the darkness
  // expected of it. A held 0.25 must come out as 0.5, the least a collapsed border may be.
  struct TCase {
    const char* Name;
    float Width;
    bool Collapse;
    double Stroke;
  };
  const TCase Cases[] = {
      {"OnePixelSeparate", 1, false, 1}, {"HalfOfOnePixelCollapsed", 0.5f, true, 0.5},
      {"ThreePixelsSeparate", 3, false, 3}, {"HalfOfThreePixelsCollapsed", 1.5f, true, 1.5},
      {"ThinCollapsedStaysHalfAPixel", 0.25f, true, 0.5},
  };
  for (const TCase& K : Cases) {
    TRecordingCellContext Ctx;
    THtmlLayoutCell C;
    C.BorderWidth = K.Width;
    C.BorderColor = 0xFF000000;
    const QImage Img = PaintOne(Ctx, C, K.Collapse);
    // Pixels 0 to 39 of the middle row cross the left border at x 10 and then only white, so the
    // sum is that one border's width. The tolerance of 0.15 is well below the 0.5 between
    // neighbouring widths.
    EXPECT_NEAR(DarknessAlongRow(Img, 40, 0, 40), K.Stroke, 0.15) << K.Name;
  }
}

// Whole images are compared because the difference would sit in the corners: a second antialiased
// coat of the same colour over their partly covered pixels would make them stronger.
TEST(CellPaint, RoundedBorderInTheFillColourIsNotStroked)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.BackgroundColor = 0xFF3366CC;
  C.BorderRadius = 8;
  // Taken before any border is set, this is the picture both later paints are measured against.
  const QImage Plain = PaintOne(Ctx, C);
  C.BorderWidth = 3;
  C.BorderColor = 0xFF3366CC;
  EXPECT_EQ(PaintOne(Ctx, C), Plain);
  C.BorderColor = 0xFF000000;  // another colour is stroked
  EXPECT_NE(PaintOne(Ctx, C), Plain);
}

TEST(CellPaint, DividerIsOneLineAtTheTop)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.IsDivider = true;
  C.BorderWidth = 2;
  C.BorderColor = 0xFF000000;
  const QImage Img = PaintOne(Ctx, C);
  // A width of 2 fills the rows 10 and 11 from the cell's top edge, and row 12 must be white
  // again. Rows 69 and column 10 are where an ordinary border would show its bottom and left
  // sides.
  EXPECT_EQ(Img.pixel(80, 10), 0xFF000000u);
  EXPECT_EQ(Img.pixel(80, 11), 0xFF000000u);
  EXPECT_EQ(Img.pixel(80, 12), 0xFFFFFFFFu);
  EXPECT_EQ(Img.pixel(80, 69), 0xFFFFFFFFu);  // no bottom side
  EXPECT_EQ(Img.pixel(10, 40), 0xFFFFFFFFu);  // no left side
}

TEST(CellPaint, ImagesNotShownYet)
{
  struct TCase {
    const char* Name;
    const char* Url;
    const char* Alt;
    bool AllowRemote;
    // The expected log, joined with commas. The alternative text " Logo " has to arrive trimmed.
    const char* Calls;
  };
  const TCase Cases[] = {
      {"BlockedRemoteWithoutAlt", "https://x/a.png", "", false, "placeholder:[Externes Bild blockiert]"},
      {"BlockedRemoteWithAlt", "https://x/a.png", " Logo ", false, "placeholder:Logo"},
      {"LocalWithoutAltNotCached", "a.png", "", false, "queue:a.png,missing"},
      {"LocalWithAlt", "a.png", "Logo", false, "queue:a.png,fallback:Logo"},
      {"RemoteAllowedWithoutAlt", "https://x/a.png", "", true, "queue:https://x/a.png,fallback:[Bild wird geladen]"},
  };
  for (const TCase& K : Cases) {
    // A fresh context for each case keeps the log of one case out of the next.
    TRecordingCellContext Ctx;
    Ctx.AllowRemote = K.AllowRemote;
    THtmlLayoutCell C;
    C.ImageUrl = QString::fromLatin1(K.Url);
    C.ImageAlt = QString::fromUtf8(K.Alt);
    C.ImageWidth = 40;
    C.ImageHeight = 30;
    // Centring a 40 px image in the 140 px cell puts it at 10 + (140 - 40) / 2 = 60.
    C.Align = mtaCenter;
    PaintOne(Ctx, C);
    EXPECT_EQ(Ctx.Calls.join(u',').toStdString(), K.Calls) << K.Name;
    EXPECT_EQ(Ctx.LastImageRect, QRectF(60, 10, 40, 30)) << K.Name;  // centred at the top
  }
}

TEST(CellPaint, CachedImageIsDrawnAtItsSize)
{
  TRecordingCellContext Ctx;
  QImage Red(20, 10, QImage::Format_ARGB32_Premultiplied);
  Red.fill(Qt::red);
  Ctx.Bitmaps.insert(QStringLiteral("r.png"), Red);
  THtmlLayoutCell C;
  C.ImageUrl = QStringLiteral("r.png");
  C.Align = mtaRight;
  // At the right edge, 10 x 5 pixels cover x 140 to 149 and y 10 to 14. Unscaled, the image would
  // cover x 130 to 149 and y 10 to 19, so the white probes at (138, 12) and (145, 16) fail if the
  // limit is ignored.
  C.ImageMaxHeightPx = 5;  // 20 x 10 scaled down to 10 x 5
  const QImage Img = PaintOne(Ctx, C);
  // A cached bitmap needs neither a load request nor a placeholder, so nothing may be logged.
  EXPECT_TRUE(Ctx.Calls.isEmpty()) << Ctx.Calls.join(u',').toStdString();
  EXPECT_EQ(Img.pixel(145, 12), qRgb(255, 0, 0));
  EXPECT_EQ(Img.pixel(138, 12), 0xFFFFFFFFu);
  EXPECT_EQ(Img.pixel(145, 16), 0xFFFFFFFFu);
}

// The cell has nested content on purpose: its absence from the log shows that the flag held it
// back. The probes in the middle and on the left edge show that fill and border are still painted.
TEST(CellPaint, SpanContinuationPaintsChromeOnly)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.BackgroundColor = 0xFF204080;
  C.BorderWidth = 1;
  C.BorderColor = 0xFFFF0000;
  C.NestedHtml = QStringLiteral("<table><tr><td>x</td></tr></table>");
  C.IsSpanContinuation = true;
  const QImage Img = PaintOne(Ctx, C);
  EXPECT_TRUE(Ctx.Calls.isEmpty()) << Ctx.Calls.join(u',').toStdString();
  EXPECT_EQ(Img.pixel(80, 40), 0xFF204080u);
  EXPECT_EQ(Img.pixel(10, 40), 0xFFFF0000u);
  // The counter-check: the same cell without the flag draws its nested content, once, over the
  // fill.
  C.IsSpanContinuation = false;
  const QImage Full = PaintOne(Ctx, C);
  EXPECT_EQ(Ctx.Calls.size(), 1);
  EXPECT_EQ(Full.pixel(80, 40), qRgb(0, 200, 0));
}

// A black fill would be seen at once on the white canvas, so a white middle pixel proves that not
// even the chrome was painted.
TEST(CellPaint, HiddenCellsAndMissingContextPaintNothing)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.BackgroundColor = 0xFF000000;
  C.VisibilityHidden = true;
  EXPECT_EQ(PaintOne(Ctx, C).pixel(80, 40), 0xFFFFFFFFu);
  // PaintOne always passes a context, so the call without one needs its own canvas and painter.
  QImage Canvas(kW, kH, QImage::Format_ARGB32_Premultiplied);
  Canvas.fill(Qt::white);
  QPainter P(&Canvas);
  // Visible again, so the missing context is the only reason left for painting nothing.
  C.VisibilityHidden = false;
  PaintTableCell(nullptr, &P, kCellRect, QString(), C, false, {}, 0, {kCellRect}, {{}}, {C});
  P.end();
  EXPECT_EQ(Canvas.pixel(80, 40), 0xFFFFFFFFu);
}

TEST(CellPaint, CompactButtonLabelIsCentredOnOneLine)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.SectionKind = mlsCta;
  // The line breaks around the label must not become lines of their own, or it would leave the
  // middle of the cell.
  C.Text = QStringLiteral("\nBuy now\n");
  C.Align = mtaCenter;
  C.BackgroundColor = 0xFFE0E0E0;
  C.FontColor = 0xFF000000;
  C.FontFamily = QStringLiteral("Liberation Sans");
  const QImage Img = PaintOne(Ctx, C);
  // The fill 0xE0E0E0 is grey 224, lighter than the limit of 128, so only the black label counts
  // as ink.
  const auto [First, Last] = InkRows(Img, kCellRect.toRect());
  // Without any ink First is -1, and the loop below would start at a row outside the image.
  ASSERT_GE(First, 0);
  // 13 px text: cap height about 9 px, its middle on the cell's middle (40).
  EXPECT_NEAR((First + Last) / 2.0, 40, 2.5);
  // At least 7 rows rule out mere specks of ink, and at most 13 leave no room for a second line of
  // 13 px text.
  EXPECT_GE(Last - First + 1, 7);
  EXPECT_LE(Last - First + 1, 13);
  // The label is centred horizontally too.
  int Left = kW, Right = -1;
  for (int Y = First; Y <= Last; ++Y)
    for (int X = 0; X < kW; ++X)
      if (qGray(Img.pixel(X, Y)) < 128) {
        Left = std::min(Left, X);
        Right = std::max(Right, X);
      }
  // The cell's horizontal middle is 10 + 140 / 2 = 80.
  EXPECT_NEAR((Left + Right) / 2.0, 80, 3);
}

TEST(CellPaint, NoRoomInsideThePaddingsMeansChromeOnlyAndNoProbes)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.Text = QStringLiteral("Hidden");
  C.BackgroundColor = 0xFF336633;
  // The paddings add up to 140, exactly the cell's width, so the content width is 0 and not
  // negative.
  C.PaddingLeft = 70;
  C.PaddingRight = 70;
  const QImage Img = PaintOne(Ctx, C);
  EXPECT_EQ(Img.pixel(80, 40), 0xFF336633u);
  THtmlPaintItem Item;
  // The same cell goes to the probe collector as an item with one cell. Text that is not painted
  // must not be found by a probe either.
  Item.CellItems = {C};
  Item.CellRects = {kCellRect};
  Item.TableCells = {THtmlPaintTableCellMeta{}};
  QList<THtmlSceneProbe> Text, Images;
  CollectTableCellProbes(&Ctx, Item, Text, Images, 0);
  EXPECT_TRUE(Text.isEmpty());
  EXPECT_TRUE(Images.isEmpty());
}

TEST(CellPaint, TextIsDrawnInsideTheTextRectangle)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell C;
  C.Text = QStringLiteral("Hello");
  C.FontSize = 16;
  C.FontColor = 0xFF000000;
  C.FontFamily = QStringLiteral("Liberation Sans");
  C.PaddingLeft = 20;
  C.PaddingTop = 10;
  const QImage Img = PaintOne(Ctx, C);
  // The whole canvas is searched, not just the cell, so text straying outside it would be noticed.
  const auto [First, Last] = InkRows(Img, QRect(0, 0, kW, kH));
  // The text area starts at y 10 + 10 = 20. The check also fails for -1, that is, when nothing was
  // drawn.
  ASSERT_GE(First, 20);
  EXPECT_LE(Last, 40);
  // With 20 px of padding the text area starts at x 30, so every column before it must be free of
  // ink. ASSERT stops at the first dark pixel instead of reporting up to 2400 of them.
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < 30; ++X) ASSERT_GE(qGray(Img.pixel(X, Y)), 128) << X << "," << Y;
}

// One item holds a cell of each kind, so their probes land in shared lists and must be told apart
// by text, link and position.
TEST(CellPaint, ProbesOfTextImageNestedAndButtonCells)
{
  TRecordingCellContext Ctx;
  THtmlLayoutCell Text, Image, Nested, Button, Hidden;
  // This cell has runs but no Text, so its probes can only come from the runs, and the link sits
  // on the run as well.
  Text.Runs = {TestTextRun(QStringLiteral("Hello world"))};
  Text.Runs[0].FontFamily = QStringLiteral("Liberation Sans");
  Text.Runs[0].LinkHref = QStringLiteral("https://example.org/");
  Image.ImageUrl = QStringLiteral("logo.png");
  Image.ImageAlt = QStringLiteral("Logo");
  Image.ImageWidth = 50;
  Image.ImageHeight = 20;
  Image.LinkHref = QStringLiteral("https://example.org/logo");
  Nested.NestedHtml = QStringLiteral("<table><tr><td>n</td></tr></table>");
  Button.SectionKind = mlsCta;
  Button.Text = QStringLiteral(" Buy ");
  Button.BackgroundColor = 0xFF00AA00;
  Button.LinkHref = QStringLiteral("https://shop/");
  Hidden.Text = QStringLiteral("secret");
  Hidden.VisibilityHidden = true;
  THtmlPaintItem Item;
  Item.CellItems = {Text, Image, Nested, Button, Hidden};
  // The cells are stacked 100 px apart and 60 px high, so the top of a probe tells its cell: 100
  // is the image, 300 the button.
  for (int I = 0; I < 5; ++I) {
    Item.CellRects << QRectF(0, 100.0 * I, 200, 60);
    THtmlPaintTableCellMeta M;
    M.RowIndex = I;
    M.CellIndex = I;
    Item.TableCells << M;
  }
  // Runs parallel to CellItems, entry by entry. The hidden cell's text is given here too, so it is
  // the hiding that must keep it out of the probes.
  Item.Cells = {QString(), QString(), QString(), Button.Text, Hidden.Text};
  QList<THtmlSceneProbe> Texts, Images;
  CollectTableCellProbes(&Ctx, Item, Texts, Images, 3);
  // The image probe exists although no bitmap is cached; its 50 x 20 size comes from the cell's
  // own width and height.
  ASSERT_EQ(Images.size(), 1);
  EXPECT_EQ(Images[0].ImageAlt, QStringLiteral("Logo"));
  EXPECT_EQ(Images[0].ImageKey, QStringLiteral("logo.png"));
  // Url is where the link leads, while ImageKey names the picture itself.
  EXPECT_EQ(Images[0].Url, QStringLiteral("https://example.org/logo"));
  EXPECT_EQ(Images[0].Rect, QRectF(0, 100, 50, 20));
  // Collecting started at depth 3, so the nested content is entered at 4.
  EXPECT_TRUE(Ctx.Calls.contains(QStringLiteral("nested-probes:4")));
  // The text may be split over several probes, so "Hello" is searched in the joined texts. The
  // button must be one probe with exactly "Buy", its spaces trimmed.
  QStringList Seen;
  for (const THtmlSceneProbe& P : Texts) Seen << P.Text;
  EXPECT_TRUE(Seen.join(u' ').contains(QLatin1String("Hello"))) << Seen.join(u'|').toStdString();
  EXPECT_TRUE(Seen.contains(QStringLiteral("Buy"))) << Seen.join(u'|').toStdString();
  EXPECT_FALSE(Seen.join(u' ').contains(QLatin1String("secret")));
  for (const THtmlSceneProbe& P : Texts) {
    if (P.Text.contains(QLatin1String("Hello"))) {
      EXPECT_EQ(P.Url, QStringLiteral("https://example.org/"));
      // The text's probe must stay within the first cell, from y 0 to 60.
      EXPECT_GE(P.Rect.top(), 0);
      EXPECT_LE(P.Rect.bottom(), 60);
    }
    if (P.Text == u"Buy") {
      EXPECT_EQ(P.Url, QStringLiteral("https://shop/"));
      EXPECT_GE(P.Rect.top(), 300);
    }
  }
  QList<THtmlSceneProbe> None;
  // Without a context the same filled item gives nothing. One list takes both kinds of probes
  // here, so a single check covers them.
  CollectTableCellProbes(nullptr, Item, None, None, 0);
  EXPECT_TRUE(None.isEmpty());
}

}  // namespace
