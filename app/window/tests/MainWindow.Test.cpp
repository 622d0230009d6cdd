// The main window: command strings and their routing, colours, command states, the ribbon as
// built against the list of its pages, groups and buttons, and the road of a file from an open
// command to its tab and back to disk (checked with qpdf), with the password loop.
#include "app/window/FolvaneApp.Main.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.Window.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "platform/testing/FvTestUtil.h"
#include "WindowCommands.TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// --- Command strings ---

struct TSplitCase {
  // Name becomes the suffix of the test's name through the generator at the end of the suite.
  // GoogleTest accepts letters, digits and underscores there and wants each name once per suite,
  // so a new case needs its own plain word.
  const char* Name;
  // The full command string as a button, key or menu entry would send it. The three members below
  // hold the parts expected from it, with an empty string for a part that is absent.
  const char* Command;
  const char* Group;
  const char* Action;
  const char* Argument;
};
// An empty fixture that binds the parameter type to the suite name. Nothing is set up, because
// splitting a string needs neither a window nor the dialog script.
class CommandSplit : public testing::TestWithParam<TSplitCase> {};

// The first colon ends the head and everything behind it is the argument, taken as it stands. A
// dot counts only in the head: "file.openpath:/a:b/c.d.pdf" gives "file", "openpath" and
// "/a:b/c.d.pdf", while "color:a.b" has no action at all.
TEST_P(CommandSplit, GroupActionArgument)
{
  const TfvCommandParts p = FvSplitCommand(QString::fromUtf8(GetParam().Command));
  // QString compares a null string and an empty one as equal, so an absent part may come back as
  // either and the cases with "" still hold.
  EXPECT_EQ(p.Group, QString::fromUtf8(GetParam().Group));
  EXPECT_EQ(p.Action, QString::fromUtf8(GetParam().Action));
  EXPECT_EQ(p.Argument, QString::fromUtf8(GetParam().Argument));
}

