// The rules of the XRechnung extension that read the document. Scheme rules (BR-DEX-04 to
// BR-DEX-08): in an extension invoice every scheme of a party, item, endpoint or delivery
// identifier comes from the XRechnung copies of ISO 6523 and the EAS list, extended by the DiGA
// codes XR01 to XR03; these lists differ from the CEN ones, so the CEN code-list rules do not
// cover them. Besides: the MIME codes of attachments (BR-DEX-01, XML allowed), one tax category
// per sub-invoice line (BR-DEX-03) and the parts of a third-party payment (BR-DEX-10 to -14).
// They run on the document, along the official paths.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <QSet>

#include <algorithm>

namespace {

// Kept apart from the two long lists because both sets below include these codes.
const char kDigaCodes[] = "XR01 XR02 XR03";
// The codes are split at blanks, so each piece of the literal but the last must end with one.
// Without it the compiler would join "0024" and "0025" to "00240025", and both codes would be
// lost. The numbers have gaps, for example at 0092 and 0103, so a range test cannot replace the
// list.
const char kIcdCodes[] =
    "0002 0003 0004 0005 0006 0007 0008 0009 0010 0011 0012 0013 0014 0015 0016 0017 0018 0019 0020 0021 0022 0023 0024 "
    "0025 0026 0027 0028 0029 0030 0031 0032 0033 0034 0035 0036 0037 0038 0039 0040 0041 0042 0043 0044 0045 0046 0047 "
    "0048 0049 0050 0051 0052 0053 0054 0055 0056 0057 0058 0059 0060 0061 0062 0063 0064 0065 0066 0067 0068 0069 0070 "
    "0071 0072 0073 0074 0075 0076 0077 0078 0079 0080 0081 0082 0083 0084 0085 0086 0087 0088 0089 0090 0091 0093 0094 "
    "0095 0096 0097 0098 0099 0100 0101 0102 0104 0105 0106 0107 0108 0109 0110 0111 0112 0113 0114 0115 0116 0117 0118 "
    "0119 0120 0121 0122 0123 0124 0125 0126 0127 0128 0129 0130 0131 0132 0133 0134 0135 0136 0137 0138 0139 0140 0141 "
    "0142 0143 0144 0145 0146 0147 0148 0149 0150 0151 0152 0153 0154 0155 0156 0157 0158 0159 0160 0161 0162 0163 0164 "
    "0165 0166 0167 0168 0169 0170 0171 0172 0173 0174 0175 0176 0177 0178 0179 0180 0183 0184 0185 0186 0187 0188 0189 "
    "0190 0191 0192 0193 0194 0195 0196 0197 0198 0199 0200 0201 0202 0203 0204 0205 0206 0207 0208 0209 0210 0211 0212 "
    "0213 0214 0215 0216 0217 0218 0219 0220 0221 0222 0223 0224 0225 0226 0227 0228 0229 0230 0231 0232 0233 0234 0235 "
    "0236 0237 0238 0239 0240 0241 0242 0243 0244";
// Neither list contains the other: 9930 is valid only for an electronic address, 0003 only for the
// other identifiers.
const char kEasCodes[] =
    "0002 0007 0009 0037 0060 0088 0096 0097 0106 0130 0135 0142 0147 0151 0154 0158 0170 0177 0183 0184 0188 0190 0191 "
    "0192 0193 0194 0195 0196 0198 0199 0200 0201 0202 0203 0204 0205 0208 0209 0210 0211 0212 0213 0215 0216 0217 0218 "
    "0219 0220 0221 0225 0230 0235 0240 0244 9910 9913 9914 9915 9918 9919 9920 9922 9923 9924 9925 9926 9927 9928 9929 "
    "9930 9931 9932 9933 9934 9935 9936 9937 9938 9939 9940 9941 9942 9943 9944 9945 9946 9947 9948 9949 9950 9951 9952 "
    "9953 9957 9959 AN AQ AS AU EM";

// Merges several blank-separated lists into one set. Empty parts are dropped, so an empty scheme
// is never a member and fails the lookup.
QSet<QString> CodeSet(std::initializer_list<const char*> ALists)
{
  QSet<QString> out;
  for (const char* list : ALists)
    for (const QString& code : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) out.insert(code);
  return out;
}

bool InIcd(const QString& AScheme)
{
  // The set is built at the first call and then reused, as the walk may ask for many identifiers.
  // Surrounding white space in the scheme is ignored, but case counts: " XR01 " is found, "xr01"
  // is not.
  static const QSet<QString> codes = CodeSet({kDigaCodes, kIcdCodes});
  return codes.contains(AScheme.simplified());
}

bool InEas(const QString& AScheme)
{
  static const QSet<QString> codes = CodeSet({kDigaCodes, kEasCodes});
  return codes.contains(AScheme.simplified());
}

// Built at the first use, not at every start of the program.
const QString& ExtensionId()
{
  // Callers compare the whole identifier for equality, so order and spelling of the parts matter.
  // An invoice with the plain XRechnung identifier does not match, as the last two parts are
  // missing there.
  static const QString id = EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30 + EiSpecConformant +
                            QStringLiteral("urn:xeinkauf.de:kosit:extension:xrechnung_3.0");
  return id;
}

// One pass over the tree that keeps the path from the root to the current node, so that a rule can
// ask where an identifier stands. Result is a reference and must outlive the walk. Cii chooses the
// set of rules and has to be set before Visit starts.
struct TWalk {
  TeiValidationResult& Result;
  bool Cii;
  std::vector<const TeiXmlNode*> Ancestors;

