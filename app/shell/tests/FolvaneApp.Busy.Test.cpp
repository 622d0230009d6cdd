/*
 * Tests the busy service that runs long work on a worker thread while the UI thread shows
 * progress. The fixture replaces clock and view, so no window opens, and the tests follow one
 * operation from its start through worker, completion and clean-up. They cover exceptions, nested
 * calls, calls posted to the UI thread and stop requests. Further tests drive TfvBusyDialog
 * directly with a clock of their own, so that frames and timing can be checked exactly.
 */
#include "app/shell/FolvaneApp.Busy.h"

#include "pdf/core/Folvane.Progress.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A type of its own shows that the exception arrives with its original class and not as a general
// one.
FV_DECLARE_EXCEPTION(ETestError, Exception);

// Records what the service shows; the clock is the test's.
struct TRecordingView : IfvBusyView {
  // Both pointers lead into the fixture, which must outlive the view.
  std::vector<TfvBusyFrame>* Frames;
  bool* Cancellable = nullptr;
  explicit TRecordingView(std::vector<TfvBusyFrame>* AFrames, bool* ACancellable = nullptr)
      : Frames(AFrames), Cancellable(ACancellable) {}
  void SetCancellable() override
  {
    if (Cancellable) *Cancellable = true;
  }
  void Show(const QString&) override {}
  void Update(const TfvBusyFrame& AFrame) override { Frames->push_back(AFrame); }
  bool Visible() const override { return true; }
};

class FvBusyTest : public testing::Test {
protected:
  // Both lambdas capture the fixture, and the service keeps them beyond this function.
  void SetUp() override
  {
    FvBusySetClock([this] { return Now; });
    FvBusySetViewFactory([this](const QString&) { return std::make_unique<TRecordingView>(&Frames, &Cancellable); });
  }
  void TearDown() override
  {
    // Hands back empty functions; otherwise the service would keep lambdas that point to a
    // destroyed fixture.
    FvBusySetClock({});
    FvBusySetViewFactory({});
  }
  int64_t Now = 1000;
  std::vector<TfvBusyFrame> Frames;
  bool Cancellable = false;
};

}  // namespace

TEST_F(FvBusyTest, WorkerRunsOffTheUiThreadAndTheHookIsRestored)
{
  int hookCalls = 0;
  // Stands for a hook that was installed before the operation and has to be back in place after
  // it.
  PdfProgressHook = [&](int32_t, int32_t) { ++hookCalls; };
  std::thread::id workerId;
  bool inWorker = false;
  bool completionOnUi = false;
  const int shownBefore = FvBusyShownCount();
  FvBusy(
      "Speichern",
      [&] {
        workerId = std::this_thread::get_id();
        inWorker = FvBusyInWorkerThread();
        PdfProgress(10, 10);  // goes to the busy hook, not to the saved one
      },
      false, [&] { completionOnUi = std::this_thread::get_id() != workerId && FvBusyActive(); });
  EXPECT_NE(workerId, std::this_thread::get_id());
  EXPECT_TRUE(inWorker);
  EXPECT_TRUE(completionOnUi);
  EXPECT_FALSE(FvBusyActive());
  EXPECT_FALSE(FvBusyInWorkerThread());
  EXPECT_EQ(FvBusyShownCount(), shownBefore + 1);
  EXPECT_EQ(FvBusyLastTitle(), "Speichern");
  EXPECT_EQ(FvBusyMaxPercent(), 100);
  EXPECT_EQ(FvBusyLastText(), "10 von 10 (100 %)");
  ASSERT_TRUE(PdfProgressHook);
  // If the report made inside the worker had reached the saved hook as well, the count would be 2
  // and not 1.
  PdfProgress(1, 2);
  EXPECT_EQ(hookCalls, 1);
  PdfProgressHook = nullptr;
}

