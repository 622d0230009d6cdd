#include "app/shell/FolvaneApp.Process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <climits>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// This program's file, canonical, or "" when the system does not say. The kernel's link names
// the file with every symbolic link resolved, in one call; QFileInfo::canonicalFilePath would
// read the link of each folder on the way once more.
QString OwnProgramFile()
{
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || n >= ssize_t(sizeof path) || path[0] != '/') return {};
  const QString exe = QString::fromLocal8Bit(path, qsizetype(n));
  // A program file replaced since the start: the link names what is gone.
  if (exe.endsWith(QLatin1String(" (deleted)"))) return {};
  return exe;
}

std::optional<QStringList>& ArgumentStore()
{
  static std::optional<QStringList> args;
  return args;
}

std::mutex GLogLock;

}  // namespace

QStringList FvArguments()
{
  if (ArgumentStore()) return *ArgumentStore();
  if (QCoreApplication::instance()) return QCoreApplication::arguments().mid(1);
  return {};
}

void FvSetArguments(const QStringList& AArgs)
{
  ArgumentStore() = AArgs;
}

QString FvProgramDir()
{
  const QString exe = OwnProgramFile();
  if (!exe.isEmpty()) return QFileInfo(exe).absolutePath();
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString FvProgramFileFor(const QString& AExe)
{
  const QFileInfo info(AExe);
  if (info.fileName() == QLatin1String("folvane-window") || info.fileName() == QLatin1String("folvane-commands") ||
      info.fileName() == QLatin1String("folvane-core")) {
    const QString entry = info.absolutePath() + QStringLiteral("/folvane");
    if (QFileInfo(entry).isExecutable()) return entry;
  }
  return AExe;
}

QString FvProgramFile()
{
  QString exe = OwnProgramFile();
  if (exe.isEmpty() && QCoreApplication::instance()) exe = QCoreApplication::applicationFilePath();
  return FvProgramFileFor(exe);
}

QString FvUserTempDir()
{
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) return {};
  const QString dir = base + QStringLiteral("/Folvane");
  if (!QDir().mkpath(dir)) return {};
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

QString FvExceptionLogFile()
{
  const QString dir = FvUserTempDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/Folvane.log");
}

QString FvExceptionLogLine(const QString& AClassName, const QString& AMessage)
{
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u' ' + AClassName +
         QStringLiteral(": ") + AMessage;
}

void FvAppendExceptionLog(const QString& ALine) noexcept
{
  try {
    const QString file = FvExceptionLogFile();
    if (file.isEmpty()) return;
    std::scoped_lock lock(GLogLock);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write((ALine + QStringLiteral("\r\n")).toUtf8());
  } catch (...) {
    // The log is a last resort; nothing may escape from here.
  }
}

