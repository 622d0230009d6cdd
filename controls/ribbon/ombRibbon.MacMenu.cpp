/*
 * Mirrors a ribbon as menus in a QMenuBar: an application and a file menu from the backstage, a
 * menu per visible page that has commands, and a help menu. Refresh is the way in: it compares
 * StructureSignature with the stored one, calls BuildMenus only when they differ, and then lets
 * SyncItemStates copy the enabled, checked and visible states. Nothing is built without a host
 * from Attach, a source root and the active flag. Maps tie menu items to their sources, and clicks
 * on commands and backstage entries look the source up there.
 */
#include "controls/ribbon/ombRibbon.MacMenu.h"

#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>

#include <algorithm>

namespace {

// The address tells two controls with equal captions apart in the signature.
QString Ptr(const void* AObject) { return QString::number(quintptr(AObject), 16); }
QString B(bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); }

// Direct children only, in child order; a null parent gives an empty list, which BuildMenus relies
// on when there is no backstage.
template <class T>
std::vector<T*> ChildrenOfType(const QObject* AParent)
{
  std::vector<T*> out;
  if (AParent)
    for (QObject* c : AParent->children())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

// Asks for the widget's own hidden flag, not isVisible: controls on a page that is not on top are
// invisible with it but still belong in the menus.
bool Shown(const QWidget* AWidget) { return !AWidget->isHidden(); }

struct TTexts {
  QString FileTitle, About, Settings, Overview, FileFallback, HelpTitle, HelpItem;
};

// The caption of the application button picks the language: a German one gives the German set, any
// other the English set with that caption as the title of the file menu, or File when it is empty.
// About holds %1 for the application title.
TTexts TextsFor(const QString& AAppButtonCaption)
{
  const QChar ellipsis(0x2026);
  if (IsGermanFileCaption(AAppButtonCaption))
    return {QStringLiteral("Ablage"), QStringLiteral("Über %1"), QStringLiteral("Einstellungen ") + ellipsis,
            QStringLiteral("anzeigen"), QStringLiteral("Dateiübersicht") + ellipsis, QStringLiteral("Hilfe"),
            QStringLiteral("Hilfe anzeigen")};
  const QString clean = CleanMenuCaption(AAppButtonCaption);
  return {clean.isEmpty() ? QStringLiteral("File") : clean, QStringLiteral("About %1"),
          QStringLiteral("Settings") + ellipsis, QStringLiteral("overview"), QStringLiteral("File") + ellipsis,
          QStringLiteral("Help"), QStringLiteral("Show Help")};
}

// Enabled and checked states are not part of it, since SyncItemStates updates those without a
// rebuild. Drop-down buttons are followed to the same depth as in AddCommandItem, which also ends
// the recursion should menus refer to each other.
QString ButtonSignature(const TOmbRibbonButton* AButton, int ADepth)
{
  QString s = "|C:" + Ptr(AButton) + ':' + AButton->Caption() + ':' + B(Shown(AButton)) + ':' + AButton->Glyph() +
              ':' + QString::number(AButton->ImageIndex()) + ':' + QString::number(AButton->LargeImageIndex()) + ':' +
              Ptr(AButton->DropDownControl()) + ':' + B(AButton->SplitButton()) + ':' +
              QString::number(ActionShortCut(AButton)[0].toCombined()) + ':' +
              QString::number(AButton->GlyphColor()) + ':' + QString::number(AButton->GlyphAccentColor());
  if (ADepth < 4)
    if (auto* popup = dynamic_cast<TOmbRibbonPopupMenu*>(AButton->DropDownControl()))
      for (TOmbRibbonButton* b : ChildrenOfType<TOmbRibbonButton>(popup)) s += ButtonSignature(b, ADepth + 1);
  return s;
}

}  // namespace

// ---- free routines ----

QString CleanMenuCaption(const QString& ACaption)
{
  // Line breaks become spaces, so a two-line button caption fits a menu item: Paste, break,
  // Special gives Paste Special.
  QString s = ExpandCaptionBreaks(ACaption);
  s.replace(QChar(u'\r'), QChar(u' '));
  s.replace(QChar(u'\n'), QChar(u' '));
  return s.trimmed();
}

