/*
 * Paints laid-out tokens with a QPainter. DrawTextTokens drives the pass: it first joins
 * neighbouring tokens that share an inline box into fragments and paints their backgrounds and
 * borders, then goes through the tokens for images, backgrounds, tab leaders, glyphs and
 * decoration lines. Both the boxes and the underlines are joined by looking at the tokens before
 * and after, so the vector's order must follow the line. Bitmaps come from the draw context, which
 * is asked to load those it does not have yet. The helpers here that change the painter's clip,
 * pen or brush save and restore its state.
 */
#include "html/kernel/FvHtml.Kernel.TextDraw.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The space after a dot belongs to the pattern, so it is measured, repeated and chopped along with
// it. An empty string stands for no leader.
QString TabLeaderPattern(THtmlEditorTabLeader ALeader)
{
  switch (ALeader) {
    case hetlDots: return QStringLiteral(". ");
    case hetlDashes: return QStringLiteral("-");
    case hetlUnderline: return QStringLiteral("_");
    case hetlMiddleDot: return QStringLiteral("\u00B7 ");
    case hetlNone: break;
  }
  return QString();
}

// A tab may span a whole page; a leader never needs more patterns than this.
constexpr int kMaxLeaderPatterns = 4096;

}  // namespace

QString BuildTabLeaderText(THtmlEditorTabLeader ALeader, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                           const QString& AFontFamily)
{
  const QString Pattern = TabLeaderPattern(ALeader);
  // The negated comparison also turns away a NaN width, and the tests on Unit and N below work the
  // same way.
  if (!(AWidth >= 1) || Pattern.isEmpty()) return QString();
  const THtmlQtTextMeasure& Measure = HtmlTextMeasure();
  const float Unit = Measure.MeasureShapedTextWidth(Pattern, AFontSize, AStyles, AFontFamily, 0, mtdLtr);
  if (!(Unit > 0.1f)) return QString();
  // A 100 px tab with a 7 px pattern gives floor(14.28) = 14 patterns. N is capped while still a
  // double, so a huge quotient never reaches the integer conversion.
  const double N = std::floor(double(AWidth) / Unit);
  if (!(N > 0)) return QString();
  QString Text = Pattern.repeated(qsizetype(std::min(N, double(kMaxLeaderPatterns))));
  // The text is measured again as a whole because shaping need not make it exactly N patterns
  // wide. Whole patterns are taken off, so the leader never ends in half of one.
  while (!Text.isEmpty() &&
         Measure.MeasureShapedTextWidth(Text, AFontSize, AStyles, AFontFamily, 0, mtdLtr) > AWidth + 0.05f)
    Text.chop(Pattern.size());
  return Text;
}

void DrawTabLeader(QPainter* ACanvas, const THtmlTextLayoutToken& AToken)
{
  if (!ACanvas) return;
  const QString Leader = BuildTabLeaderText(AToken.TabLeader, float(AToken.Rect.width()), AToken.FontSize,
                                            AToken.FontStyles, AToken.FontFamily);
  if (Leader.isEmpty()) return;
  ACanvas->save();
  // Intersecting keeps the caller's own clip in force while also holding the leader inside its
  // tab.
  ACanvas->setClipRect(AToken.Rect, Qt::IntersectClip);
  DrawTextRun(ACanvas, AToken.Rect, Leader, AToken.FontSize, AToken.FontStyles,
              ResolveFontFamilyForText(AToken.FontFamily, Leader), 0, AToken.FontColor, false, mtdLtr);
  ACanvas->restore();
}

