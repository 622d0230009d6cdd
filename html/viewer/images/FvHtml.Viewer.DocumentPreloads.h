#pragma once
// Document preloads: once per document a background thread fetches the document's preload hints
// (style sheets, images, scripts, fonts) through the shared resource loader, so that its memory
// cache is warm when layout and the image workers ask for them. The bytes are dropped; failures
// are logged per hint ("MAILHTML") and the preload still completes.
//
// Threads: StartDocumentPreloads, CancelDocumentPreloads and the completions on the UI thread;
// the fetches on their own threads. A cancel ends its owner's fetches at the loader's next cancel
// checkpoint without waiting; the shutdown of the shared viewer state stops and joins them all.
// Either drops completions not yet delivered. Nothing here raises.
#include "html/load/FvHtml.PreloadHints.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Fetches AHints in order on a new thread: style sheets as text, images (never data: images nor
// images the persistent image cache holds), everything else as bytes. A remote hint of any kind
// only when AAllowRemoteImages holds (remote sheets and fonts track as remote images do); local
// files only when ARequesterBaseUrl is local. ADone then runs on the UI thread (queued). AOwner
// (a viewport's serial; 0: none) names the job for CancelDocumentPreloads; a start cancels the
// owner's earlier jobs. False (nothing started, ADone never runs) when the shared viewer state is
// not set up.
bool StartDocumentPreloads(uint64_t AOwner, std::vector<THtmlBrowserPreloadHint> AHints, bool AAllowRemoteImages,
                           const QString& ARequesterBaseUrl, std::function<void()> ADone);
// Cancels the running jobs of AOwner (a new document, or the owner is gone): their fetches stop,
// their completions never run. Does not wait; nothing for 0.
void CancelDocumentPreloads(uint64_t AOwner);
// Stops and joins every preload thread; their completions are dropped. Later starts work again.
void StopDocumentPreloads();
// Preload threads that have finished their fetches since the process started.
int FinishedDocumentPreloadCount();
// Blocks until at least ACount preload threads have finished (their completion posted).
void WaitForFinishedDocumentPreloads(int ACount);
// Blocks until every preload thread started so far has finished (completions posted, not run).
void WaitForDocumentPreloadsIdle();
