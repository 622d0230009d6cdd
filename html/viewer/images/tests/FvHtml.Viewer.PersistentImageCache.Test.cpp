/*
 * Checks the image cache on disk, which keeps each image as a .data file with a .json side file,
 * both named after a key made from the URL. The tests store an entry, change the clock, the size
 * limit or the files themselves, and then look at what still loads and what is left in the folder.
 * Time comes from a replaceable clock, so expiry and the daily cleanup are tested without waiting.
 * Cleanup runs on a thread of its own, so a test waits for it to go idle before it counts runs or
 * prepares files that a cleanup would remove.
 */
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 86,400,000 milliseconds, in 64 bits like the epoch times it is added to.
constexpr int64_t kDay = 24LL * 3600 * 1000;
// 2026-03-04T05:06:07.089Z
const int64_t kT0 = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC).toMSecsSinceEpoch();

class PersistentImageCacheTest : public testing::Test {
protected:
  // The cache folder is a subfolder that does not exist yet, so a test can tell whether the cache
  // created it. The clock captures this fixture and reads Now on each call, so a test moves time
  // by assigning Now.
  void SetUp() override
  {
    ASSERT_TRUE(Dir.isValid());
    Folder = Dir.filePath("cache");
    SetPersistentImageCacheClock([this] { return Now; });
    SetPersistentImageCacheFolder(Folder);
  }
  void TearDown() override
  {
    // Comes first, so that no cleanup is still at work when the folder and the clock are taken
    // away. The clock must not outlive the fixture that it captured.
    WaitForPersistentImageCleanupIdle();
    SetPersistentImageCacheFolder({});
    SetPersistentImageCacheClock({});
    // 0 is not a limit of zero bytes: tests that run after this one store entries without setting
    // a limit.
    SetPersistentImageCacheMaxBytes(0);
  }
  QString Path(const QString& AUrl, const char* AExt) const { return Folder + "/" + PersistentImageCacheKey(AUrl) + AExt; }
  // The bytes are handed out on a miss as well, so a caller must look at the result first.
  bool Load(const QString& AUrl, QByteArray* ABytes = nullptr)
  {
    QByteArray bytes;
    QString finalUrl, type;
    const bool hit = TryLoadPersistentImage(AUrl, bytes, finalUrl, type);
    if (ABytes) *ABytes = bytes;
    return hit;
  }
  // Replaces the content of an existing file. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void Write(const QString& APath, const QByteArray& AContent)
  {
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AContent);
  }
  // Hidden files are listed too, so a leftover temporary cannot go unnoticed.
  QStringList Files() const { return QDir(Folder).entryList(QDir::Files | QDir::Hidden); }
  QTemporaryDir Dir;
  QString Folder;
  int64_t Now = kT0;
};

TEST_F(PersistentImageCacheTest, OffWritesNothing)
{
  SetPersistentImageCacheFolder({});
  // The run counter lasts as long as the process, so tests compare against a value taken
  // beforehand.
  const int runs = PersistentImageCleanupRuns();
  EXPECT_FALSE(StorePersistentImage("https://a.test/x.png", "", "image/png", "PNG"));
  EXPECT_FALSE(Load("https://a.test/x.png"));
  EXPECT_FALSE(InvalidatePersistentImage("https://a.test/x.png"));
  EXPECT_FALSE(QFileInfo::exists(Folder));
  WaitForPersistentImageCleanupIdle();
  EXPECT_EQ(PersistentImageCleanupRuns(), runs);
}

