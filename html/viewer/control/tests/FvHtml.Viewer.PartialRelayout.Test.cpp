// In-place editable updates and the partial relayout behind them: after every step of generated
// edit sequences (typing at a line end, inside a line, in a table cell, deleting until a block
// shrinks, typing until it wraps) the patched viewport's scene dump equals, byte for byte, the
// dump of a viewport that loads the host's new HTML in full; the fast path is really taken; and
// the edits the in-place path declines leave the viewport as it was.
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.SelectionIndex.h"
#include "html/viewer/images/FvHtml.Viewer.ImageQueue.h"
#include "platform/testing/FvTestUtil.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void RunQueuedWork()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

class PartialRelayoutTest : public testing::Test {
protected:
  void SetUp() override
  {
    ClearSceneCaches();
    RunQueuedWork();
  }
  void TearDown() override { RunQueuedWork(); }
};

// One generated sequence: the document, the unique text whose node is edited, and the steps.
struct TEditStep {
  int Offset;  // in the node's text; -1: its end
  int Delete;  // characters removed after Offset
  std::string Insert;
};
struct TEditSequence {
  const char* Name;
  const char* Html;
  const char* Node;
  std::vector<TEditStep> Steps;
  bool ExpectPartial;  // at least one step takes the partial relayout
  bool ExpectPatched;  // ... and patches the paint structures in place
  // 1: some step lays out only the last line of its paragraph again; -1: none does; 0: either.
  int LastLine = 0;
  // Every step is applied in place, also those that move what follows the paragraph (a line
  // wrapped) and those where only the layout kernel's estimate wraps; some step does each.
  bool WrapsInPlace = false;
};

const char* const kParagraphs =
    "<html><body><h1>Titel</h1><p>Erster Absatz mit etwas Text.</p>"
    "<p>Zweiter Absatz am Ende</p><p>Dritter Absatz darunter.</p><ul><li>Punkt eins</li><li>Punkt zwei</li></ul>"
    "<p>Letzter Absatz.</p></body></html>";
const char* const kTable =
    "<html><body><p>Vor der Tabelle.</p><table border=1><tr><td>Zelle eins</td><td>Zwei</td></tr>"
    "<tr><td>Drei</td><td>Vier vier</td></tr></table><p>Nach der Tabelle.</p></body></html>";

std::vector<TEditStep> Typed(int AOffset, const char* AText)
{
  std::vector<TEditStep> Steps;
  for (const char* P = AText; *P; ++P) Steps.push_back({AOffset < 0 ? -1 : AOffset++, 0, std::string(1, *P)});
  return Steps;
}

std::vector<TEditStep> Deleted(int AOffset, int ACount)
{
  std::vector<TEditStep> Steps;
  for (int I = 0; I < ACount; ++I) Steps.push_back({AOffset, 1, ""});
  return Steps;
}

// Paragraphs of several lines, with padding and a line height of fractional pixels.
const char* const kLongParagraphs =
    "<html><body><p>Vorher.</p><p>Ein langer Absatz mit vielen Worten, der sich ueber mehrere Zeilen erstreckt, "
    "damit die letzte Zeile nicht die erste ist, und noch ein paar Worte mehr fuer die dritte Zeile hier.</p>"
    "<p style=\"padding:3px 7px 5px 11px;line-height:1.37;font-size:15px\">Noch ein langer Absatz, diesmal mit "
    "Innenabstand und einer Zeilenhoehe, die keine ganze Zahl ist, ueber zwei Zeilen hinweg gesetzt.</p>"
    "<p>Danach.</p></body></html>";

const char* const kArialParagraphs =
    "<html><body style=\"font-family:Arial;font-size:16px\"><p>Vorher.</p><p>Ein Absatz in Arial mit vielen Worten, "
    "der sich ueber mehrere Zeilen erstreckt, damit die letzte Zeile nicht die erste ist, und noch ein paar Worte "
    "mehr.</p><p>Danach.</p></body></html>";

const char* const kArialFollowed =
    "<html><body style=\"font-family:Arial;font-size:16px\"><p>Oben.</p><p>Ein Absatz in Arial, der gleich "
    "umbricht.</p><ul><li>Punkt eins</li></ul><table border=1><tr><td>Zelle</td><td>Noch eine</td></tr></table>"
    "<p>Schluss.</p></body></html>";

