// The validator's last groups: embedded and associated files, optional content
// configurations, and the logical structure of level A documents.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.NameTree.h"

#include <vector>

namespace {

// Direct containers nested in one another are never entered in FVisited, so this limit is what
// bounds the recursion of CollectAssociatedFiles. The catalog counts as level 0 and level 40 is
// still read.
constexpr int32_t kMaxAssociatedDepth = 40;
constexpr int32_t kMaxOrderDepth = 20;
constexpr int32_t kMaxRoleSteps = 20;
constexpr int32_t kMaxStructObjects = 200000;

// Each name, the first and last included, stands between two commas, so a search for ",H," cannot
// stop at "H1" and one for ",P," cannot stop at "Part".
const QString kStandardTypes = QStringLiteral(
    ",Document,Part,Art,Sect,Div,BlockQuote,Caption,TOC,TOCI,Index,NonStruct,Private,P,H,H1,H2,H3,H4,H5,H6,L,LI,"
    "Lbl,LBody,Table,TR,TH,TD,THead,TBody,TFoot,Span,Quote,Note,Reference,BibEntry,Code,Link,Annot,Ruby,RB,RT,RP,"
    "Warichu,WT,WP,Figure,Formula,Form,");

// Asks for one slash with text on both sides and no blank. "text/xml" has its slash at 4 of 8
// characters and passes; "/xml", "text/" and "a/b/c" fail. An empty string fails too, which is how
// CheckFileSpec reports a missing stream or a missing /Subtype.
bool IsValidMimeType(const QString& AType)
{
  const qsizetype slash = AType.indexOf(u'/');
  return slash > 0 && slash < AType.size() - 1 && AType.indexOf(u'/', slash + 1) < 0 && !AType.contains(u' ');
}

// A missing value, or one that is not a string, comes back as an empty string, so callers cannot
// tell it from a string that is really empty.
QString TextOf(TpdfDocument& ADoc, TpdfObject* AValue)
{
  auto* text = PdfAs<TpdfString>(ADoc.Resolve(AValue));
  return text ? text->AsText() : QString();
}

}  // namespace

// An empty tag passes. Otherwise each piece between hyphens needs one to eight characters, so
// "en-US" passes while "en-" fails on its empty last piece.
bool TValidator::IsValidLangTag(const QString& ATag) const
{
  if (ATag.isEmpty()) return true;
  const QStringList pieces = ATag.split(u'-');
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString& piece = pieces[i];
    if (piece.isEmpty() || piece.size() > 8) return false;
    for (QChar c : piece) {
      const char16_t u = c.unicode();
      const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
      const bool digit = u >= u'0' && u <= u'9';
      // Digits count from the second piece on, and not in PDF/A-1: "de-1996" passes for part 2 and
      // fails for part 1.
      if (!letter && !(digit && i > 0 && FPart >= 2)) return false;
    }
  }
  return true;
}

// Walks everything reachable from AObject and appends the resolved entries of each /AF array to
// FAssociated. A file named by several arrays is appended several times; FChecked in CheckFileSpec
// absorbs the repeats.
void TValidator::CollectAssociatedFiles(TpdfObject* AObject, int32_t ADepth)
{
  if (!AObject || ADepth > kMaxAssociatedDepth) return;
  if (AObject->Kind() == okRef) {
    // The resolved object goes into FVisited before its children are walked, which ends cycles of
    // references and keeps shared objects from being walked twice.
    AObject = FDoc.Resolve(AObject);
    if (!AObject || !FVisited.insert(AObject).second) return;
  }
  if (auto* stream = PdfAs<TpdfStream>(AObject)) AObject = stream->Dict();
  if (auto* dict = PdfAs<TpdfDict>(AObject)) {
    if (TpdfArray* files = PdfResolveArray(FDoc, dict->Get(u"AF")))
      for (int32_t i = 0; i < files->Count(); ++i)
        if (TpdfObject* file = FDoc.Resolve(files->GetItem(i))) FAssociated.push_back(file);
    for (int32_t i = 0; i < dict->Count(); ++i) {
      // These keys usually lead back up the page tree or the structure tree. Following them would
      // use up depth levels on objects that are reached from above anyway.
      const QString& key = dict->GetKey(i);
      if (key != u"Parent" && key != u"P") CollectAssociatedFiles(dict->GetValueAt(i), ADepth + 1);
    }
  } else if (auto* array = PdfAs<TpdfArray>(AObject)) {
    for (int32_t i = 0; i < array->Count(); ++i) CollectAssociatedFiles(array->GetItem(i), ADepth + 1);
  }
}