TEST_F(FvBusyTest, WorkerExceptionReachesTheCallerUnchanged)
{
  bool completed = false;
  try {
    FvBusy("Prüfen", [] { throw ETestError("Kaputt"); }, false, [&] { completed = true; });
    FAIL() << "no exception";
  } catch (const ETestError& e) {
    EXPECT_EQ(e.Message(), "Kaputt");
  }
  // Completion belongs to success only, so it must not have run after the work failed.
  EXPECT_FALSE(completed);
  EXPECT_FALSE(FvBusyActive());
  EXPECT_FALSE(FvBusyDialogVisible());
  // No hook was set before this call, so an empty one must be back even when the work throws.
  EXPECT_FALSE(PdfProgressHook);
}

TEST_F(FvBusyTest, CompletionExceptionAlsoEndsTheOperation)
{
  EXPECT_THROW(FvBusy("A", [] {}, true, [] { throw ETestError("x"); }), ETestError);
  EXPECT_FALSE(FvBusyActive());
}

TEST_F(FvBusyTest, NestedCallsRunDirectly)
{
  int shown = 0;
  std::thread::id outer, inner;
  TpdfProgressProc innerHook;
  FvBusy("Außen", [&] {
    outer = std::this_thread::get_id();
    // Taken inside the outer operation, so equality afterwards proves that the inner call did not
    // show a second dialog.
    shown = FvBusyShownCount();
    FvBusy("Innen", [&] {
      inner = std::this_thread::get_id();
      innerHook = PdfProgressHook;
    });
  });
  EXPECT_EQ(outer, inner);
  EXPECT_EQ(FvBusyShownCount(), shown);
  EXPECT_EQ(FvBusyLastTitle(), "Außen");
  EXPECT_TRUE(innerHook);  // the outer call's hook stays
}

TEST_F(FvBusyTest, UiThreadFlagRunsOnTheCallerWithoutWorker)
{
  std::thread::id ran;
  // Starts as true so that the false expected below must come from the call itself.
  bool inWorker = true;
  FvBusy("Hier", [&] {
    ran = std::this_thread::get_id();
    inWorker = FvBusyInWorkerThread();
  }, true);
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_FALSE(inWorker);
}

TEST_F(FvBusyTest, UiIsBlockedWhileBusyAndWhileModal)
{
  EXPECT_FALSE(FvUiBlocked());
  bool blocked = false;
  // The last argument keeps the work on the calling thread, where blocked is written directly.
  FvBusy("x", [&] { blocked = FvUiBlocked(); }, true);
  EXPECT_TRUE(blocked);
  {
    const TfvModalScope modal;
    EXPECT_TRUE(FvUiBlocked());
  }
  EXPECT_FALSE(FvUiBlocked());
}

TEST_F(FvBusyTest, CallsPostedFromTheWorkerWaitUntilItEnded)
{
  // Only the addresses of these two variables matter; they stand for the document in use and for
  // an unrelated one.
  int document = 0;
  int other = 0;
  std::atomic<bool> ranDuringWork{false};
  bool inUse = false, otherInUse = true;
  std::atomic<bool> posted{false};
  FvBusy(
      "Lesen",
      [&] {
        inUse = FvBusyDocumentInUse(&document);
        otherInUse = FvBusyDocumentInUse(&other);
        FvBusyPostToUi([&] { ranDuringWork = true; });
        posted = true;
        // Once the UI thread has run a later call, an unheld one would have run too.
        std::atomic<bool> uiTurn{false};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { uiTurn = true; }, Qt::QueuedConnection);
        while (!uiTurn) std::this_thread::yield();
      },
      false, {}, &document);
  EXPECT_TRUE(inUse);
  EXPECT_FALSE(otherInUse);
  EXPECT_FALSE(ranDuringWork);
  EXPECT_FALSE(FvBusyDocumentInUse(&document));
  // The held call is released when the operation ends but still needs a turn of the event loop to
  // run.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ranDuringWork);
}

