// Pages of a document: the cached page list built from the page tree, inherited page
// attributes, page content and annotations, and inserting, deleting, moving and importing
// pages. Every walk driven by the file is bounded: the tree walk by depth and a visited set,
// the attribute look-up by the number of ancestors, imports by a copy depth.

#include "pdf/core/Folvane.Document.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Progress.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// Page-tree nodes deeper than this are not walked.
constexpr int kMaxTreeDepth = 64;
// Dictionaries examined for an inherited attribute: the page and 63 ancestors.
constexpr int kMaxInheritChain = 64;
// Direct nesting copied by an import; the parser builds nothing deeper.
constexpr int kMaxCopyDepth = 1000;
// References followed to find the object that holds a node.
constexpr int kMaxRefSteps = 32;

const TpdfRect kDefaultMediaBox{0, 0, 612, 792};

const QString& KeyOf(int AIndex)
{
  static const QString keys[4] = {QStringLiteral("Resources"), QStringLiteral("MediaBox"),
                                  QStringLiteral("CropBox"), QStringLiteral("Rotate")};
  return keys[AIndex];
}

int32_t ToInt32(int64_t AValue)
{
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, 0, std::numeric_limits<int32_t>::max()));
}

// A value that counts as absent: nothing, or the null object.
inline bool IsAbsent(const TpdfObject* AObject) { return !AObject || AObject->Kind() == okNull; }

// Copies an object of ASource into ADest. References not yet in the map get a placeholder
// number at once and are queued for copying, so chains of references cost no stack.
std::unique_ptr<TpdfObject> CopyForImport(TpdfDocument& ADest, TpdfDocument& ASource, TpdfObject* AObject,
                                          TpdfImportMap& AMap, std::vector<std::pair<int32_t, int32_t>>& APending,
                                          bool ADropParent, int ADepth)
{
  if (!AObject || ADepth > kMaxCopyDepth) return std::make_unique<TpdfNull>();
  switch (AObject->Kind()) {
    case okRef: {
      const int32_t num = static_cast<const TpdfRef*>(AObject)->Num();
      if (auto it = AMap.find(num); it != AMap.end()) return std::make_unique<TpdfRef>(it->second, 0);
      if (!ASource.GetObject(num)) return std::make_unique<TpdfNull>();
      const int32_t target = ADest.AddObject(std::make_unique<TpdfNull>());
      AMap.emplace(num, target);
      APending.emplace_back(num, target);
      return std::make_unique<TpdfRef>(target, 0);
    }
    case okStream: {
      auto* stream = static_cast<TpdfStream*>(AObject);
      auto dict = CopyForImport(ADest, ASource, stream->Dict(), AMap, APending, false, ADepth + 1);
      return std::make_unique<TpdfStream>(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(dict.release())),
                                          stream->Data());
    }
    case okDict: {
      auto* dict = static_cast<TpdfDict*>(AObject);
      const bool dropParent = ADropParent || dict->IsType(QStringLiteral("Page"));
      auto copy = std::make_unique<TpdfDict>();
      for (int32_t i = 0; i < dict->Count(); ++i) {
        const QString& key = dict->GetKey(i);
        if (dropParent && key == QLatin1String("Parent")) continue;
        copy->Put(key, CopyForImport(ADest, ASource, dict->GetValueAt(i), AMap, APending, false, ADepth + 1));
      }
      return copy;
    }
    case okArray: {
      auto* array = static_cast<TpdfArray*>(AObject);
      auto copy = std::make_unique<TpdfArray>();
      for (int32_t i = 0; i < array->Count(); ++i)
        copy->Add(CopyForImport(ADest, ASource, array->GetItem(i), AMap, APending, false, ADepth + 1));
      return copy;
    }
    default:
      return AObject->Clone();
  }
}

// Copies the queued referenced objects into their placeholder numbers.
void FinishImport(TpdfDocument& ADest, TpdfDocument& ASource, TpdfImportMap& AMap,
                  std::vector<std::pair<int32_t, int32_t>>& APending)
{
  while (!APending.empty()) {
    const auto [source, target] = APending.back();
    APending.pop_back();
    ADest.ReplaceObject(target, CopyForImport(ADest, ASource, ASource.GetObject(source), AMap, APending, false, 0));
  }
}

}  // namespace

// --- TpdfPage ----------------------------------------------------------------------------------

TpdfObject* TpdfPage::InheritedValue(QAnyStringView AKey) const
{
  TpdfDict* node = FDict;
  for (int i = 0; i < kMaxInheritChain && node; ++i) {
    TpdfObject* value = PdfDictGet(*FDocument, node, AKey);
    if (!IsAbsent(value)) return value;
    node = PdfDictDict(*FDocument, node, u"Parent");
  }
  return nullptr;
}

