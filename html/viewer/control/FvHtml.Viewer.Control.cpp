/*
 * Keeps one document viewport as a child that fills the widget, and turns load, clipboard, edit
 * and event calls into calls on it. A load first sets the script switch and the base URL, then the
 * preload hints, and hands the document over last; an editable viewport takes the text without
 * preparation or hints. Most event handlers live in the viewport, so an exchange of viewports has
 * to carry them back to their viewers, while four viewport callbacks lead to virtual methods here.
 * The methods tolerate a missing viewport and then do nothing or give an empty answer. A counted,
 * mutex-guarded start-up and shutdown for the whole process frames the table caches.
 */
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/scene/FvHtml.Scene.TableMetrics.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QResizeEvent>
#include <QUrl>

#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A function-local static is built on first use, so the lock exists however early the first caller
// runs.
std::mutex& UnitLock()
{
  static std::mutex Lock;
  return Lock;
}
// Read and changed only while UnitLock is held.
int GUnitNesting = 0;

// What travels with the viewer, not with the viewport, in an exchange.
struct TViewerHandlers {
  // OnRemoteImagesLoadComplete is absent here because the viewer itself stores that handler, so an
  // exchange never moves it.
  THtmlViewerLinkClickEvent LinkClick, LinkHover;
  THtmlViewerLinkActivateEvent LinkActivate;
  THtmlViewerNotifyEvent SelectionChanged;
  THtmlViewerFormSubmitEvent FormSubmit;
  THtmlViewerFormFileRequestEvent FormFileRequest;
  THtmlViewerFormInvalidEvent FormInvalid;
  THtmlViewerEditCommandEvent EditCommand;
  THtmlViewerTextEditEvent TextEdit;
  bool Editable = false;
};

// Copies the handlers out, so they survive the reassignment of the viewport's fields. The
// initialisers must follow the declaration order of the struct: LinkClick and LinkHover share a
// type, and swapping them would still compile.
TViewerHandlers ReadHandlers(const THtmlViewerViewport& AViewport)
{
  const THtmlViewerFormControls& Forms = AViewport.FormControls();
  return TViewerHandlers{AViewport.OnLinkClick,  AViewport.OnLinkHover,  AViewport.OnLinkActivate, AViewport.OnSelectionChanged,
                         Forms.OnFormSubmit,     Forms.OnFormFileRequest, Forms.OnFormInvalid,    AViewport.OnEditCommand,
                         AViewport.OnTextEdit,   AViewport.Editable()};
}

// What a local page's relative image paths resolve against: its base element, as in a browser,
// when that names a local folder too. A page never reaches local files through it otherwise.
QString LocalDocumentBase(const QString& AHtml, const QString& APageUrl)
{
  const QString Trimmed = APageUrl.trimmed();
  QUrl Page(Trimmed);
  // A plain path such as /home/u/page.html has no scheme, so it becomes a file URL first; without
  // that the next test would treat it as not local.
  if (Page.scheme().isEmpty() && QDir::isAbsolutePath(Trimmed)) Page = QUrl::fromLocalFile(Trimmed);
  if (!Page.isLocalFile()) return APageUrl;
  const QString Base = DocumentBaseUrl(AHtml, Page.toString(QUrl::FullyEncoded));
  // A page on disk whose base element names a web address keeps its own URL as the base; only a
  // base that is itself a local file URL replaces it.
  return QUrl(Base).isLocalFile() ? Base : APageUrl;
}

}  // namespace

// ---- Start-up trace and unit ----

void WriteViewerBootstrapTrace(const QString& AText)
{
  try {
    // Unset, empty and whitespace-only values all switch the trace off before any file is touched.
    if (qEnvironmentVariable("OMBBROWSER_BOOTSTRAP_TRACE").trimmed().isEmpty()) return;
    // The layout builder writes to the same file; one path for both.
    const QString Path = BootstrapTracePath();
    if (Path.isEmpty()) return;
    // The runtime folder belongs to the user alone; O_NOFOLLOW refuses a planted link.
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return;
    // The line is built completely and handed over in a single write; with O_APPEND it lands at
    // the current end of the file, after whatever another writer has added.
    const QByteArray Line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                             QStringLiteral("  uHtmlViewer  ") + AText + QStringLiteral("\r\n"))
                                .toUtf8();
    const ssize_t Written = ::write(Fd, Line.constData(), size_t(Line.size()));
    (void)Written;
    ::close(Fd);
  } catch (...) {
    // A trace never disturbs the program.
  }
}

