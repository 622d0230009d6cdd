// The rules of Peppol BIS Billing 3 that look at the document itself: empty elements, the form
// of the business process identifier and the type codes it allows, the Dutch and Swedish rules
// (which element carries an identifier under which scheme, whether an element is there at all,
// which document kind it is), the German rules of UBL that read the payment means one by one, and
// the structure rules the model cannot see (tax totals by kind, notes, indicators, line
// references, date forms, exemption codes with their category), and the rules on codes and forms
// wherever they stand (the Peppol code lists, every amount's currency, price units, the
// specification identifier, identifier formats by scheme). They follow the official rules' paths
// for UBL and for CII.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// One child step of a path: the namespace and local name a child must have. Namespace is a
// reference, so the string behind it must outlive the step. The callers pass the namespace
// constants, or local references to them, inside the call itself, and no step is kept afterwards.
struct TStep {
  const QString& Namespace;
  const char* Name;
};

// Every element reached from the nodes by the child steps, in document order.
std::vector<const TeiXmlNode*> Select(std::vector<const TeiXmlNode*> ANodes, std::initializer_list<TStep> ASteps)
{
  // Each step replaces the whole node set by the matching children of its nodes, so the set holds
  // one level of the tree at a time. If a step finds nothing, the later steps run over an empty
  // set and the result is empty. No caller has to test the levels in between.
  for (const TStep& step : ASteps) {
    std::vector<const TeiXmlNode*> next;
    const QString name = QString::fromLatin1(step.Name);
    for (const TeiXmlNode* n : ANodes)
      for (const TeiXmlNode* c : n->FindAll(step.Namespace, name)) next.push_back(c);
    ANodes = std::move(next);
  }
  return ANodes;
}

// The form for a single start node. A null node gives an empty result, just as a path without a
// match does, so callers can pass a parent that may not exist, such as the line two levels above a
// price.
std::vector<const TeiXmlNode*> Select(const TeiXmlNode* ANode, std::initializer_list<TStep> ASteps)
{
  return ANode ? Select(std::vector<const TeiXmlNode*>{ANode}, ASteps) : std::vector<const TeiXmlNode*>();
}

// Walks the descendants in document order: a match is appended before its own children are
// searched, so nested matches are found too. The start node itself is not tested, which is why
// Everywhere looks at the root separately. AOut is appended to and not cleared.
void CollectAll(const TeiXmlNode* ANode, const QString& ANamespace, const QString& AName, int ADepth,
                std::vector<const TeiXmlNode*>& AOut)
{
  // Bounds the recursion, so a deeply nested document cannot exhaust the stack. Elements below the
  // limit are not seen by the rules built on this walk.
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
  // The root comes first because CollectAll starts with its children. It keeps the result in
  // document order.
  if (ARoot->LocalName() == QLatin1StringView(AName) && ARoot->NamespaceURI() == ANamespace) out.push_back(ARoot);
  CollectAll(ARoot, ANamespace, QString::fromLatin1(AName), 0, out);
  return out;
}

// Trims the text and folds each inner run of white space to one blank. Null gives an empty string,
// so a missing element and a blank one look the same to the caller. Rules that compare the raw
// text use Text() directly instead, and the two forms are not interchangeable.
QString Normalized(const TeiXmlNode* ANode) { return ANode ? ANode->Text().simplified() : QString(); }

// upper-case(normalize-space(…)) = ACode over the first node the path reaches.
bool FirstIs(const std::vector<const TeiXmlNode*>& ANodes, QStringView ACode)
{
  // Only the document's side is put in upper case, so ACode has to be given in upper case: " nl "
  // matches "NL", but a code passed as "nl" could not match. Later nodes are ignored, and an empty
  // path is false, so a missing country switches the country rules off.
  return !ANodes.empty() && Normalized(ANodes.front()).toUpper() == ACode;
}

// A general comparison "path = 'text'": true when any node's string value is exactly the text.
bool AnyEquals(const std::vector<const TeiXmlNode*>& ANodes, QStringView AText)
{
  // No trimming and no change of case: " 50" is not equal to "50". Without nodes the result is
  // false, so a negated call also holds when the element is missing.
  return std::any_of(ANodes.begin(), ANodes.end(), [&](const TeiXmlNode* n) { return n->Text() == AText; });
}

