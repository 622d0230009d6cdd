#pragma once
// Process-wide facts every part of the application reads from the very start: the command
// line, the per-user folder for logs and temporary files, and the exception log.
//
// The command line is set once by the entry routine (tests set their own); the functions here
// never raise. Call them from the main thread; FvAppendExceptionLog may be called from any
// thread (it serialises its writes).

#include <QByteArray>
#include <QString>
#include <QStringList>

// The arguments 1..n of the process, unchanged. Before FvSetArguments the arguments of the
// running QCoreApplication (without the program name), or none.
QStringList FvArguments();
void FvSetArguments(const QStringList& AArgs);

// The folder of the running program file, without a trailing separator.
QString FvProgramDir();

// The program file a user starts: in the window or a command program, the starting program
// "folvane" beside it; otherwise the running program file. For what this program
// starts again or names to the desktop.
QString FvProgramFile();
// The same for the given running program file.
QString FvProgramFileFor(const QString& AExe);

// The user's own folder for the exception log and temporary files (never a shared /tmp
// name): "Folvane" in the user's cache location, created with owner-only permissions. Empty
// when it cannot be created.
QString FvUserTempDir();

// The exception log "Folvane.log" in FvUserTempDir().
QString FvExceptionLogFile();

// "yyyy-MM-dd hh:mm:ss <class>: <message>" with the current local time.
QString FvExceptionLogLine(const QString& AClassName, const QString& AMessage);

// Appends the line and CR LF in UTF-8 to the exception log; any failure is ignored.
void FvAppendExceptionLog(const QString& ALine) noexcept;