// The cases pin what file paths depend on: later colons and dots must survive in the argument.
// "view.page:7:8" keeps "7:8" whole, and the empty command yields three empty parts instead of
// failing.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, CommandSplit,
    testing::Values(TSplitCase{"Plain", "file.open", "file", "open", ""},
                    TSplitCase{"NoDot", "file", "file", "", ""},
                    TSplitCase{"PathWithColons", "file.openpath:/a:b/c.d.pdf", "file", "openpath", "/a:b/c.d.pdf"},
                    TSplitCase{"ArgumentWithColon", "view.page:7:8", "view", "page", "7:8"},
                    TSplitCase{"NoAction", "tool:highlight", "tool", "", "highlight"},
                    TSplitCase{"DotOnlyInArgument", "color:a.b", "color", "", "a.b"},
                    TSplitCase{"Empty", "", "", "", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Colours ---

TEST(MainWindowColors, NamedColorsAndConversions)
{
  // The literals here are compared exactly, so they must match the table's values digit for digit.
  // Changing a shade also affects the tests below that expect the default red and the stored
  // hexadecimal form of "blau".
  EXPECT_EQ(FvNamedColor("blau"), (TpdfColor{0.07, 0.39, 0.64}));
  EXPECT_EQ(FvNamedColor("schwarz"), (TpdfColor{0, 0, 0}));
  EXPECT_EQ(FvNamedColor("rot"), (TpdfColor{0.85, 0.1, 0.1}));
  // An unknown word is no error: it falls back to the same red as "rot". That covers a capital
  // letter and the empty string alike, so a caller can't tell a fallback from a real "rot".
  EXPECT_EQ(FvNamedColor("Blau"), (TpdfColor{0.85, 0.1, 0.1}));  // exact words only
  EXPECT_EQ(FvNamedColor(""), (TpdfColor{0.85, 0.1, 0.1}));
  // 127.5 goes to the even neighbour.
  EXPECT_EQ(FvAlphaColorOf(TpdfColor{1, 0.5, 0}), 0xFFFF8000u);
  // The top byte, 0x80, is alpha and leaves no trace in the result. The rest is read as red,
  // green, blue: 0x1A is 26, 0x2B is 43 and 0x3C is 60, each divided by 255.
  const TpdfColor c = FvPdfColorOf(0x801A2B3Cu);
  EXPECT_DOUBLE_EQ(c.R, 26 / 255.0);
  EXPECT_DOUBLE_EQ(c.G, 43 / 255.0);
  EXPECT_DOUBLE_EQ(c.B, 60 / 255.0);
}

// The glyph list belongs to the whole process and not to a window, so windows built by other tests
// may already have filled it. The test therefore measures growth and not an absolute size.
TEST(MainWindowGlyphs, UsedOnceAndNeverEmpty)
{
  // Taken before the three calls below: two of them name the same glyph and one names none, so the
  // list may grow by exactly one.
  const qsizetype before = FvUsedGlyphs().size();
  FvUseGlyph("zz_test_glyph");
  FvUseGlyph("zz_test_glyph");
  FvUseGlyph("");
  EXPECT_EQ(FvUsedGlyphs().size(), before + 1);
  // A new name goes to the end. The empty name that was passed last must not have been appended,
  // or it would stand here instead.
  EXPECT_EQ(FvUsedGlyphs().back(), "zz_test_glyph");
}

// --- Command states ---

struct TStateCase {
  // The suffix of the test's name. Many cases share a command and differ only in the state, so the
  // name has to say which condition the case is about.
  const char* Name;
  // The command as it is written on a button, with its argument if it has one: "view.panel:thumbs"
  // is looked up whole.
  const char* Key;
  // A plain value that stands in for the window's situation, so the rules can be tested without
  // opening a window or a document.
  TfvCommandState State;
  bool Enabled;
};
class CommandStates : public testing::TestWithParam<TStateCase> {};

// The rules are tried in order and the first match decides, so a broad rule placed before a
// narrower one would hide it. Every case checks one key against one state.
TEST_P(CommandStates, EnabledByTheFirstMatchingRule)
{
  EXPECT_EQ(FvCommandEnabled(GetParam().Key, GetParam().State), GetParam().Enabled);
}

// All members are false: no tab, no document, no history, no voice. Commands that are enabled here
// are those that need nothing at all.
constexpr TfvCommandState kNone{};
// The states are filled by position. Adding or moving a member of TfvCommandState would shift the
// meaning of these lists, often without a compile error, so they must be checked together with the
// struct.
constexpr TfvCommandState kPdf{true, true, false, false, false, false};
// Differs from kPdf in the second and third member. "invoice.frompdf" is enabled on both, but
// "invoice.validate" on this one alone, which separates having a PDF from having an invoice.
constexpr TfvCommandState kXmlInvoice{true, false, true, false, false, false};
// A tab that is neither kind of the two above, with two further flags set. Its cases show undo and
// password removal enabled, while reading an invoice out of the PDF stays off.
constexpr TfvCommandState kConverted{true, false, false, true, false, true};
// The same as kPdf apart from the seventh member, the voice. Comparing the two isolates that one
// condition for "view.speak".
constexpr TfvCommandState kPdfSpeech{true, true, false, false, false, false, true};
// A voice without any tab. Starting to read needs both, but stopping needs the voice alone, so
// speech can still be stopped when no document is open.
constexpr TfvCommandState kSpeechOnly{false, false, false, false, false, false, true};

// Cases come mostly in pairs, one state in which the command is enabled and one in which a single
// condition is missing. "View.panel:thumbs" is the odd one: its capital letter misses the prefix
// rule, so it is disabled where the small-letter form is enabled.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, CommandStates,
    testing::Values(TStateCase{"NewInvoiceAlways", "invoice.new", kNone, true},
                    TStateCase{"EmbedNeedsTab", "invoice.embed", kNone, false},
                    TStateCase{"EmbedWithTab", "invoice.embed", kPdf, true},
                    TStateCase{"FromPdfOnPdf", "invoice.frompdf", kPdf, true},
                    TStateCase{"FromPdfOnXmlInvoice", "invoice.frompdf", kXmlInvoice, true},
                    TStateCase{"FromPdfOnConvertedWithoutInvoice", "invoice.frompdf", kConverted, false},
                    TStateCase{"ValidateNeedsInvoice", "invoice.validate", kPdf, false},
                    TStateCase{"ValidateWithInvoice", "invoice.validate", kXmlInvoice, true},
                    TStateCase{"OpenAlways", "file.open", kNone, true},
                    TStateCase{"PanelAlways", "view.panel:thumbs", kNone, true},
                    TStateCase{"ThemeAlways", "view.theme:dunkel", kNone, true},
                    TStateCase{"HelpChatAlways", "help.chat", kNone, true},
                    TStateCase{"FeedbackAlways", "help.bug", kNone, true},
                    TStateCase{"PrintWithDocument", "file.print", kPdf, true},
                    TStateCase{"PrintNeedsDocument", "file.printadv", kNone, false},
                    TStateCase{"SpeechNeedsAVoice", "view.speak", kPdf, false},
                    TStateCase{"SpeechWithVoiceAndTab", "view.speak", kPdfSpeech, true},
                    TStateCase{"SpeechNeedsTab", "view.speak", kSpeechOnly, false},
                    TStateCase{"StopSpeakingWithVoice", "view.speakstop", kSpeechOnly, true},
                    TStateCase{"StopSpeakingNeedsAVoice", "view.speakstop", kPdf, false},
                    TStateCase{"ResetLayoutAlways", "view.resetlayout", kNone, true},
                    TStateCase{"PrefixIsCaseSensitive", "View.panel:thumbs", kNone, false},
                    TStateCase{"UndoNeedsHistory", "edit.undo", kPdf, false},
                    TStateCase{"UndoWithHistory", "edit.undo", kConverted, true},
                    TStateCase{"DecryptNeedsEncryption", "doc.decrypt", kPdf, false},
                    TStateCase{"DecryptEncrypted", "doc.decrypt", kConverted, true},
                    TStateCase{"SaveNeedsTab", "file.save", kNone, false},
                    TStateCase{"SaveWithTab", "file.save", kPdf, true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The suffix of the test's name.
struct TDisplayCase {
  // The name of the Qt platform plugin asked for. It may be empty, may carry a variant such as
  // "wayland-egl" and may be followed by options after a colon.
  const char* Name;
  const char* Platform;
  // The two display names are handed over as plain strings, so the cases run without touching the
  // environment of the test process, in which a display may or may not exist.
  const char* Display;
  const char* Wayland;
  bool Available;
};
class DisplayCheck : public testing::TestWithParam<TDisplayCase> {};

// With no platform named, either an X or a Wayland display is enough. A named "xcb" needs the X
// display and a "wayland" variant needs the Wayland one, even if the other is present. "offscreen"
// and "vnc" need neither.
TEST_P(DisplayCheck, WindowStartsOnlyWhereQtFindsADisplay)
{
  EXPECT_EQ(FvDisplayAvailableFor(GetParam().Platform, GetParam().Display, GetParam().Wayland), GetParam().Available);
}

// "XcbWithoutX" and "WaylandEglWithoutWayland" each offer the wrong kind of display on purpose: a
// check that accepted any display at all would pass the other cases and fail these two.
INSTANTIATE_TEST_SUITE_P(MainWindowStart, DisplayCheck,
                         testing::Values(TDisplayCase{"Nothing", "", "", "", false},
                                         TDisplayCase{"X", "", ":0", "", true},
                                         TDisplayCase{"Wayland", "", "", "wayland-0", true},
                                         TDisplayCase{"XcbWithoutX", "xcb", "", "wayland-0", false},
                                         TDisplayCase{"XcbWithX", "xcb", ":1", "", true},
                                         TDisplayCase{"WaylandEglWithoutWayland", "wayland-egl", ":0", "", false},
                                         TDisplayCase{"Offscreen", "offscreen", "", "", true},
                                         TDisplayCase{"VncWithOptions", "vnc:size=800x600", "", "", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The function returns the name and value of one environment variable. It is a pure function of
// the percentage, so nothing is set in the process here.
TEST(MainWindowStart, EnvironmentOfTheDisplaySize)
{
  using TEnv = std::pair<QByteArray, QByteArray>;
  // At 100 percent both parts are empty, meaning that no variable is to be set.
  EXPECT_EQ(FvDisplaySizeEnvironment(100), TEnv());
  // Above 100 the percentage is divided by 100: 125 gives "1.25". The result is capped, so 400
  // yields "1.5", the same as 150 would.
  EXPECT_EQ(FvDisplaySizeEnvironment(125), TEnv("QT_SCALE_FACTOR", "1.25"));
  EXPECT_EQ(FvDisplaySizeEnvironment(400), TEnv("QT_SCALE_FACTOR", "1.5"));
  // Below 100 the fonts shrink: a scale factor below 1 leaves parts of the window unpainted.
  EXPECT_EQ(FvDisplaySizeEnvironment(95), TEnv("QT_FONT_DPI", "91"));
  // The value is 96 dots per inch times the percentage, rounded: 96 × 0.75 is 72, and 96 × 0.95 is
  // 91.2, hence the 91 above. The lower limit is 50 percent, so 10 gives 96 × 0.5, which is 48.
  EXPECT_EQ(FvDisplaySizeEnvironment(75), TEnv("QT_FONT_DPI", "72"));
  EXPECT_EQ(FvDisplaySizeEnvironment(10), TEnv("QT_FONT_DPI", "48"));
}

// --- The ribbon against its list ---

struct TRibbonRow {
  // The row is flat: page and group are repeated on every line so that a mismatch can be reported
  // for one button without looking at its neighbours.
  const char* Page;
  const char* Group;
  const char* Caption;
  // The glyph's name in the icon font. The same command may use different glyphs on two pages, as
  // "edit.redo" does on Start and Bearbeiten.
  const char* Glyph;
  // A row of BuiltRows has the same form, so the entries of a menu are compared as one string,
  // including their order.
  const char* Command;  // "menu:" and the entries' commands for a menu button
  // True for a button whose own layout is the large one, false for every other layout.
  bool Large;
};
// Order matters: the list is compared index by index with the ribbon, page after page, group after
// group, button after button. It holds 154 rows, of which three are menu buttons. A new button
// must be added here at its place, or every row behind it is reported as different.
const TRibbonRow kRibbon[] = {
    {"Start", "Datei", "Öffnen", "folder_thin", "file.open", true},
    {"Start", "Datei", "Speichern", "document_save_thin", "menu:file.save,file.saveas", true},
    {"Start", "Datei", "Drucken", "print_thin", "menu:file.print,file.printadv,file.printlayout", true},
    {"Start", "Zwischenablage", "Kopieren", "Copy", "edit.copy", false},
    {"Start", "Zwischenablage", "Seite auswählen", "select_all_on_thin", "edit.selectall", false},
    {"Start", "Werkzeug", "Auswählen", "cursor_thin", "tool:select", true},
    {"Start", "Werkzeug", "Hand", "hand_left_thin", "tool:hand", true},
    {"Start", "Zoom", "Vergrößern", "zoom_in", "view.zoomin", false},
    {"Start", "Zoom", "Verkleinern", "zoom_out", "view.zoomout", false},
    {"Start", "Zoom", "100 %", "zoom_fit", "view.zoom100", false},
    {"Start", "Zoom", "Seitenbreite", "arrow_fit_thin", "view.fitwidth", true},
    {"Start", "Zoom", "Ganze Seite", "page_fit_thin", "view.fitpage", true},
    {"Start", "Ansicht drehen", "Links", "arrow_rotate_counterclockwise", "view.rotateleft", false},
    {"Start", "Ansicht drehen", "Rechts", "arrow_rotate_clockwise", "view.rotateright", false},
    {"Start", "Rückgängig", "Rückgängig", "arrow_undo_thin", "edit.undo", false},
    {"Start", "Rückgängig", "Wiederholen", "arrow_redo", "edit.redo", false},
    {"Kommentieren", "Text", "Notiz", "note_thin", "tool:note", true},
    {"Kommentieren", "Text", "Textfeld", "textbox_thin", "tool:freetext", true},
    {"Kommentieren", "Text", "Hervorheben", "highlight_thin", "tool:highlight", true},
    {"Kommentieren", "Text", "Unterstreichen", "text_underline", "tool:underline", false},
    {"Kommentieren", "Text", "Durchstreichen", "text_strikethrough", "tool:strikeout", false},
    {"Kommentieren", "Zeichnen", "Freihand", "inking_tool_thin", "tool:ink", true},
    {"Kommentieren", "Zeichnen", "Rechteck", "rectangle_landscape", "tool:rect", false},
    {"Kommentieren", "Zeichnen", "Ellipse", "oval", "tool:ellipse", false},
    {"Kommentieren", "Zeichnen", "Linie", "line_horizontal_1", "tool:line", false},
    {"Kommentieren", "Zeichnen", "Stempel", "stamp_thin", "tool:stamp", true},
    {"Kommentieren", "Zeichnen", "Polygon", "pentagon", "tool:polygon", false},
    {"Kommentieren", "Zeichnen", "Wolke", "cloud", "tool:cloud", false},
    {"Kommentieren", "Zeichnen", "Linienzug", "line_horizontal_5", "tool:polyline", false},
    {"Kommentieren", "Zeichnen", "Legende", "comment_arrow_left", "tool:callout", false},
    {"Kommentieren", "Text bearbeiten", "Text einfügen", "text_add", "tool:caret", false},
    {"Kommentieren", "Text bearbeiten", "Text ersetzen", "text_edit_style", "annot.replace", false},
    {"Kommentieren", "Messen", "Distanz", "ruler_thin", "tool:distance", true},
    {"Kommentieren", "Messen", "Fläche", "square", "tool:area", false},
    {"Kommentieren", "Messen", "Maßstab", "arrow_autofit_width", "annot.scale", false},
    {"Kommentieren", "Farbe", "Farbe", "color_thin", "menu:color:rot,color:blau,color:gruen,color:gelb,color:orange,color:violett,color:schwarz,color:mehr", true},
    {"Kommentieren", "Anmerkung", "Text ändern", "document_edit_thin", "annot.edit", false},
    {"Kommentieren", "Anmerkung", "Antworten", "comment_arrow_right", "annot.reply", false},
    {"Kommentieren", "Anmerkung", "Status", "checkmark_circle_thin", "annot.status", false},
    {"Kommentieren", "Anmerkung", "Löschen", "dismiss_thin", "annot.delete", false},
    {"Kommentieren", "Anmerkung", "Liste", "comment_multiple", "view.panel:annotations", false},
    {"Kommentieren", "Alle Kommentare", "Exportieren", "arrow_export", "annot.export", false},
    {"Kommentieren", "Alle Kommentare", "Importieren", "arrow_import", "annot.import", false},
    {"Kommentieren", "Alle Kommentare", "Zusammenfassen", "document_bullet_list_thin", "annot.summary", true},
    {"Kommentieren", "Alle Kommentare", "Fixieren", "pin", "annot.flatten", false},
    {"Bearbeiten", "Inhalt", "Text hinzufügen", "text_add_thin", "tool:text", true},
    {"Bearbeiten", "Inhalt", "Bild hinzufügen", "image_add_thin", "tool:image", true},
    {"Bearbeiten", "Inhalt", "Abdecken", "eraser_thin", "tool:redact", true},
    {"Bearbeiten", "Inhalt", "Inhalt bearbeiten", "document_edit_thin", "tool:edit", true},
    {"Bearbeiten", "Schwärzen", "Suchen und schwärzen", "search_thin", "doc.redactsearch", true},
    {"Bearbeiten", "Schwärzen", "Verborgenes entfernen", "eraser_thin", "doc.sanitize", true},
    {"Bearbeiten", "Formular", "Feld hinzufügen", "form_thin", "tool:field", true},
    {"Bearbeiten", "Formular", "Felder erkennen", "search_thin", "form.detect", true},
    {"Bearbeiten", "Formular", "Feld bearbeiten", "document_edit_thin", "form.edit", false},
    {"Bearbeiten", "Formular", "Feld löschen", "dismiss_thin", "form.delete", false},
    {"Bearbeiten", "Formular", "Tab-Reihenfolge", "arrow_sort", "form.taborder", false},
    {"Bearbeiten", "Formular", "Daten exportieren", "arrow_export", "form.export", false},
    {"Bearbeiten", "Formular", "Daten importieren", "arrow_import", "form.import", false},
    {"Bearbeiten", "Formular", "Felder fixieren", "form_thin", "doc.flatten", true},
    {"Bearbeiten", "Rückgängig", "Rückgängig", "arrow_undo_thin", "edit.undo", true},
    {"Bearbeiten", "Rückgängig", "Wiederholen", "arrow_redo_thin", "edit.redo", true},
    {"Seiten", "Drehen", "Links drehen", "arrow_rotate_counterclockwise_thin", "page.rotateleft", true},
    {"Seiten", "Drehen", "Rechts drehen", "arrow_rotate_clockwise_thin", "page.rotateright", true},
    {"Seiten", "Anordnen", "Nach vorn", "arrow_up", "page.moveup", false},
    {"Seiten", "Anordnen", "Nach hinten", "arrow_down", "page.movedown", false},
    {"Seiten", "Anordnen", "Leere Seite", "document_add", "page.insertblank", false},
    {"Seiten", "Anordnen", "Löschen", "dismiss_thin", "page.delete", true},
    {"Seiten", "Dokumente", "Einfügen aus Datei", "arrow_import_thin", "page.insertfile", true},
    {"Seiten", "Dokumente", "Seiten herausziehen", "arrow_export_thin", "page.extract", true},
    {"Seiten", "Dokumente", "Teilen", "split_horizontal_thin", "page.split", true},
    {"Seiten", "Lesezeichen", "Lesezeichen", "bookmark_thin", "outline.add", true},
    {"Seiten", "Gestaltung", "Kopf- und Fußzeile", "document_header_footer_thin", "layout.headerfooter", true},
    {"Seiten", "Gestaltung", "Wasserzeichen", "text_effects_thin", "layout.watermark", true},
    {"Seiten", "Gestaltung", "Hintergrund", "color_background", "layout.background", false},
    {"Seiten", "Gestaltung", "Seitenbeschriftung", "number_symbol", "layout.labels", false},
    {"Seiten", "Gestaltung", "Zuschneiden", "crop", "layout.crop", false},
    {"Seiten", "Gestaltung", "Seitengröße", "resize", "layout.resize", false},
    {"Seiten", "Gestaltung", "Mehrere Seiten pro Blatt", "grid", "layout.nup", false},
    {"Seiten", "Gestaltung", "Gestaltung entfernen", "dismiss_thin", "layout.remove", false},
    {"Dokument", "Eigenschaften", "Eigenschaften", "info_thin", "view.panel:properties", true},
    {"Dokument", "Eigenschaften", "Anhang hinzufügen", "attach_thin", "attach.add", true},
    {"Dokument", "Eigenschaften", "Medium einfügen", "video_add_thin", "media.insert", true},
    {"Dokument", "Eigenschaften", "Medien im Dokument", "play_thin", "media.list", true},
    {"Dokument", "Schutz", "Kennwort festlegen", "lock_closed_thin", "doc.encrypt", true},
    {"Dokument", "Schutz", "Kennwort entfernen", "lock_open_thin", "doc.decrypt", true},
    {"Dokument", "Schutz", "Mit Zertifikat verschlüsseln", "certificate_thin", "doc.certencrypt", true},
    {"Dokument", "Optimieren", "Dateigröße verringern", "arrow_minimize_thin", "doc.optimize", true},
    {"Dokument", "Scans", "PDF aus Scanner", "scan_type", "doc.fromscanner", false},
    {"Dokument", "Scans", "Text erkennen (OCR)", "scan_text_thin", "doc.ocr", true},
    {"Dokument", "Stapelverarbeitung", "Aktion ausführen", "play_thin", "action.run", true},
    {"Dokument", "Stapelverarbeitung", "Aktionen bearbeiten", "document_edit_thin", "action.edit", false},
    {"Dokument", "Archiv", "PDF/A erzeugen", "document_pdf_thin", "doc.pdfa", true},
    {"Dokument", "Archiv", "PDF/A prüfen", "shield_task_thin", "doc.pdfacheck", true},
    {"Dokument", "Barrierefreiheit", "Barrierefrei machen", "accessibility_thin", "doc.pdfua", true},
    {"Dokument", "Barrierefreiheit", "PDF/UA prüfen", "accessibility_checkmark_thin", "doc.pdfuacheck", true},
    {"Dokument", "Barrierefreiheit", "Tags", "tag", "view.panel:tags", false},
    {"Dokument", "Umwandeln", "Exportieren", "arrow_export_thin", "doc.export", true},
    {"Dokument", "Umwandeln", "PDF aus Bildern", "image_multiple_thin", "doc.fromimages", true},
    {"Dokument", "Vergleichen", "Fassungen vergleichen", "document_page_number_thin", "doc.compare", true},
    {"Druckproduktion", "Prüfen", "Preflight", "shield_task_thin", "prepress.preflight", true},
    {"Druckproduktion", "Prüfen", "Ausgabevorschau", "eye_thin", "view.panel:preview", true},
    {"Druckproduktion", "Ausgabe", "PDF/X erzeugen", "document_pdf_thin", "prepress.pdfx", true},
    {"Druckproduktion", "Ausgabe", "In CMYK umwandeln", "color_thin", "prepress.cmyk", true},
    {"Druckproduktion", "Ausgabe", "Schriften in Pfade umwandeln", "text_effects_thin", "prepress.textpaths", true},
    {"Druckproduktion", "Seiten", "Endformat und Anschnitt", "crop_thin", "prepress.boxes", true},
    {"Druckproduktion", "Seiten", "Druckmarken hinzufügen", "print_thin", "prepress.marks", true},
    {"Signieren", "Digitale Signatur", "Signieren", "document_signature_thin", "tool:sign", true},
    {"Signieren", "Digitale Signatur", "Unsichtbar signieren", "pen_thin", "sign.invisible", true},
    {"Signieren", "Digitale Signatur", "Zertifizieren", "certificate_thin", "sign.certify", true},
    {"Signieren", "Digitale Signatur", "Signaturfeld", "pen_sparkle", "tool:sigfield", false},
    {"Signieren", "Prüfen", "Signaturen prüfen", "shield_task_thin", "sign.verify", true},
    {"Signieren", "Prüfen", "Zertifikat vertrauen", "checkmark_circle_thin", "sign.trust", false},
    {"Signieren", "Prüfen", "EU-Vertrauensliste laden", "globe_thin", "sign.eutl", false},
    {"Signieren", "Langzeitvalidierung", "Validierungsdaten hinzufügen", "history_thin", "sign.ltv", true},
    {"Signieren", "Langzeitvalidierung", "Zeitstempel hinzufügen", "clock_thin", "sign.timestamp", true},
    {"Signieren", "Digitale ID", "Digitale ID erstellen", "key_thin", "sign.newid", true},
    {"E-Rechnung", "Erstellen", "Neue Rechnung", "document_add_thin", "invoice.new", true},
    {"E-Rechnung", "Erstellen", "Rechnung bearbeiten", "document_edit_thin", "invoice.edit", true},
    {"E-Rechnung", "Erstellen", "Aus PDF erfassen", "document_search_thin", "invoice.frompdf", true},
    {"E-Rechnung", "Prüfen", "Prüfen", "checkmark_circle_thin", "invoice.validate", true},
    {"E-Rechnung", "Prüfen", "Prüfbericht", "document_bullet_list_thin", "invoice.report", true},
    {"E-Rechnung", "Prüfen", "Ordner prüfen", "folder_thin", "invoice.batch", true},
    {"E-Rechnung", "XML", "XML anzeigen", "code_thin", "invoice.showxml", true},
    {"E-Rechnung", "XML", "XML speichern", "document_save_thin", "invoice.savexml", false},
    {"E-Rechnung", "XML", "Umwandeln", "arrow_swap_thin", "invoice.convert", true},
    {"E-Rechnung", "ZUGFeRD / Factur-X", "ZUGFeRD erzeugen", "receipt_thin", "invoice.embed", true},
    {"E-Rechnung", "ZUGFeRD / Factur-X", "Sichtdarstellung", "document_table_thin", "invoice.visual", true},
    {"E-Rechnung", "Signatur", "Rechnung signieren", "document_signature_thin", "invoice.sign", true},
    {"E-Rechnung", "Signatur", "Signatur prüfen", "shield_task_thin", "invoice.verifysig", true},
    {"Ansicht", "Seitenfenster", "Miniaturen", "document_multiple", "view.panel:thumbs", false},
    {"Ansicht", "Seitenfenster", "Lesezeichen", "bookmark", "view.panel:outline", false},
    {"Ansicht", "Seitenfenster", "Anhänge", "attach", "view.panel:attachments", false},
    {"Ansicht", "Seitenfenster", "Anmerkungen", "comment_multiple", "view.panel:annotations", false},
    {"Ansicht", "Seitenfenster", "E-Rechnung", "receipt", "view.panel:invoice", false},
    {"Ansicht", "Seitenfenster", "Eigenschaften", "info", "view.panel:properties", false},
    {"Ansicht", "Seitenfenster", "Ebenen", "layer", "view.panel:layers", false},
    {"Ansicht", "Seitenfenster", "Erweiterte Suche", "search", "view.panel:search", false},
    {"Ansicht", "Seitenanzeige", "Einzelseite", "document_one_page", "view.single", false},
    {"Ansicht", "Seitenanzeige", "Zwei Seiten", "book_open", "view.twopage", false},
    {"Ansicht", "Seitenanzeige", "Mit Deckblatt", "book", "view.cover", false},
    {"Ansicht", "Seitenanzeige", "Geteilte Ansicht", "split_vertical", "view.split", false},
    {"Ansicht", "Lesen", "Lesemodus", "reading_mode_mobile_thin", "view.reading", true},
    {"Ansicht", "Lesen", "Vollbild", "full_screen_maximize_thin", "view.fullscreen", true},
    {"Ansicht", "Lesen", "Präsentation", "slide_play_thin", "view.present", true},
    {"Ansicht", "Lesen", "Vorlesen", "speaker_2_thin", "view.speak", true},
    {"Ansicht", "Lesen", "Vorlesen beenden", "speaker_off", "view.speakstop", false},
    {"Ansicht", "Anordnung", "Zurücksetzen", "arrow_reset_thin", "view.resetlayout", true},
    {"Ansicht", "Design", "Automatisch", "dark_theme", "view.theme:system", false},
    {"Ansicht", "Design", "Hell", "weather_sunny", "view.theme:hell", false},
    {"Ansicht", "Design", "Dunkel", "weather_moon", "view.theme:dunkel", false},
    {"Hilfe", "Hilfe", "Hilfe (F1)", "question_circle_thin", "help.chat", true},
    {"Hilfe", "Rückmeldung", "Fehler melden", "bug_thin", "help.bug", true},
    {"Hilfe", "Rückmeldung", "Idee senden", "lightbulb_thin", "help.idea", true},
    {"Hilfe", "Rückmeldung", "Wunsch senden", "heart_thin", "help.wish", true},
};

// Collects the direct children of one type, in the order in which the parent holds them.
// Grandchildren are left out, so a menu's entries are not mistaken for buttons of the group.
// AParent must not be null.
template <class T>
std::vector<T*> ChildrenOf(QObject* AParent)
{
  std::vector<T*> list;
  for (QObject* c : AParent->children())
    if (auto* t = dynamic_cast<T*>(c)) list.push_back(t);
  return list;
}

// Walks the finished ribbon and writes it down in the form of kRibbon. The captions of menu
// entries have no column there, so they are appended to ACaptions, which the caller passes in
// empty.
std::vector<TRibbonRow> BuiltRows(TfvMainForm& AForm, std::vector<std::string>& ACaptions)
{
  std::vector<TRibbonRow> rows;
  // Static, because the rows are returned and outlive this call. When the vector grows it moves
  // the QByteArray objects but not their text on the heap, so pointers handed out earlier stay
  // valid.
  static std::vector<QByteArray> keep;  // the rows point into these
  auto hold = [](const QString& AText) {
    // The text must be stored first and its pointer taken from the stored object. A pointer into
    // the temporary returned by toUtf8 would dangle at the end of the statement.
    keep.push_back(AText.toUtf8());
    return keep.back().constData();
  };
  for (int i = 0; i < AForm.Ribbon()->PageCount(); ++i) {
    TOmbRibbonPage* page = AForm.Ribbon()->PageByIndex(i);
    for (TOmbRibbonGroup* group : ChildrenOf<TOmbRibbonGroup>(page)) {
      for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(group)) {
        if (b == group->FoldButton()) continue;  // the narrow page's own drop-down
        QString command = b->TagString();
        // A menu button is described by what its entries send. "Speichern" thus becomes
        // "menu:file.save,file.saveas", and its own tag does not appear in the row.
        if (auto* menu = dynamic_cast<TOmbRibbonMenuButton*>(b)) {
          QStringList entries;
          for (TOmbRibbonButton* e : ChildrenOf<TOmbRibbonButton>(menu->DropDownControl())) {
            entries.append(e->TagString());
            ACaptions.push_back(e->Caption().toStdString());
          }
          command = QStringLiteral("menu:") + entries.join(u',');
        }
        rows.push_back({hold(page->Caption()), hold(group->Caption()), hold(b->Caption()), hold(b->Glyph()),
                        hold(command), b->OwnLayout() == blLarge});
      }
    }
  }
  return rows;
}

// The dialog script is global to the process: answers wait in a queue, and messages are recorded.
// This fixture gives every test an empty script and takes away what a test left behind, so that an
// unused answer can't reach the next test's dialog.
class MainWindowForm : public testing::Test {
protected:
  void SetUp() override
  {
    FvScriptResetForTests();
    FvScriptClear();
  }
  // Runs after a failed assertion as well, so a test that stops halfway does not leave the
  // following ones in scripted mode.
  void TearDown() override { FvScriptResetForTests(); }
};

// Compares the ribbon with kRibbon and then checks the lookup tables that the window builds from
// it. Those tables are what the rest of the window uses to enable and press buttons.
TEST_F(MainWindowForm, RibbonHasThePagesGroupsAndButtonsOfItsList)
{
  TfvMainForm form;
  std::vector<std::string> entryCaptions;
  const std::vector<TRibbonRow> built = BuiltRows(form, entryCaptions);
  // Fatal, since the loop below uses one index for both lists and would read past the end of the
  // shorter one.
  ASSERT_EQ(built.size(), std::size(kRibbon));
  for (size_t i = 0; i < built.size(); ++i) {
    // Names the expected caption in each failure message of this turn, which is otherwise hard to
    // find among so many equal-looking comparisons.
    SCOPED_TRACE(kRibbon[i].Caption);
    EXPECT_STREQ(built[i].Page, kRibbon[i].Page);
    EXPECT_STREQ(built[i].Group, kRibbon[i].Group);
    EXPECT_STREQ(built[i].Caption, kRibbon[i].Caption);
    EXPECT_STREQ(built[i].Glyph, kRibbon[i].Glyph);
    EXPECT_STREQ(built[i].Command, kRibbon[i].Command);
    EXPECT_EQ(built[i].Large, kRibbon[i].Large);
  }
  EXPECT_EQ(form.Ribbon()->PageCount(), 10);
  // Two entries of the save menu, three of the print menu and eight colours make 13. The caption
  // at index 1 therefore belongs to "file.saveas" and the last one to "color:mehr".
  EXPECT_EQ(entryCaptions.size(), 13u);
  EXPECT_EQ(entryCaptions[1], "Speichern unter …");
  EXPECT_EQ(entryCaptions.back(), "Weitere Farben …");
  // The distinct commands of the buttons plus the two split buttons; tools by name.
  EXPECT_EQ(form.Buttons().size(), 149);
  // Counts the distinct "tool:" commands of the list, from select and hand to the signature field.
  EXPECT_EQ(form.ToolButtons().size(), 26);
  EXPECT_TRUE(form.Buttons().contains("file.save"));
  EXPECT_TRUE(form.Buttons().contains("file.print"));
  // The entries of a menu are not in this table, in contrast to the two split buttons above, which
  // are found under their main command.
  EXPECT_FALSE(form.Buttons().contains("color:rot"));
  EXPECT_TRUE(FvUsedGlyphs().contains("folder_open"));  // a backstage section's
}

// Presses each button and compares what the dispatcher logged. No document is open, so many of the
// commands are refused, yet they must still appear in the log: this checks the wiring from button
// to dispatcher and not the effect.
TEST_F(MainWindowForm, EveryRibbonCommandReachesTheDispatcher)
{
  TfvMainForm form;
  FvScriptAnswer({});  // scripted: no dialog opens, messages are recorded
  FvScriptClear();
  QStringList expected;
  for (int i = 0; i < form.Ribbon()->PageCount(); ++i) {
    for (TOmbRibbonGroup* group : ChildrenOf<TOmbRibbonGroup>(form.Ribbon()->PageByIndex(i))) {
      for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(group)) {
        if (auto* menu = dynamic_cast<TOmbRibbonMenuButton*>(b)) {
          for (TOmbRibbonButton* e : ChildrenOf<TOmbRibbonButton>(menu->DropDownControl())) {
            expected.append(e->TagString());
            // Checked before the call, because calling an empty std::function throws
            // std::bad_function_call and the message would not say which button was meant.
            ASSERT_TRUE(e->OnClick);
            e->OnClick(e);
          }
          // A plain menu button merely opens its drop-down and sends nothing itself. A split
          // button has a main part as well, so it goes on to the lines below and its own command
          // follows those of its entries.
          if (!b->SplitButton()) continue;
        }
        expected.append(b->TagString());
        ASSERT_TRUE(b->OnClick) << b->TagString().toStdString();
        b->OnClick(b);
      }
    }
  }
  // Compares the order too, so two buttons with swapped commands are noticed even though the set
  // of commands is the same.
  EXPECT_EQ(form.CommandLog(), expected);
  // 151 plain buttons, the main parts of the two split buttons and 13 menu entries, 166 in all.
  // Without this count, a ribbon whose walk found nothing would compare two empty lists and pass.
  EXPECT_EQ(expected.size(), 151 + 2 + 13);
}

// Every command the ribbon (with its menus), the backstage and the key table can send reaches a
// handler of the running window, with and without an open document: none answers "Unbekannter
// Befehl" except those listed here, which are not built yet. The list shrinks as they are built.
const std::vector<const char*> kCommandsWithoutHandler = {};

// Sends every command twice, without and with a document, and collects those that nobody answered.
// A command may fail in any other way, such as asking for a document or a dialog, since that
// already proves a handler.
TEST_F(MainWindowForm, EveryCommandOfRibbonBackstageAndKeysHasAHandler)
{
  TfvMainForm form;
  FvScriptAnswer({});  // scripted: a dialog raises instead of opening, which proves a handler
  FvScriptClear();
  std::vector<QString> opened;  // the web links of the backstage, kept from the browser
  // The lambda records links in the local vector instead of starting a browser. It holds a
  // reference, so the opener has to be replaced again before the vector goes out of scope.
  FvSetExternalUrlOpener([&](const QString& AUrl) { opened.push_back(AUrl); });
  const QStringList commands = FvCommandsTheWindowCanSend(form);
  // Guards against a list that came back empty or cut short, for which the loop below would find
  // nothing unhandled.
  ASSERT_GT(commands.size(), 150);
  QStringList unhandled;
  // Once without a document, then on an open one: most document commands first ask for one.
  for (const bool open : {false, true}) {
    for (const QString& command : commands) {
      // Closing the window would end the run.
      if (open && command == u"file.exit") continue;
      // A command of this round may have closed the last tab, "file.close" for one. A new document
      // is then made, so that the next command again finds one open.
      if (open && form.TabCount() == 0) form.ExecuteCommand(QStringLiteral("file.new"));
      form.ExecuteCommand(command);
      // A command the window shows disabled as not yet available has no handler either.
      if ((form.LastError() == QStringLiteral("Unbekannter Befehl \"%1\".").arg(command) ||
           !FvUnbuiltCommandHint(command).isEmpty()) &&
          !unhandled.contains(command))
        unhandled << command;
    }
  }
  QStringList expected;
  for (const char* c : kCommandsWithoutHandler) expected << QString::fromLatin1(c);
  // Both lists are sorted since the order in which commands were collected has no meaning here.
  // Joined into one string they show all differences in a single message.
  unhandled.sort();
  expected.sort();
  EXPECT_EQ(unhandled.join(u' ').toStdString(), expected.join(u' ').toStdString());
  // At least one command opened a web link, which shows that the replacement opener was really in
  // the path.
  EXPECT_FALSE(opened.empty());
  FvSetExternalUrlOpener({});
}

// Three outcomes of the dispatcher: an unknown group, a known group without its document, and a
// group registered while the window runs. The error text quotes the command exactly as it was
// sent.
TEST_F(MainWindowForm, UnknownGroupsAndMissingDocumentAreReported)
{
  TfvMainForm form;
  for (int i = 0; i < 4; ++i) FvScriptAnswer({});  // each error box takes one answer
  form.ExecuteCommand("gibtsnicht.aktion");
  EXPECT_EQ(form.LastError(), "Unbekannter Befehl \"gibtsnicht.aktion\".");
  // Group names are compared with regard to case: "FILE" is not "file", and the refusal is the
  // same as for a group that doesn't exist.
  form.ExecuteCommand("FILE.open");
  EXPECT_EQ(form.LastError(), "Unbekannter Befehl \"FILE.open\".");
  form.ExecuteCommand("sign.verify");  // a registered group that needs a document
  EXPECT_EQ(form.LastError(), "Kein Dokument geöffnet.");
  form.ExecuteCommand("doc.pdfacheck");
  EXPECT_EQ(form.LastError(), "Kein Dokument geöffnet.");
  // One message per refused command, so errors are neither swallowed nor shown twice. The recorded
  // text carries the kind of box, "Fehler: ", in front of what LastError returns.
  EXPECT_EQ(FvScriptMessages().size(), 4);
  EXPECT_EQ(FvScriptMessages().front(), "Fehler: Unbekannter Befehl \"gibtsnicht.aktion\".");
  // A registered group takes its commands.
  QString seen;
  // The handler gets the action and the argument but not the group, which it already knows. From
  // "zukunft.verify:x" it receives "verify" and "x".
  form.RegisterCommandGroup("zukunft", [&](const QString& A, const QString& B) { seen = A + "|" + B; });
  form.ExecuteCommand("zukunft.verify:x");
  EXPECT_EQ(seen, "verify|x");
}

// Compares the complete set of enabled buttons in an empty window. A button that is wrongly
// enabled fails the test just as one that is wrongly disabled.
TEST_F(MainWindowForm, WithoutDocumentsOnlyTheAlwaysButtonsAreEnabled)
{
  TfvMainForm form;
  QStringList enabled;
  // Goes through the window's own table of buttons, so entries of menus are not covered here.
  for (auto it = form.Buttons().cbegin(); it != form.Buttons().cend(); ++it)
    if (it.value()->isEnabled()) enabled.append(it.key());
  enabled.sort();
  // A command that becomes usable without a document has to be added to this list as well as to
  // the rule that enables it. The ten panel commands are appended below, because panels can be
  // shown at any time.
  QStringList expected = {"file.open", "help.bug", "help.chat", "help.idea", "help.wish", "view.resetlayout", "invoice.new", "invoice.batch", "invoice.sign", "invoice.verifysig",
                          "view.theme:system", "view.theme:hell", "view.theme:dunkel"};
  for (const char* p : {"thumbs", "outline", "attachments", "annotations", "invoice", "properties", "layers", "search",
                        "tags", "preview"})
    expected.append(QStringLiteral("view.panel:") + QLatin1StringView(p));
  expected.sort();
  EXPECT_EQ(enabled, expected);
  EXPECT_EQ(form.StatusBar()->LeftText(), "Kein Dokument");
}

// The help window and the help chat are built: every way to them is enabled, and F1 or a
// command that names them raises no error box.
TEST_F(MainWindowForm, HelpCommandsAreEnabledAndRaiseNoError)
{
  // A document is opened first, so that buttons which depend on one, such as print, can be judged
  // in the same window.
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  ASSERT_NE(form.Buttons().value("help.bug"), nullptr);
  EXPECT_TRUE(form.Buttons().value("help.bug")->isEnabled()) << "feedback is built";
  ASSERT_NE(form.Buttons().value("help.chat"), nullptr);
  EXPECT_TRUE(form.Buttons().value("help.chat")->isEnabled()) << "the help chat is built";
  // Printing is built: the print split button and every entry of its menu are enabled.
  ASSERT_NE(form.PrintButton(), nullptr);
  EXPECT_TRUE(form.PrintButton()->isEnabled());
  for (TOmbRibbonButton* e : ChildrenOf<TOmbRibbonButton>(form.PrintButton()->DropDownControl()))
    EXPECT_TRUE(e->isEnabled()) << e->TagString().toStdString();
  // Backstage tile: the help tile opens the help window, which is built.
  int tiles = 0;
  // The tiles of the backstage are no ribbon buttons and are missing from Buttons(). They are
  // found by type, and the command is read from the property "command" that each carries.
  for (TOmbRibbonBackstageAction* a : form.BackstageView()->findChildren<TOmbRibbonBackstageAction*>()) {
    const QString command = a->property("command").toString();
    if (command != "file.help") continue;
    ++tiles;
    EXPECT_TRUE(a->isEnabled()) << command.toStdString();
    EXPECT_NE(a->toolTip(), "Die Hilfe ist in dieser Version noch nicht verfügbar.") << command.toStdString();
  }
  // Without this the loop would also pass if no tile carried "file.help" at all.
  EXPECT_GE(tiles, 1);
  EXPECT_TRUE(form.Ribbon()->HelpButtonVisible()) << "it opens the help chat";
  // F1 and the commands themselves: no error box (scripted mode would raise without an answer).
  FvScriptAnswer({});
  FvScriptClear();
  // Starts the record afresh, so the check for emptiness below covers just the two commands and
  // the key press.
  FvScriptMessages().clear();
  for (const char* c : {"file.help", "help.chat"}) {
    form.ExecuteCommand(c);
    EXPECT_EQ(form.LastError(), "") << c;
  }
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // Sent to the page view, since F1 has to work from inside a document. sendEvent returns after
  // the event has been handled, so LastError can be read at once.
  QApplication::sendEvent(form.ActiveTab()->View, &f1);
  EXPECT_EQ(form.LastError(), "");
  EXPECT_TRUE(FvScriptMessages().isEmpty()) << FvScriptMessages().join('|').toStdString();
  form.UpdateCommandStates();  // the state refresh keeps the chat enabled
  EXPECT_TRUE(form.Buttons().value("help.chat")->isEnabled());
}

// Document tabs are panels of the same dock. The number 11 therefore holds for a window without
// documents: the start panel and ten side panels.
TEST_F(MainWindowForm, DockHoldsTheSidePanelsInTheirDefaultPlaces)
{
  TfvMainForm form;
  TombDockManager* dock = form.Dock();
  EXPECT_EQ(dock->PanelCount(), 11);
  for (const char* id : {"start", "thumbs", "outline", "tags", "layers", "preview", "search", "attachments",
                         "annotations", "invoice", "properties"})
    EXPECT_NE(dock->FindPanel(id), nullptr) << id;
  // The start panel is the one that must remain when every document is closed, so the dock may not
  // offer to close it.
  EXPECT_FALSE(dock->FindPanel("start")->CanClose());
  // The right column goes into the auto-hide strip on the next turn of the loop.
  QCoreApplication::processEvents();
  // Two panels of the right column are checked as folded away, and one on the other side as a
  // counter-example that must stay open.
  EXPECT_TRUE(dock->IsPanelAutoHidden("invoice"));
  EXPECT_TRUE(dock->IsPanelAutoHidden("properties"));
  EXPECT_FALSE(dock->IsPanelAutoHidden("thumbs"));
}

// --- Opening and saving ---

QString Tracemonkey() { return FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf"; }

// Follows one tab through open, open again, save under a new name and close. A file belongs to at
// most one tab: the window looks for the file name among its tabs before it loads anything.
TEST_F(MainWindowForm, OpenSaveAsAndReopenActivates)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  form.resize(1000, 700);
  FvScriptAnswer({});
  FvScriptClear();
  const QString dir = FvTestTempDir();
  FvScriptAnswer({Tracemonkey()});
  form.ExecuteCommand("file.open");
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  TfvDocTab* tab = form.ActiveTab();
  // Ids are numbered in the order of opening. They name the panel in the dock as well, so they
  // must not depend on the file name, which changes with "save as".
  EXPECT_EQ(tab->Id, "doc_1");
  EXPECT_EQ(form.StatusBar()->LeftText(), "Seite 1 von 14");
  // The file name has 15 characters, so 16 take in the space behind it. What follows in the title
  // is left open.
  EXPECT_EQ(form.Ribbon()->Caption().left(16), "tracemonkey.pdf ");
  EXPECT_TRUE(form.Buttons().value("file.save")->isEnabled());
  // The same file again only activates its tab.
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  EXPECT_EQ(form.TabCount(), 1);

  // "Save as" does not open a second tab: the document in the same tab takes over the new path,
  // which the checks below rely on.
  const QString target = dir + "/kopie.pdf";
  FvScriptAnswer({target});
  form.ExecuteCommand("file.saveas");
  ASSERT_TRUE(QFileInfo::exists(target)) << form.LastError().toStdString();
  EXPECT_EQ(tab->Doc->FileName(), target);
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", target});
  // exitCode means something only after the process has ended. The limit of 60 seconds is twice
  // Qt's default, to allow for a slow machine.
  ASSERT_TRUE(qpdf.waitForFinished(60000));
  // With "--check", qpdf reads the structure of the written file on its own and ends with 0 when
  // it finds neither errors nor warnings.
  EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();

  form.ExecuteCommand("file.new");
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_EQ(form.ActiveTab()->Id, "doc_2");
  form.ExecuteCommand("file.openpath:" + target);
  // The path now belongs to the first tab, so opening it brings back that very tab and creates
  // none. The pointers are compared, not the names.
  EXPECT_EQ(form.ActiveTab(), tab);
  // No answer is queued for this call. The saved document has no changes, so the window must close
  // it without a question.
  form.ExecuteCommand("file.close");
  EXPECT_EQ(form.TabCount(), 1);
  EXPECT_EQ(form.ActiveTab()->Id, "doc_2");
  FvScriptAnswer({"nein"});  // the new document is modified: do not save
  form.ExecuteCommand("file.close");
  EXPECT_EQ(form.TabCount(), 0);
  EXPECT_EQ(form.StatusBar()->LeftText(), "Kein Dokument");
  // Back to the number at the start: the panels of both closed documents have left the dock.
  EXPECT_EQ(form.Dock()->PanelCount(), 11);
}

class MainWindowPassword : public MainWindowForm {
protected:
  // Makes the protected copy of the sample with qpdf and remembers its path, so that it is written
  // once however often it is asked for. Callers must have checked beforehand that qpdf exists,
  // since a failed run is not reported here.
  static QString Encrypted()
  {
    static QString file;
    if (!file.isEmpty()) return file;
    file = FvTestTempDir() + "/geheim.pdf";
    QProcess qpdf;
    // qpdf expects the user password, the owner password and the key length in this order.
    // "richtig" is thus the password for opening, and 256 selects the 256-bit encryption.
    qpdf.start("qpdf", {"--encrypt", "richtig", "besitzer", "256", "--", Tracemonkey(), file});
    qpdf.waitForFinished(60000);
    return file;
  }
};

// The first attempt uses no password and its failure only leads to the prompt. "falsch" then fails
// as well, which brings the error box, and the second prompt gets "richtig". The three queued
// answers serve exactly these three steps.
TEST_F(MainWindowPassword, FirstFailurePromptsThenWrongPasswordsAreReported)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  // Prompt, then from the second failure on an error box before each prompt.
  FvScriptAnswer({"falsch"});
  FvScriptAnswer({});
  FvScriptAnswer({"richtig"});
  form.ExecuteCommand("file.openpath:" + Encrypted());
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  // One message for two failed attempts: the failure that merely showed that the file is protected
  // is not called an error.
  EXPECT_EQ(FvScriptMessages(), QStringList{"Fehler: Das Kennwort ist falsch."});
  // The password stays with the document. It is the one that was accepted, not the first one that
  // was typed.
  EXPECT_EQ(form.ActiveTab()->Doc->Password(), "richtig");
  EXPECT_TRUE(form.StatusBar()->CenterText().contains("verschlüsselt"));
}

TEST_F(MainWindowPassword, ThreeWrongPasswordsEndTheOpenSilently)
{
  FV_REQUIRE_TOOL("qpdf");
  TfvMainForm form;
  // Each round queues one wrong password and one empty answer for the error box behind it. The
  // third failure still shows its box before the window gives up, so all six answers are used.
  for (int i = 0; i < 3; ++i) {
    FvScriptAnswer({"falsch"});
    FvScriptAnswer({});
  }
  form.ExecuteCommand("file.openpath:" + Encrypted());
  EXPECT_EQ(form.TabCount(), 0);
  EXPECT_EQ(FvScriptMessages().size(), 3);  // three prompts in all, three messages
  EXPECT_EQ(FvScriptMessages().back(), "Fehler: Das Kennwort ist falsch.");
  // Giving up is not an error of the command: the user has already seen the reason three times, so
  // LastError stays empty.
  EXPECT_TRUE(form.LastError().isEmpty());
  FvScriptCancel();
  form.ExecuteCommand("file.openpath:" + Encrypted());  // a cancelled prompt ends silently too
  EXPECT_EQ(form.TabCount(), 0);
  EXPECT_TRUE(form.LastError().isEmpty());
}

// The suffix is placed before the extension. If the name is taken, a number is added that starts
// at 2 and rises until a free name is found: "_pdfa", "_pdfa_2", "_pdfa_3".
TEST(MainWindowConversion, CopyNamesBesideTheFile)
{
  const QString dir = FvTestTempDir();
  TfvDocument doc;
  doc.SetTitle("Bericht.pdf");
  doc.SetFileName(dir + "/Bericht.pdf");
  // An output parameter: true when the name is a full path beside the original, false when just a
  // bare file name could be given because there is no folder to use.
  bool folder = false;
  EXPECT_EQ(TfvMainForm::ConversionCopyName(doc, "pdfa", folder), dir + "/Bericht_pdfa.pdf");
  EXPECT_TRUE(folder);
  // The content is of no interest. The function looks at whether the file exists, so even this one
  // byte makes the name count as taken.
  FvTestWriteFile(dir + "/Bericht_pdfa.pdf", "x");
  EXPECT_EQ(TfvMainForm::ConversionCopyName(doc, "pdfa", folder), dir + "/Bericht_pdfa_2.pdf");
  FvTestWriteFile(dir + "/Bericht_pdfa_2.pdf", "x");
  EXPECT_EQ(TfvMainForm::ConversionCopyName(doc, "pdfa", folder), dir + "/Bericht_pdfa_3.pdf");
  TfvDocument images;
  images.SetTitle("Bilder.pdf");
  // A document that was never saved has no folder, so the name is built from its title and comes
  // back without a path.
  EXPECT_EQ(TfvMainForm::ConversionCopyName(images, "pdfa", folder), "Bilder_pdfa.pdf");
  EXPECT_FALSE(folder);
  images.SetFileName(dir + "/weg/Bilder.pdf");  // a folder that does not exist
  EXPECT_EQ(TfvMainForm::ConversionCopyName(images, "flat", folder), "Bilder_flat.pdf");
}

// --- Keys ---

struct TKeyCase {
  const char* Name;
  // An index into the targets array of the test. The order there and the numbers used in the cases
  // have to be changed together.
  int Focus;  // 0 the page view of the open tab, 1 the search box, 2 the page number box
  int Key;
  Qt::KeyboardModifiers Mods;
  // Keys that the window handles without sending a command, such as moving the focus, have an
  // empty string here and are judged by FocusAfter instead.
  const char* Command;  // what reached the dispatcher; empty: nothing
  int FocusAfter;       // -1: unchanged
};
class MainWindowKeys : public testing::TestWithParam<TKeyCase> {};

// Decides who gets a key: the window or the text field that has the focus. Letters and copying
// stay in the field, whereas Ctrl+S, Ctrl+F and Shift+F1 work from inside it too.
TEST_P(MainWindowKeys, WindowKeysAndTextFields)
{
  FvScriptResetForTests();
  for (int i = 0; i < 4; ++i) FvScriptAnswer({});  // dialogs and error boxes take these
  TfvMainForm form;
  form.show();
  // Focus is given only in an active window. Without show, activation and a turn of the event
  // loop, setFocus would not take effect and every case would send its key to the wrong place.
  form.activateWindow();
  QApplication::processEvents();
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  // Filled after the document exists, because the page view at index 0 belongs to its tab.
  QWidget* targets[] = {form.ActiveTab()->View, form.SearchEdit(), form.PageEdit()};
  targets[GetParam().Focus]->setFocus();
  QApplication::processEvents();
  // Fatal, as the key goes to whatever has the focus. If that were another widget or none, the
  // result would say nothing about the case.
  ASSERT_EQ(QApplication::focusWidget(), targets[GetParam().Focus]);
  // "file.new" is already in the log. Cutting the log off here leaves what the key press itself
  // has caused.
  const qsizetype before = form.CommandLog().size();
  QKeyEvent press(QEvent::KeyPress, GetParam().Key, GetParam().Mods);
  QApplication::sendEvent(QApplication::focusWidget(), &press);
  const QStringList log = form.CommandLog().mid(before);
  // Tests the first character, so an empty command takes the other branch and demands that nothing
  // at all was sent.
  if (*GetParam().Command) {
    EXPECT_EQ(log, QStringList{GetParam().Command});
  } else {
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
  }
  if (GetParam().FocusAfter >= 0) {
    EXPECT_EQ(QApplication::focusWidget(), targets[GetParam().FocusAfter]);
  }
  FvScriptResetForTests();
}

// Ctrl+C appears twice to show the rule: in the search box it stays there and sends nothing, on
// the page view it becomes "edit.copy". Ctrl+F and Ctrl+Shift+N send no command but move the focus
// to index 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, MainWindowKeys,
    testing::Values(TKeyCase{"F1OpensTheHelpChat", 0, Qt::Key_F1, Qt::NoModifier, "help.chat", -1},
                    TKeyCase{"ShiftF1InAFieldOpensTheHelp", 1, Qt::Key_F1, Qt::ShiftModifier, "file.help", -1},
                    TKeyCase{"CtrlCInTheSearchBoxStaysThere", 1, Qt::Key_C, Qt::ControlModifier, "", 1},
                    TKeyCase{"CtrlCOnTheViewCopies", 0, Qt::Key_C, Qt::ControlModifier, "edit.copy", -1},
                    TKeyCase{"LettersInAFieldAreTyped", 2, Qt::Key_S, Qt::NoModifier, "", 2},
                    TKeyCase{"CtrlFFromAFieldFocusesSearch", 2, Qt::Key_F, Qt::ControlModifier, "", 1},
                    TKeyCase{"CtrlShiftNFocusesThePageBox", 0, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "", 2},
                    TKeyCase{"CtrlSInAFieldSaves", 1, Qt::Key_S, Qt::ControlModifier, "file.save", -1},
                    TKeyCase{"UnboundKeyDoesNothing", 0, Qt::Key_J, Qt::ControlModifier, "", -1}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Construction, colours, style, display size ---

TEST_F(MainWindowForm, ColourSettingsAreReadAtConstruction)
{
  // The settings must be written before the window is built, since the constructor reads them. The
  // value is a hexadecimal RRGGBB without a sign in front.
  FvSettings().SetString("annot.color", "1A2B3C");
  FvSettings().SetString("annot.highlight", "gelb");
  {
    // The inner block ends the life of this window before the setting is cleared and a second one
    // is built from it.
    TfvMainForm form;
    EXPECT_EQ(form.AnnotStyle().Color, FvPdfColorOf(0x1A2B3C));
    EXPECT_EQ(FvHighlightColor(), TpdfColor::Yellow());  // not hexadecimal: the default stays
    // The glyph's accent needs an alpha value, so the stored 1A2B3C appears here with FF in front,
    // fully opaque.
    EXPECT_EQ(form.ColorButton()->GlyphAccentColor(), 0xFF1A2B3Cu);
    form.ExecuteCommand("color:blau");
    EXPECT_EQ(form.AnnotStyle().Color, FvNamedColor("blau"));
    // The chosen colour is written back as hexadecimal and not as a word: 0.07 × 255 is 17.85,
    // rounded to 18 or 12 hex; 0.39 gives 99 or 63 hex; 0.64 gives 163 or A3 hex.
    EXPECT_EQ(FvSettings().GetString("annot.color", ""), "1263A3");
    // A cancelled colour dialog changes nothing.
    FvScriptCancel();
    form.ExecuteCommand("color:mehr");
    EXPECT_EQ(form.AnnotStyle().Color, FvNamedColor("blau"));
  }
  // An empty setting counts as not set, so the next window starts with the default red instead of
  // keeping "blau" from the first one.
  FvSettings().SetString("annot.color", "");
  TfvMainForm plain;
  EXPECT_EQ(plain.AnnotStyle().Color, (TpdfColor{0.85, 0.1, 0.1}));
  EXPECT_FALSE(plain.StartupLog().isEmpty());
  // This entry marks the end of the construction. Being the last one, it shows that the
  // constructor ran through to its end.
  EXPECT_TRUE(plain.StartupLog().back().contains("FormCreate fertig"));
}

// The command and the combo box must lead to the same three results: the active theme, the
// position of the box and the stored word.
TEST_F(MainWindowForm, ThemeCommandSwitchesAndStoresTheStyle)
{
  TfvMainForm form;
  form.ExecuteCommand("view.theme:dunkel");
  EXPECT_EQ(FvThemeAktuell(), vsDunkel);
  // The index of the box is the number of the theme, so its entries have to stand in the order of
  // the enumeration.
  EXPECT_EQ(form.DesignCombo()->currentIndex(), int(vsDunkel));
  EXPECT_EQ(FvSettings().GetString("ui.style", ""), "dunkel");
  // Setting the index by code emits the same signal as a choice by the user, so the way back from
  // the box to theme and settings is covered as well.
  form.DesignCombo()->setCurrentIndex(int(vsHell));
  EXPECT_EQ(FvThemeAktuell(), vsHell);
  EXPECT_EQ(FvSettings().GetString("ui.style", ""), "hell");
}

TEST_F(MainWindowForm, DisplaySizeIsStoredForTheNextStart)
{
  // A known starting value. The check after the slider has moved can then tell "not yet stored"
  // from "stored".
  FvSettings().SetInt("ui.anzeige", 100);
  TfvMainForm form;
  // Moving the slider shows the new size at once but writes nothing. Storing is delayed so that
  // dragging doesn't write every value in between.
  form.DisplaySizeTrack()->setValue(125);
  EXPECT_EQ(form.StatusBar()->LeftText(), "Anzeigegröße 125 %");
  EXPECT_EQ(FvSettings().GetInt("ui.anzeige", 0), 100);  // not before the change settles
  // Does immediately what otherwise happens after the delay, so the test needs no waiting.
  form.CommitDisplaySize();
  EXPECT_EQ(FvSettings().GetInt("ui.anzeige", 0), 125);
  EXPECT_EQ(form.DisplaySizeLabel()->text(), "125 %");
}

TEST_F(MainWindowForm, ExceptionsOfTheLoopAreLoggedInOrder)
{
  TfvMainForm form;
  FvScriptAnswer({});  // scripted: no crash box
  // The log file may already have content from earlier runs. Its length is noted here, and later
  // just the part behind it is examined.
  const QByteArray before = FvTestReadFile(FvExceptionLogFile());
  form.LogException("EpdfError", "erste");
  form.LogException("EpdfError", "zweite");
  ASSERT_EQ(form.Exceptions().size(), 2);
  // The check starts with a space because something else stands in front of the class name in each
  // line. That part is left open, so the test does not depend on it.
  EXPECT_TRUE(form.Exceptions()[0].endsWith(" EpdfError: erste"));
  EXPECT_TRUE(form.Exceptions()[1].endsWith(" EpdfError: zweite"));
  const QByteArray after = FvTestReadFile(FvExceptionLogFile());
  // The file gets the same entry as the list in memory, ended with a carriage return and a line
  // feed. The second exception must be the last line, which proves the order.
  EXPECT_TRUE(after.mid(before.size()).endsWith(" EpdfError: zweite\r\n"));
}

// An invoice that is pure XML opens in a tab like a PDF. The centre of the status bar names its
// kind in front and its syntax at the end, here UBL 2.1.
TEST_F(MainWindowForm, XmlInvoiceShowsItsSyntaxInTheStatusLine)
{
  TfvMainForm form;
  const QString xml = FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml";
  form.ExecuteCommand("file.openpath:" + xml);
  ASSERT_EQ(form.TabCount(), 1) << form.LastError().toStdString();
  const QString centre = form.StatusBar()->CenterText();
  EXPECT_TRUE(centre.endsWith(" – UBL 2.1")) << centre.toStdString();
  EXPECT_TRUE(centre.startsWith("E-Rechnung ")) << centre.toStdString();
  // Both buttons are off in an empty window, so being enabled here shows that the state was worked
  // out anew after the file was opened.
  EXPECT_TRUE(form.Buttons().value("invoice.frompdf")->isEnabled());
  EXPECT_TRUE(form.Buttons().value("invoice.validate")->isEnabled());
  // The invoice opens as its readable rendering, so commands that need a PDF work on that.
  FvScriptAnswer({});
  form.ExecuteCommand("doc.pdfacheck");
  EXPECT_EQ(form.LastError(), QString());
}

TEST_F(MainWindowForm, PdfAConversionOpensACopyBesideTheFile)
{
  const QString dir = FvTestTempDir();
  const QString source = dir + "/Bericht.pdf";
  // Works on a copy in a temporary folder, because the converted file is written beside its source
  // and must not end up among the test data.
  ASSERT_TRUE(QFile::copy(FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf", source));
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + source);
  ASSERT_EQ(form.TabCount(), 1);
  // "1" makes the conversion write a new file and open it in its own tab. With "0", set further
  // down, the open document itself is changed.
  FvSettings().SetString("umwandeln.kopie", "1");
  FvScriptAnswer({"PDF/A-2b"});
  FvScriptAnswer({});  // the report
  form.ExecuteCommand("doc.pdfa");
  ASSERT_EQ(form.TabCount(), 2) << form.LastError().toStdString();
  // The same naming rule as in the test of ConversionCopyName: the suffix goes before the
  // extension, in the folder of the source.
  EXPECT_EQ(form.ActiveTab()->Doc->FileName(), dir + "/Bericht_pdfa.pdf");
  EXPECT_TRUE(QFileInfo::exists(dir + "/Bericht_pdfa.pdf"));
  // The copy has already been written to disk and opened from there, so it has nothing left to
  // save, unlike the conversion in place below.
  EXPECT_FALSE(form.ActiveTab()->Doc->Modified());
  ASSERT_EQ(FvScriptMessages().size(), 1);
  // The conversion's notes, then a fresh check of the converted copy.
  EXPECT_TRUE(FvScriptMessages()[0].endsWith("Keine Befunde (PDF/A-2b, eigene Prüfung).")) << FvScriptMessages()[0].toStdString();
  // The converted copy heads the list of recent files, since it was opened last.
  EXPECT_EQ(FvSettings().Recent().value(0), dir + "/Bericht_pdfa.pdf");
  EXPECT_FALSE(form.Tab(0)->Doc->Modified());  // the source stays as it was
  // Converting in place changes the document itself, with an undo step.
  FvSettings().SetString("umwandeln.kopie", "0");
  // The source still has its tab, so this just makes it the active one again. The number of tabs
  // therefore stays at two to the end.
  form.ExecuteCommand("file.openpath:" + source);
  FvScriptAnswer({"PDF/A-3b"});
  FvScriptAnswer({});
  form.ExecuteCommand("doc.pdfa");
  EXPECT_EQ(form.TabCount(), 2);
  EXPECT_TRUE(form.ActiveTab()->Doc->Modified());
  EXPECT_TRUE(form.Buttons().value("edit.undo")->isEnabled());
  // The whole conversion is a single undo step: one undo empties the history and leaves one step
  // to redo.
  form.ExecuteCommand("edit.undo");
  EXPECT_FALSE(form.Buttons().value("edit.undo")->isEnabled());
  EXPECT_EQ(form.ActiveTab()->Doc->RedoCount(), 1);
  // Restores the value used at the beginning, as the settings are shared by the tests that follow
  // in the same process.
  FvSettings().SetString("umwandeln.kopie", "1");
}

// Writing a PDF/A file this way is an export. In contrast to "save as", the tab keeps its own
// document, its file name and its unmodified state.
TEST_F(MainWindowForm, SavePdfACopyLeavesTheTabAlone)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);
  // The answers must be queued in the order of the dialogs: the PDF/A level, then the target file,
  // then the box that reports the result.
  FvScriptAnswer({"PDF/A-3b"});
  FvScriptAnswer({dir + "/archiv.pdf"});
  FvScriptAnswer({});
  form.ExecuteCommand("file.savepdfa");
  ASSERT_EQ(FvScriptMessages().size(), 1) << form.LastError().toStdString();
  EXPECT_TRUE(FvScriptMessages()[0].startsWith("Info: Gespeichert als PDF/A-3b: " + dir + "/archiv.pdf"));
  EXPECT_EQ(form.TabCount(), 1);
  EXPECT_FALSE(form.ActiveTab()->Doc->Modified());
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", dir + "/archiv.pdf"});
  ASSERT_TRUE(qpdf.waitForFinished(60000));
  EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
}

// Closing by the dock's own means must ask the same question as "file.close". The dock is told
// whether it may go on, and the tab itself is removed afterwards from the event loop.
TEST_F(MainWindowForm, ClosingATabThroughTheDockAsksAndClosesLater)
{
  TfvMainForm form;
  form.ExecuteCommand("file.new");
  ASSERT_EQ(form.TabCount(), 1);
  const QString id = form.ActiveTab()->Id;
  // The asterisk behind the title marks unsaved changes. A new document counts as changed from the
  // start, which is why the save question comes up at all.
  EXPECT_EQ(form.Dock()->FindPanel(id)->Caption(), form.ActiveTab()->Doc->Title() + " *");  // modified
  FvScriptCancel();  // the save question: cancel keeps the tab
  // False tells the dock to keep the panel. The loop is run once afterwards to show that no
  // delayed closing was set off either.
  EXPECT_FALSE(form.Dock()->ClosePanel(id));
  QCoreApplication::processEvents();
  EXPECT_EQ(form.TabCount(), 1);
  FvScriptAnswer({"nein"});  // do not save: the tab goes on a later turn of the loop
  form.Dock()->ClosePanel(id);
  // Directly after the call the tab is still there. Code that closes a panel must not count on the
  // tab being gone when the call returns.
  EXPECT_EQ(form.TabCount(), 1);
  // Waits for events instead of spinning and stops as soon as the tab has gone. The limit of 50
  // turns keeps the loop from going round without end if events arrive but the tab never closes.
  for (int i = 0; i < 50 && form.TabCount() > 0; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(form.TabCount(), 0);
  EXPECT_EQ(form.ActiveTab(), nullptr);
  EXPECT_EQ(form.StatusBar()->LeftText(), "Kein Dokument");
  EXPECT_EQ(form.Dock()->FindPanel(id), nullptr);
  EXPECT_FALSE(form.Dock()->ClosePanel("start"));  // the start panel stays
}

// Translates the words of the dialog into permission bits. 255 sets all eight bits, 165 is 128 +
// 32 + 4 + 1 and so grants four of them, and 0 grants none.
TEST(MainWindowEncrypt, PermissionsOfTheChoices)
{
  EXPECT_EQ(FvPermissionsOfChoice("Alle Rechte").Bits(), 255);
  EXPECT_EQ(FvPermissionsOfChoice("Lesen und drucken").Bits(), 165);
  EXPECT_EQ(FvPermissionsOfChoice("Nur lesen").Bits(), 0);
}

// Runs qpdf to the end and returns its standard output. What it writes to standard error is not
// part of the result. AExit may be null if the exit code doesn't matter.
QString RunQpdf(const QStringList& AArgs, int* AExit = nullptr)
{
  QProcess qpdf;
  qpdf.start("qpdf", AArgs);
  qpdf.waitForFinished(60000);
  if (AExit) *AExit = qpdf.exitCode();
  return QString::fromUtf8(qpdf.readAllStandardOutput());
}

// Setting and removing a password changes the open document first and the file only with the next
// save. The test therefore saves after each step and lets qpdf judge the files.
TEST_F(MainWindowForm, EncryptThenDecryptAsQpdfSeesIt)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  TfvMainForm form;
  form.ExecuteCommand("file.openpath:" + Tracemonkey());
  ASSERT_EQ(form.TabCount(), 1);
  // Refused forms change nothing.
  FvScriptAnswer({"", "", "", "Lesen und drucken"});
  FvScriptAnswer({});
  form.ExecuteCommand("doc.encrypt");
  EXPECT_EQ(form.LastError(), "Bitte ein Kennwort eingeben.");
  // The two passwords differ, so the form is refused once more. The document must still count as
  // unmodified after both refusals.
  FvScriptAnswer({"eins", "zwei", "", "Lesen und drucken"});
  FvScriptAnswer({});
  form.ExecuteCommand("doc.encrypt");
  EXPECT_EQ(form.LastError(), "Die Kennwörter stimmen nicht überein.");
  EXPECT_FALSE(form.ActiveTab()->Doc->Modified());

  FvScriptAnswer({"geheim", "geheim", "", "Nur lesen"});
  FvScriptAnswer({});
  form.ExecuteCommand("doc.encrypt");
  EXPECT_TRUE(form.ActiveTab()->Doc->Modified());
  // Saved under a new name, so the sample in the test data keeps its content.
  FvScriptAnswer({dir + "/verschluesselt.pdf"});
  form.ExecuteCommand("file.saveas");
  int exit = -1;
  const QString shown = RunQpdf({"--show-encryption", "--password=geheim", dir + "/verschluesselt.pdf"}, &exit);
  EXPECT_EQ(exit, 0) << shown.toStdString();
  // Revision 6 of the standard security handler is the one PDF 2.0 defines for 256-bit AES.
  EXPECT_TRUE(shown.contains("R = 6")) << shown.toStdString();
  // "Nur lesen" maps to permission bits of 0, so qpdf must report printing and extracting as not
  // allowed.
  EXPECT_TRUE(shown.contains("print low resolution: not allowed")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("extract for any purpose: not allowed")) << shown.toStdString();
  RunQpdf({"--check", "--password=geheim", dir + "/verschluesselt.pdf"}, &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(form.ActiveTab()->Doc->Password(), "geheim");  // the reopened file needed it
  // Enabled since the document now comes from an encrypted file. The rule is the one tested above
  // with "DecryptEncrypted".
  EXPECT_TRUE(form.Buttons().value("doc.decrypt")->isEnabled());

  FvScriptAnswer({});
  form.ExecuteCommand("doc.decrypt");
  EXPECT_TRUE(FvScriptMessages().back().contains("Der Kennwortschutz wird beim Speichern entfernt."));
  FvScriptAnswer({dir + "/offen.pdf"});
  form.ExecuteCommand("file.saveas");
  // No password is passed this time: qpdf could not read the file if the protection had survived
  // the save.
  const QString plain = RunQpdf({"--show-encryption", dir + "/offen.pdf"}, &exit);
  EXPECT_TRUE(plain.contains("File is not encrypted")) << plain.toStdString();
}

// The preferred size is 1320 by 820, cut down to the work area, each direction by itself. On an
// area of 1024 by 1000 the window would be 1024 wide and 820 high.
TEST_F(MainWindowForm, FirstSizeFitsTheWorkArea)
{
  TfvMainForm form;
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(form.width(), std::min(1320, work.width()));
  EXPECT_EQ(form.height(), std::min(820, work.height()));
  // The right size is not enough: the window must also be placed so that no part of it lies
  // outside the work area.
  EXPECT_TRUE(work.contains(form.geometry())) << form.x() << "," << form.y();
}

// The suffix of the test's name.
struct TErrorCase {
  const char* Name;
  // Sent to a window in which no document has been opened.
  const char* Command;
  const char* Error;  // empty: the command runs without an error
};
class MainWindowCommandErrors : public testing::TestWithParam<TErrorCase> {};

// Checks the text of the error for each command in an empty window. This suite does not use the
// MainWindowForm fixture, so it resets the script itself before and after.
TEST_P(MainWindowCommandErrors, WithoutDocument)
{
  FvScriptResetForTests();
  // One answer is enough, because each case sends a single command. For cases without an error it
  // stays unused and is dropped by the reset at the end.
  FvScriptAnswer({});  // the error box
  TfvMainForm form;
  form.ExecuteCommand(GetParam().Command);
  EXPECT_EQ(form.LastError(), QString::fromUtf8(GetParam().Error));
  FvScriptResetForTests();
}

// The groups differ in what they check first. "doc" and "annot" ask for a document before they
// look at the action, so even an unknown action gives "Kein Dokument geöffnet.", whereas an
// unknown action of "file" or "edit" passes without an error.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, MainWindowCommandErrors,
    testing::Values(
        TErrorCase{"FileWithoutAction", "file", ""},
        TErrorCase{"SaveWithoutTab", "file.save", ""},
        TErrorCase{"CloseWithoutTab", "file.close", ""},
        TErrorCase{"UnknownFileAction", "file.gibtsnicht", ""},
        TErrorCase{"UrlOtherThanWebOrMail", "file.url:file:///etc/passwd", "Nur Web- und E-Mail-Verknüpfungen werden geöffnet."},
        TErrorCase{"NoticesWithoutResources", "file.notices", "Die Lizenzhinweise sind nicht verfügbar."},
        TErrorCase{"SavePdfANeedsDocument", "file.savepdfa", "Kein Dokument geöffnet."},
        TErrorCase{"UnknownDocActionStillNeedsDocument", "doc.gibtsnicht", "Kein Dokument geöffnet."},
        TErrorCase{"UndoNeedsDocument", "edit.undo", "Kein Dokument geöffnet."},
        TErrorCase{"UnknownEditActionDoesNothing", "edit.gibtsnicht", ""},
        TErrorCase{"ZoomNeedsDocument", "view.zoomin", "Kein Dokument geöffnet."},
        TErrorCase{"ResetLayoutWithoutDocument", "view.resetlayout", ""},
        TErrorCase{"PanelThatDoesNotExist", "view.panel:gibtsnicht", "Unbekannter Befehl \"view.panel:gibtsnicht\"."},
        TErrorCase{"ToolNeedsDocument", "tool:highlight", "Kein Dokument geöffnet."},
        TErrorCase{"ToolOutsideTheTableStillNeedsDocument", "tool:zauberstab", "Kein Dokument geöffnet."},
        TErrorCase{"CopyNeedsDocument", "edit.copy", "Kein Dokument geöffnet."},
        TErrorCase{"CommentActionNeedsDocument", "annot.summary", "Kein Dokument geöffnet."},
        TErrorCase{"UnknownCommentActionNeedsDocument", "annot.gibtsnicht", "Kein Dokument geöffnet."},
        TErrorCase{"EditAnnotationNeedsDocument", "annot.edit", "Kein Dokument geöffnet."},
        TErrorCase{"SearchBarNeedsDocument", "search.next", "Kein Dokument geöffnet."},
        TErrorCase{"HelpChatOpensWithoutError", "help.chat", ""},
        TErrorCase{"ColourWordOutsideTheTable", "color:lila", ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
