#pragma once
// The rules of one document's style blocks with an index of which rules can match an element,
// and a cache of resolved styles. A sheet is used by one thread at a time; the candidate lists
// are also shared between copies of one document sheet through a process-wide cache (locked).
// Nothing raises on bad CSS: what cannot be read is skipped.

#include "html/css/FvHtml.CssMedia.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.Selectors.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class THtmlNode;
struct THtmlAttribute;

// The element's first id, class and dir attributes, or null, as the walk of the style key over
// its attributes meets them: the cascade reads them from there instead of looking each up.
struct THtmlKeyAttributes {
  const THtmlAttribute* Id = nullptr;
  const THtmlAttribute* Class = nullptr;
  const THtmlAttribute* Dir = nullptr;
};

enum THtmlCssSelectorKind : uint8_t { mskUniversal, mskTag, mskClass, mskId, mskTagClass, mskTagId, mskComplex };

// One selector of a selector list with its declaration text.
struct THtmlCssRule {
  QString Selector;   // trimmed, as written
  QString StyleText;  // the block without braces, trimmed
  THtmlCssSelectorKind SelectorKind = mskComplex;
  QString TagName;    // lower case, for the tag kinds
  QString ClassName;  // lower case, for the class kinds
  QString IdName;     // lower case, for the id kinds
  int Specificity = 0;
  // True when the match depends only on the element's own tag, id and classes (one compound
  // without attributes, pseudo-classes or combinators), which the resolved-style cache key holds;
  // ancestors and siblings are not in the key.
  bool ContextFree = false;
  // The block may say padding:inherit (CssTextMayInheritPadding), read once here for the cells.
  bool MayInheritPadding = false;
  // The block may set the font size (CssTextMayNameFontSize), which every em length refers to.
  bool MayNameFontSize = false;
  // The block may say revert (ASCII case ignored).
  bool MayRevert = false;
  // The block may set the direction (CssTextMayNameDirection), which the inline sides follow.
  bool MayNameDirection = false;
  // The block names both display and none (ASCII case ignored): it may hide what it matches.
  bool MayHide = false;
  // The selector has a descendant or child combinator outside brackets and parentheses: it
  // reaches the element through its ancestors. Set by AddRule.
  bool ThroughAncestors = false;
};

// A rule whose selector ends in ::before or ::after (or the one-colon forms): what the matching
// element shows before or after its children and the style of that text.
struct THtmlCssGeneratedRule {
  QString Element;    // the selector without the pseudo-element, "*" when nothing is left
  QString StyleText;  // the whole block, whose other declarations style the text
  QString Content;    // the strings of content, escapes read; empty for none, normal or ''
  bool HasContent = false;  // the block declares content
  bool EmptyString = false;  // that content is '' (a box with no text, where none or normal make none)
  QString ContentUrl;  // that content is one picture, url(...): its address as written
  bool After = false;
  int Specificity = 0;
  // The subject compound as the index sorts it, to pass over most elements without a match.
  THtmlCssSelectorKind SubjectKind = mskComplex;
  QString SubjectTag, SubjectClass, SubjectId;
};

struct THtmlResolvedStyleCacheKey {
  uint64_t HashA = 0;
  uint64_t HashB = 0;
  bool operator==(const THtmlResolvedStyleCacheKey&) const = default;
};
size_t qHash(const THtmlResolvedStyleCacheKey& AKey, size_t ASeed = 0) noexcept;

// The key's share of a parent style, hashed first: a caller resolving several children of one
// parent hashes its many fields once. A seed must come from the very parent style passed.
struct THtmlResolvedStyleKeySeed {
  uint64_t A = 0;
  uint64_t B = 0;
};

// What the cascade knew of one element of a tree where the sheet's cache answered for it or took
// its style: the key it is stored under and the parent's key share that key was hashed from.
// A later pass over the very element in the very same context needs only that key.
struct THtmlStyleNote {
  const THtmlNode* Node = nullptr;
  THtmlResolvedStyleCacheKey Key;
  THtmlResolvedStyleKeySeed ParentSeed;
  bool Valid = false;
};

// Which context the selectors of the rules that are not context free read beyond an element's
// ancestors and their attributes.
struct THtmlSelectorReach {
  bool Empty = false;           // :empty (an element's children)
  bool Positions = false;       // positions among siblings or sibling combinators
  bool StyleAttribute = false;  // an attribute condition that may name style
  bool Attributes = false;      // any attribute condition
};

class THtmlCssStylesheet {
public:
  static constexpr int kResolvedCacheSize = 512;
  static constexpr int kCandidateCacheSize = 8192;

