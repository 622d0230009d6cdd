/*
 * Draws display-list items on a QPainter and builds page rasters and PDF files from that. Pages go
 * through ZrDrawPage, which charges each item to a work budget before ZrDrawItem checks its
 * numbers, turns micrometres into device units by one scale factor and picks the shape, text or
 * image routine. Text is laid out at a fixed resolution and then scaled, which keeps line breaks
 * the same across devices. Images are measured against limits before they are decoded, and data
 * that fails is left out of the page. Painter changes for rotation, clipping or opacity sit
 * between save and restore.
 */
#include "app/report/ombReport.Rendering.Skia.h"

#include "app/report/ombReport.Rendering.Fonts.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QBuffer>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMicrometresPerPoint = 25400.0 / 72.0;
// Rasters above this many pixels are refused (the page is bigger than any printer takes).
constexpr int64_t kMaxRasterPixels = 1'000'000'000;
// 131072 pixels. A limit for each side is needed besides the total, as a strip one pixel high
// could be far longer and still stay below it.
constexpr int kMaxRasterSide = 1 << 17;

bool SaneLength(TzrLength A) { return A >= -kZrMaxCoordinate && A <= kZrMaxCoordinate; }

QColor ColorOf(TzrColor A) { return QColor::fromRgba(A); }
bool Visible(TzrColor A) { return (A >> 24) != 0; }

QPen StrokePen(TzrColor AColor, double AWidth, TzrLineStyle AStyle)
{
  QPen pen(ColorOf(AColor));
  // Qt draws a pen of width 0 as a one-pixel cosmetic line at any scale, so thin strokes are kept
  // at 0.1 instead.
  pen.setWidthF(std::max(0.1, AWidth));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  // Qt counts dash lengths in pen widths, so the patterns scale with the width by themselves.
  switch (AStyle) {
  case lsDash: pen.setDashPattern({4, 2}); break;
  case lsDot: pen.setDashPattern({1, 1.5}); break;
  case lsDashDot: pen.setDashPattern({4, 1.5, 1, 1.5}); break;
  default: break;
  }
  return pen;
}

bool StrokeVisible(const TzrDrawItem& AItem) { return AItem.StrokeWidth > 0 && Visible(AItem.StrokeColor); }

// ---- Text ----

QTextCharFormat FormatOf(const TRichStyle& AStyle, int ADpi)
{
  QTextCharFormat format;
  // Setting all font properties also overwrites underline and strike-out, so those two are set
  // afterwards.
  format.setFont(ZrFontProvider().Font(AStyle.Family, AStyle.Size, AStyle.Bold, AStyle.Italic, ADpi),
                 QTextCharFormat::FontPropertiesAll);
  format.setFontUnderline(AStyle.Underline);
  format.setFontStrikeOut(AStyle.Strike);
  format.setForeground(ColorOf(AStyle.Color));
  return format;
}

struct TLaidOut {
  double Height = 0;
  double Widest = 0;
};

// Stacks lines from y = 0 until the text is used up and reports the total height and the widest
// natural line. beginLayout discards earlier lines, so one layout can be measured and then laid
// out again.
TLaidOut LayOut(QTextLayout& ALayout, double AWidth)
{
  TLaidOut result;
  ALayout.beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = ALayout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(AWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
    result.Widest = std::max(result.Widest, line.naturalTextWidth());
  }
  ALayout.endLayout();
  result.Height = y;
  return result;
}

// Text is laid out at one fixed resolution and drawn through the painter's scale, so the
// preview, a printer's raster and a PDF break lines and place words alike.
constexpr double kLayoutDpi = 1200;

// A one-pixel image that only carries the resolution: 1200 / 0.0254 rounds to 47244 dots per
// metre, which reads back as 1200 dpi. It is static so that the pointer outlives each layout using
// it.
const QPaintDevice* LayoutDevice()
{
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
    return image;
  }();
  return &device;
}

