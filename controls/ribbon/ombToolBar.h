#pragma once
// A small owner-drawn toolbar: a theme (colours and metrics, light or dark), buttons that
// draw themselves from it, and the bar that lines buttons and other controls up in one row,
// as a band with a grip or as a flat menu bar.
//
// The bar owns its theme; buttons find it through their parents. A band can be dragged by its
// grip when its parent is a band host; the bar only reports the drag and never moves itself.
// Image lists and drop-down menus are borrowed and forgotten when destroyed. UI thread only.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

#include <QIcon>
#include <QMenu>
#include <QPainterPath>

enum TombToolBarThemeMode : uint8_t { ttmAutomatic, ttmLight, ttmDark, ttmCustom };

struct TombToolBarPalette {
  TAlphaColor Accent = 0, Header = 0, Content = 0, Surface = 0, Border = 0, Line = 0, Text = 0, TextMuted = 0,
              Selection = 0, Hover = 0, AccentText = 0;
  static TombToolBarPalette Light() noexcept;
  static TombToolBarPalette Dark() noexcept;
  friend bool operator==(const TombToolBarPalette&, const TombToolBarPalette&) = default;
};

class TombToolBarTheme {
public:
  TombToolBarTheme();
  TombToolBarThemeMode Mode() const noexcept { return FMode; }
  void SetMode(TombToolBarThemeMode AValue);
  const TombToolBarPalette& Palette() const noexcept { return FPalette; }
  void ApplyPalette(const TombToolBarPalette& APalette);
  void Refresh();
  void Assign(const TombToolBarTheme& ASource);
  bool IsDark() const noexcept;
  static bool SystemIsDark() noexcept;

#define OMB_TT_COLOUR(Name) \
  TAlphaColor Name() const noexcept { return FPalette.Name; } \
  void Set##Name(TAlphaColor AValue) { FPalette.Name = AValue; Changed(); }
  OMB_TT_COLOUR(Accent) OMB_TT_COLOUR(Header) OMB_TT_COLOUR(Surface) OMB_TT_COLOUR(Border) OMB_TT_COLOUR(Line)
  OMB_TT_COLOUR(Text) OMB_TT_COLOUR(TextMuted) OMB_TT_COLOUR(Selection) OMB_TT_COLOUR(Hover) OMB_TT_COLOUR(AccentText)
#undef OMB_TT_COLOUR
#define OMB_TT_METRIC(Name, Min) \
  float Name() const noexcept { return F##Name; } \
  void Set##Name(float AValue) { SetMetric(F##Name, AValue, Min); }
  OMB_TT_METRIC(RowSize, 16) OMB_TT_METRIC(ButtonSize, 12) OMB_TT_METRIC(GlyphSize, 8) OMB_TT_METRIC(GripWidth, 4)
  OMB_TT_METRIC(BandSpacing, 0) OMB_TT_METRIC(FontSize, 6) OMB_TT_METRIC(CornerRadius, 0)
#undef OMB_TT_METRIC
  const QString& FontFamily() const noexcept { return FFontFamily; }
  void SetFontFamily(const QString& AValue);
  QFont Font() const;

  std::function<void()> OnChange;

private:
  void Changed() { if (OnChange) OnChange(); }
  void SetMetric(float& AField, float AValue, float AMin);

  TombToolBarThemeMode FMode = ttmCustom;
  TombToolBarPalette FPalette;
  float FRowSize = 32, FButtonSize = 26, FGlyphSize = 16, FGripWidth = 10, FBandSpacing = 3, FFontSize = 12;
  QString FFontFamily;
  float FCornerRadius = 3;
};

class IOmbToolBarThemeSource {
public:
  virtual ~IOmbToolBarThemeSource() = default;
  virtual TombToolBarTheme* GetToolBarTheme() = 0;
};

// Shared by buttons without a theme source among their parents.
TombToolBarTheme* ToolBarDefaultTheme();
TAlphaColor ToolBarBlend(TAlphaColor A, TAlphaColor B, float T) noexcept;

// Glyphs by index for toolbar buttons; each entry is an icon drawn at the size asked for.
class TombToolImageList : public QObject {
public:
  explicit TombToolImageList(QObject* AParent = nullptr) : QObject(AParent) {}
  int Add(const QIcon& AIcon);
  int Count() const noexcept { return int(FIcons.size()); }
  // The entry as an image of exactly APixelSize; null outside the list.
  QImage Bitmap(int AIndex, const QSize& APixelSize) const;

private:
  QList<QIcon> FIcons;
};

enum TombToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsMenu, tbsSeparator };

class TombToolButton : public QWidget {
public:
  explicit TombToolButton(QWidget* AParent = nullptr);

