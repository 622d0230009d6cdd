// The print dialog and "PDF aus Scanner" under a real X server with a window manager, driven by
// the mouse and the keyboard (xdotool): the test starts Xvfb and openbox and runs itself again
// on that display as the client, three times. The first client clicks through the four
// arrangements, picks "Seiten pro Blatt" and types a range, and prints; the settings file is
// read with jq; the program itself then opens the dialog with the kept values (a screenshot),
// and a second client finds them restored and closes the dialog with Escape. The third client
// scans from SANE's test device and gets the new document in a tab.
#include "app/window/FolvaneApp.Main.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Legal.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.CmdMedia.h"
#include "app/window/FolvaneApp.PrintForm.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

const char* const kClientVar = "FV_PRINTSCAN_X11_CLIENT";
const char* const kConfigVar = "FV_PRINTSCAN_X11_CONFIG";

QString ShotPath(const QString& AName) { return QString(FV_BINARY_DIR "/printscan-x11-%1.png").arg(AName); }

QImage Shot(const QString& AName)
{
  return ShootScreen(ShotPath(AName));
}

// A real click in the middle of the widget, through the X server.
void Keys(const QStringList& AKeys)
{
  QStringList args{"key", "--delay", "60"};
  RunPumping("xdotool", args + AKeys);
  Pump(150);
}

QAbstractButton* ButtonNamed(QWidget* ADialog, const QString& AText)
{
  for (QAbstractButton* b : ADialog->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text().remove(u'&') == AText) return b;
  return nullptr;
}

// Ten A4 pages, each with a block of its own, so every arrangement looks different.
QByteArray TenPages()
{
  TpdfDocument pdf;
  for (int i = 0; i < 10; ++i)
    pdf.InsertPage(i, TpdfRect::Create(0, 0, 595.28, 841.89))
        ->SetContentData(QStringLiteral("0.1 0.3 %1 rg %2 %3 260 380 re f").arg(i / 10.0).arg(40 + i * 25).arg(60 + i * 35).toLatin1(),
                         false);
  return pdf.SaveToBytes();
}

// The client's settings: the folder the server gave, shared by its runs.
void UseSharedSettings()
{
  const QString dir = qEnvironmentVariable(kConfigVar);
  FvSettings() = TfvSettings({QStringLiteral("--config=") + dir}, dir, dir);
  FvSettings().Load();
}

// A back-end that takes the job and draws its sheets.
class TTakingBackend : public IzrPrintBackend {
public:
  QString Name() override { return QStringLiteral("Probe"); }
  std::vector<TzrPrinterInfo> Printers() override
  {
    TzrPrinterInfo p;
    p.Name = QStringLiteral("probe");
    p.DisplayName = QStringLiteral("Probedrucker");
    p.IsDefault = true;
    p.SupportsDuplex = true;
    p.SupportsColor = true;
    return {p};
  }
  QString DefaultPrinter() override { return QStringLiteral("probe"); }
  TzrPrinterInfo PrinterInfo(const QString&) override { return Printers()[0]; }
  void Print(const TzrRenderedReport& AReport, const TzrPrintSettings&) override
  {
    ++Jobs;
    Sheets = AReport.Count();
  }
  int Jobs = 0;
  int Sheets = 0;
};

class TShownWindow {
public:
  TShownWindow()
  {
    FvScriptResetForTests();
    FvSetMainWindow(&Form);
    Form.setGeometry(20, 20, 1320, 820);
    Form.show();
    Ok = PumpUntil([&] { return Form.windowHandle() && Form.windowHandle()->isExposed(); });
    Pump(300);
  }
  ~TShownWindow() { FvSetMainWindow(nullptr); }
  TfvMainForm Form;
  bool Ok = false;
};

bool Client() { return qEnvironmentVariableIsSet(kClientVar); }

}  // namespace

