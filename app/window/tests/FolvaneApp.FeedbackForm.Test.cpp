// Feedback and crash reports offscreen: captions and intro texts, the send rule, the accepted
// attachments, the context (judged by jq: no paths, at most 30 members, the 4,000-character
// rule), a case number from a fake support service, help.bug from the window, and no second
// crash dialog from inside a crash report.
#include "app/shell/FolvaneApp.Feedback.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/tests/services/FakeService.h"
#include "app/window/FolvaneApp.FeedbackForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "platform/testing/FvTestUtil.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Noted commands, the dialog runner and the service settings outlive a test. The commands are
// cleared before it as well, since any earlier test may have run some.
class FeedbackForm : public testing::Test {
protected:
  void SetUp() override { FvFeedbackForgetCommands(); }
  void TearDown() override
  {
    // The runners capture locals of their test by reference and must not stay installed after it
    // has ended.
    FvSetFeedbackRunner({});
    FvSetMakerConfig(TfvMakerConfig{});
    FvFeedbackForgetCommands();
  }
};

// Runs the filter over the JSON on standard input and returns compact JSON, so a string result
// keeps its quotes: the app name reads "Folvane" with them. If jq fails, its error text becomes
// part of the test failure.
QByteArray Jq(const QString& AFilter, const QString& AJson)
{
  const TFvToolResult r = FvTestRunTool("jq", {"-c", AFilter}, AJson.toUtf8());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return r.Stdout.trimmed();
}

TEST_F(FeedbackForm, CaptionsAndIntroTextsByKind)
{
  struct TRow { TfvFeedbackKind Kind; const char* Caption; const char* IntroStart; };
  const TRow rows[] = {{fbBug, "Fehler melden", "Beschreiben Sie bitte, was Sie getan haben"},
                       {fbIdea, "Idee senden", "Welche Idee haben Sie für Folvane?"},
                       {fbWish, "Wunsch senden", "Welche Funktion wünschen Sie sich?"}};
  for (const TRow& row : rows) {
    EXPECT_EQ(FvFeedbackCaption(row.Kind), QString::fromUtf8(row.Caption));
    QString title, intro;
    // The runner takes the place of the modal loop: it receives the finished form, reads it and
    // decides the result, so no window waits for input. Rejected makes the dialog function return
    // false.
    FvSetFeedbackRunner([&](TfvFeedbackForm& AForm) {
      title = AForm.windowTitle();
      intro = AForm.Intro();
      return int(QDialog::Rejected);
    });
    EXPECT_FALSE(FvShowFeedbackDialog(row.Kind, {}, {}, FvFeedbackContext(), true));
    EXPECT_EQ(title, QString::fromUtf8(row.Caption) + " – Folvane");
    EXPECT_TRUE(intro.startsWith(QString::fromUtf8(row.IntroStart))) << intro.toStdString();
  }
}

TEST_F(FeedbackForm, TheSendRule)
{
  // The rows sit on both sides of the limits: a subject needs four characters and a description 10
  // to 10,000. Both count after trimming, so " 012345678 " is 11 characters long but has only 9
  // that count.
  struct TRow { const char* Name; QString Subject; QString Text; bool Can; };
  const TRow rows[] = {{"Enough", "Abst", "0123456789", true},
                       {"SubjectOfThreeAfterTrimming", "  abc  ", "0123456789", false},
                       {"DescriptionOfNine", "Absturz", " 012345678 ", false},
                       {"DescriptionOf10000", "Absturz", QString(10000, u'x'), true},
                       {"DescriptionOf10001", "Absturz", QString(10001, u'x'), false}};
  // One form serves all rows, so the button must also be disabled again after a row that could be
  // sent, not just enabled once.
  TfvFeedbackForm form(fbBug, "Fehler melden", "Intro", {}, {}, FvFeedbackContext());
  for (const TRow& row : rows) {
    form.TestSetTexts(row.Subject, row.Text);
    EXPECT_EQ(form.TestCanSend(), row.Can) << row.Name;
    EXPECT_EQ(form.SendButton()->isEnabled(), row.Can) << row.Name;
  }
}

