// Story runs among the children of one container, and the boilerplate test of an element.

#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.ContentText.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"

#include <limits>

namespace {

// Picks out which neighbouring children of a container carry the story, by scoring them and
// growing a range around a strong or given child. A run builds a table of the visible element
// children, maps them to the inner node that best matches a reference, folds the similarity scores
// into Combined, and derives its thresholds from the reference entry. Ranges are handled as table
// positions and turned into child indices at the end. The boilerplate test feeds the block score
// and itself draws on the counterpart search and pair score. Scores and counterparts go through
// caches in the context, so the numeric kinds in the cache keys must stay distinct.
constexpr TFastWords kContinuationWords = {u"next",   u"continue", u"readmore", u"pagination", u"page",     u"series",
                                           u"chapter", u"followup", u"coverage", u"latest",     u"previous", u"prev"};
constexpr TFastWords kStoryClassWords = {u"article", u"story", u"content", u"body",    u"detail",  u"editorial",
                                         u"headline", u"hero", u"lead",    u"main",    u"primary", u"feature"};

// Null counts as no element, so callers can test an optional pointer and its kind in one step.
bool IsElement(const THtmlNode* N) { return N && N->Kind == hnElement; }
bool IsHeadingTag(QStringView T) { return FastMatchText(T, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}); }
bool IsCentred(const THtmlResolvedStyle& S) { return S.MarginLeftAuto && S.MarginRightAuto; }

// Weights a score differently by sign and limits both ends, so one extreme measure cannot swamp
// the sum. With 0.7, 280, 0.58, -280, a score of 500 gives 350 and is cut to 280, while -100 gives
// -58.
double Capped(double X, double P, double PMax, double N, double NMin)
{
  if (X > 0) return std::min(PMax, X * P);
  if (X < 0) return std::max(NMin, X * N);
  return 0;
}

// Threshold as a share of the reference entry's own score, with a minimum that holds when the
// reference is weak. For a minimum of 120 and a share of 0.38, a score of 1000 gives 380, but 200
// gives 76 and so 120.
double FloorOf(double V, double M, double F) { return std::max(M, V * F); }

// One row of the table. Index is the place in the container's Children, which differs from the
// row's position in Entries as soon as a text node or hidden child has been skipped.
struct TEntry {
  int Index = 0;
  const THtmlNode* Node = nullptr;
  THtmlResolvedStyle Style;
  // Combined starts as the block score and is then adjusted by most runs. The other columns stay 0
  // until a run fills them, so a new test on a column needs that column computed in the same run
  // first.
  double Combined = 0, Continuation = 0, StoryPair = 0, Pair = 0, Structure = 0, Context = 0, Container = 0;
  double Block = 0, Layout = 0;
  int Matches = 0;
  QString Tokens, Class;
};

struct TTable {
  THtmlResolvedStyle Style;
  THtmlContainerLayoutKind Kind = hlkFlow;
  std::vector<TEntry> Entries;

  // Gives -1 for a node that has no row, for instance a hidden child, so callers must check before
  // indexing.
  int PositionOf(const THtmlNode* N) const
  {
    for (size_t I = 0; I < Entries.size(); ++I)
      if (Entries[I].Node == N) return int(I);
    return -1;
  }
  // Translates a child index into a row position; -1 means that child is a text node, is hidden or
  // does not exist.
  int PositionOfIndex(int AIndex) const
  {
    for (size_t I = 0; I < Entries.size(); ++I)
      if (Entries[I].Index == AIndex) return int(I);
    return -1;
  }
  std::vector<THtmlResolvedStyle> Styles() const
  {
    std::vector<THtmlResolvedStyle> S;
    S.reserve(Entries.size());
    for (const TEntry& E : Entries) S.push_back(E.Style);
    return S;
  }
  // Copies one score column in row order. The copy is a snapshot, so the column must be complete
  // before it is handed to ExtendSimilarRun.
  std::vector<double> Column(double TEntry::*AField) const
  {
    std::vector<double> V;
    V.reserve(Entries.size());
    for (const TEntry& E : Entries) V.push_back(E.*AField);
    return V;
  }
};

// The visible element children with their styles and SiblingBlockScore as Combined.
TTable BuildTable(const THtmlContentExtractionContext& C, const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle)
{
  TTable T;
  T.Style = AStyle;
  // The layout kind has to be known before the loop because it selects the bonuses inside each
  // child's block score.
  T.Kind = ContainerLayoutKind(C, AContainer, AStyle);
  for (size_t I = 0; I < AContainer->Children.size(); ++I) {
    const THtmlNode* Child = AContainer->Children[I].get();
    if (Child->Kind != hnElement) continue;
    THtmlResolvedStyle S = ContentNodeStyle(C, Child, AStyle);
    if (!IsVisibleStyle(S)) continue;
    TEntry E;
    E.Index = int(I);
    E.Node = Child;
    E.Style = std::move(S);
    // S was moved from on the line above, so the score must read the style from E.Style.
    E.Combined = SiblingBlockScore(C, Child, AStyle, E.Style, T.Kind);
    T.Entries.push_back(std::move(E));
  }
  return T;
}

// Falls back to E itself when the search yields null, which happens when R is null or not an
// element, as with a context that has no main node. Callers therefore get a usable node for any
// non-null E.
const THtmlNode* CounterpartOr(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& S,
                               const THtmlNode* R)
{
  const THtmlNode* X = FindStoryCounterpart(C, E, S, R);
  return X ? X : E;
}

// Grows [First, Last] one entry at a time below, then above, while ATest accepts the entry.
template <typename TTest>
void ExtendBothWays(const TTable& T, int& First, int& Last, TTest ATest)
{
  while (First > 0 && ATest(T.Entries[size_t(First - 1)])) --First;
  while (size_t(Last) + 1 < T.Entries.size() && ATest(T.Entries[size_t(Last + 1)])) ++Last;
}

// Adds the neighbours that ExtendSimilarRun finds around APosition. The range can grow here but
// not shrink, and it stays as it was when that call reports no run. Combined and Pair must be
// final by now.
void WidenBySimilarRun(const THtmlContentExtractionContext& C, const TTable& T, int APosition, int& First, int& Last)
{
  int F = -1, L = -1;
  if (ExtendSimilarRun(C, T.Styles(), T.Column(&TEntry::Combined), T.Column(&TEntry::Pair), T.Kind, APosition, F, L)) {
    First = std::min(First, F);
    Last = std::max(Last, L);
  }
}

