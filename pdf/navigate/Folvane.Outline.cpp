/*
 * Converts between a document's outline, destination and action objects and plain records, in both
 * directions. Reading starts at the catalog's Outlines entry and follows First and Next; each
 * item's target is resolved through one TpdfPageMap, which turns page references into indexes and
 * caches named destinations for the whole read. Writing creates the item dictionaries, links them
 * by object number and hangs the finished tree on the catalog. NaN stands for an absent coordinate
 * throughout and is stored as null or, for rectangle edges, as 0. Malformed input mostly yields a
 * page index of -1 or a default value instead of an error.
 */
#include "pdf/navigate/Folvane.Outline.h"

#include "pdf/core/Folvane.SafeRead.h"
#include "pdf/pdfa/Folvane.NameTree.h"

#include <QStringDecoder>

#include <cmath>
#include <unordered_set>

namespace {

TpdfDict* SafeDictAt(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey)
{
  return ADict ? PdfSafeDict(ADoc, ADict->Get(AKey)) : nullptr;
}

// Infinite and NaN values count as missing too, so callers get a finite number or their own
// default.
double NumberOr(TpdfDocument& ADoc, TpdfObject* AObject, double ADefault)
{
  const auto n = PdfAs<TpdfNumber>(PdfSafeResolve(ADoc, AObject));
  return n && std::isfinite(n->Value()) ? n->Value() : ADefault;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Item AIndex of a destination array as a number; NaN when missing, null or not a number.
double DestNumber(TpdfDocument& ADoc, TpdfArray* AArray, int32_t AIndex)
{
  return AIndex < AArray->Count() ? NumberOr(ADoc, AArray->GetItem(AIndex), kNaN) : kNaN;
}

// Counterpart of DestNumber: NaN is written as null, and null reads back as NaN, so an unset
// coordinate survives a round trip.
void AddNumberOrNull(TpdfArray& AArray, double AValue)
{
  if (std::isnan(AValue))
    AArray.Add(std::make_unique<TpdfNull>());
  else
    AArray.AddReal(AValue);
}

}  // namespace

// --- Records -----------------------------------------------------------------------------------

TpdfDestination TpdfDestination::ToPage(int32_t APageIndex, double ATop)
{
  TpdfDestination d;
  d.PageIndex = APageIndex;
  d.Top = ATop;
  return d;
}

TpdfOutlineItem::TpdfOutlineItem(const QString& ATitle, int32_t APageIndex)
    : Title(ATitle), Destination(TpdfDestination::ToPage(APageIndex, kNaN))
{
}

// The returned pointer stays owned by this item. Adding further siblings does not invalidate it,
// since the vector holds pointers and not the items themselves.
TpdfOutlineItem* TpdfOutlineItem::Add(const QString& ATitle, int32_t APageIndex, double ATop)
{
  auto item = std::make_unique<TpdfOutlineItem>(ATitle, APageIndex);
  item->Destination.Top = ATop;
  FChildren.push_back(std::move(item));
  return FChildren.back().get();
}

// Counts all descendants, open or not, without the item itself. For a root holding an open item
// with 2 leaves and a closed one with 3, this gives 7 while VisibleCount gives 4.
int32_t TpdfOutlineItem::Count() const
{
  int32_t n = 0;
  for (const auto& c : FChildren) n += 1 + c->Count();
  return n;
}

// A closed child counts as one row and hides its subtree. The item's own Open flag is not looked
// at, so the result is what would show if this item were open.
int32_t TpdfOutlineItem::VisibleCount() const
{
  int32_t n = 0;
  for (const auto& c : FChildren) n += 1 + (c->Open ? c->VisibleCount() : 0);
  return n;
}

// --- Pages -------------------------------------------------------------------------------------

TpdfPageMap::TpdfPageMap(TpdfDocument& ADocument) : FDocument(ADocument)
{
  try {
    const auto& pages = ADocument.Pages();
    FByNumber.reserve(static_cast<qsizetype>(pages.size()));
    FByDict.reserve(static_cast<qsizetype>(pages.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(pages.size()); ++i) {
      // The first page wins.
      if (!FByNumber.contains(pages[i]->Num())) FByNumber.insert(pages[i]->Num(), i);
      if (!FByDict.contains(pages[i]->Dict())) FByDict.insert(pages[i]->Dict(), i);
    }
  } catch (const EpdfError&) {
    // An unreadable page tree leaves both maps empty instead of half filled; page references then
    // give -1.
    FByNumber.clear();
    FByDict.clear();
  }
}

int32_t TpdfPageMap::IndexOf(TpdfObject* AObject) const
{
  if (!AObject) return -1;
  // An integer is taken as the page index itself and is not checked against the page count, so
  // callers must check the range before using it.
  if (auto n = AObject->As<TpdfNumber>()) {
    if (!n->IsInt()) return 0;
    const int64_t v = n->IntValue();
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
  }
  // The object number is tried first, which needs no loading. Failing that, the object is resolved
  // and its dictionary is matched by address, which also covers a page dictionary passed directly.
  if (auto r = AObject->As<TpdfRef>()) {
    const auto it = FByNumber.constFind(r->Num());
    if (it != FByNumber.constEnd()) return it.value();
  }
  TpdfDict* d = PdfSafeDict(FDocument, AObject);
  if (!d) return -1;
  return FByDict.value(d, -1);
}

// Builds a complete page map for one answer. For many lookups, create one TpdfPageMap and call
// IndexOf on it; the same holds for the overloads below that take no map.
int32_t PdfPageIndexOfObject(TpdfDocument& ADocument, TpdfObject* AObject)
{
  return TpdfPageMap(ADocument).IndexOf(AObject);
}

// --- Destinations and actions ------------------------------------------------------------------

namespace {

// The named destination: ATreeLookup answers from the Names/Dests tree (it may raise), then the
// catalog's Dests dictionary is asked.
template <typename TLookup>
TpdfObject* LookupNamed(TpdfDocument& ADocument, const QByteArray& AName, TLookup ATreeLookup)
{
  TpdfDict* catalog = PdfSafeCatalog(ADocument);
  if (!catalog) return nullptr;
  TpdfObject* value = nullptr;
  if (TpdfDict* tree = SafeDictAt(ADocument, SafeDictAt(ADocument, catalog, u"Names"), u"Dests")) {
    try {
      value = ATreeLookup(tree);
    } catch (const EpdfError&) {
      value = nullptr;
    }
  }
  // Reached when the tree is missing, lacks the name or raised, so a damaged tree does not hide an
  // entry in the older dictionary.
  if (!value) {
    if (TpdfDict* dests = SafeDictAt(ADocument, catalog, u"Dests"))
      value = PdfSafeResolve(ADocument, dests->Get(QString::fromUtf8(AName)));
  }
  // A named destination may be the array itself or a dictionary that holds it under D; both come
  // out as the inner value.
  if (auto d = PdfAs<TpdfDict>(value)) return PdfSafeResolve(ADocument, d->Get(u"D"));
  return value;
}

}  // namespace

TpdfObject* PdfLookupNamedDestination(TpdfDocument& ADocument, const QByteArray& AName)
{
  return LookupNamed(ADocument, AName,
                     [&](TpdfDict* ATree) { return PdfNameTreeLookup(ADocument, ATree, AName); });
}

// The first call that finds a tree reads all of it into FNames, and later calls are hash lookups.
// Names added to the document afterwards are not seen by this map, so use a new one after such an
// edit.
TpdfObject* TpdfPageMap::NamedDestination(const QByteArray& AName) const
{
  return LookupNamed(FDocument, AName, [&](TpdfDict* ATree) -> TpdfObject* {
    if (!FNamesRead) {
      // A walk that raises fails every tree lookup alike: the map then stays empty.
      FNamesRead = true;
      std::vector<TpdfNameEntry> entries = PdfNameTreeEntries(FDocument, ATree);
      FNames.reserve(static_cast<qsizetype>(entries.size()));
      // With duplicate keys the first entry in tree order is kept.
      for (TpdfNameEntry& e : entries)
        if (!FNames.contains(e.Key)) FNames.insert(e.Key, e.Value);
    }
    const auto it = FNames.constFind(AName);
    // This Resolve may raise; LookupNamed catches it and goes on to the Dests dictionary.
    return it == FNames.constEnd() ? nullptr : FDocument.Resolve(it.value());
  });
}

TpdfDestination PdfResolveDestination(TpdfDocument& ADocument, TpdfObject* ADest)
{
  return PdfResolveDestination(ADocument, ADest, TpdfPageMap(ADocument));
}

TpdfDestination PdfResolveDestination(TpdfDocument& ADocument, TpdfObject* ADest, const TpdfPageMap& APages)
{
  // Page -1 marks failure, and it is what an unknown name, a non-array or an empty array returns.
  TpdfDestination result = TpdfDestination::ToPage(-1, kNaN);
  TpdfObject* o = PdfSafeResolve(ADocument, ADest);
  if (auto n = PdfAs<TpdfName>(o))
    o = APages.NamedDestination(n->Value().toUtf8());
  else if (auto s = PdfAs<TpdfString>(o))
    o = APages.NamedDestination(s->Bytes());
  auto a = PdfAs<TpdfArray>(PdfSafeResolve(ADocument, o));
  if (!a || a->Count() == 0) return result;

  // Item 0 is passed unresolved, because IndexOf can then match the reference by its object
  // number.
  result.PageIndex = APages.IndexOf(a->GetItem(0));
  if (a->Count() > 1) {
    if (auto kind = PdfAs<TpdfName>(PdfSafeResolve(ADocument, a->GetItem(1)))) result.Kind = kind->Value();
  }
  const QString& k = result.Kind;
  if (k == u"XYZ") {
    result.Left = DestNumber(ADocument, a, 2);
    result.Top = DestNumber(ADocument, a, 3);
    result.Zoom = DestNumber(ADocument, a, 4);
  } else if (k == u"FitH" || k == u"FitBH") {
    result.Top = DestNumber(ADocument, a, 2);
  } else if (k == u"FitV" || k == u"FitBV") {
    result.Left = DestNumber(ADocument, a, 2);
  } else if (k == u"FitR" && a->Count() > 5) {
    // A rectangle needs all four edges; missing ones read as 0.
    const auto edge = [&](int32_t i) {
      const double v = DestNumber(ADocument, a, i);
      return std::isnan(v) ? 0.0 : v;
    };
    result.Left = edge(2);
    result.Bottom = edge(3);
    result.Right = edge(4);
    result.Top = edge(5);
  }
  return result;
}

bool PdfReadAction(TpdfDocument& ADocument, TpdfDict* AAction, TpdfDestination& ADest, QString& AUri)
{
  return PdfReadAction(ADocument, AAction, ADest, AUri, TpdfPageMap(ADocument));
}

bool PdfReadAction(TpdfDocument& ADocument, TpdfDict* AAction, TpdfDestination& ADest, QString& AUri,
                   const TpdfPageMap& APages)
{
  // Both outputs are reset first, so a refused action leaves no target from an earlier call
  // behind.
  ADest = TpdfDestination::ToPage(-1, kNaN);
  AUri.clear();
  if (!AAction) return false;
  const auto type = PdfAs<TpdfName>(PdfSafeResolve(ADocument, AAction->Get(u"S")));
  if (!type) return false;
  if (type->Value() == u"GoTo") {
    ADest = PdfResolveDestination(ADocument, AAction->Get(u"D"), APages);
    // A GoTo whose page cannot be found reports false, although ADest may already hold its kind
    // and coordinates.
    return ADest.PageIndex >= 0;
  }
  if (type->Value() == u"URI") {
    const auto uri = PdfAs<TpdfString>(PdfSafeResolve(ADocument, AAction->Get(u"URI")));
    if (!uri) return false;
    AUri = PdfUriFromBytes(uri->Bytes());
    return true;
  }
  return false;
}

std::unique_ptr<TpdfArray> PdfDestinationToArray(TpdfDocument& ADocument, const TpdfDestination& ADest)
{
  auto a = std::make_unique<TpdfArray>();
  // A page index outside the document gives an empty array, which PdfResolveDestination reads back
  // as page -1.
  if (ADest.PageIndex < 0 || ADest.PageIndex >= ADocument.PageCount()) return a;
  const TpdfPage* page = ADocument.GetPage(ADest.PageIndex);
  a->Add(std::make_unique<TpdfRef>(page->Num(), page->Gen()));
  const QString& k = ADest.Kind;
  if (k.isEmpty() || k == u"XYZ") {
    a->AddName(QStringLiteral("XYZ"));
    AddNumberOrNull(*a, ADest.Left);
    AddNumberOrNull(*a, ADest.Top);
    AddNumberOrNull(*a, ADest.Zoom);
  } else if (k == u"FitH" || k == u"FitBH" || k == u"FitV" || k == u"FitBV") {
    a->AddName(k);
    // The horizontal kinds store a top edge and the vertical ones a left edge, so the last letter
    // picks the coordinate.
    AddNumberOrNull(*a, k.endsWith(u'H') ? ADest.Top : ADest.Left);
  } else if (k == u"FitR") {
    a->AddName(k);
    for (double v : {ADest.Left, ADest.Bottom, ADest.Right, ADest.Top}) a->AddReal(std::isnan(v) ? 0.0 : v);
  } else if (k == u"FitB") {
    a->AddName(k);
  } else {
    // An unknown kind is written as Fit, which takes no coordinates.
    a->AddName(QStringLiteral("Fit"));
  }
  return a;
}

QString PdfUriFromBytes(const QByteArray& ABytes)
{
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(ABytes);
  // The decoding happens in the conversion to QString above, so hasError is meaningful only after
  // it. The lone byte 0xFC is invalid UTF-8 and falls back to Latin-1 as "ü".
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(ABytes);
}

QByteArray PdfUriToBytes(const QString& AUri)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray utf8 = AUri.toUtf8();
  QByteArray out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    // Printable ASCII passes unchanged, including '%', so an address that is already escaped is
    // not escaped twice. A space becomes %20, and "ü" (0xC3 0xBC) becomes %C3%BC.
    if (b > 0x20 && b < 0x7F) {
      out.append(c);
    } else {
      out.append('%');
      out.append(kHex[b >> 4]);
      out.append(kHex[b & 15]);
    }
  }
  return out;
}

