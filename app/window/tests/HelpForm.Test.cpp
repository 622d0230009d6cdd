// The help window offscreen over a small pack built in memory: the caption table of F1, the
// history, the topic filter, the links (a stub xdg-open records its arguments), the placement
// from the stored bounds and the bounds kept after closing; F1 in a dialog through the
// program's key filter.
#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpCaption.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Four topics; "drucken" names "Duplex" only in its search text.
QByteArray SmallPack()
{
  // The ids double as page names in the zip ("pdfa" is read from pdfa.html), and "reihenfolge"
  // gives the order of the topic list. The filter test expects exactly this order, start, pdfa,
  // kennwort, drucken, for an empty filter, so a new topic here changes its expected rows.
  const QJsonArray index{QJsonObject{{"id", "start"}, {"titel", "Willkommen"}, {"reihenfolge", 1}},
                         QJsonObject{{"id", "pdfa"}, {"titel", "PDF/A"}, {"reihenfolge", 2}},
                         QJsonObject{{"id", "kennwort"}, {"titel", "Kennwortschutz"}, {"reihenfolge", 3}},
                         QJsonObject{{"id", "drucken"}, {"titel", "Drucken"}, {"reihenfolge", 4}}};
  // Only two topics have search text, so a hit on "kennwort" must come from its title and a hit on
  // "duplex" from this text. The page bodies below contain none of these words.
  const QJsonArray search{QJsonObject{{"id", "drucken"}, {"text", "Beidseitig mit Duplex und Heftrand"}},
                          QJsonObject{{"id", "pdfa"}, {"text", "Langzeitarchiv"}}};
  // The pack holds just the HILFE-CSS marker; the theme test later finds the text of
  // FvHelpThemeCss() in the shown page, so the marker has to stay in the head of pages built here.
  auto page = [](const char* ABody) {
    return QByteArray("<!DOCTYPE html><html><head><title>t</title><!--HILFE-CSS--></head><body>") + ABody +
           "</body></html>";
  };
  // Names and contents are paired by position: the third name, start.html, gets the third entry,
  // the Start page. Both lists must be changed together.
  return ZipWrite({"index.json", "suche.json", "start.html", "pdfa.html", "kennwort.html", "drucken.html"},
                  {QJsonDocument(index).toJson(), QJsonDocument(search).toJson(), page("<h1>Start</h1>"),
                   page("<h1>PDF/A</h1><a href=\"hilfe:start\">Start</a>"), page("<h1>Kennwort</h1>"),
                   page("<h1>Drucken</h1>")});
}

// The help window, language source, library reader, page cache and settings belong to the whole
// process, not to a test. SetUp therefore puts each into a known state and TearDown takes the
// reader, the source and the window away again, so the tests can run in any order.
class HelpWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A window left by an earlier test would bring its history and bounds along; after this call
    // FvHelpForm() is null until something shows help.
    FvHelpShutdown();
    FvHelpSetLanguageSource([] { return QStringLiteral("de"); });
    // The name HELP_DE goes with the language source "de" set above. Other kinds or names are
    // refused, so a request for the wrong library shows up as missing help instead of being
    // answered by this pack.
    FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
      if (AKind != lkLanguages || AName != u"HELP_DE") return false;
      ABytes = SmallPack();
      return true;
    });
    // Must come after the reader is replaced, or pages cached from another reader could still be
    // served.
    FvHelpResetCache();
    FvHelpInstall();
    // The keys are C strings, so one side is made a string_view to compare the text and not the
    // pointers. Left and top become -1, which counts as no stored place and centres the window,
    // with a size of 1100 by 760.
    for (const char* key : {"hilfe.links", "hilfe.oben", "hilfe.breite", "hilfe.hoehe"})
      FvSettings().SetInt(QString::fromLatin1(key), key == std::string_view("hilfe.breite") ? 1100
                                                    : key == std::string_view("hilfe.hoehe")  ? 760
                                                                                              : -1);
  }
  void TearDown() override
  {
    // The window goes first, while the reader and language source it may still ask are in place.
    FvHelpShutdown();
    FvHelpSetLibraryReader({});
    FvHelpSetLanguageSource({});
    FvHelpResetCache();
  }
  // sendEvent delivers at once and returns when the key has been handled, so the checks can follow
  // without an event loop. It also needs no keyboard focus, and the event may live on the stack
  // because sendEvent does not take ownership.
  static void Key(QWidget* AReceiver, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
  {
    QKeyEvent press(QEvent::KeyPress, AKey, AMods);
    QApplication::sendEvent(AReceiver, &press);
  }
};

}  // namespace

