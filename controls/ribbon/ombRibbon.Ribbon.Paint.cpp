// Painting of the ribbon in both presentations.
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr TAlphaColor kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kDisabledText = 0x88939EAA;

// Leaves its font and pen set on the painter. Weight is set on each call, so a bold tab caption
// does not make the next text bold.
void DrawText(QPainter& P, const QRectF& R, const QString& AText, TAlphaColor AColor, bool ABold = false)
{
  QFont f = P.font();
  f.setBold(ABold);
  P.setFont(f);
  P.setPen(OmbColor(AColor));
  CachedDrawText(&P, R, AText, false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
}

}  // namespace

QImage TOmbRibbon::TabImage(const TOmbRibbonPage* APage, bool AHot) const
{
  if (!FShowTabImages) return {};
  // An image from the list wins over the glyph. The result is a null image when tab images are off
  // or the page has neither, and the caller then reserves no space.
  if (FImages && APage->ImageIndex() >= 0) return FImages->Bitmap(APage->ImageIndex());
  if (APage->Glyph().isEmpty() || (FImages && APage->ImageIndex() >= 0)) return {};
  TAlphaColor tint = FUseStyleGlyphColors ? FButtonAccentColor : 0;
  // A hot tab on such a header is filled with the accent colour, on which an accent-tinted glyph
  // would vanish; white matches its caption.
  if (AHot && HeaderStandsOut()) tint = kWhite;
  const QStringList sets = FStyle == zrsStyle2026Black
                               ? QStringList{"RibbonIconsWhite", "RibbonIconsColor"}
                               : QStringList{"RibbonIconsColor", "RibbonIconsWhite"};
  const QImage* bitmap = GlyphBitmapSquare(APage->Glyph(), sets, GlyphPixelSize(this, 16), tint, FGlyphBaseColor);
  return bitmap ? *bitmap : QImage();
}

void TOmbRibbon::paintEvent(QPaintEvent*)
{
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  const QFont saved = P.font();
  if (IsMac()) PaintMac(P);
  else PaintClassic(P);
  P.setFont(saved);
}

