#include "controls/ribbon/ombRibbon.DialogTemplate.h"

void TOmbRibbonDialogTemplate::SetDialogKind(TOmbRibbonDialogKind AValue)
{
  FDialogKind = AValue;
  if (FTitle.isEmpty() && AValue == rdkQuickSteps) FTitle = OmbQuickStepsDialogTitle();
}

bool TOmbRibbonDialogTemplate::Execute(QObject*) { return false; }
