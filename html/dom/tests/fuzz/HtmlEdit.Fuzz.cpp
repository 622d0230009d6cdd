// libFuzzer harness of the editor's elementary edits: the bytes up to the first NUL are parsed as
// a document, each following group of four bytes is one edit (range normalisation, range text
// replacement, attribute and text edits, placeholders, scaffold clean-up, rolled-back steps,
// image and object-layout edits, paragraph and line breaks, tabs and caret anchors, table
// insertion and table edits, lists, range replacement, plain text and deletion, fragment copy
// and paste) on nodes and offsets the bytes pick. After every edit the tree must be whole
// (parent links, ids known to the index, new ids unique, revision never going back), and an
// edit that reports failure must have left the HTML, the tree and the revision as they were.
// Nothing may raise.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.EditorImages.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorLists.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/FvHtml.EditorTables.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorPlainText.h"
#include "html/dom/FvHtml.EditorFragments.h"
#include "html/dom/tests/fuzz/HtmlEdit.FuzzCheck.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const QStringView kNames[] = {u"title", u" ID ", u"data-omb-editor-placeholder", u"data-omb-editor-scaffold",
                              u"style", u"contenteditable", u"", u"data-omb-editor-tab"};
const QStringView kValues[] = {u"", u"1", u"x", u"false", u"color:transparent", u" 1 "};
const QStringView kTexts[] = {u"", u"a", u"\U0001F600", u"\u00A0", u"x y", u"\u200D", u"<b>&"};

// Image and floating-object operations on an image (or picture) of the document where there is
// one, a text-box ancestor or a text position; true when the step must have changed nothing.
bool ImageStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
               uint8_t AA, uint8_t AB, uint8_t AC)
{
  std::vector<THtmlNode*> Images;
  for (THtmlNode* N : ANodes)
    if (N->Kind == hnElement && (N->TagName == u"img" || N->TagName == u"picture")) Images.push_back(N);
  THtmlNode* Target = Images.empty() || AA & 1 ? ANodes[AA % ANodes.size()] : Images[AA % Images.size()];
  const uint64_t Id = Target->NodeId;
  const float kNumbers[] = {0, 1.5f, -3, 40000, std::numeric_limits<float>::quiet_NaN(), 0.0004f, -0.5f};
  const float X = kNumbers[AC % 7], Y = kNumbers[(AC / 7) % 7];
  const int Size = int(AC) * 130 - 200;
  switch (AB % 7) {
  case 0: {
    QString S, T;
    int W, H;
    bool WE, HE;
    THtmlEditorObjectLayout L;
    (void)QueryImageById(ADoc, Id, S, T, W, H, WE, HE);
    (void)QueryImageObjectLayoutById(ADoc, Id, L);
    (void)ImageIsInsideTableCellById(ADoc, Id);
    (void)ResolveEditableObjectNodeId(ADoc, Id);
    (void)CanInsertImageById(ADoc, Id, int(AC) - 1);
    return true;
  }
  case 1:
    return !SetImagePropertiesById(ADoc, Id, kTexts[AC % std::size(kTexts)].toString(), Size, Size / 2, AC & 1);
  case 2: {
    THtmlEditorObjectLayout L;
    L.ObjectId = AC & 1 ? QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}") : kTexts[AC % 7].toString();
    L.Anchor = THtmlEditorObjectAnchor(AB / 7 % 5);
    L.Wrap = THtmlEditorTextWrap(AB / 35 % 6);
    L.OffsetX = X;
    L.OffsetY = Y;
    L.DistanceLeft = Y;
    L.DistanceTop = X;
    L.DistanceRight = 2;
    L.DistanceBottom = -X;
    L.ZOrder = Size;
    return !SetImageObjectLayoutById(ADoc, Id, L);
  }
  case 3:
    return !OffsetImageById(ADoc, Id, X, Y);
  case 4:
    return !SetEditableObjectGeometryById(ADoc, Id, Size, Size / 3, X, Y, AB & 8);
  default: {
    THtmlNode* T = ATexts.empty() ? Target : ATexts[AA % ATexts.size()];
    const int Len = T->Kind == hnText ? int(T->Text.size()) : 0;
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    const QStringView kSources[] = {u"a.png", u"javascript:x", u" data:image/png;base64,AA ", u""};
    return !InsertImageById(ADoc, T->NodeId, int(AC % unsigned(Len + 3)) - 1, kSources[AB / 7 % 4].toString(),
                            kTexts[AC % std::size(kTexts)].toString(), Size, AB, Caret, Offset);
  }
  }
}

