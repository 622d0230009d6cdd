/*
 * Keeps a form's class name in its Qt object name and closes windows by a numeric result.
 */
#include "app/window/FolvaneApp.FormClass.h"

#include <QDialog>
#include <QString>
#include <QWidget>

void FvSetFormClass(QWidget* AForm, const char* AClassName)
{
  if (AForm) AForm->setObjectName(QLatin1String(AClassName));
}

QString FvFormClassName(const QWidget* AForm)
{
  if (!AForm) return {};
  const QString name = AForm->objectName();
  return name.isEmpty() ? QString::fromLatin1(AForm->metaObject()->className()) : name;
}

void FvEndModal(QWidget* AForm, int AResult)
{
  if (!AForm) return;
  if (auto* dialog = qobject_cast<QDialog*>(AForm)) {
    // accept and reject are virtual, so a form's own override runs, which done(1) or done(2) would
    // bypass.
    if (AResult == 1) dialog->accept();
    else if (AResult == 2) dialog->reject();
    else dialog->done(AResult);
    return;
  }
  AForm->close();
}
