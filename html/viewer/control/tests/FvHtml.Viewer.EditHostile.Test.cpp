// Hostile editing: long random key sequences over paragraphs, lists, a table, right-to-left text,
// emoji and an image, a composition string of 1 MB, a burst of 10^4 queued keys, a 5 MB document
// and a table of 10^4 cells. After every key (or sampled key) the viewer holds a usable
// selection and shows exactly what a fresh load of the host's HTML shows (the scene dump, byte
// for byte): no stale tokens, caret or geometry survive an edit.
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.TableConstraints.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"

#include "html/viewer/control/FvHtml.Viewer.Composition.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QMap>

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

QByteArray SceneDump(THtmlViewerViewport* AV) { return FvJsonWrite(BuildViewportSceneDumpJson(*AV)); }
// One value a line, for FirstDifference.
QByteArray LineDump(THtmlViewerViewport* AV)
{
  return FvJsonWrite(BuildViewportSceneDumpJson(*AV), TFvJsonWriteOptions{1, false});
}

const char* const kMixed =
    "<p>one two three</p><ul><li>alpha</li><li>beta<ul><li>gamma</li></ul></li></ul>"
    "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>"
    "<p dir='rtl'>\xD7\x90\xD7\x91 \xD7\x92\xD7\x93</p><p>x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDy<img src='absent.png' "
    "width='40' height='20'>z</p><p></p>";

TEST(ViewerEditHostile, RandomKeysKeepTheViewerEqualToAFreshLoad)
{
  static const char* const kKeys[] = {"{Left}",  "{Right}",    "{Up}",       "{Down}",  "{Home}",     "{End}",
                                      "{CtrlLeft}", "{CtrlRight}", "{CtrlHome}", "{CtrlEnd}", "{ShiftLeft}", "{ShiftRight}",
                                      "{BS}",    "{Del}",      "{CtrlBS}",   "{Enter}", "{ShiftEnter}", "{Tab}",
                                      "{ShiftTab}", "{Undo}",   "{Redo}",     "{Bold}",  "q",          " ",
                                      "\xF0\x9F\x98\x80", "\xD7\x94", "{PgDn}", "{PgUp}"};
  std::mt19937 Random(20261220);
  TFvEditFixture F = FvEditOpen(FvEditDoc(kMixed));
  THtmlViewer Fresh;
  Fresh.resize(400, 300);
  Fresh.SetContentPadding(0);
  Fresh.show();
  Fresh.SetEditable(true);
  for (int Step = 0; Step < 400; ++Step) {
    const char* Key = kKeys[Random() % std::size(kKeys)];
    ASSERT_TRUE(FvEditRunScript(F.V, QString::fromUtf8(Key)));
    F.V->EnsureSelectionTokens();
    const THtmlTextSelection& S = F.V->Selection();
    const bool Empty = S.Anchor.TokenIndex < 0 && S.Active.TokenIndex < 0;
    ASSERT_TRUE(Empty || IsSelectionValid(S, qsizetype(F.V->SelectionTokens().size()))) << "step " << Step;
    if (Step % 20 != 19) continue;
    // Every twentieth key: the scene equals a fresh load of the host's HTML.
    Fresh.Viewport()->LoadHtml(F.Host->Html());
    const QByteArray Ours = SceneDump(F.V), Theirs = SceneDump(Fresh.Viewport());
    if (Ours != Theirs) {
      FvTestWriteFile(FvTestTempDir() + QStringLiteral("/edited.json"), Ours);
      FvTestWriteFile(FvTestTempDir() + QStringLiteral("/fresh.json"), Theirs);
    }
    ASSERT_TRUE(Ours == Theirs) << "step " << Step << " (dumps in " << FvTestTempDir().toStdString() << ")\n"
                                << F.Host->Html().toStdString();
    ASSERT_EQ(TokensDifference(F.V, Fresh.Viewport()), std::string()) << "step " << Step;
  }
  EXPECT_GT(F.Host->AcceptedCount(), 50) << F.Host->Log().join(u',').toStdString();
}

TEST(ViewerEditHostile, MegabyteCompositionIsOneInsertion)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>ab</p>"));
  const QString Big(1 << 20, QChar(u'k'));
  QInputMethodEvent Pre(Big, {});
  QCoreApplication::sendEvent(F.V->Canvas(), &Pre);
  EXPECT_EQ(F.V->Canvas()->TextInput()->CompositionText().size(), Big.size());
  QInputMethodEvent Commit(QString(), {});
  Commit.setCommitString(Big);
  QCoreApplication::sendEvent(F.V->Canvas(), &Commit);
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  EXPECT_TRUE(F.Host->Html().contains(Big + QStringLiteral("ab")));
}

// The viewer against a fresh load of the host's HTML, empty when they are equal. Large scenes
// are compared by a digest of the whole dump, and dumped line by line only to name the first
// difference.
std::string DifferenceFromFreshLoad(TFvEditFixture& AF, THtmlViewer& AFresh)
{
  const auto Digest = [](THtmlViewerViewport* AV) {
    return QCryptographicHash::hash(FvJsonWrite(BuildViewportSceneDumpJson(*AV)), QCryptographicHash::Sha256);
  };
  const QByteArray Ours = Digest(AF.V);
  AFresh.Viewport()->LoadHtml(AF.Host->Html());
  if (Digest(AFresh.Viewport()) != Ours) {
    const std::string Difference = FirstDifference(LineDump(AF.V), LineDump(AFresh.Viewport()));
    return Difference.empty() ? std::string("digests differ, line dumps equal") : Difference;
  }
  return TokensDifference(AF.V, AFresh.Viewport());
}

