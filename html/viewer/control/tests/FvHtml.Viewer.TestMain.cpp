// Test entry of the viewer's widgets: a QApplication on the offscreen platform.
#include "platform/testing/FvTestInit.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  FvTestInitCorpus();
  return RUN_ALL_TESTS();
}
