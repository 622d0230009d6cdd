// The layout cache (key, sharing, count and byte bounds, recency), the pooled style-sheet
// build of long documents (failure text, taking the task back on a full pool) and the start-up
// trace file.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/css/FvHtml.CssDocument.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRunnable>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cache, bounds and sheet builder are process-wide, so whatever one test sets would reach the
// next. Clearing on both sides also keeps entries made by other suites out of the counts.
class LayoutCacheTest : public testing::Test {
protected:
  void SetUp() override { ClearHtmlLayoutCache(); }
  void TearDown() override
  {
    // A bound of 0 is not a limit of nothing: the byte test keeps two entries with a count bound
    // of 0.
    SetHtmlLayoutCacheBounds(0, 0);
    ClearHtmlLayoutCache();
    // Null restores the normal sheet build. One of the builders set below captures a local by
    // reference and must not outlive its test.
    SetHtmlLayoutSheetBuilder(nullptr);
  }
};

TEST_F(LayoutCacheTest, KeyNamesTextsWidthsAndDevice)
{
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash("<p>x</p>", QCryptographicHash::Md5).toHex());
  const QString empty = QString::fromLatin1(QCryptographicHash::hash("", QCryptographicHash::Md5).toHex());
  // Halves go to the even neighbour; without a screen the device size is the media width by 0.
  EXPECT_EQ(LayoutCacheKey(QStringLiteral("<p>x</p>"), QString(), 600.5f, 601.5f),
            md5 + "|style=" + empty + "|600|602|dev=602x0");
  // Same text and widths, different extra style: a key without the style part would hand out the
  // wrong layout.
  EXPECT_NE(LayoutCacheKey(QStringLiteral("<p>x</p>"), QStringLiteral("<style></style>"), 600, 600),
            LayoutCacheKey(QStringLiteral("<p>x</p>"), QString(), 600, 600));
}

TEST_F(LayoutCacheTest, HitsShareTheArrayAndWidthsSplitEntries)
{
  const QString html = QStringLiteral("<p>shared</p>");
  const THtmlLayoutBlocksPtr a = BuildCachedHtmlLayout(html, 600, 0, QString());
  const THtmlLayoutBlocksPtr b = BuildCachedHtmlLayout(html, 600, 0, QString());
  // Compares addresses, since equal contents would not show that the second call was a hit.
  EXPECT_EQ(a.get(), b.get());
  ASSERT_EQ(a->size(), 1);
  EXPECT_NE(BuildCachedHtmlLayout(html, 601, 0, QString()).get(), a.get());
  EXPECT_NE(BuildCachedHtmlLayout(html, 600, 0, QStringLiteral("<style>p{color:red}</style>")).get(), a.get());
  // One entry each for the plain build, the other width and the added style; the repeated call
  // added none.
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, 3);
}

TEST_F(LayoutCacheTest, CountBoundEvictsLeastRecentlyUsed)
{
  auto html = [](int I) { return QStringLiteral("<p>%1</p>").arg(I); };
  for (int i = 0; i < kLayoutCacheMaxEntries; ++i) BuildCachedHtmlLayout(html(i), 100, 0, QString());
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, kLayoutCacheMaxEntries);
  // This hit makes html(0) the most recent, so html(1) is now the oldest and is the one the next
  // insertion pushes out.
  BuildCachedHtmlLayout(html(0), 100, 0, QString());  // refreshes the oldest
  BuildCachedHtmlLayout(html(kLayoutCacheMaxEntries), 100, 0, QString());
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, kLayoutCacheMaxEntries);
  // The builds passed 0 as their third argument, yet the key with media width 100 finds them: 0
  // stands for the layout width itself.
  EXPECT_TRUE(HtmlLayoutCacheContains(LayoutCacheKey(html(0), QString(), 100, 100)));
  EXPECT_FALSE(HtmlLayoutCacheContains(LayoutCacheKey(html(1), QString(), 100, 100)));
  EXPECT_TRUE(HtmlLayoutCacheContains(LayoutCacheKey(html(2), QString(), 100, 100)));
}

TEST_F(LayoutCacheTest, ByteBoundEvictsLikewise)
{
  const QString big = "<p>" + QString(20000, u'x') + "</p>";
  const int64_t one = EstimateLayoutBlocksBytes(BuildHtmlLayout(big + "0", 100, 0, QString()));
  // 20000 characters of UTF-16 take 40000 bytes, so the estimate has to count the text itself.
  EXPECT_GT(one, 40000);
  // Room for two and a half layouts: two fit, and the third pushes out the oldest. The three texts
  // have equal length, so one estimate serves for all of them.
  SetHtmlLayoutCacheBounds(0, one * 5 / 2);
  for (int i = 0; i < 3; ++i) BuildCachedHtmlLayout(big + QString::number(i), 100, 0, QString());
  const THtmlLayoutCacheStats stats = HtmlLayoutCacheStats();
  EXPECT_EQ(stats.Entries, 2);
  EXPECT_LE(stats.Bytes, one * 5 / 2);
  EXPECT_FALSE(HtmlLayoutCacheContains(LayoutCacheKey(big + "0", QString(), 100, 100)));
  EXPECT_TRUE(HtmlLayoutCacheContains(LayoutCacheKey(big + "2", QString(), 100, 100)));
}

