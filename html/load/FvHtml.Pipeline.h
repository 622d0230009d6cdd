#pragma once
// The road of one document to the viewport: the mail or generic preparation by content profile,
// the viewport visibility filter, the layout with its preload-hint scan, and a fixed fallback
// ladder (strict, lenient, plain text) that reacts only to code-page errors and to an empty
// layout. A process-wide cache keeps the last 24 prepared documents; its key covers the text,
// every option and the device (screen) size, since device-width media queries change the blocks.
// Any thread, several at once; the cache's lock is never held during preparation or layout.

#include "html/layout/FvHtml.LayoutModel.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrepareCore.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// The silent abort of a cancelled preparation; never taken for a code-page error.
FV_DECLARE_EXCEPTION(EHtmlPreparationCancelled, Exception);
// A failed parallel hint scan.
FV_DECLARE_EXCEPTION(EHtmlPreparationError, Exception);

// A value record; copies share the two implicitly shared arrays.
struct THtmlPreparedDocument {
  QString SourceHtml;
  QString PreparedHtml;
  QList<THtmlLayoutBlock> Blocks;
  QList<THtmlBrowserPreloadHint> PreloadHints;
  bool UsedFallback = false;
  int64_t PrepareElapsedMs = 0;
  int64_t LayoutElapsedMs = 0;
  int64_t TotalElapsedMs = 0;
  float ViewportWidth = 0;
  bool JavaScriptApplied = false;
  QString JavaScriptEngineName;
  QString JavaScriptDiagnostic;
};

// True asks the pipeline to stop; may be empty. May be called from a pool thread.
using THtmlViewerPrepareCancelQuery = std::function<bool()>;

inline constexpr int kPreparedDocumentCacheCapacity = 24;
// Prepared texts of this many UTF-16 code units or more are scanned for hints in parallel.
inline constexpr qsizetype kParallelHintScanMinLength = 32768;

THtmlPreparedDocument PrepareHtmlDocument(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                          const THtmlViewerPrepareCancelQuery& AShouldCancel = {});
// The plain-text fallback document of the text.
QString BuildFallbackHtmlDocument(const QString& AHtml);
// The layout step: both outputs are emptied first; raises what the layout raises.
void BuildLayoutAndDiscoverResources(const QString& APreparedHtml, float AViewportWidth, const QString& ABaseUrl,
                                     QList<THtmlLayoutBlock>& ABlocks, QList<THtmlBrowserPreloadHint>& AHints,
                                     const THtmlViewerPrepareCancelQuery& AShouldCancel = {});

// The conversion error a multi-byte target code page raises (German or English wording).
bool IsCodePageSensitiveError(const QString& AMessage);
// MD5 of the sanitised text, then profile, viewport, device size, base URL and script options.
QString BuildPreparedDocumentCacheKey(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions);
bool PreparedDocumentCacheContains(const QString& AKey);
int PreparedDocumentCacheSize();
void ClearPreparedDocumentCache();

// The steps the pipeline calls, replaceable so that tests can raise the errors of other
// platforms; an empty member (or a default-constructed record) restores the real step.
struct THtmlPipelineSteps {
  std::function<QString(const QString&, const THtmlViewerPrepareOptions&, THtmlViewerJavaScriptResult&)> Strict;
  std::function<QString(const QString&, const THtmlViewerPrepareOptions&)> Lenient;
  std::function<void(const QString&, float, const QString&, QList<THtmlLayoutBlock>&, QList<THtmlBrowserPreloadHint>&,
                     const THtmlViewerPrepareCancelQuery&)>
      Layout;
  std::function<int64_t()> ClockMs;  // monotonic milliseconds
};
void SetHtmlPipelineSteps(THtmlPipelineSteps ASteps);
