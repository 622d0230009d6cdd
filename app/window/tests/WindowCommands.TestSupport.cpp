/*
 * Gathers, without duplicates and in order of first sighting, the command strings a main window
 * can send. It first walks the ribbon's pages, groups and buttons, then the window's child
 * objects, and last tries key combinations against the default key table. The single list filled
 * on the way filters out empty strings and repeats.
 */
#include "WindowCommands.TestSupport.h"

#include "app/window/FolvaneApp.Main.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <vector>

namespace {

// Looks at direct children only; the cast also accepts classes derived from T, so menu buttons
// turn up among the plain ones.
template <class T>
std::vector<T*> ChildrenOf(QObject* AParent)
{
  std::vector<T*> list;
  for (QObject* c : AParent->children())
    if (auto* t = dynamic_cast<T*>(c)) list.push_back(t);
  return list;
}

}  // namespace

QStringList FvCommandsTheWindowCanSend(TfvMainForm& AForm)
{
  QStringList commands;
  auto add = [&](const QString& ACommand) {
    if (!ACommand.isEmpty() && !commands.contains(ACommand)) commands << ACommand;
  };
  for (int i = 0; i < AForm.Ribbon()->PageCount(); ++i)
    for (TOmbRibbonGroup* group : ChildrenOf<TOmbRibbonGroup>(AForm.Ribbon()->PageByIndex(i)))
      for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(group)) {
        if (auto* menu = dynamic_cast<TOmbRibbonMenuButton*>(b)) {
          for (TOmbRibbonButton* e : ChildrenOf<TOmbRibbonButton>(menu->DropDownControl())) add(e->TagString());
          // Without a split, the button's own tag is left out and only its menu entries count.
          if (!b->SplitButton()) continue;
        }
        add(b->TagString());
      }
  for (QObject* o : AForm.findChildren<QObject*>()) add(o->property("command").toString());
  const Qt::KeyboardModifiers shifts[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                          Qt::ControlModifier | Qt::ShiftModifier, Qt::AltModifier,
                                          Qt::ControlModifier | Qt::AltModifier};
  std::vector<int> keys;
  for (int k = Qt::Key_Space; k <= Qt::Key_AsciiTilde; ++k) keys.push_back(k);
  // Qt numbers the non-printing keys in a separate high range, hence two loops.
  for (int k = Qt::Key_Escape; k <= Qt::Key_F24; ++k) keys.push_back(k);
  for (const int key : keys)
    for (const Qt::KeyboardModifiers shift : shifts) add(FvDefaultCommandForKey(key, shift));
  return commands;
}
