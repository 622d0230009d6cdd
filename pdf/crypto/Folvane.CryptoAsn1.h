#pragma once
// ASN.1: TpdfDer reads one element of a byte buffer (leniently: BER indefinite and
// non-minimal lengths and constructed strings are taken too); the Der* routines write DER and
// return complete encodings (tag, length, content). Malformed input raises EpdfAsn1, never
// anything else, and never reads outside the buffer or outside the enclosing element.
// Values only, no shared state: any thread may call.

#include "pdf/crypto/Folvane.CryptoBig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

FV_DECLARE_EXCEPTION(EpdfAsn1, Exception);

// How deeply indefinite-length elements and constructed strings may nest.
inline constexpr int kDerMaxDepth = 64;

struct TpdfDer {
  QByteArray FBuf;         // the whole buffer, shared (not copied) by every element of it
  int32_t FStart = 0;      // identifier byte
  int32_t FHeader = 0;     // identifier and length bytes
  int32_t FLen = 0;        // content bytes (indefinite: up to the end-of-contents bytes)
  bool FIndefinite = false;
  uint8_t FTag = 0;        // first identifier byte

  // The element at AOffset; raises EpdfAsn1.
  static TpdfDer Parse(const QByteArray& ABuf, int32_t AOffset);
  // Parse at offset 0; false instead of EpdfAsn1.
  static bool TryParse(const QByteArray& ABuf, TpdfDer& ADer);

  bool IsValid() const { return !FBuf.isEmpty(); }
  bool IsConstructed() const { return (FTag & 0x20) != 0; }
  bool IsContext(int ANumber) const { return (FTag & 0xC0) == 0x80 && (FTag & 0x1F) == ANumber; }
  // 31 for high tag numbers, which are skipped but not decoded.
  int TagNumber() const { return FTag & 0x1F; }
  int32_t TotalLength() const { return FHeader + FLen + (FIndefinite ? 2 : 0); }
  int32_t ContentOffset() const { return FStart + FHeader; }
  QByteArray Raw() const { return FBuf.mid(FStart, TotalLength()); }
  QByteArray Content() const { return FBuf.mid(ContentOffset(), FLen); }

  // Elements inside the content; each must end inside it.
  QList<TpdfDer> Children() const;
  int32_t Count() const;
  // Raises EpdfAsn1 "ASN.1: Element %d fehlt." beyond the last child.
  TpdfDer Child(int32_t AIndex) const;
  // The first child tagged [ANumber] (context class), itself, not unwrapped.
  bool FindContext(int ANumber, TpdfDer& AChild) const;
  // The first element inside the content.
  TpdfDer Inner() const;

  TpdfBig AsBig() const;
  int64_t AsInt() const;
  QString AsOid() const;
  bool AsBool() const { return FLen > 0 && FBuf[ContentOffset()] != 0; }
  QString AsString() const;
  // UTCTime or GeneralizedTime as a UTC date-time (FvRtl.DateTime).
  double AsTime() const;
  QByteArray AsBits() const;
  QByteArray AsOctets() const;

private:
  static TpdfDer ParseIn(const QByteArray& ABuf, int32_t AOffset, int32_t AEnd, int ADepth);
  QByteArray OctetsAt(int ADepth) const;
};

QByteArray DerLength(int64_t ALength);
QByteArray DerTlv(uint8_t ATag, const QByteArray& AContent);
QByteArray DerConcat(const QList<QByteArray>& AParts);
QByteArray DerSequence(const QList<QByteArray>& AItems);
// SET OF: the encodings sorted ascending (bytewise, a prefix first).
QByteArray DerSet(const QList<QByteArray>& AItems);
QByteArray DerInteger(const TpdfBig& AValue);
QByteArray DerInt64(int64_t AValue);
// Raises EpdfAsn1 "Ungültige OID %s" for text that is no OID.
QByteArray DerOid(const QString& AOid);
QByteArray DerNull();
QByteArray DerBoolean(bool AValue);
QByteArray DerOctetString(const QByteArray& AData);
QByteArray DerBitString(const QByteArray& AData);
QByteArray DerUtf8String(const QString& AText);
QByteArray DerPrintableString(const QString& AText);
QByteArray DerIa5String(const QString& AText);
QByteArray DerUtcTime(double AUtc);
QByteArray DerGeneralizedTime(double AUtc);
// UTCTime for the years 1950 to 2049, GeneralizedTime otherwise.
QByteArray DerTime(double AUtc);
// [ATag] constructed around AContent.
QByteArray DerExplicit(int ATag, const QByteArray& AContent);
// AEncoding retagged [ATag], keeping its primitive or constructed form.
QByteArray DerImplicit(int ATag, const QByteArray& AEncoding);
QByteArray DerAlgorithmId(const QString& AOid, bool AWithNull);
