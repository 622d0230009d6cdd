// The main window's construction, its logs, the status line, captions and command states, the
// dock panels with their default arrangement, the display size and the style switch.
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.CmdComments.h"

#include "app/commands/FolvaneApp.Signing.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LinuxFonts.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Speech.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.PrintForm.h"
#include "app/window/FolvaneApp.SidePanels.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.TabGroup.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Layout.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "controls/ribbon/ombRibbon.Styler.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "controls/ribbon/ombRibbon.WindowSupport.h"
#include "controls/ribbon/ombToolBar.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QComboBox>
#include <QFileInfo>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace {

// The list is a function-local static, so it exists from the first call on, whatever order the
// program's other globals are set up in. FvUseGlyph adds to it and FvUsedGlyphs hands out a copy.
QStringList& UsedGlyphs()
{
  static QStringList list;
  return list;
}

// One colour for the whole process, not one per window. The main window's constructor sets it back
// to yellow before it reads the stored setting.
TpdfColor& HighlightColor()
{
  static TpdfColor color = TpdfColor::Yellow();
  return color;
}

uint8_t Channel(double AValue)
{
  // The clamp comes first so that the cast to eight bits cannot overflow: 1.2 gives 255 and -0.1
  // gives 0. For 0.5 the product is 127.5, which becomes 128.
  const double v = std::nearbyint(std::clamp(AValue, 0.0, 1.0) * 255.0);  // halves to even
  return uint8_t(v);
}

// The position in this table is the TfvSidePanelKind value, because FvSidePanelId indexes with it;
// a new kind needs its id at the same place. ResetLayout and the constructor's dock calls use the
// same ids as plain text, so a renamed id must change there too.
constexpr const char* kPanelIds[kFvSidePanelCount] = {
    "start", "thumbs", "outline", "tags", "layers", "preview", "search", "attachments", "annotations", "invoice",
    "properties"};

}  // namespace

// --- Free routines ---------------------------------------------------------------------------

TfvCommandParts FvSplitCommand(const QString& ACommand)
{
  TfvCommandParts parts;
  QString command = ACommand;
  // The argument is cut off before the dot is looked for, so dots inside it do no harm:
  // "view.zoom:1.5" gives group "view", action "zoom" and argument "1.5". Only the first colon
  // counts, so an argument may itself contain colons.
  const qsizetype colon = command.indexOf(u':');
  if (colon >= 0) {
    parts.Argument = command.mid(colon + 1);
    command.truncate(colon);
  }
  // Only the first dot divides: "a.b.c" gives group "a" and action "b.c". Without a dot the whole
  // command is the group and the action stays empty.
  const qsizetype dot = command.indexOf(u'.');
  if (dot >= 0) {
    parts.Group = command.left(dot);
    parts.Action = command.mid(dot + 1);
  } else {
    parts.Group = command;
  }
  return parts;
}

// The comparison is exact and case-sensitive. Every name not listed, the empty one included, ends
// at the last line and gives red.
TpdfColor FvNamedColor(const QString& AName)
{
  if (AName == u"blau") return {0.07, 0.39, 0.64};
  if (AName == u"gruen") return {0.1, 0.55, 0.2};
  if (AName == u"gelb") return {0.95, 0.75, 0};
  if (AName == u"orange") return {0.95, 0.5, 0.1};
  if (AName == u"violett") return {0.5, 0.25, 0.7};
  if (AName == u"schwarz") return {0, 0, 0};
  return {0.85, 0.1, 0.1};
}

// Reads the value as 0xRRGGBB and ignores the top byte: 0xFF8000 gives 1.0, 128/255 (about 0.502)
// and 0.
TpdfColor FvPdfColorOf(uint32_t AColor)
{
  return {((AColor >> 16) & 0xFF) / 255.0, ((AColor >> 8) & 0xFF) / 255.0, (AColor & 0xFF) / 255.0};
}

// The way back from FvPdfColorOf, with the alpha byte set to fully opaque. As Channel rounds
// instead of cutting off, a colour made from eight-bit channels comes back unchanged: 128/255
// becomes 128 again, not 127.
uint32_t FvAlphaColorOf(const TpdfColor& AColor)
{
  return 0xFF000000u | (uint32_t(Channel(AColor.R)) << 16) | (uint32_t(Channel(AColor.G)) << 8) | Channel(AColor.B);
}

uint32_t FvAlphaColorOf(const TfvAnnotStyle& AStyle) { return FvAlphaColorOf(AStyle.Color); }

TpdfColor FvHighlightColor() { return HighlightColor(); }
void FvSetHighlightColor(const TpdfColor& AColor) { HighlightColor() = AColor; }

void FvUseGlyph(const QString& AName)
{
  // Empty names and repeats are dropped, so the list holds each name once, in the order of first
  // use.
  if (AName.isEmpty() || UsedGlyphs().contains(AName)) return;
  UsedGlyphs().append(AName);
}

QStringList FvUsedGlyphs() { return UsedGlyphs(); }

QString FvUnbuiltCommandHint(const QString& ACommand)
{
  // The argument is removed first, so a command with and without one gets the same answer. An
  // empty result means there is nothing to say against the command; FvCommandEnabled disables
  // every command for which a text comes back.
  const QString command = ACommand.section(u':', 0, 0);
  if (command == u"help.bug" || command == u"help.idea" || command == u"help.wish") return {};
  if (command.startsWith(u"help.") && command != u"help.chat")
    return FvTr("Die Hilfe ist in dieser Version noch nicht verfügbar.");
  return {};
}

