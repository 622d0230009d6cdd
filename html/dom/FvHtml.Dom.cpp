#include "html/dom/FvHtml.Dom.h"

#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.TagNames.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define FV_HTML_NODE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FV_HTML_NODE_HEAP 1
#endif
#endif

namespace {

#ifndef FV_HTML_NODE_HEAP
// A block of node slots. Each slot starts with its block's address, so freeing a node needs no
// search. Live counts the slots handed out and not yet freed, plus, while the block is its
// thread's current one, all slots not carved yet and one for the thread itself (so carving needs
// no atomic step, and a block whose nodes are all freed stays while it is still carved from).
struct TNodeBlock {
  static constexpr size_t kSlots = 128;
  static constexpr size_t kSlotBytes = sizeof(void*) + ((sizeof(THtmlNode) + alignof(THtmlNode) - 1) & ~(alignof(THtmlNode) - 1));
  std::atomic<size_t> Live{kSlots + 1};
  alignas(std::max_align_t) unsigned char Slots[kSlots * kSlotBytes];
};

// Blocks emptied on a thread, kept for its next parse: handing a block this size back to
// the heap and taking it again costs a consolidation of the heap's small free chunks and fresh
// page faults each time. Plain data, so it stays usable while the thread's objects are
// destroyed; Closed is set once the thread has flushed it.
struct TSpareBlocks {
  static constexpr int kMax = 16;
  TNodeBlock* Blocks[kMax];
  int Count;
  bool Armed;  // the thread's carver exists, so its end flushes the spares
  bool Closed;
};

thread_local TSpareBlocks tSpareBlocks;

void ReleaseNodeSlots(TNodeBlock* ABlock, size_t ACount);

// The current block of a thread; what is left of it is given back when the thread ends, and
// the spare blocks with it.
struct TNodeCarver {
  TNodeBlock* Block = nullptr;
  size_t Used = 0;
  bool Armed = false;
  ~TNodeCarver()
  {
    TSpareBlocks& S = tSpareBlocks;
    S.Closed = true;
    if (Block) ReleaseNodeSlots(Block, TNodeBlock::kSlots - Used + 1);
    Block = nullptr;
    while (S.Count > 0) std::free(S.Blocks[--S.Count]);
  }
};

thread_local TNodeCarver tNodeCarver;

void ReleaseNodeSlots(TNodeBlock* ABlock, size_t ACount)
{
  if (ABlock->Live.fetch_sub(ACount, std::memory_order_acq_rel) == ACount) {
    ABlock->~TNodeBlock();
    TSpareBlocks& S = tSpareBlocks;
    if (!S.Closed && S.Count < TSpareBlocks::kMax) {
      // A thread that only frees nodes has no carver yet: touching it makes one, whose end
      // then flushes the spares.
      if (!S.Armed) {
        tNodeCarver.Armed = true;
        S.Armed = true;
      }
      S.Blocks[S.Count++] = ABlock;
    } else {
      std::free(ABlock);
    }
  }
}
#endif

// The stack of the id walks, kept for the thread's next document: a wide page grows it past the
// size whose allocation makes the heap consolidate its small free chunks. Neither walk calls
// out, so one stack a thread serves both.
std::vector<THtmlNode*>& WalkStack()
{
  static thread_local std::vector<THtmlNode*> tStack;
  return tStack;
}

void ReleaseWalkStack(std::vector<THtmlNode*>& AStack)
{
  if (AStack.capacity() > (size_t(1) << 14)) std::vector<THtmlNode*>().swap(AStack);
}

}  // namespace

bool IsHtmlWhitespace(QChar AChar)
{
  const char16_t U = AChar.unicode();
  return U == 0x09 || U == 0x0A || U == 0x0D || U == 0x20;
}

