#pragma once
// ---- The HTTP client ----
// One libcurl easy handle per TfvNetClient; a client runs one request at a time on the calling
// thread and can be reused for the next (connections are kept). Redirects are followed by the
// client itself, hop by hop, so that every hop can be checked, cancelled and recorded. Bodies
// are never decoded: what the server sends is what the caller gets, capped by the request's
// size limit. Cookies go through an optional TfvNetCookieJar shared by many clients.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

FV_DECLARE_EXCEPTION(EfvNetError, Exception);

// True asks the running request to stop; an empty query never stops.
using TfvNetCancelQuery = std::function<bool()>;

using TfvNetHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of that name (ASCII case ignored), trimmed; empty when none.
QByteArray FvNetHeaderValue(const TfvNetHeaders& AHeaders, QByteArrayView AName);

class TfvNetCookieJar;

struct TfvNetRequest {
  QString Url;
  QByteArray Method = "GET";  // GET, POST, HEAD or any other token
  TfvNetHeaders Headers;      // sent with every hop
  QByteArray Body;            // sent when Method is POST (or any method but GET and HEAD)
  // When set, the body goes here block by block instead of into the response; false stops the
  // transfer (the response is then marked Cancelled). May raise: the request ends and the
  // exception passes on.
  // AAnnounced: the announced body length, -1 when none.
  std::function<bool(const char* AData, int64_t ALength, int64_t AAnnounced)> Sink;
  QString Protocols = QStringLiteral("http,https");  // schemes allowed for the URL and every hop
  bool FollowRedirects = true;
  int32_t MaxRedirects = 5;       // more hops raise "Zu viele Weiterleitungen."
  int64_t MaxResponseBytes = 0;   // body cap; 0 or less: none. Hitting it sets TooLarge.
  int64_t MaxHeaderBytes = 262144;  // header bytes of one response; more raise
  int64_t ConnectTimeoutMs = 15000;
  int64_t StallTimeoutMs = 30000;  // no byte for this long ends the transfer with an error
  int64_t TotalTimeoutMs = 0;      // 0: none
  QByteArray UserAgent = "Folvane";
  TfvNetCancelQuery ShouldCancel;  // asked between blocks and before every hop
  // Asked before a redirect is followed (from, resolved target, status); false returns the
  // redirect response as the answer.
  std::function<bool(const QString& AFrom, const QString& ATo, long AStatus)> OnRedirect;
  TfvNetCookieJar* Cookies = nullptr;  // borrowed; must outlive the request
};

struct TfvNetResponse {
  long Status = 0;
  TfvNetHeaders Headers;      // of the last response
  QString FinalUrl;           // the URL the last response came from
  QStringList RedirectChain;  // every URL requested after the first, in order
  QByteArray Body;            // when the request had no Sink
  int64_t BodyBytes = 0;      // bytes received from the last response
  int64_t ContentLength = -1;  // as announced by the last response; -1 when none
  bool TooLarge = false;      // the size cap stopped the transfer
  bool Cancelled = false;     // the cancel query or the sink stopped the transfer
  bool SetCookies = false;    // some response of the chain carried Set-Cookie
  QString RedirectUrl;        // a redirect answer's resolved Location, when not followed
  QByteArray Header(QByteArrayView AName) const { return FvNetHeaderValue(Headers, AName); }
};

// A reusable client. Not for two threads at once. Creating the first client or jar loads
// libcurl; EfvNetError "HTTP-Client nicht verfügbar: ..." says why when that fails.
class TfvNetClient {
public:
  TfvNetClient();
  ~TfvNetClient();
  TfvNetClient(const TfvNetClient&) = delete;
  TfvNetClient& operator=(const TfvNetClient&) = delete;

  // Runs the request. Raises EfvNetError "%s: " + the library's message on network failures,
  // "%s: Adresse nicht erlaubt." for a scheme outside Protocols and "%s: Zu viele
  // Weiterleitungen." past MaxRedirects; a cancelled or capped transfer returns normally with
  // Cancelled or TooLarge set.
  TfvNetResponse Perform(const TfvNetRequest& ARequest);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// One cookie as the jar keeps it. Expires is Unix seconds, 0 for a session cookie. Domain is
// without leading dot; HostOnly cookies go to that host alone.
struct TfvNetCookie {
  QString Name;
  QString Value;
  int64_t Expires = 0;
  QString Domain;
  QString Path;
  bool Secure = false;
  bool HttpOnly = false;
  bool HostOnly = true;
};

// A cookie store shared by any number of clients and threads (libcurl's cookie engine on a
// share handle, locked inside). Parsing and matching of cookies are the library's.
class TfvNetCookieJar {
public:
  TfvNetCookieJar();
  ~TfvNetCookieJar();
  TfvNetCookieJar(const TfvNetCookieJar&) = delete;
  TfvNetCookieJar& operator=(const TfvNetCookieJar&) = delete;

  void Clear();
  std::vector<TfvNetCookie> List() const;
  // Adds (or replaces) one cookie as if the server had set it.
  void Add(const TfvNetCookie& ACookie);
  // The Cookie header value a request to AUrl would carry now (AUnixNow: the clock).
  QString CookieHeaderFor(const QString& AUrl, int64_t AUnixNow) const;

  void* ShareHandle() const;  // for TfvNetClient

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Resolves a redirect target against the URL of the request it answered.
QString FvNetResolveUrl(const QString& ABase, const QString& ARelative);
