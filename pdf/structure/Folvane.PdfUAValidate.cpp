// The PDF/UA-1 validator: file, catalog and XMP checks, structure loading with role mapping,
// element, table and heading checks, the marked-content scan, annotations and form fields.
#include "pdf/structure/Folvane.PdfUAValidate.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.NameTree.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "pdf/text/Folvane.Content.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Codepage.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Findings from separate passes over one document are gathered in FIssues, one entry per rule with
// a count, and returned by Run. The order in Run matters: CheckCatalog sets FCatalogLang, which
// the XMP, outline, content, annotation and field passes read to decide whether a language is
// known, and LoadStructure fills FElems, FRoleMap, FClassMap and FParentTree, on which the passes
// after it rest. Elements and headings are judged from FElems in tree order, while content,
// annotations and fields reach their element through parent tree keys. At the end the CMap bits
// and the findings of the PDF/A checks join the same list.
const QString kUaNs = QStringLiteral("http://www.aiim.org/pdfua/ns/id/");

// Deepest nesting of form XObjects that ScanContent still reads: page content runs at depth 0, and
// a call at depth 21 returns without looking at its data.
constexpr int32_t kMaxFormDepth = 20;
// Bounds the recursion of SearchAttribute through nested attribute arrays, so an array that
// contains itself ends the search instead of exhausting the stack.
constexpr int32_t kMaxAttrDepth = 16;
// Number of kids one EffectiveKids call may visit in total, counted over all nesting levels and
// not per level.
constexpr int32_t kMaxKidWalk = 100000;

// Accepts a real number only if it has no fraction: 3.0 gives 3, 3.5 is refused. On false AValue
// stays untouched, so callers set their fallback beforehand.
bool IntegralNumber(TpdfObject* AObject, int64_t& AValue)
{
  auto* n = PdfAs<TpdfNumber>(AObject);
  if (!n) return false;
  if (n->IsInt()) {
    AValue = n->IntValue();
    return true;
  }
  const double v = n->Value();
  // The bound of 9e18 lies just under the int64_t maximum of about 9.22e18; converting a larger
  // double to int64_t would be undefined behaviour.
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9e18) return false;
  AValue = int64_t(v);
  return true;
}

// The integer part of a number (truncated), for keys like /StructParents.
bool NumberPart(TpdfObject* AObject, int64_t& AValue)
{
  auto* n = PdfAs<TpdfNumber>(AObject);
  if (!n) return false;
  if (n->IsInt()) {
    AValue = n->IntValue();
    return true;
  }
  const double v = n->Value();
  // Unlike IntegralNumber, a fraction is allowed here: 3.7 gives key 3. Refused values leave
  // AValue alone, which ScanContent uses by presetting its keys to -1.
  if (!std::isfinite(v) || std::fabs(v) > 9e18) return false;
  AValue = int64_t(std::trunc(v));
  return true;
}

// A missing object or one that is no name yields an empty string, so callers compare the result
// directly without a null check.
QString NameOf(TpdfObject* AObject)
{
  auto* n = PdfAs<TpdfName>(AObject);
  return n ? n->Value() : QString();
}

bool IsOneOf(const QString& AName, std::initializer_list<const char16_t*> ASet)
{
  for (const char16_t* s : ASet)
    if (AName == QStringView(s)) return true;
  return false;
}

// True for an empty list, so an element without typed kids passes each containment rule tested
// with it.
bool AllIn(const std::vector<QString>& AList, std::initializer_list<const char16_t*> ASet)
{
  for (const QString& s : AList)
    if (!IsOneOf(s, ASet)) return false;
  return true;
}

int64_t CountOf(const std::vector<QString>& AList, const char16_t* AName)
{
  return std::count_if(AList.begin(), AList.end(), [&](const QString& s) { return s == QStringView(AName); });
}

QString Quoted(const QString& AText) { return u'"' + AText + u'"'; }

}  // namespace

TUAValidator::TUAValidator(TpdfDocument& ADocument) : FDoc(ADocument) {}

// ---------------------------------------------------------------------------------------------
// Findings

void TUAValidator::AddIssue(const QString& ARule, const QString& AMessage)
{
  const auto it = FIndex.constFind(ARule);
  if (it != FIndex.constEnd()) {
    ++FIssues[size_t(it.value())].Count;
    return;
  }
  TpdfAIssue issue;
  const qsizetype dash = ARule.lastIndexOf(u'-');
  issue.Clause = dash >= 0 ? ARule.left(dash) : ARule;
  if (dash >= 0) {
    bool ok = false;
    const int32_t test = ARule.mid(dash + 1, 5).toInt(&ok);
    issue.Test = ok ? test : 0;
  }
  issue.Count = 1;
  issue.Message = AMessage;
  FIndex.insert(ARule, int32_t(FIssues.size()));
  FIssues.push_back(issue);
}

// Adds foreign findings under the same index as AddIssue. Counts add up only where Rule() returns
// the same text as the key given to AddIssue; a rule seen for the first time keeps the foreign
// message.
void TUAValidator::MergeIssues(const std::vector<TpdfAIssue>& AIssues)
{
  for (const TpdfAIssue& issue : AIssues) {
    const QString key = issue.Rule();
    const auto it = FIndex.constFind(key);
    if (it != FIndex.constEnd()) {
      FIssues[size_t(it.value())].Count += issue.Count;
    } else {
      FIndex.insert(key, int32_t(FIssues.size()));
      FIssues.push_back(issue);
    }
  }
}

// CheckCatalog has to precede the passes that read FCatalogLang, and LoadStructure those that read
// FElems or the parent tree. Swapped, they would work on empty state: for instance, texts would be
// reported as lacking a language although the catalog names one.
std::vector<TpdfAIssue> TUAValidator::Run()
{
  CheckFile();
  CheckCatalog();
  CheckXmp();
  CheckOutlines();
  LoadStructure();
  CheckElements();
  CheckHeadings();
  ScanPages();
  CheckAnnotations();
  CheckFields();
  // The PDF/A checks judge a CMap by its name only; the program's WMode and UseCMap are read here.
  const int32_t cmaps = PdfCMapProblems(FDoc);
  // The result is a bit set, so both findings can arise from one call: a value of 6 raises both.
  // Bit 1 raises no finding here.
  if (cmaps & 2) AddIssue(QStringLiteral("7.21.3.3-2"), QStringLiteral("WMode des CMap-Wörterbuchs weicht vom eingebetteten CMap ab."));
  if (cmaps & 4) AddIssue(QStringLiteral("7.21.3.3-3"), QStringLiteral("UseCMap verweist auf keinen vordefinierten CMap."));
  MergeIssues(PdfAValidateForUA(FDoc));
  return FIssues;
}

std::vector<TpdfAIssue> PdfUAValidate(TpdfDocument& ADocument)
{
  TUAValidator validator(ADocument);
  return validator.Run();
}

// Reads the part number from the XMP text without validating anything else. A missing or
// non-numeric value gives APart 0 and false; surrounding white space is tolerated.
bool PdfUAPartOf(TpdfDocument& ADocument, int32_t& APart)
{
  const QString xmp = TpdfMetadata::XmpOf(ADocument);
  bool ok = false;
  const int32_t part = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfuaid:part")).trimmed().toInt(&ok);
  APart = ok ? part : 0;
  return APart > 0;
}

// ---------------------------------------------------------------------------------------------
// Object queries

TpdfDict* TUAValidator::AsDict(TpdfObject* AObject)
{
  TpdfObject* o = FDoc.Resolve(AObject);
  if (!o) return nullptr;
  if (auto* d = o->As<TpdfDict>()) return d;
  if (auto* s = o->As<TpdfStream>()) return s->Dict();
  return nullptr;
}

// Clears AText before anything else, so after false it is empty and not left over from an earlier
// call. A null ADict is allowed, which lets callers pass an element that was not found.
bool TUAValidator::StringEntry(TpdfDict* ADict, const char16_t* AKey, QString& AText)
{
  AText.clear();
  if (!ADict) return false;
  auto* s = PdfAs<TpdfString>(FDoc.Resolve(ADict->Get(AKey)));
  if (!s) return false;
  AText = s->AsText();
  return true;
}

// Tests presence and type only; an empty string counts as present. Callers that need text, such as
// the Figure check, use StringEntry and test for emptiness.
bool TUAValidator::HasStringEntry(TpdfDict* ADict, const char16_t* AKey)
{
  return ADict && PdfAs<TpdfString>(FDoc.Resolve(ADict->Get(AKey))) != nullptr;
}

// Checks the form only, not whether the language exists. Each part between dashes needs 1 to 8
// ASCII letters or digits, and the first part letters only: "en-US" and "de-1996" pass, "1en"
// fails on its digit, and "en--US" fails on the empty middle part.
bool TUAValidator::IsValidLangTag(const QString& AText)
{
  if (AText.isEmpty()) return false;
  const QStringList parts = AText.split(u'-');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& p = parts[i];
    if (p.size() < 1 || p.size() > 8) return false;
    for (QChar c : p) {
      const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
      const bool digit = c >= u'0' && c <= u'9';
      if (!letter && !(digit && i > 0)) return false;
    }
  }
  return true;
}

// An absent entry or one that is not a string raises nothing here; the rules about a missing
// language are tested separately by the callers.
void TUAValidator::CheckLang(TpdfObject* AValue)
{
  auto* s = PdfAs<TpdfString>(FDoc.Resolve(AValue));
  if (!s) return;
  const QString text = s->AsText();
  if (!IsValidLangTag(text)) AddIssue(QStringLiteral("7.2-29"), QStringLiteral("Ungültige Sprachangabe: ") + Quoted(text) + u'.');
}

// ---------------------------------------------------------------------------------------------
// File, catalog, XMP and outlines

