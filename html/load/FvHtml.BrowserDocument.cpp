/*
 * Rewrites page text by regular expression, with no DOM. The steps share RewriteMatches: a
 * callback resolves a reference, perhaps fetches it, and returns new text or nothing, and nothing
 * leaves the markup as written. LoadBrowserDocumentUrl fetches a page and hands it to
 * LoadBrowserDocumentHtml, which inlines linked sheets, adds the base element, makes attributes
 * absolute and then collects hints. InlineStyleBlockResources is a separate entry that also
 * handles style blocks and fonts. Cancellation is polled between matches and between steps, so
 * callers of a step must ask again afterwards.
 */
#include "html/load/FvHtml.BrowserDocument.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.PrepareText.h"

#include <optional>

namespace {

const QString& CssUrlPattern()
{
  // Group 1 is the opening quote or empty, group 2 the reference. The \1 demands the same quote at
  // the end, so url("a.png") gives a double quote and a.png, and url(a.png) gives an empty group
  // 1.
  static const QString S = QStringLiteral("(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)");
  return S;
}

const QString& CssImportPattern()
{
  // Group 1 is the target, group 2 whatever stands before the semicolon, read as the media list:
  // @import url("a.css") screen; gives a.css and screen. With no media, group 2 is empty.
  static const QString S = QStringLiteral("(?is)@import\\s+(?:url\\(\\s*)?[\"']?([^\"'\\)\\s;]+)[\"']?\\s*\\)?\\s*([^;]*);");
  return S;
}

// Every match of APattern rewritten where it stands: AReplace gives the new text or nothing to
// keep the match. Rewriting by position keeps each edit at its own match, where searching the
// changed text for the first copy of the match could land on an earlier copy, and costs one
// pass instead of one scan per match.
template <typename TReplace>
QString RewriteMatches(const QString& AText, const QString& APattern, qsizetype AReserve, TReplace AReplace)
{
  // The callback runs in text order, one call per match, which the cancel flags captured by the
  // callers rely on. AReserve is only a capacity hint for the expected growth; a wrong value costs
  // a reallocation, not correctness.
  const std::vector<TFvRegexMatch> matches = CachedRegExMatches(AText, APattern);
  if (matches.empty()) return AText;
  QString out;
  out.reserve(AText.size() + AReserve);
  qsizetype at = 0;
  for (const TFvRegexMatch& m : matches) {
    const std::optional<QString> replacement = AReplace(m);
    // A kept match does not move at, so its text goes out with the next copied piece. In abcXdefYg
    // with X replaced and Y kept, abc and the new text are written, at becomes 4, and the tail
    // copy adds defYg.
    if (!replacement) continue;
    out += QStringView(AText).mid(at, m.Start - at);
    out += *replacement;
    at = m.Start + m.Length;
  }
  out += QStringView(AText).mid(at);
  return out;
}

// Only an empty list or the single word all counts, in any case; a longer list that contains all
// is still wrapped.
bool IsAllMedia(const QString& AMedia) { return AMedia.isEmpty() || AMedia.compare(u"all", Qt::CaseInsensitive) == 0; }

QString WrapInMedia(const QString& ASheet, const QString& AMedia)
{
  // A sheet for all media stays unwrapped, which spares a needless nesting level.
  if (IsAllMedia(AMedia)) return ASheet;
  return QStringLiteral("@media ") + AMedia + QStringLiteral(" {\r\n") + ASheet + QStringLiteral("\r\n}");
}

// A sheet's text through the shared loader; any failure is an empty text and false. Local
// sheets are served only to a document whose own base is local.
bool FetchStylesheetText(const QString& AUrl, const QString& ARequesterBase, const THtmlBrowserCancelQuery& AShouldCancel,
                         QString& AText)
{
  AText.clear();
  try {
    if (SharedBrowserResourceLoader().FetchText(AUrl, AText, hbrkStylesheet, AShouldCancel, ARequesterBase)) return true;
  } catch (const Exception&) {
  }
  // The loader may have written to AText before it failed, so it is emptied again to keep the
  // promise of an empty text on false.
  AText.clear();
  return false;
}

// ResolveBrowserUrl without its exception: a reference that cannot be resolved stays as written.
std::optional<QString> TryResolve(const QString& ABaseUrl, const QString& AReference)
{
  // Only EHtmlUriError means an unusable reference; other exceptions pass through to the caller.
  try {
    return ResolveBrowserUrl(ABaseUrl, AReference);
  } catch (const EHtmlUriError&) {
    return std::nullopt;
  }
}

// Three levels of imports can multiply: a sheet importing itself a thousand times would inline a
// billion copies. One sheet's imports are therefore inlined until a count and a size are spent;
// the rules past them stay as they are.
struct TImportBudget {
  // Counts attempted fetches, not successes. One budget is passed by reference through the whole
  // recursion, so sibling and nested imports draw on the same amounts.
  int Imports = 256;
  qsizetype Chars = 8 * 1024 * 1024;  // 16 MiB of UTF-16, the style sheet cap
};

QString InlineCssImportsFrom(const QString& ACss, const QString& ABaseUrl, int ADepth,
                             const THtmlBrowserCancelQuery& AShouldCancel, const QString& ARequesterBase,
                             TImportBudget& ABudget)
{
  // Depths 0, 1 and 2 are rewritten and text at depth 3 is returned as it is, so from a start at 0
  // imports nest at most three levels. This also ends a cycle of sheets importing each other.
  if (ADepth >= 3) return ACss;
  bool stopped = false;
  return RewriteMatches(ACss, CssImportPattern(), 0, [&](const TFvRegexMatch& m) -> std::optional<QString> {
    // Once a cancel is seen the flag keeps the remaining matches at this level from asking again.
    // Imports already inlined stay in the result.
    if (stopped || IsBrowserLoadCancelled(AShouldCancel)) {
      stopped = true;
      return std::nullopt;
    }
    if (ABudget.Imports <= 0 || ABudget.Chars <= 0) return std::nullopt;
    const std::optional<QString> url = TryResolve(ABaseUrl, m.Group(ACss, 1));
    if (!url) return std::nullopt;
    QString sheet;
    // Charged before the fetch, so a sheet full of dead imports also runs out after 256 tries.
    --ABudget.Imports;
    if (!FetchStylesheetText(*url, ARequesterBase, AShouldCancel, sheet)) return std::nullopt;
    // A sheet too big for what is left keeps its rule and costs no characters, so a smaller one
    // later can still fit.
    if (sheet.size() > ABudget.Chars) return std::nullopt;
    ABudget.Chars -= sheet.size();
    // Nested imports resolve against the imported sheet's own URL, while ARequesterBase stays the
    // document's base at each depth, so that access to local sheets is judged by the page and not
    // by the sheet.
    sheet = InlineCssImportsFrom(sheet, *url, ADepth + 1, AShouldCancel, ARequesterBase, ABudget);
    // Must happen before the text is merged into its parent: afterwards a relative reference would
    // be resolved against the parent's URL and point to the wrong place.
    sheet = AbsolutizeCssUrls(sheet, *url);
    return WrapInMedia(sheet, TrimControlText(m.Group(ACss, 2)));
  });
}

}  // namespace

