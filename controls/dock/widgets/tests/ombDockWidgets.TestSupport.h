#pragma once
// A manager that records what the dock controls report, one line per call, and helpers to send
// mouse and key input and to write PNGs of controls for looking at.

#include "controls/dock/widgets/ombDockManager.Base.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <map>
#include <memory>

class TFakeDockManager : public TombDockManagerBase {
public:
  TombDockTheme ThemeObject;
  // Keys are lower-cased ids, and the map owns the panels.
  std::map<QString, std::unique_ptr<TombDockPanel>> Panels;
  QString ActiveGroup;
  QStringList Calls;
  // Applied by HandleTabReorder, as the manager would through Sync.
  std::function<void(const QString&, int)> OnReorder;

  // A fixed mode keeps colours independent of the system setting.
  TFakeDockManager() { ThemeObject.SetMode(tmLight); }

  // Returns a borrowed pointer. Adding the same id again, in whatever letter case, replaces the
  // map entry and destroys the earlier panel, so older pointers to it must not be used.
  TombDockPanel* AddPanel(const QString& AId, const QString& ACaption, QWidget* AContent = nullptr)
  {
    if (!AContent) AContent = new QWidget;
    auto panel = std::make_unique<TombDockPanel>(AId, AContent, ACaption);
    // Marks the panel as owner of its content, whether the widget was passed in or created above.
    panel->OwnsContent = true;
    TombDockPanel* raw = panel.get();
    Panels[AId.toLower()] = std::move(panel);
    return raw;
  }

  TombDockTheme& GetTheme() override { return ThemeObject; }
  TombDockPanel* FindPanel(const QString& AId) override
  {
    auto it = Panels.find(AId.toLower());
    return it == Panels.end() ? nullptr : it->second.get();
  }
  // Unlike FindPanel, this comparison respects letter case.
  bool IsActiveGroup(const QString& AGroupId) override { return AGroupId == ActiveGroup; }
  bool IsDragging() override { return false; }
  void HandleGroupActivate(const QString& A) override { Calls << "group " + A; }
  void HandleTabActivate(const QString& A) override { Calls << "activate " + A; }
  void HandleTabClose(const QString& A) override { Calls << "close " + A; }
  void HandleTabDoubleClick(const QString& A) override { Calls << "double " + A; }
  void HandleTabReorder(const QString& A, int I) override
  {
    Calls << QString("reorder %1 %2").arg(A).arg(I);
    // The line is recorded first, so anything the callback causes to be reported lands after it in
    // Calls.
    if (OnReorder) OnReorder(A, I);
  }
  void HandleDragBegin(const QString& A, QPointF) override { Calls << "dragbegin " + A; }
  void HandleDragMove(QPointF) override { Calls << "dragmove"; }
  void HandleDragEnd(QPointF P, bool C) override
  {
    Calls << QString("dragend %1,%2 %3").arg(P.x()).arg(P.y()).arg(C ? "cancel" : "drop");
  }
  // Supplies two fixed start sizes for the control to work with. HandleSplitterMove ignores the
  // sizes it gets back and records the index and delta only.
  std::vector<float> HandleSplitterBegin(TombDockSplitNode*) override
  {
    Calls << "splitbegin";
    return {100, 200};
  }
  void HandleSplitterMove(TombDockSplitNode*, int I, const std::vector<float>&, float D) override
  {
    Calls << QString("splitmove %1 %2").arg(I).arg(D);
  }
  void HandleSplitterEnd(TombDockSplitNode*) override { Calls << "splitend"; }
  void HandleSplitterReset(TombDockSplitNode*, int I) override { Calls << QString("splitreset %1").arg(I); }
  void HandleSiteResized(const QString& A) override { Calls << "siteresized " + A; }
  void HandlePinClick(const QString& G, const QString& P) override { Calls << "pin " + G + " " + P; }
  void HandleAutoHideHover(const QString& A) override { Calls << "ahhover " + A; }
  void HandleAutoHideClick(const QString& A) override { Calls << "ahclick " + A; }
  void HandleFlyoutResize(float S) override { Calls << QString("flyoutresize %1").arg(S); }
};

// APos is in the widget's own coordinates; the global position is derived from it. Delivery is
// synchronous, so results can be checked right after the call.
inline void SendMouse(QWidget* AWidget, QEvent::Type AType, QPointF APos, Qt::MouseButton AButton = Qt::LeftButton)
{
  // Follows Qt's convention: after a release the button is no longer held, while during a press,
  // double click or move it is.
  const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton
                                : AType == QEvent::MouseMove ? Qt::MouseButtons(AButton)
                                                             : Qt::MouseButtons(AButton);
  // A move is not caused by a button, so it carries NoButton here and shows the drag through the
  // held buttons only.
  QMouseEvent event(AType, APos, AWidget->mapToGlobal(APos), AType == QEvent::MouseMove ? Qt::NoButton : AButton,
                    held, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &event);
}

// Sends a press without a matching release, straight to the widget, so keyboard focus is not
// needed.
inline void SendKey(QWidget* AWidget, int AKey)
{
  QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &event);
}

// PNGs land in the build tree's dock-widgets folder, for a person to look at.
inline QString DockPngPath(const QString& AName)
{
  // FV_BINARY_DIR has to be a string literal supplied by the build, because it is joined to the
  // path at compile time.
  const QString dir = QStringLiteral(FV_BINARY_DIR "/controls/dock/widgets/png");
  QDir().mkpath(dir);
  return dir + "/" + AName + ".png";
}
