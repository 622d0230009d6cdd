/*
 * Builds the feedback window, checks its input, sends the report and shows the outcome. The two
 * entry functions create a form and either run it through RunModal, which waits for a result, or
 * show it non-modally and remember it in GOpen. Every text change runs UpdateSend, so the send
 * button follows TestCanSend; a click then passes through SendClicked to Submit, which leaves its
 * outcome in FLastResult and FSent. Success closes the form as accepted; a failure puts its reason
 * into the hint and enables the button again.
 */
#include "app/window/FolvaneApp.FeedbackForm.h"

#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds non-modal forms only. They delete themselves on close and the QPointer then turns null, so
// FvFeedbackDialog never returns a dangling pointer.
QPointer<TfvFeedbackForm> GOpen;
// True while FvShowCrashDialog runs. A modal crash dialog runs an event loop, and an error raised
// from there must not open a second one on top.
bool GCrashGuard = false;

// The local static is built on first use, so a runner can be set at any time. The reference lets
// FvSetFeedbackRunner replace it in place.
TfvFeedbackRunner& Runner()
{
  static TfvFeedbackRunner runner;
  return runner;
}

// The order decides who answers: an installed runner wins even in a scripted run, then the script,
// then the hook, and only then a real window. The script and hook paths return Rejected, which
// callers treat like a cancel.
int RunModal(TfvFeedbackForm& AForm)
{
  if (Runner()) return Runner()(AForm);
  // Scripted runs (self-test) never wait on a window nobody answers.
  if (FvScriptActive()) return QDialog::Rejected;
  if (const TfvUnscriptedDialogHook* hook = FvUnscriptedDialogHook()) {
    // Label texts come first, then button texts. A check box is a QAbstractButton too, so the
    // attachment's caption is included.
    QStringList texts;
    for (const QLabel* l : AForm.findChildren<QLabel*>()) texts << l->text();
    for (const QAbstractButton* b : AForm.findChildren<QAbstractButton*>()) texts << b->text();
    (*hook)(AForm.windowTitle(), texts.join(QStringLiteral(" | ")));
    return QDialog::Rejected;
  }
  return AForm.exec();
}

QString IntroOf(TfvFeedbackKind AKind)
{
  switch (AKind) {
    case fbIdea: return FvTr("Welche Idee haben Sie für Folvane? Je konkreter, desto besser können wir sie einordnen.");
    case fbWish: return FvTr("Welche Funktion wünschen Sie sich? Beschreiben Sie bitte den Anwendungsfall.");
    default:
      return FvTr("Beschreiben Sie bitte, was Sie getan haben und was stattdessen passiert ist. Die Meldung geht als "
                  "Supportvorgang an Ombrel; mitgeschickt werden nur Version, System und die zuletzt ausgeführten Befehle.");
  }
}

}  // namespace

