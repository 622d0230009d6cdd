/*
 * Serves three diagnostic jobs. On SIGSEGV or SIGBUS a handler formats the fault location and the
 * backtrace into a static buffer, writes it with plain system calls and lets the signal end the
 * process; the install function has to prepare base address, unwinder and alternate stack
 * beforehand. The timing part runs batches of 20 text measurements and turns each batch's elapsed
 * time into a log line. The layout probe keeps one mutex-guarded table, which a registered
 * observer fills per layout and the report functions read.
 */
#include "app/selftest/FolvaneApp.SelfTestDiag.h"

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "controls/ribbon/ombRibbon.Types.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

std::atomic<bool> GInstalled{false};
// Subtracted from each address so that offsets stay comparable between runs that load at different
// addresses. If dladdr finds nothing it stays 0 and the offsets equal the absolute addresses.
uintptr_t GBase = 0;  // load address of the program, taken at install time

// Async-signal-safe writers: no allocation, no stdio.
size_t PutStr(char* ABuf, size_t APos, const char* AText)
{
  while (*AText) ABuf[APos++] = *AText++;
  return APos;
}

// Appends AValue in upper-case hexadecimal, zero-padded to AMinDigits, and returns the new end
// position. Like PutStr it neither checks bounds nor terminates the text, so the caller must leave
// room.
size_t PutHex(char* ABuf, size_t APos, uintptr_t AValue, int AMinDigits)
{
  char tmp[32];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse: 0x1A3F is collected as F, 3, A, 1
  // and written as 1A3F. Testing at the end makes 0 still yield one digit.
  do {
    const int d = int(AValue & 0xF);
    tmp[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
    AValue >>= 4;
  } while (AValue != 0 || n < AMinDigits);
  while (n > 0) ABuf[APos++] = tmp[--n];
  return APos;
}

void OnFault(int ASignal, siginfo_t* AInfo, void* AContext)
{
  // Static, so that these 8 KB don't use up the small alternate stack the handler may be running
  // on.
  static char buf[8192];
  size_t pos = PutStr(buf, 0, "\xEF\xBB\xBF");
  // si_addr is the memory address the access touched, not the code that did it; on x86-64 the
  // saved instruction pointer replaces it below.
  uintptr_t pc = reinterpret_cast<uintptr_t>(AInfo ? AInfo->si_addr : nullptr);
#if defined(__x86_64__)
  if (AContext) pc = uintptr_t(static_cast<ucontext_t*>(AContext)->uc_mcontext.gregs[REG_RIP]);
#else
  (void)AContext;
#endif
  pos = PutStr(buf, pos, "ExceptionAddress offset ");
  pos = PutHex(buf, pos, pc - GBase, 1);
  pos = PutStr(buf, pos, "\r\n");
  void* frames[63];
  const int n = backtrace(frames, 63);
  // One line takes at most 16 + 8 + 16 + 2 = 42 bytes, so the reserve of 64 always holds a
  // complete one.
  for (int i = 0; i < n && pos < sizeof(buf) - 64; ++i) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(frames[i]);
    pos = PutHex(buf, pos, a, 16);
    pos = PutStr(buf, pos, " offset ");
    pos = PutHex(buf, pos, a - GBase, 1);
    pos = PutStr(buf, pos, "\r\n");
  }
  // The result is ignored because an existing folder is the normal case; if the folder is really
  // unavailable, open fails and only the report is lost.
  mkdir("ausgabe", 0700);
  const int fd = open("ausgabe/av-stack.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ssize_t w = write(fd, buf, pos);
    (void)w;
    close(fd);
  }
  // Fail fast: the default action ends the process with the signal, no handler of ours runs.
  signal(ASignal, SIG_DFL);
  // The signal is blocked while its own handler runs, so the raised one stays pending and ends the
  // process once OnFault returns.
  raise(ASignal);
}

}  // namespace

