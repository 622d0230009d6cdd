#pragma once
// The full-window file menu of the ribbon: an item column at the left (back button, one row
// per page, an optional bottom button) and the active page at the right. Pages are
// TOmbRibbonBackstageSection children; without any, the plain Items texts make the rows.
// Two looks, chosen from the owning ribbon on every paint and hit test: classic (blue column)
// and macOS-style (sidebar with rounded rows).
//
// Sections and tiles are Qt children; the ribbon is found, not held. UI thread only.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class TOmbRibbon;
class TOmbRibbonBackstageSection;

enum TOmbRibbonBackstageBottomButtonMode : uint8_t { bbmClose, bbmExit };

class TOmbRibbonBackstage : public QWidget {
public:
  explicit TOmbRibbonBackstage(QWidget* AParent = nullptr);

  int ActiveIndex() const noexcept { return FActiveIndex; }
  void SetActiveIndex(int AValue);
  TOmbRibbonBackstageBottomButtonMode BottomButtonMode() const noexcept { return FBottomButtonMode; }
  void SetBottomButtonMode(TOmbRibbonBackstageBottomButtonMode AValue);
  int BottomMenuItemCount() const noexcept { return FBottomMenuItemCount; }
  void SetBottomMenuItemCount(int AValue);
  bool BottomMenuReverseOrder() const noexcept { return FBottomMenuReverseOrder; }
  void SetBottomMenuReverseOrder(bool AValue);
  bool BottomButtonSeparator() const noexcept { return FBottomButtonSeparator; }
  void SetBottomButtonSeparator(bool AValue);
  bool BottomButtonVisible() const noexcept { return FBottomButtonVisible; }
  void SetBottomButtonVisible(bool AValue);
  const QStringList& Items() const noexcept { return FItems; }
  void SetItems(const QStringList& AValue);
  float MenuWidth() const noexcept { return FMenuWidth; }
  void SetMenuWidth(float AValue);
  // Sender, item index, item text.
  std::function<void(TOmbRibbonBackstage*, int, const QString&)> OnItemClick;

  QRectF BackButtonRect() const;
  QRectF ItemRect(int AIndex) const;
  QRectF ContentRect() const;
  QRectF BottomButtonRect() const;
  bool MacStyleActive() const;
  float MacTitleInset() const;
  void UpdateLayout();

  int ItemCount() const;
  QString ItemText(int AIndex) const;
  QString ItemGlyph(int AIndex) const;
  int SectionCount() const;
  TOmbRibbonBackstageSection* SectionAt(int AIndex) const;
  // "Beenden" or "Schließen" by the bottom button's mode, translated.
  QString BottomButtonCaption() const;
  int HotIndex() const noexcept { return FHotIndex; }

protected:
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  TOmbRibbon* OwnerRibbon() const;
  bool BottomButtonShown() const;
  void ClampActiveIndex();
  void FillParent();
  void PaintClassic(QPainter& APainter);
  void PaintMacStyle(QPainter& APainter, TOmbRibbon* ARibbon);

  int FActiveIndex = 0;
  bool FBackButtonHot = false;
  TOmbRibbonBackstageBottomButtonMode FBottomButtonMode = bbmClose;
  bool FBottomButtonHot = false;
  bool FBottomButtonVisible = false;
  int FBottomMenuItemCount = 2;
  bool FBottomMenuReverseOrder = false;
  bool FBottomButtonSeparator = false;
  int FHotIndex = -1;
  QStringList FItems;
  float FMenuWidth = 220;
  int FUpdatingLayout = 0;
  QWidget* FWatchedParent = nullptr;
};

// A clickable tile on a backstage page: icon and caption in the tile, heading and wrapped
// description to its right.
class TOmbRibbonBackstageAction : public QWidget {
public:
  explicit TOmbRibbonBackstageAction(QWidget* AParent = nullptr);

  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  const QString& Description() const noexcept { return FDescription; }
  void SetDescription(const QString& AValue);
  const QString& Glyph() const noexcept { return FGlyph; }
  void SetGlyph(const QString& AValue);
  const QString& Heading() const noexcept { return FHeading; }
  void SetHeading(const QString& AValue);
  TAlphaColor TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TAlphaColor AValue);
  float TileWidth() const noexcept { return FTileWidth; }
  void SetTileWidth(float AValue);
  QRectF TileRect() const;
  std::function<void(TOmbRibbonBackstageAction*)> OnClick;

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  QString FCaption, FDescription, FGlyph, FHeading;
  bool FMouseDown = false;
  bool FHot = false;
  float FTileWidth = 184;
  TAlphaColor FTextColor = 0xFF333333;
};

// The backstage that contains the control (the control itself counts), or null.
TOmbRibbonBackstage* OwningBackstage(const QWidget* AControl);
// The ribbon whose macOS-style look applies to that backstage, or null.
TOmbRibbon* BackstageMacRibbon(const QWidget* AControl);
