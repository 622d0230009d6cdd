#include "html/dom/FvHtml.EditorTabs.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorTableGrid.h"
#include "html/dom/FvHtml.Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kMaxTabPositionPx = 100000;
constexpr float kMinTabPx = 8;

bool IsTag(const THtmlNode* N, TFastWords ATags)
{
  return N && N->Kind == hnElement && FastMatchText(N->TagName, ATags);
}

bool IsPlaceholderElement(const THtmlNode* N)
{
  return N && N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-editor-placeholder"), u"1");
}

// At most three decimals, "." whatever the locale, no trailing zeros.
QString FormatNumber3(double AValue)
{
  QString S = QString::number(AValue, 'f', 3);
  if (S.contains(u'.')) {
    while (S.endsWith(u'0')) S.chop(1);
    if (S.endsWith(u'.')) S.chop(1);
  }
  if (S == u"-0") S = QStringLiteral("0");
  return S;
}

std::unique_ptr<THtmlNode> NewElement(const QString& ATag)
{
  auto E = std::make_unique<THtmlNode>(hnElement);
  E->TagName = ATag;
  E->SyntaxModified = true;
  return E;
}

std::unique_ptr<THtmlNode> NewTabSpan(float APositionPx, THtmlEditorTabAlignment AAlignment,
                                      THtmlEditorTabLeader ALeader)
{
  auto Span = NewElement(QStringLiteral("span"));
  Span->Attributes.push_back({QStringLiteral("data-omb-editor-tab"), QStringLiteral("1")});
  Span->Attributes.push_back({QStringLiteral("data-omb-tab-interval-px"), QString::number(kEditorTabIntervalPx)});
  const float Position = std::min(APositionPx, kMaxTabPositionPx);
  if (Position >= kMinTabPx)
    Span->Attributes.push_back({QStringLiteral("data-omb-tab-position-px"), FormatNumber3(double(Position))});
  const char16_t* Alignment = AAlignment == hetaCenter  ? u"center"
                              : AAlignment == hetaRight ? u"right"
                              : AAlignment == hetaDecimal ? u"decimal"
                                                          : nullptr;
  if (Alignment) Span->Attributes.push_back({QStringLiteral("data-omb-tab-alignment"), QString::fromUtf16(Alignment)});
  const char16_t* Leader = ALeader == hetlDots        ? u"dots"
                           : ALeader == hetlDashes    ? u"dashes"
                           : ALeader == hetlUnderline ? u"underline"
                           : ALeader == hetlMiddleDot ? u"middle-dot"
                                                      : nullptr;
  if (Leader) Span->Attributes.push_back({QStringLiteral("data-omb-tab-leader"), QString::fromUtf16(Leader)});
  Span->Attributes.push_back(
      {QStringLiteral("style"), QStringLiteral("white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1")});
  Span->AppendChild(CreateTextNode(QStringLiteral("\t"), nullptr));
  return Span;
}

THtmlNode* InsertAt(THtmlNode* AParent, int AIndex, std::unique_ptr<THtmlNode> ANode)
{
  ANode->Parent = AParent;
  return AParent->Children.insert(AParent->Children.begin() + AIndex, std::move(ANode))->get();
}

THtmlNode* AttachedText(THtmlDomDocument& ADoc, uint64_t ANodeId, int AOffset)
{
  THtmlNode* N = ADoc.FindNodeById(ANodeId);
  if (!N || N->Kind != hnText || !ADoc.IsAttachedNode(N) || AOffset < 0 || AOffset > int(N->Text.size()))
    return nullptr;
  return N;
}

// The "td" and "th" of ATable in document order, not entering cells or nested tables.
std::vector<THtmlNode*> TableCells(THtmlNode* ATable)
{
  std::vector<THtmlNode*> Out;
  std::vector<THtmlNode*> Stack;
  for (size_t I = ATable->Children.size(); I-- > 0;) Stack.push_back(ATable->Children[I].get());
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind != hnElement) continue;
    if (IsTag(N, {u"td", u"th"})) {
      Out.push_back(N);
      continue;
    }
    if (IsTag(N, {u"table"})) continue;
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out;
}