// What the keys of a script did: per key "i" (applied in place), "F" (the host loaded in full)
// or "-" (no edit: a caret key), e.g. "iiF"; the full scene builds and whole selection token
// builds of the keys applied in place and the longest of them (printed only, never a limit).
struct TKeyRun {
  std::string Paths;
  // Per key how the viewer applied it: "c" its runs patched and its item laid out again (a
  // table's cells as for typed text), "s" the blocks laid out again from the host's document
  // (a structural update), "-" neither.
  std::string Ways;
  int InPlaceBuilds = 0;
  int InPlaceTokenBuilds = 0;
  int64_t SlowestInPlaceMs = 0;
  // Each key's time in ms, e.g. "12 3 40".
  std::string KeyMs;
  // Keys whose partial relayout laid out only the edited row's cells of a table.
  int RowOnly = 0;
  // Table-structure keys that laid out only the edited and added rows, the others kept.
  int RowsKept = 0;
  // Table cells whose content widths the keys applied in place measured.
  uint64_t MeasuredCells = 0;
  // Words the line layouts of the keys applied in place measured (not found remembered).
  uint64_t MeasuredWords = 0;
  // Per key applied in place by laying the blocks out again ("s"): the cell signatures it
  // digested.
  std::vector<uint64_t> StructureSignedCells;
  // Table splices of the keys applied in place that laid out only the changed cells.
  uint64_t CellSplices = 0;
  // Table-structure keys whose host fragment was read as the document's own table (its rows
  // counted from the document's layout, the fragment not laid out again).
  int FragmentRowsFromDocument = 0;
};

// The keys of a script one after another; after each the scene equals a fresh load of the host's
// HTML.
TKeyRun KeysInPlaceOrFull(TFvEditFixture& AF, THtmlViewer& AFresh, const QString& AScript, const char* AWhere)
{
  TKeyRun Run;
  int Builds = 0;
  AF.V->SetSceneBuildHook([&](bool) { ++Builds; });
  for (const QString& Key : FvEditScriptKeys(AScript)) {
    const int InPlace = AF.Host->InPlaceCount(), Accepted = AF.Host->AcceptedCount();
    Builds = 0;
    const uint64_t TokenBuilds = AF.V->SelectionTokenBuildCount(), RowRelayouts = AF.V->TableRowRelayoutCount();
    const uint64_t RowsKept = AF.V->TableStructureRowReuseCount();
    const uint64_t Measured = MemoMeasuredCellCount(), Words = LineLayoutMeasuredWordCount();
    const uint64_t Signed = DigestedCellSignatureCount();
    const uint64_t Splices = AF.V->CellTokenSpliceCount();
    QElapsedTimer Watch;
    Watch.start();
    EXPECT_TRUE(FvEditRunScript(AF.V, Key));
    const int64_t Ms = Watch.elapsed();
    const char Path = AF.Host->AcceptedCount() == Accepted ? '-' : AF.Host->InPlaceCount() > InPlace ? 'i' : 'F';
    Run.Paths += Path;
    const QString Trace = AF.V->LastLoadTrace();
    Run.Ways += Path != 'i' ? '-'
                : Trace.startsWith(u"editable-text ") ? 'c'
                : Trace.startsWith(u"editable-structure ") || Trace.startsWith(u"editable-table-structure ") ? 's'
                                                                                                            : '-';
    Run.RowOnly += int(AF.V->TableRowRelayoutCount() - RowRelayouts);
    Run.RowsKept += int(AF.V->TableStructureRowReuseCount() - RowsKept);
    if (Path == 'i' && Trace.contains(u" fragment=document")) ++Run.FragmentRowsFromDocument;
    Run.KeyMs += (Run.KeyMs.empty() ? "" : " ") + std::to_string(Ms);
    // FV_EDIT_TRACE_LOG=1 prints each key's path, time and load trace.
    if (std::getenv("FV_EDIT_TRACE_LOG"))
      std::fprintf(stderr, "%c %lld ms: %s (token builds %llu, cell splices %llu)\n", Path, (long long)Ms,
                   AF.V->LastLoadTrace().toStdString().c_str(), (unsigned long long)AF.V->SelectionTokenBuildCount(),
                   (unsigned long long)AF.V->CellTokenSpliceCount());
    if (Path == 'i') {
      Run.InPlaceBuilds += Builds;
      Run.InPlaceTokenBuilds += int(AF.V->SelectionTokenBuildCount() - TokenBuilds);
      Run.SlowestInPlaceMs = std::max(Run.SlowestInPlaceMs, Ms);
      Run.MeasuredCells += MemoMeasuredCellCount() - Measured;
      Run.MeasuredWords += LineLayoutMeasuredWordCount() - Words;
      if (Run.Ways.back() == 's') Run.StructureSignedCells.push_back(DigestedCellSignatureCount() - Signed);
      // A load resets the selection state and this count with it.
      Run.CellSplices += AF.V->CellTokenSpliceCount() >= Splices ? AF.V->CellTokenSpliceCount() - Splices : 0;
    }
    EXPECT_EQ(DifferenceFromFreshLoad(AF, AFresh), std::string()) << AWhere << " after " << Key.toStdString();
  }
  AF.V->SetSceneBuildHook({});
  return Run;
}

void OpenFresh(THtmlViewer& AFresh)
{
  AFresh.resize(400, 300);
  AFresh.SetContentPadding(0);
  AFresh.show();
  AFresh.SetEditable(true);
}

