// Writing the in-memory structure tree back into the document's objects.
#include "pdf/structure/Folvane.StructTree.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.NameTree.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

// The parent tree holds one array entry per marked-content id up to the highest one of a page or
// form, the ids no element names as nulls. Pages number their sequences from 0; a damaged or
// hostile file's ids far past them would fill the arrays with gigabytes of nulls. The nulls of
// all arrays together stay within this; content whose id would pass it keeps its element but
// gets no entry.
constexpr int64_t kMaxParentTreeGaps = 1 << 20;

// Working data of one Save run. WriteElement fills the parent lists and object parents; the later
// steps of Save turn them into keys and parent-tree entries.
struct TpdfStructTree::TSaveState {
  // (page << 32 | owner) → element number per MCID, -1 in gaps; ascending keys.
  std::map<int64_t, std::vector<int32_t>> ParentLists;
  // Null entries the lists were grown by, and whether content past their bound was reported (once:
  // a hostile file may hold millions of such ids).
  int64_t Gaps = 0;
  bool GapsReported = false;
  // Annotation or widget number → number of the element that references it.
  std::map<int32_t, int32_t> ObjectParents;
  // Pages, forms and annotations draw their keys from the same number space, so one set covers
  // them all.
  std::unordered_set<int32_t> KeysInUse;
  // Next candidate for a new key; chooseKey moves it up.
  int64_t Counter = 0;
  std::vector<std::pair<QString, int32_t>> Ids;
  // Ordered by key, because a number tree must list its keys in ascending order.
  std::map<int32_t, std::unique_ptr<TpdfObject>> Nums;
};

namespace {

// An existing StructParents/StructParent value, or -1 when it is none a key can keep.
int32_t ExistingKey(TpdfDocument& ADoc, TpdfDict* ADict, const QString& AName)
{
  const auto* n = PdfAs<TpdfNumber>(PdfDictGet(ADoc, ADict, AName));
  int32_t v = -1;
  // The largest integer is refused so that key + 1, from which new keys are counted, still fits 32
  // bits.
  if (!n || !FvTryToInt(n->Value(), v) || v < 0 || v >= std::numeric_limits<int32_t>::max()) return -1;
  return v;
}

}  // namespace