void InitializeHtmlViewerUnit()
{
  std::scoped_lock Lock(UnitLock());
  // The increment happens even on the early return, so each call needs its own finalize. The first
  // call sees 0 and goes on, leaving 1; a second sees 1, returns and leaves 2.
  if (GUnitNesting++ > 0) return;
  WriteViewerBootstrapTrace(QStringLiteral("initialization-start"));
  // The table-group metrics cache is created on first use by the scene; nothing else to set up.
  WriteViewerBootstrapTrace(QStringLiteral("initialization-done"));
}

void FinalizeHtmlViewerUnit()
{
  std::scoped_lock Lock(UnitLock());
  // At 0 the first test stops the expression before the decrement, so a surplus call cannot make
  // the count negative. From 2 the count drops to 1 and nothing is cleared; from 1 it drops to 0
  // and the caches go.
  if (GUnitNesting == 0 || --GUnitNesting > 0) return;
  // The shared adapters and the measure cache go with the shared viewer state, after its workers
  // have stopped.
  ClearTableGroupMetricsCache();
  ClearTableCellWidthsCache();
}

int HtmlViewerUnitNesting()
{
  std::scoped_lock Lock(UnitLock());
  return GUnitNesting;
}

// ---- THtmlViewer ----

THtmlViewer::THtmlViewer(QWidget* AParent) : QWidget(AParent)
{
  // The static initialiser runs once per process, so all viewers together add one to the count.
  // The matching finalize is a Qt post routine, which runs when the application object is
  // destroyed and not when the last viewer goes.
  static const bool kUnitStarted = [] {
    InitializeHtmlViewerUnit();
    qAddPostRoutine(FinalizeHtmlViewerUnit);
    return true;
  }();
  (void)kUnitStarted;
  FViewport = new THtmlViewerViewport(this);
  WireViewport(FViewport);
  PlaceViewport();
}

// The viewport shown now is a Qt child and goes with the viewer; after an exchange that is the
// one the other viewer created, so every viewport is destroyed exactly once. It goes first, while
// the handler it holds may still call this viewer.
THtmlViewer::~THtmlViewer()
{
  if (!FViewport) return;
  // These four closures hold a raw pointer to this viewer. Emptying them first keeps the
  // viewport's own teardown from calling back into a viewer that is half destroyed.
  FViewport->OnRemoteImagesLoadComplete = nullptr;
  FViewport->OnImageResize = nullptr;
  FViewport->OnImageMove = nullptr;
  FViewport->OnResolveEditableObject = nullptr;
  // Deleting the child here also removes it from Qt's child list, so the QWidget destructor does
  // not delete it a second time.
  delete FViewport;
  FViewport = nullptr;
}

// Assigning replaces the earlier closures, which after an exchange still capture the other viewer.
// The Do methods are virtual, so an override in a derived class is what runs.
void THtmlViewer::WireViewport(THtmlViewerViewport* AViewport)
{
  AViewport->OnRemoteImagesLoadComplete = [this](QObject*, bool ASucceeded) { DoRemoteImagesLoadComplete(ASucceeded); };
  AViewport->OnImageResize = [this](QObject*, uint64_t ANodeId, int AWidthPx, int AHeightPx) {
    DoImageResize(ANodeId, AWidthPx, AHeightPx);
  };
  AViewport->OnImageMove = [this](QObject*, uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX,
                                  float ADeltaY, bool ATargetValid) {
    DoImageMove(ANodeId, ATargetRange, ADeltaX, ADeltaY, ATargetValid);
  };
  AViewport->OnResolveEditableObject = [this](QObject*, uint64_t ASourceNodeId, uint64_t& AObjectNodeId) {
    DoResolveEditableObject(ASourceNodeId, AObjectNodeId);
  };
}

