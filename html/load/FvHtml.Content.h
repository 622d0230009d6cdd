#pragma once
// What the primary-content extraction knows about the elements of a parsed page: token texts
// from attributes, text statistics of a subtree, block roles, layout kinds and width classes;
// the paths and sibling windows built from them and their similarities; the content scores; and
// the story runs among the children of one container. Everything is computed from the node
// tree, the styles of the context's sheet and the context; the context only caches the
// statistics of subtrees, which depend on nothing else. Nothing raises except what the style
// engine raises. One extraction (and its context) belongs to one thread.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

class THtmlNode;

struct THtmlContentStats {
  int32_t TextLength = 0;
  int32_t LinkTextLength = 0;
  int32_t ParagraphCount = 0;
  int32_t PunctuationCount = 0;
  int32_t HeadingCount = 0;
  int32_t ImageCount = 0;
  int32_t LinkCount = 0;
  int32_t ElementCount = 0;

  // Own text: text outside links, at least 0.
  int32_t PlainLength() const { return TextLength > LinkTextLength ? TextLength - LinkTextLength : 0; }
  // Link text over all text; 1 without text.
  double LinkDensity() const { return TextLength <= 0 ? 1.0 : double(LinkTextLength) / double(TextLength); }
  bool operator==(const THtmlContentStats&) const = default;
};

enum THtmlContentBlockRole { hbrUnknown, hbrHeading, hbrHero, hbrLead, hbrBody, hbrMedia, hbrMeta };
enum THtmlContainerLayoutKind { hlkFlow, hlkRow, hlkColumn, hlkGrid, hlkTableRow, hlkTableSection, hlkImplicitRow };

// What one extraction has computed about its nodes and pairs of nodes. Every entry is a pure
// function of the tree and the sheet (styles enter only through inherited visibility, part of
// the keys), so a cached answer is the answer.
struct THtmlContentKey {
  const void* A = nullptr;
  const void* B = nullptr;
  int X = 0;
  bool operator==(const THtmlContentKey&) const = default;
};
struct THtmlContentKeyHash {
  size_t operator()(const THtmlContentKey& K) const noexcept
  {
    return std::hash<const void*>()(K.A) * 31 + std::hash<const void*>()(K.B) * 7 + size_t(K.X);
  }
};
struct THtmlContentSignatureList {
  bool Visible = false;
  QStringList Signatures;
  QHash<const THtmlNode*, int> Positions;
};
struct THtmlContentCaches {
  template <typename T>
  using TMap = std::unordered_map<THtmlContentKey, T, THtmlContentKeyHash>;
  TMap<QString> Texts;
  TMap<QStringList> Lists;
  TMap<const THtmlNode*> Nodes;
  TMap<double> Scores;
  TMap<THtmlContentStats> Stats;
  TMap<THtmlContentSignatureList> SignatureLists;
  // Per node, which story words its token text holds (bit I for the I-th word).
  std::unordered_map<const THtmlNode*, unsigned> StoryWordMasks;
  // Per node, which of the block-role word lists its token text meets (bit I for the I-th list).
  std::unordered_map<const THtmlNode*, unsigned> RoleWordHits;
  // Per element, whether it anchors a structural path (FindStructuralAncestor's test).
  std::unordered_map<const THtmlNode*, bool> StructuralAnchors;
  // Per node, the styles resolved so far, each with the parent style it was resolved under; at
  // most StyleBudget pairs in all (about 2 KB each). The pairs sit in a deque, which never moves
  // them (a caller holds a found style by reference); the nodes name theirs by index, which a
  // copy of the caches keeps valid. A parent that was itself a remembered style (most are: the
  // scores pass a node's style on to its children) is known by its index as well: that very
  // record passed again is the same parent without comparing the two.
  struct TStylePair {
    TStylePair(const THtmlResolvedStyle& AParent, THtmlResolvedStyle&& AStyle, uint32_t AParentIndex)
        : Parent(AParent), Style(std::move(AStyle)), ParentIndex(AParentIndex) {}
    THtmlResolvedStyle Parent, Style;
    uint32_t ParentIndex;  // kNoStyleIndex when the parent was no remembered style
  };
  static constexpr uint32_t kNoStyleIndex = UINT32_MAX;
  std::deque<TStylePair> StylePairs;
  std::unordered_map<const THtmlNode*, std::vector<uint32_t>> Styles;
  std::unordered_map<const THtmlResolvedStyle*, uint32_t> StyleIndexes;  // of the Style of each pair
  int StyleBudget = 16384;
  // Units of work done (nodes walked, signatures and scores computed); past the budget the
  // extraction raises. The longest Python documentation page needs about 1.3 million.
  int64_t Work = 0;
  int64_t WorkBudget = 3000000;
};

