// The capture form: window, header fields, states, issues, picking, check and export.
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"
#include "app/window/FolvaneApp.FormClass.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.LearnCapture.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/recognize/ombEInvoice.FieldSources.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <iterator>

namespace {

// 389 is offered because the capture check takes a self-billed invoice as an ordinary one.
const char* const kDocTypes[] = {"380", "381", "384", "326", "875", "389"};
// Also tells FillFields where the fixed entries of the type box end: one blank entry plus these
// six, so indexes 0 to 6.
constexpr int kDocTypeCount = int(std::size(kDocTypes));

// The position links three places: this table, the texts in VatLabel and the entries of FVatBox. A
// new code must go to the same position in all of them, and the loops and the clamp that use the
// literals 7 and 6 must follow. Position 0, the empty code, means ordinary VAT.
const char* const kVatCodes[] = {"", "E", "AE", "K", "G", "O", "Z"};

QString VatLabel(int AIndex)
{
  switch (AIndex) {
    case 0: return FvTr("mit Umsatzsteuer – Sätze aus den Positionen");
    case 1: return FvTr("steuerfrei (z. B. Kleinunternehmer § 19 UStG)");
    case 2: return FvTr("Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge)");
    case 3: return FvTr("innergemeinschaftliche Lieferung");
    case 4: return FvTr("steuerfreie Ausfuhr");
    case 5: return FvTr("nicht steuerbar");
    default: return FvTr("Nullsatz 0 %");
  }
}

// AIndex is a position in kDocTypes, not a code: 2 belongs to "384". The default branch serves the
// last position, so a code added to the table needs its own case.
QString DocTypeName(int AIndex)
{
  switch (AIndex) {
    case 0: return FvTr("Rechnung");
    case 1: return FvTr("Gutschrift");
    case 2: return FvTr("Korrekturrechnung");
    case 3: return FvTr("Teilrechnung");
    case 4: return FvTr("Abschlagsrechnung");
    default: return FvTr("Gutschrift (Selbstfakturierung)");
  }
}

// The five key tables decide which fields get a row and in which order. A key in none of them has
// no editor, frame or state label, which is why users of those arrays test for null.
constexpr TeiFieldKey kInvoiceKeys[] = {fkDocumentType,  fkNumber,       fkIssueDate,  fkCurrency,    fkBuyerReference,
                                        fkOrderReference, fkCustomerNumber, fkDeliveryDate, fkPeriodStart, fkPeriodEnd,
                                        fkDueDate,       fkPaymentTerms, fkPaymentMeans};
constexpr TeiFieldKey kSellerKeys[] = {fkSellerName,    fkSellerStreet,  fkSellerPostCode, fkSellerCity,
                                       fkSellerCountry, fkSellerVatId,   fkSellerTaxNumber, fkSellerEmail,
                                       fkSellerPhone,   fkSellerContact, fkSellerElectronicAddress,
                                       fkSellerElectronicScheme};
constexpr TeiFieldKey kBuyerKeys[] = {fkBuyerName,    fkBuyerStreet, fkBuyerPostCode,          fkBuyerCity,
                                      fkBuyerCountry, fkBuyerVatId,  fkBuyerEmail, fkBuyerElectronicAddress,
                                      fkBuyerElectronicScheme};
constexpr TeiFieldKey kPaymentKeys[] = {fkIban, fkBic, fkAccountName};
constexpr TeiFieldKey kTotalKeys[] = {fkNetTotal, fkAllowanceTotal, fkChargeTotal, fkTaxTotal,
                                      fkGrossTotal, fkPrepaid,       fkRounding,    fkPayable};

bool IsDateKey(TeiFieldKey K)
{
  return K == fkIssueDate || K == fkDeliveryDate || K == fkPeriodStart || K == fkPeriodEnd || K == fkDueDate;
}
// Relies on the enumeration keeping the totals together from fkNetTotal to fkPayable. A key
// inserted between them would be treated as an amount.
bool IsAmountKey(TeiFieldKey K) { return K >= fkNetTotal && K <= fkPayable; }
bool IsCountryKey(TeiFieldKey K) { return K == fkSellerCountry || K == fkBuyerCountry; }
// Serves only the red marking in RefreshStates. What blocks the export is decided by the extract's
// own issues.
bool IsRequiredKey(TeiFieldKey K)
{
  switch (K) {
    case fkNumber: case fkIssueDate: case fkCurrency: case fkSellerName: case fkSellerCountry:
    case fkBuyerName: case fkBuyerCountry: case fkNetTotal: case fkGrossTotal: case fkPayable: return true;
    default: return false;
  }
}

QString Prompt(TeiFieldKey K)
{
  if (IsDateKey(K)) return FvTr("JJJJ-MM-TT");
  if (IsAmountKey(K)) return QStringLiteral("0.00");
  if (IsCountryKey(K)) return QStringLiteral("DE");
  if (K == fkCurrency) return QStringLiteral("EUR");
  if (K == fkPaymentMeans) return QStringLiteral("58");
  return QString();
}

bool IsInvariantDecimal(const QString& AText)
{
  TeiDecimal d;
  return TeiDecimal::TryParse(AText, d);
}

// The comma-style amount as invariant text, or the text unchanged.
QString Normalized(const QString& AText, bool ADecimalComma)
{
  // Text that already parses as invariant is returned as typed and never reaches the comma
  // reading. Text that neither reading accepts also passes unchanged, so the user's input is not
  // lost.
  if (AText.isEmpty() || IsInvariantDecimal(AText)) return AText;
  TeiDecimal d;
  return EiParseAmountWithComma(AText, ADecimalComma, d) ? d.ToString() : AText;
}

// Returns an empty decimal for keys without a computed counterpart, such as fkPrepaid and
// fkRounding. RefreshStates then keeps their ordinary state text.
TeiDecimal ComputedOf(const TeiExtractedInvoice& E, TeiFieldKey K)
{
  try {
    switch (K) {
      case fkNetTotal: return E.ComputedNetTotal();
      case fkAllowanceTotal: return E.ComputedAllowanceTotal();
      case fkChargeTotal: return E.ComputedChargeTotal();
      case fkTaxTotal: return E.ComputedTaxTotal();
      case fkGrossTotal: return E.ComputedGrossTotal();
      case fkPayable: return E.ComputedPayable();
      default: return TeiDecimal();
    }
  } catch (const Exception&) {
    return TeiDecimal();  // an overflowing sum shows no comparison
  }
}

QString SelectionText(const QString& AText)
{
  QString t = AText;
  // The pair is replaced before the single line feed; the other way round a carriage return would
  // stay in the text.
  t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
  return t.trimmed();
}

QString FrameStyle(bool ARed)
{
  // Both styles have the same border width, so a row does not shift when its mark comes or goes.
  // The selector with the object name keeps the border off the editor inside the frame.
  return ARed ? QStringLiteral("QFrame#fvReviewFrame{border:2px solid #D32F2F;border-radius:3px;background:transparent;}")
              : QStringLiteral("QFrame#fvReviewFrame{border:2px solid transparent;border-radius:3px;background:transparent;}");
}

QPushButton* AddButton(QHBoxLayout* ARow, const QString& ACaption, int AWidth)
{
  auto* b = new QPushButton(ACaption);
  b->setFixedWidth(FvTextButtonWidth(b, AWidth));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then trigger
  // whichever has the focus. Only the export button is made the default, in BuildWindow.
  b->setAutoDefault(false);
  ARow->addWidget(b);
  return b;
}

}  // namespace

