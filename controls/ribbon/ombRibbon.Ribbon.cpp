/*
 * Keeps the ribbon's settings and turns them into sizes, rectangles and child positions for two
 * presentations, chosen by IsMac(). Setters store a value and then either just repaint or run a
 * layout pass; DoUpdateLayout pushes the state into the menu, window, toolbar, quick access bar,
 * pages and resize handles. Rectangles are not stored but worked out on each call from the heights
 * and the width, so layout and mouse handling agree on them. Height changes go through
 * ApplyPresentationHeight or SetExpanded and should come before the layout that reads them. The
 * flags FConstructing, FDestroying and FPresentationUpdate stop events from running these steps at
 * the wrong time.
 */
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.MacMenu.h"
#include "controls/ribbon/ombRibbon.MacToolbar.h"

#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"
#include "controls/ribbon/ombRibbon.Styler.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;

// Takes four edges, unlike QRectF(x, y, w, h): Rect(6, 32, 60, 56) is 54 wide and 24 high.
QRectF Rect(double L, double T, double R, double B) { return QRectF(QPointF(L, T), QPointF(R, B)); }


bool CloseTo(float A, float B) { return std::fabs(A - B) < 0.01f; }

}  // namespace

// ---------------------------------------------------------------- construction

TOmbRibbon::TOmbRibbon(QWidget* AParent) : QWidget(AParent)
{
  // Without tracking Qt sends moves only while a button is held, and the hot tab and hot window
  // button would not follow the pointer.
  setMouseTracking(true);
  resize(980, 166);
  FExpandedHeight = 166;
  auto* toolbar = new TOmbRibbonMacToolbar(this);
  toolbar->hide();
  FMacToolbar = toolbar;
  FMacMenu = std::make_unique<TOmbRibbonMacMenu>();
  FMacMenu->SetSourceRoot(this);
  FMacMenu->SetTheme(FMacTheme);
  FMacMenu->OnAppButtonClick = [this](TOmbRibbonMacMenu*) {
    // The menu only opens a hidden backstage; the ribbon's own button in mouseReleaseEvent also
    // closes an open one.
    if (FBackstage && FBackstage->isHidden()) ToggleBackstage();
    if (OnAppButtonClick) OnAppButtonClick(this);
  };
  FMacMenu->OnHelpButtonClick = [this](TOmbRibbonMacMenu*) {
    if (OnHelpButtonClick) OnHelpButtonClick(this);
  };
  FMacWindow = std::make_unique<TOmbRibbonMacWindow>();
  FMacWindow->SetSourceRoot(this);
  FMacWindow->SetTitle(FCaption);
  ApplyStylePreset(FStyle);
  CreateResizeHandles();
  // Up to here the resize, child, height and layout code returns early because its parts do not
  // exist yet. The two calls below make up for it, height first because the layout reads it.
  FConstructing = false;
  ApplyPresentationHeight();
  UpdateLayout();
}

TOmbRibbon::~TOmbRibbon()
{
  // Set first, so that page refreshes, height changes and layout passes triggered during the
  // teardown do nothing.
  FDestroying = true;
  // The styler may serve another ribbon by now, so it is released only if it still points here.
  if (TOmbRibbonStyler* s = Styler(); s && s->Ribbon() == this) s->SetRibbon(nullptr);
  // Both hold this widget as their source root and must go while it is still whole.
  FMacMenu.reset();
  FMacWindow.reset();
  FVisiblePages.clear();
}

TOmbRibbonMacToolbar* TOmbRibbon::MacToolbar() const
{
  // The constructor stores a TOmbRibbonMacToolbar here, so the cast needs no check; the result is
  // null once the toolbar is gone.
  return static_cast<TOmbRibbonMacToolbar*>(FMacToolbar.data());
}

// Null both without a manager and with one of another type, so each caller has to test the result.
TOmbRibbonStyler* TOmbRibbon::Styler() const { return dynamic_cast<TOmbRibbonStyler*>(FStyleManager.data()); }

void TOmbRibbon::Repaint()
{
  // Counts requests, not paints: Qt merges several update() calls into one paint event.
  ++FRepaintRequests;
  update();
}

// ---------------------------------------------------------------- pages

TOmbRibbonPage* TOmbRibbon::ActivePage() const
{
  if (FActivePageIndex < 0 || FActivePageIndex >= PageCount()) return nullptr;
  return FVisiblePages[FActivePageIndex];
}

TOmbRibbonPage* TOmbRibbon::PageByIndex(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PageCount()) throw std::out_of_range("TOmbRibbon::PageByIndex");
  return FVisiblePages[AIndex];
}

QString TOmbRibbon::Pages() const { return FvFormat("(%d pages)", {PageCount()}); }

