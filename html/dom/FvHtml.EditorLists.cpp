/*
 * Turns paragraphs and cells into list items and back, switches lists between "ul" and "ol", and
 * reads or sets marker styles and start numbers. Every operation on a range starts with
 * CollectListTargets, which reduces the text to the "li" or block elements holding it. A toggle
 * checks all targets, then plans a split or conversion for each list, puts the plans in place and
 * wraps the remaining blocks. Setting a style may run such a toggle first and undo it if a later
 * check refuses. Low-level helpers change nodes without marking the document; the operation does
 * that at the end.
 */
#include "html/dom/FvHtml.EditorLists.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// Remembers on a new "li" which tag the block had, so that an "h2" made into an item by
// WrapBlocksInLists becomes an "h2" again in ConvertItemToBlock.
constexpr QStringView kSourceTag = u"data-omb-editor-list-source-tag";

using TNodes = std::vector<std::unique_ptr<THtmlNode>>;

// False for null and for text or comment nodes, so callers can pass a Parent without testing it.
bool IsTag(const THtmlNode* ANode, QStringView ATag)
{
  return ANode && ANode->Kind == hnElement && FastSameText(ANode->TagName, ATag);
}

bool IsTagIn(const THtmlNode* ANode, TFastWords ATags)
{
  return ANode && ANode->Kind == hnElement && FastMatchText(ANode->TagName, ATags);
}

bool IsList(const THtmlNode* ANode)
{
  return IsTagIn(ANode, {u"ul", u"ol"});
}

// Elements that keep their own tag when a list is made: the list goes inside them, whereas other
// blocks become the "li" themselves.
bool IsCellTarget(const THtmlNode* ANode)
{
  return IsTagIn(ANode, {u"td", u"th", u"dd", u"dt"});
}

// True for empty text too. A no-break space is not blank, so a paragraph holding just that still
// counts as having text.
bool IsBlank(QStringView AText)
{
  for (QChar C : AText)
    if (C.unicode() > 0x20) return false;
  return true;
}

// The result is a view into AText's characters and must not outlive them.
QStringView TrimBlanks(QStringView AText)
{
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  return AText.mid(B, E - B);
}

// Changes A to Z alone, independent of the locale; "H2" gives "h2".
QString LowerAscii(QStringView AText)
{
  QString Out = AText.toString();
  for (QChar& C : Out)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return Out;
}

// A trimmed attribute value read as a decimal integer (optional sign); False for anything else
// and for numbers outside int.
bool AttrInteger(const THtmlNode* ANode, QStringView AName, int& AValue)
{
  const QString Text = ANode->Attr(AName);
  if (Text.isEmpty()) return false;
  bool Ok = false;
  const int V = Text.toInt(&Ok, 10);
  // AValue is left as it was on failure. ListItemOrdinal relies on this to keep its running number
  // when an attribute is missing or malformed.
  if (!Ok) return false;
  AValue = V;
  return true;
}

// The stored value as it stands; a missing attribute gives an empty string.
QString RawAttr(const THtmlNode* ANode, QStringView AName)
{
  const THtmlAttribute* A = ANode->FindAttribute(AName);
  return A ? A->Value : QString();
}

// Writes an attribute without flagging anything: the operation flags node and document once.
void PutAttr(THtmlNode* ANode, QStringView AName, const QString& AValue)
{
  if (THtmlAttribute* A = ANode->FindAttribute(AName))
    A->Value = AValue;
  else
    ANode->Attributes.push_back({AName.toString(), AValue});
}

// The result tells whether the attribute was there, which SetListStyleById counts as a change.
bool DropAttr(THtmlNode* ANode, QStringView AName)
{
  const THtmlAttribute* A = ANode->FindAttribute(AName);
  if (!A) return false;
  ANode->Attributes.erase(ANode->Attributes.begin() + (A - ANode->Attributes.data()));
  return true;
}

std::unique_ptr<THtmlNode> NewElement(const QString& ATag)
{
  auto E = std::make_unique<THtmlNode>(hnElement);
  E->TagName = ATag;
  E->SyntaxModified = true;
  return E;
}

// AIndex must lie between 0 and the number of children. The moved-from pointers are null, so the
// source vector is emptied before anyone can walk it.
void InsertNodes(THtmlNode* AParent, int AIndex, TNodes& ANodes)
{
  for (auto& N : ANodes) N->Parent = AParent;
  AParent->Children.insert(AParent->Children.begin() + AIndex, std::make_move_iterator(ANodes.begin()),
                           std::make_move_iterator(ANodes.end()));
  ANodes.clear();
}

