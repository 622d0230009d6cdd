// The scene dump: every key in its order with the type it promises, the values of an empty and
// of a deferred viewport, counts that agree with the arrays, probes of text, images and nested
// documents, and a dump that python's json.tool reads.
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"

#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Key and JSON kind, in the dump's order.
struct TDumpKey {
  // Copied into no QString: ExpectDumpShape turns the dump's key into a std::string and compares
  // that with this literal.
  const char* Key;
  TFvJsonKind Kind;  // jkTrue stands for either Boolean
};
// kBool is jkTrue by itself, so it matches a false value only because ExpectDumpShape folds
// jkFalse into jkTrue before it compares.
constexpr TFvJsonKind kInt = TFvJsonKind::jkNumber, kStr = TFvJsonKind::jkString, kBool = TFvJsonKind::jkTrue,
                      kArr = TFvJsonKind::jkArray;
// Rows are matched by position, not looked up by name. A key added to the dump needs its row at
// the same place here, and a key that moves must move here too. EmptyStateValues also walks this
// table to find the keys that hold arrays.
const TDumpKey kDumpKeys[] = {
    {"sceneVersion", kInt}, {"htmlLength", kInt}, {"blockCount", kInt}, {"availableWidth", kInt},
    {"contentHeight", kInt}, {"documentBackgroundColor", kStr}, {"allowRemoteImages", kBool},
    {"lifecyclePhase", kStr}, {"dirtyFlags", kStr}, {"preloadHintCount", kInt}, {"preloadsQueued", kBool},
    {"preloadsCompleted", kBool}, {"paintLayerCount", kInt}, {"paintChunkCount", kInt},
    {"layoutKernelConstraintSpaceCount", kInt}, {"layoutKernelFragmentCount", kInt}, {"layoutFragmentCount", kInt},
    {"layoutObjectCount", kInt}, {"fragmentTreeNodeCount", kInt}, {"dirtyFragmentCount", kInt},
    {"dirtyLayoutObjectCount", kInt}, {"dirtyPaintChunkCount", kInt}, {"dirtyContextCount", kInt},
    {"dirtyPaintLayerCount", kInt}, {"clipNodeCount", kInt}, {"effectNodeCount", kInt}, {"itemCount", kInt},
    {"transformNodeCount", kInt}, {"items", kArr}, {"layoutKernelConstraintSpaces", kArr},
    {"layoutKernelFragments", kArr}, {"layoutKernelBlockToFragment", kArr}, {"layoutKernelRootFragmentIndex", kInt},
    {"layoutKernelEstimatedContentHeight", kInt}, {"layoutFragments", kArr}, {"layoutObjects", kArr},
    {"fragmentTreeNodes", kArr}, {"paintChunks", kArr}, {"clipNodes", kArr}, {"effectNodes", kArr},
    {"transformNodes", kArr}, {"paintLayers", kArr}, {"dirtyFragments", kArr}, {"stackingContexts", kArr},
    {"stackingContextCount", kInt}, {"textProbeCount", kInt}, {"imageProbeCount", kInt}, {"textProbes", kArr},
    {"imageProbes", kArr},
};

// The keys and kinds in order; a mismatch names the first wrong position.
void ExpectDumpShape(const TFvJsonValue& ADump)
{
  // ASSERT leaves only this helper, not the test that called it, so a caller goes on with its own
  // checks after a failure here.
  ASSERT_TRUE(ADump.IsObject());
  const auto& M = ADump.Members();
  // The sizes must agree before the loop, since the loop runs over the dump's members and indexes
  // kDumpKeys with the same I.
  ASSERT_EQ(M.size(), std::size(kDumpKeys));
  for (size_t I = 0; I < M.size(); ++I) {
    EXPECT_EQ(M[I].Key.toStdString(), kDumpKeys[I].Key) << "position " << I;
    // The table cannot know which Boolean a scene gives, so both count as jkTrue. A dumped false
    // for "preloadsQueued" becomes jkTrue and equals the kBool of its row. The values themselves
    // are left to the tests.
    const TFvJsonKind Kind = M[I].Value.Kind() == TFvJsonKind::jkFalse ? TFvJsonKind::jkTrue : M[I].Value.Kind();
    EXPECT_EQ(int(Kind), int(kDumpKeys[I].Kind)) << kDumpKeys[I].Key;
  }
}

