// The validator's page-level and interactive checks: the content walk of every page, page
// boxes and transparency, annotations, actions wherever the document holds them, and the form.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/pdfa/Folvane.NameTree.h"
#include "platform/rtl/FvRtl.Format.h"

#include <cmath>
#include <vector>

namespace {

// Limits chains of Next actions and also the climb through Parent for an inherited FT.
constexpr int32_t kMaxActionDepth = 32;
// Outline items and form fields visited at most; a hostile file can hold cycles or millions.
constexpr int32_t kMaxTreeItems = 100000;

// The lists begin and end with a comma, so further names can be appended as "3D,RichMedia,"
// without breaking the pattern.
const QString kAnnots1 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,"
    "PrinterMark,TrapNet,");
const QString kAnnots23 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,"
    "Ink,Popup,FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,");
const QString kAnnots4 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,"
    "Ink,Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,");

const QString kActions1 = QStringLiteral(",GoTo,GoToR,Thread,URI,Named,SubmitForm,");
const QString kActions23 = QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,");
const QString kActions4 =
    QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,");
const QString kNamedActions = QStringLiteral(",NextPage,PrevPage,FirstPage,LastPage,");
const QString kAdditionalKeys4 = QStringLiteral(",E,X,D,U,Fo,Bl,");

}  // namespace

// Stops at the first sign of transparency among the page's own ExtGState and XObject entries.
// Absent ca and CA count as 1, that is opaque, and an SMask named None switches masking off, so
// neither makes a page transparent.
bool TValidator::PageIsTransparent(TpdfDict* AResources)
{
  if (!AResources) return false;
  if (TpdfDict* states = AsDict(AResources->Get(u"ExtGState")))
    for (int32_t i = 0; i < states->Count(); ++i) {
      TpdfDict* state = AsDict(states->GetValueAt(i));
      if (!state) continue;
      if (state->Has(u"SMask") && PdfResolveName(FDoc, state->Get(u"SMask"), QString()) != u"None") return true;
      if (PdfResolveNumber(FDoc, state->Get(u"ca"), 1) < 1 || PdfResolveNumber(FDoc, state->Get(u"CA"), 1) < 1)
        return true;
      if (state->Has(u"BM")) {
        const QString mode = PdfResolveName(FDoc, state->Get(u"BM"), QString());
        if (mode != u"Normal" && mode != u"Compatible") return true;
      }
    }
  // A soft mask can be an entry of its own or, with SMaskInData above 0, be carried inside the
  // JPEG 2000 data.
  if (TpdfDict* xobjects = AsDict(AResources->Get(u"XObject")))
    for (int32_t i = 0; i < xobjects->Count(); ++i)
      if (TpdfStream* xobject = PdfResolveStream(FDoc, xobjects->GetValueAt(i)))
        if (xobject->Dict()->Has(u"SMask") || PdfResolveNumber(FDoc, xobject->Dict()->Get(u"SMaskInData"), 0) > 0)
          return true;
  return false;
}

void TValidator::CheckPages()
{
  const int32_t count = FDoc.PageCount();
  static const char* const kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = FDoc.GetPage(i);
    TpdfDict* dict = page->Dict();
    const int number = i + 1;
    TpdfDict* resources = page->Resources();
    CheckContent(page->ContentData(), resources, DefaultSpacesOf(resources, TDefaultSpaces()), 0, false, false);
    if (dict->Has(u"AA")) {
      AddIssue(103, FvFormat("Seite %d: Zusatzaktionen.", {number}));
      CheckAdditionalActions(dict->Get(u"AA"), 1);
    }
    if (dict->Has(u"PresSteps")) AddIssue(142, FvFormat("Seite %d: /PresSteps.", {number}));
    for (const char* box : kBoxes) {
      // Boxes may come from a parent node of the page tree, so the inherited value is taken; a box
      // that is missing or has fewer than four entries is skipped. Sides of exactly 3 or 14400
      // pass.
      TpdfArray* array = PdfResolveArray(FDoc, page->InheritedValue(QLatin1String(box)));
      if (!array || array->Count() < 4) continue;
      const TpdfRect rect = TpdfRect::FromArray(array, TpdfRect());
      if (rect.Width() < 3 || rect.Height() < 3 || rect.Width() > 14400 || rect.Height() > 14400)
        AddIssue(22, FvFormat("Seite %d: /%s kleiner als 3 oder größer als 14400 Einheiten.", {number, box}));
    }
    TpdfDict* group = AsDict(dict->Get(u"Group"));
    if (FPart == 1 && group && PdfResolveName(FDoc, group->Get(u"S"), QString()) == u"Transparency")
      AddIssue(62, FvFormat("Seite %d: Transparenzgruppe in PDF/A-1.", {number}));
    // From part 2 on, blending needs a colour space from the output intent or the page group. The
    // resource scan stands last, so it runs when both are missing.
    if (FPart >= 2 && FOutputCS.isEmpty() && (!group || !group->Has(u"CS")) && PageIsTransparent(resources))
      AddIssue(59, FvFormat("Seite %d: Transparenz ohne OutputIntent und ohne Gruppen-Farbraum.", {number}));
  }
}

