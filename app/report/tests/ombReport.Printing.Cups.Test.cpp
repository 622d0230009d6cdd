// The CUPS back-end against a private scheduler on 127.0.0.1: a cupsd with its own folders and
// port, and an ippeveprinter (two trays, duplex, colour) as the device behind its queue "test".
// Everything is started and stopped here; where cupsd cannot start the CUPS cases are skipped.
#include "app/report/ombReport.Printing.Cups.h"
#include "app/report/ombReport.Rendering.Skia.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Tells whether something listens on the port of this machine, not whether it already answers
// requests. If no socket could be made, connect fails on the invalid descriptor and the result is
// false.
bool Accepts(int APort)
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(APort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Waiting for outside daemons to come up is the one wait here: up to about ten seconds.
template <typename F>
bool WaitFor(F ACondition)
{
  for (int i = 0; i < 200; ++i) {
    if (ACondition()) return true;
    QThread::msleep(50);
  }
  // One more look after the last pause, so that a condition met during those 50 ms still counts.
  return ACondition();
}

// Until the scheduler is done with the job on queue "test" (sent on, refused or cancelled): a
// loaded machine filters it slower than any guessed bound. Returns at once when the scheduler
// no longer answers or knows no such job, so that what follows fails clearly.
void WaitForJobDone(int AJobId)
{
  for (;;) {
    cups_job_t* jobs = nullptr;
    // The 0 asks for jobs of all users, and CUPS_WHICHJOBS_ALL includes finished ones, so a job
    // that has ended can still be found with its state.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "test", 0, CUPS_WHICHJOBS_ALL);
    bool known = false, done = false;
    for (int i = 0; i < n; ++i)
      if (jobs[i].id == AJobId) {
        known = true;
        // The states are ordered: cancelled, aborted and completed come last, while pending, held,
        // processing and stopped lie below.
        done = jobs[i].state >= IPP_JSTATE_CANCELED;
      }
    // Both flags are taken from the list before it is freed. A negative n means that the scheduler
    // gave no answer, in which case there is nothing to free.
    cupsFreeJobs(n, jobs);
    if (n < 0 || !known || done) return;
    QThread::msleep(50);
  }
}

// Replaces any earlier content. When the file cannot be opened, ASSERT leaves only this helper:
// the test is marked as failed, but the caller goes on.
void WriteText(const QString& AFile, const QString& AText)
{
  QFile f(AFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(AText.toUtf8());
}

// A report of APages A4 pages, each with a dark bar whose width tells the page.
std::unique_ptr<TzrRenderedReport> Report(int APages)
{
  auto report = std::make_unique<TzrRenderedReport>(QStringLiteral("Probe"));
  for (int i = 0; i < APages; ++i) {
    TzrRenderedPage& page = report->AddPage(210000, 297000);
    TzrDrawItem bar;
    bar.Kind = zdkRect;
    bar.Left = 20000;
    bar.Top = 20000;
    // 30, 60, 90 mm and so on, starting 20 mm from the left edge. Up to six pages the bar stays on
    // the sheet: 20 + 180 of 210 mm.
    bar.Width = 30000 * (i + 1);
    bar.Height = 40000;
    bar.FillColor = 0xFF203040;
    page.Add(bar);
  }
  return report;
}

// Gives -1 as long as pdfinfo finds no page count, for instance because the file is absent or
// still being written. The exit code is not looked at, so the function can be polled while a file
// is arriving.
int PdfPages(const QString& AFile)
{
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {AFile});
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.Stdout));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Draws all pages at 40 dpi, about 331 x 468 pixels for A4, which is enough to tell the bars
// apart. Every picture that fits APrefix is read back, so each PDF needs a prefix of its own.
QList<QImage> Render(const QString& AFile, const QString& APrefix)
{
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), AFile, APrefix});
  QList<QImage> pages;
  const QFileInfo base(APrefix);
  // pdftoppm pads the page numbers to equal width, so sorting by name gives page order.
  for (const QString& n : QDir(base.path()).entryList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
    pages << QImage(base.path() + u'/' + n).convertToFormat(QImage::Format_RGB32);
  return pages;
}

