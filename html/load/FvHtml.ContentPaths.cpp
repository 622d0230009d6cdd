// Signatures of elements, the paths and sibling windows built from them, and their similarities.

#include "html/load/FvHtml.Content.h"
#include "html/load/FvHtml.ContentText.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"

namespace {

// These words both admit an element in StructuralNodeSignature and go into its signature, so
// adding or dropping one changes which elements a condensed path keeps as well as how they
// compare.
constexpr TFastWords kStructuralWords = {u"article", u"story", u"headline",   u"hero", u"lead",    u"intro",   u"summary",
                                         u"standfirst", u"deck", u"kicker", u"content", u"body", u"primary", u"main"};
constexpr TFastWords kBlockWords = {u"article", u"story", u"headline", u"hero",   u"lead",
                                    u"content", u"body",  u"main",     u"primary"};

// Gives tag, role attribute and found words, split by bars. The role slot stays when empty, as in
// "div||article,story". Words are found as substrings and listed in the order of AWords, not of
// the text, so two elements holding the same words get the same signature.
QString WordSignature(const THtmlNode* E, TFastWords AWords)
{
  QString S = LowerTagName(E) + u'|' + LowerRole(E);
  const QString Tokens = NodeTokenText(E);
  QStringList Found;
  for (const QStringView W : AWords)
    if (Tokens.contains(W)) Found << W.toString();
  if (!Found.isEmpty()) S += u'|' + Found.join(u',');
  return S;
}

// The elements from the structural ancestor down to ANode, outermost first.
std::vector<const THtmlNode*> StructuralChain(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  std::vector<const THtmlNode*> Chain;
  const THtmlNode* A = FindStructuralAncestor(C, ANode);
  // Without a structural ancestor the chain is empty, and so is each path built from it; the
  // similarity functions then leave the path out of the score.
  if (!A) return Chain;
  for (const THtmlNode* N = ANode; N; N = N->Parent) {
    ChargeContentWork(C);
    if (N->Kind == hnElement) Chain.push_back(N);
    // Tested after the push, so the structural ancestor itself becomes the first entry once the
    // chain is reversed.
    if (N == A) break;
  }
  std::reverse(Chain.begin(), Chain.end());
  return Chain;
}

// The one equality test for signatures. Prefix, suffix, ordered count and the merging of repeats
// all go through it, so they agree on what counts as the same entry.
bool SameEntry(const QString& A, const QString& B) { return FastSameText(A, B); }

// Merges neighbouring repeats only: a, a, b, a becomes a, b, a.
void AppendUnlessRepeated(QStringList& AList, const QString& AEntry)
{
  if (AList.isEmpty() || !SameEntry(AList.last(), AEntry)) AList << AEntry;
}

// The non-empty signatures of the visible element children of AContainer (styled from the zero
// style), once per container and kind (1 block role, 2 layout).
const THtmlContentSignatureList& ChildSignatures(const THtmlContentExtractionContext& C, const THtmlNode* AContainer, int AKind)
{
  const THtmlContentKey K{AContainer, nullptr, AKind};
  auto It = C.Caches.SignatureLists.find(K);
  if (It != C.Caches.SignatureLists.end()) return It->second;
  THtmlContentSignatureList L;
  // Must live as long as CS: when the style caches have no room, the returned reference points
  // into this object.
  std::optional<THtmlResolvedStyle> CSOwn;
  // Starting from the zero style instead of the inherited one makes the list depend on the
  // container alone, which is why the key needs no style.
  const THtmlResolvedStyle& CS = ContentNodeStyle(C, AContainer, ZeroResolvedStyle(), CSOwn);
  L.Visible = IsVisibleStyle(CS);
  if (L.Visible)
    for (const auto& Child : AContainer->Children) {
      if (Child->Kind != hnElement) continue;
      ChargeContentWork(C);
      std::optional<THtmlResolvedStyle> SOwn;
      const THtmlResolvedStyle& S = ContentNodeStyle(C, Child.get(), CS, SOwn);
      if (!IsVisibleStyle(S)) continue;
      const QString Sig = AKind == 1 ? BlockRoleSignature(C, Child.get()) : LayoutSignature(C, Child.get(), S);
      if (Sig.isEmpty()) continue;
      // Taken before the append, so the size is the index the signature is about to get. Positions
      // count signatures, not children: with "x", an empty one and "y", the third child has
      // position 1.
      L.Positions.insert(Child.get(), int(L.Signatures.size()));
      L.Signatures << Sig;
    }
  return C.Caches.SignatureLists.emplace(K, std::move(L)).first->second;
}

// Collects the signatures around ANode's place in its block group, at most two on either side.
// Since neighbouring repeats merge, the window can hold fewer than five entries even in the middle
// of a long list.
QStringList SiblingWindow(const THtmlContentExtractionContext& C, const THtmlNode* ANode, int AKind)
{
  // Gives 41 and 42, clear of the kinds 31 to 34 that the path lists use in the same map.
  const THtmlContentKey Key{ANode, nullptr, 40 + AKind};
  if (const auto It = C.Caches.Lists.find(Key); It != C.Caches.Lists.end()) return It->second;
  QStringList Window;
  const THtmlNode* Container = FindBlockGroupContainer(C, ANode);
  if (Container) {
    const THtmlNode* Own = ChildTowards(Container, ANode);
    if (!Own) Own = ANode;
    const THtmlContentSignatureList& L = ChildSignatures(C, Container, AKind);
    if (L.Visible && !L.Signatures.isEmpty()) {
      // An element without a signature of its own is not in Positions and falls back to 0, so its
      // window covers the start of the list.
      const int Position = L.Positions.value(Own, 0);
      const int From = std::max(0, Position - 2);
      // With 7 signatures and position 5, the window runs from 3 to 6, four entries before repeats
      // merge.
      const int To = std::min(int(L.Signatures.size()) - 1, Position + 2);
      for (int I = From; I <= To; ++I) AppendUnlessRepeated(Window, L.Signatures[I]);
    }
  }
  C.Caches.Lists.emplace(Key, Window);
  return Window;
}

// A cached list of ANode under AKind, computed by AMake on first use.
template <typename TMake>
QStringList CachedList(const THtmlContentExtractionContext& C, const THtmlNode* ANode, int AKind, TMake AMake)
{
  const THtmlContentKey K{ANode, nullptr, AKind};
  if (const auto It = C.Caches.Lists.find(K); It != C.Caches.Lists.end()) return It->second;
  QStringList L = AMake();
  C.Caches.Lists.emplace(K, L);
  return L;
}

// Remembers the score of an ordered pair. (A, B) and (B, A) are separate entries on purpose,
// because OrderedCommonCount can answer differently when its lists are swapped.
template <typename TMake>
double CachedPairScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B, int AKind, TMake AMake)
{
  const THtmlContentKey K{A, B, AKind};
  if (const auto It = C.Caches.Scores.find(K); It != C.Caches.Scores.end()) return It->second;
  // Charged on a miss only. If the budget is spent this raises before anything is stored, so no
  // half-made score stays in the cache.
  ChargeContentWork(C);
  const double V = AMake();
  C.Caches.Scores.emplace(K, V);
  return V;
}