// The stop request of the window reaches work that asks between its steps, only work that can
// be stopped, and never a later operation.
TEST_F(FvBusyTest, StopRequestReachesOnlyCancellableWork)
{
  int steps = 0;
  // The request is made at step 3; the loop then counts to 4 and sees it, so stoppable work ends
  // with 4 steps. Work that cannot be stopped ignores it and reaches 10.
  const auto work = [&] {
    for (steps = 0; steps < 10 && !FvBusyCancelRequested(); ++steps)
      if (steps == 3) FvBusyRequestCancel();
  };
  FvBusy("Drucken", work, false, {}, nullptr, true);
  EXPECT_TRUE(Cancellable);
  EXPECT_EQ(steps, 4);
  EXPECT_FALSE(FvBusyCancelRequested());

  // Reset, because the first operation set it and the check below would otherwise see that old
  // value.
  Cancellable = false;
  FvBusy("Speichern", work);
  EXPECT_FALSE(Cancellable);
  EXPECT_EQ(steps, 10);

  FvBusyRequestCancel();  // outside any operation: nothing to stop, nothing kept
  // Starts as true, so only a real answer from inside the operation can make it false.
  bool early = true;
  FvBusy("Drucken", [&] { early = FvBusyCancelRequested(); }, true, {}, nullptr, true);
  EXPECT_FALSE(early);
}

// One report and the frame expected from it, on a bar 360 wide. 3 of 10 gives 360 * 3 / 10 = 108,
// and its text names item 4, the one in work, though never more than the total. 1 of 1000 would be
// 0.36 wide and is raised to 6.
struct TPumpCase {
  const char* Name;
  int32_t Done, Total;
  const char* Text;
  const char* Status;
  double BarLeft, BarWidth;
};

class FvBusyPumpTest : public testing::TestWithParam<TPumpCase> {};

TEST_P(FvBusyPumpTest, FrameShowsTheReport)
{
  const TPumpCase& c = GetParam();
  int64_t now = 0;
  // No view is passed; the frame is read back from the dialog itself.
  TfvBusyDialog dialog("T", nullptr, [&] { return now; });
  dialog.Step(c.Done, c.Total, QString::fromUtf8(c.Text));
  ASSERT_TRUE(dialog.Pump(true));
  EXPECT_EQ(dialog.LastFrame().Status, QString::fromUtf8(c.Status));
  EXPECT_NEAR(dialog.LastFrame().BarLeft, c.BarLeft, 0.01);
  EXPECT_NEAR(dialog.LastFrame().BarWidth, c.BarWidth, 0.01);
}

// With no total the bar swings: at t = 0 it sits at the middle, (360 - 90) / 2.
INSTANTIATE_TEST_SUITE_P(Shell, FvBusyPumpTest,
                         testing::Values(TPumpCase{"NoTotalKeepsWaitText", 0, 0, "", "Bitte warten …", 135, 90},
                                         TPumpCase{"ThreeOfTen", 3, 10, "", "4 von 10 (30 %)", 0, 108},
                                         TPumpCase{"TenOfTen", 10, 10, "", "10 von 10 (100 %)", 0, 360},
                                         TPumpCase{"TinyPercentKeepsSixPixels", 1, 1000, "", "2 von 1000 (0 %)", 0, 6},
                                         TPumpCase{"TextWins", 5, 10, "Seite 5", "Seite 5", 0, 180}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvBusyDialog, PumpThrottlesAndCountsTime)
{
  int64_t now = 0;
  TfvBusyDialog dialog("T", nullptr, [&] { return now; });
  EXPECT_TRUE(dialog.Pump(true));
  // Frames are at least 50 ms apart: at 49 the call is turned down, at 50 it passes. The later
  // 75000 ms appear as 1:15.
  now = 49;
  EXPECT_FALSE(dialog.Pump(false));
  now = 50;
  EXPECT_TRUE(dialog.Pump(false));
  now = 75'000;
  EXPECT_TRUE(dialog.Pump(false));
  EXPECT_EQ(dialog.LastFrame().Time, "1:15");
}
