// The window's pointer tools, annotation commands and search bar: the "tool", "annot" and
// "search" groups; the gestures the page view hands over (annotations, page text and pictures,
// redaction, form and signature fields); moving, resizing, editing and deleting annotations;
// and form values typed on the page. Every change of the document is one undo step.
#include "app/window/FolvaneApp.CmdComments.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/commands/FolvaneApp.FormFields.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/ombDockManager.Panel.h"
#include "pdf/annot/Folvane.Comments.h"
#include "pdf/crypto/Folvane.Signature.h"
#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/forms/Folvane.NewField.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// Turns command arguments and page-view callbacks into changes of the active document.
// RegisterCommentGroups routes the command groups and ConnectCommentEvents hooks up one view; both
// paths collect input in dialogs and then call the Fv functions that do the work. A cancelled
// dialog leaves before the document is touched. Work started by the view runs inside
// GuardedViewEvent, which turns an Exception into a message, while the command handlers let it
// pass to their caller. Selection and current tool live in the view, so handlers read the
// selection first and clear it last.
struct TToolName {
  const char* Name;
  TfvTool Tool;
};

// A new tool needs a row here to be reachable by name, a case in ViewGesture to do anything after
// a gesture, and an entry in FvToolStays if it is to remain selected. The lookup is linear and
// case-sensitive, so the order of the rows has no effect.
constexpr TToolName kTools[] = {
    {"select", ntSelect},     {"hand", ntHand},         {"note", ntNote},         {"freetext", ntFreeText},
    {"highlight", ntHighlight}, {"underline", ntUnderline}, {"strikeout", ntStrikeOut}, {"ink", ntInk},
    {"rect", ntRect},         {"ellipse", ntEllipse},   {"line", ntLine},         {"stamp", ntStamp},
    {"text", ntText},         {"image", ntImage},       {"redact", ntRedact},     {"edit", ntEdit},
    {"field", ntField},       {"sign", ntSign},         {"sigfield", ntSigField}, {"polygon", ntPolygon},
    {"cloud", ntCloud},       {"polyline", ntPolyline}, {"area", ntArea},         {"distance", ntDistance},
    {"callout", ntCallout},   {"caret", ntCaret},
};

const QString kXfdfFilter = QStringLiteral("XFDF (*.xfdf)|*.xfdf");

// Starts from the default style, not from FStyle, so a highlight takes its own colour and nothing
// from the style used for the other annotations.
TfvAnnotStyle HighlightStyle()
{
  TfvAnnotStyle style = TfvAnnotStyle::Default();
  style.Color = FvHighlightColor();
  return style;
}

// Any tool other than highlight or underline comes out as strikeout. Callers therefore have to
// make sure first that the tool is a text markup tool: CmdTool asks FvToolIsTextMarkup,
// ViewGesture calls it from those three cases only.
TpdfAnnotKind MarkupKind(TfvTool ATool)
{
  return ATool == ntHighlight ? akHighlight : ATool == ntUnderline ? akUnderline : akStrikeOut;
}

// The stamp text chosen in the stamp dialog; false when cancelled.
bool AskStamp(QString& AText)
{
  QStringList names;
  static const char* const kStamps[] = {
      "GENEHMIGT",    // fvtr
      "GEPRÜFT",      // fvtr
      "ENTWURF",      // fvtr
      "VERTRAULICH",  // fvtr
      "BEZAHLT",      // fvtr
      "ABGELEHNT",    // fvtr
  };
  // Translated on each call rather than once, so the list follows the current language although
  // the source table is static.
  for (const char* n : kStamps) names.append(FvTr(QString::fromUtf8(n)));
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Stempel"), names, FvTr("GEPRÜFT")),
                               TfvField::Text(FvTr("oder eigener Text"), QString())};
  if (!FvAsk(FvTr("Stempel"), fields)) return false;
  const QString own = fields[1].Value.trimmed();
  // Typed text wins over the list: " Kopie " gives "Kopie" whatever stamp is chosen, and a blank
  // entry falls back to the list. On cancel AText keeps its old value.
  AText = own.isEmpty() ? fields[0].Value : own;
  return true;
}


