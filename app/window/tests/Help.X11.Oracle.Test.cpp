// The help window on a real display: the test starts Xvfb and openbox and runs itself again
// as the client. There xdotool presses F1 in five dialogs of the program, each opening the
// help at its own topic; the start argument opens "start", "pdfa" and "drucken"; the window is
// shot at the three topics in the light and the dark theme (the page turns dark with the
// window) and closed with a real Escape. Back here the
// settings file (read with jq) keeps its width, and the program itself, started with --hilfe,
// shows the help window at that width.
#include "app/shell/FolvaneApp.I18n.h"
#include "app/help/FolvaneApp.Help.h"
#include "app/shell/FolvaneApp.Legal.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.KeysForm.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/FolvaneApp.UpdateForm.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include <tuple>

namespace {

const char* const kClientVar = "FV_HELP_X11_CLIENT";
const char* const kConfigVar = "FV_HELP_X11_CONFIG";
constexpr int kKeptWidth = 1010;

QString ShotPath(const QString& AName) { return QString(FV_BINARY_DIR "/help-x11-%1.png").arg(AName); }

// The help window alone, cut from a shot of the whole screen.
QImage ShootHelp(const QString& AName)
{
  TfvHelpForm* help = FvHelpForm();
  const QImage screen = ShootScreen(ShotPath(AName));
  if (screen.isNull() || !help) return {};
  const QImage window = screen.copy(help->frameGeometry());
  window.save(ShotPath(AName));
  return window;
}

// How many distinct colours the picture has in a grid of samples: a blank page has few.
int ColourVariety(const QImage& AImage)
{
  QSet<QRgb> seen;
  for (int y = 0; y < AImage.height(); y += 3)
    for (int x = 0; x < AImage.width(); x += 3) seen.insert(AImage.pixel(x, y));
  return int(seen.size());
}

}  // namespace

