#pragma once
// ---- The EU trusted list: qualified CAs and time-stamp authorities as trust anchors ----
// The list of trusted lists (LOTL) and every national list it points to are fetched, each
// list's enveloped XML signature is checked against the certificates announced for it (the
// program's one XML-signature verifier), and the certificates of the services that matter for
// signature validation are written as one PEM file, atomically, so a failed update keeps the
// old anchors. Headless; the caller's thread runs the whole update.

#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/sign/ombEInvoice.Sign.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// GET of an address; raises on a failed transfer or a status other than 200.
using TFvFetch = std::function<QByteArray(const QString& AUrl)>;

struct TFvEuTrustSettings {
  QString LotlUrl;
  // PEM text of the certificates the LOTL may be signed with.
  QString LotlSigningCerts;
  // The EU's published location; no built-in signing certificate (none is shipped), so an
  // update fails until the settings name the ones the EU publishes with the LOTL.
  static TFvEuTrustSettings Defaults();
  // The keys "eutl.lotlUrl" and "eutl.lotlSigningCerts" of the settings, else the defaults.
  static TFvEuTrustSettings FromSettings(const TfvSettings& ASettings);
};

// A fetch through Qt's network stack on a local event loop.
TFvFetch FvDefaultFetch();

// Writes the certificates to AFileName (replacing it atomically) and returns their number.
// AOnWritten runs after the file is in place (the trust reload). Raises when the LOTL cannot be
// fetched, read or verified, and "EU-Vertrauensliste ohne Zertifikate." for none.
int FvUpdateEuTrustList(const QString& AFileName, const TFvEuTrustSettings& ASettings, const TFvFetch& AFetch,
                        const std::function<void()>& AOnWritten = {});

// The pieces, for tests.
bool FvIsTrustedService(const QString& AType, const QString& AStatus);
struct TFvTrustPointer {
  QString Location;
  QStringList Certificates;  // Base64 DER of the list operator's certificates
};
void FvWalkTrustList(const TCNode* ANode, QList<TFvTrustPointer>& AQueue, QStringList& ACertificates, int ADepth = 0);
// The list's enveloped signature verifies and its certificate is one of AAllowed (Base64 DER).
bool FvTrustListSignatureOk(TCDoc& ADoc, const QStringList& AAllowed);
