// The shortcut editor built in code: filter, command list with keys, key field, hint, buttons.
#include "app/window/FolvaneApp.KeysForm.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.KeyLevels.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// FillList stores each row's readable key under this role and TDetailDelegate reads it back, so
// the item's own text stays "group – name".
constexpr int kDetailRole = Qt::UserRole + 1;

// One slot shared by FvShowKeysDialog, FvKeysDialog and the form's destructor. The QPointer turns
// null by itself when the form is destroyed, so a closed editor leaves no dangling pointer.
QPointer<TfvKeysForm>& OpenEditor()
{
  static QPointer<TfvKeysForm> editor;
  return editor;
}

// A list row with the key shown at its right edge.
class TDetailDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class paints background, selection and text first; the key is drawn over the result,
  // 10 pixels in from the right edge. A command without a key keeps the plain row. Save and
  // restore keep the changed pen from reaching the next row.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    const QString detail = AIndex.data(kDetailRole).toString();
    if (detail.isEmpty()) return;
    APainter->save();
    const bool selected = AOption.state & QStyle::State_Selected;
    APainter->setPen(AOption.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    APainter->drawText(AOption.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, detail);
    APainter->restore();
  }
  // A fixed height of 26 whatever the content, which matches the uniform item sizes BuildControls
  // switches on.
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    return {QStyledItemDelegate::sizeHint(AOption, AIndex).width(), 26};
  }
};

// Puts its own gap of 8 before the button, which is why the row's spacing is set to 0. The button
// gets its parent once the row's layout is installed on a widget.
QPushButton* AddButton(QHBoxLayout* ARow, const QString& ACaption)
{
  auto* button = new QPushButton(ACaption);
  button->setFixedSize(120, 30);
  ARow->addSpacing(8);
  ARow->addWidget(button);
  return button;
}

}  // namespace

// The order matters: FillList reads FActions, FKeys, the filter and the list, so the data is
// loaded and the controls are built before it runs.
TfvKeysForm::TfvKeysForm()
{
  FvSetFormClass(this, "TfvKeysForm");
  setWindowTitle(FvTr("Tastenbelegung"));
  setSizeGripEnabled(true);
  resize(720, 620);
  setMinimumSize(560, 420);
  // Centred on the main window (the form has no owner, so it is not done for us).
  if (QWidget* main = FvMainWindow()) move(main->geometry().center() - rect().center());
  FActions = FvKeyActions();
  // FKeys is the working copy, from command Id to key. Captures and buttons change only this copy
  // until TestSave writes it out.
  for (const TfvKeyAction& a : FActions) FKeys.insert(a.Id, FvKeyOf(a.Id));
  BuildControls();
  FillList();
}

// The comparison matters when a second modeless editor replaces this one: deletion is deferred, so
// by then the slot already holds the successor and must not be cleared.
TfvKeysForm::~TfvKeysForm()
{
  if (OpenEditor() == this) OpenEditor() = nullptr;
}

void TfvKeysForm::BuildControls()
{
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);

  auto* intro = new QLabel(FvTr("Befehl in der Liste wählen und die gewünschte Tastenkombination drücken. Die "
                                "Vorgaben entsprechen den in PDF-Programmen üblichen Kürzeln; die Belegung gilt je "
                                "Benutzer."));
  intro->setWordWrap(true);
  intro->setFixedHeight(36);
  column->addWidget(intro);
  auto* filterRow = new QHBoxLayout;
  auto* filterLabel = new QLabel(FvTr("Filter"));
  filterLabel->setFixedWidth(60);
  FFilter = new QLineEdit;
  FFilter->setPlaceholderText(FvTr("Befehl oder Gruppe"));
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(FFilter, 1);
  auto* filterBox = new QWidget;
  filterBox->setFixedHeight(26);
  filterBox->setLayout(filterRow);
  filterRow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(filterBox);
  connect(FFilter, &QLineEdit::textChanged, this, [this] { FillList(); });

  column->addSpacing(6);
  FList = new QListWidget;
  FList->setItemDelegate(new TDetailDelegate(FList));
  FList->setUniformItemSizes(true);
  column->addWidget(FList, 1);
  // Clearing and refilling the list also moves the current row. FFilling mutes those signals,
  // because FRows is incomplete at that time.
  connect(FList, &QListWidget::currentRowChanged, this, [this] {
    if (!FFilling) ListChange();
  });

  column->addSpacing(8);
  auto* keyRow = new QHBoxLayout;
  keyRow->setContentsMargins(0, 0, 0, 0);
  auto* keyLabel = new QLabel(FvTr("Taste für den gewählten Befehl drücken:"));
  keyLabel->setFixedWidth(250);
  FKeyEdit = new QLineEdit;
  FKeyEdit->setReadOnly(true);
  FKeyEdit->setPlaceholderText(FvTr("z. B. F6, Strg+Umschalt+F2 …"));
  keyRow->addWidget(keyLabel);
  keyRow->addWidget(FKeyEdit, 1);
  auto* keyBox = new QWidget;
  keyBox->setFixedHeight(30);
  keyBox->setLayout(keyRow);
  column->addWidget(keyBox);
  column->addSpacing(4);
  FHint = new QLabel(FvTr("Belegbar: F1–F12, Entf, Einfg, Pos1, Ende, BildAuf, BildAb sowie Buchstaben, Ziffern, "
                          "Plus und Minus mit Strg oder Alt; jeweils mit Umschalt kombinierbar. Eine Taste gilt nur "
                          "für einen Befehl."));
  FHint->setWordWrap(true);
  FHint->setFixedHeight(36);
  column->addWidget(FHint);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  buttonRow->addStretch(1);
  QPushButton* cancel = AddButton(buttonRow, FvTr("Abbrechen"));
  QPushButton* ok = AddButton(buttonRow, FvTr("OK"));
  QPushButton* defaults = AddButton(buttonRow, FvTr("Vorgabe"));
  QPushButton* none = AddButton(buttonRow, FvTr("Keine Taste"));
  // Enter, when no widget and no capture takes it, reaches QDialog, which clicks this button
  // although it cannot have the focus.
  ok->setDefault(true);
  auto* buttonBox = new QWidget;
  buttonBox->setFixedHeight(30);
  buttonBox->setLayout(buttonRow);
  column->addWidget(buttonBox);
  connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(defaults, &QPushButton::clicked, this, [this] { DefaultsClick(); });
  connect(none, &QPushButton::clicked, this, [this] { NoKeyClick(); });
  // Buttons never take the keys that are meant as shortcuts.
  for (QPushButton* b : {cancel, ok, defaults, none}) b->setFocusPolicy(Qt::NoFocus);

  FList->setFocus();  // key presses bind from the start; the filter takes typing once clicked
  // The filters see a press before the widget does. Otherwise the list would use Home or Page Down
  // for navigation and the key field would take Ctrl+C. FFilter is watched only so that its
  // presses can be marked.
  FKeyEdit->installEventFilter(this);
  FList->installEventFilter(this);
  FFilter->installEventFilter(this);
}

