#pragma once
// The shortcut editor: one key combination per bindable command, a filter over names and
// groups, "Keine Taste" and "Vorgabe"; OK stores the bindings per user in the settings.
// Edits live only in the form until OK. UI thread only.

#include "app/shell/FolvaneApp.Keys.h"

#include <QDialog>
#include <QHash>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QKeyEvent;

class TfvKeysForm : public QDialog {
public:
  TfvKeysForm();
  ~TfvKeysForm() override;

  // As a key press would: an unknown Id does nothing.
  void TestAssign(const QString& AId, const QString& AKey);
  QString TestKeyOf(const QString& AId) const;
  int TestRowCount() const;
  // Stores the bindings (OK without closing) and saves the settings file once.
  void TestSave();

  QListWidget* List() const { return FList; }
  QLineEdit* FilterEdit() const { return FFilter; }
  QLineEdit* KeyEdit() const { return FKeyEdit; }
  QLabel* Hint() const { return FHint; }
  // The buttons' actions.
  void NoKeyClick();
  void DefaultsClick();
  void OkClick();
  void CancelClick();
  // The FActions index of the selected row; -1 without one.
  int SelectedAction() const;
  // Selects the row of the command (when it is shown).
  void SelectAction(const QString& AId);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  void BuildControls();
  void FillList();
  void ListChange();
  // True when the press was taken as a shortcut.
  bool KeyDown(QObject* ASource, QKeyEvent* AEvent);
  void AssignKey(int AIndex, const QString& AKey);

  QListWidget* FList = nullptr;
  QLineEdit* FKeyEdit = nullptr;
  QLabel* FHint = nullptr;
  QLineEdit* FFilter = nullptr;
  std::vector<TfvKeyAction> FActions;
  QHash<QString, QString> FKeys;
  std::vector<int> FRows;
  bool FFilling = false;
  QEvent* FFilterEvent = nullptr;  // a press of the filter on its way up to the form
};

// Modal: shows the editor and returns true when it was closed with OK. Not modal: shows it,
// keeps it in FvKeysDialog and returns false. In scripted mode (self-test) the modal editor is
// not shown: a cancel entry gives false; any other entry assigns its values "Id=Key" and
// stores. The modeless editor blocks nothing and is shown in scripted mode too.
bool FvShowKeysDialog(bool AModal);
// The editor opened without a modal loop, or null.
TfvKeysForm* FvKeysDialog();
