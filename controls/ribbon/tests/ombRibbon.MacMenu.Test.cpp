/*
 * Tests how TOmbRibbonMacMenu turns ribbon pages and backstage sections into the menus of a
 * QMenuBar. A test fills the source widgets, attaches and activates the menu, then reads the
 * result as text or triggers an action, which runs back to the button or section behind it.
 * Building needs both a bar and the active state, in either order. After that Refresh rebuilds
 * only when the structure differs, which the build counter makes visible.
 */
#include "controls/ribbon/ombRibbon.MacMenu.h"

#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// One line per top-level menu: "Title: item, -, Sub[item, item]".
QString DumpMenu(const QMenu* AMenu)
{
  QStringList items;
  for (QAction* a : AMenu->actions()) {
    if (a->isSeparator()) items << "-";
    else if (a->menu()) items << a->text() + "[" + DumpMenu(a->menu()) + "]";
    else items << a->text();
  }
  return items.join(", ");
}

QString Dump(const QMenuBar& ABar)
{
  QStringList lines;
  // Top-level actions without a menu are left out. A menu without actions still gives its title
  // and a colon, as in "Folvane: ".
  for (QAction* a : ABar.actions())
    if (a->menu()) lines << a->text() + ": " + DumpMenu(a->menu());
  return lines.join('\n');
}

// Depth-first search for an exact text, a parent before its submenu; the first hit wins and
// nullptr means none. Ellipsis and badge belong to the text, so "Drucken" no longer matches once
// the item reads "Drucken… (3)".
QAction* FindIn(const QList<QAction*>& AActions, const QString& AText)
{
  for (QAction* a : AActions) {
    if (a->text() == AText) return a;
    if (a->menu())
      if (QAction* found = FindIn(a->menu()->actions(), AText)) return found;
  }
  return nullptr;
}

QAction* Find(const QMenuBar& ABar, const QString& AText) { return FindIn(ABar.actions(), AText); }

TOmbRibbonButton* AddButton(QWidget* AParent, const QString& ACaption)
{
  auto* b = new TOmbRibbonButton(AParent);
  b->SetCaption(ACaption);
  return b;
}

TOmbRibbonGroup* AddGroup(TOmbRibbonPage* APage, const QString& ACaption, int AButtons)
{
  auto* g = new TOmbRibbonGroup(APage);
  g->SetCaption(ACaption);
  for (int i = 1; i <= AButtons; ++i) AddButton(g, QString("%1 %2").arg(ACaption).arg(i));
  return g;
}

TOmbRibbonBackstageSection* AddSection(TOmbRibbonBackstage* ABackstage, const QString& ACaption, int AActions = 0)
{
  auto* s = new TOmbRibbonBackstageSection(ABackstage);
  s->SetCaption(ACaption);
  for (int i = 1; i <= AActions; ++i) {
    auto* a = new TOmbRibbonBackstageAction(s);
    a->SetCaption(QString("%1 %2").arg(ACaption).arg(i));
  }
  return s;
}

// A form with a menu bar, a source root with pages and a backstage of four sections, the last
// two in the application menu.
struct TMenuFixture {
  // Form comes first so that it dies last: bar, root and backstage are its children, and Menu,
  // declared last, is destroyed before them. Form is not shown in these tests, so isVisible()
  // would be false for every button and only an explicit hide() can tell a hidden one.
  QWidget Form;
  QMenuBar* Bar = new QMenuBar(&Form);
  QWidget* Root = new QWidget(&Form);
  TOmbRibbonBackstage* Backstage = new TOmbRibbonBackstage(&Form);
  TOmbRibbonMacMenu Menu;
  TMenuFixture()
  {
    // The display name is process-wide. It supplies the title of the application menu and the
    // About text, and the destructor clears it for later tests.
    QGuiApplication::setApplicationDisplayName("Folvane");
    Backstage->hide();
    AddSection(Backstage, "Öffnen");
    AddSection(Backstage, "Exportieren", 2);
    AddSection(Backstage, "Optionen");
    AddSection(Backstage, "Info");
    Backstage->SetBottomMenuItemCount(2);
    Menu.SetSourceRoot(Root);
    Menu.SetBackstage(Backstage);
    Menu.SetAppButtonCaption("Datei");
  }
  ~TMenuFixture() { QGuiApplication::setApplicationDisplayName(QString()); }
  // Kept apart from the constructor so that a test can set captions, pages and handlers before the
  // single build this causes.
  void Start()
  {
    Menu.Attach(Bar, &Form);
    Menu.SetActive(true);
  }
};

}  // namespace