void TUAValidator::CheckFile()
{
  const QByteArray& data = FDoc.OriginalData();
  const qsizetype size = data.size();
  qsizetype p = 0;
  // The header may start behind other bytes, so the marker is searched at offsets below 1024. If
  // it is not found, the text around the place where the search stopped is taken, and it serves as
  // the message of the finding.
  while (p + 5 <= size && p < 1024) {
    if (data.at(p) == '%' && data.mid(p, 5) == "%PDF-") break;
    ++p;
  }
  // The line is widened backwards to its beginning, so bytes in front of the marker on the same
  // line become part of it and make the length test below fail. With "xx%PDF-1.4" the line has 10
  // characters instead of 8.
  qsizetype start = std::min(p, size);
  while (start > 0 && data.at(start - 1) != '\r' && data.at(start - 1) != '\n') --start;
  qsizetype end = std::min(p, size);
  // Caps the line at 64 bytes behind the marker, so a file without line breaks does not pull its
  // whole content into the message.
  const qsizetype cap = std::min(size, p + 64);
  while (end < cap && data.at(end) != '\r' && data.at(end) != '\n') ++end;
  const QString line = FvAnsiToString(data.constData() + start, end - start);
  const bool ok = line.size() == 8 && line.startsWith(QLatin1String("%PDF-1.")) && line[7] >= u'0' && line[7] <= u'7';
  if (!ok) AddIssue(QStringLiteral("6.1-1"), QStringLiteral("Dateikopf muss %PDF-1.0 bis %PDF-1.7 sein: ") + line);

  TpdfDict* trailer = FDoc.Trailer();
  if (TpdfDict* encrypt = trailer ? AsDict(trailer->Get(u"Encrypt")) : nullptr) {
    int64_t perms = 0;
    const bool numeric = IntegralNumber(FDoc.Resolve(encrypt->Get(u"P")), perms);
    // Bit 10 counted from 1 has the value 512. /P is usually a negative number, and the conversion
    // to unsigned keeps its two's complement bits: -1 has the bit set, -513 has all bits but this
    // one.
    if (!numeric || (uint64_t(perms) & 512u) == 0)
      AddIssue(QStringLiteral("7.16-1"),
               QStringLiteral("Verschlüsselung ohne Zugriffsrecht für Hilfstechnologien (/P Bit 10)."));
  }
}

void TUAValidator::CheckCatalog()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  TpdfDict* markInfo = AsDict(catalog->Get(u"MarkInfo"));
  auto* marked = markInfo ? PdfAs<TpdfBool>(FDoc.Resolve(markInfo->Get(u"Marked"))) : nullptr;
  // A missing dictionary, a value that is not a boolean, and false are treated alike.
  if (!marked || !marked->Value()) AddIssue(QStringLiteral("6.2-1"), QStringLiteral("Katalog ohne /MarkInfo /Marked true."));
  if (markInfo) {
    auto* suspects = PdfAs<TpdfBool>(FDoc.Resolve(markInfo->Get(u"Suspects")));
    // Only an explicit true is reported; a missing /Suspects is accepted, in contrast to /Marked
    // above.
    if (suspects && suspects->Value()) AddIssue(QStringLiteral("7.1-4"), QStringLiteral("/MarkInfo /Suspects ist true."));
  }
  TpdfDict* prefs = AsDict(catalog->Get(u"ViewerPreferences"));
  auto* title = prefs ? PdfAs<TpdfBool>(FDoc.Resolve(prefs->Get(u"DisplayDocTitle"))) : nullptr;
  if (!title || !title->Value())
    AddIssue(QStringLiteral("7.1-10"), QStringLiteral("Katalog ohne /ViewerPreferences /DisplayDocTitle true."));
  if (!PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"StructTreeRoot"))))
    AddIssue(QStringLiteral("7.1-11"), QStringLiteral("Katalog ohne /StructTreeRoot (keine Struktur)."));
  // Records the presence of the document language for the later passes. A malformed value still
  // counts as present; CheckLang reports it once on the next line, instead of each text being
  // reported as without language.
  FCatalogLang = HasStringEntry(catalog, u"Lang");
  CheckLang(catalog->Get(u"Lang"));
}

// Called for both spellings of an XMP property, as element and as attribute. The namespace decides
// whether a property belongs here, so a foreign prefix bound to the right namespace is recognised
// and then reported for its prefix. AFound is set by any property of the namespace, not by part
// alone.
void TUAValidator::CheckPdfuaidProperty(const QHash<QString, QString>& AMap, const QString& APrefix,
                                        const QString& ALocal, const QString& AValue, bool& AFound)
{
  if (AMap.value(APrefix) != kUaNs) return;
  AFound = true;
  const bool pdfuaid = APrefix == u"pdfuaid";
  if (ALocal == u"part") {
    // Compared exactly, without trimming: a value with white space around the 1 is reported.
    if (AValue != u"1")
      AddIssue(QStringLiteral("5-2"), QStringLiteral("pdfuaid:part ist ") + Quoted(AValue) + QStringLiteral(", erwartet 1."));
    if (!pdfuaid)
      AddIssue(QStringLiteral("5-3"),
               QStringLiteral("Präfix für part ist ") + Quoted(APrefix) + QStringLiteral(", erwartet pdfuaid."));
  } else if (ALocal == u"amd" && !pdfuaid) {
    AddIssue(QStringLiteral("5-4"), QStringLiteral("Präfix für amd ist ") + Quoted(APrefix) + QStringLiteral(", erwartet pdfuaid."));
  } else if (ALocal == u"corr" && !pdfuaid) {
    AddIssue(QStringLiteral("5-5"), QStringLiteral("Präfix für corr ist ") + Quoted(APrefix) + QStringLiteral(", erwartet pdfuaid."));
  }
}

void TUAValidator::CheckXmp()
{
  TpdfDict* catalog = FDoc.Catalog();
  auto* stream = catalog ? PdfAs<TpdfStream>(FDoc.Resolve(catalog->Get(u"Metadata"))) : nullptr;
  // A metadata stream that is missing or typed differently ends the method here, so none of the
  // XMP rules below raises a finding for it.
  if (!stream || stream->Dict()->NameValue(u"Type") != u"Metadata" || stream->Dict()->NameValue(u"Subtype") != u"XML")
    return;
  const QString xmp = TpdfMetadata::XmpOf(FDoc);

  // Prefix map, without scoping: a later declaration wins.
  QHash<QString, QString> map;
  qsizetype at = 0;
  while ((at = xmp.indexOf(QLatin1String("xmlns:"), at)) >= 0) {
    const qsizetype eq = xmp.indexOf(u'=', at);
    if (eq < 0 || eq + 1 >= xmp.size()) break;
    // "xmlns:" has six characters, so the prefix lies between at + 6 and the equals sign. The
    // character behind the equals sign is taken as the quote, and the same character ends the
    // namespace, which admits single and double quotes.
    const QString prefix = xmp.mid(at + 6, eq - at - 6).trimmed();
    const QChar quote = xmp[eq + 1];
    const qsizetype close = xmp.indexOf(quote, eq + 2);
    if (close < 0) break;
    map.insert(prefix, xmp.mid(eq + 2, close - eq - 2));
    at = close + 1;
  }

  bool found = false;
  at = 0;
  // A plain scan over tag starts, not an XML parser. The tag name ends at white space, a slash or
  // ">". Setting at to the end of the name guarantees progress, as that lies at least one
  // character further on.
  while ((at = xmp.indexOf(u'<', at)) >= 0) {
    qsizetype e = at + 1;
    while (e < xmp.size() && !IsOneOf(QString(xmp[e]), {u"\t", u"\n", u"\r", u" ", u"/", u">"})) ++e;
    const QString tag = xmp.mid(at + 1, e - at - 1);
    at = e;
    const qsizetype colon = tag.indexOf(u':');
    // Skips names without a prefix as well as closing tags, comments and processing instructions,
    // so each element is handled once, at its opening tag.
    if (colon <= 0 || tag.startsWith(u'!') || tag.startsWith(u'/') || tag.startsWith(u'?')) continue;
    const QString prefix = tag.left(colon);
    const QString local = tag.mid(colon + 1);
    if (map.value(prefix) == kUaNs) {
      QString value;
      const qsizetype gt = xmp.indexOf(u'>', e);
      // A self-closing element has no text, so its value stays empty; otherwise the value runs
      // from ">" to the next "<".
      if (gt >= 0 && !(gt > 0 && xmp[gt - 1] == u'/')) {
        const qsizetype lt = xmp.indexOf(u'<', gt + 1);
        if (lt >= 0) value = xmp.mid(gt + 1, lt - gt - 1);
      }
      CheckPdfuaidProperty(map, prefix, local, value, found);
    } else if (tag == u"rdf:Description") {
      const qsizetype gt = xmp.indexOf(u'>', e);
      const QString attrs = gt >= 0 ? xmp.mid(e, gt - e) : xmp.mid(e);
      static const QRegularExpression space(QStringLiteral("[ \t\n\r]"));
      // Properties may also be written as attributes of rdf:Description. Splitting at white space
      // gives one piece for each attribute, provided its value contains no white space; the
      // remainder of a split value is dropped unless it looks like an attribute itself.
      for (const QString& piece : attrs.split(space, Qt::SkipEmptyParts)) {
        const qsizetype c = piece.indexOf(u':');
        const qsizetype q = piece.indexOf(u'=');
        // The colon must come before the equals sign: in about="uuid:1" it belongs to the value,
        // so the piece is no prefixed attribute. Namespace declarations were already read into the
        // map.
        if (c < 0 || q < 0 || c > q || piece.startsWith(QLatin1String("xmlns"))) continue;
        // Skips the equals sign and the opening quote. In pdfuaid:part="1" the equals sign is at
        // 12, so the rest from 14 is 1 followed by the closing quote, which the loop below chops
        // off, together with a "/" from a self-closing tag.
        QString value = piece.mid(q + 2);
        while (!value.isEmpty() && IsOneOf(QString(value.back()), {u"\"", u"'", u"/", u">"})) value.chop(1);
        CheckPdfuaidProperty(map, piece.left(c), piece.mid(c + 1, q - c - 1), value, found);
      }
    }
  }
  if (!found) AddIssue(QStringLiteral("5-1"), QStringLiteral("XMP ohne PDF/UA-Kennung (pdfuaid:part)."));

  const qsizetype p = xmp.indexOf(QLatin1String("<dc:title"));
  const qsizetype q = p >= 0 ? xmp.indexOf(QLatin1String("</dc:title>"), p + 1) : -1;
  // The language attribute is searched between the opening and closing title tag, so one elsewhere
  // in the packet does not satisfy the rule.
  if (p < 0 || q < 0 || !xmp.mid(p, q - p).contains(QLatin1String("xml:lang=")))
    AddIssue(QStringLiteral("7.1-9"), QStringLiteral("XMP ohne dc:title (mit Sprachangabe)."));

  if (!FCatalogLang) {
    qsizetype from = 0;
    while (true) {
      const qsizetype b = xmp.indexOf(QLatin1String("<rdf:Alt"), from);
      if (b < 0) break;
      const qsizetype c = xmp.indexOf(QLatin1String("</rdf:Alt>"), b);
      if (c < 0) break;
      const QString block = xmp.mid(b, c - b);
      // Only an alternative whose single entry is x-default is reported: a second entry could name
      // a real language. One hit is enough, hence the break, and the whole search is skipped if
      // the catalog has a language.
      if (block.count(QLatin1String("<rdf:li")) == 1 &&
          (block.contains(QLatin1String("xml:lang=\"x-default\"")) || block.contains(QLatin1String("xml:lang='x-default'")))) {
        AddIssue(QStringLiteral("7.2-33"), QStringLiteral("XMP-Sprachalternative x-default ohne Dokumentsprache (/Lang)."));
        break;
      }
      from = c + 1;
    }
  }
}

