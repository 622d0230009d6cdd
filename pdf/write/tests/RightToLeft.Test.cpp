// Right-to-left lines written through the canvas come back from text extraction in reading
// order, as pdftotext reads them: shown in the order the eye sees them (as writers that shape
// and reorder lay them out) or glyph by glyph from right to left.
#include "pdf/write/Folvane.Writer.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>

#include <fribidi.h>

#include <gtest/gtest.h>

namespace {

const QString kHebrew = QStringLiteral("שלום עולם 2024 מחיר");
const QString kArabic = QStringLiteral("مرحبا بالعالم 15 يوما");
const QString kMixed = QStringLiteral("Rechnung: שלום עולם Ende");

// The order a reader sees: the bidirectional algorithm over the reading order.
QString Visual(const QString& ALogical)
{
  const QList<uint> ucs = ALogical.toUcs4();
  std::vector<FriBidiChar> in(ucs.begin(), ucs.end()), out(in.size());
  FriBidiParType base = FRIBIDI_PAR_ON;
  fribidi_log2vis(in.data(), FriBidiStrIndex(in.size()), &base, out.data(), nullptr, nullptr, nullptr);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.data()), qsizetype(out.size()));
}

class RightToLeftText : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    TpdfWriterFonts fonts;
    TpdfDocument doc;
    TpdfPage* page = doc.InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(fonts.System(QStringLiteral("DejaVu Sans")), 14);
    canvas.Text(50, 780, Visual(kHebrew));
    canvas.Text(50, 740, Visual(kArabic));
    canvas.Text(50, 700, Visual(kMixed));
    // Glyph by glyph from the right margin leftwards, in reading order.
    double x = 545;
    for (const QString& word : QStringLiteral("שלום עולם").split(u' ')) {
      for (QChar c : word) {
        x -= canvas.TextWidth(QString(c));
        canvas.Text(x, 660, QString(c));
      }
      x -= canvas.TextWidth(QStringLiteral(" "));
    }
    canvas.Finish();
    fonts.Finish();
    FileName = FvTestTempDir() + QStringLiteral("/rtl.pdf");
    ASSERT_TRUE(FvTestWriteFile(FileName, doc.SaveToBytes()));
  }

  static QStringList OurLines()
  {
    std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(FileName);
    return PdfDocumentText(doc.get()).split(QStringLiteral("\r\n"));
  }

  static inline QString FileName;
};

TEST_F(RightToLeftText, LinesComeBackInReadingOrder)
{
  const QStringList lines = OurLines();
  ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], kHebrew);
  // The writer shapes Arabic: the text holds the presentation forms, as pdftotext's does.
  EXPECT_EQ(lines[1].normalized(QString::NormalizationForm_KC), kArabic);
  EXPECT_EQ(lines[2], kMixed);
  EXPECT_EQ(lines[3], QStringLiteral("שלום עולם"));
}

// pdftotext wraps runs in embedding marks, moves the blank beside a number into the run before
// it, and reads a line that starts with a Latin word as right-to-left too: the purely
// right-to-left lines are compared for their order, without marks and blanks.
TEST_F(RightToLeftText, AgreesWithPdftotext)
{
  if (!FvTestHaveTool(QStringLiteral("pdftotext"))) {
    if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "pdftotext missing";
    GTEST_SKIP() << "pdftotext missing";
  }
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {FileName, QStringLiteral("-")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
  QStringList theirs;
  for (QString line : QString::fromUtf8(r.Stdout).split(u'\n')) {
    line = line.remove(marks).trimmed();
    if (!line.isEmpty()) theirs << line;
  }
  ASSERT_EQ(theirs.size(), 4) << r.Stdout.constData();
  const QStringList ours = OurLines();
  auto order = [](QString A) { return A.remove(u' ').toStdString(); };
  for (int i : {0, 1, 3}) EXPECT_EQ(order(ours[i]), order(theirs[i])) << "line " << i;
}

}  // namespace
