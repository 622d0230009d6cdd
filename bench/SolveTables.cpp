// deps: fv_html_scene fv_html_layout fv_html_kernel fv_html_css Qt6::Gui
// Solving tables: every table run of the pages named on the command line (their sheets put
// inline) and of 100 generated data tables (4 to 9 columns, 10 to 60 rows, header, numbers,
// wrapped text, a few spans), from their layout blocks at 640 px: the group pass and the
// automatic solve of every run, cold (metrics cache emptied, a width no pass has used) and with
// the metrics cache filled; against Chromium's forced layout of the same pages and tables in
// 640 px frames, timed in the page (per frame the best of three blocks of 20 layouts, over 20,
// summed; 0 without chromium). Each
// document is solved under one table text memo, as one scene build is.
// Then the nested scene build of the same pages: each body as the nested HTML of a 600 px
// container, with the page's style elements as the nesting context, cold (scene, layout and table
// metrics caches emptied, a width no pass has used) and warm (at 600 px after a filling pass).
// Prints "pagesCold pagesCached generatedCold generatedCached chromiumPages chromiumGenerated
// tables nestedCold nestedWarm" (seconds, the number of runs solved per pass, seconds). "--generated N" takes the first N
// generated tables only (for profiling). "--dump" prints instead every solved table of a cold, a
// cached and a second cold pass at another width (geometry, cell signatures and the keys the
// caches store them under), to compare the solves of two builds byte for byte.

#include "bench/FvBenchHtml.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/kernel/FvHtml.Kernel.Fragments.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct TDoc {
  QList<THtmlLayoutBlock> Blocks;
  std::vector<std::pair<int, int>> Runs;  // first block, count
};

TDoc MakeDoc(const QString& AHtml)
{
  TDoc D;
  D.Blocks = BuildHtmlLayout(AHtml, 640, 0, QString());
  for (int I = 0; I < D.Blocks.size();) {
    if (D.Blocks[I].Kind != mlbTableRow || D.Blocks[I].TableKey.trimmed().isEmpty()) {
      ++I;
      continue;
    }
    int End = I + 1;
    while (End < D.Blocks.size() && D.Blocks[End].Kind == mlbTableRow &&
           D.Blocks[End].TableKey.compare(D.Blocks[I].TableKey, Qt::CaseInsensitive) == 0)
      ++End;
    D.Runs.emplace_back(I, End - I);
    I = End;
  }
  return D;
}

QString GeneratedTable(int ASeed)
{
  const char* kWords[] = {"Invoice", "shipment", "Lieferung", "net", "amount", "Rechnungsnummer", "due", "paid", "open",
                          "customer", "order", "quantity", "unit", "price", "discount", "tax", "total", "Bemerkung"};
  uint32_t S = 2654435761u * uint32_t(ASeed + 1);
  auto Next = [&S] { S = S * 1664525u + 1013904223u; return S >> 8; };
  const int Cols = 4 + int(Next() % 6), Rows = 10 + int(Next() % 51);
  QString H = QStringLiteral("<table border=1 cellspacing=0 cellpadding=4 style='border-collapse:collapse'><tr>");
  for (int C = 0; C < Cols; ++C) H += QStringLiteral("<th>%1 %2</th>").arg(QLatin1String(kWords[Next() % 18])).arg(C);
  H += QStringLiteral("</tr>");
  for (int R = 0; R < Rows; ++R) {
    H += QStringLiteral("<tr>");
    for (int C = 0; C < Cols; ++C) {
      if (C == 0 && R % 17 == 5 && Cols > 4) {
        H += QStringLiteral("<td colspan=2>%1 %2</td>").arg(QLatin1String(kWords[Next() % 18])).arg(R);
        ++C;
        continue;
      }
      if (Next() % 3 == 0) {
        QString Text;
        for (int W = int(Next() % 7); W >= 0; --W) Text += QLatin1String(kWords[Next() % 18]) + u' ';
        H += QStringLiteral("<td>") + Text + QStringLiteral("</td>");
      } else {
        H += QStringLiteral("<td style='text-align:right'>%1,%2</td>").arg(Next() % 100000).arg(Next() % 100, 2, 10, QChar(u'0'));
      }
    }
    H += QStringLiteral("</tr>");
  }
  return QStringLiteral("<!doctype html><html><body>") + H + QStringLiteral("</table></body></html>");
}