// Rasters get the glyphs' outlines filled, unhinted and at their exact positions, as PDF
// viewers draw them; vector devices (PDF) get real text.
void FillGlyphOutlines(QPainter& APainter, const QTextLayout& ALayout, const QList<QTextLayout::FormatRange>& ARanges,
                       const QPointF& AOrigin)
{
  const QTransform transform = APainter.transform();
  // Snapping works on the two scale factors and the offsets alone, so it is skipped under
  // rotation, shear or a flipped y axis.
  const bool upright = transform.type() <= QTransform::TxScale && transform.m22() > 0;
  for (const QTextLayout::FormatRange& range : ARanges) {
    const QBrush brush = range.format.foreground();
    for (const QGlyphRun& run : ALayout.glyphRuns(range.start, range.length)) {
      const QRawFont font = run.rawFont();
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      QPainterPath path;
      // Start values turned inside out: a run without glyphs keeps right below left and gets no
      // underline or strike-out.
      double left = std::numeric_limits<double>::max(), right = -left, baseline = 0;
      const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
      for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        QPainterPath glyph = font.pathForGlyph(glyphs[i]);
        QPointF at = positions[i] + AOrigin;
        if (upright) {
          // Baselines on whole device pixels keep horizontal strokes crisp.
          const double deviceY = at.y() * transform.m22() + transform.dy();
          // The snap is measured in device pixels and divided back into layout units: at a scale
          // of 0.08, a baseline at 100.7 moves by -0.7 / 0.08 = -8.75 units to reach 100.
          at.setY(at.y() + (std::floor(deviceY) - deviceY) / transform.m22());
          const double deviceX = at.x() * transform.m11() + transform.dx();
          at.setX(at.x() + (std::floor(deviceX * 4) / 4 - deviceX) / transform.m11());
        }
        glyph.translate(at);
        path.addPath(glyph);
        left = std::min(left, positions[i].x());
        right = std::max(right, positions[i].x() + (i < advances.size() ? advances[i].x() : 0));
        baseline = positions[i].y();
      }
      // Glyph contours that overlap would leave holes under the default odd-even rule.
      path.setFillRule(Qt::WindingFill);
      APainter.fillPath(path, brush);
      if ((run.underline() || run.strikeOut()) && right > left) {
        const double thickness = std::max(font.lineThickness(), 1.0);
        if (run.underline())
          APainter.fillRect(QRectF(AOrigin.x() + left, AOrigin.y() + baseline + font.underlinePosition(), right - left, thickness), brush);
        if (run.strikeOut())
          APainter.fillRect(QRectF(AOrigin.x() + left, AOrigin.y() + baseline - font.ascent() / 3, right - left, thickness), brush);
      }
    }
  }
}

// Converts the target box into layout pixels, gathers styled runs, lays them out there and paints
// them through the scale k. At 96 dpi AScale is 96 / 25400, k is 0.08 and a 12-point font is 200
// layout pixels high.
void DrawText(QPainter& APainter, const TzrDrawItem& AItem, const QRectF& ARect, double AScale)
{
  if (AItem.Text.isEmpty() || !(ARect.width() > 0) || !(ARect.height() > 0)) return;
  const int dpi = LayoutDevice()->logicalDpiY();
  // Device pixels per layout pixel.
  const double k = AScale * 25400.0 / kLayoutDpi;
  const QRectF box(ARect.topLeft() / k, ARect.size() / k);
  const double factor = kLayoutDpi / 72.0;
  TRichStyle base;
  base.Family = AItem.FontFamily;
  // At least one device pixel high; within a sane top size even at absurd scales.
  base.Size = float(std::clamp(AItem.FontSize * factor, std::min(1.0 / k, 100000.0), 100000.0));
  base.Bold = AItem.Bold;
  base.Italic = AItem.Italic;
  base.Underline = AItem.Underline;
  base.Color = AItem.TextColor;

  TzrParagraphBuilder builder(base);
  if (AItem.RichText) ZrAddRichText(builder, base, AItem.Text, factor);
  else builder.AddText(AItem.Text);

  QString text;
  QList<QTextLayout::FormatRange> ranges;
  for (const TzrTextRun& run : builder.Runs()) {
    QString piece = run.Text;
    if (!AItem.RichText) piece.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // QTextLayout treats its text as one paragraph and breaks lines at the line separator, not at
    // a newline. The replacements come before the range is recorded, because start and length
    // count characters of the final text.
    piece.replace(u'\n', QChar::LineSeparator);
    ranges.append({int(text.size()), int(piece.size()), FormatOf(run.Style, dpi)});
    text += piece;
  }
  if (text.isEmpty()) return;

  QTextLayout layout(text, ZrFontProvider().Font(base.Family, base.Size, base.Bold, base.Italic, dpi),
                     LayoutDevice());
  layout.setFormats(ranges);
  QTextOption option;
  Qt::Alignment align = Qt::AlignLeft;
  switch (AItem.Align) {
  case haCenter: align = Qt::AlignHCenter; break;
  case haRight: align = Qt::AlignRight; break;
  case haJustify: align = Qt::AlignJustify; break;
  default: break;
  }
  // Left and right are absolute whatever the direction; Qt justifies only a bare AlignJustify.
  option.setAlignment(align == Qt::AlignJustify ? align : align | Qt::AlignAbsolute);
  option.setTextDirection(AItem.TextDirection == tdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);

  double width = box.width();
  // Without word wrap a first pass in a practically endless line finds the natural width; the
  // second uses that or the box, whichever is greater, so only explicit breaks end a line. The
  // extra unit keeps rounding from wrapping the last word.
  if (!AItem.WordWrap) {
    const TLaidOut wide = LayOut(layout, 1e7);
    width = std::max(box.width(), wide.Widest + 1);
  }
  const TLaidOut laid = LayOut(layout, width);
  double y = box.top();
  // Text taller than the box stays at the top, so its first lines show and the clip cuts the rest.
  if (laid.Height <= box.height()) {
    if (AItem.VAlign == vaBottom) y = box.bottom() - laid.Height;
    else if (AItem.VAlign == vaCenter) y = box.top() + (box.height() - laid.Height) / 2;
  }
  APainter.save();
  // Set before scaling, since ARect is in the caller's units while box and layout are in layout
  // pixels.
  APainter.setClipRect(ARect, Qt::IntersectClip);
  APainter.scale(k, k);
  APainter.setPen(ColorOf(AItem.TextColor));
  if (APainter.paintEngine() && APainter.paintEngine()->type() == QPaintEngine::Raster)
    FillGlyphOutlines(APainter, layout, ranges, QPointF(box.left(), y));
  else
    layout.draw(&APainter, QPointF(box.left(), y));
  APainter.restore();
}