// ---- free routines

QString FvDocumentTypeLabel(const QString& ACode)
{
  // A known code gives "381 – Gutschrift", an unknown one comes back bare. FillFields and
  // TypeChanged rely on this form: the first three characters are the code, and anything longer
  // than three is a labelled entry.
  for (int i = 0; i < kDocTypeCount; ++i)
    if (ACode == QLatin1String(kDocTypes[i])) return ACode + QStringLiteral(" – ") + DocTypeName(i);
  return ACode;
}

QString FvVatCategoryLabel(const QString& ACode)
{
  if (ACode.isEmpty()) return VatLabel(0);
  for (int i = 1; i < 7; ++i)
    if (ACode == QLatin1String(kVatCodes[i])) return ACode + QStringLiteral(" – ") + VatLabel(i);
  return ACode;
}

// VatChanged compares the current reason with this text to tell a default from the user's own
// wording. Codes without a default, such as "Z" and the empty one, give an empty string.
QString FvDefaultExemptionReason(const QString& ACode)
{
  if (ACode == u"E") return FvTr("Steuerfreie Leistung gemäß § 19 UStG (Kleinunternehmer)");
  if (ACode == u"AE") return FvTr("Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG, Reverse Charge)");
  if (ACode == u"K") return FvTr("Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1b UStG)");
  if (ACode == u"G") return FvTr("Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1a UStG)");
  if (ACode == u"O") return FvTr("Nicht steuerbarer Umsatz");
  return QString();
}

QString FvFieldDisplayText(const TeiField& AField)
{
  if (!AField.IsSet()) return QString();
  const TeiDecimal d = AField.Decimal();
  return d.HasValue() ? EiFormatAmount(d) : AField.Value;
}

// ---- construction

TfvInvoiceCaptureForm::TfvInvoiceCaptureForm(const QByteArray& AOriginal, const QString& APassword,
                                             const QString& AFileName, TfvOpenProc AOpen, QWidget* AParent)
    : QDialog(AParent), FOriginal(AOriginal), FPassword(APassword), FFileName(AFileName), FOpen(std::move(AOpen))
{
  FvSetFormClass(this, "TfvInvoiceCaptureForm");
  // Check, ExportInvoice and SendReport go through these two callbacks instead of calling the
  // dialogs directly, so another receiver can be put in their place.
  OnShowText = [](const QString& T, const QString& X) { FvShowText(T, X); };
  OnReport = [](const TfvCaptureReport& R) {
    // Flattened to name, value, name, value: a context of two entries gives four strings.
    QStringList pairs;
    for (const auto& [name, value] : R.Context) pairs << name << value;
    FvShowFeedbackDialog(fbBug, R.Subject, R.Description, FvFeedbackContext(pairs), true, R.AttachmentName, R.Attachment);
  };
  setWindowTitle(FvTr("PDF in E-Rechnung umwandeln") + QStringLiteral(" – ") + QFileInfo(AFileName).fileName());
  setSizeGripEnabled(true);
  setMinimumSize(900, 560);
  PlaceWindow();
  FDoc = std::make_unique<TfvDocument>();
  // The form loads its own document from the bytes. This must precede BuildWindow, which hands the
  // pointer to the page view.
  FDoc->LoadPdf(AFileName, AOriginal, APassword);
  // The widgets exist before FExtract does, which is why the change handlers test it for null.
  BuildWindow();
  FvThemeAufObjektAnwenden(this);
  QString note;
  try {
    FvBusy(FvTr("Rechnungsdaten erkennen"), [&] { FExtract = FvCaptureInvoice(*FDoc->Pdf(), AFileName, FLayout, note); },
           true);
  } catch (...) {
    // No destructor runs for a constructor that raises: the view, freed later with the
    // dialog's children, must not keep the document that is freed first.
    FView->SetDocument(nullptr);
    throw;
  }
  FOcrButton->setVisible(FvOcrAvailable());
  // Comes before the status messages below, because ShowIssues may put the error count into the
  // status line. The opening message is meant to be the one that stands.
  FillFields();
  if (FExtract->NeedsOcr)
    SetStatus(FvTr("Keine Textebene: Texterkennung (OCR) ausführen oder Daten manuell erfassen."));
  else if (!note.isEmpty())
    SetStatus(note);
  else
    SetStatus(FvTrFmt("%d Positionen erkannt. Bitte alle Angaben prüfen.", {int(FExtract->Lines().size())}));
}