bool FvCommandEnabled(const QString& AKey, const TfvCommandState& AState)
{
  // The order of these tests matters: the first match decides. This one stands first because the
  // general "help." prefix further down would otherwise enable the commands that still have a
  // hint.
  if (!FvUnbuiltCommandHint(AKey).isEmpty()) return false;
  if (AKey == u"invoice.new" || AKey == u"invoice.batch" || AKey == u"invoice.sign" || AKey == u"invoice.verifysig")
    return true;
  if (AKey == u"invoice.embed") return AState.HasTab;
  if (AKey == u"invoice.frompdf") return AState.HasTab && (AState.IsPdf || AState.HasInvoice);
  // Catches the invoice commands not named above, so a command that can do without an invoice must
  // be listed before this line.
  if (AKey.startsWith(u"invoice.")) return AState.HasTab && AState.HasInvoice;
  // Prefixes instead of whole names, so that variants with an argument or a suffix are covered as
  // well. These commands need no open document.
  if (AKey.startsWith(u"file.open") || AKey.startsWith(u"view.theme") || AKey.startsWith(u"view.panel") ||
      AKey.startsWith(u"help.") || AKey == u"view.resetlayout" || AKey == u"file.help")
    return true;
  if (AKey == u"edit.undo") return AState.HasTab && AState.CanUndo;
  if (AKey == u"edit.redo") return AState.HasTab && AState.CanRedo;
  if (AKey == u"doc.decrypt") return AState.HasTab && AState.Encrypted;
  if (AKey == u"view.speak") return AState.HasTab && AState.Speech;
  // Stopping needs the synthesiser but no tab, so it stays available when the document has been
  // closed meanwhile.
  if (AKey == u"view.speakstop") return AState.Speech;
  // A key not named above, a mistyped one included, counts as a document command and follows the
  // open tab.
  return AState.HasTab;
}

QString FvSidePanelId(TfvSidePanelKind AKind) { return QString::fromLatin1(kPanelIds[AKind]); }

QString FvSidePanelCaption(TfvSidePanelKind AKind)
{
  switch (AKind) {
    case spStart: return FvTr("Start");
    case spThumbs: return FvTr("Seiten");
    case spOutline: return FvTr("Lesezeichen");
    case spTags: return FvTr("Tags");
    case spLayers: return FvTr("Ebenen");
    case spPreview: return FvTr("Ausgabevorschau");
    case spSearch: return FvTr("Suche");
    case spAttachments: return FvTr("Anhänge");
    case spAnnotations: return FvTr("Kommentare");
    case spInvoice: return FvTr("E-Rechnung");
    case spProperties: return FvTr("Eigenschaften");
  }
  return {};
}

// --- Host ------------------------------------------------------------------------------------

TfvDocument* TfvMainHost::ActiveDocument() { return FForm->ActiveTab() ? FForm->ActiveTab()->Doc.get() : nullptr; }
TfvPageView* TfvMainHost::ActiveView() { return FForm->ActiveTab() ? FForm->ActiveTab()->View : nullptr; }
void TfvMainHost::Execute(const QString& ACommand) { FForm->ExecuteCommand(ACommand); }

void TfvMainHost::OpenData(const QString& AName, const QByteArray& AData)
{
  // Only EfvAbort ends here; any other exception from OpenBytes goes on to the caller.
  try {
    FForm->OpenBytes(AName, AData, QString());
  } catch (const EfvAbort&) {
    // a cancelled password prompt: nothing to report
  }
}

void TfvMainHost::ShowError(const QString& AText)
{
  // The text is kept before the message is shown, so FLastError already holds it while FvError
  // runs.
  FForm->FLastError = AText;
  FvError(AText);
}

// --- Construction ----------------------------------------------------------------------------

