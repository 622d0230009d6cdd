// The main window's command surfaces: the backstage with its sections and options, the ribbon
// with its ten pages, and the search and page bar. Every clickable element carries its command
// string in its tag; one click handler runs it through the dispatcher.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"
#include "controls/ribbon/ombToolBar.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {
// Appended after translation, so "Speichern unter" is looked up without the dots and the same
// entry serves captions with and without them.
const QString kEllipsis = QStringLiteral(" …");
}  // namespace

TOmbRibbonPage* TfvMainForm::AddRibbonPage(const QString& ACaption)
{
  StartupLogLine(QStringLiteral("Ribbon-Seite ") + ACaption);
  auto* page = new TOmbRibbonPage(FRibbon);
  page->SetCaption(ACaption);
  return page;
}

// Until EndRibbonLoading runs, the group has no parent: it is neither visible nor owned by a page.
// FLoadingGroups remembers which page it is meant for, in the order of creation.
TOmbRibbonGroup* TfvMainForm::AddRibbonGroup(TOmbRibbonPage* APage, const QString& ACaption)
{
  // Built apart from its page and joined in EndRibbonLoading: each button added to a group
  // on a page would lay out the whole page again.
  auto* group = new TOmbRibbonGroup(nullptr);
  group->SetCaption(ACaption);
  FLoadingGroups.push_back({APage, group});
  return group;
}

void TfvMainForm::EndRibbonLoading()
{
  std::vector<TOmbRibbonPage*> pages;
  for (const auto& [page, group] : FLoadingGroups) {
    group->setParent(page);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    group->show();
    // Compares with the last page only. That is enough because BuildRibbon creates all groups of
    // one page in a row; with mixed calls a page would be laid out more than once.
    if (pages.empty() || pages.back() != page) pages.push_back(page);
  }
  // Emptied so that a later call does not attach the same groups again.
  FLoadingGroups.clear();
  for (TOmbRibbonPage* page : pages) page->UpdateLayout();
  FRibbon->RefreshPages();
}

// Creates a button whose tag is its command and files it under that command in FButtons. The group
// owns the button, and the returned pointer is needed only by callers that want to change it
// further.
TOmbRibbonButton* TfvMainForm::AddRibbonButton(TOmbRibbonGroup* AGroup, const QString& ACaption, const QString& AGlyph,
                                               const QString& ACommand, bool ALarge)
{
  auto* button = new TOmbRibbonButton(AGroup);
  button->SetCaption(ACaption);
  if (!AGlyph.isEmpty()) {
    button->SetGlyph(AGlyph);
    FvUseGlyph(AGlyph);
  }
  if (ALarge) button->SetLayout(blLarge);
  button->SetTagString(ACommand);
  // The command is read from the tag at the moment of the click, so the tag is the one place that
  // decides what the button runs.
  button->OnClick = [this](TOmbRibbonButton* ASender) { RibbonButtonClick(ASender, ASender->TagString()); };
  FButtons.insert(ACommand, button);
  // A non-empty hint means that the command cannot run yet. The button stays visible but disabled
  // and shows the reason.
  const QString unbuilt = FvUnbuiltCommandHint(ACommand);
  if (!unbuilt.isEmpty()) {
    button->SetHint(unbuilt);
    button->setEnabled(false);
  }
  // mid(5) cuts off "tool:", so "tool:select" is filed as "select". These buttons are in FButtons
  // as well, under the full command.
  if (ACommand.startsWith(u"tool:")) FToolButtons.insert(ACommand.mid(5), button);
  return button;
}

TOmbRibbonMenuButton* TfvMainForm::AddRibbonMenuButton(TOmbRibbonGroup* AGroup, const QString& ACaption,
                                                       const QString& AGlyph,
                                                       const std::vector<std::pair<QString, QString>>& AEntries)
{
  // The menu belongs to the form and its entries are children of the menu; BuildRibbon later walks
  // these children to colour them. Unlike ribbon buttons, entries are not filed in FButtons.
  auto* menu = new TOmbRibbonPopupMenu(this);
  QString unbuilt;  // the reason when no entry is built yet
  bool anyBuilt = false;
  for (const auto& [caption, command] : AEntries) {
    auto* entry = new TOmbRibbonButton(menu);
    entry->SetCaption(caption);
    entry->SetTagString(command);
    entry->OnClick = [this](TOmbRibbonButton* ASender) { RibbonButtonClick(ASender, ASender->TagString()); };
    const QString hint = FvUnbuiltCommandHint(command);
    if (hint.isEmpty()) {
      anyBuilt = true;
    } else {
      entry->SetHint(hint);
      entry->setEnabled(false);
      unbuilt = hint;
    }
  }
  auto* button = new TOmbRibbonMenuButton(AGroup);
  button->SetCaption(ACaption);
  // The button is disabled only if none of its entries can run. With one usable entry of three it
  // stays enabled and the other two are greyed; if none is usable, it shows the reason of the last
  // one. An empty list leaves it enabled.
  if (!anyBuilt && !unbuilt.isEmpty()) {
    button->SetHint(unbuilt);
    button->setEnabled(false);
  }
  button->SetGlyph(AGlyph);
  FvUseGlyph(AGlyph);
  button->SetLayout(blLarge);
  button->SetDropDownControl(menu);
  return button;
}

// Common end of clicks on ribbon buttons, menu entries and backstage tiles. The sender is needed
// just to recognise a tile, because the surface holding it has to disappear before the command
// runs.
void TfvMainForm::RibbonButtonClick(QObject* ASender, const QString& ACommand)
{
  if (dynamic_cast<TOmbRibbonBackstageAction*>(ASender)) {
    // A tile inside a section dialog: the dialog closes first and hands the command back.
    if (FvSectionDialogActive()) return FvSectionDialogDefer(ACommand);
    FBackstage->hide();
  }
  ExecuteCommand(ACommand);
}