// Long texts are digested beside the layout when no entry holds a text of their length; the
// same keys come out, and evictions and clearing leave hits where entries stay.
TEST_F(LayoutCacheTest, LongTextsKeepTheirKeysAndHits)
{
  const QString big = "<p>" + QString(20000, u'y') + "</p>";
  SetHtmlLayoutCacheBounds(2, 0);
  // Holding the arrays keeps them alive after eviction and clearing, so a rebuilt layout cannot
  // land on an old address and pass or fail the pointer checks by chance.
  std::vector<THtmlLayoutBlocksPtr> first;
  for (int i = 0; i < 3; ++i) first.push_back(BuildCachedHtmlLayout(big + QString::number(i), 100, 0, QString()));
  EXPECT_FALSE(HtmlLayoutCacheContains(LayoutCacheKey(big + "0", QString(), 100, 100)));
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(HtmlLayoutCacheContains(LayoutCacheKey(big + QString::number(i), QString(), 100, 100))) << i;
    EXPECT_EQ(BuildCachedHtmlLayout(big + QString::number(i), 100, 0, QString()).get(), first[size_t(i)].get()) << i;
  }
  ClearHtmlLayoutCache();
  const THtmlLayoutBlocksPtr again = BuildCachedHtmlLayout(big + "1", 100, 0, QString());
  EXPECT_NE(again.get(), first[1].get());
  EXPECT_EQ(BuildCachedHtmlLayout(big + "1", 100, 0, QString()).get(), again.get());
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, 1);
}

TEST_F(LayoutCacheTest, PooledSheetFailureIsReportedAndNotCached)
{
  SetHtmlLayoutSheetBuilder([](const QString&, float) -> std::unique_ptr<THtmlCssStylesheet> { throw EHtmlLayoutError(QStringLiteral("boom")); });
  // The tags come on top of the threshold's worth of text, so this document takes the pooled path.
  const QString longDoc = "<p>" + QString(kParallelStylesheetThreshold, u'a') + "</p>";
  const QString shortDoc = QStringLiteral("<p>a</p>");
  try {
    BuildCachedHtmlLayout(longDoc, 600, 0, QString());
    ADD_FAILURE() << "no exception";
  } catch (const EHtmlLayoutError& E) {
    // An exception from the pool task must reach the caller, with a prefix naming its type. The
    // short document below fails on the calling thread and keeps the bare message.
    EXPECT_EQ(E.Message(), QStringLiteral("parallel CSS parse failed: EHtmlLayoutError: boom"));
  }
  try {
    BuildHtmlLayout(shortDoc, 600, 0, QString());
    ADD_FAILURE() << "no exception";
  } catch (const EHtmlLayoutError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("boom"));
  }
  EXPECT_EQ(HtmlLayoutCacheStats().Entries, 0);
}

TEST_F(LayoutCacheTest, LongDocumentOnAFullPoolTakesItsTaskBack)
{
  // Atomic because the builder may run on a pool thread.
  std::atomic<int> calls{0};
  SetHtmlLayoutSheetBuilder([&](const QString& ASource, float AWidth) {
    ++calls;
    return BuildDocumentStylesheet(ASource, AWidth);
  });
  const QString longDoc = "<style>p{color:red}</style><p>" + QString(kParallelStylesheetThreshold, u'a') + "</p>";
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  // Starts at -1 so that a job that never finished its build differs from one that returned no
  // blocks.
  int blocks = -1;
  // The build itself holds the pool's only thread, so its sheet task can only run if taken back.
  QRunnable* job = QRunnable::create([&] { blocks = int(BuildHtmlLayout(longDoc, 600, 0, QString()).size()); });
  pool->start(job);
  // A build that merely waited for its sheet task would hang here, as the one thread is busy with
  // the build. Once this returns the job has ended and blocks can be read.
  pool->waitForDone();
  // The global pool outlives the test, so its size has to be put back.
  pool->setMaxThreadCount(threads);
  EXPECT_EQ(blocks, 1);
  // Exactly one call: a task taken back must not also run on the pool.
  EXPECT_EQ(calls.load(), 1);
}