// string(number(x)) != 'NaN': the text is an xs:double literal (white space around it allowed).
bool IsNumber(const QString& AText)
{
  // Besides plain decimals this takes an exponent and INF, so "1e3" is a number here while Decimal
  // refuses it. Empty text is no number.
  static const QRegularExpression literal(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$|^\\s*-?INF\\s*$"));
  return literal.match(AText).hasMatch();
}

// xs:decimal of the text; nullopt when it is none.
std::optional<double> Decimal(const TeiXmlNode* ANode)
{
  // Unlike IsNumber, no exponent and no INF. A missing node and an unreadable text both give
  // nullopt, so a caller cannot take either for zero; the Dutch payment rule depends on that
  // difference.
  static const QRegularExpression literal(QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
  if (!ANode || !literal.match(ANode->Text()).hasMatch()) return std::nullopt;
  return ANode->Text().trimmed().toDouble();
}

// normalize-space of the first text of the first node, as a single-item XPath argument reads it.
QString FirstNormalized(const std::vector<const TeiXmlNode*>& ANodes)
{
  return ANodes.empty() ? QString() : Normalized(ANodes.front());
}

// An xs:double of the text, as a general comparison with a number casts it.
std::optional<double> Number(const TeiXmlNode* ANode)
{
  if (!ANode || !IsNumber(ANode->Text())) return std::nullopt;
  return ANode->Text().trimmed().toDouble();
}

// True when one of the nodes is a number that passes the test. Nodes without a number are skipped
// and do not count as zero, and an empty list is false. With nodes "abc" and "5", a test for v >=
// 0 holds because of the 5 alone.
bool AnyNumber(const std::vector<const TeiXmlNode*>& ANodes, const std::function<bool(double)>& ATest)
{
  return std::any_of(ANodes.begin(), ANodes.end(), [&](const TeiXmlNode* n) {
    const std::optional<double> v = Number(n);
    return v && ATest(*v);
  });
}

// The scheme is one of the Dutch registers (KVK 0106, OIN 0190) and the identifier is not blank.
bool DutchRegister(const TeiXmlNode* AId)
{
  // The scheme must match exactly, and the number itself is only asked not to be blank. AId must
  // not be null, since its attribute is read without a test; the callers pass nodes found by
  // Select.
  const QString scheme = AId->Attr(QStringLiteral("schemeID"));
  return (scheme == u"0106" || scheme == u"0190") && !Normalized(AId).isEmpty();
}

// Looks only at the presence of the children, not at their text. A street element that is there
// but blank satisfies this test and is reported by the rule on empty elements instead.
bool HasAll(const TeiXmlNode* AAddress, const QString& ANamespace, std::initializer_list<const char*> ANames)
{
  return std::all_of(ANames.begin(), ANames.end(),
                     [&](const char* n) { return AAddress->Find(ANamespace, QString::fromLatin1(n)) != nullptr; });
}

// Compares text, so the caller normalizes first. A missing code arrives as an empty string and is
// refused, which means a payment means without a code is reported as well.
bool DutchPaymentMeansCode(const QString& ACode)
{
  static const QStringList codes{QStringLiteral("30"), QStringLiteral("48"), QStringLiteral("49"),
                                 QStringLiteral("57"), QStringLiteral("58"), QStringLiteral("59")};
  return codes.contains(ACode);
}

bool SwedishStandardRate(const TeiXmlNode* APercent)
{
  // A missing or unreadable percentage is not a standard rate, so the caller reports it like a
  // wrong one. The comparison is by value: "25", "25.00" and "2.5e1" all count. Exact equality of
  // doubles is fine here because 25, 12 and 6 have exact binary forms.
  if (!APercent || !IsNumber(APercent->Text())) return false;
  const double rate = APercent->Text().trimmed().toDouble();
  return rate == 25 || rate == 12 || rate == 6;
}

// Adds an error. The message is read as UTF-8 because the German texts hold umlauts and quotation
// marks, which a Latin-1 conversion would break into wrong characters; rule and term are plain
// ASCII. The position stays empty when there is no node or its line is not known.
void Fail(TeiValidationResult& AResult, const char* ARule, const char* AText, const char* ATerm, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svError, QString::fromUtf8(AText), QString::fromLatin1(ATerm),
              ANode && ANode->Line() > 0 ? QStringLiteral("Zeile %1").arg(ANode->Line()) : QString());
}

// The same as Fail with the severity of a warning, for the rules whose breach is reported without
// counting as an error. The choice between the two is made at each call.
void Warn(TeiValidationResult& AResult, const char* ARule, const char* AText, const char* ATerm, const TeiXmlNode* ANode)
{
  AResult.Add(QString::fromLatin1(ARule), svWarning, QString::fromUtf8(AText), QString::fromLatin1(ATerm),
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
  // With "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0" the parts are urn, fdc, peppol.eu, 2017,
  // poacc, billing, 01 and 1.0, so index 6 gives "01". The index counts from the start of the
  // whole identifier, not from the place where the pattern matched.
  if (!AProcess || !loose.match(id).hasMatch()) return QStringLiteral("Unknown");
  const QStringList parts = id.split(u':');
  return parts.size() >= 7 ? parts[6] : QString();
}

// The two tests treat "Unknown" differently. An unknown profile is reported by its own rule and
// also counts as "not 01", so the type code rules are then skipped and a wrong process identifier
// does not bring further findings about the type code.
bool ProfileKnown(const QString& AProfile) { return !AProfile.isEmpty() && AProfile != u"Unknown"; }
// "$profile != '01'" is false for an empty profile as well.
bool ProfileNot01(const QString& AProfile) { return !AProfile.isEmpty() && AProfile != u"01"; }

bool TypeCodeIn(const TeiXmlNode* ACode, const char* ACodes)
{
  // Splitting the list makes this a comparison of whole codes: "38" does not match "380". The
  // codes must be separated by exactly one blank, because split keeps empty parts and a double
  // blank would add an empty entry that a blank type code matches.
  return QString::fromLatin1(ACodes).split(u' ').contains(ACode->Text().simplified());
}

// Elements without child elements whose text is blank, anywhere in the document.
void EmptyElements(const TeiXmlNode* ANode, int ADepth, std::vector<const TeiXmlNode*>& AOut)
{
  if (ADepth > EiXmlMaxDepth) return;
  // Attributes do not help: an element with a currency attribute but no text is listed. A parent
  // whose children are all empty is not listed itself, only the children are. Parents come before
  // children, so the first entry is the first empty element of the document.
  if (ANode->Children().empty() && ANode->Text().simplified().isEmpty()) AOut.push_back(ANode);
  for (const auto& c : ANode->Children()) EmptyElements(c.get(), ADepth + 1, AOut);
}

// The messages shown to the user, in German. They are stored as UTF-8 bytes and read back by Fail
// and Warn with fromUtf8, so this file has to stay in UTF-8. Each is tied to its rule only by the
// call that passes both.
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
// For each kind of payment there are two messages: one for the group that must be there and one
// for the groups of the other kinds that must not. A payment means can break both at once and then
// gets two findings.
const char kDe023a[] = "Deutsche Verkäufer und Käufer: Bei Überweisung muss ein Konto (BG-17) angegeben sein.";
const char kDe023b[] = "Deutsche Verkäufer und Käufer: Bei Überweisung dürfen Karte (BG-18) und Lastschrift (BG-19) nicht angegeben sein.";
const char kDe024a[] = "Deutsche Verkäufer und Käufer: Bei Kartenzahlung muss die Karte (BG-18) angegeben sein.";
const char kDe024b[] = "Deutsche Verkäufer und Käufer: Bei Kartenzahlung dürfen Konto (BG-17) und Lastschrift (BG-19) nicht angegeben sein.";
const char kDe025a[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss das Mandat (BG-19) angegeben sein.";
const char kDe025b[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift dürfen Konto (BG-17) und Karte (BG-18) nicht angegeben sein.";
const char kDe030[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss die Gläubiger-ID (BT-90) angegeben sein.";
const char kDe031[] = "Deutsche Verkäufer und Käufer: Bei Lastschrift muss das belastete Konto (BT-91) angegeben sein.";
const char kDe017[] = "Deutsche Verkäufer und Käufer: Die Rechnungsart sollte 326, 380, 384, 389, 381, 875, 876 oder 877 sein.";
const char kDe019[] = "Deutsche Verkäufer und Käufer: Bei SEPA-Überweisung (58) sollte die Kontokennung (BT-84) eine gültige IBAN sein.";
const char kDe020[] = "Deutsche Verkäufer und Käufer: Bei SEPA-Lastschrift (59) sollte das belastete Konto (BT-91) eine gültige IBAN sein.";
const char kDe026[] = "Deutsche Verkäufer und Käufer: Eine korrigierte Rechnung (384) sollte die vorausgegangene Rechnung (BG-3) nennen.";
const char kDe027[] = "Deutsche Verkäufer und Käufer: Die Telefonnummer des Verkäufers (BT-42) sollte mindestens drei Ziffern enthalten.";
const char kDe028[] = "Deutsche Verkäufer und Käufer: Die E-Mail-Adresse des Verkäufers (BT-43) hat nicht die erwartete Form.";

// The IBAN test of the German rules: without white space, two capitals, two digits and up to 30
// letters or digits, whose rearranged digits (letters as their code less 55, as the rule counts
// them, lower case included) leave 1 modulo 97.
bool GermanIbanOk(const TeiXmlNode* AId)
{
  // A missing account becomes an empty string, which the form below refuses. The caller can
  // therefore pass null and gets the same answer as for a malformed number.
  QString iban = AId ? AId->Text() : QString();
  static const QRegularExpression space(QStringLiteral("\\s"));
  iban.remove(space);
  static const QRegularExpression form(QStringLiteral("^[A-Z]{2}[0-9]{2}[a-zA-Z0-9]{0,30}$"));
  if (!form.match(iban).hasMatch()) return false;
  // The check moves the first four characters to the end. "DE36" becomes "DE36" again, and D is 13
  // and E is 14, so the digits are 131436. Taken one at a time the remainders are 1, 13, 34, 53,
  // 48 and 1, and the final 1 passes.
  const QString arranged = iban.mid(4) + iban.left(2).toUpper() + iban.mid(2, 2);
  int rest = 0;
  for (QChar c : arranged) {
    const int code = c.unicode() > 64 ? c.unicode() - 55 : c.unicode() - 48;
    // Reducing after every digit keeps the value small. The whole number can have far more digits
    // than an integer type holds, and the remainder is the same either way.
    for (QChar d : QString::number(code)) rest = (rest * 10 + (d.unicode() - u'0')) % 97;
  }
  return rest == 1;
}

bool GermanEmailOk(const QString& AText)
{
  static const QRegularExpression form(QStringLiteral(
      "^[a-zA-Z0-9!#$%&\"*+/=?^_`{|}~-]+(\\.[a-zA-Z0-9!#$%&\"*+/=?^_`{|}~-]+)*@([a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?\\.)+"
      "[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?$"));
  return form.match(AText).hasMatch();
}

// The exact text of any node against any of the codes, without trimming. This is the textual
// counterpart of CodeIs, and the German rules use both on the same element.
bool AnyTextIn(const std::vector<const TeiXmlNode*>& ANodes, std::initializer_list<const char*> ACodes)
{
  return std::any_of(ANodes.begin(), ANodes.end(), [&](const TeiXmlNode* n) {
    return std::any_of(ACodes.begin(), ACodes.end(), [&](const char* c) { return n->Text() == QLatin1StringView(c); });
  });
}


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
  // Document allowances and charges count only when their indicator is exactly "true" or "false".
  // Lines are looked up under both names, so the same code serves invoices and credit notes. One
  // category from the list is enough to demand a tax identification of the seller.
  bool taxed = false;
  for (const TeiXmlNode* c : ARoot->FindAll(cac, QStringLiteral("AllowanceCharge")))
    if (AnyEquals(Select(c, {{cbc, "ChargeIndicator"}}), u"false") || AnyEquals(Select(c, {{cbc, "ChargeIndicator"}}), u"true"))
      for (const TeiXmlNode* id : Select(c, {{cac, "TaxCategory"}, {cbc, "ID"}})) taxed = taxed || codes.contains(id->Text());
  for (const char* line : {"InvoiceLine", "CreditNoteLine"})
    for (const TeiXmlNode* id : Select(ARoot, {{cac, line}, {cac, "Item"}, {cac, "ClassifiedTaxCategory"}, {cbc, "ID"}}))
      taxed = taxed || codes.contains(id->Text());
  const auto sellerTaxIds = Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}, {cac, "PartyTaxScheme"}, {cbc, "CompanyID"}});
  // A tax representative is enough by being there. Otherwise one tax scheme of the seller must
  // carry a number that is not blank, and which tax scheme it belongs to is not asked.
  const bool taxIdentified = has(ARoot, cac, "TaxRepresentativeParty") ||
                             std::any_of(sellerTaxIds.begin(), sellerTaxIds.end(), [](const TeiXmlNode* n) { return !Normalized(n).isEmpty(); });
  if (taxed && !taxIdentified) Fail(AResult, "DE-R-016", kDe016, "BT-31", ARoot);

  for (const TeiXmlNode* terms : ARoot->FindAll(cac, QStringLiteral("PaymentTerms")))
    if (const TeiXmlNode* note = terms->Find(cbc, QStringLiteral("Note")); note && !TChecker::SkontoTextOk(note->Text(), false)) {
      // One finding per document: the loop ends at the first note that fails, even if later
      // payment terms are wrong as well.
      Fail(AResult, "DE-R-018", kDe018, "BT-20", note);
      break;
    }

  QSet<QString> names;
  for (const TeiXmlNode* r : ARoot->FindAll(cac, QStringLiteral("AdditionalDocumentReference"))) {
    const auto objects = Select(r, {{cac, "Attachment"}, {cbc, "EmbeddedDocumentBinaryObject"}});
    bool repeated = false;
    // The names of earlier references are compared before those of this one are stored, so a
    // reference is never in conflict with itself. With a.pdf, b.pdf and a.pdf the third reference
    // is reported. HasAttr keeps attachments without a file name from being taken for repeats of
    // one another.
    for (const TeiXmlNode* o : objects)
      repeated = repeated || (o->HasAttr(QStringLiteral("filename")) && names.contains(o->Attr(QStringLiteral("filename"))));
    if (repeated) {
      Fail(AResult, "DE-R-022", kDe022, "BT-125-2", r);
      break;
    }
    for (const TeiXmlNode* o : objects)
      if (o->HasAttr(QStringLiteral("filename"))) names.insert(o->Attr(QStringLiteral("filename")));
  }

  // Type codes compared as text, the corrected invoice's code as a number.
  const auto invoiceCodes = Select(ARoot, {{cbc, "InvoiceTypeCode"}}), creditCodes = Select(ARoot, {{cbc, "CreditNoteTypeCode"}});
  const auto german = [](const std::vector<const TeiXmlNode*>& ACodes) {
    return AnyTextIn(ACodes, {"326", "380", "384", "389", "381", "875", "876", "877"});
  };
  // Both lists are asked because an invoice has one element and a credit note the other. If
  // neither exists, neither test holds and the warning is given too.
  if (!german(invoiceCodes) && !german(creditCodes))
    Warn(AResult, "DE-R-017", kDe017, "BT-3", ARoot);
  // The number 384 is compared by value here, so "384.0" also asks for the preceding invoice,
  // although the textual test above would not accept that spelling.
  const auto is384 = [](double AValue) { return AValue == 384; };
  if ((AnyNumber(invoiceCodes, is384) || AnyNumber(creditCodes, is384)) &&
      Select(ARoot, {{cac, "BillingReference"}, {cac, "InvoiceDocumentReference"}}).empty())
    Warn(AResult, "DE-R-026", kDe026, "BG-3", ARoot);
  for (const TeiXmlNode* contact : Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}, {cac, "Contact"}})) {
    // A contact without a telephone gives an empty string, so no digits and a warning. Only the
    // digits 0 to 9 count, wherever they stand: "+49 30" has four and passes. A seller without a
    // contact gets neither of the two warnings.
    const QString phone = FirstNormalized(Select(contact, {{cbc, "Telephone"}}));
    if (std::count_if(phone.begin(), phone.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) < 3)
      Warn(AResult, "DE-R-027", kDe027, "BT-42", contact);
    if (!GermanEmailOk(FirstNormalized(Select(contact, {{cbc, "ElectronicMail"}})))) Warn(AResult, "DE-R-028", kDe028, "BT-43", contact);
  }

  // Each payment means by its code; a means with codes of two kinds counts as the first kind.
  for (const TeiXmlNode* m : ARoot->FindAll(cac, QStringLiteral("PaymentMeans"))) {
    const bool account = has(m, cac, "PayeeFinancialAccount"), card = has(m, cac, "CardAccount"),
               mandate = has(m, cac, "PaymentMandate");
    const auto codes = Select(m, {{cbc, "PaymentMeansCode"}});
    // Turns an empty selection into null, which GermanIbanOk takes as a failed check. A transfer
    // with code 58 but without an account number is therefore warned about.
    const auto first = [](const std::vector<const TeiXmlNode*>& ANodes) { return ANodes.empty() ? nullptr : ANodes.front(); };
    // The kind is chosen by number, the IBAN test by the exact text "58". Code 30 therefore asks
    // for an account but not for an IBAN. Means with codes outside the three lists are not judged
    // here.
    if (CodeIs(m, {30, 58})) {
      if (AnyTextIn(codes, {"58"}) && !GermanIbanOk(first(Select(m, {{cac, "PayeeFinancialAccount"}, {cbc, "ID"}}))))
        Warn(AResult, "DE-R-019", kDe019, "BT-84", m);
      if (!account) Fail(AResult, "DE-R-023-1", kDe023a, "BG-17", m);
      if (card || mandate) Fail(AResult, "DE-R-023-2", kDe023b, "BG-18", m);
    } else if (CodeIs(m, {48, 54, 55})) {
      if (!card) Fail(AResult, "DE-R-024-1", kDe024a, "BG-18", m);
      if (account || mandate) Fail(AResult, "DE-R-024-2", kDe024b, "BG-17", m);
    } else if (CodeIs(m, {59})) {
      if (AnyTextIn(codes, {"59"}) &&
          !GermanIbanOk(first(Select(m, {{cac, "PaymentMandate"}, {cac, "PayerFinancialAccount"}, {cbc, "ID"}}))))
        Warn(AResult, "DE-R-020", kDe020, "BT-91", m);
      if (!mandate) Fail(AResult, "DE-R-025-1", kDe025a, "BG-19", m);
      if (account || card) Fail(AResult, "DE-R-025-2", kDe025b, "BG-17", m);
    }
  }

  // These two rules look at the document as a whole and not at one payment means: a mandate
  // anywhere among the means triggers them, whatever the payment code is. One payer account in any
  // of the mandates satisfies the second rule.
  if (!Select(ARoot, {{cac, "PaymentMeans"}, {cac, "PaymentMandate"}}).empty()) {
    // The creditor identifier is a party identification whose scheme is exactly "SEPA". It may
    // stand at the seller or at the payee, and only if both lack it is the rule broken.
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


// Only the two lower-case words count. "1", "0" and "TRUE" are refused, and so is empty text, so a
// missing indicator is reported like a wrong one. White space is not removed here; the callers
// pass normalized text.
bool IsBoolText(const QString& AText) { return AText == u"true" || AText == u"false"; }

// "YYYY-MM-DD" castable as xs:date.
bool IsIsoDate(const QString& AText)
{
  static const QRegularExpression form(QStringLiteral("^\\s*-?[0-9]{4}-[0-9]{2}-[0-9]{2}\\s*$"));
  // The pattern would allow blanks and a sign, but four digits of year, two of month, two of day
  // and two hyphens already make ten characters, so the length rules them out. The calendar
  // decides the rest: "2024-02-29" is valid, "2023-02-29" is not.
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
  // The tax totals that are left after those with subtotals must be one when a tax currency is
  // named, and none otherwise. Two totals, one of them with subtotals, fit a document with a tax
  // currency: 2 - 1 = 1. Without the tax currency the second total is reported. The cast keeps the
  // subtraction signed.
  if (qsizetype(totals.size()) - withSubtotals != (ARoot->Find(cbc, QStringLiteral("TaxCurrencyCode")) ? 1 : 0))
    Fail(AResult, "PEPPOL-EN16931-R054", kR054, "BT-111", ARoot);
  // In UBL the limit on project references is asked of credit notes only. The boolean result of
  // the comparison is added as 0 or 1, so the sum is the number of references with type code 50.
  if (ARoot->LocalName() == u"CreditNote") {
    int projects = 0;
    for (const TeiXmlNode* r : ARoot->FindAll(cac, QStringLiteral("AdditionalDocumentReference")))
      projects += AnyEquals(Select(r, {{cbc, "DocumentTypeCode"}}), u"50");
    if (projects > 1) Fail(AResult, "PEPPOL-EN16931-R080", kR080, "BT-11", ARoot);
  }

  const bool creditNote = ARoot->LocalName() == u"CreditNote";
  // Gathers the allowances and charges of the document and of its lines in one list. Those inside
  // a price are not reached by these child steps; they have their own rule below. One wrong
  // indicator is reported for the whole list, then the loop ends.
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
      // At least one of the references must have type code 130; the others are not asked. A line
      // with two references of which one is 130 breaks only the limit on their number. A line
      // without references breaks neither rule.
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
      // The whole code is compared after conversion to upper case, so "vatex-eu-g" counts and
      // "VATEX-EU-I" is not mistaken for "VATEX-EU-IC". Only the first reason of a category is
      // looked at.
      if (reasons.empty() || reasons.front()->Text().toUpper() != QLatin1StringView(e.Reason)) continue;
      if (FirstNormalized(Select(category, {{cbc, "ID"}})) != QLatin1StringView(e.Category))
        AResult.Add(QString::fromLatin1(e.Rule), svError,
                    QStringLiteral("Zum Befreiungsgrund %1 gehört die Steuerkategorie %2.").arg(QLatin1StringView(e.Reason), QLatin1StringView(e.Category)),
                    QStringLiteral("BT-118"), category->Line() > 0 ? QStringLiteral("Zeile %1").arg(category->Line()) : QString());
      // Reached when the reason was found in the table, whether or not the category fitted. A
      // reason fits one row at most, so the remaining rows need no look.
      break;
    }
  }
  // Type codes 326 and 384 are left alone when seller and buyer are both German. The flag comes
  // from CheckUbl, which works it out once for this rule and for the German rules.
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
    // Two conditions share one finding: more than one note, or any note that carries a subject
    // code, even if it is the only one.
    if (notes.size() > 1 || !Select({notes.begin(), notes.end()}, {{ram, "SubjectCode"}}).empty())
      Fail(AResult, "PEPPOL-EN16931-R002", kR002, "BG-1", d);
  }
  const auto settlements = Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "ApplicableHeaderTradeSettlement"}});
  const auto currencies = Select(settlements, {{ram, "InvoiceCurrencyCode"}});
  for (const TeiXmlNode* s : settlements) {
    // Counts the tax totals in the invoice currency and those in another one. An invoice in EUR
    // with a tax currency SEK and totals in EUR and SEK gives 1 and 1, and both rules hold. Totals
    // without a currency attribute are in neither count. Without an invoice currency both counts
    // stay 0, and the first rule is reported.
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
    // References with type code 130 and those with 50 are counted apart, one of each being
    // allowed. The counts start anew for each agreement.
    int objects = 0, projects = 0;
    for (const TeiXmlNode* r : a->FindAll(ram, QStringLiteral("AdditionalReferencedDocument"))) {
      objects += AnyEquals(Select(r, {{ram, "TypeCode"}}), u"130");
      projects += AnyEquals(Select(r, {{ram, "TypeCode"}}), u"50");
    }
    if (objects > 1) Fail(AResult, "PEPPOL-EN16931-R006", kR006, "BT-18", a);
    if (projects > 1) Fail(AResult, "PEPPOL-EN16931-R080", kR080, "BT-11", a);
  }
  // A flag stands in for a break, which would leave only the inner loop. It keeps the finding to
  // the first wrong indicator across both element names.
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
    // Needs a reference to be there: a line without any has a count of 0 as well, but nothing to
    // object to.
    if (!references.empty() && objects == 0) Fail(AResult, "PEPPOL-EN16931-R101", kR101, "BT-128", line);
  }
  static const QRegularExpression date(QStringLiteral("20[0-9]{6}"));
  for (const TeiXmlNode* d : Everywhere(ARoot, EiNsCiiUdt, "DateTimeString"))
    if (d->Attr(QStringLiteral("format")).simplified() != u"102" || d->Text().size() != 8 || !date.match(Normalized(d)).hasMatch())
      Fail(AResult, "PEPPOL-EN16931-F001", kF001, "", d);
}

