/*
 * Derives cache rules from HTTP response headers and keeps fetched resources in a bounded map that
 * evicts the least recently used entry first. On the write path, RecordResponse has
 * UpdateCacheMetadata work out freshness and a Vary signature, then stores or removes the entry
 * according to the result. On the read path, TryGetCachedResource copies an entry out without
 * judging it; IsCachedResourceFresh and CachedResourceVaryMatches are separate checks for such a
 * copy. The map, its byte total and the access counter are touched only under FCacheLock, while
 * header parsing runs outside it.
 */
#include "html/load/FvHtml.BrowserResources.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int64_t kMsPerSecond = 1000;

// Returns 1 to 12, or 0 for an unknown name, which DateOf then rejects.
int MonthOf(const QString& AName)
{
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const QString lower = AName.toLower();
  for (int i = 0; i < 12; ++i)
    if (lower == QLatin1String(kMonths[i])) return i + 1;
  return 0;
}

// Takes the fields as UTC. AResult is written only on success. Negative times are not tested
// because the callers pass digits captured by a pattern.
bool DateOf(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int64_t& AResult)
{
  if (AMonth < 1 || ADay < 1 || ADay > 31 || AYear < 1 || AYear > 9999 || AHour > 23 || AMinute > 59 || ASecond > 59)
    return false;
  // The range test above lets day 31 through for every month; QDate rejects the likes of 31 April
  // or 29 February in a common year.
  const QDate date(AYear, AMonth, ADay);
  if (!date.isValid()) return false;
  AResult = QDateTime(date, QTime(AHour, AMinute, ASecond), Qt::UTC).toMSecsSinceEpoch();
  return true;
}

// Fails on empty, non-numeric or overflowing text, and AValue is then 0, not its former value.
bool TryInt64(const QString& AText, int64_t& AValue)
{
  bool ok = false;
  AValue = AText.toLongLong(&ok);
  return ok;
}

QString HeaderText(const TfvNetResponse& AResponse, QByteArrayView AName)
{
  return HtmlLoadTrim(QString::fromUtf8(AResponse.Header(AName)));
}

}  // namespace

