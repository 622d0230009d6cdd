#include "html/css/FvHtml.CssCascade.h"

#include "html/css/FvHtml.CssBoxes.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssDefaults.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssFonts.h"
#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Selectors.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using namespace FvCss;

namespace {

const QString kCategory = QStringLiteral("MAILHTML");

bool IsTraceElement(const QString& AClassText)
{
  for (const char* token : {"list-one-two-module-title", "list-one-two-price", "bottomnavigation-v1-title", "item-title"})
    if (AClassText.contains(QLatin1String(token))) return true;
  return false;
}

void ScanTraceSelectors(const THtmlCssStylesheet& ASheet, bool& AModule, bool& ABottom)
{
  AModule = ABottom = false;
  for (const THtmlCssRule& r : ASheet.Rules()) {
    const QString s = Lower(Trim(r.Selector));
    AModule = AModule || s.contains(QLatin1String(".list-one-two-module-title"));
    ABottom = ABottom || s.contains(QLatin1String(".bottomnavigation-v1-title"));
    if (AModule && ABottom) return;
  }
}

QString Bool(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

// A textarea's size follows its cols and rows and a select's its option texts, which the cache
// key does not hold: those never share a cached style.
bool BypassesCache(QStringView ATag) { return SameText(ATag, u"textarea") || SameText(ATag, u"select"); }

// A closed details element shows only its first summary: the browsers keep the rest out of its
// box, whatever the rules say. Not in the cache key, so such elements are not cached.
bool HiddenByClosedDetails(const THtmlNode* ANode)
{
  const THtmlNode* details = ANode ? ANode->Parent : nullptr;
  if (!details || details->Kind != hnElement || !SameText(details->TagName, u"details") || details->FindAttribute(u"open"))
    return false;
  for (const auto& child : details->Children) {
    if (child->Kind != hnElement || !SameText(child->TagName, u"summary")) continue;
    return child.get() != ANode;
  }
  return true;
}

// Whether the element's dir attribute (or null) says auto (as Attr trims it).
bool IsAutoDirection(const THtmlAttribute* a)
{
  if (!a) return false;
  QStringView v(a->Value);
  while (!v.isEmpty() && v.front().unicode() <= 0x20) v = v.sliced(1);
  while (!v.isEmpty() && v.back().unicode() <= 0x20) v.chop(1);
  return SameText(v, u"auto");
}

// Whether a cell's declarations may say padding:inherit (a cheap test, never a miss).
bool MayInheritPadding(const QString& AStyleText, const QList<int>& ACandidates, const QList<THtmlCssRule>& ARules)
{
  if (CssTextMayInheritPadding(AStyleText)) return true;
  for (const int i : ACandidates)
    if (ARules[i].MayInheritPadding) return true;
  return false;
}

// The row's style with the padding its rules give it: a row's box drops its padding, yet its
// computed value is what a cell's padding:inherit takes.
THtmlResolvedStyle RowStyleWithComputedPadding(const THtmlNode* ARow, const THtmlResolvedStyle& ARowStyle,
                                               THtmlCssStylesheet* ASheet)
{
  THtmlResolvedStyle S = ARowStyle;
  S.PaddingLeft = S.PaddingTop = S.PaddingRight = S.PaddingBottom = 0;
  S.PaddingLeftPercent = S.PaddingTopPercent = S.PaddingRightPercent = S.PaddingBottomPercent = 0;
  const QList<int> candidates = ASheet->GetCandidateRuleIndexes(ARow);
  const QList<THtmlCssRule>& rules = ASheet->Rules();
  std::vector<bool> matches(size_t(candidates.size()));
  for (qsizetype i = 0; i < candidates.size(); ++i)
    matches[size_t(i)] = MatchesCssSelector(rules[candidates[i]].Selector, ARow);
  const QString styleAttribute = ARow->Attr(u"style");
  const float w = std::max(ARowStyle.WidthPx, ARowStyle.MaxWidthPx), h = ARowStyle.HeightPx;
  for (const int phase : {int(cssPhaseNormal), int(cssPhaseImportant)}) {
    for (qsizetype i = 0; i < candidates.size(); ++i)
      if (matches[size_t(i)]) ApplyCssDeclarations(S, rules[candidates[i]].StyleText, w, h, phase, &ARowStyle);
    ApplyCssDeclarations(S, styleAttribute, w, h, phase, &ARowStyle);
  }
  THtmlResolvedStyle Out = ARowStyle;
  Out.PaddingLeft = S.PaddingLeft;
  Out.PaddingTop = S.PaddingTop;
  Out.PaddingRight = S.PaddingRight;
  Out.PaddingBottom = S.PaddingBottom;
  Out.PaddingLeftPercent = S.PaddingLeftPercent;
  Out.PaddingTopPercent = S.PaddingTopPercent;
  Out.PaddingRightPercent = S.PaddingRightPercent;
  Out.PaddingBottomPercent = S.PaddingBottomPercent;
  return Out;
}

// The font size the element ends with: its starting size AStart under the font declarations of
// the matched rules and the style attribute, in cascade order.
float FinalFontSize(const THtmlResolvedStyle& AStart, const QList<int>& ACandidates, std::span<const signed char> AMatches,
                    const QList<THtmlCssRule>& ARules, const QString& AStyleAttribute, const THtmlResolvedStyle* AParent)
{
  bool named = CssTextMayNameFontSize(AStyleAttribute);
  for (qsizetype i = 0; i < ACandidates.size() && !named; ++i) named = AMatches[size_t(i)] > 0 && ARules[ACandidates[i]].MayNameFontSize;
  if (!named) return AStart.FontSize;
  THtmlResolvedStyle S = AStart;
  for (const int phase : {int(cssPhaseNormal), int(cssPhaseImportant)}) {
    for (qsizetype i = 0; i < ACandidates.size(); ++i)
      if (AMatches[size_t(i)] > 0 && ARules[ACandidates[i]].MayNameFontSize)
        ApplyCssFontSizeDeclarations(S, ARules[ACandidates[i]].StyleText, phase, AParent);
    ApplyCssFontSizeDeclarations(S, AStyleAttribute, phase, AParent);
  }
  return S.FontSize;
}

// The direction the element ends with, from its starting style AStart under the
// direction declarations of the matched rules and the style attribute, in cascade order.
THtmlTextDirectionKind FinalDirection(const THtmlResolvedStyle& AStart, const QList<int>& ACandidates,
                                      std::span<const signed char> AMatches, const QList<THtmlCssRule>& ARules,
                                      const QString& AStyleAttribute, const THtmlResolvedStyle* AParent)
{
  bool named = CssTextMayNameDirection(AStyleAttribute);
  for (qsizetype i = 0; i < ACandidates.size() && !named; ++i) named = AMatches[size_t(i)] > 0 && ARules[ACandidates[i]].MayNameDirection;
  if (!named) return AStart.TextDirection;
  THtmlResolvedStyle S = AStart;
  for (const int phase : {int(cssPhaseNormal), int(cssPhaseImportant)}) {
    for (qsizetype i = 0; i < ACandidates.size(); ++i)
      if (AMatches[size_t(i)] > 0 && ARules[ACandidates[i]].MayNameDirection)
        ApplyCssDirectionDeclarations(S, ARules[ACandidates[i]].StyleText, phase, AParent);
    ApplyCssDirectionDeclarations(S, AStyleAttribute, phase, AParent);
  }
  return S.TextDirection;
}

// What a size that scales a keyword is multiplied by where the face changes to or from the bare
// generic monospace, whose keywords are smaller (medium 13 px against 16), as in browsers. A
// keyword the element names itself was taken from the ordinary scale.
float MonospaceFontScale(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, const THtmlResolvedStyle& AStyle)
{
  const bool to = AStyle.FontFamily == u"monospace";
  const bool from = !AStyle.FontSizeKeywordOwn && AParent.FontFamily == u"monospace";
  if (to == from) return 1;
  const int k = AStyle.FontSizeKeyword;
  const float normal = NormalKeywordSize(k), fixed = MonospaceKeywordSize(k, InQuirksMode(ANode));
  if (normal <= 0 || fixed <= 0) return 1;
  return to ? fixed / normal : normal / fixed;
}

// Sets the size to AFontSize, with the line heights that follow it.
void SetScaledFontSize(THtmlResolvedStyle& AStyle, float AFontSize)
{
  AStyle.FontSize = AFontSize;
  if (AStyle.LineHeightIsUnitless) AStyle.LineHeight = AFontSize * AStyle.LineHeightMultiplier;
  else if (AStyle.LineHeightFontFactor > 0) AStyle.LineHeight = AFontSize * AStyle.LineHeightFontFactor;
}

}  // namespace

namespace {

// The key seed of a parent style its caller has none for. Such callers mostly walk a subtree,
// coming back to a few ancestors again and again, so the last few parents are kept beside their
// seeds: comparing styles costs less than hashing one, and equal styles hash equal.
THtmlResolvedStyleKeySeed ParentSeedOf(const THtmlResolvedStyle& AParentStyle)
{
  constexpr size_t kKept = 8;
  struct TLastParents {
    std::array<std::optional<THtmlResolvedStyle>, kKept> Styles;
    std::array<THtmlResolvedStyleKeySeed, kKept> Seeds;
    size_t Next = 0;
    size_t Hit = 0;  // the slot that answered last: siblings ask for one parent in a row
  };
  thread_local TLastParents last;
  for (size_t k = 0; k < kKept; ++k) {
    const size_t i = (last.Hit + k) % kKept;
    if (last.Styles[i] && *last.Styles[i] == AParentStyle) {
      last.Hit = i;
      return last.Seeds[i];
    }
  }
  const size_t at = last.Next;
  last.Next = (at + 1) % kKept;
  last.Seeds[at] = ComputeResolvedStyleKeySeed(AParentStyle);
  last.Styles[at] = AParentStyle;
  last.Hit = at;
  return last.Seeds[at];
}

THtmlResolvedStyle WithLink(const THtmlResolvedStyle& AStyle, const QString& ALinkHref)
{
  THtmlResolvedStyle S = AStyle;
  S.LinkHref = ALinkHref;
  return S;
}

// A style of the sheet's cache and the link its element puts in place of the stored one.
struct TCachedStyleHit {
  const THtmlResolvedStyle* Style = nullptr;
  QString LinkHref;
  uint64_t Serial = 0;  // the sheet's number of the stored style, 0 where none
};

// AHit set to the style the cache stores under AKey, with ANode's link (no part of a key), and
// ASeed to its seed; false where the cache holds none.
bool FindCachedStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                     const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyleKeySeed& ASeed, TCachedStyleHit& AHit)
{
  const THtmlResolvedStyle* stored = AStylesheet->FindResolvedStyle(AKey, ASeed, AHit.Serial);
  if (!stored) return false;
  AHit.Style = stored;
  AHit.LinkHref = SameText(ANode->TagName, u"a") ? AnchorLinkHref(ANode) : AParentStyle.LinkHref;
  return true;
}

// The style of ANode, or nothing with AHit set where the sheet's cache answers: most elements are
// answered there, and a caller that keeps one record for equal styles then copies none.
std::optional<THtmlResolvedStyle> ResolveStyleOrHit(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                                    THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyleKeySeed* AParentSeed,
                                                    std::optional<THtmlResolvedStyleKeySeed>* AOwnSeed, TCachedStyleHit& AHit,
                                                    THtmlStyleNote* ANote = nullptr)
{
  if (!AStylesheet) {
    THtmlResolvedStyle S = DeriveElementStyle(ANode, AParentStyle);
    const float scale = MonospaceFontScale(ANode, AParentStyle, S);
    if (scale != 1) {
      const float em = S.FontSize * scale;
      ScaleUserAgentEmMargins(Lower(ANode->TagName), S.FontSize, em, S);
      SetScaledFontSize(S, em);
    }
    if (HiddenByClosedDetails(ANode)) S.Display = mdHidden;
    return S;
  }
  // Up to the cache's answer nothing is copied or lower-cased: most elements are answered there.
  const QStringView rawTag(ANode->TagName);
  // A direction taken from the element's own text is not in the key.
  // The key's walk over the attributes finds id, class and dir too.
  THtmlKeyAttributes found;
  const THtmlResolvedStyleKeySeed parentSeed = AParentSeed ? *AParentSeed : ParentSeedOf(AParentStyle);
  THtmlResolvedStyleCacheKey key = ComputeResolvedStyleCacheKey(ANode, parentSeed, &found);
  const bool closedDetails = HiddenByClosedDetails(ANode);
  bool cached = !BypassesCache(rawTag) && !SameText(rawTag, u"bdi") && !IsAutoDirection(found.Dir) && !closedDetails;
  if (const int list = ListContextKey(ANode)) {
    key.HashA = (key.HashA ^ uint64_t(list) << 40) * 0x100000001B3ull;
    key.HashB = (key.HashB + uint64_t(list) * 0xD6E8FEB86659FD93ull) * 0xC2B2AE3D27D4EB4Full;
  }
  const QList<int> candidates = AStylesheet->GetCandidateRuleIndexes(ANode, found.Id, found.Class);
  const QList<THtmlCssRule>& rules = AStylesheet->Rules();
  // Whether a rule that looks at ancestors, siblings, attributes or pseudo-classes matches is not
  // decided by the key (two list items of equal attributes under one parent differ in
  // :first-child), so the key also takes the indexes of those rules that match. On the stack for
  // the usual few candidates.
  constexpr qsizetype kInlineMatches = 64;
  std::array<signed char, kInlineMatches> inlineMatches;
  std::vector<signed char> heapMatches;
  if (candidates.size() > kInlineMatches) heapMatches.resize(size_t(candidates.size()));
  const std::span<signed char> matches(candidates.size() > kInlineMatches ? heapMatches.data() : inlineMatches.data(),
                                       size_t(candidates.size()));
  std::fill(matches.begin(), matches.end(), -1);
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    if (rules[candidates[i]].ContextFree) continue;
    matches[size_t(i)] = MatchesCssSelector(rules[candidates[i]].Selector, ANode) ? 1 : 0;
    if (matches[size_t(i)] == 0) continue;
    key.HashA = (key.HashA ^ uint64_t(candidates[i] + 1)) * 0x100000001B3ull;
    key.HashB = (key.HashB + uint64_t(candidates[i] + 1) * 0x9E3779B97F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
  }
  // The row's padding is not in the key, so a cell that may inherit it is resolved on its own.
  const THtmlResolvedStyle* inheritFrom = &AParentStyle;
  // Made only for such a cell: most elements are answered by the cache below. On the heap: a
  // declared optional of a style is zeroed whole, for every element.
  std::unique_ptr<const THtmlResolvedStyle> rowWithPadding;
  if (AParentStyle.Display == mdTableRow && (SameText(rawTag, u"td") || SameText(rawTag, u"th")) && ANode->Parent &&
      ANode->Parent->Kind == hnElement && MayInheritPadding(ANode->Attr(u"style"), candidates, rules)) {
    rowWithPadding = std::make_unique<const THtmlResolvedStyle>(RowStyleWithComputedPadding(ANode->Parent, AParentStyle, AStylesheet));
    inheritFrom = rowWithPadding.get();
    cached = false;
  }
  // Most elements are answered here: copied straight into the caller's result.
  // The link is no part of a seed, so the stored style's seed is the result's.
  THtmlResolvedStyleKeySeed seed;
  // Either way the cache holds the style under this key after the return.
  if (ANote && cached) *ANote = {ANode, key, parentSeed, true};
  if (cached && FindCachedStyle(ANode, AParentStyle, AStylesheet, key, seed, AHit)) {
    if (AOwnSeed) *AOwnSeed = seed;
    return std::nullopt;
  }
  const QString tag = Lower(ANode->TagName);
  const QString styleAttribute = ANode->Attr(u"style");
  THtmlResolvedStyle S;
  // Every relative font size of this element refers to the inherited size, as in CSS, however
  // many rules declare one.
  const THtmlFontSizeBaseScope fontBase(AParentStyle.FontSize);
  // Read only past the cache, which most elements hit.
  const QString styleText = Lower(styleAttribute);
  const QString classText = Lower(ANode->Attr(u"class"));
  const QString parentClassText = ANode->Parent ? Lower(ANode->Parent->Attr(u"class")) : QString();
  const bool trace = IsTraceElement(classText);
  S = DeriveElementStyle(ANode, AParentStyle);
  MarkListDefaultPadding(tag, S);
  const float w = std::max(AParentStyle.WidthPx, AParentStyle.MaxWidthPx);
  // A percentage height is of the parent's content box: a border-box height gives up its padding
  // and the borders drawn above and below (a search box's button as tall as the box's inside).
  float h = AParentStyle.HeightPx;
  if (h > 0 && AParentStyle.BoxSizingKind == mbxBorderBox) {
    auto side = [&AParentStyle](THtmlBorderEdge AEdge) {
      if (!AParentStyle.BorderEdges.Has(AEdge)) return 0.0f;
      const float own = std::max(0.0f, AParentStyle.BorderSideWidths[AEdge]);
      return own > 0 ? own : std::max(0.0f, AParentStyle.BorderWidth);
    };
    h = std::max(0.0f, h - std::max(0.0f, AParentStyle.PaddingTop) - std::max(0.0f, AParentStyle.PaddingBottom) - side(hbeTop) - side(hbeBottom));
  }
  if (trace) {
    bool module = false, bottom = false;
    ScanTraceSelectors(*AStylesheet, module, bottom);
    ComponentLog(kCategory,
                 FvFormat("css-trace start tag=%s class=%s parentClass=%s inline=%s candidates=%d viewport=%.2f parentWidth=%.2f "
                          "parentMax=%.2f rules=%d hasModule=%s hasBottom=%s",
                          {tag, classText.left(120), parentClassText.left(120), styleText.left(180), int64_t(candidates.size()),
                           double(AStylesheet->ViewportWidth()), double(AParentStyle.WidthPx), double(AParentStyle.MaxWidthPx),
                           int64_t(AStylesheet->Rules().size()), Bool(module), Bool(bottom)}));
  }
  ApplyPresentationalAttributes(ANode, S);
  for (qsizetype i = 0; i < candidates.size(); ++i)
    if (matches[size_t(i)] < 0) matches[size_t(i)] = MatchesCssSelector(rules[candidates[i]].Selector, ANode) ? 1 : 0;
  // Every em length of the element refers to its final font size, whichever rule sets it, and
  // rem to the root's.
  const float em = FinalFontSize(S, candidates, matches, rules, styleAttribute, inheritFrom);
  ScaleUserAgentEmMargins(tag, AParentStyle.FontSize, em, S);
  ScaleFormControlDefaults(ANode, em, S);
  const THtmlTextDirectionKind direction = FinalDirection(S, candidates, matches, rules, styleAttribute, inheritFrom);
  // A rule that turns the direction around turns the inline sides the style attribute named.
  if ((direction == mtdRtl) != (S.TextDirection == mtdRtl) && styleAttribute.contains(QLatin1String("-inline"), Qt::CaseInsensitive)) {
    THtmlResolvedStyle again = DeriveElementStyle(ANode, AParentStyle, direction);
    MarkListDefaultPadding(tag, again);
    ApplyPresentationalAttributes(ANode, again);
    ScaleUserAgentEmMargins(tag, AParentStyle.FontSize, em, again);
    ScaleFormControlDefaults(ANode, em, again);
    S = std::move(again);
  }
  // revert rolls a property back to the built-in look, kept only when a block may say it.
  bool reverts = styleAttribute.contains(QLatin1String("revert"), Qt::CaseInsensitive);
  for (qsizetype i = 0; i < candidates.size() && !reverts; ++i) reverts = matches[size_t(i)] > 0 && rules[candidates[i]].MayRevert;
  const THtmlCssInlineDirectionScope sides(direction);
  auto cascade = [&](THtmlResolvedStyle& AStyle, float AEm) {
    const THtmlCssFontLengthScope lengths(AEm, tag == u"html" ? 0 : AStylesheet->RootFontSize());
    const std::optional<THtmlResolvedStyle> userAgent = reverts ? std::optional<THtmlResolvedStyle>(AStyle) : std::nullopt;
    const THtmlCssRevertScope revert(userAgent ? &*userAgent : nullptr);
    for (const int phase : {int(cssPhaseNormal), int(cssPhaseImportant)}) {
      for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (matches[size_t(i)] == 0) continue;
        const THtmlCssRule& rule = rules[candidates[i]];
        if (trace)
          ComponentLog(kCategory, FvFormat("css-trace match phase=%s tag=%s class=%s selector=%s style=%s",
                                           {phase == cssPhaseNormal ? QStringLiteral("normal") : QStringLiteral("important"), tag,
                                            classText.left(120), rule.Selector.left(160), Lower(rule.StyleText).left(180)}));
        ApplyCssDeclarations(AStyle, rule.StyleText, w, h, phase, inheritFrom);
      }
      ApplyCssDeclarations(AStyle, styleAttribute, w, h, phase, inheritFrom);
    }
  };
  // The face is known only after the rules, so a size they leave scaling a keyword keeps the
  // starting style for a second pass with the em lengths of the scaled size.
  auto mayNameMonospace = [&](QStringView AText) {
    return AText.contains(QLatin1String("monospace"), Qt::CaseInsensitive) || AText.contains(QLatin1String("var("), Qt::CaseInsensitive);
  };
  bool mayScale = S.FontFamily == u"monospace" || AParentStyle.FontFamily == u"monospace" || mayNameMonospace(styleAttribute);
  // A rule's text is read for the two words once, not once an element.
  const int monospaceWord = mayScale ? -1 : AStylesheet->DeclarationWord(QLatin1String("monospace"));
  const int varWord = mayScale ? -1 : AStylesheet->DeclarationWord(QLatin1String("var("));
  const auto ruleMayNameMonospace = [&](int ARule) {
    if (monospaceWord < 0 || varWord < 0) return mayNameMonospace(rules[ARule].StyleText);
    return AStylesheet->RuleDeclarationsHold(ARule, monospaceWord) || AStylesheet->RuleDeclarationsHold(ARule, varWord);
  };
  for (qsizetype i = 0; i < candidates.size() && !mayScale; ++i)
    mayScale = matches[size_t(i)] > 0 && ruleMayNameMonospace(candidates[i]);
  std::optional<THtmlResolvedStyle> start;
  if (mayScale) start = S;
  cascade(S, em);
  if (const float scale = MonospaceFontScale(ANode, AParentStyle, S); scale != 1) {
    if (start) {
      ScaleUserAgentEmMargins(tag, em, em * scale, *start);
      S = std::move(*start);
      cascade(S, em * scale);
    }
    SetScaledFontSize(S, S.FontSize * scale);
  }
  PlaceListDefaultPadding(tag, S);
  PlaceTextAlignEnd(S);
  ApplyBorderStyles(S);
  ApplyBorderBevels(S);
  ApplyTableDisplayByTag(ANode, S);
  ResetTableRowBox(ANode, S);
  DropUnusedZIndex(AParentStyle, S);
  if (tag == u"img" && S.Display != mdHidden) {
    S.ReplacedIsBlock = S.Display == mdBlock && !S.IsInlineBlock;
    S.Display = mdImage;
  }
  if (IsHiddenContentStyle(tag, styleText, S) || closedDetails) S.Display = mdHidden;
  PlaceBaselineShift(S, AParentStyle);
  if (trace)
    ComponentLog(kCategory, FvFormat("css-trace final tag=%s class=%s font=%.2f line=%.2f bold=%s display=%d align=%d",
                                     {tag, classText.left(120), double(S.FontSize), double(S.LineHeight), Bool(S.Bold),
                                      int64_t(S.Display), int64_t(S.TextAlign)}));
  S.ReconcileMinMaxWidth();
  if (tag == u"html") AStylesheet->SetRootFontSize(S.FontSize);
  if (cached) {
    seed = AStylesheet->StoreResolvedStyle(key, S);
    if (AOwnSeed) *AOwnSeed = seed;
  }
  return S;
}

