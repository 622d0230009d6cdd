#pragma once
// TfvMainForm: the program's one main window. A frameless window whose caption bar and
// borders the ribbon draws; it holds the ribbon with its backstage, the search and page bar,
// the docking manager with the document tabs and the side panels, and the status bar. Every
// user action ends as a command string handed to ExecuteCommand, which routes it by group.
//
// Ownership: the window owns its tabs (each tab owns its document; the tab's dock panel owns
// the page view), its controls and its logs. Errors of commands are shown in an error box and
// kept in LastError(); they never leave ExecuteCommand. Threads: UI thread only.

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/document/FolvaneApp.PageTools.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Host.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Security.h"
#include "pdf/pdfa/Folvane.PdfA.h"
#include "pdf/tools/Folvane.PageTools.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTime;
class QLabel;
class QLineEdit;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QSlider;
class QToolButton;
class TfvMainForm;
class TfvPageView;
class TOmbRibbon;
class TOmbRibbonBackstage;
class TOmbRibbonBackstageAction;
class TOmbRibbonBackstageSection;
class TOmbRibbonButton;
class TOmbRibbonGroup;
class TOmbRibbonLayout;
class TOmbRibbonMenuButton;
class TOmbRibbonPage;
class TOmbRibbonStatusBar;
class TOmbRibbonStyler;
class TombDockManager;
class TombDockPanel;
class TombToolBar;
struct TfvToolGesture;
struct TpdfMediaItem;
struct TpdfSigner;
class TpdfCertificate;
enum TpdfTextAlign : uint8_t;

// A silent cancel: ends a command without a message.
FV_DECLARE_EXCEPTION(EfvAbort, Exception);
// Raised by a group's handler for an action whose subsystem is not part of the program yet;
// the dispatcher answers it like an unknown group.
FV_DECLARE_EXCEPTION(EfvUnhandledCommand, Exception);

// --- Command strings -------------------------------------------------------------------------

// group[.action][:argument]: split at the first ":" and then at the first ".".
struct TfvCommandParts {
  QString Group;
  QString Action;
  QString Argument;
};
TfvCommandParts FvSplitCommand(const QString& ACommand);


// Colour words of the "color:" commands; any other word is red.
TpdfColor FvNamedColor(const QString& AName);
TpdfColor FvPdfColorOf(uint32_t AColor);         // 0xAARRGGBB, alpha ignored
uint32_t FvAlphaColorOf(const TfvAnnotStyle& AStyle);  // opaque, channels rounded halves to even
uint32_t FvAlphaColorOf(const TpdfColor& AColor);
// The colour of new highlights (the setting "annot.highlight", yellow by default).
TpdfColor FvHighlightColor();
void FvSetHighlightColor(const TpdfColor& AColor);

// Icon names the window's builders put on buttons, sections and actions: insertion order, no
// duplicates, empty names ignored.
void FvUseGlyph(const QString& AName);
QStringList FvUsedGlyphs();

// Whether a ribbon button of that command is enabled in the given state.
struct TfvCommandState {
  bool HasTab = false;
  bool IsPdf = false;        // the active document is of kind dkPdf
  bool HasInvoice = false;
  bool CanUndo = false;
  bool CanRedo = false;
  bool Encrypted = false;
  bool Speech = false;       // the system can read aloud (FvSpeechAvailable)
};
bool FvCommandEnabled(const QString& AKey, const TfvCommandState& AState);
// Commands whose subsystem is not part of the program yet (printing, help): the
// translated reason their disabled buttons show; empty for every other command. Such a command
// arriving from a key or a link does nothing.
QString FvUnbuiltCommandHint(const QString& ACommand);

// The permissions of a choice of the password form: "Alle Rechte" all eight, "Nur lesen" none,
// anything else (the preset "Lesen und drucken") print, copy, extract and high-quality print.
TpdfPermissions FvPermissionsOfChoice(const QString& AChoice);

// The command a key runs (empty: none). The window asks this table; tests give their own.
using TfvKeyTable = std::function<QString(int AKey, Qt::KeyboardModifiers AShift)>;
QString FvDefaultCommandForKey(int AKey, Qt::KeyboardModifiers AShift);

// --- The window ------------------------------------------------------------------------------