// One character either side of the threshold: the shorter document builds its sheet on the
// calling thread, the longer one on the pool, and both give the same blocks. The documents
// differ in white space after the body's content only, which makes no block.
TEST_F(LayoutCacheTest, ParallelPathGivesTheSerialBlocks)
{
  QString content = QStringLiteral(
      "<style>p.r { color: #c00000; margin-left: 12px } td { padding: 3px } h2 + p { font-weight: bold }</style>"
      "<h2>Title</h2><p>first <a href='/a'>link</a></p><table><tr><td>c1</td><td colspan=2>c2</td></tr></table>");
  // Each paragraph adds fewer than 70 characters, so stopping 200 short leaves content below both
  // target sizes and the padding count below stays positive.
  for (int i = 0; content.size() < kParallelStylesheetThreshold - 200; ++i)
    content += QStringLiteral("<p class=r>paragraph %1 with <b>bold</b> and <i>italic</i> words</p>").arg(i);
  auto padded = [&](int ASize) { return content + QString(ASize - content.size(), u' '); };
  const QString serial = padded(kParallelStylesheetThreshold - 1), parallel = padded(kParallelStylesheetThreshold);
  // Pins the threshold at 32768 and shows that a document of exactly that length already goes to
  // the pool.
  ASSERT_EQ(serial.size(), 32767);
  ASSERT_EQ(parallel.size(), 32768);
  // Which road each text takes: a failing sheet says so in its message.
  SetHtmlLayoutSheetBuilder([](const QString&, float) -> std::unique_ptr<THtmlCssStylesheet> { throw EHtmlLayoutError(QStringLiteral("road")); });
  auto failure = [](const QString& AHtml) {
    try {
      BuildHtmlLayout(AHtml, 600, 0, QString());
    } catch (const EHtmlLayoutError& E) {
      return E.Message();
    }
    return QString();
  };
  EXPECT_EQ(failure(serial), QStringLiteral("road"));
  EXPECT_EQ(failure(parallel), QStringLiteral("parallel CSS parse failed: EHtmlLayoutError: road"));
  SetHtmlLayoutSheetBuilder(nullptr);
  const QList<THtmlLayoutBlock> a = BuildHtmlLayout(serial, 600, 0, QString()), b = BuildHtmlLayout(parallel, 600, 0, QString());
  // Enough blocks for a meaningful comparison, and proof that the fixed indexes below exist.
  ASSERT_GT(a.size(), 100);
  // The sheet's rules reached the blocks.
  EXPECT_TRUE(a[1].Runs.value(0).Bold);
  // The mask drops the alpha byte, leaving the #c00000 of rule p.r; the last block is such a
  // paragraph because the trailing spaces make none.
  EXPECT_EQ(a.back().Runs.value(0).FontColor & 0xFFFFFFu, 0xC00000u);
  EXPECT_EQ(a.back().MarginLeft - a[0].MarginLeft, 12);
  // Has to hold before the loop, which indexes b by the size of a.
  ASSERT_EQ(a.size(), b.size());
  for (qsizetype i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << "block " << i << ": " << HtmlLayoutBlocksJson({a[i]}).toStdString();
}

TEST(LayoutTrace, WrittenInTheRuntimeFolderNeverThroughALink)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/runtime");
  ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), 0700), 0);
  // Kept to restore the variable at the end; later tests in the process share the environment.
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
  qputenv("OMBBROWSER_BOOTSTRAP_TRACE", "1");
  const QString path = BootstrapTracePath();
  EXPECT_EQ(path, dir + QStringLiteral("/ombbrowser-unit-bootstrap.log"));
  WriteBootstrapTrace(QStringLiteral("first"));
  WriteBootstrapTrace(QStringLiteral("second"));
  const QByteArray text = FvTestReadFile(path);
  EXPECT_TRUE(text.contains("  uHtmlViewerLayout  first\r\n")) << text.toStdString();
  // Together with the check above this shows that the second write appends and leaves the first
  // line in place.
  EXPECT_TRUE(text.endsWith("  uHtmlViewerLayout  second\r\n"));
  // A planted link is not followed.
  const QString target = FvTestTempDir() + QStringLiteral("/victim");
  ASSERT_TRUE(FvTestWriteFile(target, "keep"));
  // The log must go first, since symlink fails when the name already exists.
  QFile::remove(path);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
  WriteBootstrapTrace(QStringLiteral("third"));
  EXPECT_EQ(FvTestReadFile(target), QByteArray("keep"));
  qunsetenv("OMBBROWSER_BOOTSTRAP_TRACE");
  WriteBootstrapTrace(QStringLiteral("off"));
  if (oldRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
  else qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

}  // namespace
