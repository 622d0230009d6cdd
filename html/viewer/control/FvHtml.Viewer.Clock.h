#pragma once
// Time for the viewport's timers (resize debounce, image refresh, exact refinement, caret blink)
// and its stopwatches. The default clock runs on Qt timers and a monotonic clock; a test puts a
// manual clock in place and advances it instead of waiting. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

class THtmlViewerTimer {
public:
  virtual ~THtmlViewerTimer() = default;
  // (Re)starts the interval from now; the timer repeats until stopped.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  virtual int IntervalMs() const = 0;
};

class THtmlViewerClock {
public:
  virtual ~THtmlViewerClock() = default;
  // Milliseconds of a monotonic clock.
  virtual int64_t NowMs();
  // A stopped timer that calls AOnTick every AIntervalMs while it runs. The caller owns it.
  virtual std::unique_ptr<THtmlViewerTimer> CreateTimer(int AIntervalMs, std::function<void()> AOnTick);
};

// The process-wide default clock (Qt timers).
THtmlViewerClock& DefaultHtmlViewerClock();

// A clock that moves only when told. Its timers fire inside Advance, in the order of their due
// times (creation order on a tie); a timer may be created, started, stopped or destroyed from a
// tick. Timers and clock may be destroyed in either order.
class THtmlViewerManualClock : public THtmlViewerClock {
public:
  THtmlViewerManualClock();
  ~THtmlViewerManualClock() override;
  int64_t NowMs() override;
  std::unique_ptr<THtmlViewerTimer> CreateTimer(int AIntervalMs, std::function<void()> AOnTick) override;
  // Moves the time forward by AMs, firing every timer that falls due on the way.
  void Advance(int64_t AMs);
  int ActiveTimerCount() const;

  struct TState;

private:
  std::shared_ptr<TState> FState;
};