// Compares the viewer with a fresh load of the host's HTML when it arrives: posted between the
// keys of a burst, it runs where it was posted in the queue.
class TBurstSample : public QObject {
public:
  TBurstSample(TFvEditFixture& AF, THtmlViewer& AFresh) : FF(AF), FFresh(AFresh) {}
  bool event(QEvent* AEvent) override
  {
    if (AEvent->type() != QEvent::User) return QObject::event(AEvent);
    FFresh.Viewport()->LoadHtml(FF.Host->Html());
    std::string Difference = FirstDifference(LineDump(FF.V), LineDump(FFresh.Viewport()));
    if (Difference.empty()) Difference = TokensDifference(FF.V, FFresh.Viewport());
    if (!Difference.empty() && FFirstDifference.empty())
      FFirstDifference = "at key " + std::to_string(FF.Host->AcceptedCount()) + ": " + Difference;
    ++FSamples;
    return true;
  }
  int FSamples = 0;
  std::string FFirstDifference;

private:
  TFvEditFixture& FF;
  THtmlViewer& FFresh;
};

// 10^4 key events queued before the event loop runs: every key is applied, in order, each on
// its own (the full loads and scene builds of the burst do not grow with it), and the scene
// equals a fresh load at every thousandth key and at the end.
TEST(ViewerEditHostile, KeyBurstIsAppliedKeyByKeyCorpus)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>start</p>"));
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  int SceneBuilds = 0;
  F.V->SetSceneBuildHook([&](bool) { ++SceneBuilds; });
  TBurstSample Sample(F, Fresh);
  constexpr int kKeys = 10000;
  // Each key as the host handles it: the whole scene builds it caused when applied in place,
  // each with its reason (a strip change names itself, a declined partial relayout its
  // rejection), and the slowest key of the first and of the last thousand (printed only).
  QMap<QString, int> InPlaceBuildReasons;
  int Handled = 0, ShortPageDeletions = 0;
  int64_t SlowestFirst = 0, SlowestLast = 0;
  const THtmlViewerEditCommandEvent HostCommand = F.V->OnEditCommand;
  F.V->OnEditCommand = [&](QObject* ASender, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                           const QString& AText, bool& AAccepted) {
    const int Builds = SceneBuilds, Strip = F.V->StripSceneBuilds(), InPlace = F.Host->InPlaceCount();
    if (AAction == heaDeleteBackward && F.V->ScrollBarStrip() > 0 &&
        F.V->Canvas()->height() <= 2 * F.V->viewport()->height())
      ++ShortPageDeletions;
    QElapsedTimer Watch;
    Watch.start();
    HostCommand(ASender, AAction, ARange, AText, AAccepted);
    const int64_t Ms = Watch.elapsed();
    ++Handled;
    if (Handled <= 1000) SlowestFirst = std::max(SlowestFirst, Ms);
    if (Handled > kKeys - 1000) SlowestLast = std::max(SlowestLast, Ms);
    if (F.Host->InPlaceCount() == InPlace || SceneBuilds == Builds) return;
    const QString Reason = F.V->StripSceneBuilds() > Strip ? QString::fromLatin1(F.V->LastStripSceneBuildReason())
                                                           : F.V->LastPartialLayoutRejectReason();
    InPlaceBuildReasons[Reason.isEmpty() ? QStringLiteral("(none)") : Reason] += SceneBuilds - Builds;
  };
  // Words typed at the end, a Backspace after every third word, Enter after every eighth. (A
  // word starts with its letter: a blank typed first into a new paragraph leaves the caret no
  // place, because a paragraph of only white space is not laid out.)
  QStringList Lines{QStringLiteral("start")};
  int Posted = 0, Word = 0, Enters = 0;
  const auto Post = [&](int AKey, const QString& AText) {
    QCoreApplication::postEvent(F.V->Canvas(), new QKeyEvent(QEvent::KeyPress, AKey, Qt::NoModifier, AText));
    if (++Posted % 1000 == 0) QCoreApplication::postEvent(&Sample, new QEvent(QEvent::User));
  };
  while (Posted < kKeys) {
    const QString W = QStringLiteral("w%1 ").arg(Word % 97);
    for (QChar C : W) {
      if (Posted == kKeys) break;
      Post(Qt::Key_unknown, QString(C));
      Lines.last() += C;
    }
    if (Posted < kKeys && Word % 3 == 2) {
      Post(Qt::Key_Backspace, QString());
      Lines.last().chop(1);
    }
    if (Posted < kKeys && Word % 8 == 7) {
      Post(Qt::Key_Return, QString());
      Lines.append(QString());
      ++Enters;
    }
    ++Word;
  }
  EXPECT_EQ(F.Host->AcceptedCount(), 0) << "keys ran before the event loop";
  // What the keys post in turn (repaints) runs too; a few rounds at most.
  for (int Round = 0; Round < 8 && F.Host->Log().size() < kKeys; ++Round) QCoreApplication::sendPostedEvents();
  F.V->SetSceneBuildHook({});
  ASSERT_EQ(F.Host->AcceptedCount(), kKeys) << F.Host->Log().filter(QStringLiteral("refused")).join(u',').toStdString();
  EXPECT_EQ(Sample.FSamples, kKeys / 1000);
  EXPECT_EQ(Sample.FFirstDifference, std::string());
  Lines.removeAll(QString());
  for (QString& L : Lines) L = L.simplified();
  EXPECT_EQ(FvEditShownText(F.V), Lines.join(u'\n'));
  // Bounded work per key: every key is applied in place, Enter as a structural update and so
  // is the first letter typed into the new paragraph's placeholder (its element goes: the
  // blocks are laid out again and carry the numbers a load gives them). The whole scene is
  // built only where the scroll bar may change: once when it comes (the document first
  // overflows the view), and for a deletion while the page is short beside the bar (it may fit
  // without the bar, as a load would find, so the full width is tried). No key costs more than
  // the layout of the document's blocks, however many keys are still queued.
  const int FullLoads = F.Host->AcceptedCount() - F.Host->InPlaceCount();
  QStringList Reasons;
  int InPlaceBuilds = 0;
  for (auto It = InPlaceBuildReasons.cbegin(); It != InPlaceBuildReasons.cend(); ++It) {
    Reasons.append(QStringLiteral("%1 x%2").arg(It.key()).arg(It.value()));
    InPlaceBuilds += It.value();
  }
  std::fprintf(stderr,
               "burst: %d keys, %d in place, %d Enter (%d structural in place), %d full loads, %d scene builds (in "
               "place: %s; %d deletions on a short page); slowest key %lld ms in the first thousand, %lld ms in the "
               "last\n",
               kKeys, F.Host->InPlaceCount(), Enters, F.Host->StructuralInPlaceCount(), FullLoads, SceneBuilds,
               Reasons.join(QStringLiteral(", ")).toStdString().c_str(), ShortPageDeletions, (long long)SlowestFirst,
               (long long)SlowestLast);
  EXPECT_EQ(F.Host->StructuralInPlaceCount(), Enters);
  EXPECT_EQ(FullLoads, 0);
  EXPECT_EQ(InPlaceBuilds, SceneBuilds);
  EXPECT_EQ(InPlaceBuildReasons.value(QStringLiteral("the bar came after an edit")), 1);
  EXPECT_LE(InPlaceBuildReasons.value(QStringLiteral("short page tried at the full width")), ShortPageDeletions);
  EXPECT_LE(InPlaceBuildReasons.size(), 2) << Reasons.join(u',').toStdString();
  Fresh.Viewport()->LoadHtml(F.Host->Html());
  EXPECT_EQ(FirstDifference(LineDump(F.V), LineDump(Fresh.Viewport())), std::string()) << "at the end";
}

