/*
 * Implements the dock clock and its timers on Qt's elapsed timer and QTimer.
 */
#include "controls/dock/widgets/ombDockManager.Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class TQtDockTimer : public TombDockTimer {
public:
  TQtDockTimer(int AIntervalMs, std::function<void()> AOnTick)
  {
    FTimer.setInterval(AIntervalMs);
    // The timer repeats until stopped. FTimer is the sender, so destroying this object ends the
    // connection and with it the callback.
    QObject::connect(&FTimer, &QTimer::timeout, [tick = std::move(AOnTick)] { tick(); });
  }
  void Start() override { FTimer.start(); }
  void Stop() override { FTimer.stop(); }
  bool Active() const override { return FTimer.isActive(); }

private:
  QTimer FTimer;
};

}  // namespace

uint32_t TombDockClock::NowMs()
{
  // Starts on the first call, so values count from then and mean something only as differences.
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Never 0: the manager uses 0 for "no time recorded".
  return uint32_t(started.elapsed()) + 1;
}

std::unique_ptr<TombDockTimer> TombDockClock::CreateTimer(int AIntervalMs, std::function<void()> AOnTick)
{
  return std::make_unique<TQtDockTimer>(AIntervalMs, std::move(AOnTick));
}

TombDockClock& DefaultDockClock()
{
  static TombDockClock clock;
  return clock;
}
