#pragma once
// The busy service's window: a small borderless window over the main window with title,
// status, elapsed time and progress bar, and a translucent cover that swallows clicks on the
// main window while the work runs. FvBusyInstallWindow makes the service use it.
//
// UI thread only.

#include "app/shell/FolvaneApp.Busy.h"

#include <QPointer>
#include <QWidget>

class TfvBusyWindow : public QWidget, public IfvBusyView {
public:
  // ACover: the window to cover (borrowed; null for none).
  TfvBusyWindow(const QString& ATitle, QWidget* ACover);
  ~TfvBusyWindow() override;

  void Show(const QString& AStatus) override;
  void Update(const TfvBusyFrame& AFrame) override;
  bool Visible() const override { return isVisible(); }
  QWidget* Cover() const { return FCover; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  QString FTitle;
  TfvBusyFrame FFrame;
  QPointer<QWidget> FCover;
};

void FvBusyInstallWindow();
