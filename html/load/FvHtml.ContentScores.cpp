// Content scores: candidates, containers, pairs of blocks and siblings, runs of similar siblings,
// and whether a second element continues or shares the story of a first.

#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.ContentText.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/load/FvHtml.PrepareText.h"

#include <cmath>

namespace {

// Rates page elements by adding up weighted hints from tags, roles, class words, text counts and
// resolved styles; plus points speak for story content and minus points for page chrome. Single
// elements are rated as candidates or containers, neighbours in a container are compared pair by
// pair, and ExtendSimilarRun turns arrays of scores and styles into a run of indexes.
// BlockPairSimilarity feeds both story scores, so a change to its weights moves those as well.
// These three pair scores are kept in C.Caches.Scores and charge the work budget on a miss, so
// they can throw.
constexpr TFastWords kTextWords = {u"text", u"copy", u"detail", u"editorial", u"post", u"entry", u"main", u"byline"};
constexpr TFastWords kChromeWords = {u"nav",     u"menu",      u"footer", u"share",  u"social",  u"related",
                                     u"comment", u"recommend", u"promo",  u"advert", u"sidebar", u"breadcrumb"};
// TextContainsAny looks for these inside the text and not as whole words, so meta also hits
// metadata and rail also hits trail. A short word added to such a list reaches further than it
// seems.
constexpr TFastWords kSideWords = {u"sidebar", u"rail", u"meta", u"related", u"share", u"promo", u"advert", u"recommend"};
constexpr TFastWords kLeadStoryWords = {u"content", u"article", u"story", u"main", u"headline"};
constexpr TFastWords kStackedStoryWords = {u"content", u"article", u"story", u"body"};
constexpr TFastWords kStackedFollowerWords = {u"content", u"article", u"story", u"body", u"lead", u"hero"};
constexpr TFastWords kCandidateContentWords = {u"content", u"article", u"story",   u"main",     u"post",
                                               u"entry",   u"body",    u"text",    u"lead",     u"detail",
                                               u"primary", u"headline", u"editorial", u"report"};
constexpr TFastWords kCandidateChromeWords = {u"nav",    u"menu",    u"footer",  u"header",     u"aside",
                                              u"share",  u"social",  u"related", u"recommend",  u"promo",
                                              u"advert", u"banner",  u"cookie",  u"consent",    u"toolbar",
                                              u"breadcrumb", u"sidebar", u"comment", u"subscribe"};

bool IsElement(const THtmlNode* N) { return N && N->Kind == hnElement; }
bool IsCentred(const THtmlResolvedStyle& S) { return S.MarginLeftAuto && S.MarginRightAuto; }
bool IsCell(const THtmlNode* E, const THtmlResolvedStyle& S)
{
  const QString T = LowerTagName(E);
  return S.Display == mdTableCell || T == u"td" || T == u"th";
}

double RolePairWeight(THtmlContentBlockRole R)
{
  switch (R) {
    case hbrHeading: return 120;
    case hbrHero: return 220;
    case hbrLead: return 180;
    case hbrBody: return 240;
    case hbrMedia: return 110;
    case hbrMeta: return -60;
    default: return 0;
  }
}

bool OneIsOther(THtmlContentBlockRole A, THtmlContentBlockRole B, THtmlContentBlockRole AOne,
                std::initializer_list<THtmlContentBlockRole> AOthers)
{
  auto In = [&](THtmlContentBlockRole X) { return std::find(AOthers.begin(), AOthers.end(), X) != AOthers.end(); };
  return (A == AOne && In(B)) || (B == AOne && In(A));
}

// AKind keeps the different scores of one pair apart in the shared Scores map, so a new score
// needs a number not yet used there: 65, 66 and 67 are taken here, and the token unit uses 20 and
// 90 to 93. The key keeps the order of A and B, so (A, B) and (B, A) are computed and stored
// separately.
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

// SharedTokenCount of the descriptors of two nodes, their significant tokens kept per node.
int SharedDescriptorTokens(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  auto TokensOf = [&](const THtmlNode* N) -> const QStringList& {
    const THtmlContentKey K{N, nullptr, 50};
    auto It = C.Caches.Lists.find(K);
    if (It == C.Caches.Lists.end()) It = C.Caches.Lists.emplace(K, SignificantTokens(NodeDescriptorText(N))).first;
    return It->second;
  };
  // TA is still read after the second lookup, which may insert into Lists, so that map must keep
  // references to its entries valid on insertion.
  const QStringList& TA = TokensOf(A);
  const QStringList& TB = TokensOf(B);
  if (TA.isEmpty() || TB.isEmpty()) return 0;
  int N = 0;
  for (const QString& T : TA)
    if (ArrayContainsText(TB, T) && ++N >= 4) break;
  return N;
}

}  // namespace

