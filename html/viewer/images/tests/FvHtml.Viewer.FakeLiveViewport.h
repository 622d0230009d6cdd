/*
 * Stands in for a viewport in tests: the getters return plain fields the test sets, and the calls
 * made on it are counted or collected in other fields for the test to check. The constructor
 * enters it in the live list and the destructor takes it out, so its scope decides when it can be
 * reached.
 */
#pragma once
// A live viewport that records what loaded images ask of it; registered for its lifetime.
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "html/viewer/images/FvHtml.Viewer.LiveViewports.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class TFakeLiveViewport final : public IHtmlLiveViewport {
public:
  // Registered in the body, when the fields already have their initial values.
  explicit TFakeLiveViewport(QString AHtml = QString()) : Html(std::move(AHtml)) { RegisterLiveViewport(this); }
  // Runs before the fields are destroyed, so the list never holds a half-destroyed object.
  ~TFakeLiveViewport() override { UnregisterLiveViewport(this); }

  // The viewport's state as the tests set it.
  QString Html;
  QList<THtmlPaintItem> Items;
  bool Skeleton = false, RemoteAllowed = false, Suspended = false, Showing = true, Destroying = false;
  bool HasTimer = true, TimerActive = false;
  THtmlRemoteImageDemandKeys Demand;
  // Optional; runs inside RunDocumentLifecycleNow after the run has been counted.
  std::function<void()> OnLifecycle;

  // What happened to it.
  int WarmGeneration = 0, LifecycleRuns = 0, TimerStarts = 0, Repaints = 0;
  // Once set it stays set, until the test resets it.
  bool PendingLayoutRefresh = false;
  THtmlDocumentDirtyFlags Dirty = 0;
  QList<QStringList> Invalidated;
  QList<QPair<QString, bool>> Results;

  bool IsBeingDestroyed() const override { return Destroying; }
  const QString& DocumentHtml() const override { return Html; }
  bool ShowsDocumentSkeleton() const override { return Skeleton; }
  const QList<THtmlPaintItem>& SceneItems() const override { return Items; }
  bool AllowRemoteImages() const override { return RemoteAllowed; }
  bool SuspendAsyncRefresh() const override { return Suspended; }
  bool IsControlShowing() const override { return Showing; }
  void RaiseImageSceneWarmGeneration() override { ++WarmGeneration; }
  void SetPendingImageLayoutRefresh() override { PendingLayoutRefresh = true; }
  void InvalidateItemsForLoadedImages(const QStringList& AKeys) override { Invalidated.append(AKeys); }
  // Flags accumulate: 1 and then 4 leave 5.
  void AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags) override { Dirty |= AFlags; }
  bool HasImageLayoutRefreshTimer() const override { return HasTimer; }
  bool ImageLayoutRefreshTimerActive() const override { return TimerActive; }
  void StartImageLayoutRefreshTimer() override
  {
    // Counts repeated starts too, even while the timer is active.
    ++TimerStarts;
    TimerActive = true;
  }
  void RunDocumentLifecycleNow() override
  {
    ++LifecycleRuns;
    if (OnLifecycle) OnLifecycle();
  }
  void RepaintViewportControl() override { ++Repaints; }
  void HandleRemoteImageLoadResult(const QString& AKey, bool ASucceeded) override
  {
    // The demand for the key is released before the result is recorded.
    Demand.ReleaseRemoteImageDemand(AKey);
    Results.append({AKey, ASucceeded});
  }
};