void THtmlViewer::PlaceViewport()
{
  // The viewport fills the viewer; the content padding is the viewport's own padding.
  if (!FViewport) return;
  FViewport->SetContentPadding(QMarginsF(FContentPadding, FContentPadding, FContentPadding, FContentPadding));
  // rect() starts at 0,0 in the viewer's own coordinates, which is what a child's geometry is
  // measured in.
  FViewport->setGeometry(rect());
}

void THtmlViewer::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  PlaceViewport();
}

bool THtmlViewer::ScriptEventsWanted() const
{
  return FViewport && !FViewport->Editable() && FEnableJavaScriptEngine && FJavaScriptEngine == hjseInternal;
}

// The setters of the script settings only store their value; this is where they reach the
// viewport, so a change made after a load takes effect with the next one.
void THtmlViewer::ApplyScriptSwitch()
{
  // Before every load: the form state loads the page's listeners only with script events on.
  if (FViewport) FViewport->FormControls().FormState().SetScriptEventsEnabled(ScriptEventsWanted());
}

// Preparation depends on the viewport's size and on the base URL, so both are settled before the
// options are filled in.
void THtmlViewer::LoadHtml(const QString& AHtml)
{
  if (!FViewport) return;
  // A hidden viewer gets its resize event only when shown: the page is prepared at the width
  // the viewer has now.
  PlaceViewport();
  ApplyScriptSwitch();
  // The hints and the image keys resolve against the page's base element, read here.
  const QString Base = LocalDocumentBase(AHtml, FJavaScriptBaseUrl);
  FViewport->SetDocumentBaseUrl(Base);
  // The editor works on the text as given: no preparation, no new preload hints, and the content
  // profile and script options are not used.
  if (FViewport->Editable()) {
    FViewport->LoadHtml(AHtml);
    return;
  }
  THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(FViewport->DocumentViewportWidth());
  // A viewport without a height yet keeps the default from the options, so viewport-relative sizes
  // are not worked out against 0.
  if (FViewport->height() > 0) Options.ViewportHeight = float(FViewport->height());
  Options.ContentProfile = FContentProfile;
  Options.BaseUrl = Base;
  Options.EnableJavaScriptEngine = FEnableJavaScriptEngine;
  Options.JavaScriptEngine = FJavaScriptEngine;
  Options.JavaScriptDelayMs = FJavaScriptDelayMs;
  const THtmlPreparedDocument Prepared = PrepareHtmlDocument(AHtml, Options);
  FViewport->SetDocumentPreloadHints(
      std::vector<THtmlBrowserPreloadHint>(Prepared.PreloadHints.begin(), Prepared.PreloadHints.end()));
  // The original source goes along as the script source, beside the prepared text that is shown.
  FViewport->LoadPreparedHtml(Prepared.PreparedHtml, Prepared.Blocks, Prepared.SourceHtml);
}

// Uses the stored base URL as it is: unlike LoadHtml, this path does not read the page's base
// element, and it does not place the viewport again.
void THtmlViewer::LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks)
{
  if (!FViewport) return;
  ApplyScriptSwitch();
  FViewport->SetDocumentBaseUrl(FJavaScriptBaseUrl);
  // Times the hint discovery alone; the layout blocks arrive ready-made and the load comes after
  // the log line.
  QElapsedTimer Watch;
  Watch.start();
  FViewport->SetDocumentPreloadHints(DiscoverPreloadHints(AHtml, FJavaScriptBaseUrl));
  ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("load-prepared preload-hints=%1ms html=%2")
                                               .arg(Watch.elapsed())
                                               .arg(AHtml.size()));
  // The empty last argument means that no separate script source is supplied.
  FViewport->LoadPreparedHtml(AHtml, ABlocks, QString());
}

