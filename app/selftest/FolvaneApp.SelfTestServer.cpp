/*
 * Runs a small HTTP or HTTPS server on the loopback address, on a thread of its own, and makes the
 * throwaway certificate for it. Start finds a free port and launches the thread, which takes one
 * connection after another; HandleConnection collects bytes, lets Parse judge them after each
 * chunk, calls the handler and sends what Answer builds. Each connection carries a single request.
 * The last path and content type are shared with the calling threads under FLock, and FStop ends
 * the loops when the destructor sets it. For TLS, the certificate of FvMakeLocalTlsIdentity can be
 * made known to clients through a TfvCaFileScope.
 */
#include "app/selftest/FolvaneApp.SelfTestServer.h"

#include "app/selftest/FolvaneApp.SelfTestKeys.h"
#include "pdf/crypto/Folvane.CryptoX509.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>

namespace {

// Builds the complete reply. The length is always stated, also as 0, and "Connection: close"
// announces that no second request is read. A status without an entry in the table gets the reason
// "Error".
QByteArray Answer(int AStatus, const QByteArray& ABody, const QByteArray& AContentType = "application/octet-stream",
                  const QByteArray& ALocation = {})
{
  static const QHash<int, QByteArray> kReasons = {{200, "OK"},
                                                  {302, "Found"},
                                                  {400, "Bad Request"},
                                                  {404, "Not Found"},
                                                  {413, "Content Too Large"},
                                                  {431, "Request Header Fields Too Large"},
                                                  {500, "Internal Server Error"}};
  QByteArray out = "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + kReasons.value(AStatus, "Error") + "\r\n";
  if (!ABody.isEmpty() && !AContentType.isEmpty()) out += "Content-Type: " + AContentType + "\r\n";
  if (!ALocation.isEmpty()) out += "Location: " + ALocation + "\r\n";
  out += "Content-Length: " + QByteArray::number(ABody.size()) + "\r\nConnection: close\r\n\r\n";
  return out + ABody;
}

// Base64 in lines of at most 64 characters between the label lines: 100 characters give one line
// of 64 and one of 36.
QByteArray Pem(const char* ALabel, const QByteArray& ADer)
{
  QByteArray out = QByteArray("-----BEGIN ") + ALabel + "-----\n";
  const QByteArray b64 = ADer.toBase64();
  for (qsizetype i = 0; i < b64.size(); i += 64) out += b64.mid(i, 64) + '\n';
  return out + "-----END " + ALabel + "-----\n";
}

// Hands every accepted connection over as a TLS socket whose server handshake has begun.
class TTlsServer : public QTcpServer {
public:
  explicit TTlsServer(const QSslConfiguration& AConfig) : FConfig(AConfig) {}

protected:
  void incomingConnection(qintptr ADescriptor) override
  {
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(ADescriptor)) {
      delete socket;
      return;
    }
    // The configuration with certificate and key must be in place before the handshake starts. The
    // handshake is not awaited here; HandleConnection does that with its time limit.
    socket->setSslConfiguration(FConfig);
    socket->startServerEncryption();
    addPendingConnection(socket);
  }

private:
  QSslConfiguration FConfig;
};

}  // namespace

TfvTlsIdentity FvMakeLocalTlsIdentity()
{
  const TfvTestKeyPair pair = FvMakeTestKeyPair();
  TpdfPrivateKey key;
  key.KeyType = pkEc;
  key.D = pair.D;
  key.Pub.KeyType = pkEc;
  key.Pub.Curve = ecP256;
  key.Pub.X = TpdfBig::FromBytes(pair.Point.left(32));
  key.Pub.Y = TpdfBig::FromBytes(pair.Point.mid(32));
  // Its own trust anchor, as a self-signed server certificate made with openssl req -x509 is.
  TpdfCertRequest request;
  request.CommonName = QStringLiteral("127.0.0.1");
  request.Organization = QStringLiteral("Folvane Selbsttest");
  // Clients connect by address, as Url builds it, so the certificate must name this address and
  // not merely carry it as common name.
  request.IpAddresses = {QStringLiteral("127.0.0.1")};
  request.IsCA = true;
  request.KeyUsage = kKuDigitalSignature | kKuKeyCertSign;
  request.ExtKeyUsage = {QStringLiteral("1.3.6.1.5.5.7.3.1")};
  const double now = FvDateTimeFromQt(QDateTime::currentDateTimeUtc());
  // The period begins before now and ends after it, so small clock differences do not make the
  // certificate invalid.
  request.NotBefore = now - 1;
  request.NotAfter = now + 1;
  // No issuer is passed and the key that signs belongs to the certified public key, which makes
  // the certificate self-signed.
  const std::unique_ptr<TpdfCertificate> cert = PdfIssueCertificate(request, key.Pub, nullptr, key);
  return {Pem("CERTIFICATE", cert->Raw()), Pem("PRIVATE KEY", key.ToPkcs8())};
}

