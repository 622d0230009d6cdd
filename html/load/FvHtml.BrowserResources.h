#pragma once
// ---- The HTML viewer's resource loader ----
// The one place where the HTML viewer reaches the network and the file system for content:
// documents, style sheets, texts, fonts and images of pages, navigations and downloads. One
// loader keeps a pool of HTTP clients, a response cache in memory, one cookie jar (optionally
// persisted to a file) and the download machinery. Every operation runs synchronously on the
// calling thread; any number of threads may call one loader at once.
//
// Errors: operations return false when nothing usable was obtained (refused input, cancelled,
// over a size limit, unexpected status, empty body). Network failures raise EfvNetError;
// file and naming failures raise EhtmlLoadError; strict UTF-8 decoding raises
// EhtmlEncodingError. A size cap or a cancel at the moment of a failure gives false instead.

#include "platform/net/FvNet.Http.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

FV_DECLARE_EXCEPTION(EhtmlLoadError, Exception);
FV_DECLARE_EXCEPTION(EhtmlEncodingError, Exception);

// The ordinal is part of cache keys.
enum THtmlBrowserResourceKind { hbrkDocument = 0, hbrkStylesheet = 1, hbrkText = 2, hbrkImage = 3, hbrkBinary = 4 };

// True: stop now. An empty query never stops.
using THtmlBrowserCancelQuery = std::function<bool()>;

// One cached response. Times are milliseconds since 1970 (UTC); 0 is none.
struct THtmlBrowserBinaryResource {
  QByteArray Bytes;
  QString FinalUrl;
  QString MimeType;
  QString ContentDisposition;
  QString CacheControl;
  QString ETag;
  QString ExpiresHeader;
  QString LastModified;
  QString Vary;
  QString VaryRequestSignature;
  int64_t StoredAtUtc = 0;
  int64_t FreshUntilUtc = 0;
  bool MustRevalidate = false;
  bool IsLocal = false;
  int32_t StatusCode = 0;
  uint64_t LastAccessSequence = 0;
};

struct THtmlBrowserDownloadResult {
  QString FileName;
  QString FullPath;
  QString FinalUrl;
  QString MimeType;
  int64_t Size = 0;
  int32_t StatusCode = 0;
};

enum THtmlBrowserNavigationResourceKind { hbnrkNone, hbnrkDocument, hbnrkDownload };

struct THtmlBrowserNavigationResourceResult {
  THtmlBrowserNavigationResourceKind Kind = hbnrkNone;
  QString Html;
  QString FinalUrl;
  QString MimeType;
  int32_t StatusCode = 0;
  THtmlBrowserDownloadResult Download;
};

// Largest body FetchBytes keeps for a kind (the transfer stops there).
int64_t BrowserResourceMaxBytes(THtmlBrowserResourceKind AKind);
QString BrowserAcceptHeader(THtmlBrowserResourceKind AKind);
QString BrowserResourceCacheKey(const QString& AUrl, THtmlBrowserResourceKind AKind, const QString& AAccept);

inline constexpr const char* kHtmlBrowserUserAgent = "ombBrowser/1.0";
inline constexpr const char* kHtmlBrowserAcceptLanguage = "de-DE,de;q=0.9,en;q=0.8";
inline constexpr const char* kHtmlBrowserAcceptEncoding = "identity";

