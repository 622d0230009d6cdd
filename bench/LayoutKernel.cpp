// deps: fv_html_kernel fv_html_layout Qt6::Gui
// The layout kernel over generated flex trees: a column container of ROWS row containers with
// ITEMS fixed-size items each (the first item of a row nested DEPTH levels further down), the
// same trees yoga-layout-bench.mjs builds for yoga-layout. One warm-up run, then the best of
// three wall times in seconds of RUNS kernel runs each; prints "seconds items".
// Usage: LayoutKernel ROWS ITEMS DEPTH RUNS
//
// "--block-flow" (the block flow oracle's pages) and "--tables" (24 generated tables of
// fixed-size cells) time one layout of every page of the set at 800 px instead, ours against
// Chromium's in 800 px frames, each page the median of 11 batches of repeated layouts: ours
// RunLayoutKernel over blocks built once; Chromium's the forced layout (body.offsetHeight) of
// the fresh nodes after the body's innerHTML is set again and their style computed; beside it
// the same with their style, and a relayout after a width change of the root. Prints
// "ours chromiumLayout chromiumStyleAndLayout chromiumRelayout pages blocks" (seconds for the
// whole set; the Chromium figures are 0 without chromium).

#include "bench/FvBenchHtml.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/tests/FvHtml.Kernel.BlockFlow.Pages.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kPageWidth = 800;

