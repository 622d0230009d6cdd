#include "html/css/FvHtml.CssDocument.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace FvCss;

namespace {

const QString kStylePattern = QStringLiteral("(?is)<style\\b[^>]*>(.*?)</style>");

struct TParsedSheetCache {
  std::mutex Lock;
  std::map<QString, std::unique_ptr<THtmlCssStylesheet>> Sheets;
  std::deque<QString> Order;
};

TParsedSheetCache& ParsedSheets()
{
  static TParsedSheetCache cache;
  return cache;
}

thread_local const THtmlComputedStyleMap* GThreadMap = nullptr;

// Whether a style text holds a comment or an HTML comment mark ("/*", "<!--" or "-->"). One read
// eight units a step, not one search a mark: most texts hold none.
bool HasCommentMarks(QStringView AText)
{
  const char16_t* p = AText.utf16();
  const qsizetype n = AText.size();
  const auto markAt = [p, n](qsizetype At) {
    if (At + 1 >= n) return false;
    const char16_t c = p[At], next = p[At + 1];
    if (c == u'/') return next == u'*';
    if (c == u'<') return next == u'!' && At + 3 < n && p[At + 2] == u'-' && p[At + 3] == u'-';
    return c == u'-' && next == u'-' && At + 2 < n && p[At + 2] == u'>';
  };
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi16(short(u'/')), star = _mm_set1_epi16(short(u'*')), lt = _mm_set1_epi16(short(u'<')),
                bang = _mm_set1_epi16(short(u'!')), dash = _mm_set1_epi16(short(u'-'));
  for (; i + 9 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i pairs = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(units, slash), _mm_cmpeq_epi16(next, star)),
                     _mm_and_si128(_mm_cmpeq_epi16(units, lt), _mm_cmpeq_epi16(next, bang))),
        _mm_and_si128(_mm_cmpeq_epi16(units, dash), _mm_cmpeq_epi16(next, dash)));
    for (unsigned bits = unsigned(_mm_movemask_epi8(pairs)) & 0x5555u; bits; bits &= bits - 1)
      if (markAt(i + std::countr_zero(bits) / 2)) return true;
  }
#endif
  for (; i < n; ++i)
    if (markAt(i)) return true;
  return false;
}

// Comments and HTML comment marks become a space; inside strings, escapes and an unquoted url(
// they are text. Written through a pointer: a mark gives one space for two or more units, so
// the text never grows.
QString WithoutComments(QStringView AText)
{
  // Most blocks hold no mark at all, and then nothing changes.
  if (!HasCommentMarks(AText)) return AText.toString();
  const qsizetype n = AText.size();
  const char16_t* in = AText.utf16();
  QString out(n, Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* o = begin;
  char16_t quote = 0;
  bool url = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (c == u'\\' && i + 1 < n) {
      *o++ = c;
      *o++ = in[++i];
      continue;
    }
    if (quote != 0 || url) {
      // A string also ends at a line break, as an unclosed one does in CSS.
      if (c == quote || (quote != 0 && c == u'\n') || (url && quote == 0 && c == u')')) quote = 0, url = false;
      *o++ = c;
      continue;
    }
    if (c == u'/' && i + 1 < n && in[i + 1] == u'*') {
      const qsizetype end = AText.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 1;
      *o++ = u' ';
      continue;
    }
    if (c == u'<' && i + 4 <= n && in[i + 1] == u'!' && in[i + 2] == u'-' && in[i + 3] == u'-') {
      i += 3;
      *o++ = u' ';
      continue;
    }
    if (c == u'-' && i + 3 <= n && in[i + 1] == u'-' && in[i + 2] == u'>') {
      i += 2;
      *o++ = u' ';
      continue;
    }
    if (c == u'"' || c == u'\'') quote = c;
    else if ((c == u'(') && i >= 3 && AText.sliced(i - 3, 3).compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
      qsizetype j = i + 1;
      while (j < n && in[j] <= 32) ++j;
      url = j >= n || (in[j] != u'"' && in[j] != u'\'');
    }
    *o++ = c;
  }
  out.truncate(o - begin);
  return out;
}

