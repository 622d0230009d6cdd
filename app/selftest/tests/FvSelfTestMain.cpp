// Test entry of the self-test library: a QApplication on the offscreen platform; settings go
// to a private folder. A dialog nobody scripted fails the running test.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Process.h"
#include "platform/testing/FvTestInit.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FvSetArguments({QStringLiteral("--config=") + FvTestTempDir()});
  testing::InitGoogleTest(&argc, argv);
  FvSetUnscriptedDialogHook([](const QString& ATitle, const QString& AText) {
    ADD_FAILURE() << "unscripted dialog \"" << ATitle.toStdString() << "\": " << AText.toStdString();
  });
  FvTestInitCorpus();
  return RUN_ALL_TESTS();
}
