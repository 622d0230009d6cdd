// Self-test cases of the help: the packs, the topic look-up by caption, the help window, the
// chat's self-checks and version answers, the chat window, and the chat as a component (texts,
// controls, links, a fresh conversation after closing).
#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpCaption.h"
#include "app/help/FolvaneApp.HelpChat.h"
#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.LinuxFonts.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <memory>

namespace {

// Tests the help from its data to its windows. The first case checks packs and look-ups without a
// window, then opens and shuts down the help window, the chat window and the help once more
// through F1. The second works on the shared conversation object behind the chat: it swaps the
// callbacks for recorders, sends links through it and puts the callbacks back before the window is
// closed and opened again. Visibility is tested before and after each opening, so a window left
// over from an earlier step cannot pass for a new one.
bool HelpWindowVisible()
{
  const TfvHelpForm* form = FvHelpForm();
  return form && form->isVisible();
}

}  // namespace

// Goes from the help data to the windows and shuts each window down before the next part begins.
// Questions whose answers depend on German wording are asked only when German is the current
// language; the others run in every language. The progress lines show how far a run got if a
// window hangs.
void FvCaseHelp(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // On Linux the Windows family names resolve to installed faces: here the aliases exist.
  FvRegisterLinuxFontAliases();
  T.Check(FvLinuxFontAliasCount() > 0, QStringLiteral("Ersatzschriften nur unter Linux"));
  T.Progress(QStringLiteral("    · Hilfepakete prüfen"));
  // Returns the problems as text. Empty means that none were found; otherwise the text appears in
  // the check's label.
  const QString problems = FvHelpProblems();
  T.Check(problems.isEmpty(), QStringLiteral("Hilfepakete vollständig: ") + problems);
  // One look-up: the window caption, the topic expected for it and the label of the check. An
  // empty topic means that the caption must lead to none.
  struct TCaption {
    const char* Caption;
    const char* Topic;
    const char* Label;
  };
  // Covers two known captions, an unknown one and an empty one. The last two must both give an
  // empty topic rather than some default chapter.
  static const TCaption kCaptions[] = {
      {"Kennwortschutz", "kennwort", "Thema zum Titel Kennwortschutz"},
      {"Bereich abdecken", "schwaerzen", "Thema zum Titel Bereich abdecken"},
      {"Unbekanntes Fenster", "", "unbekannter Titel ohne Thema"},
      {"", "", "leerer Titel ohne Thema"},
  };
  for (const TCaption& c : kCaptions)
    T.Check(FvHelpTopicForCaption(QString::fromUtf8(c.Caption)) == QString::fromUtf8(c.Topic), QString::fromUtf8(c.Label));
  // A precondition for the check after opening: if a help window were already visible, that check
  // would pass without FvShowHelp doing anything.
  T.Check(!HelpWindowVisible(), QStringLiteral("vorher kein Hilfefenster"));

  T.Progress(QStringLiteral("    · Hilfefenster öffnen"));
  FvShowHelp(QStringLiteral("pdfa"));
  T.Progress(QStringLiteral("    · Hilfefenster geöffnet: ") + FvHelpTrace());
  // Lets the event loop show and paint the window; the trace is logged before and after, so the
  // two states can be compared.
  T.Wait(300);
  T.Progress(QStringLiteral("    · Hilfefenster gezeichnet: ") + FvHelpTrace());
  T.Progress(QStringLiteral("    · Schriften: "));
  T.Check(HelpWindowVisible(), QStringLiteral("Hilfefenster geöffnet"));
  // Shut down before the chat part, which later checks that no help window is visible.
  FvHelpShutdown();
  T.Wait(100);

  T.Progress(QStringLiteral("    · Chat: Kapitel finden"));
  // The chapter check and the version questions below rely on German text, so they are skipped in
  // other languages.
  const bool german = FvLanguageCurrent() == u"de";
  if (german) {
    const QString missed = FvHelpChatProblems();
    T.Check(missed.isEmpty(), QStringLiteral("Hilfe-Chat findet die Kapitel: ") + missed);
  }
  T.Check(FvHelpAsk(QStringLiteral("xyzzy quux"), 3).empty(), QStringLiteral("Hilfe-Chat: unsinnige Frage ohne Treffer"));
  T.Check(FvHelpVersionAnswer(QStringLiteral("1.1.1.5 ?")).contains(QLatin1String("1.1.1.5")),
          QStringLiteral("Lumio: Änderungen einer bestimmten Version"));
  if (german) {
    bool news = FvHelpVersionAnswer(QStringLiteral("Was ist neu?")).contains(QLatin1String("1.1.1.12"));
    if (!news) news = FvHelpVersionAnswer(QStringLiteral("Was ist neu?")).contains(QLatin1String("1.1.1."));
    T.Check(news, QStringLiteral("Lumio: „Was ist neu?“ nennt die Version"));
    T.Check(FvHelpVersionAnswer(QStringLiteral("Seit wann gibt es die Tastenbelegung?")).contains(QLatin1String("1.1.0.46")),
            QStringLiteral("Lumio: „Seit wann gibt es …?“ findet die erste Version"));
    // An empty answer means "not a question about versions"; without it, ordinary questions would
    // be answered with release notes.
    T.Check(FvHelpVersionAnswer(QStringLiteral("Wie drucke ich?")).isEmpty(),
            QStringLiteral("Lumio: normale Frage ist keine Versionsfrage"));
  }
  // Five words go in and two terms must remain, so three of them have to be dropped as stop words.
  T.Check(FvHelpTerms(QStringLiteral("Wie kann ich Seiten drehen?")).size() == 2, QStringLiteral("Hilfe-Chat: Stoppwörter entfernt"));

  T.Progress(QStringLiteral("    · Chatfenster öffnen"));
  // Opens on the topic "seiten" with a default-constructed command callback, so this case supplies
  // no action of its own for commands.
  FvShowHelpChat(QStringLiteral("seiten"), TfvHelpCommandProc());
  T.Wait(200);
  T.Progress(QStringLiteral("    · Chat: sechs Fragen"));
  // Mixes questions about the assistant itself, small talk and real topics, so that the history
  // grows before its scroll position is checked.
  for (const char* q : {"Wer bist du?", "Wie bist du aufgebaut?", "Seiten drehen", "Wie lernst du?", "Erzähl mir einen Witz",
                        "PDF mit Kennwort schützen"}) {
    FvHelpChatTestAsk(QString::fromUtf8(q));
    T.Wait(150);
  }
  T.Progress(QStringLiteral("    · Chat: warten"));
  // The six questions have had 150 ms each. This longer pause comes before the scroll check, which
  // reads the position as it stands at that moment.
  T.Wait(2500);
  T.Progress(QStringLiteral("    · Chat schließen"));
  // Has to be asked before the shutdown below, as does the scroll position.
  T.Check(FvHelpChatWindow() != nullptr, QStringLiteral("Chatfenster offen"));
  T.Check(FvHelpChatAtEnd(), QStringLiteral("Chat: das Neueste steht unten im Bild (") + FvHelpChatScrollInfo() + u')');
  FvHelpChatShutdown();
  T.Wait(100);
  T.Check(!HelpWindowVisible(), QStringLiteral("Hilfefenster geschlossen"));
  // The default of 0 makes the check fail if no width was ever stored.
  T.Check(FvSettings().GetInt(QStringLiteral("hilfe.breite"), 0) > 0, QStringLiteral("Größe des Hilfefensters gespeichert"));

  // F1 through the dialogs' key handler on a form of its own; the form goes whatever happens.
  {
    // A plain widget with a caption and no help code of its own; it is never shown. The unique_ptr
    // frees it at the end of the block, even if a check throws.
    const auto form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("Stempel"));
    // The handler receives the key by reference and can change it, so it needs a variable and not
    // a constant.
    int key = Qt::Key_A;
    TfvHelpKeys::FormKeyDown(form.get(), key, QChar(u'a'), Qt::NoModifier);
    T.Check(key == Qt::Key_A && !HelpWindowVisible(), QStringLiteral("andere Tasten ohne Wirkung"));
    // For F1 the handler must set the key to 0, which marks it as used up; for the letter above
    // the value had to stay as it was.
    key = Qt::Key_F1;
    TfvHelpKeys::FormKeyDown(form.get(), key, QChar(), Qt::NoModifier);
    T.Wait(300);
    T.Check(key == 0 && HelpWindowVisible(), QStringLiteral("F1 öffnet die Hilfe"));
  }
  // The window opened by F1 does not belong to the block above, so it is shut down here.
  FvHelpShutdown();
  T.Wait(100);
  T.Check(!HelpWindowVisible(), QStringLiteral("Hilfe beendet"));
  F.raise();
}