// Builds the whole ribbon in one pass. BuildBackstage has to run first, since FBackstage is handed
// over here, and EndRibbonLoading has to close the pass. Captions go through FvTr, while commands
// and glyph names are identifiers and must stay untranslated.
void TfvMainForm::BuildRibbon()
{
  FRibbon = new TOmbRibbon(FScale);
  FRibbon->OnHelpButtonClick = [this](TOmbRibbon*) { ExecuteCommand(QStringLiteral("help.chat")); };
  // The help button appears only when its command can run; the ribbon buttons below are greyed in
  // that case instead.
  FRibbon->SetHelpButtonVisible(FvUnbuiltCommandHint(QStringLiteral("help.chat")).isEmpty());
  FRibbon->OnAboutClick = [this](TOmbRibbon*) { RibbonAboutClick(); };
  FRibbon->OnMacSectionClick = [this](TOmbRibbon*, int AIndex) {
    // The called method reports through this variable whether it dealt with the section; the
    // answer is not needed here.
    bool handled = false;
    RibbonMacSectionClick(FBackstage->SectionAt(AIndex), handled);
  };
  FRibbon->SetAppButtonCaption(FvTr("Datei"));
  FRibbon->SetCaption(FvTitleBase());
  FRibbon->SetBackstage(FBackstage);
  FRibbon->SetUseAsFormCaption(true);
  FRibbon->SetShowWindowButtons(true);
  FRibbon->SetWindowButtons(TOmbRibbonWindowButtons{});  // minimise, maximise, close
  FRibbon->SetCaptionHeight(30);
  FRibbon->SetTabHeight(28);
  FStyler = new TOmbRibbonStyler(this);
  FStyler->SetRibbon(FRibbon);
  FRibbon->SetStyleManager(FStyler);

  TOmbRibbonPage* p1 = AddRibbonPage(FvTr("Start"));
  TOmbRibbonGroup* g1 = AddRibbonGroup(p1, FvTr("Datei"));
  // The last argument selects the large layout; false keeps the button in its default size.
  AddRibbonButton(g1, FvTr("Öffnen"), "folder_thin", "file.open", true);
  // The pointer is kept because the button gets a command of its own at the end of this method.
  // Until then it can only open its menu.
  FSaveButton = AddRibbonMenuButton(g1, FvTr("Speichern"), "document_save_thin", {{FvTr("Speichern"), "file.save"}, {FvTr("Speichern unter") + kEllipsis, "file.saveas"}});
  FPrintButton = AddRibbonMenuButton(g1, FvTr("Drucken"), "print_thin", {{FvTr("Drucken"), "file.print"}, {FvTr("Erweitert drucken") + kEllipsis, "file.printadv"}, {FvTr("Seitenanordnung") + kEllipsis, "file.printlayout"}});
  TOmbRibbonGroup* g2 = AddRibbonGroup(p1, FvTr("Zwischenablage"));
  // The edit commands end in CmdEdit, where all but "copy" raise a message if no document is open.
  AddRibbonButton(g2, FvTr("Kopieren"), "Copy", "edit.copy", false);
  AddRibbonButton(g2, FvTr("Seite auswählen"), "select_all_on_thin", "edit.selectall", false);
  TOmbRibbonGroup* g3 = AddRibbonGroup(p1, FvTr("Werkzeug"));
  // Tool commands carry the tool's name after the colon, and AddRibbonButton files these buttons a
  // second time under that name.
  AddRibbonButton(g3, FvTr("Auswählen"), "cursor_thin", "tool:select", true);
  AddRibbonButton(g3, FvTr("Hand"), "hand_left_thin", "tool:hand", true);
  TOmbRibbonGroup* g4 = AddRibbonGroup(p1, FvTr("Zoom"));
  AddRibbonButton(g4, FvTr("Vergrößern"), "zoom_in", "view.zoomin", false);
  AddRibbonButton(g4, FvTr("Verkleinern"), "zoom_out", "view.zoomout", false);
  // The caption is a number with a sign and needs no translation.
  AddRibbonButton(g4, QStringLiteral("100 %"), "zoom_fit", "view.zoom100", false);
  AddRibbonButton(g4, FvTr("Seitenbreite"), "arrow_fit_thin", "view.fitwidth", true);
  AddRibbonButton(g4, FvTr("Ganze Seite"), "page_fit_thin", "view.fitpage", true);
  TOmbRibbonGroup* g5 = AddRibbonGroup(p1, FvTr("Ansicht drehen"));
  AddRibbonButton(g5, FvTr("Links"), "arrow_rotate_counterclockwise", "view.rotateleft", false);
  AddRibbonButton(g5, FvTr("Rechts"), "arrow_rotate_clockwise", "view.rotateright", false);
  TOmbRibbonGroup* g6 = AddRibbonGroup(p1, FvTr("Rückgängig"));
  // Undo and redo appear again on the editing page with the same commands, so both places act
  // alike.
  AddRibbonButton(g6, FvTr("Rückgängig"), "arrow_undo_thin", "edit.undo", false);
  AddRibbonButton(g6, FvTr("Wiederholen"), "arrow_redo", "edit.redo", false);
  TOmbRibbonPage* p2 = AddRibbonPage(FvTr("Kommentieren"));
  TOmbRibbonGroup* g7 = AddRibbonGroup(p2, FvTr("Text"));
  AddRibbonButton(g7, FvTr("Notiz"), "note_thin", "tool:note", true);
  AddRibbonButton(g7, FvTr("Textfeld"), "textbox_thin", "tool:freetext", true);
  AddRibbonButton(g7, FvTr("Hervorheben"), "highlight_thin", "tool:highlight", true);
  AddRibbonButton(g7, FvTr("Unterstreichen"), "text_underline", "tool:underline", false);
  AddRibbonButton(g7, FvTr("Durchstreichen"), "text_strikethrough", "tool:strikeout", false);
  TOmbRibbonGroup* g8 = AddRibbonGroup(p2, FvTr("Zeichnen"));
  AddRibbonButton(g8, FvTr("Freihand"), "inking_tool_thin", "tool:ink", true);
  AddRibbonButton(g8, FvTr("Rechteck"), "rectangle_landscape", "tool:rect", false);
  AddRibbonButton(g8, FvTr("Ellipse"), "oval", "tool:ellipse", false);
  AddRibbonButton(g8, FvTr("Linie"), "line_horizontal_1", "tool:line", false);
  AddRibbonButton(g8, FvTr("Stempel"), "stamp_thin", "tool:stamp", true);
  AddRibbonButton(g8, FvTr("Polygon"), "pentagon", "tool:polygon", false);
  AddRibbonButton(g8, FvTr("Wolke"), "cloud", "tool:cloud", false);
  AddRibbonButton(g8, FvTr("Linienzug"), "line_horizontal_5", "tool:polyline", false);
  AddRibbonButton(g8, FvTr("Legende"), "comment_arrow_left", "tool:callout", false);
  TOmbRibbonGroup* g9 = AddRibbonGroup(p2, FvTr("Text bearbeiten"));
  AddRibbonButton(g9, FvTr("Text einfügen"), "text_add", "tool:caret", false);
  // Although it sits beside a tool, this is an ordinary command of the "annot" group and does not
  // enter FToolButtons.
  AddRibbonButton(g9, FvTr("Text ersetzen"), "text_edit_style", "annot.replace", false);
  TOmbRibbonGroup* g10 = AddRibbonGroup(p2, FvTr("Messen"));
  AddRibbonButton(g10, FvTr("Distanz"), "ruler_thin", "tool:distance", true);
  AddRibbonButton(g10, FvTr("Fläche"), "square", "tool:area", false);
  AddRibbonButton(g10, FvTr("Maßstab"), "arrow_autofit_width", "annot.scale", false);
  TOmbRibbonGroup* g11 = AddRibbonGroup(p2, FvTr("Farbe"));
  // The words after the colon are keys for FvNamedColor and have to match it in every language;
  // only the captions are translated. "mehr" is the exception: CmdColor opens the colour picker
  // for it.
  FColorButton = AddRibbonMenuButton(g11, FvTr("Farbe"), "color_thin", {{FvTr("Rot"), "color:rot"}, {FvTr("Blau"), "color:blau"}, {FvTr("Grün"), "color:gruen"}, {FvTr("Gelb"), "color:gelb"}, {FvTr("Orange"), "color:orange"}, {FvTr("Violett"), "color:violett"}, {FvTr("Schwarz"), "color:schwarz"}, {FvTr("Weitere Farben …"), "color:mehr"}});
  TOmbRibbonGroup* g12 = AddRibbonGroup(p2, FvTr("Anmerkung"));
  AddRibbonButton(g12, FvTr("Text ändern"), "document_edit_thin", "annot.edit", false);
  AddRibbonButton(g12, FvTr("Antworten"), "comment_arrow_right", "annot.reply", false);
  AddRibbonButton(g12, FvTr("Status"), "checkmark_circle_thin", "annot.status", false);
  AddRibbonButton(g12, FvTr("Löschen"), "dismiss_thin", "annot.delete", false);
  // The same command as the button for annotations on the view page; the panel's id follows the
  // colon.
  AddRibbonButton(g12, FvTr("Liste"), "comment_multiple", "view.panel:annotations", false);
  TOmbRibbonGroup* g13 = AddRibbonGroup(p2, FvTr("Alle Kommentare"));
  AddRibbonButton(g13, FvTr("Exportieren"), "arrow_export", "annot.export", false);
  AddRibbonButton(g13, FvTr("Importieren"), "arrow_import", "annot.import", false);
  AddRibbonButton(g13, FvTr("Zusammenfassen"), "document_bullet_list_thin", "annot.summary", true);
  AddRibbonButton(g13, FvTr("Fixieren"), "pin", "annot.flatten", false);
  TOmbRibbonPage* p3 = AddRibbonPage(FvTr("Bearbeiten"));
  TOmbRibbonGroup* g14 = AddRibbonGroup(p3, FvTr("Inhalt"));
  AddRibbonButton(g14, FvTr("Text hinzufügen"), "text_add_thin", "tool:text", true);
  AddRibbonButton(g14, FvTr("Bild hinzufügen"), "image_add_thin", "tool:image", true);
  AddRibbonButton(g14, FvTr("Abdecken"), "eraser_thin", "tool:redact", true);
  AddRibbonButton(g14, FvTr("Inhalt bearbeiten"), "document_edit_thin", "tool:edit", true);
  TOmbRibbonGroup* g15 = AddRibbonGroup(p3, FvTr("Schwärzen"));
  // Opens the dialog of RedactSearch, whereas the "tool:" buttons above choose a tool for work on
  // the page.
  AddRibbonButton(g15, FvTr("Suchen und schwärzen"), "search_thin", "doc.redactsearch", true);
  // CmdDocument asks for confirmation before it removes anything.
  AddRibbonButton(g15, FvTr("Verborgenes entfernen"), "eraser_thin", "doc.sanitize", true);
  TOmbRibbonGroup* g16 = AddRibbonGroup(p3, FvTr("Formular"));
  AddRibbonButton(g16, FvTr("Feld hinzufügen"), "form_thin", "tool:field", true);
  AddRibbonButton(g16, FvTr("Felder erkennen"), "search_thin", "form.detect", true);
  AddRibbonButton(g16, FvTr("Feld bearbeiten"), "document_edit_thin", "form.edit", false);
  AddRibbonButton(g16, FvTr("Feld löschen"), "dismiss_thin", "form.delete", false);
  AddRibbonButton(g16, FvTr("Tab-Reihenfolge"), "arrow_sort", "form.taborder", false);
  AddRibbonButton(g16, FvTr("Daten exportieren"), "arrow_export", "form.export", false);
  AddRibbonButton(g16, FvTr("Daten importieren"), "arrow_import", "form.import", false);
  // A "doc" command among "form" commands: it goes to the handler of a different group than its
  // neighbours.
  AddRibbonButton(g16, FvTr("Felder fixieren"), "form_thin", "doc.flatten", true);
  TOmbRibbonGroup* g17 = AddRibbonGroup(p3, FvTr("Rückgängig"));
  AddRibbonButton(g17, FvTr("Rückgängig"), "arrow_undo_thin", "edit.undo", true);
  AddRibbonButton(g17, FvTr("Wiederholen"), "arrow_redo_thin", "edit.redo", true);
  TOmbRibbonPage* p4 = AddRibbonPage(FvTr("Seiten"));
  TOmbRibbonGroup* g18 = AddRibbonGroup(p4, FvTr("Drehen"));
  AddRibbonButton(g18, FvTr("Links drehen"), "arrow_rotate_counterclockwise_thin", "page.rotateleft", true);
  AddRibbonButton(g18, FvTr("Rechts drehen"), "arrow_rotate_clockwise_thin", "page.rotateright", true);
  TOmbRibbonGroup* g19 = AddRibbonGroup(p4, FvTr("Anordnen"));
  AddRibbonButton(g19, FvTr("Nach vorn"), "arrow_up", "page.moveup", false);
  AddRibbonButton(g19, FvTr("Nach hinten"), "arrow_down", "page.movedown", false);
  AddRibbonButton(g19, FvTr("Leere Seite"), "document_add", "page.insertblank", false);
  AddRibbonButton(g19, FvTr("Löschen"), "dismiss_thin", "page.delete", true);
  TOmbRibbonGroup* g20 = AddRibbonGroup(p4, FvTr("Dokumente"));
  AddRibbonButton(g20, FvTr("Einfügen aus Datei"), "arrow_import_thin", "page.insertfile", true);
  AddRibbonButton(g20, FvTr("Seiten herausziehen"), "arrow_export_thin", "page.extract", true);
  AddRibbonButton(g20, FvTr("Teilen"), "split_horizontal_thin", "page.split", true);
  TOmbRibbonGroup* g21 = AddRibbonGroup(p4, FvTr("Lesezeichen"));
  AddRibbonButton(g21, FvTr("Lesezeichen"), "bookmark_thin", "outline.add", true);
  TOmbRibbonGroup* g22 = AddRibbonGroup(p4, FvTr("Gestaltung"));
  AddRibbonButton(g22, FvTr("Kopf- und Fußzeile"), "document_header_footer_thin", "layout.headerfooter", true);
  AddRibbonButton(g22, FvTr("Wasserzeichen"), "text_effects_thin", "layout.watermark", true);
  AddRibbonButton(g22, FvTr("Hintergrund"), "color_background", "layout.background", false);
  AddRibbonButton(g22, FvTr("Seitenbeschriftung"), "number_symbol", "layout.labels", false);
  AddRibbonButton(g22, FvTr("Zuschneiden"), "crop", "layout.crop", false);
  AddRibbonButton(g22, FvTr("Seitengröße"), "resize", "layout.resize", false);
  AddRibbonButton(g22, FvTr("Mehrere Seiten pro Blatt"), "grid", "layout.nup", false);
  AddRibbonButton(g22, FvTr("Gestaltung entfernen"), "dismiss_thin", "layout.remove", false);
  TOmbRibbonPage* p5 = AddRibbonPage(FvTr("Dokument"));
  TOmbRibbonGroup* g23 = AddRibbonGroup(p5, FvTr("Eigenschaften"));
  // The same panel that ExecuteCommand opens for "doc.metadata" without fields.
  AddRibbonButton(g23, FvTr("Eigenschaften"), "info_thin", "view.panel:properties", true);
  AddRibbonButton(g23, FvTr("Anhang hinzufügen"), "attach_thin", "attach.add", true);
  AddRibbonButton(g23, FvTr("Medium einfügen"), "video_add_thin", "media.insert", true);
  AddRibbonButton(g23, FvTr("Medien im Dokument"), "play_thin", "media.list", true);
  TOmbRibbonGroup* g24 = AddRibbonGroup(p5, FvTr("Schutz"));
  // Setting and removing the password change the open document; the file on disk follows with the
  // next save.
  AddRibbonButton(g24, FvTr("Kennwort festlegen"), "lock_closed_thin", "doc.encrypt", true);
  AddRibbonButton(g24, FvTr("Kennwort entfernen"), "lock_open_thin", "doc.decrypt", true);
  AddRibbonButton(g24, FvTr("Mit Zertifikat verschlüsseln"), "certificate_thin", "doc.certencrypt", true);
  TOmbRibbonGroup* g25 = AddRibbonGroup(p5, FvTr("Optimieren"));
  AddRibbonButton(g25, FvTr("Dateigröße verringern"), "arrow_minimize_thin", "doc.optimize", true);
  TOmbRibbonGroup* g26 = AddRibbonGroup(p5, FvTr("Scans"));
  AddRibbonButton(g26, FvTr("PDF aus Scanner"), "scan_type", "doc.fromscanner", false);
  AddRibbonButton(g26, FvTr("Text erkennen (OCR)"), "scan_text_thin", "doc.ocr", true);
  TOmbRibbonGroup* g27 = AddRibbonGroup(p5, FvTr("Stapelverarbeitung"));
  AddRibbonButton(g27, FvTr("Aktion ausführen"), "play_thin", "action.run", true);
  AddRibbonButton(g27, FvTr("Aktionen bearbeiten"), "document_edit_thin", "action.edit", false);
  TOmbRibbonGroup* g28 = AddRibbonGroup(p5, FvTr("Archiv"));
  // Goes through RunConversion and ends in an open document. The backstage's "file.savepdfa"
  // writes a file and opens no tab.
  AddRibbonButton(g28, FvTr("PDF/A erzeugen"), "document_pdf_thin", "doc.pdfa", true);
  AddRibbonButton(g28, FvTr("PDF/A prüfen"), "shield_task_thin", "doc.pdfacheck", true);
  TOmbRibbonGroup* g29 = AddRibbonGroup(p5, FvTr("Barrierefreiheit"));
  AddRibbonButton(g29, FvTr("Barrierefrei machen"), "accessibility_thin", "doc.pdfua", true);
  AddRibbonButton(g29, FvTr("PDF/UA prüfen"), "accessibility_checkmark_thin", "doc.pdfuacheck", true);
  AddRibbonButton(g29, FvTr("Tags"), "tag", "view.panel:tags", false);
  TOmbRibbonGroup* g30 = AddRibbonGroup(p5, FvTr("Umwandeln"));
  AddRibbonButton(g30, FvTr("Exportieren"), "arrow_export_thin", "doc.export", true);
  // Works without an open document, unlike the conversions and checks beside it.
  AddRibbonButton(g30, FvTr("PDF aus Bildern"), "image_multiple_thin", "doc.fromimages", true);
  TOmbRibbonGroup* g31 = AddRibbonGroup(p5, FvTr("Vergleichen"));
  AddRibbonButton(g31, FvTr("Fassungen vergleichen"), "document_page_number_thin", "doc.compare", true);
  TOmbRibbonPage* p6 = AddRibbonPage(FvTr("Druckproduktion"));
  TOmbRibbonGroup* g32 = AddRibbonGroup(p6, FvTr("Prüfen"));
  AddRibbonButton(g32, FvTr("Preflight"), "shield_task_thin", "prepress.preflight", true);
  // Opens a side panel through the "view" group, so it is not a "prepress" command like the others
  // on this page.
  AddRibbonButton(g32, FvTr("Ausgabevorschau"), "eye_thin", "view.panel:preview", true);
  TOmbRibbonGroup* g33 = AddRibbonGroup(p6, FvTr("Ausgabe"));
  AddRibbonButton(g33, FvTr("PDF/X erzeugen"), "document_pdf_thin", "prepress.pdfx", true);
  AddRibbonButton(g33, FvTr("In CMYK umwandeln"), "color_thin", "prepress.cmyk", true);
  AddRibbonButton(g33, FvTr("Schriften in Pfade umwandeln"), "text_effects_thin", "prepress.textpaths", true);
  TOmbRibbonGroup* g34 = AddRibbonGroup(p6, FvTr("Seiten"));
  AddRibbonButton(g34, FvTr("Endformat und Anschnitt"), "crop_thin", "prepress.boxes", true);
  AddRibbonButton(g34, FvTr("Druckmarken hinzufügen"), "print_thin", "prepress.marks", true);
  TOmbRibbonPage* p7 = AddRibbonPage(FvTr("Signieren"));
  TOmbRibbonGroup* g35 = AddRibbonGroup(p7, FvTr("Digitale Signatur"));
  // Signing and placing a signature field are tools, and the remaining buttons of this page run as
  // direct commands of the "sign" group.
  AddRibbonButton(g35, FvTr("Signieren"), "document_signature_thin", "tool:sign", true);
  AddRibbonButton(g35, FvTr("Unsichtbar signieren"), "pen_thin", "sign.invisible", true);
  AddRibbonButton(g35, FvTr("Zertifizieren"), "certificate_thin", "sign.certify", true);
  AddRibbonButton(g35, FvTr("Signaturfeld"), "pen_sparkle", "tool:sigfield", false);
  TOmbRibbonGroup* g36 = AddRibbonGroup(p7, FvTr("Prüfen"));
  AddRibbonButton(g36, FvTr("Signaturen prüfen"), "shield_task_thin", "sign.verify", true);
  AddRibbonButton(g36, FvTr("Zertifikat vertrauen"), "checkmark_circle_thin", "sign.trust", false);
  AddRibbonButton(g36, FvTr("EU-Vertrauensliste laden"), "globe_thin", "sign.eutl", false);
  TOmbRibbonGroup* g37 = AddRibbonGroup(p7, FvTr("Langzeitvalidierung"));
  AddRibbonButton(g37, FvTr("Validierungsdaten hinzufügen"), "history_thin", "sign.ltv", true);
  AddRibbonButton(g37, FvTr("Zeitstempel hinzufügen"), "clock_thin", "sign.timestamp", true);
  TOmbRibbonGroup* g38 = AddRibbonGroup(p7, FvTr("Digitale ID"));
  AddRibbonButton(g38, FvTr("Digitale ID erstellen"), "key_thin", "sign.newid", true);
  TOmbRibbonPage* p8 = AddRibbonPage(FvTr("E-Rechnung"));
  TOmbRibbonGroup* g39 = AddRibbonGroup(p8, FvTr("Erstellen"));
  AddRibbonButton(g39, FvTr("Neue Rechnung"), "document_add_thin", "invoice.new", true);
  AddRibbonButton(g39, FvTr("Rechnung bearbeiten"), "document_edit_thin", "invoice.edit", true);
  AddRibbonButton(g39, FvTr("Aus PDF erfassen"), "document_search_thin", "invoice.frompdf", true);
  TOmbRibbonGroup* g40 = AddRibbonGroup(p8, FvTr("Prüfen"));
  AddRibbonButton(g40, FvTr("Prüfen"), "checkmark_circle_thin", "invoice.validate", true);
  AddRibbonButton(g40, FvTr("Prüfbericht"), "document_bullet_list_thin", "invoice.report", true);
  AddRibbonButton(g40, FvTr("Ordner prüfen"), "folder_thin", "invoice.batch", true);
  TOmbRibbonGroup* g41 = AddRibbonGroup(p8, FvTr("XML"));
  AddRibbonButton(g41, FvTr("XML anzeigen"), "code_thin", "invoice.showxml", true);
  AddRibbonButton(g41, FvTr("XML speichern"), "document_save_thin", "invoice.savexml", false);
  AddRibbonButton(g41, FvTr("Umwandeln"), "arrow_swap_thin", "invoice.convert", true);
  TOmbRibbonGroup* g42 = AddRibbonGroup(p8, FvTr("ZUGFeRD / Factur-X"));
  AddRibbonButton(g42, FvTr("ZUGFeRD erzeugen"), "receipt_thin", "invoice.embed", true);
  AddRibbonButton(g42, FvTr("Sichtdarstellung"), "document_table_thin", "invoice.visual", true);
  TOmbRibbonGroup* g43 = AddRibbonGroup(p8, FvTr("Signatur"));
  AddRibbonButton(g43, FvTr("Rechnung signieren"), "document_signature_thin", "invoice.sign", true);
  AddRibbonButton(g43, FvTr("Signatur prüfen"), "shield_task_thin", "invoice.verifysig", true);
  TOmbRibbonPage* p9 = AddRibbonPage(FvTr("Ansicht"));
  TOmbRibbonGroup* g44 = AddRibbonGroup(p9, FvTr("Seitenfenster"));
  // What follows the colon is a fixed panel id that the "view" group receives as its argument. A
  // changed id would no longer match, whatever the caption says.
  AddRibbonButton(g44, FvTr("Miniaturen"), "document_multiple", "view.panel:thumbs", false);
  AddRibbonButton(g44, FvTr("Lesezeichen"), "bookmark", "view.panel:outline", false);
  AddRibbonButton(g44, FvTr("Anhänge"), "attach", "view.panel:attachments", false);
  AddRibbonButton(g44, FvTr("Anmerkungen"), "comment_multiple", "view.panel:annotations", false);
  AddRibbonButton(g44, FvTr("E-Rechnung"), "receipt", "view.panel:invoice", false);
  AddRibbonButton(g44, FvTr("Eigenschaften"), "info", "view.panel:properties", false);
  AddRibbonButton(g44, FvTr("Ebenen"), "layer", "view.panel:layers", false);
  AddRibbonButton(g44, FvTr("Erweiterte Suche"), "search", "view.panel:search", false);
  TOmbRibbonGroup* g45 = AddRibbonGroup(p9, FvTr("Seitenanzeige"));
  AddRibbonButton(g45, FvTr("Einzelseite"), "document_one_page", "view.single", false);
  AddRibbonButton(g45, FvTr("Zwei Seiten"), "book_open", "view.twopage", false);
  AddRibbonButton(g45, FvTr("Mit Deckblatt"), "book", "view.cover", false);
  AddRibbonButton(g45, FvTr("Geteilte Ansicht"), "split_vertical", "view.split", false);
  TOmbRibbonGroup* g46 = AddRibbonGroup(p9, FvTr("Lesen"));
  AddRibbonButton(g46, FvTr("Lesemodus"), "reading_mode_mobile_thin", "view.reading", true);
  AddRibbonButton(g46, FvTr("Vollbild"), "full_screen_maximize_thin", "view.fullscreen", true);
  AddRibbonButton(g46, FvTr("Präsentation"), "slide_play_thin", "view.present", true);
  AddRibbonButton(g46, FvTr("Vorlesen"), "speaker_2_thin", "view.speak", true);
  AddRibbonButton(g46, FvTr("Vorlesen beenden"), "speaker_off", "view.speakstop", false);
  TOmbRibbonGroup* g47 = AddRibbonGroup(p9, FvTr("Anordnung"));
  AddRibbonButton(g47, FvTr("Zurücksetzen"), "arrow_reset_thin", "view.resetlayout", true);
  TOmbRibbonGroup* g48 = AddRibbonGroup(p9, FvTr("Design"));
  // The arguments name the same three styles that the design box on the options page offers.
  AddRibbonButton(g48, FvTr("Automatisch"), "dark_theme", "view.theme:system", false);
  AddRibbonButton(g48, FvTr("Hell"), "weather_sunny", "view.theme:hell", false);
  AddRibbonButton(g48, FvTr("Dunkel"), "weather_moon", "view.theme:dunkel", false);
  TOmbRibbonPage* p10 = AddRibbonPage(FvTr("Hilfe"));
  TOmbRibbonGroup* g49 = AddRibbonGroup(p10, FvTr("Hilfe"));
  // The same command as F1 and the ribbon's own help button.
  AddRibbonButton(g49, FvTr("Hilfe (F1)"), "question_circle_thin", "help.chat", true);
  TOmbRibbonGroup* g50 = AddRibbonGroup(p10, FvTr("Rückmeldung"));
  // These three actions and "chat" are the ones accepted by the "help" handler; a further button
  // here needs an entry there too.
  AddRibbonButton(g50, FvTr("Fehler melden"), "bug_thin", "help.bug", true);
  AddRibbonButton(g50, FvTr("Idee senden"), "lightbulb_thin", "help.idea", true);
  AddRibbonButton(g50, FvTr("Wunsch senden"), "heart_thin", "help.wish", true);

  // Save and print are split buttons: a click on their upper part saves or prints.
  for (auto [button, command] : {std::pair{FSaveButton, "file.save"}, std::pair{FPrintButton, "file.print"}}) {
    button->SetSplitButton(true);
    button->SetTagString(QString::fromLatin1(command));
    button->OnClick = [this](TOmbRibbonButton* ASender) { RibbonButtonClick(ASender, ASender->TagString()); };
    FButtons.insert(QString::fromLatin1(command), button);
  }
  // Colour swatches on the colour menu's entries.
  if (auto* menu = FColorButton->DropDownControl()) {
    for (QObject* child : menu->children()) {
      // The menu's children need not all be entries, so anything that is not a ribbon button is
      // skipped.
      auto* entry = dynamic_cast<TOmbRibbonButton*>(child);
      if (!entry) continue;
      const QString command = entry->TagString();
      // This entry stands for no single colour and gets the general colour glyph instead of a
      // swatch.
      if (command == u"color:mehr") {
        entry->SetGlyph(QStringLiteral("color_thin"));
      } else {
        entry->SetGlyph(QStringLiteral("color_swatch"));
        // mid(6) cuts off "color:", so "color:rot" asks for "rot". The swatch comes from the same
        // lookup that CmdColor uses, hence it shows the colour the click will set.
        entry->SetGlyphAccentColor(FvAlphaColorOf(FvNamedColor(command.mid(6))));
      }
    }
  }
  // Has to follow the last AddRibbonGroup: groups created later would stay without a page. The
  // first page is selected once its layout is done.
  EndRibbonLoading();
  FRibbon->SetActivePageIndex(0);
}