// Likeness in decibels over the three colour channels. Different sizes or a null image give 0,
// which fails any lower bound. Equal pictures give 99, as the quotient would divide by zero. The
// 30 dB asked for below mean a squared error of about 65, or roughly 8 of 255 steps.
double Psnr(const QImage& A, const QImage& B)
{
  if (A.size() != B.size() || A.isNull()) return 0;
  double sum = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb p = A.pixel(x, y), q = B.pixel(x, y);
      sum += std::pow(qRed(p) - qRed(q), 2) + std::pow(qGreen(p) - qGreen(q), 2) + std::pow(qBlue(p) - qBlue(q), 2);
    }
  const double mse = sum / (3.0 * A.width() * A.height());
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The daemons are started once for the whole suite, and GoogleTest makes a new object for each
// test, so everything shared is static. The tests therefore use one queue, and a test that changes
// it has to restore it.
class CupsRoad : public testing::Test {
protected:
  static inline QString Dir;
  static inline int SchedulerPort = 0, PrinterPort = 0;
  // Process ids, with 0 for not running.
  static inline qint64 Bus = 0, Printer = 0, Scheduler = 0;
  // Why the suite cannot run. It is empty when everything is up, and SetUp looks at it before each
  // test.
  static inline QString Problem;

  static void Stop(qint64& APid)
  {
    // The guard matters: kill with 0 would signal our whole process group, and with -1 every
    // process we may signal. Clearing the id makes a second call harmless.
    if (APid <= 0) return;
    ::kill(pid_t(APid), SIGTERM);
    APid = 0;
  }