TEST(HelpCaption, EveryRowAndTheCasesAround)
{
  // One row per table entry, then the edge cases. Some captions share words but lead to different
  // topics: "Zertifikat vertrauen" goes to signaturen, "Mit Zertifikat verschlüsseln" to kennwort,
  // and "Rechnung umwandeln" to erechnung while "Rechnung signieren" goes to erechnung-erstellen.
  // An empty topic means that no entry matched.
  const struct {
    const char* Name;
    const char* Caption;
    const char* Topic;
  } rows[] = {
    {"r01", "Rechnung (XRechnung) bearbeiten", "erechnung-erstellen"},
    {"r02", "Ordnerprüfung – Eingang", "erechnung-erstellen"},
    {"r03", "Text erkennen (OCR)", "texterkennung"},
    {"r04", "Preflight", "druckvorstufe"},
    {"r05", "PDF/X erzeugen", "druckvorstufe"},
    {"r06", "In CMYK umwandeln", "druckvorstufe"},
    {"r07", "Endformat und Anschnitt", "druckvorstufe"},
    {"r08", "Druckmarken hinzufügen", "druckvorstufe"},
    {"r09", "Aktion ausführen", "aktionen"},
    {"r10", "Aktionen bearbeiten", "aktionen"},
    {"r11", "Aktion bearbeiten", "aktionen"},
    {"r12", "Dateigröße verringern", "optimieren"},
    {"r13", "Mit Zertifikat verschlüsseln", "kennwort"},
    {"r14", "Vergleich der Fassungen", "vergleichen"},
    {"r15", "Exportieren als Word", "umwandeln"},
    {"r16", "PDF aus Bildern", "umwandeln"},
    {"r17", "PDF aus Scanner", "umwandeln"},
    {"r18", "Rechnung signieren", "erechnung-erstellen"},
    {"r19", "Signatur prüfen", "erechnung-erstellen"},
    {"r20", "Medium einfügen", "anhaenge"},
    {"r21", "Medien im Dokument", "anhaenge"},
    {"r22", "Signieren", "signaturen"},
    {"r23", "Zertifizieren", "signaturen"},
    {"r24", "Digitale ID erstellen", "signaturen"},
    {"r25", "Zertifikat vertrauen", "signaturen"},
    {"r26", "Zeitstempel hinzufügen", "signaturen"},
    {"r27", "Feld hinzufügen", "formulare"},
    {"r28", "Feld bearbeiten", "formulare"},
    {"r29", "Kennwortschutz", "kennwort"},
    {"r30", "Kennwort eingeben", "kennwort"},
    {"r31", "Stempel", "stempel"},
    {"r32", "In PDF/A umwandeln", "pdfa"},
    {"r33", "Kopie als PDF/A speichern", "pdfa"},
    {"r34", "Barrierefrei machen (PDF/UA)", "barrierefreiheit"},
    {"r35", "Alternativtexte für Abbildungen", "barrierefreiheit"},
    {"r36", "Dokument teilen", "seiten"},
    {"r37", "Seiten herausziehen", "seiten"},
    {"r38", "Bereich abdecken", "schwaerzen"},
    {"r39", "Text hinzufügen", "bearbeiten"},
    {"r40", "Textfeld", "formulare"},
    {"r41", "Notiz", "kommentieren"},
    {"r42", "Anmerkung", "kommentieren"},
    {"r43", "Lesezeichen", "lesezeichen"},
    {"r44", "Rechnung umwandeln", "erechnung"},
    {"r45", "Lizenzhinweise", "datenschutz"},
    {"r46", "Folvane aktualisieren", "updates"},
    {"capitals and blanks", "  KENNWORTSCHUTZ  ", "kennwort"},
    {"product name is not a pattern", "%s aktualisieren", ""},
    {"beginning only", "Neuer Stempel", ""},
    {"unlisted", "Tastenbelegung", ""},
    {"empty", "", ""},
    {"blank", "   ", ""},
  };
  // Ties the table to the rows r01 to r46: an entry added there fails here until the count and a
  // row follow.
  EXPECT_EQ(FvHelpCaptionTable().size(), 46u);
  for (const auto& r : rows)
    EXPECT_EQ(FvHelpTopicForCaption(QString::fromUtf8(r.Caption)), QString::fromLatin1(r.Topic)) << r.Name;

  // Under a Turkish locale a capital I must still fold to i.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  EXPECT_EQ(FvHelpTopicForCaption(QStringLiteral("SIGNIEREN")), "signaturen");
  EXPECT_EQ(FvHelpTopicForCaption(QStringLiteral("DIGITALE ID ERSTELLEN")), "signaturen");
  EXPECT_EQ(FvHelpTopicForCaption(QStringLiteral("IN PDF/A UMWANDELN")), "pdfa");
  QLocale::setDefault(before);
}