// The caret in cell ACell: its first (ABackwards: last) content text, else a placeholder of it
// (one is added when it has none). True when the tree changed.
bool PlaceCaretInCell(THtmlDomDocument& ADoc, THtmlNode* ACell, bool ABackwards, THtmlNode*& ACaretNode,
                      int& ACaretOffset)
{
  if (THtmlNode* T = ABackwards ? LastContentTextNode(ACell) : FirstContentTextNode(ACell)) {
    ACaretNode = T;
    ACaretOffset = ABackwards ? int(T->Text.size()) : 0;
    return false;
  }
  // A placeholder it already has serves again, so moving through a table adds none twice.
  std::vector<THtmlNode*> Texts;
  CollectTextNodes(ACell, Texts);
  for (THtmlNode* T : Texts)
    if (T->Kind == hnText && FindPlaceholderSpan(T) && ChildOnPathTo(ACell, FindPlaceholderSpan(T))) {
      ACaretNode = T;
      ACaretOffset = 0;
      return false;
    }
  ACaretNode = AppendPlaceholder(ACell);
  ACaretOffset = 0;
  ACell->SyntaxModified = true;
  ADoc.AssignNodeIds(ACell);
  ADoc.MarkModified();
  return true;
}

// The list at the end of AItem that items moved into AItem join: its last element child when
// that has ATag and nothing visible follows it; null when there is none.
THtmlNode* TrailingList(THtmlNode* AItem, QStringView ATag)
{
  for (size_t I = AItem->Children.size(); I-- > 0;) {
    THtmlNode* C = AItem->Children[I].get();
    if (C->Kind == hnElement) return HtmlSameText(C->TagName, ATag) ? C : nullptr;
    if (C->Kind == hnText && HasVisibleText(C)) return nullptr;
  }
  return nullptr;
}

// Indent and outdent keep the order of the text: an indented item joins a list only where it
// ends its previous item; the items after an outdented one go along with it, nested in it at
// the depth they had, followed by what its parent item held after the list.
bool ListTab(THtmlDomDocument& ADoc, THtmlNode* AText, int AOffset, THtmlNode* L, bool ABackwards,
             THtmlNode*& ACaretNode, int& ACaretOffset, bool& ADocumentChanged)
{
  THtmlNode* U = L->Parent;
  if (!IsTag(U, {u"ul", u"ol"}) || U->IndexOfChild(L) < 0) return false;
  if (ABackwards) {
    THtmlNode* P = U->Parent;
    THtmlNode* Q = P ? P->Parent : nullptr;
    if (!IsTag(P, {u"li"}) || !IsTag(Q, {u"ul", u"ol"})) return false;
    const size_t I = size_t(U->IndexOfChild(L));
    if (I + 1 < U->Children.size()) {
      THtmlNode* Target = TrailingList(L, U->TagName);
      if (!Target) Target = L->AppendChild(CloneShallowWithoutId(U));
      for (size_t J = I + 1; J < U->Children.size(); ++J) Target->AppendChild(std::move(U->Children[J]));
      U->Children.resize(I + 1);
      Target->SyntaxModified = true;
    }
    // What the parent item holds after the list follows the moved item too.
    // It stays on a line of its own: a "br" parts it from inline text that ends the moved item.
    const size_t AfterList = size_t(P->IndexOfChild(U)) + 1;
    bool Visible = false;
    for (size_t J = AfterList; J < P->Children.size(); ++J)
      Visible = Visible || P->Children[J]->Kind == hnElement || HasVisibleText(P->Children[J].get());
    if (Visible && !TrailingList(L, u"ul") && !TrailingList(L, u"ol")) {
      auto Br = NewElement(QStringLiteral("br"));
      L->AppendChild(std::move(Br));
    }
    for (size_t J = AfterList; J < P->Children.size(); ++J) L->AppendChild(std::move(P->Children[J]));
    P->Children.resize(AfterList);
    std::unique_ptr<THtmlNode> Item = U->RemoveChild(L);
    InsertAt(Q, Q->IndexOfChild(P) + 1, std::move(Item));
    if (U->Children.empty()) P->RemoveChild(U).reset();
    else U->SyntaxModified = true;
    P->SyntaxModified = true;
    Q->SyntaxModified = true;
    ADoc.AssignNodeIds(L);
  } else {
    THtmlNode* V = nullptr;
    for (int I = U->IndexOfChild(L); I-- > 0;)
      if (IsTag(U->Children[size_t(I)].get(), {u"li"})) {
        V = U->Children[size_t(I)].get();
        break;
      }
    if (!V) return false;
    THtmlNode* Target = TrailingList(V, U->TagName);
    if (!Target) Target = V->AppendChild(NewElement(U->TagName));
    Target->AppendChild(U->RemoveChild(L));
    U->SyntaxModified = true;
    V->SyntaxModified = true;
    Target->SyntaxModified = true;
    ADoc.AssignNodeIds(Target);
  }
  L->SyntaxModified = true;
  ADoc.MarkModified();
  ADocumentChanged = true;
  ACaretNode = AText;
  ACaretOffset = AOffset;
  return true;
}