// Gives a reference into AObject, or to one shared empty value when the key is absent. AObject
// must outlive the result, so the tests keep the dump in a named variable. The fallback lets
// nested lookups such as "width" inside "rect" run on to a failed expectation instead of
// dereferencing a null pointer.
const TFvJsonValue& Member(const TFvJsonValue& AObject, const char* AKey)
{
  // Static, because the reference handed out must stay valid after the return.
  static const TFvJsonValue kMissing;
  const TFvJsonValue* V = AObject.Find(QString::fromLatin1(AKey));
  return V ? *V : kMissing;
}
// Reports a missing or non-integer value under its key and still returns. EXPECT is used since
// ASSERT cannot stand in a function that returns a value.
int64_t IntOf(const TFvJsonValue& AObject, const char* AKey)
{
  int64_t V = -99;
  EXPECT_TRUE(Member(AObject, AKey).TryAsInt64(V)) << AKey;
  return V;
}
// Makes no check of its own, unlike IntOf: a missing key shows up only when the caller compares
// the text.
std::string StrOf(const TFvJsonValue& AObject, const char* AKey) { return Member(AObject, AKey).AsString().toStdString(); }

TEST(SceneDump, EmptyStateValues)
{
  // Both arguments are default-constructed, so the values below are what the dump writes before
  // anything is loaded.
  const TFvJsonValue D = BuildSceneDumpJson(THtmlViewerSceneState(), THtmlSceneDumpViewportValues());
  ExpectDumpShape(D);
  // The version is pinned here alone, so a new number in the dump has to be entered in this test
  // as well.
  EXPECT_EQ(IntOf(D, "sceneVersion"), 14);
  EXPECT_EQ(IntOf(D, "htmlLength"), 0);
  EXPECT_EQ(IntOf(D, "itemCount"), 0);
  EXPECT_EQ(StrOf(D, "lifecyclePhase"), "idle");
  EXPECT_EQ(StrOf(D, "dirtyFlags"), "none");
  EXPECT_EQ(StrOf(D, "documentBackgroundColor"), "#FFFFFFFF");
  EXPECT_EQ(IntOf(D, "stackingContextCount"), 0);
  // Takes each array key from the table, so an array added there is checked for emptiness without
  // a change here.
  for (const TDumpKey& K : kDumpKeys) {
    if (K.Kind != kArr) continue;
    EXPECT_EQ(Member(D, K.Key).Count(), 0) << K.Key;
  }
}

