#include "app/shell/FolvaneApp.Printer.h"

#include "app/shell/FolvaneApp.Process.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger print jobs are left alone (and stay in the spool folder for the user to see).
constexpr int64_t kMaxSpoolBytes = int64_t(1) << 30;
constexpr int kPollMs = 700;

volatile std::sig_atomic_t GTerm = 0;

void OnTerm(int) { GTerm = 1; }

bool MakePrivateDir(const QString& APath)
{
  if (APath.isEmpty() || !QDir().mkpath(APath)) return false;
  // Only the user: another local user must not plant or read files here.
  return QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString RuntimeDir(const TfvPrinterWatchOptions& AOptions)
{
  return AOptions.RuntimeDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                       : AOptions.RuntimeDir;
}

bool ReadAt(int AFd, char* ABuffer, int64_t ACount, int64_t AOffset)
{
  while (ACount > 0) {
    const ssize_t n = ::pread(AFd, ABuffer, size_t(ACount), off_t(AOffset));
    if (n <= 0) return false;
    ABuffer += n;
    ACount -= n;
    AOffset += n;
  }
  return true;
}

int64_t MsOf(const timespec& ATime) { return int64_t(ATime.tv_sec) * 1000 + ATime.tv_nsec / 1000000; }

// Writes the copy under a name no other copy has: "Druck-<date>-<time>-<ms>.pdf", with "-2",
// "-3", ... when two jobs come in the same millisecond. Empty on failure.
QString WriteCopy(const QString& ADir, const QDateTime& ANow, const QByteArray& ABytes)
{
  if (!MakePrivateDir(ADir)) return {};
  const QString stem = ADir + QStringLiteral("/Druck-") + ANow.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  for (int n = 1; n < 1000; ++n) {
    const QString name = n == 1 ? stem + QStringLiteral(".pdf") : stem + QStringLiteral("-%1.pdf").arg(n);
    QFile f(name);
    // NewOnly: never into a file or link that is already there.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) continue;
      return {};
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(ABytes) != ABytes.size() || !f.flush()) {
      f.close();
      QFile::remove(name);
      return {};
    }
    return name;
  }
  return {};
}

// Takes one file of a queue folder when it is complete.
bool TakeFile(const QString& AFile, const QString& ASwitch, const TfvPrinterWatchOptions& AOptions,
              const QDateTime& ANow, QStringList& AStarted)
{
  QByteArray bytes;
  if (!FvPrinterFileComplete(AFile, ANow, bytes)) return false;
  const QString handover = AOptions.HandoverDir.isEmpty() ? FvUserTempDir() : AOptions.HandoverDir;
  // The copy first: a failed write leaves the job in the spool folder for the next poll.
  const QString copy = WriteCopy(handover, ANow, bytes);
  if (copy.isEmpty()) return false;
  if (!QFile::remove(AFile)) {
    QFile::remove(copy);
    return false;
  }
  const QString program = AOptions.Program.isEmpty() ? FvProgramFile() : AOptions.Program;
  const QString argument = ASwitch + u'=' + copy;
  if (QProcess::startDetached(program, {argument})) AStarted << argument;
  return true;
}

}  // namespace

QString FvPrinterSpoolDir()
{
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  const QString dir = data + QStringLiteral("/Folvane/Drucker");
  return MakePrivateDir(dir) ? dir : QString();
}

QString FvPrinterSpoolFile()
{
  const QString dir = FvPrinterSpoolDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/Druck");
}

QString FvPrinterInvoiceSpoolFile()
{
  const QString dir = FvPrinterSpoolDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/Rechnung");
}

QString FvPrinterQueueName(bool AInvoice)
{
  return AInvoice ? QStringLiteral("Folvane-Rechnung") : QStringLiteral("Folvane-Druck");
}

bool FvPrinterCupsInstalled()
{
  if (QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty()) return false;
  QProcess lpstat;
  lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-v"), FvPrinterQueueName(false), FvPrinterQueueName(true)});
  if (!lpstat.waitForFinished(5000)) {
    lpstat.kill();
    lpstat.waitForFinished();
    return false;
  }
  return lpstat.exitStatus() == QProcess::NormalExit && lpstat.exitCode() == 0;
}

QString FvPrinterStopFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Folvane-Druckerwache-Ende");
}

QString FvPrinterLockFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Folvane-Druckerwache.lock");
}