  // Only the device gets the private bus: its DNS-SD code needs one, and cupsd stalls on a bus
  // without Avahi.
  static qint64 Start(const QString& AProgram, const QStringList& AArgs, bool APrivateBus = false)
  {
    // The object ends with this function while the program goes on, which is why it is started
    // detached and only its id is kept.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (APrivateBus)
      env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + Dir + QStringLiteral("/bus"));
    p.setProcessEnvironment(env);
    p.setProgram(AProgram);
    p.setArguments(AArgs);
    // The logs are named after the program without its folder: /usr/sbin/cupsd writes cupsd.log
    // and cupsd.err in Dir, which must exist by then.
    p.setStandardOutputFile(Dir + QStringLiteral("/") + QFileInfo(AProgram).fileName() + QStringLiteral(".log"));
    p.setStandardErrorFile(Dir + QStringLiteral("/") + QFileInfo(AProgram).fileName() + QStringLiteral(".err"));
    qint64 pid = 0;
    // A failed start gives 0, which Stop ignores. The caller notices it when the following WaitFor
    // runs out.
    return p.startDetached(&pid) ? pid : 0;
  }

  // The order is fixed by what each step needs: tools and rights, folders, configuration files,
  // bus, device, scheduler, and last the queue. A failing step stores its reason in Problem and
  // returns. What is already running by then is stopped in TearDownTestSuite.
  static void SetUpTestSuite()
  {
    for (const char* tool : {"cupsd", "ippeveprinter", "lpadmin", "cupsreject", "dbus-daemon", "ipptool", "pdfinfo", "pdftoppm"}) {
      const QString name = QString::fromLatin1(tool);
      // The daemons and administration tools often lie in /usr/sbin, which need not be on the
      // path.
      if (!FvTestToolOnPath(name) && !QFile::exists(QStringLiteral("/usr/sbin/") + name)) {
        // SetUp looks for the word "missing" in this text to tell an absent tool from other
        // reasons, so the wording must stay.
        Problem = name + QStringLiteral(" missing");
        return;
      }
    }
    if (geteuid() != 0) {
      Problem = QStringLiteral("cupsd needs root here");
      return;
    }
    Dir = FvTestTempDir() + QStringLiteral("/cups");
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "kept", "ppd"}) QDir().mkpath(Dir + u'/' + QLatin1String(sub));
    // cupsd drops to lp for its filters: they must reach the spool and the temp folder.
    QFile::setPermissions(Dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char* sub : {"spool", "tmp", "cache"}) {
      const QString path = Dir + u'/' + QLatin1String(sub);
      FvTestRunTool(QStringLiteral("chown"), {QStringLiteral("lp"), path});
      // With 1777 everyone may create files there, and the sticky bit keeps users from removing
      // those of others.
      FvTestRunTool(QStringLiteral("chmod"), {QStringLiteral("1777"), path});
    }
    // The folder above needs it too: lp cannot get into Dir unless every folder on the way lets it
    // pass.
    FvTestRunTool(QStringLiteral("chmod"), {QStringLiteral("755"), QFileInfo(Dir).path()});
    // Both ports are chosen first because they go into the configuration, the device's arguments
    // and the queue's address.
    SchedulerPort = FvTestFreePort();
    PrinterPort = FvTestFreePort();
    // The socket path must be the one that Start puts into DBUS_SYSTEM_BUS_ADDRESS.
    WriteText(Dir + QStringLiteral("/bus.conf"),
              QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>custom</type>"
                             "<listen>unix:path=%1/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "<allow user=\"*\"/></policy></busconfig>\n")
                  .arg(Dir));
    // One arg() call fills in every %1, so spool, cache, state and logs all stay under Dir. Only
    // the filters and data files come from the installed CUPS.
    WriteText(Dir + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                             "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
                  .arg(Dir));
    // The scheduler listens on the loopback address alone and asks for no login, so lpadmin and
    // the jobs get through without a password prompt.
    WriteText(Dir + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nBrowsing No\nLogLevel info\nDefaultAuthType None\nWebInterface No\n"
                             "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                             "<Policy default>\n <Limit All>\n  Order deny,allow\n </Limit>\n</Policy>\n")
                  .arg(SchedulerPort));
    // With --nofork the process we started is the daemon itself. If it forked, the stored id would
    // belong to a parent that has already ended, and Stop would miss the daemon.
    Bus = Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + Dir + QStringLiteral("/bus.conf")});
    // The socket must exist before the device starts, since the device connects to this bus.
    if (!WaitFor([] { return QFile::exists(Dir + QStringLiteral("/bus")); })) {
      Problem = QStringLiteral("private D-Bus did not start");
      return;
    }
    // Without DNS-SD announcements: the queue is set up by address.
    Printer = Start(QStringLiteral("ippeveprinter"),
                    {QStringLiteral("-r"), QStringLiteral("off"), QStringLiteral("-p"), QString::number(PrinterPort),
                     QStringLiteral("-k"), QStringLiteral("-d"), Dir + QStringLiteral("/kept"), QStringLiteral("-2"),
                     QStringLiteral("-f"), QStringLiteral("application/pdf,image/pwg-raster"), QStringLiteral("-s"),
                     QStringLiteral("10,5"), QStringLiteral("Testdrucker")},
                    true);
    // Here -f keeps cupsd in the foreground, so that its id stays valid for Stop. The
    // configuration file and the file with the folders are passed separately.
    Scheduler = Start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), Dir + QStringLiteral("/cupsd.conf"),
                                                          QStringLiteral("-s"), Dir + QStringLiteral("/cups-files.conf")});
    // Both ports have to accept connections before lpadmin runs, because the "everywhere" model is
    // built by asking the device what it can do.
    if (!WaitFor([] { return Accepts(SchedulerPort); })) {
      Problem = QStringLiteral("cupsd did not start (see its log)");
      return;
    }
    if (!WaitFor([] { return Accepts(PrinterPort); })) {
      Problem = QStringLiteral("ippeveprinter did not start");
      return;
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(SchedulerPort);
    // The variable is for the tools started from here on, the call below it for the CUPS library
    // within this process. With only one of them, tools and backend could talk to different
    // schedulers.
    qputenv("CUPS_SERVER", server.toUtf8());
    cupsSetServer(server.toUtf8().constData());
    // After -p, the option -E enables the queue and lets it accept jobs. The text given with -D is
    // what the first test expects as the display name.
    const TFvToolResult added = FvTestRunTool(
        QStringLiteral("lpadmin"), {QStringLiteral("-h"), server, QStringLiteral("-p"), QStringLiteral("test"), QStringLiteral("-E"), QStringLiteral("-v"),
                                    QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(PrinterPort), QStringLiteral("-m"),
                                    QStringLiteral("everywhere"), QStringLiteral("-D"), QStringLiteral("Test Drucker")});
    if (added.ExitCode != 0) {
      Problem = QStringLiteral("lpadmin failed: ") + QString::fromUtf8(added.Stdout + added.Stderr);
      return;
    }
    // The queue's description is made from the device's answers a moment after lpadmin.
    if (!WaitFor([] { return QFile::exists(Dir + QStringLiteral("/ppd/test.ppd")); })) {
      Problem = QStringLiteral("queue description not made");
      return;
    }
    // The job names no paper: CUPS fits the sheets to the queue's default, which is Letter for
    // this device. A4, as a queue here would be set up.
    const TFvToolResult a4 = FvTestRunTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), server, QStringLiteral("-p"), QStringLiteral("test"),
                                                                      QStringLiteral("-o"), QStringLiteral("PageSize=A4")});
    if (a4.ExitCode != 0) Problem = QStringLiteral("lpadmin failed: ") + QString::fromUtf8(a4.Stdout + a4.Stderr);
  }

  // The scheduler goes first, then its device, and the bus last because the device uses it.
  // Resetting the server brings later tests in this process back to the default one. This also
  // works after a setup that broke off, as ids still at 0 are skipped.
  static void TearDownTestSuite()
  {
    Stop(Scheduler);
    Stop(Printer);
    Stop(Bus);
    cupsSetServer(nullptr);
    qunsetenv("CUPS_SERVER");
  }

  void SetUp() override
  {
    if (Problem.isEmpty()) return;
    // An absent tool is reported through FV_TEST_MISSING, any other reason is a plain skip that
    // shows its text.
    if (Problem.contains(QStringLiteral("missing"))) FV_TEST_MISSING(Problem.toStdString());
    GTEST_SKIP() << Problem.toStdString();
  }

  static QString Server() { return QStringLiteral("127.0.0.1:%1").arg(SchedulerPort); }

  // The job's attributes on the scheduler, one "name=value" a line.
  static QString JobAttributes(int AJobId)
  {
    // ipptool takes its request from a file, which is written anew on each call.
    const QString test = Dir + QStringLiteral("/job.test");
    // Two kinds of placeholders meet here: %1 is filled in with the job's number by arg(), while
    // $uri stays in the file and is replaced by ipptool with the address from its command line.
    WriteText(test, QStringLiteral("{\n NAME \"job\"\n OPERATION get-job-attributes\n GROUP operation\n"
                                   " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
                                   " ATTR uri printer-uri $uri\n ATTR integer job-id %1\n ATTR keyword requested-attributes all\n"
                                   " STATUS successful-ok\n}\n")
                        .arg(AJobId));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("ipptool"), {QStringLiteral("-tv"), QStringLiteral("ipp://%1/printers/test").arg(Server()), test});
    return QString::fromUtf8(r.Stdout);
  }
};

