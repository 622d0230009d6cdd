/*
 * Walks a widget tree depth first and replaces each text in place with what FvTr returns for it; a
 * second pass over the same tree would therefore look up texts that are already translated.
 */
#include "app/window/FolvaneApp.TrControls.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

void FvTrControls(QWidget* ARoot)
{
  if (!ARoot) return;
  if (ARoot->isWindow() && !ARoot->windowTitle().isEmpty()) ARoot->setWindowTitle(FvTr(ARoot->windowTitle()));
  if (auto* label = qobject_cast<QLabel*>(ARoot)) label->setText(FvTr(label->text()));
  else if (auto* button = qobject_cast<QAbstractButton*>(ARoot)) button->setText(FvTr(button->text()));
  else if (auto* edit = qobject_cast<QLineEdit*>(ARoot)) edit->setPlaceholderText(FvTr(edit->placeholderText()));
  if (!ARoot->toolTip().isEmpty()) ARoot->setToolTip(FvTr(ARoot->toolTip()));
  // children() also holds layouts and other plain objects, which the cast skips.
  for (QObject* child : ARoot->children())
    if (auto* w = qobject_cast<QWidget*>(child)) FvTrControls(w);
}