// One phase and one flag set with the exact texts the dump must give for them; Name becomes the
// last part of the test's name.
struct TStateCase {
  const char* Name;
  THtmlDocumentLifecyclePhase Phase;
  THtmlDocumentDirtyFlags Flags;
  const char* PhaseText;
  const char* FlagsText;
};
// Several flags are joined by commas without spaces, and a zero set reads "none". The last row
// casts 200 to the phase type to cover a value without a text of its own, which must come out as
// "unknown".
const TStateCase kStateCases[] = {
    {"Deferred", hdlpDomReady,
     THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfStyle) | HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) |
                             HtmlDirtyFlag(hddfPaint)),
     "dom-ready", "style,layout,prepaint,paint"},
    {"Complete", hdlpComplete, 0, "complete", "none"},
    {"Composite", hdlpComposite, HtmlDirtyFlag(hddfComposite), "composite", "composite"},
    {"UnknownPhase", THtmlDocumentLifecyclePhase(200), 0, "unknown", "none"},
};
class SceneDumpStateTest : public testing::TestWithParam<TStateCase> {};
TEST_P(SceneDumpStateTest, PhaseAndFlags)
{
  THtmlViewerSceneState S;
  S.LifecyclePhase = GetParam().Phase;
  S.DocumentDirtyFlags = GetParam().Flags;
  const TFvJsonValue D = BuildSceneDumpJson(S, THtmlSceneDumpViewportValues());
  EXPECT_EQ(StrOf(D, "lifecyclePhase"), GetParam().PhaseText);
  EXPECT_EQ(StrOf(D, "dirtyFlags"), GetParam().FlagsText);
}
// The lambda names each instance after its row, as in PhaseAndFlags/Deferred. GoogleTest wants
// these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Viewer, SceneDumpStateTest, testing::ValuesIn(kStateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SceneDump, ViewportValuesAndDirtyCounts)
{
  THtmlViewerSceneState S;
  // Eight characters, three for the opening tag, one for the text and four for the closing tag,
  // which is the htmlLength expected below.
  S.Html = QStringLiteral("<p>x</p>");
  S.Blocks.resize(3);
  S.StackingContexts.resize(4);
  S.PaintLayers.resize(2);
  // Entries 1 and 3 are set, so the dirty count is 2 and the second entry of dirtyFragments must
  // carry fragmentIndex 3, its place in this list and not among the dirty ones.
  S.DirtyFragmentFlags = {0, HtmlDirtyFlag(hddfPaint), 0, HtmlDirtyFlag(hddfLayout)};
  S.DirtyLayoutObjectFlags = {HtmlDirtyFlag(hddfPaint)};
  // Two entries without a flag: the count must be 0, which shows that set entries are counted and
  // not the length of the list.
  S.DirtyPaintChunkFlags = {0, 0};
  S.DirtyContextFlags = {HtmlDirtyFlag(hddfComposite), HtmlDirtyFlag(hddfComposite), HtmlDirtyFlag(hddfComposite)};
  S.DirtyPaintLayerFlags = {0, HtmlDirtyFlag(hddfPaint)};
  THtmlSceneDumpViewportValues V;
  // Chosen to show the rounding to two decimals: 776.004 becomes 776 with no trailing zeros, and
  // 123.456 below becomes 123.46.
  V.DocumentViewportWidth = 776.004f;
  V.DocumentHeight = 123.456f;
  V.DocumentBackgroundColor = 0xFF10A0C0;
  V.AllowRemoteImages = true;
  V.PreloadHintCount = 5;
  V.PreloadsQueued = true;
  V.PreloadsCompleted = false;
  const TFvJsonValue D = BuildSceneDumpJson(S, V);
  ExpectDumpShape(D);
  EXPECT_EQ(IntOf(D, "htmlLength"), 8);
  EXPECT_EQ(IntOf(D, "blockCount"), 3);
  // Compares the number as written, since a comparison of doubles would not show how it was
  // formatted.
  EXPECT_EQ(Member(D, "availableWidth").NumberText(), u"776");
  EXPECT_EQ(Member(D, "contentHeight").NumberText(), u"123.46");  // no items: the height itself
  // Alpha comes first in the text, in the same order as the bytes of 0xFF10A0C0.
  EXPECT_EQ(StrOf(D, "documentBackgroundColor"), "#FF10A0C0");
  // ExpectDumpShape accepts either Boolean, so a swapped true and false would be noticed only by
  // these checks.
  EXPECT_TRUE(Member(D, "allowRemoteImages").AsBool());
  EXPECT_EQ(IntOf(D, "preloadHintCount"), 5);
  EXPECT_TRUE(Member(D, "preloadsQueued").AsBool());
  EXPECT_FALSE(Member(D, "preloadsCompleted").AsBool(true));
  EXPECT_EQ(IntOf(D, "paintLayerCount"), 2);
  EXPECT_EQ(Member(D, "paintLayers").Count(), 2);
  EXPECT_EQ(IntOf(D, "dirtyFragmentCount"), 2);
  EXPECT_EQ(IntOf(D, "dirtyLayoutObjectCount"), 1);
  EXPECT_EQ(IntOf(D, "dirtyPaintChunkCount"), 0);
  EXPECT_EQ(IntOf(D, "dirtyContextCount"), 3);
  EXPECT_EQ(IntOf(D, "dirtyPaintLayerCount"), 1);
  // ASSERT, because the next line reads element 1.
  ASSERT_EQ(Member(D, "dirtyFragments").Count(), 2);
  EXPECT_EQ(IntOf(Member(D, "dirtyFragments").At(1), "fragmentIndex"), 3);
  EXPECT_EQ(IntOf(D, "stackingContextCount"), 3);  // the root context is not counted
  EXPECT_EQ(Member(D, "stackingContexts").Count(), 4);
}

