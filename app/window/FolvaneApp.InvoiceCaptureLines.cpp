// The capture form's positions and invoice-level allowances, and the position editor.
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Decides which columns are converted to invariant decimals before they are stored. Description
// and unit stay plain text. ApplyTyped, TakeLineSelection and the position editor share this one
// test, so picked and typed values are treated alike.
bool IsNumericColumn(TeiLineKey K)
{
  return K == lkQuantity || K == lkUnitPrice || K == lkBaseQuantity || K == lkDiscount || K == lkCharge ||
         K == lkVatRate || K == lkNetAmount;
}

QString Joined(const QString& AText)
{
  QString t = AText;
  // The CR LF pair has to go first: "A\r\nB" becomes "A B". With the single line feed replaced
  // first, the carriage return would stay behind inside the value.
  t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
  return t.trimmed();
}

// A numeric column's text with "%" removed, as invariant decimal when it reads as an amount.
QString NumericText(const QString& AText, bool ADecimalComma)
{
  TeiDecimal d;
  const QString t = QString(AText).remove(u'%').trimmed();
  // "19 %" is parsed as "19". Text that does not read as an amount comes back untouched, with its
  // "%", so the user sees what was marked.
  return EiParseAmountWithComma(t, ADecimalComma, d) ? d.ToString() : AText;
}

// A typed value: comma-style amounts become invariant text, everything else stays.
QString TypedNumeric(const QString& AText, bool ADecimalComma)
{
  TeiDecimal d;
  // The invariant reading is tried before the comma reading, because the inputs are prefilled with
  // stored invariant values. "1.234" therefore comes back unchanged even with ADecimalComma set,
  // and an untouched field compares equal to its old value in the callers.
  if (AText.isEmpty() || TeiDecimal::TryParse(AText, d)) return AText;
  return EiParseAmountWithComma(AText, ADecimalComma, d) ? d.ToString() : AText;
}

// The typed value of a column written into the field, as Apply does for a column not picked.
void ApplyTyped(TeiExtractedLine& ALine, TeiLineKey AKey, QString AValue, bool ADecimalComma)
{
  TeiField& f = ALine.Fields[AKey];
  // An empty input for a field that was not set leaves it unset. Emptying a field that was set
  // goes on to the comparison below and is stored as a manual, empty value.
  if (AValue.isEmpty() && !f.IsSet()) return;
  if (IsNumericColumn(AKey)) AValue = TypedNumeric(AValue, ADecimalComma);
  // An unchanged value keeps its recognised state, confidence and rule. A changed one becomes
  // manual with confidence 100, while its source in the PDF stays as it was.
  if (AValue != f.Value) {
    f.Value = AValue;
    f.State = fsManual;
    f.Confidence = 100;
    f.Rule = QStringLiteral("manual");
  }
}

QPushButton* RowButton(QHBoxLayout* ARow, const QString& ACaption, int AWidth)
{
  // Rows inside the scroll box may get narrower than their buttons' sum: buttons shrink
  // instead of widening the whole panel.
  auto* b = new QPushButton(ACaption);
  b->setMaximumWidth(FvTextButtonWidth(b, AWidth));
  b->setMinimumWidth(FvTextButtonWidth(b, std::min(AWidth, 30)));  // never narrower than its text
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in an input could
  // press one of these. The position editor makes its OK button the default explicitly.
  b->setAutoDefault(false);
  ARow->addWidget(b);
  return b;
}

}  // namespace