void THtmlViewer::LoadPreparedHtml(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                                   const std::vector<THtmlBrowserPreloadHint>& APreloadHints,
                                   const QString& AScriptSourceHtml)
{
  if (!FViewport) return;
  ApplyScriptSwitch();
  FViewport->SetDocumentBaseUrl(FJavaScriptBaseUrl);
  FViewport->SetDocumentPreloadHints(APreloadHints);
  FViewport->LoadPreparedHtml(AHtml, ABlocks, AScriptSourceHtml);
}

void THtmlViewer::ShowLoading(const QString& AText)
{
  if (FViewport) FViewport->ShowLoading(AText);
}

void THtmlViewer::ShowDocumentSkeleton(int AImagePlaceholderCount)
{
  if (FViewport) FViewport->ShowDocumentSkeleton(AImagePlaceholderCount);
}

void THtmlViewer::Clear()
{
  if (FViewport) FViewport->Clear();
}

bool THtmlViewer::TryGetLinkActivationAt(const QPointF& APoint, THtmlViewerLinkActivation& ALink)
{
  if (FViewport) return FViewport->TryGetLinkActivationAt(APoint, ALink);
  // The output is reset as well, so a caller that ignores the result does not read a link left
  // from an earlier call.
  ALink = THtmlViewerLinkActivation();
  return false;
}

bool THtmlViewer::TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, QPointF& APoint)
{
  if (FViewport) return FViewport->TryGetFirstLinkActivation(ALink, APoint);
  ALink = THtmlViewerLinkActivation();
  APoint = QPointF(0, 0);
  return false;
}

void THtmlViewer::SelectAll()
{
  if (FViewport) FViewport->SelectAll();
}

bool THtmlViewer::ScrollToHtmlFragment(const QString& AFragment)
{
  return FViewport && FViewport->ScrollToHtmlFragment(AFragment);
}

void THtmlViewer::DragOver(const QMimeData* AData, const QPointF& APoint, bool& AAccept)
{
  // Refusal is the starting point; a handler has to set the flag to accept the drag.
  AAccept = false;
  if (OnDragOver) OnDragOver(this, AData, APoint, AAccept);
}

void THtmlViewer::DragDrop(const QMimeData* AData, const QPointF& APoint)
{
  if (OnDragDrop) OnDragDrop(this, AData, APoint);
}

QString THtmlViewer::Html() const { return FViewport ? FViewport->Scene().Html : QString(); }
bool THtmlViewer::AllowRemoteImages() const { return FViewport && FViewport->AllowRemoteImages(); }

void THtmlViewer::SetAllowRemoteImages(bool AValue)
{
  if (FViewport) FViewport->SetAllowRemoteImages(AValue);
}

void THtmlViewer::LoadRemoteImages()
{
  if (FViewport) FViewport->LoadRemoteImages();
}

void THtmlViewer::CancelRemoteImagesLoad()
{
  if (FViewport) FViewport->CancelRemoteImagesLoad();
}

int THtmlViewer::GetPendingImageLoadCount() const { return FViewport ? FViewport->GetPendingImageLoadCount() : 0; }
bool THtmlViewer::Editable() const { return FViewport && FViewport->Editable(); }

void THtmlViewer::SetEditable(bool AValue)
{
  if (FViewport) FViewport->SetEditable(AValue);
}

void THtmlViewer::SetPreferDeferredFirstPaint(bool AValue)
{
  // The viewer keeps its own copy for the getter. ExchangeViewportWith swaps the two copies, so
  // each goes on describing the viewport it was set on.
  FPreferDeferredFirstPaint = AValue;
  if (FViewport) FViewport->SetPreferDeferredFirstPaint(AValue);
}

void THtmlViewer::SetContentPadding(float AValue)
{
  const float Value = std::max(0.0f, AValue);
  // Compares with the stored value, which an ignored change leaves alone, so small steps add up:
  // from 8, a change to 8.006 is ignored, but a following 8.012 is 0.012 away and is applied.
  if (std::fabs(Value - FContentPadding) < 0.01f) return;
  FContentPadding = Value;
  if (!FViewport) return;
  PlaceViewport();
  // The padding alters the width available to the text, so a loaded document needs a new layout;
  // with no document a repaint is enough.
  if (!FViewport->Scene().Html.isEmpty())
    RelayoutViewport(FViewport);
  else
    FViewport->RepaintCanvas();
}