// A small red PNG as a data URI.
QString RedPngDataUri()
{
  QImage Image(4, 4, QImage::Format_ARGB32);
  Image.fill(Qt::red);
  QByteArray Png;
  // QBuffer writes straight into Png, so Png must outlive it and holds the bytes once save
  // returns.
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix from which Qt could derive it.
  Image.save(&Buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
}

TEST(SceneDump, SceneCountsAgreeAndProbesAreFound)
{
  // The %1 is filled with the data URI, so the page needs no file or network. Any other percent
  // sign followed by a digit in this text would be taken for a place marker too.
  const QString Html = QStringLiteral(
                           "<!doctype html><body style='margin:0'><h1>Heading words</h1>"
                           "<p>Body <a href='https://example.org/x'>link text</a> here</p>"
                           "<img src='%1' alt='Red square' width='40' height='30'>"
                           "<table border='1'><tr><td>cell one</td><td>cell two</td></tr></table></body>")
                           .arg(RedPngDataUri());
  // The scene is laid out directly and its items and kernel are put into the state by hand, so the
  // dump is tested without a viewer. The width of 500 is repeated in the viewport values below to
  // keep both sides consistent.
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 500);
  THtmlViewerSceneState S;
  S.Html = Html;
  S.Items = Scene.Items;
  S.LayoutKernel = Scene.Kernel;
  THtmlSceneDumpViewportValues V;
  V.DocumentViewportWidth = 500;
  const TFvJsonValue D = BuildSceneDumpJson(S, V);
  ExpectDumpShape(D);
  EXPECT_EQ(IntOf(D, "itemCount"), Scene.Items.size());
  EXPECT_EQ(Member(D, "items").Count(), Scene.Items.size());
  EXPECT_EQ(IntOf(D, "layoutKernelFragmentCount"), Member(D, "layoutKernelFragments").Count());
  EXPECT_EQ(IntOf(D, "layoutKernelConstraintSpaceCount"), Member(D, "layoutKernelConstraintSpaces").Count());
  // Without this the agreement of count and array above would also hold for two empty results.
  EXPECT_GT(IntOf(D, "layoutKernelFragmentCount"), 0);
  EXPECT_EQ(Member(D, "layoutKernelBlockToFragment").Count(), Scene.Kernel.BlockToFragmentIndexes.size());
  // The content height reaches the lowest item even when the canvas height is not known.
  EXPECT_GT(Member(D, "contentHeight").AsDouble(), 100);

  const TFvJsonValue& Text = Member(D, "textProbes");
  EXPECT_EQ(IntOf(D, "textProbeCount"), Text.Count());
  QStringList Texts, Urls;
  // Text and link target are gathered from every probe, since the test does not fix which probe
  // holds which word.
  for (int I = 0; I < Text.Count(); ++I) {
    Texts << Member(Text.At(I), "text").AsString();
    Urls << Member(Text.At(I), "url").AsString();
  }
  // Joined with spaces, so "cell one" is found whether it is one probe or two neighbouring ones.
  const QString All = Texts.join(u' ');
  for (const char* Word : {"Heading", "link", "cell one", "cell two"})
    EXPECT_TRUE(All.contains(QString::fromLatin1(Word))) << Word << " in " << All.toStdString();
  EXPECT_TRUE(Urls.contains(QStringLiteral("https://example.org/x")));

  const TFvJsonValue& Images = Member(D, "imageProbes");
  // ASSERT on count and array alike, because element 0 is read next.
  ASSERT_EQ(IntOf(D, "imageProbeCount"), 1);
  ASSERT_EQ(Images.Count(), 1);
  EXPECT_EQ(StrOf(Images.At(0), "imageAlt"), "Red square");
  EXPECT_EQ(Member(Member(Images.At(0), "rect"), "width").AsDouble(), 40);
}

