/*
 * Edits the embedded files and the descriptive metadata of an open document, each edit inside
 * FvInChange. The two attachment edits call RefreshInvoice after the bracket has returned, so an
 * exception leaving the bracket skips the refresh. The metadata edit does not touch the invoice
 * view.
 */
#include "app/commands/FolvaneApp.DocAttach.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <QFileInfo>

namespace {

}  // namespace

QString FvAttachmentMime(const QString& AFileName)
{
  // Only the text after the last dot counts: "invoice.v2.XML" gives "xml", while a name without a
  // dot gives an empty suffix and ends at the general type.
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext == u"xml") return QStringLiteral("text/xml");
  if (ext == u"pdf") return QStringLiteral("application/pdf");
  if (ext == u"txt") return QStringLiteral("text/plain");
  if (ext == u"png") return QStringLiteral("image/png");
  if (ext == u"jpg" || ext == u"jpeg") return QStringLiteral("image/jpeg");
  if (ext == u"csv") return QStringLiteral("text/csv");
  return QStringLiteral("application/octet-stream");
}

void FvAddAttachment(TfvDocument& ADoc, const QString& AFileName, const QByteArray& AData, const QString& ADescription)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // The folder is dropped: "/tmp/in/invoice.xml" is embedded as "invoice.xml".
  const QString name = QFileInfo(AFileName).fileName();
  FvInChange(ADoc, [&] {
    PdfAddAttachment(pdf, name, AData, FvAttachmentMime(AFileName), ADescription, afrSupplement, true);
  });
  ADoc.RefreshInvoice();
}

void FvRemoveAttachment(TfvDocument& ADoc, const QString& AName)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  FvInChange(ADoc, [&] {
    if (!PdfRemoveAttachment(pdf, AName)) throw Exception(FvTrFmt("Anhang \"%s\" nicht gefunden.", {AName}));
  });
  ADoc.RefreshInvoice();
}

void FvSetMetadata(TfvDocument& ADoc, const QString& ATitle, const QString& AAuthor, const QString& ASubject,
                   const QString& AKeywords)
{
  FvInChange(ADoc, [&] {
    TpdfDocument& pdf = FvPdfOf(ADoc);
    TpdfMetadata meta;
    // Loading first carries over what the metadata holds besides these four fields, such as
    // PdfAPart, instead of saving defaults.
    meta.Load(pdf);
    meta.Title = ATitle;
    meta.Author = AAuthor;
    meta.Subject = ASubject;
    meta.Keywords = AKeywords;
    meta.Save(pdf, true);
  });
}
