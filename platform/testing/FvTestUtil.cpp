#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestInit.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>

QByteArray FvTestReadFile(const QString& APath)
{
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray FvTestNoise(qsizetype ASize, uint32_t ASeed)
{
  QByteArray out(ASize, Qt::Uninitialized);
  uint32_t x = ASeed;
  for (qsizetype i = 0; i < ASize; ++i) {
    // A linear congruential step, wrapping modulo 2^32. The top byte is used because the low bits
    // repeat quickly: the lowest one merely alternates. With the default seed 12345 the first byte
    // is 211.
    x = x * 1103515245u + 12345u;
    out[i] = char(x >> 24);
  }
  return out;
}

bool FvTestWriteFile(const QString& APath, const QByteArray& AData)
{
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(AData) == AData.size();
}

bool FvTestWithFileSizeLimit(int64_t ALimit, const std::function<void()>& AWork)
{
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  rlimit small = saved;
  // Only the soft limit is lowered; with the hard limit untouched, an unprivileged process may
  // raise the soft one again.
  small.rlim_cur = rlim_t(ALimit);
  // SIGXFSZ ends the process by default, so it is ignored before the lower limit takes effect.
  // Limit and handler belong to the whole process, so other threads that write files meanwhile are
  // affected too.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    std::signal(SIGXFSZ, oldHandler);
    return false;
  }
  // Works through a destructor so that both are restored even when AWork throws. The limit is
  // lifted before the handler returns, so the signal cannot strike in between.
  struct TRestore {
    rlimit Limit;
    decltype(oldHandler) Handler;
    ~TRestore()
    {
      setrlimit(RLIMIT_FSIZE, &Limit);
      std::signal(SIGXFSZ, Handler);
    }
  } restore{saved, oldHandler};
  AWork();
  return true;
}

bool FvTestStrict()
{
  // Surrounding blanks and letter case do not matter, so " TRUE " counts; other values such as
  // "yes" do not.
  const QByteArray ci = qgetenv("CI").trimmed().toLower();
  return ci == "true" || ci == "1";
}

namespace {
// Tests run on the thread that started the program; only there may the corpus check end one.
const std::thread::id kMainThread = std::this_thread::get_id();
}  // namespace

QString FvTestCorpusPath()
{
  const QString fromEnv = qEnvironmentVariable("FV_CORPUS_DIR");
  // A non-empty environment variable wins over the path compiled in through the macro of the same
  // name.
  return QDir::cleanPath(fromEnv.isEmpty() ? QStringLiteral(FV_CORPUS_DIR) : fromEnv);
}

bool FvTestCorpusPresent() { return QFileInfo(FvTestCorpusPath()).isDir(); }

void FvTestInitCorpus()
{
  // In CI the filter stays as it is, so a table left empty by a missing corpus is still reported
  // there.
  if (FvTestCorpusPresent() || FvTestStrict()) return;
  std::string filter = GTEST_FLAG_GET(filter);
  // In a GoogleTest filter one '-' starts the excluded patterns and ':' separates them: "*"
  // becomes "*-GoogleTestVerification...", while "A*-B*" becomes
  // "A*-B*:GoogleTestVerification...".
  filter += filter.find('-') == std::string::npos ? "-" : ":";
  filter += "GoogleTestVerification.UninstantiatedParameterizedTestSuite*";
  GTEST_FLAG_SET(filter, filter);
}

QString FvTestCorpusDir()
{
  const QString dir = FvTestCorpusPath();
  if (QFileInfo(dir).isDir() || !testing::UnitTest::GetInstance()->current_test_info() ||
      std::this_thread::get_id() != kMainThread)
    return dir;
  // Ends the running test here: the result is recorded first, and GoogleTest takes this
  // exception as "reported already".
  const bool strict = FvTestStrict();
  const std::string text = std::string(kFvCorpusMissing) + " (not found: " + dir.toStdString() + ")" +
                           (strict ? " (CI=true: the corpus is required)" : "");
  if (strict) {
    // GTEST_FAIL and GTEST_SKIP return without a value, which a function returning QString cannot
    // do, hence the lambdas called on the spot.
    [&] { GTEST_FAIL() << text; }();
  } else {
    [&] { GTEST_SKIP() << text; }();
  }
  throw testing::AssertionException(testing::TestPartResult(
      strict ? testing::TestPartResult::kFatalFailure : testing::TestPartResult::kSkip, __FILE__, __LINE__, text.c_str()));
}

