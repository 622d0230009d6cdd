#include "app/window/FolvaneApp.Window.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <cstdio>

int FvRunWindow(int& AArgc, char** AArgv)
{
  (void)AArgc;
  (void)AArgv;
  FvLanguageInit();
  const QString note = FvTr(QStringLiteral(
      "Folvane: Ein Programmfenster gibt es in dieser Ausgabe noch nicht. Die Befehle ohne Fenster nennt "
      "„folvane --help“."));
  std::fputs((note + u'\n').toUtf8().constData(), stderr);
  return 2;
}
