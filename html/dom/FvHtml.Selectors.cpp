/*
 * Matches CSS selectors against HTML nodes and works out their specificity. A selector is cut into
 * compounds and combinators by Tokenize, turned into a TComplex by ParseComplex and kept per
 * thread by ParsedComplex. MatchesCssSelector then tests the rightmost compound on the node and
 * MatchUpTo walks left through parents and siblings. Arguments of :is(), :where() and :not() go
 * back through MatchesCompoundSelector, which parses them anew at each call. Matching and
 * specificity share one thread-local nesting count and the top-level scan that passes over
 * brackets and quotes.
 */
#include "html/dom/FvHtml.Selectors.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Nesting of :is(), :where() and :not() arguments: hostile nesting ends in no match.
constexpr int kMaxNesting = 32;
thread_local int tNesting = 0;

// Counts one level for as long as it lives, so each early return of MatchesPseudo or
// ScanSpecificity gives its level back. Pseudo-classes standing side by side do not add up; those
// inside one another do, and Deep() turns true at the 33rd.
struct TNestingGuard {
  TNestingGuard() { ++tNesting; }
  ~TNestingGuard() { --tNesting; }
  bool Deep() const { return tNesting > kMaxNesting; }
};

// Longer complex selectors than this match nothing (the matcher recurses once per compound).
constexpr size_t kMaxCompounds = 1024;

QString TrimControls(QStringView S)
{
  qsizetype B = 0, E = S.size();
  while (B < E && S[B].unicode() <= 32) ++B;
  while (E > B && S[E - 1].unicode() <= 32) --E;
  return S.mid(B, E - B).toString();
}

// Changes A to Z and leaves other letters alone. The length stays the same, which ParseCompound
// needs when it uses an index found in the lowered text on the original.
QString LowerAscii(const QString& S)
{
  QString R = S;
  for (QChar& C : R)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return R;
}

bool SameAscii(QStringView A, QStringView B) { return HtmlSameText(A, B); }

bool StartsAscii(QStringView AText, QStringView APrefix)
{
  return AText.size() >= APrefix.size() && SameAscii(AText.left(APrefix.size()), APrefix);
}

bool EndsAscii(QStringView AText, QStringView ASuffix)
{
  return AText.size() >= ASuffix.size() && SameAscii(AText.right(ASuffix.size()), ASuffix);
}

bool ContainsAscii(QStringView AText, QStringView ASub)
{
  // An empty ASub is found nowhere, so a "*=" condition with an empty value matches nothing.
  if (ASub.isEmpty() || ASub.size() > AText.size()) return false;
  for (qsizetype I = 0; I + ASub.size() <= AText.size(); ++I)
    if (SameAscii(AText.mid(I, ASub.size()), ASub)) return true;
  return false;
}

// Index of the quote closing the one at AOpen; S.size() when there is none.
qsizetype QuoteEnd(QStringView S, qsizetype AOpen)
{
  const qsizetype E = S.indexOf(S[AOpen], AOpen + 1);
  return E < 0 ? S.size() : E;
}