// Follows one chat window through opening, use, closing, reopening and release. The conversation
// object is separate from the window, so its turns can be checked after the window has closed.
void FvCaseHelpComponent(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  TOmbHelpConversation& conversation = FvHelpConversation();
  const QString missing = conversation.MissingTexts();
  T.Check(missing.isEmpty(), QStringLiteral("Lumio: alle sichtbaren Texte kommen von Folvane: ") + missing);
  T.Check(FvHelpChatCss().contains(QLatin1String(".chat-q")) && FvHelpChatCss().contains(QLatin1String(".chat-a")) &&
              !FvHelpChatHead().isEmpty(),
          QStringLiteral("Chat-CSS und Kopf von Folvane"));
  T.Check(FvHelpVersionAnswerHtml(QStringLiteral("1.1.1.5 ?")).contains(QLatin1String("1.1.1.5")),
          QStringLiteral("Versionsfragen über den Adapter"));
  F.ExecuteCommand(QStringLiteral("help.chat"));
  T.Wait(300);
  TfvHelpChatDialog* dialog = FvHelpChatWindow();
  T.Check(dialog != nullptr, QStringLiteral("help.chat öffnet den Chat"));
  // Everything below uses the dialog, so the case ends here once the failure is recorded.
  if (!dialog) return;
  TOmbHelpChatFrame* frame = dialog->ChatFrame();
  T.Check(frame && frame->Viewer() && frame->InputEdit() && frame->AskButton() && frame->HasScrollTimer() &&
              frame->Viewer()->objectName() == u"Viewer" && frame->InputEdit()->objectName() == u"InputEdit",
          QStringLiteral("Chat-Steuerelemente aus der .fmx"));
  // The lines below use these pointers without testing them again.
  if (!frame || !frame->Viewer() || !frame->AskButton()) return;
  T.Check(!frame->Viewer()->EnableJavaScriptEngine() && !frame->Viewer()->AllowRemoteImages(),
          QStringLiteral("Verlauf ohne JavaScript und ohne Bilder aus dem Netz"));
  T.Check(frame->AskButton()->text() == FvTr("Fragen"), QStringLiteral("Knopf mit dem Text von Folvane"));
  // A new conversation holds exactly one turn, the greeting. The check after reopening relies on
  // the same number.
  T.Check(conversation.Turns().size() == 1, QStringLiteral("Begrüßung im Verlauf"));

  // Recorders in place of the window's own callbacks.
  int commands = 0;
  QString lastCommand;
  // The original callbacks are kept because the recorders capture local variables by reference;
  // calling one after this function has returned would touch dead variables.
  const TOmbHelpExecuteCommandEvent savedCommand = conversation.OnExecuteCommand;
  conversation.OnExecuteCommand = [&](const QString& ACommand) {
    ++commands;
    lastCommand = ACommand;
  };
  // This command exists but no answer has offered it, so the link must not reach the callback.
  conversation.HandleLink(QStringLiteral("cmd:file.close"));
  T.Check(commands == 0, QStringLiteral("cmd: nicht angebotener Befehl wird nicht ausgeführt"));
  if (FvLanguageCurrent() == u"de") {
    frame->AskQuestion(QStringLiteral("Inhalt bearbeiten"));
    // Takes the command name out of an offered link: from href="cmd:a.b" the group captures a.b.
    static const QRegularExpression kCmd(QStringLiteral("href=\"cmd:([^\"]+)\""));
    // last() must not be called on an empty list. The default match reports no match, so an empty
    // history ends in a failed check.
    const QRegularExpressionMatch m = conversation.Turns().isEmpty() ? QRegularExpressionMatch()
                                                                    : kCmd.match(conversation.Turns().last());
    T.Check(m.hasMatch(), QStringLiteral("„Jetzt ausführen“ angeboten"));
    if (m.hasMatch()) {
      // The same kind of link as the refused one above, but now the last answer has offered it.
      // The counter was 0 before, so 1 means exactly one call.
      conversation.HandleLink(QStringLiteral("cmd:") + m.captured(1));
      T.Check(commands == 1 && lastCommand == m.captured(1),
              QStringLiteral("cmd: erreicht genau einen ExecuteCommand: ") + lastCommand);
    }
  }
  QString topic;
  const TOmbHelpOpenTopicEvent savedTopic = conversation.OnOpenTopic;
  conversation.OnOpenTopic = [&](const QString& ATopic) { topic = ATopic; };
  // An unknown topic must leave the string empty, which also makes it a clean start for the known
  // topic that follows.
  conversation.HandleLink(QStringLiteral("hilfe:gibt-es-nicht"));
  T.Check(topic.isEmpty(), QStringLiteral("hilfe: unbekanntes Thema wird ignoriert"));
  conversation.HandleLink(QStringLiteral("hilfe:seiten"));
  T.Check(topic == u"seiten", QStringLiteral("hilfe: bekanntes Thema öffnet das Kapitel"));
  // Put back before the window is used again, while the captured variables are still alive.
  conversation.OnExecuteCommand = savedCommand;
  conversation.OnOpenTopic = savedTopic;

  dialog->close();
  // Closing must clear the turns, the topic under discussion and the user name, so nothing carries
  // over into the next conversation.
  T.Check(conversation.Turns().isEmpty() && conversation.TalkTopic().isEmpty() && conversation.UserName().isEmpty(),
          QStringLiteral("Schließen beendet das Gespräch"));
  F.ExecuteCommand(QStringLiteral("help.chat"));
  T.Wait(200);
  // The same pointer shows that closing only hid the window and that opening reuses it. One turn
  // means that just the new greeting is there.
  T.Check(FvHelpChatWindow() == dialog && dialog->isVisible() && FvHelpConversation().Turns().size() == 1,
          QStringLiteral("Wieder öffnen: neues Gespräch"));
  T.Check(FvSettings().GetInt(QStringLiteral("hilfechat.breite"), 0) >= 420, QStringLiteral("Fenstergröße gespeichert"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // its accepted state can be read afterwards.
  QCoreApplication::sendEvent(dialog, &escape);
  T.Wait(100);
  T.Check(escape.isAccepted() && !dialog->isVisible(), QStringLiteral("Esc schließt den Chat"));
  FvHelpChatShutdown();
  T.Check(FvHelpChatWindow() == nullptr, QStringLiteral("Chat beim Beenden freigegeben"));
  // Asks the accessor again instead of using the reference from the start, which is good only as
  // long as the shutdown kept the same object.
  T.Check(FvHelpConversation().Turns().isEmpty(), QStringLiteral("Gespräch nach dem Freigeben neu"));
  // Comes last: the reference taken at the start must not be used after this.
  FvHelpConversationFree();
  F.raise();
}
