// The main window under a real X server with a window manager: the test starts Xvfb and
// openbox and runs itself again on that display as the client. The client opens a PDF, takes
// a screenshot of the window (ribbon, dock panels, rendered page), runs the password loop of
// an encrypted file and "save as" through the real dialogs with typed input (xdotool), checks
// the saved file with qpdf, and shows the error box of an unknown command. Then the program
// itself runs and a second start hands its file over.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

QString ShotPath(const char* AName) { return QString(FV_BINARY_DIR "/mainwindow-x11-%1.png").arg(AName); }

QImage Shot(const char* AName)
{
  return ShootScreen(ShotPath(AName));
}

// Fraction of pixels in the rectangle darker than mid-grey.
double DarkShare(const QImage& AImage, const QRect& ARect)
{
  int dark = 0, all = 0;
  for (int y = ARect.top(); y < ARect.bottom(); y += 2)
    for (int x = ARect.left(); x < ARect.right(); x += 2) {
      ++all;
      if (qGray(AImage.pixel(x, y)) < 128) ++dark;
    }
  return all ? double(dark) / all : 0;
}

}  // namespace

TEST(MainWindowX11, RealWindowUnderAWindowManager)
{
  if (qEnvironmentVariableIsSet("FV_MAINWINDOW_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "qpdf"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");

  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();

  env.insert("FV_MAINWINDOW_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MainWindowX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

  // The hand-over: the program itself runs; a second start gives its file (named relative to
  // its own folder) to the running window and ends with 0. A private runtime folder keeps both
  // away from any instance of the user's.
  env.remove("FV_MAINWINDOW_X11_CLIENT");
  env.insert("XDG_RUNTIME_DIR", FvTestTempDir());
  const QString config = "--config=" + FvTestTempDir();
  const QString corpus = FvTestCorpusDir() + "/pdfjs-test-pdfs";
  auto windowNamed = [&](const QString& AName) {
    QProcess search;
    search.setProcessEnvironment(env);
    search.start("xdotool", {"search", "--name", AName});
    search.waitForFinished(10000);
    return search.exitCode() == 0;
  };
  auto waitForWindow = [&](const QString& AName) {
    const QDeadlineTimer guard(60000);  // hang guard only
    while (!guard.hasExpired()) {
      if (windowNamed(AName)) return true;
      QThread::msleep(100);
    }
    return false;
  };
  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(FV_BINARY_DIR "/folvane", {config, corpus + "/tracemonkey.pdf"});
  ASSERT_TRUE(first.waitForStarted());
  EXPECT_TRUE(waitForWindow("tracemonkey.pdf")) << first.readAll().toStdString();
  QProcess second;
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(corpus);
  second.start(FV_BINARY_DIR "/folvane", {config, "annotation-line.pdf"});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  EXPECT_TRUE(waitForWindow("annotation-line.pdf"));
  // The program's window with its real side panels (thumbnails, bookmarks, comments).
  QThread::msleep(3000);  // lets the panels render and the start-up screen go; only for the picture
  QProcess shot;
  shot.setProcessEnvironment(env);
  shot.start("import", {"-window", "root", OwnShotPath(ShotPath("program"))});
  shot.waitForFinished(30000);
  EXPECT_FALSE(PlaceShot(ShotPath("program")).isNull());
  first.terminate();
  first.waitForFinished(10000);

}

TEST(MainWindowX11Client, OpenPasswordSaveAsAndAnError)
{
  if (!qEnvironmentVariableIsSet("FV_MAINWINDOW_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  const QString dir = FvTestTempDir();
  const QString source = FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf";
  const QString secret = dir + "/geheim.pdf";
  ASSERT_TRUE(RunPumping("qpdf", {"--encrypt", "richtig", "besitzer", "256", "--", source, secret}));

  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(20, 20, 1320, 820);
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  Pump(300);

  // A plain file: the window with ribbon, dock panels and the rendered first page.
  form.ExecuteCommand("file.openpath:" + source);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvPageView* view = form.ActiveTab()->View;
  view->RenderVisibleNow();
  Pump(500);
  const QImage window = Shot("window");
  ASSERT_FALSE(window.isNull());
  const QRect page(view->mapToGlobal(QPoint(0, 0)), view->size());
  const double ink = DarkShare(window, page.adjusted(40, 40, -40, -40));
  EXPECT_GT(ink, 0.002) << "no text on the page";
  EXPECT_LT(ink, 0.3) << "the page is not white";
  const QPoint head = form.Ribbon()->mapToGlobal(QPoint(form.Ribbon()->width() / 3, 8));
  EXPECT_EQ(window.pixel(head), QColor::fromRgba(kFvPaletteHell.Kopf).rgb()) << "no ribbon header";

  // The presentation: a full-screen black window with the page whole; space and Page Up move,
  // Escape ends it and the main window is back.
  view->GoToPage(2);
  form.ExecuteCommand("view.present");
  QPointer<QWidget> present = form.Presentation();
  ASSERT_TRUE(present);
  ASSERT_TRUE(PumpUntil([&] { return present->windowHandle() && present->windowHandle()->isExposed(); }));
  present->activateWindow();
  Pump(600);
  TfvPageView* shown = form.PresentationView();
  ASSERT_TRUE(shown);
  shown->RenderVisibleNow();
  Pump(300);
  EXPECT_EQ(shown->CurrentPage(), 2);
  const QImage presentation = Shot("presentation");
  ASSERT_FALSE(presentation.isNull());
  EXPECT_EQ(present->geometry().size(), QSize(1400, 900)) << "not full screen";
  EXPECT_EQ(qGray(presentation.pixel(3, 450)), 0) << "no black beside the page";
  const QRect sheet = shown->PageRect(2).toRect().translated(shown->mapToGlobal(QPoint(0, 0)));
  EXPECT_GT(sheet.height(), 800) << "the page is not fitted whole";
  EXPECT_GE(sheet.top(), 0);
  RunPumping("xdotool", {"key", "space"});
  EXPECT_TRUE(PumpUntil([&] { return shown->CurrentPage() == 3; }));
  RunPumping("xdotool", {"key", "Prior"});
  EXPECT_TRUE(PumpUntil([&] { return shown->CurrentPage() == 2; }));
  RunPumping("xdotool", {"key", "Escape"});
  EXPECT_TRUE(PumpUntil([&] { return !present; }));

  // The split view: a second view of the same document beside the first.
  form.ExecuteCommand("view.split");
  ASSERT_TRUE(form.SplitView());
  Pump(300);
  form.SplitView()->RenderVisibleNow();
  view->RenderVisibleNow();
  Pump(300);
  const QImage split = Shot("split");
  ASSERT_FALSE(split.isNull());
  const QRect second(form.SplitView()->mapToGlobal(QPoint(0, 0)), form.SplitView()->size());
  EXPECT_GT(second.width(), 200);
  EXPECT_GT(DarkShare(split, second.adjusted(30, 30, -30, -30)), 0.002) << "no text in the second view";
  form.ExecuteCommand("view.split");
  EXPECT_FALSE(form.SplitView());

  // The password loop with typed answers: a wrong one, its error box, the right one.
  TModalSteps steps;
  QString errorText;
  steps.Add([](QWidget*) { Type("falsch"); });
  steps.Add([&](QWidget* AModal) {
    if (auto* box = qobject_cast<QMessageBox*>(AModal)) errorText = box->text();
    Shot("password-error");
    RunPumping("xdotool", {"key", "Return"});
  });
  steps.Add([](QWidget*) { Type("richtig"); });
  form.ExecuteCommand("file.openpath:" + secret);
  EXPECT_TRUE(steps.Done());
  EXPECT_EQ(errorText, "Das Kennwort ist falsch.");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  EXPECT_EQ(form.ActiveTab()->Doc->Password(), "richtig");

  // "Save as" through the file dialog: the name typed into it; the result passes qpdf.
  const QString target = dir + "/gespeichert.pdf";
  steps.Add([&](QWidget* AModal) {
    EXPECT_TRUE(qobject_cast<QFileDialog*>(AModal));
    Shot("saveas");
    RunPumping("xdotool", {"key", "ctrl+a"});
    Type(target);
  });
  form.ExecuteCommand("file.saveas");
  EXPECT_TRUE(steps.Done());
  ASSERT_TRUE(QFileInfo::exists(target)) << form.LastError().toStdString();
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", "--password=richtig", target});
  ASSERT_TRUE(qpdf.waitForFinished(60000));
  EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();

  // An unknown command: its error box with the command in its text.
  steps.Add([&](QWidget* AModal) {
    if (auto* box = qobject_cast<QMessageBox*>(AModal)) errorText = box->text();
    Shot("unknown-command");
    RunPumping("xdotool", {"key", "Return"});
  });
  form.ExecuteCommand("gibtsnicht.aktion");
  EXPECT_TRUE(steps.Done());
  EXPECT_EQ(errorText, "Unbekannter Befehl \"gibtsnicht.aktion\".");
  EXPECT_EQ(form.LastError(), errorText);
  FvSetMainWindow(nullptr);
}
