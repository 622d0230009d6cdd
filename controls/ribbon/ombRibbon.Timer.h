#pragma once
// One-shot timers of the ribbon controls behind a small interface, so tests can fire them by
// hand instead of waiting. The default factory makes QTimer-backed timers.
//
// A timer is owned by the control that asked for it. UI thread only; nothing raises.

#include <functional>
#include <memory>

class IOmbRibbonTimer {
public:
  virtual ~IOmbRibbonTimer() = default;
  // Arms the timer; ACallback runs once after AIntervalMs unless Stop comes first.
  virtual void Start(int AIntervalMs, std::function<void()> ACallback) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};

using TOmbRibbonTimerFactory = std::function<std::unique_ptr<IOmbRibbonTimer>()>;

// The factory new controls use; tests replace it (an empty value restores the default).
void SetOmbRibbonTimerFactory(TOmbRibbonTimerFactory AFactory);
std::unique_ptr<IOmbRibbonTimer> CreateOmbRibbonTimer();
