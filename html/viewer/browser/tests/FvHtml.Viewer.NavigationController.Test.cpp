/*
 * Tests the navigation controller with its real worker thread against a loopback server. Results
 * arrive as queued calls, so nothing is delivered until a test runs the event loop, mostly through
 * WaitUntilIdle; what is checked before that is set by the call itself. TEvents logs the events as
 * text, which lets one comparison prove kind, order and number. The cases cover superseded,
 * refused, failed and cancelled requests, and destruction during a request.
 */
#include "html/viewer/browser/FvHtml.Viewer.NavigationController.h"

#include "platform/net/tests/FvNet.Loopback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Every event a controller raised, as text, in order.
struct TEvents {
  // The handlers keep this record's address. Tests declare it after the controller, so it is
  // destroyed first; the controller's destructor then clears the handlers before it runs any
  // queued delivery.
  explicit TEvents(THtmlBrowserNavigationController& AController)
  {
    AController.OnCompleted = [this](auto*, const THtmlBrowserDocument& D) { Log << "completed " + D.Title; };
    AController.OnFailed = [this](auto*, const QString&, const QString& AText) { Log << "failed " + AText; };
    AController.OnNoContent = [this](auto*, const QString&, int AStatus) { Log << "nocontent " + QString::number(AStatus); };
    AController.OnDownloadCompleted = [this](auto*, const THtmlBrowserDownloadResult& D) {
      Log << "download " + D.FileName;
      Download = D;
    };
    // Counted apart from Log, so that Log holds result events alone.
    AController.OnStateChanged = [this](auto*) { ++StateChanges; };
  }
  int Results() const { return int(Log.size()); }
  QStringList Log;
  THtmlBrowserDownloadResult Download;
  int StateChanges = 0;
};

// Runs the UI thread's queue until the controller is idle (a result was delivered).
void WaitUntilIdle(THtmlBrowserNavigationController& AController)
{
  while (AController.IsBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class NavigationControllerTest : public TfvLoopbackSuite {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FServer->Running());
    ASSERT_TRUE(Dir.isValid());
  }
  // A page /r serves, unique to the test so that the shared response cache never answers it.
  QString Page(const QString& ATitle, const QString& AExtra = {}) const
  {
    // The title is what TEvents logs on completion, so it shows which request won.
    const QString body = "<title>" + ATitle + "</title><p>" + ATitle;
    return FServer->Url("/r?type=text/html&id=" + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                        AExtra + "&body=" + QString::fromLatin1(QUrl::toPercentEncoding(body)));
  }
  // Hidden and system files are listed too, so that a leftover under such a name would also be
  // noticed.
  QStringList FilesInDir() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
  QTemporaryDir Dir;
  // A fixture member, so it outlives the controller in the test body, which only borrows it.
  THtmlBrowserSession Session;
};

TEST_F(NavigationControllerTest, ANewerNavigationDropsTheOlderOne)
{
  THtmlBrowserNavigationController c(&Session);
  TEvents ev(c);
  // The first answer trickles, so it is still running when the second request comes.
  const uint64_t first = c.Navigate(FServer->Url("/trickle"), hvcpGeneric, false);
  // Replaces the first request whether the worker is already fetching it or has not taken it yet.
  const uint64_t second = c.Navigate(Page("Second"), hvcpGeneric, true);
  EXPECT_GT(second, first);
  EXPECT_EQ(c.CurrentGeneration(), second);
  // Reliable without waiting: the flag is set inside Navigate, and only a delivery on this thread
  // or a cancel clears it.
  EXPECT_TRUE(c.IsBusy());
  EXPECT_FALSE(c.IsDownloadDispatchBusy());
  WaitUntilIdle(c);
  // The superseded request leaves no trace, not even a failure.
  EXPECT_EQ(ev.Log, QStringList{"completed Second"});
  ASSERT_EQ(Session.HistoryCount(), 1);
  EXPECT_EQ(Session.CurrentDocument().RequestedUrl, Page("Second"));
  EXPECT_TRUE(Session.CurrentDocument().EnableJavaScriptEngine);
  EXPECT_EQ(Session.CurrentDocument().ContentProfile, hvcpGeneric);
  EXPECT_EQ(ev.StateChanges, 3);  // two requests queued, one result delivered
}