void TOmbRibbon::RefreshPages()
{
  // Rebuilds the tab list from the child widgets. The active tab is kept by position, not by page,
  // so removing a page in front of it makes its right neighbour active.
  if (FDestroying) return;
  FVisiblePages.clear();
  for (QObject* child : children()) {
    auto* page = dynamic_cast<TOmbRibbonPage*>(child);
    if (!page) continue;
    if (page->TabVisible()) {
      FVisiblePages.emplace_back(page);
    } else {
      // The page drops out of FVisiblePages, which is the list DoUpdateLayout walks, so it has to
      // be hidden here or it would stay on screen.
      page->hide();
      page->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
  }
  // Tabs with an index of 0 or more first, ascending; negative ones after, in child order.
  for (size_t i = 0; i + 1 < FVisiblePages.size(); ++i)
    for (size_t j = i + 1; j < FVisiblePages.size(); ++j) {
      // Both indexes are read on each pass because a swap puts another page at i. Indexes 2, -1, 0
      // become 0, -1, 2 in the first round and 0, 2, -1 in the second.
      const int ti = FVisiblePages[i]->TabIndex(), tj = FVisiblePages[j]->TabIndex();
      if (tj >= 0 && (ti < 0 || tj < ti)) std::swap(FVisiblePages[i], FVisiblePages[j]);
    }
  // The first page to arrive moves the index from -1 to 0 and so becomes active. The empty case is
  // split off because std::clamp is undefined when the upper limit, here -1, lies below the lower
  // one.
  FActivePageIndex = FVisiblePages.empty() ? -1 : std::clamp(FActivePageIndex, 0, PageCount() - 1);
  UpdateLayout();
  Repaint();
}

void TOmbRibbon::SetActivePageIndex(int AValue)
{
  if (FVisiblePages.empty()) {
    FActivePageIndex = -1;
    return;
  }
  // Values out of range go to the nearest tab: with three pages 7 selects index 2 and -1 selects
  // index 0.
  AValue = std::clamp(AValue, 0, PageCount() - 1);
  if (AValue == FActivePageIndex) return;
  FActivePageIndex = AValue;
  UpdateLayout();
}

void TOmbRibbon::childEvent(QChildEvent* AEvent)
{
  QWidget::childEvent(AEvent);
  if (FConstructing || FDestroying) return;
  // An added page announces itself once constructed (a child is not yet a page when added).
  if (AEvent->removed()) RefreshPages();
}

// ---------------------------------------------------------------- colours

void TOmbRibbon::SetColour(TAlphaColor TOmbRibbon::*AField, void (TOmbRibbonStyler::*ASetter)(TAlphaColor),
                           TAlphaColor AValue)
{
  if (this->*AField == AValue) return;
  // With a styler the value goes to it alone and this field stays as it is;
  // ApplyStyleManagerValues is what copies styler values into the fields.
  if (TOmbRibbonStyler* s = Styler()) {
    (s->*ASetter)(AValue);
    return;
  }
  this->*AField = AValue;
  Repaint();
}

// The name is pasted into the field and into both setters, so a colour listed here needs a field
// and a styler setter spelled the same way.
#define OMB_RIBBON_COLOUR_SETTER(Name) \
  void TOmbRibbon::Set##Name(TAlphaColor AValue) { SetColour(&TOmbRibbon::F##Name, &TOmbRibbonStyler::Set##Name, AValue); }
OMB_RIBBON_COLOUR_SETTER(ButtonAccentColor)
OMB_RIBBON_COLOUR_SETTER(BorderColor)
OMB_RIBBON_COLOUR_SETTER(ButtonCheckedColor)
OMB_RIBBON_COLOUR_SETTER(ButtonColor)
OMB_RIBBON_COLOUR_SETTER(ButtonHotColor)
OMB_RIBBON_COLOUR_SETTER(ButtonPressedColor)
OMB_RIBBON_COLOUR_SETTER(GlyphBaseColor)
OMB_RIBBON_COLOUR_SETTER(HeaderColor)
OMB_RIBBON_COLOUR_SETTER(MutedTextColor)
OMB_RIBBON_COLOUR_SETTER(QATColor)
OMB_RIBBON_COLOUR_SETTER(QATButtonAccentColor)
OMB_RIBBON_COLOUR_SETTER(QATButtonColor)
OMB_RIBBON_COLOUR_SETTER(QATButtonCheckedColor)
OMB_RIBBON_COLOUR_SETTER(QATButtonHotColor)
OMB_RIBBON_COLOUR_SETTER(QATButtonPressedColor)
OMB_RIBBON_COLOUR_SETTER(QATBorderColor)
OMB_RIBBON_COLOUR_SETTER(SurfaceColor)
OMB_RIBBON_COLOUR_SETTER(FaceColor)
OMB_RIBBON_COLOUR_SETTER(TextColor)
#undef OMB_RIBBON_COLOUR_SETTER

void TOmbRibbon::SetHeaderTextColor(TAlphaColor AValue)
{
  // This colour is not handed to a styler. A value of 0 lets EffectiveHeaderTextColor choose.
  if (FHeaderTextColor == AValue) return;
  FHeaderTextColor = AValue;
  Repaint();
}

void TOmbRibbon::ApplyStylePreset(TOmbRibbonStyle AStyle)
{
  FStyle = AStyle;
  // The custom style has no preset, so the current colours stay. For the others FFaceColor and
  // FHeaderTextColor are left out of the copy and keep their values.
  if (AStyle != zrsCustom) {
    const TOmbRibbonStylePalette p = OmbRibbonStylePreset(AStyle);
    FButtonAccentColor = p.ButtonAccentColor;
    FBorderColor = p.BorderColor;
    FButtonCheckedColor = p.ButtonCheckedColor;
    FButtonColor = p.ButtonColor;
    FButtonHotColor = p.ButtonHotColor;
    FButtonPressedColor = p.ButtonPressedColor;
    FGlyphBaseColor = p.GlyphBaseColor;
    FHeaderColor = p.HeaderColor;
    FMutedTextColor = p.MutedTextColor;
    FQATColor = p.QATColor;
    FQATButtonAccentColor = p.QATButtonAccentColor;
    FQATButtonColor = p.QATButtonColor;
    FQATButtonCheckedColor = p.QATButtonCheckedColor;
    FQATButtonHotColor = p.QATButtonHotColor;
    FQATButtonPressedColor = p.QATButtonPressedColor;
    FQATBorderColor = p.QATBorderColor;
    FSurfaceColor = p.SurfaceColor;
    FTextColor = p.TextColor;
  }
  Repaint();
}

void TOmbRibbon::SetStyle(TOmbRibbonStyle AValue)
{
  if (TOmbRibbonStyler* s = Styler()) {
    FStyle = AValue;
    s->SetStyle(AValue);
    return;
  }
  if (AValue == FStyle) {
    // Choosing the current preset again is not idle: it takes back colours that were changed one
    // by one since.
    if (AValue != zrsCustom) ApplyStylePreset(AValue);
    return;
  }
  if (AValue == zrsCustom) {
    FStyle = AValue;
    Repaint();
    return;
  }
  ApplyStylePreset(AValue);
}

void TOmbRibbon::ApplyStyleManagerValues(QObject* AStyleManager)
{
  auto* s = dynamic_cast<TOmbRibbonStyler*>(AStyleManager);
  if (!s) return;
  const TOmbRibbonStylePalette& v = s->Values();
  FStyle = s->Style();
  // The fields are written directly. Going through the setters would send each value back to the
  // styler it came from.
  FButtonAccentColor = v.ButtonAccentColor;
  FBorderColor = v.BorderColor;
  FButtonCheckedColor = v.ButtonCheckedColor;
  FButtonColor = v.ButtonColor;
  FButtonHotColor = v.ButtonHotColor;
  FButtonPressedColor = v.ButtonPressedColor;
  FGlyphBaseColor = v.GlyphBaseColor;
  FHeaderColor = v.HeaderColor;
  FMutedTextColor = v.MutedTextColor;
  FQATColor = v.QATColor;
  FQATButtonAccentColor = v.QATButtonAccentColor;
  FQATButtonColor = v.QATButtonColor;
  FQATButtonCheckedColor = v.QATButtonCheckedColor;
  FQATButtonHotColor = v.QATButtonHotColor;
  FQATButtonPressedColor = v.QATButtonPressedColor;
  FQATBorderColor = v.QATBorderColor;
  FSurfaceColor = v.SurfaceColor;
  FFaceColor = s->FaceColor();
  FTextColor = v.TextColor;
  Repaint();
}

void TOmbRibbon::SetStyleManager(QObject* AValue)
{
  if (FStyleManager == AValue) return;
  // Has to run before FStyleManager changes, because Styler() reads that pointer to find the old
  // styler.
  if (TOmbRibbonStyler* old = Styler(); old && old->Ribbon() == this) old->SetRibbon(nullptr);
  FStyleManager = AValue;
  ConnectStyleManager();
}

void TOmbRibbon::ConnectStyleManager()
{
  // Clearing the manager ends here, so the colours copied last remain in use.
  if (!FStyleManager) return;
  if (TOmbRibbonStyler* s = Styler()) {
    s->SetRibbon(this);
    ApplyStyleManagerValues(s);
    return;
  }
  // Any other manager that has a "Ribbon" property is told about this ribbon.
  if (FStyleManager->metaObject()->indexOfProperty("Ribbon") >= 0)
    FStyleManager->setProperty("Ribbon", QVariant::fromValue<QObject*>(this));
}

TAlphaColor TOmbRibbon::EffectiveHeaderTextColor() const noexcept
{
  if (FHeaderTextColor) return FHeaderTextColor;
  // A header with a luma of 100 gets white text, one with 200 gets the normal text colour.
  return ColorLuma(FHeaderColor) < 145 ? kWhite : FTextColor;
}

bool TOmbRibbon::HeaderStandsOut() const noexcept
{
  // Lumas of 60 and 240 differ by 180 and count as standing out; 230 and 240 differ by 10 and do
  // not.
  return std::fabs(ColorLuma(FHeaderColor) - ColorLuma(EffectiveFaceColor())) > 72;
}

TAlphaColor TOmbRibbon::ActiveTabTextColor() const noexcept
{
  // An accent too close to the header would be hard to read: lumas 90 and 100 differ by 10, so the
  // text colour is used. Only luma counts, so a different hue of similar luma is turned down too.
  return std::fabs(ColorLuma(FButtonAccentColor) - ColorLuma(FHeaderColor)) < 28 ? FTextColor : FButtonAccentColor;
}

// ---------------------------------------------------------------- simple setters

void TOmbRibbon::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  // Passed on at once, since a repaint alone does not run the layout pass that otherwise hands
  // over the title.
  FMacWindow->SetTitle(AValue);
  Repaint();
}

