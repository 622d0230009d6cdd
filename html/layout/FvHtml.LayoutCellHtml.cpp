#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.LayoutCellHtml.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Selectors.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "html/layout/FvHtml.StyledWalk.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {


QString TrimmedLow(const QString& AText) { return TrimLowView(AText).toString(); }

bool IsBlankTextNode(const THtmlNode* ANode) { return ANode && ANode->Kind == hnText && IsLowBlank(ANode->Text); }

// A link whose parsed content went missing: a non-blank href and only blank text inside.
bool IsEmptyLink(const THtmlNode* ANode)
{
  if (!IsLayoutTag(ANode, {u"a"}) || IsLowBlank(ANode->Attr(u"href"))) return false;
  for (const auto& c : ANode->Children)
    if (!IsBlankTextNode(c.get())) return false;
  return true;
}

bool ContainsBlockStructure(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (IsLayoutTag(n, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption", u"colgroup", u"col", u"div",
                           u"picture"}))
      return true;
    for (const auto& c : n->Children)
      if (c->Kind == hnElement) stack.push_back(c.get());
  }
  return false;
}

bool SameOpenTag(const THtmlNode* A, const THtmlNode* B)
{
  return A && B && NodeOpenTagHtml(A).compare(NodeOpenTagHtml(B), Qt::CaseInsensitive) == 0;
}

bool IsHiddenChild(const THtmlNode* AChild, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet)
{
  return AChild->Kind == hnElement && ResolveNodeStyle(AChild, AParentStyle, ASheet).Display == mdHidden;
}

size_t NextSignificantSibling(const THtmlNode* AParent, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, size_t AStart)
{
  for (size_t i = AStart; i < AParent->Children.size(); ++i) {
    const THtmlNode* c = AParent->Children[i].get();
    if (!IsBlankTextNode(c) && !IsHiddenChild(c, AParentStyle, ASheet)) return i;
  }
  return AParent->Children.size();
}

// Which decorations make a table part count as layout: the two tests differ in their lists.
struct TDecoration {
  std::initializer_list<const char*> StyleWords;
  std::initializer_list<const char16_t*> Attributes;  // decorated when not blank
  bool PositiveBorder;                                // the border attribute as an integer above 0
};

const TDecoration kDataTableDecoration{{"background", "padding", "margin", "border", "width", "height", "text-align", "align", "valign",
                                        "max-width", "min-width", "border-radius"},
                                       {u"bgcolor", u"background", u"align", u"valign", u"width", u"height", u"cellpadding",
                                        u"cellspacing", u"border"},
                                       false};
const TDecoration kTextColumnDecoration{{"background", "border", "box-shadow", "position", "float", "clear", "display:none",
                                         "display: none", "overflow", "transform", "opacity"},
                                        {u"bgcolor", u"background"},
                                        true};

bool IsDecoratedPart(const THtmlNode* AElement, const TDecoration& ADecoration)
{
  if (!IsLayoutTag(AElement, {u"table", u"tr", u"td", u"th"})) return false;
  const QString style = AElement->Attr(u"style").toLower();
  for (const char* w : ADecoration.StyleWords)
    if (style.contains(QLatin1String(w))) return true;
  for (const char16_t* a : ADecoration.Attributes)
    if (!IsLowBlank(AElement->Attr(QStringView(a)))) return true;
  if (ADecoration.PositiveBorder) {
    bool ok = false;
    const int border = AElement->Attr(u"border").toInt(&ok);
    if (ok && border > 0) return true;
  }
  return false;
}

// A pre-order walk from the table itself over at most 160 elements.
bool HasDecoratedPart(const THtmlNode* ATable, const TDecoration& ADecoration)
{
  int budget = 160;
  std::vector<const THtmlNode*> stack{ATable};
  while (!stack.empty() && budget > 0) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    --budget;
    if (IsDecoratedPart(n, ADecoration)) return true;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
      if ((*it)->Kind == hnElement) stack.push_back(it->get());
  }
  return false;
}

// The texts of the text nodes below ANode joined and trimmed have at least four characters.
bool HasJoinedTextOfFour(const THtmlNode* ANode)
{
  QString joined;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) joined += n->Text;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return TrimLowView(joined).size() >= 4;
}

}  // namespace

