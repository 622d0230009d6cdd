/*
 * Supplies the chat tests with a product that behaves the same on every run: fixed help pages and
 * chat packs in German and English, a short command list and predictable texts. The product cuts
 * its pages with the real SplitPage and hands the sections, packs and texts to the conversation
 * under test, while counters and lists record what was asked of it. The chat fixture adds fixed
 * randomness, a settable clock and callbacks that only note their argument. Pages, packs and
 * command names refer to each other by exact wording, so a change to one can break tests that
 * never mention it.
 */
#include "ombHelp.TestProduct.h"

namespace {

const char* const kHead = "<html><head><title>x</title></head><body>";

}  // namespace

// The order of the h2 headings is part of the test data, because section keys count them:
// "aufteilen#1" is "Dokument aufteilen" and "aufteilen#2" is "Seiten extrahieren". A heading
// inserted in between renumbers the later ones, and the keys in the tests and in the pack's
// "fragen" would then point elsewhere.
const std::vector<TTestPage>& TestPagesDe()
{
  // Built on the first call and kept until the program ends, so callers may hold references to the
  // pages. Bold text is what makes a command eligible to be offered. "Dokument drucken" therefore
  // names Strg+P plainly and "Drucken" in bold, and "Notiz hinzufügen" has no bold name at all;
  // tests check both cases.
  static const std::vector<TTestPage> pages = {
      {"zusammenfuegen", "PDFs zusammenfügen",
       "<html><head><title>PDFs zusammenfügen</title></head><body><h1>PDFs zusammenfügen</h1>"
       "<p>Mehrere PDF-Dateien lassen sich zu einem Dokument verbinden.</p>"
       "<h2>Dateien zusammenfügen</h2><p>Wählen Sie <b>Dateien zusammenfügen</b> im Menü Datei, fügen Sie die Dateien "
       "hinzu und ordnen Sie sie per Ziehen. Ein Klick auf Zusammenfügen erstellt das neue Dokument.</p>"
       "<h2>Seiten anhängen</h2><p>Mit <b>Seiten einfügen</b> hängen Sie die Seiten einer weiteren Datei an das offene "
       "Dokument an, am Anfang, am Ende oder nach einer gewählten Seite.</p>"
       "<h2>Siehe auch</h2><p>Aufteilen, Seiten drehen und weitere Seitenwerkzeuge im Kapitel Seiten.</p></body></html>"},
      {"aufteilen", "PDF aufteilen",
       "<html><body><h1>PDF aufteilen</h1><h2>Dokument aufteilen</h2><p>Mit <b>Dokument aufteilen</b> zerlegen Sie ein "
       "PDF nach Seitenzahl, nach Lesezeichen oder in einzelne Seiten. Jede Teildatei wird neben dem Original "
       "gespeichert.</p><h2>Seiten extrahieren</h2><p>Markieren Sie Seiten in der Seitenleiste und wählen Sie "
       "<b>Seiten extrahieren</b>, um sie als neue Datei zu sichern.</p></body></html>"},
      {"drucken", "Drucken",
       "<html><body><h1>Drucken</h1><h2>Dokument drucken</h2><p>Strg+P öffnet den Druckdialog. Wählen Sie Drucker, "
       "Seitenbereich und Anzahl der Kopien; <b>Drucken</b> startet den Ausdruck.</p><h2>Broschüre drucken</h2>"
       "<p>Für ein gefaltetes Heft stellen Sie im Druckdialog das Seitenlayout Broschüre ein. Die Seiten werden so "
       "angeordnet, dass nach dem Falten die Reihenfolge stimmt.</p><h2>Druckprobleme</h2><p>Wenn nichts gedruckt "
       "wird, prüfen Sie die Warteschlange des Druckers und ob der Drucker als Standard eingestellt ist.</p></body></html>"},
      {"passwort", "Kennwortschutz",
       "<html><body><h1>Kennwortschutz</h1><h2>Kennwort festlegen</h2><p>Unter <b>Dokument schützen</b> vergeben Sie "
       "ein Kennwort zum Öffnen und eines für Berechtigungen wie Drucken oder Kopieren. Die Verschlüsselung nutzt "
       "AES mit 256 Bit.</p><h2>Kennwort entfernen</h2><p>Öffnen Sie das Dokument mit dem Kennwort und wählen Sie "
       "<b>Schutz entfernen</b>; danach speichern Sie die Datei ohne Verschlüsselung.</p></body></html>"},
      {"erechnung", "E-Rechnungen",
       "<html><body><h1>E-Rechnungen</h1><h2>E-Rechnung erstellen</h2><p>Mit <b>E-Rechnung erstellen</b> erfassen Sie "
       "Rechnungsdaten im Formular und speichern sie als XRechnung oder ZUGFeRD. Pflichtfelder sind markiert.</p>"
       "<h2>E-Rechnung prüfen</h2><p>Beim Öffnen prüft Folvane eine E-Rechnung gegen die Regeln der EN 16931 und zeigt "
       "Fehler und Warnungen im Prüfbericht an.</p></body></html>"},
      {"signieren", "Digitale Signaturen",
       "<html><body><h1>Digitale Signaturen</h1><h2>Dokument signieren</h2><p>Mit <b>Dokument signieren</b> setzen Sie "
       "eine digitale Unterschrift mit Ihrem Zertifikat. Ein Zeitstempel kann hinzugefügt werden.</p>"
       "<h2>Signatur prüfen</h2><p>Das Signaturfeld zeigt, ob die Unterschrift gültig ist und ob das Dokument nach dem "
       "Signieren geändert wurde.</p></body></html>"},
      {"ocr", "Texterkennung",
       "<html><body><h1>Texterkennung</h1><h2>Text erkennen</h2><p>Gescannte Seiten enthalten nur Bilder. Mit "
       "<b>Text erkennen</b> wird der Text per OCR lesbar, durchsuchbar und kopierbar.</p></body></html>"},
      {"kommentare", "Kommentare",
       "<html><body><h1>Kommentare</h1><h2>Notiz hinzufügen</h2><p>Mit dem Werkzeug Notiz setzen Sie einen Kommentar "
       "an eine Stelle der Seite. Markieren, Unterstreichen und Durchstreichen finden Sie daneben.</p>"
       "<h2>Kommentare exportieren</h2><p>Alle Kommentare lassen sich als Liste exportieren oder ausdrucken.</p>"
       "</body></html>"},
      {"komprimieren", "Dateigröße verkleinern",
       "<html><body><h1>Dateigröße verkleinern</h1><h2>PDF komprimieren</h2><p>Mit <b>Dateigröße verkleinern</b> werden "
       "Bilder neu komprimiert und ungenutzte Objekte entfernt, damit das PDF kleiner wird und sich per E-Mail "
       "versenden lässt.</p></body></html>"},
      {"formulare", "Formulare",
       "<html><body><h1>Formulare</h1><h2>Formular ausfüllen</h2><p>Klicken Sie in ein Formularfeld und tippen Sie. "
       "Mit der Tabulatortaste springen Sie zum nächsten Feld; Kontrollkästchen schalten Sie per Klick.</p>"
       "<h2>Formular zurücksetzen</h2><p>Der Befehl Formular zurücksetzen leert alle Felder wieder.</p></body></html>"},
  };
  (void)kHead;
  return pages;
}

