/*
 * Puts a wrapper div with inline CSS around the HTML of a cell or block, so that the fragment can
 * be laid out as a document of its own and still take the text styles around it. The builders for
 * blocks and cells copy their source into one style record and settle box content or box
 * alignment; the wrapper writes that record as CSS and then has the enclosing document's style
 * blocks removed. Beside this stand small routines for a cell's plain text and its image widths.
 */
#include "html/scene/FvHtml.Scene.NestedHtml.h"

#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Signatures.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Both markers are found by plain text search, so the quotes and the value must match what is
// written into the HTML. The wrapper writes the first one through Attribute; if the two spellings
// differed, a fragment would be wrapped again at each pass.
const QString kInheritMarker = QStringLiteral("data-htmlviewer-inherit=\"1\"");
const QString kEmbeddedMarker = QStringLiteral("data-htmlviewer-embedded-styles=\"1\"");

QString Hex2(uint AValue) { return QStringLiteral("%1").arg(AValue & 0xFF, 2, 16, QChar(u'0')).toUpper(); }

// AValue goes in unescaped and must hold no double quote, which would end the attribute early; the
// wrapper turns those of a font family into single quotes.
void Attribute(QString& AOut, QStringView AName, const QString& AValue)
{
  AOut += u' ';
  AOut += AName;
  AOut += QStringLiteral("=\"");
  AOut += AValue;
  AOut += u'"';
}

}  // namespace

QString ColorToCss(TAlphaColor AColor)
{
  // Alpha is the top byte: 0xFF1A2B3C gives #1A2B3C, and 0x80FF0000 has alpha 128 and gives
  // rgba(255,0,0,0.502).
  const uint a = (AColor >> 24) & 0xFF, r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
  if (a == 255) return u'#' + Hex2(r) + Hex2(g) + Hex2(b);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(r).arg(g).arg(b).arg(QString::number(a / 255.0, 'f', 3));
}

QString FormatCssNumber(float AValue)
{
  // NaN and infinity have no CSS number and would spoil the declaration, so they are written as
  // 0.00.
  return QString::number(std::isfinite(AValue) ? double(AValue) : 0.0, 'f', 2);
}

QString TextAlignToCss(THtmlTextAlign AAlign)
{
  switch (AAlign) {
    case mtaCenter: return QStringLiteral("center");
    case mtaRight: return QStringLiteral("right");
    case mtaJustify: return QStringLiteral("justify");
    case mtaLeft: return QStringLiteral("left");
    // Unset: a header cell inside still centres its text.
    default: return QStringLiteral("start");
  }
}

QString WordBreakToCss(THtmlWordBreakKind AKind)
{
  switch (AKind) {
    case mwbBreakAll: return QStringLiteral("break-all");
    case mwbKeepAll: return QStringLiteral("keep-all");
    default: return QStringLiteral("normal");
  }
}

QString OverflowWrapToCss(THtmlOverflowWrapKind AKind)
{
  switch (AKind) {
    case mowBreakWord: return QStringLiteral("break-word");
    case mowAnywhere: return QStringLiteral("anywhere");
    default: return QStringLiteral("normal");
  }
}

QString WhiteSpaceToCss(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrap)
{
  // The order of the tests decides: preserved blanks with no wrapping give pre whether or not line
  // breaks are kept, while kept line breaks win over no wrapping when blanks collapse.
  if (APreserveWhitespace && ANoWrap) return QStringLiteral("pre");
  if (APreserveWhitespace && APreserveLineBreaks) return QStringLiteral("pre-wrap");
  if (APreserveLineBreaks) return QStringLiteral("pre-line");
  if (ANoWrap) return QStringLiteral("nowrap");
  return QStringLiteral("normal");
}