QString SerializeChildrenRejoiningLinks(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return {};
  QString out;
  const size_t count = ANode->Children.size();
  size_t i = 0;
  while (i < count) {
    const THtmlNode* x = ANode->Children[i].get();
    if (IsHiddenChild(x, ANodeStyle, ASheet)) {
      ++i;
      continue;
    }
    if (IsEmptyLink(x)) {
      const size_t j = NextSignificantSibling(ANode, ANodeStyle, ASheet, i + 1);
      if (j < count && ContainsBlockStructure(ANode->Children[j].get())) {
        const size_t k = NextSignificantSibling(ANode, ANodeStyle, ASheet, j + 1);
        out += NodeOpenTagHtml(x);
        AppendVisibleNodeHtml(ANode->Children[j].get(), ANodeStyle, ASheet, out);
        out += NodeCloseTagHtml(x);
        // NextSignificantSibling never answers a hidden child, so the second link is visible.
        const THtmlNode* second = k < count ? ANode->Children[k].get() : nullptr;
        i = second && IsEmptyLink(second) && SameOpenTag(x, second) ? k + 1 : j + 1;
        continue;
      }
    }
    AppendVisibleNodeHtml(x, ANodeStyle, ASheet, out);
    ++i;
  }
  return TrimmedLow(out);
}

QString SerializeStyledTablesHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return {};
  QString out;
  // Most cells hold no table at all: a walk of the tree alone tells, without their styles.
  if (!ContainsTableDescendant(ANode)) return TrimmedLow(out);
  WalkReadElements(ANode, ANodeStyle, ASheet, [&](const THtmlNode* e, const THtmlResolvedStyle& own, const THtmlResolvedStyle& parentStyle) {
    if (own.Display == mdHidden) return hwsSkip;
    if (!IsLayoutTag(e, {u"table"})) return hwsDescend;
    if (!IsPlainDataTable(e)) AppendVisibleNodeHtml(e, parentStyle, ASheet, out);
    return hwsSkip;
  });
  return TrimmedLow(out);
}

bool StyledTablesHtmlLeavesOutTables(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return false;
  // Whether a plain data table is reached at all: the order of the walk does not matter.
  bool found = false;
  WalkReadElements(ANode, ANodeStyle, ASheet, [&](const THtmlNode* e, const THtmlResolvedStyle& own, const THtmlResolvedStyle&) {
    if (own.Display == mdHidden) return hwsSkip;
    if (!IsLayoutTag(e, {u"table"})) return hwsDescend;
    if (!IsPlainDataTable(e)) return hwsSkip;
    found = true;
    return hwsStop;
  });
  return found;
}

bool IsPlainDataTable(const THtmlNode* ATable)
{
  if (!IsLayoutTag(ATable, {u"table"})) return false;
  if (CountDescendantTags(ATable, u"table", 2) > 1 || CountDescendantTags(ATable, u"img", 4) > 0 ||
      CountDescendantTags(ATable, u"picture", 4) > 0)
    return false;
  if (HasDecoratedPart(ATable, kDataTableDecoration)) return false;
  if (CountDescendantTags(ATable, u"tr", 1) < 1 || CountDescendantTags(ATable, u"td", 1) + CountDescendantTags(ATable, u"th", 1) < 1)
    return false;
  if (CountDescendantElements(ATable, 200) > 120) return false;
  return HasJoinedTextOfFour(ATable);
}

bool IsPlainTextColumnTable(const THtmlNode* ATable)
{
  if (!IsLayoutTag(ATable, {u"table"})) return false;
  if (CountDescendantTags(ATable, u"table", 2) > 1 || CountDescendantTags(ATable, u"img", 2) > 0 ||
      CountDescendantTags(ATable, u"picture", 2) > 0)
    return false;
  if (HasDecoratedPart(ATable, kTextColumnDecoration)) return false;
  const int rows = CountDescendantTags(ATable, u"tr", 8);
  if (rows < 1 || rows > 6) return false;
  const int cells = CountDescendantTags(ATable, u"td", 12) + CountDescendantTags(ATable, u"th", 12);
  if (cells < 1 || cells > 10) return false;
  if (CountDescendantElements(ATable, 160) > 120) return false;
  // The widest row, over the rows reached through element children (not below a row).
  std::vector<const THtmlNode*> stack{ATable};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      if (!IsLayoutTag(c.get(), {u"tr"})) {
        stack.push_back(c.get());
        continue;
      }
      int rowCells = 0;
      for (const auto& cell : c->Children)
        if (IsLayoutTag(cell.get(), {u"td", u"th"})) ++rowCells;
      if (rowCells > 1) return false;
    }
  }
  return HasJoinedTextOfFour(ATable);
}

