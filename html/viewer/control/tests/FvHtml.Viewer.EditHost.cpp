/*
 * Carries out the edit commands, image drags and object lookups that the viewport reports, and
 * shows the result back in it. An edit parses FHtml, changes that tree through the editor routines
 * and offers the outcome to the viewport as an in-place update; where that is refused or not
 * tried, the whole document is loaded again. FHtml has to match what the viewport shows, because
 * node ids in reported ranges are looked up in a fresh parse of it. Undo and redo keep whole
 * documents with the selection as flat text offsets, which do not depend on how a parse numbers
 * its nodes.
 */
#include "html/viewer/control/tests/FvHtml.Viewer.EditHost.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorImages.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <memory>

namespace {

// Indexed by the numeric value of the edit action, so the order has to follow the
// THtmlViewerEditAction enumerators.
const char* const kActionNames[] = {"replace",     "paragraph",  "line-break", "delete-backward", "delete-forward",
                                    "undo",        "redo",       "tab",        "tab-backward",    "bold",
                                    "italic",      "underline",  "strike",     "delete-fallback"};

// The image elements of a document in document order.
void CollectImages(THtmlNode* ANode, std::vector<THtmlNode*>& AOut)
{
  // Children are pushed last to first, so the first child is popped next and its whole subtree is
  // visited before its siblings; that gives document order without recursion.
  std::vector<THtmlNode*> Stack{ANode};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (!N) continue;
    if (N->IsElement(u"img")) AOut.push_back(N);
    for (auto It = N->Children.rbegin(); It != N->Children.rend(); ++It) Stack.push_back(It->get());
  }
}

// Turns a node id into the image's position among all images, which still finds it after the
// document is serialised and parsed again. The id may be the image's own or its parent's. No match
// gives -1, which PlaceSelection takes as no image to reselect.
int ImageIndexOf(const THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  std::vector<THtmlNode*> Images;
  CollectImages(ADoc.Root(), Images);
  for (size_t I = 0; I < Images.size(); ++I)
    if (Images[I]->NodeId == ANodeId || (Images[I]->Parent && Images[I]->Parent->NodeId == ANodeId)) return int(I);
  return -1;
}

// Cells and tables are absent from the list because FragmentAround deals with them before it looks
// for a block; lists are absent too, so a caret in an item yields the li alone.
bool IsBlockElement(const THtmlNode* ANode)
{
  static const char16_t* const kBlocks[] = {u"p",  u"div", u"li",  u"h1",        u"h2",
                                            u"h3", u"h4",  u"h5",  u"h6",        u"pre", u"blockquote"};
  for (const char16_t* T : kBlocks)
    if (ANode->IsElement(T)) return true;
  return false;
}

// The HTML of the blocks an edit made around the caret's node: its block, with the block before
// it when a paragraph was split; for a cell, the whole table.
QString FragmentAround(const THtmlNode* ACaretNode, bool ASplit)
{
  // The cell check comes first so that a paragraph inside a cell also yields its table. With
  // nested tables it is the innermost one.
  for (const THtmlNode* N = ACaretNode; N; N = N->Parent)
    if (N->IsElement(u"td") || N->IsElement(u"th")) {
      while (N && !N->IsElement(u"table")) N = N->Parent;
      return N ? NodeToHtml(N) : QString();
    }
  const THtmlNode* Block = ACaretNode;
  while (Block && !(Block->Kind == hnElement && IsBlockElement(Block))) Block = Block->Parent;
  // An empty result makes CommitStructureInPlace give up, and the edit is then shown by a full
  // load.
  if (!Block) return QString();
  QString Html = NodeToHtml(Block);
  // After a split the caret is in the second half, so the first half is the nearest element before
  // it. Splitting <p>abcd</p> after "ab" leaves the caret in <p>cd</p>, and the result is
  // <p>ab</p><p>cd</p>. Text nodes between the two are skipped, and a block with no element before
  // it is returned alone.
  if (ASplit && Block->Parent) {
    const auto& Siblings = Block->Parent->Children;
    for (size_t I = 0; I < Siblings.size(); ++I) {
      if (Siblings[I].get() != Block) continue;
      for (size_t J = I; J-- > 0;)
        if (Siblings[J]->Kind == hnElement) {
          Html.prepend(NodeToHtml(Siblings[J].get()));
          break;
        }
      break;
    }
  }
  return Html;
}

}  // namespace

