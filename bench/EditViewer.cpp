// deps: fv_html_viewer fv_html_dom Qt6::Widgets Qt6::Gui
// Relayout per edit in an editable viewport (offscreen) on a generated document of about 1 MB
// (paragraphs of words, some with inline markup): characters typed one at a time at the end of a
// paragraph in the middle, each applied in place (TryApplyEditableTextReplacement, whose
// incremental relayout lays out only the edited paragraph) against the full rebuild a host
// would otherwise do (LoadHtml of the new document) and against a relayout of the whole scene
// from the same blocks (RelayoutDocument). The host's own edit (ReplaceEditorRangeById,
// ToHtml) is outside the timings. Best of three each. A run in which an in-place edit is
// declined ends the program with exit code 1. Prints "incremental full-load full-relayout
// ratio-load ratio-relayout partial-edits" (seconds per edit, then the ratios incremental /
// full and the number of the six edits the partial relayout took); each run's time and the last
// in-place trace go to standard error, with the time the caret placement after an edit takes (it
// needs the selection tokens). An optional argument sets the number of runs (3).
#include "bench/FvBenchHtml.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kEdits = 6;
constexpr int kTargetBytes = 1 << 20;

QString MakeDocument()
{
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                                       "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "magna"};
  QString Body;
  unsigned Seed = 4711;
  for (int P = 0; Body.size() < kTargetBytes; ++P) {
    QString Text;
    while (Text.size() < 160) {
      Seed = Seed * 1103515245u + 12345u;
      Text += QLatin1String(kWords[(Seed >> 16) % 16]) + u' ';
    }
    Text.chop(1);
    Body += P % 9 == 4 ? QStringLiteral("<p>%1 <b>fett</b> Ende</p>").arg(Text) : QStringLiteral("<p>%1</p>").arg(Text);
  }
  return QStringLiteral("<html><body>") + Body + QStringLiteral("</body></html>");
}

double Seconds(std::chrono::steady_clock::time_point A)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - A).count();
}

struct TRun {
  double Incremental = 0;
  double FullLoad = 0;
  double FullRelayout = 0;
  double Tokens = 0;  // the selection token query after each in-place edit
  int Partial = 0;
  bool Declined = false;
};

TRun RunOnce(const QString& AHtml)
{
  TRun R;
  const auto Doc = THtmlDomDocument::Parse(AHtml);
  // Shown in its serialised form, as every edit hands it back.
  Doc->MarkModified();
  const QString Shown = Doc->ToHtml();
  std::vector<THtmlNode*> Texts;
  for (THtmlNode* N : EditableTextNodes(*Doc))
    if (N->Text.size() > 100) Texts.push_back(N);
  THtmlNode* Target = Texts[Texts.size() / 2];
  THtmlViewerViewport Patched, Full;
  for (THtmlViewerViewport* V : {&Patched, &Full}) {
    V->resize(824, 600);
    V->SetEditable(true);
    V->LoadHtml(Shown);
  }
  // The host has placed the caret once before typing starts.
  Patched.EnsureSelectionTokens();
  for (int I = 0; I < kEdits; ++I) {
    const uint64_t Id = Target->NodeId;
    const int Offset = int(Target->Text.size());
    const THtmlTextSourceRange Range{Id, Offset, Id, Offset};
    const QString Key = I % 6 == 5 ? QStringLiteral(" ") : QString(QChar(u'a' + I % 26));
    THtmlNode* Caret = nullptr;
    int CaretOffset = 0;
    if (!ReplaceEditorRangeById(*Doc, Id, Offset, Id, Offset, Key, Caret, CaretOffset)) {
      R.Declined = true;
      return R;
    }
    const QString Html = Doc->ToHtml();
    auto T0 = std::chrono::steady_clock::now();
    if (!Patched.TryApplyEditableTextReplacement(Range, Key, Html, false)) R.Declined = true;
    R.Incremental += Seconds(T0);
    if (Patched.LastLayoutUsedPartialUpdate()) ++R.Partial;
    // The host puts the caret after the typed key; that needs the selection tokens, which an
    // edit leaves to be rebuilt.
    T0 = std::chrono::steady_clock::now();
    Patched.RestoreSelectionSourceRange(THtmlTextSourceRange{Id, Offset + 1, Id, Offset + 1});
    R.Tokens += Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    Full.LoadHtml(Html);
    R.FullLoad += Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    Full.RelayoutDocument();
    R.FullRelayout += Seconds(T0);
  }
  std::fprintf(stderr,
               "last in-place trace: %s\nlast paint layers: %s\ncaret placement after an edit: %.6f s (token "
               "list builds: %llu)\n",
               qPrintable(Patched.LastLoadTrace()), qPrintable(Patched.Scene().LastPaintLayersTrace),
               R.Tokens / kEdits, (unsigned long long)Patched.SelectionTokenBuildCount());
  R.Incremental /= kEdits;
  R.FullLoad /= kEdits;
  R.FullRelayout /= kEdits;
  return R;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const QString Html = MakeDocument();
  TRun Best;
  Best.Incremental = Best.FullLoad = Best.FullRelayout = 1e30;
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  for (int K = 0; K < Runs; ++K) {
    const auto T0 = std::chrono::steady_clock::now();
    const TRun R = RunOnce(Html);
    std::fprintf(stderr, "run %d: %.1f s\n", K, Seconds(T0));
    if (R.Declined) {
      std::fprintf(stderr, "an in-place edit was declined\n");
      return 1;
    }
    Best.Incremental = std::min(Best.Incremental, R.Incremental);
    Best.FullLoad = std::min(Best.FullLoad, R.FullLoad);
    Best.FullRelayout = std::min(Best.FullRelayout, R.FullRelayout);
    Best.Partial = R.Partial;
  }
  std::printf("%.6f %.6f %.6f %.4f %.4f %d\n", Best.Incremental, Best.FullLoad, Best.FullRelayout,
              Best.Incremental / Best.FullLoad, Best.Incremental / Best.FullRelayout, Best.Partial);
  return 0;
}