TpdfRect TpdfPage::MediaBox() const
{
  TpdfArray* box = PdfAs<TpdfArray>(InheritedValue(u"MediaBox"));
  if (!box || box->Count() < 4) return kDefaultMediaBox;
  double v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = PdfResolveNumber(*FDocument, box->GetItem(i), 0);
    if (!std::isfinite(v[i])) return kDefaultMediaBox;
  }
  const TpdfRect r = TpdfRect::Create(v[0], v[1], v[2], v[3]);
  return r.IsEmpty() ? kDefaultMediaBox : r;
}

TpdfRect TpdfPage::CropBox() const
{
  const TpdfRect media = MediaBox();
  const TpdfArray* box = PdfAs<TpdfArray>(InheritedValue(u"CropBox"));
  if (!box) return media;
  const TpdfRect crop = TpdfRect::FromArray(box, media).Intersect(media);
  return crop.IsEmpty() ? media : crop;
}

int32_t TpdfPage::Rotate() const
{
  const TpdfNumber* n = PdfAs<TpdfNumber>(InheritedValue(u"Rotate"));
  int64_t r = 0;
  if (!n || !FvTryToInt(n->Value(), r, true)) return 0;
  r = (r % 360 + 360) % 360;
  return static_cast<int32_t>(r / 90 * 90);
}

void TpdfPage::SetRotate(int32_t ADegrees)
{
  FDict->PutInt(QStringLiteral("Rotate"), (ADegrees % 360 + 360) % 360 / 90 * 90);
}

double TpdfPage::ViewWidth() const
{
  const TpdfRect crop = CropBox();
  const int32_t r = Rotate();
  return r == 90 || r == 270 ? crop.Height() : crop.Width();
}

double TpdfPage::ViewHeight() const
{
  const TpdfRect crop = CropBox();
  const int32_t r = Rotate();
  return r == 90 || r == 270 ? crop.Width() : crop.Height();
}

TpdfDict* TpdfPage::Resources() const { return PdfResolveDict(*FDocument, InheritedValue(u"Resources")); }

TpdfDict* TpdfPage::ResourcesForWrite()
{
  if (TpdfDict* own = PdfDictDict(*FDocument, FDict, u"Resources")) return own;
  const TpdfDict* inherited = Resources();
  std::unique_ptr<TpdfDict> copy(inherited ? static_cast<TpdfDict*>(inherited->Clone().release()) : new TpdfDict());
  return FDict->Put(QStringLiteral("Resources"), std::move(copy));
}

std::vector<TpdfStream*> TpdfPage::ContentStreams() const
{
  std::vector<TpdfStream*> result;
  TpdfObject* contents = PdfDictGet(*FDocument, FDict, u"Contents");
  if (auto stream = PdfAs<TpdfStream>(contents)) {
    result.push_back(stream);
  } else if (auto array = PdfAs<TpdfArray>(contents)) {
    for (int32_t i = 0; i < array->Count(); ++i)
      if (TpdfStream* s = PdfResolveStream(*FDocument, array->GetItem(i))) result.push_back(s);
  }
  return result;
}

QByteArray TpdfPage::ContentData() const
{
  // Streams a document read on demand hands over for this call only, by object number.
  std::vector<std::pair<int32_t, std::unique_ptr<TpdfStream>>> held;
  auto streamOf = [&](TpdfObject* AEntry) -> TpdfStream* {
    if (const auto* ref = PdfAs<TpdfRef>(AEntry)) {
      for (const auto& [num, stream] : held)
        if (num == ref->Num()) return stream.get();
      if (std::unique_ptr<TpdfStream> once = FDocument->TakeStreamOnce(ref->Num()))
        return held.emplace_back(ref->Num(), std::move(once)).second.get();
    }
    return PdfResolveStream(*FDocument, AEntry);
  };
  std::vector<TpdfStream*> streams;
  TpdfObject* contents = FDict ? FDict->Get(u"Contents") : nullptr;
  if (TpdfStream* stream = streamOf(contents)) {
    streams.push_back(stream);
  } else if (auto array = PdfAs<TpdfArray>(FDocument->Resolve(contents))) {
    for (int32_t i = 0; i < array->Count(); ++i)
      if (TpdfStream* s = streamOf(array->GetItem(i))) streams.push_back(s);
  }

  // A stream the page lists several times is decoded once, and the joined content is bounded
  // like one decoded stream: a small file listing one large stream many times would otherwise
  // demand its size times the count. The size is checked before anything is appended.
  std::vector<std::pair<const TpdfStream*, QByteArray>> decoded;
  QByteArray joined;
  int64_t total = 0;
  for (TpdfStream* stream : streams) {
    auto it = std::find_if(decoded.begin(), decoded.end(), [&](const auto& D) { return D.first == stream; });
    if (it == decoded.end()) {
      decoded.emplace_back(stream, FDocument->StreamData(stream));
      it = decoded.end() - 1;
    }
    const QByteArray& data = it->second;
    total += data.size() + (joined.isEmpty() ? 0 : 1);
    if (total > kPdfMaxDecodedSize)
      throw EpdfError(QStringLiteral("Seiteninhalt zu groß (mehr als %1 MB)").arg(kPdfMaxDecodedSize >> 20));
    if (joined.isEmpty()) {
      joined = data;  // shared, not copied, while it is the only part
    } else {
      joined.append('\n');
      joined.append(data);
    }
  }
  return joined;
}

