#pragma once
// The start-up screen of a normal start and the logo control. The screen shows the steps of
// the main window's construction with a never-decreasing bar, a closing message, and closes
// itself at least 2.5 s after it appeared and at least 1.2 s after that message.
//
// UI thread only. Nothing here raises; a screen that cannot be built is skipped.

#include "app/shell/FolvaneApp.Branding.h"

#include <QWidget>
#include <functional>

class QSvgWidget;
class QTimer;

// The logo, ASize square, inside AParent (which owns it), not taking mouse input.
QSvgWidget* FvCreateLogo(QWidget* AParent, double ASize);

class TfvStartupForm : public QWidget {
public:
  TfvStartupForm();
  void SetStep(const QString& AStatus, const QString& ADetail, float AProgress);
  void CloseTimerTick();

  int64_t ShownAt() const noexcept { return FShownAt; }
  void SetShownAt(int64_t AMs) { FShownAt = AMs; }
  QTimer* CloseTimer() const noexcept { return FCloseTimer; }
  void StartCloseTimer(int AMs);
  float Progress() const noexcept { return FProgress.Value(); }
  QString Status() const { return FStatus; }
  QString Detail() const { return FDetail; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  QString FStatus;
  QString FDetail;
  TfvStartupProgress FProgress;
  int64_t FShownAt = 0;
  QTimer* FCloseTimer = nullptr;
};

void FvStartupShow();
void FvStartupStep(const QString& AStatus, const QString& ADetail, float AProgress);
void FvStartupFinish(const QString& ADetail);
void FvStartupHideNow();
bool FvStartupVisible();
TfvStartupForm* FvStartupForm();  // the current screen (borrowed) or null
// The native name of the current language; "Deutsch" when it is not among the languages.
QString FvStartupLanguageName();
// The millisecond clock of the screen's timing (tests install their own; empty: steady).
void FvStartupSetClock(std::function<int64_t()> AClock);
