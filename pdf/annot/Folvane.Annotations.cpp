/*
 * Translates annotation kinds and review states to names and back through two constant tables
 * indexed by the enums, and builds a record for each annotation dictionary of a page. The reader
 * fetches the fields through small helpers that resolve references and give a default when the
 * type does not fit. The kind is derived from the subtype early, because it decides at the end
 * whether a link target is looked up. The page map serves those link targets. Nothing is kept
 * between calls.
 */
#include "pdf/annot/Folvane.Annotations.h"

#include "pdf/core/Folvane.SafeRead.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <algorithm>
#include <cmath>

namespace {

struct TKindInfo {
  const char16_t* Subtype;
  const char16_t* Xfdf;
  const char16_t* Caption;
};

// The rows follow the order of TpdfAnnotKind, because Info() uses the enum value as index. A new
// kind needs its row at the same place, before the last one, which serves as the fallback.
constexpr TKindInfo kKinds[] = {
    {u"Text", u"text", u"Notiz"},
    {u"FreeText", u"freetext", u"Freitext"},
    {u"Highlight", u"highlight", u"Hervorhebung"},
    {u"Underline", u"underline", u"Unterstreichung"},
    {u"StrikeOut", u"strikeout", u"Durchstreichung"},
    {u"Squiggly", u"squiggly", u"Wellenlinie"},
    {u"Ink", u"ink", u"Freihand"},
    {u"Square", u"square", u"Rechteck"},
    {u"Circle", u"circle", u"Ellipse"},
    {u"Line", u"line", u"Linie"},
    {u"Stamp", u"stamp", u"Stempel"},
    {u"Link", u"", u"Link"},
    {u"Widget", u"", u"Formularfeld"},
    {u"Popup", u"", u"Popup"},
    {u"Polygon", u"polygon", u"Polygon"},
    {u"PolyLine", u"polyline", u"Polylinie"},
    {u"Caret", u"caret", u"Einfügemarke"},
    {u"", u"", u"Sonstige"},
};
// Compares the number of rows with the enum. It cannot see two rows in the wrong order.
static_assert(std::size(kKinds) == akOther + 1);

// In the order of TpdfReviewState, which is the index. The same spellings are matched when a name
// is turned back into a state.
constexpr const char16_t* kStateNames[] = {u"None", u"Accepted", u"Rejected", u"Cancelled", u"Completed"};

const TKindInfo& Info(TpdfAnnotKind AKind)
{
  // A value outside the enum, for instance from a cast integer, gets the last row instead of
  // reading past the table.
  return kKinds[AKind >= akText && AKind <= akOther ? AKind : akOther];
}

double Number(TpdfDocument& ADoc, TpdfObject* AObject, double ADefault)
{
  const auto n = PdfAs<TpdfNumber>(PdfSafeResolve(ADoc, AObject));
  // Infinity and NaN count as missing, so the rounding and the minimum and maximum further down
  // work on finite values.
  return n && std::isfinite(n->Value()) ? n->Value() : ADefault;
}

QString Text(TpdfDocument& ADoc, TpdfObject* AObject)
{
  const auto s = PdfAs<TpdfString>(PdfSafeResolve(ADoc, AObject));
  return s ? s->AsText() : QString();
}

QString Name(TpdfDocument& ADoc, TpdfObject* AObject, const QString& ADefault)
{
  const auto n = PdfAs<TpdfName>(PdfSafeResolve(ADoc, AObject));
  return n ? n->Value() : ADefault;
}

std::vector<TpdfPoint> Points(TpdfDocument& ADoc, TpdfArray* AArray)
{
  std::vector<TpdfPoint> points;
  // A last number without a partner is dropped: five numbers give two points.
  for (int32_t i = 0; i + 1 < AArray->Count(); i += 2)
    points.push_back(TpdfPoint::Create(Number(ADoc, AArray->GetItem(i), 0), Number(ADoc, AArray->GetItem(i + 1), 0)));
  return points;
}

TpdfRect NormalRect(TpdfDocument& ADoc, TpdfArray* AArray)
{
  if (!AArray || AArray->Count() < 4) return TpdfRect();
  double v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = Number(ADoc, AArray->GetItem(i), 0);
  // The two corners may be stored in either order: [100 200 50 80] becomes left 50, bottom 80,
  // right 100, top 200.
  return TpdfRect::Create(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
}

}  // namespace

QString PdfAnnotKindSubtype(TpdfAnnotKind AKind) { return QString::fromUtf16(Info(AKind).Subtype); }
QString PdfAnnotKindXfdf(TpdfAnnotKind AKind) { return QString::fromUtf16(Info(AKind).Xfdf); }
QString PdfAnnotKindCaption(TpdfAnnotKind AKind) { return QString::fromUtf16(Info(AKind).Caption); }

TpdfAnnotKind PdfAnnotKindOf(const QString& ASubtype)
{
  if (ASubtype.isEmpty()) return akOther;
  // Stops before akOther, whose empty subtype is no real name.
  for (int k = akText; k < akOther; ++k)
    if (ASubtype == QStringView(kKinds[k].Subtype)) return static_cast<TpdfAnnotKind>(k);
  return akOther;
}

QString PdfReviewStateName(TpdfReviewState AState)
{
  return QString::fromUtf16(kStateNames[AState >= rsNone && AState <= rsCompleted ? AState : rsNone]);
}

TpdfReviewState PdfReviewStateOf(const QString& AName)
{
  for (int s = rsNone; s <= rsCompleted; ++s)
    if (AName.compare(QStringView(kStateNames[s]), Qt::CaseInsensitive) == 0) return static_cast<TpdfReviewState>(s);
  return rsNone;
}

std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument& ADocument, int32_t APageIndex)
{
  return PdfReadAnnotations(ADocument, APageIndex, TpdfPageMap(ADocument));
}

