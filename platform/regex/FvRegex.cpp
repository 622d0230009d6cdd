/*
 * Compiles a pattern once with PCRE2 and searches UTF-16 texts with it, giving positions and
 * lengths in code units. Every search ends in MatchView, which throws EFvRegexError on a PCRE2
 * error. The callers differ in what they do with that: Match with a QString passes it on, the
 * noexcept Match answers false, and MatchSpans stops with the matches it has. MatchAll adds the
 * texts to the spans of MatchSpans, and CountAll counts the result of MatchAll.
 */
#include "platform/regex/FvRegex.h"

// Must stand before the include: it maps names such as pcre2_compile to the 16-bit functions,
// which read QString's data without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

QString ErrorText(int ACode)
{
  PCRE2_UCHAR16 buf[256];
  const int n = pcre2_get_error_message(ACode, buf, 256);
  return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), n) : QStringLiteral("Fehler %1").arg(ACode);
}

}  // namespace

struct TFvRegex::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_context* Context = nullptr;
  pcre2_jit_stack* JitStack = nullptr;
  uint32_t MatchOptions = 0;
};

QString TFvRegexMatch::Group(const QString& ASubject, size_t I) const
{
  if (I >= Groups.size() || Groups[I].first < 0) return QString();
  return ASubject.mid(Groups[I].first, Groups[I].second);
}

TFvRegex::TFvRegex(const QString& APattern, const TFvRegexOptions& AOptions) : F(std::make_unique<TImpl>())
{
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
  // A lone surrogate in a subject would otherwise end the match with an error. PCRE2_UCP is not
  // set, so \d and \w stay ASCII, while \p{L} still covers letters beyond it.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (AOptions.Caseless) options |= PCRE2_CASELESS;
  if (AOptions.Multiline) options |= PCRE2_MULTILINE;
  int err = 0;
  PCRE2_SIZE offset = 0;
  F->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.utf16()), PCRE2_SIZE(APattern.size()), options,
                          &err, &offset, cc);
  pcre2_compile_context_free(cc);
  // The destructor does not run after this throw, but nothing is left to free: the compile context
  // is already gone and the other handles are still null.
  if (!F->Code)
    throw EFvRegexError(QStringLiteral("Regulärer Ausdruck: %1 (Position %2)").arg(ErrorText(err)).arg(offset));
  pcre2_jit_compile(F->Code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs, same limits
  F->Context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(F->Context, kMatchLimit);
  pcre2_set_depth_limit(F->Context, kDepthLimit);
  pcre2_set_heap_limit(F->Context, kHeapLimitKiB);
  F->JitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  if (F->JitStack) pcre2_jit_stack_assign(F->Context, nullptr, F->JitStack);
  F->MatchOptions = AOptions.NoEmpty ? PCRE2_NOTEMPTY : 0;
}

TFvRegex::~TFvRegex()
{
  if (F->JitStack) pcre2_jit_stack_free(F->JitStack);
  if (F->Context) pcre2_match_context_free(F->Context);
  if (F->Code) pcre2_code_free(F->Code);
}

bool TFvRegex::Match(const QString& ASubject, qsizetype AStart, TFvRegexMatch& AMatch) const
{
  return MatchView(QStringView(ASubject), AStart, AMatch);
}

// Works on the caller's text in place: a finder never copies its subject.
bool TFvRegex::MatchView(QStringView ASubject, qsizetype AStart, TFvRegexMatch& AMatch) const
{
  if (AStart < 0 || AStart > ASubject.size()) return false;
  // Sized from the pattern, so there is room for every group and rc cannot be 0 on a match.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(F->Code, nullptr);
  // An empty view may hold a null pointer, so an empty literal takes its place.
  const int rc = pcre2_match(F->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.utf16() ? ASubject.utf16() : u""), PCRE2_SIZE(ASubject.size()),
                             PCRE2_SIZE(AStart), F->MatchOptions, md, F->Context);
  if (rc == PCRE2_ERROR_NOMATCH) {
    pcre2_match_data_free(md);
    return false;
  }
  if (rc < 0) {
    pcre2_match_data_free(md);
    throw EFvRegexError(QStringLiteral("Regulärer Ausdruck: %1").arg(ErrorText(rc)));
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  AMatch.Groups.clear();
  // rc is one more than the highest group that took part.
  for (int i = 0; i < rc; ++i) {
    // (a)|(b) on "b" gives rc 3 and the groups (0,1), (-1,0), (0,1).
    if (ov[2 * i] == PCRE2_UNSET)
      AMatch.Groups.emplace_back(-1, 0);
    else
      AMatch.Groups.emplace_back(qsizetype(ov[2 * i]), qsizetype(ov[2 * i + 1] - ov[2 * i]));
  }
  AMatch.Start = AMatch.Groups[0].first;
  AMatch.Length = AMatch.Groups[0].second;
  pcre2_match_data_free(md);
  return true;
}

bool TFvRegex::Match(QStringView AText, TFvRegexMatch* AMatch, qsizetype AStart) const noexcept
{
  try {
    TFvRegexMatch m;
    if (!MatchView(AText, AStart, m)) return false;
    if (AMatch) {
      m.Texts.reserve(m.Groups.size());
      for (const auto& g : m.Groups) m.Texts.push_back(g.first < 0 ? QString() : AText.mid(g.first, g.second).toString());
      *AMatch = std::move(m);
    }
    return true;
  } catch (...) {
    return false;  // a limit reached, or no memory for the match data
  }
}

std::vector<TFvRegexMatch> TFvRegex::MatchAll(QStringView AText) const
{
  std::vector<TFvRegexMatch> all = MatchSpans(AText);
  for (TFvRegexMatch& m : all)
    for (const auto& g : m.Groups) m.Texts.push_back(g.first < 0 ? QString() : AText.mid(g.first, g.second).toString());
  return all;
}

std::vector<TFvRegexMatch> TFvRegex::MatchSpans(QStringView AText, bool* ALimitReached) const
{
  std::vector<TFvRegexMatch> all;
  if (ALimitReached) *ALimitReached = false;
  qsizetype at = 0;
  try {
    TFvRegexMatch m;
    while (at <= AText.size() && MatchView(AText, at, m)) {
      // An empty match must move on by one or the loop would find it forever: x* on "ab" matches
      // at 0, 1 and 2, then 3 is past the end.
      at = m.Length > 0 ? m.Start + m.Length : m.Start + m.Length + 1;
      all.push_back(m);
    }
  } catch (const EFvRegexError&) {
    // A limit reached ends the search with what was found.
    if (ALimitReached) *ALimitReached = true;
  }
  return all;
}

int TFvRegex::CountAll(QStringView AText) const
{
  return int(MatchAll(AText).size());
}

int TFvRegex::GroupCount() const
{
  uint32_t n = 0;
  pcre2_pattern_info(F->Code, PCRE2_INFO_CAPTURECOUNT, &n);
  return int(n);
}

int TFvRegex::GroupNumber(const QString& AName) const
{
  // The lookup needs a zero-terminated name, which utf16() supplies. Errors are negative, so an
  // unknown name gives -1.
  const int n = pcre2_substring_number_from_name(F->Code, reinterpret_cast<PCRE2_SPTR>(AName.utf16()));
  return n > 0 ? n : -1;
}
