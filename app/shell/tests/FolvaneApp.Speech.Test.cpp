#include "app/shell/FolvaneApp.Speech.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

const char* const kSentence = "Guten Tag. Dies ist ein Test der Sprachausgabe mit einem deutschen Satz.";

// The duration sox reads from a WAV file; negative when it cannot.
double SoxSeconds(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool("sox", {"--i", "-D", AFile});
  bool ok = false;
  const double seconds = QString::fromUtf8(r.Stdout).trimmed().toDouble(&ok);
  return r.ExitCode == 0 && ok ? seconds : -1;
}

class FvSpeech : public testing::Test {
protected:
  void SetUp() override
  {
    FvSpeechUseMemoryForTests();
    if (!FvSpeechAvailable()) FV_TEST_MISSING("espeak-ng or its German voice missing");
    FvSpeechTakeWavForTests();
  }
  void TearDown() override { FvStopSpeaking(); }
};

}  // namespace

// The same sentence lasts as long as espeak-ng's own rendering of it.
TEST_F(FvSpeech, DurationMatchesEspeakNg)
{
  if (!FvTestHaveTool("espeak-ng") || !FvTestHaveTool("sox")) FV_TEST_MISSING("espeak-ng or sox missing");
  const QString dir = FvTestTempDir();
  ASSERT_EQ(FvTestRunTool("espeak-ng", {"-v", "de", "-w", dir + "/peer.wav", kSentence}).ExitCode, 0);
  FvSpeak(QString::fromUtf8(kSentence));
  ASSERT_TRUE(FvTestWriteFile(dir + "/own.wav", FvSpeechTakeWavForTests()));
  const double peer = SoxSeconds(dir + "/peer.wav");
  const double own = SoxSeconds(dir + "/own.wav");
  ASSERT_GT(peer, 1.0);
  EXPECT_NEAR(own, peer, peer * 0.15) << "own " << own << " s, espeak-ng " << peer << " s";
}

// Blanks only: what was being spoken stops and nothing new is spoken.
TEST_F(FvSpeech, BlankTextStopsAndSpeaksNothing)
{
  FvSpeak(QString::fromUtf8(kSentence));
  FvSpeak(QStringLiteral("  \t\r\n "));
  EXPECT_FALSE(FvSpeechBusy());
  FvSpeechTakeWavForTests();  // what came before the stop
  FvSpeak(QStringLiteral("   "));
  EXPECT_EQ(FvSpeechTakeWavForTests().size(), 44);  // the header, no samples
}

// A megabyte of text is queued in pieces and FvSpeak returns while it is still being spoken;
// stopping ends it long before the end.
TEST_F(FvSpeech, LongTextIsQueuedAndStoppable)
{
  QString text;
  while (text.size() < 1024 * 1024) text += QStringLiteral("Ein Satz zum Vorlesen, der sich oft wiederholt. ");
  FvSpeak(text);
  EXPECT_TRUE(FvSpeechBusy());
  FvStopSpeaking();
  EXPECT_FALSE(FvSpeechBusy());
  const QByteArray wav = FvSpeechTakeWavForTests();
  // The whole text would be hours of sound; far less than a tenth was made.
  EXPECT_LT(wav.size(), 22050LL * 2 * 3600);
}

TEST(FvSpeechChunks, PiecesKeepWordsAndText)
{
  QString text;
  while (text.size() < 1024 * 1024) text += QStringLiteral("Wort, noch ein Wort. Zweiter Satz! ");
  text += QString::fromUtf16(u"Ende \U0001F600");
  const QStringList chunks = FvSpeechChunks(text);
  EXPECT_EQ(chunks.join(QString()), text);
  EXPECT_GT(chunks.size(), 60);
  for (qsizetype i = 0; i + 1 < chunks.size(); ++i) {
    EXPECT_LE(chunks[i].size(), 16 * 1024);
    EXPECT_TRUE(chunks[i].back().isSpace()) << i;  // never inside a word
  }
  EXPECT_TRUE(FvSpeechChunks(QString()).isEmpty());
  const QString lone = QString(20000, u'x') + QString::fromUtf16(u"\U0001F600");
  for (const QString& c : FvSpeechChunks(lone)) EXPECT_FALSE(c.back().isHighSurrogate());
}