QString FvCaptureLineText(const TeiExtractedInvoice& AExtract, int AIndex)
{
  // The at() call raises for an index outside the list, so callers pass a valid zero-based
  // position; the text shows it as index + 1.
  const TeiExtractedLine& l = *AExtract.Lines().at(size_t(AIndex));
  // Unset and set-but-empty fields both give an empty string, and the parts below are then left
  // out of the text.
  const auto value = [&](TeiLineKey K) { return l.Fields[K].IsSet() ? l.Fields[K].Value : QString(); };
  // The number is filled in before the description, so a "%1" inside the description is not taken
  // for a placeholder.
  QString s = QStringLiteral("%1  %2").arg(AIndex + 1).arg(l.Description());
  if (!value(lkQuantity).isEmpty()) s += QStringLiteral("   ") + value(lkQuantity) + u' ' + value(lkUnit);
  if (!value(lkUnitPrice).isEmpty()) s += QStringLiteral(" × ") + FvFieldDisplayText(l.Fields[lkUnitPrice]);
  if (!value(lkDiscount).isEmpty()) s += QStringLiteral(" − ") + FvFieldDisplayText(l.Fields[lkDiscount]);
  if (!value(lkCharge).isEmpty()) s += QStringLiteral(" + ") + FvFieldDisplayText(l.Fields[lkCharge]);
  // A stated net amount is shown as it is; without one the computed amount appears in parentheses.
  // Quantity 2 at 50,00 with no net amount gives "= (100,00)", and with a stated 100,00 it gives
  // "= 100,00".
  if (!value(lkNetAmount).isEmpty()) {
    s += QStringLiteral(" = ") + FvFieldDisplayText(l.Fields[lkNetAmount]);
  } else {
    TeiDecimal computed;
    // The computation can raise on the position's values. The exception is swallowed so that one
    // bad position does not stop the whole list from being filled.
    try {
      computed = l.ComputedNet();
    } catch (const Exception&) {
    }
    if (computed.HasValue()) s += QStringLiteral(" = (") + EiFormatAmount(computed) + u')';
  }
  if (!value(lkVatRate).isEmpty()) s += QStringLiteral("  ") + value(lkVatRate) + QStringLiteral(" %");
  // Marks a position that still needs a look, such as the second half of a split. EditLine clears
  // the flag once the user accepts the position.
  if (l.Uncertain) s = QStringLiteral("? ") + s;
  return s;
}

// ---- groups of the capture form

void TfvInvoiceCaptureForm::BuildLineGroup()
{
  FLines = AddListGroup(FvTr("Positionen"), 170);
  connect(FLines, &QListWidget::currentRowChanged, this, [this](int R) {
    // Changing the current row from code fires this signal too. FFilling keeps the page view from
    // jumping while the list is refilled or a position is moved; R is -1 when no row is current.
    if (!FFilling && R >= 0) ShowLineSource(R);
  });
  connect(FLines, &QListWidget::itemDoubleClicked, this, [this] { EditSelectedLine(); });
  QWidget* row = AddButtonRow();
  // The cast relies on AddButtonRow giving its row a QHBoxLayout.
  auto* l = static_cast<QHBoxLayout*>(row->layout());
  connect(RowButton(l, FvTr("Neu"), 60), &QPushButton::clicked, this, [this] { NewLine(); });
  connect(RowButton(l, FvTr("Bearbeiten"), 90), &QPushButton::clicked, this, [this] { EditSelectedLine(); });
  connect(RowButton(l, FvTr("Löschen"), 80), &QPushButton::clicked, this, [this] { DeleteLine(); });
  connect(RowButton(l, FvTr("Zusammenführen"), 120), &QPushButton::clicked, this, [this] { MergeLines(); });
  connect(RowButton(l, FvTr("Teilen"), 70), &QPushButton::clicked, this, [this] { SplitLine(); });
  connect(RowButton(l, QStringLiteral("▲"), 36), &QPushButton::clicked, this, [this] { MoveLine(-1); });
  connect(RowButton(l, QStringLiteral("▼"), 36), &QPushButton::clicked, this, [this] { MoveLine(1); });
  l->addSpacing(8);
  FLineKeyBox = new QComboBox;
  FLineKeyBox->setMaximumWidth(130);
  FLineKeyBox->setMinimumWidth(60);
  // Sizes the box by a minimum number of characters instead of its longest caption, so the column
  // names do not widen the panel.
  FLineKeyBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FLineKeyBox->setMinimumContentsLength(6);
  // Items are added in key order, so an item's index equals its TeiLineKey. StartLinePick casts
  // the index straight back and depends on this.
  for (int k = 0; k < kEiLineKeyCount; ++k) FLineKeyBox->addItem(FvLineCaption(TeiLineKey(k)));
  FLineKeyBox->setCurrentIndex(kEiLineKeyCount - 1);
  l->addWidget(FLineKeyBox);
  connect(RowButton(l, QStringLiteral("PDF"), 46), &QPushButton::clicked, this, [this] { StartLinePick(); });
  l->addStretch(1);
}

