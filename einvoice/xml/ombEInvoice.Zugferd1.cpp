// ZUGFeRD 1.0 by translation to CII D16B names.
#include "einvoice/xml/ombEInvoice.Zugferd1.h"

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include <QHash>

namespace {

// Says on which level the copied element stands. EiZugferd1Copy switches to zcLineItem on entering
// a line item, and the whole subtree below inherits it. EiZugferd1Name needs it for one name that
// both levels share.
enum TZugferd1Context { zcDocument = 1, zcLineItem = 2 };

// The document namespace must match exactly, the other three by their stem. A URI that matches
// nothing comes back unchanged.
QString EiZugferd1Namespace(const QString& AUri)
{
  if (AUri == EiNsZugferd1) return EiNsCiiRsm;
  if (AUri.startsWith(EiNsStemRam)) return EiNsCiiRam;
  if (AUri.startsWith(EiNsStemUdt)) return EiNsCiiUdt;
  if (AUri.startsWith(EiNsStemQdt)) return EiNsCiiQdt;
  return AUri;
}

QString EiZugferd1Name(const QString& AName, const QString& AParentName, TZugferd1Context AContext)
{
  // Looked up by local name alone, without regard to namespace or parent. That works for the
  // agreement, delivery and settlement blocks because 1.0 already names them differently per
  // level: Applicable... in the header, Specified... in a line.
  static const QHash<QString, QString> kRenamed = {
      {QStringLiteral("CrossIndustryDocument"), QStringLiteral("CrossIndustryInvoice")},
      {QStringLiteral("SpecifiedExchangedDocumentContext"), QStringLiteral("ExchangedDocumentContext")},
      {QStringLiteral("HeaderExchangedDocument"), QStringLiteral("ExchangedDocument")},
      {QStringLiteral("SpecifiedSupplyChainTradeTransaction"), QStringLiteral("SupplyChainTradeTransaction")},
      {QStringLiteral("ApplicableSupplyChainTradeAgreement"), QStringLiteral("ApplicableHeaderTradeAgreement")},
      {QStringLiteral("ApplicableSupplyChainTradeDelivery"), QStringLiteral("ApplicableHeaderTradeDelivery")},
      {QStringLiteral("ApplicableSupplyChainTradeSettlement"), QStringLiteral("ApplicableHeaderTradeSettlement")},
      {QStringLiteral("SpecifiedSupplyChainTradeAgreement"), QStringLiteral("SpecifiedLineTradeAgreement")},
      {QStringLiteral("SpecifiedSupplyChainTradeDelivery"), QStringLiteral("SpecifiedLineTradeDelivery")},
      {QStringLiteral("SpecifiedSupplyChainTradeSettlement"), QStringLiteral("SpecifiedLineTradeSettlement")},
      {QStringLiteral("ApplicablePercent"), QStringLiteral("RateApplicablePercent")},
      {QStringLiteral("DeliveryNoteReferencedDocument"), QStringLiteral("DespatchAdviceReferencedDocument")},
  };
  // Referenced documents whose 1.0 ID is the D16B IssuerAssignedID.
  static const QStringList kIssuerParents = {
      QStringLiteral("BuyerOrderReferencedDocument"),   QStringLiteral("ContractReferencedDocument"),
      QStringLiteral("DeliveryNoteReferencedDocument"), QStringLiteral("AdditionalReferencedDocument"),
      QStringLiteral("CustomerOrderReferencedDocument"), QStringLiteral("InvoiceReferencedDocument"),
  };
  if (const auto it = kRenamed.constFind(AName); it != kRenamed.cend()) return *it;
  // The name is the same in header and line, so only the context can decide: inside a line item it
  // becomes SpecifiedTradeSettlementLineMonetarySummation, elsewhere the Header form.
  if (AName == u"SpecifiedTradeSettlementMonetarySummation")
    return AContext == zcLineItem ? QStringLiteral("SpecifiedTradeSettlementLineMonetarySummation")
                                  : QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation");
  // AParentName is the parent's name in the source tree, not the renamed one. That is why the list
  // holds DeliveryNoteReferencedDocument and not DespatchAdviceReferencedDocument.
  if (AName == u"ID" && kIssuerParents.contains(AParentName)) return QStringLiteral("IssuerAssignedID");
  return AName;
}

// Recursion follows the parsed tree, whose depth the parser limits.
void EiZugferd1Copy(const TeiXmlNode& ASource, TeiXmlNode& ATarget, TZugferd1Context AContext)
{
  for (const TeiXmlAttribute& a : ASource.Attributes())
    ATarget.SetAttr(EiZugferd1Namespace(a.NamespaceURI), a.LocalName, a.Value);
  ATarget.SetText(ASource.Text());
  for (const auto& child : ASource.Children()) {
    // Chosen before the child is named and passed on to its descendants; nothing switches it back
    // inside a line item.
    const TZugferd1Context context =
        child->LocalName() == u"IncludedSupplyChainTradeLineItem" ? zcLineItem : AContext;
    TeiXmlNode* copy = ATarget.Add(EiZugferd1Namespace(child->NamespaceURI()),
                                   EiZugferd1Name(child->LocalName(), ASource.LocalName(), context));
    EiZugferd1Copy(*child, *copy, context);
  }
}

}  // namespace

bool EiIsZugferd1(const TeiXmlDocument* ADocument)
{
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  return root && root->LocalName() == u"CrossIndustryDocument";
}

std::unique_ptr<TeiXmlDocument> EiZugferd1ToCii(const TeiXmlDocument& ADocument)
{
  // Also guarantees that the root dereferenced below exists.
  if (!EiIsZugferd1(&ADocument)) throw EeiXmlError(QStringLiteral("Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)"));
  auto doc = std::make_unique<TeiXmlDocument>();
  // The root gets its new name here because EiZugferd1Copy renames the children of the node it is
  // given, not that node.
  TeiXmlNode* root = doc->CreateRoot(EiNsCiiRsm, QStringLiteral("CrossIndustryInvoice"));
  EiZugferd1Copy(*ADocument.Root(), *root, zcDocument);
  return doc;
}

std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument& ADocument)
{
  // The converted tree is destroyed on return; only the invoice leaves this function.
  const std::unique_ptr<TeiXmlDocument> converted = EiZugferd1ToCii(ADocument);
  return EiReadCii(*converted);
}
