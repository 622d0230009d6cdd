/*
 * Turns an editor range into the paragraph targets it touches and edits their inline style or
 * their tag. The range functions all get their targets from CollectParagraphTargets. Style edits
 * then work out the new style texts in a plan beside the document, write the ones that differ and
 * end with MarkModified; the tag edit checks all targets before it renames the first. For an edit,
 * False therefore means either that the request was refused or that everything already had the
 * wanted value.
 */
#include "html/dom/FvHtml.EditorParagraphs.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// "0.###" in the invariant format: at most three decimals, trailing zeros and point dropped.
QString FormatNumber3(double AValue)
{
  // 1.5 becomes "1.500" and is cut to "1.5"; 2 becomes "2.000", loses its zeros and then the
  // point, giving "2". The check for a point keeps the zeros of a whole number from being cut.
  QString S = QString::number(AValue, 'f', 3);
  if (S.contains(u'.')) {
    while (S.endsWith(u'0')) S.chop(1);
    if (S.endsWith(u'.')) S.chop(1);
  }
  // Small negative values round to a signed zero: -0.0004 gives "-0.000", which the trimming above
  // leaves as "-0".
  if (S == u"-0") S = QStringLiteral("0");
  return S;
}

// A missing attribute and an empty one read the same, so planning an empty text for a node without
// a style counts as no change.
QString StyleOf(const THtmlNode* ANode)
{
  const THtmlAttribute* A = ANode->FindAttribute(u"style");
  return A ? A->Value : QString();
}

// Marks only the node. The caller must call MarkModified on the document once its writes are done.
void WriteStyle(THtmlNode* ANode, const QString& AStyle)
{
  if (THtmlAttribute* A = ANode->FindAttribute(u"style")) A->Value = AStyle;
  else ANode->Attributes.push_back({QStringLiteral("style"), AStyle});
  ANode->SyntaxModified = true;
}

// Planned style texts, written only once every one is known, so a refusal changes nothing.
using TStylePlan = std::vector<std::pair<THtmlNode*, QString>>;

// True when at least one style text really changed. MarkModified runs once for the whole plan, and
// not at all when every text is already in place.
bool WriteStylePlan(THtmlDomDocument& ADoc, const TStylePlan& APlan)
{
  bool Changed = false;
  for (const auto& [Node, Style] : APlan) {
    if (Style == StyleOf(Node)) continue;
    WriteStyle(Node, Style);
    Changed = true;
  }
  if (Changed) ADoc.MarkModified();
  return Changed;
}

// Sets one declaration on every target of the range; the other declarations are left to
// SetStyleDeclaration, which gets the old text.
bool ApplyParagraphDeclaration(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, QStringView AName, const QString& AValue)
{
  std::vector<THtmlNode*> Targets;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  TStylePlan Plan;
  for (THtmlNode* T : Targets) Plan.push_back({T, SetStyleDeclaration(StyleOf(T), AName, AValue)});
  return WriteStylePlan(ADoc, Plan);
}

bool IsElementTag(const THtmlNode* ANode, TFastWords ATags)
{
  return ANode && ANode->Kind == hnElement && FastMatchText(ANode->TagName, ATags);
}

// Characters above U+0020 other than U+00A0.
bool HasNonBlankText(QStringView AText)
{
  for (const QChar C : AText)
    if (C.unicode() > 0x20 && C.unicode() != 0xA0) return true;
  return false;
}

}  // namespace

// Collects the distinct targets of all editable texts from one end of the range to the other, in
// the order in which EditableTextNodes lists those texts. Targets may lie inside one another, so a
// caller that cannot work on nested blocks has to test for that itself, as CanApplyParagraphStyle
// does.
bool CollectParagraphTargets(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, std::vector<THtmlNode*>& AList)
{
  AList.clear();
  uint64_t SId = 0, EId = 0;
  int SOff = 0, EOff = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, SId, SOff, EId, EOff))
    return false;
  THtmlNode* S = ADoc.FindNodeById(SId);
  THtmlNode* E = ADoc.FindNodeById(EId);
  if (!S || !E) return false;
  // A single selected atom has no text to walk, so it is recognised by its offsets 0 to 1 and
  // yields its own paragraph target.
  if (S == E && IsEditableAtomNode(S) && SOff == 0 && EOff == 1) {
    if (THtmlNode* T = FindParagraphTarget(S)) AList.push_back(T);
    return !AList.empty();
  }
  if (S->Kind != hnText || E->Kind != hnText) return false;
  if (SOff < 0 || SOff > S->Text.size() || EOff < 0 || EOff > E->Text.size()) return false;
  const std::vector<THtmlNode*> Texts = EditableTextNodes(ADoc);
  // Both ends must be in the editable list; a text node that is not listed there refuses the
  // range.
  const auto SIt = std::find(Texts.begin(), Texts.end(), S);
  const auto EIt = std::find(Texts.begin(), Texts.end(), E);
  if (SIt == Texts.end() || EIt == Texts.end()) return false;
  auto First = SIt, Last = EIt;
  // The ends may come in either order. From here on the offsets no longer matter: a text node at
  // either end counts in full, however little of it the range covers.
  if (Last < First) std::swap(First, Last);
  QSet<const THtmlNode*> Seen;
  for (auto It = First; It <= Last; ++It) {
    THtmlNode* T = FindParagraphTarget(*It);
    // Texts without a target are passed over, and several texts of one paragraph add it once.
    if (!T || Seen.contains(T)) continue;
    Seen.insert(T);
    AList.push_back(T);
  }
  return !AList.empty();
}

