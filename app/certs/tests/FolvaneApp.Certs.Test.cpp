// The EU trusted-list update over fixture lists signed by xmlsec1 and served on 127.0.0.1.

#include "app/certs/FolvaneApp.Certs.h"

#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <exception>
#include <thread>
#include <gtest/gtest.h>

namespace {

// A minimal HTTP server for the fixture folder: paths are matched ignoring case, every request
// is counted.
class TListServer {
public:
  explicit TListServer(QString ADir) : FDir(std::move(ADir))
  {
    // Port 0 lets the system pick a free port, so the address is known only from Base() after
    // construction.
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* s = FServer.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Bytes arriving after the reply are read and dropped, so a connection is answered and
          // counted once.
          if (FAnswered.contains(s)) {
            s->readAll();
            return;
          }
          FBuffers[s] += s->readAll();
          // A request may arrive in pieces; the blank line marks the end of its headers, and until
          // then the bytes stay in FBuffers.
          if (!FBuffers[s].contains("\r\n\r\n")) return;
          FAnswered.insert(s);
          // "GET /A.xml HTTP/1.1" splits into three parts; the second without its slash gives
          // "A.xml".
          const QList<QByteArray> line = FBuffers[s].left(FBuffers[s].indexOf("\r\n")).split(' ');
          const QString path = line.size() > 1 ? QString::fromLatin1(line[1]).mid(1) : QString();
          // Counted before the file is looked up, so requests answered with 404 count too.
          FRequests[path.toLower()]++;
          QByteArray body;
          bool found = false;
          // The request may differ in letter case, but FMissing and FSwap are looked up with the
          // name as spelled in the folder. A missing name wins over a swapped one.
          for (const QString& f : QDir(FDir).entryList(QDir::Files))
            if (f.compare(path, Qt::CaseInsensitive) == 0 && !FMissing.contains(f)) {
              body = FvTestReadFile(FDir + u'/' + (FSwap.value(f, f)));
              found = true;
            }
          s->write((found ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n")) +
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          // The socket closes only after the pending reply bytes are written.
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          // The address may come back for the next socket.
          FAnswered.remove(s);
          FBuffers.remove(s);
          s->deleteLater();
        });
      }
    });
  }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
  // Lower-case path without the leading slash -> number of requests; tests must ask for
  // "lotl.xml", not "LOTL.xml".
  QHash<QString, int> FRequests;
  QHash<QString, QString> FSwap;  // served name -> file actually sent
  // Names answered with 404 although the file exists.
  QStringList FMissing;

private:
  QString FDir;
  QTcpServer FServer;
  QHash<QTcpSocket*, QByteArray> FBuffers;
  QSet<QTcpSocket*> FAnswered;
};

// The program's fetch function blocks its thread, and the fixture server answers from this
// thread's event loop: fetch on a worker while this thread keeps serving.
TFvFetch ServedFetch()
{
  // The worker writes to this call's locals by reference, which holds because it is joined before
  // the call returns.
  return [](const QString& AUrl) {
    QByteArray body;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      try {
        body = FvDefaultFetch()(AUrl);
      } catch (...) {
        // An exception leaving a thread function would end the program, so it is carried over and
        // raised again on the calling thread, where the update expects it.
        error = std::current_exception();
      }
      // Set after success and failure alike; otherwise the serving loop would never end.
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    if (error) std::rethrow_exception(error);
    return body;
  };
}