// Takes the children [AFrom, end) out of ANode.
TNodes TakeChildrenFrom(THtmlNode* ANode, size_t AFrom)
{
  // A start behind the last child gives an empty result. The nodes taken out still name ANode as
  // their Parent until they are placed somewhere else.
  AFrom = std::min(AFrom, ANode->Children.size());
  TNodes Out(std::make_move_iterator(ANode->Children.begin() + std::ptrdiff_t(AFrom)),
             std::make_move_iterator(ANode->Children.end()));
  ANode->Children.erase(ANode->Children.begin() + std::ptrdiff_t(AFrom), ANode->Children.end());
  return Out;
}

// The nearest "li" and the nearest paragraph target above each node, remembered per node so
// that the targets of a whole range cost one walk over the ancestors they share.
class TTargetFinder {
public:
  THtmlNode* Target(THtmlNode* AText)
  {
    std::vector<THtmlNode*> Path;
    std::pair<THtmlNode*, THtmlNode*> Found{nullptr, nullptr};
    // Climbs until an ancestor with a remembered answer is met; the elements passed on the way are
    // resolved below.
    for (THtmlNode* N = AText->Parent; N; N = N->Parent) {
      const auto It = FMemo.constFind(N);
      if (It != FMemo.constEnd()) {
        Found = *It;
        break;
      }
      Path.push_back(N);
    }
    // Goes from the outermost new ancestor inwards, so a nearer match overwrites a farther one.
    // The answers hold while the tree is unchanged, which is why CollectListTargets uses a finder
    // of its own for each call.
    for (auto It = Path.rbegin(); It != Path.rend(); ++It) {
      if (IsTag(*It, u"li")) Found.first = *It;
      if (IsListableBlock(*It)) Found.second = *It;
      FMemo.insert(*It, Found);
    }
    // An "li" wins over a nearer paragraph: for text in a "p" inside an "li" the target is the
    // "li".
    return Found.first ? Found.first : Found.second;
  }

private:
  QHash<const THtmlNode*, std::pair<THtmlNode*, THtmlNode*>> FMemo;
};

// What switching one list leaves in its place in the parent: the list itself (with its leading
// items) when Keep, followed by the Insert nodes.
struct TListPlan {
  // Borrowed; the placer decides by Keep whether the parent goes on owning the list or it is
  // destroyed.
  THtmlNode* List = nullptr;
  bool Keep = true;
  TNodes Insert;
};