// The parts of a ";" list, trimmed, blank parts dropped.
QStringList SplitList(const QString& AText)
{
  QStringList out;
  // "Rot; Blau;; " gives the two parts "Rot" and "Blau"; a text of blanks and semicolons gives an
  // empty list.
  for (const QString& part : AText.split(u';')) {
    const QString t = part.trimmed();
    if (!t.isEmpty()) out.append(t);
  }
  return out;
}

}  // namespace

bool FvToolOfName(const QString& AName, TfvTool& ATool)
{
  // ATool is written on a match only, so the caller must test the result before reading it;
  // CmdTool passes in an uninitialised variable.
  for (const TToolName& t : kTools) {
    if (AName == QLatin1String(t.Name)) {
      ATool = t.Tool;
      return true;
    }
  }
  return false;
}

bool FvToolStays(TfvTool ATool)
{
  // Tools that are not listed take the default branch, so a new tool drops back to select after
  // one gesture until it is added here.
  switch (ATool) {
    case ntHighlight: case ntUnderline: case ntStrikeOut: case ntInk: case ntRect: case ntEllipse: case ntLine:
    case ntEdit: case ntField: case ntPolygon: case ntCloud: case ntPolyline: case ntArea: case ntDistance:
      return true;
    default:
      return false;
  }
}

QString FvMeasureUnit() { return FvSettings().GetString(QStringLiteral("measure.unit"), QStringLiteral("cm")); }

double FvMeasureFactor()
{
  const QString unit = FvMeasureUnit();
  // A PDF point is 1/72 inch, and each branch converts that to the unit. With cm and a scale of
  // 100, a line of 72 points measures 2.54 / 72 * 100 * 72 = 254 cm.
  const double perPoint = unit == u"mm" ? 25.4 / 72 : unit == u"m" ? 0.0254 / 72 : unit == u"in" ? 1.0 / 72 : 2.54 / 72;
  const int32_t scale = FvSettings().GetInt(QStringLiteral("measure.scale"), 1);
  return perPoint * (scale < 1 ? 1 : scale);
}

// --- Registration and events -----------------------------------------------------------------

void TfvMainForm::RegisterCommentGroups()
{
  // The "tool" group uses the argument after the action (B), the other two groups only the action
  // (A). The handlers capture this, so they must not be called once the window is gone.
  RegisterCommandGroup(QStringLiteral("tool"), [this](const QString&, const QString& B) { CmdTool(B); });
  RegisterCommandGroup(QStringLiteral("search"), [this](const QString& A, const QString&) { CmdSearch(A); });
  RegisterCommandGroup(QStringLiteral("annot"), [this](const QString& A, const QString&) {
    if (A == u"edit")
      EditAnnotation();
    else if (A == u"delete")
      DeleteAnnotation();
    else
      CmdComments(A);
  });
}

void TfvMainForm::GuardedViewEvent(const std::function<void()>& AWork)
{
  // EfvAbort ends the work without a message. For any other Exception the text goes into
  // FLastError before FvError is called, because FvError can throw as well and the text would then
  // be lost. Types outside these two pass through.
  try {
    AWork();
  } catch (const EfvAbort&) {
  } catch (const Exception& e) {
    FLastError = e.Message();
    try {
      FvError(e.Message());
    } catch (const Exception&) {
      // A scripted run without a queued answer: the text is kept in LastError.
    }
  }
}

void TfvMainForm::ConnectCommentEvents(TfvPageView* AView)
{
  // The view hands itself along so that ViewGesture can open the text editor in the view where the
  // gesture was made.
  AView->OnGesture = [this, AView](const TfvToolGesture& G) { ViewGesture(AView, G); };
  // The page and number from the view are dropped, since EditAnnotation looks up the selection
  // itself. The view must therefore have selected the annotation before it fires this event.
  AView->OnAnnotEdit = [this](int32_t, int32_t) { GuardedViewEvent([this] { EditAnnotation(); }); };
  AView->OnAnnotMove = [this](int32_t APage, int32_t ANum, double ADX, double ADY) { AnnotMoved(APage, ANum, ADX, ADY); };
  AView->OnAnnotResize = [this](int32_t APage, int32_t ANum, const TpdfRect& ARect) { AnnotResized(APage, ANum, ARect); };
  AView->OnField = [this](const QString& AName, const QString& AValue, bool AToggle) {
    FieldChanged(AName, AValue, AToggle);
  };
}