bool IsCandidateTag(QStringView T)
{
  return FastMatchText(T, {u"main", u"article", u"section", u"div", u"blockquote", u"pre", u"table", u"td"});
}

double CandidateTagWeight(QStringView ATag, QStringView ARole)
{
  double W = 0;
  if (FastSameText(ATag, u"main")) W = 2200;
  else if (FastSameText(ATag, u"article")) W = 1800;
  else if (FastSameText(ATag, u"section")) W = 900;
  else if (FastSameText(ATag, u"div")) W = 450;
  else if (FastSameText(ATag, u"blockquote")) W = 300;
  else if (FastSameText(ATag, u"pre")) W = 220;
  else if (FastSameText(ATag, u"td")) W = 180;
  else if (FastSameText(ATag, u"table")) W = 120;
  if (FastSameText(ARole, u"main")) W += 1400;
  else if (FastSameText(ARole, u"article")) W += 900;
  else if (FastSameText(ARole, u"navigation")) W -= 2200;
  else if (FastSameText(ARole, u"complementary")) W -= 1400;
  return W;
}

// Each listed word counts once however often it occurs, but different words add up without a cap.
// For the class article-body sidebar, the words article and body give 360 and sidebar takes 260,
// which leaves 100.
double CandidateTokenWeight(const THtmlNode* E)
{
  if (!IsElement(E)) return 0;
  QString T = E->Attr(u"class") + u' ' + E->Attr(u"id") + u' ' + E->Attr(u"role") + u' ' + E->Attr(u"aria-label");
  T = ContentLowerAscii(TrimControlText(T));
  T.replace(u'-', u' ');
  T.replace(u'_', u' ');
  T = CollapseAsciiSpaces(T);
  double W = 0;
  for (const QStringView Word : kCandidateContentWords)
    if (T.contains(Word)) W += 180;
  for (const QStringView Word : kCandidateChromeWords)
    if (T.contains(Word)) W -= 260;
  return W;
}

// Plain text gives one point a character, while the other counts are weighted and partly capped. A
// div without role or class words, with 600 plain characters, 3 paragraphs, 10 punctuation marks,
// 1 heading, 8 elements and few links scores 600 + 540 + 280 + 95 + 48 + 450 = 2013. ALowerTag
// must already be lower case, since the table test compares exactly. A null E just adds no role or
// token weight.
double CandidateScore(const THtmlNode* E, QStringView ALowerTag, const THtmlContentStats& S)
{
  const double Plain = S.PlainLength();
  const double Density = S.LinkDensity();
  double R = Plain + 180.0 * S.ParagraphCount + 28.0 * std::min(S.PunctuationCount, 24) + 95.0 * S.HeadingCount +
             18.0 * std::min(S.ImageCount, 10) + 6.0 * std::min(S.ElementCount, 40);
  R += CandidateTagWeight(ALowerTag, E ? E->Attr(u"role") : QString());
  R += CandidateTokenWeight(E);
  // The penalty grows with the density, and its rate doubles past 0.65: a density of 0.5 costs 450
  // and one of 0.7 costs 1260.
  if (Density > 0.65) R -= 1800 * Density;
  else if (Density > 0.4) R -= 900 * Density;
  if (S.LinkCount > 20) R -= 18.0 * (S.LinkCount - 20);
  if (Plain < 140 && S.ParagraphCount == 0 && S.ImageCount <= 1) R -= 850;
  if (S.TextLength < 80 && S.LinkCount > 5) R -= 950;
  if (ALowerTag == u"table" && S.LinkCount > 12) R -= 450;
  return R;
}

