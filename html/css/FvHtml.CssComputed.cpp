/*
 * Writes resolved styles out as text in the form that browsers report computed values. Two
 * parallel lists, one of property names and one of values, are joined into a JSON object for each
 * element. For a whole document the HTML is parsed, its stylesheet built and the styles resolved
 * for the full tree, and only then is the tree walked to print one line per element. The small
 * helpers at the top each turn one or several style fields into a single CSS value.
 */
#include "html/css/FvHtml.CssComputed.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssText.h"
#include "html/dom/FvHtml.Dom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <vector>

using namespace FvCss;

namespace {

// Rounds to three decimals, and the 'g' format drops trailing zeros: 33.33333 becomes "33.333px"
// and 16 becomes "16px".
QString Px(float AValue)
{
  const double v = std::round(double(AValue) * 1000.0) / 1000.0;
  return QString::number(v, 'g', 10) + QStringLiteral("px");
}

QString Colour(TAlphaColor AColor)
{
  const uint32_t a = AColor >> 24, r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
  if (a == 255) return QStringLiteral("rgb(%1, %2, %3)").arg(r).arg(g).arg(b);
  // The alpha byte as browsers write it: two decimals where they read back as the same byte
  // (128 is 0.5), else three.
  const double two = std::round(a / 255.0 * 100) / 100;
  // Reading back means multiplying by 255 and rounding. For 127 two decimals give 0.5, which would
  // come back as 128, so three are used and the text is 0.498.
  const double alpha = std::lround(two * 255) == long(a) ? two : std::round(a / 255.0 * 1000) / 1000;
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(r).arg(g).arg(b).arg(QString::number(alpha, 'g', 4));
}

QString Display(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  // A float or an absolutely positioned box is block-level whatever its declared display.
  if (S.FloatKind != mfNone || S.PositionKind == mpAbsolute) {
    if (S.Display == mdInline || S.Display == mdButton || (S.Display == mdImage && !S.ReplacedIsBlock)) return QStringLiteral("block");
    // Returning here skips the inline-block test further down, so a floated inline-block is
    // reported as "block".
    if (S.Display == mdBlock && !S.IsFlexContainer && !S.IsGridContainer) return QStringLiteral("block");
  }
  switch (S.Display) {
  case mdHidden: return QStringLiteral("none");
  case mdInline: return QStringLiteral("inline");
  case mdListItem: return QStringLiteral("list-item");
  case mdTable: return QStringLiteral("table");
  case mdTableRow: return QStringLiteral("table-row");
  case mdTableCell: return QStringLiteral("table-cell");
  case mdButton: return QStringLiteral("inline-block");
  case mdRule: return QStringLiteral("block");
  case mdImage: return S.ReplacedIsBlock ? QStringLiteral("block") : QStringLiteral("inline");
  case mdBlock:
    // Flex and grid containers share the mdBlock kind and differ only in these flags, so the flags
    // must be looked at before plain block is assumed.
    if (S.IsFlexContainer) return S.IsInlineBlock ? QStringLiteral("inline-flex") : QStringLiteral("flex");
    if (S.IsGridContainer) return S.IsInlineBlock ? QStringLiteral("inline-grid") : QStringLiteral("grid");
    return S.IsInlineBlock ? QStringLiteral("inline-block") : QStringLiteral("block");
  }
  (void)ANode;
  // Reached only by a display kind that no case above names; the value is then empty.
  return {};
}

// Folds three flags into one keyword. Spaces and line breaks both kept give "pre" or "pre-wrap"
// depending on wrapping, line breaks alone give "pre-line", and otherwise only the wrapping flag
// decides.
QString WhiteSpace(const THtmlResolvedStyle& S)
{
  if (S.PreserveWhitespace && S.PreserveLineBreaks) return S.NoWrapText ? QStringLiteral("pre") : QStringLiteral("pre-wrap");
  if (S.PreserveLineBreaks) return QStringLiteral("pre-line");
  return S.NoWrapText ? QStringLiteral("nowrap") : QStringLiteral("normal");
}

QString BorderWidth(const THtmlResolvedStyle& S, THtmlBorderEdge AEdge)
{
  // An edge that is not drawn reports zero whatever width is stored for it, as CSS does for a
  // border of style none.
  if (!S.BorderEdges.Has(AEdge)) return QStringLiteral("0px");
  // A side without a positive width of its own falls back to the width shared by all sides.
  const float w = S.BorderSideWidths[AEdge] > 0 ? S.BorderSideWidths[AEdge] : S.BorderWidth;
  return Px(w);
}

}  // namespace

// The order is a contract with HtmlComputedStyleValues, whose entries are paired with these names
// by position. A property added, removed or moved here needs the same change there.
QStringList HtmlComputedStyleProperties()
{
  return {"display", "visibility", "position", "float", "color", "background-color", "font-size", "font-weight", "font-style",
          "text-align", "white-space", "text-decoration-line", "margin-top", "margin-right", "margin-bottom", "margin-left",
          "padding-top", "padding-right", "padding-bottom", "padding-left", "border-top-width", "border-right-width",
          "border-bottom-width", "border-left-width"};
}