// Every element of the document in document order, for rules whose context is a set of names.
void AllElements(const TeiXmlNode* ANode, int ADepth, std::vector<const TeiXmlNode*>& AOut)
{
  if (ADepth > EiXmlMaxDepth) return;
  // The node goes in before its children, and the root is part of the result. The pointers are
  // borrowed from the document and hold only as long as it lives. The depth limit is that of the
  // other walks, so all rules see the same elements.
  AOut.push_back(ANode);
  for (const auto& c : ANode->Children()) AllElements(c.get(), ADepth + 1, AOut);
}

// The code lists of the Peppol rules, as they stand in them (narrower or other than the CEN lists).
bool InList(const char* AList, const QString& ACode)
{
  // Each list is split once, on first use, and kept for later calls. The key is the address of the
  // list, not its text, so only arrays that live for the whole program and do not change may be
  // passed; a temporary buffer could find the codes of another list. The comparison is exact:
  // "eur" is not "EUR".
  static QHash<const char*, QSet<QString>> lists;
  auto it = lists.find(AList);
  if (it == lists.end()) {
    QSet<QString> codes;
    for (const QString& c : QString::fromLatin1(AList).split(u' ', Qt::SkipEmptyParts)) codes.insert(c);
    it = lists.insert(AList, codes);
  }
  return it->contains(ACode);
}