// Points SSL_CERT_FILE, where OpenSSL looks for trusted certificates, to AFile for the lifetime of
// the object. The variable belongs to the whole process, so scopes must be nested and not overlap
// across threads.
TfvCaFileScope::TfvCaFileScope(const QString& AFile)
    : FSaved(qgetenv("SSL_CERT_FILE")), FHadValue(qEnvironmentVariableIsSet("SSL_CERT_FILE"))
{
  qputenv("SSL_CERT_FILE", QFile::encodeName(AFile));
}

TfvCaFileScope::~TfvCaFileScope()
{
  // An empty value and a missing variable both read as empty, so the flag decides whether to
  // restore or to remove.
  if (FHadValue)
    qputenv("SSL_CERT_FILE", FSaved);
  else
    qunsetenv("SSL_CERT_FILE");
}

// Looks at everything received so far from the start and keeps nothing between calls. The result
// says refused with a status, still incomplete, or complete; the caller has to check Refused
// first.
TfvLocalHttp::TParse TfvLocalHttp::Parse(const QByteArray& AData, bool AContinueSent)
{
  TParse p;
  const qsizetype end = AData.indexOf("\r\n\r\n");
  if (end < 0) {
    // Without this limit a client that never ends its header would make the buffer grow on and on.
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
      // Compared as a 64-bit number before the conversion to qsizetype, so a huge length cannot be
      // cut down to a small one. A repeated header with the same length is accepted.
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
  // The second word of the request line: "GET /a HTTP/1.1" gives "/a". With fewer words the target
  // is empty.
  const QStringList words = header.section(QStringLiteral("\r\n"), 0, 0).split(u' ', Qt::SkipEmptyParts);
  p.Target = words.size() > 1 ? words[1] : QString();
  // The 4 is the blank line that ends the header. With the header ending at 50 and a body of 10
  // bytes, 64 bytes are needed.
  p.Complete = AData.size() - (end + 4) >= p.BodyLength;
  // A client that sent the Expect header waits for this interim reply before its body; it is due
  // once, and not if the body is already here.
  p.ContinueDue = !p.Complete && expectContinue && !AContinueSent;
  return p;
}

// Adapts a handler that returns just a body: an empty body becomes status 404. Without a handler
// FHandler stays empty, and requests are answered with 404 as well.
TfvLocalHttp::TfvLocalHttp(TfvHttpHandler AHandler, int AIdleTimeoutMs) : FIdleTimeoutMs(AIdleTimeoutMs)
{
  if (AHandler)
    FHandler = [handler = std::move(AHandler)](const QString& APath, const QByteArray& ABody) {
      TfvHttpReply reply;
      reply.Body = handler(APath, ABody);
      if (reply.Body.isEmpty()) reply.Status = 404;
      return reply;
    };
  Start(nullptr);
}

TfvLocalHttp::TfvLocalHttp(TfvHttpReplyHandler AHandler, const TfvTlsIdentity* ATls, int AIdleTimeoutMs)
    : FHandler(std::move(AHandler)), FIdleTimeoutMs(AIdleTimeoutMs)
{
  Start(ATls);
}

void TfvLocalHttp::Start(const TfvTlsIdentity* ATls)
{
  QSslConfiguration tls;
  if (ATls) {
    const QSslKey key(ATls->KeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    const QList<QSslCertificate> certs = QSslCertificate::fromData(ATls->CertificatePem, QSsl::Pem);
    // Checked before the thread is started, so nothing has to be joined when this throws.
    if (!QSslSocket::supportsSsl() || key.isNull() || certs.isEmpty())
      throw Exception(QStringLiteral("Lokaler Testserver: TLS nicht verfügbar"));
    tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certs.front());
    tls.setPrivateKey(key);
    // The server asks clients for no certificate; clients still check the server's.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    FTls = true;
  }
  // Carries the port number from the thread to the constructor, which waits for it. Thus the port
  // is listening once the object exists.
  std::promise<uint16_t> port;
  std::future<uint16_t> ready = port.get_future();
  FThread = std::thread([this, &port, tls] {
    // Created inside the thread, because Qt sockets must be used in the thread they belong to. It
    // runs no event loop, so the waitFor functions do the work.
    std::unique_ptr<QTcpServer> owned = FTls ? std::make_unique<TTlsServer>(tls) : std::make_unique<QTcpServer>();
    QTcpServer& server = *owned;
    uint16_t found = 0;
    for (uint16_t p = kFirstPort; p <= kLastPort && !found; ++p)
      if (server.listen(QHostAddress::LocalHost, p)) found = p;
    port.set_value(found);
    if (!found) return;
    // Connections beyond this queue wait in the system's backlog or are refused there.
    server.setMaxPendingConnections(64);
    while (!FStop.load()) {
      // Waits in steps of 200 ms so that FStop is noticed soon even when nobody connects.
      if (!server.waitForNewConnection(200)) continue;
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        try {
          HandleConnection(*socket);
        } catch (...) {
          // One bad connection never ends the server.
        }
        socket->abort();
        // Deleted after each connection; otherwise the sockets would pile up until the server
        // itself goes.
        delete socket;
        if (FStop.load()) break;
      }
    }
  });
  FPort = ready.get();
  if (!FPort) {
    // The thread has already returned. It must still be joined, as destroying a joinable
    // std::thread ends the program, and the destructor does not run for an object whose
    // constructor throws.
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
  // APath is appended as it is, so it has to begin with a slash.
  return (FTls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(FPort) + APath;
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

// Serves one connection from first byte to close. The time limit measures silence, not total
// duration: each chunk restarts it, so a slow but active client is not dropped.
void TfvLocalHttp::HandleConnection(QTcpSocket& ASocket)
{
  QByteArray data;
  bool continueSent = false;
  QElapsedTimer idle;
  idle.start();
  TParse p;
  if (FTls) {
    // A client that does not finish the handshake in time is dropped like a stalled one.
    auto* tls = static_cast<QSslSocket*>(&ASocket);
    if (!tls->isEncrypted() && !tls->waitForEncrypted(FIdleTimeoutMs)) {
      ++FRefused;
      return;
    }
    idle.restart();
  }
  for (;;) {
    if (FStop.load()) return;
    const int left = FIdleTimeoutMs - int(idle.elapsed());
    if (left <= 0) {
      ++FRefused;  // a stalled client: dropped without an answer
      return;
    }
    // Waits at most 200 ms at a time, so a stop request gets through even while a client is
    // silent. With 1500 ms left it waits 200, with 50 left just 50.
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
      // Remembered for the next Parse, which would otherwise ask for the interim reply again with
      // every further chunk.
      continueSent = true;
    }
  }
  if (!p.HeaderDone) return;  // no complete header: no answer
  // Starts behind the blank line and ignores bytes beyond the announced length.
  const QByteArray body = data.mid(p.HeaderEnd + 4, p.BodyLength);
  {
    std::scoped_lock lock(FLock);
    FLastPath = p.Target;
    // A request without a content type keeps the one seen before.
    if (!p.ContentType.isEmpty()) FLastContentType = p.ContentType;
  }
  // Counted before the handler runs, so a request whose handler throws is included; refused ones
  // are counted in FRefused instead.
  ++FRequests;
  TfvHttpReply reply;
  reply.Status = 404;
  try {
    // Runs on the server thread and outside the lock, so a handler may call LastPath without
    // blocking itself. Data it shares with the test needs its own protection.
    if (FHandler) reply = FHandler(p.Target, body);
  } catch (...) {
    reply = TfvHttpReply();
    reply.Status = 404;
  }
  ASocket.write(Answer(reply.Status, reply.Body, reply.ContentType, reply.Location));
  // Waits for the bytes to leave and then for the close, because the abort that follows in Start
  // would discard unsent data.
  ASocket.waitForBytesWritten(5000);
  ASocket.disconnectFromHost();
  if (ASocket.state() != QAbstractSocket::UnconnectedState) ASocket.waitForDisconnected(1000);
}