size_t SolveAll(const std::vector<TDoc>& ADocs, float AWidth)
{
  const THtmlLayoutKernel Empty;
  size_t Solved = 0;
  for (const TDoc& D : ADocs) {
    const THtmlTableMeasureScope Memo;  // one scene build's text memo, as the viewer holds it
    const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(D.Blocks, AWidth, false);
    for (const auto& [First, Count] : D.Runs) {
      THtmlSolvedTableLayout L;
      SolveAutoTableLayout(L, D.Blocks.mid(First, Count), 0, 0, AWidth, 0, AWidth, &Map, nullptr, Empty, First);
      Solved += L.CellRects.isEmpty() ? 0 : 1;
    }
  }
  return Solved;
}

QString Numbers(const QList<float>& AValues)
{
  QString S;
  for (float V : AValues) S += QString::asprintf(" %.9g", double(V));
  return S;
}

QString RectText(const QRectF& R) { return QString::asprintf("%.9g,%.9g,%.9g,%.9g", R.x(), R.y(), R.width(), R.height()); }

void DumpAll(const std::vector<TDoc>& ADocs, float AWidth, const char* APass)
{
  const THtmlLayoutKernel Empty;
  for (size_t D = 0; D < ADocs.size(); ++D) {
    const THtmlTableMeasureScope Memo;
    const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(ADocs[D].Blocks, AWidth, false);
    for (const auto& [First, Count] : ADocs[D].Runs) {
      const QList<THtmlLayoutBlock> Rows = ADocs[D].Blocks.mid(First, Count);
      THtmlSolvedTableLayout L;
      SolveAutoTableLayout(L, Rows, 0, 0, AWidth, 0, AWidth, &Map, nullptr, Empty, First);
      QString S = QString::asprintf("%s doc %zu run %d rect %s\n", APass, D, First, qPrintable(RectText(L.Rect)));
      S += QStringLiteral(" keys ") + TableMetricsKey(Rows, AWidth) + u' ' + TableCellWidthsKey(Rows) + u'\n';
      S += QStringLiteral(" cols") + Numbers(L.TableColumnWidths) + QStringLiteral("\n rows") + Numbers(L.SolverTrace.RowHeights);
      S += QStringLiteral("\n source ") + L.SolverTrace.WidthSource + u'\n';
      for (const QRectF& R : L.TableRowRects) S += QStringLiteral(" row ") + RectText(R) + u'\n';
      for (qsizetype C = 0; C < L.TableCells.size(); ++C) {
        const THtmlPaintTableCellMeta& M = L.TableCells[C];
        S += QString::asprintf(" cell %d/%d/%d %s ", M.RowIndex, M.ColumnIndex, M.ColSpan, qPrintable(RectText(M.Rect))) +
             M.ContentResumeSignature + u' ' + CellMeasureSignature(L.CellItems[C], L.Cells[C]) + u' ' +
             CellHeightKey(L.CellItems[C], float(M.Rect.width())) + u' ' + M.TextSnippet + u'\n';
      }
      std::fputs(S.toUtf8().constData(), stdout);
    }
  }
}

// A page's body as nested HTML, and its style elements as the nesting context's.
struct TNestedPage {
  QString Body, Styles;
};

TNestedPage NestedPage(const QString& AHtml)
{
  static const QRegularExpression Body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch M = Body.match(AHtml);
  return {M.hasMatch() ? M.captured(1) : AHtml, ExtractEmbeddedStyleBlock(AHtml)};
}

