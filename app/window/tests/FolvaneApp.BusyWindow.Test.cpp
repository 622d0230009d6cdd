/*
 * Drives the busy window and the startup screen as real widgets and checks their sizes, texts,
 * visibility and closing times. The busy tests either build the window directly or let FvBusy open
 * it while a work callback runs, so what happens during the work is recorded in locals and judged
 * after the call returns. The startup tests replace the clock with a local variable and move it by
 * hand instead of waiting. The main window, the view factory and the startup clock outlive a
 * single test, so a test that sets one gives back an empty value before it ends.
 */
#include "app/window/FolvaneApp.BusyWindow.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void SavePng(QWidget& AWidget, const char* AName)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-png");
  QDir().mkpath(dir);
  EXPECT_TRUE(AWidget.grab().save(dir + u'/' + QLatin1String(AName) + QStringLiteral(".png")));
}

// FvBusy opens its window itself and hands no pointer to the work, so the window is searched among
// the visible top-level widgets. The result is null when no busy window is on screen.
TfvBusyWindow* OpenBusyWindow()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* busy = dynamic_cast<TfvBusyWindow*>(w); busy && busy->isVisible()) return busy;
  return nullptr;
}

void PressEscape(QWidget* AWidget)
{
  // sendEvent delivers the key before it returns, so callers can check the effect on their next
  // line without an event loop.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
}

}  // namespace

TEST(FvBusyWindow, CoversTheMainWindowAndShowsTheFrame)
{
  QWidget main;
  main.resize(800, 600);
  main.show();
  FvSetMainWindow(&main);
  {
    // The inner block ends the life of the window before the child check below, so a cover left
    // behind would still be found among the children of main.
    TfvBusyWindow busy("Dokument wird gespeichert", &main);
    ASSERT_TRUE(busy.Cover());
    EXPECT_EQ(busy.Cover()->geometry(), main.rect());
    EXPECT_EQ(busy.size(), QSize(400, 128));
    busy.Show("Bitte warten …");
    TfvBusyFrame frame;
    frame.Status = "4 von 10 (30 %)";
    frame.Time = "1:15";
    frame.BarWidth = 108;
    frame.Forced = true;
    busy.Update(frame);
    EXPECT_TRUE(busy.Visible());
    SavePng(busy, "busy");
  }
  // The cover goes with the window.
  EXPECT_TRUE(main.findChildren<QWidget*>().isEmpty());
  FvSetMainWindow(nullptr);
}

TEST(FvBusyWindow, ServiceShowsItsWindowWhileWorking)
{
  FvBusyInstallWindow();
  bool visible = false;
  // The visibility has to be read by a callback inside the call, because the window is gone again
  // once FvBusy has returned.
  FvBusy("Arbeit", [&] { FvBusyStep(1, 2, "Seite 1"); }, true, [&] { visible = FvBusyDialogVisible(); });
  EXPECT_TRUE(visible);
  // The last step text can still be read after the work has ended.
  EXPECT_EQ(FvBusyLastText(), "Seite 1");
  EXPECT_FALSE(FvBusyDialogVisible());
  FvBusySetViewFactory({});
}