// Splits or converts one list for the selected items, leaving the parent's child list alone (the
// caller puts the plan in place); True when something changed.
bool PlanListToggle(THtmlDomDocument& ADoc, THtmlNode* AList, bool ARemove, const QString& ATag,
                    const QSet<const THtmlNode*>& ASelected, TListPlan& APlan)
{
  APlan.List = AList;
  // Child indexes of the first and last selected item. Other children, such as blank text, are
  // counted in the indexes but not regarded as items.
  int First = -1, Last = -1;
  bool Before = false;
  THtmlNode* After = nullptr;
  for (int I = 0; I < int(AList->Children.size()); ++I) {
    THtmlNode* C = AList->Children[size_t(I)].get();
    if (!IsTag(C, u"li")) continue;
    if (ASelected.contains(C)) {
      if (First < 0) First = I;
      Last = I;
    } else if (First < 0) {
      Before = true;
    } else if (!After) {
      // The first unselected item behind the selection. ToggleListImpl has refused selections with
      // gaps, so this item also lies behind Last and ends up in Tail.
      After = C;
    }
  }
  if (First < 0) return false;
  auto ConvertSelected = [&](TNodes& ANodes) {
    for (auto& N : ANodes)
      if (IsTag(N.get(), u"li") && ASelected.contains(N.get())) ConvertItemToBlock(N.get());
  };

  // The whole list is selected, so no split is needed.
  if (!Before && !After) {
    if (ARemove) {
      APlan.Keep = false;
      // Takes blank text and comments along with the items; ConvertSelected leaves those as they
      // are.
      APlan.Insert = TakeChildrenFrom(AList, 0);
      ConvertSelected(APlan.Insert);
      return true;
    }
    if (AList->TagName == ATag) return false;
    // Renamed in place. The plan keeps its defaults, Keep with nothing to insert, so the placer
    // leaves the list where it is.
    AList->TagName = ATag;
    AList->SyntaxModified = true;
    return true;
  }

  // Read before the children are taken out, because the number is counted through the complete
  // list. When items 2 and 3 of five leave an "ol", After is item 4 and gets value="4", so the
  // rest does not begin at 1 again.
  int Continued = 0;
  const bool HaveNumber = After && IsTag(AList, u"ol") && ListItemOrdinal(AList, After, Continued);
  // The tail is cut off first: First still points at the right child afterwards, and the middle is
  // then simply everything from there to the end. Without leading items the middle starts at 0, to
  // take any blank text in front as well.
  TNodes Tail = TakeChildrenFrom(AList, size_t(Last) + 1);
  TNodes Middle = TakeChildrenFrom(AList, Before ? size_t(First) : 0);
  if (ARemove) {
    ConvertSelected(Middle);
    APlan.Insert = std::move(Middle);
  } else {
    // The selected items get a list of their own, copied from the old one and then given the new
    // tag.
    std::unique_ptr<THtmlNode> MiddleList = CloneShallow(AList);
    MiddleList->TagName = ATag;
    for (auto& N : Middle) MiddleList->AppendChild(std::move(N));
    APlan.Insert.push_back(std::move(MiddleList));
  }
  if (After) {
    std::unique_ptr<THtmlNode> TailList = CloneShallow(AList);
    for (auto& N : Tail) TailList->AppendChild(std::move(N));
    if (HaveNumber) SetListItemValue(ADoc, After, Continued);
    APlan.Insert.push_back(std::move(TailList));
  } else {
    // With no item left behind the selection, the tail holds just blank text, comments or other
    // non-items, which go directly into the parent.
    for (auto& N : Tail) APlan.Insert.push_back(std::move(N));
  }
  // Without leading items the emptied list goes.
  APlan.Keep = Before;
  if (Before) AList->SyntaxModified = true;
  return true;
}

// Puts the plans in place. Each parent's child list is rebuilt once, so many lists in one parent
// stay linear; a list whose parent is itself switched is placed at once instead, as the parent's
// children move while it is switched.
class TListPlacer {
public:
  explicit TListPlacer(bool AAtOnce) : FAtOnce(AAtOnce) {}

  void Add(TListPlan APlan)
  {
    // Read when the plan is added. A parent list switched earlier may already have handed this
    // list to a new parent.
    THtmlNode* P = APlan.List->Parent;
    if (FAtOnce) {
      const int Index = P->IndexOfChild(APlan.List);
      // A list that is not kept leaves first, so its index becomes the place for the new nodes.
      // With a kept list at index 2 they go in at 3.
      std::unique_ptr<THtmlNode> Old = APlan.Keep ? nullptr : P->RemoveChild(APlan.List);
      InsertNodes(P, APlan.Keep ? Index + 1 : Index, APlan.Insert);
      return;
    }
    if (!FSeen.contains(P)) {
      FSeen.insert(P);
      FParents.push_back(P);
    }
    // Copied out before the plan is moved into the map.
    const THtmlNode* Key = APlan.List;
    FPlans.emplace(Key, std::move(APlan));
  }

  // Has to follow the last Add. When plans are placed at once, no parents were queued and nothing
  // happens here.
  void Finish()
  {
    for (THtmlNode* P : FParents) {
      TNodes Old = std::move(P->Children);
      P->Children.clear();
      P->Children.reserve(Old.size());
      for (auto& C : Old) {
        const auto It = FPlans.find(C.get());
        if (It == FPlans.end()) {
          P->Children.push_back(std::move(C));
          continue;
        }
        TListPlan& Plan = It->second;
        // A list that is not kept stays behind in Old and is destroyed with it.
        if (Plan.Keep) P->Children.push_back(std::move(C));
        for (auto& N : Plan.Insert) {
          N->Parent = P;
          P->Children.push_back(std::move(N));
        }
      }
    }
  }

private:
  bool FAtOnce;
  std::vector<THtmlNode*> FParents;
  QSet<const THtmlNode*> FSeen;
  std::unordered_map<const THtmlNode*, TListPlan> FPlans;
};

