#pragma once
// The side panels of the main window and the host through which they reach it. A panel never
// sees the window: it asks its TfvHost for the active document and page view, sends command
// strings and reports errors. Every panel keeps which document and Version it showed last, so
// the window may call Refresh(false) as often as it likes; only a change rebuilds.
//
// Engines that are not in the tree yet (layers, inks, structure tree, search index) are read
// through the sources of app/document/FolvaneApp.PanelSources.h.
//
// Ownership: the host and the sources outlive the panels; a panel owns its widgets and what it
// read at its last refresh. Errors: an Exception escaping a rebuild goes to the host's
// ShowError. Threads: UI thread only; the search panel's folder runs have their own worker,
// stopped and joined when the panel goes.

#include "app/document/FolvaneApp.PageRender.h"
#include "app/document/FolvaneApp.PanelSources.h"
#include "app/panels/FolvaneApp.PanelFill.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Host.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/pdfa/Folvane.Attachments.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TfvDocument;
class TfvPageView;
class TombToolBar;
class TombToolButton;
class TpdfRenderer;

// --- Host and base ---------------------------------------------------------------------------

// Dialogs the panels need from the window; defaults are plain Qt dialogs.
struct TfvPanelServices {
  // Folder chooser: false when cancelled; AFolder is the start and the answer.
  std::function<bool(const QString& ATitle, QString& AFolder)> SelectFolder;
  std::function<void(const QString& AText)> Info;
};

// The "tag string" of a clickable element: a command, for toolbar buttons "|" and a glyph.
QString FvTagString(const QWidget* AWidget);
void FvSetTagString(QWidget* AWidget, const QString& ATag);

// Paints the named icon, centred and snapped to device pixels, into ARect; nothing for an
// empty or unknown name.
void FvDrawGlyph(const QWidget* AControl, QPainter* ACanvas, const QRectF& ARect, const QString& AGlyph,
                 uint32_t AColor, double AOpacity);

class TfvPanel : public QWidget, public IfvThemeClient {
public:
  TfvPanel(QWidget* AParent, TfvHost* AHost);
  ~TfvPanel() override;

  // Rebuilds unless the active document and its Version are the ones shown (or AForce). A
  // panel that waits while hidden only notes the change then and rebuilds when it is shown.
  void Refresh(bool AForce);
  void SetWaitWhileHidden(bool AValue) { FWaitWhileHidden = AValue; }
  bool RebuildPending() const { return FPending; }
  void ApplyTheme(const TfvPalette& APalette) override;

  TombToolBar* Bar() const { return FBar; }
  TfvHost* Host() const { return FHost; }
  const TfvPalette& PanelPalette() const { return FPalette; }
  int32_t ShownVersion() const { return FShownVersion; }
  const TfvPanelServices& Services() const { return FServices; }
  void SetServices(TfvPanelServices AServices);

protected:
  virtual void DoRefresh() = 0;
  void showEvent(QShowEvent* AEvent) override;
  TombToolButton* AddToolButton(const QString& AGlyph, const QString& AHint, const QString& ACommand);
  // Keeps the next refresh from rebuilding after the panel changed the document itself.
  void MarkShown(TfvDocument* ADocument);
  QVBoxLayout* Column() const { return FColumn; }

  TfvHost* FHost;
  TfvPalette FPalette;

private:
  TombToolBar* FBar = nullptr;
  QVBoxLayout* FColumn = nullptr;
  const TfvDocument* FShownDoc = nullptr;
  int32_t FShownVersion = -1;
  TfvPanelServices FServices;
  bool FWaitWhileHidden = false;
  bool FPending = false;
};

// --- Thumbnails ------------------------------------------------------------------------------

using TfvThumbRenderer = std::function<QImage(TfvDocument& ADocument, int32_t APage, double AScale)>;

class TfvThumbPanel : public TfvPanel {
public:
  TfvThumbPanel(QWidget* AParent, TfvHost* AHost);
  ~TfvThumbPanel() override;

  void SelectPage(int32_t AIndex, bool AAdd);
  std::vector<int32_t> SelectedPages() const;
  void CurrentPageChanged(int32_t AIndex);
  int32_t RenderedCount() const { return int32_t(FImages.size()); }
  const TfvDocument* ImagesDocument() const { return FImagesDoc; }

