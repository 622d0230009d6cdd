/*
 * Sorts the elements of an HTML tree into kinds for layout (layout tables, picture blocks, link
 * strips, structured text) by comparing counts of tags, class and id names and text length with
 * fixed thresholds. WalkDescendants carries most of the counting, and the classifiers read the
 * saturated counts by their position in the list they passed, so a list and the indices after it
 * must change together. THtmlNestedCountScope opens a memo for the current thread that
 * ContainsTableDescendant, CountNestedContainerTags and ContainsMultiColumnLayoutTable share. Its
 * entries are keyed by node address, so the tree must stay unchanged while a scope lives, and
 * scopes must close in reverse order of opening. Two functions near the end read serialised markup
 * instead of nodes.
 */
#include "html/layout/FvHtml.LayoutClassify.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool IsElement(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement; }
bool IsTag(const THtmlNode* ANode, QStringView ATag) { return IsElement(ANode) && HtmlSameText(ANode->TagName, ATag); }
bool IsAnyTag(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  if (!IsElement(ANode)) return false;
  for (const QStringView t : ATags)
    if (HtmlSameText(ANode->TagName, t)) return true;
  return false;
}
bool IsCellTag(const THtmlNode* ANode) { return IsAnyTag(ANode, {u"td", u"th"}); }

// Blank: nothing left once the characters up to U+0020 are gone from both ends.
bool IsBlank(QStringView AText)
{
  for (const QChar c : AText)
    if (c.unicode() > 0x20) return false;
  return true;
}
QString LowerAttr(const THtmlNode* ANode, QStringView AName) { return ANode->Attr(AName).toLower(); }
bool ContainsAny(const QString& AText, std::initializer_list<QStringView> AFragments)
{
  for (const QStringView f : AFragments)
    if (AText.contains(f)) return true;
  return false;
}
bool IsAsciiText(QStringView AText)
{
  for (const QChar c : AText)
    if (c.unicode() >= 0x80) return false;
  return true;
}
char16_t AsciiLower(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }
// Where one of AFragments (lower-case ASCII) starts in AText (ASCII), ASCII case ignored, from
// AFrom on; -1 for none. One pass for all fragments: a cell's markup is read once, not lowered
// and searched once per fragment. Each character looks up the fragments that start with it
// (either case), so one that starts none costs a look-up; at most 32 fragments are read.
qsizetype FindAnyAsciiCaseless(QStringView AText, std::initializer_list<QStringView> AFragments, qsizetype AFrom = 0)
{
  // One bit of a uint32_t per fragment, hence 32; a longer list is cut without notice by the min
  // below.
  constexpr size_t kMaxFragments = 32;
  const QStringView* fragments = AFragments.begin();
  const size_t count = std::min(AFragments.size(), kMaxFragments);
  uint32_t starts[128] = {};
  for (size_t j = 0; j < count; ++j) {
    // Reads the first character unchecked, so a fragment must not be empty.
    const char16_t c = fragments[j][0].unicode();
    if (c >= 128) continue;
    starts[c] |= 1u << j;
    // Registers the upper-case form as well: a fragment starting with 'b' (98) is also listed
    // under 'B' (66).
    if (c >= u'a' && c <= u'z') starts[c - 32] |= 1u << j;
  }
  const char16_t* p = AText.utf16();
  const qsizetype n = AText.size();
  for (qsizetype i = std::max<qsizetype>(AFrom, 0); i < n; ++i) {
    const char16_t c = p[i];
    if (c >= 128) continue;
    // Takes the fragments listed for this character in list order; m &= m - 1 clears the lowest
    // bit, the one just tried.
    for (uint32_t m = starts[c]; m; m &= m - 1) {
      const QStringView f = fragments[std::countr_zero(m)];
      // Too little text is left for this fragment; the test also keeps the comparison below from
      // reading past the end.
      if (n - i < f.size()) continue;
      // The look-up has already matched the first character. Only the text is lowered here, so an
      // upper-case letter in a fragment would not match.
      qsizetype k = 1;
      while (k < f.size() && AsciiLower(p[i + k]) == f[k].unicode()) ++k;
      if (k == f.size()) return i;
    }
  }
  return -1;
}
// colspan and rowspan: 1 unless the value is an integer.
int IntAttr(const THtmlNode* ANode, QStringView AName)
{
  // A value such as "2px" or an empty one does not parse and counts as 1, while "0" and negative
  // numbers come back as they are; callers therefore test for above 1 and not for unequal to 1.
  bool ok = false;
  const int v = ANode->Attr(AName).toInt(&ok);
  return ok ? v : 1;
}
bool Spans(const THtmlNode* ACell) { return IntAttr(ACell, u"colspan") > 1 || IntAttr(ACell, u"rowspan") > 1; }