const TEditSequence kSequences[] = {
    {"TypeAtLineEnd", kParagraphs, "Zweiter Absatz am Ende", Typed(-1, " und weiter"), true, true},
    {"TypeInsideLine", kParagraphs, "Erster Absatz mit etwas Text.", Typed(6, "neuer "), true, true, -1},
    {"TypeUntilWrap", kParagraphs, "Dritter Absatz darunter.",
     Typed(-1, " Und dann noch viel mehr Text, bis die Zeile umbricht und der Absatz waechst, mehrmals hintereinander."),
     true, true},
    {"DeleteUntilShrink", kParagraphs, "Erster Absatz mit etwas Text.", Deleted(3, 20), true, true, -1},
    {"TypeAtLastLineEnd", kLongParagraphs,
     "Ein langer Absatz mit vielen Worten, der sich ueber mehrere Zeilen erstreckt, damit die letzte Zeile nicht die "
     "erste ist, und noch ein paar Worte mehr fuer die dritte Zeile hier.",
     Typed(-1, " Weiter getippt, Wort fuer Wort, bis eine neue Zeile beginnt und noch eine, ohne Ende in Sicht."),
     true, true, 1},
    {"TypeAtLastLineEndPadded", kLongParagraphs,
     "Noch ein langer Absatz, diesmal mit Innenabstand und einer Zeilenhoehe, die keine ganze Zahl ist, ueber zwei "
     "Zeilen hinweg gesetzt.",
     Typed(-1, " Mehr Text am Ende, Buchstabe fuer Buchstabe, bis die Zeile umbricht."), true, true, 1},
    // Arial's line box is below 1.2 em without a line height: the last line is still laid out alone.
    {"TypeAtLastLineEndArial", kArialParagraphs,
     "Ein Absatz in Arial mit vielen Worten, der sich ueber mehrere Zeilen erstreckt, damit die letzte Zeile nicht die "
     "erste ist, und noch ein paar Worte mehr.",
     Typed(-1, " Weiter getippt, Wort fuer Wort, bis eine neue Zeile beginnt."), true, true, 1, true},
    // The kernel's line step is not the text layout's: a wrapped line moves the list and the
    // table below (its cells too) by the paragraph's growth.
    {"WrapMovesListAndTable", kArialFollowed, "Ein Absatz in Arial, der gleich umbricht.",
     Typed(-1, " Noch mehr Worte, bis die letzte Zeile auf eine neue Zeile umbricht, und dann noch einmal."), true,
     true, 1, true},
    {"TypeInListItem", kParagraphs, "Punkt eins", Typed(-1, " mehr"), true, true},
    {"TypeInTableCell", kTable, "Zelle eins", Typed(-1, " und noch mehr Text in der Zelle"), true, true},
    {"DeleteInTableCell", kTable, "Vier vier", Deleted(0, 5), true, true},
};

// Every field of every selection token, one line each.
std::string SelectionTokensText(const THtmlSelectableTextTokens& ATokens)
{
  std::string Out;
  for (const THtmlSelectableTextToken& T : ATokens)
    Out += QString::asprintf("%.3f,%.3f,%.3f,%.3f %d %llu %d %d %.3f %.3f %.3f %.3f %u %u %d %d %d %d %d %d %d ",
                             T.Rect.left(), T.Rect.top(), T.Rect.width(), T.Rect.height(), int(T.Direction),
                             (unsigned long long)T.SourceNodeId, T.SourceTextOffset, T.SourceTextLength,
                             T.CollapsedTrailingWidth, T.LineOriginX, T.LineAvailableWidth, T.FontSize,
                             unsigned(T.FontColor), unsigned(T.BackgroundColor), int(T.FontStyles), T.StrikeThrough,
                             T.IsObject, T.IsImage, T.IsLineBreak, T.IsEditorPlaceholder, T.StartsTextBlock)
               .toStdString() +
           (T.Text + u' ' + T.FontFamily + u' ' + T.ImageUrl).toStdString() + '\n';
  return Out;
}

// Every field of a selection token index.
std::string SelectionIndexText(const THtmlSelectionTokenIndex& AIndex)
{
  std::string Out = QString::asprintf("%a %a %a %lld |", AIndex.Origin, AIndex.BandHeight, AIndex.Bottom,
                                      (long long)AIndex.TokenCount)
                        .toStdString();
  for (const uint32_t B : AIndex.BandStarts) Out += ' ' + std::to_string(B);
  Out += " |";
  for (const int32_t E : AIndex.Entries) Out += ' ' + std::to_string(E);
  Out += " |";
  for (const int32_t A : AIndex.Always) Out += ' ' + std::to_string(A);
  return Out;
}

class EditSequenceTest : public PartialRelayoutTest, public testing::WithParamInterface<TEditSequence> {};

