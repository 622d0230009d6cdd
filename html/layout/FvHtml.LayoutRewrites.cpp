#include "html/layout/FvHtml.LayoutRewrites.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.FormControls.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellContent.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutContainers.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

[[gnu::always_inline]] inline bool IsElementNamed(const THtmlNode* ANode, QStringView ATag)
{
  return ANode && ANode->Kind == hnElement && HtmlSameText(ANode->TagName, ATag);
}
// A literal name sized where it is written, not measured at each call: asked of every element.
template <qsizetype N>
bool IsElementNamed(const THtmlNode* ANode, const char16_t (&ATag)[N])
{
  return IsElementNamed(ANode, QStringView(ATag, N - 1));
}

// Blank once references are decoded (text nodes keep them) and no-break spaces count as spaces.
bool IsNbspBlank(const QString& AText)
{
  if (!AText.contains(u'&')) {
    // As trimming would find it, read in place (a no-break space is white space to it too).
    for (const QChar c : AText)
      if (!c.isSpace()) return false;
    return true;
  }
  QString t = DecodeHtmlTwice(AText);
  t.replace(QChar(0x00A0), u' ');
  return t.trimmed().isEmpty();
}

// The texts of all descendant text nodes joined without separator.
QString RawText(const THtmlNode* ANode)
{
  QString out;
  std::vector<const THtmlNode*> todo{ANode};
  while (!todo.empty()) {
    const THtmlNode* n = todo.back();
    todo.pop_back();
    if (n->Kind == hnText) out += n->Text;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back(it->get());
  }
  return out;
}

// "0.##" (ADecimals 2) or "0.###" (3), "." whatever the locale.
QString Number(float AValue, int ADecimals)
{
  QString s = QString::number(double(AValue), 'f', ADecimals);
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  if (s == u"-0") s = QStringLiteral("0");
  return s;
}
// Rounded to the nearest integer, halves to even.
QString Whole(float AValue) { return QString::number(static_cast<long long>(std::nearbyint(double(AValue)))); }

QString VerticalAlignDeclaration(THtmlVerticalAlign AAlign)
{
  if (AAlign == mvaMiddle) return QStringLiteral("vertical-align:middle;");
  if (AAlign == mvaBottom) return QStringLiteral("vertical-align:bottom;");
  return QStringLiteral("vertical-align:top;");
}

QString VisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  return SerializeVisibleChildrenHtml(ANode, AStyle, ASheet);
}

bool HasDisplayWord(const THtmlNode* ANode)
{
  const QString style = ANode->Attr(u"style").toLower();
  for (const char* w : {"display:inline-block", "display: inline-block", "display:inline-table", "display: inline-table"})
    if (style.contains(QLatin1String(w))) return true;
  return false;
}

bool IsShortInlineTextWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  bool named = false;
  for (const char16_t* t : {u"span", u"font", u"b", u"strong", u"em", u"i"}) named = named || HtmlSameText(ANode->TagName, t);
  if (!named || AStyle.Display != mdInline || AStyle.IsInlineBlock) return false;
  QString text;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnElement) return false;
    if (c->Kind == hnText) text += c->Text;
  }
  text.replace(QChar(0x00A0), u' ');
  if (text.contains(u'&')) text = CachedRegExReplace(text, QStringLiteral("&nbsp;"), QStringLiteral(" "), roIgnoreCase | roNotEmpty);
  text = text.trimmed();
  return text.size() >= 1 && text.size() <= 3;
}

bool IsPlainInlineBlockWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, bool AFlag)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (!HasDisplayWord(ANode) && !(AFlag && AStyle.IsInlineBlock)) return false;
  if (!AStyle.BackgroundImageUrl.isEmpty() || AStyle.BackgroundColor != 0 || AStyle.BorderWidth > 0 || AStyle.BorderRadius > 0 ||
      AStyle.HasShadow)
    return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnText && !c->Text.trimmed().isEmpty()) return false;
  return true;
}

// The open tag of a plain column kept inside its new cell: its classes still bring the rules
// its content inherits from ("font-size:14px" under a "font-size:0" row) and the rules on
// its descendants (".col3 p"), while the cell takes over its box, so the tag is made a bare
// block whatever a rule says.
QString PlainColumnShellHtml(const THtmlNode* ANode)
{
  QString style = ANode->Attr(u"style").trimmed();
  if (!style.isEmpty() && !style.endsWith(u';')) style += u';';
  style += QStringLiteral(
      "display:block !important;width:auto !important;min-width:0 !important;max-width:none !important;"
      "margin:0 !important;padding:0 !important;float:none !important;");
  return NodeOpenTagHtmlWithStyle(ANode, style);
}

// Padding and vertical margin declarations dropped from the first tag only.
QString StripOpenTagSpacing(const QString& AHtml)
{
  const qsizetype end = AHtml.indexOf(u'>');
  if (end < 0) return AHtml;
  const QString head = CachedRegExReplace(
      AHtml.left(end + 1),
      QStringLiteral("(?i)(?<=[\"';\\s])(?:padding(?:-(?:left|right|top|bottom))?|margin-(?:top|bottom))\\s*:[^;\"']*;?"), QString());
  return head + AHtml.mid(end + 1);
}

float EffectivePercent(const THtmlResolvedStyle& AStyle)
{
  float p = AStyle.WidthPercent;
  if (AStyle.MaxWidthPercent > 0 && (p <= 0 || p > AStyle.MaxWidthPercent)) p = AStyle.MaxWidthPercent;
  return p;
}

void InlineBlockLog(bool AOn, const QString& AText)
{
  if (AOn) ComponentLog(QStringLiteral("MAILHTML"), AText);
}

// Is ANode a row (or the body of rows) of a table marked AMarker?
bool IsRowOfRewriteTable(const THtmlNode* ANode, QStringView AMarker)
{
  const THtmlNode* n = ANode;
  for (int up = 0; n && up < 3; ++up, n = n->Parent) {
    if (IsElementNamed(n, u"table")) return n->FindAttribute(AMarker) != nullptr;
    if (!IsElementNamed(n, u"tr") && !IsElementNamed(n, u"tbody") && !IsElementNamed(n, u"thead") && !IsElementNamed(n, u"tfoot"))
      return false;
  }
  return false;
}

bool WalkRewrite(THtmlLayoutHookCall& ACall, const QString& AHtml, QStringView AMarker, const THtmlResolvedStyle& AParentStyle)
{
  return WalkRewriteHtml(ACall.Context, ACall.Node, AHtml, AMarker, AParentStyle, false);
}

}  // namespace

// Parses AHtml and walks its table marked AMarker in AAnchor's place (AEvery: each marked table
// in order, none inside another).
bool WalkRewriteHtml(THtmlLayoutBuildContext& AContext, const THtmlNode* AAnchor, const QString& AHtml, QStringView AMarker,
                     const THtmlResolvedStyle& AParentStyle, bool AEvery)
{
  if (AHtml.trimmed().isEmpty()) return false;
  std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
  std::vector<const THtmlNode*> tables;
  std::vector<const THtmlNode*> todo{tree.get()};
  while (!todo.empty() && (AEvery || tables.empty())) {
    const THtmlNode* n = todo.back();
    todo.pop_back();
    if (IsElementNamed(n, u"table") && n->FindAttribute(AMarker)) {
      tables.push_back(n);
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back(it->get());
  }
  if (tables.empty()) return false;
  // Hung below the element it replaces (not one of its children): the rewrite's node paths
  // lie under the element's path and differ from every other rewrite's.
  tree->Parent = const_cast<THtmlNode*>(AAnchor);
  auto& trees = AContext.RewriteTrees;
  if (!trees) trees = std::make_shared<std::vector<std::unique_ptr<THtmlNode>>>();
  trees->push_back(std::move(tree));
  for (const THtmlNode* table : tables) WalkLayoutNode(AContext, table, AParentStyle, 0);
  return true;
}

QString SerializeVisibleNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return QString();
  QString out;
  AppendVisibleNodeHtml(ANode, AParentStyle, ASheet, out);
  return out;
}

// ---- Line of inline blocks ----