void TpdfPage::SetContentData(const QByteArray& AData, bool ACompress)
{
  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), AData, ACompress);
  const int32_t num = FDocument->AddObject(std::move(stream));
  FDict->PutRef(QStringLiteral("Contents"), num, 0);
}

void TpdfPage::AddContent(const QByteArray& AData, bool AFront)
{
  const auto newStream = [this](const QByteArray& AStreamData, bool ACompress) {
    auto stream = std::make_unique<TpdfStream>();
    PdfSetStreamData(stream.get(), AStreamData, ACompress);
    return PdfAddRef(*FDocument, std::move(stream));
  };

  // What the old content contributes: a reference to a stream, or the items of an array.
  std::vector<std::unique_ptr<TpdfObject>> old;
  TpdfObject* stored = FDict->Get(u"Contents");
  if (const TpdfRef* ref = PdfAs<TpdfRef>(stored)) {
    TpdfObject* target = FDocument->Resolve(stored);
    if (PdfAs<TpdfStream>(target)) {
      old.push_back(ref->Clone());
    } else if (const TpdfArray* array = PdfAs<TpdfArray>(target)) {
      for (int32_t i = 0; i < array->Count(); ++i) old.push_back(array->GetItem(i)->Clone());
    }
  } else if (const TpdfArray* array = PdfAs<TpdfArray>(stored)) {
    for (int32_t i = 0; i < array->Count(); ++i) old.push_back(array->GetItem(i)->Clone());
  }

  auto contents = std::make_unique<TpdfArray>();
  if (AFront) {
    contents->Add(newStream(AData, true));
    for (auto& item : old) contents->Add(std::move(item));
  } else if (!old.empty()) {
    contents->Add(newStream(QByteArrayLiteral("q\n"), false));
    for (auto& item : old) contents->Add(std::move(item));
    contents->Add(newStream(QByteArrayLiteral("\nQ\n") + AData, true));
  } else {
    contents->Add(newStream(AData, true));
  }
  FDict->Put(QStringLiteral("Contents"), std::move(contents));
}

TpdfArray* TpdfPage::Annotations(bool ACreate)
{
  if (TpdfArray* annots = PdfDictArray(*FDocument, FDict, u"Annots")) return annots;
  if (!ACreate) return nullptr;
  return FDict->Put(QStringLiteral("Annots"), std::make_unique<TpdfArray>());
}

// --- Page list ---------------------------------------------------------------------------------

TpdfDict* TpdfDocument::PagesRoot() { return PdfDictDict(*this, Catalog(), u"Pages"); }

int32_t TpdfDocument::PagesRootNumber()
{
  TpdfDict* catalog = Catalog();
  const TpdfRef* ref = catalog ? PdfAs<TpdfRef>(catalog->Get(u"Pages")) : nullptr;
  return ref ? ref->Num() : -1;
}

void TpdfDocument::WalkPageTree(TpdfObject* ANode, std::unordered_set<const TpdfDict*>& AVisited, int32_t AExpected,
                                TpdfOrphanMap* AOrphans)
{
  // Returns whether the node named a page or a page-tree node that had not been reached yet.
  const std::function<bool(TpdfObject*, int)> walk = [&](TpdfObject* ANode, int ADepth) -> bool {
    if (ADepth > kMaxTreeDepth) {
      FPageTreeDamaged = true;
      return false;
    }
    // The number of the object that holds the node: the last reference of a chain.
    int32_t num = -1;
    TpdfObject* node = ANode;
    for (int step = 0; step < kMaxRefSteps; ++step) {
      const TpdfRef* ref = PdfAs<TpdfRef>(node);
      if (!ref) break;
      num = ref->Num();
      node = GetObject(num);
    }
    TpdfDict* dict = PdfAs<TpdfDict>(node);
    const bool isPage = dict && dict->IsType(u"Page");
    TpdfArray* kids = dict && !isPage ? PdfResolveArray(*this, dict->Get(u"Kids")) : nullptr;
    const bool isNode = kids != nullptr;
    // A kid that names nothing, or an object of another kind (a font, the catalog), is no
    // page; a page-tree node or untyped dictionary without kids is taken for a page.
    const bool otherKind = dict && !isPage && !isNode && dict->Has(u"Type") && !dict->IsType(u"Pages");
    if (!dict || otherKind || !AVisited.insert(dict).second) {
      FPageTreeDamaged = true;
      return false;
    }
    // Kids name their pages and nodes by reference; a direct one is kept but written as an
    // object of its own (it is no sign of lost pages).
    if (num <= 0) FPageTreeDirect = true;

    if (isNode) {
      std::vector<int32_t>* orphans = nullptr;
      if (AOrphans)
        if (auto it = AOrphans->find(dict); it != AOrphans->end()) orphans = &it->second;
      size_t next = 0;
      const auto walkOrphan = [&]() {
        const int32_t n = (*orphans)[next++];
        TpdfRef ref(n, FSlots[n].Kind == xkInUse ? FSlots[n].Gen : 0);
        walk(&ref, ADepth + 1);
      };
      for (int32_t i = 0; kids && i < kids->Count(); ++i)
        if (!walk(kids->GetItem(i), ADepth + 1) && orphans && next < orphans->size()) walkOrphan();
      while (orphans && next < orphans->size()) walkOrphan();
      return true;
    }
    const int32_t gen = num > 0 && FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0;
    auto page = std::make_unique<TpdfPage>(this, dict, num, gen);
    page->FIndex = static_cast<int32_t>(FPages.size());
    FPages.push_back(std::move(page));
    PdfProgress(static_cast<int32_t>(FPages.size()), AExpected);
    return true;
  };
  walk(ANode, 0);
}

