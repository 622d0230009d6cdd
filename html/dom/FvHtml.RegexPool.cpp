/*
 * Compiles patterns and reuses them for matching, replacing and splitting. The helpers go through
 * AcquireCachedRegEx, which finds or makes the ring for a pattern and option set and takes the
 * next instance from it. Rings, their order of use and the count of limit hits are thread-local
 * and need no lock, while the two log functions are plain globals shared by the threads. The
 * replace functions gather their matches first and build the text in Replaced afterwards, so a
 * limit reached midway can still give back the input untouched.
 */
#include "html/dom/FvHtml.RegexPool.h"

#include <list>
#include <unordered_map>

namespace {

std::shared_ptr<const TFvRegex> Compile(const QString& APattern, TRegExOptions AOptions)
{
  TFvRegexOptions O;
  O.Caseless = AOptions & roIgnoreCase;
  O.Multiline = AOptions & roMultiLine;
  O.NoEmpty = AOptions & roNotEmpty;
  // The options the wrapper has no switch for go in as PCRE2's inline flags.
  QString Flags;
  if (AOptions & roSingleLine) Flags += u's';
  if (AOptions & roIgnorePatternSpace) Flags += u'x';
  if (AOptions & roExplicitCapture) Flags += u'n';
  // Single line plus ignored pattern space turns "a b" into "(?sx)a b"; standing in front, the
  // flags hold for the whole pattern.
  const QString Pattern = Flags.isEmpty() ? APattern : QStringLiteral("(?") + Flags + u')' + APattern;
  return std::make_shared<const TFvRegex>(Pattern, O);
}

// One thread's pool: rings by key, most recently used first in the order list.
struct TPool {
  struct TEntry {
    std::unique_ptr<TRegExRing> Ring;
    // A list iterator stays valid while other keys are moved or removed, so a hit finds its place
    // in the order without a search.
    std::list<QString>::iterator Order;
  };
  std::unordered_map<QString, TEntry> Rings;
  std::list<QString> Order;
};

TPool& ThreadPool()
{
  thread_local TPool Pool;  // freed when the thread ends
  return Pool;
}

TComponentLogProc gLogProc;
TComponentLogEnabledFunc gLogEnabled;

}  // namespace

std::shared_ptr<const TFvRegex> TRegExRing::Take()
{
  std::shared_ptr<const TFvRegex>& Slot = FItems[FNext];
  if (!Slot) Slot = Compile(FPattern, FOptions);  // raises: the slot stays empty
  // FNext moves on after a successful compile, so a raise leaves the ring at the same slot and the
  // next call tries it again.
  FNext = (FNext + 1) % kRegexRingSlots;
  return Slot;
}

QString RegexPoolKey(const QString& APattern, TRegExOptions AOptions)
{
  // The mask keeps the seven option bits. Ignore case with not empty is 1 + 64, so "a+" gets the
  // key "65|a+".
  return QString::number(AOptions & 127u) + u'|' + APattern;
}

std::shared_ptr<const TFvRegex> AcquireCachedRegEx(const QString& APattern, TRegExOptions AOptions)
{
  TPool& P = ThreadPool();
  const QString Key = RegexPoolKey(APattern, AOptions);
  auto It = P.Rings.find(Key);
  if (It != P.Rings.end()) {
    P.Order.splice(P.Order.begin(), P.Order, It->second.Order);
    return It->second.Ring->Take();
  }
  if (int(P.Rings.size()) >= kRegexPoolSize) {
    // The ring goes first, because its key is read from the list node that the next line frees.
    P.Rings.erase(P.Order.back());
    P.Order.pop_back();
  }
  P.Order.push_front(Key);
  TPool::TEntry& E = P.Rings[Key];
  E.Ring = std::make_unique<TRegExRing>(APattern, AOptions);
  E.Order = P.Order.begin();
  // If this compile raises, the new ring stays in the pool with its slots empty.
  return E.Ring->Take();
}

int CachedRegExPoolCount()
{
  return int(ThreadPool().Rings.size());
}

bool CachedRegExIsMatch(const QString& AInput, const QString& APattern, TRegExOptions AOptions)
{
  return AcquireCachedRegEx(APattern, AOptions)->Match(QStringView(AInput));
}

TFvRegexMatch CachedRegExMatch(const QString& AInput, const QString& APattern, TRegExOptions AOptions)
{
  TFvRegexMatch M;
  if (!AcquireCachedRegEx(APattern, AOptions)->Match(QStringView(AInput), &M)) {
    M = TFvRegexMatch{};
    M.Start = -1;
  }
  return M;
}

std::vector<TFvRegexMatch> CachedRegExMatches(const QString& AInput, const QString& APattern, TRegExOptions AOptions)
{
  return AcquireCachedRegEx(APattern, AOptions)->MatchAll(AInput);
}

namespace {
thread_local int tLimitHits = 0;
}

int CachedRegExLimitHits()
{
  return tLimitHits;
}