QList<THtmlInlineBlockLine> InlineBlockLineTablesHtml(const QList<THtmlInlineBlockLineItem>& AItems, const THtmlResolvedStyle& AParent,
                                                      THtmlCssStylesheet* ASheet, float AAvailableWidth, float AStrutBelow)
{
  QList<THtmlInlineBlockLine> tables;
  qsizetype firstItem = 0;
  QString open = QStringLiteral("<table ") + QString::fromUtf16(kInlineBlockLineMarker) + QStringLiteral("=\"1\" role=\"presentation\"");
  if (AParent.TextAlign == mtaCenter) open += QStringLiteral(" align=\"center\"");
  else if (AParent.TextAlign == mtaRight) open += QStringLiteral(" align=\"right\"");
  open += QStringLiteral(" style=\"width:auto;border-collapse:collapse;border-spacing:0;");
  const float strut = std::isfinite(AStrutBelow) ? std::clamp(AStrutBelow, 0.0f, 512.0f) : 0.0f;
  if (strut > 0) open += QStringLiteral("padding-bottom:") + Number(strut, 2) + QStringLiteral("px;");
  open += QStringLiteral("\"><tr>");
  QString line;
  float used = 0;
  bool baseline = false;
  auto close = [&] {
    if (line.isEmpty()) return;
    // Only a line whose boxes sit on its baseline keeps the strut's descent below them.
    QString table = open;
    if (!baseline && strut > 0) table.replace(QStringLiteral("padding-bottom:") + Number(strut, 2) + QStringLiteral("px;"), QString());
    tables.append({table + line + QStringLiteral("</tr></table>"), firstItem});
    line.clear();
    used = 0;
    baseline = false;
  };
  for (qsizetype i = 0; i < AItems.size(); ++i) {
    const THtmlInlineBlockLineItem& it = AItems[i];
    const float w = std::isfinite(it.OuterWidth) ? std::max(0.0f, it.OuterWidth) : 0.0f;
    // A box that does not fit what is left of the line starts the next; the space before it
    // stays at the end of the line it leaves, where it takes no room.
    if (!line.isEmpty() && AAvailableWidth > 0 && used + w > AAvailableWidth + 0.01f) close();
    // Alone in its cell the box is a block: the cell shrinks to it.
    const QString box = AppendToFirstTagStyle(SerializeVisibleNodeHtml(it.Node, AParent, ASheet), QStringLiteral("display:block;"));
    if (box.trimmed().isEmpty()) continue;
    if (line.isEmpty()) firstItem = i;
    // A box without lines sits on the baseline with its bottom margin edge; the others are
    // hung from the line's top, as the row rewrite does.
    QString t = it.Lineless && it.VerticalAlign == mvaTop ? QStringLiteral("vertical-align:bottom;") : VerticalAlignDeclaration(it.VerticalAlign);
    baseline = baseline || (it.Lineless && it.VerticalAlign == mvaTop);
    // The cell is as wide as the box's margin box: the box keeps its own width in it.
    t += QStringLiteral("padding:0;width:") + Number(std::min(w, 100000.0f), 2) + QStringLiteral("px;");
    const bool gap = it.GapAfter > 0 && std::isfinite(it.GapAfter) && i + 1 < AItems.size();
    if (gap) t += QStringLiteral("padding-right:") + Number(std::min(it.GapAfter, 512.0f), 2) + QStringLiteral("px;");
    line += QStringLiteral("<td style=\"") + t + QStringLiteral("\">") + box + QStringLiteral("</td>");
    used += w + (gap ? it.GapAfter : 0.0f);
  }
  close();
  return tables;
}

// ---- CSS table ----

namespace {

// Attributes a div ignores but a cell reads: copied onto the new cell they would size or span it
// ("width=99999%" on a div is nothing, on a cell the whole row).
bool IsCellOnlyAttribute(QStringView AName)
{
  for (const char16_t* n : {u"width", u"height", u"nowrap", u"colspan", u"rowspan"})
    if (HtmlSameText(AName, n)) return true;
  return false;
}

}  // namespace

QString BuildCssTableFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode || ANode->Kind != hnElement || AStyle.Display != mdTable || HtmlSameText(ANode->TagName, u"table")) return QString();
  int cells = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!IsNbspBlank(c->Text)) return QString();
    } else if (c->Kind == hnElement) {
      const THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), AStyle, ASheet);
      if (cs.Display == mdHidden) continue;
      if (cs.Display != mdTableCell || ++cells > 32) return QString();
    }
  }
  if (cells < 2) return QString();
  float maxWidth = 0;
  bool centred = false;
  const THtmlResolvedStyle base = DefaultResolvedStyle();
  for (const THtmlNode* p = ANode->Parent; p; p = p->Parent) {
    if (p->Kind != hnElement) continue;
    const THtmlResolvedStyle ps = ResolveNodeStyle(p, base, ASheet);
    if (ps.MaxWidthPx > 0 && (maxWidth <= 0 || ps.MaxWidthPx < maxWidth)) maxWidth = ps.MaxWidthPx;
    centred = centred || (ps.MarginLeftAuto && ps.MarginRightAuto);
    if (HtmlSameText(p->TagName, u"body") || HtmlSameText(p->TagName, u"html")) break;
  }
  QString out;
  out.reserve(1024);
  out += QStringLiteral("<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"width:100%;border-spacing:0;");
  if (maxWidth > 0) out += QStringLiteral("max-width:") + Number(maxWidth, 2) + QStringLiteral("px;");
  if (centred) out += QStringLiteral("margin-left:auto;margin-right:auto;");
  if (AStyle.TableLayoutFixed) out += QStringLiteral("table-layout:fixed;");
  out += AStyle.BorderCollapse ? QStringLiteral("border-collapse:collapse;") : QStringLiteral("border-collapse:separate;");
  out += QStringLiteral("\"><tbody><tr>");
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), AStyle, ASheet);
    if (cs.Display == mdHidden) continue;
    const QString inner = VisibleChildrenHtml(c.get(), cs, ASheet);
    out += QStringLiteral("<td");
    for (const THtmlAttribute& a : c->Attributes)
      if (!HtmlSameText(a.Name, u"style") && !IsCellOnlyAttribute(a.Name))
        out += u' ' + a.Name + QStringLiteral("=\"") + EscapeHtmlAttribute(a.Value) + u'"';
    QString style = c->Attr(u"style");
    if (!style.isEmpty() && !style.endsWith(u';')) style += u';';
    style += QStringLiteral("display:table-cell;");
    if (cs.WidthPercent > 0) style += QStringLiteral("width:") + Number(cs.WidthPercent, 2) + QStringLiteral("%;");
    else if (cs.WidthPx > 0) style += QStringLiteral("width:") + Number(cs.WidthPx, 2) + QStringLiteral("px;");
    style += VerticalAlignDeclaration(cs.VerticalAlign);
    out += QStringLiteral(" style=\"") + EscapeHtmlAttribute(style) + QStringLiteral("\">") + inner + QStringLiteral("</td>");
  }
  out += QStringLiteral("</tr></tbody></table>");
  return out;
}

// ---- Inline-block row ----