// --- Backstage -------------------------------------------------------------------------------

TOmbRibbonBackstageSection* TfvMainForm::AddBackstageSection(const QString& ACaption, const QString& ATitle,
                                                             const QString& ADescription, const QString& AGlyph)
{
  auto* section = new TOmbRibbonBackstageSection(FBackstage);
  section->SetCaption(ACaption);
  section->SetGlyph(AGlyph);
  FvUseGlyph(AGlyph);
  // The glyph serves as the key for the object name because, unlike the caption, it does not
  // change with the language: "print" names the section "drucken". A section with any other glyph
  // gets no object name.
  static const std::pair<const char*, const char*> kTags[] = {
      {"folder_open", "oeffnen"}, {"document_save", "speichern"}, {"print", "drucken"}, {"settings", "optionen"}};
  for (const auto& [glyph, tag] : kTags)
    if (AGlyph == QLatin1StringView(glyph)) section->setObjectName(QString::fromLatin1(tag));
  const TfvPalette p = FvPalette();
  // Without automatic filling Qt would not paint the palette's window colour, and the section
  // would show what lies behind it.
  section->setAutoFillBackground(true);
  QPalette pal = section->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(p.Inhalt));
  section->setPalette(pal);
  auto* title = new QLabel(ATitle, section);
  QFont f = title->font();
  f.setPixelSize(20);
  title->setFont(f);
  title->setGeometry(28, 28, 720, 36);
  auto* description = new QLabel(ADescription, section);
  // The texts are longer than one line, and without wrapping the label would cut them off at its
  // width.
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description->setGeometry(28, 76, 720, 60);
  return section;
}