QString Hundredths(float AValue) { return QString::number(qint64(FvRoundHalfEven(double(AValue) * 100.0))); }

// The scan's reach within one attempt that the pattern is known to finish within its match
// limit; past it the pattern answers.
constexpr qsizetype kTrustedScanReach = 65536;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A surrogate without its partner: the pattern (invalid UTF let through) matches nothing there.
bool IsLoneSurrogate(QStringView AText, qsizetype AAt)
{
  const char16_t c = AText[AAt].unicode();
  if (IsHighSurrogate(c)) return AAt + 1 >= AText.size() || !IsLowSurrogate(AText[AAt + 1].unicode());
  return IsLowSurrogate(c) && (AAt == 0 || !IsHighSurrogate(AText[AAt - 1].unicode()));
}

// "style" at AAt under the pattern's case folding, where s also matches the long s (U+017F).
bool IsStyleWordAt(QStringView AText, qsizetype AAt)
{
  if (AAt + 5 > AText.size()) return false;
  const char16_t s = AText[AAt].unicode();
  if (s != u's' && s != u'S' && s != 0x017F) return false;
  static constexpr char16_t kRest[] = u"tyle";
  for (int i = 0; i < 4; ++i)
    if ((AText[AAt + 1 + i].unicode() | 0x20) != kRest[i]) return false;
  return true;
}

// A word character of the pattern's \b (no Unicode properties: ASCII only).
bool IsPatternWordChar(char16_t c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// The first AUnit at or after AFrom, or -1. Inline and eight units a step: the scan asks once per
// tag of long pages, where a library call per tag cost more than the regex did.
qsizetype FindUnit(QStringView AText, qsizetype AFrom, char16_t AUnit)
{
  const char16_t* p = AText.utf16();
  const qsizetype n = AText.size();
  qsizetype i = std::max<qsizetype>(AFrom, 0);
#if defined(__SSE2__)
  // Sixteen units a step, one mask bit each.
  const __m128i wanted = _mm_set1_epi16(short(AUnit));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), wanted);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), wanted);
    if (const int bits = _mm_movemask_epi8(_mm_packs_epi16(a, b))) return i + std::countr_zero(unsigned(bits));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == AUnit) return i;
  return -1;
}

// The first lone surrogate at or after AFrom and before AUntil, or -1: surrogates are found eight
// units a step. Whether one is lone is read from the whole text.
qsizetype FindLoneSurrogate(QStringView AText, qsizetype AFrom, qsizetype AUntil)
{
  const char16_t* p = AText.utf16();
  const qsizetype n = std::min(AText.size(), AUntil);
  qsizetype i = std::max<qsizetype>(AFrom, 0);
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(short(0xF800)), surrogate = _mm_set1_epi16(short(0xD800));
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), surrogate)) == 0) continue;
    for (qsizetype j = i; j < i + 8; ++j)
      if ((p[j] & 0xF800) == 0xD800 && IsLoneSurrogate(AText, j)) return j;
  }
#endif
  for (; i < n; ++i)
    if ((p[i] & 0xF800) == 0xD800 && IsLoneSurrogate(AText, i)) return i;
  return -1;
}

// The first '<' at or after AFrom that may open a style tag (an s, S or long s after it), or -1:
// sixteen units a step looking for '<' alone (one a score of units or so), so the many other
// tags of a page cost no call each.
qsizetype FindStyleOpenMark(QStringView AText, qsizetype AFrom)
{
  const char16_t* p = AText.utf16();
  const qsizetype n = AText.size();
  qsizetype i = std::max<qsizetype>(AFrom, 0);
  const auto opensStyle = [p, n](qsizetype At) {
    return p[At] == u'<' && At + 1 < n && ((p[At + 1] | 0x20) == u's' || p[At + 1] == 0x017F);
  };
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi16(short(u'<'));
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lt);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), lt);
    for (unsigned bits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b))); bits; bits &= bits - 1) {
      const qsizetype at = i + std::countr_zero(bits);
      const char16_t next = p[at + 1];
      if ((next | 0x20) == u's' || next == 0x017F) return at;
    }
  }