// ---- Images ----

QRectF Centred(const QRectF& ABox, double AWidth, double AHeight)
{
  return QRectF(ABox.left() + (ABox.width() - AWidth) / 2, ABox.top() + (ABox.height() - AHeight) / 2, AWidth, AHeight);
}

// Picks the target rectangle. Fitting a 400 by 200 image into a 100 by 100 box takes the smaller
// ratio, 0.25, giving 100 by 50 placed 25 below the top. A centred image keeps its natural size
// and may reach beyond the box, which is why callers clip. Width and height must be above zero, as
// they divide.
QRectF Destination(TzrImageMode AMode, const QRectF& ABox, double AWidth, double AHeight, double ANaturalX, double ANaturalY)
{
  switch (AMode) {
  case imFit: {
    const double f = std::min(ABox.width() / AWidth, ABox.height() / AHeight);
    return Centred(ABox, AWidth * f, AHeight * f);
  }
  case imCenter: return Centred(ABox, ANaturalX, ANaturalY);
  default: return ABox;
  }
}

// Decodes within the pixel cap; a null image for undecodable, truncated or oversize data.
QImage DecodeImage(const QByteArray& AData, const QString& AFormat)
{
  if (AFormat == QLatin1String("jpeg")) {
    // A JPEG without its end marker is cut short: the decoder would invent the missing rows.
    const qsizetype end = AData.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    if (end < 2) return {};
  }
  QBuffer buffer;
  buffer.setData(AData);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The size is asked for before decoding, so an oversize image is refused before its pixels are
  // read; one whose size cannot be told in advance is refused as well.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion and would overflow int.
  if (int64_t(size.width()) * size.height() > kZrMaxImagePixels) return {};
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

bool SvgWithinCaps(const QByteArray& AData)
{
  if (AData.size() > kZrMaxSvgBytes) return false;
  return AData.count('<') <= kZrMaxSvgElements;
}

// An SVG length at 90 dpi; percentages (and a missing value, which means 100 %) of AViewport.
double SvgLength(QStringView AText, double AViewport)
{
  const QString t = AText.trimmed().toString().toLower();
  if (t.isEmpty()) return AViewport;
  struct TUnit {
    const char* Suffix;
    double Factor;
  };
  static const TUnit kUnits[] = {{"px", 1}, {"pt", 90.0 / 72}, {"pc", 15}, {"mm", 90 / 25.4}, {"cm", 90 / 2.54}, {"in", 90}};
  double factor = 1;
  QString number = t;
  if (t.endsWith(u'%')) {
    factor = AViewport / 100;
    number.chop(1);
  } else {
    for (const TUnit& u : kUnits) {
      if (t.endsWith(QLatin1String(u.Suffix))) {
        factor = u.Factor;
        number.chop(2);
        break;
      }
    }
  }
  // With the suffix cut, "72pt" gives 72 * 90 / 72 = 90 and "50%" of 200 gives 100. Units outside
  // the table, such as "em", leave letters in the number and yield 0, which DrawSvg treats as no
  // size.
  bool ok = false;
  const double v = number.toDouble(&ok);
  return ok && std::isfinite(v) ? v * factor : 0;
}

// The size of the root: its view box when positive, else its width and height resolved against
// the box; an empty size when there is no root element.
QSizeF SvgRootSize(const QByteArray& AData, const QSizeF& ABox)
{
  QXmlStreamReader reader(AData);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    // Commas and blanks may both separate the four numbers: "0,0 200,100" gives 200 by 100.
    const QStringList box = attributes.value(QLatin1String("viewBox")).toString().simplified().replace(u',', u' ').split(u' ', Qt::SkipEmptyParts);
    if (box.size() == 4) {
      const double w = box[2].toDouble(), h = box[3].toDouble();
      if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) return QSizeF(w, h);
    }
    return QSizeF(SvgLength(attributes.value(QLatin1String("width")), ABox.width()),
                  SvgLength(attributes.value(QLatin1String("height")), ABox.height()));
  }
  return {};
}