bool TextBlocksSpacedApart(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet,
                           bool ADefaultsCount, bool AListsCount)
{
  if (!ANode) return false;
  const bool marginsCount = ASheet || ADefaultsCount;
  // Space the sheet sets, and with ADefaultsCount the default margins too: runs lose it between
  // the blocks. A sheet that takes the blocks' space away leaves nothing runs lose.
  auto differs = [](float A, float B) { return A > 0.5f && std::abs(A - B) > 0.5f; };
  int budget = 160;
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> stack;
  auto pushChildren = [&stack](const THtmlNode* AParent, const THtmlResolvedStyle& AStyle) {
    for (const auto& c : AParent->Children)
      if (c->Kind == hnElement) stack.emplace_back(c.get(), AStyle);
  };
  // Text or a picture beside a paragraph stands in an anonymous block of its own: a margin the
  // page sets on the paragraph's side towards it parts them, as runs cannot; with ADefaultsCount
  // its default margin too.
  auto isLoose = [](const THtmlNode* AChild) {
    if (AChild->Kind == hnText) return !IsLowBlank(AChild->Text);
    if (IsLayoutTag(AChild, {u"img"})) return true;
    return IsLayoutTag(AChild, {u"b", u"strong", u"em", u"i", u"span", u"a", u"font", u"small", u"u"}) &&
           !IsLowBlank(NodePlainText(AChild));
  };
  auto setMarginBesideLoose = [&](const THtmlNode* AParent, const THtmlResolvedStyle& AParentStyle) {
    const auto& kids = AParent->Children;
    size_t firstLoose = kids.size(), lastLoose = 0;
    for (size_t i = 0; i < kids.size(); ++i)
      if (isLoose(kids[i].get())) {
        firstLoose = std::min(firstLoose, i);
        lastLoose = i;
      }
    if (firstLoose == kids.size()) return false;
    for (size_t i = 0; i < kids.size(); ++i) {
      const THtmlNode* k = kids[i].get();
      if (!IsLayoutTag(k, {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"blockquote"})) continue;
      const bool before = firstLoose < i, after = lastLoose > i;
      if (!before && !after) continue;
      std::optional<THtmlResolvedStyle> kept;
      const THtmlResolvedStyle& own = ReadNodeStyle(k, AParentStyle, ASheet, kept);
      if (own.Display == mdHidden) continue;
      const QString inlineStyle = k->Attr(u"style");
      const bool inlineMargins = DeclarationListHasProperty(inlineStyle, u"margin");
      const THtmlResolvedStyle bare = ASheet ? ResolveNodeStyle(k, AParentStyle, nullptr) : own;
      const bool topSet = ADefaultsCount || inlineMargins || DeclarationListHasProperty(inlineStyle, u"margin-top") ||
                          differs(own.MarginTop, bare.MarginTop);
      const bool bottomSet = ADefaultsCount || inlineMargins || DeclarationListHasProperty(inlineStyle, u"margin-bottom") ||
                             differs(own.MarginBottom, bare.MarginBottom);
      if ((before && topSet && own.MarginTop > 0.5f) || (after && bottomSet && own.MarginBottom > 0.5f)) return true;
    }
    return false;
  };
  if (setMarginBesideLoose(ANode, ANodeStyle)) return true;
  pushChildren(ANode, ANodeStyle);
  int blocks = 0;
  bool spaced = false;
  // A text block bounded to a share of the cell ("max-width:80%") wraps its lines short of the
  // cell's width, which runs lose, alone or not.
  auto narrowed = [](const THtmlResolvedStyle& AStyle) {
    return (AStyle.MaxWidthPercent > 0 && AStyle.MaxWidthPercent < 99.5f) || (AStyle.WidthPercent > 0 && AStyle.WidthPercent < 99.5f);
  };
  while (!stack.empty() && budget-- > 0) {
    const auto [e, parentStyle] = std::move(stack.back());
    stack.pop_back();
    std::optional<THtmlResolvedStyle> kept;
    const THtmlResolvedStyle& own = ReadNodeStyle(e, parentStyle, ASheet, kept);
    if (own.Display == mdHidden) continue;
    if (own.Display == mdBlock && !own.IsInlineBlock && narrowed(own) &&
        IsLayoutTag(e, {u"p", u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"blockquote"}))
      return true;
    // A list or a box in a table below is that table's cells' to decide.
    auto inNestedTable = [ANode](const THtmlNode* AElement) {
      for (const THtmlNode* a = AElement->Parent; a && a != ANode; a = a->Parent)
        if (IsLayoutTag(a, {u"table"})) return true;
      return false;
    };
    // A box of a set or bounded height is as tall as it says, whatever its lines: runs keep only
    // the lines, HTML keeps the box (an empty placeholder, a spacer, text overflowing a short box).
    if (own.Display == mdBlock && !own.IsInlineBlock &&
        (own.HeightPx > 0 || own.MinHeightPx > 0 || (own.HasMaxHeightPx && own.MaxHeightPx > 0)) &&
        CountDescendantTags(e, u"img", 1) == 0 && !inNestedTable(e))
      return true;
    // Runs start every line at the cell's edge with its marker in the text: a list inset from
    // that edge, or with its markers hung outside its items, loses its indent there.
    if (AListsCount && own.Display == mdBlock && !own.IsInlineBlock && IsLayoutTag(e, {u"ul", u"ol"}) && !inNestedTable(e)) {
      const bool rtl = own.TextDirection == mtdRtl;
      const float inset = rtl ? own.PaddingRight + own.MarginRight : own.PaddingLeft + own.MarginLeft;
      if (inset > 0.5f || (own.ListStyleType != mlstNone && !own.ListStyleInside)) return true;
    }
    const bool holdsText =
        std::any_of(e->Children.begin(), e->Children.end(), [](const auto& c) { return c->Kind == hnText && !IsLowBlank(c->Text); });
    // A text block padded or margined at its sides ("padding:0 10px", a quotation's default
    // 40 px) insets its lines from the cell's edges, which runs lose, alone or not.
    if (own.Display == mdBlock && !own.IsInlineBlock && holdsText &&
        IsLayoutTag(e, {u"p", u"div", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"blockquote"}) &&
        (own.PaddingLeft > 0.5f || own.PaddingRight > 0.5f || own.MarginLeft > 0.5f || own.MarginRight > 0.5f))
      return true;
    // A division holding text is a text block of its own; its padding above or below parts it
    // from the blocks beside it, as its defaults never do.
    if (own.Display == mdBlock && IsLayoutTag(e, {u"div"}) && holdsText) {
      ++blocks;
      spaced = spaced || own.PaddingTop > 0.5f || own.PaddingBottom > 0.5f;
      if (spaced && blocks >= 2) return true;
    } else if (IsLayoutTag(e, {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"li", u"blockquote"})) {
      ++blocks;
      if (marginsCount) {
        const THtmlResolvedStyle bare = ASheet ? ResolveNodeStyle(e, parentStyle, nullptr) : own;
        const bool margins = ADefaultsCount ? own.MarginTop > 0.5f || own.MarginBottom > 0.5f
                                            : differs(own.MarginTop, bare.MarginTop) || differs(own.MarginBottom, bare.MarginBottom);
        spaced = spaced || margins || differs(own.PaddingTop, bare.PaddingTop) || differs(own.PaddingBottom, bare.PaddingBottom);
      }
      if (spaced && blocks >= 2) return true;
    }
    if (IsLayoutTag(e, {u"div", u"center", u"blockquote"}) && setMarginBesideLoose(e, own)) return true;
    pushChildren(e, own);
  }
  return false;
}

