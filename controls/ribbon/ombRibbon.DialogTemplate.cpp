/*
 * Runs a dialog that shows the quick steps of a group and lets the user reorder them. The template
 * checks its kind and the context object, builds the dialog and hands it to the installed runner,
 * or runs it modally when there is none. The dialog edits only a list of indices into the group's
 * steps; the group itself changes when OK applies that order. List, detail labels and move buttons
 * follow the current row and have to be refreshed together.
 */
#include "controls/ribbon/ombRibbon.DialogTemplate.h"

#include "controls/ribbon/ombRibbon.QuickSteps.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// The function-local static is built on first use, so a runner can be set even during static
// initialisation. An empty runner means the normal modal loop.
TOmbRibbonDialogRunner& Runner()
{
  static TOmbRibbonDialogRunner runner;
  return runner;
}
}  // namespace

void SetOmbRibbonDialogRunner(TOmbRibbonDialogRunner ARunner) { Runner() = std::move(ARunner); }

// The default title is filled in only while the title is empty, so one set earlier survives.
void TOmbRibbonDialogTemplate::SetDialogKind(TOmbRibbonDialogKind AValue)
{
  FDialogKind = AValue;
  if (FTitle.isEmpty() && AValue == rdkQuickSteps) FTitle = OmbQuickStepsDialogTitle();
}

// The result tells whether a dialog was run, not whether it was confirmed: Cancel gives true as
// well. A null context or one of another type gives false.
bool TOmbRibbonDialogTemplate::Execute(QObject* AContext)
{
  auto* group = dynamic_cast<TOmbRibbonQuickStepsGroup*>(AContext);
  if (FDialogKind != rdkQuickSteps || !group) return false;
  const QString title = FTitle.isEmpty() ? OmbQuickStepsDialogTitle() : FTitle;
  // The dialog is destroyed when this function returns, so a runner must not keep the pointer.
  auto dialog = std::make_unique<TOmbRibbonQuickStepsDialogForm>(nullptr, group, title);
  if (Runner()) Runner()(dialog.get());
  else dialog->exec();
  return true;
}

// ---- the quick-steps dialog ----

TOmbRibbonQuickStepsDialogForm::TOmbRibbonQuickStepsDialogForm(QWidget* AOwner, TOmbRibbonQuickStepsGroup* AGroup,
                                                               const QString& ATitle)
    : QDialog(AOwner), FGroup(AGroup)
{
  setWindowTitle(ATitle);
  setFixedSize(560, 420);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);

  auto* left = new QWidget(this);
  left->setFixedWidth(214);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(10, 10, 8, 10);
  FItemsList = new QListWidget(left);
  leftLayout->addWidget(FItemsList);
  body->addWidget(left);
  connect(FItemsList, &QListWidget::currentRowChanged, this, [this] {
    ShowQuickStepDetails();
    UpdateQuickStepMoveButtons();
  });

  // The position in FOrder is the list row, the value is the step's index in the group. It starts
  // as 0, 1, 2 and so on.
  if (FGroup)
    for (int i = 0; i < FGroup->QuickSteps().Count(); ++i) FOrder.push_back(i);

  auto* details = new QWidget(this);
  body->addWidget(details, 1);
  // Rows at fixed places: caption 120 wide, value beside it, wrapping.
  const int detailWidth = 560 - 214 - 6 - 10;
  // Value points at the member that receives the label, so the loop can both create the labels and
  // store them.
  struct TRow { const char* Caption; QLabel** Value; int Top; int Height; };
  const TRow rows[] = {
    {"Beschreibung:", &FDescriptionValue, 0, 52},      {"Aktion 1:", &FPrimaryActionValue, 58, 22},
    {"Aktion 2:", &FSecondaryActionValue, 82, 22},     {"Tastenkombination:", &FShortcutValue, 106, 22},
    {"QuickInfo:", &FInfoValue, 130, 88},
  };
  for (const TRow& row : rows) {
    auto* caption = new QLabel(QString::fromUtf8(row.Caption), details);
    caption->setGeometry(6, 10 + row.Top, 120, row.Height);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    *row.Value = new QLabel(details);
    (*row.Value)->setGeometry(6 + 122, 10 + row.Top, detailWidth - 132, row.Height);
    (*row.Value)->setWordWrap(true);
    (*row.Value)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  auto* bar = new QWidget(this);
  bar->setFixedHeight(46);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(10, 6, 10, 8);
  auto* line = new QFrame(bar);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #B7C1CC"));
  barLayout->addWidget(line);
  auto* buttons = new QHBoxLayout;
  barLayout->addLayout(buttons);
  auto makeButton = [&](const QString& AText, int AWidth) {
    auto* b = new QPushButton(AText, bar);
    b->setFixedWidth(AWidth);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger one of them,
    // such as a move.
    b->setAutoDefault(false);
    return b;
  };
  // No default set of quick steps exists, so resetting has nothing to restore: shown, inactive.
  QPushButton* reset = makeButton(QStringLiteral("Auf Standard zurücksetzen"), 124);
  reset->setEnabled(false);
  FMoveDownButton = makeButton(QStringLiteral("Nach unten"), 90);
  FMoveUpButton = makeButton(QStringLiteral("Nach oben"), 80);
  FCancelButton = makeButton(QStringLiteral("Abbrechen"), 90);
  FOkButton = makeButton(QStringLiteral("OK"), 80);
  buttons->addWidget(reset);
  buttons->addWidget(FMoveDownButton);
  buttons->addWidget(FMoveUpButton);
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);
  root->addWidget(bar);
  connect(FMoveDownButton, &QPushButton::clicked, this, [this] { MoveSelectedQuickStep(1); });
  connect(FMoveUpButton, &QPushButton::clicked, this, [this] { MoveSelectedQuickStep(-1); });
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // The order has to be applied here, before closing; Cancel just rejects and drops the edited
  // indices.
  connect(FOkButton, &QPushButton::clicked, this, [this] {
    ApplyQuickStepOrder();
    accept();
  });

  // Filling blocks the list's signals, so the row handler does not run and the other two refreshes
  // are called by hand. All labels and buttons must exist by now.
  FillQuickStepList();
  ShowQuickStepDetails();
  UpdateQuickStepMoveButtons();
}

