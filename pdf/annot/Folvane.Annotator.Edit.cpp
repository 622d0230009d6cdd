// Editing annotations that exist: delete, move, resize, set the text, replies and review states.
#include "pdf/annot/Folvane.Annotator.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Turns the document's error for an object it cannot deliver into null, and gives null for an
// object that is not a dictionary. Callers handle both as "no such annotation".
TpdfDict* DictOf(TpdfDocument& ADoc, int32_t ANum)
{
  try {
    return PdfAs<TpdfDict>(ADoc.GetObject(ANum));
  } catch (const EpdfError&) {
    return nullptr;
  }
}

// The generation under which the document stores object ANum (0 inside object streams and for
// objects made in memory).
int32_t GenerationOf(TpdfDocument& ADoc, int32_t ANum)
{
  const auto& table = ADoc.Slots();
  // Covers numbers the table does not have, including the -1 that a record carries for a direct
  // dictionary.
  if (ANum < 1 || ANum >= static_cast<int32_t>(table.size())) return 0;
  const TpdfSlot& slot = table[static_cast<size_t>(ANum)];
  return slot.Kind == xkInUse ? slot.Gen : 0;
}

void RemoveRefs(TpdfArray* AArray, int32_t ANum)
{
  if (!AArray) return;
  // Runs from the end so that a deletion does not shift items still to be visited. It removes
  // repeated references as well; dictionaries stored directly in the array stay.
  for (int32_t i = AArray->Count() - 1; i >= 0; --i)
    if (auto r = PdfAs<TpdfRef>(AArray->GetItem(i)); r && r->Num() == ANum) AArray->Delete(i);
}

// A new number array: even items through AX, odd ones through AY (non-numbers count as 0).
template <class FX, class FY> std::unique_ptr<TpdfArray> MapArray(const TpdfArray& AArray, FX AX, FY AY)
{
  // Builds a new array and leaves the given one as it is. Moving [10 20 30 40] by 5 and 7 gives
  // [15 27 35 47].
  std::vector<double> v(static_cast<size_t>(AArray.Count()));
  for (int32_t i = 0; i < AArray.Count(); ++i) {
    const double n = AArray.NumberAt(i, 0);
    v[static_cast<size_t>(i)] = i % 2 ? AY(n) : AX(n);
  }
  return TpdfArray::FromNumbers(v);
}

// Replaces the arrays of more than one item under the keys, and every array item of InkList.
template <class FX, class FY> void MapGeometry(TpdfDocument& ADoc, TpdfDict* ADict, std::initializer_list<const char16_t*> AKeys, FX AX, FY AY)
{
  for (const char16_t* key : AKeys) {
    const QString k = QString::fromUtf16(key);
    // The new array is finished before Put replaces the old one it was computed from. An array
    // that was held by reference becomes a direct one in this dictionary, so other users of the
    // referenced array are not affected.
    if (TpdfArray* a = PdfResolveArray(ADoc, ADict->Get(k)); a && a->Count() > 1) ADict->Put(k, MapArray(*a, AX, AY));
  }
  if (TpdfArray* ink = PdfResolveArray(ADoc, ADict->Get(u"InkList")))
    for (int32_t i = 0; i < ink->Count(); ++i)
      if (auto stroke = PdfAs<TpdfArray>(ink->GetItem(i))) ink->Put(i, MapArray(*stroke, AX, AY));
}

TpdfColor ColorOf(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey, const TpdfColor& ADefault)
{
  TpdfArray* a = PdfResolveArray(ADoc, ADict->Get(AKey));
  // Three components are RGB and a single one is grey, used for all three channels. Other counts,
  // such as an empty array or CMYK, give the default.
  if (a && a->Count() == 3) return TpdfColor::Create(a->NumberAt(0, 0), a->NumberAt(1, 0), a->NumberAt(2, 0));
  if (a && a->Count() == 1) return TpdfColor::Create(a->NumberAt(0, 0), a->NumberAt(0, 0), a->NumberAt(0, 0));
  return ADefault;
}