TfvMainForm::TfvMainForm(bool ANormalStart)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), FNormalStart(ANormalStart)
{
  FvSetFormClass(this, "TfvMainForm");
  StartupLogLine(QStringLiteral("FormCreate"));
  // The timer moves the removal of closed panels out of the dock's own callback: DockPanelClosed
  // only queues the id, and ProcessPendingClose does the work one event loop turn later.
  FCloseTimer.setInterval(1);
  FCloseTimer.setSingleShot(true);
  connect(&FCloseTimer, &QTimer::timeout, this, [this] { ProcessPendingClose(); });
  // The host must exist before BuildPanels, which passes it to the side panels as their way back
  // to this window.
  FHost = std::make_unique<TfvMainHost>(this);
  // Documents and styles name Windows families; draw them with the faces the system maps them to.
  FvRegisterLinuxFontAliases();
  // Security tokens ask for their PIN through the program's own dialog.
  FvInstallTokenPinPrompt();
  // The ribbon's own texts go through the language library as every other text.
  OmbSetTextTranslator([](const QString& AText) { return FvTr(AText); });
  // Defaults first, then the stored colours over them, so a missing or unreadable setting leaves a
  // usable colour.
  FStyle = TfvAnnotStyle::Default();
  FvSetHighlightColor(TpdfColor::Yellow());
  // Settings of six hexadecimal digits; anything else keeps the default.
  auto readColor = [](const QString& AKey) -> std::optional<TpdfColor> {
    const QString v = FvSettings().GetString(AKey, QString());
    bool ok = false;
    const uint32_t n = v.toUInt(&ok, 16);
    // toUInt with base 16 also takes a sign and a "0x" prefix, so those are turned away
    // separately.
    if (v.isEmpty() || !ok || v.startsWith(u'+') || v.startsWith(u'-') || v.contains(u'x', Qt::CaseInsensitive))
      return std::nullopt;
    return FvPdfColorOf(n);
  };
  if (auto c = readColor(QStringLiteral("annot.color"))) FStyle.Color = *c;
  if (auto c = readColor(QStringLiteral("annot.highlight"))) FvSetHighlightColor(*c);
  GlyphThinAmount = 0;
  setWindowTitle(QStringLiteral("Folvane"));
  resize(1320, 820);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // On a small screen (or a large display size) the window fits the work area instead of
    // reaching past its edges.
    const QRect work = screen->availableGeometry();
    resize(std::min(width(), work.width()), std::min(height(), work.height()));
    // Moved after the resize, because rect() must already have the final size for the window to
    // end up centred.
    move(work.center() - rect().center());
  }
  RegisterOwnGroups();
  setAcceptDrops(true);
  // Comes after the default size and position so that the stored placement replaces them.
  if (FNormalStart) RestorePlacement();

  // Painting stays off until all parts stand and are arranged; otherwise the half-built window
  // could show.
  setUpdatesEnabled(false);
  // Parent of the status bar and the dock; ArrangeContent stretches it over the whole window and
  // lays out the parts inside it.
  FScale = new QWidget(this);
  FScale->setObjectName(QStringLiteral("scale"));
  FvStartupStep(FvTr("Oberfläche wird vorbereitet …"), QString(), 0.2f);
  BuildBackstage();
  StartupLogLine(QStringLiteral("Backstage"));
  FvStartupStep(FvTr("Befehle werden geladen …"), QString(), 0.35f);
  BuildRibbon();
  FColorButton->SetGlyphAccentColor(FvAlphaColorOf(FStyle));
  StartupLogLine(QStringLiteral("Ribbon"));
  FvStartupStep(FvTr("Arbeitsbereich wird eingerichtet …"), FvTr("Seitenansicht und Seitenleisten"), 0.6f);
  // BuildDisplaySize places its panel inside the status bar, so the bar has to be created before
  // that call.
  FStatus = new TOmbRibbonStatusBar(FScale);
  FStatus->SetShowSizeGrip(true);
  FStatus->SetResizeBorderThickness(6);
  FStatus->SetStyleManager(FStyler);
  BuildDisplaySize();
  BuildSearchBar();
  StartupLogLine(QStringLiteral("Leiste"));
  BuildPanels();
  StartupLogLine(QStringLiteral("Dock"));
  FFrame = new TOmbRibbonLayout(this);
  // An empty rectangle that lets the mouse through: the object is a direct child of the window but
  // takes neither room nor clicks from the content.
  FFrame->setGeometry(0, 0, 0, 0);
  FFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
  FFrame->SetRibbon(FRibbon);
  FFrame->SetStyleManager(FStyler);
  FFrame->SetResizeBorderThickness(6);
  FFrame->RefreshWindowState();
  // Lets eventFilter notice when the ribbon changes its height, since everything below it must
  // then move.
  FRibbon->installEventFilter(this);
  qApp->installEventFilter(this);  // the window's keys come before the focused control's
  FvHelpInstall();
  ArrangeContent();
  setUpdatesEnabled(true);
  StartupLogLine(QStringLiteral("Ausrichtung"));

  if (FvThemeEffektiv(FvThemeGespeichert()) == vsDunkel)
    FvStartupStep(FvTr("Darstellung wird angepasst …"), FvTr("Dunkles Design"), 0.75f);
  else
    FvStartupStep(FvTr("Darstellung wird angepasst …"), FvTr("Helles Design"), 0.75f);
  // Runs after the building steps because ApplyVisualStyle colours only widgets that exist by
  // then. The style comes from the settings, hence false for storing it.
  SwitchVisualStyle(FvThemeGespeichert(), false);
  StartupLogLine(QStringLiteral("Style"));

  FvStartupStep(FvTr("Zuletzt verwendete Dokumente …"),
                FvTrFmt("%d Dokumente", {int(FvSettings().Recent().size())}), 0.85f);
  ShowRecentFiles();
  UpdateCommandStates();
  UpdateStatus();
  ApplyDisplaySize();
  if (FNormalStart) {
    FvStartupStep(FvTr("Fensteranordnung wird wiederhergestellt …"), QString(), 0.9f);
    // Follows BuildPanels, whose ResetLayout has already put every panel in its default place; a
    // stored arrangement then replaces that.
    RestoreLayout();
  }
  StartupLogLine(QStringLiteral("FormCreate fertig"));
}

// The order is the point here. FClosing goes up first, so that resize events, panel refreshes and
// the queued auto-hiding do nothing from now on. Then the callbacks are cut, the borrowing views
// let go of their documents, the dock goes with its panels, and only then do the tabs free the
// documents.
TfvMainForm::~TfvMainForm()
{
  FClosing = true;
  qApp->removeEventFilter(this);
  FvSetDocumentFolder(QString());  // the folder belonged to this window's documents
  if (FDock) {
    // Deleting the dock could otherwise call back into a window that is already being taken apart.
    FDock->OnPanelActivated = nullptr;
    FDock->OnPanelClose = nullptr;
    FDock->OnPanelClosed = nullptr;
  }
  // Windows of their own that show a document go with it: the presentation, the print dialog.
  delete FPresent.data();
  FvClosePrintDialogOf(nullptr);
  // Views first (they borrow the documents), then the tabs with their documents.
  for (auto& tab : FTabs)
    if (tab->View) tab->View->SetDocument(nullptr);
  // The panels own their contents, so this also deletes the side panels; the documents they may
  // show are still alive at this point.
  delete FDock;
  FDock = nullptr;
  FTabs.clear();
  // Learning runs still going finish and the learning store is closed before the program ends.
  FvLearnShutdown();
  FvHelpChatShutdown();
  FvHelpShutdown();
  // Clears the registration only if it points to this window, so another main window registered
  // since then stays known.
  if (FvMainWindow() == this) FvSetMainWindow(nullptr);
}

