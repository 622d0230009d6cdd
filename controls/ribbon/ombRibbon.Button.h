#pragma once
// The ribbon's command button. It paints itself in a small (icon beside caption) or large
// (icon above a wrapped caption) layout, lives in a group, the quick access bar or a popup
// menu, follows the colours of its ribbon and reports the width it wants to its container.
// A click raises OnClick; the command string travels in TagString.
//
// Ownership: image lists and the drop-down control are borrowed (watched through QPointer for
// the drop-down; image lists must outlive the button or be unset first); icon bitmaps belong
// to the icon library's cache. UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Types.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TOmbRibbonGroup;
class TOmbRibbonPopupMenu;
class TOmbRibbonQuickAccessBar;

// What one paint pass of a button chose: background (0 = none), text colour, border, and
// whether only one split part is filled.
struct TOmbRibbonButtonLook {
  TAlphaColor Background = 0;
  TAlphaColor Text = 0;
  bool Border = false;
  bool SplitPart = false;
  friend bool operator==(const TOmbRibbonButtonLook&, const TOmbRibbonButtonLook&) = default;
};

class TOmbRibbonButton : public QWidget {
public:
  using TNotifyEvent = std::function<void(TOmbRibbonButton*)>;

  explicit TOmbRibbonButton(QWidget* AParent = nullptr);
  ~TOmbRibbonButton() override;

