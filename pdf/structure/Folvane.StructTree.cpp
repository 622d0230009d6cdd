/*
 * Builds an in-memory tree from the structure dictionaries of a PDF and lets callers navigate and
 * edit it. The tree's constructor makes the root and runs Load, which maps page objects to
 * indexes, reads role maps and namespaces, then descends through ReadKids, ReadKid and
 * ReadEntries. Edits rearrange the kid lists of the elements, while shared records stay in the
 * tree: object numbers of removed elements go to FDeleted, the highest marked-content numbers to
 * FMaxMcid. An element that has no object number yet keeps its dictionary entries in a template
 * instead.
 */
#include "pdf/structure/Folvane.StructTree.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.Internal.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace {

const QSet<QString>& Pdf17Types()
{
  static const QSet<QString> types{
      QStringLiteral("Document"), QStringLiteral("Part"),    QStringLiteral("Art"),      QStringLiteral("Sect"),     QStringLiteral("Div"),     QStringLiteral("BlockQuote"), QStringLiteral("Caption"),
      QStringLiteral("TOC"),      QStringLiteral("TOCI"),    QStringLiteral("Index"),    QStringLiteral("NonStruct"), QStringLiteral("Private"), QStringLiteral("P"),          QStringLiteral("H"),
      QStringLiteral("H1"),       QStringLiteral("H2"),      QStringLiteral("H3"),       QStringLiteral("H4"),       QStringLiteral("H5"),      QStringLiteral("H6"),         QStringLiteral("L"),
      QStringLiteral("LI"),       QStringLiteral("Lbl"),     QStringLiteral("LBody"),    QStringLiteral("Table"),    QStringLiteral("TR"),      QStringLiteral("TH"),         QStringLiteral("TD"),
      QStringLiteral("THead"),    QStringLiteral("TBody"),   QStringLiteral("TFoot"),    QStringLiteral("Span"),     QStringLiteral("Quote"),   QStringLiteral("Note"),       QStringLiteral("Reference"),
      QStringLiteral("BibEntry"), QStringLiteral("Code"),    QStringLiteral("Link"),     QStringLiteral("Annot"),    QStringLiteral("Ruby"),    QStringLiteral("RB"),         QStringLiteral("RT"),
      QStringLiteral("RP"),       QStringLiteral("Warichu"), QStringLiteral("WT"),       QStringLiteral("WP"),       QStringLiteral("Figure"),  QStringLiteral("Formula"),    QStringLiteral("Form")};
  return types;
}

const QSet<QString>& Pdf20Types()
{
  static const QSet<QString> types{
      QStringLiteral("Document"), QStringLiteral("DocumentFragment"), QStringLiteral("Part"),  QStringLiteral("Sect"),    QStringLiteral("Div"),    QStringLiteral("Aside"),   QStringLiteral("NonStruct"),
      QStringLiteral("P"),        QStringLiteral("H"),                QStringLiteral("Title"), QStringLiteral("FENote"),  QStringLiteral("Sub"),    QStringLiteral("Lbl"),     QStringLiteral("Span"),
      QStringLiteral("Em"),       QStringLiteral("Strong"),           QStringLiteral("Link"),  QStringLiteral("Annot"),   QStringLiteral("Form"),   QStringLiteral("Ruby"),    QStringLiteral("RB"),
      QStringLiteral("RT"),       QStringLiteral("RP"),               QStringLiteral("Warichu"), QStringLiteral("WT"),    QStringLiteral("WP"),     QStringLiteral("L"),       QStringLiteral("LI"),
      QStringLiteral("LBody"),    QStringLiteral("Table"),            QStringLiteral("TR"),    QStringLiteral("TH"),      QStringLiteral("TD"),     QStringLiteral("THead"),   QStringLiteral("TBody"),
      QStringLiteral("TFoot"),    QStringLiteral("Caption"),          QStringLiteral("Figure"), QStringLiteral("Formula"), QStringLiteral("Artifact")};
  return types;
}

