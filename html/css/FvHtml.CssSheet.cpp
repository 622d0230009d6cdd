/*
 * Collects the rules of a CSS sheet, finds the ones that may match an element, and caches the
 * resolved styles made from them. ParseStylesheetText walks the text and hands each selector list
 * with its declarations to AddRulesFromSelectorList, which classifies every selector and files it
 * through AddRule. Lookups go through a small memo in the sheet, then a process-wide cache under a
 * lock, then the buckets. Resolved styles are kept under a hash of the parent's style and the
 * element's own attributes. The sheet's own memos change even in const methods and have no lock,
 * so one sheet must not serve two threads at once.
 */
#include "html/css/FvHtml.CssSheet.h"

#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssDefaults.h"
#include "html/css/FvHtml.CssText.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Selectors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <QHash>
#include <QSet>

using namespace FvCss;

// Only picks the hash slot; QHash still compares the keys. The second half is multiplied before
// the XOR because two equal halves would otherwise cancel to zero.
size_t qHash(const THtmlResolvedStyleCacheKey& AKey, size_t ASeed) noexcept
{
  return size_t(AKey.HashA ^ (AKey.HashB * 0x9E3779B97F4A7C15ull)) ^ ASeed;
}

namespace {

// The process-wide candidate lists, shared by copies of one document sheet.
struct TCandidateCache {
  // Guards both Lists and Order, which must change together: each key in Lists stands once in
  // Order.
  std::mutex Lock;
  QHash<QString, QList<int>> Lists;
  // Keys in the order they were inserted. Eviction takes the front, so the oldest entry goes
  // first, however often it has been read since.
  std::deque<QString> Order;
};

TCandidateCache& CandidateCache()
{
  // A function-local static is built on first use, and the language makes that first use
  // thread-safe.
  static TCandidateCache cache;
  return cache;
}

}  // namespace

// Takes the lock even to read a size, as another thread may be inserting into the hash at that
// moment.
int CandidateRuleCacheCount()
{
  TCandidateCache& c = CandidateCache();
  std::scoped_lock lock(c.Lock);
  return int(c.Lists.size());
}

// Files a rule number under a key without regard to case. Index maps the lower-cased key to a
// position shared by Keys and Rules, so these two lists must grow in step. Keys keeps the spelling
// met first. An empty key is dropped, and the rule is then not found through this bucket.
void THtmlCssStylesheet::TBuckets::Add(const QString& AKey, int ARule)
{
  if (AKey.isEmpty()) return;
  const QString key = Lower(AKey);
  const auto it = Index.constFind(key);
  if (it != Index.constEnd()) {
    Rules[*it] << ARule;
    return;
  }
  // Taken before Keys grows, so the stored position is the one the next two lines fill.
  Index.insert(key, Keys.size());
  Keys << AKey;
  Rules << QList<int>{ARule};
}

// Gives a pointer into Rules, or null for an empty or unknown key. The pointer holds only until
// the next Add, which may move the lists.
const QList<int>* THtmlCssStylesheet::TBuckets::Find(const QString& AKey) const
{
  if (AKey.isEmpty()) return nullptr;
  const auto it = Index.constFind(Lower(AKey));
  return it == Index.constEnd() ? nullptr : &Rules[*it];
}

// Copies what AddRule and its relatives gathered, and leaves out the candidate memo, the resolved
// styles, the style notes and the table of declaration words. A word number from DeclarationWord
// therefore belongs to one sheet and must not be carried to its copy. A new field filled while
// rules come in has to be added here by hand, or copies lose it.
std::unique_ptr<THtmlCssStylesheet> THtmlCssStylesheet::CloneRulesOnly() const
{
  auto copy = std::make_unique<THtmlCssStylesheet>();
  copy->FRules = FRules;
  copy->FGeneratedRules = FGeneratedRules;
  copy->FGeneratesContent[0] = FGeneratesContent[0];
  copy->FGeneratesContent[1] = FGeneratesContent[1];
  copy->FGeneratesEmptyBox[0] = FGeneratesEmptyBox[0];
  copy->FGeneratesEmptyBox[1] = FGeneratesEmptyBox[1];
  copy->FGeneratesImage[0] = FGeneratesImage[0];
  copy->FGeneratesImage[1] = FGeneratesImage[1];
  copy->FUniversalRules = FUniversalRules;
  copy->FTags = FTags;
  copy->FClasses = FClasses;
  copy->FIds = FIds;
  copy->FTagClasses = FTagClasses;
  copy->FTagIds = FTagIds;
  // With the same namespace the copy reads and fills the same process-wide candidate lists. Those
  // lists hold rule numbers, so sheets that share a namespace must hold the same rules in the same
  // order.
  copy->FCacheNamespace = FCacheNamespace;
  copy->FViewportWidth = FViewportWidth;
  copy->FAnyRuleMayHide = FAnyRuleMayHide;
  copy->FSiblingAnchors = FSiblingAnchors;
  copy->FSiblingAnchorSet = FSiblingAnchorSet;
  copy->FSelectorReach = FSelectorReach;
  copy->FAttributeRules = FAttributeRules;
  return copy;
}

namespace {

// A descendant or child combinator outside brackets and parentheses.
bool SelectorReachesAncestors(QStringView ASelector)
{
  // Counts open brackets and parentheses, so the space in [title="a b"] or :not(a b) is passed
  // over, while "nav p" and "ul>li" give true. Any bare space counts, so "h1 + p" gives true as
  // well.
  int depth = 0;
  for (const QChar c : ASelector) {
    if (c == u'[' || c == u'(') ++depth;
    else if ((c == u']' || c == u')') && depth > 0) --depth;
    else if (depth == 0 && (c.isSpace() || c == u'>')) return true;
  }
  return false;
}

}  // namespace

