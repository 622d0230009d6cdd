// Test entry: a QCoreApplication (for QProcess, QStandardPaths, timers) around GoogleTest.
#include "platform/testing/FvTestInit.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  FvTestInitCorpus();
  return RUN_ALL_TESTS();
}
