// The print dialog: controls, stored values, a debounced one-sheet preview and the hand-over.
#include "app/window/FolvaneApp.PrintForm.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/report/ombReport.Rendering.Skia.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "pdf/core/Folvane.Document.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Holds the one open print dialog for FvShowPrintDialog, FvPrintDialog and FvClosePrintDialogOf.
// It returns a reference because callers also assign through it. QPointer turns null by itself
// when the form is destroyed, so a stale address is not handed out.
QPointer<TfvPrintForm>& OpenForm()
{
  static QPointer<TfvPrintForm> form;
  return form;
}

// Width and height are in points, upright: A4 is 210 mm x 72 / 25.4 = 595.28.
struct TPaper {
  const char* Name;
  double W, H;
};
// The order is a contract: the index is the entry in the paper combo and the number stored under
// "druck.papier", so inserting in the middle changes what a stored value selects. FvPrintPaperSize
// tests against the literal 5, which has to follow the length of this table.
constexpr TPaper kPapers[] = {{"A4", 595.28, 841.89}, {"A3", 841.89, 1190.55}, {"A5", 419.53, 595.28},
                              {"Letter", 612, 792}, {"Legal", 612, 1008}};

int GetInt(const QString& AKey, int ADefault) { return FvSettings().GetInt(AKey, ADefault); }

QComboBox* Combo(const QStringList& AItems)
{
  auto* c = new QComboBox;
  c->addItems(AItems);
  return c;
}

QSpinBox* Spin(int AMin, int AMax, int AValue)
{
  auto* s = new QSpinBox;
  s->setRange(AMin, AMax);
  s->setValue(AValue);
  return s;
}

// The combo needs its items and its default selection before this runs. A missing key keeps the
// current index, and a stored number out of range is clamped: 9 in a combo of three entries
// selects index 2. An empty combo would give std::clamp an upper bound below the lower one, which
// it does not allow.
void LoadCombo(QComboBox* ACombo, const char* AKey)
{
  ACombo->setCurrentIndex(std::clamp(GetInt(QString::fromLatin1(AKey), ACombo->currentIndex()), 0, ACombo->count() - 1));
}

void LoadCheck(QCheckBox* ACheck, const char* AKey, bool ADefault)
{
  ACheck->setChecked(GetInt(QString::fromLatin1(AKey), ADefault ? 1 : 0) != 0);
}

}  // namespace

// The extra entry has to stay last. The form recognises it as index count() - 1, and it has no row
// in kPapers.
QStringList FvPrintPaperNames()
{
  QStringList names;
  for (const TPaper& p : kPapers) names << QString::fromLatin1(p.Name);
  names << FvTr("Wie die PDF-Seite");
  return names;
}

// An index outside the table yields A4. That includes index 5, the entry that follows the PDF
// page, so a layout with PaperFromPage set still carries a usable sheet size.
void FvPrintPaperSize(int AIndex, double& AWidth, double& AHeight)
{
  const TPaper& p = kPapers[AIndex >= 0 && AIndex < 5 ? AIndex : 0];
  AWidth = p.W;
  AHeight = p.H;
}

QImage ZrRenderPageBitmap(const TzrRenderedPage& APage, float ADpi)
{
  // The divisor is the number of page units per inch, so a unit is a thousandth of a millimetre.
  // At 72 dpi an A4 width of 210000 units becomes 210000 x 72 / 25400, about 595 pixels.
  return ZrRasterizePage(APage, double(ADpi) / 25400.0);
}

// Builds the sheets, attaches the progress watch and prints, all inside the busy operation.
// Exceptions are not handled here; PrintClick turns them into the result text. The body captures
// the arguments by reference, so it must have ended before this function returns.
void FvRunPrintJob(TfvDocument& ADoc, const std::vector<int32_t>& APages, const TfvPrintLayout& ALayout,
                   const TzrPrintSettings& ASettings)
{
  FvBusy(
      FvTr("Drucken"),
      [&] {
        // Passes -1 as the sheet, where the preview passes the number of the single sheet it
        // shows.
        std::unique_ptr<TzrRenderedReport> report = FvBuildPrintSheets(ADoc, APages, 200, ALayout, -1);
        // The watch must be attached before ZrPrintReport starts. It returns false as soon as a
        // cancel was requested. The count it receives is zero-based for the display: 0 of 5 is
        // shown as sheet 1 of 5.
        FvWatchPrintReport(*report, [](int ADone, int ACount) {
          if (FvBusyCancelRequested()) return false;
          FvBusyStep(ADone, ACount, FvTrFmt("Blatt %d von %d", {ADone + 1, ACount}));
          return true;
        });
        ZrPrintReport(*report, ASettings);
      },
      false, {}, &ADoc, true);
}