bool IsVoidElement(QStringView ATagName)
{
  // Lengths known once, so most names are ruled out by their length alone.
  static const QStringView kVoid[] = {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img",
                                      u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};
  // A parsed name is the tag table's own string: one bit answers. Other spellings compare.
  static constexpr HtmlTags::TSet kVoidIds{u"area", u"base", u"br", u"col", u"embed", u"hr", u"img",
                                           u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};
  if (const uint8_t Id = HtmlTags::Id(ATagName)) return kVoidIds.Has(Id);
  if (ATagName.size() < 2 || ATagName.size() > 6) return false;
  for (QStringView W : kVoid)
    if (HtmlSameText(ATagName, W)) return true;
  return false;
}

#ifndef FV_HTML_NODE_HEAP
void* THtmlNode::operator new(size_t)
{
  TNodeCarver& C = tNodeCarver;
  if (!C.Block || C.Used == TNodeBlock::kSlots) {
    TSpareBlocks& S = tSpareBlocks;
    void* Raw = S.Count > 0 ? S.Blocks[--S.Count] : std::malloc(sizeof(TNodeBlock));
    if (!Raw) throw std::bad_alloc();
    if (C.Block) ReleaseNodeSlots(C.Block, TNodeBlock::kSlots - C.Used + 1);
    C.Block = new (Raw) TNodeBlock;
    C.Used = 0;
  }
  unsigned char* Slot = C.Block->Slots + C.Used++ * TNodeBlock::kSlotBytes;
  std::memcpy(Slot, &C.Block, sizeof(void*));
  return Slot + sizeof(void*);
}

void THtmlNode::operator delete(void* APtr) noexcept
{
  if (!APtr) return;
  TNodeBlock* Block;
  std::memcpy(&Block, static_cast<unsigned char*>(APtr) - sizeof(void*), sizeof(void*));
  ReleaseNodeSlots(Block, 1);
}
#else
// Under the address sanitizer each node is its own allocation, so misuse is still caught.
void* THtmlNode::operator new(size_t ASize) { return ::operator new(ASize); }
void THtmlNode::operator delete(void* APtr) noexcept { ::operator delete(APtr); }
#endif

#ifndef FV_HTML_NODE_HEAP
namespace {

// A block of list memory, carved front to back in pieces of at least 16 bytes. Each piece
// starts with its block's address (null for a piece too big for a block: a heap allocation of
// its own). Live counts the pieces not yet freed, plus, while the block is its thread's current
// one, all pieces it could still give and one for the thread, so carving takes no atomic step.
struct TListBlock {
  static constexpr size_t kBytes = 16 * 1024 - 64;
  static constexpr size_t kMaxPieces = kBytes / 16;
  std::atomic<size_t> Live{kMaxPieces + 1};
  alignas(std::max_align_t) unsigned char Bytes[kBytes];
};

void ReleaseListPieces(TListBlock* ABlock, size_t ACount)
{
  if (ABlock->Live.fetch_sub(ACount, std::memory_order_acq_rel) == ACount) {
    ABlock->~TListBlock();
    std::free(ABlock);
  }
}

struct TListCarver {
  TListBlock* Block = nullptr;
  size_t Used = 0;
  size_t Pieces = 0;
  void Retire()
  {
    if (Block) ReleaseListPieces(Block, TListBlock::kMaxPieces - Pieces + 1);
    Block = nullptr;
  }
  ~TListCarver() { Retire(); }
};

thread_local TListCarver tListCarver;

}  // namespace

void* HtmlCarveListBytes(size_t ABytes)
{
  constexpr size_t kHead = sizeof(void*);
  if (ABytes > TListBlock::kBytes / 8) {
    auto* Raw = static_cast<unsigned char*>(std::malloc(kHead + ABytes));
    if (!Raw) throw std::bad_alloc();
    std::memset(Raw, 0, kHead);
    return Raw + kHead;
  }
  const size_t Need = std::max<size_t>(16, kHead + ((ABytes + kHead - 1) & ~(kHead - 1)));
  TListCarver& C = tListCarver;
  if (!C.Block || C.Used + Need > TListBlock::kBytes) {
    void* Raw = std::malloc(sizeof(TListBlock));
    if (!Raw) throw std::bad_alloc();
    C.Retire();
    C.Block = new (Raw) TListBlock;
    C.Used = 0;
    C.Pieces = 0;
  }
  unsigned char* Piece = C.Block->Bytes + C.Used;
  C.Used += Need;
  ++C.Pieces;
  std::memcpy(Piece, &C.Block, kHead);
  return Piece + kHead;
}

