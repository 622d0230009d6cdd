#include "html/layout/FvHtml.LayoutContainers.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellHtml.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutPromote.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.StyledWalk.h"
#include "html/load/FvHtml.VisibilityFilter.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool IsElem(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement; }
bool TagIs(const THtmlNode* ANode, QStringView ATag) { return IsElem(ANode) && HtmlSameText(ANode->TagName, ATag); }
bool TagIn(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  if (!IsElem(ANode)) return false;
  for (const QStringView t : ATags)
    if (HtmlSameText(ANode->TagName, t)) return true;
  return false;
}
// A field set is a box of its own too: browsers draw its border round its legend and fields.
bool IsDivLike(const THtmlNode* ANode) { return TagIn(ANode, {u"div", u"center", u"section", u"article", u"fieldset"}); }
QString StyleText(const THtmlNode* ANode) { return ANode->Attr(u"style").toLower(); }
QString ClassIdKey(const THtmlNode* ANode) { return ANode->Attr(u"class").toLower() + u' ' + ANode->Attr(u"id").toLower(); }
bool ContainsAny(const QString& AText, std::initializer_list<const char*> AParts)
{
  for (const char* p : AParts)
    if (AText.contains(QLatin1String(p))) return true;
  return false;
}
bool IsBlankText(QStringView AText)
{
  for (const QChar c : AText)
    if (c.unicode() > 0x20) return false;
  return true;
}

enum TVisit { vContinue, vSkip, vStop };
// Pre-order over the descendants of ANode (ANode itself not visited), without recursion.
template <class F>
void ForEachDescendant(const THtmlNode* ANode, F&& AVisit)
{
  if (!ANode) return;
  std::vector<std::pair<const THtmlNode*, size_t>> stack{{ANode, 0}};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back().first;
    const size_t i = stack.back().second++;
    if (i >= n->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* c = n->Children[i].get();
    const TVisit r = AVisit(c);
    if (r == vStop) return;
    if (r == vContinue && !c->Children.empty()) stack.emplace_back(c, 0);
  }
}

const THtmlNode* EnclosingTag(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (TagIn(n, ATags)) return n;
  return nullptr;
}

bool HasBoxDecoration(const THtmlResolvedStyle& S)
{
  return !IsBlankText(S.BackgroundImageUrl) || S.BackgroundColor != 0 || S.BorderRadius > 0 || S.HasShadow || S.BorderWidth > 0 ||
         S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
}

constexpr QStringView kInheritAttribute = u"data-htmlviewer-inherit";

// Read in place, trimmed as Attr trims.
bool IsOneValue(const THtmlAttribute& AAttribute)
{
  QStringView v(AAttribute.Value);
  while (!v.isEmpty() && v.front().unicode() <= 0x20) v = v.sliced(1);
  while (!v.isEmpty() && v.back().unicode() <= 0x20) v.chop(1);
  return v.size() == 1 && v.front() == u'1';
}

// Asked of nearly every element, which mostly lacks it.
bool IsInheritOne(const THtmlNode* ANode)
{
  const THtmlAttribute* a = ANode->FindAttribute(kInheritAttribute);
  return a && IsOneValue(*a);
}