void DrawBrokenImage(QPainter* ACanvas, const QRectF& ABox)
{
  if (!ACanvas || !(ABox.width() > 0) || !(ABox.height() > 0)) return;
  ACanvas->save();
  // The icon has a fixed size and starts at the box's top left corner, so a smaller box shows only
  // a part of it.
  ACanvas->setClipRect(ABox, Qt::IntersectClip);
  ACanvas->setRenderHint(QPainter::Antialiasing, true);
  const QPointF O = ABox.topLeft();
  // The frame is drawn only where the box is larger than the icon; otherwise it would run into the
  // sheet's own outline.
  if (ABox.width() > kBrokenImageIconSize + 1 && ABox.height() > kBrokenImageIconSize + 1) {
    ACanvas->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
    ACanvas->setBrush(Qt::NoBrush);
    // Moving in by half a pixel puts the 1 px pen inside the box, where the clip does not cut it
    // in half.
    ACanvas->drawRect(ABox.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  // A sheet with a turned-down corner: sky, a cloud and a green hill, torn on the diagonal.
  const auto P = [&](double AX, double AY) { return O + QPointF(AX, AY); };
  QPainterPath Sheet;
  Sheet.moveTo(P(0.5, 0.5));
  Sheet.lineTo(P(11, 0.5));
  Sheet.lineTo(P(15.5, 5));
  Sheet.lineTo(P(15.5, 15.5));
  Sheet.lineTo(P(0.5, 15.5));
  Sheet.closeSubpath();
  ACanvas->setPen(Qt::NoPen);
  ACanvas->setBrush(QColor(0xC8, 0xD8, 0xF4));
  ACanvas->drawPath(Sheet);
  ACanvas->setBrush(Qt::white);
  ACanvas->drawEllipse(QRectF(P(3, 3), QSizeF(5, 3)));
  // The hill spans -2 to 14 across and 10 to 22 down, past the sheet's left and bottom edges. The
  // inner clip cuts it to the sheet, and its restore brings back the box clip for the outline.
  ACanvas->save();
  ACanvas->setClipPath(Sheet, Qt::IntersectClip);
  ACanvas->setBrush(QColor(0x58, 0xAE, 0x39));
  ACanvas->drawEllipse(QRectF(P(-2, 10), QSizeF(16, 12)));
  ACanvas->restore();
  ACanvas->setBrush(Qt::NoBrush);
  ACanvas->setPen(QPen(QColor(0x96, 0x96, 0x97), 1));
  ACanvas->drawPath(Sheet);
  ACanvas->drawLine(P(11, 0.5), P(11, 5));
  ACanvas->drawLine(P(11, 5), P(15.5, 5));
  // The white tear has to come last, or the grey outline would run across it.
  ACanvas->setPen(QPen(Qt::white, 2));
  ACanvas->drawLine(P(7, 15.5), P(15.5, 8));
  ACanvas->restore();
}

void DrawRoundedBitmap(QPainter* ACanvas, const QImage& ABitmap, const QRectF& ADest, float ARadius)
{
  if (!ACanvas || ABitmap.isNull() || !(ADest.width() > 0) || !(ADest.height() > 0)) return;
  const double W = ADest.width(), H = ADest.height();
  // A radius of 60 on a 100 by 80 destination becomes 40. A negative radius becomes 0 and takes
  // the plain path below, and so does NaN, thanks to the order of the arguments to max.
  double R = std::min(std::max(0.0, double(ARadius)), std::min(W, H) / 2);
  ACanvas->save();
  ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!(R > 0.01)) {
    ACanvas->drawImage(ADest, ABitmap);
    ACanvas->restore();
    return;
  }
  // Cut at the destination's pixel size, at most 4096 px a side (a larger destination is cut at
  // that size and stretched), so hostile sizes stay bounded.
  constexpr double kMaxSide = 4096;
  const int PW = int(std::clamp(std::ceil(W), 1.0, kMaxSide));
  const int PH = int(std::clamp(std::ceil(H), 1.0, kMaxSide));
  // Straight alpha, so a pixel cut away keeps its colour.
  QImage Mask(PW, PH, QImage::Format_ARGB32);
  Mask.fill(Qt::transparent);
  {
    // The scope ends this painter before the loop below writes to the mask's pixels directly.
    QPainter P(&Mask);
    // Source replaces the mask's pixels instead of blending, so the bitmap's own alpha arrives
    // unchanged.
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(QRectF(0, 0, PW, PH), ABitmap);
  }
  // A capped mask can be smaller than the destination, so the radius is held to half of its
  // shorter side again. This also means that no row is both Top and Bottom and no column both Left
  // and Right.
  R = std::min(R, std::min(PW, PH) / 2.0);
  const double R2 = R * R;
  for (int Y = 0; Y < PH; ++Y) {
    // Pixels are judged by their centres. With a radius of 10, pixel (2, 2) is 7.5 from the arc's
    // centre on each axis, and 112.5 > 100 cuts it; pixel (3, 3) gives 84.5 and stays.
    const double CY = Y + 0.5;
    const bool Top = CY < R, Bottom = CY > PH - R;
    if (!Top && !Bottom) continue;
    QRgb* Line = reinterpret_cast<QRgb*>(Mask.scanLine(Y));
    const double DY = Top ? R - CY : CY - (PH - R);
    for (int X = 0; X < PW; ++X) {
      const double CX = X + 0.5;
      const bool Left = CX < R, Right = CX > PW - R;
      // Only the four corner squares are tested; the rest of the mask stays as it was drawn.
      if (!Left && !Right) continue;
      const double DX = Left ? R - CX : CX - (PW - R);
      if (DX * DX + DY * DY > R2) Line[X] &= 0x00FFFFFFu;
    }
  }
  ACanvas->drawImage(ADest, Mask);
  ACanvas->restore();
}

namespace {

// Baselines are compared and not tops, so words of different font sizes on one line still share a
// box. A token that steps back to the left starts a new fragment even at the same height.
bool SameInlineBoxLine(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B, qsizetype ADepth)
{
  if (A.InlineBoxes.size() <= ADepth || B.InlineBoxes.size() <= ADepth) return false;
  if (A.InlineBoxes[ADepth].BoxId != B.InlineBoxes[ADepth].BoxId) return false;
  return std::fabs((A.Rect.top() + A.BaselineOffset) - (B.Rect.top() + B.BaselineOffset)) < 0.5 &&
         B.Rect.left() >= A.Rect.left() - 0.5;
}

// The advance of the sides of boxes ADepth and inside them that the token shows on its left
// (or right) in visual order.
float SideAdvance(const THtmlTextLayoutToken& T, qsizetype ADepth, bool ALeft)
{
  // In an rtl box the start side is on the right, so a request for the left side reads Ends and
  // EndAdvance.
  const bool StartSide = ALeft == !T.InlineBoxesRtl;
  float A = 0;
  // Boxes outside ADepth are left out, since their sides lie further out than the edge being
  // sought.
  for (qsizetype K = ADepth; K < T.InlineBoxes.size(); ++K) {
    const THtmlInlineBoxChrome& B = T.InlineBoxes[K];
    if (StartSide && B.Starts) A += B.StartAdvance();
    if (!StartSide && B.Ends) A += B.EndAdvance();
  }
  return A;
}

bool ShowsSide(const THtmlTextLayoutToken& T, qsizetype ADepth, bool ALeft)
{
  // ADepth must be below the token's number of boxes; the fragment loop asks only for depths it
  // has found there.
  const THtmlInlineBoxChrome& B = T.InlineBoxes[ADepth];
  return ALeft == !T.InlineBoxesRtl ? B.Starts : B.Ends;
}

// A rectangle with rounded corners on the left and right sides separately.
QPainterPath SideRoundedRect(const QRectF& R, double ALeftRadius, double ARightRadius)
{
  // With both radii held to half the shorter side, the arcs cannot overlap. The outline runs
  // clockwise from the top left, and a zero radius leaves a square corner.
  const double Limit = std::min(R.width(), R.height()) / 2;
  const double L = std::clamp(ALeftRadius, 0.0, Limit), Rr = std::clamp(ARightRadius, 0.0, Limit);
  const double X0 = R.left(), Y0 = R.top(), X1 = R.right(), Y1 = R.bottom();
  QPainterPath P;
  P.moveTo(X0 + L, Y0);
  P.lineTo(X1 - Rr, Y0);
  if (Rr > 0) P.arcTo(X1 - 2 * Rr, Y0, 2 * Rr, 2 * Rr, 90, -90);
  P.lineTo(X1, Y1 - Rr);
  if (Rr > 0) P.arcTo(X1 - 2 * Rr, Y1 - 2 * Rr, 2 * Rr, 2 * Rr, 0, -90);
  P.lineTo(X0 + L, Y1);
  if (L > 0) P.arcTo(X0, Y1 - 2 * L, 2 * L, 2 * L, 270, -90);
  P.lineTo(X0, Y0 + L);
  if (L > 0) P.arcTo(X0, Y0, 2 * L, 2 * L, 180, -90);
  P.closeSubpath();
  return P;
}

}  // namespace

std::vector<THtmlInlineBoxFragment> HtmlInlineBoxFragments(const std::vector<THtmlTextLayoutToken>& ATokens)
{
  std::vector<THtmlInlineBoxFragment> Out;
  const size_t N = ATokens.size();
  for (size_t I = 0; I < N; ++I) {
    const THtmlTextLayoutToken& T = ATokens[I];
    // Depth rises within a token, so an outer box is added before the inner ones that start at the
    // same token or later, and is painted beneath them.
    for (qsizetype D = 0; D < T.InlineBoxes.size(); ++D) {
      // The previous token already carried this box on this line, so the fragment begun there
      // covers this token.
      if (I > 0 && SameInlineBoxLine(ATokens[I - 1], T, D)) continue;
      // J ends one past the run. Each token is compared with the one just before it, not with the
      // first.
      size_t J = I + 1;
      while (J < N && SameInlineBoxLine(ATokens[J - 1], ATokens[J], D)) ++J;
      THtmlInlineBoxFragment F;
      F.Box = T.InlineBoxes[D];
      F.Depth = int(D);
      // The left side is taken from the run's first token and the right from its last, so an ltr
      // box wrapped over two lines has its left border on the first and its right border on the
      // second.
      F.HasLeft = ShowsSide(T, D, true);
      F.HasRight = ShowsSide(ATokens[J - 1], D, false);
      // Token rectangles do not include the box sides, so these are added outwards: a token at 100
      // with a start advance of 5 puts the box's left edge at 95.
      double Left = T.Rect.left() - SideAdvance(T, D, true), Right = Left, Top = 0, Bottom = 0;
      bool HasExtent = false;
      for (size_t K = I; K < J; ++K) {
        const THtmlTextLayoutToken& U = ATokens[K];
        Left = std::min(Left, U.Rect.left() - SideAdvance(U, D, true));
        Right = std::max(Right, U.Rect.right() + SideAdvance(U, D, false));
        double UTop = U.Rect.top(), UBottom = U.Rect.bottom();
        // An inline-block's content is its line, not its font's content area.
        if (U.Kind == mlrText && !T.InlineBoxes[D].Atomic) HtmlTokenFontExtent(U, UTop, UBottom);
        // The first token sets the extent; starting from the zeros above would stretch the box up
        // to the top of the page.
        Top = HasExtent ? std::min(Top, UTop) : UTop;
        Bottom = HasExtent ? std::max(Bottom, UBottom) : UBottom;
        HasExtent = true;
      }
      const THtmlInlineBoxChrome& B = F.Box;
      // Vertical padding and borders overflow the line without moving it, but for an
      // inline-block's, for which the line made room.
      F.Rect = QRectF(QPointF(Left, Top - B.PaddingTop - B.BorderWidths[hbeTop]),
                      QPointF(Right, Bottom + B.PaddingBottom + B.BorderWidths[hbeBottom]));
      Out.push_back(std::move(F));
    }
  }
  return Out;
}

void PaintInlineBoxFragment(QPainter* ACanvas, const THtmlInlineBoxFragment& AFragment)
{
  if (!ACanvas || !(AFragment.Rect.width() > 0) || !(AFragment.Rect.height() > 0)) return;
  const THtmlInlineBoxChrome& B = AFragment.Box;
  std::array<float, 4> W = B.BorderWidths;
  // A side on which the box goes on elsewhere gets neither border nor rounding and stays open.
  if (!AFragment.HasLeft) W[hbeLeft] = 0;
  if (!AFragment.HasRight) W[hbeRight] = 0;
  const double R = B.BorderRadius;
  const double RL = AFragment.HasLeft ? R : 0, RR = AFragment.HasRight ? R : 0;
  const QRectF Outer = AFragment.Rect;
  ACanvas->save();
  // Antialiasing is for the arcs only; without rounded sides the edges are filled without soft
  // pixels.
  ACanvas->setRenderHint(QPainter::Antialiasing, RL > 0 || RR > 0);
  ACanvas->setPen(Qt::NoPen);
  const QPainterPath OuterPath = SideRoundedRect(Outer, RL, RR);
  if ((B.BackgroundColor >> 24) != 0) ACanvas->fillPath(OuterPath, QColor::fromRgba(B.BackgroundColor));
  const QRectF Inner = Outer.adjusted(W[hbeLeft], W[hbeTop], -W[hbeRight], -W[hbeBottom]);
  // Zero can stand for no colour found, since edges with zero alpha are skipped and a stored
  // colour is therefore never 0.
  TAlphaColor Colour = 0;
  bool Uniform = true;
  for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    if (!(W[E] > 0) || (B.BorderColors[E] >> 24) == 0) continue;
    if (Colour == 0) Colour = B.BorderColors[E];
    else if (Colour != B.BorderColors[E]) Uniform = false;
  }
  if (Colour != 0 && Uniform) {
    // The inner corners are rounded by the radius less the border, so a radius of 8 with a 2 px
    // border gives 6 and an even band. When the borders leave no inner area, the whole shape is
    // filled.
    QPainterPath Ring = OuterPath;
    if (Inner.width() > 0 && Inner.height() > 0)
      Ring = OuterPath.subtracted(SideRoundedRect(Inner, std::max(0.0, RL - W[hbeLeft]), std::max(0.0, RR - W[hbeRight])));
    ACanvas->fillPath(Ring, QColor::fromRgba(Colour));
  } else if (Colour != 0) {
    // Sides of different colours: square sides, each in its own colour.
    const QRectF Sides[4] = {QRectF(Outer.left(), Outer.top(), Outer.width(), W[hbeTop]),
                             QRectF(Outer.right() - W[hbeRight], Outer.top(), W[hbeRight], Outer.height()),
                             QRectF(Outer.left(), Outer.bottom() - W[hbeBottom], Outer.width(), W[hbeBottom]),
                             QRectF(Outer.left(), Outer.top(), W[hbeLeft], Outer.height())};
    // Sides is indexed by the edge, so its order has to match the enum's values. Where two edges
    // meet, the one later in this loop covers the corner.
    for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft})
      if (W[E] > 0 && (B.BorderColors[E] >> 24) != 0) ACanvas->fillRect(Sides[E], QColor::fromRgba(B.BorderColors[E]));
  }
  ACanvas->restore();
}

