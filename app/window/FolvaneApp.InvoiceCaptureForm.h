#pragma once
// The capture form: turns an ordinary PDF invoice into an e-invoice. It recognises the PDF,
// shows every header field with its state beside a page view of the PDF, lets the user type or
// pick values in the PDF, edits positions (TfvLineEditForm) and invoice-level allowances, keeps
// drafts and supplier templates, runs OCR, checks the data for the chosen target and writes the
// e-invoice, which it hands to the main window through a TfvOpenProc.
//
// Ownership: the form owns its document, capture result and layout; a modal form is freed by
// FvShowInvoiceCapture, a non-modal one by its caller. Errors: construction (loading, recognition)
// raises to the caller; later actions raise to the application's handler and the form keeps its
// data. UI thread only.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TfvDocument;
class TfvPageView;

// Hands a produced e-invoice (path and bytes) to the main window.
using TfvOpenProc = std::function<void(const QString& AFileName, const QByteArray& ABytes)>;

// "380 – Rechnung"; an unknown code unchanged.
QString FvDocumentTypeLabel(const QString& ACode);
// "E – steuerfrei …"; the empty code without prefix; an unknown code unchanged.
QString FvVatCategoryLabel(const QString& ACode);
QString FvDefaultExemptionReason(const QString& ACode);
// Empty when unset; a numeric value as a German amount; otherwise the value text.
QString FvFieldDisplayText(const TeiField& AField);

// A report about an invoice that was not recognised well, as handed to the feedback service.
struct TfvCaptureReport {
  QString Subject;
  QString Description;
  std::vector<std::pair<QString, QString>> Context;
  QString AttachmentName;
  QByteArray Attachment;  // empty when the PDF is over the attachment limit
};
inline constexpr qint64 kFvReportAttachmentLimit = 10485760;

// The report about a capture: AFileName is the captured file (may be empty), APages its page
// count, ATextLayer whether its layout holds text.
TfvCaptureReport FvBuildCaptureReport(const TeiExtractedInvoice& AExtract, TeiTarget ATarget, const QByteArray& AOriginal,
                                      const QString& AFileName, int APages, bool ATextLayer);
// The proposed draft file name: the PDF's name without folder and extension + ".rechnungsentwurf.json".
QString FvCaptureDraftName(const QString& AFileName);
// The OCR language choices: the installed languages, or "de" alone when there are none.
QStringList FvCaptureOcrChoices(const QStringList& AInstalled);

class TfvInvoiceCaptureForm : public QDialog {
public:
  // Loads the PDF and recognises it; raises what loading and recognition raise.
  TfvInvoiceCaptureForm(const QByteArray& AOriginal, const QString& APassword, const QString& AFileName,
                        TfvOpenProc AOpen, QWidget* AParent = nullptr);
  ~TfvInvoiceCaptureForm() override;

  TeiExtractedInvoice* Extract() const { return FExtract.get(); }
  TeiDocumentLayout* Layout() const { return FLayout.get(); }
  const QString& LastExport() const { return FLastExport; }
  TfvPageView* View() const { return FView; }
  TeiTarget Target() const;

  // Services outside the form; defaults: FvShowText, the report shown as text. F1 opens the
  // help through the program's key filter (FvHelpInstall), as in every dialog.
  std::function<void(const QString& ATitle, const QString& AText)> OnShowText;
  std::function<void(const TfvCaptureReport& AReport)> OnReport;

  // --- Test hooks (work on the live form)
  void TestSetField(TeiFieldKey AKey, const QString& AValue);
  int TestIssueCount(bool AErrorsOnly) const;
  QString TestExport(TeiTarget ATarget, const QString& AFileName);
  QString TestLineText(int AIndex) const;
  QString TestStateText(TeiFieldKey AKey) const;
  void TestConfirm(bool AValue);
  bool InReview(TeiFieldKey AKey) const;
  QString StatusText() const;
  QStringList IssueTexts() const;
  QString EditText(TeiFieldKey AKey) const;
  QListWidget* LinesList() const { return FLines; }
  QListWidget* AllowancesList() const { return FAllowances; }
  QListWidget* IssuesList() const { return FIssues; }
  QComboBox* TypeBox() const { return FTypeBox; }
  QComboBox* VatBox() const { return FVatBox; }
  QLineEdit* VatReasonEdit() const { return FVatReason; }
  QComboBox* TargetBox() const { return FTarget; }
  QComboBox* LineKeyBox() const { return FLineKeyBox; }

  // Refills every control from the result; recomputes states, frames and issues.
  void FillFields();
  void RefreshStates();

