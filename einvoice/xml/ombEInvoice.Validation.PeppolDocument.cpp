// The rules of Peppol BIS Billing 3 that look at the document itself: empty elements, the form
// of the business process identifier and the type codes it allows, the Dutch and Swedish rules
// (which element carries an identifier under which scheme, whether an element is there at all,
// which document kind it is), the German rules of UBL that read the payment means one by one, and
// the structure rules the model cannot see (tax totals by kind, notes, indicators, line
// references, date forms, exemption codes with their category). They follow the official rules'
// paths for UBL and for CII.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

struct TStep {
  const QString& Namespace;
  const char* Name;
};

// Every element reached from the nodes by the child steps, in document order.
std::vector<const TeiXmlNode*> Select(std::vector<const TeiXmlNode*> ANodes, std::initializer_list<TStep> ASteps)
{
  for (const TStep& step : ASteps) {
    std::vector<const TeiXmlNode*> next;
    const QString name = QString::fromLatin1(step.Name);
    for (const TeiXmlNode* n : ANodes)
      for (const TeiXmlNode* c : n->FindAll(step.Namespace, name)) next.push_back(c);
    ANodes = std::move(next);
  }
  return ANodes;
}

std::vector<const TeiXmlNode*> Select(const TeiXmlNode* ANode, std::initializer_list<TStep> ASteps)
{
  return ANode ? Select(std::vector<const TeiXmlNode*>{ANode}, ASteps) : std::vector<const TeiXmlNode*>();
}

void CollectAll(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName, int ADepth,
                std::vector<const TeiXmlNode*>& AOut)
{
  if (ADepth > EiXmlMaxDepth) return;
  for (const auto& c : ANode->Children()) {
    if (c->LocalName() == AName && c->NamespaceURI() == ANamespace) AOut.push_back(c.get());
    CollectAll(c.get(), ANamespace, AName, ADepth + 1, AOut);
  }
}

// "//name": every element of that name in the document.
std::vector<const TeiXmlNode*> Everywhere(const TeiXmlNode* ARoot, const QString& ANamespace, const char* AName)
{
  std::vector<const TeiXmlNode*> out;
  if (ARoot->LocalName() == QLatin1StringView(AName) && ARoot->NamespaceURI() == ANamespace) out.push_back(ARoot);
  CollectAll(ARoot, ANamespace, QString::fromLatin1(AName), 0, out);
  return out;
}

QString Normalized(const TeiXmlNode* ANode) { return ANode ? ANode->Text().simplified() : QString(); }

// upper-case(normalize-space(…)) = ACode over the first node the path reaches.
bool FirstIs(const std::vector<const TeiXmlNode*>& ANodes, QStringView ACode)
{
  return !ANodes.empty() && Normalized(ANodes.front()).toUpper() == ACode;
}

// A general comparison "path = 'text'": true when any node's string value is exactly the text.
bool AnyEquals(const std::vector<const TeiXmlNode*>& ANodes, QStringView AText)
{
  return std::any_of(ANodes.begin(), ANodes.end(), [&](const TeiXmlNode* n) { return n->Text() == AText; });
}

