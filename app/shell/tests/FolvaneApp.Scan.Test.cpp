/*
 * Tests scanning through SANE without hardware, by writing configuration files that select a
 * simulated device and its behaviour. The fixture points SANE at one shared folder and writes the
 * default setup before each test; a test may then configure another backend or read status before
 * it asks for a page. Results are compared with scanimage, with expected messages or with known
 * pixel values. The frame tests at the end need no device: they pass raw frames straight to the
 * conversion into an image.
 */
#include "app/shell/FolvaneApp.Scan.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// SANE's test device, enabled through a configuration folder of the test's own.
class FvScanTest : public testing::Test {
protected:
  void SetUp() override
  {
    FOld = qgetenv("SANE_CONFIG_DIR");
    // Kept apart from the value because qgetenv gives an empty result both for an unset variable
    // and for an empty one.
    FHadOld = qEnvironmentVariableIsSet("SANE_CONFIG_DIR");
    // SANE reads the variable once per process: one folder for every test of the program.
    static const QString dir = FvTestTempDir();
    FDir = dir;
    // Without a trailing colon this replaces SANE's default search path, so the machine's own
    // scanner setup plays no part.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(FDir));
    // The folder outlives a single test, so the defaults are written anew to undo what the
    // previous one configured.
    Configure("test\n", "Default");
  }
  void TearDown() override
  {
    if (FHadOld) qputenv("SANE_CONFIG_DIR", FOld);
    else qunsetenv("SANE_CONFIG_DIR");
  }
  // dll.conf names the backends; test.conf is the test device's own, with what sane_read answers.
  void Configure(const QByteArray& ABackends, const QByteArray& AReadStatus)
  {
    FvTestWriteFile(FDir + "/dll.conf", ABackends);
    QByteArray conf = "number_of_devices 1\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
                      "three-pass-order RGB\nresolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
                      "resolution 50.0\ntest-picture \"Color pattern\"\ninvert-endianess false\nread-limit false\n"
                      "read-limit-size 1\nread-delay false\nread-delay-duration 1000\nfuzzy-parameters false\n"
                      "ppl-loss 0\nnon-blocking false\nselect-fd false\nenable-test-options true\n"
                      "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\n"
                      "br_y 100.0\n";
    conf += "read-status-code \"" + AReadStatus + "\"\n";
    FvTestWriteFile(FDir + "/test.conf", conf);
  }
  bool Sane() const { return FvScanAvailable(); }

  QString FDir;
  QByteArray FOld;
  bool FHadOld = false;
};

}  // namespace

TEST_F(FvScanTest, NoSystemDialogAndNoScannerWithoutBackends)
{
  EXPECT_FALSE(FvScanHasSystemDialog());
  // With an empty dll.conf SANE has no backend to ask, so no device turns up even where the
  // library is installed.
  Configure("", "Default");
  EXPECT_FALSE(FvScanAvailable());
  QByteArray page;
  QString message;
  EXPECT_FALSE(FvScanPages(0, 50, page, message));
  EXPECT_EQ(message, "Kein Scanner gefunden. Bitte den Scanner einschalten und anschließen.");
  EXPECT_TRUE(page.isEmpty());
}