void TUAValidator::CheckOutlines()
{
  TpdfDict* catalog = FDoc.Catalog();
  auto* outlines = catalog ? PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"Outlines"))) : nullptr;
  // Needs a first entry that is a dictionary; an outline root without entries holds no text whose
  // language could be missing.
  if (outlines && PdfAs<TpdfDict>(FDoc.Resolve(outlines->Get(u"First"))) && !FCatalogLang)
    AddIssue(QStringLiteral("7.2-2"), QStringLiteral("Gliederung ohne Dokumentsprache (/Lang)."));
}

// ---------------------------------------------------------------------------------------------
// Structure loading and role mapping

bool TUAValidator::IsStandardType(const QString& AName)
{
  static const QSet<QString> kTypes{
      "Document", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption", "TOC", "TOCI", "Index", "NonStruct",
      "Private", "P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "L", "LI", "Lbl", "LBody", "Table", "TR", "TH",
      "TD", "THead", "TBody", "TFoot", "Span", "Quote", "Note", "Reference", "BibEntry", "Code", "Link", "Annot",
      "Ruby", "RB", "RT", "RP", "Warichu", "WT", "WP", "Figure", "Formula", "Form"};
  return kTypes.contains(AName);
}

// The types that EffectiveKids and ParentStandardType look through, so that a TR inside a Div
// inside a Table still counts as a kid of the Table.
bool TUAValidator::IsGroupingType(const QString& AName) { return IsOneOf(AName, {u"NonStruct", u"Div", u"Part"}); }

// Gives 1 to 6 for H1 to H6 and 0 for anything else, including the plain H; callers use 0 as "no
// numbered heading".
int32_t TUAValidator::NumberedHeadingLevel(const QString& AType)
{
  if (AType.size() != 2 || AType[0] != u'H' || AType[1] < u'1' || AType[1] > u'6') return 0;
  return AType[1].unicode() - u'0';
}

// Fills the state the later passes share: FElems in document order, the role and class maps and
// the parent tree. Without a structure root it returns early and leaves them unfilled, so the
// element checks have nothing to walk.
void TUAValidator::LoadStructure()
{
  TpdfDict* catalog = FDoc.Catalog();
  FRootDict = catalog ? AsDict(catalog->Get(u"StructTreeRoot")) : nullptr;
  if (!FRootDict) return;
  FRoleMap = AsDict(FRootDict->Get(u"RoleMap"));
  FClassMap = AsDict(FRootDict->Get(u"ClassMap"));

  std::unordered_set<const TpdfDict*> visited;
  // Explicit stack keeps deep trees off the call stack; pre-order as the recursion would give.
  struct TFrame {
    std::vector<TpdfDict*> Kids;
    size_t Next;
    int32_t Depth;
  };
  std::vector<TFrame> stack;
  stack.push_back({StructKids(FRootDict), 0, 0});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Kids.size()) {
      stack.pop_back();
      continue;
    }
    TpdfDict* kid = top.Kids[top.Next++];
    const int32_t depth = top.Depth;
    // The visited set ends cycles and loads an element listed by two parents only once, at its
    // first place. The depth is tested first, so a kid cut off for its depth is not marked and can
    // still be loaded from a shallower place.
    if (depth >= 256 || !visited.insert(kid).second) continue;
    FElems.push_back(kid);
    // Pushing may move the frames and leave top dangling, so it must not be used after this line.
    // Processing the new frame before the remaining siblings is what gives the pre-order on which
    // CheckHeadings depends.
    stack.push_back({StructKids(kid), 0, depth + 1});
  }

  if (TpdfDict* parentTree = AsDict(FRootDict->Get(u"ParentTree")))
    for (const TpdfNumberEntry& e : PdfReadNumberTree(FDoc, parentTree)) FParentTree.emplace(e.first, e.second);
}

// Returns structure elements only. /K may be a single item or an array; numbers (marked-content
// identifiers) fall out because they are no dictionaries, and references to marked content or
// objects because their /Type differs. A dictionary without /Type is accepted as an element.
std::vector<TpdfDict*> TUAValidator::StructKids(TpdfDict* AElem)
{
  std::vector<TpdfDict*> kids;
  if (!AElem) return kids;
  TpdfObject* k = FDoc.Resolve(AElem->Get(u"K"));
  auto take = [&](TpdfObject* AItem) {
    auto* d = PdfAs<TpdfDict>(FDoc.Resolve(AItem));
    if (!d) return;
    const QString type = d->NameValue(u"Type");
    if (!d->Has(u"Type") || type == u"StructElem") kids.push_back(d);
  };
  if (auto* a = PdfAs<TpdfArray>(k)) {
    for (int32_t i = 0; i < a->Count(); ++i) take(a->GetItem(i));
  } else if (k) {
    take(k);
  }
  return kids;
}

QString TUAValidator::ElemType(TpdfDict* AElem)
{
  return AElem ? NameOf(FDoc.Resolve(AElem->Get(u"S"))) : QString();
}

// One step through the role map. An empty result means that the name is not mapped, which ends the
// loops of the callers.
QString TUAValidator::RoleMapTarget(const QString& AName)
{
  if (!FRoleMap || AName.isEmpty()) return QString();
  return NameOf(FDoc.Resolve(FRoleMap->Get(AName)));
}

// Follows the role map to the first standard type and caches the result, also an empty one. With
// Foo mapped to Bar and Bar to P, Foo gives P; with Bar mapped back to Foo it gives an empty
// string.
QString TUAValidator::RoleStandardType(const QString& AName)
{
  if (AName.isEmpty()) return QString();
  const auto cached = FStdCache.constFind(AName);
  if (cached != FStdCache.constEnd()) return cached.value();
  QSet<QString> visited{AName};
  QString t = RoleMapTarget(AName);
  QString result;
  // A standard name stands for itself only if it is unmapped or mapped to itself. If it is mapped
  // elsewhere, the mapping wins: P mapped to H1 gives H1, which RedefinedStandardType then
  // detects.
  if ((t.isEmpty() || visited.contains(t)) && IsStandardType(AName)) {
    result = AName;
  } else {
    while (!t.isEmpty() && !visited.contains(t)) {
      if (IsStandardType(t)) {
        result = t;
        break;
      }
      visited.insert(t);
      t = RoleMapTarget(t);
    }
  }
  FStdCache.insert(AName, result);
  return result;
}

// Walks the raw mapping without stopping at standard types, so it also finds a circle behind one.
// A name mapped to itself counts as a circle.
bool TUAValidator::IsCircularRole(TpdfDict* AElem)
{
  QString s = ElemType(AElem);
  QSet<QString> visited;
  while (!s.isEmpty()) {
    if (visited.contains(s)) return true;
    visited.insert(s);
    s = RoleMapTarget(s);
  }
  return false;
}

// Returns the name of the remapped standard type, or an empty string if there is none. Two cases
// are covered: the element's own type is standard but resolves to something else, or a custom type
// arrives at a standard type that is itself mapped on. With Foo mapped to P and P to H1, an
// element Foo yields P.
QString TUAValidator::RedefinedStandardType(TpdfDict* AElem)
{
  const QString s = ElemType(AElem);
  const QString stdType = RoleStandardType(s);
  if (IsStandardType(s)) return stdType.isEmpty() || stdType != s ? s : QString();
  if (!stdType.isEmpty() && RoleStandardType(stdType) != stdType) return stdType;
  return QString();
}

