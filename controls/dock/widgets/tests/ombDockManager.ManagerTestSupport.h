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

class DockManagerTest : public testing::Test {
protected:
  TRecordingDockPlatform Platform;
  QWidget TopLevel;
  TombDockManager* M = nullptr;
  QStringList Events;
  bool AllowClose = false;

  void SetUp() override
  {
    SetDockPlatform(&Platform);
    TopLevel.resize(800, 600);
    M = new TombDockManager(&TopLevel);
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
    panel->OwnsContent = true;
    return panel;
  }
};