// Turns the queued blocks into list items: a cell gets a list of one item holding its content;
// sibling blocks (with only blank text and comments between them) share one new list.
void WrapBlocksInLists(const std::vector<THtmlNode*>& AQueue, const QString& ATag)
{
  QSet<const THtmlNode*> Pending;
  std::vector<THtmlNode*> Parents;
  QSet<const THtmlNode*> SeenParents;
  for (THtmlNode* B : AQueue) {
    // The cell's content, blank text included, moves into a single item, and the cell itself stays
    // in its table or definition list.
    if (IsCellTarget(B)) {
      auto Item = NewElement(QStringLiteral("li"));
      TNodes Kids = std::move(B->Children);
      B->Children.clear();
      for (auto& K : Kids) Item->AppendChild(std::move(K));
      auto List = NewElement(ATag);
      List->AppendChild(std::move(Item));
      B->AppendChild(std::move(List));
      continue;
    }
    Pending.insert(B);
    if (!SeenParents.contains(B->Parent)) {
      SeenParents.insert(B->Parent);
      Parents.push_back(B->Parent);
    }
  }
  // Nodes that may stand between two blocks without ending the run.
  auto Separator = [](const THtmlNode* N) { return N->Kind == hnComment || (N->Kind == hnText && IsBlank(N->Text)); };
  // Each parent's child list is rebuilt once, so many runs in one parent stay linear.
  for (THtmlNode* P : Parents) {
    TNodes Old = std::move(P->Children);
    P->Children.clear();
    P->Children.reserve(Old.size());
    size_t I = 0;
    while (I < Old.size()) {
      if (!Pending.contains(Old[I].get())) {
        P->Children.push_back(std::move(Old[I++]));
        continue;
      }
      // Moves on at queued blocks alone, so separators behind the last block stay outside. For two
      // selected "p" with line breaks between and after them, the list takes both and the first
      // break.
      size_t Last = I;
      for (size_t K = I + 1; K < Old.size(); ++K) {
        if (Pending.contains(Old[K].get()))
          Last = K;
        else if (!Separator(Old[K].get()))
          break;
      }
      auto List = NewElement(ATag);
      for (size_t K = I; K <= Last; ++K) {
        THtmlNode* N = Old[K].get();
        if (Pending.contains(N)) {
          // The old tag is saved before it is overwritten.
          PutAttr(N, kSourceTag, LowerAscii(N->TagName));
          N->TagName = QStringLiteral("li");
          N->SyntaxModified = true;
        }
        List->AppendChild(std::move(Old[K]));
      }
      // Set by hand, as the list is pushed straight into the rebuilt child vector.
      List->Parent = P;
      P->Children.push_back(std::move(List));
      I = Last + 1;
    }
  }
}

// The checks and the change of the toggle; False (before any change) when refused.
bool ToggleListImpl(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset, THtmlEditorListKind AListKind)
{
  QString Tag;
  if (AListKind == helkBullet)
    Tag = QStringLiteral("ul");
  else if (AListKind == helkNumbered)
    Tag = QStringLiteral("ol");
  else
    return false;
  std::vector<THtmlNode*> Targets;
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  // Stays True when every target is an item of a list of the requested kind. The toggle then
  // removes the list; in any other case it brings all targets to that kind.
  bool Same = true;
  std::vector<THtmlNode*> Queue;
  std::vector<THtmlNode*> Lists;
  QSet<const THtmlNode*> ListSet, Selected;
  for (THtmlNode* T : Targets) {
    if (!IsTag(T, u"li")) {
      if (!T->Parent) return false;
      // Wrapping a block that sits directly in a list would put the new list straight into the old
      // one.
      if (!IsCellTarget(T) && IsList(T->Parent)) return false;
      Queue.push_back(T);
      Same = false;
      continue;
    }
    THtmlNode* L = T->Parent;
    if (!IsList(L)) return false;
    Selected.insert(T);
    if (!ListSet.contains(L)) {
      ListSet.insert(L);
      Lists.push_back(L);
    }
    if (!FastSameText(L->TagName, Tag)) Same = false;
  }
  // PlanListToggle can cut a list into a part before, one selected run and a part after. Items 1
  // and 3 without 2, which can happen when item 2 holds just blank text, would need more parts and
  // are refused.
  for (const THtmlNode* L : Lists) {
    bool SeenSelected = false, Gap = false;
    for (const auto& C : L->Children) {
      if (!IsTag(C.get(), u"li")) continue;
      if (Selected.contains(C.get())) {
        if (Gap) return false;
        SeenSelected = true;
      } else if (SeenSelected) {
        Gap = true;
      }
    }
  }

  // True when one affected list is a direct child of another. Placing both at the end would not
  // work then, since the outer list's children move meanwhile.
  bool AtOnce = false;
  for (const THtmlNode* L : Lists) {
    if (!L->Parent) return false;
    AtOnce = AtOnce || ListSet.contains(L->Parent);
  }

  bool Changed = false;
  TListPlacer Placer(AtOnce);
  for (THtmlNode* L : Lists) {
    // In a mixed range, lists that already have the requested kind are left alone.
    if (!Same && FastSameText(L->TagName, Tag)) continue;
    TListPlan Plan;
    if (!PlanListToggle(ADoc, L, Same, Tag, Selected, Plan)) continue;
    Changed = true;
    Placer.Add(std::move(Plan));
  }
  Placer.Finish();
  // A removal has no queued blocks, because the first one sets Same to False.
  if (!Same && !Queue.empty()) {
    WrapBlocksInLists(Queue, Tag);
    Changed = true;
  }
  if (!Changed) return false;
  ADoc.AssignNodeIds(ADoc.Root());
  ADoc.MarkModified();
  return true;
}

