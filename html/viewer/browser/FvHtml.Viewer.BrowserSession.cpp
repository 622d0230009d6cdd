/*
 * Keeps a browsing history as a list of loaded documents and an index to the current one, which is
 * -1 when the list is empty. Loading from text, a file or a URL first builds a complete document
 * and then hands it to PushDocument, which makes it the newest entry. Going back or forward moves
 * just the index, so a page returns with the HTML and scroll position stored in its entry. These
 * changes end in the OnChanged callback, while a scroll update does not call it.
 */
#include "html/viewer/browser/FvHtml.Viewer.BrowserSession.h"

#include "html/dom/FvHtml.RegexPool.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Returns a copy, or a default document when the history is empty, so callers need no check of
// their own.
THtmlBrowserDocument THtmlBrowserSession::CurrentDocument() const
{
  return HasDocument() ? FHistory[size_t(FHistoryIndex)] : THtmlBrowserDocument{};
}

void THtmlBrowserSession::Changed()
{
  if (OnChanged) OnChanged(this);
}

void THtmlBrowserSession::Clear()
{
  FHistory.clear();
  FHistoryIndex = -1;
  Changed();
}

void THtmlBrowserSession::PushDocument(const THtmlBrowserDocument& ADocument)
{
  // Drops the entries ahead of the current one: with four entries and index 1, two remain and the
  // new one becomes index 2. After Clear the index is -1, so the size here is 0.
  FHistory.resize(size_t(FHistoryIndex + 1));
  FHistory.push_back(ADocument);
  FHistoryIndex = int(FHistory.size()) - 1;
  Changed();
}

namespace {

THtmlBrowserDocument PreparedDocument(const QString& AHtml, const QString& ABaseUrl, THtmlViewerContentProfile AContentProfile,
                                      bool AEnableJavaScriptEngine)
{
  const THtmlBrowserDocumentLoadResult loaded = LoadBrowserDocumentHtml(AHtml, ABaseUrl);
  THtmlBrowserDocument doc;
  // The load may report another URL than the one passed in; a blank report falls back to the given
  // base.
  doc.BaseUrl = HtmlLoadTrim(loaded.FinalUrl).isEmpty() ? ABaseUrl : loaded.FinalUrl;
  doc.FinalUrl = doc.BaseUrl;
  doc.Html = loaded.Html;
  doc.Title = TitleFromHtml(doc.Html);
  doc.PreloadHints = loaded.PreloadHints;
  doc.ContentProfile = AContentProfile;
  doc.EnableJavaScriptEngine = AEnableJavaScriptEngine;
  return doc;
}

}  // namespace

void THtmlBrowserSession::LoadHtml(const QString& AHtml, const QString& ABaseUrl, THtmlViewerContentProfile AContentProfile,
                                   bool AEnableJavaScriptEngine, const QString& ASourceRef,
                                   THtmlBrowserDocumentSourceKind ASourceKind)
{
  THtmlBrowserDocument doc = PreparedDocument(AHtml, HtmlLoadTrim(ABaseUrl), AContentProfile, AEnableJavaScriptEngine);
  doc.SourceKind = ASourceKind;
  doc.SourceRef = ASourceRef;
  PushDocument(doc);
}