TEST_P(EditSequenceTest, PatchedSceneEqualsFullLoad)
{
  const TEditSequence& S = GetParam();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(S.Html));
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QString::fromUtf8(S.Node));
  ASSERT_NE(Node, 0u) << "no run holds " << S.Node;

  int Partial = 0, Patched = 0, TokensPatched = 0, IndexPatched = 0, Wraps = 0, KernelOnlyWraps = 0;
  const auto SceneBottom = [&V] {
    qreal Bottom = 0;
    for (const THtmlPaintItem& Item : V.Scene().Items) Bottom = std::max(Bottom, Item.Rect.bottom());
    return Bottom;
  };
  // Where the layout kernel puts the last block: its line estimate may wrap where the text does not.
  const auto LastBlockTop = [&V] {
    QRectF Border, Content;
    const int32_t Last = int32_t(V.Scene().Blocks.size()) - 1;
    return TryGetBlockFragmentRects(V.Scene().LayoutKernel, Last, Border, Content) ? Border.top() : -1.0;
  };
  const uint64_t LastLines = V.PartialLineRelayoutCount();
  for (size_t K = 0; K < S.Steps.size(); ++K) {
    const TEditStep& Step = S.Steps[K];
    // A valid token list before the edit, so that the update can patch it.
    V.EnsureSelectionTokens();
    const uint64_t Builds = V.SelectionTokenBuildCount();
    const uint64_t IndexPatches = V.SelectionTokenIndexPatchCount();
    const int Offset = Step.Offset < 0 ? Host.NodeTextLength(Node) : Step.Offset;
    const THtmlTextSourceRange Range{Node, Offset, Node, Offset + Step.Delete};
    const QString Insert = QString::fromStdString(Step.Insert);
    ASSERT_TRUE(Host.Replace(Range, Insert)) << "step " << K;
    const qreal BottomBefore = SceneBottom();
    const qreal KernelBefore = LastBlockTop();
    const uint64_t LinesBefore = V.PartialLineRelayoutCount();
    const bool Applied = V.TryApplyEditableTextReplacement(Range, Insert, Host.Html(), false);
    if (!Applied) V.LoadHtml(Host.Html());
    if (V.LastLayoutUsedPartialUpdate()) {
      ++Partial;
      // The trace's fast= field says whether this step laid out the last line alone.
      const bool LastLineAlone = V.PartialLineRelayoutCount() > LinesBefore;
      const QString Fast = LastLineAlone ? QStringLiteral(" fast=True ") : QStringLiteral(" fast=False ");
      EXPECT_TRUE(V.LastLoadTrace().contains(Fast))
          << S.Name << " step " << K << " " << V.LastLoadTrace().toStdString();
    }
    if (S.WrapsInPlace) {
      if (std::fabs(SceneBottom() - BottomBefore) > 0.01) ++Wraps;
      if (LastBlockTop() != KernelBefore && std::fabs(SceneBottom() - BottomBefore) <= 0.01) ++KernelOnlyWraps;
      EXPECT_TRUE(V.LastLayoutUsedPartialUpdate())
          << S.Name << " step " << K << " reason=" << V.LastPartialLayoutRejectReason().toStdString();
    }
    // The in-place patch of the paint structures names itself in the layer trace.
    if (V.LastLayoutUsedPartialUpdate() && V.Scene().LastPaintLayersTrace.startsWith(QStringLiteral("patched=")))
      ++Patched;
    if (V.SelectionTokensValid()) {
      // Patched in place: the list equals the one the new items give.
      EXPECT_EQ(V.SelectionTokenBuildCount(), Builds);
      ++TokensPatched;
      ASSERT_EQ(SelectionTokensText(V.SelectionTokens()),
                SelectionTokensText(BuildSelectableTextTokens(V.Scene().Items, &V, V.EmbeddedStylesText())))
          << S.Name << " step " << K;
      // Its index, patched or built, equals a fresh build.
      ASSERT_EQ(SelectionIndexText(V.SelectionTokenIndex()),
                SelectionIndexText(BuildSelectionTokenIndex(V.SelectionTokens())))
          << S.Name << " step " << K;
      if (V.SelectionTokenIndexPatchCount() > IndexPatches) ++IndexPatched;
    }
    ClearSceneCaches();
    const QByteArray Dump = SceneDumpText(V);
    const QByteArray Full = FullLoadDumpText(Host.Html(), true);
    ASSERT_EQ(FirstDifference(Dump, Full), std::string()) << S.Name << " step " << K << " applied=" << Applied
                                                             << " reason=" << V.LastPartialLayoutRejectReason().toStdString();
  }
  if (S.ExpectPartial) {
    EXPECT_GT(Partial, 0) << "the partial relayout never applied";
  }
  if (S.WrapsInPlace) {
    EXPECT_GT(Wraps, 0) << "no step moved what follows";
    EXPECT_GT(KernelOnlyWraps, 0) << "the kernel never wrapped alone";
  }
  if (S.LastLine > 0) {
    EXPECT_GT(V.PartialLineRelayoutCount(), LastLines) << "the last line was never laid out alone";
  }
  if (S.LastLine < 0) {
    EXPECT_EQ(V.PartialLineRelayoutCount(), LastLines);
  }
  if (S.ExpectPatched) {
    EXPECT_GT(Patched, 0) << "the paint structures were never patched in place";
    EXPECT_GT(TokensPatched, 0) << "the selection tokens were never patched in place";
    EXPECT_GT(IndexPatched, 0) << "the token index never followed the patch";
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, EditSequenceTest, testing::ValuesIn(kSequences),
                         [](const auto& I) { return std::string(I.param.Name); });

// Edits the in-place path declines: false, and nothing of the scene changed.
struct TDeclineCase {
  const char* Name;
  const char* Html;
  const char* Node;  // the start node; the end node is the same unless EndNode is given
  int Start, End;
  const char* Insert;
  const char* EndNode;
};
const TDeclineCase kDeclines[] = {
    {"LineFeedInReplacement", kParagraphs, "Zweiter Absatz am Ende", 3, 3, "a\nb", nullptr},
    {"CarriageReturnInReplacement", kParagraphs, "Zweiter Absatz am Ende", 3, 3, "a\rb", nullptr},
    {"EndsInDifferentBlocks", kParagraphs, "Erster Absatz mit etwas Text.", 2, 2, "x", "Letzter Absatz."},
    {"EndsInDifferentCells", kTable, "Zelle eins", 2, 2, "x", "Zwei"},
    {"OffsetBeyondRun", kParagraphs, "Punkt zwei", 40, 40, "x", nullptr},
    {"EndBeforeStart", kParagraphs, "Punkt zwei", 4, 2, "x", nullptr},
    // Blanks the layout collapsed: the run no longer maps one to one onto its node.
    {"CollapsedWhitespace", "<html><body><p>Viel   Platz  hier.</p><p>Rest.</p></body></html>", "Viel   Platz  hier.",
     2, 2, "x", nullptr},
};

class DeclineTest : public PartialRelayoutTest, public testing::WithParamInterface<TDeclineCase> {};