std::vector<TpdfPoint> Points(const TpdfArray* AArray)
{
  std::vector<TpdfPoint> points;
  if (!AArray) return points;
  for (int32_t i = 0; i + 1 < AArray->Count(); i += 2)
    points.push_back(TpdfPoint::Create(AArray->NumberAt(i, 0), AArray->NumberAt(i + 1, 0)));
  return points;
}

double ReadDecimal(const QString& AText, double ADefault)
{
  bool ok = false;
  const double v = AText.toDouble(&ok);
  // The patterns below accept any run of digits and dots, so a text like "1.2.3" arrives here,
  // fails to convert and gives the default.
  return ok && std::isfinite(v) ? v : ADefault;
}

// Font size and fill colour of a default-appearance string (size 10 and black when absent).
void ReadDefaultAppearance(const QString& ADA, double& ASize, TpdfColor& AColor)
{
  // From "/Helv 12 Tf 0 0 1 rg" the size is 12 and the colour (0, 0, 1). Both patterns are
  // compiled once and reused.
  static const QRegularExpression size(QStringLiteral("([0-9.]+)\\s+Tf"));
  static const QRegularExpression rgb(QStringLiteral("([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s+rg"));
  const auto s = size.match(ADA);
  ASize = s.hasMatch() ? ReadDecimal(s.captured(1), 10) : 10;
  const auto c = rgb.match(ADA);
  AColor = c.hasMatch() ? TpdfColor::Create(ReadDecimal(c.captured(1), 0), ReadDecimal(c.captured(2), 0),
                                            ReadDecimal(c.captured(3), 0))
                        : TpdfColor::Black();
}

// Puts clones, so the two dictionaries do not share objects. A key missing in the source leaves
// the target's old value standing; a caller that wants it gone must remove it itself.
void CopyKeys(const TpdfDict* AFrom, TpdfDict* ATo, std::initializer_list<const char16_t*> AKeys)
{
  for (const char16_t* key : AKeys) {
    const QString k = QString::fromUtf16(key);
    if (const TpdfObject* v = AFrom->Get(k)) ATo->Put(k, v->Clone());
  }
}

}  // namespace

// Takes a temporary annotation off the page again, first its reference and then the object. What
// is needed from it has to be copied before this call.
void TpdfAnnotator::Discard(int32_t APageIndex, int32_t ANum)
{
  RemoveRefs(FDocument->GetPage(APageIndex)->Annotations(false), ANum);
  FDocument->DeleteObject(ANum);
}

int32_t TpdfAnnotator::AddReply(int32_t APageIndex, int32_t AParentNum, const QString& AText)
{
  TpdfPage* page = FDocument->GetPage(APageIndex);
  TpdfDict* parent = DictOf(*FDocument, AParentNum);
  if (!parent) throw EpdfError(QStringLiteral("Anmerkung nicht gefunden."));
  const TpdfRect p = TpdfRect::FromArray(PdfResolveArray(*FDocument, parent->Get(u"Rect")), TpdfRect{0, 0, 20, 20});
  // The note is 20 by 20 units at the parent's upper left corner: a parent of [100 500 300 560]
  // gives [100 540 120 560].
  auto d = CommonDict(page, QStringLiteral("Text"), TpdfRect{p.Left, p.Top - 20, p.Left + 20, p.Top}, AText,
                      TpdfColor::Yellow());
  // The parent's own generation: a reference with generation 0 would dangle for another one.
  d->PutRef(QStringLiteral("IRT"), AParentNum, GenerationOf(*FDocument, AParentNum));
  d->PutName(QStringLiteral("RT"), QStringLiteral("R"));
  d->PutName(QStringLiteral("Name"), QStringLiteral("Comment"));
  d->PutInt(QStringLiteral("F"), 60);
  // Hands over ownership of the dictionary, so d is empty afterwards; later changes go through the
  // returned number.
  return Register(page, std::move(d), 0);
}