// string(number(x)) != 'NaN': the text is an xs:double literal (white space around it allowed).
bool IsNumber(const QString& AText)
{
  static const QRegularExpression literal(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$|^\\s*-?INF\\s*$"));
  return literal.match(AText).hasMatch();
}

// xs:decimal of the text; nullopt when it is none.
std::optional<double> Decimal(const TeiXmlNode* ANode)
{
  static const QRegularExpression literal(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
  if (!ANode || !literal.match(ANode->Text()).hasMatch()) return std::nullopt;
  return ANode->Text().trimmed().toDouble();
}

// The scheme is one of the Dutch registers (KVK 0106, OIN 0190) and the identifier is not blank.
bool DutchRegister(const TeiXmlNode* AId)
{
  const QString scheme = AId->Attr(QStringLiteral("schemeID"));
  return (scheme == u"0106" || scheme == u"0190") && !Normalized(AId).isEmpty();
}

bool HasAll(const TeiXmlNode* AAddress, const QString& ANamespace, std::initializer_list<const char*> ANames)
{
  return std::all_of(ANames.begin(), ANames.end(),
                     [&](const char* n) { return AAddress->Find(ANamespace, QString::fromLatin1(n)) != nullptr; });
}

bool DutchPaymentMeansCode(const QString& ACode)
{
  static const QStringList codes{QStringLiteral("30"), QStringLiteral("48"), QStringLiteral("49"),
                                 QStringLiteral("57"), QStringLiteral("58"), QStringLiteral("59")};
  return codes.contains(ACode);
}

bool SwedishStandardRate(const TeiXmlNode* APercent)
{
  if (!APercent || !IsNumber(APercent->Text())) return false;
  const double rate = APercent->Text().trimmed().toDouble();
  return rate == 25 || rate == 12 || rate == 6;
}

void Fail(TeiValidationResult& AResult, const char* ARule, const char* AText, const char* ATerm, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString::fromLatin1(ATerm),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

// The process number NN of "urn:fdc:peppol.eu:2017:poacc:billing:NN:1.0" as the official rules
// take it: the seventh ":"-separated part of the identifier when the pattern occurs in it;
// "Unknown" when not; empty when the identifier has fewer parts.
QString Profile(const TeiXmlNode* AProcess)
{
  // The official pattern, unanchored and with its dots matching any character.
  static const QRegularExpression loose(QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:([0-9]{2}):1.0"));
  const QString id = Normalized(AProcess);
  if (!AProcess || !loose.match(id).hasMatch()) return QStringLiteral("Unknown");
  const QStringList parts = id.split(u':');
  return parts.size() >= 7 ? parts[6] : QString();
}

bool ProfileKnown(const QString& AProfile) { return !AProfile.isEmpty() && AProfile != u"Unknown"; }
// "$profile != '01'" is false for an empty profile as well.
bool ProfileNot01(const QString& AProfile) { return !AProfile.isEmpty() && AProfile != u"01"; }

bool TypeCodeIn(const TeiXmlNode* ACode, const char* ACodes)
{
  return QString::fromLatin1(ACodes).split(u' ').contains(ACode->Text().simplified());
}

// Elements without child elements whose text is blank, anywhere in the document.
void EmptyElements(const TeiXmlNode* ANode, int ADepth, std::vector<const TeiXmlNode*>& AOut)
{
  if (ADepth > EiXmlMaxDepth) return;
  if (ANode->Children().empty() && ANode->Text().simplified().isEmpty()) AOut.push_back(ANode);
  for (const auto& c : ANode->Children()) EmptyElements(c.get(), ADepth + 1, AOut);
}

const char kR007[] = "Der Geschäftsprozess muss die Form „urn:fdc:peppol.eu:2017:poacc:billing:NN:1.0“ haben.";
const char kR008[] = "Das Dokument darf keine leeren Elemente enthalten.";
const char kP0100[] = "Der Rechnungsartcode ist in diesem Geschäftsprozess nicht zugelassen.";
const char kP0101[] = "Der Gutschriftartcode ist in diesem Geschäftsprozess nicht zugelassen.";
const char kNl001[] = "Niederländische Verkäufer: Eine Gutschrift muss die Rechnung nennen, auf die sie sich bezieht.";
const char kNl002[] = "Niederländische Verkäufer: Die Anschrift des Verkäufers braucht Straße, Ort und Postleitzahl.";
const char kNl003[] = "Niederländische Verkäufer: Die Registerkennung des Verkäufers muss eine KVK- oder OIN-Nummer sein (Schema 0106 oder 0190).";
const char kNl004[] = "Niederländische Verkäufer und Käufer: Die Anschrift des Käufers braucht Straße, Ort und Postleitzahl.";
const char kNl005[] = "Niederländische Verkäufer und Käufer: Die Registerkennung des Käufers muss eine KVK- oder OIN-Nummer sein (Schema 0106 oder 0190).";
const char kNl006[] = "Niederländische Verkäufer: Die Anschrift des niederländischen Steuervertreters braucht Straße, Ort und Postleitzahl.";
const char kNl007[] = "Niederländische Verkäufer: Zahlt der Käufer, muss eine Zahlungsart angegeben sein.";
const char kNl008[] = "Niederländische Verkäufer und Käufer: Die Zahlungsart muss 30, 48, 49, 57, 58 oder 59 sein.";
const char kNl009[] = "Niederländische Verkäufer: Zu einer Bestellpositionsreferenz gehört eine Bestellnummer der Rechnung.";
const char kSe001[] = "Schwedische Verkäufer: Die schwedische Umsatzsteuer-ID hat 14 Zeichen.";
const char kSe002[] = "Schwedische Verkäufer: Die letzten 12 Zeichen der schwedischen Umsatzsteuer-ID müssen Ziffern sein.";
const char kSe005[] = "Schwedische Verkäufer: Als Steuernummer muss „Godkänd för F-skatt“ angegeben sein.";
const char kSe006[] = "Schwedische Verkäufer: Der Normalsatz der Umsatzsteuer ist 25, 12 oder 6 Prozent.";

const char kDe016[] = "Deutsche Verkäufer und Käufer: Bei den Steuerkategorien S, Z, E, AE, K, G, L oder M braucht der Verkäufer eine "
                      "Umsatzsteuer-ID oder Steuernummer oder einen Steuervertreter.";
const char kDe018[] = "Deutsche Verkäufer und Käufer: Die Skonto-Angabe in den Zahlungsbedingungen hat nicht das vorgeschriebene Format.";
const char kDe022[] = "Deutsche Verkäufer und Käufer: Dateinamen der Anhänge müssen eindeutig sein.";
const char kDe023a[] = "Deutsche Verkäufer und Käufer: Bei Überweisung muss ein Konto (BG-17) angegeben sein.";
const char kDe023b[] = "Deutsche Verkäufer und Käufer: Bei Überweisung dürfen Karte (BG-18) und Lastschrift (BG-19) nicht angegeben sein.";
const char kDe024a[] = "Deutsche Verkäufer und Käufer: Bei Kartenzahlung muss die Karte (BG-18) angegeben sein.";
const char kDe024b[] = "Deutsche Verkäufer und Käufer: Bei Kartenzahlung dürfen Konto (BG-17) und Lastschrift (BG-19) nicht angegeben sein.";
const char kDe025a[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss das Mandat (BG-19) angegeben sein.";
const char kDe025b[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift dürfen Konto (BG-17) und Karte (BG-18) nicht angegeben sein.";
const char kDe030[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss die Gläubiger-ID (BT-90) angegeben sein.";
const char kDe031[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss das belastete Konto (BT-91) angegeben sein.";


// A payment means code compared with numbers, as "code = (30, 58)" does: the text as a double.
bool CodeIs(const TeiXmlNode* AMeans, std::initializer_list<int> ACodes)
{
  for (const TeiXmlNode* c : AMeans->FindAll(EiNsUblCbc, QStringLiteral("PaymentMeansCode"))) {
    bool ok = false;
    const double v = c->Text().trimmed().toDouble(&ok);
    if (ok && std::find(ACodes.begin(), ACodes.end(), v) != ACodes.end()) return true;
  }
  return false;
}

// The German rules of the Peppol UBL rules, for a seller and a buyer with German addresses.
void CheckUblGerman(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  const auto has = [](const TeiXmlNode* ANode, const QString& ANamespace, const char* AName) {
    return ANode->Find(ANamespace, QString::fromLatin1(AName)) != nullptr;
  };

  // Tax categories of document allowances and charges (by the exact indicator text) and of lines.
  static const QStringList codes{QStringLiteral("S"), QStringLiteral("Z"), QStringLiteral("E"), QStringLiteral("AE"),
                                 QStringLiteral("K"), QStringLiteral("G"), QStringLiteral("L"), QStringLiteral("M")};
  bool taxed = false;
  for (const TeiXmlNode* c : ARoot->FindAll(cac, QStringLiteral("AllowanceCharge")))
    if (AnyEquals(Select(c, {{cbc, "ChargeIndicator"}}), u"false") || AnyEquals(Select(c, {{cbc, "ChargeIndicator"}}), u"true"))
      for (const TeiXmlNode* id : Select(c, {{cac, "TaxCategory"}, {cbc, "ID"}})) taxed = taxed || codes.contains(id->Text());
  for (const char* line : {"InvoiceLine", "CreditNoteLine"})
    for (const TeiXmlNode* id : Select(ARoot, {{cac, line}, {cac, "Item"}, {cac, "ClassifiedTaxCategory"}, {cbc, "ID"}}))
      taxed = taxed || codes.contains(id->Text());
  const auto sellerTaxIds = Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}, {cac, "PartyTaxScheme"}, {cbc, "CompanyID"}});
  const bool taxIdentified = has(ARoot, cac, "TaxRepresentativeParty") ||
                             std::any_of(sellerTaxIds.begin(), sellerTaxIds.end(), [](const TeiXmlNode* n) { return !Normalized(n).isEmpty(); });
  if (taxed && !taxIdentified) Fail(AResult, "DE-R-016", kDe016, "BT-31", ARoot);

  for (const TeiXmlNode* terms : ARoot->FindAll(cac, QStringLiteral("PaymentTerms")))
    if (const TeiXmlNode* note = terms->Find(cbc, QStringLiteral("Note")); note && !TChecker::SkontoTextOk(note->Text(), false)) {
      Fail(AResult, "DE-R-018", kDe018, "BT-20", note);
      break;
    }

  QSet<QString> names;
  for (const TeiXmlNode* r : ARoot->FindAll(cac, QStringLiteral("AdditionalDocumentReference"))) {
    const auto objects = Select(r, {{cac, "Attachment"}, {cbc, "EmbeddedDocumentBinaryObject"}});
    bool repeated = false;
    for (const TeiXmlNode* o : objects)
      repeated = repeated || (o->HasAttr(QStringLiteral("filename")) && names.contains(o->Attr(QStringLiteral("filename"))));
    if (repeated) {
      Fail(AResult, "DE-R-022", kDe022, "BT-125-2", r);
      break;
    }
    for (const TeiXmlNode* o : objects)
      if (o->HasAttr(QStringLiteral("filename"))) names.insert(o->Attr(QStringLiteral("filename")));
  }

  // Each payment means by its code; a means with codes of two kinds counts as the first kind.
  for (const TeiXmlNode* m : ARoot->FindAll(cac, QStringLiteral("PaymentMeans"))) {
    const bool account = has(m, cac, "PayeeFinancialAccount"), card = has(m, cac, "CardAccount"),
               mandate = has(m, cac, "PaymentMandate");
    if (CodeIs(m, {30, 58})) {
      if (!account) Fail(AResult, "DE-R-023-1", kDe023a, "BG-17", m);
      if (card || mandate) Fail(AResult, "DE-R-023-2", kDe023b, "BG-18", m);
    } else if (CodeIs(m, {48, 54, 55})) {
      if (!card) Fail(AResult, "DE-R-024-1", kDe024a, "BG-18", m);
      if (account || mandate) Fail(AResult, "DE-R-024-2", kDe024b, "BG-17", m);
    } else if (CodeIs(m, {59})) {
      if (!mandate) Fail(AResult, "DE-R-025-1", kDe025a, "BG-19", m);
      if (account || card) Fail(AResult, "DE-R-025-2", kDe025b, "BG-17", m);
    }
  }

  if (!Select(ARoot, {{cac, "PaymentMeans"}, {cac, "PaymentMandate"}}).empty()) {
    const auto sepa = [&](std::vector<const TeiXmlNode*> AParty) {
      const auto ids = Select(AParty, {{cac, "PartyIdentification"}, {cbc, "ID"}});
      return std::any_of(ids.begin(), ids.end(), [](const TeiXmlNode* n) { return n->Attr(QStringLiteral("schemeID")) == u"SEPA"; });
    };
    if (!sepa(Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}})) && !sepa(Select(ARoot, {{cac, "PayeeParty"}})))
      Fail(AResult, "DE-R-030", kDe030, "BT-90", ARoot);
    if (Select(ARoot, {{cac, "PaymentMeans"}, {cac, "PaymentMandate"}, {cac, "PayerFinancialAccount"}, {cbc, "ID"}}).empty())
      Fail(AResult, "DE-R-031", kDe031, "BT-91", ARoot);
  }
}

const char kR002[] = "Es darf höchstens eine Notiz ohne Betreffcode angegeben sein.";
const char kR043[] = "Die Angabe, ob ein Zu- oder Abschlag vorliegt, muss true oder false lauten.";
const char kR044[] = "Am Preis ist nur ein Abschlag vorgesehen.";
const char kR053[] = "Genau ein USt-Gesamtbetrag mit Aufschlüsselung ist anzugeben.";
const char kR054[] = "Ein USt-Gesamtbetrag ohne Aufschlüsselung ist genau dann anzugeben, wenn eine Steuerwährung genannt ist.";
const char kR006[] = "Höchstens eine Objektkennung (Code 130) ist vorgesehen.";
const char kR080[] = "Höchstens eine Projektreferenz (Code 50) ist vorgesehen.";
const char kR100[] = "Eine Position hat höchstens eine Objektkennung.";
const char kR101[] = "Ein Dokumentverweis einer Position muss eine Objektkennung (Code 130) sein.";
const char kF001[] = "Das Datum hat nicht die vorgeschriebene Form.";
const char kP0112[] = "Die Rechnungsarten 326 und 384 sind nur zwischen deutschen Verkäufern und Käufern zulässig.";

// normalize-space of the first text of the first node, as a single-item XPath argument reads it.
QString FirstNormalized(const std::vector<const TeiXmlNode*>& ANodes)
{
  return ANodes.empty() ? QString() : Normalized(ANodes.front());
}

bool IsBoolText(const QString& AText) { return AText == u"true" || AText == u"false"; }

// "YYYY-MM-DD" castable as xs:date.
bool IsIsoDate(const QString& AText)
{
  static const QRegularExpression form(QStringLiteral("^\\s*-?[0-9]{4}-[0-9]{2}-[0-9]{2}\\s*$"));
  return AText.size() == 10 && form.match(AText).hasMatch() && QDate::fromString(AText, Qt::ISODate).isValid();
}

// The Peppol rules of UBL that count and compare elements the model merges or drops.
void CheckUblStructure(const TeiXmlNode* ARoot, bool AGerman, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  const auto totals = ARoot->FindAll(cac, QStringLiteral("TaxTotal"));
  const auto withSubtotals = std::count_if(totals.begin(), totals.end(), [&](const TeiXmlNode* t) {
    return t->Find(cac, QStringLiteral("TaxSubtotal")) != nullptr;
  });
  if (withSubtotals != 1) Fail(AResult, "PEPPOL-EN16931-R053", kR053, "BT-110", ARoot);
  if (qsizetype(totals.size()) - withSubtotals != (ARoot->Find(cbc, QStringLiteral("TaxCurrencyCode")) ? 1 : 0))
    Fail(AResult, "PEPPOL-EN16931-R054", kR054, "BT-111", ARoot);
  if (ARoot->LocalName() == u"CreditNote") {
    int projects = 0;
    for (const TeiXmlNode* r : ARoot->FindAll(cac, QStringLiteral("AdditionalDocumentReference")))
      projects += AnyEquals(Select(r, {{cbc, "DocumentTypeCode"}}), u"50");
    if (projects > 1) Fail(AResult, "PEPPOL-EN16931-R080", kR080, "BT-11", ARoot);
  }

  const bool creditNote = ARoot->LocalName() == u"CreditNote";
  std::vector<const TeiXmlNode*> charges = Select(ARoot, {{cac, "AllowanceCharge"}});
  const auto lines = Select(ARoot, {{cac, creditNote ? "CreditNoteLine" : "InvoiceLine"}});
  for (const TeiXmlNode* c : Select(lines, {{cac, "AllowanceCharge"}})) charges.push_back(c);
  for (const TeiXmlNode* c : charges)
    if (!IsBoolText(FirstNormalized(Select(c, {{cbc, "ChargeIndicator"}})))) {
      Fail(AResult, "PEPPOL-EN16931-R043", kR043, "BT-92", c);
      break;
    }
  for (const TeiXmlNode* price : Everywhere(ARoot, cac, "Price"))
    for (const TeiXmlNode* c : price->FindAll(cac, QStringLiteral("AllowanceCharge")))
      if (FirstNormalized(Select(c, {{cbc, "ChargeIndicator"}})) != u"false") Fail(AResult, "PEPPOL-EN16931-R044", kR044, "BT-147", c);
  for (const char* name : {"InvoiceLine", "CreditNoteLine"})
    for (const TeiXmlNode* line : Everywhere(ARoot, cac, name)) {
      const auto references = line->FindAll(cac, QStringLiteral("DocumentReference"));
      if (references.size() > 1) Fail(AResult, "PEPPOL-EN16931-R100", kR100, "BT-128", line);
      if (!references.empty() && !AnyEquals(Select({references.begin(), references.end()}, {{cbc, "DocumentTypeCode"}}), u"130"))
        Fail(AResult, "PEPPOL-EN16931-R101", kR101, "BT-128", line);
    }
  for (const char* name : {"IssueDate", "DueDate", "TaxPointDate", "StartDate", "EndDate", "ActualDeliveryDate"})
    for (const TeiXmlNode* d : Everywhere(ARoot, cbc, name))
      if (!IsIsoDate(d->Text())) Fail(AResult, "PEPPOL-EN16931-F001", kF001, "", d);

  // Exemption reason codes that fix the tax category; a category takes the first that fits.
  static const struct {
    const char* Rule;
    const char* Reason;
    const char* Category;
  } exemptions[] = {{"PEPPOL-EN16931-P0104", "VATEX-EU-G", "G"}, {"PEPPOL-EN16931-P0105", "VATEX-EU-O", "O"},
                    {"PEPPOL-EN16931-P0106", "VATEX-EU-IC", "K"}, {"PEPPOL-EN16931-P0107", "VATEX-EU-AE", "AE"},
                    {"PEPPOL-EN16931-P0108", "VATEX-EU-D", "E"}, {"PEPPOL-EN16931-P0109", "VATEX-EU-F", "E"},
                    {"PEPPOL-EN16931-P0110", "VATEX-EU-I", "E"}, {"PEPPOL-EN16931-P0111", "VATEX-EU-J", "E"}};
  for (const TeiXmlNode* category : Everywhere(ARoot, cac, "TaxCategory")) {
    const auto reasons = Select(category, {{cbc, "TaxExemptionReasonCode"}});
    for (const auto& e : exemptions) {
      if (reasons.empty() || reasons.front()->Text().toUpper() != QLatin1StringView(e.Reason)) continue;
      if (FirstNormalized(Select(category, {{cbc, "ID"}})) != QLatin1StringView(e.Category))
        AResult.Add(QString::fromLatin1(e.Rule), svError,
                    QStringLiteral("Zum Befreiungsgrund %1 gehört die Steuerkategorie %2.").arg(QLatin1StringView(e.Reason), QLatin1StringView(e.Category)),
                    QStringLiteral("BT-118"), category->Line() > 0 ? QStringLiteral("Zeile %1").arg(category->Line()) : QString());
      break;
    }
  }
  if (!AGerman)
    for (const TeiXmlNode* code : Everywhere(ARoot, cbc, "InvoiceTypeCode"))
      if (Normalized(code) == u"326" || Normalized(code) == u"384") Fail(AResult, "PEPPOL-EN16931-P0112", kP0112, "BT-3", code);
}

// The same for CII.
void CheckCiiStructure(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& ram = EiNsCiiRam;
  const QString& rsm = EiNsCiiRsm;
  for (const TeiXmlNode* d : Select(ARoot, {{rsm, "ExchangedDocument"}})) {
    const auto notes = d->FindAll(ram, QStringLiteral("IncludedNote"));
    if (notes.size() > 1 || !Select({notes.begin(), notes.end()}, {{ram, "SubjectCode"}}).empty())
      Fail(AResult, "PEPPOL-EN16931-R002", kR002, "BG-1", d);
  }
  const auto settlements = Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "ApplicableHeaderTradeSettlement"}});
  const auto currencies = Select(settlements, {{ram, "InvoiceCurrencyCode"}});
  for (const TeiXmlNode* s : settlements) {
    int same = 0, other = 0;
    for (const TeiXmlNode* t : Select(s, {{ram, "SpecifiedTradeSettlementHeaderMonetarySummation"}, {ram, "TaxTotalAmount"}})) {
      if (!t->HasAttr(QStringLiteral("currencyID"))) continue;
      const QString id = t->Attr(QStringLiteral("currencyID"));
      same += std::any_of(currencies.begin(), currencies.end(), [&](const TeiXmlNode* c) { return c->Text() == id; });
      other += std::any_of(currencies.begin(), currencies.end(), [&](const TeiXmlNode* c) { return c->Text() != id; });
    }
    if (same != 1) Fail(AResult, "PEPPOL-EN16931-R053", kR053, "BT-110", s);
    if (other != (s->Find(ram, QStringLiteral("TaxCurrencyCode")) ? 1 : 0)) Fail(AResult, "PEPPOL-EN16931-R054", kR054, "BT-111", s);
  }
  for (const TeiXmlNode* a : Everywhere(ARoot, ram, "ApplicableHeaderTradeAgreement")) {
    int objects = 0, projects = 0;
    for (const TeiXmlNode* r : a->FindAll(ram, QStringLiteral("AdditionalReferencedDocument"))) {
      objects += AnyEquals(Select(r, {{ram, "TypeCode"}}), u"130");
      projects += AnyEquals(Select(r, {{ram, "TypeCode"}}), u"50");
    }
    if (objects > 1) Fail(AResult, "PEPPOL-EN16931-R006", kR006, "BT-18", a);
    if (projects > 1) Fail(AResult, "PEPPOL-EN16931-R080", kR080, "BT-11", a);
  }
  bool badIndicator = false;
  for (const char* name : {"SpecifiedTradeAllowanceCharge", "AppliedTradeAllowanceCharge"})
    for (const TeiXmlNode* c : Everywhere(ARoot, ram, name))
      if (!badIndicator && !IsBoolText(FirstNormalized(Select(c, {{ram, "ChargeIndicator"}, {EiNsCiiUdt, "Indicator"}})))) {
        Fail(AResult, "PEPPOL-EN16931-R043", kR043, "BT-92", c);
        badIndicator = true;
      }
  for (const TeiXmlNode* line : Everywhere(ARoot, ram, "IncludedSupplyChainTradeLineItem")) {
    const auto references = Select(line, {{ram, "SpecifiedLineTradeSettlement"}, {ram, "AdditionalReferencedDocument"}});
    int objects = 0;
    for (const TeiXmlNode* r : references) objects += AnyEquals(Select(r, {{ram, "TypeCode"}}), u"130");
    if (objects > 1) Fail(AResult, "PEPPOL-EN16931-R100", kR100, "BT-128", line);
    if (!references.empty() && objects == 0) Fail(AResult, "PEPPOL-EN16931-R101", kR101, "BT-128", line);
  }
  static const QRegularExpression date(QStringLiteral("20[0-9]{6}"));
  for (const TeiXmlNode* d : Everywhere(ARoot, EiNsCiiUdt, "DateTimeString"))
    if (d->Attr(QStringLiteral("format")).simplified() != u"102" || d->Text().size() != 8 || !date.match(Normalized(d)).hasMatch())
      Fail(AResult, "PEPPOL-EN16931-F001", kF001, "", d);
}

