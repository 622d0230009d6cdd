#pragma once
// ---- The fetch function ----
// The engine never opens a connection itself: the application hands in a TpdfHttpFunc made by
// FvHttp. Addresses often come from certificates inside a file, so a call reaches only http and
// https (redirects included) and keeps at most kFvHttpMaxResponse bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// URL, content type, body -> response body; raises on every failure. An empty body is a GET.
using TpdfHttpFunc = std::function<QByteArray(const QString& AUrl, const QString& AContentType, const QByteArray& ABody)>;

inline constexpr int64_t kFvHttpMaxResponse = 16 * 1024 * 1024;
inline constexpr int32_t kFvHttpMaxRedirects = 5;

// Whether the address uses http or https (letter case ignored) and names a host.
bool FvHttpUrlAllowed(const QString& AUrl);
// A new, stateless fetch function over libcurl. Raises Exception "%s: HTTP %d" for a status
// other than 200, "%s: Adresse nicht erlaubt." for other schemes, "%s: Antwort zu groß." beyond
// the cap, and "%s: " + libcurl's message for network failures.
TpdfHttpFunc FvHttp();
// AHttp limited to AMaxCalls calls; further calls raise "Zu viele Abrufe." without fetching.
// The counter is shared by the copies of the returned function.
TpdfHttpFunc PdfLimitFetches(const TpdfHttpFunc& AHttp, int32_t AMaxCalls);
