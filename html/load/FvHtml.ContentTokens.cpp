// Token texts, text statistics, block roles, layout kinds and width classes of elements.

#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.ContentText.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.PrepareText.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QSet>

#include <bit>
#include <unordered_map>

namespace {

// Boils nodes down to the facts that scores are built from. Attributes become lower-case token
// text, from which significant tokens and word hits are drawn; text counts are summed up the tree;
// both together give a block its role, while resolved styles give layout kind and width class.
// Costly results are stored in C.Caches by node, often with a kind number, so the tree, the
// stylesheet and the signature tokens must stay unchanged while those caches are in use.
// ChargeContentWork meters fresh work and throws once the budget is passed.
constexpr TFastWords kNoiseWords = {u"nav",     u"menu",      u"footer",     u"aside",   u"share",   u"social",
                                    u"related", u"comment",   u"recommend",  u"promo",   u"advert",  u"banner",
                                    u"cookie",  u"consent",   u"toolbar",    u"breadcrumb", u"sidebar", u"subscribe",
                                    u"login",   u"search",    u"container",  u"wrapper", u"wrap",    u"inner",
                                    u"outer",   u"layout",    u"grid",       u"row",     u"col",     u"column",
                                    u"flex",    u"block"};
constexpr QStringView kContentWords[] = {u"article", u"story", u"post", u"entry", u"content", u"main", u"body", u"primary"};
constexpr TFastWords kContinuationWords = {u"next",   u"continue", u"readmore", u"pagination", u"page",     u"series",
                                           u"chapter", u"followup", u"coverage", u"latest",     u"previous", u"prev"};
constexpr TFastWords kMetaWords = {u"nav",       u"menu",  u"footer", u"aside",   u"share",   u"social",    u"related",
                                   u"recommend", u"promo", u"advert", u"sidebar", u"comment", u"breadcrumb"};
constexpr TFastWords kHeroWords = {u"hero",       u"headline", u"head",   u"lead",   u"intro",
                                   u"standfirst", u"deck",     u"kicker", u"eyebrow", u"summary"};
constexpr TFastWords kBodyWords = {u"content", u"body", u"article", u"story", u"copy", u"detail", u"editorial", u"post"};
constexpr TFastWords kLeadWords = {u"lead",   u"intro",   u"summary",  u"standfirst", u"deck",
                                   u"kicker", u"eyebrow", u"headline", u"teaser"};
constexpr TFastWords kAnchorWords = {u"article", u"story",   u"headline", u"hero",   u"lead",
                                     u"summary", u"content", u"body",     u"primary"};
constexpr TFastWords kAnchorExclusionWords = {u"nav",     u"menu",  u"footer", u"share",  u"related",
                                              u"sidebar", u"promo", u"advert", u"comment"};

bool IsAsciiSpace(QChar C)
{
  const ushort U = C.unicode();
  return U == 32 || (U >= 9 && U <= 13);
}

bool IsHeadingTag(QStringView T) { return FastMatchText(T, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}); }

void AppendAttrPart(QString& AOut, const QString& AValue)
{
  if (!AOut.isEmpty()) AOut += u' ';
  AOut += AValue;
}

}  // namespace

// --- small text helpers shared by the content units ---

QString ContentLowerAscii(QString AText)
{
  for (QChar& C : AText)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(C.unicode() + 32);
  return AText;
}

QString CollapseAsciiSpaces(const QString& AText)
{
  QString Out;
  Out.reserve(AText.size());
  bool InSpace = false;
  for (const QChar C : AText) {
    if (IsAsciiSpace(C)) {
      if (!InSpace) Out += u' ';
      InSpace = true;
    } else {
      Out += C;
      InSpace = false;
    }
  }
  return Out;
}

// Finds words inside longer ones, so nav also hits navigation.
bool TextContainsAny(QStringView AText, std::initializer_list<QStringView> AWords)
{
  for (const QStringView W : AWords)
    if (AText.contains(W)) return true;
  return false;
}

const THtmlResolvedStyle& ZeroResolvedStyle()
{
  static const THtmlResolvedStyle Zero = [] {
    THtmlResolvedStyle S;
    // Zero in place of the record's own starting values.
    S.GridColumnSpan = 0;
    S.Display = THtmlDisplayKind(0);
    return S;
  }();
  return Zero;
}

bool IsVisibleStyle(const THtmlResolvedStyle& AStyle) { return AStyle.Display != mdHidden && !AStyle.VisibilityHidden; }