// The page equals what scanimage gets from the same device at the same mode and resolution.
TEST_F(FvScanTest, PageEqualsScanimage)
{
  if (!Sane()) FV_TEST_MISSING("SANE's test backend missing (libsane1)");
  if (!FvTestHaveTool("scanimage")) FV_TEST_MISSING("scanimage missing (sane-utils)");
  struct TCase { int32_t Mode; const char* SaneMode; int32_t Dpi; };
  // The third case repeats the first at another resolution, so a scan that ignored the requested
  // value would differ in size from scanimage's.
  for (const TCase& c : {TCase{0, "Color", 50}, TCase{1, "Gray", 50}, TCase{0, "Color", 75}}) {
    QByteArray page;
    QString message;
    ASSERT_TRUE(FvScanPages(c.Mode, c.Dpi, page, message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    ASSERT_TRUE(page.startsWith("\x89PNG"));
    const TFvToolResult peer = FvTestRunTool(
        "scanimage", {"-d", "test", "--format=png", "--mode", c.SaneMode, "--resolution", QString::number(c.Dpi)});
    ASSERT_EQ(peer.ExitCode, 0) << peer.Stderr.toStdString();
    // Both sides are brought to one pixel format, so a gray PNG and a colour PNG with the same
    // values compare as equal.
    const QImage own = QImage::fromData(page, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage theirs = QImage::fromData(peer.Stdout, "PNG").convertToFormat(QImage::Format_RGB32);
    // Two null images would be equal, so a failed decoding on both sides would otherwise pass as a
    // match.
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(own.size(), theirs.size()) << c.SaneMode << " " << c.Dpi;
    EXPECT_TRUE(own == theirs) << c.SaneMode << " " << c.Dpi;
  }
  // Black and white on a device without lineart: gray, reduced to two colours.
  QByteArray page;
  QString message;
  ASSERT_TRUE(FvScanPages(2, 50, page, message));
  const QImage mono = QImage::fromData(page, "PNG");
  EXPECT_EQ(mono.depth(), 1);
}

struct TStatusCase {
  const char* Name;
  const char* ReadStatus;
  const char* Message;  // nullptr: SANE's own text, whatever it is
};

class FvScanStatusTest : public FvScanTest, public testing::WithParamInterface<TStatusCase> {};

TEST_P(FvScanStatusTest, DeviceStatesBecomeMessages)
{
  if (!Sane()) FV_TEST_MISSING("SANE's test backend missing (libsane1)");
  // The availability check above has already used SANE, so the new status must be picked up by the
  // scan that follows.
  Configure("test\n", GetParam().ReadStatus);
  QByteArray page;
  // The preset text shows that the message is really overwritten: for a cancelled scan the
  // expected text is empty, and a leftover "vorher" would fail. That empty text is not nullptr, so
  // it is compared exactly.
  QString message = "vorher";
  EXPECT_FALSE(FvScanPages(1, 50, page, message));
  EXPECT_TRUE(page.isEmpty());
  if (GetParam().Message) EXPECT_EQ(message, QString::fromUtf8(GetParam().Message));
  else EXPECT_FALSE(message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sane, FvScanStatusTest,
    testing::Values(
        TStatusCase{"NoDocuments", "SANE_STATUS_NO_DOCS", "Im Einzug liegt kein Papier."},
        TStatusCase{"Busy", "SANE_STATUS_DEVICE_BUSY", "Der Scanner ist gerade belegt."},
        TStatusCase{"IoError", "SANE_STATUS_IO_ERROR", "Der Scanner ist nicht bereit (ausgeschaltet oder nicht verbunden)."},
        TStatusCase{"Jammed", "SANE_STATUS_JAMMED", "Der Scanner ist nicht bereit (ausgeschaltet oder nicht verbunden)."},
        TStatusCase{"CancelledSaysNothing", "SANE_STATUS_CANCELLED", ""},
        TStatusCase{"ImmediateEndIsNoImage", "SANE_STATUS_EOF", "Der Scanner hat kein lesbares Bild geliefert."},
        TStatusCase{"OtherStatusInSanesWords", "SANE_STATUS_NO_MEM", nullptr}),
    [](const auto& I) { return std::string(I.param.Name); });

// A device sending another number of lines than it announced (the stand-in backend "fvlines",
// which announces 2 lines of 4 gray pixels): never more lines than announced, a short frame
// as far as it goes, none at all a clear message.
struct TLinesCase {
  const char* Name;
  // Number of lines the backend is to send, as text because it travels in an environment variable.
  const char* Sent;
  int Height;  // 0: no image
};

class FvScanLinesTest : public FvScanTest, public testing::WithParamInterface<TLinesCase> {};

TEST_P(FvScanLinesTest, PageHasAtMostTheAnnouncedLines)
{
  const QByteArray oldPath = qgetenv("LD_LIBRARY_PATH");
  // The dynamic loader reads this variable at process start, but SANE's dll backend looks it up
  // itself when it searches for a backend, so setting it here still works.
  qputenv("LD_LIBRARY_PATH", FV_TEST_SANE_DIR);
  qputenv("FV_TEST_SANE_LINES", GetParam().Sent);
  // Restoring in a destructor also covers the early returns of the assertions and of the case
  // without an image.
  struct TRestore {
    QByteArray Path;
    ~TRestore()
    {
      if (Path.isEmpty()) qunsetenv("LD_LIBRARY_PATH");
      else qputenv("LD_LIBRARY_PATH", Path);
      qunsetenv("FV_TEST_SANE_LINES");
    }
  } restore{oldPath};
  Configure("fvlines\n", "Default");
  ASSERT_TRUE(FvScanAvailable()) << "the stand-in backend was not loaded from " FV_TEST_SANE_DIR;
  QByteArray page;
  QString message;
  const bool ok = FvScanPages(1, 50, page, message);
  ASSERT_EQ(ok, GetParam().Height > 0) << message.toStdString();
  if (!ok) {
    EXPECT_EQ(message, "Der Scanner hat kein lesbares Bild geliefert.");
    return;
  }
  const QImage image = QImage::fromData(page, "PNG");
  ASSERT_EQ(image.width(), 4);
  ASSERT_EQ(image.height(), GetParam().Height);
  for (int y = 0; y < image.height(); ++y) EXPECT_EQ(qGray(image.pixel(3, y)), 0x20 * (y + 1)) << y;
}

// FiveOfTwo must be cut to 2 lines, while OneOfTwo gives a page of 1 line instead of one padded to
// 2.
INSTANTIATE_TEST_SUITE_P(Sane, FvScanLinesTest,
                         testing::Values(TLinesCase{"AsAnnounced", "2", 2}, TLinesCase{"FiveOfTwo", "5", 2},
                                         TLinesCase{"OneOfTwo", "1", 1}, TLinesCase{"NoneOfTwo", "0", 0}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Frames as a device may send them, sound and broken.
struct TFrameCase {
  const char* Name;
  // The initializers below give width, height, bits per sample, colour or gray, bytes per line,
  // and the data.
  TFvOsScanFrame Frame;
  bool Image;
  // Compared for frames that give an image; the broken ones carry 0 here.
  QRgb FirstPixel;
};

class FvScanFrameTest : public testing::TestWithParam<TFrameCase> {};

TEST_P(FvScanFrameTest, FrameBecomesImageOrNothing)
{
  const QImage image = FvScanFrameImage(GetParam().Frame);
  ASSERT_EQ(!image.isNull(), GetParam().Image);
  if (GetParam().Image) {
    EXPECT_EQ(image.width(), GetParam().Frame.Width);
    EXPECT_EQ(image.height(), GetParam().Frame.Height);
    EXPECT_EQ(image.pixel(0, 0), GetParam().FirstPixel);
  }
}

// Byte counts decide the broken cases: 4 RGB pixels need 12 bytes but the line has 6, and 3 lines
// of 2 bytes need 6 but 4 are there. The huge frame announces 100000 * 300000 = 30000000000 bytes,
// too many for 32 bits, and brings none. In Rgb8PaddedLines 3 of 4 bytes per line are used, so the
// second line starts at byte 4. Data containing zero bytes is given with its length, since a plain
// string would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Frames, FvScanFrameTest,
    testing::Values(
        TFrameCase{"Gray8", {2, 2, 8, false, 2, QByteArray("\x10\x20\x30\x40", 4)}, true, qRgb(0x10, 0x10, 0x10)},
        TFrameCase{"Rgb8PaddedLines", {1, 2, 8, true, 4, QByteArray("\x01\x02\x03\x00\x04\x05\x06\x00", 8)}, true,
                   qRgb(1, 2, 3)},
        TFrameCase{"LineartSetBitIsBlack", {8, 1, 1, false, 1, QByteArray("\x80", 1)}, true, qRgb(0, 0, 0)},
        TFrameCase{"Rgb16", {1, 1, 16, true, 6, QByteArray("\xFF\xFF\x00\x00\xFF\xFF", 6)}, true, qRgb(255, 0, 255)},
        TFrameCase{"ZeroWidth", {0, 2, 8, false, 0, QByteArray()}, false, 0},
        TFrameCase{"ZeroHeight", {2, 0, 8, false, 2, QByteArray()}, false, 0},
        TFrameCase{"LineShorterThanPixels", {4, 1, 8, true, 6, QByteArray(6, 'x')}, false, 0},
        TFrameCase{"DataShorterThanLines", {2, 3, 8, false, 2, QByteArray(4, 'x')}, false, 0},
        TFrameCase{"OddDepth", {2, 1, 4, false, 1, QByteArray(1, 'x')}, false, 0},
        TFrameCase{"HugeAnnouncedSize", {100000, 100000, 8, true, 300000, QByteArray()}, false, 0}),
    [](const auto& I) { return std::string(I.param.Name); });
