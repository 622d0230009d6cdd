// The syntax rules of the CEN rule set that the model cannot see: counts and combinations of
// elements in the UBL or CII document itself (UBL-SR-*, CII-SR-*). They run on the parsed tree
// for every profile the CEN rules cover.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

namespace {

void Collect(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName, int ADepth,
             std::vector<const TeiXmlNode*>& AOut)
{
  if (!ANode || ADepth > EiXmlMaxDepth) return;
  for (const auto& c : ANode->Children()) {
    if (c->LocalName() == AName && c->NamespaceURI() == ANamespace) AOut.push_back(c.get());
    Collect(c.get(), ANamespace, AName, ADepth + 1, AOut);
  }
}

// Every descendant element with that name (document order).
std::vector<const TeiXmlNode*> Descendants(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName)
{
  std::vector<const TeiXmlNode*> out;
  Collect(ANode, ANamespace, AName, 0, out);
  return out;
}

void Fail(TeiValidationResult& AResult, const char* ARule, const char* AText, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString(),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

void CheckUbl(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString tax = QStringLiteral("PartyTaxScheme");
  for (const TeiXmlNode* p : Descendants(ARoot, EiNsUblCac, tax))
    if (!p->Find(EiNsUblCbc, QStringLiteral("CompanyID")) ||
        !EiXmlFind(p->Find(EiNsUblCac, QStringLiteral("TaxScheme")), EiNsUblCbc, QStringLiteral("ID")))
      Fail(AResult, "UBL-SR-53", "Zu einem Steuerschema (PartyTaxScheme) gehört eine Kennung (CompanyID).", p);
  int notes = 0;
  for (const TeiXmlNode* t : ARoot->FindAll(EiNsUblCac, QStringLiteral("PaymentTerms")))
    notes += int(t->FindAll(EiNsUblCbc, QStringLiteral("Note")).size());
  if (notes > 1) Fail(AResult, "UBL-SR-05", "Zahlungsbedingungen dürfen höchstens einmal angegeben sein.", ARoot);
  const TeiXmlNode* customer = EiXmlFind(ARoot->Find(EiNsUblCac, QStringLiteral("AccountingCustomerParty")), EiNsUblCac,
                                         QStringLiteral("Party"));
  int buyerIds = 0;
  for (const TeiXmlNode* p : customer ? customer->FindAll(EiNsUblCac, QStringLiteral("PartyIdentification"))
                                      : std::vector<TeiXmlNode*>())
    buyerIds += int(p->FindAll(EiNsUblCbc, QStringLiteral("ID")).size());
  if (buyerIds > 1) Fail(AResult, "UBL-SR-16", "Der Käufer darf nur eine Kennung haben.", customer);
}

void CheckCii(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const TeiXmlNode* transaction = ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  const TeiXmlNode* settlement = EiXmlFind(transaction, EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeSettlement"));
  if (settlement) {
    int taxPoints = 0;
    for (const TeiXmlNode* t : settlement->FindAll(EiNsCiiRam, QStringLiteral("ApplicableTradeTax")))
      taxPoints += int(t->FindAll(EiNsCiiRam, QStringLiteral("TaxPointDate")).size());
    if (taxPoints > 1) Fail(AResult, "CII-SR-461", "Nur ein Steuerdatum (TaxPointDate) ist erlaubt.", settlement);
  }
  QStringList dueCodes;
  for (const TeiXmlNode* t : Descendants(ARoot, EiNsCiiRam, QStringLiteral("ApplicableTradeTax")))
    for (const TeiXmlNode* c : t->FindAll(EiNsCiiRam, QStringLiteral("DueDateTypeCode")))
      if (!dueCodes.contains(c->Text())) dueCodes << c->Text();
  if (dueCodes.size() > 1) Fail(AResult, "CII-SR-462", "Nur ein Steuerfälligkeitscode (DueDateTypeCode) ist erlaubt.", settlement);
  QString firstMeans;
  bool first = true;
  for (const TeiXmlNode* m : Descendants(ARoot, EiNsCiiRam, QStringLiteral("SpecifiedTradeSettlementPaymentMeans")))
    for (const TeiXmlNode* c : m->FindAll(EiNsCiiRam, QStringLiteral("TypeCode"))) {
      if (first) {
        firstMeans = c->Text().simplified();
        first = false;
      } else if (c->Text().simplified() != firstMeans) {
        Fail(AResult, "CII-SR-467", "Alle Zahlungsarten (BT-81) müssen denselben Code haben.", c);
        return;
      }
    }
}

}  // namespace

void EiAddSyntaxFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) CheckUbl(root, AResult);
  else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) CheckCii(root, AResult);
}