TEST_P(DeclineTest, AnswersFalseAndChangesNothing)
{
  const TDeclineCase& C = GetParam();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(C.Html));
  V.LoadHtml(Host.Html());
  const uint64_t Start = Host.TextNodeIdOf(QString::fromUtf8(C.Node));
  const uint64_t End = C.EndNode ? Host.TextNodeIdOf(QString::fromUtf8(C.EndNode)) : Start;
  ASSERT_NE(Start, 0u);
  ASSERT_NE(End, 0u);
  const QByteArray Before = SceneDumpText(V);
  const int32_t Generation = V.DocumentGeneration();
  EXPECT_FALSE(V.TryApplyEditableTextReplacement({Start, C.Start, End, C.End}, QString::fromUtf8(C.Insert),
                                                 Host.Html() + QStringLiteral("<p>x</p>"), false));
  EXPECT_EQ(V.DocumentGeneration(), Generation);
  EXPECT_EQ(FirstDifference(SceneDumpText(V), Before), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, DeclineTest, testing::ValuesIn(kDeclines),
                         [](const auto& I) { return std::string(I.param.Name); });

// Text replacements at the edges of what the in-place path takes: each answers as listed, and
// where it applies the scene equals a full load of the host's changed document.
enum TReplaceCheck { rcNone, rcMiddleRunEmptied, rcBlocksRebuilt, rcLeadingSpace };
struct TReplaceCase {
  const char* Name;
  const char* Html;
  const char* Node;  // the start node's text
  int Start;
  const char* EndNode;  // nullptr: the start node
  int End;
  const char* Insert;      // what the viewer is told
  const char* HostInsert;  // what the host puts in for the range HostStart..End (nullptr: Insert)
  int HostEnd;             // -1: End
  bool GiveHtml;
  bool Normalize;
  bool ExpectApplied;
  TReplaceCheck Check;
};
const TReplaceCase kReplaceCases[] = {
    // The middle run is emptied, the end run keeps where it starts in its node.
    {"DeleteAcrossThreeRuns", "<html><body><p>Anfang <b>mitte</b> Ende hier.</p><p>Rest.</p></body></html>", "Anfang ",
     3, " Ende hier.", 3, "", nullptr, -1, true, false, true, rcMiddleRunEmptied},
    // The only text of a block deleted: without the new document there is nothing to lay out.
    {"DeleteOnlyTextWithoutHtml", "<html><body><p>Oben</p><p>weg</p><p>Unten</p></body></html>", "weg", 0, nullptr,
     3, "", nullptr, -1, false, false, false, rcNone},
    {"DeleteOnlyTextWithHtml", "<html><body><p>Oben</p><p>weg</p><p>Unten</p></body></html>", "weg", 0, nullptr, 3,
     "", nullptr, -1, true, false, true, rcBlocksRebuilt},
    // Typed before the non-breaking space that kept a leading blank: it turns into a plain one,
    // as it does in the host's document.
    {"LeadingNoBreakSpaceNormalised", "<html><body><p>Oben</p><p>&nbsp;vorne</p><p>Unten</p></body></html>",
     "\xC2\xA0vorne", 0, nullptr, 0, "x", "x ", 1, true, true, true, rcLeadingSpace},
};

class ReplaceEdgeTest : public PartialRelayoutTest, public testing::WithParamInterface<TReplaceCase> {};

