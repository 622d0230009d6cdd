#pragma once
// Time for the docking manager's timers (the flyout tick, the delayed automatic save) and its
// hover and leave measurements. The default runs on Qt timers and a monotonic clock; a test puts
// a manual clock in place and advances it instead of waiting. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

class TombDockTimer {
public:
  virtual ~TombDockTimer() = default;
  // (Re)starts the interval from now.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};

class TombDockClock {
public:
  virtual ~TombDockClock() = default;
  // Milliseconds of a monotonic clock; wraps like a 32-bit tick count.
  virtual uint32_t NowMs();
  // A stopped timer that calls AOnTick every AIntervalMs while it runs.
  virtual std::unique_ptr<TombDockTimer> CreateTimer(int AIntervalMs, std::function<void()> AOnTick);
};

// The process-wide default clock.
TombDockClock& DefaultDockClock();