// The "ol" whose items all targets are; null otherwise.
THtmlNode* OneOrderedList(const std::vector<THtmlNode*>& ATargets)
{
  // The first target's kind also proves that its parent is an "ol", so L is not null below.
  if (ATargets.empty() || ListItemKind(ATargets.front()) != helkNumbered) return nullptr;
  THtmlNode* L = ATargets.front()->Parent;
  for (const THtmlNode* T : ATargets)
    if (!IsTag(T, u"li") || T->Parent != L) return nullptr;
  return L;
}

}  // namespace

// The elements that can be a target of a list operation, which includes existing items and the
// cells that take a list inside.
bool IsListableBlock(const THtmlNode* ANode)
{
  return IsTagIn(ANode, {u"p", u"div", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"li", u"td",
                         u"th", u"dd", u"dt"});
}

// An "li" outside "ul" and "ol" counts as no list item. helkMixed comes from QueryListKindById,
// not from here.
THtmlEditorListKind ListItemKind(const THtmlNode* ANode)
{
  if (!IsTag(ANode, u"li")) return helkNone;
  if (IsTag(ANode->Parent, u"ul")) return helkBullet;
  if (IsTag(ANode->Parent, u"ol")) return helkNumbered;
  return helkNone;
}

// An unknown word leaves AStyle untouched and returns False, so that ListItemStyle can go on to
// its next source. The "latin" words share the "alpha" values, so they read back as "alpha" if
// written again.
bool ParseListStyleType(QStringView AText, THtmlEditorListStyle& AStyle)
{
  static const std::pair<QStringView, THtmlEditorListStyle> kWords[] = {
      {u"disc", helsDisc},
      {u"circle", helsCircle},
      {u"square", helsSquare},
      {u"decimal", helsDecimal},
      {u"decimal-leading-zero", helsDecimalLeadingZero},
      {u"lower-alpha", helsLowerAlpha},
      {u"lower-latin", helsLowerAlpha},
      {u"upper-alpha", helsUpperAlpha},
      {u"upper-latin", helsUpperAlpha},
      {u"lower-roman", helsLowerRoman},
      {u"upper-roman", helsUpperRoman},
      {u"none", helsNone},
  };
  const QStringView Word = TrimBlanks(AText);
  for (const auto& [Text, Style] : kWords)
    if (FastSameText(Word, Text)) {
      AStyle = Style;
      return true;
    }
  return false;
}

// AList decides which set of values applies, and ANode is the element whose attribute is read: an
// item, or the list itself.
bool ListStyleFromTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlEditorListStyle& AStyle)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  const QString Type = ANode->Attr(u"type");
  if (Type.isEmpty()) return false;
  if (IsTag(AList, u"ul")) {
    if (FastSameText(Type, u"disc"))
      AStyle = helsDisc;
    else if (FastSameText(Type, u"circle"))
      AStyle = helsCircle;
    else if (FastSameText(Type, u"square"))
      AStyle = helsSquare;
    else
      return false;
    return true;
  }
  // Case matters here, as "a" and "A" are different markers. The test for an empty value above
  // makes the index valid.
  switch (Type[0].unicode()) {
  case u'1': AStyle = helsDecimal; return true;
  case u'A': AStyle = helsUpperAlpha; return true;
  case u'I': AStyle = helsUpperRoman; return true;
  case u'a': AStyle = helsLowerAlpha; return true;
  case u'i': AStyle = helsLowerRoman; return true;
  default: return false;
  }
}