#endif
  for (; i < n; ++i)
    if (opensStyle(i)) return i;
  return -1;
}

// The first position from a start on where a finder answers, remembered: the scan asks with
// starts that never go back, so each finder reads the text once.
template <typename TFind>
struct TNextAt {
  TFind Find;
  qsizetype From = -1;
  qsizetype At = -1;
  qsizetype operator()(qsizetype AFrom)
  {
    if (From < 0 || AFrom < From || (At >= 0 && AFrom > At)) {
      From = AFrom;
      At = Find(AFrom);
    }
    return At;
  }
};
template <typename TFind>
TNextAt(TFind) -> TNextAt<TFind>;

// The first lone surrogate from a start on and before a bound, remembered as TNextAt does, but
// read only up to the bounds asked for: a page without one is then not read to its end from each
// style tag.
struct TNextLoneSurrogate {
  QStringView Text;
  qsizetype From = -1;
  qsizetype Reach = -1;  // none in [From, Reach) unless At says where
  qsizetype At = -1;
  // The first in [AFrom, AUntil), or -1.
  qsizetype operator()(qsizetype AFrom, qsizetype AUntil)
  {
    if (From < 0 || AFrom < From || AFrom > Reach || (At >= 0 && AFrom > At)) {
      From = Reach = AFrom;
      At = -1;
    }
    if (At < 0 && AUntil > Reach) {
      At = FindLoneSurrogate(Text, Reach, AUntil);
      Reach = At >= 0 ? At : AUntil;
    }
    return At >= 0 && At < AUntil ? At : -1;
  }
};

}  // namespace

bool ScanStyleElementTextSpans(QStringView AHtml, std::vector<std::pair<qsizetype, qsizetype>>& ASpans)
{
  ASpans.clear();
  const qsizetype n = AHtml.size();
  auto nextGt = TNextAt{[AHtml](qsizetype AFrom) { return FindUnit(AHtml, AFrom, u'>'); }};
  auto nextClose = TNextAt{[AHtml, n](qsizetype AFrom) {
    for (qsizetype at = FindUnit(AHtml, AFrom, u'<'); at >= 0; at = FindUnit(AHtml, at + 1, u'<'))
      if (at + 8 <= n && AHtml[at + 1] == u'/' && IsStyleWordAt(AHtml, at + 2) && AHtml[at + 7] == u'>') return at;
    return qsizetype(-1);
  }};
  // Where a part of the pattern that starts at AFrom and wants the unit at AWanted stops: there,
  // or at a lone surrogate before it, which no part of the pattern matches. Without AWanted
  // (-1) the attempt fails, at the end at the farthest. The surrogates are looked up through
  // memos with rising starts, one for the open tags and one for the texts, so that failed
  // attempts on a hostile page do not read the same stretch again and again.
  TNextLoneSurrogate loneInOpen{AHtml}, loneInText{AHtml};
  const auto stop = [n](TNextLoneSurrogate& ANextLone, qsizetype AFrom, qsizetype AWanted) {
    if (AWanted < 0) return n;
    const qsizetype lone = ANextLone(AFrom, AWanted);
    return lone >= 0 ? lone : AWanted;
  };
  for (qsizetype p = FindStyleOpenMark(AHtml, 0); p >= 0; p = FindStyleOpenMark(AHtml, p + 1)) {
    if (!IsStyleWordAt(AHtml, p + 1)) continue;
    const qsizetype q = p + 6;
    if (q < n && IsPatternWordChar(AHtml[q].unicode())) continue;
    const qsizetype gt = nextGt(q);
    const qsizetype openEnd = stop(loneInOpen, q, gt);
    if (openEnd - p > kTrustedScanReach) return false;
    if (openEnd != gt) continue;
    const qsizetype close = nextClose(gt + 1);
    const qsizetype textEnd = stop(loneInText, gt + 1, close);
    if (textEnd - p > kTrustedScanReach) return false;
    if (textEnd != close) continue;
    ASpans.emplace_back(gt + 1, close - gt - 1);
    p = close + 7;
  }
  return true;
}

