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

QByteArray Fetch(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  if (!FvHttpUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  CurlGlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw Exception(QStringLiteral("%1: HTTP-Client nicht verfügbar.").arg(AUrl));
  CURL* c = curl.get();
  const QByteArray url = AUrl.toUtf8();
  TFetch fetch;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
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
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  QByteArray contentType;
  if (!ABody.isEmpty()) {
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
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) throw Exception(QStringLiteral("%1: HTTP %2").arg(AUrl).arg(status));
  return fetch.Body;
}

}  // namespace

bool FvHttpUrlAllowed(const QString& AUrl)
{
  const QUrl url(AUrl, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

TpdfHttpFunc FvHttp()
{
  return &Fetch;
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
