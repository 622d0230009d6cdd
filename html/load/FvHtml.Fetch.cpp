/*
 * Loads pages, images and other resources from data: URLs, local files and HTTP, with a resource
 * cache in front of file and network access. FetchBytes is the common path, and FetchText and
 * FetchDocument decode its bytes as UTF-8. FetchNavigationRequest streams the answer to a page
 * change into a response capture, because document or download is decided only after the transfer.
 * Both paths hand out a fresh cache entry at once, and otherwise send its validators and reuse its
 * bytes on status 304. Both ask the cancel query before and after the transfer.
 */
#include "html/load/FvHtml.Downloads.h"

#include <QFileInfo>
#include <QUrl>

namespace {

QString FileUrlToPath(const QString& AUrl)
{
  const QUrl url(AUrl);
  // The loader runs on Linux: a file: URL names a local path; a remote host is refused.
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0) return {};
  return HtmlLoadUrlDecode(url.path(QUrl::FullyEncoded));
}

bool IsLocalBase(const QString& ABase)
{
  // Decides whether the requesting page may read local files: file: URLs, plain paths and bases
  // without a scheme qualify. An empty base qualifies too, so a caller loading on behalf of a
  // network page has to pass that page's URL.
  const QString base = HtmlLoadTrim(ABase);
  if (base.isEmpty() || base.startsWith(u"file:", Qt::CaseInsensitive)) return true;
  const QUrl url(base);
  return url.scheme().isEmpty() || base.startsWith(u'/');
}

QString NormalizeMimeType(const QString& AValue)
{
  // "Text/HTML; charset=utf-8" becomes "text/html". An empty result stands for a missing type, and
  // navigation then goes by the bytes.
  QString v = HtmlLoadTrim(AValue).toLower();
  const qsizetype semi = v.indexOf(u';');
  if (semi >= 0) v = HtmlLoadTrim(v.left(semi));
  return v;
}

bool IsTextLikeMimeType(const QString& AValue)
{
  // Navigation shows these types as a page. image/svg+xml and application/pdf are not among them,
  // nor is an empty type, which LooksLikeHtmlBytes decides instead.
  const QString v = NormalizeMimeType(AValue);
  static const QStringList kText{QStringLiteral("application/xhtml+xml"), QStringLiteral("application/xml"),
                                 QStringLiteral("application/json"), QStringLiteral("application/ld+json"),
                                 QStringLiteral("application/javascript"), QStringLiteral("application/ecmascript")};
  return v.startsWith(u"text/") || kText.contains(v);
}

bool IsAttachmentDisposition(const QString& AValue)
{
  // Just the first token counts: "attachment; filename=a.txt" is true, "inline" or an empty value
  // is false.
  return HtmlLoadTrim(HtmlLoadTrim(AValue).section(u';', 0, 0)).compare(u"attachment", Qt::CaseInsensitive) == 0;
}

bool LooksLikeHtmlBytes(const QByteArray& ABytes)
{
  if (ABytes.isEmpty()) return false;
  // The first 1024 bytes suffice for the test. White space and control characters may stand before
  // and after a byte order mark, and a leading comment is accepted because pages may begin with
  // one.
  QString text = HtmlLoadDecodeUtf8(ABytes.left(1024));
  text = text.toLower();
  qsizetype i = 0;
  while (i < text.size() && text[i].unicode() <= 32) ++i;
  if (i < text.size() && text[i] == QChar(0xFEFF)) ++i;
  while (i < text.size() && text[i].unicode() <= 32) ++i;
  const QStringView rest = QStringView(text).mid(i);
  for (const char* start : {"<!doctype html", "<html", "<head", "<body", "<!--"})
    if (rest.startsWith(QLatin1String(start))) return true;
  return false;
}

QString BuildNavigationHtml(const QByteArray& ABytes, const QString& AMimeType)
{
  const QString text = HtmlLoadDecodeUtf8(ABytes);
  const QString mime = NormalizeMimeType(AMimeType);
  // HTML passes unchanged. Other text is escaped and set in a pre block, so that angle brackets in
  // a text/plain body show as typed instead of acting as markup.
  if (mime == u"text/html" || mime == u"application/xhtml+xml" || (mime.isEmpty() && LooksLikeHtmlBytes(ABytes))) return text;
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    // The displayed text ends at the first NUL character.
    if (c == u'\0') break;
    if (c == u'&')
      escaped += QStringLiteral("&amp;");
    else if (c == u'<')
      escaped += QStringLiteral("&lt;");
    else if (c == u'>')
      escaped += QStringLiteral("&gt;");
    else if (c == u'"')
      escaped += QStringLiteral("&quot;");
    else
      escaped += c;
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                        "<pre style=\"white-space:pre-wrap;overflow-wrap:anywhere\">") +
         escaped + QStringLiteral("</pre></body></html>");
}