// A noise image of AWidth x AHeight as a PNG data URI: it does not compress, so its bytes are
// those of a pasted screenshot.
QString NoisePngDataUri(int AWidth, int AHeight, uint32_t ASeed)
{
  std::mt19937 Random(ASeed);
  QImage Image(AWidth, AHeight, QImage::Format_RGB32);
  for (int Y = 0; Y < AHeight; ++Y) {
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < AWidth; ++X) Line[X] = QRgb(Random()) | 0xFF000000u;
  }
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
}

// An editable document of more than 5 MB, made as a long mail with pasted screenshots is: 24
// paragraphs of text and four large inline images between them. (The scene dump grows by about
// 1 KB per character of text, so 5 MB of text alone could not be compared after every key.)
// Typing, Enter and Backspace at its start, in its middle and at its end; after every key the
// scene equals a fresh load, and no key applied in place builds the scene anew.
TEST(ViewerEditHostile, FiveMegabyteDocumentEditedAtStartMiddleAndEndCorpus)
{
  QString Body;
  constexpr int kParagraphs = 24;
  Body.reserve(6 << 20);
  for (int I = 0; I < kParagraphs; ++I) {
    if (I == kParagraphs / 2) {
      Body += QStringLiteral("<p>middle</p>");
      continue;
    }
    if (I % 6 == 3)
      Body += QStringLiteral("<p>Bild %1: <img src=\"%2\" width=\"320\" height=\"260\" alt=\"Bild %1\"></p>")
                  .arg(I)
                  .arg(NoisePngDataUri(640, 520, uint32_t(I)));
    Body += QStringLiteral("<p>Absatz %1").arg(I);
    for (int W = 0; W < 16; ++W) Body += QStringLiteral(" mit einigen Worten, die eine Zeile von Zeichen fuellen.");
    Body += QStringLiteral("</p>");
  }
  TFvEditFixture F = FvEditOpen(FvEditDoc(Body.toUtf8().constData()));
  ASSERT_GE(F.Host->Html().toUtf8().size(), 5 << 20) << "the document the viewer shows";
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  const QString Script = QStringLiteral("ab{Enter}c{BS}{BS}");
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlHome}")));
  const TKeyRun Start = KeysInPlaceOrFull(F, Fresh, Script, "start");
  const uint64_t Middle = TRelayoutHostDocument::NodeIdOf(*F.V, QStringLiteral("middle"));
  ASSERT_NE(Middle, 0u);
  ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Middle, 3, Middle, 3}));
  const TKeyRun Mid = KeysInPlaceOrFull(F, Fresh, Script, "middle");
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  const TKeyRun End = KeysInPlaceOrFull(F, Fresh, Script, "end");
  std::fprintf(stderr,
               "5 MB (%lld bytes): start %s, middle %s, end %s (i in place, F full load); in place: %d scene "
               "builds, slowest key %lld ms\n",
               (long long)F.Host->Html().toUtf8().size(), Start.Paths.c_str(), Mid.Paths.c_str(), End.Paths.c_str(),
               Start.InPlaceBuilds + Mid.InPlaceBuilds + End.InPlaceBuilds,
               (long long)std::max({Start.SlowestInPlaceMs, Mid.SlowestInPlaceMs, End.SlowestInPlaceMs}));
  // Typing and a Backspace inside a text node stay in place, and so does Enter; a Backspace
  // that joins the split blocks again loads in full.
  EXPECT_EQ(Start.Paths, "iiiiiF") << "i in place, F full load";
  EXPECT_EQ(Mid.Paths, "iiiiiF") << "i in place, F full load";
  // At the end Enter leaves an empty paragraph with a placeholder element: the letter typed
  // into it dissolves that element and stays in place (the blocks laid out again), and so does
  // the Backspace that takes the letter again and brings a new one (the blocks laid out from
  // the host's document, each item again in its place). The join of two blocks takes a block
  // away, which no in-place update does: it loads in full.
  EXPECT_EQ(End.Paths, "iiiiiF") << "i in place, F full load";
  EXPECT_EQ(Start.InPlaceBuilds + Mid.InPlaceBuilds + End.InPlaceBuilds, 0)
      << "a key applied in place built the whole scene";
}