// The state of one extraction. Nodes and the sheet are borrowed; PathNodes is the main node and
// its ancestors below the body.
struct THtmlContentExtractionContext {
  const THtmlNode* BodyNode = nullptr;
  const THtmlNode* MainNode = nullptr;
  THtmlResolvedStyle BodyStyle;
  THtmlCssStylesheet* Stylesheet = nullptr;
  QStringList SignatureTokens;
  std::vector<const THtmlNode*> PathNodes;
  // Set on a page that is mostly links: the runs scored by link-heavy blocks would narrow the
  // very lists that are its content, so below the main node nothing is narrowed.
  bool KeepWholeMain = false;
  mutable THtmlContentCaches Caches;
};

// Counts AUnits of work; raises Exception when the extraction's budget is spent.
void ChargeContentWork(const THtmlContentExtractionContext& C, int64_t AUnits = 1);
// NodeTokenText, remembered per node for the extraction.
const QString& CachedNodeTokenText(const THtmlContentExtractionContext& C, const THtmlNode* AElement);

// ResolveNodeStyle under the extraction's sheet, remembered per node and parent style: the scores
// resolve the same nodes under the same parents many times, and comparing the parent is cheaper
// than the resolver's key. The remembered style itself, valid while the context lives; a style
// the caches have no room for is put in AOwn and that returned.
const THtmlResolvedStyle& ContentNodeStyle(const THtmlContentExtractionContext& C, const THtmlNode* ANode,
                                           const THtmlResolvedStyle& AParentStyle, std::optional<THtmlResolvedStyle>& AOwn);
// The same, as a copy (for a caller that changes it).
THtmlResolvedStyle ContentNodeStyle(const THtmlContentExtractionContext& C, const THtmlNode* ANode,
                                    const THtmlResolvedStyle& AParentStyle);
// A style record with every field zero or empty (the start of chains without a parent).
const THtmlResolvedStyle& ZeroResolvedStyle();
bool IsVisibleStyle(const THtmlResolvedStyle& AStyle);
QString LowerTagName(const THtmlNode* ANode);
QString LowerRole(const THtmlNode* ANode);

// --- tokens and statistics ---
void AddContentStats(THtmlContentStats& ATarget, const THtmlContentStats& ASource);
QString NormalizeStatsText(const QString& AText);
int CountSentencePunctuation(QStringView AText);
QString BlockRoleName(THtmlContentBlockRole ARole);
QString LayoutKindName(THtmlContainerLayoutKind AKind);
bool IsSideBySideLayout(THtmlContainerLayoutKind AKind);
bool IsStackedLayout(THtmlContainerLayoutKind AKind);