void TOmbRibbon::PaintClassic(QPainter& P)
{
  const double w = width();
  P.fillRect(rect(), OmbColor(EffectiveFaceColor()));
  // The extra 1 is the row of the separator line. With a caption of 30, tabs of 28 and no offset
  // the band is 59 high and the line lies at 58.5, the middle of its last pixel row, so it stays
  // one pixel wide.
  const double band = FCaptionHeight + FTabHeight + 1 + QATHeaderOffset();
  P.fillRect(QRectF(0, 0, w, band), OmbColor(FHeaderColor));
  P.setPen(QPen(OmbColor(FBorderColor), 1));
  const double y = FCaptionHeight + FTabHeight + 0.5 + QATHeaderOffset();
  P.drawLine(QPointF(0, y), QPointF(w, y));

  const TAlphaColor headerText = EffectiveHeaderTextColor();
  const bool standsOut = HeaderStandsOut();
  const bool darkFace = ColorLuma(EffectiveFaceColor()) < 145;
  DrawText(P, CaptionTextRect(), FCaption, headerText);
  if (FShowWindowButtons) PaintWindowButtons(P);

  if (FAppButtonVisible) {
    const QRectF r = AppButtonRect();
    // A header that stands out keeps its own colour behind the button and uses the header text
    // colour; otherwise the button is an accent block with white text.
    P.fillRect(r, OmbColor(standsOut ? FHeaderColor : FButtonAccentColor));
    DrawText(P, r, FAppButtonCaption, standsOut ? headerText : kWhite);
  }
  if (FHelpButtonVisible) {
    const QRectF r = HelpButtonRect();
    P.setPen(QPen(OmbColor(headerText), 1));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(r);
    DrawText(P, r, QStringLiteral("?"), headerText);
  }
  FillArrowTriangle(this, &P, CollapseButtonRect().center(), 6, 4, FExpanded ? 0 : 1, headerText, 1);

  for (int i = 0; i < PageCount(); ++i) {
    const TOmbRibbonPage* page = FVisiblePages[i];
    // A null entry is skipped but keeps its index, so TabRect, FActivePageIndex and FHotTab still
    // count alike.
    if (!page) continue;
    const QRectF r = TabRect(i);
    const bool active = i == FActivePageIndex, hot = i == FHotTab, enabled = page->TabEnabled();
    // On a light face with a plain header the active tab gets no fill and is marked by text colour
    // and weight alone. A dark face takes precedence over a header that stands out. Disabled tabs
    // are not filled.
    if (active && enabled && (standsOut || darkFace)) {
      P.fillRect(r, OmbColor(darkFace ? FButtonAccentColor : EffectiveFaceColor()));
    } else if (hot && !active && enabled) {
      P.fillRect(r, OmbColor(standsOut ? FButtonAccentColor : FButtonHotColor));
    }
    double leftInset = 0, rightInset = 0;
    const QImage icon = TabImage(page, hot && !active);
    if (!icon.isNull()) {
      QRectF ir(r.left() + 10, r.top() + (r.height() - 16) / 2, 16, 16);
      // Only glyphs are snapped to device pixels; images from the list are drawn into the 16-pixel
      // square as it is.
      if (!(FImages && page->ImageIndex() >= 0)) ir = SnapRectToPixels(ir, ControlDeviceScale(this));
      P.drawImage(ir, icon);
      // The icon starts 10 pixels in and is 16 wide, so unsnapped it gives 10 + 16 + 8 = 34.
      leftInset = ir.right() - r.left() + 8;
    }
    if (FShowTabShortCutHints && !page->ShortCutHint().isEmpty()) {
      const double hw = ShortCutHintWidth(page->ShortCutHint());
      const QRectF pill(QPointF(r.right() - hw - 8, r.top() + 5), QPointF(r.right() - 8, r.bottom() - 5));
      P.setBrush(OmbColor(active ? FButtonHotColor : hot ? 0x08FFFFFF : FHeaderColor));
      P.setPen(QPen(OmbColor(FBorderColor), 1));
      P.drawRoundedRect(pill, 7, 7);
      const QFont before = P.font();
      QFont small = before;
      // The caption of the tab before may have left the painter's font bold.
      small.setBold(false);
      // Ten pixels at 96 dpi, which is 7.5 points.
      small.setPointSizeF(10 * 72.0 / 96.0);
      P.setFont(small);
      const TAlphaColor hintColour = active && standsOut ? FButtonAccentColor
                                     : active            ? ActiveTabTextColor()
                                     : enabled           ? headerText
                                                         : kDisabledText;
      P.setPen(OmbColor(hintColour));
      CachedDrawText(&P, pill, page->ShortCutHint(), false, 1, 0, TOmbTextAlign::taCenter, TOmbTextAlign::taCenter);
      P.setFont(before);
      // A hint 40 pixels wide gives 40 + 8 + 8 = 56: the pill, its distance from the tab's edge
      // and the gap before the caption.
      rightInset = r.right() - pill.left() + 8;
    }
    // Each side keeps its own inset: one inset for both sides would cut the caption of every
    // tab with a hint, whose width only reserves the hint once.
    QRectF tr(QPointF(r.left() + std::max(12.0, leftInset), r.top()),
              QPointF(r.right() - std::max(12.0, rightInset), r.bottom()));
    // When icon and hint leave under 24 pixels, the caption gets the plain insets and may overlap
    // them. A tab of 100 with insets of 34 and 56 has 10 left, so the caption gets 76.
    if (tr.width() < 24) tr = QRectF(QPointF(r.left() + 12, r.top()), QPointF(r.right() - 12, r.bottom()));
    // The order matters: disabled overrides everything, and a dark face is tested before the
    // header because the fill above picks its colour in that order.
    const TAlphaColor colour = !enabled                   ? kDisabledText
                               : active && darkFace       ? kWhite
                               : active && standsOut      ? FButtonAccentColor
                               : active                   ? ActiveTabTextColor()
                               : hot && standsOut         ? kWhite
                                                          : headerText;
    DrawText(P, tr, page->Caption(), colour, active || hot);
  }
}