// The item goes before its list, and on each of them the inline style goes before the "type"
// attribute. An item styled "list-style-type: square" in an "ol" with type="A" gives helsSquare. A
// value that is not understood falls through to the next source.
THtmlEditorListStyle ListItemStyle(const THtmlNode* AItem)
{
  if (!IsTag(AItem, u"li") || !IsList(AItem->Parent)) return helsAutomatic;
  const THtmlNode* L = AItem->Parent;
  THtmlEditorListStyle Style = helsAutomatic;
  QString Value;
  if (GetStyleDeclaration(RawAttr(AItem, u"style"), u"list-style-type", Value) && ParseListStyleType(Value, Style))
    return Style;
  if (ListStyleFromTypeAttribute(L, AItem, Style)) return Style;
  if (GetStyleDeclaration(RawAttr(L, u"style"), u"list-style-type", Value) && ParseListStyleType(Value, Style))
    return Style;
  if (ListStyleFromTypeAttribute(L, L, Style)) return Style;
  return helsAutomatic;
}

// helsAutomatic and helsMixed have no keyword and give an empty string.
QString ListStyleKeyword(THtmlEditorListStyle AStyle)
{
  switch (AStyle) {
  case helsDisc: return QStringLiteral("disc");
  case helsCircle: return QStringLiteral("circle");
  case helsSquare: return QStringLiteral("square");
  case helsDecimal: return QStringLiteral("decimal");
  case helsDecimalLeadingZero: return QStringLiteral("decimal-leading-zero");
  case helsLowerAlpha: return QStringLiteral("lower-alpha");
  case helsUpperAlpha: return QStringLiteral("upper-alpha");
  case helsLowerRoman: return QStringLiteral("lower-roman");
  case helsUpperRoman: return QStringLiteral("upper-roman");
  case helsNone: return QStringLiteral("none");
  case helsAutomatic:
  case helsMixed: break;
  }
  return QString();
}

// Looks at direct children alone; a block nested deeper in an inline element is not found.
bool HasListBlockChild(const THtmlNode* ANode)
{
  if (!ANode) return false;
  for (const auto& C : ANode->Children)
    if (IsTagIn(C.get(), {u"address", u"article", u"aside", u"blockquote", u"div", u"dl", u"fieldset", u"figure",
                          u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"main", u"nav",
                          u"ol", u"p", u"pre", u"section", u"table", u"ul"}))
      return true;
  return false;
}