// The result has two uses in BuildMenus: a value other than 0 marks the settings section, and
// MacMenuShortCut turns 4284 into the key sequence.
int SettingsShortCutFor(const QString& ACaption)
{
  const QString c = CleanMenuCaption(ACaption);
  for (const char* name : {"Optionen", "Einstellungen", "Options", "Settings", "Preferences"})
    if (c.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return 4284;
  return 0;
}

// Qt maps Qt::CTRL to the Command key on macOS, so this is Command and comma there.
QKeySequence MacMenuShortCut(int AShortCut)
{
  return AShortCut == 4284 ? QKeySequence(Qt::CTRL | Qt::Key_Comma) : QKeySequence();
}

bool IsGermanFileCaption(const QString& ACaption)
{
  const QString c = CleanMenuCaption(ACaption);
  return c.compare(QStringLiteral("Datei"), Qt::CaseInsensitive) == 0 ||
         c.compare(QStringLiteral("Ablage"), Qt::CaseInsensitive) == 0;
}

// The caption is tried first; a section with another caption still counts when its glyph is info.
bool IsAboutSection(const TOmbRibbonBackstageSection* ASection)
{
  if (!ASection) return false;
  const QString c = CleanMenuCaption(ASection->Caption());
  for (const QString& name : {QStringLiteral("Info"), QStringLiteral("Information"), QStringLiteral("Informationen"),
                              QStringLiteral("Über"), QStringLiteral("About")})
    if (c.compare(name, Qt::CaseInsensitive) == 0) return true;
  return ASection->Glyph().compare(QStringLiteral("info"), Qt::CaseInsensitive) == 0;
}

// The action comes from the button's property named Action; without the property, or when it holds
// something other than a QAction, the sequence is empty.
QKeySequence ActionShortCut(const TOmbRibbonButton* AButton)
{
  if (!AButton) return {};
  auto* action = qobject_cast<QAction*>(AButton->property("Action").value<QObject*>());
  return action ? action->shortcut() : QKeySequence();
}

// ---- component ----

TOmbRibbonMacMenu::TOmbRibbonMacMenu(QObject* AParent) : QObject(AParent) {}

TOmbRibbonMacMenu::~TOmbRibbonMacMenu()
{
  Detach();
  for (const auto& c : FHostConnections) disconnect(c);
}

// Setting true again is not ignored: it works as a refresh.
void TOmbRibbonMacMenu::SetActive(bool AValue)
{
  if (FActive != AValue) {
    FActive = AValue;
    if (!AValue) {
      Detach();
      return;
    }
  } else if (!AValue) {
    return;
  }
  Refresh();
}

// Only clears the signature; the menus change at the next Refresh.
void TOmbRibbonMacMenu::SetBackstage(TOmbRibbonBackstage* AValue)
{
  if (FBackstage == AValue) return;
  FBackstage = AValue;
  FStructureSignature.clear();
}

void TOmbRibbonMacMenu::SetSourceRoot(QWidget* AValue)
{
  if (FSourceRoot == AValue) return;
  Detach();
  FSourceRoot = AValue;
  if (FActive) Refresh();
}

void TOmbRibbonMacMenu::SetTheme(TOmbRibbonMacTheme AValue)
{
  if (FTheme == AValue) return;
  FTheme = AValue;
  FStructureSignature.clear();
  if (FActive) Refresh();
}

// The connections to an earlier host are cut first, so its later destruction cannot take down the
// menus of the new one.
void TOmbRibbonMacMenu::Attach(QMenuBar* AHostMenu, QWidget* AHostForm)
{
  Detach();
  for (const auto& c : FHostConnections) disconnect(c);
  FHostConnections.clear();
  if (!AHostMenu || !AHostForm) return;
  FHostMenu = AHostMenu;
  FHostForm = AHostForm;
  FHostConnections.push_back(connect(AHostMenu, &QObject::destroyed, this, [this] { HostGone(); }));
  FHostConnections.push_back(connect(AHostForm, &QObject::destroyed, this, [this] { HostGone(); }));
  if (FActive) Refresh();
}

// Runs when either the menu bar or the form is destroyed; both are forgotten, and building needs a
// new Attach.
void TOmbRibbonMacMenu::HostGone()
{
  ClearGeneratedItems();
  for (const auto& c : FHostConnections) disconnect(c);
  FHostConnections.clear();
  FHostMenu = nullptr;
  FHostForm = nullptr;
  FStructureSignature.clear();
}

// Removes the generated menus; the host stays offered, so activating again rebuilds them.
void TOmbRibbonMacMenu::Detach()
{
  ClearGeneratedItems();
  FStructureSignature.clear();
}

// The maps go first because their keys are items owned by the menus deleted below.
void TOmbRibbonMacMenu::ClearGeneratedItems()
{
  FBackstageItems.clear();
  FActionItems.clear();
  FCommandItems.clear();
  FCompactItems.clear();
  for (auto it = FGeneratedTopItems.rbegin(); it != FGeneratedTopItems.rend(); ++it) delete it->data();
  FGeneratedTopItems.clear();
}

void TOmbRibbonMacMenu::Refresh()
{
  if (!FActive || !FSourceRoot) {
    Detach();
    return;
  }
  if (!NativeMenuAvailable()) return;
  const QString signature = StructureSignature();
  if (signature != FStructureSignature) {
    BuildMenus();
    // Stored also when BuildMenus had no host; Attach clears it through Detach, so a later host
    // still gets its menus.
    FStructureSignature = signature;
  }
  SyncItemStates();
}

// Any difference in this text causes a rebuild. A visible application button captioned Datei, no
// help button and no backstage begin it with A:1:Datei|H:0|B:0|T: and the number of the resolved
// theme, which is included because the icons are drawn in theme colours.
QString TOmbRibbonMacMenu::StructureSignature() const
{
  QString s = "A:" + B(FAppButtonVisible) + ':' + FAppButtonCaption + "|H:" + B(FHelpButtonVisible) + "|B:" +
              Ptr(FBackstage.data()) + "|T:" + QString::number(int(OmbRibbonResolveMacTheme(FTheme)));
  if (FBackstage) {
    s += "|BM:" + QString::number(FBackstage->BottomMenuItemCount()) + ':' + B(FBackstage->BottomMenuReverseOrder());
    for (TOmbRibbonBackstageSection* section : ChildrenOfType<TOmbRibbonBackstageSection>(FBackstage)) {
      s += "|S:" + Ptr(section) + ':' + section->Caption() + ':' + section->Glyph();
      for (TOmbRibbonBackstageAction* a : ChildrenOfType<TOmbRibbonBackstageAction>(section))
        s += "|a:" + Ptr(a) + ':' + a->Caption() + ':' + B(Shown(a));
    }
    for (const QString& item : FBackstage->Items()) s += "|I:" + item;
  }
  if (FSourceRoot)
    for (TOmbRibbonPage* page : ChildrenOfType<TOmbRibbonPage>(FSourceRoot)) {
      s += "|P:" + Ptr(page) + ':' + page->Caption() + ':' + B(page->TabVisible()) + ':' +
           QString::number(page->TabIndex());
      for (TOmbRibbonGroup* group : ChildrenOfType<TOmbRibbonGroup>(page)) {
        s += "|G:" + Ptr(group) + ':' + group->Caption() + ':' + B(Shown(group)) + ':' + B(group->OverflowHidden());
        for (TOmbRibbonButton* b : ChildrenOfType<TOmbRibbonButton>(group)) s += ButtonSignature(b, 0);
      }
    }
  return s;
}

QIcon TOmbRibbonMacMenu::GlyphIcon(const QString& AGlyph) const
{
  if (AGlyph.isEmpty()) return {};
  const TOmbRibbonMacPalette c = OmbRibbonMacPalette(FTheme);
  const QImage* img = GlyphBitmapSquare(AGlyph, {QStringLiteral("RibbonIconsColor"), QStringLiteral("RibbonIconsWhite")},
                                        18, c.Accent, c.Text);
  return img ? QIcon(QPixmap::fromImage(*img)) : QIcon();
}

// The menu has no parent and addMenu does not take ownership, so FGeneratedTopItems is what gets
// it deleted. Syncing on aboutToShow brings the states up to date even if nobody called Refresh
// since they changed.
QMenu* TOmbRibbonMacMenu::AddTopLevel(const QString& ATitle)
{
  auto* menu = new QMenu(ATitle);
  FHostMenu->addMenu(menu);
  FGeneratedTopItems.emplace_back(menu);
  connect(menu, &QMenu::aboutToShow, this, [this] { SyncItemStates(); });
  return menu;
}

QAction* TOmbRibbonMacMenu::AddBackstageItem(QMenu* AParent, const QString& ACaption, const QString& AGlyph, int AIndex)
{
  QAction* item = AParent->addAction(GlyphIcon(AGlyph), ACaption);
  FBackstageItems.insert(item, AIndex);
  connect(item, &QAction::triggered, this, [this, item] { BackstageClick(item); });
  return item;
}

void TOmbRibbonMacMenu::AddActionItem(QMenu* AParent, TOmbRibbonBackstageAction* AAction)
{
  QAction* item = AParent->addAction(GlyphIcon(AAction->Glyph()), CleanMenuCaption(AAction->Caption()));
  item->setEnabled(AAction->isEnabled());
  FActionItems.insert(item, AAction);
  connect(item, &QAction::triggered, this, [this, item] {
    // The item shows the state of the last sync, so the click checks the action itself again.
    TOmbRibbonBackstageAction* action = FActionItems.value(item);
    if (action && action->isEnabled() && action->OnClick) action->OnClick(action);
  });
}

// Menus and items made here are owned by ATop, the top-level menu, and go with it. A badge follows
// the caption in brackets: Inbox with badge 3 reads Inbox (3).
void TOmbRibbonMacMenu::AddCommandItem(QMenu* AParent, QMenu* ATop, TOmbRibbonButton* AButton, int ADepth)
{
  if (!Shown(AButton)) return;
  QString caption = CleanMenuCaption(AButton->Caption());
  if (!AButton->Badge().isEmpty()) caption += " (" + AButton->Badge() + ")";
  const TOmbRibbonMacPalette c = OmbRibbonMacPalette(FTheme);
  const QImage bitmap = AButton->CommandBitmap(18, c.Text, c.Accent);
  const QIcon icon = bitmap.isNull() ? QIcon() : QIcon(QPixmap::fromImage(bitmap));
  QAction* item = nullptr;
  // Buttons of a drop-down become a submenu (at most five levels); the button's own action
  // then has no item.
  if (auto* popup = dynamic_cast<TOmbRibbonPopupMenu*>(AButton->DropDownControl()); popup && ADepth < 4) {
    auto* sub = new QMenu(caption, ATop);
    for (TOmbRibbonButton* b : ChildrenOfType<TOmbRibbonButton>(popup)) AddCommandItem(sub, ATop, b, ADepth + 1);
    // A drop-down without shown buttons leaves no empty submenu; the button gets a plain item
    // below instead.
    if (!sub->actions().isEmpty()) {
      sub->setIcon(icon);
      item = AParent->addMenu(sub);
    } else {
      delete sub;
    }
  }
  if (!item) {
    item = new QAction(icon, caption, ATop);
    AParent->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] {
      if (TOmbRibbonButton* b = FCommandItems.value(item)) b->ExecuteCommand(false);
    });
  }
  item->setEnabled(AButton->isEnabled());
  // Checkable has to be set before checked, as Qt lets only checkable actions be checked.
  item->setCheckable(AButton->Checked());
  item->setChecked(AButton->Checked());
  if (const QKeySequence keys = ActionShortCut(AButton); !keys.isEmpty()) item->setShortcut(keys);
  FCommandItems.insert(item, AButton);
}

