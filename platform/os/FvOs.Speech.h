#pragma once
// espeak-ng, the system's speech synthesiser. It is one engine per process with a thread of its
// own: texts are queued and return at once, a cancel purges what is queued and being spoken.
// The output is chosen when the engine starts and kept until the process ends: the sound
// device, or memory (16-bit mono samples, for tests).
//
// Any thread may call these; the engine serialises its own work. Nothing raises.

#include <QByteArray>

enum class TFvOsSpeechOutput { Audio, Memory };

// Starts the engine once with the output and a voice (an espeak-ng voice name such as "de");
// later calls answer whether it started. False when espeak-ng or the voice is missing.
bool FvOsSpeechStart(TFvOsSpeechOutput AOutput, const char* AVoice);
bool FvOsSpeechStarted();
TFvOsSpeechOutput FvOsSpeechOutput();
// Whether a sound server (PulseAudio, PipeWire) or a sound card is there to play on.
bool FvOsAudioOutputPresent();
// Queues one UTF-8 text; false when the engine is not started or its queue is full.
bool FvOsSpeechQueue(const QByteArray& AUtf8);
// Purges what is queued and being spoken; returns when the output has stopped.
void FvOsSpeechCancel();
// Whether queued text is still being spoken.
bool FvOsSpeechBusy();
// Waits until everything queued is spoken (blocking; not for the UI thread).
void FvOsSpeechWait();
int FvOsSpeechSampleRate();
// Memory output: the samples made so far, taken out of the engine's buffer.
QByteArray FvOsSpeechTakeSamples();