QString LowerTagName(const THtmlNode* ANode)
{
  return ANode && ANode->Kind == hnElement ? ContentLowerAscii(ANode->TagName) : QString();
}

QString LowerRole(const THtmlNode* ANode)
{
  return ANode && ANode->Kind == hnElement ? ContentLowerAscii(TrimControlText(ANode->Attr(u"role"))) : QString();
}

// --- statistics ---

void AddContentStats(THtmlContentStats& T, const THtmlContentStats& S)
{
  // A count added to the record has to be summed here too, or it is lost at the parent of the node
  // that set it.
  T.TextLength += S.TextLength;
  T.LinkTextLength += S.LinkTextLength;
  T.ParagraphCount += S.ParagraphCount;
  T.PunctuationCount += S.PunctuationCount;
  T.HeadingCount += S.HeadingCount;
  T.ImageCount += S.ImageCount;
  T.LinkCount += S.LinkCount;
  T.ElementCount += S.ElementCount;
}

QString NormalizeStatsText(const QString& AText)
{
  return TrimControlText(CollapseAsciiSpaces(SanitizeUtf16Text(AText)));
}

int CountSentencePunctuation(QStringView AText)
{
  int N = 0;
  for (const QChar C : AText)
    if (C == u'!' || C == u'.' || C == u':' || C == u'?') ++N;
  return N;
}

// The names are indexed by the enum value, so their order has to follow the enum; values outside
// its range read as unknown.
QString BlockRoleName(THtmlContentBlockRole ARole)
{
  static const char* const kNames[] = {"unknown", "heading", "hero", "lead", "body", "media", "meta"};
  return QString::fromLatin1(ARole >= hbrUnknown && ARole <= hbrMeta ? kNames[ARole] : kNames[0]);
}

QString LayoutKindName(THtmlContainerLayoutKind AKind)
{
  static const char* const kNames[] = {"flow", "row", "column", "grid", "tablerow", "tablesection", "implicitrow"};
  return QString::fromLatin1(AKind >= hlkRow && AKind <= hlkImplicitRow ? kNames[AKind] : kNames[0]);
}

// This and IsStackedLayout divide the layout kinds between them; a new kind must join one of the
// two, or both tests turn it down.
bool IsSideBySideLayout(THtmlContainerLayoutKind K)
{
  return K == hlkRow || K == hlkGrid || K == hlkTableRow || K == hlkImplicitRow;
}

bool IsStackedLayout(THtmlContainerLayoutKind K) { return K == hlkFlow || K == hlkColumn || K == hlkTableSection; }

// --- tokens ---

QString NormalizeItemTypeTokens(const QString& AItemType)
{
  // Keeps the last segment of each type, after a colon or slash: schema:NewsArticle?v=2 a/b#Person
  // becomes NewsArticle Person. The hash turns into a slash so that a fragment counts as a
  // segment, and the query goes before the cut, because a slash inside it would otherwise win. A
  // part ending in a slash leaves nothing and is dropped.
  const QString T = TrimControlText(AItemType);
  if (T.isEmpty()) return QString();
  QStringList Out;
  for (QString Part : CollapseAsciiSpaces(T).split(u' ', Qt::SkipEmptyParts)) {
    Part.replace(u'#', u'/');
    const qsizetype Q = Part.indexOf(u'?');
    if (Q >= 0) Part.truncate(Q);
    const qsizetype Cut = std::max(Part.lastIndexOf(u':'), Part.lastIndexOf(u'/'));
    if (Cut >= 0) Part = Part.mid(Cut + 1);
    Part = TrimControlText(Part);
    if (!Part.isEmpty()) Out << Part;
  }
  return Out.join(u' ');
}

QString NodeTokenText(const THtmlNode* E)
{
  if (!E || E->Kind != hnElement) return QString();
  QString Raw;
  for (const QStringView Name : {u"class", u"id", u"role", u"aria-label", u"itemprop"})
    AppendAttrPart(Raw, TrimControlText(E->Attr(Name)));
  AppendAttrPart(Raw, NormalizeItemTypeTokens(E->Attr(u"itemtype")));
  Raw = TrimControlText(Raw);
  // camelCase to separate words, then lower case, then dashes and underscores as spaces.
  QString Split;
  Split.reserve(Raw.size() + 8);
  for (qsizetype I = 0; I < Raw.size(); ++I) {
    const ushort U = Raw[I].unicode();
    Split += Raw[I];
    if (I + 1 < Raw.size()) {
      const ushort N = Raw[I + 1].unicode();
      // The change of case marks the word border, so the split must come before lowering.
      // mainStory-Body_2Col becomes main story body 2 col, while a run of capitals as in HTMLBody
      // stays together as htmlbody.
      if (((U >= 'a' && U <= 'z') || (U >= '0' && U <= '9')) && N >= 'A' && N <= 'Z') {
        Split += u' ';
      }
    }
  }
  Split = ContentLowerAscii(Split);
  Split.replace(u'-', u' ');
  Split.replace(u'_', u' ');
  return CollapseAsciiSpaces(Split);
}

