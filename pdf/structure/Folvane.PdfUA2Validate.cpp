// The PDF/UA-2 validator: element model with namespaced role mapping, containment rules,
// structure, annotation, destination, optional content, embedded file and document checks,
// and the findings carried over from the PDF/A and PDF/UA-1 validators.
#include "pdf/structure/Folvane.PdfUA2Validate.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/structure/Folvane.PdfUAValidate.h"
#include "pdf/structure/Folvane.UA2Table.h"
#include "platform/regex/FvRegex.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// An element's namespace decides which list of standard types applies to it. kNs17 is also the
// fallback: NamespaceOf returns it for an element without an NS entry, so untagged elements are
// judged by the older type list.
const QString kNs2 = QStringLiteral("http://iso.org/pdf2/ssn");
const QString kNs17 = QStringLiteral("http://iso.org/pdf/ssn");
const QString kNsMath = QStringLiteral("http://www.w3.org/1998/Math/MathML");
const QString kUaNs = QStringLiteral("http://www.aiim.org/pdfua/ns/id/");
// A primary tag of one to eight letters, then any number of subtags of one to eight letters or
// digits. "de-DE" and "en" match; "deutschland" fails with eleven letters, "de-" fails on the
// empty subtag, and the empty string fails because one letter is the minimum.
const char* const kLangPattern = "^[a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*$";

// H is listed although CheckElements forbids it: a type has to resolve to a standard type first,
// or it would be reported as unmapped (8.2.4-1) instead of under its own rule. H1, H2 and so on
// are absent because IsNumberedHeading covers them.
const QSet<QString>& Pdf2Types()
{
  static const QSet<QString> s{"Document", "DocumentFragment", "Part", "Sect", "Div", "Aside", "NonStruct", "P", "H",
                               "Title", "FENote", "Sub", "Lbl", "Span", "Em", "Strong", "Link", "Annot", "Form", "Ruby",
                               "RB", "RT", "RP", "Warichu", "WT", "WP", "L", "LI", "LBody", "Table", "TR", "TH", "TD",
                               "THead", "TBody", "TFoot", "Caption", "Figure", "Formula", "Artifact", "Code", "BibEntry"};
  return s;
}

// Kid types that turn their parent into a grouping element, see IsGrouping. The choice matters in
// CheckContainment, which applies the NonGroup rules to one sort of parent and the GroupAtMost
// rules to the other.
const QSet<QString>& GroupingTypes()
{
  static const QSet<QString> s{"Document", "DocumentFragment", "Part", "Art", "Sect", "Div", "Aside", "BlockQuote",
                               "NonStruct", "P", "H", "Hn", "Title", "L", "Table", "TOC", "Index", "Caption",
                               "Figure", "Formula", "Form", "FENote", "Note", "Code"};
  return s;
}

// Annotation subtypes whose structure element has to be Annot. Link, Widget, Popup, PrinterMark
// and Watermark are left out because CheckAnnotations judges them by separate rules.
const QSet<QString>& AnnotElementSubtypes()
{
  static const QSet<QString> s{"Text", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight",
                               "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "FileAttachment", "Redact"};
  return s;
}

// The level has no leading zero and no upper limit: "H1" and "H10" pass, while "H", "H0" and "H01"
// do not. Plain "H" fails on its length, which keeps it apart from the numbered headings in the
// rule lookups.
bool IsNumberedHeading(const QString& T)
{
  if (T.size() < 2 || T[0] != u'H' || T[1] < u'1' || T[1] > u'9') return false;
  for (qsizetype i = 2; i < T.size(); ++i)
    if (T[i] < u'0' || T[i] > u'9') return false;
  return true;
}

// Any name counts as standard in the MathML namespace, since element names are not checked there.
// A namespace other than these three has no standard types, so its elements need a role mapping.
bool IsStandardInNamespace(const QString& T, const QString& Ns)
{
  if (Ns == kNs2) return Pdf2Types().contains(T) || IsNumberedHeading(T);
  if (Ns == kNs17) return TUAValidator::IsStandardType(T);
  return Ns == kNsMath;
}

// Finds private use characters in the range E000 to F8FF and from F0000 upwards. The upper planes
// need surrogate pairs, so the text is read by code point and not by QChar.
bool HasPrivateUse(const QString& S)
{
  for (qsizetype i = 0; i < S.size(); ++i) {
    uint32_t cp = S[i].unicode();
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < S.size()) {
      // The pair DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = 0xF0000, which is private use; D83D
      // DE00 gives 0x1F600, which is not. The extra increment keeps the low half from being read
      // again as a character.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (S[i + 1].unicode() - 0xDC00);
      ++i;
    }
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp > 0xEFFFF) return true;
  }
  return false;
}

// An error of the regex engine counts as no match, so such a text is reported as an invalid
// language instead of ending the validation.
bool LangMatches(const QString& AText)
{
  static const TFvRegex re(QString::fromLatin1(kLangPattern));
  TFvRegexMatch m;
  try {
    return re.Match(AText, 0, m);
  } catch (const EFvRegexError&) {
    return false;
  }
}

// Reduces rich text to its plain characters for the comparison with Contents: "<p>Hi</p>" becomes
// "Hi". Entities are not decoded, and a "<" without a later ">" stays in the text. If the regex
// engine fails midway, the remainder is appended with its tags.
QString RemoveTags(const QString& AText)
{
  static const TFvRegex re(QStringLiteral("<[^>]*>"));
  QString out;
  qsizetype at = 0;
  TFvRegexMatch m;
  try {
    while (at <= AText.size() && re.Match(AText, at, m)) {
      out += AText.mid(at, m.Start - at);
      // Moving on by at least one character guarantees that the loop ends, even for a match of
      // length zero.
      at = m.Start + std::max<qsizetype>(1, m.Length);
    }
  } catch (const EFvRegexError&) {
  }
  return out + AText.mid(at);
}

// The rule tables loaded as key -> identifier.
struct TRuleTables {
  // The first four tables use the key "Parent|Child"; NoContent is keyed by the parent alone. A
  // value is the rule identifier in the form that AddIssue splits, and an empty result means that
  // no rule exists for the pair.
  QHash<QString, QString> NotContain, NonGroup, AtMost, GroupAtMost, NoContent;
};

void Load(QHash<QString, QString>& AInto, const char* const* ARows, int32_t ACount)
{
  for (int32_t i = 0; i < ACount; ++i) {
    const QString row = QString::fromLatin1(ARows[i]);
    // The split is at the last bar because the key may hold one itself: "A|B|1-2" becomes the key
    // "A|B" with the identifier "1-2". Splitting at the first bar would move the child type into
    // the identifier.
    const qsizetype bar = row.lastIndexOf(u'|');
    AInto.insert(row.left(bar), row.mid(bar + 1));
  }
}

const TRuleTables& Rules()
{
  // Built on first use and then shared by all validations. The initialisation of a local static
  // runs once even when several threads arrive together, and the tables are only read afterwards.
  static const TRuleTables t = [] {
    TRuleTables r;
    Load(r.NotContain, kUA2NotContainRules, kUA2NotContainRuleCount);
    Load(r.NonGroup, kUA2NonGroupRules, kUA2NonGroupRuleCount);
    Load(r.AtMost, kUA2AtMostRules, kUA2AtMostRuleCount);
    Load(r.GroupAtMost, kUA2GroupAtMostRules, kUA2GroupAtMostRuleCount);
    Load(r.NoContent, kUA2NoContentRules, kUA2NoContentRuleCount);
    return r;
  }();
  return t;
}

// An exact pair wins over the generic heading rows. For H1 containing H2 the keys are tried in the
// order H1|H2, H1|Hn, Hn|H2, Hn|Hn, so a row for one particular level can override the general
// one. An empty string means that the pair is allowed.
QString Lookup(const QHash<QString, QString>& ATable, const QString& P, const QString& C)
{
  auto get = [&](const QString& A, const QString& B) { return ATable.value(A + u'|' + B); };
  QString r = get(P, C);
  if (r.isEmpty() && IsNumberedHeading(C)) r = get(P, QStringLiteral("Hn"));
  if (r.isEmpty() && IsNumberedHeading(P)) {
    r = get(QStringLiteral("Hn"), C);
    if (r.isEmpty() && IsNumberedHeading(C)) r = get(QStringLiteral("Hn"), QStringLiteral("Hn"));
  }
  return r;
}

// One structure element after role mapping. Typ and Ns are as written in the file; Std and StdNs
// are the resolved standard type and its namespace. Std stays empty when no standard type is
// reached, and the checks rely on that. Parent is null for kids of the root. The pointers do not
// own anything; FElems does.
struct TElem {
  TpdfDict* Dict = nullptr;
  TElem* Parent = nullptr;
  std::vector<TElem*> Kids;
  QString Typ, Ns, Std, StdNs;
  // HasMcid means marked content directly in this element. The three others are results of
  // ResolveRole, which only records them; CheckElements turns them into findings.
  bool HasMcid = false, Circular = false, Remapped = false, SameNsMap = false;
};

