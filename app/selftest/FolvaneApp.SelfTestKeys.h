#pragma once
// Throwaway P-256 key pairs of one self-test run, and the maker configuration replaced for a
// case: cases that check signed updates and signed models sign with a key of their own and
// install its public half through FvSetMakerConfig; the program ships no private key.

#include "app/shell/FolvaneApp.MakerServices.h"
#include "pdf/crypto/Folvane.CryptoBig.h"

#include <QByteArray>
#include <QString>

struct TfvTestKeyPair {
  TpdfBig D;         // the private scalar
  QByteArray Point;  // the public point X‖Y, 64 bytes

  // Base64 of the public key's SubjectPublicKeyInfo.
  QString SpkiBase64() const;
  // ECDSA over the SHA-256 of AData: DER, and raw r‖s.
  QByteArray SignDer(const QByteArray& AData) const;
  QByteArray SignRaw(const QByteArray& AData) const;
};

TfvTestKeyPair FvMakeTestKeyPair();

// The maker configuration replaced for a case and put back when it ends.
class TfvMakerConfigScope {
public:
  explicit TfvMakerConfigScope(const TfvMakerConfig& AConfig) : FSaved(FvMakerConfig()) { FvSetMakerConfig(AConfig); }
  ~TfvMakerConfigScope() { FvSetMakerConfig(FSaved); }
  TfvMakerConfigScope(const TfvMakerConfigScope&) = delete;
  TfvMakerConfigScope& operator=(const TfvMakerConfigScope&) = delete;

private:
  TfvMakerConfig FSaved;
};