// Rows count from 0 (description) to 4 (info), in the same order as the labels in
// ShowQuickStepDetails; any other row gives an empty string.
QString TOmbRibbonQuickStepsDialogForm::DetailText(int ARow) const
{
  const QLabel* labels[] = {FDescriptionValue, FPrimaryActionValue, FSecondaryActionValue, FShortcutValue, FInfoValue};
  return ARow >= 0 && ARow < 5 ? labels[ARow]->text() : QString();
}

void TOmbRibbonQuickStepsDialogForm::FillQuickStepList()
{
  // Clearing the list loses the current row, so it is remembered and then limited to the last one:
  // row 4 becomes row 2 when three entries remain.
  const int selected = FItemsList->currentRow();
  const QSignalBlocker block(FItemsList);
  FItemsList->clear();
  if (FGroup)
    for (int index : FOrder) FItemsList->addItem(FGroup->QuickSteps().Item(index)->Caption());
  if (FItemsList->count() == 0) return;
  if (selected < 0) FItemsList->setCurrentRow(0);
  else FItemsList->setCurrentRow(std::min(selected, FItemsList->count() - 1));
}

void TOmbRibbonQuickStepsDialogForm::ShowQuickStepDetails()
{
  const int sel = FItemsList->currentRow();
  QLabel* labels[] = {FDescriptionValue, FPrimaryActionValue, FSecondaryActionValue, FShortcutValue, FInfoValue};
  // Steps may have been removed behind the dialog's back: check the index too.
  if (!FGroup || sel < 0 || sel >= int(FOrder.size()) || FOrder[size_t(sel)] >= FGroup->QuickSteps().Count()) {
    for (QLabel* l : labels) l->clear();
    return;
  }
  const TOmbRibbonQuickStepItem* item = FGroup->QuickSteps().Item(FOrder[size_t(sel)]);
  labels[0]->setText(item->Description());
  labels[1]->setText(item->PrimaryAction());
  labels[2]->setText(item->SecondaryAction());
  labels[3]->setText(item->ShortcutText());
  labels[4]->setText(item->QuickInfo());
}

// With three steps, row 0 allows only down, row 1 both and row 2 only up. No selection (-1) or
// fewer than two steps disables both.
void TOmbRibbonQuickStepsDialogForm::UpdateQuickStepMoveButtons()
{
  const int sel = FItemsList->currentRow(), n = int(FOrder.size());
  FMoveUpButton->setEnabled(n >= 2 && sel >= 1);
  FMoveDownButton->setEnabled(n >= 2 && sel >= 0 && sel < n - 1);
}

// Swaps the selected entry with its neighbour: order 0, 1, 2 with row 0 and a delta of 1 becomes
// 1, 0, 2. A move past either end does nothing.
void TOmbRibbonQuickStepsDialogForm::MoveSelectedQuickStep(int ADelta)
{
  const int sel = FItemsList->currentRow(), n = int(FOrder.size()), target = sel + ADelta;
  if (sel < 0 || sel >= n || target < 0 || target >= n) return;
  std::swap(FOrder[size_t(sel)], FOrder[size_t(target)]);
  FillQuickStepList();
  {
    const QSignalBlocker block(FItemsList);
    // The refill restored the old row number, which now shows the other step. The selection moves
    // on to the target so that repeated clicks keep moving the same step.
    FItemsList->setCurrentRow(target);
  }
  ShowQuickStepDetails();
  UpdateQuickStepMoveButtons();
}

void TOmbRibbonQuickStepsDialogForm::ApplyQuickStepOrder()
{
  // If steps were added or removed meanwhile, the indices no longer cover the group's list, and
  // its order is left alone.
  if (!FGroup || int(FOrder.size()) != FGroup->QuickSteps().Count()) return;
  TOmbRibbonQuickStepItems ordered;
  // Copies the steps into a separate list first, since the group's own items are still being read
  // by their old index. Order 2, 0, 1 puts the former third step first.
  for (int index : FOrder) ordered.Add()->Assign(*FGroup->QuickSteps().Item(index));
  FGroup->SetQuickSteps(ordered);
}
