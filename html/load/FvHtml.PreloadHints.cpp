#include "html/load/FvHtml.PreloadHints.h"

#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <bitset>

namespace {

// What \s takes in these patterns: ASCII white space only (no Unicode properties).
bool IsPatternSpace(QChar C)
{
  const char16_t U = C.unicode();
  return U == u' ' || (U >= 0x09 && U <= 0x0D);
}

// Most pages hold few of the references these passes look for, while an unanchored pattern
// tries every position of the text. Each pass below runs its pattern anchored (\G) only where a
// match can start; the positions tried hold every start the unanchored search could take, in
// text order, so the matches are the same ones. A limit reached ends the pass with what was
// found (counted per try here, where the unanchored search counted over its whole walk).
class TAnchoredPass {
public:
  TAnchoredPass(const QString& AText, const QString& AFlags, const QString& APattern)
      : FText(AText), FRegex(AcquireCachedRegEx(AFlags + QStringLiteral("\\G") + APattern))
  {
  }
  // Tries a match at AAt unless an earlier match covers it; false once a limit was reached.
  bool TryAt(qsizetype AAt)
  {
    if (FStopped || AAt < FResume) return !FStopped;
    TFvRegexMatch M;
    try {
      if (!FRegex->Match(FText, AAt, M)) return true;
    } catch (const EFvRegexError&) {
      FStopped = true;
      return false;
    }
    FResume = M.Start + M.Length;
    Matches.push_back(std::move(M));
    return true;
  }
  bool Stopped() const { return FStopped; }
  std::vector<TFvRegexMatch> Matches;

private:
  const QString& FText;
  const std::shared_ptr<const TFvRegex> FRegex;
  qsizetype FResume = 0;
  bool FStopped = false;
};

// A pass of "\b(NAME|...)\s*=..." (its names in lower case): a match has "=" right after its
// name and the spaces, so only the names that end before an "=" and its spaces are tried, longer
// names first, as they start earlier.
struct TAttributePass {
  std::vector<QStringView> Names;
  TAnchoredPass Pass;
};

// The two ASCII units before an attribute name's end as one key; -1 where either is another.
int LastPairKey(QStringView AText, qsizetype AEnd)
{
  const char16_t A = FoldMarkChar(AText[AEnd - 2].unicode()), B = FoldMarkChar(AText[AEnd - 1].unicode());
  return A < 128 && B < 128 ? int(A) << 7 | int(B) : -1;
}

// One walk over the text's "="s for all passes.
void RunAttributePasses(const QString& AText, std::initializer_list<TAttributePass*> APasses)
{
  const QStringView T(AText);
  std::vector<qsizetype> Starts;
  // Most "="s follow a name no pass has ("id", "height", "alt", "border"): the last two letters
  // of the passes' names sort them out. Every name has three letters or more.
  std::vector<std::bitset<128 * 128>> Lasts;
  for (TAttributePass* P : APasses) {
    Lasts.emplace_back();
    for (const QStringView Name : P->Names) {
      Q_ASSERT(Name.size() >= 3);
      Lasts.back().set(size_t(LastPairKey(Name, Name.size())));
    }
  }
  for (qsizetype Eq = NextOfEither(T, 0, u'=', u'='); Eq >= 0; Eq = NextOfEither(T, Eq + 1, u'=', u'=')) {
    qsizetype End = Eq;
    while (End > 0 && IsPatternSpace(T[End - 1])) --End;
    if (End < 3) continue;
    const int Last = LastPairKey(T, End);
    if (Last < 0) continue;
    size_t PassIndex = 0;
    for (TAttributePass* P : APasses) {
      if (!Lasts[PassIndex++].test(size_t(Last))) continue;
      Starts.clear();
      for (const QStringView Name : P->Names)
        if (FoldedMarkAt(T, End - Name.size(), Name)) Starts.push_back(End - Name.size());
      std::sort(Starts.begin(), Starts.end());
      const size_t Before = P->Pass.Matches.size();
      for (const qsizetype S : Starts)
        if (!P->Pass.TryAt(S) || P->Pass.Matches.size() > Before) break;
    }
  }
}

// Where each of ALiterals (lower case) stands in AText as the caseless patterns compare them,
// found in one walk by their character at AMarkAt, which they share and which is no letter.
// AProbeAt, where given, is the place in the literals whose characters rule out most marks.
std::vector<std::vector<qsizetype>> FoldedOpens(QStringView AText, std::initializer_list<QStringView> ALiterals, qsizetype AMarkAt = 0,
                                                qsizetype AProbeAt = -1)
{
  std::vector<std::vector<qsizetype>> Out(ALiterals.size());
  const char16_t Mark = ALiterals.begin()->at(AMarkAt).unicode();
  // Each mark is tried by the unit after it first (or before it, for a mark that ends its
  // literals): most marks of a page ("(" in code, "<" of other tags) start no literal.
  const qsizetype Probe = AProbeAt >= 0 ? AProbeAt : AMarkAt + 1 < ALiterals.begin()->size() ? AMarkAt + 1 : AMarkAt - 1;
  std::bitset<128> Next;
  for (const QStringView L : ALiterals) {
    Q_ASSERT(L.size() > AMarkAt && L[AMarkAt] == QChar(Mark) && Probe >= 0 && Probe < L.size() && L[Probe].unicode() < 128);
    Next.set(L[Probe].unicode());
  }
  const auto Try = [&](qsizetype I) {
    const qsizetype P = I - AMarkAt + Probe;
    if (P < 0 || P >= AText.size()) return;
    const char16_t C = FoldMarkChar(AText[P].unicode());
    if (C >= 128 || !Next.test(C)) return;
    size_t K = 0;
    for (const QStringView L : ALiterals) {
      if (FoldedMarkAt(AText, I - AMarkAt, L)) {
        Out[K].push_back(I - AMarkAt);
        break;
      }
      ++K;
    }
  };
  // Sixteen units a step, one mask bit each, in place of a search per mark.
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  qsizetype I = AMarkAt;
#if defined(__SSE2__)
  const __m128i V = _mm_set1_epi16(short(Mark));
  for (; I + 16 <= N; I += 16) {
    const __m128i X = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I)), V);
    const __m128i Y = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I + 8)), V);
    for (unsigned M = unsigned(_mm_movemask_epi8(_mm_packs_epi16(X, Y))); M; M &= M - 1) Try(I + std::countr_zero(M));
  }
