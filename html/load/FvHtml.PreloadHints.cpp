#include "html/load/FvHtml.PreloadHints.h"

#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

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

const QString& CssUrlPattern()
{
  static const QString S = QStringLiteral("(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)");
  return S;
}

void DiscoverCssPreloadHints(THintCollector& AHints, const QString& ACss, const QString& ABase)
{
  QSet<QString> Imports, Fonts;
  const auto Usable = [](const QString& AUrl) { return !AUrl.isEmpty() && !AUrl.startsWith(u'#'); };
  for (const TFvRegexMatch& M :
       CachedRegExMatches(ACss, QStringLiteral("(?is)@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?"))) {
    const QString Url = TrimControlText(FirstGroup(ACss, M, 1, 3));
    if (!Usable(Url)) continue;
    Imports.insert(Url.toLower());
    AddPreloadHint(AHints, ABase, Url, hbpkStylesheet);
  }
  for (const TFvRegexMatch& Face : CachedRegExMatches(ACss, QStringLiteral("(?is)@font-face\\s*\\{(.*?)\\}"))) {
    const QString Body = Face.Group(ACss, 1);
    for (const TFvRegexMatch& M : CachedRegExMatches(Body, CssUrlPattern())) {
      const QString Url = TrimControlText(M.Group(Body, 2));
      if (!Usable(Url)) continue;
      Fonts.insert(Url.toLower());
      AddPreloadHint(AHints, ABase, Url, hbpkFont);
    }
  }
  for (const TFvRegexMatch& M : CachedRegExMatches(ACss, CssUrlPattern())) {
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
  if (TrimControlText(AHtml).isEmpty()) return {};

  for (const TFvRegexMatch& M : CachedRegExMatches(AHtml, QStringLiteral("(?is)<link\\b[^>]*>"))) {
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
  for (const TFvRegexMatch& M :
       CachedRegExMatches(AHtml, QStringLiteral("(?is)\\b(src|background|data-src|data-original|data-lazy-src|data-background|"
                                                "data-actualsrc|data-orig-src|data-src-retina|poster)")
                                     + Value))
    AddPreloadHint(Hints, ABaseUrl, FirstGroup(AHtml, M, 2, 4), hbpkImage);
  for (const TFvRegexMatch& M : CachedRegExMatches(AHtml, QStringLiteral("(?is)\\b(srcset|data-srcset|imagesrcset)") + Value))
    AddSrcsetPreloadHints(Hints, ABaseUrl, FirstGroup(AHtml, M, 2, 4));
  for (const TFvRegexMatch& M : CachedRegExMatches(AHtml, QStringLiteral("(?is)<style\\b[^>]*>(.*?)</style>")))
    DiscoverCssPreloadHints(Hints, M.Group(AHtml, 1), ABaseUrl);
  DiscoverCssPreloadHints(Hints, AHtml, ABaseUrl);
  return std::move(Hints.Hints);
}
