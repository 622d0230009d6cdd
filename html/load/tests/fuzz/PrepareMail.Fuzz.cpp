// libFuzzer harness of the mail preparation: the first line of the bytes names a Content-ID, the
// rest is the HTML body (UTF-8, lone surrogates and NULs as they come). The message carries an
// attachment under that id with the body's first bytes as content, one with a stored path only
// and one without content; the body goes through both mail entries and, prepared, through the
// visibility filter. Nothing may raise.
#include "html/load/FvHtml.PrepareMail.h"
#include "html/load/FvHtml.VisibilityFilter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QString Cid = Text.section(u'\n', 0, 0).left(200);
  const QString Html = Text.mid(Cid.size());

  TMailViewerMessageDto Message;
  TMailViewerAttachmentDto Inline;
  Inline.ContentId = Cid;
  Inline.MimeType = QStringLiteral("image/png");
  Inline.ContentBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size < 64 ? Size : 64)).toBase64());
  TMailViewerAttachmentDto Stored;
  Stored.ContentId = QLatin1Char('<') + Cid + QLatin1Char('>');
  Stored.FilePath = QStringLiteral("/tmp/stored.gif");
  TMailViewerAttachmentDto Empty;
  Empty.ContentId = Cid.left(3);
  Message.Attachments = {Inline, Stored, Empty};

  THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(Size % 2 ? 320.0f : 1024.0f);
  THtmlViewerJavaScriptResult Result;
  const QString Prepared = PrepareMailHtml(Html, Message, Options, Result);
  (void)PrepareMailHtmlLenient(Html, Message);
  (void)RepairQuotedPrintableArtefacts(Html);
  (void)ApplyViewportVisibilityFilter(Prepared, Options.ViewportWidth);
  return 0;
}
