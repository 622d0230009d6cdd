#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <sys/resource.h>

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

bool FvTestWithFileSizeLimit(int64_t ALimit, const std::function<void()>& AWork)
{
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  rlimit small = saved;
  small.rlim_cur = rlim_t(ALimit);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    std::signal(SIGXFSZ, oldHandler);
    return false;
  }
  struct TRestore {
    rlimit Limit;
    decltype(oldHandler) Handler;
    ~TRestore()
    {
      setrlimit(RLIMIT_FSIZE, &Limit);
      std::signal(SIGXFSZ, Handler);
    }
  } restore{saved, oldHandler};
  AWork();
  return true;
}

bool FvTestStrict()
{
  const QByteArray ci = qgetenv("CI").trimmed().toLower();
  return ci == "true" || ci == "1";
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