void TfvMainForm::StartupLogLine(const QString& AStep)
{
  // The time is padded to six places so that the steps line up: 42 ms starts with four spaces. The
  // cache and raster counters in brackets show what each step added.
  FStartupLog.append(QString::asprintf("%6d ms  ", int(FvElapsedMs())) + AStep + QStringLiteral("   [") +
                     TextCacheStats() + QStringLiteral("; ") + GlyphRasterStats() + u']');
}

void TfvMainForm::LogException(const QString& AClassName, const QString& AMessage)
{
  // An exception with neither class nor message says nothing and is not recorded. One of the two
  // is enough.
  if (AClassName.isEmpty() && AMessage.isEmpty()) return;
  const QString line = FvExceptionLogLine(AClassName, AMessage);
  FExceptions.append(line);
  // Recorded in both places before the dialog opens, so the entry exists even if the user ends the
  // program from there. In scripted mode no dialog appears, because nobody could answer it.
  FvAppendExceptionLog(line);
  // The crash report keeps its own guard: an error inside it opens no second one.
  if (!FvScriptActive()) FvShowCrashDialog(AClassName, AMessage, true);
}

// Stacks the visible parts from the top and gives the dock what is left. With a ribbon of 150, the
// line of 2 and the bar of 34 the dock starts at 186; in a window 820 high with a status line of
// 28 it gets 606. Called again whenever the window or the ribbon changes size.
void TfvMainForm::ArrangeContent()
{
  // Can be called before the constructor has created the content; the null tests on the parts
  // below serve the same purpose.
  if (!FScale) return;
  FScale->setGeometry(rect());
  const int w = FScale->width();
  int y = 0;
  // Reading mode hides ribbon, bars and status line: the dock takes their room.
  if (FRibbon && !FRibbon->isHidden()) {
    FRibbon->setGeometry(0, 0, w, FRibbon->height());
    y = FRibbon->height();
  }
  if (FLine && !FLine->isHidden()) {
    FLine->setGeometry(0, y, w, 2);
    y += 2;
  }
  if (FBar && !FBar->isHidden()) {
    FBar->setGeometry(0, y, w, 34);
    y += 34;
  }
  const int statusH = FStatus && !FStatus->isHidden() ? FStatus->height() : 0;
  if (FStatus) FStatus->setGeometry(0, FScale->height() - statusH, w, statusH);
  // In a very low window the rest can be negative; the dock then gets height 0.
  if (FDock) FDock->setGeometry(0, y, w, std::max(0, FScale->height() - statusH - y));
  if (FBackstage && FBackstage->isVisible()) FBackstage->raise();
}

void TfvMainForm::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  if (FClosing) return;
  ArrangeContent();
  // The bounds to return to are taken only from the plain window state. A maximised, minimised or
  // full-screen size would spoil them, and so would one narrower than 640.
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) && width() >= 640)
    FNormalBounds = geometry();
  if (IsRibbonFormMaximized(this)) FitFormToWorkArea(this);
  // While the user is still dragging the edge, the refresh of the frame state is left out; the
  // arrangement above has already followed.
  if (IsRibbonResizeActive(this)) return;
  if (FStatus) FStatus->RefreshWindowState();
  if (FFrame) FFrame->RefreshWindowState();
}

// Installed on the ribbon and on the whole application, so it sees the events of every widget,
// dialogs included. Each branch therefore checks whose event it is; returning true swallows the
// event, false lets it go on.
bool TfvMainForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == FRibbon && AEvent->type() == QEvent::Resize) {
    ArrangeContent();
    return false;
  }
  // Keys pressed anywhere in the presentation window belong to the presentation and do not reach
  // the main window's shortcuts.
  if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType() && FPresent &&
      static_cast<QWidget*>(AWatched)->window() == FPresent)
    return PresentKeyDown(static_cast<QKeyEvent*>(AEvent));
  if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    auto* widget = static_cast<QWidget*>(AWatched);
    // A key travels up the parents while nobody takes it: look at it once, at its first stop.
    QWidget* focus = QApplication::focusWidget();
    // Example: with the focus in the search field the event first arrives there and counts. If the
    // field leaves it, Qt sends it to the parent, which is not the focus widget, so the shortcuts
    // are not run twice.
    const bool first = widget == (focus ? focus : this);
    // A window manager may hand the shown window the keyboard without making it the active one:
    // the keys then go to the window's own focus child, whose own keys (Enter in the search
    // field) still count there; the window's keys are looked at where the key ends up.
    const bool inactiveFocus = !focus && widget != this && widget == focusWidget();
    // Keys of other windows, such as dialogs, pass untouched.
    if (widget->window() != this || !(first || inactiveFocus)) return false;
    // The window's shortcuts come before the field's own keys. In the inactive case KeyDown waits
    // until the event has climbed to the window itself, where "first" becomes true.
    if (first && KeyDown(key)) return true;
    bool handled = false;
    if (AWatched == FSearch) SearchKey(key, handled);
    else if (AWatched == FPageEdit) PageEditKey(key, handled);
    if (handled) return true;
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

// --- Status line, captions, command states ---------------------------------------------------

