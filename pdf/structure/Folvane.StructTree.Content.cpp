// The map from marked content to page text and bounds, and the queries on top of it.
#include "pdf/structure/Folvane.StructTree.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.Internal.h"
#include "pdf/text/Folvane.Content.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <limits>
#include <map>

using namespace fvstruct;

namespace {

// Answer for "no such content". Callers tell it from a real box by its zero width and height, as
// ElementBounds does before it joins boxes.
const TpdfRect kNoRect{0, 0, 0, 0};
// Nesting of content streams below the page.
constexpr int32_t kMaxWalkDepth = 12;

// The graphics walk of one page: bounds of paths, images and forms painted inside marked
// content. Past the work budget it raises, and the map keeps what it has.
class TGfxWalker {
public:
  TGfxWalker(TpdfDocument& ADoc, TEntries& AEntries) : Doc(ADoc), Entries(AEntries) {}
  void Run(const QByteArray& AData, TpdfDict* AResources);

private:
  // Points are transformed when the path is built, not when it is painted, so a later cm does not
  // move them. PathBox is therefore in page coordinates.
  void AddPoint(double X, double Y)
  {
    const TpdfPoint p = CTM.Apply(X, Y);
    PathBox.Add(TpdfRect{p.X, p.Y, p.X, p.Y});
  }
  // Counts only while a marked-content id is open. The index operator creates the entry when the
  // text pass found no characters for that id, which is how a figure made of images alone gets
  // into the map.
  void Paint(const TpdfRect& R)
  {
    if (Mcid >= 0) Entries[TpdfStructTree::ContentKey(Owner, Mcid)].Box.Add(R);
  }
  void DoXObject(TpdfObject* AEntry, TpdfDict* AResources);

