#pragma once
// The macOS-style menu bar: the ribbon's commands as a menu bar the window hands in. An
// application menu (About, Settings and the backstage's bottom sections), a File menu (the
// other sections), one menu per visible page with its groups and buttons, and a Help menu.
// Menus are rebuilt only when a signature of the ribbon's structure changes; otherwise only the
// enabled, checked and visible states are copied into the existing items (also whenever a
// menu is about to show).
//
// Ownership: the generated top-level menus are owned by this component (every item below
// belongs to its top-level menu); the host bar and form, the source ribbon, the backstage, its
// sections and actions and the buttons are watched, never owned. Without a host bar nothing is
// built. UI thread only; nothing raises.

#include "controls/ribbon/ombRibbon.Types.h"

#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>


class TOmbRibbonBackstage;
class TOmbRibbonBackstageAction;
class TOmbRibbonBackstageSection;
class TOmbRibbonButton;
class TOmbRibbonGroup;

class TOmbRibbonMacMenu : public QObject {
public:
  using TNotifyEvent = std::function<void(TOmbRibbonMacMenu*)>;

  explicit TOmbRibbonMacMenu(QObject* AParent = nullptr);
  ~TOmbRibbonMacMenu() override;

  bool Active() const noexcept { return FActive; }
  void SetActive(bool AValue);
  const QString& AppButtonCaption() const noexcept { return FAppButtonCaption; }
  void SetAppButtonCaption(const QString& AValue) { FAppButtonCaption = AValue; }
  bool AppButtonVisible() const noexcept { return FAppButtonVisible; }
  void SetAppButtonVisible(bool AValue) { FAppButtonVisible = AValue; }
  bool HelpButtonVisible() const noexcept { return FHelpButtonVisible; }
  void SetHelpButtonVisible(bool AValue) { FHelpButtonVisible = AValue; }
  TOmbRibbonBackstage* Backstage() const noexcept { return FBackstage; }
  void SetBackstage(TOmbRibbonBackstage* AValue);
  QWidget* SourceRoot() const noexcept { return FSourceRoot; }
  void SetSourceRoot(QWidget* AValue);
  TOmbRibbonMacTheme Theme() const noexcept { return FTheme; }
  void SetTheme(TOmbRibbonMacTheme AValue);

  TNotifyEvent OnAboutClick;
  TNotifyEvent OnAppButtonClick;
  TNotifyEvent OnHelpButtonClick;
  // Sender, section, handled (set it to keep the application-button handling from running).
  std::function<void(TOmbRibbonMacMenu*, TOmbRibbonBackstageSection*, bool&)> OnSectionClick;

  // The window hands in the bar that receives the generated menus (and its form); items of
  // the bar that this component did not create are left alone.
  void Attach(QMenuBar* AHostMenu, QWidget* AHostForm);
  bool Attached() const noexcept { return FHostMenu && FHostForm; }
  bool NativeMenuAvailable() const noexcept { return Attached(); }
  void Detach();
  void Refresh();
  int CommandItemCount() const noexcept { return int(FCommandItems.size() + FCompactItems.size()); }
  int TopLevelItemCount() const noexcept { return int(FGeneratedTopItems.size()); }
  const std::vector<QPointer<QMenu>>& TopLevelMenus() const noexcept { return FGeneratedTopItems; }
  // How many times the menus were built (tests see whether a refresh rebuilt).
  int BuildCount() const noexcept { return FBuildCount; }
  QString StructureSignature() const;

private:
  void ClearGeneratedItems();
  void BuildMenus();
  void SyncItemStates();
  QMenu* AddTopLevel(const QString& ATitle);
  void AddCommandItem(QMenu* AParent, QMenu* ATop, TOmbRibbonButton* AButton, int ADepth);
  void AddActionItem(QMenu* AParent, TOmbRibbonBackstageAction* AAction);
  QAction* AddBackstageItem(QMenu* AParent, const QString& ACaption, const QString& AGlyph, int AIndex);
  void BackstageClick(QAction* AItem);
  QIcon GlyphIcon(const QString& AGlyph) const;
  void HostGone();

  bool FActive = false;
  QString FAppButtonCaption;
  bool FAppButtonVisible = true;
  QPointer<TOmbRibbonBackstage> FBackstage;
  QHash<QAction*, int> FBackstageItems;
  QHash<QAction*, QPointer<TOmbRibbonBackstageAction>> FActionItems;
  QHash<QAction*, QPointer<TOmbRibbonButton>> FCommandItems;
  QHash<QAction*, IOmbRibbonCompactCommand*> FCompactItems;
  std::vector<QPointer<QMenu>> FGeneratedTopItems;
  bool FHelpButtonVisible = true;
  QPointer<QWidget> FHostForm;
  QPointer<QMenuBar> FHostMenu;
  QPointer<QWidget> FSourceRoot;
  QString FStructureSignature;
  TOmbRibbonMacTheme FTheme = rmtSystem;
  int FBuildCount = 0;
  std::vector<QMetaObject::Connection> FHostConnections;
};

// "|" breaks and line ends become blanks; trimmed.
QString CleanMenuCaption(const QString& ACaption);
// 4284 (Command+Comma in the framework's encoding) for the settings captions, else 0.
int SettingsShortCutFor(const QString& ACaption);
// The key sequence for SettingsShortCutFor's value (Command on macOS, Ctrl elsewhere).
QKeySequence MacMenuShortCut(int AShortCut);
bool IsGermanFileCaption(const QString& ACaption);
bool IsAboutSection(const TOmbRibbonBackstageSection* ASection);
// The key sequence of the QAction in the button's "Action" property; empty without one.
QKeySequence ActionShortCut(const TOmbRibbonButton* AButton);