  // One step of the render timer (public so tests drive it without waiting). Thumbnails are
  // rendered by a worker thread with its own copy of the document, one page at a time; a
  // renderer set with SetRenderer runs on this thread instead.
  void RenderTick();
  bool TimerActive() const { return FTimer.isActive(); }
  // A page is being rendered by the worker; its result comes through the event queue.
  bool Waiting() const { return FRequested >= 0; }
  void SetRenderer(TfvThumbRenderer ARenderer) { FRenderer = std::move(ARenderer); }
  void SetBusyQuery(std::function<bool()> AQuery) { FBusyQuery = std::move(AQuery); }
  // Bytes of rendered images kept; pages farthest from view go first, pages on screen never.
  void SetByteBudget(int64_t ABytes) { FBudget = ABytes; }
  int64_t ByteBudget() const { return FBudget; }
  int64_t CacheBytes() const { return FBytes; }
  int64_t PeakBytes() const { return FPeakBytes; }
  int64_t RenderCount() const { return FRenders; }
  bool HasEntry(int32_t APage) const { return FImages.count(APage) != 0; }
  const std::map<int32_t, QImage>& Images() const { return FImages; }

  const std::vector<QRectF>& Rects() const { return FRects; }
  double ScrollPos() const;
  void SetScrollPos(double AValue);
  double ScrollMax() const;  // highest scroll position
  double BoxWidth() const;
  double BoxHeight() const;
  // Thumbnail width for a paint box width.
  static double ThumbWidth(double ABoxWidth);
  // Rectangle size of a page of view size W x H at thumbnail width T.
  static QSizeF ThumbSize(double T, double W, double H);

protected:
  void DoRefresh() override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  class TBox;
  friend class TBox;
  bool Stale(const TfvDocument* ADoc) const;
  void ClearCache();
  void LayoutPages();
  void Paint(QPainter& APainter);
  void MouseDown(const QPointF& APos, bool ACtrl);
  void Wheel(int ADelta);
  bool OnScreen(int32_t APage) const;
  void Evict();
  // Empties the cache for ADoc's current version and gives the worker that version.
  void NewSource(TfvDocument* ADoc);
  void Store(int32_t APage, QImage AImage);
  void OnRendered(const TfvRenderResult& AResult);

  TBox* FBox = nullptr;
  QScrollBar* FScroll = nullptr;
  std::map<int32_t, QImage> FImages;
  std::vector<QRectF> FRects;
  std::vector<int32_t> FSelected;
  QTimer FTimer;
  int32_t FImagesVersion = -1;
  const TfvDocument* FImagesDoc = nullptr;
  TfvThumbRenderer FRenderer;  // empty: the worker renders
  std::unique_ptr<TfvPageRenderWorker> FWorker;
  int32_t FSource = 0;      // raised with each new worker source; results of older ones are dropped
  int32_t FRequested = -1;  // the page the worker renders
  std::function<bool()> FBusyQuery;
  int64_t FBudget = int64_t(32) << 20;
  int64_t FBytes = 0;
  int64_t FPeakBytes = 0;
  int64_t FRenders = 0;
  bool FLayoutPending = false;  // a layout waited for a busy worker
  bool FEstimated = false;  // laid out from the view's estimate (see LayoutPages)
};

// --- Bookmarks and tags ----------------------------------------------------------------------

class TfvOutlinePanel : public TfvPanel {
public:
  TfvOutlinePanel(QWidget* AParent, TfvHost* AHost);
  ~TfvOutlinePanel() override;

  const TpdfOutlineItem* Root() const { return FRoot.get(); }
  TpdfOutlineItem* SelectedItem() const;
  void SelectIndex(int32_t AIndex);
  int32_t ItemCount() const { return int32_t(FFlat.size()); }
  QTreeWidget* Tree() const { return FTree; }
  // The click on the selected bookmark.
  void ActivateSelected();
  // An opened file's bookmarks are read by a worker: empty until it delivers.
  bool Filling() const { return FFill.Running(); }
  void WaitFilled() { FFill.Wait(); }

protected:
  void DoRefresh() override;

private:
  void Fill(QTreeWidgetItem* AParent, TpdfOutlineItem& AItem);
  void Show(std::unique_ptr<TpdfOutlineItem> ARoot);
  QTreeWidget* FTree = nullptr;
  std::unique_ptr<TpdfOutlineItem> FRoot;
  std::vector<QTreeWidgetItem*> FFlat;
  TfvPanelFill FFill{this};
};