// Enter goes on into the node's children, Skip passes over them to the next sibling, and Stop ends
// the whole walk.
enum class TVisit { Enter, Skip, Stop };
// Pre-order over the descendants of ANode (not ANode itself) with an explicit stack of child
// positions, so depth costs memory, not call stack. False when AVisit stopped the walk.
template <class F>
bool WalkDescendants(const THtmlNode* ANode, F&& AVisit)
{
  // Nothing to walk counts as a completed walk, so callers that negate the result read a null node
  // as "not found".
  if (!ANode) return true;
  std::vector<std::pair<const THtmlNode*, size_t>> stack;
  stack.emplace_back(ANode, 0);
  while (!stack.empty()) {
    // The reference dies when emplace_back below grows the vector, so top must not be used after
    // that call.
    auto& top = stack.back();
    if (top.second >= top.first->Children.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before the visit, so the walk resumes at the next sibling once this
    // child's subtree is done.
    const THtmlNode* c = top.first->Children[top.second++].get();
    const TVisit v = AVisit(c);
    if (v == TVisit::Stop) return false;
    if (v == TVisit::Enter && !c->Children.empty()) stack.emplace_back(c, 0);
  }
  return true;
}

// Several saturating counts in one walk: entry i is min(descendants named Tag i, Limit i).
// ADecided(counts) may end the walk early, once the counts so far settle what the caller asks
// whatever more would be counted (counts only grow): the counts are then partial.
struct TTagLimit {
  QStringView Tag;
  // With 0 or less the tag is not counted and its entry stays 0.
  int Limit;
};
// Entries past the sixteenth are ignored by the counters. CountDescendantTagsEach returns TCounts
// as a std::array<int, 16>, so the two sizes must stay equal.
constexpr size_t kMaxCounts = 16;
using TCounts = std::array<int, kMaxCounts>;
template <class FDecided>
TCounts CountTagLimits(const THtmlNode* ANode, const TTagLimit* ATags, size_t ACount, FDecided&& ADecided)
{
  TCounts counts{};
  const size_t n = std::min(ACount, kMaxCounts);
  // The number of limits not reached yet; once it is 0 no count can change and the walk may end.
  size_t open = 0;
  for (size_t i = 0; i < n; ++i)
    if (ATags[i].Limit > 0) ++open;
  if (open == 0) return counts;
  WalkDescendants(ANode, [&](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    for (size_t i = 0; i < n; ++i) {
      const TTagLimit& t = ATags[i];
      // The length first, inline: most names differ in it, and the walk asks every tag of every node.
      if (counts[i] < t.Limit && c->TagName.size() == t.Tag.size() && HtmlSameText(c->TagName, t.Tag)) {
        // The order matters: open drops only when this hit reaches its limit, and ADecided is
        // asked only after a count has grown. With limits p 2 and img 1, the walk stops at the
        // second p if an img came before it.
        if ((++counts[i] == t.Limit && --open == 0) || ADecided(std::as_const(counts))) return TVisit::Stop;
      }
    }
    return TVisit::Enter;
  });
  return counts;
}
TCounts CountTagLimits(const THtmlNode* ANode, const TTagLimit* ATags, size_t ACount)
{
  return CountTagLimits(ANode, ATags, ACount, [](const TCounts&) { return false; });
}
TCounts CountTags(const THtmlNode* ANode, std::initializer_list<TTagLimit> ATags)
{
  return CountTagLimits(ANode, ATags.begin(), ATags.size());
}
template <class FDecided>
TCounts CountTags(const THtmlNode* ANode, std::initializer_list<TTagLimit> ATags, FDecided&& ADecided)
{
  return CountTagLimits(ANode, ATags.begin(), ATags.size(), ADecided);
}
// Whether any of the counts from AFrom up to (not including) ATo is above 0.
bool AnyCounted(const TCounts& ACounts, size_t AFrom, size_t ATo)
{
  for (size_t i = AFrom; i < ATo; ++i)
    if (ACounts[i] != 0) return true;
  return false;
}

QString ClassIdText(const THtmlNode* AElement)
{
  // The space keeps a fragment from matching across the end of the class and the start of the id.
  // The text is lowered, so the names looked for must be lower case.
  return AElement->Attr(u"class").toLower() + u' ' + AElement->Attr(u"id").toLower();
}
// A name is matched as a substring: "header" counts an element of class "page-header". An element
// adds at most 1 to each name, but may add to several names.
struct TNameLimit {
  QStringView Name;
  int Limit;
};
TCounts CountClassIds(const THtmlNode* ANode, std::initializer_list<TNameLimit> ANames)
{
  TCounts counts{};
  const size_t n = std::min(ANames.size(), kMaxCounts);
  size_t open = 0;
  for (size_t i = 0; i < n; ++i)
    if (ANames.begin()[i].Limit > 0) ++open;
  if (open == 0) return counts;
  WalkDescendants(ANode, [&](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    const QString text = ClassIdText(c);
    for (size_t i = 0; i < n; ++i) {
      const TNameLimit& t = ANames.begin()[i];
      // The chain relies on short-circuiting: the count grows only after the name is found, and
      // open drops only when that growth reaches the limit.
      if (counts[i] < t.Limit && text.contains(t.Name) && ++counts[i] == t.Limit && --open == 0) return TVisit::Stop;
    }
    return TVisit::Enter;
  });
  return counts;
}

// Length of the trimmed plain text, the measure of how much a subtree says.
int TextLength(const THtmlNode* ANode) { return int(NodePlainText(ANode).size()); }

// Whether NodePlainText of ANode is not empty: some text node below says something once
// decoded, without building the text.
bool HasPlainText(const THtmlNode* ANode)
{
  if (!ANode) return false;
  auto says = [](const THtmlNode* AText) { return !DecodeHtmlTwice(AText->Text).replace(QChar(0xA0), u' ').trimmed().isEmpty(); };
  // WalkDescendants starts below its node, so a text node passed in must be asked here.
  if (ANode->Kind == hnText) return says(ANode);
  // The walk returns false when a text node stopped it, so the negation means that text was found.
  return !WalkDescendants(ANode, [&](const THtmlNode* c) {
    if (c->Kind == hnText) return says(c) ? TVisit::Stop : TVisit::Skip;
    return TVisit::Enter;
  });
}

bool IsTextBlockTag(const THtmlNode* ANode)
{
  // A table counts as a text block here, so a table with text in it is one of the blocks
  // CountTextBlockChildren counts.
  return IsAnyTag(ANode, {u"div", u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"table"});
}

// The table census; AStopAt, when above 0, ends the walk once more rows or wider rows are met
// than a caller can accept (the partial census then fails that caller's limits as the whole
// one would).
THtmlTableCensus TableCensus(const THtmlNode* ATable, int AStopRows, int AStopCells)
{
  THtmlTableCensus c;
  // Enters nested tables too, so their rows, pictures and links add to this table's census, unlike
  // in LayoutTableCensus.
  auto visit = [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return TVisit::Skip;
    if (n != ATable && IsTag(n, u"table")) c.HasNestedTable = true;
    if (IsTag(n, u"img")) c.HasImage = true;
    if (IsTag(n, u"a")) c.HasLink = true;
    if (IsTag(n, u"tr")) {
      int cells = 0;
      for (const auto& k : n->Children)
        if (IsCellTag(k.get())) ++cells;
      // A row without a td or th of its own is not counted, so Rows above 0 implies MaxCells above
      // 0.
      if (cells > 0) {
        ++c.Rows;
        c.MaxCells = std::max(c.MaxCells, cells);
        // The limits themselves are still accepted: with AStopRows 8 the walk goes on at the
        // eighth row and stops at the ninth.
        if ((AStopRows > 0 && c.Rows > AStopRows) || (AStopCells > 0 && c.MaxCells > AStopCells)) return TVisit::Stop;
      }
    }
    return TVisit::Enter;
  };
  // The walk covers only what lies below, so the table itself is visited first.
  if (visit(ATable) == TVisit::Enter) WalkDescendants(ATable, visit);
  return c;
}

bool IsLayoutStyle(const THtmlNode* ATable)
{
  // Matches the lowered style as written, without normalising spaces: "width:100%" is found and
  // "width: 100%" on its own is not. "max-width" counts with any value.
  return ContainsAny(LowerAttr(ATable, u"style"), {u"min-width", u"max-width", u"width:100%", u"border-collapse", u"background-color", u"background:"});
}

// The layout-table census; with AStopEarly the walk ends as soon as the table cannot look like a
// layout table any more (header cells, loose text, more than 24 rows or 8 cells in a row).
THtmlLayoutTableCensus LayoutTableCensus(const THtmlNode* ATable, bool AStopEarly)
{
  THtmlLayoutTableCensus c;
  if (!IsTag(ATable, u"table")) return c;
  // Asked before each step of the walk. With AStopEarly false it stays false, and the census
  // covers the whole table.
  auto hopeless = [&] { return AStopEarly && (c.HasHeaderCells || c.HasLooseText || c.Rows > 24 || c.MaxCells > 8); };
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    // Whether Node lies inside a cell of this table; text met there is cell content and not loose
    // text.
    bool InsideCell;
  };
  // Returns whether to enter the node.
  auto visit = [&](const THtmlNode* n, bool AInsideCell) {
    if (n->Kind == hnText) {
      if (!AInsideCell && !IsBlank(n->Text)) c.HasLooseText = true;
      return false;
    }
    // Nodes that are neither text nor elements set no flag but are entered, in case they have
    // children.
    if (n->Kind != hnElement) return true;
    if (n != ATable && IsTag(n, u"table")) {
      c.HasNestedTable = true;
      if (IsLayoutStyle(n)) c.HasLayoutStyle = true;
      // A nested table is noted but not entered, so its rows, header cells, pictures and text do
      // not weigh on the outer table. Only its layout style carries over.
      return false;
    }
    if (IsTag(n, u"img")) c.HasImage = true;
    if (IsTag(n, u"a")) c.HasLink = true;
    if (IsAnyTag(n, {u"td", u"div"}) &&
        ContainsAny(LowerAttr(n, u"class"), {u"buttonblock", u"socialshare", u"stylingblock-content-wrapper", u"camarker-inner", u"responsive-td"}))
      c.HasBuilderBlock = true;
    // The style of a nested table was read above, so this test is needed for the table itself
    // only.
    if (n == ATable && IsLayoutStyle(n)) c.HasLayoutStyle = true;
    if (IsAnyTag(n, {u"div", u"p", u"ul", u"ol", u"li", u"button"})) c.HasBlockContent = true;
    if (IsTag(n, u"th")) c.HasHeaderCells = true;
    if (IsTag(n, u"tr")) {
      int cells = 0;
      for (const auto& k : n->Children) {
        if (IsCellTag(k.get())) {
          ++cells;
          if (Spans(k.get())) c.HasSpans = true;
        } else if (k->Kind == hnText && !IsBlank(k->Text)) {
          // Text directly in the row shows here already, before the walk reaches the text node
          // itself, which lets an early stop come sooner.
          c.HasLooseText = true;
        }
      }
      if (cells > 0) {
        ++c.Rows;
        c.MaxCells = std::max(c.MaxCells, cells);
      }
    }
    return true;
  };
  std::vector<TFrame> stack;
  // Starts outside any cell even when ATable itself sits in a cell of an outer table: only this
  // table's own cells count.
  if (visit(ATable, false)) stack.push_back({ATable, 0, false});
  while (!stack.empty() && !hopeless()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    // A node's children are inside a cell if the node is one or lies in one. It is worked out
    // before the push below, which may move the frames.
    const bool inside = top.InsideCell || IsCellTag(top.Node);
    const THtmlNode* n = top.Node->Children[top.Next++].get();
    if (visit(n, inside) && !n->Children.empty()) stack.push_back({n, 0, inside});
  }
  return c;
}

