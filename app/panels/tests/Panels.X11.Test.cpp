// A big document in the real window under Xvfb and openbox: the test starts the X server and
// runs itself again on that display as the client. The client opens source2e.pdf (1,221 pages,
// about 39,000 links) with all side panels installed and records what happens in order: the
// first page is painted while the comments panel is still reading, a key press (Ctrl+End,
// typed through xdotool) goes to the last page while it still reads, and the panel's list is complete
// only afterwards. Order of events only; how long each takes is measured in bench/.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString Source2e()
{
  for (const char* path : {"/usr/share/doc/texlive-doc/latex/base/source2e.pdf"})
    if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
  return QString();
}

// Records the order of the client's events.
struct TOrder : QObject {
  TfvPageView* View = nullptr;
  TfvAnnotPanel* Comments = nullptr;
  QStringList Events;
  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::Paint && View->RenderedCount() > 0 && !Events.contains("page"))
      Events << (Comments->Filling() ? "page" : "page after fill");
    return false;
  }
};

TEST(PanelsX11, BigDocumentShowsItsFirstPageWhilePanelsFill)
{
  if (qEnvironmentVariableIsSet("FV_PANELS_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  if (Source2e().isEmpty()) FV_TEST_MISSING("source2e.pdf missing (texlive-latex-base-doc)");

  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1400, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();

  env.insert("FV_PANELS_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PanelsX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(PanelsX11Client, FirstPageAndKeysBeforeTheCommentsAreRead)
{
  if (!qEnvironmentVariableIsSet("FV_PANELS_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  FvUseSidePanels();
  {
    TfvMainForm form;
    form.resize(1300, 850);
    form.show();
    form.OpenFile(Source2e());
    ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
    TfvPageView* view = form.ActiveTab()->View;
    auto* comments = dynamic_cast<TfvAnnotPanel*>(form.SidePanel(spAnnotations));
    ASSERT_TRUE(comments);
    TOrder order;
    order.View = view;
    order.Comments = comments;
    view->installEventFilter(&order);
    const QDeadlineTimer guard(120000);  // hang guard only
    while (!order.Events.contains("page") && !order.Events.contains("page after fill") && !guard.hasExpired())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A key typed on the real display while the worker reads.
    view->activateWindow();
    view->setFocus();
    QProcess key;
    key.start("xdotool", {"key", "ctrl+End"});
    while (key.state() != QProcess::NotRunning && !guard.hasExpired()) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      key.waitForFinished(5);
    }
    while (view->CurrentPage() == 0 && !guard.hasExpired()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      if (!comments->Filling() && !order.Events.contains("filled")) order.Events << "filled";
    }
    order.Events << (comments->Filling() ? "key" : "key after fill");
    comments->WaitFilled();
    if (!order.Events.contains("filled")) order.Events << "filled";
    EXPECT_EQ(order.Events, QStringList({"page", "key", "filled"}));
    EXPECT_GT(view->CurrentPage(), 0);
  }
  FvSetSidePanelInstaller({});
}

}  // namespace