QStringList HtmlComputedStyleValues(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  // A percentage waits for the containing block's width, which only the layout knows.
  auto boxSide = [](float APx, float APercent) { return APercent != 0 ? QString::number(APercent) + u'%' : Px(APx); };
  // An edge from an align attribute or center is written as browsers write it, with its prefix.
  const QString prefix = S.TextAlignFromAttribute ? QStringLiteral("-webkit-") : QString();
  // TextAlignEnd is tested first and so wins over whatever TextAlign holds. Only left, center and
  // right take the prefix.
  const QString textAlign = S.TextAlignEnd                ? QStringLiteral("end")
                            : S.TextAlign == mtaLeft      ? prefix + QStringLiteral("left")
                            : S.TextAlign == mtaCenter    ? prefix + QStringLiteral("center")
                            : S.TextAlign == mtaRight     ? prefix + QStringLiteral("right")
                            : S.TextAlign == mtaJustify   ? QStringLiteral("justify")
                                                          : QStringLiteral("start");
  // CSS allows both lines at once and lists them separated by a space, so the combined case has to
  // be tested before the single ones.
  const QString decoration = S.Underline && S.StrikeThrough ? QStringLiteral("underline line-through")
                             : S.Underline                ? QStringLiteral("underline")
                             : S.StrikeThrough            ? QStringLiteral("line-through")
                                                          : QStringLiteral("none");
  // One entry for each name in HtmlComputedStyleProperties, in the same order. PositionFixed is
  // asked before PositionKind, so a fixed box reports "fixed" whatever its kind says, and an auto
  // margin is asked before its length or percentage.
  return {Display(ANode, S),
          S.VisibilityHidden ? QStringLiteral("hidden") : QStringLiteral("visible"),
          S.PositionFixed ? QStringLiteral("fixed") : S.PositionKind == mpAbsolute ? QStringLiteral("absolute") : S.PositionKind == mpRelative ? QStringLiteral("relative") : QStringLiteral("static"),
          S.FloatKind == mfLeft ? QStringLiteral("left") : S.FloatKind == mfRight ? QStringLiteral("right") : QStringLiteral("none"),
          Colour(S.FontColor),
          Colour(S.BackgroundColor),
          Px(S.FontSize),
          S.Bold ? QStringLiteral("700") : QStringLiteral("400"),
          S.Italic ? QStringLiteral("italic") : QStringLiteral("normal"),
          textAlign,
          WhiteSpace(S),
          decoration,
          boxSide(S.MarginTop, S.MarginTopPercent),
          S.MarginRightAuto ? QStringLiteral("auto") : boxSide(S.MarginRight, S.MarginRightPercent),
          boxSide(S.MarginBottom, S.MarginBottomPercent),
          S.MarginLeftAuto ? QStringLiteral("auto") : boxSide(S.MarginLeft, S.MarginLeftPercent),
          boxSide(S.PaddingTop, S.PaddingTopPercent),
          boxSide(S.PaddingRight, S.PaddingRightPercent),
          boxSide(S.PaddingBottom, S.PaddingBottomPercent),
          boxSide(S.PaddingLeft, S.PaddingLeftPercent),
          BorderWidth(S, hbeTop),
          BorderWidth(S, hbeRight),
          BorderWidth(S, hbeBottom),
          BorderWidth(S, hbeLeft)};
}

// ANode must not be null. The tag and id can hold any characters and need JSON escaping, but
// QJsonDocument takes only an array or an object, so each string is wrapped in an array of one and
// the brackets are cut off again: ["p"] becomes "p".
QString HtmlComputedStyleJson(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  // Keys in a fixed order: tag, id, then the properties.
  QString line = QStringLiteral("{\"tag\":") + QString::fromUtf8(QJsonDocument(QJsonArray{Lower(ANode->TagName)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1) +
                 QStringLiteral(",\"id\":") + QString::fromUtf8(QJsonDocument(QJsonArray{ANode->Attr(u"id")}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  const QStringList names = HtmlComputedStyleProperties(), values = HtmlComputedStyleValues(ANode, AStyle);
  // The values consist of fixed words, numbers and units, with no quote or backslash among them,
  // so they go in without escaping.
  for (qsizetype i = 0; i < names.size(); ++i) line += QStringLiteral(",\"") + names[i] + QStringLiteral("\":\"") + values[i] + u'"';
  return line + u'}';
}

// The document owns the nodes, while the walk below uses plain pointers to them, so doc must stay
// alive until the last line is written.
QString HtmlComputedStylesOfDocument(const QString& AHtml, float AWidth)
{
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(AHtml);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(AHtml, AWidth);
  THtmlResolvedStyle base;
  // A negative width is taken as 0 for the base style, from which the resolution of the root
  // starts.
  base.WidthPx = AWidth > 0 ? AWidth : 0;
  THtmlComputedStyleMap map;
  // Has to run before the walk, which only looks styles up in the map.
  map.Build(doc->Root(), base, sheet.get());
  QString out;
  // An explicit stack in place of recursion, so that deeply nested markup cannot exhaust the call
  // stack here.
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement) {
      THtmlResolvedStyle s;
      map.TryGetStyle(n, base, s);
      out += HtmlComputedStyleJson(n, s) + u'\n';
    }
    // Pushed in reverse so that the first child is popped first, which gives the lines in document
    // order with a parent ahead of its children. This happens for nodes of every kind, since a
    // node that is no element, such as the root, may still hold elements.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}