QString Bool(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// ---- Section and nested-container tests ----

bool ContainsTableSelfOrDescendant(const THtmlNode* ANode) { return TagIs(ANode, u"table") || ContainsTableDescendant(ANode); }

bool IsSectionLayoutContainer(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  // Asked of every element: a leaf is never one.
  if (!IsElem(ANode) || ANode->Children.empty()) return false;
  // The three names asked, found in one pass (each its first match, as FindAttribute finds it).
  constexpr QStringView kClass = u"class", kId = u"id";
  const THtmlAttribute *inherit = nullptr, *rawClass = nullptr, *rawId = nullptr;
  for (const THtmlAttribute& a : ANode->Attributes) {
    const qsizetype size = a.Name.size();
    if (size == kInheritAttribute.size()) {
      if (!inherit && HtmlSameText(a.Name, kInheritAttribute)) inherit = &a;
    } else if (size == kClass.size()) {
      if (!rawClass && HtmlSameText(a.Name, kClass)) rawClass = &a;
    } else if (size == kId.size()) {
      if (!rawId && HtmlSameText(a.Name, kId)) rawId = &a;
    }
  }
  if (inherit && IsOneValue(*inherit)) return false;
  // A relative row or section stays part of its table: as a container of its own it took its
  // cells out of the table's grid.
  if (S.PositionKind == mpRelative && !TagIn(ANode, {u"thead", u"tbody", u"tfoot", u"tr", u"td", u"th"})) return true;
  // Lower-casing makes no "m" and no "_" from another character: a class without an m names
  // none of the builder's sections, an id without "_" none of its section ids, and neither
  // needs the lower-cased copy. The raw values: the blanks Attr trims hold neither.
  const auto holdsM = [](const QString& AValue) {
    for (const QChar c : AValue)
      if (c.unicode() == u'm' || c.unicode() == u'M') return true;
    return false;
  };
  const bool builder = (rawClass && holdsM(rawClass->Value) &&
                        ContainsAny(rawClass->Value.toLower(), {"mcesection", "mcewrapperinner", "mcelayoutcontainer"})) ||
                       (rawId && rawId->Value.contains(u'_') && rawId->Value.toLower().contains(u"section_"));
  if (!builder) return false;
  const bool positioned = S.OverflowHidden || S.ZIndex != 0 || S.PositionKind == mpAbsolute || S.HasMaxHeightPx;
  if (HasBoxDecoration(S) || positioned) return true;
  if (HtmlSameText(ANode->Attr(u"align"), u"center")) return true;
  return ContainsTableSelfOrDescendant(ANode);
}

bool HasStructuredContent(const THtmlNode* ANode)
{
  if (!IsElem(ANode)) return false;
  // One census walk with every count saturating at its limit; it ends as soon as a count that
  // decides alone has been seen.
  struct TCount {
    int N = 0, Limit;
    void Add() { N = std::min(N + 1, Limit); }
  };
  TCount headings[6] = {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}};
  TCount p{0, 8}, quote{0, 4}, div{0, 16}, center{0, 8}, section{0, 8}, article{0, 8}, images{0, 8}, breaks{0, 24};
  static const std::pair<const char*, int> kMarkers[] = {
      {"stylingblock-content-wrapper", 24}, {"camarker-inner", 24}, {"responsive-td", 16}, {"socialshare-wrapper", 8},
      {"socialshare-innertable", 12}, {"mj-column-per-", 24}, {"mj-outlook-group-fix", 24}, {"u-row-container", 8}, {"u-row ", 12},
      {" u-col", 16}};
  int markerCounts[std::size(kMarkers)] = {};
  bool decided = false;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return vContinue;
    const QString& t = n->TagName;
    // By the name's length first: most elements (a code sample's spans) have none of these names.
    switch (t.size()) {
      case 1:
        if (HtmlSameText(t, u"p")) p.Add();
        break;
      case 2:
        if ((t[0] == u'h' || t[0] == u'H') && t[1] >= u'1' && t[1] <= u'6') {
          headings[t[1].unicode() - u'1'].Add();
          decided = true;
        } else if (HtmlSameText(t, u"br")) {
          breaks.Add();
        } else if (HtmlSameText(t, u"ul") || HtmlSameText(t, u"ol") || HtmlSameText(t, u"li")) {
          decided = true;
        }
        break;
      case 3:
        if (HtmlSameText(t, u"div")) div.Add();
        else if (HtmlSameText(t, u"img")) images.Add();
        break;
      case 5:
        if (HtmlSameText(t, u"table")) decided = true;
        break;
      case 6:
        if (HtmlSameText(t, u"center")) center.Add();
        break;
      case 7:
        if (HtmlSameText(t, u"section")) section.Add();
        else if (HtmlSameText(t, u"article")) article.Add();
        break;
      case 10:
        if (HtmlSameText(t, u"blockquote")) quote.Add();
        break;
      default:
        break;
    }
    // Every marker has a hyphen and "buttonblock" a b; lower-casing makes neither from another
    // character, so most class names (a code sample's spans) are passed without the key. The
    // raw values: the blanks Attr trims are neither.
    const auto mayName = [n](QStringView AName) {
      const THtmlAttribute* a = n->FindAttribute(AName);
      if (!a) return false;
      for (const QChar c : a->Value)
        if (c.unicode() == u'-' || c.unicode() == u'b' || c.unicode() == u'B') return true;
      return false;
    };
    static constexpr QStringView kClass = u"class", kId = u"id";
    if (mayName(kClass) || mayName(kId)) {
      const QString key = ClassIdKey(n);
      if (key.contains(QLatin1String("buttonblock"))) decided = true;
      if (key.contains(u'-'))
        for (size_t i = 0; i < std::size(kMarkers); ++i)
          if (markerCounts[i] < kMarkers[i].second && key.contains(QLatin1String(kMarkers[i].first))) ++markerCounts[i];
    }
    return decided ? vStop : vContinue;
  });
  if (decided) return true;  // a heading, list, table or button block
  int markers = 0;
  for (const int m : markerCounts) markers += m;
  const int textBlocks = p.N + quote.N, wrappers = div.N + center.N + section.N + article.N;
  if (markers >= 2 || (markers >= 1 && images.N > 0)) return true;
  if (textBlocks > 0 && wrappers > 0) return true;
  if (wrappers < 2 && images.N == 0) return false;
  // The text is asked only when the counts leave the answer open.
  const int textLength = int(NodePlainText(ANode).size());
  if (wrappers >= 2 && textLength >= 24) return true;
  return images.N > 0 && (textBlocks > 0 || wrappers > 0 || breaks.N >= 2 || textLength >= 24);
}

bool StyleDeclaresVisibleValue(const THtmlNode* ANode, const QString& AProperty)
{
  if (!IsElem(ANode)) return false;
  QString value;
  if (!GetStyleDeclaration(ANode->Attr(u"style"), AProperty, value)) return false;
  value = value.trimmed().toLower();
  if (value.isEmpty()) return false;
  for (const char* k : {"initial", "inherit", "unset", "revert", "revert-layer", "none", "transparent"})
    if (value == QLatin1String(k)) return false;
  return true;
}

int CountClassedElements(const THtmlNode* ANode, int ALimit)
{
  if (!IsElem(ANode) || ALimit <= 0) return 0;
  auto classed = [](const THtmlNode* n) { return !n->Attr(u"class").isEmpty() || !n->Attr(u"id").isEmpty(); };
  int count = classed(ANode) ? 1 : 0;
  if (count >= ALimit) return count;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return vSkip;
    if (classed(n) && ++count >= ALimit) return vStop;
    return vContinue;
  });
  return count;
}

int CountVisibleChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return 0;
  int count = 0;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (!IsElem(c) || TagIn(c, {u"style", u"script"})) continue;
    if (ResolveNodeStyle(c, AStyle, ASheet).Display != mdHidden) ++count;
  }
  return count;
}

bool HasSingleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return false;
  const THtmlNode* only = nullptr;
  int count = 0;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (!IsElem(c) || TagIn(c, {u"style", u"script"})) continue;
    if (ResolveNodeStyle(c, AStyle, ASheet).Display == mdHidden) continue;
    if (++count > 1) return false;
    only = c;
  }
  return count == 1 && TagIs(only, u"table");
}

