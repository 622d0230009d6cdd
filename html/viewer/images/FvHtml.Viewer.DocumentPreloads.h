#pragma once
// Document preloads: once per document a background thread fetches the document's preload hints
// (style sheets, images, scripts, fonts) through the shared resource loader, so that its memory
// cache is warm when layout and the image workers ask for them. The bytes are dropped; failures
// are logged per hint ("MAILHTML") and the preload still completes.
//
// Threads: StartDocumentPreloads and the completions on the UI thread; the fetches on their own
// threads, which the shutdown of the shared viewer state stops (at the loader's next cancel
// checkpoint) and joins, dropping completions not yet delivered. Nothing here raises.
#include "html/load/FvHtml.PreloadHints.h"

#include <QString>

#include <functional>
#include <vector>

// Fetches AHints in order on a new thread: style sheets as text, images only when they are not
// remote or AAllowRemoteImages holds, never data: images nor images the persistent image cache
// holds, everything else as bytes; local
// files only when ARequesterBaseUrl is local. ADone then runs on the UI thread (queued). False
// (nothing started, ADone never runs) when the shared viewer state is not set up.
bool StartDocumentPreloads(std::vector<THtmlBrowserPreloadHint> AHints, bool AAllowRemoteImages,
                           const QString& ARequesterBaseUrl, std::function<void()> ADone);
// Stops and joins every preload thread; their completions are dropped. Later starts work again.
void StopDocumentPreloads();
// Preload threads that have finished their fetches since the process started.
int FinishedDocumentPreloadCount();
// Blocks until at least ACount preload threads have finished (their completion posted).
void WaitForFinishedDocumentPreloads(int ACount);
// Blocks until every preload thread started so far has finished (completions posted, not run).
void WaitForDocumentPreloadsIdle();