bool IsSelectorSpace(QChar C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f'; }

// Walks S calling AVisit(I) only for characters outside (), [] and quotes; AVisit returning
// true stops the walk.
template <typename F> void ForTopLevel(QStringView S, F AVisit)
{
  int Depth = 0;
  for (qsizetype I = 0; I < S.size(); ++I) {
    const QChar C = S[I];
    if (C == u'\'' || C == u'"') I = QuoteEnd(S, I);
    else if (C == u'(' || C == u'[') ++Depth;
    else if (C == u')' || C == u']') { if (Depth > 0) --Depth; }
    else if (Depth == 0 && AVisit(I)) return;
  }
}

// A space, ">", "+" or "~" (not beginning "~=") outside (), [] and quotes.
bool IsTopCombinator(QStringView S, qsizetype I)
{
  const QChar C = S[I];
  return IsSelectorSpace(C) || C == u'>' || C == u'+' || (C == u'~' && !(I + 1 < S.size() && S[I + 1] == u'='));
}

bool HasCombinatorChar(const QString& S)
{
  bool Found = false;
  ForTopLevel(S, [&](qsizetype I) { return Found = IsTopCombinator(S, I); });
  return Found;
}

// Compounds and combinators; combinators count only outside (), [] and quotes.
QStringList Tokenize(const QString& ASelector)
{
  QStringList Out;
  qsizetype Start = 0;
  auto Flush = [&](qsizetype AEnd) {
    if (AEnd > Start) Out << ASelector.mid(Start, AEnd - Start);
  };
  ForTopLevel(ASelector, [&](qsizetype I) {
    if (!IsTopCombinator(ASelector, I)) return false;
    Flush(I);
    if (!IsSelectorSpace(ASelector[I])) Out << QString(ASelector[I]);
    Start = I + 1;
    return false;
  });
  Flush(ASelector.size());
  return Out;
}

bool IsCombinator(const QString& T) { return T == u">" || T == u"+" || T == u"~"; }

const THtmlNode* ElementParent(const THtmlNode* N) { return N->Parent; }

// Element siblings and positions.
struct TPosition {
  int Index = 0, Count = 0, TypeIndex = 0, TypeCount = 0;
};

TPosition PositionOf(const THtmlNode* N)
{
  TPosition P;
  if (!N->Parent || N->Kind != hnElement) return P;
  for (const auto& C : N->Parent->Children) {
    if (C->Kind != hnElement) continue;
    ++P.Count;
    const bool SameType = SameAscii(C->TagName, N->TagName);
    if (SameType) ++P.TypeCount;
    // The loop runs on after N is found, because the counts need the later siblings too. For the
    // second p in h1, p, p, div this gives Index 3 of 4 and TypeIndex 2 of 2.
    if (C.get() == N) {
      P.Index = P.Count;
      P.TypeIndex = P.TypeCount;
    }
  }
  if (P.Index == 0) return TPosition{};
  return P;
}

// Text and other non-element nodes between two elements are passed over, so "h1 + p" holds across
// the white space between them.
const THtmlNode* PreviousElementSibling(const THtmlNode* N)
{
  if (!N->Parent) return nullptr;
  const THtmlNode* Prev = nullptr;
  for (const auto& C : N->Parent->Children) {
    if (C.get() == N) return Prev;
    if (C->Kind == hnElement) Prev = C.get();
  }
  return nullptr;
}

// AOpen is the index of "(" in a token such as "nth-child(3)", where the argument is the one
// character between index 9 and the final ")". It takes odd, even or a plain positive number;
// other text fails the conversion and matches nothing.
bool NthMatches(const QString& AToken, qsizetype AOpen, int APosition)
{
  if (!AToken.endsWith(u')') || APosition <= 0) return false;
  const QString Arg = TrimControls(QStringView(AToken).mid(AOpen + 1, AToken.size() - AOpen - 2));
  if (Arg.isEmpty()) return false;
  if (SameAscii(Arg, u"odd")) return APosition % 2 == 1;
  if (SameAscii(Arg, u"even")) return APosition % 2 == 0;
  bool Ok = false;
  const int N = Arg.toInt(&Ok);
  return Ok && N > 0 && N == APosition;
}

// Op holds the whole operator with its "=", such as "~=". An empty Op asks for the attribute
// without comparing a value.
struct TAttrCond {
  QString Name, Op, Value;
};

// One compound such as "a.on[href]:not(.x)", with the conditions that must hold together on one
// node. An empty Type or Id sets no condition, and Valid false makes the compound match no node. A
// functional pseudo-class is stored with its bracket and argument, as "not(.x)".
struct TCompound {
  bool Valid = true;
  QString Type, Id;
  QStringList Classes;
  std::vector<TAttrCond> Attrs;
  QStringList Pseudos;
};

// Finds where the next simple selector begins. With ARespectParens a pseudo-class keeps its
// argument whole: in ":not(.a).b" a search from 1 gives 8, the dot before b, and not 5, the dot
// inside the brackets.
qsizetype NextSimpleStart(const QString& S, qsizetype AFrom, bool ARespectParens)
{
  int Depth = 0;
  for (qsizetype I = AFrom; I < S.size(); ++I) {
    const QChar C = S[I];
    if (ARespectParens && Depth > 0 && (C == u'\'' || C == u'"')) I = QuoteEnd(S, I);
    else if (ARespectParens && C == u'(') ++Depth;
    else if (ARespectParens && C == u')') { if (Depth > 0) --Depth; }
    else if (Depth == 0 && (C == u'#' || C == u'.' || C == u':' || C == u'[')) return I;
  }
  return S.size();
}

// Expects lower case. Functional names are listed with their "(", so "nth-child" without an
// argument is unknown. An unknown name makes ParseCompound refuse the whole compound, which is why
// "a:hover" matches nothing.
bool KnownPseudo(const QString& P)
{
  static const char16_t* const kPlain[] = {u"first-child", u"last-child", u"only-child", u"first-of-type", u"last-of-type",
                                           u"only-of-type", u"empty", u"root", u"link", u"any-link"};
  static const char16_t* const kFunctional[] = {u"nth-child(", u"nth-last-child(", u"nth-of-type(", u"nth-last-of-type(",
                                                u"is(", u"where(", u"not("};
  for (const char16_t* K : kPlain)
    if (P == QStringView(K)) return true;
  for (const char16_t* K : kFunctional)
    if (P.startsWith(QStringView(K))) return true;
  return false;
}

TCompound ParseCompound(const QString& ACompound)
{
  TCompound C;
  const QString S = NormalizeSelectorWhitespace(ACompound);
  // A combinator here means that a whole complex selector came in, for instance as a piece of
  // :is(); it is refused, since one node cannot answer it.
  if (S.isEmpty() || HasCombinatorChar(S)) { C.Valid = false; return C; }
  qsizetype I = 0;
  while (I < S.size() && C.Valid) {
    const QChar Ch = S[I];
    if (Ch == u'#' || Ch == u'.') {
      const qsizetype E = NextSimpleStart(S, I + 1, false);
      const QString Name = LowerAscii(S.mid(I + 1, E - I - 1));
      if (Name.isEmpty()) C.Valid = false;
      else if (Ch == u'#') C.Id = Name;
      else C.Classes << Name;
      I = E;
    } else if (Ch == u'[') {
      qsizetype Close = I + 1;
      // A "]" inside quotes does not end the condition. After an unclosed quote Close ends one
      // past S.size(), so the test below must be >= and not ==.
      while (Close < S.size() && S[Close] != u']') {
        if (S[Close] == u'\'' || S[Close] == u'"') Close = QuoteEnd(S, Close);
        ++Close;
      }
      if (Close >= S.size()) { C.Valid = false; break; }
      const QString Cond = TrimControls(QStringView(S).mid(I + 1, Close - I - 1));
      I = Close + 1;
      if (Cond.isEmpty()) { C.Valid = false; break; }
      TAttrCond A;
      // The first "=" ends the operator; the value may hold any of them.
      if (qsizetype Eq = Cond.indexOf(u'='); Eq >= 0) {
        // For "href^=x" the "=" is at 5 and the "^" before it moves At to 4, which gives the name
        // "href", the operator "^=" and the value "x". For "href=x" At stays at the "=" itself.
        const qsizetype At = Eq > 0 && QStringView(u"~|^$*").contains(Cond[Eq - 1]) ? Eq - 1 : Eq;
        A.Op = Cond.mid(At, Eq + 1 - At);
        A.Name = LowerAscii(TrimControls(QStringView(Cond).left(At)));
        A.Value = UnquoteSelectorValue(Cond.mid(Eq + 1));
      }
      if (A.Op.isEmpty()) A.Name = LowerAscii(Cond);
      if (A.Name.isEmpty()) { C.Valid = false; break; }
      C.Attrs.push_back(A);
    } else if (Ch == u':') {
      const qsizetype E = NextSimpleStart(S, I + 1, true);
      const QString P = LowerAscii(S.mid(I + 1, E - I - 1));
      if (!KnownPseudo(P)) { C.Valid = false; break; }
      // Arguments keep their case: they hold selectors and numbers.
      const qsizetype Open = P.indexOf(u'(');
      // Open was found in the lowered text and is used on S as well: ":NOT(.Foo)" becomes "not("
      // from P and ".Foo)" from S.
      C.Pseudos << (Open < 0 ? P : P.left(Open + 1) + S.mid(I + 1 + Open + 1, E - I - 1 - Open - 1));
      I = E;
    } else if (Ch == u'*') {
      ++I;
    } else {
      const qsizetype E = NextSimpleStart(S, I, false);
      C.Type = LowerAscii(S.mid(I, E - I));
      I = E;
    }
  }
  return C;
}

bool MatchesAttributeSelector(const TAttrCond& A, const THtmlNode* N)
{
  const QString V = N->Attr(A.Name);
  const QString& X = A.Value;
  if (A.Op == u"=") return SameAscii(V, X);
  if (A.Op == u"^=") return X.isEmpty() || StartsAscii(V, X);
  if (A.Op == u"$=") return X.isEmpty() || EndsAscii(V, X);
  if (A.Op == u"*=") return ContainsAscii(V, X);
  if (A.Op == u"~=") {
    for (const QString& P : V.split(u' ', Qt::SkipEmptyParts))
      if (SameAscii(P, X)) return true;
    return false;
  }
  // "en" matches "en" and "en-US" but not "english". The size test comes first, so V[X.size()] is
  // within the text.
  if (A.Op == u"|=") return SameAscii(V, X) || (V.size() > X.size() && StartsAscii(V, X) && V[X.size()] == u'-');
  return false;
}

// P comes from ParseCompound: a lowered name, with "(" and the argument when functional. Name
// keeps that "(", so "not(" below cannot be mistaken for a plain name.
bool MatchesPseudo(const QString& P, const THtmlNode* N)
{
  const TNestingGuard Guard;
  if (Guard.Deep()) return false;
  const qsizetype Open = P.indexOf(u'(');
  const QString Name = Open < 0 ? P : P.left(Open + 1);
  // Asked before PositionOf, which gives no position to a node without a parent, as a root element
  // may be.
  if (Name == u"root") return N->Kind == hnElement && (!N->Parent || N->Parent->Kind != hnElement);
  if (Name == u"link" || Name == u"any-link") return N->Kind == hnElement && !N->Attr(u"href").isEmpty();
  if (Name == u"empty") {
    for (const auto& C : N->Children) {
      if (C->Kind == hnElement) return false;
      // White space alone still counts as empty, and nodes that are neither element nor text are
      // not looked at.
      if (C->Kind == hnText && !TrimControls(C->Text).isEmpty()) return false;
    }
    return true;
  }
  if (Name == u"is(" || Name == u"where(") {
    if (!P.endsWith(u')')) return false;
    const QString Arg = TrimControls(QStringView(P).mid(Open + 1, P.size() - Open - 2));
    if (Arg.isEmpty()) return false;
    for (const QString& Piece : SplitSelectorList(Arg))
      if (MatchesCompoundSelector(Piece, N)) return true;
    return false;
  }
  if (Name == u"not(") {
    if (!P.endsWith(u')')) return false;
    const QString Arg = TrimControls(QStringView(P).mid(Open + 1, P.size() - Open - 2));
    const QStringList Pieces = SplitSelectorList(Arg);
    if (Pieces.isEmpty()) return false;
    // A piece with a combinator needs its own test: MatchesCompoundSelector would report no match
    // for it, and :not() would turn that into a match.
    for (const QString& Piece : Pieces)
      if (HasCombinatorChar(Piece) || MatchesCompoundSelector(Piece, N)) return false;
    return true;
  }
  const TPosition Pos = PositionOf(N);
  // Without a parent, or for a node that is no element, the position tests below fail together.
  if (Pos.Index == 0) return false;
  if (Name == u"first-child") return Pos.Index == 1;
  if (Name == u"last-child") return Pos.Index == Pos.Count;
  if (Name == u"only-child") return Pos.Count == 1;
  if (Name == u"first-of-type") return Pos.TypeIndex == 1;
  if (Name == u"last-of-type") return Pos.TypeIndex > 0 && Pos.TypeIndex == Pos.TypeCount;
  if (Name == u"only-of-type") return Pos.TypeCount == 1;
  if (Name == u"nth-child(") return NthMatches(P, Open, Pos.Index);
  // Counts from the end: the fourth of five children is 5 - 4 + 1 = 2, the second from last.
  if (Name == u"nth-last-child(") return NthMatches(P, Open, Pos.Count - Pos.Index + 1);
  if (Name == u"nth-of-type(") return NthMatches(P, Open, Pos.TypeIndex);
  if (Name == u"nth-last-of-type(") return NthMatches(P, Open, Pos.TypeCount - Pos.TypeIndex + 1);
  return false;
}

// The result points into the text behind S and holds good only while that text lives unchanged.
QStringView TrimControlsView(QStringView S)
{
  qsizetype B = 0, E = S.size();
  while (B < E && S[B].unicode() <= 32) ++B;
  while (E > B && S[E - 1].unicode() <= 32) --E;
  return S.mid(B, E - B);
}

// HasClassToken on views: an ancestor walk asks it of every element it passes, and the copies
// and the split list cost more than the compares.
bool HoldsClassToken(QStringView AClassValue, QStringView AClass)
{
  const QStringView V = TrimControlsView(AClassValue), C = TrimControlsView(AClass);
  if (V.isEmpty() || C.isEmpty()) return false;
  for (qsizetype From = 0; From < V.size();) {
    qsizetype To = V.indexOf(u' ', From);
    if (To < 0) To = V.size();
    // Two spaces in a row make an empty piece, which To > From leaves out.
    if (To > From && SameAscii(TrimControlsView(V.mid(From, To - From)), C)) return true;
    From = To + 1;
  }
  return false;
}

// An attribute's value trimmed as Attr trims it, without a copy; empty when absent.
QStringView AttrView(const THtmlNode* N, QStringView AName)
{
  const THtmlAttribute* A = AName.isEmpty() ? nullptr : N->FindAttribute(AName);
  return A ? TrimControlsView(A->Value) : QStringView();
}

// Conditions are joined by and: the first that fails ends the test. The pseudo-classes, which may
// parse their arguments and scan siblings, come last.
bool MatchesParsed(const TCompound& C, const THtmlNode* N)
{
  if (!C.Valid) return false;
  if (!C.Type.isEmpty() && !SameAscii(N->TagName, C.Type)) return false;
  if (!C.Id.isEmpty() && !SameAscii(AttrView(N, u"id"), C.Id)) return false;
  if (!C.Classes.isEmpty()) {
    const QStringView ClassValue = AttrView(N, u"class");
    for (const QString& Class : C.Classes)
      if (!HoldsClassToken(ClassValue, Class)) return false;
  }
  for (const TAttrCond& A : C.Attrs) {
    if (A.Op.isEmpty() ? AttrView(N, A.Name).isEmpty() : !MatchesAttributeSelector(A, N)) return false;
  }
  for (const QString& P : C.Pseudos)
    if (!MatchesPseudo(P, N)) return false;
  return true;
}

// The complex selector, compounds with the combinator to their left (' ' for descendant).
struct TComplex {
  bool Valid = true;
  std::vector<TCompound> Compounds;
  // Combinators[0] is a null character that joins nothing; it keeps both vectors the same length,
  // so one index serves both.
  std::vector<QChar> Combinators;  // Combinators[i] joins Compounds[i-1] and Compounds[i]
};

// "ul > li a" gives the compounds ul, li and a with the combinators null, ">" and space. A
// compound that fails to parse does not clear X.Valid; it carries its own flag and fails when
// MatchUpTo reaches it.
TComplex ParseComplex(const QString& ASelector)
{
  TComplex X;
  const QStringList Tokens = Tokenize(ASelector);
  if (Tokens.isEmpty() || IsCombinator(Tokens.last())) { X.Valid = false; return X; }
  QChar Pending = u'\0';
  for (const QString& T : Tokens) {
    if (IsCombinator(T)) {
      if (X.Compounds.empty()) {
        if (T != u">") { X.Valid = false; return X; }  // a leading ">" is ignored
        continue;
      }
      // Two combinators in a row are refused, except that a repeated ">" reads as one: "a > > b"
      // is "a > b", while "a + ~ b" is invalid.
      if (Pending != u'\0' && !(Pending == u'>' && T == u">")) { X.Valid = false; return X; }
      Pending = T[0];
      continue;
    }
    // No combinator token since the last compound means that white space stood between them, hence
    // the space for descendant.
    X.Combinators.push_back(X.Compounds.empty() ? QChar(u'\0') : (Pending == u'\0' ? QChar(u' ') : Pending));
    X.Compounds.push_back(ParseCompound(T));
    Pending = u'\0';
  }
  return X;
}

// Does the part of X up to compound I match with that compound on N? Backtracks over the
// candidates of descendant and subsequent-sibling combinators; ABudget bounds the work.
bool MatchUpTo(const TComplex& X, size_t I, const THtmlNode* N, int& ABudget)
{
  // The budget is passed by reference and shared by every branch of one match. Once it is below
  // zero each further try fails, and the loops below stop instead of going through their remaining
  // candidates.
  if (--ABudget < 0) return false;
  if (!MatchesParsed(X.Compounds[I], N)) return false;
  if (I == 0) return true;
  const QChar Comb = X.Combinators[I];
  if (Comb == u'>') {
    const THtmlNode* P = ElementParent(N);
    return P && MatchUpTo(X, I - 1, P, ABudget);
  }
  if (Comb == u'+') {
    const THtmlNode* S = PreviousElementSibling(N);
    return S && MatchUpTo(X, I - 1, S, ABudget);
  }
  if (Comb == u'~') {
    for (const THtmlNode* S = PreviousElementSibling(N); S; S = PreviousElementSibling(S)) {
      if (MatchUpTo(X, I - 1, S, ABudget)) return true;
      if (ABudget < 0) return false;
    }
    return false;
  }
  // The nearest fitting ancestor may be the wrong one. For ".x > p a" with a inside p inside p
  // inside .x, the inner p fits but its parent is not .x, so the walk goes on to the outer p,
  // which succeeds.
  for (const THtmlNode* A = N->Parent; A; A = A->Parent) {
    if (MatchUpTo(X, I - 1, A, ABudget)) return true;
    if (ABudget < 0) return false;
  }
  return false;
}

// Adds the counts of one compound to the three totals, which the caller must have set. Nested
// arguments come back here through CalculateSelectorSpecificity, and past the nesting bound they
// add nothing.
void ScanSpecificity(const QString& AToken, int& AIds, int& AClasses, int& ATypes)
{
  const TNestingGuard Guard;
  if (Guard.Deep()) return;
  const QString& S = AToken;
  qsizetype I = 0;
  // Gives the index of the ")" that closes AOpen, passing over quotes and inner pairs. Without one
  // it gives S.size(), so the argument runs to the end and the outer loop stops.
  auto MatchingParen = [&](qsizetype AOpen) {
    int Depth = 0;
    for (qsizetype J = AOpen; J < S.size(); ++J) {
      if (S[J] == u'\'' || S[J] == u'"') J = QuoteEnd(S, J);
      else if (S[J] == u'(') ++Depth;
      else if (S[J] == u')' && --Depth == 0) return J;
    }
    return S.size();
  };
  while (I < S.size()) {
    const QChar C = S[I];
    if (C == u'#') { ++AIds; I = NextSimpleStart(S, I + 1, false); continue; }
    if (C == u'.') { ++AClasses; I = NextSimpleStart(S, I + 1, false); continue; }
    if (C == u'[') {
      ++AClasses;
      qsizetype Close = I + 1;
      while (Close < S.size() && S[Close] != u']') {
        if (S[Close] == u'\'' || S[Close] == u'"') Close = QuoteEnd(S, Close);
        ++Close;
      }
      I = Close + 1;
      continue;
    }
    if (C == u':') {
      const QStringView Rest = QStringView(S).mid(I + 1);
      for (const char16_t* Fn : {u"not(", u"is(", u"where("}) {
        if (!StartsAscii(Rest, QStringView(Fn))) continue;
        const qsizetype Open = I + QStringView(Fn).size();
        const qsizetype Close = MatchingParen(Open);
        const QString Arg = TrimControls(QStringView(S).mid(Open + 1, Close - Open - 1));
        // :is() and :not() count their most specific piece; :where() nothing.
        if (Fn[0] != u'w') {
          int Best = 0;
          for (const QString& Piece : SplitSelectorList(Arg)) Best = std::max(Best, CalculateSelectorSpecificity(Piece));
          // Takes the sum apart again: a Best of 10203 is 1 id, 2 classes and 3 types.
          AIds += Best / 10000;
          AClasses += (Best % 10000) / 100;
          ATypes += Best % 100;
        }
        I = Close + 1;
        // A continue here would only try the next function name; the jump leaves the inner loop
        // and resumes the scan after the bracket.
        goto Next;
      }
      ++AClasses;
      I = NextSimpleStart(S, I + 1, false);
      continue;
    }
    if (C == u'*') { ++I; continue; }
    ++ATypes;
    I = NextSimpleStart(S, I, false);
  Next:;
  }
}

}  // namespace