// An empty query means the load cannot be cancelled; the test comes first because calling an empty
// std::function throws.
bool IsBrowserLoadCancelled(const THtmlBrowserCancelQuery& AShouldCancel) { return AShouldCancel && AShouldCancel(); }

QString AbsolutizeCssUrls(const QString& ACss, const QString& ABaseUrl)
{
  return RewriteMatches(ACss, CssUrlPattern(), 0, [&](const TFvRegexMatch& m) -> std::optional<QString> {
    const QString u = TrimControlText(m.Group(ACss, 2));
    // Data URLs carry their own content and a fragment points into the document itself, so neither
    // may be joined to the base.
    if (u.isEmpty() || u.startsWith(u"data:", Qt::CaseInsensitive) || u.startsWith(u'#')) return std::nullopt;
    const std::optional<QString> url = TryResolve(ABaseUrl, u);
    if (!url) return std::nullopt;
    // The original quote is put back on both sides, so a quoted URL stays quoted and a bare one
    // stays bare.
    const QString quote = m.Group(ACss, 1);
    return QStringLiteral("url(") + quote + *url + quote + u')';
  });
}

QString InlineCssImports(const QString& ACss, const QString& ABaseUrl, int ADepth,
                         const THtmlBrowserCancelQuery& AShouldCancel)
{
  // Each call starts with a full budget. ABaseUrl serves both as the base for resolving and as the
  // requester that the loader is told about.
  TImportBudget budget;
  return InlineCssImportsFrom(ACss, ABaseUrl, ADepth, AShouldCancel, ABaseUrl, budget);
}