// Turns row positions into child indices, so the result may also cover skipped text and hidden
// nodes lying between. Rows with indices 1, 3 and 5 and positions 0 to 1 give the run 1 to 3. A
// negative or reversed range gives a run that is not found.
THtmlStoryRun RunOf(const TTable& T, int First, int Last)
{
  THtmlStoryRun R;
  if (First < 0 || Last < First) return R;
  R.Found = true;
  R.First = T.Entries[size_t(First)].Index;
  R.Last = T.Entries[size_t(Last)].Index;
  return R;
}

// A range over all rows narrows nothing, which is why the runs turn it down or report it
// separately.
bool SpansAll(const TTable& T, int First, int Last) { return First == 0 && size_t(Last) + 1 == T.Entries.size(); }

// Stops the counterpart search from descending into navigation. The element itself is still scored
// there; its children are not.
bool NavigationLike(const THtmlNode* E)
{
  return FastMatchText(LowerTagName(E), {u"nav", u"footer", u"menu", u"form", u"dialog"}) ||
         FastMatchText(LowerRole(E), {u"navigation", u"contentinfo"});
}

// The container's style and path child, shared by the target-driven runs.
bool TargetRunStart(const THtmlContentExtractionContext& C, const THtmlNode* AContainer, const THtmlResolvedStyle& AParent,
                    const THtmlNode* ATarget, THtmlResolvedStyle& AStyle, const THtmlNode*& APathChild)
{
  if (!IsElement(AContainer)) return false;
  AStyle = ContentNodeStyle(C, AContainer, AParent);
  if (!IsVisibleStyle(AStyle)) return false;
  // A target that does not lead to a child of this container yields null here, and the caller then
  // reports no run.
  APathChild = ChildTowards(AContainer, ATarget);
  return APathChild != nullptr;
}

// Looks the score up by both nodes and AKind and calls AMake on a miss. AMake may itself add
// entries to the same cache, so the result is held in a local and inserted afterwards rather than
// written through an earlier iterator. Each kind of score needs its own AKind, or two measures for
// the same nodes would share one value.
template <typename TMake>
double CachedPairScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B, int AKind, TMake AMake)
{
  const THtmlContentKey K{A, B, AKind};
  if (const auto It = C.Caches.Scores.find(K); It != C.Caches.Scores.end()) return It->second;
  ChargeContentWork(C);
  const double V = AMake();
  C.Caches.Scores.emplace(K, V);
  return V;
}

}  // namespace

static double ComputeSiblingBlockScore(const THtmlContentExtractionContext& C, const THtmlNode* AChild,
                                       const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& S,
                                       THtmlContainerLayoutKind AKind);

// The key holds the child, the layout kind and the container's hidden flag, but not S. The same
// child must thus come with the same style, since a later call with another S gets the stored
// value. Two key numbers are reserved per layout kind: kind value 3 under a hidden container gives
// 80 + 6 + 1 = 87.
double SiblingBlockScore(const THtmlContentExtractionContext& C, const THtmlNode* AChild,
                         const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& S,
                         THtmlContainerLayoutKind AKind)
{
  if (!IsElement(AChild)) return -1000000;
  return CachedPairScore(C, AChild, nullptr, 80 + int(AKind) * 2 + (AContainerStyle.VisibilityHidden ? 1 : 0),
                         [&]() -> double { return ComputeSiblingBlockScore(C, AChild, AContainerStyle, S, AKind); });
}

// Starts from text volume, then adds bonuses for tag, tokens, width and layout. For a tag that is
// not a candidate, 400 plain characters, 2 paragraphs, 5 punctuation marks and no heading, image
// or link give 400 + 320 + 120 = 840 as the starting value.
static double ComputeSiblingBlockScore(const THtmlContentExtractionContext& C, const THtmlNode* AChild,
                                       const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& S,
                                       THtmlContainerLayoutKind AKind)
{
  const THtmlContentStats St = CollectTextStats(C, AChild, AContainerStyle, false);
  const QString Tag = LowerTagName(AChild);
  const double Plain = St.PlainLength(), Density = St.LinkDensity();
  double R = IsCandidateTag(Tag) ? CandidateScore(AChild, Tag, St)
                                 : Plain + 160.0 * St.ParagraphCount + 24.0 * std::min(St.PunctuationCount, 16) +
                                       80.0 * St.HeadingCount + 15.0 * std::min(St.ImageCount, 8) - 10.0 * St.LinkCount -
                                       700.0 * Density;
  // Headings hold little text, so the 520 lets a short one outweigh the step penalty of up to 220
  // in ContainerStoryRun.
  if (IsHeadingTag(Tag)) R += 520;
  else if (Tag == u"p" || Tag == u"figure") R += 180;
  else if (Tag == u"ul" || Tag == u"ol") R -= 120;
  const QString Tokens = CachedNodeTokenText(C, AChild);
  if (TextContainsAny(Tokens, {u"content", u"article", u"story", u"main", u"detail", u"headline"})) R += 260;
  R += ContainerScore(C, AChild, S, St);
  // Between columns, width and role say more than text. A 60% column with flex grow 1 gains 320 +
  // 180 = 500, while a 20% aside with a sidebar token loses 220 + 650 + 320 = 1190. Widths between
  // 24% and 45% change nothing.
  if (IsSideBySideLayout(AKind)) {
    if (S.WidthPercent >= 45) R += 320;
    else if (S.WidthPercent > 0 && S.WidthPercent <= 24) R -= 220;
    if (S.FlexGrow >= 1) R += 180;
    if (S.GridColumnSpan > 1) R += 160;
    if (S.Display == mdTableCell || Tag == u"td" || Tag == u"th") R += 220;
    if (S.FloatKind == mfLeft || S.FloatKind == mfRight) R += 140;
    if (IsCentred(S)) R += 90;
    if (Tag == u"aside" || Tag == u"nav") R -= 650;
    if (TextContainsAny(Tokens, {u"sidebar", u"rail", u"meta", u"related", u"share"})) R -= 320;
  } else if (AKind == hlkTableSection) {
    if (S.Display == mdTableRow || Tag == u"tr") R += 160;
    if (Tag == u"thead" || Tag == u"tfoot") R -= 90;
    if (Tag == u"tbody" || Tag == u"section") R += 80;
  } else if (AKind == hlkColumn) {
    if (S.WidthPercent >= 60) R += 120;
    if (S.FlexGrow >= 1) R += 80;
  }
  if (IsCentred(S) && ((S.WidthPercent >= 45 && S.WidthPercent <= 92) || S.MaxWidthPx >= 420 || S.WidthPx >= 320))
    R += 220;
  if (S.PositionKind == mpAbsolute) R -= 120;
  // Large enough to sink an ordinary block: a score of 1200 becomes -1400, below the Combined
  // limits used when runs are extended. Elements on the content path are exempt inside the test
  // itself.
  if (IsBoilerplateElement(C, AChild, AContainerStyle)) R -= 2600;
  return R;
}