bool IsNestedContainerCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if (!IsDivLike(ANode) || IsInheritOne(ANode)) return false;
  const QString st = StyleText(ANode);
  if (ContainsAny(st, {"display:inline-block", "display: inline-block"})) return false;
  const bool decorated = HasBoxDecoration(S) || !ANode->Attr(u"background").isEmpty() || !ANode->Attr(u"bgcolor").isEmpty() ||
                         StyleDeclaresVisibleValue(ANode, QStringLiteral("background-image")) ||
                         StyleDeclaresVisibleValue(ANode, QStringLiteral("background-color")) ||
                         StyleDeclaresVisibleValue(ANode, QStringLiteral("background")) || ContainsAny(st, {"border", "padding"});
  const bool sized = S.WidthPx > 0 || S.WidthPercent > 0 || S.MinWidthPx > 0 || S.MinWidthPercent > 0 || S.MaxWidthPx > 0 ||
                     S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto ||
                     ContainsAny(st, {"width", "margin-left:auto", "margin-right:auto"});
  const bool singleTable = HasSingleVisibleTableChild(ANode, S, ASheet);
  const bool insetTable = singleTable && (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 && S.MarginLeft <= 160 &&
                          S.MarginRight >= 0 && S.MarginRight <= 160;
  const bool constrained = S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto || insetTable ||
                           ContainsAny(st, {"max-width", "margin-left:auto", "margin-right:auto"});
  if (!decorated && !HasStructuredContent(ANode)) return false;
  // One walk for every count (each saturates on its own), kept for the wrappers inside.
  const std::array<int, 10> counts = CountNestedContainerTags(ANode);
  const int elements = counts[0];
  const int tables = counts[1], rows = counts[2], images = counts[3], links = counts[4], paragraphs = counts[5];
  const int wrappers = counts[6] + counts[7] + counts[8] + counts[9];
  const int classed = CountClassedElements(ANode, 8);
  const bool decoratedMedia = decorated && (images > 0 || tables > 0);
  if (tables == 0 && (elements >= 32 || wrappers >= 10) && !decorated && !sized) return false;
  if (tables == 0 && classed >= 3 && wrappers >= 2 && !decorated && !sized) return false;
  if (tables == 0 && !decorated && classed <= 1 && images <= 1 && links <= 2) return false;
  if (!decorated && !sized && tables <= 1 && paragraphs >= 3) return false;
  const bool directText = HasDirectText(ANode);
  if (singleTable && !directText && !decoratedMedia && !insetTable) return false;
  // The counts saw every element below: without a table there is none to ask about (and the
  // node itself is no table).
  if (tables > 0 && !decoratedMedia && !constrained && ContainsMultiColumnLayoutTable(ANode)) return false;
  if (((tables >= 2 && rows >= 8) || (rows >= 10 && images >= 4) || (tables >= 3 && images >= 2)) && !decoratedMedia && !constrained)
    return false;
  const bool hasTableBelow = tables > 0;
  if (CountVisibleChildren(ANode, S, ASheet) == 0 && directText && tables == 0 && images == 0 && links <= 1 && !hasTableBelow) return false;
  const bool centred = HtmlSameText(ANode->Attr(u"align"), u"center") || S.TextAlign == mtaCenter || S.TextAlign == mtaJustify ||
                       !IsBlankText(S.BackgroundImageUrl) || S.BackgroundColor != 0 || S.MarginLeftAuto || S.MarginRightAuto ||
                       ContainsAny(st, {"text-align:center", "text-align:justify", "margin-left:auto", "margin-right:auto"});
  return !directText || decoratedMedia || centred || hasTableBelow;
}

// ---- Container acceptance ----

bool IsContainerTraceFocus(const THtmlNode* ANode)
{
  if (!IsElem(ANode)) return false;
  if (ContainsAny(ClassIdKey(ANode), {"u-row-container", "hero", "banner", "mj-column-per-", "mj-outlook-group-fix"})) return true;
  if (!ANode->Attr(u"background").isEmpty() || !ANode->Attr(u"bgcolor").isEmpty()) return true;
  return ContainsAny(StyleText(ANode), {"background:", "background-color:", "background-image:"});
}

bool HasBalancedAnchors(const QString& AHtml)
{
  if (!AHtml.contains(QLatin1String("<a"), Qt::CaseInsensitive)) return true;
  return CachedRegExMatches(AHtml, QStringLiteral("(?is)<a\\b")).size() == CachedRegExMatches(AHtml, QStringLiteral("(?is)</a\\s*>")).size();
}

int CountClassOrIdCarriers(const THtmlNode* ANode, int ALimit)
{
  int count = 0;
  if (ALimit <= 0) return 0;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return vSkip;
    if ((!n->Attr(u"class").isEmpty() || !n->Attr(u"id").isEmpty()) && ++count >= ALimit) return vStop;
    return vContinue;
  });
  return count;
}

int CountStyleCarriers(const THtmlNode* ANode, int ALimit)
{
  int count = 0;
  if (ALimit <= 0) return 0;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return vSkip;
    if (!n->Attr(u"style").isEmpty() && ++count >= ALimit) return vStop;
    return vContinue;
  });
  return count;
}

const THtmlNode* EnclosingStyledColumnTable(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (TagIs(n, u"table") && IsSingleColumnTable(n) && (IsBandedTable(n) || IsStyledArticleTable(n))) return n;
  return nullptr;
}

bool IsSoleCellOfRow(const THtmlNode* ANode)
{
  if (!TagIn(ANode, {u"td", u"th"}) || !TagIs(ANode->Parent, u"tr")) return false;
  int cells = 0;
  for (const auto& c : ANode->Parent->Children)
    if (TagIn(c.get(), {u"td", u"th"})) ++cells;
  return cells == 1;
}

bool HasLayoutTableAttributes(const THtmlNode* ATable)
{
  if (!TagIs(ATable, u"table")) return false;
  const QString role = ATable->Attr(u"role").toLower();
  if (role == u"presentation" || role == u"none") return true;
  if (!ATable->Attr(u"cellpadding").isEmpty() || !ATable->Attr(u"cellspacing").isEmpty() || !ATable->Attr(u"align").isEmpty()) return true;
  if (ATable->Attr(u"width").isEmpty()) return false;
  bool ok = false;
  const int border = ATable->Attr(u"border").toInt(&ok);
  return (ok ? border : 0) == 0;
}