  TpdfDocument& Doc;
  TEntries& Entries;
  int32_t Depth = 0;
  TpdfMatrix CTM = TpdfMatrix::Identity();
  std::vector<TpdfMatrix> Stack;
  // -1 while no id is open; what is painted then belongs to no entry.
  int32_t Mcid = -1;
  // 0 for the page's own content, otherwise the object number of the form stream whose ids are
  // being read.
  int32_t Owner = 0;
  TBox PathBox;
  // Counts operators over the page and all nested forms together; it is not reset per stream, so a
  // form drawn many times uses up the same budget.
  int64_t Work = 0;
};

// Paints an image as one box, or walks a form with Run, which calls back here for nested forms.
// The walker's state is shared between the levels, so matrix, id and owner are saved before the
// form and put back after it. Other subtypes paint nothing.
void TGfxWalker::DoXObject(TpdfObject* AEntry, TpdfDict* AResources)
{
  TpdfStream* s = PdfResolveStream(Doc, AEntry);
  if (!s) return;
  const QString subtype = PdfResolveName(Doc, s->Dict()->Get(u"Subtype"), QString());
  if (subtype == u"Image") {
    // An image fills the unit square of its coordinate system. With the matrix 200 0 0 100 50 60
    // the box runs from (50, 60) to (250, 160).
    Paint(CTM.ApplyRect(TpdfRect{0, 0, 1, 1}));
    return;
  }
  if (subtype != u"Form") return;
  const TpdfMatrix savedCtm = CTM;
  const int32_t savedMcid = Mcid;
  const int32_t savedOwner = Owner;
  const size_t savedStack = Stack.size();
  TpdfMatrix m = TpdfMatrix::Identity();
  if (TpdfArray* arr = PdfDictArray(Doc, s->Dict(), u"Matrix"); arr && arr->Count() >= 6) m = TpdfMatrix::FromArray(arr);
  // The form's matrix goes first and the caller's second; the other order would scale and shift
  // the form in the wrong system.
  CTM = m.Multiply(CTM);
  // A form with its own StructParents numbers its ids independently of the page, so they are filed
  // under the form's object number and the caller's open id no longer applies. Without
  // StructParents the form's painting counts for the caller's id.
  if (const auto* r = PdfAs<TpdfRef>(AEntry); r && s->Dict()->Has(u"StructParents")) {
    Owner = r->Num();
    Mcid = -1;
  }
  TpdfDict* res = PdfDictDict(Doc, s->Dict(), u"Resources");
  Run(Doc.StreamData(s), res ? res : AResources);
  CTM = savedCtm;
  Mcid = savedMcid;
  Owner = savedOwner;
  // Drops matrices the form pushed with q and never popped. The min keeps resize from growing the
  // stack.
  Stack.resize(std::min(Stack.size(), savedStack));
}

// Reads one content stream and dispatches on the operators that change the matrix, the path or the
// open mark.
void TGfxWalker::Run(const QByteArray& AData, TpdfDict* AResources)
{
  // The page enters with depth 0 and the twelfth nested form with 12; a thirteenth is skipped.
  // This also ends a form that draws itself.
  if (Depth > kMaxWalkDepth) return;
  ++Depth;
  // A guard rather than a plain decrement, so the depth is also right when the budget exception
  // unwinds through nested calls.
  struct TDepthGuard {
    int32_t& D;
    ~TDepthGuard() { --D; }
  } guard{Depth};
  TpdfDict* xobjects = PdfDictDict(Doc, AResources, u"XObject");
  // Local to this stream: an EMC inside a form cannot close a mark opened by its caller.
  std::vector<std::pair<int32_t, int32_t>> marks;
  TpdfContentParser parser(AData);
  while (parser.Next()) {
    if (++Work > PdfStructWalkBudget) throw EpdfError(QStringLiteral("zu viele Operatoren"));
    const std::string_view op = parser.Operator();
    const auto num = [&](int32_t i) { return parser.Number(i, 0); };
    if (op == "q") {
      Stack.push_back(CTM);
    } else if (op == "Q") {
      if (!Stack.empty()) {
        CTM = Stack.back();
        Stack.pop_back();
      }
    } else if (op == "cm") {
      CTM = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(CTM);
    } else if (op == "m" || op == "l") {
      AddPoint(num(0), num(1));
    } else if (op == "c") {
      // Control points are added as if they lay on the curve. A Bézier curve stays inside the hull
      // of its points, so the box may be too large but does not cut the curve off.
      AddPoint(num(0), num(1));
      AddPoint(num(2), num(3));
      AddPoint(num(4), num(5));
    } else if (op == "v" || op == "y") {
      // Two points are enough: v takes the current point, already added, as its first control
      // point, and y uses its end point as the second.
      AddPoint(num(0), num(1));
      AddPoint(num(2), num(3));
    } else if (op == "re") {
      // All four corners are needed because a rotated matrix can make any of them the extreme one.
      // Negative widths and heights work as well.
      const double x = num(0), y = num(1), w = num(2), h = num(3);
      AddPoint(x, y);
      AddPoint(x + w, y);
      AddPoint(x + w, y + h);
      AddPoint(x, y + h);
    } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
               op == "b*") {
      // The id open at the painting operator gets the path, whatever was open while it was built.
      // Line width is not added.
      if (PathBox.Valid) Paint(PathBox.R);
      PathBox.Valid = false;
    } else if (op == "n") {
      // The path ends unpainted, typically after setting a clip, and must not leak into the next
      // painted box.
      PathBox.Valid = false;
    } else if (op == "BI") {
      Paint(CTM.ApplyRect(TpdfRect{0, 0, 1, 1}));
    } else if (op == "Do") {
      if (xobjects) DoXObject(xobjects->Get(parser.Name(0)), AResources);
    } else if (op == "BMC" || op == "BDC") {
      // Both operators push, since EMC closes either kind. BMC leaves the id alone, so content in
      // a nested BMC still counts for the enclosing id.
      marks.emplace_back(Mcid, Owner);
      if (op == "BDC") {
        TpdfDict* props = PdfAs<TpdfDict>(parser.Operand(1));
        // The property list is either written inline or named in the Properties resources.
        if (!props && PdfAs<TpdfName>(parser.Operand(1)))
          props = PdfDictDict(Doc, PdfDictDict(Doc, AResources, u"Properties"), parser.Name(1));
        // Without a number that converts to an integer, the enclosing id stays in force.
        int32_t mcid = 0;
        if (props)
          if (const auto* n = PdfAs<TpdfNumber>(PdfDictGet(Doc, props, u"MCID")); n && FvTryToInt(n->Value(), mcid))
            Mcid = mcid;
      }
    } else if (op == "EMC") {
      if (!marks.empty()) {
        Mcid = marks.back().first;
        Owner = marks.back().second;
        marks.pop_back();
      }
    }
  }
}

}  // namespace

