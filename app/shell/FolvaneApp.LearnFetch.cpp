/*
 * Runs an installed fetch function on a pool thread, one at a time. FvLearnFetchDaily arms one
 * process-wide timer, whose ticks look at the learning switch, the stored time of the last fetch
 * and the running flag. The fetcher must be installed before FvLearnFetchDaily, which otherwise
 * makes no timer and returns false.
 */
#include "app/shell/FolvaneApp.LearnFetch.h"

#include "app/shell/FolvaneApp.Learn.h"

#include "app/shell/FolvaneApp.Settings.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

namespace {

TfvLearnFetcher& Fetcher()
{
  static TfvLearnFetcher fetcher;
  return fetcher;
}

std::atomic<bool> GRunning{false};
QTimer* GSchedule = nullptr;

}  // namespace

bool FvLearnFetchDue(const QDateTime& ANowUtc)
{
  const QDateTime last =
      QDateTime::fromString(FvSettings().GetString(QStringLiteral("lernen.abholen.zuletzt"), QString()), Qt::ISODateWithMs);
  if (!last.isValid()) return true;
  // 86399 seconds back is not yet due, 86400 is.
  return last.secsTo(ANowUtc) >= 24 * 3600;
}

void FvLearnSetFetcher(TfvLearnFetcher AFetcher) { Fetcher() = std::move(AFetcher); }

bool FvLearnFetchTick(bool AFirst)
{
  if (!Fetcher() || !FvLearnEnabled()) return false;
  const bool due = FvLearnFetchDue();
  if (!due && !AFirst) return false;
  bool idle = false;
  if (!GRunning.compare_exchange_strong(idle, true)) return false;  // the last one still runs
  // The fetcher is copied into the task, so installing another one does not touch a running fetch.
  QThreadPool::globalInstance()->start([fetch = Fetcher(), due] {
    try {
      fetch(due);
    } catch (...) {
      // a failed fetch waits for the next tick
    }
    GRunning = false;
  });
  return true;
}

bool FvLearnFetchDaily()
{
  if (GSchedule) return true;
  if (!Fetcher() || !FvLearnEnabled() || !QCoreApplication::instance()) return false;
  GSchedule = new QTimer(QCoreApplication::instance());
  GSchedule->setSingleShot(true);
  QObject::connect(GSchedule, &QTimer::timeout, [] {
    // Single-shot marks the first tick; it is read before the timer turns hourly.
    const bool first = GSchedule->isSingleShot();
    FvLearnFetchTick(first);
    if (first) {
      GSchedule->setSingleShot(false);
      GSchedule->start(60 * 60 * 1000);
    }
  });
  GSchedule->start(60 * 1000);
  return true;
}