bool IsCachedNavigationDocument(const THtmlBrowserBinaryResource& AEntry)
{
  // FetchDocument stores its answers under the same document key whatever their type, so an entry
  // found by navigation must pass the test that a new answer does. An entry that fails it is
  // ignored, and the request goes out without its validators.
  if (IsAttachmentDisposition(AEntry.ContentDisposition)) return false;
  if (IsTextLikeMimeType(AEntry.MimeType)) return true;
  return NormalizeMimeType(AEntry.MimeType).isEmpty() && LooksLikeHtmlBytes(AEntry.Bytes);
}

void FillNavigationDocumentResult(const THtmlBrowserBinaryResource& AEntry, const QString& ARequestedUrl,
                                  THtmlBrowserNavigationResourceResult& AResult)
{
  AResult.Kind = hbnrkDocument;
  AResult.Html = BuildNavigationHtml(AEntry.Bytes, AEntry.MimeType);
  AResult.FinalUrl = HtmlLoadTrim(AEntry.FinalUrl);
  // An entry recorded without a final URL takes the requested one, so the page has an address to
  // resolve links against.
  if (AResult.FinalUrl.isEmpty()) AResult.FinalUrl = ARequestedUrl;
  AResult.MimeType = NormalizeMimeType(AEntry.MimeType);
  AResult.StatusCode = AEntry.StatusCode;
}

void AddConditionalHeaders(TfvNetRequest& ARequest, const THtmlBrowserBinaryResource* ACandidate)
{
  // The validators let the server answer 304 without a body when nothing has changed. Without a
  // candidate there would be no bytes to reuse, so the request stays unconditional.
  if (!ACandidate) return;
  if (!HtmlLoadTrim(ACandidate->ETag).isEmpty())
    ARequest.Headers.append(qMakePair(QByteArray("If-None-Match"), ACandidate->ETag.toUtf8()));
  if (!HtmlLoadTrim(ACandidate->LastModified).isEmpty())
    ARequest.Headers.append(qMakePair(QByteArray("If-Modified-Since"), ACandidate->LastModified.toUtf8()));
}

QString ResponseText(const TfvNetResponse& AResponse, QByteArrayView AName)
{
  return HtmlLoadTrim(QString::fromUtf8(AResponse.Header(AName)));
}

}  // namespace