#endif
  for (; I < N; ++I)
    if (S[I] == Mark) Try(I);
  return Out;
}

// The matches of APattern (without its "(?is)"), tried at AStarts only.
std::vector<TFvRegexMatch> AnchoredMatches(const QString& AText, const QString& APattern, const std::vector<qsizetype>& AStarts)
{
  TAnchoredPass Pass(AText, QStringLiteral("(?is)"), APattern);
  for (const qsizetype P : AStarts)
    if (!Pass.TryAt(P)) break;
  return std::move(Pass.Matches);
}

// False only when AText cannot hold AName as a caseless pattern compares it (a name of ASCII
// letters, digits, "-" and "_"; any other name may be held). Most tags lack most of the
// attributes asked for, and each name's patterns would be compiled for nothing.
bool MayHoldFoldedName(QStringView AText, QStringView AName)
{
  QString Lower;
  for (const QChar C : AName) {
    const char16_t U = C.unicode();
    if (U >= u'A' && U <= u'Z') Lower += QChar(char16_t(U + 32));
    else if ((U >= u'a' && U <= u'z') || (U >= u'0' && U <= u'9') || U == u'-' || U == u'_') Lower += C;
    else return true;
  }
  if (Lower.isEmpty()) return true;
  for (qsizetype I = 0; I + Lower.size() <= AText.size(); ++I)
    if (FoldedMarkAt(AText, I, Lower)) return true;
  return false;
}

// The first of groups AFirst..ALast that took part and is not blank.
QString FirstGroup(const QString& AText, const TFvRegexMatch& AMatch, size_t AFirst, size_t ALast)
{
  for (size_t I = AFirst; I <= ALast; ++I) {
    const QString G = AMatch.Group(AText, I);
    if (!TrimControlText(G).isEmpty()) return G;
  }
  return QString();
}

// The hints found so far, with a key per URL (case folded) and kind so that a page with many
// references is not scanned once per reference.
struct THintCollector {
  std::vector<THtmlBrowserPreloadHint> Hints;
  QSet<QString> Seen;
};

