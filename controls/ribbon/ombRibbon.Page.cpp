#include "controls/ribbon/ombRibbon.Page.h"

#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QEvent>

TOmbRibbonPage::TOmbRibbonPage(QWidget* AParent) : QWidget(AParent)
{
  // The ribbon saw this child before it was a page; tell it now.
  if (TOmbRibbon* r = Ribbon()) r->RefreshPages();
}

TOmbRibbonPage::~TOmbRibbonPage() = default;

TOmbRibbon* TOmbRibbonPage::Ribbon() const { return dynamic_cast<TOmbRibbon*>(parentWidget()); }

bool TOmbRibbonPage::event(QEvent* AEvent)
{
  if (AEvent->type() == QEvent::ParentChange)
    if (TOmbRibbon* r = Ribbon()) r->RefreshPages();
  return QWidget::event(AEvent);
}

void TOmbRibbonPage::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  UpdateLayout();
}

void TOmbRibbonPage::TabChanged(bool ARefresh)
{
  if (TOmbRibbon* r = Ribbon()) {
    if (ARefresh) r->RefreshPages();
    else r->UpdateLayout();
  }
}

void TOmbRibbonPage::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetTabIndex(int AValue)
{
  if (FTabIndex == AValue) return;
  FTabIndex = AValue;
  TabChanged(true);
}

void TOmbRibbonPage::SetTabVisible(bool AValue)
{
  if (FTabVisible == AValue) return;
  FTabVisible = AValue;
  TabChanged(true);
}

void TOmbRibbonPage::SetTabEnabled(bool AValue)
{
  if (FTabEnabled == AValue) return;
  FTabEnabled = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetImageIndex(int AValue)
{
  if (FImageIndex == AValue) return;
  FImageIndex = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetGlyph(const QString& AValue)
{
  if (FGlyph == AValue) return;
  FGlyph = AValue;
  TabChanged(false);
}

void TOmbRibbonPage::SetShortCutHint(const QString& AValue)
{
  if (FShortCutHint == AValue) return;
  FShortCutHint = AValue;
  TabChanged(false);
}