struct TSharedRule {
  int Run;  // 0 PDF/A-4, 1 PDF/A-2a, 2 PDF/UA-1
  const char* Source;
  const char* Target;
};

// Works as a filter as well as a translation: a finding of the other validators whose rule is not
// a source here is dropped. The first number has to match the run index in RunSharedChecks.
// Targets may coincide with rules judged in this class, such as 8.4.3-2, and AddIssue then merges
// both into one finding.
const TSharedRule kSharedRuleMap[] = {
    {0, "6.2.10.3.1-1", "8.4.5.3.1-1"}, {0, "6.2.10.3.2-1", "8.4.5.3.2-1"}, {0, "6.2.10.3.3-1", "8.4.5.4-1"},
    {0, "6.2.10.3.3-2", "8.4.5.4-2"},   {0, "6.2.10.3.3-3", "8.4.5.4-3"},   {0, "6.2.10.4.1-1", "8.4.5.5.1-1"},
    {0, "6.2.10.4.1-2", "8.4.5.5.1-2"}, {0, "6.2.10.5-1", "8.4.5.6-1"},     {0, "6.2.10.6-1", "8.4.5.7-1"},
    {0, "6.2.10.6-2", "8.4.5.7-2"},     {0, "6.2.10.6-3", "8.4.5.7-3"},     {0, "6.2.10.6-4", "8.4.5.7-4"},
    {0, "6.2.10.7-1", "8.4.5.8-2"},     {0, "6.2.10.8-1", "8.4.3-2"},       {0, "6.2.10.9-1", "8.4.5.9-1"},
    {1, "6.2.11.7.2-1", "8.4.5.8-1"},   {1, "6.2.11.7.3-1", "8.4.3-1"},     {2, "7.1-3", "8.2.2-1"},
    {2, "7.2-15", "8.2.5.26-1"},        {2, "7.2-41", "8.2.5.26-2"},        {2, "7.2-42", "8.2.5.26-3"},
    {2, "7.2-43", "8.2.5.26-4"},
};

// Holds the state of a single validation. Run finds the structure root, builds the element model
// and then lets the checks add findings; the findings and the model are never cleared, so each
// validation needs a new instance.
class TUA2 {
public:
  explicit TUA2(TpdfDocument& ADoc) : FDoc(ADoc) {}
  std::vector<TpdfAIssue> Run();

private:
  void AddIssue(const QString& AId, const QString& AMessage, int32_t ACount = 1);
  bool TextOf(TpdfObject* AValue, QString& AText);
  TpdfDict* AsDict(TpdfObject* AObject);
  QString NameOf(TpdfObject* AObject);
  QString NamespaceOf(TpdfObject* AValue);
  TpdfObject* AttributeValue(TpdfDict* AElem, const QString& AOwner, const QString& AKey);
  TpdfObject* AttributeIn(TpdfObject* AAttrs, const QString& AOwner, const QString& AKey);
  std::vector<QString> FlatKidTypes(const TElem* AElem, int32_t ADepth = 0);
  QString KidSequence(const TElem* AElem);
  bool HasDirectContent(const TElem* AElem, int32_t ADepth = 0);
  bool IsGrouping(const TElem* AElem);

  void CheckIdentification();
  void CheckCatalog();
  void BuildTree();
  void BuildElement(TpdfDict* ADict, TElem* AParent, int32_t ADepth);
  void ResolveRole(TElem* AElem);
  void CheckElements();
  void CheckContainment(const TElem* AElem);
  void CheckTableHeaders(const TElem* ATable);
  TpdfObject* ParentTreeValue(int64_t AKey);
  TElem* ElementOfAnnotation(TpdfDict* AAnnot);
  void CheckAnnotations();
  bool IsStructureDestination(TpdfObject* AValue);
  void CheckGoTo(TpdfObject* AAction);
  void CheckDestinations();
  void CheckOptionalContent();
  void CheckEmbeddedFiles();
  void CheckDocumentInfo();
  void CheckCMaps();
  void RunSharedChecks();

  // Only a reference, and the element model points into the document's dictionaries, so the
  // document has to outlive this object.
  TpdfDocument& FDoc;
  std::vector<TpdfAIssue> FIssues;
  // Rule identifier to position in FIssues. It stays valid because findings are appended and never
  // removed or reordered.
  QHash<QString, int32_t> FIndex;
  // Each element is allocated separately, so growth of the vector leaves its address unchanged.
  // Parent, Kids, FRootKids and FByDict hold raw pointers that depend on this.
  std::vector<std::unique_ptr<TElem>> FElems;
  // Serves two purposes: BuildElement uses it to visit each dictionary only once, and
  // ElementOfAnnotation uses it to get from a dictionary in the parent tree to its element.
  std::unordered_map<const TpdfDict*, TElem*> FByDict;
  TpdfDict* FRoot = nullptr;
  std::vector<TElem*> FRootKids;
  bool FRootHasContent = false;
};

// Keeps one finding per rule. A repeated identifier only raises the count, and the message of the
// first occurrence stays, so a type name or page number in a message belongs to the first case
// found.
void TUA2::AddIssue(const QString& AId, const QString& AMessage, int32_t ACount)
{
  const auto it = FIndex.constFind(AId);
  if (it != FIndex.constEnd()) {
    FIssues[size_t(it.value())].Count += ACount;
    return;
  }
  TpdfAIssue issue;
  // The last dash separates the test number. "8.2.5.28.2-1" gives clause 8.2.5.28.2 and test 1.
  // "Table 5. StructTreeRoot-content-1" has an earlier dash that belongs to the clause, so
  // searching from the front would break it.
  const qsizetype dash = AId.lastIndexOf(u'-');
  issue.Clause = dash >= 0 ? AId.left(dash) : AId;
  bool ok = false;
  const int32_t test = dash >= 0 ? AId.mid(dash + 1).toInt(&ok) : 0;
  issue.Test = ok ? test : 0;
  issue.Message = AMessage;
  issue.Count = ACount;
  FIndex.insert(AId, int32_t(FIssues.size()));
  FIssues.push_back(issue);
}

// A stream yields its dictionary, so callers can treat both alike. Anything else gives null.
// Places that must not accept a stream use PdfAs<TpdfDict> instead.
TpdfDict* TUA2::AsDict(TpdfObject* AObject)
{
  TpdfObject* o = FDoc.Resolve(AObject);
  if (!o) return nullptr;
  if (auto* d = o->As<TpdfDict>()) return d;
  if (auto* s = o->As<TpdfStream>()) return s->Dict();
  return nullptr;
}

QString TUA2::NameOf(TpdfObject* AObject)
{
  auto* n = PdfAs<TpdfName>(FDoc.Resolve(AObject));
  return n ? n->Value() : QString();
}

// The result tells a missing string from an empty one: AText is empty in both cases, but only a
// real string object returns true. AText is overwritten on failure too, so callers can reuse one
// variable.
bool TUA2::TextOf(TpdfObject* AValue, QString& AText)
{
  auto* s = PdfAs<TpdfString>(FDoc.Resolve(AValue));
  AText = s ? s->AsText() : QString();
  return s != nullptr;
}

QString TUA2::NamespaceOf(TpdfObject* AValue)
{
  QString ns;
  if (TpdfDict* d = AsDict(AValue); d && TextOf(d->Get(u"NS"), ns)) return ns;
  return kNs17;
}

// The attributes may be a single dictionary or an array. In an array, entries that are not
// dictionaries, such as revision numbers, are passed over, and the first dictionary with the right
// owner (O) that has the key supplies the value.
TpdfObject* TUA2::AttributeIn(TpdfObject* AAttrs, const QString& AOwner, const QString& AKey)
{
  TpdfObject* a = FDoc.Resolve(AAttrs);
  auto ask = [&](TpdfDict* D) -> TpdfObject* {
    if (D && NameOf(D->Get(u"O")) == AOwner && D->Has(AKey)) return FDoc.Resolve(D->Get(AKey));
    return nullptr;
  };
  if (auto* arr = PdfAs<TpdfArray>(a)) {
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (auto* d = PdfAs<TpdfDict>(FDoc.Resolve(arr->GetItem(i))))
        if (TpdfObject* v = ask(d)) return v;
    return nullptr;
  }
  return ask(AsDict(a));
}

TpdfObject* TUA2::AttributeValue(TpdfDict* AElem, const QString& AOwner, const QString& AKey)
{
  // The element's own attributes take precedence over those of its classes. Only when they lack
  // the key are the names in C looked up in the ClassMap, in array order, with the first hit
  // winning. Without a structure root there is no ClassMap to ask.
  if (TpdfObject* v = AttributeIn(AElem->Get(u"A"), AOwner, AKey)) return v;
  TpdfDict* classMap = FRoot ? AsDict(FRoot->Get(u"ClassMap")) : nullptr;
  if (!classMap) return nullptr;
  TpdfObject* c = FDoc.Resolve(AElem->Get(u"C"));
  if (auto* n = PdfAs<TpdfName>(c)) return AttributeIn(classMap->Get(n->Value()), AOwner, AKey);
  if (auto* arr = PdfAs<TpdfArray>(c))
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (auto* n = PdfAs<TpdfName>(FDoc.Resolve(arr->GetItem(i))))
        if (TpdfObject* v = AttributeIn(classMap->Get(n->Value()), AOwner, AKey)) return v;
  return nullptr;
}