// Follows one request: the final URL through redirects, the size limit and the cancel query.
class THtmlBrowserRedirectTracker {
public:
  THtmlBrowserRedirectTracker(const QString& ARequestedUrl, THtmlBrowserCancelQuery AShouldCancel, int64_t AMaxResponseBytes);
  // A redirect to the resolved ALocation: false (stop following) when the query says stop.
  bool Redirect(const QString& ALocation);
  // True asks to abort: over the limit (announced or read) or cancelled.
  bool ReceiveData(int64_t AContentLength, int64_t AReadCount);
  bool Cancelled() const { return FShouldCancel && FShouldCancel(); }
  const QString& FinalUrl() const { return FFinalUrl; }
  bool ResponseTooLarge() const { return FResponseTooLarge; }
  int64_t MaxResponseBytes() const { return FMaxResponseBytes; }
  void SetResponseTooLarge() { FResponseTooLarge = true; }
  // The client request fields that carry this tracker.
  void Attach(TfvNetRequest& ARequest);

private:
  THtmlBrowserCancelQuery FShouldCancel;
  QString FFinalUrl;
  int64_t FMaxResponseBytes = 0;
  bool FResponseTooLarge = false;
};

class THtmlBrowserResourceLoader {
public:
  // Negative limits count as 0, which switches the cache off.
  THtmlBrowserResourceLoader(int32_t AMaxCacheEntries, int64_t AMaxCacheBytes);
  // Saves the cookie file when the jar changed since it was last written.
  ~THtmlBrowserResourceLoader();
  THtmlBrowserResourceLoader(const THtmlBrowserResourceLoader&) = delete;
  THtmlBrowserResourceLoader& operator=(const THtmlBrowserResourceLoader&) = delete;

  // The clock (milliseconds since 1970, UTC) for freshness and cookie expiry; tests set it.
  void SetClock(std::function<int64_t()> AClock);
  int64_t NowUtcMs() const;

  // ---- Response cache ----
  void ClearCache();
  bool TryGetCachedResource(const QString& AKey, THtmlBrowserBinaryResource& AEntry);
  void StoreCachedResource(const QString& AKey, const THtmlBrowserBinaryResource& AEntry);
  void RemoveCachedResource(const QString& AKey);
  bool IsCachedResourceFresh(const THtmlBrowserBinaryResource& AEntry) const;
  bool CachedResourceVaryMatches(const THtmlBrowserBinaryResource& AEntry, const QString& ARequestedUrl, const QString& AAccept) const;
  // Takes the caching headers of AResponse into AEntry; true when the entry may be stored.
  bool UpdateCacheMetadata(THtmlBrowserBinaryResource& AEntry, const TfvNetResponse& AResponse, bool AMerge,
                           const QString& AAccept, const QString& ACookieHeader) const;
  // UpdateCacheMetadata, then store or remove under AKey.
  void RecordResponse(const QString& AKey, THtmlBrowserBinaryResource& AEntry, const TfvNetResponse& AResponse,
                      bool AMerge, const QString& AAccept, const QString& ACookieHeader);
  int64_t CacheByteCount() const;
  int32_t CacheEntryCount() const;

  // ---- Cookies ----
  // Chooses the cookie file (a blank path switches persistence off); a new path empties the
  // jar and loads that file.
  void ConfigurePersistentCookies(const QString& AStoragePath);
  void ClearCookies();
  QString CookieStoragePath() const;
  QByteArray SerializeCookieJar() const;
  TfvNetCookieJar& CookieJar() { return *FCookieManager; }
  QString CookieHeaderFor(const QString& AUrl) const;

  // ---- Downloads ----
  bool DownloadToDirectory(const QString& AUrl, const QString& ADirectory, THtmlBrowserDownloadResult& ADownload,
                           int64_t AMaxBytes, const QString& AFallbackFileName, const THtmlBrowserCancelQuery& AShouldCancel);