TfvInvoiceCaptureForm::~TfvInvoiceCaptureForm()
{
  // Members are destroyed before the QWidget base deletes the child widgets, so the view would
  // otherwise outlive the document it points to.
  if (FView) FView->SetDocument(nullptr);
}

void TfvInvoiceCaptureForm::PlaceWindow()
{
  TfvSettings& s = FvSettings();
  const int w = s.GetInt(QStringLiteral("erfassen.breite"), 1320);
  const int h = s.GetInt(QStringLiteral("erfassen.hoehe"), 860);
  const int l = s.GetInt(QStringLiteral("erfassen.links"), -1);
  const int t = s.GetInt(QStringLiteral("erfassen.oben"), -1);
  // Both coordinates default to -1, which stands for no stored position. Any negative coordinate
  // or too small a size leads to centring, with the size raised to the minimum: a stored 800 x 700
  // opens centred as 900 x 700.
  if (l < 0 || t < 0 || w < 900 || h < 560) {
    resize(std::max(900, w), std::max(560, h));
    FvCenterOverMain(this);
  } else {
    setGeometry(l, t, w, h);
  }
}

// FStackLayout must already exist with its closing stretch. FStack counts the rows made so far, so
// each new one lands below the earlier rows and above the stretch. The layout gives the row its
// parent.
QWidget* TfvInvoiceCaptureForm::AddRow(int AHeight)
{
  auto* row = new QWidget;
  row->setFixedHeight(AHeight);
  FStackLayout->insertWidget(FStack, row);  // rows keep their creation order
  ++FStack;
  return row;
}

void TfvInvoiceCaptureForm::AddHeading(const QString& ACaption)
{
  QWidget* row = AddRow(30);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 8, 0, 0);
  auto* label = new QLabel(ACaption);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  l->addWidget(label);
}

// Builds one row and enters its parts in FFrames, FEdits and FStates under the key, where the
// refresh code finds them. The document type is the exception: it uses FTypeBox, and its FEdits
// entry stays null.
void TfvInvoiceCaptureForm::AddFieldRow(TeiFieldKey AKey)
{
  QWidget* row = AddRow(28);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 16, 0);
  l->setSpacing(0);
  auto* caption = new QLabel(FvFieldCaption(AKey));
  caption->setFixedWidth(200);
  l->addWidget(caption);
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("fvReviewFrame"));
  frame->setStyleSheet(FrameStyle(false));
  frame->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  auto* fl = new QHBoxLayout(frame);
  fl->setContentsMargins(2, 2, 2, 2);
  FFrames[AKey] = frame;
  if (AKey == fkDocumentType) {
    FTypeBox = new QComboBox;
    FTypeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FTypeBox->setMinimumContentsLength(8);
    // Entry 0 is blank and stands for no type; TypeChanged turns it into an empty code.
    FTypeBox->addItem(QString());
    for (const char* t : kDocTypes) FTypeBox->addItem(FvDocumentTypeLabel(QLatin1String(t)));
    FTypeBox->installEventFilter(this);
    // The event filter reads this property to learn which field got the focus. A widget without it
    // is ignored there.
    FTypeBox->setProperty("fvKey", int(AKey));
    // Connected after the entries were added, since adding the first one to an empty box already
    // changes the current index.
    connect(FTypeBox, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    fl->addWidget(FTypeBox);
  } else {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(Prompt(AKey));
    edit->setProperty("fvKey", int(AKey));
    edit->installEventFilter(this);
    // This signal also fires when the program sets the text, so such places raise FFilling first.
    // The second connection costs little, because FieldChanged does nothing when the value is
    // unchanged.
    connect(edit, &QLineEdit::textChanged, this, [this, AKey] { FieldChanged(AKey); });
    connect(edit, &QLineEdit::editingFinished, this, [this, AKey] { FieldChanged(AKey); });
    FEdits[AKey] = edit;
    fl->addWidget(edit);
  }
  l->addWidget(frame, 1);
  auto* state = new QLabel;
  state->setFixedWidth(150 + 8);
  state->setContentsMargins(8, 0, 0, 0);
  QFont f = state->font();
  f.setPixelSize(11);
  state->setFont(f);
  FStates[AKey] = state;
  l->addWidget(state);
  auto* pick = new QPushButton(QStringLiteral("PDF"));
  pick->setFixedWidth(FvTextButtonWidth(pick, 46));
  pick->setAutoDefault(false);
  pick->setToolTip(FvTr("Wert im PDF markieren und übernehmen"));
  connect(pick, &QPushButton::clicked, this, [this, AKey] { StartPick(AKey); });
  l->addWidget(pick);
}

QListWidget* TfvInvoiceCaptureForm::AddListGroup(const QString& AHeading, int AHeight)
{
  AddHeading(AHeading);
  QWidget* row = AddRow(AHeight);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 16, 0);
  auto* list = new QListWidget;
  l->addWidget(list);
  return list;
}

QWidget* TfvInvoiceCaptureForm::AddButtonRow()
{
  QWidget* row = AddRow(34);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  return row;
}