namespace {
// Folders handed out by FvTestTempDir, removed when the test program ends unless
// FV_KEEP_TEST_TEMP is set (to look at what a failing test left).
struct TTempDirs {
  std::mutex Lock;
  QStringList Paths;
  ~TTempDirs()
  {
    if (qEnvironmentVariableIsSet("FV_KEEP_TEST_TEMP")) return;
    for (const QString& p : Paths) QDir(p).removeRecursively();
  }
};
TTempDirs& TempDirs()
{
  // Created at first use and destroyed at normal program exit, which is when the folders are
  // removed; a crash leaves them behind.
  static TTempDirs dirs;
  return dirs;
}
} // namespace

QString FvTestTempDir()
{
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fvtest-XXXXXX"));
  // Otherwise the folder would vanish when dir goes out of scope, before the caller could use it.
  dir.setAutoRemove(false);
  TTempDirs& all = TempDirs();
  std::scoped_lock guard(all.Lock);
  all.Paths.append(dir.path());
  return dir.path();
}

bool FvTestToolOnPath(const QString& AName)
{
  return !QStandardPaths::findExecutable(AName).isEmpty();
}

bool FvTestHaveTool(const QString& AName)
{
  if (FvTestToolOnPath(AName)) return true;
  if (FvTestStrict()) ADD_FAILURE() << AName.toStdString() << " missing (CI=true: ./test.sh installs it)";
  return false;
}

TFvToolResult FvTestRunTool(const QString& AProgram, const QStringList& AArgs, const QByteArray& AStdin,
                            int AHangGuardMs)
{
  TFvToolResult r;
  QProcess p;
  p.start(AProgram, AArgs);
  // Leaves ExitCode at its initial -1, as do the timeout below and a crash.
  if (!p.waitForStarted()) return r;
  if (!AStdin.isEmpty()) p.write(AStdin);
  // Closes the tool's input once the pending data is written; a tool that reads to the end of its
  // input would otherwise wait until the hang guard.
  p.closeWriteChannel();
  if (!p.waitForFinished(AHangGuardMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.Stdout = p.readAllStandardOutput();
  r.Stderr = p.readAllStandardError();
  // After a crash the output gathered so far is kept, but the exit code stays -1.
  if (p.exitStatus() == QProcess::NormalExit) r.ExitCode = p.exitCode();
  return r;
}

QHash<QString, QString> FvTestXmlSchemaErrors(const QString& ASchema, const QStringList& AFiles, const QString& ACatalog)
{
  QHash<QString, QString> r;
  if (AFiles.isEmpty()) return r;
  if (!FvTestHaveTool(QStringLiteral("xmllint"))) {
    if (FvTestStrict()) r.insert(QString(), QStringLiteral("xmllint is not installed"));
    return r;
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!ACatalog.isEmpty()) env.insert(QStringLiteral("XML_CATALOG_FILES"), ACatalog);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xmllint"), QStringList{QStringLiteral("--nonet"), QStringLiteral("--noout"),
                                                 QStringLiteral("--schema"), ASchema} + AFiles);
  const bool done = p.waitForStarted() && p.waitForFinished(300000);
  const QByteArray err = p.readAllStandardError();
  // Messages begin with the file name and a colon; "<file> fails to validate" closes a file.
  for (const QByteArray& line : err.split('\n')) {
    const QString text = QString::fromUtf8(line);
    // The first message for a file wins: "/a.xml:12: bad element" is stored under "/a.xml" as "12:
    // bad element", and later lines about that file are dropped. The closing line counts only when
    // no message came before it.
    for (const QString& f : AFiles)
      if (text.startsWith(f + QLatin1Char(':')) && !r.contains(f)) r.insert(f, text.mid(f.size() + 1));
      else if (text == f + QStringLiteral(" fails to validate") && !r.contains(f)) r.insert(f, text);
  }
  // A run that failed without blaming a file goes under the empty name, so an empty answer does
  // not hide it.
  if ((!done || p.exitCode() != 0) && r.isEmpty())
    r.insert(QString(), QStringLiteral("xmllint failed with exit code %1: %2").arg(p.exitCode()).arg(QString::fromUtf8(err)));
  return r;
}

