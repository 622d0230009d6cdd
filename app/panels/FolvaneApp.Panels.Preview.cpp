// The output-preview switches of the document and the ink coverage measurement.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Wraps AChild in a holder that supplies the margins and takes over as its parent. AHeight is the
// child's own height, so 24 with margins 6 and 2 fixes the holder at 32. Zero leaves the height
// free, as the ink list needs in order to stretch.
QWidget* Margined(QWidget* AChild, int ALeft, int ATop, int ARight, int ABottom, int AHeight, QWidget* AParent)
{
  auto* holder = new QWidget(AParent);
  auto* box = new QVBoxLayout(holder);
  box->setContentsMargins(ALeft, ATop, ARight, ABottom);
  AChild->setParent(holder);
  box->addWidget(AChild);
  if (AHeight > 0) holder->setFixedHeight(AHeight + ATop + ABottom);
  return holder;
}

// "0.#" in the user's decimal format.
QString OneDecimal(double AValue)
{
  // Rounding comes before the whole-number test, so 12.96 becomes 13 and prints as "13", not
  // "13.0", while 12.34 prints with one decimal.
  const double rounded = std::round(AValue * 10) / 10;
  return QLocale().toString(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1);
}

}  // namespace

TfvPreviewPanel::TfvPreviewPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("shield_checkmark"), FvTr("Preflight"), QStringLiteral("prepress.preflight"));
  FOn = new QCheckBox(FvTr("Ausgabevorschau anzeigen"));
  FOverprint = new QCheckBox(FvTr("Überdrucken simulieren"));
  // Set before the signals are connected, so this default is not written to a document.
  FOverprint->setChecked(true);
  Column()->addWidget(Margined(FOn, 8, 6, 8, 2, 24, this));
  Column()->addWidget(Margined(FOverprint, 8, 2, 8, 2, 24, this));
  Column()->addWidget(Margined(new QLabel(FvTr("Druckfarben")), 8, 4, 8, 0, 20, this));
  FList = new QListWidget;
  Column()->addWidget(Margined(FList, 8, 0, 8, 2, 0, this), 1);

  auto* block = new QWidget(this);
  auto* blockBox = new QVBoxLayout(block);
  blockBox->setContentsMargins(0, 0, 0, 0);
  blockBox->setSpacing(0);
  block->setFixedHeight(96);
  FLimitOn = new QCheckBox(FvTr("Gesamtfarbauftrag markieren über (%)"));
  FLimit = new QLineEdit(QStringLiteral("300"));
  auto* measure = new QPushButton(FvTr("Farbauftrag messen"));
  blockBox->addWidget(Margined(FLimitOn, 8, 4, 8, 2, 22, block));
  blockBox->addWidget(Margined(FLimit, 28, 2, 8, 2, 24, block));
  blockBox->addWidget(Margined(measure, 8, 4, 8, 2, 26, block));
  Column()->addWidget(block);
  FInfo = new QLabel;
  FInfo->setWordWrap(true);
  FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Column()->addWidget(Margined(FInfo, 8, 2, 8, 2, 110, this));

  // Common path for switches that change the document. FBuilding stops changes that come from
  // filling the panel. FChanging makes DoRefresh return at once if the change calls back into it;
  // otherwise the list could be cleared while its own itemChanged signal is still being handled.
  // The connections copy this function object, so it outlives the constructor.
  auto write = [this](const std::function<void(TfvDocument&)>& AChange) {
    TfvDocument* doc = FHost->ActiveDocument();
    if (FBuilding || !doc) return;
    FChanging = true;
    AChange(*doc);
    FChanging = false;
    MarkShown(doc);
  };
  connect(FOn, &QCheckBox::toggled, this, [write](bool AOn) { write([AOn](TfvDocument& D) { D.SetPreview(AOn); }); });
  connect(FOverprint, &QCheckBox::toggled, this,
          [write](bool AOn) { write([AOn](TfvDocument& D) { D.SetOverprint(AOn); }); });
  connect(FList, &QListWidget::itemChanged, this, [write](QListWidgetItem* AItem) {
    // The key is the ink name stored in UserRole; the visible text may be translated and would not
    // identify the ink.
    const QString ink = AItem->data(Qt::UserRole).toString();
    const bool on = AItem->checkState() == Qt::Checked;
    write([&](TfvDocument& D) { D.SetInkVisible(ink, on); });
  });
  connect(FLimitOn, &QCheckBox::toggled, this, [this] { LimitChanged(); });
  connect(FLimit, &QLineEdit::textChanged, this, [this] { LimitChanged(); });
  connect(measure, &QPushButton::clicked, this, [this] { Measure(); });
  FOn->setEnabled(false);
  FOverprint->setEnabled(false);
  ApplyTheme(FvPalette());
}

QString TfvPreviewPanel::InfoText() const { return FInfo->text(); }