// Slot 0 counts every element and slots 1 to 9 the tags named in kNestedTags; limits and names are
// parallel arrays.
constexpr size_t kNestedSlots = 10;
using TNestedCounts = std::array<uint8_t, kNestedSlots>;
// Limits must fit the uint8_t of TNestedCounts, so none may exceed 255.
constexpr std::array<int, kNestedSlots> kNestedLimits{96, 6, 32, 16, 8, 16, 24, 12, 12, 12};
constexpr std::array<QStringView, kNestedSlots> kNestedTags{u"", u"table", u"tr", u"img", u"a", u"p",
                                                           u"div", u"center", u"section", u"article"};
constexpr size_t kTableSlot = 1;
// From here on (div, center, section, article) an element's counts are kept in the memo while
// walking, so a new tag that should be kept belongs at the end of the list.
constexpr size_t kFirstDivLikeSlot = 6;
// Enough for any real page; a larger tree keeps the first ones (about 4 MB at most).
constexpr size_t kNestedMemoCap = size_t(1) << 17;

}  // namespace

// The answers known below one root, keyed by node address. A change to the tree while the memo
// lives would leave answers that no longer hold.
struct THtmlNestedCountScope::TMemo {
  const THtmlNode* Root = nullptr;
  std::unordered_map<const THtmlNode*, TNestedCounts> Counts;
  // Filled by ContainsTableDescendant; a false entry also answers ContainsMultiColumnLayoutTable,
  // since no table below means no multi-column one.
  std::unordered_map<const THtmlNode*, bool> TableBelow;
  // Whether a multi-column layout table lies below a table or div-like element (not itself).
  std::unordered_map<const THtmlNode*, bool> MultiColumnBelow;
};

namespace {

// The memo of the innermost open scope on this thread, or null when none is open.
thread_local THtmlNestedCountScope::TMemo* tNestedMemo = nullptr;

// Whether ANode hangs below the memo's root: only those nodes live as long as the memo.
bool InMemoTree(const THtmlNestedCountScope::TMemo* AMemo, const THtmlNode* ANode)
{
  // Climbs the parent links, so the test costs the node's depth, and the root itself counts as
  // inside.
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n == AMemo->Root) return true;
  return false;
}

THtmlNestedCountScope::TMemo* NestedMemoFor(const THtmlNode* ANode)
{
  // Null means that the caller must work the answer out without keeping it: no scope is open, or
  // the node is null or outside the scope's tree.
  return tNestedMemo && ANode && InMemoTree(tNestedMemo, ANode) ? tNestedMemo : nullptr;
}

}  // namespace

// ---- Table structure ----

bool ContainsTableDescendant(const THtmlNode* ANode)
{
  // Several wrapper steps ask this of the same element in turn; within a build the answer is kept.
  THtmlNestedCountScope::TMemo* memo = NestedMemoFor(ANode);
  if (memo) {
    const auto it = memo->TableBelow.find(ANode);
    if (it != memo->TableBelow.end()) return it->second;
    // The nested-container counts, when kept, hold the answer too.
    const auto counted = memo->Counts.find(ANode);
    // The table count saturates at 6, which does not affect a test for above 0.
    if (counted != memo->Counts.end()) return counted->second[kTableSlot] > 0;
  }
  const bool found = !WalkDescendants(ANode, [](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    return IsTag(c, u"table") ? TVisit::Stop : TVisit::Enter;
  });
  // A full memo just stops taking entries; the answer is still returned.
  if (memo && memo->TableBelow.size() < kNestedMemoCap) memo->TableBelow.emplace(ANode, found);
  return found;
}

int CountDescendantTags(const THtmlNode* ANode, QStringView ATag, int ALimit)
{
  return CountTags(ANode, {{ATag, ALimit}})[0];
}

std::array<int, 16> CountDescendantTagsEach(const THtmlNode* ANode, std::initializer_list<std::pair<QStringView, int>> ATags)
{
  // Unused entries keep limit 0, and the result has the order of ATags, with pairs past the
  // sixteenth dropped.
  std::array<TTagLimit, kMaxCounts> limits{};
  const size_t n = std::min(ATags.size(), kMaxCounts);
  for (size_t i = 0; i < n; ++i) limits[i] = {ATags.begin()[i].first, ATags.begin()[i].second};
  return CountTagLimits(ANode, limits.data(), n);
}

int CountDescendantElements(const THtmlNode* ANode, int ALimit)
{
  int count = 0;
  if (ALimit <= 0) return 0;
  WalkDescendants(ANode, [&](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    // Stops at the hit that reaches ALimit, so the result is between 0 and ALimit.
    return ++count >= ALimit ? TVisit::Stop : TVisit::Enter;
  });
  return count;
}