TEST_P(ReplaceEdgeTest, InPlaceEqualsReload)
{
  const TReplaceCase& C = GetParam();
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(C.Html));
  V.LoadHtml(Host.Html());
  const uint64_t Start = Host.NodeIdOf(V, QString::fromUtf8(C.Node));
  const uint64_t End = C.EndNode ? Host.NodeIdOf(V, QString::fromUtf8(C.EndNode)) : Start;
  ASSERT_NE(Start, 0u);
  ASSERT_NE(End, 0u);
  const int32_t Blocks = int32_t(V.Scene().Blocks.size());
  const QByteArray Before = SceneDumpText(V);
  const THtmlTextSourceRange Range{Start, C.Start, End, C.End};
  const THtmlTextSourceRange HostRange{Start, C.Start, End, C.HostEnd < 0 ? C.End : C.HostEnd};
  ASSERT_TRUE(Host.Replace(HostRange, QString::fromUtf8(C.HostInsert ? C.HostInsert : C.Insert)));
  const bool Applied = V.TryApplyEditableTextReplacement(Range, QString::fromUtf8(C.Insert),
                                                         C.GiveHtml ? Host.Html() : QString(), C.Normalize);
  ASSERT_EQ(Applied, C.ExpectApplied) << V.LastLoadTrace().toStdString();
  if (!Applied) {
    EXPECT_EQ(FirstDifference(SceneDumpText(V), Before), std::string());
    V.LoadHtml(Host.Html());
  }
  const auto RunOf = [&V](uint64_t ANode) -> const THtmlLayoutRun* {
    for (const THtmlLayoutBlock& B : V.Scene().Blocks)
      for (const THtmlLayoutRun& R : B.Runs)
        if (R.SourceNodeId == ANode) return &R;
    return nullptr;
  };
  if (C.Check == rcMiddleRunEmptied) {
    const THtmlLayoutRun* E = RunOf(End);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->SourceTextOffset, 0);
    EXPECT_EQ(E->Text, QStringLiteral("de hier."));
    const THtmlLayoutRun* S = RunOf(Start);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Text, QStringLiteral("Anf"));
    EXPECT_TRUE(std::any_of(V.Scene().Blocks[0].Runs.begin(), V.Scene().Blocks[0].Runs.end(),
                            [&](const THtmlLayoutRun& R) { return &R != S && &R != E && R.Text.isEmpty(); }));
  }
  if (C.Check == rcBlocksRebuilt) {
    EXPECT_EQ(int32_t(V.Scene().Blocks.size()), Blocks);
  }
  if (C.Check == rcLeadingSpace) {
    const THtmlLayoutRun* S = RunOf(Start);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Text, QStringLiteral("x vorne"));
  }
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReplaceEdgeTest, testing::ValuesIn(kReplaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A paragraph in a page of N wraps and moves every paragraph after it: once the moved and
// changed items reach 128 and half the scene, the paint structures are built whole rather than
// walked chain by chain; either way the scene equals a full load.
struct TLargeUpdateCase {
  const char* Name;
  int Paragraphs;
  int Edited;
  bool ExpectWalked;
};
const TLargeUpdateCase kLargeUpdates[] = {
    {"Affects127Of256", 256, 129, true},
    {"Affects128Of256", 256, 128, false},
    {"Affects128Of257", 257, 129, true},
};

class LargeUpdateTest : public PartialRelayoutTest, public testing::WithParamInterface<TLargeUpdateCase> {};

TEST_P(LargeUpdateTest, SwitchGivesTheGeometryOfTheChainWalks)
{
  const TLargeUpdateCase& C = GetParam();
  QString Body;
  for (int P = 0; P < C.Paragraphs; ++P) Body += QStringLiteral("<p>Absatz %1</p>").arg(P);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  // The default line height is of fractional pixels: the moved paragraphs' positions are float
  // sums a single delta does not reproduce.
  TRelayoutHostDocument Host(QStringLiteral("<html><head><style>body{font-family:'Liberation Sans';font-size:16px}"
                                            " p{margin:16px 0}</style></head><body>") +
                             Body + QStringLiteral("</body></html>"));
  V.LoadHtml(Host.Html());
  ASSERT_EQ(V.Scene().Items.size(), C.Paragraphs);
  // Painted once: the paint structures exist to be patched or built again.
  QImage Target(624, 400, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 624, 400));
  }
  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Absatz %1").arg(C.Edited));
  ASSERT_NE(Node, 0u);
  const int End = Host.NodeTextLength(Node);
  const THtmlTextSourceRange Range{Node, End, Node, End};
  // Wide letters: the text wraps where the layout kernel's estimate of the line does not, so
  // its fragment tree keeps its shape and the paint structures may be patched.
  const QString Typed = QStringLiteral(" WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW");
  ASSERT_TRUE(Host.Replace(Range, Typed));
  const qsizetype KF = V.Scene().LayoutKernel.Fragments.size();
  ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, Typed, Host.Html(), false));
  ASSERT_EQ(V.Scene().LayoutKernel.Fragments.size(), KF);
  ASSERT_TRUE(V.LastLayoutUsedPartialUpdate()) << V.LastPartialLayoutRejectReason().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().contains(QStringLiteral(" shifted=%1 ").arg(C.Paragraphs - C.Edited - 1)))
      << V.LastLoadTrace().toStdString();
  EXPECT_EQ(V.Scene().LastPaintLayersTrace.startsWith(QStringLiteral("patched=")), C.ExpectWalked)
      << V.Scene().LastPaintLayersTrace.toStdString();
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true, true)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, LargeUpdateTest, testing::ValuesIn(kLargeUpdates),
                         [](const auto& I) { return std::string(I.param.Name); });

// Sizes of fractional pixels in a long page: a wrap moves every block after it (paragraphs,
// lists, tables with their cells), and each lands on the very float position a fresh flow gives it.
struct TFractionalShiftCase {
  const char* Name;
  const char* Style;
  const char* Block;  // %1: its number
  int Blocks;
  int Edited;
};
const TFractionalShiftCase kFractionalShifts[] = {
    {"LineHeightAndMargins", "body{font-family:'Liberation Sans';font-size:15px;line-height:1.37} p{margin:0.7em 0}",
     "<p>Absatz %1</p>", 256, 128},
    {"PaddingNearTheTop", "body{font-family:'Liberation Sans';font-size:13.3px} p{margin:5.3px 0;padding:0.35px 0}",
     "<p>Absatz %1</p>", 400, 17},
    {"ListsAndTables", "body{font-family:'Liberation Sans';font-size:14.7px} td{padding:1.3px}",
     "<p>Absatz %1</p><ul><li>Punkt %1</li></ul><table border=1><tr><td>Zelle %1</td><td>Zwei</td></tr></table>", 60,
     3},
};

class FractionalShiftTest : public PartialRelayoutTest, public testing::WithParamInterface<TFractionalShiftCase> {};