// Creates a tile 80 high at the given top edge. Callers step by 92, for example 172, 264 and 356,
// which leaves a gap of 12.
TOmbRibbonBackstageAction* TfvMainForm::AddBackstageAction(TOmbRibbonBackstageSection* ASection, int AY,
                                                           const QString& ACaption, const QString& AGlyph,
                                                           const QString& ADescription, const QString& ACommand)
{
  auto* action = new TOmbRibbonBackstageAction(ASection);
  action->setGeometry(28, AY, 720, 80);
  // The caption and the heading are set separately; ShowRecentFiles empties just the caption for
  // its lower rows.
  action->SetCaption(ACaption);
  action->SetHeading(ACaption);
  action->SetGlyph(AGlyph);
  FvUseGlyph(AGlyph);
  action->SetDescription(ADescription);
  action->SetTextColor(FvPalette().Text);
  // The property makes the command readable from outside. The click uses the copy captured below,
  // so changing the property alone does not change what the tile runs.
  action->setProperty("command", ACommand);
  // As with ribbon buttons, a command that cannot run yet leaves the tile visible but disabled,
  // with the reason as its tooltip.
  const QString unbuilt = FvUnbuiltCommandHint(ACommand);
  if (!unbuilt.isEmpty()) {
    action->setToolTip(unbuilt);
    action->setEnabled(false);
  }
  action->OnClick = [this, ACommand](TOmbRibbonBackstageAction* ASender) { RibbonButtonClick(ASender, ACommand); };
  return action;
}

