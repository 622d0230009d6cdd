#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

QByteArray FvTestReadFile(const QString& APath)
{
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool FvTestWriteFile(const QString& APath, const QByteArray& AData)
{
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(AData) == AData.size();
}

QString FvTestCorpusDir()
{
  return QDir::cleanPath(QStringLiteral(FV_CORPUS_DIR));
}

namespace {
// Folders handed out by FvTestTempDir, removed when the test program ends unless
// FV_KEEP_TEST_TEMP is set (to look at what a failing test left).
struct TTempDirs {
  std::mutex Lock;
  QStringList Paths;
  ~TTempDirs()
  {
    if (qEnvironmentVariableIsSet("FV_KEEP_TEST_TEMP")) return;
    for (const QString& p : Paths) QDir(p).removeRecursively();
  }
};
TTempDirs& TempDirs()
{
  static TTempDirs dirs;
  return dirs;
}
} // namespace

QString FvTestTempDir()
{
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fvtest-XXXXXX"));
  dir.setAutoRemove(false);
  TTempDirs& all = TempDirs();
  std::scoped_lock guard(all.Lock);
  all.Paths.append(dir.path());
  return dir.path();
}

bool FvTestHaveTool(const QString& AName)
{
  return !QStandardPaths::findExecutable(AName).isEmpty();
}

bool FvTestNeedTool(const QString& AName)
{
  if (FvTestHaveTool(AName)) return true;
  if (qEnvironmentVariable("CI") == u"true")
    ADD_FAILURE() << AName.toStdString() << " is not installed (scripts/install-deps.sh --test)";
  return false;
}

TFvToolResult FvTestRunTool(const QString& AProgram, const QStringList& AArgs, const QByteArray& AStdin,
                            int AHangGuardMs)
{
  TFvToolResult r;
  QProcess p;
  p.start(AProgram, AArgs);
  if (!p.waitForStarted()) return r;
  if (!AStdin.isEmpty()) p.write(AStdin);
  p.closeWriteChannel();
  if (!p.waitForFinished(AHangGuardMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.Stdout = p.readAllStandardOutput();
  r.Stderr = p.readAllStandardError();
  if (p.exitStatus() == QProcess::NormalExit) r.ExitCode = p.exitCode();
  return r;
}