// Lists the resolved kid types as if Div and NonStruct were not there: a list with a Div around
// two LI gives LI, LI. This way a wrapper cannot hide a forbidden kid. An element without a
// standard type is left out together with everything below it. At depth 200 a wrapper is listed by
// its own name instead of being opened.
std::vector<QString> TUA2::FlatKidTypes(const TElem* AElem, int32_t ADepth)
{
  std::vector<QString> out;
  for (const TElem* k : AElem->Kids) {
    if ((k->Std == u"Div" || k->Std == u"NonStruct") && ADepth < 200) {
      const auto inner = FlatKidTypes(k, ADepth + 1);
      out.insert(out.end(), inner.begin(), inner.end());
    } else if (!k->Std.isEmpty()) {
      out.push_back(k->Std);
    }
  }
  return out;
}

// Joins the flattened kid types with "&", for example "RB&RT", so that order and number of kids
// can be tested with one string comparison.
QString TUA2::KidSequence(const TElem* AElem)
{
  QStringList l;
  for (const QString& s : FlatKidTypes(AElem)) l << s;
  return l.join(u'&');
}

// Content inside a Div or NonStruct counts as content of the element around it, in line with
// FlatKidTypes. Content in any other kid belongs to that kid.
bool TUA2::HasDirectContent(const TElem* AElem, int32_t ADepth)
{
  if (AElem->HasMcid) return true;
  if (ADepth > 200) return false;
  for (const TElem* k : AElem->Kids)
    if ((k->Std == u"Div" || k->Std == u"NonStruct") && HasDirectContent(k, ADepth + 1)) return true;
  return false;
}

// Own marked content rules grouping out, whatever the kids are. Otherwise one direct kid of a
// grouping type is enough. An element with neither kids nor content is not grouping.
bool TUA2::IsGrouping(const TElem* AElem)
{
  if (AElem->HasMcid) return false;
  for (const TElem* k : AElem->Kids)
    if (GroupingTypes().contains(k->Std) || IsNumberedHeading(k->Std)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------

std::vector<TpdfAIssue> TUA2::Run()
{
  // The order matters from the tree onwards: FRoot has to be set and BuildTree has to have filled
  // FByDict before CheckAnnotations looks up elements. Without a root both stay empty, the lookups
  // give null, and the remaining checks still run.
  CheckIdentification();
  CheckCatalog();
  TpdfDict* catalog = FDoc.Catalog();
  FRoot = catalog ? PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"StructTreeRoot"))) : nullptr;
  if (FRoot) {
    BuildTree();
    CheckElements();
  } else {
    AddIssue(QStringLiteral("8.2.1-1"), QStringLiteral("Kein Strukturbaum (StructTreeRoot)."));
  }
  CheckAnnotations();
  CheckDestinations();
  CheckOptionalContent();
  CheckEmbeddedFiles();
  CheckDocumentInfo();
  CheckCMaps();
  RunSharedChecks();
  return FIssues;
}

void TUA2::CheckIdentification()
{
  const QString xmp = TpdfMetadata::XmpOf(FDoc);
  if (xmp.isEmpty()) return;
  QString escaped = kUaNs;
  // The namespace is a URI and goes into a regex, so its dots and slashes are escaped to match
  // literally. Otherwise each dot would accept any character.
  escaped.replace(u'.', QStringLiteral("\\."));
  escaped.replace(u'/', QStringLiteral("\\/"));
  const TFvRegex re(QStringLiteral("xmlns:([A-Za-z0-9_\\-]+)\\s*=\\s*\"") + escaped + u'"');
  QString prefix;
  TFvRegexMatch m;
  qsizetype at = 0;
  try {
    while (at <= xmp.size() && re.Match(xmp, at, m)) {
      // Each hit replaces the previous one, so with several declarations of the namespace the last
      // prefix is used for reading part and rev below.
      prefix = m.Group(xmp, 1);
      at = m.Start + std::max<qsizetype>(1, m.Length);
    }
  } catch (const EFvRegexError&) {
  }
  if (prefix.isEmpty()) {
    AddIssue(QStringLiteral("5-1"), QStringLiteral("Keine PDF/UA-Kennung in den XMP-Metadaten."));
  } else {
    // The values are read with the prefix that the file really declares. A file with another
    // prefix thus gets the findings on the prefix (5-3, 5-4) and its values are still checked. A
    // missing part is reported once as 5-1 and does not cause 5-2 or 5-5 as well.
    const QString part = TpdfMetadata::XmpValue(xmp, prefix + QStringLiteral(":part"));
    const QString rev = TpdfMetadata::XmpValue(xmp, prefix + QStringLiteral(":rev"));
    if (part.isEmpty()) AddIssue(QStringLiteral("5-1"), QStringLiteral("Keine PDF/UA-Kennung (part) in den XMP-Metadaten."));
    if (!part.isEmpty() && part != u"2")
      AddIssue(QStringLiteral("5-2"), QStringLiteral("pdfuaid:part ist %1, nicht 2.").arg(part));
    if (prefix != u"pdfuaid" && !part.isEmpty())
      AddIssue(QStringLiteral("5-3"), QStringLiteral("Die Eigenschaft part verwendet nicht das Präfix pdfuaid."));
    if (prefix != u"pdfuaid" && !rev.isEmpty())
      AddIssue(QStringLiteral("5-4"), QStringLiteral("Die Eigenschaft rev verwendet nicht das Präfix pdfuaid."));
    if (!part.isEmpty() && rev != u"2024") AddIssue(QStringLiteral("5-5"), QStringLiteral("pdfuaid:rev ist nicht 2024."));
  }
  if (!xmp.contains(QLatin1String("dc:title")))
    AddIssue(QStringLiteral("8.11.1-1"), QStringLiteral("Die XMP-Metadaten enthalten keinen Titel (dc:title)."));
}

void TUA2::CheckCatalog()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  QString version = FDoc.Version();
  // A Version entry in the catalog replaces the document's own version for this test. If the entry
  // is not a name, the version becomes empty and is reported.
  if (catalog->Has(u"Version")) version = NameOf(catalog->Get(u"Version"));
  if (version != u"2.0") AddIssue(QStringLiteral("6.1-1"), QStringLiteral("Die PDF-Version ist nicht 2.0."));
  TpdfDict* markInfo = PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"MarkInfo")));
  auto* marked = markInfo ? PdfAs<TpdfBool>(FDoc.Resolve(markInfo->Get(u"Marked"))) : nullptr;
  // A missing MarkInfo, a missing Marked, a value that is not a boolean and false all lead to the
  // same finding. DisplayDocTitle below is handled the same way.
  if (!marked || !marked->Value()) AddIssue(QStringLiteral("6.2-1"), QStringLiteral("MarkInfo/Marked ist nicht true."));
  if (!catalog->Has(u"Metadata")) AddIssue(QStringLiteral("8.11.1-2"), QStringLiteral("Der Katalog enthält keinen Metadaten-Strom."));
  TpdfDict* prefs = PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"ViewerPreferences")));
  auto* title = prefs ? PdfAs<TpdfBool>(FDoc.Resolve(prefs->Get(u"DisplayDocTitle"))) : nullptr;
  if (!title || !title->Value())
    AddIssue(QStringLiteral("8.11.2-1"), QStringLiteral("ViewerPreferences/DisplayDocTitle ist nicht true."));
  QString lang;
  // A missing Lang and an unusable one are separate rules. An empty string here counts as unusable
  // because the pattern needs a letter, whereas CheckElements accepts an empty Lang on a single
  // element.
  if (!TextOf(catalog->Get(u"Lang"), lang))
    AddIssue(QStringLiteral("8.4.4-1"), QStringLiteral("Keine Standardsprache (Lang) im Katalog."));
  else if (!LangMatches(lang))
    AddIssue(QStringLiteral("8.4.4-2"), QStringLiteral("Ungültige Sprachangabe: ") + lang);
  if (TpdfDict* form = PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"AcroForm"))); form && form->Has(u"XFA"))
    AddIssue(QStringLiteral("8.10.1-3"), QStringLiteral("XFA-Formulare sind nicht erlaubt."));
}

// K of the root may be a single item or an array, and both go through the same function. A number
// or an MCR dictionary is marked content directly under the root; it is only noted here and
// reported by CheckElements.
void TUA2::BuildTree()
{
  TpdfObject* k = FDoc.Resolve(FRoot->Get(u"K"));
  auto item = [&](TpdfObject* AItem) {
    TpdfObject* o = FDoc.Resolve(AItem);
    if (PdfAs<TpdfNumber>(o)) {
      FRootHasContent = true;
    } else if (auto* d = PdfAs<TpdfDict>(o)) {
      if (d->NameValue(u"Type") == u"MCR")
        FRootHasContent = true;
      else
        BuildElement(d, nullptr, 0);
    }
  };
  if (auto* a = PdfAs<TpdfArray>(k))
    for (int32_t i = 0; i < a->Count(); ++i) item(a->GetItem(i));
  else if (k)
    item(k);
}