void CheckUbl(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  const auto seller = Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}});
  const auto buyer = Select(ARoot, {{cac, "AccountingCustomerParty"}, {cac, "Party"}});
  const auto taxRepresentative = Select(ARoot, {{cac, "TaxRepresentativeParty"}});
  const auto countryOf = [&](const std::vector<const TeiXmlNode*>& AParty) {
    return Select(AParty, {{cac, "PostalAddress"}, {cac, "Country"}, {cbc, "IdentificationCode"}});
  };
  const bool isCreditNote = ARoot->NamespaceURI() == EiNsUblCreditNote;

  const QString profile = Profile(ARoot->Find(cbc, QStringLiteral("ProfileID")));
  if (!ProfileKnown(profile)) Fail(AResult, "PEPPOL-EN16931-R007", kR007, "BT-23", ARoot);
  std::vector<const TeiXmlNode*> empty;
  EmptyElements(ARoot, 0, empty);
  if (!empty.empty()) Fail(AResult, "PEPPOL-EN16931-R008", kR008, "", empty.front());
  if (!ProfileNot01(profile)) {
    for (const TeiXmlNode* code : Everywhere(ARoot, cbc, "InvoiceTypeCode"))
      if (!TypeCodeIn(code, "71 80 82 84 102 218 219 326 331 380 382 383 384 386 388 393 395 553 575 623 780 817 870 875 876 877"))
        Fail(AResult, "PEPPOL-EN16931-P0100", kP0100, "BT-3", code);
    for (const TeiXmlNode* code : Everywhere(ARoot, cbc, "CreditNoteTypeCode"))
      if (!TypeCodeIn(code, "381 396 81 83 532")) Fail(AResult, "PEPPOL-EN16931-P0101", kP0101, "BT-3", code);
  }

  if (FirstIs(countryOf(seller), u"NL")) {
    const bool buyerNl = FirstIs(countryOf(buyer), u"NL");
    if (!Everywhere(ARoot, cbc, "CreditNoteTypeCode").empty() &&
        Select(ARoot, {{cac, "BillingReference"}, {cac, "InvoiceDocumentReference"}, {cbc, "ID"}}).empty())
      Fail(AResult, "NL-R-001", kNl001, "BT-25", ARoot);
    const auto address = [&](const std::vector<const TeiXmlNode*>& AParty, const char* ARule, const char* AText) {
      for (const TeiXmlNode* a : Select(AParty, {{cac, "PostalAddress"}}))
        if (!HasAll(a, cbc, {"StreetName", "CityName", "PostalZone"})) Fail(AResult, ARule, AText, "BT-35", a);
    };
    address(seller, "NL-R-002", kNl002);
    for (const TeiXmlNode* id : Select(seller, {{cac, "PartyLegalEntity"}, {cbc, "CompanyID"}}))
      if (!DutchRegister(id)) Fail(AResult, "NL-R-003", kNl003, "BT-30", id);
    if (buyerNl) {
      address(buyer, "NL-R-004", kNl004);
      for (const TeiXmlNode* id : Select(buyer, {{cac, "PartyLegalEntity"}, {cbc, "CompanyID"}}))
        if (!DutchRegister(id)) Fail(AResult, "NL-R-005", kNl005, "BT-47", id);
    }
    if (FirstIs(countryOf(taxRepresentative), u"NL")) address(taxRepresentative, "NL-R-006", kNl006);
    const bool hasMeans = !Everywhere(ARoot, cac, "PaymentMeans").empty();
    for (const TeiXmlNode* total : Select(ARoot, {{cac, "LegalMonetaryTotal"}})) {
      const std::optional<double> payable = Decimal(total->Find(cbc, QStringLiteral("PayableAmount")));
      const bool noPayment = payable && (isCreditNote ? *payable >= 0 : *payable <= 0);
      if (!noPayment && !hasMeans) Fail(AResult, "NL-R-007", kNl007, "BG-16", total);
    }
    if (buyerNl)
      for (const TeiXmlNode* m : Everywhere(ARoot, cac, "PaymentMeans"))
        if (!DutchPaymentMeansCode(Normalized(m->Find(cbc, QStringLiteral("PaymentMeansCode")))))
          Fail(AResult, "NL-R-008", kNl008, "BT-81", m);
    const bool hasOrder = !Select(ARoot, {{cac, "OrderReference"}, {cbc, "ID"}}).empty();
    for (const TeiXmlNode* line : Everywhere(ARoot, cac, "OrderLineReference"))
      for (const TeiXmlNode* id : line->FindAll(cbc, QStringLiteral("LineID")))
        if (!hasOrder) Fail(AResult, "NL-R-009", kNl009, "BT-13", id);
  }

  // Sweden: a seller with a Swedish address (and, for the VAT rules, a Swedish VAT number).
  for (const TeiXmlNode* party : seller) {
    if (!AnyEquals(Select(party, {{cac, "PostalAddress"}, {cac, "Country"}, {cbc, "IdentificationCode"}}), u"SE")) continue;
    std::vector<const TeiXmlNode*> vatIds, otherIds;
    for (const TeiXmlNode* scheme : Select(party, {{cac, "PartyTaxScheme"}})) {
      const auto schemeIds = Select(scheme, {{cac, "TaxScheme"}, {cbc, "ID"}});
      const auto companyIds = Select(scheme, {{cbc, "CompanyID"}});
      if (AnyEquals(schemeIds, u"VAT")) vatIds.insert(vatIds.end(), companyIds.begin(), companyIds.end());
      if (schemeIds.empty() || Normalized(schemeIds.front()).toUpper() != u"VAT")
        otherIds.insert(otherIds.end(), companyIds.begin(), companyIds.end());
    }
    const bool swedishVat =
        std::any_of(vatIds.begin(), vatIds.end(), [](const TeiXmlNode* n) { return n->Text().left(2) == u"SE"; });
    if (swedishVat) {
      const QString vat = vatIds.front()->Text();
      if (vat.simplified().size() != 14) Fail(AResult, "SE-R-001", kSe001, "BT-31", vatIds.front());
      if (!IsNumber(vat.mid(2, 12))) Fail(AResult, "SE-R-002", kSe002, "BT-31", vatIds.front());
      for (const char* name : {"TaxCategory", "ClassifiedTaxCategory"})
        for (const TeiXmlNode* category : Everywhere(ARoot, cac, name))
          if (AnyEquals(Select(category, {{cbc, "ID"}}), u"S") &&
              !SwedishStandardRate(category->Find(cbc, QStringLiteral("Percent"))))
            Fail(AResult, "SE-R-006", kSe006, "BT-119", category);
    }
    if (!Select(party, {{cac, "PartyLegalEntity"}, {cbc, "CompanyID"}}).empty())
      for (const TeiXmlNode* id : otherIds)
        if (Normalized(id).toUpper() != u"GODKÄND FÖR F-SKATT") Fail(AResult, "SE-R-005", kSe005, "BT-32", id);
  }

  const bool german = FirstIs(countryOf(seller), u"DE") && FirstIs(countryOf(buyer), u"DE");
  if (german) CheckUblGerman(ARoot, AResult);
  CheckUblStructure(ARoot, german, AResult);
}