// ---- Nested-container counts ----

namespace {


// The counted name an element has (0 for none).
bool HasElementChild(const THtmlNode* ANode)
{
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement) return true;
  return false;
}

size_t NestedSlot(const THtmlNode* AElement)
{
  // Per name length, the slots of that length (0 ends a list): one look at the length turns
  // most names away, asked of every element below every candidate.
  constexpr size_t kLongest = 8, kPerLength = 3;
  // Built at compile time from kNestedTags: length 3 lists img and div, length 7 section and
  // article. Lengths run from 0 to 7, so a longer tag needs a larger kLongest.
  static constexpr auto kByLength = [] {
    std::array<std::array<uint8_t, kPerLength>, kLongest> t{};
    for (size_t i = 1; i < kNestedSlots; ++i) {
      std::array<uint8_t, kPerLength>& list = t[size_t(kNestedTags[i].size())];
      // A full list stops the compile (thrown while the table is evaluated).
      if (list[kPerLength - 1] != 0) throw 0;
      *std::find(list.begin(), list.end(), uint8_t(0)) = uint8_t(i);
    }
    return t;
  }();
  const qsizetype n = AElement->TagName.size();
  // Must come before the table is indexed with the length; names of eight or more characters match
  // no slot.
  if (n >= qsizetype(kLongest)) return 0;
  for (const uint8_t slot : kByLength[size_t(n)]) {
    // Slot 0 stands for every element and is not in the lists, so a 0 can only be the end of one.
    if (slot == 0) break;
    if (HtmlSameText(AElement->TagName, kNestedTags[slot])) return slot;
  }
  return 0;
}

}  // namespace


// Hides the memo of an outer scope until this one closes; answers are not shared between the two,
// even for the same tree.
THtmlNestedCountScope::THtmlNestedCountScope(const THtmlNode* ARoot) : FMemo(new TMemo), FSaved(tNestedMemo)
{
  FMemo->Root = ARoot;
  tNestedMemo = FMemo;
}

THtmlNestedCountScope::~THtmlNestedCountScope()
{
  // The outer memo is put back before this one is deleted, so the thread's pointer does not refer
  // to freed memory.
  tNestedMemo = FSaved;
  delete FMemo;
}

std::array<int, 10> CountNestedContainerTags(const THtmlNode* ANode)
{
  std::array<int, 10> result{};
  if (!ANode) return result;
  // A count saturated below stays saturated above, so min(limit, sum of the children's
  // saturated counts and names) is the saturated count of the whole subtree.
  THtmlNestedCountScope::TMemo* memo = tNestedMemo && InMemoTree(tNestedMemo, ANode) ? tNestedMemo : nullptr;
  auto known = [memo](const THtmlNode* n) -> const TNestedCounts* {
    if (!memo) return nullptr;
    const auto it = memo->Counts.find(n);
    return it == memo->Counts.end() ? nullptr : &it->second;
  };
  // The asked node may be of any tag: its counts are stored at the end of the walk, so a second
  // question about it ends here.
  if (const TNestedCounts* k = known(ANode)) {
    for (size_t i = 0; i < kNestedSlots; ++i) result[i] = (*k)[i];
    return result;
  }
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    size_t Slot;
    // The saturated counts of what lies below Node so far; Node's own name is added to its
    // parent's sum and not to its own.
    std::array<int, kNestedSlots> Sum;
  };
  // Adds a child and everything below it, then clamps. With 94 elements so far and a child that
  // has 5 below it, the sum is 95 + 5 = 100 and becomes 96.
  auto add = [](std::array<int, kNestedSlots>& ASum, size_t ASlot, const TNestedCounts& AChild) {
    ++ASum[0];
    if (ASlot) ++ASum[ASlot];
    for (size_t i = 0; i < kNestedSlots; ++i) ASum[i] = std::min(ASum[i] + AChild[i], kNestedLimits[i]);
  };
  // An element without elements below (a leaf, or a span of text) adds itself alone: the other
  // counts are already within their limits.
  auto addAlone = [](std::array<int, kNestedSlots>& ASum, size_t ASlot) {
    ASum[0] = std::min(ASum[0] + 1, kNestedLimits[0]);
    if (ASlot) ASum[ASlot] = std::min(ASum[ASlot] + 1, kNestedLimits[ASlot]);
  };
  std::vector<TFrame> stack;
  stack.push_back({ANode, 0, 0, {}});
  while (true) {
    TFrame& top = stack.back();
    if (top.Next < top.Node->Children.size()) {
      const THtmlNode* c = top.Node->Children[top.Next++].get();
      if (c->Kind != hnElement) continue;
      const size_t slot = NestedSlot(c);
      // Only div-like elements are looked up on the way, as only they and the asked node are
      // stored.
      const TNestedCounts* k = slot >= kFirstDivLikeSlot ? known(c) : nullptr;
      if (k) add(top.Sum, slot, *k);
      else if (!HasElementChild(c)) addAlone(top.Sum, slot);
      else stack.push_back({c, 0, slot, {}});
      // The push may have moved the frames, so the loop takes top afresh.
      continue;
    }
    TNestedCounts done{};
    for (size_t i = 0; i < kNestedSlots; ++i) done[i] = uint8_t(std::min(top.Sum[i], kNestedLimits[i]));
    // A stack of one means that the asked node itself is done. The entry is made before the pop,
    // while top still refers to a frame.
    if (memo && (stack.size() == 1 || top.Slot >= kFirstDivLikeSlot) && memo->Counts.size() < kNestedMemoCap)
      memo->Counts.emplace(top.Node, done);
    // Copied because pop_back destroys the frame that top refers to.
    const size_t slot = top.Slot;
    stack.pop_back();
    // The asked node has no parent frame, and its own tag is not part of the result.
    if (stack.empty()) {
      for (size_t i = 0; i < kNestedSlots; ++i) result[i] = done[i];
      return result;
    }
    add(stack.back().Sum, slot, done);
  }
}

bool IsCenterAlignValue(const QString& AText)
{
  // Strips characters up to U+0020 at both ends without a copy, so " center " passes; text of
  // blanks only leaves an empty view.
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 0x20) ++b;
  while (e > b && AText[e - 1].unicode() <= 0x20) --e;
  const QStringView t = QStringView(AText).mid(b, e - b);
  return HtmlSameText(t, u"center") || HtmlSameText(t, u"middle");
}

bool TakeTableCensus(const THtmlNode* ATable, THtmlTableCensus& ACensus)
{
  ACensus = {};
  if (!IsTag(ATable, u"table")) return false;
  ACensus = TableCensus(ATable, 0, 0);
  // False for a table without rows that hold cells, though ACensus is then filled with its other
  // flags; for anything but a table ACensus is left at its defaults.
  return ACensus.Rows > 0 && ACensus.MaxCells > 0;
}