// Gives an item its remembered tag back, or picks one from its content. The caller has to move the
// node out of the list and mark the document.
void ConvertItemToBlock(THtmlNode* AItem)
{
  if (!AItem || AItem->Kind != hnElement) return;
  // The attribute can also come from the loaded markup, so it is accepted just for these tags; a
  // value such as "table" is treated like a missing one.
  const QString Source = LowerAscii(TrimBlanks(RawAttr(AItem, kSourceTag)));
  if (FastMatchText(Source, {u"p", u"div", u"blockquote", u"pre", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"}))
    AItem->TagName = Source;
  else
    AItem->TagName = HasListBlockChild(AItem) ? QStringLiteral("div") : QStringLiteral("p");
  DropAttr(AItem, kSourceTag);
  AItem->SyntaxModified = true;
}

// Counts the way a browser numbers the list. With start="5" and value="9" on the second item, the
// first three items have 5, 9 and 10. AItem must be a direct child of AList.
bool ListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem, int& ANumber)
{
  ANumber = 0;
  if (!IsTag(AList, u"ol") || !IsTag(AItem, u"li") || AItem->Parent != AList) return false;
  int Count = 0;
  for (const auto& C : AList->Children)
    if (IsTag(C.get(), u"li")) ++Count;
  const bool Reversed = AList->FindAttribute(u"reversed") != nullptr;
  // A reversed list without "start" counts down from its number of items: three items show 3, 2,
  // 1.
  int Number = Reversed ? Count : 1;
  AttrInteger(AList, u"start", Number);
  const int Step = Reversed ? -1 : 1;
  for (const auto& C : AList->Children) {
    if (!IsTag(C.get(), u"li")) continue;
    // A "value" replaces the running number, and the items after it continue from there.
    AttrInteger(C.get(), u"value", Number);
    if (C.get() == AItem) {
      ANumber = Number;
      return true;
    }
    // Wraps instead of overflowing.
    Number = int(unsigned(Number) + unsigned(Step));
  }
  return false;
}

// Flags the item when the text really changes, but leaves marking the document to the caller.
void SetListItemValue(THtmlDomDocument&, THtmlNode* AItem, int ANumber)
{
  if (!AItem || AItem->Kind != hnElement) return;
  const QString Text = QString::number(ANumber);
  const THtmlAttribute* A = AItem->FindAttribute(u"value");
  if (A && A->Value == Text) return;
  PutAttr(AItem, u"value", Text);
  AItem->SyntaxModified = true;
}

bool CollectListTargets(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                        int AEndOffset, std::vector<THtmlNode*>& ATargets)
{
  ATargets.clear();
  uint64_t SId = 0, EId = 0;
  int SOff = 0, EOff = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, SId, SOff, EId, EOff))
    return false;
  THtmlNode* S = ADoc.FindNodeById(SId);
  THtmlNode* E = ADoc.FindNodeById(EId);
  if (!S || !E || S->Kind != hnText || E->Kind != hnText) return false;
  // The range is walked as a stretch of this list, so both ends must occur in it.
  const std::vector<THtmlNode*> Texts = EditableTextNodes(ADoc);
  auto First = std::find(Texts.begin(), Texts.end(), S);
  auto Last = std::find(Texts.begin(), Texts.end(), E);
  if (First == Texts.end() || Last == Texts.end()) return false;
  if (Last < First) std::swap(First, Last);
  TTargetFinder Finder;
  QSet<const THtmlNode*> Seen;
  for (auto It = First; It <= Last; ++It) {
    // Blank text between blocks (the line breaks of the source) belongs to no paragraph.
    if (IsBlank((*It)->Text)) continue;
    THtmlNode* T = Finder.Target(*It);
    // Text without a block or item around it refuses the whole range, so no caller works on a part
    // of it.
    if (!T || !IsListableBlock(T)) {
      ATargets.clear();
      return false;
    }
    if (Seen.contains(T)) continue;
    Seen.insert(T);
    ATargets.push_back(T);
  }
  // One target inside another: every ancestor is looked at once over all targets.
  QSet<const THtmlNode*> Walked;
  // Targets inside each other cannot both become items, as with a "blockquote" that has text of
  // its own next to a "p" in the same range. A walk stops at an ancestor seen before, because
  // everything above it has been checked already.
  for (const THtmlNode* T : ATargets)
    for (const THtmlNode* A = T->Parent; A && !Walked.contains(A); A = A->Parent) {
      if (Seen.contains(A)) {
        ATargets.clear();
        return false;
      }
      Walked.insert(A);
    }
  // A range of blank text alone has no targets and fails here, so callers may use the first target
  // after True.
  return !ATargets.empty();
}

bool QueryListKindById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                       int AEndOffset, THtmlEditorListKind& AListKind)
{
  AListKind = helkNone;
  std::vector<THtmlNode*> Targets;
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  AListKind = ListItemKind(Targets.front());
  // Plain paragraphs count as a kind of their own, so a bullet item together with a paragraph is
  // mixed.
  for (const THtmlNode* T : Targets)
    if (ListItemKind(T) != AListKind) {
      AListKind = helkMixed;
      break;
    }
  return true;
}

bool ToggleListById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                    int AEndOffset, THtmlEditorListKind AListKind)
{
  return ToggleListImpl(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, AListKind);
}

bool QueryListStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                        int AEndOffset, THtmlEditorListStyle& AListStyle)
{
  AListStyle = helsAutomatic;
  std::vector<THtmlNode*> Targets;
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  THtmlEditorListStyle Style = helsAutomatic;
  for (size_t I = 0; I < Targets.size(); ++I) {
    if (ListItemKind(Targets[I]) == helkNone) return false;
    const THtmlEditorListStyle S = ListItemStyle(Targets[I]);
    if (I == 0) {
      Style = S;
    } else if (S != Style) {
      Style = helsMixed;
      break;
    }
  }
  AListStyle = Style;
  return true;
}