// One open document: its document (owned) and its page view (owned by its dock panel).
class TfvDocTab {
public:
  QString Id;  // "doc_" and the running number; also the id of its dock panel
  std::unique_ptr<TfvDocument> Doc;
  TfvPageView* View = nullptr;
  int32_t SigVersion = -1;
  QString SigSummary;
};

// What side panels and other windows may ask of the main window.
class TfvMainHost : public TfvHost {
public:
  explicit TfvMainHost(TfvMainForm* AForm) : FForm(AForm) {}
  TfvDocument* ActiveDocument() override;
  TfvPageView* ActiveView() override;
  void Execute(const QString& ACommand) override;
  void OpenData(const QString& AName, const QByteArray& AData) override;
  void ShowError(const QString& AText) override;

private:
  TfvMainForm* FForm;
};

// A handler of one command group: action and argument of the split command string.
using TfvCommandHandler = std::function<void(const QString& AAction, const QString& AArgument)>;

// The side panels of the window, in creation order.
enum TfvSidePanelKind {
  spStart, spThumbs, spOutline, spTags, spLayers, spPreview, spSearch, spAttachments, spAnnotations, spInvoice,
  spProperties
};
inline constexpr int kFvSidePanelCount = 11;
QString FvSidePanelId(TfvSidePanelKind AKind);
QString FvSidePanelCaption(TfvSidePanelKind AKind);  // translated

class TfvMainForm : public QWidget {
public:
  // ANormalStart: the start-up screen's steps are reported (false for --selftest and tests).
  explicit TfvMainForm(bool ANormalStart = false);
  ~TfvMainForm() override;

  // --- Commands ---
  void ExecuteCommand(const QString& ACommand);
  // Later subsystems add their groups here; a group not registered answers "Unbekannter Befehl".
  void RegisterCommandGroup(const QString& AGroup, TfvCommandHandler AHandler);
  const QStringList& CommandLog() const { return FCommandLog; }
  const QString& LastError() const { return FLastError; }
  void ClearLastError() { FLastError.clear(); }
  const QStringList& Exceptions() const { return FExceptions; }
  const QStringList& StartupLog() const { return FStartupLog; }
  // A line of another unit (the self-test) in the start-up log, as it is.
  void AddStartupLogLine(const QString& ALine) { FStartupLog.append(ALine); }
  void SetKeyTable(TfvKeyTable ATable) { FKeyTable = std::move(ATable); }
  // The window's exception handler for exceptions that reached the event loop.
  void LogException(const QString& AClassName, const QString& AMessage);

  // --- Tabs, opening, saving ---
  TfvDocTab* ActiveTab() const { return FActive; }
  int TabCount() const { return int(FTabs.size()); }
  TfvDocTab* Tab(int AIndex) const;  // raises EArgumentOutOfRange outside 0..count-1
  TfvDocTab* FindTab(const QString& AId) const;
  TfvDocTab* AddDocTab(std::unique_ptr<TfvDocument> ADocument);
  void SelectTab(TfvDocTab* ATab);
  void CloseTab(TfvDocTab* ATab);
  bool QuerySaveTab(TfvDocTab* ATab);
  void OpenFile(const QString& AFileName);
  void OpenBytes(const QString& AName, const QByteArray& AData, const QString& APassword);
  bool SaveDocument(TfvDocTab* ATab, bool ASaveAs);
  void ActivateDocument(TfvDocument* ADocument);
  // A new closable, read-only text panel in the document area ("text_" and the next number).
  void ShowTextPanel(const QString& ACaption, const QString& AText);
  // Opens the files of a command line (switches skipped), one after the other; errors shown.
  void OpenArguments(const QStringList& AArgs);

  // --- Conversions on a copy ---
  TfvDocument* RunConversion(const QString& ACaption, const QString& ASuffix, TfvDocument* ADoc,
                             const std::function<void(TfvDocument*)>& AWork, bool AOnMainThread = false);
  void FinishConversion(TfvDocument* ASource, TfvDocument* ATarget);
  // The copy's file name (folder of the document when it exists, else none; see RunConversion).
  static QString ConversionCopyName(const TfvDocument& ADoc, const QString& ASuffix, bool& AHasFolder);