// Builds the map of a page on first use: the text extractor fills in characters and their boxes,
// then the graphics walk widens the same entries. The map is cached before the work starts, so
// after an error the partial result stays and the warning is not repeated on each query. The
// returned reference holds until InvalidateContent drops the page.
TpdfStructTree::TPageContent& TpdfStructTree::PageContent(int32_t APageIndex)
{
  if (auto it = FContent.find(APageIndex); it != FContent.end()) return *it->second;
  TPageContent& map = *FContent.emplace(APageIndex, std::make_unique<TPageContent>()).first->second;
  if (APageIndex < 0 || APageIndex >= FDocument->PageCount()) return map;
  try {
    TpdfPage* page = FDocument->GetPage(APageIndex);
    if (!FExtractor) FExtractor = std::make_unique<TpdfTextExtractor>(FDocument);
    std::unique_ptr<TpdfPageText> text = FExtractor->Extract(page);
    for (const TpdfTextChar& c : text->Chars()) {
      if (c.MCID < 0 || c.Artifact) continue;
      TContentEntry& e = map.Entries[ContentKey(c.MCOwner, c.MCID)];
      e.Chars.push_back(c);
      e.Box.Add(c.Quad.Bounds());
    }
    TGfxWalker walker(*FDocument, map.Entries);
    walker.Run(page->ContentData(), page->Resources());
  } catch (const Exception& e) {
    FWarnings.append(FvFormat("Seite %d: Inhalt nicht auswertbar (%s).", {APageIndex + 1, e.Message()}));
  }
  return map;
}

// Keys come in ascending order, with the owner in the upper half: ids of the page itself first,
// then those of each form.
std::vector<int64_t> TpdfStructTree::ContentKeys(int32_t APageIndex)
{
  std::vector<int64_t> keys;
  for (const auto& [key, entry] : PageContent(APageIndex).Entries) keys.push_back(key);
  return keys;
}

// The text is assembled on the first request and kept. Lookup is by find, so asking for an unknown
// id yields an empty string and adds no entry.
QString TpdfStructTree::ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner)
{
  TEntries& entries = PageContent(APageIndex).Entries;
  const auto it = entries.find(ContentKey(AOwner, AMcid));
  if (it == entries.end()) return QString();
  TContentEntry& e = it->second;
  if (!e.TextDone) {
    e.Text = e.Chars.empty() ? QString() : TpdfPageText::FromChars(e.Chars)->Text();
    e.TextDone = true;
    // The box is already known: the characters are not needed any more.
    std::vector<TpdfTextChar>().swap(e.Chars);
  }
  return e.Text;
}

TpdfRect TpdfStructTree::ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner)
{
  TEntries& entries = PageContent(APageIndex).Entries;
  const auto it = entries.find(ContentKey(AOwner, AMcid));
  if (it == entries.end() || !it->second.Box.Valid) return kNoRect;
  return it->second.Box.R;
}

// Depth-first collection in kid order. An ActualText replaces everything below its element, even
// when it is present but empty. Object kids contribute nothing. The length is tested only between
// parts, so the result may overshoot; ElementText does the exact cut.
void TpdfStructTree::ElementTextInto(const TpdfStructElement* AElement, QString& AText, int32_t AMaxLength)
{
  const auto append = [&](const QString& APart) {
    if (APart.isEmpty()) return;
    const auto isGap = [](QChar c) { return c == u'\n' || c == u'\r' || c == u' '; };
    // "Total" and "42" become "Total 42", while "Total " and "42" are joined as they are.
    if (!AText.isEmpty() && !isGap(AText.back()) && !isGap(APart.front())) AText.append(u' ');
    AText.append(APart);
  };
  if (AMaxLength > 0 && AText.size() >= AMaxLength) return;
  if (!AElement->IsRoot() && AElement->HasActualText()) {
    append(AElement->ActualText());
    return;
  }
  for (const auto& k : AElement->FKids) {
    if (AMaxLength > 0 && AText.size() >= AMaxLength) return;
    if (k->Kind() == skElement)
      ElementTextInto(k->Element(), AText, AMaxLength);
    else if (k->Kind() == skContent)
      append(ContentText(k->PageIndex(), k->Mcid(), k->Owner()));
  }
}

QString TpdfStructTree::ElementText(const TpdfStructElement* AElement, int32_t AMaxLength)
{
  if (!AElement) return QString();
  QString text;
  ElementTextInto(AElement, text, AMaxLength);
  // Pairs go first, so that CR LF becomes one space and not a CR followed by a space.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\n', u' ');
  // The ellipsis comes on top of the limit: with 10 a longer text yields 11 characters. A limit of
  // 0 or less means none.
  if (AMaxLength > 0 && text.size() > AMaxLength) {
    text.truncate(AMaxLength);
    text.append(QChar(0x2026));
  }
  return text;
}