bool SetListStyleById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                      int AEndOffset, THtmlEditorListStyle AListStyle)
{
  // The kind of list the marker belongs to. helkNone means that the style fits both kinds, and
  // helsMixed is refused as it cannot be set.
  THtmlEditorListKind Needed = helkNone;
  switch (AListStyle) {
  case helsDisc:
  case helsCircle:
  case helsSquare: Needed = helkBullet; break;
  case helsDecimal:
  case helsDecimalLeadingZero:
  case helsLowerAlpha:
  case helsUpperAlpha:
  case helsLowerRoman:
  case helsUpperRoman: Needed = helkNumbered; break;
  case helsAutomatic:
  case helsNone: break;
  default: return false;
  }
  THtmlEditorListKind Current = helkNone;
  if (!QueryListKindById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Current)) return false;
  // Compared at the end to learn whether the kind switch has already marked the document.
  const uint64_t Revision = ADoc.Revision();
  // The kind switch comes first; a later refusal puts it back.
  std::optional<THtmlEditRollback> Rollback;
  if (Needed == helkNone) {
    // With no kind to switch to, the range must already be all bullets or all numbers.
    if (Current != helkBullet && Current != helkNumbered) return false;
  } else if (Needed != Current) {
    // Created before the toggle, as it has to hold the state from before it.
    Rollback.emplace(ADoc);
    if (!ToggleListImpl(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Needed)) {
      Rollback->Restore();
      return false;
    }
  }
  auto Refuse = [&] {
    if (Rollback) Rollback->Restore();
    return false;
  };
  std::vector<THtmlNode*> Targets;
  // Collected afresh after the toggle: a cell, for example, was a target itself before and now
  // contains the "li". The ids of the range still work, because the toggle moves the text nodes
  // without replacing them.
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return Refuse();
  for (const THtmlNode* T : Targets)
    if (ListItemKind(T) == helkNone) return Refuse();
  const QString Keyword = ListStyleKeyword(AListStyle);
  bool Changed = false;
  for (THtmlNode* T : Targets) {
    bool ItemChanged = false;
    const QString Old = RawAttr(T, u"style");
    const QString New = SetStyleDeclaration(Old, u"list-style-type", Keyword);
    if (New != Old) {
      // No empty style attribute is left behind.
      if (New.isEmpty())
        DropAttr(T, u"style");
      else
        PutAttr(T, u"style", New);
      ItemChanged = true;
    }
    // Without this, ListItemStyle would still find the item's "type" and report a fixed marker.
    if (AListStyle == helsAutomatic && DropAttr(T, u"type")) ItemChanged = true;
    if (ItemChanged) {
      T->SyntaxModified = true;
      Changed = true;
    }
  }
  const bool Toggled = ADoc.Revision() != Revision;
  if (!Changed && !Toggled) return false;
  // The toggle has marked the document itself, so a style change on top of it does not count as a
  // second one.
  if (Changed && !Toggled) ADoc.MarkModified();
  return true;
}

bool QueryOrderedListStartById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                               int AEndOffset, int& AStart, bool& AExplicit, bool& AReversed)
{
  AStart = 1;
  AExplicit = false;
  AReversed = false;
  std::vector<THtmlNode*> Targets;
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  const THtmlNode* L = OneOrderedList(Targets);
  if (!L) return false;
  AReversed = L->FindAttribute(u"reversed") != nullptr;
  int Start = 0;
  if (AttrInteger(L, u"start", Start)) {
    AExplicit = true;
    AStart = Start;
  } else if (AReversed) {
    AStart = int(std::count_if(L->Children.begin(), L->Children.end(),
                               [](const auto& C) { return IsTag(C.get(), u"li"); }));
  }
  return true;
}

// Writes "start" on the one "ol" that holds all targets. No nodes are created, so no ids need
// assigning.
bool SetOrderedListStartById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
                             int AEndOffset, int AStart)
{
  if (AStart < -1000000 || AStart > 1000000) return false;
  std::vector<THtmlNode*> Targets;
  if (!CollectListTargets(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, Targets)) return false;
  THtmlNode* L = OneOrderedList(Targets);
  if (!L) return false;
  const QString Text = QString::number(AStart);
  // Compares text, not numbers: a list without the attribute gets an explicit start="1" when 1 is
  // asked for, and this counts as a change.
  if (L->Attr(u"start") == Text) return false;
  PutAttr(L, u"start", Text);
  L->SyntaxModified = true;
  ADoc.MarkModified();
  return true;
}