// A table of fixed-size empty cells: 3 to 9 columns of 24 to 80 px, 4 to 40 rows of 16 to 44
// px, a header row, a few cells spanning two columns; both border models.
QString FixedCellTable(int ASeed)
{
  uint32_t S = 2654435761u * uint32_t(ASeed + 1);
  auto Next = [&S] { S = S * 1664525u + 1013904223u; return S >> 8; };
  const int Cols = 3 + int(Next() % 7), Rows = 4 + int(Next() % 37);
  std::vector<int> Widths;
  for (int C = 0; C < Cols; ++C) Widths.push_back(24 + 8 * int(Next() % 8));
  QString H = QStringLiteral("<table id=\"t\" border=\"1\" cellspacing=\"%1\" cellpadding=\"2\"%2>")
                  .arg(ASeed % 3)
                  .arg(ASeed % 2 ? QStringLiteral(" style=\"border-collapse:collapse\"") : QString());
  for (int R = -1; R < Rows; ++R) {
    const int Height = 16 + 4 * int(Next() % 8);
    H += QStringLiteral("<tr>");
    for (int C = 0; C < Cols; ++C) {
      const char* Tag = R < 0 ? "th" : "td";
      if (R >= 0 && C + 1 < Cols && Next() % 11 == 0) {
        H += QStringLiteral("<td colspan=\"2\" style=\"width:%1px;height:%2px\"></td>").arg(Widths[C] + Widths[C + 1]).arg(Height);
        ++C;
        continue;
      }
      H += QStringLiteral("<%1 style=\"width:%2px;height:%3px\"></%1>").arg(QLatin1String(Tag)).arg(Widths[C]).arg(Height);
    }
    H += QStringLiteral("</tr>");
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + H +
         QStringLiteral("</table></body></html>");
}

// Seconds of one run of AWork: the median of 11 batches, a batch as many runs as the first
// millisecond took.
template <class F> double MedianRunSeconds(F AWork)
{
  using TClock = std::chrono::steady_clock;
  const auto Since = [](TClock::time_point A) { return std::chrono::duration<double>(TClock::now() - A).count(); };
  int N = 0;
  const auto C0 = TClock::now();
  do {
    AWork();
    ++N;
  } while (Since(C0) < 1e-3);
  std::vector<double> T;
  for (int B = 0; B < 11; ++B) {
    const auto T0 = TClock::now();
    for (int K = 0; K < N; ++K) AWork();
    T.push_back(Since(T0) / N);
  }
  std::nth_element(T.begin(), T.begin() + 5, T.end());
  return T[5];
}

// What a frame script times: a forced layout (body.offsetHeight) after the root's width changed
// (800 and 799 px in turn); the layout of fresh nodes, the body's innerHTML set again and its
// style and layout tree brought up to date before the clock runs (getComputedStyle); and the
// style, layout tree and layout of the fresh nodes together.
enum class TChromiumPass { Relayout, FreshLayout, FreshStyleAndLayout };

// Per frame, as MedianRunSeconds with batches of as many runs as 3 ms took (the page's clock
// ticks in 0.1 ms): the median of the timed work less the median of the work before it.
QString ChromiumFrameScript(TChromiumPass APass)
{
  const char* const Pair = APass == TChromiumPass::Relayout      ? "relayout, () => 0"
                           : APass == TChromiumPass::FreshLayout ? "full, styled"
                                                                 : "full, set";
  return QStringLiteral(
             "const html = d.body.innerHTML; let k = 0;"
             " const set = () => { d.body.innerHTML = html; };"
             " const styled = () => { set(); return d.defaultView.getComputedStyle(d.body.lastElementChild || d.body).color; };"
             " const full = () => { set(); return d.body.offsetHeight; };"
             " const relayout = () => { d.documentElement.style.width = (++k & 1) ? '799px' : ''; return d.body.offsetHeight; };"
             " const median = (f, n) => { const t = [];"
             "  for (let b = 0; b < 11; ++b) { const t0 = performance.now(); for (let i = 0; i < n; ++i) f();"
             "   t.push((performance.now() - t0) / n); }"
             "  t.sort((x, y) => x - y); return t[5]; };"
             " const timed = (f, before) => { d.body.offsetHeight; let n = 0; const c0 = performance.now();"
             "  do { f(); ++n; } while (performance.now() - c0 < 3);"
             "  return median(f, n) - median(before, n); };"
             " const ms = timed(") +
         QLatin1String(Pair) +
         QStringLiteral(");"
                        " d.documentElement.style.width = ''; d.body.offsetHeight;"
                        " total += Math.max(ms, 0) / 1000;");
}

int RunFixtureSet(const std::vector<QString>& APages)
{
  double Ours = 0;
  size_t Sink = 0;
  qsizetype Blocks = 0;
  for (const QString& Page : APages) {
    const QList<THtmlLayoutBlock> B = BuildHtmlLayout(Page, kPageWidth, 0, QString());
    Blocks += B.size();
    Ours += MedianRunSeconds([&] { Sink += size_t(RunLayoutKernel(B, kPageWidth).Fragments.size()); });
  }
  const double Fresh = FvBenchChromiumSeconds(APages, kPageWidth, ChromiumFrameScript(TChromiumPass::FreshLayout));
  const double WithStyle = FvBenchChromiumSeconds(APages, kPageWidth, ChromiumFrameScript(TChromiumPass::FreshStyleAndLayout));
  const double Relayout = FvBenchChromiumSeconds(APages, kPageWidth, ChromiumFrameScript(TChromiumPass::Relayout));
  std::printf("%.7f %.7f %.7f %.7f %zu %lld\n", Ours, Fresh, WithStyle, Relayout, APages.size(), static_cast<long long>(Blocks));
  return Sink == 0;
}

int FixtureSetMain(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  std::vector<QString> Pages;
  if (std::strcmp(argv[1], "--block-flow") == 0)
    for (const TFlowPage& P : kFlowPages) Pages.push_back(FlowPageHtml(P.Body));
  else
    for (int I = 0; I < 24; ++I) Pages.push_back(FixedCellTable(I));
  return RunFixtureSet(Pages);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && (std::strcmp(argv[1], "--block-flow") == 0 || std::strcmp(argv[1], "--tables") == 0))
    return FixtureSetMain(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: LayoutKernel ROWS ITEMS DEPTH RUNS | --block-flow | --tables\n");
    return 2;
  }
  const int Rows = std::atoi(argv[1]), Items = std::atoi(argv[2]), Depth = std::atoi(argv[3]), Runs = std::atoi(argv[4]);
  QList<THtmlLayoutBlock> Blocks;
  int Serial = 0;
  const auto Container = [&](const QString& APath, const QString& AParent, bool ARow) {
    THtmlLayoutBlock C;
    C.Kind = mlbContainer;
    C.IsFlexContainer = true;
    C.EstablishesFormattingContext = true;
    C.FlexDirection = ARow ? mfdRow : mfdColumn;
    C.FlexWrap = ARow ? mfwWrap : mfwNoWrap;
    C.FlexGap = 4;
    C.FlexShrink = 1;
    C.SourceNodePath = APath;
    C.ParentNodePath = AParent;
    Blocks << C;
  };
  std::function<void(const QString&, int)> Row = [&](const QString& APath, int ALevel) {
    for (int I = 0; I < Items; ++I) {
      const QString Path = APath + QStringLiteral("/div[%1]").arg(I);
      if (I == 0 && ALevel < Depth) {
        Container(Path, APath, true);
        Row(Path, ALevel + 1);
        continue;
      }
      const int S = Serial++;
      THtmlLayoutBlock B;
      B.Kind = mlbContainer;
      B.SourceNodePath = Path;
      B.ParentNodePath = APath;
      B.WidthPx = float(20 + (S * 7) % 50);
      B.HeightPx = float(10 + (S * 13) % 30);
      B.FlexGrow = float(S % 3);
      B.FlexShrink = 1;
      Blocks << B;
    }
  };
  Container(QStringLiteral("body[1]/div[0]"), QString(), false);
  for (int R = 0; R < Rows; ++R) {
    const QString Path = QStringLiteral("body[1]/div[0]/div[%1]").arg(R);
    Container(Path, QStringLiteral("body[1]/div[0]"), true);
    Row(Path, 0);
  }
  size_t Sink = 0;
  const auto Run = [&] {
    for (int K = 0; K < Runs; ++K) Sink += size_t(RunLayoutKernel(Blocks, 1000).Fragments.size());
  };
  Run();
  double Best = 1e30;
  for (int K = 0; K < 3; ++K) {
    const auto T0 = std::chrono::steady_clock::now();
    Run();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
  }
  std::printf("%.4f %lld\n", Best, static_cast<long long>(Blocks.size()));
  return Sink == 0;
}