// --- Reading the outline -----------------------------------------------------------------------

namespace {

// State of one outline read. Visited spans the whole tree, so a dictionary yields at most one
// item, and loops through Next or First end.
struct TOutlineReader {
  TpdfDocument& Doc;
  TpdfPageMap Pages;
  std::unordered_set<const TpdfDict*> Visited;

  void ReadChain(TpdfOutlineItem& AParent, TpdfDict* AFirst, int32_t ADepth)
  {
    // Only nesting recurses; siblings are handled by the loop, so a long chain does not deepen the
    // stack.
    if (ADepth >= kPdfOutlineMaxDepth) return;
    for (TpdfDict* d = AFirst; d && Visited.insert(d).second; d = SafeDictAt(Doc, d, u"Next")) {
      auto owned = std::make_unique<TpdfOutlineItem>(QString(), -1);
      TpdfOutlineItem& item = *owned;
      AParent.FChildren.push_back(std::move(owned));
      if (auto title = PdfAs<TpdfString>(PdfSafeResolve(Doc, d->Get(u"Title")))) item.Title = title->AsText();
      // The presence of Dest decides: when it does not resolve, the A action is not tried instead.
      if (d->Has(u"Dest")) {
        item.Destination = PdfResolveDestination(Doc, d->Get(u"Dest"), Pages);
      } else {
        TpdfDestination dest;
        QString uri;
        if (PdfReadAction(Doc, SafeDictAt(Doc, d, u"A"), dest, uri, Pages)) {
          item.Destination = dest;
          item.Uri = uri;
        }
      }
      // A positive Count means open; a negative, zero or missing one means closed.
      item.Open = NumberOr(Doc, d->Get(u"Count"), 0) > 0;
      const double f = NumberOr(Doc, d->Get(u"F"), 0);
      // The bound keeps llround within range for absurd values. Bit 1 is italic and bit 2 bold, so
      // F = 3 sets both.
      const int64_t flags = std::abs(f) < 1e9 ? std::llround(f) : 0;
      item.Italic = (flags & 1) != 0;
      item.Bold = (flags & 2) != 0;
      // Only an array of exactly three items is a colour; others leave Color empty, and a
      // component that is not a number reads as 0.
      if (auto c = PdfAs<TpdfArray>(PdfSafeResolve(Doc, d->Get(u"C"))); c && c->Count() == 3) {
        for (int32_t i = 0; i < 3; ++i) item.Color.push_back(NumberOr(Doc, c->GetItem(i), 0));
      }
      ReadChain(item, SafeDictAt(Doc, d, u"First"), ADepth + 1);
    }
  }
};

}  // namespace