void TfvMainForm::UpdateStatus()
{
  if (!FStatus) return;
  if (FActive) {
    TfvDocument& d = *FActive->Doc;
    // An e-invoice read from XML has no pages until it is rendered.
    // While the view builds the page list it shows the count the tree claims, as the view
    // does (it reports the list built as a page change).
    const bool listed = d.Pdf() && d.Pdf()->PageListBuilt();
    const int32_t claimed = d.Pdf() && !listed ? d.Pdf()->ClaimedPageCount() : -1;
    // No PDF gives 0. A claimed count above 0 is shown until the list is built; a claim of 0 or
    // less is no use, and PageCount is asked instead.
    const int32_t pages = !d.Pdf() ? 0 : claimed > 0 ? claimed : d.Pdf()->PageCount();
    // CurrentPage counts from 0, the display from 1. Without pages it shows 0, and the label
    // lookup below is skipped.
    const int32_t page = pages > 0 ? FActive->View->CurrentPage() + 1 : 0;
    FStatus->SetLeftText(FvTrFmt("Seite %d von %d", {page, pages}));
    // Where the document labels its pages the box shows the label, the physical number after it.
    QString label;
    if (page > 0) {
      try {
        label = PdfPageLabelOf(PdfPageLabels(*d.Pdf(), pages), page - 1);
      } catch (const Exception&) {
        label.clear();  // unreadable labels: the plain number
      }
    }
    // Page 4 with the label "iv" shows "iv (4)"; with the label "4" or none it shows just "4".
    SetPageBoxText(label.isEmpty() || label == QString::number(page)
                       ? QString::number(page)
                       : label + QStringLiteral(" (") + QString::number(page) + u')');
    FPageCount->setText(QStringLiteral("/ ") + QString::number(pages));
    QString centre;
    if (d.HasInvoice()) {
      const TeiValidationResult* v = d.Validation();
      centre = (!v || v->IsValid()) ? FvTr("E-Rechnung gültig")
                                    : FvTrFmt("E-Rechnung ungültig (%d Fehler)", {v->ErrorCount()});
      centre += QStringLiteral(" – ") + FvInvoiceSyntaxName(d.InvoiceSyntax());
    } else if (!d.InvoiceError().isEmpty()) {
      centre = FvTr("E-Rechnung nicht lesbar");
    }
    if (d.Pdf() && d.Pdf()->IsEncrypted()) {
      if (!centre.isEmpty()) centre += QStringLiteral(" | ");
      centre += FvTr("verschlüsselt");
    }
    // Checking signatures is costly and this method runs at every page and zoom change, so the
    // summary is kept per document version. The version is noted before the check, so a check that
    // fails is not repeated until the document changes.
    if (d.Version() != FActive->SigVersion) {
      FActive->SigVersion = d.Version();
      FActive->SigSummary.clear();
      if (d.Pdf()) {
        try {
          if (PdfHasSignatures(*d.Pdf())) FActive->SigSummary = FvSignatureSummary(FvVerifySignatures(d, false));
        } catch (const Exception&) {
          FActive->SigSummary = FvTr("Signaturen nicht prüfbar");
        }
      }
    }
    if (!FActive->SigSummary.isEmpty()) {
      if (!centre.isEmpty()) centre += QStringLiteral(" | ");
      centre += FActive->SigSummary;
    }
    FStatus->SetCenterText(centre);
    FStatus->SetRightText(QString());
    UpdateDisplaySizeLabel();
    // Marks the following combo box changes as made by the program, as opposed to a choice by the
    // user.
    FThemeUpdating = true;
    switch (FActive->View->ZoomMode()) {
      case zmFitWidth: FZoomCombo->setCurrentIndex(0); break;
      case zmFitPage: FZoomCombo->setCurrentIndex(1); break;
      default: {
        const QString percent = QString::number(std::lround(FActive->View->Zoom() * 100)) + u'%';
        // findText gives -1 for a factor not in the list, which selects nothing. The text is set
        // afterwards, because changing the index would overwrite it: a zoom of 1.37 shows as
        // "137%".
        FZoomCombo->setCurrentIndex(FZoomCombo->findText(percent));
        FZoomCombo->setEditText(percent);
        break;
      }
    }
    FThemeUpdating = false;
  } else {
    FStatus->SetLeftText(FvTr("Kein Dokument"));
    FStatus->SetCenterText(QString());
    FStatus->SetRightText(QString());
    UpdateDisplaySizeLabel();
    SetPageBoxText(QString());
    FPageCount->setText(QStringLiteral("/ 0"));
    FThemeUpdating = true;
    FZoomCombo->setCurrentIndex(-1);
    FZoomCombo->setEditText(QString());
    FThemeUpdating = false;
  }
}

void TfvMainForm::UpdateCaptions()
{
  if (!FDock) return;
  for (const auto& tab : FTabs) {
    TombDockPanel* panel = FDock->FindPanel(tab->Id);
    if (!panel) continue;
    const QString caption = tab->Doc->Title() + (tab->Doc->Modified() ? QStringLiteral(" *") : QString());
    // Set only when it differs, so that the dock need not lay out its tabs at every call.
    if (panel->Caption() != caption) panel->SetCaption(caption);
  }
  // Save dialogs open beside the active document's file.
  FvSetDocumentFolder(FActive && !FActive->Doc->FileName().isEmpty()
                          ? QFileInfo(FActive->Doc->FileName()).absolutePath()
                          : QString());
  const QString title = FActive ? FActive->Doc->Title() + QStringLiteral(" – ") + FvTitleBase() : FvTitleBase();
  if (FRibbon) FRibbon->SetCaption(title);
  setWindowTitle(title);
}

void TfvMainForm::UpdateCommandStates()
{
  // Without an active tab the state keeps its initial values, and only the commands that need no
  // document stay enabled.
  TfvCommandState s;
  if (FActive) {
    const TfvDocument& d = *FActive->Doc;
    s.HasTab = true;
    s.IsPdf = d.Kind() == dkPdf;
    s.HasInvoice = d.HasInvoice();
    s.CanUndo = d.CanUndo();
    s.CanRedo = d.CanRedo();
    s.Encrypted = d.Pdf() && d.Pdf()->IsEncrypted();
  }
  // Starting the synthesiser loads its voice: once per window, not at every refresh.
  if (FSpeech < 0) FSpeech = FvSpeechAvailable() ? 1 : 0;
  s.Speech = FSpeech == 1;
  // The keys of FButtons are the command names, so one rule function decides for every button.
  for (auto it = FButtons.cbegin(); it != FButtons.cend(); ++it) it.value()->setEnabled(FvCommandEnabled(it.key(), s));
}