std::vector<std::pair<qsizetype, qsizetype>> StyleElementTextSpans(const QString& AHtml)
{
  std::vector<std::pair<qsizetype, qsizetype>> spans;
  if (ScanStyleElementTextSpans(AHtml, spans)) return spans;
  spans.clear();
  for (const TFvRegexMatch& m : CachedRegExMatches(AHtml, kStylePattern)) spans.push_back(m.Groups[1]);
  return spans;
}

namespace {

void HashStyleBlockView(QStringView AText, uint64_t& AHash)
{
  for (const QChar c : AText) AHash = (AHash ^ c.unicode()) * 0x100000001B3ull;
  AHash = (AHash ^ 0xFFu) * 0x100000001B3ull;
}

}  // namespace

void HashStyleBlockText(const QString& AText, uint64_t& AHash) { HashStyleBlockView(AText, AHash); }

int ParsedSheetCacheCount()
{
  TParsedSheetCache& cache = ParsedSheets();
  std::scoped_lock lock(cache.Lock);
  return int(cache.Sheets.size());
}

namespace {

// The style texts of a document (comments removed) and the namespace of their sheet.
struct TDocumentSheetSource {
  QStringList Texts;
  QString Key;
  float DeviceWidth = 0;
  float DeviceHeight = 0;
};

// Without AKeepTexts only the key is made: a text without comment marks is hashed where it
// stands, not copied.
TDocumentSheetSource ReadDocumentSheetSource(const QString& AHtml, float AViewportWidth, bool AKeepTexts = true)
{
  TDocumentSheetSource source;
  source.DeviceWidth = ResolveDeviceWidth(AViewportWidth);
  source.DeviceHeight = ResolveDeviceHeight(0);
  uint64_t hash = 0xCBF29CE484222325ull;
  const std::vector<std::pair<qsizetype, qsizetype>> spans = StyleElementTextSpans(AHtml);
  for (const auto& [start, length] : spans) {
    const QStringView view = QStringView(AHtml).sliced(start, length);
    if (!AKeepTexts && !HasCommentMarks(view)) {
      HashStyleBlockView(view, hash);
      continue;
    }
    const QString text = WithoutComments(view);
    if (AKeepTexts) source.Texts << text;
    HashStyleBlockView(text, hash);
  }
  source.Key = Hundredths(AViewportWidth) + u'|' + Hundredths(source.DeviceWidth) + u'|' + Hundredths(source.DeviceHeight) + u'|' +
               QString::number(qsizetype(spans.size())) + u'|' + QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0')).toUpper();
  return source;
}

}  // namespace

QString DocumentStylesheetKey(const QString& AHtml, float AViewportWidth)
{
  return ReadDocumentSheetSource(AHtml, AViewportWidth, false).Key;
}