// The image and object handlers already on the viewport are saved in the initialisers, before the
// body replaces them. The new handlers capture this, so the host must not be moved or copied while
// they are installed.
THtmlViewerTestEditHost::THtmlViewerTestEditHost(THtmlViewerViewport* AViewport)
    : FViewport(AViewport), FPreviousImageResize(AViewport->OnImageResize), FPreviousImageMove(AViewport->OnImageMove),
      FPreviousResolveEditableObject(AViewport->OnResolveEditableObject)
{
  FViewport->SetEditable(true);
  FViewport->OnEditCommand = [this](QObject*, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                    const QString& AReplacement, bool& AAccepted) {
    AAccepted = Apply(AAction, ARange, AReplacement);
    Note(QString::fromLatin1(kActionNames[AAction]), AAccepted);
  };
  FViewport->OnImageResize = [this](QObject*, uint64_t ANodeId, int AW, int AH) { Resize(ANodeId, AW, AH); };
  FViewport->OnImageMove = [this](QObject*, uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADx, float ADy,
                                  bool AValid) { Move(ANodeId, ATarget, ADx, ADy, AValid); };
  // ASource is an id of the shown document, so it is resolved in a parse of the current FHtml
  // rather than in a tree kept from earlier.
  FViewport->OnResolveEditableObject = [this](QObject*, uint64_t ASource, uint64_t& AObject) {
    const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
    AObject = ResolveEditableObjectNodeId(*Doc, ASource);
  };
}

// Writes to the viewport, which therefore has to outlive the host; TFvEditFixture gets this by
// declaring Viewer before Host. OnEditCommand is cleared, not put back, since its earlier value
// was not saved.
THtmlViewerTestEditHost::~THtmlViewerTestEditHost()
{
  FViewport->OnEditCommand = nullptr;
  FViewport->OnImageResize = FPreviousImageResize;
  FViewport->OnImageMove = FPreviousImageMove;
  FViewport->OnResolveEditableObject = FPreviousResolveEditableObject;
}

void THtmlViewerTestEditHost::Load(const QString& AHtml)
{
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(AHtml);
  // Shown in its serialised form from the start, as after any edit, so that an edit's new HTML
  // differs from the shown one by the edited text alone.
  EnsureEditorCaretAnchors(*Doc);
  FHtml = Doc->ToHtml();
  // The stored states belong to the previous document, so loading is not itself a step that can be
  // undone.
  FUndo.clear();
  FRedo.clear();
  FReselectImage = -1;
  // Both ends at flat offset 0 put a collapsed caret at the start of the text.
  TState First{FHtml, {0, true}, {0, true}};
  Show(First);
}

void THtmlViewerTestEditHost::Note(const QString& AWhat, bool AOk)
{
  FLog.append(AWhat + (AOk ? QStringLiteral(" ok") : QStringLiteral(" refused")));
  if (AOk) ++FAccepted;
}

// A spot counts the characters of the editable text nodes before the node and adds the offset. At
// a border between two nodes the count alone is ambiguous, so PreferNext records that the caret
// was at a node's start. With nodes "ab" and "cd", the end of the first is {2, false} and the
// start of the second {2, true}. A node not among the editable ones gives a default spot.
THtmlViewerTestEditHost::TSpot THtmlViewerTestEditHost::SpotOf(const THtmlDomDocument& ADoc, const THtmlNode* ANode,
                                                              int AOffset)
{
  int64_t Flat = 0;
  for (const THtmlNode* N : EditableTextNodes(ADoc)) {
    if (N == ANode) return {Flat + AOffset, AOffset == 0};
    Flat += N->Text.size();
  }
  return {};
}

// The same count for a position known by id, as in the viewport's source ranges; ADoc must be
// numbered as the document the id came from.
THtmlViewerTestEditHost::TSpot THtmlViewerTestEditHost::SpotOf(const THtmlDomDocument& ADoc, uint64_t ANodeId,
                                                              int AOffset)
{
  int64_t Flat = 0;
  for (const THtmlNode* N : EditableTextNodes(ADoc)) {
    if (N->NodeId == ANodeId) return {Flat + AOffset, AOffset == 0};
    Flat += N->Text.size();
  }
  return {};
}

