/*
 * Supplies the ground layer for fetching: text helpers, the Accept header, size cap and cache key
 * for each resource kind, the redirect tracker, and the loader's client pool and request defaults.
 * A fetch borrows a client from the pool and gives it back, while the tracker attached to its
 * request follows the final URL and carries the cancel query and byte limit. The cookie jar
 * belongs to the loader and is shared by the requests it creates. Separate locks guard the pool
 * and the saving of cookies.
 */
#include "html/load/FvHtml.BrowserResources.h"

#include <QDateTime>
#include <QStringDecoder>

// ---- Text helpers ----

QString HtmlLoadTrim(const QString& AText)
{
  // Cuts all code units up to 32 at both ends, so control characters go as well as blanks; a
  // no-break space (160) stays. Text of nothing else becomes empty.
  qsizetype b = 0;
  qsizetype e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b);
}

QString HtmlLoadDecodeUtf8(const QByteArray& ABytes)
{
  // Stateless makes a sequence cut off at the end an error instead of input held back for a next
  // call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode returns a lazy proxy and the work happens on conversion to QString, so the result must
  // be stored before hasError is asked.
  QString text = decoder.decode(ABytes);
  if (decoder.hasError()) throw EhtmlEncodingError(QStringLiteral("Keine gültige UTF-8-Folge."));
  return text;
}