QString InlineLinkedStylesheets(const QString& AHtml, const QString& ABaseUrl, const THtmlBrowserCancelQuery& AShouldCancel)
{
  if (TrimControlText(AHtml).isEmpty()) return AHtml;
  bool cancelled = false;
  const QString out =
      RewriteMatches(AHtml, QStringLiteral("(?is)<link\\b[^>]*>"), 2048, [&](const TFvRegexMatch& m) -> std::optional<QString> {
        if (cancelled || IsBrowserLoadCancelled(AShouldCancel)) {
          // Set only when a cancel is noticed at a link. One that arrives during the last fetch
          // merely leaves that link in place, which is why the callers query again after this
          // returns.
          cancelled = true;
          return std::nullopt;
        }
        const QString tag = m.Group(AHtml, 0);
        const QString href = GetTagAttributeValue(tag, QStringLiteral("href"));
        // The rel value is a list of words, so the test is for containing stylesheet rather than
        // equality.
        if (!GetTagAttributeValue(tag, QStringLiteral("rel")).toLower().contains(u"stylesheet") ||
            TrimControlText(href).isEmpty())
          return std::nullopt;
        const std::optional<QString> url = TryResolve(ABaseUrl, href);
        // A link whose URL looks like a font is left alone even when its rel names a style sheet.
        if (!url || PreloadKindFromUrl(*url) == hbpkFont) return std::nullopt;
        QString sheet;
        if (!FetchStylesheetText(*url, ABaseUrl, AShouldCancel, sheet)) return std::nullopt;
        // An @charset rule has meaning only at the very start of a sheet file, and the text is
        // already decoded, so it is cut before the sheet is embedded.
        const TFvRegexMatch charset =
            CachedRegExMatch(sheet, QStringLiteral("(?is)^\\s*@charset\\s+[\"'][^\"']+[\"']\\s*;"));
        if (charset.Start >= 0) sheet.remove(charset.Start, charset.Length);
        // The budget is per linked sheet, so one sheet with many imports does not use up the share
        // of the next.
        TImportBudget budget;
        sheet = InlineCssImportsFrom(sheet, *url, 0, AShouldCancel, ABaseUrl, budget);
        sheet = AbsolutizeCssUrls(sheet, *url);
        // Wrapping comes last so that the link's media condition also covers the rules brought in
        // by imports.
        sheet = WrapInMedia(sheet, TrimControlText(GetTagAttributeValue(tag, QStringLiteral("media"))));
        return QStringLiteral("<style>") + sheet + QStringLiteral("</style>");
      });
  // A cancelled pass drops what it did.
  return cancelled ? AHtml : out;
}

QString InjectBaseHref(const QString& AHtml, const QString& ABaseUrl)
{
  const QString base = TrimControlText(ABaseUrl);
  if (TrimControlText(AHtml).isEmpty() || base.isEmpty()) return AHtml;
  const QString lower = AHtml.toLower();
  // A base element the page brought along wins, and the text is returned unchanged.
  if (lower.contains(u"<base ")) return AHtml;
  // A quote in the URL would end the attribute and let the rest of the URL become markup.
  const QString element = QStringLiteral("<base href=\"") + QString(base).replace(u'"', QStringLiteral("&quot;")) +
                          QStringLiteral("\">");
  // Without a head the whole text is treated as body content and a document is built around it.
  if (!lower.contains(u"<head"))
    return QStringLiteral("<html><head>") + element + QStringLiteral("</head><body>") + AHtml +
           QStringLiteral("</body></html>");
  // The element goes directly behind the opening tag, ahead of the head's other content, because a
  // base should precede the references it governs. The reserve is exactly the growth for one head
  // tag.
  return RewriteMatches(AHtml, QStringLiteral("(?is)<head\\b[^>]*>"), element.size(),
                        [&](const TFvRegexMatch& m) -> std::optional<QString> { return m.Group(AHtml, 0) + element; });
}