void TfvInvoiceCaptureForm::BuildAllowanceGroup()
{
  FAllowances = AddListGroup(FvTr("Zu-/Abschläge auf Rechnungsebene"), 70);
  QWidget* row = AddButtonRow();
  auto* l = static_cast<QHBoxLayout*>(row->layout());
  connect(RowButton(l, FvTr("Neu"), 60), &QPushButton::clicked, this, [this] { NewAllowance(); });
  connect(RowButton(l, FvTr("Löschen"), 80), &QPushButton::clicked, this, [this] { DeleteAllowance(); });
  l->addStretch(1);
}

void TfvInvoiceCaptureForm::FillLines()
{
  // The earlier value is restored at the end instead of plain false, so a call made while FFilling
  // is already set does not end that outer state early.
  const bool was = FFilling;
  FFilling = true;
  const int selected = FLines->currentRow();
  FLines->clear();
  for (int i = 0; i < int(FExtract->Lines().size()); ++i) FLines->addItem(FvCaptureLineText(*FExtract, i));
  // The selection is kept by row number, not by position. After deleting row 2 of five, row 2 is
  // selected again and now holds the following position; if the last row was deleted, the old row
  // is out of range and is not restored.
  if (selected >= 0 && selected < FLines->count()) FLines->setCurrentRow(selected);
  FFilling = was;
}

// Rows are added in the order of the allowance vector, because DeleteAllowance uses the row number
// as the vector index.
void TfvInvoiceCaptureForm::FillAllowances()
{
  FAllowances->clear();
  for (const TeiExtractedAllowance& a : FExtract->Allowances()) {
    QString s = (a.IsCharge ? FvTr("Zuschlag") : FvTr("Abschlag")) + QStringLiteral(": ") + a.Reason + QStringLiteral("  ") +
                FvFieldDisplayText(a.Amount);
    if (!a.VatRate.Value.isEmpty()) s += QStringLiteral("  (") + a.VatRate.Value + QStringLiteral(" %)");
    FAllowances->addItem(s);
  }
}

// The row is checked against the extract as well as for -1, so a result of 0 or more can index
// Lines() directly. The position actions treat -1 as nothing selected.
int TfvInvoiceCaptureForm::SelectedLine() const
{
  const int r = FLines->currentRow();
  return r >= 0 && r < int(FExtract->Lines().size()) ? r : -1;
}

void TfvInvoiceCaptureForm::ShowLineSource(int AIndex)
{
  if (AIndex < 0 || AIndex >= int(FExtract->Lines().size())) return;
  ShowSource(FExtract->Lines()[size_t(AIndex)]->Source);
}

// ---- position operations

bool TfvInvoiceCaptureForm::EditLine(TeiExtractedLine& ALine, const QString& ATitle)
{
  // While a script is active the same columns are asked through FvAsk instead of the editor
  // window. Both ways end with the flags cleared and the same return value.
  if (FvScriptActive()) return EditLineScripted(ALine, ATitle);
  TfvLineEditForm editor(FDoc.get(), FExtract.get(), &ALine, ATitle, this);
  // The editor keeps the user's input in its own controls until Apply, so cancelling leaves ALine
  // untouched. ALine must stay alive for the whole modal loop, since the editor holds a pointer to
  // it.
  if (FvExecModal(editor) != QDialog::Accepted) return false;
  editor.Apply();
  ALine.Uncertain = false;
  ALine.Note.clear();
  Unconfirm();
  return true;
}

