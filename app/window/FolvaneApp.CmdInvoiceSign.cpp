// The invoice actions that get no document: folder validation, signing an invoice XML file
// (XAdES or CAdES) and checking the signature of a signed invoice file.
#include "app/window/FolvaneApp.Main.h"

#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/shell/FolvaneApp.Busy.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "einvoice/sign/ombEInvoice.Sign.h"
#include "pdf/crypto/Folvane.CryptoCms.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// One settings key with two kinds of content: SignIdPreset reads it first as a list position and
// then as a certificate fingerprint, while RememberSignId writes only the fingerprint.
const QString kIdIndexKey = QStringLiteral("sign.idindex");

// Returns the complete content or throws; an empty file is no error and gives an empty array.
QByteArray ReadWholeFile(const QString& AFileName)
{
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {AFileName, file.errorString()}));
  QByteArray bytes = file.readAll();
  // readAll has no failure result of its own and hands back what it got so far, so without this
  // test a partly read invoice could be signed or checked as if it were whole.
  if (file.error() != QFileDevice::NoError)
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht lesen: %s", {AFileName, file.errorString()}));
  return bytes;
}

// The label doubles as the marker of the choice: InvoiceSignKinds offers it and SignInvoiceXml
// compares the answer with it, so both have to take it from here.
QString CadesKind() { return FvTr("CAdES (.p7m)"); }

}  // namespace

// --- Remembering the digital ID ---

QString TfvMainForm::SignIdFingerprint(const TpdfCertificate& ACert)
{
  // SHA-256 over the raw certificate bytes as 64 lowercase hex digits. SignIdPreset lowers the
  // stored text before searching, so the fingerprints it is given must be lowercase as well.
  return QString::fromLatin1(QCryptographicHash::hash(ACert.Raw(), QCryptographicHash::Sha256).toHex());
}

// Picks the preselected entry in falling priority: a stored position, the stored fingerprint among
// the store's certificates, the entry for an ID file, and finally the first entry. The store's
// entries have to come first in AList and in the order of AStoreFingerprints, because an index
// into one is returned as an index into the other.
int TfvMainForm::SignIdPreset(const QStringList& AList, const QStringList& AStoreFingerprints)
{
  // An empty list gives 0 rather than -1, because std::clamp needs an upper bound that is not
  // below the lower one.
  const int last = std::max(0, int(AList.size()) - 1);
  // A list position written by an earlier version is honoured until the next signing.
  const int oldIndex = FvSettings().GetInt(kIdIndexKey, -1);
  // A position from a longer list is pulled back to the end: a stored 5 with three entries gives
  // 2.
  if (oldIndex >= 0) return std::clamp(oldIndex, 0, last);
  const QString stored = FvSettings().GetString(kIdIndexKey, QString()).toLower();
  if (stored.isEmpty()) return 0;
  const int store = int(AStoreFingerprints.indexOf(stored));
  if (store >= 0) return store;
  // Not on a token: the last ID came from a file, which is the remembered one when listed.
  const int storeCount = int(AStoreFingerprints.size());
  // The file entry sits right behind the store's entries and is followed by at least one more.
  // With two fingerprints, a list of four presets index 2, while a list of three has no remembered
  // file and presets 0.
  return AList.size() > storeCount + 1 ? storeCount : 0;
}

void TfvMainForm::RememberSignId(const TpdfSigner& ASigner)
{
  // Writing the fingerprint replaces an old list position under the same key. A signer without a
  // certificate leaves the setting as it was, and saving the settings is left to the caller.
  if (ASigner.Certificate) FvSettings().SetString(kIdIndexKey, SignIdFingerprint(*ASigner.Certificate));
}

// --- Folder validation ---

void TfvMainForm::BatchValidateInvoices()
{
  QString folder;
  if (!FvSelectFolder(FvTr("Ordner mit Rechnungen wählen"), folder)) return;
  QString report;
  // The lambda fills report by reference and the panel reads it right afterwards, so the work must
  // be finished when FvBusy returns. The two counters are only passed because the call wants them;
  // the panel shows the report text alone.
  FvBusy(FvTr("Ordner prüfen"), [&] {
    int valid = 0, count = 0;
    report = FvBatchValidateInvoices(folder, true, valid, count);
  });
  ShowTextPanel(FvTr("Ordnerprüfung"), report);
}

