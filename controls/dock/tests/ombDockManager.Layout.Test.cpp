/*
 * Tests the layout model itself: tab groups, splits, and the operations that dock, float, hide,
 * remove and activate panels. Most operations are table rows that load a document, run a function
 * on the layout and compare its text description and the number of change notifications. A second
 * table does the same for calls that throw, comparing the message and the state left behind. Since
 * descriptions contain ids, sizes and the active group, one row checks id assignment, the sharing
 * of space and activation together. The single tests at the end follow sequences where later calls
 * depend on earlier ones.
 */
#include "controls/dock/tests/ombDockManager.TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// ---- Tab groups -------------------------------------------------------------------------------

TEST(DockTabNodeTest, ActiveTabFollowsInsertRemoveAndMove)
{
  TombDockTabNode g("g1");
  // An empty group has no active tab, shown as -1 and an empty panel id.
  EXPECT_EQ(g.ActiveIndex(), -1);
  // An index of -1 appends, and so does one beyond the end, such as the 5 below. Later inserts do
  // not take over the active tab.
  g.Insert(-1, "a");
  g.Insert(5, "b");
  g.Insert(-1, "c");
  EXPECT_EQ(g.ActivePanel(), "a");  // the first one inserted became active
  g.Activate("b");
  g.Insert(0, "x");  // before the active tab: the same panel stays active
  EXPECT_EQ(g.PanelsArray(), QStringList({"x", "a", "b", "c"}));
  EXPECT_EQ(g.ActivePanel(), "b");
  // A panel can be in a group once: the call neither adds a second entry nor moves a to the front.
  g.Insert(0, "a");  // already present
  EXPECT_EQ(g.Count(), 4);
  g.Move(2, 99);  // clamped to the end, b stays active
  EXPECT_EQ(g.PanelsArray(), QStringList({"x", "a", "c", "b"}));
  EXPECT_EQ(g.ActivePanel(), "b");
  // There are four tabs, so 7 names none. Unlike the target index above, a source index outside
  // the range is not clamped.
  g.Move(7, 0);  // outside: ignored
  g.Remove("b");  // the active last tab: the new last one becomes active
  EXPECT_EQ(g.ActivePanel(), "c");
  g.Activate("a");
  g.Remove("a");  // the active tab: the one that followed it
  EXPECT_EQ(g.ActivePanel(), "c");
  g.Remove("x");  // before the active tab
  EXPECT_EQ(g.ActivePanel(), "c");
  g.Remove("c");
  EXPECT_EQ(g.ActiveIndex(), -1);
  EXPECT_EQ(g.ActivePanel(), "");
}

// A node belongs to at most one split, and its parent pointer is how a second insertion is
// noticed. The node must stay where it was and b must stay empty.
TEST(DockSplitNodeTest, InsertingANodeThatHasAParentIsRefused)
{
  TombDockSplitNode a(doHorizontal), b(doVertical);
  auto tab = std::make_unique<TombDockTabNode>("g1");
  TombDockNode* raw = tab.get();
  a.Add(std::move(tab));
  EXPECT_EQ(raw->Parent(), &a);
  std::unique_ptr<TombDockNode> stolen(raw);
  EXPECT_THROW(b.Add(std::move(stolen)), EInternalError);
  EXPECT_EQ(raw->Parent(), &a);
  EXPECT_EQ(b.Count(), 0);
}

// ---- Layout operations ------------------------------------------------------------------------

using TOperation = std::function<void(TombDockLayout&)>;

// One operation on a loaded document. Changes is the number of notifications expected, where 0
// means that the call found nothing to change or only activated something.
struct TOpCase {
  const char* Name;
  std::string Doc;
  TOperation Op;
  const char* Expected;
  int Changes;
};
class DockLayoutOpTest : public testing::TestWithParam<TOpCase> {};

// Finds a group by id without regard to case; a row below reaches the loaded G1 through g1.
TombDockTabNode* G(TombDockLayout& L, const char* AId) { return L.FindTabNodeById(AId); }