// Work that can be stopped gets a stop button; clicking it (or Escape) asks the work to end and
// the window stays until it has. Other work has no button, and Escape does not hide its window.
TEST(FvBusyWindow, StopButtonAsksCancellableWorkToEnd)
{
  QWidget main;
  main.resize(800, 600);
  main.show();
  FvSetMainWindow(&main);
  FvBusyInstallWindow();
  struct TSeen {
    bool Button = false, Asked = false, Disabled = false, StillShown = false;
  };
  // A failed ASSERT leaves just this lambda. The flags in ASeen then keep their false start
  // values, so the checks after FvBusy fail as well.
  const auto stop = [](TSeen& ASeen, bool AByKey) {
    TfvBusyWindow* busy = OpenBusyWindow();
    ASSERT_TRUE(busy);
    ASSERT_TRUE(busy->CancelButton());
    ASeen.Button = busy->CancelButton()->isVisible();
    // On the second pass this also shows that the stop request of the first run was not carried
    // over into a new one.
    EXPECT_FALSE(FvBusyCancelRequested());
    if (!AByKey) SavePng(*busy, "busy-stoppable");
    if (AByKey) PressEscape(busy);
    else busy->CancelButton()->click();
    ASeen.Asked = FvBusyCancelRequested();
    ASeen.Disabled = !busy->CancelButton()->isEnabled();
    ASeen.StillShown = busy->isVisible();
    if (!AByKey) SavePng(*busy, "busy-cancel");
  };
  for (const bool byKey : {false, true}) {
    TSeen seen;
    FvBusy("Drucken", [&] { stop(seen, byKey); }, true, {}, nullptr, true);
    EXPECT_TRUE(seen.Button) << byKey;
    EXPECT_TRUE(seen.Asked) << byKey;
    EXPECT_TRUE(seen.Disabled) << byKey;
    EXPECT_TRUE(seen.StillShown) << byKey;
  }

  // asked starts as true, so the final check for false can pass only if the work really ran and
  // read the flag.
  bool noButton = false, shownAfterEscape = false, asked = true;
  FvBusy(
      "Speichern",
      [&] {
        TfvBusyWindow* busy = OpenBusyWindow();
        ASSERT_TRUE(busy);
        noButton = busy->CancelButton() == nullptr;
        PressEscape(busy);
        shownAfterEscape = busy->isVisible();
        asked = FvBusyCancelRequested();
      },
      true);
  EXPECT_TRUE(noButton);
  EXPECT_TRUE(shownAfterEscape);
  EXPECT_FALSE(asked);
  FvBusySetViewFactory({});
  FvSetMainWindow(nullptr);
}

TEST(FvStartup, ProgressFinishAndClose)
{
  int64_t now = 10'000;
  // The lambda reads now by reference, so changing the variable moves the time of the startup
  // screen. The values are milliseconds.
  FvStartupSetClock([&] { return now; });
  FvStartupShow();
  ASSERT_TRUE(FvStartupVisible());
  TfvStartupForm* screen = FvStartupForm();
  EXPECT_EQ(screen->size(), QSize(640, 360));
  FvStartupStep("Fenster wird aufgebaut", "Menüband und Seitenleisten", 0.6f);
  FvStartupStep("Dokumente", "Zuletzt geöffnete Dateien", 0.4f);
  // The second step reported 0.4 after 0.6: the text moves on, but the bar does not run backwards.
  EXPECT_FLOAT_EQ(screen->Progress(), 0.6f);
  EXPECT_EQ(screen->Status(), "Dokumente");
  SavePng(*screen, "startup");

  now += 3000;
  FvStartupFinish("Sprache: " + FvStartupLanguageName());
  ASSERT_TRUE(screen->CloseTimer());
  // The screen has been up for 3000 ms, longer than the two and a half seconds it must stay, so
  // the closing delay is 1200 ms.
  EXPECT_EQ(screen->CloseTimer()->interval(), 1200);
  EXPECT_FLOAT_EQ(screen->Progress(), 1.0f);
  EXPECT_TRUE(screen->Status().startsWith("Fertig"));
  QTimer* timer = screen->CloseTimer();
  FvStartupFinish("noch einmal");  // a second finish changes nothing
  EXPECT_EQ(screen->CloseTimer(), timer);
  EXPECT_NE(screen->Detail(), "noch einmal");
  SavePng(*screen, "startup-finish");

  // The tick is called directly, so the test does not wait out the 1200 ms.
  screen->CloseTimerTick();
  EXPECT_FALSE(FvStartupVisible());
  FvStartupStep("x", "y", 1);  // without a screen: nothing
  // No event loop runs here, so objects queued with deleteLater are deleted by this call.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The clock refers to the local variable now and must be removed before the test returns.
  FvStartupSetClock({});
}

TEST(FvStartup, EarlyFinishWaitsUntilTwoAndAHalfSeconds)
{
  int64_t now = 0;
  FvStartupSetClock([&] { return now; });
  FvStartupShow();
  now = 500;
  FvStartupFinish("");
  ASSERT_TRUE(FvStartupForm());
  // Finished 500 ms after the start, the screen waits for the rest of the 2500 ms: 2500 - 500 =
  // 2000.
  EXPECT_EQ(FvStartupForm()->CloseTimer()->interval(), 2000);
  FvStartupHideNow();
  EXPECT_FALSE(FvStartupVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FvStartupSetClock({});
}