  // ---- Fetches ----
  // ARequesterBaseUrl is the base of the document asking; local files and file: URLs are
  // served only when it is local (a file: URL or a path) or empty (the application itself).
  // AStatus, when given, receives the HTTP status the body stands for (a revalidated entry its
  // stored status, local files and data URLs 200), 0 when no response came.
  bool FetchBytes(const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                  THtmlBrowserResourceKind AKind, const QString& AAcceptHeader = {},
                  const THtmlBrowserCancelQuery& AShouldCancel = {}, const QString& ARequesterBaseUrl = {},
                  int32_t* AStatus = nullptr);
  bool FetchText(const QString& AUrl, QString& AText, THtmlBrowserResourceKind AKind,
                 const THtmlBrowserCancelQuery& AShouldCancel = {}, const QString& ARequesterBaseUrl = {});
  bool FetchDocument(const QString& AUrl, QString& AText, QString& AFinalUrl,
                     const THtmlBrowserCancelQuery& AShouldCancel = {}, const QString& ARequesterBaseUrl = {});
  bool FetchNavigationRequest(const QString& AUrl, const QString& ADownloadDirectory, const QString& AMethod,
                              const QString& AContentType, const QByteArray& ABody,
                              THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes,
                              int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel = {});
  bool FetchNavigationOrDownload(const QString& AUrl, const QString& ADownloadDirectory,
                                 THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocumentBytes,
                                 int64_t AMaxDownloadBytes, const THtmlBrowserCancelQuery& AShouldCancel = {});

  // ---- Client pool (internal, visible for tests) ----
  std::unique_ptr<TfvNetClient> AcquireHttpClient();
  void ReleaseHttpClient(std::unique_ptr<TfvNetClient> AClient);
  int32_t IdleClientCount() const;
  // A request carrying the loader's fixed settings and cookie jar.
  TfvNetRequest NewRequest(const QString& AUrl) const;

private:
  bool LoadCookieFile();
  bool SaveCookieFile(bool AForce);
  void SaveCookiesAfterResponse(const TfvNetResponse& AResponse);

  mutable std::mutex FCacheLock;
  QHash<QString, THtmlBrowserBinaryResource> FBinaryCache;
  int64_t FCacheByteCount = 0;
  uint64_t FCacheSequence = 0;
  int64_t FMaxCacheBytes = 0;
  int32_t FMaxCacheEntries = 0;
  std::unique_ptr<TfvNetCookieJar> FCookieManager;
  mutable std::mutex FCookiePersistenceLock;
  QString FCookieStoragePath;
  QByteArray FLastPersistentCookieState;
  mutable std::mutex FHttpClientLock;
  std::vector<std::unique_ptr<TfvNetClient>> FIdleHttpClients;
  std::function<int64_t()> FClock;
};

// The process-wide loader (256 entries, 64 MiB), created on first use.
THtmlBrowserResourceLoader& SharedBrowserResourceLoader();

// ---- Response cache helpers ----
// An HTTP date in one of its three forms, as milliseconds since 1970 (UTC). ACurrentYear
// places two-digit years.
bool ParseHttpDate(const QString& AText, int64_t& AResult, int ACurrentYear);
QString BuildVaryRequestSignature(const QString& AVary, const QString& AAccept, const QString& ACookieHeader);
bool HeaderHasDirective(const QString& AValue, const QString& ADirective);
bool HeaderDirectiveSeconds(const QString& AValue, const QString& ADirective, int64_t& ASeconds);

// ---- Cookie and fetch helpers ----
// The rules a cookie must meet to be written to or read from the cookie file.
bool IsPersistableCookie(const TfvNetCookie& ACookie, int64_t AUnixNow);
bool CanFetchBrowserUrl(const QString& AUrl, THtmlBrowserResourceKind AKind);
// The full path of an existing local file named by a file: URL (local host only) or a path.
bool LocalPathForUrl(const QString& AUrl, QString& APath);
QString MimeTypeForFileName(const QString& AName);

// ---- Text helpers shared by the units of the loader ----
QString HtmlLoadTrim(const QString& AText);  // removes every character up to U+0020 at both ends
// Percent-decoding of file: paths and names from URLs; raises EhtmlLoadError on a bad escape
// and EhtmlEncodingError on bytes that are not UTF-8.
QString HtmlLoadUrlDecode(const QString& AText);
// Strict UTF-8; raises EhtmlEncodingError.
QString HtmlLoadDecodeUtf8(const QByteArray& ABytes);
