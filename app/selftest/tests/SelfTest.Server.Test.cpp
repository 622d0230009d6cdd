// The local test server, answered by curl and by raw sockets that misbehave.
#include "app/selftest/FolvaneApp.SelfTestServer.h"
#include "app/shell/FolvaneApp.MakerServices.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray Echo(const QString& APath, const QByteArray& ABody)
{
  // An empty result is how this handler says there is nothing at the path; the curl test expects a
  // 404 for it.
  if (APath == u"/fehlt") return {};
  // Lets a test check that a throwing handler also ends in a 404 and leaves the server able to
  // count and answer.
  if (APath == u"/wirft") throw Exception(QStringLiteral("kaputt"));
  // The size is given separately, so a large upload can be checked for completeness without
  // echoing all of it.
  return APath.toUtf8() + ':' + QByteArray::number(ABody.size()) + ':' + ABody.left(16);
}

// Sends the bytes on a fresh connection and returns everything the server answers.
int Connect(uint16_t APort)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(APort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The descriptor is tested first, so connect never runs on a failed socket. On failure an opened
  // socket is closed here and the caller gets -1 with nothing to release.
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Ten seconds without data make recv fail, so a server that neither answers nor closes cannot
  // hang the test run.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // The caller owns the descriptor from here and has to close it.
  return fd;
}

// Reads until the server closes, an error occurs or the receive timeout passes. A failed connect
// gives the text "no connection" instead of an empty array, so a case that expects silence does
// not pass by mistake.
QByteArray Raw(uint16_t APort, const QByteArray& ASend, bool AHalfClose = false)
{
  const int fd = Connect(APort);
  if (fd < 0) return "no connection";
  for (qsizetype at = 0; at < ASend.size();) {
    // One send may take only part of a large request, hence the running offset. MSG_NOSIGNAL turns
    // a write to a closed peer into an error; without it SIGPIPE would end the whole test process.
    const ssize_t n = ::send(fd, ASend.constData() + at, size_t(ASend.size() - at), MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse before everything was sent
    at += n;
  }
  // Closes only the sending direction: the server sees the end of the input while an answer can
  // still be read.
  if (AHalfClose) ::shutdown(fd, SHUT_WR);
  QByteArray answer;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, n);
  ::close(fd);
  return answer;
}

// With -i the headers come before the body on stdout, so callers can match from the status line to
// the last body byte. The exit code is dropped; a failed call shows up as missing output.
QByteArray Curl(const QStringList& AArgs)
{
  return FvTestRunTool(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-i")} + AArgs).Stdout;
}

}  // namespace

// All three requests go to one server, so the counter and the last seen values build up from step
// to step.
TEST(SelfTestServer, CurlRequestsAreCountedAndAnsweredOracle)
{
  FV_REQUIRE_TOOL("curl");
  TfvLocalHttp server(&Echo);
  // Only the start of the port is compared, since the server may move on to a later one when a
  // port is taken.
  EXPECT_TRUE(server.Url(QStringLiteral("/x")).startsWith(QStringLiteral("http://127.0.0.1:47")));
  QByteArray a = Curl({QStringLiteral("-H"), QStringLiteral("Content-Type: text/plain"), QStringLiteral("--data-binary"),
                       QStringLiteral("hallo"), server.Url(QStringLiteral("/post?a=1"))});
  EXPECT_TRUE(a.startsWith("HTTP/1.1 200 OK\r\n")) << a.constData();
  EXPECT_TRUE(a.contains("Content-Type: application/octet-stream\r\n"));
  EXPECT_TRUE(a.contains("Connection: close\r\n"));
  // The blank line is part of the match, which proves that the body is exactly the echo with
  // nothing before it.
  EXPECT_TRUE(a.endsWith("\r\n\r\n/post?a=1:5:hallo"));
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(server.LastPath(), u"/post?a=1");
  EXPECT_EQ(server.LastContentType(), u"text/plain");
  // A GET without a type keeps the type of the request before; an unknown path is 404.
  a = Curl({server.Url(QStringLiteral("/fehlt"))});
  EXPECT_TRUE(a.startsWith("HTTP/1.1 404 Not Found\r\n")) << a.constData();
  EXPECT_TRUE(a.contains("Content-Length: 0\r\n"));
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_EQ(server.LastPath(), u"/fehlt");
  EXPECT_EQ(server.LastContentType(), u"text/plain");
  a = Curl({server.Url(QStringLiteral("/wirft"))});
  EXPECT_TRUE(a.startsWith("HTTP/1.1 404")) << a.constData();
  // The request whose handler threw is counted as well.
  EXPECT_EQ(server.Requests(), 3);
}