// Rebuilds the visible rows and keeps FRows in step: entry r is the FActions index of row r. If
// the filter leaves actions 2 and 5, FRows is {2, 5} and row 1 means action 5.
void TfvKeysForm::FillList()
{
  // Read before the rows are cleared, and as an action index, since the row number changes with
  // the filter. A command that is filtered out loses its selection.
  const int keep = SelectedAction();
  const QString filter = FFilter->text().trimmed().toLower();
  FFilling = true;
  FList->setUpdatesEnabled(false);
  FRows.clear();
  FList->clear();
  for (size_t i = 0; i < FActions.size(); ++i) {
    const TfvKeyAction& a = FActions[i];
    if (!filter.isEmpty() && !a.Name.toLower().contains(filter) && !a.Group.toLower().contains(filter)) continue;
    auto* item = new QListWidgetItem(a.Group + QStringLiteral(" – ") + a.Name, FList);
    item->setData(kDetailRole, FvKeyDisplay(FKeys.value(a.Id)));
    FRows.push_back(int(i));
    if (int(i) == keep) FList->setCurrentItem(item);
  }
  FList->setUpdatesEnabled(true);
  FFilling = false;
}

// A row can be current without being selected, so both are checked; callers then treat it as no
// command chosen.
int TfvKeysForm::SelectedAction() const
{
  const int row = FList->currentRow();
  if (row < 0 || row >= int(FRows.size()) || !FList->item(row)->isSelected()) return -1;
  return FRows[size_t(row)];
}

// Moving the current row triggers ListChange, which updates the key field. An Id that is unknown
// or filtered out leaves the selection alone.
void TfvKeysForm::SelectAction(const QString& AId)
{
  for (size_t r = 0; r < FRows.size(); ++r)
    if (FActions[size_t(FRows[r])].Id == AId) FList->setCurrentRow(int(r));
}

void TfvKeysForm::ListChange()
{
  const int i = SelectedAction();
  FKeyEdit->setText(i < 0 ? QString() : FvKeyDisplay(FKeys.value(FActions[size_t(i)].Id)));
}