  // --- Refreshes ---
  void UpdateStatus();
  void UpdateCaptions();
  void UpdateCommandStates();
  void UpdateToolButtons();
  void RefreshPanels(bool AForce);

  // --- Layout, style, display size ---
  void ResetLayout();
  void SwitchVisualStyle(TfvVisualStyle AStyle, bool AStore);
  void CommitDisplaySize();

  // --- Start-up, start arguments, dropped files ---
  // The first show's steps: finishing queued, state timer, start-up checks, the arguments,
  // listening for later starts.
  void FormShow(const QStringList& AArgs);
  void HandleStartArgs(const QStringList& AArgs);
  void ReceiveForwardedArgs(const QStringList& AArgs);
  void BringToFront();
  void StartupChecks();
  // Shows the legal terms for acceptance; declining ends the program.
  void LegalTimerTick();
  QTimer* LegalTimer() const { return FLegalTimer; }
  void FinishStartup();
  // The finishing text of the start-up screen after FinishStartup (for tests).
  const QString& StartupFinishText() const { return FStartupFinishText; }
  // Delayed steps of start arguments; the default is a single-shot timer, tests keep the steps.
  using TfvDelayQueue = std::function<void(int AMs, std::function<void()> AStep)>;
  void SetDelayQueue(TfvDelayQueue AQueue) { FDelay = std::move(AQueue); }
  // Runs the step AMs from now on the UI thread (through the delay queue when one is set).
  void Delay(int AMs, std::function<void()> AStep);
  // The window has agreed to close.
  bool Closing() const { return FClosing; }
  bool NormalStart() const { return FNormalStart; }
  // The dragged files that would open: .pdf, .xml, .xsig, .p7m (any case) that exist as files.
  static QStringList AcceptedDropFiles(const QMimeData* AData);
  Qt::DropAction DragOver(const QMimeData* AData);
  void DragDrop(const QMimeData* AData);

  // --- Closing and window state ---
  void RestorePlacement();
  void RestoreLayout();
  void SaveWindowState();
  // The close question road; true when the window may close.
  bool FormCloseQuery();
  QTimer* StateTimer() const { return FStateTimer; }

  // --- View: reading mode, presentation, split view, help topic ---
  void SetReadingMode(bool AOn);
  bool ReadingMode() const { return FReading; }
  void StartPresentation();
  QWidget* Presentation() const { return FPresent; }
  TfvPageView* PresentationView() const;
  void ToggleSplitView();
  const QString& SplitId() const { return FSplitId; }
  TfvPageView* SplitView() const;
  QString ContextHelpTopic() const;
  // The about box and a backstage section shown as a dialog; links and tiles chosen there run
  // as commands on this window once the dialog is gone.
  void RibbonAboutClick();
  void RibbonMacSectionClick(TOmbRibbonBackstageSection* ASection, bool& AHandled);
  // Runs a command chosen in another window (about box, section dialog, help chat).
  std::function<void(const QString&)> CommandProc();

  // --- Parts for tests and the self-test ---
  TOmbRibbon* Ribbon() const { return FRibbon; }
  TOmbRibbonBackstage* BackstageView() const { return FBackstage; }
  TOmbRibbonStatusBar* StatusBar() const { return FStatus; }
  TombDockManager* Dock() const { return FDock; }
  TombToolBar* SearchBar() const { return FBar; }
  QLineEdit* SearchEdit() const { return FSearch; }
  QLabel* SearchInfo() const { return FSearchInfo; }
  QLineEdit* PageEdit() const { return FPageEdit; }
  QLabel* PageCountLabel() const { return FPageCount; }
  QComboBox* ZoomCombo() const { return FZoomCombo; }
  QSlider* DisplaySizeTrack() const { return FZoomTrack; }
  QLabel* DisplaySizeLabel() const { return FZoomLabel; }
  QComboBox* DesignCombo() const { return FDesignCombo; }
  const QHash<QString, TOmbRibbonButton*>& Buttons() const { return FButtons; }
  const QHash<QString, TOmbRibbonButton*>& ToolButtons() const { return FToolButtons; }
  TOmbRibbonMenuButton* SaveButton() const { return FSaveButton; }
  TOmbRibbonMenuButton* PrintButton() const { return FPrintButton; }
  TOmbRibbonMenuButton* ColorButton() const { return FColorButton; }
  const TfvAnnotStyle& AnnotStyle() const { return FStyle; }
  QWidget* SidePanel(TfvSidePanelKind AKind) const { return FSidePanels[AKind]; }
  bool LayoutRestored() const { return FLayoutRestored; }
  const QRect& NormalBounds() const { return FNormalBounds; }
  // The user accepted a restart (after a change of language); the start road starts anew.
  bool RestartAfterClose() const { return FRestartAfterClose; }

protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  friend class TfvMainHost;
  void StartupLogLine(const QString& AStep);
  void ArrangeContent();

