#pragma once
// The per-thread pool of compiled regular expressions of the HTML engine, and its log hook.
// Patterns are compiled on platform/regex (TFvRegex: match, depth and heap limits always set;
// a limit reached counts as no further match). Each pattern and option set has a ring of six
// instances handed out in turn. A thread's pool holds at most kRegexPoolSize rings and forgets
// the least recently used one first; it is freed when its thread ends. An invalid pattern
// raises EFvRegexError at the Take that compiles it.
//
// The log hook: a host may install a log procedure and an enabled function before the engine
// runs (read without a lock); nothing in the program installs them.

#include "platform/regex/FvRegex.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum TRegExOption : unsigned {
  roNone = 0,
  roIgnoreCase = 1,
  roMultiLine = 2,
  roExplicitCapture = 4,
  roCompiled = 8,
  roSingleLine = 16,
  roIgnorePatternSpace = 32,
  roNotEmpty = 64
};
using TRegExOptions = unsigned;  // a set of TRegExOption

constexpr int kRegexRingSlots = 6;
constexpr int kRegexPoolSize = 2048;

class TRegExRing {
public:
  TRegExRing(const QString& APattern, TRegExOptions AOptions) : FPattern(APattern), FOptions(AOptions) {}
  // The next of the six instances, compiled at its first use.
  std::shared_ptr<const TFvRegex> Take();

private:
  QString FPattern;
  TRegExOptions FOptions;
  std::shared_ptr<const TFvRegex> FItems[kRegexRingSlots];
  int FNext = 0;
};

// "options|pattern", the options as their decimal sum.
QString RegexPoolKey(const QString& APattern, TRegExOptions AOptions);
std::shared_ptr<const TFvRegex> AcquireCachedRegEx(const QString& APattern, TRegExOptions AOptions = roNotEmpty);
// Rings in this thread's pool (for tests and diagnostics).
int CachedRegExPoolCount();

bool CachedRegExIsMatch(const QString& AInput, const QString& APattern, TRegExOptions AOptions = roNotEmpty);
// The first match; Start is -1 when there is none.
TFvRegexMatch CachedRegExMatch(const QString& AInput, const QString& APattern, TRegExOptions AOptions = roNotEmpty);
std::vector<TFvRegexMatch> CachedRegExMatches(const QString& AInput, const QString& APattern, TRegExOptions AOptions = roNotEmpty);
// Every match replaced; the replacement may name groups as $1, ${1} or \1, and "$$" is "$".
// A pattern that reaches a limit leaves the whole text unchanged (counted below).
QString CachedRegExReplace(const QString& AInput, const QString& APattern, const QString& AReplacement,
                           TRegExOptions AOptions = roNotEmpty);
// As CachedRegExReplace, for a pattern anchored with \G, tried only at AStarts (ascending) and
// not inside an earlier match: where every match of the unanchored pattern starts at one of
// them, the same text, without a walk over the rest. A limit reached at a try leaves the text
// unchanged, as there. AEdits (when given) then holds each replaced span and what took its place,
// in order; none when the text comes back unchanged.
struct TRegExEdit {
  qsizetype From, To;        // in AInput
  qsizetype NewFrom, NewTo;  // in the result
};
QString CachedRegExReplaceAt(const QString& AInput, const QString& AAnchoredPattern, const QString& AReplacement,
                             const std::vector<qsizetype>& AStarts, std::vector<TRegExEdit>* AEdits = nullptr,
                             TRegExOptions AOptions = roNotEmpty);
QStringList CachedRegExSplit(const QString& AInput, const QString& APattern);
// How many replace passes of this thread left their text unchanged because a limit was reached.
int CachedRegExLimitHits();

using TComponentLogProc = std::function<void(const QString& ACategory, const QString& AText)>;
using TComponentLogEnabledFunc = std::function<bool()>;
void SetComponentLogHook(TComponentLogProc AProc, TComponentLogEnabledFunc AEnabled);
bool ComponentLogEnabled();
void ComponentLog(const QString& ACategory, const QString& AText);