// Gives the kids as the containment rules see them: grouping elements are replaced by their own
// kids, in place, so the order is kept. Table with Div(TR, TR) and TR yields three TR.
std::vector<TpdfDict*> TUAValidator::EffectiveKids(TpdfDict* AElem)
{
  std::vector<TpdfDict*> result;
  // Grouping elements that list one another many times must not multiply the walk.
  int32_t budget = kMaxKidWalk;
  auto walk = [&](auto& self, TpdfDict* ANode, int32_t ADepth) -> void {
    for (TpdfDict* kid : StructKids(ANode)) {
      if (--budget < 0) return;
      // Beyond 64 levels a grouping element is returned as it is instead of being opened, which
      // also ends the descent into groups that contain each other.
      if (IsGroupingType(ElemStandardType(kid)) && ADepth < 64)
        self(self, kid, ADepth + 1);
      else
        result.push_back(kid);
    }
  };
  walk(walk, AElem, 0);
  return result;
}

// Kids without a standard type are left out; they are reported by rule 7.1-5 or its neighbours and
// do not break containment rules as well. Positions in the result, used for the Caption rules,
// therefore count typed kids only.
std::vector<QString> TUAValidator::KidStandardTypes(TpdfDict* AElem)
{
  std::vector<QString> types;
  for (TpdfDict* kid : EffectiveKids(AElem)) {
    const QString t = ElemStandardType(kid);
    if (!t.isEmpty()) types.push_back(t);
  }
  return types;
}

// The counterpart of EffectiveKids, climbing /P past grouping elements. The root is reported under
// its own name; an empty string means a parent without standard type, a broken chain or more than
// 64 steps.
QString TUAValidator::ParentStandardType(TpdfDict* AElem)
{
  TpdfDict* p = AElem ? AsDict(AElem->Get(u"P")) : nullptr;
  for (int32_t step = 0; step < 64 && p; ++step) {
    if (p->NameValue(u"Type") == u"StructTreeRoot") return QStringLiteral("StructTreeRoot");
    const QString t = ElemStandardType(p);
    if (!IsGroupingType(t)) return t;
    p = AsDict(p->Get(u"P"));
  }
  return QString();
}

// Climbs /P until it meets the root. The step limit ends chains that run in a circle; a dictionary
// that does not reach the root within it does not count as tagged content.
bool TUAValidator::IsInStructTree(TpdfDict* AElem)
{
  TpdfDict* d = AElem;
  for (int32_t step = 0; step < 256 && d; ++step) {
    if (d->NameValue(u"Type") == u"StructTreeRoot") return true;
    d = AsDict(d->Get(u"P"));
  }
  return false;
}

// The language is inherited, so an entry on the element or on any ancestor within 256 steps is
// enough.
bool TUAValidator::HasLangInChain(TpdfDict* AElem)
{
  TpdfDict* d = AElem;
  for (int32_t step = 0; step < 256 && d; ++step) {
    if (HasStringEntry(d, u"Lang")) return true;
    d = AsDict(d->Get(u"P"));
  }
  return false;
}

// Searches an attribute object or a nested array of them for the first dictionary with the wanted
// owner that has the key in the wanted kind. Array items that are no dictionaries are passed over.
// A value of another kind is treated as absent, so callers can convert the result without a
// further kind test.
TpdfObject* TUAValidator::SearchAttribute(TpdfObject* AObject, const QString& AOwner, const QString& AKey,
                                          int32_t AKind, int32_t ADepth)
{
  if (ADepth > kMaxAttrDepth) return nullptr;
  TpdfObject* o = FDoc.Resolve(AObject);
  if (auto* a = PdfAs<TpdfArray>(o)) {
    for (int32_t i = 0; i < a->Count(); ++i)
      if (TpdfObject* r = SearchAttribute(a->GetItem(i), AOwner, AKey, AKind, ADepth + 1)) return r;
    return nullptr;
  }
  TpdfDict* d = AsDict(o);
  if (!d || NameOf(FDoc.Resolve(d->Get(u"O"))) != AOwner) return nullptr;
  TpdfObject* v = FDoc.Resolve(d->Get(AKey));
  if (v && int32_t(v->Kind()) != AKind) return nullptr;
  return v;
}

// Attributes given directly in /A take precedence over those reached through the class names in
// /C. Among several classes, the first that supplies the value decides.
TpdfObject* TUAValidator::FindAttribute(TpdfDict* AElem, const QString& AOwner, const QString& AKey, int32_t AKind)
{
  if (!AElem) return nullptr;
  if (TpdfObject* r = SearchAttribute(AElem->Get(u"A"), AOwner, AKey, AKind, 0)) return r;
  if (!FClassMap) return nullptr;
  TpdfObject* c = FDoc.Resolve(AElem->Get(u"C"));
  if (auto* n = PdfAs<TpdfName>(c)) return SearchAttribute(FClassMap->Get(n->Value()), AOwner, AKey, AKind, 0);
  if (auto* a = PdfAs<TpdfArray>(c))
    for (int32_t i = 0; i < a->Count(); ++i)
      if (auto* n = PdfAs<TpdfName>(FDoc.Resolve(a->GetItem(i))))
        if (TpdfObject* r = SearchAttribute(FClassMap->Get(n->Value()), AOwner, AKey, AKind, 0)) return r;
  return nullptr;
}

// The two uses of the parent tree: with a negative AIndex the entry itself is the element, as for
// /StructParent; otherwise the entry is an array indexed by the marked-content identifier, as for
// /StructParents. A negative key, used for "not present", finds nothing.
TpdfDict* TUAValidator::ParentTreeElem(int64_t AKey, int64_t AIndex)
{
  if (AKey < 0) return nullptr;
  const auto it = FParentTree.find(AKey);
  if (it == FParentTree.end()) return nullptr;
  TpdfObject* v = FDoc.Resolve(it->second);
  if (AIndex >= 0) {
    auto* a = PdfAs<TpdfArray>(v);
    // Tested before the index is narrowed to int32_t, so a huge identifier from the file is
    // refused instead of wrapping to a valid position.
    if (!a || a->Count() <= AIndex) return nullptr;
    v = FDoc.Resolve(a->GetItem(int32_t(AIndex)));
  }
  return PdfAs<TpdfDict>(v);
}

// ---------------------------------------------------------------------------------------------
// Structure elements and headings

bool TUAValidator::IsSingleWidgetObjr(TpdfDict* AElem)
{
  TpdfObject* k = FDoc.Resolve(AElem->Get(u"K"));
  if (auto* a = PdfAs<TpdfArray>(k)) {
    if (a->Count() != 1) return false;
    k = FDoc.Resolve(a->GetItem(0));
  }
  TpdfDict* d = AsDict(k);
  if (!d || d->NameValue(u"Type") != u"OBJR") return false;
  TpdfDict* obj = AsDict(d->Get(u"Obj"));
  return obj && obj->NameValue(u"Subtype") == u"Widget";
}

