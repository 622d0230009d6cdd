// "--umwandeln" of presentations through the built program: chosen by the extension (.pptx,
// .pptm, .ppsx) or, under any other name, by the package's content.
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Converts one fixture presentation under four file names and lets pdfinfo and pdftotext judge the
// PDF. The bytes are the same in each run, so differing results could only come from how the name
// is treated.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
const QString kFixture = QStringLiteral(FV_SOURCE_DIR "/pdf/convert/tests/data/pptx/drawingml.pptx");

class CliPresentation : public testing::TestWithParam<const char*> {};

TEST_P(CliPresentation, BecomesOnePagePerSlide) {
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir() + QStringLiteral("/convert-pptx");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString in = dir + QStringLiteral("/folien.") + QString::fromLatin1(GetParam());
  ASSERT_TRUE(FvTestWriteFile(in, FvTestReadFile(kFixture)));
  const QString out = in + QStringLiteral(".pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), in, out});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
  const QString info = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {out}).Stdout);
  // The line break in the pattern ends the number, so 5 pages match but 50 do not.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+5\\n")))) << info.toStdString();
  // The size is in points: 960 / 72 = 13.33 inches by 540 / 72 = 7.5 inches, a 16:9 slide.
  EXPECT_TRUE(info.contains(QStringLiteral("960 x 540 pts"))) << info.toStdString();
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout);
  EXPECT_TRUE(text.contains(QStringLiteral("Nordwind Quartal")) && text.contains(QStringLiteral("Tabellenstile"))) << text.toStdString();
}

// "zip" is none of the presentation extensions, so that row passes only if the package's content
// is recognised.
INSTANTIATE_TEST_SUITE_P(Names, CliPresentation, testing::Values("pptx", "pptm", "ppsx", "zip"),
                         [](const testing::TestParamInfo<const char*>& AInfo) { return std::string(AInfo.param); });

}  // namespace