QString NodeDescriptorText(const THtmlNode* N)
{
  if (!N || N->Kind != hnElement) return QString();
  return TrimControlText(LowerTagName(N) + u' ' + LowerRole(N) + u' ' + NodeTokenText(N));
}

bool IsNoiseToken(QStringView T) { return T.size() < 3 || FastMatchText(T, kNoiseWords); }

bool IsDigitsOnly(QStringView T)
{
  if (T.isEmpty()) return false;
  for (const QChar C : T)
    if (C.unicode() < '0' || C.unicode() > '9') return false;
  return true;
}

// Expects lower-case text, since capitals act as separators. The text story2 grid 42 col3 story
// gives story2, story, col3: grid is noise, 42 is a number, story2 also adds its bare form, which
// makes the last story a repeat, and the bare col is noise. The result has no duplicates and keeps
// the order of first sight.
QStringList SignificantTokens(const QString& AText)
{
  QStringList Out;
  if (AText.isEmpty()) return Out;
  QSet<QString> Seen;
  auto IsTokenChar = [](QChar C) {
    const ushort U = C.unicode();
    return (U >= 'a' && U <= 'z') || (U >= '0' && U <= '9');
  };
  const qsizetype N = AText.size();
  for (qsizetype I = 0; I < N;) {
    if (!IsTokenChar(AText[I])) {
      ++I;
      continue;
    }
    qsizetype J = I;
    while (J < N && IsTokenChar(AText[J])) ++J;
    if (J - I >= 2) {
      const QString Token = AText.mid(I, J - I);
      if (!IsDigitsOnly(Token) && !IsNoiseToken(Token)) {
        if (!Seen.contains(Token)) {
          Seen.insert(Token);
          Out << Token;
        }
        bool HasDigit = false;
        QString Bare;
        for (const QChar C : Token) {
          if (C.isDigit() && C.unicode() < 128) HasDigit = true;
          else Bare += C;
        }
        if (HasDigit && Bare.size() >= 3 && !FastMatchText(Bare, kNoiseWords) && !Seen.contains(Bare)) {
          Seen.insert(Bare);
          Out << Bare;
        }
      }
    }
    I = J;
  }
  return Out;
}

bool ArrayContainsText(const QStringList& AArray, QStringView AText)
{
  for (const QString& S : AArray)
    if (FastSameText(S, AText)) return true;
  return false;
}

// Collects words that recur from the node upwards, looking at up to seven nodes with the start
// included. With story-page as the class of the node and story-wrap page-two on its parent, story
// and page are counted twice and kept; two was seen once and wrap is noise.
QStringList AncestorSignatureTokens(const THtmlNode* ANode)
{
  std::unordered_map<QString, int> Counts;
  QStringList Order;
  auto Count = [&](const QString& W) {
    auto [It, New] = Counts.try_emplace(W, 0);
    if (New) Order << W;
    ++It->second;
  };
  int Visited = 0;
  for (const THtmlNode* N = ANode; N && Visited < 7; N = N->Parent, ++Visited) {
    if (N->Kind != hnElement) continue;
    for (const QString& T : SignificantTokens(NodeTokenText(N))) Count(T);
    const QString Tag = LowerTagName(N);
    // Tag and role count on top of the token text, so one main element with role main already
    // brings the word to 3 and needs no second ancestor to confirm it.
    if (Tag == u"main" || Tag == u"article") Count(Tag);
    const QString Role = LowerRole(N);
    if (Role == u"main" || Role == u"article") Count(Role);
  }
  QStringList Out;
  for (const QString& W : Order)
    if (Counts[W] >= 2) Out << W;
  for (const QStringView W : kContentWords) {
    const auto It = Counts.find(W.toString());
    if (It != Counts.end() && It->second >= 1 && !Out.contains(W)) Out << W.toString();
  }
  return Out;
}