// An empty name or a path that is not a regular file returns false, but a file that exists and
// cannot be opened throws. Both happen before PushDocument, so the history is unchanged.
bool THtmlBrowserSession::LoadFile(const QString& AFileName, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine)
{
  const QString name = HtmlLoadTrim(AFileName);
  if (name.isEmpty()) return false;
  const QString path = QFileInfo(name).absoluteFilePath();
  if (!QFileInfo(path).isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EhtmlLoadError(QStringLiteral("%1: %2").arg(path, file.errorString()));
  const QString text = HtmlLoadDecodeUtf8(file.readAll());
  THtmlBrowserDocument doc = PreparedDocument(text, FileNameToUrl(path), AContentProfile, AEnableJavaScriptEngine);
  doc.SourceKind = hbdsFile;
  doc.SourceRef = path;
  PushDocument(doc);
  return true;
}

THtmlBrowserDocument THtmlBrowserSession::DocumentFromLoadResult(const QString& AUrl,
                                                                 const THtmlBrowserDocumentLoadResult& ALoadResult,
                                                                 THtmlViewerContentProfile AContentProfile,
                                                                 bool AEnableJavaScriptEngine)
{
  THtmlBrowserDocument doc;
  doc.SourceKind = hbdsUrl;
  doc.SourceRef = AUrl;
  doc.RequestedUrl = AUrl;
  doc.FinalUrl = HtmlLoadTrim(ALoadResult.FinalUrl);
  // Without a reported final URL the requested one stands in, which also keeps BaseUrl filled for
  // relative links.
  if (doc.FinalUrl.isEmpty()) doc.FinalUrl = AUrl;
  doc.BaseUrl = doc.FinalUrl;
  doc.Html = ALoadResult.Html;
  doc.Title = TitleFromHtml(doc.Html);
  doc.PreloadHints = ALoadResult.PreloadHints;
  doc.ContentProfile = AContentProfile;
  doc.EnableJavaScriptEngine = AEnableJavaScriptEngine;
  return doc;
}

bool THtmlBrowserSession::LoadUrl(const QString& AUrl, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine)
{
  const QString url = HtmlLoadTrim(AUrl);
  if (url.isEmpty()) return false;
  THtmlBrowserDocumentLoadResult loaded;
  // A failed load returns before the push, so the current page and its forward entries survive.
  if (!LoadBrowserDocumentUrl(url, loaded)) return false;
  PushDocument(DocumentFromLoadResult(url, loaded, AContentProfile, AEnableJavaScriptEngine));
  return true;
}

// Adds a history entry for a move within the current page, reusing its HTML without loading. False
// means that the URL is blank, that there is no page, or that it names another document.
bool THtmlBrowserSession::NavigateSameDocument(const QString& AUrl)
{
  const QString url = HtmlLoadTrim(AUrl);
  if (!HasDocument() || url.isEmpty()) return false;
  const THtmlBrowserDocument& current = FHistory[size_t(FHistoryIndex)];
  QString reference = HtmlLoadTrim(current.FinalUrl);
  if (reference.isEmpty()) reference = HtmlLoadTrim(current.RequestedUrl);
  if (reference.isEmpty()) reference = HtmlLoadTrim(current.BaseUrl);
  if (!IsSameDocumentUrl(reference, url)) return false;
  // Works on a copy, because the entry being left must keep its own URLs and scroll position for
  // GoBack.
  THtmlBrowserDocument moved = current;
  moved.RequestedUrl = url;
  moved.FinalUrl = url;
  moved.HasScrollPosition = false;
  moved.ScrollPosition = QPointF(0, 0);
  PushDocument(moved);
  return true;
}

void THtmlBrowserSession::UpdateCurrentScrollPosition(const QPointF& APosition)
{
  if (!HasDocument()) return;
  THtmlBrowserDocument& current = FHistory[size_t(FHistoryIndex)];
  current.HasScrollPosition = true;
  // Negative offsets are raised to 0, so (-5, 40) is stored as (0, 40).
  current.ScrollPosition = QPointF(std::max(0.0, APosition.x()), std::max(0.0, APosition.y()));
}

bool THtmlBrowserSession::GoBack()
{
  if (!CanGoBack()) return false;
  --FHistoryIndex;
  Changed();
  return true;
}

bool THtmlBrowserSession::GoForward()
{
  if (!CanGoForward()) return false;
  ++FHistoryIndex;
  Changed();
  return true;
}

QString FileNameToUrl(const QString& AFileName)
{
  QString path = QFileInfo(AFileName).absoluteFilePath();
  path.replace(u'\\', u'/');
  path.replace(u' ', QStringLiteral("%20"));
  // An absolute path already begins with "/": "file://" and it give the three slashes.
  if (path.startsWith(u'/')) path.remove(0, 1);
  return QStringLiteral("file:///") + path;
}

QString TitleFromHtml(const QString& AHtml)
{
  // The lazy group stops at the first closing tag, and the flags let the match ignore case and
  // span lines.
  const TFvRegexMatch m = CachedRegExMatch(AHtml, QStringLiteral("(?is)<title\\b[^>]*>(.*?)</title>"));
  if (m.Start < 0) return {};
  const QString inner = m.Group(AHtml, 1);
  QString out;
  out.reserve(inner.size());
  // Remembers that the last character written was a space, so a run of white space becomes one:
  // "a", line feed, two spaces, "b" gives "a b". The final trim removes what is left at the ends.
  bool space = false;
  for (const QChar c : inner) {
    // The white space of the pattern language: ASCII only.
    const bool white = c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13);
    if (white) {
      if (!space) out += u' ';
      space = true;
    } else {
      out += c;
      space = false;
    }
  }
  return HtmlLoadTrim(out);
}