  // --- Actions (the buttons)
  void Check();
  void ExportInvoice();
  void TakeSelection(TeiFieldKey AKey);
  void StartPick(TeiFieldKey AKey);
  void ClickIssue(int ARow);
  void NewLine();
  void EditSelectedLine();
  void DeleteLine();
  void MergeLines();
  void SplitLine();
  void MoveLine(int ADelta);
  void StartLinePick();
  void TakeLineSelection(int AIndex, TeiLineKey AColumn);
  void NewAllowance();
  void DeleteAllowance();
  void SaveDraft();
  void LoadDraft();
  void SaveTemplate();
  void ManageTemplates();
  void RunOcr();
  void ApplyLayout(std::unique_ptr<TeiDocumentLayout> ALayout);
  // Builds the recognition report and hands it to OnReport.
  TfvCaptureReport BuildReport();
  void SendReport();

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;
  void done(int AResult) override;

private:
  void BuildWindow();
  void PlaceWindow();
  QWidget* AddRow(int AHeight);
  void AddHeading(const QString& ACaption);
  void AddFieldRow(TeiFieldKey AKey);
  QListWidget* AddListGroup(const QString& AHeading, int AHeight);
  QWidget* AddButtonRow();
  void BuildLineGroup();
  void BuildAllowanceGroup();
  void FillLines();
  void FillAllowances();
  void ShowIssues();
  void ShowSource(const TeiFieldSource& ASource);
  void ShowLineSource(int AIndex);
  void FieldChanged(TeiFieldKey AKey);
  void TypeChanged();
  void VatChanged();
  void VatReasonChanged();
  void FocusKey(TeiFieldKey AKey);
  void SelectionChanged();
  void Unconfirm();
  bool EditLine(TeiExtractedLine& ALine, const QString& ATitle);
  bool EditLineScripted(TeiExtractedLine& ALine, const QString& ATitle);
  void ReplaceExtract(std::unique_ptr<TeiExtractedInvoice> AExtract);
  int SelectedLine() const;
  QString BaseName() const;
  void SetStatus(const QString& AText);

  std::unique_ptr<TfvDocument> FDoc;
  QByteArray FOriginal;
  QString FPassword;
  QString FFileName;
  TfvPageView* FView = nullptr;
  std::unique_ptr<TeiExtractedInvoice> FExtract;
  std::unique_ptr<TeiDocumentLayout> FLayout;
  TfvOpenProc FOpen;
  QScrollArea* FScroll = nullptr;
  QVBoxLayout* FStackLayout = nullptr;
  std::array<QLineEdit*, kEiFieldKeyCount> FEdits{};
  std::array<QLabel*, kEiFieldKeyCount> FStates{};
  std::array<QFrame*, kEiFieldKeyCount> FFrames{};
  std::array<bool, kEiFieldKeyCount> FReview{};
  QComboBox* FTypeBox = nullptr;
  QComboBox* FVatBox = nullptr;
  QLineEdit* FVatReason = nullptr;
  QListWidget* FLines = nullptr;
  QListWidget* FAllowances = nullptr;
  QListWidget* FIssues = nullptr;
  QComboBox* FTarget = nullptr;
  QCheckBox* FConfirm = nullptr;
  QLabel* FStatus = nullptr;
  QPushButton* FTakeSelection = nullptr;
  QPushButton* FOcrButton = nullptr;
  TeiFieldKey FFocusKey = fkNumber;
  bool FHasFocusKey = false;
  TeiFieldKey FPickKey = fkNumber;
  bool FPicking = false;
  QComboBox* FLineKeyBox = nullptr;
  int FPickLine = -1;
  bool FPickingLine = false;
  bool FFilling = false;
  int FStack = 0;
  QString FLastExport;
};

// The position editor: one position's columns beside a page view of the capture's PDF.
class TfvLineEditForm : public QDialog {
public:
  TfvLineEditForm(TfvDocument* ADoc, TeiExtractedInvoice* AExtract, TeiExtractedLine* ALine, const QString& ATitle,
                  QWidget* AParent = nullptr);
  ~TfvLineEditForm() override;
  // Writes the inputs into the position.
  void Apply();
  void StartPick(TeiLineKey AKey);
  void SelectionChanged();

  QLineEdit* Edit(TeiLineKey AKey) const { return FEdits[AKey]; }
  QComboBox* UnitBox() const { return FUnitBox; }
  TfvPageView* View() const { return FView; }
  QString Hint() const;

private:
  void ShowLineSource();
  void SelectUnitText(const QString& AText);

  TfvDocument* FDoc;
  TeiExtractedInvoice* FExtract;
  TeiExtractedLine* FLine;
  TfvPageView* FView = nullptr;
  std::array<QLineEdit*, kEiLineKeyCount> FEdits{};
  QComboBox* FUnitBox = nullptr;
  QStringList FUnits;
  QLabel* FStatus = nullptr;
  TeiLineKey FPickKey = lkDescription;
  bool FPicking = false;
  std::array<TeiFieldSource, kEiLineKeyCount> FSources{};
  std::array<QString, kEiLineKeyCount> FSourceTexts;
  std::array<bool, kEiLineKeyCount> FPicked{};
};

// The list text of a position ("1  Beratung   2 HUR × 50,00 = (100,00)  19 %").
QString FvCaptureLineText(const TeiExtractedInvoice& AExtract, int AIndex);

// Shows the capture form for the document's PDF. Modal: shown, freed, nullptr returned;
// otherwise shown without a modal loop and returned, the caller owning it. Raises what the
// construction raises (the form is then never shown).
TfvInvoiceCaptureForm* FvShowInvoiceCapture(TfvDocument& ADoc, const QByteArray& AOriginal, const QString& APassword,
                                            TfvOpenProc AOpen, bool AModal);
