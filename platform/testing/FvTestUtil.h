#pragma once
// Helpers for tests: reading fixtures, private temporary folders, running outside tools that
// serve as oracles. Test-only; never linked into the program.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole file as bytes; an empty array when it cannot be read.
QByteArray FvTestReadFile(const QString& APath);
bool FvTestWriteFile(const QString& APath, const QByteArray& AData);

// Path of the public corpus folder (../shared/corpus beside the repository).
QString FvTestCorpusDir();

// A fresh private folder under the system temp dir, removed when the test program ends
// (kept when the environment variable FV_KEEP_TEST_TEMP is set).
QString FvTestTempDir();

// Whether an executable is on PATH.
bool FvTestHaveTool(const QString& AName);
// For an oracle tool a test cannot do without: true when it is on PATH. When it is missing
// the test is to skip itself, except on CI (environment CI=true), where the tool must be
// installed: there a missing tool is also reported as a failure.
bool FvTestNeedTool(const QString& AName);

struct TFvToolResult {
  int ExitCode = -1;  // -1 when it did not start or crashed or timed out
  QByteArray Stdout;
  QByteArray Stderr;
};

// Runs a program (no shell) with arguments; AStdin is fed to it. A generous hang guard, not a
// performance limit.
TFvToolResult FvTestRunTool(const QString& AProgram, const QStringList& AArgs,
                            const QByteArray& AStdin = {}, int AHangGuardMs = 120000);