bool CellTab(THtmlDomDocument& ADoc, THtmlNode* AText, bool ABackwards, THtmlNode*& ACaretNode, int& ACaretOffset,
             bool& ADocumentChanged)
{
  THtmlNode* X = FindAncestorByTag(AText, {u"td", u"th"});
  THtmlNode* T = X ? FindAncestorByTag(X->Parent, {u"table"}) : nullptr;
  if (!T) return false;
  const std::vector<THtmlNode*> Cells = TableCells(T);
  const auto It = std::find(Cells.begin(), Cells.end(), X);
  if (It == Cells.end()) return false;
  const size_t I = size_t(It - Cells.begin());
  if (ABackwards) {
    if (I == 0) return false;
    ADocumentChanged = PlaceCaretInCell(ADoc, Cells[I - 1], true, ACaretNode, ACaretOffset);
    return true;
  }
  if (I + 1 < Cells.size()) {
    ADocumentChanged = PlaceCaretInCell(ADoc, Cells[I + 1], false, ACaretNode, ACaretOffset);
    return true;
  }
  THtmlNode* W = FindAncestorByTag(X->Parent, {u"tr"});
  if (!W || !W->Parent) return false;
  // Without "id": the copies would repeat the ids of the last row.
  std::unique_ptr<THtmlNode> Row = CloneShallowWithoutId(W);
  for (const auto& C : W->Children)
    if (IsTag(C.get(), {u"td", u"th"})) Row->AppendChild(CloneShallowWithoutId(C.get()));
  if (Row->Children.empty()) return false;
  THtmlNode* Parent = W->Parent;
  THtmlNode* NewRow = InsertAt(Parent, Parent->IndexOfChild(W) + 1, std::move(Row));
  ADoc.AssignNodeIds(NewRow);
  Parent->SyntaxModified = true;
  ADoc.MarkModified();
  ADocumentChanged = true;
  PlaceCaretInCell(ADoc, NewRow->Children.front().get(), false, ACaretNode, ACaretOffset);
  return true;
}

// RowIsFullyCovered with one grid per table for the whole walk: asked row by row it would build
// the table's grid once per empty row. A regular grid has no uncovered slot, so the walk adds no
// cell to its rows and the grid stays true; an irregular table has no covered rows either way.
class TCoveredRows {
public:
  bool Contains(THtmlNode* ARow)
  {
    if (!ARow || !CellsOfRow(ARow).empty()) return false;
    THtmlNode* Table = FindAncestorByTag(ARow->Parent, {u"table"});
    if (!Table) return false;
    auto It = FTables.find(Table);
    if (It == FTables.end()) It = FTables.insert(Table, CoveredRowsOf(Table));
    return It->contains(ARow);
  }

private:
  static QSet<const THtmlNode*> CoveredRowsOf(THtmlNode* ATable)
  {
    QSet<const THtmlNode*> Out;
    TTableLogicalGrid G;
    if (!BuildTableLogicalGrid(ATable, G)) return Out;
    for (size_t R = 0; R < G.Rows.size(); ++R) {
      bool All = true;
      for (int Slot : G.Slots[R]) All = All && Slot != 0 && G.Cells[size_t(Slot - 1)].OriginRow < int(R);
      if (All) Out.insert(G.Rows[R]);
    }
    return Out;
  }

  QHash<const THtmlNode*, QSet<const THtmlNode*>> FTables;
};