// The lists are one text with blanks between the codes. Where the literal goes on in the next
// line, the blank before the closing quote is needed: without it the compiler would join "CHF" and
// "CHW" into "CHFCHW", and both codes would be refused.
const char kIso4217[] =
    "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN BWP BYN BZD CAD CDF CHE CHF "
    "CHW CLF CLP CNY COP COU CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL "
    "HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD "
    "MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF "
    "SAR SBD SCR SDG SEK SGD SHP SLE SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN UYI UYU "
    "UYW UZS VED VES VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XDR XOF XPD XPF XPT XSU XTS XUA YER ZAR ZMW ZWG XXX";
const char kMimeCodes[] =
    "application/pdf image/png image/jpeg text/csv application/vnd.openxmlformats-officedocument.spreadsheetml.sheet "
    "application/vnd.oasis.opendocument.spreadsheet";
const char kUncl2005[] = "3 35 432";
const char kUncl5189[] = "41 42 60 62 63 64 65 66 67 68 70 71 88 95 100 102 103 104 105";
const char kUncl7161[] =
    "AA AAA AAC AAD AAE AAF AAH AAI AAS AAT AAV AAY AAZ ABA ABB ABC ABD ABF ABK ABL ABN ABR ABS ABT ABU ACF ACG ACH ACI ACJ ACK "
    "ACL ACM ACS ADC ADE ADJ ADK ADL ADM ADN ADO ADP ADQ ADR ADT ADW ADY ADZ AEA AEB AEC AED AEF AEH AEI AEJ AEK AEL AEM AEN AEO "
    "AEP AES AET AEU AEV AEW AEX AEY AEZ AJ AU CA CAB CAD CAE CAF CAI CAJ CAK CAL CAM CAN CAO CAP CAQ CAR CAS CAT CAU CAV CAW "
    "CAX CAY CAZ CD CG CS CT DAB DAC DAD DAF DAG DAH DAI DAJ DAK DAL DAM DAN DAO DAP DAQ DL EG EP ER FAA FAB FAC FC FH FI GAA "
    "HAA HD HH IAA IAB ID IF IR IS KO L1 LA LAA LAB LF MAE MI ML NAA OA PA PAA PC PL PRV RAB RAC RAD RAF RE RF RH RV SA SAA SAD "
    "SAE SAI SG SH SM SU TAB TAC TT TV V1 V2 WH XAA YY ZZZ";