int32_t TpdfAnnotator::SetReviewState(int32_t APageIndex, int32_t AParentNum, TpdfReviewState AState)
{
  // A review state is stored as a reply to the annotation, so the parent itself stays unchanged
  // and several states can follow one another.
  const int32_t num = AddReply(APageIndex, AParentNum, QString());
  TpdfDict* d = AnnotDict(num);
  const QString name = PdfReviewStateName(AState);
  d->PutText(QStringLiteral("State"), name);
  d->PutText(QStringLiteral("StateModel"), QStringLiteral("Review"));
  // Replaces the empty reply text with a readable one, such as "Accepted" followed by a dash and
  // the author, for programs that show only the text.
  d->PutText(QStringLiteral("Contents"), FAuthor.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + FAuthor);
  return num;
}

void TpdfAnnotator::Delete(int32_t APageIndex, int32_t ANum)
{
  TpdfArray* annots = FDocument->GetPage(APageIndex)->Annotations(false);
  if (!annots) return;
  int32_t at = -1;
  for (int32_t i = annots->Count() - 1; i >= 0 && at < 0; --i)
    if (auto r = PdfAs<TpdfRef>(annots->GetItem(i)); r && r->Num() == ANum) at = i;
  // A number that this page does not refer to changes nothing, even if the object exists elsewhere
  // in the document.
  if (at < 0) return;
  if (TpdfDict* d = PdfResolveDict(*FDocument, annots->GetItem(at)))
    if (auto popup = PdfAs<TpdfRef>(d->Get(u"Popup"))) {
      // The number is copied out because the reference belongs to the annotation's dictionary,
      // while the number is still needed after the popup object is gone.
      const int32_t popupNum = popup->Num();
      FDocument->DeleteObject(popupNum);
      RemoveRefs(annots, popupNum);
    }
  // Searches again by number instead of using the position found above, since removing the popup
  // may have shifted the items.
  RemoveRefs(annots, ANum);
  FDocument->DeleteObject(ANum);
}

void TpdfAnnotator::Move(int32_t APageIndex, int32_t ANum, double ADX, double ADY)
{
  (void)APageIndex;
  // Checked before anything is touched, as NaN or infinity would spoil every coordinate.
  PdfCheckFinite({ADX, ADY});
  TpdfDict* d = DictOf(*FDocument, ANum);
  if (!d) return;
  const auto dx = [&](double x) { return x + ADX; };
  const auto dy = [&](double y) { return y + ADY; };
  // The appearance needs no redrawing: viewers fit it into Rect, and a move leaves the size of
  // Rect unchanged. Ink strokes are shifted along by MapGeometry.
  MapGeometry(*FDocument, d, {u"Rect", u"QuadPoints", u"Vertices", u"L", u"CL"}, dx, dy);
  // The popup window has a rectangle of its own and has to follow, otherwise it would stay at the
  // old place.
  if (TpdfDict* popup = PdfResolveDict(*FDocument, d->Get(u"Popup"))) MapGeometry(*FDocument, popup, {u"Rect"}, dx, dy);
  d->Put(QStringLiteral("M"), std::make_unique<TpdfString>(PdfAnnotNow()));
  FDocument->NoteEdit();
}