class TfvTagsPanel : public TfvPanel {
public:
  TfvTagsPanel(QWidget* AParent, TfvHost* AHost);
  ~TfvTagsPanel() override;

  TfvStructTree* Tree() const { return FStruct.get(); }
  TfvStructElement* SelectedElement() const;
  void SelectElement(const TfvStructElement* AElement);
  int32_t ItemCount() const { return int32_t(FFlat.size()); }
  QTreeWidget* TreeWidget() const { return FTree; }
  bool EmptyHintVisible() const;
  void ActivateSelected();
  // The tree item text of an element.
  static QString ItemText(const TfvStructElement& AElement);

protected:
  void DoRefresh() override;

private:
  void Fill(QTreeWidgetItem* AParent, TfvStructElement& AElement, int32_t ADepth);
  QTreeWidget* FTree = nullptr;
  QLabel* FEmpty = nullptr;
  std::unique_ptr<TfvStructTree> FStruct;
  std::vector<std::pair<QTreeWidgetItem*, TfvStructElement*>> FFlat;
};

// --- Search ----------------------------------------------------------------------------------

class TfvSearchPanel : public TfvPanel {
public:
  TfvSearchPanel(QWidget* AParent, TfvHost* AHost);
  ~TfvSearchPanel() override;

  void SetQuery(const QString& AText);
  int32_t HitCount() const { return int32_t(FHits.size()); }
  const std::vector<TfvPanelSearchHit>& Hits() const { return FHits; }
  // Current document: at once. Folder: starts a worker run (one at a time) and returns.
  void RunSearch();
  void BuildIndex();
  // Stops a folder run; its results are dropped.
  void Cancel();
  bool Running() const { return FWorker.joinable() && !FDone; }
  // Waits on the UI thread's event loop until the run has delivered (tests and shutdown).
  void WaitForRun();
  void SetScope(int32_t AIndex);
  int32_t Scope() const;
  void SetOptions(bool AWhole, bool ACase, bool AMore);
  QListWidget* List() const { return FList; }
  QString InfoText() const;
  QString ProgressText() const;
  const QString& Folder() const { return FFolder; }
  // The click on row AIndex.
  void ActivateRow(int32_t AIndex);

protected:
  void DoRefresh() override {}

private:
  void StartWorker(std::function<void()> AWork);
  void Progress(int32_t ADone, int32_t ATotal);
  void Finished(uint64_t AGeneration);
  void RebuildList();
  TfvSearchOptions Options() const;

  QLineEdit* FQuery = nullptr;
  QComboBox* FScope = nullptr;
  QCheckBox* FWhole = nullptr;
  QCheckBox* FCase = nullptr;
  QCheckBox* FMore = nullptr;
  QListWidget* FList = nullptr;
  QLabel* FInfo = nullptr;
  QWidget* FRunBar = nullptr;
  QLabel* FProgress = nullptr;
  QPushButton* FCancelButton = nullptr;
  std::vector<TfvPanelSearchHit> FHits;
  QString FFolder;
  bool FFolderRun = false;  // the hits of the last run came from a folder
  QString FLastQuery;

  // Worker state: the run's results wait under the lock until the UI thread takes them.
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FDone{true};
  std::atomic<uint64_t> FGeneration{0};
  std::mutex FLock;
  std::vector<TfvPanelSearchHit> FPending;
  QString FPendingError;
  QString FPendingInfo;
};

// --- Output preview --------------------------------------------------------------------------

class TfvPreviewPanel : public TfvPanel {
public:
  TfvPreviewPanel(QWidget* AParent, TfvHost* AHost);

  QCheckBox* OnBox() const { return FOn; }
  QCheckBox* OverprintBox() const { return FOverprint; }
  QCheckBox* LimitOnBox() const { return FLimitOn; }
  QLineEdit* LimitEdit() const { return FLimit; }
  QListWidget* List() const { return FList; }
  QString InfoText() const;
  void Measure();
  static QString InkDisplayName(const QString& AInk);
  // "," read as "."; ADefault when the text is no number.
  static double LimitValue(const QString& AText, double ADefault);

protected:
  void DoRefresh() override;

private:
  void UpdateChecks(TfvDocument& ADoc, const QStringList& AInks);
  void LimitChanged();

