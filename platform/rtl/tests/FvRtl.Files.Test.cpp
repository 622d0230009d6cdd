/*
 * Exercises the atomic file writer in its two forms, one given finished bytes and one given a
 * callback that streams into a device, and scans the source tree for code that bypasses it. The
 * tests that fail over an existing file share a pattern: plant old content, break the write by a
 * size limit, a false return or an exception, then require the old bytes and exactly one file in
 * the folder. That count relies on the folder from FvTestTempDir holding no other files.
 */
#include "platform/rtl/FvRtl.Files.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A class of its own shows that the writer throws the error type its caller names.
FV_DECLARE_EXCEPTION(ETestAreaError, Exception);

struct TWriteCase {
  const char* Name;
  QByteArray Old;  // empty: no file before
  QByteArray New;
};

class FvWriteFileAtomicTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(FvWriteFileAtomicTest, ReplacesTheFileWhole)
{
  const TWriteCase& c = GetParam();
  const QDir dir(FvTestTempDir());
  const QString path = dir.filePath(QStringLiteral("out.bin"));
  if (!c.Old.isEmpty()) {
    ASSERT_TRUE(FvTestWriteFile(path, c.Old));
  }
  // Success must leave the caller's reason alone, so it starts with text whose loss would show.
  QString reason = QStringLiteral("untouched");
  EXPECT_TRUE(FvTryWriteFileAtomic(path, c.New, &reason));
  EXPECT_EQ(reason, QStringLiteral("untouched"));
  EXPECT_EQ(FvTestReadFile(path), c.New);
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// EmptyData must end as a file of no bytes instead of keeping "alt"; Large is 3 << 20 bytes, 3
// MiB.
INSTANTIATE_TEST_SUITE_P(Rtl, FvWriteFileAtomicTest,
                         testing::Values(TWriteCase{"NewFile", {}, "neu"}, TWriteCase{"Replaces", "alt und lang", "neu"},
                                         TWriteCase{"EmptyData", "alt", ""},
                                         TWriteCase{"Large", "alt", QByteArray(3 << 20, 'x')}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvWriteFileAtomic, MissingFolderGivesTheReason)
{
  const QString path = QDir(FvTestTempDir()).filePath(QStringLiteral("fehlt/out.bin"));
  QString reason;
  EXPECT_FALSE(FvTryWriteFileAtomic(path, "x", &reason));
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_FALSE(FvTryWriteFileAtomic(path, "x"));  // without a reason wanted
  try {
    FvWriteFileAtomic<ETestAreaError>(path, "x");
    ADD_FAILURE() << "no error raised";
  } catch (const ETestAreaError& e) {
    // reason still holds the text of the first failed call, so the throwing form must report the
    // same cause for the same path.
    EXPECT_EQ(e.Message(), FvFileWriteMessage(path, reason));
    EXPECT_TRUE(e.Message().contains(path));
    EXPECT_TRUE(e.Message().endsWith(reason));
  }
  EXPECT_FALSE(QFile::exists(path));
}

// A write cut short midway (the file-size limit stands for a full disk): the old file stays,
// nothing half-written takes its place and no temporary file is left.
TEST(FvWriteFileAtomic, ShortWriteKeepsTheOldFile)
{
  const QDir dir(FvTestTempDir());
  const QString path = dir.filePath(QStringLiteral("keep.bin"));
  ASSERT_TRUE(FvTestWriteFile(path, "alter Inhalt"));

  // Starts as true, so the check below passes only if the lambda ran and the write failed.
  bool ok = true;
  QString reason;
  // Less than a buffered device's buffer beyond the limit: with buffering the failure would
  // only come in the final flush.
  ASSERT_TRUE(FvTestWithFileSizeLimit(64 * 1024, [&] {
    // 65636 bytes against a limit of 65536: only the last 100 do not fit.
    ok = FvTryWriteFileAtomic(path, QByteArray(64 * 1024 + 100, 'n'), &reason);
  }));

  EXPECT_FALSE(ok);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(FvTestReadFile(path), QByteArray("alter Inhalt"));
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// ------------------------------------------------------------------------------ streaming

// Writes the parts one by one, as an encoder would.
TFvFileWriter PartsWriter(const QList<QByteArray>& AParts)
{
  // Captured by value, so the returned function does not depend on the caller's list staying
  // alive.
  return [AParts](QIODevice& ADevice) {
    // A part counts only when write() took its full size; the first short one ends the run with
    // false, which the atomic writer takes as giving up.
    for (const QByteArray& part : AParts)
      if (ADevice.write(part) != part.size()) return false;
    return true;
  };
}

TEST(FvWriteFileAtomicStream, WritesThePartsAndKeepsThePermissions)
{
  const QDir dir(FvTestTempDir());
  const QString path = dir.filePath(QStringLiteral("parts.txt"));
  ASSERT_TRUE(FvTestWriteFile(path, "alt"));
  // Set before the save, because the replacement must take over the old file's mode and not that
  // of a newly created file.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  FvWriteFileAtomic(path, PartsWriter({"\xEF\xBB\xBF", "erster Teil, ", QByteArray(200000, 'z')}));
  EXPECT_EQ(FvTestReadFile(path), QByteArray("\xEF\xBB\xBF") + "erster Teil, " + QByteArray(200000, 'z'));
  // 0x7077 keeps the owner, group and other bits. It drops Qt's 0x0700 group, which describes the
  // current user and would otherwise add ReadUser and WriteUser to the result.
  EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
      << "a replaced file keeps its permissions";
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST(FvWriteFileAtomicStream, AWriterThatGivesUpLeavesTheOldFile)
{
  const QDir dir(FvTestTempDir());
  const QString path = dir.filePath(QStringLiteral("keep.txt"));
  ASSERT_TRUE(FvTestWriteFile(path, "alter Inhalt"));
  QString reason;
  // Bytes have already gone into the device when this writer gives up, so the save has to discard
  // them.
  EXPECT_FALSE(FvTryWriteFileAtomic(
      path,
      [](QIODevice& ADevice) {
        ADevice.write("halb");
        return false;
      },
      &reason));
  // No device error lies behind a false return, so the reason is a fixed text.
  EXPECT_EQ(reason, QStringLiteral("Schreiben abgebrochen"));
  try {
    FvWriteFileAtomic<ETestAreaError>(path, [](QIODevice&) { return false; });
    ADD_FAILURE() << "no error raised";
  } catch (const ETestAreaError& e) {
    EXPECT_EQ(e.Message(), FvFileWriteMessage(path, QStringLiteral("Schreiben abgebrochen")));
  }
  // An exception from the callback must come out with its own type, not turned into a write error.
  // The lambda states its bool result because its body never returns one; the deduced type would
  // be void.
  EXPECT_THROW(FvWriteFileAtomic(path,
                                 [](QIODevice& ADevice) -> bool {
                                   ADevice.write("halb");
                                   throw std::runtime_error("Kodierer");
                                 }),
               std::runtime_error);
  // One check for the three failures above: neither the false returns nor the exception may touch
  // the old content.
  EXPECT_EQ(FvTestReadFile(path), QByteArray("alter Inhalt"));
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// A writer that does not look at its write results: the short write still fails the save.
TEST(FvWriteFileAtomicStream, AnUncheckedShortWriteFailsTheSave)
{
  const QDir dir(FvTestTempDir());
  const QString path = dir.filePath(QStringLiteral("keep.bin"));
  ASSERT_TRUE(FvTestWriteFile(path, "alter Inhalt"));
  bool ok = true;
  QString reason;
  ASSERT_TRUE(FvTestWithFileSizeLimit(64 * 1024, [&] {
    ok = FvTryWriteFileAtomic(
        path,
        [](QIODevice& ADevice) {
          // 20 * 8 KiB = 160 KiB runs past the 64 KiB limit, yet the callback reports success, so
          // the failure has to be noticed from the device and not from the callback's result.
          for (int i = 0; i < 20; ++i) ADevice.write(QByteArray(8 * 1024, 'n'));
          return true;
        },
        &reason);
  }));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(FvTestReadFile(path), QByteArray("alter Inhalt"));
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// ------------------------------------------------------------------------------ one writer

// Places under ARoot (relative path and line) that use QSaveFile directly, outside the atomic
// writer's own folder; build folders and hidden folders are not the tree.
QStringList DirectSaveFiles(const QString& ARoot)
{
  // A search for the whole word in the text: an include or a comment that names the class counts
  // as a use too.
  static const QRegularExpression kUse(QStringLiteral("\\bQSaveFile\\b"));
  static const QRegularExpression kSource(QStringLiteral("\\.(h|hpp|c|cc|cpp|inc)$"));
  QStringList found;
  const QDir root(ARoot);
  // Names are filtered at the top level only, and files directly in the root are not searched.
  for (const QString& top : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (top.startsWith(u'.') || top.startsWith(QLatin1String("build"))) continue;
    QDirIterator it(root.filePath(top), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString rel = root.relativeFilePath(path);
      // The prefix test needs the path relative to the root; an absolute path would never match
      // it.
      if (rel.startsWith(QLatin1String("platform/rtl/")) || !kSource.match(rel).hasMatch()) continue;
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      int line = 0;
      while (!file.atEnd()) {
        // Counted before the match, so the first line is 1.
        ++line;
        if (kUse.match(QString::fromUtf8(file.readLine())).hasMatch())
          found << rel + u':' + QString::number(line);
      }
    }
  }
  return found;
}

TEST(FvWriteFileAtomicOnly, APlantedQSaveFileIsFound)
{
  const QDir dir(FvTestTempDir());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("app/shell")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("platform/rtl")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("build/app")));
  ASSERT_TRUE(FvTestWriteFile(dir.filePath(QStringLiteral("app/shell/Planted.cpp")), "// x\nQSaveFile f(name);\n"));
  ASSERT_TRUE(FvTestWriteFile(dir.filePath(QStringLiteral("app/shell/Planted.md")), "QSaveFile\n"));
  ASSERT_TRUE(FvTestWriteFile(dir.filePath(QStringLiteral("platform/rtl/Own.cpp")), "QSaveFile f(name);\n"));
  ASSERT_TRUE(FvTestWriteFile(dir.filePath(QStringLiteral("build/app/Moc.cpp")), "QSaveFile f(name);\n"));
  EXPECT_EQ(DirectSaveFiles(dir.path()), QStringList{QStringLiteral("app/shell/Planted.cpp:2")});
}

// Runs over the real source tree; on failure the compared list names the file and line of each
// use.
TEST(FvWriteFileAtomicOnly, NothingOutsideTheRuntimeWritesWithQSaveFile)
{
  EXPECT_EQ(DirectSaveFiles(QStringLiteral(FV_SOURCE_DIR)), QStringList())
      << "write files with FvWriteFileAtomic (platform/rtl/FvRtl.Files.h)";
}

}  // namespace
