#include "html/dom/FvHtml.EditorPlainText.h"

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorRoutines.h"

#include <memory>
#include <optional>

namespace {

struct TInsertion {
  THtmlDomDocument& Doc;
  const THtmlEditorCharacterStyle& Style;
  bool StyleApplied = false;
  THtmlNode* Caret = nullptr;
  int CaretOffset = 0;
};

// One piece of text over a range (or the collapsed caret); False when a step fails.
bool InsertPiece(TInsertion& AIns, THtmlNode* AStart, int AStartOffset, THtmlNode* AEnd, int AEndOffset,
                 const QString& APiece)
{
  THtmlDomDocument& Doc = AIns.Doc;
  const bool Collapsed = AStart == AEnd && AStartOffset == AEndOffset;
  // Only a placeholder's own U+00A0 is given up for the piece; other text in such a span stays.
  THtmlNode* Span = Collapsed && AStart->Kind == hnText && AStart->Text == QStringView(u"\u00A0")
                        ? FindPlaceholderSpan(AStart)
                        : nullptr;
  if (Collapsed && !APiece.isEmpty() && Span) {
    SetNodeText(Doc, AStart, APiece);
    DissolvePlaceholderSpans(AStart);
    Doc.MarkModified();
    AIns.Caret = AStart;
    AIns.CaretOffset = int(APiece.size());
  } else if (!Collapsed || !APiece.isEmpty()) {
    if (!ReplaceEditorRangeById(Doc, AStart->NodeId, AStartOffset, AEnd->NodeId, AEndOffset, APiece, AIns.Caret,
                                AIns.CaretOffset))
      return false;
  } else {
    AIns.Caret = AStart;
    AIns.CaretOffset = AStartOffset;
    return true;
  }
  THtmlNode* C = AIns.Caret;
  // The U+00A0 a paragraph break left for leading blanks becomes a space again once typed before.
  if (C && C->Kind == hnText && C->EditorLeadingSpace && AIns.CaretOffset < int(C->Text.size()) &&
      C->Text[AIns.CaretOffset] == QChar(0x00A0)) {
    QString T = C->Text;
    T[AIns.CaretOffset] = u' ';
    SetNodeText(Doc, C, T);
    C->EditorLeadingSpace = false;
  }
  if (!AIns.Style.IsEmpty() && !AIns.StyleApplied) {
    const int From = AIns.CaretOffset - int(APiece.size());
    if (From < 0 || !C) return false;
    THtmlNode *S = nullptr, *E = nullptr;
    int SO = 0, EO = 0;
    if (!ApplyCharacterStyleById(Doc, C->NodeId, From, C->NodeId, AIns.CaretOffset, AIns.Style, S, SO, E, EO) || !E)
      return false;
    AIns.Caret = E;
    AIns.CaretOffset = EO;
    AIns.StyleApplied = true;
  }
  return AIns.Caret != nullptr;
}

// The placeholder spans of the block the caret left go, unless the block would then have no
// content (an empty line keeps its placeholder so that it stays visible and editable) or
// the new caret stands inside it.
bool KeepsTextWithoutPlaceholders(THtmlNode* ABlock, const THtmlNode* ACaret)
{
  for (const THtmlNode* N = ACaret; N; N = N->Parent)
    if (N == ABlock) return false;
  return HasEditorContent(ABlock);
}

}  // namespace

QStringList SplitPlainTextLines(const QString& AText)
{
  QString T = AText;
  T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& C : T)
    if (C == u'\r' || C == QChar(0x2028) || C == QChar(0x2029)) C = u'\n';
  return T.split(u'\n');
}

bool ReplaceEditorRangeWithPlainTextById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                         uint64_t AEndNodeId, int AEndOffset, const QString& AReplacement,
                                         const THtmlEditorCharacterStyle& AStyle, THtmlNode*& ACaretNode,
                                         int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  uint64_t SId = 0, EId = 0;
  int SO = 0, EO = 0;
  if (!NormalizeEditorRangeById(ADoc, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, SId, SO, EId, EO))
    return false;
  THtmlNode* S = ADoc.FindNodeById(SId);
  THtmlNode* E = ADoc.FindNodeById(EId);
  if (!S || !E) return false;
  const QStringList Lines = SplitPlainTextLines(AReplacement);
  // Several steps (lines, or a piece and its style) are undone together when a later one fails;
  // one plain piece is all-or-nothing by itself and needs no copy of the tree.
  std::optional<THtmlEditRollback> Rollback;
  if (Lines.size() > 1 || !AStyle.IsEmpty()) Rollback.emplace(ADoc);
  auto Fail = [&] {
    if (Rollback) Rollback->Restore();
    ACaretNode = nullptr;
    ACaretOffset = 0;
    return false;
  };

  TInsertion Ins{ADoc, AStyle};
  if (!InsertPiece(Ins, S, SO, E, EO, Lines[0])) return Fail();
  for (qsizetype L = 1; L < Lines.size(); ++L) {
    if (!Ins.Caret) return Fail();
    THtmlNode* PlaceholderBlock = FindPlaceholderSpan(Ins.Caret) ? FindParagraphBlock(Ins.Caret) : nullptr;
    const uint64_t BlockId = PlaceholderBlock ? PlaceholderBlock->NodeId : 0;
    THtmlNode* Caret = nullptr;
    int Offset = 0;
    if (!InsertParagraphBreakById(ADoc, Ins.Caret->NodeId, Ins.CaretOffset, Ins.Caret->NodeId, Ins.CaretOffset, Caret,
                                  Offset) ||
        !Caret)
      return Fail();
    if (THtmlNode* B = BlockId ? ADoc.FindNodeById(BlockId) : nullptr; B && KeepsTextWithoutPlaceholders(B, Caret)) {
      ClearPlaceholderSpans(B);
      ADoc.MarkModified();
    }
    Ins.Caret = Caret;
    Ins.CaretOffset = Offset;
    if (!Lines[L].isEmpty() && !InsertPiece(Ins, Caret, Offset, Caret, Offset, Lines[L])) return Fail();
  }
  if (!Ins.Caret) return Fail();
  ACaretNode = Ins.Caret;
  ACaretOffset = Ins.CaretOffset;
  return true;
}