bool THtmlViewerTestEditHost::NodeOfSpot(const THtmlDomDocument& ADoc, const TSpot& ASpot, uint64_t& ANodeId,
                                         int& AOffset)
{
  ANodeId = 0;
  AOffset = 0;
  if (ASpot.Flat < 0) return false;
  const std::vector<THtmlNode*> Nodes = EditableTextNodes(ADoc);
  int64_t Rest = ASpot.Flat;
  for (size_t I = 0; I < Nodes.size(); ++I) {
    const int64_t Len = Nodes[I]->Text.size();
    // Settles the border case: for flat offset 2 in "ab" and "cd", PreferNext moves on to "cd" at
    // 0, otherwise "ab" at 2 is taken. The last node accepts its end either way, as there is no
    // next one. An offset past all the text returns false with id and offset 0.
    if (Rest < Len || (Rest == Len && !(ASpot.PreferNext && I + 1 < Nodes.size()))) {
      ANodeId = Nodes[I]->NodeId;
      AOffset = int(Rest);
      return true;
    }
    Rest -= Len;
  }
  return false;
}

THtmlViewerTestEditHost::TState THtmlViewerTestEditHost::CurrentState() const
{
  TState S{FHtml, {}, {}};
  THtmlTextSourceRange R;
  // Without a selection the state still holds the HTML, so undo can bring the document back even
  // if it cannot place the caret.
  if (!FViewport->TryGetSelectionSourceRange(R)) return S;
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
  S.Anchor = SpotOf(*Doc, R.StartNodeId, R.StartTextOffset);
  S.Active = SpotOf(*Doc, R.EndNodeId, R.EndTextOffset);
  return S;
}

void THtmlViewerTestEditHost::Show(const TState& AState)
{
  // Set before PlaceSelection, which parses FHtml to turn the spots into node ids.
  FHtml = AState.Html;
  FViewport->LoadHtml(FHtml);
  PlaceSelection(AState);
}

void THtmlViewerTestEditHost::PlaceSelection(const TState& AState)
{
  FViewport->EnsureSelectionTokens();
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
  if (FReselectImage >= 0) {
    std::vector<THtmlNode*> Images;
    CollectImages(Doc->Root(), Images);
    const int Index = FReselectImage;
    // Cleared before the search, so the request holds for one placement, found or not; a later
    // edit then places its text caret as usual.
    FReselectImage = -1;
    if (Index < int(Images.size())) {
      const THtmlSelectableTextTokens& T = FViewport->SelectionTokens();
      for (size_t I = 0; I < T.size(); ++I) {
        const uint64_t Id = T[I].SourceNodeId;
        if (T[I].IsImage && (Id == Images[size_t(Index)]->NodeId ||
                             (Images[size_t(Index)]->Parent && Id == Images[size_t(Index)]->Parent->NodeId))) {
          // The image's token is selected from offset 0 to 1. If no token matches, the text spots
          // below are used instead.
          FViewport->SetTextSelection(THtmlTextSelection{{int32_t(I), 0}, {int32_t(I), 1}});
          return;
        }
      }
    }
  }
  // Both ends must resolve; otherwise the selection is left as the viewport has it.
  THtmlTextSourceRange R;
  if (NodeOfSpot(*Doc, AState.Anchor, R.StartNodeId, R.StartTextOffset) &&
      NodeOfSpot(*Doc, AState.Active, R.EndNodeId, R.EndTextOffset))
    FViewport->RestoreSelectionSourceRange(R);
}

// Tries to show a plain text replacement without a reload. On refusal it returns false with FHtml
// and both histories untouched, so Apply can go on to its next way of showing the edit.
bool THtmlViewerTestEditHost::CommitInPlace(const THtmlDomDocument& ADoc, const THtmlTextSourceRange& ARange,
                                            const QString& AReplacement, const TSpot& ACaret)
{
  // Taken before the viewport is updated, since the update may change the selection that undo has
  // to bring back.
  const TState Before = CurrentState();
  const QString Html = ADoc.ToHtml();
  if (!FViewport->TryApplyEditableTextReplacement(ARange, AReplacement, Html, false)) return false;
  FUndo.push_back(Before);
  FRedo.clear();
  FHtml = Html;
  ++FInPlace;
  PlaceSelection(TState{Html, ACaret, ACaret});
  return true;
}