void TfvMainForm::UpdateToolButtons()
{
  // The button of the active view's tool is checked; without a tab none is.
  for (auto it = FToolButtons.cbegin(); it != FToolButtons.cend(); ++it) {
    TfvTool tool;
    // The variable is read only after FvToolOfName has returned true; the order of the conditions
    // guarantees that it was filled.
    it.value()->SetChecked(FActive && FActive->View && FvToolOfName(it.key(), tool) && FActive->View->Tool() == tool);
  }
}

void TfvMainForm::RefreshPanels(bool AForce)
{
  // The function is empty until BuildPanels has taken it over from the panel set, so earlier calls
  // do nothing.
  if (FClosing || !FPanelRefresh) return;
  FPanelRefresh(AForce);
}

void TfvMainForm::ViewPageChange(TfvPageView* AView)
{
  // Views of background tabs report as well; the status line and the panels follow only the active
  // one.
  if (!FActive || FActive->View != AView) return;
  UpdateStatus();
  if (FPanelPageChanged && !FClosing) FPanelPageChanged(AView->CurrentPage());
}

void TfvMainForm::ViewZoomChange(TfvPageView* AView)
{
  if (FActive && FActive->View == AView) UpdateStatus();
}

// --- Dock panels -----------------------------------------------------------------------------

void TfvMainForm::BuildPanels()
{
  FDock = new TombDockManager(FScale);
  FDock->SetInnerFloating(false);
  // The handlers must be set before the panels are added, as docking and activating below may
  // already trigger them.
  FDock->OnPanelActivated = [this](TombDockManager&, TombDockPanel& APanel) { DockPanelActivated(APanel); };
  FDock->OnPanelClose = [this](TombDockManager&, TombDockPanel& APanel, bool& ACanClose) {
    DockPanelClose(APanel, ACanClose);
  };
  FDock->OnPanelClosed = [this](TombDockManager&, TombDockPanel& APanel) { DockPanelClosed(APanel); };
  // The set brings the panels together with the functions that drive them. The functions are moved
  // into the window; the panel and width arrays are still read further down.
  TfvSidePanelSet set = FvCreateSidePanels(*FHost);
  for (int i = 0; i < kFvSidePanelCount; ++i) FSidePanels[i] = set.Panels[i];
  FPanelRefresh = std::move(set.Refresh);
  FPanelPageChanged = std::move(set.PageChanged);
  FPanelQueries = std::make_shared<TfvPanelQueries>(std::move(set.Queries));
  FPanelAnnotSelection = std::move(set.SelectedAnnotation);
  FPanelSearch = std::move(set.StartSearch);
  FCreateTextPanel = std::move(set.CreateTextPanel);
  FPanelSetRecent = std::move(set.SetRecent);
  // The dock lays itself out once at the end instead of once per panel. Both ways out call
  // EndUpdate, otherwise the dock would stay frozen after an exception.
  FDock->BeginUpdate();
  try {
    for (int i = 0; i < kFvSidePanelCount; ++i) {
      const auto kind = TfvSidePanelKind(i);
      TombDockPanel* panel = FDock->AddPanel(FvSidePanelId(kind), FSidePanels[i], FvSidePanelCaption(kind), dkCenter);
      panel->OwnsContent = true;
      // The start panel must stay, because ResetLayout docks the document tabs and the rest of the
      // centre relative to it.
      if (kind == spStart) panel->SetCanClose(false);
      // A side panel keeps its tool bar whole (a clipped bar hides its last buttons) and room for
      // its whole caption beside the pin and the overflow button.
      if (kind != spStart) {
        const TombDockTheme& theme = FDock->GetTheme();
        const float tab = DockTabWidth(DockCaptionWidth(theme.FontFamily(), theme.FontSize(), panel->Caption()),
                                       !panel->Icon().isNull(), panel->CanClose(), theme.TabMinWidth(),
                                       theme.TabMaxWidth());
        // The largest of three widths wins: the panel's own minimum, the content plus its frame,
        // and the caption tab plus the buttons beside it. Content of 200 and a tab of 180 give 202
        // and 230, so 230 applies.
        panel->SetMinWidth(std::max({panel->MinWidth(), set.MinWidths[i] + 2.0f, tab + 4 + 22 + 24}));  // + the frame
      }
    }
  } catch (...) {
    FDock->EndUpdate();
    throw;
  }
  FDock->EndUpdate();
  ResetLayout();
}