// Embedded styles that match by an element's siblings. Enter and a line break add an element
// beside others (a sibling rule may restyle those after it), so they load in full; the letter
// typed into the placeholder they left only takes the placeholder's element, the last of its
// block or cell, out of the document, which no rule of these styles can see, and the Backspace
// that takes the letter again lays the blocks out anew: both stay in place.
TEST(ViewerEditHostile, SiblingStylesKeepPlaceholderKeysInPlace)
{
  const char* const kStyles =
      "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}p+p{color:#2050a0}"
      "li:nth-child(2){font-weight:bold}td~td{color:#a02050}p:first-child{padding-left:4px}</style>";
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kStyles) +
                                QStringLiteral("<p>one</p><p>two</p><ul><li>a</li><li>b</li></ul>"
                                               "<table><tr><td>c1</td><td>c2</td></tr></table><p>end</p>"));
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  const TKeyRun Paragraph = KeysInPlaceOrFull(F, Fresh, QStringLiteral("{Enter}x{BS}y"), "paragraph");
  const uint64_t Cell = TRelayoutHostDocument::NodeIdOf(*F.V, QStringLiteral("c2"));
  ASSERT_NE(Cell, 0u);
  ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Cell, 2, Cell, 2}));
  const TKeyRun InCell = KeysInPlaceOrFull(F, Fresh, QStringLiteral("{ShiftEnter}x"), "cell");
  std::fprintf(stderr, "sibling styles: paragraph %s, cell %s (i in place, F full load)\n", Paragraph.Paths.c_str(),
               InCell.Paths.c_str());
  EXPECT_EQ(Paragraph.Paths, "Fiii") << "i in place, F full load";
  EXPECT_EQ(InCell.Paths, "Fi") << "i in place, F full load";
  EXPECT_EQ(Paragraph.InPlaceBuilds + InCell.InPlaceBuilds, 0) << "a key applied in place built the whole scene";
}