bool TfvInvoiceCaptureForm::EditLineScripted(TeiExtractedLine& ALine, const QString& ATitle)
{
  const auto value = [&](TeiLineKey K) { return ALine.Fields[K].IsSet() ? ALine.Fields[K].Value : QString(); };
  QStringList units = QStringList{QString()} + FvUnitChoices();
  const QString unit = value(lkUnit).isEmpty() ? QString() : FvUnitChoiceOfCode(value(lkUnit));
  // The field stores a unit code, the list shows choice texts. A unit that is not among the usual
  // choices is appended so that it can be shown and kept.
  if (!units.contains(unit)) units << unit;
  std::vector<TfvField> fields;
  fields.push_back(TfvField::Text(FvLineCaption(lkDescription), value(lkDescription)));
  fields.push_back(TfvField::Text(FvLineCaption(lkQuantity), value(lkQuantity)));
  fields.push_back(TfvField::Choice(FvLineCaption(lkUnit), units, unit));
  for (TeiLineKey k : {lkUnitPrice, lkBaseQuantity, lkDiscount, lkCharge, lkVatRate})
    fields.push_back(TfvField::Text(FvLineCaption(k), value(k)));
  fields.push_back(TfvField::Text(FvLineCaption(lkNetAmount) + QStringLiteral(" (") + FvTr("leer = berechnen") + u')',
                                  value(lkNetAmount)));
  if (!FvAsk(ATitle, fields)) return false;
  // Answers are matched to columns by index, so this array must follow the exact order in which
  // the fields were pushed above. A column added in one place needs its entry in the other.
  constexpr TeiLineKey order[] = {lkDescription, lkQuantity, lkUnit,   lkUnitPrice, lkBaseQuantity,
                                  lkDiscount,    lkCharge,   lkVatRate, lkNetAmount};
  for (size_t i = 0; i < fields.size(); ++i) {
    const QString v = order[i] == lkUnit ? FvUnitCodeOfChoice(fields[i].Value) : fields[i].Value.trimmed();
    ApplyTyped(ALine, order[i], v, FExtract->DecimalComma);
  }
  ALine.Uncertain = false;
  ALine.Note.clear();
  Unconfirm();
  return true;
}

void TfvInvoiceCaptureForm::NewLine()
{
  // A scratch position, appended only when the user confirms.
  TeiExtractedInvoice scratch;
  TeiExtractedLine* line = scratch.AddLine();
  if (!EditLine(*line, FvTr("Neue Position"))) return;
  // The edited line belongs to scratch and disappears with it at the end of this method, so its
  // content is assigned to a line owned by FExtract.
  FExtract->AddLine()->Assign(*line);
  FillLines();
  // FFilling is off again here, so selecting the new row also calls ShowLineSource for it.
  FLines->setCurrentRow(FLines->count() - 1);
  RefreshStates();
}

void TfvInvoiceCaptureForm::EditSelectedLine()
{
  const int i = SelectedLine();
  if (i < 0) return;
  if (!EditLine(*FExtract->Lines()[size_t(i)], FvTrFmt("Position %d bearbeiten", {i + 1}))) return;
  FillLines();
  RefreshStates();
}

void TfvInvoiceCaptureForm::DeleteLine()
{
  const int i = SelectedLine();
  if (i < 0) return;
  FExtract->DeleteLine(i);
  Unconfirm();
  FillLines();
  RefreshStates();
}

// Joins the selected position with the one below it, for example when a description was recognised
// as two positions. The upper position survives; nothing happens when the last one is selected.
void TfvInvoiceCaptureForm::MergeLines()
{
  const int i = SelectedLine();
  if (i < 0 || i + 1 >= int(FExtract->Lines().size())) return;
  TeiExtractedLine& a = *FExtract->Lines()[size_t(i)];
  const TeiExtractedLine& b = *FExtract->Lines()[size_t(i + 1)];
  TeiField& desc = a.Fields[lkDescription];
  desc.Value = (a.Description() + u' ' + b.Description()).trimmed();
  desc.State = fsManual;
  // The lower position just fills gaps; no numbers are added up. If the upper one has quantity 2
  // and no net amount and the lower one has quantity 3 and net 100, the result has quantity 2 and
  // net 100.
  for (int k = 0; k < kEiLineKeyCount; ++k)
    if (k != lkDescription && !a.Fields[k].IsSet()) a.Fields[k] = b.Fields[k];
  // A source is one rectangle on one page, so the two areas can be united when both lie on the
  // same page. Otherwise the upper position keeps its own source.
  if (a.Source.Page >= 0 && b.Source.Page >= 0 && a.Source.Page == b.Source.Page) a.Source.R = a.Source.R.Union(b.Source.R);
  a.Uncertain = false;
  // This must come after everything is read from b, which refers to the position being removed.
  FExtract->DeleteLine(i + 1);
  Unconfirm();
  FillLines();
  FLines->setCurrentRow(i);
  RefreshStates();
}

