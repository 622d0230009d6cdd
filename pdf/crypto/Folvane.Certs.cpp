/*
 * Fetches over HTTP and HTTPS through a libcurl that is loaded at run time, either into memory or
 * block by block into a QIODevice. Both in-memory forms check the URL and then run FetchOnce for a
 * single transfer; the plain one leaves redirects to libcurl, the secure one loops over them
 * itself. Every transfer has its own easy handle, and the table of entry points is shared by them
 * all. Failures are raised as Exception, while a download stopped by its callback comes back as a
 * result.
 */
#include "pdf/crypto/Folvane.Certs.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <QLibrary>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <type_traits>

namespace {

// TooLarge carries the reason out of the callback, since libcurl reports every stop made there as
// the same write error.
struct TFetch {
  QByteArray Body;
  bool TooLarge = false;
};

size_t CollectBody(char* APtr, size_t ASize, size_t ACount, void* AUser)
{
  auto* f = static_cast<TFetch*>(AUser);
  const size_t n = ASize * ACount;
  // Tested before the append, so Body never grows past the limit; a body of exactly
  // kFvHttpMaxResponse bytes still passes.
  if (int64_t(f->Body.size()) + int64_t(n) > kFvHttpMaxResponse) {
    f->TooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  f->Body.append(APtr, qsizetype(n));
  return n;
}

// libcurl is loaded at the first request, not with the program: it and the protocol libraries
// it pulls in would cost every start of the program, most of which fetch nothing.
struct TCurl {
  // decltype takes only the signatures from the header, so these members create no link-time
  // reference to libcurl.
  decltype(&curl_global_init) GlobalInit = nullptr;
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&curl_easy_setopt) SetOpt = nullptr;
  decltype(&curl_easy_perform) Perform = nullptr;
  decltype(&curl_easy_getinfo) GetInfo = nullptr;
  decltype(&curl_easy_strerror) StrError = nullptr;
  decltype(&curl_slist_append) SlistAppend = nullptr;
  decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
};

// libcurl's entry points, initialised once; null when the library or one of them is missing.
const TCurl* Curl()
{
  // The static is initialised once, even with several threads arriving together. A null result is
  // kept too, so a failed load is not tried again.
  static const TCurl* loaded = []() -> const TCurl* {
    static QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) return nullptr;
    static TCurl c;
    bool all = true;
    // Casts each address to the type of its own slot; one missing name turns the whole table down.
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      all = all && AEntry;
    };
    bind(c.GlobalInit, "curl_global_init");
    bind(c.EasyInit, "curl_easy_init");
    bind(c.EasyCleanup, "curl_easy_cleanup");
    bind(c.SetOpt, "curl_easy_setopt");
    bind(c.Perform, "curl_easy_perform");
    bind(c.GetInfo, "curl_easy_getinfo");
    bind(c.StrError, "curl_easy_strerror");
    bind(c.SlistAppend, "curl_slist_append");
    bind(c.SlistFreeAll, "curl_slist_free_all");
    if (!all) return nullptr;
    // Must come before the first easy handle, which holds because handles are made only through
    // the table returned here.
    c.GlobalInit(CURL_GLOBAL_DEFAULT);
    return &c;
  }();
  return loaded;
}

// A new transfer handle; raises "HTTP-Client nicht verfügbar." without one.
std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> NewTransfer(const QString& AUrl)
{
  const TCurl* l = Curl();
  // Without the library the deleter is null as well, which is harmless because unique_ptr does not
  // call it for a null handle. Once this function has returned, callers may use Curl() without a
  // null test.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(l ? l->EasyInit() : nullptr,
                                                           l ? l->EasyCleanup : nullptr);
  if (!curl) throw Exception(QStringLiteral("%1: HTTP-Client nicht verfügbar.").arg(AUrl));
  return curl;
}

// An HTTP error status is not a transfer error here: a 404 arrives with its body and Status 404,
// and the caller judges it.
struct TAnswer {
  QByteArray Body;
  long Status = 0;
  QString Location;  // the resolved redirect target of a 3xx answer
};

