#pragma once
// One window per user: a second start hands its command line to the running instance and
// ends. The running instance holds a lock file in the user's runtime folder and listens on a
// local socket beside it; both live in that folder only when it belongs to the user and is
// closed to everyone else. A hand-over is one message: the tag "FOLV" (four bytes), the
// payload's length in bytes (32 bits, big-endian), then the payload: UTF-16 (little-endian)
// characters, each argument followed by one NUL, then one more NUL. The receiver answers one
// byte when it has taken the arguments. Both ends check that the peer runs as the same user.
//
// Threads: UI thread only; the listener always runs on a later turn of the event loop. Nothing
// here raises.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>

class QLocalServer;
class QLockFile;

using TfvInstanceArgsProc = std::function<void(const QStringList& AArgs)>;
// Waits between attempts to find a starting instance's receiver (the real one sleeps).
using TfvInstanceWait = std::function<void(int AMs)>;

class TfvInstance {
public:
  // ADir: the folder of the lock file and the socket; AUser: the user both ends must run as.
  TfvInstance(const QString& ADir, uid_t AUser);
  ~TfvInstance();
  TfvInstance(const TfvInstance&) = delete;
  TfvInstance& operator=(const TfvInstance&) = delete;

  // True when AArgs were handed to a running instance; false when this process is to open
  // its own window (it is then the running instance, unless exempt or the folder is unsafe).
  bool Forward(const QStringList& AArgs, const QString& ACurrentDir);
  // Installs the listener (replacing one) and starts receiving unless exempt or already.
  void Listen(const QStringList& AArgs, TfvInstanceArgsProc AListener);
  // Clears the listener, stops receiving and releases the lock, in this order.
  void Shutdown();

  bool Listening() const;
  QString SocketPath() const;
  QString LockPath() const;
  void SetWait(TfvInstanceWait AWait) { FWait = std::move(AWait); }
  void SetAttempts(int AAttempts) { FAttempts = AAttempts; }

private:
  void Accept();

  QString FDir;
  uid_t FUser;
  std::unique_ptr<QLockFile> FLock;
  std::unique_ptr<QLocalServer> FServer;
  TfvInstanceArgsProc FListener;
  TfvInstanceWait FWait;
  int FAttempts = 200;
};

// The process-wide instance over the user's runtime folder.
TfvInstance& FvInstance();
bool FvForwardToRunningInstance();  // over FvArguments() and the current folder
void FvInstanceListen(TfvInstanceArgsProc AListener);

// A start with --selftest, --screenshots, --neuerungen or --farbwahl runs beside an instance.
bool FvInstanceExempt(const QStringList& AArgs);

// The payload of a hand-over: relative file names made absolute against ACurrentDir,
// switches unchanged. FvInstanceSplit is its inverse (empty parts dropped).
QByteArray FvInstancePayload(const QStringList& AArgs, const QString& ACurrentDir);
QStringList FvInstanceSplit(const QByteArray& APayload);

// The arguments of a forwarded hand-over that the running instance may act on: commands
// (--befehl=) and file writes (--macmenuinfo=) are only taken from the program's own command
// line, and a printed file (--gedruckt=, --gedruckt-rechnung=) only from the hand-over folder.
QStringList FvInstanceFilterForwarded(const QStringList& AArgs);

// Whether a file may be deleted after it was opened as a printed document: a regular file
// directly inside the printer hand-over folder (the user's own temporary folder).
bool FvPrinterHandoverFile(const QString& AFileName);