// A table of 10^4 cells edited in its last cell: typing, Enter and Tab (a new row) there; after
// every key the scene equals a fresh load.
TEST(ViewerEditHostile, TenThousandCellTableEditedInItsLastCellCorpus)
{
  QString Body = QStringLiteral("<p>above</p><table>");
  for (int R = 0; R < 2500; ++R) {
    Body += QStringLiteral("<tr>");
    for (int C = 0; C < 4; ++C) Body += QStringLiteral("<td>r%1c%2</td>").arg(R).arg(C);
    Body += QStringLiteral("</tr>");
  }
  Body += QStringLiteral("</table>");
  TFvEditFixture F = FvEditOpen(FvEditDoc(Body.toUtf8().constData()));
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  const TKeyRun Run = KeysInPlaceOrFull(F, Fresh, QStringLiteral("x{Enter}y{Tab}z"), "last cell");
  const std::string& Paths = Run.Paths;
  std::fprintf(stderr,
               "table of 10^4 cells: %s (i in place, F full load); in place: %d scene builds, %d selection token "
               "builds, %llu cell by cell token splices, %llu words measured, slowest key %lld ms; per key %s ms\n",
               Paths.c_str(), Run.InPlaceBuilds, Run.InPlaceTokenBuilds, (unsigned long long)Run.CellSplices,
               (unsigned long long)Run.MeasuredWords,
               (long long)Run.SlowestInPlaceMs, Run.KeyMs.c_str());
  // Enter and Tab are patched in place however large the table, and so is the letter typed
  // first into the placeholder each left (the cell's new line, the new row's cell). Enter (the
  // cell's text becomes two paragraphs) and Tab (a new row) lay the blocks out again; the
  // letters dissolve placeholders that end the document (only empty cells follow the new
  // row's), so no node shown is numbered anew: they are patched into their cells' runs.
  EXPECT_EQ(Run.Ways, "cscsc") << "c runs patched, s blocks laid out again";
  // The host's fragment of Enter and Tab is the whole table: its rows are those the document's
  // layout made of its text, not laid out a second time.
  EXPECT_EQ(Run.FragmentRowsFromDocument, 2) << "fragments counted from the document";
  // The cells Enter left alone keep their runs and so the signatures their earlier layouts gave
  // them: only the edited cell is signed again, not 10^4. Tab's new row makes the table's body
  // element explicit in the host's HTML: every later node is renumbered, but a cell signature
  // reads no node id, so the other rows' cells keep theirs too.
  ASSERT_EQ(Run.StructureSignedCells.size(), 2u);
  EXPECT_LT(Run.StructureSignedCells[0], 100u) << "cell signatures digested by Enter";
  EXPECT_LT(Run.StructureSignedCells[1], 100u) << "cell signatures digested by Tab";
  // Neither lays out the 2,499 rows it left alone: their heights, content widths and cells are
  // those of the solve before, moved and renumbered.
  EXPECT_EQ(Run.RowsKept, 2) << "Enter and Tab kept the other rows";
  EXPECT_EQ(Run.InPlaceBuilds, 0) << "a key applied in place built the whole scene";
  // The selection tokens are never built again as a whole: each key lays out only the cells
  // that changed ("x" widens its column: a quarter of them) and keeps the others' tokens where
  // the list had them, under their new node ids where a key renumbered the table's nodes (the
  // rows after Tab and the letter typed into the new row).
  EXPECT_EQ(Run.InPlaceTokenBuilds, 0) << "whole selection token builds";
  EXPECT_EQ(Run.CellSplices, 5u) << "keys whose table tokens were spliced cell by cell";
  // Only the typed words are new: the words of the cells the keys left alone are found as the
  // viewer's earlier layouts measured them.
  EXPECT_LT(Run.MeasuredWords, 100u) << "words measured";
  EXPECT_TRUE(F.Host->Html().contains(QStringLiteral("r2499c3x"))) << "typed in the last cell";
  // Tab in the new row's last cell adds another row: the other rows keep their nodes, their cells
  // their signatures. (The first Tab's renumbering signed every cell anew and the signatures kept
  // on the thread started over within their bound: some cells are signed again, not 10^4.)
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  const TKeyRun Again = KeysInPlaceOrFull(F, Fresh, QStringLiteral("{Tab}"), "second new row");
  EXPECT_EQ(Again.Ways, "s") << "c runs patched, s blocks laid out again";
  ASSERT_EQ(Again.StructureSignedCells.size(), 1u);
  EXPECT_LT(Again.StructureSignedCells[0], 100u) << "cell signatures digested by Tab";
  EXPECT_EQ(Again.RowsKept, 1) << "Tab kept the other rows";
  // "x" widens its column: the whole table is solved; "y" and "z" take their placeholders'
  // lines and fit their columns: their rows alone are laid out again.
  EXPECT_EQ(Run.RowOnly, 2) << "x widens its column: the whole table is solved, y and z only their rows";
  // A cell with slack near the top: its column keeps its width and its row its height, so only
  // that row's cells are laid out again.
  const uint64_t Short = TRelayoutHostDocument::NodeIdOf(*F.V, QStringLiteral("r5c1"));
  ASSERT_NE(Short, 0u);
  ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Short, 4, Short, 4}));
  const TKeyRun Slack = KeysInPlaceOrFull(F, Fresh, QStringLiteral("abc"), "cell with slack");
  std::fprintf(stderr,
               "table of 10^4 cells, cell with slack: %s, %d of them the edited row only, %d selection token builds, "
               "%llu cells measured; per key %s ms\n",
               Slack.Paths.c_str(), Slack.RowOnly, Slack.InPlaceTokenBuilds, (unsigned long long)Slack.MeasuredCells,
               Slack.KeyMs.c_str());
  EXPECT_EQ(Slack.Paths, "iii") << "i in place, F full load";
  EXPECT_EQ(Slack.RowOnly, 3);
  // The other cells keep the widths the solve before the key measured: only the edited row's
  // four cells are measured again.
  EXPECT_LE(Slack.MeasuredCells, 3u * 4u * 4u) << "cells measured";
  // Only the edited row's cells changed: their tokens are spliced, the list is not built again.
  EXPECT_EQ(Slack.InPlaceTokenBuilds, 0) << "whole selection token builds";
  EXPECT_EQ(Slack.InPlaceBuilds, 0) << "a key applied in place built the whole scene";
  // The paint patch of the last key made again the edited row's fragments and the table's root,
  // not those of the other 2,499 rows and their cells.
  const QString Patch = F.V->Scene().LastPaintLayersTrace;
  ASSERT_TRUE(Patch.startsWith(u"patched=")) << Patch.toStdString();
  EXPECT_LT(Patch.mid(8).section(u' ', 0, 0).toInt(), 100) << Patch.toStdString();
}

// Keys in tables: the tokens of the changed cells alone are laid out again, the others keep
// theirs where the starts kept with the list say (under new node ids where the table's nodes
// were renumbered); after every key the scene and the tokens equal a fresh load.
struct TCellTokenStep {
  const char* Text;  // the text at whose end the keys go
  const char* Keys;
  bool Table;
};

struct TCellTokenCase {
  const char* Name;
  const char* Body;
  std::vector<TCellTokenStep> Steps;
  const char* Paths;  // per key: i in place, F full load
  const char* Shown;  // in the host's HTML at the end
  const char* Ways = nullptr;  // per key, when given: c runs patched, s blocks laid out again
};