TEST(SelfTestServer, ContinueThenALargeBodyArrivesWholeOracle)
{
  FV_REQUIRE_TOOL("curl");
  TfvLocalHttp server(&Echo);
  const QString file = FvTestTempDir() + QStringLiteral("/gross.bin");
  QByteArray big(200000, 'x');
  big.prepend("ANFANG");
  ASSERT_TRUE(FvTestWriteFile(file, big));
  // The explicit Expect header makes curl announce the body and wait for the interim answer before
  // sending it.
  const QByteArray a = Curl({QStringLiteral("-H"), QStringLiteral("Expect: 100-continue"), QStringLiteral("-H"),
                             QStringLiteral("Content-Type: application/timestamp-query"),
                             QStringLiteral("--data-binary"), u'@' + file, server.Url(QStringLiteral("/tsa"))});
  // curl prints the headers of both answers, so the interim status comes first and the final one
  // directly after its blank line.
  EXPECT_TRUE(a.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n")) << a.left(200).constData();
  // 6 bytes "ANFANG" plus 200000 times 'x' make 200006; the 16 echoed bytes are the prefix and ten
  // 'x'.
  EXPECT_TRUE(a.endsWith("/tsa:200006:ANFANGxxxxxxxxxx"));
  EXPECT_EQ(server.LastContentType(), u"application/timestamp-query");
}

// One malformed or unusual request, sent byte for byte, with the answer and the handler count it
// must lead to.
struct TRawCase {
  const char* Name;
  QByteArray Request;
  const char* AnswerStart;  // empty: no answer at all
  int Requests;             // handed to the handler
  bool HalfClose = false;   // the client closes its side after sending
};
class SelfTestServerRawTest : public testing::TestWithParam<TRawCase> {};
TEST_P(SelfTestServerRawTest, Answers)
{
  TfvLocalHttp server(&Echo, 300);
  const QByteArray a = Raw(server.Port(), GetParam().Request, GetParam().HalfClose);
  EXPECT_TRUE(a.startsWith(GetParam().AnswerStart)) << "[" << a.left(120).toStdString() << "]";
  // Every array starts with an empty string, so the check above says nothing for these rows;
  // silence needs its own test.
  if (!*GetParam().AnswerStart) {
    EXPECT_TRUE(a.isEmpty()) << a.left(120).constData();
  }
  // The server goes on serving after whatever came before (and has finished with it then).
  EXPECT_TRUE(Raw(server.Port(), "GET /danach HTTP/1.1\r\n\r\n").endsWith("/danach:0:"));
  // The extra one is the /danach request. A row refused before the handler thus ends at 1, a
  // handled one at 2.
  EXPECT_EQ(server.Requests(), GetParam().Requests + 1);
}
// The 400, 413 and 431 rows must never reach the handler, so their count is 0. BodyOverTheCap
// sends no body at all: the announced length alone has to cause the refusal. The row with the long
// request line carries 1048576 letters in its path.
const TRawCase kRawCases[] = {
    {"LowerCaseLength", "POST /p HTTP/1.1\r\ncontent-length: 3\r\n\r\nabcdef", "HTTP/1.1 200", 1},
    // The handler still gets what came; the closed peer gets nothing.
    {"PeerClosesEarly", "POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "", 1, true},
    {"NoCompleteHeader", "GET /halb HTTP/1.1\r\nHost: x", "", 0},
    {"NegativeLength", "POST /p HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400", 0},
    {"UnreadableLength", "POST /p HTTP/1.1\r\nContent-Length: zehn\r\n\r\n", "HTTP/1.1 400", 0},
    {"TwoDifferentLengths", "POST /p HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400", 0},
    {"BodyOverTheCap", "POST /p HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413", 0},
    {"RequestLineOfOneMegabyte", "GET /" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431", 0},
};
// The row name becomes part of the test name, so it must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestServerRawTest, testing::ValuesIn(kRawCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The unfinished connection stays open on the client side throughout, so it is the server that has
// to give it up.
TEST(SelfTestServer, ASlowClientIsDroppedAndTheNextOneServed)
{
  TfvLocalHttp server(&Echo, 300);
  const int slow = Connect(server.Port());
  ASSERT_GE(slow, 0);
  ASSERT_GT(::send(slow, "GET /langsam HTTP/1.1\r\nHost: ", 30, 0), 0);  // never finished
  EXPECT_TRUE(Raw(server.Port(), "GET /schnell HTTP/1.1\r\n\r\n", false).endsWith("/schnell:0:"));
  // Read straight after the second answer: the slow client must have been dropped by then, and its
  // path must not have been recorded.
  EXPECT_EQ(server.Refused(), 1);
  EXPECT_EQ(server.LastPath(), u"/schnell");
  ::close(slow);
}

TEST(SelfTestServer, ABurstOfConnectionsLeavesItServing)
{
  TfvLocalHttp server(&Echo, 300);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int connected = 0;
  for (int i = 0; i < 10000; ++i) {
    // Non-blocking, so connect returns at once and the loop does not wait for the server to keep
    // up.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // EINPROGRESS is the normal result for a non-blocking connect and counts as started. Each
    // descriptor is closed in the same round; 10000 open ones could exceed the process limit.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EINPROGRESS) ++connected;
    ::close(fd);
  }
  EXPECT_GT(connected, 0);
  // To answer this, the server has to get past the abandoned connections first.
  EXPECT_TRUE(Raw(server.Port(), "GET /nachher HTTP/1.1\r\n\r\n").endsWith("/nachher:0:"));
}

TEST(SelfTestServer, ATakenPortIsPassedOver)
{
  QTcpServer other;
  std::unique_ptr<TfvLocalHttp> first;
  // Whether listen succeeds does not matter: either this object holds the first port or someone
  // else does. It must stay alive until the server below has chosen its port.
  if (!other.listen(QHostAddress::LocalHost, TfvLocalHttp::kFirstPort)) {
    // Another server of this test run holds it already; then this one takes a later port too.
  }
  TfvLocalHttp server(&Echo);
  EXPECT_NE(server.Port(), TfvLocalHttp::kFirstPort);
  EXPECT_GE(server.Port(), TfvLocalHttp::kFirstPort);
  EXPECT_LE(server.Port(), TfvLocalHttp::kLastPort);
  EXPECT_EQ(server.Url(QStringLiteral("/a")), QStringLiteral("http://127.0.0.1:%1/a").arg(server.Port()));
}

// Full round trip: openssl writes a query, curl posts it, the handler has openssl sign a reply,
// and openssl checks the saved answer against the original query.
TEST(SelfTestServer, ATimeStampHandlerAnswersWhatOpensslVerifiesOracle)
{
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("curl");
  const QString dir = FvTestTempDir() + QStringLiteral("/tsa");
  ASSERT_TRUE(QDir().mkpath(dir));
  auto path = [&dir](const char* AName) { return dir + u'/' + QLatin1String(AName); };
  // A self-signed time-stamp authority and the configuration of openssl's ts command.
  ASSERT_TRUE(FvTestWriteFile(path("ext.cnf"), "[tsa]\nbasicConstraints=critical,CA:FALSE\n"
                                               "keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n"));
  // The key stays unencrypted (-nodes) so that no step asks for a password. The extensions section
  // matters: openssl accepts a time-stamp signer only with the critical timeStamping usage.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("tsa.key"), "-out",
                           path("tsa.crt"), "-days", "2", "-subj", "/CN=Selbsttest TSA", "-config", path("ext.cnf"),
                           "-extensions", "tsa"})
                .ExitCode,
            0);
  ASSERT_TRUE(FvTestWriteFile(path("ts.cnf"), QStringLiteral("[tsa]\ndefault_tsa = tsa1\n[tsa1]\n"
                                                             "serial = %1\ndefault_policy = 1.2.3.4.1\n"
                                                             "digests = sha256\naccuracy = secs:1\ness_cert_id_chain = no\n"
                                                             "signer_digest = sha256\n")
                                                  .arg(path("serial"))
                                                  .toUtf8()));
  // openssl reads the serial number from this file and advances it with each reply, so it has to
  // exist before the first request.
  ASSERT_TRUE(FvTestWriteFile(path("serial"), "01\n"));
  // Captures by reference, so the path helper and the directory have to outlive the server; being
  // declared earlier, they do.
  TfvLocalHttp server([&](const QString& APath, const QByteArray& ABody) -> QByteArray {
    if (APath != u"/tsa") return {};
    FvTestWriteFile(path("in.tsq"), ABody);
    const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"),
                                          {"ts", "-reply", "-config", path("ts.cnf"), "-queryfile", path("in.tsq"),
                                           "-signer", path("tsa.crt"), "-inkey", path("tsa.key"), "-out", path("out.tsr")});
    // If signing fails the handler returns nothing, as it does for an unknown path.
    return r.ExitCode == 0 ? FvTestReadFile(path("out.tsr")) : QByteArray();
  });
  ASSERT_TRUE(FvTestWriteFile(path("data.txt"), "Selbsttest"));
  // The hash must be one the configuration lists under digests. -cert asks for the signer's
  // certificate to be included in the reply.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("openssl"), {"ts", "-query", "-data", path("data.txt"), "-sha256", "-cert",
                                                      "-out", path("q.tsq")})
                .ExitCode,
            0);
  // With -f an HTTP error status becomes a non-zero exit code, so a failed signing stops the test
  // here and not at the verification.
  const TFvToolResult post = FvTestRunTool(
      QStringLiteral("curl"), {"-s", "-f", "-H", "Content-Type: application/timestamp-query", "--data-binary",
                               u'@' + path("q.tsq"), "-o", path("answer.tsr"), server.Url(QStringLiteral("/tsa"))});
  ASSERT_EQ(post.ExitCode, 0) << post.Stderr.constData();
  EXPECT_EQ(server.LastContentType(), u"application/timestamp-query");
  // The certificate is self-signed, so the same file serves as trust anchor and as signer
  // certificate.
  const TFvToolResult verify = FvTestRunTool(
      QStringLiteral("openssl"), {"ts", "-verify", "-in", path("answer.tsr"), "-queryfile", path("q.tsq"), "-CAfile",
                                  path("tsa.crt"), "-untrusted", path("tsa.crt")});
  EXPECT_EQ(verify.ExitCode, 0) << verify.Stdout.constData() << verify.Stderr.constData();
  EXPECT_TRUE(verify.Stdout.contains("Verification: OK"));
}