// Runs once, from the constructor. The row helpers append to FStackLayout, so the scroll area has
// to be set up before the first heading, and the order of calls below is the order on screen.
void TfvInvoiceCaptureForm::BuildWindow()
{
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* top = new QWidget;
  top->setFixedHeight(44);
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(12, 0, 12, 0);
  FStatus = new QLabel;
  FStatus->setWordWrap(false);
  FStatus->setContentsMargins(0, 0, 12, 0);
  // With the Ignored policy a long status text is clipped instead of widening the window.
  FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  tl->addWidget(FStatus, 1);
  FOcrButton = AddButton(tl, FvTr("Text erkennen (OCR)"), 150);
  connect(FOcrButton, &QPushButton::clicked, this, [this] { RunOcr(); });
  FTakeSelection = AddButton(tl, FvTr("Auswahl übernehmen"), 150);
  FTakeSelection->setEnabled(false);
  // Writes to the field that last had the focus or was last picked. The flag is needed because
  // FFocusKey alone cannot express that there is none yet.
  connect(FTakeSelection, &QPushButton::clicked, this, [this] {
    if (FHasFocusKey) TakeSelection(FFocusKey);
  });
  connect(AddButton(tl, FvTr("Entwurf laden …"), 120), &QPushButton::clicked, this, [this] { LoadDraft(); });
  connect(AddButton(tl, FvTr("Entwurf speichern …"), 140), &QPushButton::clicked, this, [this] { SaveDraft(); });
  connect(AddButton(tl, FvTr("Vorlage speichern …"), 140), &QPushButton::clicked, this, [this] { SaveTemplate(); });
  connect(AddButton(tl, FvTr("Vorlagen …"), 100), &QPushButton::clicked, this, [this] { ManageTemplates(); });
  outer->addWidget(top);

  auto* split = new QSplitter(Qt::Horizontal);
  split->setHandleWidth(6);
  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(12, 0, 0, 8);
  FScroll = new QScrollArea;
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  FStackLayout = new QVBoxLayout(inner);
  FStackLayout->setContentsMargins(0, 0, 0, 0);
  FStackLayout->setSpacing(0);
  // Added first on purpose: rows are inserted before it, and it takes up the spare height below
  // them.
  FStackLayout->addStretch(1);
  FScroll->setWidget(inner);
  ll->addWidget(FScroll);
  split->addWidget(left);

  AddHeading(FvTr("Rechnung"));
  for (TeiFieldKey k : kInvoiceKeys) AddFieldRow(k);
  AddHeading(FvTr("Verkäufer"));
  for (TeiFieldKey k : kSellerKeys) AddFieldRow(k);
  AddHeading(FvTr("Käufer"));
  for (TeiFieldKey k : kBuyerKeys) AddFieldRow(k);
  AddHeading(FvTr("Zahlung"));
  for (TeiFieldKey k : kPaymentKeys) AddFieldRow(k);
  BuildLineGroup();
  BuildAllowanceGroup();
  AddHeading(FvTr("Beträge (erkannt | berechnet aus den Positionen)"));
  {
    QWidget* row = AddRow(28);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 16, 0);
    auto* label = new QLabel(FvTr("Umsatzsteuer"));
    label->setFixedWidth(200);
    l->addWidget(label);
    FVatBox = new QComboBox;
    // Long labels must not widen the panel; the box shows what fits.
    FVatBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FVatBox->setMinimumContentsLength(10);
    for (const char* code : kVatCodes) FVatBox->addItem(FvVatCategoryLabel(QLatin1String(code)));
    connect(FVatBox, &QComboBox::currentIndexChanged, this, [this] { VatChanged(); });
    l->addWidget(FVatBox, 1);
  }
  {
    QWidget* row = AddRow(28);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 16, 0);
    auto* label = new QLabel(FvTr("Befreiungsgrund"));
    label->setFixedWidth(200);
    l->addWidget(label);
    FVatReason = new QLineEdit;
    FVatReason->setPlaceholderText(FvTr("nur bei steuerfreien Rechnungen, z. B. „Kleinunternehmer gemäß § 19 UStG“"));
    connect(FVatReason, &QLineEdit::textChanged, this, [this] { VatReasonChanged(); });
    l->addWidget(FVatReason, 1);
  }
  for (TeiFieldKey k : kTotalKeys) AddFieldRow(k);
  FIssues = AddListGroup(FvTr("Hinweise und Prüfung"), 150);
  connect(FIssues, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) { ClickIssue(FIssues->row(I)); });
  {
    QWidget* row = AddButtonRow();
    // The cast holds because AddButtonRow gives the row a QHBoxLayout.
    auto* l = static_cast<QHBoxLayout*>(row->layout());
    connect(AddButton(l, FvTr("PDF einreichen …"), 150), &QPushButton::clicked, this, [this] { SendReport(); });
    auto* note = new QLabel(FvTr("Erkennung dieser Rechnung an Ombrel melden, damit sie beim nächsten Mal besser erkannt wird."));
    note->setWordWrap(true);
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(note, 1);
  }

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 12, 8);
  FView = new TfvPageView;
  // The view gets a plain pointer while the form keeps ownership, so it must be detached before
  // FDoc goes.
  FView->SetDocument(FDoc.get());
  FView->SetZoomMode(zmFitWidth);
  FView->SetCtrlPans(true);
  FView->OnSelectionChange = [this] { SelectionChanged(); };
  rl->addWidget(FView);
  split->addWidget(right);
  left->setMinimumWidth(600);
  split->setSizes({600, 700});
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);

  auto* bottom = new QWidget;
  bottom->setFixedHeight(50);
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(12, 0, 12, 0);
  auto* tlabel = new QLabel(FvTr("Zielformat"));
  tlabel->setFixedWidth(90);
  bl->addWidget(tlabel);
  FTarget = new QComboBox;
  FTarget->setFixedWidth(290);
  // Target() casts the box index straight to TeiTarget, so the entries must stand in the order of
  // the enumeration values 0 to 2.
  for (TeiTarget t : {etXRechnungUbl, etXRechnungCii, etZugferd}) FTarget->addItem(FvTargetName(t));
  // Set before the signal is connected, so opening the form does not write the setting back. The
  // clamp covers a value outside the three entries.
  FTarget->setCurrentIndex(std::clamp(int(FvCaptureTarget()), 0, 2));
  connect(FTarget, &QComboBox::currentIndexChanged, this, [this](int I) {
    FvSettings().SetInt(QStringLiteral("erfassen.ziel"), I);
    // Issues depend on the target, so they are rebuilt when it changes. FExtract is still null
    // until recognition in the constructor has finished.
    if (FExtract) ShowIssues();
  });
  bl->addWidget(FTarget);
  bl->addSpacing(12);
  FConfirm = new QCheckBox(FvTr("Ich habe die Daten mit dem Dokument verglichen und bestätige sie."));
  // The box stays hidden but keeps following the Confirmed flag; ExportInvoice asks for the
  // confirmation in a dialog instead.
  FConfirm->setVisible(false);
  connect(FConfirm, &QCheckBox::toggled, this, [this](bool V) {
    if (!FFilling && FExtract) FExtract->Confirmed = V;
  });
  bl->addWidget(FConfirm);
  bl->addStretch(1);
  connect(AddButton(bl, FvTr("Prüfen"), 100), &QPushButton::clicked, this, [this] { Check(); });
  QPushButton* exportButton = AddButton(bl, FvTr("E-Rechnung erzeugen …"), 170);
  exportButton->setDefault(true);
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportInvoice(); });
  connect(AddButton(bl, FvTr("Schließen"), 110), &QPushButton::clicked, this, [this] { reject(); });
  outer->addWidget(bottom);
}