QString InlineBlockFallbackHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet, bool ADiagnostics,
                                float AAvailableWidth)
{
  if (!AContainer || AContainer->Kind != hnElement) return QString();
  // The rows of a table this rewrite made are its own: the page's sheet can make their cells
  // inline blocks again (a "table.menu td" rule reaches them), and rewriting them once more
  // would nest the same table until the walk's depth limit.
  // Sized where it is written: asked of every element.
  static constexpr QStringView kMarker = kInlineBlockFallbackMarker;
  if (IsRowOfRewriteTable(AContainer, kMarker)) return QString();
  bool log = false;
  if (ADiagnostics && ComponentLogEnabled()) {
    const QString classId = AContainer->Attr(u"class").toLower() + u' ' + AContainer->Attr(u"id").toLower();
    log = classId.contains(QLatin1String("mj-column-per-")) || classId.contains(QLatin1String("mj-outlook-group-fix"));
  }
  // A row needs two visible items: most containers have fewer element children, whose styles
  // then need not be asked (only the log wants the count).
  if (!log) {
    static constexpr QStringView kStyle = u"style", kScript = u"script";
    int elements = 0;
    for (const auto& c : AContainer->Children)
      if (c->Kind == hnElement && !HtmlSameText(c->TagName, kStyle) && !HtmlSameText(c->TagName, kScript) && ++elements >= 2) break;
    if (elements < 2) return QString();
  }
  float cw = 0;
  if (S.WidthPx > 0) cw = S.WidthPx - S.PaddingLeft - S.PaddingRight;
  else if (S.MaxWidthPx > 0) cw = S.MaxWidthPx - S.PaddingLeft - S.PaddingRight;
  else if (AAvailableWidth > 0) cw = AAvailableWidth - S.PaddingLeft - S.PaddingRight;
  // A row's cells wrap within their table's pixel width, which may exceed the window's.
  if (IsElementNamed(AContainer, u"tr")) {
    const THtmlNode* table = AContainer->Parent;
    if (table && !IsElementNamed(table, u"table")) table = table->Parent;
    if (table && IsElementNamed(table, u"table")) {
      const THtmlResolvedStyle ts = ResolveNodeStyle(table, DefaultResolvedStyle(), ASheet);
      if (ts.WidthPx > 0 && std::isfinite(ts.WidthPx) && ts.WidthPercent <= 0) cw = std::min(ts.WidthPx, 100000.0f);
    }
  }

  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
  };
  std::vector<TItem> items;
  int visible = 0, inlineBlocks = 0, shortTexts = 0;
  bool explicitWidth = false;
  for (const auto& c : AContainer->Children) {
    if (c->Kind == hnText) {
      if (!IsNbspBlank(c->Text)) return QString();
      continue;
    }
    if (c->Kind != hnElement || HtmlSameText(c->TagName, u"style") || HtmlSameText(c->TagName, u"script")) continue;
    THtmlResolvedStyle is = ResolveNodeStyle(c.get(), S, ASheet);
    if (is.Display == mdHidden) continue;
    // Counting stops past the limit: the row is refused anyway.
    if (++visible > 48) break;
    if (is.IsInlineBlock || HasDisplayWord(c.get())) {
      ++inlineBlocks;
      explicitWidth = explicitWidth || is.WidthPercent > 0 || is.WidthPx > 0 || is.MaxWidthPx > 0 || is.MaxWidthPercent > 0;
    } else if (IsShortInlineTextWrapper(c.get(), is)) {
      ++shortTexts;
    } else if (!log) {
      // An item of neither kind refuses the row whatever follows (the count test below); only
      // the log wants the counts.
      return QString();
    }
    items.push_back({c.get(), std::move(is)});
  }
  // The log's texts are only written when it is on.
  const auto tag = [&] { return AContainer->TagName.trimmed().toLower(); };
  const auto cls = [&] { return AContainer->Attr(u"class").toLower().left(120); };
  if (visible < 2 || visible > 48) {
    if (log) InlineBlockLog(log, QStringLiteral("inlineblock fallback skip visible=%1 tag=%2 class=%3").arg(visible).arg(tag(), cls()));
    return QString();
  }
  if (inlineBlocks < 2) {
    if (log)
      InlineBlockLog(log, QStringLiteral("inlineblock fallback skip inline=%1 visible=%2 tag=%3 class=%4").arg(inlineBlocks).arg(visible).arg(tag(), cls()));
    return QString();
  }
  if (inlineBlocks + shortTexts != visible) {
    if (log)
      InlineBlockLog(log, QStringLiteral("inlineblock fallback skip mismatch inline=%1 visible=%2 tag=%3 class=%4")
                              .arg(inlineBlocks)
                              .arg(visible)
                              .arg(tag(), cls()));
    return QString();
  }
  bool allPercent = shortTexts == 0;
  for (const TItem& it : items)
    if (allPercent && (EffectivePercent(it.Style) <= 0 || (it.Style.MaxWidthPx > 0 && it.Style.MaxWidthPercent <= 0))) allPercent = false;

  QString out;
  if (explicitWidth) {
    out += QStringLiteral("<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" style=\"width:100%;");
    if (allPercent) out += QStringLiteral("table-layout:fixed;");
    out += QStringLiteral("border-collapse:collapse;border-spacing:0;\"><tr>");
  } else {
    out += QStringLiteral("<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\"");
    if (S.TextAlign == mtaCenter) out += QStringLiteral(" align=\"center\"");
    else if (S.TextAlign == mtaRight) out += QStringLiteral(" align=\"right\"");
    out += QStringLiteral(" style=\"width:auto;border-collapse:collapse;border-spacing:0;\"><tr>");
  }
  float percentSum = 0, pixelSum = 0, widestRow = 0;
  bool allPixels = true;
  for (const TItem& it : items) {
    const THtmlResolvedStyle& is = it.Style;
    const float p = EffectivePercent(is);
    if (p > 0 && is.MaxWidthPx <= 0 && percentSum > 0 && percentSum + p > 100.5f) {
      out += QStringLiteral("</tr><tr>");
      percentSum = pixelSum = 0;
    }
    float baseWidth = 0;
    if (is.MaxWidthPx > 0 && (is.WidthPercent > 0 || is.WidthPx <= 0 || is.WidthPx > is.MaxWidthPx)) baseWidth = is.MaxWidthPx;
    else if (is.WidthPx > 0 && is.WidthPercent <= 0) baseWidth = is.WidthPx;
    if (baseWidth > 0) {
      float w = baseWidth + std::max(0.f, is.MarginLeft) + std::max(0.f, is.MarginRight);
      if (is.BoxSizingKind != mbxBorderBox)
        w += std::max(0.f, is.PaddingLeft) + std::max(0.f, is.PaddingRight) + std::max(0.f, 2 * is.BorderWidth);
      if (cw > 0 && pixelSum > 0 && pixelSum + w > cw + 0.5f) {
        out += QStringLiteral("</tr><tr>");
        percentSum = pixelSum = 0;
      }
      pixelSum += w;
      widestRow = std::max(widestRow, pixelSum);
    } else {
      allPixels = false;
    }
    // A percent width capped by a pixel maximum below it ("width:100%;max-width:290px") is that
    // pixel width.
    if (p > 0 && !(is.MaxWidthPx > 0 && cw > 0 && p * cw / 100 >= is.MaxWidthPx)) allPixels = false;
    const bool plain = IsPlainInlineBlockWrapper(it.Node, is, allPercent);
    // A cell made an inline block (a row's responsive columns): its outer tag inside the new
    // cell would open a second cell, so only its content goes in.
    const bool cell = IsElementNamed(it.Node, u"td") || IsElementNamed(it.Node, u"th");
    QString h;
    if (cell) {
      h = VisibleChildrenHtml(it.Node, is, ASheet);
    } else if (plain) {
      h = VisibleChildrenHtml(it.Node, is, ASheet);
      if (IsElementNamed(it.Node, u"table"))
        h = QStringLiteral("<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">") + h +
            QStringLiteral("</table>");
      else if (!h.trimmed().isEmpty())
        h = PlainColumnShellHtml(it.Node) + h + NodeCloseTagHtml(it.Node);
    } else {
      h = SerializeVisibleNodeHtml(it.Node, S, ASheet);
    }
    if (h.trimmed().isEmpty()) h = SerializeVisibleNodeHtml(it.Node, S, ASheet);
    if (h.trimmed().isEmpty()) continue;
    QString t = VerticalAlignDeclaration(is.VerticalAlign);
    if (is.WidthPercent > 0 && is.MaxWidthPx > 0) {
      t += QStringLiteral("width:") + Whole(is.MaxWidthPx) + QStringLiteral("px;");
    } else if (p > 0) {
      t += QStringLiteral("width:") + Number(p, 3) + QStringLiteral("%;");
      percentSum += p;
    }
    // The cell takes its content's padding as its own and sizes its border box, so a content-box
    // width gains the padding.
    const bool padded = is.PaddingLeft > 0 || is.PaddingRight > 0 || is.PaddingTop > 0 || is.PaddingBottom > 0 || is.MarginTop > 0 ||
                        is.MarginBottom > 0;
    float pixels = is.WidthPx;
    if (cell && padded && is.BoxSizingKind != mbxBorderBox) pixels += std::max(0.f, is.PaddingLeft) + std::max(0.f, is.PaddingRight);
    if (is.WidthPx > 0 && is.WidthPercent <= 0) t += QStringLiteral("width:") + Whole(pixels) + QStringLiteral("px;");
    if (is.BoxSizingKind == mbxBorderBox) t += QStringLiteral("box-sizing:border-box;");
    if (is.TextAlign == mtaCenter) t += QStringLiteral("text-align:center;");
    if (!explicitWidth && !plain) h = StripOpenTagSpacing(h);
    if (!explicitWidth && RawText(it.Node).trimmed().size() <= 40) t += QStringLiteral("white-space:nowrap;");
    const float padTop = is.PaddingTop + std::max(0.f, is.MarginTop);
    const float padBottom = is.PaddingBottom + std::max(0.f, is.MarginBottom);
    if (is.PaddingLeft > 0) t += QStringLiteral("padding-left:") + Number(is.PaddingLeft, 3) + QStringLiteral("px;");
    if (is.PaddingRight > 0) t += QStringLiteral("padding-right:") + Number(is.PaddingRight, 3) + QStringLiteral("px;");
    if (padTop > 0) t += QStringLiteral("padding-top:") + Number(padTop, 3) + QStringLiteral("px;");
    if (padBottom > 0) t += QStringLiteral("padding-bottom:") + Number(padBottom, 3) + QStringLiteral("px;");
    // The new cell would take the 1 px default on a side left without padding: no box of the
    // row stands round the item there (a plain box's content moves in, any other box with text
    // whole), and a cell's side that its table's cellpadding or a rule set to nothing stays so.
    // An empty box keeps the default: a cell of no padding and no text measures nothing.
    if (cell || plain || !RawText(it.Node).trimmed().isEmpty()) {
      const std::pair<THtmlBorderEdge, const char*> sides[] = {
          {hbeLeft, "padding-left:0;"}, {hbeRight, "padding-right:0;"}, {hbeTop, "padding-top:0;"}, {hbeBottom, "padding-bottom:0;"}};
      const float values[] = {is.PaddingLeft, is.PaddingRight, padTop, padBottom};
      for (int k = 0; k < 4; ++k)
        if (!(values[k] > 0) && !(cell && (is.CellPaddingUnsetSides & (1 << sides[k].first)))) t += QLatin1String(sides[k].second);
    }
    if (padded) t += QStringLiteral("box-sizing:border-box;");
    out += QStringLiteral("<td style=\"") + t + QStringLiteral("\">") + h + QStringLiteral("</td>");
  }
  out += QStringLiteral("</tr></table>");
  // Boxes of pixel widths stand side by side at those widths, the row's spare width left empty
  // (or centred), as a line of inline blocks leaves it; a table as wide as its container would
  // share it out. Boxes that fill the room keep the full width.
  const bool cells = std::all_of(items.begin(), items.end(), [](const TItem& AItem) {
    return IsElementNamed(AItem.Node, u"td") || IsElementNamed(AItem.Node, u"th");
  });
  if (explicitWidth && allPixels && widestRow > 0 && std::isfinite(widestRow) && (cells || cw <= 0 || widestRow < cw - 0.5f)) {
    QString open = QStringLiteral("style=\"width:") + Whole(std::min(widestRow, cw > 0 ? cw : widestRow)) + QStringLiteral("px;");
    if (S.TextAlign == mtaCenter) open.prepend(QStringLiteral("align=\"center\" "));
    else if (S.TextAlign == mtaRight) open.prepend(QStringLiteral("align=\"right\" "));
    const QString wide = QStringLiteral("style=\"width:100%;");
    if (const qsizetype at = out.indexOf(wide); at >= 0) out.replace(at, wide.size(), open);
  }
  if (log)
    InlineBlockLog(log, QStringLiteral("inlineblock fallback build inline=%1 visible=%2 len=%3 tag=%4 class=%5")
                            .arg(inlineBlocks)
                            .arg(visible)
                            .arg(out.size())
                            .arg(tag(), cls()));
  return out;
}

namespace {

bool IsSignificantChild(const THtmlNode* ANode)
{
  if (ANode->Kind == hnText) return !IsNbspBlank(ANode->Text);
  if (ANode->Kind != hnElement) return false;
  for (const char16_t* t : {u"head", u"style", u"script", u"meta", u"link", u"title"})
    if (HtmlSameText(ANode->TagName, t)) return false;
  if (ANode->FindAttribute(u"hidden")) return false;
  return !ANode->Attr(u"style").remove(u' ').toLower().contains(QLatin1String("display:none"));
}

// No ancestor of ANode holds a second significant child.
bool IsSoleContent(const THtmlNode* ANode)
{
  for (const THtmlNode* p = ANode->Parent; p; p = p->Parent) {
    int count = 0;
    for (const auto& c : p->Children)
      if (IsSignificantChild(c.get()) && ++count > 1) return false;
  }
  return true;
}

}  // namespace