  // Ribbon, backstage, search bar.
  void BuildBackstage();
  void BuildRibbon();
  void BuildSearchBar();
  TOmbRibbonPage* AddRibbonPage(const QString& ACaption);
  TOmbRibbonGroup* AddRibbonGroup(TOmbRibbonPage* APage, const QString& ACaption);
  TOmbRibbonButton* AddRibbonButton(TOmbRibbonGroup* AGroup, const QString& ACaption, const QString& AGlyph,
                                    const QString& ACommand, bool ALarge = false);
  TOmbRibbonMenuButton* AddRibbonMenuButton(TOmbRibbonGroup* AGroup, const QString& ACaption, const QString& AGlyph,
                                            const std::vector<std::pair<QString, QString>>& AEntries);
  TOmbRibbonBackstageSection* AddBackstageSection(const QString& ACaption, const QString& ATitle,
                                                  const QString& ADescription, const QString& AGlyph);
  TOmbRibbonBackstageAction* AddBackstageAction(TOmbRibbonBackstageSection* ASection, int AY, const QString& ACaption,
                                                const QString& AGlyph, const QString& ADescription,
                                                const QString& ACommand);
  void BuildOptions(TOmbRibbonBackstageSection* ASection);
  void BuildInfoSection();
  bool PresentKeyDown(QKeyEvent* AEvent);
  void EndRibbonLoading();
  void RibbonButtonClick(QObject* ASender, const QString& ACommand);
  void AddBarButton(const QString& AHint, const QString& AGlyph, const QString& ACommand);
  void SearchKey(QKeyEvent* AEvent, bool& AHandled);
  void PageEditKey(QKeyEvent* AEvent, bool& AHandled);
  void ZoomComboChange();
  // A zoom typed into the zoom box ("150", "150 %"); anything else shows the current zoom again.
  void ZoomTyped();
  // The page box's text; the box widens to what it must show (a label with its number).
  void SetPageBoxText(const QString& AText);
  QString FSearchedText;  // the text of the hits the active view holds

  // Display size and style.
  void BuildDisplaySize();
  void ApplyDisplaySize();
  void UpdateDisplaySizeLabel();
  void ApplyVisualStyle(TfvVisualStyle AStyle, bool AStore);

  // Dock panels.
  void BuildPanels();
  void DockPanelActivated(TombDockPanel& APanel);
  void DockPanelClose(TombDockPanel& APanel, bool& ACanClose);
  void DockPanelClosed(TombDockPanel& APanel);
  void ProcessPendingClose();
  void DocChanged(TfvDocument* ADocument);
  void ViewPageChange(TfvPageView* AView);
  void ViewZoomChange(TfvPageView* AView);

  // Tags, bookmarks, pages and the shortcut editor.
  void RegisterPageGroups();
  void CmdTags(const QString& AAction);
  void CmdOutline(const QString& AAction);
  void CmdPages(const QString& AAction);
  std::shared_ptr<struct TfvPanelQueries> FPanelQueries;