// Topic ids differ from the German set except for "ocr", so a key such as "merge#1" also shows
// that the index was rebuilt for English.
const std::vector<TTestPage>& TestPagesEn()
{
  // "Merge files" in bold matches the name of the command file.merge.en, which the language test
  // expects to be offered.
  static const std::vector<TTestPage> pages = {
      {"merge", "Merging PDFs",
       "<html><body><h1>Merging PDFs</h1><h2>Merge files</h2><p>Choose <b>Merge files</b> in the File menu, add the "
       "files and drag them into order. Merge creates one new document.</p><h2>Append pages</h2><p>With "
       "<b>Insert pages</b> you append the pages of another file to the open document.</p></body></html>"},
      {"split", "Splitting a PDF",
       "<html><body><h1>Splitting a PDF</h1><h2>Split document</h2><p><b>Split document</b> cuts a PDF by page count, "
       "by bookmarks or into single pages. Each part is saved next to the original.</p><h2>Extract pages</h2><p>Select "
       "pages in the thumbnails and choose <b>Extract pages</b> to save them as a new file.</p></body></html>"},
      {"print", "Printing",
       "<html><body><h1>Printing</h1><h2>Print a document</h2><p>Ctrl+P opens the print dialog. Choose the printer, "
       "page range and number of copies; <b>Print</b> starts printing.</p><h2>Print a booklet</h2><p>For a folded "
       "booklet choose the booklet layout in the print dialog.</p></body></html>"},
      {"password", "Password protection",
       "<html><body><h1>Password protection</h1><h2>Set a password</h2><p>Under <b>Protect document</b> you set a "
       "password to open the file and one for permissions such as printing or copying. Encryption uses AES 256.</p>"
       "<h2>Remove a password</h2><p>Open the document with its password and choose <b>Remove protection</b>, then "
       "save the file without encryption.</p></body></html>"},
      {"einvoice", "E-invoices",
       "<html><body><h1>E-invoices</h1><h2>Create an e-invoice</h2><p><b>Create e-invoice</b> captures invoice data in a "
       "form and saves it as XRechnung or ZUGFeRD.</p><h2>Validate an e-invoice</h2><p>On opening, Folvane checks an "
       "e-invoice against the rules of EN 16931 and lists errors and warnings in the report.</p></body></html>"},
      {"sign", "Digital signatures",
       "<html><body><h1>Digital signatures</h1><h2>Sign a document</h2><p><b>Sign document</b> adds a digital "
       "signature with your certificate; a timestamp can be added.</p><h2>Verify a signature</h2><p>The signature "
       "field shows whether the signature is valid and whether the document changed after signing.</p></body></html>"},
      {"ocr", "Text recognition",
       "<html><body><h1>Text recognition</h1><h2>Recognize text</h2><p>Scanned pages hold only images. "
       "<b>Recognize text</b> makes the text readable, searchable and copyable with OCR.</p></body></html>"},
      {"compress", "Reducing file size",
       "<html><body><h1>Reducing file size</h1><h2>Compress a PDF</h2><p><b>Reduce file size</b> recompresses images "
       "and removes unused objects so the PDF gets smaller and fits into an e-mail.</p></body></html>"},
      {"comments", "Comments",
       "<html><body><h1>Comments</h1><h2>Add a note</h2><p>The note tool puts a comment at a place on the page. "
       "Highlight, underline and strike out are next to it.</p></body></html>"},
      {"forms", "Forms",
       "<html><body><h1>Forms</h1><h2>Fill in a form</h2><p>Click into a form field and type. The Tab key moves to the "
       "next field; check boxes toggle with a click.</p></body></html>"},
  };
  return pages;
}