// Judges each loaded element on its own type, its kids and its parent, the latter two seen through
// grouping elements. Only the Note identifiers are compared across elements.
void TUAValidator::CheckElements()
{
  QSet<QString> noteIds;
  for (TpdfDict* e : FElems) {
    const QString stdType = ElemStandardType(e);
    const QString s = ElemType(e);
    const bool circular = IsCircularRole(e);
    if (circular) AddIssue(QStringLiteral("7.1-6"), QStringLiteral("Kreisförmige Zuordnung in der RoleMap: ") + s);
    const QString r = RedefinedStandardType(e);
    if (!r.isEmpty()) AddIssue(QStringLiteral("7.1-7"), QStringLiteral("Standardtyp in der RoleMap umdefiniert: ") + r);
    // Reported only if neither a circle nor a redefinition was found, as these already explain why
    // no standard type results.
    if (stdType.isEmpty() && r.isEmpty() && !circular)
      AddIssue(QStringLiteral("7.1-5"), QStringLiteral("Strukturtyp ohne Zuordnung zu einem Standardtyp: ") + s);
    CheckLang(e->Get(u"Lang"));
    if (HasStringEntry(e, u"ActualText") && LacksLang(e))
      AddIssue(QStringLiteral("7.2-21"), QStringLiteral("ActualText ohne bestimmbare Sprache."));
    if (HasStringEntry(e, u"Alt") && LacksLang(e)) AddIssue(QStringLiteral("7.2-22"), QStringLiteral("Alt ohne bestimmbare Sprache."));
    if (HasStringEntry(e, u"E") && LacksLang(e))
      AddIssue(QStringLiteral("7.2-23"), QStringLiteral("E (Langform) ohne bestimmbare Sprache."));
    const std::vector<QString> kids = KidStandardTypes(e);
    if (CountOf(kids, u"H") > 1) AddIssue(QStringLiteral("7.4.4-1"), QStringLiteral("Mehr als ein H-Element unter einem Knoten."));

    if (stdType == u"Table") {
      if (!AllIn(kids, {u"TR", u"THead", u"TBody", u"TFoot", u"Caption"}))
        AddIssue(QStringLiteral("7.2-3"), QStringLiteral("Table enthält andere Elemente als TR, THead, TBody, TFoot, Caption."));
      if (CountOf(kids, u"THead") > 1) AddIssue(QStringLiteral("7.2-11"), QStringLiteral("Table mit mehr als einem THead."));
      if (CountOf(kids, u"TFoot") > 1) AddIssue(QStringLiteral("7.2-12"), QStringLiteral("Table mit mehr als einem TFoot."));
      if (CountOf(kids, u"TFoot") > 0 && CountOf(kids, u"TBody") == 0)
        AddIssue(QStringLiteral("7.2-13"), QStringLiteral("Table mit TFoot, aber ohne TBody."));
      if (CountOf(kids, u"THead") > 0 && CountOf(kids, u"TBody") == 0)
        AddIssue(QStringLiteral("7.2-14"), QStringLiteral("Table mit THead, aber ohne TBody."));
      for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i] == u"Caption" && i != 0 && i + 1 != kids.size()) {
          AddIssue(QStringLiteral("7.2-16"), QStringLiteral("Caption einer Tabelle nicht als erstes oder letztes Kind."));
          break;
        }
      if (CountOf(kids, u"Caption") > 1) AddIssue(QStringLiteral("7.2-39"), QStringLiteral("Table mit mehr als einer Caption."));
      CheckTable(e);
    } else if (stdType == u"THead" || stdType == u"TBody" || stdType == u"TFoot") {
      // Maps the three sections to consecutive test numbers: the parent rule becomes 7.2-5, 7.2-6
      // or 7.2-7 and the content rule 7.2-36, 7.2-37 or 7.2-38.
      const int32_t n = stdType == u"THead" ? 0 : stdType == u"TBody" ? 1 : 2;
      if (ParentStandardType(e) != u"Table")
        AddIssue(QStringLiteral("7.2-%1").arg(5 + n), stdType + QStringLiteral(" nicht in Table."));
      if (!AllIn(kids, {u"TR"})) AddIssue(QStringLiteral("7.2-%1").arg(36 + n), stdType + QStringLiteral(" enthält andere Elemente als TR."));
    } else if (stdType == u"TR") {
      if (!IsOneOf(ParentStandardType(e), {u"Table", u"THead", u"TBody", u"TFoot"}))
        AddIssue(QStringLiteral("7.2-4"), QStringLiteral("TR nicht in Table, THead, TBody oder TFoot."));
      if (!AllIn(kids, {u"TH", u"TD"})) AddIssue(QStringLiteral("7.2-10"), QStringLiteral("TR enthält andere Elemente als TH und TD."));
    } else if (stdType == u"TH") {
      if (ParentStandardType(e) != u"TR") AddIssue(QStringLiteral("7.2-8"), QStringLiteral("TH nicht in TR."));
    } else if (stdType == u"TD") {
      if (ParentStandardType(e) != u"TR") AddIssue(QStringLiteral("7.2-9"), QStringLiteral("TD nicht in TR."));
    } else if (stdType == u"L") {
      if (!AllIn(kids, {u"L", u"LI", u"Caption"}))
        AddIssue(QStringLiteral("7.2-19"), QStringLiteral("L enthält andere Elemente als L, LI, Caption."));
      // Starts at 1 because a caption is allowed as first kid; the break reports a list once even
      // if several captions are misplaced.
      for (size_t i = 1; i < kids.size(); ++i)
        if (kids[i] == u"Caption") {
          AddIssue(QStringLiteral("7.2-40"), QStringLiteral("Caption einer Liste nicht als erstes Kind."));
          break;
        }
    } else if (stdType == u"LI") {
      if (ParentStandardType(e) != u"L") AddIssue(QStringLiteral("7.2-17"), QStringLiteral("LI nicht in L."));
      if (!AllIn(kids, {u"Lbl", u"LBody"}))
        AddIssue(QStringLiteral("7.2-20"), QStringLiteral("LI enthält andere Elemente als Lbl und LBody."));
    } else if (stdType == u"LBody") {
      if (ParentStandardType(e) != u"LI") AddIssue(QStringLiteral("7.2-18"), QStringLiteral("LBody nicht in LI."));
    } else if (stdType == u"TOC") {
      if (!AllIn(kids, {u"TOC", u"TOCI", u"Caption"}))
        AddIssue(QStringLiteral("7.2-27"), QStringLiteral("TOC enthält andere Elemente als TOC, TOCI, Caption."));
      for (size_t i = 1; i < kids.size(); ++i)
        if (kids[i] == u"Caption") {
          AddIssue(QStringLiteral("7.2-28"), QStringLiteral("Caption eines Inhaltsverzeichnisses nicht als erstes Kind."));
          break;
        }
    } else if (stdType == u"TOCI") {
      if (ParentStandardType(e) != u"TOC") AddIssue(QStringLiteral("7.2-26"), QStringLiteral("TOCI nicht in TOC."));
    } else if (stdType == u"Figure" || stdType == u"Formula") {
      QString alt;
      // An empty Alt does not count as alternative text, whereas ActualText counts by its
      // presence.
      const bool hasAlt = StringEntry(e, u"Alt", alt) && !alt.isEmpty();
      if (!hasAlt && !HasStringEntry(e, u"ActualText")) {
        if (stdType == u"Figure")
          AddIssue(QStringLiteral("7.3-1"), QStringLiteral("Figure ohne Alternativtext (Alt) bzw. ActualText."));
        else
          AddIssue(QStringLiteral("7.7-1"), QStringLiteral("Formula ohne Alternativtext (Alt) bzw. ActualText."));
      }
    } else if (stdType == u"Form") {
      // The kind okName is part of the search, so a Role that is no name is treated as missing,
      // and the element then needs exactly one widget.
      if (!FindAttribute(e, QStringLiteral("PrintField"), QStringLiteral("Role"), okName) && !IsSingleWidgetObjr(e))
        AddIssue(QStringLiteral("7.18.4-2"), QStringLiteral("Form ohne Role-Attribut hat nicht genau ein Widget als Kind."));
    } else if (stdType == u"Note") {
      QString id;
      if (!StringEntry(e, u"ID", id) || id.isEmpty()) {
        AddIssue(QStringLiteral("7.9-1"), QStringLiteral("Note ohne ID."));
      } else if (noteIds.contains(id)) {
        AddIssue(QStringLiteral("7.9-2"), QStringLiteral("Note-ID mehrfach vergeben: ") + id);
      } else {
        noteIds.insert(id);
      }
    }
  }
}

// Relies on FElems being in document order. Going down may not skip a level, going up may: H1, H3
// is reported since 3 > 1 + 1, H3, H1 is not. As prev starts at 0, a document beginning with H2 is
// reported too.
void TUAValidator::CheckHeadings()
{
  int32_t prev = 0;
  bool seenH = false, seenNumbered = false;
  for (TpdfDict* e : FElems) {
    const QString stdType = ElemStandardType(e);
    if (stdType == u"H") {
      seenH = true;
      continue;
    }
    const int32_t level = NumberedHeadingLevel(stdType);
    if (level == 0) continue;
    seenNumbered = true;
    if (level > prev + 1)
      AddIssue(QStringLiteral("7.4.2-1"), QStringLiteral("Überschrift H%1 folgt auf H%2 (Ebene übersprungen).").arg(level).arg(prev));
    // Updated after a finding as well, so one gap is reported once and the following headings are
    // measured against the actual level.
    prev = level;
  }
  if (seenH && seenNumbered) {
    AddIssue(QStringLiteral("7.4.4-2"), QStringLiteral("H und H1–H6 gemeinsam verwendet."));
    AddIssue(QStringLiteral("7.4.4-3"), QStringLiteral("H und H1–H6 gemeinsam verwendet."));
  }
}

// ---------------------------------------------------------------------------------------------
// Table grid

namespace {

// One TH or TD with its spans and, once CheckTable has placed it, the grid position of its
// top-left slot. Row stays -1 until then, which marks a cell as not placed.
struct TCell {
  TpdfDict* Dict = nullptr;
  bool IsTH = false;
  int64_t Row = -1;
  int64_t Col = 0;
  int64_t RowSpan = 1;
  int64_t ColSpan = 1;
};

// The taken columns of one grid row as disjoint [start, end) intervals: the grid never holds
// one slot per column, so a span the file declares as huge costs nothing.
using TRowSlots = std::map<int64_t, int64_t>;

// The first taken column in [AFrom, ATo), or -1.
int64_t FirstTaken(const TRowSlots& ARow, int64_t AFrom, int64_t ATo)
{
  auto it = ARow.upper_bound(AFrom);
  if (it != ARow.begin()) {
    auto prev = std::prev(it);
    if (prev->second > AFrom) return AFrom;
  }
  if (it != ARow.end() && it->first < ATo) return it->first;
  return -1;
}

// The first free column at or after AFrom.
int64_t NextFree(const TRowSlots& ARow, int64_t AFrom)
{
  auto it = ARow.upper_bound(AFrom);
  if (it != ARow.begin()) {
    auto prev = std::prev(it);
    if (prev->second > AFrom) AFrom = prev->second;
  }
  // Intervals are merged on insertion, so one step suffices.
  return AFrom;
}

// Requires that [AFrom, ATo) is free, which CheckTable tests with FirstTaken beforehand. Joining
// with touching neighbours on both sides keeps the intervals merged: adding [2, 4) to [0, 2) and
// [4, 6) leaves the single [0, 6). NextFree and the test for full rows depend on this.
void Take(TRowSlots& ARow, int64_t AFrom, int64_t ATo)
{
  auto it = ARow.emplace(AFrom, ATo).first;
  if (it != ARow.begin()) {
    auto prev = std::prev(it);
    if (prev->second == AFrom) {
      prev->second = ATo;
      ARow.erase(it);
      it = prev;
    }
  }
  auto next = std::next(it);
  if (next != ARow.end() && next->first == it->second) {
    it->second = next->second;
    ARow.erase(next);
  }
}

}  // namespace

// A span that is missing, fractional, zero or negative counts as 1. The cap at the int32_t maximum
// keeps the sums of spans in CheckTable within int64_t.
int64_t TUAValidator::CellSpan(TpdfDict* ACell, const QString& AKey)
{
  int64_t v = 0;
  auto* n = PdfAs<TpdfNumber>(FindAttribute(ACell, QStringLiteral("Table"), AKey, okNumber));
  if (!n || !IntegralNumber(n, v) || v <= 0) return 1;
  return std::min<int64_t>(v, std::numeric_limits<int32_t>::max());
}

