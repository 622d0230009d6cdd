/*
 * Runs viewer timers on one of two time sources: Qt's event loop, or a manual clock whose time
 * moves only inside Advance. In the manual case clock and timer share one entry with interval, due
 * time and callback; the clock finds it through its map to fire it, the timer object starts and
 * stops it. Timers hold the clock's state weakly, so neither has to outlive the other.
 */
#include "html/viewer/control/FvHtml.Viewer.Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <map>

namespace {

class TQtViewerTimer : public THtmlViewerTimer {
public:
  TQtViewerTimer(int AIntervalMs, std::function<void()> AOnTick)
  {
    FTimer.setInterval(AIntervalMs);
    QObject::connect(&FTimer, &QTimer::timeout, [tick = std::move(AOnTick)] { tick(); });
  }
  void Start() override { FTimer.start(); }
  void Stop() override { FTimer.stop(); }
  bool Active() const override { return FTimer.isActive(); }
  int IntervalMs() const override { return FTimer.interval(); }

private:
  QTimer FTimer;
};

}  // namespace

int64_t THtmlViewerClock::NowMs()
{
  // Set up by the first call, so times count from that call and only their differences carry
  // meaning.
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}

std::unique_ptr<THtmlViewerTimer> THtmlViewerClock::CreateTimer(int AIntervalMs, std::function<void()> AOnTick)
{
  return std::make_unique<TQtViewerTimer>(AIntervalMs, std::move(AOnTick));
}

THtmlViewerClock& DefaultHtmlViewerClock()
{
  static THtmlViewerClock clock;
  return clock;
}

// ---- Manual clock ----

namespace {

struct TManualTimerEntry {
  int Interval = 1;
  bool Active = false;
  int64_t Due = 0;
  std::function<void()> Tick;
};

}  // namespace

struct THtmlViewerManualClock::TState {
  int64_t Now = 0;
  uint64_t NextId = 1;
  // By id, so a tie fires in creation order.
  std::map<uint64_t, std::shared_ptr<TManualTimerEntry>> Timers;
};

namespace {

class TManualViewerTimer : public THtmlViewerTimer {
public:
  TManualViewerTimer(std::weak_ptr<THtmlViewerManualClock::TState> AState, uint64_t AId,
                     std::shared_ptr<TManualTimerEntry> AEntry)
      : FState(std::move(AState)), FId(AId), FEntry(std::move(AEntry))
  {
  }
  ~TManualViewerTimer() override
  {
    if (auto State = FState.lock()) State->Timers.erase(FId);
  }
  void Start() override
  {
    auto State = FState.lock();
    FEntry->Active = true;
    // Starting a running timer pushes its due time back. Without the clock the entry is in no map,
    // so it can turn active but never fires.
    FEntry->Due = (State ? State->Now : 0) + FEntry->Interval;
  }
  void Stop() override { FEntry->Active = false; }
  bool Active() const override { return FEntry->Active; }
  int IntervalMs() const override { return FEntry->Interval; }

private:
  std::weak_ptr<THtmlViewerManualClock::TState> FState;
  uint64_t FId;
  std::shared_ptr<TManualTimerEntry> FEntry;
};

}  // namespace

THtmlViewerManualClock::THtmlViewerManualClock() : FState(std::make_shared<TState>()) {}
THtmlViewerManualClock::~THtmlViewerManualClock() = default;

int64_t THtmlViewerManualClock::NowMs() { return FState->Now; }

std::unique_ptr<THtmlViewerTimer> THtmlViewerManualClock::CreateTimer(int AIntervalMs, std::function<void()> AOnTick)
{
  auto Entry = std::make_shared<TManualTimerEntry>();
  // At least 1, since Advance would loop forever on a due time that does not move.
  Entry->Interval = std::max(1, AIntervalMs);
  Entry->Tick = std::move(AOnTick);
  const uint64_t Id = FState->NextId++;
  FState->Timers.emplace(Id, Entry);
  return std::make_unique<TManualViewerTimer>(FState, Id, Entry);
}

void THtmlViewerManualClock::Advance(int64_t AMs)
{
  // Keeps the state alive if a tick destroys the clock.
  const std::shared_ptr<TState> State = FState;
  const int64_t Target = State->Now + std::max<int64_t>(0, AMs);
  // Searches afresh after each tick, because a tick may add, remove or restart timers. For a 100
  // ms timer started at 0, Advance(250) ticks at 100 and 200 and leaves Now at 250 and Due at 300.
  for (;;) {
    std::shared_ptr<TManualTimerEntry> Next;
    for (const auto& [Id, Entry] : State->Timers) {
      if (Entry->Active && Entry->Due <= Target && (!Next || Entry->Due < Next->Due)) Next = Entry;
    }
    if (!Next) break;
    State->Now = std::max(State->Now, Next->Due);
    // Moved on before the tick, so a Start inside the tick has the last word.
    Next->Due += Next->Interval;
    // The entry stays alive through the tick even when the tick destroys its timer.
    const std::function<void()> Tick = Next->Tick;
    if (Tick) Tick();
  }
  State->Now = Target;
}

int THtmlViewerManualClock::ActiveTimerCount() const
{
  return int(std::count_if(FState->Timers.begin(), FState->Timers.end(), [](const auto& P) { return P.second->Active; }));
}