bool ContainsMultiColumnLayoutTable(const THtmlNode* ANode)
{
  // A table of at most 8 rows and 2 to 4 cells at its widest, with one more sign of layout:
  // pictures and links together, a nested table, centring, or a width attribute from 120 to 650.
  auto multiColumn = [](const THtmlNode* n) {
    if (!IsTag(n, u"table")) return false;
    // Past 8 rows or 4 cells the table fails whatever else the census would find.
    const THtmlTableCensus c = TableCensus(n, 8, 4);
    // Rejects a census cut short at the ninth row or fifth cell before its flags are read, as they
    // may be incomplete.
    if (c.Rows <= 0 || c.MaxCells < 2 || c.MaxCells > 4 || c.Rows > 8) return false;
    if ((c.HasImage && c.HasLink) || c.HasNestedTable) return true;
    if (IsCenterAlignValue(n->Attr(u"align")) ||
        ContainsAny(LowerAttr(n, u"style"), {u"text-align:center", u"text-align: center", u"margin-left:auto", u"margin-left: auto",
                                             u"margin-right:auto", u"margin-right: auto"}))
      return true;
    const float width = ParseLengthPx(n->Attr(u"width"), 0);
    return width >= 120 && width <= 650;
  };
  if (!ANode) return false;
  // The memo holds answers for what lies below a node, so the node itself must be tested apart
  // from it.
  if (multiColumn(ANode)) return true;
  THtmlNestedCountScope::TMemo* memo = NestedMemoFor(ANode);
  if (!memo)
    return !WalkDescendants(ANode, [&](const THtmlNode* c) {
      if (c->Kind != hnElement) return TVisit::Skip;
      return multiColumn(c) ? TVisit::Stop : TVisit::Enter;
    });
  // Nested wrappers and tables ask in turn, each of everything below it: the answers below the
  // tables and div-like elements met are kept, so each asker walks only what lies between.
  const auto kept = [](const THtmlNode* n) { return IsTag(n, u"table") || NestedSlot(n) >= kFirstDivLikeSlot; };
  // Null means not known. Otherwise the pointer refers to the map's entry or to a static false,
  // both of which outlive the call.
  const auto known = [memo](const THtmlNode* n) -> const bool* {
    if (const auto it = memo->MultiColumnBelow.find(n); it != memo->MultiColumnBelow.end()) return &it->second;
    static constexpr bool kNone = false;
    if (const auto it = memo->TableBelow.find(n); it != memo->TableBelow.end() && !it->second) return &kNone;
    return nullptr;
  };
  if (const bool* k = known(ANode)) return *k;
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
  };
  std::vector<TFrame> stack{{ANode, 0}};
  const auto keep = [&](const THtmlNode* n, bool AFound) {
    // The asked node is kept whatever its tag, so asking again about a plain cell does not walk
    // its subtree twice.
    if ((n == ANode || kept(n)) && memo->MultiColumnBelow.size() < kNestedMemoCap) memo->MultiColumnBelow.emplace(n, AFound);
  };
  // Found: every element on the stack holds it.
  const auto found = [&] {
    for (const TFrame& f : stack) keep(f.Node, true);
    return true;
  };
  while (true) {
    TFrame& top = stack.back();
    if (top.Next < top.Node->Children.size()) {
      const THtmlNode* c = top.Node->Children[top.Next++].get();
      if (c->Kind != hnElement) continue;
      // The table found is not on the stack, so nothing is stored for it: the hit says nothing of
      // what lies below it.
      if (multiColumn(c)) return found();
      if (c->Children.empty()) continue;
      if (const bool* k = kept(c) ? known(c) : nullptr) {
        // A known true ends the search, while a known false lets the whole subtree be passed over.
        if (*k) return found();
        continue;
      }
      stack.push_back({c, 0});
      continue;
    }
    // Every child was seen without a hit, as a hit returns at once, so false is final for this
    // node.
    keep(top.Node, false);
    stack.pop_back();
    if (stack.empty()) return false;
  }
}

// Looks at direct children only, not at text in nested elements. A no-break space is above U+0020
// and counts as text here, unlike in HasPlainText.
bool HasDirectText(const THtmlNode* ANode)
{
  if (!ANode) return false;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnText && !IsBlank(c->Text)) return true;
  return false;
}

bool IsInheritScopeMarked(const THtmlNode* ANode)
{
  // The second attribute is the mark that SerializeInheritScopeHtml puts on its copies.
  return IsElement(ANode) && (ANode->Attr(u"data-htmlviewer-inherit") == u"1" || ANode->Attr(u"data-htmlviewer-scope") == u"1");
}

bool IsTableSectionTag(QStringView AName)
{
  return HtmlSameText(AName, u"tbody") || HtmlSameText(AName, u"thead") || HtmlSameText(AName, u"tfoot");
}

bool FindSingleTableRow(const THtmlNode* ATable, const THtmlNode*& ARow)
{
  // Stays null on every failure; it is set only when the table's own frame ends with a row.
  ARow = nullptr;
  if (!ATable) return false;
  // Row groups are looked into with an explicit stack: each must hold exactly one row itself.
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    const THtmlNode* Row;
  };
  std::vector<TFrame> stack{{ATable, 0, nullptr}};
  while (true) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      // A copy, since the frame is popped before its row is read.
      const TFrame done = top;
      stack.pop_back();
      if (stack.empty()) {
        ARow = done.Row;
        return done.Row != nullptr;
      }
      // An entered row group without a row fails the whole search, as does a second row. A table
      // with an empty thead and one row in its tbody therefore has no single row.
      if (!done.Row || stack.back().Row) return false;
      stack.back().Row = done.Row;
      continue;
    }
    const THtmlNode* c = top.Node->Children[top.Next++].get();
    // Elements other than rows and row groups, such as caption or colgroup, are passed over
    // without being entered.
    if (IsTag(c, u"tr")) {
      if (top.Row) return false;
      top.Row = c;
    } else if (IsElement(c) && IsTableSectionTag(c->TagName)) {
      stack.push_back({c, 0, nullptr});
    }
  }
}

bool TrySingleCellTable(const THtmlNode* ATable, const THtmlNode*& ACell)
{
  // Read ACell only when the result is true: a table refused for a second or a spanning cell
  // leaves it at the first cell.
  ACell = nullptr;
  const THtmlNode* row = nullptr;
  if (!IsTag(ATable, u"table") || !FindSingleTableRow(ATable, row)) return false;
  int cells = 0;
  for (const auto& k : row->Children) {
    const THtmlNode* c = k.get();
    if (IsCellTag(c)) {
      if (++cells > 1) return false;
      ACell = c;
      if (Spans(c)) return false;
    } else if (c->Kind == hnText) {
      if (!IsBlank(c->Text)) return false;
    } else if (IsElement(c) && !IsAnyTag(c, {u"script", u"style"})) {
      // Other elements between the cells are accepted as long as they hold no text directly;
      // script and style may hold theirs.
      if (HasDirectText(c)) return false;
    }
  }
  return cells == 1;
}

// ---- Layout tables ----

THtmlLayoutTableCensus TakeLayoutTableCensus(const THtmlNode* ATable) { return LayoutTableCensus(ATable, false); }