// Unlike in CandidateTokenWeight, the words count once per group here, so several story words give
// the same 280 as one. An article with no word hits, 400 plain characters, 1 heading, 2 paragraphs
// and few links scores 520 + 110 + 140 + 200 + 120 = 1090.
double ContainerScore(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& St,
                      const THtmlContentStats& S)
{
  if (!IsElement(E)) return 0;
  const QString Tag = LowerTagName(E), Role = LowerRole(E), Tokens = CachedNodeTokenText(C, E);
  const double Plain = S.PlainLength(), Density = S.LinkDensity();
  double R = 0;
  if (Tag == u"main" || Tag == u"article") R += 520;
  else if (Tag == u"header") R += 340;
  else if (Tag == u"section" || Tag == u"figure" || Tag == u"blockquote") R += 220;
  else if (Tag == u"div") R += 80;
  if (Role == u"main") R += 380;
  else if (Role == u"article") R += 260;
  else if (Role == u"banner") R += 140;
  else if (Role == u"complementary" || Role == u"navigation" || Role == u"contentinfo") R -= 420;
  if (TextContainsAny(Tokens, kStoryWords)) R += 280;
  if (TextContainsAny(Tokens, kTextWords)) R += 120;
  if (TextContainsAny(Tokens, kChromeWords)) R -= 420;
  if (S.HeadingCount > 0) R += 110.0 * S.HeadingCount;
  if (S.ParagraphCount > 0) R += 70.0 * S.ParagraphCount;
  if (S.ImageCount > 0 && FastMatchText(Tag, {u"figure", u"header", u"section", u"div"})) R += 90;
  if (Plain >= 120) R += std::min(260.0, 0.5 * Plain);
  if (Plain >= 40 && S.HeadingCount > 0) R += 120;
  if (IsCentred(St) && ((St.WidthPercent >= 45 && St.WidthPercent <= 95) || St.MaxWidthPx >= 360 || St.WidthPx >= 260))
    R += 80;
  if (Density > 0.72) R -= 260;
  else if (Density > 0.45) R -= 140;
  if (S.LinkCount > 9 && Plain < 240) R -= 180;
  return R;
}

// Two body blocks start with 240 for the equal role and 95 from the body pairing, because
// OneIsOther also matches equal roles when the list holds AOne. That makes 335 before lengths and
// counts are compared.
double BlockPairSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 65, [&]() -> double {
  if (!IsElement(A) || !IsElement(B)) return 0;
  const THtmlContentStats SA = NodeTextStats(C, A), SB = NodeTextStats(C, B);
  const THtmlContentBlockRole RA = BlockRoleOf(C, A, SA), RB = BlockRoleOf(C, B, SB);
  double R = 0;
  if (RA == RB) R += RolePairWeight(RA);
  if (OneIsOther(RA, RB, hbrHero, {hbrHeading, hbrLead, hbrMedia})) R += 120;
  if (OneIsOther(RA, RB, hbrLead, {hbrHeading, hbrHero, hbrBody})) R += 135;
  if (OneIsOther(RA, RB, hbrBody, {hbrLead, hbrBody, hbrMedia})) R += 95;
  if ((RA == hbrMeta) != (RB == hbrMeta)) R -= 260;
  const double PA = SA.PlainLength(), PB = SB.PlainLength();
  if (PA >= 60 && PB >= 60) R += 90.0 * std::min(PA, PB) / std::max(PA, PB);
  // A count that is zero on either side adds nothing, which keeps 0 / 0 out and does not punish a
  // block for having no images. Two paragraphs against four give 85 * 0.5 = 42.5.
  auto Ratio = [&](int X, int Y, double W) {
    if (X > 0 && Y > 0) R += W * double(std::min(X, Y)) / double(std::max(X, Y));
  };
  Ratio(SA.ParagraphCount, SB.ParagraphCount, 85);
  Ratio(SA.HeadingCount, SB.HeadingCount, 60);
  Ratio(SA.ImageCount, SB.ImageCount, 45);
  const double D = std::fabs(SA.LinkDensity() - SB.LinkDensity());
  if (D <= 0.18) R += 60;
  else if (D >= 0.45) R -= 70;
  return R;
  });
}

