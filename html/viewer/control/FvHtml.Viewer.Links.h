#pragma once
// Links of the viewer: the activation record a click on a link becomes (the target and what the
// anchor says about downloading it), and the DOM half of "#fragment" navigation: decoding the
// fragment, finding its target element and the node ids whose painted content stands for a
// node. The viewport's link and navigation operations (ActivateLinkAt, TryGetLinkActivationAt,
// TryGetFirstLinkActivation, ScrollToHtmlFragment, LinkHrefAt) are defined in
// FvHtml.Viewer.Links.cpp and search the scene through FvHtml.Viewer.Lookups.h.
//
// Pure functions: nothing raises (a failing parse loses only the download information), any
// thread; nodes are borrowed from the caller's document.
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class THtmlDomDocument;
class THtmlNode;

struct THtmlViewerLinkActivation {
  QString Href;  // trimmed; empty: no link
  bool HasDownloadAttribute = false;
  QString SuggestedFileName;  // the download attribute's value, possibly empty
};

using THtmlViewerLinkActivateEvent = std::function<void(QObject* ASender, const THtmlViewerLinkActivation& ALink)>;

// The anchor behind a link: from ANodeId up through its ancestors the first "a" whose href equals
// AHref exactly; else the one "a" of the document with that href when there is exactly one;
// else null. ADocument is borrowed; the node belongs to it.
const THtmlNode* FindLinkAnchor(THtmlDomDocument& ADocument, const QString& AHref, uint64_t ANodeId);

// Fills ALink (reset first) for the link AHref found at node ANodeId of AHtml's DOM. False only
// for a target that is empty after trimming.
bool BuildLinkActivation(const QString& AHtml, const QString& AHref, uint64_t ANodeId, THtmlViewerLinkActivation& ALink);
// The same over an already parsed document (null: no download information).
bool BuildLinkActivation(THtmlDomDocument* ADocument, const QString& AHref, uint64_t ANodeId, THtmlViewerLinkActivation& ALink);
// A link to the document itself (an empty href, kHtmlSelfLinkHref in the layout) made the base URL
// without its fragment, as browsers resolve it; any other href, or no base known, stays.
QString ResolveSelfLinkHref(const QString& AHref, const QString& ABaseUrl);

// The fragment as navigation reads it: one leading "#" removed, "+" kept as a plus sign, %XX
// sequences decoded as UTF-8.
QString DecodeHtmlFragment(const QString& AFragment);
// The element a fragment names: the first element (document order) whose id equals it exactly,
// else the first "a" whose name equals it; null when none.
const THtmlNode* FindHtmlFragmentTarget(const THtmlNode* ARoot, const QString& AFragment);
// The node ids painted content of ANode's subtree carries: every node's own id, the ids that
// nested-HTML annotations name (a text node's preceding source-id comment, an element's
// source-id attribute). Bounded by the subtree's size.
QSet<uint64_t> HtmlNodeScrollIds(const THtmlNode* ANode);