TEST_F(PersistentImageCacheTest, StoredEntryComesBackAndItsSideFileIsPlainJson)
{
  // The space and the tab around the URL must be trimmed before the key is made; the key
  // comparison below depends on it.
  const QString url = QString::fromUtf8(" https://a.test/b\xc3\xa4ume.png\t");
  // The explicit length keeps the zero byte and what follows: 1 + 3 + 1 + 4 = 9 bytes. Without it
  // the array would end after the G.
  ASSERT_TRUE(StorePersistentImage(url, " https://cdn.test/b.png ", "image/png ", QByteArray("\x89PNG\0data", 9)));
  QByteArray bytes;
  QString finalUrl, type;
  ASSERT_TRUE(TryLoadPersistentImage(url, bytes, finalUrl, type));
  EXPECT_EQ(bytes, QByteArray("\x89PNG\0data", 9));
  EXPECT_EQ(finalUrl, "https://cdn.test/b.png");
  EXPECT_EQ(type, "image/png");
  EXPECT_EQ(PersistentImageCacheKey(url), PersistentImageCacheKey(QString::fromUtf8("https://a.test/b\xc3\xa4ume.png")));
  EXPECT_EQ(PersistentImageCacheKey(url).size(), 64);
  EXPECT_EQ(Files().size(), 2) << Files().join(", ").toStdString();  // no temporaries left
  // Python's own parser reads the side file: BOM, members in order, ASCII only, the time.
  QFile side(Path(url, ".json"));
  ASSERT_TRUE(side.open(QIODevice::ReadOnly));
  const QByteArray text = side.readAll();
  EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
  // Skips the three BOM bytes. The cast matters where char is signed, since a byte above 127 would
  // be negative and pass the test. The umlaut must therefore be written as a JSON escape, which
  // the parser below turns back.
  for (const char c : text.mid(3)) EXPECT_TRUE(uchar(c) < 128);
  EXPECT_FALSE(text.contains(' '));
  QProcess py;
  py.start("python3", {"-c",
                       "import json,sys,datetime\n"
                       "d=json.loads(open(sys.argv[1],encoding='utf-8-sig').read())\n"
                       "print(','.join(d.keys()))\n"
                       "print(d['url'])\n"
                       "print(d['byteCount'],d['version'])\n"
                       "print(datetime.datetime.fromisoformat(d['storedAtUtc'].replace('Z','+00:00')).isoformat(timespec='milliseconds'))\n",
                       side.fileName()});
  // Waits without a time limit; a python3 that cannot be started makes this fail.
  ASSERT_TRUE(py.waitForFinished(-1));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            QString::fromUtf8("version,url,finalUrl,contentType,storedAtUtc,byteCount\nhttps://a.test/b\xc3\xa4ume.png\n9 1\n"
                              "2026-03-04T05:06:07.089+00:00\n"))
      << py.readAllStandardError().toStdString();
  EXPECT_TRUE(InvalidatePersistentImage(url));
  EXPECT_TRUE(Files().isEmpty());
}

struct TBrokenCase {
  const char* Name;
  const char* Side;  // %URL% and %N% are replaced
};