  // True at any distance above the node. The node itself is not in Ancestors while it is checked,
  // so it never counts as its own ancestor.
  bool Under(const QString& ANamespace, const char* AName) const
  {
    return std::any_of(Ancestors.begin(), Ancestors.end(), [&](const TeiXmlNode* n) {
      return n->LocalName() == QLatin1StringView(AName) && n->NamespaceURI() == ANamespace;
    });
  }
  bool ParentIs(const QString& ANamespace, const char* AName, size_t AUp = 1) const
  {
    // Guards the subtraction below, which would wrap around near the root. With three ancestors,
    // AUp = 1 reads index 2, the parent, and AUp = 2 reads index 1, the grandparent.
    if (Ancestors.size() < AUp) return false;
    const TeiXmlNode* p = Ancestors[Ancestors.size() - AUp];
    return p->LocalName() == QLatin1StringView(AName) && p->NamespaceURI() == ANamespace;
  }
  void Fail(const char* ARule, const char* AText, const TeiXmlNode* ANode)
  {
    Result.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString(),
               ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
  }

  void Check(const TeiXmlNode* ANode);
  void Visit(const TeiXmlNode* ANode)
  {
    // Bounds the recursion, and with it the use of the stack. Elements below this depth are not
    // checked.
    if (Ancestors.size() > size_t(EiXmlMaxDepth)) return;
    // Elements without a schemeID give no finding here: the rules judge a given scheme and do not
    // demand one.
    if (ANode->HasAttr(QStringLiteral("schemeID"))) Check(ANode);
    // The push comes after the check and is undone after the children. Siblings thus see the same
    // path, and a missing pop would make later elements look nested in this one.
    Ancestors.push_back(ANode);
    for (const auto& c : ANode->Children()) Visit(c.get());
    Ancestors.pop_back();
  }
};

const char kPartyText[] = "Das Schema der Kennung gehört nicht zur Liste ISO 6523 der XRechnung (mit XR01 bis XR03).";
const char kLegalText[] = "Das Schema der Registerkennung gehört nicht zur Liste ISO 6523 der XRechnung (mit XR01 bis XR03).";
const char kItemText[] = "Das Schema der Artikelkennung gehört nicht zur Liste ISO 6523 der XRechnung (mit XR01 bis XR03).";
const char kEndpointText[] = "Das Schema der elektronischen Adresse gehört nicht zur EAS-Liste der XRechnung (mit XR01 bis XR03).";
const char kDeliveryText[] = "Das Schema der Lieferortkennung gehört nicht zur Liste ISO 6523 der XRechnung (mit XR01 bis XR03).";

// Finds the kind of an identifier from its name and position, then looks its scheme up in the
// matching list. Elements that fit no branch are left alone, as their schemes belong to other
// rules.
void TWalk::Check(const TeiXmlNode* ANode)
{
  const QString scheme = ANode->Attr(QStringLiteral("schemeID"));
  const QString& name = ANode->LocalName();
  if (Cii) {
    if (ANode->NamespaceURI() != EiNsCiiRam) return;
    if (name == u"GlobalID") {
      // An identifier outside products and ship-to parties is taken for one of a party. Inside
      // them, the branches below require an exact parent, so what lies deeper in a product or at a
      // ship-to party of a single line gets no finding.
      if (!Under(EiNsCiiRam, "SpecifiedTradeProduct") && !Under(EiNsCiiRam, "ShipToTradeParty")) {
        if (!InIcd(scheme)) Fail("BR-DEX-04", kPartyText, ANode);
      } else if (ParentIs(EiNsCiiRam, "SpecifiedTradeProduct")) {
        if (!InIcd(scheme)) Fail("BR-DEX-06", kItemText, ANode);
      } else if (ParentIs(EiNsCiiRam, "ShipToTradeParty") && ParentIs(EiNsCiiRam, "ApplicableHeaderTradeDelivery", 2)) {
        if (!InIcd(scheme)) Fail("BR-DEX-08", kDeliveryText, ANode);
      }
    } else if (name == u"ID") {
      // Tax registrations are exempt because their schemes, such as VA for a VAT number, are not
      // in the ISO 6523 list. Any other ID with a schemeID falls under this rule.
      if (!Under(EiNsCiiRam, "SpecifiedTaxRegistration") && !InIcd(scheme)) Fail("BR-DEX-05", kLegalText, ANode);
    } else if (name == u"URIID" && ParentIs(EiNsCiiRam, "URIUniversalCommunication")) {
      if (!InEas(scheme)) Fail("BR-DEX-07", kEndpointText, ANode);
    }
    return;
  }
  if (ANode->NamespaceURI() != EiNsUblCbc) return;
  if (name == u"ID" && ParentIs(EiNsUblCac, "PartyIdentification")) {
    // The SEPA creditor identifier is written as a party identification in UBL and would fail the
    // lookup. The exception holds for seller and payee only; the same scheme on the buyer is an
    // error.
    const bool sepa = scheme.simplified() == u"SEPA" &&
                      (Under(EiNsUblCac, "AccountingSupplierParty") || Under(EiNsUblCac, "PayeeParty"));
    if (!InIcd(scheme) && !sepa) Fail("BR-DEX-04", kPartyText, ANode);
  } else if (name == u"CompanyID" && ParentIs(EiNsUblCac, "PartyLegalEntity")) {
    if (!InIcd(scheme)) Fail("BR-DEX-05", kLegalText, ANode);
  } else if (name == u"ID" && ParentIs(EiNsUblCac, "StandardItemIdentification")) {
    if (!InIcd(scheme)) Fail("BR-DEX-06", kItemText, ANode);
  } else if (name == u"EndpointID") {
    if (!InEas(scheme)) Fail("BR-DEX-07", kEndpointText, ANode);
  } else if (name == u"ID" && ParentIs(EiNsUblCac, "DeliveryLocation")) {
    if (!InIcd(scheme)) Fail("BR-DEX-08", kDeliveryText, ANode);
  }
}

const char kMimeText[] = "Der MIME-Code des Anhangs ist in der XRechnung-Erweiterung nicht zulässig.";

// Exact comparison, as "@mimeCode = '…'" does.
bool ExtensionMime(const TeiXmlNode* AObject)
{
  static const QStringList codes{QStringLiteral("application/pdf"), QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                 QStringLiteral("text/csv"),
                                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                                 QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), QStringLiteral("application/xml")};
  // An attachment without a mimeCode fails as well. Case and white space count: "application/PDF"
  // is not accepted.
  return AObject->HasAttr(QStringLiteral("mimeCode")) && codes.contains(AObject->Attr(QStringLiteral("mimeCode")));
}

