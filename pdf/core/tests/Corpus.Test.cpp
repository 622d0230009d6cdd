// Every PDF of the public corpora (and the fuzzing inputs, which are PDFs too) opens and has all
// its objects loaded without a crash or a hang. Damaged and encrypted files may raise EpdfError
// or EpdfPasswordError; anything else (another exception, a signal, a hang) fails the test.
// Each file runs in a child process with a generous hang guard, several at a time.

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/tests/Document.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kParallel = 8;
constexpr auto kHangGuard = std::chrono::seconds(60);


// Exit codes of the child: 0 opened and loaded, kRefused raised EpdfError (or a descendant);
// anything else (a sanitizer's report exits with 1) is a failure.
constexpr int kRefused = 17;

int OpenAndLoadAll(const QString& APath)
{
  const QByteArray data = FvTestReadFile(APath);
  try {
    auto doc = TpdfDocument::LoadFromBytes(data, TestPasswordFromName(QFileInfo(APath).fileName()));
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
      try {
        doc->GetObject(n);
      } catch (const EpdfError&) {
        // An object stream that cannot be decoded: its members stay unreadable.
      }
    }
    doc->Catalog();
    return 0;
  } catch (const EpdfError&) {
    return kRefused;
  }
}

QStringList CorpusFiles()
{
  QStringList files;
  QDirIterator it(FvTestCorpusDir(), {QStringLiteral("*.pdf"), QStringLiteral("*.fuzz")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

}  // namespace

TEST(Corpus, EveryPdfOpensWithoutCrashOrHang)
{
  const QStringList files = CorpusFiles();
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());

  struct TChild {
    QString File;
    std::chrono::steady_clock::time_point Start;
  };
  std::map<pid_t, TChild> running;
  int next = 0, opened = 0, refused = 0;
  QStringList failures;

  const auto reap = [&]() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = running.find(pid);
      if (it == running.end()) continue;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        ++opened;
      else if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused)
        ++refused;
      else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        failures << it->second.File + QStringLiteral(": hang");
      else
        failures << it->second.File + QStringLiteral(": crashed (status %1)").arg(status);
      running.erase(it);
    }
  };

  while (next < files.size() || !running.empty()) {
    while (next < files.size() && int(running.size()) < kParallel) {
      const QString file = files[next++];
      const pid_t pid = fork();
      ASSERT_GE(pid, 0) << "fork failed";
      if (pid == 0) _exit(OpenAndLoadAll(file));
      running[pid] = TChild{file, std::chrono::steady_clock::now()};
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [pid, child] : running)
      if (now - child.Start > kHangGuard) kill(pid, SIGKILL);
    reap();
    if (int(running.size()) >= kParallel || next >= files.size()) usleep(2000);
  }

  std::printf("corpus: %d files, %d opened, %d refused with EpdfError\n", int(files.size()), opened, refused);
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(opened, int(files.size()) * 9 / 10);
}

// Intact files of the corpora: every object as qpdf reads it. A sample keeps the run short.
TEST(Corpus, IntactFilesMatchQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  // Every 40th file; FV_CORPUS_QPDF_STEP=1 compares them all (about a minute).
  const int env = qEnvironmentVariableIntValue("FV_CORPUS_QPDF_STEP");
  const int step = env > 0 ? env : 40;
  const QStringList files = CorpusFiles();
  int compared = 0;
  for (const QString& file : files) {
    if (file.contains(QLatin1String("qpdf-qtest")) || !file.endsWith(QLatin1String(".pdf"))) continue;
    if ((compared++ % step) != 0) continue;
    const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    if (check.ExitCode != 0) continue;  // qpdf itself found damage
    auto doc = TpdfDocument::LoadFromBytes(FvTestReadFile(file));
    EXPECT_FALSE(doc->Repaired()) << file.toStdString();
    const QString diff = TestCompareObjects(*doc, file);
    if (diff.startsWith(QLatin1String("qpdf JSON unreadable"))) continue;  // qpdf wrote bytes that are no UTF-8
    EXPECT_EQ(diff.toStdString(), "") << file.toStdString();
  }
}