TEST_P(FractionalShiftTest, MovedItemsSitWhereAFullLoadPutsThem)
{
  const TFractionalShiftCase& C = GetParam();
  QString Body;
  for (int P = 0; P < C.Blocks; ++P) Body += QString::fromUtf8(C.Block).arg(P);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QStringLiteral("<html><head><style>") + QString::fromUtf8(C.Style) +
                             QStringLiteral("</style></head><body>") + Body + QStringLiteral("</body></html>"));
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Absatz %1").arg(C.Edited));
  ASSERT_NE(Node, 0u);
  // Every item after the edited paragraph's moves.
  qsizetype Following = -1;
  for (qsizetype I = 0; I < V.Scene().Items.size() && Following < 0; ++I) {
    const int32_t B = V.Scene().Items[I].SourceBlockIndex;
    for (const THtmlLayoutRun& R : V.Scene().Blocks[B].Runs)
      if (R.SourceNodeId == Node) Following = V.Scene().Items.size() - I - 1;
  }
  ASSERT_GT(Following, 100);
  const int End = Host.NodeTextLength(Node);
  const THtmlTextSourceRange Range{Node, End, Node, End};
  const QString Typed = QStringLiteral(" WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW WWWW");
  ASSERT_TRUE(Host.Replace(Range, Typed));
  ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, Typed, Host.Html(), false));
  ASSERT_TRUE(V.LastLayoutUsedPartialUpdate()) << V.LastPartialLayoutRejectReason().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().contains(QStringLiteral(" shifted=%1 ").arg(Following)))
      << V.LastLoadTrace().toStdString();
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, FractionalShiftTest, testing::ValuesIn(kFractionalShifts),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PartialRelayoutTest, TypingAtTheEndIsPatchedAndTraced)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(kParagraphs));
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Letzter Absatz."));
  const THtmlTextSourceRange Range{Node, 15, Node, 15};
  ASSERT_TRUE(Host.Replace(Range, QStringLiteral("!")));
  ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, QStringLiteral("!"), Host.Html(), false));
  EXPECT_TRUE(V.LastLayoutUsedPartialUpdate()) << V.LastPartialLayoutRejectReason().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().startsWith(QStringLiteral("editable-text scan="))) << V.LastLoadTrace().toStdString();
  EXPECT_TRUE(V.LastLoadTrace().contains(QStringLiteral("partial=True snapshot=current editable-partial candidates=1")))
      << V.LastLoadTrace().toStdString();
  // The edit state lives only while the lifecycle runs.
  EXPECT_FALSE(V.EditUpdateState().TextUpdateActive);
  EXPECT_EQ(V.EditUpdateState().Range, THtmlTextSourceRange());
}

TEST_F(PartialRelayoutTest, PlaceholderTextTakesTheBlockColour)
{
  // An empty paragraph of the editing model holds a transparent non-breaking space.
  const QString Html = QStringLiteral(
      "<html><body><p style=\"color:#204080\">Oben</p>"
      "<p style=\"color:#204080\"><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">&nbsp;</span></p>"
      "<p>Unten</p></body></html>");
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(Html);
  V.LoadHtml(Host.Html());
  uint64_t Node = 0;
  for (const THtmlLayoutBlock& B : V.Scene().Blocks)
    for (const THtmlLayoutRun& R : B.Runs)
      if (R.IsEditorPlaceholder) Node = R.SourceNodeId;
  ASSERT_NE(Node, 0u) << "no placeholder run";
  const THtmlTextSourceRange Range{Node, 0, Node, 0};
  ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, QStringLiteral("x"), QString(), false));
  bool Found = false;
  for (const THtmlLayoutBlock& B : V.Scene().Blocks)
    for (const THtmlLayoutRun& R : B.Runs)
      if (R.SourceNodeId == Node) {
        Found = true;
        EXPECT_EQ(R.Text, QStringLiteral("x"));
        EXPECT_FALSE(R.IsEditorPlaceholder);
        EXPECT_EQ(R.FontColor, B.FontColor);
      }
  EXPECT_TRUE(Found);
  // The host's document supplied later: the trace says so.
  EXPECT_TRUE(V.LastLoadTrace().contains(QStringLiteral(" snapshot=deferred "))) << V.LastLoadTrace().toStdString();
}

// Enter splits a paragraph: the viewport builds the two new blocks and moves the rest; its scene
// equals a full load of the host's document and the caret is placed in the second block.
struct TSplitCase {
  const char* Name;
  const char* Html;
  const char* Node;
  int Offset;  // -1: the end
  bool ExpectApplied;
  // For a table cell: whether the rows the key left alone keep their solve ("True"/"False").
  const char* RowsKept = nullptr;
  // The selection token index follows the patched tokens (nothing after the grown table).
  bool IndexPatched = false;
};
// A table whose cells hold rows of different heights once a line is added.
const char* const kTableBetween =
    "<html><body><p>Vor der Tabelle.</p><table border=1><tr><td>Zelle eins</td><td>Zwei</td></tr>"
    "<tr><td>Drei</td><td>Vier vier</td></tr></table><p>Nach der Tabelle.</p><p>Ganz unten.</p></body></html>";
// A row of its own colour, a cell of its own surface and one with markup: the cells the key
// leaves alone are taken from the load's build, the edited one is built again.
const char* const kStyledTable =
    "<html><body><p>Oben.</p><table cellpadding=\"4\"><tr><td style=\"background:#eeeeee\">Eins</td><td><b>Zwei</b> "
    "zwei</td></tr><tr style=\"color:#c00000\"><td>Drei</td><td>Vier</td></tr>"
    "<tr><td>Fünf</td><td>Sechs sechs</td></tr></table><p>Unten.</p></body></html>";
// The first column is as wide as its first cell's text.
const char* const kWidestCell =
    "<html><body><p>Oben.</p><table><tr><td>eine recht lange Zelle</td><td>b</td></tr><tr><td>kurz</td><td>d</td></tr>"
    "<tr><td>auch kurz</td><td>f</td></tr></table><p>Unten.</p></body></html>";