namespace {

// AInput with each of AMatches replaced by AReplacement, its group references expanded.
QString Replaced(const QString& AInput, const std::vector<TFvRegexMatch>& AMatches, const QString& AReplacement,
                 std::vector<TRegExEdit>* AEdits = nullptr)
{
  QString Out;
  Out.reserve(AInput.size());
  qsizetype At = 0;
  for (const TFvRegexMatch& M : AMatches) {
    Out += QStringView(AInput).mid(At, M.Start - At);
    const qsizetype NewFrom = Out.size();
    const QString& R = AReplacement;
    for (qsizetype I = 0; I < R.size(); ++I) {
      const QChar C = R[I];
      if ((C == u'$' || C == u'\\') && I + 1 < R.size()) {
        if (C == u'$' && R[I + 1] == u'$') { Out += u'$'; ++I; continue; }
        qsizetype J = I + 1;
        const bool Braced = C == u'$' && R[J] == u'{';
        if (Braced) ++J;
        int Group = -1;
        // Reads digits while the number is below 10: "$12" is group 12, and "$123" is group 12
        // followed by a plain 3.
        while (J < R.size() && R[J].isDigit() && (Group < 0 || Group < 10)) {
          Group = (Group < 0 ? 0 : Group * 10) + R[J].digitValue();
          ++J;
        }
        if (Group >= 0 && (!Braced || (J < R.size() && R[J] == u'}'))) {
          // A group that is unset or beyond the match's groups adds nothing, while a malformed
          // reference such as "${x}" falls through and is copied as written.
          if (size_t(Group) < M.Groups.size() && M.Groups[size_t(Group)].first >= 0)
            Out += QStringView(AInput).mid(M.Groups[size_t(Group)].first, M.Groups[size_t(Group)].second);
          I = Braced ? J : J - 1;
          continue;
        }
      }
      Out += C;
    }
    At = M.Start + M.Length;
    if (AEdits) AEdits->push_back({M.Start, At, NewFrom, Out.size()});
  }
  Out += QStringView(AInput).mid(At);
  return Out;
}

}  // namespace

QString CachedRegExReplace(const QString& AInput, const QString& APattern, const QString& AReplacement, TRegExOptions AOptions)
{
  bool LimitReached = false;
  const std::vector<TFvRegexMatch> Matches = AcquireCachedRegEx(APattern, AOptions)->MatchSpans(AInput, &LimitReached);
  if (LimitReached) {
    ++tLimitHits;
    return AInput;
  }
  if (Matches.empty()) return AInput;
  return Replaced(AInput, Matches, AReplacement);
}

QString CachedRegExReplaceAt(const QString& AInput, const QString& AAnchoredPattern, const QString& AReplacement,
                             const std::vector<qsizetype>& AStarts, std::vector<TRegExEdit>* AEdits, TRegExOptions AOptions)
{
  if (AEdits) AEdits->clear();
  if (AStarts.empty()) return AInput;
  // Taken outside the try, so an invalid pattern raises to the caller and is not counted as a
  // limit hit.
  const std::shared_ptr<const TFvRegex> Regex = AcquireCachedRegEx(AAnchoredPattern, AOptions);
  std::vector<TFvRegexMatch> Matches;
  qsizetype Resume = 0;
  try {
    TFvRegexMatch M;
    for (const qsizetype S : AStarts) {
      // A match at 4 of length 3 sets Resume to 7, so starts 5 and 6 inside it are skipped. This
      // relies on AStarts ascending.
      if (S < Resume) continue;
      if (!Regex->Match(AInput, S, M)) continue;
      Resume = M.Start + M.Length;
      Matches.push_back(M);
    }
  } catch (const EFvRegexError&) {
    ++tLimitHits;
    return AInput;
  }
  if (Matches.empty()) return AInput;
  return Replaced(AInput, Matches, AReplacement, AEdits);
}

QStringList CachedRegExSplit(const QString& AInput, const QString& APattern)
{
  QStringList Out;
  qsizetype At = 0;
  // N matches give N + 1 pieces: "a,b," split at "," is "a", "b" and an empty string.
  for (const TFvRegexMatch& M : CachedRegExMatches(AInput, APattern, roNotEmpty)) {
    Out << AInput.mid(At, M.Start - At);
    At = M.Start + M.Length;
  }
  Out << AInput.mid(At);
  return Out;
}

void SetComponentLogHook(TComponentLogProc AProc, TComponentLogEnabledFunc AEnabled)
{
  gLogProc = std::move(AProc);
  gLogEnabled = std::move(AEnabled);
}

bool ComponentLogEnabled()
{
  if (!gLogProc) return false;
  if (!gLogEnabled) return true;
  try {
    // A raise from the host's function counts as logging switched off.
    return gLogEnabled();
  } catch (...) {
    return false;
  }
}

void ComponentLog(const QString& ACategory, const QString& AText)
{
  if (ComponentLogEnabled()) gLogProc(ACategory, AText);
}