void HtmlFreeListBytes(void* APtr) noexcept
{
  if (!APtr) return;
  unsigned char* Piece = static_cast<unsigned char*>(APtr) - sizeof(void*);
  TListBlock* Block;
  std::memcpy(&Block, Piece, sizeof(void*));
  if (Block) ReleaseListPieces(Block, 1);
  else std::free(Piece);
}
#else
// Under the address sanitizer each list is its own allocation, so misuse is still caught.
void* HtmlCarveListBytes(size_t ABytes) { return ::operator new(ABytes); }
void HtmlFreeListBytes(void* APtr) noexcept { ::operator delete(APtr); }
#endif

THtmlNode::~THtmlNode()
{
  // Ordinary trees go down recursively; past a depth the rest of a subtree is torn down with
  // an explicit stack, since a hostile tree may be deeper than the call stack allows. The
  // recursive part stays shallow: under a sanitizer each level takes kilobytes of a small
  // worker stack.
  thread_local int tDepth = 0;
  if (tDepth < 32) {
    ++tDepth;
    Children.clear();
    TemplateContent.reset();
    --tDepth;
    return;
  }
  std::vector<std::unique_ptr<THtmlNode>> Pending;
  auto Take = [&](THtmlNode& N) {
    for (auto& C : N.Children) Pending.push_back(std::move(C));
    N.Children.clear();
    if (N.TemplateContent) Pending.push_back(std::move(N.TemplateContent));
  };
  Take(*this);
  while (!Pending.empty()) {
    std::unique_ptr<THtmlNode> N = std::move(Pending.back());
    Pending.pop_back();
    Take(*N);
  }
}

QString HtmlTrimmedAttrValue(const QString& AValue)
{
  qsizetype B = 0, E = AValue.size();
  while (B < E && AValue[B].unicode() <= 0x20) ++B;
  while (E > B && AValue[E - 1].unicode() <= 0x20) --E;
  return AValue.mid(B, E - B);
}

THtmlNode* THtmlNode::InsertChildBefore(std::unique_ptr<THtmlNode> AChild, const THtmlNode* ABefore)
{
  const int I = IndexOfChild(ABefore);
  if (I < 0) return AppendChild(std::move(AChild));
  AChild->Parent = this;
  auto It = Children.insert(Children.begin() + I, std::move(AChild));
  return It->get();
}

std::unique_ptr<THtmlNode> THtmlNode::RemoveChild(const THtmlNode* AChild)
{
  const int I = IndexOfChild(AChild);
  if (I < 0) return nullptr;
  std::unique_ptr<THtmlNode> N = std::move(Children[size_t(I)]);
  Children.erase(Children.begin() + I);
  N->Parent = nullptr;
  return N;
}

int THtmlNode::IndexOfChild(const THtmlNode* AChild) const
{
  // Most look-ups are for the last children (insertion points of the parser).
  for (size_t I = Children.size(); I-- > 0;)
    if (Children[I].get() == AChild) return int(I);
  return -1;
}

THtmlDomDocument::THtmlDomDocument(const QString& AOriginalHtml, std::unique_ptr<THtmlNode> ARoot)
    : FOriginalHtml(AOriginalHtml), FRoot(std::move(ARoot))
{
  FNextNodeId = (uint64_t(AOriginalHtml.size()) + 1) * 8 + 7;
  AssignNodeIds(FRoot.get());
}