void AddPreloadHint(THintCollector& AHints, const QString& ABase, const QString& ARaw,
                    THtmlBrowserPreloadKind AKind, const QString& AMedia = QString(), const QString& AType = QString())
{
  // Attribute rules: a legacy name such as "&copy" before "=" in a query stays as written.
  QString U = HtmlDecodeCharRefs(TrimControlText(ARaw), true);
  if (U.isEmpty()) return;
  if (!TrimControlText(ABase).isEmpty()) {
    try {
      U = TrimControlText(ResolveBrowserUrl(ABase, U));
    } catch (const EHtmlUriError&) {
      return;  // a hint nobody could fetch
    }
    if (U.isEmpty()) return;
  }
  const QString Key = QString::number(int(AKind)) + u'|' + U.toLower();
  if (AHints.Seen.contains(Key)) return;
  AHints.Seen.insert(Key);
  AHints.Hints.push_back({U, AKind, TrimControlText(AMedia), TrimControlText(AType)});
}

void AddSrcsetPreloadHints(THintCollector& AHints, const QString& ABase, const QString& ASrcset)
{
  for (const QString& Candidate : ASrcset.split(u',')) {
    const QStringList Parts = TrimControlText(Candidate).split(u' ', Qt::SkipEmptyParts);
    if (!Parts.isEmpty()) AddPreloadHint(AHints, ABase, Parts.first(), hbpkImage);
  }
}

// Without its "(?is)", for the anchored pass.
const QString& CssUrlPatternBody()
{
  static const QString S = QStringLiteral("url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)");
  return S;
}

const QString& CssUrlPattern()
{
  static const QString S = QStringLiteral("(?is)") + CssUrlPatternBody();
  return S;
}

void DiscoverCssPreloadHints(THintCollector& AHints, const QString& ACss, const QString& ABase)
{
  QSet<QString> Imports, Fonts;
  const std::vector<std::vector<qsizetype>> Rules = FoldedOpens(ACss, {u"@import", u"@font-face"});
  const auto Usable = [](const QString& AUrl) { return !AUrl.isEmpty() && !AUrl.startsWith(u'#'); };
  for (const TFvRegexMatch& M :
       AnchoredMatches(ACss, QStringLiteral("@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?"),
                       Rules[0])) {
    const QString Url = TrimControlText(FirstGroup(ACss, M, 1, 3));
    if (!Usable(Url)) continue;
    Imports.insert(Url.toLower());
    AddPreloadHint(AHints, ABase, Url, hbpkStylesheet);
  }
  for (const TFvRegexMatch& Face :
       AnchoredMatches(ACss, QStringLiteral("@font-face\\s*\\{(.*?)\\}"), Rules[1])) {
    const QString Body = Face.Group(ACss, 1);
    for (const TFvRegexMatch& M : CachedRegExMatches(Body, CssUrlPattern())) {
      const QString Url = TrimControlText(M.Group(Body, 2));
      if (!Usable(Url)) continue;
      Fonts.insert(Url.toLower());
      AddPreloadHint(AHints, ABase, Url, hbpkFont);
    }
  }
  // Tried by the "u": a page of code listings has a "(" after nearly every name, few of them "url".
  for (const TFvRegexMatch& M : AnchoredMatches(ACss, CssUrlPatternBody(), FoldedOpens(ACss, {u"url("}, 3, 0)[0])) {
    const QString Url = TrimControlText(M.Group(ACss, 2));
    if (!Usable(Url) || Imports.contains(Url.toLower()) || Fonts.contains(Url.toLower())) continue;
    const THtmlBrowserPreloadKind Kind = PreloadKindFromUrl(Url);
    AddPreloadHint(AHints, ABase, Url, Kind == hbpkUnknown ? hbpkImage : Kind);
  }
}

// Web browsers serialise a host-only URL with "/" as its path and drop a default port.
QUrl NormalisedBase(const QString& ABase)
{
  QUrl U(TrimControlText(ABase), QUrl::TolerantMode);
  if (!U.isValid() || U.scheme().isEmpty())
    throw EHtmlUriError(QStringLiteral("Ungültige Basisadresse: %1").arg(ABase));
  if (!U.host().isEmpty() && U.path().isEmpty()) U.setPath(QStringLiteral("/"));
  if (U.port() >= 0) {
    const QString S = U.scheme().toLower();
    if ((S == u"http" && U.port() == 80) || (S == u"https" && U.port() == 443)) U.setPort(-1);
  }
  return U;
}

