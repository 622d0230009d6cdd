#include "html/kernel/FvHtml.Kernel.Bidi.h"

#include <algorithm>

namespace {

struct TBracket {
  char32_t CodePoint;
  int PairId;
  bool IsOpening;
};

constexpr TBracket kBrackets[] = {
#include "html/kernel/BidiBrackets.inc"
};

bool IsStrongDirection(THtmlTextDirectionKind D) { return D == mtdLtr || D == mtdRtl; }

THtmlTextDirectionKind TextDirectionOrDefault(QStringView AText, THtmlTextDirectionKind ADefault)
{
  // FirstStrongTextDirection passes over the embedding controls itself.
  const THtmlTextDirectionKind D = FirstStrongTextDirection(AText);
  return IsStrongDirection(D) ? D : ADefault;
}

// Text up to the PDI that closes the isolate opened just before it.
QStringView TextBeforeMatchingPdi(QStringView AText)
{
  int Depth = 0;
  for (qsizetype I = 0; I < AText.size(); ++I) {
    const char16_t C = AText[I].unicode();
    if (C == 0x2066 || C == 0x2067 || C == 0x2068) {
      ++Depth;
    } else if (C == 0x2069) {
      if (Depth == 0) return AText.left(I);
      --Depth;
    }
  }
  return AText;
}

THtmlTextDirectionKind DirOfLevel(int ALevel) { return (ALevel & 1) ? mtdRtl : mtdLtr; }

THtmlTextDirectionKind DirOfClass(THtmlBidiTokenClass AClass)
{
  if (AClass == hbtcStrongLtr) return mtdLtr;
  if (AClass == hbtcStrongRtl || AClass == hbtcArabicLetter) return mtdRtl;
  return mtdAuto;
}

bool HasOwnEmbedding(const THtmlBidiToken& T) { return T.UnicodeBidiKind != mubNormal; }

bool ContextBreak(const THtmlBidiToken& A, const THtmlBidiToken& B)
{
  return HasOwnEmbedding(B) || A.BidiContextDepth != B.BidiContextDepth ||
         A.EmbeddingLevelHint != B.EmbeddingLevelHint ||
         (A.UnicodeBidiKind != B.UnicodeBidiKind && A.UnicodeBidiKind != mubNormal);
}

struct TRun {
  int First = 0, Last = 0;
  int Parent = -1;
  THtmlTextDirectionKind Direction = mtdLtr;
  int Level = 0;
  THtmlTextDirectionKind Override = mtdAuto;
  THtmlTextDirectionKind Sos = mtdLtr, Eos = mtdLtr;
};

}  // namespace

int BidiBaseLevel(THtmlTextDirectionKind ADirection) { return ADirection == mtdRtl ? 1 : 0; }

int BidiNextLevel(int ALevel, THtmlTextDirectionKind ADirection)
{
  if (ALevel & 1) return ADirection == mtdRtl ? ALevel + 2 : ALevel + 1;
  return ADirection != mtdRtl ? ALevel + 2 : ALevel + 1;
}

// ---- the stack ----

void THtmlBidiStack::Reset(THtmlTextDirectionKind ABaseDirection)
{
  FEntries.clear();
  FBase = ABaseDirection;
  FOverflowIsolates = FOverflowEmbeddings = 0;
}

void THtmlBidiStack::ApplyBidiControl(QStringView AWord, QStringView AText)
{
  if (AWord.isEmpty()) return;
  switch (AWord[0].unicode()) {
    case 0x202A: PushBidiEntry(mubEmbed, mtdLtr, false); break;
    case 0x202B: PushBidiEntry(mubEmbed, mtdRtl, false); break;
    case 0x202C: PopBidiEntry(false); break;
    case 0x202D: PushBidiEntry(mubBidiOverride, mtdLtr, false); break;
    case 0x202E: PushBidiEntry(mubBidiOverride, mtdRtl, false); break;
    case 0x2066: PushBidiEntry(mubIsolate, mtdLtr, true); break;
    case 0x2067: PushBidiEntry(mubIsolate, mtdRtl, true); break;
    case 0x2068: {
      // Past the maximum depth the isolate is ignored anyway: no scan of the text for it, so
      // a flood of FSIs stays linear.
      const int Parent = FEntries.empty() ? BidiBaseLevel(FBase) : FEntries.back().EmbeddingLevel;
      const bool Overflows = FOverflowIsolates > 0 || FOverflowEmbeddings > 0 || Parent >= kHtmlBidiMaxDepth;
      PushBidiEntry(mubIsolate, Overflows ? mtdLtr : FirstStrongIsolateDirection(AText), true);
      break;
    }
    case 0x2069: PopBidiEntry(true); break;
    default: break;
  }
}