// --- Tools, copy, panels -----------------------------------------------------------------------

void TfvMainForm::SetTool(TfvTool ATool)
{
  // Only the active tab's view receives the tool. Without one just the buttons are brought up to
  // date.
  if (FActive && FActive->View) FActive->View->SetTool(ATool);
  UpdateToolButtons();
}

void TfvMainForm::CmdTool(const QString& AArgument)
{
  TfvPageView& view = RequireView();
  TfvTool tool;
  // An unknown name is ignored and the current tool stays as it is.
  if (!FvToolOfName(AArgument, tool)) return;
  SetTool(tool);
  // Text that is already selected gets marked at once, without a further gesture. The tool remains
  // chosen afterwards for the next selection.
  if (!FvToolIsTextMarkup(tool) || !view.HasSelection()) return;
  FvAddMarkup(RequireDocument(), view.SelectionPage(), MarkupKind(tool), view.SelectionLines(),
              tool == ntHighlight ? HighlightStyle() : FStyle, view.SelectedText());
  // Must come after FvAddMarkup, whose page, lines and text are read from this selection. If the
  // call throws, the selection is still there for another try.
  view.ClearSelection();
}

void TfvMainForm::CopySelection()
{
  const QString text = RequireView().SelectedText();
  // With nothing selected the clipboard keeps its present content instead of being emptied.
  if (text.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void TfvMainForm::ShowPanel(const QString& APanelId)
{
  // An id the dock does not know is ignored. A hidden panel is shown before it is activated, and
  // the panels are refreshed last, when the wanted one is already in front.
  if (!FDock->FindPanel(APanelId)) return;
  if (!FDock->IsPanelVisible(APanelId)) FDock->ShowPanel(APanelId);
  FDock->ActivatePanel(APanelId);
  RefreshPanels(true);
}

void TfvMainForm::ShowTextPanel(const QString& ACaption, const QString& AText)
{
  // The counter is raised before use, so each call gets its own id ("text_1", "text_2") and
  // several text panels can be open side by side.
  const QString id = QStringLiteral("text_") + QString::number(++FNextId);
  QWidget* content = FCreateTextPanel ? FCreateTextPanel(AText) : nullptr;
  if (!content) {
    // Without the panel library (window tests) a plain read-only text field stands in.
    auto* memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    memo->setPlainText(AText);
    content = memo;
  }
  content->setObjectName(id);
  TombDockPanel* panel = FDock->AddPanel(id, content, ACaption, dkCenter, QStringLiteral("start"));
  // The widget was created without a parent, so ownership is handed to the panel here; nothing
  // else in this method would free it.
  panel->OwnsContent = true;
  panel->SetCanClose(true);
  FDock->ActivatePanel(id);
}

// --- "search" ----------------------------------------------------------------------------------

void TfvMainForm::CmdSearch(const QString& AAction)
{
  // Handled before RequireView because these two actions only open the side panel and need no page
  // view. "index" differs from "advanced" just in the flag passed to the panel.
  if (AAction == u"advanced" || AAction == u"index") {
    ShowPanel(FvSidePanelId(spSearch));
    if (FPanelSearch) FPanelSearch(AAction == u"index");
    return;
  }
  TfvPageView& view = RequireView();
  // While there are hits, every action except "go" steps through them, backwards for "prev".
  // Without hits "next" and "prev" fall through and start a new search with the text of the box.
  if (AAction != u"go" && view.HitCount() > 0) {
    view.SearchNext(AAction == u"prev");
    // HitIndex counts from 0, the display from 1: index 0 of 5 hits reads "1 von 5".
    FSearchInfo->setText(FvTrFmt("%d von %d", {view.HitIndex() + 1, view.HitCount()}));
    return;
  }
  const QString text = FSearch->text();
  FSearchedText = text;
  // An empty box removes the old hits and the counter text rather than searching for nothing.
  if (text.isEmpty()) {
    view.ClearSearch();
    FSearchInfo->clear();
    return;
  }
  if (view.Search(text, false) == 0)
    FSearchInfo->setText(FvTr("Keine Treffer"));
  else
    FSearchInfo->setText(FvTrFmt("%d von %d", {view.HitIndex() + 1, view.HitCount()}));
}

// --- "annot" -----------------------------------------------------------------------------------

bool TfvMainForm::SelectedAnnotation(int32_t& APage, int32_t& ANum)
{
  TfvPageView& view = RequireView();
  // A negative number means that nothing is selected on the page. The page selection takes
  // precedence over the panel's, and when false is returned the callers throw before using APage
  // or ANum.
  if (view.SelectedAnnotNum() >= 0) {
    APage = view.SelectedAnnotPage();
    ANum = view.SelectedAnnotNum();
    return true;
  }
  // The comments panel's selection stands in for one on the page.
  return FPanelAnnotSelection && FPanelAnnotSelection(APage, ANum);
}

void TfvMainForm::CmdComments(const QString& AAction)
{
  // Placed before RequireDocument so that the scale can be set with no document open. An action
  // that matches no branch in this method ends without effect.
  if (AAction == u"scale") {
    const QStringList units{QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("m"), QStringLiteral("in")};
    std::vector<TfvField> fields{
        TfvField::Choice(FvTr("Einheit"), units, FvMeasureUnit()),
        TfvField::Text(FvTr("Maßstab 1 :"), QString::number(FvSettings().GetInt(QStringLiteral("measure.scale"), 1)))};
    if (!FvAsk(FvTr("Maßstab"), fields)) return;
    bool ok = false;
    int32_t scale = fields[1].Value.trimmed().toInt(&ok);
    // Text that is not a whole number, such as "abc" or "2,5", and values below 1 are stored as 1,
    // so the settings never receive a zero or negative scale from here.
    if (!ok || scale < 1) scale = 1;
    FvSettings().SetString(QStringLiteral("measure.unit"), fields[0].Value);
    FvSettings().SetInt(QStringLiteral("measure.scale"), scale);
    // The measuring tools read unit and scale at each gesture, so the new values apply from the
    // next measurement on; this branch does not touch measurements already in the document.
    FvSettings().Save();
    return;
  }
  TfvDocument& doc = RequireDocument();
  int32_t page = 0, num = 0;
  if (AAction == u"reply" || AAction == u"status") {
    if (!SelectedAnnotation(page, num)) throw Exception(FvTr("Bitte zuerst eine Anmerkung auswählen."));
    if (AAction == u"status") {
      const QStringList states{FvTr("Angenommen"), FvTr("Abgelehnt"), FvTr("Abgebrochen"), FvTr("Abgeschlossen"),
                               FvTr("Keiner")};
      std::vector<TfvField> fields{TfvField::Choice(FvTr("Status"), states, states[0])};
      if (!FvAsk(FvTr("Status"), fields)) return;
      // Runs parallel to the first four entries of states, so both lists must keep the same order.
      // "Abgebrochen" is at index 2 and gives rsCancelled; "Keiner" at index 4, or a text not
      // found (-1), gives rsNone.
      static const TpdfReviewState kStates[] = {rsAccepted, rsRejected, rsCancelled, rsCompleted};
      const qsizetype at = states.indexOf(fields[0].Value);
      FvSetReviewState(doc, page, num, at >= 0 && at < 4 ? kStates[at] : rsNone);
    } else {
      QString text;
      // A reply of blanks is dropped like a cancelled dialog; any other text is stored untrimmed.
      if (!FvAskText(FvTr("Antworten"), FvTr("Antwort:"), text, true) || text.trimmed().isEmpty()) return;
      FvAddReply(doc, page, num, text);
    }
  } else if (AAction == u"replace") {
    TfvPageView& view = RequireView();
    if (!view.HasSelection()) throw Exception(FvTr("Bitte zuerst den zu ersetzenden Text markieren."));
    QString text;
    // Unlike a reply, an empty text is accepted here; only cancelling stops the replacement.
    if (!FvAskText(FvTr("Text ersetzen"), FvTr("Neuer Text:"), text, true)) return;
    FvAddReplaceText(doc, view.SelectionPage(), view.SelectionLines(), text, FStyle);
    view.ClearSelection();
  } else if (AAction == u"export") {
    QString target;
    const QString proposal = QFileInfo(doc.Title()).completeBaseName() + QStringLiteral(".xfdf");
    if (!FvSaveFile(FvTr("Kommentare exportieren"), kXfdfFilter, proposal, target)) return;
    // The data is complete before the target is written, so an exception during the export leaves
    // an existing file of that name alone.
    const QByteArray data = FvExportComments(doc);
    FvWriteFileAtomic(target, data);
  } else if (AAction == u"import") {
    QString name;
    if (!FvOpenFile(FvTr("Kommentare importieren"), kXfdfFilter, name, false)) return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
      throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {name, file.errorString()}));
    const int32_t count = FvImportComments(doc, file.readAll());
    FvInfo(FvTrFmt("%d Kommentare übernommen.", {count}));
  } else if (AAction == u"summary") {
    if (!doc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
    QByteArray bytes;
    {
      // The summary document lives only inside this block. Its bytes are all that is passed on,
      // and it is released before the new tab's document is built.
      const std::unique_ptr<TpdfDocument> summary = PdfCommentSummary(*doc.Pdf(), doc.Title());
      bytes = summary->SaveToBytes();
    }
    auto converted = std::make_unique<TfvDocument>();
    // Only the last extension is removed: "Plan.v2.pdf" becomes "Plan.v2 – Kommentare".
    converted->LoadConverted(QFileInfo(doc.Title()).completeBaseName() + QStringLiteral(" – ") + FvTr("Kommentare"),
                             bytes);
    AddDocTab(std::move(converted));
  } else if (AAction == u"flatten") {
    if (!FvConfirm(FvTr("Alle Kommentare fest in die Seiten übernehmen? Sie sind danach nicht mehr als Kommentare "
                        "bearbeitbar.")))
      return;
    int32_t count = 0;
    // The callback works on the document that RunConversion passes in, not on doc, and hands the
    // number back through the captured count.
    RunConversion(FvTr("Umwandeln"), QStringLiteral("flat"), &doc,
                  [&count](TfvDocument* ATarget) { count = FvFlattenComments(*ATarget); });
    FvInfo(FvTrFmt("%d Kommentare fixiert.", {count}));
  }
}

void TfvMainForm::EditAnnotation()
{
  TfvDocument& doc = RequireDocument();
  int32_t page = 0, num = 0;
  if (!SelectedAnnotation(page, num)) throw Exception(FvTr("Bitte zuerst eine Anmerkung auswählen."));
  if (!doc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
  QString text;
  // The dialog opens with the annotation's present text, found by its number on the page. If no
  // entry matches, it opens empty, and confirming it writes whatever it then holds.
  for (const TpdfAnnotation& a : PdfReadAnnotations(*doc.Pdf(), page))
    if (a.Num == num) text = a.Contents;
  if (!FvAskText(FvTr("Anmerkung"), FvTr("Text:"), text, true)) return;
  FvSetAnnotationText(doc, page, num, text);
}

void TfvMainForm::DeleteAnnotation()
{
  TfvDocument& doc = RequireDocument();
  int32_t page = 0, num = 0;
  if (!SelectedAnnotation(page, num)) throw Exception(FvTr("Bitte zuerst eine Anmerkung auswählen."));
  FvDeleteAnnotation(doc, page, num);
  // The selection still carries the number of the deleted annotation; left in place, the next edit
  // or delete would be aimed at it.
  FActive->View->ClearAnnotSelection();
}

void TfvMainForm::AnnotMoved(int32_t APage, int32_t ANum, double ADX, double ADY)
{
  if (!FActive) return;
  // The change goes to the active tab's document, so page and number must come from that tab's
  // view. AnnotResized relies on the same.
  GuardedViewEvent([&] { FvMoveAnnotation(*FActive->Doc, APage, ANum, ADX, ADY); });
}

void TfvMainForm::AnnotResized(int32_t APage, int32_t ANum, const TpdfRect& ARect)
{
  if (!FActive) return;
  GuardedViewEvent([&] { FvResizeAnnotation(*FActive->Doc, APage, ANum, ARect); });
}

void TfvMainForm::FieldChanged(const QString& AName, const QString& AValue, bool AToggle)
{
  GuardedViewEvent([&] {
    TfvDocument& doc = RequireDocument();
    // The message is shared state that outlives a call. Cleared first, it can only hold what this
    // change produced when it is tested below.
    FvLastFieldMessage.clear();
    FvSetField(doc, AName, AValue, AToggle);
    if (!FvLastFieldMessage.isEmpty()) FvInfo(FvLastFieldMessage);
  });
}

// --- Gestures ----------------------------------------------------------------------------------

void TfvMainForm::ViewGesture(TfvPageView* ASender, const TfvToolGesture& G)
{
  // The switch back to select at the end stands outside the guarded work, so it also happens after
  // a cancelled dialog or a reported error.
  const bool stays = FvToolStays(G.Tool);
  GuardedViewEvent([&] {
    TfvDocument& doc = RequireDocument();
    const int32_t p = G.PageIndex;
    switch (G.Tool) {
      case ntNote: {
        QString text;
        // A confirmed note is added even with empty text, whereas the free text tool below adds
        // nothing then.
        if (FvAskText(FvTr("Notiz"), FvTr("Text der Notiz:"), text, true)) FvAddNote(doc, p, G.FromPt, text, FStyle);
        break;
      }
      case ntFreeText: {
        QString text;
        if (FvAskText(FvTr("Textfeld"), FvTr("Text:"), text, true) && !text.isEmpty())
          FvAddFreeText(doc, p, G.Rect, text, FStyle);
        break;
      }
      case ntHighlight:
      case ntUnderline:
      case ntStrikeOut:
        FvAddMarkup(doc, p, MarkupKind(G.Tool), G.Lines, G.Tool == ntHighlight ? HighlightStyle() : FStyle,
                    G.SelectedText);
        break;
      case ntInk: FvAddInk(doc, p, G.Strokes, FStyle); break;
      // The flag selects the shape: false draws the rectangle, true the ellipse.
      case ntRect: FvAddShape(doc, p, G.Rect, false, FStyle); break;
      case ntEllipse: FvAddShape(doc, p, G.Rect, true, FStyle); break;
      case ntLine: FvAddLine(doc, p, G.FromPt, G.ToPt, FStyle); break;
      case ntStamp: {
        QString text;
        if (AskStamp(text)) FvAddStamp(doc, p, G.Rect, text, FStyle);
        break;
      }
      case ntPolygon:
      case ntCloud:
      case ntPolyline:
      case ntArea: {
        // Fewer than three points are ignored without a message. The test counts the points as
        // drawn, before simplification, and applies to the open polyline too.
        if (G.Strokes.empty() || G.Strokes.front().size() < 3) break;
        const std::vector<TpdfPoint> points = FvSimplifyPoints(G.Strokes.front(), 3.0);
        // The two flags below stand for closed and cloudy: polygon passes true and false, cloud
        // true and true, polyline false and false. The area tool takes its own path because it
        // also needs scale and unit.
        if (G.Tool == ntArea)
          FvAddAreaMeasure(doc, p, points, FvMeasureFactor(), FvMeasureUnit(), FStyle);
        else
          FvAddPolygon(doc, p, points, G.Tool != ntPolyline, G.Tool == ntCloud, FStyle);
        break;
      }
      case ntDistance: FvAddDistance(doc, p, G.FromPt, G.ToPt, FvMeasureFactor(), FvMeasureUnit(), FStyle); break;
      case ntCallout: {
        QString text;
        if (FvAskText(FvTr("Legende"), FvTr("Text:"), text, true) && !text.trimmed().isEmpty())
          FvAddCallout(doc, p, G.FromPt, G.ToPt, text, FStyle);
        break;
      }
      case ntCaret: {
        QString text;
        if (FvAskText(FvTr("Text einfügen"), FvTr("Einzufügender Text:"), text, true))
          FvAddCaret(doc, p, G.FromPt, text, FStyle);
        break;
      }
      case ntText: {
        QStringList sizes;
        for (const char* n : {"8", "9", "10", "11", "12", "14", "16", "18", "24", "32"}) sizes.append(QString::fromLatin1(n));
        std::vector<TfvField> fields{TfvField::Memo(FvTr("Text"), QString()),
                                     TfvField::Choice(FvTr("Schriftgröße"), sizes, QStringLiteral("11"))};
        if (!FvAsk(FvTr("Text hinzufügen"), fields) || fields[0].Value.trimmed().isEmpty()) break;
        bool ok = false;
        // A decimal comma is accepted, so "10,5" is read as 10.5.
        double size = fields[1].Value.trimmed().replace(u',', u'.').toDouble(&ok);
        // Written as !(size > 0) so that NaN is caught as well, which "size <= 0" would let
        // through. Unreadable, non-positive or excessive sizes become 11.
        if (!ok || !(size > 0) || size > 1000) size = 11;
        FvAddPageText(doc, p, G.Rect, fields[0].Value, size, TpdfColor::Black());
        break;
      }
      case ntImage: {
        QString name;
        if (!FvOpenFile(FvTr("Bild einfügen"), FvFilterImage(), name, false)) break;
        QFile file(name);
        // The exception is caught by GuardedViewEvent around this switch and shown as a message;
        // the page is unchanged at this point.
        if (!file.open(QIODevice::ReadOnly))
          throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {name, file.errorString()}));
        FvAddPageImage(doc, p, G.Rect, file.readAll());
        break;
      }
      case ntRedact: {
        const QStringList kinds{FvTr("Schwärzen (Inhalt entfernen)"), FvTr("Nur abdecken"),
                                FvTr("Abdecken und Inhalt entfernen (Seite wird Bild)")};
        std::vector<TfvField> fields{TfvField::Choice(FvTr("Art"), kinds, kinds[0])};
        if (!FvAsk(FvTr("Bereich abdecken"), fields)) break;
        // The choice is recognised by its translated text, so the three labels must stay different
        // from one another in every language.
        if (fields[0].Value == kinds[0])
          FvInfo(FvRedactContent(doc, p, {G.Rect}));
        else if (fields[0].Value == kinds[1])
          FvRedact(doc, p, {G.Rect}, false, 0);
        else if (fields[0].Value == kinds[2])
          FvRedact(doc, p, {G.Rect}, true, 200);
        break;
      }
      case ntField: FieldToolDialog(doc, p, G.Rect); break;
      case ntSigField: {
        // The argument is evaluated first: the field already exists, and its name is known, when
        // the message appears.
        FvInfo(FvTrFmt("Signaturfeld \"%s\" angelegt.", {FvAddSigField(doc, p, G.Rect)}));
        break;
      }
      // Without a sender the active view hosts the text editor.
      case ntEdit: EditContentAt(doc, ASender ? *ASender : RequireView(), G); break;
      case ntSign: SignAt(doc, p, G.Rect, false); break;
      default:
        break;
    }
  });
  if (!stays) SetTool(ntSelect);
}