QString NormalizeItemTypeTokens(const QString& AItemType);
QString NodeTokenText(const THtmlNode* AElement);
QString NodeDescriptorText(const THtmlNode* ANode);
bool IsNoiseToken(QStringView AToken);
bool IsDigitsOnly(QStringView AText);
QStringList SignificantTokens(const QString& AText);
bool ArrayContainsText(const QStringList& AArray, QStringView AText);
QStringList AncestorSignatureTokens(const THtmlNode* ANode);
QString SubtreeTokenText(const THtmlNode* ANode, int AMaxDepth);
int SignatureTokenMatchCount(const THtmlContentExtractionContext& C, const THtmlNode* AElement);
double SignatureMatchBonus(int ACount);
bool TextContainsAny(QStringView AText, std::initializer_list<QStringView> AWords);
bool IsOnContentPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
bool IsStructuralTag(QStringView ATag);
bool IsPageRegionRole(QStringView ARole);
int SharedStoryWordCount(QStringView ATokensA, QStringView ATokensB);
// The same count for the token texts of two nodes, each node's words looked up once.
int SharedStoryWordCount(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
int SharedTokenCount(const QString& ATextA, const QString& ATextB);
const THtmlNode* FindStructuralAncestor(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
const THtmlNode* ChildTowards(const THtmlNode* AAncestor, const THtmlNode* ANode);
THtmlContentStats CollectTextStats(const THtmlContentExtractionContext& C, const THtmlNode* ANode,
                                   const THtmlResolvedStyle& AParentStyle, bool AInLink);
THtmlContentStats NodeTextStats(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
THtmlContentBlockRole BlockRoleOf(const THtmlContentExtractionContext& C, const THtmlNode* AElement,
                                  const THtmlContentStats& AStats);
THtmlContainerLayoutKind ContainerLayoutKind(const THtmlContentExtractionContext& C, const THtmlNode* AElement,
                                             const THtmlResolvedStyle& AStyle);
QString WidthClassOf(const THtmlResolvedStyle& AStyle);
bool WidthClassesCompatible(QStringView A, QStringView B);

// --- paths and windows ---
QString NodeRoleSignature(const THtmlNode* AElement);
QString StructuralNodeSignature(const THtmlNode* AElement);
QString BlockRoleSignature(const THtmlContentExtractionContext& C, const THtmlNode* AElement);
QString LayoutSignature(const THtmlContentExtractionContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& AStyle);
QStringList StructuralPathSignatures(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
QStringList CondensedStructuralPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
QStringList BlockRolePath(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
QStringList LayoutPath(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
const THtmlNode* FindBlockGroupContainer(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
QStringList SiblingBlockRoleWindow(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
QStringList SiblingLayoutWindow(const THtmlContentExtractionContext& C, const THtmlNode* ANode);
int CommonPrefixLength(const QStringList& A, const QStringList& B);
int CommonSuffixLength(const QStringList& A, const QStringList& B);
int OrderedCommonCount(const QStringList& A, const QStringList& B);
double StructuralPathSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
double CondensedPathSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
double LayoutSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
double BlockStructureSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);

// --- scores ---
bool IsCandidateTag(QStringView ATag);
double CandidateTagWeight(QStringView ATag, QStringView ARole);
double CandidateTokenWeight(const THtmlNode* AElement);
double CandidateScore(const THtmlNode* AElement, QStringView ALowerTag, const THtmlContentStats& AStats);
double ContainerScore(const THtmlContentExtractionContext& C, const THtmlNode* AElement, const THtmlResolvedStyle& AStyle,
                      const THtmlContentStats& AStats);
double BlockPairSimilarity(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
double SiblingPairScore(const THtmlContentExtractionContext& C, const THtmlNode* AReference,
                        const THtmlResolvedStyle& AReferenceStyle, const THtmlNode* ACandidate,
                        const THtmlResolvedStyle& ACandidateStyle, THtmlContainerLayoutKind AParentKind);
bool ExtendSimilarRun(const THtmlContentExtractionContext& C, const std::vector<THtmlResolvedStyle>& AStyles,
                      const std::vector<double>& ACombined, const std::vector<double>& APair,
                      THtmlContainerLayoutKind AParentKind, int AIndex, int& AFirst, int& ALast);
double StoryContinuationScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);
double StoryContextScore(const THtmlContentExtractionContext& C, const THtmlNode* A, const THtmlNode* B);

// --- story runs ---
struct THtmlStoryRun {
  bool Found = false;
  int First = -1;
  int Last = -1;
  // Set without a run when the container's own scores made all its children one story.
  bool Whole = false;
  bool Contains(int AIndex) const { return Found && AIndex >= First && AIndex <= Last; }
};

double SiblingBlockScore(const THtmlContentExtractionContext& C, const THtmlNode* AChild,
                         const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& AChildStyle,
                         THtmlContainerLayoutKind AKind);
double StoryPairScore(const THtmlContentExtractionContext& C, const THtmlNode* AReference, const THtmlNode* AOther);
const THtmlNode* FindStoryCounterpart(const THtmlContentExtractionContext& C, const THtmlNode* AElement,
                                      const THtmlResolvedStyle& AParentStyle, const THtmlNode* AReference);
double MainNodeAffinity(const THtmlContentExtractionContext& C, const THtmlNode* AElement);
bool IsBoilerplateElement(const THtmlContentExtractionContext& C, const THtmlNode* AElement,
                          const THtmlResolvedStyle& AParentStyle);
// The tags whose children ContainerStoryRun weighs as blocks of a layout (body, main, article,
// section, div and the table elements).
bool IsStoryContainerTag(QStringView ATag);
THtmlStoryRun ContainerStoryRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                                const THtmlResolvedStyle& AParentStyle);
THtmlStoryRun PathStoryRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, int APathIndex);
THtmlStoryRun StructureRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                           const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget);
THtmlStoryRun PairRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                      const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget);
THtmlStoryRun StoryClassRun(const THtmlContentExtractionContext& C, const THtmlNode* AContainer,
                            const THtmlResolvedStyle& AParentStyle, const THtmlNode* ATarget);
QString StoryClassOf(const THtmlContentExtractionContext& C, const THtmlNode* AElement, const THtmlNode* ACounterpart);
bool StoryClassesCompatible(QStringView A, QStringView B);
void MergeRunRange(THtmlStoryRun& ARun, const THtmlStoryRun& AOther);