bool TryInlineBlockFallbackFragment(const QString& AHtml, float AWidth, const QString& AStyleText, QString& AResult)
{
  AResult.clear();
  if (AHtml.trimmed().isEmpty()) return false;
  const float width = AWidth > 0 ? AWidth : 800;
  const QString source = AStyleText.trimmed().isEmpty() ? AHtml : AStyleText + AHtml;
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(source, width);
  const std::unique_ptr<THtmlNode> root = ParseHtmlTree(AHtml);
  if (!root) return false;
  THtmlResolvedStyle rootStyle = DefaultResolvedStyle();
  rootStyle.WidthPx = width;
  // Depth-first, parents first; each entry carries the style its node resolves against.
  std::vector<std::pair<const THtmlNode*, std::shared_ptr<const THtmlResolvedStyle>>> todo;
  todo.push_back({root.get(), std::make_shared<const THtmlResolvedStyle>(rootStyle)});
  while (!todo.empty()) {
    auto [n, parentStyle] = todo.back();
    todo.pop_back();
    std::shared_ptr<const THtmlResolvedStyle> childStyle = parentStyle;
    if (n->Kind == hnElement) {
      auto own = std::make_shared<const THtmlResolvedStyle>(ResolveNodeStyle(n, *parentStyle, sheet.get()));
      if (own->Display == mdHidden) continue;
      const QString f = InlineBlockFallbackHtml(n, *own, sheet.get(), false, width);
      if (!f.trimmed().isEmpty() && IsSoleContent(n)) {
        AResult = f;
        return true;
      }
      childStyle = std::move(own);
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back({it->get(), childStyle});
  }
  return false;
}

// ---- Aligned tables ----

QString FormatHexColor(TAlphaColor AColor)
{
  return u'#' + QStringLiteral("%1").arg(uint(AColor) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

bool TryParsePercentText(const QString& AText, float& AValue)
{
  const QString t = AText.trimmed();
  if (!t.endsWith(u'%')) return false;
  bool ok = false;
  const double v = QString(t).remove(u'%').trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  AValue = float(std::max(0.0, v));
  return true;
}

bool TryParsePixelText(const QString& AText, float& AValue)
{
  QString t = AText.trimmed().toLower();
  if (t.endsWith(u'%')) return false;
  if (t.endsWith(QLatin1String("px"))) t.chop(2);
  bool ok = false;
  const double v = t.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || v <= 0) return false;
  AValue = float(v);
  return true;
}

bool TablePixelWidth(const THtmlNode* ATable, const THtmlResolvedStyle& AContainerStyle, THtmlCssStylesheet* ASheet, float& AValue)
{
  AValue = 0;
  if (!ATable) return false;
  const THtmlResolvedStyle ts = ResolveNodeStyle(ATable, AContainerStyle, ASheet);
  if (ts.WidthPx > 0) {
    AValue = ts.WidthPx;
    return true;
  }
  if (TryParsePixelText(ATable->Attr(u"width"), AValue)) return true;
  std::vector<std::pair<const THtmlNode*, int>> todo;
  for (auto it = ATable->Children.rbegin(); it != ATable->Children.rend(); ++it) todo.push_back({it->get(), 1});
  while (!todo.empty()) {
    const auto [n, depth] = todo.back();
    todo.pop_back();
    if (depth > 6) continue;
    if (IsElementNamed(n, u"td") || IsElementNamed(n, u"th")) {
      const THtmlResolvedStyle cs = ResolveNodeStyle(n, AContainerStyle, ASheet);
      if (cs.WidthPx > 0) {
        AValue = cs.WidthPx;
        return true;
      }
      if (TryParsePixelText(n->Attr(u"width"), AValue)) return true;
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back({it->get(), depth + 1});
  }
  AValue = 0;
  return false;
}

QString SerializeFullWidthNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AContainerStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return QString();
  if (ANode->Kind != hnElement) return SerializeVisibleNodeHtml(ANode, AContainerStyle, ASheet);
  const THtmlResolvedStyle own = ResolveNodeStyle(ANode, AContainerStyle, ASheet);
  if (own.Display == mdHidden) return QString();
  const THtmlAttribute* oldStyle = ANode->FindAttribute(u"style");
  QString style = CachedRegExReplace(oldStyle ? oldStyle->Value : QString(), QStringLiteral("(?i)(^|;)\\s*width\\s*:[^;]*(?=;|$)"),
                                     QStringLiteral("$1"), roNone)
                      .trimmed();
  if (!style.isEmpty() && !style.endsWith(u';')) style += u';';
  style += QStringLiteral("width:100%;");
  // The changed open tag is written from a copy, so the tree is never touched.
  THtmlNode copy(hnElement);
  copy.TagName = ANode->TagName;
  copy.Attributes = ANode->Attributes;
  auto set = [&copy](QStringView AName, const QString& AValue) {
    if (THtmlAttribute* a = copy.FindAttribute(AName)) a->Value = AValue;
    else copy.Attributes.push_back({AName.toString(), AValue});
  };
  set(u"width", QStringLiteral("100%"));
  set(u"style", style);
  return NodeOpenTagHtml(&copy) + SerializeVisibleChildrenHtml(ANode, own, ASheet) + NodeCloseTagHtml(ANode);
}

QString BuildAlignedTablesRowHtml(const THtmlNode* AContainer, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if (!AContainer) return QString();
  std::vector<const THtmlNode*> tables;
  bool hasAligned = false, fullWidth = false;
  QString otherText;
  for (const auto& c : AContainer->Children) {
    const THtmlNode* n = c.get();
    if (n->Kind == hnText) {
      if (IsNbspBlank(n->Text)) continue;
    } else if (n->Kind != hnElement) {
      continue;
    }
    if (IsElementNamed(n, u"br")) continue;
    if ((IsElementNamed(n, u"p") || IsElementNamed(n, u"div") || IsElementNamed(n, u"span")) && IsNbspBlank(RawText(n))) continue;
    if (!IsElementNamed(n, u"table")) {
      otherText = (otherText + u' ' + RawText(n)).trimmed();
      continue;
    }
    const THtmlResolvedStyle is = ResolveNodeStyle(n, S, ASheet);
    if (is.Display == mdHidden) continue;
    const QString align = n->Attr(u"align").toLower();
    hasAligned = hasAligned || align == u"left" || align == u"right" || align == u"center";
    float pct = 0;
    if (TryParsePercentText(n->Attr(u"width"), pct) ? pct >= 99.5f : is.WidthPercent >= 99.5f) fullWidth = true;
    // More than three already refuses; the rest need not be looked at.
    if (tables.size() > 3) break;
    tables.push_back(n);
  }
  if (tables.size() < 2 || tables.size() > 3 || !hasAligned || fullWidth || !otherText.isEmpty()) return QString();
  const QString background =
      S.BackgroundColor != 0 ? QStringLiteral("background-color:") + FormatHexColor(S.BackgroundColor) + u';' : QString();
  int left = -1, right = -1;
  float leftPercent = 0, rightPercent = 0, leftPixels = 0, rightPixels = 0;
  for (int i = 0; i < int(tables.size()); ++i) {
    const QString align = tables[size_t(i)]->Attr(u"align").toLower();
    float v = 0;
    if (TryParsePercentText(tables[size_t(i)]->Attr(u"width"), v)) {
      if (align == u"right") right = i, rightPercent = v;
      else if (align == u"left") left = i, leftPercent = v;
    }
    if (align == u"right") right = i, TablePixelWidth(tables[size_t(i)], S, ASheet, rightPixels);
    else if (align == u"left") left = i, TablePixelWidth(tables[size_t(i)], S, ASheet, leftPixels);
  }
  const QString head = QStringLiteral("<table width=\"100%\" role=\"presentation\" style=\"width:100%;border-collapse:collapse;") + background +
                       QStringLiteral("\"><tbody><tr>");
  const QString pairHead = QStringLiteral("<table data-htmlviewer-aligned-percent-pair=\"1\" ") + head.mid(7);
  const QString end = QStringLiteral("</tr></tbody></table>");
  const bool pair = tables.size() == 2 && left >= 0 && right >= 0 && left != right;
  if (pair && leftPercent > 0 && rightPercent > 0 && leftPercent + rightPercent < 99.5f) {
    const QString l = Number(leftPercent, 3), g = Number(std::max(0.f, 100 - leftPercent - rightPercent), 3), r = Number(rightPercent, 3);
    auto cell = [](const QString& W, const QString& AHtml) {
      return QStringLiteral("<td valign=\"top\" width=\"") + W + QStringLiteral("%\" style=\"width:") + W + QStringLiteral("%;\">") + AHtml +
             QStringLiteral("</td>");
    };
    return pairHead + cell(l, SerializeFullWidthNodeHtml(tables[size_t(left)], S, ASheet)) + cell(g, QString()) +
           cell(r, SerializeFullWidthNodeHtml(tables[size_t(right)], S, ASheet)) + end;
  }
  if (pair && leftPixels > 0 && rightPixels > 0) {
    auto cell = [](const QString& W, const QString& AHtml) {
      return QStringLiteral("<td valign=\"top\" width=\"") + W + QStringLiteral("\" style=\"width:") + W + QStringLiteral("px;\">") + AHtml +
             QStringLiteral("</td>");
    };
    return pairHead + cell(Whole(leftPixels), SerializeFullWidthNodeHtml(tables[size_t(left)], S, ASheet)) +
           QStringLiteral("<td valign=\"top\"></td>") + cell(Whole(rightPixels), SerializeFullWidthNodeHtml(tables[size_t(right)], S, ASheet)) +
           end;
  }
  QString out = head;
  for (const THtmlNode* t : tables) {
    const THtmlResolvedStyle is = ResolveNodeStyle(t, S, ASheet);
    QString w = t->Attr(u"width");
    if (w.isEmpty()) {
      if (is.WidthPercent > 0) w = Number(is.WidthPercent, 3) + u'%';
      else if (is.WidthPx > 0) w = Whole(is.WidthPx);
      else w = Whole(100.f / float(tables.size())) + u'%';
    }
    out += QStringLiteral("<td valign=\"top\" width=\"") + EscapeHtmlAttribute(w) + QStringLiteral("\" style=\"width:") + EscapeHtmlAttribute(w) +
           QStringLiteral(";\">") + SerializeFullWidthNodeHtml(t, S, ASheet) + QStringLiteral("</td>");
  }
  return out + end;
}

// ---- Flex row or column ----

namespace {

QString HexColor(TAlphaColor AColor) { return FormatHexColor(AColor).mid(1); }

float MeasureText(const QString& AText, const THtmlResolvedStyle& S)
{
  if (const IHtmlTextMeasurer* m = HtmlTextMeasurer()) return m->MeasureTextWidth(AText, S.FontSize, S.Bold, S.Italic, S.FontFamily, S.LetterSpacing);
  return float(AText.size()) * std::max(1.0f, S.FontSize) * 0.55f;
}

bool IsEllipsisItem(const THtmlResolvedStyle& S) { return S.FlexShrink > 0 && S.OverflowHidden && S.NoWrapText; }

// An item that grows into the row's free space. Its own width does not hold it back: under
// `flex:1` the width is not its base at all, and with an auto base a lone grower still ends up
// with all of the free space, so a cell sharing the row by factors is what a browser draws.
bool GrowsInFlexRow(const THtmlResolvedStyle& S) { return S.FlexGrow > 0 && S.Display != mdHidden; }

// The border-box width an item's own basis gives it in a row of AContainer (AViewportWidth
// wide, 0: unknown): the basis sizes its content box, or its border box, which still holds
// its padding and border. -1 for an item whose basis is auto or content, or a percentage of a
// width not known.
float FlexBasisCellWidth(const THtmlResolvedStyle& S, const THtmlResolvedStyle& AContainer, float AViewportWidth)
{
  if (!S.FlexBasisSet || S.FlexBasisIntrinsicSize.Kind != misNone) return -1;
  float basis = std::isfinite(S.FlexBasisPx) ? std::max(0.f, S.FlexBasisPx) : 0.f;
  if (S.FlexBasisPercent > 0) {
    if (!(AViewportWidth > 0)) return -1;
    const float inner = AViewportWidth - AContainer.PaddingLeft - AContainer.PaddingRight - BorderSideWidth(AContainer, hbeLeft) -
                        BorderSideWidth(AContainer, hbeRight);
    basis = std::max(0.f, inner) * std::min(S.FlexBasisPercent, 100.f) / 100.f;
  }
  const float chrome = std::max(0.f, S.PaddingLeft) + std::max(0.f, S.PaddingRight) + BorderSideWidth(S, hbeLeft) + BorderSideWidth(S, hbeRight);
  const float w = S.BoxSizingKind == mbxBorderBox ? std::max(basis, chrome) : basis + chrome;
  return std::isfinite(w) ? std::min(w, 100000.f) : -1;
}

// A form control paints its own box: its cell must not paint the same box again.
bool IsFormControlItem(const THtmlNode* AItem)
{
  for (QStringView tag : {u"input", u"select", u"textarea", u"button"})
    if (IsElementNamed(AItem, tag)) return true;
  return false;
}

// An item that takes no room in a row: no size, box, paint, text or anything replaced of its own.
bool IsEmptyFlexItem(const THtmlNode* AItem, const THtmlResolvedStyle& S)
{
  if (S.Display == mdHidden) return true;
  if (S.WidthPx > 0 || S.WidthPercent > 0 || S.HeightPx > 0 || S.BackgroundColor != 0 || !S.BackgroundImageUrl.isEmpty() || S.BorderWidth > 0 ||
      S.PaddingLeft > 0 || S.PaddingRight > 0 || S.MarginLeft > 0 || S.MarginRight > 0)
    return false;
  static constexpr QStringView kReplaced[] = {u"img", u"svg", u"picture", u"video", u"iframe", u"input", u"select", u"textarea", u"button"};
  for (QStringView tag : kReplaced)
    if (IsElementNamed(AItem, tag)) return false;
  const auto counts = CountDescendantTagsEach(AItem, {{kReplaced[0], 1}, {kReplaced[1], 1}, {kReplaced[2], 1}, {kReplaced[3], 1}, {kReplaced[4], 1},
                                                      {kReplaced[5], 1}, {kReplaced[6], 1}, {kReplaced[7], 1}, {kReplaced[8], 1}});
  for (int c : counts)
    if (c > 0) return false;
  return NodePlainText(AItem).trimmed().isEmpty();
}

// A row with one item of content beside hidden or empty ones (a page's main column next to its
// hidden sidebar, a logo link) has nothing to arrange when that item starts the row or spans it:
// a table of one cell fills the row as the item's own block would, and only changes how its
// content flows.
template <class TItems>
bool HasNothingToArrange(const TItems& AItems, const THtmlResolvedStyle& AContainer, THtmlCssStylesheet* ASheet, float AViewportWidth)
{
  const THtmlNode* only = nullptr;
  const THtmlResolvedStyle* onlyStyle = nullptr;
  for (const auto& it : AItems) {
    if (IsEmptyFlexItem(it.Node, it.Style)) continue;
    if (only) return false;
    only = it.Node;
    onlyStyle = &it.Style;
  }
  if (!only) return false;
  if (AContainer.FlexJustify == mfjStart || AContainer.FlexJustify == mfjSpaceBetween || onlyStyle->WidthPercent >= 100) return true;
  if (AViewportWidth <= 0) return false;
  const float available =
      std::max(1.f, AViewportWidth - AContainer.PaddingLeft - AContainer.PaddingRight - 2 * AContainer.BorderWidth);
  return MeasureFlexItemWidth(only, *onlyStyle, ASheet) + 0.5f >= available;
}

const QString kMovedBoxReset = QStringLiteral("height:auto;background:none;border:0;border-radius:0;");
const QString kFillerCell = QStringLiteral("<td style=\"width:100%;padding:0;font-size:0;line-height:0;\">&nbsp;</td>");
const QString kEndFiller = QStringLiteral("<td style=\"padding:0;font-size:0;line-height:0;\">&nbsp;</td>");

// The item's own box (height, background, border, corners), as declarations.
QString FlexItemBoxStyle(const THtmlResolvedStyle& S)
{
  QString t;
  if (S.HeightPx > 0) t += QStringLiteral("height:") + Whole(S.HeightPx) + QStringLiteral("px;");
  if (S.BackgroundColor != 0) t += QStringLiteral("background-color:#") + HexColor(S.BackgroundColor) + u';';
  if (S.BorderWidth > 0 && (S.BorderColor >> 24) != 0)
    t += QStringLiteral("border:") + Number(S.BorderWidth, 3) + QStringLiteral("px solid #") + HexColor(S.BorderColor) + u';';
  if (S.BorderRadius > 0) t += QStringLiteral("border-radius:") + Whole(S.BorderRadius) + QStringLiteral("px;");
  return t;
}

// ABoxInside: the item's box goes on a wrapper inside the cell (FlexItemBoxStyle), so that a
// cell stretched to the row does not stretch it. Otherwise the cell draws the item's box, and
// AItemHtml, when given, no longer does: its padding moves to the cell with it, so that the
// box is drawn once and text laid out in the cell keeps its distance from the border.
QString FlexItemCellStyle(const THtmlResolvedStyle& AContainer, const THtmlResolvedStyle& S, bool ARow, bool ABoxInside = false,
                          QString* AItemHtml = nullptr)
{
  const QString box = ABoxInside ? QString() : FlexItemBoxStyle(S);
  const bool moves = !box.isEmpty() && AItemHtml && !AItemHtml->trimmed().isEmpty();
  // A flex item sits on the container's content edge: no cell padding of a table's own.
  QString t = QStringLiteral("padding:0;");
  if (moves) {
    const auto px = [](float AValue) { return Number(std::max(0.f, AValue), 2) + QStringLiteral("px"); };
    if (S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0 || S.PaddingLeft > 0)
      t = QStringLiteral("padding:") + px(S.PaddingTop) + u' ' + px(S.PaddingRight) + u' ' + px(S.PaddingBottom) + u' ' +
          px(S.PaddingLeft) + u';';
    *AItemHtml = AppendToFirstTagStyle(*AItemHtml, kMovedBoxReset + QStringLiteral("padding:0;"));
  }
  if (ARow) {
    t += QStringLiteral("vertical-align:") +
        QLatin1String(AContainer.FlexAlignItems == mfaCenter ? "middle" : AContainer.FlexAlignItems == mfaEnd ? "bottom" : "top") + u';';
  } else {
    t += QStringLiteral("text-align:") +
        QLatin1String(AContainer.FlexAlignItems == mfaCenter ? "center" : AContainer.FlexAlignItems == mfaEnd ? "right" : "left") +
        QStringLiteral(";vertical-align:top;");
  }
  // A cell's width is its content's: with the padding and border on the cell, what is left.
  if (S.WidthPx > 0 && moves)
    t += QStringLiteral("width:") +
         Whole(std::max(0.f, FlexItemBorderBoxWidth(S) - std::max(0.f, S.PaddingLeft) - std::max(0.f, S.PaddingRight) -
                               2 * std::max(0.f, S.BorderWidth))) +
         QStringLiteral("px;");
  else if (S.WidthPx > 0) t += QStringLiteral("width:") + Whole(FlexItemBorderBoxWidth(S)) + QStringLiteral("px;");
  else if (S.WidthPercent > 0) t += QStringLiteral("width:") + Number(S.WidthPercent, 2) + QStringLiteral("%;");
  if (S.TextAlign == mtaCenter) t += QStringLiteral("text-align:center;");
  else if (S.TextAlign == mtaRight) t += QStringLiteral("text-align:right;");
  t += box;
  if (S.OverflowHidden) t += QStringLiteral("overflow:hidden;");
  if (S.NoWrapText) t += QStringLiteral("white-space:nowrap;overflow:hidden;text-overflow:ellipsis;");
  return t;
}

}  // namespace

float FlexItemBorderBoxWidth(const THtmlResolvedStyle& S)
{
  return S.BoxSizingKind == mbxBorderBox ? S.WidthPx : S.WidthPx + S.PaddingLeft + S.PaddingRight + 2 * S.BorderWidth;
}

float FlexItemOuterWidth(const THtmlResolvedStyle& S)
{
  float w = S.WidthPx + S.MarginLeft + S.MarginRight;
  if (S.BoxSizingKind != mbxBorderBox) w += S.PaddingLeft + S.PaddingRight + 2 * S.BorderWidth;
  return w;
}

float MeasureFlexItemWidth(const THtmlNode* AItem, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if (!AItem) return 0;
  if (S.WidthPx > 0) return FlexItemOuterWidth(S);
  if (IsElementNamed(AItem, u"img") || IsElementNamed(AItem, u"svg")) {
    float w = ParseLengthPx(AItem->Attr(u"width"), 0);
    if (w <= 0) w = S.MaxWidthPx;
    return std::max(0.f, w) + S.MarginLeft + S.MarginRight;
  }
  // A control is as wide as the box its run draws, its label or value measured.
  if (const THtmlViewerFormControlKind k = FormControlKindOf(AItem); k != hfckNone && k != hfckHidden)
    return FormControlBoxWidth(AItem, S) + S.MarginLeft + S.MarginRight;
  // Depth-first with an explicit stack: each element's width is known once its children are.
  struct TFrame {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    size_t Next = 0;
    float Sum = 0;
    float Own = 0;
  };
  auto own = [](const THtmlNode* N, const THtmlResolvedStyle& St) {
    const QString t = CachedRegExReplace(NodePlainText(N), QStringLiteral("\\s+"), QStringLiteral(" ")).trimmed();
    return t.isEmpty() ? 0.f : MeasureText(t, St);
  };
  std::vector<TFrame> stack;
  stack.push_back({AItem, S, 0, 0, own(AItem, S)});
  float result = 0;
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next < f.Node->Children.size()) {
      const THtmlNode* c = f.Node->Children[f.Next++].get();
      if (c->Kind != hnElement) continue;
      THtmlResolvedStyle cs = ResolveNodeStyle(c, f.Style, ASheet);
      if (cs.Display == mdHidden) continue;
      float cw = -1;
      if (cs.WidthPx > 0) cw = FlexItemOuterWidth(cs);
      else if (IsElementNamed(c, u"img")) {
        float w = ParseLengthPx(c->Attr(u"width"), 0);
        if (w <= 0) w = cs.MaxWidthPx;
        cw = std::max(0.f, w) + cs.MarginLeft + cs.MarginRight;
      }
      if (cw >= 0) {
        if (f.Style.IsFlexContainer && f.Style.FlexDirection == mfdRow) f.Sum += (f.Sum > 0 ? std::max(0.f, f.Style.FlexGap) : 0.f) + cw;
        else f.Sum = std::max(f.Sum, cw);
        continue;
      }
      const float o = own(c, cs);
      stack.push_back({c, std::move(cs), 0, 0, o});
      continue;
    }
    const float w = std::max(f.Own, f.Sum) + f.Style.PaddingLeft + f.Style.PaddingRight + f.Style.MarginLeft + f.Style.MarginRight;
    stack.pop_back();
    if (stack.empty()) {
      result = w;
      break;
    }
    TFrame& p = stack.back();
    if (p.Style.IsFlexContainer && p.Style.FlexDirection == mfdRow) p.Sum += (p.Sum > 0 ? std::max(0.f, p.Style.FlexGap) : 0.f) + w;
    else p.Sum = std::max(p.Sum, w);
  }
  return result;
}