TpdfDocument::TpdfOrphanMap TpdfDocument::FindPageOrphans(const std::unordered_set<const TpdfDict*>& AVisited)
{
  TpdfOrphanMap orphans;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    if (FSlots[i].Deleted || (FSlots[i].Kind != xkInUse && FSlots[i].Kind != xkCompressed && !FSlots[i].Obj)) continue;
    TpdfDict* d = PdfAs<TpdfDict>(GetObject(static_cast<int32_t>(i)));
    if (!d || AVisited.count(d) || !(d->IsType(u"Page") || d->IsType(u"Pages"))) continue;
    if (const TpdfDict* parent = PdfDictDict(*this, d, u"Parent")) orphans[parent].push_back(static_cast<int32_t>(i));
  }
  return orphans;
}

void TpdfDocument::LoadPageList()
{
  FPages.clear();
  FPageTreeDamaged = false;
  FPageTreeDirect = false;
  FFlatKids = nullptr;
  TpdfDict* catalog = Catalog();
  if (!catalog) return;
  const TpdfDict* root = PagesRoot();
  const int32_t expected = root ? ToInt32(root->IntValue(u"Count", 0)) : 0;
  std::unordered_set<const TpdfDict*> visited;
  WalkPageTree(catalog->Get(u"Pages"), visited, expected);
  if (root && root->Has(u"Count") && expected != static_cast<int32_t>(FPages.size())) FPageTreeDamaged = true;
  if (root && root->IsType(u"Page")) FPageTreeDamaged = true;  // a page where the root belongs

  // A tree with a kid that names no page, or fewer pages than it counts: page objects whose
  // parent is a node of the tree belong to it. Pages the kids name keep their order; the
  // found ones take the places of broken kids, the rest follow their node's kids.
  if (FPageTreeDamaged && !FPages.empty() && HasOriginalData()) {
    TpdfOrphanMap orphans = FindPageOrphans(visited);
    if (!orphans.empty()) {
      const size_t before = FPages.size();
      FPages.clear();
      visited.clear();
      WalkPageTree(catalog->Get(u"Pages"), visited, expected, &orphans);
      FPageTreeDamaged = true;
      const QString note = FvFormat("Seitenbaum beschädigt: %d Seiten aus den Seitenobjekten ergänzt (Reparatur).",
                                    {static_cast<int64_t>(FPages.size() - std::min(before, FPages.size()))});
      if (FPages.size() > before && !FWarnings.contains(note)) FWarnings.append(note);
    }
  }
  if (FPageTreeDirect) FPageTreeDamaged = true;
  if (FPages.empty()) RecoverPageList();
  // Pages handed out before the list was built stay valid where they are the list's.
  for (auto& page : FPages) {
    auto it = FCountedPages.find(page->FIndex);
    if (it == FCountedPages.end() || it->second->Dict() != page->Dict()) continue;
    page = std::move(it->second);
    FCountedPages.erase(it);
  }
}