QString WrapNestedHtmlWithInheritedStyles(const QString& AFragment, const THtmlInheritedTextStyle& S)
{
  const QString fragment = HtmlTrimBlanks(AFragment);
  if (fragment.isEmpty()) return QString();
  // S is not used for a fragment that is already wrapped: the styles written the first time stand.
  if (fragment.contains(kInheritMarker, Qt::CaseInsensitive)) return PrepareNestedHtmlWithEmbeddedStyles(fragment);

  // Written inline, these outrank ordinary rules of the document's style blocks that match a div
  // and could give the wrapper margins or a background of its own.
  QString style = QStringLiteral(
      "display:block;margin:0;padding:0;width:100%;height:auto;min-width:0;min-height:0;max-width:100%;"
      "max-height:none;box-sizing:border-box;position:relative;left:0;top:0;vertical-align:top;"
      "background:transparent;overflow:visible;");
  const QString family = HtmlTrimBlanks(S.FontFamily);
  if (!family.isEmpty()) style += QStringLiteral("font-family:") + QString(family).replace(u'"', u'\'') + u';';
  if (S.FontSize > 0) style += QStringLiteral("font-size:") + FormatCssNumber(S.FontSize) + QStringLiteral("px;");
  style += QStringLiteral("color:") + ColorToCss(S.FontColor) + u';';
  // A finite factor wins over a length in pixels. Factor 1.5 is written as 1.50 and gives 16px
  // text lines of 24px and a 32px heading lines of 48px; a LineHeight of 24 is written as 24.00px
  // and holds for both.
  style += QStringLiteral("line-height:") +
           (S.LineHeightMultiplier > 0 && std::isfinite(S.LineHeightMultiplier) ? FormatCssNumber(S.LineHeightMultiplier)
            : S.LineHeight > 0                                                 ? FormatCssNumber(S.LineHeight) + QStringLiteral("px")
                                                                               : QStringLiteral("normal")) +
           u';';
  // Compared with 0 rather than tested for being above it, since negative spacing is valid CSS.
  if (S.LetterSpacing != 0)
    style += QStringLiteral("letter-spacing:") + FormatCssNumber(S.LetterSpacing) + QStringLiteral("px;");
  // Without quirks, tables inherit a text-align; an edge our layout took from an align attribute
  // is written as one, so a table inside starts its text over.
  const bool alignAttribute =
      S.StandardsMode && S.TextAlignFromAttribute && (S.TextAlign == mtaCenter || S.TextAlign == mtaRight);
  // Exactly one of the two forms is written, this declaration or the align attribute below. A left
  // or justified edge goes out as CSS even when it came from an attribute.
  if (!alignAttribute) style += QStringLiteral("text-align:") + TextAlignToCss(S.TextAlign) + u';';
  style += QStringLiteral("white-space:") + WhiteSpaceToCss(S.PreserveWhitespace, S.PreserveLineBreaks, S.NoWrapText) + u';';
  style += QStringLiteral("word-break:") + WordBreakToCss(S.WordBreakKind) + u';';
  style += QStringLiteral("overflow-wrap:") + OverflowWrapToCss(S.OverflowWrapKind) + u';';
  if (S.Bold) style += QStringLiteral("font-weight:bold;");
  if (S.Italic) style += QStringLiteral("font-style:italic;");
  // Both lines must share one declaration, because a second text-decoration would replace the
  // first.
  if (S.Underline || S.StrikeThrough)
    style += QStringLiteral("text-decoration:") +
             (S.Underline && S.StrikeThrough ? QStringLiteral("underline line-through")
              : S.Underline                  ? QStringLiteral("underline")
                                             : QStringLiteral("line-through")) +
             u';';
  switch (S.TextTransform) {
    case mttUppercase: style += QStringLiteral("text-transform:uppercase;"); break;
    case mttLowercase: style += QStringLiteral("text-transform:lowercase;"); break;
    case mttCapitalize: style += QStringLiteral("text-transform:capitalize;"); break;
    default: break;
  }

  // The fragment stands for a box's content, not a page: no body margins, whatever the
  // document's rules give its own body.
  QString html = S.StandardsMode ? QStringLiteral("<!doctype html>") : QString();
  html += S.BoxContent ? QStringLiteral("<body data-htmlviewer-box-content=\"1\" style=\"margin:0;padding:0;border:0\"><div")
                       : QStringLiteral("<body style=\"margin:0;padding:0;border:0\"><div");
  html.reserve(style.size() + fragment.size() + 144);
  Attribute(html, u"data-htmlviewer-inherit", QStringLiteral("1"));
  if (S.BoxAlign != mtaAuto) Attribute(html, u"data-htmlviewer-box-align", TextAlignToCss(S.BoxAlign));
  if (alignAttribute) Attribute(html, u"align", TextAlignToCss(S.TextAlign));
  Attribute(html, u"style", style);
  html += u'>';
  html += fragment;
  html += QStringLiteral("</div>");
  return PrepareNestedHtmlWithEmbeddedStyles(html);
}

QString BuildBlockNestedHtml(const THtmlLayoutBlock& B)
{
  THtmlInheritedTextStyle s;
  s.FontFamily = B.FontFamily;
  s.FontSize = B.FontSize;
  s.FontColor = B.FontColor;
  s.LineHeight = B.LineHeight;
  s.LineHeightMultiplier = B.LineHeightMultiplier;
  s.LetterSpacing = B.LetterSpacing;
  s.TextAlign = B.TextAlign;
  s.TextAlignFromAttribute = B.TextAlignFromAttribute;
  s.Bold = B.Bold;
  s.Italic = B.Italic;
  s.Underline = B.Underline;
  s.NoWrapText = B.NoWrapText;
  s.PreserveWhitespace = B.PreserveWhitespace;
  s.PreserveLineBreaks = B.PreserveLineBreaks;
  s.WordBreakKind = B.WordBreakKind;
  s.OverflowWrapKind = B.OverflowWrapKind;
  s.StrikeThrough = B.StrikeThrough;
  s.TextTransform = B.TextTransform;
  s.StandardsMode = B.StandardsMode;
  // A box without top chrome at the top of a body or cell lets the margin reach the quirk there.
  const bool topChrome = B.PaddingTop > 0.01f || (B.BorderWidth > 0.01f && (B.BorderEdges.IsEmpty() || B.BorderEdges.Has(hbeTop)));
  // An empty edge set is read as including the top. At AtQuirkyTop in a quirks page, a block with
  // PaddingTop 10 gives true, while one with no padding and a bottom border only gives false.
  s.BoxContent = !B.StandardsMode && (topChrome || !B.AtQuirkyTop);
  return WrapNestedHtmlWithInheritedStyles(B.NestedHtml, s);
}

QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& C, const QString& AFragment)
{
  // BoxContent keeps its default of false here, so the quirk for a margin at the top of a cell
  // still applies.
  THtmlInheritedTextStyle s;
  s.FontFamily = C.FontFamily;
  s.FontSize = C.FontSize;
  s.FontColor = C.FontColor;
  s.LineHeight = C.LineHeight;
  s.LineHeightMultiplier = C.LineHeightMultiplier;
  s.LetterSpacing = C.LetterSpacing;
  s.TextAlign = C.Align;
  s.TextAlignFromAttribute = C.AlignFromAttribute;
  s.Bold = C.Bold;
  s.Italic = C.Italic;
  s.Underline = C.Underline;
  s.NoWrapText = C.NoWrapText;
  s.PreserveWhitespace = C.PreserveWhitespace;
  s.PreserveLineBreaks = C.PreserveLineBreaks;
  s.WordBreakKind = C.WordBreakKind;
  s.OverflowWrapKind = C.OverflowWrapKind;
  s.StrikeThrough = C.StrikeThrough;
  s.TextTransform = C.TextTransform;
  s.StandardsMode = C.StandardsMode;
  // The table is aligned as a box while its text starts at the left (quirks: tables do not
  // inherit the edge, and an attribute's edge would centre the text after it too).
  if ((C.Align == mtaCenter || C.Align == mtaRight) && !C.StandardsMode &&
      AFragment.contains(QStringLiteral("<table"), Qt::CaseInsensitive)) {
    // The test above searches the raw text, so a table at any depth counts. A centred cell then
    // gets the box alignment "center" and text-align:left.
    s.BoxAlign = C.Align;
    s.TextAlign = mtaLeft;
  }
  return WrapNestedHtmlWithInheritedStyles(AFragment, s);
}

QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AFragment)
{
  const QString fragment = HtmlTrimBlanks(AFragment);
  // The blocks are dropped only when the thread holds the embedded styles, which the nested layout
  // receives separately; otherwise the copy in the fragment may be the only one.
  if (fragment.isEmpty() || HtmlTrimBlanks(ThreadEmbeddedStyles()).isEmpty() ||
      !fragment.contains(kEmbeddedMarker, Qt::CaseInsensitive))
    return fragment;
  // The lazy match ends at the first closing tag, so content between two style blocks survives.
  return CachedRegExReplace(
      fragment, QStringLiteral("(?is)<style\\b[^>]*data-htmlviewer-embedded-styles=\"1\"[^>]*>.*?</style>"), QString());
}

QString DocumentEmbeddedStyles(const QString& AHtml)
{
  QString Styles = ThreadEmbeddedStyles();
  // A blank thread value counts as none, so white space alone cannot hide the blocks found in
  // AHtml.
  return HtmlTrimBlanks(Styles).isEmpty() ? ExtractEmbeddedStyleBlock(AHtml) : Styles;
}

QString BuildCellPlainText(const THtmlLayoutCell& C)
{
  const QString text = HtmlTrimBlanks(C.Text);
  if (!text.isEmpty()) return text;
  // Blank runs are skipped so that the join leaves no double blanks: "Total", " " and "5" give
  // "Total 5".
  QStringList parts;
  for (const THtmlLayoutRun& run : C.Runs) {
    const QString t = HtmlTrimBlanks(run.Text);
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(u' ');
}

float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float W)
{
  // The percentage wins over the pixel width, and the limits only shrink a width that is known; 0
  // means no hint. With W 300, 50 percent gives 150, and a maximum of 120 px cuts it to 120.
  float w = C.ImageWidthPercent > 0 ? W * C.ImageWidthPercent / 100 : 0;
  if (!(w > 0)) w = C.ImageWidth;
  if (C.ImageMaxWidthPx > 0 && w > 0) w = std::min(w, C.ImageMaxWidthPx);
  if (C.ImageMaxWidthPercent > 0 && w > 0) w = std::min(w, W * C.ImageMaxWidthPercent / 100);
  return w;
}

float ResolveCellImageContentWidth(const THtmlLayoutCell& C, float W)
{
  float w = W;
  if (C.ImageMaxWidthPx > 0) w = std::min(w, C.ImageMaxWidthPx);
  if (C.ImageMaxWidthPercent > 0) w = std::min(w, W * C.ImageMaxWidthPercent / 100);
  // The floor is applied last and wins over the limits and over W itself: at W 30 a presentation
  // table gives 30, any other 40.
  return std::max(C.TableIsPresentation ? 24.0f : 40.0f, w);
}