// These strings must stand above the tables: objects at namespace scope are initialised in the
// order of their definition, and the tables copy them while they are being set up.
const std::string kOne = JDoc(JTabs("g1", "a"));
const std::string kTwoSideBySide = JDoc(JSplit("horizontal", 1, {JTabs("g1", "a", 0.5), JTabs("g2", "b", 0.5)}));
const std::string kWithFloating = JDoc(JTabs("g1", "a,b"), JSite(R"("id":"f1",)", JTabs("g2", "c")));

// Docking beside a target divides the target's share: 0.3 of 0.5 is 0.15, which leaves 0.35. The
// default there is one half. Without a target the panel takes 0.25 of the whole site and the
// others shrink by 0.75, so 0.5 becomes 0.375. Fractions are held between 0.05 and 0.95.
// Dissolving an inner split multiplies its children by its own size, 0.5 * 0.5 = 0.25. New ids
// continue after the highest number loaded, so g7 and g3 are followed by g8.
const TOpCase kOpCases[] = {
  {"OnlyPanelToASideOfItsOwnSiteChangesNothing", kOne,
   [](TombDockLayout& L) { L.DockPanel("a", dkLeft); }, "main:g1[*a] | active=", 0},
  {"CenterIntoOwnGroupAtIndex99MovesToLastTab", JDoc(JTabs("g1", "a,b,c")),
   [](TombDockLayout& L) { L.DockPanel("a", dkCenter, G(L, "g1"), nullptr, 99); }, "main:g1[b,c,*a] | active=g1", 1},
  {"SideOfTargetInParentOfThatOrientationTakesShare", kTwoSideBySide,
   [](TombDockLayout& L) { L.DockPanel("c", dkRight, G(L, "g1"), nullptr, -1, 0.3); },
   "main:H(g1[*a]=0.35,g3[*c]=0.15,g2[*b]=0.5) | active=g3", 1},
  {"FractionAbove95PercentActsAs95", kOne,
   [](TombDockLayout& L) { L.DockPanel("b", dkBottom, G(L, "g1"), nullptr, -1, 0.99); },
   "main:V(g1[*a]=0.05,g2[*b]=0.95) | active=g2", 1},
  {"FractionBelow5PercentActsAs5", kOne,
   [](TombDockLayout& L) { L.DockPanel("b", dkTop, G(L, "g1"), nullptr, -1, 0.01); },
   "main:V(g2[*b]=0.05,g1[*a]=0.95) | active=g2", 1},
  {"SideWithoutTargetSpansTheWholeSite", kTwoSideBySide, [](TombDockLayout& L) { L.DockPanel("c", dkLeft); },
   "main:H(g3[*c]=0.25,g1[*a]=0.375,g2[*b]=0.375) | active=g3", 1},
  {"CenterWithoutTargetJoinsTheFirstGroup", kTwoSideBySide,
   [](TombDockLayout& L) { L.DockPanel("c", dkCenter, nullptr, nullptr, 0); },
   "main:H(g1[*c,a]=0.5,g2[*b]=0.5) | active=g1", 1},
  {"CenterIntoEmptyMainSiteMakesARoot", JDoc(""), [](TombDockLayout& L) { L.DockPanel("a", dkCenter); },
   "main:g1[*a] | active=g1", 1},
  {"MovingALoneGroupAwayCollapsesItsSplit", kTwoSideBySide,
   [](TombDockLayout& L) { L.DockPanel("b", dkCenter, G(L, "g1")); }, "main:g1[a,*b] | active=g1", 1},
  {"SplittingOwnGroupMovesThePanelOut", JDoc(JTabs("g1", "a,b")),
   [](TombDockLayout& L) { L.DockPanel("b", dkRight, G(L, "g1")); },
   "main:H(g1[*a]=0.5,g2[*b]=0.5) | active=g2", 1},
  {"DockingIntoAFloatingSite", kWithFloating,
   [](TombDockLayout& L) { L.DockPanel("a", dkBottom, nullptr, L.FindSite("F1")); },
   "main:g1[*b] | f1@100,100,500,400:V(g2[*c]=0.75,g3[*a]=0.25) | active=g3", 1},
  {"LastPanelOfAFloatingSiteDockedToMainRemovesTheSite", kWithFloating,
   [](TombDockLayout& L) { L.DockPanel("c", dkCenter, G(L, "g1")); }, "main:g1[a,b,*c] | active=g1", 1},
  {"NewGroupIdFollowsTheHighestLoadedNumber", JDoc(JSplit("vertical", 1, {JTabs("g7", "a"), JTabs("g3", "b")})),
   [](TombDockLayout& L) { L.DockPanel("c", dkBottom, G(L, "g3")); },
   "main:V(g7[*a]=0.5,g3[*b]=0.25,g8[*c]=0.25) | active=g8", 1},
  {"NewGroupIdSkipsAnExistingIdOfOtherCase", JDoc(JTabs("G1", "a")),
   [](TombDockLayout& L) { L.DockPanel("b", dkRight, G(L, "g1")); }, "main:H(G1[*a]=0.5,g2[*b]=0.5) | active=g2", 1},
  {"FloatTakesAPanelOutOfItsGroup", JDoc(JTabs("g1", "a,b")),
   [](TombDockLayout& L) { L.FloatPanel("b", QRectF(QPointF(1, 2), QPointF(301, 202)), true); },
   "main:g1[*a] | f1@1,2,301,202i:g2[*b] | active=g2", 1},
  {"FloatingTheOnlyPanelOfAFloatingSiteOnlyMovesIt", kWithFloating,
   [](TombDockLayout& L) { L.FloatPanel("c", QRectF(5, 6, 100, 100)); }, "main:g1[*a,b] | f1@5,6,105,106:g2[*c] | active=",
   1},
  {"FloatingIntoAnInnerWindowMakesANewSite", kWithFloating,
   [](TombDockLayout& L) { L.FloatPanel("c", QRectF(5, 6, 100, 100), true); },
   "main:g1[*a,b] | f2@5,6,105,106i:g3[*c] | active=g3", 1},
  {"RemoveLastPanelOfFloatingSiteRemovesTheSite", kWithFloating, [](TombDockLayout& L) { EXPECT_TRUE(L.RemovePanel("c")); },
   "main:g1[*a,b] | active=", 1},
  {"RemoveLastPanelOfMainLeavesItEmpty", kOne, [](TombDockLayout& L) { EXPECT_TRUE(L.RemovePanel("a")); },
   "main:- | active=", 1},
  {"RemoveUnknownPanelNotifiesNothing", kOne, [](TombDockLayout& L) { EXPECT_FALSE(L.RemovePanel("zz")); },
   "main:g1[*a] | active=", 0},
  {"RemoveAnAutoHiddenPanel", JDoc(JTabs("g1", "a"), "", R"("top":[{"panel":"x"}])"),
   [](TombDockLayout& L) { EXPECT_TRUE(L.RemovePanel("X")); }, "main:g1[*a] | active=", 1},
  {"RetainDropsUnknownPanelsEverywhere", JDoc(JTabs("g1", "a,b"), JSite(R"()", JTabs("g2", "c")),
                                              R"("left":[{"panel":"x"},{"panel":"y"}])"),
   [](TombDockLayout& L) { L.RetainPanels({"b", "y"}); }, "main:g1[*b] | L[y:240:y] | active=", 1},
  {"AutoHideStoresAtLeast40AndFreesTheGroup",
   JDoc(JSplit("horizontal", 1, {JTabs("g1", "a,b", 0.5), JTabs("g2", "c", 0.5)})),
   [](TombDockLayout& L) { L.AutoHideGroup(G(L, "g1"), dkLeft, 10); }, "main:g2[*c] | L[a:40:g1,b:40:g1] | active=", 1},
  {"DockingAnAutoHiddenPanelTakesItOffTheStrip", JDoc(JTabs("g1", "a"), "", R"("right":[{"panel":"x","size":300}])"),
   [](TombDockLayout& L) { L.DockPanel("x", dkCenter, G(L, "g1")); }, "main:g1[a,*x] | active=g1", 1},
  {"ActivatingAnUnknownPanelKeepsTheActiveGroup", kWithFloating,
   [](TombDockLayout& L) {
     // Makes g2 active without a notification, so the failed call after it has something it could
     // wrongly reset.
     L.ActivatePanel("c");
     EXPECT_FALSE(L.ActivatePanel("zz"));
   },
   "main:g1[*a,b] | f1@100,100,500,400:g2[*c] | active=g2", 0},
  {"UpdateBracketNotifiesOnce", kTwoSideBySide,
   [](TombDockLayout& L) {
     // Both operations lie in one bracket and notify once, at its end. Docking gives 0.25, 0.375,
     // 0.375; removing a leaves 0.25 and 0.375, which divided by their sum 0.625 become 0.4 and
     // 0.6.
     L.BeginUpdate();
     L.DockPanel("c", dkLeft);
     L.RemovePanel("a");
     L.EndUpdate();
     L.EndUpdate();  // unbalanced: ignored
   },
   "main:H(g3[*c]=0.4,g2[*b]=0.6) | active=g3", 1},
  {"NormalizeDissolvesASplitOfTheSameOrientation",
   JDoc(JSplit("vertical", 1, {JTabs("g1", "a"), JSplit("vertical", 1, {JTabs("g2", "b"), JTabs("g3", "c")})})),
   [](TombDockLayout& L) { L.Normalize(); }, "main:V(g1[*a]=0.5,g2[*b]=0.25,g3[*c]=0.25) | active=", 1},
  {"NormalizeKeepsACrossSplitBetweenTwoLevels",
   JDoc(JSplit("vertical", 1,
               {JTabs("g1", "a"), JSplit("horizontal", 1, {JTabs("g2", "b"), JSplit("vertical", 1, {JTabs("g3", "c"), JTabs("g4", "d")})})})),
   [](TombDockLayout& L) { L.Normalize(); },
   "main:V(g1[*a]=0.5,H(g2[*b]=0.5,V(g3[*c]=0.5,g4[*d]=0.5)=0.5)=0.5) | active=", 1},
};