void TfvInvoiceCaptureForm::SplitLine()
{
  const int i = SelectedLine();
  if (i < 0) return;
  TeiExtractedLine& p = *FExtract->Lines()[size_t(i)];
  const QString oldQuantity = p.Fields[lkQuantity].IsSet() ? p.Fields[lkQuantity].Value : QString();
  std::vector<TfvField> fields = {TfvField::Text(FvTr("Bezeichnung der neuen Position"), p.Description()),
                                  TfvField::Text(FvTr("Menge, die bei der ersten Position bleibt"), oldQuantity)};
  if (!FvAsk(FvTrFmt("Position %d teilen", {i + 1}), fields)) return;
  TeiExtractedLine* n = FExtract->InsertLine(i + 1);
  TeiExtractedLine& first = *FExtract->Lines()[size_t(i)];  // the insert may have moved the pointers' vector
  // The new position starts as a copy, so unit, price and VAT rate carry over. Description and
  // quantity are replaced below.
  n->Assign(first);
  n->Fields[lkDescription] = TeiField::Manual(fields[0].Value);
  TeiDecimal q;
  // The answer is parsed as an invariant decimal after turning a comma into a point, so "1,5"
  // reads as 1.5.
  if (TeiDecimal::TryParse(QString(fields[1].Value).replace(u',', u'.').trimmed(), q)) {
    TeiDecimal old;
    if (!TeiDecimal::TryParse(oldQuantity, old)) old = TeiDecimal::Zero();
    first.Fields[lkQuantity] = TeiField::Manual(q.ToString());
    // The remainder goes to the new position: of an old quantity of 5, with 2 kept in the first
    // position, 3 go to the second.
    n->Fields[lkQuantity] = TeiField::Manual((old - q).ToString());
    // A stated net amount applied to the undivided quantity. Unsetting it in both halves lets
    // FvCaptureLineText show amounts computed from the new quantities.
    first.Fields[lkNetAmount] = TeiField::Unset();
    n->Fields[lkNetAmount] = TeiField::Unset();
  }
  n->Uncertain = true;
  n->Note = FvTr("geteilt");
  Unconfirm();
  FillLines();
  RefreshStates();
}

void TfvInvoiceCaptureForm::MoveLine(int ADelta)
{
  const int i = SelectedLine();
  const int j = i + ADelta;
  // The test of i is needed besides that of j: with nothing selected, i is -1, and moving down
  // would give j = 0, a valid index.
  if (i < 0 || j < 0 || j >= int(FExtract->Lines().size())) return;
  FExtract->SwapLines(i, j);
  FillLines();
  // The selection follows the moved position, so repeated clicks carry it further. FFilling
  // suppresses the jump of the page view that the row change would cause.
  FFilling = true;
  FLines->setCurrentRow(j);
  FFilling = false;
}

void TfvInvoiceCaptureForm::StartLinePick()
{
  const int i = SelectedLine();
  if (i < 0) {
    SetStatus(FvTr("Bitte zuerst eine Position in der Liste wählen."));
    return;
  }
  // A combo box without a current item reports -1, which would not be a valid key. The column is
  // used here just for the hint; the pick itself stores the row alone.
  const TeiLineKey column = TeiLineKey(std::max(0, FLineKeyBox->currentIndex()));
  FPickLine = i;
  FPickingLine = true;
  // Picking for a position and picking for a header field exclude each other, so the header pick
  // is switched off when this one starts.
  FPicking = false;
  // Drops an earlier selection, so that the value comes from what the user marks next.
  FView->ClearSelection();
  ShowLineSource(i);
  SetStatus(FvTrFmt("Markieren Sie im PDF den Wert „%s“ für Position %d – er wird beim Loslassen übernommen.",
                    {FvLineCaption(column), i + 1}));
  FView->setFocus();
}

