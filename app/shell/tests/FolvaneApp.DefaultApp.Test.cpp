// The desktop entry is judged by desktop-file-validate and the association by xdg-mime itself,
// each run with private XDG folders so the machine's own associations play no part.
#include "app/shell/FolvaneApp.DefaultApp.h"

#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Private XDG folders and no desktop session, restored afterwards.
class TXdgSandbox {
public:
  // Saves before it changes: every variable touched here or by a test is stored first, and one
  // that was not set is kept as nullopt, so the destructor can tell it from one set to an empty
  // value.
  TXdgSandbox()
  {
    // PATH is saved although the constructor leaves it alone, because a test below points it at
    // the sandbox's bin folder and relies on the destructor to put it back.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                             "XDG_CURRENT_DESKTOP", "XDG_MENU_PREFIX", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "PATH"})
      FSaved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    // xdg-mime picks its way of working from the desktop session it detects. With these unset it
    // takes the generic route on every machine.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_MENU_PREFIX", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
      qunsetenv(name);
    qputenv("XDG_DATA_HOME", Path("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    qputenv("XDG_DATA_DIRS", Path("system-data").toUtf8());
    qputenv("XDG_CONFIG_DIRS", Path("system-config").toUtf8());
    // QFile does not create missing folders, so the cache file below and the entries that tests
    // write need these first.
    for (const char* d : {"data/applications", "config", "system-data/applications", "system-config", "bin"})
      QDir().mkpath(Path(d));
    // Like an installed system: another PDF program in the system's MIME cache.
    QFile cache(Path("system-data/applications/mimeinfo.cache"));
    // EXPECT and not ASSERT: a fatal assertion returns from the function, which gtest does not
    // allow in a constructor, nor in Program(), which returns a value.
    EXPECT_TRUE(cache.open(QIODevice::WriteOnly));
    // This line makes "another program is the default" the starting state of each sandbox.
    cache.write("[MIME Cache]\napplication/pdf=other.desktop;\n");
  }
  // The body runs before FDir is destroyed, so the environment no longer points into the folder
  // when it is deleted.
  ~TXdgSandbox()
  {
    for (const auto& [name, value] : FSaved)
      if (value) qputenv(name.c_str(), *value);
      else qunsetenv(name.c_str());
  }
  // Joins only and creates nothing. An empty argument gives the folder with a trailing slash,
  // which the "<box>" replacement in the entry test depends on.
  QString Path(const QString& ARelative) const { return FDir.path() + "/" + ARelative; }
  // An executable stand-in for the program.
  QString Program(const QString& ARelative) const
  {
    const QString file = Path(ARelative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    // A newly written file is not executable, so the owner's bit is added to the permissions it
    // already has.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return file;
  }

private:
  QTemporaryDir FDir;
  // nullopt marks a variable that was not set at all.
  std::map<std::string, std::optional<QByteArray>> FSaved;
};

// Returns standard output and standard error merged and trimmed, so a one-line answer compares
// equal without its line break.
QString RunTool(const QString& AProgram, const QStringList& AArgs, int* AExitCode = nullptr)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(AProgram, AArgs);
  p.waitForFinished(60000);  // hang guard only
  // A crashed tool has no exit code of its own; -1 cannot be mistaken for a normal exit.
  if (AExitCode) *AExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromLocal8Bit(p.readAll()).trimmed();
}

struct TEntryCase {
  // Becomes part of the test name, so letters, digits and underscores only, and no duplicates.
  const char* Name;
  const char* Folder;  // below the sandbox
  const char* Exec;    // expected Exec value, "<box>" standing for the sandbox path
};

class DefaultAppEntryTest : public testing::TestWithParam<TEntryCase> {};

}  // namespace

TEST_P(DefaultAppEntryTest, DesktopFileValidates)
{
  FV_REQUIRE_TOOL("desktop-file-validate");
  TXdgSandbox box;
  // The program is not created here: the entry text is made from the path alone.
  const QString program = box.Path(QString::fromUtf8(GetParam().Folder)) + "/folvane";
  const QString entry = FvDesktopEntryText(program);
  ASSERT_FALSE(entry.isEmpty());
  // The line breaks on both sides pin the whole Exec line, so an extra word or a missing quote
  // fails.
  EXPECT_TRUE(entry.contains("\nExec=" + QString::fromUtf8(GetParam().Exec).replace("<box>", box.Path("")) + "\n")) << entry.toStdString();
  const QString file = box.Path("folvane.desktop");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(entry.toUtf8());
  f.close();
  int code = -1;
  const QString out = RunTool("desktop-file-validate", {file}, &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

const TEntryCase kEntryCases[] = {
    {"PlainPath", "opt/folvane", "<box>opt/folvane/folvane %f"},
    {"Blank", "Mein Programm", "\"<box>Mein Programm/folvane\" %f"},
    {"DollarAndQuote", "a$b\"c", "\"<box>a\\\\$b\\\\\"c/folvane\" %f"},
    {"Percent", "100%", "<box>100%%/folvane %f"},
    {"Backslash", "back\\slash", "\"<box>back\\\\\\\\slash/folvane\" %f"},
    {"Umlaut", "Programme/Größe", "<box>Programme/Größe/folvane %f"},
};
INSTANTIATE_TEST_SUITE_P(Shell, DefaultAppEntryTest, testing::ValuesIn(kEntryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A line break would end the Exec line early, and a relative or empty path names no fixed program.
// A refused registration must give an error text and leave no desktop entry behind.
TEST(DefaultApp, PathsNoExecLineCanCarryAreRefused)
{
  QString exec;
  EXPECT_FALSE(FvDesktopExecLine("/opt/a\nb/folvane", exec));
  EXPECT_FALSE(FvDesktopExecLine("folvane", exec));
  EXPECT_FALSE(FvDesktopExecLine("", exec));
  TXdgSandbox box;
  QString error;
  EXPECT_FALSE(FvRegisterPdfApp("relative/folvane", nullptr, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(FvDesktopFilePath()));
}

// The states seen in these tests are 1 for this program, 2 for another one and 0 for unknown.
TEST(DefaultApp, SetAsDefaultIsConfirmedByXdgMimeAndStateFollows)
{
  FV_REQUIRE_TOOL("xdg-mime");
  TXdgSandbox box;
  EXPECT_EQ(FvDefaultPdfAppState(), 2);  // the system's program
  const QString program = box.Program("opt/folvane/folvane");
  QString error;
  ASSERT_TRUE(FvMakeDefaultPdfApp(program, [](int ASize) { return QByteArray(ASize, 'x'); }, error))
      << error.toStdString();
  // Asks the tool directly, so the result does not rest on FvDefaultPdfAppState alone.
  EXPECT_EQ(RunTool("xdg-mime", {"query", "default", "application/pdf"}), "folvane.desktop");
  EXPECT_EQ(FvDefaultPdfAppState(), 1);
  EXPECT_EQ(FvDesktopFilePath(), box.Path("data/applications/folvane.desktop"));
  EXPECT_TRUE(QFile::exists(box.Path("data/icons/hicolor/scalable/apps/folvane.svg")));
  // The icon callback above returns as many bytes as the size it is asked for, so 48 bytes show
  // that this folder got the icon made for 48.
  EXPECT_EQ(QFileInfo(box.Path("data/icons/hicolor/48x48/apps/folvane.png")).size(), 48);
  EXPECT_TRUE(RunTool("cat", {box.Path("config/mimeapps.list")}).contains("application/pdf=folvane.desktop"));

  // Unchanged files are not written again.
  QFile entry(FvDesktopFilePath());
  const QDateTime old = QDateTime::currentDateTime().addDays(-3);
  // ReadWrite keeps the content. WriteOnly would empty the file and so force the rewrite that must
  // not happen.
  ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
  ASSERT_TRUE(entry.setFileTime(old, QFileDevice::FileModificationTime));
  entry.close();
  ASSERT_TRUE(FvRegisterPdfApp(program, nullptr, error));
  // Compared in whole seconds, as a file system may store times more coarsely than QDateTime does.
  // A rewrite would move the time forward by three days.
  EXPECT_EQ(QFileInfo(FvDesktopFilePath()).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

  // Another program taken as default: the state follows.
  QFile other(box.Path("data/applications/other.desktop"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  // box.Program() also creates the executable, so the entry names a program that exists.
  other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=" + box.Program("bin/other").toUtf8() +
              " %f\nMimeType=application/pdf;\n");
  other.close();
  int code = -1;
  RunTool("xdg-mime", {"default", "other.desktop", "application/pdf"}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(FvDefaultPdfAppState(), 2);
  ASSERT_TRUE(FvMakeDefaultPdfApp(program, nullptr, error)) << error.toStdString();
  EXPECT_EQ(FvDefaultPdfAppState(), 1);
}

TEST(DefaultApp, AsyncStateArrivesOnTheContext)
{
  FV_REQUIRE_TOOL("xdg-mime");
  TXdgSandbox box;
  QString error;
  ASSERT_TRUE(FvMakeDefaultPdfApp(box.Program("opt/folvane/folvane"), nullptr, error)) << error.toStdString();
  QObject context;
  // -1 lies outside the states 0 to 2, so the loop can tell "no answer yet" from "unknown".
  int state = -1;
  FvDefaultPdfAppStateAsync(&context, [&](int AState) { state = AState; });
  const QDeadlineTimer guard(60000);  // hang guard only
  while (state < 0 && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(state, 1);
}

// xdg-mime 1.1.3 takes the Exec line's first word literally, quotes included, so it cannot
// confirm a program whose path needs quoting; success is then not claimed.
TEST(DefaultApp, UnconfirmedAssociationIsNotReportedAsSuccess)
{
  FV_REQUIRE_TOOL("xdg-mime");
  TXdgSandbox box;
  QString error;
  // The blank in the folder name forces quotes around the path, as in the Blank entry case.
  EXPECT_FALSE(FvMakeDefaultPdfApp(box.Program("Mein Programm/folvane"), nullptr, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_NE(FvDefaultPdfAppState(), 1);
}

TEST(DefaultApp, WithoutXdgMimeTheStateIsUnknown)
{
  TXdgSandbox box;
  // The sandbox's bin folder is empty here, so no xdg-mime can be found.
  qputenv("PATH", box.Path("bin").toUtf8());
  EXPECT_EQ(FvDefaultPdfAppState(), 0);
  QString error;
  EXPECT_FALSE(FvMakeDefaultPdfApp(box.Program("opt/folvane/folvane"), nullptr, error));
  EXPECT_FALSE(error.isEmpty());
  QObject context;
  int state = -1;
  // The unknown state must be delivered as well; a callback that never came would leave -1.
  FvDefaultPdfAppStateAsync(&context, [&](int AState) { state = AState; });
  const QDeadlineTimer guard(60000);  // hang guard only
  while (state < 0 && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(state, 0);
}