  QCheckBox* FOn = nullptr;
  QCheckBox* FOverprint = nullptr;
  QListWidget* FList = nullptr;
  QCheckBox* FLimitOn = nullptr;
  QLineEdit* FLimit = nullptr;
  QLabel* FInfo = nullptr;
  bool FBuilding = false;
  bool FChanging = false;
};

// --- Layers, attachments, comments -----------------------------------------------------------

class TfvLayersPanel : public TfvPanel {
public:
  TfvLayersPanel(QWidget* AParent, TfvHost* AHost);
  int32_t SelectedLayer() const;
  QListWidget* List() const { return FList; }
  bool EmptyHintVisible() const;

protected:
  void DoRefresh() override;

private:
  QListWidget* FList = nullptr;
  QLabel* FEmpty = nullptr;
  std::vector<TfvLayer> FLayers;
  bool FBuilding = false;
};

class TfvAttachPanel : public TfvPanel {
public:
  TfvAttachPanel(QWidget* AParent, TfvHost* AHost);
  QString SelectedName() const;
  void SelectIndex(int32_t AIndex);
  int32_t Count() const;
  QListWidget* List() const { return FList; }
  static QString RowText(const TpdfAttachment& AItem);

protected:
  void DoRefresh() override;

private:
  QListWidget* FList = nullptr;
  std::vector<TpdfAttachment> FItems;
};

// The comments of every page (links, form fields and popups left out), read in batches by a
// worker; the list grows while it reads.
class TfvAnnotPanel : public TfvPanel {
public:
  TfvAnnotPanel(QWidget* AParent, TfvHost* AHost);
  int32_t Count() const { return int32_t(FItems.size()); }
  // The worker is still reading; WaitFilled runs the event loop until it has delivered all.
  bool Filling() const { return FFill.Running(); }
  void WaitFilled() { FFill.Wait(); }
  void SelectIndex(int32_t AIndex);
  bool Selected(int32_t& APage, int32_t& ANum) const;
  QListWidget* List() const { return FList; }
  void ActivateSelected();
  static QString KindCaption(TpdfAnnotKind AKind);
  static QString RowText(const TpdfAnnotation& AItem);

protected:
  void DoRefresh() override;

private:
  // Pages read, or rows found, before a batch goes to the list.
  static constexpr int32_t kFillBatchPages = 32;
  static constexpr int32_t kFillBatchRows = 256;
  void AddRows(std::vector<TpdfAnnotation> ARows);
  QListWidget* FList = nullptr;
  std::vector<TpdfAnnotation> FItems;
  TfvPanelFill FFill{this};
};

// --- E-invoice -------------------------------------------------------------------------------

class TfvInvoicePanel : public TfvPanel {
public:
  TfvInvoicePanel(QWidget* AParent, TfvHost* AHost);
  QString StatusText() const;
  uint32_t StatusColor() const { return FStatusColor; }
  QString InfoText() const;
  int32_t FindingCount() const;
  QListWidget* List() const { return FList; }

protected:
  void DoRefresh() override;

private:
  void SetBanner(uint32_t AFill, uint32_t AText, const QString& ACaption);
  QWidget* FStatus = nullptr;
  QLabel* FStatusText = nullptr;
  QLabel* FInfo = nullptr;
  QListWidget* FList = nullptr;
  uint32_t FStatusColor = 0;
};

// --- Properties and plain text ---------------------------------------------------------------

class TfvPropsPanel : public TfvPanel {
public:
  TfvPropsPanel(QWidget* AParent, TfvHost* AHost);
  void SetValues(const QString& ATitle, const QString& AAuthor, const QString& ASubject, const QString& AKeywords);
  QLineEdit* Edit(int32_t AIndex) const { return FEdits[AIndex]; }
  QString InfoText() const;
  void Apply();
  static int EditWidth(int APanelWidth);

protected:
  void DoRefresh() override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  QLineEdit* FEdits[4] = {};
  QLabel* FInfo = nullptr;
};