TEST(ViewerEditHostile, TableKeysLayOutOnlyTheChangedCellsTokens)
{
  const TCellTokenCase kCases[] = {
      // A letter that widens the last column of the first table changes every third cell's
      // box, a letter after a blank adds a token (the blank at a cell's end loads in full), the
      // paragraph grows by words and the second table's cells then lie further down the list.
      {"two tables",
       "<p>above</p><table><tr><td>a0</td><td>b0</td><td>widest</td></tr><tr><td>a1</td><td>b1</td><td>c1</td></tr>"
       "<tr><td>a2</td><td>b2</td><td>c2</td></tr></table><p>between</p>"
       "<table><tr><td>d0</td><td>e0</td></tr><tr><td>d1</td><td>e1</td></tr></table><p>after</p>",
       {{"widest", "xx z", true}, {"e1", "q r", true}, {"between", " more words", false}, {"d0", "s t", true}},
       "iiFi" "iFi" "iiiiiiiiiii" "iFi",
       "d0s t"},
      // Tab in the last cell adds a row; the letter typed into its first cell renumbers the
      // table's later nodes.
      {"new row", "<p>above</p><table><tr><td>d0</td><td>e0</td></tr><tr><td>d1</td><td>e1</td></tr></table>",
       {{"e1", "{Tab}uv", true}, {"d0", "w", true}},
       "iiii",
       "d0w",
       "sccc"},
      // The same before paragraphs: the new row and the letter typed into its cell renumber
      // the paragraphs' nodes, all by one shift, and their tokens keep their places under the
      // shifted ids. The letter is patched into the cell's runs all the same: the nodes after
      // the table take the shift, their fragments their new signatures. Their text is then
      // typed at as usual.
      {"new row before paragraphs",
       "<p>above</p><table><tr><td>d0</td><td>e0</td></tr><tr><td>d1</td><td>e1</td></tr></table><p>after</p>"
       "<p>more <b>bold</b></p>",
       {{"e1", "{Tab}uv", true}, {"d0", "w", true}, {"after", "s", false}, {"bold", "t", false}},
       "iiiiii",
       "<p>afters</p><p>more <b>boldt</b></p>",
       "sccccc"},
      // An inline box after the table names its element: the letter lays the blocks out again.
      {"new row before an inline box",
       "<p>above</p><table><tr><td>d0</td><td>e0</td></tr></table><p>after <b style=\"padding:2px\">box</b></p>",
       {{"e0", "{Tab}uv", true}},
       "iii",
       "<b style=\"padding:2px\">box</b>",
       "ssc"},
      // Enter in the last cell leaves a placeholder that ends the document: the letter typed
      // into it renumbers no other node and is patched into the cell's runs, the next one too.
      {"placeholder ends the document",
       "<p>above</p><table><tr><td>d0</td><td>e0</td></tr><tr><td>d1</td><td>e1</td></tr></table>",
       {{"e1", "{Enter}yw", true}},
       "iii",
       "<p>yw</p></td></tr></table>",
       "scc"},
      // A cell with text after the placeholder: the letter renumbers its nodes, the blocks are
      // laid out again.
      {"placeholder before cells",
       "<p>above</p><table><tr><td>d0</td><td>e0</td></tr><tr><td>d1</td><td>e1</td></tr></table>",
       {{"d1", "{Enter}yw", true}},
       "iii",
       "<p>yw</p></td><td>e1",
       "ssc"},
      // A rule that may style the placeholder's span, or a colour the text might take from an
      // element between the cell and it: laid out again.
      {"rule for spans", "<style>span{letter-spacing:1px}</style><table><tr><td>d0</td><td>e0</td></tr></table>",
       {{"e0", "{Enter}y", true}},
       "ii",
       "<p>y</p></td></tr></table>",
       "ss"},
      {"a colour", "<style>p{color:#203040}</style><table><tr><td>d0</td><td>e0</td></tr></table>",
       {{"e0", "{Enter}y", true}},
       "ii",
       "<p>y</p></td></tr></table>",
       "ss"},
  };
  for (const TCellTokenCase& C : kCases) {
    TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
    THtmlViewer Fresh;
    OpenFresh(Fresh);
    uint64_t Splices = 0, TableKeys = 0;
    int TokenBuilds = 0;
    std::string Paths, Ways;
    for (const TCellTokenStep& Step : C.Steps) {
      const uint64_t Node = TRelayoutHostDocument::NodeIdOf(*F.V, QString::fromUtf8(Step.Text));
      ASSERT_NE(Node, 0u) << C.Name << ": " << Step.Text;
      const int32_t End = int32_t(QString::fromUtf8(Step.Text).size());
      ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Node, End, Node, End}));
      F.V->EnsureSelectionTokens();
      const TKeyRun Run = KeysInPlaceOrFull(F, Fresh, QString::fromUtf8(Step.Keys), C.Name);
      Paths += Run.Paths;
      Ways += Run.Ways;
      TokenBuilds += Run.InPlaceTokenBuilds;
      Splices += Run.CellSplices;
      if (Step.Table) TableKeys += uint64_t(std::count(Run.Paths.begin(), Run.Paths.end(), 'i'));
    }
    EXPECT_EQ(Paths, C.Paths) << C.Name << ": i in place, F full load";
    if (C.Ways) {
      EXPECT_EQ(Ways, C.Ways) << C.Name << ": c runs patched, s blocks laid out again";
    }
    EXPECT_EQ(TokenBuilds, 0) << C.Name << ": whole selection token builds";
    EXPECT_EQ(Splices, TableKeys) << C.Name << ": table keys applied in place whose tokens were spliced cell by cell";
    EXPECT_TRUE(F.Host->Html().contains(QString::fromUtf8(C.Shown))) << F.Host->Html().toStdString();
  }
}

// Enter and Tab in a table: the rows the key left alone keep their solve (heights, content
// widths, cells moved with their rows) unless the key changed a column's width; after every key
// the scene equals a fresh load.
struct TTableStructureKeyCase {
  const char* Name;
  const char* Body;
  const char* Cell;  // the text of the cell that takes the keys
  int Offset;        // where in it, -1 its end
  const char* Script;
  int RowsKept;  // keys that kept the other rows
};