// Loading notifies too, so the counter is attached only after it. The description is compared
// before the count, which makes a failing row show the resulting layout first.
TEST_P(DockLayoutOpTest, ResultsInTheExpectedLayout)
{
  const TOpCase& c = GetParam();
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(c.Doc));
  int changes = 0;
  layout.SetOnChange([&](TombDockLayout*) { ++changes; });
  c.Op(layout);
  EXPECT_EQ(DescribeLayout(layout), c.Expected);
  EXPECT_EQ(changes, c.Changes);
}

INSTANTIATE_TEST_SUITE_P(Dock, DockLayoutOpTest, testing::ValuesIn(kOpCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One call that must throw. After is given for each row because an operation may have done part of
// its work before it throws.
struct TErrorCase {
  const char* Name;
  std::string Doc;
  TOperation Op;
  const char* Message;
  const char* After;
};
class DockLayoutErrorTest : public testing::TestWithParam<TErrorCase> {};

// The rows cover arguments refused at once, such as a bad id, and targets that do not fit the
// layout. Ids are judged before anything else changes, so those rows end with the loaded document
// as it was.
const TErrorCase kErrorCases[] = {
  {"FloatPositionGoesThroughFloatPanel", kOne, [](TombDockLayout& L) { L.DockPanel("b", dkFloat); },
   "dkFloat bitte über FloatPanel ausführen.", "main:g1[*a] | active="},
  {"InvalidPanelId", kOne, [](TombDockLayout& L) { L.DockPanel(".x", dkLeft); },
   "Ungültige Id \".x\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).",
   "main:g1[*a] | active="},
  {"InvalidIdOnFloat", kOne, [](TombDockLayout& L) { L.FloatPanel("", QRectF()); },
   "Ungültige Id \"\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).",
   "main:g1[*a] | active="},
  {"TargetOfAnotherLayoutButAutoHideAlreadyLeft", JDoc(JTabs("g1", "a"), "", R"("left":[{"panel":"x"}])"),
   [](TombDockLayout& L) {
     // This group belongs to no layout. The panel is taken off the strip before the target is
     // looked at, so after the error x is neither in a group nor on a strip.
     TombDockTabNode stray("g9");
     L.DockPanel("x", dkCenter, &stray);
   },
   "Die Zielgruppe gehört nicht zu diesem Layout.", "main:g1[*a] | active="},
  {"AutoHideWithoutGroup", kOne, [](TombDockLayout& L) { L.AutoHideGroup(nullptr, dkLeft, 100); },
   "Automatisch ausblenden braucht eine Gruppe und einen Rand.", "main:g1[*a] | active="},
  {"AutoHideToTheCenter", kOne, [](TombDockLayout& L) { L.AutoHideGroup(G(L, "g1"), dkCenter, 100); },
   "Automatisch ausblenden braucht eine Gruppe und einen Rand.", "main:g1[*a] | active="},
  {"AutoHideOutsideTheMainSite", kWithFloating, [](TombDockLayout& L) { L.AutoHideGroup(G(L, "g2"), dkTop, 100); },
   "Automatisch ausblenden ist nur in der Hauptfläche möglich.", "main:g1[*a,b] | f1@100,100,500,400:g2[*c] | active="},
};

// Catches the base error type, so the rows may throw it or a type derived from it; any other
// exception fails the test. The layout is described after the throw and must still be readable.
TEST_P(DockLayoutErrorTest, RaisesWithTheMessage)
{
  const TErrorCase& c = GetParam();
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(c.Doc));
  try {
    c.Op(layout);
    FAIL() << "no error";
  } catch (const EombDockError& e) {
    // The expected texts contain umlauts and a dash outside ASCII, so they are decoded as UTF-8
    // before comparing.
    EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
  }
  EXPECT_EQ(DescribeLayout(layout), c.After);
}

INSTANTIATE_TEST_SUITE_P(Dock, DockLayoutErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Panels hidden together stay tied by their group key: asking for one of them hands back the whole
// group in its old order, while other groups on the same strip stay.
TEST(DockLayoutAutoHideTest, TakingOnePanelBackReturnsItsWholeGroup)
{
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(
    JDoc(JSplit("vertical", 1, {JTabs("g1", "a,b,c"), JTabs("g2", "d")}))));
  layout.AutoHideGroup(layout.FindTabNodeById("g1"), dkRight, 180);
  // With the second group hidden as well, the main site is empty and the right strip holds a, b,
  // c, d in this order.
  layout.AutoHideGroup(layout.FindTabNodeById("g2"), dkRight, 90);
  // Starts on another side, so that the check below proves that the call has set it. The lookup
  // ignores case.
  TombDockPosition side = dkLeft;
  ASSERT_TRUE(layout.IsAutoHidden("B", side));
  EXPECT_EQ(side, dkRight);
  layout.SetAutoHideSize("b", 12);
  // Index 1 is b. The lower limit of 40 holds for later changes of the size as well as for hiding.
  EXPECT_EQ(layout.AutoHideItem(dkRight, 1).Size, 40);

  TombDockAutoHideRestore restore;
  ASSERT_TRUE(layout.TakeAutoHideGroup("b", restore));
  EXPECT_EQ(restore.Side, dkRight);
  // The size set last is returned, not the 180 given when the group was hidden.
  EXPECT_EQ(restore.Size, 40);
  EXPECT_EQ(restore.PanelIds, QStringList({"a", "b", "c"}));
  EXPECT_EQ(DescribeLayout(layout), "main:- | R[d:90:g2] | active=");
  // The group is gone from the strip now, so the call fails, and it empties the list in restore so
  // that no panels of the previous call remain there.
  EXPECT_FALSE(layout.TakeAutoHideGroup("a", restore));
  EXPECT_TRUE(restore.PanelIds.isEmpty());
  // Only d is left, at index 0; an index past the end throws instead of returning an empty item.
  EXPECT_THROW(layout.AutoHideItem(dkRight, 1), std::out_of_range);
}

// The loaded document uses g1, g2 and f1. If Clear kept the counters, the new group and site would
// be g3 and f2 instead of starting again at 1.
TEST(DockLayoutTest, ClearResetsTheIdCounters)
{
  TombDockLayout layout;
  layout.LoadFromString(QString::fromStdString(kWithFloating));
  layout.Clear();
  EXPECT_EQ(DescribeLayout(layout), "main:- | active=");
  EXPECT_EQ(layout.DockPanel("z", dkLeft)->Id(), "g1");
  EXPECT_EQ(layout.FloatPanel("y", QRectF(0, 0, 80, 80))->Id(), "f1");
}

}  // namespace