namespace {

// An item of a set width whose content is wider wraps inside that width, as in the browser:
// no-wrap on its cell would run its text past its box.
bool OverflowsOwnWidth(const THtmlNode* AItem, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if (!AItem || S.WidthPx <= 0) return false;
  THtmlResolvedStyle Content = S;
  Content.WidthPx = 0;
  return MeasureFlexItemWidth(AItem, Content, ASheet) > FlexItemOuterWidth(S) + 0.5f;
}

}  // namespace

QString SpacerCellHtml(float AWidth)
{
  if (AWidth <= 0) return QString();
  // Its min-width keeps a cell that shows nothing from giving its width to a percentage one.
  const QString w = QString::number(std::max(1LL, static_cast<long long>(std::nearbyint(double(AWidth))))) + QStringLiteral("px;");
  return QStringLiteral("<td style=\"width:") + w + QStringLiteral("min-width:") + w + QStringLiteral("padding:0;font-size:0;line-height:0;\">&nbsp;</td>");
}

QString AppendToFirstTagStyle(const QString& AHtml, const QString& ADeclarations)
{
  if (AHtml.trimmed().isEmpty() || ADeclarations.trimmed().isEmpty()) return AHtml;
  const qsizetype end = AHtml.indexOf(u'>');
  if (end < 0) return AHtml;
  const QString head = AHtml.left(end + 1);
  const qsizetype at = head.toLower().indexOf(QLatin1String(" style=\""));
  if (at < 0) return AHtml.left(end) + QStringLiteral(" style=\"") + ADeclarations + u'"' + AHtml.mid(end);
  const qsizetype quote = head.indexOf(u'"', at + 8);
  if (quote < 0) return AHtml;
  const QString value = head.mid(at + 8, quote - at - 8);
  const QString join = !value.isEmpty() && !value.endsWith(u';') ? QStringLiteral(";") : QString();
  return AHtml.left(quote) + join + ADeclarations + AHtml.mid(quote);
}

