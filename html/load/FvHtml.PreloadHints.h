#pragma once
// Preload hints and URL resolution of the viewer's browser loader: the style sheets, images,
// scripts and fonts a document will need, found in its HTML and CSS text before any DOM exists,
// and references made absolute against a base URL (on QUrl). Pure functions: any thread.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>

#include <vector>

// A base URL that cannot be parsed, or has no scheme.
FV_DECLARE_EXCEPTION(EHtmlUriError, Exception);

enum THtmlBrowserPreloadKind { hbpkUnknown = 0, hbpkStylesheet = 1, hbpkImage = 2, hbpkScript = 3, hbpkFont = 4 };

struct THtmlBrowserPreloadHint {
  QString Url;  // never empty; absolute when a base was given
  THtmlBrowserPreloadKind Kind = hbpkUnknown;
  QString Media;     // the link element's media attribute
  QString MimeType;  // the link element's type attribute
};

// In discovery order, without two hints of the same URL (ignoring case) and kind.
std::vector<THtmlBrowserPreloadHint> DiscoverPreloadHints(const QString& AHtml, const QString& ABaseUrl);
// Raises EHtmlUriError when a relative reference meets a base that cannot be parsed.
QString ResolveBrowserUrl(const QString& ABaseUrl, const QString& AReference);
// The URL a document's relative references resolve against: the href of its first base element
// that has one, resolved against ADocumentUrl; ADocumentUrl when there is none or it cannot be
// resolved.
QString DocumentBaseUrl(const QString& AHtml, const QString& ADocumentUrl);
// Whether a navigation from A to B only moves inside the same page.
bool IsSameDocumentUrl(const QString& A, const QString& B);

// The value of an attribute in a tag's text; the name matches after any word boundary, so
// "data-rel" also answers for "rel".
QString GetTagAttributeValue(const QString& ATag, const QString& AName);
THtmlBrowserPreloadKind PreloadKindFromAs(const QString& AValue);
// By the URL's ending; a query or fragment after the extension gives hbpkUnknown.
THtmlBrowserPreloadKind PreloadKindFromUrl(const QString& AUrl);