// Walks the subtree in document order down to AMaxDepth levels below the start and stops after 48
// elements, so the end of a broad subtree may be left out. Non-empty text is wrapped in spaces,
// which lets callers search for a whole word as space, word, space.
QString SubtreeTokenText(const THtmlNode* ANode, int AMaxDepth)
{
  QString Text;
  int Elements = 0;
  struct TItem {
    const THtmlNode* Node;
    int Depth;
  };
  std::vector<TItem> Todo;
  if (ANode) Todo.push_back({ANode, 0});
  while (!Todo.empty() && Elements < 48) {
    const TItem It = Todo.back();
    Todo.pop_back();
    if (It.Node->Kind != hnElement) continue;
    ++Elements;
    Text += LowerTagName(It.Node) + u' ';
    const QString Role = LowerRole(It.Node);
    if (!Role.isEmpty()) Text += Role + u' ';
    Text += NodeTokenText(It.Node) + u' ';
    if (It.Depth < AMaxDepth)
      for (auto C = It.Node->Children.rbegin(); C != It.Node->Children.rend(); ++C)
        if ((*C)->Kind == hnElement) Todo.push_back({C->get(), It.Depth + 1});
  }
  Text = TrimControlText(Text);
  if (Text.isEmpty()) return Text;
  return u' ' + CollapseAsciiSpaces(Text) + u' ';
}

// Reaching the budget exactly is still allowed. The callers here charge before they store the
// result in question, so a throw leaves no half-made entry behind.
void ChargeContentWork(const THtmlContentExtractionContext& C, int64_t AUnits)
{
  C.Caches.Work += AUnits;
  if (C.Caches.Work > C.Caches.WorkBudget) throw Exception(QStringLiteral("content scoring work budget exceeded"));
}

// Finds the style of a node under a given parent style, first by the address of a parent style
// kept in these caches, which is cheap, and then by comparing whole records. The reference points
// into the caches or into AOwn, so AOwn has to live as long as the result is used.
const THtmlResolvedStyle& ContentNodeStyle(const THtmlContentExtractionContext& C, const THtmlNode* ANode,
                                           const THtmlResolvedStyle& AParentStyle, std::optional<THtmlResolvedStyle>& AOwn)
{
  THtmlContentCaches& K = C.Caches;
  const auto It = K.Styles.find(ANode);
  if (It != K.Styles.end()) {
    // A node never holds two pairs of equal parents, so the one found first is the answer.
    for (const uint32_t I : It->second) {
      const THtmlContentCaches::TStylePair& P = K.StylePairs[I];
      if (P.ParentIndex != K.kNoStyleIndex && &K.StylePairs[P.ParentIndex].Style == &AParentStyle) return P.Style;
    }
    for (const uint32_t I : It->second)
      if (K.StylePairs[I].Parent == AParentStyle) return K.StylePairs[I].Style;
  }
  // A few parents per node (past that, a node scored under many containers resolves each time),
  // and a bounded number in all.
  if (K.StyleBudget > 0) {
    auto& Known = It != K.Styles.end() ? It->second : K.Styles[ANode];
    if (Known.size() < 4) {
      THtmlResolvedStyle S = ResolveNodeStyle(ANode, AParentStyle, C.Stylesheet);
      --K.StyleBudget;
      const auto Parent = K.StyleIndexes.find(&AParentStyle);
      // An address copied with the caches from another context is not one of this deque's.
      const uint32_t ParentIndex = Parent != K.StyleIndexes.end() && Parent->second < K.StylePairs.size() &&
                                           &K.StylePairs[Parent->second].Style == &AParentStyle
                                       ? Parent->second
                                       : K.kNoStyleIndex;
      // AParentStyle may itself be an entry of StylePairs. Adding at the end of a deque leaves the
      // present entries where they are, which keeps that parent, earlier results and the addresses
      // in StyleIndexes valid; a vector would break this.
      K.StylePairs.emplace_back(AParentStyle, std::move(S), ParentIndex);
      const uint32_t Index = uint32_t(K.StylePairs.size() - 1);
      const THtmlResolvedStyle& Stored = K.StylePairs.back().Style;
      Known.push_back(Index);
      K.StyleIndexes[&Stored] = Index;
      return Stored;
    }
  }
  return AOwn.emplace(ResolveNodeStyle(ANode, AParentStyle, C.Stylesheet));
}

THtmlResolvedStyle ContentNodeStyle(const THtmlContentExtractionContext& C, const THtmlNode* ANode,
                                    const THtmlResolvedStyle& AParentStyle)
{
  std::optional<THtmlResolvedStyle> Own;
  const THtmlResolvedStyle& S = ContentNodeStyle(C, ANode, AParentStyle, Own);
  return Own ? std::move(*Own) : S;
}

