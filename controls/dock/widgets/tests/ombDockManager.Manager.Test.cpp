/*
 * Exercises a real dock manager through its public calls and checks the result in three places:
 * the recorded event lines, the layout tree and the controls that mirror it. Panels come from the
 * fixture's Add, which raises events of its own, so many tests clear Events just before the step
 * they examine. Layout changes show at once, while emptied groups and windows are set aside and
 * freed later by a queued call. Tests about lifetimes therefore hold QPointers and deliver the
 * posted events by hand.
 */
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/tests/ombDockManager.ManagerTestSupport.h"

#include <gtest/gtest.h>

TEST_F(DockManagerTest, IdsAreUniqueWithoutRegardToCase)
{
  Add("doc");
  try {
    Add("Doc");
    FAIL() << "no error";
  } catch (const EombDockError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Die Panel-Id \"Doc\" ist bereits vergeben."));
  }
  // The refused Add leaves nothing behind: still one panel, and a lookup in a third spelling finds
  // that same object.
  EXPECT_EQ(M->PanelCount(), 1);
  EXPECT_EQ(M->FindPanel("DOC"), &M->Panels(0));
  EXPECT_THROW(M->Panels(1), EArgumentOutOfRangeException);
}

TEST_F(DockManagerTest, UnknownIdRaisesBeforeAnythingChanges)
{
  Add("a");
  // The saved text serves as a snapshot of the whole layout, so a Dock that moved "a" before
  // looking up its target would show as a difference.
  const QString before = M->Layout().SaveToString(false);
  try {
    M->Dock("a", dkLeft, "ghost");
    FAIL() << "no error";
  } catch (const EombDockError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Kein Panel mit der Id \"ghost\" vorhanden."));
  }
  EXPECT_EQ(M->Layout().SaveToString(false), before);
  EXPECT_THROW(M->ClosePanel("nobody"), EombDockError);
}

TEST_F(DockManagerTest, AddPanelRaisesActivationThenLayoutChanged)
{
  Add("a");
  EXPECT_EQ(Events, QStringList({"activated a", "layout"}));
  Events.clear();
  Add("b", dkLeft);
  EXPECT_EQ(Events, QStringList({"activated b", "layout"}));
  // The second panel docks beside the first, so there are two groups with a single splitter
  // between them.
  EXPECT_EQ(M->GroupCount(), 2);
  EXPECT_EQ(M->SplitterCount(), 1);
}

TEST_F(DockManagerTest, UpdateBracketDefersActivationUntilTheEnd)
{
  M->BeginUpdate();
  Add("a");
  Add("b", dkLeft);
  Add("c", dkRight);
  // Inside the bracket each Add still reports its layout change at once, but no group control
  // exists yet. EndUpdate builds the three groups and reports one activation, for the panel active
  // at the end, instead of three.
  EXPECT_EQ(Events, QStringList({"layout", "layout", "layout"}));
  EXPECT_EQ(M->GroupCount(), 0);
  M->EndUpdate();
  EXPECT_EQ(Events, QStringList({"layout", "layout", "layout", "activated c"}));
  EXPECT_EQ(M->GroupCount(), 3);
}

TEST_F(DockManagerTest, CloseOrderAndRefusal)
{
  Add("a");
  TombDockPanel* b = Add("b");
  Events.clear();
  // With AllowClose off the handler leaves the proposed answer as it is, so the panel's own flag
  // decides and only the question is recorded.
  b->SetCanClose(false);
  EXPECT_FALSE(M->ClosePanel("b"));
  EXPECT_EQ(Events, QStringList({"close? b"}));
  EXPECT_TRUE(M->IsPanelVisible("b"));

  Events.clear();
  // The handler now overrules the panel's flag, which is still false. The neighbour is activated
  // before the closed report, and the layout event comes last.
  AllowClose = true;
  EXPECT_TRUE(M->ClosePanel("b"));
  EXPECT_EQ(Events, QStringList({"close? b", "activated a", "closed b", "layout"}));
  EXPECT_FALSE(M->IsPanelVisible("b"));
  // Closing only hides a panel. It stays registered, so ShowPanel can bring it back.
  EXPECT_EQ(M->PanelCount(), 2);

  Events.clear();
  // Closing a panel that is already closed counts as success and raises nothing, not even the
  // question.
  EXPECT_TRUE(M->ClosePanel("b"));
  EXPECT_TRUE(Events.isEmpty());
}