void TpdfDocument::RecoverPageList()
{
  // Only for a file read from bytes: a document being built has no page objects to find.
  if (FSlots.size() <= 1 || !HasOriginalData()) return;
  std::unordered_set<const TpdfDict*> visited;
  if (FPageListRecovered) {
    // The list built again (after an edit dropped it): the pages found the first time.
    for (const int32_t num : FRecoveredPages) {
      TpdfRef ref(num, FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0);
      WalkPageTree(&ref, visited, 0);
    }
    FPageTreeDamaged = !FPages.empty();
    return;
  }
  FPageListRecovered = true;
  // A page tree that cannot be read usually means damaged cross-references: the tree is read
  // again after a repair.
  TpdfDict* oldCatalog = Catalog();
  if (!FRepaired && !PdfResolveDict(*this, oldCatalog ? oldCatalog->Get(u"Pages") : nullptr)) {
    Reconstruct();
    if (TpdfDict* catalog = Catalog()) {
      WalkPageTree(catalog->Get(u"Pages"), visited, 0);
      if (!FPages.empty()) return;
      visited.clear();
    }
  }
  // Page objects and the roots of page trees (no parent), in object order.
  std::vector<int32_t> pages, roots;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    if (FSlots[i].Kind != xkInUse && FSlots[i].Kind != xkCompressed && !FSlots[i].Obj) continue;
    const TpdfDict* d = PdfAs<TpdfDict>(GetObject(static_cast<int32_t>(i)));
    if (!d) continue;
    if (d->IsType(u"Page"))
      pages.push_back(static_cast<int32_t>(i));
    else if (d->IsType(u"Pages") && !d->Has(u"Parent"))
      roots.push_back(static_cast<int32_t>(i));
  }
  if (pages.empty()) {
    FWarnings.append(QStringLiteral("Die Datei enthält keine Seite."));
    return;
  }
  // The trees give the order; pages no tree reaches follow in object order.
  for (const int32_t num : roots) {
    TpdfRef ref(num, FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0);
    WalkPageTree(&ref, visited, static_cast<int32_t>(pages.size()));
  }
  for (const int32_t num : pages) {
    TpdfRef ref(num, FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0);
    WalkPageTree(&ref, visited, static_cast<int32_t>(pages.size()));
  }
  for (const auto& page : FPages)
    if (page->FNum > 0) FRecoveredPages.push_back(page->FNum);
  FPageTreeDamaged = true;
  FWarnings.append(FvFormat("Seitenbaum ohne Seiten: %d Seiten aus den Seitenobjekten wiederhergestellt (Reparatur).",
                            {static_cast<int64_t>(FPages.size())}));
}

void TpdfDocument::RepairPageTree()
{
  Pages();
  if (!FPageTreeDamaged || FPages.empty()) return;
  // The tree hangs from a catalog: a Root that names another kind of dictionary (a page, a
  // linearization dictionary) gives way to the file's catalog, or to a new one.
  TpdfDict* catalog = Catalog();
  const bool isCatalog =
      catalog && (catalog->IsType(u"Catalog") || (!catalog->Has(u"Type") && !catalog->Has(u"Linearized")));
  if (!isCatalog) {
    int32_t num = -1;
    for (size_t i = 1; i < FSlots.size() && num < 0; ++i) {
      if (FSlots[i].Deleted || (FSlots[i].Kind != xkInUse && FSlots[i].Kind != xkCompressed && !FSlots[i].Obj)) continue;
      const TpdfDict* d = PdfAs<TpdfDict>(GetObject(static_cast<int32_t>(i)));
      if (d && d != catalog && d->IsType(u"Catalog")) num = static_cast<int32_t>(i);
    }
    if (num < 0) {
      auto fresh = std::make_unique<TpdfDict>();
      fresh->PutName(QStringLiteral("Type"), QStringLiteral("Catalog"));
      num = AddObject(std::move(fresh));
    }
    FTrailer->PutRef(QStringLiteral("Root"), num, FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0);
  }
  FlattenPageTree();
}

const std::vector<std::unique_ptr<TpdfPage>>& TpdfDocument::Pages()
{
  if (FPages.empty()) LoadPageList();
  return FPages;
}

int32_t TpdfDocument::PageCount() { return static_cast<int32_t>(Pages().size()); }

