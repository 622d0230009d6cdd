// The EU trusted-list update.

#include "app/certs/FolvaneApp.Certs.h"

#include "pdf/crypto/Folvane.Certs.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QSet>

namespace {

// Searches depth first in document order, starting with the node itself, and returns the first
// match. Names are compared without their namespace, so a prefix such as "tsl:" makes no
// difference. A null or non-element node gives null.
const TCNode* FindDescendant(const TCNode* ANode, const QString& ALocal)
{
  if (ANode == nullptr || ANode->Kind != ckElement) return nullptr;
  if (ANode->Local == ALocal) return ANode;
  for (const auto& c : ANode->Children)
    if (const TCNode* hit = FindDescendant(c.get(), ALocal)) return hit;
  return nullptr;
}

// Appends the Base64 text of every X509Certificate at or below the node, in document order and
// with duplicates, which FvUpdateEuTrustList drops later. A null node adds nothing, so a failed
// FindDescendant can be passed in directly.
void CollectCertificates(const TCNode* ANode, QStringList& ACerts)
{
  if (ANode == nullptr || ANode->Kind != ckElement) return;
  if (ANode->Local == u"X509Certificate") {
    QString t = EiNodeText(ANode);
    // Lists wrap their Base64 differently. Without the line breaks and spaces the same certificate
    // gives the same string, which the duplicate check on strings relies on.
    t.remove(u'\r').remove(u'\n').remove(u' ');
    ACerts.append(t);
  }
  for (const auto& c : ANode->Children) CollectCertificates(c.get(), ACerts);
}

// Trimming matters because types, states and locations are compared by their endings: "/granted"
// followed by a line break would not match.
QString Text(const TCNode* ANode) { return EiNodeText(ANode).trimmed(); }

}  // namespace

TFvEuTrustSettings TFvEuTrustSettings::Defaults()
{
  TFvEuTrustSettings s;
  s.LotlUrl = QStringLiteral("https://ec.europa.eu/tools/lotl/eu-lotl.xml");
  return s;
}

TFvEuTrustSettings TFvEuTrustSettings::FromSettings(const TfvSettings& ASettings)
{
  const TFvEuTrustSettings d = Defaults();
  TFvEuTrustSettings s;
  s.LotlUrl = ASettings.GetString(QStringLiteral("eutl.lotlUrl"), d.LotlUrl);
  s.LotlSigningCerts = ASettings.GetString(QStringLiteral("eutl.lotlSigningCerts"), d.LotlSigningCerts);
  return s;
}

// Both values must match by their ending, with letter case respected. A type ending in "/CA/QC"
// with a status ending in "/granted" passes; "/CA/PKC" fails whatever its status. "/TSA" does not
// cover "/TSA/QTST", so both are listed.
bool FvIsTrustedService(const QString& AType, const QString& AStatus)
{
  static const QStringList kTypes{QStringLiteral("/CA/QC"), QStringLiteral("/NationalRootCA-QC"), QStringLiteral("/TSA/QTST"),
                                  QStringLiteral("/TSA")};
  static const QStringList kStates{QStringLiteral("/granted"), QStringLiteral("/recognisedatnationallevel"),
                                   QStringLiteral("/undersupervision"), QStringLiteral("/accredited")};
  const auto ends = [](const QString& A, const QStringList& AList) {
    for (const QString& s : AList)
      if (A.endsWith(s)) return true;
    return false;
  };
  return ends(AType, kTypes) && ends(AStatus, kStates);
}

void FvWalkTrustList(const TCNode* ANode, QList<TFvTrustPointer>& AQueue, QStringList& ACertificates, int ADepth)
{
  // The depth limit bounds the recursion; elements nested deeper are skipped without an error.
  if (ANode == nullptr || ANode->Kind != ckElement || ADepth > kEiSignMaxDepth) return;
  if (ANode->Local == u"OtherTSLPointer") {
    const QString location = Text(FindDescendant(ANode, QStringLiteral("TSLLocation")));
    const QString mime = Text(FindDescendant(ANode, QStringLiteral("MimeType")));
    // Either sign of XML is enough: a type such as "application/vnd.etsi.tsl+xml" or an address
    // ending in ".xml". This leaves out PDF renditions of a list.
    if (!location.isEmpty() && (mime.endsWith(QStringLiteral("xml")) || location.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))) {
      TFvTrustPointer p;
      p.Location = location;
      // The plural container is tried first because an operator may announce several certificates;
      // searching for the singular element would yield only the first one.
      if (const TCNode* ids = FindDescendant(ANode, QStringLiteral("ServiceDigitalIdentities"))) CollectCertificates(ids, p.Certificates);
      else CollectCertificates(FindDescendant(ANode, QStringLiteral("ServiceDigitalIdentity")), p.Certificates);
      AQueue.append(p);
    }
    // No descent into a pointer: its certificates identify who may sign the next list and must not
    // end up among the trust anchors in ACertificates.
    return;
  }
  if (ANode->Local == u"TSPService") {
    const TCNode* info = FindDescendant(ANode, QStringLiteral("ServiceInformation"));
    if (info == nullptr) return;
    QString type, status;
    // Only direct children of ServiceInformation count, so the type and status belong to this
    // service's own entry.
    for (const auto& c : info->Children) {
      if (c->Kind != ckElement) continue;
      if (c->Local == u"ServiceTypeIdentifier") type = Text(c.get());
      else if (c->Local == u"ServiceStatus") status = Text(c.get());
    }
    if (!FvIsTrustedService(type, status)) return;
    for (const auto& c : info->Children)
      if (c->Kind == ckElement && c->Local == u"ServiceDigitalIdentity") CollectCertificates(c.get(), ACertificates);
    return;
  }
  for (const auto& c : ANode->Children) FvWalkTrustList(c.get(), AQueue, ACertificates, ADepth + 1);
}