struct TOutcomeCase {
  const char* Name;
  const char* Path;  // on the loopback server
  bool Submit;
  const char* Expected;  // the one event
};

// The attachment's file name decodes to "../../a.pdf", and only "a.pdf" may remain of it. The
// echoed form page is expected to have no title, hence the blank at the end of "completed ".
const TOutcomeCase kOutcomes[] = {
    {"Document", "/r?type=text/html&body=%3Ctitle%3EDoc%3C%2Ftitle%3E", false, "completed Doc"},
    {"Attachment", "/r?type=application/pdf&body=PDF&h=Content-Disposition:attachment;%20filename=%22..%2F..%2Fa.pdf%22", false,
     "download a.pdf"},
    {"NoContent", "/r?status=204", false, "nocontent 204"},
    {"NotFound", "/r?status=404&type=text/html&body=gone", false, "failed Die URL lieferte kein darstellbares HTML-Dokument."},
    {"SubmittedForm", "/form/echo", true, "completed "},
};

class NavigationOutcomeTest : public NavigationControllerTest, public testing::WithParamInterface<TOutcomeCase> {};

TEST_P(NavigationOutcomeTest, OneEventOnTheUiThread)
{
  const TOutcomeCase& k = GetParam();
  THtmlBrowserNavigationController c(&Session);
  TEvents ev(c);
  const QString url = FServer->Url(QString::fromLatin1(k.Path));
  // Both limits are 1 << 20, that is 1,048,576 bytes, well above any answer here. The form body is
  // already percent-encoded and must arrive unchanged.
  const uint64_t g = k.Submit ? c.Submit(url, Dir.path(), "application/x-www-form-urlencoded", "a=1&b=%C3%A4", hvcpGeneric,
                                         false, 1 << 20, 1 << 20)
                              : c.NavigateOrDownload(url, Dir.path(), hvcpGeneric, false, 1 << 20, 1 << 20);
  ASSERT_GT(g, 0u);
  EXPECT_TRUE(c.IsDownloadDispatchBusy());
  WaitUntilIdle(c);
  EXPECT_EQ(ev.Log, QStringList{QString::fromUtf8(k.Expected)});
  EXPECT_FALSE(c.IsDownloadDispatchBusy());
  const bool document = QString::fromUtf8(k.Expected).startsWith("completed");
  // Downloads, empty answers and failures must not touch the history.
  EXPECT_EQ(Session.HistoryCount(), document ? 1 : 0);
  if (k.Submit) {
    // The body went out as a POST with its type.
    const QString html = Session.CurrentDocument().Html;
    // The echo page shows the request as escaped text, so quotes and ampersands are looked for as
    // character references.
    EXPECT_TRUE(html.contains("&quot;method&quot;: &quot;POST&quot;")) << html.toStdString();
    EXPECT_TRUE(html.contains("a=1&amp;b=%C3%A4")) << html.toStdString();
    EXPECT_TRUE(html.contains("application/x-www-form-urlencoded")) << html.toStdString();
  }
  // Filled only by the download event, so the other cases take the branch that expects an empty
  // folder.
  if (!ev.Download.FullPath.isEmpty()) {
    EXPECT_EQ(FilesInDir(), QStringList{"a.pdf"});
    QFile f(ev.Download.FullPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "PDF");
    EXPECT_EQ(ev.Download.Size, 3);
  } else {
    EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Browser, NavigationOutcomeTest, testing::ValuesIn(kOutcomes),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(NavigationControllerTest, RefusedRequestsQueueNothing)
{
  THtmlBrowserNavigationController c(&Session);
  TEvents ev(c);
  EXPECT_EQ(c.Navigate("  ", hvcpGeneric, false), 0u);
  EXPECT_EQ(c.Submit(Page("x"), " ", "", "a=1", hvcpGeneric, false, 10, 10), 0u);
  // A limit of 0 is refused; it does not stand for "unlimited".
  EXPECT_EQ(c.NavigateOrDownload(Page("x"), Dir.path(), hvcpGeneric, false, 0, 10), 0u);
  EXPECT_EQ(c.NavigateOrDownload(Page("x"), Dir.path(), hvcpGeneric, false, 10, -1), 0u);
  // The refusals used up no generation, so they could not have made a running request stale.
  EXPECT_EQ(c.CurrentGeneration(), 0u);
  c.Cancel();  // idle: nothing to tell
  EXPECT_EQ(ev.StateChanges, 0);
  // The idle cancel still moves the generation from 0 to 1, though it reports no change of state.
  EXPECT_EQ(c.CurrentGeneration(), 1u);
  EXPECT_FALSE(c.IsBusy());
  EXPECT_EQ(THtmlBrowserNavigationController::WorkerLimit(), 1);
  EXPECT_THROW(THtmlBrowserNavigationController(nullptr), EArgumentNilException);
}

TEST_F(NavigationControllerTest, FetchErrorsNameTheirClass)
{
  THtmlBrowserNavigationController c(&Session);
  TEvents ev(c);
  // A port nobody listens on: the client raises.
  c.Navigate("http://127.0.0.1:1/", hvcpGeneric, false);
  WaitUntilIdle(c);
  ASSERT_EQ(ev.Results(), 1);
  // The text is the exception's class name, a colon and its message, as ProcessRequest builds it.
  // The exception must not leave the worker thread, where it would end the program.
  EXPECT_TRUE(ev.Log[0].startsWith("failed EfvNetError: ")) << ev.Log[0].toStdString();
}

TEST_F(NavigationControllerTest, CancelledDownloadRaisesNothingAndLeavesNoFile)
{
  TEvents* events = nullptr;
  {
    THtmlBrowserNavigationController c(&Session);
    TEvents ev(c);
    events = &ev;
    c.NavigateOrDownload(FServer->Url("/trickle"), Dir.path(), hvcpGeneric, false, 1 << 20, 1 << 20);
    c.Cancel();
    // Cancel clears the flag itself and does not wait for the worker, which may still be reading
    // the slow answer.
    EXPECT_FALSE(c.IsBusy());
    // One for queueing and one for the cancel.
    EXPECT_EQ(ev.StateChanges, 2);
    // A download that completes after a cancel is stale as well.
    c.NavigateOrDownload(FServer->Url("/r?body=late&h=Content-Disposition:attachment;%20filename=late.bin"), Dir.path(),
                         hvcpGeneric, false, 1 << 20, 1 << 20);
    // The worker may be before, in or past the second fetch at this point. In each case the file
    // must go: by the check after the fetch, or by the one at delivery.
    c.Cancel();
    // Destruction waits for the worker; deliveries still queued raise nothing.
    EXPECT_EQ(ev.Results(), 0);
  }
  // Gives a delivery that outlived the controller the chance to run and show up in the checks
  // below.
  QCoreApplication::processEvents();
  Q_UNUSED(events);
  EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(", ").toStdString();
  EXPECT_EQ(Session.HistoryCount(), 0);
}

TEST_F(NavigationControllerTest, DestroyedDuringARequestRaisesNoLaterEvent)
{
  int events = 0;
  {
    THtmlBrowserNavigationController c(&Session);
    c.OnCompleted = [&](auto*, const auto&) { ++events; };
    c.OnFailed = [&](auto*, const auto&, const auto&) { ++events; };
    c.OnStateChanged = [&](auto*) { ++events; };
    c.Navigate(FServer->Url("/trickle"), hvcpGeneric, false);
    // The one event is OnStateChanged, raised inside Navigate; the fetch itself has delivered
    // nothing.
    EXPECT_EQ(events, 1);
  }
  {
    // One whose result is already queued when the controller goes.
    THtmlBrowserNavigationController c(&Session);
    c.OnCompleted = [&](auto*, const auto&) { ++events; };
    // OnStateChanged is not set on this controller, so queueing adds nothing and the total must
    // stay at 1.
    c.Navigate(Page("Queued"), hvcpGeneric, false);
  }
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(events, 1);
  // A delivery run by the destructor must not push its page either: it finds FStopping set and
  // returns before reaching the session.
  EXPECT_EQ(Session.HistoryCount(), 0);
}

}  // namespace