QString NormalizeSelectorWhitespace(const QString& AText)
{
  const QString S = TrimControls(AText);
  // White space collapses to one space outside quoted strings only: [title="a  b"] keeps its value.
  QString Out;
  Out.reserve(S.size());
  QChar Quote;
  for (qsizetype I = 0; I < S.size(); ++I) {
    const QChar C = S[I];
    if (!Quote.isNull()) {
      Out += C;
      // A backslash takes the next character along, so an escaped quote does not end the string.
      if (C == u'\\' && I + 1 < S.size()) Out += S[++I];
      else if (C == Quote) Quote = QChar();
      continue;
    }
    if (C == u'"' || C == u'\'') Quote = C;
    const bool Space = C == u' ' || C == u'\t' || C == u'\r' || C == u'\n';
    if (!Space) Out += C;
    else if (!Out.endsWith(u' ')) Out += u' ';
  }
  return Out;
}

// Cuts at commas outside brackets and quotes: ":is(a, b), c" gives ":is(a, b)" and "c". Empty
// pieces are dropped, so "a,,b" gives two and blank text gives an empty list.
QStringList SplitSelectorList(const QString& AText)
{
  QStringList Out;
  qsizetype Start = 0;
  auto Add = [&](qsizetype AEnd) {
    const QString P = TrimControls(QStringView(AText).mid(Start, AEnd - Start));
    if (!P.isEmpty()) Out << P;
  };
  ForTopLevel(AText, [&](qsizetype I) {
    if (AText[I] == u',') { Add(I); Start = I + 1; }
    return false;
  });
  Add(AText.size());
  return Out;
}