bool HasBuilderTableClass(const THtmlNode* ATable)
{
  if (!IsTag(ATable, u"table")) return false;
  // Substring matches, so "container" also finds a class such as "main-container", and any id with
  // "section" in it is enough.
  return ContainsAny(LowerAttr(ATable, u"class"),
                     {u"stylingblock-content-wrapper", u"camarker-inner", u"responsive-td", u"socialshare-wrapper", u"socialshare-innertable",
                      u"tableblock", u"container", u"wrapper", u"content_padding", u"buttonblock"}) ||
         LowerAttr(ATable, u"id").contains(u"section");
}

bool LooksLikeLayoutTable(const THtmlNode* ATable)
{
  if (!IsTag(ATable, u"table")) return false;
  bool layoutAttrs = false;
  // Any non-empty value counts as a layout attribute, border="1" as much as border="0".
  for (const QStringView a : {u"align", u"width", u"cellpadding", u"cellspacing", u"bgcolor", u"border"})
    layoutAttrs = layoutAttrs || !ATable->Attr(a).isEmpty();
  // The early stop does not change the answer: header cells and loose text fail just below, and
  // more than 24 rows or 8 cells exceed the highest limits further down.
  const THtmlLayoutTableCensus c = LayoutTableCensus(ATable, true);
  if (c.HasHeaderCells || c.HasLooseText) return false;
  // Spanning cells are usual in data tables too, so they need at least one other sign of layout.
  if (c.HasSpans && !(c.HasBuilderBlock || c.HasLayoutStyle || layoutAttrs || c.HasNestedTable || c.HasImage || c.HasLink)) return false;
  if (c.Rows == 0 || c.MaxCells == 0) return false;
  const bool zeroed = ATable->Attr(u"border") == u"0" && (ATable->Attr(u"cellspacing") == u"0" || ATable->Attr(u"cellpadding") == u"0");
  const bool declared = c.HasBuilderBlock || c.HasLayoutStyle;
  // Five to eight cells in a row need a declared layout, or zeroed borders and spacing with at
  // most two rows: a zeroed one-row table of 6 cells passes, a zeroed three-row one does not.
  const int cellLimit = declared || (zeroed && c.Rows <= 2) ? 8 : 4;
  if (c.MaxCells > cellLimit) return false;
  const bool rich = c.HasNestedTable || c.HasImage || c.HasLink || layoutAttrs || declared;
  int rowLimit = rich ? 16 : 8;
  // The wider a declared table is, the fewer rows it may have: 20 rows pass with 2 cells in a row,
  // but not with 3, where the limit is 18.
  if (rich && declared) rowLimit = c.MaxCells <= 2 ? 24 : c.MaxCells <= 4 ? 18 : c.MaxCells <= 6 ? 14 : 10;
  if (c.Rows > rowLimit) return false;
  // A table with no sign of layout still passes on block content or when it has at most 4 rows, so
  // a small bare grid of text counts as layout.
  return rich || c.HasBlockContent || c.Rows <= 4;
}

bool IsPresentationTable(const THtmlNode* ANode)
{
  if (!IsElement(ANode)) return false;
  const QString role = LowerAttr(ANode, u"role");
  // The role decides for any element, not only for tables; the class and census tests below apply
  // to tables alone.
  if (role == u"presentation" || role == u"none") return true;
  return IsTag(ANode, u"table") && (HasBuilderTableClass(ANode) || LooksLikeLayoutTable(ANode));
}

bool IsSingleColumnTable(const THtmlNode* ANode)
{
  if (!IsTag(ANode, u"table")) return false;
  int rows = 0, widest = 0;
  const bool complete = WalkDescendants(ANode, [&](const THtmlNode* n) {
    if (n->Kind != hnElement) return TVisit::Skip;
    if (IsTag(n, u"tr")) {
      int cells = 0;
      for (const auto& k : n->Children) {
        if (!IsCellTag(k.get())) continue;
        // A span of two or more columns or rows rules the table out, even when it is the only cell
        // of its row.
        if (IntAttr(k.get(), u"colspan") >= 2 || IntAttr(k.get(), u"rowspan") >= 2) return TVisit::Stop;
        ++cells;
      }
      if (cells > 0) {
        ++rows;
        widest = std::max(widest, cells);
      }
    }
    // Rows of nested tables are walked as well, so a two-cell row inside a cell also makes the
    // table more than one column.
    return widest > 1 ? TVisit::Stop : TVisit::Enter;
  });
  // A stopped walk met a spanning cell or a second cell in a row.
  if (!complete) return false;
  return rows > 0 && widest == 1;
}

bool IsDecoratedRowOrCell(const THtmlNode* ANode)
{
  if (!IsElement(ANode)) return false;
  if (ANode->FindAttribute(u"background")) return true;
  // Goes by the property's name and not its value: "border:0" and "padding:0" count as decoration,
  // and so does an empty bgcolor attribute.
  return ANode->FindAttribute(u"bgcolor") ||
         ContainsAny(LowerAttr(ANode, u"style"), {u"background-color", u"background-image", u"background:", u"border", u"padding", u"text-align:center",
                                                  u"text-align: center"});
}

bool IsStyledArticleTable(const THtmlNode* ANode)
{
  // The criteria together: one column, 320 to 720 wide or centred, a background of its own, at
  // least 5 rows and 3 paragraphs, few nested tables and pictures, 160 characters of text and two
  // decorated rows or cells.
  if (!IsTag(ANode, u"table") || !IsSingleColumnTable(ANode)) return false;
  const QString style = LowerAttr(ANode, u"style");
  const bool centred = HtmlSameText(ANode->Attr(u"align"), u"center") ||
                       ContainsAny(style, {u"margin-left:auto", u"margin-left: auto", u"margin-right:auto", u"margin-right: auto"});
  const float width = ParseLengthPx(ANode->Attr(u"width"), 0);
  if (!((width >= 320 && width <= 720) || centred)) return false;
  if (ANode->Attr(u"background").isEmpty() && ANode->Attr(u"bgcolor").isEmpty() && !ContainsAny(style, {u"background-color", u"background:"}))
    return false;
  // Each limit lies above the number it is tested against, so saturation does not change the
  // answer: 4 tables and 40 both fail "at most 2". Raising a threshold may need a higher limit
  // here.
  const TCounts n = CountTags(ANode, {{u"tr", 20}, {u"table", 4}, {u"img", 8}, {u"p", 20}});
  if (n[0] < 5 || n[1] > 2 || n[2] > 4 || n[3] < 3) return false;
  if (TextLength(ANode) < 160) return false;
  int decorated = 0;
  WalkDescendants(ANode, [&](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    // The count grows only for decorated parts, and the second one ends the walk, as two are
    // enough.
    if (IsAnyTag(c, {u"tr", u"td", u"th"}) && IsDecoratedRowOrCell(c) && ++decorated >= 2) return TVisit::Stop;
    return TVisit::Enter;
  });
  return decorated >= 2;
}

// ---- Block classification ----

int CountTextBlockChildren(const THtmlNode* ANode)
{
  if (!ANode) return 0;
  int count = 0;
  for (const auto& c : ANode->Children)
    if (IsTextBlockTag(c.get()) && HasPlainText(c.get())) ++count;
  return count;
}

