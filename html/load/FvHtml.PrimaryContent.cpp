/*
 * Rebuilds a small document from the page's body text and style blocks, scores its elements and
 * returns the winner as an HTML fragment. One recursive walk gathers text statistics bottom-up and
 * records candidates in a shared state, and pages made mostly of links get a second weighing of
 * those records. A second walk then goes from the body down to the winner, writing path elements
 * and the sibling runs that belong with them, while a serializer drops boilerplate and hidden
 * nodes inside. The extraction context has to be filled before that second walk starts. When the
 * tree route raises or finds no candidate, a pattern search over the body text answers instead.
 */
#include "html/load/FvHtml.PrimaryContent.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <atomic>

namespace {

// Atomic, so it may be set while other threads extract; null means nothing is called.
std::atomic<void (*)()> GDomProbe{nullptr};

// Node is borrowed from the parsed tree and valid only while that tree lives. Stats holds the
// finished subtree totals, so a later weighing needs no second walk.
struct TCandidateEntry {
  const THtmlNode* Node = nullptr;
  QString Tag;
  THtmlContentStats Stats;
};

// One instance is passed by reference through the whole recursion. BestScore starts far below zero
// so that a candidate with a negative score can still win.
struct TCandidateState {
  THtmlCssStylesheet* Sheet = nullptr;
  const THtmlNode* Best = nullptr;
  double BestScore = -1e30;
  THtmlContentStats BestStats;
  // Every acceptable candidate in finishing order, for the second look at link-heavy pages.
  std::vector<TCandidateEntry> Entries;
};

bool IsHeadingTag(QStringView T) { return FastMatchText(T, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}); }

// The statistics walk with the candidate rule; children finish before their parent.
THtmlContentStats CollectCandidateStats(TCandidateState& St, const THtmlNode* N, const THtmlResolvedStyle& AParentStyle,
                                        bool AInLink)
{
  THtmlContentStats S;
  if (!N) return S;
  if (N->Kind == hnText) {
    const QString T = NormalizeStatsText(N->Text);
    if (!T.isEmpty()) {
      S.TextLength = int32_t(T.size());
      S.PunctuationCount = CountSentencePunctuation(T);
      // Link text counts in both totals: TextLength is all the text, LinkTextLength the part of it
      // inside links.
      if (AInLink) S.LinkTextLength = S.TextLength;
    }
    return S;
  }
  // Nodes that are neither text nor elements are transparent: their children are counted under the
  // parent's style and link state.
  if (N->Kind != hnElement) {
    for (const auto& Child : N->Children) AddContentStats(S, CollectCandidateStats(St, Child.get(), AParentStyle, AInLink));
    return S;
  }
  const QString Tag = LowerTagName(N);
  if (FastMatchText(Tag, {u"script", u"style", u"noscript", u"template", u"svg"})) return S;
  const THtmlResolvedStyle Style = ResolveNodeStyle(N, AParentStyle, St.Sheet);
  // A hidden element returns empty statistics before its children are visited, so nothing below it
  // can become a candidate either.
  if (!IsVisibleStyle(Style)) return S;
  const bool ChildInLink = AInLink || Tag == u"a";
  if (Tag == u"img") {
    S.ImageCount = 1;
    if (ChildInLink) S.LinkCount = 1;
    return S;
  }
  for (const auto& Child : N->Children) {
    // Direct child elements are counted before they are walked, so a hidden or script child still
    // adds one here.
    if (Child->Kind == hnElement) ++S.ElementCount;
    AddContentStats(S, CollectCandidateStats(St, Child.get(), Style, ChildInLink));
  }
  // The length covers the whole subtree, so a section of 70 characters counts even when its text
  // lies in deeper elements.
  if (FastMatchText(Tag, {u"p", u"article", u"section", u"blockquote"}) && S.TextLength >= 70) ++S.ParagraphCount;
  if (IsHeadingTag(Tag) && S.TextLength > 0) ++S.HeadingCount;
  // A link that shows neither text nor an image is not counted.
  if (Tag == u"a" && (S.LinkTextLength > 0 || S.ImageCount > 0)) ++S.LinkCount;
  if (IsCandidateTag(Tag)) {
    const double Score = CandidateScore(N, Tag, S);
    // A div with 159 characters and one paragraph is passed over whatever its score, while main
    // and article are exempt from the minimum.
    if (S.TextLength >= 160 || S.ParagraphCount > 1 || Tag == u"main" || Tag == u"article") {
      // The comparison is strict, so on a tie the element that finished first stays, which between
      // nested candidates is the inner one.
      if (Score > St.BestScore) {
        St.Best = N;
        St.BestScore = Score;
        St.BestStats = S;
      }
      St.Entries.push_back({N, Tag, S});
    }
  }
  return S;
}