TEST_F(DockManagerTest, ActivateRaisesOnlyTheReport)
{
  Add("a");
  Add("b");
  Events.clear();
  M->ActivatePanel("A");
  EXPECT_EQ(Events, QStringList({"activated a"}));
  // The panel is already active, so this call adds no line. Events is not cleared in between,
  // which is why the expected list is still the single entry.
  M->ActivatePanel("a");
  EXPECT_EQ(Events, QStringList({"activated a"}));
  EXPECT_EQ(M->ActivePanel()->Id(), QStringLiteral("a"));
}

TEST_F(DockManagerTest, ReorderRaisesOnlyLayoutChanged)
{
  Add("a");
  Add("b");
  Add("c");
  Events.clear();
  // The index is the position after the move: a, b, c with "a" sent to 2 becomes b, c, a.
  M->HandleTabReorder("a", 2);
  EXPECT_EQ(Events, QStringList({"layout"}));
  EXPECT_EQ(M->FindGroupControl("a")->PanelIds(), QStringList({"b", "c", "a"}));
}

TEST_F(DockManagerTest, RemoveAndClearRaiseNoCloseEvents)
{
  Add("a");
  Add("b", dkLeft);
  Events.clear();
  M->RemovePanel("b");
  EXPECT_EQ(Events, QStringList({"layout"}));  // the active group went with b: nothing to report
  EXPECT_EQ(M->FindPanel("b"), nullptr);
  EXPECT_EQ(M->PanelCount(), 1);
  Events.clear();
  // Clear reports one layout change for the whole sweep and asks no panel whether it may close.
  M->Clear();
  EXPECT_EQ(Events, QStringList({"layout"}));
  EXPECT_EQ(M->PanelCount(), 0);
  EXPECT_EQ(M->GroupCount(), 0);
}

TEST_F(DockManagerTest, ShowPanelReturnsToTheRightSide)
{
  Add("doc");
  Add("tools", dkRight);
  M->ClosePanel("tools");
  const TombDockPanel& tools = *M->FindPanel("tools");
  EXPECT_EQ(tools.LastPosition, dkRight);
  M->ShowPanel("tools");
  const QRect g = M->FindGroupControl("tools")->geometry();
  EXPECT_GT(g.left(), M->width() / 2);
  // QRect::right() is the last column inside the rectangle, so a group touching the right edge of
  // an 800 wide manager ends at 799.
  EXPECT_EQ(g.right(), M->width() - 1);
}

TEST_F(DockManagerTest, ShowPanelJoinsItsFormerGroupAsLastTab)
{
  Add("doc");
  Add("a", dkRight);
  Add("b", dkCenter, "a");
  // "b" keeps the group alive while "a" is closed. On its return "a" goes behind "b", not back to
  // its old first place.
  M->ClosePanel("a");
  M->ShowPanel("a");
  EXPECT_EQ(M->FindGroupControl("a")->PanelIds(), QStringList({"b", "a"}));
}

TEST_F(DockManagerTest, ClosedFloatingPanelFloatsAgainWhereItWas)
{
  Add("doc");
  Add("f");
  M->FloatPanel("f", QRectF(200, 150, 300, 250));
  ASSERT_EQ(M->FloatingWindowCount(), 1);
  // Must be read before the close, because closing the only panel takes the window out of the
  // manager's list.
  const QRectF bounds = M->FloatingWindow(0)->ScreenBounds();
  M->ClosePanel("f");
  EXPECT_EQ(M->FindPanel("f")->LastPosition, dkFloat);
  M->ShowPanel("f");
  EXPECT_TRUE(M->IsPanelFloating("f"));
  EXPECT_EQ(M->FloatingWindow(0)->ScreenBounds(), bounds);
}

TEST_F(DockManagerTest, FloatRectFollowsTheGroupClamped)
{
  M->resize(1200, 400);
  Add("doc");
  Add("wide", dkBottom);
  TombDockTabGroup* group = M->FindGroupControl("wide");
  // Setting the geometry directly gives the float rectangle a known source. The 1000 x 100 group
  // yields 900 x 180: the width is cut to its upper limit, the height raised to its lower one, and
  // the corner is shifted by 24 both ways.
  group->setGeometry(0, 300, 1000, 100);
  const QPoint topLeft = group->mapToGlobal(QPoint(0, 0));
  M->FloatPanel("wide");
  ASSERT_EQ(M->FloatingWindowCount(), 1);
  EXPECT_EQ(Platform.LastClamped, QRectF(topLeft.x() + 24, topLeft.y() + 24, 900, 180));
}