// Collects the rows, lays the cells out on a grid whose width comes from the first row, and stops
// at the first placement fault. The header rules run only on a grid that is completely and cleanly
// filled, since they need valid cell positions.
void TUAValidator::CheckTable(TpdfDict* ATable)
{
  std::vector<TpdfDict*> rows;
  for (TpdfDict* g : EffectiveKids(ATable)) {
    const QString t = ElemStandardType(g);
    if (t == u"TR") {
      rows.push_back(g);
    } else if (t == u"THead" || t == u"TBody" || t == u"TFoot") {
      for (TpdfDict* r : EffectiveKids(g))
        if (ElemStandardType(r) == u"TR") rows.push_back(r);
    }
  }
  std::vector<TCell> all;
  std::vector<std::pair<size_t, size_t>> rowRange;  // cells of row i: [first, second)
  for (TpdfDict* row : rows) {
    const size_t first = all.size();
    for (TpdfDict* c : EffectiveKids(row)) {
      const QString t = ElemStandardType(c);
      if (t != u"TH" && t != u"TD") continue;
      TCell cell;
      cell.Dict = c;
      cell.IsTH = t == u"TH";
      cell.RowSpan = CellSpan(c, QStringLiteral("RowSpan"));
      cell.ColSpan = CellSpan(c, QStringLiteral("ColSpan"));
      all.push_back(cell);
    }
    rowRange.emplace_back(first, all.size());
  }
  const int64_t rowCount = int64_t(rows.size());
  int64_t height = 0;
  for (int64_t i = 0; i < rowCount; ++i) {
    // The height follows the first cell of each row and jumps over the rows that cell spans. With
    // three rows and a first cell of RowSpan 2, row 0 adds 2, row 1 is skipped and row 2 adds 1,
    // giving 3. Rows without cells add nothing.
    const auto [b, e] = rowRange[size_t(i)];
    if (b == e) continue;
    height += all[b].RowSpan;
    i += all[b].RowSpan - 1;
  }
  if (height == 0) return;
  // Never more rows than the table has: a span reaching past them is a placement fault.
  height = std::min(height, rowCount);
  int64_t width = 0;
  for (size_t i = rowRange[0].first; i < rowRange[0].second; ++i) width += all[i].ColSpan;

  std::vector<TRowSlots> grid(static_cast<size_t>(height));
  bool ok = true;
  for (int64_t r = 0; r < rowCount && ok; ++r) {
    int64_t col = 0;
    bool hadCell = false;
    for (size_t ci = rowRange[size_t(r)].first; ci < rowRange[size_t(r)].second; ++ci) {
      TCell& cell = all[ci];
      hadCell = true;
      // Moves past slots taken by cells spanning down from earlier rows. The test r < height
      // guards the grid access; a row beyond the grid fails one of the two span tests below before
      // the grid is touched.
      if (r < height && col < width) col = std::min(NextFree(grid[size_t(r)], col), width);
      // This and the next test must precede the overlap test and Take, which index the grid for
      // each row of the span.
      if (col + cell.ColSpan > width) {
        AddIssue(QStringLiteral("7.2-42"), QStringLiteral("Tabelle: Zeile %1 hat zu viele Spalten.").arg(r + 1));
        ok = false;
        break;
      }
      if (r + cell.RowSpan > height) {
        // Names the column, counted from 1, at which the cell with the excessive row span would
        // start.
        AddIssue(QStringLiteral("7.2-41"), QStringLiteral("Tabelle: Spalte %1 hat eine zu große Zeilenspanne.").arg(col + 1));
        ok = false;
        break;
      }
      bool overlap = false;
      // NextFree only guarantees that the first column is free; a wide cell can still run into a
      // slot taken from above further right.
      for (int64_t rr = r; rr < r + cell.RowSpan && !overlap; ++rr)
        overlap = FirstTaken(grid[size_t(rr)], col, col + cell.ColSpan) >= 0;
      if (overlap) {
        AddIssue(QStringLiteral("7.2-15"), QStringLiteral("Tabellenzellen überlappen sich."));
        ok = false;
        break;
      }
      for (int64_t rr = r; rr < r + cell.RowSpan; ++rr) Take(grid[size_t(rr)], col, col + cell.ColSpan);
      cell.Row = r;
      cell.Col = col;
      col += cell.ColSpan;
    }
    if (ok && !hadCell && width > 0) {
      AddIssue(QStringLiteral("7.2-43"), QStringLiteral("Tabelle: Zeile %1 ohne Zellen.").arg(r + 1));
      ok = false;
    }
  }
  if (ok) {
    for (int64_t r = 0; r < height; ++r) {
      const TRowSlots& row = grid[size_t(r)];
      // As touching intervals are merged, a full row is exactly one interval from 0 to the width.
      // Several intervals or a later start mean a gap.
      const bool full = width == 0 || (row.size() == 1 && row.begin()->first == 0 && row.begin()->second >= width);
      if (!full) {
        AddIssue(QStringLiteral("7.2-43"), QStringLiteral("Tabelle: Zeile %1 hat zu wenige Spalten.").arg(r + 1));
        ok = false;
        break;
      }
    }
  }
  if (!ok) return;

  // Header association over the placed cells in row-major order of their top-left slots.
  std::vector<const TCell*> placed;
  for (const TCell& c : all)
    if (c.Row >= 0) placed.push_back(&c);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const TCell* A, const TCell* B) { return A->Row != B->Row ? A->Row < B->Row : A->Col < B->Col; });
  QSet<QString> headerIds;
  bool anyTH = false, allScoped = true;
  for (const TCell* c : placed) {
    if (!c->IsTH) continue;
    anyTH = true;
    QString id;
    if (StringEntry(c->Dict, u"ID", id) && !id.isEmpty()) headerIds.insert(id);
    if (!FindAttribute(c->Dict, QStringLiteral("Table"), QStringLiteral("Scope"), okName)) allScoped = false;
  }
  // Nothing to check without header cells, or if each TH states its Scope; one TH without Scope
  // makes the Headers entries of the data cells necessary.
  if (!anyTH || allScoped) return;
  for (const TCell* c : placed) {
    // Header cells need no header themselves, and the top-left corner cell is exempt.
    if (c->IsTH || (c->Row == 0 && c->Col == 0)) continue;
    auto* h = PdfAs<TpdfArray>(FindAttribute(c->Dict, QStringLiteral("Table"), QStringLiteral("Headers"), okArray));
    bool anyString = false, allKnown = true;
    QString unknown;
    for (int32_t i = 0; h && i < h->Count(); ++i) {
      auto* s = PdfAs<TpdfString>(FDoc.Resolve(h->GetItem(i)));
      if (!s) continue;
      anyString = true;
      const QString id = s->AsText();
      if (!headerIds.contains(id)) {
        allKnown = false;
        unknown += id + u',';
      }
    }
    // The cell passes only if it names at least one header and each named identifier belongs to a
    // TH of this table. An array without strings counts as no association and leads to 7.5-1, an
    // unknown identifier to 7.5-2.
    if (anyString && allKnown) continue;
    if (!unknown.isEmpty()) {
      while (unknown.endsWith(u',')) unknown.chop(1);
      AddIssue(QStringLiteral("7.5-2"), QStringLiteral("Tabellenzelle verweist auf unbekannte Kopfzellen: ") + unknown);
    } else {
      AddIssue(QStringLiteral("7.5-1"), QStringLiteral("Tabellenzelle ohne Kopfzuordnung (TH ohne Scope, TD ohne Headers)."));
    }
    // The first faulty data cell ends the method, so a table contributes at most one header
    // finding.
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Content scan

void TUAValidator::ReportContent(const TUAMc& AState, bool AText)
{
  if (!AState.Tagged && !AState.Artifact)
    AddIssue(QStringLiteral("7.1-3"), QStringLiteral("Inhalt weder getaggt noch als Artefakt markiert."));
  if (AText && !FCatalogLang && !AState.Lang) AddIssue(QStringLiteral("7.2-34"), QStringLiteral("Text ohne bestimmbare Sprache."));
}

void TUAValidator::ScanPages()
{
  const int32_t count = FDoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = FDoc.GetPage(i);
    if (!page) continue;
    QByteArray data;
    try {
      data = page->ContentData();
    } catch (const EpdfError&) {
      continue;  // undecodable content is judged by the PDF/A checks
    }
    // Each page starts with a fresh state, so marking left open on one page does not carry over to
    // the next.
    ScanContent(data, page->Resources(), page->Dict(), TUAMc(), 0);
  }
}

