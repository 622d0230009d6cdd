#pragma once
// A ribbon page: its tab (caption, order, visibility, image, shortcut hint) and the groups
// shown side by side below the tabs. The page never scrolls: when its groups do not fit it hides
// whole groups, the least important first, and shows them again when the width grows. Width
// changes lay out through a one-shot 32 ms timer, so a window-edge drag relayouts at most that
// often.
//
// A child of the ribbon; the ribbon does not own it beyond Qt's parent ownership. The deferred
// layout timer is owned (made by the ribbon timer factory). UI thread only.

#include <QString>
#include <QWidget>

#include <memory>

class TOmbRibbon;
class IOmbRibbonTimer;

class TOmbRibbonPage : public QWidget {
public:
  explicit TOmbRibbonPage(QWidget* AParent = nullptr);
  ~TOmbRibbonPage() override;

  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  int TabIndex() const noexcept { return FTabIndex; }
  void SetTabIndex(int AValue);
  bool TabVisible() const noexcept { return FTabVisible; }
  void SetTabVisible(bool AValue);
  bool TabEnabled() const noexcept { return FTabEnabled; }
  void SetTabEnabled(bool AValue);
  int ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(int AValue);
  const QString& Glyph() const noexcept { return FGlyph; }
  void SetGlyph(const QString& AValue);
  const QString& ShortCutHint() const noexcept { return FShortCutHint; }
  void SetShortCutHint(const QString& AValue);

  // The ribbon this page is a child of, or null.
  TOmbRibbon* Ribbon() const;
  // Hides groups by priority when they do not fit and places the shown ones.
  virtual void UpdateLayout();
  // Lays out when the width moved by more than 0.5 since the last layout.
  virtual void EnsureLaidOut();
  int LayoutCount() const noexcept { return FLayoutCount; }
  // 6 plus the preferred width + 2 of every shown group.
  float ContentWidth() const;
  bool NeedsScrolling() const noexcept { return false; }
  void ScrollBy(float) { FScrollOffset = 0; }
  float ScrollOffset() const noexcept { return FScrollOffset; }
  // Whether a width change waits for the deferred layout timer.
  bool DeferredLayoutPending() const;

protected:
  bool event(QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void TabChanged(bool ARefresh);
  QString FCaption;
  int FTabIndex = -1;
  bool FTabVisible = true;
  bool FTabEnabled = true;
  int FImageIndex = -1;
  QString FGlyph;
  QString FShortCutHint;
  std::unique_ptr<IOmbRibbonTimer> FDeferredLayoutTimer;
  float FLastLaidOutWidth = 0, FLastLaidOutHeight = 0;
  float FScrollOffset = 0;
  int FLayoutCount = 0;
  bool FInLayout = false;
};