// The scheduler's list is checked for the queue and its description, then the details for what the
// device reported when the queue was made. The flag is needed because an empty list would
// otherwise pass the loop unnoticed.
TEST_F(CupsRoad, ListsThePrinterWithTraysDuplexAndColour)
{
  TzrCupsPrintBackend backend;
  bool found = false;
  for (const TzrPrinterInfo& p : backend.Printers()) {
    if (p.Name != QLatin1String("test")) continue;
    found = true;
    EXPECT_EQ(p.DisplayName, QStringLiteral("Test Drucker"));
  }
  EXPECT_TRUE(found);
  const TzrPrinterInfo info = backend.PrinterInfo(QStringLiteral("test"));
  QStringList ids;
  for (const TzrPaperSource& s : info.Sources) ids << s.Id;
  EXPECT_TRUE(ids.contains(QStringLiteral("main"))) << ids.join(u',').toStdString();
  EXPECT_TRUE(ids.contains(QStringLiteral("photo"))) << ids.join(u',').toStdString();
  EXPECT_TRUE(info.SupportsDuplex);
  EXPECT_TRUE(info.SupportsColor);
}

// Follows one job along its way: the attributes at the scheduler, the file that reaches the
// device, and the comparison of its pages with the same report printed to a file. Each later step
// needs the result of the one before, hence the ASSERTs between them.
TEST_F(CupsRoad, JobCarriesItsAttributesAndThePlannedSides)
{
  TzrCupsPrintBackend backend;
  const auto report = Report(3);
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.PrinterName = QStringLiteral("test");
  s.Copies = 3;
  s.Collate = false;
  s.Duplex = dxLongEdge;
  s.Monochrome = true;
  s.SourceFirst = QStringLiteral("photo");
  s.JobName = QStringLiteral("Probeauftrag");
  backend.Print(*report, s);

  int jobId = 0;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "test", 0, CUPS_WHICHJOBS_ALL);
  // The job is found by its title. Should several carry it, the highest number is the newest. If
  // the list could not be fetched, jobId stays 0 and the ASSERT below ends the test.
  for (int i = 0; i < n; ++i)
    if (QString::fromUtf8(jobs[i].title) == QLatin1String("Probeauftrag")) jobId = std::max(jobId, jobs[i].id);
  cupsFreeJobs(n, jobs);
  ASSERT_GT(jobId, 0);
  const QString attrs = JobAttributes(jobId);
  EXPECT_TRUE(attrs.contains(QStringLiteral("copies (integer) = 3"))) << attrs.toStdString();
  EXPECT_TRUE(attrs.contains(QStringLiteral("sides (keyword) = two-sided-long-edge"))) << attrs.toStdString();
  EXPECT_TRUE(attrs.contains(QStringLiteral("print-color-mode (keyword) = monochrome"))) << attrs.toStdString();
  // The tray may appear as an attribute of its own or as a member of a collection, and ipptool
  // writes the two differently.
  EXPECT_TRUE(attrs.contains(QStringLiteral("media-source (keyword) = photo")) || attrs.contains(QStringLiteral("media-source=photo")))
      << attrs.toStdString();
  // This value of multiple-document-handling is what Collate = false has to turn into.
  EXPECT_TRUE(attrs.contains(QStringLiteral("separate-documents-uncollated-copies"))) << attrs.toStdString();

  // The device keeps what it got: three pages and the blank back of the odd third.
  WaitForJobDone(jobId);
  QString kept;
  // The file may be visible before it is complete, so its name is not enough: pdfinfo must also be
  // able to count pages. The first letter of the title is left out of the search, so its case does
  // not matter.
  WaitFor([&] {
    for (const QString& f : QDir(Dir + QStringLiteral("/kept")).entryList(QDir::Files))
      if (f.contains(QStringLiteral("robeauftrag"))) kept = Dir + QStringLiteral("/kept/") + f;
    return !kept.isEmpty() && PdfPages(kept) > 0;
  });
  ASSERT_FALSE(kept.isEmpty()) << "nothing arrived at the device";
  EXPECT_EQ(PdfPages(kept), 4);

  // Sheet by sheet it is what printing the same report to a file gives. The device stacks
  // face up, so CUPS sends the sheets last first, as its queue description says.
  s.OutputFile = Dir + QStringLiteral("/same-to-file.pdf");
  backend.Print(*report, s);
  const QList<QImage> arrived = Render(kept, Dir + QStringLiteral("/arrived"));
  const QList<QImage> ours = Render(s.OutputFile, Dir + QStringLiteral("/ours"));
  // Both lists are indexed up to 3 below, so their lengths must be certain first.
  ASSERT_EQ(arrived.size(), 4);
  ASSERT_EQ(ours.size(), 4);
  QFile ppd(Dir + QStringLiteral("/ppd/test.ppd"));
  ASSERT_TRUE(ppd.open(QIODevice::ReadOnly));
  // Read from the queue's description rather than assumed, since the order depends on what the
  // installed CUPS wrote there.
  const bool reverse = ppd.readAll().contains("*DefaultOutputOrder: Reverse");
  for (int i = 0; i < 4; ++i) {
    // In reverse order the first page to arrive is compared with our fourth, the blank back, and
    // the last one with our first.
    const int sheet = reverse ? 3 - i : i;
    EXPECT_GE(Psnr(arrived[i], ours[sheet]), 30.0) << "sheet " << sheet + 1;
  }
  // The second bar covers 1200 mm² more of a sheet of 62370 mm². On white paper that gives about
  // 19 dB, well below the limit, so swapped pages could not pass.
  EXPECT_LT(Psnr(ours[0], ours[1]), 30.0);  // the sheets differ, so their order is checked too
}