// The shared part of the path and window scores: prefix, suffix and ordered-common weights.
struct TArrayWeights {
  // Prefix and Suffix count per matching entry, Ordered per common entry beyond the prefix, and
  // Disjoint once when nothing is common; the callers pass it as a negative number.
  double Prefix, Suffix, Ordered, Disjoint;
};

// P and O are outputs for the callers' bonus rules and are overwritten on each call. Equal lists
// earn prefix and suffix for the same entries: three equal entries under weights 90 and 35 give
// 270 + 105 = 375, with nothing added for order.
double ArrayScore(const QStringList& A, const QStringList& B, const TArrayWeights& W, int& P, int& O)
{
  P = CommonPrefixLength(A, B);
  const int S = CommonSuffixLength(A, B);
  O = OrderedCommonCount(A, B);
  double R = 0;
  if (P > 0) R += W.Prefix * P;
  if (S > 0) R += W.Suffix * S;
  if (P < O) R += W.Ordered * (O - P);
  if (O == 0) R += W.Disjoint;
  return R;
}

}  // namespace

// The definition below does not repeat static; it takes its internal linkage from this
// declaration.
static QString ComputeBlockRoleSignature(const THtmlContentExtractionContext& C, const THtmlNode* E);

// Never empty for an element, unlike the other signatures here, so a structural path keeps one
// entry per element of its chain.
QString NodeRoleSignature(const THtmlNode* E)
{
  if (!E || E->Kind != hnElement) return QString();
  return WordSignature(E, kStoryWords);
}