// The order of A and B matters: a narrow block after a wide one costs 320, a wide one after a
// narrow one 260, and the aside and side word tests look at B alone. The result is not cached,
// since it also depends on the styles and the layout kind passed in.
double SiblingPairScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlResolvedStyle& SA,
                        const THtmlNode* B, const THtmlResolvedStyle& SB, THtmlContainerLayoutKind AKind)
{
  if (!IsElement(A) || !IsElement(B)) return 0;
  const QString WA = WidthClassOf(SA), WB = WidthClassOf(SB);
  auto In = [](const QString& W, TFastWords Words) { return FastMatchText(W, Words); };
  double R = 0;
  if (!WA.isEmpty() && !WB.isEmpty()) {
    if (FastSameText(WA, WB)) R += 240;
    else if (In(WA, {u"wide", u"full"}) && In(WB, {u"wide", u"main"})) R += 135;
    else if (WA == u"main" && In(WB, {u"wide", u"full"})) R += 80;
    else if (In(WA, {u"wide", u"full", u"main"}) && WB == u"narrow") R -= 320;
    else if (WA == u"narrow" && In(WB, {u"wide", u"full", u"main"})) R -= 260;
  } else if (WA.isEmpty() != WB.isEmpty()) {
    R -= 90;
  }
  const bool CA = IsCentred(SA), CB = IsCentred(SB);
  if (CA && CB) R += 130;
  else if (CA != CB) R -= 120;
  const bool LA = IsCell(A, SA), LB = IsCell(B, SB);
  if (LA && LB) R += 90;
  else if (LA != LB) R -= 90;
  if (SA.FloatKind != mfNone && SB.FloatKind != mfNone) R += SA.FloatKind == SB.FloatKind ? 110 : -140;
  const bool GA = SA.FlexGrow >= 1, GB = SB.FlexGrow >= 1;
  if (GA && GB) R += 100;
  else if (GA != GB) R -= 70;
  const bool PA = SA.GridColumnSpan > 1, PB = SB.GridColumnSpan > 1;
  if (PA && PB) R += 90;
  else if (PA != PB) R -= 80;
  const QString TA = CachedNodeTokenText(C, A), TB = CachedNodeTokenText(C, B);
  if (IsSideBySideLayout(AKind)) {
    if (SA.WidthPercent > 0 && SB.WidthPercent > 0) {
      // Widths of 70 and 28 percent differ by 42 and also fall under the main and side column test
      // below, so they lose 120 + 260 = 380. Widths of 60 and 25 differ by 35, which changes
      // nothing here, and lose 260.
      const float D = std::fabs(SA.WidthPercent - SB.WidthPercent);
      if (D <= 14) R += 140;
      else if (D <= 24) R += 50;
      else if (D >= 38) R -= 120;
      if (SA.WidthPercent >= 45 && SB.WidthPercent <= 28) R -= 260;
      else if (SA.WidthPercent <= 28 && SB.WidthPercent >= 45) R -= 220;
    }
    const QString TagB = LowerTagName(B);
    if (TagB == u"aside" || TagB == u"nav") R -= 580;
    if (TextContainsAny(TB, kSideWords)) R -= 260;
    if (TextContainsAny(TA, kLeadStoryWords) && TextContainsAny(TB, kLeadStoryWords)) R += 190;
  } else if (TextContainsAny(TA, kStackedStoryWords) && TextContainsAny(TB, kStackedFollowerWords)) {
    R += 120;
  }
  return R;
}