void TValidator::CheckAnnotations()
{
  const QString& allowed = FPart == 1 ? kAnnots1 : FPart == 4 ? kAnnots4 : kAnnots23;
  const QString allowedHere = FPart == 4 && FLevel == u'E' ? allowed + QStringLiteral("3D,RichMedia,") : allowed;
  const int32_t count = FDoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = FDoc.GetPage(i);
    TpdfArray* annots = PdfResolveArray(FDoc, page->Dict()->Get(u"Annots"));
    if (!annots) continue;
    const int number = i + 1;
    for (int32_t j = 0; j < annots->Count(); ++j) {
      TpdfDict* annot = AsDict(annots->GetItem(j));
      if (!annot) continue;
      const QString type = PdfResolveName(FDoc, annot->Get(u"Subtype"), QString());
      if (!InCommaList(allowedHere, type))
        AddIssue(87, FvFormat("Seite %d: Anmerkungsart %s nicht erlaubt.", {number, type}));
      // -1 marks a missing /F, which must stay apart from an /F of 0, as the parts after 1 report
      // the two under different rules.
      const int64_t flags =
          annot->Has(u"F") ? static_cast<int64_t>(std::llround(PdfResolveNumber(FDoc, annot->Get(u"F"), 0))) : -1;
      if (FPart == 1) {
        // The value 4 is Print; 0x23 joins Invisible (1), Hidden (2) and NoView (0x20). So an /F
        // of 4 passes, while 6 is hidden and fails. A missing /F falls under the same rule.
        if (flags < 0 || (flags & 4) == 0 || (flags & 0x23) != 0)
          AddIssue(89, FvFormat("Seite %d: Anmerkung ohne Druck-Flag oder versteckt.", {number}));
        if (annot->Has(u"CA") && std::fabs(PdfResolveNumber(FDoc, annot->Get(u"CA"), 1) - 1) > 0.000001)
          AddIssue(88, FvFormat("Seite %d: Anmerkung mit /CA ungleich 1.", {number}));
        // FOutputCS is compared with the four-character ICC signature, so the trailing blank is
        // part of the text.
        if ((annot->Has(u"C") || annot->Has(u"IC")) && FOutputCS != u"RGB ")
          AddIssue(91, FvFormat("Seite %d: Anmerkungsfarbe ohne RGB-OutputIntent.", {number}));
      } else if (flags < 0) {
        if (type != u"Popup") AddIssue(89, FvFormat("Seite %d: Anmerkung ohne /F.", {number}));
      } else if ((flags & 4) == 0 || (flags & 0x123) != 0) {
        // The mask also takes in ToggleNoView (0x100), so an /F of 260 passes in part 1 and fails
        // here.
        AddIssue(90, FvFormat("Seite %d: Anmerkung ohne Druck-Flag oder versteckt.", {number}));
      }
      QString fieldType = PdfResolveName(FDoc, annot->Get(u"FT"), QString());
      TpdfDict* parent = AsDict(annot->Get(u"Parent"));
      // A widget can inherit FT from its field. The climb ends at the first FT found, at the top,
      // or after 32 steps, which also stops a cycle of parents.
      for (int32_t depth = 0; fieldType.isEmpty() && parent && depth < kMaxActionDepth; ++depth) {
        fieldType = PdfResolveName(FDoc, parent->Get(u"FT"), QString());
        parent = AsDict(parent->Get(u"Parent"));
      }
      TpdfDict* appearance = AsDict(annot->Get(u"AP"));
      const TpdfRect rect = TpdfRect::FromArray(PdfResolveArray(FDoc, annot->Get(u"Rect")), TpdfRect());
      const bool widget = type == u"Widget";
      if (appearance) {
        for (int32_t k = 0; k < appearance->Count(); ++k)
          if (appearance->GetKey(k) != u"N") {
            AddIssue(92, FvFormat("Seite %d: Erscheinungsbild mit /%s.", {number, appearance->GetKey(k)}));
            break;
          }
        if (appearance->Has(u"N")) {
          TpdfObject* normal = FDoc.Resolve(appearance->Get(u"N"));
          // A button needs a dictionary of appearance states under N, other annotations a stream.
          if (widget && fieldType == u"Btn") {
            if (!PdfAs<TpdfDict>(normal))
              AddIssue(93, FvFormat("Seite %d: Schaltfläche ohne Erscheinungsunterverzeichnis.", {number}));
          } else if (!PdfAs<TpdfStream>(normal)) {
            AddIssue(94, FvFormat("Seite %d: /N ist kein Strom.", {number}));
          }
          // Runs whatever the shape test above found, so appearance content is checked even when N
          // has the wrong kind. In a dictionary of states, the entries that are streams are
          // checked one by one.
          if (auto* stream = PdfAs<TpdfStream>(normal)) {
            CheckXObject(stream, nullptr, TDefaultSpaces(), 0, false);
          } else if (auto* states = PdfAs<TpdfDict>(normal)) {
            for (int32_t k = 0; k < states->Count(); ++k)
              if (TpdfStream* state = PdfResolveStream(FDoc, states->GetValueAt(k)))
                CheckXObject(state, nullptr, TDefaultSpaces(), 0, false);
          }
        }
      } else if (FPart == 1) {
        if (widget) AddIssue(96, FvFormat("Seite %d: Formularfeld ohne Erscheinungsbild.", {number}));
      } else if (type != u"Popup" && type != u"Link" && (rect.Width() != 0 || rect.Height() != 0)) {
        // Popups, links and annotations whose rectangle is zero in both directions need no
        // appearance from part 2 on; part 1 reports widgets alone.
        AddIssue(95, FvFormat("Seite %d: Anmerkung %s ohne Erscheinungsbild.", {number, type}));
      }
      if (widget) {
        if (annot->Has(u"A") || ((FPart == 2 || FPart == 3) && annot->Has(u"AA")))
          AddIssue(99, FvFormat("Seite %d: Widget mit Aktion.", {number}));
        if (FPart == 1 && annot->Has(u"AA")) AddIssue(100, FvFormat("Seite %d: Widget mit /AA.", {number}));
        // A T entry means that the widget is a form field as well, so the field rule applies too.
        if (annot->Has(u"AA") && annot->Has(u"T")) AddIssue(101, FvFormat("Seite %d: Formularfeld mit /AA.", {number}));
      } else if (annot->Has(u"AA")) {
        CheckAdditionalActions(annot->Get(u"AA"), 2);
      }
      if (annot->Has(u"A")) CheckAction(annot->Get(u"A"), 0);
      // For other annotations this second call repeats no action issue, because FChecked already
      // holds their actions; for widgets it is the first call here. Kind 3 leaves out the key
      // test.
      if (annot->Has(u"AA")) CheckAdditionalActions(annot->Get(u"AA"), 3);
    }
  }
}