// The queue is told to refuse jobs, so the backend meets the refusal when it tries to create one.
// The message stays empty if nothing is thrown, and the check on its beginning then fails as well.
TEST_F(CupsRoad, RefusedJobIsOneClearErrorAndNothingIsQueued)
{
  const auto admin = [](const char* ATool) {
    return FvTestRunTool(QStringLiteral("/usr/sbin/") + QLatin1String(ATool),
                         {QStringLiteral("-h"), Server(), QStringLiteral("test")});
  };
  ASSERT_EQ(admin("cupsreject").ExitCode, 0);
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.PrinterName = QStringLiteral("test");
  s.JobName = QStringLiteral("Abgewiesen");
  QString message;
  try {
    backend.Print(*Report(2), s);
  } catch (const EzrPrintError& e) {
    message = e.Message();
  }
  // The queue is shared with the other tests and must accept jobs again before this one ends. It
  // comes before the checks, whose outcome therefore has no influence on it.
  admin("cupsaccept");
  EXPECT_TRUE(message.startsWith(QStringLiteral("Druckauftrag lässt sich nicht starten: "))) << message.toStdString();
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "test", 0, CUPS_WHICHJOBS_ALL);
  // The list includes finished jobs, so one that was queued and cancelled straight away would be
  // seen too.
  for (int i = 0; i < n; ++i) EXPECT_NE(QString::fromUtf8(jobs[i].title), QStringLiteral("Abgewiesen"));
  cupsFreeJobs(n, jobs);
}