void FvInstallAbortOnAccessViolation()
{
  // The exchange lets exactly one caller through, even if several arrive together.
  if (GInstalled.exchange(true)) return;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FvInstallAbortOnAccessViolation), &info) && info.dli_fbase)
    GBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
  // backtrace loads its unwinder on first use; that must not happen inside the handler.
  void* warm[2];
  backtrace(warm, 2);
  // A stack of its own, so a stack overflow still reaches the handler.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof(altStack);
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = &OnFault;
  // SA_RESETHAND drops the handler on entry, so a second fault of the same kind inside OnFault
  // can't re-enter it.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

bool FvAbortOnAccessViolationInstalled() { return GInstalled.load(); }

// --- Text-measurement timings ------------------------------------------------------------------

namespace {

// Lays out a single line at 12 points and returns its natural width. Without AOwnFonts, font
// merging is off, so Qt doesn't search other fonts for missing glyphs.
double ParagraphWidth(const QStringList& AFamilies, const QString& AText, bool AOwnFonts)
{
  QFont font;
  font.setFamilies(AFamilies);
  font.setPointSizeF(12);
  if (!AOwnFonts) font.setStyleStrategy(QFont::NoFontMerging);
  QTextLayout layout(AText, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1000);
  layout.endLayout();
  return layout.maximumWidth();
}

}  // namespace

QStringList FvTextTimingLines()
{
  QStringList lines;
  const QString family = QGuiApplication::instance() ? QGuiApplication::font().family() : QString();
  int64_t last = FvElapsedMs();
  // Returns the time since the previous call and restarts the clock, so each log line must call it
  // exactly once, right after its batch.
  auto lap = [&last] {
    const int64_t now = FvElapsedMs();
    const int64_t ms = now - last;
    last = now;
    return ms;
  };
  auto text = [](int i) { return QStringLiteral("Beschriftung ") + QString::number(i); };
  // Runs on through the first two batches; the figure printed with the second covers 40 widths.
  double sum = 0;
  for (int i = 1; i <= 20; ++i) {
    QFont font(family);
    font.setPointSizeF(12);
    QTextLayout layout(text(i), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1000);
    layout.endLayout();
    sum += layout.maximumWidth();
  }
  lines << QStringLiteral("  Textlayout: %1 ms für 20 (Familie \"%2\", %3)").arg(lap()).arg(family, QStringLiteral("QTextLayout"));
  for (int i = 1; i <= 20; ++i) sum += MeasureWidthCached(text(100 + i), 12, 0, 0, {});
  lines << QStringLiteral("  Mess-Canvas: %1 ms für 20 (%2, Breiten zusammen %3)")
               .arg(lap())
               .arg(QStringLiteral("MeasureWidthCached"))
               .arg(QString::number(sum, 'f', 0));
  double width = 0;
  {
    QFont font(family);
    font.setPointSizeF(12);
    const QFontMetricsF metrics(font);
    for (int i = 1; i <= 20; ++i) width = metrics.horizontalAdvance(text(200 + i));
  }
  lines << QStringLiteral("  Skia direkt: %1 ms für 20 (%2)").arg(lap()).arg(QString::number(width, 'f', 0));
  for (int i = 1; i <= 20; ++i) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text(i));
    finder.toNextBoundary();
  }
  lines << QStringLiteral("  SkUnicode: %1 ms für 20").arg(lap());
  // Base keeps the texts of the series apart, for example 301 to 320 and 501 to 520, so no series
  // repeats a text an earlier one measured.
  struct TSeries {
    const char* Label;
    QStringList Families;
    int Base;
    bool Own;
  };
  const TSeries series[] = {
      {"  Absatz (FMX-Schriften): %1 ms für 20 (%2)", {family}, 300, true},
      {"  Absatz (FMX-Schriften + Ubuntu): %1 ms für 20 (%2)", {family, QStringLiteral("Ubuntu")}, 500, true},
      {"  Absatz (FMX-Schriften + unbekannte Familie): %1 ms für 20 (%2)", {family, QStringLiteral("Gibt Es Nicht")}, 600, true},
      {"  Absatz (Systemschriften): %1 ms für 20 (%2)", {family}, 400, false},
  };
  for (const TSeries& s : series) {
    for (int i = 1; i <= 20; ++i) width = ParagraphWidth(s.Families, text(s.Base + i), s.Own);
    lines << QString::fromUtf8(s.Label).arg(lap()).arg(QString::number(width, 'f', 0));
  }
  return lines;
}

