// Test entry: painting and decoding use Qt's font database and image plugins, so a
// QGuiApplication on the offscreen platform replaces the shared entry's core application.
#include "platform/testing/FvTestInit.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  FvTestInitCorpus();
  return RUN_ALL_TESTS();
}
