#pragma once
// Signature operations on a document: signing, long-term validation data and document time
// stamps work on a copy re-opened from an incremental save, so earlier signatures keep
// covering their revisions, and return the complete new file; the open document stays as it
// was. Verification reads the open document and changes nothing.
//
// Errors of the signing engine, the fetch function and the time-stamp authority reach the
// caller unchanged. Threads: any; callers run them under the busy service.

#include "pdf/crypto/Folvane.Signature.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TfvDocument;
class TpdfDocument;

// The document's PDF saved (incrementally when it was read from bytes, else in full) and
// opened again with its password; owned by the caller.
std::unique_ptr<TpdfDocument> FvReopenedCopy(TfvDocument& ADoc);
QByteArray FvSignDocument(TfvDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions);
// Against the application's trusted and intermediate lists; the network only when AOnline.
std::vector<TpdfSignatureInfo> FvVerifySignatures(TfvDocument& ADoc, bool AOnline);
QByteArray FvAddLtv(TfvDocument& ADoc);
QByteArray FvAddDocTimestamp(TfvDocument& ADoc, const QString& ATsaUrl);
// An empty signature field on APage at ARect, named "Signatur" made unique; its name.
QString FvAddSigField(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect);
// One line for the status bar and messages; empty without entries.
QString FvSignatureSummary(const std::vector<TpdfSignatureInfo>& AInfos);
