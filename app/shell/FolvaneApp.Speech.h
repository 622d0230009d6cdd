#pragma once
// Reading aloud through the system's speech synthesiser (espeak-ng, German voice). Speaking
// runs on the synthesiser's own thread: FvSpeak returns at once.
//
// Main thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

// True when the synthesiser starts with its voice and there is an audio output to speak on
// (or the memory output of the tests is in use). Never raises.
bool FvSpeechAvailable();
// Stops what is being spoken; then, unless AText is blank, speaks AText (long texts in
// pieces). Raises Exception "Keine Sprachausgabe des Systems gefunden." when the synthesiser
// cannot start or there is no audio output.
void FvSpeak(const QString& AText);
// Purges what is queued and being spoken; does nothing before the first FvSpeak or
// FvSpeechAvailable. Never raises.
void FvStopSpeaking();
// Whether something is still being spoken.
bool FvSpeechBusy();

// Tests: speech goes into memory instead of the sound device (AOn), or back to the device. The
// engine switches its output at the next start.
void FvSpeechUseMemoryForTests(bool AOn = true);
// Tests: waits until the queued speech is done and gives what was spoken since the last call
// as a WAV file (16-bit mono PCM).
QByteArray FvSpeechTakeWavForTests();
// The pieces FvSpeak queues a text in.
QStringList FvSpeechChunks(const QString& AText);