// Stores the rule, updates the sheet-wide summaries and files the rule's number in one bucket. The
// number is its position in FRules, which later breaks ties between equal specificities, so rules
// have to be added in cascade order.
void THtmlCssStylesheet::AddRule(const THtmlCssRule& ARule)
{
  // The memo's lists were made without this rule and would go on hiding it.
  FCandidateMemo.reset();
  const int n = int(FRules.size());
  FRules << ARule;
  // Set on the stored copy, whatever the caller's rule held.
  FRules.back().ThroughAncestors = SelectorReachesAncestors(ARule.Selector);
  FAnyRuleMayHide = FAnyRuleMayHide || ARule.MayHide;
  // What the selectors read beyond ancestors and attributes, read once as the rule comes in: a
  // sheet is copied for many documents.
  if (!ARule.ContextFree) {
    // Plain text searches, which may report more than a selector really reads: ".empty:hover" sets
    // Empty through its class name. They err towards true, which costs a reader work but no
    // correctness.
    const QString& s = ARule.Selector;
    if (s.contains(u':')) {
      FSelectorReach.Empty = FSelectorReach.Empty || s.contains(QLatin1String("empty"), Qt::CaseInsensitive);
      // The one word "child" covers first-child, last-child, nth-child and only-child.
      FSelectorReach.Positions = FSelectorReach.Positions || s.contains(QLatin1String("child"), Qt::CaseInsensitive) ||
                                 s.contains(QLatin1String("of-type"), Qt::CaseInsensitive);
    }
    FSelectorReach.Positions = FSelectorReach.Positions || s.contains(u'+') || s.contains(u'~');
    if (s.contains(u'[')) {
      FSelectorReach.Attributes = true;
      FSelectorReach.StyleAttribute = FSelectorReach.StyleAttribute || s.contains(QLatin1String("style"), Qt::CaseInsensitive);
      // Remembers the rule's number so that AttributeSelectorsHold searches only selectors with a
      // bracket.
      FAttributeRules.push_back(n);
    }
  }
  if (ARule.Selector.contains(u'+') || ARule.Selector.contains(u'~'))
    for (const THtmlSiblingAnchor& Anchor : SelectorSiblingAnchors(ARule.Selector)) {
      // The separator keeps the two sides apart in the key, so different anchors cannot join into
      // one text. Left "h1", adjacent, next "p" gives "h1", the separator, then "+p". The same
      // pair from many rules is stored once, which keeps the loop in AnchorsSiblingRule short.
      QString Key = Anchor.Left + u'\x1f' + (Anchor.Adjacent ? u'+' : u'~') + Anchor.Next;
      if (!FSiblingAnchorSet.contains(Key)) {
        FSiblingAnchorSet.insert(std::move(Key));
        FSiblingAnchors << Anchor;
      }
    }
  // The bucket follows the selector's subject, the compound that has to match the element itself.
  // Whatever has no simple kind lands among the universal rules and becomes a candidate for every
  // element, so a selector is never missed for being complex.
  switch (ARule.SelectorKind) {
  case mskTag: FTags.Add(ARule.TagName, n); break;
  case mskClass: FClasses.Add(ARule.ClassName, n); break;
  case mskId: FIds.Add(ARule.IdName, n); break;
  // The joined form, such as "p|note", must stay the one FindCandidateRuleIndexes builds for its
  // lookup.
  case mskTagClass: FTagClasses.Add(ARule.TagName + u'|' + ARule.ClassName, n); break;
  case mskTagId: FTagIds.Add(ARule.TagName + u'|' + ARule.IdName, n); break;
  default: FUniversalRules << n; break;
  }
}

// Gives a word a small number that stays the same for the life of this sheet, adding the word on
// first request. Returns -1 for an empty word or when the table is full. The number serves as a
// bit position in 32-bit masks, so kDeclarationWords must not go above 32.
int THtmlCssStylesheet::DeclarationWord(QLatin1String AWord) const
{
  const std::string_view word(AWord.data(), size_t(AWord.size()));
  for (size_t i = 0; i < FDeclarationWords.size(); ++i)
    if (FDeclarationWords[i] == word) return int(i);
  if (word.empty() || FDeclarationWords.size() >= size_t(kDeclarationWords)) return -1;
  FDeclarationWords.emplace_back(word);
  return int(FDeclarationWords.size() - 1);
}

// Tells whether the rule's declaration text contains the word anywhere, case ignored. Each rule
// has two masks: one bit says the word was looked up, the other holds the answer. The text is thus
// searched at most once per rule and word.
bool THtmlCssStylesheet::ReadRuleDeclarationsHold(int ARule, int AWord) const
{
  const QString& text = FRules[ARule].StyleText;
  if (AWord < 0 || size_t(AWord) >= FDeclarationWords.size()) return false;
  const std::string& word = FDeclarationWords[size_t(AWord)];
  const QLatin1String latin(word.data(), qsizetype(word.size()));
  // Rules may have been added since the last call; their masks start empty and so count as not yet
  // looked up.
  if (FWordsKnown.size() < size_t(FRules.size())) {
    FWordsKnown.resize(size_t(FRules.size()));
    FWordsHeld.resize(size_t(FRules.size()));
  }
  // Word 3, for example, uses mask 8 in both tables.
  const uint32_t bit = 1u << AWord;
  if (!(FWordsKnown[size_t(ARule)] & bit)) {
    FWordsKnown[size_t(ARule)] |= bit;
    if (text.contains(latin, Qt::CaseInsensitive)) FWordsHeld[size_t(ARule)] |= bit;
  }
  return FWordsHeld[size_t(ARule)] & bit;
}

// Tells whether some rule that depends on context and has a combinator reaching ancestors holds
// the word in its declarations. A word without a number gives true, the cautious answer, because
// nothing is known about it.
bool THtmlCssStylesheet::AnyAncestorRuleHolds(int AWord) const
{
  if (AWord < 0 || size_t(AWord) >= FDeclarationWords.size()) return true;
  // The answers were gathered over a given number of rules. When that number has changed, a
  // remembered "no" may be wrong, so both masks start over.
  if (FAncestorWordsRules != FRules.size()) {
    FAncestorWordsKnown = FAncestorWordsHeld = 0;
    FAncestorWordsRules = FRules.size();
  }
  const uint32_t bit = 1u << AWord;
  if (!(FAncestorWordsKnown & bit)) {
    FAncestorWordsKnown |= bit;
    for (int i = 0; i < int(FRules.size()); ++i)
      if (!FRules[i].ContextFree && FRules[i].ThroughAncestors && RuleDeclarationsHold(i, AWord)) {
        FAncestorWordsHeld |= bit;
        // One such rule settles the answer; the rest need no search.
        break;
      }
  }
  return FAncestorWordsHeld & bit;
}

// A text search in the selectors that hold a bracket. It may also hit a tag or class name in the
// same selector, so true means "possibly".
bool THtmlCssStylesheet::AttributeSelectorsHold(QStringView AText) const
{
  for (const int i : FAttributeRules)
    if (FRules[i].Selector.contains(AText, Qt::CaseInsensitive)) return true;
  return false;
}

// Keeps one set of notes, tied to the address of its root; a second call replaces the first set.
void THtmlCssStylesheet::KeepStyleNotes(const THtmlNode* ARoot, std::vector<THtmlStyleNote>&& ANotes)
{
  FNotesRoot = ARoot;
  FNotes = std::move(ANotes);
}

// Hands the notes over once. A null root or one other than the kept root gets an empty list, and
// the kept notes are dropped in either case, so notes of one tree cannot be given out for another
// later.
std::vector<THtmlStyleNote> THtmlCssStylesheet::TakeStyleNotes(const THtmlNode* ARoot)
{
  std::vector<THtmlStyleNote> notes;
  if (ARoot && ARoot == FNotesRoot) notes.swap(FNotes);
  FNotes.clear();
  FNotesRoot = nullptr;
  return notes;
}

