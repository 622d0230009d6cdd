#include "app/shell/FolvaneApp.Process.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(FvProcess, ArgumentsAreWhatWasSet)
{
  const QStringList before = FvArguments();
  FvSetArguments({"--help", "a b.pdf"});
  EXPECT_EQ(FvArguments(), QStringList({"--help", "a b.pdf"}));
  FvSetArguments(before);
}

TEST(FvProcess, ExceptionLogIsPerUserNotInSharedTemp)
{
  QStandardPaths::setTestModeEnabled(true);
  const QString dir = FvUserTempDir();
  ASSERT_FALSE(dir.isEmpty());
  EXPECT_TRUE(dir.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
  EXPECT_FALSE(dir.startsWith(QDir::tempPath()));
  EXPECT_EQ(QFileInfo(dir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  const QString log = FvExceptionLogFile();
  EXPECT_EQ(log, dir + "/Folvane.log");

  QFile::remove(log);
  const QString line = FvExceptionLogLine("EpdfError", "Kaputt: ä");
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d EpdfError: Kaputt: ä$)").match(line).hasMatch())
      << line.toStdString();
  FvAppendExceptionLog("eins");
  FvAppendExceptionLog("zwei");
  EXPECT_EQ(FvTestReadFile(log), "eins\r\nzwei\r\n");
}