THtmlTextDirectionKind THtmlBidiStack::FirstStrongIsolateDirection(QStringView AText) const
{
  const THtmlTextDirectionKind D = FirstStrongTextDirection(StripEmbeddingControls(TextBeforeMatchingPdi(AText)));
  if (IsStrongDirection(D)) return D;
  const THtmlTextDirectionKind Cur = CurrentBidiDirection();
  if (IsStrongDirection(Cur)) return Cur;
  if (IsStrongDirection(FBase)) return FBase;
  return mtdLtr;
}

void THtmlBidiStack::PushBidiEntry(THtmlUnicodeBidiKind AKind, THtmlTextDirectionKind ADirection, bool AIsIsolate)
{
  const int Parent = FEntries.empty() ? BidiBaseLevel(FBase) : FEntries.back().EmbeddingLevel;
  const int Level = IsStrongDirection(ADirection) ? BidiNextLevel(Parent, ADirection) : Parent;
  // Past the maximum depth a control is ignored, and so is the control that closes it.
  if (Level > kHtmlBidiMaxDepth || FOverflowIsolates > 0 || FOverflowEmbeddings > 0) {
    if (AIsIsolate) ++FOverflowIsolates;
    else if (FOverflowIsolates == 0) ++FOverflowEmbeddings;
    return;
  }
  FEntries.push_back({AKind, ADirection, AIsIsolate, Level});
}

void THtmlBidiStack::PopBidiEntry(bool AIsIsolate)
{
  if (AIsIsolate) {
    if (FOverflowIsolates > 0) {
      --FOverflowIsolates;
      return;
    }
    FOverflowEmbeddings = 0;
    const auto It = std::find_if(FEntries.rbegin(), FEntries.rend(),
                                 [](const THtmlBidiStackEntry& E) { return E.IsIsolate; });
    if (It != FEntries.rend()) FEntries.erase(std::prev(It.base()), FEntries.end());
    return;
  }
  if (FOverflowIsolates > 0) return;
  if (FOverflowEmbeddings > 0) {
    --FOverflowEmbeddings;
    return;
  }
  if (!FEntries.empty() && !FEntries.back().IsIsolate) FEntries.pop_back();
}

THtmlTextDirectionKind THtmlBidiStack::CurrentBidiDirection() const
{
  const THtmlTextDirectionKind D = FEntries.empty() ? FBase : FEntries.back().TextDirection;
  return IsStrongDirection(D) ? D : FBase;
}

THtmlTextDirectionKind THtmlBidiStack::ResolveTokenDirection(const THtmlBidiFragment& AFragment, const QString* AText) const
{
  const THtmlTextDirectionKind Cur = CurrentBidiDirection();
  if (AFragment.UnicodeBidiKind != mubNormal) {
    if (IsStrongDirection(AFragment.TextDirection)) return AFragment.TextDirection;
    if (AText && IsStrongDirection(TextDirectionOrDefault(*AText, mtdAuto))) return TextDirectionOrDefault(*AText, Cur);
    if (IsStrongDirection(FragmentTextDirection(AFragment))) return FragmentTextDirection(AFragment);
    return Cur;
  }
  if (!FEntries.empty()) return FEntries.back().TextDirection;
  if (IsStrongDirection(AFragment.TextDirection)) return AFragment.TextDirection;
  if (AText) {
    const THtmlTextDirectionKind D = TextDirectionOrDefault(*AText, mtdAuto);
    if (IsStrongDirection(D)) return D;
  }
  if (IsStrongDirection(FragmentTextDirection(AFragment))) return FragmentTextDirection(AFragment);
  return Cur;
}

