// The in-place patch of the paint structures: structures built for one scene, then the items
// and kernel of the next (an edited page laid out afresh, or items moved down as a partial
// relayout moves them) patched in place must equal, field by field in their JSON, the whole
// build of that next scene; a patch that declines leaves every structure as it was.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

constexpr float kWidth = 600;

THtmlViewerSceneState SceneOf(const QString& ABody)
{
  THtmlViewerSceneState S;
  S.Html = QStringLiteral("<html><body style=\"margin:0\">") + ABody + QStringLiteral("</body></html>");
  S.Blocks = BuildHtmlLayout(S.Html, kWidth, 0, QString());
  RebuildLayoutKernel(S, kWidth);
  BuildSceneItems(S.Blocks, kWidth, true, nullptr, S.LayoutKernel, S.Items);
  return S;
}

// Every structure the patch may touch, at full precision where the JSON writer allows.
std::string StructuresText(const THtmlViewerSceneState& S)
{
  TFvJsonValue O = TFvJsonValue::Object();
  O.Add(QStringLiteral("roots"), IntegerArrayToJson(S.ItemRootFragmentIndexes));
  O.Add(QStringLiteral("fragments"), LayoutFragmentsToJson(S.LayoutFragments));
  O.Add(QStringLiteral("objects"), LayoutObjectsToJson(S.LayoutObjects));
  O.Add(QStringLiteral("nodes"), FragmentTreeNodesToJson(S.FragmentTreeNodes));
  O.Add(QStringLiteral("chunks"), PaintChunksToJson(S.PaintChunks));
  O.Add(QStringLiteral("contexts"), StackingContextsToJson(S.StackingContexts));
  O.Add(QStringLiteral("clips"), ClipNodesToJson(S.ClipNodes));
  O.Add(QStringLiteral("effects"), EffectNodesToJson(S.EffectNodes));
  O.Add(QStringLiteral("transforms"), TransformNodesToJson(S.TransformNodes));
  O.Add(QStringLiteral("layers"), PaintLayersToJson(S.PaintLayers));
  return FvJsonWrite(O, TFvJsonWriteOptions{1, false}).toStdString();
}

// The old scene's structures under the new scene's items and kernel, as a partial relayout
// leaves them.
THtmlViewerSceneState WithOldStructures(const THtmlViewerSceneState& AOld, const THtmlViewerSceneState& ANew)
{
  THtmlViewerSceneState S = AOld;
  S.Html = ANew.Html;
  S.Blocks = ANew.Blocks;
  S.LayoutKernel = ANew.LayoutKernel;
  S.Items = ANew.Items;
  return S;
}

// Patched, then compared with the whole build of the same items; declined, compared with the
// structures before.
void ExpectPatch(THtmlViewerSceneState AState, const THtmlLayoutKernel& AOldKernel, const QList<int32_t>& AChanged,
                 const QList<int32_t>& AMoved, bool AExpectPatched)
{
  const std::string Before = StructuresText(AState);
  THtmlViewerSceneState Full = AState;
  BuildPaintLayers(Full, false);
  const bool Patched = TryPatchPaintLayers(AState, AOldKernel, AChanged, AMoved);
  EXPECT_EQ(Patched, AExpectPatched);
  if (Patched)
    EXPECT_EQ(StructuresText(AState), StructuresText(Full));
  else
    EXPECT_EQ(StructuresText(AState), Before);
}

// Two pages that differ in one paragraph; the items whose rectangles differ count as moved.
struct TEditCase {
  const char* Name;
  const char* Before;
  const char* After;
  int Edited;  // the item of the edited paragraph
  bool ExpectPatched;
};
const TEditCase kEditCases[] = {
    {"SameWordsOtherLetters", "<p>eins zwei</p><p>drei vier</p><p>fuenf</p>",
     "<p>eins zwei</p><p>drei vierzig</p><p>fuenf</p>", 1, true},
    {"ParagraphGrowsAndMovesTheRest",
     "<p>eins</p><p style=\"font-size:13px\">drei</p><p>fuenf</p><div style=\"opacity:0.5\"><p>sechs</p></div>",
     "<p>eins</p><p style=\"font-size:26px\">drei</p><p>fuenf</p><div style=\"opacity:0.5\"><p>sechs</p></div>", 1,
     true},
    {"ClippedBoxBelow",
     "<p>eins</p><p>drei</p><div style=\"overflow:hidden;height:20px\"><p>a</p><p>b</p></div>",
     "<p>eins</p><p style=\"padding-top:30px\">drei</p><div style=\"overflow:hidden;height:20px\"><p>a</p><p>b</p></div>",
     1, true},
    {"MoreWordsDecline", "<p>eins zwei</p><p>drei</p>",
     "<p>eins zwei</p><p>drei vier fuenf sechs sieben acht neun zehn elf zwoelf dreizehn vierzehn fuenfzehn sechzehn "
     "siebzehn achtzehn neunzehn zwanzig einundzwanzig zweiundzwanzig dreiundzwanzig</p>",
     1, false},
    // Another number of words on the same lines: the item's run of token fragments is spliced in.
    {"MoreWordsSpliced", "<p>eins zwei</p><p>drei</p><p>vier</p>", "<p>eins zwei</p><p>drei vier fuenf</p><p>vier</p>",
     1, true},
    {"FewerWordsBeforeATable", "<p>eins</p><p>zwei drei vier fuenf</p><table border=1><tr><td>a b</td><td>c</td></tr>"
     "</table><p style=\"opacity:0.5\">sechs sieben</p>",
     "<p>eins</p><p>zwei fuenf</p><table border=1><tr><td>a b</td><td>c</td></tr></table>"
     "<p style=\"opacity:0.5\">sechs sieben</p>", 1, true},
    {"OneWordMoreAndAParagraphGrows",
     "<p>eins</p><p style=\"font-size:13px\">zwei drei</p><p>vier fuenf</p>"
     "<div style=\"opacity:0.5\"><p>sechs</p></div>",
     "<p>eins</p><p style=\"font-size:26px\">zwei drei x</p><p>vier fuenf</p><div style=\"opacity:0.5\"><p>sechs</p>"
     "</div>",
     1, true},
    {"AnotherBlockDeclines", "<p>eins</p><p>zwei</p>", "<p>eins</p><p>zwei</p><p>drei</p>", 1, false},
};