void TUA2::BuildElement(TpdfDict* ADict, TElem* AParent, int32_t ADepth)
{
  // Three conditions end the descent: a dictionary already registered, a depth above 200, and a
  // missing parent entry P. An element reachable by two paths therefore belongs to the first
  // parent that reached it.
  if (FByDict.count(ADict) || ADepth > 200 || !ADict->Has(u"P")) return;
  FElems.push_back(std::make_unique<TElem>());
  TElem* e = FElems.back().get();
  // Registered before the kids are visited, so a K entry that leads back to this element or to an
  // ancestor stops at the check above instead of recursing without end.
  FByDict[ADict] = e;
  e->Dict = ADict;
  e->Parent = AParent;
  (AParent ? AParent->Kids : FRootKids).push_back(e);
  e->Typ = NameOf(ADict->Get(u"S"));
  e->Ns = NamespaceOf(ADict->Get(u"NS"));
  ResolveRole(e);
  TpdfObject* k = FDoc.Resolve(ADict->Get(u"K"));
  auto kid = [&](TpdfObject* AItem) {
    TpdfObject* o = FDoc.Resolve(AItem);
    if (PdfAs<TpdfNumber>(o)) {
      e->HasMcid = true;
    } else if (auto* d = PdfAs<TpdfDict>(o)) {
      const QString type = d->NameValue(u"Type");
      if (type == u"MCR")
        e->HasMcid = true;
      else if (type != u"OBJR" && d->Has(u"S"))
        BuildElement(d, e, ADepth + 1);
    }
  };
  if (auto* a = PdfAs<TpdfArray>(k))
    for (int32_t i = 0; i < a->Count(); ++i) kid(a->GetItem(i));
  else if (k && !k->IsNull())
    kid(k);
}

// Follows the role mapping step by step until a standard type without a further mapping is
// reached. With a RoleMapNS entry that maps X to [P, PDF 2.0 namespace], the first pass moves to P
// in that namespace; the second finds P standard and unmapped and stores it in Std. Every other
// exit leaves Std empty.
void TUA2::ResolveRole(TElem* AElem)
{
  QString t = AElem->Typ, n = AElem->Ns;
  TpdfDict* d = AsDict(AElem->Dict->Get(u"NS"));
  QSet<QString> visited;
  bool remap = false;
  TpdfDict* roleMap = AsDict(FRoot->Get(u"RoleMap"));
  for (int32_t guard = 0; guard < 1000; ++guard) {
    // The key includes the namespace, because the same name may legitimately occur again in
    // another namespace on the way. Only the same pair seen twice is a circle.
    const QString key = n + u'|' + t;
    if (visited.contains(key)) {
      AElem->Circular = true;
      return;
    }
    visited.insert(key);
    TpdfObject* m = nullptr;
    // RoleMapNS of the namespace dictionary applies outside the PDF 1.7 namespace; within it the
    // RoleMap of the structure root does. An element without an NS entry always starts with the
    // latter.
    if (d && n != kNs17) {
      if (TpdfDict* rm = AsDict(d->Get(u"RoleMapNS"))) m = FDoc.Resolve(rm->Get(t));
    } else if (roleMap) {
      m = FDoc.Resolve(roleMap->Get(t));
    }
    if (IsStandardInNamespace(t, n)) {
      // A standard type that is mapped again is not accepted yet; the mapping is followed. If it
      // ends at another standard type, that one counts. If it ends at a name that is neither
      // standard nor mapped, the element is marked Remapped. MathML names are taken as they are,
      // with any mapping ignored.
      if (m && n != kNsMath) {
        remap = true;
      } else {
        AElem->Std = t;
        AElem->StdNs = n;
        return;
      }
    }
    if (!m) {
      if (remap) AElem->Remapped = true;
      return;
    }
    if (auto* name = PdfAs<TpdfName>(m)) {
      // A plain name as target changes the type but not the namespace, so inside an explicit
      // namespace this is a mapping within the same namespace.
      if (d) AElem->SameNsMap = true;
      t = name->Value();
      if (!d) n = kNs17;
      continue;
    }
    auto* arr = PdfAs<TpdfArray>(m);
    // The form [type, namespace] moves the walk to another namespace: d and n have to change
    // together, since the next pass picks the role map by both. A shorter array or another kind of
    // object ends the walk without a standard type.
    if (arr && arr->Count() >= 2) {
      t = NameOf(arr->GetItem(0));
      d = AsDict(arr->GetItem(1));
      const QString ns = NamespaceOf(arr->GetItem(1));
      if (ns == n) AElem->SameNsMap = true;
      n = ns;
      continue;
    }
    return;
  }
}

void TUA2::CheckContainment(const TElem* AElem)
{
  const QString& p = AElem->Std;
  // Div and NonStruct are not judged as parents. FlatKidTypes passes their kids up, so these are
  // judged against the nearest enclosing element that is not a wrapper.
  if (p.isEmpty() || p == u"Div" || p == u"NonStruct") return;
  const TRuleTables& r = Rules();
  const std::vector<QString> kids = FlatKidTypes(AElem);
  const bool grouping = IsGrouping(AElem);
  std::map<QString, int32_t> counts;
  for (const QString& c : kids) {
    const QString id = Lookup(r.NotContain, p, c);
    if (!id.isEmpty()) AddIssue(id, QStringLiteral("<%1> darf <%2> nicht enthalten.").arg(p, c));
    // NotContain holds for every parent; the NonGroup rows add restrictions that apply only while
    // the parent is not grouping.
    if (!grouping) {
      const QString ng = Lookup(r.NonGroup, p, c);
      if (!ng.isEmpty()) AddIssue(ng, QStringLiteral("<%1> (nicht gruppierend) darf <%2> nicht enthalten.").arg(p, c));
    }
    // A numbered heading is counted under its own level and in a common total. Kids H1 and H2 give
    // H1 = 1, H2 = 1 and Hn = 2, so two headings of different levels can still be recognised as
    // two.
    if (IsNumberedHeading(c)) ++counts[QStringLiteral("Hn")];
    ++counts[c];
  }
  for (const auto& [k, n] : counts) {
    if (n < 2) continue;
    // The common heading total is kept out of the AtMost rules. Two kids of the same level, such
    // as H1 twice, are still tested there, and Lookup may fall back to a row for Hn.
    if (k != u"Hn") {
      const QString id = Lookup(r.AtMost, p, k);
      if (!id.isEmpty()) AddIssue(id, QStringLiteral("<%1> darf höchstens ein <%2> enthalten.").arg(p, k));
    }
    // Here the total over all levels takes part, so a grouping parent with H1 and H2 is measured
    // as having two headings.
    if (grouping) {
      const QString id = Lookup(r.GroupAtMost, p, k);
      if (!id.isEmpty()) AddIssue(id, QStringLiteral("<%1> (gruppierend) darf höchstens ein <%2> enthalten.").arg(p, k));
    }
  }
  if (HasDirectContent(AElem)) {
    // This table is keyed by the parent alone, so Lookup cannot be used and the fallback from a
    // numbered heading to Hn is repeated here.
    QString id = r.NoContent.value(p);
    if (id.isEmpty() && IsNumberedHeading(p)) id = r.NoContent.value(QStringLiteral("Hn"));
    if (!id.isEmpty()) AddIssue(id, QStringLiteral("<%1> darf keinen Inhalt direkt enthalten.").arg(p));
  }
}