// Paragraph and line breaks, tabs, the structural Tab and caret anchors at text positions the
// bytes pick; true when the step must have changed nothing. A caret handed back must be an
// attached, numbered text position.
bool BreakStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
               uint8_t AA, uint8_t AB, uint8_t AC)
{
  const std::vector<THtmlNode*>& From = ATexts.empty() ? ANodes : ATexts;
  THtmlNode* S = From[AA % From.size()];
  THtmlNode* E = AB & 8 ? S : From[AC % From.size()];
  const int SO = FuzzOffset(S, AC), EO = AB & 16 ? SO : FuzzOffset(E, AC * 7u);
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  bool Changed = true;
  bool Done = false;
  switch (AB % 6) {
  case 0: Done = InsertParagraphBreakById(ADoc, S->NodeId, SO, E->NodeId, EO, Caret, CaretOffset); break;
  case 1: Done = InsertLineBreakById(ADoc, S->NodeId, SO, E->NodeId, EO, Caret, CaretOffset); break;
  case 2: {
    const float kPositions[] = {0, 7.9f, 8, 96.25f, 1e9f, -5, std::numeric_limits<float>::quiet_NaN()};
    Done = InsertTabById(ADoc, S->NodeId, SO, kPositions[AC % 7], THtmlEditorTabAlignment(AB / 6 % 4),
                         THtmlEditorTabLeader(AB / 24 % 5), Caret, CaretOffset);
    break;
  }
  case 3:
    Done = HandleStructuralTabById(ADoc, S->NodeId, SO, AB & 32, Caret, CaretOffset, Changed);
    if (Done && !Changed) return true;
    break;
  case 4: return EnsureEditorCaretAnchors(ADoc) == 0;
  case 5: Done = InsertDefaultTabById(ADoc, S->NodeId, SO, Caret, CaretOffset); break;
  }
  if (!Done) {
    FuzzCheck(!Caret && CaretOffset == 0);
    return true;
  }
  FuzzCheck(Caret && Caret->Kind == hnText && ADoc.IsAttachedNode(Caret) && ADoc.FindNodeById(Caret->NodeId) == Caret);
  FuzzCheck(CaretOffset >= 0 && CaretOffset <= int(Caret->Text.size()));
  return false;
}