// "H" followed by decimal digits, the first not 0.
bool IsPdf20Heading(const QString& AName)
{
  // "H" alone fails on the length here and is accepted through the type set instead. "H7" and
  // "H12" pass, "H0" and "H01" do not.
  if (AName.size() < 2 || AName[0] != u'H' || AName[1] == u'0') return false;
  for (qsizetype i = 1; i < AName.size(); ++i)
    if (AName[i] < u'0' || AName[i] > u'9') return false;
  return true;
}

bool IsPdf20Type(const QString& AName) { return Pdf20Types().contains(AName) || IsPdf20Heading(AName); }

// The default covers two cases: the object is no number, or FvTryToInt refuses its value.
int32_t TruncNumber(const TpdfObject* AObject, int32_t ADefault)
{
  int32_t v = 0;
  if (const auto* n = PdfAs<TpdfNumber>(AObject); n && FvTryToInt(n->Value(), v)) return v;
  return ADefault;
}

// A direct or absent object gives 0, which the kids also use for "no owner stream".
int32_t RefNum(const TpdfObject* AObject)
{
  const auto* r = PdfAs<TpdfRef>(AObject);
  return r ? r->Num() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------- kid and element

TpdfStructKid::TpdfStructKid(TpdfStructKidKind AKind, std::unique_ptr<TpdfStructElement> AElement, int32_t APageIndex,
                             int32_t AMcid, int32_t AOwner, int32_t AObjNum)
    : FKind(AKind), FElement(std::move(AElement)), FPageIndex(APageIndex), FMcid(AMcid), FOwner(AOwner), FObjNum(AObjNum)
{
}

// Defined here because TpdfStructElement is still incomplete where the header declares the kid,
// and unique_ptr needs the full type to delete it.
TpdfStructKid::~TpdfStructKid() = default;

// The canvas's view of an element: the same element, with AddContent's kid dropped.
class TpdfStructElement::TTagTarget final : public IpdfStructElement {
public:
  explicit TTagTarget(TpdfStructElement* AElement) : FElement(AElement) {}
  IpdfStructTree* Tree() const override { return FElement->Tree(); }
  QString StructType() const override { return FElement->StructType(); }
  bool IsRoot() const override { return FElement->IsRoot(); }
  void AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex) override
  {
    FElement->AddContent(APageIndex, AMcid, AOwner, AIndex);
  }

private:
  // Borrowed back pointer. The element owns this target, so the pointer stays valid for the
  // target's whole life.
  TpdfStructElement* FElement;
};

TpdfStructElement::TpdfStructElement(TpdfStructTree* ATree) : FTree(ATree) {}

TpdfStructElement::~TpdfStructElement()
{
  // Free deep subtrees without deep recursion: move the grandchildren up first.
  std::vector<std::unique_ptr<TpdfStructKid>> pending = std::move(FKids);
  while (!pending.empty()) {
    std::unique_ptr<TpdfStructKid> kid = std::move(pending.back());
    pending.pop_back();
    if (!kid || !kid->FElement) continue;
    for (auto& k : kid->FElement->FKids) pending.push_back(std::move(k));
    // The element now has no kids, so its own destructor, run when kid leaves scope, ends at once.
    // The nesting depth therefore costs heap space in pending, not call stack.
    kid->FElement->FKids.clear();
  }
}

// Created on first use and then reused, so repeated calls return the same pointer.
IpdfStructElement* TpdfStructElement::TagTarget()
{
  if (!FTagTarget) FTagTarget = std::make_unique<TTagTarget>(this);
  return FTagTarget.get();
}

TpdfStructKid* TpdfStructElement::GetKid(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= KidCount())
    throw EArgumentOutOfRange(FvFormat("Listenindex außerhalb des gültigen Bereichs (%d).", {AIndex}));
  return FKids[size_t(AIndex)].get();
}

bool TpdfStructElement::IsRoot() const { return FTree && FTree->Root() == this; }

QString TpdfStructElement::StandardType() const
{
  if (IsRoot()) return QString();
  return FTree->StandardTypeOf(FStructType, FNamespace);
}