QString SetTableAlignAttribute(const THtmlNode* AItem, const QString& AHtml, const QString& AAlign)
{
  if (!IsElementNamed(AItem, u"table") || AHtml.trimmed().isEmpty()) return AHtml;
  const qsizetype end = AHtml.indexOf(u'>');
  if (end < 0) return AHtml;
  QString head = AHtml.left(end + 1);
  const QString pattern = QStringLiteral("(?i)\\salign\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)");
  const QString attr = QStringLiteral(" align=\"") + AAlign + u'"';
  if (CachedRegExIsMatch(head, pattern)) head = CachedRegExReplace(head, pattern, attr);
  else head.insert(head.size() - 1, attr);
  return head + AHtml.mid(end + 1);
}

QString AddImageSizeStyle(const QString& AHtml, const THtmlNode* AItem, const THtmlResolvedStyle& S)
{
  if (!IsElementNamed(AItem, u"img")) return AHtml;
  QString d = QStringLiteral("vertical-align:middle;");
  if (S.WidthPx > 0) d += QStringLiteral("width:") + Whole(S.WidthPx) + QStringLiteral("px;");
  else if (S.WidthPercent > 0) d += QStringLiteral("width:") + Number(S.WidthPercent, 2) + QStringLiteral("%;");
  if (S.HeightPx > 0) d += QStringLiteral("height:") + Whole(S.HeightPx) + QStringLiteral("px;");
  if (S.MaxWidthPx > 0) d += QStringLiteral("max-width:") + Whole(S.MaxWidthPx) + QStringLiteral("px;");
  else if (S.MaxWidthPercent > 0) d += QStringLiteral("max-width:") + Number(S.MaxWidthPercent, 2) + QStringLiteral("%;");
  return AppendToFirstTagStyle(AHtml, d);
}

QString WrapCenteredImageTable(const QString& AHtml, const THtmlNode* AItem, const THtmlResolvedStyle& S)
{
  if (!IsElementNamed(AItem, u"img") || S.WidthPx <= 0 || AHtml.trimmed().isEmpty()) return AHtml;
  const QString w = QString::number(std::max(1LL, static_cast<long long>(std::nearbyint(double(S.WidthPx)))));
  return QStringLiteral("<table role=\"presentation\" align=\"center\" width=\"") + w + QStringLiteral("\" style=\"width:") + w +
         QStringLiteral("px;margin-left:auto;margin-right:auto;border-collapse:collapse;border-spacing:0;\"><tr><td align=\"center\" "
                        "style=\"padding:0;text-align:center;\">") +
         AHtml + QStringLiteral("</td></tr></table>");
}

