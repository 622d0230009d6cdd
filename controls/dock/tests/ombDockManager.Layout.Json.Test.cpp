/*
 * Pins down the JSON form of a layout: what the reader accepts, repairs or refuses, and the exact
 * text the writer produces. The load table feeds documents, mostly put together by the builders of
 * the support header, into a layout that already has content, and compares either its description
 * or the error message. Faulty values inside a readable document are repaired or skipped, while a
 * wrong version, format or node structure refuses the whole document. The remaining tests compare
 * written text literally and load it again, so a change of key order, number format or escaping
 * shows up here.
 */
#include "controls/dock/tests/ombDockManager.TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One document for the reader. Expected may be null for a document that loads, when only success
// and the single notification matter.
struct TLoadCase {
  const char* Name;
  std::string Text;
  const char* Expected;  // layout description, or the error message when Refused
  bool Refused = false;
};
class DockLayoutLoadTest : public testing::TestWithParam<TLoadCase> {};

// Description of the layout that every case starts from; a refused load must leave exactly this.
const char* kBefore = "main:g1[*a] | active=";

// Wraps a group in ALevels splits, so the innermost group lies at level ALevels + 1 with the root
// as level 1. Deep(kMaxNodeDepth - 1) therefore just reaches the limit and Deep(kMaxNodeDepth)
// exceeds it by one. Orientations alternate because nested splits of the same orientation would be
// merged, and each level adds a panel with its own id, since duplicates would be dropped.
std::string Deep(int ALevels)
{
  std::string node = JTabs("", "x");
  for (int i = 0; i < ALevels; ++i)
    node = JSplit(i % 2 ? "vertical" : "horizontal", 1, {node, JTabs("", std::string("p").append(std::to_string(i)))});
  return JDoc(node);
}