  // ---- properties ----
  TAlphaColor ButtonColor() const noexcept { return FButtonColor; }
  void SetButtonColor(TAlphaColor AValue);
  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  bool Checked() const noexcept { return FChecked; }
  void SetChecked(bool AValue);
  QWidget* DropDownControl() const noexcept { return FDropDownControl; }
  void SetDropDownControl(QWidget* AValue);
  bool SplitButton() const noexcept { return FSplitButton; }
  void SetSplitButton(bool AValue) { FSplitButton = AValue; }
  float DropDownWidth() const noexcept { return FDropDownWidth; }
  void SetDropDownWidth(float AValue) { FDropDownWidth = std::max(AValue, 80.0f); }
  const QString& Glyph() const noexcept { return FGlyph; }
  void SetGlyph(const QString& AValue);
  TAlphaColor GlyphAccentColor() const noexcept { return FGlyphAccentColor; }
  void SetGlyphAccentColor(TAlphaColor AValue);
  const QString& Badge() const noexcept { return FBadge; }
  void SetBadge(const QString& AValue);
  TAlphaColor GlyphColor() const noexcept { return FGlyphColor; }
  void SetGlyphColor(TAlphaColor AValue);
  const QString& Hint() const noexcept { return FHint; }
  void SetHint(const QString& AValue);
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool AValue) { FShowHint = AValue; }
  int ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(int AValue);
  IOmbRibbonImageList* Images() const noexcept { return FImages; }
  void SetImages(IOmbRibbonImageList* AValue);
  int LargeImageIndex() const noexcept { return FLargeImageIndex; }
  void SetLargeImageIndex(int AValue);
  IOmbRibbonImageList* LargeImages() const noexcept { return FLargeImages; }
  void SetLargeImages(IOmbRibbonImageList* AValue);
  float LargeWidth() const noexcept { return FLargeWidth; }
  void SetLargeWidth(float AValue);
  TOmbRibbonButtonWidthMode LargeWidthMode() const noexcept { return FLargeWidthMode; }
  void SetLargeWidthMode(TOmbRibbonButtonWidthMode AValue);
  // The legacy stored width: above 0 switches to a manual width of at least 28.
  void ReadLargePreferredWidth(float AValue);
  // The layout the button shows: small while folded, else its own.
  TOmbRibbonButtonLayout Layout() const noexcept { return FFolded ? blSmall : FLayout; }
  TOmbRibbonButtonLayout OwnLayout() const noexcept { return FLayout; }
  // Shown small without changing its own layout (a narrow ribbon group, a menu).
  bool Folded() const noexcept { return FFolded; }
  void SetFolded(bool AValue);
  void SetLayout(TOmbRibbonButtonLayout AValue);
  bool ShowCaption() const noexcept { return FShowCaption; }
  void SetShowCaption(bool AValue);
  // The command string the window's dispatcher receives from OnClick.
  const QString& TagString() const noexcept { return FTagString; }
  void SetTagString(const QString& AValue) { FTagString = AValue; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDropDownOpening;

  // ---- metrics (the menu button overrides some) ----
  virtual QImage RenderGlyph(float AWidth, float AHeight) const;
  virtual float LargeCaptionGap() const;
  virtual float PaddingLeft() const;
  virtual float PaddingRight() const;
  virtual float CaptionLineSpacing() const { return 0.8f; }
  virtual TOmbTextAlign CaptionVerticalAlign() const { return TOmbTextAlign::taCenter; }
  virtual float GlyphSize() const;
  virtual float DeviceScale() const;
  virtual float LargeGlyphOffset() const { return 2; }
  virtual QRectF LargeCaptionRect(QPainter* ACanvas, bool AHasGlyph, const QRectF& AGlyphArea) const;
  virtual float PaddingBottom() const;
  virtual bool ClosesMenuOnClick() const { return FDropDownControl.isNull(); }
  virtual float SmallPaddingRight() const;
  virtual bool IsArrowZone(float X, float Y) const;
  virtual float PreferredWidth() const;

  // ---- commands and drop-downs ----
  virtual void ShowDropDown() { ShowDropDownFrom(this); }
  virtual void ShowDropDownFrom(QWidget* AOpener);
  virtual void ShowDropDownAt(QWidget* AOpener, const QRectF& AAnchor);
  virtual void ExecuteSplitMain();
  virtual void ExecuteCommand(bool AShowDropDown) { ExecuteCommandFrom(this, AShowDropDown); }
  virtual void ExecuteCommandFrom(QWidget* AOpener, bool AShowDropDown);
  virtual void ExecuteCommandAt(QWidget* AOpener, const QRectF& AAnchor, bool AShowDropDown);
  // The icon for another presentation; owned by the image list or the icon cache (may be null).
  virtual QImage CommandBitmap(float ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const;

  // Raises OnClick (the framework's click).
  void Click();

  // ---- state, for painting and tests ----
  bool IsHovered() const noexcept { return FHovered; }
  bool MouseIsDown() const noexcept { return FMouseDown; }
  bool HotArrowZone() const noexcept { return FHotArrowZone; }
  bool IsOpen() const;
  bool InQuickAccessBar() const;
  TOmbRibbonButtonLook Look() const;
  QRectF SplitPartRect(bool AArrowPart) const;
  float BadgeWidth() const;
  bool HasImage() const noexcept { return FImageIndex >= 0 || FLargeImageIndex >= 0 || !FGlyph.isEmpty(); }
  bool ResolveImageList(IOmbRibbonImageList*& AList, int& AIndex) const;
  // Relayout through the container (group's page, group, bar or menu), else repaint the parent.
  void RequestLayout();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  bool IsCompact() const;
  TAlphaColor TextColour() const;
  void DrawBadge(QPainter& P, float ARight, float ATop, bool AVerticalCenter) const;
  void ExecuteDefaultItem(QWidget* AOpener, const QRectF& AAnchor);

private:
  QString FBadge;
  TAlphaColor FButtonColor = 0;
  QString FCaption;
  bool FChecked = false;
  QPointer<QWidget> FDropDownControl;
  bool FSplitButton = false;
  float FDropDownWidth = 180;
  QString FGlyph;
  TAlphaColor FGlyphAccentColor = 0;
  TAlphaColor FGlyphColor = 0;
  int FImageIndex = -1;
  IOmbRibbonImageList* FImages = nullptr;
  int FLargeImageIndex = -1;
  IOmbRibbonImageList* FLargeImages = nullptr;
  float FLargeWidth = 0;
  TOmbRibbonButtonWidthMode FLargeWidthMode = bwmAuto;
  TOmbRibbonButtonLayout FLayout = blSmall;
  bool FFolded = false;
  bool FMouseDown = false;
  bool FHotArrowZone = false;
  bool FShowCaption = true;
  bool FHovered = false;
  bool FShowHint = true;
  QString FHint;
  QString FTagString;
};

// ---- helpers of the unit ----

// The ribbon a widget belongs to: itself, an ancestor, the ribbon that opened its popup menu,
// or one found through the owners (parents); null when none.
TOmbRibbon* RibbonOf(const QObject* AControl);
TOmbRibbon* FindRibbonInOwners(const QObject* AControl);
TOmbRibbonPopupMenu* EnclosingPopupMenu(const QWidget* AControl);
bool ParentGroupIsCompact(const QWidget* AControl);
QStringList GlyphSetOrder(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton, bool ALarge);
TAlphaColor ButtonGlyphColor(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton);
TAlphaColor ButtonGlyphAccentColor(const TOmbRibbon* ARibbon, const TOmbRibbonButton* AButton);
QRectF OpaqueBounds(const QImage& ABitmap);
QRectF FitGlyphRect(const QRectF& ATarget, const QRectF& ASource, float AMaxWidth, float AMaxHeight);