// The link penalties of the candidate score are meant for navigation beside the text. On a page
// that is mostly links (an index, a table of contents), they push the block holding the page's
// whole substance below a short footer. When the best candidate holds less than a quarter of
// the page's text, the candidates holding at least 60 % of it are weighed again with their link
// text counted as own text; the tag, role and token weights still keep navigation out.
bool PreferSubstanceOfLinkPages(TCandidateState& St, const THtmlContentStats& APage)
{
  // With 1000 characters on the page, a best candidate of 250 ends the matter here (250 * 4 >=
  // 1000), while one of 249 goes on to the second look.
  if (!St.Best || APage.TextLength <= 0 || St.BestStats.TextLength * 4 >= APage.TextLength) return false;
  bool Changed = false;
  for (const TCandidateEntry& E : St.Entries) {
    // On the same page a candidate of 600 characters is weighed again and one of 599 is skipped.
    if (E.Stats.TextLength * 10 < APage.TextLength * 6) continue;
    THtmlContentStats Unlinked = E.Stats;
    Unlinked.LinkTextLength = 0;
    Unlinked.LinkCount = 0;
    const double Score = CandidateScore(E.Node, E.Tag, Unlinked);
    // The unlinked score has to beat the best ordinary score, then that of any earlier winner in
    // this loop. BestStats keeps the real statistics, link text included.
    if (Score > St.BestScore) St.Best = E.Node, St.BestScore = Score, St.BestStats = E.Stats, Changed = true;
  }
  return Changed;
}

QString SerializeContentNode(const THtmlContentExtractionContext& C, const THtmlNode* N,
                             const THtmlResolvedStyle& AParentStyle);

// The main node counts as inside itself.
bool IsInsideMain(const THtmlContentExtractionContext& C, const THtmlNode* N)
{
  for (; N; N = N->Parent)
    if (N == C.MainNode) return true;
  return false;
}

// What a link page's main node still drops: scripts and the page regions around a text. The
// link-density rules of boilerplate would drop its lists and tables, its content.
bool IsChromeOrScript(const THtmlNode* N)
{
  const QString Tag = LowerTagName(N);
  if (FastMatchText(Tag, {u"script", u"style", u"noscript", u"template", u"nav", u"aside", u"footer", u"form", u"menu",
                          u"dialog"}))
    return true;
  return FastMatchText(LowerRole(N), {u"navigation", u"complementary", u"contentinfo"});
}

// Inline tags get no line break between them, because it would show as a space: "<b>a</b><i>b</i>"
// has to stay one word.
bool IsPhrasingTag(QStringView T)
{
  return FastMatchText(T, {u"a", u"abbr", u"b", u"bdi", u"bdo", u"br", u"cite", u"code", u"data", u"del", u"dfn", u"em",
                           u"font", u"i", u"img", u"ins", u"kbd", u"label", u"mark", u"q", u"s", u"samp", u"small",
                           u"span", u"strong", u"sub", u"sup", u"time", u"tt", u"u", u"var", u"wbr"});
}

// The parser drops white space between blocks, so cells, terms and items would run together in
// the fragment's text; a line break between two adjacent blocks keeps their words apart.
void AppendChildHtml(QString& AContent, const THtmlNode*& ALast, const THtmlNode* AChild, const QString& APart)
{
  // An empty part leaves ALast alone, so two list items with a dropped element between them still
  // get their line break. A text node written between them becomes ALast and prevents it.
  if (APart.isEmpty()) return;
  const bool Block = AChild->Kind == hnElement && !IsPhrasingTag(LowerTagName(AChild));
  if (Block && ALast && ALast->Kind == hnElement && !IsPhrasingTag(LowerTagName(ALast))) AContent += u'\n';
  AContent += APart;
  ALast = AChild;
}

// Three separate rules look for a run around ATarget, and what they find is merged into ARun. They
// take the style of the container's parent, not the container's own.
void MergeTargetRuns(const THtmlContentExtractionContext& C, THtmlStoryRun& ARun, const THtmlNode* AContainer,
                     const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget)
{
  MergeRunRange(ARun, StructureRun(C, AContainer, AParentStyle, ATarget));
  MergeRunRange(ARun, PairRun(C, AContainer, AParentStyle, ATarget));
  MergeRunRange(ARun, StoryClassRun(C, AContainer, AParentStyle, ATarget));
}

