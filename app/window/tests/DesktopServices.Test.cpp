// The window's use of the desktop services: font aliases, reading aloud and scanning.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.LinuxFonts.h"
#include "app/shell/FolvaneApp.Speech.h"
#include "app/window/FolvaneApp.CmdMedia.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/os/FvOs.Speech.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// Once the window exists, every alias draws with the face fc-match names for it.
TEST(WindowDesktopServices, FontAliasesDrawWithTheFaceOfFcMatch)
{
  if (!FvTestHaveTool("fc-match")) FV_TEST_MISSING("fc-match missing");
  TfvMainForm form;
  EXPECT_GT(FvLinuxFontAliasCount(), 0);
  for (const QString& alias : FvLinuxFontAliasNames()) {
    const TFvToolResult fc = FvTestRunTool("fc-match", {"-f", "%{family}", alias});
    ASSERT_EQ(fc.ExitCode, 0);
    // fc-match lists every spelling of the family; Qt reports one of them.
    const QStringList spellings = QString::fromUtf8(fc.Stdout).split(u',');
    // Qt names the foundry ("Nimbus Sans [urw]") where two provide the family.
    const QString drawn = QFontInfo(QFont(alias)).family().section(QStringLiteral(" ["), 0, 0);
    EXPECT_TRUE(spellings.contains(drawn)) << alias.toStdString() << ": Qt " << drawn.toStdString() << ", fc-match "
                                           << fc.Stdout.toStdString();
  }
}

namespace {

QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

}  // namespace

// Without a sound output the buttons stay disabled and the command says why.
TEST(WindowDesktopServices, SpeakWithoutAudioOutputSaysSo)
{
  if (FvOsAudioOutputPresent()) GTEST_SKIP() << "this machine has an audio output";
  FvScriptResetForTests();
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);
  EXPECT_FALSE(form.Buttons().value("view.speak")->isEnabled());
  EXPECT_FALSE(form.Buttons().value("view.speakstop")->isEnabled());
  FvScriptAnswer({});  // the error box
  form.ExecuteCommand("view.speak");
  EXPECT_EQ(form.LastError(), "Keine Sprachausgabe des Systems gefunden.");
  form.ExecuteCommand("view.speakstop");  // stopping nothing is no error
  FvScriptResetForTests();
}

// "Vorlesen" speaks the text of the current page, just as FvSpeak with that text does.
TEST(WindowDesktopServices, SpeakReadsTheCurrentPage)
{
  FvSpeechUseMemoryForTests();
  const auto audio = qScopeGuard([] { FvSpeechUseMemoryForTests(false); });  // later tests meet the machine's own
  if (!FvSpeechAvailable()) FV_TEST_MISSING("espeak-ng or its German voice missing");
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);
  form.ExecuteCommand("view.page:14");
  EXPECT_TRUE(form.Buttons().value("view.speak")->isEnabled());
  EXPECT_TRUE(form.Buttons().value("view.speakstop")->isEnabled());
  FvSpeechTakeWavForTests();
  form.ExecuteCommand("view.speak");
  EXPECT_EQ(form.LastError(), "");
  const QByteArray spoken = FvSpeechTakeWavForTests();
  const TpdfPageText* text = form.ActiveTab()->Doc->PageText(13);
  ASSERT_NE(text, nullptr);
  ASSERT_FALSE(text->Text().trimmed().isEmpty());
  FvSpeak(text->Text());
  const QByteArray direct = FvSpeechTakeWavForTests();
  EXPECT_GT(spoken.size(), 22050 * 2 * 5);  // several seconds
  // The synthesiser's pauses between pieces vary by a few samples from run to run.
  EXPECT_NEAR(double(spoken.size()), double(direct.size()), direct.size() * 0.01);
  form.ExecuteCommand("view.speakstop");
  EXPECT_FALSE(FvSpeechBusy());
}

namespace {

// SANE's test device through a configuration folder of the test's own (read once per process).
QString SaneConfig(const QByteArray& ABackends)
{
  static const QString dir = FvTestTempDir();
  qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir));
  FvTestWriteFile(dir + "/dll.conf", ABackends);
  FvTestWriteFile(dir + "/test.conf", "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n"
                                      "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
                                      "test-picture \"Color pattern\"\nbr_x 80.0\nbr_y 100.0\n");
  return dir;
}

}  // namespace

TEST(WindowDesktopServices, ScanWithoutScannerSaysSo)
{
  SaneConfig("");
  FvUseSystemScanner();
  FvScriptResetForTests();
  TfvMainForm form;
  FvScriptAnswer({});
  form.ExecuteCommand("doc.fromscanner");
  EXPECT_EQ(FvScriptMessages().join(u'|'), "Info: Scannen ist auf diesem System nicht verfügbar.");
  EXPECT_EQ(form.TabCount(), 0);
  FvSetScanner({});
  FvScriptResetForTests();
}

