#pragma once
// ---- Documents encrypted for certificates (Adobe.PubSec, adbe.pkcs7.s5) ----
// Encrypting for recipients' RSA certificates, and opening such documents through pdf/core's
// certificate hook with the registered recipient decryptors (digital IDs). The decryptor list
// and the hook are process-wide; they are changed and read under a lock, and decryptors run
// outside it, so documents may open on any thread while the window registers an ID.

#include "pdf/crypto/Folvane.CryptoX509.h"
#include "pdf/core/Folvane.Security.h"

#include <functional>

class TpdfDocument;

// The content-encryption key for the recipient named by issuer and serial, or empty bytes
// when that is not this decryptor's certificate.
using TpdfRecipientDecrypt =
    std::function<QByteArray(const QByteArray& AIssuerRaw, const TpdfBig& ASerial, const QByteArray& AEncryptedKey)>;

// The next saves of ADocument write it encrypted (AES-256) for these recipients. Raises
// EpdfCrypto "Keine Empfänger angegeben." without recipients, and the RSA error for a
// certificate without an RSA key; the document is then unchanged.
void PdfEncryptForRecipients(TpdfDocument& ADocument, const QList<const TpdfCertificate*>& ARecipients,
                             TpdfPermissions APermissions);
// Appends the decryptor and installs the handler on pdf/core's hook.
void PdfRegisterRecipientDecrypt(TpdfRecipientDecrypt ADecrypt);
// Registers a decryptor for this digital ID (certificate and its RSA key).
void PdfUsePubSecIdentity(const TpdfCertificate& ACertificate, const TpdfPrivateKey& AKey);
// Empties the list and clears the hook.
void PdfClearRecipientDecryptors();

// One recipient structure: an EnvelopedData of AContent for the certificate.
QByteArray PdfBuildRecipient(const TpdfCertificate& ACertificate, const QByteArray& AContent);
// The content of one recipient string opened with ADecrypt; empty when it has no key for it.
// Raises on malformed data and unsupported content encryption.
QByteArray PdfOpenRecipient(const QByteArray& ARecipient, const TpdfRecipientDecrypt& ADecrypt);
// The handler put on the hook: file key and P from the first decryptor that opens one of the
// Encrypt dictionary's recipient strings.
bool PdfPubSecHandler(TpdfDict* AEncrypt, QByteArray& AKey, int32_t& AP);
