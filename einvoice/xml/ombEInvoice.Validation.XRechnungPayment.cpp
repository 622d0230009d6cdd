// The XRechnung payment rules that depend on which payment groups the document carries (BR-DE-23-b,
// -24-b, -25-a, -25-b, -30, -31). UBL and CII draw the direct-debit group differently: in UBL it is the
// payment mandate, in CII any of mandate reference, creditor identifier and debited account.
// The model cannot tell these apart, so the rules read the document along the official paths.
// The CII rule on a line's two price base quantities (BR-TMP-3) reads the document too: the model
// keeps one base quantity per line; so does the warning on external document locations that are
// no absolute URL (BR-TMP-2), which asks only supporting documents.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <QRegularExpression>

namespace {

// Accepts a null node, so the result of a lookup can be passed on without a test of its own.
bool Has(const TeiXmlNode* ANode, const QString& ANamespace, const char* AName)
{
  return ANode && ANode->Find(ANamespace, QString::fromLatin1(AName)) != nullptr;
}

// White space around the code is ignored, so " 58 " counts as "58". A missing code element reads
// as empty text and matches none of the listed codes.
bool CodeIn(const TeiXmlNode* ACode, std::initializer_list<const char*> ACodes)
{
  const QString code = ACode ? ACode->Text().simplified() : QString();
  return std::any_of(ACodes.begin(), ACodes.end(), [&](const char* c) { return code == QLatin1StringView(c); });
}

// The location is filled only when the node exists and knows its line; otherwise it stays empty.
// The message is read as UTF-8 because of its umlauts, while rule and term are plain Latin-1.
void Fail(TeiValidationResult& AResult, const char* ARule, const char* AText, const char* ATerm, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString::fromLatin1(ATerm),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

// The UBL and the CII check share these texts, so a rule reads the same in both syntaxes.
const char k23b[] = "Bei Überweisung dürfen BG-18 und BG-19 nicht angegeben sein.";
const char k24b[] = "Bei Kartenzahlung dürfen BG-17 und BG-19 nicht angegeben sein.";
const char k25a[] = "Bei Lastschrift muss BG-19 angegeben sein.";
const char k25b[] = "Bei Lastschrift dürfen BG-17 und BG-18 nicht angegeben sein.";
const char k30[] = "Zur Lastschrift (BG-19) gehört die Gläubiger-ID (BT-90).";
const char k31[] = "Zur Lastschrift (BG-19) gehört das belastete Konto (BT-91).";

// Works in two stages. The loop judges each payment means by its own children and notes whether a
// mandate and a debited account occur in one of them. After the loop, these notes decide the two
// rules that apply once to the whole document.
void CheckUbl(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  bool mandate = false, debitedAccount = false;
  for (const TeiXmlNode* means : ARoot->FindAll(cac, QStringLiteral("PaymentMeans"))) {
    const TeiXmlNode* code = means->Find(cbc, QStringLiteral("PaymentMeansCode"));
    // The forbidden groups are looked for inside the same payment means as the code. A card
    // account in one means does not disturb a credit transfer in another.
    if (CodeIn(code, {"30", "58"}) && (Has(means, cac, "CardAccount") || Has(means, cac, "PaymentMandate")))
      Fail(AResult, "BR-DE-23-b", k23b, "BG-18", means);
    if (CodeIn(code, {"48", "54", "55"}) && (Has(means, cac, "PayeeFinancialAccount") || Has(means, cac, "PaymentMandate")))
      Fail(AResult, "BR-DE-24-b", k24b, "BG-17", means);
    if (CodeIn(code, {"59"}) && !Has(means, cac, "PaymentMandate")) Fail(AResult, "BR-DE-25-a", k25a, "BG-19", means);
    if (CodeIn(code, {"59"}) && (Has(means, cac, "PayeeFinancialAccount") || Has(means, cac, "CardAccount")))
      Fail(AResult, "BR-DE-25-b", k25b, "BG-17", means);
    // Mandates are collected whatever the means code is, so BR-DE-30 and BR-DE-31 also apply to a
    // mandate under a code other than 59. One mandate with an account ID is enough for the
    // document.
    for (const TeiXmlNode* m : means->FindAll(cac, QStringLiteral("PaymentMandate"))) {
      mandate = true;
      debitedAccount = debitedAccount || EiXmlFind(m->Find(cac, QStringLiteral("PayerFinancialAccount")), cbc, QStringLiteral("ID"));
    }
  }
  // Without a mandate there is no direct-debit group, and so nothing that would need a creditor
  // identifier or an account.
  if (!mandate) return;
  bool creditorId = false;
  // UBL has no element of its own for the creditor identifier: it is a party identification whose
  // schemeID is exactly "SEPA". The flag is shared by both calls below, so the seller or the payee
  // may carry it.
  const auto sepaIn = [&](const TeiXmlNode* AParty) {
    for (const TeiXmlNode* p : EiXmlFindAll(AParty, cac, QStringLiteral("PartyIdentification")))
      for (const TeiXmlNode* id : p->FindAll(cbc, QStringLiteral("ID")))
        creditorId = creditorId || id->Attr(QStringLiteral("schemeID")) == u"SEPA";
  };
  sepaIn(EiXmlFind(ARoot->Find(cac, QStringLiteral("AccountingSupplierParty")), cac, QStringLiteral("Party")));
  sepaIn(ARoot->Find(cac, QStringLiteral("PayeeParty")));
  // These two findings point at the root, because the element they miss has no line.
  if (!creditorId) Fail(AResult, "BR-DE-30", k30, "BT-90", ARoot);
  if (!debitedAccount) Fail(AResult, "BR-DE-31", k31, "BT-91", ARoot);
}

// Mandate reference and creditor identifier stand in the settlement, once for all payment means,
// while the debited account belongs to a single means. The function therefore reads the first two
// before the loop and gathers the third inside it.
void CheckCii(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& ram = EiNsCiiRam;
  const TeiXmlNode* settlement =
      EiXmlFind(ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")), ram, QStringLiteral("ApplicableHeaderTradeSettlement"));
  // The rules below all read the settlement; without it there is nothing to judge.
  if (!settlement) return;
  bool mandateId = false;
  for (const TeiXmlNode* t : settlement->FindAll(ram, QStringLiteral("SpecifiedTradePaymentTerms")))
    mandateId = mandateId || Has(t, ram, "DirectDebitMandateID");
  const bool creditorId = Has(settlement, ram, "CreditorReferenceID");
  const auto debited = [&](const TeiXmlNode* AMeans) {
    return EiXmlFind(AMeans->Find(ram, QStringLiteral("PayerPartyDebtorFinancialAccount")), ram, QStringLiteral("IBANID")) != nullptr;
  };
  bool debitedAccount = false;
  for (const TeiXmlNode* means : settlement->FindAll(ram, QStringLiteral("SpecifiedTradeSettlementPaymentMeans"))) {
    debitedAccount = debitedAccount || debited(means);
    const TeiXmlNode* code = means->Find(ram, QStringLiteral("TypeCode"));
    // The two document-wide values count for every means, the account only for the means that
    // holds it. With a mandate reference in the terms, a means with code 58 fails BR-DE-23-b even
    // if it has no debited account itself.
    const bool directDebitHere = mandateId || creditorId || debited(means);
    if (CodeIn(code, {"30", "58"}) && (Has(means, ram, "ApplicableTradeSettlementFinancialCard") || directDebitHere))
      Fail(AResult, "BR-DE-23-b", k23b, "BG-18", means);
    if (CodeIn(code, {"48", "54", "55"}) && (Has(means, ram, "PayeePartyCreditorFinancialAccount") || directDebitHere))
      Fail(AResult, "BR-DE-24-b", k24b, "BG-17", means);
    if (CodeIn(code, {"59"}) && !directDebitHere) Fail(AResult, "BR-DE-25-a", k25a, "BG-19", means);
    // The bank elements count here too: a direct debit that names only the institution of one
    // side, without a creditor account, already breaks BR-DE-25-b.
    if (CodeIn(code, {"59"}) &&
        (Has(means, ram, "PayeePartyCreditorFinancialAccount") || Has(means, ram, "PayeeSpecifiedCreditorFinancialInstitution") ||
         Has(means, ram, "PayerSpecifiedDebtorFinancialInstitution") || Has(means, ram, "ApplicableTradeSettlementFinancialCard")))
      Fail(AResult, "BR-DE-25-b", k25b, "BG-17", means);
  }
  // One of the three values is enough for the direct-debit group to exist. This does not depend on
  // the means code, so the test comes after the loop, when debitedAccount is final.
  if (!mandateId && !creditorId && !debitedAccount) return;
  if (!((mandateId || debitedAccount) && creditorId)) Fail(AResult, "BR-DE-30", k30, "BT-90", ARoot);
  // Mandate reference and creditor identifier without an account satisfy BR-DE-30 and fail only
  // this rule. A mandate reference alone fails both.
  if (!((mandateId || creditorId) && debitedAccount)) Fail(AResult, "BR-DE-31", k31, "BT-91", ARoot);
}

// CII: where a line gives the base quantity at both the gross and the net price, the values
// agree, and so do their unit codes when both carry one.
void CheckCiiPriceBase(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // Gathers the base quantities of one kind of price over all agreements and prices of the line.
  // The pointers refer to nodes of the document and do not own them.
  const auto quantities = [](const TeiXmlNode* ALine, const char* APrice) {
    std::vector<const TeiXmlNode*> out;
    for (const TeiXmlNode* a : ALine->FindAll(EiNsCiiRam, QStringLiteral("SpecifiedLineTradeAgreement")))
      for (const TeiXmlNode* p : a->FindAll(EiNsCiiRam, QString::fromLatin1(APrice)))
        for (const TeiXmlNode* q : p->FindAll(EiNsCiiRam, QStringLiteral("BasisQuantity"))) out.push_back(q);
    return out;
  };
  for (const TeiXmlNode* line : EiXmlFindAll(ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")), EiNsCiiRam,
                                             QStringLiteral("IncludedSupplyChainTradeLineItem"))) {
    const auto gross = quantities(line, "GrossPriceProductTradePrice"), net = quantities(line, "NetPriceProductTradePrice");
    // With the quantity at only one of the two prices there is nothing to compare, and the line
    // passes.
    if (gross.empty() || net.empty()) continue;
    // The flags ask whether some pair of gross and net quantity agrees, not whether all pairs do.
    // With one quantity on each side, the usual case, this is a plain comparison.
    bool sameValue = false, grossUnit = false, netUnit = false, sameUnit = false;
    for (const TeiXmlNode* g : gross) {
      grossUnit = grossUnit || g->HasAttr(QStringLiteral("unitCode"));
      for (const TeiXmlNode* n : net) {
        // Values are compared as text, not as numbers.
        sameValue = sameValue || g->Text() == n->Text();
        sameUnit = sameUnit || (g->HasAttr(QStringLiteral("unitCode")) && n->HasAttr(QStringLiteral("unitCode")) &&
                                g->Attr(QStringLiteral("unitCode")) == n->Attr(QStringLiteral("unitCode")));
      }
    }
    for (const TeiXmlNode* n : net) netUnit = netUnit || n->HasAttr(QStringLiteral("unitCode"));
    // Units matter only if both sides have one: 1 with unit KGM against 1 without a unit passes, 1
    // KGM against 1 C62 is an error. Each line gives at most one finding.
    if (!sameValue || (grossUnit && netUnit && !sameUnit))
      AResult.Add(QStringLiteral("BR-TMP-3"), svError,
                  QStringLiteral("Die Basismenge des Brutto- und des Nettopreises (BT-149) muss mit ihrer Einheit übereinstimmen."),
                  QStringLiteral("BT-149"), line->Line() > 0 ? QStringLiteral("Zeile %1").arg(line->Line()) : QString());
  }
}

// An absolute URL: a scheme of two or more characters, then a colon.
bool AbsoluteUrl(const TeiXmlNode* AUri)
{
  static const QRegularExpression form(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]+:"));
  // A missing element counts as no URL. Callers that accept its absence must test for it first.
  return AUri && form.match(AUri->Text()).hasMatch();
}

// A warning, unlike the errors that Fail adds. The node must not be null, as its line is read
// directly; callers pass the element around the URL, which exists even when the URL itself does
// not.
void WarnLocation(const TeiXmlNode* ANode, TeiValidationResult& AResult)
{
  AResult.Add(QStringLiteral("BR-TMP-2"), svWarning,
              QStringLiteral("Der Ort des externen Dokuments (BT-124) muss eine absolute URL mit gültigem Schema sein."),
              QStringLiteral("BT-124"), ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

void CheckUblLocations(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  // An external reference without a URI element gets the warning too, since AbsoluteUrl is false
  // for null. An attachment without an external reference is passed over.
  for (const TeiXmlNode* r : ARoot->FindAll(EiNsUblCac, QStringLiteral("AdditionalDocumentReference")))
    for (const TeiXmlNode* a : r->FindAll(EiNsUblCac, QStringLiteral("Attachment")))
      for (const TeiXmlNode* e : a->FindAll(EiNsUblCac, QStringLiteral("ExternalReference")))
        if (!AbsoluteUrl(e->Find(EiNsUblCbc, QStringLiteral("URI")))) WarnLocation(e, AResult);
}

void CheckCiiLocations(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const TeiXmlNode* agreement =
      EiXmlFind(ARoot->Find(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction")), EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeAgreement"));
  for (const TeiXmlNode* r : EiXmlFindAll(agreement, EiNsCiiRam, QStringLiteral("AdditionalReferencedDocument"))) {
    const auto types = r->FindAll(EiNsCiiRam, QStringLiteral("TypeCode"));
    // Only documents with a type code of exactly "916" are asked, this being the code for
    // supporting documents. Other references, such as one to a tender, may have a location in any
    // form.
    if (std::none_of(types.begin(), types.end(), [](const TeiXmlNode* t) { return t->Text() == u"916"; })) continue;
    // Here a missing URIID is accepted, as the supporting document may be embedded or only named.
    // The test on uri makes this differ from the UBL check.
    if (const TeiXmlNode* uri = r->Find(EiNsCiiRam, QStringLiteral("URIID")); uri && !AbsoluteUrl(uri)) WarnLocation(r, AResult);
  }
}

}  // namespace

// These are the rules that CheckXRechnung also reports from the model, so a caller can pick out
// the findings that have a counterpart read from the document. BR-TMP-2 and BR-TMP-3 are not
// listed, as they exist only here. A payment rule added to both places needs its identifier in
// this list.
const QStringList& EiXRechnungPaymentRuleIds()
{
  static const QStringList ids{QStringLiteral("BR-DE-23-b"), QStringLiteral("BR-DE-24-b"), QStringLiteral("BR-DE-25-a"), QStringLiteral("BR-DE-25-b"),
                               QStringLiteral("BR-DE-30"), QStringLiteral("BR-DE-31")};
  return ids;
}

// Picks the checks by the root element and appends their findings to the result; what is already
// in there stays. A document without a root, or with a root of neither syntax, adds nothing.
void EiAddXRechnungPaymentFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) {
    CheckUbl(root, AResult);
    CheckUblLocations(root, AResult);
  } else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) {
    CheckCii(root, AResult);
    CheckCiiPriceBase(root, AResult);
    CheckCiiLocations(root, AResult);
  }
}
