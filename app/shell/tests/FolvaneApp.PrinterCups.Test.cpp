// The printer hand-over from end to end: a private cupsd on 127.0.0.1 with the two queues of
// scripts/printer-queues.sh, a job printed with `lp` to the invoice queue, and the watcher
// handing the job to a stand-in for the program.
//
// cups-pdf always reads its queue configuration from /etc/cups and writes into the home folder
// of the printing user, so the work runs in a mount namespace of its own where both folders are
// bind mounts of the test's temporary folder: the machine's configuration and the user's files
// are never touched. The outer test starts this test binary again under `unshare --mount` for
// the inner one (disabled, so it runs only there).

#include "app/shell/FolvaneApp.Printer.h"

#include "platform/testing/FvTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kInnerVariable = "FV_PRINTER_CUPS_NAMESPACE";

// Waiting for the scheduler and its backend is the one wait here: the outside daemon is polled
// until the condition holds or AGiveUp says it never will; no clock decides.
template <typename F, typename G>
bool WaitFor(F ACondition, G AGiveUp)
{
  for (;;) {
    if (ACondition()) return true;
    if (AGiveUp()) return ACondition();
    QThread::msleep(100);
  }
}

bool BindMount(const QString& AFrom, const QString& ATo)
{
  return ::mount(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData(), nullptr, MS_BIND,
                 nullptr) == 0;
}

