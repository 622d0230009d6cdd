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