// Every token of a fragment asks for it: found once, so a long fragment of neutral tokens
// stays linear.
THtmlTextDirectionKind THtmlBidiStack::FragmentTextDirection(const THtmlBidiFragment& AFragment) const
{
  if (FCachedFragment != &AFragment || FCachedText != AFragment.Text.constData() || FCachedSize != AFragment.Text.size()) {
    FCachedFragment = &AFragment;
    FCachedText = AFragment.Text.constData();
    FCachedSize = AFragment.Text.size();
    FCachedDirection = TextDirectionOrDefault(AFragment.Text, mtdAuto);
  }
  return FCachedDirection;
}

THtmlUnicodeBidiKind THtmlBidiStack::ResolveTokenUnicodeBidi(const THtmlBidiFragment& AFragment) const
{
  if (AFragment.UnicodeBidiKind != mubNormal) return AFragment.UnicodeBidiKind;
  return FEntries.empty() ? mubNormal : FEntries.back().UnicodeBidiKind;
}

int THtmlBidiStack::ResolveEmbeddingLevelHint(const THtmlBidiFragment& AFragment, const QString* AText) const
{
  const int L = FEntries.empty() ? BidiBaseLevel(FBase) : FEntries.back().EmbeddingLevel;
  if (AFragment.UnicodeBidiKind != mubNormal) {
    const THtmlTextDirectionKind D = ResolveTokenDirection(AFragment, AText);
    if (IsStrongDirection(D)) return std::min(BidiNextLevel(L, D), kHtmlBidiMaxDepth + 1);
  }
  return L;
}

int THtmlBidiStack::ResolveBidiContextDepth(const THtmlBidiFragment& AFragment) const
{
  return int(FEntries.size()) + (AFragment.UnicodeBidiKind != mubNormal ? 1 : 0);
}

void THtmlBidiStack::ResolveToken(const THtmlBidiFragment& AFragment, THtmlBidiToken& AToken) const
{
  const QString* Text = AToken.IsText ? &AToken.Text : nullptr;
  AToken.TextDirection = ResolveTokenDirection(AFragment, Text);
  AToken.UnicodeBidiKind = ResolveTokenUnicodeBidi(AFragment);
  AToken.EmbeddingLevelHint = ResolveEmbeddingLevelHint(AFragment, Text);
  AToken.BidiContextDepth = ResolveBidiContextDepth(AFragment);
}

// ---- token classes ----

THtmlTextDirectionKind TokenStrongDirection(const THtmlBidiToken& AToken)
{
  if ((AToken.UnicodeBidiKind == mubBidiOverride || AToken.UnicodeBidiKind == mubIsolateOverride) &&
      IsStrongDirection(AToken.TextDirection))
    return AToken.TextDirection;
  if (AToken.IsText) return FirstStrongTextDirection(AToken.Text);
  return IsStrongDirection(AToken.TextDirection) ? AToken.TextDirection : mtdAuto;
}

THtmlBidiTokenClass TokenBidiClass(const THtmlBidiToken& AToken)
{
  if (!AToken.IsText) return hbtcNeutral;
  const QString S = StripBidiControls(AToken.Text);
  if (!S.isEmpty()) {
    const THtmlTextDirectionKind D = TokenStrongDirection(AToken);
    if (D == mtdLtr) return hbtcStrongLtr;
    if (D == mtdRtl) {
      // An Arabic word stays AL, so that the numbers after it become Arabic numbers.
      for (qsizetype I = 0; I < S.size();) {
        int Len = 1;
        const THtmlBidiTokenClass C = BidiClassOf(ReadCodePointAt(S, I, Len));
        I += Len;
        if (C == hbtcArabicLetter) return hbtcArabicLetter;
        if (C == hbtcStrongRtl || C == hbtcStrongLtr) break;
      }
      return hbtcStrongRtl;
    }
    int Seen = -1;
    bool Mixed = false;
    for (qsizetype I = 0; I < S.size();) {
      int Len = 1;
      const THtmlBidiTokenClass C = BidiClassOf(ReadCodePointAt(S, I, Len));
      I += Len;
      switch (C) {
        case hbtcStrongRtl:
        case hbtcArabicLetter:
        case hbtcEuropeanNumber:
        case hbtcArabicNumber: return C;
        case hbtcNeutral: Mixed = true; break;
        default:
          if (Seen >= 0 && Seen != int(C)) Mixed = true;
          Seen = int(C);
          break;
      }
    }
    return Mixed || Seen < 0 ? hbtcNeutral : THtmlBidiTokenClass(Seen);
  }
  if (IsOnlyBidiControls(AToken.Text)) {
    for (qsizetype I = 0; I < AToken.Text.size();) {
      int Len = 1;
      const THtmlBidiTokenClass C = BidiClassOf(ReadCodePointAt(AToken.Text, I, Len));
      I += Len;
      if (C == hbtcStrongLtr || C == hbtcStrongRtl || C == hbtcArabicLetter) return C;
    }
    return hbtcBoundaryNeutral;
  }
  return hbtcNeutral;
}

