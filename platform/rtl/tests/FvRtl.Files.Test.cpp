#include "platform/rtl/FvRtl.Files.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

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
  QString reason = QStringLiteral("untouched");
  EXPECT_TRUE(FvTryWriteFileAtomic(path, c.New, &reason));
  EXPECT_EQ(reason, QStringLiteral("untouched"));
  EXPECT_EQ(FvTestReadFile(path), c.New);
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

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

  bool ok = true;
  QString reason;
  // Less than a buffered device's buffer beyond the limit: with buffering the failure would
  // only come in the final flush.
  ASSERT_TRUE(FvTestWithFileSizeLimit(64 * 1024, [&] {
    ok = FvTryWriteFileAtomic(path, QByteArray(64 * 1024 + 100, 'n'), &reason);
  }));

  EXPECT_FALSE(ok);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(FvTestReadFile(path), QByteArray("alter Inhalt"));
  EXPECT_EQ(dir.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

}  // namespace