bool TfvKeysForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::KeyPress) {
    // Remembers a press aimed at the filter. If the line edit ignores it, Qt hands the same event
    // object up to the form, where keyPressEvent recognises it by address. Any other watched press
    // resets the mark.
    FFilterEvent = AWatched == FFilter ? AEvent : nullptr;
    if (KeyDown(AWatched, static_cast<QKeyEvent*>(AEvent))) return true;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

void TfvKeysForm::keyPressEvent(QKeyEvent* AEvent)
{
  const bool fromFilter = AEvent == FFilterEvent;
  // Cleared after one use, so a later event at the same address is not mistaken for the filter's.
  // The pointer is only compared, never dereferenced.
  FFilterEvent = nullptr;
  if (!fromFilter && KeyDown(this, AEvent)) return;
  QDialog::keyPressEvent(AEvent);
}

bool TfvKeysForm::KeyDown(QObject* ASource, QKeyEvent* AEvent)
{
  // Typing into the filter is never a shortcut.
  if (ASource == FFilter || QApplication::focusWidget() == FFilter) return false;
  // The same reading of the press as the window's, so a captured key is the key that works.
  const TfvShortcutKey shortcut = FvShortcutKeyOf(*AEvent);
  // Takes the modifiers from the converted shortcut, not from the raw event. An empty text means
  // the press cannot be bound, and it goes on to the widget.
  const QString key =
      FvKeyText(FvVirtualKeyOfQt(shortcut.Key), FvCharOfQt(shortcut.Key), shortcut.Modifiers);
  if (key.isEmpty()) return false;
  AEvent->accept();
  // Without a selected command the press is still consumed; only the hint changes.
  const int i = SelectedAction();
  if (i < 0)
    FHint->setText(FvTr("Bitte zuerst einen Befehl in der Liste wählen."));
  else
    AssignKey(i, key);
  return true;
}

// Keeps a key unique: if A holds F6 and B receives it, A's entry becomes empty and the hint names
// A. An empty key skips the search, since many commands may have none. FillList at the end
// refreshes both rows and keeps the selection.
void TfvKeysForm::AssignKey(int AIndex, const QString& AKey)
{
  if (AIndex < 0 || AIndex >= int(FActions.size())) return;
  const QString& id = FActions[size_t(AIndex)].Id;
  if (!AKey.isEmpty()) {
    for (const TfvKeyAction& other : FActions) {
      // Ignores case because TestAssign passes key texts on as they were given, without going
      // through FvKeyText.
      if (other.Id == id || FKeys.value(other.Id).compare(AKey, Qt::CaseInsensitive) != 0) continue;
      FKeys.insert(other.Id, QString());
      FHint->setText(FvTrFmt("Hinweis: %s war mit „%s“ belegt – dort entfernt.", {FvKeyDisplay(AKey), other.Name}));
    }
  }
  FKeys.insert(id, AKey);
  FKeyEdit->setText(FvKeyDisplay(AKey));
  FillList();
}

void TfvKeysForm::TestAssign(const QString& AId, const QString& AKey)
{
  for (size_t i = 0; i < FActions.size(); ++i)
    if (FActions[i].Id == AId) {
      AssignKey(int(i), AKey);
      return;
    }
}

QString TfvKeysForm::TestKeyOf(const QString& AId) const { return FKeys.value(AId); }

int TfvKeysForm::TestRowCount() const { return FList->count(); }

// Writes every command, hidden rows included. With default F6, F6 is stored as an empty string, F7
// as "F7" and no key as "-", which keeps "no key" distinct from "default".
void TfvKeysForm::TestSave()
{
  for (const TfvKeyAction& a : FActions) {
    const QString key = FKeys.value(a.Id);
    if (key.compare(a.Default, Qt::CaseInsensitive) == 0)
      FvSetKey(a.Id, QString());
    else if (!key.isEmpty())
      FvSetKey(a.Id, key);
    else
      FvSetKey(a.Id, QStringLiteral("-"));
  }
  FvSettings().Save();
}

void TfvKeysForm::NoKeyClick()
{
  const int i = SelectedAction();
  if (i >= 0) AssignKey(i, QString());
}

void TfvKeysForm::DefaultsClick()
{
  // Covers filtered-out commands too and changes only the working copy; the settings follow with
  // OK.
  for (const TfvKeyAction& a : FActions) FKeys.insert(a.Id, a.Default);
  FHint->setText(FvTr("Alle Befehle wieder mit den Vorgabetasten belegt."));
  FillList();
  // FillList muted the selection signal, so the key field has to be refreshed here.
  ListChange();
}

// Stores first, then ends the modal loop as accepted. The modeless form closes, and
// WA_DeleteOnClose frees it.
void TfvKeysForm::OkClick()
{
  TestSave();
  if (isModal())
    accept();
  else
    close();
}

// Nothing needs undoing, because the edits exist only in FKeys and go with the form.
void TfvKeysForm::CancelClick()
{
  if (isModal())
    reject();
  else
    close();
}

bool FvShowKeysDialog(bool AModal)
{
  TScriptEntry entry;
  // Only the modal editor would block an unattended run; the modeless one is shown as it is.
  if (AModal && FvScriptNext(entry)) {
    if (entry.Cancel) return false;
    TfvKeysForm form;
    for (const QString& pair : entry.Values) {
      // Splits at the first "=": "A=B=C" gives Id "A" and key "B=C", while "A=" removes A's key.
      // Pairs without "=" or without an Id are skipped.
      const qsizetype eq = pair.indexOf(u'=');
      if (eq > 0) form.TestAssign(pair.left(eq), pair.mid(eq + 1));
    }
    form.TestSave();
    return true;
  }
  if (AModal) {
    TfvKeysForm form;
    return FvExecModal(form) == QDialog::Accepted;
  }
  // Only one modeless editor is kept. Opening another discards the old one with its unsaved edits.
  if (OpenEditor()) OpenEditor()->deleteLater();
  auto* form = new TfvKeysForm;
  // The form has no parent to delete it, so closing has to.
  form->setAttribute(Qt::WA_DeleteOnClose);
  OpenEditor() = form;
  form->show();
  return false;
}

TfvKeysForm* FvKeysDialog() { return OpenEditor(); }