const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode)
{
  const THtmlNode* found = nullptr;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (TagIs(n, u"table")) {
      found = n;
      return vStop;
    }
    return vContinue;
  });
  return found;
}

bool IsFlowTextContainer(const THtmlNode* ANode)
{
  if (!ANode) return false;
  int textLength = 0, paragraphs = 0, headings = 0, blocks = 0, breaks = 0, links = 0;
  bool disqualified = false;
  ForEachDescendant(ANode, [&](const THtmlNode* n) {
    if (n->Kind == hnText) {
      QString t = HtmlDecodeCharRefs(HtmlDecodeCharRefs(n->Text));
      for (QChar& c : t)
        if (c == QChar(0xA0) || c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
      textLength += int(t.trimmed().size());
      return vContinue;
    }
    if (n->Kind != hnElement) return vContinue;
    const QString tag = n->TagName.toLower();
    const QString st = StyleText(n);
    if (tag == u"p" || tag == u"blockquote") ++paragraphs;
    else if (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6') ++headings;
    else if (tag == u"ul" || tag == u"ol" || tag == u"li") disqualified = true;
    else if (tag == u"div" || tag == u"center" || tag == u"section" || tag == u"article") ++blocks;
    else if (tag == u"br") ++breaks;
    else if (tag == u"a") ++links;
    else if (tag == u"table" || tag == u"img" || tag == u"picture" || tag == u"svg" || tag == u"canvas" || tag == u"video" ||
             tag == u"form" || tag == u"input" || tag == u"button" || tag == u"select" || tag == u"textarea")
      disqualified = true;
    if (ContainsAny(ClassIdKey(n), {"buttonwrapper", "buttonclass"}) ||
        (tag == u"a" && ContainsAny(st, {"display:inline-block", "display: inline-block"}) && ContainsAny(st, {"background-color", "padding"})))
      disqualified = true;
    if (IsDivLike(n) && st.contains(u"height:") &&
        ContainsAny(st, {"background:", "background-color:", "border:", "border-top:", "border-bottom:"}))
      disqualified = true;
    // Once the answer is false no later node can change it.
    if (disqualified || paragraphs > 10 || headings > 2 || blocks > 12 || breaks > 24 || links > 24) {
      disqualified = true;
      return vStop;
    }
    return vContinue;
  });
  if (disqualified || textLength < 12) return false;
  if (paragraphs >= 2 && breaks >= 2) return false;
  if (paragraphs >= 3 && textLength >= 96) return false;
  if (headings >= 2 && paragraphs >= 1) return false;
  if (headings >= 1 && paragraphs >= 2) return false;
  return true;
}

bool CreatesStackingContext(const THtmlResolvedStyle& S)
{
  return (S.PositionKind != mpStatic && S.ZIndex != 0) || S.Opacity < 0.999f || S.HasTransform || S.HasFilter || S.IsolationIsolate;
}

int MaxEscapingZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode || CreatesStackingContext(AStyle)) return 0;
  int result = 0;
  WalkStyledTree(ANode, AStyle, [&](const THtmlNode* c, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& cs, const auto&) {
    if (!IsElem(c)) return hwsSkip;
    cs = ResolveNodeStyle(c, AParent, ASheet);
    if (cs.Display == mdHidden) return hwsSkip;
    if (cs.PositionKind != mpStatic) result = std::max(result, int(cs.ZIndex));
    return CreatesStackingContext(cs) ? hwsSkip : hwsDescend;
  });
  return result;
}