// The parts of the pack lean on each other and on the German pages. "fragen" attaches extra
// questions to section keys; "drucken#9" has no such section but a known topic, whereas "fehlt#0"
// has no topic either. In "plaudern", "weiter" names the entries to suggest next and "nach" ties
// an entry to the one it follows. {name} stands directly after a word because it brings its own
// comma.
QByteArray TestChatPackDe()
{
  return QByteArray(R"({
  "format": "ombHelp/chat-pack/1", "sprache": "de",
  "fachbegriffe": [["\\be[- ](rechnung|rechnungen|mail|mails)\\b", "e$1"], ["\\bpdf[-/ ]a\\b", "pdfa"]],
  "synonyme": ["zusammenfuegen verbinden vereinen kombinieren zusammenfassen", "kennwort passwort", "aufteilen trennen teilen zerlegen splitten",
               "drucken ausdrucken", "signieren unterschreiben signatur unterschrift", "verkleinern komprimieren kleiner verkleiner",
               "texterkennung ocr", "kommentar notiz anmerkung", "erechnung xrechnung zugferd"],
  "stoppwoerter": "mal denn eigentlich gerne ganz du dich dir bist",
  "grundwortschatz": "hallo danke bitte gut schoen heute",
  "wissen": [
    {"titel": "XRechnung", "antwort": "<p>XRechnung ist der deutsche Standard f\u00fcr elektronische Rechnungen an \u00f6ffentliche Auftraggeber.</p>",
     "hilfe": "erechnung", "quelle": "EN 16931", "fragen": ["was ist eine xrechnung", "xrechnung bedeutung"]},
    {"titel": "PDF/A", "antwort": "<p>PDF/A ist eine PDF-Form f\u00fcr die Langzeitarchivierung.</p>", "fragen": ["was ist pdfa"]}
  ],
  "fragen": {"zusammenfuegen#1": ["wie kann ich mehrere pdfs zu einer datei machen", "pdf dateien vereinen"],
             "drucken#9": ["wie drucke ich"], "fehlt#0": ["verloren"]},
  "smalltalk": {"gruss": "^ (tach|na du) $", "anders": "^ (noe) $", "mehr": "^ (erzaehl mehr) $"},
  "plaudern": [
    {"id": "wer", "fragen": ["wer bist du", "wie heisst du"], "antworten": ["Ich bin Lumio{name}, die Hilfe von {product} {version}.", "Lumio hier{name}."], "weiter": ["alter", "kann"]},
    {"id": "alter", "nach": "wer", "fragen": ["wie alt bist du", "und wie alt"], "antworten": ["So alt wie {product} {version}."]},
    {"id": "kann", "fragen": ["was kannst du", "was kannst du alles"], "antworten": ["Ich beantworte Fragen zu {product}:\n\u2022 Seiten\n\u2022 Drucken"]},
    {"id": "gefuehl", "fragen": ["wie geht es dir"], "antworten": ["Gut, danke{name}!", "Bestens{name}."]}
  ]})");
}

