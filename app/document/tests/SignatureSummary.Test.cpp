// The signature summary works on a worker, once per document version, one run at a time.
#include "app/document/FolvaneApp.SignatureSummary.h"

#include "app/document/FolvaneApp.Document.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Builds one blank page with the core class and passes it through bytes, since LoadPdf wants a
// file's content. The path stays empty because nothing lies on disk.
std::unique_ptr<TfvDocument> BlankDoc()
{
  TpdfDocument pdf;
  pdf.InsertPage(0, TpdfRect::Create(0, 0, 612, 792));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf.SaveToBytes(), QString());
  return doc;
}

TEST(SignatureSummary, EditsNeverVerifyOnTheUiThreadAndRunOncePerVersion)
{
  // The mutex, condition and flag form a gate that holds the worker inside its run until the test
  // opens it, so the edits below surely fall into a running verification.
  std::mutex lock;
  std::condition_variable wake;
  bool open = false;
  std::vector<std::thread::id> threads;
  // The returned number is the count of runs so far, so the text tells which run an answer came
  // from.
  TfvSignatureSummary summary([&](TpdfDocument&) {
    std::unique_lock l(lock);
    threads.push_back(std::this_thread::get_id());
    // Waiting releases the mutex, which lets the test thread take it to open the gate.
    wake.wait(l, [&] { return open; });
    return QStringLiteral("Signatur %1").arg(threads.size());
  });
  auto doc = BlankDoc();
  EXPECT_EQ(summary.Summary(*doc), QString());  // answers at once; the run has started
  EXPECT_TRUE(summary.Running());
  // A burst of edits while the run goes: no second run, the old answer each time.
  for (int i = 0; i < 5; ++i) {
    // Changed makes the running result outdated before it is finished.
    doc->Changed();
    EXPECT_EQ(summary.Summary(*doc), QString());
  }
  EXPECT_EQ(summary.Runs(), 1);
  {
    // The flag is set under the lock, so the worker cannot miss the wake-up between testing it and
    // going to sleep.
    const std::lock_guard l(lock);
    open = true;
  }
  wake.notify_all();
  // Must come after the gate is opened; before that the worker could not finish and this would
  // block for good.
  summary.Wait();
  // The next question picks up the newest version once.
  EXPECT_EQ(summary.Summary(*doc), QStringLiteral("Signatur 1"));
  // The question above got the text of the first run and at the same time started the second, so
  // five edits cost one more run and not five.
  EXPECT_EQ(summary.Runs(), 2);
  summary.Wait();
  EXPECT_EQ(summary.Summary(*doc), QStringLiteral("Signatur 2"));
  EXPECT_EQ(summary.Summary(*doc), QStringLiteral("Signatur 2"));
  EXPECT_EQ(summary.Runs(), 2);
  EXPECT_EQ(summary.SummaryVersion(), doc->Version());
  // The vector can be read without the lock here, because Wait has returned and no further run was
  // started.
  for (std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The text is the page count of the copy handed to the run, 1 for a and 2 for b, so an answer
// given for the wrong document would show.
TEST(SignatureSummary, SwitchingTabsNeverWaitsAndDropsTheOldRun)
{
  std::mutex lock;
  std::condition_variable wake;
  bool open = false;
  TfvSignatureSummary summary([&](TpdfDocument& ACopy) {
    std::unique_lock l(lock);
    wake.wait(l, [&] { return open; });
    return QString::number(ACopy.PageCount());
  });
  auto a = BlankDoc();
  TpdfDocument two;
  two.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  two.InsertPage(1, TpdfRect::Create(0, 0, 100, 100));
  TfvDocument b;
  b.LoadPdf(QString(), two.SaveToBytes(), QString());
  summary.Summary(*a);
  EXPECT_EQ(summary.Summary(b), QString());  // returns while a's run still waits at the gate
  // b's question must not start a second run beside a's; it is only served by a later question.
  EXPECT_EQ(summary.Runs(), 1);
  {
    const std::lock_guard l(lock);
    open = true;
  }
  wake.notify_all();
  summary.Wait();
  // This question finds a's finished run, discards its text and starts b's own, hence the empty
  // answer and a run count of 2 at the end.
  EXPECT_EQ(summary.Summary(b), QString());  // a's "1" is not b's summary
  summary.Wait();
  EXPECT_EQ(summary.Summary(b), QStringLiteral("2"));
  EXPECT_EQ(summary.Runs(), 2);
}

TEST(SignatureSummary, ReadyIsReportedOnTheUiThread)
{
  TfvSignatureSummary summary([](TpdfDocument& ACopy) { return QString::number(ACopy.PageCount()); });
  auto doc = BlankDoc();
  // OnReady is awaited by pumping this thread's event loop; blocking in Wait instead would leave
  // queued calls undelivered.
  bool ready = false;
  summary.OnReady = [&] { ready = true; };
  summary.Summary(*doc);
  while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(summary.Summary(*doc), QStringLiteral("1"));
}

// The signed fields we count are the signatures pdfsig lists.
class SignedFields : public testing::TestWithParam<const char*> {};

TEST_P(SignedFields, CountEqualsPdfsig)
{
  FV_REQUIRE_TOOL("pdfsig");
  const QString path = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/") + QString::fromLatin1(GetParam());
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfsig"), {path});
  // The count looks for the heading after a line break, which misses one at the very start of the
  // output; the second term adds it. Output starting with "Signature #1" and listing one more
  // gives 1 + 1 = 2.
  const int expected = QString::fromUtf8(r.Stdout).count(QStringLiteral("\nSignature #")) +
                       (r.Stdout.startsWith("Signature #") ? 1 : 0);
  // With no signature listed by pdfsig the comparison below would prove nothing about signed
  // fields.
  ASSERT_GT(expected, 0);
  std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromBytes(data);
  const QString text = FvSignatureFieldSummary(*pdf);
  EXPECT_TRUE(text.startsWith(QString::number(expected) + QStringLiteral(" von "))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, SignedFields, testing::Values("signed_verified.pdf", "issue16553.pdf", "issue17069.pdf"),
                         [](const auto& AInfo) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the extension goes: "issue16553.pdf" becomes "issue16553".
                           std::string n = AInfo.param;
                           return n.substr(0, n.find('.'));
                         });

// Without signature fields the summary is empty and not a line that counts zero.
TEST(SignatureSummary, NoSignatureFieldsNoText)
{
  TpdfDocument empty;
  empty.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  EXPECT_EQ(FvSignatureFieldSummary(empty), QString());
}

}  // namespace
