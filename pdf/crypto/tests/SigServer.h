#pragma once
// A loopback HTTP/1.1 server for the signing tests: one thread, one request per connection,
// bound to 127.0.0.1 only. The handler runs on the server's thread.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

struct TSigResponse {
  int Status = 200;
  QByteArray Body;
  QByteArray Location;     // a Location header when not empty
  QByteArray ContentType;  // a Content-Type header when not empty
};

class TSigServer {
public:
  using THandler = std::function<TSigResponse(const QByteArray& AMethod, const QByteArray& APath, const QByteArray& ABody)>;
  TSigServer();
  ~TSigServer();
  TSigServer(const TSigServer&) = delete;
  TSigServer& operator=(const TSigServer&) = delete;

  void SetHandler(THandler AHandler) { FHandler = std::move(AHandler); }
  int Port() const { return FPort; }
  QString Url(const QString& APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath); }
  int Requests() const { return FRequests; }

private:
  void Run();
  void Serve(int AClient);
  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  THandler FHandler;
  std::thread FThread;
};