// Gathers matching elements at any depth below the start node, which is not tested itself. Parents
// come before their children, so the list is in document order, and matches inside other matches
// are included. Results are appended to AOut, which is not cleared.
void Collect(const TeiXmlNode* ANode, const QString& ANamespace, const char* AName, int ADepth,
             std::vector<const TeiXmlNode*>& AOut)
{
  if (ADepth > EiXmlMaxDepth) return;
  for (const auto& c : ANode->Children()) {
    if (c->LocalName() == QLatin1StringView(AName) && c->NamespaceURI() == ANamespace) AOut.push_back(c.get());
    Collect(c.get(), ANamespace, AName, ADepth + 1, AOut);
  }
}

// Serves the checks outside the walk. Unlike TWalk::Fail it takes a ready QString; the node must
// not be null there either.
void Report(TeiValidationResult& AResult, const char* ARule, const QString& AText, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, AText, QString(),
              ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

void CheckAttachments(const TeiXmlNode* ARoot, const QString& ANamespace, const char* AName, TeiValidationResult& AResult)
{
  std::vector<const TeiXmlNode*> objects;
  Collect(ARoot, ANamespace, AName, 0, objects);
  for (const TeiXmlNode* o : objects)
    if (!ExtensionMime(o)) {
      Report(AResult, "BR-DEX-01", QString::fromUtf8(kMimeText), o);
      // Stops at the first attachment with a wrong code, so the rule gives one finding per
      // document, at the line of that attachment.
      return;
    }
}

// Sub-invoice lines and payments by third parties of a UBL extension invoice (not a credit note).
void CheckUblInvoice(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  std::vector<const TeiXmlNode*> subLines;
  Collect(ARoot, cac, "SubInvoiceLine", 0, subLines);
  // Looks at the Item children of each sub-line, where both no category and two categories are
  // wrong. A sub-line without an Item passes this rule. As nested sub-lines are collected too,
  // they are checked in the same way, and the first bad one ends the loop.
  for (const TeiXmlNode* l : subLines)
    if (std::any_of(l->Children().begin(), l->Children().end(), [&](const auto& item) {
          return item->LocalName() == u"Item" && item->NamespaceURI() == cac &&
                 item->FindAll(cac, QStringLiteral("ClassifiedTaxCategory")).size() != 1;
        })) {
      Report(AResult, "BR-DEX-03", QStringLiteral("Eine Unterposition braucht genau eine Steuerkategorie (BG-DEX-06)."), l);
      break;
    }

  // True if at least one element of that name has more than white space in it. An empty element
  // therefore counts as missing.
  const auto filled = [&](const TeiXmlNode* APayment, const char* AName) {
    const auto all = APayment->FindAll(cbc, QString::fromLatin1(AName));
    return std::any_of(all.begin(), all.end(), [](const TeiXmlNode* n) { return !n->Text().simplified().isEmpty(); });
  };
  const QStringList currencies = [&] {
    QStringList out;
    for (const TeiXmlNode* c : ARoot->FindAll(cbc, QStringLiteral("DocumentCurrencyCode"))) out << c->Text();
    return out;
  }();
  // Each payment is judged on its own and can break several rules at once, unlike the sub-lines
  // above, where one finding ends the search.
  for (const TeiXmlNode* p : ARoot->FindAll(cac, QStringLiteral("PrepaidPayment"))) {
    if (!filled(p, "ID"))
      Report(AResult, "BR-DEX-10", QStringLiteral("Eine Drittzahlung braucht ihre Art (BT-DEX-001)."), p);
    if (!filled(p, "PaidAmount"))
      Report(AResult, "BR-DEX-11", QStringLiteral("Eine Drittzahlung braucht ihren Betrag (BT-DEX-002)."), p);
    if (!filled(p, "InstructionID"))
      Report(AResult, "BR-DEX-12", QStringLiteral("Eine Drittzahlung braucht ihre Beschreibung (BT-DEX-003)."), p);
    const TeiXmlNode* amount = p->Find(cbc, QStringLiteral("PaidAmount"));
    const QString text = amount ? amount->Text() : QString();
    // Counts characters after the point, not the value: "12.50" has size 5 and dot 2, which leaves
    // 2 and passes, while "12.500" leaves 3 and fails. Without a point the result is -1 and the
    // rule does not apply.
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0 && text.size() - dot - 1 > 2)
      Report(AResult, "BR-DEX-13", QStringLiteral("Der Betrag einer Drittzahlung hat höchstens zwei Nachkommastellen."), p);
    // Stays false when the amount or its currencyID is missing, so a payment without an amount
    // breaks BR-DEX-14 in addition to BR-DEX-11. Currency codes are compared exactly.
    bool sameCurrency = false;
    for (const TeiXmlNode* a : p->FindAll(cbc, QStringLiteral("PaidAmount")))
      sameCurrency = sameCurrency || (a->HasAttr(QStringLiteral("currencyID")) && currencies.contains(a->Attr(QStringLiteral("currencyID"))));
    if (!sameCurrency)
      Report(AResult, "BR-DEX-14", QStringLiteral("Der Betrag einer Drittzahlung muss in der Rechnungswährung angegeben sein."), p);
  }
}

}  // namespace