// Tells whether a sibling rule depends on this element being in its parent's list, either as the
// left side of a match or as what keeps two neighbours apart. AElement must not be null once the
// sheet has sibling anchors. An element without a parent gives false.
bool THtmlCssStylesheet::AnchorsSiblingRule(const THtmlNode* AElement, int AIndex) const
{
  if (FSiblingAnchors.isEmpty() || !AElement->Parent) return false;
  const auto& Siblings = AElement->Parent->Children;
  // AIndex is only a hint that saves a search. It is used when the child at that position really
  // is the element; a negative, too large or outdated index falls back to IndexOfChild.
  const int Self = AIndex >= 0 && size_t(AIndex) < Siblings.size() && Siblings[size_t(AIndex)].get() == AElement
                       ? AIndex
                       : AElement->Parent->IndexOfChild(AElement);
  if (Self < 0) return false;
  // Left out, it would make its neighbours adjacent: "h1 + p" must not start to match over it.
  const THtmlNode* Before = nullptr;
  const THtmlNode* After = nullptr;
  // Text and other nodes that are not elements do not count for sibling combinators, so both
  // searches step over them.
  for (int It = Self - 1; It >= 0 && !Before; --It)
    if (Siblings[size_t(It)]->Kind == hnElement) Before = Siblings[size_t(It)].get();
  for (size_t It = size_t(Self) + 1; It < Siblings.size() && !After; ++It)
    if (Siblings[It]->Kind == hnElement) After = Siblings[It].get();
  for (const THtmlSiblingAnchor& Anchor : FSiblingAnchors) {
    // With "h1 + p" and the children h1, div, p, the call for the div finds h1 before and p after
    // it. Without the div the rule would begin to match the p, so the answer is true.
    if (Anchor.Adjacent && Before && After && MatchesCompoundSelector(Anchor.Next, After) &&
        MatchesCssSelector(Anchor.Left, Before))
      return true;
    // From here on the element itself must be the left side of the combinator.
    if (!MatchesCssSelector(Anchor.Left, AElement)) continue;
    int Seen = 0;
    for (size_t It = size_t(Self) + 1; It < Siblings.size() && Seen < kSiblingAnchorReach; ++It) {
      const THtmlNode* Next = Siblings[It].get();
      if (Next->Kind != hnElement) continue;
      // Only elements count towards kSiblingAnchorReach, which bounds the work on long child
      // lists.
      ++Seen;
      if (MatchesCompoundSelector(Anchor.Next, Next)) return true;
      // For "+" only the first element that follows can match; "~" goes on to later ones.
      if (Anchor.Adjacent) break;
    }
  }
  return false;
}

QList<int> THtmlCssStylesheet::GetCandidateRuleIndexes(const THtmlNode* ANode) const
{
  if (!ANode) return {};
  return GetCandidateRuleIndexes(ANode, ANode->FindAttribute(u"id"), ANode->FindAttribute(u"class"));
}

// Looks in the sheet's memo by the raw tag, id and class, and asks FindCandidateRuleIndexes on a
// miss. The attribute pointers may be null. They must belong to ANode, since the list is
// remembered under their values.
QList<int> THtmlCssStylesheet::GetCandidateRuleIndexes(const THtmlNode* ANode, const THtmlAttribute* idAttribute,
                                                       const THtmlAttribute* classAttribute) const
{
  if (!ANode) return {};
  const QStringView idRaw = idAttribute ? QStringView(idAttribute->Value) : QStringView();
  const QStringView classRaw = classAttribute ? QStringView(classAttribute->Value) : QStringView();
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (const QStringView part : {QStringView(ANode->TagName), idRaw, classRaw}) {
    // Four units a step; the memo compares the texts, so the hash only spreads them.
    const char16_t* p = reinterpret_cast<const char16_t*>(part.utf16());
    qsizetype i = 0;
    for (; i + 4 <= part.size(); i += 4) {
      uint64_t w;
      std::memcpy(&w, p + i, sizeof w);
      h = std::rotl(h ^ w, 29) * 0x100000001B3ull;
    }
    for (; i < part.size(); ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    // The length closes each part, so id "a" without a class and class "a" without an id hash
    // differently.
    h = (h ^ uint64_t(part.size() + 1)) * 0x100000001B3ull;
  }
  // Created on the first lookup, so a sheet that is only copied never pays for it. The set chosen
  // below starts at an even entry: with 8 entries it would be 0, 2, 4 or 6. The shift folds the
  // high bits of the hash down first, because the remainder depends mostly on the low ones.
  if (!FCandidateMemo) FCandidateMemo = std::make_unique<std::array<TCandidateMemo, kCandidateMemoSize>>();
  // Two ways a set, the one met last first: pages that alternate two elements of one set keep both.
  TCandidateMemo* set = &(*FCandidateMemo)[size_t(h ^ (h >> 29)) % (kCandidateMemoSize / 2) * 2];
  // Texts over the same units are equal without a compare: tag names are interned, and a
  // missing value is null on both sides.
  const auto same = [](QStringView A, QStringView B) { return A.size() == B.size() && (A.data() == B.data() || A == B); };
  for (int way = 0; way < 2; ++way) {
    const TCandidateMemo& m = set[way];
    // All three texts are compared, so two elements with the same hash cannot get each other's
    // list.
    if (!m.Used || !same(m.Tag, ANode->TagName) || !same(m.Id, idRaw) || !same(m.Class, classRaw)) continue;
    // Moves the hit to the front, which leaves the other entry as the next to be dropped.
    if (way == 1) std::swap(set[0], set[1]);
    return set[0].List;
  }
  // The values as Attr gives them (trimmed).
  const auto trimmed = [](QStringView v) {
    while (!v.isEmpty() && v.front().unicode() <= 0x20) v = v.sliced(1);
    while (!v.isEmpty() && v.back().unicode() <= 0x20) v.chop(1);
    return v;
  };
  // The memo is keyed by the raw values but the search uses trimmed ones, so " a" and "a" take two
  // entries holding equal lists.
  QList<int> list = FindCandidateRuleIndexes(ANode, trimmed(idRaw), trimmed(classRaw));
  // The former first entry becomes the second, and the former second is lost. Every field of the
  // first is then written anew, as a moved-from entry holds nothing to rely on.
  set[1] = std::move(set[0]);
  TCandidateMemo& memo = set[0];
  memo.Tag = ANode->TagName;
  // Copying a QString shares its data, so a later lookup with the same attribute can match on the
  // data pointer alone.
  memo.Id = idAttribute ? idAttribute->Value : QString();
  memo.Class = classAttribute ? classAttribute->Value : QString();
  memo.List = list;
  memo.Used = true;
  return list;
}

// Gives the numbers of the rules whose subject may fit the element, in the order the cascade
// applies them. These are candidates only: the rest of a complex selector is not checked here. An
// empty FCacheNamespace leaves the key empty and keeps the shared cache out of it.
QList<int> THtmlCssStylesheet::FindCandidateRuleIndexes(const THtmlNode* ANode, QStringView idValue, QStringView classValue) const
{
  // The values lower-cased straight into the shared cache's key.
  QString key;
  TCandidateCache& cache = CandidateCache();
  if (!FCacheNamespace.isEmpty()) {
    // Sized in full before writing, because the code below writes through a raw pointer and must
    // not make the string grow. The 3 stands for the separators: "s", p, "top" and "note" give
    // "s|p|top|note", 1 + 1 + 3 + 4 + 3 = 12 units.
    key.resize(FCacheNamespace.size() + ANode->TagName.size() + idValue.size() + classValue.size() + 3);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    const auto put = [&out](QStringView AText) {
      for (const QChar c : AText) *out++ = LowerAscii(c.unicode());
    };
    std::copy_n(reinterpret_cast<const char16_t*>(FCacheNamespace.constData()), FCacheNamespace.size(), out);
    out += FCacheNamespace.size();
    *out++ = u'|';
    put(ANode->TagName);
    *out++ = u'|';
    put(idValue);
    *out++ = u'|';
    put(classValue);
    // Held for the lookup only; the list is built outside the lock so that other threads do not
    // wait for it.
    std::scoped_lock lock(cache.Lock);
    const auto it = cache.Lists.constFind(key);
    if (it != cache.Lists.cend()) return it.value();
  }
  const QString tag = Lower(ANode->TagName);
  const QString id = Lower(idValue);
  const QString classText = Lower(classValue);
  QList<int> list;
  // Guards against taking a rule twice, as class="a a" would otherwise do with the rules of .a.
  QSet<int> seen;
  auto take = [&](const QList<int>* ARules) {
    if (!ARules) return;
    for (const int r : *ARules)
      if (!seen.contains(r)) {
        seen.insert(r);
        list << r;
      }
  };
  // These come for every element: "*" itself and the selectors without a simple subject.
  take(&FUniversalRules);
  take(FTags.Find(tag));
  if (!id.isEmpty()) {
    take(FIds.Find(id));
    take(FTagIds.Find(tag + u'|' + id));
  }
  for (const QStringView cls : QStringView(classText).split(u' ', Qt::SkipEmptyParts)) {
    take(FClasses.Find(cls.toString()));
    take(FTagClasses.Find(tag + u'|' + cls.toString()));
  }
  // Lower specificity first, then the earlier rule, so that later entries override earlier ones
  // when applied in turn. Rule numbers differ, so the order is complete and does not depend on
  // which bucket a rule came from.
  std::sort(list.begin(), list.end(), [this](int A, int B) {
    const int sa = FRules[A].Specificity, sb = FRules[B].Specificity;
    return sa != sb ? sa < sb : A < B;
  });
  if (!key.isEmpty()) {
    std::scoped_lock lock(cache.Lock);
    // Another thread may have stored the same key since the lookup above. Pushing it into Order
    // again would later evict a list through the stale second entry.
    if (!cache.Lists.contains(key)) {
      cache.Lists.insert(key, list);
      cache.Order.push_back(key);
      // Both containers lose the same key, which keeps them in step.
      while (cache.Lists.size() > kCandidateCacheSize) {
        cache.Lists.remove(cache.Order.front());
        cache.Order.pop_front();
      }
    }
  }
  return list;
}

// Returns a pointer into the cache, or null. The next StoreResolvedStyle may move or evict the
// entry, so copy the style before storing another.
const THtmlResolvedStyle* THtmlCssStylesheet::FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey) const
{
  const auto it = FResolvedCache.constFind(AKey);
  return it == FResolvedCache.cend() ? nullptr : &it.value().Style;
}

