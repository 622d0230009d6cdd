#pragma once
// The mail preparation: readies the HTML body of a message before the preparation core sees it.
// A second HTML document after the first is cut off, "cid:" references become inline "data:"
// URIs from the message's attachments, quoted-printable text that reached the HTML undecoded is
// repaired, UTF-32 placeholders of the upstream mail component are restored, and conditional
// comments go while the content meant for every reader stays. The steps never raise; the two
// entries pass on what the preparation core raises. Pure functions: any thread.

#include "html/load/FvHtml.PrepareCore.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

struct TMailViewerAttachmentDto {
  QString Id;
  QString MessageId;
  QString FileName;
  QString MimeType;
  int64_t SizeBytes = 0;
  QString StorageType;
  QString FilePath;
  QString ContentId;
  bool IsInline = false;
  QString ContentBase64;
};

struct TMailViewerMessageDto {
  QString Id;
  QString MailboxId;
  QString FolderId;
  QString MessageId;
  QString ServerItemId;
  QString FromDisplay;
  QString FromEmail;
  QString ToDisplay;
  QString CcDisplay;
  QString BccDisplay;
  QString Subject;
  QString ReceivedText;
  QString PreviewText;
  QString BodyPlain;
  QString BodyHtml;
  int64_t SizeBytes = 0;
  bool HasAttachments = false;
  bool IsUnread = false;
  bool RemoteImagesAllowed = false;
  QVector<TMailViewerAttachmentDto> Attachments;
};

// PrepareGenericHtml of the preprocessed text; options and script result are handed through.
QString PrepareMailHtml(const QString& AHtml, const TMailViewerMessageDto& AMessage,
                        const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AResult);
// PrepareGenericHtmlLenient of the preprocessed text, forms dropped.
QString PrepareMailHtmlLenient(const QString& AHtml, const TMailViewerMessageDto& AMessage);
QString PreprocessMailHtml(const QString& AHtml, const TMailViewerMessageDto& AMessage);

// The steps, in the order PreprocessMailHtml runs them (surrogate clean-up around them).
QString CutAtSecondDoctype(const QString& AHtml);
QString ResolveCidReferences(const QString& AHtml, const QVector<TMailViewerAttachmentDto>& AAttachments);
bool HasQuotedPrintableArtefacts(const QString& AHtml);
QString RepairQuotedPrintableArtefacts(const QString& AHtml);
QString RestoreUtf32Placeholders(const QString& AHtml);
QString RemoveConditionalComments(const QString& AHtml);

// UTF-8, or Windows-1252 byte by byte when the bytes are not clean UTF-8.
QString DecodeMailBytes(const QByteArray& ABytes);
bool IsHexDigitChar(QChar AChar);
bool IsAttributeNameChar(QChar AChar);