void TfvSelfTest::LogTextTimings() { FLog << FvTextTimingLines(); }

// --- Text-layout probe -------------------------------------------------------------------------

namespace {

// Lock guards the other members. Exists stays true after switching off, which is how the report
// tells a stopped probe from one never used.
struct TProbe {
  std::mutex Lock;
  bool Exists = false;
  bool On = false;
  QHash<QString, TfvProbeStat> Stats;
};

TProbe& Probe()
{
  static TProbe probe;
  return probe;
}

}  // namespace

bool TfvLayoutProbe::Install(bool AOn)
{
  TProbe& p = Probe();
  {
    // The lock ends with this block, before the observer is set or removed, because the observer
    // takes the same lock.
    std::scoped_lock lock(p.Lock);
    p.On = AOn;
    if (AOn) {
      p.Exists = true;
      p.Stats.clear();
    }
  }
  if (!AOn) {
    OmbSetLayoutObserver({});
    return true;
  }
  OmbSetLayoutObserver([](const QString& AText, double ASize, double AWidth, double AHeight, int64_t ANs) {
    TProbe& probe = Probe();
    // Text "OK" at size 12 in 80.5 by 20 gives "OK|12|80.5x20". Longer texts that agree in their
    // first 40 characters, size and dimensions share one entry.
    const QString key = AText.left(40) + u'|' + QString::number(ASize, 'g') + u'|' + QString::number(AWidth, 'g') +
                        u'x' + QString::number(AHeight, 'g');
    std::scoped_lock lock(probe.Lock);
    TfvProbeStat& s = probe.Stats[key];
    ++s.Count;
    s.Ticks += ANs;
  });
  return true;
}

bool TfvLayoutProbe::Active()
{
  std::scoped_lock lock(Probe().Lock);
  return Probe().On;
}

TfvProbeStat ProbeStat(const QString& AKey)
{
  std::scoped_lock lock(Probe().Lock);
  // An unknown key yields zero figures and adds no entry.
  return Probe().Stats.value(AKey);
}

QStringList ProbeReport(int ATop)
{
  TProbe& p = Probe();
  std::scoped_lock lock(p.Lock);
  if (!p.Exists) return {};
  int64_t count = 0, ticks = 0;
  std::vector<std::pair<QString, TfvProbeStat>> entries;
  for (auto it = p.Stats.cbegin(); it != p.Stats.cend(); ++it) {
    count += it.value().Count;
    ticks += it.value().Ticks;
    entries.emplace_back(it.key(), it.value());
  }
  // Equal times fall back to the key, since the hash's own order isn't stable between runs.
  std::sort(entries.begin(), entries.end(), [](const auto& A, const auto& B) {
    return A.second.Ticks != B.second.Ticks ? A.second.Ticks > B.second.Ticks : A.first < B.first;
  });
  QStringList lines;
  // Nanoseconds are summed first and then cut to whole milliseconds, so 2,500,000 shows as 2.
  lines << QStringLiteral("  Textlayouts neu gesetzt: %1, %2 ms, %3 verschiedene")
               .arg(count)
               .arg(ticks / 1000000)
               .arg(entries.size());
  // An ATop of zero or less leaves just the summary line. The key is appended outside the format
  // string, so percent signs in it stay literal.
  for (int i = 0; i < ATop && i < int(entries.size()); ++i)
    lines << QString::asprintf("    %5lld ms %4dx  ", static_cast<long long>(entries[i].second.Ticks / 1000000),
                               entries[i].second.Count) +
                 entries[i].first;
  return lines;
}
