/*
 * Runs HTTP requests and keeps a cookie store on a libcurl that is looked up at run time. Curl()
 * fills one process-wide function table, and the constructors of both client and jar go through it
 * first, so a load failure surfaces there as an exception. Perform loops over hops: it checks the
 * scheme, sets up the easy handle, lets OnHeader, OnBody and OnProgress write into the response
 * through a per-hop THop, then decides whether to return, raise or go on to the redirect target.
 * The callbacks stop a transfer by return value and leave the reason in flags, which Perform reads
 * before the library's own result code. Jar and client meet only in the share handle, attached for
 * the length of one transfer.
 */
#include "platform/net/FvNet.Http.h"

#include <QLibrary>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

// libcurl is loaded at the first request, not with the program: it and the protocol libraries
// it pulls in (LDAP, RTMP, SSH, HTTP/2, PSL) would cost every start, most of which fetch nothing.
struct TCurl {
  decltype(&curl_global_init) GlobalInit = nullptr;
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  // Calls through this pointer are plain variadic calls, without the type checks of curl.h's
  // macros. Numbers must therefore be passed with the exact type libcurl reads, long or
  // curl_off_t, hence the 1L and long(...) in Perform; a bare int could be misread.
  decltype(&curl_easy_setopt) SetOpt = nullptr;
  decltype(&curl_easy_perform) Perform = nullptr;
  decltype(&curl_easy_getinfo) GetInfo = nullptr;
  decltype(&curl_easy_strerror) StrError = nullptr;
  decltype(&curl_slist_append) SlistAppend = nullptr;
  decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
  decltype(&curl_share_init) ShareInit = nullptr;
  decltype(&curl_share_setopt) ShareSetOpt = nullptr;
  decltype(&curl_share_cleanup) ShareCleanup = nullptr;
};

// libcurl's entry points, loaded and initialised once. Raises "HTTP-Client nicht verfügbar: ..."
// naming the library and the loader's reason when it or one of its entry points is missing.
const TCurl& Curl()
{
  struct TLoaded {
    TCurl Entries;
    QString Error;
  };
  // The static initialiser runs once, even with several threads arriving together. A failure is
  // stored instead of thrown from inside, because a throwing initialiser would run again at the
  // next call; this way each later call raises the same message.
  static const TLoaded loaded = [] {
    TLoaded l;
    static QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) {
      l.Error = QStringLiteral("HTTP-Client nicht verfügbar: libcurl.so.4 lässt sich nicht laden (%1).")
                    .arg(library.errorString());
      return l;
    }
    QStringList missing;
    // Takes the pointer type from the table entry and collects the names that were not found, so
    // that one message lists them all instead of only the first.
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      if (!AEntry) missing.append(QString::fromLatin1(AName));
    };
    TCurl& c = l.Entries;
    bind(c.GlobalInit, "curl_global_init");
    bind(c.EasyInit, "curl_easy_init");
    bind(c.EasyCleanup, "curl_easy_cleanup");
    bind(c.SetOpt, "curl_easy_setopt");
    bind(c.Perform, "curl_easy_perform");
    bind(c.GetInfo, "curl_easy_getinfo");
    bind(c.StrError, "curl_easy_strerror");
    bind(c.SlistAppend, "curl_slist_append");
    bind(c.SlistFreeAll, "curl_slist_free_all");
    bind(c.ShareInit, "curl_share_init");
    bind(c.ShareSetOpt, "curl_share_setopt");
    bind(c.ShareCleanup, "curl_share_cleanup");
    if (!missing.isEmpty()) {
      l.Error = QStringLiteral("HTTP-Client nicht verfügbar: %1 fehlt in %2.")
                    .arg(missing.join(QStringLiteral(", ")), library.fileName());
      return l;
    }
    if (c.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      l.Error = QStringLiteral("HTTP-Client nicht verfügbar: libcurl lässt sich nicht einrichten.");
    return l;
  }();
  if (!loaded.Error.isEmpty()) throw EfvNetError(loaded.Error);
  return loaded.Entries;
}