const QString& CachedNodeTokenText(const THtmlContentExtractionContext& C, const THtmlNode* E)
{
  const THtmlContentKey K{E, nullptr, 1};
  auto It = C.Caches.Texts.find(K);
  if (It == C.Caches.Texts.end()) {
    ChargeContentWork(C);
    It = C.Caches.Texts.emplace(K, NodeTokenText(E)).first;
  }
  return It->second;
}

// Counts the signature tokens that occur as whole words in the node, in the two levels below it
// and, when the parent lies on the content path, in the parent. The result is cached by node
// alone, so it holds for one set of signature tokens and path nodes.
int SignatureTokenMatchCount(const THtmlContentExtractionContext& C, const THtmlNode* E)
{
  if (C.SignatureTokens.isEmpty()) return 0;
  const THtmlContentKey K{E, nullptr, 20};
  if (const auto It = C.Caches.Scores.find(K); It != C.Caches.Scores.end()) return int(It->second);
  ChargeContentWork(C, 48);
  QString Text = SubtreeTokenText(E, 2);
  if (E && E->Parent && IsOnContentPath(C, E->Parent)) {
    const QString D = NodeDescriptorText(E->Parent);
    if (!D.isEmpty()) Text = Text.isEmpty() ? D : Text + u' ' + D;
  }
  // The spaces at both ends let the first and last word match too; story is found at the edge, but
  // storyline is no hit for it.
  Text = u' ' + CollapseAsciiSpaces(Text) + u' ';
  int N = 0;
  for (const QString& T : C.SignatureTokens)
    if (Text.contains(u' ' + T + u' ')) ++N;
  C.Caches.Scores.emplace(K, N);
  return N;
}

// The extra 140 from two matches on rewards agreement: 1 gives 110, 2 give 360, 3 give 470.
double SignatureMatchBonus(int ACount)
{
  if (ACount <= 0) return 0;
  if (ACount == 1) return 110;
  return ACount * 110.0 + 140.0;
}

bool IsOnContentPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  for (const THtmlNode* N : C.PathNodes)
    if (N == ANode) return true;
  return false;
}

bool IsStructuralTag(QStringView T)
{
  return FastMatchText(T, {u"body", u"main", u"article", u"header", u"section", u"figure", u"blockquote", u"aside",
                           u"nav", u"footer"});
}

bool IsPageRegionRole(QStringView R)
{
  return FastMatchText(R, {u"main", u"article", u"banner", u"region", u"complementary", u"navigation", u"contentinfo"});
}

int SharedStoryWordCount(QStringView A, QStringView B)
{
  int N = 0;
  for (const QStringView W : kStoryWords)
    if (A.contains(W) && B.contains(W)) ++N;
  return N;
}

// Gives the same count as the text version, but the hits of a node are kept as a bit mask with one
// bit per story word in list order. The tokens article body lead and story body lead share the
// bits of lead and body, so the result is 2.
int SharedStoryWordCount(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  const auto MaskOf = [&](const THtmlNode* N) {
    auto It = C.Caches.StoryWordMasks.find(N);
    if (It != C.Caches.StoryWordMasks.end()) return It->second;
    const QString& Tokens = CachedNodeTokenText(C, N);
    unsigned M = 0, Bit = 1;
    for (const QStringView W : kStoryWords) {
      if (Tokens.contains(W)) M |= Bit;
      Bit <<= 1;
    }
    C.Caches.StoryWordMasks.emplace(N, M);
    return M;
  };
  static_assert(kStoryWords.size() <= 32);
  const unsigned MA = MaskOf(A), MB = MaskOf(B);
  return std::popcount(MA & MB);
}

// Works on free text and caches nothing, unlike SharedDescriptorTokens, which keeps the tokens of
// each node; both stop counting at four.
int SharedTokenCount(const QString& A, const QString& B)
{
  const QStringList TA = SignificantTokens(A);
  const QStringList TB = SignificantTokens(B);
  if (TA.isEmpty() || TB.isEmpty()) return 0;
  int N = 0;
  for (const QString& T : TA)
    if (ArrayContainsText(TB, T) && ++N >= 4) break;
  return N;
}

