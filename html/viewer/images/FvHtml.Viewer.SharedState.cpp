#include "html/viewer/images/FvHtml.Viewer.SharedState.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// The nesting count and the exit hook. Never held while the workers are joined or a queued call
// is posted: a finishing worker posts its result and must not wait for this lock.
std::mutex GNestLock;
int GNesting = 0;
QCoreApplication* GHookedApp = nullptr;  // the application whose destruction releases the state
bool GAtExitHooked = false;

// The UI thread's receiver of queued calls.
std::mutex GReceiverLock;
QObject* GReceiver = nullptr;
std::atomic<QThread*> GUiThread{nullptr};

void ReleaseAllNestings()
{
  int nesting = 0;
  {
    std::scoped_lock lock(GNestLock);
    nesting = GNesting;
  }
  while (nesting-- > 0) ReleaseSharedViewerState();
}

void ReleaseAtAppExit()
{
  {
    std::scoped_lock lock(GNestLock);
    GHookedApp = nullptr;
  }
  ReleaseAllNestings();
}

void ReleaseAtProcessExit() { ReleaseAllNestings(); }

void CreateReceiver()
{
  QObject* receiver = new QObject;
  std::scoped_lock lock(GReceiverLock);
  GReceiver = receiver;
  GUiThread.store(QThread::currentThread());
}

void DestroyReceiver()
{
  QObject* receiver = nullptr;
  {
    std::scoped_lock lock(GReceiverLock);
    receiver = GReceiver;
    GReceiver = nullptr;
    GUiThread.store(nullptr);
  }
  if (!receiver) return;
  // Calls still queued to it are dropped with it.
  if (receiver->thread() == QThread::currentThread())
    delete receiver;
  else
    receiver->deleteLater();
}

}  // namespace

void InitializeSharedViewerState()
{
  {
    std::scoped_lock lock(GNestLock);
    if (++GNesting > 1) return;
  }
  // The image and scene tables are html/scene's, kept for the process; here the receiver of the
  // UI thread, then the queue's workers (the live list exists from the start, empty).
  CreateReceiver();
  StartHtmlImageWorkers();
}

void ReleaseSharedViewerState()
{
  {
    std::scoped_lock lock(GNestLock);
    if (GNesting == 0) return;
    if (--GNesting > 0) return;
  }
  // Workers first (they post to the receiver), then what they fed, then the caches and adapters
  // the viewers' layouts used. The bitmap tables stay with html/scene for the process.
  StopImageWorkers();
  StopDocumentPreloads();
  ComponentLog(QStringLiteral("MAILHTML"),
               QStringLiteral("shared viewer state released, image workers running: %1").arg(ImageWorkerCount()));
  DestroyReceiver();
  ClearLoadedImageRefreshes();
  ReleaseSharedMeasureCache();
  ClearSceneCaches();
  ReleaseSharedSceneAdapters();
}

void EnsureSharedViewerState()
{
  bool initialize = false, hookApp = false, hookExit = false;
  QCoreApplication* app = QCoreApplication::instance();
  {
    std::scoped_lock lock(GNestLock);
    initialize = GNesting == 0;
    if (app && GHookedApp != app) {
      GHookedApp = app;
      hookApp = true;
    } else if (!app && !GAtExitHooked) {
      GAtExitHooked = true;
      hookExit = true;
    }
  }
  if (initialize) InitializeSharedViewerState();
  // Runs when the application object is destroyed: after the UI, before the statics go.
  if (hookApp) qAddPostRoutine(ReleaseAtAppExit);
  if (hookExit) std::atexit(ReleaseAtProcessExit);
}

bool SharedViewerStateActive()
{
  std::scoped_lock lock(GNestLock);
  return GNesting > 0;
}

int SharedViewerStateNesting()
{
  std::scoped_lock lock(GNestLock);
  return GNesting;
}

bool OnViewerUiThread()
{
  QThread* ui = GUiThread.load();
  return ui && ui == QThread::currentThread();
}

bool RunOnViewerUiThread(std::function<void()> AProc, bool AForceLater)
{
  if (!AProc) return false;
  if (!AForceLater && OnViewerUiThread()) {
    AProc();
    return true;
  }
  std::scoped_lock lock(GReceiverLock);
  if (!GReceiver) return false;
  return QMetaObject::invokeMethod(GReceiver, std::move(AProc), Qt::QueuedConnection);
}