TFvStubProgram::TFvStubProgram(const QString& AName)
{
  FDir = FvTestTempDir();
  const QString fifo = FDir + QStringLiteral("/calls");
  ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
  // Read and write end in one: opening never blocks and a finished writer is no end of data.
  FFifo = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
  const QString script = FDir + u'/' + AName;
  // Each argument ends with a zero byte and each call with a byte 1, so the arguments "a" and "b
  // c" arrive as a, 0, b c, 0, 1. The braces put the whole record behind one redirection. An
  // argument must not contain the byte 1 itself.
  QByteArray text = "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\001'; } > '";
  text += QFile::encodeName(fifo) + "'\n";
  FvTestWriteFile(script, text);
  QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  FOldPath = qgetenv("PATH");
  // The old PATH stays behind the stub's folder, so other programs are still found. Several stubs
  // must be destroyed in reverse order, as each one restores the PATH it met.
  qputenv("PATH", QFile::encodeName(FDir) + ':' + FOldPath);
}

TFvStubProgram::~TFvStubProgram()
{
  qputenv("PATH", FOldPath);
  // A call that comes later (the stub runs detached) then writes a plain file instead of
  // waiting forever for a reader of the pipe.
  ::unlink(QFile::encodeName(FDir + QStringLiteral("/calls")).constData());
  if (FFifo >= 0) ::close(FFifo);
}

QStringList TFvStubProgram::NextCall(int AHangGuardMs)
{
  FTimeout = false;
  // One read may bring part of a record or several records; what follows the first complete one
  // stays in FPending for the next call.
  while (!FPending.contains('\001')) {
    pollfd p{FFifo, POLLIN, 0};
    // The guard applies to each wait for data, not to the whole call.
    if (FFifo < 0 || ::poll(&p, 1, AHangGuardMs) <= 0) {
      FTimeout = true;
      return {};
    }
    char buf[4096];
    const ssize_t n = ::read(FFifo, buf, sizeof buf);
    if (n <= 0) {
      FTimeout = true;
      return {};
    }
    FPending.append(buf, n);
  }
  const qsizetype end = FPending.indexOf('\001');
  QByteArray record = FPending.left(end);
  FPending.remove(0, end + 1);
  QStringList args;
  // A call without arguments gives an empty record, which splits into one empty piece that is
  // removed below. The result is then an empty list with Timeout() false, unlike after a timeout.
  for (const QByteArray& a : record.split('\0'))
    args << QString::fromLocal8Bit(a);
  if (!args.isEmpty()) args.removeLast();  // after the last terminator
  return args;
}

bool TFvStubProgram::Idle()
{
  // A complete record left from an earlier read is a waiting call even when the pipe itself is
  // empty.
  if (FPending.contains('\001')) return false;
  pollfd p{FFifo, POLLIN, 0};
  return FFifo < 0 || ::poll(&p, 1, 0) <= 0;
}

namespace {
constexpr int kChromiumMinWindowWidth = 500;
}