  // Dispatcher and its own groups.
  // --- Signing and page layout commands ("sign", "layout") ---
public:
  // The ID list of the signing dialog: store captions, the remembered file when it exists,
  // then the entry that asks for another file.
  static QStringList SignIdList(const QStringList& AStoreCaptions, const QString& ARememberedFile);
  static QStringList SignLevelChoices();  // translated, in the order of TpdfSigLevel from slBB
  static QStringList CertifyChoices();    // translated, in the order of TpdfCertifyLevel from clNoChanges
  static QString SignAppearanceText(const QString& ASigner, const QDateTime& ANow, const QString& AReason,
                                    const QString& ALocation);
  // The entry of the ID list to preset from "sign.idindex": the SHA-256 fingerprint of the last
  // signer's certificate found among the store's (AStoreFingerprints, in list order), else the
  // remembered file's entry when listed; an older stored list position is still honoured.
  static int SignIdPreset(const QStringList& AList, const QStringList& AStoreFingerprints);
  static QString SignIdFingerprint(const TpdfCertificate& ACert);
  // Stores the signer's fingerprint as "sign.idindex" (not saved).
  static void RememberSignId(const TpdfSigner& ASigner);
  // The digital IDs a signing form offers (the store's, the remembered ID file, another file)
  // and the signer of the one chosen; key material is released with the object.
  class TSignIdChoice {
  public:
    TSignIdChoice();
    ~TSignIdChoice();
    TSignIdChoice(const TSignIdChoice&) = delete;
    TSignIdChoice& operator=(const TSignIdChoice&) = delete;
    const QStringList& List() const;
    QString Preset() const;
    // The signer of the chosen entry (asking for the file of "another file"); false when the
    // user cancelled that question. An entry outside the list raises.
    bool Signer(const QString& AChosen, const QString& APassword, TpdfSigner& ASigner);

  private:
    struct TData;
    std::unique_ptr<TData> F;
  };
  // The signing dialog; a zero rectangle signs invisibly.
  void SignAt(TfvDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect, bool ACertify);
  // Writes signed (or extended) bytes to the document's file or one the user chooses and
  // reloads the document from them as one undo step; false when the user cancelled.
  bool SaveSignedBytes(TfvDocument& ADoc, const QByteArray& AData, bool AAlwaysAsk);
  // A typed number, "," read as ".", AFallback when it is none; LayoutInt truncates.
  static double LayoutNumber(const QString& AText, double AFallback);
  static int32_t LayoutInt(const QString& AText, int32_t AFallback);
  static std::vector<TpdfPageLabelRange> LayoutLabelRanges(int32_t AFromPage, TpdfPageLabelStyle AStyle,
                                                           const QString& APrefix, int32_t AStartNumber, bool AReplace,
                                                           int32_t APageCount);

private:
  void RegisterSignLayoutGroups();
  void CmdSign(const QString& AAction);
  void CmdLayout(const QString& AAction);
  // Prepress, layers and form fields; optimising, certificate encryption, comparison, export.
  void RegisterPrepressGroups();
  void CmdPrepress(const QString& AAction);
  void CmdLayers(const QString& AAction);
  void CmdFormFields(const QString& AAction);
  void OptimizeDocument(TfvDocument& ADoc);
  void EncryptWithCertificate(TfvDocument& ADoc);
  bool OpenWithDigitalId(const QString& AFileName, const QByteArray& AData);
  void CompareDocument(TfvDocument& ADoc);
  void ExportDocument(TfvDocument& ADoc);
  bool SaveEncryptedBytes(TfvDocument& ADoc, const QByteArray& ABytes);
  // Media, attachments, batch actions, scanning, text recognition, content editing and
  // accessibility (FolvaneApp.CmdMedia.cpp, FolvaneApp.CmdContent.cpp, FolvaneApp.CmdActions.cpp).
public:
  void MediaClicked(int32_t APage, int32_t AAnnotNum);
  void EditContentAt(TfvDocument& ADoc, TfvPageView& AView, const TfvToolGesture& AGesture);
  void TextEdited(int32_t APage, const TpdfPoint& APoint, const QString& AText, float ASize, TpdfTextAlign AAlign);
  void TextEditEnded();
  void OcrDocument(TfvDocument& ADoc);
  void MakeAccessible(TfvDocument& ADoc);

private:
  void RegisterMediaGroups();
  void WireContentEvents(TfvPageView* AView);
  void CmdMedia(const QString& AAction);
  void CmdAttachments(const QString& AAction);
  void CmdActions(const QString& AAction);
  void CmdContentDocument(const QString& AAction, const QString& AArgument, const TfvCommandHandler& AOther);
  void SaveMedia(const TpdfMediaItem& AItem);
  void ScanToPdf();
  QString SelectedAttachment(TfvDocument& ADoc);
  // Tools, comments and search (FolvaneApp.CmdComments.cpp).
  void RegisterCommentGroups();
  void ConnectCommentEvents(TfvPageView* AView);
  void GuardedViewEvent(const std::function<void()>& AWork);
  void SetTool(TfvTool ATool);
  void CmdTool(const QString& AArgument);
  void CopySelection();
  void ShowPanel(const QString& APanelId);
  void CmdSearch(const QString& AAction);
  bool SelectedAnnotation(int32_t& APage, int32_t& ANum);
  void CmdComments(const QString& AAction);
  void EditAnnotation();
  void DeleteAnnotation();
  void AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY);
  void AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect);
  void FieldChanged(const QString& AName, const QString& AValue, bool AToggle);
  void ViewGesture(TfvPageView* ASender, const TfvToolGesture& AGesture);
  void FieldToolDialog(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect);
  std::function<bool(int32_t& APage, int32_t& ANum)> FPanelAnnotSelection;
  std::function<void(bool AIndex)> FPanelSearch;
  std::function<QWidget*(const QString& AText)> FCreateTextPanel;
  std::function<void(const QStringList& AFiles)> FPanelSetRecent;
  TOmbRibbonBackstageSection* FOpenSection = nullptr;
  QLabel* FRecentCaption = nullptr;
  std::vector<QPointer<TOmbRibbonBackstageAction>> FRecentActions;

  // E-invoice commands, the automatic capture of printed invoices and the capture settings.
