#pragma once
// The modeless print dialog: printer, copies, duplex and tray; which pages; how pages sit on the
// sheets (size rule, poster, several per sheet, booklet); orientation and paper; comments. The
// right side previews one sheet at a time, built for that sheet only. At most one is open; its
// values are kept as the settings "druck.*". Printing runs after the dialog has closed, under the
// busy window with a step per sheet. UI thread only.

#include "app/commands/FolvaneApp.Print.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QWidget;
class TfvDocument;

using TfvPrintDone = std::function<void(const QString& AResult)>;

class TfvPrintForm : public QDialog {
public:
  TfvPrintForm(TfvDocument* ADoc, int32_t ACurrent, TfvPrintArrange AArrange, TfvPrintDone AOnDone, QWidget* AParent = nullptr);
  ~TfvPrintForm() override;

  TfvPrintLayout Layout() const;
  std::vector<int32_t> Pages() const;
  TzrPrintSettings Settings() const;
  void RefreshPreview();

  // Probes: TestSet applies one value by key and refreshes the preview.
  void TestSet(const QString& AKey, const QString& AValue);
  bool TestPreviewOk() const;
  QString TestInfo() const;
  // The number of sheets the current choices give (0 for an invalid page list).
  int SheetCount() const { return FSheetCount; }
  const QImage& PreviewImage() const { return FImage; }
  QPushButton* PrintButton() const { return FPrintButton; }
  QLineEdit* RangeEdit() const { return FRangeEdit; }
  QRadioButton* RangePagesRadio() const { return FRangePages; }
  QPushButton* ArrangeButton(TfvPrintArrange A) const;
  QComboBox* PerSheetBox() const { return FPerSheet; }
  bool PreviewPending() const { return FTimer.isActive(); }
  void FirePreviewTimer();
  void PrintClick();

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void reject() override;

private:
  friend void FvClosePrintDialogOf(const TfvDocument* ADoc);
  void Build();
  void LoadSettings();
  void StoreSettings();
  void PrinterChanged();
  void SelectArrange(TfvPrintArrange A);
  void ApplyEnableRules();
  void Changed();
  void FitPreview();
  void TellDone(const QString& AResult);

  TfvDocument* FDoc;
  int32_t FCurrent;
  TfvPrintDone FOnDone;
  bool FDone = false;
  std::vector<TzrPrinterInfo> FPrinters;
  bool FBuilding = true;
  int FSheet = 0;
  int FSheetCount = 0;
  bool FPreviewOk = false;
  QTimer FTimer;
  TfvPrintArrange FArrange = paNormal;
  QImage FImage;

  QComboBox *FPrinter = nullptr, *FDuplex = nullptr, *FTray = nullptr, *FSubset = nullptr;
  QSpinBox* FCopies = nullptr;
  QCheckBox *FCollate = nullptr, *FGray = nullptr, *FReverse = nullptr;
  QRadioButton *FRangeAll = nullptr, *FRangeCur = nullptr, *FRangePages = nullptr;
  QLineEdit* FRangeEdit = nullptr;
  QPushButton* FModeButtons[4] = {};
  QStackedWidget* FPanels = nullptr;
  QRadioButton *FFit = nullptr, *FActual = nullptr, *FShrink = nullptr, *FCustom = nullptr;
  QSpinBox *FScale = nullptr, *FPosterScale = nullptr, *FOverlap = nullptr, *FCols = nullptr, *FRows = nullptr;
  QCheckBox *FCutMarks = nullptr, *FLabels = nullptr, *FLargeOnly = nullptr, *FFrames = nullptr;
  QComboBox *FPerSheet = nullptr, *FOrder = nullptr, *FBookSides = nullptr, *FBind = nullptr;
  QComboBox *FOrient = nullptr, *FPaper = nullptr, *FContent = nullptr;
  QLabel *FInfo = nullptr, *FPreview = nullptr, *FSheetLabel = nullptr;
  QWidget *FPaperBox = nullptr, *FPreviewArea = nullptr;
  QPushButton *FPrev = nullptr, *FNext = nullptr, *FPrintButton = nullptr, *FCancel = nullptr;
};

// Closes an open print dialog (telling it "-"), opens a new one and shows it without blocking.
// Closes the open print dialog when it shows ADoc (any document when null): a dialog must not
// outlive the document it prints.
void FvClosePrintDialogOf(const TfvDocument* ADoc);

TfvPrintForm* FvShowPrintDialog(TfvDocument& ADoc, int32_t ACurrent, TfvPrintDone AOnDone, bool AFixedArrange,
                                TfvPrintArrange AArrange);
TfvPrintForm* FvPrintDialog();
QStringList FvPrintPaperNames();
// Outside 0..4: A4.
void FvPrintPaperSize(int AIndex, double& AWidth, double& AHeight);
// The sheet as a white bitmap at ADpi.
QImage ZrRenderPageBitmap(const TzrRenderedPage& APage, float ADpi);
// Prints AReport-to-be under the busy window: the sheets of APages, a step per sheet drawn.
// Raises what building and printing raise; EzrCancelled when stopped in the busy window.
void FvRunPrintJob(TfvDocument& ADoc, const std::vector<int32_t>& APages, const TfvPrintLayout& ALayout,
                   const TzrPrintSettings& ASettings);