TEST_F(DockManagerTest, InnerFloatingMakesInnerWindowsOnlyForThePlainCall)
{
  Add("doc");
  Add("a");
  Add("b");
  M->SetInnerFloating(true);
  M->FloatPanel("a");
  EXPECT_EQ(M->InnerWindowCount(), 1);
  EXPECT_TRUE(M->IsPanelInner("a"));
  // An explicit rectangle asks for a window of its own, even while inner floating is switched on.
  M->FloatPanel("b", QRectF(100, 100, 300, 200));
  EXPECT_EQ(M->FloatingWindowCount(), 1);
  EXPECT_FALSE(M->IsPanelInner("b"));
  EXPECT_EQ(M->InnerWindow(0)->SiteId(), M->Layout().SiteOf(M->Layout().FindTabNode("a"))->Id());
}

TEST_F(DockManagerTest, FloatingWindowIndexWithOnlyInnerWindowsRaises)
{
  Add("doc");
  Add("a");
  // An inner window does not count as a floating one, so index 0 is already out of range below.
  // The two lists are indexed separately.
  M->FloatPanelInside("a");
  try {
    M->FloatingWindow(0);
    FAIL() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Kein schwebendes Fenster mit diesem Index."));
  }
  EXPECT_THROW(M->InnerWindow(1), EArgumentOutOfRangeException);
}

TEST_F(DockManagerTest, DoubleClickFloatsAndDocksBack)
{
  Add("doc");
  Add("a", dkLeft);
  Add("b", dkCenter, "a");
  // "b" keeps this group in the layout while "a" floats, so the second double click can find it
  // again by its id. The panel returns as the last tab.
  const QString group = M->Layout().FindTabNode("a")->Id();
  M->HandleTabDoubleClick("a");
  EXPECT_TRUE(M->IsPanelFloating("a"));
  M->HandleTabDoubleClick("a");
  EXPECT_FALSE(M->IsPanelFloating("a"));
  EXPECT_EQ(M->Layout().FindTabNode("a")->Id(), group);
  EXPECT_EQ(M->FindGroupControl("a")->PanelIds(), QStringList({"b", "a"}));
}

TEST_F(DockManagerTest, PanelThatMayNotFloatStays)
{
  Add("doc");
  TombDockPanel* a = Add("a", dkLeft);
  // Both ways of floating are silently ignored for such a panel: no exception and no event.
  a->CanFloat = false;
  Events.clear();
  M->FloatPanel("a");
  M->FloatPanelInside("a");
  EXPECT_FALSE(M->IsPanelFloating("a"));
  EXPECT_TRUE(Events.isEmpty());
}

// ---- Synchronisation --------------------------------------------------------------------------

TEST_F(DockManagerTest, DockingIntoAGroupKeepsItsControlAndFreesTheEmptyOneLater)
{
  Add("doc");
  QWidget* content = Add("a", dkLeft)->Content();
  TombDockTabGroup* target = M->FindGroupControl("doc");
  // A QPointer turns null when its object is deleted, which lets the test see the moment the
  // emptied group is freed.
  QPointer<TombDockTabGroup> source = M->FindGroupControl("a");
  M->Dock("a", dkCenter, "doc");
  EXPECT_EQ(M->FindGroupControl("a"), target);
  EXPECT_EQ(content->parentWidget(), target->ContentHost());
  EXPECT_EQ(M->GroupCount(), 1);
  ASSERT_FALSE(source.isNull());  // freed on a later loop turn only
  EXPECT_EQ(M->GraveyardCount(), 1);
  // Delivers only the queued calls, which is enough to run the pending release without a full
  // event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_TRUE(source.isNull());
  EXPECT_EQ(M->GraveyardCount(), 0);
}

TEST_F(DockManagerTest, SynchronizeWithoutChangeMakesNothing)
{
  Add("doc");
  Add("a", dkLeft);
  TombDockTabGroup* group = M->FindGroupControl("a");
  // The child count covers groups and splitters alike, so a control that was rebuilt or added
  // without need would show up here.
  const int children = M->MainSiteHost()->children().size();
  M->Synchronize();
  EXPECT_EQ(M->FindGroupControl("a"), group);
  EXPECT_EQ(M->MainSiteHost()->children().size(), children);
  EXPECT_EQ(M->GraveyardCount(), 0);
}