// Tries the three HTTP date forms in turn. The first pattern that matches decides, so a matching
// text with an impossible date fails without trying the others. ACurrentYear matters only for the
// form with a two-digit year.
bool ParseHttpDate(const QString& AText, int64_t& AResult, int ACurrentYear)
{
  static const QRegularExpression kRfc1123(
      QStringLiteral(R"(^\s*[A-Za-z]{3},\s*(\d{2})\s+([A-Za-z]{3})\s+(\d{4})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kRfc850(
      QStringLiteral(R"(^\s*[A-Za-z]+,\s*(\d{2})-([A-Za-z]{3})-(\d{2})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kAsctime(
      QStringLiteral(R"(^\s*[A-Za-z]{3}\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{2}):(\d{2}):(\d{2})\s+(\d{4})\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  // Bounds the work of the patterns on overlong header values.
  if (AText.size() > 256) return false;
  QRegularExpressionMatch m = kRfc1123.match(AText);
  if (m.hasMatch())
    return DateOf(m.captured(3).toInt(), MonthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                  m.captured(5).toInt(), m.captured(6).toInt(), AResult);
  m = kRfc850.match(AText);
  if (m.hasMatch()) {
    // Places the two digits in the current century, then steps back if that lands more than 50
    // years ahead. With 2025 as the current year, 94 becomes 2094, which exceeds 2075, and so
    // 1994; 30 stays 2030.
    int year = (ACurrentYear / 100) * 100 + m.captured(3).toInt();
    if (year > ACurrentYear + 50) year -= 100;
    return DateOf(year, MonthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                  m.captured(6).toInt(), AResult);
  }
  m = kAsctime.match(AText);
  if (m.hasMatch())
    return DateOf(m.captured(6).toInt(), MonthOf(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt(),
                  m.captured(4).toInt(), m.captured(5).toInt(), AResult);
  return false;
}

bool HeaderHasDirective(const QString& AValue, const QString& ADirective)
{
  const QStringList items = AValue.split(u',');
  for (const QString& raw : items) {
    QString item = HtmlLoadTrim(raw);
    const qsizetype eq = item.indexOf(u'=');
    // Drops any argument, so a directive is found with or without a value; the comparison is on
    // the whole name, not a prefix.
    if (eq >= 0) item = HtmlLoadTrim(item.left(eq));
    if (item.compare(ADirective, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The first item with this name and an equals sign decides; a bad or negative number there ends
// the search with false. ASeconds may have been overwritten by then, so use it only on true.
bool HeaderDirectiveSeconds(const QString& AValue, const QString& ADirective, int64_t& ASeconds)
{
  const QStringList items = AValue.split(u',');
  for (const QString& raw : items) {
    const QString item = HtmlLoadTrim(raw);
    const qsizetype eq = item.indexOf(u'=');
    if (eq < 0 || HtmlLoadTrim(item.left(eq)).compare(ADirective, Qt::CaseInsensitive) != 0) continue;
    QString value = HtmlLoadTrim(item.mid(eq + 1));
    // Accepts the quoted form too: max-age="60" gives 60.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
    return TryInt64(value, ASeconds) && ASeconds >= 0;
  }
  return false;
}

// Records the request values that the names in Vary select, in header order, for later comparison
// as one string. A name not handled below is recorded with an empty value.
QString BuildVaryRequestSignature(const QString& AVary, const QString& AAccept, const QString& ACookieHeader)
{
  QString signature;
  const QStringList items = AVary.split(u',');
  for (const QString& raw : items) {
    const QString name = HtmlLoadTrim(raw).toLower();
    if (name.isEmpty()) continue;
    QString value;
    if (name == u"accept")
      value = AAccept;
    else if (name == u"accept-language")
      value = QString::fromLatin1(kHtmlBrowserAcceptLanguage);
    else if (name == u"accept-encoding")
      value = QString::fromLatin1(kHtmlBrowserAcceptEncoding);
    else if (name == u"cookie")
      value = ACookieHeader;
    else if (name == u"user-agent")
      value = QString::fromLatin1(kHtmlBrowserUserAgent);
    signature += QString::number(name.size()) + u':' + name + u'=' + QString::number(value.size()) + u':' + value + u'\n';
  }
  return signature;
}

void THtmlBrowserResourceLoader::ClearCache()
{
  std::scoped_lock lock(FCacheLock);
  FBinaryCache.clear();
  FCacheByteCount = 0;
}

bool THtmlBrowserResourceLoader::TryGetCachedResource(const QString& AKey, THtmlBrowserBinaryResource& AEntry)
{
  std::scoped_lock lock(FCacheLock);
  auto it = FBinaryCache.find(AKey);
  if (it == FBinaryCache.end()) return false;
  // Marks the entry as most recently used, which is what postpones its eviction.
  it->LastAccessSequence = ++FCacheSequence;
  AEntry = *it;
  return true;
}

void THtmlBrowserResourceLoader::StoreCachedResource(const QString& AKey, const THtmlBrowserBinaryResource& AEntry)
{
  std::scoped_lock lock(FCacheLock);
  auto old = FBinaryCache.find(AKey);
  // The old entry goes before the limits are tested, so a replacement too large to store still
  // leaves no outdated copy, and its bytes are not counted twice.
  if (old != FBinaryCache.end()) {
    FCacheByteCount -= old->Bytes.size();
    FBinaryCache.erase(old);
  }
  if (FMaxCacheEntries == 0 || FMaxCacheBytes == 0 || AEntry.Bytes.size() > FMaxCacheBytes) return;
  THtmlBrowserBinaryResource copy = AEntry;
  copy.LastAccessSequence = ++FCacheSequence;
  FCacheByteCount += copy.Bytes.size();
  FBinaryCache.insert(AKey, std::move(copy));
  // Evicts by scanning for the lowest sequence number, one entry per round. The new entry holds
  // the highest number and fits the limits alone, so older entries go first.
  while (!FBinaryCache.isEmpty() && (FBinaryCache.size() > FMaxCacheEntries || FCacheByteCount > FMaxCacheBytes)) {
    auto oldest = FBinaryCache.begin();
    for (auto it = FBinaryCache.begin(); it != FBinaryCache.end(); ++it)
      if (it->LastAccessSequence < oldest->LastAccessSequence) oldest = it;
    FCacheByteCount -= oldest->Bytes.size();
    FBinaryCache.erase(oldest);
  }
}

void THtmlBrowserResourceLoader::RemoveCachedResource(const QString& AKey)
{
  std::scoped_lock lock(FCacheLock);
  auto it = FBinaryCache.find(AKey);
  if (it == FBinaryCache.end()) return;
  FCacheByteCount -= it->Bytes.size();
  FBinaryCache.erase(it);
}

int64_t THtmlBrowserResourceLoader::CacheByteCount() const
{
  std::scoped_lock lock(FCacheLock);
  return FCacheByteCount;
}

int32_t THtmlBrowserResourceLoader::CacheEntryCount() const
{
  std::scoped_lock lock(FCacheLock);
  return int32_t(FBinaryCache.size());
}

// Local entries are always fresh. For the others the end time is exclusive, so a lifetime of zero
// is stale at once.
bool THtmlBrowserResourceLoader::IsCachedResourceFresh(const THtmlBrowserBinaryResource& AEntry) const
{
  if (AEntry.IsLocal) return true;
  if (AEntry.MustRevalidate) return false;
  return NowUtcMs() < AEntry.FreshUntilUtc;
}

bool THtmlBrowserResourceLoader::CachedResourceVaryMatches(const THtmlBrowserBinaryResource& AEntry,
                                                           const QString& ARequestedUrl, const QString& AAccept) const
{
  if (HtmlLoadTrim(AEntry.Vary).isEmpty()) return true;
  QString url = HtmlLoadTrim(AEntry.FinalUrl);
  if (url.isEmpty()) url = ARequestedUrl;
  // Rebuilds the signature with the current cookies and compares it with the stored one, so a
  // cookie change defeats the match if Vary names Cookie.
  return BuildVaryRequestSignature(AEntry.Vary, AAccept, CookieHeaderFor(url)) == AEntry.VaryRequestSignature;
}

// Fills the header, freshness and Vary fields of AEntry and returns whether it may be stored.
// StatusCode must be set beforehand, as the Last-Modified estimate reads it.
bool THtmlBrowserResourceLoader::UpdateCacheMetadata(THtmlBrowserBinaryResource& AEntry, const TfvNetResponse& AResponse,
                                                     bool AMerge, const QString& AAccept,
                                                     const QString& ACookieHeader) const
{
  const auto take = [&](QString& AField, QByteArrayView AName) {
    const QString value = HeaderText(AResponse, AName);
    // When merging, a header missing from the response keeps its stored value, as a 304 reply
    // needs; otherwise it is cleared.
    if (!value.isEmpty() || !AMerge) AField = value;
  };
  take(AEntry.CacheControl, "Cache-Control");
  take(AEntry.ETag, "ETag");
  take(AEntry.ExpiresHeader, "Expires");
  take(AEntry.LastModified, "Last-Modified");
  take(AEntry.Vary, "Vary");
  take(AEntry.ContentDisposition, "Content-Disposition");
  QString control = AEntry.CacheControl;
  if (control.isEmpty() && HeaderText(AResponse, "Pragma").compare(u"no-cache", Qt::CaseInsensitive) == 0)
    control = QStringLiteral("no-cache");
  // An entry with no-cache may still be stored; it just stays marked for revalidation. A Vary of
  // "*" can never be matched, so it rules storage out.
  const bool storable = !HeaderHasDirective(control, QStringLiteral("no-store")) && !HeaderHasDirective(AEntry.Vary, QStringLiteral("*"));
  const int64_t now = NowUtcMs();
  AEntry.StoredAtUtc = now;
  // Stale is the starting state; only a branch below that finds a lifetime lifts it.
  AEntry.FreshUntilUtc = 0;
  AEntry.MustRevalidate = true;
  AEntry.IsLocal = false;
  int64_t age = 0;
  if (!TryInt64(HeaderText(AResponse, "Age"), age) || age < 0) age = 0;
  const int currentYear = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date().year();
  if (!HeaderHasDirective(control, QStringLiteral("no-cache"))) {
    int64_t maxAge = 0;
    int64_t expires = 0;
    int64_t lastModified = 0;
    int64_t date = 0;
    const bool hasDate = ParseHttpDate(HeaderText(AResponse, "Date"), date, currentYear);
    if (HeaderDirectiveSeconds(control, QStringLiteral("max-age"), maxAge)) {
      // Time already spent in other caches is deducted: max-age 3600 with Age 600 leaves 3000
      // seconds. The upper bound also keeps the conversion to milliseconds from overflowing.
      const int64_t lifetime = std::clamp<int64_t>(maxAge - age, 0, 315360000);
      AEntry.FreshUntilUtc = now + lifetime * kMsPerSecond;
      AEntry.MustRevalidate = false;
    } else if (ParseHttpDate(AEntry.ExpiresHeader, expires, currentYear)) {
      if (hasDate) {
        // Measuring Expires against the server's own Date keeps a wrong local clock from altering
        // the lifetime. Expires 600 seconds after Date with Age 100 leaves 500 seconds from now.
        const int64_t lifetime = std::max<int64_t>(0, std::llround(double(expires - date) / kMsPerSecond) - age);
        AEntry.FreshUntilUtc = now + lifetime * kMsPerSecond;
      } else {
        AEntry.FreshUntilUtc = expires - age * kMsPerSecond;
      }
      AEntry.MustRevalidate = false;
    } else if (!HeaderHasDirective(control, QStringLiteral("must-revalidate")) &&
               (AEntry.StatusCode == 200 || AEntry.StatusCode == 203 || AEntry.StatusCode == 206) &&
               ParseHttpDate(AEntry.LastModified, lastModified, currentYear)) {
      const int64_t d = hasDate ? date : now;
      // Without an explicit lifetime, a tenth of the time since the last change is used: modified
      // 10 days before Date gives one day, less Age. A Last-Modified later than Date clamps to 0.
      const int64_t lifetime =
          std::clamp<int64_t>(std::llround(double(d - lastModified) / kMsPerSecond / 10.0) - age, 0, 2147483647);
      AEntry.FreshUntilUtc = now + lifetime * kMsPerSecond;
      AEntry.MustRevalidate = false;
    }
  }
  // Must follow the update of Vary above, since the signature covers the names it now lists.
  AEntry.VaryRequestSignature = BuildVaryRequestSignature(AEntry.Vary, AAccept, ACookieHeader);
  return storable;
}

void THtmlBrowserResourceLoader::RecordResponse(const QString& AKey, THtmlBrowserBinaryResource& AEntry,
                                                const TfvNetResponse& AResponse, bool AMerge, const QString& AAccept,
                                                const QString& ACookieHeader)
{
  if (UpdateCacheMetadata(AEntry, AResponse, AMerge, AAccept, ACookieHeader))
    StoreCachedResource(AKey, AEntry);
  else
    RemoveCachedResource(AKey);
}