TEST_F(FeedbackForm, AcceptedAttachments)
{
  // A box needs a known type and a size from 1 to 10,485,760 bytes. The type is judged by the name
  // alone, so the empty PDF still has one but gets no box.
  struct TRow { const char* Name; QString File; qsizetype Size; bool Box; const char* Type; };
  const TRow rows[] = {{"PdfInUpperCase", "Rechnung.PDF", 2000, true, "application/pdf"},
                       {"Png", "bild.png", 10, true, "image/png"},
                       {"Jpeg", "foto.jpeg", 10, true, "image/jpeg"},
                       {"Text", "notiz.txt", 10, false, ""},
                       {"Empty", "leer.pdf", 0, false, "application/pdf"},
                       {"TenMiB", "gross.pdf", 10485760, true, "application/pdf"},
                       {"TenMiBPlusOne", "gross.pdf", 10485761, false, "application/pdf"}};
  for (const TRow& row : rows) {
    EXPECT_EQ(FvAttachmentContentType(row.File), QString::fromUtf8(row.Type)) << row.Name;
    TfvFeedbackForm form(fbBug, "Fehler melden", "Intro", {}, {}, "{}", row.File, QByteArray(row.Size, 'x'));
    EXPECT_EQ(form.AttachBox() != nullptr, row.Box) << row.Name;
    // The caption is checked for the one row with 2000 bytes, which is shown as 2 KB.
    if (form.AttachBox() && row.Size == 2000) {
      EXPECT_EQ(form.AttachBox()->text(), "Datei anhängen: Rechnung.PDF (2 KB)");
    }
  }
}

TEST_F(FeedbackForm, TheContextKeepsCommandsWithoutArgumentsAndItsLimits)
{
  FV_REQUIRE_TOOL("jq");
  // With the line below, 14 commands are noted and the last 12 are kept. What follows the colon is
  // cut off, so file.open remains without its path.
  for (int i = 0; i < 13; ++i) FvFeedbackNoteCommand(QStringLiteral("file.open:/home/anna/Geheim %1.pdf").arg(i));
  FvFeedbackNoteCommand("doc.metadata:Titel=Vertraulich");
  // The list holds names and values in turn. The pair with the empty name is dropped, and the 500
  // characters of kurz are cut to 400.
  const QString context = FvFeedbackContext({"", "leer", "kurz", QString(500, u'z')});
  // keys_unsorted keeps the order in the text, so this also fixes that the program's own six
  // members come before those of the caller.
  EXPECT_EQ(Jq("keys_unsorted", context), R"(["app","app_version","os","ui_language","theme","last_commands","kurz"])");
  EXPECT_EQ(Jq(".app", context), R"("Folvane")");
  EXPECT_EQ(Jq(".kurz|length", context), "400");
  EXPECT_EQ(Jq(R"(.last_commands|split(" ")|length)", context), "12");
  EXPECT_EQ(Jq(R"(.last_commands|split(" ")|last)", context), R"("doc.metadata")");
  EXPECT_FALSE(context.contains("/home/anna")) << "no path leaves the machine";
  EXPECT_FALSE(context.contains("Vertraulich"));
  QStringList many;
  // The 40 pairs are more than fit: six own members and the first 24 pairs reach the limit of 30.
  for (int i = 0; i < 40; ++i) many << QStringLiteral("k%1").arg(i) << QString(390, u'v');
  const QString full = FvFeedbackContext(many);
  EXPECT_EQ(Jq("keys|length", full).toInt(), 29) << "30 with the commands, which the size rule then drops";
  EXPECT_EQ(Jq("has(\"last_commands\")", full), "false") << "beyond 4,000 characters the commands go first";
  EXPECT_EQ(Jq("has(\"k0\")", full), "true");
}

