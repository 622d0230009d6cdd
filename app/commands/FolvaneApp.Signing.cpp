/*
 * Carries the signature commands from the application document to the PDF engine. Signing,
 * validation data and time stamps go through FvReopenedCopy, hand the engine that copy and return
 * its bytes; verification and the new signature field use the document's own PDF. The field is
 * added inside FvInChange, since it alone alters the open document.
 */
#include "app/commands/FolvaneApp.Signing.h"

#include "app/document/FolvaneApp.Certs.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.Certs.h"

namespace {

}  // namespace

std::unique_ptr<TpdfDocument> FvReopenedCopy(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Appending to the bytes read keeps every earlier signature's byte range intact.
  const QByteArray bytes = pdf.OriginalData().isEmpty() ? pdf.SaveToBytes()
                                                        : pdf.SaveToBytes(TpdfSaveOptions::Incremental());
  // The saved bytes are opened like a file from outside, so the password has to go along.
  return TpdfDocument::LoadFromBytes(bytes, ADoc.Password());
}

QByteArray FvSignDocument(TfvDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions)
{
  const std::unique_ptr<TpdfDocument> copy = FvReopenedCopy(ADoc);
  return PdfSignDocument(*copy, ASigner, AOptions);
}

std::vector<TpdfSignatureInfo> FvVerifySignatures(TfvDocument& ADoc, bool AOnline)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Snapshots held for the whole run: a reload on the UI thread cannot pull them away.
  const TfvCertList trusted = FvTrustedCertificates();
  const TfvCertList intermediate = FvIntermediateCertificates();
  TpdfVerifyOptions options;
  // The options hold bare pointers: both lists must stay in scope until PdfVerifySignatures has
  // returned.
  options.Trusted = trusted.get();
  options.Extra = intermediate.get();
  if (AOnline) options.Http = FvHttp();
  return PdfVerifySignatures(pdf, options);
}

QByteArray FvAddLtv(TfvDocument& ADoc)
{
  const std::unique_ptr<TpdfDocument> copy = FvReopenedCopy(ADoc);
  const TfvCertList intermediate = FvIntermediateCertificates();
  // There is no offline variant here: the fetch function is handed over on each call.
  return PdfAddLtv(*copy, FvHttp(), intermediate.get());
}

QByteArray FvAddDocTimestamp(TfvDocument& ADoc, const QString& ATsaUrl)
{
  const std::unique_ptr<TpdfDocument> copy = FvReopenedCopy(ADoc);
  return PdfAddDocTimeStamp(*copy, ATsaUrl, FvHttp(), haSha256);
}

// The worst finding decides the line. One valid, one invalid and one unknown give "1 von 3
// Signaturen ungültig", without a word on the unknown one; two valid and one unknown give the last
// line with 3.
QString FvSignatureSummary(const std::vector<TpdfSignatureInfo>& AInfos)
{
  if (AInfos.empty()) return QString();
  int valid = 0, invalid = 0, unknown = 0;
  for (const TpdfSignatureInfo& i : AInfos) {
    switch (i.Validity) {
      case svValid: ++valid; break;
      case svInvalid: ++invalid; break;
      default: ++unknown; break;
    }
  }
  const int total = int(AInfos.size());
  if (invalid > 0) return FvTrFmt(QStringLiteral("Signiert: %d von %d Signaturen ungültig"), {invalid, total});
  // Neither invalid nor unknown entries are left here, so valid equals total.
  if (unknown == 0) return FvTrPlural(QStringLiteral("Signiert: alle %d Signaturen gültig"), valid, {valid});
  return FvTrPlural(QStringLiteral("Signiert: %d Signaturen, Identität nicht bei allen bestätigt"), total, {total});
}

QString FvAddSigField(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Looked up before the change opens: if this raises, FvInChange is never entered.
  pdf.GetPage(APage);
  return FvInChange(ADoc, [&] {
    return PdfAddSignatureField(pdf, APage, ARect, PdfUniqueSignatureFieldName(pdf, QStringLiteral("Signatur")));
  });
}