// Only the four process inks have a translated name; other names, such as those of spot colours,
// are shown unchanged.
QString TfvPreviewPanel::InkDisplayName(const QString& AInk)
{
  if (AInk == u"Cyan") return FvTr("Cyan");
  if (AInk == u"Magenta") return FvTr("Magenta");
  if (AInk == u"Yellow") return FvTr("Gelb (Yellow)");
  if (AInk == u"Black") return FvTr("Schwarz (Black)");
  return AInk;
}

// Accepts comma or point as the decimal sign: " 280,5 " gives 280.5. Text with both, such as
// "1.234,5", turns into "1.234.5", fails to parse and gives ADefault. The isfinite test is needed
// because Qt also parses "inf" and "nan" successfully.
double TfvPreviewPanel::LimitValue(const QString& AText, double ADefault)
{
  bool ok = false;
  const double value = QLocale::c().toDouble(QString(AText).replace(u',', u'.').trimmed(), &ok);
  return ok && std::isfinite(value) ? value : ADefault;
}

void TfvPreviewPanel::LimitChanged()
{
  TfvDocument* doc = FHost->ActiveDocument();
  if (FBuilding || !doc) return;
  // A limit of 0 means marking is off, which is how UpdateChecks reads it back. An unticked box
  // sends 0 whatever the field contains.
  doc->SetInkLimit(FLimitOn->isChecked() ? LimitValue(FLimit->text(), 0) : 0);
  MarkShown(doc);
}

// Copies the document's state into the controls. Call it with FBuilding set, because each
// setChecked or setCheckState that changes something emits a signal whose handler would write to
// the document. Rows and AInks must be in the same order, since they are matched by index.
void TfvPreviewPanel::UpdateChecks(TfvDocument& ADoc, const QStringList& AInks)
{
  FOn->setEnabled(true);
  FOverprint->setEnabled(true);
  FOn->setChecked(ADoc.Preview());
  FOverprint->setChecked(ADoc.Overprint());
  FLimitOn->setChecked(ADoc.InkLimit() > 0);
  for (int i = 0; i < FList->count() && i < AInks.size(); ++i)
    FList->item(i)->setCheckState(ADoc.InkVisible(AInks[i]) ? Qt::Checked : Qt::Unchecked);
}

void TfvPreviewPanel::DoRefresh()
{
  if (FChanging) return;
  TfvDocument* doc = FHost->ActiveDocument();
  const auto& source = FvPanelSources().Inks;
  const QStringList inks = doc && source ? source->Inks(*doc) : QStringList();
  FBuilding = true;
  // If the rows already show the same inks in the same order, only the check marks are updated,
  // which keeps the selection and scroll position. Different order or count, or an empty list,
  // leads to the rebuild below.
  if (doc && FList->count() > 0 && FList->count() == inks.size()) {
    bool same = true;
    for (int i = 0; i < inks.size() && same; ++i) same = FList->item(i)->data(Qt::UserRole).toString() == inks[i];
    if (same) {
      UpdateChecks(*doc, inks);
      FBuilding = false;
      return;
    }
  }
  FList->setUpdatesEnabled(false);
  FList->clear();
  FOn->setEnabled(doc != nullptr);
  FOverprint->setEnabled(doc != nullptr);
  if (doc) {
    for (const QString& ink : inks) {
      auto* item = new QListWidgetItem(InkDisplayName(ink), FList);
      item->setData(Qt::UserRole, ink);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    UpdateChecks(*doc, inks);
  } else {
    FOn->setChecked(false);
  }
  FList->setUpdatesEnabled(true);
  FBuilding = false;
}

// Measures the current page, or the first one when there is no view. The limit field is used even
// if its box is unticked, and unreadable text counts as 300.
void TfvPreviewPanel::Measure()
{
  TfvDocument* doc = FHost->ActiveDocument();
  const auto& source = FvPanelSources().Inks;
  if (!doc || !source) return;
  TfvPageView* view = FHost->ActiveView();
  const int32_t page = view ? view->CurrentPage() : 0;
  const double limit = LimitValue(FLimit->text(), 300);
  const TfvInkCoverage c = source->Coverage(*doc, page, 50, limit);
  // The page index is zero-based, so 1 is added for display. The total is rounded to a whole
  // percentage: 279.6 is reported as 280.
  QString text = FvTrFmt("Seite %d: Gesamtfarbauftrag höchstens %d %%", {page + 1, int(std::lround(c.MaxTotal))});
  if (c.AreaAbove > 0) text += FvTrFmt(", %s %% der Fläche über der Grenze", {OneDecimal(c.AreaAbove)});
  text += u'.';
  for (const TfvInkShare& ink : c.Inks)
    text += QStringLiteral("\r\n") + InkDisplayName(ink.Ink) + QStringLiteral(": ") + OneDecimal(ink.Average) +
            QStringLiteral(" %");
  FInfo->setText(text);
}