QString SerializeOuterTablesHtml(const THtmlNode* ANode)
{
  if (!ANode) return {};
  QString out;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsLayoutTag(n, {u"table"})) {
      // Without a sheet nothing but the elements' own defaults apply: the whole table.
      AppendVisibleNodeHtml(n, DefaultResolvedStyle(), nullptr, out);
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return TrimmedLow(out);
}

QString SerializeInheritScopeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* ASheet)
{
  const QString inner = SerializeChildrenRejoiningLinks(ANode, ANodeStyle, ASheet);
  if (!ANode || ANode->Kind != hnElement || inner.isEmpty()) return inner;
  QString out = u'<' + ANode->TagName;
  for (const THtmlAttribute& a : ANode->Attributes) {
    if (HtmlSameText(a.Name, u"style") || HtmlSameText(a.Name, u"data-htmlviewer-inherit") ||
        HtmlSameText(a.Name, u"data-htmlviewer-scope"))
      continue;
    out += u' ' + a.Name + QLatin1String("=\"") + EscapeHtmlAttribute(a.Value) + u'"';
  }
  out += QLatin1String(" data-htmlviewer-scope=\"1\" style=\"") + QString::fromUtf16(kInheritScopeBoxReset) + QLatin1String("\">");
  return out + inner + QLatin1String("</") + ANode->TagName + u'>';
}