// Also gives the seed kept with the style, which spares hashing the whole style again for each
// child. ASeed stays as it was on a miss.
const THtmlResolvedStyle* THtmlCssStylesheet::FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey,
                                                                THtmlResolvedStyleKeySeed& ASeed) const
{
  const auto it = FResolvedCache.constFind(AKey);
  if (it == FResolvedCache.cend()) return nullptr;
  ASeed = it.value().Seed;
  return &it.value().Style;
}

// Also gives the entry's serial number. ASeed and ASerial are written on a hit only.
const THtmlResolvedStyle* THtmlCssStylesheet::FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyleKeySeed& ASeed,
                                                                uint64_t& ASerial) const
{
  const auto it = FResolvedCache.constFind(AKey);
  if (it == FResolvedCache.cend()) return nullptr;
  ASeed = it.value().Seed;
  ASerial = it.value().Serial;
  return &it.value().Style;
}

// Copies the style out, so the result stays valid whatever is stored later. AStyle is untouched on
// a miss.
bool THtmlCssStylesheet::TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const
{
  const auto it = FResolvedCache.constFind(AKey);
  if (it == FResolvedCache.cend()) return false;
  AStyle = it.value().Style;
  return true;
}

// Stores the style unless the key is already there and returns the style's seed in both cases, so
// the caller can go on to the children. For a known key the first entry stays, with its serial.
THtmlResolvedStyleKeySeed THtmlCssStylesheet::StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle)
{
  const THtmlResolvedStyleKeySeed seed = ComputeResolvedStyleKeySeed(AStyle);
  if (FResolvedCache.contains(AKey)) return seed;
  // The counter rises with each insertion, so a style stored again after eviction gets a new
  // serial and can be told from the earlier entry.
  FResolvedCache.insert(AKey, {AStyle, seed, ++FResolvedSerial});
  FResolvedCacheOrder.push_back(AKey);
  // The oldest insertion goes first; reading an entry does not keep it longer.
  while (FResolvedCache.size() > kResolvedCacheSize) {
    FResolvedCache.remove(FResolvedCacheOrder.front());
    FResolvedCacheOrder.pop_front();
  }
  return seed;
}

namespace {

// The two hashes of the resolved-style key, fed a value at a time. The rotations carry high
// bits down before each multiplication, which only moves bits up.
struct TKeyHasher {
  // Both hashes see the same values but mix them differently, one by XOR and one by addition, with
  // other rotations and factors. Two inputs must collide in both to be taken for one, which
  // matters because the finished key holds only these two numbers and no text to compare.
  uint64_t A = 0xCBF29CE484222325ull;
  uint64_t B = 0x165667B19E3779F9ull;