bool HasClassToken(const QString& AClassValue, const QString& AClass) { return HoldsClassToken(AClassValue, AClass); }

QString UnquoteSelectorValue(const QString& AValue)
{
  QString V = TrimControls(AValue);
  // The size test keeps a lone quote character from serving as both its opening and its closing
  // one.
  if (V.size() >= 2 && (V[0] == u'\'' || V[0] == u'"') && V.back() == V[0]) V = TrimControls(QStringView(V).mid(1, V.size() - 2));
  return V;
}

bool MatchesCompoundSelector(const QString& ACompound, const THtmlNode* ANode)
{
  if (!ANode) return false;
  // A shortcut for the universal selector, which accepts a node of whatever kind without parsing.
  if (NormalizeSelectorWhitespace(ACompound) == u"*") return true;
  return MatchesParsed(ParseCompound(ACompound), ANode);
}

namespace {

// The parsed form of a selector. A cascade asks the same few hundred selectors of every element,
// and parsing was most of a match's work: each thread keeps the parsed selectors it met, up to a
// bound (long selectors are parsed anew each time).
std::shared_ptr<const TComplex> ParsedComplex(const QString& ASelector)
{
  constexpr qsizetype kMaxCachedLength = 1024;
  constexpr qsizetype kMaxCached = 4096;
  if (ASelector.size() > kMaxCachedLength) return std::make_shared<const TComplex>(ParseComplex(ASelector));
  // Before the hash, the very string asked last in its slot: a sheet asks its rules' own
  // strings. The slot holds a copy, so the text cannot change under the same data while it is
  // kept (a shared string detaches before a write); strings without allocated data never count.
  struct TRecent {
    QString Text;
    std::shared_ptr<const TComplex> Parsed;
  };
  constexpr int kRecentBits = 10;
  thread_local std::array<TRecent, size_t(1) << kRecentBits> Recent;
  const bool allocated = ASelector.data_ptr().isMutable();  // has data of its own, not raw or static
  // The address of the text picks the slot: the top 10 bits of the product give an index from 0 to
  // 1023. Two strings may share a slot, so address and size are compared before it is used.
  TRecent& recent = Recent[size_t((uint64_t(reinterpret_cast<uintptr_t>(ASelector.constData())) * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits))];
  if (allocated && recent.Parsed && recent.Text.constData() == ASelector.constData() && recent.Text.size() == ASelector.size())
    return recent.Parsed;
  thread_local QHash<QString, std::shared_ptr<const TComplex>> Cache;
  std::shared_ptr<const TComplex> X;
  if (const auto It = Cache.constFind(ASelector); It != Cache.cend()) {
    X = It.value();
  } else {
    X = std::make_shared<const TComplex>(ParseComplex(ASelector));
    // A full cache is emptied as a whole, which keeps no order of use; selectors still needed are
    // parsed again when next asked.
    if (Cache.size() >= kMaxCached) Cache.clear();
    Cache.insert(ASelector, X);
  }
  // Keeps ASelector itself and not the equal key in the hash, because the quick test compares
  // addresses.
  if (allocated) recent = {ASelector, X};
  return X;
}

}  // namespace