QRectF DecoratedSpaceSpan(const std::vector<THtmlTextLayoutToken>& ATokens, size_t AIndex)
{
  // AIndex must be valid. An empty rectangle means that there is nothing to draw across, and
  // callers test its width.
  const THtmlTextLayoutToken& T = ATokens[AIndex];
  if (AIndex == 0 || AIndex + 1 >= ATokens.size() || T.Kind != mlrText || !T.IsCollapsibleWhitespace || T.IsTabStop ||
      T.Text.isEmpty() || !(T.Rect.width() > 0))
    return {};
  if ((T.FontStyles & (hfsUnderline | hfsOverline)) == 0 && !T.StrikeThrough) return {};
  const THtmlTextLayoutToken &Before = ATokens[AIndex - 1], &After = ATokens[AIndex + 1];
  // Overlap in height stands for being on the same line, so a space at a line break finds no shown
  // neighbour on one side.
  const auto Shown = [&](const THtmlTextLayoutToken& N) {
    return !N.IsCollapsibleWhitespace && !N.IsStructuralBreak && !N.IsEditorPlaceholder &&
           N.Rect.bottom() > T.Rect.top() && N.Rect.top() < T.Rect.bottom();
  };
  if (!Shown(Before) || !Shown(After)) return {};
  // Justification moves the next word on and leaves the space where it was: the gap is the span.
  const double Left = Before.Rect.right(), Right = After.Rect.left();
  if (!std::isfinite(Left) || !std::isfinite(Right)) return {};
  // The space must start within 1 px of the word before it, and the next word may begin later but
  // not more than 1 px inside the space. With a word ending at 100, a space from 100 to 105 and
  // the next word at 112, the span is 100 to 112.
  if (std::fabs(T.Rect.left() - Left) > 1.0 || Right < T.Rect.right() - 1.0) return {};
  return QRectF(QPointF(Left, T.Rect.top()), QPointF(std::max(Right, Left), T.Rect.bottom()));
}