// Zero is written without a unit, other values with one: 12.5 gives "12.5px". Negative values are
// kept, which the indents rely on.
QString FormatSpacingLength(float AValue)
{
  if (std::fabs(double(AValue)) <= 0.001) return QStringLiteral("0");
  return FormatNumber3(double(AValue)) + QStringLiteral("px");
}

// Cells, list items and other tags give False and leave AStyle as it was.
bool ParagraphStyleOfBlock(const THtmlNode* ANode, THtmlEditorParagraphStyle& AStyle)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  const QString& Tag = ANode->TagName;
  // Headings are computed from the digit: "h3" gives '3' - '1' = 2, so hepsHeading1 + 2. This
  // needs the six heading enumerators to stay consecutive and in order.
  if (FastMatchText(Tag, {u"p", u"div"})) AStyle = hepsNormal;
  else if (FastSameText(Tag, u"blockquote")) AStyle = hepsQuote;
  else if (FastSameText(Tag, u"pre")) AStyle = hepsPreformatted;
  else if (Tag.size() == 2 && (Tag[0] == u'h' || Tag[0] == u'H') && Tag[1] >= u'1' && Tag[1] <= u'6')
    AStyle = THtmlEditorParagraphStyle(hepsHeading1 + (Tag[1].unicode() - u'1'));
  else return false;
  return true;
}

// Not a full inverse of ParagraphStyleOfBlock: a div reads as hepsNormal, but hepsNormal is
// written as "p". hepsMixed has no tag and gives an empty string, which ApplyParagraphStyleById
// refuses.
QString ParagraphStyleTag(THtmlEditorParagraphStyle AStyle)
{
  switch (AStyle) {
  case hepsNormal: return QStringLiteral("p");
  case hepsHeading1: return QStringLiteral("h1");
  case hepsHeading2: return QStringLiteral("h2");
  case hepsHeading3: return QStringLiteral("h3");
  case hepsHeading4: return QStringLiteral("h4");
  case hepsHeading5: return QStringLiteral("h5");
  case hepsHeading6: return QStringLiteral("h6");
  case hepsQuote: return QStringLiteral("blockquote");
  case hepsPreformatted: return QStringLiteral("pre");
  case hepsMixed: break;
  }
  return QString();
}

// Looks at direct children only; a block wrapped in an inline element is not found.
bool HasBlockLevelChild(const THtmlNode* ANode)
{
  if (!ANode) return false;
  for (const auto& C : ANode->Children)
    if (IsElementTag(C.get(), {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"dialog",
                               u"div", u"dl", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2",
                               u"h3", u"h4", u"h5", u"h6", u"header", u"hr", u"main", u"nav", u"ol", u"p", u"pre",
                               u"section", u"table", u"ul"}))
      return true;
  return false;
}

// A node does not count as its own ancestor, and null on either side gives False.
bool IsAncestorOf(const THtmlNode* AAncestor, const THtmlNode* ANode)
{
  if (!AAncestor || !ANode) return false;
  for (const THtmlNode* P = ANode->Parent; P; P = P->Parent)
    if (P == AAncestor) return true;
  return false;
}