// AState is a copy of the state at the point of use, so changes inside a form do not reach its
// caller. AOwner is the page or form dictionary whose keys lead into the parent tree.
void TUAValidator::ScanContent(const QByteArray& AData, TpdfDict* AResources, TpdfDict* AOwner, TUAMc AState,
                               int32_t ADepth)
{
  if (ADepth > kMaxFormDepth || AData.isEmpty()) return;
  int64_t structParent = -1, structParents = -1;
  if (AOwner) {
    NumberPart(FDoc.Resolve(AOwner->Get(u"StructParent")), structParent);
    NumberPart(FDoc.Resolve(AOwner->Get(u"StructParents")), structParents);
  }

  // A first pass finds out whether marked-content groups are balanced. If some stay open, markers
  // behind the last return to level 0 are ignored. In BDC, Tj, EMC, BDC, Tj (numbered 0 to 4) the
  // limit becomes 2, so the second BDC has no effect and the text at 4 is judged as unmarked. If
  // no group closes, the limit is -1.
  int64_t limit = std::numeric_limits<int64_t>::max();
  {
    TpdfContentParser parser(AData);
    int64_t n = 0, level = 0, lastClose = -1;
    try {
      for (; parser.Next(); ++n) {
        const std::string_view op = parser.Operator();
        if (op == "BMC" || op == "BDC") {
          ++level;
        } else if (op == "EMC" && level > 0) {
          if (--level == 0) lastClose = n;
        }
      }
    } catch (const EpdfError&) {
    }
    if (level != 0) limit = lastClose;
  }

  TpdfDict* xobjects = AResources ? AsDict(AResources->Get(u"XObject")) : nullptr;
  TpdfDict* properties = AResources ? AsDict(AResources->Get(u"Properties")) : nullptr;
  std::vector<TUAMc> stack;
  TUAMc current = AState;
  TpdfContentParser parser(AData);
  int64_t n = -1;
  try {
    while (parser.Next()) {
      // Counted at the top of the loop, because the Do branch leaves early with continue; the
      // numbering must match that of the first pass for the limit to hold.
      ++n;
      const std::string_view op = parser.Operator();
      const int32_t count = parser.OperandCount();
      if ((op == "BMC" || op == "BDC") && n < limit) {
        // The whole state is saved before the change and brought back by EMC, so nested groups
        // inherit the outer marking and lose only their own.
        stack.push_back(current);
        const bool bdc = op == "BDC";
        // The tag stands before the property operand of BDC but is the last operand of BMC. A
        // malformed operator without operands gives a negative position and an empty tag.
        const int32_t tagAt = bdc ? count - 2 : count - 1;
        const QString tag = tagAt >= 0 ? NameOf(parser.Operand(tagAt)) : QString();
        TUAMc next = current;
        TpdfDict* props = nullptr;
        if (bdc && count > 0) {
          TpdfObject* last = parser.Operand(count - 1);
          if (auto* d = PdfAs<TpdfDict>(last))
            props = d;
          else if (auto* nm = PdfAs<TpdfName>(last))
            props = properties ? AsDict(properties->Get(nm->Value())) : nullptr;
        }
        if (props) {
          int64_t mcid = 0;
          if (IntegralNumber(FDoc.Resolve(props->Get(u"MCID")), mcid)) {
            // An owner with /StructParent belongs to one element as a whole, so the identifier is
            // not used for the lookup; otherwise it selects the entry in the owner's array.
            TpdfDict* elem = structParent >= 0 ? ParentTreeElem(structParent, -1) : ParentTreeElem(structParents, mcid);
            // If no element is found, the state inherited from the outer group stays in force
            // instead of being cleared.
            if (elem) {
              next.Elem = elem;
              next.Tagged = IsInStructTree(elem);
              next.Lang = HasStringEntry(props, u"Lang") || HasLangInChain(elem);
            }
          }
          if (HasStringEntry(props, u"Lang")) next.Lang = true;
          CheckLang(props->Get(u"Lang"));
        }
        const bool artifact = tag == u"Artifact";
        if (artifact) next.Artifact = true;
        if (artifact && next.Tagged) AddIssue(QStringLiteral("7.1-1"), QStringLiteral("Artefakt innerhalb von getaggtem Inhalt."));
        if (next.Tagged && next.Artifact) AddIssue(QStringLiteral("7.1-2"), QStringLiteral("Getaggter Inhalt innerhalb eines Artefakts."));
        if (tag == u"Span" && props && !next.Lang && !FCatalogLang) {
          if (HasStringEntry(props, u"ActualText"))
            AddIssue(QStringLiteral("7.2-30"), QStringLiteral("ActualText im Span ohne bestimmbare Sprache."));
          if (HasStringEntry(props, u"Alt")) AddIssue(QStringLiteral("7.2-31"), QStringLiteral("Alt im Span ohne bestimmbare Sprache."));
          if (HasStringEntry(props, u"E")) AddIssue(QStringLiteral("7.2-32"), QStringLiteral("E im Span ohne bestimmbare Sprache."));
        }
        current = next;
      } else if (op == "EMC" && n <= limit) {
        if (!stack.empty()) {
          current = stack.back();
          stack.pop_back();
        }
      } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
        ReportContent(current, true);
      } else if (op == "f" || op == "F" || op == "f*" || op == "S" || op == "s" || op == "B" || op == "B*" ||
                 op == "b" || op == "b*" || op == "sh" || op == "BI") {
        // Painting operators and inline images count as content; path construction and state
        // operators do not, as they leave no marks themselves.
        ReportContent(current, false);
      } else if (op == "Do") {
        const QString name = NameOf(parser.Operand(0));
        if (!xobjects || name.isEmpty()) continue;
        TpdfObject* raw = xobjects->Get(name);
        auto* form = PdfAs<TpdfStream>(FDoc.Resolve(raw));
        if (!form) continue;
        TpdfDict* fd = form->Dict();
        const QString subtype = fd->NameValue(u"Subtype");
        if (subtype == u"Image") {
          ReportContent(current, false);
        } else if (subtype == u"Form") {
          const bool indirect = raw && raw->Kind() == okRef;
          if (fd->Has(u"StructParents") && indirect) {
            // Counted for each Do on an indirect form with /StructParents, before the test for
            // forms already read, since the second use is exactly what the rule is about.
            int32_t& uses = FFormUse[form];
            if (uses > 0) AddIssue(QStringLiteral("7.20-2"), QStringLiteral("Form-XObject mit /StructParents mehrfach gezeichnet."));
            ++uses;
          }
          // FScanning holds the forms being read right now and stops a form that draws itself;
          // FFormSeen stops reading an indirect form again. Its content is thus judged once, in
          // the marking state of its first use.
          if (FScanning.contains(form) || FFormSeen.contains(form)) continue;
          if (indirect) FFormSeen.insert(form);
          FScanning.insert(form);
          TUAMc inner = current;
          // The language is not handed into the form: text there needs a language from marked
          // content of its own or from the catalog.
          inner.Lang = false;
          int64_t sp = 0;
          if (NumberPart(FDoc.Resolve(fd->Get(u"StructParent")), sp))
            if (TpdfDict* elem = ParentTreeElem(sp, -1)) {
              inner.Elem = elem;
              inner.Tagged = IsInStructTree(elem);
            }
          TpdfDict* res = AsDict(fd->Get(u"Resources"));
          QByteArray data;
          try {
            data = FDoc.StreamData(form);
          } catch (const EpdfError&) {
          }
          try {
            // A form without resources of its own uses those of the content that draws it.
            ScanContent(data, res ? res : AResources, fd, inner, ADepth + 1);
          } catch (...) {
            // Taken out again when an exception passes through, so that the form does not remain
            // marked as being read.
            FScanning.erase(form);
            throw;
          }
          FScanning.erase(form);
        }
      }
    }
  } catch (const EpdfError&) {
    // A content stream that cannot be read further is judged up to where it broke.
  }
}

// ---------------------------------------------------------------------------------------------
// Annotations, media clips, fields and XFA