// Each step names a neighbour placed by an earlier step, so the order cannot be changed freely:
// "thumbs" has to stand before "attachments" is docked below it. The numbers are shares of the
// room, such as 0.15 for the left side; 0 is passed where a panel joins an existing group as a
// tab.
void TfvMainForm::ResetLayout()
{
  FLayoutRestored = false;
  FDock->BeginUpdate();
  try {
    FDock->Dock(QStringLiteral("start"), dkCenter, QString(), 0);
    for (const auto& tab : FTabs) FDock->Dock(tab->Id, dkCenter, QStringLiteral("start"), 0);
    FDock->Dock(QStringLiteral("thumbs"), dkLeft, QString(), 0.15);
    for (const char* id : {"outline", "tags", "layers", "search"})
      FDock->Dock(QString::fromLatin1(id), dkCenter, QStringLiteral("thumbs"), 0);
    FDock->Dock(QStringLiteral("attachments"), dkBottom, QStringLiteral("thumbs"), 0.35);
    FDock->Dock(QStringLiteral("annotations"), dkCenter, QStringLiteral("attachments"), 0);
    FDock->Dock(QStringLiteral("invoice"), dkRight, QString(), 0.24);
    FDock->Dock(QStringLiteral("properties"), dkCenter, QStringLiteral("invoice"), 0);
    FDock->Dock(QStringLiteral("preview"), dkCenter, QStringLiteral("invoice"), 0);
    // Brings the first panel of each side group to the front instead of the one docked last. The
    // document or the start panel comes at the end, so it is the active one.
    for (const char* id : {"thumbs", "attachments", "invoice"}) FDock->ActivatePanel(QString::fromLatin1(id));
    FDock->ActivatePanel(FActive ? FActive->Id : QStringLiteral("start"));
  } catch (...) {
    FDock->EndUpdate();
    throw;
  }
  FDock->EndUpdate();
  // A restored arrangement, loaded after this, wins over the default auto-hiding.
  QPointer<TfvMainForm> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        // The window may be closing by the time this runs. The test for hidden panels matters when
        // two resets queue the call twice.
        if (!self || self->FClosing || self->FLayoutRestored || !self->FDock) return;
        for (const char* id : {"invoice", "properties"}) {
          const QString panel = QString::fromLatin1(id);
          if (!self->FDock->IsPanelAutoHidden(panel)) self->FDock->AutoHidePanel(panel);
        }
      },
      Qt::QueuedConnection);
}

void TfvMainForm::DockPanelActivated(TombDockPanel& APanel)
{
  // Side panels have no document tab, so activating one leaves the current document active.
  if (TfvDocTab* tab = FindTab(APanel.Id())) SelectTab(tab);
}

void TfvMainForm::DockPanelClose(TombDockPanel& APanel, bool& ACanClose)
{
  // The question about unsaved changes comes only for documents; for other panels the dock's own
  // answer stands.
  if (TfvDocTab* tab = FindTab(APanel.Id())) ACanClose = QuerySaveTab(tab);
}

void TfvMainForm::DockPanelClosed(TombDockPanel& APanel)
{
  // Text and split panels are made as needed and are removed for good. The fixed side panels are
  // not queued, so they can be shown again.
  if (FindTab(APanel.Id()) || APanel.Id().startsWith(u"text_") || APanel.Id().endsWith(u"-split")) {
    FPendingClose.append(APanel.Id());
    FCloseTimer.start();
  }
}

void TfvMainForm::ProcessPendingClose()
{
  FCloseTimer.stop();
  while (!FPendingClose.isEmpty()) {
    // Each id is taken out before it is handled, so ids that CloseTab adds meanwhile are worked
    // off in the same loop. An id queued twice finds neither tab nor panel the second time and is
    // skipped.
    const QString id = FPendingClose.takeFirst();
    if (TfvDocTab* tab = FindTab(id)) CloseTab(tab);
    else if (FDock->FindPanel(id)) FDock->RemovePanel(id);
  }
}

// --- Display size and style ------------------------------------------------------------------

namespace {
// The same limits as the slider's range; a stored 300 becomes 150.
int ClampDisplaySize(int AValue) { return std::clamp(AValue, 50, 150); }
}  // namespace

void TfvMainForm::BuildDisplaySize()
{
  // The interface cannot be rescaled while it runs: the size chosen here is applied as the
  // scale factor of the next start (see FvRunWindow).
  FZoomPanel = new QWidget(FStatus);
  FZoomPanel->setObjectName(QStringLiteral("displaysize"));
  // The bar keeps its texts clear of the panel on its right end.
  FZoomPanel->setProperty("Align", QStringLiteral("Right"));
  auto stepButton = [this](int ATag) {
    auto* b = new QToolButton(FZoomPanel);
    b->setText(ATag < 0 ? QStringLiteral("−") : QStringLiteral("+"));
    b->setAutoRaise(true);
    b->setToolTip(ATag < 0 ? FvTr("Anzeige verkleinern") : FvTr("Anzeige vergrößern"));
    connect(b, &QToolButton::clicked, this, [this, ATag] {
      const int v = FZoomTrack->value();
      // Steps of five, stopped at the ends of the range: 148 goes to 150 and 52 goes to 50. The
      // change runs through valueChanged like a drag of the slider.
      FZoomTrack->setValue(ATag < 0 ? std::max(FZoomTrack->minimum(), v - 5) : std::min(FZoomTrack->maximum(), v + 5));
    });
    return b;
  };
  FZoomMinus = stepButton(-1);
  FZoomMinus->setGeometry(0, 2, 24, 24);
  FZoomTrack = new QSlider(Qt::Horizontal, FZoomPanel);
  FZoomTrack->setGeometry(32, 6, 152, 16);
  FZoomTrack->setRange(50, 150);
  FZoomTrack->setSingleStep(1);
  FZoomSync = true;
  FZoomTrack->setValue(ClampDisplaySize(FvSettings().GetInt(QStringLiteral("ui.anzeige"), 100)));
  FZoomSync = false;
  FZoomTrack->setToolTip(FvTr("Anzeigegröße"));
  FZoomPlus = stepButton(1);
  FZoomPlus->setGeometry(192, 2, 24, 24);
  FZoomLabel = new QLabel(FZoomPanel);
  FZoomLabel->setGeometry(224, 0, 56, 28);
  FZoomLabel->setAlignment(Qt::AlignCenter);
  FZoomLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each change restarts the timer, so a quick series of steps is saved once, after 16 ms of rest.
  FZoomTimer.setInterval(16);
  FZoomTimer.setSingleShot(true);
  connect(&FZoomTimer, &QTimer::timeout, this, [this] { CommitDisplaySize(); });
  connect(FZoomTrack, &QSlider::valueChanged, this, [this](int AValue) {
    // Label and status text follow at once; only saving waits for the timer.
    if (FZoomSync) return;
    FZoomLabel->setText(QString::asprintf("%d %%", AValue));
    FStatus->SetLeftText(FvTrFmt("Anzeigegröße %d %%", {AValue}));
    FZoomTimer.start();
  });
  // Releasing the slider saves directly without waiting for the timer.
  connect(FZoomTrack, &QSlider::sliderReleased, this, [this] { CommitDisplaySize(); });
  UpdateDisplaySizeLabel();
  auto placePanel = [this] {
    // Right-aligned with 20 pixels left free at the edge: in a bar 1000 wide the panel starts at
    // 680.
    FZoomPanel->setGeometry(FStatus->width() - 300 - 20, 0, 300, FStatus->height());
  };
  placePanel();
  // The status bar has no layout of its own: the panel follows its width.
  struct TFollow : QObject {
    std::function<void()> Place;
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Resize) Place();
      return false;
    }
  };
  auto* follow = new TFollow;
  // As a child of the panel the filter is deleted with it, so its function does not outlive the
  // panel it moves.
  follow->setParent(FZoomPanel);
  follow->Place = placePanel;
  FStatus->installEventFilter(follow);
}