namespace {

// How deep flex items that are flex containers themselves are written as tables of their own.
constexpr int kMaxNestedFlexTables = 4;

// With ALine, the table of those items only: one line of a row that wraps.
QString FlexFallbackTableAt(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet, float AViewportWidth,
                            int ADepth, const std::vector<const THtmlNode*>* ALine = nullptr);

// An item that is a flex row or column itself keeps its element (a form still submits) with its
// own table inside: written as plain HTML its items would stack as blocks and lose their stretch,
// since the item's box may go on a wrapper that hides it from the cell's own flex pass.
QString FlexItemHtml(const THtmlNode* AItem, const THtmlResolvedStyle& S, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet,
                     float AViewportWidth, int ADepth, bool& AOwnTable)
{
  AOwnTable = false;
  // The table is laid out as a document of its own: rules through the row's ancestors ("nav a")
  // no longer reach the items, so what they give goes inline.
  QString html;
  AppendDetachedNodeHtml(AItem, CS, ASheet, html);
  if (!S.IsFlexContainer || ADepth >= kMaxNestedFlexTables || S.Display == mdHidden) return html;
  const float inner = std::max(0.0f, AViewportWidth - S.PaddingLeft - S.PaddingRight - 2 * S.BorderWidth);
  const QString table = FlexFallbackTableAt(AItem, S, ASheet, inner, ADepth + 1);
  const QString close = NodeCloseTagHtml(AItem);
  const qsizetype open = html.indexOf(u'>');
  if (table.isEmpty() || open < 0 || !html.endsWith(close)) return html;
  // The item's own box stays with the outer table's cell: the element is a bare block in it. Its
  // padding stays inside that box, written out since a rule through the row's ancestors does not
  // reach the nested HTML (the python docs' search icon sits 2 px in from the border).
  AOwnTable = true;
  auto px = [](float AValue) { return Number(std::max(0.f, AValue), 2) + QStringLiteral("px"); };
  const QString padding = QStringLiteral("padding:") + px(S.PaddingTop) + u' ' + px(S.PaddingRight) + u' ' + px(S.PaddingBottom) + u' ' +
                          px(S.PaddingLeft) + u';';
  return AppendToFirstTagStyle(html.left(open + 1), QStringLiteral("display:block;margin:0;width:auto;") + padding + kMovedBoxReset) +
         table + close;
}

}  // namespace

QString BuildFlexFallbackTable(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet, float AViewportWidth)
{
  return FlexFallbackTableAt(AContainer, CS, ASheet, AViewportWidth, 0);
}