// Returns the nearest anchor from the node itself upwards, or null, and caches either answer.
// Excluded words win over tag, role and anchor words: a section of class related-stories is passed
// over and the walk goes on to its parent. The token text holds no tag names, so a bare nav
// element does count as an anchor, and the story scores can then mark it down.
const THtmlNode* FindStructuralAncestor(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  const THtmlContentKey K{ANode, nullptr, 10};
  if (const auto It = C.Caches.Nodes.find(K); It != C.Caches.Nodes.end()) return It->second;
  const THtmlNode* Found = nullptr;
  for (const THtmlNode* N = ANode; N; N = N->Parent) {
    if (N->Kind != hnElement) continue;
    ChargeContentWork(C);
    const QString& Tokens = CachedNodeTokenText(C, N);
    // The walks of the nodes below one ancestor meet the same elements again.
    auto It = C.Caches.StructuralAnchors.find(N);
    if (It == C.Caches.StructuralAnchors.end())
      It = C.Caches.StructuralAnchors
               .emplace(N, (IsStructuralTag(LowerTagName(N)) || IsPageRegionRole(LowerRole(N)) ||
                            TextContainsAny(Tokens, kAnchorWords)) &&
                               !TextContainsAny(Tokens, kAnchorExclusionWords))
               .first;
    if (It->second) {
      Found = N;
      break;
    }
  }
  C.Caches.Nodes.emplace(K, Found);
  return Found;
}

// Gives the child of AAncestor whose subtree holds ANode, which is ANode itself when it is a
// direct child. The result is null when ANode is the ancestor or lies outside it.
const THtmlNode* ChildTowards(const THtmlNode* AAncestor, const THtmlNode* ANode)
{
  if (!AAncestor || !ANode) return nullptr;
  for (const THtmlNode* N = ANode; N; N = N->Parent)
    if (N->Parent == AAncestor) return N;
  return nullptr;
}

THtmlContentStats CollectTextStats(const THtmlContentExtractionContext& C, const THtmlNode* N,
                                   const THtmlResolvedStyle& AParentStyle, bool AInLink)
{
  THtmlContentStats S;
  if (!N) return S;
  if (N->Kind == hnText) {
    const QString T = TrimControlText(CollapseAsciiSpaces(N->Text));
    if (!T.isEmpty()) {
      S.TextLength = int32_t(T.size());
      S.PunctuationCount = CountSentencePunctuation(T);
      if (AInLink) S.LinkTextLength = S.TextLength;
    }
    return S;
  }
  if (N->Kind != hnElement) {
    for (const auto& Child : N->Children) AddContentStats(S, CollectTextStats(C, Child.get(), AParentStyle, AInLink));
    return S;
  }
  const QString Tag = LowerTagName(N);
  if (FastMatchText(Tag, {u"script", u"style", u"noscript", u"template", u"svg"})) return S;
  // Outside links the counts depend on the node and on whether its parent hides by inheritance.
  const THtmlContentKey K{N, nullptr, AParentStyle.VisibilityHidden ? 2 : 1};
  // Inside a link the same text also counts as link text, so those results differ from the stored
  // ones and are neither read nor kept.
  if (!AInLink)
    if (const auto It = C.Caches.Stats.find(K); It != C.Caches.Stats.end()) return It->second;
  ChargeContentWork(C);
  std::optional<THtmlResolvedStyle> StyleOwn;
  const THtmlResolvedStyle& Style = ContentNodeStyle(C, N, AParentStyle, StyleOwn);
  if (!IsVisibleStyle(Style)) {
    if (!AInLink) C.Caches.Stats.emplace(K, S);
    return S;
  }
  const bool ChildInLink = AInLink || Tag == u"a";
  if (Tag == u"img") {
    S.ImageCount = 1;
    if (ChildInLink) S.LinkCount = 1;
    return S;
  }
  for (const auto& Child : N->Children) {
    // Children are counted before they are looked at, so hidden ones and scripts are in
    // ElementCount too; the node itself is left to its parent.
    if (Child->Kind == hnElement) ++S.ElementCount;
    AddContentStats(S, CollectTextStats(C, Child.get(), Style, ChildInLink));
  }
  // The length covers the whole subtree, so containers count as well: an article with two long p
  // elements comes to 3 paragraphs.
  if (FastMatchText(Tag, {u"p", u"article", u"section", u"blockquote"}) && S.TextLength >= 70) ++S.ParagraphCount;
  if (IsHeadingTag(Tag) && S.TextLength > 0) ++S.HeadingCount;
  if (Tag == u"a" && (S.LinkTextLength > 0 || S.ImageCount > 0)) ++S.LinkCount;
  if (!AInLink) C.Caches.Stats.emplace(K, S);
  return S;
}

// Takes the node by itself: inherited hiding or a link further up the tree has no effect on the
// counts.
THtmlContentStats NodeTextStats(const THtmlContentExtractionContext& C, const THtmlNode* N)
{
  return CollectTextStats(C, N, ZeroResolvedStyle(), false);
}