// What EnsureEditorCaretAnchors appends to an element without caret content that is not a caret
// block: the tags of its scaffold chain, empty for none.
std::vector<QString> ScaffoldChain(THtmlNode* ANode, TCoveredRows& ACoveredRows)
{
  auto HasElementChild = [](const THtmlNode* N, QStringView ATag) {
    for (const auto& C : N->Children)
      if (C->Kind == hnElement && HtmlSameText(C->TagName, ATag)) return true;
    return false;
  };
  if (ANode->Kind == hnDocument) {
    if (HasElementChild(ANode, u"html")) return {};
    return {QStringLiteral("p")};
  }
  if (IsTag(ANode, {u"ul", u"ol"})) return {QStringLiteral("li")};
  if (IsTag(ANode, {u"dl"})) return {QStringLiteral("dd")};
  if (IsTag(ANode, {u"table"})) return {QStringLiteral("tbody"), QStringLiteral("tr"), QStringLiteral("td")};
  if (IsTag(ANode, {u"thead"})) return {QStringLiteral("tr"), QStringLiteral("th")};
  if (IsTag(ANode, {u"tbody", u"tfoot"})) return {QStringLiteral("tr"), QStringLiteral("td")};
  if (IsTag(ANode, {u"tr"})) {
    if (ACoveredRows.Contains(ANode)) return {};
    return {QStringLiteral("td")};
  }
  if (IsTag(ANode, {u"body"})) return {QStringLiteral("p")};
  if (IsTag(ANode, {u"html"}) && !HasElementChild(ANode, u"body")) return {QStringLiteral("body"), QStringLiteral("p")};
  return {};
}

bool IsCaretBlockContainer(const THtmlNode* ANode)
{
  return IsTag(ANode, {u"address", u"article", u"aside", u"blockquote", u"caption", u"center", u"dd", u"details",
                       u"dialog", u"div", u"dt", u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1",
                       u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"li", u"main", u"nav", u"p", u"pre",
                       u"section", u"summary", u"td", u"th"});
}

bool IsBlankText(const QString& AText)
{
  for (QChar C : AText)
    if (C.unicode() > 0x20) return false;
  return true;
}

// Caret content of a node whose children are known to have none (an element or the document
// node is decided by its children, which the walk has already looked at).
bool HasOwnCaretContent(const THtmlNode* ANode)
{
  switch (ANode->Kind) {
  case hnText: return !IsBlankText(ANode->Text);
  case hnElement: return IsEditableAtomNode(ANode) || IsPlaceholderElement(ANode);
  default: return false;
  }
}

}  // namespace

bool MoveCaretOutOfTabSpan(THtmlNode*& ATextNode, int& AOffset)
{
  THtmlNode* Span = ATextNode ? FindTabSpan(ATextNode) : nullptr;
  THtmlNode* P = Span ? Span->Parent : nullptr;
  const int I = P ? P->IndexOfChild(Span) : -1;
  if (I < 0) return false;
  // A text right beside the span serves; otherwise an empty one is put there.
  const bool Before = AOffset == 0;
  const size_t Beside = Before ? size_t(I) - 1 : size_t(I) + 1;
  if ((!Before || I > 0) && Beside < P->Children.size() && P->Children[Beside]->Kind == hnText) {
    ATextNode = P->Children[Beside].get();
    AOffset = Before ? int(ATextNode->Text.size()) : 0;
    return false;
  }
  ATextNode = InsertAt(P, Before ? I : I + 1, CreateTextNode(QString(), P));
  AOffset = 0;
  P->SyntaxModified = true;
  return true;
}

