/*
 * Supplies the fixture for manager tests, with time, mouse position and screen limits under the
 * test's control. Each test gets a fresh manager whose callbacks append to one string list, so the
 * order of events can be compared as a whole. The platform is installed before the manager is
 * built and taken out after it is deleted, so the manager never runs without it.
 */
#pragma once
// A real manager in an 800 x 600 window, recording its events one line each, and a platform
// that leaves rectangles where they are so that float rectangles can be checked exactly.

#include "controls/dock/widgets/ombDockManager.Manager.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

class TRecordingDockPlatform : public TombDockPlatform {
public:
  QRectF LastClamped;
  QPointF Mouse;
  QRectF ClampToDisplays(const QRectF& ARect) override
  {
    LastClamped = ARect;
    return ARect;
  }
  QPointF MouseScreenPos() override { return Mouse; }
};

// Time moves only when a test advances it; due timers fire in deadline order.
class TManualDockClock : public TombDockClock {
public:
  // The clock keeps plain pointers to its timers and the destructor removes them again, so a timer
  // must not outlive its clock.
  struct TTimer : TombDockTimer {
    TManualDockClock* Clock;
    int Interval;
    std::function<void()> OnTick;
    bool Running = false;
    uint32_t Due = 0;
    TTimer(TManualDockClock* AClock, int AInterval, std::function<void()> AOnTick)
      : Clock(AClock), Interval(AInterval), OnTick(std::move(AOnTick)) {}
    ~TTimer() override { std::erase(Clock->Timers, this); }
    // Starting a running timer again moves its deadline to a full interval from now.
    void Start() override { Running = true; Due = Clock->Now + Interval; }
    void Stop() override { Running = false; }
    bool Active() const override { return Running; }
  };

  uint32_t Now = 1000;
  std::vector<TTimer*> Timers;

  uint32_t NowMs() override { return Now; }
  // The caller owns the timer. The list only refers to it.
  std::unique_ptr<TombDockTimer> CreateTimer(int AIntervalMs, std::function<void()> AOnTick) override
  {
    auto timer = std::make_unique<TTimer>(this, AIntervalMs, std::move(AOnTick));
    Timers.push_back(timer.get());
    return timer;
  }
  // With an interval of 100 started at 1000, Advance(250) ticks at 1100 and 1200 and ends at 1250,
  // with the next tick due at 1300.
  void Advance(uint32_t AMs)
  {
    const uint32_t end = Now + AMs;
    for (;;) {
      TTimer* next = nullptr;
      for (TTimer* t : Timers)
        if (t->Running && t->Due <= end && (!next || t->Due < next->Due)) next = t;
      if (!next) break;
      Now = next->Due;
      // The next deadline is set before the callback, so a tick that stops, restarts or deletes
      // its own timer has the last word.
      next->Due = Now + next->Interval;
      next->OnTick();
    }
    Now = end;
  }
};

class DockManagerTest : public testing::Test {
protected:
  TRecordingDockPlatform Platform;
  TManualDockClock Clock;
  QWidget TopLevel;
  TombDockManager* M = nullptr;
  QStringList Events;
  // While false, the close handler keeps the answer the manager proposes; true forces consent.
  bool AllowClose = false;

  void SetUp() override
  {
    SetDockPlatform(&Platform);
    TopLevel.resize(800, 600);
    M = new TombDockManager(&TopLevel, &Clock);
    M->resize(800, 600);
    M->OnPanelActivated = [this](TombDockManager&, TombDockPanel& P) { Events << "activated " + P.Id(); };
    M->OnPanelClose = [this](TombDockManager&, TombDockPanel& P, bool& ACanClose) {
      Events << "close? " + P.Id();
      if (AllowClose) ACanClose = true;
    };
    M->OnPanelClosed = [this](TombDockManager&, TombDockPanel& P) { Events << "closed " + P.Id(); };
    M->OnLayoutChanged = [this](TombDockManager&) { Events << "layout"; };
    TopLevel.show();
  }

  void TearDown() override
  {
    delete M;
    SetDockPlatform(nullptr);
  }

  TombDockPanel* Add(const QString& AId, TombDockPosition APosition = dkCenter, const QString& ATarget = {})
  {
    auto* content = new QLabel(AId);
    TombDockPanel* panel = M->AddPanel(AId, content, AId.toUpper(), APosition, ATarget);
    // Hands the label to the panel, which then deletes it. The caption is the id in capitals.
    panel->OwnsContent = true;
    return panel;
  }
};