// --- Signing ---

QStringList TfvMainForm::InvoiceSignKinds(const QByteArray& AXml)
{
  // The format is told by case-sensitive text search over the whole file, not by parsing. The
  // order matters twice: Facturae wins if several names occur, and the first kind returned becomes
  // the preselected one in the dialog.
  const QString text = QString::fromUtf8(AXml);
  if (text.contains(u"facturae")) return {FvTr("XAdES-EPES (Facturae 3.1)")};
  if (text.contains(u"fatturapa") || text.contains(u"FatturaElettronica")) return {CadesKind(), FvTr("XAdES-BES")};
  return {FvTr("XAdES-BES")};
}

QString TfvMainForm::SignedInvoiceName(const QString& ASource, bool ACades, bool AFacturae)
{
  const QFileInfo info(ASource);
  // For "re.12.xml" the results are "re.12.xml.p7m" for CAdES, "re.12.xsig" for Facturae and
  // "re.12-signiert.xml" otherwise. CAdES keeps the old extension since it wraps the file as it
  // is.
  if (ACades) return info.fileName() + QStringLiteral(".p7m");
  if (AFacturae) return info.completeBaseName() + QStringLiteral(".xsig");
  return info.completeBaseName() + QStringLiteral("-signiert.xml");
}

void TfvMainForm::SignInvoiceXml()
{
  const QString title = FvTr("Rechnung signieren");
  QString source;
  if (!FvOpenFile(title, FvFilterXml(), source, false)) return;
  source = source.section(u'\n', 0, 0);
  const QByteArray xml = ReadWholeFile(source);
  const QStringList kinds = InvoiceSignKinds(xml);
  // Must stay the same test as in InvoiceSignKinds: the dialog offers the Facturae kind by that
  // one, and the signing options and file extension follow this one.
  const bool facturae = QString::fromUtf8(xml).contains(u"facturae");

  TSignIdChoice ids;
  std::vector<TfvField> fields{TfvField::Choice(FvTr("Digitale ID"), ids.List(), ids.Preset()),
                               TfvField::Password(FvTr("Kennwort der ID-Datei")),
                               TfvField::Choice(FvTr("Signaturart"), kinds, kinds.first())};
  if (!FvAsk(title, fields)) return;

  TpdfSigner signer;
  if (!ids.Signer(fields[0].Value, fields[1].Value, signer)) return;
  if (!signer.Certificate) throw Exception(FvTr("Digitale ID ohne Schlüssel oder Zertifikat."));
  // Stored and saved before signing, so the chosen ID is preset next time even if signing fails or
  // the save dialog is cancelled.
  RememberSignId(signer);
  FvSettings().Save();

  const bool cades = fields[2].Value == CadesKind();
  const TeiSigner eiSigner{signer.Certificate, signer.Chain, signer.Sign};
  QByteArray signedBytes;
  // The signature is made in memory before a target is asked for; cancelling the save dialog
  // discards it and leaves the source untouched.
  FvBusy(title, [&] {
    if (cades) signedBytes = EiSignCades(xml, eiSigner);
    else signedBytes = EiSignXml(xml, eiSigner, facturae ? TeiXadesOptions::Facturae() : TeiXadesOptions::Bes());
  });

  QString target;
  if (!FvSaveFile(FvTr("Signierte Rechnung speichern"), FvFilterAll(), SignedInvoiceName(source, cades, facturae), target))
    return;
  if (QString reason; !FvTryWriteFileAtomic(target, signedBytes, &reason))
    throw Exception(FvTrFmt("Die Datei „%s“ konnte nicht gespeichert werden: %s", {target, reason}));
  const QString name = QFileInfo(target).fileName();
  if (cades) {
    FvInfo(FvTrFmt("Die Rechnung wurde mit CAdES signiert und als „%s“ gespeichert.", {name}));
    return;
  }
  // Checks the bytes in memory after they were written, so an invalid result changes the message
  // but does not take back the file. The CAdES branch has already returned without this check.
  const TeiSignatureCheck check = EiVerifyXmlSignature(signedBytes);
  FvInfo(FvTrFmt("Die Rechnung wurde signiert und als „%s“ gespeichert.", {name}) + kCrLf +
         (check.Valid ? FvTr("Kontrolle: Signatur gültig.") : FvTr("Kontrolle: Signatur ungültig!")));
}