// A valid signature alone only shows that the list matches the certificate it carries. The byte
// comparison with AAllowed ties it to the announced signer, so an empty AAllowed gives false.
bool FvTrustListSignatureOk(TCDoc& ADoc, const QStringList& AAllowed)
{
  TCNode* sig = EiFindChild(ADoc.Root, QLatin1String(kXmlDsigNs), QStringLiteral("Signature"));
  if (sig == nullptr) return false;
  std::unique_ptr<TpdfCertificate> cert;
  const TeiSignatureCheck r = EiVerifyParsedSignature(ADoc, sig, &cert);
  if (!r.Valid || cert == nullptr) return false;
  for (const QString& a : AAllowed)
    if (BytesEqual(QByteArray::fromBase64(a.toLatin1()), cert->Raw())) return true;
  return false;
}

TFvFetch FvDefaultFetch()
{
  // The program's one fetch function: http and https only, responses capped.
  const TpdfHttpFunc http = FvHttp();
  return [http](const QString& AUrl) { return http(AUrl, QString(), QByteArray()); };
}

int FvUpdateEuTrustList(const QString& AFileName, const TFvEuTrustSettings& ASettings, const TFvFetch& AFetch,
                        const std::function<void()>& AOnWritten)
{
  QList<TFvTrustPointer> queue;
  TFvTrustPointer lotl;
  lotl.Location = ASettings.LotlUrl;
  // The setting may hold several PEM certificates, and any of them may have signed the LOTL. They
  // become Base64 DER so that the LOTL passes the same check as the national lists.
  for (const QByteArray& der : PdfPemDecode(ASettings.LotlSigningCerts, QStringLiteral("CERTIFICATE")))
    lotl.Certificates.append(QString::fromLatin1(der.toBase64()));
  queue.append(lotl);
  QSet<QString> fetched;
  QStringList certs;
  // FvWalkTrustList appends to the queue during this loop, so it runs by index and re-reads the
  // size. The entry is copied because an append may move the elements.
  for (qsizetype i = 0; i < queue.size(); ++i) {
    const TFvTrustPointer p = queue[i];
    const QString key = p.Location.toLower();
    if (fetched.contains(key)) continue;
    // Marked before the fetch, so a failing address is not tried twice and lists that point at
    // each other cannot loop forever. The first pointer to an address decides which signers count.
    fetched.insert(key);
    try {
      std::unique_ptr<TCDoc> doc = EiParseSignXml(AFetch(p.Location));
      // Checked before the walk, so an unverified list adds neither pointers nor certificates.
      if (!FvTrustListSignatureOk(*doc, p.Certificates))
        throw Exception(QStringLiteral("Die Signatur der Vertrauensliste ist ungültig: %1").arg(p.Location));
      FvWalkTrustList(doc->Root, queue, certs);
    } catch (const Exception&) {
      // Entry 0 is the LOTL, without which nothing can be trusted, so its failure ends the update.
      // A failing national list only loses its own services.
      if (i == 0) throw;
    }
  }
  QSet<QString> taken;
  QString out;
  int count = 0;
  for (const QString& c : certs) {
    if (taken.contains(c)) continue;
    taken.insert(c);
    const QByteArray der = QByteArray::fromBase64(c.toLatin1());
    try {
      // Constructed only to see whether it parses; an unreadable certificate is dropped and the
      // rest are kept.
      TpdfCertificate cert(der);
    } catch (const Exception&) {
      continue;
    }
    out += PdfPemEncode(der, QStringLiteral("CERTIFICATE"));
    ++count;
  }
  // Raised before the write, so an empty result cannot replace the existing file.
  if (count == 0) throw Exception(QStringLiteral("EU-Vertrauensliste ohne Zertifikate."));
  FvWriteFileAtomic(AFileName, out.toLatin1());
  if (AOnWritten) AOnWritten();
  return count;
}