// The stored times equal the test clock, so no row fails because of its age. The data file holds 5
// bytes, which makes 99 a wrong count, and 33554433 is 32 * 1024 * 1024 + 1.
const TBrokenCase kBroken[] = {
    {"OtherUrl", R"({"version":1,"url":"https://a.test/other.png","storedAtUtc":"2026-03-04T05:06:07.089Z","byteCount":%N%})"},
    {"NoVersion", R"({"url":"%URL%","storedAtUtc":"2026-03-04T05:06:07.089Z","byteCount":%N%})"},
    {"VersionZero", R"({"version":0,"url":"%URL%","storedAtUtc":"2026-03-04T05:06:07.089Z","byteCount":%N%})"},
    {"SizeDiffers", R"({"version":1,"url":"%URL%","storedAtUtc":"2026-03-04T05:06:07.089Z","byteCount":99})"},
    {"CountOverCap", R"({"version":1,"url":"%URL%","storedAtUtc":"2026-03-04T05:06:07.089Z","byteCount":33554433})"},
    {"BadTime", R"({"version":1,"url":"%URL%","storedAtUtc":"yesterday","byteCount":%N%})"},
    {"NotAnObject", R"([1,2,3])"},
    {"NotJson", R"({"version":1,)"},
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in
// testing::Test a second time.
class PersistentImageBrokenTest : public PersistentImageCacheTest, public testing::WithParamInterface<TBrokenCase> {};

TEST_P(PersistentImageBrokenTest, BrokenEntryIsDeletedOnSight)
{
  const QString url = "https://a.test/x.png";
  ASSERT_TRUE(StorePersistentImage(url, url, "image/png", "12345"));
  QString side = QString::fromUtf8(GetParam().Side);
  side.replace("%URL%", url).replace("%N%", "5");
  // Only the side file is replaced. The intact data file must go as well, so the folder ends up
  // empty.
  Write(Path(url, ".json"), side.toUtf8());
  EXPECT_FALSE(Load(url));
  EXPECT_TRUE(Files().isEmpty()) << Files().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Images, PersistentImageBrokenTest, testing::ValuesIn(kBroken),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PersistentImageCacheTest, EntriesExpireAfterTwentyOneDaysToTheMillisecond)
{
  ASSERT_TRUE(StorePersistentImage("https://a.test/old.png", "", "", "old"));
  Now = kT0 + 60 * 1000;
  ASSERT_TRUE(StorePersistentImage("https://a.test/new.png", "", "", "new"));
  // The old entry is now exactly 21 days old and already counts as expired. The new one is 60,000
  // ms short of that and still loads.
  Now = kT0 + 21 * kDay;
  EXPECT_FALSE(Load("https://a.test/old.png"));
  EXPECT_FALSE(QFileInfo::exists(Path("https://a.test/old.png", ".data")));
  EXPECT_TRUE(Load("https://a.test/new.png"));
}

TEST_F(PersistentImageCacheTest, FolderLimitEvictsTheOldestFirst)
{
  SetPersistentImageCacheMaxBytes(1000);
  const QByteArray body(300, 'x');
  for (int i = 0; i < 3; ++i) {
    // Distinct store times make it clear which entry is the oldest.
    Now = kT0 + i * 1000;
    ASSERT_TRUE(StorePersistentImage(QString("https://a.test/%1.png").arg(i), "", "", body));
  }
  Now = kT0 + 5000;
  ASSERT_TRUE(StorePersistentImage("https://a.test/3.png", "", "", body));  // 1,200 bytes: 0 goes
  EXPECT_FALSE(Load("https://a.test/0.png"));
  // Only image bytes count towards the limit: three bodies make 900, and adding their side files
  // would exceed 1,000.
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(Load(QString("https://a.test/%1.png").arg(i))) << i;
  // Replacing an entry counts its new size only.
  ASSERT_TRUE(StorePersistentImage("https://a.test/1.png", "", "", body));
  // The total stays at 900 - 300 + 300 = 900. If the replaced body still counted, it would be
  // 1,200 and entry 2, now the oldest, would be evicted.
  EXPECT_TRUE(Load("https://a.test/2.png"));
  // An entry larger than the whole limit does not stay, and takes nothing with it.
  EXPECT_FALSE(StorePersistentImage("https://a.test/huge.png", "", "", QByteArray(1001, 'h')));
  EXPECT_FALSE(QFileInfo::exists(Path("https://a.test/huge.png", ".data")));
  EXPECT_EQ(Files().size(), 3 * 2) << Files().join(", ").toStdString();
  EXPECT_FALSE(StorePersistentImage("https://a.test/big.png", "", "", QByteArray(kHtmlPersistentImageMaxEntryBytes + 1, 'b')));
}

TEST_F(PersistentImageCacheTest, CleanupRemovesExpiredOrphanedAndStaleTemporaries)
{
  ASSERT_TRUE(StorePersistentImage("https://a.test/expired.png", "", "", "e"));
  Now = kT0 + 20 * kDay;
  ASSERT_TRUE(StorePersistentImage("https://a.test/kept.png", "", "", "k"));
  WaitForPersistentImageCleanupIdle();  // that store began a new day: its cleanup is done
  // A data file without a side file. It is written after the wait because a cleanup still running
  // could remove it too early.
  Write(Folder + "/" + QString(64, u'a') + ".data", "orphan");
  const auto tmp = [&](const char* AName, int64_t AAge) {
    Write(Folder + "/" + AName, "t");
    QFile f(Folder + "/" + AName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The age is set after the content is written, since writing would renew the modification
    // time.
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(Now - AAge, Qt::UTC), QFileDevice::FileModificationTime);
  };
  // Brings the clock to 21 days after the first store, the exact age at which that entry expires.
  Now += kDay;
  tmp("x.data.1.tmp", 25 * 3600 * 1000LL);
  tmp("y.json.2.tmp", 23 * 3600 * 1000LL);
  // The expired entry counts once although it has two files; the orphan and the 25-hour temporary
  // make 3. The 23-hour one is still too young.
  EXPECT_EQ(CleanupPersistentImageCache(Now), 3);
  QStringList expected{PersistentImageCacheKey("https://a.test/kept.png") + ".data",
                       PersistentImageCacheKey("https://a.test/kept.png") + ".json", "y.json.2.tmp"};
  // The order of the keys is not known beforehand, while the folder listing is sorted by name.
  expected.sort();
  EXPECT_EQ(Files(), expected);
}

TEST_F(PersistentImageCacheTest, CleanupRunsOnceAUtcDayOnItsThread)
{
  ASSERT_TRUE(StorePersistentImage("https://a.test/a.png", "", "", "a"));  // the day's first call: empty folder, no run
  WaitForPersistentImageCleanupIdle();
  const int runs = PersistentImageCleanupRuns();
  SetPersistentImageCacheFolder(Folder);  // forgets the day
  // A load can start the day's cleanup just as a store can.
  EXPECT_TRUE(Load("https://a.test/a.png"));
  WaitForPersistentImageCleanupIdle();
  EXPECT_EQ(PersistentImageCleanupRuns(), runs + 1);
  // One hour later is still the same UTC day, so no further run follows.
  Now += 3600 * 1000;
  EXPECT_TRUE(Load("https://a.test/a.png"));
  WaitForPersistentImageCleanupIdle();
  EXPECT_EQ(PersistentImageCleanupRuns(), runs + 1);
  // After midnight UTC.
  Now = QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1), Qt::UTC).toMSecsSinceEpoch();
  // Less than 19 hours have passed since the first run, so what counts is the change of calendar
  // day, not 24 hours gone by.
  EXPECT_TRUE(Load("https://a.test/a.png"));
  WaitForPersistentImageCleanupIdle();
  EXPECT_EQ(PersistentImageCleanupRuns(), runs + 2);
}

}  // namespace