// Builds the sections of the backstage with their tiles. It creates FBackstage, FOpenSection and
// FRecentCaption, which BuildRibbon and ShowRecentFiles use later.
void TfvMainForm::BuildBackstage()
{
  FBackstage = new TOmbRibbonBackstage(FScale);
  // Hidden at once, so that it does not cover the window while that is being built.
  FBackstage->hide();
  FBackstage->SetBottomButtonVisible(true);
  FBackstage->SetBottomButtonMode(bbmExit);
  FBackstage->SetBottomButtonSeparator(true);
  FBackstage->SetBottomMenuReverseOrder(true);
  FBackstage->SetBottomMenuItemCount(1);

  TOmbRibbonBackstageSection* open = AddBackstageSection(
      FvTr("Öffnen"), FvTr("Öffnen"),
      FvTr("PDF-Dateien und E-Rechnungen (XRechnung, ZUGFeRD, Peppol, FatturaPA, Facturae, ebInterface, KSeF, "
           "ISDOC, Finvoice, OIOUBL …) öffnen."),
      QStringLiteral("folder_open"));
  AddBackstageAction(open, 172, FvTr("Datei öffnen …"), QStringLiteral("folder_thin"),
                     FvTr("PDF oder XML-Rechnung von der Festplatte öffnen."), QStringLiteral("file.open"));
  AddBackstageAction(open, 264, FvTr("Neues leeres PDF"), QStringLiteral("document_add_thin"),
                     FvTr("Ein leeres Dokument mit einer A4-Seite anlegen."), QStringLiteral("file.new"));
  // Remembered for ShowRecentFiles, which does nothing in the backstage as long as this pointer is
  // null.
  FOpenSection = open;
  FRecentCaption = new QLabel(FvTr("Zuletzt geöffnet"), open);
  QFont captionFont = FRecentCaption->font();
  captionFont.setPixelSize(15);
  captionFont.setBold(true);
  FRecentCaption->setFont(captionFont);
  // Ends at 384; the rows of recent files start at 392. Moving one means moving the other.
  FRecentCaption->setGeometry(44, 360, 704, 24);

  TOmbRibbonBackstageSection* save = AddBackstageSection(
      FvTr("Speichern"), FvTr("Speichern"),
      FvTr("Änderungen sichern – vollständig oder inkrementell (Unterschriften und Vorgängerstände bleiben "
           "erhalten)."),
      QStringLiteral("document_save"));
  AddBackstageAction(save, 172, FvTr("Speichern"), QStringLiteral("document_save_thin"),
                     FvTr("Das aktive Dokument speichern."), QStringLiteral("file.save"));
  AddBackstageAction(save, 264, FvTr("Speichern unter …"), QStringLiteral("document_save_thin"),
                     FvTr("Unter neuem Namen speichern."), QStringLiteral("file.saveas"));
  // Writes a converted copy to a chosen place and leaves the open document as it is.
  AddBackstageAction(save, 356, FvTr("Kopie als PDF/A …"), QStringLiteral("document_pdf_thin"),
                     FvTr("Eine archivtaugliche Kopie (PDF/A-1 bis PDF/A-4) speichern."),
                     QStringLiteral("file.savepdfa"));

  TOmbRibbonBackstageSection* print = AddBackstageSection(
      FvTr("Drucken"), FvTr("Drucken"),
      FvTr("Drucker, Fach für erstes Blatt und Folgeblätter, Duplex und Kopien wählen."), QStringLiteral("print"));
  // Opens the print dialog. The print button of the ribbon runs "file.print" instead, which prints
  // at once with the default layout.
  AddBackstageAction(print, 172, FvTr("Drucken …"), QStringLiteral("print_thin"), FvTr("Das aktive Dokument drucken."),
                     QStringLiteral("file.printadv"));

  TOmbRibbonBackstageSection* options =
      AddBackstageSection(FvTr("Optionen"), FvTr("Optionen"),
                          FvTr("Oberflächen-Style und Sprache (werden je Benutzer gespeichert)."),
                          QStringLiteral("settings"));
  // The option controls take the space down to 286, so the first tile can start at 320.
  BuildOptions(options);
  AddBackstageAction(options, 320, FvTr("Fensteranordnung zurücksetzen"), QStringLiteral("arrow_reset_thin"),
                     FvTr("Seitenfenster wieder an ihre Standardplätze legen."), QStringLiteral("view.resetlayout"));
  AddBackstageAction(options, 412, FvTr("Als Standard-PDF-Programm festlegen"), QStringLiteral("document_pdf_thin"),
                     FvTr("PDF-Dateien künftig mit Folvane öffnen."), QStringLiteral("file.defaultapp"));
  // Opens the key dialog through CmdFile, like the other tiles here whose command starts with
  // "file.".
  AddBackstageAction(options, 504, FvTr("Tastenbelegung"), QStringLiteral("keyboard"),
                     FvTr("Tasten für Befehle frei belegen; Vorgabe wie in PDF-Programmen üblich."),
                     QStringLiteral("file.keys"));
  AddBackstageAction(options, 596, FvTr("E-Rechnung aus PDF"), QStringLiteral("receipt_thin"),
                     FvTr("Zielformat, Ausgabeordner und Drucker „Folvane E-Rechnung“."),
                     QStringLiteral("file.invoicesettings"));
  BuildInfoSection();
}