void TfvInvoiceCaptureForm::TakeLineSelection(int AIndex, TeiLineKey AColumn)
{
  if (!FView->HasSelection() || AIndex < 0 || AIndex >= int(FExtract->Lines().size())) return;
  const QString raw = FView->SelectedText();
  QString text = Joined(raw);
  const std::vector<TpdfRect> rects = FView->SelectionLines();
  if (text.isEmpty() || rects.empty()) return;
  // The union starts from the first marked line and grows over the others, so a value spread over
  // two lines gets one box around both.
  TpdfRect r = rects.front();
  for (const TpdfRect& x : rects) r = r.Union(x);
  // The page is read from the selection, so the source has to be built before ClearSelection
  // below.
  const TeiFieldSource source = FvSourceOf(*FDoc->Pdf(), FView->SelectionPage(), r);
  if (IsNumericColumn(AColumn))
    text = NumericText(text, FExtract->DecimalComma);
  else if (AColumn == lkUnit)
    text = EiUnitCode(text);
  TeiExtractedLine& line = *FExtract->Lines()[size_t(AIndex)];
  TeiField f = TeiField::Manual(text);
  f.Source = source;
  // Keeps the marked text with its line breaks, while the field's value holds the joined and
  // converted form.
  f.SourceText = raw;
  line.Fields[AColumn] = f;
  // A position entered by hand has no place in the PDF yet. The first picked value supplies one,
  // which ShowLineSource can then show when the row is selected.
  if (line.Source.Page < 0) line.Source = source;
  FView->ClearSelection();
  FillLines();
  FLines->setCurrentRow(AIndex);
  RefreshStates();
}

// ---- allowances and charges

void TfvInvoiceCaptureForm::NewAllowance()
{
  std::vector<TfvField> fields = {TfvField::Choice(FvTr("Art"), {FvTr("Abschlag"), FvTr("Zuschlag")}, FvTr("Abschlag")),
                                  TfvField::Text(FvTr("Betrag"), QString()), TfvField::Text(FvTr("Grund"), QString()),
                                  TfvField::Text(FvTr("USt-%"), QString())};
  if (!FvAsk(FvTr("Zu-/Abschlag"), fields)) return;
  TeiExtractedAllowance a;
  // The choice comes back as its translated text, so it is compared with the same translation that
  // was offered above.
  a.IsCharge = fields[0].Value == FvTr("Zuschlag");
  TeiDecimal amount;
  // The amount is required. Raising here, before the entry is appended, leaves the extract
  // unchanged.
  if (!EiParseAmountWithComma(fields[1].Value.trimmed(), FExtract->DecimalComma, amount))
    throw Exception(FvTr("Bitte einen gültigen Betrag angeben."));
  // The direction is carried by IsCharge, so the sign is dropped: "-10" entered as an Abschlag is
  // stored as 10 with IsCharge false.
  a.Amount = TeiField::Manual(amount.Abs().ToString());
  a.Reason = fields[2].Value;
  TeiDecimal rate;
  // The rate is optional: "19 %" is read as 19, and an empty input leaves VatRate unset.
  if (EiParseAmountWithComma(QString(fields[3].Value).remove(u'%').trimmed(), FExtract->DecimalComma, rate))
    a.VatRate = TeiField::Manual(rate.ToString());
  FExtract->Allowances().push_back(a);
  Unconfirm();
  FillAllowances();
  RefreshStates();
}

void TfvInvoiceCaptureForm::DeleteAllowance()
{
  const int i = FAllowances->currentRow();
  auto& list = FExtract->Allowances();
  if (i < 0 || i >= int(list.size())) return;
  list.erase(list.begin() + i);
  Unconfirm();
  FillAllowances();
  RefreshStates();
}

// ---- the position editor