// Builds the controls, then loads the stored values, then selects the arrangement, in that order
// because each step works on the widgets of the first. No preview is made here; FvShowPrintDialog
// asks for it after show().
TfvPrintForm::TfvPrintForm(TfvDocument* ADoc, int32_t ACurrent, TfvPrintArrange AArrange, TfvPrintDone AOnDone,
                           QWidget* AParent)
    : QDialog(AParent), FDoc(ADoc), FCurrent(ACurrent), FOnDone(std::move(AOnDone))
{
  FvSetFormClass(this, "TfvPrintForm");
  setWindowTitle(FvTr("Drucken"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  const QScreen* screen = AParent ? AParent->screen() : nullptr;
  const int workHeight = screen ? screen->availableGeometry().height() : 860;
  setMinimumSize(760, 520);
  // Leaves 60 px of the screen free within 520 to 800: a work height of 700 gives 640, while 1080
  // gives 800. Without a parent the assumed 860 also gives 800.
  resize(1000, std::clamp(workHeight - 60, 520, 800));
  // Single shot and restarted by Changed, so a burst of changes leads to one preview, 180 ms after
  // the last of them.
  FTimer.setSingleShot(true);
  FTimer.setInterval(180);
  connect(&FTimer, &QTimer::timeout, this, [this] { RefreshPreview(); });
  try {
    // A failing printer query must not keep the dialog from opening. The list is then empty, Build
    // shows a single default entry, and Settings leaves the printer name as ZrDefaultPrintSettings
    // gave it.
    if (const auto backend = ZrPrintBackend()) FPrinters = backend->Printers();
  } catch (const std::exception&) {
    FPrinters.clear();
  }
  // While this is set, Changed returns at once and the printer combo's handler does nothing, so
  // filling the controls neither starts the timer nor reads half-loaded values.
  FBuilding = true;
  Build();
  LoadSettings();
  SelectArrange(AArrange);
  FBuilding = false;
  ApplyEnableRules();
}

TfvPrintForm::~TfvPrintForm()
{
  // The comparison matters: a form destroyed after another one was registered must not clear the
  // newer entry.
  if (OpenForm() == this) OpenForm() = nullptr;
}

// Creates the controls with their defaults and connects them at the end. Item order in the combos
// carries meaning, because Layout, Settings and Pages cast several indices straight to enums and
// compare others with fixed numbers. Reordering entries therefore changes both the print result
// and the meaning of stored settings.
void TfvPrintForm::Build()
{
  auto* root = new QHBoxLayout(this);
  auto* leftPane = new QWidget;
  leftPane->setMinimumWidth(420);  // the four arrangement buttons side by side
  auto* left = new QVBoxLayout(leftPane);
  left->setContentsMargins(0, 0, 0, 0);
  root->addWidget(leftPane, 0);

  auto* printerBox = new QGroupBox(FvTr("Drucker"));
  auto* pf = new QFormLayout(printerBox);
  FPrinter = new QComboBox;
  // Entries are added in the order of FPrinters, so a combo index is also an index into that
  // vector. With an empty list the combo still has one entry but no matching element, which is why
  // users of the index check FPrinters first.
  for (const TzrPrinterInfo& p : FPrinters) FPrinter->addItem(p.DisplayName.isEmpty() ? p.Name : p.DisplayName);
  if (FPrinters.empty()) FPrinter->addItem(FvTr("Standarddrucker"));
  int defaultIndex = 0;
  for (size_t i = 0; i < FPrinters.size(); ++i)
    if (FPrinters[i].IsDefault) {
      defaultIndex = int(i);
      break;
    }
  FPrinter->setCurrentIndex(defaultIndex);
  pf->addRow(FvTr("Drucker"), FPrinter);
  FCopies = Spin(1, 999, 1);
  pf->addRow(FvTr("Kopien"), FCopies);
  FCollate = new QCheckBox(FvTr("Sortieren (1, 2, 3 – 1, 2, 3)"));
  FCollate->setChecked(true);
  pf->addRow(FCollate);
  FGray = new QCheckBox(FvTr("In Graustufen drucken (Schwarzweiß)"));
  pf->addRow(FGray);
  FDuplex = Combo({FvTr("Einseitig"), FvTr("Beidseitig – lange Kante"), FvTr("Beidseitig – kurze Kante")});
  pf->addRow(FvTr("Beidseitig"), FDuplex);
  FTray = Combo({FvTr("Automatisch")});
  pf->addRow(FvTr("Papierfach"), FTray);
  left->addWidget(printerBox);

  // Stays 0 without a document or PDF; here it only feeds the hint in the range field.
  const int pageCount = FDoc && FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
  auto* rangeBox = new QGroupBox(FvTr("Zu druckende Seiten"));
  auto* rl = new QVBoxLayout(rangeBox);
  FRangeAll = new QRadioButton(FvTr("Alle"));
  FRangeAll->setChecked(true);
  // FCurrent is zero-based: page index 4 is shown as 5.
  FRangeCur = new QRadioButton(FvTrFmt("Aktuelle Seite (%d)", {FCurrent + 1}));
  FRangePages = new QRadioButton(FvTr("Seiten"));
  FRangeEdit = new QLineEdit;
  FRangeEdit->setPlaceholderText(FvTrFmt("z. B. 1-3, 5, 8 (von %d)", {pageCount}));
  auto* pagesRow = new QHBoxLayout;
  pagesRow->addWidget(FRangePages);
  pagesRow->addWidget(FRangeEdit, 1);
  rl->addWidget(FRangeAll);
  rl->addWidget(FRangeCur);
  rl->addLayout(pagesRow);
  FSubset = Combo({FvTr("Alle Seiten im Bereich"), FvTr("Nur ungerade Seiten"), FvTr("Nur gerade Seiten")});
  rl->addWidget(FSubset);
  FReverse = new QCheckBox(FvTr("Seiten in umgekehrter Reihenfolge"));
  rl->addWidget(FReverse);
  left->addWidget(rangeBox);

  auto* modeBox = new QGroupBox(FvTr("Seitengröße und -handhabung"));
  auto* ml = new QVBoxLayout(modeBox);
  auto* buttons = new QHBoxLayout;
  const QString captions[4] = {FvTr("Größe"), FvTr("Poster"), FvTr("Mehrere"), FvTr("Broschüre")};
  const TfvPrintArrange arranges[4] = {paNormal, paPoster, paMultiple, paBooklet};
  for (int i = 0; i < 4; ++i) {
    // Checkable but not exclusive among themselves. A click on the active button would uncheck it;
    // SelectArrange then sets the state of all four again.
    FModeButtons[i] = new QPushButton(captions[i]);
    FModeButtons[i]->setCheckable(true);
    const TfvPrintArrange a = arranges[i];
    connect(FModeButtons[i], &QPushButton::clicked, this, [this, a] {
      SelectArrange(a);
      Changed();
    });
    buttons->addWidget(FModeButtons[i]);
  }
  ml->addLayout(buttons);
  // The panels are added in the order normal, poster, multiple, booklet. SelectArrange picks one
  // by the position of the arrangement in its own array, so both orders must agree.
  FPanels = new QStackedWidget;
  ml->addWidget(FPanels);

  auto* normal = new QWidget;
  auto* nl = new QVBoxLayout(normal);
  FFit = new QRadioButton(FvTr("Seite einpassen"));
  FFit->setChecked(true);
  FActual = new QRadioButton(FvTr("Tatsächliche Größe"));
  FShrink = new QRadioButton(FvTr("Übergroße Seiten verkleinern"));
  FCustom = new QRadioButton(FvTr("Eigener Maßstab"));
  // The limits of the spin boxes are repeated in the clamps of LoadSettings; change them together.
  FScale = Spin(10, 400, 100);
  for (QWidget* w : {static_cast<QWidget*>(FFit), static_cast<QWidget*>(FActual), static_cast<QWidget*>(FShrink)}) nl->addWidget(w);
  auto* customRow = new QHBoxLayout;
  customRow->addWidget(FCustom);
  customRow->addWidget(FScale);
  nl->addLayout(customRow);
  FPanels->addWidget(normal);

  auto* poster = new QWidget;
  auto* pl = new QFormLayout(poster);
  FPosterScale = Spin(110, 1000, 200);
  FOverlap = Spin(0, 50, 6);
  FCutMarks = new QCheckBox(FvTr("Schnittmarken"));
  FCutMarks->setChecked(true);
  FLabels = new QCheckBox(FvTr("Beschriftungen"));
  FLabels->setChecked(true);
  FLargeOnly = new QCheckBox(FvTr("Nur große Seiten kacheln"));
  pl->addRow(FvTr("Kachelmaßstab (%)"), FPosterScale);
  pl->addRow(FvTr("Überlappung (mm)"), FOverlap);
  pl->addRow(FCutMarks);
  pl->addRow(FLabels);
  pl->addRow(FLargeOnly);
  FPanels->addWidget(poster);

  auto* multiple = new QWidget;
  auto* mf = new QFormLayout(multiple);
  // Indices 0 to 4 are looked up in the table in Layout, 5 is the free grid and 6 puts all pages
  // on one sheet. ApplyEnableRules tests for 5 and 6 as well.
  FPerSheet = Combo({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("16"),
                     FvTr("Eigenes Raster"), FvTr("Alle Seiten auf ein Blatt")});
  FCols = Spin(1, 20, 2);
  FRows = Spin(1, 20, 2);
  FOrder = Combo({FvTr("Horizontal"), FvTr("Horizontal umgekehrt"), FvTr("Vertikal"), FvTr("Vertikal umgekehrt")});
  FFrames = new QCheckBox(FvTr("Seitenrand drucken"));
  mf->addRow(FvTr("Seiten pro Blatt"), FPerSheet);
  mf->addRow(FvTr("Spalten"), FCols);
  mf->addRow(FvTr("Zeilen"), FRows);
  mf->addRow(FvTr("Seitenreihenfolge"), FOrder);
  mf->addRow(FFrames);
  FPanels->addWidget(multiple);

  auto* booklet = new QWidget;
  auto* bf = new QFormLayout(booklet);
  FBookSides = Combo({FvTr("Beide Seiten"), FvTr("Nur Vorderseiten"), FvTr("Nur Rückseiten")});
  FBind = Combo({FvTr("Linker Rand"), FvTr("Rechter Rand")});
  bf->addRow(FvTr("Broschürenteil"), FBookSides);
  bf->addRow(FvTr("Bindung"), FBind);
  auto* note = new QLabel(FvTr("Beidseitig über die kurze Kante drucken, dann in der Mitte falzen."));
  note->setWordWrap(true);
  bf->addRow(note);
  FPanels->addWidget(booklet);
  left->addWidget(modeBox);

  auto* paperBox = new QGroupBox(FvTr("Ausrichtung und Papier"));
  auto* af = new QFormLayout(paperBox);
  FOrient = Combo({FvTr("Automatisch (hoch/quer)"), FvTr("Hochformat"), FvTr("Querformat")});
  FPaper = Combo(FvPrintPaperNames());
  af->addRow(FvTr("Seitenausrichtung"), FOrient);
  af->addRow(FvTr("Papier"), FPaper);
  left->addWidget(paperBox);

  auto* contentBox = new QGroupBox(FvTr("Kommentare und Formulare"));
  auto* cf = new QFormLayout(contentBox);
  FContent = Combo({FvTr("Dokument und Kommentare"), FvTr("Nur Dokument")});
  cf->addRow(FvTr("Drucken"), FContent);
  left->addWidget(contentBox);
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  root->addLayout(right, 1);
  FInfo = new QLabel;
  FInfo->setWordWrap(true);
  right->addWidget(FInfo);
  FPreviewArea = new QWidget;
  FPreviewArea->setMinimumSize(200, 200);
  // Not in a layout: FitPreview sets its geometry by hand to keep the sheet's proportions, and the
  // label inside stretches the pixmap to its own size.
  FPaperBox = new QWidget(FPreviewArea);
  FPaperBox->setObjectName(QStringLiteral("fvPrintPaper"));
  // The selector names the object, so the border and the white ground do not spread to the label
  // inside.
  FPaperBox->setStyleSheet(QStringLiteral("#fvPrintPaper{background:#FFFFFF;border:1px solid #B8C4D6}"));
  FPreview = new QLabel(FPaperBox);
  FPreview->setScaledContents(true);
  right->addWidget(FPreviewArea, 1);
  auto* nav = new QHBoxLayout;
  FPrev = new QPushButton(QStringLiteral("<"));
  FNext = new QPushButton(QStringLiteral(">"));
  FSheetLabel = new QLabel;
  FSheetLabel->setAlignment(Qt::AlignCenter);
  nav->addStretch(1);
  nav->addWidget(FPrev);
  nav->addWidget(FSheetLabel);
  nav->addWidget(FNext);
  nav->addStretch(1);
  right->addLayout(nav);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  FCancel = new QPushButton(FvTr("Abbrechen"));
  FPrintButton = new QPushButton(FvTr("Drucken"));
  FPrintButton->setDefault(true);
  bottom->addWidget(FCancel);
  bottom->addWidget(FPrintButton);
  right->addLayout(bottom);

  // Paging redraws at once instead of through the timer. The bounds use FSheetCount of the last
  // preview, so with 0 sheets neither button moves.
  connect(FPrev, &QPushButton::clicked, this, [this] {
    if (FSheet > 0) {
      --FSheet;
      RefreshPreview();
    }
  });
  connect(FNext, &QPushButton::clicked, this, [this] {
    if (FSheet < FSheetCount - 1) {
      ++FSheet;
      RefreshPreview();
    }
  });
  connect(FCancel, &QPushButton::clicked, this, [this] { close(); });
  connect(FPrintButton, &QPushButton::clicked, this, [this] { PrintClick(); });
  connect(FPrinter, &QComboBox::currentIndexChanged, this, [this] {
    if (!FBuilding) PrinterChanged();
  });
  // textEdited fires for typing only, not for setText, so filling the field from code does not
  // switch the range to the page list.
  connect(FRangeEdit, &QLineEdit::textEdited, this, [this] {
    if (FBuilding) return;
    FRangePages->setChecked(true);
    Changed();
  });
  for (QComboBox* c : {FDuplex, FTray, FSubset, FPerSheet, FOrder, FBookSides, FBind, FOrient, FPaper, FContent})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  for (QSpinBox* s : {FCopies, FScale, FPosterScale, FOverlap, FCols, FRows})
    connect(s, &QSpinBox::valueChanged, this, [this] { Changed(); });
  for (QCheckBox* c : {FCollate, FGray, FReverse, FCutMarks, FLabels, FLargeOnly, FFrames})
    connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
  // Choosing another radio button toggles two of them, the old one off and the new one on, so
  // Changed runs twice; the restarted timer makes one preview of it.
  for (QRadioButton* r : {FRangeAll, FRangeCur, FRangePages, FFit, FActual, FShrink, FCustom})
    connect(r, &QRadioButton::toggled, this, [this] { Changed(); });
}

// Runs with FBuilding set. The arrangement is not read here: it comes in through the constructor,
// because a caller may fix it.
void TfvPrintForm::LoadSettings()
{
  const QString printer = FvSettings().GetString(QStringLiteral("druck.drucker"), QString());
  // Matched by Name, which is also what is stored, not by the display name. A printer that no
  // longer exists leaves the default printer selected.
  if (!printer.isEmpty())
    for (size_t i = 0; i < FPrinters.size(); ++i)
      if (FPrinters[i].Name.compare(printer, Qt::CaseInsensitive) == 0) FPrinter->setCurrentIndex(int(i));
  // Called directly because the combo's handler is silent while FBuilding is set; without it the
  // tray list would stay that of no printer.
  PrinterChanged();
  LoadCheck(FCollate, "druck.sortieren", true);
  LoadCheck(FGray, "druck.graustufen", false);
  LoadCombo(FDuplex, "druck.beidseitig");
  LoadCombo(FSubset, "druck.teilmenge");
  LoadCheck(FReverse, "druck.umgekehrt", false);
  // The numbers are those StoreSettings writes from Layout().Sizing, so they have to match the
  // values of that enum. An unknown number falls back to fitting the page.
  switch (GetInt(QStringLiteral("druck.groesse"), 0)) {
    case 1: FActual->setChecked(true); break;
    case 2: FShrink->setChecked(true); break;
    case 3: FCustom->setChecked(true); break;
    default: FFit->setChecked(true); break;
  }
  FScale->setValue(std::clamp(GetInt(QStringLiteral("druck.massstab"), 100), 10, 400));
  FPosterScale->setValue(std::clamp(GetInt(QStringLiteral("druck.poster"), 200), 110, 1000));
  FOverlap->setValue(std::clamp(GetInt(QStringLiteral("druck.ueberlappung"), 6), 0, 50));
  LoadCheck(FCutMarks, "druck.schnittmarken", true);
  LoadCheck(FLabels, "druck.beschriftung", true);
  LoadCheck(FLargeOnly, "druck.nurgross", false);
  LoadCombo(FPerSheet, "druck.problatt");
  FCols->setValue(std::clamp(GetInt(QStringLiteral("druck.spalten"), 2), 1, 20));
  FRows->setValue(std::clamp(GetInt(QStringLiteral("druck.zeilen"), 2), 1, 20));
  LoadCombo(FOrder, "druck.reihenfolge");
  LoadCheck(FFrames, "druck.rahmen", false);
  LoadCombo(FBookSides, "druck.broschuere");
  LoadCombo(FBind, "druck.bindung");
  LoadCombo(FOrient, "druck.ausrichtung");
  LoadCombo(FPaper, "druck.papier");
  LoadCombo(FContent, "druck.kommentare");
}

// Called from PrintClick only, so cancelling keeps the previous values. Copies, tray and page
// range are not stored; they start from their defaults in a new dialog.
void TfvPrintForm::StoreSettings()
{
  TfvSettings& s = FvSettings();
  if (!FPrinters.empty()) s.SetString(QStringLiteral("druck.drucker"), FPrinters[size_t(FPrinter->currentIndex())].Name);
  s.SetInt(QStringLiteral("druck.sortieren"), FCollate->isChecked());
  s.SetInt(QStringLiteral("druck.graustufen"), FGray->isChecked());
  s.SetInt(QStringLiteral("druck.beidseitig"), FDuplex->currentIndex());
  s.SetInt(QStringLiteral("druck.teilmenge"), FSubset->currentIndex());
  s.SetInt(QStringLiteral("druck.umgekehrt"), FReverse->isChecked());
  s.SetInt(QStringLiteral("druck.anordnung"), int(FArrange));
  s.SetInt(QStringLiteral("druck.groesse"), int(Layout().Sizing));
  s.SetInt(QStringLiteral("druck.massstab"), FScale->value());
  s.SetInt(QStringLiteral("druck.poster"), FPosterScale->value());
  s.SetInt(QStringLiteral("druck.ueberlappung"), FOverlap->value());
  s.SetInt(QStringLiteral("druck.schnittmarken"), FCutMarks->isChecked());
  s.SetInt(QStringLiteral("druck.beschriftung"), FLabels->isChecked());
  s.SetInt(QStringLiteral("druck.nurgross"), FLargeOnly->isChecked());
  s.SetInt(QStringLiteral("druck.problatt"), FPerSheet->currentIndex());
  s.SetInt(QStringLiteral("druck.spalten"), FCols->value());
  s.SetInt(QStringLiteral("druck.zeilen"), FRows->value());
  s.SetInt(QStringLiteral("druck.reihenfolge"), FOrder->currentIndex());
  s.SetInt(QStringLiteral("druck.rahmen"), FFrames->isChecked());
  s.SetInt(QStringLiteral("druck.broschuere"), FBookSides->currentIndex());
  s.SetInt(QStringLiteral("druck.bindung"), FBind->currentIndex());
  s.SetInt(QStringLiteral("druck.ausrichtung"), FOrient->currentIndex());
  s.SetInt(QStringLiteral("druck.papier"), FPaper->currentIndex());
  s.SetInt(QStringLiteral("druck.kommentare"), FContent->currentIndex());
  s.Save();
}

// Refills the trays and adjusts duplex for the selected printer. The tray selection goes back to
// automatic, since an index from one printer's list says nothing about another's.
void TfvPrintForm::PrinterChanged()
{
  // Clearing and filling the combo emits index changes that must not reach the preview. The old
  // value is restored rather than set to false, because LoadSettings calls this while the flag has
  // to stay set.
  const bool building = FBuilding;
  FBuilding = true;
  FTray->clear();
  FTray->addItem(FvTr("Automatisch"));
  const int i = FPrinter->currentIndex();
  // Stays true when there is no printer list, so the choice remains open for the default printer.
  bool duplex = true;
  if (!FPrinters.empty() && i >= 0 && i < int(FPrinters.size())) {
    for (const TzrPaperSource& s : FPrinters[size_t(i)].Sources) FTray->addItem(s.Name);
    duplex = FPrinters[size_t(i)].SupportsDuplex;
  }
  FTray->setCurrentIndex(0);
  FDuplex->setEnabled(duplex);
  if (!duplex) FDuplex->setCurrentIndex(0);
  FBuilding = building;
  Changed();
}

// Sets the arrangement, the buttons and the visible panel together. It does not start a preview;
// the button handler calls Changed afterwards and TestSet refreshes by itself. A number out of
// range is clamped to 0 to 3.
void TfvPrintForm::SelectArrange(TfvPrintArrange A)
{
  FArrange = TfvPrintArrange(std::clamp(int(A), 0, 3));
  const TfvPrintArrange order[4] = {paNormal, paPoster, paMultiple, paBooklet};
  for (int i = 0; i < 4; ++i) {
    FModeButtons[i]->setChecked(order[i] == FArrange);
    if (order[i] == FArrange) FPanels->setCurrentIndex(i);
  }
  ApplyEnableRules();
}

// Safe to repeat: it derives the enabled states from the current selections and changes no values.
// Disabled controls keep their values, and Layout decides on its own which of them count.
void TfvPrintForm::ApplyEnableRules()
{
  FScale->setEnabled(FCustom->isChecked());
  // The page field stays open: typing into it is how "Seiten" gets chosen.
  FCols->setEnabled(FPerSheet->currentIndex() == 5);
  FRows->setEnabled(FPerSheet->currentIndex() == 5);
  FOrder->setEnabled(FPerSheet->currentIndex() != 6);
  // With normal arrangement and the paper taken from the page, the page itself sets the
  // orientation. The other arrangements keep the choice.
  FOrient->setEnabled(!(FArrange == paNormal && FPaper->currentIndex() == FPaper->count() - 1));
}

// Common end of the control handlers. The enabled states follow immediately, the costlier preview
// waits for the timer.
void TfvPrintForm::Changed()
{
  if (FBuilding) return;
  ApplyEnableRules();
  FTimer.start();
}

// Does at once what the timer would do later, and stops it so the preview is not built a second
// time.
void TfvPrintForm::FirePreviewTimer()
{
  FTimer.stop();
  RefreshPreview();
}

// Takes a snapshot of the controls by value. The preview and the print job both use it, so what is
// shown and what is printed rest on the same settings.
TfvPrintLayout TfvPrintForm::Layout() const
{
  TfvPrintLayout l = TfvPrintLayout::Default();
  l.Arrange = FArrange;
  l.Sizing = FActual->isChecked() ? psActual : FShrink->isChecked() ? psShrink : FCustom->isChecked() ? psCustom : psFit;
  l.Scale = FScale->value();
  l.Orientation = TfvPrintOrientation(FOrient->currentIndex());
  l.PaperFromPage = FPaper->currentIndex() == FPaper->count() - 1;
  // Must not be skipped when PaperFromPage is set: the A4 fallback then fills the sheet size.
  FvPrintPaperSize(FPaper->currentIndex(), l.SheetWidth, l.SheetHeight);
  l.PosterScale = FPosterScale->value();
  // Millimetres to points: the default of 6 mm gives 6 x 72 / 25.4, about 17 pt.
  l.Overlap = FOverlap->value() * 72.0 / 25.4;
  l.CutMarks = FCutMarks->isChecked();
  l.PosterLabels = FLabels->isChecked();
  l.PosterLargeOnly = FLargeOnly->isChecked();
  l.Frames = FFrames->isChecked();
  l.Grayscale = FGray->isChecked();
  const int per[5] = {2, 4, 6, 9, 16};
  const int ps = FPerSheet->currentIndex();
  // Index 3 gives 9 pages per sheet. For the free grid and for all pages on one sheet PerSheet
  // keeps its default, and Cols and Rows or AllOnOne are set instead.
  if (ps >= 0 && ps < 5) l.PerSheet = per[ps];
  if (ps == 5) {
    l.Cols = FCols->value();
    l.Rows = FRows->value();
  }
  l.AllOnOne = ps == 6;
  l.Order = TfvPrintOrder(FOrder->currentIndex());
  l.BookletSides = TfvBookletSides(FBookSides->currentIndex());
  l.BindRight = FBind->currentIndex() == 1;
  l.Annotations = FContent->currentIndex() == 0;
  return l;
}

// Turns range, subset and order into the page list. An empty list means there is nothing valid to
// print; RefreshPreview then disables the print button and PrintClick returns.
std::vector<int32_t> TfvPrintForm::Pages() const
{
  const int count = FDoc && FDoc->Pdf() ? FDoc->Pdf()->PageCount() : 0;
  const TfvPrintRange range = FRangeCur->isChecked() ? prCurrent : FRangePages->isChecked() ? prRange : prAll;
  return FvPrintPages(count, range, FRangeEdit->text(), FCurrent, TfvPrintSubset(FSubset->currentIndex()), FReverse->isChecked());
}

TzrPrintSettings TfvPrintForm::Settings() const
{
  TzrPrintSettings s = ZrDefaultPrintSettings();
  s.JobName = FDoc ? FDoc->Title() : QString();
  const int i = FPrinter->currentIndex();
  if (!FPrinters.empty() && i >= 0 && i < int(FPrinters.size())) {
    s.PrinterName = FPrinters[size_t(i)].Name;
    const int tray = FTray->currentIndex();
    // Entry 0 is the automatic one, so source n stands at entry n + 1: tray index 2 takes
    // Sources[1]. For entry 0 SourceFirst keeps its default.
    if (tray > 0 && tray - 1 < int(FPrinters[size_t(i)].Sources.size())) s.SourceFirst = FPrinters[size_t(i)].Sources[size_t(tray - 1)].Id;
  }
  s.Copies = std::max(1, FCopies->value());
  s.Collate = FCollate->isChecked();
  s.Duplex = TzrDuplex(FDuplex->currentIndex());
  s.Monochrome = FGray->isChecked();
  // A booklet with both sides needs its sheets turned over the short edge. If the printer can do
  // duplex but one-sided is selected, the job is switched here; the combo itself stays as it is. A
  // long edge chosen by the user is left alone.
  if (FArrange == paBooklet && FDuplex->currentIndex() == 0 && FDuplex->isEnabled() && FBookSides->currentIndex() == 0)
    s.Duplex = dxShortEdge;
  return s;
}

// Rebuilds the shown sheet from the controls and updates info text, sheet label and picture. It
// clears FPreviewOk first, so an early return or an exception leaves it false.
void TfvPrintForm::RefreshPreview()
{
  FPreviewOk = false;
  const std::vector<int32_t> pages = Pages();
  if (pages.empty()) {
    FSheetCount = 0;
    FInfo->setText(FvTr("Seitenauswahl ungültig – z. B. 1-3, 5, 8"));
    FSheetLabel->clear();
    // Dropping the image as well makes FitPreview do nothing on a later resize, so the old sheet
    // does not come back.
    FImage = QImage();
    FPreview->clear();
    FPaperBox->hide();
    FPrintButton->setEnabled(false);
    return;
  }
  FPrintButton->setEnabled(true);
  try {
    const TfvPrintLayout layout = Layout();
    std::unique_ptr<TzrRenderedReport> report = FvBuildPrintSheets(*FDoc, pages, 48, layout, FSheet);
    // FSheet may lie past the end after a change of layout. If sheet index 7 was shown and the new
    // layout has 2 sheets, it becomes 1, and the report is built again because the first one was
    // made for a sheet that does not exist.
    if (FSheet >= report->Count() && report->Count() > 0) {
      FSheet = report->Count() - 1;
      report = FvBuildPrintSheets(*FDoc, pages, 48, layout, FSheet);
    }
    FSheetCount = report->Count();
    if (FSheetCount == 0) return;
    const TzrRenderedPage sheet = report->ResolvedPage(FSheet);
    // At 72 dpi a pixel is a point, so an A4 sheet is about 595 x 842 pixels; the label scales it
    // to the window.
    FImage = ZrRenderPageBitmap(sheet, 72);
    FPreview->setPixmap(QPixmap::fromImage(FImage));
    const QString paper = layout.Arrange == paNormal && layout.PaperFromPage ? FvTr("wie die PDF-Seite") : FPaper->currentText();
    // Sheet sizes go from points to millimetres: 595.28 x 25.4 / 72 is shown as 210.
    FInfo->setText(FvTrFmt("%d Seiten auf %d Blatt · Papier %s · %.0f × %.0f mm",
                           {int(pages.size()), FSheetCount, paper, ZrLengthToPt(sheet.Width) * 25.4 / 72,
                            ZrLengthToPt(sheet.Height) * 25.4 / 72}));
    FSheetLabel->setText(FvTrFmt("Blatt %d von %d", {FSheet + 1, FSheetCount}));
    FPaperBox->show();
    FPreviewOk = true;
  } catch (const Exception& e) {
    FInfo->setText(FvTr(e.Message()));
  } catch (const std::exception& e) {
    FInfo->setText(QString::fromUtf8(e.what()));
  }
  FitPreview();
}

// Fits the sheet into the area and centres it. A 600 x 800 image in a 500 x 406 area has 500 x 400
// left below the 6 px margin; the scale is min(0.83, 0.5) = 0.5, so the box is 300 x 400 at (100,
// 6).
void TfvPrintForm::FitPreview()
{
  if (FImage.isNull()) return;
  const QRect area = FPreviewArea->rect().adjusted(0, 6, 0, 0);
  const double scale = std::min(double(area.width()) / FImage.width(), double(area.height()) / FImage.height());
  const int w = std::max(1, int(FImage.width() * scale)), h = std::max(1, int(FImage.height() * scale));
  FPaperBox->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
  // One pixel is left on each side for the border of the paper box. The lower bound of 1 keeps the
  // label from getting a zero or negative size.
  FPreview->setGeometry(1, 1, std::max(1, w - 2), std::max(1, h - 2));
}

// Only rescales the existing bitmap; resizing builds no new report.
void TfvPrintForm::resizeEvent(QResizeEvent* AEvent)
{
  QDialog::resizeEvent(AEvent);
  FitPreview();
}

// Reports at most once. The flag is set before the call, so a callback that closes the dialog
// again does not get a second result. "-" stands for not printed, an empty text for success and
// other text for an error.
void TfvPrintForm::TellDone(const QString& AResult)
{
  if (FDone) return;
  FDone = true;
  if (FOnDone) FOnDone(AResult);
}

// The timer stops first so no preview is built for a closing form. After a press of the print
// button FDone is already set, and the "-" here is not reported.
void TfvPrintForm::closeEvent(QCloseEvent* AEvent)
{
  FTimer.stop();
  TellDone(QStringLiteral("-"));
  if (OpenForm() == this) OpenForm() = nullptr;
  // Not QDialog's: it calls reject(), which closes again; that nested close is refused and the
  // event ignored, so the dialog would stay on the screen.
  AEvent->accept();
}

// QDialog's own version would only hide the form. Going through close() makes Escape run
// closeEvent, so the result is reported and the form deleted.
void TfvPrintForm::reject() { close(); }

// Copies everything the job needs, closes the dialog and prints afterwards, so the dialog is off
// the screen while the busy operation runs.
void TfvPrintForm::PrintClick()
{
  const std::vector<int32_t> pages = Pages();
  if (pages.empty()) return;
  const TfvPrintLayout layout = Layout();
  const TzrPrintSettings settings = Settings();
  StoreSettings();
  // Must come before close(): closeEvent would otherwise report "-" and the caller would take the
  // job for cancelled.
  FDone = true;
  TfvDocument* doc = FDoc;
  TfvPrintDone done = FOnDone;
  close();
  // Starts once control is back in the event loop. The timer has no context object on purpose of
  // lifetime: the form deletes itself on close, and a timer bound to it would be dropped with it.
  // For the same reason the captures are copies and do not include this.
  QTimer::singleShot(0, [doc, pages, layout, settings, done] {
    QString result;
    try {
      FvRunPrintJob(*doc, pages, layout, settings);
    } catch (const EzrCancelled&) {
      result = QStringLiteral("-");  // stopped in the busy window: nothing was printed
    } catch (const Exception& e) {
      result = FvTr(e.Message());
    } catch (const std::exception& e) {
      result = QString::fromUtf8(e.what());
    }
    if (done) done(result);
  });
}

QPushButton* TfvPrintForm::ArrangeButton(TfvPrintArrange A) const
{
  switch (A) {
    case paPoster: return FModeButtons[1];
    case paMultiple: return FModeButtons[2];
    case paBooklet: return FModeButtons[3];
    default: return FModeButtons[0];
  }
}

// Sets one control by its key and rebuilds the preview before returning, without the timer. Text
// that is not a number counts as 0, and an unknown key only refreshes.
void TfvPrintForm::TestSet(const QString& AKey, const QString& AValue)
{
  const int v = AValue.toInt();
  FBuilding = true;
  if (AKey == u"anordnung") SelectArrange(TfvPrintArrange(std::clamp(v, 0, 3)));
  else if (AKey == u"groesse") (v == 1 ? FActual : v == 2 ? FShrink : v == 3 ? FCustom : FFit)->setChecked(true);
  else if (AKey == u"massstab") FScale->setValue(v);
  else if (AKey == u"problatt") FPerSheet->setCurrentIndex(std::clamp(v, 0, FPerSheet->count() - 1));
  else if (AKey == u"reihenfolge") FOrder->setCurrentIndex(std::clamp(v, 0, FOrder->count() - 1));
  else if (AKey == u"papier") FPaper->setCurrentIndex(std::clamp(v, 0, FPaper->count() - 1));
  else if (AKey == u"ausrichtung") FOrient->setCurrentIndex(std::clamp(v, 0, FOrient->count() - 1));
  else if (AKey == u"broschuere") FBookSides->setCurrentIndex(std::clamp(v, 0, FBookSides->count() - 1));
  else if (AKey == u"teilmenge") FSubset->setCurrentIndex(std::clamp(v, 0, FSubset->count() - 1));
  else if (AKey == u"spalten") FCols->setValue(v);
  else if (AKey == u"zeilen") FRows->setValue(v);
  else if (AKey == u"umgekehrt") FReverse->setChecked(v != 0);
  else if (AKey == u"bereich") {
    // An empty value means all pages, "aktuell" the current page; other text goes into the range
    // field.
    if (AValue.isEmpty()) FRangeAll->setChecked(true);
    else if (AValue == u"aktuell") FRangeCur->setChecked(true);
    else {
      FRangePages->setChecked(true);
      FRangeEdit->setText(AValue);
    }
  } else if (AKey == u"blatt") FSheet = std::max(0, v);
  FBuilding = false;
  ApplyEnableRules();
  FTimer.stop();
  RefreshPreview();
}

bool TfvPrintForm::TestPreviewOk() const { return FPreviewOk && FImage.width() > 10; }

QString TfvPrintForm::TestInfo() const { return FInfo->text() + QStringLiteral(" | ") + FSheetLabel->text(); }

TfvPrintForm* FvShowPrintDialog(TfvDocument& ADoc, int32_t ACurrent, TfvPrintDone AOnDone, bool AFixedArrange,
                                TfvPrintArrange AArrange)
{
  // One dialog at a time. Closing the old one reports its result and clears the entry. It is
  // deleted right away instead of waiting for the deletion that closing has queued, which Qt
  // discards along with the object.
  if (TfvPrintForm* old = OpenForm()) {
    old->close();
    delete old;
  }
  // A fixed arrangement wins; otherwise the one stored at the last print is used, 0 when there is
  // none.
  const TfvPrintArrange arrange =
      AFixedArrange ? AArrange : TfvPrintArrange(std::clamp(GetInt(QStringLiteral("druck.anordnung"), 0), 0, 3));
  QWidget* parent = FvMainWindow();
  auto* form = new TfvPrintForm(&ADoc, ACurrent, arrange, std::move(AOnDone), parent);
  OpenForm() = form;
  FvThemeAufObjektAnwenden(form);
  form->show();
  // The first preview has to be requested here, and comes after show() so that the preview area
  // has its real size when the sheet is fitted.
  form->RefreshPreview();
  return form;
}

TfvPrintForm* FvPrintDialog() { return OpenForm(); }

// Closes the dialog if it belongs to ADoc, or whichever is open when ADoc is null. The form holds
// a bare pointer to its document, so call this before that document goes away.
void FvClosePrintDialogOf(const TfvDocument* ADoc)
{
  TfvPrintForm* form = OpenForm();
  if (!form || (ADoc && form->FDoc != ADoc)) return;
  // The pointer was read beforehand because closeEvent empties OpenForm(). Deleting at once
  // ensures that no form with the old document is left when this returns.
  form->close();
  delete form;
}