QString StripUrlFragment(const QString& AUrl)
{
  const QString T = TrimControlText(AUrl);
  const qsizetype Hash = T.indexOf(u'#');
  return Hash < 0 ? T : T.left(Hash);
}

int EffectiveUriPort(const QUrl& AUrl)
{
  if (AUrl.port() > 0) return AUrl.port();
  const QString S = AUrl.scheme().toLower();
  if (S == u"http") return 80;
  if (S == u"https") return 443;
  return AUrl.port();
}

}  // namespace

QString GetTagAttributeValue(const QString& ATag, const QString& AName)
{
  if (!MayHoldFoldedName(ATag, AName)) return QString();
  const QString Name = QRegularExpression::escape(AName);
  TFvRegexMatch M = CachedRegExMatch(ATag, QStringLiteral("(?is)\\b") + Name + QStringLiteral("\\s*=\\s*([\"'])(.*?)\\1"));
  if (M.Start >= 0) return M.Group(ATag, 2);
  M = CachedRegExMatch(ATag, QStringLiteral("(?is)\\b") + Name + QStringLiteral("\\s*=\\s*([^\\s>]+)"));
  if (M.Start >= 0) return M.Group(ATag, 1);
  return QString();
}

THtmlBrowserPreloadKind PreloadKindFromAs(const QString& AValue)
{
  const QString V = TrimControlText(AValue).toLower();
  if (V == u"style") return hbpkStylesheet;
  if (V == u"image" || V == u"imagesrcset") return hbpkImage;
  if (V == u"script") return hbpkScript;
  if (V == u"font") return hbpkFont;
  return hbpkUnknown;
}

THtmlBrowserPreloadKind PreloadKindFromUrl(const QString& AUrl)
{
  const QString U = TrimControlText(AUrl).toLower();
  if (U.endsWith(u".css")) return hbpkStylesheet;
  if (U.endsWith(u".js")) return hbpkScript;
  for (const char16_t* E : {u".woff", u".woff2", u".ttf", u".otf", u".eot"})
    if (U.endsWith(QStringView(E))) return hbpkFont;
  for (const char16_t* E : {u".png", u".jpg", u".jpeg", u".gif", u".bmp", u".webp", u".svg"})
    if (U.endsWith(QStringView(E))) return hbpkImage;
  if (U.startsWith(u"data:image/")) return hbpkImage;
  return hbpkUnknown;
}