// Name tree, annotations and /AF arrays can all lead to the same specification; FChecked makes
// sure it is judged once. FAssociated must be filled before the call, or part 3 would report every
// embedded file as not associated.
void TValidator::CheckFileSpec(TpdfDict* ASpec)
{
  if (!ASpec || !FChecked.insert(ASpec).second) return;
  TpdfDict* ef = AsDict(ASpec->Get(u"EF"));
  if (!ef) return;
  if (FPart == 1) {
    AddIssue(11, QStringLiteral("Dateispezifikation mit /EF in PDF/A-1."));
    return;
  }
  // One absent key is enough for the issue. Under rule column 5 a key that is present but holds no
  // text counts as absent.
  if (!ASpec->Has(u"F") || !ASpec->Has(u"UF") ||
      (FRuleCol == 5 && (TextOf(FDoc, ASpec->Get(u"F")).isEmpty() || TextOf(FDoc, ASpec->Get(u"UF")).isEmpty())))
    AddIssue(131, QStringLiteral("Dateispezifikation ohne /F und /UF."));
  TpdfStream* file = PdfResolveStream(FDoc, ef->Get(u"F"));
  if (!file) file = PdfResolveStream(FDoc, ef->Get(u"UF"));
  if (FPart == 3 || FPart == 4) {
    const QString mime = file ? PdfResolveName(FDoc, file->Dict()->Get(u"Subtype"), QString()) : QString();
    if (!IsValidMimeType(mime)) AddIssue(133, QStringLiteral("Eingebettete Datei ohne gültigen MIME-Typ (/Subtype)."));
    if (!ASpec->Has(u"AFRelationship")) AddIssue(134, QStringLiteral("Eingebettete Datei ohne /AFRelationship."));
    if (FPart == 3) {
      // The match is by object identity, so a separate dictionary with equal contents does not
      // make this one associated.
      bool associated = false;
      for (const TpdfObject* object : FAssociated)
        if (object == ASpec) associated = true;
      if (!associated) AddIssue(135, QStringLiteral("Eingebettete Datei ist keine zugeordnete Datei (/AF)."));
    }
  }
  // An empty rule text for 132 skips the whole block, which spares decoding and loading the
  // embedded document for a rule that has no text.
  if (file && (FPart == 2 || (FPart == 4 && FLevel.isNull())) && !RuleText(132).isEmpty()) {
    bool fits = false;
    try {
      // Reads just the flavour that the embedded document claims and runs no rules on it. A claim
      // of part 3 fails in any host; a claim of part 4 fits a part 4 host but not a part 2 host. A
      // file that cannot be loaded counts as not fitting.
      auto embedded = TpdfDocument::LoadFromBytes(DecodedData(file));
      TpdfAFlavour claimed;
      fits = embedded && PdfAFlavourOfDocument(*embedded, claimed) &&
             (claimed.Part == 1 || claimed.Part == 2 || (FPart == 4 && claimed.Part == 4));
    } catch (const Exception&) {
      fits = false;
    }
    if (!fits) AddIssue(132, QStringLiteral("Eingebettete Datei ist kein passendes PDF/A."));
  }
}