void TValidator::CheckAction(TpdfObject* AAction, int32_t ADepth)
{
  TpdfDict* action = AsDict(AAction);
  // Marking the action before following Next ends cycles and keeps an action reached from several
  // places from being reported twice. The depth limit bounds the recursion on long chains.
  if (!action || ADepth > kMaxActionDepth || !FChecked.insert(action).second) return;
  const QString& allowed = FPart == 1 ? kActions1 : FPart == 4 ? kActions4 : kActions23;
  const QString type = PdfResolveName(FDoc, action->Get(u"S"), QString());
  // An action without S is not reported, yet its Next chain is still followed. A Named action that
  // the part allows must also name one of the four page moves.
  if (!type.isEmpty() && !InCommaList(allowed, type)) {
    AddIssue(97, QStringLiteral("Aktion nicht erlaubt: ") + type);
  } else if (type == u"Named") {
    const QString name = PdfResolveName(FDoc, action->Get(u"N"), QString());
    if (!InCommaList(kNamedActions, name)) AddIssue(98, QStringLiteral("Benannte Aktion nicht erlaubt: ") + name);
  }
  TpdfObject* next = FDoc.Resolve(action->Get(u"Next"));
  if (auto* chain = PdfAs<TpdfArray>(next))
    for (int32_t i = 0; i < chain->Count(); ++i) CheckAction(chain->GetItem(i), ADepth + 1);
  else if (next)
    CheckAction(next, ADepth + 1);
}