namespace {

// Whether the decoration of the word ATokens[AIndex] runs on into the token at AIndex + AStep: a
// decorated space's span, or a word with the same lines starting where it ends.
bool DecorationGoesOn(const std::vector<THtmlTextLayoutToken>& ATokens, size_t AIndex, int AStep)
{
  const THtmlTextLayoutToken& T = ATokens[AIndex];
  if ((T.FontStyles & (hfsUnderline | hfsOverline)) == 0 && !T.StrikeThrough) return false;
  if ((AStep < 0 && AIndex == 0) || (AStep > 0 && AIndex + 1 >= ATokens.size())) return false;
  const size_t At = AStep < 0 ? AIndex - 1 : AIndex + 1;
  const THtmlTextLayoutToken& N = ATokens[At];
  if (N.Kind != mlrText || N.IsTabStop || N.Text.isEmpty()) return false;
  // Asks the same function that later decides whether the space is drawn, so a word's line is
  // extended only towards a space that gets one.
  if (N.IsCollapsibleWhitespace) return DecoratedSpaceSpan(ATokens, At).width() > 0;
  // The exclusive or leaves the style bits in which the two words differ. Lines of another kind or
  // colour do not join.
  if (((N.FontStyles ^ T.FontStyles) & (hfsUnderline | hfsOverline)) != 0 || N.StrikeThrough != T.StrikeThrough ||
      N.DecorationColor != T.DecorationColor)
    return false;
  const double Edge = AStep < 0 ? T.Rect.left() : T.Rect.right(), Other = AStep < 0 ? N.Rect.right() : N.Rect.left();
  // Only edges that touch count as joined; across a real gap each word keeps its exact end.
  return std::fabs(Edge - Other) < 0.02 && N.Rect.bottom() > T.Rect.top() && N.Rect.top() < T.Rect.bottom();
}

}  // namespace

