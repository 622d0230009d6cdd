#pragma once
// ---- The fetch function ----
// The engine never opens a connection itself: the application hands in a TpdfHttpFunc made by
// FvHttp. Addresses often come from certificates inside a file, so a call reaches only http and
// https (redirects included) and keeps at most kFvHttpMaxResponse bytes.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>

// URL, content type, body -> response body; raises on every failure. An empty body is a GET.
using TpdfHttpFunc = std::function<QByteArray(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)>;

inline constexpr int64_t kFvHttpMaxResponse = 16 * 1024 * 1024;
inline constexpr int32_t kFvHttpMaxRedirects = 5;

// Whether the address uses http or https (letter case ignored) and names a host.
bool FvHttpUrlAllowed(const QString& AUrl);
// Whether the address is https, names a host and carries no user name or password.
bool FvHttpSecureUrlAllowed(const QString& AUrl);

// hmAny: http and https, redirects followed anywhere (revocation data, time stamps).
// hmSecure: the maker's services: https only, no credentials in the address, redirects only
// to the same host and port ("%s: Weiterleitung auf einen anderen Server abgelehnt.").
enum class TfvHttpMode { hmAny, hmSecure };
// A new, stateless fetch function over the program's HTTP client (platform/net). Raises
// Exception "%s: HTTP %d" for a status other than 200, "%s: Adresse nicht erlaubt." for other
// schemes, "%s: Antwort zu groß." beyond the cap, "%s: Zu viele Weiterleitungen." past
// kFvHttpMaxRedirects hops, and "%s: " + the client's message for network failures. The roots
// named by the environment variable SSL_CERT_FILE, when set, replace the system's.
TpdfHttpFunc FvHttp(TfvHttpMode AMode = TfvHttpMode::hmAny);
// One GET of an https address into ATarget, without following redirects (the caller checks
// each target): the status and, for a redirect, the Location header resolved against AUrl.
// OnBlock gets (received, announced total or 0) per block; false aborts (Aborted is then
// set). Raises Exception "%s: " + the client's message for network failures.
struct TfvHttpDownloadOptions {
  int64_t ConnectTimeoutMs = 15000;
  int64_t ResponseTimeoutMs = 600000;
  QString UserAgent;
  std::function<bool(int64_t AReceived, int64_t ATotal)> OnBlock;
};
struct TfvHttpDownloadResult {
  long Status = 0;
  QString Location;
  bool Aborted = false;
};
TfvHttpDownloadResult FvHttpDownload(const QString& AUrl, QIODevice& ATarget, const TfvHttpDownloadOptions& AOptions);

// AHttp limited to AMaxCalls calls; further calls raise "Zu viele Abrufe." without fetching.
// The counter is shared by the copies of the returned function.
TpdfHttpFunc PdfLimitFetches(const TpdfHttpFunc& AHttp, int32_t AMaxCalls);
