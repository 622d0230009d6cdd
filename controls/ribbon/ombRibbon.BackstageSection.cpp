#include "controls/ribbon/ombRibbon.BackstageSection.h"

#include "controls/ribbon/ombRibbon.Backstage.h"

#include <QEvent>

TOmbRibbonBackstageSection::TOmbRibbonBackstageSection(QWidget* AParent) : QWidget(AParent)
{
  // The backstage saw the child before it was a section; tell it again.
  if (auto* b = dynamic_cast<TOmbRibbonBackstage*>(AParent)) b->SetActiveIndex(b->ActiveIndex());
}

void TOmbRibbonBackstageSection::SetCaption(const QString& AValue)
{
  if (FCaption == AValue) return;
  FCaption = AValue;
  if (auto* b = dynamic_cast<TOmbRibbonBackstage*>(parentWidget())) b->UpdateLayout();
}

void TOmbRibbonBackstageSection::SetGlyph(const QString& AValue)
{
  if (FGlyph == AValue) return;
  FGlyph = AValue;
  if (auto* b = dynamic_cast<TOmbRibbonBackstage*>(parentWidget())) b->update();
}

bool TOmbRibbonBackstageSection::event(QEvent* AEvent)
{
  const bool r = QWidget::event(AEvent);
  // Showing or hiding a page by hand is undone: the backstage shows exactly the active one.
  if (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent)
    if (auto* b = dynamic_cast<TOmbRibbonBackstage*>(parentWidget())) b->UpdateLayout();
  return r;
}