// A is the reference and B the node being judged. Role, text length and link density are read from
// B alone, so swapping the arguments changes the result. A body block of 600 characters in 3
// paragraphs with density 0.1 and no heading or image gains 145 + 130 + 90 + 55 = 420 on top of
// the similarities; the length bonus of 132 is capped at 130.
double StoryPairScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 68, [&]() -> double {
  if (!IsElement(A) || !IsElement(B)) return 0;
  double R = BlockStructureSimilarity(C, A, B) + 0.36 * LayoutSimilarity(C, A, B) +
             0.18 * StoryContinuationScore(C, A, B) + 0.22 * StoryContextScore(C, A, B) +
             0.12 * StructuralPathSimilarity(C, A, B);
  const THtmlContentStats S = NodeTextStats(C, B);
  switch (BlockRoleOf(C, B, S)) {
    case hbrHeading: R += 70; break;
    case hbrHero: R += 110; break;
    case hbrLead: R += 95; break;
    case hbrBody: R += 145; break;
    case hbrMedia: R += 45; break;
    case hbrMeta: R -= 260; break;
    default: break;
  }
  const double Own = S.PlainLength(), Density = S.LinkDensity();
  if (Own >= 120) R += std::min(130.0, 0.22 * Own);
  else if (Own < 36) R -= 55;
  if (S.ParagraphCount > 1) R += 90;
  else if (S.ParagraphCount == 0 && S.HeadingCount == 0 && S.ImageCount == 0 && Own < 90) R -= 70;
  if (S.HeadingCount > 0) R += std::min(70.0, 24.0 * S.HeadingCount);
  if (S.ImageCount > 0) R += std::min(45.0, 12.0 * S.ImageCount);
  // A short block made almost wholly of links is pushed down even if its structure resembles the
  // reference; a long one with few links is rewarded.
  if (Density > 0.78 && Own < 260) R -= 180;
  else if (Density < 0.34 && Own >= 120) R += 55;
  return R;
  });
}

// Searches E and its descendants for the node most like R, so that a wrapper is compared through
// its real content. The result is non-null whenever E and R are elements.
const THtmlNode* FindStoryCounterpart(const THtmlContentExtractionContext& C, const THtmlNode* E,
                                      const THtmlResolvedStyle& AParentStyle, const THtmlNode* R)
{
  if (!IsElement(E) || !IsElement(R)) return nullptr;
  // Hidden and visible parent styles get separate keys because inherited visibility decides which
  // nodes the search may visit.
  const THtmlContentKey Key{E, R, AParentStyle.VisibilityHidden ? 72 : 71};
  if (const auto It = C.Caches.Nodes.find(Key); It != C.Caches.Nodes.end()) return It->second;
  const THtmlNode* Best = nullptr;
  double BestScore = -1e30;
  int Visits = 0;
  // Depth-first walk limited to 48 nodes and four levels below E. Hidden nodes use up part of that
  // budget too, as the count is raised before their style is checked.
  std::function<void(const THtmlNode*, const THtmlResolvedStyle&, int)> Visit = [&](const THtmlNode* N,
                                                                                    const THtmlResolvedStyle& PS, int D) {
    if (Visits >= 48) return;
    ++Visits;
    std::optional<THtmlResolvedStyle> SOwn;
    const THtmlResolvedStyle& S = ContentNodeStyle(C, N, PS, SOwn);
    if (!IsVisibleStyle(S)) return;
    // Each level costs 18 and E itself gains 26, so a deeper node must be clearly better. If E
    // scores 300 it stands at 326, and a direct child needs more than 344 to replace it. On a tie
    // the node visited first stays.
    double Score = StoryPairScore(C, R, N) - 18.0 * D;
    if (N == E) Score += 26;
    if (!Best || Score > BestScore) Best = N, BestScore = Score;
    if (D < 4 && !NavigationLike(N))
      for (const auto& Child : N->Children) {
        if (Visits >= 48) break;
        if (Child->Kind == hnElement) Visit(Child.get(), S, D + 1);
      }
  };
  Visit(E, AParentStyle, 0);
  // Best is still null when E is hidden; E is then stored as its own counterpart.
  C.Caches.Nodes.emplace(Key, Best ? Best : E);
  return Best ? Best : E;
}

// Measures how closely E resembles the context's main node; without a main node, or for the main
// node itself, it is 0. The key names E but not the main node, so stored values hold for one main
// node only.
double MainNodeAffinity(const THtmlContentExtractionContext& C, const THtmlNode* E)
{
  const THtmlNode* M = C.MainNode;
  if (!M || !IsElement(E) || !IsElement(M) || E == M) return 0;
  return CachedPairScore(C, E, nullptr, 73, [&]() -> double {
  const THtmlNode* Cp = FindStoryCounterpart(C, E, ZeroResolvedStyle(), M);
  if (!Cp) Cp = E;
  double Score = StoryPairScore(C, M, Cp);
  const THtmlNode* P = E->Parent;
  // Siblings of the main node can also be compared by layout, which needs their shared parent's
  // style. For other elements this part adds nothing.
  if (P && P == M->Parent && P->Kind == hnElement) {
    std::optional<THtmlResolvedStyle> PSOwn;
    const THtmlResolvedStyle& PS = ContentNodeStyle(C, P, ZeroResolvedStyle(), PSOwn);
    if (IsVisibleStyle(PS)) {
      std::optional<THtmlResolvedStyle> MSOwn;
      const THtmlResolvedStyle& MS = ContentNodeStyle(C, M, PS, MSOwn);
      std::optional<THtmlResolvedStyle> ESOwn;
      const THtmlResolvedStyle& ES = ContentNodeStyle(C, E, PS, ESOwn);
      Score += 0.44 * SiblingPairScore(C, M, MS, E, ES, ContainerLayoutKind(C, P, PS));
    }
  }
  // Token matches are counted on the counterpart rather than on E, so words elsewhere in a wrapper
  // do not raise the score.
  if (!C.SignatureTokens.isEmpty()) Score += 0.35 * SignatureMatchBonus(SignatureTokenMatchCount(C, Cp));
  return Score;
  });
}