QString AbsolutizeSrcset(const QString& ABaseUrl, const QString& ASrcset)
{
  const QString srcset = TrimControlText(ASrcset);
  if (srcset.isEmpty()) return srcset;
  QStringList candidates;
  for (const QString& candidate : srcset.split(u',')) {
    // A candidate is a URL and an optional descriptor: in a.png 1x, b.png 2x only a.png and b.png
    // are resolved, while 1x and 2x are carried over. Runs of spaces shrink to one.
    QStringList parts = TrimControlText(candidate).split(u' ', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
      const std::optional<QString> url = TryResolve(ABaseUrl, parts.first());
      if (url) parts.first() = *url;
    }
    candidates << parts.join(u' ');
  }
  return candidates.join(QStringLiteral(", "));
}

QString AbsolutizeResourceUrls(const QString& AHtml, const QString& ABaseUrl)
{
  // Only quoted values match, so unquoted attributes stay as they are. The rewritten attribute
  // always gets double quotes.
  const QString value = QStringLiteral("\\s*=\\s*[\"']([^\"']+)[\"']");
  const QString first = RewriteMatches(
      AHtml,
      QStringLiteral("(?is)\\b(src|href|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|"
                     "data-orig-src|data-src-retina|poster)") +
          value,
      0, [&](const TFvRegexMatch& m) -> std::optional<QString> {
        const std::optional<QString> url = TryResolve(ABaseUrl, m.Group(AHtml, 2));
        if (!url) return std::nullopt;
        return m.Group(AHtml, 1) + QStringLiteral("=\"") + *url + u'"';
      });
  // The srcset family needs its own pass because its value is a list, not one URL. This pass
  // searches first, so the groups must be read from first too; the match positions do not fit
  // AHtml.
  return RewriteMatches(first, QStringLiteral("(?is)\\b(srcset|data-srcset|imagesrcset)") + value, 0,
                        [&](const TFvRegexMatch& m) -> std::optional<QString> {
                          return m.Group(first, 1) + QStringLiteral("=\"") + AbsolutizeSrcset(ABaseUrl, m.Group(first, 2)) + u'"';
                        });
}

THtmlBrowserDocumentLoadResult LoadBrowserDocumentHtml(const QString& AHtml, const QString& AUrl,
                                                       const THtmlBrowserCancelQuery& AShouldCancel)
{
  THtmlBrowserDocumentLoadResult result;
  result.Html = AHtml;
  result.FinalUrl = TrimControlText(AUrl);
  // Without a URL there is nothing to resolve against, so the text stays as given and only the
  // hints are collected.
  if (!result.FinalUrl.isEmpty()) {
    result.Html = InlineLinkedStylesheets(result.Html, result.FinalUrl, AShouldCancel);
    // An empty result rather than a half-rewritten one; LoadBrowserDocumentUrl then reports false.
    if (IsBrowserLoadCancelled(AShouldCancel)) return {};
    result.Html = InjectBaseHref(result.Html, result.FinalUrl);
    result.Html = AbsolutizeResourceUrls(result.Html, result.FinalUrl);
  }
  // Runs last on purpose: hints are taken from the rewritten text, where inlined sheets are no
  // longer links and resolved URLs are absolute.
  result.PreloadHints = DiscoverPreloadHints(result.Html, result.FinalUrl);
  return result;
}

bool LoadBrowserDocumentUrl(const QString& AUrl, THtmlBrowserDocumentLoadResult& AResult,
                            const THtmlBrowserCancelQuery& AShouldCancel)
{
  // Cleared first, so an early false leaves no result of an earlier load behind. A cancel noticed
  // only by the last line can return false with AResult filled, so callers must go by the return
  // value.
  AResult = {};
  const QString url = TrimControlText(AUrl);
  if (url.isEmpty() || IsBrowserLoadCancelled(AShouldCancel)) return false;
  QString text, finalUrl;
  if (!SharedBrowserResourceLoader().FetchDocument(url, text, finalUrl, AShouldCancel)) return false;
  if (IsBrowserLoadCancelled(AShouldCancel)) return false;
  // The address after redirects is the base for relative references; the requested one stands in
  // when the loader reports none.
  if (TrimControlText(finalUrl).isEmpty()) finalUrl = url;
  AResult = LoadBrowserDocumentHtml(text, finalUrl, AShouldCancel);
  return !IsBrowserLoadCancelled(AShouldCancel) && !TrimControlText(AResult.Html).isEmpty();
}