void THtmlViewer::RelayoutViewport(THtmlViewerViewport* AViewport)
{
  // A normal pass at the viewport's current width; the document, its scroll position and
  // selection stay.
  AViewport->RelayoutDocument();
}

TFvJsonValue THtmlViewer::BuildSceneDumpJson()
{
  return FViewport ? BuildViewportSceneDumpJson(*FViewport) : TFvJsonValue::Object();
}

// The getters return a copy, and without a viewport an empty function, so a caller must test the
// result before calling it.
THtmlViewerLinkClickEvent THtmlViewer::OnLinkClick() const { return FViewport ? FViewport->OnLinkClick : nullptr; }
void THtmlViewer::SetOnLinkClick(THtmlViewerLinkClickEvent AHandler)
{
  if (FViewport) FViewport->OnLinkClick = std::move(AHandler);
}
THtmlViewerLinkActivateEvent THtmlViewer::OnLinkActivate() const
{
  return FViewport ? FViewport->OnLinkActivate : nullptr;
}
void THtmlViewer::SetOnLinkActivate(THtmlViewerLinkActivateEvent AHandler)
{
  if (FViewport) FViewport->OnLinkActivate = std::move(AHandler);
}
THtmlViewerLinkClickEvent THtmlViewer::OnLinkHover() const { return FViewport ? FViewport->OnLinkHover : nullptr; }
void THtmlViewer::SetOnLinkHover(THtmlViewerLinkClickEvent AHandler)
{
  if (FViewport) FViewport->OnLinkHover = std::move(AHandler);
}
THtmlViewerNotifyEvent THtmlViewer::OnSelectionChanged() const
{
  return FViewport ? FViewport->OnSelectionChanged : nullptr;
}
void THtmlViewer::SetOnSelectionChanged(THtmlViewerNotifyEvent AHandler)
{
  if (FViewport) FViewport->OnSelectionChanged = std::move(AHandler);
}

void THtmlViewer::CopySelectionToClipboard()
{
  if (FViewport) FViewport->CopySelectionToClipboard();
}

// Tries the richest form first: a selected image, then the whole body, then the fragment of the
// range. The result is true only when there is an HTML fragment; on false, Text may already be
// filled in.
bool THtmlViewer::BuildClipboardContent(const THtmlTextSourceRange& ARange, const QString& ASelectedText,
                                        THtmlClipboardContent& AContent)
{
  AContent = THtmlClipboardContent{};
  if (!FViewport) return false;
  const QString& Source = FViewport->DocumentHtml();
  AContent.Text = SelectionClipboardText(ASelectedText);
  QString DataUrl;
  if (FViewport->TryGetSelectedImageClipboardData(DataUrl, AContent.PngData)) {
    // An image copy carries no plain text; the fragment embeds the picture as a data URL and
    // PngData holds the bitmap form.
    AContent.Text.clear();
    AContent.FragmentHtml = QStringLiteral("<img src=\"") + DataUrl + QStringLiteral("\" alt=\"Bild\">");
    return true;
  }
  if (FViewport->IsWholeDocumentSelected()) {
    const QString Body = ExtractBodyInnerHtml(Source);
    // A body that is empty or only whitespace falls through to the range path, so the copy is not
    // a blank fragment.
    if (!Body.trimmed().isEmpty()) {
      AContent.FragmentHtml = Body;
      return true;
    }
  }
  // The parse the links keep: a copy does not parse the whole document again. The range's ends
  // are taken straight to that parse's nodes, so an identical passage elsewhere is never chosen.
  THtmlTextSourceRange Mapped;
  // If the range cannot be mapped, an empty range goes on together with the selected text, so a
  // half-filled result is never used.
  if (!FViewport->TryMapToLinkDocument(ARange, Mapped)) Mapped = THtmlTextSourceRange{};
  AContent.FragmentHtml = SelectionClipboardFragment(FViewport->LinkDocument(), Mapped, ASelectedText);
  return !AContent.FragmentHtml.isEmpty();
}