std::vector<TpdfAnnotation> PdfReadAnnotations(TpdfDocument& ADocument, int32_t APageIndex,
                                               const TpdfPageMap& APages)
{
  std::vector<TpdfAnnotation> result;
  TpdfPage* page = ADocument.GetPage(APageIndex);  // raises for an index outside the document
  TpdfArray* annots = PdfSafeArray(ADocument, page->Dict()->Get(u"Annots"));
  if (!annots) return result;
  result.reserve(static_cast<size_t>(annots->Count()));
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfObject* entry = annots->GetItem(i);
    TpdfDict* d = PdfSafeDict(ADocument, entry);
    if (!d) continue;
    TpdfAnnotation a;
    a.Dict = d;
    a.PageIndex = APageIndex;
    // Looks at the array item itself, not at the resolved dictionary, since only the reference
    // carries the object number.
    if (auto r = entry->As<TpdfRef>()) a.Num = r->Num();
    a.Subtype = Name(ADocument, d->Get(u"Subtype"), QString());
    a.Kind = PdfAnnotKindOf(a.Subtype);
    a.Rect = NormalRect(ADocument, PdfSafeArray(ADocument, d->Get(u"Rect")));
    a.Contents = Text(ADocument, d->Get(u"Contents"));
    a.Author = Text(ADocument, d->Get(u"T"));
    a.Subject = Text(ADocument, d->Get(u"Subj"));
    if (auto m = PdfAs<TpdfString>(PdfSafeResolve(ADocument, d->Get(u"M")))) {
      double date = 0;
      // The date is taken over only when the whole text could be read; otherwise ModDate stays 0.
      if (PdfDateToDateTime(m->AsText(), date)) a.ModDate = date;
    }
    if (TpdfArray* c = PdfSafeArray(ADocument, d->Get(u"C")))
      for (int32_t k = 0; k < c->Count(); ++k) a.Color.push_back(Number(ADocument, c->GetItem(k), 0));
    a.Opacity = Number(ADocument, d->Get(u"CA"), 1);
    const double flags = Number(ADocument, d->Get(u"F"), 0);
    // The range is tested before the conversion, because a huge value such as 1e300 does not fit
    // the integer. Such a value gives 0, that is no flags set.
    a.Flags = std::abs(flags) <= 2147483647.0 ? static_cast<int32_t>(std::lround(flags)) : 0;
    a.HasAppearance = PdfSafeDict(ADocument, d->Get(u"AP")) != nullptr;
    a.Name = Text(ADocument, d->Get(u"NM"));
    // Read without resolving, because the number of the parent is wanted and following the
    // reference would lose it.
    if (auto irt = PdfAs<TpdfRef>(d->Get(u"IRT"))) a.InReplyTo = irt->Num();
    a.ReplyType = Name(ADocument, d->Get(u"RT"), QStringLiteral("R"));
    a.State = Text(ADocument, d->Get(u"State"));
    a.StateModel = Text(ADocument, d->Get(u"StateModel"));
    a.Intent = Name(ADocument, d->Get(u"IT"), QString());
    if (TpdfArray* v = PdfSafeArray(ADocument, d->Get(u"Vertices"))) a.Vertices = Points(ADocument, v);
    if (TpdfArray* q = PdfSafeArray(ADocument, d->Get(u"QuadPoints"))) {
      // Eight numbers make one quad and an incomplete group at the end is ignored: 20 numbers give
      // two quads.
      for (int32_t k = 0; k + 7 < q->Count(); k += 8) {
        double xs[4], ys[4];
        for (int32_t j = 0; j < 4; ++j) {
          xs[j] = Number(ADocument, q->GetItem(k + 2 * j), 0);
          ys[j] = Number(ADocument, q->GetItem(k + 2 * j + 1), 0);
        }
        // Takes the bounding box of the four corners, so the order in which they were written does
        // not matter. The slant of a tilted quad is not kept.
        a.Quads.push_back(TpdfRect::Create(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                           *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)));
      }
    }
    if (TpdfArray* ink = PdfSafeArray(ADocument, d->Get(u"InkList"))) {
      // Items that are not arrays are left out, so a position in this list may differ from the one
      // in the document.
      for (int32_t k = 0; k < ink->Count(); ++k)
        if (TpdfArray* stroke = PdfSafeArray(ADocument, ink->GetItem(k))) a.InkList.push_back(Points(ADocument, stroke));
    }
    if (TpdfArray* l = PdfSafeArray(ADocument, d->Get(u"L")); l && l->Count() > 3) {
      a.LineStart = TpdfPoint::Create(Number(ADocument, l->GetItem(0), 0), Number(ADocument, l->GetItem(1), 0));
      a.LineEnd = TpdfPoint::Create(Number(ADocument, l->GetItem(2), 0), Number(ADocument, l->GetItem(3), 0));
    }
    if (a.Kind == akLink) {
      // A direct destination takes precedence; the action is read only when there is none.
      if (d->Has(u"Dest")) {
        a.Destination = PdfResolveDestination(ADocument, d->Get(u"Dest"), APages);
      } else {
        TpdfDestination dest;
        QString uri;
        // Target and address are taken over only on success, so an unreadable action leaves the
        // record's defaults in place.
        if (PdfReadAction(ADocument, PdfSafeDict(ADocument, d->Get(u"A")), dest, uri, APages)) {
          a.Destination = dest;
          a.Uri = uri;
        }
      }
    }
    result.push_back(std::move(a));
  }
  return result;
}