// The first matching test decides, so moving one changes roles. Without word hits, a block with a
// heading, an image, 400 plain characters and few links is a hero; with 600 characters, 3
// paragraphs and a density of 0.2 it is body.
THtmlContentBlockRole BlockRoleOf(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlContentStats& S)
{
  if (!E || E->Kind != hnElement) return hbrUnknown;
  const int T = S.TextLength;
  const int Plain = std::max(0, T - S.LinkTextLength);
  const double Density = S.LinkDensity();
  const QString& Tokens = CachedNodeTokenText(C, E);
  // The word tests depend on the node alone and are asked for the same node many times.
  enum { kContinuation = 1, kMeta = 2, kHero = 4, kBody = 8, kLead = 16 };
  auto Hit = C.Caches.RoleWordHits.find(E);
  if (Hit == C.Caches.RoleWordHits.end()) {
    unsigned H = 0;
    if (TextContainsAny(Tokens, kContinuationWords)) H |= kContinuation;
    if (TextContainsAny(Tokens, kMetaWords)) H |= kMeta;
    if (TextContainsAny(Tokens, kHeroWords)) H |= kHero;
    if (TextContainsAny(Tokens, kBodyWords)) H |= kBody;
    if (TextContainsAny(Tokens, kLeadWords)) H |= kLead;
    Hit = C.Caches.RoleWordHits.emplace(E, H).first;
  }
  const unsigned Words = Hit->second;
  const QString Tag = LowerTagName(E);
  // Continuation words are tested before the meta words, so a block of class related-coverage with
  // 40 plain characters and few links counts as lead and not as meta. The limits keep out blocks
  // that are nearly all links.
  if ((Words & kContinuation) && (S.HeadingCount > 0 || Plain > 11) && S.LinkCount <= 24 && Density <= 0.95) return hbrLead;
  if ((Words & kMeta) || (Density > 0.64 && Plain < 260 && S.LinkCount > 3)) return hbrMeta;
  if ((Words & kHero) || (S.HeadingCount > 0 && S.ImageCount > 0 && Plain <= 520 && S.LinkCount < 10)) return hbrHero;
  if ((Words & kBody) || (S.ParagraphCount > 1 && Plain >= 220 && Density < 0.48)) return hbrBody;
  // Apart from teaser, the lead words are hero words too and have returned hero by now, so
  // otherwise the counts decide here.
  if ((Words & kLead) || (S.HeadingCount > 0 && (S.ParagraphCount > 0 || Plain >= 80) && Density < 0.56)) return hbrLead;
  if (IsHeadingTag(Tag) || (S.HeadingCount > 0 && Plain < 160)) return hbrHeading;
  if (Tag == u"figure" || Tag == u"picture" || (S.ImageCount > 0 && Plain < 220 && S.HeadingCount == 0)) return hbrMedia;
  return hbrUnknown;
}

static THtmlContainerLayoutKind ChildLayoutKind(const THtmlContentExtractionContext& C, const THtmlNode* E,
                                                const THtmlResolvedStyle& Style, bool Table);

// The element's own flex, grid or row setting goes first. Without one, tables and plain block
// containers are judged by their children, and other elements are flow.
THtmlContainerLayoutKind ContainerLayoutKind(const THtmlContentExtractionContext& C, const THtmlNode* E,
                                             const THtmlResolvedStyle& Style)
{
  if (!E || E->Kind != hnElement) return hlkFlow;
  if (Style.IsFlexContainer) return Style.FlexDirection == mfdColumn ? hlkColumn : hlkRow;
  if (Style.IsGridContainer) return hlkGrid;
  const QString Tag = LowerTagName(E);
  if (Style.Display == mdTableRow || Tag == u"tr") return hlkTableRow;
  const bool Table = Style.Display == mdTable || FastMatchText(Tag, {u"table", u"tbody", u"thead", u"tfoot"});
  const bool Block = FastMatchText(Tag, {u"body", u"main", u"article", u"section", u"div"});
  if (!Table && !Block) return hlkFlow;
  // The children decide; counted once per container (their layout values do not inherit).
  const THtmlContentKey Key{E, nullptr, (Style.VisibilityHidden ? 92 : 90) + (Table ? 1 : 0)};
  // Visibility is inherited and decides which children are seen, so it is part of the key, as is
  // the table case: 90 to 93, with 93 for a hidden table.
  if (const auto It = C.Caches.Scores.find(Key); It != C.Caches.Scores.end()) return THtmlContainerLayoutKind(int(It->second));
  const THtmlContainerLayoutKind Kind = ChildLayoutKind(C, E, Style, Table);
  C.Caches.Scores.emplace(Key, double(Kind));
  return Kind;
}