// Nothing is set up for this name, and the error has to contain it so that the user knows which
// printer is meant.
TEST_F(CupsRoad, VanishedPrinterIsOneClearError)
{
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.PrinterName = QStringLiteral("verschwunden");
  try {
    backend.Print(*Report(1), s);
    FAIL() << "printed to a missing printer";
  } catch (const EzrPrintError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("verschwunden"))) << e.Message().toStdString();
  }
}

// ---- without a scheduler ----

struct TFileCase {
  const char* Name;
  // The length of the whole report, before the range is applied.
  int Pages;
  TzrDuplex Duplex;
  int Copies;
  bool Collate;
  // Both 0 stands for the whole report. Otherwise the range counts from 1 and includes both ends.
  int From, To;
  // Counts pages in the PDF, that is printed sides, not sheets of paper.
  int Sheets;
};

// Not derived from CupsRoad: printing to a file needs no scheduler, so these cases run where cupsd
// cannot.
class CupsJobFile : public testing::TestWithParam<TFileCase> {};

// Copies are left to the printer, so the file must hold the sides of one copy whatever Copies and
// Collate say.
TEST_P(CupsJobFile, HoldsOneCopysSides)
{
  FV_REQUIRE_TOOL("pdfinfo");
  const TFileCase& c = GetParam();
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.Duplex = c.Duplex;
  s.Copies = c.Copies;
  s.Collate = c.Collate;
  s.FromPage = c.From;
  s.ToPage = c.To;
  // The case name keeps the files of the cases apart.
  s.OutputFile = FvTestTempDir() + QStringLiteral("/job-%1.pdf").arg(QString::fromUtf8(c.Name));
  backend.Print(*Report(c.Pages), s);
  EXPECT_EQ(PdfPages(s.OutputFile), c.Sheets);
}

// In FromToDuplex pages 2 to 4 are three sides, a blank back makes four, and the second copy adds
// none. DuplexEven already fills its sheets and stays at 4, while without duplex three sides
// remain three.
INSTANTIATE_TEST_SUITE_P(Cases, CupsJobFile,
                         testing::Values(TFileCase{"Simplex", 3, dxNone, 1, true, 0, 0, 3},
                                         TFileCase{"DuplexOddGetsBlankBack", 3, dxLongEdge, 1, true, 0, 0, 4},
                                         TFileCase{"DuplexEven", 4, dxShortEdge, 1, true, 0, 0, 4},
                                         TFileCase{"ThreeCopiesCollated", 3, dxNone, 3, true, 0, 0, 3},
                                         TFileCase{"ThreeCopiesUncollated", 3, dxNone, 3, false, 0, 0, 3},
                                         TFileCase{"FromTo", 5, dxNone, 1, true, 2, 4, 3},
                                         TFileCase{"FromToDuplex", 5, dxLongEdge, 2, true, 2, 4, 4}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The output path leads through a plain file, so it cannot be opened. The error has to name the
// target file.
TEST(CupsBackend, UnwritableOutputFolderIsOneClearError)
{
  // A plain file in place of the folder: refused for every user, root included.
  const QString notAFolder = FvTestTempDir() + QStringLiteral("/kein-ordner");
  WriteText(notAFolder, QStringLiteral("x"));
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.OutputFile = notAFolder + QStringLiteral("/out.pdf");
  try {
    backend.Print(*Report(1), s);
    FAIL() << "wrote into a file";
  } catch (const EzrPrintError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("out.pdf"))) << e.Message().toStdString();
  }
}

// Pages 4 to 2 select nothing. The same settings are then tried on a report without pages, which
// must be refused as well.
TEST(CupsBackend, RefusesAnEmptyRangeBeforeWriting)
{
  TzrCupsPrintBackend backend;
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.FromPage = 4;
  s.ToPage = 2;
  s.OutputFile = FvTestTempDir() + QStringLiteral("/empty-range.pdf");
  EXPECT_THROW(backend.Print(*Report(3), s), EzrPrintError);
  EXPECT_THROW(backend.Print(*Report(0), s), EzrPrintError);
  // Checked after both attempts: had the file been opened before the range was examined, an empty
  // PDF would be left behind.
  EXPECT_FALSE(QFile::exists(s.OutputFile));
}

}  // namespace
