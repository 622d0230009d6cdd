#include "html/layout/FvHtml.LayoutPromote.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutButtons.h"
#include "html/layout/FvHtml.LayoutCards.h"
#include "html/layout/FvHtml.LayoutCellContent.h"
#include "html/layout/FvHtml.LayoutCellHtml.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutContainers.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.LayoutWrappers.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool StartsWithTableTag(const QString& AHtml) { return AHtml.startsWith(QLatin1String("<table"), Qt::CaseInsensitive); }

}  // namespace

bool HasTableStructureChild(const THtmlNode* ANode)
{
  if (!ANode) return false;
  for (const auto& c : ANode->Children)
    if (IsLayoutTag(c.get(), {u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption", u"colgroup", u"col"})) return true;
  return false;
}

bool HasImageWithoutWidth(const THtmlNode* ANode)
{
  if (!ANode) return false;
  std::vector<std::pair<const THtmlNode*, size_t>> stack{{ANode, 0}};
  while (!stack.empty()) {
    auto& [n, next] = stack.back();
    if (next >= n->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* c = n->Children[next++].get();
    if (c->Kind != hnElement) continue;
    if (HtmlSameText(c->TagName, u"img") && c->Attr(u"width").isEmpty() &&
        !CachedRegExIsMatch(c->Attr(u"style"), QStringLiteral("(?i)(?:^|;)\\s*width\\s*:")))
      return true;
    if (!c->Children.empty()) stack.emplace_back(c, 0);
  }
  return false;
}

bool IsPromotableContainer(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!ANode || ANode->Kind != hnElement || ANode->Children.empty()) return false;
  if (HtmlSameText(ANode->Attr(kPromotedContainerMarker), u"1")) return false;
  if (HasImageWithoutWidth(ANode)) return false;
  if (IsPlainTableWrapperCell(ANode, ASheet)) return false;
  if (IsScopedCardTable(ANode, ASheet) || IsWrappedCardTable(ANode, ASheet)) return false;
  const int images = CountDescendantTags(ANode, u"img", 24);
  const QString st = ANode->Attr(u"style").toLower();
  const bool background = !ANode->Attr(u"background").isEmpty() || !ANode->Attr(u"bgcolor").isEmpty() ||
                          st.contains(QLatin1String("background-image")) || st.contains(QLatin1String("background-color")) ||
                          st.contains(QLatin1String("background:"));
  if (IsBandedTable(ANode) && !background) return false;
  if (ContainsMultiColumnLayoutTable(ANode) && !(background && images > 0)) return false;
  const bool hasTable = ContainsTableDescendant(ANode);
  if (!hasTable && (HasBlockTextStructure(ANode) || HasImageWithText(ANode)) && !IsCenteredCardTable(ANode, ASheet)) return false;
  int markers = 0;
  for (const auto& [fragment, limit] : {std::pair{"mj-column-per-", 24}, std::pair{"mj-outlook-group-fix", 24},
                                        std::pair{"pl-tmpl-section--wrap", 16}, std::pair{"pl-tmpl-col", 24}, std::pair{"mobile-outlook", 16}}) {
    markers += CountClassOrIdMatches(ANode, QString::fromLatin1(fragment), limit);
    if (markers >= 2) return false;
  }
  const int tables = CountDescendantTags(ANode, u"table", 10), rows = CountDescendantTags(ANode, u"tr", 40);
  const int elements = CountDescendantElements(ANode, 250);
  // A box of text that paints itself reads better as the flow's own paragraphs.
  if (!hasTable && rows <= 4 && images == 0 && !TrimLowView(NodePlainText(ANode).replace(QChar(0xA0), u' ')).isEmpty() &&
      (!ANode->Attr(u"background").isEmpty() || !ANode->Attr(u"bgcolor").isEmpty() || st.contains(QLatin1String("background")) ||
       st.contains(QLatin1String("padding"))))
    return false;
  if (tables >= 10 || rows >= 40 || elements >= 250) return false;
  return tables < 6 || (rows < 24 && elements < 160);
}

QString ForceFullWidthTableTag(const QString& AHtml)
{
  const qsizetype end = AHtml.indexOf(u'>');
  if (!StartsWithTableTag(AHtml) || end < 0) return AHtml;
  QString tag = AHtml.left(end + 1);
  const QString rest = AHtml.mid(end + 1);
  tag = CachedRegExReplace(tag, QStringLiteral("(?i)\\swidth\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"), QStringLiteral(" width=\"100%\""));
  tag = CachedRegExReplace(tag, QStringLiteral("(?i)(?<=[;\"'\\s])width\\s*:\\s*[^;\"']+;?"), QString());
  // A style left empty by that goes with it.
  tag = CachedRegExReplace(tag, QStringLiteral("(?i)\\sstyle\\s*=\\s*(\"\\s*\"|'\\s*')"), QString());
  if (!CachedRegExIsMatch(tag, QStringLiteral("(?i)\\swidth="))) tag.insert(6, QStringLiteral(" width=\"100%\""));
  return tag + rest;
}

QString BuildPromotedContainerSource(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return QString();
  if (ANode->Kind != hnElement || (!HtmlSameText(ANode->TagName, u"table") && !HasTableStructureChild(ANode)))
    return SerializeChildrenRejoiningLinks(ANode, AStyle, ASheet);
  QString html;
  html.reserve(512);
  AppendVisibleNodeHtml(ANode, AStyle, ASheet, html);
  html = TrimLowView(html).toString();
  if (!StartsWithTableTag(html)) return html;
  html.insert(6, QStringLiteral(" data-htmlviewer-promoted-container-source=\"1\""));
  if (AStyle.WidthPx > 0 || AStyle.WidthPercent > 0) html = ForceFullWidthTableTag(html);
  return html;
}

// ---- Walker hooks ----

namespace {

bool IsDivLikeTag(const THtmlNode* ANode) { return IsLayoutTag(ANode, {u"div", u"center", u"section", u"article"}); }

int CountScriptFreeElementChildren(const THtmlNode* ANode)
{
  int n = 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !IsLayoutTag(c.get(), {u"style", u"script"})) ++n;
  return n;
}

// The table's spacing and the browsers' 1 px on the cell's unpadded sides, which stand between
// the promoted box and its content, added to the merged style's paddings.
void AddCellTableInsets(THtmlResolvedStyle& AMerged, const THtmlResolvedStyle& ATableStyle, const THtmlResolvedStyle& ACellStyle)
{
  if (!ATableStyle.BorderCollapse) {
    AMerged.PaddingLeft += std::max(0.0f, ATableStyle.BorderSpacing);
    AMerged.PaddingRight += std::max(0.0f, ATableStyle.BorderSpacing);
    AMerged.PaddingTop += std::max(0.0f, ATableStyle.BorderSpacingVertical);
    AMerged.PaddingBottom += std::max(0.0f, ATableStyle.BorderSpacingVertical);
  }
  if (ACellStyle.CellPaddingUnsetSides & (1 << hbeLeft)) AMerged.PaddingLeft += 1;
  if (ACellStyle.CellPaddingUnsetSides & (1 << hbeTop)) AMerged.PaddingTop += 1;
  if (ACellStyle.CellPaddingUnsetSides & (1 << hbeRight)) AMerged.PaddingRight += 1;
  if (ACellStyle.CellPaddingUnsetSides & (1 << hbeBottom)) AMerged.PaddingBottom += 1;
}

// The cell's style with the table folded in, when the table has a sole cell; AStyle otherwise.
THtmlResolvedStyle MergedWithSoleCell(const THtmlNode* ATable, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, bool& AHasCell)
{
  const THtmlNode* cell = nullptr;
  AHasCell = TrySingleCellTable(ATable, cell) && cell;
  if (!AHasCell) return AStyle;
  THtmlResolvedStyle cellStyle = ResolveNodeStyle(cell, AStyle, ASheet);
  // A cell has no margins (a builder's "margin:0 auto" centres nothing), and it fills a table
  // of a set width: its own width only holds the column open, so a narrower one yields.
  if (cellStyle.Display == mdTableCell) {
    cellStyle.MarginTop = cellStyle.MarginBottom = cellStyle.MarginLeft = cellStyle.MarginRight = 0;
    cellStyle.MarginTopPercent = cellStyle.MarginBottomPercent = cellStyle.MarginLeftPercent = cellStyle.MarginRightPercent = 0;
    cellStyle.MarginLeftAuto = cellStyle.MarginRightAuto = false;
    const float cellBorderBox =
        cellStyle.WidthPx + (cellStyle.BoxSizingKind == mbxBorderBox
                                 ? 0.0f
                                 : std::max(0.0f, cellStyle.PaddingLeft) + std::max(0.0f, cellStyle.PaddingRight) +
                                       BorderSideWidth(cellStyle, hbeLeft) + BorderSideWidth(cellStyle, hbeRight));
    if (AStyle.WidthPercent > 0 || (AStyle.WidthPx > 0 && cellBorderBox <= AStyle.WidthPx)) cellStyle.WidthPx = cellStyle.WidthPercent = 0;
  }
  THtmlResolvedStyle merged;
  MergeWrapperStyle(merged, AStyle, cellStyle);
  return merged;
}

// A promoted table met again in nested HTML: its one cell's content is walked with the cell's
// text properties, since the container around it already paints the table's box.
bool WalkPromotedSingleCellTable(THtmlLayoutHookCall& A)
{
  if (!IsLayoutTag(A.Node, {u"table"}) || A.Node->Attr(kPromotedContainerMarker) != u"1") return false;
  const THtmlNode* cell = nullptr;
  if (!TrySingleCellTable(A.Node, cell) || !cell) return false;
  const THtmlResolvedStyle cs = ResolveNodeStyle(cell, A.Style, A.Context.Stylesheet);
  THtmlResolvedStyle s = A.ParentStyle;
  s.FontSize = cs.FontSize;
  s.FontFamily = cs.FontFamily;
  s.FontColor = cs.FontColor;
  s.Bold = cs.Bold;
  s.Italic = cs.Italic;
  s.Underline = cs.Underline;
  s.StrikeThrough = cs.StrikeThrough;
  s.Monospace = cs.Monospace;
  s.PreserveWhitespace = cs.PreserveWhitespace;
  s.PreserveLineBreaks = cs.PreserveLineBreaks;
  s.NoWrapText = cs.NoWrapText;
  s.LetterSpacing = cs.LetterSpacing;
  s.LineHeight = cs.LineHeight;
  s.TextAlign = cs.TextAlign;
  s.TextDirection = cs.TextDirection;
  s.UnicodeBidiKind = cs.UnicodeBidiKind;
  s.TextTransform = cs.TextTransform;
  s.WordBreakKind = cs.WordBreakKind;
  s.OverflowWrapKind = cs.OverflowWrapKind;
  for (const auto& c : cell->Children) WalkLayoutNode(A.Context, c.get(), s, 0);
  return true;
}

// One link, no image and no text beside the link: the builder's button cell.
bool IsSingleTextLinkContent(const THtmlNode* ANode)
{
  return CountDescendantTags(ANode, u"a", 8) == 1 && CountDescendantTags(ANode, u"img", 8) == 0 &&
         TrimLowView(TextOutsideLinks(ANode).replace(QChar(0xA0), u' ')).isEmpty();
}

// The alignment of the nearest cell around ANode (its align attribute, else its own text-align),
// 0 when none or when a table comes first.
int EnclosingCellAlign(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  for (const THtmlNode* p = ANode ? ANode->Parent : nullptr; p; p = p->Parent) {
    if (p->Kind != hnElement) continue;
    if (IsLayoutTag(p, {u"table"})) return 0;
    if (!IsLayoutTag(p, {u"td", u"th"})) continue;
    const QString align = p->Attr(u"align").toLower();
    if (align == u"center" || align == u"middle") return mtaCenter;
    if (align == u"right") return mtaRight;
    if (align == u"left") return mtaLeft;
    const THtmlTextAlign own = ResolveNodeStyle(p, DefaultResolvedStyle(), ASheet).TextAlign;
    return own == mtaAuto ? 0 : int(own);
  }
  return 0;
}

void AlignBox(THtmlResolvedStyle& S, int AAlign)
{
  if (AAlign == mtaCenter) S.MarginLeftAuto = S.MarginRightAuto = true;
  else if (AAlign == mtaRight) {
    S.MarginLeftAuto = true;
    S.MarginRightAuto = false;
  }
}

// A one-cell table around a lone link that the extraction reads as a button: one button block
// in the table's place. False (nothing appended) when the link is no button.
bool AppendButtonCard(THtmlLayoutHookCall& A, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
                      const THtmlResolvedStyle& AMerged)
{
  THtmlCssStylesheet* sheet = A.Context.Stylesheet;
  auto declaresWidth = [](const THtmlNode* N) {
    QString width;
    return !N->Attr(u"width").isEmpty() ||
           (GetStyleDeclaration(N->Attr(u"style"), QStringLiteral("width"), width) && !HtmlSameText(width.trimmed(), u"auto"));
  };
  // A sized cell is the button's box, which the builder's button cell keeps.
  if (declaresWidth(ACell)) return false;
  QString label, href;
  THtmlResolvedStyle style;
  bool shrinks = false;
  if (!TryExtractButton(A.Context, A.Node, A.ParentStyle, label, href, style, shrinks)) return false;
  const bool wasInlineBlock = style.IsInlineBlock;
  // A framed table without any width of its own is as wide as its label.
  if (!declaresWidth(A.Node) && A.Node->Attr(u"class").isEmpty() && A.Node->Attr(u"id").isEmpty() &&
      (AMerged.BorderRadius > 0 || AMerged.HasShadow || AMerged.BorderWidth > 0)) {
    shrinks = true;
    style.WidthPx = style.WidthPercent = 0;
  }
  if (shrinks) style.IsInlineBlock = true;
  if (!wasInlineBlock) {
    style.MarginLeftAuto = AMerged.MarginLeftAuto;
    style.MarginRightAuto = AMerged.MarginRightAuto;
  } else if (ACellStyle.TextAlign == mtaCenter) {
    style.MarginLeftAuto = style.MarginRightAuto = true;
  }
  AlignBox(style, EnclosingCellAlign(A.Node, sheet));
  AlignBox(style, A.AlignmentHint);
  // The button stands in the table's place, so it keeps the table's margins to its neighbours.
  style.MarginTop = std::max(style.MarginTop, AMerged.MarginTop);
  style.MarginBottom = std::max(style.MarginBottom, AMerged.MarginBottom);
  // An unpainted cell's padding and the table's spacing stand between the table's edges and the
  // button: they add to the margins, which meet the neighbours' outside them only. A painted
  // cell is the button's own box and keeps its padding inside.
  const bool paintedCell = ACellStyle.BackgroundColor != 0 || ACellStyle.HasLinearGradient || !IsLowBlank(ACellStyle.BackgroundImageUrl) ||
                           ACellStyle.BorderWidth > 0 || ACellStyle.HasShadow || !ACell->Attr(u"bgcolor").isEmpty();
  float insetTop = 0, insetBottom = 0;
  if (!paintedCell) {
    THtmlResolvedStyle insets = ACellStyle;
    AddCellTableInsets(insets, A.Style, ACellStyle);
    insetTop = std::isfinite(insets.PaddingTop) ? std::max(0.0f, insets.PaddingTop) : 0;
    insetBottom = std::isfinite(insets.PaddingBottom) ? std::max(0.0f, insets.PaddingBottom) : 0;
  }
  const float outerBottom = style.MarginBottom;
  FlushPendingParagraph(A.Context);
  THtmlLayoutBlock b;
  CopyStyleToBlock(style, b);
  if (insetTop > 0) {
    // A margin carried from before meets the table's outside its insets, not the button's.
    const float carried = std::max(0.0f, std::exchange(A.Context.CarriedMarginTop, 0.0f));
    b.LeadingFlowMargin = std::max({b.LeadingFlowMargin, std::max(0.0f, b.MarginTop), carried});
    b.MarginTop = insetTop;
    b.MarginTopHoldsChrome = true;
  }
  if (insetBottom > 0) {
    b.MarginBottom = insetBottom;
    b.MarginBottomHoldsChrome = true;
  }
  b.Kind = mlbButton;
  b.Level = A.Context.PendingLevel;
  b.MetaText = label.trimmed();
  b.MetaUrl = href.trimmed();
  b.SectionKind = mlsCta;
  b.BackgroundLayerSpansTable = false;
  b.TableLayoutFixed = false;
  AddBlockBoxInsetToWidths(b, b.PaddingRight);
  AppendFinishedLayoutBlock(A.Context, std::move(b), A.Node, style);
  if (insetBottom > 0) A.Context.CarriedMarginTop = std::max(A.Context.CarriedMarginTop, std::max(0.0f, outerBottom));
  return true;
}

}  // namespace

bool HasPromotionEvidence(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet, bool AWrapperClasses)
{
  if (!IsLayoutTag(ATable, {u"table"})) return false;
  const THtmlNode* cell = nullptr;
  const bool hasCell = TrySingleCellTable(ATable, cell) && cell;
  auto marked = [AWrapperClasses](const THtmlNode* N) {
    const QString c = N->Attr(u"class").toLower();
    for (const char* f : {"stylingblock-content-wrapper", "socialshare-wrapper", "mj-column-per-", "mj-outlook-group-fix", "responsive-td",
                          "camarker-inner"})
      if (c.contains(QLatin1String(f))) return true;
    if (!AWrapperClasses) return false;
    for (const char* f : {"tableblock", "container", "wrapper", "content"})
      if (c.contains(QLatin1String(f))) return true;
    return N->Attr(u"id").toLower().contains(QLatin1String("section"));
  };
  if (marked(ATable) || (hasCell && marked(cell))) return true;
  // Pictures and text of one table are the cells' own decisions (insets, picture floors).
  if (!ContainsTableDescendant(ATable)) return false;
  // A full-line width only centres; the box is a width short of the line, paint, border or padding.
  auto boxed = [](const THtmlNode* N, const THtmlResolvedStyle& S) {
    return S.WidthPx > 0 || (S.WidthPercent > 0 && S.WidthPercent < 95) || S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 ||
           S.BackgroundColor != 0 || !IsLowBlank(S.BackgroundImageUrl) || S.HasLinearGradient || S.BorderWidth > 0 || S.BorderRadius > 0 ||
           S.HasShadow || S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0 ||
           !N->Attr(u"bgcolor").isEmpty() || !N->Attr(u"background").isEmpty();
  };
  if (boxed(ATable, ATableStyle)) return true;
  return hasCell && boxed(cell, ResolveNodeStyle(cell, ATableStyle, ASheet));
}

bool PromoteUnwrappableCellTable(THtmlLayoutHookCall& A)
{
  // Asked of every element: only a table is one, and a style record is dear to set up.
  if (A.Style.Display != mdTable) return false;
  const THtmlNode* cell = nullptr;
  THtmlResolvedStyle cellStyle;
  if (!IsUnwrappableCellTable(A.Node, A.Style, A.Context.Stylesheet, cell, cellStyle) || !cell) return false;
  THtmlResolvedStyle merged;
  MergeWrapperStyle(merged, A.Style, cellStyle);
  const THtmlNode* parent = A.Node->Parent;
  if (parent && parent->Kind == hnElement && parent->Attr(u"data-htmlviewer-inherit") == u"1" &&
      (A.ParentStyle.TextAlign == mtaCenter || HtmlSameText(parent->Attr(u"data-htmlviewer-box-align"), u"center")))
    merged.MarginLeftAuto = merged.MarginRightAuto = true;
  // A lone link: a button card when the extraction reads a button, else the builder's button
  // cell. A plain text table stays a table.
  if (IsSingleTextLinkContent(cell)) return AppendButtonCard(A, cell, cellStyle, merged);
  if (!HasPromotionEvidence(A.Node, A.Style, A.Context.Stylesheet, false)) return false;
  if (!IsPromotableContainer(cell, A.Context.Stylesheet) || IsImageCellTable(A.Node)) return false;
  AddCellTableInsets(merged, A.Style, cellStyle);
  return TryAddContainerBlock(A.Context, merged, A.SectionKind(), SerializeChildrenRejoiningLinks(cell, merged, A.Context.Stylesheet), cell,
                              false);
}

bool PromoteSingleColumnWrapper(THtmlLayoutHookCall& A)
{
  THtmlCssStylesheet* sheet = A.Context.Stylesheet;
  if (!IsSingleColumnWrapperTable(A.Node, A.Style, sheet) || !HasPromotionEvidence(A.Node, A.Style, sheet, true) || !IsPromotableContainer(A.Node, sheet))
    return false;
  const QString html = BuildPromotedContainerSource(A.Node, A.Style, sheet);
  bool hasCell = false;
  THtmlResolvedStyle merged = MergedWithSoleCell(A.Node, A.Style, sheet, hasCell);
  // The nested walk takes the sole cell's content without its table's insets.
  if (const THtmlNode* cell = nullptr; hasCell && TrySingleCellTable(A.Node, cell) && cell)
    AddCellTableInsets(merged, A.Style, ResolveNodeStyle(cell, A.Style, sheet));
  return TryAddContainerBlock(A.Context, merged, A.SectionKind(), html, A.Node, false);
}

bool PromoteSectionContainer(THtmlLayoutHookCall& A)
{
  THtmlCssStylesheet* sheet = A.Context.Stylesheet;
  if (!IsSectionLayoutContainer(A.Node, A.Style) || !IsPromotableContainer(A.Node, sheet)) return false;
  // Absolute children stay items of the page placed against this box.
  if (HasAbsoluteDescendant(A.Node, A.Style, sheet)) return false;
  QString html = BuildPromotedContainerSource(A.Node, A.Style, sheet);
  THtmlResolvedStyle style = A.Style;
  if (IsLayoutTag(A.Node, {u"table"})) {
    bool hasCell = false;
    THtmlResolvedStyle merged = MergedWithSoleCell(A.Node, A.Style, sheet, hasCell);
    if (hasCell) {
      style = merged;
      // The container takes the table's width; the table inside fills it.
      if (A.Style.WidthPx > 0 || A.Style.WidthPercent > 0) {
        style.WidthPx = A.Style.WidthPx > 0 ? A.Style.WidthPx : 0;
        style.WidthPercent = A.Style.WidthPx > 0 ? 0 : A.Style.WidthPercent;
        // The cell's heights were content heights (a 180 px hero cell of 60 px padding is 300 px tall).
        MakeBorderBoxSized(style);
        html = ForceFullWidthTableTag(html);
      }
    }
  }
  return TryAddContainerBlock(A.Context, style, A.SectionKind(), html, A.Node, false);
}

bool BoxSideMarginWrapper(THtmlLayoutHookCall& A)
{
  const THtmlResolvedStyle& S = A.Style;
  if (!IsDivLikeTag(A.Node) || CountScriptFreeElementChildren(A.Node) != 1 || HasDirectText(A.Node)) return false;
  if (!(S.MarginLeft > 0 || S.MarginRight > 0) || S.MarginLeft < 0 || S.MarginLeft > 160 || S.MarginRight < 0 || S.MarginRight > 160)
    return false;
  // An indented flow of text or lists keeps its inset blocks; the mail shape is an inset table.
  if (!ContainsTableDescendant(A.Node)) return false;
  return TryAddContainerBlock(A.Context, S, A.SectionKind(), SerializeChildrenRejoiningLinks(A.Node, S, A.Context.Stylesheet), A.Node, true);
}


void InstallPromotedContainerHooks()
{
  static std::once_flag once;
  std::call_once(once, [] {
    SetHtmlLayoutHook(lhpPromotedSingleCellTable, WalkPromotedSingleCellTable);
    SetHtmlLayoutHook(lhpUnwrappableCellTable, PromoteUnwrappableCellTable);
    SetHtmlLayoutHook(lhpSingleColumnWrapper, PromoteSingleColumnWrapper);
    SetHtmlLayoutHook(lhpSectionContainer, PromoteSectionContainer);
    SetHtmlLayoutHook(lhpSideMarginWrapper, BoxSideMarginWrapper);
  });
}