void TpdfAnnotator::Resize(int32_t APageIndex, int32_t ANum, const TpdfRect& ARect)
{
  PdfCheckFinite({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top});
  TpdfDict* d = DictOf(*FDocument, ANum);
  if (!d) return;
  const TpdfRect old = TpdfRect::FromArray(PdfResolveArray(*FDocument, d->Get(u"Rect")), TpdfRect{});
  // Both sizes must be positive: the old one is a divisor below, and an empty new one would
  // collapse the geometry. The annotation then stays as it is.
  if (old.Width() <= 0 || old.Height() <= 0 || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  const double sx = ARect.Width() / old.Width(), sy = ARect.Height() / old.Height();
  // Scales around the lower left corner: with old left 100 and width 200, new left 50 and width
  // 100, x = 150 becomes 50 + 50 * 0.5 = 75.
  const auto mx = [&](double x) { return ARect.Left + (x - old.Left) * sx; };
  const auto my = [&](double y) { return ARect.Bottom + (y - old.Bottom) * sy; };
  const auto mapped = [&](TpdfObject* AArray) {
    std::vector<TpdfPoint> points = Points(PdfResolveArray(*FDocument, AArray));
    for (TpdfPoint& p : points) p = TpdfPoint::Create(mx(p.X), my(p.Y));
    return points;
  };

  const QString subtype = PdfResolveName(*FDocument, d->Get(u"Subtype"), QString());
  double width = 1.5;
  if (TpdfDict* bs = PdfResolveDict(*FDocument, d->Get(u"BS")); bs && bs->Has(u"W"))
    width = PdfResolveNumber(*FDocument, bs->Get(u"W"), 1.5);
  const TpdfColor black = TpdfColor::Black();
  const TpdfColor color = ColorOf(*FDocument, d, u"C", black);

  // Stays -1 when no branch can draw the annotation anew, which selects the plain scaling at the
  // end.
  int32_t n = -1;
  // Annotations with a measurement or an intent are not redrawn, since the Add calls below are
  // given neither; they take the scaling branch.
  if (!d->Has(u"Measure") && PdfResolveName(*FDocument, d->Get(u"IT"), QString()).isEmpty()) {
    if (subtype == u"Square" || subtype == u"Circle") {
      n = AddShape(APageIndex, ARect, subtype == u"Circle", color, width, d->Has(u"IC"), ColorOf(*FDocument, d, u"IC", black));
    } else if (subtype == u"Ink") {
      std::vector<std::vector<TpdfPoint>> strokes;
      if (TpdfArray* ink = PdfResolveArray(*FDocument, d->Get(u"InkList")))
        for (int32_t i = 0; i < ink->Count(); ++i)
          if (PdfResolveArray(*FDocument, ink->GetItem(i)))
            if (auto s = mapped(ink->GetItem(i)); !s.empty()) strokes.push_back(std::move(s));
      if (!strokes.empty()) n = AddInk(APageIndex, strokes, color, width);
    } else if (subtype == u"Line") {
      const auto points = mapped(d->Get(u"L"));
      if (points.size() == 2) {
        TpdfArray* le = PdfResolveArray(*FDocument, d->Get(u"LE"));
        // Only the ending at the second point counts, and any name containing "Arrow" will do,
        // such as OpenArrow or ClosedArrow.
        const bool arrow = le && le->Count() == 2 && PdfResolveName(*FDocument, le->GetItem(1), QString()).contains(u"Arrow");
        n = AddLine(APageIndex, points[0], points[1], color, width, arrow);
      }
    } else if (subtype == u"Polygon" || subtype == u"PolyLine") {
      const auto points = mapped(d->Get(u"Vertices"));
      if (points.size() > 1) {
        TpdfDict* be = PdfResolveDict(*FDocument, d->Get(u"BE"));
        const bool cloud = be && PdfResolveName(*FDocument, be->Get(u"S"), QString()) == u"C";
        n = AddPolygon(APageIndex, points, subtype == u"Polygon", color, width, cloud);
      }
    } else if (subtype == u"FreeText") {
      double size;
      TpdfColor textColor;
      const auto da = PdfAs<TpdfString>(FDocument->Resolve(d->Get(u"DA")));
      ReadDefaultAppearance(da ? da->AsText() : QString(), size, textColor);
      const auto contents = PdfAs<TpdfString>(FDocument->Resolve(d->Get(u"Contents")));
      // The text keeps its font size and is laid out anew in the larger or smaller box. A border
      // width of 0 means no border.
      n = AddFreeText(APageIndex, ARect, contents ? contents->AsText() : QString(), size, textColor, width > 0);
    }
  }
  if (n >= 0) {
    // The new annotation only lends its drawing and geometry. The existing one keeps its object
    // number, so replies and popup still point to it, and its author and text stay. The copy has
    // to come before Discard.
    CopyKeys(AnnotDict(n), d, {u"AP", u"Rect", u"InkList", u"L", u"Vertices", u"BS", u"BE", u"RD"});
    Discard(APageIndex, n);
  } else {
    // Here the old appearance is kept and viewers stretch it into the new Rect. The scaling works
    // on the copy in old, so replacing Rect first does not disturb it.
    d->Put(QStringLiteral("Rect"), ARect.ToArray());
    MapGeometry(*FDocument, d, {u"QuadPoints", u"Vertices", u"L", u"CL"}, mx, my);
  }
  d->Put(QStringLiteral("M"), std::make_unique<TpdfString>(PdfAnnotNow()));
  FDocument->NoteEdit();
}

void TpdfAnnotator::SetContents(int32_t APageIndex, int32_t ANum, const QString& AText)
{
  TpdfDict* d = DictOf(*FDocument, ANum);
  if (!d) return;
  const QString subtype = PdfResolveName(*FDocument, d->Get(u"Subtype"), QString());
  // Only these two kinds show their text as part of the drawing; for the others changing the entry
  // and the date is enough.
  if (subtype != u"FreeText" && subtype != u"Stamp") {
    d->PutText(QStringLiteral("Contents"), AText);
    d->Put(QStringLiteral("M"), std::make_unique<TpdfString>(PdfAnnotNow()));
    FDocument->NoteEdit();
    return;
  }
  // The annotation is drawn anew in its own size and colour and only the drawing, the rectangle,
  // the text and the date are taken over: popup, reply target, subject and author stay.
  const TpdfRect rect = TpdfRect::FromArray(PdfResolveArray(*FDocument, d->Get(u"Rect")), TpdfRect{0, 0, 100, 30});
  const TpdfColor color = ColorOf(*FDocument, d, u"C", TpdfColor::Black());
  int32_t n;
  if (subtype == u"Stamp") {
    n = AddStamp(APageIndex, rect, AText, color);
  } else {
    double size;
    TpdfColor textColor;
    const auto da = PdfAs<TpdfString>(FDocument->Resolve(d->Get(u"DA")));
    ReadDefaultAppearance(da ? da->AsText() : QString(), size, textColor);
    TpdfArray* cl = PdfResolveArray(*FDocument, d->Get(u"CL"));
    // A callout also needs its line; the first point of CL is the tip and is passed on unchanged.
    if (PdfResolveName(*FDocument, d->Get(u"IT"), QString()) == u"FreeTextCallout" && cl && cl->Count() >= 2) {
      TpdfArray* rd = PdfResolveArray(*FDocument, d->Get(u"RD"));
      const auto inset = [&](int32_t AIndex) { return rd ? rd->NumberAt(AIndex, 0) : 0.0; };
      // RD holds the insets in the order left, top, right, bottom. Rect [0 0 200 100] with RD [50
      // 10 5 20] gives a text box from (50, 20) to (195, 90). Without RD the whole rectangle is
      // used.
      const TpdfRect text{rect.Left + inset(0), rect.Bottom + inset(3), rect.Right - inset(2), rect.Top - inset(1)};
      n = AddCallout(APageIndex, text, TpdfPoint::Create(cl->NumberAt(0, 0), cl->NumberAt(1, 0)), AText, size, color);
    } else {
      double width = 1;
      if (TpdfDict* bs = PdfResolveDict(*FDocument, d->Get(u"BS")); bs && bs->Has(u"W"))
        width = PdfResolveNumber(*FDocument, bs->Get(u"W"), 1);
      n = AddFreeText(APageIndex, rect, AText, size, textColor, width > 0);
    }
  }
  TpdfDict* fresh = AnnotDict(n);
  CopyKeys(fresh, d, {u"AP", u"Rect", u"M"});
  // CopyKeys skips a key the source lacks, so for an empty text the old Contents is removed
  // explicitly and cannot survive the change.
  if (AText.isEmpty())
    d->Remove(u"Contents");
  else
    CopyKeys(fresh, d, {u"Contents"});
  // Comes after the last copy, because the temporary annotation and its dictionary are gone from
  // here on.
  Discard(APageIndex, n);
  FDocument->NoteEdit();
}
