// Test entry of the panels: a QApplication on the offscreen platform around GoogleTest.
// Settings go to a private folder, never to the user's own.
#include "app/shell/FolvaneApp.Process.h"
#include "platform/testing/FvTestUtil.h"
#include "app/window/tests/FvWindowTestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FvSetArguments({QStringLiteral("--config=") + FvTestTempDir()});
  testing::InitGoogleTest(&argc, argv);
  TFvWindowTestEnv::Install();
  return RUN_ALL_TESTS();
}