bool TryAddContainerBlock(THtmlLayoutBuildContext& C, const THtmlResolvedStyle& S, THtmlLayoutSectionKind ASection, const QString& AHtml,
                          const THtmlNode* ANode, bool AForce)
{
  const bool trace = IsContainerTraceFocus(ANode);
  QString desc;
  if (ANode) desc = ANode->TagName.trimmed().toLower() + QStringLiteral(" class=") + ANode->Attr(u"class").left(80).toLower();
  auto reject = [&](const QString& ALine) {
    if (trace) ComponentLog(QStringLiteral("MAILHTML"), ALine);
    return false;
  };
  auto rejectWith = [&](const char* ALiteral) { return reject(QLatin1String(ALiteral) + desc); };

  // 1-3: the cheap text tests.
  const QString html = AHtml.trimmed();
  const int effective = html.isEmpty() ? 0 : HtmlLengthWithoutComments(AHtml);
  C.OversizedContainerNode = effective > 24576 ? ANode : nullptr;
  if (html.isEmpty()) return rejectWith("container reject empty ");
  if (!HasBalancedAnchors(AHtml)) return rejectWith("container reject unbalanced-anchor-fragment ");
  if (effective > 24576)
    return reject(QString::asprintf("container reject oversized len=%d effective=%d %s", int(AHtml.size()), effective, qPrintable(desc)));

  int tables = 0, rows = 0, elems = 0, divs = 0, images = 0, markers = 0;
  bool hero = false, sized = false;
  if (ANode) {
    // 5-7
    const QString st = StyleText(ANode);
    const bool centredMax = S.MaxWidthPx >= 120 && S.MaxWidthPx <= 1200 && S.MarginLeftAuto && S.MarginRightAuto;
    const bool sideMarginTable = (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 && S.MarginLeft <= 160 &&
                                 S.MarginRight >= 0 && S.MarginRight <= 160 && AHtml.contains(QLatin1String("<table"), Qt::CaseInsensitive);
    const bool hasBackground = !S.BackgroundImageUrl.isEmpty() || S.BackgroundColor != 0 ||
                               ContainsAny(st, {"background-image", "background-color", "background:"}) ||
                               !ANode->Attr(u"background").isEmpty() || !ANode->Attr(u"bgcolor").isEmpty();
    const bool excused = hasBackground || centredMax || sideMarginTable;
    if (!AForce && !excused && IsBandedTable(ANode) && !(TagIs(ANode, u"table") && IsSingleColumnTable(ANode)))
      return rejectWith("container reject styled-rows ");
    if (!AForce && !excused && ContainsMultiColumnLayoutTable(ANode)) return rejectWith("container reject compact-multicol ");
    // 8
    tables = CountDescendantTags(ANode, u"table", 10);
    rows = CountDescendantTags(ANode, u"tr", 40);
    elems = CountDescendantElements(ANode, 260);
    divs = CountDescendantTags(ANode, u"div", 40);
    images = CountDescendantTags(ANode, u"img", 24);
    const int classCarriers = CountClassOrIdCarriers(ANode, 96);
    const int styleCarriers = CountStyleCarriers(ANode, 96);
    const QString tag = ANode->TagName.toLower();
    const bool divLike = tag == u"div" || tag == u"center" || tag == u"section" || tag == u"article";
    // 9: wrappers inside a styled column table belong to that table.
    if (!AForce) {
      if ((tag == u"td" || tag == u"th") && !hasBackground && EnclosingStyledColumnTable(ANode))
        return rejectWith("container reject styled-wrapper-cell ");
      if (divLike && S.BackgroundImageUrl.isEmpty() && S.BackgroundColor == 0 && S.BorderWidth <= 0 && !S.HasShadow && tables == 0 &&
          rows == 0 && !hasBackground) {
        const THtmlNode* cell = EnclosingTag(ANode->Parent, {u"td", u"th"});
        if (cell && EnclosingStyledColumnTable(cell)) return rejectWith("container reject neutral-wrapper-in-cell ");
      }
    }
    // 10
    markers = CountClassOrIdMatches(ANode, QStringLiteral("u-row-container"), 8) + CountClassOrIdMatches(ANode, QStringLiteral("u-row "), 12) +
              CountClassOrIdMatches(ANode, QStringLiteral(" u-col"), 16) + CountClassOrIdMatches(ANode, QStringLiteral("mj-column-per-"), 24) +
              CountClassOrIdMatches(ANode, QStringLiteral("mj-outlook-group-fix"), 24) + CountClassOrIdMatches(ANode, QStringLiteral("v-button"), 8);
    const bool decorated = !S.BackgroundImageUrl.isEmpty() || S.BackgroundColor != 0 || markers >= 1;
    const bool framed = decorated || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow;
    const bool padded = framed || S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
    const int budget = framed && S.BackgroundColor != 0 ? 420 : 220;
    hero = hasBackground && (images > 0 || tables > 0 || markers > 0);
    sized = S.WidthPx > 0 || S.WidthPercent > 0 || S.MinWidthPx > 0 || S.MinWidthPercent > 0 || S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 ||
            S.MarginLeftAuto || S.MarginRightAuto || ContainsAny(st, {"width", "max-width", "min-width", "margin-left:auto", "margin-right:auto"});
    const bool small = elems <= 120 && divs <= 48 && images <= 8;
    const bool centredColumn = tables == 0 && S.MaxWidthPx >= 240 && S.MaxWidthPx <= 960 && S.MarginLeftAuto && S.MarginRightAuto && small;
    const float maxPad = std::max({S.PaddingLeft, S.PaddingTop, S.PaddingRight, S.PaddingBottom});
    const bool paddedBox = tables == 0 && maxPad > 0 && maxPad <= 160 && small;
    if (!AForce) {
      // 12
      if (tables == 0 && images > 0 && divs >= 4 && elems >= 12 && markers == 0 && !centredColumn && !paddedBox &&
          !(framed && sized && elems <= 64 && divs <= 16 && images <= 4))
        return reject(QString::asprintf("container reject div-media elems=%d divs=%d images=%d %s", elems, divs, images, qPrintable(desc)));
      // 13
      const bool large = tables >= 6 || rows >= 24 || elems >= 180 || (tables >= 4 && rows >= 16) || (tables >= 3 && divs >= 12) ||
                         (tables == 0 && (elems >= 32 || divs >= 10));
      if (large && !(hero || centredColumn || paddedBox) && !(decorated && tables <= 8 && rows <= 32 && elems <= budget))
        return reject(QString::asprintf("container reject marketing-tree tables=%d rows=%d elems=%d markers=%d hero=%s %s", tables, rows, elems,
                                        markers, qPrintable(Bool(hero)), qPrintable(desc)));
      const bool boxed = centredColumn || paddedBox || framed;
      // 14, 15: classed lists and sparsely styled trees, silently.
      if (markers == 0 && tables == 0 && classCarriers >= 4 && styleCarriers <= 1 && elems >= 6 && !boxed) return false;
      if (classCarriers >= 6 && styleCarriers <= std::max(2, classCarriers / 3) && tables <= 2 && markers == 0 && !boxed) return false;
      // 16
      if ((tag == u"table" || tag == u"td" || tag == u"th") &&
          ((rows >= 8 && tables >= 2) || (rows >= 10 && images >= 2) || (tables >= 3 && images >= 1) || (rows >= 6 && images >= 4) ||
           (rows >= 12 && elems >= 80)) &&
          !hero)
        return rejectWith("container reject table-heavy ");
      // 17
      if (markers <= 1 && divLike && tables >= 2 && (rows >= 8 || images >= 4) && !hero)
        return reject(QString::asprintf("container reject div-table-heavy markers=%d rows=%d images=%d %s", markers, rows, images, qPrintable(desc)));
      // 18
      if (markers == 0 && classCarriers >= 10 && styleCarriers <= std::max(3, classCarriers / 4) && (tables >= 3 || rows >= 12 || images >= 4) &&
          !boxed)
        return false;
      // 19; a box bounding or centring its text keeps that as a container, as a padded one does.
      const bool boundsText = S.MaxWidthPercent <= 0 && S.WidthPercent <= 0 &&
                              (S.MaxWidthPx > 0 || ((S.MarginLeftAuto || S.MarginRightAuto) && S.WidthPx > 0));
      if (!hero && !((padded || boundsText) && elems <= 48 && divs <= 12 && tables <= 2) && IsFlowTextContainer(ANode))
        return rejectWith("container reject flow-text ");
    }
  }

  // 20: the block.
  FlushPendingParagraph(C);
  THtmlLayoutBlock b;
  CopyStyleToBlock(S, b);
  b.Kind = mlbContainer;
  const THtmlNode* enclosing = ANode ? EnclosingTag(ANode, {u"table"}) : nullptr;
  b.TableIsPresentation = HasLayoutTableAttributes(enclosing);
  b.PreserveNestedTableMinContent = enclosing || ((S.WidthPx > 0 || S.WidthPercent > 0 || S.MaxWidthPx > 0 || S.MaxWidthPercent > 0) &&
                                                  AHtml.contains(QLatin1String("<table"), Qt::CaseInsensitive));
  b.IsInlineBlock = S.IsInlineBlock;
  b.Level = 0;
  b.NestedHtml = html;
  b.SectionKind = ASection;
  b.BackgroundLayerSpansTable = false;
  AddBlockBoxInsetToWidths(b, b.PaddingRight);
  b.ZIndex = S.ZIndex;
  b.EscapingPositiveZIndex = MaxEscapingZIndex(ANode, S, C.Stylesheet);
  b.HasEscapingPositiveZIndex = b.EscapingPositiveZIndex > 0;

  // 21: a sized container takes the width of its first inner table where it has none.
  if (sized)
    if (const THtmlNode* inner = FindFirstDescendantTable(ANode)) {
      if (!AForce && !hero && IsBandedTable(inner)) return rejectWith("container reject desc-styled-rows ");
      const THtmlResolvedStyle ts = ResolveNodeStyle(inner, S, C.Stylesheet);
      float widthPx = ts.WidthPx, maxWidthPx = ts.MaxWidthPx;
      if (ts.BoxSizingKind == mbxContentBox) {
        const float inset = BoxInsetExtent(ts.PaddingLeft, ts.PaddingRight, ts.BorderWidth);
        if (widthPx > 0) widthPx += inset;
        if (maxWidthPx > 0) maxWidthPx += inset;
      }
      if (b.WidthPx <= 0 && b.WidthPercent <= 0 && widthPx > 0) b.WidthPx = widthPx;
      if (b.WidthPercent <= 0 && b.WidthPx <= 0 && ts.WidthPercent > 0) b.WidthPercent = ts.WidthPercent;
      if (b.MaxWidthPx <= 0 && b.MaxWidthPercent <= 0 && maxWidthPx > 0) b.MaxWidthPx = maxWidthPx;
      if (b.MaxWidthPercent <= 0 && b.MaxWidthPx <= 0 && ts.MaxWidthPercent > 0) b.MaxWidthPercent = ts.MaxWidthPercent;
      if (b.TextAlign == mtaAuto && ts.TextAlign != mtaAuto && !ts.MarginLeftAuto && !ts.MarginRightAuto) b.TextAlign = ts.TextAlign;
      b.MarginLeftAuto = b.MarginLeftAuto || ts.MarginLeftAuto;
      b.MarginRightAuto = b.MarginRightAuto || ts.MarginRightAuto;
      if (AForce && b.TextAlign == mtaCenter && b.WidthPx > 0) b.MarginLeftAuto = b.MarginRightAuto = true;
      if (b.WidthPx > 0 && b.MaxWidthPx > 0) b.WidthPx = std::min(b.WidthPx, b.MaxWidthPx);
    }

  // 22, 23
  const int nestedLength = int(b.NestedHtml.size());
  const bool hasImage = !b.BackgroundImageUrl.trimmed().isEmpty();
  const uint32_t color = b.BackgroundColor;
  AppendFinishedLayoutBlock(C, std::move(b), ANode, S);
  if (trace)
    ComponentLog(QStringLiteral("MAILHTML"), QString::asprintf("container add nestedLen=%d bg=%s bgColor=%.8x tables=%d rows=%d %s", nestedLength,
                                                               qPrintable(Bool(hasImage)), unsigned(color), tables, rows, qPrintable(desc)));
  return true;
}

// ---- Banded tables ----

int CountClassOrIdMatches(const THtmlNode* ANode, const QString& AFragment, int ALimit)
{
  return CountClassIdDescendants(ANode, AFragment, ALimit);
}

bool TryGetDeclaredHeight(const THtmlNode* ANode, float& AHeight)
{
  AHeight = 0;
  if (!IsElem(ANode)) return false;
  const QString attr = ANode->Attr(u"height");
  if (!attr.isEmpty()) AHeight = ParseLengthPx(attr, 0);
  if (AHeight <= 0) {
    const QString style = ANode->Attr(u"style");
    const QString pattern = QStringLiteral("(?i)(?:^|;)\\s*height\\s*:\\s*([^;]+)");
    if (CachedRegExIsMatch(style, pattern)) AHeight = ParseLengthPx(CachedRegExMatch(style, pattern).Group(style, 1).trimmed(), 0);
  }
  return AHeight > 0;
}

bool IsThinRuleRow(const THtmlNode* ANode)
{
  if (!TagIn(ANode, {u"tr", u"td", u"th"})) return false;
  float height = 0;
  if (!TryGetDeclaredHeight(ANode, height) || height > 4.5f) return false;
  return !ANode->Attr(u"bgcolor").isEmpty() ||
         ContainsAny(StyleText(ANode), {"background-color", "background:", "border-top", "border-bottom", "border:"});
}

bool IsBandedTable(const THtmlNode* ANode)
{
  if (!ANode) return false;
  int rows = 0, decoratedRows = 0, decoratedCells = 0, rules = 0;
  auto count = [&](const THtmlNode* n) {
    if (TagIs(n, u"tr")) {
      ++rows;
      if (IsDecoratedRowOrCell(n)) ++decoratedRows;
      if (IsThinRuleRow(n)) ++rules;
    } else if (TagIn(n, {u"td", u"th"})) {
      if (IsDecoratedRowOrCell(n)) ++decoratedCells;
      if (IsThinRuleRow(n)) ++rules;
    }
    return decoratedRows >= 2 || decoratedCells >= 3 || rules >= 1;
  };
  if (!count(ANode))
    ForEachDescendant(ANode, [&](const THtmlNode* n) {
      if (n->Kind != hnElement) return n->Kind == hnText ? vSkip : vContinue;
      return count(n) ? vStop : vContinue;
    });
  return rows >= 3 && (decoratedRows >= 2 || decoratedCells >= 3 || rules >= 1);
}

// ---- Walker hooks ----

bool HasAbsoluteDescendant(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> stack{{ANode, AStyle}};
  int budget = 256;
  while (!stack.empty()) {
    const auto [n, ps] = std::move(stack.back());
    stack.pop_back();
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      if (--budget < 0) return true;
      THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), ps, ASheet);
      if (cs.Display == mdHidden) continue;
      if (cs.PositionKind == mpAbsolute) return true;
      if (!c->Children.empty()) stack.emplace_back(c.get(), std::move(cs));
    }
  }
  return false;
}