bool THtmlViewerTestEditHost::CommitStructureInPlace(const THtmlDomDocument& ADoc, const THtmlTextSourceRange& ARange,
                                                     const TSpot& ACaret, bool ASplit, const TState& ABefore)
{
  // The structural update is offered only for a bare caret. A break that replaces a selection goes
  // through a full load.
  if (ARange.StartNodeId != ARange.EndNodeId || ARange.StartTextOffset != ARange.EndTextOffset) return false;
  const QString Html = ADoc.ToHtml();
  // The caret as a load of the new document numbers its nodes.
  const std::unique_ptr<THtmlDomDocument> Fresh = THtmlDomDocument::Parse(Html);
  THtmlTextSourceRange Caret;
  if (!NodeOfSpot(*Fresh, ACaret, Caret.StartNodeId, Caret.StartTextOffset)) return false;
  // The caret is collapsed, and its ids come from Fresh, because the edited tree may number its
  // nodes differently from a new parse.
  Caret.EndNodeId = Caret.StartNodeId;
  Caret.EndTextOffset = Caret.StartTextOffset;
  const QString Fragment = FragmentAround(Fresh->FindNodeById(Caret.StartNodeId), ASplit);
  if (Fragment.isEmpty() || !FViewport->TryApplyEditableStructuralFragment(ARange, Caret, Html, Fragment)) return false;
  // ABefore comes from the caller, as after the update CurrentState would describe the new
  // document.
  FUndo.push_back(ABefore);
  FRedo.clear();
  FHtml = Html;
  ++FInPlace;
  ++FStructuralInPlace;
  PlaceSelection(TState{Html, ACaret, ACaret});
  return true;
}

// Shows an edit by a full load. Only the spots of ASelect count, because its Html is replaced
// here. ABefore is passed when the viewport may already show something newer than the state to be
// undone to.
void THtmlViewerTestEditHost::Commit(const THtmlDomDocument& ADoc, const TState& ASelect, const TState* ABefore)
{
  FUndo.push_back(ABefore ? *ABefore : CurrentState());
  FRedo.clear();
  TState Next = ASelect;
  Next.Html = ADoc.ToHtml();
  Show(Next);
}