// Decides first whether the document is an extension invoice at all and returns without a finding
// if not. Only then do the walk and the checks of attachments, sub-lines and payments run, all of
// them appending to AResult.
void EiAddXRechnungSchemeFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  // Starts as UBL with an empty path; the CII branch below sets the flag before the walk begins.
  TWalk walk{AResult, false, {}};
  if (EiIsUbl(&ADocument)) {
    // The identifier must match exactly, without trimming. An ordinary XRechnung leaves here,
    // since its schemes and attachments are not bound by these lists.
    if (!std::any_of(root->Children().begin(), root->Children().end(), [](const auto& c) {
          return c->LocalName() == u"CustomizationID" && c->NamespaceURI() == EiNsUblCbc && c->Text() == ExtensionId();
        }))
      return;
  } else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) {
    const TeiXmlNode* context = root->Find(EiNsCiiRsm, QStringLiteral("ExchangedDocumentContext"));
    bool extension = false;
    // One matching guideline identifier is enough, even if the context names several.
    for (const TeiXmlNode* p : EiXmlFindAll(context, EiNsCiiRam, QStringLiteral("GuidelineSpecifiedDocumentContextParameter")))
      for (const TeiXmlNode* id : p->FindAll(EiNsCiiRam, QStringLiteral("ID"))) extension = extension || id->Text() == ExtensionId();
    if (!extension) return;
    walk.Cii = true;
  } else {
    return;
  }
  walk.Visit(root);
  if (walk.Cii) {
    CheckAttachments(root, EiNsCiiRam, "AttachmentBinaryObject", AResult);
  } else {
    CheckAttachments(root, EiNsUblCbc, "EmbeddedDocumentBinaryObject", AResult);
    // A UBL credit note gets the scheme and attachment checks above, but not those for sub-lines
    // and third-party payments.
    if (root->LocalName() == u"Invoice") CheckUblInvoice(root, AResult);
  }
}