TEST(HelpCaption, TranslatedCaptionsMatchToo)
{
  if (!QFile::exists(FV_BINARY_DIR "/libFolvaneLanguages.so")) FV_TEST_MISSING("language library not built");
  // The binder is a local object whose address goes to the language code, so it has to be detached
  // with nullptr before this test returns.
  TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
  FvLanguageResetForTests(&binder, "en");
  const QString english = FvTrFmt("%s aktualisieren", {QStringLiteral("Folvane")});
  const QString stamp = FvTr("Stempel");
  // Back to German without the binder before the ASSERT below: a failed ASSERT returns at once and
  // destroys the binder, and nothing may point to it then. The English captions are plain copies
  // by now and stay usable.
  FvLanguageResetForTests(nullptr, "de");
  ASSERT_NE(english, "Folvane aktualisieren") << "no English text for the update caption";
  FvLanguageResetForTests(&binder, "en");
  // Upper case checks that translated captions are folded like the German ones.
  EXPECT_EQ(FvHelpTopicForCaption(english.toUpper()), "updates");
  EXPECT_EQ(FvHelpTopicForCaption(stamp), "stempel");
  EXPECT_EQ(FvHelpTopicForCaption(QStringLiteral("Folvane aktualisieren")), "updates");  // German still
  FvLanguageResetForTests(nullptr, "de");
}