// AOwnerKind is 1 for a page, 2 for an annotation other than a widget, and 3 where the keys are
// not judged, as for widgets and form fields. The keys are limited in part 4 for kinds 1 and 2;
// the actions themselves are checked for each kind.
void TValidator::CheckAdditionalActions(TpdfObject* AActions, int32_t AOwnerKind)
{
  TpdfDict* actions = AsDict(AActions);
  if (!actions) return;
  if (FPart == 4 && AOwnerKind <= 2)
    for (int32_t i = 0; i < actions->Count(); ++i)
      if (!InCommaList(kAdditionalKeys4, actions->GetKey(i))) {
        AddIssue(104, QStringLiteral("Unzulässige Zusatzaktion /") + actions->GetKey(i));
        break;
      }
  for (int32_t i = 0; i < actions->Count(); ++i) CheckAction(actions->GetValueAt(i), 0);
}

void TValidator::CheckDocumentActions()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  // OpenAction may also be a destination array, which holds no action.
  if (auto* open = PdfAs<TpdfDict>(FDoc.Resolve(catalog->Get(u"OpenAction")))) CheckAction(open, 0);
  if (TpdfDict* names = AsDict(catalog->Get(u"Names")))
    for (const TpdfNameEntry& entry : PdfNameTreeEntries(FDoc, AsDict(names->Get(u"JavaScript"))))
      CheckAction(entry.Value, 0);
  TpdfDict* outlines = AsDict(catalog->Get(u"Outlines"));
  // An explicit stack instead of recursion keeps deep or long outlines from exhausting the call
  // stack. The seen set ends cycles, and the visit limit bounds the work.
  std::vector<TpdfDict*> stack;
  if (TpdfDict* first = outlines ? AsDict(outlines->Get(u"First")) : nullptr) stack.push_back(first);
  std::unordered_set<const TpdfDict*> seen;
  int32_t visited = 0;
  while (!stack.empty() && visited < kMaxTreeItems) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    if (!seen.insert(item).second) continue;
    ++visited;
    if (item->Has(u"A")) CheckAction(item->Get(u"A"), 0);
    // Next goes on the stack first, so the child is popped first and items are visited in reading
    // order.
    if (TpdfDict* next = AsDict(item->Get(u"Next"))) stack.push_back(next);
    if (TpdfDict* child = AsDict(item->Get(u"First"))) stack.push_back(child);
  }
}

void TValidator::CheckAcroForm()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog ? AsDict(catalog->Get(u"AcroForm")) : nullptr;
  if (!form) return;
  if (auto* needs = PdfAs<TpdfBool>(FDoc.Resolve(form->Get(u"NeedAppearances"))); needs && needs->Value())
    AddIssue(105, QStringLiteral("NeedAppearances ist true."));
  if (form->Has(u"XFA")) AddIssue(106, QStringLiteral("Formular mit XFA."));
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> seen;
  // Kids are marked as seen when pushed, so a field listed twice or in a cycle enters the stack
  // once.
  auto pushKids = [&](TpdfArray* AKids) {
    if (AKids)
      for (int32_t i = 0; i < AKids->Count(); ++i)
        if (TpdfDict* kid = AsDict(AKids->GetItem(i)); kid && seen.insert(kid).second) stack.push_back(kid);
  };
  pushKids(PdfResolveArray(FDoc, form->Get(u"Fields")));
  int32_t taken = 0;
  while (!stack.empty() && taken < kMaxTreeItems) {
    TpdfDict* field = stack.back();
    stack.pop_back();
    ++taken;
    if (field->Has(u"AA")) {
      // Widgets are left to CheckAnnotations, which reports rule 101 for those with a T entry;
      // without this test such a field would be reported twice.
      if (PdfResolveName(FDoc, field->Get(u"Subtype"), QString()) != u"Widget")
        AddIssue(101, QStringLiteral("Formularfeld mit /AA."));
      CheckAdditionalActions(field->Get(u"AA"), 3);
    }
    if (field->Has(u"A")) CheckAction(field->Get(u"A"), 0);
    pushKids(PdfResolveArray(FDoc, field->Get(u"Kids")));
  }
}