void TfvInvoiceCaptureForm::SetStatus(const QString& AText) { FStatus->setText(AText); }
QString TfvInvoiceCaptureForm::StatusText() const { return FStatus->text(); }

// An index of -1, which a combo box has without a selection, becomes 0.
TeiTarget TfvInvoiceCaptureForm::Target() const { return TeiTarget(std::clamp(FTarget->currentIndex(), 0, 2)); }

QString TfvInvoiceCaptureForm::BaseName() const { return QFileInfo(FFileName).fileName(); }

// Called after a value changed, because a confirmation covers only the data it was given for. The
// previous FFilling is restored rather than cleared, so a call made during filling does not end
// the protection early.
void TfvInvoiceCaptureForm::Unconfirm()
{
  FExtract->Confirmed = false;
  const bool was = FFilling;
  FFilling = true;
  FConfirm->setChecked(false);
  FFilling = was;
}

// ---- filling and states

void TfvInvoiceCaptureForm::FillFields()
{
  // Without this flag each setText would reach FieldChanged, whose trimming and conversion could
  // turn a recognised value into a manual one and withdraw the confirmation. It is lowered again
  // before RefreshStates.
  FFilling = true;
  for (int k = 0; k < kEiFieldKeyCount; ++k)
    if (FEdits[k]) FEdits[k]->setText(FExtract->Get(TeiFieldKey(k)));
  const QString type = FExtract->Get(fkDocumentType);
  while (FTypeBox->count() > kDocTypeCount + 1) FTypeBox->removeItem(kDocTypeCount + 1);
  // -1 means not found yet. An empty type selects the blank entry, a known one the entry whose
  // label starts with its code. The loop above has removed an extra entry left by an earlier
  // extract.
  int typeIndex = -1;
  if (type.isEmpty()) typeIndex = 0;
  for (int i = 1; i < FTypeBox->count() && typeIndex < 0; ++i)
    if (FTypeBox->itemText(i).left(3) == type && FTypeBox->itemText(i).size() > 3) typeIndex = i;
  if (typeIndex < 0) {
    // A type outside the table gets an eighth entry with its bare text at index 7, so the box
    // shows what the extract holds.
    FTypeBox->addItem(type);
    typeIndex = FTypeBox->count() - 1;
  }
  FTypeBox->setCurrentIndex(typeIndex);
  FConfirm->setChecked(FExtract->Confirmed);
  int vat = 0;
  for (int i = 0; i < 7; ++i)
    if (FExtract->VatCategory == QLatin1String(kVatCodes[i])) vat = i;
  FVatBox->setCurrentIndex(vat);
  FVatReason->setText(FExtract->VatExemptionReason);
  FillLines();
  FillAllowances();
  FFilling = false;
  RefreshStates();
}

// Rebuilds the marks from nothing. A field is marked if it is required and empty, if it was
// recognised with a confidence below 70 (69 is marked, 70 is not), or if an amount differs from
// the computed one. ShowIssues then adds the marks from issues and paints the frames, so it has to
// run last.
void TfvInvoiceCaptureForm::RefreshStates()
{
  FReview.fill(false);
  // Without lines the sums have nothing to add up, and comparing recognised totals with them would
  // mark good values.
  const bool hasLines = !FExtract->Lines().empty();
  for (int i = 0; i < kEiFieldKeyCount; ++i) {
    const TeiFieldKey k = TeiFieldKey(i);
    const TeiField& f = FExtract->Fields[k];
    QString text = FvStateText(f);
    // A required field the user emptied is as missing as one never set.
    if ((FExtract->Get(k).trimmed().isEmpty() && IsRequiredKey(k)) || (f.State == fsRecognized && f.Confidence < 70))
      FReview[k] = true;
    if (IsAmountKey(k)) {
      const TeiDecimal computed = ComputedOf(*FExtract, k);
      if (computed.HasValue() && hasLines) {
        const TeiDecimal own = f.IsSet() ? f.Decimal() : TeiDecimal();
        // The field is rounded to cents before the comparison: 100.004 matches a computed 100.00,
        // while 100.01 is marked and the state shows the computed amount after "≠".
        if (own.HasValue() && own.Round(2) != computed) {
          text = QStringLiteral("≠ ") + EiFormatAmount(computed);
          FReview[k] = true;
        } else {
          // Also reached when the field has no amount of its own. The computed sum then appears as
          // a hint, without a mark from this comparison.
          text = QStringLiteral("= ") + EiFormatAmount(computed);
        }
      }
    }
    if (FStates[k]) FStates[k]->setText(text);
  }
  ShowIssues();
}