const TSplitCase kSplits[] = {
    {"InsideParagraph", kParagraphs, "Erster Absatz mit etwas Text.", 7, true},
    {"AtParagraphStart", kParagraphs, "Dritter Absatz darunter.", 0, true},
    {"InsideListItem", kParagraphs, "Punkt zwei", 5, true},
    {"LastParagraph", kParagraphs, "Letzter Absatz.", 8, true},
    {"InsideTableCell", kTableBetween, "Zelle eins", 3, true},
    {"AtTableCellEnd", kTableBetween, "Vier vier", -1, true},
    {"InsideStyledTableCell", kStyledTable, "Vier", 2, true},
    {"AtStyledTableCellEnd", kStyledTable, "Sechs sechs", -1, true},
    // Rows below the edited one are renumbered (those above keep their ids): they keep their
    // solve where the columns stay.
    {"FirstRowTableCellKeepsRows", kWidestCell, "b", -1, true, "True"},
    // The widest text of its column split in two: the column narrows and no row keeps its solve.
    {"WidestTableCellNarrowsItsColumn", kWidestCell, "eine recht lange Zelle", 5, true, "False"},
    // A paragraph split in a document with a table: the table's item spans two blocks and is
    // built again where it is.
    {"ParagraphBesideTable", kTableBetween, "Nach der Tabelle.", 4, true},
    {"AtLastTableCellEnd",
     "<html><body><p>Vor der Tabelle.</p><table border=1><tr><td>Zelle eins</td><td>Zwei</td></tr>"
     "<tr><td>Drei</td><td>Vier vier</td></tr></table></body></html>",
     "Vier vier", -1, true, nullptr, true},
};

class SplitTest : public PartialRelayoutTest, public testing::WithParamInterface<TSplitCase> {};

TEST_P(SplitTest, PatchedSceneEqualsFullLoad)
{
  const TSplitCase& C = GetParam();
  const QString Html = QString::fromUtf8(C.Html);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(Html);
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QString::fromUtf8(C.Node));
  ASSERT_NE(Node, 0u);
  const int Offset = C.Offset < 0 ? Host.NodeTextLength(Node) : C.Offset;
  const THtmlTextSourceRange Range{Node, Offset, Node, Offset};
  THtmlTextSourceRange Caret;
  ASSERT_TRUE(Host.SplitParagraph(Range, Caret));
  const QByteArray Before = SceneDumpText(V);
  // A valid token list before the key, so that the update can patch it.
  V.EnsureSelectionTokens();
  const uint64_t IndexPatches = V.SelectionTokenIndexPatchCount();
  const bool Applied = V.TryApplyEditableStructuralUpdate(Range, Caret, Host.Html());
  EXPECT_EQ(Applied, C.ExpectApplied) << V.LastLoadTrace().toStdString();
  if (Applied && V.SelectionTokensValid()) {
    // Patched or built, the list and its index are those the new items give.
    EXPECT_EQ(SelectionTokensText(V.SelectionTokens()),
              SelectionTokensText(BuildSelectableTextTokens(V.Scene().Items, &V, V.EmbeddedStylesText())));
    EXPECT_EQ(SelectionIndexText(V.SelectionTokenIndex()), SelectionIndexText(BuildSelectionTokenIndex(V.SelectionTokens())));
  }
  if (C.IndexPatched) {
    EXPECT_GT(V.SelectionTokenIndexPatchCount(), IndexPatches) << V.LastLoadTrace().toStdString();
  }
  if (!Applied) {
    EXPECT_EQ(FirstDifference(SceneDumpText(V), Before), std::string());
    return;
  }
  const QString Expected = std::string(C.Name).find("TableCell") != std::string::npos
                               ? QStringLiteral("editable-table-structure blocks=")
                               : QStringLiteral("editable-structure blocks=");
  EXPECT_TRUE(V.LastLoadTrace().startsWith(Expected)) << V.LastLoadTrace().toStdString();
  // The cells the key left alone come from the load's build; the paint structures built before
  // are patched.
  if (std::string(C.Name).find("TableCell") != std::string::npos) {
    EXPECT_GT(V.ReusedLayoutCellCount(), 0);
    EXPECT_TRUE(V.Scene().LastPaintLayersTrace.startsWith(u"patched=")) << V.Scene().LastPaintLayersTrace.toStdString();
  }
  if (C.RowsKept) {
    EXPECT_TRUE(V.LastLoadTrace().contains(QStringLiteral(" rows-kept=") + QLatin1String(C.RowsKept)))
        << V.LastLoadTrace().toStdString();
  }
  THtmlTextSourceRange Placed;
  ASSERT_TRUE(V.TryGetSelectionSourceRange(Placed));
  EXPECT_EQ(Placed.StartNodeId, Caret.StartNodeId);
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true)), std::string());
  // Typing goes on in place in the new block.
  const THtmlTextSourceRange Typed{Caret.StartNodeId, Caret.StartTextOffset, Caret.StartNodeId, Caret.StartTextOffset};
  if (Host.Replace(Typed, QStringLiteral("x")) && V.TryApplyEditableTextReplacement(Typed, QStringLiteral("x"), Host.Html(), false)) {
    const QByteArray Again = SceneDumpText(V);
    ClearSceneCaches();
    EXPECT_EQ(FirstDifference(Again, FullLoadDumpText(Host.Html(), true)), std::string());
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, SplitTest, testing::ValuesIn(kSplits),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PartialRelayoutTest, FragmentUpdateNeedsTheDocument)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  TRelayoutHostDocument Host(QString::fromUtf8(kParagraphs));
  V.LoadHtml(Host.Html());
  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Letzter Absatz."));
  const THtmlTextSourceRange Range{Node, 3, Node, 3};
  THtmlTextSourceRange Caret;
  ASSERT_TRUE(Host.SplitParagraph(Range, Caret));
  const QString Fragment = QStringLiteral("<p>Let</p><p>zter Absatz.</p>");
  const int32_t Generation = V.DocumentGeneration();
  EXPECT_FALSE(V.TryApplyEditableStructuralFragment(Range, Caret, QString(), Fragment));
  EXPECT_EQ(V.DocumentGeneration(), Generation);
  ASSERT_TRUE(V.TryApplyEditableStructuralFragment(Range, Caret, Host.Html(), Fragment)) << V.LastLoadTrace().toStdString();
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true)), std::string());
}