THtmlResolvedStyle ResolveStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                                const THtmlResolvedStyleKeySeed* AParentSeed, std::optional<THtmlResolvedStyleKeySeed>* AOwnSeed = nullptr,
                                THtmlStyleNote* ANote = nullptr)
{
  TCachedStyleHit hit;
  std::optional<THtmlResolvedStyle> own = ResolveStyleOrHit(ANode, AParentStyle, AStylesheet, AParentSeed, AOwnSeed, hit, ANote);
  // Copied straight into the caller's result.
  if (!own) return WithLink(*hit.Style, hit.LinkHref);
  return std::move(*own);
}

}  // namespace

namespace {

// The thread's map's record of ANode, or null. Copied straight into the caller's result: most
// elements of a layout are answered here.
const THtmlResolvedStyle* StoredStyle(const THtmlNode* ANode, const THtmlCssStylesheet* AStylesheet)
{
  if (!AStylesheet) return nullptr;
  const THtmlComputedStyleMap* map = ThreadComputedStyleMap();
  return map ? map->Find(ANode) : nullptr;
}

}  // namespace

THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet)
{
  if (const THtmlResolvedStyle* stored = StoredStyle(ANode, AStylesheet)) return *stored;
  return ResolveStyle(ANode, AParentStyle, AStylesheet, nullptr);
}

THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                                    const THtmlResolvedStyleKeySeed& AParentSeed)
{
  if (const THtmlResolvedStyle* stored = StoredStyle(ANode, AStylesheet)) return *stored;
  return ResolveStyle(ANode, AParentStyle, AStylesheet, &AParentSeed);
}

namespace {

THtmlResolvedStyle ResolveNodeStyleNoting(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                          THtmlCssStylesheet* AStylesheet, const THtmlResolvedStyleKeySeed& AParentSeed,
                                          std::optional<THtmlResolvedStyleKeySeed>& AOwnSeed, THtmlStyleNote* ANote)
{
  AOwnSeed.reset();
  // The map's record keeps its seed where the build knew it.
  if (const THtmlComputedStyleMap* map = AStylesheet ? ThreadComputedStyleMap() : nullptr) {
    const THtmlResolvedStyleKeySeed* seed = nullptr;
    if (const THtmlResolvedStyle* stored = map->Find(ANode, seed)) {
      if (seed) AOwnSeed = *seed;
      return *stored;
    }
  }
  return ResolveStyle(ANode, AParentStyle, AStylesheet, &AParentSeed, &AOwnSeed, ANote);
}

}  // namespace

THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                                    const THtmlResolvedStyleKeySeed& AParentSeed, std::optional<THtmlResolvedStyleKeySeed>& AOwnSeed)
{
  return ResolveNodeStyleNoting(ANode, AParentStyle, AStylesheet, AParentSeed, AOwnSeed, nullptr);
}