void TfvInvoiceCaptureForm::ShowIssues()
{
  FIssues->clear();
  int errors = 0;
  for (const TeiIssue& issue : FExtract->Issues(Target())) {
    const QString symbol = issue.Severity == isError     ? QStringLiteral("✖ ")
                           : issue.Severity == isWarning ? QStringLiteral("⚠ ")
                                                          : QStringLiteral("ℹ ");
    auto* item = new QListWidgetItem(symbol + FvIssueText(issue));
    int tag = 0;
    if (issue.HasField) {
      tag = int(issue.Field) + 1;
      // Infos set no mark, and neither do issues about a field the user entered by hand. An
      // emptied required field stays marked all the same, through RefreshStates.
      if (issue.Severity != isInfo && FExtract->Fields[issue.Field].State != fsManual) FReview[issue.Field] = true;
    } else if (issue.Line >= 0) {
      tag = -(issue.Line + 1);
    }
    item->setData(Qt::UserRole, tag);
    FIssues->addItem(item);
    if (issue.Severity == isError) ++errors;
  }
  if (FIssues->count() == 0) {
    auto* item = new QListWidgetItem(QStringLiteral("✔ ") + FvTr("Keine Hinweise. Die Daten können bestätigt und exportiert werden."));
    item->setData(Qt::UserRole, 0);
    FIssues->addItem(item);
  }
  // Painted only here, when the marks from the fields and from the issues are both complete.
  for (int k = 0; k < kEiFieldKeyCount; ++k)
    if (FFrames[k]) FFrames[k]->setStyleSheet(FrameStyle(FReview[k]));
  // Without errors the status line is left alone, so the message of the last action stays
  // readable.
  if (errors > 0) SetStatus(FvTrFmt("%d Fehler – der Export ist gesperrt, bis sie behoben sind.", {errors}));
}

bool TfvInvoiceCaptureForm::InReview(TeiFieldKey AKey) const { return FReview[AKey]; }

QStringList TfvInvoiceCaptureForm::IssueTexts() const
{
  QStringList out;
  for (int i = 0; i < FIssues->count(); ++i) out << FIssues->item(i)->text();
  return out;
}

QString TfvInvoiceCaptureForm::EditText(TeiFieldKey AKey) const
{
  if (AKey == fkDocumentType) return FTypeBox->currentText();
  return FEdits[AKey] ? FEdits[AKey]->text() : QString();
}

// ---- change handlers

void TfvInvoiceCaptureForm::FieldChanged(TeiFieldKey AKey)
{
  // The last test covers the document type, which has no line edit and is handled by TypeChanged.
  if (FFilling || !FExtract || !FEdits[AKey]) return;
  // Only the stored value is cleaned and converted. The text in the edit is not rewritten, because
  // this runs on every keystroke and would move the caret.
  QString text = FEdits[AKey]->text().trimmed();
  if (IsAmountKey(AKey)) text = Normalized(text, FExtract->DecimalComma);
  if (IsCountryKey(AKey)) {
    // A country name that is recognised becomes its code; other text is only put in upper case, so
    // "xy" is stored as "XY".
    const QString code = EiCountryCodeOfName(text);
    text = code.isEmpty() ? text.toUpper() : code;
  } else if (AKey == fkCurrency) {
    text = text.toUpper();
  }
  const TeiField& f = FExtract->Fields[AKey];
  // An empty edit on an unset field must not turn it into a manual, empty one.
  if (text.isEmpty() && !f.IsSet()) return;
  if (text != f.Value) {
    FExtract->SetManual(AKey, text);
    Unconfirm();
    RefreshStates();
  }
}

void TfvInvoiceCaptureForm::TypeChanged()
{
  if (FFilling || !FExtract) return;
  // Labels start with the three-character code, so the left part is enough. Index 0 and -1 both
  // mean no type.
  const QString code = FTypeBox->currentIndex() <= 0 ? QString() : FTypeBox->currentText().left(3);
  if (code != FExtract->Get(fkDocumentType)) {
    FExtract->SetManual(fkDocumentType, code);
    RefreshStates();
  }
}

void TfvInvoiceCaptureForm::VatChanged()
{
  if (FFilling || !FExtract) return;
  const int i = std::clamp(FVatBox->currentIndex(), 0, 6);
  const QString code = QLatin1String(kVatCodes[i]);
  if (code == FExtract->VatCategory) return;
  const QString reason = FExtract->VatExemptionReason;
  // Replaces the reason only if it is empty or still the default of the old category; the user's
  // own wording stays. Going from "E" to "AE" exchanges one default text for the other, and going
  // on to "Z" clears it. The comparison needs the old VatCategory, so that is assigned only
  // further down.
  if (reason.isEmpty() || reason == FvDefaultExemptionReason(FExtract->VatCategory)) {
    FExtract->VatExemptionReason = FvDefaultExemptionReason(code);
    // Keeps VatReasonChanged from treating the program's text as input.
    FFilling = true;
    FVatReason->setText(FExtract->VatExemptionReason);
    FFilling = false;
  }
  FExtract->VatCategory = code;
  FExtract->Modified = QDateTime::currentDateTime();
  Unconfirm();
  RefreshStates();
}

void TfvInvoiceCaptureForm::VatReasonChanged()
{
  if (FFilling || !FExtract) return;
  const QString text = FVatReason->text().trimmed();
  if (text == FExtract->VatExemptionReason) return;
  FExtract->VatExemptionReason = text;
  FExtract->Modified = QDateTime::currentDateTime();
  Unconfirm();
  RefreshStates();
}

bool TfvInvoiceCaptureForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::FocusIn) {
    const QVariant key = AObject->property("fvKey");
    if (key.isValid()) FocusKey(TeiFieldKey(key.toInt()));
  }
  // The event is passed on, so the editor still gets its focus; the filter only watches.
  return QDialog::eventFilter(AObject, AEvent);
}

void TfvInvoiceCaptureForm::done(int AResult)
{
  // Saves before QDialog::done hides the window, as a hidden one fails the test. Maximised and
  // minimised windows are skipped so that the last normal size is kept. PlaceWindow reads the same
  // four keys.
  if (!isMaximized() && !isMinimized() && isVisible()) {
    TfvSettings& s = FvSettings();
    s.SetInt(QStringLiteral("erfassen.breite"), width());
    s.SetInt(QStringLiteral("erfassen.hoehe"), height());
    s.SetInt(QStringLiteral("erfassen.links"), x());
    s.SetInt(QStringLiteral("erfassen.oben"), y());
  }
  QDialog::done(AResult);
}