TEST_F(HelpWindow, HistoryButtonsKeysAndHelpLinks)
{
  // Each row is a small script. A step is a verb with an optional argument after the first colon,
  // and the remaining columns describe the window after the last step. Pos counts from 0 within
  // History.
  const struct {
    const char* Name;
    QStringList Steps;
    QStringList History;
    int Pos;
    const char* Current;
    bool Back;
    bool Forward;
  } rows[] = {
    {"empty id shows start", {"show:"}, {"start"}, 0, "start", false, false},
    {"id without page shows start", {"show:gibt-es-nicht"}, {"start"}, 0, "start", false, false},
    {"topic shown and selected", {"show:pdfa"}, {"pdfa"}, 0, "pdfa", false, false},
    {"back then new drops forward", {"show:start", "show:pdfa", "back", "show:kennwort"}, {"start", "kennwort"}, 1,
     "kennwort", true, false},
    {"same topic twice", {"show:pdfa", "show:pdfa"}, {"pdfa"}, 0, "pdfa", false, false},
    {"back at the first entry", {"show:start", "back", "back"}, {"start"}, 0, "start", false, false},
    {"forward at the last entry", {"show:start", "show:pdfa", "forward"}, {"start", "pdfa"}, 1, "pdfa", true, false},
    {"back keeps the history", {"show:start", "show:pdfa", "show:drucken", "back", "back"},
     {"start", "pdfa", "drucken"}, 0, "start", false, true},
    {"alt left and right", {"show:start", "show:pdfa", "alt+left", "alt+left", "alt+right"}, {"start", "pdfa"}, 1,
     "pdfa", true, false},
    {"buttons", {"show:start", "show:pdfa", "button:back"}, {"start", "pdfa"}, 0, "start", false, true},
    {"help link in capitals", {"show:start", "link:  HILFE:kennwort "}, {"start", "kennwort"}, 1, "kennwort", true,
     false},
    {"help link without page", {"show:pdfa", "link:hilfe:fehlt"}, {"pdfa", "start"}, 1, "start", true, false},
    {"file link does nothing", {"show:pdfa", "link:file:///etc/passwd"}, {"pdfa"}, 0, "pdfa", false, false},
    {"anchor does nothing", {"show:pdfa", "link:#oben"}, {"pdfa"}, 0, "pdfa", false, false},
    {"list click navigates", {"show:start", "list:drucken"}, {"start", "drucken"}, 1, "drucken", true, false},
    {"f1 in the help window is taken", {"show:pdfa", "f1"}, {"pdfa"}, 0, "pdfa", false, false},
  };
  for (const auto& r : rows) {
    // Each row starts without a window, so its history starts empty as well.
    FvHelpShutdown();
    for (const QString& step : r.Steps) {
      const QString arg = step.section(u':', 1);
      // Null until the first topic has been shown, and the other verbs use it unchecked, so a row
      // has to begin with a show step.
      TfvHelpForm* form = FvHelpForm();
      if (step.startsWith(u"show:")) FvShowHelp(arg);
      else if (step == u"back") form->GoBack();
      else if (step == u"forward") form->GoForward();
      else if (step == u"button:back") form->BackButton()->click();
      else if (step == u"alt+left") Key(form->List(), Qt::Key_Left, Qt::AltModifier);
      else if (step == u"alt+right") Key(form->Search(), Qt::Key_Right, Qt::AltModifier);
      else if (step == u"f1") Key(form->List(), Qt::Key_F1);
      else if (step.startsWith(u"link:")) form->LinkActivate(step.mid(5));
      else if (step.startsWith(u"list:"))
        form->List()->setCurrentRow(int(form->ListedIds().indexOf(arg)));
    }
    // Fetched again because the pointer in the loop was taken before its step ran; in a row with a
    // single step it was still null.
    TfvHelpForm* form = FvHelpForm();
    ASSERT_NE(form, nullptr) << r.Name;
    // Going back and then showing something new cuts off what lay ahead: start, pdfa, back to
    // position 0, then kennwort replaces pdfa, which leaves start and kennwort at position 1 with
    // nothing to go forward to. An id without a page is recorded as "start", not under the name
    // that was asked for.
    EXPECT_EQ(form->History(), r.History) << r.Name;
    EXPECT_EQ(form->Pos(), r.Pos) << r.Name;
    EXPECT_EQ(form->Current(), r.Current) << r.Name;
    // The list selection has to follow each way of navigating, including back, forward and links,
    // not just clicks in the list.
    EXPECT_EQ(form->SelectedId(), r.Current) << r.Name;
    EXPECT_EQ(form->BackButton()->isEnabled(), r.Back) << r.Name;
    EXPECT_EQ(form->ForwardButton()->isEnabled(), r.Forward) << r.Name;
    EXPECT_TRUE(form->isVisible()) << r.Name;
    EXPECT_TRUE(form->ShownHtml().contains(QStringLiteral("<h1>"))) << r.Name;
  }
  // Escape hides the window; it is not freed.
  TfvHelpForm* form = FvHelpForm();
  // Sent to the search field rather than the window, since that is where a user who is filtering
  // has the focus.
  Key(form->Search(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(FvHelpForm(), form);
}

TEST_F(HelpWindow, WithoutAnyPageTheViewerSaysSo)
{
  // Replaces the reader that SetUp installed; the cache has to be dropped afterwards for the
  // change to count. The topic still falls back to "start" although that page is missing too, and
  // the view and list stay empty.
  FvHelpSetLibraryReader([](TfvLibraryKind, const QString&, QByteArray&) { return false; });
  FvHelpResetCache();
  FvShowHelp(QStringLiteral("pdfa"));
  ASSERT_NE(FvHelpForm(), nullptr);
  EXPECT_EQ(FvHelpForm()->Current(), "start");
  EXPECT_TRUE(FvHelpForm()->ShownHtml().isEmpty());
  EXPECT_TRUE(FvHelpForm()->ListedIds().isEmpty());
}

TEST_F(HelpWindow, FilterFindsWordsOfTheBody)
{
  FvShowHelp(QStringLiteral("start"));
  TfvHelpForm* form = FvHelpForm();
  // The filter ignores case and outer blanks and matches parts of words: "langzeit" finds
  // "Langzeitarchiv". A filter of blanks only counts as empty and lists every topic.
  const struct {
    const char* Name;
    const char* Filter;
    QStringList Ids;
  } rows[] = {
    {"word only in the body", "  DUPLEX ", {"drucken"}},
    {"title", "kennwort", {"kennwort"}},
    {"body of another", "langzeit", {"pdfa"}},
    {"empty", "", {"start", "pdfa", "kennwort", "drucken"}},
    {"blank", "   ", {"start", "pdfa", "kennwort", "drucken"}},
    {"nothing", "xyzzy", {}},
  };
  for (const auto& r : rows) {
    form->Search()->setText(QString::fromUtf8(r.Filter));
    // setText() does not emit textEdited, which QLineEdit sends only for input by the user, so the
    // signal is sent by hand.
    emit form->Search()->textEdited(form->Search()->text());
    EXPECT_EQ(form->ListedIds(), r.Ids) << r.Name;
  }
  // The shown topic stays selected when the filter lists it again.
  form->Search()->clear();
  // clear() does not emit textEdited either. The last row had emptied the list, so the selection
  // has to be found again from the shown topic.
  emit form->Search()->textEdited(QString());
  EXPECT_EQ(form->SelectedId(), "start");
}

TEST_F(HelpWindow, WebAndMailLinksReachTheDesktopOpener)
{
  // The stub has to exist before a link is activated, so that the desktop opener started is this
  // one and no real browser or mail program.
  TFvStubProgram xdgOpen(QStringLiteral("xdg-open"));
  FvShowHelp(QStringLiteral("pdfa"));
  TfvHelpForm* form = FvHelpForm();
  const struct {
    const char* Name;
    const char* Link;
    QStringList Argv;  // empty: nothing may start
  } rows[] = {
    {"https", " https://example.com/hilfe ", {"https://example.com/hilfe"}},
    {"http in capitals", "HTTP://example.com/", {"HTTP://example.com/"}},
    {"mailto", "mailto:hilfe@example.com?subject=Frage", {"mailto:hilfe@example.com?subject=Frage"}},
    {"file", "file:///etc/passwd", {}},
    {"script", "javascript:alert(1)", {}},
    {"relative", "andere.html", {}},
  };
  for (const auto& r : rows) {
    form->LinkActivate(QString::fromUtf8(r.Link));
    if (r.Argv.isEmpty()) EXPECT_TRUE(xdgOpen.Idle()) << r.Name;
    else EXPECT_EQ(xdgOpen.NextCall(), r.Argv) << r.Name;
  }
  EXPECT_FALSE(xdgOpen.Timeout());
  EXPECT_TRUE(xdgOpen.Idle());
  // None of the links, opened or ignored, may move the help window off its page.
  EXPECT_EQ(form->Current(), "pdfa");
  // Without a site the online button stays hidden.
  if (FvHelpOnlineAddress().isEmpty()) {
    EXPECT_TRUE(form->OnlineButton()->isHidden());
  }
}

TEST_F(HelpWindow, PlacementFromTheStoredBounds)
{
  // The rows are computed from the real screen area, so the stored places fall on or off the
  // screen whatever its size.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* Name;
    int Left, Top, Width, Height;
    bool Centred;
    QSize Size;
  } rows[] = {
    {"stored exactly", area.left() + 20, area.top() + 30, 700, 500, false, {700, 500}},
    {"negative left", -5, 40, 900, 600, true, {900, 600}},
    {"negative top", 40, -1, 900, 600, true, {900, 600}},
    {"too small", area.left() + 10, area.top() + 10, 300, 200, true, {640, 420}},
    {"on no screen", area.right() + 50000, area.bottom() + 50000, 900, 600, true, {900, 600}},
  };
  for (const auto& r : rows) {
    // The old window goes before the row's bounds are written, so nothing it may store on closing
    // can overwrite them, and the next FvShowHelp() builds a new window from them.
    FvHelpShutdown();
    FvSettings().SetInt(QStringLiteral("hilfe.links"), r.Left);
    FvSettings().SetInt(QStringLiteral("hilfe.oben"), r.Top);
    FvSettings().SetInt(QStringLiteral("hilfe.breite"), r.Width);
    FvSettings().SetInt(QStringLiteral("hilfe.hoehe"), r.Height);
    FvShowHelp(QStringLiteral("start"));
    const QRect g = FvHelpForm()->geometry();
    // A size below the minimum is raised: 300 by 200 becomes 640 by 420, and the window is centred
    // although its stored place was on the screen. A rejected place alone leaves the size as
    // stored.
    EXPECT_EQ(g.size(), r.Size) << r.Name;
    if (r.Centred) {
      EXPECT_LE(std::abs(g.center().x() - area.center().x()), 40) << r.Name;
      EXPECT_LE(std::abs(g.center().y() - area.center().y()), 40) << r.Name;
    } else {
      EXPECT_EQ(g.topLeft(), QPoint(r.Left, r.Top)) << r.Name;
    }
  }
}

TEST_F(HelpWindow, BoundsKeptAfterClosingAndTimingReported)
{
  FvShowHelp(QStringLiteral("kennwort"));
  TfvHelpForm* form = FvHelpForm();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect wanted(area.left() + 15, area.top() + 25, 777, 555);
  form->setGeometry(wanted);
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(FvHelpForm(), form);  // hidden, not freed
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("hilfe.breite"), 0), 777);
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("hilfe.hoehe"), 0), 555);
  // The settings file holds them too.
  TfvSettings reread = FvSettings();
  // Reads the file into a copy, so the settings in use are not touched by the reload.
  reread.Load();
  EXPECT_EQ(reread.GetInt(QStringLiteral("hilfe.breite"), 0), 777);

  // Shown again: same window, history kept, one more entry.
  FvShowHelp(QStringLiteral("pdfa"));
  EXPECT_EQ(FvHelpForm(), form);
  EXPECT_EQ(form->History(), QStringList({"kennwort", "pdfa"}));
  // The times differ from run to run, so only the wording and order are fixed. The pattern is
  // anchored at the start and open after the last bar, where further text may follow.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Fenster \\d+ ms, Zeigen \\d+ ms, Seite \\d+ ms \\| Betrachter: "
                                                "Szene \\d+ ms, Elemente \\d+ ms, Vorzeichnen \\d+ ms, Ebenen \\d+ "
                                                "ms, Malen \\d+× \\d+ ms \\| "))
                  .match(FvHelpTrace())
                  .hasMatch())
      << FvHelpTrace().toStdString();

  // A new window after shutdown opens where the old one was.
  FvHelpShutdown();
  EXPECT_EQ(FvHelpForm(), nullptr);
  FvShowHelp(QString());
  // The stored 777 by 555 lies above the minimum of 640 by 420 and the place is on the screen, so
  // the new window takes the bounds over unchanged.
  EXPECT_EQ(FvHelpForm()->geometry(), wanted);
}