class TfvTextPanel : public TfvPanel {
public:
  TfvTextPanel(QWidget* AParent, TfvHost* AHost);
  void SetText(const QString& AText);
  QString Text() const;
  QPlainTextEdit* Memo() const { return FMemo; }

protected:
  void DoRefresh() override {}

private:
  QPlainTextEdit* FMemo = nullptr;
};

// --- Start page ------------------------------------------------------------------------------

// The start page's geometry for a scroll box width; a pure function of its inputs.
struct TfvStartLayout {
  double W = 0, X = 0;
  bool Logo = false;
  double TextLeft = 0, TextWidth = 0;
  double TitleSize = 26;
  QRectF Title, Sub, Primary, Secondary, Hero, QuickCaption, Tiles, RecentCaption, RecentBox, Tip;
  int32_t Columns = 1;
  std::vector<QRectF> RecentRows;
  double Height = 0;
};
// ATileHeight: the height of the tiles, 96 unless a description needs more room (a larger
// display size, a longer translation).
TfvStartLayout FvStartLayout(double AScrollWidth, double ATitleWidth26, double ASubWidth, int32_t ATiles,
                             int32_t ARecent, double ATileHeight = 96);

class TfvStartPanel : public TfvPanel {
public:
  TfvStartPanel(QWidget* AParent, TfvHost* AHost);
  ~TfvStartPanel() override;

  void SetRecent(const QStringList& AFiles);
  int32_t RecentCount() const { return int32_t(FRecentFiles.size()); }
  void OpenRecent(int32_t AIndex);
  void ApplyTheme(const TfvPalette& APalette) override;
  const TfvStartLayout& CurrentLayout() const { return FLayout; }
  QScrollArea* ScrollBox() const { return FScroll; }
  // Clickable elements (buttons, tiles, rows) in creation order.
  std::vector<QWidget*> Clickables() const;
  QString RecentIcon(int32_t AIndex) const;

protected:
  void DoRefresh() override {}
  void resizeEvent(QResizeEvent* AEvent) override;
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
  class TRect;
  void RebuildRecent();
  void LayoutPage();
  QWidget* MakeLabel(QWidget* AParent, const QString& AText, double ASize, bool ABold, uint32_t AColor,
                     bool AWrap);

  QScrollArea* FScroll = nullptr;
  QWidget* FContent = nullptr;
  TRect* FHero = nullptr;
  QWidget* FLogo = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* FSub = nullptr;
  TRect* FPrimary = nullptr;
  TRect* FSecondary = nullptr;
  QLabel* FQuickCaption = nullptr;
  QLabel* FRecentCaption = nullptr;
  QLabel* FTip = nullptr;
  QWidget* FTiles = nullptr;
  std::vector<TRect*> FTileList;
  QWidget* FRecentBox = nullptr;
  std::vector<TRect*> FRecentRows;
  QStringList FRecentFiles;
  QLabel* FEmpty = nullptr;
  TfvStartLayout FLayout;
  bool FBuilt = false;
};

// --- Installing ------------------------------------------------------------------------------

struct TfvSidePanels {
  TfvStartPanel* Start = nullptr;
  TfvThumbPanel* Thumbs = nullptr;
  TfvOutlinePanel* Outline = nullptr;
  TfvTagsPanel* Tags = nullptr;
  TfvLayersPanel* Layers = nullptr;
  TfvPreviewPanel* Preview = nullptr;
  TfvSearchPanel* Search = nullptr;
  TfvAttachPanel* Attachments = nullptr;
  TfvAnnotPanel* Annotations = nullptr;
  TfvInvoicePanel* Invoice = nullptr;
  TfvPropsPanel* Properties = nullptr;
  std::vector<TfvPanel*> All() const;
};

// Receives each panel with its dock identifier and caption; the dock takes ownership.
using TfvDockPanel = std::function<void(const QString& AId, const QString& ACaption, TfvPanel* APanel)>;

// Creates every side panel (the plain-text panel is made per request) and hands each to ADock
// in the order of the window's panel list.
TfvSidePanels FvInstallSidePanels(TfvHost& AHost, const TfvDockPanel& ADock,
                                  const TfvPanelServices& AServices = TfvPanelServices());

// Makes these panels the main window's side panels (FvSetSidePanelInstaller); the program
// calls it once before it builds the window.
void FvUseSidePanels();