TEST(SceneDump, NestedProbesMoveWithTheirContainer)
{
  // A container item with nested HTML: its probes come out where the painter draws them.
  THtmlPaintItem Box;
  Box.Kind = mpiContainer;
  // With the offset (5, 7) passed below, the nested content starts at 30 + 5 = 35 and 200 + 7 =
  // 207.
  Box.Rect = QRectF(30, 200, 300, 100);
  Box.NestedHtml = QStringLiteral("<p style='margin:0'>inner words</p>");
  QList<THtmlSceneProbe> Text, Images;
  // The viewport is null here, so a container's nested HTML has to be resolved without one.
  CollectSceneProbes(nullptr, {Box}, QPointF(5, 7), Text, Images, 0);
  ASSERT_FALSE(Text.isEmpty());
  QStringList Words;
  for (const THtmlSceneProbe& P : Text) Words << P.Text;
  EXPECT_EQ(Words.join(u' ').simplified().toStdString(), "inner words");
  // Half a pixel of tolerance allows for rounding in the layout.
  EXPECT_GE(Text[0].Rect.left(), 35 - 0.5);
  EXPECT_GE(Text[0].Rect.top(), 207 - 0.5);
  // An upper bound as well: the first line must start within 23 pixels of 207, so an offset of 200
  // added twice would fail.
  EXPECT_LT(Text[0].Rect.top(), 230);

  // Hidden items and depths past the limit give nothing.
  Box.VisibilityHidden = true;
  // Text still holds the probes of the first call, which would hide what this one gives.
  Text.clear();
  CollectSceneProbes(nullptr, {Box}, QPointF(), Text, Images, 0);
  EXPECT_TRUE(Text.isEmpty());
  // Visible again, so that the depth alone can be the reason for the empty result below.
  Box.VisibilityHidden = false;
  CollectSceneProbes(nullptr, {Box}, QPointF(), Text, Images, kHtmlSceneProbeMaxDepth + 1);
  EXPECT_TRUE(Text.isEmpty());
}

// The viewport resolves nested HTML at the rectangle's width and moves its probes there.
TEST(SceneDump, ViewportCollectsNestedProbesAtTheRectangle)
{
  // Begins with cleared caches, so the result does not depend on which tests ran earlier in the
  // process.
  ClearSceneCaches();
  THtmlViewer Viewer;
  Viewer.resize(500, 300);
  // The viewport belongs to Viewer. No document is loaded into it, as the nested HTML is handed
  // over in the call itself.
  THtmlViewerViewport& V = *Viewer.Viewport();
  const QString Html = QStringLiteral("<p style='margin:0'>eins zwei</p><img alt='Bild' src='missing.png' width='20' height='10'>");
  const QRectF Rect(40, 60, 200, 80);
  QList<THtmlSceneProbe> Text, Images;
  V.CollectNestedSceneProbes(Html, Rect, Text, Images, 1);
  ASSERT_FALSE(Text.isEmpty());
  QStringList Words;
  for (const THtmlSceneProbe& P : Text) {
    Words << P.Text;
    // Each probe must lie between 40 and 240 across and start no higher than 60, in the
    // coordinates of Rect and not those of the nested page.
    EXPECT_GE(P.Rect.left(), Rect.left() - 0.5);
    EXPECT_GE(P.Rect.top(), Rect.top() - 0.5);
    EXPECT_LE(P.Rect.right(), Rect.right() + 0.5);
  }
  EXPECT_EQ(Words.join(u' ').simplified().toStdString(), "eins zwei");
  // The test supplies no missing.png, yet the image must still be reported with its alternative
  // text.
  ASSERT_EQ(Images.size(), 1);
  EXPECT_EQ(Images[0].ImageAlt.toStdString(), "Bild");
  // The image follows the paragraph, so the order of the nested layout has to survive the move.
  EXPECT_GE(Images[0].Rect.top(), Text[0].Rect.bottom() - 0.5);
  EXPECT_GE(Images[0].Rect.left(), Rect.left() - 0.5);

  // Blank HTML, an empty rectangle and depths past the limit give nothing.
  const struct {
    // Each row changes one thing from the successful call above: the HTML, the width or the depth.
    const char* Name;
    QString Html;
    QRectF Rect;
    int Depth;
  } kNothing[] = {{"Blank", QStringLiteral("  "), Rect, 1},
                  {"ZeroWidth", Html, QRectF(40, 60, 0, 80), 1},
                  {"TooDeep", Html, Rect, kHtmlSceneProbeMaxDepth + 1}};
  for (const auto& C : kNothing) {
    // Fresh lists for each row, so one row's probes cannot fail the next.
    QList<THtmlSceneProbe> T, I;
    V.CollectNestedSceneProbes(C.Html, C.Rect, T, I, C.Depth);
    EXPECT_TRUE(T.isEmpty() && I.isEmpty()) << C.Name;
  }
}