void DrawSvg(QPainter& APainter, const TzrDrawItem& AItem, const QRectF& ARect, double AScale)
{
  if (!SvgWithinCaps(AItem.ImageData)) return;
  QSvgRenderer renderer(AItem.ImageData);
  if (!renderer.isValid()) return;
  QSizeF size = SvgRootSize(AItem.ImageData, ARect.size());
  if (!(size.width() > 0 && size.height() > 0)) size = ARect.size();
  const double sx = ARect.width() / std::max<double>(double(AItem.Width), 1);
  const double sy = ARect.height() / std::max<double>(double(AItem.Height), 1);
  const QRectF dest = Destination(AItem.ImageMode, ARect, size.width(), size.height(),
                                  size.width() * 25400.0 / 96.0 * sx, size.height() * 25400.0 / 96.0 * sy);
  (void)AScale;
  APainter.save();
  APainter.setClipRect(ARect, Qt::IntersectClip);
  // The target rectangle already has the wanted proportions; keeping the ratio here would undo a
  // stretch.
  renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
  renderer.render(&APainter, dest);
  APainter.restore();
}

void DrawImage(QPainter& APainter, const TzrDrawItem& AItem, const QRectF& ARect, double AScale)
{
  if (AItem.ImageData.isEmpty() || !(ARect.width() > 0) || !(ARect.height() > 0)) return;
  const QString format = ZrImageFormat(AItem.ImageData);
  if (format == QLatin1String("svg")) {
    DrawSvg(APainter, AItem, ARect, AScale);
    return;
  }
  const QImage image = DecodeImage(AItem.ImageData, format);
  if (image.isNull()) return;
  // An image pixel counts as 1/96 inch, so on a 96 dpi device the factor is 1.
  const double natural = 25400.0 / 96.0 * AScale;
  const QRectF dest = Destination(AItem.ImageMode, ARect, image.width(), image.height(), image.width() * natural,
                                  image.height() * natural);
  APainter.save();
  APainter.setClipRect(ARect, Qt::IntersectClip);
  APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (AItem.Transparency > 0) APainter.setOpacity(std::clamp(1.0 - AItem.Transparency, 0.0, 1.0));
  APainter.drawImage(dest, image);
  APainter.restore();
}

// A rough cost in work units that grows with the content: 800 characters cost 108, an image of 1
// MiB costs 64 + 256 = 320.
int64_t WorkOf(const TzrDrawItem& AItem)
{
  switch (AItem.Kind) {
  case zdkText: return 8 + AItem.Text.size() / 8;
  case zdkPolygon: return 1 + int64_t(AItem.Points.size()) / 16;
  case zdkImage: return 64 + AItem.ImageData.size() / 4096;
  default: return 1;
  }
}

}  // namespace