void TValidator::CheckEmbeddedFiles()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  // FVisited is shared with CheckTagging. Entries left from another walk would cut this one short,
  // so both start by clearing it.
  FVisited.clear();
  FAssociated.clear();
  CollectAssociatedFiles(catalog, 0);
  TpdfDict* names = AsDict(catalog->Get(u"Names"));
  TpdfDict* tree = names ? AsDict(names->Get(u"EmbeddedFiles")) : nullptr;
  if (tree) {
    if (FPart == 1) AddIssue(12, QStringLiteral("Namensverzeichnis mit /EmbeddedFiles in PDF/A-1."));
    for (const TpdfNameEntry& entry : PdfNameTreeEntries(FDoc, tree)) CheckFileSpec(AsDict(entry.Value));
  } else if (FPart == 4 && FLevel == u'F') {
    AddIssue(136, QStringLiteral("PDF/A-4f ohne eingebettete Dateien (/EmbeddedFiles)."));
  }
  const int32_t count = FDoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfArray* annots = PdfResolveArray(FDoc, FDoc.GetPage(i)->Dict()->Get(u"Annots"));
    if (!annots) continue;
    for (int32_t j = 0; j < annots->Count(); ++j) {
      TpdfDict* annot = AsDict(annots->GetItem(j));
      // A popup stands for the annotation it belongs to, so the file is looked for in its parent.
      if (annot && PdfResolveName(FDoc, annot->Get(u"Subtype"), QString()) == u"Popup")
        annot = AsDict(annot->Get(u"Parent"));
      if (annot && PdfResolveName(FDoc, annot->Get(u"Subtype"), QString()) == u"FileAttachment")
        CheckFileSpec(AsDict(annot->Get(u"FS")));
    }
  }
  // Picks up the specifications that neither the name tree nor an annotation named; those already
  // judged return at once.
  for (TpdfObject* object : FAssociated)
    if (auto* spec = PdfAs<TpdfDict>(object)) CheckFileSpec(spec);
}

void TValidator::CheckOptionalContent()
{
  if (FPart == 1) return;
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* properties = catalog ? AsDict(catalog->Get(u"OCProperties")) : nullptr;
  if (!properties) return;
  TpdfArray* groups = PdfResolveArray(FDoc, properties->Get(u"OCGs"));
  QStringList names;
  // The default configuration comes first, so when names clash it is the later entry from /Configs
  // that gets reported as the duplicate.
  std::vector<TpdfDict*> configs{AsDict(properties->Get(u"D"))};
  if (TpdfArray* more = PdfResolveArray(FDoc, properties->Get(u"Configs")))
    for (int32_t i = 0; i < more->Count(); ++i) configs.push_back(AsDict(more->GetItem(i)));
  for (TpdfDict* config : configs) {
    if (!config) continue;
    const QString name = TextOf(FDoc, config->Get(u"Name"));
    if (name.isEmpty())
      AddIssue(137, QStringLiteral("Konfiguration optionaler Inhalte ohne /Name."));
    else if (names.contains(name))
      AddIssue(138, QStringLiteral("Name einer Konfiguration optionaler Inhalte doppelt: ") + name);
    else
      names << name;
    if (config->Has(u"AS")) AddIssue(140, QStringLiteral("Konfiguration optionaler Inhalte mit /AS."));
    TpdfArray* order = PdfResolveArray(FDoc, config->Get(u"Order"));
    // Completeness is judged just for configurations that have an /Order; leaving the key out
    // raises no issue here.
    if (!order || !groups) continue;
    std::unordered_set<const TpdfObject*> listed;
    // No visited set is kept: an array that contains itself is ended by the depth stored beside
    // each entry, since arrays at level 20 push nothing further.
    std::vector<std::pair<TpdfArray*, int32_t>> stack{{order, 0}};
    while (!stack.empty()) {
      auto [array, depth] = stack.back();
      stack.pop_back();
      for (int32_t i = 0; i < array->Count(); ++i) {
        TpdfObject* item = FDoc.Resolve(array->GetItem(i));
        // Nested arrays are opened and dictionaries are recorded as listed groups. Other items,
        // such as the text labels /Order may hold, are passed over.
        if (auto* nested = PdfAs<TpdfArray>(item)) {
          if (depth < kMaxOrderDepth) stack.emplace_back(nested, depth + 1);
        } else if (PdfAs<TpdfDict>(item)) {
          listed.insert(item);
        }
      }
    }
    for (int32_t i = 0; i < groups->Count(); ++i) {
      TpdfObject* group = FDoc.Resolve(groups->GetItem(i));
      // Both sides are resolved pointers, so the same group matches through different references.
      // The first group not listed settles the matter, giving one issue per configuration.
      if (group && !listed.count(group)) {
        AddIssue(139, QStringLiteral("/Order enthält nicht alle Ebenen."));
        break;
      }
    }
  }
}