THtmlTextDirectionKind LineBaseDirection(const std::vector<THtmlBidiToken>& ATokens, THtmlTextDirectionKind AParagraphDirection)
{
  if (IsStrongDirection(AParagraphDirection)) return AParagraphDirection;
  for (const THtmlBidiToken& T : ATokens) {
    const THtmlTextDirectionKind D = DirOfClass(TokenBidiClass(T));
    if (D != mtdAuto) return D;
  }
  return mtdLtr;
}

bool LookupBidiBracket(char32_t ACodePoint, int& APairId, bool& AIsOpening)
{
  const auto It = std::lower_bound(std::begin(kBrackets), std::end(kBrackets), ACodePoint,
                                   [](const TBracket& B, char32_t C) { return B.CodePoint < C; });
  if (It == std::end(kBrackets) || It->CodePoint != ACodePoint) {
    APairId = 0;
    AIsOpening = false;
    return false;
  }
  APairId = It->PairId;
  AIsOpening = It->IsOpening;
  return true;
}

// ---- level resolution ----

void ResolveLineBidiLevels(std::vector<THtmlBidiToken>& ATokens, THtmlTextDirectionKind AParagraphDirection)
{
  const int N = int(ATokens.size());
  if (N == 0) return;
  const THtmlTextDirectionKind Base = LineBaseDirection(ATokens, AParagraphDirection);
  const int BaseLevel = BidiBaseLevel(Base);

  std::vector<THtmlBidiTokenClass> Class(static_cast<size_t>(N)), First(static_cast<size_t>(N));
  std::vector<THtmlTextDirectionKind> Strong(static_cast<size_t>(N)), Dir(static_cast<size_t>(N), mtdAuto);
  std::vector<int> RunOf(static_cast<size_t>(N));
  int MaxDepth = 0;
  for (int T = 0; T < N; ++T) {
    First[T] = Class[T] = TokenBidiClass(ATokens[T]);
    const THtmlTextDirectionKind D = DirOfClass(Class[T]);
    Strong[T] = D != mtdAuto ? D : TokenStrongDirection(ATokens[T]);
    MaxDepth = std::max(MaxDepth, ATokens[T].BidiContextDepth);
  }

  // Runs, found in one pass; DepthToRun holds the last run started at each depth.
  std::vector<TRun> Runs;
  std::vector<int> DepthToRun(static_cast<size_t>(MaxDepth) + 1, -1);
  for (int S = 0; S < N;) {
    const int Depth = std::max(0, ATokens[S].BidiContextDepth);
    TRun R;
    for (int D = Depth - 1; D >= 0; --D)
      if (DepthToRun[D] >= 0) {
        R.Parent = DepthToRun[D];
        break;
      }
    const THtmlTextDirectionKind CtxDir = R.Parent >= 0 ? Runs[R.Parent].Direction : Base;
    const int CtxLevel = R.Parent >= 0 ? Runs[R.Parent].Level : BaseLevel;
    const THtmlBidiToken& Tok = ATokens[S];
    R.First = S;
    if (HasOwnEmbedding(Tok)) {
      R.Last = S;
      if (IsStrongDirection(Tok.TextDirection) && Tok.UnicodeBidiKind != mubPlainText) R.Direction = Tok.TextDirection;
      else if (IsStrongDirection(Strong[S])) R.Direction = Strong[S];
      else if (IsStrongDirection(Tok.TextDirection)) R.Direction = Tok.TextDirection;
      else R.Direction = CtxDir;
      const int Next = BidiNextLevel(CtxLevel, R.Direction);
      R.Level = std::max(Next <= kHtmlBidiMaxDepth + 1 ? Next : CtxLevel, Tok.EmbeddingLevelHint);
      if (Tok.UnicodeBidiKind == mubBidiOverride || Tok.UnicodeBidiKind == mubIsolateOverride) R.Override = R.Direction;
    } else {
      int E = S;
      while (E + 1 < N && !ContextBreak(ATokens[E], ATokens[E + 1])) ++E;
      R.Last = E;
      R.Direction = CtxDir;
      R.Level = CtxLevel;
      bool Found = false;
      for (int T = S; T <= E; ++T) {
        if (!Found && IsStrongDirection(Strong[T])) {
          R.Direction = Strong[T];
          Found = true;
        }
        R.Level = std::max(R.Level, ATokens[T].EmbeddingLevelHint);
      }
    }
    const int Index = int(Runs.size());
    for (int T = R.First; T <= R.Last; ++T) RunOf[T] = Index;
    Runs.push_back(R);
    DepthToRun[Depth] = Index;
    std::fill(DepthToRun.begin() + Depth + 1, DepthToRun.end(), -1);
    S = R.Last + 1;
  }
  const int RunCount = int(Runs.size());

  // sos and eos: the nearest strong token of the runs beside r with the same parent, else of the
  // parent's siblings and so on; chained through the parents so the search stays linear.
  {
    std::vector<THtmlTextDirectionKind> LastStrongOf(static_cast<size_t>(RunCount) + 1, mtdAuto), FirstStrongOf(static_cast<size_t>(RunCount) + 1, mtdAuto);
    std::vector<int> LastLevelOf(static_cast<size_t>(RunCount) + 1, -1), NextLevelOf(static_cast<size_t>(RunCount) + 1, -1);
    std::vector<THtmlTextDirectionKind> SosFound(static_cast<size_t>(RunCount)), EosSibling(static_cast<size_t>(RunCount)), EosFound(static_cast<size_t>(RunCount));
    std::vector<int> PrevLevel(static_cast<size_t>(RunCount)), NextLevel(static_cast<size_t>(RunCount));
    auto Key = [&](int R) { return Runs[R].Parent >= 0 ? Runs[R].Parent : RunCount; };
    for (int R = 0; R < RunCount; ++R) {
      const int K = Key(R);
      SosFound[R] = LastStrongOf[K];
      if (SosFound[R] == mtdAuto && Runs[R].Parent >= 0) SosFound[R] = SosFound[Runs[R].Parent];
      PrevLevel[R] = LastLevelOf[K];
      for (int T = Runs[R].Last; T >= Runs[R].First; --T)
        if (IsStrongDirection(Strong[T])) {
          LastStrongOf[K] = Strong[T];
          break;
        }
      LastLevelOf[K] = Runs[R].Level;
    }
    for (int R = RunCount - 1; R >= 0; --R) {
      const int K = Key(R);
      EosSibling[R] = FirstStrongOf[K];
      NextLevel[R] = NextLevelOf[K];
      for (int T = Runs[R].First; T <= Runs[R].Last; ++T)
        if (IsStrongDirection(Strong[T])) {
          FirstStrongOf[K] = Strong[T];
          break;
        }
      NextLevelOf[K] = Runs[R].Level;
    }
    for (int R = 0; R < RunCount; ++R) {
      EosFound[R] = EosSibling[R];
      if (EosFound[R] == mtdAuto && Runs[R].Parent >= 0) EosFound[R] = EosFound[Runs[R].Parent];
      const int Ctx = Runs[R].Parent >= 0 ? Runs[Runs[R].Parent].Level : BaseLevel;
      Runs[R].Sos = SosFound[R] != mtdAuto ? SosFound[R] : DirOfLevel(std::max(Runs[R].Level, PrevLevel[R] >= 0 ? PrevLevel[R] : Ctx));
      Runs[R].Eos = EosFound[R] != mtdAuto ? EosFound[R] : DirOfLevel(std::max(Runs[R].Level, NextLevel[R] >= 0 ? NextLevel[R] : Ctx));
    }
  }

  for (const TRun& R : Runs) {
    const THtmlBidiTokenClass SosClass = R.Sos == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr;
    const THtmlBidiTokenClass EosClass = R.Eos == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr;
    auto Before = [&](int T) {
      for (int I = T - 1; I >= R.First; --I)
        if (Class[I] != hbtcBoundaryNeutral) return Class[I];
      return SosClass;
    };
    auto After = [&](int T) {
      for (int I = T + 1; I <= R.Last; ++I)
        if (Class[I] != hbtcBoundaryNeutral) return Class[I];
      return EosClass;
    };
    // W1
    for (int T = R.First; T <= R.Last; ++T)
      if (Class[T] == hbtcNonSpacingMark) {
        int P = T - 1;
        while (P >= R.First && Class[P] == hbtcBoundaryNeutral) --P;
        Class[T] = P >= R.First ? Class[P] : hbtcNeutral;
      }
    // W2, W3
    THtmlBidiTokenClass LastStrong = SosClass;
    for (int T = R.First; T <= R.Last; ++T) {
      const THtmlBidiTokenClass C = Class[T];
      if (C == hbtcStrongLtr || C == hbtcStrongRtl || C == hbtcArabicLetter) LastStrong = C;
      else if (C == hbtcEuropeanNumber && LastStrong == hbtcArabicLetter) Class[T] = hbtcArabicNumber;
    }
    for (int T = R.First; T <= R.Last; ++T)
      if (Class[T] == hbtcArabicLetter) Class[T] = hbtcStrongRtl;
    // W4
    for (int T = R.First; T <= R.Last; ++T) {
      const THtmlBidiTokenClass C = Class[T];
      if (C != hbtcEuropeanSeparator && C != hbtcCommonSeparator) continue;
      const THtmlBidiTokenClass B = Before(T), A = After(T);
      if (B == hbtcEuropeanNumber && A == hbtcEuropeanNumber) Class[T] = hbtcEuropeanNumber;
      else if (C == hbtcCommonSeparator && B == hbtcArabicNumber && A == hbtcArabicNumber) Class[T] = hbtcArabicNumber;
    }
    // W5
    for (int T = R.First; T <= R.Last;) {
      if (Class[T] != hbtcEuropeanTerminator) {
        ++T;
        continue;
      }
      int E = T;
      while (E + 1 <= R.Last && (Class[E + 1] == hbtcEuropeanTerminator || Class[E + 1] == hbtcBoundaryNeutral)) ++E;
      if (Before(T) == hbtcEuropeanNumber || After(E) == hbtcEuropeanNumber)
        for (int I = T; I <= E; ++I)
          if (Class[I] == hbtcEuropeanTerminator) Class[I] = hbtcEuropeanNumber;
      T = E + 1;
    }
    // W6, W7
    LastStrong = SosClass;
    for (int T = R.First; T <= R.Last; ++T) {
      THtmlBidiTokenClass& C = Class[T];
      if (C == hbtcEuropeanSeparator || C == hbtcEuropeanTerminator || C == hbtcCommonSeparator || C == hbtcNonSpacingMark)
        C = hbtcNeutral;
      if (C == hbtcStrongLtr || C == hbtcStrongRtl) LastStrong = C;
      else if (C == hbtcEuropeanNumber && LastStrong == hbtcStrongLtr) C = hbtcStrongLtr;
    }
    // Directions of the resolved tokens.
    for (int T = R.First; T <= R.Last; ++T) {
      if (R.Override != mtdAuto) Dir[T] = R.Override;
      else if (IsStrongDirection(Strong[T]) && First[T] != hbtcEuropeanNumber && First[T] != hbtcArabicNumber) Dir[T] = Strong[T];
      else if (Class[T] == hbtcStrongLtr || Class[T] == hbtcEuropeanNumber || Class[T] == hbtcArabicNumber) Dir[T] = mtdLtr;
      else if (Class[T] == hbtcStrongRtl) Dir[T] = mtdRtl;
    }
    if (R.Override != mtdAuto) {
      for (int T = R.First; T <= R.Last; ++T) Class[T] = R.Override == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr;
      continue;
    }
    // N0: paired brackets.
    const THtmlTextDirectionKind E = DirOfLevel(R.Level);
    const THtmlTextDirectionKind O = E == mtdRtl ? mtdLtr : mtdRtl;
    auto StrongType = [&](int T) {
      switch (Class[T]) {
        case hbtcStrongLtr: return mtdLtr;
        case hbtcStrongRtl:
        case hbtcArabicLetter:
        case hbtcEuropeanNumber:
        case hbtcArabicNumber: return mtdRtl;
        default: return TokenStrongDirection(ATokens[T]);
      }
    };
    struct TPair {
      int Open, Close;
    };
    std::vector<TPair> Pairs;
    std::vector<std::pair<int, int>> Openers;  // token, pair id
    bool Overflow = false;
    for (int T = R.First; T <= R.Last && !Overflow; ++T) {
      if (!ATokens[T].IsText || Class[T] != hbtcNeutral) continue;
      const QString S = StripBidiControls(ATokens[T].Text);
      if (S.isEmpty()) continue;
      int Len = 1;
      const char32_t Cp = ReadCodePointAt(S, 0, Len);
      int Id = 0;
      bool Opening = false;
      if (Len != S.size() || !LookupBidiBracket(Cp, Id, Opening)) continue;
      if (Opening) {
        if (Openers.size() >= 63) Overflow = true;
        else Openers.push_back({T, Id});
        continue;
      }
      for (size_t K = Openers.size(); K-- > 0;)
        if (Openers[K].second == Id) {
          Pairs.push_back({Openers[K].first, T});
          Openers.resize(K);
          break;
        }
    }
    if (Overflow) Pairs.clear();
    std::sort(Pairs.begin(), Pairs.end(), [](const TPair& A, const TPair& B) { return A.Open < B.Open; });
    for (const TPair& P : Pairs) {
      bool HasE = false, HasO = false;
      for (int T = P.Open + 1; T < P.Close; ++T) {
        const THtmlTextDirectionKind S = StrongType(T);
        HasE |= S == E;
        HasO |= S == O;
      }
      THtmlTextDirectionKind D = mtdAuto;
      if (HasE) {
        D = E;
      } else if (HasO) {
        THtmlTextDirectionKind Preceding = R.Sos;
        for (int T = P.Open - 1; T >= R.First; --T)
          if (IsStrongDirection(StrongType(T))) {
            Preceding = StrongType(T);
            break;
          }
        D = Preceding == O ? O : E;
      }
      if (D == mtdAuto) continue;
      const THtmlBidiTokenClass DC = D == mtdRtl ? hbtcStrongRtl : hbtcStrongLtr;
      for (int B : {P.Open, P.Close}) {
        Dir[B] = D;
        Class[B] = DC;
        for (int T = B + 1; T <= R.Last && First[T] == hbtcNonSpacingMark; ++T) {
          Dir[T] = D;
          Class[T] = DC;
        }
      }
    }
    // N1, N2: numbers count as right-to-left beside neutrals.
    auto SideOf = [&](int T) {
      if (Class[T] == hbtcEuropeanNumber || Class[T] == hbtcArabicNumber) return mtdRtl;
      if (Class[T] == hbtcStrongLtr) return mtdLtr;
      if (Class[T] == hbtcStrongRtl) return mtdRtl;
      return Dir[T];
    };
    auto IsNeutral = [&](int T) {
      return Dir[T] == mtdAuto && (Class[T] == hbtcWhitespace || Class[T] == hbtcBoundaryNeutral || Class[T] == hbtcNeutral);
    };
    for (int T = R.First; T <= R.Last;) {
      if (!IsNeutral(T)) {
        ++T;
        continue;
      }
      int End = T;
      while (End + 1 <= R.Last && IsNeutral(End + 1)) ++End;
      THtmlTextDirectionKind Left = R.Sos, Right = R.Eos;
      for (int I = T - 1; I >= R.First; --I)
        if (SideOf(I) != mtdAuto) {
          Left = SideOf(I);
          break;
        }
      for (int I = End + 1; I <= R.Last; ++I)
        if (SideOf(I) != mtdAuto) {
          Right = SideOf(I);
          break;
        }
      const THtmlTextDirectionKind D = Left == Right ? Left : E;
      for (int I = T; I <= End; ++I) Dir[I] = D;
      T = End + 1;
    }
    // I1, I2
    for (int T = R.First; T <= R.Last; ++T) {
      const int L = R.Level;
      const bool Number = Class[T] == hbtcEuropeanNumber || Class[T] == hbtcArabicNumber;
      int Level = L;
      if (!(L & 1)) Level = Number ? L + 2 : Dir[T] == mtdRtl ? L + 1 : L;
      else if (Number || Dir[T] == mtdLtr) Level = L + 1;
      ATokens[T].BidiLevel = Level;
    }
  }
  for (int T = 0; T < N; ++T)
    if (Runs[RunOf[T]].Override != mtdAuto) {
      const int L = Runs[RunOf[T]].Level;
      ATokens[T].BidiLevel = (Runs[RunOf[T]].Override == mtdRtl) == bool(L & 1) ? L : L + 1;
    }
  // L1: white space at the line end goes back to the paragraph level.
  for (int T = N - 1; T >= 0 && (First[T] == hbtcWhitespace || First[T] == hbtcBoundaryNeutral); --T)
    ATokens[T].BidiLevel = BaseLevel;
}

