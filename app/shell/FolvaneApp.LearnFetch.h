#pragma once
// The daily fetch of learning data for invoice recognition. The fetch itself talks to the
// maker's learning service; the program installs it with FvLearnSetFetcher once that service
// is bound. Until then the daily fetch has nothing to run and starts nothing.
//
// Learning is on unless the setting "lernen.aktiv" is other than "1"; a fetch is due when
// "lernen.abholen.zuletzt" (ISO 8601, UTC) is missing, unreadable or at least 24 whole hours
// back.
//
// Threads: FvLearnFetchDaily and the ticks run on the UI thread; the fetcher runs on a pool
// thread, one at a time, and its errors are swallowed. Nothing here raises.

#include <QDateTime>
#include <functional>

// Whether learning is on: FvLearnEnabled of the learning store.
bool FvLearnFetchDue(const QDateTime& ANowUtc = QDateTime::currentDateTimeUtc());

// AFull: the shared models too (a due fetch), else only the base models.
using TfvLearnFetcher = std::function<void(bool AFull)>;
void FvLearnSetFetcher(TfvLearnFetcher AFetcher);

// Starts the schedule once per process when learning is on and a fetcher is installed: a
// first tick 60 s from now (full when due, else base models only), then hourly ticks that
// fetch when due. Returns at once; true when the schedule runs (now or already).
bool FvLearnFetchDaily();
// One tick of the schedule (the timer calls it; tests call it directly). True when a fetch
// was started on a pool thread.
bool FvLearnFetchTick(bool AFirst);