namespace {

// Visible page area in default user space; all zero if the page has neither usable box.
struct TBox {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

}  // namespace

// Works per page: the tab order first, then each annotation with its structure element found
// through /StructParent. Language and media clip rules apply to all annotations, the remaining
// ones only to those that are visible and on the page.
void TUAValidator::CheckAnnotations()
{
  const int32_t pageCount = FDoc.PageCount();
  for (int32_t pi = 0; pi < pageCount; ++pi) {
    TpdfPage* page = FDoc.GetPage(pi);
    if (!page) continue;
    auto* annots = PdfAs<TpdfArray>(FDoc.Resolve(page->Dict()->Get(u"Annots")));
    if (!annots) continue;
    bool any = false;
    // The array may hold nulls or broken references; without a real annotation the page needs no
    // tab order.
    for (int32_t i = 0; i < annots->Count() && !any; ++i) any = AsDict(annots->GetItem(i)) != nullptr;
    if (!any) continue;
    if (NameOf(FDoc.Resolve(page->Dict()->Get(u"Tabs"))) != u"S")
      AddIssue(QStringLiteral("7.18.3-1"), QStringLiteral("Seite mit Anmerkungen ohne /Tabs /S."));
    TBox box;
    {
      auto numbers = [&](TpdfArray* A, TBox& B) {
        auto at = [&](int32_t I) {
          auto* n = PdfAs<TpdfNumber>(FDoc.Resolve(A->GetItem(I)));
          return n ? n->Value() : 0.0;
        };
        B = {at(0), at(1), at(2), at(3)};
      };
      auto* crop = PdfAs<TpdfArray>(FDoc.Resolve(page->InheritedValue(u"CropBox")));
      auto* media = PdfAs<TpdfArray>(FDoc.Resolve(page->InheritedValue(u"MediaBox")));
      if (crop && crop->Count() >= 4) {
        numbers(crop, box);
        if (media && media->Count() >= 4) {
          TBox m;
          numbers(media, m);
          // The crop box is cut down to the media box, so the visible area is their intersection:
          // [0 0 700 500] within [0 0 600 800] gives [0 0 600 500].
          box.Left = std::max(box.Left, m.Left);
          box.Bottom = std::max(box.Bottom, m.Bottom);
          box.Right = std::min(box.Right, m.Right);
          box.Top = std::min(box.Top, m.Top);
        }
      } else if (media && media->Count() >= 4) {
        numbers(media, box);
      }
    }
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfDict* a = AsDict(annots->GetItem(i));
      if (!a) continue;
      const QString subtype = NameOf(FDoc.Resolve(a->Get(u"Subtype")));
      int64_t flags = 0;
      // The value 2 is the Hidden flag of /F.
      const bool hidden = IntegralNumber(FDoc.Resolve(a->Get(u"F")), flags) && (flags & 2) != 0;
      bool offpage = false;
      if (auto* rect = PdfAs<TpdfArray>(FDoc.Resolve(a->Get(u"Rect"))); rect && rect->Count() >= 4) {
        double v[4];
        bool allNumbers = true;
        for (int32_t k = 0; k < 4; ++k) {
          auto* n = PdfAs<TpdfNumber>(FDoc.Resolve(rect->GetItem(k)));
          allNumbers = allNumbers && n;
          v[k] = n ? n->Value() : 0;
        }
        // Touching an edge counts as outside: for an area ending at 100 on the right, a rectangle
        // from 100 to 120 is off the page. A rectangle with an entry that is no number is treated
        // as lying on the page.
        offpage = allNumbers && (box.Bottom >= v[3] || box.Left >= v[2] || v[1] >= box.Top || v[0] >= box.Right);
      }
      TpdfDict* elem = nullptr;
      int64_t sp = 0;
      if (NumberPart(FDoc.Resolve(a->Get(u"StructParent")), sp)) elem = ParentTreeElem(sp, -1);
      const QString stdType = elem ? ElemStandardType(elem) : QString();
      if (elem) CheckLang(elem->Get(u"Lang"));
      // The element may be null here, which HasStringEntry answers with false. Only its own /Lang
      // is looked at, not that of its ancestors.
      if (HasStringEntry(a, u"Contents") && !HasStringEntry(elem, u"Lang") && !FCatalogLang)
        AddIssue(QStringLiteral("7.2-24"), QStringLiteral("Contents einer Anmerkung ohne bestimmbare Sprache."));
      // Must stay before the skip below, so that clips of hidden or off-page annotations are
      // examined too.
      CheckMediaClips(a->Get(u"A"), 0);
      CheckMediaClips(a->Get(u"AA"), 0);
      if (offpage || hidden) continue;
      QString contents, alt;
      const bool hasContents = StringEntry(a, u"Contents", contents) && !contents.isEmpty();
      const bool hasAlt = StringEntry(elem, u"Alt", alt) && !alt.isEmpty();
      if (!IsOneOf(subtype, {u"Widget", u"PrinterMark", u"Link"}) && stdType != u"Annot")
        AddIssue(QStringLiteral("7.18.1-1"), QStringLiteral("Anmerkung %1 nicht in einem Annot-Tag.").arg(subtype));
      if (subtype != u"Widget" && !hasContents && !hasAlt)
        AddIssue(QStringLiteral("7.18.1-2"), QStringLiteral("Anmerkung %1 ohne Contents bzw. Alt.").arg(subtype));
      if (subtype == u"Widget") {
        if (FieldTU(a).isEmpty() && !hasAlt) AddIssue(QStringLiteral("7.18.1-3"), QStringLiteral("Formularfeld ohne /TU bzw. Alt."));
        if (stdType != u"Form") AddIssue(QStringLiteral("7.18.4-1"), QStringLiteral("Widget nicht in einem Form-Tag."));
      } else if (subtype == u"TrapNet") {
        AddIssue(QStringLiteral("7.18.2-1"), QStringLiteral("TrapNet-Anmerkung nicht erlaubt."));
      } else if (subtype == u"Link") {
        if (stdType != u"Link") AddIssue(QStringLiteral("7.18.5-1"), QStringLiteral("Verweis nicht in einem Link-Tag."));
        if (!hasContents) AddIssue(QStringLiteral("7.18.5-2"), QStringLiteral("Verweis ohne Contents (Beschreibung)."));
      } else if (subtype == u"PrinterMark") {
        if (elem && PdfAs<TpdfName>(FDoc.Resolve(elem->Get(u"S"))))
          AddIssue(QStringLiteral("7.18.8-1"), QStringLiteral("PrinterMark ist getaggt (muss Artefakt sein)."));
      }
    }
  }
}

// A widget without /T is only the appearance of a field, whose description stands in the parent.
// Without a parent the result is empty.
QString TUAValidator::FieldTU(TpdfDict* AAnnot)
{
  TpdfDict* d = AAnnot->Has(u"T") ? AAnnot : AsDict(AAnnot->Get(u"Parent"));
  QString tu;
  StringEntry(d, u"TU", tu);
  return tu;
}

// Searches an action and everything reachable from it for media clip data. There is no set of
// visited objects; the depth limit of 12 is what ends circular references.
void TUAValidator::CheckMediaClips(TpdfObject* AObject, int32_t ADepth)
{
  if (ADepth > 12 || !AObject) return;
  TpdfObject* o = FDoc.Resolve(AObject);
  if (auto* a = PdfAs<TpdfArray>(o)) {
    for (int32_t i = 0; i < a->Count(); ++i) CheckMediaClips(a->GetItem(i), ADepth + 1);
    return;
  }
  TpdfDict* d = AsDict(o);
  if (!d) return;
  if (NameOf(FDoc.Resolve(d->Get(u"S"))) == u"MCD") {
    if (!HasStringEntry(d, u"CT")) AddIssue(QStringLiteral("7.18.6.2-1"), QStringLiteral("Medienclip ohne /CT."));
    auto* alt = PdfAs<TpdfArray>(FDoc.Resolve(d->Get(u"Alt")));
    bool valid = alt && alt->Count() % 2 == 0;
    for (int32_t i = 0; valid && i < alt->Count(); ++i) {
      auto* s = PdfAs<TpdfString>(FDoc.Resolve(alt->GetItem(i)));
      // The array consists of pairs of language and text: the language at an even index may be
      // empty, the text at an odd index may not. "en", "Clip" passes; an odd number of entries
      // fails beforehand.
      valid = s && (i % 2 == 0 || !s->AsText().isEmpty());
    }
    if (!valid) AddIssue(QStringLiteral("7.18.6.2-2"), QStringLiteral("Medienclip ohne gültiges /Alt."));
  }
  for (int32_t i = 0; i < d->Count(); ++i) {
    const QString& key = d->GetKey(i);
    // These keys are not followed, which keeps the walk from spreading beyond the action to its
    // parents and to chained entries.
    if (key == u"P" || key == u"Parent" || key == u"Next") continue;
    CheckMediaClips(d->GetValueAt(i), ADepth + 1);
  }
}

// Two separate checks of the form dictionary: the field tree for descriptions without a language,
// and the XFA configuration for dynamic rendering. Both are skipped without an /AcroForm.
void TUAValidator::CheckFields()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog ? AsDict(catalog->Get(u"AcroForm")) : nullptr;
  if (!form) return;
  if (auto* fields = PdfAs<TpdfArray>(FDoc.Resolve(form->Get(u"Fields"))))
    for (int32_t i = 0; i < fields->Count(); ++i) CheckFieldTree(fields->GetItem(i), 0);
  QString text;
  auto streamText = [&](TpdfStream* AStream) {
    // A stream that cannot be decoded counts as empty text, so the XFA rule is not triggered and
    // the validation goes on.
    try {
      return QString::fromUtf8(FDoc.StreamData(AStream));
    } catch (const EpdfError&) {
      return QString();
    }
  };
  TpdfObject* xfa = FDoc.Resolve(form->Get(u"XFA"));
  if (auto* s = PdfAs<TpdfStream>(xfa)) {
    text = streamText(s);
  } else if (auto* a = PdfAs<TpdfArray>(xfa)) {
    // The array alternates packet names and streams. Each neighbouring pair is tested, and only a
    // string "config" followed by a stream is taken; a later one replaces an earlier one.
    for (int32_t i = 0; i + 1 < a->Count(); ++i) {
      auto* name = PdfAs<TpdfString>(FDoc.Resolve(a->GetItem(i)));
      auto* data = PdfAs<TpdfStream>(FDoc.Resolve(a->GetItem(i + 1)));
      if (name && data && name->AsText() == u"config") text = streamText(data);
    }
  }
  // XML allows white space before a tag's ">" and around the value: a plain text search for
  // "<dynamicRender>required</dynamicRender>" misses such packets.
  static const TFvRegex dynamic(QStringLiteral("<dynamicRender\\s*>\\s*required\\s*</dynamicRender\\s*>"));
  TFvRegexMatch match;
  bool required = false;
  try {
    required = !text.isEmpty() && dynamic.Match(text, 0, match);
  } catch (const EFvRegexError&) {
    // If the expression engine fails, the plain search still finds the spelling without white
    // space.
    required = text.contains(QLatin1String("<dynamicRender>required</dynamicRender>"));
  }
  if (text.contains(QLatin1String("<acrobat7")) && required)
    AddIssue(QStringLiteral("7.15-1"), QStringLiteral("Dynamisches XFA-Formular (dynamicRender required)."));
}

// The depth limit of 32 also ends field trees that contain themselves.
void TUAValidator::CheckFieldTree(TpdfObject* AObject, int32_t ADepth)
{
  TpdfDict* d = AsDict(AObject);
  if (!d || ADepth > 32) return;
  TpdfDict* elem = nullptr;
  int64_t sp = 0;
  if (NumberPart(FDoc.Resolve(d->Get(u"StructParent")), sp)) elem = ParentTreeElem(sp, -1);
  if (HasStringEntry(d, u"TU") && !HasStringEntry(elem, u"Lang") && !FCatalogLang)
    AddIssue(QStringLiteral("7.2-25"), QStringLiteral("TU eines Formularfelds ohne bestimmbare Sprache."));
  if (auto* kids = PdfAs<TpdfArray>(FDoc.Resolve(d->Get(u"Kids"))))
    for (int32_t i = 0; i < kids->Count(); ++i) {
      TpdfDict* kid = AsDict(kids->GetItem(i));
      // Kids with /T are fields of their own; those without are widgets of this field and have no
      // description to check here.
      if (kid && kid->Has(u"T")) CheckFieldTree(kid, ADepth + 1);
    }
}
