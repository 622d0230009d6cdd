#pragma once
// Diagnostic aids of the self-test: the stop on access violations (--abort-on-av) that writes
// the call stack to "ausgabe/av-stack.txt" below the current folder and ends the process at
// once, and the text-measurement timing lines of every run's result log.
//
// Threads: the stop runs on whichever thread faulted; everything else on the UI thread.

#include <QString>
#include <QStringList>

// Installs handlers for SIGSEGV and SIGBUS, once per process. A fault then writes the faulting
// address and up to 63 frames ("%p offset %x", offsets from the program's load address, upper
// case hexadecimal) and ends the process with the signal's default action; no handler of the
// program runs and no report is written.
void FvInstallAbortOnAccessViolation();
bool FvAbortOnAccessViolationInstalled();

// The eight timing lines of text measurement (20 measurements each), in order.
QStringList FvTextTimingLines();

// The text-layout probe: while on, every layout the drawing cache of the controls computes is
// counted and timed under the key "text (first 40 characters)|size|width x height". Switching on
// empties the figures; switching off keeps them. Process-wide; any thread may lay out.
struct TfvProbeStat {
  int32_t Count = 0;
  int64_t Ticks = 0;  // nanoseconds
};
class TfvLayoutProbe {
public:
  // Always true: the layout step is known.
  static bool Install(bool AOn);
  static bool Active();
};
// "  Textlayouts neu gesetzt: %d, %d ms, %d verschiedene", then the ATop keys that took longest;
// nothing before the probe was ever on.
QStringList ProbeReport(int ATop);
// The figures of one key (tests).
TfvProbeStat ProbeStat(const QString& AKey);