namespace {

// A copy of the parsed sheet the cache holds under AKey, set to AViewportWidth, or null.
std::unique_ptr<THtmlCssStylesheet> CachedSheetCopy(const QString& AKey, float AViewportWidth)
{
  TParsedSheetCache& cache = ParsedSheets();
  std::scoped_lock lock(cache.Lock);
  const auto it = cache.Sheets.find(AKey);
  if (it == cache.Sheets.end()) return nullptr;
  std::unique_ptr<THtmlCssStylesheet> copy = it->second->CloneRulesOnly();
  copy->SetViewportWidth(AViewportWidth);
  return copy;
}

std::unique_ptr<THtmlCssStylesheet> ParseSheetTexts(const QString& AKey, float AViewportWidth, float ADeviceWidth,
                                                    float ADeviceHeight, const QStringList& ATexts)
{
  auto sheet = std::make_unique<THtmlCssStylesheet>();
  sheet->SetCacheNamespace(AKey);
  sheet->SetViewportWidth(AViewportWidth);
  const THtmlCssBuildContext context{sheet.get(), AViewportWidth, ADeviceWidth, ADeviceHeight};
  for (const QString& text : ATexts) ParseStylesheetText(context, text);
  return sheet;
}

// Keeps the rules of ASheet under AKey unless another thread stored them meanwhile.
void StoreParsedSheet(const QString& AKey, const THtmlCssStylesheet& ASheet)
{
  TParsedSheetCache& cache = ParsedSheets();
  std::scoped_lock lock(cache.Lock);
  if (cache.Sheets.contains(AKey)) return;
  if (int(cache.Sheets.size()) >= kParsedSheetCacheSize) {
    cache.Sheets.erase(cache.Order.front());
    cache.Order.pop_front();
  }
  cache.Sheets.emplace(AKey, ASheet.CloneRulesOnly());
  cache.Order.push_back(AKey);
}

}  // namespace

std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(const QString& AHtml, float AViewportWidth)
{
  const TDocumentSheetSource source = ReadDocumentSheetSource(AHtml, AViewportWidth);
  if (std::unique_ptr<THtmlCssStylesheet> copy = CachedSheetCopy(source.Key, AViewportWidth)) return copy;
  std::unique_ptr<THtmlCssStylesheet> sheet =
      ParseSheetTexts(source.Key, AViewportWidth, source.DeviceWidth, source.DeviceHeight, source.Texts);
  StoreParsedSheet(source.Key, *sheet);
  return sheet;
}

void THtmlDocumentSheetDraft::Prepare(const QString& AHtml, float AViewportWidth)
{
  TDocumentSheetSource source = ReadDocumentSheetSource(AHtml, AViewportWidth);
  FKey = source.Key;
  FViewportWidth = AViewportWidth;
  FDeviceWidth = source.DeviceWidth;
  FDeviceHeight = source.DeviceHeight;
  FTexts = std::move(source.Texts);
  // A sheet the cache holds now is most likely still there at Finish, which parses if not.
  TParsedSheetCache& cache = ParsedSheets();
  {
    std::scoped_lock lock(cache.Lock);
    if (cache.Sheets.contains(FKey)) return;
  }
  // A raise of the parse waits for Finish: a cache hit there would not have parsed at all.
  try {
    FSheet = Parse();
  } catch (...) {
    FError = std::current_exception();
  }
}

std::unique_ptr<THtmlCssStylesheet> THtmlDocumentSheetDraft::Parse() const
{
  return ParseSheetTexts(FKey, FViewportWidth, FDeviceWidth, FDeviceHeight, FTexts);
}

std::unique_ptr<THtmlCssStylesheet> THtmlDocumentSheetDraft::Finish()
{
  if (std::unique_ptr<THtmlCssStylesheet> copy = CachedSheetCopy(FKey, FViewportWidth)) return copy;
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  if (!FSheet) FSheet = Parse();
  StoreParsedSheet(FKey, *FSheet);
  return std::move(FSheet);
}

QString ExtractEmbeddedStyleBlock(const QString& AHtml)
{
  if (Trim(AHtml).isEmpty()) return {};
  QString result;
  for (const auto& [start, length] : StyleElementTextSpans(AHtml)) {
    const QString text = Trim(WithoutComments(QStringView(AHtml).sliced(start, length))).toString();
    if (text.isEmpty()) continue;
    if (!result.isEmpty()) result += QStringLiteral("\r\n");
    result += QStringLiteral("<style data-htmlviewer-embedded-styles=\"1\">") + text + QStringLiteral("</style>");
  }
  return result;
}

void SetThreadComputedStyleMap(const THtmlComputedStyleMap* AMap)
{
  GThreadMap = AMap;
}

const THtmlComputedStyleMap* ThreadComputedStyleMap()
{
  return GThreadMap;
}