bool InsertTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, float APositionPx,
                   THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader, THtmlNode*& ACaretNode,
                   int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  THtmlNode* N = AttachedText(ADoc, ANodeId, ATextOffset);
  if (!N || FindAncestorByTag(N, {u"li", u"td", u"th"})) return false;
  THtmlNode* E = nullptr;
  THtmlNode* Caret = nullptr;
  if (THtmlNode* Span = FindPlaceholderSpan(N)) {
    E = Span->Parent;
    if (!E) return false;
    const int C = E->IndexOfChild(Span);
    if (C < 0) return false;
    E->RemoveChild(Span).reset();
    InsertAt(E, C, NewTabSpan(APositionPx, AAlignment, ALeader));
    Caret = InsertPlaceholder(E, C + 1);
  } else {
    if (!N->Parent || N->Parent->IndexOfChild(N) < 0) return false;
    MoveCaretOutOfTabSpan(N, ATextOffset);
    E = N->Parent;
    const int I = E->IndexOfChild(N);
    const QString Rest = N->Text.mid(ATextOffset);
    SetNodeText(ADoc, N, N->Text.left(ATextOffset));
    InsertAt(E, I + 1, NewTabSpan(APositionPx, AAlignment, ALeader));
    Caret = InsertAt(E, I + 2, CreateTextNode(Rest, E));
    if (Rest.isEmpty()) Caret = InsertPlaceholder(E, I + 3);
  }
  E->SyntaxModified = true;
  ADoc.AssignNodeIds(E);
  ADoc.MarkModified();
  ACaretNode = Caret;
  ACaretOffset = 0;
  return true;
}

bool InsertTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, float APositionPx,
                   THtmlEditorTabAlignment AAlignment, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  return InsertTabById(ADoc, ANodeId, ATextOffset, APositionPx, AAlignment, hetlNone, ACaretNode, ACaretOffset);
}

bool InsertDefaultTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, THtmlNode*& ACaretNode,
                          int& ACaretOffset)
{
  return InsertTabById(ADoc, ANodeId, ATextOffset, 0, hetaLeft, hetlNone, ACaretNode, ACaretOffset);
}

bool HandleStructuralTabById(THtmlDomDocument& ADoc, uint64_t ANodeId, int ATextOffset, bool ABackwards,
                             THtmlNode*& ACaretNode, int& ACaretOffset, bool& ADocumentChanged)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  ADocumentChanged = false;
  THtmlNode* N = AttachedText(ADoc, ANodeId, ATextOffset);
  if (!N) return false;
  if (THtmlNode* L = FindAncestorByTag(N, {u"li"}))
    return ListTab(ADoc, N, ATextOffset, L, ABackwards, ACaretNode, ACaretOffset, ADocumentChanged);
  return CellTab(ADoc, N, ABackwards, ACaretNode, ACaretOffset, ADocumentChanged);
}

int EnsureEditorCaretAnchors(THtmlDomDocument& ADoc)
{
  struct TFrame {
    THtmlNode* Node;
    size_t Next;       // the next child to visit
    bool ChildContent;  // some child visited so far has caret content
  };
  int Anchors = 0;
  TCoveredRows CoveredRows;
  std::vector<TFrame> Stack{{ADoc.Root(), 0, false}};
  bool Content = false;  // the result of the frame just finished
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Next < F.Node->Children.size()) {
      THtmlNode* C = F.Node->Children[F.Next++].get();
      if (IsNonEditableContainer(C)) continue;
      if (C->Kind == hnElement || C->Kind == hnDocument) {
        Stack.push_back({C, 0, false});
        continue;
      }
      F.ChildContent = F.ChildContent || HasOwnCaretContent(C);
      continue;
    }
    THtmlNode* N = F.Node;
    bool Has = F.ChildContent || HasOwnCaretContent(N);
    if (!Has) {
      if (IsCaretBlockContainer(N)) {
        AppendPlaceholder(N);
        ++Anchors;
        Has = true;
      } else if (const std::vector<QString> Chain = ScaffoldChain(N, CoveredRows); !Chain.empty()) {
        THtmlNode* At = N;
        for (size_t I = 0; I < Chain.size(); ++I) {
          auto E = NewElement(Chain[I]);
          if (I == 0) E->Attributes.push_back({QStringLiteral("data-omb-editor-scaffold"), QStringLiteral("1")});
          At = At->AppendChild(std::move(E));
        }
        AppendPlaceholder(At);
        ++Anchors;
        Has = true;
      }
    }
    Content = Has;
    Stack.pop_back();
    if (!Stack.empty()) Stack.back().ChildContent = Stack.back().ChildContent || Content;
  }
  if (Anchors > 0) {
    ADoc.AssignNodeIds(ADoc.Root());
    ADoc.MarkModified();
  }
  return Anchors;
}
