/*
 * Reads a document's form fields into a flat list, one entry for each terminal field with its
 * inherited attributes and widgets. PdfReadFields first indexes the annotations of the pages, then
 * walks the Fields tree depth first; each node starts from a copy of its parent's record and
 * overrides what it defines itself. Only nodes without named kids are reported, so the list
 * follows tree order. Values of an unexpected type become empty strings, zeros or null instead of
 * stopping the read.
 */
#include "pdf/forms/Folvane.Fields.h"

#include "pdf/core/Folvane.SafeRead.h"

#include <QHash>

#include <cmath>
#include <unordered_set>

namespace {

// Null stands both for a missing form and for a catalog that raises EpdfError, so callers treat
// either as a document without fields.
TpdfDict* AcroForm(TpdfDocument& ADoc)
{
  try {
    TpdfDict* catalog = ADoc.Catalog();
    return catalog ? PdfSafeDict(ADoc, catalog->Get(u"AcroForm")) : nullptr;
  } catch (const EpdfError&) {
    return nullptr;
  }
}

// Rounds halves away from zero, so 2.5 gives 3. The range check comes before the cast because
// converting an oversized or non-finite double is undefined; such numbers, like non-numbers, give
// 0.
int32_t RoundedInt(TpdfDocument& ADoc, TpdfObject* AObject)
{
  const auto n = PdfAs<TpdfNumber>(PdfSafeResolve(ADoc, AObject));
  if (!n || !std::isfinite(n->Value()) || std::abs(n->Value()) > 2147483647.0) return 0;
  return static_cast<int32_t>(std::lround(n->Value()));
}

// Arrays nest through their first item; bounded so a self-holding array cannot loop.
QString ValueText(TpdfDocument& ADoc, TpdfObject* AObject, int ADepth = 0)
{
  TpdfObject* o = PdfSafeResolve(ADoc, AObject);
  if (auto s = PdfAs<TpdfString>(o)) return s->AsText();
  if (auto n = PdfAs<TpdfName>(o)) return n->Value();
  if (auto a = PdfAs<TpdfArray>(o); a && a->Count() > 0 && ADepth < 8) return ValueText(ADoc, a->GetItem(0), ADepth + 1);
  return QString();
}

// The on state is the first appearance key other than Off: keys Off and Yes give Yes. D is
// consulted only when N is no dictionary, not when N merely lacks an on state.
QString OnStateOf(TpdfDocument& ADoc, TpdfDict* AWidget)
{
  TpdfDict* ap = PdfSafeDict(ADoc, AWidget->Get(u"AP"));
  if (!ap) return QString();
  TpdfDict* states = PdfSafeDict(ADoc, ap->Get(u"N"));
  if (!states) states = PdfSafeDict(ADoc, ap->Get(u"D"));
  if (!states) return QString();
  for (int32_t i = 0; i < states->Count(); ++i)
    if (states->GetKey(i) != u"Off") return states->GetKey(i);
  return QString();
}

// Corners may come in any order: [200 700 100 650] becomes 100, 650, 200, 700. One unusable
// coordinate makes the whole rectangle zero.
TpdfRect RectOf(TpdfDocument& ADoc, TpdfDict* AWidget)
{
  TpdfArray* a = PdfSafeArray(ADoc, AWidget->Get(u"Rect"));
  if (!a || a->Count() < 4) return TpdfRect();
  double v[4];
  for (int32_t i = 0; i < 4; ++i) {
    const auto n = PdfAs<TpdfNumber>(PdfSafeResolve(ADoc, a->GetItem(i)));
    if (!n || !std::isfinite(n->Value())) return TpdfRect();
    v[i] = n->Value();
  }
  return TpdfRect::Create(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
}

// Where each annotation sits: built once per read, so widgets cost no page scan each.
class TAnnotPages {
public:
  explicit TAnnotPages(TpdfDocument& ADoc)
  {
    try {
      const auto& pages = ADoc.Pages();
      for (int32_t i = 0; i < static_cast<int32_t>(pages.size()); ++i) {
        TpdfArray* annots = PdfSafeArray(ADoc, pages[i]->Dict()->Get(u"Annots"));
        if (!annots) continue;
        for (int32_t k = 0; k < annots->Count(); ++k) {
          TpdfObject* entry = annots->GetItem(k);
          // The first page listing an annotation wins. Entries are keyed by object number and by
          // dictionary, since a direct annotation has no number to look up.
          if (auto r = entry->As<TpdfRef>(); r && !FByNum.contains(r->Num())) FByNum.insert(r->Num(), i);
          if (TpdfDict* d = PdfSafeDict(ADoc, entry); d && !FByDict.contains(d)) FByDict.insert(d, i);
        }
      }
    } catch (const EpdfError&) {
      // A page tree that cannot be read leaves the widgets without pages.
    }
  }

  // Returns -1 when neither key is known. If the two disagree, the lower page index wins: 3 by
  // number and 1 by dictionary give 1.
  int32_t PageOf(int32_t ANum, const TpdfDict* ADict) const
  {
    int32_t byNum = ANum > 0 ? FByNum.value(ANum, -1) : -1;
    const int32_t byDict = FByDict.value(ADict, -1);
    if (byNum < 0) return byDict;
    return byDict < 0 ? byNum : std::min(byNum, byDict);
  }

private:
  QHash<int32_t, int32_t> FByNum;
  QHash<const TpdfDict*, int32_t> FByDict;
};

// PdfReadFields fills this as an aggregate, so the order of the members must match its
// initializer.
struct TFieldReader {
  TpdfDocument& Doc;
  TAnnotPages Pages;
  QString FormDA;
  std::unordered_set<const TpdfDict*> Visited;
  std::vector<TpdfField> Result;

  TpdfWidget Widget(TpdfDict* ADict, int32_t ANum)
  {
    TpdfWidget w;
    w.Dict = ADict;
    w.Num = ANum;
    w.PageIndex = Pages.PageOf(ANum, ADict);
    w.Rect = RectOf(Doc, ADict);
    w.OnState = OnStateOf(Doc, ADict);
    return w;
  }

  void Walk(TpdfObject* ANode, const QString& AParentName, const TpdfField& AParent, int32_t ADepth)
  {
    TpdfDict* d = PdfSafeDict(Doc, ANode);
    // Visited ends cycles among the kids and keeps a dictionary reachable by two paths from being
    // reported twice; the first path decides its name and inherited values.
    if (!d || ADepth > kPdfFieldMaxDepth || !Visited.insert(d).second) return;
    TpdfField f = AParent;
    f.Dict = d;
    f.Widgets.clear();
    const auto t = PdfAs<TpdfString>(PdfSafeResolve(Doc, d->Get(u"T")));
    f.PartialName = t ? t->AsText() : QString();
    // Parent "address" and partial name "city" give "address.city"; a nameless node keeps its
    // parent's full name.
    if (AParentName.isEmpty())
      f.FullName = f.PartialName;
    else
      f.FullName = f.PartialName.isEmpty() ? AParentName : AParentName + u'.' + f.PartialName;
    if (auto ft = PdfAs<TpdfName>(PdfSafeResolve(Doc, d->Get(u"FT"))); ft && !ft->Value().isEmpty()) {
      const QString& v = ft->Value();
      // Btn and Ch get a provisional type here, refined from the flags only at a terminal node.
      f.FieldType = v == u"Tx" ? ftText : v == u"Btn" ? ftCheckBox : v == u"Ch" ? ftList : v == u"Sig" ? ftSignature : ftUnknown;
    }
    if (d->Has(u"Ff")) f.Flags = RoundedInt(Doc, d->Get(u"Ff"));
    if (d->Has(u"V")) f.Value = ValueText(Doc, d->Get(u"V"));
    if (d->Has(u"DV")) f.DefaultValue = ValueText(Doc, d->Get(u"DV"));
    if (d->Has(u"DA")) f.DA = ValueText(Doc, d->Get(u"DA"));
    if (d->Has(u"Q")) f.Alignment = RoundedInt(Doc, d->Get(u"Q"));
    if (d->Has(u"MaxLen")) f.MaxLen = RoundedInt(Doc, d->Get(u"MaxLen"));
    if (TpdfArray* opt = PdfSafeArray(Doc, d->Get(u"Opt"))) {
      f.Options.clear();
      f.ExportValues.clear();
      for (int32_t i = 0; i < opt->Count(); ++i) {
        TpdfArray* pair = PdfSafeArray(Doc, opt->GetItem(i));
        // A pair holds export value, then display text: [(DE) (Germany)] exports DE and shows
        // Germany. Both lists grow together, so an index fits either.
        if (pair && pair->Count() >= 2) {
          f.ExportValues << ValueText(Doc, pair->GetItem(0));
          f.Options << ValueText(Doc, pair->GetItem(1));
        } else {
          const QString text = ValueText(Doc, opt->GetItem(i));
          f.ExportValues << text;
          f.Options << text;
        }
      }
    }
    TpdfArray* kids = PdfSafeArray(Doc, d->Get(u"Kids"));
    bool namedKid = false;
    for (int32_t i = 0; kids && i < kids->Count() && !namedKid; ++i) {
      TpdfDict* kid = PdfSafeDict(Doc, kids->GetItem(i));
      namedKid = kid && kid->Has(u"T");
    }
    // One named kid makes this node a branch: all its kids are walked as fields and the node
    // itself is not reported.
    if (namedKid) {
      for (int32_t i = 0; i < kids->Count(); ++i) Walk(kids->GetItem(i), f.FullName, f, ADepth + 1);
      return;
    }
    // Must stay after the descent: kids inherit the unrefined type, so a kid's own Ff can still
    // choose between check box, radio and push button. Push button wins if both bits are set.
    if (f.FieldType == ftCheckBox) {
      if (f.Flags & kPdfFieldPushButton)
        f.FieldType = ftPushButton;
      else if (f.Flags & kPdfFieldRadio)
        f.FieldType = ftRadio;
    } else if (f.FieldType == ftList && (f.Flags & kPdfFieldCombo)) {
      f.FieldType = ftCombo;
    }
    if (kids) {
      for (int32_t i = 0; i < kids->Count(); ++i) {
        TpdfObject* item = kids->GetItem(i);
        if (TpdfDict* w = PdfSafeDict(Doc, item)) {
          const auto r = item->As<TpdfRef>();
          f.Widgets.push_back(Widget(w, r ? r->Num() : -1));
        }
      }
    } else {
      // Without Kids the field dictionary doubles as its own widget. A number of -1 marks a direct
      // object, whose page is then found by dictionary alone.
      const auto r = ANode->As<TpdfRef>();
      f.Widgets.push_back(Widget(d, r ? r->Num() : -1));
    }
    // The form-wide default applies last, so a DA from the field or an ancestor takes precedence.
    if (f.DA.isEmpty()) f.DA = FormDA;
    Result.push_back(std::move(f));
  }
};

}  // namespace

// Counts entries without examining them, so true does not promise that PdfReadFields returns a
// field.
bool PdfHasFormFields(TpdfDocument& ADocument)
{
  TpdfDict* form = AcroForm(ADocument);
  TpdfArray* fields = form ? PdfSafeArray(ADocument, form->Get(u"Fields")) : nullptr;
  return fields && fields->Count() > 0;
}

std::vector<TpdfField> PdfReadFields(TpdfDocument& ADocument)
{
  TpdfDict* form = AcroForm(ADocument);
  TpdfArray* fields = form ? PdfSafeArray(ADocument, form->Get(u"Fields")) : nullptr;
  if (!fields) return {};
  TFieldReader reader{ADocument, TAnnotPages(ADocument), ValueText(ADocument, form->Get(u"DA")), {}, {}};
  const TpdfField blank;
  for (int32_t i = 0; i < fields->Count(); ++i) reader.Walk(fields->GetItem(i), QString(), blank, 0);
  // A member is not moved implicitly on return; without std::move the whole list would be copied.
  return std::move(reader.Result);
}