// --- Checking ---

QString TfvMainForm::InvoiceSignatureText(const QByteArray& ABytes)
{
  const QString validText = FvTr("Die Signatur ist gültig, der Inhalt unverändert.");
  const QString invalidText = FvTr("Die Signatur ist ungültig oder der Inhalt wurde verändert.");
  // Content that can be taken out of a CAdES envelope decides the branch; everything else is
  // treated as XML.
  if (!EiCadesContent(ABytes).isEmpty()) {
    QByteArray der = ABytes;
    // 0x30 is the DER tag of a SEQUENCE, with which a binary CMS message starts. Any other first
    // byte is taken as Base64 text, whose line breaks and blanks are removed before decoding.
    if (static_cast<uint8_t>(der[0]) != 0x30) {
      QByteArray text = der;
      text.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
      der = QByteArray::fromBase64(text);
    }
    TpdfCms cms(der);
    // Null when none of the embedded certificates belongs to the signer. The && chain below then
    // stops before using it, and the text reports an invalid signature without a name.
    const TpdfCertificate* signerCert = cms.FindSigner(cms.Certificates());
    // CAdES needs signed attributes: without them no digest of the content is signed as such.
    const bool valid = signerCert && cms.HasSignedAttributes() && cms.VerifySignature(signerCert) &&
                       cms.DigestMatches(cms.HashContent(cms.EContent()));
    QString text = FvTr("CAdES-Signatur (.p7m)") + kCrLf;
    if (signerCert) text += FvTr("Unterzeichner") + QStringLiteral(": ") + signerCert->DisplayName() + kCrLf;
    // A time of 0 counts as not given and leaves the line out; otherwise it is shown in local
    // time.
    if (cms.SigningTime() > 0)
      text += FvTr("Zeitpunkt") + QStringLiteral(": ") +
              FvDateTimeToQt(cms.SigningTime()).toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + kCrLf;
    return text + (valid ? validText : invalidText);
  }
  const TeiSignatureCheck check = EiVerifyXmlSignature(ABytes);
  // Keeps an unsigned file apart from one whose signature is present but invalid.
  if (!check.Found) return FvTr("Die Datei enthält keine XML-Signatur.");
  QString text = FvTr("XML-Signatur (XAdES)") + kCrLf;
  if (!check.Signer.isEmpty()) text += FvTr("Unterzeichner") + QStringLiteral(": ") + check.Signer + kCrLf;
  if (!check.SigningTime.isEmpty()) text += FvTr("Zeitpunkt") + QStringLiteral(": ") + check.SigningTime + kCrLf;
  if (!check.PolicyId.isEmpty()) text += FvTr("Signaturrichtlinie") + QStringLiteral(": ") + check.PolicyId + kCrLf;
  text += check.Valid ? validText : invalidText;
  if (!check.Valid && !check.Messages.isEmpty()) text += kCrLf + check.Messages.join(kCrLf);
  return text;
}

void TfvMainForm::CheckInvoiceSignature()
{
  QString file;
  if (!FvOpenFile(FvTr("Signatur prüfen"),
                  FvTr("Signierte Rechnungen") + QStringLiteral(" (*.xml;*.xsig;*.p7m)|*.xml;*.xsig;*.p7m|") + FvFilterAll(),
                  file, false))
    return;
  FvInfo(InvoiceSignatureText(ReadWholeFile(file.section(u'\n', 0, 0))));
}