namespace {

// Whether the visible HTML of ANode's children, without comments, surely exceeds ALimit: a
// lower bound of its length (trimmed texts and bare opening tags of the elements shown) that
// stops counting at the limit, so that boxes far too long for one container are not written
// out at every level of a deep tree.
bool VisibleHtmlSurelyLonger(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, int ALimit)
{
  struct TFrame {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    size_t Next;
  };
  std::vector<TFrame> stack;
  stack.push_back({ANode, AStyle, 0});
  qsizetype length = 0;
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.Next >= f.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* c = f.Node->Children[f.Next++].get();
    if (c->Kind == hnText) {
      length += QStringView(c->Text).trimmed().size();
    } else if (c->Kind == hnElement) {
      THtmlResolvedStyle cs = ResolveNodeStyle(c, f.Style, ASheet);
      if (cs.Display == mdHidden) continue;
      length += 2 + c->TagName.size();
      if (!c->Children.empty()) stack.push_back({c, std::move(cs), 0});
    }
    if (length > ALimit) return true;
  }
  return false;
}

// Whether a block box holds headings, paragraphs and lists only (no flex, grid, layer or fixed
// height, no loose text): its nested document lays them out as Chromium does. A floated box is
// asked only where AFloated says so; its set height is the nested document's box's, which its
// blocks would lose in the flow.
bool HoldsOnlyTextBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet, bool AFloated)
{
  if (S.HasShadow || S.HasLinearGradient || !IsLowBlank(S.BackgroundImageUrl) || S.Display != mdBlock || S.PositionKind != mpStatic ||
      (S.FloatKind != mfNone) != AFloated || S.IsFlexContainer || S.IsGridContainer || CreatesStackingContext(S) ||
      ((S.HeightPx > 0 || S.MinHeightPx > 0) && !AFloated) || (S.OverflowHidden && !AFloated) || HasDirectText(ANode))
    return false;
  bool any = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement || TagIn(c.get(), {u"style", u"script"})) continue;
    const THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), S, ASheet);
    if (cs.Display == mdHidden) continue;
    // A paragraph set inline (a title running into the text) or floated is no block of the box.
    // A floated box narrower than its line (a sidebar) lays out in a document of its own: a
    // picture or code block in it stays there. One as wide is a page's frame, not a sidebar.
    const bool sidebar = AFloated && (S.WidthPx > 0 || (S.WidthPercent > 0 && S.WidthPercent < 100));
    const bool picture = sidebar && TagIn(c.get(), {u"img"}) && cs.Display == mdImage && cs.ReplacedIsBlock;
    const bool block = TagIn(c.get(), {u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"legend"}) ||
                       (sidebar && TagIn(c.get(), {u"pre", u"div"}));
    if (((!block || cs.Display != mdBlock) && !picture) || cs.FloatKind != mfNone || cs.PositionKind != mpStatic) return false;
    any = true;
  }
  return any;
}

bool IsStaticBoxOfTextBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  return HoldsOnlyTextBlocks(ANode, S, ASheet, false);
}

// A floated box of a set width holding text blocks (a sidebar note beside the text): walked in
// its parent's place its blocks would fall into the flow and lose the float; as a nested document
// it floats as one block and the text after it runs beside it. Its overflow clip changes nothing
// for text that fits its width.
bool FloatsBoxOfTextBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if ((S.FloatKind != mfLeft && S.FloatKind != mfRight) || !(S.WidthPx > 0 || S.WidthPercent > 0)) return false;
  return TagIn(ANode, {u"div", u"aside", u"section", u"article"}) && !IsInheritOne(ANode) && HoldsOnlyTextBlocks(ANode, S, ASheet, true);
}

// A box of text blocks painting a plain colour or border round them. Its nested document bounds
// and centres their lines as Chromium does, which the folded blocks miss (a max-width or auto
// margins do not reach them); rounded and layered boxes keep the builder's box block, which
// paints those.
bool PaintsPlainBoxOfTextBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if ((S.BackgroundColor == 0 && S.BorderWidth <= 0) || S.BorderRadius > 0) return false;
  return IsStaticBoxOfTextBlocks(ANode, S, ASheet);
}

// A box of text blocks painting nothing that bounds them (max-width) or centres them (auto side
// margins): folded into its parent its blocks would lose both.
bool BoundsBoxOfTextBlocks(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  if (S.BackgroundColor != 0 || S.BorderWidth > 0 || S.BorderRadius > 0 || !ANode->Attr(u"bgcolor").isEmpty() ||
      !ANode->Attr(u"background").isEmpty())
    return false;
  // A percent bound stays with the fold: a nested document's box would apply it twice.
  if (S.MaxWidthPercent > 0 || S.WidthPercent > 0) return false;
  const bool bounded = S.MaxWidthPx > 0;
  const bool centred = (S.MarginLeftAuto || S.MarginRightAuto) && (bounded || S.WidthPx > 0);
  return (bounded || centred) && IsDivLike(ANode) && !IsInheritOne(ANode) && IsStaticBoxOfTextBlocks(ANode, S, ASheet);
}

}  // namespace