// Returns whether the command was accepted. Edits are tried from the narrowest update to the
// widest: text in place, structure in place, then Commit.
bool THtmlViewerTestEditHost::Apply(THtmlViewerEditAction AAction, const THtmlTextSourceRange& R,
                                    const QString& AReplacement)
{
  if (AAction == heaUndo || AAction == heaRedo) {
    std::vector<TState>& From = AAction == heaUndo ? FUndo : FRedo;
    std::vector<TState>& To = AAction == heaUndo ? FRedo : FUndo;
    if (From.empty()) return false;
    // The shown state moves to the opposite stack before the popped one replaces it. Typing "ab"
    // before "q" leaves "q" and "aq" to undo; two undos show "aq" and "q", and a redo shows "aq"
    // again. Show is used because Commit would clear the redo stack.
    To.push_back(CurrentState());
    const TState S = From.back();
    From.pop_back();
    Show(S);
    return true;
  }
  // A fresh parse of the shown HTML has the viewer's node ids.
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  bool Ok = false;
  QString DeletedFrom;  // the caret node's text before a deletion
  THtmlTextSourceRange Replaced = R;  // where the replacement went
  switch (AAction) {
    case heaReplaceText: {
      THtmlNode* Start = Doc->FindNodeById(R.StartNodeId);
      // Checked before the replacement, which may change the tree around the tab.
      const bool AtTab = Start && FindTabSpan(Start) && R.StartNodeId == R.EndNodeId &&
                         R.StartTextOffset == R.EndTextOffset;
      Ok = ReplaceEditorRangeById(*Doc, R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, AReplacement,
                                  Caret, Offset);
      // Text typed at a tab goes beside the tab's span: the in-place update is told so.
      if (Ok && AtTab && Caret) {
        // Offset is the caret after the typed text, so stepping back by its length gives the
        // insertion point: one character typed with Offset 1 went in at 0.
        const int At = Offset - int(AReplacement.size());
        Replaced = THtmlTextSourceRange{Caret->NodeId, At, Caret->NodeId, At};
      }
      break;
    }
    case heaInsertParagraph:
      Ok = InsertParagraphBreakById(*Doc, R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, Caret, Offset);
      break;
    case heaInsertLineBreak:
      Ok = InsertLineBreakById(*Doc, R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, Caret, Offset);
      break;
    case heaDeleteBackward:
    case heaDeleteForward:
      // Copied now because the deletion shortens this text or removes the node; the in-place
      // checks below compare against it.
      if (const THtmlNode* N = Doc->FindNodeById(R.StartNodeId); N && N->Kind == hnText) DeletedFrom = N->Text;
      Ok = DeleteAtById(*Doc, R.StartNodeId, R.StartTextOffset, AAction == heaDeleteBackward, Caret, Offset);
      break;
    case heaTabForward:
    case heaTabBackward: {
      bool Changed = false;
      Ok = HandleStructuralTabById(*Doc, R.StartNodeId, R.StartTextOffset, AAction == heaTabBackward, Caret, Offset,
                                   Changed);
      if (Ok && !Changed) {
        // Only the caret moved (to another cell): no new document.
        const TSpot S = SpotOf(*Doc, Caret, Offset);
        uint64_t Id = 0;
        int Off = 0;
        // The flat spot keeps the caret in the new cell: for cells "a" and "b", the start of "b"
        // is {1, true}, which resolves to "b" at 0 and not to the end of "a". Nothing is added to
        // the undo history.
        if (Caret && NodeOfSpot(*Doc, S, Id, Off)) FViewport->RestoreSelectionSourceRange({Id, Off, Id, Off});
        return true;
      }
      // A forward tab that no structure takes becomes a tab in the text; a backward one stays
      // refused.
      if (!Ok && AAction == heaTabForward) Ok = InsertDefaultTabById(*Doc, R.StartNodeId, R.StartTextOffset, Caret, Offset);
      break;
    }
    case heaToggleBold:
    case heaToggleItalic:
    case heaToggleUnderline:
    case heaToggleStrikeThrough: {
      // The subtraction relies on the four toggle actions being consecutive and in the order of
      // THtmlEditorInlineFormat.
      const auto Format = THtmlEditorInlineFormat(AAction - heaToggleBold);
      bool Any = false, All = false;
      if (!QueryInlineFormatById(*Doc, R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, Format, Any, All))
        return false;
      THtmlNode *StartNode = nullptr, *EndNode = nullptr;
      int StartOffset = 0, EndOffset = 0;
      // The format is removed only when the whole range has it, so a partly bold selection becomes
      // bold throughout.
      if (!ApplyInlineFormatById(*Doc, R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, Format, !All,
                                 StartNode, StartOffset, EndNode, EndOffset))
        return false;
      TState Select;
      Select.Anchor = SpotOf(*Doc, StartNode, StartOffset);
      Select.Active = SpotOf(*Doc, EndNode, EndOffset);
      // Keeps the selection's end on the text it covers. With "a" made bold in "abc", the end is
      // flat offset 1, which must resolve to the end of "a" and not to the start of "bc".
      Select.Active.PreferNext = false;
      Commit(*Doc, Select);
      return true;
    }
    default: return false;
  }
  if (!Ok) return false;
  const TSpot Spot = SpotOf(*Doc, Caret, Offset);
  if (AAction == heaReplaceText && CommitInPlace(*Doc, Replaced, AReplacement, Spot)) return true;
  // A deletion that only took characters out of the caret's text node is a replacement of them
  // by nothing, offered to the in-place update like one.
  if ((AAction == heaDeleteBackward || AAction == heaDeleteForward) && Caret && Caret->NodeId == R.StartNodeId &&
      Caret->Kind == hnText && Caret->Text.size() < DeletedFrom.size()) {
    // Backspace leaves the caret where the removed run began, while Delete removes from the old
    // caret onwards. Backspace at 2 in "abcd" gives Offset 1 and "acd", so the run is 1 to 2 and
    // its end meets the old caret.
    const int Start = AAction == heaDeleteBackward ? Offset : R.StartTextOffset;
    const int End = Start + int(DeletedFrom.size() - Caret->Text.size());
    const bool AtCaret = AAction == heaDeleteBackward ? End == R.StartTextOffset : Offset == R.StartTextOffset;
    // Rebuilding the text without the run proves that nothing else in the node changed; if it did,
    // the replacement would not describe the edit and the next route is tried.
    if (AtCaret && Start >= 0 && DeletedFrom.left(Start) + DeletedFrom.mid(End) == Caret->Text &&
        CommitInPlace(*Doc, THtmlTextSourceRange{R.StartNodeId, Start, R.StartNodeId, End}, QString(), Spot))
      return true;
  }
  // A deletion that took the last of its node's text took the node too, or made it the text of
  // a placeholder that keeps the line: the whole text replaced by nothing. The viewport lays the
  // blocks out again from the new document, where the markup changed.
  THtmlNode* Left = DeletedFrom.isEmpty() ? nullptr : Doc->FindNodeById(R.StartNodeId);
  // The caret must have been at the end for Backspace, or at 0 for Delete, so that the removed
  // text is the node's whole text. For a node "a", that is Backspace at 1 or Delete at 0.
  if ((AAction == heaDeleteBackward || AAction == heaDeleteForward) && !DeletedFrom.isEmpty() &&
      (!Left || Left->Text.isEmpty() || FindPlaceholderSpan(Left)) &&
      R.StartTextOffset == (AAction == heaDeleteBackward ? int(DeletedFrom.size()) : 0) &&
      CommitInPlace(*Doc, THtmlTextSourceRange{R.StartNodeId, 0, R.StartNodeId, int(DeletedFrom.size())}, QString(),
                    Spot))
    return true;
  if (AAction == heaInsertParagraph || AAction == heaInsertLineBreak || AAction == heaTabForward ||
      AAction == heaTabBackward) {
    // A break or a tab: offered to the viewport's structural update first. A refused update
    // may still have shown the new document, so the state before is taken now.
    const TState Before = CurrentState();
    if (CommitStructureInPlace(*Doc, R, Spot, AAction == heaInsertParagraph, Before)) return true;
    // Passing Before keeps undo at the document as it was before the refused update.
    Commit(*Doc, TState{QString(), Spot, Spot}, &Before);
    return true;
  }
  Commit(*Doc, TState{QString(), Spot, Spot});
  return true;
}