void TOmbRibbon::SetAppButtonCaption(const QString& AValue)
{
  if (FAppButtonCaption == AValue) return;
  FAppButtonCaption = AValue;
  // An inactive menu needs no call here; it gets the caption in the next layout pass, before it is
  // activated.
  if (FMacMenu && FMacMenu->Active()) {
    FMacMenu->SetAppButtonCaption(AValue);
    FMacMenu->Refresh();
  }
  Repaint();
}

void TOmbRibbon::SetAppButtonVisible(bool AValue)
{
  if (FAppButtonVisible == AValue) return;
  FAppButtonVisible = AValue;
  // The tabs move with the button: the first starts at 68 with it and at 8 without it.
  UpdateLayout();
}

void TOmbRibbon::SetHelpButtonVisible(bool AValue)
{
  if (FHelpButtonVisible == AValue) return;
  FHelpButtonVisible = AValue;
  UpdateLayout();
}

// A repaint is enough for these flags: TabWidth reads the two tab flags on each call, so no stored
// tab position goes stale.
#define OMB_RIBBON_REPAINT_SETTER(Name) \
  void TOmbRibbon::Set##Name(bool AValue) { if (F##Name == AValue) return; F##Name = AValue; Repaint(); }
OMB_RIBBON_REPAINT_SETTER(ShowTabImages)
OMB_RIBBON_REPAINT_SETTER(ShowTabShortCutHints)
OMB_RIBBON_REPAINT_SETTER(UseStyleGlyphColors)
#undef OMB_RIBBON_REPAINT_SETTER