// Switching the theme shows the open page again in the new theme's colours.
TEST_F(HelpWindow, ThemeSwitchRepaintsThePage)
{
  FvShowHelp(QStringLiteral("pdfa"));
  TfvHelpForm* form = FvHelpForm();
  ASSERT_NE(form, nullptr);
  // The theme applies to the whole process, so the one in force is kept and put back at the end.
  const TfvVisualStyle before = FvThemeAktuell();
  ASSERT_TRUE(FvThemeAnwenden(vsDunkel, false));
  // FvHelpThemeCss() is asked after the switch and so returns the dark theme's rules.
  EXPECT_TRUE(form->ShownHtml().contains(FvHelpThemeCss())) << form->ShownHtml().toStdString();
  EXPECT_TRUE(form->ShownHtml().contains(u"<h1>PDF/A</h1>"));
  ASSERT_TRUE(FvThemeAnwenden(vsHell, false));
  // The dark background rule must be gone, which shows that the page was built anew and the styles
  // were not just added to the old ones.
  EXPECT_FALSE(form->ShownHtml().contains(u"html,body{background:"));
  EXPECT_EQ(form->Current(), "pdfa");
  // Showing the page again for a new theme is not navigation and adds no history entry.
  EXPECT_EQ(form->History(), QStringList({"pdfa"}));
  FvThemeAnwenden(before, false);
}