size_t BuildNestedScenes(const std::vector<TNestedPage>& APages, float AWidth)
{
  size_t Items = 0;
  for (const TNestedPage& P : APages) {
    const THtmlNestingContextScope Context(P.Styles, AWidth, nullptr);
    Items += size_t(ResolveNestedScene(P.Body, AWidth, nullptr).Items.size());
  }
  return Items;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<QString> pages, generated;
  int generatedCount = 100;
  bool dump = false;
  int repeat = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0) dump = true;
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--generated") == 0 && i + 1 < argc) generatedCount = std::clamp(std::atoi(argv[++i]), 0, 100);
    else pages.push_back(FvBenchReadPage(argv[i]));
  }
  for (int i = 0; i < generatedCount; ++i) generated.push_back(GeneratedTable(i));
  std::vector<TDoc> pageDocs, genDocs;
  size_t runs = 0;
  for (const QString& p : pages) runs += (pageDocs.emplace_back(MakeDoc(p))).Runs.size();
  for (const QString& g : generated) runs += (genDocs.emplace_back(MakeDoc(g))).Runs.size();

  if (dump) {
    for (const std::vector<TDoc>* docs : {&pageDocs, &genDocs}) {
      ClearTableGroupMetricsCache();
      DumpAll(*docs, 640.01f, "cold");
      DumpAll(*docs, 640.01f, "cached");
      DumpAll(*docs, 640.02f, "cold2");
    }
    return 0;
  }

  size_t sink = 0;
  if (repeat > 0) {
    std::vector<double> times;
    for (int k = 0; k < repeat; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      ClearTableGroupMetricsCache();
      sink += SolveAll(genDocs, 640.01f + 0.01f * float(k));
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f %.4f %zu\n", times.front(), times[times.size() / 2], sink);
    return 0;
  }
  // Widths a hundredth of a pixel apart are new metrics keys and solve alike.
  const auto Cold = [&](const std::vector<TDoc>& ADocs) {
    return FvBenchBestOfThree([&](int k) {
      ClearTableGroupMetricsCache();
      sink += SolveAll(ADocs, 640.01f + 0.01f * float(k));
    });
  };
  const auto Cached = [&](const std::vector<TDoc>& ADocs) {
    ClearTableGroupMetricsCache();
    sink += SolveAll(ADocs, 640);  // fills the metrics cache
    return FvBenchBestOfThree([&](int) { sink += SolveAll(ADocs, 640); });
  };
  const double pagesCold = Cold(pageDocs), pagesCached = Cached(pageDocs);
  const double genCold = Cold(genDocs), genCached = Cached(genDocs);

  // The page's clock counts in steps of 0.1 ms, about what one table's layout takes: each timed
  // block forces 20 layouts (a narrower width, then the frame's own, ten times) and counts a
  // twentieth of the best of three blocks.
  const QString frameScript =
      QStringLiteral("d.body.offsetHeight; let best = 1e30;"
                     " for (let k = 0; k < 3; ++k) { const t0 = performance.now();"
                     "  for (let j = 0; j < 10; ++j) { d.documentElement.style.width = (639 - j) + 'px'; d.body.offsetHeight;"
                     "   d.documentElement.style.width = ''; d.body.offsetHeight; }"
                     "  best = Math.min(best, (performance.now() - t0) / 20); }"
                     " total += best / 1000;");
  const double chromiumPages = pages.empty() ? 0 : FvBenchChromiumSeconds(pages, 640, frameScript);
  const double chromiumGen = FvBenchChromiumSeconds(generated, 640, frameScript);

  std::vector<TNestedPage> nested;
  for (const QString& p : pages) nested.push_back(NestedPage(p));
  const double nestedCold = FvBenchBestOfThree([&](int k) {
    ClearSceneCaches();
    ClearHtmlLayoutCache();
    ClearTableGroupMetricsCache();
    sink += BuildNestedScenes(nested, 600.01f + 0.01f * float(k));
  });
  sink += BuildNestedScenes(nested, 600);  // fills the caches
  const double nestedWarm = FvBenchBestOfThree([&](int) { sink += BuildNestedScenes(nested, 600); });
  std::printf("%.4f %.4f %.4f %.4f %.4f %.4f %zu %.4f %.4f\n", pagesCold, pagesCached, genCold, genCached, chromiumPages,
              chromiumGen, runs + (sink & 0), nestedCold, nestedWarm);
  return 0;
}