// ---- sources and picking

void TfvInvoiceCaptureForm::ShowSource(const TeiFieldSource& ASource)
{
  TpdfDocument* pdf = FDoc->Pdf();
  // Pages count from 0, so a page equal to PageCount is already outside. A field without a usable
  // source clears the old highlight rather than leaving it on the wrong value.
  if (pdf && ASource.HasValue() && ASource.Page < pdf->PageCount())
    FView->ShowHit(ASource.Page, {FvQuadOf(*pdf, ASource)});
  else
    FView->ClearSearch();
}

void TfvInvoiceCaptureForm::FocusKey(TeiFieldKey AKey)
{
  FFocusKey = AKey;
  FHasFocusKey = true;
  ShowSource(FExtract->Fields[AKey].Source);
}

// Arms the form for one selection in the page view; the value is taken in SelectionChanged.
// Picking for a field and picking for a line exclude each other, hence the reset of FPickingLine.
void TfvInvoiceCaptureForm::StartPick(TeiFieldKey AKey)
{
  FPickKey = AKey;
  FFocusKey = AKey;
  FPicking = true;
  FHasFocusKey = true;
  FPickingLine = false;
  // If this reports a selection change, SelectionChanged finds nothing selected and returns before
  // it looks at FPicking, so the pick stays armed.
  FView->ClearSelection();
  ShowSource(FExtract->Fields[AKey].Source);
  SetStatus(FvTrFmt("Markieren Sie im PDF den Wert für „%s“ – er wird beim Loslassen übernommen.", {FvFieldCaption(AKey)}));
  FView->setFocus();
}

void TfvInvoiceCaptureForm::SelectionChanged()
{
  const bool has = FView->HasSelection();
  FTakeSelection->setEnabled(has && FHasFocusKey);
  if (!has) return;
  if (FPicking) {
    // Lowered before the value is taken, because TakeSelection clears the selection and may lead
    // back here. One pick serves one selection.
    FPicking = false;
    const TeiFieldKey key = FPickKey;
    TakeSelection(key);
    SetStatus(FvTrFmt("%s aus dem PDF übernommen.", {FvFieldCaption(key)}));
  } else if (FPickingLine) {
    FPickingLine = false;
    const TeiLineKey column = TeiLineKey(std::max(0, FLineKeyBox->currentIndex()));
    // Copied first and used for both the transfer and the message. Lines count from 0 inside and
    // from 1 for the user, so index 0 is shown as position 1.
    const int index = FPickLine;
    TakeLineSelection(index, column);
    SetStatus(FvTrFmt("Position %d: %s aus dem PDF übernommen.", {index + 1, FvLineCaption(column)}));
  }
}

void TfvInvoiceCaptureForm::TakeSelection(TeiFieldKey AKey)
{
  if (!FView->HasSelection()) return;
  // The focus key points to the target field only during the transfer and is put back at the end,
  // so a pick does not change it for good.
  const TeiFieldKey before = FFocusKey;
  FFocusKey = AKey;
  FHasFocusKey = true;
  const QString raw = FView->SelectedText();
  QString text = SelectionText(raw);
  const std::vector<TpdfRect> lines = FView->SelectionLines();
  const int page = FView->SelectionPage();
  if (!text.isEmpty() && !lines.empty()) {
    // A selection over several text lines is stored as one source rectangle enclosing them all.
    TpdfRect r = lines.front();
    for (const TpdfRect& l : lines) r = r.Union(l);
    const TeiFieldSource source = FvSourceOf(*FDoc->Pdf(), page, r);
    TeiDecimal amount;
    QString iso;
    // Amounts are stored as invariant text and dates in ISO form. Text that cannot be parsed is
    // taken as selected, so the user can correct it in the field.
    if (IsAmountKey(AKey) && EiParseAmountWithComma(text, FExtract->DecimalComma, amount))
      text = amount.ToString();
    else if (IsDateKey(AKey) && EiParseDateText(text, iso))
      text = iso;
    FExtract->SetManual(AKey, text);
    // Source and raw text are assigned after SetManual, so they belong to the new value.
    // SourceText keeps the line breaks that were removed from the value.
    FExtract->Fields[AKey].Source = source;
    FExtract->Fields[AKey].SourceText = raw;
    if (AKey == fkDocumentType) {
      // The type has no line edit, so the whole form is refilled, which also adds an entry for a
      // type not in the list.
      FillFields();
    } else {
      FFilling = true;
      FEdits[AKey]->setText(text);
      FFilling = false;
    }
    FView->ClearSelection();
    RefreshStates();
  }
  FFocusKey = before;
}

void TfvInvoiceCaptureForm::ClickIssue(int ARow)
{
  if (ARow < 0 || ARow >= FIssues->count()) return;
  const int tag = FIssues->item(ARow)->data(Qt::UserRole).toInt();
  if (tag > 0) {
    const TeiFieldKey key = TeiFieldKey(tag - 1);
    if (key == fkDocumentType)
      FTypeBox->setFocus();
    else if (FEdits[key])
      FEdits[key]->setFocus();
    // Called explicitly, because a widget that already has the focus gets no new FocusIn event and
    // the filter would not show the source.
    ShowSource(FExtract->Fields[key].Source);
  } else if (tag < 0) {
    const int line = -tag - 1;
    if (line < int(FExtract->Lines().size())) {
      FLines->setCurrentRow(line);
      ShowLineSource(line);
    }
  }
}

// ---- check and export