TEST_F(FeedbackForm, AReportGetsItsCaseNumberFromTheService)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  TfvMakerConfig config;
  config.SupportServiceUrl = service.Url();
  FvSetMakerConfig(config);
  // The replies are used in order: the first report is refused and the second gets its number, so
  // one form can show both outcomes.
  service.Script(R"({"tickets":[{"error":{"code":"server.busy","message":"später erneut"}},
    {"result":{"ticket_no":"FV-2026-0042","ticket_id":"t1"}}]})");
  TfvFeedbackForm form(fbIdea, "Idee senden", "Intro", {}, {}, FvFeedbackContext(), "bild.png", QByteArray("PNGDATA"));
  form.TestSetTexts("  Dunkles Thema  ", "Bitte ein dunkles Thema für die Seitenansicht.");
  EXPECT_FALSE(form.TestSend());
  // The message of the service reaches the form unchanged.
  EXPECT_EQ(form.LastResult().ErrorMessage, "später erneut");
  // The choice is read again at sending time, so the second report goes out without the file the
  // first one carried.
  form.AttachBox()->setChecked(false);
  ASSERT_TRUE(form.TestSend());
  EXPECT_EQ(form.LastResult().TicketNo, "FV-2026-0042");
  const QString body = service.Last("tickets");
  const QString text = QString::fromUtf8(FvTestReadFile(body));
  // The subject was typed with spaces around it and is sent trimmed. The kind goes out as a
  // number, 1 for an idea.
  EXPECT_EQ(Jq("[.kind,.subject,has(\"attachment\")]", text), R"([1,"Dunkles Thema",false])");
  // The context travels as a string that itself holds JSON, so it has to be parsed a second time.
  EXPECT_EQ(Jq(".context|fromjson|.app", text), R"("Folvane")");
  // The refused first request is still kept by the fake service and shows that the attachment went
  // out under its name and type, with its bytes in base64.
  const QString first = QString::fromUtf8(FvTestReadFile(service.RequestFile(service.Requests().first())));
  EXPECT_EQ(Jq(".attachment|[.name,.content_type,(.data_base64|@base64d)]", first), R"(["bild.png","image/png","PNGDATA"])");
}

TEST_F(FeedbackForm, WithoutAServiceTheDialogStaysOpenAndSaysWhy)
{
  // No service address is set in this test, and the fixture empties the settings after the others,
  // so sending has nowhere to go.
  TfvFeedbackForm form(fbBug, "Fehler melden", "Intro", {}, {}, "{}");
  form.TestSetTexts("Absturz", "Beim Öffnen stürzt es ab.");
  form.SendButton()->click();
  EXPECT_EQ(form.Hint(), "Senden fehlgeschlagen: Dienst nicht eingerichtet");
  // The button works again after the failure, and the result stays 0 because the dialog was not
  // accepted; the typed text is not lost.
  EXPECT_TRUE(form.SendButton()->isEnabled());
  EXPECT_EQ(form.result(), 0);
}

TEST_F(FeedbackForm, HelpBugOpensTheDialogAndACrashInsideACrashReportOpensNoSecond)
{
  TfvMainForm window;
  int shown = 0;
  QString subject;
  // The runner sees every feedback form this test opens, so shown counts them and subject holds
  // that of the latest one.
  FvSetFeedbackRunner([&](TfvFeedbackForm& AForm) {
    ++shown;
    subject = AForm.TitleEdit()->text();
    // Runs while the second form is still being shown. If the inner call opened a form of its own,
    // the runner would be entered again and shown would reach 3 too early.
    if (shown == 2) FvShowCrashDialog("EAccessViolation", "noch einer", true);
    return int(QDialog::Rejected);
  });
  window.ExecuteCommand("help.bug");
  EXPECT_EQ(window.LastError(), "");
  EXPECT_EQ(shown, 1);
  FvShowCrashDialog("EpdfError", "kaputt", true);
  EXPECT_EQ(shown, 2) << "the crash inside the crash report opened nothing";
  // The class name of the error becomes part of the subject, and the inner crash has not replaced
  // it.
  EXPECT_EQ(subject, "Fehler: EpdfError");
  FvShowCrashDialog("EpdfError", "danach wieder", true);
  EXPECT_EQ(shown, 3) << "the guard ends with its report";
}

}  // namespace