TpdfPage* TpdfDocument::CountedPage(int32_t AIndex, bool AWholeNodes)
{
  if (!AWholeNodes)
    if (auto it = FCountedPages.find(AIndex); it != FCountedPages.end()) return it->second.get();
  TpdfDict* catalog = Catalog();
  if (!catalog || AIndex < 0) return nullptr;
  // A node is trusted when it is typed, reached once, and its kids are references to typed
  // pages and nodes whose counts add up to its own. Kids after the one that holds the page
  // are read only for AWholeNodes: a flat tree of 10,000 pages would otherwise be parsed
  // whole for its first page. Unread, they must at least be references, and few enough to
  // hold at least one page each of what the node's count leaves them.
  const auto countOf = [](const TpdfDict* ANode, int64_t& ACount) {
    const TpdfNumber* n = PdfAs<TpdfNumber>(ANode->Get(u"Count"));
    if (!n || !n->IsInt() || n->IntValue() < 0 || n->IntValue() > std::numeric_limits<int32_t>::max()) return false;
    ACount = n->IntValue();
    return true;
  };
  TpdfDict* node = PdfAs<TpdfDict>(Resolve(catalog->Get(u"Pages")));
  if (!node || !node->IsType(u"Pages") || !PdfAs<TpdfRef>(catalog->Get(u"Pages"))) return nullptr;
  int64_t count = 0;
  if (!countOf(node, count) || AIndex >= count) return nullptr;
  int64_t skip = AIndex;
  std::unordered_set<const TpdfDict*> seen{node};
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    TpdfArray* kids = PdfAs<TpdfArray>(Resolve(node->Get(u"Kids")));
    if (!kids) return nullptr;
    int64_t sum = 0;
    TpdfDict* target = nullptr;
    const TpdfRef* targetRef = nullptr;
    int64_t targetSkip = 0;
    int32_t i = 0;
    for (; i < kids->Count() && (AWholeNodes || !target); ++i) {
      const TpdfRef* ref = PdfAs<TpdfRef>(kids->GetItem(i));
      TpdfDict* kid = ref ? PdfAs<TpdfDict>(GetObject(ref->Num())) : nullptr;
      if (!kid || !seen.insert(kid).second) return nullptr;
      int64_t n = 1;
      if (kid->IsType(u"Pages")) {
        if (!countOf(kid, n) || !kid->Has(u"Kids")) return nullptr;
      } else if (!kid->IsType(u"Page")) {
        return nullptr;
      }
      if (!target && skip < sum + n) {
        target = kid;
        targetRef = ref;
        targetSkip = skip - sum;
      }
      sum += n;
    }
    if (!target) return nullptr;
    const int32_t unread = kids->Count() - i;
    if (unread == 0 ? sum != count : sum + unread > count) return nullptr;
    for (; i < kids->Count(); ++i)
      if (!PdfAs<TpdfRef>(kids->GetItem(i))) return nullptr;
    if (target->IsType(u"Page")) {
      const int32_t num = targetRef->Num();
      const int32_t gen = FSlots[num].Kind == xkInUse ? FSlots[num].Gen : 0;
      auto page = std::make_unique<TpdfPage>(this, target, num, gen);
      page->FIndex = AIndex;
      return FCountedPages.emplace(AIndex, std::move(page)).first->second.get();
    }
    node = target;
    skip = targetSkip;
    countOf(node, count);
  }
  return nullptr;
}

int32_t TpdfDocument::ClaimedPageCount()
{
  if (!FPages.empty()) return -1;
  TpdfDict* catalog = Catalog();
  TpdfDict* root = catalog ? PdfAs<TpdfDict>(Resolve(catalog->Get(u"Pages"))) : nullptr;
  const TpdfNumber* n = root ? PdfAs<TpdfNumber>(root->Get(u"Count")) : nullptr;
  if (!n || !n->IsInt() || n->IntValue() <= 0 || n->IntValue() > ObjectCount()) return -1;
  // The first page through the counts checks the root's kids; a root that fails it (or a
  // list built on the way) gives no guess.
  if (!CountedPage(0, true) || !FPages.empty()) return -1;
  return static_cast<int32_t>(n->IntValue());
}

bool TpdfDocument::ReadPageTreeAhead(int32_t AObjects)
{
  const auto finished = [this] {
    FAhead = TPageTreeAhead{};
    FAhead.Started = true;  // stays done until InvalidatePages
    FAhead.EditCount = ~uint64_t(0);
    return true;
  };
  if (!FPages.empty() || (FAhead.Started && (FAhead.EditCount != FEditCount || FAhead.RepairCount != FRepairCount)))
    return finished();
  int32_t read = 0;
  // The object a kid names at the end of its chain of references; every object read counts.
  const auto follow = [&](TpdfObject* AObject) {
    for (int step = 0; step < kMaxRefSteps; ++step) {
      const TpdfRef* ref = PdfAs<TpdfRef>(AObject);
      if (!ref) break;
      AObject = GetObject(ref->Num());
      ++read;
    }
    return AObject;
  };
  // A node's kids go on the stack; a page (or anything else) ends there.
  const auto enter = [&](TpdfObject* ANode) {
    TpdfDict* dict = PdfAs<TpdfDict>(follow(ANode));
    if (!dict || dict->IsType(u"Page") || FAhead.Stack.size() > size_t(kMaxTreeDepth)) return;
    if (!FAhead.Seen.insert(dict).second) return;
    if (TpdfArray* kids = PdfAs<TpdfArray>(follow(dict->Get(u"Kids")))) FAhead.Stack.emplace_back(kids, 0);
  };
  if (!FAhead.Started) {
    FAhead.Started = true;
    FAhead.EditCount = FEditCount;
    FAhead.RepairCount = FRepairCount;
    TpdfDict* catalog = Catalog();
    ++read;
    if (catalog) enter(catalog->Get(u"Pages"));
  }
  while (!FAhead.Stack.empty() && read < AObjects) {
    auto& [kids, next] = FAhead.Stack.back();
    if (next >= kids->Count()) {
      FAhead.Stack.pop_back();
      continue;
    }
    enter(kids->GetItem(next++));
    if (FAhead.RepairCount != FRepairCount) return finished();
  }
  return FAhead.Stack.empty();
}