// Created on first use and shared by the tests, since a process may have only one application
// object. The arguments are static because QCoreApplication keeps references to them.
QCoreApplication& App()
{
  static int argc = 1;
  static char name[] = "certs-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The server is held by pointer because its signal handlers capture its address, which must stay
// the same when the fixture is moved.
struct TFixture {
  QString Dir;
  std::unique_ptr<TListServer> Server;
  TFvEuTrustSettings Settings;
};

// Fixtures are made once per server, since their pointers carry the server's address.
TFixture MakeFixture()
{
  // The application must exist before the server, whose sockets are driven by its event loop.
  App();
  TFixture f;
  f.Dir = FvTestTempDir() + QStringLiteral("/eutl");
  QDir(f.Dir).removeRecursively();
  QDir().mkpath(f.Dir);
  // Started before the script runs, because the script needs the address with its port to write
  // and sign the pointers.
  f.Server = std::make_unique<TListServer>(f.Dir);
  const auto r = FvTestRunTool(QStringLiteral("bash"), {QStringLiteral(FV_SOURCE_DIR "/app/certs/tests/make-eutl-fixtures.sh"), f.Dir, f.Server->Base()});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  f.Settings.LotlUrl = f.Server->Base() + QStringLiteral("/LOTL.xml");
  f.Settings.LotlSigningCerts = QString::fromLatin1(FvTestReadFile(f.Dir + QStringLiteral("/lotl.pem")));
  return f;
}

// Keeps the order of the PEM file, so comparing two results also checks order and duplicates.
QStringList Fingerprints(const QString& APem)
{
  QStringList out;
  for (const QByteArray& der : PdfPemDecode(APem, QStringLiteral("CERTIFICATE")))
    out.append(TpdfCertificate(der).Fingerprint(haSha256));
  return out;
}

QString OpensslFingerprint(const QString& APemFile)
{
  const auto r = FvTestRunTool(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), APemFile, QStringLiteral("-noout"),
                                                           QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
  // openssl prints a label, "=" and colon-separated hex pairs: "...=AB:CD" becomes "ABCD", the
  // form the program's own fingerprint is compared in.
  return QString::fromLatin1(r.Stdout).trimmed().section(u'=', 1).remove(u':');
}

// Runs the whole update against the local server, then repeats it with a tampered LOTL, a missing
// LOTL and a missing national list. The expected fingerprints come from openssl, independent of
// the program's certificate code.
TEST(EuTrustList, TakesExactlyTheGrantedServicesAndSkipsBadLists)
{
  FV_REQUIRE_TOOL("xmlsec1");
  FV_REQUIRE_TOOL("openssl");
  TFixture f = MakeFixture();
  const QString pem = FvTestTempDir() + QStringLiteral("/eutl.pem");
  bool reloaded = false;
  // The update swallows errors of national lists, so they are logged here on their way through;
  // otherwise a failed count would give no hint of the cause.
  const TFvFetch logged = [](const QString& AUrl) {
    try {
      return ServedFetch()(AUrl);
    } catch (const Exception& e) {
      std::fprintf(stderr, "fetch %s: %s\n", qPrintable(AUrl), e.what());
      throw;
    }
  };
  const int n = FvUpdateEuTrustList(pem, f.Settings, logged, [&] { reloaded = true; });
  EXPECT_TRUE(reloaded);
  QStringList expected;
  // Each line names a certificate file without its ".pem" ending.
  for (const QString& name : QString::fromLatin1(FvTestReadFile(f.Dir + QStringLiteral("/expected.txt"))).split(u'\n', Qt::SkipEmptyParts))
    expected.append(OpensslFingerprint(f.Dir + u'/' + name + QStringLiteral(".pem")));
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(Fingerprints(QString::fromLatin1(FvTestReadFile(pem))), expected);
  // Letter case of addresses and the pointer back to the LOTL: each list fetched once; the
  // PDF rendition never.
  EXPECT_EQ(f.Server->FRequests.value(QStringLiteral("lotl.xml")), 1);
  EXPECT_EQ(f.Server->FRequests.value(QStringLiteral("a.xml")), 1);
  EXPECT_EQ(f.Server->FRequests.value(QStringLiteral("a.pdf")), 0);
  // C and D are rejected for their signatures, as the next test shows; the counts prove that they
  // were fetched and not merely overlooked.
  EXPECT_EQ(f.Server->FRequests.value(QStringLiteral("c.xml")), 1);
  EXPECT_EQ(f.Server->FRequests.value(QStringLiteral("d.xml")), 1);

  // A tampered LOTL fails the update and leaves eutl.pem as it was; so does a missing one.
  const QByteArray before = FvTestReadFile(pem);
  // The address stays the same while the server sends other bytes, so only the signature check can
  // notice.
  f.Server->FSwap.insert(QStringLiteral("LOTL.xml"), QStringLiteral("LOTL-tampered.xml"));
  f.Server->FRequests.clear();
  EXPECT_THROW(FvUpdateEuTrustList(pem, f.Settings, ServedFetch()), Exception);
  EXPECT_EQ(FvTestReadFile(pem), before);
  // The swap is still set, but a missing name takes precedence: this run fails in the fetch, not
  // in the signature check.
  f.Server->FMissing.append(QStringLiteral("LOTL.xml"));
  EXPECT_THROW(FvUpdateEuTrustList(pem, f.Settings, ServedFetch()), Exception);
  EXPECT_EQ(FvTestReadFile(pem), before);
  // A national list that cannot be fetched leaves the others (A's two services).
  f.Server->FSwap.clear();
  // The update succeeds this time, so the file is replaced by one with the two remaining
  // certificates.
  f.Server->FMissing = QStringList{QStringLiteral("b.xml")};
  EXPECT_EQ(FvUpdateEuTrustList(pem, f.Settings, ServedFetch()), 2);
}

// Our verdict on each fixture equals xmlsec1's with the certificate announced for that list.
TEST(EuTrustList, XmlsecAgreesOnEveryFixture)
{
  FV_REQUIRE_TOOL("xmlsec1");
  FV_REQUIRE_TOOL("openssl");
  TFixture f = MakeFixture();
  struct TRow {
    const char* File;
    const char* Announced;
    bool Valid;
  };
  // The rows cover both verdicts. C, D and the tampered LOTL must be refused even though the
  // certificate announced for them is supplied.
  for (const TRow& row : {TRow{"LOTL.xml", "lotl", true}, TRow{"A.xml", "opA", true}, TRow{"b.xml", "opB", true},
                          TRow{"C.xml", "opC", false}, TRow{"D.xml", "opD", false}, TRow{"LOTL-tampered.xml", "lotl", false}}) {
    const QString file = f.Dir + u'/' + QLatin1String(row.File);
    const QString certPem = f.Dir + u'/' + QLatin1String(row.Announced) + QStringLiteral(".pem");
    auto doc = EiParseSignXml(FvTestReadFile(file));
    // value(0) gives empty bytes when the file holds no certificate, so the check fails instead of
    // indexing an empty list.
    const QByteArray der = PdfPemDecode(QString::fromLatin1(FvTestReadFile(certPem)), QStringLiteral("CERTIFICATE")).value(0);
    const bool ours = FvTrustListSignatureOk(*doc, {QString::fromLatin1(der.toBase64())});
    const auto r = FvTestRunTool(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), certPem, file});
    // Each verdict is compared with the row rather than with the other, so a failure shows which
    // verifier disagrees.
    EXPECT_EQ(ours, row.Valid) << row.File;
    EXPECT_EQ(r.ExitCode == 0, row.Valid) << row.File << r.Stderr.constData();
  }
}