// Numbers behind some rows: ids g2, g2, g5, G5 have 5 as their highest number, so the repeated
// ones become g6 and g7, with case ignored. A width of 5 is raised to 50, which puts the right
// edge at 10 + 50 = 60. Sizes 0, -3 and 2 come out as if each bad one were 1/3: divided by the sum
// 8/3 they give 0.125, 0.125 and 0.75. Two sizes of 1e308 would add up to infinity, yet must end
// as halves. An auto-hide item without size gets 240, without group its panel id.
const TLoadCase kLoadCases[] = {
  {"WithoutFormatVersion1LoadsLikeVersion3", R"({"version":1,"main":{"root":{"type":"tabs","id":"g4","panels":["a"]}}})",
   "main:g4[*a] | active="},
  {"UnknownKeysAreIgnored", R"({"version":3,"mainWindow":{"x":1},"main":{"root":null,"extra":1}})", "main:- | active="},
  {"CapitalTabsIsAccepted", R"({"version":3,"main":{"root":{"type":"Tabs","panels":["a"]}}})", "main:g1[*a] | active="},
  {"PanelInTwoGroupsStaysInTheFirstRead",
   JDoc(JSplit("horizontal", 1, {JTabs("g1", "a"), JSplit("vertical", 1, {JTabs("g2", "b,c"), JTabs("g3", "d")})}),
        JSite(R"("id":"f1",)", JTabs("g4", "b,e"))),
   "main:H(g1[*a]=0.5,V(g2[*b,c]=0.5,g3[*d]=0.5)=0.5) | f1@100,100,500,400:g4[*e] | active="},
  {"PanelInAGroupAndAutoHiddenStaysInTheGroup", JDoc(JTabs("g1", "a"), "", R"("left":[{"panel":"a"},{"panel":"b"}])"),
   "main:g1[*a] | L[b:240:b] | active="},
  {"DuplicateGroupIdGoesAboveEveryLoadedNumber",
   JDoc(JSplit("vertical", 1, {JTabs("g2", "a"), JTabs("g2", "b"), JTabs("g5", "c"), JTabs("G5", "d")})),
   "main:V(g2[*a]=0.25,g6[*b]=0.25,g5[*c]=0.25,g7[*d]=0.25) | active="},
  {"DuplicateSiteIdIgnoresCase", JDoc("", JList({JSite(R"("id":"f9",)", JTabs("", "a")), JSite(R"("id":"F9",)", JTabs("", "b"))})),
   "main:- | f9@100,100,500,400:g1[*a] | f10@100,100,500,400:g2[*b] | active="},
  {"BoundsHaveAMinimumOf50", JDoc("", JSite(R"("id":"f1","bounds":{"x":10,"y":20,"width":5,"height":300},)", JTabs("g1", "a"))),
   "main:- | f1@10,20,60,320:g1[*a] | active="},
  {"BoundsNeedAllFourNumbers", JDoc("", JSite(R"("id":"f1","bounds":{"x":10,"y":20,"width":"5","height":300},)", JTabs("g1", "a"))),
   "main:- | f1@100,100,500,400:g1[*a] | active="},
  {"BoundsBeyondRangeKeepTheDefault", JDoc("", JSite(R"("id":"f1","bounds":{"x":1e308,"y":0,"width":1e308,"height":9},)", JTabs("g1", "a"))),
   "main:- | f1@100,100,500,400:g1[*a] | active="},
  {"InnerOnlyForTheLiteralTrue",
   JDoc("", JList({JSite(R"("id":"f1","inner":1,)", JTabs("g1", "a")), JSite(R"("id":"f2","inner":true,)", JTabs("g2", "b"))})),
   "main:- | f1@100,100,500,400:g1[*a] | f2@100,100,500,400i:g2[*b] | active="},
  {"AutoHideItemDefaultsAndMinimum",
   JDoc("", "", R"("bottom":[{"panel":"a","size":12},{"panel":"b"},{"panel":"c","size":300,"group":"g3"},{"panel":"A"},5,{"panel":".x"}])"),
   "main:- | B[a:40:a,b:240:b,c:300:g3] | active="},
  {"BadPanelIdsAreSkippedAndActiveFallsBackToTheFirst",
   R"({"version":3,"main":{"root":{"type":"tabs","id":"g1","active":"zz","panels":[1,"-x","a","a","b"]}}})",
   "main:g1[*a,b] | active="},
  {"ActiveTabAndGroupAreRestored", R"({"version":3,"activeGroup":"G1","main":{"root":{"type":"tabs","id":"g1","active":"b","panels":["a","b"]}}})",
   "main:g1[a,*b] | active=G1"},
  {"EmptyFloatingSitesAndUnknownActiveGroupVanish",
   JDoc("", JList({"7", JSite(R"("id":"f1",)", JTabs("g1", "")), R"({"id":"f2"})"})).insert(1, R"("activeGroup":"g1",)"),
   "main:- | active="},
  {"BadSizesAreRepaired", JDoc(JSplit("horizontal", 1, {JTabs("g1", "a", 0), JTabs("g2", "b", -3), JTabs("g3", "c", 2)})),
   "main:H(g1[*a]=0.125,g2[*b]=0.125,g3[*c]=0.75) | active="},
  {"HugeSizesDoNotOverflow", R"({"version":3,"main":{"root":{"type":"split","orientation":"vertical","children":[{"type":"tabs","size":1e308,"panels":["a"]},{"type":"tabs","size":1e308,"panels":["b"]}]}}})",
   "main:V(g1[*a]=0.5,g2[*b]=0.5) | active="},
  {"DeepButWithinTheLimit", Deep(TombDockLayout::kMaxNodeDepth - 1), nullptr},

  {"Version4", R"({"version":4})", "Layout-Version 4 ist neuer als die unterstützte Version 3.", true},
  {"Version0", R"({"version":0})", "Ungültige Layout-Version 0.", true},
  {"VersionMissing", R"({"main":{}})", "Layout-JSON ohne \"version\".", true},
  {"VersionAsText", R"({"version":"3"})", "Layout-JSON ohne \"version\".", true},
  {"VersionWithFraction", R"({"version":2.5})", "Layout-JSON ohne \"version\".", true},
  {"ForeignFormat", R"({"format":"X","version":3,"main":{"root":{"type":"tabs","panels":["z"]}}})",
   "Unbekanntes Layoutformat \"X\".", true},
  {"GridNode", R"({"version":3,"main":{"root":{"type":"grid"}}})", "Unbekannter Layoutknoten \"grid\".", true},
  {"NodeWithoutType", R"({"version":3,"floating":[{"root":{"panels":["a"]}}]})", "Layoutknoten ohne \"type\".", true},
  {"SplitWithoutOrientation", R"({"version":3,"main":{"root":{"type":"split","orientation":"row"}}})",
   "Splitterknoten ohne gültige \"orientation\".", true},
  {"ErrorInsideAChild", JDoc(JSplit("vertical", 1, {JTabs("g1", "a"), R"({"type":7})"})), "Layoutknoten ohne \"type\".", true},
  {"NotJson", "{\"version\":3", "Layoutdaten sind kein gültiges JSON-Objekt.", true},
  {"NotAnObject", "[1]", "Layoutdaten sind kein gültiges JSON-Objekt.", true},
  {"TooDeep", Deep(TombDockLayout::kMaxNodeDepth), "Layout-JSON ist zu tief verschachtelt (höchstens 64 Ebenen).", true},
};

// Each case replaces or fails to replace the same small layout, so both the new content and the
// untouched old one can be seen.
TEST_P(DockLayoutLoadTest, LoadsOrRefusesLeavingTheLayoutAsItWas)
{
  const TLoadCase& c = GetParam();
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(JDoc(JTabs("g1", "a"))));
  int changes = 0;
  // Set after the first load, so the counter covers just the load under test.
  layout.SetOnChange([&](TombDockLayout*) { ++changes; });
  if (c.Refused) {
    try {
      layout.LoadFromString(QString::fromStdString(c.Text));
      // Reached when nothing was thrown; FAIL also returns from the test.
      FAIL() << "loaded";
    } catch (const EombDockLayoutError& e) {
      // The messages hold umlauts, so the literal has to be decoded as UTF-8. An exception of
      // another type is not caught here and fails the test.
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Expected));
    }
    EXPECT_EQ(DescribeLayout(layout), kBefore);
    // A refusal must not notify either, as listeners would refresh for nothing.
    EXPECT_EQ(changes, 0);
    return;
  }
  layout.LoadFromString(QString::fromStdString(c.Text));
  if (c.Expected) {
    EXPECT_EQ(DescribeLayout(layout), c.Expected);
  }
  // One notification for a whole load, however many panels, ids or sizes were repaired on the way.
  EXPECT_EQ(changes, 1);
}

