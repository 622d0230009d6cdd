#pragma once
// One dockable piece of the interface: id, caption, icon, the control showing its content, what
// the user may do with it and where it was last placed. The manager owns the panels; tab groups
// borrow the content control. A panel can carry a whole form through TombDockFormHost, which
// lends the form's child controls to a host widget and gives them back. UI thread only.

#include "controls/dock/ombDockManager.Types.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TombDockFormHost {
public:
  // Hides the form and moves its direct child widgets, in child order, into Host().
  explicit TombDockFormHost(QWidget* AForm);
  ~TombDockFormHost();
  TombDockFormHost(const TombDockFormHost&) = delete;
  TombDockFormHost& operator=(const TombDockFormHost&) = delete;

  QWidget* Form() const { return FForm; }
  // Owned by the form host until the host is destroyed.
  QWidget* Host() const { return FHost.get(); }
  // Gives every control still in the host back to the form; safe to call more than once.
  void Release();

private:
  QPointer<QWidget> FForm;
  std::unique_ptr<QWidget> FHost;
  std::vector<QPointer<QWidget>> FMoved;
};

class TombDockPanel {
public:
  // Raises EombDockError for a bad id or a null content.
  TombDockPanel(const QString& AId, QWidget* AContent, const QString& ACaption = {});
  // Raises EombDockError for a null form (before the id is checked) or a bad id; on failure the
  // form keeps its controls.
  static std::unique_ptr<TombDockPanel> CreateForForm(const QString& AId, QWidget* AForm, const QString& ACaption = {});
  ~TombDockPanel();
  TombDockPanel(const TombDockPanel&) = delete;
  TombDockPanel& operator=(const TombDockPanel&) = delete;

  const QString& Id() const { return FId; }
  // Null once the content was destroyed elsewhere.
  QWidget* Content() const { return FContent.data(); }
  QWidget* DockControl() const { return FContent.data(); }
  QWidget* Form() const { return FFormHost ? FFormHost->Form() : nullptr; }
  // Hides the content and takes it out of its parent (the panel left every group).
  void Detach();

  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);
  QString Hint;
  const QImage& Icon() const { return FIcon; }
  void SetIcon(const QImage& AValue);
  bool CanClose() const { return FCanClose; }
  void SetCanClose(bool AValue);
  bool ShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool AValue);
  uint32_t AccentColor() const { return FAccentColor; }
  void SetAccentColor(uint32_t AValue);
  float MinWidth() const { return FMinWidth; }
  float MinHeight() const { return FMinHeight; }
  // Negative values are ignored.
  void SetMinWidth(float AValue) { if (AValue >= 0) FMinWidth = AValue; }
  void SetMinHeight(float AValue) { if (AValue >= 0) FMinHeight = AValue; }

  bool CanFloat = true;
  bool CanMove = true;
  bool CanAutoHide = true;
  bool OwnsContent = false;
  void* Data = nullptr;  // the application's, never freed here
  QString LastGroupId;
  TombDockPosition LastPosition = dkCenter;
  QRectF LastFloatBounds;
  bool LastFloatInner = false;
  // Set by the manager; raised on visible changes.
  std::function<void(TombDockPanel&)> OnChange;

private:
  TombDockPanel(const QString& AId, QWidget* AContent, const QString& ACaption,
                std::unique_ptr<TombDockFormHost> AFormHost);
  void Changed();

  QString FId;
  QString FCaption;
  QPointer<QWidget> FContent;
  std::unique_ptr<TombDockFormHost> FFormHost;
  QImage FIcon;
  bool FCanClose = true;
  bool FShowHeader = true;
  uint32_t FAccentColor = 0;
  float FMinWidth = 80;
  float FMinHeight = 60;
};