// Serves English questions and also lends its small talk to a language whose own pack has none.
// The entry "who" must therefore stay understandable without any German data.
QByteArray TestChatPackEn()
{
  // The pattern joins split terms just as in the German pack: $1 puts the matched word back, so
  // "e-invoice" becomes "einvoice", the spelling used in the synonym group.
  return QByteArray(R"({
  "format": "ombHelp/chat-pack/1",
  "fachbegriffe": [["\\be[- ](invoice|invoices|mail)\\b", "e$1"]],
  "synonyme": ["merge combine join", "password passcode", "split separate divide", "sign signature", "compress shrink reduce smaller",
               "ocr recognize", "comment note annotation", "einvoice xrechnung zugferd"],
  "plaudern": [
    {"id": "who", "fragen": ["who are you", "what is your name"], "antworten": ["I am Lumio{name}."]}
  ]})");
}

// Does two jobs: the call is recorded so that tests can count it and read its class name, and the
// model is trained so that a later question can be ranked by what was learned. Without the second
// step the test that expects the answer to move up would fail.
void TTestLearner::Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight, const QString& ASource)
{
  Calls.push_back({AFeatures, AClassName, AWeight, ASource});
  // The source is kept in the record only; the model learns from features, class and weight.
  Model.Learn(AFeatures, AClassName, AWeight);
}

// Fills in the defaults for both languages. Tests change Packs, Language or TheLearner on the
// finished object, and do so before the chat call that is meant to use the new value.
TTestProduct::TTestProduct()
{
  Packs.insert(QStringLiteral("de"), TestChatPackDe());
  Packs.insert(QStringLiteral("en"), TestChatPackEn());
  // Each name has to match the bold text in a page letter for letter for the command to be
  // offered. The list does not depend on the language, so the German and English merge commands
  // stand side by side under different ids.
  CommandList = {{QStringLiteral("file.merge"), QStringLiteral("Dateien zusammenfügen")},
                 {QStringLiteral("doc.split"), QStringLiteral("Dokument aufteilen")},
                 {QStringLiteral("file.print"), QStringLiteral("Drucken")},
                 {QStringLiteral("doc.protect"), QStringLiteral("Dokument schützen")},
                 {QStringLiteral("file.merge.en"), QStringLiteral("Merge files")}};
}

std::vector<TOmbHelpSection> TTestProduct::Sections()
{
  // Counts how often the index is built, since the conversation fetches all sections for a build;
  // this is how tests notice a needless or a missing rebuild.
  ++SectionCalls;
  std::vector<TOmbHelpSection> out;
  // Any language other than "en" gets the German pages. The test with "fr" therefore has a full
  // index although no French pages exist.
  for (const TTestPage& p : Language == QLatin1String("en") ? TestPagesEn() : TestPagesDe())
    for (TOmbHelpSection& s : TOmbHelpConversation::SplitPage(QString::fromUtf8(p.Topic), QString::fromUtf8(p.Title),
                                                              QString::fromUtf8(p.Html)))
      out.push_back(std::move(s));
  return out;
}