std::vector<int> BuildVisualOrder(const std::vector<THtmlBidiToken>& ATokens, THtmlTextDirectionKind ADirection)
{
  const int N = int(ATokens.size());
  std::vector<int> Order(static_cast<size_t>(N));
  for (int I = 0; I < N; ++I) Order[I] = I;
  if (N == 0) return Order;
  int Highest = 0, Lowest = -1;
  for (const THtmlBidiToken& T : ATokens) {
    Highest = std::max(Highest, T.BidiLevel);
    if ((T.BidiLevel & 1) && (Lowest < 0 || T.BidiLevel < Lowest)) Lowest = T.BidiLevel;
  }
  if (Lowest < 0 || ADirection == mtdRtl) Lowest = 1;
  for (int Level = Highest; Level >= Lowest; --Level)
    for (int I = 0; I < N;) {
      if (ATokens[Order[I]].BidiLevel < Level) {
        ++I;
        continue;
      }
      int E = I;
      while (E + 1 < N && ATokens[Order[E + 1]].BidiLevel >= Level) ++E;
      std::reverse(Order.begin() + I, Order.begin() + E + 1);
      I = E + 1;
    }
  return Order;
}

THtmlBidiCodePointResult ResolveBidiPerCodePoint(const std::u32string& ACodePoints, THtmlTextDirectionKind AParagraphDirection)
{
  const QString Text = QString::fromUcs4(ACodePoints.data(), qsizetype(ACodePoints.size()));
  std::vector<THtmlBidiToken> Tokens;
  Tokens.reserve(ACodePoints.size());
  for (char32_t Cp : ACodePoints) {
    THtmlBidiToken T;
    T.Text = QString::fromUcs4(&Cp, 1);
    Tokens.push_back(T);
  }
  const THtmlTextDirectionKind Base = LineBaseDirection(Tokens, AParagraphDirection);
  THtmlBidiStack Stack;
  Stack.Reset(Base);
  THtmlBidiFragment Fragment;
  Fragment.Text = Text;
  qsizetype Offset = 0;
  for (THtmlBidiToken& T : Tokens) {
    Offset += T.Text.size();
    int Len = 1;
    const char32_t Cp = ReadCodePointAt(T.Text, 0, Len);
    // A control stays outside the embedding it opens or closes.
    const bool Closing = Cp == 0x202C || Cp == 0x2069;
    if (IsBidiEmbeddingControl(Cp) && Closing) Stack.ApplyBidiControl(T.Text, QStringView(Text).mid(Offset));
    Stack.ResolveToken(Fragment, T);
    if (IsBidiEmbeddingControl(Cp) && !Closing) Stack.ApplyBidiControl(T.Text, QStringView(Text).mid(Offset));
  }
  ResolveLineBidiLevels(Tokens, AParagraphDirection);
  THtmlBidiCodePointResult Result;
  Result.ParagraphLevel = BidiBaseLevel(Base);
  for (const THtmlBidiToken& T : Tokens) Result.Levels.push_back(T.BidiLevel);
  Result.Order = BuildVisualOrder(Tokens, Base);
  return Result;
}