// The root is returned even when there is no outline. It is a mere container: the top-level items
// are its children.
std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument& ADocument)
{
  auto root = std::make_unique<TpdfOutlineItem>(QString(), -1);
  TpdfDict* catalog = PdfSafeCatalog(ADocument);
  if (!catalog) return root;
  TpdfDict* first = SafeDictAt(ADocument, SafeDictAt(ADocument, catalog, u"Outlines"), u"First");
  if (!first) return root;
  TOutlineReader reader{ADocument, TpdfPageMap(ADocument), {}};
  reader.ReadChain(*root, first, 0);
  return root;
}

// --- Writing the outline -----------------------------------------------------------------------

namespace {

// AParent must have at least one child, since First and Last are taken from the ends of nums; both
// callers check this.
void WriteChain(TpdfDocument& ADoc, const TpdfOutlineItem& AParent, int32_t AParentNum, TpdfDict& AParentDict)
{
  const auto& kids = AParent.FChildren;
  std::vector<int32_t> nums;
  std::vector<TpdfDict*> dicts;
  nums.reserve(kids.size());
  dicts.reserve(kids.size());
  // All siblings are created before any is filled, because Next needs the number of an item that
  // comes later. The raw pointers rely on the document keeping the same dictionary objects.
  for (size_t i = 0; i < kids.size(); ++i) {
    auto d = std::make_unique<TpdfDict>();
    dicts.push_back(d.get());
    nums.push_back(ADoc.AddObject(std::move(d)));
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    const TpdfOutlineItem& item = *kids[i];
    TpdfDict& d = *dicts[i];
    d.PutText(QStringLiteral("Title"), item.Title);
    d.PutRef(QStringLiteral("Parent"), AParentNum, 0);
    if (i > 0) d.PutRef(QStringLiteral("Prev"), nums[i - 1], 0);
    if (i + 1 < kids.size()) d.PutRef(QStringLiteral("Next"), nums[i + 1], 0);
    // An address wins over a page target. An item with neither is written without a target.
    if (!item.Uri.isEmpty()) {
      auto action = std::make_unique<TpdfDict>();
      action->PutName(QStringLiteral("S"), QStringLiteral("URI"));
      action->Put(QStringLiteral("URI"), std::make_unique<TpdfString>(PdfUriToBytes(item.Uri)));
      d.Put(QStringLiteral("A"), std::move(action));
    } else if (item.Destination.PageIndex >= 0) {
      d.Put(QStringLiteral("Dest"), PdfDestinationToArray(ADoc, item.Destination));
    }
    const int flags = (item.Bold ? 2 : 0) + (item.Italic ? 1 : 0);
    if (flags != 0) d.PutInt(QStringLiteral("F"), flags);
    if (item.Color.size() == 3) d.Put(QStringLiteral("C"), TpdfArray::FromNumbers(item.Color));
    if (!item.FChildren.empty()) {
      // The recursive call sets First and Last in d; Count is added here because it depends on the
      // item's own Open flag.
      WriteChain(ADoc, item, nums[i], d);
      // Visible descendants when open; minus those that opening it would show when closed.
      const int32_t visible = item.VisibleCount();
      // An item with two closed children gets 2 when open and -2 when closed, and the reader takes
      // the state back from the sign.
      d.PutInt(QStringLiteral("Count"), item.Open ? visible : -visible);
    }
  }
  AParentDict.PutRef(QStringLiteral("First"), nums.front(), 0);
  AParentDict.PutRef(QStringLiteral("Last"), nums.back(), 0);
}

}  // namespace

void PdfWriteOutline(TpdfDocument& ADocument, const TpdfOutlineItem* ARoot)
{
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) throw EpdfError(QStringLiteral("Das Dokument hat keinen Katalog."));
  // An empty outline is stored by removing the entry, which also keeps WriteChain from being
  // called without children.
  if (!ARoot || ARoot->FChildren.empty()) {
    catalog->Remove(u"Outlines");
    ADocument.NoteEdit();
    return;
  }
  auto outlines = std::make_unique<TpdfDict>();
  TpdfDict& dict = *outlines;
  dict.PutName(QStringLiteral("Type"), QStringLiteral("Outlines"));
  const int32_t num = ADocument.AddObject(std::move(outlines));
  WriteChain(ADocument, *ARoot, num, dict);
  dict.PutInt(QStringLiteral("Count"), ARoot->VisibleCount());
  // The catalog is linked last, so if building the tree raises, its Outlines entry is still the
  // previous one.
  catalog->PutRef(QStringLiteral("Outlines"), num, 0);
  ADocument.NoteEdit();
}
