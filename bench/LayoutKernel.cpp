// deps: fv_html_kernel Qt6::Core
// The layout kernel over generated flex trees: a column container of ROWS row containers with
// ITEMS fixed-size items each (the first item of a row nested DEPTH levels further down), the
// same trees yoga-layout-bench.mjs builds for yoga-layout. One warm-up run, then the best of
// three wall times in seconds of RUNS kernel runs each; prints "seconds items".
// Usage: LayoutKernel ROWS ITEMS DEPTH RUNS

#include "html/kernel/FvHtml.Kernel.Driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

int main(int argc, char** argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: LayoutKernel ROWS ITEMS DEPTH RUNS\n");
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