const char kR004[] = "Die Spezifikationskennung muss mit „urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0“ beginnen.";
const char kR051[] = "Alle Beträge müssen in der Rechnungswährung (BT-5) angegeben sein, außer dem USt-Gesamtbetrag in Buchungswährung (BT-111).";
const char kR055[] = "Der USt-Gesamtbetrag und der USt-Gesamtbetrag in Buchungswährung müssen dasselbe Vorzeichen haben.";
const char kR130[] = "Die Einheit der Basismenge des Preises muss die der berechneten Menge sein.";
const char kCl001[] = "Der MIME-Code des Anhangs ist in Peppol nicht zugelassen.";
const char kCl002[] = "Der Abschlagsgrund-Code muss aus der Peppol-Teilliste von UNCL 5189 stammen.";
const char kCl003[] = "Der Zuschlagsgrund-Code muss aus UNCL 7161 stammen.";
const char kCl006[] = "Der Code des Abrechnungszeitraums muss aus UNCL 2005 stammen (3, 35 oder 432).";
const char kCl007[] = "Der Währungscode muss aus ISO 4217 stammen.";
const char kCommonR044[] = "Die IPA-Kennung (Codice Univoco Unità Organizzativa) hat nicht das vorgeschriebene Format.";
const char kCommonR045[] = "Die italienische Steuernummer (Codice Fiscale) hat nicht das vorgeschriebene Format.";
const char kCommonR047[] = "Die italienische Umsatzsteuer-ID (Partita IVA) hat nicht das vorgeschriebene Format.";
const char kCommonR050[] = "Die australische Unternehmensnummer (ABN) ist ungültig.";

// Letters are the ASCII ones only, so an accented letter fails. With ADigits false, digits fail as
// well. Empty text passes, so callers have to settle the length first, as the two Italian code
// tests do.
bool OnlyLettersAndDigits(QStringView AText, bool ADigits)
{
  return std::all_of(AText.begin(), AText.end(), [&](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (ADigits && c >= u'0' && c <= u'9');
  });
}

// "castable as xs:integer": optional sign and digits, white space around allowed.
bool IntegerCastable(QStringView AText)
{
  static const QRegularExpression form(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  return form.match(AText.toString()).hasMatch();
}

// Six ASCII letters or digits in any mixture and either case. The length test also refuses an
// empty identifier, which the character test alone would let through.
bool CodiceIpa(const QString& AText) { return AText.size() == 6 && OnlyLettersAndDigits(AText, true); }

// Codice Fiscale: 16 characters in the pattern of a person's code, or 11 digits of a company's.
bool CodiceFiscale(const QString& AText)
{
  if (AText.size() == 11) return IntegerCastable(AText);
  if (AText.size() != 16) return false;
  const QStringView t(AText);
  return OnlyLettersAndDigits(t.mid(0, 6), false) && IntegerCastable(t.mid(6, 2)) && OnlyLettersAndDigits(t.mid(8, 1), false) &&
         IntegerCastable(t.mid(9, 2)) && IntegerCastable(t.mid(14, 1)) && OnlyLettersAndDigits(t.mid(15, 1), false);
}

// Partita IVA: only an "IT" number is judged, by its eleven digits' check sum.
bool PartitaIva(const QString& AText)
{
  // Any other beginning, and an empty text too, counts as passed, because such a number is not for
  // this rule to judge.
  if (AText.left(2) != u"IT" && AText.left(2) != u"it") return true;
  const QString code = AText.mid(2);
  if (code.size() != 11 || !IntegerCastable(code)) return false;
  int sum = 0;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const int d = code[i].unicode() - u'0';
    // IntegerCastable lets a sign or blanks through, so "+1234567890" gets as far as this loop.
    // The test here makes sure that each of the eleven characters is a digit before it enters the
    // sum.
    if (d < 0 || d > 9) return false;
    // Every second digit is doubled, less 9 if that gives two digits. For 12345678903 the digits
    // at even indexes add up to 1+3+5+7+9+3 = 28, and the doubled ones 2, 4, 6, 8, 0 give
    // 4+8+3+7+0 = 22. The sum of 50 is a multiple of 10, so the number passes.
    sum += i % 2 == 1 ? (d < 5 ? 2 * d : 2 * d - 9) : d;
  }
  return sum % 10 == 0;
}

// Australian Business Number: the weighted sum of the first eleven characters' codes (the first
// less one) is a multiple of 89.
bool AustralianBusinessNumber(const QString& AText)
{
  // The loop reads eleven characters by index, so shorter text has to be turned away first. Longer
  // text is judged by its first eleven characters.
  if (AText.size() < 11) return false;
  static const int weights[11] = {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
  // 49 is the code of "1" and 48 that of "0", so this takes one off the first digit. For
  // 10000001004 the first term is 0, the digit 1 at index 7 gives 13 and the 4 at the end gives 4
  // * 19 = 76. Together that is 89, which passes.
  long long sum = (AText[0].unicode() - 49) * weights[0];
  for (int i = 1; i < 11; ++i) sum += (AText[i].unicode() - 48) * static_cast<long long>(weights[i]);
  return sum % 89 == 0;
}



// The identifier format rules by scheme, on an element of one of the identifier kinds.
void CheckIdentifierFormat(const TeiXmlNode* AId, bool AEndpoint, bool ACii, TeiValidationResult& AResult)
{
  // Without a scheme there is no format to hold the identifier to. The attribute has one value, so
  // the tests below exclude each other and an element gets one finding at most.
  if (!AId->HasAttr(QStringLiteral("schemeID"))) return;
  const QString scheme = AId->Attr(QStringLiteral("schemeID"));
  const QString value = Normalized(AId);
  if (scheme == u"0201" && !CodiceIpa(value)) Warn(AResult, "PEPPOL-COMMON-R044", kCommonR044, "", AId);
  if (scheme == u"0210" && !CodiceFiscale(value)) Warn(AResult, "PEPPOL-COMMON-R045", kCommonR045, "", AId);
  // Schemes 9907 and 9906 are asked only of electronic addresses, the other schemes of every
  // identifier handed in. The Italian formats give warnings, the Australian number an error.
  if (AEndpoint && scheme == u"9907" && !CodiceFiscale(value)) Warn(AResult, "PEPPOL-COMMON-R046", kCommonR045, "", AId);
  if (scheme == u"0211" && !PartitaIva(value)) Warn(AResult, "PEPPOL-COMMON-R047", kCommonR047, "", AId);
  // The UBL rules leave the Partita IVA of scheme 9906 out.
  if (ACii && AEndpoint && scheme == u"9906" && !PartitaIva(value)) Warn(AResult, "PEPPOL-COMMON-R048", kCommonR047, "", AId);
  if (scheme == u"0151") {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11}$"));
    // UBL asks for exactly eleven digits and the check sum, CII for the check sum alone. The
    // digits are tested first in UBL, so letters whose codes happen to give a fitting sum do not
    // pass there.
    if ((!ACii && !digits.match(value).hasMatch()) || !AustralianBusinessNumber(value))
      Fail(AResult, "PEPPOL-COMMON-R050", kCommonR050, "", AId);
  }
}