namespace {

// A selector that reaches its subject through other elements (".col3 p", "ul > li").
bool SelectorHasCombinator(QStringView ASelector)
{
  int depth = 0;
  for (const QChar c : ASelector) {
    if (c == u'[' || c == u'(') ++depth;
    else if ((c == u']' || c == u')') && depth > 0) --depth;
    else if (depth == 0 && (c.isSpace() || c == u'>' || c == u'+' || c == u'~')) return true;
  }
  return false;
}

// Does a rule that goes through ancestors match one of ANode's descendants? Such rules stop
// matching in a document of the descendants alone.
bool DescendantsMatchContextRule(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!ANode || !ASheet || ASheet->Rules().isEmpty()) return false;
  int budget = 256;
  std::vector<const THtmlNode*> stack;
  for (const auto& c : ANode->Children) stack.push_back(c.get());
  while (!stack.empty() && budget-- > 0) {
    const THtmlNode* e = stack.back();
    stack.pop_back();
    if (e->Kind != hnElement) continue;
    for (const int i : ASheet->GetCandidateRuleIndexes(e)) {
      const THtmlCssRule& rule = ASheet->Rules()[i];
      if (!rule.ContextFree && SelectorHasCombinator(rule.Selector) && MatchesCssSelector(rule.Selector, e)) return true;
    }
    for (const auto& c : e->Children) stack.push_back(c.get());
  }
  return false;
}

}  // namespace

QString WrapInContextShellsHtml(const THtmlNode* ANode, THtmlCssStylesheet* ASheet, const QString& AInner, bool AWithNode)
{
  if (AInner.isEmpty() || !DescendantsMatchContextRule(ANode, ASheet)) return AInner;
  // Up to the nearest table part, which a fragment cannot open without its table.
  std::vector<const THtmlNode*> chain;
  for (const THtmlNode* n = AWithNode ? ANode : ANode->Parent; n && n->Kind == hnElement && chain.size() < 8; n = n->Parent) {
    if (IsLayoutTag(n, {u"body", u"html", u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"})) break;
    chain.push_back(n);
  }
  QString open, close;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const THtmlNode* n = *it;
    open += NodeOpenTagHtmlWithStyle(n, QString::fromUtf16(kInheritScopeBoxReset), u"data-htmlviewer-");
    close = QLatin1String("</") + n->TagName + u'>' + close;
  }
  return open + AInner + close;
}

void InstallCellHtmlHooks()
{
  static std::once_flag once;
  std::call_once(once, [] {
    SetHtmlLayoutCellHtmlHook(lchStyledTables, [](THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S) {
      return SerializeStyledTablesHtml(ACell, S, C.Stylesheet);
    });
    SetHtmlLayoutCellHtmlHook(lchOuterTables, [](THtmlLayoutBuildContext&, const THtmlNode* ACell, const THtmlResolvedStyle&) {
      return SerializeOuterTablesHtml(ACell);
    });
    SetHtmlLayoutCellHtmlHook(lchChildrenRejoiningLinks,
                              [](THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S) {
                                return SerializeChildrenRejoiningLinks(ACell, S, C.Stylesheet);
                              });
  });
}

namespace {
// Installed while the program starts, so that a hook set later (a test's own) is not replaced by
// the first build; BuildHtmlLayout's call keeps this unit linked.
const bool kHooksInstalled = (InstallCellHtmlHooks(), true);
}  // namespace