QByteArray TTestProduct::ChatPackBytes(const QString& ALanguageTag)
{
  // Noted before the lookup, so requests for a language without a pack are recorded too.
  PackCalls << ALanguageTag;
  // For an unknown tag QMap and QHash alike return a default value, here an empty byte array,
  // which stands for "no pack".
  return Packs.value(ALanguageTag);
}

QString TTestProduct::TopicTitle(const QString& ATopicId)
{
  // Chooses the pages by the same rule as Sections, so the titles belong to the language being
  // indexed. Ids are compared exactly, including case.
  for (const TTestPage& p : Language == QLatin1String("en") ? TestPagesEn() : TestPagesDe())
    if (ATopicId == QString::fromUtf8(p.Topic)) return QString::fromUtf8(p.Title);
  // An unknown id gives an empty title and no error.
  return {};
}

// A text id may have several wordings, hence the list. Here each has exactly one unless a test
// overrides it, so the expected replies do not depend on which variant is picked.
QStringList TTestProduct::Texts(TOmbHelpText AId)
{
  // An override comes first and replaces the whole list, even for ids spelled out below. The map
  // is keyed by the number of the id.
  if (TextOverrides.contains(int(AId))) return TextOverrides.value(int(AId));
  switch (AId) {
  case TOmbHelpText::ztGreetNight: return {QStringLiteral("Gute Nacht")};
  case TOmbHelpText::ztGreetMorning: return {QStringLiteral("Guten Morgen")};
  case TOmbHelpText::ztGreetDay: return {QStringLiteral("Guten Tag")};
  case TOmbHelpText::ztGreetEvening: return {QStringLiteral("Guten Abend")};
  case TOmbHelpText::ztHowCanIHelp: return {QStringLiteral("Wie kann ich helfen?")};
  case TOmbHelpText::ztWhatToDo: return {QStringLiteral("Was möchten Sie tun?")};
  // The %s marks where the caller's value goes: with "Anna" the reply is "Freut mich, Anna!". An
  // entry whose text takes a value has to keep its %s, or the value would be missing from the
  // reply.
  case TOmbHelpText::ztNameReply: return {QStringLiteral("Freut mich, %s!")};
  case TOmbHelpText::ztNameKnown: return {QStringLiteral("Sie heißen %s.")};
  case TOmbHelpText::ztNameUnknown: return {QStringLiteral("Ihren Namen kenne ich noch nicht.")};
  case TOmbHelpText::ztTime: return {QStringLiteral("Es ist %s Uhr.")};
  case TOmbHelpText::ztDate: return {QStringLiteral("Heute ist der %s.")};
  case TOmbHelpText::ztCalc: return {QStringLiteral("Das ergibt %s.")};
  case TOmbHelpText::ztChapterOpened: return {QStringLiteral("Ich habe das Kapitel \u201E%s\u201C geöffnet.")};
  case TOmbHelpText::ztNotUnderstood: return {QStringLiteral("Diese Wörter kenne ich nicht: %s")};
  case TOmbHelpText::ztRunCommand: return {QStringLiteral("%s ausführen")};
  case TOmbHelpText::ztRather: return {QStringLiteral("Eher:")};
  // Returning the id's own name makes a reply recognisable without repeating its wording: a test
  // that sees "ztThanks" knows which text was chosen. New ids are covered without a change here.
  default: return {OmbHelpTextName(AId)};
  }
}

// Sets up the parts that would otherwise vary from run to run. The lambdas hold this, so the
// object has to stay where it was built; a copy's callbacks would still refer to the first one.
TTestChat::TTestChat()
{
  // Zero picks the first wording every time. The second answer to a repeated question comes from
  // the conversation's own rule against repeats, not from here.
  Chat.SetRandomFunc([](int) { return 0; });
  // Reads Now at each call and not once, so a test can move the time forward in the middle of a
  // conversation.
  Chat.SetClockFunc([this] { return Now; });
  // These callbacks only record their argument, so nothing is opened or run and a test can compare
  // the lists afterwards.
  Chat.OnOpenTopic = [this](const QString& t) { Opened << t; };
  Chat.OnExecuteCommand = [this](const QString& c) { Executed << c; };
  Chat.OnOpenUrl = [this](const QString& u) { Urls << u; };
}