// Joins the boxes of all content and objects below the element that lie on the given page. An
// explicit stack replaces recursion, so deep nesting does not use up the call stack.
TpdfRect TpdfStructTree::ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex)
{
  TBox box;
  if (!AElement) return kNoRect;
  std::vector<const TpdfStructElement*> stack{AElement};
  while (!stack.empty()) {
    const TpdfStructElement* e = stack.back();
    stack.pop_back();
    // Kids in order: push in reverse so the walk stays in document order.
    for (auto it = e->FKids.rbegin(); it != e->FKids.rend(); ++it) {
      const TpdfStructKid* k = it->get();
      if (k->Kind() == skElement) {
        stack.push_back(k->Element());
      } else if (k->PageIndex() == APageIndex && k->Kind() == skContent) {
        const TpdfRect r = ContentBounds(APageIndex, k->Mcid(), k->Owner());
        // Skips kNoRect, which would stretch the box to the page origin, but keeps a line that has
        // only width or only height.
        if (r.Width() > 0 || r.Height() > 0) box.Add(r);
      } else if (k->PageIndex() == APageIndex && k->Kind() == skObject) {
        TpdfDict* d = PdfAs<TpdfDict>(FDocument->GetObject(k->ObjNum()));
        TpdfArray* rect = d ? PdfDictArray(*FDocument, d, u"Rect") : nullptr;
        if (!rect) continue;
        TpdfRect r = kNoRect;
        if (rect->Count() >= 4) {
          const double x1 = PdfResolveNumber(*FDocument, rect->GetItem(0), 0);
          const double y1 = PdfResolveNumber(*FDocument, rect->GetItem(1), 0);
          const double x2 = PdfResolveNumber(*FDocument, rect->GetItem(2), 0);
          const double y2 = PdfResolveNumber(*FDocument, rect->GetItem(3), 0);
          // The corners may be stored in any order: 200 300 100 250 becomes left 100, bottom 250,
          // right 200, top 300.
          r = TpdfRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        }
        box.Add(r);
      }
    }
  }
  return box.Valid ? box.R : kNoRect;
}

// The smallest hit wins, so a 50 × 12 caption is found on top of a 400 × 300 figure. On equal
// areas the element that comes first in AllElements stays.
TpdfStructElement* TpdfStructTree::ElementAt(int32_t APageIndex, const TpdfPoint& P)
{
  TpdfStructElement* best = nullptr;
  double bestArea = 0;
  for (TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids) {
      if (k->Kind() != skContent || k->PageIndex() != APageIndex) continue;
      // Half a unit of margin on each side keeps hairlines and very flat text within reach of a
      // point.
      const TpdfRect r = ContentBounds(APageIndex, k->Mcid(), k->Owner()).Inflate(0.5);
      if (P.X < r.Left || P.X > r.Right || P.Y < r.Bottom || P.Y > r.Top) continue;
      const double area = std::max(r.Width(), 0.01) * std::max(r.Height(), 0.01);
      if (!best || area < bestArea) {
        best = e;
        bestArea = area;
      }
    }
  return best;
}

// A linear search over the whole tree; when several elements name the same content, the first in
// AllElements order is returned.
TpdfStructElement* TpdfStructTree::FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const
{
  for (TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids)
      if (k->Kind() == skContent && k->PageIndex() == APageIndex && k->Mcid() == AMcid && k->Owner() == AOwner) return e;
  return nullptr;
}

TpdfStructElement* TpdfStructTree::FindObject(int32_t AObjNum) const
{
  for (TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids)
      if (k->Kind() == skObject && k->ObjNum() == AObjNum) return e;
  return nullptr;
}

// One above the highest id known from either source, the recorded maximum or the page's content:
// with 4 recorded and 7 in the content the result is 8, with neither it is 0.
int32_t TpdfStructTree::NextMcid(int32_t APageIndex, int32_t AOwner)
{
  int64_t highest = -1;
  if (auto it = FMaxMcid.find((int64_t(APageIndex) << 32) | int64_t(uint32_t(AOwner))); it != FMaxMcid.end())
    highest = it->second;
  // The two maps pack their keys differently: FMaxMcid uses page and owner, the content entries
  // owner and id.
  for (const auto& [key, entry] : PageContent(APageIndex).Entries)
    if (int32_t(key >> 32) == AOwner) highest = std::max<int64_t>(highest, int32_t(uint32_t(key & 0xFFFFFFFF)));
  return int32_t(std::min<int64_t>(highest + 1, std::numeric_limits<int32_t>::max()));
}

// Must follow a change to a page's content, or the queries go on answering from the cached map. A
// negative index drops all pages.
void TpdfStructTree::InvalidateContent(int32_t APageIndex)
{
  if (APageIndex < 0)
    FContent.clear();
  else
    FContent.erase(APageIndex);
}