TfvFeedbackForm::TfvFeedbackForm(TfvFeedbackKind AKind, const QString& ACaption, const QString& AIntro,
                                 const QString& ASubject, const QString& ADescription, const QString& AContext,
                                 const QString& AAttachName, const QByteArray& AAttachment)
    : FKind(AKind), FContext(AContext)
{
  const QString type = FvAttachmentContentType(AAttachName);
  // The attachment is kept only if all four tests pass. Otherwise the three fields stay empty, no
  // check box appears and the report goes without a file.
  if (!AAttachName.isEmpty() && !AAttachment.isEmpty() && AAttachment.size() <= kFvFeedbackMaxAttachment && !type.isEmpty()) {
    FAttachName = AAttachName;
    FAttachType = type;
    FAttachment = AAttachment;
  }
  setWindowTitle(ACaption + QStringLiteral(" – Folvane"));
  resize(640, 520);
  setMinimumSize(480, 380);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  FIntro = new QLabel(AIntro, this);
  FIntro->setWordWrap(true);
  FIntro->setMinimumHeight(54);
  layout->addWidget(FIntro);
  auto* subjectLabel = new QLabel(FvTr("Betreff"), this);
  subjectLabel->setFixedHeight(22);
  layout->addWidget(subjectLabel);
  FTitleEdit = new QLineEdit(this);
  // The limit also cuts a longer subject passed in by the caller, because setText obeys it.
  FTitleEdit->setMaxLength(200);
  layout->addWidget(FTitleEdit);
  auto* textLabel = new QLabel(FvTr("Beschreibung"), this);
  textLabel->setFixedHeight(22);
  layout->addWidget(textLabel);
  FText = new QPlainTextEdit(this);
  FText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(FText, 1);
  // What is sent besides the user's text is shown before sending.
  auto* context = new QLabel(FvTrFmt("Mitgesendet: %s", {AContext}), this);
  context->setWordWrap(true);
  context->setTextInteractionFlags(Qt::TextSelectableByMouse);
  context->setObjectName(QStringLiteral("context"));
  layout->addWidget(context);
  FHint = new QLabel(FvTr("Mindestens 4 Zeichen im Betreff und 10 Zeichen in der Beschreibung. Keine Kennwörter oder "
                          "Lizenzschlüssel eintragen."),
                     this);
  FHint->setWordWrap(true);
  FHint->setMinimumHeight(40);
  layout->addWidget(FHint);
  if (!FAttachName.isEmpty()) {
    // The size is rounded up to whole KB: 1 byte shows 1, 1024 bytes show 1 and 1025 bytes show 2.
    FAttachBox = new QCheckBox(
        FvTrFmt("Datei anhängen: %s (%d KB)", {FAttachName, int64_t((FAttachment.size() + 1023) / 1024)}), this);
    FAttachBox->setChecked(true);
    FAttachBox->setFixedHeight(24);
    layout->addWidget(FAttachBox);
  }
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = new QPushButton(FvTr("Nicht senden"), this);
  cancel->setFixedSize(120, 34);
  FSend = new QPushButton(FvTr("Senden"), this);
  FSend->setFixedSize(120, 34);
  // Enter in the subject field triggers this button, but only while it is enabled.
  FSend->setDefault(true);
  row->addWidget(cancel);
  row->addSpacing(8);
  row->addWidget(FSend);
  layout->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FSend, &QPushButton::clicked, this, [this] { SendClicked(); });
  connect(FTitleEdit, &QLineEdit::textChanged, this, [this] { UpdateSend(); });
  connect(FText, &QPlainTextEdit::textChanged, this, [this] { UpdateSend(); });
  // The connections exist already, so setting a text updates the button through its signal. The
  // explicit call at the end is needed when both texts are empty: nothing changes then and no
  // signal comes.
  FTitleEdit->setText(ASubject);
  FText->setPlainText(ADescription);
  UpdateSend();
}

TfvFeedbackForm::~TfvFeedbackForm() = default;

QString TfvFeedbackForm::Intro() const { return FIntro->text(); }
QString TfvFeedbackForm::Hint() const { return FHint->text(); }

// Outer blanks do not count, so "  ab  " has length 2 and is too short. The limits are inclusive:
// a description of 10 or 10000 characters passes, 9 or 10001 does not.
bool TfvFeedbackForm::TestCanSend() const
{
  const qsizetype text = FText->toPlainText().trimmed().size();
  return FTitleEdit->text().trimmed().size() >= 4 && text >= 10 && text <= 10000;
}

void TfvFeedbackForm::UpdateSend() { FSend->setEnabled(TestCanSend()); }

void TfvFeedbackForm::TestSetTexts(const QString& ASubject, const QString& ADescription)
{
  FTitleEdit->setText(ASubject);
  FText->setPlainText(ADescription);
  UpdateSend();
}

bool TfvFeedbackForm::TestSend() { return Submit(false); }

// Fills FLastResult and FSent only after the work has ended. If the work throws, both keep their
// earlier values.
bool TfvFeedbackForm::Submit(bool AInBackground)
{
  // The fields are read here, on the UI thread; only the network call may leave it.
  const bool attach = FAttachBox && FAttachBox->isChecked();
  const int kind = int(FKind);
  const QString title = FTitleEdit->text().trimmed();
  const QString text = FText->toPlainText().trimmed();
  // With the box unticked, empty values are sent, but the form keeps the file, so ticking it again
  // before a retry still attaches it.
  const QString name = attach ? FAttachName : QString();
  const QString type = attach ? FAttachType : QString();
  const QByteArray bytes = attach ? FAttachment : QByteArray();
  TOmbRegSupportResult result;
  bool sent = false;
  // Captures the locals by reference, so the work must be finished before this method returns.
  auto work = [&] { sent = FvFeedbackSubmit(kind, title, text, FContext, name, type, bytes, result); };
  // A stalled network would freeze the window for the whole timeout.
  if (AInBackground) FvBusy(FvTr("Wird gesendet …"), work);
  else work();
  // Stored on failure too, because SendClicked takes the error message from it.
  FLastResult = result;
  FSent = sent;
  return FSent;
}

