#include "app/selftest/FolvaneApp.SelfTestServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>

namespace {

QByteArray Answer(int AStatus, const QByteArray& ABody)
{
  static const QHash<int, QByteArray> kReasons = {{200, "OK"},
                                                  {400, "Bad Request"},
                                                  {404, "Not Found"},
                                                  {413, "Content Too Large"},
                                                  {431, "Request Header Fields Too Large"}};
  QByteArray out = "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + kReasons.value(AStatus, "Error") + "\r\n";
  if (AStatus == 200) out += "Content-Type: application/octet-stream\r\n";
  out += "Content-Length: " + QByteArray::number(ABody.size()) + "\r\nConnection: close\r\n\r\n";
  return out + ABody;
}

}  // namespace

TfvLocalHttp::TParse TfvLocalHttp::Parse(const QByteArray& AData, bool AContinueSent)
{
  TParse p;
  const qsizetype end = AData.indexOf("\r\n\r\n");
  if (end < 0) {
    if (AData.size() > kMaxHeader) {
      p.Refused = true;
      p.Status = 431;
    }
    return p;
  }
  if (end > kMaxHeader) {
    p.Refused = true;
    p.Status = 431;
    return p;
  }
  p.HeaderDone = true;
  p.HeaderEnd = end;
  const QString header = QString::fromLatin1(AData.left(end));
  bool expectContinue = false;
  bool haveLength = false;
  for (const QString& raw : header.split(QStringLiteral("\r\n"))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("Content-Length:"), Qt::CaseInsensitive)) {
      bool ok = false;
      const qlonglong n = line.mid(15).trimmed().toLongLong(&ok);
      // A length that cannot be read, a negative one or a second, different one: no body
      // length can be trusted, so the request is refused.
      if (!ok || n < 0 || (haveLength && n != p.BodyLength)) {
        p.Refused = true;
        p.Status = 400;
        return p;
      }
      if (n > kMaxBody) {
        p.Refused = true;
        p.Status = 413;
        return p;
      }
      p.BodyLength = qsizetype(n);
      haveLength = true;
    } else if (line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive)) {
      p.ContentType = line.mid(13).trimmed();
    } else if (line.startsWith(QLatin1String("Expect:"), Qt::CaseInsensitive) &&
               line.mid(7).trimmed().compare(QLatin1String("100-continue"), Qt::CaseInsensitive) == 0) {
      expectContinue = true;
    }
  }
  const QStringList words = header.section(QStringLiteral("\r\n"), 0, 0).split(u' ', Qt::SkipEmptyParts);
  p.Target = words.size() > 1 ? words[1] : QString();
  p.Complete = AData.size() - (end + 4) >= p.BodyLength;
  p.ContinueDue = !p.Complete && expectContinue && !AContinueSent;
  return p;
}

TfvLocalHttp::TfvLocalHttp(TfvHttpHandler AHandler, int AIdleTimeoutMs)
    : FHandler(std::move(AHandler)), FIdleTimeoutMs(AIdleTimeoutMs)
{
  std::promise<uint16_t> port;
  std::future<uint16_t> ready = port.get_future();
  FThread = std::thread([this, &port] {
    QTcpServer server;
    uint16_t found = 0;
    for (uint16_t p = kFirstPort; p <= kLastPort && !found; ++p)
      if (server.listen(QHostAddress::LocalHost, p)) found = p;
    port.set_value(found);
    if (!found) return;
    // Connections beyond this queue wait in the system's backlog or are refused there.
    server.setMaxPendingConnections(64);
    while (!FStop.load()) {
      if (!server.waitForNewConnection(200)) continue;
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        try {
          HandleConnection(*socket);
        } catch (...) {
          // One bad connection never ends the server.
        }
        socket->abort();
        delete socket;
        if (FStop.load()) break;
      }
    }
  });
  FPort = ready.get();
  if (!FPort) {
    FThread.join();
    throw Exception(QStringLiteral("Lokaler Testserver: kein freier Port"));
  }
}

TfvLocalHttp::~TfvLocalHttp()
{
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

QString TfvLocalHttp::Url(const QString& APath) const
{
  return QStringLiteral("http://127.0.0.1:") + QString::number(FPort) + APath;
}

QString TfvLocalHttp::LastPath() const
{
  std::scoped_lock lock(FLock);
  return FLastPath;
}

QString TfvLocalHttp::LastContentType() const
{
  std::scoped_lock lock(FLock);
  return FLastContentType;
}

void TfvLocalHttp::HandleConnection(QTcpSocket& ASocket)
{
  QByteArray data;
  bool continueSent = false;
  QElapsedTimer idle;
  idle.start();
  TParse p;
  for (;;) {
    if (FStop.load()) return;
    const int left = FIdleTimeoutMs - int(idle.elapsed());
    if (left <= 0) {
      ++FRefused;  // a stalled client: dropped without an answer
      return;
    }
    if (ASocket.bytesAvailable() == 0 && !ASocket.waitForReadyRead(std::min(left, 200))) {
      if (ASocket.state() != QAbstractSocket::ConnectedState) break;
      continue;
    }
    const QByteArray chunk = ASocket.read(65536);
    if (chunk.isEmpty()) {
      if (ASocket.state() != QAbstractSocket::ConnectedState) break;
      continue;
    }
    data += chunk;
    idle.restart();
    p = Parse(data, continueSent);
    if (p.Refused) {
      ++FRefused;
      ASocket.write(Answer(p.Status, {}));
      ASocket.waitForBytesWritten(1000);
      return;
    }
    if (p.Complete) break;
    if (p.ContinueDue) {
      ASocket.write("HTTP/1.1 100 Continue\r\n\r\n");
      ASocket.waitForBytesWritten(1000);
      continueSent = true;
    }
  }
  if (!p.HeaderDone) return;  // no complete header: no answer
  const QByteArray body = data.mid(p.HeaderEnd + 4, p.BodyLength);
  {
    std::scoped_lock lock(FLock);
    FLastPath = p.Target;
    if (!p.ContentType.isEmpty()) FLastContentType = p.ContentType;
  }
  ++FRequests;
  QByteArray result;
  try {
    if (FHandler) result = FHandler(p.Target, body);
  } catch (...) {
    result.clear();
  }
  ASocket.write(result.isEmpty() ? Answer(404, {}) : Answer(200, result));
  ASocket.waitForBytesWritten(5000);
  ASocket.disconnectFromHost();
  if (ASocket.state() != QAbstractSocket::UnconnectedState) ASocket.waitForDisconnected(1000);
}