// Places the controls for design, language and the two switches. Each gets its stored value before
// its signal is connected, so building the page neither switches the style nor writes a setting.
void TfvMainForm::BuildOptions(TOmbRibbonBackstageSection* ASection)
{
  auto* designLabel = new QLabel(FvTr("Design"), ASection);
  designLabel->setGeometry(28, 172, 260, 22);
  FDesignCombo = new QComboBox(ASection);
  FDesignCombo->setGeometry(28, 196, 260, 26);
  // The position in the box is used as the style's number, here and in the handler below. The list
  // must therefore follow the numeric order of the enumeration, starting at 0.
  for (TfvVisualStyle s : {vsSystem, vsHell, vsDunkel}) FDesignCombo->addItem(FvTr(FvVisualStyleName(s)));
  FDesignCombo->setCurrentIndex(int(FvThemeAktuell()));
  connect(FDesignCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    // Leaves out changes that the program makes while it updates the theme, an empty selection and
    // the style already in use. Without the first test, updating the box could start another
    // switch.
    if (FThemeUpdating || AIndex < 0 || AIndex == int(FvThemeAktuell())) return;
    SwitchVisualStyle(TfvVisualStyle(AIndex), true);
  });

  auto* langLabel = new QLabel(FvTr("Sprache"), ASection);
  langLabel->setGeometry(28, 236, 260, 22);
  FLangCombo = new QComboBox(ASection);
  FLangCombo->setGeometry(28, 260, 260, 26);
  FLangCombo->addItem(FvTr("Systemsprache"));
  // Runs parallel to the entries of the box. The empty tag at index 0 stands for the system
  // language.
  FLangTags = {QString()};
  const QString saved = FvLanguageSaved();
  int selected = 0;
  for (const TfvLanguage& l : FvLanguages()) {
    FLangCombo->addItem(l.NativeName);
    FLangTags.append(l.Tag);
    // The tag has just been appended, so the last index is also the index in the box: for the
    // second language the list has 3 tags and selected becomes 2. A saved tag that matches none
    // leaves the system language selected.
    if (!saved.isEmpty() && l.Tag.compare(saved, Qt::CaseInsensitive) == 0) selected = int(FLangTags.size()) - 1;
  }
  FLangCombo->setCurrentIndex(selected);
  connect(FLangCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    if (AIndex < 0 || AIndex >= FLangTags.size()) return;
    const QString tag = FLangTags[AIndex];
    // Choosing the saved language again must not ask for a restart.
    if (tag.compare(FvLanguageSaved(), Qt::CaseInsensitive) == 0) return;
    // Saved before the question, so with "no" the new language still applies from the next start.
    FvLanguageSave(tag);
    if (FvConfirm(FvTr("Die Sprache wird nach einem Neustart von Folvane übernommen. Jetzt neu starten?"))) {
      // Set before close(), because the closing begins inside that call.
      FRestartAfterClose = true;
      close();
    }
  });

  FAskOnQuitCheck = new QCheckBox(FvTr("Vor dem Beenden fragen"), ASection);
  FAskOnQuitCheck->setGeometry(320, 198, 320, 22);
  // A missing setting counts as "1", so the program asks unless the user has switched it off.
  FAskOnQuitCheck->setChecked(FvSettings().GetString(QStringLiteral("app.beenden.fragen"), QStringLiteral("1")) == u"1");
  connect(FAskOnQuitCheck, &QCheckBox::toggled, this, [](bool AOn) {
    FvSettings().SetString(QStringLiteral("app.beenden.fragen"), AOn ? QStringLiteral("1") : QStringLiteral("0"));
    FvSettings().Save();
  });
  FConvertCopyCheck = new QCheckBox(FvTr("Bei Umwandlungen eine Kopie anlegen"), ASection);
  FConvertCopyCheck->setGeometry(320, 262, 420, 22);
  // RunConversion reads the same key with the same default at every conversion, so a change here
  // works at once. Both defaults have to stay equal, or the box would show something else than
  // what happens.
  FConvertCopyCheck->setChecked(FvSettings().GetString(QStringLiteral("umwandeln.kopie"), QStringLiteral("1")) == u"1");
  connect(FConvertCopyCheck, &QCheckBox::toggled, this, [](bool AOn) {
    FvSettings().SetString(QStringLiteral("umwandeln.kopie"), AOn ? QStringLiteral("1") : QStringLiteral("0"));
    FvSettings().Save();
  });
}

