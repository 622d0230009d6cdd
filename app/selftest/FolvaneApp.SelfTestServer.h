#pragma once
// TfvLocalHttp: the self-test's tiny HTTP/1.1 server on 127.0.0.1. Every request goes to the
// case's handler with its target and body; a non-empty result is answered with 200 and those
// bytes, an empty one (or a handler that raised) with 404. Requests are served one after the
// other on a thread of the server's own; every answer closes the connection.
//
// Hostile clients are refused, never trusted: a header that does not end within 64 KiB, a
// Content-Length that is not a non-negative number, a body above the cap (16 MiB) get 400,
// 431 or 413; a client that stalls is dropped after the idle timeout.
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

class TfvLocalHttp {
public:
  static constexpr uint16_t kFirstPort = 47311;
  static constexpr uint16_t kLastPort = 47350;
  static constexpr qsizetype kMaxHeader = 64 * 1024;
  static constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

  // Listens on the first free port of 47311..47350 and starts serving. Raises
  // "Lokaler Testserver: kein freier Port" when none is free.
  explicit TfvLocalHttp(TfvHttpHandler AHandler, int AIdleTimeoutMs = 5000);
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
  void Execute();
  void HandleConnection(QTcpSocket& ASocket);

  TfvHttpHandler FHandler;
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