bool ZrItemIsSane(const TzrDrawItem& AItem)
{
  if (!SaneLength(AItem.Left) || !SaneLength(AItem.Top) || !SaneLength(AItem.Width) || !SaneLength(AItem.Height) ||
      !SaneLength(AItem.StrokeWidth) || !SaneLength(AItem.CornerRadius))
    return false;
  if (!std::isfinite(AItem.Rotation) || !std::isfinite(AItem.Transparency)) return false;
  // A font size is in points, so it is converted to micrometres before being held against the
  // coordinate limit. Other kinds may carry any value here, as they do not use it.
  if (AItem.Kind == zdkText && !(std::isfinite(AItem.FontSize) && std::abs(AItem.FontSize) * kMicrometresPerPoint <= kZrMaxCoordinate))
    return false;
  for (const TzrLengthPoint& p : AItem.Points)
    if (!SaneLength(p.X) || !SaneLength(p.Y)) return false;
  return true;
}

void ZrDrawItem(QPainter& APainter, const TzrDrawItem& AItem, double AScale)
{
  if (!std::isfinite(AScale) || AScale <= 0 || !ZrItemIsSane(AItem)) return;
  const double s = AScale;
  // Built from corners, so a negative width or height is kept: lines then run left or up, while
  // rectangles and ellipses are normalised.
  const QRectF rect(QPointF(double(AItem.Left) * s, double(AItem.Top) * s),
                    QPointF(double(AItem.Left + AItem.Width) * s, double(AItem.Top + AItem.Height) * s));
  if (AItem.Rotation != 0) {
    APainter.save();
    const QPointF centre = rect.center();
    APainter.translate(centre);
    // Qt turns clockwise on a y-down device, so the minus sign makes positive angles
    // counter-clockwise. The copy drawn below has angle 0, which ends the recursion after one
    // level.
    APainter.rotate(-double(AItem.Rotation));
    APainter.translate(-centre);
    TzrDrawItem copy = AItem;
    copy.Rotation = 0;
    ZrDrawItem(APainter, copy, AScale);
    APainter.restore();
    return;
  }
  switch (AItem.Kind) {
  case zdkRect: {
    const double r = double(AItem.CornerRadius) * s;
    QPainterPath path;
    if (r > 0) path.addRoundedRect(rect.normalized(), r, r);
    else path.addRect(rect.normalized());
    if (Visible(AItem.FillColor)) APainter.fillPath(path, ColorOf(AItem.FillColor));
    if (StrokeVisible(AItem)) APainter.strokePath(path, StrokePen(AItem.StrokeColor, double(AItem.StrokeWidth) * s, AItem.LineStyle));
    break;
  }
  case zdkLine:
    if (StrokeVisible(AItem)) {
      APainter.setPen(StrokePen(AItem.StrokeColor, double(AItem.StrokeWidth) * s, AItem.LineStyle));
      APainter.drawLine(rect.topLeft(), QPointF(double(AItem.Left + AItem.Width) * s, double(AItem.Top + AItem.Height) * s));
    }
    break;
  case zdkEllipse: {
    QPainterPath path;
    path.addEllipse(rect.normalized());
    if (Visible(AItem.FillColor)) APainter.fillPath(path, ColorOf(AItem.FillColor));
    if (StrokeVisible(AItem)) APainter.strokePath(path, StrokePen(AItem.StrokeColor, double(AItem.StrokeWidth) * s, AItem.LineStyle));
    break;
  }
  case zdkPolygon: {
    if (AItem.Points.size() < 2) break;
    QPainterPath path;
    // Points are relative to Left and Top: with Left 1000, X 500 and scale 0.01 the device x is
    // 15.
    const auto at = [&](const TzrLengthPoint& p) {
      return QPointF(double(AItem.Left + p.X) * s, double(AItem.Top + p.Y) * s);
    };
    path.moveTo(at(AItem.Points.front()));
    for (size_t i = 1; i < AItem.Points.size(); ++i) path.lineTo(at(AItem.Points[i]));
    if (AItem.Closed) {
      path.closeSubpath();
      if (Visible(AItem.FillColor)) APainter.fillPath(path, ColorOf(AItem.FillColor));
    }
    if (StrokeVisible(AItem)) {
      // Round joins avoid the spikes that mitred ones make at sharp corners.
      QPen pen = StrokePen(AItem.StrokeColor, double(AItem.StrokeWidth) * s, AItem.LineStyle);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      APainter.strokePath(path, pen);
    }
    break;
  }
  case zdkText:
    // Link and destination annotations have no place on a QPainter device; the text alone.
    DrawText(APainter, AItem, rect, s);
    break;
  case zdkImage:
    DrawImage(APainter, AItem, rect, s);
    break;
  }
}