bool THtmlViewer::TryGetSelectionClipboardContent(THtmlClipboardContent& AContent)
{
  AContent = THtmlClipboardContent{};
  if (!FViewport) return false;
  // The tokens must exist before the check below, because the selection is validated against their
  // count.
  FViewport->EnsureSelectionTokens();
  const THtmlTextSelection& S = FViewport->Selection();
  if (!IsSelectionValid(S, qsizetype(FViewport->SelectionTokens().size())) || IsSelectionCollapsed(S)) return false;
  const QString Selected = FViewport->GetSelectedText();
  THtmlTextSourceRange Range;
  if (!FViewport->TryGetSelectionSourceRange(Range)) Range = THtmlTextSourceRange{};
  // When no fragment can be built the answer is still true: the selection is not empty, and its
  // plain text is offered alone.
  if (!BuildClipboardContent(Range, Selected, AContent)) AContent.Text = SelectionClipboardText(Selected);
  return true;
}

void THtmlViewer::DoCopySelectionToClipboard(const THtmlTextSourceRange& ARange, const QString& ASelectedText,
                                             bool& AHandled)
{
  AHandled = false;
  THtmlClipboardContent Content;
  // BuildClipboardContent also returns false without a viewport, so this return is what protects
  // the dereference on the next line.
  if (!BuildClipboardContent(ARange, ASelectedText, Content)) return;
  const QString& Source = FViewport->DocumentHtml();
  // PngData is filled only by the image case, so it decides which writer is used. The writer's
  // result becomes AHandled.
  AHandled = Content.PngData.isEmpty() ? WriteHtmlToClipboard(Content.FragmentHtml, Content.Text, Source)
                                       : WriteImageToClipboard(Content.FragmentHtml, Source, Content.PngData);
}

THtmlViewerEditCommandEvent THtmlViewer::OnEditCommand() const
{
  return FViewport ? FViewport->OnEditCommand : nullptr;
}
void THtmlViewer::SetOnEditCommand(THtmlViewerEditCommandEvent AHandler)
{
  if (FViewport) FViewport->OnEditCommand = std::move(AHandler);
}
THtmlViewerTextEditEvent THtmlViewer::OnTextEdit() const { return FViewport ? FViewport->OnTextEdit : nullptr; }
void THtmlViewer::SetOnTextEdit(THtmlViewerTextEditEvent AHandler)
{
  if (FViewport) FViewport->OnTextEdit = std::move(AHandler);
}

void THtmlViewer::DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                const QString& AReplacement, bool& AAccepted)
{
  AAccepted = false;
  // An assigned OnEditCommand receives every action and its answer is final: OnTextEdit is not
  // asked afterwards, even if the command was refused. Without it, only heaReplaceText goes
  // further and other actions stay unaccepted.
  if (FViewport && FViewport->OnEditCommand) FViewport->OnEditCommand(this, AAction, ARange, AReplacement, AAccepted);
  else if (AAction == heaReplaceText) DoTextEdit(ARange, AReplacement, AAccepted);
}

void THtmlViewer::DoTextEdit(const THtmlTextSourceRange& ARange, const QString& AReplacement, bool& AAccepted)
{
  AAccepted = false;
  if (FViewport && FViewport->OnTextEdit) FViewport->OnTextEdit(this, ARange, AReplacement, AAccepted);
}

// False leaves the paste to the viewport; an override that pastes itself sets it to true.
void THtmlViewer::DoPasteFromClipboard(bool& AHandled) { AHandled = false; }

void THtmlViewer::DoImageResize(uint64_t ANodeId, int AWidthPx, int AHeightPx)
{
  (void)ANodeId;
  (void)AWidthPx;
  (void)AHeightPx;
}

void THtmlViewer::DoImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY,
                              bool ATargetValid)
{
  (void)ANodeId;
  (void)ATargetRange;
  (void)ADeltaX;
  (void)ADeltaY;
  (void)ATargetValid;
}