  TombToolButtonStyle Style() const noexcept { return FStyle; }
  void SetStyle(TombToolButtonStyle AValue);
  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  bool ShowCaption() const noexcept { return FShowCaption; }
  void SetShowCaption(bool AValue);
  bool Down() const noexcept { return FDown; }
  void SetDown(bool AValue);
  int GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
  bool AllowAllUp() const noexcept { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
  QMenu* DropdownMenu() const noexcept { return FDropdownMenu; }
  void SetDropdownMenu(QMenu* AValue) { FDropdownMenu = AValue; }
  // SVG path data drawn in a square of GlyphViewBox units; invalid data leaves no path.
  const QString& GlyphPath() const noexcept { return FGlyphPath; }
  void SetGlyphPath(const QString& AValue);
  const QPainterPath& Path() const noexcept { return FPath; }
  float GlyphViewBox() const noexcept { return FGlyphViewBox; }
  void SetGlyphViewBox(float AValue);
  bool GlyphStroke() const noexcept { return FGlyphStroke; }
  void SetGlyphStroke(bool AValue);
  float GlyphStrokeWidth() const noexcept { return FGlyphStrokeWidth; }
  void SetGlyphStrokeWidth(float AValue);
  TombToolImageList* Images() const noexcept { return FImages; }
  void SetImages(TombToolImageList* AValue);
  int ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(int AValue);

  // Draws the glyph into the rectangle in the colour at the opacity.
  std::function<void(TombToolButton*, QPainter*, QRectF&, TAlphaColor, float)> OnPaintGlyph;
  std::function<void(TombToolButton*)> OnClick;
  std::function<void(TombToolButton*)> OnDropDown;
  void SetOnPaintGlyph(std::function<void(TombToolButton*, QPainter*, QRectF&, TAlphaColor, float)> AValue);

  TombToolBarTheme* Theme() const;
  float PreferredWidth() const;
  void ShowDropdown();
  bool HasGlyph() const;
  bool HasCaption() const;
  bool HasArrow() const;
  QRectF ArrowRect() const;
  // Draws the glyph: the paint event, else the path (stroked or filled), else the image.
  void PaintGlyph(QPainter* ACanvas, QRectF ARect, TAlphaColor AColor, float AOpacity);
  // The stroke width a path glyph gets in a square of AGlyphSize pixels.
  float EffectiveStrokeWidth(float AGlyphSize) const;

protected:
  bool event(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

private:
  void Rearrange();
  void Click();

  TombToolButtonStyle FStyle = tbsButton;
  QString FCaption;
  bool FShowCaption = false;
  bool FDown = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  QPointer<QMenu> FDropdownMenu;
  QString FGlyphPath;
  float FGlyphViewBox = 24;
  bool FGlyphStroke = true;
  float FGlyphStrokeWidth = 1.7f;
  QPainterPath FPath;
  QPointer<TombToolImageList> FImages;
  int FImageIndex = -1;
  bool FHover = false, FPressed = false, FSuppressClick = false;
};

enum TombToolBarStyle : uint8_t { tbbBand, tbbMenuBar };

class TombToolBar;

// Offered by the parent of bands that can be dragged into rows. Points are in the parent's
// coordinates; the context menu point is on the screen.
class IombToolBarHost {
public:
  virtual ~IombToolBarHost() = default;
  virtual void DragBegin(TombToolBar* ABar, const QPointF& APoint) = 0;
  virtual void DragMove(TombToolBar* ABar, const QPointF& APoint) = 0;
  virtual void DragEnd(TombToolBar* ABar, bool ACancelled) = 0;
  virtual void BarChanged(TombToolBar* ABar) = 0;
  virtual void ContextMenu(const QPointF& AScreenPoint) = 0;
  virtual bool Locked() const = 0;
};

class TombToolBar : public QWidget, public IOmbToolBarThemeSource {
public:
  explicit TombToolBar(QWidget* AParent = nullptr);

  bool ShowGrip() const noexcept { return FShowGrip; }
  void SetShowGrip(bool AValue);
  bool ShowCaptions() const noexcept { return FShowCaptions; }
  void SetShowCaptions(bool AValue);
  TombToolBarStyle BarStyle() const noexcept { return FBarStyle; }
  void SetBarStyle(TombToolBarStyle AValue);
  TombToolBarTheme* Theme() noexcept { return &FTheme; }
  void SetTheme(const TombToolBarTheme& AValue) { FTheme.Assign(AValue); }

  TombToolButton* AddButton(const QString& AHint, std::function<void(TombToolButton*)> AOnClick,
                            TombToolButtonStyle AStyle = tbsButton, const QString& ACaption = QString());
  TombToolButton* AddButton(const QString& AGlyphPath, const QString& AHint,
                            std::function<void(TombToolButton*)> AOnClick, TombToolButtonStyle AStyle = tbsButton,
                            const QString& ACaption = QString());
  TombToolButton* AddSeparator();
  void AddControl(QWidget* AControl, float AWidth);
  float ContentWidth() const;
  void ArrangeContent();
  bool GripVisible() const;
  QRectF GripRect() const;

  // Position for a band host; the bar itself does not use them.
  int Row() const noexcept { return FRow; }
  void SetRow(int AValue) { FRow = AValue; }
  float BandLeft() const noexcept { return FBandLeft; }
  void SetBandLeft(float AValue) { FBandLeft = AValue; }
  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue) { FCaption = AValue; }
  // The direct parent as band host, or null.
  IombToolBarHost* Host() const;
  bool IsDragging() const noexcept { return FDragging; }
  bool IsDragPending() const noexcept { return FDragPending; }
  void CancelDrag();

  TombToolBarTheme* GetToolBarTheme() override;

protected:
  bool event(QEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void childEvent(QChildEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  float ContentLeft() const;
  float ItemWidth(QWidget* AChild) const;

  int FRow = 0;
  float FBandLeft = 0;
  QString FCaption;
  bool FShowGrip = true, FShowCaptions = false;
  TombToolBarStyle FBarStyle = tbbBand;
  TombToolBarTheme FTheme;
  bool FArranging = false;
  bool FDragging = false, FDragPending = false;
  QPointF FDownPoint;
};