TEST_F(DockManagerTest, ClosingTheLastPanelOfAWindowRemovesItLater)
{
  Add("doc");
  Add("f");
  M->FloatPanel("f", QRectF(100, 100, 300, 200));
  QPointer<TombDockFloatingWindow> window = M->FloatingWindow(0);
  M->ClosePanel("f");
  // The window leaves the count immediately, though the object itself lives until the queued call
  // below.
  EXPECT_EQ(M->FloatingWindowCount(), 0);
  ASSERT_FALSE(window.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_TRUE(window.isNull());
}

TEST_F(DockManagerTest, WindowCloseAsksEveryPanel)
{
  Add("doc");
  Add("a");
  TombDockPanel* b = Add("b");
  M->FloatPanel("a", QRectF(100, 100, 300, 200));
  M->Dock("b", dkCenter, "a");
  // Refuses for "b" alone. The window close still closes "a", then stays open because one panel is
  // left in it.
  b->SetCanClose(false);
  Events.clear();
  M->FloatingWindow(0)->close();
  EXPECT_EQ(M->FloatingWindowCount(), 1);
  EXPECT_EQ(M->FindGroupControl("b")->PanelIds(), QStringList({"b"}));
  EXPECT_TRUE(Events.contains("closed a"));
  EXPECT_FALSE(Events.contains("closed b"));
}

TEST_F(DockManagerTest, FocusInAFloatingGroupActivatesIt)
{
  Add("doc");
  Add("a");
  M->FloatPanelInside("a");
  // Moves the activity away from the inner window, so that the later activation can only come from
  // the focus change.
  M->ActivatePanel("doc");
  Events.clear();
  EXPECT_FALSE(M->InnerWindow(0)->Active());
  M->FindGroupControl("a")->setFocus();
  QWidget* focus = M->FindPanel("a")->Content();
  focus->setFocusPolicy(Qt::StrongFocus);
  // Qt gives keyboard focus only within the active window, so the top level is activated first and
  // the events are processed before the check.
  TopLevel.activateWindow();
  focus->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Events.contains("activated a"));
  EXPECT_TRUE(M->InnerWindow(0)->Active());
}

TEST_F(DockManagerTest, IsActiveGroupRules)
{
  Add("doc");
  // This reserved id counts as active although the layout names another group. Ids are compared
  // without regard to case, and an empty id does not match.
  EXPECT_TRUE(M->IsActiveGroup("AUTOHIDE"));
  EXPECT_FALSE(M->IsActiveGroup(""));
  EXPECT_TRUE(M->IsActiveGroup(M->Layout().ActiveGroupId().toUpper()));
}

TEST_F(DockManagerTest, ThemeChangeReArrangesWithNewSplitterSize)
{
  Add("doc");
  Add("a", dkLeft);
  TombDockTheme theme;
  theme.Assign(M->Theme());
  theme.SetSplitterSize(9);
  M->SetTheme(theme);
  ASSERT_EQ(M->SplitterCount(), 1);
  const QRect a = M->FindGroupControl("a")->geometry();
  const QRect doc = M->FindGroupControl("doc")->geometry();
  // The last column of "a" lies inside it, hence the extra 1: a right edge at 199 and a left edge
  // at 209 leave 9 columns for the splitter.
  EXPECT_EQ(doc.left() - a.right() - 1, 9);
}

TEST_F(DockManagerTest, GroupMinSizeTakesPanelMinimum)
{
  TombDockTheme theme;
  theme.Assign(M->Theme());
  theme.SetTabMinWidth(90);
  theme.SetTabHeight(28);
  M->SetTheme(theme);
  TombDockPanel* a = Add("a");
  a->SetMinWidth(300);
  a->SetMinHeight(0);
  // The panel's 300 beats the tab minimum of 90. Its own minimum height of 0 adds nothing, yet the
  // group still needs 71 with tabs 28 high.
  EXPECT_EQ(M->GroupMinSize(M->Layout().FindTabNode("a")), QSizeF(300, 71));
}

// A worker of a busy operation may use what a panel shows: panels removed meanwhile (and their
// content) live until the operation ends.
TEST_F(DockManagerTest, PanelsRemovedWhileBusyLiveUntilTheOperationEnds)
{
  bool busy = true;
  // The probe is global and the lambda refers to the local flag, so it has to be taken out again
  // before the test returns.
  OmbDockSetBusyProbe([&] { return busy; });
  Add("a");
  Add("b", dkLeft);
  Add("c", dkRight);
  QPointer<QWidget> b = M->FindPanel("b")->Content();
  QPointer<QWidget> c = M->FindPanel("c")->Content();
  M->RemovePanel("b");
  M->Clear();
  // While the probe answers true, a flush frees nothing, although the manager no longer lists any
  // panel.
  M->FlushGraveyard();
  EXPECT_FALSE(b.isNull());
  EXPECT_FALSE(c.isNull());
  EXPECT_EQ(M->PanelCount(), 0);
  busy = false;
  M->FlushGraveyard();
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(c.isNull());
  OmbDockSetBusyProbe(nullptr);
}
