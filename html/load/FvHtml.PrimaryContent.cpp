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

std::atomic<void (*)()> GDomProbe{nullptr};

struct TCandidateState {
  THtmlCssStylesheet* Sheet = nullptr;
  const THtmlNode* Best = nullptr;
  double BestScore = -1e30;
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
      if (AInLink) S.LinkTextLength = S.TextLength;
    }
    return S;
  }
  if (N->Kind != hnElement) {
    for (const auto& Child : N->Children) AddContentStats(S, CollectCandidateStats(St, Child.get(), AParentStyle, AInLink));
    return S;
  }
  const QString Tag = LowerTagName(N);
  if (FastMatchText(Tag, {u"script", u"style", u"noscript", u"template", u"svg"})) return S;
  const THtmlResolvedStyle Style = ResolveNodeStyle(N, AParentStyle, St.Sheet);
  if (!IsVisibleStyle(Style)) return S;
  const bool ChildInLink = AInLink || Tag == u"a";
  if (Tag == u"img") {
    S.ImageCount = 1;
    if (ChildInLink) S.LinkCount = 1;
    return S;
  }
  for (const auto& Child : N->Children) {
    if (Child->Kind == hnElement) ++S.ElementCount;
    AddContentStats(S, CollectCandidateStats(St, Child.get(), Style, ChildInLink));
  }
  if (FastMatchText(Tag, {u"p", u"article", u"section", u"blockquote"}) && S.TextLength >= 70) ++S.ParagraphCount;
  if (IsHeadingTag(Tag) && S.TextLength > 0) ++S.HeadingCount;
  if (Tag == u"a" && (S.LinkTextLength > 0 || S.ImageCount > 0)) ++S.LinkCount;
  if (IsCandidateTag(Tag)) {
    const double Score = CandidateScore(N, Tag, S);
    if (Score > St.BestScore && (S.TextLength >= 160 || S.ParagraphCount > 1 || Tag == u"main" || Tag == u"article")) {
      St.Best = N;
      St.BestScore = Score;
    }
  }
  return S;
}

QString SerializeContentNode(const THtmlContentExtractionContext& C, const THtmlNode* N,
                             const THtmlResolvedStyle& AParentStyle);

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
  if (IsBoilerplateElement(C, N, AParentStyle)) return QString();
  const THtmlResolvedStyle Style = ResolveNodeStyle(N, AParentStyle, C.Stylesheet);
  if (!IsVisibleStyle(Style)) return QString();
  THtmlStoryRun Run = ContainerStoryRun(C, N, AParentStyle);
  const THtmlContainerLayoutKind Kind = ContainerLayoutKind(C, N, Style);
  const THtmlNode* BestChild = nullptr;
  double BestScore = 0;
  bool BestInline = false;
  for (const auto& Child : N->Children) {
    if (Child->Kind != hnElement) continue;
    const THtmlResolvedStyle CS = ResolveNodeStyle(Child.get(), Style, C.Stylesheet);
    if (!IsVisibleStyle(CS)) continue;
    const double Score = SiblingBlockScore(C, Child.get(), Style, CS, Kind);
    if (!BestChild || Score > BestScore) BestChild = Child.get(), BestScore = Score, BestInline = CS.Display == mdInline;
  }
  // Only layout containers are narrowed to the runs around their best child, and not when their own
  // scores made them one story as a whole; a list, a definition or a line of text stays whole.
  if (BestChild && !Run.Whole && !BestInline && IsStoryContainerTag(LowerTagName(N))) {
    if (!Run.Found) MergeTargetRuns(C, Run, N, AParentStyle, BestChild);
    if (Run.Found) MergeTargetRuns(C, Run, N, AParentStyle, BestChild);
  }
  QString Content;
  for (size_t I = 0; I < N->Children.size(); ++I) {
    if (Run.Found && !Run.Contains(int(I))) continue;
    Content += SerializeContentNode(C, N->Children[I].get(), Style);
  }
  return NodeOpenTagHtml(N) + Content + NodeCloseTagHtml(N);
}

QString ExtractPathNodeHtml(const THtmlContentExtractionContext& C, const THtmlNode* E,
                            const THtmlResolvedStyle& AParentStyle)
{
  if (!E || E->Kind != hnElement) return QString();
  if (E == C.MainNode) return TrimControlText(SerializeContentNode(C, E, AParentStyle));
  const THtmlResolvedStyle Style = ResolveNodeStyle(E, AParentStyle, C.Stylesheet);
  if (!IsVisibleStyle(Style)) return QString();
  const THtmlNode* PathChild = nullptr;
  int PathIndex = -1;
  for (size_t I = 0; I < E->Children.size(); ++I) {
    const THtmlNode* Child = E->Children[I].get();
    if (Child->Kind == hnElement && IsOnContentPath(C, Child)) {
      PathChild = Child;
      PathIndex = int(I);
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
  if (TrimControlText(Content).isEmpty()) return QString();
  return NodeOpenTagHtml(E) + Content + NodeCloseTagHtml(E);
}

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
                                      THtmlCssStylesheet* AStylesheet, double* AScore)
{
  TCandidateState St;
  St.Sheet = AStylesheet;
  CollectCandidateStats(St, ANode, AParentStyle, false);
  if (AScore) *AScore = St.BestScore;
  return St.Best;
}

QString ExtractPrimaryContentHtml(const THtmlNode* ABody, const THtmlNode* AMainNode,
                                  const THtmlResolvedStyle& ABodyStyle, THtmlCssStylesheet* AStylesheet)
{
  THtmlContentExtractionContext C;
  C.BodyNode = ABody;
  C.MainNode = AMainNode;
  C.BodyStyle = ABodyStyle;
  C.Stylesheet = AStylesheet;
  C.SignatureTokens = AncestorSignatureTokens(AMainNode);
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
  if (TrimControlText(BodyText).isEmpty()) BodyText = SanitizeUtf16Text(AHtml);
  const QString Styles = ExtractStyleBlocks(AHtml);
  const QString Document = QStringLiteral("<html><head><meta charset=\"utf-8\">") + Styles +
                           QStringLiteral("</head><body>") + BodyText + QStringLiteral("</body></html>");
  try {
    if (auto Probe = GDomProbe.load()) Probe();
    const std::unique_ptr<THtmlCssStylesheet> Sheet = BuildDocumentStylesheet(AHtml, 0);
    const std::unique_ptr<THtmlNode> Tree = ParseHtmlTree(Document);
    const THtmlNode* Body = FindElementByTag(Tree.get(), u"body");
    if (Body) {
      const THtmlResolvedStyle BodyStyle = ResolveNodeStyle(Body, DefaultResolvedStyle(), Sheet.get());
      const THtmlNode* Best = FindPrimaryCandidate(Body, DefaultResolvedStyle(), Sheet.get());
      if (Best) return ExtractPrimaryContentHtml(Body, Best, BodyStyle, Sheet.get());
    }
  } catch (const Exception& E) {
    ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("lenient DOM primary-content extraction skipped: ") + E.Message());
  }
  return PatternFallback(BodyText);
}
