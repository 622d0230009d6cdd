#pragma once
// The browser session: the history of documents a host has shown (inline HTML, a file, a fetched
// page) with back and forward, each entry's scroll position and moves to another fragment of the
// same page. It keeps records only and owns no viewer: the host shows CurrentDocument whenever
// OnChanged fires. UI thread only; no lock. Fetch errors of LoadUrl and read errors of LoadFile
// pass through.
#include "html/load/FvHtml.BrowserDocument.h"
#include "html/load/FvHtml.PrepareCore.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

enum THtmlBrowserDocumentSourceKind { hbdsUnknown, hbdsInlineHtml, hbdsClipboard, hbdsFile, hbdsUrl };

struct THtmlBrowserDocument {
  THtmlBrowserDocumentSourceKind SourceKind = hbdsUnknown;
  QString SourceRef;     // full file name, requested address, or the caller's text
  QString RequestedUrl;  // fetched pages and same-document moves only
  QString FinalUrl;
  QString BaseUrl;
  QString Html;  // prepared, ready to show
  QString Title;
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  bool EnableJavaScriptEngine = false;
  bool HasScrollPosition = false;
  QPointF ScrollPosition;  // both coordinates >= 0
};

class THtmlBrowserSession {
public:
  THtmlBrowserSession() = default;
  THtmlBrowserSession(const THtmlBrowserSession&) = delete;
  THtmlBrowserSession& operator=(const THtmlBrowserSession&) = delete;

  std::function<void(THtmlBrowserSession*)> OnChanged;

  bool CanGoBack() const { return FHistoryIndex > 0; }
  bool CanGoForward() const { return FHistoryIndex >= 0 && FHistoryIndex < int(FHistory.size()) - 1; }
  bool HasDocument() const { return FHistoryIndex >= 0 && FHistoryIndex < int(FHistory.size()); }
  // A copy; an empty record without a current entry.
  THtmlBrowserDocument CurrentDocument() const;
  int HistoryCount() const { return int(FHistory.size()); }
  int HistoryIndex() const { return FHistoryIndex; }

  void Clear();
  void LoadHtml(const QString& AHtml, const QString& ABaseUrl, THtmlViewerContentProfile AContentProfile,
                bool AEnableJavaScriptEngine, const QString& ASourceRef, THtmlBrowserDocumentSourceKind ASourceKind);
  // False for a blank name or a missing file.
  bool LoadFile(const QString& AFileName, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);
  // Fetches and prepares the page on the calling thread; false (nothing changes) when that fails.
  bool LoadUrl(const QString& AUrl, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);
  // A new entry for another fragment of the current page; false when AUrl is another document.
  bool NavigateSameDocument(const QString& AUrl);
  // Stores the position in the current entry, without OnChanged.
  void UpdateCurrentScrollPosition(const QPointF& APosition);
  bool GoBack();
  bool GoForward();

  // Drops the forward history, appends ADocument as the current entry and fires OnChanged.
  void PushDocument(const THtmlBrowserDocument& ADocument);
  static THtmlBrowserDocument DocumentFromLoadResult(const QString& AUrl, const THtmlBrowserDocumentLoadResult& ALoadResult,
                                                     THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);

private:
  void Changed();

  std::vector<THtmlBrowserDocument> FHistory;
  int FHistoryIndex = -1;
};

// "file:///" and the full path with "\" as "/" and spaces as "%20"; nothing else is escaped.
QString FileNameToUrl(const QString& AFileName);
// The first title element's text, white space runs as one space, trimmed; character references
// stay as written.
QString TitleFromHtml(const QString& AHtml);