TAnswer FetchOnce(const QString& AUrl, const QString& AContentType, const QByteArray& ABody, bool APost,
                  bool ASecure)
{
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl = NewTransfer(AUrl);
  CURL* c = curl.get();
  const QByteArray url = AUrl.toUtf8();
  TFetch fetch;
  char error[CURL_ERROR_SIZE] = {};
  // SetOpt is variadic and converts nothing, so each argument needs the exact type its option
  // expects: hence 1L, long(...) and curl_off_t(...) below.
  Curl()->SetOpt(c, CURLOPT_URL, url.constData());
  Curl()->SetOpt(c, CURLOPT_PROTOCOLS_STR, ASecure ? "https" : "http,https");
  Curl()->SetOpt(c, CURLOPT_REDIR_PROTOCOLS_STR, ASecure ? "https" : "http,https");
  // The secure form follows redirects itself, so that each target's host is checked first.
  Curl()->SetOpt(c, CURLOPT_FOLLOWLOCATION, ASecure ? 0L : 1L);
  Curl()->SetOpt(c, CURLOPT_MAXREDIRS, long(kFvHttpMaxRedirects));
  // Refuses a response whose announced length is too large; CollectBody catches those that
  // announce none.
  Curl()->SetOpt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kFvHttpMaxResponse));
  Curl()->SetOpt(c, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  // The response time-out: a transfer that stalls for 20 s is ended.
  Curl()->SetOpt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl()->SetOpt(c, CURLOPT_LOW_SPEED_TIME, 20L);
  // Keeps libcurl from using signals for its time-outs, which do not suit a program with threads.
  Curl()->SetOpt(c, CURLOPT_NOSIGNAL, 1L);
  Curl()->SetOpt(c, CURLOPT_USERAGENT, "Folvane");
  Curl()->SetOpt(c, CURLOPT_WRITEFUNCTION, &CollectBody);
  Curl()->SetOpt(c, CURLOPT_WRITEDATA, &fetch);
  Curl()->SetOpt(c, CURLOPT_ERRORBUFFER, error);
  // OpenSSL's own variable for the trusted roots; libcurl's built-in bundle path ignores it.
  const QByteArray caFile = qgetenv("SSL_CERT_FILE");
  if (!caFile.isEmpty()) Curl()->SetOpt(c, CURLOPT_CAINFO, caFile.constData());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, Curl()->SlistFreeAll);
  QByteArray contentType;
  if (APost) {
    contentType = "Content-Type: " + AContentType.toUtf8();
    headers.reset(Curl()->SlistAppend(nullptr, contentType.constData()));
    Curl()->SetOpt(c, CURLOPT_HTTPHEADER, headers.get());
    // Setting this option also turns the request into a POST. libcurl does not copy the body, so
    // ABody has to live until Perform returns; the explicit size lets it contain zero bytes.
    Curl()->SetOpt(c, CURLOPT_POSTFIELDS, ABody.constData());
    Curl()->SetOpt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ABody.size()));
  }
  const CURLcode rc = Curl()->Perform(c);
  // Comes before the general check, which would otherwise report only a write error.
  if (fetch.TooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw Exception(QStringLiteral("%1: Antwort zu groß.").arg(AUrl));
  if (rc != CURLE_OK) {
    // The buffer starts zeroed, so an empty one means libcurl left no detail and the generic text
    // for the code is used.
    const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(Curl()->StrError(rc));
    throw Exception(QStringLiteral("%1: %2").arg(AUrl, why));
  }
  TAnswer answer;
  answer.Body = std::move(fetch.Body);
  Curl()->GetInfo(c, CURLINFO_RESPONSE_CODE, &answer.Status);
  // The string belongs to the handle and is copied before the handle is released. It is set only
  // when libcurl did not follow the redirect itself.
  char* location = nullptr;
  if (Curl()->GetInfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    answer.Location = QString::fromUtf8(location);
  return answer;
}

// A non-empty body makes the request a POST. Any final status but 200 raises, even another 2xx.
QByteArray Fetch(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  if (!FvHttpUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  const TAnswer answer = FetchOnce(AUrl, AContentType, ABody, !ABody.isEmpty(), false);
  if (answer.Status != 200) throw Exception(QStringLiteral("%1: HTTP %2").arg(AUrl).arg(answer.Status));
  return answer.Body;
}

QByteArray FetchSecure(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  if (!FvHttpSecureUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  const QUrl first(AUrl, QUrl::StrictMode);
  QString url = AUrl;
  // Once cleared this stays false, so a 303 followed by a 307 goes on as a GET.
  bool post = !ABody.isEmpty();
  for (int32_t hop = 0;; ++hop) {
    const TAnswer answer = FetchOnce(url, AContentType, ABody, post, true);
    const bool redirect = answer.Status == 301 || answer.Status == 302 || answer.Status == 303 ||
                          answer.Status == 307 || answer.Status == 308;
    if (!redirect) {
      if (answer.Status != 200) throw Exception(QStringLiteral("%1: HTTP %2").arg(url).arg(answer.Status));
      return answer.Body;
    }
    // With a limit of 2, hops 0 and 1 may redirect and a redirect answered at hop 2 raises, so at
    // most limit + 1 requests are sent.
    if (hop >= kFvHttpMaxRedirects) throw Exception(QStringLiteral("%1: Zu viele Weiterleitungen.").arg(AUrl));
    const QUrl target(answer.Location, QUrl::StrictMode);
    // Compared with the first URL, not the previous hop. port(443) fills in the default, so a
    // target with an explicit :443 matches a first URL without a port.
    if (answer.Location.isEmpty() || !FvHttpSecureUrlAllowed(answer.Location) ||
        target.host().compare(first.host(), Qt::CaseInsensitive) != 0 || target.port(443) != first.port(443))
      throw Exception(QStringLiteral("%1: Weiterleitung auf einen anderen Server abgelehnt.").arg(AUrl));
    url = answer.Location;
    // 307 and 308 repeat the request as it was; the others continue with a GET.
    if (answer.Status != 307 && answer.Status != 308) post = false;
  }
}

}  // namespace

bool FvHttpUrlAllowed(const QString& AUrl)
{
  const QUrl url(AUrl, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

bool FvHttpSecureUrlAllowed(const QString& AUrl)
{
  const QUrl url(AUrl, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() && url.scheme().toLower() == u"https" && url.userInfo().isEmpty();
}

TpdfHttpFunc FvHttp(TfvHttpMode AMode)
{
  if (AMode == TfvHttpMode::hmSecure) return &FetchSecure;
  return &Fetch;
}

namespace {

// The pointers are borrowed from the running FvHttpDownload call. Received counts bytes already
// written to Target.
struct TDownload {
  CURL* Curl = nullptr;
  QIODevice* Target = nullptr;
  const TfvHttpDownloadOptions* Options = nullptr;
  int64_t Received = 0;
  int64_t Total = 0;
  bool Aborted = false;
  bool WriteFailed = false;
};

size_t WriteDownload(char* APtr, size_t ASize, size_t ACount, void* AUser)
{
  auto* d = static_cast<TDownload*>(AUser);
  const size_t n = ASize * ACount;
  curl_off_t total = -1;
  // An unknown length is reported as -1, so Total stays 0 and the callback sees 0.
  if (Curl()->GetInfo(d->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total > 0) d->Total = total;
  // Asked before the block is written, with the block counted in: with 1000 bytes received and 500
  // arriving it sees 1500, and a refusal leaves 1000 in the target.
  if (d->Options->OnBlock && !d->Options->OnBlock(d->Received + int64_t(n), d->Total)) {
    d->Aborted = true;
    return 0;
  }
  if (d->Target->write(APtr, qint64(n)) != qint64(n)) {
    d->WriteFailed = true;
    return 0;
  }
  d->Received += int64_t(n);
  return n;
}

}  // namespace

// Redirects are not followed and no status raises: the caller reads Status and Location, and the
// body of such an answer has gone to ATarget like any other.
TfvHttpDownloadResult FvHttpDownload(const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions)
{
  if (!FvHttpSecureUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl = NewTransfer(AUrl);
  CURL* c = curl.get();
  const QByteArray url = AUrl.toUtf8();
  const QByteArray agent = AOptions.UserAgent.toUtf8();
  TDownload d;
  d.Curl = c;
  d.Target = &ATarget;
  d.Options = &AOptions;
  char error[CURL_ERROR_SIZE] = {};
  Curl()->SetOpt(c, CURLOPT_URL, url.constData());
  Curl()->SetOpt(c, CURLOPT_PROTOCOLS_STR, "https");
  Curl()->SetOpt(c, CURLOPT_FOLLOWLOCATION, 0L);
  Curl()->SetOpt(c, CURLOPT_CONNECTTIMEOUT_MS, long(AOptions.ConnectTimeoutMs));
  Curl()->SetOpt(c, CURLOPT_TIMEOUT_MS, long(AOptions.ResponseTimeoutMs));
  Curl()->SetOpt(c, CURLOPT_NOSIGNAL, 1L);
  if (!agent.isEmpty()) Curl()->SetOpt(c, CURLOPT_USERAGENT, agent.constData());
  Curl()->SetOpt(c, CURLOPT_WRITEFUNCTION, &WriteDownload);
  Curl()->SetOpt(c, CURLOPT_WRITEDATA, &d);
  Curl()->SetOpt(c, CURLOPT_ERRORBUFFER, error);
  const QByteArray caFile = qgetenv("SSL_CERT_FILE");
  if (!caFile.isEmpty()) Curl()->SetOpt(c, CURLOPT_CAINFO, caFile.constData());
  const CURLcode rc = Curl()->Perform(c);
  TfvHttpDownloadResult result;
  result.Aborted = d.Aborted;
  // An abort also makes Perform fail, so it is handled before rc, and Status and Location are not
  // filled in.
  if (d.Aborted) return result;
  if (rc != CURLE_OK) {
    const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(Curl()->StrError(rc));
    throw Exception(QStringLiteral("%1: %2").arg(AUrl, why));
  }
  Curl()->GetInfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
  char* location = nullptr;
  if (Curl()->GetInfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    result.Location = QString::fromUtf8(location);
  return result;
}

TpdfHttpFunc PdfLimitFetches(const TpdfHttpFunc& AHttp, int32_t AMaxCalls)
{
  // An empty function stays empty, so a caller can still test the result for a missing client.
  if (!AHttp) return {};
  // Shared by all copies of the returned function, so they draw on one budget.
  auto left = std::make_shared<int32_t>(AMaxCalls);
  return [AHttp, left](const QString& AUrl, const QString& AContentType, const QByteArray& ABody) {
    if (*left <= 0) throw Exception(QStringLiteral("Zu viele Abrufe."));
    // Counted before the call, so a fetch that raises uses up its turn as well.
    --*left;
    return AHttp(AUrl, AContentType, ABody);
  };
}