TpdfPage* TpdfDocument::GetPage(int32_t AIndex)
{
  if (FPages.empty())
    if (TpdfPage* page = CountedPage(AIndex)) return page;
  const int32_t count = PageCount();
  if (AIndex < 0 || AIndex >= count)
    throw EpdfError(FvFormat("Seite %d gibt es nicht (%d Seiten).", {int64_t(AIndex) + 1, count}));
  return FPages[AIndex].get();
}

// --- Page-tree changes -------------------------------------------------------------------------

void TpdfDocument::FlattenPageTree()
{
  LoadPageList();
  TpdfDict* catalog = Catalog();
  if (!catalog) throw EpdfError(QStringLiteral("PDF-Katalog fehlt."));

  // The root must be a /Pages dictionary of its own object; otherwise a new one takes its place.
  // A direct old tree is kept alive until its pages have been copied out of it.
  std::unique_ptr<TpdfObject> oldDirectTree;
  int32_t rootNum = PagesRootNumber();
  TpdfDict* root = rootNum > 0 ? PdfAs<TpdfDict>(GetObject(rootNum)) : nullptr;
  bool usable = root != nullptr;
  for (const auto& page : FPages)
    if (page->FDict == root) usable = false;  // the root itself is listed as a page
  if (!usable) {
    if (rootNum < 0) oldDirectTree = catalog->Extract(u"Pages");
    auto fresh = std::make_unique<TpdfDict>();
    fresh->PutName(QStringLiteral("Type"), QStringLiteral("Pages"));
    root = fresh.get();
    rootNum = AddObject(std::move(fresh));
    catalog->PutRef(QStringLiteral("Pages"), rootNum, 0);
  }

  // Inherited attributes move into the pages, since the root loses them below.
  for (const auto& page : FPages) {
    for (int k = 0; k < 4; ++k) {
      const QString& key = KeyOf(k);
      if (!IsAbsent(PdfDictGet(*this, page->FDict, key))) continue;
      if (TpdfObject* inherited = page->InheritedValue(key))
        page->FDict->Put(key, inherited->Clone());
      else if (k == 1)
        page->FDict->Put(key, kDefaultMediaBox.ToArray());
    }
  }

  auto kids = std::make_unique<TpdfArray>();
  for (const auto& page : FPages) {
    if (page->FNum < 0) {
      std::unique_ptr<TpdfObject> copy = page->FDict->Clone();
      page->FDict = static_cast<TpdfDict*>(copy.get());
      page->FNum = AddObject(std::move(copy));
      page->FGen = 0;
    }
    kids->Add(std::make_unique<TpdfRef>(page->FNum, page->FGen));
    page->FDict->PutRef(QStringLiteral("Parent"), rootNum, 0);
  }
  const int32_t count = kids->Count();
  root->Put(QStringLiteral("Kids"), std::move(kids));
  root->PutInt(QStringLiteral("Count"), count);
  for (int k = 0; k < 4; ++k) root->Remove(KeyOf(k));
  root->Remove(u"Parent");

  LoadPageList();
  TpdfArray* flat = PdfAs<TpdfArray>(root->Get(u"Kids"));
  if (flat && flat->Count() == static_cast<int32_t>(FPages.size())) FFlatKids = flat;
}

bool TpdfDocument::PageTreeStillFlat()
{
  // The list and the tree were left matching by the last page operation: an insertion may
  // then change both in place instead of walking the whole tree again.
  if (!FFlatKids || static_cast<int32_t>(FPages.size()) != FFlatKids->Count()) return false;
  TpdfDict* root = PagesRoot();
  return root && PdfAs<TpdfArray>(root->Get(u"Kids")) == FFlatKids;
}