// Takes one complex selector, so a comma list has to go through SplitSelectorList first. Matching
// starts at the last compound, the one that describes ANode itself.
bool MatchesCssSelector(const QString& ASelector, const THtmlNode* ANode)
{
  if (!ANode) return false;
  const std::shared_ptr<const TComplex> Parsed = ParsedComplex(ASelector);
  const TComplex& X = *Parsed;
  if (!X.Valid || X.Compounds.empty() || X.Compounds.size() > kMaxCompounds) return false;
  int Budget = kSelectorWorkBound;
  return MatchUpTo(X, X.Compounds.size() - 1, ANode, Budget);
}

// Lists each top-level "+" or "~" with the text to its left and the compound to its right. For "h1
// + p a" there is one anchor: Left "h1", the adjacent flag true, and Next "p". Those inside
// brackets, as in ":not(a + b)", are not listed.
QList<THtmlSiblingAnchor> SelectorSiblingAnchors(const QString& ASelector)
{
  std::vector<qsizetype> Combinators;
  ForTopLevel(ASelector, [&](qsizetype I) {
    if (IsTopCombinator(ASelector, I)) Combinators.push_back(I);
    return false;
  });
  QList<THtmlSiblingAnchor> Out;
  for (const qsizetype I : Combinators) {
    const QChar C = ASelector[I];
    if (C != u'+' && C != u'~') continue;
    // Spaces after the sign are in Combinators as well; without skipping them the search below
    // would stop at the first and leave Next empty.
    qsizetype From = I + 1;
    while (From < ASelector.size() && IsSelectorSpace(ASelector[From])) ++From;
    // The positions were gathered from left to right, so they are sorted as lower_bound requires.
    const auto End = std::lower_bound(Combinators.begin(), Combinators.end(), From);
    const qsizetype To = End == Combinators.end() ? ASelector.size() : *End;
    THtmlSiblingAnchor A{ASelector.left(I).trimmed(), C == u'+', ASelector.mid(From, To - From)};
    if (!A.Left.isEmpty() && !A.Next.isEmpty()) Out << A;
  }
  return Out;
}

// "ul#nav > li.on a" has 1 id, 1 class and 3 types, which makes 10103. ScanSpecificity relies on
// these weights when it takes the sum of a nested argument apart.
int CalculateSelectorSpecificity(const QString& ASelector)
{
  int Ids = 0, Classes = 0, Types = 0;
  for (const QString& T : Tokenize(ASelector))
    if (!IsCombinator(T)) ScanSpecificity(T, Ids, Classes, Types);
  return Ids * 10000 + Classes * 100 + Types;
}

// Gives the rightmost compound, the one the matched node itself must fit: "div > p.x" gives "p.x".
// A selector without a compound gives an empty string.
QString SelectorSubjectCompound(const QString& ASelector)
{
  const QStringList Tokens = Tokenize(ASelector);
  for (qsizetype I = Tokens.size(); I-- > 0;)
    if (!IsCombinator(Tokens[I])) return Tokens[I];
  return QString();
}
