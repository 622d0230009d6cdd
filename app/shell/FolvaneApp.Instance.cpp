/*
 * Decides at start whether this process becomes the user's running instance or passes its
 * arguments to the one already there. Forward tries the lock file: getting it makes this process
 * the owner, while finding it held leads to a plain socket client that sends one message and waits
 * for the answer byte. The owner later calls Listen, which needs the same lock, and Accept reads,
 * checks and filters each message before queueing it for the listener. Whenever a hand-over fails,
 * Forward returns false and the process opens its own window.
 */
#include "app/shell/FolvaneApp.Instance.h"

#include "app/shell/FolvaneApp.Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("Folvane-Instanz.lock");
const QString kSocketName = QStringLiteral("Folvane-Instanz");
constexpr char kTag[4] = {'F', 'O', 'L', 'V'};
constexpr qsizetype kHeaderBytes = 8;
// A command line is small; anything larger is no hand-over of ours.
constexpr quint32 kMaxPayload = 1u << 20;
// One deadline covers both sending and waiting for the answer, not each of them separately.
constexpr int kSendTimeoutMs = 15000;
constexpr char kAck = 1;

// The folder exists, belongs to AUser and nobody else may enter or change it.
bool SafeDir(const QString& ADir, uid_t AUser)
{
  if (ADir.isEmpty()) return false;
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a proper folder is refused too. Mode 0700
  // passes; 0750 fails, because 0750 & 077 leaves 050.
  if (::lstat(QFile::encodeName(ADir).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == AUser && (st.st_mode & 077) == 0;
}

bool PeerIs(int AFd, uid_t AUser)
{
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  if (::getsockopt(AFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return false;
  return cred.uid == AUser;
}

// Owns a descriptor and closes it on scope exit, which covers the many early returns in Forward.
class TFd {
public:
  explicit TFd(int AFd) : FFd(AFd) {}
  ~TFd()
  {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }

private:
  int FFd;
};

int64_t NowMs()
{
  using namespace std::chrono;
  // The steady clock keeps deadlines unaffected by changes to the system time.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool WriteAll(int AFd, const QByteArray& AData, int64_t ADeadline)
{
  qsizetype done = 0;
  while (done < AData.size()) {
    pollfd p{AFd, POLLOUT, 0};
    const int64_t left = ADeadline - NowMs();
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
    // send may take only part of the data, hence the loop over done. MSG_NOSIGNAL turns a receiver
    // that has gone away into an error return; otherwise SIGPIPE would by default end this
    // process.
    const ssize_t n = ::send(AFd, AData.constData() + done, size_t(AData.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Connects to the receiver's socket as a plain client (no event loop needed before the
// program's application object exists). -1 when there is none, or it is not the user's own.
int ConnectReceiver(const QString& APath, uid_t AUser)
{
  const QByteArray path = QFile::encodeName(APath);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != AUser) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for the closing NUL that the zeroed structure supplies, so a path
  // exactly as long as sun_path is refused rather than cut.
  if (size_t(path.size()) >= sizeof(addr.sun_path)) return -1;
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || !PeerIs(fd, AUser)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool StartsWithCi(const QString& AText, const char* APrefix)
{
  return AText.startsWith(QLatin1String(APrefix), Qt::CaseInsensitive);
}

}  // namespace

TfvInstance::TfvInstance(const QString& ADir, uid_t AUser)
    : FDir(ADir), FUser(AUser), FWait([](int AMs) { std::this_thread::sleep_for(std::chrono::milliseconds(AMs)); })
{
}

TfvInstance::~TfvInstance() { Shutdown(); }

QString TfvInstance::SocketPath() const { return FDir + u'/' + kSocketName; }
QString TfvInstance::LockPath() const { return FDir + u'/' + kLockName; }
bool TfvInstance::Listening() const { return FServer && FServer->isListening(); }

bool TfvInstance::Forward(const QStringList& AArgs, const QString& ACurrentDir)
{
  if (FvInstanceExempt(AArgs) || FLock) return false;
  if (!SafeDir(FDir, FUser)) return false;
  auto lock = std::make_unique<QLockFile>(LockPath());
  // Only a dead holder makes the lock stale, never its age: the first instance runs for days.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    // Keeping the lock from here on makes later starts wait for this process's socket; Listen
    // reuses it.
    FLock = std::move(lock);
    return false;
  }
  // Only LockFailedError means that somebody else holds the lock. With other errors, such as
  // missing permission, there is no known receiver to wait for.
  if (lock->error() != QLockFile::LockFailedError) return false;

  int fd = -1;
  // The holder takes the lock before it listens, so its socket may not exist yet. The default 200
  // attempts with 100 ms between them make 199 pauses, about 19.9 seconds.
  for (int attempt = 0; attempt < FAttempts; ++attempt) {
    fd = ConnectReceiver(SocketPath(), FUser);
    if (fd >= 0) break;
    if (attempt + 1 < FAttempts) FWait(100);
  }
  if (fd < 0) return false;
  const TFd socket(fd);

  const QByteArray payload = FvInstancePayload(AArgs, ACurrentDir);
  QByteArray message(kTag, 4);
  char size[4];
  // The length counts bytes, not characters: the single argument "--x" gives 3 characters and 2
  // NULs, so 10 bytes of payload and a message of 18.
  qToBigEndian<quint32>(quint32(payload.size()), size);
  message.append(size, 4).append(payload);
  const int64_t deadline = NowMs() + kSendTimeoutMs;
  if (!WriteAll(fd, message, deadline)) return false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    const int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    // A connection closed without an answer gives n == 0 and counts as not handed over.
    return n == 1 && answer == kAck;
  }
}

void TfvInstance::Listen(const QStringList& AArgs, TfvInstanceArgsProc AListener)
{
  // The listener is replaced even when the server already runs, so a second call changes the
  // receiver without reopening the socket.
  FListener = std::move(AListener);
  if (FServer || FvInstanceExempt(AArgs)) return;
  // The socket's name is only ours to take over while we hold the lock.
  if (!FLock && !SafeDir(FDir, FUser)) return;
  if (!FLock) {
    auto lock = std::make_unique<QLockFile>(LockPath());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return;
    FLock = std::move(lock);
  }
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left behind by an instance that crashed would make listen fail. Holding the lock
  // is what rules out removing the socket of a live instance.
  QLocalServer::removeServer(SocketPath());
  if (!server->listen(SocketPath())) return;
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { Accept(); });
  FServer = std::move(server);
}

void TfvInstance::Accept()
{
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIs(int(socket->socketDescriptor()), FUser)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Each connection has its own buffer, shared with its handler, because a message may arrive
    // spread over several readyRead signals.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() < kHeaderBytes) return;
      const quint32 size = qFromBigEndian<quint32>(buffer->constData() + 4);
      // Checked as soon as the header is complete, so a wrong tag or an excessive length ends the
      // connection before the payload is collected. An odd length cannot be whole UTF-16 units.
      if (std::memcmp(buffer->constData(), kTag, 4) != 0 || size > kMaxPayload || size % 2 != 0) {
        socket->abort();
        return;
      }
      if (buffer->size() < kHeaderBytes + qsizetype(size)) return;
      const QStringList args = FvInstanceFilterForwarded(FvInstanceSplit(buffer->mid(kHeaderBytes, size)));
      buffer->clear();
      // The answer confirms receipt, not that the arguments were acted on: it is sent even if the
      // filter dropped them all.
      socket->write(QByteArray(1, kAck));
      socket->flush();
      socket->disconnectFromServer();
      // Always a later turn: never inside the sender's wait.
      QMetaObject::invokeMethod(
          FServer.get(),
          [this, args] {
            // The listener is looked up when the queued call runs, so a replacement made meanwhile
            // is the one called. With the server as context, Shutdown also discards calls still
            // pending.
            if (FListener) FListener(args);
          },
          Qt::QueuedConnection);
    });
  }
}

// The lock goes last: released earlier, it would let a new start take over the socket path while
// this server still holds it.
void TfvInstance::Shutdown()
{
  FListener = nullptr;
  FServer.reset();
  FLock.reset();
}

TfvInstance& FvInstance()
{
  static TfvInstance* instance = [] {
    auto* i = new TfvInstance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), ::getuid());
    return i;
  }();
  return *instance;
}

