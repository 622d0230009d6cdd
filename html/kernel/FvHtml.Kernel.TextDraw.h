#pragma once
// Drawing of a list of laid-out tokens: text backgrounds, tab leaders, inline images with
// rounded corners and the text itself (FvHtml.Kernel.TextPaint.h). The viewer's services come
// through IHtmlTextTokenDrawContext. A null canvas draws nothing; nothing raises; the thread
// that owns the canvas calls.

#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// What token drawing asks of the viewer. Borrowed for one call; must not raise.
class IHtmlTextTokenDrawContext {
public:
  virtual ~IHtmlTextTokenDrawContext() = default;
  // False only for rectangles wholly outside the area being painted.
  virtual bool IsRectVisible(const QRectF& ARect) const = 0;
  // A decoded bitmap for the image key when the viewer holds one (an implicitly shared copy).
  virtual bool TryGetCachedBitmap(const QString& AUrl, QImage& ABitmap) const = 0;
  // Asks for the image; the area is repainted when it arrives.
  virtual void QueueImageLoad(const QString& AUrl) = 0;
  // True when the image cannot be shown (its fetch failed, or nothing serves its scheme): it is
  // drawn as browsers draw a broken image instead of being asked for.
  virtual bool IsImageBroken(const QString& AUrl) const
  {
    Q_UNUSED(AUrl);
    return false;
  }
};

// The piece of one inline box on one line: its border box and the sides it shows (a box cut
// by a line break has neither border nor corners at the cut).
struct THtmlInlineBoxFragment {
  THtmlInlineBoxChrome Box;
  QRectF Rect;  // border box
  bool HasLeft = false;
  bool HasRight = false;
  int Depth = 0;  // 0 for the outermost box
};
// The inline box pieces of laid-out tokens, in paint order (outer before inner, in line order).
std::vector<THtmlInlineBoxFragment> HtmlInlineBoxFragments(const std::vector<THtmlTextLayoutToken>& ATokens);
// Background, then border of one piece.
void PaintInlineBoxFragment(QPainter* ACanvas, const THtmlInlineBoxFragment& AFragment);

// AContext may be null: everything is then visible and images are skipped. Inline box
// chrome is painted first, behind every token.
void DrawTextTokens(IHtmlTextTokenDrawContext* AContext, QPainter* ACanvas,
                    const std::vector<THtmlTextLayoutToken>& ATokens);
// Where the collapsible space ATokens[AIndex] draws its decoration lines: from the word
// before it to the word after it on its line (a justified gap included). Empty for a space
// without decoration or at either end of its line.
QRectF DecoratedSpaceSpan(const std::vector<THtmlTextLayoutToken>& ATokens, size_t AIndex);
void DrawTabLeader(QPainter* ACanvas, const THtmlTextLayoutToken& AToken);
// The leader pattern repeated to fill AWidth without passing it; empty for hetlNone or AWidth < 1.
QString BuildTabLeaderText(THtmlEditorTabLeader ALeader, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                           const QString& AFontFamily);
// ABitmap stretched into ADest with its corners cut hard at ARadius (clamped to half the side).
void DrawRoundedBitmap(QPainter* ACanvas, const QImage& ABitmap, const QRectF& ADest, float ARadius);
// A broken image in its box ABox as Chromium paints one: the 16 px torn-picture icon at the top
// left, and a 1 px silver border around a box larger than the icon. Clipped to the box.
void DrawBrokenImage(QPainter* ACanvas, const QRectF& ABox);
inline constexpr float kBrokenImageIconSize = 16;