// Updates the element's dictionary in place, so entries not named here survive. The element, its
// parent and its kids must already have object numbers, since they are written as references. As a
// side effect it records in the state which element owns each piece of content and each object.
void TpdfStructTree::WriteElement(TpdfStructElement* AElement, TSaveState& AState)
{
  TpdfDocument& doc = *FDocument;
  auto* d = PdfAs<TpdfDict>(doc.GetObject(AElement->FNum));
  if (!d) return;
  d->PutName(QStringLiteral("Type"), QStringLiteral("StructElem"));
  d->PutName(QStringLiteral("S"), AElement->FStructType);
  const TpdfStructElement* parent = AElement->FParent;
  // The root is not written as an element; its number is kept separately in FRootNum.
  d->PutRef(QStringLiteral("P"), parent->IsRoot() ? FRootNum : parent->FNum, 0);

  const int32_t pageCount = doc.PageCount();
  int32_t page = -1;
  // The page of the first content or object kid becomes the element's page, because the short form
  // of K below depends on it. The stored page serves only when no such kid has one.
  for (const auto& k : AElement->FKids)
    if (k->FKind != skElement && k->FPageIndex >= 0) {
      page = k->FPageIndex;
      break;
    }
  if (page < 0 && AElement->FPageIndex >= 0 && AElement->FPageIndex < pageCount) page = AElement->FPageIndex;
  AElement->FPageIndex = page;
  const auto pageRef = [&](int32_t AIndex) -> std::unique_ptr<TpdfRef> {
    if (AIndex < 0 || AIndex >= pageCount) return nullptr;
    const TpdfPage* p = doc.GetPage(AIndex);
    // A page without an object number of its own cannot be referenced; the Pg entry is then left
    // out.
    return p->Num() > 0 ? std::make_unique<TpdfRef>(p->Num(), p->Gen()) : nullptr;
  };
  if (auto r = pageRef(page))
    d->Put(QStringLiteral("Pg"), std::move(r));
  else
    d->Remove(u"Pg");

  // Title, expansion, language and ID disappear when empty. Alt and ActualText go by their own
  // flags, so a deliberately empty one is still written.
  const auto putText = [&](const QString& AKey, const QString& AValue, bool AKeep) {
    if (AKeep)
      d->PutText(AKey, AValue);
    else
      d->Remove(AKey);
  };
  putText(QStringLiteral("T"), AElement->FTitle, !AElement->FTitle.isEmpty());
  putText(QStringLiteral("E"), AElement->FExpansion, !AElement->FExpansion.isEmpty());
  putText(QStringLiteral("Lang"), AElement->FLang, !AElement->FLang.isEmpty());
  putText(QStringLiteral("ID"), AElement->FId, !AElement->FId.isEmpty());
  putText(QStringLiteral("Alt"), AElement->FAlt, AElement->FHasAlt);
  putText(QStringLiteral("ActualText"), AElement->FActualText, AElement->FHasActualText);

  if (AElement->FNamespace.isEmpty()) {
    d->Remove(u"NS");
  } else {
    // The first element of a namespace creates its object; later ones find the number here and
    // share it.
    int32_t num = FNamespaceNums.value(AElement->FNamespace, 0);
    if (num <= 0) {
      auto ns = std::make_unique<TpdfDict>();
      ns->PutName(QStringLiteral("Type"), QStringLiteral("Namespace"));
      ns->PutText(QStringLiteral("NS"), AElement->FNamespace);
      // Taken before the move: the document owns the dictionary afterwards, and FNamespaces keeps
      // only this pointer.
      TpdfDict* nsDict = ns.get();
      num = doc.AddObject(std::move(ns));
      auto* root = PdfAs<TpdfDict>(doc.GetObject(FRootNum));
      TpdfArray* spaces = root ? PdfDictArray(doc, root, u"Namespaces") : nullptr;
      if (root && !spaces) spaces = root->Put(QStringLiteral("Namespaces"), std::make_unique<TpdfArray>());
      if (spaces) spaces->Add(std::make_unique<TpdfRef>(num, 0));
      FNamespaces.insert(AElement->FNamespace, nsDict);
      FNamespaceNums.insert(AElement->FNamespace, num);
    }
    d->PutRef(QStringLiteral("NS"), num, 0);
  }

  auto items = std::make_unique<TpdfArray>();
  for (const auto& k : AElement->FKids) {
    switch (k->FKind) {
    case skElement:
      items->Add(std::make_unique<TpdfRef>(k->FElement->FNum, 0));
      break;
    case skContent:
      // A bare number means content of the page's own stream on the element's Pg page. If that is
      // page 3, id 5 on page 3 is written as 5, but id 5 on page 4 or inside a form needs an MCR
      // dictionary.
      if (k->FOwner == 0 && k->FPageIndex == page) {
        items->AddInt(k->FMcid);
      } else {
        auto mcr = std::make_unique<TpdfDict>();
        mcr->PutName(QStringLiteral("Type"), QStringLiteral("MCR"));
        if (auto r = pageRef(k->FPageIndex)) mcr->Put(QStringLiteral("Pg"), std::move(r));
        if (k->FOwner > 0) mcr->PutRef(QStringLiteral("Stm"), k->FOwner, 0);
        mcr->PutInt(QStringLiteral("MCID"), k->FMcid);
        items->Add(std::move(mcr));
      }
      if (k->FPageIndex >= 0 && k->FMcid >= 0) {
        const int64_t key = (int64_t(k->FPageIndex) << 32) | int64_t(uint32_t(k->FOwner));
        // Looked up with find, so an id that is refused below does not leave an empty list behind.
        const auto found = AState.ParentLists.find(key);
        const int64_t size = found == AState.ParentLists.end() ? 0 : int64_t(found->second.size());
        // With 3 entries in the list and id 7, the ids 3 to 6 become gaps: 4 are counted and the
        // list grows to 8. An id that falls inside the list costs nothing.
        const int64_t gaps = std::max<int64_t>(0, int64_t(k->FMcid) - size);
        if (AState.Gaps + gaps > kMaxParentTreeGaps) {
          if (!std::exchange(AState.GapsReported, true))
            FWarnings.append(FvFormat("Kennung %d des markierten Inhalts zu groß: nicht im Elternbaum.", {k->FMcid}));
        } else {
          AState.Gaps += gaps;
          std::vector<int32_t>& list = AState.ParentLists[key];
          if (list.size() <= size_t(k->FMcid)) list.resize(size_t(k->FMcid) + 1, -1);
          // If two elements name the same id, the one written last owns the entry.
          list[size_t(k->FMcid)] = AElement->FNum;
        }
      }
      break;
    case skObject: {
      auto objr = std::make_unique<TpdfDict>();
      objr->PutName(QStringLiteral("Type"), QStringLiteral("OBJR"));
      if (auto r = pageRef(k->FPageIndex)) objr->Put(QStringLiteral("Pg"), std::move(r));
      objr->PutRef(QStringLiteral("Obj"), k->FObjNum, 0);
      items->Add(std::move(objr));
      // One parent per object; here too the last element written wins.
      AState.ObjectParents[k->FObjNum] = AElement->FNum;
      break;
    }
    }
  }
  // A single kid is stored directly, without an array around it; an element without kids has no K
  // at all.
  if (items->Count() == 0)
    d->Remove(u"K");
  else if (items->Count() == 1)
    d->Put(QStringLiteral("K"), items->Extract(0));
  else
    d->Put(QStringLiteral("K"), std::move(items));
}