void TOmbRibbon::SetImages(IOmbRibbonImageList* AValue)
{
  if (FImages == AValue) return;
  FImages = AValue;
  Repaint();
}

void TOmbRibbon::SetMacTheme(TOmbRibbonMacTheme AValue)
{
  if (FMacTheme == AValue) return;
  FMacTheme = AValue;
  Repaint();
}

void TOmbRibbon::SetShowQATBelow(bool AValue)
{
  if (FShowQATBelow == AValue) return;
  FShowQATBelow = AValue;
  if (IsMac()) ApplyPresentationHeight();
  UpdateLayout();
}

void TOmbRibbon::SetCaptionHeight(float AValue)
{
  // The test comes before the lower limit. Asking for 10 while 24 is stored gets past it, stores
  // 24 again and runs a layout.
  if (CloseTo(AValue, FCaptionHeight)) return;
  FCaptionHeight = std::max(24.0f, AValue);
  // In the Mac presentation the total height is derived from the caption. The classic one keeps
  // its height here, and the page area starts lower or higher instead.
  if (IsMac()) ApplyPresentationHeight();
  UpdateLayout();
}

void TOmbRibbon::SetTabHeight(float AValue)
{
  if (CloseTo(AValue, FTabHeight)) return;
  FTabHeight = std::max(24.0f, AValue);
  if (IsMac()) ApplyPresentationHeight();
  UpdateLayout();
}

void TOmbRibbon::SetPageLeftMargin(float AValue)
{
  if (CloseTo(AValue, FPageLeftMargin)) return;
  FPageLeftMargin = std::max(0.0f, AValue);
  UpdateLayout();
}

void TOmbRibbon::SetPageRightMargin(float AValue)
{
  if (CloseTo(AValue, FPageRightMargin)) return;
  FPageRightMargin = std::max(0.0f, AValue);
  UpdateLayout();
}

void TOmbRibbon::SetShowWindowButtons(bool AValue)
{
  if (FShowWindowButtons == AValue) return;
  FShowWindowButtons = AValue;
  UpdateLayout();
}

void TOmbRibbon::SetWindowButtons(TOmbRibbonWindowButtons AValue)
{
  if (FWindowButtons == AValue) return;
  FWindowButtons = AValue;
  UpdateLayout();
}

void TOmbRibbon::SetEnableFormResize(bool AValue)
{
  if (FEnableFormResize == AValue) return;
  FEnableFormResize = AValue;
  UpdateLayout();
}

void TOmbRibbon::SetUseAsFormCaption(bool AValue)
{
  if (FUseAsFormCaption == AValue) return;
  FUseAsFormCaption = AValue;
  UpdateLayout();
}

void TOmbRibbon::SetResizeBorderThickness(float AValue)
{
  if (CloseTo(AValue, FResizeBorderThickness)) return;
  // With the least value of 3 the corner handles are 10 wide, and the top 4 pixels of the caption
  // do not start a window move.
  FResizeBorderThickness = std::max(3.0f, AValue);
  UpdateLayout();
}

// Nothing is laid out here: the menu learns of the new backstage in the next DoUpdateLayout, and
// ToggleBackstage finds a parent for it if it has none.
void TOmbRibbon::SetBackstage(QWidget* AValue) { FBackstage = AValue; }

void TOmbRibbon::ToggleBackstage()
{
  if (!FBackstage) return;
  // isHidden() rather than isVisible(), so a backstage already shown inside a window that is not
  // yet on screen counts as open.
  if (!FBackstage->isHidden()) {
    FBackstage->hide();
    FBackstage->setEnabled(false);
    return;
  }
  if (!FBackstage->parentWidget()) {
    // Prefers the top-level window. A ribbon that is itself a window falls back to its parent, and
    // without one the backstage stays parentless. setParent() hides a widget, so show() has to
    // follow it.
    QWidget* host = window() != this ? window() : parentWidget();
    if (host) FBackstage->setParent(host);
  }
  FBackstage->setEnabled(true);
  FBackstage->show();
  FBackstage->raise();
  QEvent layout(QEvent::LayoutRequest);
  // sendEvent delivers at once, so the request is handled before this method returns; the event
  // lives on the stack and could not be posted.
  QCoreApplication::sendEvent(FBackstage, &layout);
}

