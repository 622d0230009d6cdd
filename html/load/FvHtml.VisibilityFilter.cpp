#include "html/load/FvHtml.VisibilityFilter.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.PoolTask.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.PrepareText.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <algorithm>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const THtmlNode* FindElementByTag(const THtmlNode* ARoot, QStringView ATagName)
{
  if (!ARoot) return nullptr;
  std::vector<const THtmlNode*> Todo{ARoot};
  while (!Todo.empty()) {
    const THtmlNode* N = Todo.back();
    Todo.pop_back();
    if (N->Kind == hnElement && HtmlSameText(N->TagName, ATagName)) return N;
    for (auto It = N->Children.rbegin(); It != N->Children.rend(); ++It) Todo.push_back(It->get());
  }
  return nullptr;
}

namespace {

// The "<" in AText from AFrom up to ATo, eight units a step: the head in front of the body may
// hold long style sheets.
size_t CountLessThans(const char16_t* AText, qsizetype AFrom, qsizetype ATo)
{
  size_t N = 0;
  qsizetype I = AFrom;
#if defined(__SSE2__)
  // Each lane counts its matches (a match is -1, subtracted) for at most 32767 steps.
  const __m128i Lt = _mm_set1_epi16(short(u'<'));
  while (I + 8 <= ATo) {
    const qsizetype Stop = std::min(ATo - 7, I + 8 * qsizetype(32767));
    __m128i Lanes = _mm_setzero_si128();
    for (; I < Stop; I += 8)
      Lanes = _mm_sub_epi16(Lanes, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + I)), Lt));
    alignas(16) uint16_t Counts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(Counts), Lanes);
    for (const uint16_t C : Counts) N += C;
  }
#endif
  for (; I < ATo; ++I) N += AText[I] == u'<';
  return N;
}

// The lean tree a parse of APrefix + the body's children + "</body></html>" gives, whose body
// the serialiser fills: null when the prefix does not leave the parser in that body.
std::unique_ptr<THtmlNode> ParsePrefix(const QString& APrefix, qsizetype ABodyAt)
{
  std::unique_ptr<THtmlNode> Root = ParseHtmlNodes(APrefix + QStringLiteral("</body></html>"), false);
  if (!Root || Root->Children.size() != 1) return nullptr;
  THtmlNode* Html = Root->Children[0].get();
  if (!Html->IsElement(u"html") || Html->Children.empty()) return nullptr;
  THtmlNode* Body = Html->Children.back().get();
  const size_t LessThans = size_t(std::count(APrefix.cbegin(), APrefix.cbegin() + ABodyAt + 1, u'<'));
  if (!Body->IsElement(u"body") || !Body->Children.empty() || Body->NodeId != HtmlNodeIdAfter(LessThans, hnElement)) return nullptr;
  return Root;
}

// Pages from this length on parse their sheet on the pool: below it the task's start costs
// about what the parse saves.
constexpr qsizetype kSheetTaskMinLength = 16384;

THtmlFilteredDocument Filter(const QString& AHtml, float AWidth, bool AWithTree)
{
  if (TrimControlText(AHtml).isEmpty()) return {AHtml, nullptr, nullptr};
  try {
    // A long page's style elements are read and parsed on the pool while the page is parsed
    // here; the cache is looked up only after the parse, as without the task.
    THtmlDocumentSheetDraft Draft;
    std::optional<THtmlPoolTask> SheetTask;  // after the draft: joined before it goes
    if (AHtml.size() >= kSheetTaskMinLength) SheetTask.emplace([&Draft, &AHtml, AWidth] { Draft.Prepare(AHtml, AWidth); });
    bool Fostered = false;
    const std::unique_ptr<THtmlNode> Root = ParseHtmlTree(AHtml, Fostered);
    if (!Root) return {AHtml, nullptr, nullptr};
    std::unique_ptr<THtmlCssStylesheet> Sheet;
    if (SheetTask) {
      SheetTask->Join();
      Sheet = Draft.Finish();
    } else {
      Sheet = BuildDocumentStylesheet(AHtml, AWidth);
    }
    const THtmlNode* Html = FindElementByTag(Root.get(), u"html");
    const THtmlNode* Body = FindElementByTag(Root.get(), u"body");
    if (!Body) return {AHtml, nullptr, nullptr};
    THtmlResolvedStyle HtmlStyle = DefaultResolvedStyle();
    if (Html) HtmlStyle = ResolveNodeStyle(Html, DefaultResolvedStyle(), Sheet.get());
    const THtmlResolvedStyle BodyStyle = ResolveNodeStyle(Body, HtmlStyle, Sheet.get());
    const QString Head = HeadHtmlWithCharset(AHtml);
    QString Out;
    // The page keeps its mode: without quirks, tables take the alignment around them.
    if (Root->QuirksMode != hqQuirks) Out += QStringLiteral("<!doctype html>");
    Out += Html ? NodeOpenTagHtml(Html) : QStringLiteral("<html>");
    Out += Head;
    const qsizetype BodyAt = Out.size();
    Out += NodeOpenTagHtml(Body);
    std::unique_ptr<THtmlNode> Tree = AWithTree && !Fostered ? ParsePrefix(Out, BodyAt) : nullptr;
    THtmlVisibleTree Built;
    if (Tree) Built.Parent = Tree->Children[0]->Children.back().get();
    // Written straight behind the head: the body is most of the page.
    Out.reserve(Out.size() + AHtml.size());
    const qsizetype ChildrenAt = Out.size();
    if (BodyStyle.Display != mdHidden) AppendVisibleChildrenHtml(Body, BodyStyle, Sheet.get(), Out, Tree ? &Built : nullptr);
    Out += NodeCloseTagHtml(Body);
    Out += Html ? NodeCloseTagHtml(Html) : QStringLiteral("</html>");
    if (Tree && Built.Refused) Tree.reset();
    if (Tree) {
      // Each node's id counts the "<" up to where its source begins, as the parser counts them:
      // those in front of the body's children and those the serialiser counted.
      const size_t Before = CountLessThans(reinterpret_cast<const char16_t*>(Out.constData()), 0, ChildrenAt);
      for (const auto& [Node, LessThans] : Built.Starts) Node->NodeId = HtmlNodeIdAfter(Before + LessThans, Node->Kind);
      // Lean but where the filter changed what a text stands between: only those parents are
      // looked at again, not the whole tree.
      std::vector<THtmlNode*>& Parents = Built.BlankParents;
      std::sort(Parents.begin(), Parents.end());
      Parents.erase(std::unique(Parents.begin(), Parents.end()), Parents.end());
      for (THtmlNode* P : Parents) MakeHtmlChildrenLean(P, true);
      if (Built.TrimmedParent) MakeHtmlChildrenLean(Built.TrimmedParent, false);
    }
    if (!Tree) Sheet.reset();
    else Sheet->KeepStyleNotes(Tree.get(), std::move(Built.Notes));
    return {std::move(Out), std::move(Tree), std::move(Sheet)};
  } catch (const Exception& E) {
    ComponentLog(QStringLiteral("MAILHTML"),
                 QStringLiteral("viewport visibility filter skipped after DOM/CSS prune failure: ") + E.Message());
    return {AHtml, nullptr, nullptr};
  }
}

}  // namespace

QString ApplyViewportVisibilityFilter(const QString& AHtml, float AWidth) { return Filter(AHtml, AWidth, false).Html; }

THtmlFilteredDocument ApplyViewportVisibilityFilterWithTree(const QString& AHtml, float AWidth) { return Filter(AHtml, AWidth, true); }