// A one-page PDF that qpdf accepts; cups-pdf prints it anew through Ghostscript.
QByteArray OnePagePdf()
{
  const QByteArray objects[] = {
      "<</Type/Catalog/Pages 2 0 R>>",
      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
      "<</Length 44>>\nstream\nBT /F1 24 Tf 72 720 Td (Rechnung 4711) Tj ET\nendstream",
      "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<int> offsets;
  for (int i = 0; i < int(std::size(objects)); ++i) {
    offsets << int(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const int xref = int(pdf.size());
  pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (int o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<</Size " + QByteArray::number(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

TEST(FvPrinterCups, InvoiceJobReachesTheProgram)
{
  if (::geteuid() != 0) FV_TEST_MISSING("the private cupsd and its mount namespace need root");
  for (const char* tool : {"unshare", "cupsd", "lpadmin", "lp", "lpstat", "qpdf", "pdftotext"}) {
    const QString path = QString::fromLatin1(tool) == QLatin1String("cupsd") ? QStringLiteral("/usr/sbin/cupsd")
                                                                              : QString::fromLatin1(tool);
    if (path.startsWith(u'/') ? !QFileInfo::exists(path) : !FvTestToolOnPath(path)) FV_TEST_MISSING(tool << " missing");
  }
  if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
    FV_TEST_MISSING("printer-driver-cups-pdf missing");
  // A container without the right to make mount namespaces cannot run this test at all; that is
  // the machine's limit, not a missing tool.
  const TFvToolResult probe = FvTestRunTool(
      QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                  QStringLiteral("true")});
  if (probe.ExitCode != 0) GTEST_SKIP() << "no mount namespace here: " << probe.Stderr.toStdString();
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  QProcess inner;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kInnerVariable), QStringLiteral("1"));
  inner.setProcessEnvironment(env);
  inner.setProcessChannelMode(QProcess::MergedChannels);
  inner.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), self,
               QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=FvPrinterCups.DISABLED_InNamespace")});
  ASSERT_TRUE(inner.waitForStarted());
  // The inner test ends on its own; ctest's guard stands above both.
  ASSERT_TRUE(inner.waitForFinished(-1));
  const QByteArray output = inner.readAll();
  EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(FvPrinterCups, DISABLED_InNamespace)
{
  ASSERT_TRUE(qEnvironmentVariableIsSet(kInnerVariable)) << "runs only inside the mount namespace";
  const QString root = FvTestTempDir();
  const QString etc = root + QStringLiteral("/etc-cups");
  const QString cups = root + QStringLiteral("/cups");
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const QString home = QFile::decodeName(user->pw_dir);
  for (const char* sub : {"/etc-cups", "/home", "/cups/spool", "/cups/tmp", "/cups/cache", "/cups/state", "/cups/log",
                          "/handover"})
    ASSERT_TRUE(QDir().mkpath(root + QLatin1String(sub)));
  // cupsd drops to lp for its filters: they must reach the spool and the temp folder.
  FvTestRunTool(QStringLiteral("chmod"), {QStringLiteral("755"), root, cups, etc});
  FvTestRunTool(QStringLiteral("chmod"), {QStringLiteral("1777"), cups + QStringLiteral("/tmp")});
  FvTestRunTool(QStringLiteral("chgrp"), {QStringLiteral("lp"), cups + QStringLiteral("/spool"),
                                          cups + QStringLiteral("/cache"), cups + QStringLiteral("/state")});
  FvTestRunTool(QStringLiteral("chmod"), {QStringLiteral("770"), cups + QStringLiteral("/spool"),
                                          cups + QStringLiteral("/cache"), cups + QStringLiteral("/state")});
  ASSERT_TRUE(BindMount(etc, QStringLiteral("/etc/cups"))) << "bind mount over /etc/cups: " << strerror(errno);
  ASSERT_TRUE(BindMount(root + QStringLiteral("/home"), home)) << "bind mount over " << user->pw_dir;

  const int port = FvTestFreePort();
  ASSERT_GT(port, 0);
  FvTestWriteFile(QStringLiteral("/etc/cups/cups-files.conf"),
                  QStringLiteral("ServerRoot /etc/cups\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                 "StateDir %1/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                 "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n")
                      .arg(cups)
                      .toUtf8());
  FvTestWriteFile(QStringLiteral("/etc/cups/cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\nBrowsing No\nLogLevel info\nDefaultAuthType None\n"
                                 "WebInterface No\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                 "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n")
                      .arg(port)
                      .toUtf8());
  QProcess scheduler;
  scheduler.setStandardOutputFile(cups + QStringLiteral("/log/cupsd.out"));
  scheduler.setStandardErrorFile(cups + QStringLiteral("/log/cupsd.err"));
  scheduler.start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("/etc/cups/cupsd.conf"),
                   QStringLiteral("-s"), QStringLiteral("/etc/cups/cups-files.conf")});
  ASSERT_TRUE(scheduler.waitForStarted());
  struct TStop {
    QProcess& P;
    ~TStop()
    {
      P.terminate();
      if (!P.waitForFinished(10000)) P.kill();
      P.waitForFinished();
    }
  } stop{scheduler};
  const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
  qputenv("CUPS_SERVER", server.toUtf8());
  const auto schedulerGone = [&] { return scheduler.state() == QProcess::NotRunning; };
  ASSERT_TRUE(WaitFor([] { return FvTestRunTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).ExitCode == 0; },
                      schedulerGone))
      << FvTestReadFile(cups + QStringLiteral("/log/error_log")).toStdString();

  // The queues exactly as a user's machine gets them; the program sees them only afterwards.
  EXPECT_FALSE(FvPrinterCupsInstalled());
  const TFvToolResult queues = FvTestRunTool(QStringLiteral("bash"), {QStringLiteral(FV_SOURCE_DIR "/scripts/printer-queues.sh")});
  ASSERT_EQ(queues.ExitCode, 0) << (queues.Stdout + queues.Stderr).toStdString();
  EXPECT_TRUE(FvPrinterCupsInstalled());

  // The watcher's spool folder for this user is where the queue's configuration writes.
  qputenv("HOME", QFile::encodeName(home));
  qunsetenv("XDG_DATA_HOME");
  const QString spool = FvPrinterSpoolDir();
  ASSERT_EQ(spool, home + QStringLiteral("/.local/share/Folvane/Drucker"));

  const QString job = root + QStringLiteral("/Rechnung 4711.pdf");
  FvTestWriteFile(job, OnePagePdf());
  TFvStubProgram stub(QStringLiteral("folvane"));
  const TFvToolResult printed = FvTestRunTool(QStringLiteral("lp"), {QStringLiteral("-d"), FvPrinterQueueName(true), job});
  ASSERT_EQ(printed.ExitCode, 0) << (printed.Stdout + printed.Stderr).toStdString();

  TfvPrinterWatchOptions options;
  options.SpoolDir = spool;
  options.HandoverDir = root + QStringLiteral("/handover");
  options.Program = QStringLiteral("folvane");
  // The job is over for CUPS once it is listed as completed (done, aborted or cancelled) or the
  // queue stopped on a backend failure. After that the file is finished, so one more look at a
  // moment past the quiet second settles it without waiting out that second.
  const auto jobOver = [&] {
    const QString queue = FvPrinterQueueName(true);
    const QByteArray done =
        FvTestRunTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue}).Stdout;
    const QByteArray state = FvTestRunTool(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}).Stdout;
    return !done.trimmed().isEmpty() || state.contains("disabled") || schedulerGone();
  };
  QStringList started;
  bool over = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        started = FvPrinterPoll(options, over ? QDateTime::currentDateTime().addSecs(2) : QDateTime::currentDateTime());
        return !started.isEmpty();
      },
      [&] { return over = jobOver(); }))
      << "no job taken; cups log:\n"
      << FvTestReadFile(cups + QStringLiteral("/log/error_log")).toStdString();
  ASSERT_EQ(started.size(), 1);

  const QStringList args = stub.NextCall();
  ASSERT_EQ(args.size(), 1);
  ASSERT_TRUE(args[0].startsWith(QStringLiteral("--gedruckt-rechnung=") + options.HandoverDir + u'/')) << args[0].toStdString();
  const QString copy = args[0].section(u'=', 1);
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), copy});
  EXPECT_EQ(check.ExitCode, 0) << (check.Stdout + check.Stderr).toStdString();
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {copy, QStringLiteral("-")});
  EXPECT_TRUE(text.Stdout.contains("Rechnung 4711")) << text.Stdout.toStdString();
  // The job left the spool folder, and nothing went to the document queue's folder.
  EXPECT_TRUE(QDir(spool + QStringLiteral("/Rechnung")).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(spool + QStringLiteral("/Druck")).entryList(QDir::Files).isEmpty());
}