class PaintPatchEditTest : public testing::TestWithParam<TEditCase> {};

TEST_P(PaintPatchEditTest, EqualsTheWholeBuild)
{
  const TEditCase& C = GetParam();
  THtmlViewerSceneState Old = SceneOf(QString::fromUtf8(C.Before));
  BuildPaintLayers(Old, false);
  const THtmlViewerSceneState New = SceneOf(QString::fromUtf8(C.After));
  QList<int32_t> Changed{C.Edited}, Moved;
  for (int32_t I = 0; I < std::min(New.Items.size(), Old.Items.size()); ++I)
    if (I != C.Edited && New.Items[I].Rect != Old.Items[I].Rect) Moved.append(I);
  ExpectPatch(WithOldStructures(Old, New), Old.LayoutKernel, Changed, Moved, C.ExpectPatched);
}

INSTANTIATE_TEST_SUITE_P(Paint, PaintPatchEditTest, testing::ValuesIn(kEditCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Items moved down in a page of N paragraphs: a large update (128 items or more, and at least
// half the scene) declines to the whole build, a smaller one is patched.
struct TSwitchCase {
  const char* Name;
  int Paragraphs;
  int Moved;
  bool ExpectPatched;
};
const TSwitchCase kSwitchCases[] = {
    {"Moved127Of200", 200, 127, true},
    {"Moved128Of256", 256, 128, false},
    {"Moved128Of257", 257, 128, true},
};

class PaintPatchSwitchTest : public testing::TestWithParam<TSwitchCase> {};

TEST_P(PaintPatchSwitchTest, LargeUpdatesTakeTheWholeBuild)
{
  const TSwitchCase& C = GetParam();
  QString Body;
  for (int P = 0; P < C.Paragraphs; ++P) Body += QStringLiteral("<p>Absatz %1</p>").arg(P);
  THtmlViewerSceneState S = SceneOf(Body);
  ASSERT_EQ(S.Items.size(), C.Paragraphs);
  BuildPaintLayers(S, false);
  const THtmlLayoutKernel OldKernel = S.LayoutKernel;
  // The last C.Moved paragraphs move 18 px down, in the items and in the kernel.
  QList<int32_t> Moved;
  const int32_t First = C.Paragraphs - C.Moved;
  for (int32_t I = First; I < C.Paragraphs; ++I) {
    TranslateSceneGeometry(S.Items[I], 0, 18);
    Moved.append(I);
  }
  for (THtmlNgFragment& F : S.LayoutKernel.Fragments)
    if (F.BlockIndex >= S.Items[First].SourceBlockIndex) {
      F.Bounds.Top += 18;
      F.Bounds.Bottom += 18;
    }
  ExpectPatch(S, OldKernel, {}, Moved, C.ExpectPatched);
  // The switch changes the pass, not the result: the chain walks, also past the bound, give
  // what the whole build gives.
  THtmlViewerSceneState Walked = S, Full = S;
  BuildPaintLayers(Full, false);
  ASSERT_TRUE(TryPatchPaintLayers(Walked, OldKernel, {}, Moved, std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(Walked.LastPaintLayersTrace.startsWith(QStringLiteral("patched="))) << Walked.LastPaintLayersTrace.toStdString();
  EXPECT_EQ(StructuresText(Walked), StructuresText(Full));
}

INSTANTIATE_TEST_SUITE_P(Paint, PaintPatchSwitchTest, testing::ValuesIn(kSwitchCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PaintPatchTest, DeclinesWithoutStructuresOrOutOfPaintOrder)
{
  THtmlViewerSceneState S = SceneOf(QStringLiteral("<p>eins</p><p>zwei</p><p>drei</p>"));
  ASSERT_EQ(S.Items.size(), 3);
  ExpectPatch(S, S.LayoutKernel, {0}, {}, false);  // nothing built yet
  BuildPaintLayers(S, false);
  ExpectPatch(S, S.LayoutKernel, {1}, {}, true);
  // An item raised above the one after it: the pre-paint sort would reorder the items.
  THtmlViewerSceneState Raised = S;
  Raised.Items[1].PositionKind = mpRelative;
  Raised.Items[1].ZIndex = 9;
  ExpectPatch(Raised, S.LayoutKernel, {1}, {}, false);
  // An index outside the items.
  ExpectPatch(S, S.LayoutKernel, {7}, {}, false);
}

}  // namespace