static bool ComputeBoilerplate(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& AParentStyle);

// The content path is checked before the cache, so an element on it is kept whatever verdict is
// stored. The verdict is held as 0 or 1 in the score cache, with separate kinds for visible and
// hidden parents.
bool IsBoilerplateElement(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& AParentStyle)
{
  if (!IsElement(E) || IsOnContentPath(C, E)) return false;
  return CachedPairScore(C, E, nullptr, AParentStyle.VisibilityHidden ? 75 : 74,
                         [&]() -> double { return ComputeBoilerplate(C, E, AParentStyle); }) != 0;
}

static bool ComputeBoilerplate(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& AParentStyle)
{
  const QString Tag = LowerTagName(E);
  // These tags hold no readable story text, so neither signature matches nor affinity can keep
  // them.
  if (FastMatchText(Tag, {u"script", u"style", u"noscript", u"template"})) return true;
  const QString Role = LowerRole(E);
  const QString Tokens = CachedNodeTokenText(C, E);
  const bool ContentWord = TextContainsAny(Tokens, {u"content", u"article", u"story", u"main", u"post", u"entry", u"body",
                                                    u"headline", u"detail", u"editorial", u"primary"});
  const bool ChromeWord = TextContainsAny(
      Tokens, {u"nav", u"menu", u"footer", u"header", u"aside", u"share", u"social", u"related", u"recommend", u"promo",
               u"advert", u"banner", u"cookie", u"consent", u"toolbar", u"breadcrumb", u"sidebar", u"comment", u"subscribe"});
  const THtmlContentStats S = CollectTextStats(C, E, AParentStyle, false);
  const double Own = S.PlainLength(), Density = S.LinkDensity();
  const bool ChromeTag = FastMatchText(Tag, {u"nav", u"aside", u"footer", u"form", u"menu", u"dialog"});
  const bool ChromeRole = FastMatchText(Role, {u"navigation", u"complementary", u"contentinfo"});
  const bool ChromeElement = ChromeTag || ChromeRole;
  const int Matches = C.SignatureTokens.isEmpty() ? 0 : SignatureTokenMatchCount(C, E);
  const bool Substance = S.HeadingCount > 0 || S.ImageCount > 0;
  // The boilerplate rules are asked first: the keep rules only ever turn a yes into a no, and the
  // affinity they need (a counterpart search over the subtree) is the costly part. A short
  // cluster of links counts; a line of text with a few linked words (a signature) does not.
  const bool Boilerplate =
      (ChromeTag && Own < 900) || (ChromeRole && Own < 1000) ||
      (ChromeWord && !ContentWord && ((Density > 0.35 && Own < 1200) || (S.LinkCount > 7 && Own < 260))) ||
      (S.TextLength < 90 && S.ImageCount == 0 && S.LinkCount > 3 && S.ElementCount > 3 && Density >= 0.5) ||
      (Density > 0.72 && Own < 220 && S.LinkCount > 5);
  if (!Boilerplate) return false;
  // Two ways to be kept. This one tolerates more links but asks for an affinity of 240; the next
  // demands fewer links and no chrome word or tag, and is then content with 180 or one signature
  // match. At affinity 200, a plain block with density 0.5 and 80 characters stays, while one with
  // density 0.7 goes.
  const bool AffineKeeps = Density <= 0.78 && (Own >= 40 || Substance);
  const bool MatchKeeps = !ChromeWord && !ChromeElement && Density <= 0.6 && S.LinkCount < 12 && (Own >= 60 || Substance);
  if (MatchKeeps && Matches > 0) return false;
  // Affinity is computed just when a keep rule could use it. Chrome tags and roles get 0, which
  // fails both tests below, so an aside of 500 characters stays boilerplate however much it
  // resembles the main node.
  const double Affinity = ChromeElement || !(AffineKeeps || MatchKeeps) ? 0 : MainNodeAffinity(C, E);
  if (Affinity >= 240 && AffineKeeps) return false;
  if (Affinity >= 180 && MatchKeeps) return false;
  return true;
}

// Lists are left out, so ContainerStoryRun gives no run for a ul or ol. The target-driven runs do
// not ask this question.
bool IsStoryContainerTag(QStringView ATag)
{
  return FastMatchText(ATag, {u"body", u"main", u"article", u"section", u"div", u"td", u"tr", u"table", u"tbody", u"thead",
                              u"tfoot"});
}