TEST(MacMenu, FreeRoutines)
{
  // 4284 is the code that MacMenuShortCut turns into Ctrl+comma; Qt maps its CTRL modifier to the
  // Command key on macOS. Outer spaces and a trailing break mark do not hinder the match, and 0
  // means no shortcut.
  EXPECT_EQ(SettingsShortCutFor("Optionen"), 4284);
  EXPECT_EQ(SettingsShortCutFor("Settings"), 4284);
  EXPECT_EQ(SettingsShortCutFor("Info"), 0);
  EXPECT_EQ(SettingsShortCutFor("  Preferences|"), 4284);
  EXPECT_EQ(CleanMenuCaption("Neue|Seite"), "Neue  Seite");
  EXPECT_TRUE(IsGermanFileCaption("DATEI"));
  EXPECT_FALSE(IsGermanFileCaption("File"));
  EXPECT_EQ(MacMenuShortCut(4284), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

struct TLanguageCase {
  const char* Name;
  const char* AppButtonCaption;
  int BottomCount;
  const char* Expected;
};

class MacMenuLanguageTest : public testing::TestWithParam<TLanguageCase> {};

TEST_P(MacMenuLanguageTest, ApplicationAndFileMenus)
{
  const TLanguageCase& c = GetParam();
  TMenuFixture f;
  f.Menu.SetAppButtonCaption(c.AppButtonCaption);
  f.Backstage->SetBottomMenuItemCount(c.BottomCount);
  // Keeps the help menu out of the dump, which then holds just the application and file menus.
  f.Menu.SetHelpButtonVisible(false);
  f.Start();
  EXPECT_EQ(Dump(*f.Bar), QString::fromUtf8(c.Expected));
}

// The button caption picks the language of the fixed texts, not of the sections: "Datei" gives
// Ablage and Einstellungen, "File" gives File and Settings, while Öffnen stays. The last
// BottomCount sections go to the application menu: with 2, Optionen becomes the settings item and
// Info the About item, which is placed first. With 3, Exportieren follows as a submenu led by an
// item for the section itself, whereas in the file menu its actions stand flat. A count of 9
// exceeds the four sections and acts like 0.
const TLanguageCase kLanguageCases[] = {
    {"German", "Datei", 2,
     "Folvane: Über Folvane, -, Einstellungen …, -\n"
     "Ablage: Öffnen …, -, Exportieren 1, Exportieren 2"},
    {"EnglishTitleFromCaption", "File", 2,
     "Folvane: About Folvane, -, Settings…, -\n"
     "File: Öffnen …, -, Exportieren 1, Exportieren 2"},
    {"EnglishEmptyCaption", "", 2,
     "Folvane: About Folvane, -, Settings…, -\n"
     "File: Öffnen …, -, Exportieren 1, Exportieren 2"},
    {"NoBottomSectionsAllInFile", "Datei", 0,
     "Folvane: \n"
     "Ablage: Öffnen …, -, Exportieren 1, Exportieren 2, -, Optionen …, -, Info …"},
    {"BottomCountBeyondSections", "Datei", 9,
     "Folvane: \n"
     "Ablage: Öffnen …, -, Exportieren 1, Exportieren 2, -, Optionen …, -, Info …"},
    {"ThreeBottomSectionsOneWithActions", "Datei", 3,
     "Folvane: Über Folvane, -, Einstellungen …, -, Exportieren[Exportieren anzeigen …, -, Exportieren 1, "
     "Exportieren 2]\n"
     "Ablage: Öffnen …"},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, MacMenuLanguageTest, testing::ValuesIn(kLanguageCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(MacMenu, PagesGroupsAndHelp)
{
  TMenuFixture f;
  // Takes away both the application and the file menu, so the dump starts with the pages.
  f.Menu.SetAppButtonVisible(false);
  auto* start = new TOmbRibbonPage(f.Root);
  start->SetCaption("Start");
  start->SetTabIndex(1);
  auto* view = new TOmbRibbonPage(f.Root);
  view->SetCaption("An|sicht");
  // The tab index decides the order, not the creation: this page is made second but its menu comes
  // first.
  view->SetTabIndex(0);
  auto* hiddenTab = new TOmbRibbonPage(f.Root);
  hiddenTab->SetCaption("Versteckt");
  hiddenTab->SetTabVisible(false);
  AddGroup(hiddenTab, "H", 1);
  // Four buttons stay directly in the page's menu, five become a submenu named after the group.
  // The group with none adds neither an item nor a separator.
  AddGroup(start, "Four", 4);
  AddGroup(start, "Five", 5);
  AddGroup(start, "None", 0);
  TOmbRibbonGroup* small = AddGroup(start, "Two", 2);
  small->findChildren<TOmbRibbonButton*>().first()->hide();
  auto* split = AddButton(small, "Einfügen");
  auto* popup = new TOmbRibbonPopupMenu(&f.Form);
  // The popup is closed, yet its buttons still make up the submenu of the split button.
  popup->hide();
  AddButton(popup, "Text");
  AddButton(popup, "Bild");
  split->SetDropDownControl(popup);
  split->SetSplitButton(true);
  AddButton(AddGroup(view, "Zoom", 0), "Breite")->SetBadge("2");
  auto* empty = new TOmbRibbonPage(f.Root);  // its only group shows nothing: no menu
  empty->SetCaption("Leer");
  AddGroup(empty, "Nichts", 0);
  f.Start();
  EXPECT_EQ(Dump(*f.Bar), "An  sicht: Breite (2)\n"
                          "Start: Four 1, Four 2, Four 3, Four 4, Five[Five 1, Five 2, Five 3, Five 4, Five 5], -, "
                          "Two 2, Einfügen[Text, Bild]\n"
                          "Hilfe: Hilfe anzeigen");
  EXPECT_EQ(f.Menu.TopLevelItemCount(), 3);
  EXPECT_EQ(f.Menu.CommandItemCount(), 4 + 5 + 1 + 1 + 2 + 1);
}

TEST(MacMenu, RebuildsOnlyWhenTheStructureChanges)
{
  TMenuFixture f;
  auto* page = new TOmbRibbonPage(f.Root);
  page->SetCaption("Start");
  TOmbRibbonButton* b = AddButton(AddGroup(page, "G", 0), "Drucken");
  int clicks = 0;
  b->OnClick = [&](TOmbRibbonButton*) { ++clicks; };
  f.Start();
  ASSERT_EQ(f.Menu.BuildCount(), 1);
  QAction* item = Find(*f.Bar, "Drucken");
  ASSERT_NE(item, nullptr);
  // Refreshing without a change must leave the same QAction object in place, not just an equal
  // one.
  f.Menu.Refresh();
  f.Menu.Refresh();
  EXPECT_EQ(f.Menu.BuildCount(), 1);
  EXPECT_EQ(Find(*f.Bar, "Drucken"), item);
  b->setEnabled(false);
  b->SetBadge("3");  // not in the signature: the caption stays until the next rebuild
  f.Menu.Refresh();
  EXPECT_FALSE(item->isEnabled());
  EXPECT_EQ(f.Menu.BuildCount(), 1);
  EXPECT_NE(Find(*f.Bar, "Drucken"), nullptr);
  // A disabled QAction ignores trigger(), so the button is enabled and Refresh copies that state
  // before the click.
  b->setEnabled(true);
  f.Menu.Refresh();
  item->trigger();
  EXPECT_EQ(clicks, 1);
  // The caption is part of the signature, so this rebuild also brings in the badge set earlier.
  // item is not used from here on, since a rebuild may replace the actions.
  b->SetCaption("Drucken…");
  f.Menu.Refresh();
  EXPECT_EQ(f.Menu.BuildCount(), 2);
  EXPECT_NE(Find(*f.Bar, "Drucken… (3)"), nullptr);
  delete page;  // removing the page's last group removes its menu
  f.Menu.Refresh();
  EXPECT_EQ(Find(*f.Bar, "Drucken… (3)"), nullptr);
  EXPECT_FALSE(Dump(*f.Bar).contains("Start"));
}

TEST(MacMenu, SectionAboutAndHelpClicks)
{
  TMenuFixture f;
  QStringList log;
  f.Backstage->OnItemClick = [&](TOmbRibbonBackstage*, int AIndex, const QString& AText) {
    log << QString("item %1 %2").arg(AIndex).arg(AText);
  };
  f.Menu.OnAppButtonClick = [&](TOmbRibbonMacMenu*) { log << "app"; };
  f.Menu.OnHelpButtonClick = [&](TOmbRibbonMacMenu*) { log << "help"; };
  f.Start();
  // No section handler is set yet: the app button handler runs first, then the backstage reports
  // index 0 with the menu text, ellipsis included, rather than the section's caption.
  Find(*f.Bar, "Öffnen …")->trigger();
  EXPECT_EQ(f.Backstage->ActiveIndex(), 0);
  f.Menu.OnSectionClick = [&](TOmbRibbonMacMenu*, TOmbRibbonBackstageSection* S, bool& AHandled) {
    log << "section " + S->Caption();
    // Handling the click suppresses the app button call only. The section still becomes active and
    // OnItemClick still fires, so "section Optionen" is followed by "item 2 Einstellungen …".
    AHandled = true;
  };
  QAction* settings = Find(*f.Bar, "Einstellungen …");
  EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settings->trigger();
  EXPECT_EQ(f.Backstage->ActiveIndex(), 2);
  Find(*f.Bar, "Über Folvane")->trigger();  // without an About handler: the section
  // With this handler set, About ends there: neither the section handler nor the item click is
  // logged.
  f.Menu.OnAboutClick = [&](TOmbRibbonMacMenu*) { log << "about"; };
  Find(*f.Bar, "Über Folvane")->trigger();
  Find(*f.Bar, "Hilfe anzeigen")->trigger();
  EXPECT_EQ(log, QStringList({"app", "item 0 Öffnen …", "section Optionen", "item 2 Einstellungen …", "section Info",
                              "item 3 Über Folvane", "about", "help"}));
}

TEST(MacMenu, WithoutHostNothingIsBuilt)
{
  TMenuFixture f;
  new TOmbRibbonPage(f.Root);
  // Active without a bar builds nothing; the later Attach then builds at once because the menu is
  // already active.
  f.Menu.SetActive(true);
  f.Menu.Refresh();
  EXPECT_FALSE(f.Menu.Attached());
  EXPECT_EQ(f.Menu.TopLevelItemCount(), 0);
  EXPECT_EQ(f.Menu.CommandItemCount(), 0);
  f.Menu.Attach(f.Bar, &f.Form);
  EXPECT_GT(f.Menu.TopLevelItemCount(), 0);
  f.Menu.SetActive(false);
  EXPECT_EQ(f.Menu.TopLevelItemCount(), 0);
  EXPECT_TRUE(f.Bar->actions().isEmpty());
  f.Menu.SetActive(true);  // the bar is still offered
  EXPECT_GT(f.Menu.TopLevelItemCount(), 0);
  // The bar belongs to the form and can go before the menu does, so its destruction must reset the
  // menu's counts and attachment. Qt also takes it off the form's child list, so it is not deleted
  // twice.
  delete f.Bar;
  EXPECT_EQ(f.Menu.TopLevelItemCount(), 0);
  EXPECT_FALSE(f.Menu.Attached());
}

TEST(MacMenu, RibbonDrivesItInMacPresentation)
{
  QWidget form;
  // Declared after form and therefore destroyed first, which removes it from the form's children.
  // In the other order the form would delete an object on the stack.
  QMenuBar bar(&form);
  auto* ribbon = new TOmbRibbon(&form);
  auto* page = new TOmbRibbonPage(ribbon);
  page->SetCaption("Start");
  AddButton(AddGroup(page, "G", 0), "Öffnen");
  ribbon->RefreshPages();
  ribbon->MacMenu()->Attach(&bar, &form);
  EXPECT_EQ(ribbon->MacMenu()->TopLevelItemCount(), 0);
  ribbon->SetAppButtonCaption("Datei");
  ribbon->SetPresentationMode(rpmMacToolbar);
  EXPECT_TRUE(ribbon->MacMenu()->Active());
  EXPECT_TRUE(Dump(bar).contains("Start: Öffnen")) << Dump(bar).toStdString();
  // No backstage has been set on this ribbon; the file menu then starts with an overview item.
  EXPECT_TRUE(Dump(bar).contains("Ablage: Dateiübersicht…")) << Dump(bar).toStdString();
  const int builds = ribbon->MacMenu()->BuildCount();
  ribbon->UpdateLayout();  // layout passes alone do not rebuild
  ribbon->UpdateLayout();
  EXPECT_EQ(ribbon->MacMenu()->BuildCount(), builds);
  ribbon->SetPresentationMode(rpmClassic);
  EXPECT_EQ(ribbon->MacMenu()->TopLevelItemCount(), 0);
}
