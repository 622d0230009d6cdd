#pragma once
// Helpers for tests: reading fixtures, private temporary folders, running outside tools that
// serve as oracles. Test-only; never linked into the program.

#include <QByteArray>
#include <QHash>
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

struct TFvToolResult {
  int ExitCode = -1;  // -1 when it did not start or crashed or timed out
  QByteArray Stdout;
  QByteArray Stderr;
};

// Runs a program (no shell) with arguments; AStdin is fed to it. A generous hang guard, not a
// performance limit.
TFvToolResult FvTestRunTool(const QString& AProgram, const QStringList& AArgs,
                            const QByteArray& AStdin = {}, int AHangGuardMs = 120000);

// Validates the files against an XML schema with one xmllint run (no network: imports that
// name a web address must be mapped to local files through ACatalog, an XML catalog file, or
// fail). The answer maps each file that does not validate to xmllint's first message about it.
// Without xmllint it is empty, unless CI is set, where a missing oracle is a failure (reported
// under the empty file name), as is any run that fails without naming a file.
QHash<QString, QString> FvTestXmlSchemaErrors(const QString& ASchema, const QStringList& AFiles,
                                              const QString& ACatalog = QString());
