// libFuzzer harness of the editor's elementary edits: the bytes up to the first NUL are parsed as
// a document, each following group of four bytes is one edit (range normalisation, range text
// replacement, attribute and text edits, placeholders, scaffold clean-up, rolled-back steps) on
// nodes and offsets the bytes pick. After every edit the tree must be whole (parent links, ids
// known to the index, new ids unique, revision never going back), and an edit that reports
// failure must have left the HTML and the revision as they were. Nothing may raise.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

std::vector<THtmlNode*> AllNodes(THtmlNode* ARoot)
{
  std::vector<THtmlNode*> Out;
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    Out.push_back(N);
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out;
}

void CheckTree(THtmlDomDocument& ADoc, uint64_t AFirstNewId)
{
  QSet<uint64_t> NewIds;
  for (THtmlNode* N : AllNodes(ADoc.Root())) {
    for (const auto& C : N->Children) Check(C && C->Parent == N);
    Check(N->NodeId != 0);
    const THtmlNode* Found = ADoc.FindNodeById(N->NodeId);
    Check(Found && Found->NodeId == N->NodeId);
    if (N->NodeId > AFirstNewId) {
      Check(!NewIds.contains(N->NodeId));
      NewIds.insert(N->NodeId);
    }
  }
}

const QStringView kNames[] = {u"title", u" ID ", u"data-omb-editor-placeholder", u"data-omb-editor-scaffold",
                              u"style", u"contenteditable", u"", u"data-omb-editor-tab"};
const QStringView kValues[] = {u"", u"1", u"x", u"false", u"color:transparent", u" 1 "};
const QStringView kTexts[] = {u"", u"a", u"\U0001F600", u"\u00A0", u"x y", u"\u200D", u"<b>&"};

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
    const std::vector<THtmlNode*> Nodes = AllNodes(Doc->Root());
    std::vector<THtmlNode*> Texts;
    for (THtmlNode* N : Nodes)
      if (N->Kind == hnText) Texts.push_back(N);
    THtmlNode* NodeA = Nodes[A % Nodes.size()];
    THtmlNode* NodeC = Nodes[C % Nodes.size()];
    auto Offset = [](const THtmlNode* N, uint8_t X) {
      const int Len = N->Kind == hnText ? int(N->Text.size()) : int(N->Children.size());
      return int(X % unsigned(Len + 3)) - 1;
    };
    const QString Before = Doc->ToHtml();
    const uint64_t Revision = Doc->Revision();
    bool Failed = false;
    switch (Op % 11) {
    case 0: {
      uint64_t S, E;
      int SO, EO;
      (void)NormalizeEditorRangeById(*Doc, NodeA->NodeId, Offset(NodeA, B), NodeC->NodeId, Offset(NodeC, B >> 4), S, SO,
                                     E, EO);
      Failed = true;  // never changes anything
      break;
    }
    case 1: {
      THtmlNode* S = Texts.empty() ? NodeA : Texts[A % Texts.size()];
      THtmlNode* E = Texts.empty() ? NodeC : Texts[C % Texts.size()];
      Failed = !ReplaceTextRangeById(*Doc, S->NodeId, Offset(S, B), E->NodeId, Offset(E, uint8_t(B * 7)),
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
    }
    Check(Doc->Revision() >= Revision);
    if (Failed) Check(Doc->Revision() == Revision && Doc->ToHtml() == Before);
    CheckTree(*Doc, FirstNewId);
  }
  (void)THtmlDomDocument::Parse(Doc->ToHtml());
  return 0;
}