TEST_F(HelpWindow, F1InADialogOpensItsTopic)
{
  const struct {
    const char* Name;
    const char* Caption;
    int Key;
    const char* Topic;  // empty: no help window
  } rows[] = {
    {"listed caption", "Kennwortschutz", Qt::Key_F1, "kennwort"},
    {"unlisted caption", "Tastenbelegung", Qt::Key_F1, "start"},
    {"other key", "Stempel", Qt::Key_A, ""},
  };
  for (const auto& r : rows) {
    FvHelpShutdown();
    // Direct: the handler as a dialog would call it.
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8(r.Caption));
    // The handler takes the key by reference and sets it to 0 once it has used it, hence a
    // variable of its own. "Stempel" is a listed caption, but with Key_A the value has to come
    // back unchanged.
    int key = r.Key;
    TfvHelpKeys::FormKeyDown(&dialog, key, QChar(), Qt::NoModifier);
    EXPECT_EQ(key, *r.Topic ? 0 : r.Key) << r.Name;
    // Without a window this compares a null QString with "", which Qt treats as equal, so an empty
    // Topic means that no window was opened.
    EXPECT_EQ(FvHelpForm() ? FvHelpForm()->Current() : QString(), r.Topic) << r.Name;
    // Through the key filter: a press in a field of the dialog.
    FvHelpShutdown();
    // The dialog owns the field and frees it at the end of the row. It is not shown: sendEvent
    // passes through the application's event filters without a visible window.
    auto* edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    QKeyEvent press(QEvent::KeyPress, r.Key, Qt::NoModifier, r.Key == Qt::Key_A ? QStringLiteral("a") : QString());
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(FvHelpForm() ? FvHelpForm()->Current() : QString(), r.Topic) << r.Name;
    // Other keys must get past the filter to the field, or typing in dialogs would stop working.
    if (r.Key == Qt::Key_A) {
      EXPECT_EQ(edit->text(), "a") << r.Name;
    }
  }
}

