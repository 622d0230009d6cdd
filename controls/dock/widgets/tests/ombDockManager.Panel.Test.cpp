/*
 * Checks a dock panel on its own, without a manager: its change notifications, the refusal of bad
 * arguments and who owns what it shows. Content may be owned, merely borrowed, or collected from a
 * form whose child controls move into a host and return when the panel goes. Inner blocks end the
 * panel's life early, so that the state after its destructor can be checked.
 */
#include "controls/dock/widgets/ombDockManager.Panel.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(DockPanel, EmptyCaptionShowsTheIdAndChangesAreAnnounced)
{
  QWidget content;
  TombDockPanel panel("panel.1", &content, "");
  EXPECT_EQ(panel.Caption(), "panel.1");
  int changes = 0;
  panel.OnChange = [&](TombDockPanel&) { ++changes; };
  panel.SetCaption("Suche");
  panel.SetCaption("Suche");
  panel.SetCanClose(false);
  panel.SetAccentColor(0xFF2D4B73);
  panel.SetShowHeader(true);
  // Caption, close flag and accent count once each. The repeated caption and the header, which is
  // already shown, change nothing and stay silent.
  EXPECT_EQ(changes, 3);
  // A negative value selects the default of 80, whereas 0 is kept as a real minimum.
  panel.SetMinWidth(-1);
  EXPECT_EQ(panel.MinWidth(), 80);
  panel.SetMinHeight(0);
  EXPECT_EQ(panel.MinHeight(), 0);
}

TEST(DockPanel, RefusesBadIdsAndMissingContent)
{
  QWidget content;
  EXPECT_THROW(TombDockPanel("a b", &content), EombDockError);
  try {
    TombDockPanel("ok", nullptr);
    FAIL();
  } catch (const EombDockError& e) {
    EXPECT_EQ(e.Message(), "Panel \"ok\" ohne Inhalt.");
  }
  try {
    // Id and form are both unusable here, and the missing form is what gets reported.
    TombDockPanel::CreateForForm(".bad", nullptr);
    FAIL();
  } catch (const EombDockError& e) {
    EXPECT_EQ(e.Message(), "Panel \".bad\" ohne Formular.");
  }
}

TEST(DockPanel, ContentFreedElsewhereIsForgottenAndKeptContentSurvives)
{
  auto* gone = new QWidget;
  {
    TombDockPanel panel("p", gone);
    delete gone;
    EXPECT_EQ(panel.DockControl(), nullptr);
  }
  QWidget parent;
  auto* kept = new QWidget(&parent);
  QPointer<QWidget> watch(kept);
  {
    TombDockPanel panel("p", kept);
  }
  ASSERT_TRUE(watch);
  // Without OwnsContent the panel lets its content go without a parent, so the test has to delete
  // it.
  EXPECT_EQ(kept->parentWidget(), nullptr);
  delete kept;
  QPointer<QWidget> owned(new QWidget);
  {
    TombDockPanel panel("p", owned);
    panel.OwnsContent = true;
  }
  EXPECT_FALSE(owned);
}

TEST(DockPanel, FormHostLendsTheControlsAndGivesThemBack)
{
  QWidget form;
  form.setWindowTitle("Eigenschaften");
  auto* a = new QLabel("a", &form);
  auto* b = new QLabel("b", &form);
  form.show();
  {
    auto panel = TombDockPanel::CreateForForm("props", &form);
    EXPECT_EQ(panel->Caption(), "Eigenschaften");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(a->parentWidget(), panel->Content());
    EXPECT_EQ(b->parentWidget(), panel->Content());
    EXPECT_EQ(panel->Form(), &form);
  }
  EXPECT_EQ(a->parentWidget(), &form);
  EXPECT_EQ(b->parentWidget(), &form);
  // The controls return, but the form is not shown again.
  EXPECT_FALSE(form.isVisible());
}

TEST(DockPanel, FormWithABadIdKeepsItsControlsAndVisibility)
{
  QWidget form;
  auto* a = new QLabel("a", &form);
  form.show();
  // The id is refused before any control moves and before the form is hidden.
  EXPECT_THROW(TombDockPanel::CreateForForm("-x", &form), EombDockError);
  EXPECT_EQ(a->parentWidget(), &form);
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