static THtmlContainerLayoutKind ChildLayoutKind(const THtmlContentExtractionContext& C, const THtmlNode* E,
                                                const THtmlResolvedStyle& Style, bool Table)
{
  // V counts visible children, R the rows and Cells the cells of a table. For other containers S
  // counts children that sit beside others, K those with a percent width and P the sum of these
  // widths, N the narrow and W the wide ones among them, and M those with an auto margin and a
  // column-like width.
  int V = 0, R = 0, Cells = 0, S = 0, K = 0, N = 0, W = 0, M = 0;
  double P = 0;
  for (const auto& Child : E->Children) {
    if (Child->Kind != hnElement) continue;
    ChargeContentWork(C);
    std::optional<THtmlResolvedStyle> CSOwn;
    const THtmlResolvedStyle& CS = ContentNodeStyle(C, Child.get(), Style, CSOwn);
    if (!IsVisibleStyle(CS)) continue;
    ++V;
    const QString CT = LowerTagName(Child.get());
    if (Table) {
      if (CS.Display == mdTableRow || CT == u"tr") ++R;
      if (CS.Display == mdTableCell || CT == u"td" || CT == u"th") ++Cells;
      continue;
    }
    if (CS.Display == mdTableCell || CS.FloatKind == mfLeft || CS.FloatKind == mfRight || CT == u"aside" || CT == u"nav")
      ++S;
    if (CS.WidthPercent > 0) {
      ++K;
      P += CS.WidthPercent;
      if (CS.WidthPercent <= 32) ++N;
      if (CS.WidthPercent >= 44) ++W;
    }
    if ((CS.MarginLeftAuto || CS.MarginRightAuto) &&
        ((CS.WidthPercent >= 45 && CS.WidthPercent <= 92) || CS.MaxWidthPx >= 420 || CS.WidthPx >= 320))
      ++M;
  }
  if (Table) {
    // One visible child may be something else, such as a caption: 3 rows among 4 children still
    // make a section.
    if (R >= 1 && R >= std::max(1, V - 1)) return hlkTableSection;
    if (Cells >= 2 && Cells >= std::max(2, V / 2)) return hlkTableRow;
    return hlkTableSection;
  }
  // Two columns of 65 and 30 percent pass, with K at 2, P at 95 and N and W at 1; three of 35
  // percent do not, as none is at most 32 or at least 44. Two floats are enough by themselves.
  if (V >= 2 && (S >= 2 || (K >= 2 && P >= 70 && (N >= 1 || W >= 1)) || (M >= 1 && N >= 1))) return hlkImplicitRow;
  return hlkFlow;
}

// Tests from wide to narrow, and one fitting measure is enough: 30 percent with a maximum of 700
// pixels is wide. Values between the ranges, such as 35 percent alone, give an empty string, which
// WidthClassesCompatible takes as unknown.
QString WidthClassOf(const THtmlResolvedStyle& S)
{
  const float P = S.WidthPercent, M = S.MaxWidthPx, W = S.WidthPx;
  if (P >= 85 || S.MaxWidthPercent >= 85) return QStringLiteral("full");
  if (P >= 60 || M >= 680 || W >= 520) return QStringLiteral("wide");
  if ((P >= 38 && P < 60) || M >= 360 || W >= 300) return QStringLiteral("main");
  // The tests against zero keep a block without a stated width from counting as narrow.
  if ((P > 0 && P <= 32) || (M > 0 && M <= 280) || (W > 0 && W <= 240)) return QStringLiteral("narrow");
  return QString();
}

// An unknown width fits everything. The test has a direction: full accepts main but main does not
// accept full, and narrow accepts main but main does not accept narrow.
bool WidthClassesCompatible(QStringView A, QStringView B)
{
  if (A.isEmpty() || B.isEmpty() || FastSameText(A, B)) return true;
  auto Is = [](QStringView X, QStringView W) { return FastSameText(X, W); };
  if ((Is(A, u"wide") || Is(A, u"full")) && (Is(B, u"wide") || Is(B, u"main"))) return true;
  if (Is(A, u"main") && (Is(B, u"main") || Is(B, u"wide"))) return true;
  if (Is(A, u"narrow") && (Is(B, u"narrow") || Is(B, u"main"))) return true;
  return false;
}