void TValidator::CheckTagging()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  const bool levelA = FLevel == u'A';
  if (catalog->Has(u"Lang") && levelA) {
    const QString lang = TextOf(FDoc, catalog->Get(u"Lang"));
    if (!IsValidLangTag(lang)) AddIssue(130, QStringLiteral("Ungültige Sprachangabe /Lang: ") + lang);
  }
  if (!levelA) return;
  TpdfDict* markInfo = AsDict(catalog->Get(u"MarkInfo"));
  auto* marked = markInfo ? PdfAs<TpdfBool>(FDoc.Resolve(markInfo->Get(u"Marked"))) : nullptr;
  if (!marked || !marked->Value()) AddIssue(127, QStringLiteral("MarkInfo /Marked true fehlt."));
  TpdfDict* root = AsDict(catalog->Get(u"StructTreeRoot"));
  if (!root) {
    AddIssue(128, QStringLiteral("Strukturbaum (/StructTreeRoot) fehlt."));
    return;
  }
  TpdfDict* roleMap = AsDict(root->Get(u"RoleMap"));
  FVisited.clear();
  QStringList types;
  std::vector<TpdfObject*> stack;
  if (TpdfObject* kids = root->Get(u"K")) stack.push_back(kids);
  int32_t taken = 0;
  // Every popped object counts, references and arrays included. When the limit is reached the walk
  // just stops, and the types gathered so far are still judged below.
  while (!stack.empty() && taken < kMaxStructObjects) {
    TpdfObject* object = stack.back();
    stack.pop_back();
    ++taken;
    if (object->Kind() == okRef) {
      object = FDoc.Resolve(object);
      if (!object || !FVisited.insert(object).second) continue;
    }
    if (auto* array = PdfAs<TpdfArray>(object)) {
      // Null items must stay off the stack, because the loop calls Kind() on whatever it pops.
      for (int32_t i = 0; i < array->Count(); ++i)
        if (array->GetItem(i)) stack.push_back(array->GetItem(i));
      continue;
    }
    auto* element = PdfAs<TpdfDict>(object);
    // Marked-content numbers in /K are no dictionaries and end here.
    if (!element) continue;
    const QString type = PdfResolveName(FDoc, element->Get(u"Type"), QString());
    // These dictionaries point at page content or objects and carry no structure type to judge.
    if (type == u"MCR" || type == u"OBJR") continue;
    const QString structType = PdfResolveName(FDoc, element->Get(u"S"), QString());
    if (!structType.isEmpty() && !types.contains(structType)) types << structType;
    if (element->Has(u"Lang") && !IsValidLangTag(TextOf(FDoc, element->Get(u"Lang"))))
      AddIssue(130, QStringLiteral("Ungültige Sprachangabe /Lang im Strukturelement."));
    if (TpdfObject* kids = element->Get(u"K")) stack.push_back(kids);
  }
  // Types are judged after the walk from a list without duplicates, so an unmapped type is
  // reported once however many elements use it.
  for (const QString& type : types) {
    QString mapped = type;
    // Follows the role map until a standard type turns up: "Kapitel" to "Abschnitt" to "Sect"
    // takes two steps. A type that is standard already is not looked up. A cycle such as A to B to
    // A runs out after 20 steps on a non-standard name and is reported.
    for (int32_t step = 0; !InCommaList(kStandardTypes, mapped) && roleMap && roleMap->Has(mapped) && step < kMaxRoleSteps;
         ++step)
      mapped = PdfResolveName(FDoc, roleMap->Get(mapped), QString());
    if (!InCommaList(kStandardTypes, mapped))
      AddIssue(129, QStringLiteral("Strukturtyp ohne Zuordnung zu einem Standardtyp: ") + type);
  }
}
