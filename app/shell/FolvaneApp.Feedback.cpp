/*
 * Remembers the latest command names, describes the running program as JSON text and sends a
 * report to the support service. The context is built separately and handed to FvFeedbackSubmit as
 * a finished string, so it travels as text inside the request rather than as nested JSON. The
 * command list is shared by the whole process and has no lock. A report counts as submitted only
 * when the service's answer carries a ticket number.
 */
#include "app/shell/FolvaneApp.Feedback.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QFileInfo>
#include <QSysInfo>

namespace {

QStringList& Commands()
{
  static QStringList commands;
  return commands;
}

// Accepts a number as well as a string, so an identifier may arrive in either form; a missing
// member gives an empty text.
QString Text(const TFvJsonValue& AObject, const char* AKey)
{
  const TFvJsonValue* v = AObject.Find(QString::fromLatin1(AKey));
  if (!v) return QString();
  return v->IsNumber() ? v->NumberText() : v->AsString();
}

}  // namespace

// "open:/home/a.pdf" is remembered as "open". Repeated commands are kept, and the oldest go first
// once the limit is exceeded.
void FvFeedbackNoteCommand(const QString& ACommand)
{
  // Arguments carry file paths and document text: only the command itself is kept.
  Commands().append(ACommand.section(u':', 0, 0));
  while (Commands().size() > kFvFeedbackCommandMemory) Commands().removeFirst();
}

QStringList FvFeedbackCommands() { return Commands(); }
void FvFeedbackForgetCommands() { Commands().clear(); }

QString FvFeedbackCaption(TfvFeedbackKind AKind)
{
  switch (AKind) {
    case fbIdea: return FvTr(QStringLiteral("Idee senden"));
    case fbWish: return FvTr(QStringLiteral("Wunsch senden"));
    // Every kind other than idea and wish is captioned as an error report.
    default: return FvTr(QStringLiteral("Fehler melden"));
  }
}

QString FvFeedbackContext(const QStringList& APairs)
{
  TFvJsonWriteOptions options;
  options.AsciiOnly = true;
  TFvJsonValue o = [&] {
    TFvJsonValue o = TFvJsonValue::Object();
    o.Add(QStringLiteral("app"), TFvJsonValue::String(QStringLiteral("Folvane")));
    o.Add(QStringLiteral("app_version"), TFvJsonValue::String(QString::fromLatin1(kFvProductVersion)));
    o.Add(QStringLiteral("os"), TFvJsonValue::String(QSysInfo::prettyProductName() + QStringLiteral(" (") +
                                                     QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() + u')'));
    o.Add(QStringLiteral("ui_language"), TFvJsonValue::String(FvLanguageCurrent()));
    o.Add(QStringLiteral("theme"), TFvJsonValue::String(FvThemeIstDunkel() ? QStringLiteral("dark") : QStringLiteral("light")));
    if (!Commands().isEmpty())
      o.Add(QStringLiteral("last_commands"), TFvJsonValue::String(Commands().join(u' ')));
    // APairs alternates name and value; a last name without a value is ignored.
    for (qsizetype i = 0; i + 1 < APairs.size(); i += 2) {
      // The limit of 30 includes the fixed members: five, or six with the commands, which leaves
      // room for 25 or 24 pairs.
      if (APairs[i].isEmpty() || o.Members().size() >= 30) continue;
      o.Add(APairs[i], TFvJsonValue::String(APairs[i + 1].left(400)));
    }
    return o;
  }();
  QString text = QString::fromUtf8(FvJsonWrite(o, options));
  // The commands are the part given up for length. The member is removed and the object written
  // again, because cutting the finished text would break the JSON.
  if (text.size() > 4000 && o.RemoveFirst(QStringLiteral("last_commands"))) text = QString::fromUtf8(FvJsonWrite(o, options));
  return text;
}

// Decided by the extension alone, in any case: "Scan.JPG" is image/jpeg. The content is not looked
// at, and an empty result means that the type is not one of these.
QString FvAttachmentContentType(const QString& AFileName)
{
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext == u"pdf") return QStringLiteral("application/pdf");
  if (ext == u"png") return QStringLiteral("image/png");
  if (ext == u"jpg" || ext == u"jpeg") return QStringLiteral("image/jpeg");
  return QString();
}

bool FvFeedbackSubmit(int AKind, const QString& ASubject, const QString& ADescription, const QString& AContext,
                      const QString& AAttachName, const QString& AAttachType, const QByteArray& AAttachment,
                      TOmbRegSupportResult& AResult)
{
  // Cleared first, so that no ticket data of an earlier call survives a failure.
  AResult = TOmbRegSupportResult();
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), TFvJsonValue::String(QStringLiteral("folvane")));
  body.Add(QStringLiteral("kind"), TFvJsonValue::Number(int64_t(AKind)));
  body.Add(QStringLiteral("subject"), TFvJsonValue::String(ASubject));
  body.Add(QStringLiteral("description"), TFvJsonValue::String(ADescription));
  body.Add(QStringLiteral("context"), TFvJsonValue::String(AContext));
  // The name decides whether there is an attachment: without one, AAttachment is not sent, even if
  // it holds data.
  if (!AAttachName.isEmpty()) {
    TFvJsonValue a = TFvJsonValue::Object();
    // Only the file name goes out, not the folders of the user's machine.
    a.Add(QStringLiteral("name"), TFvJsonValue::String(QFileInfo(AAttachName).fileName()));
    a.Add(QStringLiteral("content_type"), TFvJsonValue::String(AAttachType));
    // Base64 makes four characters of every three bytes, so the request grows by about a third
    // over the file.
    a.Add(QStringLiteral("data_base64"), TFvJsonValue::String(QString::fromLatin1(AAttachment.toBase64())));
    body.Add(QStringLiteral("attachment"), std::move(a));
  }
  TFvJsonWriteOptions options;
  options.AsciiOnly = true;
  const TfvServiceAnswer answer =
      FvServiceCall(FvMakerConfig().SupportServiceUrl, QStringLiteral("tickets"), FvJsonWrite(body, options));
  if (!answer.Success) {
    AResult.ErrorCode = answer.Code;
    // Falls back to the code, so that the caller has something to show when the service sent no
    // message.
    AResult.ErrorMessage = answer.Message.isEmpty() ? answer.Code : answer.Message;
    return false;
  }
  // An answer that cannot be parsed is not reported here; it leaves TicketNo empty, and the check
  // below turns that into the error.
  try {
    const TFvJsonValue r = FvJsonParse(answer.Text);
    AResult.TicketId = Text(r, "ticket_id");
    AResult.TicketNo = Text(r, "ticket_no");
    AResult.TicketStatus = Text(r, "ticket_status");
    AResult.RequestId = Text(r, "request_id");
    const TFvJsonValue* existed = r.Find(QStringLiteral("already_existed"));
    // A missing member means that the ticket is new.
    AResult.AlreadyExisted = existed && existed->AsBool();
  } catch (const EFvJsonError&) {
  }
  if (AResult.TicketNo.isEmpty()) {
    AResult.ErrorMessage = QStringLiteral("ungültige Antwort des Dienstes");
    return false;
  }
  AResult.Submitted = true;
  return true;
}