// Scores the children twice: first alone, to choose the strongest as reference, then by likeness
// to that reference. Side-by-side layouts need one dominant column; the others use the
// best-summing stretch of children. Either range is then widened by thresholds taken from its
// strongest entry.
THtmlStoryRun ContainerStoryRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                                const THtmlResolvedStyle& AParentStyle)
{
  THtmlStoryRun None;
  if (!IsElement(AContainer)) return None;
  if (!IsStoryContainerTag(LowerTagName(AContainer))) return None;
  std::optional<THtmlResolvedStyle> CSOwn;
  const THtmlResolvedStyle& CS = ContentNodeStyle(C, AContainer, AParentStyle, CSOwn);
  if (!IsVisibleStyle(CS)) return None;
  TTable T = BuildTable(C, AContainer, CS);
  const double RunThreshold = T.Kind == hlkImplicitRow ? 240 : 300;
  const double StepPenalty = T.Kind == hlkTableSection ? 140 : 220;
  const double MinRunSum = T.Kind == hlkTableSection ? 260 : 420;
  // Signature bonuses must be in place before the reference is picked, since they can change which
  // entry is strongest.
  if (!C.SignatureTokens.isEmpty() && IsOnContentPath(C, AContainer))
    for (TEntry& E : T.Entries) E.Combined += SignatureMatchBonus(SignatureTokenMatchCount(C, E.Node));
  if (T.Entries.size() < 3) return None;
  size_t RefPos = 0;
  for (size_t I = 1; I < T.Entries.size(); ++I)
    if (T.Entries[I].Combined > T.Entries[RefPos].Combined) RefPos = I;
  const TEntry& Ref = T.Entries[RefPos];
  const THtmlNode* RefNode = Ref.Node;
  const THtmlResolvedStyle RefStyle = Ref.Style;
  // The reference is narrowed to its part nearest the main node, and the entries are then compared
  // with that part, not with the whole wrapper. Pair still uses the two children themselves, as it
  // judges layout.
  const THtmlNode* R = CounterpartOr(C, RefNode, CS, C.MainNode);
  for (TEntry& E : T.Entries) {
    const THtmlNode* Cp = CounterpartOr(C, E.Node, CS, R);
    E.Continuation = StoryContinuationScore(C, R, Cp);
    E.StoryPair = StoryPairScore(C, R, Cp);
    E.Pair = SiblingPairScore(C, RefNode, RefStyle, E.Node, E.Style, T.Kind);
    // The caps let likeness add at most 340 + 200 + 280 = 820 and take away at most 220 + 180 +
    // 280 = 680.
    E.Combined += Capped(E.Continuation, 0.55, 340, 0.35, -220) + Capped(E.StoryPair, 0.18, 200, 0.12, -180) +
                  Capped(E.Pair, 0.7, 280, 0.58, -280);
  }
  const int N = int(T.Entries.size());
  if (IsSideBySideLayout(T.Kind)) {
    int Best = 0;
    for (int I = 1; I < N; ++I)
      if (T.Entries[size_t(I)].Combined > T.Entries[size_t(Best)].Combined) Best = I;
    double Second = -std::numeric_limits<double>::infinity();
    for (int I = 0; I < N; ++I)
      if (I != Best) Second = std::max(Second, T.Entries[size_t(I)].Combined);
    const TEntry& B = T.Entries[size_t(Best)];
    if (B.Combined < RunThreshold) return None;
    // The winner must lead by 140 points and by 22%. A runner-up at 500 demands 640, one at 1000
    // demands 1220. For a negative runner-up the fixed margin decides, because multiplying by 1.22
    // lowers it further.
    if (N > 1 && std::max(Second + 140, 1.22 * Second) > B.Combined) return None;
    int First = Best, Last = Best;
    WidenBySimilarRun(C, T, Best, First, Last);
    const double TC = FloorOf(B.Combined, 120, 0.38), TX = FloorOf(B.Continuation, 170, 0.4),
                 TP = FloorOf(B.Pair, 130, 0.46), TS = FloorOf(B.StoryPair, 165, 0.24);
    // The passes run in turn, each starting from the range the last one left. An entry rejected by
    // one measure can thus be admitted by the next, which opens the way to the entries behind it.
    ExtendBothWays(T, First, Last, [&](const TEntry& E) {
      return (E.Combined >= TC && E.Pair > -150) || E.Pair >= TP || E.StoryPair >= TS;
    });
    ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.Continuation >= TX && E.Combined > -220; });
    ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.StoryPair >= TS && E.Combined > -230; });
    ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.Pair >= TP && E.Combined > -240; });
    if (SpansAll(T, First, Last)) return None;
    return RunOf(T, First, Last);
  }
  // Maximum-sum segment of the scores less the step penalty.
  // Boilerplate (a share bar between headline and text) is dropped on its own: it neither adds to
  // a segment nor breaks it.
  double BestSum = -std::numeric_limits<double>::infinity(), Sum = 0;
  int Start = 0, First = -1, Last = -1;
  for (int I = 0; I < N; ++I) {
    if (IsBoilerplateElement(C, T.Entries[size_t(I)].Node, CS)) continue;
    // A stretch whose sum has dropped to 0 or less cannot help what follows, so a new one starts
    // here. With a penalty of 220, scores 600, 100, 700 sum to 380, 260, 740 and keep all three;
    // with -300 in the middle the sum falls to -140 and the third starts afresh at 480.
    if (Sum <= 0) Sum = 0, Start = I;
    Sum += T.Entries[size_t(I)].Combined - StepPenalty;
    if (Sum > BestSum) BestSum = Sum, First = Start, Last = I;
  }
  // Also catches a container whose entries are all boilerplate: the sum is then still minus
  // infinity and First is -1, which must not reach the code below.
  if (BestSum < MinRunSum) return None;
  // A stretch over all rows is reported through Whole instead of as a range. Boilerplate inside
  // the stretch does not prevent this, but boilerplate as the first or last row does.
  if (SpansAll(T, First, Last)) {
    None.Whole = true;
    return None;
  }
  // A heading or paragraph directly above may have been cut off by the step penalty alone, so one
  // such entry is taken back even at a slightly negative score.
  if (First > 0) {
    const TEntry& E = T.Entries[size_t(First - 1)];
    const QString Tag = LowerTagName(E.Node);
    if ((IsHeadingTag(Tag) || Tag == u"p") && E.Combined > -120) --First;
  }
  // Below the stretch a paragraph or figure is taken back under a tighter limit, and a heading is
  // not.
  if (Last + 1 < N) {
    const TEntry& E = T.Entries[size_t(Last + 1)];
    const QString Tag = LowerTagName(E.Node);
    if ((Tag == u"p" || Tag == u"figure") && E.Combined > -60) ++Last;
  }
  // The strongest entry may lie anywhere in the range, so it is looked up again to seed the
  // similar run and set the thresholds.
  int Anchor = First;
  for (int I = First + 1; I <= Last; ++I)
    if (T.Entries[size_t(I)].Combined > T.Entries[size_t(Anchor)].Combined) Anchor = I;
  WidenBySimilarRun(C, T, Anchor, First, Last);
  const TEntry& A = T.Entries[size_t(Anchor)];
  const double TX = FloorOf(A.Continuation, 185, 0.42), TP = FloorOf(A.Pair, 125, 0.4),
               TS = FloorOf(A.StoryPair, 170, 0.26);
  ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.Continuation >= TX && E.Combined > -240; });
  ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.StoryPair >= TS && E.Combined > -235; });
  ExtendBothWays(T, First, Last, [&](const TEntry& E) { return E.Pair >= TP && E.Combined > -240; });
  return RunOf(T, First, Last);
}