void RegisterCssFontFaces(const QString& ACss, const QString& ABaseUrl, const THtmlBrowserCancelQuery& AShouldCancel,
                          const THtmlWebFontRegistrar& ARegisterFont)
{
  if (!ARegisterFont || TrimControlText(ACss).isEmpty()) return;
  for (const TFvRegexMatch& face : CachedRegExMatches(ACss, QStringLiteral("(?is)@font-face\\s*\\{(.*?)\\}"))) {
    if (IsBrowserLoadCancelled(AShouldCancel)) return;
    const QString body = face.Group(ACss, 1);
    // One group per spelling: double-quoted, single-quoted or bare. For font-family: 'Open Sans';
    // only group 2 is filled, and the loop below takes the first group that is not blank.
    const TFvRegexMatch familyMatch =
        CachedRegExMatch(body, QStringLiteral("(?is)font-family\\s*:\\s*(?:\"([^\"]+)\"|'([^']+)'|([^;]+))\\s*;"));
    if (familyMatch.Start < 0) continue;
    QString family;
    for (size_t g = 1; g <= 3 && family.isEmpty(); ++g) family = TrimControlText(familyMatch.Group(body, g));
    if (family.isEmpty()) continue;
    // Sources are tried in written order until one is both fetched and accepted by ARegisterFont.
    // Bytes the registrar turns down, such as an unsupported format, lead on to the next source.
    for (const TFvRegexMatch& src : CachedRegExMatches(body, CssUrlPattern())) {
      if (IsBrowserLoadCancelled(AShouldCancel)) return;
      const std::optional<QString> url = TryResolve(ABaseUrl, TrimControlText(src.Group(body, 2)));
      if (!url || url->isEmpty()) continue;
      try {
        QByteArray bytes;
        QString finalUrl, mime;
        if (SharedBrowserResourceLoader().FetchBytes(*url, bytes, finalUrl, mime, hbrkBinary,
                                                     QString::fromLatin1(kHtmlWebFontAccept), AShouldCancel, ABaseUrl) &&
            ARegisterFont(family, bytes))
          break;
      } catch (const Exception&) {
        // the next source is tried
      }
    }
  }
}

QString InlineStyleBlockResources(const QString& AHtml, const QString& ABaseUrl, const THtmlBrowserCancelQuery& AShouldCancel,
                                  const THtmlWebFontRegistrar& ARegisterFont)
{
  // Linked sheets come first so that they are style blocks by the time of the pass below, which
  // then finds their @font-face rules as well. Their URLs are already absolute by then.
  const QString r = InlineLinkedStylesheets(AHtml, ABaseUrl, AShouldCancel);
  if (TrimControlText(r).isEmpty() || IsBrowserLoadCancelled(AShouldCancel)) return r;
  bool cancelled = false;
  const QString out = RewriteMatches(
      r, QStringLiteral("(?is)(<style\\b[^>]*>)(.*?)</style\\s*>"), 4096, [&](const TFvRegexMatch& m) -> std::optional<QString> {
        if (cancelled || IsBrowserLoadCancelled(AShouldCancel)) {
          cancelled = true;
          return std::nullopt;
        }
        // Imports are inlined before the font rules are read, so faces declared in an imported
        // sheet are registered too.
        const QString body = AbsolutizeCssUrls(InlineCssImports(m.Group(r, 2), ABaseUrl, 0, AShouldCancel), ABaseUrl);
        RegisterCssFontFaces(body, ABaseUrl, AShouldCancel, ARegisterFont);
        return m.Group(r, 1) + body + QStringLiteral("</style>");
      });
  // A cancel drops the style block edits but keeps the linked sheets inlined in r. Fonts already
  // handed to ARegisterFont are not taken back.
  return cancelled ? r : out;
}