// Unset keys must give the built-in address, and set keys must win. "PEM" is accepted as it stands
// because FromSettings does not parse the text; that happens only in the update.
TEST(EuTrustList, SettingsWithBuiltInDefaults)
{
  TfvSettings settings({QStringLiteral("--config=") + FvTestTempDir() + QStringLiteral("/cfg")}, FvTestTempDir(), FvTestTempDir());
  const TFvEuTrustSettings d = TFvEuTrustSettings::FromSettings(settings);
  EXPECT_EQ(d.LotlUrl, TFvEuTrustSettings::Defaults().LotlUrl);
  EXPECT_TRUE(d.LotlUrl.startsWith(QStringLiteral("https://")));
  settings.SetString(QStringLiteral("eutl.lotlUrl"), QStringLiteral("http://127.0.0.1:1/LOTL.xml"));
  settings.SetString(QStringLiteral("eutl.lotlSigningCerts"), QStringLiteral("PEM"));
  const TFvEuTrustSettings s = TFvEuTrustSettings::FromSettings(settings);
  EXPECT_EQ(s.LotlUrl, QStringLiteral("http://127.0.0.1:1/LOTL.xml"));
  EXPECT_EQ(s.LotlSigningCerts, QStringLiteral("PEM"));
}

// Name becomes part of the test's name, so it must be unique and consist of letters, digits or
// underscores.
struct TServiceRow {
  const char* Name;
  const char* Type;
  const char* Status;
  bool Taken;
};