QString StructuralNodeSignature(const THtmlNode* E)
{
  if (!E || E->Kind != hnElement) return QString();
  // One of the three is enough: a structural tag, a page region role or a structural word. An
  // element with none gets an empty signature and drops out of the condensed path.
  if (!IsStructuralTag(LowerTagName(E)) && !IsPageRegionRole(LowerRole(E)) &&
      !TextContainsAny(NodeTokenText(E), kStructuralWords))
    return QString();
  return WordSignature(E, kStructuralWords);
}

QString BlockRoleSignature(const THtmlContentExtractionContext& C, const THtmlNode* E)
{
  if (!E || E->Kind != hnElement) return QString();
  const THtmlContentKey K{E, nullptr, 3};
  if (const auto It = C.Caches.Texts.find(K); It != C.Caches.Texts.end()) return It->second;
  QString Sig = ComputeBlockRoleSignature(C, E);
  // Empty results are stored too, so an element without a block role is not measured again.
  C.Caches.Texts.emplace(K, Sig);
  return Sig;
}

QString ComputeBlockRoleSignature(const THtmlContentExtractionContext& C, const THtmlNode* E)
{
  const THtmlContentStats S = NodeTextStats(C, E);
  const THtmlContentBlockRole Role = BlockRoleOf(C, E, S);
  // A block word rescues an element of unknown role; its signature then starts with the name of
  // the unknown role.
  if (Role == hbrUnknown && !TextContainsAny(CachedNodeTokenText(C, E), kBlockWords)) return QString();
  QString Sig = BlockRoleName(Role) + u'|' + LowerTagName(E);
  const QString RoleAttr = LowerRole(E);
  if (!RoleAttr.isEmpty()) Sig += u'|' + RoleAttr;
  const int Plain = S.PlainLength();
  QString Flavour;
  // The first match wins, so a heading with an image is "hero" however much text there is. Lengths
  // leave out link text: one heading, three paragraphs and 400 characters of which 250 are links
  // leave 150, too few for "rich" but enough for "lead".
  if (S.HeadingCount > 0 && S.ImageCount > 0) Flavour = QStringLiteral("hero");
  else if (S.ParagraphCount >= 2 && Plain >= 220) Flavour = QStringLiteral("rich");
  else if (S.HeadingCount > 0 && Plain >= 80) Flavour = QStringLiteral("lead");
  else if (S.ImageCount > 0) Flavour = QStringLiteral("visual");
  if (!Flavour.isEmpty()) Sig += u'|' + Flavour;
  return Sig;
}

QString LayoutSignature(const THtmlContentExtractionContext& C, const THtmlNode* E, const THtmlResolvedStyle& S)
{
  if (!E || E->Kind != hnElement) return QString();
  const QString Tag = LowerTagName(E);
  const QString Kind = LayoutKindName(ContainerLayoutKind(C, E, S));
  // Holds an empty string for each trait that is absent; these are skipped when the parts are
  // joined.
  QStringList Later;
  Later << WidthClassOf(S);
  // Only a left auto margin, or both, leaves a mark; a right auto margin alone adds nothing.
  Later << (S.MarginLeftAuto && S.MarginRightAuto ? QStringLiteral("center")
                                                  : S.MarginLeftAuto ? QStringLiteral("push-right") : QString());
  Later << (S.FloatKind == mfLeft ? QStringLiteral("float-left")
                                  : S.FloatKind == mfRight ? QStringLiteral("float-right") : QString());
  Later << (S.Display == mdTableCell || Tag == u"td" || Tag == u"th" ? QStringLiteral("cell") : QString());
  Later << (S.GridColumnSpan > 1 ? QStringLiteral("span") : QString());
  Later << (S.FlexGrow >= 1 ? QStringLiteral("grow") : QString());
  const bool AnyLater = std::any_of(Later.begin(), Later.end(), [](const QString& P) { return !P.isEmpty(); });
  // Plain flow without any trait says nothing about the layout, so such wrappers vanish from
  // layout paths and windows.
  if (Kind == u"flow" && !AnyLater) return QString();
  QStringList Parts{Tag, Kind};
  for (const QString& P : Later)
    if (!P.isEmpty()) Parts << P;
  Parts.removeAll(QString());
  return Parts.join(u'|').remove(u'"');
}