// Finds a run that contains the child at APathIndex. The container's own run is preferred if it
// covers that child; otherwise, in stacked layouts, a range is grown outwards from the child.
THtmlStoryRun PathStoryRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, int APathIndex)
{
  THtmlStoryRun None;
  if (!IsElement(AContainer) || APathIndex < 0) return None;
  const THtmlStoryRun Own = ContainerStoryRun(C, AContainer, AParentStyle);
  if (Own.Contains(APathIndex)) return Own;
  std::optional<THtmlResolvedStyle> CSOwn;
  const THtmlResolvedStyle& CS = ContentNodeStyle(C, AContainer, AParentStyle, CSOwn);
  if (!IsVisibleStyle(CS)) return None;
  // The table is built afresh, so Combined starts again from the block scores without the
  // adjustments ContainerStoryRun made to its own table.
  TTable T = BuildTable(C, AContainer, CS);
  if (!IsStackedLayout(T.Kind)) return None;
  const int PathPos = T.PositionOfIndex(APathIndex);
  if (PathPos < 0) return None;
  for (TEntry& E : T.Entries) {
    if (!C.SignatureTokens.isEmpty()) {
      E.Matches = SignatureTokenMatchCount(C, E.Node);
      E.Combined += SignatureMatchBonus(E.Matches);
    }
    E.Container = ContainerScore(C, E.Node, E.Style, CollectTextStats(C, E.Node, CS, false));
  }
  const THtmlNode* PathChild = T.Entries[size_t(PathPos)].Node;
  const THtmlResolvedStyle PathStyle = T.Entries[size_t(PathPos)].Style;
  const THtmlNode* R = CounterpartOr(C, PathChild, CS, C.MainNode);
  for (TEntry& E : T.Entries) {
    const THtmlNode* Cp = CounterpartOr(C, E.Node, CS, R);
    E.Continuation = StoryContinuationScore(C, R, Cp);
    E.Structure = StructuralPathSimilarity(C, R, Cp);
    E.Context = StoryContextScore(C, R, Cp);
    E.StoryPair = StoryPairScore(C, R, Cp);
    E.Pair = SiblingPairScore(C, PathChild, PathStyle, E.Node, E.Style, T.Kind);
    E.Combined += Capped(E.StoryPair, 0.14, 180, 0.1, -170) + Capped(E.Pair, 0.64, 240, 0.55, -250);
  }
  const TEntry& P = T.Entries[size_t(PathPos)];
  // Thresholds follow the path child and are low, because its place in the story is taken as
  // given. A path child with Combined 1000 lets in neighbours from 160 upwards.
  const double TC = FloorOf(P.Combined, 40, 0.16), TK = FloorOf(P.Container, 120, 0.45),
               TX = FloorOf(P.Context, 110, 0.3), TN = FloorOf(P.Continuation, 180, 0.35),
               TP = FloorOf(P.Pair, 130, 0.38), TY = FloorOf(P.StoryPair, 160, 0.24);
  int First = PathPos, Last = PathPos;
  WidenBySimilarRun(C, T, PathPos, First, Last);
  // One good measure is enough to join, and weaker signs such as a signature match, a heading tag,
  // a title-like token or a centred box suffice while Combined is not too low.
  auto Member = [&](const TEntry& E) {
    // Boilerplate is refused before any score is looked at. As growth ends at the first refusal,
    // such an entry also shuts out whatever lies behind it.
    if (!IsVisibleStyle(E.Style) || IsBoilerplateElement(C, E.Node, CS)) return false;
    if (E.Continuation >= TN || E.Pair >= TP || E.Structure >= 185 || E.Context >= TX || E.StoryPair >= TY ||
        E.Container >= TK || E.Combined >= TC)
      return true;
    if (E.Matches > 0 && (E.Container >= 0 || E.Combined > -120)) return true;
    const QString Tag = LowerTagName(E.Node);
    if ((IsHeadingTag(Tag) || FastMatchText(Tag, {u"p", u"figure", u"header", u"blockquote"})) && E.Combined > -180)
      return true;
    if (TextContainsAny(CachedNodeTokenText(C, E.Node), {u"headline", u"title", u"hero", u"lead", u"intro", u"summary", u"deck",
                                                u"standfirst", u"eyebrow", u"kicker"}) &&
        E.Combined > -260)
      return true;
    const THtmlResolvedStyle& S = E.Style;
    return IsCentred(S) && ((S.WidthPercent >= 45 && S.WidthPercent <= 95) || S.MaxWidthPx >= 360 || S.WidthPx >= 260) &&
           E.Combined > -220;
  };
  ExtendBothWays(T, First, Last, Member);
  // The path child alone says nothing new to the caller, so a range that did not grow counts as no
  // run.
  if (First == PathPos && Last == PathPos) return None;
  return RunOf(T, First, Last);
}

