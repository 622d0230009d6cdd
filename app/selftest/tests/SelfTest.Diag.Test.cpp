// The stop on access violations and the text timing lines.
#include "app/selftest/FolvaneApp.SelfTestDiag.h"

#include "controls/ribbon/ombRibbon.Types.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Must stay a function of its own: the test below expects its name for the first resolved address,
// and inlining would fold the store into the caller. The volatile pointer keeps the compiler from
// dropping the store.
[[gnu::noinline]] void SelfTestCrashHere(volatile int* APointer)
{
  *APointer = 1;  // null: the fault the stop is for
}

}  // namespace

// The child process faults and leaves its stack in a file. The parent then reads that file and has
// addr2line turn the offsets back into function names. The child alone changes its working
// directory, so the parent has to read through the full path.
TEST(SelfTestDiag, AFaultWritesTheStackAndEndsTheProcessOracle)
{
  // With the fast style the forked child goes straight into the statement, so it uses the folder
  // name already worked out in the parent.
  GTEST_FLAG_SET(death_test_style, "fast");
  const QString dir = FvTestTempDir();
  const QByteArray cwd = QFile::encodeName(dir);
  // The child must die of SIGSEGV itself. Exit code 3 (chdir failed) and exit code 4 (the store
  // did not fault) both miss the predicate and fail the test.
  EXPECT_EXIT(
      {
        if (chdir(cwd.constData()) != 0) _exit(3);
        FvInstallAbortOnAccessViolation();
        volatile int* null = nullptr;
        SelfTestCrashHere(null);
        _exit(4);  // never reached
      },
      testing::KilledBySignal(SIGSEGV), "");
  const QByteArray text = FvTestReadFile(dir + QStringLiteral("/ausgabe/av-stack.txt"));
  ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF" "ExceptionAddress offset ")) << text.left(80).constData();
  // mid(3) drops the three BOM bytes checked above, so that they don't end up in the first line.
  const QStringList lines = QString::fromUtf8(text.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // At least the exception line and two frames. The upper limit of 64 counts the exception line
  // too.
  ASSERT_GE(lines.size(), 3);
  ASSERT_LE(lines.size(), 64);
  const QRegularExpression frame(QStringLiteral("^[0-9A-F]{16} offset ([0-9A-F]+)$"));
  // The first line has two words before its number: "ExceptionAddress offset 1A2B" gives "1A2B".
  // The frame pattern doesn't fit it, so the loop starts at 1.
  QStringList offsets = {lines[0].section(u' ', 2)};
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const auto m = frame.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    offsets << m.captured(1);
  }
  // The offsets are relative to the program's load address: addr2line finds our functions.
  FV_REQUIRE_TOOL("addr2line");
  // With -f, addr2line prints two lines for an address, the function and then its source position;
  // -C demangles the names.
  QStringList args = {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"),
                      QCoreApplication::applicationFilePath()};
  for (const QString& o : offsets) args << QStringLiteral("0x") + o;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("addr2line"), args);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  const QStringList out = QString::fromUtf8(r.Stdout).split(u'\n');
  EXPECT_TRUE(out.value(0).contains(QStringLiteral("SelfTestCrashHere"))) << r.Stdout.constData();
  // How many frames lie between the fault and the test body is not fixed, so its name is looked
  // for in the whole output.
  EXPECT_TRUE(r.Stdout.contains("AFaultWritesTheStackAndEndsTheProcess")) << r.Stdout.constData();
}

// If the installed handler swallowed SIGTERM, the child would run past raise() and the death test
// would fail.
TEST(SelfTestDiag, OtherSignalsPassUnchanged)
{
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        FvInstallAbortOnAccessViolation();
        std::raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
}

TEST(SelfTestDiag, EightTimingLinesInOrder)
{
  const QStringList lines = FvTextTimingLines();
  ASSERT_EQ(lines.size(), 8);
  // The closing "): " matters: it keeps the plain "Absatz (FMX-Schriften)" line apart from the two
  // that add another family.
  const char* const starts[] = {"  Textlayout: ", "  Mess-Canvas: ", "  Skia direkt: ", "  SkUnicode: ",
                                "  Absatz (FMX-Schriften): ", "  Absatz (FMX-Schriften + Ubuntu): ",
                                "  Absatz (FMX-Schriften + unbekannte Familie): ", "  Absatz (Systemschriften): "};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(lines[i].startsWith(QString::fromUtf8(starts[i]))) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].contains(QStringLiteral(" ms für 20"))) << lines[i].toStdString();
  }
}

// A probe key is text, pixel size and box, as in "Sonde|16|200x40". The fixed size of 16 pixels
// keeps the key independent of the default font.
TEST(SelfTestDiag, LayoutProbeCountsLayoutsPerKey)
{
  EXPECT_TRUE(TfvLayoutProbe::Install(true));
  QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
  auto draw = [&image](double AWidth) {
    QPainter p(&image);
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    CachedDrawText(&p, QRectF(0, 0, AWidth, 40), QStringLiteral("Sonde"), true, 1, 0, TOmbTextAlign::taLeading, TOmbTextAlign::taLeading);
  };
  // Starts from empty caches, so a layout left by an earlier test can't answer the first draw.
  ClearTextCaches();
  draw(200);
  ClearTextCaches();  // the cache would answer the second time without laying out again
  draw(200);
  draw(150);  // another width: another key
  EXPECT_EQ(ProbeStat(QStringLiteral("Sonde|16|200x40")).Count, 2);
  EXPECT_EQ(ProbeStat(QStringLiteral("Sonde|16|150x40")).Count, 1);
  EXPECT_TRUE(TfvLayoutProbe::Install(false));
  // Width 120 has not been drawn before, so no cached layout can explain the missing count.
  draw(120);  // off: not counted, figures kept
  // One heading plus at most one key gives two lines. The heading sums 2 + 1 = 3 layouts over 2
  // different keys; a counted draw at width 120 would make it 4 and 3.
  const QStringList report = ProbeReport(1);
  ASSERT_EQ(report.size(), 2);
  EXPECT_TRUE(report[0].startsWith(QStringLiteral("  Textlayouts neu gesetzt: 3, "))) << report[0].toStdString();
  EXPECT_TRUE(report[0].endsWith(QStringLiteral(" 2 verschiedene")));
  EXPECT_TRUE(report[1].contains(QStringLiteral("x  Sonde|16|"))) << report[1].toStdString();
  EXPECT_TRUE(TfvLayoutProbe::Install(true));
  // Five keys are allowed, yet just the heading is left.
  EXPECT_EQ(ProbeReport(5).size(), 1) << "switching on empties the figures";
  TfvLayoutProbe::Install(false);
}
