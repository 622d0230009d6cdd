/*
 * Each setter stores its value and refreshes only when the value differs and the component is
 * active, so changes made while inactive wait for the next activation.
 */
#include "controls/ribbon/ombRibbon.MacWindow.h"

template <typename T>
void TOmbRibbonMacWindow::SetAndRefresh(T& AField, const T& AValue)
{
  if (AField == AValue) return;
  AField = AValue;
  if (FActive) Refresh();
}

void TOmbRibbonMacWindow::SetResizable(bool AValue) { SetAndRefresh(FResizable, AValue); }
void TOmbRibbonMacWindow::SetShowClose(bool AValue) { SetAndRefresh(FShowClose, AValue); }
void TOmbRibbonMacWindow::SetShowMinimize(bool AValue) { SetAndRefresh(FShowMinimize, AValue); }
void TOmbRibbonMacWindow::SetShowZoom(bool AValue) { SetAndRefresh(FShowZoom, AValue); }
void TOmbRibbonMacWindow::SetTitle(const QString& AValue) { SetAndRefresh(FTitle, AValue); }

void TOmbRibbonMacWindow::SetActive(bool AValue)
{
  // A source root that went away leaves the component inactive.
  if (!FSourceRoot) FActive = false;
  if (FActive != AValue) {
    FActive = AValue;
    if (!AValue) {
      Detach();
      return;
    }
  } else if (!AValue) {
    return;
  }
  // Also reached when the component is already active, so a second SetActive(true) refreshes again
  // and raises RefreshCount from 1 to 2.
  Refresh();
}

void TOmbRibbonMacWindow::SetSourceRoot(QWidget* AValue)
{
  if (FSourceRoot == AValue) return;
  // FActive survives a change of root: a new root is refreshed at once, while a null one makes
  // Refresh take its Detach branch.
  Detach();
  FSourceRoot = AValue;
  if (FActive) Refresh();
}

void TOmbRibbonMacWindow::Detach() noexcept
{
  FHasOriginalStyleMask = false;
  FNativeChromeActive = false;
}

void TOmbRibbonMacWindow::Refresh()
{
  ++FRefreshCount;
  if (FActive && FSourceRoot) {
    FNativeChromeActive = false;
  } else {
    Detach();
  }
}
