#pragma once
// Password protection of an open document and encryption for certificate holders.
//
// Encrypting and decrypting save the changed PDF and read it back inside one change bracket,
// so the open document is what a save writes and one undo returns to the state before.
// Archive files (a PDF/A claim in the XMP) are refused before any change: the archive
// standards forbid encryption. Errors: Exception with German messages; engine errors pass
// through. Threads: one operation at a time per document.

#include "pdf/core/Folvane.Security.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TfvDocument;
class TpdfCertificate;

// AES-256 with the two passwords and the permissions; the user password becomes the
// document's password.
void FvEncrypt(TfvDocument& ADoc, const QString& AUserPassword, const QString& AOwnerPassword,
               TpdfPermissions APermissions);
// Removes the protection; the document's password becomes empty.
void FvDecrypt(TfvDocument& ADoc);
// The bytes of a copy encrypted for the certificates (AES-256); the open document stays as it
// was. "Keine Empfänger angegeben." without certificates.
QByteArray FvEncryptForRecipients(TfvDocument& ADoc, const std::vector<const TpdfCertificate*>& ACertificates,
                                  TpdfPermissions APermissions);
// Whether the document's XMP claims a PDF/A part.
bool FvClaimsPdfA(TfvDocument& ADoc);
