#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellMemo.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDefaults.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.FormControls.h"
#include "html/dom/FvHtml.NodeTable.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Selectors.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"
#include "html/layout/FvHtml.ImageCandidates.h"
#include "html/layout/FvHtml.LayoutButtons.h"
#include "html/layout/FvHtml.LayoutCellContent.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutContainers.h"
#include "html/layout/FvHtml.LayoutTableWidths.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.LayoutRewrites.h"
#include "html/layout/FvHtml.LayoutSerialize.h"
#include "html/layout/FvHtml.LayoutCellHtml.h"
#include "html/layout/FvHtml.LayoutWrappers.h"
#include "html/layout/FvHtml.StyledWalk.h"

#include <QJsonArray>
#include <QRunnable>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const IHtmlTextMeasurer* GMeasurer = nullptr;
THtmlLayoutSheetBuilder GSheetBuilder;

// Child positions and element paths of the tree a build walks, so that a path costs its own
// length and the children of a parent are counted once, however many siblings ask (every
// block asks for two paths), and the facts every row of a table asks of it. Installed for the
// duration of one build on its thread; each entry is checked against the node it describes
// (parent and position, rows, child count) before use.
struct TNodePathCache {
  struct TPath {
    const THtmlNode* Parent;
    int Index;
    QString Path;
  };
  QHash<const THtmlNode*, int> Index;
  QHash<const THtmlNode*, TPath> Paths;  // of nodes with children only: leaves are asked once
  // The first and last row of a table (through its row groups), asked by every row.
  QHash<const THtmlNode*, std::pair<const THtmlNode*, const THtmlNode*>> TableEnds;
  // The column width hints of a table, with the child count they were read from.
  struct THints {
    size_t Children;
    QList<float> Min, MinPercent, Width, Percent;
  };
  QHash<const THtmlNode*, THints> ColumnHints;
  // Whether a table is a layout table, with the child count it was read from.
  QHash<const THtmlNode*, std::pair<size_t, bool>> Presentation;
  // The children of a parent that show inline content, read under one inherited style and with
  // the child count they were read from: every image among thousands of siblings asks.
  struct TInlineBearers {
    size_t Children;
    const THtmlNode* First;
    const THtmlNode* Last;
    QSet<const THtmlNode*> Nodes;
  };
  QHash<std::pair<const THtmlNode*, THtmlResolvedStyleCacheKey>, TInlineBearers> InlineBearers;
  // What every row of a table reads of the table under the style its rows inherit: the table's
  // style, width limits and float. Held by pointer, as a row's cells may walk nested tables and
  // add entries while a row still reads its own.
  struct TTableFacts {
    const THtmlNode* Parent;
    size_t Children;
    QString Path;
    THtmlResolvedStyle RowParentStyle;
    THtmlResolvedStyle Style;
    bool HasWidthLimits;
    THtmlTableWidthConstraints WidthLimits;
    THtmlFloatKind Float;
  };
  QHash<const THtmlNode*, QList<std::shared_ptr<const TTableFacts>>> TableFacts;
  // What the section probe could read below a node of the build's own tree: whether none of
  // those text nodes starts a section word, and how many characters they hold (trimmed, up to
  // the probe's budget). Every element above a text asks.
  struct TProbeTextFacts {
    bool Clean;
    int Length;
  };
  const THtmlNode* Root = nullptr;
  THtmlNodeTable<TProbeTextFacts> ProbeText;
  // The child of a long list last found, per parent slot: the walk asks a parent's children in
  // order, each a step or two past the one before, which a look at the next few finds unhashed.
  struct TChildHint {
    const THtmlNode* Parent = nullptr;
    size_t Index = 0;
  };
  std::array<TChildHint, 64> ChildHints{};
  // The child the loop over a parent's children walks now: a text asks for its own position
  // as soon as it is reached.
  TChildHint Visiting;
  // Whether an element or an element above it carries an editor mark, per element slot: the
  // texts asking mostly lie below an element asked for just before.
  struct TMarkHint {
    const THtmlNode* Element = nullptr;
    const THtmlNode* Parent = nullptr;
    bool Marked = false;
  };
  std::array<TMarkHint, 64> MarkHints{};
};
thread_local TNodePathCache* tPathCache = nullptr;

// ---- Stack ----
// The walk recurses once per element level, and its frames grow with the build (a sanitizer's
// are several times larger), so its depth is bounded by the stack it has left, not by a count:
// below the floor the rest of a subtree is walked flat.
struct TStackBounds {
  const char* Low = nullptr;
  size_t Size = 0;
};

TStackBounds ThreadStackBounds()
{
  TStackBounds b;
#if defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
      b.Low = static_cast<const char*>(addr);
      b.Size = size;
    }
    pthread_attr_destroy(&attr);
  }
#endif
  return b;
}

const char* StackHere() { return static_cast<const char*>(__builtin_frame_address(0)); }

// Stack kept for what runs below the floor (the flat walk, hooks, text measuring): a quarter of
// the thread's stack, 64 KiB to 1 MiB. Unknown bounds: 1 MiB of walk from its entry.
const char* WalkStackFloor()
{
  thread_local const TStackBounds bounds = ThreadStackBounds();
  const char* here = StackHere();
  if (!bounds.Low || here <= bounds.Low || size_t(here - bounds.Low) > bounds.Size) {
    constexpr size_t kUnknownBudget = size_t(1) << 20;
    return uintptr_t(here) > kUnknownBudget ? here - kUnknownBudget : nullptr;
  }
  return bounds.Low + std::clamp(bounds.Size / 4, size_t(64) << 10, size_t(1) << 20);
}

thread_local const char* tWalkFloor = nullptr;

bool WalkStackLow() { return tWalkFloor && StackHere() < tWalkFloor; }

int ChildIndex(const THtmlNode* ANode)
{
  const THtmlNode* parent = ANode->Parent;
  if (!tPathCache) return parent->IndexOfChild(ANode);
  // A short list is read faster than the map is hashed; most parents hold a few children.
  constexpr size_t kScanned = 16;
  const size_t n = parent->Children.size();
  if (n <= kScanned) {
    for (size_t i = 0; i < n; ++i)
      if (parent->Children[i].get() == ANode) return int(i);
  }
  if (const TNodePathCache::TChildHint& v = tPathCache->Visiting; v.Parent == parent && v.Index < n && parent->Children[v.Index].get() == ANode)
    return int(v.Index);
  TNodePathCache::TChildHint& hint = tPathCache->ChildHints[(reinterpret_cast<uintptr_t>(parent) >> 4) % tPathCache->ChildHints.size()];
  const bool hinted = hint.Parent == parent;
  if (hinted)
    for (size_t i = hint.Index, end = std::min(n, hint.Index + 8); i < end; ++i)
      if (parent->Children[i].get() == ANode) {
        hint.Index = i;
        return int(i);
      }
  const auto it = tPathCache->Index.constFind(ANode);
  int index = -1;
  if (it != tPathCache->Index.constEnd() && *it >= 0 && size_t(*it) < n && parent->Children[size_t(*it)].get() == ANode) {
    index = *it;
  } else if (constexpr size_t kReadOnce = 256; !hinted && n <= kReadOnce) {
    // A list met for the first time is read, not hashed: its next children come by the hint.
    for (size_t i = 0; i < n && index < 0; ++i)
      if (parent->Children[i].get() == ANode) index = int(i);
  } else {
    for (size_t i = 0; i < n; ++i) tPathCache->Index.insert(parent->Children[i].get(), int(i));
    index = tPathCache->Index.value(ANode, -1);
  }
  if (index >= 0) hint = {parent, size_t(index)};
  return index;
}

std::unique_ptr<THtmlCssStylesheet> BuildSheet(const QString& ASource, float AWidth)
{
  return GSheetBuilder ? GSheetBuilder(ASource, AWidth) : BuildDocumentStylesheet(ASource, AWidth);
}

// The style sheet of a long document, built on the pool. The caller takes the task back when
// no pool thread has started it yet, so a build that itself runs on a full pool cannot wait
// for a task queued behind it.
class TSheetTask : public QRunnable {
public:
  TSheetTask(QString ASource, float AWidth) : FSource(std::move(ASource)), FWidth(AWidth) { setAutoDelete(false); }
  void run() override
  {
    try {
      FSheet = BuildSheet(FSource, FWidth);
    } catch (const Exception& E) {
      FError = QString::fromLatin1(E.ClassName()) + QStringLiteral(": ") + E.Message();
    } catch (const std::exception& E) {
      FError = QStringLiteral("std::exception: ") + QString::fromUtf8(E.what());
    } catch (...) {
      FError = QStringLiteral("unknown: ");
    }
    FDone.set_value();
  }
  // Waits for the task (no time limit: it runs), or runs it here when it has not started.
  std::unique_ptr<THtmlCssStylesheet> Take(QThreadPool* APool)
  {
    if (APool->tryTake(this)) run();
    FDone.get_future().wait();
    if (!FError.isEmpty()) throw EHtmlLayoutError(QStringLiteral("parallel CSS parse failed: ") + FError);
    return std::move(FSheet);
  }

private:
  QString FSource;
  float FWidth;
  std::unique_ptr<THtmlCssStylesheet> FSheet;
  QString FError;
  std::promise<void> FDone;
};
[[gnu::always_inline]] inline std::array<THtmlLayoutHook, lhpCount>& Hooks()
{
  static std::array<THtmlLayoutHook, lhpCount> hooks;
  return hooks;
}

[[gnu::noinline]] bool CallHook(const THtmlLayoutHook& AHook, THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
                                const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent, int AHint,
                                const THtmlLayoutSection& ASection)
{
  THtmlLayoutHookCall call{AContext, ANode, AStyle, AParent, AHint, ASection};
  return AHook(call);
}

// Inline up to the call: every element passes a score of hook points, most of them unset or
// closed while a cell's runs are collected.
[[gnu::always_inline]] inline bool TryHook(THtmlLayoutHookPoint APoint, THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
                                           const THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent, int AHint,
                                           const THtmlLayoutSection& ASection)
{
  const THtmlLayoutHook& hook = Hooks()[APoint];
  if (!hook || AContext.CollectingCellRuns) return false;
  return CallHook(hook, AContext, ANode, AStyle, AParent, AHint, ASection);
}

QString Tag(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return QString();
  // A lower-case ASCII name (as the parser writes them) is its own lower case: no case tables.
  const QString& name = ANode->TagName;
  const char16_t* p = reinterpret_cast<const char16_t*>(name.constData());
  if (std::all_of(p, p + name.size(), [](char16_t c) { return c < 0x80 && !(c >= u'A' && c <= u'Z'); })) return name;
  return name.toLower();
}
// A tag from Tag against a literal name, sized where it is written: the walk asks several of
// every element, and a pointer compare would measure the literal each time.
template <size_t N>
bool TagEquals(const QString& ATag, const char16_t (&AName)[N])
{
  return ATag.size() == qsizetype(N - 1) && std::memcmp(ATag.constData(), AName, (N - 1) * sizeof(char16_t)) == 0;
}
bool IsTag(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  for (const QStringView t : ATags)
    if (HtmlSameText(ANode->TagName, t)) return true;
  return false;
}
QString LowerAttr(const THtmlNode* ANode, QStringView AName) { return ANode->Attr(AName).toLower(); }

// Blank: nothing left after removing characters up to U+0020 at both ends.
bool IsBlank(QStringView AText)
{
  for (const QChar c : AText)
    if (c.unicode() > 0x20) return false;
  return true;
}

bool IsBidiControl(char16_t AChar)
{
  return AChar == 0x200E || AChar == 0x200F || AChar == 0x061C || (AChar >= 0x202A && AChar <= 0x202E) || (AChar >= 0x2066 && AChar <= 0x2069);
}

bool IsEditableAtomNode(const THtmlNode* ANode)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (IsTag(ANode, {u"br", u"hr", u"picture"})) return true;
  return IsTag(ANode, {u"img"}) && !IsTag(ANode->Parent, {u"picture"});
}

// The lengths a browser lays out, in 1/64 px, where the computed ones keep every digit: box
// sides cut down to a step, a set line height to the nearest one, and a bare number times the
// font size cut down to a step. A 1.4 line height at 14 px is 19.59375 there, and a page of such
// lines or of 0.3em paddings would otherwise run a pixel ahead of theirs every few hundred lines.
float CutToLayoutUnit(float APx) { return std::trunc(APx * 64.0f) / 64.0f; }

float SnappedLineHeight(const THtmlResolvedStyle& AStyle)
{
  return AStyle.LineHeightIsUnitless ? CutToLayoutUnit(CutToLayoutUnit(AStyle.FontSize) * float(double(AStyle.LineHeightMultiplier) * 100.0) / 100.0f)
                                     : std::round(AStyle.LineHeight * 64.0f) / 64.0f;
}

void SnapToLayoutUnits(THtmlResolvedStyle& AStyle)
{
  if (AStyle.LineHeight > 0) AStyle.LineHeight = SnappedLineHeight(AStyle);
  for (float* side : {&AStyle.MarginTop, &AStyle.MarginBottom, &AStyle.MarginLeft, &AStyle.MarginRight, &AStyle.PaddingTop,
                      &AStyle.PaddingBottom, &AStyle.PaddingLeft, &AStyle.PaddingRight})
    // Most sides are 0, which the cut leaves as it is, its sign too.
    if (*side != 0) *side = CutToLayoutUnit(*side);
}

// A floated inline element is a block (a footnote's label floated beside its note); left
// inline it stayed on a line of its own above the note.
bool FloatMadeBlock(const THtmlResolvedStyle& S, const THtmlNode* ANode)
{
  return S.FloatKind != mfNone && S.Display == mdInline && !S.IsInlineBlock && ANode && ANode->Kind == hnElement;
}

THtmlResolvedStyle StyleOf(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParent)
{
  THtmlResolvedStyle S = ResolveNodeStyle(ANode, AParent, AContext.Stylesheet);
  SnapToLayoutUnits(S);
  if (FloatMadeBlock(S, ANode)) S.Display = mdBlock;
  return S;
}

// StyleOf for a caller that only reads it: the map's record itself where the layout's changes
// leave it as it is (a length equal to its cut has the cut's bits, a zero's sign too), else
// StyleOf's copy made in AOwn. Valid while the map and AOwn are.
const THtmlResolvedStyle& ReadStyleOf(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParent,
                                      std::optional<THtmlResolvedStyle>& AOwn)
{
  const THtmlComputedStyleMap* map = AContext.Stylesheet ? ThreadComputedStyleMap() : nullptr;
  if (const THtmlResolvedStyle* stored = map ? map->Find(ANode) : nullptr) {
    const THtmlResolvedStyle& s = *stored;
    // A zero side is its own cut (SnapToLayoutUnits leaves it as it is): most are.
    const auto cut = [](float v) { return v == 0 || CutToLayoutUnit(v) == v; };
    const bool kept = !(s.LineHeight > 0 && !(SnappedLineHeight(s) == s.LineHeight)) && cut(s.MarginTop) && cut(s.MarginBottom) &&
                      cut(s.MarginLeft) && cut(s.MarginRight) && cut(s.PaddingTop) && cut(s.PaddingBottom) && cut(s.PaddingLeft) &&
                      cut(s.PaddingRight) && !FloatMadeBlock(s, ANode);
    if (kept) return s;
    THtmlResolvedStyle& own = AOwn.emplace(s);
    SnapToLayoutUnits(own);
    if (FloatMadeBlock(own, ANode)) own.Display = mdBlock;
    return own;
  }
  return AOwn.emplace(StyleOf(AContext, ANode, AParent));
}

bool HasSurface(const THtmlResolvedStyle& S)
{
  return S.BackgroundColor != 0 || !IsBlank(S.BackgroundImageUrl) || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow ||
         S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
}

// A text block inside a table takes the table's width limits, unless it paints a box of its
// own without a size (that box stays as wide as its content room).
void InheritTableWidthHints(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& AParent)
{
  THtmlLayoutBlock& b = C.PendingBlock;
  const bool surface = b.BackgroundColor != 0 || !IsBlank(b.BackgroundImageUrl) || b.BorderWidth > 0 || b.BorderRadius > 0 ||
                       b.HasShadow || b.PaddingLeft > 0 || b.PaddingTop > 0 || b.PaddingRight > 0 || b.PaddingBottom > 0;
  const bool sized = b.WidthPx > 0 || b.WidthPercent > 0 || b.MinWidthPx > 0 || b.MinWidthPercent > 0 || b.MaxWidthPx > 0 ||
                     b.MaxWidthPercent > 0 || b.MarginLeftAuto || b.MarginRightAuto;
  if (surface && !sized) return;
  THtmlTableWidthConstraints hints;
  if (!ResolveTableWidthConstraints(ANode, AParent, C.Stylesheet, hints)) return;
  ApplyTableWidthHints(b, hints, EnclosingTableFloat(ANode, AParent, C.Stylesheet));
}

// Whether a box draws something of its own or changes how its content is drawn.
bool HasVisualBox(const THtmlResolvedStyle& S)
{
  return S.BackgroundColor != 0 || !IsBlank(S.BackgroundImageUrl) || S.HasLinearGradient || S.BorderWidth > 0 || S.HasShadow ||
         (S.Opacity >= 0 && S.Opacity < 1) || S.HasFilter || S.HasTransform || S.HasClipPathInset ||
         std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
}

// Whether a box changes how its content is drawn (a layer of its own in a browser).
bool HasLayerEffect(const THtmlResolvedStyle& S)
{
  return (S.Opacity >= 0 && S.Opacity < 1) || S.HasFilter || S.HasTransform || S.HasClipPathInset;
}

// ---- Block finishing ----

bool EstablishesFormattingContext(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  if (S.Display == mdBlock || S.Display == mdListItem || S.Display == mdTable || S.Display == mdTableRow || S.IsFlexContainer ||
      S.IsGridContainer || S.FloatKind != mfNone || S.PositionKind == mpAbsolute)
    return true;
  if (S.OverflowHidden || S.IsolationIsolate || S.HasTransform || S.HasFilter) return true;
  return IsTag(ANode, {u"html", u"body", u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"});
}

QString NearestElementAncestorPath(const THtmlNode* ANode)
{
  for (const THtmlNode* p = ANode ? ANode->Parent : nullptr; p; p = p->Parent)
    if (p->Kind == hnElement) return NodePath(p);
  return {};
}

void DetectCenteredPosition(THtmlLayoutBlock& ABlock, const THtmlNode* ANode)
{
  if (!ANode || ABlock.PositionKind != mpAbsolute) return;
  const QString st = ANode->Attr(u"style").toLower();
  auto m = [&](const char* APattern) { return CachedRegExIsMatch(st, QString::fromLatin1(APattern)); };
  ABlock.PositionCenterX = m("(?:^|;)\\s*left\\s*:\\s*50(?:\\.0+)?%") &&
                           (m("transform\\s*:[^;]*translate(?:3d)?\\s*\\(\\s*-50(?:\\.0+)?%") || m("transform\\s*:[^;]*translatex\\s*\\(\\s*-50(?:\\.0+)?%"));
  ABlock.PositionCenterY = m("(?:^|;)\\s*top\\s*:\\s*50(?:\\.0+)?%") &&
                           (m("transform\\s*:[^;]*translate(?:3d)?\\s*\\([^,]+,\\s*-50(?:\\.0+)?%") || m("transform\\s*:[^;]*translatey\\s*\\(\\s*-50(?:\\.0+)?%"));
}

void FinishLayoutBlock(THtmlLayoutBlock& ABlock, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  const THtmlNode* source = ANode && IsEditableAtomNode(ANode->Parent) ? ANode->Parent : ANode;
  ABlock.SourceNodeId = NodeSourceId(source);
  ABlock.LinkHref = S.LinkHref.trimmed();
  ABlock.SourceNodePath = ANode && ANode->Kind == hnElement ? NodePath(ANode) : QString();
  ABlock.HeightIsMinimum = S.Display == mdTable || S.Display == mdTableRow || S.Display == mdTableCell ||
                          (ANode && IsTag(ANode, {u"table", u"tr", u"td", u"th"}));
  ABlock.ParentNodePath = NearestElementAncestorPath(ANode);
  ABlock.AllowAdjacentParagraphMarginCollapse = false;
  if (ANode && (IsTag(ANode, {u"p"}) || (IsTag(ANode, {u"a"}) && (S.Display == mdBlock || S.Display == mdButton)))) {
    // Read in place: no letter outside ASCII lowers to one of these words' letters.
    const QString cls = ANode->Attr(u"class");
    const QString style = ANode->Attr(u"style");
    const auto has = [&](QStringView AWord) { return FastContainsText(cls, AWord) || FastContainsText(style, AWord); };
    ABlock.AllowAdjacentParagraphMarginCollapse = !has(u"msonormal") && !has(u"mso-");
  }
  ABlock.EstablishesFormattingContext = EstablishesFormattingContext(ANode, S);
  ABlock.FormattingContextPath = ABlock.EstablishesFormattingContext ? ABlock.SourceNodePath : ABlock.ParentNodePath;
  ABlock.IsFlexContainer = S.IsFlexContainer;
  ABlock.FlexDirection = S.FlexDirection;
  ABlock.FlexWrap = S.FlexWrap;
  ABlock.FlexGap = S.FlexGap;
  ABlock.FlexJustify = S.FlexJustify;
  ABlock.FlexAlignItems = S.FlexAlignItems;
  ABlock.FlexGrow = S.FlexGrow;
  ABlock.FlexShrink = S.FlexShrink;
  ABlock.FlexBasisIntrinsicSize = S.FlexBasisIntrinsicSize;
  ABlock.FlexBasisPx = S.FlexBasisPx;
  ABlock.FlexBasisPercent = S.FlexBasisPercent;
  ABlock.FlexBasisSet = S.FlexBasisSet;
  ABlock.FlexOrder = S.FlexOrder;
  ABlock.HasFlexAlignSelf = S.HasFlexAlignSelf;
  ABlock.FlexAlignSelf = S.FlexAlignSelf;
  ABlock.IsGridContainer = S.IsGridContainer;
  ABlock.GridAlignContent = S.GridAlignContent;
  ABlock.GridJustifyItems = S.GridJustifyItems;
  ABlock.GridAutoFlow = S.GridAutoFlow;
  ABlock.GridAutoFlowDense = S.GridAutoFlowDense;
  ABlock.GridColumnGap = S.GridColumnGap;
  ABlock.GridRowGap = S.GridRowGap;
  ABlock.GridTemplateColumnsText = S.GridTemplateColumnsText;
  ABlock.GridTemplateRowsText = S.GridTemplateRowsText;
  ABlock.GridTemplateAreasText = S.GridTemplateAreasText;
  ABlock.GridAutoColumnsText = S.GridAutoColumnsText;
  ABlock.GridAutoRowsText = S.GridAutoRowsText;
  ABlock.GridAreaName = S.GridAreaName;
  ABlock.GridColumnStart = S.GridColumnStart;
  ABlock.GridColumnEnd = S.GridColumnEnd;
  ABlock.GridColumnEndIsSpan = S.GridColumnEndIsSpan;
  ABlock.GridColumnSpan = S.GridColumnSpan;
  ABlock.GridRowStart = S.GridRowStart;
  ABlock.GridRowEnd = S.GridRowEnd;
  ABlock.GridRowEndIsSpan = S.GridRowEndIsSpan;
  ABlock.GridRowSpan = S.GridRowSpan;
  ABlock.HasGridJustifySelf = S.HasGridJustifySelf;
  ABlock.GridJustifySelf = S.GridJustifySelf;
}

// Appends a finished block with the sides of the block-less elements around it that no
// enclosing block carries already (a block nested in an earlier one has them through it).
// Every caller hands its block over (a held item or the pending block, reset after).
void AppendLayoutBlock(THtmlLayoutBuildContext& C, THtmlLayoutBlock&& B)
{
  // A float takes no line: the held marker waits for the block after it, which also takes the
  // margins above, the float standing below them.
  const bool floatBesideMarker = C.HoldingListMarker && (B.FloatKind == mfLeft || B.FloatKind == mfRight) &&
                                 B.PositionKind != mpAbsolute;
  if (C.HoldingListMarker && B.ListMarkerText.isEmpty() && !floatBesideMarker) {
    C.HoldingListMarker = false;
    AppendLayoutBlock(C, std::move(C.HeldListItem));
  }
  const QString& path = B.SourceNodePath;
  // Loose text has no element of its own: it lies where its parent element does.
  const QString where = path.isEmpty() && !B.ParentNodePath.isEmpty() ? B.ParentNodePath + u'/' : path;
  auto encloses = [&](const QString& A) {
    return !A.isEmpty() && where.size() > A.size() && where[A.size()] == u'/' && where.startsWith(A);
  };
  while (!C.OpenBlocks.empty() && !encloses(C.OpenBlocks.back().second)) C.OpenBlocks.pop_back();
  const qsizetype owner = C.OpenBlocks.empty() ? -1 : C.OpenBlocks.back().first;
  float left = 0, right = 0, cap = 0, share = 1;
  for (auto it = C.InsetFrames.rbegin(); it != C.InsetFrames.rend() && it->Start > owner; ++it) {
    if (!it->OwnPath.isEmpty() && it->OwnPath == path) continue;
    if (it->MaxWidth > 0) cap = cap > 0 ? std::min(cap, it->MaxWidth - left - right) : it->MaxWidth - left - right;
    if (it->WidthShare > 0) share *= it->WidthShare / 100;
    left += it->Left;
    right += it->Right;
  }
  if (cap > 0 && B.PositionKind != mpAbsolute) {
    const float own = std::max(0.0f, cap - std::max(0.0f, B.MarginLeft) - std::max(0.0f, B.MarginRight));
    if (B.MaxWidthPx <= 0 || B.MaxWidthPx > own) B.MaxWidthPx = own;
  }
  // Percentages inside percentages are shares of a share: the block's own of the page's width.
  if (share < 1 && B.PositionKind != mpAbsolute) {
    if (B.WidthPercent > 0) B.WidthPercent *= share;
    if (B.MinWidthPercent > 0) B.MinWidthPercent *= share;
    B.MaxWidthPercent = B.MaxWidthPercent > 0 ? B.MaxWidthPercent * share : 100 * share;
  }
  B.MarginLeft += left;
  B.MarginRight += right;
  B.FoldedInsetLeft += left;
  B.FoldedInsetRight += right;
  // Inside a list item the content starts past the marker column, which the item's box does not
  // hold as padding.
  if (owner >= 0 && C.Blocks[owner].Kind == mlbListItem) {
    B.MarginLeft += std::max(0.0f, C.Blocks[owner].ListContentInset);
    B.FoldedInsetLeft += std::max(0.0f, C.Blocks[owner].ListContentInset);
  }
  // A negative margin is added to the largest positive one, as adjoining margins collapse.
  const float carried = C.CarriedMarginTop;
  if (floatBesideMarker) {
    B.LeadingFlowMargin = std::max({B.LeadingFlowMargin, carried, std::max(0.0f, C.HeldListItem.MarginTop)});
  } else {
    if (B.MarginTop >= 0 && carried >= 0) B.MarginTop = std::max(B.MarginTop, carried);
    else if (B.MarginTop <= 0 && carried <= 0) B.MarginTop = std::min(B.MarginTop, carried);
    else B.MarginTop += carried;
    C.CarriedMarginTop = 0;
  }
  C.Blocks.append(std::move(B));
  const QString& appended = C.Blocks.last().SourceNodePath;
  if (!appended.isEmpty()) C.OpenBlocks.emplace_back(C.Blocks.size() - 1, appended);
}

void AppendStandaloneBlock(THtmlLayoutBuildContext& C, THtmlLayoutBlockKind AKind, const QString& AMetaText, const QString& AMetaUrl,
                           const THtmlResolvedStyle& S, THtmlLayoutSectionKind ASection, const THtmlNode* ANode, float AMetaWidth,
                           float AMetaHeight)
{
  FlushPendingParagraph(C);
  THtmlLayoutBlock b;
  CopyStyleToBlock(S, b);
  b.Kind = AKind;
  b.Level = C.PendingLevel;
  b.MetaText = AMetaText.trimmed();
  b.MetaUrl = AMetaUrl.trimmed();
  b.MetaWidth = AMetaWidth;
  b.MetaHeight = AMetaHeight;
  b.SectionKind = ASection;
  b.BackgroundLayerSpansTable = false;
  b.TableLayoutFixed = false;
  AddBlockBoxInsetToWidths(b, b.PaddingRight);
  if (AMetaWidth > 0) {
    if (b.WidthPx <= 0 && b.WidthPercent <= 0 && b.WidthIntrinsicSize.Kind == misNone) b.WidthPx = AMetaWidth;
    if (AKind != mlbImage && b.MaxWidthPx <= 0 && b.MaxWidthIntrinsicSize.Kind == misNone) b.MaxWidthPx = AMetaWidth;
  }
  DetectCenteredPosition(b, ANode);
  FinishLayoutBlock(b, ANode, S);
  AppendLayoutBlock(C, std::move(b));
}

namespace {
// A control's label line: its height (`line-height: normal` is the face's own where a measurer
// knows it) and the baseline's place in it.
struct TControlLine {
  float Height = 0, Baseline = 0;
};
TControlLine FormControlLine(const THtmlResolvedStyle& S)
{
  float ascent = 0, descent = 0, gap = 0;
  const bool extent = GMeasurer && GMeasurer->MeasureFontExtent(S.FontSize, S.Bold, S.Italic, S.FontFamily, ascent, descent, gap) &&
                      std::isfinite(ascent + descent + gap);
  if (!extent) {
    ascent = std::round(S.FontSize * 0.9f);
    descent = std::round(S.FontSize * 0.25f);
    gap = 0;
  }
  TControlLine line;
  line.Height = S.LineHeight > 0 ? S.LineHeight : extent ? ascent + descent + gap : float(std::nearbyint(S.FontSize * 1.15f));
  // The half leading above the face rounds down, as browsers place it.
  line.Baseline = std::floor((line.Height - ascent - descent) / 2) + ascent;
  return line;
}

// The content width of a push button: its label in its own face.
float PushButtonLabelWidth(const QString& AText, const THtmlResolvedStyle& S)
{
  return GMeasurer ? GMeasurer->MeasureTextWidth(AText, S.FontSize, S.Bold, S.Italic, S.FontFamily, S.LetterSpacing)
                   : float(AText.size()) * std::max(5.0f, S.FontSize * 0.55f);
}

bool IsPushButtonKind(THtmlViewerFormControlKind AKind) { return AKind == hfckSubmit || AKind == hfckReset || AKind == hfckButton; }
}  // namespace

void AppendFormControlBlock(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  const THtmlViewerFormControlKind kind = FormControlKindOf(ANode);
  if (kind == hfckNone || kind == hfckHidden) return;
  // A list box shows its first option; FormControlDisplayText already answers that for selects.
  const QString text = FormControlDisplayText(ANode);
  // A block-level push button keeps its label's width, as browsers size buttons: it does not
  // stretch across its line.
  THtmlResolvedStyle sized = S;
  if (IsPushButtonKind(kind) && S.WidthPx <= 0 && S.WidthPercent <= 0 && S.WidthIntrinsicSize.Kind == misNone) {
    sized.WidthPx = PushButtonLabelWidth(text, S);
    if (S.BoxSizingKind == mbxBorderBox) sized.WidthPx += BoxInsetExtent(S.PaddingLeft, S.PaddingRight, S.BorderWidth);
  }
  // Its label's line is the face's normal one, as on a line of text.
  if (sized.LineHeight <= 0) sized.LineHeight = FormControlLine(S).Height;
  AppendStandaloneBlock(C, mlbButton, text, QString(), sized, mlsNone, ANode, 0, 0);
  THtmlLayoutBlock& b = C.Blocks.last();
  b.FormControlKind = kind;
  if (b.BoxSizingKind == mbxBorderBox) {
    const float v = std::max(0.0f, b.PaddingTop) + std::max(0.0f, b.PaddingBottom) + 2 * std::max(0.0f, b.BorderWidth);
    if (b.HeightPx > 0) b.HeightPx = std::max(0.0f, b.HeightPx - v);
    if (b.MinHeightPx > 0) b.MinHeightPx = std::max(0.0f, b.MinHeightPx - v);
    if (b.HasMaxHeightPx && b.MaxHeightPx > 0) b.MaxHeightPx = std::max(0.0f, b.MaxHeightPx - v);
  }
}

// ---- Runs ----

void BeginStyledBlock(THtmlLayoutBuildContext& C, THtmlLayoutBlockKind AKind, int ALevel, const THtmlResolvedStyle& S,
                      THtmlLayoutSectionKind ASection, const THtmlNode* ANode)
{
  FlushPendingParagraph(C);
  C.PendingKind = AKind;
  C.PendingLevel = ALevel;
  C.PendingStyleApplied = true;
  C.PendingFrameDepth = C.InsetFrames.size();
  // Written in place: the flush left a fresh block, which differs from a new one only where
  // the style is copied over it.
  THtmlLayoutBlock& b = C.PendingBlock;
  CopyStyleToBlock(S, b);
  b.Kind = AKind;
  b.Level = ALevel;
  b.SectionKind = ASection;
  b.ReplacedIsBlock = false;
  b.TableLayoutFixed = false;
  b.VerticalAlign = mvaTop;
  b.TextTransform = mttNone;
  AddBlockBoxInsetToWidths(b, S.PaddingRight);
  DetectCenteredPosition(b, ANode);
  FinishLayoutBlock(b, ANode, S);
}

// The style of the block box whose anonymous line box loose inline content at ANode stands in
// (its nearest block, list item or cell), or null when the build does not know it.
const THtmlResolvedStyle* EnclosingBlockStyle(const THtmlLayoutBuildContext& C, const THtmlNode* ANode)
{
  if (!C.StyleMap || !ANode) return nullptr;
  for (const THtmlNode* n = ANode->Parent; n && n->Kind == hnElement; n = n->Parent) {
    const THtmlResolvedStyle* s = C.StyleMap->Find(n);
    if (!s) return nullptr;
    if (s->IsInlineBlock) return nullptr;
    if (s->Display == mdBlock || s->Display == mdListItem || s->Display == mdTableCell) return s;
  }
  return nullptr;
}

void ApplyPendingTextStyle(THtmlLayoutBuildContext& C, const THtmlResolvedStyle& S, const THtmlNode* ANode)
{
  if (C.PendingStyleApplied) return;
  C.PendingStyleApplied = true;
  C.PendingFrameDepth = C.InsetFrames.size();
  THtmlLayoutBlock& b = C.PendingBlock;
  // Without quirks the lines' strut is the enclosing block's font, not that of the text that
  // opens them: a 12 px link after a paragraph in a 16 px cell stands on a line of 18 px.
  const THtmlResolvedStyle* box = C.HasDoctype ? EnclosingBlockStyle(C, ANode) : nullptr;
  const THtmlResolvedStyle& strut = box ? *box : S;
  b.FontSize = strut.FontSize;
  b.FontFamily = strut.FontFamily;
  b.FontColor = S.FontColor;
  b.Bold = S.Bold;
  b.Italic = S.Italic;
  b.Underline = S.Underline;
  b.StrikeThrough = S.StrikeThrough;
  b.TextAlign = S.TextAlign;
  b.TextAlignFromAttribute = S.TextAlignFromAttribute;
  b.TextDirection = S.TextDirection;
  b.UnicodeBidiKind = S.UnicodeBidiKind;
  b.LineHeight = strut.LineHeight;
  b.LineHeightMultiplier = strut.LineHeightIsUnitless ? strut.LineHeightMultiplier : 0;
  b.LetterSpacing = S.LetterSpacing;
  b.PreserveWhitespace = S.PreserveWhitespace;
  b.PreserveLineBreaks = S.PreserveLineBreaks;
  b.NoWrapText = S.NoWrapText;
  b.WordBreakKind = S.WordBreakKind;
  b.OverflowWrapKind = S.OverflowWrapKind;
  b.TextTransform = S.TextTransform;
  b.TextIndent = S.TextIndent;
  FinishLayoutBlock(b, ANode, S);
}

bool CanMerge(const THtmlLayoutRun& A, const THtmlLayoutRun& B)
{
  if (A.Kind != mlrText || A.IsStructuralBreak || B.IsStructuralBreak || A.IsTabStop || B.IsTabStop) return false;
  if (A.IsEditorPlaceholder != B.IsEditorPlaceholder) return false;
  if (A.FontSize != B.FontSize || !HtmlSameText(A.FontFamily, B.FontFamily) || A.FontColor != B.FontColor ||
      A.BackgroundColor != B.BackgroundColor || A.Bold != B.Bold || A.Italic != B.Italic || A.Underline != B.Underline ||
      A.Overline != B.Overline || A.StrikeThrough != B.StrikeThrough || A.DecorationColor != B.DecorationColor)
    return false;
  if (std::fabs(A.LineHeight - B.LineHeight) > 0.01f || std::fabs(A.LetterSpacing - B.LetterSpacing) > 0.01f ||
      A.BaselineShift != B.BaselineShift)
    return false;
  if (A.PreserveWhitespace != B.PreserveWhitespace || A.PreserveLineBreaks != B.PreserveLineBreaks || A.NoWrapText != B.NoWrapText ||
      A.WordBreakKind != B.WordBreakKind || A.OverflowWrapKind != B.OverflowWrapKind || A.TextDirection != B.TextDirection ||
      A.UnicodeBidiKind != B.UnicodeBidiKind || !HtmlSameText(A.LinkHref, B.LinkHref) ||
      !HtmlSameInlineBoxes(A.InlineBoxes, B.InlineBoxes))
    return false;
  if (A.SourceNodeId == 0 && B.SourceNodeId == 0) return true;
  return A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset + A.SourceTextLength == B.SourceTextOffset;
}

void AppendHiddenTextRoom(THtmlLayoutBuildContext& C, const QString& AText, const THtmlResolvedStyle& S);

// Whether ANode or an ancestor carries an editor tab or placeholder attribute at all: one walk
// up instead of a look-up of each name at every level, for the text of pages without any.
bool CarriesEditorMark(const THtmlNode* AElement)
{
  constexpr QStringView kTab = u"data-omb-editor-tab", kPlaceholder = u"data-omb-editor-placeholder";
  // The length first, inline: asked for every attribute of every ancestor of every text.
  for (const THtmlAttribute& a : AElement->Attributes)
    if ((a.Name.size() == kTab.size() && HtmlSameText(a.Name, kTab)) ||
        (a.Name.size() == kPlaceholder.size() && HtmlSameText(a.Name, kPlaceholder)))
      return true;
  return false;
}

bool MayCarryEditorMark(const THtmlNode* ANode)
{
  if (!tPathCache) {
    for (const THtmlNode* n = ANode; n; n = n->Parent)
      if (n->Kind == hnElement && CarriesEditorMark(n)) return true;
    return false;
  }
  // The walk up stops at an element whose answer is kept; the elements passed on the way share it.
  const auto slot = [](const THtmlNode* AElement) -> TNodePathCache::TMarkHint& {
    return tPathCache->MarkHints[(reinterpret_cast<uintptr_t>(AElement) >> 4) % tPathCache->MarkHints.size()];
  };
  QVarLengthArray<const THtmlNode*, 32> passed;
  bool marked = false;
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (const TNodePathCache::TMarkHint& h = slot(n); h.Element == n && h.Parent == n->Parent) {
      marked = h.Marked;
      break;
    }
    passed.push_back(n);
    if (CarriesEditorMark(n)) {
      marked = true;
      break;
    }
  }
  for (const THtmlNode* n : passed) slot(n) = {n, n->Parent, marked};
  return marked;
}

// Set while the walk appends the text of a ::before or ::after rule (layout thread only).
thread_local bool tGeneratedText = false;

void AppendTextRun(THtmlLayoutBuildContext& C, const QString& AText, const THtmlResolvedStyle& S, const THtmlNode* ANode)
{
  THtmlEditorTab tab;
  const bool marked = MayCarryEditorMark(ANode);
  const bool isTab = marked && EditorTabInfo(ANode, tab);
  const bool placeholder = marked && IsEditorPlaceholderNode(ANode);
  // Most texts hold no reference: they are scanned for one once, not at each step.
  const bool plain = !AText.contains(u'&');
  const QString decodedText = plain ? AText : DecodeHtmlTwice(AText);
  QString t = ApplyTextTransform(plain ? NormalizePlainWhitespace(decodedText, S.PreserveWhitespace, S.PreserveLineBreaks)
                                       : NormalizeWhitespace(decodedText, S.PreserveWhitespace, S.PreserveLineBreaks),
                                 S.TextTransform);
  if (isTab) t = QStringLiteral("\t");
  if (!isTab && !placeholder) {
    // Blank once the bidi controls are left out (read in place, without the stripped copy).
    bool strippedBlank = true, onlyControls = !t.isEmpty();
    for (const QChar c : std::as_const(t)) {
      if (IsBidiControl(c.unicode())) continue;
      onlyControls = false;
      if (c.unicode() > 0x20) {
        strippedBlank = false;
        break;
      }
    }
    if (strippedBlank && !onlyControls) {
      if (C.PendingRuns.isEmpty()) return;
      const THtmlLayoutRun& last = C.PendingRuns.last();
      if (S.PreserveWhitespace) {
        // Pre keeps it as written: a highlighter's span of spaces after a line's break is
        // that line's indent.
      } else if (last.Kind == mlrText) {
        // White space between two inline elements still separates their words, as browsers
        // show it; a break or space before it makes it redundant.
        if (last.IsStructuralBreak || last.Text.isEmpty() || last.Text.back().unicode() <= 0x20) return;
        t = QStringLiteral(" ");
      } else {
        t = QStringLiteral(" ");
      }
    }
  }
  if (S.VisibilityHidden && !isTab && !placeholder && !IsBlank(t)) {
    AppendHiddenTextRoom(C, t, S);
    return;
  }
  ApplyPendingTextStyle(C, S, ANode);
  if (C.HoldingListMarker && C.PendingRuns.isEmpty()) {
    // The first line of the item's first block takes the held marker, as browsers place it.
    C.HoldingListMarker = false;
    C.PendingRuns.append(C.HeldListItem.Runs.first());
    C.PendingBlock.ListMarkerText = C.HeldListItem.ListMarkerText;
    C.PendingBlock.ListMarkerInside = false;
    C.PendingBlock.ListMarkerImageUrl = C.HeldListItem.ListMarkerImageUrl;
    C.PendingBlock.ListMarkerImageOnly = C.HeldListItem.ListMarkerImageOnly;
    C.CarriedMarginTop = std::max(C.CarriedMarginTop, std::max(0.0f, C.HeldListItem.MarginTop));
    C.HeldListItem = THtmlLayoutBlock();
  }
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.InlineBoxes = C.InlineBoxes;
  r.Kind = mlrText;
  r.Text = t;
  r.IsTabStop = isTab;
  r.IsEditorPlaceholder = placeholder;
  r.IsGenerated = tGeneratedText;
  if (isTab) {
    r.PreserveWhitespace = true;
    r.TabIntervalPx = tab.IntervalPx;
    r.TabPositionPx = tab.PositionPx;
    r.TabAlignment = tab.Alignment;
    r.TabLeader = tab.Leader;
  }
  if (ANode && IsTag(ANode, {u"br"})) {
    r.IsStructuralBreak = true;
    r.SourceNodeId = NodeSourceId(ANode);
    r.SourceTextLength = 1;
  } else if (ANode && ANode->Kind == hnText) {
    // The id is read only for a text kept as written: folded white space maps to no source.
    const QString decoded = &AText == &ANode->Text ? decodedText : DecodeHtmlTwice(ANode->Text);
    if (decoded == t)
      if (const uint64_t sourceId = NodeSourceId(ANode); sourceId != 0) {
        r.SourceNodeId = sourceId;
        r.SourceTextLength = int(decoded.size());
      }
  }
  // The list marker stays a run of its own, which the scene hangs outside the line.
  const bool afterMarker = C.PendingRuns.size() == 1 && !C.PendingBlock.ListMarkerText.isEmpty() &&
                           C.PendingRuns.first().Text == C.PendingBlock.ListMarkerText;
  // A space after a space collapses into it, across element boundaries too ("a <b> b</b>").
  if (!S.PreserveWhitespace && !isTab && !placeholder && !r.IsStructuralBreak && !afterMarker && !C.PendingRuns.isEmpty() &&
      r.Text.size() > 1 && r.Text.front() == u' ') {
    const THtmlLayoutRun& last = C.PendingRuns.last();
    if (last.Kind == mlrText && !last.PreserveWhitespace && !last.IsTabStop && !last.IsEditorPlaceholder &&
        !last.IsStructuralBreak && !last.Text.isEmpty() && last.Text.back() == u' ') {
      r.Text.remove(0, 1);
      if (r.SourceNodeId != 0) {
        r.SourceTextOffset += 1;
        r.SourceTextLength = std::max<int32_t>(0, r.SourceTextLength - 1);
      }
    }
  }
  // Nor does the text after a float met in the line join the run before it: the float counts the runs before it.
  if (C.PendingRuns.size() > C.PendingRunsSealed && !afterMarker && C.PendingRuns.last().IsGenerated == r.IsGenerated &&
      CanMerge(C.PendingRuns.last(), r)) {
    C.PendingRuns.last().Text += r.Text;
    C.PendingRuns.last().SourceTextLength += r.SourceTextLength;
    return;
  }
  C.PendingRuns.append(std::move(r));
}


bool HasInlineSiblingContent(THtmlLayoutBuildContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& P);

namespace {

// A picture of a set size on the line, in S's text style, its margins moving it. A generated
// one (a ::before or ::after picture) maps to no source node.
void AppendSizedImageRun(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const QString& AUrl,
                         float AWidth, float AHeight, bool AGenerated)
{
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.InlineBoxes = C.InlineBoxes;
  r.Kind = mlrImage;
  r.PreserveWhitespace = r.NoWrapText = true;
  r.IsGenerated = AGenerated;
  if (!AGenerated) r.SourceNodeId = NodeSourceId(ANode);
  r.ImageUrl = AUrl;
  r.ImageWidth = AWidth;
  r.ImageHeight = AHeight;
  r.ImageOffsetX = S.MarginLeft;
  r.ImageOffsetY = S.MarginTop;
  r.ImageVerticalAlign = S.InlineVerticalAlign;
  ApplyPendingTextStyle(C, S, ANode);
  C.PendingRuns.append(std::move(r));
}

// An inline svg draws the picture of its markup at its set size, as an image of that size would.
bool TryWalkInlineSvg(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const THtmlResolvedStyle& P,
                      THtmlLayoutSectionKind ASection)
{
  const float w = S.WidthPx > 0 ? S.WidthPx : ParseLengthPx(ANode->Attr(u"width"), 0);
  const float h = S.HeightPx > 0 ? S.HeightPx : ParseLengthPx(ANode->Attr(u"height"), 0);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w + h)) return false;
  // The page's paint and colour (for currentColor) of each element; the picture's colours take
  // no alpha.
  auto hex = [](TAlphaColor AColor) { return QStringLiteral("#%1").arg(AColor & 0xFFFFFFu, 6, 16, QLatin1Char('0')); };
  std::unordered_map<const THtmlNode*, THtmlResolvedStyle> styles{{ANode, S}};
  const THtmlSvgPaintOf paintOf = [&](const THtmlNode* AElement, const THtmlSvgPaint&) {
    const auto parent = styles.find(AElement->Parent);
    const THtmlResolvedStyle own = StyleOf(C, AElement, parent != styles.end() ? parent->second : S);
    THtmlSvgPaint p{own.SvgFill, own.SvgStroke, hex(own.FontColor)};
    if (!AElement->Children.empty()) styles.emplace(AElement, own);
    return p;
  };
  const QString url = InlineSvgImageUrl(ANode, THtmlSvgPaint{S.SvgFill, S.SvgStroke, hex(S.FontColor)}, paintOf);
  if (url.isEmpty()) return false;
  if (S.FloatKind == mfNone && HasInlineSiblingContent(C, ANode, P)) {
    AppendSizedImageRun(C, ANode, S, url, w, h, false);
    return true;
  }
  AppendStandaloneBlock(C, mlbImage, QString(), url, S, ASection, ANode, w, h);
  C.Blocks.last().ImageOnBaseline = S.Display == mdInline && !S.ReplacedIsBlock && !S.VerticalAlignDeclared && S.BaselineShiftKind == 0 &&
                                    S.PositionKind == mpStatic;
  return true;
}

}  // namespace

void AppendImageRun(THtmlLayoutBuildContext& C, const THtmlNode* AImage, const THtmlResolvedStyle& S)
{
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.InlineBoxes = C.InlineBoxes;
  r.Kind = mlrImage;
  r.PreserveWhitespace = true;
  r.NoWrapText = true;
  r.SourceNodeId = NodeSourceId(IsEditableAtomNode(AImage->Parent) ? AImage->Parent : AImage);
  r.ImageUrl = ChooseImageSourceUrl(AImage, std::max(ParseLengthPx(AImage->Attr(u"width"), 0), S.WidthPx));
  r.ImageAlt = AImage->Attr(u"alt");
  r.ImageWidth = DeclaredWidthPx(AImage, S);
  r.ImageHeight = DeclaredHeightPx(AImage, S);
  r.ImageWidthPercent = S.WidthPercent;
  r.ImageMaxWidthPercent = S.MaxWidthPercent;
  r.ImageMaxWidthPx = S.MaxWidthPx;
  r.ImageMaxHeightPx = S.HasMaxHeightPx ? S.MaxHeightPx : 0;
  r.ImageBorderRadius = std::max(0.0f, S.BorderRadius);
  r.ImageOffsetX = S.MarginLeft;
  r.ImageOffsetY = S.MarginTop;
  r.ImageVerticalAlign = S.InlineVerticalAlign;
  // A picture is no inline element, so its own length or percentage (of its line height) is
  // added here.
  if (S.BaselineShiftKind == 3 && S.Display != mdInline)
    r.BaselineShift += S.BaselineShiftLength + (S.LineHeight > 0 ? S.LineHeight : S.FontSize * 1.15f) * S.BaselineShiftPercent * 0.01f;
  if (IsBlank(r.ImageUrl)) return;
  ApplyPendingTextStyle(C, S, AImage);
  C.PendingRuns.append(std::move(r));
}

namespace {
// An unstyled push button or text field keeps its 2 px border box but is drawn as browsers draw
// it: a 1 px ring with the face filling up to it. A page's own border or background wins.
float PaintedFormControlBorderWidth(THtmlViewerFormControlKind AKind, const THtmlResolvedStyle& S)
{
  const float width = std::max(0.0f, S.BorderWidth);
  const bool push = AKind == hfckSubmit || AKind == hfckReset || AKind == hfckButton;
  const bool field = AKind == hfckText || AKind == hfckPassword;
  const TAlphaColor face = push ? kFormButtonFaceColor : 0xFFFFFFFFu;
  const bool unstyled = S.BorderStyleDeclaredEdges.IsEmpty() && S.BorderWidthDeclaredEdges.IsEmpty() &&
                        S.BorderColorDeclaredEdges.IsEmpty() && S.BackgroundColor == face && !S.HasLinearGradient;
  return (push || field) && unstyled && width > 1 ? 1.0f : width;
}

// A push button or text field whose box the page styles (its border or background) loses the
// built-in look, and with it the built-in round corners: only a radius the page gives stays.
float PaintedFormControlRadius(const THtmlNode* AElement, THtmlViewerFormControlKind AKind, const THtmlResolvedStyle& S,
                               THtmlCssStylesheet* ASheet)
{
  const float radius = std::max(0.0f, S.BorderRadius);
  const bool push = AKind == hfckSubmit || AKind == hfckReset || AKind == hfckButton;
  const bool field = AKind == hfckText || AKind == hfckPassword;
  if (!(push || field) || radius <= 0) return radius;
  const TAlphaColor face = push ? kFormButtonFaceColor : 0xFFFFFFFFu;
  const bool styled = !S.BorderStyleDeclaredEdges.IsEmpty() || !S.BorderWidthDeclaredEdges.IsEmpty() || !S.BorderColorDeclaredEdges.IsEmpty() ||
                      S.BackgroundColor != face || S.HasLinearGradient;
  if (!styled) return radius;
  if (AElement->Attr(u"style").contains(QLatin1String("radius"), Qt::CaseInsensitive)) return radius;
  if (ASheet)
    for (const int i : ASheet->GetCandidateRuleIndexes(AElement)) {
      const THtmlCssRule& rule = ASheet->Rules()[i];
      if (rule.StyleText.contains(QLatin1String("radius"), Qt::CaseInsensitive) && MatchesCssSelector(rule.Selector, AElement)) return radius;
    }
  return 0;
}

}  // namespace

float ControlBoxWidth(const THtmlNode* AElement, const THtmlResolvedStyle& S)
{
  const THtmlViewerFormControlKind k = FormControlKindOf(AElement);
  const float h = BoxInsetExtent(S.PaddingLeft, S.PaddingRight, S.BorderWidth);
  float w = S.WidthPx;
  if (S.BoxSizingKind == mbxContentBox && w > 0) w += h;
  if (w <= 0) {
    const QString d = FormControlDisplayText(AElement);
    if (IsPushButtonKind(k) && GMeasurer) w = std::max(24.0f, PushButtonLabelWidth(d, S) + h);
    else w = std::max(24.0f, float(d.size()) * std::max(5.0f, S.FontSize * 0.55f) + h + 12);
  }
  return w;
}

// AParent is the style of the block around the control: a line the control opens takes its
// alignment and font from there, not from the control's own (a centred label, a 13 px face).
void AppendFormControlRun(THtmlLayoutBuildContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& S, const THtmlResolvedStyle& AParent)
{
  const THtmlViewerFormControlKind k = FormControlKindOf(AElement);
  if (k == hfckNone || k == hfckHidden) return;
  ApplyPendingTextStyle(C, AParent, AElement);
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.Kind = mlrFormControl;
  r.PreserveWhitespace = true;
  r.NoWrapText = true;
  r.LetterSpacing = 0;
  r.PreserveLineBreaks = false;
  r.LinkHref.clear();
  r.SourceNodeId = NodeSourceId(AElement);
  r.FormControlKind = k;
  r.FormControlKey = AElement->Attr(u"id").isEmpty() ? AElement->Attr(u"name") : AElement->Attr(u"id");
  r.FormControlMarginLeft = std::max(0.0f, S.MarginLeft);
  r.FormControlMarginTop = std::max(0.0f, S.MarginTop);
  r.FormControlMarginRight = std::max(0.0f, S.MarginRight);
  r.FormControlMarginBottom = std::max(0.0f, S.MarginBottom);
  r.FormControlBorderColor = S.BorderColor;
  if (!S.BorderColorDeclaredEdges.IsEmpty()) r.FormControlBorderSideColors = S.BorderSideColors;
  r.FormControlBorderWidth = PaintedFormControlBorderWidth(k, S);
  r.FormControlBorderRadius = PaintedFormControlRadius(AElement, k, S, C.Stylesheet);
  r.FormControlHasLinearGradient = S.HasLinearGradient;
  r.FormControlLinearGradientAngleDeg = S.LinearGradientAngleDeg;
  r.FormControlLinearGradientStops = S.LinearGradientStops;
  r.FormControlHasShadow = S.HasShadow;
  r.FormControlPaddingLeft = std::max(0.0f, S.PaddingLeft);
  r.FormControlPaddingTop = std::max(0.0f, S.PaddingTop);
  r.FormControlPaddingRight = std::max(0.0f, S.PaddingRight);
  r.FormControlPaddingBottom = std::max(0.0f, S.PaddingBottom);
  r.FormControlTextAlign = S.TextAlign;
  r.FormControlLetterSpacing = std::isfinite(S.LetterSpacing) ? S.LetterSpacing : 0.0f;
  const float v = BoxInsetExtent(S.PaddingTop, S.PaddingBottom, S.BorderWidth);
  const float w = ControlBoxWidth(AElement, S);
  float ht = S.HeightPx;
  if (S.BoxSizingKind == mbxContentBox && ht > 0) ht += v;
  const TControlLine line = FormControlLine(S);
  if (ht <= 0) ht = std::max(1.0f, line.Height + v);
  // A control with a line of text (a label, a field's value, a drop-down's choice) sits on its
  // baseline, the line centred in the content box; the others on their bottom edge.
  const QString type = FormInputTypeOf(AElement).toLower();
  const bool labelled = IsPushButtonKind(k) || k == hfckPassword || (k == hfckSelect && !IsListBoxSelect(AElement)) ||
                        (k == hfckText && type != u"range" && type != u"color");
  if (labelled)
    r.FormControlBaseline = std::max(0.0f, S.BorderWidth) + std::max(0.0f, S.PaddingTop) + (ht - v - line.Height) / 2 + line.Baseline;
  // A text area scrolls its lines, so its bottom edge is its baseline, as browsers place it.
  else if (k == hfckTextarea)
    r.FormControlBaseline = std::max(1.0f, ht);
  r.FormControlWidth = std::max(1.0f, w);
  r.FormControlHeight = std::max(1.0f, ht);
  if (S.WidthPx <= 0 && S.WidthPercent > 0) {
    r.FormControlWidthPercent = S.WidthPercent;
    r.FormControlWidthInset = S.BoxSizingKind == mbxContentBox ? BoxInsetExtent(S.PaddingLeft, S.PaddingRight, S.BorderWidth) : 0;
  }
  C.PendingRuns.append(std::move(r));
}

void AppendLineBreakRun(THtmlLayoutBuildContext& C, const THtmlNode* ABr, const THtmlResolvedStyle& S)
{
  ApplyPendingTextStyle(C, S, ABr);
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.PreserveLineBreaks = true;
  r.Text = QStringLiteral("\r\n");
  r.IsStructuralBreak = true;
  r.SourceNodeId = NodeSourceId(ABr);
  r.SourceTextLength = 1;
  C.PendingRuns.append(std::move(r));
}

// The line height of the space that keeps an empty box's block: no height to speak of (0 would
// read as normal).
constexpr float kEmptyBoxLineHeight = 1.0f / 1024;

void AppendSpaceRun(THtmlLayoutBuildContext& C, const THtmlResolvedStyle& S)
{
  ApplyPendingTextStyle(C, S, nullptr);
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.PreserveWhitespace = true;
  r.UnicodeBidiKind = mubNormal;
  r.Text = QStringLiteral(" ");
  C.PendingRuns.append(std::move(r));
}

void AppendIndentRun(THtmlLayoutBuildContext& C, float AWidth, const THtmlResolvedStyle& S)
{
  if (AWidth <= 0.1f) return;
  const float e = std::max(1.0f, S.FontSize);
  float r = AWidth;
  QString t;
  while (r >= 0.8f * e) {
    t += QChar(0x2003);
    r -= e;
  }
  while (r >= 0.12f * e) {
    t += QChar(0x2009);
    r -= 0.2f * e;
  }
  if (t.isEmpty()) t = QChar(0x200A);
  THtmlResolvedStyle plain = S;
  plain.LinkHref.clear();
  plain.Underline = plain.Overline = plain.StrikeThrough = false;
  AppendTextRun(C, t, plain, nullptr);
}

// Text under visibility: hidden keeps its room and shows nothing, as browsers draw it (and as
// their innerText leaves it out): blank of its width, without link or decoration. Each of its
// words becomes no-break spaces, spaced out to the word's width, and its own spaces stay, so
// the room breaks where the text would: a hidden mark right after a word moves to the next
// line with that word.
void AppendHiddenTextRoom(THtmlLayoutBuildContext& C, const QString& AText, const THtmlResolvedStyle& S)
{
  THtmlResolvedStyle shown = S;
  shown.VisibilityHidden = false;
  shown.LinkHref.clear();
  shown.Underline = shown.Overline = shown.StrikeThrough = false;
  // The block takes the text's style, not a room's spacing.
  ApplyPendingTextStyle(C, shown, nullptr);
  auto measure = [&shown](const QString& AWord) {
    return GMeasurer ? GMeasurer->MeasureTextWidth(AWord, shown.FontSize, shown.Bold, shown.Italic, shown.FontFamily, shown.LetterSpacing)
                     : float(AWord.size()) * std::max(1.0f, shown.FontSize) * 0.55f;
  };
  const float unit = std::max(0.5f, measure(QString(QChar(0xA0))));
  QString word, spaces;
  auto flushWord = [&] {
    if (word.isEmpty()) return;
    const float width = measure(word);
    // The spacing carries the exact width; the count only keeps the room near the text's
    // length when a font's no-break space is all but empty.
    const qsizetype count = std::clamp<qsizetype>(qsizetype(std::floor(width / unit)), 1, 4 * word.size());
    THtmlResolvedStyle room = shown;
    room.LetterSpacing = shown.LetterSpacing + (width - float(count) * unit) / float(count);
    AppendTextRun(C, QString(count, QChar(0xA0)), room, nullptr);
    word.clear();
  };
  auto flushSpaces = [&] {
    if (spaces.isEmpty()) return;
    AppendTextRun(C, spaces, shown, nullptr);
    spaces.clear();
  };
  for (const QChar c : AText) {
    if (c.unicode() <= 0x20) {
      flushWord();
      spaces += c;
    } else {
      flushSpaces();
      word += c;
    }
  }
  flushWord();
  flushSpaces();
}

bool IsVisuallyEmptyNode(THtmlLayoutBuildContext& C, const THtmlNode* ANode)
{
  bool text = false, box = false;
  // Below an element, a block-level box counts as content (the node itself may be one).
  auto visit = [&](const THtmlNode* n, const THtmlResolvedStyle& parent, THtmlResolvedStyle& s, bool below) {
    if (n->Kind == hnText) {
      QString t = DecodeHtmlTwice(n->Text);
      for (const char16_t* r : {u"&nbsp;", u"&#160;", u"&#xa0;"}) t.replace(QString::fromUtf16(r), QStringLiteral(" "), Qt::CaseInsensitive);
      for (const char16_t c : {char16_t(0xA0), char16_t(0x200B), char16_t(0xFEFF)}) t.replace(QChar(c), u' ');
      if (IsBlank(t)) return hwsSkip;
      text = true;
      return hwsStop;
    }
    if (n->Kind != hnElement) {
      s = parent;
      return hwsDescend;
    }
    if (IsTag(n, {u"br"})) return hwsSkip;
    s = StyleOf(C, n, parent);
    if (s.Display == mdHidden) return hwsSkip;
    if ((below && (s.Display == mdBlock || s.Display == mdListItem || s.Display == mdTable || s.Display == mdTableRow ||
                   s.Display == mdTableCell || s.Display == mdButton || s.Display == mdRule)) ||
        IsTag(n, {u"img", u"picture", u"svg", u"canvas", u"video", u"hr"})) {
      box = true;
      return hwsStop;
    }
    return hwsDescend;
  };
  THtmlResolvedStyle rootStyle;
  if (visit(ANode, DefaultResolvedStyle(), rootStyle, false) == hwsDescend)
    WalkStyledTree(ANode, rootStyle, [&](const THtmlNode* n, const THtmlResolvedStyle& parent, THtmlResolvedStyle& s, const auto& ancestors) {
      bool below = false;
      for (auto it = ancestors.rbegin(); it != ancestors.rend() && !below; ++it) below = it->Node->Kind == hnElement;
      return visit(n, parent, s, below);
    });
  return !text && !box;
}

// ---- Lists ----

void ApplyListContainerInsets(THtmlLayoutBuildContext& C, const THtmlNode* AItem, const THtmlResolvedStyle& AList)
{
  if (!IsTag(AItem->Parent, {u"ul", u"ol", u"menu", u"dir"})) return;
  auto z = [](float v) { return std::max(0.0f, v); };
  C.PendingBlock.MarginLeft += z(AList.MarginLeft);
  C.PendingBlock.MarginRight += z(AList.MarginRight) + z(AList.BorderWidth) + z(AList.PaddingRight);
  C.PendingBlock.ListContentInset = std::max(C.PendingBlock.ListContentInset, z(AList.BorderWidth) + z(AList.PaddingLeft));
}

bool ReadInteger(const QString& AText, int& AValue)
{
  bool ok = false;
  const int v = AText.trimmed().toInt(&ok);
  if (ok) AValue = v;
  return ok;
}

// ---- Bars ----

namespace {

bool IsBlankNode(const THtmlNode* ANode)
{
  return ANode->Kind == hnComment || (ANode->Kind == hnText && IsBlank(DecodeHtmlTwice(ANode->Text).replace(QChar(0xA0), u' ')));
}

// A box of the bar's set size at ALeft/ATop of its flex box's content box. A pseudo-element's
// box (APseudo "::before" or "::after") has a path of its own: the element's id is not its.
void AppendBarBlock(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, float ALeft, float ATop,
                    float AWidth, float AHeight, THtmlLayoutSectionKind ASection, QStringView APseudo = {})
{
  THtmlResolvedStyle b = AStyle;
  b.Display = mdBlock;
  b.IsInlineBlock = b.IsFlexContainer = b.IsGridContainer = false;
  b.FloatKind = mfNone;
  b.PositionKind = mpAbsolute;
  b.HasPositionLeft = b.HasPositionTop = true;
  b.HasPositionRight = b.HasPositionBottom = false;
  b.PositionLeftPx = ALeft;
  b.PositionTopPx = ATop;
  b.WidthPx = AWidth;
  b.HeightPx = AHeight;
  b.WidthPercent = b.MinWidthPx = b.MinWidthPercent = b.MaxWidthPx = b.MaxWidthPercent = b.MinHeightPx = 0;
  b.MarginTop = b.MarginBottom = b.MarginLeft = b.MarginRight = 0;
  b.PaddingLeft = b.PaddingTop = b.PaddingRight = b.PaddingBottom = 0;
  b.BoxSizingKind = mbxBorderBox;
  AppendStandaloneBlock(C, mlbContainer, QString(), QString(), b, ASection, ANode, 0, 0);
  if (APseudo.isEmpty()) return;
  THtmlLayoutBlock& last = C.Blocks.last();
  if (last.FormattingContextPath == last.SourceNodePath) last.FormattingContextPath += APseudo;
  last.SourceNodePath += APseudo;
}

}  // namespace

// A flex box of a set size holding one empty painted box and nothing else (a menu button's
// bar): the box, and the empty ::before and ::after boxes placed round it (the other bars), are
// blocks of their own where the row's alignment puts them. As text they would draw nothing.
bool TryAppendFlexBars(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlLayoutSectionKind ASection)
{
  if (!S.IsFlexContainer || S.FlexDirection != mfdRow || !(S.WidthPx > 0) || !(S.HeightPx > 0) || !C.Stylesheet) return false;
  const THtmlNode* bar = nullptr;
  for (const auto& c : ANode->Children) {
    if (IsBlankNode(c.get())) continue;
    if (c->Kind != hnElement || bar) return false;
    bar = c.get();
  }
  if (!bar) return false;
  for (const auto& c : bar->Children)
    if (!IsBlankNode(c.get())) return false;
  std::optional<THtmlResolvedStyle> barOwn;
  const THtmlResolvedStyle& bs = ReadStyleOf(C, bar, S, barOwn);
  if (bs.Display == mdHidden || (bs.BackgroundColor >> 24) == 0 || !(bs.HeightPx > 0) || bs.HeightPx > 16 || bs.BorderWidth > 0 ||
      bs.PaddingLeft > 0 || bs.PaddingRight > 0 || bs.PaddingTop > 0 || bs.PaddingBottom > 0)
    return false;
  const float left = BorderSideWidth(S, hbeLeft), top = BorderSideWidth(S, hbeTop);
  float cw = S.WidthPx, ch = S.HeightPx;
  if (S.BoxSizingKind == mbxBorderBox) {
    cw -= S.PaddingLeft + S.PaddingRight + left + BorderSideWidth(S, hbeRight);
    ch -= S.PaddingTop + S.PaddingBottom + top + BorderSideWidth(S, hbeBottom);
  }
  const float bw = bs.WidthPx > 0 ? bs.WidthPx : bs.WidthPercent > 0 ? cw * bs.WidthPercent / 100.f : 0.f;
  const float bh = bs.HeightPx;
  if (!(bw > 0) || !(cw > 0) || !(ch > 0) || !std::isfinite(bw + cw + ch)) return false;
  float x = std::max(0.f, bs.MarginLeft), y = std::max(0.f, bs.MarginTop);
  if (S.FlexJustify == mfjCenter) x = (cw - bw) / 2;
  else if (S.FlexJustify == mfjEnd) x = cw - bw;
  if (S.FlexAlignItems == mfaCenter) y = (ch - bh) / 2;
  else if (S.FlexAlignItems == mfaEnd) y = ch - bh;
  AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection, ANode, 0, 0);
  AppendBarBlock(C, bar, bs, x, y, bw, bh, ASection);
  // The pseudo-element boxes sit in the bar's box, the bar being positioned.
  for (const bool after : {false, true}) {
    const QList<const THtmlCssGeneratedRule*> rules = C.Stylesheet->MatchGeneratedBoxRules(bar, after);
    const THtmlCssGeneratedRule* content = nullptr;
    for (const THtmlCssGeneratedRule* r : rules)
      if (r->HasContent) content = r;
    if (!content || !content->EmptyString) continue;
    THtmlResolvedStyle g = bs;
    for (const int phase : {cssPhaseNormal, cssPhaseImportant})
      for (const THtmlCssGeneratedRule* r : rules) ApplyCssDeclarations(g, r->StyleText, 0, 0, phase, &bs);
    if (g.Display == mdHidden || g.PositionKind != mpAbsolute || (g.BackgroundColor >> 24) == 0 || !(g.HeightPx > 0)) continue;
    const float gw = g.WidthPx > 0 ? g.WidthPx : g.WidthPercent > 0 ? bw * g.WidthPercent / 100.f : 0.f;
    const float gh = g.HeightPx;
    if (!(gw > 0) || !std::isfinite(gw + gh)) continue;
    const float gx = x + (g.HasPositionLeft ? g.PositionLeftPx : g.HasPositionRight ? bw - g.PositionRightPx - gw : 0.f);
    const float gy = y + (g.HasPositionTop ? g.PositionTopPx : g.HasPositionBottom ? bh - g.PositionBottomPx - gh : 0.f);
    if (!std::isfinite(gx + gy)) continue;
    AppendBarBlock(C, bar, g, gx, gy, gw, gh, ASection, after ? u"::after" : u"::before");
  }
  return true;
}

// ---- The walk ----

bool IsEmptyLink(const THtmlNode* ANode)
{
  if (!IsTag(ANode, {u"a"}) || IsBlank(ANode->Attr(u"href"))) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind != hnText || !IsBlank(DecodeHtmlTwice(c->Text).replace(QChar(0xA0), u' '))) return false;
  return true;
}

bool IsBlockLevelDisplay(THtmlDisplayKind AKind)
{
  return AKind == mdBlock || AKind == mdListItem || AKind == mdTable || AKind == mdTableRow || AKind == mdTableCell ||
         AKind == mdButton || AKind == mdRule;
}

// The visible text of ANode and below in document order: AVisit(text node, the style of its
// parent) for each text node and AVisit(nullptr, ...) for each line break; a false answer ends
// the walk. Each frame's style is made in its place on the stack; an element without children
// (but a br) shows nothing, so its style is not asked for.
template <class FVisit>
void WalkInlineText(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P, FVisit&& AVisit)
{
  if (!ANode) return;
  struct TFrame {
    TFrame(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) : Node(ANode), Own(AStyle) {}
    TFrame(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& AParent) : Node(ANode)
    {
      const THtmlResolvedStyle& s = ReadStyleOf(C, ANode, AParent, Own);
      if (!Own) Read = &s;
    }
    const THtmlResolvedStyle& Style() const { return Read ? *Read : *Own; }
    const THtmlNode* Node;
    const THtmlResolvedStyle* Read = nullptr;  // the map's record, read in place
    std::optional<THtmlResolvedStyle> Own;
    size_t Next = 0;
  };
  std::vector<TFrame> stack;
  // False when the walk is to end; AParent lives outside the stack or in its top frame.
  const auto enter = [&](const THtmlNode* N, const THtmlResolvedStyle& AParent) {
    if (N->Kind == hnText) return AVisit(N, AParent);
    if (N->Kind != hnElement) {
      if (!N->Children.empty()) stack.emplace_back(N, AParent);
      return true;
    }
    const bool br = IsTag(N, {u"br"});
    if (!br && N->Children.empty()) return true;
    stack.emplace_back(C, N, AParent);
    if (stack.back().Style().Display == mdHidden) {
      stack.pop_back();
      return true;
    }
    if (br) {
      stack.pop_back();
      return AVisit(nullptr, AParent);
    }
    return true;
  };
  if (!enter(ANode, P)) return;
  while (!stack.empty()) {
    // Grown before a frame is made, so that the parent's style stays where it is.
    if (stack.size() == stack.capacity()) stack.reserve(stack.size() * 2 + 8);
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    if (!enter(top.Node->Children[top.Next++].get(), top.Style())) return;
  }
}

// The inline plain text: every table cell asks it of its whole subtree.
void AppendInlinePlainText(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P, QString& AOut)
{
  WalkInlineText(C, ANode, P, [&AOut](const THtmlNode* AText, const THtmlResolvedStyle& AParent) {
    if (AText) AOut += NormalizeWhitespace(AText->Text, AParent.PreserveWhitespace, AParent.PreserveLineBreaks);
    else AOut += QLatin1String("\r\n");
    return true;
  });
}

// Whether the inline plain text is blank, read only up to the first text that shows something:
// without references, normalising whitespace leaves every character above U+0020 as it is.
bool InlineTextIsBlank(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  bool blank = true;
  WalkInlineText(C, ANode, P, [&blank](const THtmlNode* AText, const THtmlResolvedStyle& AParent) {
    if (!AText) return true;
    blank = AText->Text.contains(u'&') ? IsBlank(NormalizeWhitespace(AText->Text, AParent.PreserveWhitespace, AParent.PreserveLineBreaks))
                                       : IsBlank(AText->Text);
    return blank;
  });
  return blank;
}

bool HasVisibleImage(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  if (!ANode || ANode->Kind == hnText) return false;
  bool found = false;
  // A shown picture answers; a hidden element or a block keeps what is below it out.
  auto element = [&](const THtmlNode* n, const THtmlResolvedStyle& s) {
    if (s.Display == mdHidden) return hwsSkip;
    if (IsTag(n, {u"img"}) || s.Display == mdImage) {
      const float w = ParseLengthPx(n->Attr(u"width"), s.WidthPx);
      const float h = DeclaredHeightPx(n, s);
      const QString url = ChooseImageSourceUrl(n, std::max(w, s.WidthPx));
      found = !IsBlank(url) && !IsTrackingPixelSource(w, h, url, n->Attr(u"alt"));
      return found ? hwsStop : hwsSkip;
    }
    return IsBlockLevelDisplay(s.Display) ? hwsSkip : hwsDescend;
  };
  if (ANode->Kind != hnElement) {
    WalkResolvedElements(ANode, P, [&C](const THtmlNode* n, const THtmlResolvedStyle& AParent) { return StyleOf(C, n, AParent); },
                         [&](const THtmlNode* n, const THtmlResolvedStyle& s, const THtmlResolvedStyle&) { return element(n, s); });
    return found;
  }
  std::optional<THtmlResolvedStyle> rootOwn;
  const THtmlResolvedStyle& rootStyle = ReadStyleOf(C, ANode, P, rootOwn);
  if (element(ANode, rootStyle) == hwsDescend)
    WalkResolvedElements(ANode, rootStyle, [&C](const THtmlNode* n, const THtmlResolvedStyle& AParent) { return StyleOf(C, n, AParent); },
                         [&](const THtmlNode* n, const THtmlResolvedStyle& s, const THtmlResolvedStyle&) { return element(n, s); });
  return found;
}

// Whether an element shares its line with other inline content, looking out through inline
// wrappers (a link or span around a lone image) until something is found.
bool ShowsInlineContent(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  if (ANode->Kind == hnText) return !IsBlank(NormalizeWhitespace(ANode->Text, P.PreserveWhitespace, P.PreserveLineBreaks));
  if (ANode->Kind != hnElement) return false;
  std::optional<THtmlResolvedStyle> own;
  const THtmlResolvedStyle& cs = ReadStyleOf(C, ANode, P, own);
  if (cs.Display == mdHidden) return false;
  if (IsTag(ANode, {u"br"}) || HasVisibleImage(C, ANode, P)) return true;
  return !IsBlockLevelDisplay(cs.Display) && !InlineTextIsBlank(C, ANode, P);
}

bool HasInlineSiblingContent(THtmlLayoutBuildContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& P)
{
  if (!AElement || AElement->Kind != hnElement || AElement->Attr(u"style").toLower().contains(u"display:block")) return false;
  const THtmlResolvedStyleCacheKey styleKey = tPathCache ? ComputeResolvedStyleCacheKey(nullptr, P) : THtmlResolvedStyleCacheKey{};
  for (const THtmlNode* cur = AElement;;) {
    const THtmlNode* parent = cur->Parent;
    if (!parent || parent->Kind != hnElement) return false;
    if (tPathCache) {
      auto it = tPathCache->InlineBearers.find({parent, styleKey});
      const THtmlNode* first = parent->Children.front().get();
      const THtmlNode* last = parent->Children.back().get();
      if (it == tPathCache->InlineBearers.end() || it->Children != parent->Children.size() || it->First != first || it->Last != last) {
        TNodePathCache::TInlineBearers bearers{parent->Children.size(), first, last, {}};
        for (const auto& c : parent->Children)
          if (ShowsInlineContent(C, c.get(), P)) bearers.Nodes.insert(c.get());
        it = tPathCache->InlineBearers.insert({parent, styleKey}, std::move(bearers));
      }
      if (it->Nodes.size() > (it->Nodes.contains(cur) ? 1 : 0)) return true;
    } else {
      for (const auto& c : parent->Children)
        if (c.get() != cur && ShowsInlineContent(C, c.get(), P)) return true;
    }
    if (!IsTag(parent, {u"a", u"span", u"picture", u"font", u"strong", u"b", u"em", u"i", u"u", u"small", u"label"}) ||
        parent->Attr(u"style").toLower().remove(u' ').contains(u"display:block"))
      return false;
    cur = parent;
  }
}

// The node itself or its nearest ancestor that is a table cell.
const THtmlNode* EnclosingTableCell(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (IsTag(n, {u"td", u"th"})) return n;
  return nullptr;
}

// One level only: another child of the node's parent shows text, a line break or an image.
// Block-level siblings count here.
// Whether a child of ANode's parent other than ANode passes AShows, through AMemo's first two
// passing children of that parent.
template <typename TShows>
bool HasSiblingThat(QHash<const THtmlNode*, std::pair<const THtmlNode*, const THtmlNode*>>& AMemo, const THtmlNode* ANode,
                    TShows AShows)
{
  const THtmlNode* parent = ANode ? ANode->Parent : nullptr;
  if (!parent || parent->Kind != hnElement) return false;
  auto known = AMemo.constFind(parent);
  if (known == AMemo.constEnd()) {
    std::pair<const THtmlNode*, const THtmlNode*> found{nullptr, nullptr};
    for (const auto& c : parent->Children) {
      if (!AShows(c.get())) continue;
      (found.first ? found.second : found.first) = c.get();
      if (found.second) break;
    }
    known = AMemo.insert(parent, found);
  }
  const auto [first, second] = known.value();
  return second || (first && first != ANode);
}

bool HasSiblingInlineContent(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  return HasSiblingThat(C.ContentChildren, ANode, [&](const THtmlNode* c) {
    if (c->Kind == hnText) return !IsBlank(NormalizeWhitespace(c->Text, P.PreserveWhitespace, P.PreserveLineBreaks));
    std::optional<THtmlResolvedStyle> own;
    if (c->Kind != hnElement || ReadStyleOf(C, c, P, own).Display == mdHidden) return false;
    return IsTag(c, {u"br"}) || HasVisibleImage(C, c, P) || !InlineTextIsBlank(C, c, P);
  });
}

// Anything beside the element or one of its ancestors below the enclosing table cell.
bool HasInlineContentInCell(THtmlLayoutBuildContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& P)
{
  if (!AElement || AElement->Kind != hnElement) return false;
  const THtmlNode* cell = EnclosingTableCell(AElement);
  if (!cell) return false;
  const THtmlNode* cur = AElement;
  THtmlResolvedStyle style = P;
  while (cur != cell) {
    const THtmlNode* parent = cur->Parent;
    if (!parent || parent->Kind != hnElement) return false;
    THtmlResolvedStyle parentStyle = StyleOf(C, parent, style);
    if (HasSiblingInlineContent(C, cur, parentStyle)) return true;
    cur = parent;
    style = std::move(parentStyle);
  }
  return false;
}

bool IsEmptyParagraph(const THtmlNode* ANode)
{
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnComment) continue;
    if (c->Kind != hnText) return false;
    for (const QChar ch : c->Text)
      if (!ch.isSpace() || ch.unicode() == 0xA0) return false;
  }
  return true;
}

int CountNonScriptElementChildren(const THtmlNode* ANode)
{
  int n = 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !IsTag(c.get(), {u"style", u"script"})) ++n;
  return n;
}

// Whether at least two children show and all of them are blocks, rules, images or flex boxes.
bool HasOnlyBlockChildren(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  int visible = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!IsBlank(DecodeHtmlTwice(c->Text).replace(QChar(0xA0), u' '))) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), S, own);
    if (cs.Display == mdHidden) continue;
    if (!(cs.Display == mdBlock || cs.Display == mdListItem || cs.Display == mdTableRow || cs.Display == mdImage ||
          cs.Display == mdButton || cs.Display == mdRule || cs.IsFlexContainer))
      return false;
    ++visible;
  }
  return visible >= 2;
}

bool IsSimpleFlexShell(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (CountDescendantTags(ANode, u"table", 1) > 0 || HasSurface(S) || S.FlexGap > 0) return false;
  return HasOnlyBlockChildren(C, ANode, S);
}

bool HasBlockLevelChild(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  for (const auto& c : ANode->Children) {
    std::optional<THtmlResolvedStyle> own;
    if (c->Kind == hnElement && (IsBlockLevelDisplay(ReadStyleOf(C, c.get(), S, own).Display) || IsTag(c.get(), {u"img"}))) return true;
  }
  return false;
}

// A grid's child in the flow (no float, no positioned or flex or grid box) holding a block.
bool IsGridItemBox(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (S.Display != mdBlock || S.IsInlineBlock || S.IsFlexContainer || S.IsGridContainer ||
      S.FloatKind != mfNone || S.PositionKind == mpAbsolute)
    return false;
  return HasBlockLevelChild(C, ANode, S);
}

bool PushInlineBoxChrome(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAtomic);
void PopInlineBoxChrome(THtmlLayoutBuildContext& C, qsizetype AFirstRun);
THtmlResolvedStyle InlineMarginsAsPadding(const THtmlResolvedStyle& S);

// S without the box of its element (colour, pictures, shadow, margins, padding, border, size):
// the style of what stands inside a box that a block of its own draws, or of a pseudo-element.
THtmlResolvedStyle WithoutOwnBox(const THtmlResolvedStyle& S)
{
  THtmlResolvedStyle inner = S;
  inner.BackgroundColor = 0;
  inner.BackgroundImageUrl.clear();
  inner.HasLinearGradient = inner.HasShadow = false;
  inner.MarginTop = inner.MarginBottom = inner.MarginLeft = inner.MarginRight = 0;
  inner.MarginTopPercent = inner.MarginBottomPercent = inner.MarginLeftPercent = inner.MarginRightPercent = 0;
  inner.MarginLeftAuto = inner.MarginRightAuto = false;
  inner.PaddingLeft = inner.PaddingTop = inner.PaddingRight = inner.PaddingBottom = 0;
  inner.PaddingLeftPercent = inner.PaddingTopPercent = inner.PaddingRightPercent = inner.PaddingBottomPercent = 0;
  inner.BorderWidth = 0;
  inner.BorderSideWidths = {};
  inner.BorderRadius = 0;
  inner.WidthPx = inner.WidthPercent = inner.MinWidthPx = inner.MinWidthPercent = inner.MaxWidthPx = inner.MaxWidthPercent = 0;
  inner.HeightPx = inner.MinHeightPx = inner.MaxHeightPx = 0;
  inner.HasMaxHeightPx = false;
  return inner;
}

// The text of the element's ::before or ::after rules, in the element's style with their
// declarations over it, as a run of its own; a pseudo-element block of its own is not made.
void AppendGeneratedText(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAfter)
{
  const QList<const THtmlCssGeneratedRule*> rules = C.Stylesheet->MatchGeneratedRules(ANode, AAfter);
  const THtmlCssGeneratedRule* content = nullptr;
  for (const THtmlCssGeneratedRule* r : rules)
    if (r->HasContent) content = r;
  if (!content || content->Content.isEmpty()) return;
  // The pseudo-element is an inline box of its own: the element's text style, but none of its
  // box (its sides, colour and display), unless its own rules give them.
  THtmlResolvedStyle g = WithoutOwnBox(S);
  g.Display = mdInline;
  g.IsInlineBlock = false;
  g.BorderEdges = THtmlResolvedStyle().BorderEdges;
  for (const int phase : {cssPhaseNormal, cssPhaseImportant})
    for (const THtmlCssGeneratedRule* r : rules) ApplyCssDeclarations(g, r->StyleText, 0, 0, phase, &S);
  if (g.Display == mdHidden) return;
  // The run text is decoded twice as references; an ampersand must come through as written.
  QString text = content->Content;
  text.replace(u'&', QStringLiteral("&amp;amp;"));
  // Its padding, border and colour make a box round its text as an inline element's do, its
  // horizontal margins a box that paints nothing (ids of their own: the element's box holds it).
  const uintptr_t id = reinterpret_cast<uintptr_t>(ANode) + (AAfter ? 2 : 1);
  const bool inlineBox = g.Display == mdInline;
  const bool margins = inlineBox && (g.MarginLeft > 0 || g.MarginRight > 0) && PushInlineBoxChrome(C, ANode, InlineMarginsAsPadding(g), false);
  if (margins) C.InlineBoxes.last().BoxId = id;
  const bool chrome = inlineBox && PushInlineBoxChrome(C, ANode, g, false);
  if (chrome) C.InlineBoxes.last().BoxId = id + 4;
  const qsizetype firstRun = C.PendingRuns.size();
  tGeneratedText = true;
  AppendTextRun(C, text, g, nullptr);
  tGeneratedText = false;
  if (chrome) PopInlineBoxChrome(C, firstRun);
  if (margins) PopInlineBoxChrome(C, firstRun);
}

// The picture of the element's ::before or ::after rules (content: url(...)), with the style of
// the pseudo-element: the element's text style with the rules' declarations over it.
struct TGeneratedImage {
  QString Url;
  THtmlResolvedStyle Style;
};

// False when no picture shows.
bool ResolveGeneratedImage(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAfter,
                           TGeneratedImage& AOut)
{
  const QList<const THtmlCssGeneratedRule*> rules = C.Stylesheet->MatchGeneratedBoxRules(ANode, AAfter);
  const THtmlCssGeneratedRule* content = nullptr;
  for (const THtmlCssGeneratedRule* r : rules)
    if (r->HasContent) content = r;
  if (!content || IsBlank(content->ContentUrl)) return false;
  THtmlResolvedStyle& g = AOut.Style;
  g = WithoutOwnBox(S);
  g.Display = mdInline;
  g.IsInlineBlock = false;
  g.BorderEdges = THtmlResolvedStyle().BorderEdges;
  g.PositionKind = mpStatic;
  g.HasPositionLeft = g.HasPositionTop = g.HasPositionRight = g.HasPositionBottom = false;
  for (const int phase : {cssPhaseNormal, cssPhaseImportant})
    for (const THtmlCssGeneratedRule* r : rules) ApplyCssDeclarations(g, r->StyleText, 0, 0, phase, &S);
  if (g.Display == mdHidden || g.VisibilityHidden) return false;
  AOut.Url = content->ContentUrl;
  return true;
}

// The picture as it stands: taken out of the flow, an image block of its own that its insets
// place in the element's box (a drop-down's caret over its box), which must be a block just
// before it; in the flow, a picture on the line.
void AppendGeneratedImage(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAfter,
                          const TGeneratedImage& AImage)
{
  THtmlResolvedStyle g = AImage.Style;
  const float w = g.WidthPx > 0 && std::isfinite(g.WidthPx) ? g.WidthPx : 0;
  const float h = g.HeightPx > 0 && std::isfinite(g.HeightPx) ? g.HeightPx : 0;
  if (g.PositionKind != mpAbsolute) {
    AppendSizedImageRun(C, ANode, g, AImage.Url, w, h, true);
    return;
  }
  g.Display = mdBlock;
  AppendStandaloneBlock(C, mlbImage, QString(), AImage.Url, g, THtmlLayoutSection(ANode, S).Kind(), ANode, w, h);
  THtmlLayoutBlock& last = C.Blocks.last();
  last.IsGeneratedImage = true;
  // A box inside the element's: the element is its parent, and its path one below the element's.
  const QStringView pseudo = AAfter ? u"/::after" : u"/::before";
  if (last.FormattingContextPath == last.SourceNodePath) last.FormattingContextPath += pseudo;
  last.ParentNodePath = last.SourceNodePath;
  last.SourceNodePath += pseudo;
}

// The element's ::before or ::after picture when it stands on the line; a positioned one has no
// box to be placed in here and is not drawn.
void AppendGeneratedImageInFlow(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAfter)
{
  TGeneratedImage image;
  if (ResolveGeneratedImage(C, ANode, S, AAfter, image) && image.Style.PositionKind != mpAbsolute)
    AppendGeneratedImage(C, ANode, S, AAfter, image);
}

// An empty box (no element or text inside) whose ::before or ::after is a positioned picture:
// the box is a block of its own and each picture a block placed in it. False, appending nothing,
// for any other element.
bool TryAppendBoxOfGeneratedImages(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                   THtmlLayoutSectionKind ASection)
{
  if (!C.Stylesheet || !(C.Stylesheet->MayGenerateImage(false) || C.Stylesheet->MayGenerateImage(true))) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !IsBlank(c->Text))) return false;
  TGeneratedImage images[2];
  bool positioned[2] = {false, false};
  for (const bool after : {false, true})
    positioned[after] = C.Stylesheet->MayGenerateImage(after) && ResolveGeneratedImage(C, ANode, S, after, images[after]) &&
                        images[after].Style.PositionKind == mpAbsolute;
  if (!positioned[0] && !positioned[1]) return false;
  AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection, ANode, 0, 0);
  for (const bool after : {false, true})
    if (positioned[after]) AppendGeneratedImage(C, ANode, S, after, images[after]);
  return true;
}

// Comments and collapsible white space take no part in a line of boxes.
bool IsLineFiller(const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  if (ANode->Kind == hnComment) return true;
  return ANode->Kind == hnText && !P.PreserveWhitespace && !P.PreserveLineBreaks && IsBlank(ANode->Text) &&
         !ANode->Text.contains(QChar(0xA0));
}

// An inline-block of a set pixel width that the line walk may place as one box: in the flow, no
// link, control, cell or picture (those have walks of their own).
bool IsLineBoxItem(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  return S.IsInlineBlock && S.Display == mdBlock && S.FloatKind == mfNone && S.PositionKind != mpAbsolute &&
         S.WidthPx > 0 && S.WidthPercent <= 0 && std::isfinite(S.WidthPx) && !S.IsFlexContainer &&
         !S.IsGridContainer && FormControlKindOf(ANode) == hfckNone && !IsTag(ANode, {u"a", u"td", u"th", u"img", u"table", u"tr"});
}

// The part of the line a strut of S keeps below its baseline: the font's descent and half the
// leading (Liberation Sans and its kin measure 0.905 em above and 0.212 em below).
float StrutBelowBaseline(const THtmlResolvedStyle& S)
{
  const float size = std::isfinite(S.FontSize) ? std::clamp(S.FontSize, 0.0f, 512.0f) : 0.0f;
  if (size <= 0) return 0;
  const float line = S.LineHeight > 0 && std::isfinite(S.LineHeight) ? S.LineHeight : size * 1.149f;
  return std::max(0.0f, 0.212f * size + (line - 1.117f * size) / 2);
}

// Past the fillers from child AFrom in direction AStep, the first shown sibling (if any) is a
// block-level box in the flow: nothing inline-level shares a line with what AFrom ends.
bool AlonePastFillers(THtmlLayoutBuildContext& C, const THtmlNodeList<THtmlNode>& AKids, size_t AFrom, int AStep,
                      const THtmlResolvedStyle& S)
{
  for (size_t k = AFrom + size_t(AStep); k < AKids.size(); k += size_t(AStep)) {
    const THtmlNode* c = AKids[k].get();
    if (IsLineFiller(c, S)) continue;
    if (c->Kind != hnElement) return false;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c, S, own);
    if (cs.Display == mdHidden) continue;
    return IsBlockLevelDisplay(cs.Display) && !cs.IsInlineBlock && cs.FloatKind == mfNone;
  }
  return true;
}

// From child AIndex of ANode, two or more inline-block boxes of set pixel widths with only white
// space and comments between them, and nothing inline-level before or after them in ANode: one
// line of boxes side by side (more where they do not fit), as Chromium fills a line; a box on
// its own line each would stack them. Returns the index past the run, AIndex when declined.
size_t WalkInlineBlockLine(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, size_t AIndex)
{
  const auto& kids = ANode->Children;
  const THtmlNode* first = kids[AIndex].get();
  if (first->Kind != hnElement || ANode->Kind != hnElement || C.CollectingCellRuns || C.GridItemsOf == ANode ||
      S.IsFlexContainer || S.IsGridContainer || S.PreserveWhitespace)
    return AIndex;
  size_t next = AIndex + 1;
  while (next < kids.size() && IsLineFiller(kids[next].get(), S)) ++next;
  if (next >= kids.size() || kids[next]->Kind != hnElement) return AIndex;
  std::optional<THtmlResolvedStyle> firstOwn;
  const THtmlResolvedStyle& fs = ReadStyleOf(C, first, S, firstOwn);
  if (!IsLineBoxItem(first, fs)) return AIndex;
  // Something inline-level before the run shares its first line: that line is no run of boxes.
  if (!AlonePastFillers(C, kids, AIndex, -1, S)) return AIndex;
  constexpr qsizetype kMaxLineItems = 256;
  const float space = GMeasurer ? GMeasurer->MeasureTextWidth(QStringLiteral(" "), S.FontSize, S.Bold, S.Italic, S.FontFamily, S.LetterSpacing)
                                : std::max(0.0f, S.FontSize) * 0.278f;
  QList<THtmlInlineBlockLineItem> items;
  size_t end = AIndex;
  for (size_t k = AIndex; k < kids.size() && items.size() < kMaxLineItems;) {
    const THtmlNode* c = kids[k].get();
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = k == AIndex ? fs : ReadStyleOf(C, c, S, own);
    if (c->Kind != hnElement || !IsLineBoxItem(c, cs)) break;
    THtmlInlineBlockLineItem item;
    item.Node = c;
    float w = cs.WidthPx + std::max(0.0f, cs.MarginLeft) + std::max(0.0f, cs.MarginRight);
    if (cs.BoxSizingKind != mbxBorderBox)
      w += std::max(0.0f, cs.PaddingLeft) + std::max(0.0f, cs.PaddingRight) + BorderSideWidth(cs, hbeLeft) + BorderSideWidth(cs, hbeRight);
    item.OuterWidth = w;
    item.VerticalAlign = cs.VerticalAlign;
    item.Lineless = !HasVisibleImage(C, c, S) && InlineTextIsBlank(C, c, S) && CountDescendantTags(c, u"input", 1) == 0 &&
                    CountDescendantTags(c, u"button", 1) == 0;
    size_t after = k + 1;
    bool white = false;
    while (after < kids.size() && IsLineFiller(kids[after].get(), S)) white = white || kids[after++]->Kind == hnText;
    item.GapAfter = white ? space : 0.0f;
    items.append(item);
    end = k + 1;
    k = after;
  }
  if (items.size() < 2) return AIndex;
  // Something inline-level after the run shares its last line.
  if (!AlonePastFillers(C, kids, end - 1, 1, S)) return AIndex;
  float room = S.WidthPx > 0 && std::isfinite(S.WidthPx) ? S.WidthPx : C.ViewportWidth;
  if (!(S.WidthPx > 0) && C.HasBodyStyle) room -= std::max(0.0f, C.BodyStyle.MarginLeft) + std::max(0.0f, C.BodyStyle.MarginRight);
  if (!(S.WidthPx > 0 && S.BoxSizingKind != mbxBorderBox))
    room -= std::max(0.0f, S.PaddingLeft) + std::max(0.0f, S.PaddingRight) + BorderSideWidth(S, hbeLeft) + BorderSideWidth(S, hbeRight);
  const QList<THtmlInlineBlockLine> lines = InlineBlockLineTablesHtml(items, S, C.Stylesheet, std::max(0.0f, room), StrutBelowBaseline(S));
  // Lines that wrap would be grouped into one table whose columns they share: such runs keep the
  // walk's one-box-a-line road for now.
  if (lines.size() != 1) return AIndex;
  FlushPendingParagraph(C);
  // The lines are one parse: their tables' node paths differ from each other's.
  QString html;
  for (const THtmlInlineBlockLine& line : lines) html += line.Html;
  WalkRewriteHtml(C, items.first().Node, html, kInlineBlockLineMarker, S, true);
  return end;
}

void VisitChildren(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, int AHint)
{
  const bool element = C.Stylesheet && ANode->Kind == hnElement;
  if (element && C.Stylesheet->MayGenerateContent(false)) AppendGeneratedText(C, ANode, S, false);
  if (element && C.Stylesheet->MayGenerateImage(false)) AppendGeneratedImageInFlow(C, ANode, S, false);
  const auto& kids = ANode->Children;
  for (size_t i = 0; i < kids.size(); ++i) {
    if (const size_t past = element ? WalkInlineBlockLine(C, ANode, S, i) : i; past > i) {
      i = past - 1;
      continue;
    }
    if (tPathCache) tPathCache->Visiting = {ANode, i};
    WalkLayoutNode(C, kids[i].get(), S, AHint);
  }
  if (element && C.Stylesheet->MayGenerateContent(true)) AppendGeneratedText(C, ANode, S, true);
  if (element && C.Stylesheet->MayGenerateImage(true)) AppendGeneratedImageInFlow(C, ANode, S, true);
}

}  // namespace

float FormControlBoxWidth(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle) { return ControlBoxWidth(AElement, AStyle); }

bool HasUnservedImageScheme(const QString& AUrl)
{
  const QString url = AUrl.trimmed();
  const qsizetype colon = url.indexOf(u':');
  const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (colon < 2 || !letter(url[0])) return false;
  for (qsizetype i = 1; i < colon; ++i) {
    const QChar c = url[i];
    if (!(letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-')) return false;
  }
  const QString scheme = url.left(colon).toLower();
  return scheme != u"http" && scheme != u"https" && scheme != u"file" && scheme != u"data" && scheme != u"cid";
}

namespace {

// The text's strut on the line, as a line with only an atomic inline has in Chromium: a
// generated zero-width space gives it.
void AppendLineStrut(THtmlLayoutBuildContext& C, const THtmlResolvedStyle& S)
{
  tGeneratedText = true;
  AppendTextRun(C, QString(QChar(0x200B)), S, nullptr);
  tGeneratedText = false;
}

// A broken picture in the flow as Chromium draws it: with alt text, an inline box of its 16 px
// icon and the text on the text's line; without, the icon at the declared size or 16 px; with an
// empty alt, nothing. Each stands on a line with the text's strut.
void AppendBrokenImageRuns(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  const THtmlAttribute* alt = ANode->FindAttribute(u"alt");
  if (alt && IsBlank(alt->Value)) {
    AppendLineStrut(C, S);
    return;
  }
  const qsizetype before = C.PendingRuns.size();
  AppendImageRun(C, ANode, S);
  if (C.PendingRuns.size() == before) return;
  if (!alt) {
    AppendLineStrut(C, S);
    return;
  }
  // The icon stays within the text's ascent, so the line keeps the text's height.
  THtmlLayoutRun& icon = C.PendingRuns.last();
  icon.ImageWidth = 16;
  icon.ImageHeight = std::min(16.0f, std::max(1.0f, 0.85f * S.FontSize));
  icon.ImageWidthPercent = icon.ImageMaxWidthPercent = 0;
  AppendTextRun(C, alt->Value, S, ANode);
}

void WalkImage(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const THtmlResolvedStyle& P,
               const THtmlLayoutSection& ASection)
{
  // A rule's or the style attribute's width wins over the attribute, as the height does.
  const float widthAttr = std::max(0.0f, DeclaredWidthPx(ANode, S));
  const QString url = ChooseImageSourceUrl(ANode, std::max(widthAttr, S.WidthPx));
  // A tracking pixel shows nothing and stays out of the blocks.
  if (IsPixelImage(widthAttr, DeclaredHeightPx(ANode, S), ANode->Attr(u"alt"))) return;
  if (HasUnservedImageScheme(url) && S.FloatKind == mfNone && S.PositionKind == mpStatic && !S.IsInlineBlock &&
      S.Display != mdBlock) {
    AppendBrokenImageRuns(C, ANode, S);
    return;
  }
  if (!IsBlank(url)) {
    const bool inlineSiblings = HasInlineSiblingContent(C, ANode, P);
    if (inlineSiblings && S.FloatKind == mfNone) {
      // Its border and padding make a box of one piece around it on the line; its margins
      // already move the picture itself.
      THtmlResolvedStyle box = S;
      box.MarginTop = box.MarginBottom = 0;
      const qsizetype first = C.PendingRuns.size();
      const bool chrome = PushInlineBoxChrome(C, ANode, box, true);
      AppendImageRun(C, ANode, S);
      if (chrome) PopInlineBoxChrome(C, first);
      return;
    }
    // Alone in a block of a set height, the picture stands on that block's line: a block of its
    // own would lose the height, and what follows would move up into the box.
    if (!inlineSiblings && S.FloatKind == mfNone && S.PositionKind == mpStatic && !S.IsInlineBlock && !S.ReplacedIsBlock &&
        (S.Display == mdInline || S.Display == mdImage) && P.Display == mdBlock && !P.IsInlineBlock && !C.CollectingCellRuns &&
        !P.IsFlexContainer && !P.IsGridContainer && (P.HeightPx > 0 || P.MinHeightPx > 0) && C.PendingRuns.isEmpty() &&
        ANode->Attr(u"align").isEmpty() && !LowerAttr(ANode, u"class").contains(u"button")) {
      AppendLineStrut(C, S);
      AppendImageRun(C, ANode, S);
      return;
    }
    if (inlineSiblings) {
      // A floated picture among text is a float block of its own; the paragraph around it goes
      // on after it, its text flowing beside the picture.
      const THtmlLayoutBlock pending = C.PendingBlock;
      const THtmlLayoutBlockKind pendingKind = C.PendingKind;
      const int32_t pendingLevel = C.PendingLevel;
      const bool pendingStyled = C.PendingStyleApplied, split = !C.PendingRuns.isEmpty();
      if (split) C.PendingBlock.MarginBottom = 0;
      FlushPendingParagraph(C);
      AppendStandaloneBlock(C, mlbImage, ANode->Attr(u"alt"), url, S, ASection.Kind(), ANode, widthAttr, DeclaredHeightPx(ANode, S));
      if (!split) {
        // The float starts at the paragraph's top, below the margin the paragraph brings.
        C.Blocks.last().LeadingFlowMargin = std::max(0.0f, pending.MarginTop);
      }
      // The paragraph's clearance moves the float down with it; its text is then free of it.
      if (C.Blocks.last().ClearKind == mcNone) C.Blocks.last().ClearKind = pending.ClearKind;
      C.PendingBlock = pending;
      C.PendingBlock.MarginTop = 0;
      C.PendingBlock.ClearKind = mcNone;
      C.PendingKind = pendingKind;
      C.PendingLevel = pendingLevel;
      C.PendingStyleApplied = pendingStyled;
      return;
    }
    const bool button = LowerAttr(ANode, u"class").contains(u"button");
    AppendStandaloneBlock(C, button ? mlbButton : mlbImage, ANode->Attr(u"alt"), url, S, button ? mlsCta : ASection.Kind(), ANode, widthAttr,
                          DeclaredHeightPx(ANode, S));
    C.Blocks.last().ImageOnBaseline = !button && (S.Display == mdInline || S.Display == mdImage) && !S.ReplacedIsBlock &&
                                      !S.VerticalAlignDeclared && S.BaselineShiftKind == 0 && S.FloatKind == mfNone &&
                                      S.PositionKind == mpStatic && ANode->Attr(u"align").isEmpty();
    return;
  }
  if (!IsBlank(ANode->Attr(u"alt"))) AppendTextRun(C, ANode->Attr(u"alt"), S, ANode);
}

// Whether an element's first content is a block in the flow (no text or inline content before
// it; empty inline elements make no line).
bool StartsWithBlock(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!IsBlank(NormalizeWhitespace(c->Text, S.PreserveWhitespace, S.PreserveLineBreaks).replace(QChar(0xA0), u' '))) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), S, own);
    if (cs.Display == mdHidden || IsTag(c.get(), {u"style", u"script"})) continue;
    // A float takes no line: the block after it is the first.
    if ((cs.FloatKind == mfLeft || cs.FloatKind == mfRight) && cs.PositionKind != mpAbsolute) continue;
    const bool control = FormControlKindOf(c.get()) != hfckNone;
    if (!IsBlockLevelDisplay(cs.Display) && !control && !IsTag(c.get(), {u"br", u"img"}) && !HasVisibleImage(C, c.get(), S) &&
        InlineTextIsBlank(C, c.get(), S))
      continue;
    return IsBlockLevelDisplay(cs.Display) && !control && !IsTag(c.get(), {u"img", u"table"}) && cs.FloatKind == mfNone &&
           cs.PositionKind != mpAbsolute;
  }
  return false;
}

void WalkListItem(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const THtmlResolvedStyle& P,
                  const THtmlLayoutSection& ASection)
{
  // A coloured or bordered item holding blocks (a nested list, paragraphs): a container block
  // of its own, so that its colour and border reach round them; its line with the marker is a
  // plain block inside it.
  const bool paints = S.BackgroundColor != 0 || S.BorderWidth > 0 ||
                      std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
  const bool boxed = paints && S.FloatKind == mfNone && S.PositionKind == mpStatic && !HasLayerEffect(S) && S.ZIndex == 0 &&
                     !S.OverflowHidden && !S.ListStyleInside && HasBlockLevelChild(C, ANode, S) &&
                     CountDescendantTags(ANode, u"table", 1) == 0;
  // Without a box of its own the item's line takes its style as it is (no copy).
  std::optional<THtmlResolvedStyle> unboxed;
  if (boxed) {
    BeginStyledBlock(C, mlbListItem, 1, S, ASection.Kind(), ANode);
    ApplyListContainerInsets(C, ANode, P);
    const THtmlLayoutBlock itemBox = C.PendingBlock;
    C.PendingRuns.clear();
    AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection.Kind(), ANode, 0, 0);
    // The box stands where the item's content starts; the marker hangs outside it.
    THtmlLayoutBlock& box = C.Blocks.last();
    box.MarginLeft = itemBox.MarginLeft + itemBox.ListContentInset;
    box.MarginRight = itemBox.MarginRight;
    unboxed = WithoutOwnBox(S);
  }
  const THtmlResolvedStyle& inner = unboxed ? *unboxed : S;
  BeginStyledBlock(C, mlbListItem, 1, inner, ASection.Kind(), ANode);
  ApplyListContainerInsets(C, ANode, P);
  if (boxed) {
    // Loose text has no element of its own; the box's path tells where it lies. The blocks in
    // the box take its place and its padding and border from the box.
    C.PendingBlock.SourceNodePath.clear();
    C.PendingBlock.ParentNodePath = NodePath(ANode);
    C.PendingBlock.MarginLeft = C.PendingBlock.MarginRight = 0;
    C.PendingBlock.ListContentInset = 0;
  }
  QString marker = ListMarkerText(ANode, S);
  // Right to left browsers draw the full stop on the number's left; the line layout keeps the
  // marker as one left-to-right word, so its text is written in that visual order.
  if (S.TextDirection == mtdRtl && marker.endsWith(QLatin1String(". ")) && marker.size() > 2)
    marker = u'.' + marker.first(marker.size() - 2) + u' ';
  // An image still makes a marker without a type; a disc stands in for it until it is known.
  const bool imageOnly = marker.isEmpty() && S.ListStyleType == mlstNone && !IsBlank(S.ListStyleImageUrl) && ANode->Parent;
  if (imageOnly) marker = QStringLiteral("\u2022 ");
  C.PendingBlock.ListMarkerText = marker;
  C.PendingBlock.ListMarkerInside = S.ListStyleInside;
  C.PendingBlock.ListMarkerImageOnly = imageOnly;
  if (!marker.isEmpty()) C.PendingBlock.ListMarkerImageUrl = S.ListStyleImageUrl.trimmed();
  if (C.HoldingListMarker) {
    // An item nested in one still holding its marker: the outer marker keeps a line of its own.
    C.HoldingListMarker = false;
    AppendLayoutBlock(C, std::move(C.HeldListItem));
  }
  if (!marker.isEmpty()) {
    // The item's colour fills its own box, not the marker hanging outside it (inside, the box
    // round the marker fills it anyway).
    if (S.BackgroundColor == 0) {
      AppendTextRun(C, marker, S, nullptr);
    } else {
      THtmlResolvedStyle markerStyle = S;
      markerStyle.BackgroundColor = 0;
      AppendTextRun(C, marker, markerStyle, nullptr);
    }
  }
  // An outside marker beside a first block waits for that block's first line; the item then
  // gets no block of its own, so only a plain one (no box of its own to draw) holds it.
  // (Inside a box of its own the item's line is such a plain one.)
  const bool hold = !marker.isEmpty() && !S.ListStyleInside && S.TextDirection != mtdRtl && C.PendingRuns.size() == 1 &&
                    inner.PaddingTop <= 0 && inner.BorderWidth <= 0 && inner.BackgroundColor == 0 &&
                    IsBlank(inner.BackgroundImageUrl) && inner.HeightPx <= 0 && inner.MinHeightPx <= 0 &&
                    StartsWithBlock(C, ANode, S);
  auto z = [](float v) { return std::max(0.0f, v); };
  if (hold) {
    C.HeldListItem = C.PendingBlock;
    C.HeldListItem.Kind = C.PendingKind;
    C.HeldListItem.Level = C.PendingLevel;
    C.HeldListItem.Runs = C.PendingRuns;
    C.HoldingListMarker = true;
    C.PendingRuns.clear();
    C.PendingBlock.ListMarkerText.clear();
    C.PendingBlock.ListMarkerImageUrl.clear();
    C.PendingBlock.ListMarkerImageOnly = false;
  }
  // An item without a block of its own (no marker, blocks only) still insets the blocks inside
  // it by its sides and the list's.
  THtmlLayoutInsetFrame f;
  f.Start = C.Blocks.size();
  if (!boxed) {
    f.Left = C.PendingBlock.MarginLeft + C.PendingBlock.ListContentInset + z(S.PaddingLeft) + z(S.BorderWidth);
    f.Right = C.PendingBlock.MarginRight + z(S.PaddingRight) + z(S.BorderWidth);
  }
  f.OwnPath = C.PendingBlock.SourceNodePath;
  C.InsetFrames.push_back(f);
  VisitChildren(C, ANode, S, 0);
  FlushPendingParagraph(C);
  if (hold && C.HoldingListMarker) {
    C.HoldingListMarker = false;
    AppendLayoutBlock(C, std::move(C.HeldListItem));
  } else if (hold) {
    // The item's bottom margin, which its held block would have carried, goes to the next block.
    C.CarriedMarginTop = std::max(C.CarriedMarginTop, z(S.MarginBottom));
  }
  C.InsetFrames.pop_back();
}

// Whether an element's content is blocks only, with no text or inline content of its own
// beside them: it never gets a block of its own. Lists pass their sides to their items and
// the body folds into the blocks already; floats and positioned boxes take their own roads.
bool HoldsBlocksOnly(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (IsTag(ANode, {u"ul", u"ol", u"menu", u"dir", u"html", u"body"}) || S.FloatKind != mfNone || S.PositionKind == mpAbsolute) return false;
  bool block = false;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText) {
      if (!IsBlank(NormalizeWhitespace(c->Text, S.PreserveWhitespace, S.PreserveLineBreaks).replace(QChar(0xA0), u' '))) return false;
      continue;
    }
    if (c->Kind != hnElement) continue;
    const THtmlResolvedStyle cs = StyleOf(C, c.get(), S);
    if (cs.Display == mdHidden || IsTag(c.get(), {u"style", u"script"})) continue;
    if (IsBlockLevelDisplay(cs.Display) && FormControlKindOf(c.get()) == hfckNone && !IsTag(c.get(), {u"img"})) {
      block = true;
      continue;
    }
    // A picture standing between blocks (or alone) is a line of its own, which the box's sides
    // inset as they inset the blocks; in a box of a set height it stands on the box's line.
    if (IsTag(c.get(), {u"img"}) && cs.FloatKind == mfNone && cs.PositionKind == mpStatic && S.HeightPx <= 0 && S.MinHeightPx <= 0 &&
        !HasInlineSiblingContent(C, c.get(), S)) {
      block = true;
      continue;
    }
    if (IsTag(c.get(), {u"br", u"img"}) || FormControlKindOf(c.get()) != hfckNone || HasVisibleImage(C, c.get(), S) ||
        !InlineTextIsBlank(C, c.get(), S))
      return false;
  }
  return block;
}

// Whether a box of its own (a container block the scene draws round the blocks inside it)
// holds the block at ABefore but not the element at APath: a margin given to that block would
// land inside the box's padding instead of outside it.
bool InsideClosedBox(const QList<THtmlLayoutBlock>& ABlocks, qsizetype ABefore, const QString& APath)
{
  auto within = [](const QString& AOuter, const QString& AInner) {
    return AInner.size() > AOuter.size() && AInner[AOuter.size()] == u'/' && AInner.startsWith(AOuter);
  };
  const THtmlLayoutBlock& b = ABlocks[ABefore];
  const bool loose = b.SourceNodePath.isEmpty();
  const QString at = loose ? b.ParentNodePath : b.SourceNodePath;
  if (at.isEmpty()) return false;
  // Such a box lies in the subtree of the sibling before APath's element (below the ancestor
  // both share) that holds ABefore: the blocks of that subtree only.
  qsizetype common = -1;
  for (qsizetype i = 0, n = std::min(at.size(), APath.size()); i < n && at[i] == APath[i]; ++i)
    if (at[i] == u'/') common = i;
  if (common < 0) return false;
  const qsizetype end = at.indexOf(u'/', common + 1);
  const QString sibling = end < 0 ? at : at.left(end);
  for (qsizetype k = ABefore; k >= 0; --k) {
    const THtmlLayoutBlock& x = ABlocks[k];
    const QString& xp = x.SourceNodePath.isEmpty() ? x.ParentNodePath : x.SourceNodePath;
    if (xp != sibling && !within(sibling, xp)) return false;
    if (k == ABefore || x.Kind != mlbContainer || !IsBlank(x.NestedHtml) || x.SourceNodePath.isEmpty()) continue;
    if ((within(x.SourceNodePath, at) || (loose && x.SourceNodePath == at)) && !within(x.SourceNodePath, APath)) return true;
  }
  return false;
}

// The children of a blocks-only element, with its horizontal sides and width reaching the
// blocks inside it and its vertical sides their first and last, as its box would hold them.
void WalkBlockOnlyContainer(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  auto z = [](float v) { return std::max(0.0f, v); };
  // Each side by its own border: a rule above only (border-top) insets no text sideways.
  auto border = [&S, &z](THtmlBorderEdge AEdge) { return S.BorderEdges.IsEmpty() ? z(S.BorderWidth) : BorderSideWidth(S, AEdge); };
  const float borderLeft = border(hbeLeft), borderRight = border(hbeRight);
  THtmlLayoutInsetFrame f;
  f.Start = C.Blocks.size();
  f.Left = z(S.MarginLeft) + z(S.PaddingLeft) + borderLeft;
  f.Right = z(S.MarginRight) + z(S.PaddingRight) + borderRight;
  if (S.WidthPx > 0 && S.WidthPercent <= 0)
    f.MaxWidth = S.BoxSizingKind == mbxBorderBox
                     ? std::max(1.0f, S.WidthPx - z(S.PaddingLeft) - z(S.PaddingRight) - borderLeft - borderRight)
                     : S.WidthPx;
  // A width or max-width in percent bounds the blocks as a share of the parent's width.
  const float share = S.WidthPercent > 0 && S.MaxWidthPercent > 0 ? std::min(S.WidthPercent, S.MaxWidthPercent)
                                                                    : std::max(S.WidthPercent, S.MaxWidthPercent);
  if (share > 0 && share < 100) f.WidthShare = share;
  C.InsetFrames.push_back(f);
  const float chromeTop = z(S.PaddingTop) + border(hbeTop), chromeBottom = z(S.PaddingBottom) + border(hbeBottom);
  // Padding or a border above keeps the margin carried from before out of the box: it collapses
  // with the box's own top margin instead of with its first block's.
  const float carriedIn = C.CarriedMarginTop;
  if (chromeTop > 0) C.CarriedMarginTop = 0;
  VisitChildren(C, ANode, S, 0);
  FlushPendingParagraph(C);
  C.InsetFrames.pop_back();
  if (C.Blocks.size() <= f.Start) {
    if (chromeTop > 0) C.CarriedMarginTop = std::max(C.CarriedMarginTop, carriedIn);
    return;
  }
  // The element's own margins collapse with its neighbours' as a box without padding or border
  // would: the top one goes to the block before it (unless that block encloses it or ends in a
  // box's padding, which parts the margins), the bottom one to the block after it; its padding
  // and border stay inside, on its first and last block, and part its margins from theirs.
  // A float or an absolute box opening an element without chrome above stands outside its flow:
  // the margins above go to the first block in the flow, where Chromium collapses them.
  qsizetype firstAt = f.Start;
  while (chromeTop <= 0 && firstAt + 1 < C.Blocks.size() &&
         (C.Blocks[firstAt].FloatKind != mfNone || C.Blocks[firstAt].PositionKind == mpAbsolute))
    ++firstAt;
  if (C.Blocks[firstAt].FloatKind != mfNone || C.Blocks[firstAt].PositionKind == mpAbsolute) firstAt = f.Start;
  THtmlLayoutBlock& first = C.Blocks[firstAt];
  const float firstOwnTop = first.MarginTop;
  const QString path = NodePath(ANode);
  THtmlLayoutBlock* before = f.Start > 0 ? &C.Blocks[f.Start - 1] : nullptr;
  // After a closed box (a grid, a nested document) its bottom margin stays with it and meets
  // this box's top margin in the flow; a padded box's first block keeps its own margin inside
  // the padding, added below the collapsed one.
  const bool afterClosedBox = before && (f.Start <= C.MarginBarrier || InsideClosedBox(C.Blocks, f.Start - 1, path));
  if (before && (afterClosedBox || before->PositionKind == mpAbsolute || before->FloatKind != mfNone ||
                 before->MarginBottomHoldsChrome ||
                 (path.startsWith(before->SourceNodePath) && path.size() > before->SourceNodePath.size() &&
                  path[before->SourceNodePath.size()] == u'/')))
    before = nullptr;
  const float top = chromeTop > 0 ? std::max(z(S.MarginTop), carriedIn) : z(S.MarginTop);
  if (before) before->MarginBottom = std::max(before->MarginBottom, top);
  else if (chromeTop > 0 && afterClosedBox) first.LeadingFlowMargin = std::max(first.LeadingFlowMargin, top);
  else if (chromeTop > 0) first.MarginTop += top;
  else first.MarginTop = std::max(first.MarginTop, top);
  first.MarginTop += chromeTop;
  if (chromeTop > 0) first.MarginTopHoldsChrome = true;
  // A margin carried out of the last block stays inside padding or a border below.
  if (chromeBottom > 0) {
    THtmlLayoutBlock& last = C.Blocks.last();
    last.MarginBottom = std::max(last.MarginBottom, C.CarriedMarginTop) + chromeBottom;
    last.MarginBottomHoldsChrome = true;
    C.CarriedMarginTop = 0;
  }
  C.CarriedMarginTop = std::max(C.CarriedMarginTop, z(S.MarginBottom));
  // A relatively positioned box paints after the in-flow blocks around it, its colour first:
  // a block pulled up into it by a negative margin goes under it.
  if (S.PositionKind == mpRelative && S.FloatKind == mfNone) {
    THtmlLayoutBlock& head = C.Blocks[f.Start];
    head.FoldedBoxBlocks = int32_t(C.Blocks.size() - f.Start);
    head.FoldedBoxZIndex = S.ZIndex;
    head.FoldedBoxColor = S.BackgroundColor;
    head.FoldedBoxTopInset = chromeTop > 0 ? chromeTop + std::max(0.0f, firstOwnTop) : 0.0f;
    head.FoldedBoxLeftInset = z(S.PaddingLeft) + borderLeft;
    head.FoldedBoxRightInset = z(S.PaddingRight) + borderRight;
    head.FoldedBoxHoldsBottomMargin = chromeBottom > 0 || S.IsFlexContainer || S.IsGridContainer || S.OverflowHidden;
  }
}

// A box's bottom padding or border keeps the margin a list closing its content carries out
// (lists have no block of their own) inside the box, on the box's last block, as it keeps the
// margins of the blocks inside.
void KeepCarriedMarginInside(THtmlLayoutBuildContext& C, const THtmlResolvedStyle& S, qsizetype ABox)
{
  const float border = S.BorderEdges.IsEmpty() ? std::max(0.0f, S.BorderWidth) : BorderSideWidth(S, hbeBottom);
  if (std::max(0.0f, S.PaddingBottom) + border <= 0 || C.CarriedMarginTop <= 0 || C.Blocks.size() <= ABox + 1) return;
  THtmlLayoutBlock& last = C.Blocks.last();
  last.MarginBottom = std::max(last.MarginBottom, C.CarriedMarginTop);
  C.CarriedMarginTop = 0;
}

void WalkTextBlock(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const THtmlResolvedStyle& P, int AHint,
                   const THtmlLayoutSection& ASection)
{
  const bool isP = IsTag(ANode, {u"p"});
  // Read only for an empty paragraph, the one case it decides.
  const auto office = [ANode] {
    return LowerAttr(ANode, u"class").contains(u"msonormal") || LowerAttr(ANode, u"style").contains(u"mso-");
  };
  if (isP && IsEmptyParagraph(ANode) && S.HeightPx <= 0 && S.MinHeightPx <= 0 && S.PaddingLeft <= 0 && S.PaddingTop <= 0 &&
      S.PaddingRight <= 0 && S.PaddingBottom <= 0 && S.BorderWidth <= 0 && S.BackgroundColor == 0 && IsBlank(S.BackgroundImageUrl) &&
      !office()) {
    // Its margins collapse through it; before a held marker's line they still part it from
    // what stands above.
    if (C.HoldingListMarker) C.CarriedMarginTop = std::max({C.CarriedMarginTop, S.MarginTop, S.MarginBottom});
    return;
  }
  for (const THtmlLayoutHookPoint point : {lhpSideMarginWrapper, lhpNestedContainer, lhpLargePaddedWrapper})
    if (TryHook(point, C, ANode, S, P, AHint, ASection)) return;
  if (TryHook(lhpPassThroughWrapper, C, ANode, S, P, AHint, ASection)) return;
  // An absolutely or fixed positioned box whose content breaks into blocks: without a block of
  // its own its descendants would fall into the flow and push everything after them down.
  if (S.PositionKind == mpAbsolute && HasBlockLevelChild(C, ANode, S)) {
    // Margins inside it never reach the flow around it.
    const float carried = C.CarriedMarginTop;
    AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection.Kind(), ANode, 0, 0);
    const qsizetype first = C.Blocks.size();
    VisitChildren(C, ANode, S, 0);
    FlushPendingParagraph(C);
    for (qsizetype i = first; i < C.Blocks.size(); ++i) {
      C.Blocks[i].PositionKind = mpAbsolute;
      C.Blocks[i].PositionFixed = C.Blocks[i].PositionFixed || S.PositionFixed;
    }
    C.CarriedMarginTop = carried;
    return;
  }
  // An empty box whose ::before or ::after is a positioned picture (a drop-down's caret): the
  // box is a block of its own, the picture a block its insets place in it.
  if (S.Display == mdBlock && !S.IsInlineBlock && S.FloatKind == mfNone && TryAppendBoxOfGeneratedImages(C, ANode, S, ASection.Kind()))
    return;
  const THtmlLayoutBlockKind kind = S.HeadingLevel >= 1 ? mlbHeading
                                  : IsTag(ANode, {u"blockquote"}) ? mlbQuote
                                  : S.PreserveWhitespace ? mlbPreformatted : mlbParagraph;
  // A coloured or bordered box holding text and blocks side by side (a note whose title runs
  // into its first paragraph): a container block of its own, so that its colour and border
  // reach round all of them; the loose text is a plain block inside it.
  if (kind == mlbParagraph && S.Display == mdBlock && !S.IsInlineBlock && S.FloatKind == mfNone && S.PositionKind == mpStatic &&
      !P.IsFlexContainer && !P.IsGridContainer && !HasLayerEffect(S) && !S.OverflowHidden && S.ZIndex == 0 &&
      (S.BackgroundColor != 0 || S.BorderWidth > 0) && !HoldsBlocksOnly(C, ANode, S) && HasBlockLevelChild(C, ANode, S) &&
      CountDescendantTags(ANode, u"table", 1) == 0 && !IsTag(ANode, {u"html", u"body", u"ul", u"ol", u"menu", u"dir", u"dl"})) {
    AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection.Kind(), ANode, 0, 0);
    const THtmlResolvedStyle inner = WithoutOwnBox(S);
    const qsizetype box = C.Blocks.size() - 1;
    BeginStyledBlock(C, kind, 0, inner, ASection.Kind(), ANode);
    // Loose text has no element of its own; the box's path tells where it lies.
    C.PendingBlock.SourceNodePath.clear();
    C.PendingBlock.ParentNodePath = NodePath(ANode);
    VisitChildren(C, ANode, S, 0);
    FlushPendingParagraph(C);
    KeepCarriedMarginInside(C, S, box);
    return;
  }
  BeginStyledBlock(C, kind, S.HeadingLevel, S, ASection.Kind(), ANode);
  InheritTableWidthHints(C, ANode, P);
  if (HoldsBlocksOnly(C, ANode, S)) {
    // A box that changes how its content is drawn, casts a shadow, paints a picture or takes a
    // fixed height or a bound on it keeps a container block of its own; the blocks inside follow
    // it and sit in its content box. So does a box painting a colour or a border, and a coloured
    // rounded card wherever it stands: folded, nothing would paint them (a relatively positioned
    // plain box folds, its colour lifted with its blocks). So does a clipping box: a formatting
    // context of its own, it keeps its blocks' margins inside.
    const bool paints = S.BackgroundColor != 0 || S.BorderWidth > 0 ||
                        std::any_of(S.BorderSideWidths.begin(), S.BorderSideWidths.end(), [](float w) { return w > 0; });
    const bool heightSet = S.HeightPx > 0 || S.MinHeightPx > 0 || (S.HasMaxHeightPx && S.MaxHeightPx > 0);
    if (HasLayerEffect(S) || heightSet || S.HasShadow || S.HasLinearGradient || !IsBlank(S.BackgroundImageUrl) ||
        (S.BackgroundColor != 0 && S.BorderRadius > 0) || (paints && S.PositionKind == mpStatic) || S.OverflowHidden) {
      AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, ASection.Kind(), ANode, 0, 0);
      const qsizetype box = C.Blocks.size() - 1;
      VisitChildren(C, ANode, S, 0);
      FlushPendingParagraph(C);
      KeepCarriedMarginInside(C, S, box);
      return;
    }
    WalkBlockOnlyContainer(C, ANode, S);
    return;
  }
  // A list gets no block of its own (its items take its sides): its vertical margins go to the
  // blocks its items make, collapsing with theirs, and past its last item to the next block.
  const bool list = IsTag(ANode, {u"ul", u"ol", u"menu", u"dir"});
  if (list) C.CarriedMarginTop = std::max(C.CarriedMarginTop, std::max(0.0f, S.MarginTop));
  const qsizetype blocksBefore = C.Blocks.size();
  VisitChildren(C, ANode, S, 0);
  // An empty box takes no line; a held marker waits for the next line (a box of its own, with
  // a size, spacing or border, keeps its room and lets the marker stand above it as before).
  const bool boxless = S.HeightPx <= 0 && S.MinHeightPx <= 0 && S.PaddingTop <= 0 && S.PaddingBottom <= 0 && S.BorderWidth <= 0 &&
                       S.MarginTop <= 0 && S.MarginBottom <= 0;
  if (C.PendingRuns.isEmpty() && kind == mlbParagraph && !(C.HoldingListMarker && boxless) && IsVisuallyEmptyNode(C, ANode)) {
    AppendSpaceRun(C, S);
    // A padded or bordered box holding nothing is as tall as its sides (and its set height), as
    // in Chromium: the space that keeps its block sits on a line of no height.
    if (!C.HoldingListMarker && (S.PaddingTop > 0 || S.PaddingBottom > 0 || S.BorderWidth > 0 || S.BorderEdges.Bits != 0)) {
      C.PendingRuns.last().LineHeight = C.PendingBlock.LineHeight = kEmptyBoxLineHeight;
      C.PendingBlock.LineHeightMultiplier = 0;
    }
  }
  const qsizetype blocksInside = C.Blocks.size();
  FlushPendingParagraph(C);
  // Text that runs into blocks: the box's own paragraph took the bottom padding and margin of a
  // box that paints nothing, which belong below the box's last block.
  if (!list && C.Blocks.size() > blocksBefore + 1 && S.PaddingBottom > 0 && S.BackgroundColor == 0 && S.BorderWidth <= 0 &&
      S.MarginBottom >= 0 && C.Blocks[blocksBefore].SourceNodePath == NodePath(ANode) &&
      C.Blocks[blocksBefore].PaddingBottom == S.PaddingBottom && C.Blocks[blocksBefore].MarginBottom == S.MarginBottom) {
    C.Blocks[blocksBefore].PaddingBottom = 0;
    C.Blocks[blocksBefore].MarginBottom = 0;
    THtmlLayoutBlock& last = C.Blocks.last();
    last.MarginBottom = std::max(last.MarginBottom, C.CarriedMarginTop) + S.PaddingBottom;
    last.MarginBottomHoldsChrome = true;
    C.CarriedMarginTop = S.MarginBottom;
  }
  // Its content ended in a block of its own (a picture alone in a paragraph): no line of its
  // own takes its bottom margin, which goes on to the next block.
  if (!list && blocksInside > blocksBefore && C.Blocks.size() == blocksInside && S.PaddingBottom <= 0 && S.BorderWidth <= 0)
    C.CarriedMarginTop = std::max(C.CarriedMarginTop, std::max(0.0f, S.MarginBottom));
  if (list) C.CarriedMarginTop = std::max(C.CarriedMarginTop, std::max(0.0f, S.MarginBottom));
}

// ---- Tables ----

int ClampGridSpan(int AValue) { return std::clamp(AValue, 1, 96); }
int ClampRowSpan(int AValue) { return std::clamp(AValue, 1, 128); }

const THtmlNode* RowOwnerTable(const THtmlNode* ARow)
{
  for (const THtmlNode* p = ARow->Parent; p; p = p->Parent) {
    if (IsTag(p, {u"td", u"th"})) return nullptr;
    if (IsTag(p, {u"table"})) return p;
  }
  return nullptr;
}

// The table's border-spacing, which its cellspacing attribute and the default of 2 px set; browsers
// keep it in whole pixels.
float TableCellSpacing(const THtmlResolvedStyle& S, bool ARows = false)
{
  // Bounded, so that a row of hostile spacings stays inside the scene's coordinate range.
  constexpr double kMaxSpacing = 1.0e4;
  const float v = ARows ? S.BorderSpacingVertical : S.BorderSpacing;
  if (S.BorderCollapse || !std::isfinite(v)) return 0;
  return float(std::clamp(std::floor(double(v)), 0.0, kMaxSpacing));
}

bool IsFixedTableLayout(const THtmlNode* ATable, const THtmlResolvedStyle& S)
{
  if (!ATable) return false;
  const QString st = LowerAttr(ATable, u"style");
  return S.TableLayoutFixed || st.contains(u"table-layout:fixed") || st.contains(u"table-layout: fixed");
}

// The rows of a table in order, through its row groups but not into nested tables.
void CollectTableRows(const THtmlNode* ANode, std::vector<const THtmlNode*>& ARows)
{
  for (const auto& c : ANode->Children) {
    if (IsTag(c.get(), {u"tr"})) ARows.push_back(c.get());
    else if (IsTag(c.get(), {u"thead", u"tbody", u"tfoot"})) CollectTableRows(c.get(), ARows);
  }
}

std::pair<const THtmlNode*, const THtmlNode*> TableEndRows(const THtmlNode* ATable)
{
  auto owned = [ATable](const THtmlNode* ARow) { return !ARow || ARow->Parent == ATable || (ARow->Parent && ARow->Parent->Parent == ATable); };
  if (tPathCache) {
    const auto it = tPathCache->TableEnds.constFind(ATable);
    if (it != tPathCache->TableEnds.constEnd() && owned(it->first) && owned(it->second)) return *it;
  }
  std::vector<const THtmlNode*> rows;
  CollectTableRows(ATable, rows);
  const std::pair<const THtmlNode*, const THtmlNode*> ends = rows.empty() ? std::pair<const THtmlNode*, const THtmlNode*>{}
                                                                          : std::pair{rows.front(), rows.back()};
  if (tPathCache) tPathCache->TableEnds.insert(ATable, ends);
  return ends;
}

// Widths that col and colgroup children of the table declare, one entry per column slot.
TNodePathCache::THints BuildColumnWidthHints(THtmlLayoutBuildContext& C, const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle)
{
  TNodePathCache::THints hints{ATable->Children.size(), {}, {}, {}, {}};
  auto span = [](const THtmlNode* AElement) {
    bool ok = false;
    const int v = AElement->Attr(u"span").trimmed().toInt(&ok);
    return std::clamp(ok && v >= 1 ? v : 1, 1, 96);
  };
  auto cols = [](const THtmlNode* AGroup) {
    std::vector<const THtmlNode*> out;
    for (const auto& c : AGroup->Children)
      if (IsTag(c.get(), {u"col"})) out.push_back(c.get());
    return out;
  };
  int count = 0;
  for (const auto& c : ATable->Children) {
    if (IsTag(c.get(), {u"col"})) count += span(c.get());
    else if (IsTag(c.get(), {u"colgroup"})) {
      const auto inner = cols(c.get());
      if (inner.empty()) count += span(c.get());
      for (const THtmlNode* col : inner) count += span(col);
    }
    if (count >= 96) {
      count = 96;
      break;
    }
  }
  if (count <= 0) return hints;
  for (QList<float>* list : {&hints.Min, &hints.MinPercent, &hints.Width, &hints.Percent}) list->fill(0, count);
  int slot = 0;
  auto add = [&](const THtmlNode* AElement, const THtmlResolvedStyle& AParent) {
    if (slot >= count) return;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& s = ReadStyleOf(C, AElement, AParent, own);
    float width = s.WidthPx > 0 ? s.WidthPx : s.MaxWidthPx > 0 ? s.MaxWidthPx : 0;
    if (width <= 0 && !AElement->Attr(u"width").isEmpty()) width = ParseLengthPx(AElement->Attr(u"width"), 0);
    const float percent = s.WidthPercent > 0 ? s.WidthPercent : s.MaxWidthPercent > 0 ? s.MaxWidthPercent : 0;
    for (int k = span(AElement); k > 0 && slot < count; --k, ++slot) {
      if (s.MinWidthPx > 0) hints.Min[slot] = s.MinWidthPx;
      if (s.MinWidthPercent > 0) hints.MinPercent[slot] = s.MinWidthPercent;
      hints.Width[slot] = std::max(0.0f, width);
      hints.Percent[slot] = std::max(0.0f, percent);
    }
  };
  for (const auto& c : ATable->Children) {
    if (IsTag(c.get(), {u"col"})) add(c.get(), ATableStyle);
    else if (IsTag(c.get(), {u"colgroup"})) {
      const auto inner = cols(c.get());
      if (inner.empty()) add(c.get(), ATableStyle);
      else {
        const THtmlResolvedStyle groupStyle = StyleOf(C, c.get(), ATableStyle);
        for (const THtmlNode* col : inner) add(col, groupStyle);
      }
    }
  }
  return hints;
}

const TNodePathCache::THints& TableColumnHints(THtmlLayoutBuildContext& C, const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle)
{
  static thread_local TNodePathCache::THints uncached;
  if (!tPathCache) return uncached = BuildColumnWidthHints(C, ATable, ATableStyle);
  const auto it = tPathCache->ColumnHints.constFind(ATable);
  if (it != tPathCache->ColumnHints.constEnd() && it->Children == ATable->Children.size()) return *it;
  return *tPathCache->ColumnHints.insert(ATable, BuildColumnWidthHints(C, ATable, ATableStyle));
}

bool TableIsPresentation(const THtmlNode* ATable)
{
  if (!tPathCache) return IsPresentationTable(ATable);
  const auto it = tPathCache->Presentation.constFind(ATable);
  if (it != tPathCache->Presentation.constEnd() && it->first == ATable->Children.size()) return it->second;
  const bool presentation = IsPresentationTable(ATable);
  tPathCache->Presentation.insert(ATable, {ATable->Children.size(), presentation});
  return presentation;
}

int RowsLeftInGroup(const THtmlNode* ACell)
{
  const THtmlNode* row = ACell->Parent;
  if (!IsTag(row, {u"tr"}) || !row->Parent) return 1;
  const auto& siblings = row->Parent->Children;
  int count = 0;
  for (size_t i = size_t(std::max(0, ChildIndex(row))); i < siblings.size(); ++i)
    if (IsTag(siblings[i].get(), {u"tr"}) && ++count >= 128) break;
  return ClampRowSpan(count);
}

int EffectiveRowSpan(const THtmlNode* ACell)
{
  bool ok = false;
  const int span = ACell->Attr(u"rowspan").toInt(&ok);
  if (!ok || span < 0) return 1;
  return span == 0 ? RowsLeftInGroup(ACell) : std::min(ClampRowSpan(span), RowsLeftInGroup(ACell));
}

void AppendRowCell(THtmlLayoutBuildContext& C, const THtmlLayoutCell& ACell)
{
  C.PendingBlock.Cells.append(ACell.Text);
  C.PendingBlock.CellItems.append(ACell);
}

void AppendRowCell(THtmlLayoutBuildContext& C, THtmlLayoutCell&& ACell)
{
  C.PendingBlock.Cells.append(ACell.Text);
  C.PendingBlock.CellItems.append(std::move(ACell));
}

QString RunsText(const QList<THtmlLayoutRun>& ARuns)
{
  QString t;
  for (const THtmlLayoutRun& r : ARuns)
    if (r.Kind == mlrText) t += r.Text;
  return t.trimmed();
}

// Two adjoining margins as one: the largest positive with the most negative added, never below 0.
float CollapsedMarginGap(float ABottom, float ATop)
{
  const float a = std::isfinite(ABottom) ? ABottom : 0.0f, b = std::isfinite(ATop) ? ATop : 0.0f;
  return std::max(0.0f, std::max({0.0f, a, b}) + std::min({0.0f, a, b}));
}

// A br's run, whose break ends the line it closes.
bool EndsWithLineBreak(const THtmlLayoutRun& ARun)
{
  if (ARun.Kind != mlrText || !ARun.IsStructuralBreak || ARun.Text.isEmpty()) return false;
  const QChar last = ARun.Text.back();
  return last == u'\n' || last == QChar(0x2028) || last == QChar(0x2029);
}

// The cell's content as runs: the walk of its children into a context of its own, blocks set
// apart by line breaks. Nested HTML for rich cells is left to the cell recognisers.
QList<THtmlLayoutRun> CollectCellRuns(THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S)
{
  // On the heap: this frame is on the walk's path once per nested table.
  const auto innerContext = std::make_unique<THtmlLayoutBuildContext>();
  THtmlLayoutBuildContext& inner = *innerContext;
  inner.DocumentRoot = C.DocumentRoot;
  inner.ViewportWidth = C.ViewportWidth;
  inner.Stylesheet = C.Stylesheet;
  inner.StyleMap = C.StyleMap;
  inner.RootStyle = C.RootStyle;
  inner.HasDoctype = C.HasDoctype;
  inner.CollectingCellRuns = true;
  inner.CellRunNesting = C.CellRunNesting + 1;
  inner.RewriteTrees = C.RewriteTrees;
  ResetPendingParagraph(inner);
  inner.PendingStyleApplied = true;
  VisitChildren(inner, ACell, S, 0);
  FlushPendingParagraph(inner);
  QList<THtmlLayoutRun> runs;
  // Without quirks each line of a block in the cell has the block's strut: a paragraph of
  // smaller code alone is still as tall as the paragraph's line height.
  const bool strut = C.DocumentRoot && C.DocumentRoot->QuirksMode == hqNoQuirks;
  float previousBottom = 0;
  // The inner blocks are read once: their runs move out.
  for (THtmlLayoutBlock& b : inner.Blocks) {
    QList<THtmlLayoutRun> part = std::move(b.Runs);
    if (strut && b.LineHeight > 0 && (b.Kind == mlbParagraph || b.Kind == mlbHeading || b.Kind == mlbListItem))
      for (THtmlLayoutRun& r : part)
        if (r.Kind == mlrText && !r.IsStructuralBreak && r.LineHeight > 0 && r.LineHeight < b.LineHeight) r.LineHeight = b.LineHeight;
    for (const THtmlLayoutCell& cell : b.CellItems) {
      if (!part.isEmpty() && !cell.Runs.isEmpty()) {
        THtmlLayoutRun tab;
        CopyTextStyleToRun(S, tab);
        tab.Text = QStringLiteral(" ");
        part.append(tab);
      }
      part += cell.Runs;
    }
    if (b.Kind == mlbImage && !b.MetaUrl.isEmpty()) {
      THtmlLayoutRun image;
      CopyTextStyleToRun(S, image);
      image.Kind = mlrImage;
      image.ImageUrl = b.MetaUrl;
      image.ImageAlt = b.MetaText;
      image.SourceNodeId = b.SourceNodeId;
      image.LinkHref = b.LinkHref;
      image.ImageWidth = b.MetaWidth;
      image.ImageHeight = b.MetaHeight;
      part.append(image);
    }
    if (part.isEmpty()) continue;
    const float gap = CollapsedMarginGap(previousBottom, b.MarginTop);
    if (!runs.isEmpty() && EndsWithLineBreak(runs.last())) {
      // The block ended on a br, whose break already ends its last line: another break here
      // would add an empty line that the block flow does not have.
      runs.last().BlockGapPx = std::max(runs.last().BlockGapPx, gap);
    } else if (!runs.isEmpty()) {
      THtmlLayoutRun br;
      CopyTextStyleToRun(S, br);
      br.Text = QStringLiteral("\r\n");
      br.IsStructuralBreak = true;
      br.PreserveLineBreaks = true;
      // The margins between the two blocks collapse into one space, as in the block flow.
      br.BlockGapPx = gap;
      runs.append(br);
    }
    // The first part is taken whole: appended, its runs would be moved one by one.
    if (runs.isEmpty()) runs = std::move(part);
    else runs.append(std::move(part));
    previousBottom = b.MarginBottom;
  }
  return runs;
}

// ---- Cells ----

std::array<THtmlLayoutCellHtmlHook, lchCount>& CellHtmlHooks()
{
  static std::array<THtmlLayoutCellHtmlHook, lchCount> hooks;
  return hooks;
}
THtmlLayoutButtonHook& ButtonHook()
{
  static THtmlLayoutButtonHook hook;
  return hook;
}

QString CellHtml(THtmlLayoutCellHtmlKind AKind, THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S)
{
  const THtmlLayoutCellHtmlHook& hook = CellHtmlHooks()[AKind];
  return hook ? hook(C, ACell, S) : QString();
}

QString Collapse(const QString& AText) { return NormalizeWhitespace(AText, false, false).trimmed(); }

bool CellRunsHaveContent(const QList<THtmlLayoutRun>& ARuns)
{
  for (const THtmlLayoutRun& r : ARuns) {
    if (r.IsEditorPlaceholder || r.Kind == mlrFormControl || (r.Kind == mlrImage && !IsBlank(r.ImageUrl))) return true;
    if (r.Kind == mlrText && !r.IsStructuralBreak && !IsBlank(r.Text)) return true;
  }
  return false;
}
bool CellRunsHaveImage(const QList<THtmlLayoutRun>& ARuns)
{
  return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& r) { return r.Kind == mlrImage && !IsBlank(r.ImageUrl); });
}

// Line breaks and blank text at both ends of the cell's runs draw nothing, except a br that
// makes a line of its own: first in the cell, or closing an empty line after another break (the
// block "<div><br></div>" last in the cell). A br that closes the last line of text goes.
void TrimCellRunEdges(QList<THtmlLayoutRun>& ARuns)
{
  auto blank = [](const THtmlLayoutRun& r) { return r.Kind == mlrText && !r.IsEditorPlaceholder && !r.IsTabStop && IsBlank(r.Text); };
  auto br = [](const THtmlLayoutRun& r) { return EndsWithLineBreak(r) && r.SourceTextLength == 1; };
  while (!ARuns.isEmpty() && blank(ARuns.front()) && !br(ARuns.front())) ARuns.removeFirst();
  while (!ARuns.isEmpty() && blank(ARuns.back())) {
    if (br(ARuns.back()) && ARuns.size() >= 2 && EndsWithLineBreak(ARuns[ARuns.size() - 2])) break;
    ARuns.removeLast();
  }
}

void AppendCellTextRun(QList<THtmlLayoutRun>& ARuns, const QString& AText, const THtmlResolvedStyle& S)
{
  const QString t = S.PreserveWhitespace || S.PreserveLineBreaks ? NormalizeWhitespace(AText, S.PreserveWhitespace, S.PreserveLineBreaks)
                                                                 : Collapse(AText);
  if (t.isEmpty()) return;
  THtmlLayoutRun r;
  CopyTextStyleToRun(S, r);
  r.Text = ApplyTextTransform(t, S.TextTransform);
  ARuns.append(r);
}

// A cell of tiny font size takes the font of its runs when all its text runs agree.
void AdoptUniformRunFont(THtmlLayoutCell& ACell)
{
  if (ACell.FontSize > 1) return;
  const THtmlLayoutRun* first = nullptr;
  for (const THtmlLayoutRun& r : ACell.Runs) {
    if (r.Kind != mlrText || r.IsStructuralBreak) continue;
    if (!first) first = &r;
    else if (r.FontSize != first->FontSize || r.FontFamily != first->FontFamily) return;
  }
  if (!first || first->FontSize <= 1) return;
  ACell.FontSize = first->FontSize;
  ACell.FontFamily = first->FontFamily;
  ACell.FontFromRuns = true;
}

// A cell whose text all lies in one block of its own (a paragraph of 13 px in a cell of 16 px)
// has that block's lines: their strut is the block's font and line height, not the cell's.
void AdoptSoleBlockFont(const THtmlNode* ACellNode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet, THtmlLayoutCell& ACell)
{
  if (ACell.Runs.isEmpty() || !IsBlank(ACell.ContentHtml) || !IsBlank(ACell.NestedHtml) || ACell.HasInlineChrome || ACell.FontFromRuns)
    return;
  const THtmlNode* node = ACellNode;
  THtmlResolvedStyle style = S;
  bool found = false;
  for (int depth = 0; depth < 8; ++depth) {
    const THtmlNode* only = nullptr;
    bool more = false;
    for (const auto& c : node->Children) {
      if (c->Kind == hnText && !IsBlank(c->Text)) more = true;
      if (c->Kind != hnElement || IsTag(c.get(), {u"style", u"script"})) continue;
      more = more || only;
      only = c.get();
    }
    if (more || !only) break;
    const THtmlResolvedStyle s = ResolveNodeStyle(only, style, ASheet);
    if (s.Display != mdBlock || s.IsInlineBlock || s.FloatKind != mfNone) break;
    node = only;
    style = s;
    found = true;
  }
  if (!found || !(style.FontSize > 0)) return;
  ACell.FontSize = style.FontSize;
  ACell.FontFamily = style.FontFamily;
  ACell.LineHeight = style.LineHeight;
  ACell.LineHeightMultiplier = style.LineHeightIsUnitless ? style.LineHeightMultiplier : 0;
}

THtmlTextAlign AlignAttribute(const THtmlNode* ANode)
{
  const QString v = ANode->Attr(u"align").trimmed().toLower();
  return v == u"center" ? mtaCenter : v == u"right" ? mtaRight : v == u"justify" ? mtaJustify : v == u"left" ? mtaLeft : mtaAuto;
}
THtmlVerticalAlign VAlignAttribute(const THtmlNode* ANode, THtmlVerticalAlign ACurrent)
{
  const QString v = ANode->Attr(u"valign").trimmed().toLower();
  return v == u"middle" || v == u"center" ? mvaMiddle : v == u"bottom" ? mvaBottom : ACurrent;
}

}  // namespace

const THtmlNode* EnclosingTable(const THtmlNode* ANode)
{
  for (const THtmlNode* p = ANode ? ANode->Parent : nullptr; p; p = p->Parent)
    if (IsTag(p, {u"table"})) return p;
  return nullptr;
}

namespace {

// ACell is the only cell of its table (nested tables aside).
bool IsSoleTableCell(const THtmlNode* ATable, const THtmlNode* ACell)
{
  std::vector<const THtmlNode*> rows;
  CollectTableRows(ATable, rows);
  int cells = 0;
  bool found = false;
  for (const THtmlNode* row : rows)
    for (const auto& c : row->Children)
      if (IsTag(c.get(), {u"td", u"th"})) {
        found = found || c.get() == ACell;
        if (++cells > 1) return false;
      }
  return found && cells == 1;
}

bool HasBackground(const THtmlResolvedStyle& S) { return S.BackgroundColor != 0 || S.HasLinearGradient || !IsBlank(S.BackgroundImageUrl); }

// The cell's content: runs, nested HTML, tables or nothing (then the image decides). Runs are
// dropped only when the HTML or the tables carry the cell.
struct TCellFacts {
  bool IconStrip = false, FlowText = false, ButtonCell = false, BuilderColumn = false;
  float SpacerHeight = 0, SpaceAbove = 0, SpaceBelow = 0;
  int TextLength = 0, SourceImages = 0, Tables = 0;
  QString FullText;
  // Collapse(FullText), made once FullText is settled, at its first use.
  const QString& CollapsedFullText() const
  {
    if (!Collapsed) Collapsed = Collapse(FullText);
    return *Collapsed;
  }
  mutable std::optional<QString> Collapsed;
};

void LogBool(QString& AOut, bool AValue) { AOut += AValue ? QLatin1String("True") : QLatin1String("False"); }

bool IsImageOverTableCell(const THtmlNode* ACell);

// A child block of the cell that holds nothing and draws a rule on its top only (a divider,
// mjml's bordered empty paragraph): runs would drop it, the cell's HTML draws it.
bool HasEmptyRuledBlock(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S)
{
  constexpr int kMaxChildren = 64;
  int seen = 0;
  for (const auto& c : ACellNode->Children) {
    if (c->Kind != hnElement || !IsTag(c.get(), {u"p", u"div"})) continue;
    if (++seen > kMaxChildren) return false;
    bool empty = true;
    for (const auto& g : c->Children)
      if (g->Kind == hnElement || (g->Kind == hnText && !IsBlank(g->Text))) empty = false;
    if (!empty) continue;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), S, own);
    if (cs.Display != mdHidden && cs.BorderEdges.Has(hbeTop) && !cs.BorderEdges.Has(hbeBottom)) return true;
  }
  return false;
}

// A picture floated beside words in the cell (outside its tables, a few levels down): runs
// cannot flow text around it, the cell's HTML does.
bool HasFloatedPictureBesideText(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S)
{
  constexpr int kMaxDepth = 6, kMaxElements = 64;
  struct TStep {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    int Depth;
  };
  std::vector<TStep> stack{{ACellNode, S, 0}};
  int seen = 0;
  while (!stack.empty()) {
    const TStep step = std::move(stack.back());
    stack.pop_back();
    for (const auto& c : step.Node->Children) {
      if (c->Kind != hnElement || IsTag(c.get(), {u"table", u"style", u"script"})) continue;
      if (++seen > kMaxElements) return false;
      if (IsTag(c.get(), {u"img"})) {
        std::optional<THtmlResolvedStyle> own;
        const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), step.Style, own);
        if (cs.FloatKind != mfNone && cs.Display != mdHidden && HasInlineSiblingContent(C, c.get(), step.Style)) return true;
      } else if (step.Depth < kMaxDepth && HasImageDescendant(c.get())) {
        THtmlResolvedStyle cs = StyleOf(C, c.get(), step.Style);
        if (cs.Display != mdHidden) stack.push_back({c.get(), std::move(cs), step.Depth + 1});
      }
    }
  }
  return false;
}

void DecideCellContent(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S, const TCellFacts& F,
                       THtmlLayoutCell& ACell, bool& ANestedOnly)
{
  THtmlCssStylesheet* sheet = C.Stylesheet;
  auto dropRuns = [&ACell] {
    ACell.Runs.clear();
    ACell.Text.clear();
  };
  // A cell alone in its row: its width does not hang on how its content measures, so its
  // blocks may keep their default space between them as HTML.
  const bool loneCell = [ACellNode] {
    if (!ACellNode->Parent) return false;
    int cells = 0;
    for (const auto& c : ACellNode->Parent->Children) cells += IsTag(c.get(), {u"td", u"th"});
    return cells == 1;
  }();
  const bool hasTable = F.Tables > 0;
  // A cell laid out for an outer cell's runs gives that cell its lines of text, breaks and all;
  // the table itself is drawn from its own HTML.
  const bool listsCount = !C.CollectingCellRuns;
  ACell.NestedHtml = CellHtml(lchStyledTables, C, ACellNode, S);
  int nestedImages = 0;
  if (!ACell.NestedHtml.isEmpty())
    nestedImages = CachedRegExMatches(ACell.NestedHtml, QStringLiteral("(?is)<(?:img|picture)\\b")).size();
  if (IsImageOverTableCell(ACellNode)) ACell.NestedHtml = CellHtml(lchOuterTables, C, ACellNode, S);
  QString fallback = CellHtml(lchFlexFallback, C, ACellNode, S);
  if (fallback.isEmpty()) fallback = CellHtml(lchInlineBlockFallback, C, ACellNode, S);
  QString aligned = CellHtml(lchAlignedTablesRow, C, ACellNode, S);
  auto serialized = [&] { return !fallback.isEmpty() ? fallback : CellHtml(lchChildrenRejoiningLinks, C, ACellNode, S); };
  // Asked twice on the way to runs or markup: the second time the answer is known.
  std::optional<bool> spacedApart;
  const auto spaced = [&] {
    if (!spacedApart) spacedApart = TextBlocksSpacedApart(ACellNode, S, sheet, loneCell, listsCount);
    return *spacedApart;
  };
  // Read by the log lines alone.
  const auto classText = [ACellNode] { return ACellNode->Attr(u"class").trimmed().toLower(); };

  if (!IsBlank(fallback)) {
    ACell.ContentHtml = fallback;
    dropRuns();
    ACell.NestedHtml.clear();
  } else if (F.IconStrip && CellRunsHaveContent(ACell.Runs)) {
    ACell.ContentHtml.clear();
    ACell.NestedHtml.clear();
  } else if (F.BuilderColumn) {
    const bool topLevel = HasContentBesideTables(ACellNode, S, sheet);
    const bool topExcept = HasNonImageContent(ACellNode, S, sheet);
    // A lone visible child rewritten as inline blocks stands for the cell.
    bool synthetic = false;
    {
      const THtmlNode* only = nullptr;
      THtmlResolvedStyle onlyStyle;
      int counted = 0;
      bool text = false;
      for (const auto& c : ACellNode->Children) {
        if (c->Kind == hnText && !IsBlank(c->Text)) {
          text = true;
          break;
        }
        if (c->Kind != hnElement || IsTag(c.get(), {u"style", u"script"})) continue;
        std::optional<THtmlResolvedStyle> own;
        const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), S, own);
        if (cs.Display == mdHidden) continue;
        if (++counted > 1) break;
        only = c.get();
        onlyStyle = cs;
      }
      if (!text && counted == 1) {
        fallback = CellHtml(lchInlineBlockFallback, C, only, onlyStyle);
        synthetic = !IsBlank(fallback);
      }
    }
    if (!synthetic) fallback = CellHtml(lchChildrenRejoiningLinks, C, ACellNode, S);
    ACell.ContentHtml = fallback;
    if (!IsBlank(ACell.ContentHtml)) dropRuns();
    if (ComponentLogEnabled()) {
      QString line = QStringLiteral("builder-cell tables=%1 text=%2 nestedLen=%3 fullLen=%4 alignedLen=%5 contentLen=%6 synthetic=")
                         .arg(F.Tables).arg(F.TextLength).arg(ACell.NestedHtml.size()).arg(fallback.size()).arg(aligned.size())
                         .arg(ACell.ContentHtml.size());
      LogBool(line, synthetic);
      line += QLatin1String(" topLevel=");
      LogBool(line, topLevel);
      line += QLatin1String(" topLevelExcept=");
      LogBool(line, topExcept);
      ComponentLog(QStringLiteral("MAILHTML"), line + QLatin1String(" class=") + classText().left(120));
    }
  } else if (!IsBlank(aligned)) {
    ACell.ContentHtml = aligned;
    dropRuns();
    if (aligned.toLower().contains(QLatin1String("data-htmlviewer-aligned-percent-pair=\"1\""))) ACell.NestedHtml.clear();
  } else if (hasTable) {
    const bool topLevel = HasContentBesideTables(ACellNode, S, sheet);
    const bool topExcept = HasNonImageContent(ACellNode, S, sheet);
    if (ComponentLogEnabled()) {
      QString line = QStringLiteral("mixed-table-content sourceImages=%1 nestedImages=%2 top=").arg(F.SourceImages).arg(nestedImages);
      LogBool(line, topLevel);
      line += QLatin1String(" topExcept=");
      LogBool(line, topExcept);
      ComponentLog(QStringLiteral("MAILHTML"),
                   line + QStringLiteral(" nestedLen=%1 class=").arg(ACell.NestedHtml.size()) + classText().left(100));
    }
    if (topLevel && nestedImages < F.SourceImages) {
      ACell.ContentHtml = serialized();
      if (!IsBlank(ACell.ContentHtml)) dropRuns();
    } else if (IsBlank(ACell.NestedHtml) || topExcept) {
      if (!IsBlank(ACell.Text) && !IsBlank(ACell.NestedHtml) && !topLevel) {
        ACell.ContentHtml = ACell.NestedHtml;
        dropRuns();
        ANestedOnly = true;
      } else {
        ACell.ContentHtml = serialized();
      }
    } else {
      // The cell is drawn from its nested HTML alone, so that HTML keeps the plain tables too.
      if (StyledTablesHtmlLeavesOutTables(ACellNode, S, sheet))
        if (const QString all = serialized(); !IsBlank(all)) ACell.NestedHtml = all;
      ACell.ContentHtml.clear();
      dropRuns();
      ANestedOnly = !topLevel;
    }
  } else if (HasFloatedPictureBesideText(C, ACellNode, S) || HasEmptyRuledBlock(C, ACellNode, S)) {
    ACell.ContentHtml = serialized();
    if (!IsBlank(ACell.ContentHtml)) dropRuns();
  } else if ((!HasBlockTextStructure(ACellNode) || IsPlainParagraphGroup(ACellNode)) &&
             (!HasImageWithText(ACellNode) || IsSingleImageTextCard(ACellNode)) && !HasBuilderStructureMarkers(ACellNode) && !spaced()) {
    ACell.ContentHtml.clear();
  } else {
    ACell.ContentHtml = serialized();
    if (!IsBlank(ACell.ContentHtml)) {
      // Runs stay for flowing text, or for undecorated markup that formats no text: margins
      // between the blocks are lost in runs, though the markup shows none. The markup is read
      // as its source has it, without the values kept from rules it left behind, and only as
      // far as the answer needs (a large cell's markup is long).
      bool keepRuns = false;
      // Runs that lose much of the text give way whatever the markup: then it is not read, nor
      // where the blocks stand apart (cheaper to tell than a read of a long cell's markup).
      if (IsBlank(ACell.NestedHtml) && CellRunsHaveContent(ACell.Runs) &&
          !(Collapse(ACell.Text).size() + 12 < F.CollapsedFullText().size())) {
        if (F.FlowText) {
          keepRuns = true;
        } else if (!spaced()) {
          const QString own = HtmlWithoutSheetValues(ACell.ContentHtml);
          keepRuns = IsUndecoratedTextMarkup(own) && !HasTextFormattingMarkup(own);
        }
      }
      if (keepRuns) ACell.ContentHtml.clear();
      else dropRuns();
    }
  }

  // Nested content past these sizes is laid out as HTML only.
  if (!IsBlank(ACell.ContentHtml) &&
      (ACell.ContentHtml.size() > 12287 || F.Tables > 3 || CountDescendantTags(ACellNode, u"tr", 20) > 13 ||
       (F.Tables > 2 && CountDescendantElements(ACellNode, 200) > 79)))
    dropRuns();
}

// One image wrapper followed by a table, nothing but blank text around them.
bool IsImageOverTableCell(const THtmlNode* ACell)
{
  std::vector<const THtmlNode*> elements;
  for (const auto& c : ACell->Children) {
    if (c->Kind == hnText) {
      if (!IsBlank(c->Text)) return false;
    } else if (c->Kind == hnElement && !IsTag(c.get(), {u"style", u"script"})) {
      elements.push_back(c.get());
    }
  }
  if (elements.size() != 2 || !IsTag(elements[1], {u"table"})) return false;
  const THtmlNode* wrapper = elements[0];
  if (IsTag(wrapper, {u"img", u"picture"})) return true;
  return CountDescendantTags(wrapper, u"img", 2) == 1 && !ContainsTableDescendant(wrapper) && NodePlainText(wrapper).trimmed().isEmpty();
}

void ClearCellImage(THtmlLayoutCell& ACell)
{
  ACell.ImageUrl.clear();
  ACell.ImageAlt.clear();
  ACell.ImageSourceNodeId = 0;
  ACell.ImageWidth = ACell.ImageHeight = ACell.ImageWidthPercent = ACell.ImageMaxWidthPercent = 0;
  ACell.ImageMaxWidthPx = ACell.ImageMaxHeightPx = ACell.ImageBorderRadius = 0;
  ACell.ImageOnBaseline = false;
}

// The image a cell shows as its own picture: the first one, in document order, that does not
// share its line, looking into single-cell image tables; ALink is the first link met on the way
// and AAlign the image's text-align. A tracking pixel is taken and dropped again, so the search
// goes on past it (its link and alignment stay). ATaken gets the source id and URL of each image
// taken, dropped pixels included.
void FindCellImage(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P, THtmlLayoutCell& ACell,
                   QString& ALink, THtmlTextAlign& AAlign, QList<QPair<uint64_t, QString>>& ATaken)
{
  struct TFrame {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    size_t Next;
    const THtmlNode* Only;  // a table frame looks into its one cell alone
  };
  std::vector<TFrame> stack;
  // Each image asks about its siblings: past this many the cell is no single picture's.
  constexpr int kImageBudget = 64;
  int images = 0;
  // Reads AParent before it may grow the stack (AParent may live in it).
  auto visit = [&](const THtmlNode* N, const THtmlResolvedStyle& AParent) {
    if (!IsBlank(ACell.ImageUrl) || !N || N->Kind != hnElement || images >= kImageBudget) return;
    THtmlResolvedStyle s = StyleOf(C, N, AParent);
    if (s.Display == mdHidden) return;
    if (IsTag(N, {u"table"})) {
      const THtmlNode* cell = nullptr;
      if (IsImageCellTable(N) && TrySingleCellTable(N, cell) && cell) stack.push_back({N, std::move(s), 0, cell});
      return;
    }
    if (IsTag(N, {u"a"}) && IsBlank(ALink)) ALink = AnchorLinkHref(N);
    if (!IsTag(N, {u"img"}) && s.Display != mdImage) {
      if (!N->Children.empty()) stack.push_back({N, std::move(s), 0, nullptr});
      return;
    }
    ++images;
    const bool alone = !HasInlineSiblingContent(C, N, AParent) && !HasInlineContentInCell(C, N, AParent);
    if (!alone) {
      const THtmlNode* cell = EnclosingTableCell(N);
      if (!cell || !IsImageOverTableCell(cell)) return;
    }
    // A declared width wins over the attribute (the style holds the attribute's when none is declared).
    ACell.ImageWidth = s.WidthPx > 0 ? s.WidthPx : ParseLengthPx(N->Attr(u"width"), 0);
    ACell.ImageUrl = ChooseImageSourceUrl(N, std::max(ACell.ImageWidth, s.WidthPx));
    ACell.ImageAlt = N->Attr(u"alt").trimmed();
    ACell.ImageSourceNodeId = NodeSourceId(IsEditableAtomNode(N->Parent) ? N->Parent : N);
    ACell.ImageHeight = DeclaredHeightPx(N, s);
    ACell.ImageWidthPercent = s.WidthPercent;
    ACell.ImageMaxWidthPercent = s.MaxWidthPercent;
    ACell.ImageMaxWidthPx = s.MaxWidthPx;
    ACell.ImageMaxHeightPx = s.HasMaxHeightPx ? s.MaxHeightPx : 0;
    ACell.ImageBorderRadius = std::max(0.0f, s.BorderRadius);
    // On the baseline of a line in the cell's own font; a stated vertical alignment, a block box
    // or a wrapper with another font or line height leaves the cell's strut out of it.
    ACell.ImageOnBaseline = (s.Display == mdInline || s.Display == mdImage) && !s.ReplacedIsBlock && s.VerticalAlign == mvaTop &&
                            !N->Attr(u"style").contains(u"vertical-align", Qt::CaseInsensitive) && N->Attr(u"align").isEmpty() &&
                            AParent.FontSize == P.FontSize && AParent.LineHeight == P.LineHeight;
    if (s.TextAlign != mtaAuto) AAlign = s.TextAlign;
    ATaken.append({ACell.ImageSourceNodeId, ACell.ImageUrl});
    if (IsTrackingPixelSource(ACell.ImageWidth, ACell.ImageHeight, ACell.ImageUrl, ACell.ImageAlt)) ClearCellImage(ACell);
  };
  visit(ANode, P);
  while (!stack.empty() && IsBlank(ACell.ImageUrl) && images < kImageBudget) {
    TFrame& top = stack.back();
    if (top.Only) {
      const THtmlNode* only = std::exchange(top.Only, nullptr);
      top.Next = top.Node->Children.size();
      visit(only, top.Style);
      continue;
    }
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    visit(top.Node->Children[top.Next++].get(), top.Style);
  }
}

// Whether ANode or an element below it is named img, in any letter case the style's defaults
// read: only such an element is taken as the cell's picture (the image display is theirs).
bool HoldsImageElement(const THtmlNode* ANode)
{
  const auto named = [](const THtmlNode* N) {
    const QString& t = N->TagName;
    return N->Kind == hnElement && t.size() == 3 && QChar::toLower(t[0].unicode()) == u'i' && QChar::toLower(t[1].unicode()) == u'm' &&
           QChar::toLower(t[2].unicode()) == u'g';
  };
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (named(n)) return true;
    for (const auto& c : n->Children)
      if (c->Kind == hnElement) stack.push_back(c.get());
  }
  return false;
}

bool InQuirksDocument(const THtmlNode* ANode)
{
  while (ANode && ANode->Parent) ANode = ANode->Parent;
  return ANode && ANode->QuirksMode == hqQuirks;
}

void ApplyCellProperties(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S, const TCellFacts& F,
                         THtmlTextAlign AImageAlign, const QString& AImageLink, const THtmlCellImageInsets& AInsets,
                         THtmlLayoutCell& ACell)
{
  THtmlCssStylesheet* sheet = C.Stylesheet;
  const THtmlResolvedStyle defaults = DefaultResolvedStyle();
  const THtmlNode* row = IsTag(ACellNode->Parent, {u"tr"}) ? ACellNode->Parent : nullptr;
  const THtmlNode* table = EnclosingTable(ACellNode);
  const THtmlResolvedStyle cellOwn = ResolveNodeStyle(ACellNode, defaults, sheet);
  THtmlResolvedStyle rowStyle, rowOwn, tableStyle, tableOwn;
  if (row) {
    rowStyle = ResolveNodeStyle(row, S, sheet);
    rowOwn = ResolveNodeStyle(row, defaults, sheet);
  }
  if (table) {
    tableStyle = ResolveNodeStyle(table, S, sheet);
    tableOwn = ResolveNodeStyle(table, defaults, sheet);
  }

  // 1. From the cell's style (CopyStyleToCell did the rest).
  // The image's own margins and paddings and those of its wrappers keep it off the cell's edges.
  ACell.PaddingLeft += AInsets.Left;
  ACell.PaddingTop += AInsets.Top;
  ACell.PaddingRight += AInsets.Right;
  ACell.PaddingBottom += AInsets.Bottom;
  // A header cell is bold by default; a rule can make it normal.
  ACell.Bold = S.Bold;
  ACell.HeightPx = S.HeightPx;
  if (ACell.HeightPx <= 0 && !IsBlank(ACellNode->Attr(u"height"))) ACell.HeightPx = ParseLengthPx(ACellNode->Attr(u"height"), 0);
  const float ownHeight = ACell.HeightPx;
  if (F.SpacerHeight > 0) ACell.HeightPx = std::max(ACell.HeightPx, F.SpacerHeight);
  ACell.TableIsPresentation = C.PendingBlock.TableIsPresentation;
  // A cell's sides that no rule, style or cellpadding pads have the browsers' 1 px. It stays out of
  // the style, whose paddings the mail heuristics read as decoration.
  if (S.CellPaddingUnsetSides & (1 << hbeLeft)) ACell.PaddingLeft += 1;
  if (S.CellPaddingUnsetSides & (1 << hbeTop)) ACell.PaddingTop += 1;
  if (S.CellPaddingUnsetSides & (1 << hbeRight)) ACell.PaddingRight += 1;
  if (S.CellPaddingUnsetSides & (1 << hbeBottom)) ACell.PaddingBottom += 1;
  ACell.IsSpanContinuation = false;
  ACell.LinkHref = S.LinkHref;
  AdoptUniformRunFont(ACell);
  AdoptSoleBlockFont(ACellNode, S, sheet, ACell);

  // 2. Horizontal alignment: the cell's own, its image, the row's, the table's, its text blocks.
  THtmlTextAlign align = S.TextAlign;
  bool fromAttribute = S.TextAlignFromAttribute;
  bool ownAlign = false, rowAlign = false;
  // The cell's own start, initial or inherit is its edge too; only then does no row or table decide.
  if (S.TextAlignDeclared) {
    ownAlign = true;
  } else if (cellOwn.TextAlign != mtaAuto) {
    align = cellOwn.TextAlign;
    fromAttribute = cellOwn.TextAlignFromAttribute;
    ownAlign = true;
  } else if (const THtmlTextAlign a = AlignAttribute(ACellNode); a != mtaAuto) {
    align = a;
    fromAttribute = true;
    ownAlign = true;
  }
  auto take = [&align, &fromAttribute](THtmlTextAlign A, bool AFromAttribute) {
    align = A;
    fromAttribute = AFromAttribute;
  };
  if (align == mtaAuto && AImageAlign != mtaAuto) take(AImageAlign, false);
  if (F.IconStrip) take(mtaCenter, false);
  if (row && !ownAlign) {
    const bool rowOwnSet = rowOwn.TextAlign != mtaAuto;
    const THtmlTextAlign a = rowOwnSet ? rowOwn.TextAlign : AlignAttribute(row);
    if (a != mtaAuto) {
      take(a, !rowOwnSet || rowOwn.TextAlignFromAttribute);
      rowAlign = true;
    }
    if (align == mtaAuto) take(rowStyle.TextAlign, rowStyle.TextAlignFromAttribute);
    if (align == mtaAuto) take(AlignAttribute(row), true);
  }
  if (table) {
    if (!ownAlign && !rowAlign && tableOwn.TextAlign != mtaAuto) take(tableOwn.TextAlign, tableOwn.TextAlignFromAttribute);
    if (align == mtaAuto && !S.TextAlignDeclared) take(tableStyle.TextAlign, tableStyle.TextAlignFromAttribute);
  }
  // A header cell is centred unless it, its row or its table says otherwise, as in browsers; its
  // own start (or an inherited one) stays at the start. Like an attribute, a table inside starts over.
  if (S.IsTableHeader && align == mtaAuto && !S.TextAlignDeclared) take(mtaCenter, true);
  // Blocks that all inherit the cell's edge leave its source as it was.
  if (THtmlTextAlign uniform = mtaAuto; UniformBlockAlignment(ACellNode, S, sheet, uniform) && uniform != align) take(uniform, false);
  ACell.Align = align;
  ACell.AlignFromAttribute = fromAttribute;

  // 3. Vertical alignment, z-index and heights fall back to the row and the table.
  if (ACell.VerticalAlign == mvaTop && row) ACell.VerticalAlign = rowStyle.VerticalAlign;
  if (ACell.VerticalAlign == mvaTop && row) ACell.VerticalAlign = VAlignAttribute(row, mvaTop);
  if (ACell.VerticalAlign == mvaTop && table) ACell.VerticalAlign = tableStyle.VerticalAlign;
  if (ACell.VerticalAlign == mvaTop && table) ACell.VerticalAlign = VAlignAttribute(table, mvaTop);
  if (ACell.ZIndex == 0 && row) ACell.ZIndex = rowStyle.ZIndex;
  if (ACell.ZIndex == 0 && table) ACell.ZIndex = tableStyle.ZIndex;
  if (ACell.HeightPx <= 0 && row && rowStyle.HeightPx > 0) ACell.HeightPx = rowStyle.HeightPx;
  if (ACell.MinHeightPx <= 0 && row && rowStyle.MinHeightPx > 0) ACell.MinHeightPx = rowStyle.MinHeightPx;

  // 4. A header cell keeps its declared width unless a percentage layout table sizes it.
  const THtmlLayoutBlock& b = C.PendingBlock;
  if (S.IsTableHeader && ACell.WidthPx > 0 &&
      !(b.TableIsPresentation && !b.TableLayoutFixed && b.WidthPercent > 0 && (b.MinWidthPercent > 0 || b.MaxWidthPercent > 0)))
    ACell.MinWidthPx = std::max(ACell.MinWidthPx, ACell.WidthPx);

  // 5. An empty cell drawing only a top border is a divider line.
  const QString st = ACellNode->Attr(u"style");
  ACell.IsDivider = IsBlank(ACell.Text) && IsBlank(ACell.ImageUrl) && ACell.BorderWidth > 0 && st.toLower().contains(u"border-top");

  // 6. Background: attributes and inline declarations, then the row's and the table's.
  if (ACell.BackgroundColor == 0) {
    TAlphaColor color = 0;
    QString v;
    if (TryParseStyleColor(ACellNode->Attr(u"bgcolor"), color) ||
        (StyleDeclarationValue(st, QStringLiteral("background-color"), v) && TryParseStyleColor(v, color)) ||
        (StyleDeclarationValue(st, QStringLiteral("background"), v) && TryParseStyleColor(v, color)))
      ACell.BackgroundColor = color;
  }
  if (ACell.BorderRadius <= 0) {
    QString v;
    double radius = 0;
    if (StyleDeclarationValue(st, QStringLiteral("border-radius"), v) &&
        TryParseCssFloatText(v.remove(QStringLiteral("px"), Qt::CaseInsensitive).trimmed(), radius))
      ACell.BorderRadius = float(std::clamp(radius, 0.0, 256.0));
  }
  auto takeRadius = [&ACell](float ARadius) {
    if (ACell.BorderRadius <= 0) ACell.BorderRadius = ARadius;
  };
  if (row && ACell.BackgroundColor == 0 && rowStyle.BackgroundColor != 0 && !rowStyle.HasLinearGradient && IsBlank(rowStyle.BackgroundImageUrl)) {
    ACell.BackgroundColor = rowStyle.BackgroundColor;
    takeRadius(rowStyle.BorderRadius);
  }
  if (table) {
    const bool cellPlain = ACell.BackgroundColor == 0 && !ACell.HasLinearGradient && IsBlank(ACell.BackgroundImageUrl);
    const bool rowPlain = !row || !HasBackground(rowStyle);
    if (cellPlain && rowPlain && (tableStyle.HasLinearGradient || !IsBlank(tableStyle.BackgroundImageUrl)) && IsSoleTableCell(table, ACellNode)) {
      THtmlLayoutCell background;
      CopyStyleToCell(tableStyle, background);
      ACell.BackgroundColor = tableStyle.BackgroundColor;
      ACell.BackgroundImageUrl = tableStyle.BackgroundImageUrl;
      ACell.HasLinearGradient = tableStyle.HasLinearGradient;
      ACell.LinearGradientAngleDeg = tableStyle.LinearGradientAngleDeg;
      ACell.LinearGradientStops = tableStyle.LinearGradientStops;
      ACell.BackgroundSize = background.BackgroundSize;
      ACell.BackgroundRepeat = background.BackgroundRepeat;
      ACell.HasBackgroundWidthPercent = background.HasBackgroundWidthPercent;
      ACell.HasBackgroundHeightPercent = background.HasBackgroundHeightPercent;
      ACell.BackgroundWidthPercent = background.BackgroundWidthPercent;
      ACell.BackgroundHeightPercent = background.BackgroundHeightPercent;
      ACell.BackgroundWidthPx = background.BackgroundWidthPx;
      ACell.BackgroundHeightPx = background.BackgroundHeightPx;
      ACell.BackgroundPositionX = background.BackgroundPositionX;
      ACell.BackgroundPositionY = background.BackgroundPositionY;
      ACell.HasBackgroundPositionXPercent = background.HasBackgroundPositionXPercent;
      ACell.HasBackgroundPositionYPercent = background.HasBackgroundPositionYPercent;
      ACell.HasBackgroundPositionXPx = background.HasBackgroundPositionXPx;
      ACell.HasBackgroundPositionYPx = background.HasBackgroundPositionYPx;
      ACell.BackgroundPositionXPercent = background.BackgroundPositionXPercent;
      ACell.BackgroundPositionYPercent = background.BackgroundPositionYPercent;
      ACell.BackgroundPositionXPx = background.BackgroundPositionXPx;
      ACell.BackgroundPositionYPx = background.BackgroundPositionYPx;
      takeRadius(tableStyle.BorderRadius);
    }
    if (ACell.BackgroundColor == 0 && tableStyle.BackgroundColor != 0 && !tableStyle.HasLinearGradient && IsBlank(tableStyle.BackgroundImageUrl)) {
      ACell.BackgroundColor = tableStyle.BackgroundColor;
      takeRadius(tableStyle.BorderRadius);
    }
  }

  // 7. Link: the image's, else the first run's of a cell without images.
  if (ACell.LinkHref.isEmpty()) {
    if (!IsBlank(ACell.ImageUrl)) {
      if (!IsBlank(AImageLink)) ACell.LinkHref = AImageLink;
    } else if (F.SourceImages == 0 && !ACell.Runs.isEmpty()) {
      ACell.LinkHref = ACell.Runs.front().LinkHref;
    }
  }

  // 8. Button chrome.
  THtmlLayoutButton button;
  if (F.ButtonCell && ButtonHook() && ButtonHook()(C, ACellNode, S, button)) {
    const THtmlResolvedStyle& B = button.Style;
    ACell.InlineChromeAlign = ACell.Align;
    ACell.HasInlineChrome = true;
    const bool fillsCell = table && tableStyle.WidthPercent >= 95 && ACell.BackgroundColor != 0 && ACell.BackgroundColor == B.BackgroundColor;
    ACell.InlineChromeUsesCellSurface =
        ACell.BackgroundColor != 0 && (fillsCell || (!LinkHasOwnSurface(ACellNode, button.Href, sheet) && !button.ShrinksToContent));
    ACell.InlineChromeOuterInsetLeft = ACell.PaddingLeft;
    ACell.InlineChromeOuterInsetTop = ACell.PaddingTop + F.SpaceAbove;
    ACell.InlineChromeOuterInsetRight = ACell.PaddingRight;
    ACell.InlineChromeOuterInsetBottom = ACell.PaddingBottom + F.SpaceBelow;
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029; };
    QString label = button.Label.trimmed();
    while (!label.isEmpty() && isBreak(label.front())) label.remove(0, 1);
    while (!label.isEmpty() && isBreak(label.back())) label.chop(1);
    ACell.Text = label.trimmed();
    ACell.LinkHref = button.Href.trimmed();
    ACell.NoWrapText = true;
    ACell.SectionKind = mlsCta;
    if (B.BackgroundColor != 0) ACell.BackgroundColor = B.BackgroundColor;
    if (B.HasLinearGradient) {
      ACell.HasLinearGradient = true;
      ACell.LinearGradientAngleDeg = B.LinearGradientAngleDeg;
      ACell.LinearGradientStops = B.LinearGradientStops;
    }
    if (!IsBlank(B.BackgroundImageUrl)) ACell.BackgroundImageUrl = B.BackgroundImageUrl;
    if (B.FontColor != 0) ACell.FontColor = B.FontColor;
    if (!IsBlank(B.FontFamily)) ACell.FontFamily = B.FontFamily;
    if (B.FontSize > 0) ACell.FontSize = B.FontSize;
    if (B.LineHeight > 0) {
      ACell.LineHeight = B.LineHeight;
      ACell.LineHeightMultiplier = B.LineHeightMultiplier;
    }
    // Without quirks a plain link's label stands on the cell's strut, as in Chromium: a 13 px
    // link in a cell of 16 px keeps that font's line.
    if (C.HasDoctype && B.Display == mdInline && !B.IsInlineBlock && B.LineHeight <= 0 && S.FontSize > 0) {
      const float strut = FormControlLine(S).Height;
      if (strut > FormControlLine(B).Height + 0.5f) {
        ACell.LineHeight = strut;
        ACell.LineHeightMultiplier = 0;
      }
    }
    if (std::abs(B.LetterSpacing) > 0.01f) ACell.LetterSpacing = B.LetterSpacing;
    if (B.WordBreakKind != 0) ACell.WordBreakKind = B.WordBreakKind;
    if (B.OverflowWrapKind != 0) ACell.OverflowWrapKind = B.OverflowWrapKind;
    if (B.TextTransform != 0) ACell.TextTransform = B.TextTransform;
    if (B.TextDirection != 0) ACell.TextDirection = B.TextDirection;
    if (B.UnicodeBidiKind != 0) ACell.UnicodeBidiKind = B.UnicodeBidiKind;
    if (B.TextAlign != mtaAuto) {
      ACell.Align = B.TextAlign;
      ACell.AlignFromAttribute = B.TextAlignFromAttribute;
    }
    if (B.BorderRadius > 0) ACell.BorderRadius = B.BorderRadius;
    if (B.BorderWidth > 0) {
      ACell.BorderColor = B.BorderColor;
      ACell.BorderWidth = B.BorderWidth;
      ACell.BorderDashed = B.BorderDashed;
      ACell.BorderEdges = B.BorderEdges;
      ACell.BorderSideWidths = B.BorderSideWidths;
      ACell.BorderSideColors = B.BorderSideColors;
    }
    if (B.WidthPx > 0) ACell.WidthPx = B.WidthPx;
    if (B.WidthPercent > 0) ACell.WidthPercent = B.WidthPercent;
    if (B.MinWidthPx > 0) ACell.MinWidthPx = B.MinWidthPx;
    if (B.MinWidthPercent > 0) ACell.MinWidthPercent = B.MinWidthPercent;
    if (B.MaxWidthPx > 0) ACell.MaxWidthPx = B.MaxWidthPx;
    if (B.MaxWidthPercent > 0) ACell.MaxWidthPercent = B.MaxWidthPercent;
    ACell.PreserveWhitespace = ACell.PreserveWhitespace || B.PreserveWhitespace;
    ACell.PreserveLineBreaks = ACell.PreserveLineBreaks || B.PreserveLineBreaks;
    ACell.NoWrapText = ACell.NoWrapText || B.NoWrapText;
    ACell.Bold = ACell.Bold || B.Bold;
    ACell.Italic = ACell.Italic || B.Italic;
    ACell.Underline = ACell.Underline || B.Underline;
    ACell.StrikeThrough = ACell.StrikeThrough || B.StrikeThrough;
    ACell.HasShadow = ACell.HasShadow || B.HasShadow;
    if (B.HeightPx > 0) ACell.HeightPx = std::max(ACell.HeightPx, B.HeightPx);
    ACell.PaddingLeft = ACell.InlineChromeOuterInsetLeft;
    ACell.PaddingTop = ACell.InlineChromeOuterInsetTop;
    ACell.PaddingRight = ACell.InlineChromeOuterInsetRight;
    ACell.PaddingBottom = ACell.InlineChromeOuterInsetBottom;
    ACell.InlineChromeWidthPx = B.WidthPx;
    if (B.WidthPx > 0 && B.BoxSizingKind == mbxContentBox)
      ACell.InlineChromeWidthPx += B.PaddingLeft + B.PaddingRight + BorderSideWidth(B, hbeLeft) + BorderSideWidth(B, hbeRight);
    ACell.InlineChromeWidthPercent = B.WidthPercent;
    ACell.InlineChromeWidthAuto = !(ACell.InlineChromeWidthPx > 0) && !(ACell.InlineChromeWidthPercent > 0);
    ACell.InlineChromePaddingLeft = B.PaddingLeft;
    ACell.InlineChromePaddingTop = B.PaddingTop;
    ACell.InlineChromePaddingRight = B.PaddingRight;
    ACell.InlineChromePaddingBottom = B.PaddingBottom;
    if (button.ShrinksToContent) {
      ACell.InlineChromeWidthPx = ACell.InlineChromeWidthPercent = 0;
      ACell.InlineChromeWidthAuto = true;
    }
    ACell.IsDivider = false;
    ACell.ContentHtml.clear();
    ACell.NestedHtml.clear();
    ACell.Runs.clear();
  }

  // Collapsed borders are shared: a cell's box reaches to the middle of each of its borders
  // (BuildTableGridMetadata resolves neighbours and splits on whole pixels).
  if (C.PendingBlock.TableBorderCollapse) {
    ACell.BorderWidth = std::max(0.0f, ACell.BorderWidth) / 2;
    for (float& w : ACell.BorderSideWidths) w = std::max(0.0f, w) / 2;
  }

  // A cell's own height is its content box, but in quirks mode its border box; the row's height
  // is the row's.
  if (ownHeight > 0 && ACell.HeightPx == ownHeight && F.SpacerHeight <= 0 && ACell.BoxSizingKind != mbxBorderBox &&
      !InQuirksDocument(ACellNode)) {
    auto side = [&ACell](THtmlBorderEdge AEdge) {
      if (!ACell.BorderEdges.Has(AEdge)) return 0.0f;
      const float w = ACell.BorderSideWidths[AEdge] > 0 ? ACell.BorderSideWidths[AEdge] : ACell.BorderWidth;
      return std::isfinite(w) ? std::max(0.0f, w) : 0.0f;
    };
    const float insets = std::max(0.0f, ACell.PaddingTop) + std::max(0.0f, ACell.PaddingBottom) + side(hbeTop) + side(hbeBottom);
    if (std::isfinite(insets)) ACell.HeightPx += insets;
  }

  // 9. Final sizes (border-box widths).
  if (ACell.MinHeightPx > 0) ACell.HeightPx = std::max(ACell.HeightPx, ACell.MinHeightPx);
  // The image insets lie inside the cell's content box: a declared width already holds them.
  // Only the borders at the cell's sides widen it (a rule under a cell does not); a cell that
  // names no sides is bordered all round.
  const auto sideBorder = [&ACell](THtmlBorderEdge AEdge) {
    if (ACell.BorderEdges.IsEmpty()) return std::max(0.0f, ACell.BorderWidth);
    if (!ACell.BorderEdges.Has(AEdge)) return 0.0f;
    return ACell.BorderSideWidths[AEdge] > 0 ? ACell.BorderSideWidths[AEdge] : std::max(0.0f, ACell.BorderWidth);
  };
  AddBoxInsetToWidths(ACell.MinWidthPx, ACell.WidthPx, ACell.MaxWidthPx,
                      std::max(0.0f, ACell.PaddingLeft - AInsets.Left) + sideBorder(hbeLeft),
                      std::max(0.0f, ACell.PaddingRight - AInsets.Right) + sideBorder(hbeRight), 0,
                      ACell.BoxSizingKind == mbxBorderBox);
  if (ACell.WidthPx > 0 && ACell.MaxWidthPx > 0) ACell.WidthPx = std::min(ACell.WidthPx, ACell.MaxWidthPx);
}

// Tables nested inside each other below ANode, counted up to ALimit.
int TableNestingBelow(const THtmlNode* ANode, int ALimit)
{
  int deepest = 0;
  std::vector<std::pair<const THtmlNode*, int>> stack{{ANode, 0}};
  while (!stack.empty() && deepest < ALimit) {
    const auto [n, depth] = stack.back();
    stack.pop_back();
    for (const auto& c : n->Children) {
      if (c->Kind != hnElement) continue;
      const int d = depth + (IsTag(c.get(), {u"table"}) ? 1 : 0);
      deepest = std::max(deepest, d);
      stack.push_back({c.get(), d});
    }
  }
  return deepest;
}

// Past this many tables nested in one cell, every level would be one more nested document; the
// cell is drawn from its runs, which hold all of its text.
constexpr int kCellNestedTableDepthLimit = 16;
// Past this many cells nested in each other, a cell's runs are its text: each level of the walk
// into a nested table holds tens of kilobytes of stack.
constexpr int kCellRunNestingLimit = 24;

// Another child of the node's parent sits on its line: text, or an inline or inline-block
// element that shows text or an image.
bool HasInlineLevelSibling(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  return HasSiblingThat(C.InlineLevelChildren, ANode, [&](const THtmlNode* c) {
    if (c->Kind == hnText) return !IsBlank(NormalizeWhitespace(c->Text, P.PreserveWhitespace, P.PreserveLineBreaks));
    if (c->Kind != hnElement || IsTag(c, {u"br"})) return false;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c, P, own);
    if (cs.Display == mdHidden || (IsBlockLevelDisplay(cs.Display) && !cs.IsInlineBlock)) return false;
    return HasVisibleImage(C, c, P) || !InlineTextIsBlank(C, c, P);
  });
}

// An inline-block link with a surface, not sized by its line's width and without images: with a
// label, among other inline content of a cell's runs, it is walked by WalkInlineBlockLinkAsRuns
// (a size in pixels becomes padding). One sized in percent is more than an inline box.
bool IsRunsInlineBlockLink(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (!IsTag(ANode, {u"a"}) || !S.IsInlineBlock || ANode->Attr(u"href").isEmpty() || !HasSurface(S)) return false;
  return S.WidthPercent <= 0 && S.MinWidthPercent <= 0 && CountDescendantTags(ANode, u"img", 1) == 0;
}

// A block without content, height, padding or border: its two margins collapse into one.
bool IsMarginThroughBlock(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
  if (S.Display != mdBlock || S.HeightPx > 0 || S.MinHeightPx > 0 || S.PaddingTop > 0 || S.PaddingBottom > 0 ||
      BorderSideWidth(S, hbeTop) > 0 || BorderSideWidth(S, hbeBottom) > 0 || IsTag(ANode, {u"img", u"hr", u"iframe"}))
    return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement || (c->Kind == hnText && !IsBlank(c->Text))) return false;
  return true;
}

// A cell holds its blocks the way a page does: the outer margins of its first (or last) blocks,
// collapsed down to a padding or a border, which adds itself and starts a new collapse, stay
// inside the cell. Runs carry only the text, so the builder keeps that space as cell padding.
// Negative margins are not carried.
float CellEdgeBlockSpace(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S, bool ATop)
{
  constexpr int kDepthLimit = 32;
  float space = 0, margin = 0;
  const THtmlNode* node = ACellNode;
  THtmlResolvedStyle style = S;
  for (int depth = 0; depth < kDepthLimit; ++depth) {
    const THtmlNode* edge = nullptr;
    THtmlResolvedStyle edgeStyle;
    const auto& kids = node->Children;
    for (size_t i = 0; i < kids.size() && !edge; ++i) {
      const THtmlNode* k = (ATop ? kids[i] : kids[kids.size() - 1 - i]).get();
      if (k->Kind == hnText) {
        if (!IsBlank(k->Text)) return space + margin;
        continue;
      }
      if (k->Kind != hnElement || IsTag(k, {u"script", u"style", u"meta", u"link", u"head"})) continue;
      std::optional<THtmlResolvedStyle> own;
      const THtmlResolvedStyle& ks = ReadStyleOf(C, k, style, own);
      if (ks.Display == mdHidden) continue;
      // An empty block's margins collapse through it and join those of the block beyond it.
      if (IsMarginThroughBlock(k, ks)) {
        margin = std::max({margin, ks.MarginTop, ks.MarginBottom});
        continue;
      }
      edge = k;
      edgeStyle = ks;
    }
    if (!edge || (edgeStyle.Display != mdBlock && edgeStyle.Display != mdListItem)) return space + margin;
    // A link walked as an atomic inline box makes its line tall enough itself.
    if (IsRunsInlineBlockLink(edge, edgeStyle) && !ButtonLabelText(edge, edgeStyle, C.Stylesheet).isEmpty() &&
        HasInlineLevelSibling(C, edge, style))
      return space + margin;
    margin = std::max(margin, ATop ? edgeStyle.MarginTop : edgeStyle.MarginBottom);
    const float inset = ATop ? std::max(0.0f, edgeStyle.PaddingTop) + BorderSideWidth(edgeStyle, hbeTop)
                             : std::max(0.0f, edgeStyle.PaddingBottom) + BorderSideWidth(edgeStyle, hbeBottom);
    if (inset > 0) {
      space += margin + inset;
      margin = 0;
    }
    node = edge;
    style = edgeStyle;
  }
  return space + margin;
}

// Whether the cell (style S), its row, the row's group or the table says how to align it
// vertically; browsers centre a cell that none of them aligns.
bool VerticalAlignDeclaredAbove(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S)
{
  if (S.VerticalAlignDeclared) return true;
  const THtmlResolvedStyle defaults = DefaultResolvedStyle();
  const THtmlNode* row = IsTag(ACellNode->Parent, {u"tr"}) ? ACellNode->Parent : nullptr;
  const THtmlNode* group = row && IsTag(row->Parent, {u"tbody", u"thead", u"tfoot"}) ? row->Parent : nullptr;
  const THtmlNode* table = EnclosingTable(ACellNode);
  for (const THtmlNode* n : {row, group, table})
    if (n && ResolveNodeStyle(n, defaults, C.Stylesheet).VerticalAlignDeclared) return true;
  return false;
}

bool HasDeclaredHeight(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  return !ANode->Attr(u"height").trimmed().isEmpty() || AStyle.HeightPx > 0 || AStyle.MinHeightPx > 0;
}

// A text node that shows a character no decoding or trimming takes away: one above U+0020 that
// is no space, in text without entities.
bool ShowsPlainCharacter(const THtmlNode* ANode)
{
  if (ANode->Text.contains(u'&')) return false;
  for (const QChar c : ANode->Text)
    if (c.unicode() > 0x20 && !c.isSpace()) return true;
  return false;
}

// A cell of no content but breaks: it is no taller than its paddings. Asked of every cell of a
// row, kept ones too: the plain text is made only where a shown character does not decide.
bool HoldsNothing(const THtmlNode* ACellNode)
{
  for (const auto& inner : ACellNode->Children)
    if (inner->Kind == hnElement && !IsTag(inner.get(), {u"br"})) return false;
  for (const auto& inner : ACellNode->Children)
    if (inner->Kind == hnText && ShowsPlainCharacter(inner.get())) return false;
  return IsBlank(NodePlainText(ACellNode));
}

// The row being walked when two of its cells hold something: then none of its cells fills it
// alone. Asked of every cell, kept ones too, the answer is the row's (cells times cells otherwise).
thread_local const THtmlNode* tRowOfTwoFilledCells = nullptr;

struct TFilledCellsScope {
  const THtmlNode* Saved = tRowOfTwoFilledCells;
  explicit TFilledCellsScope(const THtmlNode* ARow)
  {
    int filled = 0;
    for (const auto& child : ARow->Children)
      if (IsTag(child.get(), {u"td", u"th"}) && !HoldsNothing(child.get()) && ++filled == 2) break;
    tRowOfTwoFilledCells = filled == 2 ? ARow : nullptr;
  }
  ~TFilledCellsScope() { tRowOfTwoFilledCells = Saved; }
  TFilledCellsScope(const TFilledCellsScope&) = delete;
  TFilledCellsScope& operator=(const TFilledCellsScope&) = delete;
};

// Whether the cell sets its row's height alone, so that centring it would not move it: the other
// cells of the row hold nothing and ask for no more height, no cell spans into the row, and
// neither the row nor its table stretches it.
bool CellFillsItsRow(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S,
                     const QList<TPendingRowSpan>& ASpans)
{
  const THtmlNode* row = ACellNode->Parent;
  if (row == tRowOfTwoFilledCells) return false;
  if (!IsTag(row, {u"tr"}) || HoldsNothing(ACellNode) || HasDeclaredHeight(ACellNode, S)) return false;
  for (const TPendingRowSpan& span : ASpans)
    if (span.RemainingRows > 0) return false;
  QList<const THtmlNode*> others;
  for (const auto& child : row->Children) {
    const THtmlNode* other = child.get();
    if (other == ACellNode || !IsTag(other, {u"td", u"th"})) continue;
    if (!HoldsNothing(other)) return false;
    others << other;
  }
  const THtmlResolvedStyle defaults = DefaultResolvedStyle();
  for (const THtmlNode* other : others) {
    const THtmlResolvedStyle os = ResolveNodeStyle(other, defaults, C.Stylesheet);
    if (HasDeclaredHeight(other, os) || os.PaddingTop + os.PaddingBottom > S.PaddingTop + S.PaddingBottom) return false;
  }
  if (HasDeclaredHeight(row, ResolveNodeStyle(row, defaults, C.Stylesheet))) return false;
  const THtmlNode* table = EnclosingTable(ACellNode);
  return !table || !HasDeclaredHeight(table, ResolveNodeStyle(table, defaults, C.Stylesheet));
}

// A centred cell that sets its row's height alone stays at its top, as it would in a browser:
// the builder's picture and nested heights need not be the row's to the pixel. Its row's other
// cells are no part of the memo's key, so this runs on kept cells too.
void KeepFillingCellAtTop(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S,
                          const QList<TPendingRowSpan>& ASpans, THtmlLayoutCell& ACell)
{
  if (ACell.VerticalAlign == mvaMiddle && ACell.RowSpan <= 1 && IsTag(ACellNode, {u"td", u"th"}) &&
      CellFillsItsRow(C, ACellNode, S, ASpans) && !VerticalAlignDeclaredAbove(C, ACellNode, S))
    ACell.VerticalAlign = mvaTop;
}

// ASeed: ComputeResolvedStyleKeySeed(S) when known (ResolveCellStyle), or null.
void AddRowCell(THtmlLayoutBuildContext& C, const THtmlNode* ACellNode, const THtmlResolvedStyle& S, int AColumn, QList<TPendingRowSpan>& ASpans,
                const THtmlResolvedStyleKeySeed* ASeed)
{
  QByteArray memoKey;
  std::vector<uint64_t> memoIds;
  const bool memo = C.CellMemo && C.CellMemo->CellKey(C, ACellNode, S, AColumn, memoKey, memoIds, ASeed);
  if (memo) {
    THtmlLayoutCell kept;
    if (C.CellMemo->Find(memoKey, ACellNode->NodeId, kept)) {
      KeepFillingCellAtTop(C, ACellNode, S, ASpans, kept);
      AppendRowCell(C, std::move(kept));
      return;
    }
    // The build below may key cells of its own.
    memoKey = QByteArray(memoKey.constData(), memoKey.size());
  }
  THtmlCssStylesheet* sheet = C.Stylesheet;
  TCellFacts F;
  F.IconStrip = IsImageLinkStrip(ACellNode);
  SpacerCellHeight(ACellNode, S, sheet, F.SpacerHeight);
  F.ButtonCell = IsButtonCell(ACellNode, S, sheet, F.SpaceAbove, F.SpaceBelow);
  F.BuilderColumn = HasBuilderColumnClass(ACellNode);
  const QString plainText = NodePlainText(ACellNode);
  F.TextLength = int(plainText.trimmed().size());
  const std::array<int, 16> counts = CountDescendantTagsEach(ACellNode, {{u"img", 8}, {u"picture", 4}, {u"table", 8}});
  F.SourceImages = counts[0] + counts[1];
  F.Tables = counts[2];
  for (const auto& c : ACellNode->Children) AppendInlinePlainText(C, c.get(), S, F.FullText);
  if (IsBlank(F.FullText)) F.FullText = plainText;

  THtmlLayoutCell cell;
  CopyStyleToCell(S, cell);

  // 1. Runs.
  if (C.CellRunNesting < kCellRunNestingLimit) cell.Runs = CollectCellRuns(C, ACellNode, S);
  else AppendCellTextRun(cell.Runs, F.FullText, S);
  TrimCellRunEdges(cell.Runs);
  QList<THtmlLayoutRun> placeholderRuns;
  const bool placeholder = std::any_of(cell.Runs.begin(), cell.Runs.end(), [](const THtmlLayoutRun& r) { return r.IsEditorPlaceholder; });
  if (placeholder) placeholderRuns = cell.Runs;
  if (!CellRunsHaveContent(cell.Runs)) cell.Runs.clear();
  cell.Text = RunsText(cell.Runs);
  if (IsBlank(cell.Text) && cell.Runs.isEmpty() && F.Tables == 0 && !IsBlank(F.FullText)) {
    AppendCellTextRun(cell.Runs, F.FullText, S);
    cell.Text = RunsText(cell.Runs);
  }
  if (!cell.Runs.isEmpty()) {
    const QString& a = F.CollapsedFullText();
    const QString b = Collapse(cell.Text);
    if (!a.isEmpty() && !b.isEmpty()) {
      if (b.size() + 12 < a.size() && a.startsWith(b)) {
        const QString rest = a.mid(b.size());
        if (!IsBlank(rest)) {
          AppendCellTextRun(cell.Runs, rest, S);
          cell.Text = RunsText(cell.Runs);
        }
      } else if (b.size() + 24 < a.size() && !a.contains(b)) {
        cell.Runs.clear();
        AppendCellTextRun(cell.Runs, F.FullText, S);
        cell.Text = RunsText(cell.Runs);
      }
    }
  }
  QList<THtmlLayoutRun> ownRuns = cell.Runs;

  // 2.-4. Nested HTML.
  bool nestedOnly = false;
  if (F.Tables == 0 || TableNestingBelow(ACellNode, kCellNestedTableDepthLimit) < kCellNestedTableDepthLimit)
    DecideCellContent(C, ACellNode, S, F, cell, nestedOnly);
  cell.HoldsSizedText = std::any_of(ownRuns.begin(), ownRuns.end(), [](const THtmlLayoutRun& r) {
    return r.Kind == mlrText && r.FontSize > 1.1f && !IsBlank(r.Text);
  });

  // 5. Short header cells stay runs, their content's own (a heading keeps its size, a link its
  // address); a th whose blocks stand apart is a column (Foundation's, its sheet inlined or
  // not): one run would put them on one line.
  if (IsTag(ACellNode, {u"th"}) && F.Tables == 0 && F.SourceImages == 0 && F.TextLength >= 1 && F.TextLength <= 256 &&
      !IsBlank(cell.ContentHtml) && !IsBlank(F.FullText) && !TextBlocksSpacedApart(ACellNode, S, C.Stylesheet, true)) {
    cell.Runs = ownRuns;
    if (!CellRunsHaveContent(cell.Runs)) {
      cell.Runs.clear();
      AppendCellTextRun(cell.Runs, F.FullText, S);
    }
    cell.Text = RunsText(cell.Runs);
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
  }
  // 6. Editor placeholders.
  if (placeholder) {
    cell.Runs = placeholderRuns;
    cell.Text = RunsText(cell.Runs);
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
  }

  // 7. The single image.
  cell.BackgroundImageUrl = S.BackgroundImageUrl;
  cell.SectionKind = DetectSectionKind(ACellNode, S);
  cell.BoxSizingKind = S.BoxSizingKind;
  QString imageLink;
  THtmlTextAlign imageAlign = mtaAuto;
  THtmlCellImageInsets insets;
  auto clearImage = [&cell] { ClearCellImage(cell); };
  QList<QPair<uint64_t, QString>> taken;
  // Without a picture to take the search would only note the first link, which goes with a
  // picture alone.
  if (F.SourceImages > 0 || HoldsImageElement(ACellNode)) FindCellImage(C, ACellNode, S, cell, imageLink, imageAlign, taken);
  // The walk gave the images taken runs of their own: the cell shows its picture instead (and
  // drops the pixels) when nothing else in the runs has content; otherwise the runs draw them.
  auto withoutTaken = [&taken](QList<THtmlLayoutRun>& ARuns) {
    QList<THtmlLayoutRun> rest;
    for (const THtmlLayoutRun& r : ARuns) {
      const bool own = r.Kind == mlrImage && std::any_of(taken.begin(), taken.end(), [&r](const QPair<uint64_t, QString>& t) {
                         return r.ImageUrl == t.second && (r.SourceNodeId == t.first || r.SourceNodeId == 0);
                       });
      if (!own) rest.append(r);
    }
    if (rest.size() != ARuns.size() && !CellRunsHaveContent(rest)) ARuns.clear();
  };
  if (!taken.isEmpty()) {
    withoutTaken(cell.Runs);
    withoutTaken(ownRuns);
  }
  if (CellRunsHaveImage(cell.Runs)) clearImage();
  const bool loneImage = IsLoneImageBlock(ACellNode);
  if (F.SourceImages == 1 && Collapse(plainText).isEmpty() && (F.Tables == 0 || loneImage)) {
    insets = FindCellImageInsets(ACellNode, S, sheet);
    imageAlign = insets.Align;
  }
  if (F.IconStrip) clearImage();
  const bool imageCell = !IsBlank(cell.ImageUrl) && (loneImage || IsImageOverTableCell(ACellNode));
  if (nestedOnly && !imageCell) clearImage();
  // The image wins over the cell's HTML; above a table only when the nested HTML keeps the table.
  if (!IsBlank(cell.ContentHtml) && !IsBlank(cell.ImageUrl) && imageCell && !IsUndecoratedTextMarkup(HtmlWithoutSheetValues(cell.ContentHtml)) &&
      (loneImage || !IsBlank(cell.NestedHtml)))
    cell.ContentHtml.clear();
  if (!IsBlank(cell.ContentHtml)) clearImage();
  if (IsBlank(cell.Text) && cell.Runs.isEmpty() && IsBlank(cell.ContentHtml) && IsBlank(cell.NestedHtml) && IsBlank(cell.ImageUrl)) {
    // Nothing carries the cell (its HTML producers declined): its own runs, else its text.
    if (CellRunsHaveContent(ownRuns)) cell.Runs = ownRuns;
    else if (!F.CollapsedFullText().isEmpty()) AppendCellTextRun(cell.Runs, F.FullText, S);
    cell.Text = RunsText(cell.Runs);
  }
  if (F.SpacerHeight > 0) {
    cell.Runs.clear();
    cell.Text.clear();
    cell.ContentHtml.clear();
    cell.NestedHtml.clear();
    clearImage();
    cell.BackgroundImageUrl.clear();
  }
  // The insets place the cell's own picture; HTML or runs that carry the image hold its wrappers.
  if (IsBlank(cell.ImageUrl)) insets.Left = insets.Top = insets.Right = insets.Bottom = 0;

  // 8. Box and text properties.
  ApplyCellProperties(C, ACellNode, S, F, imageAlign, imageLink, insets, cell);
  if (!cell.Runs.isEmpty() && IsBlank(cell.ContentHtml) && IsBlank(cell.NestedHtml) && IsBlank(cell.ImageUrl) &&
      F.Tables == 0 && !F.ButtonCell && !F.IconStrip && F.SpacerHeight <= 0) {
    cell.PaddingTop += CellEdgeBlockSpace(C, ACellNode, S, true);
    cell.PaddingBottom += CellEdgeBlockSpace(C, ACellNode, S, false);
  }

  // 9. Appending.
  cell.ColumnIndex = AColumn;
  bool ok = false;
  const int colspan = ACellNode->Attr(u"colspan").trimmed().toInt(&ok);
  cell.ColSpan = ClampGridSpan(ok ? colspan : 1);
  cell.RowSpan = EffectiveRowSpan(ACellNode);
  // Browsers centre a table cell in its row unless something aligns it, spanning or not; the
  // boxes of other layouts laid out as cells keep their top.
  if (cell.VerticalAlign == mvaTop && (cell.RowSpan > 1 || IsTag(ACellNode, {u"td", u"th"})) &&
      !VerticalAlignDeclaredAbove(C, ACellNode, S))
    cell.VerticalAlign = mvaMiddle;
  cell.IsSpanContinuation = false;
  if (AColumn >= 96) return;
  if (memo) C.CellMemo->Keep(memoKey, ACellNode->NodeId, memoIds, cell);
  KeepFillingCellAtTop(C, ACellNode, S, ASpans, cell);
  AppendRowCell(C, cell);
  if (cell.RowSpan > 1) {
    TPendingRowSpan span;
    span.ColumnIndex = std::clamp(AColumn, 0, 95);
    span.RemainingRows = cell.RowSpan - 1;
    span.Cell = cell;
    span.Cell.Text.clear();
    span.Cell.Runs.clear();
    span.Cell.ContentHtml.clear();
    span.Cell.NestedHtml.clear();
    span.Cell.ImageUrl.clear();
    span.Cell.ImageAlt.clear();
    span.Cell.ImageWidth = span.Cell.ImageHeight = span.Cell.ImageWidthPercent = span.Cell.ImageMaxWidthPercent = 0;
    span.Cell.ImageMaxWidthPx = span.Cell.ImageMaxHeightPx = 0;
    span.Cell.HeightPx = 0;
    span.Cell.IsSpanContinuation = true;
    span.Cell.RowSpan = 1;
    ASpans.append(span);
  }
}

// Places the continuations that start at the current column, again and again while one fits;
// exhausted spans leave the list, and once the row is full the spans not yet looked at in that
// pass are dropped. The list is compacted once at the end instead of copied per pass.
void PlaceRowSpans(THtmlLayoutBuildContext& C, QList<TPendingRowSpan>& ASpans, int& AColumn)
{
  std::vector<bool> gone(size_t(ASpans.size()), false);
  for (bool placed = true; placed;) {
    placed = false;
    for (qsizetype i = 0; i < ASpans.size(); ++i) {
      if (gone[size_t(i)]) continue;
      if (AColumn >= 96) {
        for (qsizetype k = i; k < ASpans.size(); ++k) gone[size_t(k)] = true;
        break;
      }
      TPendingRowSpan& span = ASpans[i];
      if (span.ColumnIndex == AColumn) {
        AppendRowCell(C, span.Cell);
        AColumn += ClampGridSpan(span.Cell.ColSpan);
        --span.RemainingRows;
        placed = true;
      }
      if (span.RemainingRows <= 0) gone[size_t(i)] = true;
    }
  }
  qsizetype kept = 0;
  for (qsizetype i = 0; i < ASpans.size(); ++i)
    if (!gone[size_t(i)]) {
      if (kept != i) ASpans[kept] = std::move(ASpans[i]);
      ++kept;
    }
  ASpans.resize(kept);
}

bool CellPaintsABox(const THtmlResolvedStyle& S) { return HasBackground(S) || S.BorderEdges.Bits != 0; }

// Joins the last cell of the row into the cell before it, a line apart, when both hold runs only.
// Browsers put a row's consecutive cells made blocks into one anonymous cell, stacked.
bool MergeIntoAnonymousCell(THtmlLayoutBuildContext& C, qsizetype AInto)
{
  QList<THtmlLayoutCell>& cells = C.PendingBlock.CellItems;
  if (AInto < 0 || AInto + 2 != cells.size()) return false;
  const auto runsOnly = [](const THtmlLayoutCell& c) {
    return IsBlank(c.ContentHtml) && IsBlank(c.NestedHtml) && IsBlank(c.ImageUrl) && c.ColSpan == 1 && c.RowSpan == 1 &&
           !c.Runs.isEmpty();
  };
  // A block of a width of its own wraps at it, not at the anonymous cell's: the cells stay
  // divisions that keep it.
  const auto ownWidth = [](const THtmlLayoutCell& c) {
    const auto bound = [](float APercent) { return APercent > 0 && APercent < 100; };
    return c.WidthPx > 0 || bound(c.WidthPercent) || c.MaxWidthPx > 0 || bound(c.MaxWidthPercent) || c.MinWidthPx > 0 ||
           c.MinWidthPercent > 0;
  };
  THtmlLayoutCell& into = cells[AInto];
  THtmlLayoutCell& last = cells.last();
  if (!runsOnly(into) || !runsOnly(last) || ownWidth(into) || ownWidth(last)) return false;
  // Each block keeps its own vertical padding: the first block's top and the last one's bottom
  // pad the anonymous cell, and between two blocks their paddings part them as the break's gap.
  // (Folded into the lines' leading, they made every wrapped line taller and the lines' boxes
  // reach over the padding.)
  const auto side = [](float APadding, float APercent) { return APercent > 0 || !std::isfinite(APadding) ? 0.0f : std::max(0.0f, APadding); };
  const float gap = side(into.PaddingBottom, into.PaddingBottomPercent) + side(last.PaddingTop, last.PaddingTopPercent);
  THtmlLayoutRun br = last.Runs.first();
  br.Kind = mlrText;
  br.Text = QStringLiteral("\r\n");
  br.IsStructuralBreak = true;
  br.PreserveLineBreaks = true;
  br.LinkHref.clear();
  br.InlineBoxes = {};
  br.SourceNodeId = 0;
  br.SourceTextOffset = br.SourceTextLength = 0;
  br.BlockGapPx = gap;
  into.PaddingBottom = last.PaddingBottom;
  into.PaddingBottomPercent = last.PaddingBottomPercent;
  into.Runs.append(br);
  into.Runs += last.Runs;
  into.Text += QStringLiteral("\r\n") + last.Text;
  cells.removeLast();
  C.PendingBlock.Cells.removeLast();
  C.PendingBlock.Cells[AInto] = into.Text;
  return true;
}

// A cell made a block, written as a division: its padding (the browsers' 1 px on sides nothing
// pads), its width and height, its inherited text properties and its edge, then its children.
QString BlockCellHtml(THtmlLayoutBuildContext& C, const THtmlNode* ACell, const THtmlResolvedStyle& S)
{
  const auto num = [](float V) {
    return std::isfinite(V) ? QString::number(double(std::clamp(V, -4096.0f, 4096.0f)), 'g', 6) : QStringLiteral("0");
  };
  const auto side = [&](float APx, float APercent, THtmlBorderEdge AEdge) {
    if (APercent > 0) return num(APercent) + u'%';
    return num(APx + ((S.CellPaddingUnsetSides & (1 << AEdge)) ? 1.0f : 0.0f)) + QLatin1String("px");
  };
  QString style = QStringLiteral("display:block;margin:0;padding:%1 %2 %3 %4;")
                      .arg(side(S.PaddingTop, S.PaddingTopPercent, hbeTop), side(S.PaddingRight, S.PaddingRightPercent, hbeRight),
                           side(S.PaddingBottom, S.PaddingBottomPercent, hbeBottom),
                           side(S.PaddingLeft, S.PaddingLeftPercent, hbeLeft));
  if (S.WidthPercent > 0) style += QStringLiteral("width:%1%;").arg(num(S.WidthPercent));
  else if (S.WidthPx > 0) style += QStringLiteral("width:%1px;").arg(num(S.WidthPx));
  if (S.HeightPx > 0) style += QStringLiteral("height:%1px;").arg(num(S.HeightPx));
  if (S.BoxSizingDeclared && S.BoxSizingKind == mbxBorderBox) style += QLatin1String("box-sizing:border-box;");
  if (!IsBlank(S.FontFamily)) style += QLatin1String("font-family:") + QString(S.FontFamily).replace(u'"', u'\'') + u';';
  if (S.FontSize > 0) style += QStringLiteral("font-size:%1px;").arg(num(S.FontSize));
  style += QStringLiteral("color:rgba(%1,%2,%3,%4);")
               .arg((S.FontColor >> 16) & 0xFF)
               .arg((S.FontColor >> 8) & 0xFF)
               .arg(S.FontColor & 0xFF)
               .arg(double((S.FontColor >> 24) & 0xFF) / 255.0, 0, 'g', 3);
  if (S.LineHeightMultiplier > 0 && std::isfinite(S.LineHeightMultiplier))
    style += QLatin1String("line-height:") + num(S.LineHeightMultiplier) + u';';
  else if (S.LineHeight > 0) style += QStringLiteral("line-height:%1px;").arg(num(S.LineHeight));
  style += S.Bold ? QLatin1String("font-weight:bold;") : QLatin1String("font-weight:normal;");
  if (S.Italic) style += QLatin1String("font-style:italic;");
  if (S.LetterSpacing != 0) style += QStringLiteral("letter-spacing:%1px;").arg(num(S.LetterSpacing));
  if (S.TextTransform == mttUppercase) style += QLatin1String("text-transform:uppercase;");
  else if (S.TextTransform == mttLowercase) style += QLatin1String("text-transform:lowercase;");
  else if (S.TextTransform == mttCapitalize) style += QLatin1String("text-transform:capitalize;");
  // An align attribute centres the blocks inside too, as it does on a division; CSS only the lines.
  QString alignAttribute;
  THtmlTextAlign align = S.TextAlign;
  bool fromAttribute = S.TextAlignFromAttribute;
  if (align == mtaAuto && !S.TextAlignDeclared) {
    align = AlignAttribute(ACell);
    fromAttribute = true;
  }
  const QLatin1String edge = align == mtaCenter  ? QLatin1String("center")
                             : align == mtaRight ? QLatin1String("right")
                             : align == mtaJustify ? QLatin1String("justify")
                             : align == mtaLeft  ? QLatin1String("left")
                                                 : QLatin1String();
  if (!edge.isEmpty()) {
    if (fromAttribute && align != mtaJustify) alignAttribute = QLatin1String(" align=\"") + edge + u'"';
    else style += QLatin1String("text-align:") + edge + u';';
  }
  return QLatin1String("<div") + alignAttribute + QLatin1String(" style=\"") + style.toHtmlEscaped() + QLatin1String("\">") +
         CellHtml(lchChildrenRejoiningLinks, C, ACell, S) + QLatin1String("</div>");
}

// The row's consecutive cells made blocks that do not all hold runs (pictures, paragraphs,
// tables): the anonymous cell holds them as divisions, stacked, and has no box of its own.
bool MergeBlocksIntoAnonymousCell(THtmlLayoutBuildContext& C, qsizetype AInto,
                                  const std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>>& ABlocks)
{
  QList<THtmlLayoutCell>& cells = C.PendingBlock.CellItems;
  if (AInto < 0 || AInto + 2 != cells.size() || ABlocks.size() < 2) return false;
  for (const THtmlLayoutCell* c : {&cells[AInto], &cells.last()})
    if (c->ColSpan != 1 || c->RowSpan != 1) return false;
  QString html;
  for (const auto& [node, style] : ABlocks) html += BlockCellHtml(C, node, style);
  THtmlLayoutCell& into = cells[AInto];
  into.ContentHtml = html;
  into.NestedHtml.clear();
  into.Runs.clear();
  into.Text.clear();
  ClearCellImage(into);
  into.PaddingLeft = into.PaddingTop = into.PaddingRight = into.PaddingBottom = 0;
  into.PaddingLeftPercent = into.PaddingTopPercent = into.PaddingRightPercent = into.PaddingBottomPercent = 0;
  into.WidthPx = into.WidthPercent = into.MinWidthPx = into.MinWidthPercent = into.MaxWidthPx = into.MaxWidthPercent = 0;
  into.HeightPx = into.MinHeightPx = 0;
  into.HasInlineChrome = false;
  into.IsDivider = false;
  into.Align = mtaAuto;
  into.AlignFromAttribute = false;
  into.VerticalAlign = mvaTop;
  into.LinkHref.clear();
  cells.removeLast();
  C.PendingBlock.Cells.removeLast();
  C.PendingBlock.Cells[AInto] = into.Text;
  return true;
}

// The table's facts for a row whose parent style is P, read once per table and parent style in
// a build: thousands of rows asked for the same style and width limits. An entry is checked
// against the table it describes (parent, child count, path) before use.
std::shared_ptr<const TNodePathCache::TTableFacts> TableFactsFor(THtmlLayoutBuildContext& C, const THtmlNode* ARow, const THtmlNode* ATable,
                                                                 const QString& APath, const THtmlResolvedStyle& P)
{
  auto read = [&] {
    auto f = std::make_shared<TNodePathCache::TTableFacts>();
    f->Parent = ATable->Parent;
    f->Children = ATable->Children.size();
    f->Path = APath;
    f->RowParentStyle = P;
    f->Style = ResolveNodeStyle(ATable, P, C.Stylesheet);
    // Read through the row: its nearest table is ATable, so any row of it reads the same.
    f->HasWidthLimits = ResolveTableWidthConstraints(ARow, P, C.Stylesheet, f->WidthLimits);
    f->Float = f->HasWidthLimits ? EnclosingTableFloat(ARow, P, C.Stylesheet) : mfNone;
    return std::shared_ptr<const TNodePathCache::TTableFacts>(std::move(f));
  };
  if (!tPathCache) return read();
  QList<std::shared_ptr<const TNodePathCache::TTableFacts>>& known = tPathCache->TableFacts[ATable];
  for (qsizetype i = 0; i < known.size(); ++i) {
    const TNodePathCache::TTableFacts& f = *known[i];
    if (f.Parent != ATable->Parent || f.Children != ATable->Children.size() || f.Path != APath) {
      known.remove(i--);
      continue;
    }
    if (f.RowParentStyle == P) return known[i];
  }
  // A style that never equals itself (a NaN) or many row groups styled apart stop storing, so
  // that the search stays short.
  constexpr qsizetype kMaxStylesPerTable = 8;
  if (known.size() >= kMaxStylesPerTable) return read();
  known.push_back(read());
  return known.back();
}

// A cell's style as ResolveNodeStyle gives it, with the key seed the build's style map keeps with
// its record (null when it has none): the cell memo's key holds the seed, hashed again otherwise.
THtmlResolvedStyle ResolveCellStyle(const THtmlNode* ACell, const THtmlResolvedStyle& ARowStyle, THtmlCssStylesheet* ASheet,
                                    const THtmlResolvedStyleKeySeed*& ASeed)
{
  ASeed = nullptr;
  if (const THtmlComputedStyleMap* map = ASheet ? ThreadComputedStyleMap() : nullptr)
    if (const THtmlResolvedStyle* stored = map->Find(ACell, ASeed)) return *stored;
  ASeed = nullptr;
  return ResolveNodeStyle(ACell, ARowStyle, ASheet);
}

void WalkTableRow(THtmlLayoutBuildContext& C, const THtmlNode* ARow, const THtmlResolvedStyle& ARowStyle, const THtmlResolvedStyle& P,
                  int AHint, const THtmlLayoutSection& ASection)
{
  const THtmlNode* table = RowOwnerTable(ARow);
  if (!table) return;
  // The one copy: the row's block takes it as it stands here, its cells with the table's limits.
  THtmlResolvedStyle rowStyle = ARowStyle;
  THtmlResolvedStyle& S = rowStyle;
  if (S.BackgroundColor == 0) {
    TAlphaColor color = 0;
    QString v;
    const QString st = ARow->Attr(u"style");
    if (TryParseStyleColor(ARow->Attr(u"bgcolor"), color) ||
        (StyleDeclarationValue(st, QStringLiteral("background-color"), v) && TryParseStyleColor(v, color)) ||
        (StyleDeclarationValue(st, QStringLiteral("background"), v) && TryParseStyleColor(v, color)))
      S.BackgroundColor = color;
  }
  BeginStyledBlock(C, mlbTableRow, 0, S, ASection.Kind(), ARow);
  THtmlLayoutBlock& b = C.PendingBlock;
  b.TableSectionKind = mtsBody;
  const THtmlNode* group = table;
  if (IsTag(ARow->Parent, {u"thead"})) {
    b.TableSectionKind = mtsHead;
    group = ARow->Parent;
  } else if (IsTag(ARow->Parent, {u"tfoot"})) {
    b.TableSectionKind = mtsFoot;
    group = ARow->Parent;
  } else if (IsTag(ARow->Parent, {u"tbody"})) {
    group = ARow->Parent;
  }
  // The table's own width and the limits of the tables and wrappers around it: without them a
  // table of width 100% or 300px shrank to its content.
  QString tableKey = NodePath(table);
  const std::shared_ptr<const TNodePathCache::TTableFacts> facts = TableFactsFor(C, ARow, table, tableKey, P);
  if (facts->HasWidthLimits) {
    const THtmlTableWidthConstraints& hints = facts->WidthLimits;
    const THtmlFloatKind tableFloat = facts->Float;
    ApplyTableWidthHints(b, hints, tableFloat);
    ApplyTableWidthHints(rowStyle, hints, tableFloat);
    if (hints.MinWidthPx > 0 && !(b.MinWidthPx > 0)) b.MinWidthPx = hints.MinWidthPx;
    if (b.TextAlign == mtaAuto) b.TextAlign = hints.Align;
  }
  for (THtmlResolvedStyle* target : {&rowStyle}) {
    if (AHint == 2) {
      target->MarginLeftAuto = target->MarginRightAuto = true;
      target->FloatKind = mfNone;
    } else if (AHint == 3) {
      target->MarginLeftAuto = true;
      target->MarginRightAuto = false;
      target->FloatKind = mfNone;
    }
  }
  if (AHint == 2 || AHint == 3) {
    b.MarginLeftAuto = true;
    b.MarginRightAuto = AHint == 2;
    b.FloatKind = mfNone;
  }
  b.Cells.clear();
  b.CellItems.clear();
  {
    // Cells are large: a list grown one at a time moves them at every step.
    qsizetype cellNodes = 0;
    for (const auto& child : ARow->Children) cellNodes += IsTag(child.get(), {u"td", u"th"});
    // No row keeps more than 96 columns.
    cellNodes = std::min<qsizetype>(cellNodes, 96);
    b.Cells.reserve(cellNodes);
    b.CellItems.reserve(cellNodes);
  }
  const THtmlResolvedStyle& tstyle = facts->Style;
  b.TableKey = std::move(tableKey);
  if (b.BackgroundColor == 0 && tstyle.BackgroundColor != 0) {
    b.BackgroundColor = tstyle.BackgroundColor;
    if (b.BorderRadius <= 0) b.BorderRadius = tstyle.BorderRadius;
  }
  if (rowStyle.BackgroundColor == 0 && tstyle.BackgroundColor != 0) {
    rowStyle.BackgroundColor = tstyle.BackgroundColor;
    if (rowStyle.BorderRadius <= 0) rowStyle.BorderRadius = tstyle.BorderRadius;
  }
  if (!b.HasLinearGradient && tstyle.HasLinearGradient) {
    b.HasLinearGradient = true;
    b.LinearGradientAngleDeg = tstyle.LinearGradientAngleDeg;
    b.LinearGradientStops = tstyle.LinearGradientStops;
  }
  if (IsBlank(b.BackgroundImageUrl) && !IsBlank(tstyle.BackgroundImageUrl)) {
    b.BackgroundImageUrl = tstyle.BackgroundImageUrl;
    b.BackgroundSize = tstyle.BackgroundSize;
    b.BackgroundRepeat = tstyle.BackgroundRepeat;
    b.BackgroundLayerSpansTable = true;
  }
  const TNodePathCache::THints& hints = TableColumnHints(C, table, tstyle);
  b.TableColumnMinHints = hints.Min;
  b.TableColumnMinPercentHints = hints.MinPercent;
  b.TableColumnHints = hints.Width;
  b.TableColumnPercentHints = hints.Percent;
  b.TableCellSpacing = TableCellSpacing(tstyle);
  b.TableRowSpacing = TableCellSpacing(tstyle, true);
  b.TablePaddingLeft = tstyle.PaddingLeft;
  b.TablePaddingTop = tstyle.PaddingTop;
  b.TablePaddingRight = tstyle.PaddingRight;
  b.TablePaddingBottom = tstyle.PaddingBottom;
  const auto [firstRow, lastRow] = TableEndRows(table);
  if (firstRow == ARow) b.MarginTop += tstyle.MarginTop;
  if (lastRow == ARow) b.MarginBottom += tstyle.MarginBottom;
  b.TableBackgroundColor = tstyle.BackgroundColor;
  b.TableBorderRadius = tstyle.BorderRadius;
  {
    // Collapsed, the table's border joins its edge cells' in BuildTableGridMetadata.
    for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
      const float side = tstyle.BorderSideWidths[e] > 0 ? tstyle.BorderSideWidths[e] : tstyle.BorderWidth;
      b.TableBorderSideWidths[e] = tstyle.BorderEdges.Has(e) && std::isfinite(side) ? std::max(0.0f, side) : 0.0f;
    }
    b.TableBorderSideColors = tstyle.BorderSideColors;
    // The border attribute names no colour: the border is drawn in the text colour, as CSS's
    // currentColor.
    for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft})
      if (b.TableBorderSideColors[e] == 0 && !tstyle.BorderColorDeclaredEdges.Has(e)) b.TableBorderSideColors[e] = tstyle.FontColor;
    b.TableBorderColor = tstyle.BorderColor;
    b.TableBorderDashed = tstyle.BorderDashed;
  }
  b.TableHeightPx = tstyle.HeightPx;
  b.TableMinHeightPx = tstyle.MinHeightPx;
  b.TableLayoutFixed = IsFixedTableLayout(table, tstyle);
  b.TableIsPresentation = TableIsPresentation(table);
  b.TableBorderCollapse = tstyle.BorderCollapse;
  b.TableEdgesHidden = tstyle.BorderCollapse && table->FindAttribute(u"rules") && !table->FindAttribute(u"border") &&
                       std::all_of(b.TableBorderSideWidths.begin(), b.TableBorderSideWidths.end(), [](float w) { return !(w > 0); });
  b.TableWidthContentBox = tstyle.BoxSizingDeclared && tstyle.BoxSizingKind == mbxContentBox && tstyle.WidthPercent > 0;
  QList<TPendingRowSpan> spans = C.PendingRowSpans.take(group);
  int column = 0;
  // Past this many blocks in one anonymous cell the row ends, as it does past 96 columns.
  constexpr int kMaxStackedCells = 256;
  qsizetype anonymousCell = -1;
  int stacked = 0;
  // The cells the anonymous cell holds, and whether they are held as HTML.
  std::vector<std::pair<const THtmlNode*, THtmlResolvedStyle>> blocks;
  bool blocksAsHtml = false;
  const TFilledCellsScope filledCells(ARow);
  for (const auto& child : ARow->Children) {
    if (child->Kind != hnElement) continue;
    if (!IsTag(child.get(), {u"td", u"th"})) {
      anonymousCell = -1;
      continue;
    }
    const THtmlResolvedStyleKeySeed* seed = nullptr;
    const THtmlResolvedStyle cs = ResolveCellStyle(child.get(), rowStyle, C.Stylesheet, seed);
    if (cs.Display == mdHidden) continue;
    const bool block = !CellPaintsABox(cs) && HtmlCellDeclaredAsBlock(child.get(), C.Stylesheet);
    if (block && anonymousCell >= 0) {
      if (++stacked >= kMaxStackedCells) break;
      const qsizetype count = C.PendingBlock.CellItems.size();
      AddRowCell(C, child.get(), cs, column, spans, seed);
      if (C.PendingBlock.CellItems.size() == count) break;
      blocks.push_back({child.get(), cs});
      if (!blocksAsHtml && MergeIntoAnonymousCell(C, anonymousCell)) continue;
      if (MergeBlocksIntoAnonymousCell(C, anonymousCell, blocks)) {
        blocksAsHtml = true;
        continue;
      }
      anonymousCell = count;
      blocks = {{child.get(), cs}};
      blocksAsHtml = false;
      stacked = 0;
      column += ClampGridSpan(C.PendingBlock.CellItems.last().ColSpan);
      if (column > 95) break;
      continue;
    }
    PlaceRowSpans(C, spans, column);
    const int before = int(C.PendingBlock.CellItems.size());
    AddRowCell(C, child.get(), cs, column, spans, seed);
    anonymousCell = block && C.PendingBlock.CellItems.size() > before ? C.PendingBlock.CellItems.size() - 1 : -1;
    blocks.clear();
    if (anonymousCell >= 0) blocks.push_back({child.get(), cs});
    blocksAsHtml = false;
    stacked = 0;
    if (C.PendingBlock.CellItems.size() > before) column += ClampGridSpan(C.PendingBlock.CellItems.last().ColSpan);
    else break;
    if (column > 95) break;
  }
  PlaceRowSpans(C, spans, column);
  C.PendingBlock.TableColumnCount = ClampGridSpan(std::max(column, C.PendingBlock.TableColumnCount));
  C.PendingRowSpans.insert(group, std::move(spans));
  FlushPendingParagraph(C);
}

// The half of a collapsed border a cell holds on AEdge (the builder halved the cell's own).
float CollapsedHalf(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge)
{
  if (!ACell.BorderEdges.Has(AEdge)) return 0;
  const float side = ACell.BorderSideWidths[AEdge] > 0 ? ACell.BorderSideWidths[AEdge] : ACell.BorderWidth;
  return std::isfinite(side) ? std::max(0.0f, side) : 0.0f;
}

TAlphaColor CollapsedColor(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge)
{
  return ACell.BorderSideColors[AEdge] != 0 ? ACell.BorderSideColors[AEdge] : ACell.BorderColor;
}

// A cell's halves and colours of its collapsed borders before any edge is shared.
struct TCollapsedSides {
  std::array<float, 4> Half{};
  std::array<TAlphaColor, 4> Color{};
  bool Dashed = false;
};

TCollapsedSides CollapsedSidesOf(const THtmlLayoutCell& ACell)
{
  TCollapsedSides s;
  for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    s.Half[size_t(e)] = CollapsedHalf(ACell, e);
    s.Color[size_t(e)] = CollapsedColor(ACell, e);
  }
  s.Dashed = ACell.BorderDashed;
  return s;
}

// Two cells meeting at an edge share its wider border: each holds half of it, in its colour. The
// widths compared are the cells' own (AOwnA, AOwnB), so that a cell spanning rows, widened by one
// neighbour, does not pass that border on to another.
void ShareCollapsedEdge(THtmlLayoutCell& A, const TCollapsedSides& AOwnA, THtmlBorderEdge AEdgeOfA, THtmlLayoutCell& B,
                        const TCollapsedSides& AOwnB, THtmlBorderEdge AEdgeOfB)
{
  const float a = AOwnA.Half[size_t(AEdgeOfA)], b = AOwnB.Half[size_t(AEdgeOfB)];
  if (a == b) return;
  THtmlLayoutCell& thin = a < b ? A : B;
  const THtmlBorderEdge thinEdge = a < b ? AEdgeOfA : AEdgeOfB;
  const TCollapsedSides& wide = a < b ? AOwnB : AOwnA;
  const THtmlBorderEdge wideEdge = a < b ? AEdgeOfB : AEdgeOfA;
  const float width = std::max(a, b);
  if (!(width > CollapsedHalf(thin, thinEdge))) return;
  thin.BorderEdges.Include(thinEdge);
  thin.BorderSideWidths[thinEdge] = width;
  thin.BorderSideColors[thinEdge] = wide.Color[size_t(wideEdge)];
  if (thin.BorderColor == 0) thin.BorderColor = wide.Color[size_t(wideEdge)];
  thin.BorderDashed = thin.BorderDashed || wide.Dashed;
}

// The cell whose box covers the grid slot of row ARow at AColumn (a cell spanning rows covers
// slots of the rows below its own), or null. The rows' cell lists are detached beforehand.
THtmlLayoutCell* SlotOwner(QList<THtmlLayoutBlock>& ABlocks, qsizetype AFirst, qsizetype ARow, int AColumn)
{
  const QList<THtmlLayoutTableGridSlot>& grid = ABlocks[ARow].TableGridSlots;
  if (AColumn < 0 || AColumn >= grid.size() || !grid[AColumn].Occupied) return nullptr;
  const qsizetype r = AFirst + grid[AColumn].OriginRowIndex;
  if (r < AFirst || r > ARow) return nullptr;
  QList<THtmlLayoutCell>& cells = ABlocks[r].CellItems;
  const qsizetype k = grid[AColumn].OriginCellIndex;
  return k >= 0 && k < cells.size() ? &cells[k] : nullptr;
}

// The last occupied grid slot of a row, or -1.
int LastOccupiedSlot(const THtmlLayoutBlock& ARow)
{
  for (qsizetype g = ARow.TableGridSlots.size() - 1; g >= 0; --g)
    if (ARow.TableGridSlots[g].Occupied) return int(g);
  return -1;
}

// Cells side by side in a row share their vertical edges, cells above and below each other their
// horizontal ones; a cell spanning rows shares with every cell along its sides. Linear in the grid:
// each slot pairs its cell with the next one across and the one below once.
void CollapseSharedCellBorders(QList<THtmlLayoutBlock>& ABlocks, qsizetype AFirst, qsizetype AEnd)
{
  std::unordered_map<const THtmlLayoutCell*, TCollapsedSides> own;
  for (qsizetype r = AFirst; r < AEnd; ++r)
    for (const THtmlLayoutCell& c : ABlocks[r].CellItems) own.emplace(&c, CollapsedSidesOf(c));
  const auto share = [&own](THtmlLayoutCell* A, THtmlBorderEdge AEdgeOfA, THtmlLayoutCell* B, THtmlBorderEdge AEdgeOfB) {
    const auto a = own.find(A), b = own.find(B);
    if (a != own.end() && b != own.end()) ShareCollapsedEdge(*A, a->second, AEdgeOfA, *B, b->second, AEdgeOfB);
  };
  for (qsizetype r = AFirst; r < AEnd; ++r) {
    const qsizetype cols = ABlocks[r].TableGridSlots.size();
    THtmlLayoutCell* lastLeft = nullptr;
    THtmlLayoutCell* lastRight = nullptr;
    for (int g = 0; g + 1 < cols; ++g) {
      THtmlLayoutCell* a = SlotOwner(ABlocks, AFirst, r, g);
      THtmlLayoutCell* b = SlotOwner(ABlocks, AFirst, r, g + 1);
      if (!a || !b || a == b || (a == lastLeft && b == lastRight)) continue;
      share(a, hbeRight, b, hbeLeft);
      lastLeft = a;
      lastRight = b;
    }
    if (r + 1 >= AEnd) continue;
    THtmlLayoutCell* lastAbove = nullptr;
    THtmlLayoutCell* lastBelow = nullptr;
    for (int g = 0; g < cols; ++g) {
      THtmlLayoutCell* a = SlotOwner(ABlocks, AFirst, r, g);
      THtmlLayoutCell* b = SlotOwner(ABlocks, AFirst, r + 1, g);
      if (!a || !b || a == b || (a == lastAbove && b == lastBelow)) continue;
      share(a, hbeBottom, b, hbeTop);
      lastAbove = a;
      lastBelow = b;
    }
  }
}

// A collapsed border split on whole pixels, so that rows and cells keep whole-pixel edges: the
// part above or left of the edge (for a full width AFull) and the part below or right of it.
float LeadingPart(float AFull) { return std::fabs(AFull - std::round(AFull)) < 0.01f ? std::floor(std::round(AFull) / 2) : AFull / 2; }
float TrailingPart(float AFull) { return AFull - LeadingPart(AFull); }

// A collapsed table's border on each side is the outer part of the wider of its own border and its
// edge cells' (whose halves the cells already hold): the first row's cells above, the last row's
// below, the first row's end cells at the sides. The edge cells take their share of the table's own
// border; then every cell's halves are split on whole pixels, the table holding what its cells do not.
void CollapseTableEdgeBorders(QList<THtmlLayoutBlock>& ABlocks, qsizetype AFirst, qsizetype AEnd)
{
  THtmlBorderSideWidths table = ABlocks[AFirst].TableBorderSideWidths;
  THtmlBorderSideColors colors = ABlocks[AFirst].TableBorderSideColors;
  for (float& w : table) w = std::isfinite(w) ? std::max(0.0f, w) : 0.0f;
  // A hidden table border wins over every cell border along the table's edges.
  const auto alongEdges = [&](const auto& AApply) {
    for (int g = 0; g < ABlocks[AFirst].TableGridSlots.size(); ++g)
      if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, AFirst, g)) AApply(*c, hbeTop);
    for (int g = 0; g < ABlocks[AEnd - 1].TableGridSlots.size(); ++g)
      if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, AEnd - 1, g)) AApply(*c, hbeBottom);
    for (qsizetype r = AFirst; r < AEnd; ++r) {
      if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, 0)) AApply(*c, hbeLeft);
      if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, LastOccupiedSlot(ABlocks[r]))) AApply(*c, hbeRight);
    }
  };
  if (ABlocks[AFirst].TableEdgesHidden)
    alongEdges([](THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
      ACell.BorderEdges.Exclude(AEdge);
      ACell.BorderSideWidths[AEdge] = 0;
    });
  // An edge cell meets the table's own border there, not the wider ones of other edge cells.
  const THtmlBorderSideWidths own = table;
  const THtmlBorderSideColors ownColors = colors;
  auto take = [&](const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
    const float half = CollapsedHalf(ACell, AEdge);
    if (2 * half > table[AEdge]) {
      table[AEdge] = 2 * half;
      if (const TAlphaColor c = CollapsedColor(ACell, AEdge); c != 0) colors[AEdge] = c;
    }
  };
  auto give = [&](THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
    if (!(own[AEdge] > 2 * CollapsedHalf(ACell, AEdge))) return;
    ACell.BorderEdges.Include(AEdge);
    ACell.BorderSideWidths[AEdge] = own[AEdge] / 2;
    ACell.BorderSideColors[AEdge] = ownColors[AEdge];
    if (ACell.BorderColor == 0) ACell.BorderColor = ownColors[AEdge];
  };
  // The cells along an edge are the slots' owners: a cell spanning into the last row is on its bottom.
  const auto alongRow = [&](qsizetype ARow, const auto& AApply) {
    for (int g = 0; g < ABlocks[ARow].TableGridSlots.size(); ++g)
      if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, ARow, g)) AApply(*c);
  };
  alongRow(AFirst, [&](THtmlLayoutCell& c) { take(c, hbeTop); });
  alongRow(AEnd - 1, [&](THtmlLayoutCell& c) { take(c, hbeBottom); });
  if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, AFirst, 0)) take(*c, hbeLeft);
  if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, AFirst, LastOccupiedSlot(ABlocks[AFirst]))) take(*c, hbeRight);
  alongRow(AFirst, [&](THtmlLayoutCell& c) { give(c, hbeTop); });
  alongRow(AEnd - 1, [&](THtmlLayoutCell& c) { give(c, hbeBottom); });
  for (qsizetype r = AFirst; r < AEnd; ++r) {
    if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, 0)) give(*c, hbeLeft);
    if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, LastOccupiedSlot(ABlocks[r]))) give(*c, hbeRight);
  }
  // Each edge cell keeps the outer part of its own segment of the table's border.
  const auto outerPart = [&](THtmlLayoutCell& ACell, THtmlBorderEdge AEdge) {
    const float full = 2 * CollapsedHalf(ACell, AEdge);
    if (!(full > 0)) return;
    ACell.CollapsedOuterWidths[AEdge] = AEdge == hbeTop || AEdge == hbeLeft ? TrailingPart(full) : LeadingPart(full);
    ACell.CollapsedOuterColors[AEdge] = CollapsedColor(ACell, AEdge);
  };
  alongRow(AFirst, [&](THtmlLayoutCell& c) { outerPart(c, hbeTop); });
  alongRow(AEnd - 1, [&](THtmlLayoutCell& c) { outerPart(c, hbeBottom); });
  for (qsizetype r = AFirst; r < AEnd; ++r) {
    if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, 0)) outerPart(*c, hbeLeft);
    if (THtmlLayoutCell* c = SlotOwner(ABlocks, AFirst, r, LastOccupiedSlot(ABlocks[r]))) outerPart(*c, hbeRight);
  }
  for (qsizetype r = AFirst; r < AEnd; ++r)
    for (THtmlLayoutCell& c : ABlocks[r].CellItems) {
      bool any = false;
      for (const THtmlBorderEdge e : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
        const float full = 2 * CollapsedHalf(c, e);
        const float part = e == hbeTop || e == hbeLeft ? LeadingPart(full) : TrailingPart(full);
        if (!(full > 0)) continue;
        any = true;
        c.BorderSideWidths[e] = part;
        if (!(part > 0)) c.BorderEdges.Exclude(e);
      }
      if (any) {
        c.BorderWidth = std::max({c.BorderSideWidths[hbeTop], c.BorderSideWidths[hbeRight], c.BorderSideWidths[hbeBottom],
                                  c.BorderSideWidths[hbeLeft]});
        if (c.BorderEdges.IsEmpty()) c.BorderWidth = 0;
      }
    }
  THtmlBorderSideWidths outer{};
  outer[hbeTop] = TrailingPart(table[hbeTop]);
  outer[hbeLeft] = TrailingPart(table[hbeLeft]);
  outer[hbeBottom] = LeadingPart(table[hbeBottom]);
  outer[hbeRight] = LeadingPart(table[hbeRight]);
  for (qsizetype r = AFirst; r < AEnd; ++r) {
    ABlocks[r].TableBorderSideWidths = outer;
    ABlocks[r].TableBorderSideColors = colors;
  }
}

void BuildTableGridMetadata(QList<THtmlLayoutBlock>& ABlocks)
{
  struct TActiveSpanRef {
    bool Active = false;
    int RemainingRows = 0, OriginRowIndex = 0, OriginColumnIndex = 0, OriginCellIndex = 0;
  };
  qsizetype i = 0;
  while (i < ABlocks.size()) {
    if (ABlocks[i].Kind != mlbTableRow || ABlocks[i].TableKey.trimmed().isEmpty()) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < ABlocks.size() && ABlocks[end].Kind == mlbTableRow && HtmlSameText(ABlocks[end].TableKey, ABlocks[i].TableKey)) ++end;
    int cols = 1;
    for (qsizetype r = i; r < end; ++r) {
      cols = ClampGridSpan(std::max(cols, ABlocks[r].TableColumnCount));
      for (const THtmlLayoutCell& c : ABlocks[r].CellItems)
        cols = ClampGridSpan(std::max(cols, ClampGridSpan(c.ColSpan) + std::max(0, c.ColumnIndex)));
    }
    std::vector<TActiveSpanRef> active(static_cast<size_t>(cols));
    for (qsizetype r = i; r < end; ++r) {
      const int rowIndex = int(r - i);
      QList<THtmlLayoutTableGridSlot> gridSlots(cols);
      std::vector<bool> covered(size_t(cols), false);
      std::vector<TActiveSpanRef> next(static_cast<size_t>(cols));
      for (int g = 0; g < cols; ++g) {
        const TActiveSpanRef& a = active[size_t(g)];
        if (a.Active && a.RemainingRows > 0) {
          gridSlots[g].Occupied = true;
          gridSlots[g].OriginRowIndex = a.OriginRowIndex;
          gridSlots[g].OriginColumnIndex = a.OriginColumnIndex;
          gridSlots[g].OriginCellIndex = a.OriginCellIndex;
          covered[size_t(g)] = true;
        }
      }
      THtmlLayoutBlock& row = ABlocks[r];
      for (qsizetype k = 0; k < row.CellItems.size(); ++k) {
        const THtmlLayoutCell& c = row.CellItems[k];
        if (c.IsSpanContinuation) continue;
        const int start = std::clamp(c.ColumnIndex, 0, cols - 1);
        const int span = ClampGridSpan(c.ColSpan);
        for (int g = start; g < start + span && g < cols; ++g) {
          gridSlots[g] = THtmlLayoutTableGridSlot{true, g == start, rowIndex, start, int(k)};
          if (c.RowSpan > 1) next[size_t(g)] = TActiveSpanRef{true, c.RowSpan - 1, rowIndex, start, int(k)};
        }
      }
      row.TableRowIndex = rowIndex;
      row.TableRowCount = int(end - i);
      row.TableColumnCount = ClampGridSpan(std::max(row.TableColumnCount, cols));
      row.TableGridSlots = gridSlots;
      for (int g = 0; g < cols; ++g) {
        TActiveSpanRef& a = active[size_t(g)];
        if (covered[size_t(g)] && --a.RemainingRows < 1) a.Active = false;
        if (next[size_t(g)].Active) a = next[size_t(g)];
      }
    }
    if (ABlocks[i].TableBorderCollapse) {
      // The owners of the slots are taken by address: no list may copy itself meanwhile.
      for (qsizetype r = i; r < end; ++r) ABlocks[r].CellItems.detach();
      CollapseSharedCellBorders(ABlocks, i, end);
      CollapseTableEdgeBorders(ABlocks, i, end);
    }
    i = end;
  }
}

// An inline element with padding or a border opens a box around the runs of its content;
// AAtomic: an inline-block, whose vertical margins count too.
bool PushInlineBoxChrome(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, bool AAtomic = false)
{
  constexpr int kMaxInlineBoxDepth = 16;
  THtmlInlineBoxChrome B;
  auto z = [](float V) { return std::isfinite(V) ? std::clamp(V, 0.0f, 4096.0f) : 0.0f; };
  B.PaddingLeft = z(S.PaddingLeft);
  B.PaddingRight = z(S.PaddingRight);
  B.PaddingTop = z(S.PaddingTop);
  B.PaddingBottom = z(S.PaddingBottom);
  bool border = false;
  for (const THtmlBorderEdge E : {hbeTop, hbeRight, hbeBottom, hbeLeft}) {
    if (!S.BorderEdges.Has(E)) continue;
    B.BorderWidths[E] = z(S.BorderSideWidths[E] > 0 ? S.BorderSideWidths[E] : S.BorderWidth);
    const TAlphaColor c = S.BorderSideColors[E] != 0 ? S.BorderSideColors[E] : S.BorderColor != 0 ? S.BorderColor : S.FontColor;
    B.BorderColors[E] = c;
    border = border || (B.BorderWidths[E] > 0 && (c >> 24) != 0);
  }
  if (AAtomic) {
    B.Atomic = true;
    B.MarginTop = z(S.MarginTop);
    B.MarginBottom = z(S.MarginBottom);
  }
  if (!border && B.PaddingLeft <= 0 && B.PaddingRight <= 0 && B.PaddingTop <= 0 && B.PaddingBottom <= 0 && B.RoomAbove() <= 0 &&
      B.RoomBelow() <= 0)
    return false;
  if (C.InlineBoxes.size() >= kMaxInlineBoxDepth) return false;
  B.BoxId = reinterpret_cast<uintptr_t>(ANode);
  B.BorderRadius = z(S.BorderRadius);
  B.BackgroundColor = S.BackgroundColor;
  C.InlineBoxes.append(B);
  return true;
}

// Closes the innermost box: the first of its runs opens it, the last closes it.
void PopInlineBoxChrome(THtmlLayoutBuildContext& C, qsizetype AFirstRun)
{
  const qsizetype depth = C.InlineBoxes.size() - 1;
  const uint64_t id = C.InlineBoxes.last().BoxId;
  C.InlineBoxes.removeLast();
  auto inBox = [&](qsizetype AIndex) {
    const THtmlInlineBoxes& boxes = C.PendingRuns[AIndex].InlineBoxes;
    return depth < boxes.size() && boxes[depth].BoxId == id;
  };
  // A held list marker may have gone in before the box's first run.
  for (qsizetype I = std::max<qsizetype>(0, AFirstRun); I < C.PendingRuns.size(); ++I)
    if (inBox(I)) {
      C.PendingRuns[I].InlineBoxes[depth].Starts = true;
      break;
    }
  if (const qsizetype last = C.PendingRuns.size() - 1; last >= 0 && inBox(last)) C.PendingRuns[last].InlineBoxes[depth].Ends = true;
}

// The padding that makes an inline box around ALabel as wide and tall as the box's set pixel
// width (or minimum width) and height: the room beside the label goes where the box's
// text-align puts the label, the room below its line under it.
THtmlResolvedStyle WithSetSizeAsPadding(const THtmlResolvedStyle& S, const QString& ALabel)
{
  THtmlResolvedStyle out = S;
  auto z = [](float V) { return std::isfinite(V) ? std::clamp(V, 0.0f, 4096.0f) : 0.0f; };
  const bool borderBox = S.BoxSizingKind == mbxBorderBox;
  const float sides = z(S.PaddingLeft) + z(S.PaddingRight) + BorderSideWidth(S, hbeLeft) + BorderSideWidth(S, hbeRight);
  const float ends = z(S.PaddingTop) + z(S.PaddingBottom) + BorderSideWidth(S, hbeTop) + BorderSideWidth(S, hbeBottom);
  const float width = std::max(z(S.WidthPx), z(S.MinWidthPx)) - (borderBox ? sides : 0.0f);
  const float label = GMeasurer ? GMeasurer->MeasureTextWidth(ALabel, S.FontSize, S.Bold, S.Italic, S.FontFamily, S.LetterSpacing)
                                : float(ALabel.size()) * std::max(1.0f, S.FontSize) * 0.55f;
  if (const float room = width - label; room > 0) {
    if (S.TextAlign == mtaCenter) {
      out.PaddingLeft = z(S.PaddingLeft) + room / 2;
      out.PaddingRight = z(S.PaddingRight) + room / 2;
    } else if (S.TextAlign == mtaRight) {
      out.PaddingLeft = z(S.PaddingLeft) + room;
    } else {
      out.PaddingRight = z(S.PaddingRight) + room;
    }
  }
  const float line = S.LineHeight > 0 ? S.LineHeight : std::max(1.0f, S.FontSize) * 1.15f;
  if (const float below = z(S.HeightPx) - (borderBox ? ends : 0.0f) - line; below > 0) out.PaddingBottom = z(S.PaddingBottom) + below;
  return out;
}

// A box that paints nothing, its padding the horizontal margins of S: they take their exact
// width on the line.
THtmlResolvedStyle InlineMarginsAsPadding(const THtmlResolvedStyle& S)
{
  THtmlResolvedStyle out = DefaultResolvedStyle();
  out.PaddingLeft = std::max(0.0f, S.MarginLeft);
  out.PaddingRight = std::max(0.0f, S.MarginRight);
  return out;
}

// An inline-block link among other inline content of a cell's runs: its text in its own style
// on the shared line, its vertical margins, padding and border (a set pixel size added to its
// padding) an atomic inline box that makes its line as tall as the box. The white space at the
// box's inner edges is no part of its line.
void WalkInlineBlockLinkAsRuns(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, const QString& ALabel)
{
  THtmlResolvedStyle inner = S;
  inner.Display = mdInline;
  inner.IsInlineBlock = false;
  const bool spaced = PushInlineBoxChrome(C, ANode, InlineMarginsAsPadding(S));
  if (!spaced && S.MarginLeft > 0) AppendIndentRun(C, S.MarginLeft, S);
  const bool chrome = PushInlineBoxChrome(C, ANode, WithSetSizeAsPadding(S, ALabel), true);
  const qsizetype firstRun = C.PendingRuns.size();
  VisitChildren(C, ANode, inner, 0);
  if (!S.PreserveWhitespace) {
    auto trim = [&C](qsizetype AIndex, bool AFront) {
      if (AIndex < 0 || AIndex >= C.PendingRuns.size()) return;
      THtmlLayoutRun& r = C.PendingRuns[AIndex];
      if (r.Kind != mlrText || r.IsStructuralBreak || r.IsTabStop || r.IsEditorPlaceholder) return;
      qsizetype n = 0;
      if (AFront) while (n < r.Text.size() && r.Text[n] == u' ') ++n;
      else while (n < r.Text.size() && r.Text[r.Text.size() - 1 - n] == u' ') ++n;
      if (n == 0 || n == r.Text.size()) return;
      r.Text = AFront ? r.Text.mid(n) : r.Text.chopped(n);
      if (r.SourceNodeId != 0) {
        if (AFront) r.SourceTextOffset += int32_t(n);
        r.SourceTextLength = std::max<int32_t>(0, r.SourceTextLength - int32_t(n));
      }
    };
    trim(firstRun, true);
    trim(C.PendingRuns.size() - 1, false);
  }
  if (chrome) PopInlineBoxChrome(C, firstRun);
  if (spaced) PopInlineBoxChrome(C, firstRun);
  else if (S.MarginRight > 0) AppendIndentRun(C, S.MarginRight, S);
}

// Text and plain inline elements only, within a small budget: no block, picture, control or
// line break below ANode.
bool HoldsOnlyInlineText(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, int ADepth, int& ABudget)
{
  if (ADepth > 6) return false;
  for (const auto& c : ANode->Children) {
    if (--ABudget < 0) return false;
    if (c->Kind == hnText || c->Kind == hnComment) continue;
    if (c->Kind != hnElement) return false;
    if (IsTag(c.get(), {u"img", u"br", u"svg", u"video", u"iframe", u"object", u"picture", u"canvas"}) || FormControlKindOf(c.get()) != hfckNone)
      return false;
    std::optional<THtmlResolvedStyle> own;
    const THtmlResolvedStyle& cs = ReadStyleOf(C, c.get(), S, own);
    if (cs.Display == mdHidden) continue;
    if (cs.Display != mdInline || cs.IsInlineBlock || cs.FloatKind != mfNone || cs.PositionKind == mpAbsolute) return false;
    if (!HoldsOnlyInlineText(C, c.get(), cs, ADepth + 1, ABudget)) return false;
  }
  return true;
}

// An empty inline-block of a set size beside text on its parent's line: one atomic box on that
// line, as Chromium places it, not a block of its own that breaks the line in three.
bool TryWalkInlineBlockOnTextLine(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S,
                                  const THtmlResolvedStyle& P)
{
  if (!S.IsInlineBlock || S.Display != mdBlock || S.FloatKind != mfNone || S.PositionKind == mpAbsolute || S.IsFlexContainer ||
      S.IsGridContainer || S.WidthPercent > 0 || S.PreserveWhitespace || IsTag(ANode, {u"a", u"td", u"th", u"table", u"tr", u"li"}))
    return false;
  int budget = 64;
  if (!HoldsOnlyInlineText(C, ANode, S, 0, budget) || !HasInlineLevelSibling(C, ANode, P)) return false;
  // A box of words is left to the block road: its text's baseline is not yet the line's.
  if (!InlineTextIsBlank(C, ANode, S)) return false;
  const bool borderBox = S.BoxSizingKind == mbxBorderBox;
  const float sides = S.PaddingLeft + S.PaddingRight + BorderSideWidth(S, hbeLeft) + BorderSideWidth(S, hbeRight);
  const float width = std::max(S.WidthPx, S.MinWidthPx) - (borderBox ? sides : 0.0f);
  // An empty box: its baseline is its bottom margin edge, so its whole height stands above the
  // line's baseline on a hair space of no height.
  if (!(S.WidthPx > 0) || !(S.HeightPx > 0)) return false;
  THtmlResolvedStyle box = S;
  const float ends = S.PaddingTop + S.PaddingBottom + BorderSideWidth(S, hbeTop) + BorderSideWidth(S, hbeBottom);
  box.PaddingRight = S.PaddingRight + std::max(0.0f, width);
  box.PaddingTop = S.PaddingTop + std::max(0.0f, S.HeightPx - (borderBox ? ends : 0.0f)) + S.PaddingBottom;
  box.PaddingBottom = 0;
  box.MarginBottom = 0;
  const bool spaced = PushInlineBoxChrome(C, ANode, InlineMarginsAsPadding(S));
  if (!spaced && S.MarginLeft > 0) AppendIndentRun(C, S.MarginLeft, S);
  const bool chrome = PushInlineBoxChrome(C, ANode, box, true);
  const qsizetype firstRun = C.PendingRuns.size();
  THtmlResolvedStyle strut = S;
  strut.Display = mdInline;
  strut.IsInlineBlock = false;
  strut.FontSize = 0.01f;
  strut.LineHeight = 0.01f;
  // Raised by its bottom border and margin, the box's bottom margin edge meets the baseline.
  strut.BaselineShift = BorderSideWidth(S, hbeBottom) + std::max(0.0f, S.MarginBottom);
  tGeneratedText = true;
  AppendTextRun(C, QString(QChar(0x200A)), strut, nullptr);
  tGeneratedText = false;
  if (chrome) PopInlineBoxChrome(C, firstRun);
  if (spaced) PopInlineBoxChrome(C, firstRun);
  else if (S.MarginRight > 0) AppendIndentRun(C, S.MarginRight, S);
  return true;
}

// Whether the paragraph being gathered is a list item's line holding its marker alone.
bool HoldsMarkerOnly(const THtmlLayoutBuildContext& C)
{
  return C.PendingKind == mlbListItem && C.PendingRuns.size() == 1 && !C.PendingBlock.ListMarkerText.isEmpty() &&
         C.PendingRuns.first().Text == C.PendingBlock.ListMarkerText;
}

// The paragraph being gathered, set aside while a float met in it is walked into blocks of its
// own; the margins carried above it are taken along.
struct TSetAsideParagraph {
  THtmlLayoutBlock Block;
  QList<THtmlLayoutRun> Runs;
  THtmlLayoutBlockKind Kind;
  int32_t Level;
  bool StyleApplied;
  qsizetype FrameDepth;
  float Carried;
};

TSetAsideParagraph SetParagraphAside(THtmlLayoutBuildContext& C)
{
  TSetAsideParagraph aside{std::move(C.PendingBlock), std::move(C.PendingRuns), C.PendingKind,
                           C.PendingLevel, C.PendingStyleApplied, C.PendingFrameDepth,
                           std::exchange(C.CarriedMarginTop, 0.0f)};
  C.PendingRuns.clear();
  ResetPendingParagraph(C);
  return aside;
}

// Gathers on into the paragraph set aside.
void ResumeParagraph(THtmlLayoutBuildContext& C, TSetAsideParagraph&& AAside)
{
  C.PendingBlock = std::move(AAside.Block);
  C.PendingRuns = std::move(AAside.Runs);
  C.PendingKind = AAside.Kind;
  C.PendingLevel = AAside.Level;
  C.PendingStyleApplied = AAside.StyleApplied;
}

void WalkElement(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& P, int AHint)
{
  THtmlResolvedStyle S = StyleOf(C, ANode, P);
  if (S.Display == mdHidden) return;
  const QString styleAttr = ANode->Attr(u"style");
  // No style attribute declares no colour (most elements have none).
  if (S.BackgroundColor == 0 && !styleAttr.isEmpty()) {
    QString v;
    TAlphaColor color = 0;
    if ((StyleDeclarationValue(styleAttr, QStringLiteral("background-color"), v) && TryParseStyleColor(v, color)) ||
        (StyleDeclarationValue(styleAttr, QStringLiteral("background"), v) && TryParseStyleColor(v, color)))
      S.BackgroundColor = color;
  }
  if (IsEmptyLink(ANode)) return;
  // A float opening a list item stands beside the item's first line, which keeps the marker:
  // its block goes in before the item's, which goes on gathering the text after it.
  if ((S.FloatKind == mfLeft || S.FloatKind == mfRight) && S.PositionKind != mpAbsolute && HoldsMarkerOnly(C)) {
    const qsizetype first = C.Blocks.size();
    // The margins above go to the item's line; the float stands below them, as its own margin
    // does not meet them.
    TSetAsideParagraph aside = SetParagraphAside(C);
    const float carried = aside.Carried;
    WalkElement(C, ANode, P, AHint);
    FlushPendingParagraph(C);
    if (first < C.Blocks.size()) C.Blocks[first].LeadingFlowMargin = std::max(C.Blocks[first].LeadingFlowMargin, carried);
    ResumeParagraph(C, std::move(aside));
    C.CarriedMarginTop = carried;
    return;
  }
  // A float met inside a text block does not end it: its block goes in before the paragraph's,
  // which goes on gathering the text after it, one paragraph flowing around the float. The
  // float stands inside the paragraph's box. After text, only a float without text of its own
  // is lifted, so that the blocks keep the document's reading order.
  const auto textBefore = [&C]() {
    for (const THtmlLayoutRun& r : C.PendingRuns)
      if (r.Kind != mlrText || !IsBlank(r.Text)) return true;
    return false;
  };
  if ((S.FloatKind == mfLeft || S.FloatKind == mfRight) && S.PositionKind != mpAbsolute && C.PendingStyleApplied &&
      C.PendingKind <= mlbListItem && !HoldsMarkerOnly(C) && C.PendingBlock.Cells.isEmpty() && C.PendingBlock.CellItems.isEmpty() &&
      (!C.PendingRuns.isEmpty() || C.PendingBlock.SourceNodeId != 0) &&
      (!textBefore() || InlineTextIsBlank(C, ANode, P))) {
    const qsizetype first = C.Blocks.size();
    const bool framed = qsizetype(C.InsetFrames.size()) > C.PendingFrameDepth;
    // The margins above go to the paragraph; the float stands below them, at its top.
    TSetAsideParagraph aside = SetParagraphAside(C);
    THtmlLayoutBlock& block = aside.Block;
    const QList<THtmlLayoutRun>& runs = aside.Runs;
    const int32_t level = aside.Level;
    const float carried = aside.Carried;
    C.PendingLevel = level;
    WalkElement(C, ANode, P, AHint);
    FlushPendingParagraph(C);
    bool before = false;
    for (const THtmlLayoutRun& r : runs) before = before || r.Kind != mlrText || !IsBlank(r.Text);
    for (qsizetype i = first; i < C.Blocks.size(); ++i) {
      THtmlLayoutBlock& f = C.Blocks[i];
      if (f.FloatKind != mfLeft && f.FloatKind != mfRight) continue;
      f.Level = level;
      f.FloatLineAnchor = before ? int32_t(runs.size()) : 0;
      // Its containing block's content edge: the paragraph's margin, border and padding, unless
      // the element's sides reach its blocks through a frame entered since (a list item, a box
      // of blocks only), the float's already.
      const float border = std::max(0.0f, block.BorderWidth);
      const float side = f.FloatKind == mfLeft ? block.MarginLeft + std::max(0.0f, block.PaddingLeft)
                                               : block.MarginRight + std::max(0.0f, block.PaddingRight);
      const float inset = framed ? 0.0f : side + border;
      (f.FloatKind == mfLeft ? f.MarginLeft : f.MarginRight) += inset;
      (f.FloatKind == mfLeft ? f.FoldedInsetLeft : f.FoldedInsetRight) += inset;
      // The first float stands at the paragraph's top: below the margins above it and past the
      // floats the paragraph clears (not past its own).
      if (i == first) {
        f.LeadingFlowMargin = std::max({f.LeadingFlowMargin, carried, std::max(0.0f, block.MarginTop)});
        if (f.ClearKind == mcNone) f.ClearKind = block.ClearKind;
      }
    }
    const bool lifted = first < C.Blocks.size();
    if (lifted) {
      block.MarginTop = 0;
      block.ClearKind = mcNone;
    }
    const qsizetype depth = aside.FrameDepth;
    ResumeParagraph(C, std::move(aside));
    C.PendingFrameDepth = depth;
    C.PendingRunsSealed = C.PendingRuns.size();
    C.CarriedMarginTop = lifted ? 0.0f : carried;
    return;
  }
  // Read by block-making paths only; the style fields it reads do not change below.
  const THtmlLayoutSection section(ANode, S);
  const THtmlViewerFormControlKind formKind = FormControlKindOf(ANode);
  const QString tag = Tag(ANode);
  if (TagEquals(tag, u"body")) {
    C.BodyStyle = S;
    C.HasBodyStyle = true;
    C.BodyIsBoxContent = ANode->Attr(u"data-htmlviewer-box-content") == u"1";
    S.MarginTop = S.MarginBottom = S.MarginLeft = S.MarginRight = 0;
    S.MarginLeftAuto = S.MarginRightAuto = false;
    S.PaddingLeft = S.PaddingTop = S.PaddingRight = S.PaddingBottom = 0;
  }
  if (TagEquals(tag, u"table") && AHint == 2) {
    S.MarginLeftAuto = S.MarginRightAuto = true;
    S.FloatKind = mfNone;
  } else if (TagEquals(tag, u"table") && AHint == 3) {
    S.MarginLeftAuto = true;
    S.MarginRightAuto = false;
  }
  // An inline block alone on its parent's line sits where the parent's text-align puts that
  // line; laid out as a block it kept to the left edge.
  if (S.IsInlineBlock && S.Display == mdBlock && S.FloatKind == mfNone && S.PositionKind != mpAbsolute &&
      !S.MarginLeftAuto && !S.MarginRightAuto && !TagEquals(tag, u"td") && !TagEquals(tag, u"th") &&
      (P.TextAlign == mtaCenter || P.TextAlign == mtaRight) && !HasSiblingInlineContent(C, ANode, P)) {
    S.MarginLeftAuto = true;
    S.MarginRightAuto = P.TextAlign == mtaCenter;
  }
  // A grid item whose content breaks into blocks: folded away, its blocks would each take a
  // cell of their own.
  if (C.GridItemsOf && ANode->Parent == C.GridItemsOf && IsGridItemBox(C, ANode, S)) {
    AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, section.Kind(), ANode, 0, 0);
    const qsizetype item = C.Blocks.size() - 1;
    const THtmlNode* outerGrid = std::exchange(C.GridItemsOf, nullptr);
    VisitChildren(C, ANode, S, 0);
    FlushPendingParagraph(C);
    C.GridItemsOf = outerGrid;
    // The item holds the bottom margin its last list carries out ("dl{margin-bottom:15px}"):
    // margins never leave a grid item.
    if (C.Blocks.size() > item + 1 && C.CarriedMarginTop > 0) {
      THtmlLayoutBlock& last = C.Blocks.last();
      last.MarginBottom = std::max(last.MarginBottom, C.CarriedMarginTop);
      C.CarriedMarginTop = 0;
    }
    return;
  }
  if (TryHook(lhpInheritScope, C, ANode, S, P, AHint, section)) return;
  if (formKind != hfckNone) {
    if (S.Display == mdBlock) AppendFormControlBlock(C, ANode, S);
    else AppendFormControlRun(C, ANode, S, P);
    return;
  }
  if (TryHook(lhpPromotedSingleCellTable, C, ANode, S, P, AHint, section)) return;
  if (S.Display == mdRule) {
    AppendStandaloneBlock(C, mlbRule, QString(), QString(), S, section.Kind(), ANode, 0, 0);
    return;
  }
  if (S.Display == mdImage || TagEquals(tag, u"img")) {
    WalkImage(C, ANode, S, P, section);
    return;
  }
  if (TagEquals(tag, u"svg") && TryWalkInlineSvg(C, ANode, S, P, section.Kind())) return;
  // A painted inline link among other inline content of a cell's runs stays an inline box of
  // those runs: a button block of its own would leave the runs, and the link with it.
  if (S.Display == mdButton && TagEquals(tag, u"a") && !S.IsInlineBlock && C.CollectingCellRuns && !ANode->Attr(u"href").isEmpty() &&
      HasInlineLevelSibling(C, ANode, P))
    S.Display = mdInline;
  if (S.Display == mdButton) {
    if (TryHook(lhpButtonExtraction, C, ANode, S, P, AHint, section)) return;
    THtmlLayoutButton button;
    if (ButtonHook() && ButtonHook()(C, ANode, P, button)) {
      if (button.ShrinksToContent) button.Style.IsInlineBlock = true;
      AppendStandaloneBlock(C, mlbButton, button.Label, button.Href, button.Style, mlsCta, ANode, 0, 0);
      return;
    }
    AppendStandaloneBlock(C, mlbButton, ButtonLabelText(ANode, S, C.Stylesheet), ANode->Attr(u"href"), S, section.Kind(), ANode, 0, 0);
    return;
  }
  if (TagEquals(tag, u"a") && S.IsInlineBlock && !ANode->Attr(u"href").isEmpty() && CountDescendantTags(ANode, u"img", 1) == 0) {
    const QString text = ButtonLabelText(ANode, S, C.Stylesheet);
    // A block of its own would leave the cell's runs, and the link with it.
    if (!text.isEmpty() && C.CollectingCellRuns && IsRunsInlineBlockLink(ANode, S) && HasInlineLevelSibling(C, ANode, P)) {
      WalkInlineBlockLinkAsRuns(C, ANode, S, text);
      return;
    }
    if (!text.isEmpty() && HasSurface(S)) {
      // The box sits on its parent's line, where the parent's text-align puts it.
      THtmlResolvedStyle placed = S;
      if (!placed.MarginLeftAuto && !placed.MarginRightAuto && !HasSiblingInlineContent(C, ANode, P)) {
        if (P.TextAlign == mtaCenter) placed.MarginLeftAuto = placed.MarginRightAuto = true;
        else if (P.TextAlign == mtaRight) placed.MarginLeftAuto = true;
      }
      AppendStandaloneBlock(C, mlbButton, text, ANode->Attr(u"href"), placed, mlsCta, ANode, 0, 0);
      return;
    }
  }
  if (TryWalkInlineBlockOnTextLine(C, ANode, S, P)) return;
  for (const THtmlLayoutHookPoint point : {lhpBlockQuoteContainer, lhpBlockLinkContainer, lhpHeroSection, lhpHeroCell, lhpBuilderCell,
                                           lhpDecoratedCell})
    if (TryHook(point, C, ANode, S, P, AHint, section)) return;
  if (S.IsFlexContainer) {
    if (TryAppendFlexBars(C, ANode, S, section.Kind())) return;
    // A box of its own whose blocks the kernel arranges.
    const auto shell = [&] {
      AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, section.Kind(), ANode, 0, 0);
      VisitChildren(C, ANode, S, 0);
    };
    if (IsSimpleFlexShell(C, ANode, S)) return shell();
    if (TryHook(lhpFlexFallback, C, ANode, S, P, AHint, section)) return;
    const auto noTable = [&] { return CountDescendantTags(ANode, u"table", 1) == 0; };  // a walk: asked last
    // A wrapping row the table declined (its items need more than one line) is the kernel's to
    // arrange, gaps and all, as a plain shell is.
    if (S.FlexDirection == mfdRow && S.FlexWrap != mfwNoWrap && !HasSurface(S) && HasOnlyBlockChildren(C, ANode, S) && noTable())
      return shell();
    // A single child takes the box's place, unless the box has sides or paints, or a height of
    // its own: the box then stays, its child placed in it.
    const bool single = CountNonScriptElementChildren(ANode) == 1 && !HasSurface(S) && !HasVisualBox(S);
    if (single && (S.HeightPx > 0 || S.MinHeightPx > 0) && noTable()) return shell();
    if (single) {
      int hint = AHint;
      if (S.FlexDirection == mfdRow) {
        if (S.FlexJustify == mfjCenter || S.FlexJustify == mfjSpaceAround || S.FlexJustify == mfjSpaceEvenly) hint = 2;
        else if (S.FlexJustify == mfjEnd) hint = 3;
      }
      VisitChildren(C, ANode, S, hint);
      return;
    }
  }
  // A grid of blocks is a box whose blocks the kernel places in their cells.
  if (S.IsGridContainer && CountDescendantTags(ANode, u"table", 1) == 0 && HasOnlyBlockChildren(C, ANode, S)) {
    AppendStandaloneBlock(C, mlbContainer, QString(), QString(), S, section.Kind(), ANode, 0, 0);
    const THtmlNode* outerGrid = std::exchange(C.GridItemsOf, ANode);
    VisitChildren(C, ANode, S, 0);
    C.GridItemsOf = outerGrid;
    FlushPendingParagraph(C);
    C.MarginBarrier = C.Blocks.size();
    return;
  }
  for (const THtmlLayoutHookPoint point : {lhpDecoratedBlockLink, lhpInlineBlockRow, lhpUnwrappableCellTable, lhpSingleColumnWrapper,
                                           lhpSectionContainer, lhpCenteringTable})
    if (TryHook(point, C, ANode, S, P, AHint, section)) return;
  switch (S.Display) {
    case mdBlock:
      WalkTextBlock(C, ANode, S, P, AHint, section);
      return;
    case mdListItem:
      WalkListItem(C, ANode, S, P, section);
      return;
    case mdTable:
      if (!TagEquals(tag, u"table") && TryHook(lhpCssTableFallback, C, ANode, S, P, AHint, section)) return;
      VisitChildren(C, ANode, S, TagEquals(tag, u"table") ? AHint : 0);
      return;
    case mdTableRow:
      WalkTableRow(C, ANode, S, P, AHint, section);
      return;
    case mdTableCell:
      if (IsTag(ANode, {u"td", u"th"}) && !C.PendingRuns.isEmpty()) AppendTextRun(C, QStringLiteral(" | "), S, nullptr);
      VisitChildren(C, ANode, S, 0);
      return;
    default:
      break;
  }
  if (TagEquals(tag, u"br")) {
    AppendLineBreakRun(C, ANode, S);
    return;
  }
  // Its horizontal margins are the padding of a box that paints nothing, so they take their
  // exact width; room made of spaces would come out in steps of the font's spaces.
  const bool margins = S.Display == mdInline && (S.MarginLeft > 0 || S.MarginRight > 0) &&
                       PushInlineBoxChrome(C, ANode, InlineMarginsAsPadding(S));
  if (!margins && S.Display == mdInline && S.MarginLeft > 0) AppendIndentRun(C, S.MarginLeft, S);
  const bool chrome = S.Display == mdInline && PushInlineBoxChrome(C, ANode, S);
  const qsizetype firstRun = C.PendingRuns.size();
  VisitChildren(C, ANode, S, AHint);
  if (chrome) PopInlineBoxChrome(C, firstRun);
  if (margins) {
    const bool empty = C.PendingRuns.size() == firstRun;
    PopInlineBoxChrome(C, firstRun);
    // No run to carry the box: the room stays as spacing.
    if (empty) AppendIndentRun(C, std::max(0.0f, S.MarginLeft) + std::max(0.0f, S.MarginRight), S);
  } else if (S.Display == mdInline && S.MarginRight > 0) {
    AppendIndentRun(C, S.MarginRight, S);
  }
}

void ApplyBodyInsets(THtmlLayoutBuildContext& C)
{
  if (!C.HasBodyStyle || C.Blocks.isEmpty()) return;
  const THtmlResolvedStyle& B = C.BodyStyle;
  auto z = [](float v) { return std::max(0.0f, v); };
  const float W = C.ViewportWidth;
  const float border = z(B.BorderWidth);
  float width = std::max(0.0f, W - z(B.MarginLeft) - z(B.MarginRight));
  if (B.WidthPercent > 0) width = W * B.WidthPercent / 100;
  else if (B.WidthPx > 0) width = B.WidthPx;
  if (B.MaxWidthPercent > 0) width = std::min(width, W * B.MaxWidthPercent / 100);
  if (B.MaxWidthPx > 0) width = std::min(width, B.MaxWidthPx);
  if (B.MinWidthPercent > 0) width = std::max(width, W * B.MinWidthPercent / 100);
  if (B.MinWidthPx > 0) width = std::max(width, B.MinWidthPx);
  float outer = width;
  if (B.BoxSizingKind != mbxBorderBox) outer += z(B.PaddingLeft) + z(B.PaddingRight) + 2 * border;
  float extraLeft = 0, extraRight = 0;
  if (B.MarginLeftAuto && B.MarginRightAuto) extraLeft = extraRight = std::max(0.0f, (W - outer) * 0.5f);
  else if (B.MarginLeftAuto) extraLeft = std::max(0.0f, W - outer - z(B.MarginRight));
  else if (B.MarginRightAuto) extraRight = std::max(0.0f, W - outer - z(B.MarginLeft));
  const float insetLeft = z(B.MarginLeft) + extraLeft + z(B.PaddingLeft) + border;
  const float insetRight = z(B.MarginRight) + extraRight + z(B.PaddingRight) + border;
  // A block nested in an earlier block's element has the insets already: some earlier source
  // path is its parent path or a prefix of it ending before a "/". Prefixes are looked up by a
  // running hash, so a block costs the length of its path, not its square.
  auto key = [](uint64_t AHash, qsizetype ALength) { return AHash ^ (uint64_t(ALength) * 0x9E3779B97F4A7C15ull); };
  auto step = [](uint64_t AHash, QChar AChar) { return AHash * 1099511628211ull + AChar.unicode() + 1; };
  std::unordered_multimap<uint64_t, qsizetype> earlier;
  // Most prefixes are no earlier path: a bit per key hash answers those without the map.
  std::vector<uint64_t> seen(size_t(1) << 14, 0);
  auto bit = [](uint64_t AKey) { return size_t((AKey * 0xD6E8FEB86659FD93ull) >> 44); };
  // Siblings share one parent path: after the first of them only the block just before needs
  // a look.
  const QChar* lastParentData = nullptr;
  qsizetype lastParentSize = -1;
  bool lastNested = false, lastInBox = false, lastHashed = false;
  uint64_t lastHash = 0;
  auto boundaryPrefix = [](QStringView APath, QStringView APrefix) {
    return !APrefix.isEmpty() && APrefix.size() <= APath.size() && APath.startsWith(APrefix) &&
           (APrefix.size() == APath.size() || APath[APrefix.size()] == u'/');
  };
  for (qsizetype i = 0; i < C.Blocks.size(); ++i) {
    THtmlLayoutBlock& b = C.Blocks[i];
    const QString& parent = b.ParentNodePath;
    bool nested = false, inBox = false, hashed = false;
    uint64_t h = 1469598103934665603ull;
    if (i > 0 && !parent.isEmpty() && parent.constData() == lastParentData && parent.size() == lastParentSize) {
      const bool inBefore = boundaryPrefix(parent, C.Blocks[i - 1].SourceNodePath);
      nested = lastNested || inBefore;
      inBox = lastInBox || (inBefore && C.Blocks[i - 1].Kind == mlbContainer);
      hashed = lastHashed;
      h = lastHash;
    } else {
      qsizetype k = 0;
      for (; k < parent.size() && !nested; ++k) {
        h = step(h, parent[k]);
        if (k + 1 < parent.size() && parent[k + 1] != u'/') continue;
        const uint64_t probe = key(h, k + 1);
        if (!(seen[bit(probe) >> 6] >> (bit(probe) & 63) & 1)) continue;
        const auto [from, to] = earlier.equal_range(probe);
        for (auto it = from; it != to && !nested; ++it) {
          nested = QStringView(parent).left(k + 1) == QStringView(C.Blocks[it->second].SourceNodePath);
          inBox = nested && C.Blocks[it->second].Kind == mlbContainer;
        }
      }
      hashed = k == parent.size();
    }
    lastParentData = parent.constData();
    lastParentSize = parent.size();
    lastNested = nested;
    lastInBox = inBox;
    lastHashed = hashed;
    lastHash = h;
    // A floated text block inside a text block's element (a list item's, a paragraph's) is
    // placed by its own sides, not inside that block: it takes the body's too. Inside a box it
    // stands within the box's edges.
    const bool ownSides = !inBox && b.Kind <= mlbListItem && (b.FloatKind == mfLeft || b.FloatKind == mfRight) &&
                          b.PositionKind != mpAbsolute;
    if (!nested || ownSides) {
      b.MarginLeft += insetLeft;
      b.MarginRight += insetRight;
      b.FoldedInsetLeft += insetLeft;
      b.FoldedInsetRight += insetRight;
    }
    const QString& source = b.SourceNodePath;
    if (!source.isEmpty()) {
      // A block's own path mostly continues its parent's, whose hash is at hand.
      qsizetype from = 0;
      uint64_t sh = 1469598103934665603ull;
      if (hashed && !parent.isEmpty() && source.size() > parent.size() && source[parent.size()] == u'/' && source.startsWith(parent)) {
        from = parent.size();
        sh = h;
      }
      for (qsizetype k = from; k < source.size(); ++k) sh = step(sh, source[k]);
      const uint64_t k = key(sh, source.size());
      earlier.emplace(k, i);
      seen[bit(k) >> 6] |= uint64_t(1) << (bit(k) & 63);
    }
  }
  // Without padding or a border above, the body's margin collapses with its first block in the
  // flow's: a float or an absolute box before that one takes none of it.
  const bool bodyChromeTop = z(B.PaddingTop) > 0 || border > 0;
  qsizetype firstAt = 0;
  const auto outOfFlow = [&](qsizetype AIndex) { return C.Blocks[AIndex].FloatKind != mfNone || C.Blocks[AIndex].PositionKind == mpAbsolute; };
  while (!bodyChromeTop && firstAt + 1 < C.Blocks.size() && outOfFlow(firstAt)) ++firstAt;
  if (outOfFlow(firstAt)) firstAt = 0;
  THtmlLayoutBlock& first = C.Blocks[firstAt];
  if (bodyChromeTop) first.MarginTop += z(B.MarginTop) + z(B.PaddingTop);
  // Quirks: a paragraph's default margin goes at the top of the body or cell, not at the top of
  // a box's content, whose margins the box holds or passes on.
  else if (!C.HasDoctype && !C.BodyIsBoxContent && first.Kind == mlbParagraph && first.FontSize > 0 &&
           std::fabs(first.MarginTop - first.FontSize) < 0.1f)
    first.MarginTop = z(B.MarginTop);
  else {
    first.AtQuirkyTop = !C.HasDoctype && !C.BodyIsBoxContent && first.Kind == mlbContainer && z(first.MarginTop) < 0.01f;
    first.MarginTop = std::max(z(first.MarginTop), z(B.MarginTop));
  }
  // The body's bottom side follows its last block in the flow: past positioned blocks, and
  // after the container blocks that hold that block.
  qsizetype last = C.Blocks.size() - 1;
  while (last > 0 && C.Blocks[last].PositionKind == mpAbsolute) --last;
  if (C.Blocks[last].PositionKind == mpAbsolute) last = C.Blocks.size() - 1;
  // Adjoining margins keep the largest (a negative one is added to it).
  auto collapse = [](float A, float B) { return A >= 0 && B >= 0 ? std::max(A, B) : A <= 0 && B <= 0 ? std::min(A, B) : A + B; };
  // A list closed after the last block leaves its bottom margin to it; past a box's bottom
  // padding or border folded into the block it stays a margin of its own.
  THtmlLayoutBlock& end = C.Blocks[last];
  float tail = std::exchange(C.CarriedMarginTop, 0.0f);
  // A float ending the body takes none of the margins below it, only the body's padding: the page
  // holds the float's own margin box, and those margins belong to the flow beside it.
  const auto floated = [&](qsizetype AIndex) { return C.Blocks[AIndex].FloatKind == mfLeft || C.Blocks[AIndex].FloatKind == mfRight; };
  if (!end.MarginBottomHoldsChrome && !floated(last)) end.MarginBottom = collapse(end.MarginBottom, std::exchange(tail, 0.0f));
  for (qsizetype j = last - 1; j >= 0; --j) {
    const THtmlLayoutBlock& box = C.Blocks[j];
    const THtmlLayoutBlock& in = C.Blocks[last];
    if (box.Kind != mlbContainer || box.SourceNodePath.isEmpty()) continue;
    const QString& inner = in.SourceNodePath.isEmpty() ? in.ParentNodePath : in.SourceNodePath;
    if (inner == box.SourceNodePath || boundaryPrefix(inner, box.SourceNodePath)) last = j;
  }
  // The body's padding or border keeps the margins apart; else the body's bottom margin and the
  // last block's collapse, as its top margin and the first block's do.
  float& bottom = C.Blocks[last].MarginBottom;
  const float own = z(collapse(bottom, tail));
  if (floated(last)) bottom += z(B.PaddingBottom);
  else if (z(B.PaddingBottom) > 0 || border > 0) bottom += tail + z(B.MarginBottom) + z(B.PaddingBottom);
  else if (C.Blocks[last].MarginBottomHoldsChrome) bottom += collapse(tail, z(B.MarginBottom));
  else bottom = collapse(collapse(bottom, tail), z(B.MarginBottom));
  if (!floated(last)) C.Blocks[last].FoldedMarginBottom = std::max(0.0f, z(bottom) - own);
}

// Past the stack floor: the subtree's text goes into the block being built, in its inline
// styles, with a line break at each block edge; nothing below gets a block of its own.
void WalkFlat(THtmlLayoutBuildContext& C, const THtmlNode* ARoot, const THtmlResolvedStyle& P)
{
  struct TFrame {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
    size_t Next;
    bool Block;
  };
  bool breakDue = false;
  auto breakIfDue = [&](const THtmlResolvedStyle& S) {
    if (breakDue && !C.PendingRuns.isEmpty() && !C.PendingRuns.last().IsStructuralBreak) AppendLineBreakRun(C, nullptr, S);
    breakDue = false;
  };
  std::vector<TFrame> stack;
  auto enter = [&](const THtmlNode* N, const THtmlResolvedStyle& AParent) {
    if (N->Kind == hnText) {
      breakIfDue(AParent);
      AppendTextRun(C, N->Text, AParent, N);
      return;
    }
    if (N->Kind != hnElement) {
      if (!N->Children.empty()) stack.push_back({N, AParent, 0, false});
      return;
    }
    THtmlResolvedStyle S = StyleOf(C, N, AParent);
    if (S.Display == mdHidden || IsTag(N, {u"style", u"script"})) return;
    if (IsTag(N, {u"br"})) {
      breakDue = false;
      AppendLineBreakRun(C, N, S);
      return;
    }
    const bool block = IsBlockLevelDisplay(S.Display);
    if (block) breakDue = true;
    if (IsTag(N, {u"img"})) {
      if (!IsBlank(N->Attr(u"alt"))) {
        breakIfDue(S);
        AppendTextRun(C, N->Attr(u"alt"), S, N);
      }
      return;
    }
    if (!N->Children.empty()) stack.push_back({N, std::move(S), 0, block});
  };
  enter(ARoot, P);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      if (top.Block) breakDue = true;
      stack.pop_back();
      continue;
    }
    const THtmlNode* child = top.Node->Children[top.Next++].get();
    enter(child, top.Style);
  }
}

// At most ABudget characters of text, from at most AVisits nodes (a subtree of empty elements
// would otherwise be walked whole for every element above it).
// Each element's text is its children's, joined by spaces and trimmed. Written straight into one
// string: a part's separators (one more than the empty parts before it) are written when the
// part's first character is, and leading and trailing empty parts write none.
QString SectionProbeText(const THtmlNode* ANode, int ADepth, int& ABudget, int& AVisits)
{
  struct TFrame {
    const THtmlNode* Node;
    int Depth;
    size_t Next = 0;
    bool HasText = false;      // a non-empty part was written
    bool PartStarted = false;  // the part now open has written text
    int Gap = 0;               // empty parts since the last non-empty one
  };
  std::vector<TFrame> stack;
  QString out;
  const auto endPart = [](TFrame& F) {
    if (F.PartStarted) F.PartStarted = false;
    else if (F.HasText) ++F.Gap;
  };
  // Opens the part in every frame that has none open yet, outermost first.
  const auto beginText = [&] {
    size_t k = stack.size();
    while (k > 0 && !stack[k - 1].PartStarted) --k;
    for (; k < stack.size(); ++k) {
      TFrame& f = stack[k];
      if (f.HasText)
        for (int g = 0; g <= f.Gap; ++g) out += u' ';
      f.HasText = f.PartStarted = true;
      f.Gap = 0;
    }
  };
  const auto skipped = [](const THtmlNode* N, int ALevel) {
    return IsTag(N, {u"style", u"script", u"meta", u"link", u"head"}) || (ALevel > 0 && IsTag(N, {u"table"}));
  };
  const auto trimmedText = [&](const THtmlNode* N) {
    QStringView t = QStringView(N->Text).trimmed();
    if (t.size() > ABudget) t.truncate(ABudget);
    ABudget -= int(t.size());
    return t;
  };
  // A child's text goes at once into the open part of the frame above it; an element or other
  // node becomes a frame whose children answer for it.
  const auto visit = [&](const THtmlNode* N, int ALevel) {
    if (!N || ABudget <= 0 || AVisits <= 0) return endPart(stack.back());
    --AVisits;
    if (N->Kind == hnText) {
      const QStringView t = trimmedText(N);
      if (!t.isEmpty()) {
        beginText();
        out += t;
      }
      return endPart(stack.back());
    }
    if (N->Kind == hnElement) {
      if (skipped(N, ALevel)) return endPart(stack.back());
      ++ALevel;
    }
    stack.push_back({N, ALevel});
  };
  if (!ANode || ABudget <= 0 || AVisits <= 0) return QString();
  --AVisits;
  if (ANode->Kind == hnText) return trimmedText(ANode).toString();
  int level = ADepth;
  if (ANode->Kind == hnElement) {
    if (skipped(ANode, level)) return QString();
    ++level;
  }
  stack.push_back({ANode, level});
  out.reserve(ABudget + 32);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next < top.Node->Children.size() && ABudget > 0 && AVisits > 0) {
      visit(top.Node->Children[top.Next++].get(), top.Depth);
      continue;
    }
    stack.pop_back();
    if (!stack.empty()) endPart(stack.back());
  }
  // A text cut by the budget may end in white space, which its frame's trim takes off.
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  return out;
}

}  // namespace

void SetHtmlTextMeasurer(const IHtmlTextMeasurer* AMeasurer) { GMeasurer = AMeasurer; }
void SetHtmlLayoutSheetBuilder(THtmlLayoutSheetBuilder ABuilder) { GSheetBuilder = std::move(ABuilder); }
const IHtmlTextMeasurer* HtmlTextMeasurer() { return GMeasurer; }
THtmlLayoutCellHtmlHook SetHtmlLayoutCellHtmlHook(THtmlLayoutCellHtmlKind AKind, THtmlLayoutCellHtmlHook AHook)
{
  if (AKind < 0 || AKind >= lchCount) return {};
  return std::exchange(CellHtmlHooks()[AKind], std::move(AHook));
}

THtmlLayoutButtonHook SetHtmlLayoutButtonHook(THtmlLayoutButtonHook AHook) { return std::exchange(ButtonHook(), std::move(AHook)); }

void SetHtmlLayoutHook(THtmlLayoutHookPoint APoint, THtmlLayoutHook AHook)
{
  if (APoint >= 0 && APoint < lhpCount) Hooks()[APoint] = std::move(AHook);
}

void ResetPendingParagraph(THtmlLayoutBuildContext& AContext)
{
  AContext.PendingStyleApplied = false;
  AContext.PendingRunsSealed = 0;
  AContext.PendingKind = mlbParagraph;
  AContext.PendingLevel = 0;
  // Copied from one made once: most flushes find nothing pending and reset all the same.
  static const THtmlLayoutBlock fresh = [] {
    THtmlLayoutBlock b;
    b.FontColor = 0xFF000000u;
    b.Opacity = 1;
    b.TransformScaleX = 1;
    b.TransformScaleY = 1;
    b.FilterBrightness = 1;
    return b;
  }();
  // Equal bytes are an equal block: its strings and lists are the fresh one's null ones.
  const void* pending = static_cast<const void*>(&AContext.PendingBlock);
  if (AContext.HasFreshPendingBytes && std::memcmp(pending, AContext.FreshPendingBytes, sizeof(THtmlLayoutBlock)) == 0) return;
  // Made anew from it: an assignment would copy and release each of its strings and lists.
  AContext.PendingBlock.~THtmlLayoutBlock();
  if (AContext.HasFreshPendingBytes) {
    // The fresh block's strings and lists are null, owning nothing: its bytes are a block.
    std::memcpy(static_cast<void*>(&AContext.PendingBlock), AContext.FreshPendingBytes, sizeof(THtmlLayoutBlock));
    return;
  }
  new (&AContext.PendingBlock) THtmlLayoutBlock(fresh);
  std::memcpy(AContext.FreshPendingBytes, pending, sizeof(THtmlLayoutBlock));
  AContext.HasFreshPendingBytes = true;
}

void AppendFinishedLayoutBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlock ABlock, const THtmlNode* ANode,
                               const THtmlResolvedStyle& AStyle)
{
  DetectCenteredPosition(ABlock, ANode);
  FinishLayoutBlock(ABlock, ANode, AStyle);
  AppendLayoutBlock(AContext, std::move(ABlock));
}

void FlushPendingParagraph(THtmlLayoutBuildContext& AContext)
{
  if (!AContext.PendingRuns.isEmpty() || !AContext.PendingBlock.Cells.isEmpty() || !AContext.PendingBlock.CellItems.isEmpty()) {
    AContext.PendingBlock.Kind = AContext.PendingKind;
    AContext.PendingBlock.Level = AContext.PendingLevel;
    // The block is reset below, so it moves into the list; the runs are shared, as clearing
    // them keeps their room for the next paragraph.
    AContext.PendingBlock.Runs = AContext.PendingRuns;
    AppendLayoutBlock(AContext, std::move(AContext.PendingBlock));
    AContext.PendingRuns.clear();
  }
  ResetPendingParagraph(AContext);
}

void WalkLayoutNode(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, int AAlignmentHint)
{
  if (!ANode) return;
  if (ANode->Kind == hnText) {
    AppendTextRun(AContext, ANode->Text, AParentStyle, ANode);
    return;
  }
  if (ANode->Kind != hnElement) {
    if (ANode->Kind == hnDocument) VisitChildren(AContext, ANode, AParentStyle, AAlignmentHint);
    return;
  }
  if (WalkStackLow()) {
    WalkFlat(AContext, ANode, AParentStyle);
    return;
  }
  WalkElement(AContext, ANode, AParentStyle, AAlignmentHint);
}

QList<THtmlLayoutBlock> BuildHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle)
{
  return BuildHtmlLayout(AHtml, AViewportWidth, AMediaWidth, AExtraStyle, nullptr);
}

QList<THtmlLayoutBlock> BuildHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle,
                                        std::unique_ptr<THtmlNode> ATree, std::unique_ptr<THtmlCssStylesheet> AWarmSheet)
{
  if (AHtml.isEmpty()) return {};
  static const bool rewriteHooks = (InstallHtmlLayoutRewriteHooks(), true);
  (void)rewriteHooks;
  InstallWrapperLayoutHooks();
  InstallCellHtmlHooks();
  InstallContainerLayoutHooks();
  InstallButtonLayoutHooks();
  THtmlLayoutBuildContext C;
  C.RewriteTrees = std::make_shared<std::vector<std::unique_ptr<THtmlNode>>>();
  // The memo serves this build alone, not those it makes inside (nested HTML).
  bool memoReading = false;
  THtmlLayoutCellMemo* memo = TakeThreadLayoutCellMemo(memoReading);
  struct TMemoBack {
    THtmlLayoutCellMemo* Memo;
    bool Reading;
    ~TMemoBack() { RestoreThreadLayoutCellMemo(Memo, Reading); }
  } memoBack{memo, memoReading};
  ResetPendingParagraph(C);
  C.ViewportWidth = AViewportWidth;
  C.HasDoctype = CachedRegExIsMatch(AHtml, QStringLiteral("<!doctype\\s+html(?:\\s+[^>]*)?>"), roIgnoreCase | roSingleLine | roNotEmpty);
  DefaultResolvedStyle(C.RootStyle);
  if (AViewportWidth > 0) C.RootStyle.WidthPx = AViewportWidth;
  const float cssWidth = AMediaWidth > 0 ? AMediaWidth : AViewportWidth;
  const QString source = AExtraStyle.trimmed().isEmpty() ? AHtml : AExtraStyle + AHtml;
  std::unique_ptr<THtmlCssStylesheet> sheet;
  std::unique_ptr<THtmlNode> root = std::move(ATree);
  if (root) {
    // Equal namespaces are equal rules at an equal width: the warm sheet's cached styles are
    // this build's too, and the namespace alone tells, without building the rules.
    if (AWarmSheet && !GSheetBuilder && AWarmSheet->ViewportWidth() == cssWidth &&
        AWarmSheet->CacheNamespace() == DocumentStylesheetKey(source, cssWidth))
      sheet = std::move(AWarmSheet);
    else
      sheet = BuildSheet(source, cssWidth);
    if (AWarmSheet && sheet && AWarmSheet->CacheNamespace() == sheet->CacheNamespace() &&
        AWarmSheet->ViewportWidth() == sheet->ViewportWidth())
      sheet = std::move(AWarmSheet);
  } else if (source.size() < kParallelStylesheetThreshold || !AExtraStyle.trimmed().isEmpty()) {
    sheet = BuildSheet(source, cssWidth);
    root = ParseHtmlTree(AHtml);
  } else {
    TSheetTask task(source, cssWidth);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->start(&task);
    try {
      root = ParseHtmlTree(AHtml);
    } catch (...) {
      task.Take(pool);
      throw;
    }
    sheet = task.Take(pool);
  }
  C.DocumentRoot = root.get();
  C.Stylesheet = sheet.get();
  if (memo && sheet) {
    memo->BeginBuild(sheet->CacheNamespace(), memoReading);
    C.CellMemo = memo;
  }
  THtmlComputedStyleMap map;
  map.Build(root.get(), C.RootStyle, sheet.get());
  C.StyleMap = &map;
  const THtmlNestedCountScope nestedCounts(root.get());
  TNodePathCache paths;
  // A nested build (HTML in a cell) hands the outer build its map and paths back.
  struct TUninstall {
    TNodePathCache* Saved;
    const THtmlComputedStyleMap* SavedMap;
    ~TUninstall()
    {
      SetThreadComputedStyleMap(SavedMap);
      tPathCache = Saved;
    }
  } uninstall{tPathCache, ThreadComputedStyleMap()};
  paths.Root = root.get();
  tPathCache = &paths;
  SetThreadComputedStyleMap(&map);
  struct TFloor {
    const char* Saved = std::exchange(tWalkFloor, WalkStackFloor());
    ~TFloor() { tWalkFloor = Saved; }
  } floor;
  WalkLayoutNode(C, root.get(), C.RootStyle, 0);
  FlushPendingParagraph(C);
  if (C.CellMemo) C.CellMemo->EndBuild();
  ApplyBodyInsets(C);
  BuildTableGridMetadata(C.Blocks);
  if (root->QuirksMode != hqQuirks)
    for (THtmlLayoutBlock& b : C.Blocks) {
      b.StandardsMode = true;
      for (THtmlLayoutCell& c : b.CellItems) c.StandardsMode = true;
    }
  // Almost-standards pages, like quirks ones, give a line of images alone no strut.
  if (root->QuirksMode != hqNoQuirks)
    for (THtmlLayoutBlock& b : C.Blocks) {
      b.ImageOnBaseline = false;
      for (THtmlLayoutCell& c : b.CellItems) c.ImageOnBaseline = false;
    }
  return C.Blocks;
}

QString NodePath(const THtmlNode* ANode)
{
  if (!ANode || !ANode->Parent) return {};
  auto cached = [](const THtmlNode* n) -> const QString* {
    if (!tPathCache) return nullptr;
    const auto it = tPathCache->Paths.constFind(n);
    if (it == tPathCache->Paths.constEnd() || it->Parent != n->Parent || it->Index < 0 || size_t(it->Index) >= n->Parent->Children.size() ||
        n->Parent->Children[size_t(it->Index)].get() != n)
      return nullptr;
    return &it->Path;
  };
  // Only nodes with children are kept: a leaf is not looked up.
  if (!ANode->Children.empty())
    if (const QString* p = cached(ANode)) return *p;
  // Mostly the node alone below a kept path: no heap for the chain.
  QVarLengthArray<const THtmlNode*, 32> chain;
  QString path;
  for (const THtmlNode* n = ANode; n && n->Parent; n = n->Parent) {
    if (n != ANode)
      if (const QString* p = cached(n)) {
        path = *p;
        break;
      }
    chain.push_back(n);
  }
  // Written in place: ASCII names lowered as they are copied, the index without a string of its own.
  qsizetype extra = 0;
  for (const THtmlNode* n : chain) extra += (n->Kind == hnElement ? n->TagName.size() : 0) + 14;
  path.reserve(path.size() + extra);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const THtmlNode* n = *it;
    const int index = ChildIndex(n);
    const bool separated = !path.isEmpty();
    const char16_t* name = reinterpret_cast<const char16_t*>(n->TagName.constData());
    const qsizetype size = n->Kind == hnElement ? n->TagName.size() : 0;
    if (std::all_of(name, name + size, [](char16_t c) { return c < 0x80; })) {
      const qsizetype at = path.size();
      path.resize(at + (separated ? 1 : 0) + size);
      char16_t* w = reinterpret_cast<char16_t*>(path.data()) + at;
      if (separated) *w++ = u'/';
      for (qsizetype k = 0; k < size; ++k) w[k] = name[k] >= u'A' && name[k] <= u'Z' ? char16_t(name[k] + 32) : name[k];
    } else {
      if (separated) path += u'/';
      path += n->TagName.toLower();
    }
    // "[index]" in one append.
    char16_t digits[12];
    int count = 0;
    for (unsigned v = index < 0 ? 0u - unsigned(index) : unsigned(index); count == 0 || v > 0; v /= 10) digits[count++] = char16_t(u'0' + v % 10);
    char16_t bracket[16];
    int length = 0;
    bracket[length++] = u'[';
    if (index < 0) bracket[length++] = u'-';
    while (count > 0) bracket[length++] = digits[--count];
    bracket[length++] = u']';
    path.append(reinterpret_cast<const QChar*>(bracket), length);
    if (tPathCache && !n->Children.empty()) tPathCache->Paths.insert(n, TNodePathCache::TPath{n->Parent, index, path});
  }
  return path;
}

namespace {
// As QStringView::toULongLong, with plain digits (every id the preparation writes) read
// without its locale machinery.
uint64_t ReadSourceIdNumber(QStringView AText, bool& AOk)
{
  if (!AText.isEmpty() && AText.size() <= 19) {
    uint64_t v = 0;
    qsizetype i = 0;
    for (; i < AText.size(); ++i) {
      const char16_t c = AText[i].unicode();
      if (c < u'0' || c > u'9') break;
      v = v * 10 + (c - u'0');
    }
    if (i == AText.size()) {
      AOk = true;
      return v;
    }
  }
  return AText.toULongLong(&AOk);
}

// As QStringView::trimmed; a text between visible ASCII ends (every id the preparation writes,
// most texts) is its own trimmed text, without the library call.
QStringView TrimmedText(QStringView AText)
{
  if (AText.isEmpty()) return AText;
  const char16_t front = AText.front().unicode(), back = AText.back().unicode();
  if (front > 0x20 && front < 0x7F && back > 0x20 && back < 0x7F) return AText;
  return AText.trimmed();
}
}  // namespace

uint64_t NodeSourceId(const THtmlNode* ANode)
{
  if (!ANode) return 0;
  if (ANode->Kind == hnText && ANode->Parent) {
    const int i = ChildIndex(ANode);
    if (i > 0 && ANode->Parent->Children[size_t(i - 1)]->Kind == hnComment) {
      const QStringView t = TrimmedText(ANode->Parent->Children[size_t(i - 1)]->Text);
      constexpr QStringView kPrefix = u"ombmail-layout-text-source-id=";
      // As the preparation writes it, compared as it stands before the case-folded compare.
      const bool asWritten =
          t.size() >= kPrefix.size() && std::memcmp(t.utf16(), kPrefix.utf16(), size_t(kPrefix.size()) * sizeof(char16_t)) == 0;
      if (asWritten || FastStartsText(kPrefix, t)) {
        bool ok = false;
        const uint64_t id = ReadSourceIdNumber(TrimmedText(t.sliced(kPrefix.size())), ok);
        if (ok && id != 0) return id;
      }
    }
  }
  uint64_t id = ANode->NodeId;
  if (ANode->Kind == hnElement)
    if (const THtmlAttribute* a = ANode->FindAttribute(u"data-omb-layout-source-id")) {
      // Read in place, trimmed as Attr trims: most elements have no such attribute.
      QStringView v(a->Value);
      while (!v.isEmpty() && v.front().unicode() <= 0x20) v = v.sliced(1);
      while (!v.isEmpty() && v.back().unicode() <= 0x20) v.chop(1);
      bool ok = false;
      const uint64_t attr = ReadSourceIdNumber(v, ok);
      if (ok && attr != 0) id = attr;
    }
  return id;
}

QString NodePlainText(const THtmlNode* ANode)
{
  if (!ANode) return {};
  if (ANode->Kind == hnText) return DecodeHtmlTwice(ANode->Text).replace(QChar(0xA0), u' ');
  // Each node's text is a space before each child's, trimmed. Written into one text: a node's
  // share starts at its frame's Start, spaces at the start of a share are never written and
  // those at its end go when the node is done, so each character is copied once.
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    qsizetype Start;
  };
  QString out;
  const auto append = [&out](QStringView AText, qsizetype AStart) {
    qsizetype from = 0;
    if (out.size() == AStart)
      while (from < AText.size() && AText[from].isSpace()) ++from;
    if (from == AText.size()) return;
    const qsizetype at = out.size();
    out.append(AText.sliced(from));
    QChar* d = out.data();
    for (qsizetype i = at; i < out.size(); ++i)
      if (d[i].unicode() == 0xA0) d[i] = u' ';
  };
  std::vector<TFrame> stack;
  stack.push_back({ANode, 0, 0});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next < top.Node->Children.size()) {
      const THtmlNode* child = top.Node->Children[top.Next++].get();
      const qsizetype start = top.Start;
      append(u" ", start);
      if (child->Kind == hnText) append(child->Text.contains(u'&') ? DecodeHtmlTwice(child->Text) : child->Text, start);
      else stack.push_back({child, 0, out.size()});
      continue;
    }
    qsizetype end = out.size();
    while (end > top.Start && out[end - 1].isSpace()) --end;
    out.truncate(end);
    stack.pop_back();
  }
  return out;
}

QString StyledDisplayText(const QString& AText, const THtmlResolvedStyle& AStyle)
{
  QString t = NormalizeWhitespace(AText, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
  t.replace(QChar(0xA0), u' ').replace(QChar(0x202F), u' ').remove(QChar(0x2060));
  t = ApplyTextTransform(t, AStyle.TextTransform).trimmed();
  auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c.unicode() == 0x2028 || c.unicode() == 0x2029; };
  while (!t.isEmpty() && isBreak(t.front())) t.remove(0, 1);
  while (!t.isEmpty() && isBreak(t.back())) t.chop(1);
  return t.trimmed();
}

namespace {

enum TSectionWordGroup : uint8_t { swgFooter, swgSpeaker, swgCta, swgHero, swgCard, swgTemplate, swgButton };

struct TSectionWord {
  std::u16string_view Word;
  TSectionWordGroup Group;
};

// All lower case, as both probed texts are. No person names: a name here would tag strangers'
// text as a speaker card.
constexpr TSectionWord kSectionWords[] = {
    {u"unsubscribe", swgFooter}, {u"email preferences", swgFooter}, {u"footer", swgFooter}, {u"social-share", swgFooter},
    {u"linkedin", swgFooter}, {u"twitter", swgFooter}, {u"youtube", swgFooter},
    {u"speaker", swgSpeaker}, {u"team", swgSpeaker}, {u"euc architect", swgSpeaker},
    {u"cta", swgCta}, {u"register", swgCta}, {u"submit your questions", swgCta}, {u"webinar", swgCta},
    {u"hero", swgHero}, {u"banner", swgHero}, {u"linked_image", swgHero}, {u"hs-image-widget", swgHero},
    {u"card", swgCard}, {u"panel", swgCard}, {u"contenttableouter", swgCard}, {u"body_table", swgCard},
    {u"top_border_style", swgCard},
    {u"templatetable", swgTemplate}, {u"contenttableinner", swgTemplate},
    {u"button", swgButton}};
static_assert(std::all_of(std::begin(kSectionWords), std::end(kSectionWords),
                          [](const TSectionWord& w) { return w.Word.size() >= 3; }));
// The scans index their tables by the first two letters.
static_assert(std::all_of(std::begin(kSectionWords), std::end(kSectionWords), [](const TSectionWord& w) {
  return w.Word[0] >= u'a' && w.Word[0] <= u'z' && w.Word[1] >= u'a' && w.Word[1] <= u'z';
}));

// The groups whose words occur in AText, and those occurring within its first AHead characters:
// one pass over the text, asked for every element and cell.
void FindSectionWords(QStringView AText, qsizetype AHead, unsigned& AInText, unsigned& AInHead)
{
  static const std::array<std::vector<const TSectionWord*>, 26> byFirst = [] {
    std::array<std::vector<const TSectionWord*>, 26> t;
    for (const TSectionWord& w : kSectionWords) t[size_t(w.Word.front() - u'a')].push_back(&w);
    return t;
  }();
  // Per first letter, the second letters of its words: most letter pairs start none.
  static const std::array<uint32_t, 26> seconds = [] {
    std::array<uint32_t, 26> m{};
    for (const TSectionWord& w : kSectionWords) m[size_t(w.Word[0] - u'a')] |= 1u << (w.Word[1] - u'a');
    return m;
  }();
  AInText = AInHead = 0;
  const char16_t* text = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < u'a' || c > u'z' || i + 1 >= n) continue;
    const char16_t d = text[i + 1];
    if (d < u'a' || d > u'z' || !(seconds[size_t(c - u'a')] >> (d - u'a') & 1u)) continue;
    for (const TSectionWord* w : byFirst[size_t(c - u'a')]) {
      const qsizetype len = qsizetype(w->Word.size());
      // Every word has at least three letters; the second one rules most out at once.
      if (n - i < len || text[i + 1] != w->Word[1] || std::u16string_view(text + i, size_t(len)) != w->Word) continue;
      AInText |= 1u << w->Group;
      if (i + len <= AHead) AInHead |= 1u << w->Group;
    }
  }
}

// Whether AText may hold the start of a section word (its letters up to its first blank, ASCII
// case folded). Of the other characters only U+0130 and U+212A lower into ASCII letters: those
// answer yes; the rest lower into no ASCII and so break a word as any other non-letter does.
bool MayStartSectionWord(QStringView AText)
{
  struct TStarts {
    // Per first two letters, the heads they start (two at most).
    std::array<std::vector<std::u16string_view>, 26 * 26> ByPair;
    std::array<uint32_t, 26> Seconds{};
    // Per ASCII unit (either case), the second letters of the heads it starts: one load turns
    // away most characters of a text.
    std::array<uint32_t, 128> SecondsOf{};
  };
  static const TStarts starts = [] {
    TStarts t;
    for (const TSectionWord& w : kSectionWords) {
      const std::u16string_view head = w.Word.substr(0, w.Word.find(u' '));
      t.ByPair[size_t(head[0] - u'a') * 26 + size_t(head[1] - u'a')].push_back(head);
      t.Seconds[size_t(head[0] - u'a')] |= 1u << (head[1] - u'a');
    }
    for (char16_t c = u'a'; c <= u'z'; ++c) t.SecondsOf[c] = t.SecondsOf[c - 32] = t.Seconds[size_t(c - u'a')];
    return t;
  }();
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  const char16_t* text = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] >= 0x80) {
      if (text[i] == 0x0130 || text[i] == 0x212A) return true;
      continue;
    }
    const uint32_t seconds = starts.SecondsOf[text[i]];
    if (!seconds) continue;
    if (i + 1 >= n) break;
    const char16_t c = lower(text[i]), d = lower(text[i + 1]);
    if (d < u'a' || d > u'z' || !(seconds >> (d - u'a') & 1u)) continue;
    // The first two letters match already.
    for (const std::u16string_view head : starts.ByPair[size_t(c - u'a') * 26 + size_t(d - u'a')]) {
      if (n - i < qsizetype(head.size())) continue;
      qsizetype k = 2;
      while (k < qsizetype(head.size()) && lower(text[i + k]) == head[size_t(k)]) ++k;
      if (k == qsizetype(head.size())) return true;
    }
  }
  return false;
}

constexpr int kProbeBudget = 256;
// The names the probe reads, sized once: asked of every element that makes a block.
constexpr QStringView kProbedNames[] = {u"id", u"class", u"data-widget-type"};

// The probe skips these below the element it reads.
bool SkippedBelowProbe(const THtmlNode* ANode)
{
  // Sized once: asked of every element below every probed one.
  static constexpr QStringView kSkipped[] = {u"style", u"script", u"meta", u"link", u"head", u"table"};
  if (ANode->Kind != hnElement) return false;
  // The length first, inline: every name above has four to six letters.
  const qsizetype size = ANode->TagName.size();
  if (size < 4 || size > 6) return false;
  for (const QStringView t : kSkipped)
    if (t.size() == size && HtmlSameText(ANode->TagName, t)) return true;
  return false;
}

// Whether ANode lies in the build's own tree, whose nodes live and stay as they are for the
// whole build (a rewrite's tree hangs below an element without being its child).
bool InProbeMemoTree(const THtmlNode* ANode)
{
  if (!tPathCache || !tPathCache->Root) return false;
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n == tPathCache->Root) return true;
    if (n->Kind == hnDocument) return false;
  }
  return false;
}

// The probe facts of a node of the build's tree, its subtree counted once for every element
// above it.
TNodePathCache::TProbeTextFacts ProbeTextFacts(const THtmlNode* ANode)
{
  using TFacts = TNodePathCache::TProbeTextFacts;
  THtmlNodeTable<TFacts>& memo = tPathCache->ProbeText;
  if (const TFacts* known = memo.Find(ANode)) return *known;
  // The first walk finds none of its nodes kept (it keeps each only once past it): it does not
  // look them up.
  const bool fresh = memo.IsEmpty();
  // Sized once for every node with children of the tree, which the probes mostly come to ask:
  // the map is not grown step by step.
  if (fresh && tPathCache->Root) {
    qsizetype parents = 0;
    std::vector<const THtmlNode*> todo{tPathCache->Root};
    while (!todo.empty()) {
      const THtmlNode* n = todo.back();
      todo.pop_back();
      ++parents;
      for (const auto& c : n->Children)
        if (!c->Children.empty()) todo.push_back(c.get());
    }
    memo.Reserve(size_t(parents));
  }
  const auto merge = [](TFacts& AInto, const TFacts& AChild) {
    AInto.Clean = AInto.Clean && AChild.Clean;
    AInto.Length = std::min(kProbeBudget, AInto.Length + AChild.Length);
  };
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    TFacts Facts;
  };
  std::vector<TFrame> stack;
  stack.push_back({ANode, 0, {true, 0}});
  while (true) {
    TFrame& top = stack.back();
    if (top.Next < top.Node->Children.size()) {
      const THtmlNode* c = top.Node->Children[top.Next++].get();
      if (c->Kind == hnText) {
        const QStringView t = TrimmedText(c->Text);
        top.Facts.Length = int(std::min<qsizetype>(kProbeBudget, top.Facts.Length + t.size()));
        if (top.Facts.Clean && MayStartSectionWord(t)) top.Facts.Clean = false;
        continue;
      }
      // A leaf first: most elements below are (a link's text, a break, a picture).
      if (c->Children.empty() || SkippedBelowProbe(c)) continue;
      if (const TFacts* known = fresh ? nullptr : memo.Find(c)) {
        merge(top.Facts, *known);
        continue;
      }
      stack.push_back({c, 0, {true, 0}});
      continue;
    }
    const TFacts done = top.Facts;
    memo.Insert(top.Node, done);
    stack.pop_back();
    if (stack.empty()) return done;
    merge(stack.back().Facts, done);
  }
}

// The text nodes below ANode in the probe's order, as far as ABudget reaches: 1 when one may
// start a section word, 0 when the budget ran out first, -1 when the subtree ended first. A
// subtree known clean only spends its characters.
int WalkProbeText(const THtmlNode* ANode, int& ABudget, int ADepth)
{
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText) {
      QStringView t = QStringView(c->Text).trimmed();
      if (t.size() > ABudget) t.truncate(ABudget);
      ABudget -= int(t.size());
      if (MayStartSectionWord(t)) return 1;
      if (ABudget <= 0) return 0;
      continue;
    }
    if (SkippedBelowProbe(c) || c->Children.empty()) continue;
    if (const TNodePathCache::TProbeTextFacts f = ProbeTextFacts(c); f.Clean) {
      ABudget -= f.Length;
      if (ABudget <= 0) return 0;
      continue;
    }
    if (ADepth >= 64) return 1;
    if (const int r = WalkProbeText(c, ABudget, ADepth + 1); r >= 0) return r;
  }
  return -1;
}

// Whether the names or the text DetectSectionKind probes of AElement may hold a section word:
// false only when no name and no text node that the probe could read starts one. The probe's
// words lie within one name or one text node up to their first blank (the parts are joined by
// blanks), and it reads a prefix of its text nodes in this order, each trimmed, until its
// budget of characters is spent: what lies past that is not looked at. Large subtrees answer yes.
bool MayHoldSectionWord(const THtmlNode* AElement, int ABudget)
{
  if (AElement->Kind != hnElement || MayStartSectionWord(AElement->TagName)) return true;
  // The raw values: the blanks Attr trims start no word.
  for (const QStringView name : kProbedNames)
    if (const THtmlAttribute* a = AElement->FindAttribute(name); a && MayStartSectionWord(a->Value)) return true;
  if (InProbeMemoTree(AElement)) {
    if (ProbeTextFacts(AElement).Clean) return false;
    return WalkProbeText(AElement, ABudget, 0) == 1;
  }
  constexpr int kMaxNodes = 64;
  int nodes = 0;
  // The nodes still to look at, last first; more than it holds answer yes.
  std::array<const THtmlNode*, 2 * kMaxNodes> pending;
  size_t count = 0;
  const auto push = [&](const THtmlNode* AParent) {
    if (AParent->Children.size() > pending.size() - count) return false;
    for (auto it = AParent->Children.rbegin(); it != AParent->Children.rend(); ++it) pending[count++] = it->get();
    return true;
  };
  if (!push(AElement)) return true;
  while (count > 0) {
    const THtmlNode* n = pending[--count];
    if (++nodes > kMaxNodes) return true;
    if (n->Kind == hnText) {
      // As the probe reads it: trimmed, cut at the budget left.
      QStringView t = QStringView(n->Text).trimmed();
      if (t.size() > ABudget) t.truncate(ABudget);
      ABudget -= int(t.size());
      if (MayStartSectionWord(t)) return true;
      if (ABudget <= 0) return false;
      continue;
    }
    // The probe skips these below the element.
    if (n->Kind == hnElement && IsTag(n, {u"style", u"script", u"meta", u"link", u"head", u"table"})) continue;
    if (!push(n)) return true;
  }
  return false;
}

// As QString::toLower, with ASCII text lowered in place without the case tables.
QString LowerProbeText(QString AText)
{
  const char16_t* p = reinterpret_cast<const char16_t*>(AText.constData());
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n && p[i] < 0x80 && !(p[i] >= u'A' && p[i] <= u'Z')) ++i;
  if (i == n) return AText;
  for (qsizetype j = i; j < n; ++j)
    if (p[j] >= 0x80) return std::move(AText).toLower();
  QChar* w = AText.data();
  for (; i < n; ++i)
    if (w[i].unicode() >= u'A' && w[i].unicode() <= u'Z') w[i] = QChar(char16_t(w[i].unicode() + 32));
  return AText;
}

}  // namespace

THtmlLayoutSectionKind THtmlLayoutSection::Kind() const
{
  if (!FKnown) {
    FKind = DetectSectionKind(FElement, *FStyle);
    FKnown = true;
  }
  return FKind;
}

THtmlLayoutSectionKind DetectSectionKind(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle)
{
  // Most elements (a table's rows and cells) hold no section word: without one only a picture
  // decides, and the probe's text need not be put together.
  if (!MayHoldSectionWord(AElement, kProbeBudget)) return AStyle.BackgroundImageUrl.isEmpty() ? mlsNone : mlsHero;
  QString M = AElement->TagName.trimmed();
  for (const QStringView name : kProbedNames) {
    M += u' ';
    M += AElement->Attr(name);
  }
  M = LowerProbeText(std::move(M));
  int budget = kProbeBudget, visits = 512;
  QString probe = SectionProbeText(AElement, 0, budget, visits);
  QString A;
  A.reserve(M.size() + 1 + probe.size());
  A += M;
  A += u' ';
  // The probe lowered as LowerProbeText lowers it, ASCII text straight into A. QString lowers
  // each code point on its own, so only the runs of other characters go through it (a pilcrow
  // or a curly quote in a heading would otherwise send the whole probe).
  const char16_t* p = reinterpret_cast<const char16_t*>(probe.constData());
  const qsizetype n = probe.size();
  for (qsizetype i = 0; i < n;) {
    qsizetype j = i;
    while (j < n && p[j] < 0x80) ++j;
    if (j > i) {
      const qsizetype at = A.size();
      A.resize(at + (j - i));
      char16_t* w = reinterpret_cast<char16_t*>(A.data()) + at;
      for (qsizetype k = i; k < j; ++k) *w++ = p[k] >= u'A' && p[k] <= u'Z' ? char16_t(p[k] + 32) : p[k];
    }
    for (i = j; j < n && p[j] >= 0x80; ++j) {}
    if (j > i) A += QStringView(p + i, j - i).toString().toLower();
    i = j;
  }
  unsigned inA = 0, inM = 0;
  FindSectionWords(A, M.size(), inA, inM);
  auto has = [](unsigned AGroups, TSectionWordGroup AGroup) { return (AGroups & (1u << AGroup)) != 0; };
  if (has(inA, swgFooter)) return mlsFooter;
  if (has(inA, swgSpeaker)) return mlsSpeaker;
  if (has(inA, swgCta) && (!IsBlank(AElement->Attr(u"href")) || has(inM, swgButton) || M.contains(u"cta"))) return mlsCta;
  if (has(inM, swgHero)) return mlsHero;
  if ((AStyle.HasShadow || AStyle.BorderRadius > 0 || AStyle.BackgroundColor != 0) && has(inM, swgCard)) return mlsCard;
  if (!AStyle.BackgroundImageUrl.isEmpty()) return mlsHero;
  if (AStyle.WidthPx >= 600 && has(inM, swgTemplate)) return mlsHero;
  return mlsNone;
}

int ListItemNumber(const THtmlNode* AList, const THtmlNode* AItem)
{
  if (!AList) return 1;
  int count = 0;
  for (const auto& c : AList->Children)
    if (IsTag(c.get(), {u"li"})) ++count;
  const bool reversed = AList->FindAttribute(u"reversed") != nullptr;
  int value = reversed ? count : 1;
  ReadInteger(AList->Attr(u"start"), value);
  const int step = reversed ? -1 : 1;
  for (const auto& c : AList->Children) {
    if (!IsTag(c.get(), {u"li"})) continue;
    ReadInteger(c->Attr(u"value"), value);
    if (c.get() == AItem) return value;
    value = int(std::clamp<int64_t>(int64_t(value) + step, INT32_MIN, INT32_MAX));  // saturates, as browsers count
  }
  return 1;
}

QString AlphaListNumber(int AValue, bool AUpper)
{
  if (AValue <= 0) return QString::number(AValue);
  QString out;
  for (int n = AValue; n > 0; n = (n - 1) / 26) out.prepend(QChar((AUpper ? u'A' : u'a') + (n - 1) % 26));
  return out;
}

QString RomanListNumber(int AValue, bool AUpper)
{
  if (AValue <= 0 || AValue >= 4000) return QString::number(AValue);
  static const std::pair<int, const char*> kSteps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                                                       {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
  QString out;
  int n = AValue;
  for (const auto& [v, s] : kSteps)
    for (; n >= v; n -= v) out += QLatin1String(s);
  return AUpper ? out : out.toLower();
}

QString ListMarkerText(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle)
{
  if (!AItem || !AItem->Parent) return {};
  auto n = [&] { return ListItemNumber(AItem->Parent, AItem); };
  switch (AStyle.ListStyleType) {
    case mlstDisc: return QStringLiteral("\u2022 ");
    case mlstCircle: return QStringLiteral("\u25E6 ");
    case mlstSquare: return QStringLiteral("\u25AA ");
    case mlstNone: return {};
    case mlstDecimal: return QString::number(n()) + QStringLiteral(". ");
    case mlstDecimalLeadingZero: {
      const int v = n();
      const QString t = v >= 0 && v <= 9 ? QStringLiteral("0%1").arg(v) : v >= -9 && v <= -1 ? QStringLiteral("-0%1").arg(-v) : QString::number(v);
      return t + QStringLiteral(". ");
    }
    case mlstLowerAlpha: return AlphaListNumber(n(), false) + QStringLiteral(". ");
    case mlstUpperAlpha: return AlphaListNumber(n(), true) + QStringLiteral(". ");
    case mlstLowerRoman: return RomanListNumber(n(), false) + QStringLiteral(". ");
    case mlstUpperRoman: return RomanListNumber(n(), true) + QStringLiteral(". ");
  }
  return {};
}

QString HtmlLayoutBlockText(const THtmlLayoutBlock& ABlock)
{
  QString t;
  for (const THtmlLayoutRun& r : ABlock.Runs)
    if (r.Kind == mlrText && !r.IsGenerated) t += r.Text;
  return t;
}

namespace {

QJsonObject LayoutBlockJson(const THtmlLayoutBlock& b)
{
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QString::fromLatin1(HtmlLayoutBlockKindName(b.Kind)));
  o.insert(QStringLiteral("text"), HtmlLayoutBlockText(b));
  if (b.Kind == mlbListItem || !b.ListMarkerText.isEmpty()) o.insert(QStringLiteral("marker"), b.ListMarkerText);
  if (!b.ListMarkerImageUrl.isEmpty()) o.insert(QStringLiteral("markerImage"), b.ListMarkerImageUrl);
  QJsonArray hrefs;
  QSet<QString> seen;
  auto addHref = [&](const QString& h) {
    if (!h.isEmpty() && !seen.contains(h)) {
      seen.insert(h);
      hrefs.append(h);
    }
  };
  for (const THtmlLayoutRun& r : b.Runs) addHref(r.LinkHref);
  if (b.Kind == mlbButton) addHref(b.MetaUrl);
  o.insert(QStringLiteral("href"), hrefs);
  if (!b.NestedHtml.isEmpty()) o.insert(QStringLiteral("nestedHtml"), b.NestedHtml);
  if (b.Kind == mlbImage || b.Kind == mlbButton) {
    o.insert(QStringLiteral("metaText"), b.MetaText);
    o.insert(QStringLiteral("metaUrl"), b.MetaUrl);
  }
  if (b.Kind == mlbTableRow) {
    o.insert(QStringLiteral("table"), b.TableKey);
    o.insert(QStringLiteral("presentation"), b.TableIsPresentation);
    QJsonArray cells;
    for (const THtmlLayoutCell& c : b.CellItems) {
      QJsonObject co;
      co.insert(QStringLiteral("text"), c.Text);
      co.insert(QStringLiteral("colSpan"), c.ColSpan);
      co.insert(QStringLiteral("rowSpan"), c.RowSpan);
      co.insert(QStringLiteral("image"), c.ImageUrl);
      co.insert(QStringLiteral("href"), c.LinkHref);
      // The HTML the cell lays out as a nested document: its content, else its nested tables.
      if (const QString& html = c.ContentHtml.isEmpty() ? c.NestedHtml : c.ContentHtml; !html.isEmpty())
        co.insert(QStringLiteral("html"), html);
      if (c.IsSpanContinuation) co.insert(QStringLiteral("spanContinuation"), true);
      cells.append(co);
    }
    o.insert(QStringLiteral("cells"), cells);
  }
  return o;
}

}  // namespace

void WriteHtmlLayoutBlocksJson(const QList<THtmlLayoutBlock>& ABlocks, const std::function<void(const QByteArray&)>& AWrite)
{
  // Each block printed as the one element of an array is its element of the whole array,
  // indented alike: "[\n", the elements joined by ",\n", then "\n]\n".
  AWrite(QByteArrayLiteral("[\n"));
  for (qsizetype i = 0; i < ABlocks.size(); ++i) {
    const QByteArray one = QJsonDocument(QJsonArray{LayoutBlockJson(ABlocks[i])}).toJson(QJsonDocument::Indented);
    if (i > 0) AWrite(QByteArrayLiteral(",\n"));
    AWrite(one.sliced(2, one.size() - 5));
  }
  AWrite(ABlocks.isEmpty() ? QByteArrayLiteral("]\n") : QByteArrayLiteral("\n]\n"));
}

QString HtmlLayoutBlocksJson(const QList<THtmlLayoutBlock>& ABlocks)
{
  QByteArray out;
  WriteHtmlLayoutBlocksJson(ABlocks, [&](const QByteArray& APiece) { out += APiece; });
  return QString::fromUtf8(out);
}