// A node's own signature under AKind (4 role, 5 structural), made once per extraction: the paths
// of neighbouring nodes share most of their elements. Not charged, as the signature itself is not.
template <typename TMake>
static const QString& CachedNodeSignature(const THtmlContentExtractionContext& C, const THtmlNode* E, int AKind, TMake AMake)
{
  const THtmlContentKey K{E, nullptr, AKind};
  auto It = C.Caches.Texts.find(K);
  if (It == C.Caches.Texts.end()) It = C.Caches.Texts.emplace(K, AMake()).first;
  return It->second;
}

// Keeps repeats and wrappers, so nesting depth counts here: one extra div shifts the entries after
// it and shortens the common prefix.
QStringList StructuralPathSignatures(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return CachedList(C, ANode, 31, [&] {
  QStringList Out;
  for (const THtmlNode* E : StructuralChain(C, ANode))
    Out << CachedNodeSignature(C, E, 4, [&] { return NodeRoleSignature(E); });
  return Out;
  });
}

// Drops elements without a structural signature and merges neighbouring repeats, so two nodes that
// differ only in plain wrappers can still get equal paths.
QStringList CondensedStructuralPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return CachedList(C, ANode, 32, [&] {
  QStringList Out;
  for (const THtmlNode* E : StructuralChain(C, ANode)) {
    const QString& S = CachedNodeSignature(C, E, 5, [&] { return StructuralNodeSignature(E); });
    if (!S.isEmpty()) AppendUnlessRepeated(Out, S);
  }
  return Out;
  });
}

QStringList BlockRolePath(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return CachedList(C, ANode, 33, [&] {
  QStringList Out;
  for (const THtmlNode* E : StructuralChain(C, ANode)) {
    const QString S = BlockRoleSignature(C, E);
    if (!S.isEmpty()) AppendUnlessRepeated(Out, S);
  }
  return Out;
  });
}

QStringList LayoutPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return CachedList(C, ANode, 34, [&] {
  QStringList Out;
  // Styles are resolved down the chain, each element under the one before it, so this relies on
  // StructuralChain giving the outermost first. What lies above the structural ancestor has no
  // influence.
  THtmlResolvedStyle Parent = ZeroResolvedStyle();
  for (const THtmlNode* E : StructuralChain(C, ANode)) {
    THtmlResolvedStyle S = ContentNodeStyle(C, E, Parent);
    const QString Sig = LayoutSignature(C, E, S);
    if (!Sig.isEmpty()) AppendUnlessRepeated(Out, Sig);
    // Moves S away, so it has to come after the signature has been taken from it.
    Parent = std::move(S);
  }
  return Out;
  });
}

// Looks for the nearest ancestor that shows at least two children with block signatures. If none
// of the ancestors examined qualifies, the structural ancestor is the answer, which may be null.
const THtmlNode* FindBlockGroupContainer(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  if (!ANode) return nullptr;
  const THtmlContentKey K{ANode, nullptr, 11};
  if (const auto It = C.Caches.Nodes.find(K); It != C.Caches.Nodes.end()) return It->second;
  const THtmlNode* A = FindStructuralAncestor(C, ANode);
  const THtmlNode* Found = A;
  int Examined = 0;
  // The limit of six counts parents of any kind, not just elements.
  for (const THtmlNode* P = ANode->Parent; P && Examined < 6; P = P->Parent, ++Examined) {
    if (P->Kind == hnElement) {
      // Block roles choose the container for both windows, so the layout window can come out empty
      // when the children of that container have no layout signature.
      const THtmlContentSignatureList& L = ChildSignatures(C, P, 1);
      if (L.Visible && L.Signatures.size() >= 2) {
        Found = P;
        break;
      }
    }
    // Comes after the test, so the structural ancestor is examined too, but nothing above it.
    if (P == A) break;
  }
  C.Caches.Nodes.emplace(K, Found);
  return Found;
}

QStringList SiblingBlockRoleWindow(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return SiblingWindow(C, ANode, 1);
}

QStringList SiblingLayoutWindow(const THtmlContentExtractionContext& C, const THtmlNode* ANode)
{
  return SiblingWindow(C, ANode, 2);
}

int CommonPrefixLength(const QStringList& A, const QStringList& B)
{
  int N = 0;
  while (N < A.size() && N < B.size() && SameEntry(A[N], B[N])) ++N;
  return N;
}

// Counted independently of the prefix, so one entry can serve both: [x] against [x, y, x] has
// prefix 1 and suffix 1.
int CommonSuffixLength(const QStringList& A, const QStringList& B)
{
  int N = 0;
  while (N < A.size() && N < B.size() && SameEntry(A[A.size() - 1 - N], B[B.size() - 1 - N])) ++N;
  return N;
}