QString MimeTypeForFileName(const QString& AName)
{
  // suffix() is the part after the last dot: Photo.JPG gives jpg and thus image/jpeg, while
  // a.tar.gz gives gz. An extension that is not in the table yields an empty type.
  const QString ext = QFileInfo(AName).suffix().toLower();
  static const QHash<QString, QString> kTypes{
      {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("bmp"), QStringLiteral("image/bmp")},   {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
      {QStringLiteral("webp"), QStringLiteral("image/webp")}, {QStringLiteral("css"), QStringLiteral("text/css")},
      {QStringLiteral("htm"), QStringLiteral("text/html")},   {QStringLiteral("html"), QStringLiteral("text/html")},
      {QStringLiteral("js"), QStringLiteral("application/javascript")},
      {QStringLiteral("json"), QStringLiteral("application/json")},
      {QStringLiteral("txt"), QStringLiteral("text/plain")}};
  return kTypes.value(ext);
}

bool CanFetchBrowserUrl(const QString& AUrl, THtmlBrowserResourceKind AKind)
{
  const QString url = HtmlLoadTrim(AUrl);
  const QString lower = url.toLower();
  if (lower.isEmpty()) return false;
  for (const char* refused : {"javascript:", "mailto:", "cid:", "about:"})
    if (lower.startsWith(QLatin1String(refused))) return false;
  // A data: URL is accepted for images alone; for a page or style sheet it is refused before any
  // decoding.
  if (lower.startsWith(u"data:")) return AKind == hbrkImage;
  if (lower.startsWith(u"http://") || lower.startsWith(u"https://") || lower.startsWith(u"file://")) return true;
  // Anything else has to be the path of an existing file; a relative one is taken from the current
  // directory.
  return QFileInfo(url).isFile();
}

bool LocalPathForUrl(const QString& AUrl, QString& APath)
{
  APath.clear();
  const QString url = HtmlLoadTrim(AUrl);
  const QString path = url.startsWith(u"file://", Qt::CaseInsensitive) ? FileUrlToPath(url) : url;
  if (path.isEmpty()) return false;
  // isFile is false for a directory, so a folder is refused, and APath stays empty on failure.
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  APath = info.absoluteFilePath();
  return true;
}

bool THtmlBrowserResourceLoader::FetchBytes(const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                                            THtmlBrowserResourceKind AKind, const QString& AAcceptHeader,
                                            const THtmlBrowserCancelQuery& AShouldCancel, const QString& ARequesterBaseUrl,
                                            int32_t* AStatus)
{
  ABytes.clear();
  AFinalUrl.clear();
  AMimeType.clear();
  int32_t statusSink = 0;
  // Binding to a local variable when the caller passes no pointer spares the code below a null
  // test at each assignment.
  int32_t& status = AStatus ? *AStatus : statusSink;
  status = 0;
  const auto stop = [&] { return AShouldCancel && AShouldCancel(); };
  if (stop()) return false;
  const QString url = HtmlLoadTrim(AUrl);
  if (!CanFetchBrowserUrl(url, AKind)) return false;
  const int64_t cap = BrowserResourceMaxBytes(AKind);
  if (url.startsWith(u"data:", Qt::CaseInsensitive)) {
    if (!DecodeDataUrl(url, cap, ABytes, AMimeType)) return false;
    status = 200;
    AFinalUrl = url;
    return !ABytes.isEmpty();
  }
  const bool http = url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive);
  // Pages from the network never read local files.
  if (!http && !IsLocalBase(ARequesterBaseUrl)) return false;
  QString accept = HtmlLoadTrim(AAcceptHeader);
  if (accept.isEmpty()) accept = BrowserAcceptHeader(AKind);
  // The Accept value goes into the key, so it has to be settled before the lookup.
  const QString key = BrowserResourceCacheKey(url, AKind, accept);
  THtmlBrowserBinaryResource cached;
  const bool haveCandidate = TryGetCachedResource(key, cached) && CachedResourceVaryMatches(cached, url, accept);
  // A fresh entry answers without touching file or network. A stale one stays in cached and serves
  // as the candidate for revalidation below.
  if (haveCandidate && IsCachedResourceFresh(cached)) {
    if (stop()) return false;
    ABytes = cached.Bytes;
    AFinalUrl = cached.FinalUrl;
    AMimeType = cached.MimeType;
    // A local entry has no HTTP status of its own, so it is reported as 200, like an entry whose
    // status is 0.
    status = cached.IsLocal || cached.StatusCode == 0 ? 200 : cached.StatusCode;
    return !ABytes.isEmpty();
  }
  QString path;
  if (!http && LocalPathForUrl(url, path)) {
    if (stop()) return false;
    QFile file(path);
    if (file.size() > cap) return false;
    if (!file.open(QIODevice::ReadOnly)) throw EhtmlLoadError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    THtmlBrowserBinaryResource entry;
    // One byte beyond the limit is requested because the file may have grown since the size test:
    // with a limit of 100, reading 101 bytes proves it too large.
    entry.Bytes = file.read(cap + 1);
    if (entry.Bytes.size() > cap) return false;
    if (stop()) return false;
    entry.FinalUrl = url;
    entry.MimeType = MimeTypeForFileName(path);
    entry.IsLocal = true;
    StoreCachedResource(key, entry);
    status = 200;
    ABytes = entry.Bytes;
    AFinalUrl = entry.FinalUrl;
    AMimeType = entry.MimeType;
    // An empty file is cached and gets status 200, yet the call returns false.
    return !ABytes.isEmpty();
  }
  if (!http) return false;
  THtmlBrowserRedirectTracker tracker(url, AShouldCancel, cap);
  TfvNetRequest request = NewRequest(url);
  tracker.Attach(request);
  // Taken before the transfer, so RecordResponse gets the cookies as they stood then and not as
  // SaveCookiesAfterResponse leaves them.
  const QString cookieHeader = CookieHeaderFor(url);
  request.Headers.append(qMakePair(QByteArray("Accept"), accept.toUtf8()));
  AddConditionalHeaders(request, haveCandidate ? &cached : nullptr);
  std::unique_ptr<TfvNetClient> client = AcquireHttpClient();
  TfvNetResponse response;
  try {
    response = client->Perform(request);
  } catch (const EfvNetError&) {
    ReleaseHttpClient(std::move(client));
    // A network error that coincides with a cancellation is a normal stop and not worth an
    // exception.
    if (stop()) return false;
    throw;
  }
  ReleaseHttpClient(std::move(client));
  SaveCookiesAfterResponse(response);
  if (response.TooLarge) tracker.SetResponseTooLarge();
  if (stop() || response.Cancelled || response.TooLarge || response.Status == 0) return false;
  // Set before the outcome is judged, so a caller that gets false can still see a 404, for
  // example.
  status = int32_t(response.Status);
  const QString finalUrl = HtmlLoadTrim(tracker.FinalUrl());
  if (response.Status == 304) {
    // A 304 brings no body, so without cached bytes there is nothing to return. With them the
    // caller sees the stored status, such as 200, instead of 304.
    if (!haveCandidate || cached.Bytes.isEmpty()) return false;
    if (cached.StatusCode != 0) status = cached.StatusCode;
    // The copy keeps the old bytes and takes over what the answer states anew: the final URL and,
    // if given, the type. RecordResponse gets true here and false for a newly loaded body.
    THtmlBrowserBinaryResource copy = cached;
    if (!finalUrl.isEmpty()) copy.FinalUrl = finalUrl;
    const QString mime = ResponseText(response, "Content-Type");
    if (!mime.isEmpty()) copy.MimeType = mime;
    RecordResponse(key, copy, response, true, accept, cookieHeader);
    ABytes = copy.Bytes;
    AFinalUrl = copy.FinalUrl;
    AMimeType = copy.MimeType;
    return !ABytes.isEmpty();
  }
  // An empty body is a failure even with a 2xx status, and nothing is recorded for it.
  if (response.Status < 200 || response.Status > 299 || response.Body.isEmpty()) return false;
  THtmlBrowserBinaryResource entry;
  entry.Bytes = response.Body;
  entry.FinalUrl = finalUrl;
  entry.MimeType = ResponseText(response, "Content-Type");
  entry.StatusCode = int32_t(response.Status);
  RecordResponse(key, entry, response, false, accept, cookieHeader);
  ABytes = entry.Bytes;
  AFinalUrl = entry.FinalUrl;
  AMimeType = entry.MimeType;
  return true;
}