bool ZrDrawPage(QPainter& APainter, const TzrRenderedPage& APage, double AScale, bool AFillWhite)
{
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.setRenderHint(QPainter::TextAntialiasing, true);
  APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (AFillWhite && std::isfinite(AScale))
    APainter.fillRect(QRectF(0, 0, double(APage.Width) * AScale, double(APage.Height) * AScale), Qt::white);
  int64_t budget = kZrPageWorkBudget;
  for (const TzrDrawItem& item : APage.Items) {
    // Charged before drawing, so the item that would exceed the budget is not painted; what came
    // before stays on the page and the result is false.
    budget -= WorkOf(item);
    if (budget < 0) return false;
    ZrDrawItem(APainter, item, AScale);
  }
  return true;
}

QImage ZrRasterizePage(const TzrRenderedPage& APage, double AScale)
{
  // A page of 210000 by 297000 micrometres at 96 / 25400 becomes 794 by 1123 pixels. The limits
  // are tested on doubles, before a cast to int could overflow.
  const double w = std::max(1.0, std::round(double(APage.Width) * AScale));
  const double h = std::max(1.0, std::round(double(APage.Height) * AScale));
  if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxRasterSide || h > kMaxRasterSide || w * h > double(kMaxRasterPixels))
    throw EzrError(QStringLiteral("Die Seite ist zu groß für ein Rasterbild."));  // fvtr
  QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw EzrError(QStringLiteral("Die Seite ist zu groß für ein Rasterbild."));  // fvtr
  // A new QImage holds undefined pixels; filling it here is why ZrDrawPage is told not to.
  image.fill(Qt::white);
  QPainter painter(&image);
  ZrDrawPage(painter, APage, AScale, false);
  painter.end();
  return image;
}

namespace {

// Sizes go from micrometres to millimetres, at least 1. The size is given in portrait and the
// orientation turns it, so 297 by 210 is passed as 210 by 297 landscape; passing it wide would
// turn it twice. ExactMatch keeps Qt from replacing it with a near standard size.
QPageLayout LayoutOf(const TzrRenderedPage& APage)
{
  const double w = std::max(1.0, double(APage.Width) / 1000.0);
  const double h = std::max(1.0, double(APage.Height) / 1000.0);
  const bool landscape = w > h;
  const QPageSize size(landscape ? QSizeF(h, w) : QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

void ZrWritePdf(const TzrRenderedReport& AReport, const QString& AFileName, int ADpi, const TzrPageProgress& AProgress)
{
  // Written beside the target and moved over it only when complete: a cancelled or failed
  // run leaves the old file as it was.
  FvWriteFileAtomic<EzrError>(AFileName, [&](QIODevice& ADevice) {
    QPdfWriter writer(&ADevice);
    writer.setResolution(ADpi > 0 ? ADpi : 1200);
    writer.setTitle(AReport.Title);
    writer.setCreator(QStringLiteral("Folvane"));
    // Beginning the painter opens the first page, so its layout has to be set before.
    if (AReport.Count() > 0) writer.setPageLayout(LayoutOf(AReport.GetPage(0)));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    const double scale = double(writer.resolution()) / 25400.0;
    for (int i = 0; i < AReport.Count(); ++i) {
      const TzrRenderedPage page = AReport.ResolvedPage(i);
      if (i > 0) {
        // A layout change takes effect with the next new page, hence this order.
        writer.setPageLayout(LayoutOf(page));
        writer.newPage();
      }
      ZrDrawPage(painter, page, scale, false);
      // Asked after each finished page; false ends the painter and throws, so the exception leaves
      // the atomic write before it completes.
      if (AProgress && !AProgress(i + 1, AReport.Count())) {
        painter.end();
        throw EzrCancelled(QStringLiteral("Drucken abgebrochen."));  // fvtr
      }
    }
    return painter.end();
  });
}