THtmlResolvedStyle ResolveNodeStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
                                    const THtmlResolvedStyleKeySeed& AParentSeed, std::optional<THtmlResolvedStyleKeySeed>& AOwnSeed,
                                    THtmlStyleNote& ANote)
{
  ANote = THtmlStyleNote();
  return ResolveNodeStyleNoting(ANode, AParentStyle, AStylesheet, AParentSeed, AOwnSeed, &ANote);
}

void THtmlComputedStyleMap::Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet)
{
  FNodes.Reset(0);
  FRecords.clear();
  FRecordCount = 0;
  FLeafStyles.clear();
  if (!ARoot) return;
  const auto isLeaf = [ARoot](const THtmlNode* N) { return N != ARoot && N->Kind != hnElement && N->Children.empty(); };
  // Sized once: each growth would move every style stored so far.
  qsizetype count = 0, leaves = 0;
  for (std::vector<const THtmlNode*> todo{ARoot}; !todo.empty();) {
    const THtmlNode* n = todo.back();
    todo.pop_back();
    ++(isLeaf(n) ? leaves : count);
    for (const auto& child : n->Children) todo.push_back(child.get());
  }
  FNodes.Reset(size_t(count + leaves));
  // What an earlier pass over this very tree noted, in the order met here.
  const std::vector<THtmlStyleNote> notes = AStylesheet ? AStylesheet->TakeStyleNotes(ARoot) : std::vector<THtmlStyleNote>();
  size_t nextNote = 0;
  // Iterative, parents before children, so no tree depth can exhaust the stack.
  struct TItem {
    const THtmlNode* Node;
    const THtmlNode* Parent;
    size_t Seed;  // into seeds: the parent style's key share, hashed once for all its children
    TRecord* ParentRecord;
  };
  std::vector<THtmlResolvedStyleKeySeed> seeds{ComputeResolvedStyleKeySeed(ABaseStyle)};
  // The record stored last among the children of each parent record (in the record, and here
  // for the root): nodes under equal parents mostly repeat their cousins' styles.
  TRecord* rootPrevious = nullptr;
  std::vector<TItem> stack{{ARoot, nullptr, 0, nullptr}};
  while (!stack.empty()) {
    const TItem item = stack.back();
    stack.pop_back();
    if (isLeaf(item.Node)) {
      FNodes.Insert(item.Node, {nullptr, item.Parent});
      continue;
    }
    // A parent is stored before its children are taken from the stack.
    const THtmlResolvedStyle& parent = item.ParentRecord ? item.ParentRecord->Style : ABaseStyle;
    // As ResolveNodeStyle does, but a style of the sheet's cache (with its link) is read where it
    // is stored: most elements share the record of a cousin, and then nothing is copied.
    std::optional<THtmlResolvedStyleKeySeed> known;
    TCachedStyleHit hit;
    // Made in place by the lambda's return: a declared optional of a style is zeroed whole.
    std::optional<THtmlResolvedStyle> own = [&]() -> std::optional<THtmlResolvedStyle> {
      if (item.Node->Kind != hnElement) return DeriveElementStyle(item.Node, parent);
      if (const THtmlComputedStyleMap* map = AStylesheet ? ThreadComputedStyleMap() : nullptr) {
        const THtmlResolvedStyleKeySeed* stored = nullptr;
        hit.Style = map->Find(item.Node, stored);
        if (hit.Style) {
          if (stored) known = *stored;
          hit.LinkHref = hit.Style->LinkHref;
          return std::nullopt;
        }
      }
      // A noted element under a parent of the noted seed has the noted key: its tag, attributes
      // and context are the noted ones. The cache answers for it as for that key, unless the
      // style has left the cache since.
      if (nextNote < notes.size() && notes[nextNote].Node == item.Node) {
        const THtmlStyleNote& note = notes[nextNote++];
        const THtmlResolvedStyleKeySeed& parentSeed = seeds[item.Seed];
        THtmlResolvedStyleKeySeed stored;
        if (note.Valid && note.ParentSeed.A == parentSeed.A && note.ParentSeed.B == parentSeed.B &&
            FindCachedStyle(item.Node, parent, AStylesheet, note.Key, stored, hit)) {
          known = stored;
          return std::nullopt;
        }
      }
      return ResolveStyleOrHit(item.Node, parent, AStylesheet, &seeds[item.Seed], &known, hit);
    }();
    const THtmlResolvedStyle& style = own ? *own : *hit.Style;
    const QString& link = own ? own->LinkHref : hit.LinkHref;
    size_t seed = 0;  // read only by element children through the sheet, which get their own
    if (AStylesheet && std::any_of(item.Node->Children.begin(), item.Node->Children.end(),
                                   [](const auto& c) { return c->Kind == hnElement; })) {
      seed = seeds.size();
      // The link is no part of a seed.
      seeds.push_back(known ? *known : ComputeResolvedStyleKeySeed(style));
      known = seeds.back();
    }
    // The seed stays with the record: the cell memo's keys would hash the styles of rows and
    // cells again.
    TRecord*& prior = item.ParentRecord ? item.ParentRecord->LastChild : rootPrevious;
    // A record once found equal to a stored style is equal to it again: only the link may differ.
    const bool seen = prior && !own && hit.Serial != 0 && (prior->EqualSerials[0] == hit.Serial || prior->EqualSerials[1] == hit.Serial);
    const bool same = prior && prior->SeedKnown == known.has_value() &&
                      (!known || (prior->Seed.A == known->A && prior->Seed.B == known->B)) &&
                      (seen ? prior->Style.LinkHref == link : prior->Style.Equals(style, link));
    // Cousins often alternate between two stored styles equal to one record (odd and even rows).
    if (same && !own && hit.Serial != 0 && !seen) {
      prior->EqualSerials[1] = prior->EqualSerials[0];
      prior->EqualSerials[0] = hit.Serial;
    }
    TRecord* record = prior;
    if (!same) {
      if (FRecords.empty() || FRecords.back().size() == FRecords.back().capacity()) FRecords.emplace_back().reserve(kRecordBlock);
      const THtmlResolvedStyleKeySeed recordSeed = known ? *known : THtmlResolvedStyleKeySeed();
      record = own ? &FRecords.back().emplace_back(std::move(*own), recordSeed, known.has_value())
                   : &FRecords.back().emplace_back(*hit.Style, hit.LinkHref, recordSeed, known.has_value());
      ++FRecordCount;
    }
    prior = record;
    FNodes.Insert(item.Node, {record, nullptr});
    for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
      stack.push_back({it->get(), item.Node, seed, record});
  }
}

