#pragma once
// Where a site's groups, splitters and drop overlay are placed: the site host, the top-level
// floating window that holds one, and the see-through ghost window that shows where a dragged
// panel would float. They paint from the theme and report to the manager; a floating window
// never closes itself on the user's request but asks the manager. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

#include <functional>

class TombDockSiteHost : public QWidget {
public:
  TombDockSiteHost(QWidget* AParent, TombDockManagerBase* AManager, const QString& ASiteId);
  const QString& SiteId() const { return FSiteId; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  TombDockManagerBase* FManager;
  QString FSiteId;
};

class TombDockFloatingWindow : public QWidget {
public:
  // A top-level tool window without owner; the caller owns it.
  TombDockFloatingWindow(TombDockManagerBase* AManager, const QString& ASiteId);

  TombDockSiteHost* Host() const { return FHost; }
  const QString& SiteId() const { return FSiteId; }
  void ApplyTheme();
  // Left, top, width and height rounded to whole pixels, halves to even.
  void SetScreenBounds(const QRectF& ARect);
  QRectF ScreenBounds() const;
  // The next close is carried out: hides the window without asking.
  void ForceClose();

  std::function<void(TombDockFloatingWindow&)> OnCloseRequest;
  std::function<void(TombDockFloatingWindow&)> OnActivated;

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

private:
  TombDockManagerBase* FManager;
  TombDockSiteHost* FHost;
  QString FSiteId;
  bool FAllowClose = false;
};

class TombDockGhostView : public QWidget {
public:
  TombDockGhostView(QWidget* AParent, TombDockManagerBase* AManager);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  TombDockManagerBase* FManager;
};

class TombDockGhostWindow : public QWidget {
public:
  explicit TombDockGhostWindow(TombDockManagerBase* AManager);
  TombDockGhostView* View() const { return FView; }
  void ShowAt(const QRectF& AScreenRect);
  void HideGhost();

private:
  TombDockGhostView* FView;
};