// Walks the subtree with its own stack, so deep nesting cannot exhaust the call stack. The order
// of the visit does not matter because the first hit decides.
bool HasEditorContent(const THtmlNode* ANode)
{
  if (!ANode) return false;
  std::vector<const THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    switch (N->Kind) {
    case hnElement:
      // Leaves the switch before the children are pushed, so a placeholder's whole subtree counts
      // as empty.
      if (HtmlSameText(N->Attr(u"data-omb-editor-placeholder"), u"1")) break;
      // Lists and tables count as content even when they hold no text.
      if (IsEditableAtomNode(N) || FastMatchText(N->TagName, {u"ul", u"ol", u"dl", u"table"})) return true;
      for (const auto& C : N->Children) Stack.push_back(C.get());
      break;
    case hnText:
      if (HasNonBlankText(N->Text)) return true;
      break;
    case hnRawText:
      // Raw text counts as soon as it has one character, even a blank; the blank test is for
      // normal text only.
      if (!N->Text.isEmpty()) return true;
      break;
    default:
      break;
    }
  }
  return false;
}

bool ApplyParagraphAlignmentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                                 int AEndOffset, THtmlEditorParagraphAlignment AAlignment)
{
  QString Word;
  switch (AAlignment) {
  case hepaLeft: Word = QStringLiteral("left"); break;
  case hepaCenter: Word = QStringLiteral("center"); break;
  case hepaRight: Word = QStringLiteral("right"); break;
  case hepaJustify: Word = QStringLiteral("justify"); break;
  }
  // Still empty when the value is none of the enumerators, for example one cast from an integer.
  if (Word.isEmpty()) return false;
  return ApplyParagraphDeclaration(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, u"text-align", Word);
}

// Works in three stages: find the nodes and the roles they play, compute all new styles, then
// write. Nothing in the document is touched before the last stage.
bool ApplyParagraphSpacingById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx)
{
  // Written this way round so that NaN fails every test.
  if (!(ALineHeight >= 0.5f && ALineHeight <= 4.0f)) return false;
  for (const float Space : {ASpaceBeforePx, ASpaceAfterPx})
    if (!(std::isfinite(Space) && Space >= 0.0f && Space <= 32767.0f)) return false;
  const QString LH = FormatNumber3(double(ALineHeight));
  const QString Before = FormatSpacingLength(ASpaceBeforePx), After = FormatSpacingLength(ASpaceAfterPx);
  std::vector<THtmlNode*> Blocks;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Blocks)) return false;

  // Roles are bits because one node can have several. With a div and a p inside it both as
  // targets, the p is a block and, if its style already names a line height, is also met as an
  // inline node on the walk through the div.
  enum : unsigned { kBlock = 1, kRow = 2, kCell = 4, kInline = 8 };
  std::vector<THtmlNode*> Order;
  QHash<THtmlNode*, unsigned> Groups;
  auto Add = [&](THtmlNode* ANode, unsigned AGroup) {
    unsigned& G = Groups[ANode];
    // A new hash entry starts at 0, which marks a node not seen before. Order thus lists each node
    // once, and each gets a single plan entry with all its roles.
    if (!G) Order.push_back(ANode);
    G |= AGroup;
  };
  std::vector<THtmlNode*> Cells;
  QSet<THtmlNode*> CellSet;
  for (THtmlNode* B : Blocks) Add(B, kBlock);
  for (THtmlNode* B : Blocks)
    if (THtmlNode* Cell = FindAncestorByTag(B, {u"td", u"th"}); Cell && !CellSet.contains(Cell)) {
      CellSet.insert(Cell);
      Cells.push_back(Cell);
      Add(Cell, kCell);
    }
  for (THtmlNode* B : Blocks)
    if (THtmlNode* Row = B->Parent ? FindAncestorByTag(B->Parent, {u"tr"}) : nullptr) Add(Row, kRow);
  // Each subtree is walked once, even when targets nest, so the work stays linear.
  QSet<const THtmlNode*> Walked;
  for (THtmlNode* B : Blocks) {
    if (Walked.contains(B)) continue;
    Walked.insert(B);
    std::vector<THtmlNode*> Stack;
    for (size_t I = B->Children.size(); I-- > 0;) Stack.push_back(B->Children[I].get());
    while (!Stack.empty()) {
      THtmlNode* N = Stack.back();
      Stack.pop_back();
      // Stopping at a walked node loses nothing: its subtree has been handled, and if it is a
      // target itself it already has the block role.
      if (N->Kind != hnElement || Walked.contains(N)) continue;
      Walked.insert(N);
      // An inline element with its own line height would override the one set on the block, so it
      // has to follow. The listed tags get the declaration even without a style; any other element
      // only when its style text contains "line-height", which "mso-line-height-rule" does too.
      if (FastContainsText(StyleOf(N), u"line-height") ||
          FastMatchText(N->TagName, {u"span", u"font", u"a", u"strong", u"b", u"em", u"i", u"u", u"s", u"small", u"big"}))
        Add(N, kInline);
      for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
    }
  }

  TStylePlan Plan;
  bool Changes = false;
  for (THtmlNode* N : Order) {
    const unsigned G = Groups.value(N);
    const QString Old = StyleOf(N);
    QString S = Old;
    // With line height 1.5, 0 before and 12 after, a p gets line-height 1.5, margin-top 0 and
    // margin-bottom 12px. Table cells ignore margins, so a td or th gets the two distances as
    // padding.
    if (G & kBlock) {
      S = SetStyleDeclaration(S, u"line-height", LH);
      S = SetStyleDeclaration(S, u"mso-line-height-rule", u"auto");
      S = SetStyleDeclaration(S, u"height", u"auto");
      S = SetStyleDeclaration(S, u"min-height", u"0");
      const bool IsCell = FastMatchText(N->TagName, {u"td", u"th"});
      S = SetStyleDeclaration(S, IsCell ? u"padding-top" : u"margin-top", Before);
      S = SetStyleDeclaration(S, IsCell ? u"padding-bottom" : u"margin-bottom", After);
    }
    // A fixed height on the row or cell would hold the old size, so both are released along with
    // the block.
    if (G & (kRow | kCell)) {
      S = SetStyleDeclaration(S, u"height", u"auto");
      S = SetStyleDeclaration(S, u"min-height", u"0");
    }
    if (G & kInline) {
      S = SetStyleDeclaration(S, u"line-height", LH);
      S = SetStyleDeclaration(S, u"mso-line-height-rule", u"auto");
    }
    if (S != Old) Changes = true;
    Plan.push_back({N, S});
  }
  // A height attribute on a cell counts as a change by itself, even when every style is already
  // right.
  for (const THtmlNode* Cell : Cells)
    if (Cell->FindAttribute(u"height")) Changes = true;
  if (!Changes) return false;
  for (THtmlNode* Cell : Cells) {
    auto& A = Cell->Attributes;
    const auto Was = A.size();
    A.erase(std::remove_if(A.begin(), A.end(), [](const THtmlAttribute& X) { return HtmlSameText(X.Name, u"height"); }),
            A.end());
    if (A.size() != Was) Cell->SyntaxModified = true;
  }
  // The plan holds nodes and texts, not pointers to attributes, so erasing attributes above does
  // not invalidate it.
  for (const auto& [Node, Style] : Plan)
    if (Style != StyleOf(Node)) WriteStyle(Node, Style);
  ADoc.MarkModified();
  return true;
}