void THtmlViewer::DoResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId)
{
  (void)ASourceNodeId;
  // 0 stands for no object, the answer unless a derived class overrides this.
  AObjectNodeId = 0;
}

void THtmlViewer::DoRemoteImagesLoadComplete(bool ASucceeded)
{
  if (FOnRemoteImagesLoadComplete) FOnRemoteImagesLoadComplete(this, ASucceeded);
}

// Sizes and handlers are read from both viewports before anything moves, because reparenting,
// placing and rewiring below overwrite them. Content padding, script settings and base URL are not
// swapped; they stay with their viewer.
void THtmlViewer::ExchangeViewportWith(THtmlViewer* AOther)
{
  if (!AOther || AOther == this || !FViewport || !AOther->FViewport) return;
  THtmlViewerViewport* Mine = FViewport;
  THtmlViewerViewport* Theirs = AOther->FViewport;
  const float MineWidth = Mine->DocumentViewportWidth();
  const float TheirsWidth = Theirs->DocumentViewportWidth();
  const int MineHeight = Mine->height(), TheirsHeight = Theirs->height();
  const TViewerHandlers MyHandlers = ReadHandlers(*Mine);
  const TViewerHandlers TheirHandlers = ReadHandlers(*Theirs);

  // A relayout runs below, and only where the width or the height really changed.
  std::swap(FViewport, AOther->FViewport);
  // Reparenting also moves ownership, so each viewer later deletes the viewport it shows. Qt hides
  // a widget when its parent changes, hence the show() further down.
  FViewport->setParent(this);
  AOther->FViewport->setParent(AOther);
  // Swapped back along with the viewports, so the preference still matches the viewport that was
  // given it.
  std::swap(FPreferDeferredFirstPaint, AOther->FPreferDeferredFirstPaint);
  for (THtmlViewer* V : {this, AOther}) {
    // The handlers are chosen by viewer, not by viewport: this viewer's set is written into the
    // viewport that has just arrived from the other one.
    const TViewerHandlers& H = V == this ? MyHandlers : TheirHandlers;
    THtmlViewerViewport* P = V->FViewport;
    P->OnLinkClick = H.LinkClick;
    P->OnLinkHover = H.LinkHover;
    P->OnLinkActivate = H.LinkActivate;
    P->OnSelectionChanged = H.SelectionChanged;
    P->FormControls().OnFormSubmit = H.FormSubmit;
    P->FormControls().OnFormFileRequest = H.FormFileRequest;
    P->FormControls().OnFormInvalid = H.FormInvalid;
    P->OnEditCommand = H.EditCommand;
    P->OnTextEdit = H.TextEdit;
    V->WireViewport(P);
    // The editable flag also belongs to the viewer, so the arriving viewport takes over the flag
    // of the one it replaces.
    P->SetEditable(H.Editable);
    V->PlaceViewport();
    P->show();
  }

  // Theirs is now mine and was TheirsWidth wide in the other viewer. Another height can bring or
  // take the bar (and with it the width) and changes what viewport heights resolve to.
  const struct {
    THtmlViewerViewport* Viewport;
    float OldWidth;
    int OldHeight;
  } Moved[] = {{FViewport, TheirsWidth, TheirsHeight}, {AOther->FViewport, MineWidth, MineHeight}};
  // Runs after both viewports have their new geometry. A width going from 800 to 800.3 keeps its
  // layout, from 800 to 785 it does not; for the height any difference counts, and an empty
  // viewport is skipped.
  for (const auto& M : Moved)
    if (!M.Viewport->Scene().Html.isEmpty() &&
        (std::fabs(M.Viewport->DocumentViewportWidth() - M.OldWidth) > 0.5f || M.Viewport->height() != M.OldHeight))
      RelayoutViewport(M.Viewport);
  // Both are repainted even when no relayout was needed, since each now appears in a different
  // widget.
  FViewport->RepaintCanvas();
  AOther->FViewport->RepaintCanvas();
}