TpdfPage* TpdfDocument::InsertPage(int32_t AIndex, const TpdfRect& AMediaBox)
{
  if (!PageTreeStillFlat()) FlattenPageTree();
  if (FMaxPages > 0 && FInsertedPages >= FMaxPages)
    throw EpdfError(FvFormat("Zu viele Seiten: mehr als %d neue Seiten in einem Dokument.", {int64_t(FMaxPages)}));
  const int32_t rootNum = PagesRootNumber();
  TpdfDict* root = PagesRoot();
  TpdfArray* kids = PdfAs<TpdfArray>(root->Get(u"Kids"));
  const int32_t index = AIndex < 0 || AIndex > kids->Count() ? kids->Count() : AIndex;

  auto fresh = std::make_unique<TpdfDict>();
  TpdfDict* dict = fresh.get();
  dict->PutName(QStringLiteral("Type"), QStringLiteral("Page"));
  dict->PutRef(QStringLiteral("Parent"), rootNum, 0);
  dict->Put(QStringLiteral("MediaBox"), AMediaBox.ToArray());
  dict->Put(QStringLiteral("Resources"), std::make_unique<TpdfDict>());
  const int32_t num = AddObject(std::move(fresh));
  kids->Insert(index, std::make_unique<TpdfRef>(num, 0));
  root->PutInt(QStringLiteral("Count"), kids->Count());
  ++FInsertedPages;
  if (kids != FFlatKids) {
    // The tree lists a page twice: the walk decides what the list holds.
    LoadPageList();
    return GetPage(index);
  }

  // The list follows the tree without a new walk; at the end this costs constant time.
  auto page = std::make_unique<TpdfPage>(this, dict, num, 0);
  FPages.insert(FPages.begin() + index, std::move(page));
  for (size_t i = index; i < FPages.size(); ++i) FPages[i]->FIndex = static_cast<int32_t>(i);
  return FPages[index].get();
}

void TpdfDocument::DeletePage(int32_t AIndex)
{
  FlattenPageTree();
  TpdfDict* root = PagesRoot();
  TpdfArray* kids = PdfAs<TpdfArray>(root->Get(u"Kids"));
  if (AIndex < 0 || AIndex >= kids->Count())
    throw EpdfError(FvFormat("Seite %d gibt es nicht.", {int64_t(AIndex) + 1}));
  kids->Delete(AIndex);
  root->PutInt(QStringLiteral("Count"), kids->Count());
  LoadPageList();
}

void TpdfDocument::MovePage(int32_t AFrom, int32_t ATo)
{
  FlattenPageTree();
  TpdfDict* root = PagesRoot();
  TpdfArray* kids = PdfAs<TpdfArray>(root->Get(u"Kids"));
  const int32_t count = kids->Count();
  if (AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count)
    throw EpdfError(QStringLiteral("Seite verschieben: ungültige Position."));
  if (AFrom == ATo) return;
  kids->Insert(ATo, kids->Extract(AFrom));
  LoadPageList();
}

std::unique_ptr<TpdfObject> TpdfDocument::ImportObject(TpdfDocument& ASource, TpdfObject* AObject, TpdfImportMap& AMap)
{
  std::vector<std::pair<int32_t, int32_t>> pending;
  auto copy = CopyForImport(*this, ASource, AObject, AMap, pending, false, 0);
  FinishImport(*this, ASource, AMap, pending);
  return copy;
}

void TpdfDocument::ImportPages(TpdfDocument& ASource, const std::vector<int32_t>& AIndices, int32_t AAt)
{
  FlattenPageTree();

  // Every source page is looked up before anything changes: a bad index leaves the tree as it
  // was. Dictionaries and inherited values stay owned by the source's objects, which outlive
  // its page list (the source may be this document, whose list the copying drops).
  struct TSourcePage {
    TpdfDict* Dict;
    TpdfObject* Inherited[4];
  };
  std::vector<TSourcePage> sources;
  sources.reserve(AIndices.size());
  for (const int32_t index : AIndices) {
    TpdfPage* page = ASource.GetPage(index);
    TSourcePage s{page->Dict(), {}};
    for (int k = 0; k < 4; ++k) s.Inherited[k] = page->InheritedValue(KeyOf(k));
    sources.push_back(s);
  }

  const int32_t rootNum = PagesRootNumber();
  TpdfDict* root = PagesRoot();
  TpdfArray* kids = PdfAs<TpdfArray>(root->Get(u"Kids"));
  const int32_t at = AAt < 0 || AAt > kids->Count() ? kids->Count() : AAt;

  TpdfImportMap map;
  std::vector<std::pair<int32_t, int32_t>> pending;
  int32_t imported = 0;
  for (const TSourcePage& source : sources) {
    auto copy = std::unique_ptr<TpdfDict>(
        static_cast<TpdfDict*>(CopyForImport(*this, ASource, source.Dict, map, pending, true, 0).release()));
    for (int k = 0; k < 4; ++k) {
      const QString& key = KeyOf(k);
      if (!IsAbsent(copy->Get(key)) || !source.Inherited[k]) continue;
      copy->Put(key, CopyForImport(*this, ASource, source.Inherited[k], map, pending, false, 0));
    }
    FinishImport(*this, ASource, map, pending);
    copy->Remove(u"StructParents");
    copy->Remove(u"B");
    copy->PutRef(QStringLiteral("Parent"), rootNum, 0);
    kids->Insert(at + imported, PdfAddRef(*this, std::move(copy)));
    ++imported;
  }
  root->PutInt(QStringLiteral("Count"), kids->Count());
  LoadPageList();
}