// ---------------------------------------------------------------- heights

float TOmbRibbon::ClassicBase() const
{
  // Height of all rows above the page. With caption 30 and tabs 28, a bar in the header gives 30 +
  // 28 + 2 + 1 = 61, and a 26 high bar below gives 30 + 28 + 2 + 26 + 4 = 90.
  float base = FCaptionHeight + FTabHeight + 2 + QATHeaderOffset();
  if (FQuickAccessBar && !FQuickAccessBar->isHidden() && FShowQATBelow) base += float(FQuickAccessBar->height()) + 4;
  return base;
}

void TOmbRibbon::SetRibbonHeight(float AHeight)
{
  const int h = int(std::lround(AHeight));
  if (h != height()) resize(width(), h);
}

void TOmbRibbon::SetPresentationMode(TOmbRibbonPresentationMode AValue)
{
  if (FPresentationMode == AValue) return;
  FPresentationMode = AValue;
  ApplyPresentationHeight();
  UpdateLayout();
}

void TOmbRibbon::ApplyPresentationHeight()
{
  if (FPresentationUpdate || FDestroying || FConstructing) return;
  // A visible widget gets its resize event inside SetRibbonHeight. The flag keeps resizeEvent from
  // calling back in here and from remembering this height as one set from outside.
  FPresentationUpdate = true;
  float target;
  if (IsMac()) {
    // Saved only on the way into the Mac presentation; later passes would see the fixed Mac height
    // instead of the classic one.
    if (!FMacApplied && FExpanded) FExpandedHeight = std::max(FExpandedHeight, float(height()));
    FMacApplied = true;
    // 52 is the toolbar height that DoUpdateLayout uses: a caption of 30 gives 83 expanded and 30
    // collapsed.
    target = FExpanded ? FCaptionHeight + 52 + 1 : std::max(24.0f, FCaptionHeight);
  } else {
    FMacApplied = false;
    const float base = ClassicBase();
    // An expanded ribbon leaves at least 72 under the header rows. With a base of 61 a remembered
    // 166 stands, while 100 is raised to 133.
    target = FExpanded ? std::max(base + 72, FExpandedHeight) : base;
  }
  // Targets can be fractional but the widget height is whole, so a difference of up to half a
  // pixel is taken as reached.
  if (std::fabs(target - float(height())) > 0.5f) SetRibbonHeight(target);
  FPresentationUpdate = false;
}

void TOmbRibbon::SetExpanded(bool AValue)
{
  if (FExpanded == AValue) return;
  // Has to be read before the resize below. A ribbon 180 high collapses to its base of 61 and
  // later returns to max(133, 180) = 180. The Mac height is derived and not worth remembering.
  if (!AValue && !IsMac()) FExpandedHeight = float(height());
  FExpanded = AValue;
  FPresentationUpdate = true;
  if (IsMac()) {
    SetRibbonHeight(AValue ? FCaptionHeight + 52 + 1 : std::max(24.0f, FCaptionHeight));
  } else {
    const float base = ClassicBase();
    SetRibbonHeight(AValue ? std::max(base + 72, FExpandedHeight) : base);
  }
  FPresentationUpdate = false;
  UpdateLayout();
}

void TOmbRibbon::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  if (FConstructing || FDestroying) return;
  // The Mac height is fixed, so a height set from outside is put back.
  if (IsMac() && !FPresentationUpdate) ApplyPresentationHeight();
  // In the classic presentation such a height is accepted and becomes the one to expand to.
  if (FExpanded && !IsMac() && !FPresentationUpdate) FExpandedHeight = float(height());
  // False: pages get new bounds, but those whose bounds did not change are not told to lay out
  // again.
  DoUpdateLayout(false);
}

// ---------------------------------------------------------------- geometry

bool TOmbRibbon::TabShowsImage(const TOmbRibbonPage* APage) const
{
  if (!FShowTabImages) return false;
  // An image from the list takes precedence; the page's own glyph counts only without a list or
  // with a negative index.
  if (FImages && APage->ImageIndex() >= 0) return true;
  return !APage->Glyph().isEmpty() && (!FImages || APage->ImageIndex() < 0);
}

float TOmbRibbon::ShortCutHintWidth(const QString& AHint) const
{
  return MeasureWidthCached(AHint, 10, 0, 0, 0) + 16;
}

float TOmbRibbon::TabWidth(const TOmbRibbonPage* APage) const
{
  if (!APage) return 76;
  // Measured in bold whichever tab is active, so selecting a tab does not shift the others. A
  // caption 50 wide gives 80, an image makes it 102, and one of 20 is raised to the least width of
  // 76.
  float w = MeasureWidthCached(APage->Caption(), 0, 0, 0, fsBold) + 30;
  if (TabShowsImage(APage)) w += 22;
  if (FShowTabShortCutHints && !APage->ShortCutHint().isEmpty()) w += ShortCutHintWidth(APage->ShortCutHint()) + 6;
  return ClampSingle(w, 76, 200);
}