void CheckCii(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& ram = EiNsCiiRam;
  const QString& rsm = EiNsCiiRsm;
  const auto agreement = Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "ApplicableHeaderTradeAgreement"}});
  const auto settlement = Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "ApplicableHeaderTradeSettlement"}});
  const auto seller = Select(agreement, {{ram, "SellerTradeParty"}});
  const auto buyer = Select(agreement, {{ram, "BuyerTradeParty"}});
  const auto taxRepresentative = Select(agreement, {{ram, "SellerTaxRepresentativeTradeParty"}});
  const auto countryOf = [&](const std::vector<const TeiXmlNode*>& AParty) {
    return Select(AParty, {{ram, "PostalTradeAddress"}, {ram, "CountryID"}});
  };
  const auto typeCodes = Select(ARoot, {{rsm, "ExchangedDocument"}, {ram, "TypeCode"}});
  const QString typeCode = typeCodes.empty() ? QString() : Normalized(typeCodes.front());

  const auto process = Select(ARoot, {{rsm, "ExchangedDocumentContext"}, {ram, "BusinessProcessSpecifiedDocumentContextParameter"}, {ram, "ID"}});
  const QString profile = Profile(process.empty() ? nullptr : process.front());
  if (!ProfileKnown(profile))
    for (const TeiXmlNode* context : Select(ARoot, {{rsm, "ExchangedDocumentContext"}})) Fail(AResult, "PEPPOL-EN16931-R007", kR007, "BT-23", context);
  if (!ProfileNot01(profile))
    for (const TeiXmlNode* code : Everywhere(ARoot, ram, "TypeCode"))
      // The official path names the document in the "ram" namespace, where CII has none.
      if (code->Parent() && code->Parent()->LocalName() == u"ExchangedDocument" && code->Parent()->NamespaceURI() == ram &&
          !TypeCodeIn(code, "71 102 218 219 326 331 382 553 817 870 875 876 877 380 383 384 386 388 393 82 80 84 395 575 623 780 381 396 81 83 532"))
        Fail(AResult, "PEPPOL-EN16931-P0100", kP0100, "BT-3", code);

  if (FirstIs(countryOf(seller), u"NL")) {
    const bool buyerNl = FirstIs(countryOf(buyer), u"NL");
    static const QStringList creditCodes{QStringLiteral("81"), QStringLiteral("83"), QStringLiteral("381"),
                                         QStringLiteral("396"), QStringLiteral("532")};
    if (std::any_of(typeCodes.begin(), typeCodes.end(), [](const TeiXmlNode* c) { return creditCodes.contains(Normalized(c)); }) &&
        Select(settlement, {{ram, "InvoiceReferencedDocument"}, {ram, "IssuerAssignedID"}}).empty())
      Fail(AResult, "NL-R-001", kNl001, "BT-25", ARoot);
    const auto address = [&](const std::vector<const TeiXmlNode*>& AParty, const char* ARule, const char* AText) {
      for (const TeiXmlNode* a : Select(AParty, {{ram, "PostalTradeAddress"}}))
        if (!HasAll(a, ram, {"LineOne", "CityName", "PostcodeCode"})) Fail(AResult, ARule, AText, "BT-35", a);
    };
    address(seller, "NL-R-002", kNl002);
    for (const TeiXmlNode* id : Select(seller, {{ram, "SpecifiedLegalOrganization"}, {ram, "ID"}}))
      if (!DutchRegister(id)) Fail(AResult, "NL-R-003", kNl003, "BT-30", id);
    if (buyerNl) {
      address(buyer, "NL-R-004", kNl004);
      for (const TeiXmlNode* id : Select(buyer, {{ram, "SpecifiedLegalOrganization"}, {ram, "ID"}}))
        if (!DutchRegister(id)) Fail(AResult, "NL-R-005", kNl005, "BT-47", id);
    }
    if (FirstIs(countryOf(taxRepresentative), u"NL")) address(taxRepresentative, "NL-R-006", kNl006);
    const auto means = Select(settlement, {{ram, "SpecifiedTradeSettlementPaymentMeans"}});
    for (const TeiXmlNode* total : Select(settlement, {{ram, "SpecifiedTradeSettlementHeaderMonetarySummation"}})) {
      const std::optional<double> due = Decimal(total->Find(ram, QStringLiteral("DuePayableAmount")));
      const bool noPayment = due && (typeCode == u"381" ? *due >= 0 : *due <= 0);
      if (!noPayment && means.empty()) Fail(AResult, "NL-R-007", kNl007, "BG-16", total);
    }
    if (buyerNl)
      for (const TeiXmlNode* m : means)
        if (!DutchPaymentMeansCode(Normalized(m->Find(ram, QStringLiteral("TypeCode"))))) Fail(AResult, "NL-R-008", kNl008, "BT-81", m);
    const bool hasOrder = !Select(agreement, {{ram, "BuyerOrderReferencedDocument"}, {ram, "IssuerAssignedID"}}).empty();
    for (const TeiXmlNode* id : Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "IncludedSupplyChainTradeLineItem"},
                                               {ram, "SpecifiedLineTradeAgreement"}, {ram, "BuyerOrderReferencedDocument"},
                                               {ram, "LineID"}}))
      if (!hasOrder) Fail(AResult, "NL-R-009", kNl009, "BT-13", id);
  }

  for (const TeiXmlNode* party : seller) {
    if (!AnyEquals(Select(party, {{ram, "PostalTradeAddress"}, {ram, "CountryID"}}), u"SE")) continue;
    std::vector<const TeiXmlNode*> vatIds, fcIds;
    for (const TeiXmlNode* id : Select(party, {{ram, "SpecifiedTaxRegistration"}, {ram, "ID"}})) {
      if (id->Attr(QStringLiteral("schemeID")) == u"VAT") vatIds.push_back(id);
      if (id->Attr(QStringLiteral("schemeID")) == u"FC") fcIds.push_back(id);
    }
    const bool swedishVat =
        std::any_of(vatIds.begin(), vatIds.end(), [](const TeiXmlNode* n) { return n->Text().left(2) == u"SE"; });
    if (swedishVat) {
      const QString vat = vatIds.front()->Text();
      if (vat.simplified().size() != 14) Fail(AResult, "SE-R-001", kSe001, "BT-31", vatIds.front());
      if (!IsNumber(vat.mid(2, 12))) Fail(AResult, "SE-R-002", kSe002, "BT-31", vatIds.front());
      // The CII form of the rule asks every tax of the document, whatever its category.
      for (const char* name : {"ApplicableTradeTax", "CategoryTradeTax"})
        for (const TeiXmlNode* tax : Everywhere(ARoot, ram, name))
          if (!SwedishStandardRate(tax->Find(ram, QStringLiteral("RateApplicablePercent"))))
            Fail(AResult, "SE-R-006", kSe006, "BT-119", tax);
    }
    if (!Select(party, {{ram, "SpecifiedLegalOrganization"}, {ram, "ID"}}).empty())
      for (const TeiXmlNode* id : fcIds)
        if (Normalized(id).toUpper() != u"GODKÄND FÖR F-SKATT") Fail(AResult, "SE-R-005", kSe005, "BT-32", id);
  }
  CheckCiiStructure(ARoot, AResult);
}

}  // namespace

void EiAddPeppolDocumentFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) CheckUbl(root, AResult);
  else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) CheckCii(root, AResult);
}