bool THtmlBrowserResourceLoader::FetchText(const QString& AUrl, QString& AText, THtmlBrowserResourceKind AKind,
                                           const THtmlBrowserCancelQuery& AShouldCancel, const QString& ARequesterBaseUrl)
{
  AText.clear();
  QByteArray bytes;
  QString finalUrl, mime;
  // The empty Accept argument makes FetchBytes use the default for AKind, which also selects the
  // size limit.
  if (!FetchBytes(AUrl, bytes, finalUrl, mime, AKind, {}, AShouldCancel, ARequesterBaseUrl)) return false;
  AText = HtmlLoadDecodeUtf8(bytes);
  return !AText.isEmpty();
}

bool THtmlBrowserResourceLoader::FetchDocument(const QString& AUrl, QString& AText, QString& AFinalUrl,
                                               const THtmlBrowserCancelQuery& AShouldCancel, const QString& ARequesterBaseUrl)
{
  AText.clear();
  AFinalUrl.clear();
  QByteArray bytes;
  QString finalUrl, mime;
  const bool ok = FetchBytes(AUrl, bytes, finalUrl, mime, hbrkDocument, {}, AShouldCancel, ARequesterBaseUrl);
  // Filled in before the result is checked, so a failed load, for example after a 404, still has
  // an address: the trimmed request.
  AFinalUrl = finalUrl.isEmpty() ? HtmlLoadTrim(AUrl) : finalUrl;
  if (!ok) return false;
  AText = HtmlLoadDecodeUtf8(bytes);
  return !AText.isEmpty();
}