  // A copy of the rules, the index, the namespace and the width, with an empty style cache.
  std::unique_ptr<THtmlCssStylesheet> CloneRulesOnly() const;
  void AddRule(const THtmlCssRule& ARule);
  // The rules that can match the element, each once, by specificity and then source order.
  QList<int> GetCandidateRuleIndexes(const THtmlNode* ANode) const;
  // The same, with the element's id and class attributes (or null) already found.
  QList<int> GetCandidateRuleIndexes(const THtmlNode* ANode, const THtmlAttribute* AId, const THtmlAttribute* AClass) const;
  bool TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const;
  // The stored style of AKey, or null; valid until the next store.
  const THtmlResolvedStyle* FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey) const;
  // The same, with ASeed set to ComputeResolvedStyleKeySeed of the stored style, hashed once
  // when it was stored: a parent's share of its children's keys.
  const THtmlResolvedStyle* FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyleKeySeed& ASeed) const;
  // The same, with ASerial set to the stored entry's number, never 0 and given to no other entry
  // of this sheet: an equal number is the very style stored.
  const THtmlResolvedStyle* FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyleKeySeed& ASeed,
                                              uint64_t& ASerial) const;
  // Stores a copy unless the key is present; the oldest entry leaves past 512. Gives
  // ComputeResolvedStyleKeySeed(AStyle) back either way.
  THtmlResolvedStyleKeySeed StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle);

  const QList<THtmlCssRule>& Rules() const { return FRules; }
  // A word for RuleDeclarationsHold (ASCII, not empty), or -1 once kDeclarationWords are taken.
  static constexpr int kDeclarationWords = 32;
  int DeclarationWord(QLatin1String AWord) const;
  // Whether the declarations of rule ARule hold the word AWord of DeclarationWord, ASCII letter
  // case ignored, as QString::contains with Qt::CaseInsensitive answers: each rule's text is
  // read once per word, however many elements ask.
  bool RuleDeclarationsHold(int ARule, int AWord) const
  {
    // Inline once read: the layout asks for each cell and each of its candidates.
    if (AWord >= 0 && AWord < kDeclarationWords && size_t(ARule) < FWordsKnown.size() && (FWordsKnown[size_t(ARule)] >> AWord & 1u))
      return FWordsHeld[size_t(ARule)] >> AWord & 1u;
    return ReadRuleDeclarationsHold(ARule, AWord);
  }
  // Whether some rule that reaches through ancestors (not context free) holds the word: where
  // none does, no element needs its candidates read for it. Read once per word and rule count.
  bool AnyAncestorRuleHolds(int AWord) const;
  const QString& CacheNamespace() const { return FCacheNamespace; }
  void SetCacheNamespace(const QString& ANamespace) { FCacheNamespace = ANamespace; }
  float ViewportWidth() const { return FViewportWidth; }
  void SetViewportWidth(float AWidth) { FViewportWidth = AWidth; }
  // The root element's font size, what rem refers to; 0 until the cascade has resolved the root.
  float RootFontSize() const { return FRootFontSize; }
  void SetRootFontSize(float ASize) { FRootFontSize = ASize; }
  int ResolvedCacheCount() const { return int(FResolvedCache.size()); }
  void AddGeneratedRule(const THtmlCssGeneratedRule& ARule);
  // Some rule gives ::before (AAfter false) or ::after a text to show.
  bool MayGenerateContent(bool AAfter) const { return FGeneratesContent[AAfter]; }
  // Some rule gives ::before or ::after a picture (content: url(...)).
  bool MayGenerateImage(bool AAfter) const { return FGeneratesImage[AAfter]; }
  const QList<THtmlCssGeneratedRule>& GeneratedRules() const { return FGeneratedRules; }
  // The rules of the element's ::before (AAfter false) or ::after that match it, by specificity
  // and then source order: the last with content gives the text, all of them its style.
  QList<const THtmlCssGeneratedRule*> MatchGeneratedRules(const THtmlNode* ANode, bool AAfter) const;
  // The same where some rule may give an empty box (content: ''), text or none.
  QList<const THtmlCssGeneratedRule*> MatchGeneratedBoxRules(const THtmlNode* ANode, bool AAfter) const;
  // Some rule may say display:none; most sheets have none, and then no element needs the check.
  bool AnyRuleMayHide() const { return FAnyRuleMayHide; }
  // Some rule reaches a later sibling of AElement through "+" or "~" from AElement ("input ~
  // .menu" with a .menu after the input), or a "+" rule would join its neighbours ("h1 + p" over
  // a hidden element between them): leaving AElement out would change what they match.
  // AIndex is AElement's place among its parent's children when the caller knows it (else -1).
  // Only the next kSiblingAnchorReach element siblings are looked at, so a page of many hidden
  // siblings costs linear work; an anchor is next to what it shows.
  static constexpr int kSiblingAnchorReach = 64;
  bool AnchorsSiblingRule(const THtmlNode* AElement, int AIndex = -1) const;
  THtmlSelectorReach SelectorReach() const { return FSelectorReach; }
  // Whether the selector of some rule with an attribute condition holds AText (case ignored).
  bool AttributeSelectorsHold(QStringView AText) const;
  // Notes of elements of the tree under ARoot in document order, for the next style map built
  // over that very tree with this sheet (which takes them); replaces earlier notes.
  void KeepStyleNotes(const THtmlNode* ARoot, std::vector<THtmlStyleNote>&& ANotes);
  // The kept notes when they are of ARoot's tree, else none; either way they are no longer kept.
  std::vector<THtmlStyleNote> TakeStyleNotes(const THtmlNode* ARoot);