void TUA2::CheckElements()
{
  if (FRootHasContent)
    AddIssue(QStringLiteral("Table 5. StructTreeRoot-content-1"), QStringLiteral("Der Strukturbaum enthält direkt Inhalt."));
  QStringList top;
  int32_t documents = 0;
  for (const TElem* e : FRootKids) {
    if (!e->Std.isEmpty()) top << e->Std;
    if (e->Std == u"Document") ++documents;
  }
  // One comparison covers several cases: no kids give an empty text, two Documents give
  // "Document&Document", and another type beside it lengthens the text as well. Kids without a
  // standard type do not appear in it.
  if (top.join(u'&') != u"Document")
    AddIssue(QStringLiteral("8.2.5.2-1"), QStringLiteral("Der Strukturbaum enthält nicht genau ein Document-Element."));
  else if (FRootKids.front()->StdNs != kNs2)
    AddIssue(QStringLiteral("8.2.5.2-2"), QStringLiteral("Das Document-Element liegt nicht im Namensraum von PDF 2.0."));
  for (const TElem* e : FRootKids) {
    if (e->Std.isEmpty() || e->Std == u"Document") continue;
    // The rows have the form "Type|identifier". The bar is part of the prefix so that a type does
    // not match a longer name beginning with the same letters, and the text after the prefix is
    // the identifier.
    const QString prefix = e->Std + u'|';
    for (int32_t i = 0; i < kUA2RootNotRuleCount; ++i) {
      const QString row = QString::fromLatin1(kUA2RootNotRules[i]);
      if (row.startsWith(prefix))
        AddIssue(row.mid(prefix.size()), QStringLiteral("Der Strukturbaum darf <%1> nicht direkt enthalten.").arg(e->Std));
    }
  }
  if (documents != 1) {
    // Uses the first row of the table for its identifier, so the table needs at least one row.
    // Unlike the comparison above, this test looks only at the number of Document elements and
    // ignores other kids of the root.
    const QString row = QString::fromLatin1(kUA2RootDocumentRules[0]);
    AddIssue(row.mid(row.indexOf(u'|') + 1), QStringLiteral("Der Strukturbaum enthält nicht genau ein Document-Element."));
  }

  for (const auto& owned : FElems) {
    const TElem* e = owned.get();
    TpdfDict* d = e->Dict;
    const QString& s = e->Std;
    if (e->SameNsMap) AddIssue(QStringLiteral("8.2.4-3"), QStringLiteral("Rollenzuordnung innerhalb desselben Namensraums: ") + e->Typ);
    // The outcomes exclude each other, so an element gets at most one of the three. A circle in an
    // element that has its own NS entry is reported as 8.2.4-1, because its Std is empty.
    if (e->Circular && !d->Has(u"NS"))
      AddIssue(QStringLiteral("8.2.4-2"), QStringLiteral("Zirkuläre Rollenzuordnung: ") + e->Typ);
    else if (e->Remapped)
      AddIssue(QStringLiteral("8.2.4-4"),
               QStringLiteral("Ein Standardtyp wird auf einen nicht standardisierten Typ umgeleitet: ") + e->Typ);
    else if (s.isEmpty())
      AddIssue(QStringLiteral("8.2.4-1"), QStringLiteral("Strukturtyp ohne Zuordnung zu einem Standardtyp: ") + e->Typ);
    CheckContainment(e);
    if (s == u"TOCI") {
      auto* ref = PdfAs<TpdfArray>(FDoc.Resolve(d->Get(u"Ref")));
      if (!ref || ref->Count() == 0) AddIssue(QStringLiteral("8.2.5.8-1"), QStringLiteral("TOCI ohne Ref."));
    }
    if (s == u"H") AddIssue(QStringLiteral("8.2.5.12-1"), QStringLiteral("Der Strukturtyp H ist nicht erlaubt."));
    if (s == u"Note") AddIssue(QStringLiteral("8.2.5.14-1"), QStringLiteral("Der Strukturtyp Note ist nicht erlaubt."));
    if (s == u"FENote") {
      // The attribute is accepted under the owner NSO and, failing that, under Layout. A missing
      // NoteType is no finding; only a name outside the three permitted values is.
      TpdfObject* nt = AttributeValue(d, QStringLiteral("NSO"), QStringLiteral("NoteType"));
      if (!nt) nt = AttributeValue(d, QStringLiteral("Layout"), QStringLiteral("NoteType"));
      if (auto* name = PdfAs<TpdfName>(nt); name && name->Value() != u"Footnote" && name->Value() != u"Endnote" && name->Value() != u"None")
        AddIssue(QStringLiteral("8.2.5.14-4"), QStringLiteral("Ungültiger NoteType: ") + name->Value());
    }
    const QString seq = KidSequence(e);
    if (s == u"Ruby" && seq != u"RB&RT" && seq != u"RB&RP&RT&RP")
      AddIssue(QStringLiteral("8.2.5.23-1"), QStringLiteral("Ruby ohne die Folge RB, RT (bzw. RB, RP, RT, RP)."));
    if (s == u"Warichu" && seq != u"WP&WT&WP")
      AddIssue(QStringLiteral("8.2.5.24-1"), QStringLiteral("Warichu ohne die Folge WP, WT, WP."));
    if (s == u"L") {
      // Only real LI kids and their real kids are examined, without looking through Div. One Lbl
      // in any item is enough to require a ListNumbering other than None.
      bool lbl = false;
      for (const TElem* li : e->Kids)
        if (li->Std == u"LI")
          for (const TElem* k : li->Kids) lbl = lbl || k->Std == u"Lbl";
      auto* numbering = PdfAs<TpdfName>(AttributeValue(d, QStringLiteral("List"), QStringLiteral("ListNumbering")));
      if (lbl && (!numbering || numbering->Value() == u"None"))
        AddIssue(QStringLiteral("8.2.5.25-1"), QStringLiteral("Liste mit Lbl ohne ListNumbering."));
    }
    if (s == u"LI" && HasDirectContent(e))
      AddIssue(QStringLiteral("8.2.5.25-2"), QStringLiteral("Inhalt in LI außerhalb von Lbl und LBody."));
    {
      // Surrounding the sequence with "&" makes sure that only the whole name matches and makes
      // both ends easy to test. TR, Caption gives "&TR&Caption&": position 3 plus 9 is 12, the
      // full length, so it is last and accepted. TR, Caption, TR has length 15 and is reported.
      // Position 0 means that it comes first.
      const QString around = u'&' + seq + u'&';
      const qsizetype at = around.indexOf(QLatin1String("&Caption&"));
      if (at > 0 && at + 9 != around.size())
        AddIssue(QStringLiteral("8.2.5.27-1"), QStringLiteral("Caption steht nicht am Anfang oder Ende."));
    }
    if (s == u"Figure" && !d->Has(u"Alt") && !d->Has(u"ActualText"))
      AddIssue(QStringLiteral("8.2.5.28.2-1"), QStringLiteral("Abbildung ohne Alternativtext."));
    // Only the outermost MathML element needs Formula as its parent. Those nested in it pass
    // because their parent is itself MathML. A MathML element directly under the root has no
    // parent and is reported.
    if (e->StdNs == kNsMath && (!e->Parent || (e->Parent->Std != u"Formula" && e->Parent->StdNs != kNsMath)))
      AddIssue(QStringLiteral("8.2.5.29-1"), QStringLiteral("MathML-Element außerhalb von Formula."));
    QString text;
    if (TextOf(d->Get(u"ActualText"), text) && HasPrivateUse(text))
      AddIssue(QStringLiteral("8.4.3-2"), QStringLiteral("ActualText enthält Zeichen aus dem privaten Bereich (PUA)."));
    if (TextOf(d->Get(u"Alt"), text) && HasPrivateUse(text))
      AddIssue(QStringLiteral("8.4.3-3"), QStringLiteral("Alt enthält Zeichen aus dem privaten Bereich (PUA)."));
    if (TextOf(d->Get(u"Lang"), text) && !text.isEmpty() && !LangMatches(text))
      AddIssue(QStringLiteral("8.4.4-2"), QStringLiteral("Ungültige Sprachangabe: ") + text);
    if (s == u"Table") CheckTableHeaders(e);
    if (s == u"Form") {
      // Counts widgets from the raw K array, as object references are not part of the element
      // model. A K that is no array holds a single item and cannot exceed the limit.
      if (auto* k = PdfAs<TpdfArray>(FDoc.Resolve(d->Get(u"K")))) {
        int32_t widgets = 0;
        for (int32_t i = 0; i < k->Count(); ++i) {
          auto* o = PdfAs<TpdfDict>(FDoc.Resolve(k->GetItem(i)));
          TpdfDict* obj = o && o->NameValue(u"Type") == u"OBJR" ? AsDict(o->Get(u"Obj")) : nullptr;
          if (obj && obj->NameValue(u"Subtype") == u"Widget") ++widgets;
        }
        if (widgets > 1) AddIssue(QStringLiteral("8.10.1-2"), QStringLiteral("Form-Element mit mehr als einem Widget."));
      }
    }
  }
}