// Also sets the space before and after to 0; use ApplyParagraphSpacingById to give those distances
// a value.
bool ApplyParagraphLineHeightById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                  uint64_t AEndNodeId, int AEndOffset, float ALineHeight)
{
  return ApplyParagraphSpacingById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight, 0.0f, 0.0f);
}

bool ApplyParagraphLayoutById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                              int AEndOffset, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx,
                              float ALeftIndentPx, float ARightIndentPx, float AFirstLineIndentPx)
{
  // Indents may be negative, unlike the spacing, and are checked before the first write.
  for (const float Indent : {ALeftIndentPx, ARightIndentPx, AFirstLineIndentPx})
    if (!(std::isfinite(Indent) && std::fabs(Indent) <= 32767.0f)) return false;
  bool Changed = ApplyParagraphSpacingById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, ALineHeight,
                                           ASpaceBeforePx, ASpaceAfterPx);
  const std::pair<QStringView, float> Steps[] = {
      {u"margin-left", ALeftIndentPx}, {u"margin-right", ARightIndentPx}, {u"text-indent", AFirstLineIndentPx}};
  // The |= runs every step; with || the first change would skip the remaining ones. Each step
  // collects the targets again and calls MarkModified itself, so one call can mark the document up
  // to four times.
  for (const auto& [Name, Value] : Steps)
    Changed |= ApplyParagraphDeclaration(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Name,
                                         FormatSpacingLength(Value));
  return Changed;
}