  void Word(uint64_t AWord)
  {
    A = std::rotl(A ^ AWord, 29) * 0x100000001B3ull;
    B = std::rotl(B + AWord, 37) * 0xC2B2AE3D27D4EB4Full;
  }
  void Byte(uint8_t AByte) { Word(AByte); }
  // Goes through uint32_t so that a negative value is not extended with ones: -1 enters as
  // 0xFFFFFFFF.
  void Int(int32_t AValue) { Word(uint32_t(AValue)); }
  void Put(QStringView AText)
  {
    // The length goes first, so "ab" then "c" differs from "a" then "bc", and the zeros that fill
    // the last word cannot be mistaken for text.
    Int(int32_t(AText.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(AText.utf16());
    qsizetype i = 0;
    for (; i + 4 <= AText.size(); i += 4) {
      uint64_t w;
      // Four units, the first lowest: one load where the machine stores them so.
      if constexpr (std::endian::native == std::endian::little) std::memcpy(&w, p + i, sizeof w);
      else w = uint64_t(p[i]) | uint64_t(p[i + 1]) << 16 | uint64_t(p[i + 2]) << 32 | uint64_t(p[i + 3]) << 48;
      Word(w);
    }
    // One to three units are left. A text of 6 units gives one full word, then a word with unit 4
    // in the low 16 bits and unit 5 above it.
    if (const qsizetype rest = AText.size() - i; rest > 0) {
      uint64_t w = p[i];
      if (rest > 1) w |= uint64_t(p[i + 1]) << 16;
      if (rest > 2) w |= uint64_t(p[i + 2]) << 32;
      Word(w);
    }
  }
  void Put(const QString& AText) { Put(QStringView(AText)); }
  void Put(const QStringList& AList)
  {
    // The count first, so that the end of one list and the start of the next cannot be confused.
    Int(int32_t(AList.size()));
    for (const QString& s : AList) Put(s);
  }
  // Equal values give equal bytes: -0 and 0 alike.
  void Put(float AValue) { Int(int32_t(std::bit_cast<uint32_t>(AValue == 0 ? 0.0f : AValue))); }
  void Put(bool AValue) { Byte(AValue ? 1 : 0); }
  void Put(int32_t AValue) { Int(AValue); }
  void Put(uint32_t AValue) { Int(int32_t(AValue)); }
  template <typename TEnum>
    requires std::is_enum_v<TEnum>
  void Put(TEnum AValue)
  {
    // Keeps the low 8 bits only, so an enum passed here must have values below 256, or two of them
    // would hash alike.
    Byte(uint8_t(AValue));
  }
  void Put(const THtmlIntrinsicSizeSpec& ASpec)
  {
    Put(ASpec.Kind);
    Put(ASpec.LimitPx);
    Put(ASpec.LimitPercent);
    Put(ASpec.HasPercentLimit);
  }
  void Put(const THtmlBorderEdges& AEdges) { Byte(AEdges.Bits); }
  void Put(const THtmlBorderSideWidths& AWidths)
  {
    for (const float w : AWidths) Put(w);
  }
  void Put(const THtmlBorderSideColors& AColors)
  {
    for (const uint32_t c : AColors) Put(c);
  }
};

// Feeds the fields that ComputeResolvedStyleKeySeed does not hash itself. A field added to the
// style record must go in here or there. Otherwise two parents that differ only in that field give
// their children the same key, and the second child gets the style cached for the first.
void PutRemainingFields(TKeyHasher& H, const THtmlResolvedStyle& S)
{
  auto Put = [&H](const auto& AValue) { H.Put(AValue); };
  Put(S.Display); Put(S.IsInlineBlock); Put(S.ReplacedIsBlock); Put(S.FontSize);
  Put(S.FontSizeFromLegacyFontTag); Put(S.FontSizeKeyword); Put(S.FontColor); Put(S.BackgroundColor); Put(S.BackgroundColorIsCurrent); Put(S.HasLinearGradient);
  Put(S.LinearGradientAngleDeg); Put(S.HasShadow); Put(S.HardShadow); Put(S.HardShadowX); Put(S.HardShadowY); Put(S.HardShadowSpread); Put(S.HardShadowBlur); Put(S.HardShadowColor); Put(S.HardShadowColorIsCurrent); Put(S.Bold); Put(S.Italic); Put(S.Underline); Put(S.Overline);
  Put(S.StrikeThrough); Put(S.DecorationColor); Put(S.Monospace); Put(S.PreserveWhitespace); Put(S.PreserveLineBreaks);
  Put(S.NoWrapText); Put(S.LetterSpacing); Put(S.HeadingLevel); Put(S.LineHeight); Put(S.LineHeightIsUnitless);
  Put(S.LineHeightMultiplier); Put(S.MarginTop); Put(S.MarginBottom); Put(S.MarginLeft); Put(S.MarginRight);
  Put(S.MarginLeftAuto); Put(S.MarginRightAuto); Put(S.MarginTopPercent); Put(S.MarginRightPercent);
  Put(S.MarginBottomPercent); Put(S.MarginLeftPercent); Put(S.PaddingLeft); Put(S.PaddingTop); Put(S.PaddingRight);
  Put(S.PaddingBottom); Put(S.PaddingLeftPercent); Put(S.PaddingTopPercent); Put(S.PaddingRightPercent);
  Put(S.PaddingBottomPercent); Put(S.BorderColor); Put(S.BorderWidth); Put(S.BorderDashed); Put(S.BorderEdges); Put(S.BorderStyledEdges);
  Put(S.BorderSideWidths); Put(S.BorderSideColors); Put(S.BorderColorCurrentEdges); Put(S.BorderColorIsCurrent); Put(S.BorderInsetEdges); Put(S.BorderOutsetEdges); Put(S.BoxSizingKind); Put(S.WidthIntrinsicSize);
  Put(S.MinWidthIntrinsicSize); Put(S.MaxWidthIntrinsicSize); Put(S.MinWidthPx); Put(S.MinWidthPercent);
  Put(S.WidthPx); Put(S.WidthPercent); Put(S.MaxWidthPx); Put(S.MaxWidthPercent); Put(S.HeightIntrinsicSize);
  Put(S.MinHeightIntrinsicSize); Put(S.MaxHeightIntrinsicSize); Put(S.HeightPx); Put(S.MinHeightPx);
  Put(S.MaxHeightPx); Put(S.HasMaxHeightPx); Put(S.HasAspectRatio); Put(S.AspectRatioWidth);
  Put(S.AspectRatioHeight); Put(S.BorderRadius); Put(S.TextIndent); Put(S.ListStyleType); Put(S.ListStyleInside); Put(S.OverflowHidden);
  Put(S.VisibilityHidden); Put(S.Opacity); Put(S.HasTransform); Put(S.TransformTranslateX);
  Put(S.TransformTranslateY); Put(S.TransformScaleX); Put(S.TransformScaleY); Put(S.TransformRotationDeg);
  Put(S.TransformOriginX); Put(S.TransformOriginY); Put(S.TransformOriginXIsPercent);
  Put(S.TransformOriginYIsPercent); Put(S.TransformSkewXDeg); Put(S.TransformSkewYDeg); Put(S.HasFilter);
  Put(S.FilterBlurPx); Put(S.FilterBrightness); Put(S.FilterGrayscale); Put(S.IsolationIsolate);
  Put(S.HasClipPathInset); Put(S.ClipPathInsetTop); Put(S.ClipPathInsetRight); Put(S.ClipPathInsetBottom);
  Put(S.ClipPathInsetLeft); Put(S.ClipPathInsetTopIsPercent); Put(S.ClipPathInsetRightIsPercent);
  Put(S.ClipPathInsetBottomIsPercent); Put(S.ClipPathInsetLeftIsPercent); Put(S.BackgroundSize);
  Put(S.BackgroundRepeat); Put(S.HasBackgroundWidthPercent); Put(S.HasBackgroundHeightPercent);
  Put(S.BackgroundWidthPercent); Put(S.BackgroundHeightPercent); Put(S.BackgroundWidthPx);
  Put(S.BackgroundHeightPx); Put(S.BackgroundPositionX); Put(S.BackgroundPositionY);
  Put(S.HasBackgroundPositionXPercent); Put(S.HasBackgroundPositionYPercent); Put(S.HasBackgroundPositionXPx);
  Put(S.HasBackgroundPositionYPx); Put(S.BackgroundPositionXPercent); Put(S.BackgroundPositionYPercent);
  Put(S.BackgroundPositionXPx); Put(S.BackgroundPositionYPx); Put(S.ObjectFit); Put(S.ObjectPositionX);
  Put(S.ObjectPositionY); Put(S.HasObjectPositionXPercent); Put(S.HasObjectPositionYPercent);
  Put(S.HasObjectPositionXPx); Put(S.HasObjectPositionYPx); Put(S.ObjectPositionXPercent);
  Put(S.ObjectPositionYPercent); Put(S.ObjectPositionXPx); Put(S.ObjectPositionYPx); Put(S.FloatKind);
  Put(S.ClearKind); Put(S.PositionKind); Put(S.PositionFixed); Put(S.PositionSticky); Put(S.PositionLeftPx); Put(S.PositionTopPx); Put(S.PositionRightPx);
  Put(S.PositionBottomPx); Put(S.HasPositionLeft); Put(S.HasPositionTop); Put(S.HasPositionRight);
  Put(S.HasPositionBottom); Put(S.ZIndex); Put(S.IsFlexContainer); Put(S.FlexDirection); Put(S.FlexWrap);
  Put(S.FlexGap); Put(S.FlexJustify); Put(S.FlexAlignItems); Put(S.FlexGrow); Put(S.FlexShrink);
  Put(S.FlexBasisIntrinsicSize); Put(S.FlexBasisPx); Put(S.FlexBasisPercent); Put(S.FlexBasisSet); Put(S.FlexOrder);
  Put(S.HasFlexAlignSelf); Put(S.FlexAlignSelf); Put(S.IsGridContainer); Put(S.GridAlignContent);
  Put(S.GridJustifyItems); Put(S.GridAutoFlow); Put(S.GridAutoFlowDense); Put(S.GridColumnGap);
  Put(S.GridRowGap); Put(S.GridColumnStart); Put(S.GridColumnEnd); Put(S.GridColumnEndIsSpan);
  Put(S.GridColumnSpan); Put(S.GridRowStart); Put(S.GridRowEnd); Put(S.GridRowEndIsSpan); Put(S.GridRowSpan);
  Put(S.HasGridJustifySelf); Put(S.GridJustifySelf); Put(S.TextAlign); Put(S.TextDirection);
  Put(S.UnicodeBidiKind); Put(S.VerticalAlign); Put(S.InlineVerticalAlign); Put(S.BaselineShiftKind); Put(S.BaselineShiftLength);
  Put(S.BaselineShiftPercent); Put(S.BaselineShift); Put(S.TextTransform); Put(S.WordBreakKind);
  Put(S.OverflowWrapKind); Put(S.BorderCollapse); Put(S.BorderSpacing); Put(S.BorderSpacingVertical); Put(S.TableLayoutFixed);
  Put(S.IsTableHeader); Put(S.TextAlignDeclared); Put(S.VerticalAlignDeclared); Put(S.CellPaddingUnsetSides);
  Put(S.TextAlignEnd); Put(S.TextAlignFromAttribute);
}

// The attributes whose values enter the resolved-style key, in key order.
constexpr const char16_t* kKeyAttributes[] = {
    u"id",          u"class",       u"style",      u"align",       u"dir",        u"bgcolor",
    u"color",       u"width",       u"min-width",  u"max-width",   u"height",     u"min-height",
    u"max-height",  u"border",      u"background", u"background-image", u"data-bg", u"data-background",
    u"face",        u"size",        u"valign",     u"cellpadding", u"cellspacing", u"leftmargin",
    u"rightmargin", u"topmargin",   u"bottommargin", u"marginwidth", u"marginheight", u"type",
    u"nowrap"};

// nowrap counts by being there: its value is mostly empty.
constexpr int kIdSlot = 0, kClassSlot = 1, kDirSlot = 4, kNoWrapSlot = 30;
// The slot numbers are positions in the table, so inserting a name before one of these four stops
// the build instead of silently reading the wrong attribute.
static_assert(std::u16string_view(kKeyAttributes[kIdSlot]) == u"id" && std::u16string_view(kKeyAttributes[kClassSlot]) == u"class" &&
              std::u16string_view(kKeyAttributes[kDirSlot]) == u"dir" &&
              std::u16string_view(kKeyAttributes[kNoWrapSlot]) == u"nowrap");

// The key slot of an attribute name (ASCII letters compared without regard to case, as
// everywhere in the DOM), or -1. By length first, then by the folded units: most names of a page
// (href, src, alt) have no slot.
int KeyAttributeSlot(const QString& AName)
{
  // The length of the longest name in the table, "background-image". A longer name needs a larger
  // value here, because the length is used as an index below.
  constexpr size_t kMaxLength = 16;
  // Built once, on first use. Length 5, for example, holds the slots 1, 2, 3, 6 and 7: class,
  // style, align, color and width.
  static const std::array<std::vector<int>, kMaxLength + 1> byLength = [] {
    std::array<std::vector<int>, kMaxLength + 1> t;
    for (int i = 0; i < int(std::size(kKeyAttributes)); ++i) t[std::char_traits<char16_t>::length(kKeyAttributes[i])].push_back(i);
    return t;
  }();
  const size_t n = size_t(AName.size());
  // The length test has to come first, as it keeps the index within the array.
  if (n > kMaxLength || byLength[n].empty()) return -1;
  // Folded unit by unit up to the first difference: most names differ in their first unit.
  const char16_t* p = reinterpret_cast<const char16_t*>(AName.constData());
  for (const int slot : byLength[n]) {
    const char16_t* k = kKeyAttributes[slot];
    size_t i = 0;
    while (i < n && LowerAscii(p[i]) == k[i]) ++i;
    // Both have the same length, so reaching the end means that all units are equal.
    if (i == n) return slot;
  }
  return -1;
}

}  // namespace

// Hashes a whole style into the start value for the keys of its children. StoreResolvedStyle keeps
// the result beside the style, so siblings need not repeat this.
THtmlResolvedStyleKeySeed ComputeResolvedStyleKeySeed(const THtmlResolvedStyle& P)
{
  TKeyHasher h;
  for (const QString* s : {&P.FontFamily, &P.SvgFill, &P.SvgStroke, &P.BackgroundImageUrl, &P.ListStyleImageUrl, &P.GridTemplateColumnsText, &P.GridTemplateRowsText,
                           &P.GridTemplateAreasText, &P.GridAutoColumnsText, &P.GridAutoRowsText, &P.GridAreaName})
    h.Put(*s);
  h.Put(P.CustomPropertyNames);
  h.Put(P.CustomPropertyValues);
  // The count separates the stops from the fields that follow, since a style may have any number
  // of them.
  h.Int(int32_t(P.LinearGradientStops.size()));
  for (const THtmlLinearGradientStop& stop : P.LinearGradientStops) {
    h.Put(stop.Color);
    h.Put(stop.Offset);
  }
  PutRemainingFields(h, P);
  return {h.A, h.B};
}

// For callers without a stored seed; it hashes the whole parent style on each call.
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& P)
{
  return ComputeResolvedStyleCacheKey(ANode, ComputeResolvedStyleKeySeed(P));
}

// Everything the resolved style takes from the element or from the nodes around it has to enter
// the key, or two elements with different styles share one cache entry. AFound, when given,
// receives pointers to the id, class and dir attributes met on the way. They point into the node's
// attribute list, and members for absent attributes are left as they were.
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyleKeySeed& AParentSeed,
                                                        THtmlKeyAttributes* AFound)
{
  TKeyHasher h;
  // Starting from the parent's hashes makes the key depend on the parent's style without hashing
  // it again.
  h.A = AParentSeed.A;
  h.B = AParentSeed.B;
  // The element's part: its lower-cased tag name, then the values of the key attributes in
  // their order, trimmed as THtmlNode::Attr trims them. Read in one pass over the attributes and
  // without copies: this runs for every element of every cascade.
  if (ANode && std::all_of(ANode->TagName.begin(), ANode->TagName.end(),
                           [](QChar c) { return c.unicode() < 0x80 && !(c.unicode() >= 'A' && c.unicode() <= 'Z'); }))
    h.Put(ANode->TagName);
  else
    h.Put(ANode ? Lower(ANode->TagName) : QString());
  // found and filled have one bit per slot, so 32 names is the limit.
  static_assert(std::size(kKeyAttributes) <= 32);
  // Left uninitialised: only the slots marked in filled are read, and most elements fill one or two.
  struct TSpan {
    const QChar* Data;
    qsizetype Size;
  };
  std::array<TSpan, std::size(kKeyAttributes)> values;
  // found marks every key attribute met and filled only those that enter the key. An empty first
  // class attribute thus still hides a second one.
  uint32_t found = 0, filled = 0;
  if (ANode) {
    for (const THtmlAttribute& attribute : ANode->Attributes) {
      const int slot = KeyAttributeSlot(attribute.Name);
      if (slot < 0 || (found >> slot & 1u)) continue;  // the first of equal names counts, as for Attr
      found |= 1u << slot;
      if (AFound) {
        if (slot == kIdSlot) AFound->Id = &attribute;
        else if (slot == kClassSlot) AFound->Class = &attribute;
        else if (slot == kDirSlot) AFound->Dir = &attribute;
      }
      QStringView v(attribute.Value);
      while (!v.isEmpty() && v.front().unicode() <= 0x20) v = v.sliced(1);
      while (!v.isEmpty() && v.back().unicode() <= 0x20) v.chop(1);
      // A view into the attribute's own text; no copy is made, and the node must not change before
      // the values are hashed below.
      values[size_t(slot)] = {v.data(), v.size()};
      if (!v.isEmpty() || slot == kNoWrapSlot) filled |= 1u << slot;
    }
  }
  // Only the slots with a value, each behind its number, in slot order: most are empty, and an
  // empty value keys as a missing one (but for nowrap).
  for (uint32_t rest = filled; rest; rest &= rest - 1) {
    // Takes the lowest set bit, which the loop's step then clears. With class and dir filled, the
    // slots come as 1 and 4 and enter as the numbers 2 and 5, whatever the order of the attributes
    // in the markup.
    const int slot = std::countr_zero(rest);
    h.Int(slot + 1);
    h.Put(QStringView(values[size_t(slot)].Data, values[size_t(slot)].Size));
  }
  // Slot numbers enter from 1 up, so 0 marks the end of the attributes and keeps them apart from
  // what follows.
  h.Int(0);
  // A cell's borders and padding follow its table's attributes, which neither the cell nor its
  // row holds.
  // The names by length first: this runs for every element, and most are none of them.
  const qsizetype tagLength = ANode ? ANode->TagName.size() : 0;
  // A tag length above zero also proves that ANode is not null, which the branches below rely on.
  if (tagLength == 2 && (SameText(ANode->TagName, u"td") || SameText(ANode->TagName, u"th"))) {
    const THtmlNode* table = FindHtmlCellTable(ANode);
    for (const char16_t* name : {u"border", u"rules", u"cellpadding"}) {
      const THtmlAttribute* a = table ? table->FindAttribute(name) : nullptr;
      // Presence goes in apart from the value, because a bare "border" attribute has an empty
      // value and must differ from a missing one.
      h.Int(a ? 1 : 0);
      h.Put(a ? QStringView(a->Value) : QStringView());
    }
  }
  // Whether an anchor is a link, and the body's colour for links; the body's text colour.
  if (tagLength == 1 && SameText(ANode->TagName, u"a")) {
    // Only the presence of href counts; its address would give each link a key of its own and
    // defeat the cache.
    h.Int(ANode->FindAttribute(u"href") ? 1 : 0);
    // Walks up to the nearest body. An anchor in a detached tree may have none, and then an empty
    // text is hashed.
    const THtmlNode* body = ANode->Parent;
    while (body && !(body->Kind == hnElement && SameText(body->TagName, u"body"))) body = body->Parent;
    const THtmlAttribute* link = body ? body->FindAttribute(u"link") : nullptr;
    h.Put(link ? QStringView(link->Value) : QStringView());
  } else if (tagLength == 4 && SameText(ANode->TagName, u"body")) {
    const THtmlAttribute* text = ANode->FindAttribute(u"text");
    h.Put(text ? QStringView(text->Value) : QStringView());
  }
  return {h.A, h.B};
}