TEST(PrintScanX11, DialogsDrivenOnARealDisplay)
{
  if (Client()) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "jq"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  const QString dir = FvTestTempDir();
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();

  const QString config = dir + "/config";
  QDir().mkpath(config);
  const QString sane = dir + "/sane";
  QDir().mkpath(sane);
  ASSERT_TRUE(FvTestWriteFile(sane + "/dll.conf", "test\n"));
  ASSERT_TRUE(FvTestWriteFile(sane + "/test.conf", "number_of_devices 1\nresolution_min 1.0\nresolution_max 1200.0\n"
                                                   "test-picture \"Color pattern\"\nbr_x 80.0\nbr_y 100.0\n"));
  QProcessEnvironment clientEnv = env;
  clientEnv.insert(kClientVar, "1");
  clientEnv.insert(kConfigVar, config);
  clientEnv.insert("SANE_CONFIG_DIR", sane);
  clientEnv.insert("QT_QPA_PLATFORM", "xcb");
  const auto runClient = [&](const char* ATest) {
    QProcess client;
    client.setProcessEnvironment(clientEnv);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PrintScanX11Client.") + ATest});
    EXPECT_TRUE(client.waitForStarted());
    client.waitForFinished(300000);  // hang guard
    const QString out = QString::fromLocal8Bit(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << ATest << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << ATest << "\n" << out.toStdString();
  };

  runClient("PrintDialogByMouseAndKeys");
  // What the dialog kept, as the settings file says.
  const QString settings = config + "/settings.json";
  for (const auto& [key, value] : {std::pair{"druck.anordnung", "1"}, std::pair{"druck.problatt", "1"}}) {
    const TFvToolResult jq = FvTestRunTool("jq", {"-r", QStringLiteral(".\"%1\"").arg(key), settings});
    EXPECT_EQ(jq.ExitCode, 0) << jq.Stderr.toStdString();
    EXPECT_EQ(QString::fromUtf8(jq.Stdout).trimmed(), value) << key;
  }

  // The program itself, started again with that folder: the dialog opens with the kept values.
  const QString file = dir + "/zehn.pdf";
  ASSERT_TRUE(FvTestWriteFile(file, TenPages()));
  QProcessEnvironment programEnv = env;
  programEnv.insert("XDG_RUNTIME_DIR", dir);
  programEnv.insert("QT_QPA_PLATFORM", "xcb");  // this test program runs offscreen
  QProcess program;
  program.setProcessEnvironment(programEnv);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(FV_BINARY_DIR "/folvane", {"--config=" + config, file, "--befehl=file.printadv"});
  ASSERT_TRUE(program.waitForStarted());
  bool shown = false;
  for (const QDeadlineTimer guard(60000); !guard.hasExpired() && !shown;) {  // hang guard only
    QProcess search;
    search.setProcessEnvironment(programEnv);
    // The program speaks the system's language: German or English.
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^(Drucken|Print)$"});
    search.waitForFinished(10000);
    shown = search.exitCode() == 0;
    if (!shown) QThread::msleep(200);
  }
  EXPECT_TRUE(shown) << program.readAll().toStdString();
  QThread::msleep(1500);  // the preview is drawn after a short pause; only for the picture
  QProcess shot;
  shot.setProcessEnvironment(programEnv);
  shot.start("import", {"-window", "root", OwnShotPath(ShotPath("program-restart"))});
  shot.waitForFinished(30000);
  EXPECT_FALSE(PlaceShot(ShotPath("program-restart")).isNull());
  program.terminate();
  program.waitForFinished(10000);

  runClient("PrintDialogAfterRestart");
  runClient("ScanDialogOpensATab");

}

// The four arrangement buttons, "Seiten pro Blatt" and the range field, used with the mouse and
// keys: each changes the preview; "Drucken" hands the sheets over and keeps the values.
TEST(PrintScanX11Client, PrintDialogByMouseAndKeys)
{
  if (!Client()) GTEST_SKIP() << "runs under the X server test";
  UseSharedSettings();
  FvLegalRecordAcceptance();  // the later start of the program shows no consent dialog first
  auto backend = std::make_shared<TTakingBackend>();
  ZrRegisterPrintBackend(backend);
  TShownWindow w;
  ASSERT_TRUE(w.Ok);
  w.Form.OpenBytes(QStringLiteral("zehn.pdf"), TenPages(), QString());
  ASSERT_EQ(w.Form.TabCount(), 1);
  w.Form.ExecuteCommand("file.printadv");
  QPointer<TfvPrintForm> f = FvPrintDialog();
  ASSERT_TRUE(f);
  ASSERT_TRUE(PumpUntil([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
  Pump(400);
  const auto settle = [&] { return PumpUntil([&] { return !f->PreviewPending(); }) && (Pump(100), true); };

  struct TArrange {
    TfvPrintArrange Arrange;
    const char* Name;
    const char* Sheets;
  };
  QList<QImage> previews;
  for (const TArrange& a : {TArrange{paNormal, "groesse", "10 Seiten auf 10 Blatt"}, TArrange{paPoster, "poster", "Blatt"},
                            TArrange{paBooklet, "broschuere", "10 Seiten auf 6 Blatt"},
                            TArrange{paMultiple, "mehrere", "10 Seiten auf 5 Blatt"}}) {
    Click(f->ArrangeButton(a.Arrange));
    ASSERT_TRUE(settle());
    EXPECT_EQ(f->Layout().Arrange, a.Arrange) << a.Name;
    EXPECT_TRUE(f->ArrangeButton(a.Arrange)->isChecked()) << a.Name;
    EXPECT_TRUE(f->TestPreviewOk()) << a.Name << ": " << f->TestInfo().toStdString();
    EXPECT_TRUE(f->TestInfo().contains(QString::fromUtf8(a.Sheets))) << a.Name << ": " << f->TestInfo().toStdString();
    for (const QImage& before : previews) EXPECT_NE(f->PreviewImage(), before) << a.Name;
    previews << f->PreviewImage();
    EXPECT_FALSE(Shot(QStringLiteral("print-") + a.Name).isNull());
  }

  // "Seiten pro Blatt": from 2 to 4 with the keyboard in the open list.
  Click(f->PerSheetBox());
  Keys({"Down", "Return"});
  ASSERT_TRUE(settle());
  EXPECT_EQ(f->PerSheetBox()->currentIndex(), 1);
  EXPECT_TRUE(f->TestInfo().contains("10 Seiten auf 3 Blatt")) << f->TestInfo().toStdString();
  EXPECT_NE(f->PreviewImage(), previews.last());
  const QImage fourUp = f->PreviewImage();

  // A range typed into the field: five pages on two sheets.
  Click(f->RangeEdit());
  Keys({"ctrl+a"});
  RunPumping("xdotool", {"type", "--delay", "40", "2-6"});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(f->RangePagesRadio()->isChecked());
  EXPECT_TRUE(f->TestInfo().contains("5 Seiten auf 2 Blatt")) << f->TestInfo().toStdString();
  EXPECT_NE(f->PreviewImage(), fourUp);
  EXPECT_FALSE(Shot("print-range").isNull());

  Click(f->PrintButton());
  ASSERT_TRUE(PumpUntil([&] { return backend->Jobs == 1; }));
  EXPECT_EQ(backend->Sheets, 2);
  EXPECT_TRUE(!f || !f->isVisible());  // closed; freed on a later turn of the event loop
  ZrRegisterPrintBackend(nullptr);
}

// A new process with the same settings: the dialog shows the kept arrangement and count; Escape
// closes it, and its caller hears "-" once.
TEST(PrintScanX11Client, PrintDialogAfterRestart)
{
  if (!Client()) GTEST_SKIP() << "runs under the X server test";
  UseSharedSettings();
  TShownWindow w;
  ASSERT_TRUE(w.Ok);
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("zehn.pdf"), TenPages(), QString());
  QStringList told;
  QPointer<TfvPrintForm> f = FvShowPrintDialog(doc, 0, [&](const QString& A) { told << A; }, false, paNormal);
  ASSERT_TRUE(f);
  ASSERT_TRUE(PumpUntil([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
  Pump(400);
  EXPECT_EQ(f->Layout().Arrange, paMultiple);
  EXPECT_EQ(f->PerSheetBox()->currentIndex(), 1);
  f->activateWindow();
  Pump(200);
  Keys({"Escape"});
  ASSERT_TRUE(PumpUntil([&] { return !f || !f->isVisible(); }));
  Pump(200);
  EXPECT_EQ(told, QStringList{"-"});
}

// "PDF aus Scanner" on SANE's test device: the colour mode and resolution dialog (answered with
// the keyboard), then no further page, then no text recognition; the scan opens in a tab.
TEST(PrintScanX11Client, ScanDialogOpensATab)
{
  if (!Client()) GTEST_SKIP() << "runs under the X server test";
  UseSharedSettings();
  FvUseSystemScanner();
  TShownWindow w;
  ASSERT_TRUE(w.Ok);
  QString firstTitle;
  int answered = 0;
  TModalSteps steps;
  steps.Add([&](QWidget* ADialog) {
    firstTitle = ADialog->windowTitle();
    Shot("scan-dialog");
    Keys({"Return"});  // the offered colour mode and resolution
    ++answered;
  });
  // Further questions: "Nein" to a further page and to text recognition.
  for (int i = 0; i < 2; ++i)
    steps.Add([&](QWidget* ADialog) {
      if (QAbstractButton* no = ButtonNamed(ADialog, "Nein")) Click(no);
      ++answered;
    });
  w.Form.ExecuteCommand("doc.fromscanner");
  ASSERT_EQ(w.Form.TabCount(), 1) << w.Form.LastError().toStdString();
  EXPECT_EQ(firstTitle, "PDF aus Scanner");
  EXPECT_GE(answered, 2);
  EXPECT_EQ(w.Form.ActiveTab()->Doc->Pdf()->PageCount(), 1);
  Pump(500);
  EXPECT_FALSE(Shot("scan-tab").isNull());
  FvSetScanner({});
}