// Runs in a fixed order: the root and all element objects need numbers before anything refers to
// them, the element dictionaries yield the parent lists, and keys are given out only when all
// lists are complete. A missing catalog raises before anything is changed.
void TpdfStructTree::Save()
{
  TpdfDocument& doc = *FDocument;
  TpdfDict* catalog = doc.Catalog();
  if (!catalog) throw EpdfError(QStringLiteral("Das Dokument hat keinen Katalog."));

  // 1. The root dictionary as an object of its own.
  TpdfObject* entry = catalog->Get(u"StructTreeRoot");
  const auto* rootRef = PdfAs<TpdfRef>(entry);
  // A referenced root dictionary is reused. One stored directly in the catalog is moved into an
  // object of its own, keeping its entries; anything else is replaced by an empty dictionary.
  if (rootRef && PdfAs<TpdfDict>(doc.Resolve(const_cast<TpdfRef*>(rootRef)))) {
    FRootNum = rootRef->Num();
  } else {
    std::unique_ptr<TpdfObject> moved;
    if (PdfAs<TpdfDict>(entry)) moved = catalog->Extract(u"StructTreeRoot");
    if (!moved) moved = std::make_unique<TpdfDict>();
    FRootNum = doc.AddObject(std::move(moved));
    catalog->PutRef(QStringLiteral("StructTreeRoot"), FRootNum, 0);
  }
  auto* root = PdfAs<TpdfDict>(doc.GetObject(FRootNum));
  root->PutName(QStringLiteral("Type"), QStringLiteral("StructTreeRoot"));
  FExisted = true;

  // 2. Objects of removed elements.
  for (int32_t num : FDeleted)
    if (num > 0 && num != FRootNum && doc.GetObject(num)) doc.DeleteObject(num);
  // Emptied so that a second Save does not delete the same numbers again.
  FDeleted.clear();

  // 3. Every element gets an object.
  const std::vector<TpdfStructElement*> all = AllElements();
  // A pass of its own, before any dictionary is written: parents and kids refer to each other by
  // number in both directions.
  for (TpdfStructElement* e : all) {
    // A number that no longer leads to a dictionary is given up, and the element gets a new
    // object.
    if (e->FNum > 0 && !PdfAs<TpdfDict>(doc.GetObject(e->FNum))) e->FNum = -1;
    if (e->FNum <= 0) {
      // The template serves as the starting dictionary and is consumed; later saves find the
      // element by its number.
      std::unique_ptr<TpdfObject> d = std::move(e->FTemplate);
      if (!d) d = std::make_unique<TpdfDict>();
      e->FNum = doc.AddObject(std::move(d));
    }
  }

  // 4. Element dictionaries.
  TSaveState state;
  for (TpdfStructElement* e : all) {
    WriteElement(e, state);
    if (!e->FId.isEmpty()) state.Ids.emplace_back(e->FId, e->FNum);
  }

  // 5. Root K.
  auto kids = std::make_unique<TpdfArray>();
  for (const TpdfStructElement* e : FRoot->Elements()) kids->Add(std::make_unique<TpdfRef>(e->FNum, 0));
  if (kids->Count() == 0)
    root->Remove(u"K");
  else if (kids->Count() == 1)
    root->Put(QStringLiteral("K"), kids->Extract(0));
  else
    root->Put(QStringLiteral("K"), std::move(kids));

  // 6. Pages that already carry StructParents keep a parent-tree entry.
  const int32_t pageCount = doc.PageCount();
  // Even without tagged content such a page gets an empty list. Its key is thereby reserved;
  // otherwise a new owner could receive the same key and the page would point at a foreign entry.
  for (int32_t i = 0; i < pageCount; ++i)
    if (doc.GetPage(i)->Dict()->Has(u"StructParents")) state.ParentLists.try_emplace(int64_t(i) << 32);

  // 7. Owners of the parent lists.
  const auto ownerOf = [&](int64_t AKey) -> TpdfDict* {
    // Undoes the packing of the list keys: page in the upper half, owner in the lower, where 0
    // stands for the page itself. Null means there is no dictionary to carry a key, and the list
    // is then passed over.
    const int32_t page = int32_t(AKey >> 32);
    const int32_t owner = int32_t(uint32_t(AKey & 0xFFFFFFFF));
    if (owner == 0) return page < pageCount ? doc.GetPage(page)->Dict() : nullptr;
    auto* s = PdfAs<TpdfStream>(doc.GetObject(owner));
    return s ? s->Dict() : nullptr;
  };

  // 8. New keys start above every existing one of the owners involved.
  for (const auto& [key, list] : state.ParentLists)
    if (TpdfDict* d = ownerOf(key)) state.Counter = std::max<int64_t>(state.Counter, ExistingKey(doc, d, QStringLiteral("StructParents")) + 1);
  // Annotations are counted before the pages choose, or a page could take a key that an annotation
  // still holds. With existing keys 0, 1 and 7 the counter starts at 8; an owner without a key
  // adds nothing.
  for (const auto& [obj, element] : state.ObjectParents)
    if (auto* d = PdfAs<TpdfDict>(doc.GetObject(obj)))
      state.Counter = std::max<int64_t>(state.Counter, ExistingKey(doc, d, QStringLiteral("StructParent")) + 1);

  // Keeps the owner's existing key unless another owner has claimed it in this run. If two pages
  // both carry 3, the first keeps it and the second gets a new one, written into its dictionary.
  const auto chooseKey = [&](TpdfDict* D, const QString& AName) -> int32_t {
    const int32_t existing = ExistingKey(doc, D, AName);
    if (existing >= 0 && state.KeysInUse.insert(existing).second) return existing;
    while (state.KeysInUse.count(int32_t(state.Counter))) ++state.Counter;
    const int32_t key = int32_t(state.Counter);
    state.KeysInUse.insert(key);
    D->PutInt(AName, key);
    ++state.Counter;
    return key;
  };

  // 9. Pages and form streams first.
  std::vector<std::pair<int32_t, const std::vector<int32_t>*>> chosen;
  // Going first, pages and forms keep their key when an annotation carries the same one. The
  // stored pointers stay valid because the map is not changed any more.
  for (const auto& [key, list] : state.ParentLists)
    if (TpdfDict* d = ownerOf(key)) chosen.emplace_back(chooseKey(d, QStringLiteral("StructParents")), &list);
  // 10. Then annotations and widgets.
  for (const auto& [obj, element] : state.ObjectParents)
    if (auto* d = PdfAs<TpdfDict>(doc.GetObject(obj)))
      state.Nums[chooseKey(d, QStringLiteral("StructParent"))] = std::make_unique<TpdfRef>(element, 0);
  // 11. One array per parent list.
  for (const auto& [key, list] : chosen) {
    auto arr = std::make_unique<TpdfArray>();
    // The position in the array is the marked-content id, so gaps must be written out: 12, -1, 15
    // becomes a reference to 12, a null and a reference to 15.
    for (int32_t num : *list) {
      if (num < 1)
        arr->Add(std::make_unique<TpdfNull>());
      else
        arr->Add(std::make_unique<TpdfRef>(num, 0));
    }
    state.Nums[key] = PdfAddRef(doc, std::move(arr));
  }

  // 12. The parent tree.
  auto parentTree = std::make_unique<TpdfDict>();
  // One flat array of alternating keys and values, with no intermediate nodes. A value is an array
  // for a page or form and a single element reference for an annotation.
  auto* nums = parentTree->Put(QStringLiteral("Nums"), std::make_unique<TpdfArray>());
  for (auto& [key, value] : state.Nums) {
    nums->AddInt(key);
    nums->Add(std::move(value));
  }
  root->Put(QStringLiteral("ParentTree"), PdfAddRef(doc, std::move(parentTree)));

  // 13. Next key.
  int32_t maxKey = -1;
  // The set is unordered, hence the scan. With 7 as the highest key the next one is 8; with no
  // keys it is 0.
  for (int32_t k : state.KeysInUse) maxKey = std::max(maxKey, k);
  root->PutInt(QStringLiteral("ParentTreeNextKey"), int64_t(maxKey) + 1);

  // 14. IDs.
  if (state.Ids.empty()) {
    root->Remove(u"IDTree");
  } else {
    std::vector<QByteArray> keys;
    std::vector<std::unique_ptr<TpdfObject>> values;
    // Keys and values are filled in step, so equal positions belong together. The keys are the
    // encoded bytes, not the QString.
    for (const auto& [id, num] : state.Ids) {
      keys.push_back(PdfEncodeText(id));
      values.push_back(std::make_unique<TpdfRef>(num, 0));
    }
    root->Put(QStringLiteral("IDTree"), PdfBuildNameTree(keys, std::move(values)));
  }

  // 15. Role map.
  if (FRoleMap.empty()) {
    root->Remove(u"RoleMap");
  } else {
    auto roles = std::make_unique<TpdfDict>();
    for (const auto& [from, to] : FRoleMap) roles->PutName(from, to);
    root->Put(QStringLiteral("RoleMap"), std::move(roles));
  }

  // 16. A tree without elements does not make the file tagged.
  if (!all.empty()) {
    // An existing MarkInfo is extended, not replaced, so its other entries remain.
    TpdfDict* markInfo = PdfDictDict(doc, catalog, u"MarkInfo");
    if (!markInfo) markInfo = catalog->Put(QStringLiteral("MarkInfo"), std::make_unique<TpdfDict>());
    markInfo->PutBool(QStringLiteral("Marked"), true);
  }
  doc.NoteEdit();
}