QString SerializeContentNode(const THtmlContentExtractionContext& C, const THtmlNode* N,
                             const THtmlResolvedStyle& AParentStyle)
{
  if (!N) return QString();
  if (N->Kind == hnText || N->Kind == hnRawText) return N->Text;
  if (N->Kind != hnElement) {
    if (N->Kind == hnComment) return QString();
    QString Out;
    for (const auto& Child : N->Children) Out += SerializeContentNode(C, Child.get(), AParentStyle);
    return Out;
  }
  // Elements outside the main node, such as neighbours in a run, still go through the boilerplate
  // rules even when the main node is kept whole.
  const bool Whole = C.KeepWholeMain && IsInsideMain(C, N);
  if (Whole ? IsChromeOrScript(N) : IsBoilerplateElement(C, N, AParentStyle)) return QString();
  // Style may refer into StyleOwn, so StyleOwn must live as long as Style is used.
  std::optional<THtmlResolvedStyle> StyleOwn;
  const THtmlResolvedStyle& Style = ContentNodeStyle(C, N, AParentStyle, StyleOwn);
  if (!IsVisibleStyle(Style)) return QString();
  if (Whole) {
    QString Content;
    const THtmlNode* Last = nullptr;
    for (const auto& Child : N->Children)
      AppendChildHtml(Content, Last, Child.get(), SerializeContentNode(C, Child.get(), Style));
    return NodeOpenTagHtml(N) + Content + NodeCloseTagHtml(N);
  }
  THtmlStoryRun Run = ContainerStoryRun(C, N, AParentStyle);
  const THtmlContainerLayoutKind Kind = ContainerLayoutKind(C, N, Style);
  const THtmlNode* BestChild = nullptr;
  double BestScore = 0;
  bool BestInline = false;
  // The first visible element child becomes the best whatever its score, and a later one must
  // score strictly higher to replace it.
  for (const auto& Child : N->Children) {
    if (Child->Kind != hnElement) continue;
    std::optional<THtmlResolvedStyle> CSOwn;
    const THtmlResolvedStyle& CS = ContentNodeStyle(C, Child.get(), Style, CSOwn);
    if (!IsVisibleStyle(CS)) continue;
    const double Score = SiblingBlockScore(C, Child.get(), Style, CS, Kind);
    if (!BestChild || Score > BestScore) BestChild = Child.get(), BestScore = Score, BestInline = CS.Display == mdInline;
  }
  // Only layout containers are narrowed to the runs around their best child, and not when their own
  // scores made them one story as a whole; a list, a definition or a line of text stays whole.
  if (BestChild && !Run.Whole && !BestInline && IsStoryContainerTag(LowerTagName(N))) {
    // If this first merge finds no run, the second is skipped and every child is serialized below.
    if (!Run.Found) MergeTargetRuns(C, Run, N, AParentStyle, BestChild);
    if (Run.Found) MergeTargetRuns(C, Run, N, AParentStyle, BestChild);
  }
  QString Content;
  const THtmlNode* Last = nullptr;
  for (size_t I = 0; I < N->Children.size(); ++I) {
    // Run positions index all children, text nodes included, not just elements.
    if (Run.Found && !Run.Contains(int(I))) continue;
    AppendChildHtml(Content, Last, N->Children[I].get(), SerializeContentNode(C, N->Children[I].get(), Style));
  }
  // The tags are written even around empty content, so images, line breaks and empty table cells
  // survive.
  return NodeOpenTagHtml(N) + Content + NodeCloseTagHtml(N);
}

// Writes an ancestor of the main node, recursing down the path. Ancestors are checked for
// visibility but not for boilerplate, so a main node inside a sidebar element is still reached.
QString ExtractPathNodeHtml(const THtmlContentExtractionContext& C, const THtmlNode* E,
                            const THtmlResolvedStyle& AParentStyle)
{
  if (!E || E->Kind != hnElement) return QString();
  // The serializer resolves this element's style itself, so it gets the parent's style.
  if (E == C.MainNode) return TrimControlText(SerializeContentNode(C, E, AParentStyle));
  std::optional<THtmlResolvedStyle> StyleOwn;
  const THtmlResolvedStyle& Style = ContentNodeStyle(C, E, AParentStyle, StyleOwn);
  if (!IsVisibleStyle(Style)) return QString();
  const THtmlNode* PathChild = nullptr;
  int PathIndex = -1;
  for (size_t I = 0; I < E->Children.size(); ++I) {
    const THtmlNode* Child = E->Children[I].get();
    if (Child->Kind == hnElement && IsOnContentPath(C, Child)) {
      PathChild = Child;
      PathIndex = int(I);
      // The path is a single chain of parents, so the first child found on it is the only one.
      break;
    }
  }
  THtmlStoryRun Run;
  if (PathChild) {
    Run = PathStoryRun(C, E, AParentStyle, PathIndex);
    MergeTargetRuns(C, Run, E, AParentStyle, PathChild);
  }
  QString Content;
  for (size_t I = 0; I < E->Children.size(); ++I) {
    if (Run.Found && !Run.Contains(int(I))) continue;
    const THtmlNode* Child = E->Children[I].get();
    QString Part;
    if (Child->Kind == hnElement && IsOnContentPath(C, Child)) Part = ExtractPathNodeHtml(C, Child, Style);
    else if (Run.Found) Part = SerializeContentNode(C, Child, Style);
    if (!TrimControlText(Part).isEmpty()) Content += Part;
  }
  // An empty result travels upward: if the main node yields nothing, its ancestors write no empty
  // shells around it.
  if (TrimControlText(Content).isEmpty()) return QString();
  return NodeOpenTagHtml(E) + Content + NodeCloseTagHtml(E);
}