// Works in two passes over the rows, because a header cell may come after the data cells it
// belongs to: the first collects the positions and IDs of all TH, the second tests each TD against
// them. Rows are taken from the table itself and from THead, TBody and TFoot.
void TUA2::CheckTableHeaders(const TElem* ATable)
{
  std::vector<const TElem*> rows;
  for (const TElem* k : ATable->Kids) {
    if (k->Std == u"TR") {
      rows.push_back(k);
    } else if (k->Std == u"THead" || k->Std == u"TBody" || k->Std == u"TFoot") {
      for (const TElem* r : k->Kids)
        if (r->Std == u"TR") rows.push_back(r);
    }
  }
  QSet<QString> ids;
  std::unordered_set<size_t> headerRows, headerCols;
  bool anyTH = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t col = 0;
    for (const TElem* c : rows[r]->Kids) {
      if (c->Std != u"TH" && c->Std != u"TD") continue;
      if (c->Std == u"TH") {
        anyTH = true;
        // A column is the position among the TH and TD kids of a row, starting at 0. Both passes
        // have to count in the same way, or the positions would not be comparable.
        headerRows.insert(r);
        headerCols.insert(col);
        QString id;
        if (TextOf(c->Dict->Get(u"ID"), id) && !id.isEmpty()) ids.insert(id);
      }
      ++col;
    }
  }
  // A table without any TH gets no findings here, since none of its cells could be assigned to a
  // header.
  if (!anyTH) return;
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t col = 0;
    for (const TElem* c : rows[r]->Kids) {
      if (c->Std != u"TH" && c->Std != u"TD") continue;
      const size_t here = col++;
      if (c->Std != u"TD") continue;
      // One TH anywhere in the same row or at the same column position is enough. With two TH in
      // row 0 and nothing else, the columns 0 and 1 are covered: a TD at position 1 of row 1
      // passes, while a third cell at position 2 needs a Headers attribute.
      bool associated = headerRows.count(r) || headerCols.count(here);
      QString collected;
      if (auto* h = PdfAs<TpdfArray>(AttributeValue(c->Dict, QStringLiteral("Table"), QStringLiteral("Headers")))) {
        int32_t counted = 0;
        for (int32_t i = 0; i < h->Count(); ++i) {
          QString id;
          if (!TextOf(h->GetItem(i), id)) continue;
          ++counted;
          // Collects the IDs that no TH of this table has. Entries that are not strings are
          // neither counted nor collected, so an array made up only of them does not associate the
          // cell.
          if (!ids.contains(id)) collected += id + u' ';
        }
        if (counted > 0 && collected.isEmpty()) associated = true;
      }
      // A cell associated by its position passes even if its Headers name unknown IDs. The finding
      // about unknown IDs therefore only concerns cells that have no other header.
      if (associated) continue;
      if (!collected.isEmpty())
        AddIssue(QStringLiteral("8.2.5.26-6"), QStringLiteral("Tabellenzelle verweist auf unbekannte Kopfzellen: ") + collected.trimmed());
      else
        AddIssue(QStringLiteral("8.2.5.26-5"), QStringLiteral("Tabellenzelle ohne zugeordnete Kopfzelle."));
    }
  }
}

// Looks up a key in the ParentTree, a number tree: Nums holds keys and values in turn, Kids leads
// to further nodes. Returns the resolved value, or null when the key does not occur. The depth
// limit of 30 also ends a tree whose nodes refer to each other.
TpdfObject* TUA2::ParentTreeValue(int64_t AKey)
{
  if (!FRoot) return nullptr;
  auto search = [&](auto& self, TpdfDict* ANode, int32_t ADepth) -> TpdfObject* {
    if (!ANode || ADepth > 30) return nullptr;
    if (auto* nums = PdfAs<TpdfArray>(FDoc.Resolve(ANode->Get(u"Nums"))))
      for (int32_t i = 0; i + 1 < nums->Count(); i += 2) {
        auto* k = PdfAs<TpdfNumber>(FDoc.Resolve(nums->GetItem(i)));
        if (k && std::llround(k->Value()) == AKey) return FDoc.Resolve(nums->GetItem(i + 1));
      }
    if (auto* kids = PdfAs<TpdfArray>(FDoc.Resolve(ANode->Get(u"Kids"))))
      for (int32_t i = 0; i < kids->Count(); ++i) {
        TpdfDict* kid = AsDict(kids->GetItem(i));
        if (!kid) continue;
        if (auto* lim = PdfAs<TpdfArray>(FDoc.Resolve(kid->Get(u"Limits"))); lim && lim->Count() >= 2) {
          auto* lo = PdfAs<TpdfNumber>(FDoc.Resolve(lim->GetItem(0)));
          auto* hi = PdfAs<TpdfNumber>(FDoc.Resolve(lim->GetItem(1)));
          // Limits gives the lowest and highest key below a node, so whole branches can be
          // skipped: key 7 cannot be under [0 5]. A node without usable limits is searched.
          if ((lo && lo->Value() > double(AKey)) || (hi && hi->Value() < double(AKey))) continue;
        }
        if (TpdfObject* v = self(self, kid, ADepth + 1)) return v;
      }
    return nullptr;
  };
  return search(search, AsDict(FRoot->Get(u"ParentTree")), 0);
}

// Leads from an annotation through StructParent and the parent tree to its element. Null covers
// several cases: no StructParent, a key that is not in the tree, a value that is no dictionary,
// and a dictionary that BuildElement did not register.
TElem* TUA2::ElementOfAnnotation(TpdfDict* AAnnot)
{
  if (!AAnnot->Has(u"StructParent")) return nullptr;
  auto* n = PdfAs<TpdfNumber>(FDoc.Resolve(AAnnot->Get(u"StructParent")));
  // Rounding an infinite or undefined number to an integer has no defined result, hence the test
  // beforehand. An unusable key becomes -1.
  const int64_t key = n && std::isfinite(n->Value()) ? std::llround(n->Value()) : -1;
  auto* d = PdfAs<TpdfDict>(ParentTreeValue(key));
  if (!d) return nullptr;
  const auto it = FByDict.find(d);
  return it == FByDict.end() ? nullptr : it->second;
}

