#pragma once
// TfvLocalHttp: the self-test's tiny HTTP/1.1 server on 127.0.0.1. Every request goes to the
// case's handler with its target and body; a non-empty result is answered with 200 and those
// bytes, an empty one (or a handler that raised) with 404; a handler of full replies chooses
// status, Location and body itself (hostile answers included). Requests are served one after the
// other on a thread of the server's own; every answer closes the connection.
//
// Hostile clients are refused, never trusted: a header that does not end within 64 KiB, a
// Content-Length that is not a non-negative number, a body above the cap (16 MiB) get 400,
// 431 or 413; a client that stalls is dropped after the idle timeout.
//
// With a TLS identity the server speaks HTTPS only: every connection must finish its handshake
// within the idle timeout, else it is dropped; clients trust the run's certificate through
// SSL_CERT_FILE (TfvCaFileScope), as the program's https-only service transport requires.
//
// Ownership: the case owns the server; destruction stops the thread and waits for it.
// Threads: the handler runs on the server thread and must not touch window objects. The
// counters may be read from any thread.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTcpSocket;

using TfvHttpHandler = std::function<QByteArray(const QString& APath, const QByteArray& ABody)>;

// A full answer: any status, an optional Location (redirects) and the body as given.
struct TfvHttpReply {
  int Status = 200;
  QByteArray ContentType = "application/octet-stream";
  QByteArray Location;
  QByteArray Body;
};
using TfvHttpReplyHandler = std::function<TfvHttpReply(const QString& APath, const QByteArray& ABody)>;

// A certificate and its private key, both PEM, for a server on 127.0.0.1.
struct TfvTlsIdentity {
  QByteArray CertificatePem;
  QByteArray KeyPem;
};
// A throwaway self-signed P-256 certificate for 127.0.0.1 (name and address), valid for a day.
TfvTlsIdentity FvMakeLocalTlsIdentity();

// SSL_CERT_FILE set to one file for the scope's lifetime and restored afterwards.
class TfvCaFileScope {
public:
  explicit TfvCaFileScope(const QString& AFile);
  ~TfvCaFileScope();
  TfvCaFileScope(const TfvCaFileScope&) = delete;
  TfvCaFileScope& operator=(const TfvCaFileScope&) = delete;

private:
  QByteArray FSaved;
  bool FHadValue = false;
};

class TfvLocalHttp {
public:
  static constexpr uint16_t kFirstPort = 47311;
  static constexpr uint16_t kLastPort = 47350;
  static constexpr qsizetype kMaxHeader = 64 * 1024;
  static constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

  // Listens on the first free port of 47311..47350 and starts serving. Raises
  // "Lokaler Testserver: kein freier Port" when none is free.
  explicit TfvLocalHttp(TfvHttpHandler AHandler, int AIdleTimeoutMs = 5000);
  // The same with full answers, over TLS when ATls is given. Raises "Lokaler Testserver: TLS
  // nicht verfügbar" when the TLS back-end cannot load the identity.
  TfvLocalHttp(TfvHttpReplyHandler AHandler, const TfvTlsIdentity* ATls, int AIdleTimeoutMs = 5000);
  ~TfvLocalHttp();
  TfvLocalHttp(const TfvLocalHttp&) = delete;
  TfvLocalHttp& operator=(const TfvLocalHttp&) = delete;

  uint16_t Port() const { return FPort; }
  QString Url(const QString& APath) const;
  // Requests handed to the handler.
  int Requests() const { return FRequests.load(); }
  QString LastPath() const;
  QString LastContentType() const;
  // Connections refused as malformed, too large or stalled.
  int Refused() const { return FRefused.load(); }

  // The answer to one request read so far: whether it is complete, and if so the status line
  // and body to send (a refusal sets ARefused). AContinue is set once an interim 100 Continue
  // is due. Public for the tests of the parser; the server calls it as bytes arrive.
  struct TParse {
    bool HeaderDone = false;
    bool Complete = false;
    bool Refused = false;
    int Status = 0;  // a refusal's status
    bool ContinueDue = false;
    qsizetype HeaderEnd = -1;
    qsizetype BodyLength = 0;
    QString Target;
    QString ContentType;
  };
  static TParse Parse(const QByteArray& AData, bool AContinueSent);

private:
  void Start(const TfvTlsIdentity* ATls);
  void HandleConnection(QTcpSocket& ASocket);

  TfvHttpReplyHandler FHandler;
  bool FTls = false;
  int FIdleTimeoutMs;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::atomic<int> FRefused{0};
  mutable std::mutex FLock;
  QString FLastPath;
  QString FLastContentType;
  std::thread FThread;
};
