#pragma once
// The options dialog of a ribbon group: a non-visual object the group executes, with itself as
// context, when its option button is clicked. The one dialog it knows manages the order of a
// quick-steps group.
//
// UI thread only; nothing raises (a dialog is freed also when its run throws).

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

enum TOmbRibbonDialogKind : uint8_t { rdkNone, rdkQuickSteps };

class TOmbRibbonDialogTemplate : public QObject {
public:
  explicit TOmbRibbonDialogTemplate(QObject* AOwner = nullptr) : QObject(AOwner) {}

  TOmbRibbonDialogKind DialogKind() const noexcept { return FDialogKind; }
  void SetDialogKind(TOmbRibbonDialogKind AValue);
  const QString& Title() const noexcept { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }

  // Shows the dialog of its kind for AContext modally; false when the kind does not fit the
  // context (nothing shown).
  virtual bool Execute(QObject* AContext);

private:
  TOmbRibbonDialogKind FDialogKind = rdkNone;
  QString FTitle;
};

class TOmbRibbonQuickStepsGroup;
class QLabel;
class QListWidget;
class QPushButton;

// Shows the steps of a quick-steps group with their details and changes their order. The group
// is changed only by OK, in one assignment; the group is borrowed.
class TOmbRibbonQuickStepsDialogForm : public QDialog {
public:
  TOmbRibbonQuickStepsDialogForm(QWidget* AOwner, TOmbRibbonQuickStepsGroup* AGroup, const QString& ATitle);

  // The dialog's order: position -> index of the step in the group.
  const std::vector<int>& Order() const noexcept { return FOrder; }
  QListWidget* ItemsList() const noexcept { return FItemsList; }
  QPushButton* MoveUpButton() const noexcept { return FMoveUpButton; }
  QPushButton* MoveDownButton() const noexcept { return FMoveDownButton; }
  QPushButton* OkButton() const noexcept { return FOkButton; }
  QPushButton* CancelButton() const noexcept { return FCancelButton; }
  // The five value labels: description, action 1, action 2, shortcut, info.
  QString DetailText(int ARow) const;
  void MoveSelectedQuickStep(int ADelta);
  void ApplyQuickStepOrder();

private:
  void FillQuickStepList();
  void ShowQuickStepDetails();
  void UpdateQuickStepMoveButtons();

  QLabel* FDescriptionValue = nullptr;
  TOmbRibbonQuickStepsGroup* FGroup;
  QLabel* FInfoValue = nullptr;
  QListWidget* FItemsList = nullptr;
  QPushButton* FMoveDownButton = nullptr;
  QPushButton* FMoveUpButton = nullptr;
  std::vector<int> FOrder;
  QLabel* FPrimaryActionValue = nullptr;
  QLabel* FSecondaryActionValue = nullptr;
  QLabel* FShortcutValue = nullptr;
  QPushButton* FOkButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// Runs a dialog modally; tests replace it to answer without a user (empty restores exec()).
using TOmbRibbonDialogRunner = std::function<int(QDialog*)>;
void SetOmbRibbonDialogRunner(TOmbRibbonDialogRunner ARunner);

// The title of the quick-steps dialog when none is set.
inline QString OmbQuickStepsDialogTitle() { return QStringLiteral("QuickSteps verwalten"); }