bool AdjustParagraphLineHeightById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                   uint64_t AEndNodeId, int AEndOffset, float ADelta)
{
  // Written so that NaN is refused along with deltas too small to matter.
  if (!(std::fabs(double(ADelta)) > 0.001)) return false;
  std::vector<THtmlNode*> Targets;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  TStylePlan Plan;
  for (THtmlNode* T : Targets) {
    const QString Old = StyleOf(T);
    QString Text;
    double Current = 1.0;
    // A missing or unreadable line height counts as 1.0 and does not refuse the edit.
    if (!GetStyleDeclaration(Old, u"line-height", Text) || !TryParseCssFloatText(Text, Current)) Current = 1.0;
    // The range is narrower than the 0.5 to 4.0 of ApplyParagraphSpacingById, so values outside it
    // jump to the limit: 0.8 + 0.1 gives 1.0, and 3.8 - 0.1 gives 3.0.
    const double Held = std::clamp(Current + double(ADelta), 1.0, 3.0);
    // nearbyint rounds halves to even in the default rounding mode.
    const double Rounded = std::nearbyint(Held * 10.0) / 10.0;
    QString S = SetStyleDeclaration(Old, u"line-height", QString::number(Rounded, 'f', 1));
    // Margins are cleared as well, so the result can be True although the line height stayed at
    // its limit.
    S = SetStyleDeclaration(S, u"margin-top", u"0");
    S = SetStyleDeclaration(S, u"margin-bottom", u"0");
    Plan.push_back({T, S});
  }
  return WriteStylePlan(ADoc, Plan);
}

bool AdjustParagraphIndentById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, int ADeltaPx)
{
  if (ADeltaPx == 0) return false;
  std::vector<THtmlNode*> Targets;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  TStylePlan Plan;
  for (THtmlNode* T : Targets) {
    const QString Old = StyleOf(T);
    QString Text;
    double Current = 0.0;
    // Without a margin-left the indent starts at 0. One that cannot be converted to pixels refuses
    // the whole edit; earlier targets are only planned by then, so none has changed.
    if (GetStyleDeclaration(Old, u"margin-left", Text) && !ParseCssLengthPx(Text, Current)) return false;
    // Stepping stops at the limits: 30 - 40 gives 0, and 1900 + 40 gives 1920.
    const double New = std::clamp(Current + double(ADeltaPx), 0.0, 1920.0);
    if (std::fabs(New - Current) <= 0.001) continue;
    Plan.push_back({T, SetStyleDeclaration(Old, u"margin-left", FormatNumber3(New) + QStringLiteral("px"))});
  }
  return WriteStylePlan(ADoc, Plan);
}

bool QueryParagraphStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, THtmlEditorParagraphStyle& AStyle)
{
  AStyle = hepsNormal;
  std::vector<THtmlNode*> Targets;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  // Decided by the first target; if it is not a paragraph block, such as a td, there is no answer.
  if (!ParagraphStyleOfBlock(Targets.front(), AStyle)) return false;
  for (size_t I = 1; I < Targets.size(); ++I) {
    THtmlEditorParagraphStyle Style = hepsNormal;
    if (!ParagraphStyleOfBlock(Targets[I], Style)) return false;
    // The first difference settles the result, and the targets behind it are not looked at.
    if (Style != AStyle) {
      AStyle = hepsMixed;
      return true;
    }
  }
  return true;
}

// Tests whether all targets can be renamed to ATag, without changing them. One unsuitable target
// refuses the whole set.
bool CanApplyParagraphStyle(const std::vector<THtmlNode*>& ATargets, QStringView ATag)
{
  if (ATargets.empty()) return false;
  // Nesting is found by walking each target's ancestors against the set, not pair by pair.
  const QSet<const THtmlNode*> Set(ATargets.begin(), ATargets.end());
  for (const THtmlNode* T : ATargets) {
    THtmlEditorParagraphStyle Style = hepsNormal;
    if (!ParagraphStyleOfBlock(T, Style)) return false;
    // A div holding a p cannot become a "p" or "h1", since those may not contain blocks. The test
    // applies to every new tag, "blockquote" included; a target that already has the tag may keep
    // its block children.
    if (!HtmlSameText(T->TagName, ATag) && HasBlockLevelChild(T)) return false;
    for (const THtmlNode* P = T->Parent; P; P = P->Parent)
      if (Set.contains(P)) return false;
  }
  return true;
}

bool ApplyParagraphStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, THtmlEditorParagraphStyle AStyle)
{
  const QString Tag = ParagraphStyleTag(AStyle);
  if (Tag.isEmpty()) return false;
  std::vector<THtmlNode*> Targets;
  if (!CollectParagraphTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  if (!CanApplyParagraphStyle(Targets, Tag)) return false;
  bool Changed = false;
  // Only the tag name changes; attributes and children stay with the node, so an alignment or
  // spacing set earlier survives the switch.
  for (THtmlNode* T : Targets) {
    if (HtmlSameText(T->TagName, Tag)) continue;
    T->TagName = Tag;
    T->SyntaxModified = true;
    Changed = true;
  }
  if (Changed) ADoc.MarkModified();
  return Changed;
}
