// The shortcut editor: key presses bind the selected command and take the key from any other,
// the filter never binds, "Keine Taste" and "Vorgabe" and what OK stores; "file.keys" and the
// window's keys follow the stored bindings.
#include "app/window/FolvaneApp.KeysForm.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// An empty override means that the command's default key applies. The reload comes after the
// writes so that it sees the emptied values.
void ClearOverrides()
{
  for (const TfvKeyAction& a : FvKeyActions()) FvSettings().SetString("tasten." + a.Id, QString());
  FvKeysReload();
}

class KeysForm : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    ClearOverrides();
  }
  // The settings outlive a single test, so the overrides are cleared afterwards as well as before.
  void TearDown() override
  {
    ClearOverrides();
    FvScriptResetForTests();
  }
  // sendEvent delivers the press before it returns and does not take ownership, so the event can
  // live on the stack and the result can be checked on the next line.
  static void Press(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AMods, const QString& AText = QString())
  {
    QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
    QApplication::sendEvent(ATarget, &press);
  }
};

TEST_F(KeysForm, PressingAKeyBindsItAndTakesItFromTheOtherCommand)
{
  TfvKeysForm form;
  // With no filter the list has a row for each command, so adding a command changes this number
  // here and in the filter test.
  EXPECT_EQ(form.TestRowCount(), 60);
  form.SelectAction("view.reading");
  Press(form.KeyEdit(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(form.TestKeyOf("view.reading"), "Strg+F");
  EXPECT_EQ(form.TestKeyOf("search.focus"), "");
  EXPECT_EQ(form.Hint()->text(), "Hinweis: Strg+F war mit „Suchfeld“ belegt – dort entfernt.");
  EXPECT_EQ(form.KeyEdit()->text(), "Strg+F");

  // Letters alone, Escape and Tab are no shortcuts: nothing changes.
  Press(form.List(), Qt::Key_X, Qt::NoModifier, "x");
  Press(form.KeyEdit(), Qt::Key_Tab, Qt::NoModifier);
  EXPECT_EQ(form.TestKeyOf("view.reading"), "Strg+F");
  // A press with no command selected only hints.
  form.List()->clearSelection();
  // clearSelection() leaves the current row in place; only row -1 takes that away too.
  form.List()->setCurrentRow(-1);
  Press(form.KeyEdit(), Qt::Key_F7, Qt::NoModifier);
  EXPECT_EQ(form.Hint()->text(), "Bitte zuerst einen Befehl in der Liste wählen.");
}

TEST_F(KeysForm, FilterNeverBindsAndKeepsTheSelection)
{
  TfvKeysForm form;
  form.SelectAction("page.delete");
  form.FilterEdit()->setFocus();
  // Ctrl+S would be a valid shortcut, and a command is selected, so a press that slipped through
  // from the filter field would show up as the key of page.delete.
  Press(form.FilterEdit(), Qt::Key_S, Qt::ControlModifier);
  form.FilterEdit()->setText("seiten");
  EXPECT_EQ(form.TestKeyOf("page.delete"), "");
  // The group "Seiten" and the names "Seitenbreite" and "Zwei Seiten".
  EXPECT_EQ(form.TestRowCount(), 5 + 2);
  // SelectedAction() is an index into FvKeyActions() and is negative without a selection; the
  // guard keeps a negative value from becoming a huge size_t index.
  EXPECT_EQ(form.SelectedAction() >= 0 ? FvKeyActions()[size_t(form.SelectedAction())].Id : QString(), "page.delete");
  form.FilterEdit()->clear();
  EXPECT_EQ(form.TestRowCount(), 60);
  EXPECT_EQ(FvKeyActions()[size_t(form.SelectedAction())].Id, "page.delete");
}

TEST_F(KeysForm, OkStoresNoKeyAsDashAndDefaultsAsEmpty)
{
  {
    TfvKeysForm form;
    form.SelectAction("file.open");
    // "No key" is stored as "-" because an empty value already stands for the default; otherwise
    // file.open would get Ctrl+O back.
    form.NoKeyClick();
    form.TestAssign("file.keys", "f9");
    form.TestAssign("edit.copy", "strg+c");  // the default in other letter case
    form.TestAssign("unbekannt", "F8");
    form.TestSave();
  }
  // The fallback "?" tells a key missing from the settings apart from one stored as empty.
  EXPECT_EQ(FvSettings().GetString("tasten.file.open", "?"), "-");
  // The text is stored as it was given, in lower case, and the lookup with key code 120 below
  // still finds it.
  EXPECT_EQ(FvSettings().GetString("tasten.file.keys", "?"), "f9");
  EXPECT_EQ(FvSettings().GetString("tasten.edit.copy", "?"), "");
  EXPECT_EQ(FvSettings().GetString("tasten.file.print", "?"), "");  // no default and no key: nothing to store
  EXPECT_EQ(FvCommandForKey(79, u'o', Qt::ControlModifier), "");
  EXPECT_EQ(FvCommandForKey(120, 0, {}), "file.keys");

  // OK without a change keeps every effective binding.
  std::vector<QString> before;
  // At this point file.open has no key and file.keys has F9, so the comparison also covers both
  // kinds of override and not just defaults.
  for (const TfvKeyAction& a : FvKeyActions()) before.push_back(FvKeyOf(a.Id));
  {
    TfvKeysForm form;
    form.TestSave();
  }
  std::vector<QString> after;
  for (const TfvKeyAction& a : FvKeyActions()) after.push_back(FvKeyOf(a.Id));
  EXPECT_EQ(after, before);

  TfvKeysForm form;
  form.DefaultsClick();
  EXPECT_EQ(form.Hint()->text(), "Alle Befehle wieder mit den Vorgabetasten belegt.");
  form.TestSave();
  for (const TfvKeyAction& a : FvKeyActions()) {
    if (!a.Default.isEmpty()) {
      EXPECT_EQ(FvSettings().GetString("tasten." + a.Id, "?"), "") << a.Id.toStdString();
    }
  }
  EXPECT_EQ(FvCommandForKey(79, u'o', Qt::ControlModifier), "file.open");
}

TEST_F(KeysForm, FileKeysStoresAndTheWindowFollows)
{
  FvScriptAnswer({});
  // Queuing an answer switches to scripted mode, and clearing the queue keeps that mode, so the
  // next answer queued is the first one taken.
  FvScriptClear();
  TfvMainForm form;
  FvScriptAnswer({"view.gotopage=F6"});
  form.ExecuteCommand("file.keys");
  EXPECT_TRUE(form.LastError().isEmpty()) << form.LastError().toStdString();
  EXPECT_EQ(FvSettings().GetString("tasten.view.gotopage", ""), "F6");
  // Despite its name this lookup follows the stored bindings: F6 was set by the user a moment ago.
  EXPECT_EQ(FvDefaultCommandForKey(Qt::Key_F6, Qt::NoModifier), "view.gotopage");
  EXPECT_EQ(FvDefaultCommandForKey(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier), "");
  FvScriptCancel();
  form.ExecuteCommand("file.keys");
  // The cancelled editor must leave the binding from the first run as it was.
  EXPECT_EQ(FvSettings().GetString("tasten.view.gotopage", ""), "F6");
}

TEST_F(KeysForm, WithoutAModalLoopTheEditorStaysReachableUntilClosed)
{
  EXPECT_FALSE(FvShowKeysDialog(false));
  // QPointer becomes null when the form is deleted, which makes the check after the cancel
  // possible without touching a dead object.
  QPointer<TfvKeysForm> open = FvKeysDialog();
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->isVisible());
  open->TestAssign("file.keys", "F11");
  open->CancelClick();  // nothing stored
  // The closed form is deleted through a deferred event. No event loop runs here, so that event
  // has to be sent explicitly before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(open);
  EXPECT_EQ(FvKeysDialog(), nullptr);
  EXPECT_EQ(FvKeyOf("file.keys"), "");
}

TEST_F(KeysForm, ScriptedModeStillShowsTheModelessEditor)
{
  FvScriptAnswer({});
  FvScriptClear();
  EXPECT_FALSE(FvShowKeysDialog(false));  // no queued answer is taken or needed
  QPointer<TfvKeysForm> open = FvKeysDialog();
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->isVisible());
  // Here the form is deleted directly instead of being cancelled; FvKeysDialog() must notice that
  // as well and not return a stale pointer.
  delete open.data();
  EXPECT_EQ(FvKeysDialog(), nullptr);
}

TEST_F(KeysForm, EditorPicture)
{
  TfvKeysForm form;
  form.SelectAction("outline.add");
  form.show();
  // A function key with Shift is accepted as a shortcut, unlike the plain letter in the first
  // test.
  Press(form.KeyEdit(), Qt::Key_F8, Qt::ShiftModifier);
  QApplication::processEvents();
  const QString file = FvTestTempDir() + "/tastenbelegung.png";
  ASSERT_TRUE(form.grab().save(file));
  // QFile::copy does not overwrite, so a picture already at that path stays as it is.
  if (qEnvironmentVariableIsSet("FV_KEEP_PNG")) QFile::copy(file, qEnvironmentVariable("FV_KEEP_PNG"));
  EXPECT_EQ(form.TestKeyOf("outline.add"), "Umschalt+F8");
}

}  // namespace