// A single greedy pass, linear in the list lengths, and not the longest common subsequence. On a
// mismatch it advances in the list with more entries left, in B on a tie. [a, b, c] against [b, c,
// a] therefore gives 0, while the swapped call gives 2.
int OrderedCommonCount(const QStringList& A, const QStringList& B)
{
  qsizetype I = 0, J = 0;
  int N = 0;
  while (I < A.size() && J < B.size()) {
    if (SameEntry(A[I], B[J])) {
      ++I, ++J, ++N;
    } else if (B.size() - J < A.size() - I) {
      ++I;
    } else {
      ++J;
    }
  }
  return N;
}

double StructuralPathSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 61, [&]() -> double {
  const QStringList PA = StructuralPathSignatures(C, A), PB = StructuralPathSignatures(C, B);
  // A missing path is neutral: 0 rather than the penalty for paths with nothing in common.
  if (PA.isEmpty() || PB.isEmpty()) return 0;
  const int P = CommonPrefixLength(PA, PB), S = CommonSuffixLength(PA, PB);
  double R = 0;
  if (P > 0) R += 75.0 * P;
  if (S > 0) R += 45.0 * S;
  // Equal paths of three entries give 225 + 135 + 90 = 450. Sharing just the outermost entry gives
  // 75 - 40 = 35, and sharing neither end gives -120.
  if (P > 1 && PA.size() > 2 && PB.size() > 2) R += 90;
  else if (P == 1 && S == 0) R -= 40;
  if (P == 0 && S == 0) R -= 120;
  return R;
  });
}

double CondensedPathSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 62, [&]() -> double {
  const QStringList PA = CondensedStructuralPath(C, A), PB = CondensedStructuralPath(C, B);
  if (PA.isEmpty() || PB.isEmpty()) return 0;
  int P = 0, O = 0;
  double R = ArrayScore(PA, PB, {90, 35, 55, -160}, P, O);
  if (P > 1 && O > 2 && PA.size() > 2 && PB.size() > 2) R += 120;
  else if (O > 1 && P == 0) R += 60;
  return R;
  });
}

double LayoutSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 63, [&]() -> double {
  if (!A || !B || A->Kind != hnElement || B->Kind != hnElement) return 0;
  double R = 0;
  int P = 0, O = 0;
  const QStringList PA = LayoutPath(C, A), PB = LayoutPath(C, B);
  if (!PA.isEmpty() && !PB.isEmpty()) R += ArrayScore(PA, PB, {85, 32, 55, -120}, P, O);
  const QStringList WA = SiblingLayoutWindow(C, A), WB = SiblingLayoutWindow(C, B);
  if (!WA.isEmpty() && !WB.isEmpty()) {
    // Overwrites P and O from the paths, so the bonus below depends on the windows alone. Equal
    // windows of three entries give 210 + 84 + 70 = 364.
    R += ArrayScore(WA, WB, {70, 28, 60, -80}, P, O);
    if (O > 1 && WA.size() == WB.size()) R += 70;
  }
  return R;
  });
}

double BlockStructureSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B)
{
  return CachedPairScore(C, A, B, 64, [&]() -> double {
  if (!A || !B || A->Kind != hnElement || B->Kind != hnElement) return 0;
  double R = 0;
  int P = 0, O = 0;
  const QStringList PA = BlockRolePath(C, A), PB = BlockRolePath(C, B);
  if (!PA.isEmpty() && !PB.isEmpty()) {
    R += ArrayScore(PA, PB, {95, 40, 65, -140}, P, O);
    // The last entry comes from the innermost element that has a block signature, so agreement
    // nearest the node counts on top of its suffix weight.
    if (SameEntry(PA.last(), PB.last())) R += 120;
  }
  const QStringList WA = SiblingBlockRoleWindow(C, A), WB = SiblingBlockRoleWindow(C, B);
  if (!WA.isEmpty() && !WB.isEmpty()) {
    R += ArrayScore(WA, WB, {80, 35, 70, -90}, P, O);
    if (O > 1 && WA.size() == WB.size()) R += 90;
  }
  // Layout counts in both directions: paths and windows that share nothing make -200 there and
  // take 164 off here. The call goes through its own cache entry, so a layout score already made
  // for this pair is reused.
  return R + 0.82 * LayoutSimilarity(C, A, B);
  });
}