QString ResolveBrowserUrl(const QString& ABaseUrl, const QString& AReference)
{
  const QString R = TrimControlText(AReference);
  if (R.isEmpty() || R.startsWith(u"data:", Qt::CaseInsensitive) || R.startsWith(u"mailto:", Qt::CaseInsensitive)
      || R.startsWith(u"javascript:", Qt::CaseInsensitive))
    return R;
  if (TrimControlText(ABaseUrl).isEmpty() || CachedRegExIsMatch(R, QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:")))
    return R;
  QUrl Base = NormalisedBase(ABaseUrl);
  if (R.startsWith(u'#')) {
    Base.setFragment(R.mid(1), QUrl::TolerantMode);
    return Base.toString(QUrl::FullyEncoded);
  }
  if (R.startsWith(u'?')) {
    Base.setQuery(R.mid(1), QUrl::TolerantMode);
    Base.setFragment(QString());
    return Base.toString(QUrl::FullyEncoded);
  }
  // Network-path and relative references: the RFC 3986 resolution of QUrl.
  return Base.resolved(QUrl(R, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
}

QString DocumentBaseUrl(const QString& AHtml, const QString& ADocumentUrl)
{
  if (!AHtml.contains(u"<base", Qt::CaseInsensitive)) return ADocumentUrl;
  for (const TFvRegexMatch& M : CachedRegExMatches(AHtml, QStringLiteral("(?is)<base\\b[^>]*>"))) {
    const QString Href = TrimControlText(GetTagAttributeValue(AHtml.mid(M.Start, M.Length), QStringLiteral("href")));
    if (Href.isEmpty()) continue;
    try {
      return ResolveBrowserUrl(ADocumentUrl, Href);
    } catch (const EHtmlUriError&) {
      return ADocumentUrl;
    }
  }
  return ADocumentUrl;
}

bool IsSameDocumentUrl(const QString& A, const QString& B)
{
  if (TrimControlText(A).isEmpty() || TrimControlText(B).isEmpty()) return false;
  const QString SA = StripUrlFragment(A), SB = StripUrlFragment(B);
  const QUrl UA(SA, QUrl::StrictMode), UB(SB, QUrl::StrictMode);
  if (!UA.isValid() || !UB.isValid() || UA.scheme().isEmpty() || UB.scheme().isEmpty()) return SA == SB;
  return UA.scheme().compare(UB.scheme(), Qt::CaseInsensitive) == 0
         && UA.host().compare(UB.host(), Qt::CaseInsensitive) == 0 && EffectiveUriPort(UA) == EffectiveUriPort(UB)
         && UA.path(QUrl::FullyEncoded) == UB.path(QUrl::FullyEncoded)
         && UA.query(QUrl::FullyEncoded) == UB.query(QUrl::FullyEncoded);
}

std::vector<THtmlBrowserPreloadHint> DiscoverPreloadHints(const QString& AHtml, const QString& ABaseUrl)
{
  THintCollector Hints;
  // Blank as TrimControlText sees it, without its copy of the text.
  if (std::all_of(AHtml.begin(), AHtml.end(), [](QChar C) { return C.unicode() <= 0x20; })) return {};

  const QString Flags = QStringLiteral("(?is)");
  // Tried by the fourth unit ("n", "y"): "<li" and "<span" start much of a page.
  const std::vector<std::vector<qsizetype>> Opens = FoldedOpens(AHtml, {u"<link", u"<style"}, 0, 3);
  for (const TFvRegexMatch& M : AnchoredMatches(AHtml, QStringLiteral("<link\\b[^>]*>"), Opens[0])) {
    const QString Tag = AHtml.mid(M.Start, M.Length);
    const QString Rel = GetTagAttributeValue(Tag, QStringLiteral("rel")).toLower();
    const QString Href = GetTagAttributeValue(Tag, QStringLiteral("href"));
    const QString As = GetTagAttributeValue(Tag, QStringLiteral("as"));
    const QString Media = GetTagAttributeValue(Tag, QStringLiteral("media"));
    const QString Type = GetTagAttributeValue(Tag, QStringLiteral("type"));
    if (Rel.contains(u"stylesheet")) AddPreloadHint(Hints, ABaseUrl, Href, hbpkStylesheet, Media, Type);
    else if (Rel.contains(u"preload") || Rel.contains(u"prefetch"))
      AddPreloadHint(Hints, ABaseUrl, Href, PreloadKindFromAs(As), Media, Type);
    const QString Srcset = TrimControlText(GetTagAttributeValue(Tag, QStringLiteral("imagesrcset")));
    if (PreloadKindFromAs(As) == hbpkImage && !Srcset.isEmpty()) AddSrcsetPreloadHints(Hints, ABaseUrl, Srcset);
  }

  static const QString Value = QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
  TAttributePass Sources{{u"src", u"background", u"data-src", u"data-original", u"data-lazy-src", u"data-background",
                          u"data-actualsrc", u"data-orig-src", u"data-src-retina", u"poster"},
                         TAnchoredPass(AHtml, Flags,
                                       QStringLiteral("\\b(src|background|data-src|data-original|data-lazy-src|data-background|"
                                                      "data-actualsrc|data-orig-src|data-src-retina|poster)") +
                                           Value)};
  TAttributePass Srcsets{{u"srcset", u"data-srcset", u"imagesrcset"},
                         TAnchoredPass(AHtml, Flags, QStringLiteral("\\b(srcset|data-srcset|imagesrcset)") + Value)};
  RunAttributePasses(AHtml, {&Sources, &Srcsets});
  for (const TFvRegexMatch& M : Sources.Pass.Matches) AddPreloadHint(Hints, ABaseUrl, FirstGroup(AHtml, M, 2, 4), hbpkImage);
  for (const TFvRegexMatch& M : Srcsets.Pass.Matches) AddSrcsetPreloadHints(Hints, ABaseUrl, FirstGroup(AHtml, M, 2, 4));

  for (const TFvRegexMatch& M :
       AnchoredMatches(AHtml, QStringLiteral("<style\\b[^>]*>(.*?)</style>"), Opens[1]))
    DiscoverCssPreloadHints(Hints, M.Group(AHtml, 1), ABaseUrl);
  DiscoverCssPreloadHints(Hints, AHtml, ABaseUrl);
  return std::move(Hints.Hints);
}