bool FvForwardToRunningInstance() { return FvInstance().Forward(FvArguments(), QDir::currentPath()); }

void FvInstanceListen(TfvInstanceArgsProc AListener)
{
  FvInstance().Listen(FvArguments(), std::move(AListener));
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Listening may be requested repeatedly, but the quit handler must be connected just once.
    static bool hooked = false;
    if (!hooked) {
      hooked = true;
      QObject::connect(app, &QCoreApplication::aboutToQuit, [] { FvInstance().Shutdown(); });
    }
  }
}

bool FvInstanceExempt(const QStringList& AArgs)
{
  for (const QString& arg : AArgs) {
    for (const char* prefix : {"--selftest", "--screenshots", "--neuerungen", "--farbwahl"}) {
      if (StartsWithCi(arg, prefix)) return true;
    }
  }
  return false;
}

QByteArray FvInstancePayload(const QStringList& AArgs, const QString& ACurrentDir)
{
  QString text;
  for (const QString& arg : AArgs) {
    if (arg.isEmpty() || arg.startsWith(QLatin1String("--"))) {
      text += arg;
    } else {
      // With the current folder "/home/u", "../b.pdf" becomes "/home/b.pdf". The receiver has its
      // own current folder and could not resolve the relative name.
      text += QDir::cleanPath(QDir(ACurrentDir).absoluteFilePath(arg));
    }
    text += QChar(0);
  }
  text += QChar(0);
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
  return bytes;
}

QStringList FvInstanceSplit(const QByteArray& APayload)
{
  const qsizetype count = APayload.size() / 2;
  QString text(count, Qt::Uninitialized);
  qFromLittleEndian<quint16>(APayload.constData(), count, text.data());
  // Skipping empty parts removes what the closing NUL leaves behind, but also arguments that were
  // empty from the start.
  QStringList parts = text.split(QChar(0), Qt::SkipEmptyParts);
  return parts;
}

QStringList FvInstanceFilterForwarded(const QStringList& AArgs)
{
  QStringList kept;
  for (const QString& arg : AArgs) {
    if (StartsWithCi(arg, "--befehl=") || StartsWithCi(arg, "--macmenuinfo=")) continue;
    if (StartsWithCi(arg, "--gedruckt=") || StartsWithCi(arg, "--gedruckt-rechnung=")) {
      // The file name is everything after the first equals sign, so a name may itself contain one.
      if (!FvPrinterHandoverFile(arg.mid(arg.indexOf(u'=') + 1))) continue;
    }
    kept.append(arg);
  }
  return kept;
}

bool FvPrinterHandoverFile(const QString& AFileName)
{
  const QString dir = FvUserTempDir();
  const QFileInfo file(AFileName);
  if (dir.isEmpty() || !file.isAbsolute() || file.isSymLink() || !file.isFile()) return false;
  // Comparing canonical folders lets a temporary folder reached through a link still match, while
  // a file in one of its subfolders does not.
  return QFileInfo(file.absolutePath()).canonicalFilePath() == QFileInfo(dir).canonicalFilePath();
}