// Finds the position by a linear search for this very pointer, so the cost grows with the number
// of siblings. The result is -1 for the root and holds only until the parent's list changes.
int32_t TpdfStructElement::IndexInParent() const
{
  if (!FParent) return -1;
  for (int32_t i = 0; i < FParent->KidCount(); ++i)
    if (FParent->FKids[size_t(i)]->FElement.get() == this) return i;
  return -1;
}

// An element does not count as its own ancestor, which is why MoveTo tests that case separately.
bool TpdfStructElement::IsAncestorOf(const TpdfStructElement* AElement) const
{
  if (!AElement) return false;
  for (const TpdfStructElement* p = AElement->FParent; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

std::vector<TpdfStructElement*> TpdfStructElement::Elements() const
{
  std::vector<TpdfStructElement*> result;
  for (const auto& k : FKids)
    if (k->FElement) result.push_back(k->FElement.get());
  return result;
}

// Walks the subtree with an explicit stack. The elements' own page indexes are not counted, and
// kids with a negative page are skipped.
std::vector<int32_t> TpdfStructElement::Pages() const
{
  std::vector<int32_t> pages;
  std::vector<const TpdfStructElement*> stack{this};
  while (!stack.empty()) {
    const TpdfStructElement* e = stack.back();
    stack.pop_back();
    for (const auto& k : e->FKids) {
      if (k->FElement)
        stack.push_back(k->FElement.get());
      else if (k->FPageIndex >= 0)
        pages.push_back(k->FPageIndex);
    }
  }
  // std::unique drops only adjacent duplicates, so the sort must come first: 3, 1, 3 becomes 1, 3,
  // 3 and then 1, 3.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

int32_t TpdfStructElement::Depth() const
{
  int32_t d = 0;
  for (const TpdfStructElement* p = FParent; p; p = p->FParent) ++d;
  return d;
}

// Changes the list only. For an element kid the caller must set FParent itself, as AddElement,
// MoveTo and Remove do.
void TpdfStructElement::InsertKid(std::unique_ptr<TpdfStructKid> AKid, int32_t AIndex)
{
  if (AIndex < 0 || AIndex > KidCount()) AIndex = KidCount();
  FKids.insert(FKids.begin() + AIndex, std::move(AKid));
}

// Does not check the index: callers pass a position they have just found, or 0 on a list that is
// not empty. A taken element still has its old FParent until the caller changes it.
std::unique_ptr<TpdfStructKid> TpdfStructElement::TakeKid(int32_t AIndex)
{
  std::unique_ptr<TpdfStructKid> kid = std::move(FKids[size_t(AIndex)]);
  FKids.erase(FKids.begin() + AIndex);
  return kid;
}

// The new element keeps FNum at -1, so SetAttribute collects its attributes in the template. The
// returned pointer is borrowed; the kid inserted here owns the element.
TpdfStructElement* TpdfStructElement::AddElement(const QString& AType, int32_t AIndex)
{
  auto e = std::make_unique<TpdfStructElement>(FTree);
  e->FParent = this;
  e->FStructType = AType;
  TpdfStructElement* result = e.get();
  InsertKid(std::make_unique<TpdfStructKid>(skElement, std::move(e), -1, -1, 0, 0), AIndex);
  return result;
}

TpdfStructKid* TpdfStructElement::AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int32_t AIndex)
{
  if (IsRoot()) throw EpdfError(QStringLiteral("Inhalte gehören unter ein Strukturelement, nicht unter die Wurzel."));
  auto kid = std::make_unique<TpdfStructKid>(skContent, nullptr, APageIndex, AMcid, AOwner, 0);
  TpdfStructKid* result = kid.get();
  InsertKid(std::move(kid), AIndex);
  // Keeps the highest number for this page and owner current, in the same record that loading
  // fills.
  FTree->NoteMcid(APageIndex, AOwner, AMcid);
  // The first content gives an element without a page its page. Later content on other pages
  // leaves it alone, since each kid stores its own page index.
  if (FPageIndex < 0) FPageIndex = APageIndex;
  return result;
}

TpdfStructKid* TpdfStructElement::AddObject(int32_t APageIndex, int32_t AObjNum, int32_t AIndex)
{
  if (IsRoot()) throw EpdfError(QStringLiteral("Objekte gehören unter ein Strukturelement, nicht unter die Wurzel."));
  auto kid = std::make_unique<TpdfStructKid>(skObject, nullptr, APageIndex, -1, 0, AObjNum);
  TpdfStructKid* result = kid.get();
  InsertKid(std::move(kid), AIndex);
  if (FPageIndex < 0) FPageIndex = APageIndex;
  return result;
}

void TpdfStructElement::DeleteKid(int32_t AIndex)
{
  TpdfStructKid* kid = GetKid(AIndex);
  if (kid->FElement) {
    // Going through Remove puts the object numbers of the whole subtree into FDeleted, which a
    // plain erase would miss. It also frees kid, so nothing may use that pointer afterwards.
    kid->FElement->Remove(false);
    return;
  }
  FKids.erase(FKids.begin() + AIndex);
}

void TpdfStructElement::MoveTo(TpdfStructElement* ANewParent, int32_t AIndex)
{
  // Moving an element into itself or its own subtree would cut that branch off from the root as an
  // ownership cycle. These tests, and the one for a missing parent, run before the first change,
  // so a refused move leaves the tree as it was.
  if (IsRoot() || !ANewParent || ANewParent == this || IsAncestorOf(ANewParent) || ANewParent->FTree != FTree)
    throw EpdfError(QStringLiteral("Ungültiges Ziel für das Strukturelement."));
  TpdfStructElement* old = FParent;
  const int32_t i = IndexInParent();
  if (!old || i < 0) throw EpdfError(QStringLiteral("Ungültiges Ziel für das Strukturelement."));
  std::unique_ptr<TpdfStructKid> kid = old->TakeKid(i);
  // AIndex counts positions before the element was taken out. With kids a, b, c, d, moving a to
  // index 2 leaves b, c, d and lowers the index to 1, giving b, a, c, d: still in front of c, as
  // asked. A negative index is not touched and still appends.
  if (ANewParent == old && i < AIndex) --AIndex;
  FParent = ANewParent;
  ANewParent->InsertKid(std::move(kid), AIndex);
}

// Appends the numbers of this element and its descendants. Elements without an object in the
// document have no positive FNum and add nothing.
void TpdfStructElement::CollectNums(std::vector<int32_t>& ANums) const
{
  std::vector<const TpdfStructElement*> stack{this};
  while (!stack.empty()) {
    const TpdfStructElement* e = stack.back();
    stack.pop_back();
    if (e->FNum > 0) ANums.push_back(e->FNum);
    for (const auto& k : e->FKids)
      if (k->FElement) stack.push_back(k->FElement.get());
  }
}

void TpdfStructElement::Remove(bool AKeepChildren)
{
  if (IsRoot()) throw EpdfError(QStringLiteral("Die Wurzel kann nicht entfernt werden."));
  TpdfStructElement* parent = FParent;
  const int32_t i = IndexInParent();
  // A detached element is left alone silently, whereas MoveTo raises for it.
  if (!parent || i < 0) return;
  if (AKeepChildren) {
    // Counts the kids really handed over, so that dropped content leaves no gap in the target
    // positions. Take parent x, e, y, where e holds a and b and i is 1: a goes to 2 and b to 3,
    // giving x, e, a, b, y. Erasing position 1 then leaves x, a, b, y, with the order kept.
    int32_t kept = 0;
    while (!FKids.empty()) {
      std::unique_ptr<TpdfStructKid> kid = TakeKid(0);
      if (kid->FElement)
        kid->FElement->FParent = parent;
      else if (parent->IsRoot())
        continue;  // content never hangs under the root
      parent->InsertKid(std::move(kid), i + 1 + kept);
      ++kept;
    }
    // Only this element's own number is recorded, because its child elements live on under the
    // parent.
    if (FNum > 0) FTree->FDeleted.push_back(FNum);
  } else {
    CollectNums(FTree->FDeleted);
  }
  // This destroys the element the method is running on, so no member may be used after it.
  // Position i is still right because the kept kids were inserted behind it.
  parent->FKids.erase(parent->FKids.begin() + i);
}

void TpdfStructElement::SetAttribute(const QString& AOwner, const QString& AKey, std::unique_ptr<TpdfObject> AValue)
{
  TpdfDocument& doc = *FTree->Document();
  TpdfDict* target = nullptr;
  // Without an object number the attribute goes into the template, otherwise straight into the
  // live dictionary in the document.
  if (FNum <= 0) {
    if (!FTemplate) FTemplate = std::make_unique<TpdfDict>();
    target = FTemplate.get();
  } else {
    target = PdfAs<TpdfDict>(doc.GetObject(FNum));
  }
  // The object behind FNum is not a dictionary: nothing is changed and AValue is freed on return.
  if (!target) return;
  // Returns the dictionary only if its O entry names AOwner. Other array items, such as revision
  // numbers, give null and are passed over.
  const auto ownerOf = [&](TpdfObject* AObject) -> TpdfDict* {
    TpdfDict* d = PdfResolveDict(doc, AObject);
    return d && PdfResolveName(doc, d->Get(u"O"), QString()) == AOwner ? d : nullptr;
  };
  const auto newOwner = [&] {
    auto d = std::make_unique<TpdfDict>();
    d->PutName(QStringLiteral("O"), AOwner);
    return d;
  };
  TpdfObject* a = doc.Resolve(target->Get(u"A"));
  TpdfDict* chosen = nullptr;
  if (auto* ad = PdfAs<TpdfDict>(a)) {
    if (ownerOf(ad)) {
      chosen = ad;
    } else {
      // A single dictionary of another owner must survive, so the entry becomes an array with the
      // old entry first and the new owner's dictionary second. Extract has to run before Put,
      // which replaces A.
      auto arr = std::make_unique<TpdfArray>();
      arr->Add(target->Extract(u"A"));
      chosen = arr->Add(newOwner());
      target->Put(QStringLiteral("A"), std::move(arr));
    }
  } else if (auto* arr = PdfAs<TpdfArray>(a)) {
    // The loop does not stop at a match, so with several dictionaries of the same owner the last
    // one receives the key.
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (TpdfDict* d = ownerOf(arr->GetItem(i))) chosen = d;
    if (!chosen) chosen = arr->Add(newOwner());
  } else {
    chosen = target->Put(QStringLiteral("A"), newOwner());
  }
  chosen->Put(AKey, std::move(AValue));
  if (FNum > 0) doc.NoteEdit();
}

// ---------------------------------------------------------------------------- tree and loading

struct TpdfStructTree::TLoadState {
  // Object numbers of the elements entered so far, plus the root's. Numbers are not taken out
  // again, so an element shared by two parents is refused the second time just like a real cycle.
  std::unordered_set<int32_t> Visited;
};

const QString& TpdfStructTree::Pdf17Namespace()
{
  static const QString ns = QStringLiteral("http://iso.org/pdf/ssn");
  return ns;
}

const QString& TpdfStructTree::Pdf20Namespace()
{
  static const QString ns = QStringLiteral("http://iso.org/pdf2/ssn");
  return ns;
}

const QString& TpdfStructTree::MathMLNamespace()
{
  static const QString ns = QStringLiteral("http://www.w3.org/1998/Math/MathML");
  return ns;
}

TpdfStructTree::TpdfStructTree(TpdfDocument* ADocument) : FDocument(ADocument)
{
  // The root must exist before Load, which hangs the kids under it. Its FNum stays at -1; the
  // object number of the root dictionary is kept in FRootNum.
  FRoot = std::make_unique<TpdfStructElement>(this);
  FRoot->FStructType = QStringLiteral("StructTreeRoot");
  Load();
}

// Defined here because the header only declares TPageContent, which FContent owns through
// unique_ptr.
TpdfStructTree::~TpdfStructTree() = default;

// Only a reference to a known page object gives an index. A missing entry, a direct dictionary or
// an unknown number gives ADefault.
int32_t TpdfStructTree::PageOfRef(TpdfObject* APg, int32_t ADefault) const
{
  const auto* r = PdfAs<TpdfRef>(APg);
  if (!r) return ADefault;
  const auto it = FPageOfNum.find(r->Num());
  return it == FPageOfNum.end() ? ADefault : it->second;
}

void TpdfStructTree::NoteMcid(int32_t APageIndex, int32_t AOwner, int32_t AMcid)
{
  // The page fills the upper 32 bits and the owner the lower ones: page 2 with owner 5 gives 2 *
  // 2^32 + 5 = 8589934597. The cast to uint32_t stops a negative owner from spreading its sign
  // bits over the page.
  const int64_t key = (int64_t(APageIndex) << 32) | int64_t(uint32_t(AOwner));
  // try_emplace leaves an existing entry untouched, so the next line raises it where needed: 3, 7,
  // 5 in turn leave 7.
  auto [it, added] = FMaxMcid.try_emplace(key, AMcid);
  if (!added && it->second < AMcid) it->second = AMcid;
}

void TpdfStructTree::Load()
{
  TpdfDict* catalog = FDocument->Catalog();
  if (!catalog) return;
  TpdfObject* entry = catalog->Get(u"StructTreeRoot");
  TpdfDict* root = PdfResolveDict(*FDocument, entry);
  if (!root) return;
  // Only the elements read below ask for page numbers: an untagged document's pages are not
  // walked here.
  const int32_t pages = FDocument->PageCount();
  // Must run before ReadKids, since PageOfRef looks pages up in this map. If an object number
  // occurs twice, the first page keeps it.
  for (int32_t i = 0; i < pages; ++i) {
    const int32_t num = FDocument->GetPage(i)->Num();
    if (num > 0) FPageOfNum.try_emplace(num, i);
  }
  FExisted = true;
  if (const auto* r = PdfAs<TpdfRef>(entry)) FRootNum = r->Num();

  if (TpdfDict* roles = PdfDictDict(*FDocument, root, u"RoleMap"))
    for (int32_t i = 0; i < roles->Count(); ++i)
      if (const auto* n = PdfAs<TpdfName>(FDocument->Resolve(roles->GetValueAt(i)))) FRoleMap[roles->GetKey(i)] = n->Value();

  if (TpdfArray* spaces = PdfDictArray(*FDocument, root, u"Namespaces"))
    for (int32_t i = 0; i < spaces->Count(); ++i) {
      TpdfObject* item = spaces->GetItem(i);
      TpdfDict* ns = PdfResolveDict(*FDocument, item);
      if (!ns) continue;
      const auto* text = PdfAs<TpdfString>(PdfDictGet(*FDocument, ns, u"NS"));
      if (!text) continue;
      const QString name = text->AsText();
      FNamespaces.insert(name, ns);
      // When a name occurs twice, the later dictionary wins. If that one is direct, the number of
      // the earlier one must go, or the name would be paired with the wrong object.
      if (const auto* r = PdfAs<TpdfRef>(item))
        FNamespaceNums.insert(name, r->Num());
      else
        FNamespaceNums.remove(name);
    }

  TLoadState state;
  // Seeded so that a kid pointing back at the root is reported as a cycle.
  if (FRootNum > 0) state.Visited.insert(FRootNum);
  ReadKids(FRoot.get(), root->Get(u"K"), state, 0);
}

// K may be one kid or an array of kids. Array items stay at the same depth; only stepping into an
// element adds a level.
void TpdfStructTree::ReadKids(TpdfStructElement* AParent, TpdfObject* AK, TLoadState& AState, int32_t ADepth)
{
  if (!AK) return;
  if (TpdfArray* arr = PdfResolveArray(*FDocument, AK)) {
    for (int32_t i = 0; i < arr->Count(); ++i) ReadKid(AParent, arr->GetItem(i), AState, ADepth);
    return;
  }
  // AK is passed on unresolved, because ReadKid needs the reference itself for the element's
  // number and the cycle check.
  ReadKid(AParent, AK, AState, ADepth);
}

void TpdfStructTree::ReadKid(TpdfStructElement* AParent, TpdfObject* AItem, TLoadState& AState, int32_t ADepth)
{
  // Depth 0 holds the root's kids. Items at depth 200 are still read, those at 201 are dropped
  // with a warning, which bounds the recursion.
  if (ADepth > PdfStructMaxDepth) {
    FWarnings.append(QStringLiteral("Strukturbaum zu tief verschachtelt."));
    return;
  }
  const auto* ref = PdfAs<TpdfRef>(AItem);
  // Only elements enter Visited, so a marked-content or object dictionary may be referenced
  // repeatedly without a warning.
  if (ref && AState.Visited.count(ref->Num())) {
    FWarnings.append(FvFormat("Strukturelement %d mehrfach im Baum (Kreis).", {ref->Num()}));
    return;
  }
  TpdfObject* item = FDocument->Resolve(AItem);
  const bool underRoot = AParent->IsRoot();
  // A bare number is marked content on the parent's own page, with no owner stream. A value that
  // does not fit is kept as a kid with -1 but not noted as a used number.
  if (const auto* n = PdfAs<TpdfNumber>(item)) {
    if (underRoot) return;
    const int32_t mcid = TruncNumber(n, -1);
    AParent->FKids.push_back(
        std::make_unique<TpdfStructKid>(skContent, nullptr, AParent->FPageIndex, mcid, 0, 0));
    if (mcid >= 0) NoteMcid(AParent->FPageIndex, 0, mcid);
    return;
  }
  TpdfDict* d = PdfAs<TpdfDict>(item);
  if (!d) return;
  const QString type = PdfResolveName(*FDocument, d->Get(u"Type"), QString());
  const bool hasS = d->Has(u"S");
  // A dictionary without Type still counts as marked content if it has MCID and no S.
  if (type == u"MCR" || (!hasS && d->Has(u"MCID"))) {
    if (underRoot) return;
    const int32_t page = PageOfRef(d->Get(u"Pg"), AParent->FPageIndex);
    const int32_t mcid = TruncNumber(PdfDictGet(*FDocument, d, u"MCID"), -1);
    const int32_t owner = RefNum(d->Get(u"Stm"));
    AParent->FKids.push_back(std::make_unique<TpdfStructKid>(skContent, nullptr, page, mcid, owner, 0));
    if (mcid >= 0) NoteMcid(page, owner, mcid);
    return;
  }
  // S makes an element unless Type says OBJR. Without S, an Obj entry leads to the object case
  // below, and a dictionary with neither is ignored.
  if (type != u"OBJR" && (hasS || !d->Has(u"Obj"))) {
    if (!hasS) return;
    auto e = std::make_unique<TpdfStructElement>(this);
    e->FParent = AParent;
    if (ref) {
      e->FNum = ref->Num();
      // Entered before the kids are read, so that a descendant referring back to this element is
      // caught.
      AState.Visited.insert(ref->Num());
    } else {
      // A direct dictionary has no object number to find it by later, so the element keeps its own
      // copy. The cast holds because d is already known to be a dictionary.
      e->FTemplate.reset(static_cast<TpdfDict*>(d->Clone().release()));
    }
    TpdfStructElement* element = e.get();
    AParent->FKids.push_back(std::make_unique<TpdfStructKid>(skElement, std::move(e), -1, -1, 0, 0));
    // Must come before ReadKids: bare numbers and kids without Pg take their page from this
    // element's FPageIndex.
    ReadEntries(element, d);
    ReadKids(element, d->Get(u"K"), AState, ADepth + 1);
    return;
  }
  if (underRoot) return;
  const int32_t page = PageOfRef(d->Get(u"Pg"), AParent->FPageIndex);
  AParent->FKids.push_back(std::make_unique<TpdfStructKid>(skObject, nullptr, page, -1, 0, RefNum(d->Get(u"Obj"))));
}

void TpdfStructTree::ReadEntries(TpdfStructElement* AElement, TpdfDict* ADict)
{
  // A missing or non-string entry gives an empty text. AHas tells that apart from a string that is
  // present but empty, which matters for Alt and ActualText.
  const auto text = [&](const char16_t* AKey, bool* AHas) {
    const auto* s = PdfAs<TpdfString>(PdfDictGet(*FDocument, ADict, QStringView(AKey)));
    if (AHas) *AHas = s != nullptr;
    return s ? s->AsText() : QString();
  };
  AElement->FStructType = PdfResolveName(*FDocument, ADict->Get(u"S"), QString());
  // The page is not inherited from the parent element: without a usable Pg it stays -1.
  AElement->FPageIndex = PageOfRef(ADict->Get(u"Pg"), -1);
  AElement->FTitle = text(u"T", nullptr);
  AElement->FAlt = text(u"Alt", &AElement->FHasAlt);
  AElement->FActualText = text(u"ActualText", &AElement->FHasActualText);
  AElement->FExpansion = text(u"E", nullptr);
  AElement->FLang = text(u"Lang", nullptr);
  AElement->FId = text(u"ID", nullptr);
  if (TpdfDict* ns = PdfDictDict(*FDocument, ADict, u"NS"))
    if (const auto* s = PdfAs<TpdfString>(PdfDictGet(*FDocument, ns, u"NS"))) AElement->FNamespace = s->AsText();
}

QString TpdfStructTree::StandardTypeOf(const QString& AType, const QString& ANamespace) const
{
  QString name = AType;
  QString ns = ANamespace;
  // The step limit ends circular maps: with A mapped to B and B to A, the loop runs out and the
  // result is empty.
  for (int iteration = 0; iteration < 32; ++iteration) {
    if (ns.isEmpty() || ns == Pdf17Namespace()) {
      // Standard names are tested before the role map, so a mapping for "P" has no effect here.
      // With "Kapitel" mapped to "Sect", the first pass swaps the name and the second returns
      // "Sect".
      if (Pdf17Types().contains(name)) return name;
      if (ns.isEmpty()) {
        const auto it = FRoleMap.find(name);
        if (it != FRoleMap.end()) {
          name = it->second;
          continue;
        }
      }
    } else if (ns == Pdf20Namespace()) {
      if (IsPdf20Type(name)) return name;
    } else if (ns == MathMLNamespace()) {
      return name;
    }
    // Role mapping through the namespace's own map.
    if (ns.isEmpty()) return QString();
    TpdfDict* nsDict = FNamespaces.value(ns, nullptr);
    if (!nsDict) return QString();
    TpdfDict* roles = PdfDictDict(*FDocument, nsDict, u"RoleMapNS");
    if (!roles || !roles->Has(name)) return QString();
    TpdfObject* target = FDocument->Resolve(roles->Get(name));
    // A target given as a name alone is taken to be in the PDF 1.7 namespace. An array must supply
    // both the name and the namespace dictionary.
    if (const auto* n = PdfAs<TpdfName>(target)) {
      name = n->Value();
      ns = Pdf17Namespace();
      continue;
    }
    const auto* arr = PdfAs<TpdfArray>(target);
    if (!arr || arr->Count() < 2) return QString();
    const auto* first = PdfAs<TpdfName>(FDocument->Resolve(const_cast<TpdfObject*>(arr->GetItem(0))));
    TpdfDict* targetNs = PdfResolveDict(*FDocument, const_cast<TpdfObject*>(arr->GetItem(1)));
    const auto* nsText = targetNs ? PdfAs<TpdfString>(PdfDictGet(*FDocument, targetNs, u"NS")) : nullptr;
    if (!first || !nsText) return QString();
    name = first->Value();
    ns = nsText->AsText();
  }
  return QString();
}

std::vector<TpdfStructElement*> TpdfStructTree::AllElements() const
{
  std::vector<TpdfStructElement*> result;
  // Each entry holds an element and the index of its next kid, so a parent resumes where it
  // stopped and siblings keep their order. A root with A (holding B) and C gives A, B, C.
  std::vector<std::pair<const TpdfStructElement*, size_t>> stack{{FRoot.get(), 0}};
  while (!stack.empty()) {
    auto& [e, next] = stack.back();
    if (next >= e->FKids.size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before the push below: emplace_back may move the stack's storage,
    // after which e and next no longer refer to anything valid.
    TpdfStructElement* child = e->FKids[next++]->FElement.get();
    if (child) {
      result.push_back(child);
      stack.emplace_back(child, 0);
    }
  }
  return result;
}