const THtmlResolvedStyle* THtmlComputedStyleMap::Find(const THtmlNode* ANode) const
{
  const TNodeEntry* entry = FNodes.Find(ANode);
  if (!entry) return nullptr;
  if (entry->Record) return &entry->Record->Style;
  auto [known, added] = FLeafStyles.try_emplace(ANode);
  // A leaf's parent is never a leaf, so it is stored.
  if (added) known->second = DeriveElementStyle(ANode, FNodes.Find(entry->LeafParent)->Record->Style);
  return &known->second;
}

const THtmlResolvedStyle* THtmlComputedStyleMap::Find(const THtmlNode* ANode, const THtmlResolvedStyleKeySeed*& ASeed) const
{
  ASeed = nullptr;
  const TNodeEntry* entry = FNodes.Find(ANode);
  if (!entry) return nullptr;
  if (!entry->Record) return Find(ANode);
  if (entry->Record->SeedKnown) ASeed = &entry->Record->Seed;
  return &entry->Record->Style;
}

bool THtmlComputedStyleMap::TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle&, THtmlResolvedStyle& AStyle) const
{
  const THtmlResolvedStyle* found = Find(ANode);
  if (!found) {
    AStyle = THtmlResolvedStyle();
    return false;
  }
  AStyle = *found;
  return true;
}
