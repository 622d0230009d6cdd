// The --pfade command run through the built program, judged by pdffonts and pdftotext, and
// its failure when the new contents cannot be parked in a temporary file.
#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFileInfo>

// One A4 page with "Rechnung" set in an embedded DejaVu Sans.
bool WriteOneWordPdf(const QString& APath)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 595, 842});
  TpdfWriterFonts fonts;
  TpdfCanvas canvas(&fonts, doc.GetPage(0));
  canvas.SetFont(fonts.System(QStringLiteral("DejaVu Sans")), 12);
  canvas.Text(72, 700, QStringLiteral("Rechnung"));
  canvas.Finish();
  fonts.Finish();
  return FvTestWriteFile(APath, doc.SaveToBytes());
}

TEST(FolvaneTextToPaths, WritesAFileWithoutFontsOrText)
{
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir();
  const QString in = dir + QStringLiteral("/ein.pdf"), out = dir + QStringLiteral("/aus.pdf");
  ASSERT_TRUE(WriteOneWordPdf(in));
  const TFvToolResult r = FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/folvane"), {QStringLiteral("--pfade"), in, out});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(QString::fromUtf8(r.Stdout).toStdString(), (QStringLiteral("geschrieben: ") + out +
                                             QStringLiteral("\n8 Zeichen auf 1 von 1 Seiten in Pfade umgewandelt.\n"
                                                            "1 Schriften aus dem Dokument entfernt.\n")).toStdString());
  EXPECT_EQ(FvTestRunTool(QStringLiteral("pdffonts"), {out}).Stdout.count('\n'), 2);
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout.trimmed().replace("\f", "").isEmpty());
}

TEST(FolvaneTextToPaths, TemporaryFileThatCannotBeMadeFailsWithoutAnOutput)
{
  const QString dir = FvTestTempDir();
  const QString in = dir + QStringLiteral("/ein.pdf"), out = dir + QStringLiteral("/aus.pdf");
  const QString notDir = dir + QStringLiteral("/kein-ordner");
  ASSERT_TRUE(FvTestWriteFile(notDir, "x"));
  ASSERT_TRUE(WriteOneWordPdf(in));
  // The program's temporary folder is a plain file: the new contents have nowhere to wait.
  const TFvToolResult r = [&] {
    const TFvEnvOverride tmp("TMPDIR", notDir.toLocal8Bit());
    return FvTestRunTool(QStringLiteral(FV_BINARY_DIR "/folvane"), {QStringLiteral("--pfade"), in, out});
  }();
  EXPECT_NE(r.ExitCode, 0);
  const QString said = QString::fromUtf8(r.Stdout + r.Stderr);
  EXPECT_TRUE(said.contains(QStringLiteral("Fehler: Die temporäre Datei für Stream-Daten in „") + notDir)) << said.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out));
}
