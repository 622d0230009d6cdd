#pragma once
// The process-wide layout cache in front of BuildHtmlLayout: keyed by digests of the HTML and
// extra style texts, the widths and the device size; least recently used entries go first
// once it holds more than 2,048 block arrays or more than 64 MiB of them (estimated). Entries
// are shared: callers get the cached array itself and copy before changing it. One lock,
// held only for look-up and insertion, never during a build; any thread may call.

#include "html/layout/FvHtml.LayoutModel.h"

#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Dom.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

using THtmlLayoutBlocksPtr = std::shared_ptr<const QList<THtmlLayoutBlock>>;

inline constexpr int kLayoutCacheMaxEntries = 2048;
inline constexpr int64_t kLayoutCacheMaxBytes = 64ll * 1024 * 1024;

// MD5(html) "|style=" MD5(style) "|" width "|" media width "|dev=" device width "x" height,
// numbers rounded half to even.
QString LayoutCacheKey(const QString& AHtml, const QString& AExtraStyle, float AViewportWidth, float AMediaWidth);
// Same contract as BuildHtmlLayout (and raises what it raises; nothing is cached then).
THtmlLayoutBlocksPtr BuildCachedHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle);
// The same, a miss built from ATree when not null (taken as ParseHtmlTree(AHtml)) and with
// AWarmSheet (see BuildHtmlLayout).
THtmlLayoutBlocksPtr BuildCachedHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle,
                                           std::unique_ptr<THtmlNode> ATree, std::unique_ptr<THtmlCssStylesheet> AWarmSheet = nullptr);
// What a block array costs the cache: records, strings and nested arrays.
int64_t EstimateLayoutBlocksBytes(const QList<THtmlLayoutBlock>& ABlocks);

struct THtmlLayoutCacheStats {
  int Entries = 0;
  int64_t Bytes = 0;
};
THtmlLayoutCacheStats HtmlLayoutCacheStats();
bool HtmlLayoutCacheContains(const QString& AKey);
void ClearHtmlLayoutCache();
// The bounds (tests lower the byte bound to see it work); values of 0 or less restore defaults.
void SetHtmlLayoutCacheBounds(int AMaxEntries, int64_t AMaxBytes);

// Appends one start-up trace line when OMBBROWSER_BOOTSTRAP_TRACE is set: to
// "ombbrowser-unit-bootstrap.log" in the per-user runtime folder, never following a link.
// Best effort; errors are swallowed.
void WriteBootstrapTrace(const QString& AMessage);
QString BootstrapTracePath();