// Images arriving in a read-only document: a paint asks for them, the workers load them and the
// image refresh repaints or relays the document out. An image whose box the document fixes
// needs only a repaint; one that takes its natural size moves what follows, which a read-only
// update never patches, so it takes the full path. Either way the scene equals a full load
// made with the images already known.
struct TImageCase {
  const char* Name;
  const char* Attributes;
  bool ExpectPartial;
};
const TImageCase kImageCases[] = {
    {"FixedBox", "width=\"90\" height=\"40\"", false},
    {"NaturalSize", "", false},
};

class ImageArrivalTest : public PartialRelayoutTest, public testing::WithParamInterface<TImageCase> {
protected:
  void SetUp() override
  {
    PartialRelayoutTest::SetUp();
    ResetImageCacheForTests();
  }
  void TearDown() override
  {
    ResetImageCacheForTests();
    ClearSceneCaches();
    PartialRelayoutTest::TearDown();
  }
  // A page of paragraphs around a 70 x 52 picture of one colour, written to a folder of the
  // case; empty when the picture cannot be written.
  static QString PageWithImage(const QString& AFolder, Qt::GlobalColor AColour)
  {
    const QString Dir = FvTestTempDir() + QLatin1Char('/') + AFolder + QString::fromLatin1(GetParam().Name);
    QImage Pixels(70, 52, QImage::Format_ARGB32);
    Pixels.fill(AColour);
    const QString File = Dir + QStringLiteral("/picture.png");
    if (!QDir().mkpath(Dir) || !Pixels.save(File)) return QString();
    return QStringLiteral("<body><p>Vorher</p><img src=\"%1\" %2><p>Text danach</p><p>Ende</p></body>")
        .arg(File, QString::fromLatin1(GetParam().Attributes));
  }
};

TEST_P(ImageArrivalTest, PatchedSceneEqualsFullLoad)
{
  const QString Html = PageWithImage(QStringLiteral("relayout-"), Qt::blue);
  ASSERT_FALSE(Html.isEmpty());
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.show();
  V.LoadHtml(Html);
  QImage Target(624, 400, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 624, 400));
  }
  WaitForImageLoadsIdle();
  RunQueuedWork();
  Clock.Advance(kHtmlViewerImageRefreshMs);
  ASSERT_TRUE(V.SettleImageSceneWarm());
  RunQueuedWork();
  ASSERT_FALSE(V.PendingImageLayoutRefresh());
  EXPECT_EQ(V.LastLayoutUsedPartialUpdate(), GetParam().ExpectPartial) << V.LastPartialLayoutRejectReason().toStdString();
  const QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Html, false, true)), std::string());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ImageArrivalTest, testing::ValuesIn(kImageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// An image arriving in an editable document between two edits typed in place: the refresh
// after the load, and the edit after it, each leave the scene a full load of the host's
// document (made with the image known) shows.
TEST_P(ImageArrivalTest, ArrivingMidEditEqualsFullLoad)
{
  const QString Html = PageWithImage(QStringLiteral("relayout-edit-"), Qt::green);
  ASSERT_FALSE(Html.isEmpty());
  TRelayoutHostDocument Host(Html);
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(624, 400);
  V.SetEditable(true);
  V.show();
  V.LoadHtml(Host.Html());
  const auto Type = [&](const QString& ANodeText, const QString& AText) {
    const uint64_t Node = Host.NodeIdOf(V, ANodeText);
    ASSERT_NE(Node, 0u) << ANodeText.toStdString();
    const int End = Host.NodeTextLength(Node);
    const THtmlTextSourceRange Range{Node, End, Node, End};
    ASSERT_TRUE(Host.Replace(Range, AText));
    EXPECT_TRUE(V.TryApplyEditableTextReplacement(Range, AText, Host.Html(), false)) << V.LastLoadTrace().toStdString();
  };
  Type(QStringLiteral("Vorher"), QStringLiteral("x"));
  // The paint asks for the image; it arrives while the edit's scene is shown.
  QImage Target(624, 400, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter Painter(&Target);
    V.PaintSceneToCanvas(&Painter, QRectF(0, 0, 624, 400));
  }
  WaitForImageLoadsIdle();
  RunQueuedWork();
  Clock.Advance(kHtmlViewerImageRefreshMs);
  V.SettleImageSceneWarm();
  RunQueuedWork();
  ASSERT_FALSE(V.PendingImageLayoutRefresh());
  QByteArray Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true, true)), std::string()) << "after the image";
  Type(QStringLiteral("Text danach"), QStringLiteral("y"));
  Patched = SceneDumpText(V);
  ClearSceneCaches();
  EXPECT_EQ(FirstDifference(Patched, FullLoadDumpText(Host.Html(), true, true)), std::string()) << "after the edit";
}

}  // namespace