// Sorts one compound into the kinds that have a bucket: "*", a tag, a class, an id, or a tag with
// one class or one id. Anything else gives false with mskComplex and the three names empty, so a
// caller may ignore the result and read the kind. Names come out lower-cased.
bool ClassifySimpleSelector(const QString& ACompound, THtmlCssSelectorKind& AKind, QString& ATag, QString& AClass, QString& AId)
{
  AKind = mskComplex;
  ATag.clear();
  AClass.clear();
  AId.clear();
  const QString t = NormalizeSelectorWhitespace(ACompound);
  if (t.isEmpty() || t.contains(u' ') || t.contains(u'>') || t.contains(u'[') || t.contains(u':')) return false;
  if (t == u"*") {
    AKind = mskUniversal;
    return true;
  }
  if (t.startsWith(u'.') || t.startsWith(u'#')) {
    const QString rest = t.mid(1);
    // A lone "." or "#" names nothing, and ".a.b" has two conditions where a bucket can hold only
    // one.
    if (rest.isEmpty() || rest.contains(u'.') || rest.contains(u'#')) return false;
    if (t.startsWith(u'.')) {
      AKind = mskClass;
      AClass = Lower(rest);
    } else {
      AKind = mskId;
      AId = Lower(rest);
    }
    return true;
  }
  const qsizetype h = t.indexOf(u'#'), d = t.indexOf(u'.');
  // A second mark after the first makes the compound complex: "p#a.b" and "p.a.b" both end here.
  if (h >= 0 && (t.indexOf(u'#', h + 1) >= 0 || t.indexOf(u'.', h + 1) >= 0)) return false;
  if (d >= 0 && (t.indexOf(u'.', d + 1) >= 0 || t.indexOf(u'#', d + 1) >= 0)) return false;
  if (h >= 0 && d >= 0) return false;
  // For "p.note" h is -1 and d is 1, so the cut is 1, the tag "p" and the name "note".
  const qsizetype cut = h >= 0 ? h : d;
  const QString tag = Lower(cut >= 0 ? QStringView(t).first(cut) : QStringView(t));
  if (cut >= 0) {
    const QString name = Lower(QStringView(t).sliced(cut + 1));
    // "*.note" counts as complex, because the tag buckets are looked up by real tag names.
    if (tag.isEmpty() || name.isEmpty() || tag == u"*") return false;
    AKind = h >= 0 ? mskTagId : mskTagClass;
    ATag = tag;
    (h >= 0 ? AId : AClass) = name;
    return true;
  }
  if (tag.isEmpty()) return false;
  AKind = mskTag;
  ATag = tag;
  return true;
}