void FvPrinterStartWatcher()
{
  if (!FvPrinterCupsInstalled()) return;
  QLockFile lock(FvPrinterLockFile());
  if (!lock.tryLock(0)) return;  // one runs
  lock.unlock();
  QProcess::startDetached(FvProgramFile(), {QStringLiteral("--druckerwache")});
}

namespace {
std::function<void(const QString&)>& AfterReadHook()
{
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

void FvPrinterSetAfterReadHook(std::function<void(const QString& AFile)> AHook) { AfterReadHook() = std::move(AHook); }

bool FvPrinterFileComplete(const QString& AFile, const QDateTime& ANow, QByteArray& ABytes)
{
  ABytes.clear();
  // No link is followed and no FIFO blocks the open.
  const int fd = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
  if (st.st_size < 8 || st.st_size > kMaxSpoolBytes) return false;
  // Quiet for a whole second: the printer is done writing.
  if (MsOf(st.st_mtim) > ANow.toMSecsSinceEpoch() - 1000) return false;
  // Head and tail first, so an incomplete file is never read whole.
  char head[5];
  if (!ReadAt(fd, head, 5, 0) || std::memcmp(head, "%PDF-", 5) != 0) return false;
  const int64_t tailSize = std::min<int64_t>(1024, st.st_size);
  QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
  if (!ReadAt(fd, tail.data(), tailSize, st.st_size - tailSize) || !tail.contains("%%EOF")) return false;
  QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
  if (!ReadAt(fd, bytes.data(), st.st_size, 0)) return false;
  if (AfterReadHook()) AfterReadHook()(AFile);
  // Unchanged while read, and still the file of that name (not renamed or replaced meanwhile).
  struct stat after {}, named {};
  if (::fstat(fd, &after) != 0 || after.st_size != st.st_size || MsOf(after.st_mtim) != MsOf(st.st_mtim)) return false;
  if (::lstat(QFile::encodeName(AFile).constData(), &named) != 0 || named.st_ino != st.st_ino ||
      named.st_dev != st.st_dev)
    return false;
  ABytes = std::move(bytes);
  return true;
}

QStringList FvPrinterPoll(const TfvPrinterWatchOptions& AOptions, const QDateTime& ANow)
{
  QStringList started;
  const QString spool = AOptions.SpoolDir.isEmpty() ? FvPrinterSpoolDir() : AOptions.SpoolDir;
  if (spool.isEmpty()) return started;
  const struct {
    const char* Folder;
    const char* Switch;
  } queues[] = {{"Druck", "--gedruckt"}, {"Rechnung", "--gedruckt-rechnung"}};
  for (const auto& q : queues) {
    const QDir dir(spool + u'/' + QLatin1StringView(q.Folder));
    // Names only; every check is made on the opened file itself.
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
      TakeFile(dir.filePath(name), QString::fromLatin1(q.Switch), AOptions, ANow, started);
  }
  return started;
}

bool FvPrinterWatchRun(const TfvPrinterWatchOptions& AOptions)
{
  const QString runtime = RuntimeDir(AOptions);
  if (runtime.isEmpty() || !QDir().mkpath(runtime)) return false;
  QLockFile lock(runtime + QStringLiteral("/Folvane-Druckerwache.lock"));
  lock.setStaleLockTime(0);  // a crashed watcher's lock is found stale by its process id
  if (!lock.tryLock(0)) return false;
  const QString stop = runtime + QStringLiteral("/Folvane-Druckerwache-Ende");
  // A stop file of an earlier session must not end this watcher at once.
  QFile::remove(stop);
  const QString spool = AOptions.SpoolDir.isEmpty() ? FvPrinterSpoolDir() : AOptions.SpoolDir;
  if (!spool.isEmpty()) {
    MakePrivateDir(spool + QStringLiteral("/Druck"));
    MakePrivateDir(spool + QStringLiteral("/Rechnung"));
  }
  std::function<bool(int)> wait = AOptions.Wait;
  if (!wait) {
    GTerm = 0;
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    wait = [stop](int AMs) {
      for (int waited = 0;; waited += 50) {
        if (GTerm || QFileInfo::exists(stop)) return true;
        if (waited >= AMs) return false;
        const timespec slice{0, 50 * 1000 * 1000};
        ::nanosleep(&slice, nullptr);
      }
    };
  }
  for (;;) {
    if (wait(kPollMs)) break;
    FvPrinterPoll(AOptions, AOptions.Now ? AOptions.Now() : QDateTime::currentDateTime());
  }
  return true;
}

void FvPrinterWatch() { FvPrinterWatchRun({}); }
