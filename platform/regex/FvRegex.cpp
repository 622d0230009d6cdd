#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/regex/FvRegex.h"

#include <pcre2.h>

#include <utility>

namespace {

PCRE2_SPTR16 Subject(QStringView AText) { return reinterpret_cast<PCRE2_SPTR16>(AText.utf16()); }

// Per-match state: match data sized for the pattern, and a context with the limits.
class TMatchRun {
public:
  explicit TMatchRun(const pcre2_code_16* ACode)
      : FData(pcre2_match_data_create_from_pattern_16(ACode, nullptr)), FContext(pcre2_match_context_create_16(nullptr))
  {
    pcre2_set_match_limit_16(FContext, TFvRegex::kMatchLimit);
    pcre2_set_depth_limit_16(FContext, TFvRegex::kDepthLimit);
    pcre2_set_heap_limit_16(FContext, 20000);
  }
  ~TMatchRun()
  {
    pcre2_match_data_free_16(FData);
    pcre2_match_context_free_16(FContext);
  }
  TMatchRun(const TMatchRun&) = delete;
  TMatchRun& operator=(const TMatchRun&) = delete;

  // Number of groups set (>= 1) on a match; 0 otherwise.
  int Run(const pcre2_code_16* ACode, QStringView AText, qsizetype AStart, uint32_t AFlags)
  {
    const int rc = pcre2_match_16(ACode, Subject(AText), PCRE2_SIZE(AText.size()), PCRE2_SIZE(AStart), AFlags, FData, FContext);
    return rc > 0 ? rc : (rc == 0 ? int(pcre2_get_ovector_count_16(FData)) : 0);
  }
  std::pair<qsizetype, qsizetype> Whole() const
  {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(FData);
    return {qsizetype(ov[0]), qsizetype(ov[1])};
  }
  void Fill(QStringView AText, int AGroups, const pcre2_code_16* ACode, TFvRegexMatch& AMatch) const
  {
    uint32_t capture = 0;
    pcre2_pattern_info_16(ACode, PCRE2_INFO_CAPTURECOUNT, &capture);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(FData);
    AMatch.Starts.assign(capture + 1, -1);
    AMatch.Ends.assign(capture + 1, -1);
    AMatch.Texts.assign(capture + 1, QString());
    for (int i = 0; i < AGroups && i <= int(capture); ++i) {
      if (ov[2 * i] == PCRE2_UNSET) continue;
      AMatch.Starts[size_t(i)] = qsizetype(ov[2 * i]);
      AMatch.Ends[size_t(i)] = qsizetype(ov[2 * i + 1]);
      AMatch.Texts[size_t(i)] = AText.mid(AMatch.Starts[size_t(i)], AMatch.Ends[size_t(i)] - AMatch.Starts[size_t(i)]).toString();
    }
  }

private:
  pcre2_match_data_16* FData;
  pcre2_match_context_16* FContext;
};

}  // namespace

TFvRegex::TFvRegex(const QString& APattern, uint32_t AOptions) : FPattern(APattern)
{
  uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
  if (AOptions & roCaseless) options |= PCRE2_CASELESS;
  if (AOptions & roAnchored) options |= PCRE2_ANCHORED;
  pcre2_compile_context_16* context = pcre2_compile_context_create_16(nullptr);
  pcre2_set_newline_16(context, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto* code = pcre2_compile_16(Subject(APattern), PCRE2_SIZE(APattern.size()), options & ~PCRE2_NO_UTF_CHECK, &error, &offset,
                                context);
  pcre2_compile_context_free_16(context);
  if (!code) {
    PCRE2_UCHAR16 buffer[256];
    pcre2_get_error_message_16(error, buffer, 256);
    throw EFvRegexError(QStringLiteral("Ungültiger regulärer Ausdruck an Stelle %1: %2")
                            .arg(offset)
                            .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer))));
  }
  pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
  FCode = code;
}

TFvRegex::~TFvRegex() { pcre2_code_free_16(static_cast<pcre2_code_16*>(FCode)); }

bool TFvRegex::Match(QStringView AText, TFvRegexMatch* AMatch, qsizetype AStart) const
{
  if (AStart < 0 || AStart > AText.size()) return false;
  const auto* code = static_cast<const pcre2_code_16*>(FCode);
  TMatchRun run(code);
  // Invalid UTF-16 (a lone surrogate) is checked by PCRE2 and fails the match.
  const int groups = run.Run(code, AText, AStart, 0);
  if (groups <= 0) return false;
  if (AMatch) run.Fill(AText, groups, code, *AMatch);
  return true;
}

std::vector<TFvRegexMatch> TFvRegex::MatchAll(QStringView AText) const
{
  std::vector<TFvRegexMatch> result;
  const auto* code = static_cast<const pcre2_code_16*>(FCode);
  TMatchRun run(code);
  qsizetype at = 0;
  while (at <= AText.size()) {
    const int groups = run.Run(code, AText, at, 0);
    if (groups <= 0) break;
    TFvRegexMatch m;
    run.Fill(AText, groups, code, m);
    at = m.End() > m.Start() ? m.End() : m.End() + 1;
    result.push_back(std::move(m));
  }
  return result;
}

int TFvRegex::CountAll(QStringView AText) const
{
  const auto* code = static_cast<const pcre2_code_16*>(FCode);
  TMatchRun run(code);
  int n = 0;
  qsizetype at = 0;
  while (at <= AText.size()) {
    if (run.Run(code, AText, at, 0) <= 0) break;
    const auto [start, end] = run.Whole();
    ++n;
    at = end > start ? end : end + 1;
  }
  return n;
}