class EuTrustService : public testing::TestWithParam<TServiceRow> {};

TEST_P(EuTrustService, Filter)
{
  EXPECT_EQ(FvIsTrustedService(QString::fromLatin1(GetParam().Type), QString::fromLatin1(GetParam().Status)), GetParam().Taken);
}

// The "x/..." states show that only the ending counts. Withdrawn fails by its status alone,
// NonQualifiedCa and CaseMatters by their type alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, EuTrustService,
    testing::Values(TServiceRow{"QualifiedCa", "http://uri.etsi.org/TrstSvc/Svctype/CA/QC", "http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/granted", true},
                    TServiceRow{"NationalRoot", "http://uri.etsi.org/TrstSvc/Svctype/NationalRootCA-QC", "x/recognisedatnationallevel", true},
                    TServiceRow{"QualifiedTsa", "http://uri.etsi.org/TrstSvc/Svctype/TSA/QTST", "x/undersupervision", true},
                    TServiceRow{"Tsa", "http://uri.etsi.org/TrstSvc/Svctype/TSA", "x/accredited", true},
                    TServiceRow{"Withdrawn", "http://uri.etsi.org/TrstSvc/Svctype/CA/QC", "http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/withdrawn", false},
                    TServiceRow{"NonQualifiedCa", "http://uri.etsi.org/TrstSvc/Svctype/CA/PKC", "x/granted", false},
                    TServiceRow{"CaseMatters", "http://uri.etsi.org/TrstSvc/Svctype/ca/qc", "x/granted", false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TPointerRow {
  const char* Name;
  const char* Location;
  const char* Mime;
  bool Followed;
};

class EuTrustPointer : public testing::TestWithParam<TPointerRow> {};

TEST_P(EuTrustPointer, Walk)
{
  // The elements carry no namespace, as the walk goes by local names. The spaces around the
  // address test the trimming, and the singular identity element tests the fallback. The
  // certificate text is passed on undecoded, so it need not be a real certificate.
  const QByteArray xml = QByteArray("<L><OtherTSLPointer><ServiceDigitalIdentity><X509Certificate>QUJD</X509Certificate></ServiceDigitalIdentity><TSLLocation> ") +
                         GetParam().Location + " </TSLLocation><MimeType>" + GetParam().Mime + "</MimeType></OtherTSLPointer></L>";
  auto doc = EiParseSignXml(xml);
  QList<TFvTrustPointer> queue;
  QStringList certs;
  FvWalkTrustList(doc->Root, queue, certs);
  // Holds for followed and skipped pointers alike: a pointer's certificates never count as service
  // certificates.
  EXPECT_TRUE(certs.isEmpty());
  EXPECT_EQ(queue.size(), GetParam().Followed ? 1 : 0);
  if (!queue.isEmpty()) {
    EXPECT_EQ(queue[0].Location, QString::fromLatin1(GetParam().Location));
    EXPECT_EQ(queue[0].Certificates, QStringList{QStringLiteral("QUJD")});
  }
}

// TslXml is followed for its type alone and XmlSuffixAnyCase for its address alone. Empty has a
// fitting type, but its address is blank after trimming, so nothing is queued.
INSTANTIATE_TEST_SUITE_P(Rows, EuTrustPointer,
                         testing::Values(TPointerRow{"TslXml", "https://x.example/tl", "application/vnd.etsi.tsl+xml", true},
                                         TPointerRow{"PdfRendition", "https://x.example/tl.pdf", "application/pdf", false},
                                         TPointerRow{"XmlSuffixAnyCase", "https://x.example/TL.XML", "", true},
                                         TPointerRow{"Empty", "", "application/vnd.etsi.tsl+xml", false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