// --- Search and page bar ---------------------------------------------------------------------

void TfvMainForm::AddBarButton(const QString& AHint, const QString& AGlyph, const QString& ACommand)
{
  FvUseGlyph(AGlyph);
  TombToolButton* button = FBar->AddButton(AHint, [this, ACommand](TombToolButton*) { ExecuteCommand(ACommand); });
  // Holds both values in one string, for example "view.first|chevron_double_up". A reader has to
  // split it at the bar.
  button->setProperty("command", ACommand + u'|' + AGlyph);
  button->SetOnPaintGlyph([AGlyph](TombToolButton* AButton, QPainter* ACanvas, QRectF& ARect, TAlphaColor AColor,
                                   float AOpacity) {
    // The shorter side sets the size, because the glyph is square.
    const int size = GlyphPixelSize(AButton, std::min(ARect.width(), ARect.height()));
    const QImage* image = GlyphBitmapSquare(AGlyph, {QStringLiteral("RibbonIconsColor"), QStringLiteral("RibbonIconsWhite")},
                                            size, AColor, AColor);
    // Without an image for this glyph the button stays blank but can still be clicked.
    if (!image) return;
    // Saving and restoring the painter keeps the opacity from affecting whatever is painted next.
    ACanvas->save();
    ACanvas->setOpacity(AOpacity);
    ACanvas->drawImage(ARect, *image);
    ACanvas->restore();
  });
}

// Builds the bar for search, page and zoom. It stores the fields that KeyDown, SearchKey,
// PageEditKey and the zoom methods work with, so it has to run before any of them.
void TfvMainForm::BuildSearchBar()
{
  FLine = new QWidget(FScale);
  FLine->setObjectName(QStringLiteral("line"));
  FLine->setAttribute(Qt::WA_StyledBackground);
  FBar = new TombToolBar(FScale);
  FBar->SetShowGrip(false);
  FSearch = new QLineEdit(FBar);
  FSearch->setPlaceholderText(FvTr("Im Dokument suchen …"));
  // The form sees the field's keys before the field itself does, which lets Enter and Escape act
  // as commands.
  FSearch->installEventFilter(this);
  connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& AText) {
    // FSearchInfo is created further down. Nothing sets a text in between, so the handler does not
    // run before the label exists.
    if (AText.isEmpty()) FSearchInfo->clear();
  });
  FBar->AddControl(FSearch, 280);
  AddBarButton(FvTr("Suchen (Eingabe)"), QStringLiteral("search"), QStringLiteral("search.go"));
  AddBarButton(FvTr("Vorheriger Treffer (Umschalt+F3)"), QStringLiteral("arrow_previous"), QStringLiteral("search.prev"));
  AddBarButton(FvTr("Nächster Treffer (F3)"), QStringLiteral("arrow_next"), QStringLiteral("search.next"));
  FSearchInfo = new QLabel(FBar);
  FBar->AddControl(FSearchInfo, 110);
  FBar->AddSeparator();
  AddBarButton(FvTr("Erste Seite"), QStringLiteral("chevron_double_up"), QStringLiteral("view.first"));
  AddBarButton(FvTr("Vorherige Seite"), QStringLiteral("arrow_up"), QStringLiteral("view.prev"));
  FPageEdit = new QLineEdit(FBar);
  FPageEdit->setAlignment(Qt::AlignCenter);
  FPageEdit->installEventFilter(this);
  // The same width that SetPageBoxText uses as its minimum.
  FBar->AddControl(FPageEdit, 50);
  FPageCount = new QLabel(QStringLiteral("/ 0"), FBar);
  FBar->AddControl(FPageCount, 50);
  AddBarButton(FvTr("Nächste Seite"), QStringLiteral("arrow_down"), QStringLiteral("view.next"));
  AddBarButton(FvTr("Letzte Seite"), QStringLiteral("chevron_double_down"), QStringLiteral("view.last"));
  FBar->AddSeparator();
  AddBarButton(FvTr("Verkleinern"), QStringLiteral("zoom_out"), QStringLiteral("view.zoomout"));
  FZoomCombo = new QComboBox(FBar);
  // ZoomTyped takes positions 0 and 1 for the two fitting modes, so they have to stay in front.
  // The other entries are read as numbers, which makes adding a percentage a matter of this list
  // alone.
  FZoomCombo->addItems({FvTr("Seitenbreite"), FvTr("Ganze Seite"), QStringLiteral("50%"), QStringLiteral("75%"),
                        QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%"),
                        QStringLiteral("300%"), QStringLiteral("400%")});
  // Editable, so that it always shows the current zoom and takes a typed one.
  FZoomCombo->setEditable(true);
  // Otherwise Enter would add each typed zoom to the list as a new entry.
  FZoomCombo->setInsertPolicy(QComboBox::NoInsert);
  // Starts without a selection and ahead of the connection, so no zoom is set yet and the first
  // entry picked counts as a change.
  FZoomCombo->setCurrentIndex(-1);
  // Picking from the list and typing arrive by separate signals: a typed value need not match an
  // entry, so the change of index alone would miss it.
  connect(FZoomCombo, &QComboBox::currentIndexChanged, this, [this](int) { ZoomComboChange(); });
  connect(FZoomCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { ZoomTyped(); });
  FBar->AddControl(FZoomCombo, 120);
  AddBarButton(FvTr("Vergrößern"), QStringLiteral("zoom_in"), QStringLiteral("view.zoomin"));
}