bool THtmlBrowserResourceLoader::FetchNavigationOrDownload(const QString& AUrl, const QString& ADownloadDirectory,
                                                           THtmlBrowserNavigationResourceResult& AResult,
                                                           int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
                                                           const THtmlBrowserCancelQuery& AShouldCancel)
{
  // A GET has neither content type nor body, so both are passed empty.
  return FetchNavigationRequest(AUrl, ADownloadDirectory, QStringLiteral("GET"), {}, {}, AResult, AMaxDocumentBytes,
                                AMaxDownloadBytes, AShouldCancel);
}

bool THtmlBrowserResourceLoader::FetchNavigationRequest(const QString& AUrl, const QString& ADownloadDirectory,
                                                        const QString& AMethod, const QString& AContentType,
                                                        const QByteArray& ABody, THtmlBrowserNavigationResourceResult& AResult,
                                                        int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes,
                                                        const THtmlBrowserCancelQuery& AShouldCancel)
{
  AResult = {};
  const auto stop = [&] { return AShouldCancel && AShouldCancel(); };
  const QString url = HtmlLoadTrim(AUrl);
  QString method = HtmlLoadTrim(AMethod).toUpper();
  if (method.isEmpty()) method = QStringLiteral("GET");
  const bool http = url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive);
  // The folder is required even when a page is expected, because the kind of answer is unknown
  // until it arrives. Local files and data: URLs are refused here.
  if (!http || HtmlLoadTrim(ADownloadDirectory).isEmpty() || (method != u"GET" && method != u"POST") ||
      AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0 || stop())
    return false;
  const bool get = method == u"GET";
  const QString accept = BrowserAcceptHeader(hbrkDocument);
  const QString key = BrowserResourceCacheKey(url, hbrkDocument, accept);
  THtmlBrowserBinaryResource cached;
  // For a POST the lookup is skipped, which also keeps validators out of its request.
  const bool haveCandidate = get && TryGetCachedResource(key, cached) && CachedResourceVaryMatches(cached, url, accept) &&
                             IsCachedNavigationDocument(cached);
  if (haveCandidate && IsCachedResourceFresh(cached)) {
    if (stop()) return false;
    FillNavigationDocumentResult(cached, url, AResult);
    return !AResult.Html.isEmpty();
  }
  // The path is made absolute but nothing is created yet. The capture does that when a body first
  // goes to disk, so a page of up to 1048576 bytes leaves the folder untouched.
  const QString folder = QFileInfo(HtmlLoadTrim(ADownloadDirectory)).absoluteFilePath();
  // The larger limit applies during the transfer, as the kind is still open. Afterwards ReadBytes
  // enforces the document limit, and a size test before placement the download limit.
  THtmlBrowserRedirectTracker tracker(url, AShouldCancel, std::max(AMaxDocumentBytes, AMaxDownloadBytes));
  THtmlBrowserResponseCapture capture(folder, 1048576);
  TfvNetRequest request = NewRequest(url);
  tracker.Attach(request);
  // The blocks go to the capture, so the code below takes the body from there and not from
  // response.Body. The lambda refers to capture, which must outlive Perform.
  request.Sink = [&](const char* AData, int64_t ALength, int64_t) {
    capture.ReceiveData(AData, ALength);
    return true;
  };
  const QString cookieHeader = CookieHeaderFor(url);
  request.Headers.append(qMakePair(QByteArray("Accept"), accept.toUtf8()));
  AddConditionalHeaders(request, haveCandidate ? &cached : nullptr);
  request.Method = method.toLatin1();
  if (!get) {
    const QString type = HtmlLoadTrim(AContentType);
    if (!type.isEmpty()) request.Headers.append(qMakePair(QByteArray("Content-Type"), type.toUtf8()));
    request.Body = ABody;
  }
  std::unique_ptr<TfvNetClient> client = AcquireHttpClient();
  TfvNetResponse response;
  try {
    response = client->Perform(request);
  } catch (const EfvNetError&) {
    ReleaseHttpClient(std::move(client));
    if (stop()) return false;
    throw;
  }
  ReleaseHttpClient(std::move(client));
  SaveCookiesAfterResponse(response);
  if (response.TooLarge || response.Cancelled || stop() || response.Status == 0) return false;
  QString finalUrl = HtmlLoadTrim(tracker.FinalUrl());
  if (finalUrl.isEmpty()) finalUrl = url;
  const QString disposition = ResponseText(response, "Content-Disposition");
  // Counted in characters and in UTF-8 bytes: 5000 characters of two bytes each pass the first
  // test and fail the second with 10000. ContentDispositionFileName has the same bounds but would
  // merely find no name, while here the whole answer is refused.
  if (disposition.size() > 8192 || disposition.toUtf8().size() > 8192) return false;
  // A POST answered with 304 skips this block and fails at the status test below.
  if (get && response.Status == 304) {
    if (!haveCandidate || cached.Bytes.isEmpty()) return false;
    THtmlBrowserBinaryResource copy = cached;
    copy.FinalUrl = finalUrl;
    const QString mime = ResponseText(response, "Content-Type");
    if (!mime.isEmpty()) copy.MimeType = mime;
    RecordResponse(key, copy, response, true, accept, cookieHeader);
    FillNavigationDocumentResult(copy, url, AResult);
    return !AResult.Html.isEmpty();
  }
  AResult.FinalUrl = finalUrl;
  AResult.MimeType = NormalizeMimeType(ResponseText(response, "Content-Type"));
  AResult.StatusCode = int32_t(response.Status);
  // These two statuses carry no body, so they must be handled before the test for an empty one.
  // The call succeeds with neither a page nor a download filled in.
  if (response.Status == 204 || response.Status == 205) return true;
  // On failure AResult still holds the address, type and status set above, so the caller can tell
  // what the server answered.
  if (response.Status < 200 || response.Status > 299 || capture.Size() < 1) return false;
  QByteArray body;
  bool bodyRead = false;
  bool document = !IsAttachmentDisposition(disposition) && IsTextLikeMimeType(AResult.MimeType);
  // Without a type the bytes decide. An untyped body above AMaxDocumentBytes cannot be read here
  // and goes on as a download, whereas one with a text type above that limit fails below.
  if (!document && AResult.MimeType.isEmpty()) {
    bodyRead = capture.ReadBytes(AMaxDocumentBytes, body);
    document = bodyRead && LooksLikeHtmlBytes(body);
  }
  if (document) {
    if (!bodyRead && !capture.ReadBytes(AMaxDocumentBytes, body)) return false;
    THtmlBrowserBinaryResource entry;
    entry.Bytes = body;
    entry.FinalUrl = finalUrl;
    entry.MimeType = AResult.MimeType;
    entry.StatusCode = AResult.StatusCode;
    // The key holds no method or request body, so a stored POST answer would be handed to a later
    // GET of the same URL.
    if (get) RecordResponse(key, entry, response, false, accept, cookieHeader);
    FillNavigationDocumentResult(entry, url, AResult);
    return !AResult.Html.isEmpty();
  }
  // Read before PrepareFileForCommit, after which Size() gives 0. The value also serves to check
  // the placed file.
  const int64_t expected = capture.Size();
  if (expected > AMaxDownloadBytes) return false;
  const QString urlName = ChooseDownloadFileName(FileNameFromUrl(finalUrl), QStringLiteral("download"));
  QString name;
  if (!ContentDispositionFileName(disposition, name)) name = urlName;
  // A name from the header is still raw and is sanitized here; urlName steps in when nothing
  // usable is left of it.
  name = ChooseDownloadFileName(name, urlName);
  // The order matters: this call turns Directory() into the canonical path that the move demands.
  // Detaching follows the move, so if the move throws, the capture still deletes the temporary
  // file.
  const QString temp = capture.PrepareFileForCommit();
  const QString placed = MoveToUniqueDownloadTarget(temp, capture.Directory(), name);
  capture.DetachCommittedFile();
  const QFileInfo info(placed);
  // A size mismatch or a late cancellation removes the placed file again and resets Download, so a
  // false result points to no file.
  const bool ok = info.exists() && info.size() == expected && !stop();
  if (!ok) {
    QFile::remove(placed);
    AResult.Kind = hbnrkNone;
    AResult.Download = {};
    return false;
  }
  AResult.Kind = hbnrkDownload;
  AResult.Download.FileName = info.fileName();
  AResult.Download.FullPath = placed;
  AResult.Download.FinalUrl = finalUrl;
  AResult.Download.MimeType = AResult.MimeType;
  AResult.Download.Size = info.size();
  AResult.Download.StatusCode = AResult.StatusCode;
  return true;
}