public:
  // A caller-owned PDF document: the written e-invoice's full name, or empty. Without a file
  // written and with ADialog, the document moves into a new tab (ADoc becomes empty) and the
  // capture form opens for it.
  QString CaptureInvoiceAuto(std::unique_ptr<TfvDocument>& ADoc, bool ADialog);
  // The same for a document that a tab already shows (its tab is activated for the form).
  QString CaptureInvoiceAuto(TfvDocument& ADoc, bool ADialog);
  void ShowInvoiceSettings();
  // The four pages of a new invoice (or of one made from AInvoice); the file is saved and
  // opened in a new tab.
  void InvoiceWizard(const TeiInvoice* AInvoice);
  // The invoice actions without a document: "batch", "sign" and "verifysig".
  void BatchValidateInvoices();
  void SignInvoiceXml();
  void CheckInvoiceSignature();
  // The signature kinds offered for an invoice XML, the first preset.
  static QStringList InvoiceSignKinds(const QByteArray& AXml);
  // The proposed name of the signed copy of ASource.
  static QString SignedInvoiceName(const QString& ASource, bool ACades, bool AFacturae);
  // The report of "verifysig" on a file's bytes (CAdES, DER or Base64, or an XML signature).
  static QString InvoiceSignatureText(const QByteArray& ABytes);