int CountClassIdDescendants(const THtmlNode* ANode, const QString& AName, int ALimit)
{
  // AName must be lower case, since it is looked for in lowered class and id text.
  return CountClassIds(ANode, {{AName, ALimit}})[0];
}

bool HasBlockLinkWithTextBlocks(const THtmlNode* ANode)
{
  if (!ANode) return false;
  // Six levels below ANode at most; tables are not entered.
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    int Depth;
  };
  std::vector<TFrame> stack{{ANode, 0, 0}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* k = top.Node->Children[top.Next++].get();
    const int depth = top.Depth;
    if (!IsElement(k)) continue;
    // Spaces are removed first, so "display: block" matches too. The link needs at least two
    // direct child blocks with text.
    if (IsTag(k, u"a") && LowerAttr(k, u"style").remove(u' ').contains(u"display:block") && CountTextBlockChildren(k) > 1) return true;
    // Elements down to the sixth level are entered, so a link on the seventh is still tested.
    // ANode itself is entered even when it is a table.
    if (!IsTag(k, u"table") && depth + 1 <= 6) stack.push_back({k, 0, depth + 1});
  }
  return false;
}

bool HasBlockTextStructure(const THtmlNode* ANode)
{
  if (!ANode) return false;
  // A heading, a list or two paragraphs answer at once.
  const auto answered = [](const TCounts& n) { return AnyCounted(n, 0, 6) || AnyCounted(n, 8, 11) || n[6] + n[7] >= 2; };
  // Indices: 0 to 5 headings, 6 paragraphs, 7 quotations, 8 to 10 lists and items, 11 and 12
  // boxes. Each early stop leads to one of the true results below, so partial counts do no harm.
  const TCounts n = CountTags(ANode, {{u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"h6", 2}, {u"p", 8}, {u"blockquote", 4},
                                      {u"ul", 4}, {u"ol", 4}, {u"li", 16}, {u"div", 16}, {u"center", 6}}, answered);
  if (n[0] + n[1] + n[2] + n[3] + n[4] + n[5] > 0) return true;
  if (n[8] + n[9] + n[10] > 0) return true;
  const int paragraphs = n[6] + n[7], boxes = n[11] + n[12];
  if (paragraphs >= 2) return true;
  // The text is built only when the counts leave the question open.
  if ((paragraphs == 1 && boxes >= 1) || boxes >= 2) {
    const int L = TextLength(ANode);
    // A paragraph with a box needs 48 characters, two boxes 80: 50 characters pass in a p inside a
    // div, but not in two divs without a p.
    if ((paragraphs == 1 && boxes >= 1 && L >= 48) || (boxes >= 2 && L >= 80)) return true;
  }
  return HasBlockLinkWithTextBlocks(ANode);
}

bool IsPlainParagraphGroup(const THtmlNode* ANode)
{
  if (!ANode) return false;
  // Anything but paragraphs answers no at once.
  const TCounts n = CountTags(ANode, {{u"p", 6}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"h6", 2}, {u"ul", 3}, {u"ol", 3},
                                      {u"li", 8}, {u"div", 6}, {u"center", 3}, {u"table", 3}, {u"img", 3}},
                              [](const TCounts& c) { return AnyCounted(c, 1, 14); });
  // An early stop may leave the paragraph count short, but it comes with a non-zero count of
  // another tag, so the answer is no either way.
  if (n[0] < 1) return false;
  for (size_t i = 1; i < 14; ++i)
    if (n[i] != 0) return false;
  return TextLength(ANode) <= 800;
}

bool HasImageWithText(const THtmlNode* ANode)
{
  if (!ANode) return false;
  const TCounts n = CountTags(ANode, {{u"img", 8}, {u"div", 16}, {u"p", 12}, {u"center", 8}, {u"br", 24}});
  if (n[0] < 1) return false;
  // A paragraph or a center next to the picture settles it without any look at the text, even when
  // it is empty.
  if (n[2] >= 1 || n[3] >= 1) return true;
  if (n[1] < 1 && n[4] < 2) return false;
  const int L = TextLength(ANode);
  // Weaker signs need text: 24 characters with a div, 32 with two line breaks. A picture with one
  // break and no div has already failed.
  return (n[1] >= 1 && L >= 24) || (n[4] >= 2 && L >= 32);
}

bool IsSingleImageTextCard(const THtmlNode* ANode)
{
  if (!ANode) return false;
  const TCounts n = CountTags(ANode, {{u"img", 4}, {u"table", 4}, {u"p", 8}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"div", 8},
                                      {u"center", 4}, {u"br", 16}});
  // Exactly one picture and no table, at most 6 paragraphs, one heading of h1 to h4, 6 boxes and
  // 12 line breaks.
  if (n[0] != 1 || n[1] != 0 || n[2] > 6 || n[3] + n[4] + n[5] + n[6] > 1 || n[7] + n[8] > 6 || n[9] > 12) return false;
  const TCounts b = CountClassIds(ANode, {{u"buttonblock", 4}, {u"default-button", 4}, {u"cta", 4}});
  // The sum goes by names and not elements: one element of class "default-button cta" adds 2.
  if (b[0] + b[1] + b[2] > 2) return false;
  const int L = TextLength(ANode);
  return L >= 24 && L <= 1200;
}

bool IsImageLinkStrip(const THtmlNode* ANode)
{
  if (!ANode) return false;
  // Too many pictures, a text block or two breaks answer no at once.
  const TCounts n = CountTags(ANode, {{u"img", 16}, {u"picture", 8}, {u"a", 16}, {u"table", 24}, {u"p", 4}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2},
                                      {u"h4", 2}, {u"ul", 3}, {u"ol", 3}, {u"li", 8}, {u"div", 8}, {u"center", 4}, {u"br", 8}},
                              [](const TCounts& c) { return c[0] + c[1] > 12 || AnyCounted(c, 4, 14) || c[14] > 1; });
  // An img inside a picture element adds to both counts, so such a pair weighs as two images and
  // needs two links below.
  const int images = n[0] + n[1];
  if (images < 2 || images > 12 || n[2] < images) return false;
  for (size_t i = 4; i < 14; ++i)
    if (n[i] != 0) return false;
  if (n[14] > 1) return false;
  // Tables are accepted only when ANode itself carries one of these names in its class or id;
  // names further down do not help.
  if (n[3] != 0 && !(IsElement(ANode) && ContainsAny(ClassIdText(ANode), {u"mcnimagegroup", u"mcnfollow", u"socialshare"}))) return false;
  // Fewer than 9 characters may remain after white space is normalised, so a separator or two does
  // not spoil the strip.
  return NormalizeWhitespace(NodePlainText(ANode), false, false).trimmed().size() < 9;
}