TfvLineEditForm::TfvLineEditForm(TfvDocument* ADoc, TeiExtractedInvoice* AExtract, TeiExtractedLine* ALine,
                                 const QString& ATitle, QWidget* AParent)
    : QDialog(AParent), FDoc(ADoc), FExtract(AExtract), FLine(ALine)
{
  setWindowTitle(ATitle);
  setSizeGripEnabled(true);
  setMinimumSize(800, 420);
  resize(1100, 560);
  FvCenterOverMain(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* left = new QWidget;
  left->setFixedWidth(440);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(12, 8, 8, 8);
  ll->setSpacing(0);
  // The empty first entry stands for a position without a unit.
  FUnits = QStringList{QString()} + FvUnitChoices();
  // Apply reads an input for each key up to kEiLineKeyCount, so this loop must create one for
  // every column. A key added after lkNetAmount would be missed here and leave a null pointer in
  // FEdits.
  for (int k = lkDescription; k <= lkNetAmount; ++k) {
    const TeiLineKey key = TeiLineKey(k);
    auto* row = new QWidget;
    row->setFixedHeight(32);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    QString caption = FvLineCaption(key);
    if (key == lkNetAmount) caption += QStringLiteral(" (") + FvTr("leer = berechnen") + u')';
    auto* label = new QLabel(caption);
    label->setFixedWidth(150);
    rl->addWidget(label);
    if (key == lkUnit) {
      // The unit gets a combo box in place of a line edit, so FEdits[lkUnit] stays null. Code that
      // goes through FEdits has to treat this key separately.
      FUnitBox = new QComboBox;
      FUnitBox->addItems(FUnits);
      rl->addWidget(FUnitBox, 1);
    } else {
      FEdits[key] = new QLineEdit(FLine->Fields[key].IsSet() ? FLine->Fields[key].Value : QString());
      rl->addWidget(FEdits[key], 1);
    }
    auto* pick = new QPushButton(QStringLiteral("PDF"));
    pick->setFixedWidth(FvTextButtonWidth(pick, 46));
    pick->setAutoDefault(false);
    // The key is captured by value because it is local to the loop pass, while the click comes
    // much later.
    connect(pick, &QPushButton::clicked, this, [this, key] { StartPick(key); });
    rl->addWidget(pick);
    ll->addWidget(row);
  }
  ll->addStretch(1);
  FStatus = new QLabel(FvTr("„PDF“: den Wert rechts im Ausschnitt mit der Maus markieren, er wird beim Loslassen übernommen."));
  FStatus->setWordWrap(true);
  FStatus->setFixedHeight(40);
  ll->addWidget(FStatus);
  auto* buttons = new QWidget;
  buttons->setFixedHeight(36);
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addStretch(1);
  auto* ok = RowButton(bl, FvTr("OK"), 100);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  bl->addSpacing(8);
  connect(RowButton(bl, FvTr("Abbrechen"), 100), &QPushButton::clicked, this, &QDialog::reject);
  ll->addWidget(buttons);
  outer->addWidget(left);

  FView = new TfvPageView;
  FView->SetDocument(FDoc);
  FView->SetZoomMode(zmFitWidth);
  FView->SetCtrlPans(true);
  // Called for any change of the selection, including those made by ClearSelection;
  // SelectionChanged ignores it unless a pick is running.
  FView->OnSelectionChange = [this] { SelectionChanged(); };
  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 8, 12, 8);
  rl->addWidget(FView);
  outer->addWidget(right, 1);

  // Picks change these copies, not the position itself. Apply transfers them, so cancelling the
  // dialog discards picked sources along with the typed values.
  for (int k = 0; k < kEiLineKeyCount; ++k) {
    FSources[k] = FLine->Fields[k].Source;
    FSourceTexts[k] = FLine->Fields[k].SourceText;
  }
  const QString unit = FLine->Fields[lkUnit].IsSet() ? FLine->Fields[lkUnit].Value : QString();
  SelectUnitText(unit.isEmpty() ? QString() : FvUnitChoiceOfCode(unit));
  FvThemeAufObjektAnwenden(this);
  // Has to run last, since it needs the document in the view and may fall back on the sources
  // copied into FSources above.
  ShowLineSource();
}

TfvLineEditForm::~TfvLineEditForm()
{
  // The view is a child widget and is destroyed after this body, by the base class. Detaching it
  // first means it no longer refers to the document, which the editor does not own.
  if (FView) FView->SetDocument(nullptr);
}

QString TfvLineEditForm::Hint() const { return FStatus->text(); }

void TfvLineEditForm::SelectUnitText(const QString& AText)
{
  int i = FUnitBox->findText(AText);
  // A unit outside the offered choices is added to the box instead of being dropped, so opening
  // and accepting the editor keeps it selected.
  if (i < 0) {
    FUnitBox->addItem(AText);
    i = FUnitBox->count() - 1;
  }
  FUnitBox->setCurrentIndex(i);
}