// The TLS mode: curl trusting only the run's certificate is answered, curl without it refuses
// the peer, and the program's own https-only service transport reaches the server once the
// certificate is trusted through SSL_CERT_FILE.
TEST(SelfTestServer, TlsModeIsReachedByCurlAndTheServiceTransportOracle)
{
  FV_REQUIRE_TOOL("curl");
  FV_REQUIRE_TOOL("openssl");
  const QString dir = FvTestTempDir() + QStringLiteral("/tls");
  ASSERT_TRUE(QDir().mkpath(dir));
  // The server gets a pointer to this identity, so it is declared first and outlives the server.
  const TfvTlsIdentity identity = FvMakeLocalTlsIdentity();
  const QString ca = dir + QStringLiteral("/ca.pem");
  ASSERT_TRUE(FvTestWriteFile(ca, identity.CertificatePem));
  const TFvToolResult x509 = FvTestRunTool(QStringLiteral("openssl"), {"x509", "-in", ca, "-noout", "-ext", "subjectAltName"});
  EXPECT_TRUE(x509.Stdout.contains("IP Address:127.0.0.1")) << x509.Stdout.constData() << x509.Stderr.constData();
  QByteArray lastBody;
  // This handler returns a whole reply and so picks type and status itself. Paths ending in
  // /status get the JSON envelope, all others an empty body with status 500.
  TfvLocalHttp server(
      [&lastBody](const QString& APath, const QByteArray& ABody) {
        lastBody = ABody;
        TfvHttpReply r;
        r.ContentType = "application/json";
        r.Body = APath.endsWith(QLatin1String("/status")) ? QByteArray("{\"ok\":true,\"result\":{\"echo\":1}}") : QByteArray();
        if (r.Body.isEmpty()) r.Status = 500;
        return r;
      },
      &identity);
  EXPECT_TRUE(server.Url(QStringLiteral("/x")).startsWith(QStringLiteral("https://127.0.0.1:47")));
  QByteArray a = Curl({QStringLiteral("--cacert"), ca, server.Url(QStringLiteral("/lernen/status"))});
  EXPECT_TRUE(a.startsWith("HTTP/1.1 200 OK\r\n")) << a.constData();
  EXPECT_TRUE(a.contains("Content-Type: application/json\r\n"));
  EXPECT_TRUE(a.endsWith("{\"ok\":true,\"result\":{\"echo\":1}}"));
  // /dev/null as CA file leaves curl with no trusted certificate, so the handshake has to fail.
  const TFvToolResult untrusted = FvTestRunTool(QStringLiteral("curl"), {"-s", "-o", "/dev/null", "--cacert", "/dev/null",
                                                                        server.Url(QStringLiteral("/lernen/status"))});
  EXPECT_NE(untrusted.ExitCode, 0);
  // Plain HTTP on the TLS port gets no answer, and the server goes on.
  EXPECT_FALSE(Raw(server.Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", true).startsWith("HTTP/1.1"));
  // Taken after the curl and plain HTTP attempts, so that the later comparison covers just the
  // service calls.
  const int before = server.Requests();
  {
    // The certificate is trusted only inside this block; the checks after it rely on the scope
    // having ended.
    const TfvCaFileScope trust(ca);
    const TfvServiceAnswer answer = FvServiceCall(server.Url(QStringLiteral("/lernen")), QStringLiteral("status"), "{\"x\":1}");
    EXPECT_TRUE(answer.Success) << answer.Message.toStdString();
    // The transport unwraps the envelope: from {"ok":true,"result":{"echo":1}} only the result
    // value remains.
    EXPECT_EQ(answer.Text, "{\"echo\":1}");
    EXPECT_EQ(lastBody, "{\"x\":1}");
    // The name "anders" does not match /status, so the handler answers 500 and the status must
    // show up in the message.
    const TfvServiceAnswer failed = FvServiceCall(server.Url(QStringLiteral("/lernen")), QStringLiteral("anders"), "{}");
    EXPECT_FALSE(failed.Success);
    EXPECT_TRUE(failed.Message.contains(QLatin1String("HTTP 500"))) << failed.Message.toStdString();
  }
  // Both calls reached the handler, including the one answered with 500.
  EXPECT_EQ(server.Requests(), before + 2);
  EXPECT_TRUE(qgetenv("SSL_CERT_FILE") != QFile::encodeName(ca));
  // Without the trust the transport refuses the peer.
  const TfvServiceAnswer refused = FvServiceCall(server.Url(QStringLiteral("/lernen")), QStringLiteral("status"), "{}");
  EXPECT_FALSE(refused.Success);
}