const TTableStructureKeyCase kTableStructureKeys[] = {
    // The edited row grows by a line: the rows below keep their heights and cells, lower.
    {"EnterMovesTheRowsBelow",
     "<table><tr><td>a0</td><td>b0</td></tr><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr>"
     "<tr><td>a3</td><td>b3</td></tr></table><p>after</p>",
     "b1", -1, "{Enter}", 1},
    // Tab in the last cell adds a row after it; Enter in the new row's first cell grows that row.
    {"TabAddsARow",
     "<table><tr><td>a0</td><td>b0</td></tr><tr><td>a1</td><td>b1</td></tr></table><p>after</p>", "b1", -1,
     "{Tab}{Enter}", 2},
    // The widest cell of its column split into two lines: the column narrows, the whole table
    // is solved again.
    {"EnterNarrowsTheColumn",
     "<table><tr><td>r0</td><td>a much longer cell</td></tr><tr><td>r1</td><td>b</td></tr>"
     "<tr><td>r2</td><td>c</td></tr></table><p>after</p>",
     "a much longer cell", 6, "{Enter}", 0},
    // Cells below that clip by their box are measured again where they moved to.
    {"MovedCellsThatClip",
     "<table><tr><td>a0</td><td>b0</td></tr><tr><td style=\"height:14px;overflow:hidden\">a1 with more words</td>"
     "<td style=\"overflow:hidden\">b1</td></tr></table><p>after</p>",
     "b0", -1, "{Enter}", 1},
};

class ViewerEditTableStructureTest : public testing::TestWithParam<TTableStructureKeyCase> {};

TEST_P(ViewerEditTableStructureTest, OtherRowsKeptUnlessAColumnChanges)
{
  const TTableStructureKeyCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  const uint64_t Node = TRelayoutHostDocument::NodeIdOf(*F.V, QString::fromUtf8(C.Cell));
  ASSERT_NE(Node, 0u);
  const int32_t At = C.Offset >= 0 ? C.Offset : int32_t(QString::fromUtf8(C.Cell).size());
  ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Node, At, Node, At}));
  const QList<float> Columns = F.V->Scene().Items.first().TableColumnWidths;
  const TKeyRun Run = KeysInPlaceOrFull(F, Fresh, QString::fromUtf8(C.Script), C.Name);
  EXPECT_EQ(Run.Ways, std::string(Run.Paths.size(), 's')) << "blocks laid out again; " << Run.Paths;
  EXPECT_EQ(Run.RowsKept, C.RowsKept);
  // The case that keeps no row is the one whose column changed.
  EXPECT_EQ(F.V->Scene().Items.first().TableColumnWidths == Columns, C.RowsKept > 0);
  EXPECT_EQ(Run.InPlaceBuilds, 0) << "a key applied in place built the whole scene";
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEditTableStructureTest, testing::ValuesIn(kTableStructureKeys),
                         [](const auto& I) { return std::string(I.param.Name); });

// Keys in one table cell: whether the partial relayout lays out only the edited row's cells (the
// column keeps its width, the row its height) or solves the whole table; after every key the
// scene equals a fresh load.
struct TTableCellKeyCase {
  const char* Name;
  const char* Body;
  const char* Cell;  // the text of the cell whose end takes the keys
  const char* Script;
  const char* Paths;  // per key: i in place, F full load
  int RowOnly;        // keys that laid out only the edited row
};

const TTableCellKeyCase kTableCellKeys[] = {
    // Its column is as wide as "a much longer cell": a letter fits beside "r1".
    {"LetterInCellWithSlack",
     "<table><tr><td>r0</td><td>a much longer cell</td></tr><tr><td>r1</td><td>b</td></tr>"
     "<tr><td>r2</td><td>c</td></tr></table><p>after</p>",
     "b", "xyz", "iii", 3},
    // The widest cell of its column: the column widens with it.
    {"LetterWidensColumn",
     "<table><tr><td>r0</td><td>wide</td></tr><tr><td>r1</td><td>b</td></tr></table><p>after</p>", "wide", "x",
     "i", 0},
    // Fixed columns: the letter that no longer fits breaks the cell's line, and its row grows.
    {"LetterAddsLine",
     "<table style='table-layout:fixed;width:160px'><tr><td>aa bb</td><td>c</td></tr><tr><td>d</td><td>e</td></tr>"
     "</table><p>after</p>",
     "aa bb", "bbbbbb", "iiiiii", -1},
    // A table inside a cell: its cell's text lies in the outer cell's nested content.
    {"KeyInNestedTableCell",
     "<table><tr><td>out</td><td><table><tr><td>inner</td></tr></table></td></tr></table><p>after</p>", "inner", "x",
     "F", 0},
};

class ViewerEditTableCellTest : public testing::TestWithParam<TTableCellKeyCase> {};

TEST_P(ViewerEditTableCellTest, RowOnlyWhereWidthsAndHeightsStay)
{
  const TTableCellKeyCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  THtmlViewer Fresh;
  OpenFresh(Fresh);
  const uint64_t Node = TRelayoutHostDocument::NodeIdOf(*F.V, QString::fromUtf8(C.Cell));
  ASSERT_NE(Node, 0u);
  const int32_t End = int32_t(QString::fromUtf8(C.Cell).size());
  ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Node, End, Node, End}));
  const float HeightBefore = F.V->Scene().Items.isEmpty() ? 0 : float(F.V->Scene().Items.first().Rect.height());
  const TKeyRun Run = KeysInPlaceOrFull(F, Fresh, QString::fromUtf8(C.Script), C.Name);
  EXPECT_EQ(Run.Paths, C.Paths) << "i in place, F full load; " << F.Host->Log().join(u',').toStdString();
  if (C.RowOnly >= 0) {
    EXPECT_EQ(Run.RowOnly, C.RowOnly);
  } else {
    // Some keys fit the line (the edited row only), the one that breaks it grows the table.
    EXPECT_GT(Run.RowOnly, 0);
    EXPECT_LT(Run.RowOnly, int(Run.Paths.size()));
    EXPECT_GT(F.V->Scene().Items.first().Rect.height(), HeightBefore + 1) << "the row grew";
  }
  EXPECT_EQ(Run.InPlaceBuilds, 0) << "a key applied in place built the whole scene";
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEditTableCellTest, testing::ValuesIn(kTableCellKeys),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