namespace {

// The selectors of a list: cut at commas outside strings, escapes, parentheses and brackets,
// so that :is(a, b), :not(a, b) and [title="a,b"] stay whole.
QList<QStringView> SplitTopLevelSelectors(QStringView AList)
{
  // The pieces are views into AList, untrimmed and possibly empty: "a,,b" gives three, and the
  // caller drops the empty one.
  QList<QStringView> pieces;
  qsizetype start = 0;
  char16_t quote = 0;
  int depth = 0;
  for (qsizetype k = 0; k < AList.size(); ++k) {
    const char16_t c = AList[k].unicode();
    if (c == u'\\') {
      // Skips the escaped character, so an escaped comma or quote neither cuts nor opens a string.
      ++k;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(' || c == u'[') {
      ++depth;
    } else if ((c == u')' || c == u']') && depth > 0) {
      // A closing mark with none open is ignored, so the depth cannot go below zero and later
      // commas still cut.
      --depth;
    } else if (c == u',' && depth == 0) {
      pieces << AList.sliced(start, k - start);
      start = k + 1;
    }
  }
  // The text after the last comma, or the whole list when there was none.
  pieces << AList.sliced(std::min(start, AList.size()));
  return pieces;
}

}  // namespace

// Needs both words somewhere in the text, not in one declaration. It may say true without need,
// but "padding: inherit" is not missed.
bool CssTextMayInheritPadding(QStringView AText)
{
  return AText.contains(u"inherit", Qt::CaseInsensitive) && AText.contains(u"padding", Qt::CaseInsensitive);
}

// Turns one selector list and its declarations into one rule per selector. The flags depend on the
// declarations alone, so they are read once and copied into each rule. Without a sheet in the
// context nothing happens.
void AddRulesFromSelectorList(const THtmlCssBuildContext& AContext, QStringView ASelectorList, QStringView AStyleText)
{
  if (!AContext.Sheet) return;
  const QString styleText = Trim(AStyleText).toString();
  const bool mayInheritPadding = CssTextMayInheritPadding(styleText);
  const bool mayNameFontSize = CssTextMayNameFontSize(styleText);
  const bool mayRevert = styleText.contains(QLatin1String("revert"), Qt::CaseInsensitive);
  const bool mayNameDirection = CssTextMayNameDirection(styleText);
  // Both words anywhere are enough, so "display: block; float: none" also sets it. It only says
  // where a closer look is needed.
  const bool mayHide = styleText.contains(QLatin1String("display"), Qt::CaseInsensitive) &&
                       styleText.contains(QLatin1String("none"), Qt::CaseInsensitive);
  for (const QStringView piece : SplitTopLevelSelectors(ASelectorList)) {
    THtmlCssRule rule;
    rule.Selector = Trim(piece).toString();
    rule.StyleText = styleText;
    rule.MayInheritPadding = mayInheritPadding;
    rule.MayNameFontSize = mayNameFontSize;
    rule.MayRevert = mayRevert;
    rule.MayNameDirection = mayNameDirection;
    rule.MayHide = mayHide;
    if (rule.Selector.isEmpty() || rule.StyleText.isEmpty()) continue;
    THtmlCssGeneratedRule generated;
    if (SplitGeneratedSelector(rule.Selector, generated.Element, generated.After)) {
      bool strings = false;
      generated.HasContent = ReadCssContentStrings(styleText, generated.Content, &strings, &generated.ContentUrl);
      // Tells content that was given as strings but came out empty from content that gave no
      // string at all; the first still asks for a box.
      generated.EmptyString = generated.HasContent && strings && generated.Content.isEmpty();
      generated.StyleText = styleText;
      generated.Specificity = CalculateSelectorSpecificity(generated.Element);
      // The result is not needed, as a selector without a simple subject leaves mskComplex in
      // SubjectKind.
      ClassifySimpleSelector(SelectorSubjectCompound(generated.Element), generated.SubjectKind, generated.SubjectTag,
                             generated.SubjectClass, generated.SubjectId);
      AContext.Sheet->AddGeneratedRule(generated);
    }
    rule.Specificity = CalculateSelectorSpecificity(rule.Selector);
    ClassifySimpleSelector(SelectorSubjectCompound(rule.Selector), rule.SelectorKind, rule.TagName, rule.ClassName, rule.IdName);
    // The kind describes the subject compound only: "nav p" is filed under the tag p although it
    // depends on an ancestor. The loop below therefore clears the flag for every character that
    // brings in context, an attribute, a pseudo-class or an escape.
    rule.ContextFree = rule.SelectorKind != mskComplex;
    for (const QChar c : rule.Selector)
      if (c == u' ' || c == u'>' || c == u'+' || c == u'~' || c == u'[' || c == u':' || c == u'\\' || c == u'\t' || c == u'\n')
        rule.ContextFree = false;
    AContext.Sheet->AddRule(rule);
  }
}

namespace {

// @media and @supports blocks nested deeper than any real sheet goes are dropped, not recursed.
constexpr int kMaxBlockDepth = 32;

// Position of the first character at or after AFrom that is one of AStops outside strings,
// escapes and (when AParens) parentheses; n when none. Braces inside parentheses or strings
// open no block.
qsizetype FindOutside(QStringView AText, qsizetype AFrom, QStringView AStops, bool AParens)
{
  const qsizetype n = AText.size();
  char16_t quote = 0;
  int depth = 0;
  for (qsizetype k = AFrom; k < n; ++k) {
    const char16_t c = AText[k].unicode();
    if (c == u'\\') {
      ++k;
    } else if (quote != 0) {
      // A line break ends a string as well, so a quote left open spoils the rest of its line and
      // not the rest of the sheet.
      if (c == quote || c == u'\n') quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (AParens && c == u'(') {
      ++depth;
    } else if (AParens && c == u')' && depth > 0) {
      --depth;
    } else if (depth == 0 && AStops.contains(QChar(c))) {
      // Reached only outside strings and, when they are counted, outside parentheses.
      return k;
    }
  }
  return n;
}

// Position of the brace closing the block opened just before AFrom; n when unclosed.
qsizetype FindBlockClose(QStringView AText, qsizetype AFrom)
{
  const qsizetype n = AText.size();
  // Starts at 1 for the brace the caller has already passed. In "a{b}c}" the depth goes to 2 at
  // index 1, back to 1 at index 3, and to 0 at index 5, which is returned.
  int depth = 1;
  for (qsizetype k = FindOutside(AText, AFrom, u"{}", false); k < n; k = FindOutside(AText, k + 1, u"{}", false)) {
    if (AText[k] == u'{') ++depth;
    else if (--depth == 0) return k;
  }
  return n;
}

// Reads one statement per round and calls itself for the bodies of conditional blocks. Rules reach
// the sheet in text order, nested ones included, which is the order AddRule needs.
void ParseSheet(const THtmlCssBuildContext& AContext, QStringView AText, int ADepth)
{
  qsizetype i = 0;
  const qsizetype n = AText.size();
  while (true) {
    while (i < n && (AText[i] == u' ' || AText[i] == u'\t' || AText[i] == u'\n' || AText[i] == u'\r')) ++i;
    if (i >= n) return;
    const qsizetype start = i;
    const bool atRule = AText[i] == u'@';
    // An at-rule may end at a semicolon without any block, so both marks are looked for, and those
    // inside url(...) are skipped. An ordinary rule starts its block at the first brace outside a
    // string or escape.
    const qsizetype open = atRule ? FindOutside(AText, i, u";{", true) : FindOutside(AText, i, u"{", false);
    // No block follows, so the rest of the text holds no further rule.
    if (open >= n) return;
    if (AText[open] == u';') {
      i = open + 1;
      continue;
    }
    const QStringView prelude = Trim(AText.sliced(start, open - start));
    const qsizetype close = FindBlockClose(AText, open + 1);
    // When the closing brace is missing, close equals n and the body runs to the end of the text.
    const QStringView body = Trim(AText.sliced(open + 1, std::min(close, n) - open - 1));
    // Set before any of the branches below, so the walk moves on whatever becomes of this block.
    // The limit covers an unclosed block, where close + 1 would pass the end.
    i = std::min(close + 1, n);
    if (prelude.isEmpty() || body.isEmpty()) continue;
    if (StartsText(u"@media", prelude)) {
      // The depth is tested first, so a block nested too deep is dropped without its condition
      // being evaluated.
      if (ADepth < kMaxBlockDepth && EvaluateMediaPrelude(AContext, prelude)) ParseSheet(AContext, body, ADepth + 1);
    } else if (StartsText(u"@supports", prelude)) {
      // The condition is not evaluated: the rules inside are taken as if it held.
      if (ADepth < kMaxBlockDepth) ParseSheet(AContext, body, ADepth + 1);
    } else if (!atRule) {
      // Other at-rules, such as @font-face and @keyframes, are passed over with their whole block.
      // Their inner parts must not be read as selectors.
      AddRulesFromSelectorList(AContext, prelude, body);
    }
  }
}

}  // namespace

// Adds to the sheet in AContext and clears nothing, so several texts can be read into one sheet,
// and later ones win ties of specificity.
void ParseStylesheetText(const THtmlCssBuildContext& AContext, QStringView AText)
{
  ParseSheet(AContext, AText, 0);
}
