#pragma once
// Window-chrome settings of the macOS-style presentation. No native chrome exists on this
// system: NativeChromeActive stays false and the ribbon keeps drawing its own caption area.
// The settings are still kept, so the ribbon and the backstage can read them.
//
// Owned by the ribbon; the source root is watched (QPointer). UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

class TOmbRibbonMacWindow {
public:
  TOmbRibbonMacWindow() = default;
  ~TOmbRibbonMacWindow() { Detach(); }
  TOmbRibbonMacWindow(const TOmbRibbonMacWindow&) = delete;
  TOmbRibbonMacWindow& operator=(const TOmbRibbonMacWindow&) = delete;

  bool Active() const noexcept { return FActive && FSourceRoot; }
  void SetActive(bool AValue);
  bool NativeChromeActive() const noexcept { return FNativeChromeActive; }
  bool Resizable() const noexcept { return FResizable; }
  void SetResizable(bool AValue);
  bool ShowClose() const noexcept { return FShowClose; }
  void SetShowClose(bool AValue);
  bool ShowMinimize() const noexcept { return FShowMinimize; }
  void SetShowMinimize(bool AValue);
  bool ShowZoom() const noexcept { return FShowZoom; }
  void SetShowZoom(bool AValue);
  const QString& Title() const noexcept { return FTitle; }
  void SetTitle(const QString& AValue);
  QWidget* SourceRoot() const noexcept { return FSourceRoot; }
  void SetSourceRoot(QWidget* AValue);

  void Detach() noexcept;
  void Refresh();
  // How often Refresh ran; lets callers and tests see that equal values change nothing.
  int RefreshCount() const noexcept { return FRefreshCount; }

private:
  template <typename T> void SetAndRefresh(T& AField, const T& AValue);
  bool FActive = false;
  bool FHasOriginalStyleMask = false;
  bool FNativeChromeActive = false;
  bool FResizable = true;
  bool FShowClose = true;
  bool FShowMinimize = true;
  bool FShowZoom = true;
  QPointer<QWidget> FSourceRoot;
  QString FTitle;
  int FRefreshCount = 0;
};