// Strips bytes up to 32 (blanks, tabs, CR, LF) from both ends: " text/html\r\n" becomes
// "text/html". The uchar cast keeps bytes from 128 up from counting as negative, and so as blank,
// where char is signed. Blank input ends with b equal to e and gives an empty array.
QByteArray TrimmedBytes(QByteArrayView AValue)
{
  qsizetype b = 0;
  qsizetype e = AValue.size();
  while (b < e && uchar(AValue[b]) <= 32) ++b;
  while (e > b && uchar(AValue[e - 1]) <= 32) --e;
  return AValue.sliced(b, e - b).toByteArray();
}

// Other 3xx answers such as 300 and 304 count as final and go back to the caller.
bool IsRedirectStatus(long AStatus)
{
  return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
}

// Compares the scheme with a comma-separated list, ignoring case and blanks around entries: "http,
// https" admits HTTPS. An invalid URL or one without a scheme is refused, and an empty list
// refuses everything.
bool SchemeAllowed(const QString& AUrl, const QString& AProtocols)
{
  const QUrl url(AUrl);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty()) return false;
  const QStringList list = AProtocols.split(u',', Qt::SkipEmptyParts);
  for (const QString& p : list)
    if (p.trimmed().compare(scheme, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// State of one hop, reached from libcurl's callbacks.
struct THop {
  const TCurl* Lib = nullptr;
  CURL* Curl = nullptr;
  const TfvNetRequest* Request = nullptr;
  TfvNetResponse* Response = nullptr;
  int64_t HeaderBytes = 0;
  bool HeadersTooLarge = false;
  // Settled at the first body block, when the status and headers of the answer are known.
  bool Discard = false;  // body of a redirect that is followed
  bool Decided = false;
  // Exception raised by the sink, held here until libcurl has returned.
  std::exception_ptr Error;
};

// Receives one header line per call. Returning anything but n makes libcurl abort the transfer, so
// the 0 for an oversized header ends the hop, and HeadersTooLarge tells Perform why. The byte
// count runs over the whole hop, interim answers included.
size_t OnHeader(char* APtr, size_t ASize, size_t ACount, void* AUser)
{
  auto* h = static_cast<THop*>(AUser);
  const size_t n = ASize * ACount;
  h->HeaderBytes += int64_t(n);
  if (h->Request->MaxHeaderBytes > 0 && h->HeaderBytes > h->Request->MaxHeaderBytes) {
    h->HeadersTooLarge = true;
    return 0;
  }
  const QByteArrayView line(APtr, qsizetype(n));
  if (line.startsWith("HTTP/")) {
    h->Response->Headers.clear();  // an interim (1xx) answer or a proxy's answer went before
    return n;
  }
  const qsizetype colon = line.indexOf(':');
  // Skips the blank line that closes the header block, and lines without a name before the colon.
  if (colon <= 0) return n;
  const QByteArray name = TrimmedBytes(line.first(colon));
  const QByteArray value = TrimmedBytes(line.sliced(colon + 1));
  // Set here and not reset between hops, while Headers is cleared, so a cookie set by an early
  // redirect still shows in the final response.
  if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) h->Response->SetCookies = true;
  h->Response->Headers.append({name, value});
  return n;
}

// Passes a block to the sink or appends it to Body. The cap is tested before the block is counted:
// with a cap of 1000 and 900 bytes received, a block of 200 is refused whole and BodyBytes stays
// 900. Bytes of a discarded redirect body count neither for the cap nor for BodyBytes.
size_t OnBody(char* APtr, size_t ASize, size_t ACount, void* AUser)
{
  auto* h = static_cast<THop*>(AUser);
  const size_t n = ASize * ACount;
  if (!h->Decided) {
    h->Decided = true;
    long status = 0;
    h->Lib->GetInfo(h->Curl, CURLINFO_RESPONSE_CODE, &status);
    h->Discard = h->Request->FollowRedirects && IsRedirectStatus(status) &&
                 !FvNetHeaderValue(h->Response->Headers, "location").isEmpty();
  }
  if (h->Discard) return n;
  const int64_t cap = h->Request->MaxResponseBytes;
  if (cap > 0 && h->Response->BodyBytes + int64_t(n) > cap) {
    h->Response->TooLarge = true;
    return 0;
  }
  h->Response->BodyBytes += int64_t(n);
  if (h->Request->Sink) {
    try {
      curl_off_t announced = -1;
      h->Lib->GetInfo(h->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (!h->Request->Sink(APtr, int64_t(n), int64_t(announced))) {
        h->Response->Cancelled = true;
        return 0;
      }
    } catch (...) {
      // A C++ exception must not unwind through libcurl's C frames. It is parked here, the 0
      // aborts the transfer, and Perform rethrows it.
      h->Error = std::current_exception();
      return 0;
    }
  } else {
    h->Response->Body.append(APtr, qsizetype(n));
  }
  return n;
}

// libcurl calls this during the transfer even while no data arrives, which lets a cancel query
// take effect on a silent connection. An announced length above the cap ends the transfer without
// waiting for OnBody to count that far; lengths that were not announced are left to OnBody. A
// nonzero return aborts.
int OnProgress(void* AUser, curl_off_t ATotal, curl_off_t, curl_off_t, curl_off_t)
{
  auto* h = static_cast<THop*>(AUser);
  const int64_t cap = h->Request->MaxResponseBytes;
  if (cap > 0 && ATotal > cap && !h->Discard) {
    h->Response->TooLarge = true;
    return 1;
  }
  if (h->Request->ShouldCancel && h->Request->ShouldCancel()) {
    h->Response->Cancelled = true;
    return 1;
  }
  return 0;
}

}  // namespace

QByteArray FvNetHeaderValue(const TfvNetHeaders& AHeaders, QByteArrayView AName)
{
  for (const auto& [name, value] : AHeaders)
    if (name.compare(AName, Qt::CaseInsensitive) == 0) return value;
  return {};
}

// Follows QUrl's rules for relative references: path /a/b with the target c gives /a/c, and an
// absolute target replaces the base.
QString FvNetResolveUrl(const QString& ABase, const QString& ARelative)
{
  return QUrl(ABase).resolved(QUrl(ARelative)).toString(QUrl::FullyEncoded);
}

// ---- TfvNetClient ----

struct TfvNetClient::TImpl {
  const TCurl* Lib = nullptr;
  CURL* Curl = nullptr;
  // True once the engine was switched on for this handle; it stays on for later requests.
  bool CookieEngine = false;
};

TfvNetClient::TfvNetClient() : FImpl(std::make_unique<TImpl>())
{
  FImpl->Lib = &Curl();
  FImpl->Curl = FImpl->Lib->EasyInit();
  if (!FImpl->Curl) throw EfvNetError(QStringLiteral("HTTP-Client nicht verfügbar."));
}

TfvNetClient::~TfvNetClient()
{
  if (FImpl->Curl) FImpl->Lib->EasyCleanup(FImpl->Curl);
}

TfvNetResponse TfvNetClient::Perform(const TfvNetRequest& ARequest)
{
  const TCurl& L = *FImpl->Lib;
  TfvNetResponse response;
  QString url = ARequest.Url.trimmed();
  QByteArray method = ARequest.Method.trimmed().toUpper();
  if (method.isEmpty()) method = "GET";
  const QByteArray protocols = ARequest.Protocols.toLatin1();
  const QByteArray agent = ARequest.UserAgent;
  const QByteArray caFile = qgetenv("SSL_CERT_FILE");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, L.SlistFreeAll);
  std::vector<QByteArray> headerLines;
  for (const auto& [name, value] : ARequest.Headers) headerLines.push_back(name + ": " + value);
  headerLines.push_back("Expect:");  // no 100-continue round trip for bodies
  // Appending returns the head of the list. The old head is released first, since reset would
  // otherwise free the very list that was just extended.
  for (const QByteArray& line : headerLines) headers.reset(L.SlistAppend(headers.release(), line.constData()));

  // One pass per request sent; hop counts the redirects followed so far.
  for (int32_t hop = 0;; ++hop) {
    if (!SchemeAllowed(url, ARequest.Protocols)) throw EfvNetError(QStringLiteral("%1: Adresse nicht erlaubt.").arg(url));
    // On a later hop this returns before the fields below are cleared, so the response still
    // describes the redirect that led here.
    if (ARequest.ShouldCancel && ARequest.ShouldCancel()) {
      response.Cancelled = true;
      return response;
    }
    CURL* c = FImpl->Curl;
    // Every setting is given anew below instead of a reset, which would drop the cookie engine.
    response.Headers.clear();
    response.Body.clear();
    response.BodyBytes = 0;
    response.Status = 0;
    response.ContentLength = -1;
    response.FinalUrl = url;
    // A fresh state per hop restarts the header count and the discard decision. It lives on this
    // pass's stack, so the callback data pointers have to be set again each time.
    THop h;
    h.Lib = &L;
    h.Curl = c;
    h.Request = &ARequest;
    h.Response = &response;
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    L.SetOpt(c, CURLOPT_URL, urlBytes.constData());
    L.SetOpt(c, CURLOPT_PROTOCOLS_STR, protocols.constData());
    // Must stay off: the loop follows redirects itself, and libcurl reports CURLINFO_REDIRECT_URL
    // only for a redirect it did not follow.
    L.SetOpt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Each hop is a transfer of its own, so the time limits set here start again with it.
    L.SetOpt(c, CURLOPT_CONNECTTIMEOUT_MS, long(ARequest.ConnectTimeoutMs));
    L.SetOpt(c, CURLOPT_TIMEOUT_MS, long(std::max<int64_t>(0, ARequest.TotalTimeoutMs)));
    const bool stall = ARequest.StallTimeoutMs > 0;
    L.SetOpt(c, CURLOPT_LOW_SPEED_LIMIT, stall ? 1L : 0L);
    // libcurl counts whole seconds: 30000 ms gives 30 and 1500 ms gives 1. 500 ms would come out
    // as 0, which means no limit, and is raised to 1.
    L.SetOpt(c, CURLOPT_LOW_SPEED_TIME, stall ? long(std::max<int64_t>(1, ARequest.StallTimeoutMs / 1000)) : 0L);
    // Keeps libcurl from using signals for timeouts, which would not be sound in a program with
    // several threads.
    L.SetOpt(c, CURLOPT_NOSIGNAL, 1L);
    L.SetOpt(c, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
    L.SetOpt(c, CURLOPT_HTTPHEADER, headers.get());
    L.SetOpt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    L.SetOpt(c, CURLOPT_HEADERDATA, &h);
    L.SetOpt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    L.SetOpt(c, CURLOPT_WRITEDATA, &h);
    // The progress callback is called only with this at 0.
    L.SetOpt(c, CURLOPT_NOPROGRESS, 0L);
    L.SetOpt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    L.SetOpt(c, CURLOPT_XFERINFODATA, &h);
    L.SetOpt(c, CURLOPT_ERRORBUFFER, error);
    if (!caFile.isEmpty()) L.SetOpt(c, CURLOPT_CAINFO, caFile.constData());
    L.SetOpt(c, CURLOPT_SHARE, ARequest.Cookies ? ARequest.Cookies->ShareHandle() : nullptr);
    // An empty cookie file name switches the cookie engine on; once per handle, as every
    // setting of it is kept in a list until the handle ends.
    if (ARequest.Cookies && !FImpl->CookieEngine) {
      L.SetOpt(c, CURLOPT_COOKIEFILE, "");
      FImpl->CookieEngine = true;
    }
    // Drops the verb a previous hop or request may have left on the handle; otherwise a GET after
    // a PUT would still be sent as PUT.
    L.SetOpt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "GET") {
      L.SetOpt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      L.SetOpt(c, CURLOPT_HTTPGET, 1L);
      // Has to follow HTTPGET, which switches NOBODY off again. For the same reason a GET after a
      // HEAD on this handle receives its body.
      L.SetOpt(c, CURLOPT_NOBODY, 1L);
    } else {
      L.SetOpt(c, CURLOPT_POST, 1L);
      // libcurl keeps this pointer without copying, so the request's body must stay unchanged
      // until Perform returns. The explicit size lets bodies contain zero bytes.
      L.SetOpt(c, CURLOPT_POSTFIELDS, ARequest.Body.constData());
      L.SetOpt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
      if (method != "POST") L.SetOpt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    const CURLcode rc = L.Perform(c);
    // The buffer belongs to this pass of the loop, so the handle must not keep its address.
    L.SetOpt(c, CURLOPT_ERRORBUFFER, nullptr);
    // Detached between requests, so that the jar may end before an idle client.
    L.SetOpt(c, CURLOPT_SHARE, nullptr);
    // The order of these checks matters. A stop by sink, cap or cancel also leaves rc as an error,
    // so the exception and the flags are read before rc; otherwise a cancelled transfer would
    // raise a network error. Length and status are fetched first, so a capped or cancelled
    // response carries them too.
    if (h.Error) std::rethrow_exception(h.Error);
    curl_off_t length = -1;
    if (L.GetInfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) response.ContentLength = length;
    L.GetInfo(c, CURLINFO_RESPONSE_CODE, &response.Status);
    if (response.TooLarge || response.Cancelled) return response;
    if (h.HeadersTooLarge) throw EfvNetError(QStringLiteral("%1: Antwortkopf zu groß.").arg(url));
    if (rc != CURLE_OK) {
      const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(L.StrError(rc));
      throw EfvNetError(QStringLiteral("%1: %2").arg(url, why));
    }
    if (!IsRedirectStatus(response.Status) || response.Header("location").isEmpty()) return response;
    char* location = nullptr;
    if (L.GetInfo(c, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) return response;
    // The string belongs to the handle and is copied before the next transfer can replace it.
    const QString target = QString::fromUtf8(location);
    if (!ARequest.FollowRedirects) {
      response.RedirectUrl = target;
      return response;
    }
    // With MaxRedirects 5, hops 0 to 4 may each lead on, making six requests at most; a redirect
    // in answer to the sixth has hop 5 and raises.
    if (hop >= ARequest.MaxRedirects) throw EfvNetError(QStringLiteral("%1: Zu viele Weiterleitungen.").arg(ARequest.Url.trimmed()));
    if (ARequest.OnRedirect && !ARequest.OnRedirect(url, target, response.Status)) return response;
    // 307 and 308 repeat the request as it was; the others continue with a GET.
    if (response.Status != 307 && response.Status != 308 && method != "HEAD") method = "GET";
    // The next pass puts the target through the scheme check and the cancel query like the first
    // URL.
    url = target;
    response.RedirectChain.append(target);
  }
}

// ---- TfvNetCookieJar ----

struct TfvNetCookieJar::TImpl {
  const TCurl* Lib = nullptr;
  CURLSH* Share = nullptr;
  CURL* Easy = nullptr;  // the jar's own handle for listing and adding
  // One mutex for each kind of data libcurl can share. Its address is handed to the share handle,
  // so the array must live as long as that handle.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> Locks;
  // An easy handle serves one thread at a time, so Clear, List and Add take turns on it. Transfers
  // of clients use their own handles and meet the jar only under Locks.
  mutable std::mutex EasyLock;
};

namespace {

// Called by libcurl around each access to shared data. Read access also locks exclusively, as the
// access kind is ignored. ShareUnlock must compute the same index, or it would release another
// mutex.
void ShareLock(CURL*, curl_lock_data AData, curl_lock_access, void* AUser)
{
  auto* locks = static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(AUser);
  (*locks)[size_t(AData) % locks->size()].lock();
}

void ShareUnlock(CURL*, curl_lock_data AData, void* AUser)
{
  auto* locks = static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(AUser);
  (*locks)[size_t(AData) % locks->size()].unlock();
}

QString Field(const QByteArray& AValue) { return QString::fromUtf8(AValue); }

}  // namespace

TfvNetCookieJar::TfvNetCookieJar() : FImpl(std::make_unique<TImpl>())
{
  FImpl->Lib = &Curl();
  const TCurl& L = *FImpl->Lib;
  FImpl->Share = L.ShareInit();
  if (!FImpl->Share) throw EfvNetError(QStringLiteral("HTTP-Client nicht verfügbar."));
  L.ShareSetOpt(FImpl->Share, CURLSHOPT_LOCKFUNC, &ShareLock);
  L.ShareSetOpt(FImpl->Share, CURLSHOPT_UNLOCKFUNC, &ShareUnlock);
  L.ShareSetOpt(FImpl->Share, CURLSHOPT_USERDATA, &FImpl->Locks);
  L.ShareSetOpt(FImpl->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  FImpl->Easy = L.EasyInit();
  if (!FImpl->Easy) throw EfvNetError(QStringLiteral("HTTP-Client nicht verfügbar."));
  // Joins the jar's handle to the share, so that commands given to it act on the cookies the
  // clients use.
  L.SetOpt(FImpl->Easy, CURLOPT_SHARE, FImpl->Share);
}

TfvNetCookieJar::~TfvNetCookieJar()
{
  // The easy handle goes first, because libcurl refuses to free a share that a handle is still
  // attached to. Clients are detached at the end of each transfer, but none may be running with
  // this jar now.
  if (FImpl->Easy) FImpl->Lib->EasyCleanup(FImpl->Easy);
  if (FImpl->Share) FImpl->Lib->ShareCleanup(FImpl->Share);
}

void* TfvNetCookieJar::ShareHandle() const { return FImpl->Share; }

void TfvNetCookieJar::Clear()
{
  std::scoped_lock lock(FImpl->EasyLock);
  FImpl->Lib->SetOpt(FImpl->Easy, CURLOPT_COOKIELIST, "ALL");
}

// Reads libcurl's cookie lines of seven tab-separated fields: domain, subdomain flag, path, secure
// flag, expiry, name, value. The result is a snapshot in the library's order, on which
// CookieHeaderFor relies. A failed query gives an empty list.
std::vector<TfvNetCookie> TfvNetCookieJar::List() const
{
  std::vector<TfvNetCookie> result;
  std::scoped_lock lock(FImpl->EasyLock);
  curl_slist* list = nullptr;
  if (FImpl->Lib->GetInfo(FImpl->Easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return result;
  for (curl_slist* item = list; item; item = item->next) {
    QByteArray line(item->data);
    TfvNetCookie cookie;
    if (line.startsWith("#HttpOnly_")) {
      cookie.HttpOnly = true;
      // The marker is 10 characters long; the domain begins right after it.
      line = line.mid(10);
    }
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 7) continue;
    QByteArray domain = parts[0];
    while (domain.startsWith('.')) domain.remove(0, 1);
    cookie.Domain = Field(domain);
    // The second field tells whether subdomains match, so it is the reverse of HostOnly.
    cookie.HostOnly = parts[1] != "TRUE";
    cookie.Path = Field(parts[2]);
    cookie.Secure = parts[3] == "TRUE";
    cookie.Expires = parts[4].toLongLong();
    cookie.Name = Field(parts[5]);
    // A value containing tabs was split as well, so the parts from the seventh on are joined
    // again.
    cookie.Value = Field(parts.mid(6).join('\t'));
    result.push_back(std::move(cookie));
  }
  FImpl->Lib->SlistFreeAll(list);
  return result;
}

// Writes the line format that List reads. A session cookie sid=1 for a.example, path /, with
// HostOnly, Secure and HttpOnly false, becomes the fields .a.example, TRUE, /, FALSE, 0, sid, 1.
void TfvNetCookieJar::Add(const TfvNetCookie& ACookie)
{
  QByteArray line;
  if (ACookie.HttpOnly) line += "#HttpOnly_";
  if (!ACookie.HostOnly) line += '.';
  line += ACookie.Domain.toUtf8() + '\t' + (ACookie.HostOnly ? "FALSE" : "TRUE") + '\t' + ACookie.Path.toUtf8() +
          '\t' + (ACookie.Secure ? "TRUE" : "FALSE") + '\t' + QByteArray::number(qlonglong(ACookie.Expires)) + '\t' +
          ACookie.Name.toUtf8() + '\t' + ACookie.Value.toUtf8();
  std::scoped_lock lock(FImpl->EasyLock);
  FImpl->Lib->SetOpt(FImpl->Easy, CURLOPT_COOKIELIST, line.constData());
}

// Works the header out from a snapshot of the jar, without a request. Its filters and order have
// to agree with libcurl's for the result to match what Perform sends. An invalid URL or no
// matching cookie gives an empty string.
QString TfvNetCookieJar::CookieHeaderFor(const QString& AUrl, int64_t AUnixNow) const
{
  const QUrl url(AUrl);
  if (!url.isValid()) return {};
  const QString host = url.host().toLower();
  // The engine counts loopback hosts as a secure context, as browsers do.
  const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 || host == u"localhost" ||
                      host == u"127.0.0.1" || host == u"::1";
  QString path = url.path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  std::vector<TfvNetCookie> cookies = List();
  // Points into cookies, which must not change while these pointers are in use.
  std::vector<const TfvNetCookie*> sent;
  for (const TfvNetCookie& c : cookies) {
    // 0 marks a session cookie, which does not expire here. A cookie expiring at 100 is already
    // left out when AUnixNow is 100.
    if (c.Expires != 0 && c.Expires <= AUnixNow) continue;
    if (c.Secure && !secure) continue;
    const QString domain = c.Domain.toLower();
    // The added dot keeps the match on label borders: b.a.example matches a.example, but
    // xa.example does not.
    const bool domainOk = host == domain || (!c.HostOnly && host.endsWith(u'.' + domain));
    if (!domainOk) continue;
    // The list keeps the path as the server wrote it; the engine matches a cleaned form of it.
    QString cookiePath = c.Path;
    if (cookiePath.startsWith(u'"')) cookiePath.remove(0, 1);
    if (cookiePath.endsWith(u'"')) cookiePath.chop(1);
    if (!cookiePath.startsWith(u'/')) cookiePath = QStringLiteral("/");
    if (cookiePath.size() > 1 && cookiePath.endsWith(u'/')) cookiePath.chop(1);
    // The path /docs covers /docs and /docs/x but not /docsx. The index is in range, as a longer
    // path is certain once equality has failed.
    const bool pathOk = cookiePath.size() == 1 || path == cookiePath ||
                        (path.startsWith(cookiePath) && path.at(cookiePath.size()) == u'/');
    if (!pathOk) continue;
    sent.push_back(&c);
  }
  // The cookie engine's order: longer paths, domains and names first, then the newest (the
  // list holds them oldest first).
  std::reverse(sent.begin(), sent.end());
  // The sort must be stable: cookies equal in all three lengths keep the newest-first order from
  // the reversal. Path lengths are those of the listed path, not of the cleaned form used for
  // matching.
  std::stable_sort(sent.begin(), sent.end(), [](const TfvNetCookie* A, const TfvNetCookie* B) {
    if (A->Path.size() != B->Path.size()) return A->Path.size() > B->Path.size();
    if (A->Domain.size() != B->Domain.size()) return A->Domain.size() > B->Domain.size();
    return A->Name.size() > B->Name.size();
  });
  QString header;
  for (const TfvNetCookie* c : sent) {
    if (!header.isEmpty()) header += QStringLiteral("; ");
    header += c->Name + u'=' + c->Value;
  }
  return header;
}