TEST(HelpX11Oracle, F1InDialogsStartArgumentAndKeptWidth)
{
  if (qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "jq"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  const QString config = FvTestTempDir() + "/config";
  QDir().mkpath(config);
  QProcessEnvironment env = xserver.Environment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("XDG_RUNTIME_DIR", FvTestTempDir());
  QProcessEnvironment clientEnv = env;
  clientEnv.insert(kClientVar, "1");
  clientEnv.insert(kConfigVar, config);
  const TFvTestXServer::TClientRun client = TFvTestXServer::RunClient(clientEnv, "HelpX11Client.*");
  EXPECT_EQ(client.ExitCode, 0) << client.Output.toStdString();
  ASSERT_TRUE(client.Output.contains("[  PASSED  ] 1 test")) << client.Output.toStdString();

  const TFvToolResult jq = FvTestRunTool("jq", {"-r", ".\"hilfe.breite\"", config + "/settings.json"});
  EXPECT_EQ(jq.ExitCode, 0) << jq.Stderr.toStdString();
  EXPECT_EQ(QString::fromUtf8(jq.Stdout).trimmed(), QString::number(kKeptWidth));

  // The program itself: --hilfe opens the help window, at the kept width.
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(FV_BINARY_DIR "/folvane", {"--config=" + config, "--hilfe"});
  ASSERT_TRUE(program.waitForStarted());
  // xdotool waits for the window itself; a search that ends without one (it fails when a window
  // it looks at goes away meanwhile, as happens on a busy machine) is asked again while the
  // program runs.
  QString window;
  for (int attempt = 0; attempt < 5 && window.isEmpty() && program.state() == QProcess::Running; ++attempt) {
    QProcess search;
    search.setProcessEnvironment(env);
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^(Folvane-Hilfe|Folvane Help)$"});
    if (!search.waitForFinished(60000)) search.kill();  // hang guard only
    window = QString::fromUtf8(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
  }
  ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
  QProcess geometry;
  geometry.setProcessEnvironment(env);
  geometry.start("xdotool", {"getwindowgeometry", "--shell", window});
  geometry.waitForFinished(10000);
  EXPECT_TRUE(QString::fromUtf8(geometry.readAllStandardOutput()).contains(QStringLiteral("WIDTH=%1").arg(kKeptWidth)));
  QProcess shot;
  shot.setProcessEnvironment(env);
  shot.start("import", {"-window", "root", OwnShotPath(ShotPath("program"))});
  shot.waitForFinished(30000);
  EXPECT_FALSE(PlaceShot(ShotPath("program")).isNull());
  program.terminate();
  program.waitForFinished(10000);
}

TEST(HelpX11Client, F1InDialogsAndTheStartArgument)
{
  if (!qEnvironmentVariableIsSet(kClientVar)) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  const QString config = qEnvironmentVariable(kConfigVar);
  FvSettings() = TfvSettings({QStringLiteral("--config=") + config}, config, config);
  FvSettings().Load();
  FvLegalRecordAcceptance();  // the later start of the program shows no consent dialog first
  static TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
  FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
    return binder.Read(AKind, AName, ABytes);
  });
  FvHelpResetCache();
  ASSERT_FALSE(FvHelpTopics().empty()) << "no help pack";

  TfvMainForm form;  // installs the key filter of the help
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1100, 700);
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  Pump(300);

  // F1 pressed for real in each dialog; the help window must show the dialog's topic.
  struct TDialogCase {
    const char* Name;
    std::function<void()> Open;
    const char* Topic;
  };
  TOmbRegUpdateInfo update;
  update.UpdateAvailable = true;
  update.LatestVersion = "9.0.0.1";
  update.DownloadPageUrl = "https://updates.folvane.test/folvane/";
  const TDialogCase cases[] = {
    {"ask dialog", [] { QString v; FvAskText(QStringLiteral("Kennwortschutz"), QStringLiteral("Kennwort"), v, false); },
     "kennwort"},
    {"ask dialog of stamps", [] { QString v; FvAskText(QStringLiteral("Stempel"), QStringLiteral("Text"), v, false); },
     "stempel"},
    {"update dialog", [&] { FvShowUpdateDialog(update); }, "updates"},
    {"shortcut editor", [] { FvShowKeysDialog(true); }, "start"},
    {"legal dialog", [] { FvShowLegal(false, ldLicense); }, "start"},
  };
  bool first = true;
  for (const TDialogCase& c : cases) {
    FvHelpShutdown();
    QString seen, dialogClass, typed;
    TModalSteps steps;
    steps.Add([&](QWidget* AModal) {
      dialogClass = FvFormClassName(AModal);
      RunPumping("xdotool", {"key", "F1"});
      PumpUntil([] { return FvHelpForm() && FvHelpForm()->isVisible(); });
      if (!FvHelpForm()) return FvEndModal(AModal, 2);
      seen = FvHelpForm()->Current();
      if (first) {
        // The help window takes input while the dialog is still open.
        PumpUntil([] { return FvHelpForm()->windowHandle() && FvHelpForm()->windowHandle()->isExposed(); });
        Pump(300);
        Click(FvHelpForm()->Search());
        RunPumping("xdotool", {"type", "--delay", "20", "Stempel"});
        PumpUntil([] { return FvHelpForm()->Search()->text() == u"Stempel"; });
        typed = FvHelpForm()->Search()->text();
      }
      FvEndModal(AModal, 2);
    });
    c.Open();
    EXPECT_TRUE(steps.Done()) << c.Name;
    EXPECT_EQ(seen, c.Topic) << c.Name << " (" << dialogClass.toStdString() << ")";
    if (first) {
      EXPECT_EQ(typed, "Stempel") << "the help window took no keys while the dialog was open";
      ASSERT_NE(FvHelpForm(), nullptr);
      EXPECT_TRUE(FvHelpForm()->ListedIds().contains("stempel"));
      EXPECT_FALSE(FvHelpForm()->ListedIds().contains("start"));
    }
    // The dialog is gone; the help window stays.
    ASSERT_NE(FvHelpForm(), nullptr) << c.Name;
    EXPECT_TRUE(FvHelpForm()->isVisible()) << c.Name;
    EXPECT_EQ(FvHelpForm()->parentWidget(), nullptr) << c.Name;
    first = false;
  }
  FvHelpShutdown();

  // The start argument, as the program hands it over.
  form.HandleStartArgs({QStringLiteral("--hilfe")});
  ASSERT_TRUE(PumpUntil([] { return FvHelpForm() && FvHelpForm()->isVisible(); }));
  TfvHelpForm* help = FvHelpForm();
  EXPECT_EQ(help->Current(), "start");
  help->setGeometry(160, 60, kKeptWidth, 720);
  ASSERT_TRUE(PumpUntil([&] { return help->windowHandle()->isExposed(); }));
  Pump(600);
  const QImage lightStart = ShootHelp("start-hell");
  form.HandleStartArgs({QStringLiteral("--hilfe=pdfa")});
  ASSERT_TRUE(PumpUntil([&] { return help->Current() == u"pdfa"; }));
  EXPECT_EQ(help->SelectedId(), "pdfa");
  Pump(600);
  const QImage lightPdfa = ShootHelp("pdfa-hell");
  form.HandleStartArgs({QStringLiteral("--hilfe=drucken")});
  ASSERT_TRUE(PumpUntil([&] { return help->Current() == u"drucken"; }));
  Pump(600);
  const QImage lightPrint = ShootHelp("drucken-hell");
  FvThemeAnwenden(vsDunkel, false);
  Pump(600);
  const QImage darkPrint = ShootHelp("drucken-dunkel");
  help->GoBack();
  ASSERT_EQ(help->Current(), "pdfa");
  Pump(600);
  const QImage darkPdfa = ShootHelp("pdfa-dunkel");
  help->GoBack();
  Pump(600);
  const QImage darkStart = ShootHelp("start-dunkel");
  FvThemeAnwenden(vsHell, false);
  for (const QImage* shot : {&lightStart, &lightPdfa, &lightPrint, &darkPrint, &darkPdfa, &darkStart}) {
    ASSERT_FALSE(shot->isNull());
    EXPECT_GT(ColourVariety(*shot), 40) << "a page without text";
  }
  EXPECT_NE(lightStart, lightPdfa);
  EXPECT_NE(lightPdfa, darkPdfa);
  // The page's ground is the window's content colour in either theme: in the dark one it does
  // not stay white.
  for (const auto& [name, shot, style] : {std::tuple{"start", &lightStart, vsHell}, std::tuple{"drucken", &lightPrint, vsHell},
                                          std::tuple{"drucken", &darkPrint, vsDunkel}, std::tuple{"pdfa", &darkPdfa, vsDunkel},
                                          std::tuple{"start", &darkStart, vsDunkel}}) {
    EXPECT_GT(ColourShare(*shot, help->Viewer(), FvPalette(style).Inhalt), 0.5)
        << name << " in the " << (style == vsDunkel ? "dark" : "light") << " theme";
  }

  // A real Escape closes (hides) the window and keeps its bounds in the settings file.
  ASSERT_TRUE(ActivateForKeys(help)) << "the help window did not get the keyboard focus";
  ASSERT_TRUE(RunPumping("xdotool", {"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return !help->isVisible(); }));
  EXPECT_EQ(FvHelpForm(), help);
  FvHelpShutdown();
  FvSetMainWindow(nullptr);
}