// Peppol code lists, currencies, price units, the specification identifier and identifier
// formats of UBL.
void CheckUblCodes(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  // Only the beginning is compared, so an identifier with a further extension behind it is
  // accepted. A missing element gives empty text and is reported.
  if (!Normalized(ARoot->Find(cbc, QStringLiteral("CustomizationID")))
           .startsWith(u"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"))
    Fail(AResult, "PEPPOL-EN16931-R004", kR004, "BT-24", ARoot);

  const auto documentCurrencies = Select(ARoot, {{cbc, "DocumentCurrencyCode"}});
  if (const TeiXmlNode* taxCurrency = ARoot->Find(cbc, QStringLiteral("TaxCurrencyCode"))) {
    const auto amounts = [&](const QString& ACurrency) {
      std::vector<const TeiXmlNode*> out;
      for (const TeiXmlNode* a : Select(ARoot, {{cac, "TaxTotal"}, {cbc, "TaxAmount"}}))
        if (a->HasAttr(QStringLiteral("currencyID")) && a->Attr(QStringLiteral("currencyID")) == ACurrency) out.push_back(a);
      return out;
    };
    // The tax totals are sorted by currency, each list holding the amounts whose attribute equals
    // that currency exactly. If the document has no currency element, the search is for an empty
    // attribute.
    const auto inTax = amounts(Normalized(taxCurrency));
    const auto inDocument = amounts(documentCurrencies.empty() ? QString() : Normalized(documentCurrencies.front()));
    const auto both = [&](const std::function<bool(double)>& ATest) { return AnyNumber(inTax, ATest) && AnyNumber(inDocument, ATest); };
    // Both amounts must lie on the same side of zero, and zero fits either side. With -5 in the
    // tax currency and 19 in the document currency, neither test holds and the rule is reported.
    // It is also reported when one of the two currencies has no numeric total, because AnyNumber
    // is false for an empty list.
    if (!both([](double v) { return v <= 0; }) && !both([](double v) { return v >= 0; }))
      Fail(AResult, "PEPPOL-EN16931-R055", kR055, "BT-111", ARoot);
  }

  static const QStringList amountNames{
      QStringLiteral("Amount"),          QStringLiteral("BaseAmount"),          QStringLiteral("PriceAmount"),
      QStringLiteral("TaxAmount"),       QStringLiteral("TaxableAmount"),       QStringLiteral("LineExtensionAmount"),
      QStringLiteral("TaxExclusiveAmount"), QStringLiteral("TaxInclusiveAmount"), QStringLiteral("AllowanceTotalAmount"),
      QStringLiteral("ChargeTotalAmount"), QStringLiteral("PrepaidAmount"),      QStringLiteral("PayableRoundingAmount"),
      QStringLiteral("PayableAmount")};
  const bool creditNote = ARoot->NamespaceURI() == EiNsUblCreditNote;
  std::vector<const TeiXmlNode*> all;
  AllElements(ARoot, 0, all);
  for (const TeiXmlNode* e : all) {
    // The chain below puts each element in at most one group by its name, so one pass over the
    // document serves all these rules. The parent is asked where the same name means something
    // else in another place.
    const QString& name = e->LocalName();
    const QString& ns = e->NamespaceURI();
    const TeiXmlNode* parent = e->Parent();
    const auto parentIs = [&](const char* AName) {
      return parent && parent->LocalName() == QLatin1StringView(AName) && parent->NamespaceURI() == cac;
    };
    if (ns == cbc && amountNames.contains(name)) {
      const bool hasCurrency = e->HasAttr(QStringLiteral("currencyID"));
      const QString currency = e->Attr(QStringLiteral("currencyID"));
      // The total in the tax currency (a tax total without subtotals) is the one exception.
      const bool asked = name != u"TaxAmount" || parentIs("TaxSubtotal") ||
                         (parentIs("TaxTotal") && parent->Find(cac, QStringLiteral("TaxSubtotal")));
      if (asked && !(hasCurrency && AnyEquals(documentCurrencies, currency)))
        Fail(AResult, "PEPPOL-EN16931-R051", kR051, "BT-5", e);
      // This applies to every amount, also to the exempt total in the tax currency. An amount
      // without the attribute breaks this rule and, if it is asked, the currency rule above too.
      if (!hasCurrency || !InList(kIso4217, currency)) Fail(AResult, "PEPPOL-EN16931-CL007", kCl007, "BT-5", e);
    } else if (ns == cbc && name == u"EmbeddedDocumentBinaryObject" && e->HasAttr(QStringLiteral("mimeCode"))) {
      if (!InList(kMimeCodes, e->Attr(QStringLiteral("mimeCode")))) Fail(AResult, "PEPPOL-EN16931-CL001", kCl001, "BT-125-1", e);
    } else if (ns == cbc && name == u"AllowanceChargeReasonCode" && parentIs("AllowanceCharge")) {
      // The indicator of the parent decides which list applies: reasons for allowances and for
      // charges have separate codes. If it says neither "false" nor "true", the code is not
      // judged, as it is not known which list to use.
      const auto indicators = Select(parent, {{cbc, "ChargeIndicator"}});
      if (AnyEquals(indicators, u"false")) {
        if (!InList(kUncl5189, Normalized(e))) Fail(AResult, "PEPPOL-EN16931-CL002", kCl002, "BT-98", e);
      } else if (AnyEquals(indicators, u"true")) {
        if (!InList(kUncl7161, Normalized(e))) Fail(AResult, "PEPPOL-EN16931-CL003", kCl003, "BT-105", e);
      }
    } else if (ns == cbc && name == u"DescriptionCode" && parentIs("InvoicePeriod")) {
      if (!InList(kUncl2005, Normalized(e))) Fail(AResult, "PEPPOL-EN16931-CL006", kCl006, "BT-8", e);
    } else if (ns == cbc && name == u"BaseQuantity" && parentIs("Price") && e->HasAttr(QStringLiteral("unitCode"))) {
      const TeiXmlNode* line = parent->Parent();
      const auto invoiced = Select(line, {{cbc, "InvoicedQuantity"}});
      const auto credited = Select(line, {{cbc, "CreditedQuantity"}});
      // A price whose parent has no quantity at all is not judged. If there is one, it must be of
      // the kind that fits the document: a credit note is asked for the credited quantity, and an
      // invoiced one there does not help, as none_of over an empty list is true.
      if (!invoiced.empty() || !credited.empty()) {
        const QString unit = e->Attr(QStringLiteral("unitCode"));
        const auto& quantities = creditNote ? credited : invoiced;
        if (std::none_of(quantities.begin(), quantities.end(), [&](const TeiXmlNode* q) {
              return q->HasAttr(QStringLiteral("unitCode")) && q->Attr(QStringLiteral("unitCode")) == unit;
            }))
          Fail(AResult, "PEPPOL-EN16931-R130", kR130, "BT-150", e);
      }
    } else if (ns == cbc && name == u"EndpointID") {
      CheckIdentifierFormat(e, true, false, AResult);
    } else if (ns == cbc && (name == u"CompanyID" || (name == u"ID" && parentIs("PartyIdentification")))) {
      CheckIdentifierFormat(e, false, false, AResult);
    }
  }
}