namespace {

int HexValue(QChar AChar)
{
  const char16_t c = AChar.unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

QString HtmlLoadUrlDecode(const QString& AText)
{
  // Escapes are gathered as bytes and decoded together, since one character may span several:
  // %C3%A9 gives 195 and 169, which only as a pair form é.
  QByteArray bytes;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == u'%') {
      // A doubled percent sign stands for one literal percent sign and is tested before the hex
      // digits.
      if (i + 1 < AText.size() && AText[i + 1] == u'%') {
        bytes.append('%');
        ++i;
        continue;
      }
      // Missing digits count as -1 like invalid ones, so a text ending in %4 raises. With %41 the
      // byte is 4 * 16 + 1 = 65, the letter A.
      const int hi = i + 1 < AText.size() ? HexValue(AText[i + 1]) : -1;
      const int lo = i + 2 < AText.size() ? HexValue(AText[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw EhtmlLoadError(QStringLiteral("Ungültige Prozentkodierung: %1").arg(AText));
      bytes.append(char(hi * 16 + lo));
      i += 2;
    } else if (c == u'+') {
      bytes.append(' ');
    } else if (c.unicode() < 128) {
      bytes.append(char(c.unicode()));
    } else {
      // A lone surrogate cannot be UTF-8: keep it as bytes that fail the decoding below.
      bytes.append(QString(c).toUtf8());
    }
  }
  return HtmlLoadDecodeUtf8(bytes);
}

// ---- Kinds, keys and caps ----

QString BrowserAcceptHeader(THtmlBrowserResourceKind AKind)
{
  switch (AKind) {
    case hbrkDocument: return QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,text/plain;q=0.5,*/*;q=0.2");
    case hbrkStylesheet: return QStringLiteral("text/css,*/*;q=0.3");
    case hbrkText:
      return QStringLiteral("text/plain,text/css,text/html,application/xhtml+xml,application/javascript,application/json,*/*;q=0.3");
    case hbrkImage: return QStringLiteral("image/png,image/jpeg,image/gif,image/bmp,image/apng,image/*;q=0.8,*/*;q=0.5");
    default: return QStringLiteral("*/*");
  }
}

int64_t BrowserResourceMaxBytes(THtmlBrowserResourceKind AKind)
{
  constexpr int64_t kMiB = 1024 * 1024;
  switch (AKind) {
    case hbrkDocument: return 64 * kMiB;
    case hbrkStylesheet:
    case hbrkText: return 16 * kMiB;
    case hbrkImage: return 32 * kMiB;
    default: return 8 * kMiB;  // fonts and the like
  }
}

QString BrowserResourceCacheKey(const QString& AUrl, THtmlBrowserResourceKind AKind, const QString& AAccept)
{
  // The kind is part of the key because the same URL fetched as another kind has other headers and
  // caps. Case is kept in the URL but folded in the accept value, and a blank accept adds nothing.
  QString key = HtmlLoadTrim(AUrl) + QStringLiteral("|kind=") + QString::number(int(AKind));
  const QString accept = HtmlLoadTrim(AAccept);
  if (!accept.isEmpty()) key += QStringLiteral("|accept=") + accept.toLower();
  return key;
}

// ---- Redirect tracker ----

THtmlBrowserRedirectTracker::THtmlBrowserRedirectTracker(const QString& ARequestedUrl, THtmlBrowserCancelQuery AShouldCancel,
                                                         int64_t AMaxResponseBytes)
    : FShouldCancel(std::move(AShouldCancel)), FFinalUrl(HtmlLoadTrim(ARequestedUrl)), FMaxResponseBytes(AMaxResponseBytes)
{
}

bool THtmlBrowserRedirectTracker::Redirect(const QString& ALocation)
{
  if (Cancelled()) return false;
  const QString location = HtmlLoadTrim(ALocation);
  // A blank location keeps the last known URL, so FFinalUrl, which starts as the requested one, is
  // not emptied.
  if (!location.isEmpty()) FFinalUrl = location;
  return true;
}

bool THtmlBrowserRedirectTracker::ReceiveData(int64_t AContentLength, int64_t AReadCount)
{
  // A limit of 0 or less means none. The announced length may be missing, so the count actually
  // read is checked too; a response of exactly the limit passes.
  if (FMaxResponseBytes > 0)
    FResponseTooLarge = (AContentLength > 0 && AContentLength > FMaxResponseBytes) || AReadCount > FMaxResponseBytes;
  return FResponseTooLarge || Cancelled();
}

void THtmlBrowserRedirectTracker::Attach(TfvNetRequest& ARequest)
{
  ARequest.MaxResponseBytes = FMaxResponseBytes > 0 ? FMaxResponseBytes : 0;
  ARequest.ShouldCancel = FShouldCancel;
  // The callback holds this, so the tracker must outlive the request it is attached to.
  ARequest.OnRedirect = [this](const QString&, const QString& ATo, long) { return Redirect(ATo); };
}

// ---- Loader ----

THtmlBrowserResourceLoader::THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes)
    : FMaxCacheBytes(std::max<int64_t>(0, AMaxCacheBytes)),
      FMaxCacheEntries(std::max<int32_t>(0, AMaxCacheEntries)),
      FCookieManager(std::make_unique<TfvNetCookieJar>())
{
}

THtmlBrowserResourceLoader::~THtmlBrowserResourceLoader()
{
  // A destructor must not let an exception out, as that would end the program.
  try {
    std::scoped_lock lock(FCookiePersistenceLock);
    SaveCookieFile(false);
  } catch (...) {
    // a failed save on the way out loses only what the next run would have read
  }
}

void THtmlBrowserResourceLoader::SetClock(std::function<int64_t()> AClock) { FClock = std::move(AClock); }

int64_t THtmlBrowserResourceLoader::NowUtcMs() const
{
  // A clock set through SetClock replaces the system time; an empty function restores it.
  return FClock ? FClock() : QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<TfvNetClient> THtmlBrowserResourceLoader::AcquireHttpClient()
{
  {
    // The lock covers only the pool and is released before a new client is built. The client
    // returned last is reused first.
    std::scoped_lock lock(FHttpClientLock);
    if (!FIdleHttpClients.empty()) {
      std::unique_ptr<TfvNetClient> client = std::move(FIdleHttpClients.back());
      FIdleHttpClients.pop_back();
      return client;
    }
  }
  return std::make_unique<TfvNetClient>();
}

void THtmlBrowserResourceLoader::ReleaseHttpClient(std::unique_ptr<TfvNetClient> AClient)
{
  if (!AClient) return;
  std::scoped_lock lock(FHttpClientLock);
  // Tested before adding, so the pool holds at most 16 clients.
  if (FIdleHttpClients.size() > 15) return;  // freed on leaving
  FIdleHttpClients.push_back(std::move(AClient));
}

int32_t THtmlBrowserResourceLoader::IdleClientCount() const
{
  std::scoped_lock lock(FHttpClientLock);
  return int32_t(FIdleHttpClients.size());
}

TfvNetRequest THtmlBrowserResourceLoader::NewRequest(const QString& AUrl) const
{
  TfvNetRequest r;
  r.Url = HtmlLoadTrim(AUrl);
  // A borrowed pointer: the loader owns the jar, so a request must not be used after its loader is
  // gone.
  r.Cookies = FCookieManager.get();
  r.ConnectTimeoutMs = 15000;
  r.StallTimeoutMs = 30000;
  r.MaxRedirects = 5;
  r.UserAgent = kHtmlBrowserUserAgent;
  r.Headers.append(qMakePair(QByteArray("Accept-Language"), QByteArray(kHtmlBrowserAcceptLanguage)));
  r.Headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray(kHtmlBrowserAcceptEncoding)));
  return r;
}

THtmlBrowserResourceLoader& SharedBrowserResourceLoader()
{
  // Built on first use, which C++ makes thread-safe, and destroyed at program exit, when the
  // destructor tries to save the cookies. The cache is limited to 256 entries and 64 MiB.
  static THtmlBrowserResourceLoader loader(256, 67108864);
  return loader;
}