void THtmlViewerTestEditHost::Resize(uint64_t ANodeId, int AWidthPx, int AHeightPx)
{
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
  QString Source, Alt;
  int W = 0, H = 0;
  bool WExplicit = false, HExplicit = false;
  bool Ok = false;
  // An id that is not an image's is treated as another editable object, whose size is set with no
  // offset.
  if (QueryImageById(*Doc, ANodeId, Source, Alt, W, H, WExplicit, HExplicit))
    Ok = SetImagePropertiesById(*Doc, ANodeId, Alt, AWidthPx, AHeightPx, true);
  else
    Ok = SetEditableObjectGeometryById(*Doc, ANodeId, AWidthPx, AHeightPx, 0, 0, true);
  Note(QStringLiteral("resize %1x%2").arg(AWidthPx).arg(AHeightPx), Ok);
  if (!Ok) return;
  // Worked out before Commit, whose PlaceSelection uses it up. For an object that holds no image
  // it is -1, and the text selection is restored.
  FReselectImage = ImageIndexOf(*Doc, ANodeId);
  Commit(*Doc, CurrentState());
}

void THtmlViewerTestEditHost::Move(uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADeltaX, float ADeltaY,
                                   bool ATargetValid)
{
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(FHtml);
  QString Source, Alt;
  int W = 0, H = 0;
  bool WExplicit = false, HExplicit = false;
  const bool Image = QueryImageById(*Doc, ANodeId, Source, Alt, W, H, WExplicit, HExplicit);
  bool Ok = false;
  TState Select = CurrentState();
  if (Image && ATargetValid) {
    // A drop on text puts the image there: a copy at the target, then the old one goes.
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    // Only explicit sizes are passed on; 0 stands in for the others. The old image is removed only
    // if the insertion succeeded, so a refused drop does not lose it.
    Ok = InsertImageById(*Doc, ATarget.StartNodeId, ATarget.StartTextOffset, Source, Alt, WExplicit ? W : 0,
                         HExplicit ? H : 0, Caret, Offset) &&
         ReplaceObjectRangeById(*Doc, ANodeId, 0, 1, QString(), Caret, Offset);
    if (Ok) FReselectImage = -1;
  } else if (Image) {
    // Without a valid drop target the image keeps its place in the document and is only shifted,
    // so it is found again by index.
    Ok = OffsetImageById(*Doc, ANodeId, ADeltaX, ADeltaY);
    if (Ok) FReselectImage = ImageIndexOf(*Doc, ANodeId);
  } else {
    Ok = SetEditableObjectGeometryById(*Doc, ANodeId, 0, 0, ADeltaX, ADeltaY, false);
  }
  Note(QStringLiteral("move %1,%2 %3").arg(double(ADeltaX)).arg(double(ADeltaY)).arg(ATargetValid ? "drop" : "offset"),
       Ok);
  // A refused move needs no rollback, as only the local parse was changed and FHtml is untouched.
  if (Ok) Commit(*Doc, Select);
}