private:
  struct TBuckets {
    QList<QString> Keys;
    QList<QList<int>> Rules;
    // Lower-case key to its position: a sheet may hold 10^5 distinct keys.
    QHash<QString, qsizetype> Index;
    void Add(const QString& AKey, int ARule);
    const QList<int>* Find(const QString& AKey) const;
  };

  // RuleDeclarationsHold where the rule's bit for the word is not read yet.
  bool ReadRuleDeclarationsHold(int ARule, int AWord) const;
  QList<THtmlCssRule> FRules;
  // The words of DeclarationWord, and per rule a bit per word: known, then held.
  mutable std::vector<std::string> FDeclarationWords;
  mutable std::vector<uint32_t> FWordsKnown, FWordsHeld;
  // AnyAncestorRuleHolds per word, valid while FRules holds FAncestorWordsRules rules.
  mutable uint32_t FAncestorWordsKnown = 0, FAncestorWordsHeld = 0;
  mutable qsizetype FAncestorWordsRules = 0;
  QList<THtmlCssGeneratedRule> FGeneratedRules;
  bool FGeneratesContent[2] = {false, false};
  bool FGeneratesEmptyBox[2] = {false, false};
  bool FGeneratesImage[2] = {false, false};
  QList<int> FUniversalRules;
  TBuckets FTags, FClasses, FIds, FTagClasses, FTagIds;
  // The last candidate lists by the element's tag, id and class as written (equal text, equal
  // list): most elements repeat one seen a little before, and the shared cache's key is long.
  struct TCandidateMemo {
    QString Tag, Id, Class;
    QList<int> List;
    bool Used = false;
  };
  static constexpr size_t kCandidateMemoSize = 256;
  QList<int> FindCandidateRuleIndexes(const THtmlNode* ANode, QStringView AIdValue, QStringView AClassValue) const;
  mutable std::unique_ptr<std::array<TCandidateMemo, kCandidateMemoSize>> FCandidateMemo;
  struct TResolvedEntry {
    THtmlResolvedStyle Style;
    THtmlResolvedStyleKeySeed Seed;
    uint64_t Serial = 0;
  };
  uint64_t FResolvedSerial = 0;
  QHash<THtmlResolvedStyleCacheKey, TResolvedEntry> FResolvedCache;
  std::deque<THtmlResolvedStyleCacheKey> FResolvedCacheOrder;
  QString FCacheNamespace;
  float FViewportWidth = 0;
  float FRootFontSize = 0;
  bool FAnyRuleMayHide = false;
  // The sibling combinators of the rules, each once.
  QList<THtmlSiblingAnchor> FSiblingAnchors;
  QSet<QString> FSiblingAnchorSet;
  THtmlSelectorReach FSelectorReach;
  // The rules that are not context free with an attribute condition.
  std::vector<int> FAttributeRules;
  const THtmlNode* FNotesRoot = nullptr;
  std::vector<THtmlStyleNote> FNotes;
};

THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);
THtmlResolvedStyleKeySeed ComputeResolvedStyleKeySeed(const THtmlResolvedStyle& AParentStyle);
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyleKeySeed& AParentSeed,
                                                        THtmlKeyAttributes* AFound = nullptr);
// Classifies a subject compound for the index; false leaves it complex.
bool ClassifySimpleSelector(const QString& ACompound, THtmlCssSelectorKind& AKind, QString& ATag, QString& AClass, QString& AId);
// A cheap test that never misses: the declarations may say padding:inherit.
bool CssTextMayInheritPadding(QStringView AText);
void AddRulesFromSelectorList(const THtmlCssBuildContext& AContext, QStringView ASelectorList, QStringView AStyleText);
// Style-sheet text (comments already removed) into rules of the context's sheet.
void ParseStylesheetText(const THtmlCssBuildContext& AContext, QStringView AText);
// Splits "p.note::after" into "p.note" and after; false when ASelector names no ::before or
// ::after at its end.
bool SplitGeneratedSelector(const QString& ASelector, QString& AElement, bool& AAfter);
// The value of the last content declaration of ABlock read as strings: true with the text when
// there is one (empty for none, normal and ''); values this engine cannot show (counters, attr(),
// quotes, images) count as none. A value that is one url(...) (perhaps with "/ alt text") gives
// its address in AUrl, which is empty otherwise.
bool ReadCssContentStrings(QStringView ABlock, QString& AText, bool* AStrings = nullptr, QString* AUrl = nullptr);
// Entries of the process-wide candidate cache (tests and diagnostics).
int CandidateRuleCacheCount();
