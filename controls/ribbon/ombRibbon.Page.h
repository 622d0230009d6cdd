#pragma once
// A ribbon page as the ribbon sees it: its tab (caption, order, visibility, image, shortcut
// hint) and the two layout requests the ribbon makes. The groups and buttons that fill a page
// build on this class.
//
// A child of the ribbon; the ribbon does not own it beyond Qt's parent ownership. UI thread
// only.

#include <QString>
#include <QWidget>

class TOmbRibbon;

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
  // Lays out the page's content now.
  virtual void UpdateLayout() { ++FLayoutCount; FLaidOut = true; }
  // Lays out once, for a page that was never shown.
  virtual void EnsureLaidOut() { if (!FLaidOut) UpdateLayout(); }
  int LayoutCount() const noexcept { return FLayoutCount; }

protected:
  bool event(QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void TabChanged(bool ARefresh);
  QString FCaption;
  int FTabIndex = -1;
  bool FTabVisible = true;
  bool FTabEnabled = true;
  int FImageIndex = -1;
  QString FGlyph;
  QString FShortCutHint;
  bool FLaidOut = false;
  int FLayoutCount = 0;
};