// Grows a run around the child leading to ATarget by block structure and layout. Entries are
// compared with the target itself, not with a counterpart inside the path child, and any layout
// kind is accepted.
THtmlStoryRun StructureRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget)
{
  THtmlStoryRun None;
  THtmlResolvedStyle CS;
  const THtmlNode* PathChild = nullptr;
  if (!TargetRunStart(C, AContainer, AParentStyle, ATarget, CS, PathChild)) return None;
  TTable T = BuildTable(C, AContainer, CS);
  const int PathPos = T.PositionOf(PathChild);
  if (T.Entries.size() < 2 || PathPos < 0) return None;
  const THtmlResolvedStyle PathStyle = T.Entries[size_t(PathPos)].Style;
  for (TEntry& E : T.Entries) {
    const THtmlNode* Cp = CounterpartOr(C, E.Node, CS, ATarget);
    E.Block = BlockStructureSimilarity(C, ATarget, Cp);
    E.Layout = LayoutSimilarity(C, ATarget, Cp);
    E.Context = StoryContextScore(C, ATarget, Cp);
    E.Pair = SiblingPairScore(C, PathChild, PathStyle, E.Node, E.Style, T.Kind);
    E.Combined += Capped(E.Layout, 0.46, 200, 0.34, -180) + Capped(E.Pair, 0.62, 220, 0.48, -220);
  }
  const TEntry& P = T.Entries[size_t(PathPos)];
  const double TC = FloorOf(P.Combined, 35, 0.12), TB = FloorOf(P.Block, 160, 0.42), TL = FloorOf(P.Layout, 120, 0.38),
               TP = FloorOf(P.Pair, 135, 0.44), TX = FloorOf(P.Context, 120, 0.32);
  int First = PathPos, Last = PathPos;
  WidenBySimilarRun(C, T, PathPos, First, Last);
  // Block, layout and pair likeness each need a Combined above a lower limit; strong context or a
  // sufficient Combined is enough alone.
  ExtendBothWays(T, First, Last, [&](const TEntry& E) {
    return (E.Block >= TB && E.Combined > -260) || (E.Layout >= TL && E.Combined > -240) ||
           (E.Pair >= TP && E.Combined > -240) || E.Context >= TX || E.Combined >= TC;
  });
  if ((First == PathPos && Last == PathPos) || SpansAll(T, First, Last)) return None;
  return RunOf(T, First, Last);
}

// Leaves the choice of range wholly to ExtendSimilarRun, with no threshold passes afterwards.
// Combined is therefore adjusted with smaller weights than in the other runs that use StoryPair.
THtmlStoryRun PairRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                      const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget)
{
  THtmlStoryRun None;
  THtmlResolvedStyle CS;
  const THtmlNode* PathChild = nullptr;
  if (!TargetRunStart(C, AContainer, AParentStyle, ATarget, CS, PathChild)) return None;
  TTable T = BuildTable(C, AContainer, CS);
  const int PathPos = T.PositionOf(PathChild);
  if (T.Entries.size() < 2 || PathPos < 0) return None;
  const THtmlResolvedStyle PathStyle = T.Entries[size_t(PathPos)].Style;
  const THtmlNode* R = CounterpartOr(C, PathChild, CS, ATarget);
  for (TEntry& E : T.Entries) {
    const THtmlNode* Cp = CounterpartOr(C, E.Node, CS, R);
    E.StoryPair = StoryPairScore(C, R, Cp);
    E.Pair = SiblingPairScore(C, PathChild, PathStyle, E.Node, E.Style, T.Kind);
    E.Combined += Capped(E.StoryPair, 0.12, 160, 0.08, -140) + Capped(E.Pair, 0.55, 180, 0.42, -180);
  }
  int First = -1, Last = -1;
  if (!ExtendSimilarRun(C, T.Styles(), T.Column(&TEntry::Combined), T.Column(&TEntry::Pair), T.Kind, PathPos, First, Last))
    return None;
  if (SpansAll(T, First, Last)) return None;
  return RunOf(T, First, Last);
}

// Names the kind of story block; an empty string means none fits. Tokens come from both nodes, the
// tag from E, and role and text figures from the counterpart. The first matching rule wins, so
// their order is part of the result.
QString StoryClassOf(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlNode* Cp)
{
  if (!IsElement(E) || !IsElement(Cp)) return QString();
  const THtmlContentStats S = NodeTextStats(C, Cp);
  const THtmlContentBlockRole Role = BlockRoleOf(C, Cp, S);
  const QString Tokens = CachedNodeTokenText(C, E) + u' ' + CachedNodeTokenText(C, Cp);
  const double Own = S.PlainLength(), Density = S.LinkDensity();
  // Asked before the meta role, so a short link block with a continuation word, say 12 characters
  // at density 0.9 with one link, becomes story-flow even if its role is meta.
  if (TextContainsAny(Tokens, kContinuationWords) && (S.HeadingCount > 0 || Own >= 8) && S.LinkCount <= 18 &&
      Density <= 0.94)
    return QStringLiteral("story-flow");
  if (Role == hbrMeta) return QStringLiteral("meta");
  const QString Tag = LowerTagName(E);
  if (TextContainsAny(Tokens, {u"card", u"teaser", u"tile", u"item", u"entry", u"post", u"listing", u"result", u"module",
                               u"collection", u"stream"}) ||
      ((Tag == u"article" || Tag == u"li") && (S.HeadingCount > 0 || S.ParagraphCount > 0) && Own >= 40))
    return QStringLiteral("story-card");
  if (Role == hbrHero || Role == hbrLead || Role == hbrBody) return QStringLiteral("story-main");
  const bool StoryWord = TextContainsAny(Tokens, kStoryClassWords);
  // A heading or media block with neither a story word nor 40 characters falls through and ends up
  // with no class.
  if (Role == hbrHeading || Role == hbrMedia) {
    if (StoryWord || Own >= 40) return QStringLiteral("story-aux");
  }
  return StoryWord ? QStringLiteral("story-main") : QString();
}

// Differing classes go together unless one is meta, which matches just itself. An empty class
// matches nothing, not even another empty one.
bool StoryClassesCompatible(QStringView A, QStringView B)
{
  if (A.isEmpty() || B.isEmpty()) return false;
  if (FastSameText(A, B)) return true;
  return !FastSameText(A, u"meta") && !FastSameText(B, u"meta");
}

