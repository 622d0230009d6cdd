#include "app/shell/FolvaneApp.Speech.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "platform/os/FvOs.Speech.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QStringList>

namespace {

bool GMemory = false;
bool GUsed = false;

// Pieces of at most this many characters keep each queue entry small; the queue of the
// synthesiser holds a few hundred entries, so a text of a few megabytes still fits.
constexpr qsizetype kChunkChars = 16 * 1024;
constexpr qsizetype kMaxChunks = 300;

bool Start()
{
  GUsed = true;
  if (!FvOsSpeechStart(GMemory ? TFvOsSpeechOutput::Memory : TFvOsSpeechOutput::Audio, "de")) return false;
  return FvOsSpeechOutput() == TFvOsSpeechOutput::Memory || FvOsAudioOutputPresent();
}

void PutLe(QByteArray& AOut, uint32_t AValue, int ABytes)
{
  for (int i = 0; i < ABytes; ++i) AOut.append(char((AValue >> (8 * i)) & 0xFF));
}

}  // namespace

QStringList FvSpeechChunks(const QString& AText)
{
  QStringList chunks;
  qsizetype pos = 0;
  while (pos < AText.size()) {
    qsizetype end = std::min(AText.size(), pos + kChunkChars);
    if (end < AText.size()) {
      // Break after a sentence end, else at a blank, so no word is cut in two.
      qsizetype cut = -1;
      for (qsizetype i = end - 1; i > pos + kChunkChars / 2 && cut < 0; --i)
        if ((AText[i] == u'.' || AText[i] == u'!' || AText[i] == u'?' || AText[i] == u'\n') && AText[i + 1].isSpace())
          cut = i + 2;
      for (qsizetype i = end - 1; i > pos + kChunkChars / 2 && cut < 0; --i)
        if (AText[i].isSpace()) cut = i + 1;
      if (cut > 0) end = cut;
      // Never split a surrogate pair.
      if (AText[end - 1].isHighSurrogate()) --end;
    }
    chunks << AText.mid(pos, end - pos);
    pos = end;
  }
  return chunks;
}

bool FvSpeechAvailable() { return Start(); }

void FvSpeak(const QString& AText)
{
  FvStopSpeaking();
  if (AText.trimmed().isEmpty()) return;
  if (!Start()) throw Exception(FvTr("Keine Sprachausgabe des Systems gefunden."));
  const QStringList chunks = FvSpeechChunks(AText);
  if (chunks.size() > kMaxChunks) throw Exception(FvTr("Der Text ist zu lang zum Vorlesen."));
  for (const QString& chunk : chunks)
    if (!FvOsSpeechQueue(chunk.toUtf8())) break;  // a full queue ends the reading there
}

void FvStopSpeaking()
{
  if (GUsed) FvOsSpeechCancel();
}

bool FvSpeechBusy() { return GUsed && FvOsSpeechBusy(); }

void FvSpeechUseMemoryForTests(bool AOn) { GMemory = AOn; }

QByteArray FvSpeechTakeWavForTests()
{
  FvOsSpeechWait();
  const QByteArray pcm = FvOsSpeechTakeSamples();
  const uint32_t rate = uint32_t(FvOsSpeechSampleRate());
  QByteArray wav("RIFF");
  PutLe(wav, uint32_t(36 + pcm.size()), 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);  // PCM
  PutLe(wav, 1, 2);  // mono
  PutLe(wav, rate, 4);
  PutLe(wav, rate * 2, 4);
  PutLe(wav, 2, 2);
  PutLe(wav, 16, 2);
  wav += "data";
  PutLe(wav, uint32_t(pcm.size()), 4);
  wav += pcm;
  return wav;
}