void TOmbRibbon::PaintMac(QPainter& P)
{
  // This presentation takes its colours from the palette of FMacTheme, not from the ribbon's
  // colour fields, and draws no tabs itself.
  const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(FMacTheme);
  const double w = width();
  P.fillRect(rect(), OmbColor(pal.Surface));
  P.setPen(QPen(OmbColor(pal.Border), 1));
  // Half a pixel up centres the line on the last row of the caption; the line below does the same
  // for the last row of the ribbon.
  P.drawLine(QPointF(0, FCaptionHeight - 0.5), QPointF(w, FCaptionHeight - 0.5));
  P.drawLine(QPointF(0, height() - 0.5), QPointF(w, height() - 0.5));
  DrawText(P, CaptionTextRect(), FCaption, pal.Text);
  if (FShowWindowButtons) PaintWindowButtons(P);
  FillArrowTriangle(this, &P, CollapseButtonRect().center(), 6, 4, FExpanded ? 0 : 1, pal.Text, 1);
}

void TOmbRibbon::PaintWindowButtons(QPainter& P)
{
  const bool maximised = window() && window()->isMaximized();
  for (TOmbRibbonWindowButton b : {rwbClose, rwbMaximize, rwbMinimize}) {
    const QRectF r = WindowButtonRect(b);
    if (r.isEmpty()) continue;
    // Pressed counts only while the mouse is over the same button, so dragging off it removes the
    // pressed look.
    const bool hot = b == FHotWindowButton, pressed = hot && b == FPressedWindowButton;
    // Pens and brushes differ per button; save and restore keep them from reaching the next button
    // or the caller's drawing.
    P.save();
    if (IsMac()) {
      const TAlphaColor fill = b == rwbClose ? 0xFFFF5F57 : b == rwbMinimize ? 0xFFFFBD2F : 0xFF28C840;
      P.setPen(Qt::NoPen);
      P.setBrush(OmbColor(fill));
      P.drawEllipse(r);
      if (pressed) {
        // Translucent black darkens whichever fill lies beneath, so no pressed colour per button
        // is needed.
        P.setBrush(OmbColor(0x35000000));
        P.drawEllipse(r);
      }
      if (hot) {
        // The mark is at most 6 pixels and shrinks with a smaller button, so it stays inside the
        // circle's bounds.
        const double g = std::min({6.0, r.width(), r.height()});
        const QRectF G(r.center().x() - g / 2, r.center().y() - g / 2, g, g);
        P.setPen(QPen(OmbColor(0xAA000000), 1.1));
        if (b == rwbClose) {
          P.drawLine(G.topLeft(), G.bottomRight());
          P.drawLine(G.topRight(), G.bottomLeft());
        } else {
          P.drawLine(QPointF(G.left(), G.center().y()), QPointF(G.right(), G.center().y()));
        }
      }
    } else {
      if (pressed) P.fillRect(r, OmbColor(b == rwbClose ? 0xFFC42B1C : FButtonPressedColor));
      else if (hot) P.fillRect(r, OmbColor(b == rwbClose ? 0xFFD83B01 : FButtonHotColor));
      // Pressed implies hot, so the close mark is white on both of its red fills.
      const TAlphaColor ink = hot && b == rwbClose ? kWhite : EffectiveHeaderTextColor();
      const double g = std::min({10.0, r.width(), r.height()});
      const QRectF G(r.center().x() - g / 2, r.center().y() - g / 2, g, g);
      P.setPen(QPen(OmbColor(ink), 1.2));
      P.setBrush(Qt::NoBrush);
      if (b == rwbMinimize) {
        P.drawLine(QPointF(G.left(), G.bottom() - 1), QPointF(G.right(), G.bottom() - 1));
      } else if (b == rwbMaximize) {
        // A maximised window gets two overlapping squares. In a 10-pixel box both are 8 wide, one
        // from (0, 2) to (8, 10) and the other from (2, 0) to (10, 8).
        if (maximised) {
          P.drawRect(QRectF(QPointF(G.left(), G.top() + 2), QPointF(G.right() - 2, G.bottom())));
          P.drawRect(QRectF(QPointF(G.left() + 2, G.top()), QPointF(G.right(), G.bottom() - 2)));
        } else {
          P.drawRect(G);
        }
      } else {
        P.drawLine(G.topLeft(), G.bottomRight());
        P.drawLine(G.topRight(), G.bottomLeft());
      }
    }
    P.restore();
  }
}