TEST_F(HelpWindow, TheMainWindowOpensStartAndFreesTheWindowAtItsEnd)
{
  {
    // The inner block ends the main window's life before the check that follows it, which expects
    // the help window to be gone as well.
    TfvMainForm form;
    FvScriptAnswer({});  // an error box would take it
    // Another topic first, so that "start" after the command proves that it navigated.
    FvShowHelp(QStringLiteral("pdfa"));
    form.ExecuteCommand(QStringLiteral("file.help"));
    EXPECT_EQ(form.LastError(), "");
    ASSERT_NE(FvHelpForm(), nullptr);
    EXPECT_EQ(FvHelpForm()->Current(), "start");
    FvHelpForm()->close();
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(&form, &shiftF1);
    EXPECT_TRUE(FvHelpForm()->isVisible());
    // Closing only hid the window, so the history is kept, and Shift+F1 adds no second "start"
    // because that topic was already the current one.
    EXPECT_EQ(FvHelpForm()->History(), QStringList({"pdfa", "start"}));
  }
  EXPECT_EQ(FvHelpForm(), nullptr);
  FvScriptResetForTests();
}

// Pages no shipped pack holds, as a damaged or planted one could: 10 MB of paragraphs (over the
// pack's entry limit: refused, the window shows the start page and stays usable), 10,000 nested
// divs and a page with scripts in every form (shown and laid out to the end with their last
// words on the page, and no script of the page runs).
TEST_F(HelpWindow, HostilePagesAreShownAndRunNothing)
{
  QString big;
  // The loop stops at the first paragraph that reaches 10 MB. A paragraph is at most 36 characters
  // and the end mark 17, so 64 spare places are enough to avoid growing the string again.
  big.reserve(10 * 1024 * 1024 + 64);
  for (int i = 0; big.size() < 10 * 1024 * 1024; ++i) big += QStringLiteral("<p>Absatz %1 mit etwas Text.</p>").arg(i);
  big += QStringLiteral("<p>Ende-gross</p>");
  // The mark sits in the innermost div, so it can be selected only when all 10,000 levels were
  // taken in.
  const QString deep = QStringLiteral("<div>").repeated(10000) + QStringLiteral("Ende-tief") + QStringLiteral("</div>").repeated(10000);
  const QString scripted = QStringLiteral(
      "<p id=p onclick=\"this.setAttribute('data-lief','1')\">Ende-skript</p>"
      "<script>document.body.setAttribute('data-lief','1'); document.title = 'lief';</script>"
      "<img src=x onerror=\"document.body.setAttribute('data-lief','1')\">"
      "<svg><script>document.body.setAttribute('data-lief','1')</script></svg>");
  // AOnload goes directly after "<body", so a value has to bring its own leading blank; the empty
  // default gives a plain "<body>".
  auto page = [](const QString& ABody, const char* AOnload = "") {
    return (QStringLiteral("<!DOCTYPE html><html><head><title>t</title><!--HILFE-CSS--></head><body") +
            QString::fromLatin1(AOnload) + u'>' + ABody + QStringLiteral("</body></html>"))
        .toUtf8();
  };
  const QJsonArray index{QJsonObject{{"id", "start"}, {"titel", "Start"}, {"reihenfolge", 1}},
                         QJsonObject{{"id", "gross"}, {"titel", "Gross"}, {"reihenfolge", 2}},
                         QJsonObject{{"id", "tief"}, {"titel", "Tief"}, {"reihenfolge", 3}},
                         QJsonObject{{"id", "skript"}, {"titel", "Skript"}, {"reihenfolge", 4}}};
  const QByteArray pack =
      ZipWrite({"index.json", "suche.json", "start.html", "gross.html", "tief.html", "skript.html"},
               {QJsonDocument(index).toJson(), QByteArray("[]"), page(QStringLiteral("<h1>Start</h1>")), page(big), page(deep),
                page(scripted, " onload=\"document.body.setAttribute('data-lief','1')\"")});
  // The pack is captured by value because the reader stays installed until TearDown, after the
  // locals of this test are gone.
  FvHelpSetLibraryReader([pack](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
    if (AKind != lkLanguages || AName != u"HELP_DE") return false;
    ABytes = pack;
    return true;
  });
  FvHelpResetCache();
  for (const char* topic : {"gross", "tief", "skript"}) {
    SCOPED_TRACE(topic);
    FvShowHelp(QString::fromLatin1(topic));
    TfvHelpForm* form = FvHelpForm();
    ASSERT_NE(form, nullptr);
    const bool refused = std::string_view(topic) == "gross";
    EXPECT_EQ(form->Current(), refused ? QStringLiteral("start") : QString::fromLatin1(topic));
    THtmlViewerViewport* v = form->Viewer()->Viewport();
    // Loading, layout and the later refinements run through the event loop. Selecting before all
    // of them are finished could miss the end of a long or deep page, which is where the mark
    // stands.
    while (!(v->LoadingText().isEmpty() && v->Scene().LifecyclePhase == hdlpComplete && !v->DeferredRefineQueued() &&
             !v->DeferredExactRefineQueued() && !v->BuildSceneBusy()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    v->SelectAll();
    const QString text = v->GetSelectedText();
    EXPECT_TRUE(text.contains(refused ? QStringLiteral("Start") : QStringLiteral("Ende-") + QString::fromLatin1(topic)))
        << text.right(200).toStdString();
    // The page source writes the attribute only as a call with 'data-lief','1', so the form with
    // the equals sign can appear only if a script really set it.
    EXPECT_FALSE(v->DocumentHtml().contains(QStringLiteral("data-lief=\"1\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("setAttribute"))) << "script text shown as page text";
  }
}