void TfvMainForm::UpdateDisplaySizeLabel()
{
  if (FZoomLabel && FZoomTrack) FZoomLabel->setText(QString::asprintf("%d %%", FZoomTrack->value()));
}

void TfvMainForm::ApplyDisplaySize()
{
  if (FClosing || !FScale || !FZoomTrack) return;
  UpdateDisplaySizeLabel();
}

void TfvMainForm::CommitDisplaySize()
{
  // Slider release and timer both lead here; stopping the timer prevents a second run for the same
  // change.
  FZoomTimer.stop();
  ApplyDisplaySize();
  const int v = ClampDisplaySize(FZoomTrack->value());
  // The settings are written only when the value really changed, so moving the slider back to its
  // old place causes no save.
  if (v != FvSettings().GetInt(QStringLiteral("ui.anzeige"), 100)) {
    FvSettings().SetInt(QStringLiteral("ui.anzeige"), v);
    FvSettings().Save();
  }
}

void TfvMainForm::SwitchVisualStyle(TfvVisualStyle AStyle, bool AStore)
{
  // Keeps the window from showing old and new colours side by side while the parts are recoloured
  // one after another. The catch block turns painting on again, since the window would otherwise
  // stay frozen.
  setUpdatesEnabled(false);
  try {
    ApplyVisualStyle(AStyle, AStore);
  } catch (...) {
    setUpdatesEnabled(true);
    throw;
  }
  setUpdatesEnabled(true);
  update();
}

void TfvMainForm::ApplyVisualStyle(TfvVisualStyle AStyle, bool AStore)
{
  // The theme must be switched before the palette is read, as everything below takes its colours
  // from that palette.
  FvThemeAnwenden(AStyle, AStore);
  const TfvPalette p = FvPalette();
  FvThemeRibbon(FStyler, FRibbon);
  if (FLine) FLine->setStyleSheet(QStringLiteral("background:%1;").arg(FvColorHex(p.Rahmen)));
  if (FBar) {
    FBar->Theme()->ApplyPalette(FvToolBarPalette());
    FBar->setStyleSheet(FvChromeStyleSheet(FBar->Theme()->Text()));
  }
  // Ribbon and status bar paint themselves in the ribbon's colours; the application's sheet
  // (content colours) must not fill them or colour their labels.
  if (FRibbon && FStyler) FRibbon->setStyleSheet(FvChromeStyleSheet(FStyler->TextColor()));
  if (FStatus && FStyler) FStatus->setStyleSheet(FvChromeStyleSheet(FStyler->TextColor()));
  if (FDock) {
    FDock->GetTheme().ApplyPalette(FvDockPalette());
    FDock->update();
  }
  FvThemeAufObjektAnwenden(this);
  if (FBackstage) {
    for (int i = 0; i < FBackstage->SectionCount(); ++i) {
      QWidget* section = FBackstage->SectionAt(i);
      QPalette pal = section->palette();
      pal.setColor(QPalette::Window, QColor::fromRgba(p.Inhalt));
      section->setPalette(pal);
      // children() returns only direct children, so an action nested deeper in a section keeps its
      // colour.
      for (QObject* child : section->children())
        if (auto* action = dynamic_cast<TOmbRibbonBackstageAction*>(child)) action->SetTextColor(p.Text);
    }
  }
  if (FRecentCaption) {
    QPalette pal = FRecentCaption->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(p.Text));
    FRecentCaption->setPalette(pal);
  }
  for (QWidget* panel : FSidePanels) {
    // The cast gives null for an empty slot as well as for a panel without its own theming; the
    // latter is still repainted.
    if (auto* client = dynamic_cast<IfvThemeClient*>(panel)) client->ApplyTheme(p);
    if (panel) panel->update();
  }
  for (const auto& tab : FTabs)
    if (tab->View) tab->View->ApplyTheme(p);
  if (FZoomLabel && FStyler)
    FZoomLabel->setStyleSheet(QStringLiteral("color:%1;").arg(FvColorHex(FStyler->TextColor())));
  FThemeUpdating = true;
  // The style's enum value serves as the index, so the entries of the combo box must stand in the
  // order of TfvVisualStyle. The flag around it marks the change as the program's own.
  if (FDesignCombo) FDesignCombo->setCurrentIndex(int(FvThemeAktuell()));
  FThemeUpdating = false;
  update();
}