QRectF TOmbRibbon::TabRect(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PageCount()) return {};
  const QRectF app = AppButtonRect();
  // Each tab starts after the widths of those before it plus gaps of 2: behind the application
  // button the first starts at 68, and if it is 80 wide the next starts at 150.
  double x = app.isNull() ? 8 : app.right() + 8;
  for (int i = 0; i < AIndex; ++i) x += TabWidth(FVisiblePages[i]) + 2;
  const double q = QATHeaderOffset();
  return Rect(x, FCaptionHeight + 1 + q, x + TabWidth(FVisiblePages[AIndex]), FCaptionHeight + FTabHeight + 1 + q);
}

QRectF TOmbRibbon::AppButtonRect() const
{
  if (IsMac() || !FAppButtonVisible) return {};
  const double q = QATHeaderOffset();
  return Rect(6, FCaptionHeight + 2 + q, 60, FCaptionHeight + FTabHeight - 2 + q);
}

QRectF TOmbRibbon::HelpButtonRect() const
{
  // Does not look at FHelpButtonVisible; callers test that flag themselves.
  if (IsMac()) return {};
  const double q = QATHeaderOffset();
  return Rect(width() - 58, FCaptionHeight + 4 + q, width() - 36, FCaptionHeight + FTabHeight - 4 + q);
}

QRectF TOmbRibbon::CollapseButtonRect() const
{
  const double q = QATHeaderOffset();
  if (!IsMac()) return Rect(width() - 30, FCaptionHeight + 4 + q, width() - 8, FCaptionHeight + FTabHeight - 4 + q);
  // Expanded, the button sits beside the toolbar. Collapsed, only the caption strip is left, so it
  // moves up into that.
  if (FExpanded) return Rect(width() - 34, FCaptionHeight + 8, width() - 8, height() - 8);
  return Rect(width() - 34, 4, width() - 8, FCaptionHeight - 4);
}

QRectF TOmbRibbon::WindowButtonRect(TOmbRibbonWindowButton AButton) const
{
  if (!FShowWindowButtons || !FWindowButtons.Contains(AButton)) return {};
  if (!IsMac()) {
    // Runs from the right edge inwards, and absent buttons leave no gap. At a width of 800 close
    // takes 756 to 794 and maximise 718 to 756; without maximise, minimise takes that place.
    double x = width() - 6;
    for (TOmbRibbonWindowButton b : {rwbClose, rwbMaximize, rwbMinimize}) {
      if (!FWindowButtons.Contains(b)) continue;
      const QRectF r = Rect(x - 38, 0, x, FCaptionHeight);
      if (b == AButton) return r;
      x -= 38;
    }
  } else {
    // Here the buttons run from the left in another order. With a caption of 30 they are 12 wide
    // at top 9: close at 12, minimise at 32, maximise at 52.
    const double s = std::min(12.0f, std::max(10.0f, FCaptionHeight - 12));
    const double top = (FCaptionHeight - s) / 2;
    double x = 12;
    for (TOmbRibbonWindowButton b : {rwbClose, rwbMinimize, rwbMaximize}) {
      if (!FWindowButtons.Contains(b)) continue;
      const QRectF r = Rect(x, top, x + s, top + s);
      if (b == AButton) return r;
      x = r.right() + 8;
    }
  }
  return {};
}

TOmbRibbonWindowButton TOmbRibbon::WindowButtonAt(const QPointF& APoint) const
{
  if (!FShowWindowButtons) return rwbNone;
  // QRectF::contains includes the edges, and classic buttons share them, so the order decides: a
  // point exactly between close and maximise belongs to close.
  for (TOmbRibbonWindowButton b : {rwbClose, rwbMaximize, rwbMinimize}) {
    const QRectF r = WindowButtonRect(b);
    if (!r.isNull() && r.contains(APoint)) return b;
  }
  return rwbNone;
}

float TOmbRibbon::WindowButtonsEdge() const
{
  // Finds the inner end of the button group, the right one on Mac and the left one otherwise.
  // Without buttons the start value stands.
  double edge = IsMac() ? 0 : width() - 6;
  for (TOmbRibbonWindowButton b : {rwbClose, rwbMaximize, rwbMinimize}) {
    const QRectF r = WindowButtonRect(b);
    if (r.isNull()) continue;
    edge = IsMac() ? std::max(edge, r.right()) : std::min(edge, r.left());
  }
  return float(edge);
}

QRectF TOmbRibbon::CaptionTextRect() const
{
  if (!IsMac()) {
    const bool barInHeader = FQuickAccessBar && !FQuickAccessBar->isHidden() && !FShowQATBelow;
    const double left = barInHeader ? QATRect().right() + 8 : 8;
    double right = width() - 12;
    if (FShowWindowButtons) right = WindowButtonsEdge() - 8;
    // The text keeps at least 80 even when the window is too narrow, and may then reach under the
    // buttons.
    return Rect(left, 0, std::max(left + 80, right), FCaptionHeight);
  }
  double left = 8;
  if (FShowWindowButtons) left = std::max(8.0, double(WindowButtonsEdge()) + 8);
  // The left margin is repeated on the right, so the rectangle stays centred in the ribbon: at 800
  // with three buttons it runs from 72 to 728.
  const double right = width() - left;
  return Rect(left, 0, std::max(left, right), FCaptionHeight);
}