void TfvLineEditForm::ShowLineSource()
{
  TeiFieldSource s = FLine->Source;
  // A position without a page of its own borrows the source of its first column, in key order,
  // that has one.
  if (s.Page < 0)
    for (const TeiFieldSource& c : FSources)
      if (c.Page >= 0) {
        s = c;
        break;
      }
  TpdfDocument* pdf = FDoc->Pdf();
  if (!pdf || s.Page < 0 || s.Page >= pdf->PageCount()) return;
  FView->GoToPage(s.Page, s.R.Top + 40);
  FView->ShowHit(s.Page, {FvQuadOf(*pdf, s)});
}

void TfvLineEditForm::StartPick(TeiLineKey AKey)
{
  FPickKey = AKey;
  FPicking = true;
  // Clearing may call SelectionChanged while FPicking is already set. With no selection left it
  // returns at once, so the pick stays armed for the next marking.
  FView->ClearSelection();
  FStatus->setText(FvTrFmt("Markieren Sie im Ausschnitt den Wert für „%s“.", {FvLineCaption(AKey)}));
  FView->setFocus();
}

void TfvLineEditForm::SelectionChanged()
{
  if (!FPicking || !FView->HasSelection()) return;
  // One pick takes one value. Resetting the flag first also makes the call that ClearSelection may
  // trigger below return immediately.
  FPicking = false;
  const QString raw = FView->SelectedText();
  QString text = Joined(raw);
  const std::vector<TpdfRect> rects = FView->SelectionLines();
  if (!text.isEmpty() && !rects.empty()) {
    TpdfRect r = rects.front();
    for (const TpdfRect& x : rects) r = r.Union(x);
    FSources[FPickKey] = FvSourceOf(*FDoc->Pdf(), FView->SelectionPage(), r);
    FSourceTexts[FPickKey] = raw;
    // Tells Apply to store the new source even if the picked text equals the old value.
    FPicked[FPickKey] = true;
    if (IsNumericColumn(FPickKey)) text = NumericText(text, FExtract->DecimalComma);
    if (FPickKey == lkUnit) {
      const QString code = EiUnitCode(text);
      // A unit text without a known code is shown as marked, so the user can see it and choose
      // another entry.
      SelectUnitText(code.isEmpty() ? text : FvUnitChoiceOfCode(code));
    } else if (FEdits[FPickKey]) {
      FEdits[FPickKey]->setText(text);
    }
  }
  FView->ClearSelection();
  FStatus->setText(FvTrFmt("%s aus dem PDF übernommen.", {FvLineCaption(FPickKey)}));
}

void TfvLineEditForm::Apply()
{
  for (int k = lkDescription; k < kEiLineKeyCount; ++k) {
    const TeiLineKey key = TeiLineKey(k);
    QString value = key == lkUnit ? FvUnitCodeOfChoice(FUnitBox->currentText()) : FEdits[key]->text().trimmed();
    TeiField& f = FLine->Fields[key];
    // Leaves a column alone that was unset, is still empty and was not picked. Without this it
    // could turn into a manual, empty field.
    if (value.isEmpty() && !f.IsSet() && !FPicked[k]) continue;
    // A picked number was already made invariant when it was put into the input and passes through
    // unchanged; a typed "12,5" is converted here.
    if (IsNumericColumn(key)) value = TypedNumeric(value, FExtract->DecimalComma);
    // Accepting the editor without changes keeps each field's recognised state and confidence. A
    // picked column is written in any case, because its source may be new although the value is
    // the same.
    if (value != f.Value || FPicked[k]) {
      f.Value = value;
      f.State = fsManual;
      f.Confidence = 100;
      f.Rule = QStringLiteral("manual");
      if (FPicked[k]) {
        f.Source = FSources[k];
        f.SourceText = FSourceTexts[k];
        // As with a pick in the main form, the first picked column supplies the source of a
        // position that had none.
        if (FLine->Source.Page < 0) FLine->Source = FSources[k];
      }
    }
  }
}