// Nested HTML inside a table cell reaches the dump's probes through the viewport.
class TCountingViewport : public THtmlViewerViewport {
public:
  using THtmlViewerViewport::THtmlViewerViewport;
  // Counts the call and leaves the work to the base class, so the probes are the ones an ordinary
  // viewport collects.
  void CollectNestedSceneProbes(const QString& AHtml, const QRectF& ARect, QList<THtmlSceneProbe>& ATextProbes,
                                QList<THtmlSceneProbe>& AImageProbes, int ADepth) const override
  {
    ++Calls;
    THtmlViewerViewport::CollectNestedSceneProbes(AHtml, ARect, ATextProbes, AImageProbes, ADepth);
  }
  // Mutable because the overridden method is const.
  mutable int Calls = 0;
};

TEST(SceneDump, ProbesOfNestedHtmlInCellsComeThroughTheViewport)
{
  ClearSceneCaches();
  TCountingViewport V;
  V.resize(624, 400);
  V.LoadHtml(QStringLiteral("<p>Seite</p>"));
  // A table row whose second cell holds nested HTML, 300 px down the page.
  THtmlLayoutCell Plain, Nested;
  Plain.Text = QStringLiteral("daneben");
  // This cell has no Text, and its entry in Row.Cells below is empty to match, so its words can
  // come only from the nested table.
  Nested.NestedHtml = QStringLiteral("<table><tr><td>Kirschbaum</td><td>Pflaumenbaum</td></tr></table>");
  THtmlPaintItem Row;
  Row.Kind = mpiTableRow;
  Row.Rect = QRectF(0, 300, 600, 60);
  // CellItems, Cells, CellRects and TableCells share one index and need an entry for each cell.
  // Cell 1 is the nested one, 400 wide from x = 200.
  Row.CellItems = {Plain, Nested};
  Row.Cells = {Plain.Text, QString()};
  // Cell rectangles are in page coordinates like Row.Rect, not relative to the row, hence y = 300
  // in both.
  Row.CellRects = {QRectF(0, 300, 200, 60), QRectF(200, 300, 400, 60)};
  for (int I = 0; I < 2; ++I) {
    THtmlPaintTableCellMeta M;
    M.CellIndex = I;
    Row.TableCells << M;
  }
  QList<THtmlSceneProbe> Text, Images;
  CollectSceneProbes(&V, {Row}, QPointF(0, 0), Text, Images, 0);
  // Proves the route: the words could otherwise be found without the viewport having been asked.
  EXPECT_GT(V.Calls, 0);
  QStringList Seen;
  for (const THtmlSceneProbe& P : Text) {
    Seen << P.Text;
    // Both words must lie inside the second cell, from 200 across and between 300 and 360 down.
    // The loop after this one makes sure they were seen, since these checks do not run if neither
    // word appears.
    if (P.Text == u"Kirschbaum" || P.Text == u"Pflaumenbaum") {
      EXPECT_GE(P.Rect.left(), 200 - 0.5) << P.Text.toStdString();
      EXPECT_GE(P.Rect.top(), 300 - 0.5) << P.Text.toStdString();
      EXPECT_LE(P.Rect.bottom(), 360 + 0.5) << P.Text.toStdString();
    }
  }
  // A match here is a whole probe text, as Seen is a list, so each cell's word must arrive as a
  // probe of its own.
  for (const char* Word : {"Kirschbaum", "Pflaumenbaum", "daneben"})
    EXPECT_TRUE(Seen.contains(QString::fromLatin1(Word))) << Word << " in " << Seen.join(u'|').toStdString();
}