QRectF TOmbRibbon::PageAreaRect() const
{
  double top = FCaptionHeight + FTabHeight + QATHeaderOffset();
  // The 6 equals the 2 and 4 that ClassicBase adds around the bar; the two sums have to change
  // together.
  if (FQuickAccessBar && !FQuickAccessBar->isHidden() && FShowQATBelow && !IsMac()) top += FQuickAccessBar->height() + 6;
  return Rect(0, top, width(), height());
}

float TOmbRibbon::QATHeaderOffset() const
{
  // A bar in the header pushes the tab row, its buttons and the page area down by one pixel.
  return FQuickAccessBar && !FQuickAccessBar->isHidden() && !FShowQATBelow ? 1 : 0;
}

QRectF TOmbRibbon::QATRect() const
{
  if (!FQuickAccessBar) return {};
  const double h = FQuickAccessBar->height();
  // On Mac the bar's real position is used. The classic rectangles below repeat the positions set
  // in DoUpdateLayout and have to stay in step with it.
  if (IsMac()) return QRectF(FQuickAccessBar->geometry());
  if (FShowQATBelow) return Rect(8, FCaptionHeight + FTabHeight + 2, width() - 8, FCaptionHeight + FTabHeight + 2 + h);
  return Rect(8, 2, 8 + FQuickAccessBar->width(), h + 2);
}

void TOmbRibbon::AttachQuickAccessBar(QWidget* ABar)
{
  if (FQuickAccessBar == ABar) return;
  FQuickAccessBar = ABar;
  // The bar can add to the header height, so the height is settled before the layout.
  ApplyPresentationHeight();
  UpdateLayout();
}

// ---------------------------------------------------------------- layout

void TOmbRibbon::DoUpdateLayout(bool ARelayout)
{
  if (FConstructing || FDestroying) return;
  const bool mac = IsMac();
  FMacWindow->SetTitle(FCaption);
  FMacWindow->SetResizable(FEnableFormResize);
  FMacWindow->SetShowClose(FShowWindowButtons && FWindowButtons.Contains(rwbClose));
  FMacWindow->SetShowMinimize(FShowWindowButtons && FWindowButtons.Contains(rwbMinimize));
  FMacWindow->SetShowZoom(FShowWindowButtons && FWindowButtons.Contains(rwbMaximize));
  // Switched on last, when title and buttons are already set.
  FMacWindow->SetActive(mac);

  // Placed before the toolbar, whose left edge is read from the bar. A bar of another class keeps
  // the position it has.
  if (auto* bar = dynamic_cast<TOmbRibbonQuickAccessBar*>(FQuickAccessBar.data())) {
    const int x = 8, h = bar->height();
    const int preferred = int(std::ceil(bar->PreferredWidth()));
    if (mac) {
      bar->setGeometry(x, int(FCaptionHeight + std::max(0, (52 - h) / 2)), std::min(preferred, std::max(42, width() - x - 48)), h);
    } else if (FShowQATBelow) {
      bar->setGeometry(x, int(FCaptionHeight + FTabHeight + 2), std::max(42, width() - 16), h);
    } else {
      const double right = FShowWindowButtons ? WindowButtonsEdge() - 8 : width() - 12;
      // Leaves room for the caption: at 800 with three buttons right is 672, so the bar gets at
      // most 532 and ends at 540, and the text has 548 to 672.
      bar->setGeometry(x, 2, std::min(preferred, std::max(42, int(right) - x - 132)), h);
    }
    if (ARelayout) bar->UpdateLayout();
  }

  FMacMenu->SetAppButtonCaption(FAppButtonCaption);
  FMacMenu->SetAppButtonVisible(FAppButtonVisible);
  FMacMenu->SetBackstage(dynamic_cast<TOmbRibbonBackstage*>(FBackstage.data()));
  FMacMenu->SetHelpButtonVisible(FHelpButtonVisible);
  FMacMenu->SetTheme(FMacTheme);
  // The window's handlers, when set, take the About item and the section entries.
  FMacMenu->OnAboutClick = OnAboutClick ? TOmbRibbonMacMenu::TNotifyEvent([this](TOmbRibbonMacMenu*) {
    // Tested again on the click, as the handler may have been cleared since this pass.
    if (OnAboutClick) OnAboutClick(this);
  }) : nullptr;
  // Reset first, so a handler removed from the ribbon also disappears from the menu.
  FMacMenu->OnSectionClick = nullptr;
  if (OnMacSectionClick)
    FMacMenu->OnSectionClick = [this](TOmbRibbonMacMenu*, TOmbRibbonBackstageSection* ASection, bool& AHandled) {
      // Looked up on the click, because the backstage may have been replaced or deleted since the
      // layout.
      auto* backstage = dynamic_cast<TOmbRibbonBackstage*>(FBackstage.data());
      if (!OnMacSectionClick || !backstage) return;
      for (int i = 0; i < backstage->SectionCount(); ++i)
        if (backstage->SectionAt(i) == ASection) {
          OnMacSectionClick(this, i);
          // Set only when the section belongs to the current backstage; otherwise the flag stays
          // as the menu passed it.
          AHandled = true;
        }
    };
  FMacMenu->SetActive(mac);

  if (TOmbRibbonMacToolbar* toolbar = MacToolbar()) {
    toolbar->SetTheme(FMacTheme);
    toolbar->SetSourcePage(ActivePage());
    int left = 8;
    // QRect::right() is the last pixel inside, hence the 1 before the gap of 6: a bar at 8 with
    // width 200 puts the toolbar at 214.
    if (FQuickAccessBar && !FQuickAccessBar->isHidden()) left = FQuickAccessBar->geometry().right() + 1 + 6;
    toolbar->setGeometry(left, int(FCaptionHeight), std::max(0, width() - 38 - left), 52);
    toolbar->setVisible(mac && FExpanded);
    if (mac && FExpanded) toolbar->raise();
  }

  const QRectF area = PageAreaRect();
  for (int i = 0; i < PageCount(); ++i) {
    TOmbRibbonPage* page = FVisiblePages[i];
    if (!page) continue;
    // On Mac no page is shown; the toolbar was given the active page as its source instead.
    const bool shown = !mac && FExpanded && i == FActivePageIndex;
    // One pixel stays free above and below: an area from 59 to 166 gives a page at 60 with height
    // 105. A collapsed ribbon leaves no positive height, which the limit of 0 catches.
    const QRect bounds(int(std::lround(FPageLeftMargin)), int(std::lround(area.top() + 1)),
                       int(std::lround(width() - FPageLeftMargin - FPageRightMargin)),
                       int(std::lround(std::max(0.0, area.height() - 2))));
    // Compared before the move: changed bounds bring the shown page a resize event, unchanged ones
    // do not, so that page has to be told to lay out.
    const bool same = page->geometry() == bounds;
    page->setGeometry(bounds);
    page->setVisible(shown);
    page->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Qt holds back the resize event of a hidden widget until it is shown, so its layout is asked
    // for here.
    if (!shown) page->EnsureLaidOut();
    else if (same && ARelayout) page->UpdateLayout();
  }
  // Comes after the toolbar and pages, because it raises the handles above them.
  UpdateResizeHandles();
  Repaint();
}