// Table insertion and table edits at a node inside a cell where there is one; true when the
// step must have changed nothing. Every Can test answers as its operation does (the insertion
// beside a paragraph may still meet a failing split), a caret handed back is attached, and an
// edited table still has a logical grid.
bool TableStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
               uint8_t AA, uint8_t AB, uint8_t AC)
{
  std::vector<THtmlNode*> InCells;
  for (THtmlNode* N : ATexts)
    if (FindAncestorByTag(N, {u"td", u"th"})) InCells.push_back(N);
  const std::vector<THtmlNode*>& From = !InCells.empty() && !(AA & 1) ? InCells : ATexts.empty() ? ANodes : ATexts;
  THtmlNode* Ref = From[AA % From.size()];
  THtmlNode* Other = From[AC % From.size()];
  const uint64_t Id = Ref->NodeId;
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  bool Can = false, Done = false;
  const bool Before = AB & 16;
  switch (AB % 8) {
  case 0: {
    const int Len = Ref->Kind == hnText ? int(Ref->Text.size()) : 0;
    const int Offset = int(AC % unsigned(Len + 2)) - (AC & 64 ? 1 : 0);
    const int Cols = AC % 5 == 4 ? 64 : AC % 5, Rows = (AB / 8) % 4;
    Can = CanInsertTableById(ADoc, Id, Offset, Cols, Rows);
    Done = InsertTableById(ADoc, Id, Offset, Cols, Rows, Caret, CaretOffset);
    FuzzCheck(!Done || Can);
    break;
  }
  case 1:
    Can = CanInsertTableRowById(ADoc, Id, Before);
    Done = InsertTableRowById(ADoc, Id, Before, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  case 2:
    Can = CanDeleteTableRowById(ADoc, Id);
    Done = DeleteTableRowById(ADoc, Id, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  case 3:
    Can = CanInsertTableColumnById(ADoc, Id, Before);
    Done = InsertTableColumnById(ADoc, Id, Before, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  case 4:
    Can = CanDeleteTableColumnById(ADoc, Id);
    Done = DeleteTableColumnById(ADoc, Id, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  case 5:
    Can = CanMergeTableCellsById(ADoc, Id, Other->NodeId);
    Done = MergeTableCellsById(ADoc, Id, Other->NodeId, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  case 6:
    Can = CanSplitTableCellById(ADoc, Id);
    Done = SplitTableCellById(ADoc, Id, Caret, CaretOffset);
    FuzzCheck(Can == Done);
    break;
  default: {
    Can = CanSetTableColumnWidthById(ADoc, Id);
    Done = SetTableColumnWidthById(ADoc, Id, int(AC) * 20 - 100);
    FuzzCheck(!Done || Can);
    return !Done;
  }
  }
  if (!Done) {
    FuzzCheck(!Caret && CaretOffset == 0);
    return true;
  }
  FuzzCheck(Caret && Caret->Kind == hnText && ADoc.IsAttachedNode(Caret) && ADoc.FindNodeById(Caret->NodeId) == Caret);
  FuzzCheck(CaretOffset == 0);
  if (AB % 8 != 0) {
    THtmlNode* Table = nullptr;
    TTableLogicalGrid Grid;
    int Cell = -1;
    FuzzCheck(LocateCellInTable(Caret, Table, Grid, Cell));
  }
  return false;
}

// List queries and switches over a text range the bytes pick; true when the step must have
// changed nothing.
bool ListStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
              uint8_t AA, uint8_t AB, uint8_t AC)
{
  const std::vector<THtmlNode*>& From = ATexts.empty() ? ANodes : ATexts;
  THtmlNode* S = From[AA % From.size()];
  THtmlNode* E = AB & 8 ? S : From[AC % From.size()];
  // Mostly ends of texts, now and then one unit outside.
  const int SO = AC & 128 ? -1 : AB & 16 ? int(S->Text.size()) : 0;
  const int EO = int(E->Text.size()) + (AB & 128 && AC & 64 ? 1 : 0) - (AB & 64 && !E->Text.isEmpty() ? 1 : 0);
  switch (AB % 8) {
  case 0:
  case 1:
  case 2: return !ToggleListById(ADoc, S->NodeId, SO, E->NodeId, EO, THtmlEditorListKind((AB + AC) % 4));
  case 3: return !SetListStyleById(ADoc, S->NodeId, SO, E->NodeId, EO, THtmlEditorListStyle(AC % 13));
  case 4: {
    const int kStarts[] = {1, 0, -1000000, 1000001, 7};
    return !SetOrderedListStartById(ADoc, S->NodeId, SO, E->NodeId, EO, kStarts[AC % 5]);
  }
  default: {
    THtmlEditorListKind Kind;
    THtmlEditorListStyle Style;
    int Start;
    bool Explicit, Reversed;
    (void)QueryListKindById(ADoc, S->NodeId, SO, E->NodeId, EO, Kind);
    (void)QueryListStyleById(ADoc, S->NodeId, SO, E->NodeId, EO, Style);
    (void)QueryOrderedListStartById(ADoc, S->NodeId, SO, E->NodeId, EO, Start, Explicit, Reversed);
    return true;
  }
  }
}

// Range replacement, plain-text insertion and deletion at a caret over positions the bytes pick
// (atoms and elements too, offsets at every unit of surrogate pairs and clusters); true when the
// step must have changed nothing. A caret handed back must be an attached, numbered position.
bool TypingStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
                uint8_t AA, uint8_t AB, uint8_t AC)
{
  const std::vector<THtmlNode*>& From = ATexts.empty() || AB & 64 ? ANodes : ATexts;
  THtmlNode* S = From[AA % From.size()];
  THtmlNode* E = AB & 8 ? S : From[AC % From.size()];
  const int SO = FuzzOffset(S, AC), EO = AB & 16 ? SO : FuzzOffset(E, AC * 7u);
  static const QStringView kTyped[] = {u"", u"x", u"\U0001F600", u"a\nb", u"\r\n", u"\u00A0 ", u"\u2029z\n"};
  const QString Text = kTyped[(AB >> 5) % std::size(kTyped)].toString();
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  bool Done = false;
  switch (AB % 4) {
  case 0: Done = ReplaceEditorRangeById(ADoc, S->NodeId, SO, E->NodeId, EO, Text, Caret, CaretOffset); break;
  case 1:
    Done = ReplaceObjectRangeById(ADoc, S->NodeId, SO, EO, Text, Caret, CaretOffset);
    break;
  case 2: Done = DeleteAtById(ADoc, S->NodeId, SO, AB & 32, Caret, CaretOffset); break;
  case 3: {
    THtmlEditorCharacterStyle Style;
    if (AB & 32) {
      Style.DefinedFormats.Include(heifItalic);
      Style.EnabledFormats.Include(heifItalic);
    }
    const uint64_t Revision = ADoc.Revision();
    Done = ReplaceEditorRangeWithPlainTextById(ADoc, S->NodeId, SO, E->NodeId, EO, Text, Style, Caret, CaretOffset);
    if (Done && ADoc.Revision() == Revision) return true;  // collapsed and empty: nothing to do
    break;
  }
  }
  if (!Done) {
    FuzzCheck(!Caret && CaretOffset == 0);
    return true;
  }
  FuzzCheck(Caret && ADoc.IsAttachedNode(Caret) && ADoc.FindNodeById(Caret->NodeId) == Caret);
  FuzzCheck(CaretOffset >= 0 && CaretOffset <= (Caret->Kind == hnText ? int(Caret->Text.size()) : 1));
  return false;
}

// The range's fragment (which must change nothing), then a paste of it or of a hostile fragment
// over the range; true when the step must have changed nothing.
bool FragmentStep(THtmlDomDocument& ADoc, const std::vector<THtmlNode*>& ANodes, const std::vector<THtmlNode*>& ATexts,
                  uint8_t AA, uint8_t AB, uint8_t AC)
{
  const std::vector<THtmlNode*>& From = ATexts.empty() || AB & 64 ? ANodes : ATexts;
  THtmlNode* S = From[AA % From.size()];
  THtmlNode* E = From[AC % From.size()];
  const int SO = FuzzOffset(S, AC), EO = AB & 16 ? SO : FuzzOffset(E, AC * 5u);
  const QString Before = ADoc.ToHtml();
  const uint64_t Revision = ADoc.Revision();
  QString Fragment;
  const bool Copied = SerializeEditorRangeFragmentById(ADoc, S->NodeId, SO, E->NodeId, EO, Fragment, AB & 1);
  FuzzCheck(Copied == !Fragment.isEmpty() && ADoc.Revision() == Revision && ADoc.ToHtml() == Before);
  if (AB & 2) return true;
  static const QStringView kPasted[] = {u"x", u"<p>a</p>b<p onclick=x>c</p>", u"<li>i</li><script>s</script>",
                                        u"<table><tr><td>t</td></tr></table>", u"</div></body><b>z", u"<!--c--> "};
  const QString Html = Copied && AB & 4 ? Fragment : kPasted[(AB >> 3) % std::size(kPasted)].toString();
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
  if (!ReplaceEditorRangeWithHtmlFragmentById(ADoc, S->NodeId, SO, E->NodeId, EO, Html, Caret, CaretOffset)) {
    FuzzCheck(!Caret && CaretOffset == 0);
    return true;
  }
  FuzzCheck(Caret && ADoc.IsAttachedNode(Caret) && ADoc.FindNodeById(Caret->NodeId) == Caret);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  const size_t HtmlSize = Nul ? size_t(Nul - Data) : Size;
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(HtmlSize)));
  const uint64_t FirstNewId = Doc->NextNodeId();
  size_t At = Nul ? HtmlSize + 1 : Size;
  for (int Step = 0; Step < 64 && At + 4 <= Size; ++Step, At += 4) {
    const uint8_t Op = Data[At], A = Data[At + 1], B = Data[At + 2], C = Data[At + 3];
    const std::vector<THtmlNode*> Nodes = FuzzAllNodes(Doc->Root());
    std::vector<THtmlNode*> Texts;
    for (THtmlNode* N : Nodes)
      if (N->Kind == hnText) Texts.push_back(N);
    THtmlNode* NodeA = Nodes[A % Nodes.size()];
    THtmlNode* NodeC = Nodes[C % Nodes.size()];
    const TFuzzSnapshot Before(*Doc);
    const uint64_t Revision = Doc->Revision();
    bool Failed = false;
    switch (Op % 17) {
    case 0: {
      uint64_t S, E;
      int SO, EO;
      (void)NormalizeEditorRangeById(*Doc, NodeA->NodeId, FuzzOffset(NodeA, B), NodeC->NodeId, FuzzOffset(NodeC, B >> 4), S, SO,
                                     E, EO);
      Failed = true;  // never changes anything
      break;
    }
    case 1: {
      THtmlNode* S = Texts.empty() ? NodeA : Texts[A % Texts.size()];
      THtmlNode* E = Texts.empty() ? NodeC : Texts[C % Texts.size()];
      Failed = !ReplaceTextRangeById(*Doc, S->NodeId, FuzzOffset(S, B), E->NodeId, FuzzOffset(E, uint8_t(B * 7)),
                                     kTexts[(Op / 10) % std::size(kTexts)].toString());
      break;
    }
    case 2:
      SetAttribute(*Doc, NodeA, kNames[B % std::size(kNames)], kValues[C % std::size(kValues)].toString());
      break;
    case 3:
      RemoveAttribute(*Doc, NodeA, kNames[B % std::size(kNames)]);
      break;
    case 4:
      Failed = !EnsureEditableTextNode(*Doc, NodeA);
      break;
    case 5:
      if (NodeA->Kind == hnElement || NodeA->Kind == hnDocument) {
        InsertPlaceholder(NodeA, int(B) - 2);
        Doc->AssignNodeIds(NodeA);
        Doc->MarkModified();
      }
      break;
    case 6:
      RemoveEmptyPlaceholders(NodeA);
      Doc->MarkModified();
      break;
    case 7:
      RemovePlaceholderSpans(NodeA);
      Doc->MarkModified();
      break;
    case 8:
      ClearScaffoldAttributes(NodeA);
      (void)FirstContentTextNode(NodeA);
      (void)LastContentTextNode(NodeC);
      (void)ChildOnPathTo(NodeA, NodeC);
      break;
    case 9:
      SetNodeText(*Doc, NodeA, kTexts[B % std::size(kTexts)].toString());
      break;
    case 10: {
      // Several steps, then put back.
      THtmlEditRollback Rollback(*Doc);
      SetNodeText(*Doc, NodeA, kTexts[B % std::size(kTexts)].toString());
      if (THtmlNode* P = NodeC->Parent) P->RemoveChild(NodeC).reset();
      Doc->MarkModified();
      InsertPlaceholder(Doc->Root(), int(C));
      Doc->AssignNodeIds(Doc->Root());
      Rollback.Restore();
      Failed = true;
      break;
    }
    case 11:
      Failed = ImageStep(*Doc, Nodes, Texts, A, B, C);
      break;
    case 12:
      Failed = BreakStep(*Doc, Nodes, Texts, A, B, C);
      break;
    case 13:
      Failed = TableStep(*Doc, Nodes, Texts, A, B, C);
      break;
    case 14:
      Failed = ListStep(*Doc, Nodes, Texts, A, B, C);
      break;
    case 15:
      Failed = TypingStep(*Doc, Nodes, Texts, A, B, C);
      break;
    case 16:
      Failed = FragmentStep(*Doc, Nodes, Texts, A, B, C);
      break;
    }
    FuzzCheck(Doc->Revision() >= Revision);
    if (Failed) FuzzCheck(Before.Unchanged(*Doc));
    FuzzCheckTree(*Doc, FirstNewId);
  }
  (void)THtmlDomDocument::Parse(Doc->ToHtml());
  return 0;
}