private:
  void RegisterInvoiceGroups();
  // The delayed step of a printed invoice from the start arguments; frees what nobody holds.
  void CapturePrintedInvoice(std::unique_ptr<TfvDocument>& ADoc);
  void CmdInvoice(const QString& AAction);
  QString CaptureInvoice(TfvDocument& ADoc, bool ADialog, const std::function<void()>& AShow);
  void InvoiceEmbed(TfvDocument& ADoc);
  void InvoiceValidate(TfvDocument& ADoc);
  void InvoiceSaveXml(TfvDocument& ADoc);
  void InvoiceReport(TfvDocument& ADoc);
  void InvoiceConvert(TfvDocument& ADoc);
  void InvoiceVisual(TfvDocument& ADoc);
  void RegisterOwnGroups();
  bool KeyDown(QKeyEvent* AEvent);
  TfvDocument& RequireDocument();
  TfvPageView& RequireView();
  void CmdFile(const QString& AAction, const QString& AArgument);
  void CmdDocument(const QString& AAction, const QString& AArgument);
  void CmdEdit(const QString& AAction);
  void CmdView(const QString& AAction, const QString& AArgument);
  void CmdColor(const QString& AArgument, bool& ACancelled);
  void SavePdfACopy();
  void PrintNow();
  static void ReportPrintResult(const QString& AResult);
  void EncryptDocument(TfvDocument& ADoc);
  // "doc.fromimages": picture files chosen by the user become a new, unsaved document.
  void DocumentFromImages();
  // "doc.redactsearch": terms and patterns asked for, then removed from the document.
  void RedactSearch(TfvDocument& ADoc);
  void SetAnnotColor(const TpdfColor& AColor);
  void AddRecentFile(const QString& AFileName);
  // Hands the stored recent list to the start page and to the backstage's "Öffnen" section.
  void ShowRecentFiles();

  std::unique_ptr<TfvMainHost> FHost;
  TOmbRibbon* FRibbon = nullptr;
  TOmbRibbonStyler* FStyler = nullptr;
  TOmbRibbonBackstage* FBackstage = nullptr;
  TOmbRibbonStatusBar* FStatus = nullptr;
  TOmbRibbonLayout* FFrame = nullptr;
  QWidget* FLine = nullptr;
  TombToolBar* FBar = nullptr;
  QLineEdit* FSearch = nullptr;
  QLabel* FSearchInfo = nullptr;
  QLineEdit* FPageEdit = nullptr;
  QLabel* FPageCount = nullptr;
  QComboBox* FZoomCombo = nullptr;
  QWidget* FZoomPanel = nullptr;
  QSlider* FZoomTrack = nullptr;
  QLabel* FZoomLabel = nullptr;
  QToolButton* FZoomMinus = nullptr;
  QToolButton* FZoomPlus = nullptr;
  bool FZoomSync = false;
  QTimer FZoomTimer;
  QWidget* FScale = nullptr;
  QRect FNormalBounds;  // the bounds in the normal state, for the saved window state
  bool FLayoutRestored = false;
  TombDockManager* FDock = nullptr;
  QComboBox* FDesignCombo = nullptr;
  QComboBox* FLangCombo = nullptr;
  QStringList FLangTags;
  bool FThemeUpdating = false;
  std::vector<std::unique_ptr<TfvDocTab>> FTabs;
  TfvDocTab* FActive = nullptr;
  int32_t FNextId = 0;
  QWidget* FSidePanels[kFvSidePanelCount] = {};
  std::function<void(bool)> FPanelRefresh;
  std::function<void(int32_t)> FPanelPageChanged;
  QHash<QString, TOmbRibbonButton*> FToolButtons;
  QHash<QString, TOmbRibbonButton*> FButtons;
  std::vector<std::pair<TOmbRibbonPage*, TOmbRibbonGroup*>> FLoadingGroups;  // groups not yet on their page
  TfvAnnotStyle FStyle;
  TOmbRibbonMenuButton* FColorButton = nullptr;
  TOmbRibbonMenuButton* FPrintButton = nullptr;
  TOmbRibbonMenuButton* FSaveButton = nullptr;
  bool FClosing = false;
  bool FRestartAfterClose = false;
  QCheckBox* FAskOnQuitCheck = nullptr;
  QCheckBox* FConvertCopyCheck = nullptr;
  QString FLastError;
  QStringList FCommandLog;
  QStringList FPendingClose;
  QTimer FCloseTimer;
  QStringList FExceptions;
  QStringList FStartupLog;
  bool FNormalStart = false;
  QHash<QString, TfvCommandHandler> FGroups;
  TfvKeyTable FKeyTable = &FvDefaultCommandForKey;
  // Start-up and window state.
  QTimer* FStateTimer = nullptr;
  QString FStateLast;
  QStringList FPendingArgs;
  QTimer* FPendingTimer = nullptr;
  QTimer* FLegalTimer = nullptr;
  QStringList FStartupOpened;
  QString FStartupFinishText;
  bool FStartArgsRunning = false;
  bool FQuitConfirmed = false;
  TfvDelayQueue FDelay;
  // View.
  bool FReading = false;
  int FSpeech = -1;  // FvSpeechAvailable, asked once: -1 not yet, 0 no, 1 yes
  QPointer<QWidget> FPresent;
  QPointer<TfvPageView> FPresentView;
  QString FSplitId;
  QPointer<TfvPageView> FSplitView;
  TpdfAFlavour FLastFlavour = TpdfAFlavour::Make(3, u'B');
};