void TfvInvoiceCaptureForm::Check()
{
  RefreshStates();
  const TeiTarget target = Target();
  // The rule report is built only for data without errors of its own; otherwise the user is sent
  // back to the list of issues.
  if (FExtract->HasErrors(target)) {
    OnShowText(FvTr("Prüfung"), FvTr("Es gibt noch Fehler (siehe Hinweise). Die Geschäftsregeln der EN 16931 werden erst "
                                     "geprüft, wenn alle Pflichtangaben vorhanden sind."));
    return;
  }
  int errors = 0;
  const QString report = FvCaptureValidationReport(*FExtract, target, errors);
  OnShowText(FvTr("Prüfung") + QStringLiteral(" – ") + FvTargetName(target), report);
}

void TfvInvoiceCaptureForm::ExportInvoice()
{
  RefreshStates();
  const TeiTarget target = Target();
  if (FExtract->HasErrors(target)) {
    OnShowText(FvTr("E-Rechnung erzeugen"), FvTr("Es gibt noch Fehler (rot umrandete Felder und Hinweise). Bitte zuerst beheben."));
    return;
  }
  // Asked only if the data is not yet confirmed. Declining ends the export before anything is
  // created or written.
  if (!FExtract->Confirmed) {
    if (!FvConfirm(FvTr("Alle Angaben mit dem Dokument verglichen? Die E-Rechnung wird jetzt mit diesen Daten erzeugt.")))
      return;
    FExtract->Confirmed = true;
    FFilling = true;
    FConfirm->setChecked(true);
    FFilling = false;
  }
  // The result is complete in memory before the file is opened, since opening for writing
  // truncates an existing one. An exception here leaves the old file untouched. The output name
  // needs result.Ext and so comes after it.
  const TfvCaptureResult result = FvExportCapturedInvoice(*FExtract, target, FOriginal, FPassword);
  const QString path = FvCaptureOutputName(FFileName, FExtract->Get(fkNumber), result.Ext);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(result.Bytes) != result.Bytes.size() || !file.flush())
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {path}));
  // Closed here so that FOpen, called further down with this path, does not meet a file still held
  // open.
  file.close();
  FLastExport = path;
  SetStatus(FvTrFmt("Gespeichert: %s", {QFileInfo(path).fileName()}));
  // Learning and the automatic template follow only after the file was written. The sources are
  // looked up first, so that both work on an extract that has them.
  if (FLayout) EiFindFieldSources(FLayout.get(), FExtract.get());
  FvLearnFromExtraction(FLayout.get(), FExtract.get());
  FvLearnShareAfterExport();
  const QString tmpl = FvAutoTemplate(FExtract.get(), FLayout.get());
  // An empty name alone is no failure; only together with an error text is it added to the status,
  // behind the message about the saved file.
  if (tmpl.isEmpty() && !FvTemplateLastError().isEmpty())
    SetStatus(StatusText() + QStringLiteral(" – ") + FvTrFmt("Vorlage nicht angelegt: %s", {FvTemplateLastError()}));
  if (result.VisualReplaced)
    FvInfo(FvTr("Hinweis: Das Original-PDF ließ sich nicht als PDF/A-3 übernehmen. Die sichtbare Rechnung wurde aus den "
                "bestätigten Daten neu erzeugt.") +
           QStringLiteral("\n\n") + result.Report);
  if (FOpen) FOpen(path, result.Bytes);
  done(QDialog::Accepted);
}

// ---- test hooks

void TfvInvoiceCaptureForm::TestSetField(TeiFieldKey AKey, const QString& AValue)
{
  if (FEdits[AKey]) {
    // The setter raises textChanged only if the text differs. The direct call then finds the value
    // already stored, or handles an edit whose text was the same.
    FEdits[AKey]->setText(AValue);
    FieldChanged(AKey);
  } else {
    FExtract->SetManual(AKey, AValue);
    FillFields();
  }
}

int TfvInvoiceCaptureForm::TestIssueCount(bool AErrorsOnly) const
{
  int n = 0;
  // Counts the extract's issues rather than the rows of the list, which shows one row even when
  // there are none.
  for (const TeiIssue& i : FExtract->Issues(Target()))
    if (!AErrorsOnly || i.Severity == isError) ++n;
  return n;
}

// Exports with the given target, not the one in the box, and asks no confirmation. Learning,
// templates and FOpen are left out as well.
QString TfvInvoiceCaptureForm::TestExport(TeiTarget ATarget, const QString& AFileName)
{
  const TfvCaptureResult result = FvExportCapturedInvoice(*FExtract, ATarget, FOriginal, FPassword);
  QFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(result.Bytes) != result.Bytes.size())
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht geschrieben werden.", {AFileName}));
  FLastExport = AFileName;
  return result.Report;
}

QString TfvInvoiceCaptureForm::TestLineText(int AIndex) const
{
  if (AIndex < 0 || AIndex >= int(FExtract->Lines().size()))
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
  return FvCaptureLineText(*FExtract, AIndex);
}

QString TfvInvoiceCaptureForm::TestStateText(TeiFieldKey AKey) const { return FStates[AKey] ? FStates[AKey]->text() : QString(); }

void TfvInvoiceCaptureForm::TestConfirm(bool AValue)
{
  // A box that already has this state sends no signal, so the flag is also written directly.
  FConfirm->setChecked(AValue);
  FExtract->Confirmed = AValue;
}

// ---- entry point

TfvInvoiceCaptureForm* FvShowInvoiceCapture(TfvDocument& ADoc, const QByteArray& AOriginal, const QString& APassword,
                                            TfvOpenProc AOpen, bool AModal)
{
  // ADoc supplies only the file name; the form loads its own copy from AOriginal. The unique_ptr
  // frees the form if show or the modal run throws.
  auto form = std::make_unique<TfvInvoiceCaptureForm>(AOriginal, APassword, ADoc.FileName(), std::move(AOpen), FvMainWindow());
  if (AModal) {
    // The modal form is destroyed on return, so the caller gets null. The modeless one is released
    // and lives on under the parent window passed above, and the returned pointer carries no
    // ownership in its type.
    FvExecModal(*form);
    return nullptr;
  }
  form->show();
  return form.release();
}
