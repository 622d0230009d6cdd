#pragma once
// The busy service's window: a small borderless window over the main window with title,
// status, elapsed time and progress bar, and a translucent cover that swallows clicks on the
// main window while the work runs; for work that can be stopped also a stop button (Escape
// does the same). FvBusyInstallWindow makes the service use it.
//
// UI thread only.

#include "app/shell/FolvaneApp.Busy.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

class TfvBusyWindow : public QWidget, public IfvBusyView {
public:
  // ACover: the window to cover (borrowed; null for none).
  TfvBusyWindow(const QString& ATitle, QWidget* ACover);
  ~TfvBusyWindow() override;

  void Show(const QString& AStatus) override;
  void Update(const TfvBusyFrame& AFrame) override;
  bool Visible() const override { return isVisible(); }
  void SetCancellable() override;
  QWidget* Cover() const { return FCover; }
  // The stop button; null for work that cannot be stopped.
  QPushButton* CancelButton() const { return FCancel; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  QString FTitle;
  TfvBusyFrame FFrame;
  QPointer<QWidget> FCover;
  QPushButton* FCancel = nullptr;

  void Cancel();
};

void FvBusyInstallWindow();
