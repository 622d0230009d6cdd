/*
 * Checks the helpers a process uses about itself: its stored arguments, the private folder with
 * the exception log, and the choice of the program file to start. Arguments and Qt's path mode are
 * shared by the whole process, so the tests restore the former and redirect the latter before they
 * touch any log.
 */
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
  // Test mode moves the standard paths away from the user's real ones, so the log removed and
  // written below is not the user's own.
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

  // Lines are appended, so a log left by an earlier run would break the exact comparison at the
  // end.
  QFile::remove(log);
  const QString line = FvExceptionLogLine("EpdfError", "Kaputt: ä");
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d EpdfError: Kaputt: ä$)").match(line).hasMatch())
      << line.toStdString();
  FvAppendExceptionLog("eins");
  FvAppendExceptionLog("zwei");
  EXPECT_EQ(FvTestReadFile(log), "eins\r\nzwei\r\n");
}

// What the program starts again or names to the desktop is the program a user starts: the
// window and the command programs name the one beside them, when that one can be run.
TEST(FvProcess, ProgramFileIsTheCommandProgramBesideTheWindowProgram)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/folvane-window", "#!/bin/sh\n"));
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane-window"), dir + "/folvane-window");  // nothing beside it
  ASSERT_TRUE(FvTestWriteFile(dir + "/folvane", "#!/bin/sh\n"));
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane-window"), dir + "/folvane-window");  // not runnable
  // The owner's execute bit alone turns the answer: the same call named the window program a
  // moment ago and now names the file beside it.
  ASSERT_TRUE(QFile::setPermissions(dir + "/folvane", QFile::permissions(dir + "/folvane") | QFileDevice::ExeOwner));
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane-window"), dir + "/folvane");
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane-commands"), dir + "/folvane");
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane-core"), dir + "/folvane");
  EXPECT_EQ(FvProgramFileFor(dir + "/folvane"), dir + "/folvane");
  EXPECT_EQ(FvProgramFileFor(dir + "/other"), dir + "/other");
  // The test program itself is no window program.
  EXPECT_EQ(FvProgramFile(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}