INSTANTIATE_TEST_SUITE_P(Dock, DockLayoutLoadTest, testing::ValuesIn(kLoadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DockLayoutJsonTest, NoObjectIsRefused)
{
  TombDockLayout layout;
  try {
    // The overload for parsed JSON reports a null object as a layout error instead of reading
    // through it.
    layout.LoadFromJSON(nullptr);
    FAIL();
  } catch (const EombDockLayoutError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Kein Layout-JSON übergeben."));
  }
}

// The expected text is spelled out in full, since key order and number format are part of what is
// tested. Whole numbers have no decimals, 10.25 keeps its two, and 1/3 is cut to six.
TEST(DockLayoutJsonTest, WritesKeysInOrderWithSixDecimals)
{
  TombDockLayout layout;
  layout.DockPanel("a", dkLeft);
  layout.DockPanel("b", dkRight, layout.FindTabNode("a"));
  layout.DockPanel("c", dkRight, layout.FindTabNode("b"));
  // Docking by halves has left 0.5, 0.25, 0.25. Equal lengths with a drag of 0 turn these into
  // thirds. The cast holds because three groups side by side make the root a split.
  TombDockArranger(4).ResizeSplit(static_cast<TombDockSplitNode*>(layout.Main()->Root()), 0, {100, 100, 100}, 0);
  layout.FloatPanel("d", QRectF(10.25, 20, 300, 200), true);
  layout.DockPanel("e", dkBottom);
  // Group g5 leaves the tree, so the bottom split dissolves and the horizontal one is the root
  // again with size 1. As g5 was the active group, activeGroup is written empty, while the strip
  // keeps g5 as its group key.
  layout.AutoHideGroup(layout.FindTabNode("e"), dkTop, 120);
  EXPECT_EQ(layout.SaveToString(false).toStdString(),
            R"({"format":"ombDockManager.Layout","version":3,"activeGroup":"","main":{"id":"main","root":)"
            R"({"type":"split","orientation":"horizontal","size":1,"children":[)"
            R"({"type":"tabs","id":"g1","size":0.333333,"active":"a","panels":["a"]},)"
            R"({"type":"tabs","id":"g2","size":0.333333,"active":"b","panels":["b"]},)"
            R"({"type":"tabs","id":"g3","size":0.333333,"active":"c","panels":["c"]}]}},)"
            R"("floating":[{"id":"f1","bounds":{"x":10.25,"y":20,"width":300,"height":200},"inner":true,)"
            R"("root":{"type":"tabs","id":"g4","size":1,"active":"d","panels":["d"]}}],)"
            R"("autoHide":{"left":[],"top":[{"panel":"e","size":120,"group":"g5"}],"right":[],"bottom":[]}})");
}

TEST(DockLayoutJsonTest, RoundTripKeepsTheLayout)
{
  // The document mixes nested splits, negative and fractional bounds, an active tab that is not
  // the first and a group key with an umlaut, so that losing any of them shows in the description.
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(
    JDoc(JSplit("vertical", 1, {JTabs("g1", "a,b", 0.7), JSplit("horizontal", 0.3, {JTabs("g2", "c", 0.2), JTabs("g9", "d", 0.8)})}),
         JSite(R"("id":"f3","bounds":{"x":-40.5,"y":7,"width":640,"height":480},)", JTabs("g4", "e,f")),
         R"("right":[{"panel":"x","size":250.5,"group":"Grüne"}])")));
  layout.ActivatePanel("b");

  for (bool indent : {false, true}) {
    TombDockLayout copy;
    copy.LoadFromString(layout.SaveToString(indent));
    EXPECT_EQ(DescribeLayout(copy), DescribeLayout(layout));
    // Writing the copy must give the same text again, which also covers what the description
    // leaves out. Both comparisons have to come before DockPanel, which changes the copy.
    EXPECT_EQ(copy.SaveToString(indent), layout.SaveToString(indent));
    // The next new group continues after the highest loaded number.
    EXPECT_EQ(copy.DockPanel("y", dkTop)->Id(), "g10");
  }
  const QString compact = layout.SaveToString(false);
  // Compact text escapes characters outside ASCII, indented text writes them as they are; the loop
  // above has shown that both read back alike.
  EXPECT_TRUE(compact.contains(R"("group":"Gr\u00fcne")")) << compact.toStdString();
  const QString indented = layout.SaveToString(true);
  EXPECT_TRUE(indented.startsWith("{\n  \"format\": \"ombDockManager.Layout\",\n  \"version\": 3,"))
    << indented.toStdString();
  EXPECT_TRUE(indented.contains(QString::fromUtf8("Grüne")));
}

}  // namespace
