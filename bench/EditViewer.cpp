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
// needs the selection tokens) and that of one Enter at the end of the paragraph, applied in place
// (TryApplyEditableStructuralFragment) and by a full load. An optional argument sets the number
// of runs (3).
//
// With "--typing FILE": time per key while typing 1,000 characters (words and blanks) at the end
// of the middle paragraph of a small editable page (writes the page to FILE for
// bench/playwright-editable.mjs, which types the same text into Chromium's contenteditable).
// Each key goes to the canvas as a key press (the viewer's key path, the edit action, a host that
// applies it with the editing model, the in-place update or its full-load fallback, the caret
// placed again), then the canvas paints at once what the key asked to repaint, as the event
// loop would. Best of three runs, a fresh viewer each.
// Prints "per-key per-key-without-paint full-loads" (seconds; the keys the in-place update
// declined). Exit code 1 when the paragraph does not end with the typed text, 2 when the page
// cannot be written. Each run's line on standard error counts the scenes built again for the
// scroll-bar strip and the keys whose in-place update rebuilt the whole scene; with
// FV_EDIT_STRIP_LOG set, each key that built a strip scene is listed with the reason, with
// FV_EDIT_REBUILD_LOG each key that rebuilt the scene with the partial relayout's reason.
//
// With "--table": time per key in a table of 10^4 cells (2,500 rows of four) below a paragraph:
// Enter at the end of the last cell (its text becomes two paragraphs) and then Tab there (a new
// row), each applied in place (TryApplyEditableStructuralFragment, the table as the host's
// fragment) against a full load of the host's new document. Best of three runs (or of the
// number given after "--table"). Prints
// "enter-incremental enter-full tab-incremental tab-full ratio-enter ratio-tab" (seconds per key,
// then incremental / full). Exit code 1 when a key is declined in place or its patched scene
// differs from the full load's (scene dump).
#include "bench/FvBenchHtml.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  double Enter = 0;  // one Enter at the end of the paragraph, in place and by a full load
  double EnterFullLoad = 0;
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
  {
    // Enter at the end of the edited paragraph: the structural update against the full load.
    const uint64_t Id = Target->NodeId;
    const int Offset = int(Target->Text.size());
    THtmlNode* Caret = nullptr;
    int CaretOffset = 0;
    if (InsertParagraphBreakById(*Doc, Id, Offset, Id, Offset, Caret, CaretOffset) && Caret) {
      int64_t Flat = CaretOffset;
      for (const THtmlNode* N : EditableTextNodes(*Doc)) {
        if (N == Caret) break;
        Flat += N->Text.size();
      }
      const QString Html = Doc->ToHtml();
      const auto Fresh = THtmlDomDocument::Parse(Html);
      const THtmlNode* Placed = nullptr;
      for (const THtmlNode* N : EditableTextNodes(*Fresh)) {
        if (Flat < N->Text.size() || (Flat == N->Text.size() && CaretOffset != 0)) {
          Placed = N;
          break;
        }
        Flat -= N->Text.size();
      }
      const THtmlNode* Block = Placed;
      while (Block && !Block->IsElement(u"p")) Block = Block->Parent;
      if (Block && Block->Parent) {
        QString Fragment = NodeToHtml(Block);
        const auto& Siblings = Block->Parent->Children;
        for (size_t I = 1; I < Siblings.size(); ++I)
          if (Siblings[I].get() == Block) Fragment.prepend(NodeToHtml(Siblings[I - 1].get()));
        const THtmlTextSourceRange Range{Id, Offset, Id, Offset};
        const THtmlTextSourceRange CaretRange{Placed->NodeId, int(Flat), Placed->NodeId, int(Flat)};
        auto T0 = std::chrono::steady_clock::now();
        const bool InPlace = Patched.TryApplyEditableStructuralFragment(Range, CaretRange, Html, Fragment);
        R.Enter = Seconds(T0);
        T0 = std::chrono::steady_clock::now();
        Full.LoadHtml(Html);
        R.EnterFullLoad = Seconds(T0);
        std::fprintf(stderr, "enter in place (%s): %.6f s, full load %.6f s, %.4f\n", InPlace ? "applied" : "declined",
                     R.Enter, R.EnterFullLoad, R.Enter / R.EnterFullLoad);
      }
    }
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

// ---- Typing per key ----

constexpr int kTypedKeys = 1000;

// A mail-sized editable page: eight paragraphs of about 200 characters.
QString TypingPage()
{
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
  QString Body;
  unsigned Seed = 17;
  for (int P = 0; P < 8; ++P) {
    QString Text;
    while (Text.size() < 200) {
      Seed = Seed * 1103515245u + 12345u;
      Text += QLatin1String(kWords[(Seed >> 16) % 8]) + u' ';
    }
    Text.chop(1);
    Body += QStringLiteral("<p>%1</p>").arg(Text);
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                        "<body style=\"margin:8px;font-family:Arial;font-size:16px\">"
                        "<div id=e contenteditable=\"true\">") +
         Body + QStringLiteral("</div></body></html>");
}

// The same text bench/playwright-editable.mjs types.
QString TypedText()
{
  static const char* const kWords[] = {"edit", "viewer", "typing", "caret", "key", "press", "text", "line"};
  QString Text;
  for (int I = 0; Text.size() < kTypedKeys; ++I) Text += QLatin1String(kWords[I % 8]) + u' ';
  return Text.left(kTypedKeys);
}

struct TTypingRun {
  double PerKey = 0;
  double WithoutPaint = 0;
  int FullLoads = 0;
  int StripBuilds = 0;  // scenes built again for the scroll-bar strip
  int StripKeys = 0;    // keys that built one
  int SceneRebuilds = 0;  // keys whose in-place update rebuilt the whole scene
  bool Typed = false;
};

// A host as an application would have one: its own document, edited with the editing model,
// offered to the viewport's in-place update and loaded in full when that declines.
TTypingRun TypeOnce(const QString& AHtml, const QString& AText)
{
  TTypingRun R;
  THtmlViewerViewport V;
  V.resize(800, 600);
  V.SetEditable(true);
  V.show();
  std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(AHtml);
  Doc->MarkModified();
  const QString Shown = Doc->ToHtml();
  // The nodes as the viewer numbers them: a parse of the shown text.
  Doc = THtmlDomDocument::Parse(Shown);
  Doc->MarkModified();
  V.LoadHtml(Shown);
  QCoreApplication::processEvents();
  std::vector<THtmlNode*> Texts = EditableTextNodes(*Doc);
  if (Texts.size() < 8) return R;
  const int Target = int(Texts.size()) / 2;
  uint64_t TargetId = Texts[size_t(Target)]->NodeId;
  V.RestoreSelectionSourceRange({TargetId, int(Texts[size_t(Target)]->Text.size()), TargetId,
                                 int(Texts[size_t(Target)]->Text.size())});
  V.OnEditCommand = [&](QObject*, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                        const QString& AReplacement, bool& AAccepted) {
    AAccepted = false;
    if (AAction != heaReplaceText) return;
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    if (!ReplaceEditorRangeById(*Doc, ARange.StartNodeId, ARange.StartTextOffset, ARange.EndNodeId,
                                ARange.EndTextOffset, AReplacement, Caret, Offset) ||
        !Caret)
      return;
    const QString Html = Doc->ToHtml();
    if (!V.TryApplyEditableTextReplacement(ARange, AReplacement, Html, false)) {
      // The full load numbers the nodes anew: the host's document follows it, the caret found
      // again by its place in the editable text.
      int64_t Flat = 0;
      for (const THtmlNode* N : EditableTextNodes(*Doc)) {
        if (N == Caret) break;
        Flat += N->Text.size();
      }
      Flat += Offset;
      V.LoadHtml(Html);
      ++R.FullLoads;
      Doc = THtmlDomDocument::Parse(Html);
      Doc->MarkModified();
      Caret = nullptr;
      for (THtmlNode* N : EditableTextNodes(*Doc)) {
        if (Flat <= N->Text.size()) {
          Caret = N;
          Offset = int(Flat);
          break;
        }
        Flat -= N->Text.size();
      }
      if (!Caret) return;
    }
    V.RestoreSelectionSourceRange({Caret->NodeId, Offset, Caret->NodeId, Offset});
    TargetId = Caret->NodeId;
    AAccepted = true;
  };
  THtmlViewerCanvas* Canvas = V.Canvas();
  double Paint = 0;
  const bool LogStrip = qEnvironmentVariableIsSet("FV_EDIT_STRIP_LOG");
  const bool LogRebuilds = qEnvironmentVariableIsSet("FV_EDIT_REBUILD_LOG");
  const int32_t StripBefore = V.StripSceneBuilds();
  int KeyIndex = 0;
  const auto T0 = std::chrono::steady_clock::now();
  for (const QChar C : AText) {
    const int32_t KeyStrip = V.StripSceneBuilds();
    QKeyEvent Key(QEvent::KeyPress, C == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(C));
    QCoreApplication::sendEvent(Canvas, &Key);
    if (!V.LastLayoutUsedPartialUpdate()) {
      ++R.SceneRebuilds;
      if (LogRebuilds)
        std::fprintf(stderr, "key %d: scene rebuilt (%s)\n", KeyIndex, qPrintable(V.LastPartialLayoutRejectReason()));
    }
    // The paint the event loop would make next: what the key asked to repaint.
    const auto P0 = std::chrono::steady_clock::now();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    Paint += Seconds(P0);
    if (V.StripSceneBuilds() != KeyStrip) {
      ++R.StripKeys;
      if (LogStrip)
        std::fprintf(stderr, "key %d: %d strip builds (last: %s), content %d, view %d\n", KeyIndex,
                     V.StripSceneBuilds() - KeyStrip, V.LastStripSceneBuildReason(), V.Canvas()->height(),
                     V.viewport()->height());
    }
    ++KeyIndex;
  }
  const double Total = Seconds(T0);
  R.StripBuilds = V.StripSceneBuilds() - StripBefore;
  V.OnEditCommand = nullptr;
  R.PerKey = Total / AText.size();
  R.WithoutPaint = (Total - Paint) / AText.size();
  // The typed text ends the paragraph, blanks kept as the editing model keeps them.
  const THtmlNode* Node = Doc->FindNodeById(TargetId);
  QString Got = Node ? Node->Text : QString();
  Got.replace(QChar(0xA0), u' ');
  R.Typed = Got.endsWith(AText.trimmed()) || Got.endsWith(AText);
  return R;
}

int TypingMain(const char* APage)
{
  const QString Html = TypingPage();
  QFile File(QString::fromLocal8Bit(APage));
  if (!File.open(QIODevice::WriteOnly) || File.write(Html.toUtf8()) < 0) return 2;
  File.close();
  const QString Text = TypedText();
  TTypingRun Best;
  Best.PerKey = Best.WithoutPaint = 1e30;
  bool Typed = true;
  for (int K = 0; K < 3; ++K) {
    const TTypingRun R = TypeOnce(Html, Text);
    Typed = Typed && R.Typed;
    std::fprintf(stderr,
                 "typing run %d: %.6f s per key (%.6f without paint), %d full loads, %d scene rebuilds, %d strip scene "
                 "builds on %d keys\n",
                 K, R.PerKey, R.WithoutPaint, R.FullLoads, R.SceneRebuilds, R.StripBuilds, R.StripKeys);
    if (R.PerKey < Best.PerKey) Best = R;
  }
  std::printf("%.8f %.8f %d\n", Best.PerKey, Best.WithoutPaint, Best.FullLoads);
  std::fflush(stdout);
  return Typed ? 0 : 1;
}

// ---- Keys in a table of 10^4 cells ----

QString TablePage()
{
  QString Body = QStringLiteral("<p>above</p><table>");
  for (int R = 0; R < 2500; ++R) {
    Body += QStringLiteral("<tr>");
    for (int C = 0; C < 4; ++C) Body += QStringLiteral("<td>r%1c%2</td>").arg(R).arg(C);
    Body += QStringLiteral("</tr>");
  }
  return QStringLiteral("<html><body>") + Body + QStringLiteral("</table></body></html>");
}

// The caret's place in the editable text, found again in a parse of the new document (whose
// node ids a load gives).
bool CaretInParse(const THtmlDomDocument& AEdited, const THtmlNode* ACaret, int AOffset, const THtmlDomDocument& AFresh,
                  THtmlTextSourceRange& ARange)
{
  int64_t Flat = AOffset;
  for (const THtmlNode* N : EditableTextNodes(AEdited)) {
    if (N == ACaret) break;
    Flat += N->Text.size();
  }
  for (const THtmlNode* N : EditableTextNodes(AFresh)) {
    if (Flat <= N->Text.size()) {
      ARange = THtmlTextSourceRange{N->NodeId, int(Flat), N->NodeId, int(Flat)};
      return true;
    }
    Flat -= N->Text.size();
  }
  return false;
}

struct TTableRun {
  double Enter = 0, EnterFull = 0, Tab = 0, TabFull = 0;
  bool Ok = true;
};

TTableRun TableOnce(const QString& AHtml)
{
  TTableRun R;
  std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(AHtml);
  Doc->MarkModified();
  const QString Shown = Doc->ToHtml();
  Doc = THtmlDomDocument::Parse(Shown);
  Doc->MarkModified();
  THtmlViewerViewport Patched, Full;
  for (THtmlViewerViewport* V : {&Patched, &Full}) {
    V->resize(824, 600);
    V->SetEditable(true);
    V->LoadHtml(Shown);
  }
  const std::vector<THtmlNode*> Texts = EditableTextNodes(*Doc);
  const THtmlNode* Last = Texts.back();
  THtmlTextSourceRange At{Last->NodeId, int(Last->Text.size()), Last->NodeId, int(Last->Text.size())};
  Patched.RestoreSelectionSourceRange(At);
  for (const bool IsTab : {false, true}) {
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    bool Changed = true;
    const bool Edited =
        IsTab ? HandleStructuralTabById(*Doc, At.StartNodeId, At.StartTextOffset, false, Caret, Offset, Changed)
              : InsertParagraphBreakById(*Doc, At.StartNodeId, At.StartTextOffset, At.EndNodeId, At.EndTextOffset,
                                         Caret, Offset);
    const QString Html = Doc->ToHtml();
    std::unique_ptr<THtmlDomDocument> Fresh = THtmlDomDocument::Parse(Html);
    Fresh->MarkModified();
    THtmlTextSourceRange CaretRange;
    if (!Edited || !Changed || !Caret || !CaretInParse(*Doc, Caret, Offset, *Fresh, CaretRange)) {
      R.Ok = false;
      return R;
    }
    const THtmlNode* Table = Fresh->FindNodeById(CaretRange.StartNodeId);
    while (Table && !Table->IsElement(u"table")) Table = Table->Parent;
    const QString Fragment = Table ? NodeToHtml(Table) : QString();
    auto T0 = std::chrono::steady_clock::now();
    const bool InPlace = Patched.TryApplyEditableStructuralFragment(At, CaretRange, Html, Fragment);
    (IsTab ? R.Tab : R.Enter) = Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    Full.LoadHtml(Html);
    (IsTab ? R.TabFull : R.EnterFull) = Seconds(T0);
    // The dumps (outside the timings) show what either left undone: each then builds it.
    T0 = std::chrono::steady_clock::now();
    const QByteArray Ours = FvJsonWrite(BuildViewportSceneDumpJson(Patched));
    const double OursDump = Seconds(T0);
    T0 = std::chrono::steady_clock::now();
    const QByteArray Theirs = FvJsonWrite(BuildViewportSceneDumpJson(Full));
    const double TheirsDump = Seconds(T0);
    const bool Same = Ours == Theirs;
    std::fprintf(stderr, "%s: %s, scene %s (dumps %.6f s, full %.6f s); %s; cells reused so far %lld\n",
                 IsTab ? "tab" : "enter", InPlace ? "in place" : "declined", Same ? "equals the full load's" : "differs",
                 OursDump, TheirsDump, qPrintable(Patched.LastLoadTrace()), (long long)Patched.ReusedLayoutCellCount());
    R.Ok = R.Ok && InPlace && Same;
    if (!R.Ok) return R;
    Doc = std::move(Fresh);
    At = CaretRange;
    Patched.RestoreSelectionSourceRange(At);
  }
  return R;
}

int TableMain(int ARuns)
{
  const QString Html = TablePage();
  TTableRun Best;
  Best.Enter = Best.EnterFull = Best.Tab = Best.TabFull = 1e30;
  for (int K = 0; K < ARuns; ++K) {
    const TTableRun R = TableOnce(Html);
    if (!R.Ok) return 1;
    std::fprintf(stderr, "table run %d: enter %.6f s (full %.6f s), tab %.6f s (full %.6f s)\n", K, R.Enter,
                 R.EnterFull, R.Tab, R.TabFull);
    Best.Enter = std::min(Best.Enter, R.Enter);
    Best.EnterFull = std::min(Best.EnterFull, R.EnterFull);
    Best.Tab = std::min(Best.Tab, R.Tab);
    Best.TabFull = std::min(Best.TabFull, R.TabFull);
  }
  std::printf("%.6f %.6f %.6f %.6f %.4f %.4f\n", Best.Enter, Best.EnterFull, Best.Tab, Best.TabFull,
              Best.Enter / Best.EnterFull, Best.Tab / Best.TabFull);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--typing") == 0) return TypingMain(argv[2]);
  if (argc > 1 && std::strcmp(argv[1], "--table") == 0) return TableMain(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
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