QStringList FvTestChromiumRun(const QString& ABody, const QString& AScript, int AViewportWidth, bool AKeepQuirks)
{
  if (!FvTestToolOnPath(QStringLiteral("chromium"))) {
    if (FvTestStrict()) ADD_FAILURE() << "chromium missing";
    return {};
  }
  // Headless Chromium opens no window narrower than 500 px: a narrower page runs in a frame of
  // its width, whose answer the outer page takes over once the frame has loaded.
  const bool framed = AViewportWidth > 0 && AViewportWidth < kChromiumMinWindowWidth;
  const QString page = FvTestTempDir() + (framed ? QStringLiteral("/chromium-frame.html") : QStringLiteral("/chromium-page.html"));
  // The doctype is left out only when the caller wants quirks mode and the first 1024 characters
  // of the body hold none.
  const bool quirks = AKeepQuirks && !ABody.left(1024).contains(QLatin1String("<!doctype"), Qt::CaseInsensitive);
  // The script comes after ABody, so it finds the body's elements already parsed. Its answer is
  // put as JSON text into a pre element, which is how it reaches the dumped DOM.
  FvTestWriteFile(page, (QLatin1String(quirks ? "" : "<!doctype html>") +
                         QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + ABody +
                         QStringLiteral("<script>\nlet fvOut = [];\n") + AScript +
                         QStringLiteral("\n;const fvPre = document.createElement('pre'); fvPre.id = 'fvout';"
                                        "fvPre.textContent = JSON.stringify(fvOut); document.body.appendChild(fvPre);"
                                        "</script></body></html>"))
                            .toUtf8());
  QString shown = page;
  if (framed) {
    shown = FvTestTempDir() + QStringLiteral("/chromium-page.html");
    FvTestWriteFile(shown, QStringLiteral("<!doctype html><html><body style=\"margin:0\"><iframe src=\"%1\" "
                                          "style=\"display:block;border:0;width:%2px;height:900px\" onload=\""
                                          "const o = this.contentDocument.getElementById('fvout'); const p = document.createElement('pre');"
                                          "p.id = 'fvout'; p.textContent = o ? o.textContent : ''; document.body.appendChild(p);\">"
                                          "</iframe></body></html>")
                               .arg(QUrl::fromLocalFile(page).toString())
                               .arg(AViewportWidth)
                               .toUtf8());
  }
  // Root in a container has no user namespace for the sandbox; the page is the test's own.
  QStringList args = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--hide-scrollbars"),
                      QStringLiteral("--user-data-dir=") + FvTestTempDir() + QStringLiteral("/chromium-profile")};
  // The frame's document is read by the outer page, both the test's own files.
  if (framed) args << QStringLiteral("--allow-file-access-from-files");
  // For a width of 320 the window gets 500 and the frame 320; a width of 0 leaves the size to
  // Chromium.
  if (AViewportWidth > 0) args << QStringLiteral("--window-size=%1,900").arg(std::max(AViewportWidth, kChromiumMinWindowWidth));
  args << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(shown).toString();
  const TFvToolResult r = FvTestRunTool(QStringLiteral("chromium"), args);
  const QString dom = QString::fromUtf8(r.Stdout);
  const qsizetype open = dom.indexOf(QLatin1String("<pre id=\"fvout\">"));
  const qsizetype close = dom.indexOf(QLatin1String("</pre>"), open);
  if (open < 0 || close < 0) return {};
  // 16 is the length of the opening pre tag searched for above.
  QString json = dom.mid(open + 16, close - open - 16);
  // The ampersand must come last: text that was "&lt;" in the answer is dumped as "&amp;lt;" and
  // would otherwise end up as "<".
  json.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0))).replace(QLatin1String("&amp;"), QLatin1String("&"));
  QStringList out;
  // Entries that are not strings come back as empty strings, so a script should convert numbers
  // itself.
  for (const QJsonValue v : QJsonDocument::fromJson(json.toUtf8()).array()) out << v.toString();
  return out;
}

int FvTestFreePort()
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  // The zeroed address leaves the port at 0, which asks the system to choose a free one;
  // getsockname then tells which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

QString FvTestNpmRoot()
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  // npm ends its output with a line break, which trimmed() removes. A missing npm leaves the exit
  // code at -1 and so gives an empty path.
  return r.ExitCode == 0 ? QString::fromUtf8(r.Stdout).trimmed() : QString();
}