void DrawTextTokens(IHtmlTextTokenDrawContext* AContext, QPainter* ACanvas,
                    const std::vector<THtmlTextLayoutToken>& ATokens)
{
  if (!ACanvas) return;
  // Box fragments are painted for the whole list before any glyph, so a box can't cover the text
  // of a token painted earlier. Without a context everything counts as visible and images are
  // skipped.
  bool Chrome = false;
  for (const THtmlTextLayoutToken& T : ATokens) Chrome = Chrome || !T.InlineBoxes.isEmpty();
  if (Chrome)
    for (const THtmlInlineBoxFragment& F : HtmlInlineBoxFragments(ATokens))
      if (!AContext || AContext->IsRectVisible(F.Rect)) PaintInlineBoxFragment(ACanvas, F);
  for (size_t I = 0; I < ATokens.size(); ++I) {
    const THtmlTextLayoutToken& T = ATokens[I];
    // Hidden tokens are skipped but stay in the list, so a visible neighbour still finds them when
    // it looks for where its line goes on.
    if (AContext && !AContext->IsRectVisible(T.Rect)) continue;
    if (T.IsEditorPlaceholder || T.Kind == mlrFormControl) continue;
    if (T.Kind == mlrImage) {
      if (!AContext) continue;
      QImage Bitmap;
      // A null bitmap counts as not cached. An image not known to be broken is queued and leaves
      // its place unpainted in this pass.
      if (AContext->TryGetCachedBitmap(T.Object().ImageKey, Bitmap) && !Bitmap.isNull())
        DrawRoundedBitmap(ACanvas, Bitmap, T.Rect, T.Object().ImageBorderRadius);
      else if (!AContext->IsImageBroken(T.Object().ImageKey))
        AContext->QueueImageLoad(T.Object().ImageKey);
      else if (!T.Object().ImageIsGenerated)  // a generated picture that failed shows nothing
        DrawBrokenImage(ACanvas, T.Rect);
      continue;
    }
    // The innermost box has already painted this colour. Filling again would make a translucent
    // one denser: 50% twice covers 75%.
    const bool BoxPaints = !T.InlineBoxes.isEmpty() && T.InlineBoxes.back().BackgroundColor == T.BackgroundColor;
    if ((T.BackgroundColor >> 24) != 0 && !BoxPaints) ACanvas->fillRect(T.Rect, QColor::fromRgba(T.BackgroundColor));
    if (T.IsTabStop) {
      DrawTabLeader(ACanvas, T);
    } else if (!T.IsCollapsibleWhitespace && !T.Text.isEmpty()) {
      // Glyphs come before the decorations, so a strike-through lies on top of the letters.
      DrawTextTokenGlyphs(ACanvas, T);
      // Where the line goes on into a neighbour's, both end on the same whole pixel: two soft
      // edges over one another would leave a pale seam.
      const double Left = DecorationGoesOn(ATokens, I, -1) ? std::round(T.Rect.left()) : T.Rect.left();
      // Two words that meet at 57.4 both end at 57, and a space span starting there is rounded to
      // the same pixel.
      const double Right = DecorationGoesOn(ATokens, I, +1) ? std::round(T.Rect.right()) : T.Rect.right();
      DrawTextTokenDecorations(ACanvas, T, Left, Right);
    } else if (const QRectF Span = DecoratedSpaceSpan(ATokens, I); Span.width() > 0) {
      // Browsers draw one line under a decorated run, across its inner spaces; only a space at
      // the line's end goes bare.
      DrawTextTokenDecorations(ACanvas, T, std::round(Span.left()), std::round(Span.right()));
    }
  }
}
