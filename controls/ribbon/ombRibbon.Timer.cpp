/*
 * Wraps a single-shot QTimer and hands it out through a replaceable factory.
 */
#include "controls/ribbon/ombRibbon.Timer.h"

#include <QTimer>

namespace {

class TQtRibbonTimer final : public IOmbRibbonTimer {
public:
  TQtRibbonTimer()
  {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FCallback) FCallback();
    });
  }
  void Start(int AIntervalMs, std::function<void()> ACallback) override
  {
    // A second Start replaces the pending callback and restarts the interval, so only the later
    // callback runs.
    FCallback = std::move(ACallback);
    FTimer.start(AIntervalMs);
  }
  void Stop() override { FTimer.stop(); }
  bool IsActive() const override { return FTimer.isActive(); }

private:
  QTimer FTimer;
  std::function<void()> FCallback;
};

TOmbRibbonTimerFactory& Factory()
{
  static TOmbRibbonTimerFactory f;
  return f;
}

}  // namespace

void SetOmbRibbonTimerFactory(TOmbRibbonTimerFactory AFactory) { Factory() = std::move(AFactory); }

std::unique_ptr<IOmbRibbonTimer> CreateOmbRibbonTimer()
{
  // The factory is looked up at each call, so replacing it affects later timers, not those already
  // handed out.
  if (Factory()) return Factory()();
  return std::make_unique<TQtRibbonTimer>();
}