// The same for CII, where the rules ask fewer elements: only the tax totals' currencies, no
// invoice period code and no document currency rule.
void CheckCiiCodes(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& ram = EiNsCiiRam;
  const QString& rsm = EiNsCiiRsm;
  for (const TeiXmlNode* context : Select(ARoot, {{rsm, "ExchangedDocumentContext"}}))
    if (!FirstNormalized(Select(context, {{ram, "GuidelineSpecifiedDocumentContextParameter"}, {ram, "ID"}}))
             .startsWith(u"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0"))
      Fail(AResult, "PEPPOL-EN16931-R004", kR004, "BT-24", context);

  const auto header = Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "ApplicableHeaderTradeSettlement"}});
  const auto taxCurrencies = Select(header, {{ram, "TaxCurrencyCode"}});
  const auto documentCurrencies = Select(header, {{ram, "InvoiceCurrencyCode"}});
  // Without a tax currency there is no second total whose sign could differ, so the rule is
  // skipped altogether.
  if (!taxCurrencies.empty())
    for (const TeiXmlNode* s : Everywhere(ARoot, ram, "ApplicableHeaderTradeSettlement")) {
      const auto amounts = [&](const std::vector<const TeiXmlNode*>& ACurrencies) {
        std::vector<const TeiXmlNode*> out;
        for (const TeiXmlNode* a : Select(s, {{ram, "SpecifiedTradeSettlementHeaderMonetarySummation"}, {ram, "TaxTotalAmount"}}))
          if (a->HasAttr(QStringLiteral("currencyID")) && AnyEquals(ACurrencies, a->Attr(QStringLiteral("currencyID")))) out.push_back(a);
        return out;
      };
      const auto inTax = amounts(taxCurrencies), inDocument = amounts(documentCurrencies);
      const auto both = [&](const std::function<bool(double)>& ATest) { return AnyNumber(inTax, ATest) && AnyNumber(inDocument, ATest); };
      // Here zero counts with the positive side only, unlike in the UBL rule. A total of -5 with
      // one of 0 is reported: 0 is not below zero and -5 is not at least zero. In UBL the same
      // pair passes.
      if (!both([](double v) { return v < 0; }) && !both([](double v) { return v >= 0; }))
        Fail(AResult, "PEPPOL-EN16931-R055", kR055, "BT-111", s);
    }

  std::vector<const TeiXmlNode*> all;
  AllElements(ARoot, 0, all);
  for (const TeiXmlNode* e : all) {
    // All names asked below belong to this one namespace, so the others are left out at once and
    // the branches need to compare only the local name.
    if (e->NamespaceURI() != ram) continue;
    const QString& name = e->LocalName();
    const TeiXmlNode* parent = e->Parent();
    const auto parentIs = [&](const char* AName) {
      return parent && parent->LocalName() == QLatin1StringView(AName) && parent->NamespaceURI() == ram;
    };
    if (name == u"AttachmentBinaryObject" && e->HasAttr(QStringLiteral("mimeCode"))) {
      if (!InList(kMimeCodes, e->Attr(QStringLiteral("mimeCode")))) Fail(AResult, "PEPPOL-EN16931-CL001", kCl001, "BT-125-1", e);
    } else if (name == u"ReasonCode" && parentIs("SpecifiedTradeAllowanceCharge")) {
      // The indicator is read once and normalized, so blanks around it do no harm here. When it is
      // neither word, no list applies and the code is not judged.
      const QString indicator = FirstNormalized(Select(parent, {{ram, "ChargeIndicator"}, {EiNsCiiUdt, "Indicator"}}));
      if (indicator == u"false" && !InList(kUncl5189, Normalized(e))) Fail(AResult, "PEPPOL-EN16931-CL002", kCl002, "BT-98", e);
      if (indicator == u"true" && !InList(kUncl7161, Normalized(e))) Fail(AResult, "PEPPOL-EN16931-CL003", kCl003, "BT-105", e);
    } else if (name == u"TaxTotalAmount" && e->HasAttr(QStringLiteral("currencyID"))) {
      if (!InList(kIso4217, e->Attr(QStringLiteral("currencyID")))) Fail(AResult, "PEPPOL-EN16931-CL007", kCl007, "BT-110", e);
    } else if (name == u"BasisQuantity" && (parentIs("NetPriceProductTradePrice") || parentIs("GrossPriceProductTradePrice")) &&
               e->HasAttr(QStringLiteral("unitCode"))) {
      // Two levels up from the price, past the agreement that holds it, stands the line, from
      // where the way leads down again to the billed quantity. If a level is missing the line is
      // null, Select gives an empty list, and the unit counts as not matched.
      const TeiXmlNode* line = parent->Parent() ? parent->Parent()->Parent() : nullptr;
      const auto billed = Select(line, {{ram, "SpecifiedLineTradeDelivery"}, {ram, "BilledQuantity"}});
      const QString unit = e->Attr(QStringLiteral("unitCode"));
      if (std::none_of(billed.begin(), billed.end(), [&](const TeiXmlNode* q) {
            return q->HasAttr(QStringLiteral("unitCode")) && q->Attr(QStringLiteral("unitCode")) == unit;
          }))
        Fail(AResult, "PEPPOL-EN16931-R130", kR130, "BT-150", e);
    } else if (name == u"URIID" || name == u"ID" || name == u"GlobalID") {
      // Only the address element counts as an endpoint and is thus open to the two schemes
      // reserved for it. Most ID elements have nothing to do with these formats; without a scheme
      // attribute they are dropped at once.
      CheckIdentifierFormat(e, name == u"URIID", true, AResult);
    }
  }
}