// Grows a run around the path child from entries of compatible class, and may step over a single
// weaker entry if a member follows it. Combined keeps its block score here; likeness is tested
// through the separate columns.
THtmlStoryRun StoryClassRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                            const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget)
{
  THtmlStoryRun None;
  THtmlResolvedStyle CS;
  const THtmlNode* PathChild = nullptr;
  if (!TargetRunStart(C, AContainer, AParentStyle, ATarget, CS, PathChild)) return None;
  TTable T = BuildTable(C, AContainer, CS);
  if (!IsStackedLayout(T.Kind)) return None;
  const int PathPos = T.PositionOf(PathChild);
  if (T.Entries.size() < 2 || PathPos < 0) return None;
  const THtmlResolvedStyle PathStyle = T.Entries[size_t(PathPos)].Style;
  const THtmlNode* R = CounterpartOr(C, PathChild, CS, ATarget);
  const QString RefClass = StoryClassOf(C, PathChild, R);
  if (RefClass.isEmpty() || RefClass == u"meta") return None;
  // Runs parallel to T.Entries, one counterpart per row, and must be filled in the same order
  // because Bridge looks it up by row position.
  std::vector<const THtmlNode*> Counterparts;
  for (TEntry& E : T.Entries) {
    E.Tokens = CachedNodeTokenText(C, E.Node);
    const THtmlNode* Cp = CounterpartOr(C, E.Node, CS, R);
    Counterparts.push_back(Cp);
    if (Cp != E.Node) E.Tokens += u' ' + CachedNodeTokenText(C, Cp);
    E.Class = StoryClassOf(C, E.Node, Cp);
    E.Block = BlockStructureSimilarity(C, R, Cp);
    E.Context = StoryContextScore(C, R, Cp);
    E.Pair = SiblingPairScore(C, PathChild, PathStyle, E.Node, E.Style, T.Kind);
  }
  const TEntry& P = T.Entries[size_t(PathPos)];
  // The minimum for Combined is negative: a path child at 1000 sets it to 60, while one at -2000
  // would give -120 and is held at -80.
  const double TB = FloorOf(P.Block, 170, 0.34), TX = FloorOf(P.Context, 120, 0.28), TP = FloorOf(P.Pair, 120, 0.34),
               TS = FloorOf(P.Combined, -80, 0.06);
  // Entries of class story-flow pass with lower marks, since links to further parts look less like
  // the story body. With the smallest TB of 170 and TX of 120, a continuation word needs a block
  // score of 81.6 and a context of 52.8.
  auto Member = [&](const TEntry& E) {
    if (!StoryClassesCompatible(E.Class, RefClass)) return false;
    const bool Flow = E.Class == u"story-flow";
    if (!(E.Combined > (Flow ? -360 : -280))) return false;
    if (Flow && TextContainsAny(E.Tokens, kContinuationWords) && E.Block >= 0.48 * TB && E.Context >= 0.44 * TX)
      return true;
    if (Flow && E.Block >= 0.62 * TB && E.Context >= 0.56 * TX && E.Pair >= 0.46 * TP) return true;
    return E.Block >= TB || E.Context >= TX || (E.Pair >= TP && E.Combined >= TS);
  };
  // Accepts entries that may lie between two members, such as a byline, date or short heading. It
  // is not enough for joining by itself; the loops below also require a member on the far side.
  auto Bridge = [&](const TEntry& E) {
    if (!(E.Combined > -320)) return false;
    // The row number comes from the address, so E must be a reference into T.Entries and not a
    // copy.
    const size_t I = size_t(&E - T.Entries.data());
    const THtmlNode* Cp = Counterparts[I];
    const THtmlContentStats S = NodeTextStats(C, Cp);
    const double Own = S.PlainLength(), Density = S.LinkDensity();
    const QString Text = CachedNodeTokenText(C, E.Node) + u' ' + CachedNodeTokenText(C, Cp);
    if (E.Class == u"story-aux" && Density <= 0.7 && Own <= 360 && (S.HeadingCount > 0 || Own >= 20)) return true;
    if (E.Class == u"story-flow" && Density <= 0.84 && S.LinkCount < 28 && E.Block >= 0.52 * TB &&
        E.Context >= 0.5 * TX && E.Pair >= 0.38 * TP && (Own > 11 || S.HeadingCount > 0))
      return true;
    if (E.Class == u"story-flow" && TextContainsAny(Text, kContinuationWords) && Density <= 0.94 && S.LinkCount < 24 &&
        E.Block >= 0.46 * TB && E.Context >= 0.42 * TX && (Own > 3 || S.HeadingCount > 0))
      return true;
    if (TextContainsAny(Text, {u"headline", u"title", u"header", u"summary", u"deck", u"kicker", u"eyebrow", u"subhead",
                               u"standfirst", u"intro", u"byline", u"date", u"timestamp", u"meta"}) &&
        Density <= 0.74 && S.LinkCount < 14 && Own <= 420 && (Own > 11 || S.HeadingCount > 0))
      return true;
    if (S.HeadingCount > 0 && Density <= 0.68 && Own <= 220) return true;
    return E.Context >= 0.7 * TX && E.Block >= 0.55 * TB && Density <= 0.66 && S.LinkCount < 10;
  };
  const int N = int(T.Entries.size());
  // Direct neighbours are taken first, then steps of two over one bridge each, then direct
  // neighbours again. A run therefore does not end on an entry that was let in just as a bridge.
  // No bridge is tried after the last pass, so a gap behind newly added neighbours stays closed.
  int First = PathPos, Last = PathPos;
  ExtendBothWays(T, First, Last, Member);
  while (First > 1 && Bridge(T.Entries[size_t(First - 1)]) && Member(T.Entries[size_t(First - 2)])) First -= 2;
  while (Last + 2 < N && Bridge(T.Entries[size_t(Last + 1)]) && Member(T.Entries[size_t(Last + 2)])) Last += 2;
  ExtendBothWays(T, First, Last, Member);
  if ((First == PathPos && Last == PathPos) || SpansAll(T, First, Last)) return None;
  return RunOf(T, First, Last);
}

// Joins two runs given as child indices. A run that is not found changes nothing, and an unfound
// ARun takes over the other as it is.
void MergeRunRange(THtmlStoryRun& ARun, const THtmlStoryRun& AOther)
{
  if (!AOther.Found) return;
  if (!ARun.Found) {
    ARun = AOther;
    return;
  }
  // Overlapping or touching ranges are united, others are dropped. 2 to 4 with 5 to 7 becomes 2 to
  // 7, but 6 to 8 leaves 2 to 4 unchanged, even if child 5 is just a text node.
  if (AOther.Last >= ARun.First - 1 && AOther.First <= ARun.Last + 1) {
    ARun.First = std::min(ARun.First, AOther.First);
    ARun.Last = std::max(ARun.Last, AOther.Last);
  }
}