// --- The field tool ----------------------------------------------------------------------------

void TfvMainForm::FieldToolDialog(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect)
{
  const QStringList kinds{FvTr("Textfeld"), FvTr("Mehrzeiliges Textfeld"), FvTr("Kontrollkästchen"),
                          FvTr("Optionsfeld"), FvTr("Kombinationsfeld"), FvTr("Listenfeld"),
                          FvTr("Schaltfläche Zurücksetzen"), FvTr("Schaltfläche Drucken")};
  const QStringList yesNo{FvTr("Nein"), FvTr("Ja")};
  const QStringList formats{FvTr("Ohne"), FvTr("Zahl (2 Nachkommastellen)"), FvTr("Ganzzahl"), FvTr("Betrag in Euro")};
  const QStringList calcs{FvTr("Keine"), FvTr("Summe"), FvTr("Produkt"), FvTr("Durchschnitt"), FvTr("Minimum"),
                          FvTr("Maximum")};
  const QString proposal = FvFormat("Feld%d", {int64_t(FvFormFieldNames(ADoc).size()) + 1});
  // The answers are read back by position, 0 to 8. A row inserted in the middle shifts every index
  // used below.
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Art"), kinds, kinds[0]),
                               TfvField::Text(FvTr("Feldname"), proposal),
                               TfvField::Text(FvTr("Optionen bzw. Wert beim Ankreuzen (mit ; getrennt)"), QString()),
                               TfvField::Text(FvTr("Vorgabewert"), QString()),
                               TfvField::Text(FvTr("QuickInfo"), QString()),
                               TfvField::Choice(FvTr("Pflichtfeld"), yesNo, yesNo[0]),
                               TfvField::Choice(FvTr("Zahlenformat"), formats, formats[0]),
                               TfvField::Choice(FvTr("Berechnung"), calcs, calcs[0]),
                               TfvField::Text(FvTr("Felder der Berechnung (mit ; getrennt)"), QString())};
  if (!FvAsk(FvTr("Feld hinzufügen"), fields)) return;
  // An unknown text (-1) counts as the plain text field, which keeps the index valid for kTypes.
  const qsizetype kind = std::max<qsizetype>(0, kinds.indexOf(fields[0].Value));
  // Parallel to kinds. Text fields and push buttons appear twice with the same type; the lines
  // below tell them apart by kind: 1 is multi-line, 6 resets, 7 prints.
  static const TpdfFieldType kTypes[] = {ftText, ftText, ftCheckBox, ftRadio, ftCombo, ftList, ftPushButton,
                                         ftPushButton};
  TpdfNewField field = TpdfNewField::Create(kTypes[kind], fields[1].Value.trimmed(), APage, ARect);
  field.Multiline = kind == 1;
  if (kind == 6) {
    field.Button = fbReset;
    field.Caption = FvTr("Zurücksetzen");
  } else if (kind == 7) {
    field.Button = fbPrint;
    field.Caption = FvTr("Drucken");
  }
  // One input row serves two purposes: a list of options for combo and list fields, and the single
  // export value for check boxes and radio buttons. The other kinds ignore it, and a blank export
  // value keeps what Create has set.
  if (field.FieldType == ftCombo || field.FieldType == ftList) {
    field.Options = SplitList(fields[2].Value);
  } else if (field.FieldType == ftCheckBox || field.FieldType == ftRadio) {
    if (!fields[2].Value.trimmed().isEmpty()) field.ExportValue = fields[2].Value.trimmed();
  }
  field.Value = fields[3].Value;
  field.Tooltip = fields[4].Value;
  field.Required = fields[5].Value == yesNo[1];
  // "Ohne" reaches the default branch and leaves Decimals as Create set it, which matters for the
  // test on negative values below.
  switch (formats.indexOf(fields[6].Value)) {
    case 1: field.Decimals = 2; break;
    case 2: field.Decimals = 0; break;
    case 3:
      field.Decimals = 2;
      field.Currency = QStringLiteral("€");
      break;
    default: break;
  }
  static const TpdfFieldCalc kCalcs[] = {fcNone, fcSum, fcProduct, fcAverage, fcMin, fcMax};
  const qsizetype calc = calcs.indexOf(fields[7].Value);
  field.Calc = calc >= 0 ? kCalcs[calc] : fcNone;
  field.CalcFields = SplitList(fields[8].Value);
  // Has to follow the format switch. A calculated field whose Decimals are still negative gets two
  // places, while "Ganzzahl" keeps its 0.
  if (field.Calc != fcNone && field.Decimals < 0) field.Decimals = 2;
  FvAddFormField(ADoc, field);
}
