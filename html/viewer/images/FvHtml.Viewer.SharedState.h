#pragma once
// The state every viewport of the process shares: the image tables and the scene caches (kept by
// html/scene), the live viewport list, the image load queue with its 16 workers, and the
// receiver through which work reaches the UI thread. Set up by the first viewport's
// construction, torn down once at program end (when the application object goes, or by an
// explicit call): workers stopped and joined, then the caches, adapters and tables released.
//
// Threads: the set-up and the shutdown run on the UI thread. Nothing here raises.
#include <functional>

// Counted: the first call creates the state and starts the workers, later calls only count.
void InitializeSharedViewerState();
// The counterpart: the call that brings the count to 0 stops the workers and frees everything.
// After it no viewport may exist.
void ReleaseSharedViewerState();
// What a viewport's construction calls: sets the state up when it is not there, and makes the
// program release it when the application object is destroyed (or at exit without one).
void EnsureSharedViewerState();
// The state is set up (count above 0).
bool SharedViewerStateActive();
int SharedViewerStateNesting();

// ---- The UI thread ----
// The thread the state was set up on.
bool OnViewerUiThread();
// Runs AProc on the UI thread: at once when called there (unless AForceLater), else queued in
// posting order. False (and dropped) when the state is not set up.
bool RunOnViewerUiThread(std::function<void()> AProc, bool AForceLater = false);
