#pragma once
// Helpers for tests: reading fixtures, private temporary folders, running outside tools that
// serve as oracles. Test-only; never linked into the program.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

// Whole file as bytes; an empty array when it cannot be read.
QByteArray FvTestReadFile(const QString& APath);
bool FvTestWriteFile(const QString& APath, const QByteArray& AData);
// ASize bytes of every value, not compressible, the same in every run for a seed.
QByteArray FvTestNoise(qsizetype ASize, uint32_t ASeed = 12345);

// The public corpus folder: ../shared/corpus beside the repository, or the environment
// variable FV_CORPUS_DIR. A clone on its own has none.
inline constexpr const char* kFvCorpusMissing = "needs ../shared/corpus";
// Its path; inside a running test, when the folder is absent, it ends that test there: skipped
// with one line naming the folder (starting with kFvCorpusMissing, which ./test.sh counts), or
// failed in CI (FvTestStrict). Outside a test (building a table of cases) or on another thread
// it only answers the path.
QString FvTestCorpusDir();
// Only answers: the path, and whether the folder is there.
QString FvTestCorpusPath();
bool FvTestCorpusPresent();

// A fresh private folder under the system temp dir, removed when the test program ends
// (kept when the environment variable FV_KEEP_TEST_TEMP is set).
QString FvTestTempDir();

// Whether an executable is on PATH; only answers.
bool FvTestToolOnPath(const QString& AName);
// Whether an executable is on PATH. In CI (FvTestStrict) a missing one is also reported as a
// failure of the running test, so an oracle check left out for want of its tool cannot pass
// silently there.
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

// The global npm module folder (`npm root -g`), where the npm oracles are installed; empty
// without npm.
QString FvTestNpmRoot();

// A TCP port on 127.0.0.1 that was free a moment ago (for daemons a test starts); 0 when none.
int FvTestFreePort();

// Runs AScript in headless Chromium on a page whose body is ABody; the script leaves its answer
// in `fvOut`, an array of strings, which comes back here. AViewportWidth > 0 sets the window width. Empty without chromium (a failure
// under FvTestStrict, reported through ADD_FAILURE) or when the page did not answer.
// AKeepQuirks: a whole document without a doctype is read in quirks mode, as when opened itself.
QStringList FvTestChromiumRun(const QString& ABody, const QString& AScript, int AViewportWidth = 0, bool AKeepQuirks = false);

// Validates the files against an XML schema with one xmllint run (no network: imports that
// name a web address must be mapped to local files through ACatalog, an XML catalog file, or
// fail). The answer maps each file that does not validate to xmllint's first message about it.
// Without xmllint it is empty, unless FvTestStrict, where a missing oracle is a failure (reported
// under the empty file name), as is any run that fails without naming a file.
QHash<QString, QString> FvTestXmlSchemaErrors(const QString& ASchema, const QStringList& AFiles,
                                              const QString& ACatalog = QString());

// Ends the test unless the oracle tool is on PATH (see FV_TEST_MISSING).
#define FV_REQUIRE_TOOL(NAME)                                                                 \
  do {                                                                                        \
    if (!FvTestToolOnPath(QStringLiteral(NAME))) FV_TEST_MISSING(NAME << " missing");          \
  } while (false)

// Runs AWork with the size a written file may reach limited to ALimit bytes (SIGXFSZ ignored, so
// the write fails with EFBIG), as on a disk that fills up midway; both are restored afterwards.
// False (AWork not run) when the limit cannot be set.
bool FvTestWithFileSizeLimit(int64_t ALimit, const std::function<void()>& AWork);

// Whether a missing prerequisite (an oracle tool, a package's files, the corpus) fails a test
// instead of skipping it: in CI (CI=true), where ./test.sh has installed everything.
bool FvTestStrict();

// Ends the test because a prerequisite is missing: skipped on a developer's machine, failed in
// CI. MESSAGE may be a << chain: FV_TEST_MISSING("qpdf missing");
#define FV_TEST_MISSING(MESSAGE)                                                   \
  do {                                                                             \
    const std::string fvMissing_ = [&] {                                           \
      std::ostringstream fvText_;                                                  \
      fvText_ << MESSAGE;                                                          \
      return fvText_.str();                                                        \
    }();                                                                           \
    if (FvTestStrict()) GTEST_FAIL() << fvMissing_ << " (CI=true: ./test.sh installs it)"; \
    GTEST_SKIP() << fvMissing_;                                                    \
  } while (false)

// An environment variable set to AValue while the object lives, then as it was (or unset).
class TFvEnvOverride {
public:
  TFvEnvOverride(const char* AName, const QByteArray& AValue)
      : FName(AName), FOld(qgetenv(AName)), FHad(qEnvironmentVariableIsSet(AName))
  {
    qputenv(AName, AValue);
  }
  ~TFvEnvOverride()
  {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  TFvEnvOverride(const TFvEnvOverride&) = delete;
  TFvEnvOverride& operator=(const TFvEnvOverride&) = delete;

private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};

// A stand-in program first on PATH while the object lives: a shell script named AName that
// records the arguments of each call it gets. NextCall() hands back the arguments of the next
// call, waiting for it (a hang guard of AHangGuardMs, then an empty list with Timeout()).
class TFvStubProgram {
public:
  explicit TFvStubProgram(const QString& AName);
  ~TFvStubProgram();
  TFvStubProgram(const TFvStubProgram&) = delete;
  TFvStubProgram& operator=(const TFvStubProgram&) = delete;

  QStringList NextCall(int AHangGuardMs = 60000);
  // Whether no further call has arrived so far (does not wait).
  bool Idle();
  bool Timeout() const { return FTimeout; }
  QString Dir() const { return FDir; }

private:
  QString FDir;
  QByteArray FOldPath;
  QByteArray FPending;
  int FFifo = -1;
  bool FTimeout = false;
};