void TUA2::CheckAnnotations()
{
  const int32_t pages = FDoc.PageCount();
  for (int32_t pi = 0; pi < pages; ++pi) {
    TpdfPage* page = FDoc.GetPage(pi);
    auto* annots = page ? PdfAs<TpdfArray>(FDoc.Resolve(page->Dict()->Get(u"Annots"))) : nullptr;
    if (!annots || annots->Count() == 0) continue;
    const QString tabs = NameOf(page->Dict()->Get(u"Tabs"));
    if (tabs != u"A" && tabs != u"W" && tabs != u"S")
      AddIssue(QStringLiteral("8.9.3.3-1"), QStringLiteral("Seite %1 mit Anmerkungen ohne Tabs A, W oder S.").arg(pi + 1));
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfDict* a = AsDict(annots->GetItem(i));
      if (!a) continue;
      const QString subtype = NameOf(a->Get(u"Subtype"));
      TElem* elem = ElementOfAnnotation(a);
      // Tells only that a StructParent entry exists. The element may still be null, and then the
      // rules of the form "not inside X" report the annotation, because a missing element is
      // treated like a wrong one.
      const bool inTree = a->Has(u"StructParent");
      const bool artifact = elem && elem->Std == u"Artifact";
      auto* fn = PdfAs<TpdfNumber>(FDoc.Resolve(a->Get(u"F")));
      const int64_t f = fn && std::isfinite(fn->Value()) ? std::llround(fn->Value()) : 0;
      const bool hasContents = a->Has(u"Contents");
      const bool annotKind = AnnotElementSubtypes().contains(subtype);
      const bool field = subtype == u"Widget" && (a->Has(u"FT") || a->Has(u"Parent"));
      if (inTree && !artifact && (f & 1)) AddIssue(QStringLiteral("8.9.2.2-1"), QStringLiteral("Unsichtbare Anmerkung ist kein Artefakt."));
      // 32 is NoView and 256 is ToggleNoView. A value of 36 is reported; 288 (32 + 256) is
      // accepted, because the annotation can become visible.
      if (inTree && !artifact && (f & 32) && !(f & 256))
        AddIssue(QStringLiteral("8.9.2.2-2"), QStringLiteral("Ausgeblendete Anmerkung (NoView) ist kein Artefakt."));
      if (inTree && subtype == u"Link" && !artifact && (!elem || (elem->Std != u"Link" && elem->Std != u"Reference")))
        AddIssue(QStringLiteral("8.2.5.20-1"), QStringLiteral("Link-Anmerkung nicht in Link oder Reference."));
      if (inTree && annotKind && !artifact && (!elem || elem->Std != u"Annot"))
        AddIssue(QStringLiteral("8.9.2.3-1"), subtype + QStringLiteral("-Anmerkung nicht in Annot."));
      if (annotKind && a->Has(u"RC") && hasContents) {
        QString rc, contents;
        TextOf(a->Get(u"RC"), rc);
        // RC may be a string or a stream. For a stream TextOf has left the text empty and the
        // decoded data takes its place. If decoding fails, it stays empty and is compared in that
        // form.
        if (auto* s = PdfAs<TpdfStream>(FDoc.Resolve(a->Get(u"RC")))) {
          try {
            rc = QString::fromUtf8(FDoc.StreamData(s));
          } catch (const EpdfError&) {
          }
        }
        TextOf(a->Get(u"Contents"), contents);
        if (RemoveTags(rc).trimmed() != contents.trimmed())
          AddIssue(QStringLiteral("8.9.2.3-2"), QStringLiteral("RC und Contents einer Anmerkung stimmen nicht überein."));
      }
      if (subtype == u"Stamp" && !a->Has(u"Name") && !hasContents)
        AddIssue(QStringLiteral("8.9.2.4.7-1"), QStringLiteral("Stempel ohne Name und Contents."));
      if (subtype == u"Ink" && !hasContents) AddIssue(QStringLiteral("8.9.2.4.8-1"), QStringLiteral("Freihand-Anmerkung ohne Contents."));
      if (inTree && subtype == u"Popup") AddIssue(QStringLiteral("8.9.2.4.9-1"), QStringLiteral("Popup-Anmerkung im Strukturbaum."));
      if (subtype == u"FileAttachment")
        if (TpdfDict* fs = PdfAs<TpdfDict>(FDoc.Resolve(a->Get(u"FS"))); fs && !fs->Has(u"AFRelationship"))
          AddIssue(QStringLiteral("8.9.2.4.10-1"), QStringLiteral("Dateianhang-Anmerkung ohne AFRelationship."));
      if (subtype == u"Sound") AddIssue(QStringLiteral("8.9.2.4.11-1"), QStringLiteral("Sound-Anmerkungen sind nicht erlaubt."));
      if (subtype == u"Movie") AddIssue(QStringLiteral("8.9.2.4.11-2"), QStringLiteral("Movie-Anmerkungen sind nicht erlaubt."));
      if (subtype == u"Screen" && !hasContents) AddIssue(QStringLiteral("8.9.2.4.12-1"), QStringLiteral("Screen-Anmerkung ohne Contents."));
      if (subtype == u"Widget" && inTree && !artifact) {
        auto* rect = PdfAs<TpdfArray>(FDoc.Resolve(a->Get(u"Rect")));
        if (rect && rect->Count() == 4) {
          double v[4];
          bool nums = true;
          for (int32_t k = 0; k < 4; ++k) {
            auto* n = PdfAs<TpdfNumber>(FDoc.Resolve(rect->GetItem(k)));
            nums = nums && n;
            v[k] = n ? n->Value() : 0;
          }
          // Both width and height have to be zero: [10 10 10 10] is reported, while [10 10 10 20]
          // is not. Rectangles with an entry that is no number are skipped.
          if (nums && v[2] - v[0] == 0 && v[3] - v[1] == 0)
            AddIssue(QStringLiteral("8.9.2.4.13-1"), QStringLiteral("Widget ohne Größe ist kein Artefakt."));
        }
      }
      if (field && inTree && !artifact && (!elem || elem->Std != u"Form"))
        AddIssue(QStringLiteral("8.10.1-1"), QStringLiteral("Widget nicht in einem Form-Element."));
      // Contents or a label satisfies the rule. The label may sit inside a Div, since KidSequence
      // looks through wrappers. A field without an element has only Contents to rely on.
      if (field && !hasContents && (!elem || !KidSequence(elem).contains(QLatin1String("Lbl"))))
        AddIssue(QStringLiteral("8.10.2.3-1"), QStringLiteral("Formularfeld ohne Beschriftung (Lbl) und ohne Contents."));
      if (field && a->Has(u"AA") && !hasContents)
        AddIssue(QStringLiteral("8.10.2.3-2"), QStringLiteral("Formularfeld mit Zusatzaktion ohne Contents."));
      if (inTree && subtype == u"PrinterMark" && !artifact)
        AddIssue(QStringLiteral("8.9.2.4.14-1"), QStringLiteral("Druckmarke ist kein Artefakt."));
      if (subtype == u"TrapNet") AddIssue(QStringLiteral("8.9.2.4.15-1"), QStringLiteral("TrapNet-Anmerkungen sind nicht erlaubt."));
      if (inTree && subtype == u"Watermark" && !artifact && (!elem || elem->Std != u"Annot"))
        AddIssue(QStringLiteral("8.9.2.4.16-1"), QStringLiteral("Wasserzeichen-Anmerkung nicht in Annot."));
      if (subtype == u"3D" && !hasContents) AddIssue(QStringLiteral("8.9.2.4.19-1"), QStringLiteral("3D-Anmerkung ohne Contents."));
      if (subtype == u"RichMedia" && !hasContents)
        AddIssue(QStringLiteral("8.9.2.4.19-2"), QStringLiteral("RichMedia-Anmerkung ohne Contents."));
      QString alt, contents;
      // Compared exactly, including spaces at the ends, and only if both texts exist: an element
      // without Alt is no finding here.
      if (elem && hasContents && TextOf(elem->Dict->Get(u"Alt"), alt)) {
        TextOf(a->Get(u"Contents"), contents);
        if (alt != contents)
          AddIssue(QStringLiteral("8.9.4.2-1"), QStringLiteral("Contents der Anmerkung und Alt des Strukturelements unterscheiden sich."));
      }
    }
  }
}

// Judges explicit destinations only. A destination that is not an array, such as a name or string,
// is accepted without being looked up. In an array the first entry has to be a structure element,
// recognised by S together with P or the type StructElem; a page reference fails, as does an empty
// array.
bool TUA2::IsStructureDestination(TpdfObject* AValue)
{
  TpdfObject* v = FDoc.Resolve(AValue);
  auto* a = PdfAs<TpdfArray>(v);
  if (!a) return true;
  if (a->Count() == 0) return false;
  TpdfDict* first = PdfAs<TpdfDict>(FDoc.Resolve(a->GetItem(0)));
  return first && first->Has(u"S") && (first->Has(u"P") || first->NameValue(u"Type") == u"StructElem");
}

// Concerns only actions of type GoTo, and tests just the presence of SD. A missing action or one
// of another type passes.
void TUA2::CheckGoTo(TpdfObject* AAction)
{
  TpdfDict* d = AsDict(AAction);
  if (d && NameOf(d->Get(u"S")) == u"GoTo" && !d->Has(u"SD"))
    AddIssue(QStringLiteral("8.8-2"), QStringLiteral("GoTo-Aktion ohne Strukturziel (SD)."));
}

void TUA2::CheckDestinations()
{
  const int32_t pages = FDoc.PageCount();
  for (int32_t pi = 0; pi < pages; ++pi) {
    TpdfPage* page = FDoc.GetPage(pi);
    auto* annots = page ? PdfAs<TpdfArray>(FDoc.Resolve(page->Dict()->Get(u"Annots"))) : nullptr;
    for (int32_t i = 0; annots && i < annots->Count(); ++i) {
      TpdfDict* a = AsDict(annots->GetItem(i));
      if (!a || NameOf(a->Get(u"Subtype")) != u"Link") continue;
      if (a->Has(u"Dest") && !IsStructureDestination(a->Get(u"Dest")))
        AddIssue(QStringLiteral("8.8-1"), QStringLiteral("Ziel einer Verknüpfung ist kein Strukturziel."));
      CheckGoTo(a->Get(u"A"));
    }
  }
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* outlines = catalog ? AsDict(catalog->Get(u"Outlines")) : nullptr;
  if (!outlines) return;
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> visited;
  if (TpdfDict* first = AsDict(outlines->Get(u"First"))) stack.push_back(first);
  while (!stack.empty()) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    // Outline items can refer back to each other through Next and First. Each is processed once,
    // which ends such a loop, and the explicit stack keeps a long chain of siblings from using up
    // the call stack.
    if (!visited.insert(item).second) continue;
    if (item->Has(u"Dest") && !IsStructureDestination(item->Get(u"Dest")))
      AddIssue(QStringLiteral("8.8-1"), QStringLiteral("Ziel eines Lesezeichens ist kein Strukturziel."));
    CheckGoTo(item->Get(u"A"));
    // The sibling is pushed before the child so that the child is taken first. The walk therefore
    // follows the visible order, and the merged finding carries the message of the first
    // occurrence in it.
    if (TpdfDict* next = AsDict(item->Get(u"Next"))) stack.push_back(next);
    if (TpdfDict* first = AsDict(item->Get(u"First"))) stack.push_back(first);
  }
}

void TUA2::CheckOptionalContent()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* oc = catalog ? AsDict(catalog->Get(u"OCProperties")) : nullptr;
  if (!oc) return;
  auto* configs = PdfAs<TpdfArray>(FDoc.Resolve(oc->Get(u"Configs")));
  const bool hasConfigs = configs && configs->Count() > 0;
  auto test = [&](TpdfDict* C) {
    if (!C) return;
    QString name;
    // A name is required only if the Configs array has entries, and then for the default
    // configuration D as well. The test for AS applies in either case.
    if (hasConfigs && (!TextOf(C->Get(u"Name"), name) || name.isEmpty()))
      AddIssue(QStringLiteral("8.7-1"), QStringLiteral("Konfiguration optionaler Inhalte ohne Namen."));
    if (C->Has(u"AS")) AddIssue(QStringLiteral("8.7-2"), QStringLiteral("Konfiguration optionaler Inhalte mit AS."));
  };
  test(AsDict(oc->Get(u"D")));
  for (int32_t i = 0; configs && i < configs->Count(); ++i) test(AsDict(configs->GetItem(i)));
}

