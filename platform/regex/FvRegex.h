#pragma once
// Perl-compatible regular expressions on UTF-16 text (PCRE2, 16-bit code units), the one way
// patterns are run in the program. Every pattern is compiled in UTF mode without Unicode
// properties for \d, \s, \w and \b (they keep their ASCII meaning, \p{L} is any letter),
// with any line-break sequence as newline, JIT-compiled where the machine allows, and every
// match runs under a match limit and a depth limit, so that a hostile text cannot make a
// pattern run away: a match that hits a limit counts as no match.
//
// A compiled TFvRegex is immutable and may be used by several threads at once (each match
// has its own match data). The constructor raises EFvRegexError (German message) for a
// pattern that does not compile; matching never raises.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

FV_DECLARE_EXCEPTION(EFvRegexError, Exception);

enum TFvRegexOption : uint32_t {
  roNone = 0,
  roCaseless = 1,  // case folded for all letters
  roAnchored = 2,  // the match must start at the start offset
};

struct TFvRegexMatch {
  // Start and end (exclusive) offsets per group, group 0 the whole match; -1 for a group
  // that took no part.
  std::vector<qsizetype> Starts;
  std::vector<qsizetype> Ends;
  std::vector<QString> Texts;  // the groups' texts

  int Count() const noexcept { return int(Starts.size()); }
  qsizetype Start(int AGroup = 0) const { return AGroup < Count() ? Starts[size_t(AGroup)] : -1; }
  qsizetype End(int AGroup = 0) const { return AGroup < Count() ? Ends[size_t(AGroup)] : -1; }
  // The text of the group; empty when it took no part.
  QString Captured(int AGroup = 0) const { return AGroup < int(Texts.size()) ? Texts[size_t(AGroup)] : QString(); }
};

class TFvRegex {
public:
  // Limits of each match: backtracking steps and nesting depth (in KiB of heap for frames).
  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kDepthLimit = 10000;

  explicit TFvRegex(const QString& APattern, uint32_t AOptions = roNone);
  ~TFvRegex();
  TFvRegex(const TFvRegex&) = delete;
  TFvRegex& operator=(const TFvRegex&) = delete;

  const QString& Pattern() const noexcept { return FPattern; }
  // The first match at or after AStart; false when there is none (or a limit was hit).
  bool Match(QStringView AText, TFvRegexMatch* AMatch = nullptr, qsizetype AStart = 0) const;
  // Whether the pattern matches anywhere.
  bool Contains(QStringView AText) const { return Match(AText); }
  // Every non-overlapping match from the start, in order (an empty match advances by one).
  std::vector<TFvRegexMatch> MatchAll(QStringView AText) const;
  int CountAll(QStringView AText) const;

private:
  QString FPattern;
  void* FCode = nullptr;  // pcre2_code_16
};