THtmlDomDocument::THtmlDomDocument(TParsed, const QString& AOriginalHtml, std::unique_ptr<THtmlNode> ARoot,
                                   bool AOnlyRootUnnumbered)
    : FOriginalHtml(AOriginalHtml), FRoot(std::move(ARoot))
{
  FNextNodeId = (uint64_t(AOriginalHtml.size()) + 1) * 8 + 7;
  // Source ids stay below that start, so the walk would only number the root, first in its
  // order: a walk over every node spared.
  if (AOnlyRootUnnumbered) FRoot->NodeId = ++FNextNodeId;
  else AssignNodeIds(FRoot.get());
}

THtmlDomDocument::~THtmlDomDocument() = default;

std::unique_ptr<THtmlDomDocument> THtmlDomDocument::Parse(const QString& AHtml)
{
  bool OnlyRoot = false;
  std::unique_ptr<THtmlNode> Root = ParseHtmlNodes(AHtml, true, &OnlyRoot);
  return std::unique_ptr<THtmlDomDocument>(new THtmlDomDocument(TParsed{}, AHtml, std::move(Root), OnlyRoot));
}

std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(const QString& AHtml)
{
  return THtmlDomDocument::Parse(AHtml);
}

void THtmlDomDocument::AssignNodeIds(THtmlNode* ANode)
{
  if (!ANode) return;
  FNodeIndexDirty = true;
  std::vector<THtmlNode*>& Stack = WalkStack();
  Stack.assign(1, ANode);
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->NodeId == 0)
      N->NodeId = ++FNextNodeId;
    else if (N->NodeId > FNextNodeId)
      FNextNodeId = N->NodeId;
    // Children in document order: push in reverse. Template contents follow the template.
    if (N->TemplateContent) Stack.push_back(N->TemplateContent.get());
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  ReleaseWalkStack(Stack);
}

void THtmlDomDocument::RebuildNodeIndex()
{
  FNodeIndex.clear();
  std::vector<THtmlNode*>& Stack = WalkStack();
  Stack.assign(1, FRoot.get());
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->NodeId != 0) FNodeIndex.insert(N->NodeId, N);
    if (N->TemplateContent) Stack.push_back(N->TemplateContent.get());
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  ReleaseWalkStack(Stack);
  FNodeIndexDirty = false;
}

THtmlNode* THtmlDomDocument::FindNodeById(uint64_t ANodeId)
{
  if (ANodeId == 0) return nullptr;
  if (FNodeIndexDirty) RebuildNodeIndex();
  return FNodeIndex.value(ANodeId, nullptr);
}

void THtmlDomDocument::MarkModified()
{
  FModified = true;
  FNodeIndexDirty = true;
  ++FRevision;
}

void THtmlDomDocument::MarkTextModified()
{
  FModified = true;
  ++FRevision;
}

bool THtmlDomDocument::IsAttachedNode(const THtmlNode* ANode) const
{
  if (!ANode) return false;
  while (ANode->Parent) ANode = ANode->Parent;
  return ANode == FRoot.get();
}

QString THtmlDomDocument::ToHtml() const
{
  return FModified ? NodeToHtml(FRoot.get()) : FOriginalHtml;
}

QString THtmlDomDocument::ToHtmlForExport() const
{
  return SerializeHtml(FRoot.get(), true, false);
}

QString THtmlDomDocument::ToHtmlForDocumentExport() const
{
  return SerializeHtml(FRoot.get(), true, true);
}

bool THtmlDomDocument::TryGetSerializedTextNodeSpan(uint64_t ANodeId, QString& AHtml, int& AStart, int& ALength)
{
  AHtml.clear();
  AStart = ALength = 0;
  const THtmlNode* N = FindNodeById(ANodeId);
  if (!N || N->Kind != hnText) return false;
  return ::TryGetSerializedTextNodeSpan(FRoot.get(), ANodeId, AHtml, AStart, ALength);
}