// "PDF aus Scanner" on the test device: three pages in colour at 150 dpi, each page's image the
// one scanimage gets with the same settings.
TEST(WindowDesktopServices, ScanThreePagesFromTheTestDevice)
{
  SaneConfig("test\n");
  FvUseSystemScanner();
  if (!FvTestHaveTool("scanimage") || !FvTestHaveTool("pdfimages")) FV_TEST_MISSING("scanimage or pdfimages missing");
  FvScriptResetForTests();
  TfvMainForm form;
  FvScriptAnswer({"Farbe", "150"});
  FvScriptAnswer({});        // a further page
  FvScriptAnswer({});        // a further page
  FvScriptAnswer({"nein"});  // no more
  FvScriptAnswer({"nein"});  // no text recognition
  form.ExecuteCommand("doc.fromscanner");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString() << FvScriptMessages().join('|').toStdString();
  ASSERT_EQ(form.ActiveTab()->Doc->Pdf()->PageCount(), 3);
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/scan.pdf", form.ActiveTab()->Doc->Pdf()->SaveToBytes()));
  ASSERT_EQ(FvTestRunTool("pdfimages", {"-png", dir + "/scan.pdf", dir + "/img"}).ExitCode, 0);
  const TFvToolResult peer = FvTestRunTool("scanimage", {"-d", "test", "--format=png", "--mode", "Color", "--resolution", "150"});
  ASSERT_EQ(peer.ExitCode, 0) << peer.Stderr.toStdString();
  const QImage expected = QImage::fromData(peer.Stdout, "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(expected.isNull());
  const QStringList images = QDir(dir).entryList({"img-*.png"}, QDir::Files, QDir::Name);
  ASSERT_EQ(images.size(), 3);
  for (const QString& name : images) {
    const QImage page = QImage(dir + "/" + name).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(page.size(), expected.size()) << name.toStdString();
    EXPECT_TRUE(page == expected) << name.toStdString();
  }
  FvSetScanner({});
  FvScriptResetForTests();
}

namespace {

// A page with words for SANE's picture-file device, which reads the one file name it is built
// with. Made only where nothing lies under that name (never through a link); removed again.
class TSanePicture {
public:
  static constexpr const char* kPath = "/tmp/input.ppm";
  TSanePicture()
  {
    QImage page(1700, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter g(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(72);
    g.setFont(font);
    g.setPen(Qt::black);
    g.drawText(QRect(80, 120, 1560, 200), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rechnung Nummer Eins"));
    g.drawText(QRect(80, 380, 1560, 200), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Folvane scannt Worte"));
    g.end();
    const int fd = ::open(kPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    QFile f;
    Made = f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && page.save(&f, "PPM");
    if (!Made) ::unlink(kPath);
  }
  ~TSanePicture()
  {
    if (Made) ::unlink(kPath);
  }
  bool Made = false;
};

}  // namespace

// "PDF aus Scanner" with text recognition: a scanned page of words (SANE's picture-file device
// reading a page the test drew) becomes a document whose words pdftotext finds.
TEST(WindowDesktopServices, ScannedWordsAreFoundAfterRecognition)
{
  if (!FvOcrAvailable()) FV_TEST_MISSING("tesseract languages missing");
  FV_REQUIRE_TOOL("pdftotext");
  SaneConfig("pnm\n");
  FvUseSystemScanner();
  const TSanePicture picture;
  if (!picture.Made) GTEST_SKIP() << TSanePicture::kPath << " exists or cannot be made: SANE's picture device is in use";
  FvScriptResetForTests();
  TfvMainForm form;
  FvScriptAnswer({"Farbe", "300"});
  FvScriptAnswer({"nein"});                      // no further page
  FvScriptAnswer({});                            // text recognition: yes
  FvScriptAnswer({"de", "Alle Seiten", "Nein"});  // its settings
  FvScriptAnswer({});                            // the result
  form.ExecuteCommand("doc.fromscanner");
  ASSERT_GE(form.TabCount(), 1) << form.LastError().toStdString() << FvScriptMessages().join('|').toStdString();
  EXPECT_TRUE(FvScriptMessages().join('|').contains("Info: Text auf 1 Seiten erkannt")) << FvScriptMessages().join('|').toStdString();
  const QString file = FvTestTempDir() + "/scan-ocr.pdf";
  ASSERT_TRUE(FvTestWriteFile(file, form.ActiveTab()->Doc->Pdf()->SaveToBytes()));
  const TFvToolResult text = FvTestRunTool("pdftotext", {file, "-"});
  ASSERT_EQ(text.ExitCode, 0);
  for (const char* word : {"Rechnung", "Nummer", "Folvane", "Worte"})
    EXPECT_TRUE(text.Stdout.contains(word)) << word << " in: " << text.Stdout.toStdString();
  FvSetScanner({});
  FvScriptResetForTests();
}