void TOmbRibbonMacMenu::BackstageClick(QAction* AItem)
{
  if (!FBackstage || !FBackstageItems.contains(AItem)) return;
  const int index = FBackstageItems.value(AItem);
  // The handlers below may destroy the backstage or cause a rebuild that deletes AItem, so the one
  // is watched and the text copied.
  QPointer<TOmbRibbonBackstage> backstage = FBackstage;
  const QString text = AItem->text();
  backstage->SetActiveIndex(index);
  const auto sections = ChildrenOfType<TOmbRibbonBackstageSection>(backstage);
  TOmbRibbonBackstageSection* section = index >= 0 && index < int(sections.size()) ? sections[size_t(index)] : nullptr;
  bool handled = false;
  // A section handler that sets handled keeps OnAppButtonClick from being called; the backstage's
  // OnItemClick follows in both cases.
  if (section && OnSectionClick) OnSectionClick(this, section, handled);
  if (!handled && OnAppButtonClick) OnAppButtonClick(this);
  if (backstage && backstage->OnItemClick) backstage->OnItemClick(backstage, index, text);
}

void TOmbRibbonMacMenu::BuildMenus()
{
  if (!FHostMenu) return;
  ++FBuildCount;
  ClearGeneratedItems();
  const TTexts t = TextsFor(FAppButtonCaption);
  const QChar ellipsis(0x2026);
  if (FAppButtonVisible) {
    QString appTitle = QGuiApplication::applicationDisplayName();
    if (appTitle.isEmpty() && FHostForm) appTitle = FHostForm->windowTitle();
    const auto sections = ChildrenOfType<TOmbRibbonBackstageSection>(FBackstage);
    const int n = int(sections.size());
    // The last BottomMenuItemCount sections go to the application menu, the rest to the file menu.
    // With 7 sections and a count of 3, 0 to 3 are file and 4 to 6 application sections; a count
    // of 0 or above 7 leaves all in the file menu.
    int bottomStart = n;
    if (FBackstage && FBackstage->BottomMenuItemCount() > 0 && FBackstage->BottomMenuItemCount() <= n)
      bottomStart = n - FBackstage->BottomMenuItemCount();
    QMenu* app = AddTopLevel(appTitle);
    int about = -1, settings = -1;
    for (int i = bottomStart; i < n; ++i) {
      if (about < 0 && IsAboutSection(sections[size_t(i)])) about = i;
      else if (settings < 0 && SettingsShortCutFor(sections[size_t(i)]->Caption()) != 0) settings = i;
    }
    if (about >= 0) {
      QAction* item = app->addAction(GlyphIcon(sections[size_t(about)]->Glyph()), t.About.arg(appTitle));
      FBackstageItems.insert(item, about);
      connect(item, &QAction::triggered, this, [this, item] {
        if (OnAboutClick) OnAboutClick(this);
        else BackstageClick(item);
      });
      app->addSeparator();
    }
    if (settings >= 0) {
      QAction* item = AddBackstageItem(app, t.Settings, sections[size_t(settings)]->Glyph(), settings);
      item->setShortcut(MacMenuShortCut(SettingsShortCutFor(sections[size_t(settings)]->Caption())));
      app->addSeparator();
    }
    for (int k = 0; k < n - bottomStart; ++k) {
      // For the same 7 sections the order is 4, 5, 6, or 6, 5, 4 when reversed.
      const int index = FBackstage->BottomMenuReverseOrder() ? n - 1 - k : bottomStart + k;
      if (index == about || index == settings) continue;
      TOmbRibbonBackstageSection* s = sections[size_t(index)];
      std::vector<TOmbRibbonBackstageAction*> actions;
      for (TOmbRibbonBackstageAction* a : ChildrenOfType<TOmbRibbonBackstageAction>(s))
        if (Shown(a)) actions.push_back(a);
      const QString caption = CleanMenuCaption(s->Caption());
      if (!actions.empty()) {
        auto* sub = new QMenu(caption, app);
        sub->setIcon(GlyphIcon(s->Glyph()));
        app->addMenu(sub);
        // The submenu otherwise lists only the actions, so this first entry leads to the section
        // itself.
        AddBackstageItem(sub, caption + ' ' + t.Overview + ' ' + ellipsis, s->Glyph(), index);
        sub->addSeparator();
        for (TOmbRibbonBackstageAction* a : actions) AddActionItem(sub, a);
      } else {
        AddBackstageItem(app, caption + ' ' + ellipsis, s->Glyph(), index);
      }
    }
    QMenu* file = AddTopLevel(t.FileTitle);
    for (int i = 0; i < bottomStart; ++i) {
      TOmbRibbonBackstageSection* s = sections[size_t(i)];
      if (!file->actions().isEmpty()) file->addSeparator();
      std::vector<TOmbRibbonBackstageAction*> actions;
      for (TOmbRibbonBackstageAction* a : ChildrenOfType<TOmbRibbonBackstageAction>(s))
        if (Shown(a)) actions.push_back(a);
      if (!actions.empty())
        for (TOmbRibbonBackstageAction* a : actions) AddActionItem(file, a);
      else
        AddBackstageItem(file, CleanMenuCaption(s->Caption()) + ' ' + ellipsis, s->Glyph(), i);
    }
    // Without entries from sections, the plain item list of the backstage fills the menu, and
    // failing that a single item that acts as the application button.
    if (file->actions().isEmpty() && FBackstage)
      for (int i = 0; i < FBackstage->Items().size(); ++i)
        AddBackstageItem(file, CleanMenuCaption(FBackstage->Items()[i]), QString(), i);
    if (file->actions().isEmpty()) {
      QAction* item = file->addAction(t.FileFallback);
      connect(item, &QAction::triggered, this, [this] {
        if (OnAppButtonClick) OnAppButtonClick(this);
      });
    }
  }

  std::vector<TOmbRibbonPage*> pages;
  for (TOmbRibbonPage* p : ChildrenOfType<TOmbRibbonPage>(FSourceRoot))
    if (p->TabVisible()) pages.push_back(p);
  // Sorts by TabIndex, with negative indexes last: 2, -1, 0 becomes 0, -1, 2 after the first round
  // and 0, 2, -1 after the second.
  for (size_t i = 0; i + 1 < pages.size(); ++i)
    for (size_t j = i + 1; j < pages.size(); ++j) {
      const int ti = pages[i]->TabIndex(), tj = pages[j]->TabIndex();
      if (tj >= 0 && (ti < 0 || ti > tj)) std::swap(pages[i], pages[j]);
    }
  for (TOmbRibbonPage* page : pages) {
    QMenu* menu = AddTopLevel(CleanMenuCaption(page->Caption()));
    for (TOmbRibbonGroup* group : ChildrenOfType<TOmbRibbonGroup>(page)) {
      // OverflowHidden keeps a group in the menu although it is not shown; any other hidden group
      // is left out.
      if (!Shown(group) && !group->OverflowHidden()) continue;
      const auto buttons = ChildrenOfType<TOmbRibbonButton>(group);
      const int visible = int(std::count_if(buttons.begin(), buttons.end(), [](auto* b) { return Shown(b); }));
      auto* compact = dynamic_cast<IOmbRibbonCompactCommand*>(group);
      // One to four shown buttons stand directly in the page's menu, set off by a separator; with
      // none, five or more, or a compact command the group becomes a submenu.
      if (visible >= 1 && visible <= 4 && !compact) {
        if (!menu->actions().isEmpty()) menu->addSeparator();
        for (TOmbRibbonButton* b : buttons) AddCommandItem(menu, menu, b, 0);
        continue;
      }
      auto* sub = new QMenu(CleanMenuCaption(group->Caption()), menu);
      const TOmbRibbonMacPalette c = OmbRibbonMacPalette(FTheme);
      for (TOmbRibbonButton* b : buttons)
        if (Shown(b)) {
          const QImage img = b->CommandBitmap(18, c.Text, c.Accent);
          if (!img.isNull()) sub->setIcon(QIcon(QPixmap::fromImage(img)));
          break;
        }
      for (TOmbRibbonButton* b : buttons) AddCommandItem(sub, menu, b, 0);
      if (sub->actions().isEmpty() && compact) {
        QAction* item = sub->addAction(CleanMenuCaption(compact->CompactCommandCaption()));
        FCompactItems.insert(item, compact);
        QPointer<QWidget> root = FSourceRoot;
        // The interface pointer cannot tell that its group is gone, so the group is watched
        // alongside it.
        QPointer<TOmbRibbonGroup> alive = group;
        connect(item, &QAction::triggered, this, [compact, root, alive] {
          if (alive) compact->ExecuteCompactCommand(root);
        });
      }
      if (sub->actions().isEmpty()) delete sub;
      else menu->addMenu(sub);
    }
    if (menu->actions().isEmpty()) {
      // AddTopLevel has just put this menu at the end of the list, so the last entry is the one to
      // remove.
      FGeneratedTopItems.pop_back();
      delete menu;
    }
  }
  if (FHelpButtonVisible) {
    QMenu* help = AddTopLevel(t.HelpTitle);
    QAction* item = help->addAction(GlyphIcon(QStringLiteral("question_circle")), t.HelpItem);
    connect(item, &QAction::triggered, this, [this] {
      if (OnHelpButtonClick) OnHelpButtonClick(this);
    });
  }
}

void TOmbRibbonMacMenu::SyncItemStates()
{
  for (auto it = FCommandItems.begin(); it != FCommandItems.end(); ++it) {
    const TOmbRibbonButton* b = it.value();
    if (!b) continue;
    it.key()->setEnabled(b->isEnabled());
    // Once checkable, an item stays so; a button switched off is then shown unchecked.
    it.key()->setCheckable(b->Checked() || it.key()->isCheckable());
    it.key()->setChecked(b->Checked());
    it.key()->setVisible(Shown(b));
  }
  for (auto it = FActionItems.begin(); it != FActionItems.end(); ++it)
    if (it.value()) it.key()->setEnabled(it.value()->isEnabled());
}