TEST(SceneDump, ViewerDumpOfLoadedDocumentParsesInPython)
{
  FV_REQUIRE_TOOL("python3");
  THtmlViewer Viewer;
  Viewer.resize(640, 480);
  Viewer.show();
  Viewer.Viewport()->SetCaptureSnapshotMode(true);
  {
    // Dumped before any load: a viewer without a document must give the same full set of keys.
    const TFvJsonValue Empty = Viewer.BuildSceneDumpJson();
    ExpectDumpShape(Empty);
    EXPECT_EQ(StrOf(Empty, "lifecyclePhase"), "idle");
    EXPECT_EQ(IntOf(Empty, "htmlLength"), 0);
  }
  // Position, z-index and opacity give the scene something to layer besides plain text.
  Viewer.LoadHtml(QStringLiteral("<h1>Title</h1><p style='position:relative;z-index:2;opacity:.5'>Layered text</p>"));
  const TFvJsonValue D = Viewer.BuildSceneDumpJson();
  ExpectDumpShape(D);
  EXPECT_EQ(StrOf(D, "lifecyclePhase"), "complete");
  EXPECT_EQ(StrOf(D, "dirtyFlags"), "none");
  EXPECT_EQ(IntOf(D, "htmlLength"), Viewer.Html().size());
  EXPECT_EQ(Member(D, "availableWidth").AsDouble(), Viewer.Viewport()->DocumentViewportWidth());
  EXPECT_GE(IntOf(D, "itemCount"), 2);
  EXPECT_GE(IntOf(D, "paintLayerCount"), 1);
  EXPECT_EQ(IntOf(D, "paintLayerCount"), Member(D, "paintLayers").Count());
  EXPECT_EQ(IntOf(D, "paintChunkCount"), Member(D, "paintChunks").Count());
  const QByteArray Text = FvJsonWrite(D, TFvJsonWriteOptions{1, false});
  // Without a file argument json.tool reads standard input, and it exits with a nonzero code when
  // the text is not valid JSON.
  const TFvToolResult Py = FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")}, Text);
  EXPECT_EQ(Py.ExitCode, 0) << Py.Stderr.toStdString();
  // The written text must also read back to an equal value, which json.tool's exit code does not
  // show.
  EXPECT_EQ(FvJsonParse(Text), D);
}

TEST(SceneDump, DumpCommandPrintsTheKeysInOrder)
{
  // FV_BINARY_DIR is a string literal that the compiler joins to the path, so this is the tool
  // from the build directory.
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built");
  FV_REQUIRE_TOOL("python3");
  const QString Page = FvTestTempDir() + QStringLiteral("/dump.html");
  ASSERT_TRUE(FvTestWriteFile(Page, "<body style='margin:0'><h1>Dump</h1>"
                                    "<div style='position:relative;z-index:3;opacity:.5'>layered</div></body>"));
  const TFvToolResult R = FvTestRunTool(Tool, {QStringLiteral("dump"), QStringLiteral("--width"), QStringLiteral("360"), Page});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  // Standard output is parsed whole, so the command may print nothing there but the dump.
  const TFvJsonValue D = FvJsonParse(R.Stdout);
  ExpectDumpShape(D);
  EXPECT_EQ(Member(D, "availableWidth").NumberText(), u"360");
  EXPECT_EQ(StrOf(D, "lifecyclePhase"), "complete");
  EXPECT_GE(IntOf(D, "paintLayerCount"), 2);  // the opacity layer besides the document's
  EXPECT_EQ(IntOf(D, "paintLayerCount"), Member(D, "paintLayers").Count());
  const TFvToolResult Py = FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")}, R.Stdout);
  EXPECT_EQ(Py.ExitCode, 0) << Py.Stderr.toStdString();

  // The same page without --width must be refused with exit code 2.
  const TFvToolResult Wrong = FvTestRunTool(Tool, {QStringLiteral("dump"), Page});
  EXPECT_EQ(Wrong.ExitCode, 2);
}

}  // namespace
