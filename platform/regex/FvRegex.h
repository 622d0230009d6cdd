#pragma once
// The one wrapper around PCRE2 (16-bit, with JIT): compiled patterns over UTF-16 texts. Every
// match runs with a match limit, a depth limit, a heap limit and a bounded JIT stack, so a
// pattern from a document cannot hang the program: reaching a limit raises EFvRegexError like a
// pattern that does not compile. A TFvRegex may be used by one thread at a time.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

FV_DECLARE_EXCEPTION(EFvRegexError, Exception);

struct TFvRegexOptions {
  bool Caseless = false;
  bool Multiline = false;
  // Empty matches are not found (PCRE2_NOTEMPTY).
  bool NoEmpty = false;
};

struct TFvRegexMatch {
  qsizetype Start = 0;
  qsizetype Length = 0;
  // Groups 0 to the highest group that took part; a group that did not take part has Start -1.
  std::vector<std::pair<qsizetype, qsizetype>> Groups;

  // Filled only by the non-raising calls below: the groups' texts.
  std::vector<QString> Texts;

  // The text of group I in ASubject; empty for a group that did not take part or is absent.
  QString Group(const QString& ASubject, size_t I) const;
  // The text of a group after a non-raising match; empty when it took no part.
  QString Captured(int AGroup = 0) const { return AGroup >= 0 && size_t(AGroup) < Texts.size() ? Texts[size_t(AGroup)] : QString(); }
};

class TFvRegex {
public:
  // Raises EFvRegexError with PCRE2's description and the offset for a pattern it refuses.
  TFvRegex(const QString& APattern, const TFvRegexOptions& AOptions = {});
  ~TFvRegex();
  TFvRegex(const TFvRegex&) = delete;
  TFvRegex& operator=(const TFvRegex&) = delete;

  // The first match at or after AStart (a code-unit position); false when there is none.
  // Raises EFvRegexError when a limit is reached.
  bool Match(const QString& ASubject, qsizetype AStart, TFvRegexMatch& AMatch) const;
  // Finders over text read from documents: a match that reaches a limit counts as no match.
  // With AMatch, its Texts hold the groups.
  bool Match(QStringView AText, TFvRegexMatch* AMatch = nullptr, qsizetype AStart = 0) const noexcept;
  bool Contains(QStringView AText) const noexcept { return Match(AText); }
  // Every non-overlapping match from the start, in order (an empty match advances by one).
  std::vector<TFvRegexMatch> MatchAll(QStringView AText) const;
  // The same matches with their groups' spans only (Texts stay empty). A limit reached ends
  // the search; ALimitReached (when given) then says so, and the matches found so far are
  // returned, so a caller that must not act on part of a text can leave it unchanged.
  std::vector<TFvRegexMatch> MatchSpans(QStringView AText, bool* ALimitReached = nullptr) const;
  int CountAll(QStringView AText) const;

  int GroupCount() const;
  // The number of a named group, or -1.
  int GroupNumber(const QString& AName) const;

  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kDepthLimit = 5000;
  static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

private:
  bool MatchView(QStringView ASubject, qsizetype AStart, TFvRegexMatch& AMatch) const;
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// NAME(): the pattern compiled on first use, once per thread (a TFvRegex serves one thread at a
// time). PATTERN is a UTF-16 literal or a QString; TFvRegexOptions may follow.
#define FV_REGEX(NAME, PATTERN, ...)                                                      \
  const TFvRegex& NAME()                                                                  \
  {                                                                                       \
    thread_local const TFvRegex re(QStringView(PATTERN).toString() __VA_OPT__(, ) __VA_ARGS__); \
    return re;                                                                            \
  }