// Grows a run to the left and right, comparing each neighbour with the block at AIndex and not
// with the one next to it, so the run cannot drift step by step. The three arrays must run
// parallel; if their sizes differ or AIndex is out of range, both ends are -1. A false result with
// both ends at AIndex means that no neighbour joined.
bool ExtendSimilarRun(const THtmlContentExtractionContext&, const std::vector<THtmlResolvedStyle>& AStyles,
                      const std::vector<double>& ACombined, const std::vector<double>& APair,
                      THtmlContainerLayoutKind AKind, int AIndex, int& AFirst, int& ALast)
{
  AFirst = ALast = -1;
  const size_t N = AStyles.size();
  if (ACombined.size() != N || APair.size() != N || AIndex < 0 || size_t(AIndex) >= N) return false;
  const THtmlResolvedStyle& R = AStyles[size_t(AIndex)];
  // The limits follow the starting block but have a floor. A pair score of 500 asks neighbours for
  // 210 and a combined score of 800 asks for 80; a weak start of 100 in both still asks for 120
  // and 25.
  const double MinPair = std::max(120.0, 0.42 * APair[size_t(AIndex)]);
  const double MinCombined = std::max(25.0, 0.1 * ACombined[size_t(AIndex)]);
  const QString WR = WidthClassOf(R);
  auto Accepted = [&](size_t I) {
    const THtmlResolvedStyle& S = AStyles[I];
    // A strong pair score is enough by itself unless the combined score is very poor. Below that
    // limit the combined score and the style tests that follow must all agree.
    if (APair[I] >= MinPair) return ACombined[I] > -280;
    if (ACombined[I] < MinCombined) return false;
    if (!WidthClassesCompatible(WR, WidthClassOf(S))) return false;
    if (IsCentred(R) && !IsCentred(S) && APair[I] < 0.75 * MinPair) return false;
    if (R.Display == mdTableCell && S.Display != mdTableCell && APair[I] < 0.8 * MinPair) return false;
    if (R.FloatKind != mfNone && S.FloatKind != mfNone && R.FloatKind != S.FloatKind) return false;
    if (IsSideBySideLayout(AKind) && R.WidthPercent > 0 && S.WidthPercent > 0 &&
        std::fabs(R.WidthPercent - S.WidthPercent) > 28)
      return false;
    return true;
  };
  // Both loops stop at the first refusal, so a fitting block behind an unfitting one stays out and
  // the run has no gaps.
  AFirst = ALast = AIndex;
  while (AFirst > 0 && Accepted(size_t(AFirst - 1))) --AFirst;
  while (size_t(ALast) + 1 < N && Accepted(size_t(ALast + 1))) ++ALast;
  return AFirst < AIndex || ALast > AIndex;
}

// Mixes shared words, path likeness and block likeness with the anchors found for both sides. It
// is not symmetric: the region penalties apply when A sits in the story and B in side matter, not
// the other way round.
double StoryContinuationScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 66, [&]() -> double {
  if (!IsElement(A) || !IsElement(B)) return 0;
  double R = 0;
  const int G = SharedStoryWordCount(C, A, B);
  if (G > 0) R += 55.0 * G;
  const int K = SharedDescriptorTokens(C, A, B);
  R += K == 0 ? -45.0 : 75.0 * K;
  R += 0.6 * StructuralPathSimilarity(C, A, B) + 1.0 * CondensedPathSimilarity(C, A, B) +
       0.85 * BlockPairSimilarity(C, A, B) + 0.7 * BlockStructureSimilarity(C, A, B);
  // The search starts at the node itself, so an article and a plain block inside it can share one
  // anchor and get the 280 points.
  const THtmlNode* XA = FindStructuralAncestor(C, A);
  const THtmlNode* XB = FindStructuralAncestor(C, B);
  if (XA && XB) {
    if (XA == XB) {
      R += 280;
    } else {
      const QString TA = LowerTagName(XA), TB = LowerTagName(XB), RA = LowerRole(XA), RB = LowerRole(XB);
      if (TA == TB) R += 130;
      if (!RA.isEmpty() && RA == RB) R += 140;
      if (FastMatchText(TA, {u"main", u"article", u"section"}) && FastMatchText(TB, {u"aside", u"nav", u"footer"})) R -= 220;
      if (FastMatchText(RA, {u"main", u"article"}) && FastMatchText(RB, {u"complementary", u"navigation", u"contentinfo"}))
        R -= 240;
    }
  }
  return R;
  });
}

double StoryContextScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 67, [&]() -> double {
  if (!IsElement(A) || !IsElement(B)) return 0;
  const QString TagA = LowerTagName(A), TagB = LowerTagName(B), RoleA = LowerRole(A), RoleB = LowerRole(B);
  double R = 0;
  if (TagA == TagB) R += 140;
  if (!RoleA.isEmpty() && RoleA == RoleB) R += 120;
  if (FastMatchText(TagA, {u"article", u"main", u"section"}) && FastMatchText(TagB, {u"header", u"section", u"div", u"figure"}))
    R += 90;
  if (TagA == u"header" && FastMatchText(TagB, {u"article", u"section", u"div"})) R += 90;
  R += 60.0 * SharedStoryWordCount(C, A, B);
  const int K = SharedDescriptorTokens(C, A, B);
  if (K > 0) R += 45.0 * K;
  R += 1.0 * StructuralPathSimilarity(C, A, B) + 0.75 * CondensedPathSimilarity(C, A, B) +
       0.4 * BlockPairSimilarity(C, A, B) + 0.5 * BlockStructureSimilarity(C, A, B);
  const THtmlNode* XA = FindStructuralAncestor(C, A);
  const THtmlNode* XB = FindStructuralAncestor(C, B);
  if (XA && XB) {
    if (XA == XB) {
      R += 320;
    } else {
      const QString TA = LowerTagName(XA), TB = LowerTagName(XB), RA = LowerRole(XA), RB = LowerRole(XB);
      if (TA == TB) R += 150;
      if (!RA.isEmpty() && RA == RB) R += 170;
      R += 55.0 * SharedStoryWordCount(C, XA, XB);
      R += 35.0 * SharedDescriptorTokens(C, XA, XB);
      if (FastMatchText(TA, {u"main", u"article", u"section"}) && FastMatchText(TB, {u"aside", u"nav", u"footer"})) R -= 240;
      if (FastMatchText(RA, {u"main", u"article"}) && FastMatchText(RB, {u"complementary", u"navigation", u"contentinfo"}))
        R -= 260;
    }
  }
  // The five nearest ancestors of each side, parent first.
  std::vector<const THtmlNode*> AA, AB;
  for (const THtmlNode* N = A->Parent; N && AA.size() < 5; N = N->Parent) AA.push_back(N);
  for (const THtmlNode* N = B->Parent; N && AB.size() < 5; N = N->Parent) AB.push_back(N);
  struct TInfo {
    QString Tag, Role;
  };
  auto Info = [&](const THtmlNode* N) { return TInfo{N->Kind == hnElement ? LowerTagName(N) : QString(), LowerRole(N)}; };
  std::vector<TInfo> IA, IB;
  for (const THtmlNode* N : AA) IA.push_back(Info(N));
  for (const THtmlNode* N : AB) IB.push_back(Info(N));
  // Extra wrapper elements can shift equal ancestors by a level, so every level is compared with
  // every other, and pairs at most one level apart get the higher weights. Two section ancestors
  // at levels 1 and 2 give 85, at levels 0 and 3 just 35.
  for (size_t I = 0; I < IA.size(); ++I)
    for (size_t J = 0; J < IB.size(); ++J) {
      const bool Far = (I > J ? I - J : J - I) > 1;
      const TInfo& X = IA[I];
      const TInfo& Y = IB[J];
      // Non-elements have an empty tag. Two of them, such as a shared root that is no element,
      // count as equal and give 35, but an empty tag on one side alone is no match.
      const bool BothNonElements = AA[I]->Kind != hnElement && AB[J]->Kind != hnElement;
      if (FastSameText(X.Tag, Y.Tag) && (!X.Tag.isEmpty() || BothNonElements))
        R += IsStructuralTag(X.Tag) && !Far ? 85 : 35;
      if (!X.Role.isEmpty() && FastSameText(X.Role, Y.Role)) R += IsPageRegionRole(X.Role) && !Far ? 95 : 45;
      const int G = SharedStoryWordCount(C, AA[I], AB[J]);
      R += (Far ? 18.0 : 35.0) * G;
      const int H = SharedDescriptorTokens(C, AA[I], AB[J]);
      R += (Far ? 12.0 : 22.0) * H;
    }
  return R;
  });
}