bool HasBuilderStructureMarkers(const THtmlNode* ANode)
{
  if (!ANode) return false;
  const TCounts n = CountClassIds(ANode, {{u"stylingblock-content-wrapper", 32}, {u"camarker-inner", 32}, {u"responsive-td", 24},
                                          {u"mj-column-per-", 24}, {u"mj-outlook-group-fix", 24}, {u"content_padding", 12}, {u"header", 12},
                                          {u"footer", 12}, {u"buttonblock", 12}, {u"socialshare-wrapper", 8}, {u"socialshare-innertable", 12}});
  // Indices follow the list above: 0 to 4 layout wrappers, 5 to 7 page sections, 8 buttons, 9 and
  // 10 share widgets.
  const int layout = n[0] + n[1] + n[2] + n[3] + n[4], sections = n[5] + n[6] + n[7], buttons = n[8], shares = n[9] + n[10];
  // Share widgets settle it unless the node is just a strip of linked pictures; a strip goes on to
  // the other markers.
  if (shares > 0 && !IsImageLinkStrip(ANode)) return true;
  if (buttons > 0) return true;
  if (layout < 1 || (layout < 2 && sections < 1)) return false;
  const int L = TextLength(ANode);
  // With 30 characters two layout markers pass, while one layout marker and a footer do not, as
  // that pair needs 48.
  return (layout >= 2 && L >= 24) || (sections >= 1 && L >= 48);
}

bool IsImageCellTable(const THtmlNode* ATable)
{
  const THtmlNode* cell = nullptr;
  if (!IsTag(ATable, u"table") || !TrySingleCellTable(ATable, cell)) return false;
  // A second picture, a text block, two breaks or three links answer no at once.
  const TCounts n = CountTags(ATable, {{u"img", 3}, {u"p", 3}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"h6", 2},
                                       {u"ul", 2}, {u"ol", 2}, {u"li", 4}, {u"br", 6}, {u"a", 4}},
                              [](const TCounts& c) { return c[0] > 1 || AnyCounted(c, 1, 11) || c[11] > 1 || c[12] > 2; });
  if (n[0] != 1) return false;
  for (size_t i = 1; i < 11; ++i)
    if (n[i] != 0) return false;
  // Up to 24 characters may stand beside the picture, along with one line break and two links.
  return n[11] <= 1 && n[12] <= 2 && TextLength(ATable) <= 24;
}

bool AllTablesAreImageCells(const THtmlNode* ANode)
{
  // True when there is no table below; ANode itself is not tested. Tables inside a picture table
  // are visited too and must pass on their own.
  return WalkDescendants(ANode, [](const THtmlNode* c) {
    if (c->Kind != hnElement) return TVisit::Skip;
    return IsTag(c, u"table") && !IsImageCellTable(c) ? TVisit::Stop : TVisit::Enter;
  });
}

bool IsLoneImageBlock(const THtmlNode* ANode)
{
  if (!ANode) return false;
  // A second picture, a text block, two breaks, many boxes or three links answer no at once.
  const TCounts n = CountTags(ANode, {{u"img", 3}, {u"p", 4}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"h6", 2},
                                      {u"ul", 2}, {u"ol", 2}, {u"li", 4}, {u"br", 6}, {u"div", 8}, {u"span", 8}, {u"center", 4}, {u"a", 4}},
                              [](const TCounts& c) {
                                return c[0] > 1 || AnyCounted(c, 1, 11) || c[11] > 1 || c[12] + c[13] + c[14] > 6 || c[15] > 2;
                              });
  if (n[0] != 1) return false;
  for (size_t i = 1; i < 11; ++i)
    if (n[i] != 0) return false;
  if (n[11] > 1 || n[12] + n[13] + n[14] > 6 || n[15] > 2) return false;
  // Tables may wrap the picture as long as each is a single-cell picture table; the cheaper,
  // memoised question comes first.
  if (ContainsTableDescendant(ANode) && !AllTablesAreImageCells(ANode)) return false;
  return TextLength(ANode) <= 24;
}

// Both read ASCII markup straight; other text is lowered first, as a few letters outside ASCII
// lower to ASCII ones.
bool IsUndecoratedTextMarkup(const QString& AHtml)
{
  if (IsBlank(AHtml)) return false;
  // With the colon included, the shorthands "padding:" and "margin:" count as decoration, while
  // "padding-left:" alone does not.
  static constexpr std::initializer_list<QStringView> kDecorations = {u"background:", u"background-color", u"bgcolor=", u"border-radius",
                                                                      u"box-shadow", u"padding:", u"margin:"};
  // Openings of tags, so longer names match as well: "<p" also begins "<pre".
  static constexpr std::initializer_list<QStringView> kTextBlocks = {u"<p", u"<h1", u"<h2", u"<h3", u"<h4", u"<h5", u"<h6",
                                                                     u"<ul", u"<ol", u"<li", u"<blockquote"};
  // Needs both: no decoration anywhere and at least one text block, so bare text without a block
  // tag fails.
  if (IsAsciiText(AHtml)) return FindAnyAsciiCaseless(AHtml, kDecorations) < 0 && FindAnyAsciiCaseless(AHtml, kTextBlocks) >= 0;
  const QString L = AHtml.toLower();
  if (ContainsAny(L, kDecorations)) return false;
  return ContainsAny(L, kTextBlocks);
}

bool HasTextFormattingMarkup(const QString& AHtml)
{
  if (IsBlank(AHtml)) return false;
  static constexpr std::initializer_list<QStringView> kFormatting = {u"text-align", u"line-height", u"mso-line-height-alt", u"font-size",
                                                                     u"font-family", u"letter-spacing", u"direction:", u"white-space",
                                                                     u"word-break", u"<br"};
  if (IsAsciiText(AHtml)) {
    if (FindAnyAsciiCaseless(AHtml, kFormatting) >= 0) return true;
    const qsizetype first = FindAnyAsciiCaseless(AHtml, {u"<p"});
    // Searches on from behind the first "<p", as otherwise it would find the same tag again. Two
    // paragraphs count as formatting even with no style at all.
    return first >= 0 && FindAnyAsciiCaseless(AHtml, {u"<p"}, first + 2) >= 0;
  }
  const QString L = AHtml.toLower();
  if (ContainsAny(L, kFormatting)) return true;
  const qsizetype first = L.indexOf(u"<p");
  return first >= 0 && L.indexOf(u"<p", first + 2) >= 0;
}

bool IsShrinkWrapTable(const THtmlNode* ATable)
{
  if (!IsTag(ATable, u"table")) return false;
  const QString C = LowerAttr(ATable, u"class");
  const QString S = LowerAttr(ATable, u"style");
  // This class decides alone, whatever width the table declares.
  if (C.contains(u"socialshare-innertable")) return true;
  // "max-width:" and "min-width:" contain "width:" and so make the table sized too.
  const bool unsized = IsBlank(ATable->Attr(u"width")) && !S.contains(u"width:");
  if (unsized && S.contains(u"display:inline-block")) return true;
  if (!unsized || !HtmlSameText(ATable->Attr(u"align"), u"center") || !IsPresentationTable(ATable)) return false;
  const TCounts n = CountTags(ATable, {{u"a", 3}, {u"img", 2}, {u"tr", 2}, {u"td", 3}, {u"th", 3}});
  // What remains is a centred button: one link, no picture, one row and one or two cells, followed
  // by a short label of 1 to 64 characters.
  if (n[0] != 1 || n[1] != 0 || n[2] != 1 || n[3] + n[4] < 1 || n[3] + n[4] > 2) return false;
  const int L = TextLength(ATable);
  return L >= 1 && L <= 64;
}