void CheckUbl(const TeiXmlNode* ARoot, TeiValidationResult& AResult)
{
  const QString& cac = EiNsUblCac;
  const QString& cbc = EiNsUblCbc;
  const auto seller = Select(ARoot, {{cac, "AccountingSupplierParty"}, {cac, "Party"}});
  const auto buyer = Select(ARoot, {{cac, "AccountingCustomerParty"}, {cac, "Party"}});
  // The tax representative holds its address directly, without a party element in between as
  // seller and buyer have. With the paths set up this way, countryOf and the address check below
  // work on all three.
  const auto taxRepresentative = Select(ARoot, {{cac, "TaxRepresentativeParty"}});
  const auto countryOf = [&](const std::vector<const TeiXmlNode*>& AParty) {
    return Select(AParty, {{cac, "PostalAddress"}, {cac, "Country"}, {cbc, "IdentificationCode"}});
  };
  const bool isCreditNote = ARoot->NamespaceURI() == EiNsUblCreditNote;

  const QString profile = Profile(ARoot->Find(cbc, QStringLiteral("ProfileID")));
  if (!ProfileKnown(profile)) Fail(AResult, "PEPPOL-EN16931-R007", kR007, "BT-23", ARoot);
  std::vector<const TeiXmlNode*> empty;
  EmptyElements(ARoot, 0, empty);
  // However many empty elements there are, one finding is given, at the first of them in the
  // document.
  if (!empty.empty()) Fail(AResult, "PEPPOL-EN16931-R008", kR008, "", empty.front());
  // The type code lists belong to process 01. An identifier that is empty after Profile still
  // counts as 01 here; a known other process or "Unknown" skips both lists.
  if (!ProfileNot01(profile)) {
    for (const TeiXmlNode* code : Everywhere(ARoot, cbc, "InvoiceTypeCode"))
      if (!TypeCodeIn(code, "71 80 82 84 102 218 219 326 331 380 382 383 384 386 388 393 395 553 575 623 780 817 870 875 876 877"))
        Fail(AResult, "PEPPOL-EN16931-P0100", kP0100, "BT-3", code);
    for (const TeiXmlNode* code : Everywhere(ARoot, cbc, "CreditNoteTypeCode"))
      if (!TypeCodeIn(code, "381 396 81 83 532")) Fail(AResult, "PEPPOL-EN16931-P0101", kP0101, "BT-3", code);
  }

  // The Dutch rules depend on the seller's country, and some also on the buyer's. The country is
  // compared after trimming and in upper case, so "nl" brings them into play as well.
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
    // Every registration number that exists is judged. A seller without one is not reported here,
    // since the loop then has nothing to run over.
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
      // An invoice of 0 or less leaves the buyer nothing to pay; in a credit note the sign is
      // turned round, so 0 or more means the same. An invoice over 100 needs a payment means, a
      // credit note over 100 does not. If the amount is missing or unreadable, noPayment is false
      // and a payment means is asked for.
      const bool noPayment = payable && (isCreditNote ? *payable >= 0 : *payable <= 0);
      if (!noPayment && !hasMeans) Fail(AResult, "NL-R-007", kNl007, "BG-16", total);
    }
    if (buyerNl)
      for (const TeiXmlNode* m : Everywhere(ARoot, cac, "PaymentMeans"))
        if (!DutchPaymentMeansCode(Normalized(m->Find(cbc, QStringLiteral("PaymentMeansCode")))))
          Fail(AResult, "NL-R-008", kNl008, "BT-81", m);
    // The order number is looked up once for the whole document, then each line that refers to an
    // order line without it is reported by itself.
    const bool hasOrder = !Select(ARoot, {{cac, "OrderReference"}, {cbc, "ID"}}).empty();
    for (const TeiXmlNode* line : Everywhere(ARoot, cac, "OrderLineReference"))
      for (const TeiXmlNode* id : line->FindAll(cbc, QStringLiteral("LineID")))
        if (!hasOrder) Fail(AResult, "NL-R-009", kNl009, "BT-13", id);
  }

  // Sweden: a seller with a Swedish address (and, for the VAT rules, a Swedish VAT number).
  for (const TeiXmlNode* party : seller) {
    // The country must be exactly "SE" here, without the trimming and change of case that the
    // Dutch and German rules allow.
    if (!AnyEquals(Select(party, {{cac, "PostalAddress"}, {cac, "Country"}, {cbc, "IdentificationCode"}}), u"SE")) continue;
    std::vector<const TeiXmlNode*> vatIds, otherIds;
    for (const TeiXmlNode* scheme : Select(party, {{cac, "PartyTaxScheme"}})) {
      const auto schemeIds = Select(scheme, {{cac, "TaxScheme"}, {cbc, "ID"}});
      const auto companyIds = Select(scheme, {{cbc, "CompanyID"}});
      if (AnyEquals(schemeIds, u"VAT")) vatIds.insert(vatIds.end(), companyIds.begin(), companyIds.end());
      // The two tests are not opposites. "VAT" goes to the first list, another scheme or a missing
      // one to the second, while "vat" goes to neither: it is not the exact text, but in upper
      // case it is the VAT scheme.
      if (schemeIds.empty() || Normalized(schemeIds.front()).toUpper() != u"VAT")
        otherIds.insert(otherIds.end(), companyIds.begin(), companyIds.end());
    }
    const bool swedishVat =
        std::any_of(vatIds.begin(), vatIds.end(), [](const TeiXmlNode* n) { return n->Text().left(2) == u"SE"; });
    if (swedishVat) {
      // A Swedish number was found among them, so the list has a first entry. The length is
      // measured on normalized text, the digits are cut from the raw text. "SE123456789001" has 14
      // characters, and the part from index 2 is "123456789001".
      const QString vat = vatIds.front()->Text();
      if (vat.simplified().size() != 14) Fail(AResult, "SE-R-001", kSe001, "BT-31", vatIds.front());
      if (!IsNumber(vat.mid(2, 12))) Fail(AResult, "SE-R-002", kSe002, "BT-31", vatIds.front());
      for (const char* name : {"TaxCategory", "ClassifiedTaxCategory"})
        for (const TeiXmlNode* category : Everywhere(ARoot, cac, name))
          if (AnyEquals(Select(category, {{cbc, "ID"}}), u"S") &&
              !SwedishStandardRate(category->Find(cbc, QStringLiteral("Percent"))))
            Fail(AResult, "SE-R-006", kSe006, "BT-119", category);
    }
    // The F-tax note is expected only of a seller with a registration number, and only in tax
    // schemes other than VAT. Case is ignored, but the wording must match apart from that. A
    // seller without any such entry is not reported.
    if (!Select(party, {{cac, "PartyLegalEntity"}, {cbc, "CompanyID"}}).empty())
      for (const TeiXmlNode* id : otherIds)
        if (Normalized(id).toUpper() != u"GODKÄND FÖR F-SKATT") Fail(AResult, "SE-R-005", kSe005, "BT-32", id);
  }

  const bool german = FirstIs(countryOf(seller), u"DE") && FirstIs(countryOf(buyer), u"DE");
  // The German rules need both parties in Germany. The structure and code rules run for every UBL
  // document, whatever the earlier rules have found, so one pass gives the full set of findings.
  if (german) CheckUblGerman(ARoot, AResult);
  CheckUblStructure(ARoot, german, AResult);
  CheckUblCodes(ARoot, AResult);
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
  // In CII invoices and credit notes have the same root element, so the kind of document has to
  // come from its type code, where UBL can go by the namespace.
  const QString typeCode = typeCodes.empty() ? QString() : Normalized(typeCodes.front());

  const auto process = Select(ARoot, {{rsm, "ExchangedDocumentContext"}, {ram, "BusinessProcessSpecifiedDocumentContextParameter"}, {ram, "ID"}});
  // No process element gives null, which Profile turns into "Unknown". The finding then stands at
  // the document context; without a context there is no place to report and no finding.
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
    // A document with one of the credit codes has to name an earlier invoice by its number. A
    // reference that lacks the number does not count.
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
      // Only code 381 turns the sign round here. With 381 an amount due of 50 needs no payment
      // means; with any other code it does. As in UBL, a missing or unreadable amount does not
      // count as "nothing to pay".
      const bool noPayment = due && (typeCode == u"381" ? *due >= 0 : *due <= 0);
      if (!noPayment && means.empty()) Fail(AResult, "NL-R-007", kNl007, "BG-16", total);
    }
    if (buyerNl)
      for (const TeiXmlNode* m : means)
        if (!DutchPaymentMeansCode(Normalized(m->Find(ram, QStringLiteral("TypeCode"))))) Fail(AResult, "NL-R-008", kNl008, "BT-81", m);
    const bool hasOrder = !Select(agreement, {{ram, "BuyerOrderReferencedDocument"}, {ram, "IssuerAssignedID"}}).empty();
    // The path leads from the root through all lines, so each order line number in the document is
    // met once and reported by itself when the order number is missing.
    for (const TeiXmlNode* id : Select(ARoot, {{rsm, "SupplyChainTradeTransaction"}, {ram, "IncludedSupplyChainTradeLineItem"},
                                               {ram, "SpecifiedLineTradeAgreement"}, {ram, "BuyerOrderReferencedDocument"},
                                               {ram, "LineID"}}))
      if (!hasOrder) Fail(AResult, "NL-R-009", kNl009, "BT-13", id);
  }

  for (const TeiXmlNode* party : seller) {
    if (!AnyEquals(Select(party, {{ram, "PostalTradeAddress"}, {ram, "CountryID"}}), u"SE")) continue;
    std::vector<const TeiXmlNode*> vatIds, fcIds;
    for (const TeiXmlNode* id : Select(party, {{ram, "SpecifiedTaxRegistration"}, {ram, "ID"}})) {
      // In CII the kind of tax number is an attribute of the number itself, so one pass sorts
      // them. Numbers with any other scheme are left out of both lists, and the comparison is
      // exact.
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
    // The same condition as in UBL: the F-tax wording is checked only when the seller also has a
    // legal registration number.
    if (!Select(party, {{ram, "SpecifiedLegalOrganization"}, {ram, "ID"}}).empty())
      for (const TeiXmlNode* id : fcIds)
        if (Normalized(id).toUpper() != u"GODKÄND FÖR F-SKATT") Fail(AResult, "SE-R-005", kSe005, "BT-32", id);
  }
  CheckCiiStructure(ARoot, AResult);
  CheckCiiCodes(ARoot, AResult);
}

}  // namespace

// The entry point of this file. It adds its findings to AResult and leaves those already there as
// they are. A document without a root, or one that is neither UBL nor a CII invoice by name and
// namespace, adds nothing; an empty result therefore does not show that the rules were applied.
void EiAddPeppolDocumentFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return;
  if (EiIsUbl(&ADocument)) CheckUbl(root, AResult);
  else if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) CheckCii(root, AResult);
}
