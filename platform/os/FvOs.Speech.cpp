#include "platform/os/FvOs.Speech.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

// The engine is loaded at the first start, not with the program: it and the sound libraries it
// pulls in would cost every start of the program, most of which never speak.
struct TEspeak {
  decltype(&espeak_ng_InitializePath) InitializePath = nullptr;
  decltype(&espeak_ng_Initialize) Initialize = nullptr;
  decltype(&espeak_ng_InitializeOutput) InitializeOutput = nullptr;
  decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
  decltype(&espeak_SetVoiceByName) SetVoiceByName = nullptr;
  decltype(&espeak_ng_GetSampleRate) GetSampleRate = nullptr;
  decltype(&espeak_Synth) Synth = nullptr;
  decltype(&espeak_Cancel) Cancel = nullptr;
  decltype(&espeak_IsPlaying) IsPlaying = nullptr;
  decltype(&espeak_Synchronize) Synchronize = nullptr;
};

// The engine's entry points; null when the library or one of them is missing.
const TEspeak* Espeak()
{
  static const TEspeak* loaded = []() -> const TEspeak* {
    static QLibrary library(QStringLiteral("espeak-ng"), 1);
    if (!library.load()) return nullptr;
    static TEspeak e;
    bool all = true;
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      all = all && AEntry;
    };
    bind(e.InitializePath, "espeak_ng_InitializePath");
    bind(e.Initialize, "espeak_ng_Initialize");
    bind(e.InitializeOutput, "espeak_ng_InitializeOutput");
    bind(e.SetSynthCallback, "espeak_SetSynthCallback");
    bind(e.SetVoiceByName, "espeak_SetVoiceByName");
    bind(e.GetSampleRate, "espeak_ng_GetSampleRate");
    bind(e.Synth, "espeak_Synth");
    bind(e.Cancel, "espeak_Cancel");
    bind(e.IsPlaying, "espeak_IsPlaying");
    bind(e.Synchronize, "espeak_Synchronize");
    return all ? &e : nullptr;
  }();
  return loaded;
}

std::mutex GLock;          // the start and the sample buffer
std::atomic<bool> GStarted{false};
bool GAudioFailed = false;   // the audio output could not be started
bool GMemoryFailed = false;  // nor the memory output
bool GEngine = false;       // the engine is initialised
TFvOsSpeechOutput GOutput = TFvOsSpeechOutput::Audio;
int GRate = 0;
QByteArray GSamples;

// Called on the engine's thread with each piece of synthesised sound.
int Collect(short* AWave, int ACount, espeak_EVENT*)
{
  if (AWave && ACount > 0) {
    std::scoped_lock lock(GLock);
    GSamples.append(reinterpret_cast<const char*>(AWave), qsizetype(ACount) * 2);
  }
  return 0;
}

}  // namespace

bool FvOsSpeechStart(TFvOsSpeechOutput AOutput, const char* AVoice)
{
  std::scoped_lock lock(GLock);
  if (GStarted && GOutput == AOutput) return true;
  // An output that failed is not tried again, but the other one still is: a machine without
  // an audio device can synthesise into memory after the audio start failed.
  bool& failed = AOutput == TFvOsSpeechOutput::Audio ? GAudioFailed : GMemoryFailed;
  if (failed) return false;
  failed = true;
  const TEspeak* e = Espeak();
  if (!e) return false;
  if (!GEngine) {
    e->InitializePath(nullptr);
    if (e->Initialize(nullptr) != ENS_OK) return false;
    GEngine = true;
  }
  GStarted = false;
  // Asynchronous in both cases: the engine's own thread speaks, the caller never waits.
  const espeak_ng_OUTPUT_MODE mode = AOutput == TFvOsSpeechOutput::Audio ? ENOUTPUT_MODE_SPEAK_AUDIO
                                                                         : espeak_ng_OUTPUT_MODE(0);
  if (e->InitializeOutput(mode, 0, nullptr) != ENS_OK) return false;
  e->SetSynthCallback(AOutput == TFvOsSpeechOutput::Memory ? Collect : nullptr);
  if (e->SetVoiceByName(AVoice) != EE_OK) return false;
  GOutput = AOutput;
  GRate = e->GetSampleRate();
  GStarted = true;
  failed = false;
  return true;
}

bool FvOsSpeechStarted() { return GStarted; }

TFvOsSpeechOutput FvOsSpeechOutput() { return GOutput; }

bool FvOsAudioOutputPresent()
{
  if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() &&
      (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) || QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))))
    return true;
  // "0 [PCH ]: ..." for each card; " --- no soundcards ---" without one.
  QFile cards(QStringLiteral("/proc/asound/cards"));
  if (!cards.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = cards.read(4096).trimmed();
  return !text.isEmpty() && text.front() >= '0' && text.front() <= '9';
}

bool FvOsSpeechQueue(const QByteArray& AUtf8)
{
  if (!GStarted) return false;
  // The size counts the terminating zero; the engine copies the text into its queue.
  return Espeak()->Synth(AUtf8.constData(), size_t(AUtf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                      nullptr) == EE_OK;
}

void FvOsSpeechCancel()
{
  if (GStarted) Espeak()->Cancel();
}

bool FvOsSpeechBusy() { return GStarted && Espeak()->IsPlaying() != 0; }

void FvOsSpeechWait()
{
  if (GStarted) Espeak()->Synchronize();
}

int FvOsSpeechSampleRate() { return GRate; }

QByteArray FvOsSpeechTakeSamples()
{
  std::scoped_lock lock(GLock);
  QByteArray out;
  out.swap(GSamples);
  return out;
}
