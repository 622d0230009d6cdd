/*
 * Sets or removes password protection on an open document and produces copies encrypted for
 * certificate holders. The password functions change the live PDF and reload the document from its
 * saved bytes; the certificate function works on a separately loaded copy.
 */
#include "app/commands/FolvaneApp.DocSecurity.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <memory>

namespace {

void RefuseArchive(TfvDocument& ADoc)
{
  if (FvClaimsPdfA(ADoc)) throw Exception(FvTr("PDF/A-Dateien (z. B. ZUGFeRD) dürfen nicht verschlüsselt werden."));
}

}  // namespace

bool FvClaimsPdfA(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Without a catalog no metadata is read, and the document counts as making no claim.
  if (!pdf.Catalog()) return false;
  TpdfMetadata meta;
  meta.Load(pdf);
  return meta.PdfAPart > 0;
}

void FvEncrypt(TfvDocument& ADoc, const QString& AUserPassword, const QString& AOwnerPassword,
               TpdfPermissions APermissions)
{
  // Every archive claim counts, not only hybrid invoices: an encrypted file that still claims
  // PDF/A is invalid.
  RefuseArchive(ADoc);
  FvInChange(ADoc, [&] {
    TpdfDocument& pdf = FvPdfOf(ADoc);
    pdf.SetEncryption(AUserPassword, AOwnerPassword, APermissions);
    // The bytes just saved need the user password to open. Nothing uses pdf after this call, as a
    // reload may replace the object behind it.
    ADoc.ReloadFrom(pdf.SaveToBytes(), AUserPassword);
  });
}

void FvDecrypt(TfvDocument& ADoc)
{
  FvInChange(ADoc, [&] {
    TpdfDocument& pdf = FvPdfOf(ADoc);
    pdf.RemoveEncryption();
    ADoc.ReloadFrom(pdf.SaveToBytes(), QString());
  });
}

QByteArray FvEncryptForRecipients(TfvDocument& ADoc, const std::vector<const TpdfCertificate*>& ACertificates,
                                  TpdfPermissions APermissions)
{
  RefuseArchive(ADoc);
  // The saved bytes still carry the document's own protection, hence its password here.
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(ADoc.SaveToBytes(), ADoc.Password());
  QList<const TpdfCertificate*> list;
  // Only pointers are copied; the certificates stay the caller's and must outlive the call below.
  for (const TpdfCertificate* c : ACertificates) list.append(c);
  PdfEncryptForRecipients(*copy, list, APermissions);
  return copy->SaveToBytes();
}