bool BoxNestedContainer(THtmlLayoutHookCall& A)
{
  const bool bounds = BoundsBoxOfTextBlocks(A.Node, A.Style, A.Context.Stylesheet);
  if (FloatsBoxOfTextBlocks(A.Node, A.Style, A.Context.Stylesheet) &&
      !VisibleHtmlSurelyLonger(A.Node, A.Style, A.Context.Stylesheet, 24576)) {
    const bool background = A.Style.BackgroundColor != 0 || !A.Node->Attr(u"bgcolor").isEmpty();
    const QString html = WrapInContextShellsHtml(A.Node, A.Context.Stylesheet,
                                                 background ? SerializeInheritScopeHtml(A.Node, A.Style, A.Context.Stylesheet)
                                                            : SerializeChildrenRejoiningLinks(A.Node, A.Style, A.Context.Stylesheet),
                                                 !background);
    if (TryAddContainerBlock(A.Context, A.Style, A.SectionKind(), html, A.Node, true)) return true;
  }
  // The sectioning and quoting boxes are never newsletter containers, but a plain colour or
  // border round their text blocks is painted only by a nested document (nav.contents).
  const bool plainSection = TagIn(A.Node, {u"nav", u"aside", u"header", u"footer", u"main", u"blockquote", u"figure", u"address"}) &&
                            !IsInheritOne(A.Node) && PaintsPlainBoxOfTextBlocks(A.Node, A.Style, A.Context.Stylesheet);
  if (!bounds && !plainSection && !IsNestedContainerCandidate(A.Node, A.Style, A.Context.Stylesheet)) return false;
  // A box of text blocks keeps the builder's box block with its blocks after it (the paint
  // layers and insets rest on that), unless it paints a plain colour or border round them or,
  // painting nothing, bounds or centres them.
  // Tables and pictures make the nested document.
  // A wrapper that neither paints nor sizes anything gives a container nothing: its children are
  // walked in its place and decide for themselves (floats keep flowing around the text).
  const THtmlResolvedStyle& S = A.Style;
  const bool boxless = S.BackgroundColor == 0 && IsLowBlank(S.BackgroundImageUrl) && !S.HasLinearGradient && S.BorderWidth <= 0 &&
                       S.BorderRadius <= 0 && !S.HasShadow && S.PaddingLeft <= 0 && S.PaddingTop <= 0 && S.PaddingRight <= 0 &&
                       S.PaddingBottom <= 0 && S.WidthPx <= 0 && S.WidthPercent <= 0 && S.MaxWidthPx <= 0 && S.MaxWidthPercent <= 0 &&
                       !S.MarginLeftAuto && !S.MarginRightAuto && A.Node->Attr(u"bgcolor").isEmpty() && A.Node->Attr(u"background").isEmpty();
  if (boxless) return false;
  // Acceptance would reject it as oversized (the walk may split it instead); traced boxes go on
  // to write that line.
  if (!IsContainerTraceFocus(A.Node) && VisibleHtmlSurelyLonger(A.Node, A.Style, A.Context.Stylesheet, 24576)) {
    A.Context.OversizedContainerNode = A.Node;
    return false;
  }
  // Absolute children stay items of the page placed against this box.
  if (HasAbsoluteDescendant(A.Node, S, A.Context.Stylesheet)) return false;
  bool structured = false;
  ForEachDescendant(A.Node, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return vSkip;
    structured = TagIn(n, {u"table", u"img"});
    return structured ? vStop : vContinue;
  });
  if (!structured && !bounds && !PaintsPlainBoxOfTextBlocks(A.Node, S, A.Context.Stylesheet)) return false;
  // A painted box keeps its decoration in a scope wrapper around its children.
  const bool background = !A.Style.BackgroundImageUrl.isEmpty() || A.Style.BackgroundColor != 0 || !A.Node->Attr(u"background").isEmpty() ||
                          !A.Node->Attr(u"bgcolor").isEmpty();
  // Rules that reach the content through this box or its ancestors (".col3 p") keep matching in
  // the nested document through bare copies of them.
  const QString html =
      WrapInContextShellsHtml(A.Node, A.Context.Stylesheet,
                              background ? SerializeInheritScopeHtml(A.Node, A.Style, A.Context.Stylesheet)
                                         : SerializeChildrenRejoiningLinks(A.Node, A.Style, A.Context.Stylesheet),
                              !background);
  return TryAddContainerBlock(A.Context, A.Style, A.SectionKind(), html, A.Node, false);
}

void InstallContainerLayoutHooks()
{
  static std::once_flag once;
  std::call_once(once, [] {
    InstallPromotedContainerHooks();
    SetHtmlLayoutHook(lhpNestedContainer, BoxNestedContainer);
  });
}

namespace {
// Installed while the program starts, so that a hook set later (a test's own) is not replaced by
// the first build; BuildHtmlLayout's call keeps this unit linked.
const bool kHooksInstalled = (InstallContainerLayoutHooks(), true);
}  // namespace
