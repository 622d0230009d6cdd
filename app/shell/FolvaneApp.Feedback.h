#pragma once
// The service side of feedback and crash reports: the kinds, the memory of the last commands,
// the machine-made context sent with a report, the attachment types and the hand-over to the
// maker's support service (operation "tickets" of FvServiceCall). The dialog lives in
// app/window (FolvaneApp.FeedbackForm.h).
//
// The command memory keeps only command names, never their arguments (file paths, metadata
// text). UI thread only, except FvFeedbackSubmit, which any thread may call. Nothing raises.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum TfvFeedbackKind { fbBug, fbIdea, fbWish };

struct TOmbRegSupportResult {
  bool Submitted = false;
  QString TicketId;
  QString TicketNo;
  QString TicketStatus;
  bool AlreadyExisted = false;
  QString ErrorCode;
  QString ErrorMessage;
  QString RequestId;
};

inline constexpr int kFvFeedbackCommandMemory = 12;
inline constexpr int64_t kFvFeedbackMaxAttachment = 10485760;

// Remembers the command (without its argument); keeps the last 12.
void FvFeedbackNoteCommand(const QString& ACommand);
QStringList FvFeedbackCommands();
void FvFeedbackForgetCommands();
QString FvFeedbackCaption(TfvFeedbackKind AKind);
// The context JSON: the fixed members, then the caller's name/value pairs (at most 30 members,
// values cut to 400 characters); beyond 4,000 characters "last_commands" is left out.
QString FvFeedbackContext(const QStringList& APairs = {});
// "application/pdf", "image/png", "image/jpeg" by extension (case ignored), else empty.
QString FvAttachmentContentType(const QString& AFileName);
// Hands the report to the support service; false with the reason in ErrorMessage (also when
// no service is configured).
bool FvFeedbackSubmit(int AKind, const QString& ASubject, const QString& ADescription, const QString& AContext,
                      const QString& AAttachName, const QString& AAttachType, const QByteArray& AAttachment,
                      TOmbRegSupportResult& AResult);
