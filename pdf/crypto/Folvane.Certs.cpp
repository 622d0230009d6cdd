#include "pdf/crypto/Folvane.Certs.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct TFetch {
  QByteArray Body;
  bool TooLarge = false;
};

size_t CollectBody(char* APtr, size_t ASize, size_t ACount, void* AUser)
{
  auto* f = static_cast<TFetch*>(AUser);
  const size_t n = ASize * ACount;
  if (int64_t(f->Body.size()) + int64_t(n) > kFvHttpMaxResponse) {
    f->TooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  f->Body.append(APtr, qsizetype(n));
  return n;
}

void CurlGlobalInit()
{
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TAnswer {
  QByteArray Body;
  long Status = 0;
  QString Location;  // the resolved redirect target of a 3xx answer
};

TAnswer FetchOnce(const QString& AUrl, const QString& AContentType, const QByteArray& ABody, bool APost,
                  bool ASecure)
{
  CurlGlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw Exception(QStringLiteral("%1: HTTP-Client nicht verfügbar.").arg(AUrl));
  CURL* c = curl.get();
  const QByteArray url = AUrl.toUtf8();
  TFetch fetch;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ASecure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, ASecure ? "https" : "http,https");
  // The secure form follows redirects itself, so that each target's host is checked first.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, ASecure ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(kFvHttpMaxRedirects));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kFvHttpMaxResponse));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  // The response time-out: a transfer that stalls for 20 s is ended.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 20L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Folvane");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &fetch);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // OpenSSL's own variable for the trusted roots; libcurl's built-in bundle path ignores it.
  const QByteArray caFile = qgetenv("SSL_CERT_FILE");
  if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  QByteArray contentType;
  if (APost) {
    contentType = "Content-Type: " + AContentType.toUtf8();
    headers.reset(curl_slist_append(nullptr, contentType.constData()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, ABody.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ABody.size()));
  }
  const CURLcode rc = curl_easy_perform(c);
  if (fetch.TooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw Exception(QStringLiteral("%1: Antwort zu groß.").arg(AUrl));
  if (rc != CURLE_OK) {
    const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
    throw Exception(QStringLiteral("%1: %2").arg(AUrl, why));
  }
  TAnswer answer;
  answer.Body = std::move(fetch.Body);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.Status);
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    answer.Location = QString::fromUtf8(location);
  return answer;
}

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
  bool post = !ABody.isEmpty();
  for (int32_t hop = 0;; ++hop) {
    const TAnswer answer = FetchOnce(url, AContentType, ABody, post, true);
    const bool redirect = answer.Status == 301 || answer.Status == 302 || answer.Status == 303 ||
                          answer.Status == 307 || answer.Status == 308;
    if (!redirect) {
      if (answer.Status != 200) throw Exception(QStringLiteral("%1: HTTP %2").arg(url).arg(answer.Status));
      return answer.Body;
    }
    if (hop >= kFvHttpMaxRedirects) throw Exception(QStringLiteral("%1: Zu viele Weiterleitungen.").arg(AUrl));
    const QUrl target(answer.Location, QUrl::StrictMode);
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
  if (curl_easy_getinfo(d->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total > 0) d->Total = total;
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

TfvHttpDownloadResult FvHttpDownload(const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions)
{
  if (!FvHttpSecureUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  CurlGlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw Exception(QStringLiteral("%1: HTTP-Client nicht verfügbar.").arg(AUrl));
  CURL* c = curl.get();
  const QByteArray url = AUrl.toUtf8();
  const QByteArray agent = AOptions.UserAgent.toUtf8();
  TDownload d;
  d.Curl = c;
  d.Target = &ATarget;
  d.Options = &AOptions;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(AOptions.ConnectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(AOptions.ResponseTimeoutMs));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!agent.isEmpty()) curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteDownload);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const QByteArray caFile = qgetenv("SSL_CERT_FILE");
  if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  const CURLcode rc = curl_easy_perform(c);
  TfvHttpDownloadResult result;
  result.Aborted = d.Aborted;
  if (d.Aborted) return result;
  if (rc != CURLE_OK) {
    const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
    throw Exception(QStringLiteral("%1: %2").arg(AUrl, why));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.Status);
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    result.Location = QString::fromUtf8(location);
  return result;
}

TpdfHttpFunc PdfLimitFetches(const TpdfHttpFunc& AHttp, int32_t AMaxCalls)
{
  if (!AHttp) return {};
  auto left = std::make_shared<int32_t>(AMaxCalls);
  return [AHttp, left](const QString& AUrl, const QString& AContentType, const QByteArray& ABody) {
    if (*left <= 0) throw Exception(QStringLiteral("Zu viele Abrufe."));
    --*left;
    return AHttp(AUrl, AContentType, ABody);
  };
}
