#include "pdf/crypto/Folvane.Certs.h"

#include "platform/net/FvNet.Http.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QUrl>

namespace {

TfvNetRequest BaseRequest(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  TfvNetRequest r;
  r.Url = AUrl;
  r.MaxRedirects = kFvHttpMaxRedirects;
  r.MaxResponseBytes = kFvHttpMaxResponse;
  r.ConnectTimeoutMs = 20000;
  r.StallTimeoutMs = 20000;  // a transfer that stalls for 20 s is ended
  r.UserAgent = "Folvane";
  if (!ABody.isEmpty()) {
    r.Method = "POST";
    r.Body = ABody;
    r.Headers.append(qMakePair(QByteArray("Content-Type"), AContentType.toUtf8()));
  }
  return r;
}

QByteArray Answer(const QString& AUrl, TfvNetClient& AClient, const TfvNetRequest& ARequest)
{
  TfvNetResponse answer = AClient.Perform(ARequest);
  if (answer.TooLarge) throw Exception(QStringLiteral("%1: Antwort zu groß.").arg(AUrl));
  if (answer.Status != 200) throw Exception(QStringLiteral("%1: HTTP %2").arg(answer.FinalUrl).arg(answer.Status));
  return std::move(answer.Body);
}

QByteArray Fetch(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  if (!FvHttpUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  TfvNetClient client;
  return Answer(AUrl, client, BaseRequest(AUrl, AContentType, ABody));
}

QByteArray FetchSecure(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)
{
  if (!FvHttpSecureUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  const QUrl first(AUrl, QUrl::StrictMode);
  TfvNetRequest r = BaseRequest(AUrl, AContentType, ABody);
  r.Protocols = QStringLiteral("https");
  // Each target's host is checked before the hop is made.
  r.OnRedirect = [&](const QString&, const QString& ATo, long) {
    const QUrl target(ATo, QUrl::StrictMode);
    if (!FvHttpSecureUrlAllowed(ATo) || target.host().compare(first.host(), Qt::CaseInsensitive) != 0 ||
        target.port(443) != first.port(443))
      throw Exception(QStringLiteral("%1: Weiterleitung auf einen anderen Server abgelehnt.").arg(AUrl));
    return true;
  };
  TfvNetClient client;
  return Answer(AUrl, client, r);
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

TfvHttpDownloadResult FvHttpDownload(const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions)
{
  if (!FvHttpSecureUrlAllowed(AUrl)) throw Exception(QStringLiteral("%1: Adresse nicht erlaubt.").arg(AUrl));
  TfvNetRequest r;
  r.Url = AUrl;
  r.Protocols = QStringLiteral("https");
  r.FollowRedirects = false;
  r.ConnectTimeoutMs = AOptions.ConnectTimeoutMs;
  r.StallTimeoutMs = 0;
  r.TotalTimeoutMs = AOptions.ResponseTimeoutMs;
  r.UserAgent = AOptions.UserAgent.toUtf8();
  int64_t received = 0;
  r.Sink = [&](const char* AData, int64_t ALength, int64_t AAnnounced) {
    if (AOptions.OnBlock && !AOptions.OnBlock(received + ALength, AAnnounced > 0 ? AAnnounced : 0)) return false;
    if (ATarget.write(AData, ALength) != ALength)
      throw Exception(QStringLiteral("%1: %2").arg(AUrl, ATarget.errorString()));
    received += ALength;
    return true;
  };
  TfvNetClient client;
  const TfvNetResponse answer = client.Perform(r);
  TfvHttpDownloadResult result;
  result.Aborted = answer.Cancelled;
  if (answer.Cancelled) return result;
  result.Status = answer.Status;
  result.Location = answer.RedirectUrl;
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
