#pragma once
// The browser's document loader: a fetched page made ready for the viewer while it is still text.
// Linked style sheets are fetched and inlined with their @import rules, resource URLs are made
// absolute, a base element is added and the page's preload hints are listed. Every fetch goes
// through the shared resource loader; a failed fetch never fails a rewrite.
#include "html/load/FvHtml.BrowserResources.h"
#include "html/load/FvHtml.PreloadHints.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct THtmlBrowserDocumentLoadResult {
  QString Html;      // the rewritten document
  QString FinalUrl;  // after redirects when fetched, trimmed
  std::vector<THtmlBrowserPreloadHint> PreloadHints;
};

// Takes a web font declared by a page's @font-face rule for that page's document; true when the
// bytes made a usable font. The caller passes the registry of the document the fonts belong to,
// so that one page's fonts never reach another.
using THtmlWebFontRegistrar = std::function<bool(const QString& AFamily, const QByteArray& ABytes)>;

inline constexpr const char* kHtmlWebFontAccept =
    "font/woff2,font/woff,font/ttf,font/otf,application/font-sfnt;q=0.9,*/*;q=0.2";

bool IsBrowserLoadCancelled(const THtmlBrowserCancelQuery& AShouldCancel);

THtmlBrowserDocumentLoadResult LoadBrowserDocumentHtml(const QString& AHtml, const QString& AUrl,
                                                       const THtmlBrowserCancelQuery& AShouldCancel = {});
// False when the URL is blank, the fetch fails, the load is cancelled or nothing is left.
bool LoadBrowserDocumentUrl(const QString& AUrl, THtmlBrowserDocumentLoadResult& AResult,
                            const THtmlBrowserCancelQuery& AShouldCancel = {});
// Linked sheets inlined, then the document's own style blocks rewritten (imports inlined, URLs
// made absolute) and their @font-face rules handed to ARegisterFont when one is given.
QString InlineStyleBlockResources(const QString& AHtml, const QString& ABaseUrl,
                                  const THtmlBrowserCancelQuery& AShouldCancel = {},
                                  const THtmlWebFontRegistrar& ARegisterFont = {});

// The steps, public for their tests.
QString AbsolutizeCssUrls(const QString& ACss, const QString& ABaseUrl);
QString InlineCssImports(const QString& ACss, const QString& ABaseUrl, int ADepth,
                         const THtmlBrowserCancelQuery& AShouldCancel = {});
QString InlineLinkedStylesheets(const QString& AHtml, const QString& ABaseUrl,
                                const THtmlBrowserCancelQuery& AShouldCancel = {});
QString InjectBaseHref(const QString& AHtml, const QString& ABaseUrl);
QString AbsolutizeSrcset(const QString& ABaseUrl, const QString& ASrcset);
QString AbsolutizeResourceUrls(const QString& AHtml, const QString& ABaseUrl);
void RegisterCssFontFaces(const QString& ACss, const QString& ABaseUrl, const THtmlBrowserCancelQuery& AShouldCancel,
                          const THtmlWebFontRegistrar& ARegisterFont);