void TUA2::CheckEmbeddedFiles()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* names = catalog ? AsDict(catalog->Get(u"Names")) : nullptr;
  TpdfDict* root = names ? AsDict(names->Get(u"EmbeddedFiles")) : nullptr;
  if (!root) return;
  std::vector<TpdfDict*> stack{root};
  std::unordered_set<const TpdfDict*> visited;
  while (!stack.empty()) {
    TpdfDict* node = stack.back();
    stack.pop_back();
    if (!visited.insert(node).second) continue;
    if (auto* n = PdfAs<TpdfArray>(FDoc.Resolve(node->Get(u"Names"))))
      for (int32_t i = 1; i < n->Count(); i += 2)
        if (auto* spec = PdfAs<TpdfDict>(FDoc.Resolve(n->GetItem(i))); spec && !spec->Has(u"Desc"))
          AddIssue(QStringLiteral("8.14.1-1"), QStringLiteral("Eingebettete Datei ohne Beschreibung (Desc)."));
    if (auto* kids = PdfAs<TpdfArray>(FDoc.Resolve(node->Get(u"Kids"))))
      for (int32_t i = 0; i < kids->Count(); ++i)
        if (TpdfDict* k = AsDict(kids->GetItem(i))) stack.push_back(k);
  }
}

void TUA2::CheckDocumentInfo()
{
  TpdfDict* info = PdfInfoDict(FDoc, false);
  if (!info) return;
  for (int32_t i = 0; i < info->Count(); ++i) {
    QString text;
    // Every entry of the dictionary is tested, including custom ones. Values that are no strings
    // are passed over because TextOf returns false for them.
    if (TextOf(info->GetValueAt(i), text) && HasPrivateUse(text))
      AddIssue(QStringLiteral("8.6-1"), QStringLiteral("Text im Dokumentinfo enthält Zeichen aus dem privaten Bereich (PUA)."));
  }
}

// The PDF/A-4 font checks never report these CMap rules, so they are judged here.
void TUA2::CheckCMaps()
{
  // The result is a set of bits for the whole document, so each of these rules is counted once, no
  // matter how many fonts break it.
  const int32_t problems = PdfCMapProblems(FDoc);
  if (problems & 1) AddIssue(QStringLiteral("8.4.5.4-1"), QStringLiteral("CMap weder vordefiniert noch eingebettet."));
  if (problems & 2) AddIssue(QStringLiteral("8.4.5.4-2"), QStringLiteral("WMode des CMap-Wörterbuchs weicht vom eingebetteten CMap ab."));
  if (problems & 4) AddIssue(QStringLiteral("8.4.5.4-3"), QStringLiteral("UseCMap verweist auf keinen vordefinierten CMap."));
}

// Runs the other validators in the order that TSharedRule::Run refers to, PDF/A-4, PDF/A-2a and
// PDF/UA-1, and carries over the mapped findings with their message and count.
void TUA2::RunSharedChecks()
{
  try {
    for (int run = 0; run < 3; ++run) {
      std::vector<TpdfAIssue> found;
      if (run == 0)
        found = PdfAValidate(FDoc, TpdfAFlavour::Make(4, QChar()));
      else if (run == 1)
        found = PdfAValidate(FDoc, TpdfAFlavour::Make(2, u'A'));
      else
        found = PdfUAValidate(FDoc);
      for (const TpdfAIssue& issue : found) {
        const QString rule = issue.Rule();
        for (const TSharedRule& m : kSharedRuleMap)
          if (m.Run == run && rule == QLatin1String(m.Source)) AddIssue(QString::fromLatin1(m.Target), issue.Message, issue.Count);
      }
    }
  } catch (const Exception& e) {
    // An exception ends all remaining runs, but findings already carried over are kept. If the
    // second run fails, those of the first remain and PDF/UA-1 is not run. This entry shows that
    // the result is incomplete.
    AddIssue(QStringLiteral("0-0"), QStringLiteral("Gemeinsame Prüfungen nicht vollständig: ") + e.Message());
  }
}

// Names of the predefined CMaps end in -H or -V (or are H and V); an arbitrary name such as a
// character collection is none.
bool IsPredefinedCMapName(const QString& AName)
{
  return AName == u"H" || AName == u"V" || AName.endsWith(QLatin1String("-H")) || AName.endsWith(QLatin1String("-V"));
}

}  // namespace

// Gives access to the rule tables by name, with the same fallback to Hn that the validator uses.
// An empty result means either that no rule exists or that the table name is unknown; NoContent is
// not offered, as it has no child in its key.
QString PdfUA2RuleLookup(const QString& ATable, const QString& AParent, const QString& AChild)
{
  const TRuleTables& r = Rules();
  const QHash<QString, QString>* t = ATable == u"NotContain" ? &r.NotContain
                                     : ATable == u"NonGroup" ? &r.NonGroup
                                     : ATable == u"AtMost"   ? &r.AtMost
                                     : ATable == u"GroupAtMost" ? &r.GroupAtMost
                                                                : nullptr;
  return t ? Lookup(*t, AParent, AChild) : QString();
}

// Examines the composite fonts (Type0) in the resources of all pages and of the form XObjects
// nested in them. Bits of the result: 1 for an encoding name that is not predefined, 2 for a
// differing WMode, 4 for a UseCMap that is not predefined.
int32_t PdfCMapProblems(TpdfDocument& ADocument)
{
  int32_t problems = 0;
  std::unordered_set<const TpdfObject*> seen;
  auto resolveDict = [&](TpdfObject* O) -> TpdfDict* {
    TpdfObject* o = ADocument.Resolve(O);
    if (!o) return nullptr;
    if (auto* d = o->As<TpdfDict>()) return d;
    if (auto* s = o->As<TpdfStream>()) return s->Dict();
    return nullptr;
  };
  auto checkFont = [&](TpdfDict* AFont) {
    // The set is filled last, so it contains only Type0 fonts, and a font shared by many pages is
    // decoded and judged once.
    if (!AFont || AFont->NameValue(u"Subtype") != u"Type0" || !seen.insert(AFont).second) return;
    TpdfObject* enc = ADocument.Resolve(AFont->Get(u"Encoding"));
    if (auto* n = PdfAs<TpdfName>(enc)) {
      if (!IsPredefinedCMapName(n->Value())) problems |= 1;
      return;
    }
    auto* cmap = PdfAs<TpdfStream>(enc);
    if (!cmap) return;
    QByteArray data;
    try {
      data = ADocument.StreamData(cmap);
    } catch (const EpdfError&) {
      return;
    }
    const int64_t dictMode = cmap->Dict()->IntValue(u"WMode", 0);
    int64_t programMode = 0;
    const qsizetype at = data.indexOf("/WMode");
    // Skips the six characters of "/WMode" and looks at the first character after the spaces:
    // "/WMode 1 def" gives 1. Any other character and a missing entry give 0, which is also the
    // default for the dictionary, so a CMap that names the mode nowhere is consistent.
    if (at >= 0) programMode = data.mid(at + 6, 8).trimmed().left(1) == "1" ? 1 : 0;
    if (dictMode != programMode) problems |= 2;
    QString use;
    TpdfObject* useCMap = ADocument.Resolve(cmap->Dict()->Get(u"UseCMap"));
    if (auto* n = PdfAs<TpdfName>(useCMap)) use = n->Value();
    const qsizetype u = data.indexOf("usecmap");
    // The name in the stream dictionary takes precedence. Without one, the program text is used:
    // in "/Identity-V usecmap" the last slash before the operator starts the name, and trimming
    // removes the space after it. The position has to be above 0, since a name must come before
    // the operator.
    if (use.isEmpty() && u > 0) {
      const qsizetype slash = data.lastIndexOf('/', u);
      if (slash >= 0) use = QString::fromLatin1(data.mid(slash + 1, u - slash - 1)).trimmed();
    }
    if (!use.isEmpty() && !IsPredefinedCMapName(use)) problems |= 4;
  };
  std::unordered_set<const TpdfObject*> visitedRes;
  auto walkResources = [&](auto& self, TpdfDict* ARes, int32_t ADepth) -> void {
    // Forms can refer to their own resources or share them. The visited set ends such circles and
    // avoids repeated work, and the depth limit of 8 bounds the nesting.
    if (!ARes || ADepth > 8 || !visitedRes.insert(ARes).second) return;
    if (TpdfDict* fonts = resolveDict(ARes->Get(u"Font")))
      for (int32_t i = 0; i < fonts->Count(); ++i) checkFont(resolveDict(fonts->GetValueAt(i)));
    if (TpdfDict* xobjects = resolveDict(ARes->Get(u"XObject")))
      for (int32_t i = 0; i < xobjects->Count(); ++i)
        if (auto* x = PdfAs<TpdfStream>(ADocument.Resolve(xobjects->GetValueAt(i))))
          if (x->Dict()->NameValue(u"Subtype") == u"Form") self(self, resolveDict(x->Dict()->Get(u"Resources")), ADepth + 1);
  };
  const int32_t pages = ADocument.PageCount();
  for (int32_t i = 0; i < pages; ++i)
    if (TpdfPage* p = ADocument.GetPage(i)) walkResources(walkResources, p->Resources(), 0);
  return problems;
}

std::vector<TpdfAIssue> PdfUA2Validate(TpdfDocument& ADocument)
{
  // A new object for each call, because the findings and the element model build up in it and
  // would otherwise mix between documents.
  TUA2 v(ADocument);
  return v.Run();
}