// Handles Enter and Escape in the search field. For any other key AHandled keeps its value and the
// field gets the key.
void TfvMainForm::SearchKey(QKeyEvent* AEvent, bool& AHandled)
{
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
    AHandled = true;
    // Enter steps through the hits of the text already searched, as in every viewer; a changed
    // text searches anew.
    const bool same = FActive && FActive->View && FActive->View->HitCount() > 0 && FSearchedText == FSearch->text();
    // Shift reverses the direction when stepping through hits. For a new text it makes no
    // difference, both ways start the search.
    if (AEvent->modifiers() & Qt::ShiftModifier)
      ExecuteCommand(same ? QStringLiteral("search.prev") : QStringLiteral("search.go"));
    else
      ExecuteCommand(same ? QStringLiteral("search.next") : QStringLiteral("search.go"));
  } else if (AEvent->key() == Qt::Key_Escape) {
    AHandled = true;
    FSearch->clear();
    // Clearing an already empty field sends no change signal, so the label is cleared here as
    // well.
    FSearchInfo->clear();
  }
}

void TfvMainForm::PageEditKey(QKeyEvent* AEvent, bool& AHandled)
{
  // Without an open document Enter is left unhandled too, as there is no page to go to.
  if ((AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter) || !FActive) return;
  AHandled = true;
  const QString typed = FPageEdit->text().trimmed();
  const int32_t pages = FActive->Doc->Pdf() ? FActive->Doc->Pdf()->PageCount() : 0;
  int32_t target = -1;
  // A page label first (as readers take "iv" or "A-3"), then the physical number in brackets
  // that the box itself shows, then a plain physical number.
  std::vector<TpdfPageLabelRange> labels;
  try {
    // Unreadable page labels must not block the box: the list is emptied, and the entry is then
    // taken as a number.
    if (FActive->Doc->Pdf()) labels = PdfPageLabels(*FActive->Doc->Pdf());
  } catch (const Exception&) {
    labels.clear();
  }
  // An exact match on any page beats one that differs in case. With pages i to iv, "IV" fails in
  // the first pass and finds index 3 in the second. If a label occurs twice, the first page wins.
  for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
    for (int32_t i = 0; i < pages && !labels.empty() && target < 0; ++i)
      if (PdfPageLabelOf(labels, i).compare(typed, cs) == 0) target = i;
    if (target >= 0) break;
  }
  if (target < 0) {
    // "iv (4)" yields 4 from the brackets at the end. Without brackets the whole entry has to be a
    // number.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(\((\d+)\)\s*$)")).match(typed);
    bool ok = false;
    const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : typed.toInt(&ok);
    // Numbers out of range go to the nearest end: in a document of 10 pages 99 gives index 9 and 0
    // gives index 0. The inner max keeps the upper bound from falling below the lower one when
    // there are no pages, which std::clamp requires.
    if (ok) target = std::clamp(n, 1, std::max(1, pages)) - 1;
  }
  if (target >= 0) FActive->View->GoToPage(target);
  UpdateStatus();  // an unknown entry shows the current page again
  // Gives the keyboard back to the page, so the next key works on the document and not on the box.
  FActive->View->setFocus();
}

// Writes the text and fits the box to it. Long labels such as "xxviii (28)" would otherwise be cut
// off.
void TfvMainForm::SetPageBoxText(const QString& AText)
{
  FPageEdit->setText(AText);
  const QFontMetrics fm(FPageEdit->font());
  // Two average characters and 8 pixels are added as room. A text 60 wide with characters of 7
  // gives 60 + 14 + 8 = 82; one 20 wide gives 42 and is raised to 50.
  const int width = std::max(50, fm.horizontalAdvance(AText) + fm.averageCharWidth() * 2 + 8);
  // The neighbours are rearranged only when the width really changes, which spares the work on
  // most page changes.
  if (width != FPageEdit->width()) {
    FPageEdit->resize(width, FPageEdit->height());
    FBar->ArrangeContent();
  }
}

// Applies what was typed into the zoom box: the name of a fitting mode or a percentage.
void TfvMainForm::ZoomTyped()
{
  if (!FActive) return;
  const QString text = FZoomCombo->currentText();
  // This kind of match ignores case, so "ganze seite" finds entry 1. A typed "100%" is found as
  // well but goes on to the number branch, since its index is above 1.
  const int index = FZoomCombo->findText(text, Qt::MatchFixedString);
  if (index == 0 || index == 1) {
    FActive->View->SetZoomMode(index == 0 ? zmFitWidth : zmFitPage);
  } else {
    bool ok = false;
    const double v = QString(text).remove(u'%').trimmed().replace(u',', u'.').toDouble(&ok);
    // Text that is no number, zero and negative values leave the zoom alone; the status is
    // refreshed in either case.
    if (ok && v > 0) FActive->View->SetZoom(v / 100.0);
  }
  UpdateStatus();
}

// Applies an entry picked from the list, for example "150%" as 1.5.
void TfvMainForm::ZoomComboChange()
{
  const int index = FZoomCombo->currentIndex();
  // An index below zero means that the selection was cleared. Changes made during a theme update
  // are no choice of the user and must not touch the zoom.
  if (FThemeUpdating || !FActive || index < 0) return;
  const QString text = FZoomCombo->itemText(index);
  if (text == FvTr("Seitenbreite")) {
    FActive->View->SetZoomMode(zmFitWidth);
  } else if (text == FvTr("Ganze Seite")) {
    FActive->View->SetZoomMode(zmFitPage);
  } else {
    bool ok = false;
    int v = QString(text).remove(u'%').trimmed().toInt(&ok);
    if (!ok) v = 100;
    FActive->View->SetZoom(v / 100.0);
  }
}

// Rebuilds the list of recent files from the settings; AddRecentFile calls it after each new
// entry. The hook gets the list even if the backstage section does not exist yet.
void TfvMainForm::ShowRecentFiles()
{
  const QStringList files = FvSettings().Recent();
  if (FPanelSetRecent) FPanelSetRecent(files);
  if (!FOpenSection) return;
  // The old rows go first, otherwise the new ones would lie on top of them. A QPointer turns null
  // when its object is destroyed elsewhere, and deleting null does nothing.
  for (const QPointer<TOmbRibbonBackstageAction>& a : FRecentActions) delete a.data();
  FRecentActions.clear();
  // Compact rows under the caption: the file name, its folder below it, the full path on hover.
  int y = 392;
  for (const QString& path : files) {
    const QFileInfo info(path);
    // The suffix is compared without regard to case, so "A.XML" gets the code glyph; everything
    // else is shown as a PDF.
    const QString glyph = info.suffix().compare(u"xml", Qt::CaseInsensitive) == 0 ? QStringLiteral("code")
                                                                                   : QStringLiteral("document_pdf");
    // The path travels in the command itself, so a click opens the file just as a program argument
    // does.
    TOmbRibbonBackstageAction* a = AddBackstageAction(FOpenSection, y, info.fileName(), glyph, info.path(),
                                                      QStringLiteral("file.openpath:") + path);
    // Replaces the tile's height of 80. The step of 60 below leaves a gap of 4, which puts the
    // first rows at 392, 452 and 512.
    a->setGeometry(28, y, 720, 56);
    a->SetCaption(QString());  // the row is lower than a tile: the name stands beside the icon only
    a->setToolTip(path);
    // A child added to a parent that is already visible stays hidden until it is shown.
    a->show();
    FRecentActions.emplace_back(a);
    y += 60;
  }
  if (FRecentCaption) {
    FRecentCaption->setText(files.isEmpty() ? FvTr("Noch keine Dateien geöffnet.") : FvTr("Zuletzt geöffnet"));
    QPalette p = FRecentCaption->palette();
    // Taken from the palette at each call, so the caption follows the current theme when the list
    // is rebuilt.
    p.setColor(QPalette::WindowText, QColor::fromRgba(FvPalette().Text));
    FRecentCaption->setPalette(p);
  }
}