// ---------------------------------------------------------------- mouse

void TOmbRibbon::mouseMoveEvent(QMouseEvent* AEvent)
{
  // While the window is being moved, hover states stay as they are.
  if (HeaderMouseMove(AEvent)) return;
  const QPointF p = AEvent->position();
  const TOmbRibbonWindowButton hotButton = WindowButtonAt(p);
  int hot = -1;
  for (int i = 0; i < PageCount(); ++i)
    if (FVisiblePages[i] && FVisiblePages[i]->TabEnabled() && TabRect(i).contains(p)) {
      hot = i;
      break;
    }
  // Moves arrive for each small motion, so only a real change is worth a repaint.
  if (hot != FHotTab || hotButton != FHotWindowButton) {
    FHotTab = hot;
    FHotWindowButton = hotButton;
    Repaint();
  }
  QWidget::mouseMoveEvent(AEvent);
}

void TOmbRibbon::leaveEvent(QEvent* AEvent)
{
  // FPressedWindowButton is left alone, so a press that leaves the ribbon and comes back can still
  // end on its button.
  if (FHotTab >= 0 || FHotWindowButton != rwbNone) {
    FHotTab = -1;
    FHotWindowButton = rwbNone;
    Repaint();
  }
  QWidget::leaveEvent(AEvent);
}

void TOmbRibbon::mouseReleaseEvent(QMouseEvent* AEvent)
{
  QWidget::mouseReleaseEvent(AEvent);
  // The end of a window move or of a window button press is used up here and must not also click
  // what lies under the pointer.
  if (HeaderMouseRelease(AEvent)) return;
  if (AEvent->button() != Qt::LeftButton) return;
  const QPointF p = AEvent->position();
  const QRectF app = AppButtonRect(), help = HelpButtonRect();
  if (FAppButtonVisible && !app.isNull() && app.contains(p)) {
    if (FBackstage) ToggleBackstage();
    if (OnAppButtonClick) OnAppButtonClick(this);
  } else if (FHelpButtonVisible && !help.isNull() && help.contains(p)) {
    // Tab rectangles have no right limit and can run under the help and collapse buttons, so the
    // buttons are tested before the tabs.
    if (OnHelpButtonClick) OnHelpButtonClick(this);
  } else if (CollapseButtonRect().contains(p)) {
    SetExpanded(!FExpanded);
  } else {
    SelectTabAt(p);
  }
}

void TOmbRibbon::SelectTabAt(const QPointF& APoint)
{
  // TabRect still returns rectangles on Mac, so clicks have to be turned away here.
  if (IsMac()) return;
  for (int i = 0; i < PageCount(); ++i)
    if (FVisiblePages[i] && FVisiblePages[i]->TabEnabled() && TabRect(i).contains(APoint)) {
      // On a collapsed ribbon this only changes the index; the page appears once the ribbon is
      // expanded.
      SetActivePageIndex(i);
      return;
    }
}