// A main element anywhere wins over an earlier article. Once main matches, its inner text is
// returned even if blank, and article is not tried.
QString PatternFallback(const QString& ABodyText)
{
  for (const QString& P : {QStringLiteral("(?is)<main\\b[^>]*>(.*?)</main>"), QStringLiteral("(?is)<article\\b[^>]*>(.*?)</article>")}) {
    const TFvRegexMatch M = CachedRegExMatch(ABodyText, P);
    if (M.Start >= 0) return TrimControlText(M.Group(ABodyText, 1));
  }
  return QString();
}

}  // namespace

void SetPrimaryContentDomProbe(void (*AProbe)()) { GDomProbe.store(AProbe); }

const THtmlNode* FindPrimaryCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                                      THtmlCssStylesheet* AStylesheet, double* AScore, bool* ALinkPage)
{
  TCandidateState St;
  St.Sheet = AStylesheet;
  // The walk is an argument of this call, so it has finished filling St before the second look
  // reads it.
  const bool LinkPage = PreferSubstanceOfLinkPages(St, CollectCandidateStats(St, ANode, AParentStyle, false));
  // Without any candidate this stays at the starting value of -1e30, and the result is null.
  if (AScore) *AScore = St.BestScore;
  if (ALinkPage) *ALinkPage = LinkPage;
  return St.Best;
}

QString ExtractPrimaryContentHtml(const THtmlNode* ABody, const THtmlNode* AMainNode,
                                  const THtmlResolvedStyle& ABodyStyle, THtmlCssStylesheet* AStylesheet,
                                  bool AKeepWholeMain)
{
  THtmlContentExtractionContext C;
  C.KeepWholeMain = AKeepWholeMain;
  C.BodyNode = ABody;
  C.MainNode = AMainNode;
  C.BodyStyle = ABodyStyle;
  C.Stylesheet = AStylesheet;
  C.SignatureTokens = AncestorSignatureTokens(AMainNode);
  // The chain runs from the main node upward and leaves the body out. It must be complete before
  // IsOnContentPath is asked below.
  for (const THtmlNode* N = AMainNode; N && N != ABody; N = N->Parent) C.PathNodes.push_back(N);
  QString Out;
  if (!ABody) return Out;
  for (const auto& Child : ABody->Children)
    if (Child->Kind == hnElement && IsOnContentPath(C, Child.get())) Out += ExtractPathNodeHtml(C, Child.get(), ABodyStyle);
  return TrimControlText(Out);
}

QString ExtractPrimaryContent(const QString& AHtml)
{
  QString BodyText = SanitizeUtf16Text(ExtractBodyInnerHtml(AHtml));
  // A page without usable body content is treated as a bare fragment, and its whole text goes into
  // the new body.
  if (TrimControlText(BodyText).isEmpty()) BodyText = SanitizeUtf16Text(AHtml);
  const QString Styles = ExtractStyleBlocks(AHtml);
  const QString Document = QStringLiteral("<html><head><meta charset=\"utf-8\">") + Styles +
                           QStringLiteral("</head><body>") + BodyText + QStringLiteral("</body></html>");
  try {
    // Called inside the try block, so an Exception it raises takes the same way to the fallback as
    // a parser failure.
    if (auto Probe = GDomProbe.load()) Probe();
    const std::unique_ptr<THtmlCssStylesheet> Sheet = BuildDocumentStylesheet(AHtml, 0);
    const std::unique_ptr<THtmlNode> Tree = ParseHtmlTree(Document);
    const THtmlNode* Body = FindElementByTag(Tree.get(), u"body");
    if (Body) {
      const THtmlResolvedStyle BodyStyle = ResolveNodeStyle(Body, DefaultResolvedStyle(), Sheet.get());
      bool LinkPage = false;
      // The walk resolves the body's own style, so it is given the default style as parent rather
      // than BodyStyle.
      const THtmlNode* Best = FindPrimaryCandidate(Body, DefaultResolvedStyle(), Sheet.get(), nullptr, &LinkPage);
      // A link page keeps its main node whole. The result is returned even when empty; the pattern
      // search runs only without a body or candidate, or after an Exception.
      if (Best) return ExtractPrimaryContentHtml(Body, Best, BodyStyle, Sheet.get(), LinkPage);
    }
  } catch (const Exception& E) {
    ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("lenient DOM primary-content extraction skipped: ") + E.Message());
  }
  return PatternFallback(BodyText);
}