void TfvFeedbackForm::SendClicked()
{
  if (!TestCanSend()) return;
  // Disabled before the send so that a second click does not start another one.
  FSend->setEnabled(false);
  FHint->setText(FvTr("Wird gesendet …"));
  try {
    if (Submit(true)) {
      FvInfo(FLastResult.AlreadyExisted
                 ? FvTrFmt("Vielen Dank! Diese Meldung liegt bereits vor (Vorgang %s).", {FLastResult.TicketNo})
                 : FvTrFmt("Vielen Dank! Ihre Meldung wurde als Vorgang %s angelegt.", {FLastResult.TicketNo}));
      accept();
      return;
    }
    FHint->setText(FvTrFmt("Senden fehlgeschlagen: %s", {FLastResult.ErrorMessage}));
  } catch (const std::exception& e) {
    FHint->setText(FvTrFmt("Senden fehlgeschlagen: %s", {QString::fromUtf8(e.what())}));
  }
  // Reached after a refused send and after an exception alike; the success path has already
  // returned.
  FSend->setEnabled(true);
}

// A non-modal call returns false at once, since nothing has been sent yet. A modal call needs both
// conditions, because a test runner may answer Accepted without sending.
bool FvShowFeedbackDialog(TfvFeedbackKind AKind, const QString& ASubject, const QString& ADescription,
                          const QString& AContext, bool AModal, const QString& AAttachName, const QByteArray& AAttachment)
{
  auto* form = new TfvFeedbackForm(AKind, FvFeedbackCaption(AKind), IntroOf(AKind), ASubject, ADescription, AContext,
                                   AAttachName, AAttachment);
  if (!AModal) {
    // A non-modal form owns itself from here on. The modal branch uses a unique_ptr instead; both
    // together would delete the form twice.
    form->setAttribute(Qt::WA_DeleteOnClose);
    GOpen = form;
    form->show();
    return false;
  }
  const std::unique_ptr<TfvFeedbackForm> owned(form);
  return RunModal(*form) == QDialog::Accepted && form->Sent();
}

void FvShowCrashDialog(const QString& AClassName, const QString& AMessage, bool AModal)
{
  if (GCrashGuard) return;
  GCrashGuard = true;
  // The destructor clears the flag on every way out, including an exception.
  struct TGuard {
    ~TGuard() { GCrashGuard = false; }
  } guard;
  try {
    // Ends with a question and a line break, so the user can write right below it. In the German
    // wording both prefilled texts already reach the minimum lengths, so the report can be sent
    // without typing.
    const QString description = FvTrFmt("Fehlermeldung: %s", {AMessage}) + QStringLiteral("\n\n") +
                                FvTr("Was ich gerade getan habe:") + u'\n';
    auto* form = new TfvFeedbackForm(
        fbBug, FvTr("Unerwarteter Fehler"),
        FvTr("Folvane hat einen unerwarteten Fehler festgestellt. Bitte senden Sie uns die Meldung – gern mit einer "
             "kurzen Beschreibung, was Sie gerade getan haben. So können wir Folvane verbessern."),
        FvTrFmt("Fehler: %s", {AClassName}), description,
        FvFeedbackContext({QStringLiteral("exception_class"), AClassName}));
    if (AModal) {
      const std::unique_ptr<TfvFeedbackForm> owned(form);
      RunModal(*form);
    } else {
      form->setAttribute(Qt::WA_DeleteOnClose);
      GOpen = form;
      form->show();
    }
  } catch (...) {
    // a crash report must never raise a crash of its own
  }
}

TfvFeedbackForm* FvFeedbackDialog() { return GOpen.data(); }

void FvSetFeedbackRunner(TfvFeedbackRunner ARunner) { Runner() = std::move(ARunner); }