namespace {

// The lines of a wrapping row, filled as a flex row fills them (each item at its measured width,
// gaps between), stacked in one table with the gap between them. Empty when a line has no table
// (an item alone wider than the room).
template <class TItems>
QString WrappedFlexLines(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet, float AViewportWidth, int ADepth,
                         const TItems& AItems, float ARoom, long long AGap)
{
  std::vector<std::vector<const THtmlNode*>> lines;
  float used = 0;
  for (const auto& it : AItems) {
    const float w = MeasureFlexItemWidth(it.Node, it.Style, ASheet);
    if (lines.empty() || (!lines.back().empty() && used + float(AGap) + w > ARoom + 0.5f)) {
      lines.emplace_back();
      used = w;
    } else {
      used += float(AGap) + w;
    }
    lines.back().push_back(it.Node);
  }
  QString out = QStringLiteral("<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">");
  for (size_t k = 0; k < lines.size(); ++k) {
    const QString line = FlexFallbackTableAt(AContainer, CS, ASheet, AViewportWidth, ADepth, &lines[k]);
    if (line.isEmpty()) return QString();
    if (k > 0 && AGap > 0)
      out += QStringLiteral("<tr><td style=\"height:") + QString::number(AGap) + QStringLiteral("px;padding:0;font-size:0;line-height:0;\">&nbsp;</td></tr>");
    out += QStringLiteral("<tr><td style=\"padding:0;\">") + line + QStringLiteral("</td></tr>");
  }
  return out + QStringLiteral("</table>");
}

QString FlexFallbackTableAt(const THtmlNode* AContainer, const THtmlResolvedStyle& CS, THtmlCssStylesheet* ASheet, float AViewportWidth,
                            int ADepth, const std::vector<const THtmlNode*>* ALine)
{
  if (!AContainer || !CS.IsFlexContainer) return QString();
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    QString Html;
    bool OwnTable = false;
  };
  std::vector<TItem> items;
  for (const auto& c : AContainer->Children) {
    if (c->Kind != hnElement || HtmlSameText(c->TagName, u"style") || HtmlSameText(c->TagName, u"script")) continue;
    // A seventh item refuses the row; the rest is not looked at.
    if (items.size() == 6) return QString();
    if (ALine && std::find(ALine->begin(), ALine->end(), c.get()) == ALine->end()) continue;
    items.push_back({c.get(), ResolveNodeStyle(c.get(), CS, ASheet), QString(), false});
  }
  if (items.empty()) return QString();
  const bool row = CS.FlexDirection == mfdRow;
  const long long gap = std::max(0LL, static_cast<long long>(std::nearbyint(double(CS.FlexGap))));
  // Whether the row has anything to arrange is the whole row's question, not one line's.
  if (row && !ALine && HasNothingToArrange(items, CS, ASheet, AViewportWidth)) return QString();
  bool keepOnLine = false, allSized = false, ellipsis = false;
  if (row && AViewportWidth > 0) {
    float total = 0;
    bool anyEllipsis = false;
    for (const TItem& it : items) {
      total += MeasureFlexItemWidth(it.Node, it.Style, ASheet);
      anyEllipsis = anyEllipsis || IsEllipsisItem(it.Style);
    }
    total += float(std::max<qsizetype>(qsizetype(items.size()) - 1, 0)) * float(gap);
    const float chrome = CS.PaddingLeft + CS.PaddingRight + 2 * CS.BorderWidth;
    if (CS.FlexWrap != mfwNoWrap) {
      // A row that wraps and fits is a row that does not wrap; one that does not fit breaks
      // where its items fill the room, each line a row table of its own (a table would squeeze
      // them side by side instead).
      const float width = CS.WidthPx > 0 ? std::min(AViewportWidth, CS.WidthPx) : AViewportWidth;
      const float room = std::max(1.f, width - chrome);
      if (room + 0.5f < total) return ALine ? QString() : WrappedFlexLines(AContainer, CS, ASheet, AViewportWidth, ADepth, items, room, gap);
      ellipsis = anyEllipsis;
      keepOnLine = true;
      allSized = std::all_of(items.begin(), items.end(), [](const TItem& AItem) { return AItem.Style.WidthPx > 0; });
    } else {
      ellipsis = anyEllipsis;
      keepOnLine = std::max(1.f, AViewportWidth - chrome) + 0.5f >= total || ellipsis;
      allSized = keepOnLine;
      for (const TItem& it : items)
        if (it.Style.WidthPx <= 0) allSized = false;
    }
  }
  QString leading, between, trailing;
  switch (CS.FlexJustify) {
    case mfjCenter: leading = trailing = kFillerCell; break;
    case mfjEnd: leading = kFillerCell; break;
    case mfjSpaceBetween: between = kFillerCell; break;
    case mfjSpaceAround:
    case mfjSpaceEvenly: leading = between = trailing = kFillerCell; break;
    default: break;
  }
  // Items that grow take the row's free space before justify-content sees any: their cells share
  // the width by their factors, and no filler competes with them.
  float grow = 0;
  if (row && items.size() > 1)
    for (const TItem& it : items)
      if (GrowsInFlexRow(it.Style)) grow += it.Style.FlexGrow;
  if (grow > 0) leading = between = trailing = QString();
  if (grow <= 0 && allSized && items.size() > 1 && leading.isEmpty() && between.isEmpty() && trailing.isEmpty()) trailing = kEndFiller;
  // Items packed at the start of a row they fit on keep their own widths: the free space stays
  // after the last one. Their cells do not wrap, so a filler can take all of it.
  if (row && grow <= 0 && keepOnLine && !ellipsis && items.size() > 1 && leading.isEmpty() && between.isEmpty() && trailing.isEmpty())
    trailing = kFillerCell;
  for (TItem& it : items) {
    it.Html = AddImageSizeStyle(FlexItemHtml(it.Node, it.Style, CS, ASheet, AViewportWidth, ADepth, it.OwnTable), it.Node, it.Style);
    // In its cell a control's percentage height would have no height to take: it goes as pixels
    // (the python docs' Go button as tall as its search box).
    if (IsFormControlItem(it.Node) && it.Style.HeightPx > 0)
      it.Html = AppendToFirstTagStyle(it.Html, QStringLiteral("height:") + Number(it.Style.HeightPx, 2) + QStringLiteral("px;"));
  }
  const QString gapCell = SpacerCellHtml(float(gap));
  const QString gapRow = QStringLiteral("<tr><td style=\"height:") + QString::number(gap) +
                         QStringLiteral("px;padding:0;font-size:0;line-height:0;\">&nbsp;</td></tr>");
  // A row of a set height centres or ends its items within that height, not within their own;
  // a cell stretches to its row, so a boxed item's box goes inside its cell.
  const bool placedInHeight = row && CS.HeightPx > 0 && (CS.FlexAlignItems == mfaCenter || CS.FlexAlignItems == mfaEnd);
  QString rowHeight;
  if (placedInHeight) {
    float inner = CS.HeightPx;
    // Only the sides that show a border take from it (a bar with a bottom rule only).
    if (CS.BoxSizingKind == mbxBorderBox)
      inner -= CS.PaddingTop + CS.PaddingBottom + BorderSideWidth(CS, hbeTop) + BorderSideWidth(CS, hbeBottom);
    if (inner >= 1) rowHeight = QStringLiteral("height:") + Whole(inner) + QStringLiteral("px;");
  }
  // Flex items are boxes of their own: two bordered items side by side show both borders, and a
  // bordered item's border is its own, never the row's edge.
  const auto rowHeadOf = [&](const QString& AHeight) {
    return QStringLiteral("<table role=\"presentation\" style=\"width:100%;") + AHeight +
           (ellipsis ? QStringLiteral("table-layout:fixed;") : QString()) + QStringLiteral("border-collapse:separate;border-spacing:0;\"><tr>");
  };
  const QString rowHead = rowHeadOf(rowHeight);
  const QString margins = QStringLiteral("margin-left:0;margin-right:0;");
  if (row && items.size() == 1) {
    TItem& it = items.front();
    if (it.Html.trimmed().isEmpty()) return QString();
    const THtmlResolvedStyle& is = it.Style;
    if (is.MarginLeft > 0 || is.MarginRight > 0) it.Html = AppendToFirstTagStyle(it.Html, margins);
    QString style = FlexItemCellStyle(CS, is, true, false, &it.Html);
    const QString autoMargins = QStringLiteral("margin-left:auto;margin-right:auto;");
    if (CS.FlexJustify == mfjEnd) {
      style += QStringLiteral("text-align:right;");
    } else if (CS.FlexJustify == mfjCenter || CS.FlexJustify == mfjSpaceAround || CS.FlexJustify == mfjSpaceEvenly) {
      style += QStringLiteral("text-align:center;");
      if (IsElementNamed(it.Node, u"img")) it.Html = WrapCenteredImageTable(AppendToFirstTagStyle(it.Html, autoMargins), it.Node, is);
      else if (IsElementNamed(it.Node, u"table")) it.Html = SetTableAlignAttribute(it.Node, AppendToFirstTagStyle(it.Html, autoMargins), QStringLiteral("center"));
    } else {
      style += QStringLiteral("text-align:left;");
    }
    // A lone item's cell keeps its own box, so the table keeps its own height.
    return rowHeadOf(QString()) + SpacerCellHtml(is.MarginLeft) + QStringLiteral("<td style=\"") + style + QStringLiteral("\">") + it.Html +
           QStringLiteral("</td>") + SpacerCellHtml(is.MarginRight) + QStringLiteral("</tr></table>");
  }
  const qsizetype last = qsizetype(items.size()) - 1;
  QString out;
  if (row) {
    out = rowHead + leading;
    for (qsizetype k = 0; k <= last; ++k) {
      TItem& it = items[size_t(k)];
      if (it.Html.trimmed().isEmpty()) continue;
      const THtmlResolvedStyle& is = it.Style;
      if (is.MarginLeft > 0 || is.MarginRight > 0) it.Html = AppendToFirstTagStyle(it.Html, margins);
      const bool control = IsFormControlItem(it.Node);
      // A grower's own width gives way to its share: neither its cell nor its box keeps it.
      const bool sized = is.WidthPx > 0 || is.WidthPercent > 0;
      const bool grows = grow > 0 && GrowsInFlexRow(is);
      THtmlResolvedStyle cellStyle = is;
      if (grows && sized) {
        cellStyle.WidthPx = cellStyle.WidthPercent = 0;
        it.Html = AppendToFirstTagStyle(it.Html, QStringLiteral("box-sizing:border-box;width:100%;"));
      }
      QString style = FlexItemCellStyle(CS, cellStyle, true, placedInHeight || control, &it.Html);
      if (placedInHeight && !control) {
        const QString box = FlexItemBoxStyle(is);
        // The box moves to the wrapper: the element's rules must not draw it a second time inside.
        if (!box.isEmpty())
          it.Html = QStringLiteral("<div style=\"") + (is.BoxSizingKind == mbxBorderBox ? QStringLiteral("box-sizing:border-box;") : QString()) +
                    box + QStringLiteral("\">") + AppendToFirstTagStyle(it.Html, kMovedBoxReset) + QStringLiteral("</div>");
      }
      if (grows) {
        style += QStringLiteral("width:") + Number(100.f * is.FlexGrow / grow, 2) + QStringLiteral("%;");
      } else if (const float basis = FlexBasisCellWidth(is, CS, AViewportWidth); basis >= 0 && !sized && !ellipsis) {
        // A basis of its own is where the item starts: the cell grows from it to what its
        // content needs, as the item would not shrink below its content.
        const QString px = QString::number(static_cast<long long>(std::ceil(double(basis)))) + QStringLiteral("px;");
        style += QStringLiteral("width:") + px + QStringLiteral("min-width:") + px;
      } else if (grow > 0 && is.WidthPx <= 0 && is.WidthPercent <= 0 && !ellipsis) {
        // Beside items that take the free space, an item keeps its own width (its content, padding
        // and border), not a share of what is left.
        float w = MeasureFlexItemWidth(it.Node, is, ASheet) - std::max(0.f, is.MarginLeft) - std::max(0.f, is.MarginRight);
        if (!control) w += 2 * std::max(0.f, is.BorderWidth);
        if (w >= 1) style += QStringLiteral("width:") + QString::number(static_cast<long long>(std::ceil(double(w)))) + QStringLiteral("px;");
      }
      // A row of its own keeps its items on one line itself; around it, no-wrap would make the
      // whole inner table the cell's minimum and squeeze the cells beside it.
      if (keepOnLine && !it.OwnTable && !OverflowsOwnWidth(it.Node, is, ASheet)) style += QStringLiteral("white-space:nowrap;");
      if (ellipsis && !IsEllipsisItem(is)) {
        const float w = MeasureFlexItemWidth(it.Node, is, ASheet) - std::max(0.f, is.MarginLeft) - std::max(0.f, is.MarginRight);
        style += QStringLiteral("width:") + QString::number(std::max(1LL, static_cast<long long>(std::ceil(double(w))))) + QStringLiteral("px;");
      }
      out += SpacerCellHtml(is.MarginLeft) + QStringLiteral("<td style=\"") + style + QStringLiteral("\">") + it.Html + QStringLiteral("</td>") +
             SpacerCellHtml(is.MarginRight);
      if (k != last) {
        if (gap > 0) out += gapCell;
        out += between;
      }
    }
    return out + trailing + QStringLiteral("</tr></table>");
  }
  out = QStringLiteral("<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">");
  if (!leading.isEmpty()) out += QStringLiteral("<tr>") + leading + QStringLiteral("</tr>");
  for (qsizetype k = 0; k <= last; ++k) {
    TItem& it = items[size_t(k)];
    if (it.Html.trimmed().isEmpty()) continue;
    const QString style = FlexItemCellStyle(CS, it.Style, false, false, &it.Html);
    out += QStringLiteral("<tr><td style=\"") + style + QStringLiteral("\">") + it.Html + QStringLiteral("</td></tr>");
    if (k != last) {
      if (gap > 0) out += gapRow;
      if (!between.isEmpty()) out += QStringLiteral("<tr>") + between + QStringLiteral("</tr>");
    }
  }
  if (!trailing.isEmpty()) out += QStringLiteral("<tr>") + trailing + QStringLiteral("</tr>");
  return out + QStringLiteral("</table>");
}

}  // namespace

QString BuildCellFlexFallbackHtml(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet,
                                  float AViewportWidth)
{
  if (!ACell) return QString();
  // The flex children's tables first: a cell without one answers nothing, and its other children
  // (all of a large cell's content) are serialised only when one is there.
  const size_t count = ACell->Children.size();
  std::vector<QString> tables(count);
  std::vector<bool> hidden(count, false);
  bool replaced = false;
  for (size_t i = 0; i < count; ++i) {
    const THtmlNode* c = ACell->Children[i].get();
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle cs = ResolveNodeStyle(c, ACellStyle, ASheet);
    hidden[i] = cs.Display == mdHidden;
    if (hidden[i]) continue;
    if (cs.IsFlexContainer) tables[i] = BuildFlexFallbackTable(c, cs, ASheet, AViewportWidth);
    replaced = replaced || !tables[i].isEmpty();
  }
  if (!replaced) return QString();
  QString out;
  for (size_t i = 0; i < count; ++i) {
    if (hidden[i]) continue;
    if (tables[i].isEmpty()) AppendVisibleNodeHtml(ACell->Children[i].get(), ACellStyle, ASheet, out);
    else out += tables[i];
  }
  return out.trimmed();
}

// ---- Hooks ----

void InstallHtmlLayoutRewriteHooks()
{
  SetHtmlLayoutHook(lhpCssTableFallback, [](THtmlLayoutHookCall& ACall) {
    return WalkRewrite(ACall, BuildCssTableFallback(ACall.Node, ACall.Style, ACall.Context.Stylesheet), kCssTableFallbackMarker,
                       ACall.ParentStyle);
  });
  SetHtmlLayoutHook(lhpInlineBlockRow, [](THtmlLayoutHookCall& ACall) {
    const QString html =
        InlineBlockFallbackHtml(ACall.Node, ACall.Style, ACall.Context.Stylesheet, true, ACall.Context.ViewportWidth);
    // Asked of every element: most are no row.
    if (html.isEmpty()) return false;
    // A padded row keeps its padding round the table: the box around it lays the table out.
    const THtmlResolvedStyle& s = ACall.Style;
    if (!html.isEmpty() && (s.PaddingLeft > 0 || s.PaddingRight > 0 || s.PaddingTop > 0 || s.PaddingBottom > 0) &&
        TryAddContainerBlock(ACall.Context, s, ACall.SectionKind(), html, ACall.Node, true))
      return true;
    return WalkRewrite(ACall, html, kInlineBlockFallbackMarker, ACall.Style);
  });
  // The flex table is no walk of its own: it becomes the nested HTML of a container block, taken
  // without the heuristic rejections (the table is ours, not the mail's).
  SetHtmlLayoutHook(lhpFlexFallback, [](THtmlLayoutHookCall& ACall) {
    const QString html = BuildFlexFallbackTable(ACall.Node, ACall.Style, ACall.Context.Stylesheet, ACall.Context.ViewportWidth);
    if (html.isEmpty()) return false;
    // The table takes the flex layout's place: the box around it lays it out as a block.
    THtmlResolvedStyle box = ACall.Style;
    box.IsFlexContainer = false;
    return TryAddContainerBlock(ACall.Context, box, ACall.SectionKind(), html, ACall.Node, true);
  });
  SetHtmlLayoutCellHtmlHook(lchFlexFallback, [](THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S) {
    return BuildCellFlexFallbackHtml(ACell, S, C.Stylesheet, C.ViewportWidth);
  });
}
