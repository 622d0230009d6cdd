// In-place updates of an editable viewport: the host changed its document and the viewport
// patches what it shows. A text replacement patches the runs of the layout model, flags the one
// paint item that holds them and runs the lifecycle, whose partial relayout lays out only that
// item again (a full build when it declines). A structural update (a split block, a changed
// table) lays the new document out into blocks, builds only the edited items and the tables
// (built again where they move to) and moves the rest. Edits whose result might differ from a
// load of the host's document (collapsed blanks, changed markup, moved margins) are declined; a
// false answer changes nothing and the host then loads in full.
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.FloatBands.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Offsets.h"
#include "html/scene/FvHtml.Scene.Placement.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TableItems.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr QChar kParagraphBreak = QChar(0x2029);
constexpr QChar kNoBreakSpace = QChar(0x00A0);

constexpr THtmlDocumentDirtyFlags kEditDirty =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));

QString BoolText(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

int32_t VisibleRunLength(const THtmlLayoutRun& ARun) { return int32_t(ARun.Text.size() - ARun.Text.count(kParagraphBreak)); }

// Where a run sits: a block's own runs (cell -1) or the runs of one of its cells.
struct TRunPlace {
  int32_t Block = -1;
  int32_t Cell = -1;
  int32_t Run = -1;
};

const QList<THtmlLayoutRun>* RunsOf(const QList<THtmlLayoutBlock>& ABlocks, int32_t ABlock, int32_t ACell)
{
  if (ABlock < 0 || ABlock >= ABlocks.size()) return nullptr;
  const THtmlLayoutBlock& B = ABlocks[ABlock];
  if (ACell < 0) return &B.Runs;
  if (ACell >= B.CellItems.size()) return nullptr;
  return &B.CellItems[ACell].Runs;
}

// The new layout's cells whose runs equal those the scene holds take the scene's lists: a cell
// signature names its runs by the list's address, so the cells a key left alone are found signed
// (and measured) as before rather than signed again. ANewIndex maps an old block to its new one.
template <class TNewIndex>
void ShareUnchangedCellRuns(const QList<THtmlLayoutBlock>& AOld, QList<THtmlLayoutBlock>& ANew, TNewIndex ANewIndex)
{
  for (int32_t B = 0; B < AOld.size(); ++B) {
    const int32_t NB = ANewIndex(B);
    if (AOld[B].CellItems.isEmpty() || NB < 0 || NB >= ANew.size() ||
        AOld[B].CellItems.size() != ANew[NB].CellItems.size())
      continue;
    const QList<THtmlLayoutCell>& Cells = AOld[B].CellItems;
    for (qsizetype C = 0; C < Cells.size(); ++C)
      if (!Cells[C].Runs.isEmpty() && Cells[C].Runs == std::as_const(ANew[NB].CellItems)[C].Runs)
        ANew[NB].CellItems[C].Runs = Cells[C].Runs;
  }
}

// The host's fragment is the text of the edited table in AHtml, laid out there into the rows
// ABlocks[AFirst, AFirst + ARows) and nothing else: then a layout of the fragment alone gives
// those rows, and only when this cannot be shown is it laid out. A node's id tells how many "<"
// precede its source; the fragment opens with the table's "<" and ends with its end tag, so
// the nodes inside it, the rows among them, come after that "<" and before the last. Its own
// comments could name other ids, fostered text could give a block beside the rows: a neighbour
// block (or one of its runs) of no id, or of one inside the fragment, leaves it to the layout.
bool FragmentIsTheTableOf(const QString& AFragment, const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks,
                          int32_t AFirst, int32_t ARows)
{
  constexpr QStringView kOpen = u"<table", kClose = u"</table>";
  if (ARows < 1 || AFirst < 0 || AFirst + ARows > ABlocks.size() || AFragment.size() <= kOpen.size() + kClose.size() ||
      !AFragment.startsWith(kOpen, Qt::CaseInsensitive) || !AFragment.endsWith(kClose, Qt::CaseInsensitive) ||
      !(AFragment[kOpen.size()] == u'>' || AFragment[kOpen.size()].isSpace()) || AFragment.contains(u"<!") ||
      AFragment.contains(u"<?"))
    return false;
  const qsizetype At = AHtml.indexOf(AFragment);
  if (At < 0) return false;
  const QStringView Before = QStringView(AHtml).first(At);
  const uint64_t Lead = uint64_t(std::count(Before.begin(), Before.end(), u'<'));
  const uint64_t Inner = uint64_t(std::count(AFragment.begin(), AFragment.end(), u'<'));
  // Ids are n × 8 + kind + 1, n the "<" before the node's source.
  const auto Inside = [&](uint64_t AId) { return AId != 0 && (AId - 1) / 8 > Lead && (AId - 1) / 8 < Lead + Inner; };
  for (int32_t B = AFirst; B < AFirst + ARows; ++B)
    if (ABlocks[B].Kind != mlbTableRow || !Inside(ABlocks[B].SourceNodeId)) return false;
  for (const int32_t B : {AFirst - 1, AFirst + ARows}) {
    if (B < 0 || B >= ABlocks.size()) continue;
    if (ABlocks[B].SourceNodeId == 0 || Inside(ABlocks[B].SourceNodeId)) return false;
    for (const THtmlLayoutRun& R : ABlocks[B].Runs)
      if (Inside(R.SourceNodeId)) return false;
  }
  return true;
}

bool IsCollapsible(QChar C) { return C == QLatin1Char(' ') || C == QLatin1Char('\t'); }

bool MaySplitRun(QChar C)
{
  const char16_t U = C.unicode();
  return C.isSurrogate() || (U >= 0x2000 && U <= 0x2BFF) || U == 0xFE0F || U == 0x20E3 || U == 0x3030 || U == 0x303D ||
         U == 0x3297 || U == 0x3299;
}

bool CollapsibleOnly(const QString& AText)
{
  return std::all_of(AText.begin(), AText.end(), IsCollapsible);
}

bool CollapsesWhitespace(const QString& AText)
{
  for (qsizetype I = 1; I < AText.size(); ++I)
    if (IsCollapsible(AText[I]) && IsCollapsible(AText[I - 1])) return true;
  return AText.contains(QLatin1Char('\t'));
}

// A run maps one to one onto its node's text, and AOffset lies inside it. A tab stop does not:
// the layout shows one tab for whatever text its span holds.
bool RunHoldsOffset(const THtmlLayoutRun& ARun, int32_t AOffset)
{
  return ARun.Kind == mlrText && !ARun.IsTabStop && VisibleRunLength(ARun) == ARun.SourceTextLength &&
         ARun.SourceTextOffset <= AOffset &&
         AOffset <= ARun.SourceTextOffset + ARun.SourceTextLength;
}

// Clears the edit state however the lifecycle run ends.
struct TEditStateGuard {
  THtmlViewerEditUpdateState& State;
  ~TEditStateGuard() { State = THtmlViewerEditUpdateState(); }
};

// Style rules that could match the placeholder's span (by its name, its attributes, a
// universal or pseudo-class selector) or reach it from an at-rule; a class or id selector
// cannot, as the span has neither. Conservative: any such selector declines.
bool StylesMayMatchPlaceholderSpan(const QString& AStyles)
{
  if (AStyles.contains(QLatin1String("/*"))) return true;
  int Depth = 0;
  QString Prelude;
  for (const QChar C : AStyles) {
    if (C == QLatin1Char('{')) {
      if (Depth == 0) {
        const QString P = Prelude.trimmed();
        if (P.startsWith(QLatin1Char('@')) || P.contains(QLatin1String("span"), Qt::CaseInsensitive) ||
            P.contains(QLatin1Char('*')) || P.contains(QLatin1Char('[')) || P.contains(QLatin1Char(':')))
          return true;
      }
      ++Depth;
      Prelude.clear();
    } else if (C == QLatin1Char('}')) {
      if (--Depth < 0) return true;
      Prelude.clear();
    } else if (Depth == 0) {
      Prelude += C;
    }
  }
  return Depth != 0 || Prelude.contains(QLatin1Char('@'));
}

// Text typed into a placeholder whose span ends the document's nodes: the host's document is the
// old one with the span's markup, "<span ...>...</span>" holding its text alone, replaced by the
// text, right after a "<p>" or "<td>" start tag (so the text is the first node of that new
// element) and followed by end tags and empty cells only. Node ids count the "<" before a node's
// source: every node before keeps its id, only empty cells follow, and the text takes the id a
// load gives it (AId). The text then lays out as the placeholder's run did but for what the span
// itself set: its mark and its style, which is only its transparent colour where no rule matches
// it. Declined where anything in the document sets a colour, a background or a bidi level, or
// where a link or button colours text: the text then has the cell's own colour.
//
// Markup may also follow the table once it is closed: its text is the same in both documents and
// its nodes lose the span's two "<" before them, so each keeps its kind and moves down by one
// shift (AFollowShift, 0 where nothing follows). The rules checked here cannot match the span,
// and what follows is no sibling or child of it: it lays out as before.
bool PlaceholderDissolvesAtDocumentEnd(const QString& AOld, const QString& ANew, const QString& AText, uint64_t AOldId,
                                       const QString& AStyles, uint64_t& AId, uint64_t& AFollowShift)
{
  AId = 0;
  AFollowShift = 0;
  if (AText.isEmpty() || std::any_of(AText.begin(), AText.end(), [](QChar C) {
        return C == QLatin1Char('<') || C == QLatin1Char('>') || C == QLatin1Char('&') || C.isSpace() ||
               C == kNoBreakSpace || C.unicode() < 0x20;
      }))
    return false;
  const qsizetype N = std::min(AOld.size(), ANew.size());
  qsizetype L = 0;
  while (L < N && AOld[L] == ANew[L]) ++L;
  if (L + AText.size() > ANew.size() || QStringView(ANew).mid(L, AText.size()) != AText) return false;
  const QStringView Post = QStringView(ANew).mid(L + AText.size());
  if (AOld.size() < L + Post.size() || !QStringView(AOld).endsWith(Post)) return false;
  const QStringView Span = QStringView(AOld).mid(L, AOld.size() - L - Post.size());
  if (!Span.startsWith(u"<span ") || !Span.endsWith(u"</span>") || Span.count(QLatin1Char('<')) != 2 ||
      !Span.contains(u"data-omb-editor-placeholder"))
    return false;
  const QStringView Pre = QStringView(ANew).left(L);
  static const QStringView kCellEnds[] = {u"</td>", u"</th>", u"</tr>", u"</tbody>", u"</thead>", u"</tfoot>",
                                          u"</table>", u"</body>", u"</html>"};
  QStringView Rest = Post;
  bool TableClosed = false, Follows = false;
  // The element the text opens is closed first (the current node once the span is gone).
  if (Pre.endsWith(u"<p>")) {
    if (!Rest.startsWith(u"</p>")) return false;
    Rest = Rest.mid(4);
  } else if (!Pre.endsWith(u"<td>") && !Pre.endsWith(u"<th>")) {
    return false;
  }
  // Stray or not, these end tags make no node; an empty cell makes one that no layout block
  // names (a cell keeps no node id, and it has no runs), so its new number changes nothing shown.
  while (!Rest.isEmpty()) {
    if (Rest.startsWith(u"<td></td>") || Rest.startsWith(u"<th></th>")) {
      Rest = Rest.mid(9);
      continue;
    }
    const auto It = std::find_if(std::begin(kCellEnds), std::end(kCellEnds),
                                 [&Rest](QStringView E) { return Rest.startsWith(E); });
    if (It == std::end(kCellEnds)) {
      if (!TableClosed) return false;
      Follows = true;
      break;
    }
    TableClosed = TableClosed || *It == u"</table>";
    Rest = Rest.mid(It->size());
  }
  for (const char* T : {"color", "background", "bidi", "<a", "<button", "<link", "<font", "<span"})
    if (ANew.contains(QLatin1String(T), Qt::CaseInsensitive)) return false;
  if (StylesMayMatchPlaceholderSpan(AStyles)) return false;
  const size_t Before = size_t(Pre.count(QLatin1Char('<')));
  // The placeholder's text followed the span's start tag.
  if (AOldId != HtmlNodeIdAfter(Before + 1, hnText)) return false;
  AId = HtmlNodeIdAfter(Before, hnText);
  if (Follows) AFollowShift = HtmlNodeIdAfter(2, hnText) - HtmlNodeIdAfter(0, hnText);
  return true;
}

}  // namespace

bool THtmlViewerViewport::TryApplyEditableTextReplacement(const THtmlTextSourceRange& ARange,
                                                          const QString& AReplacement, const QString& AUpdatedHtml,
                                                          bool ANormalizeLeadingSplitSpace)
{
  if (ARange.StartNodeId == 0 || ARange.EndNodeId == 0 || ARange.StartTextOffset < 0) return false;
  if (FScene.Blocks.isEmpty() || FScene.Items.isEmpty() || FScene.LayoutFragments.isEmpty()) return false;
  const bool OneNode = ARange.StartNodeId == ARange.EndNodeId;
  // An edit across nodes may join them: the logical text node list is rebuilt on demand.
  if (!OneNode) {
    FSelectionState.LogicalTextNodeIdsValid = false;
    FSelectionState.LogicalTextNodeIds.clear();
  }
  QElapsedTimer Watch;
  Watch.start();

  // Locate both ends: the cached place of the last edit, else a scan of every run.
  TRunPlace Start, End;
  int StartMatches = 0, EndMatches = 0;
  if (OneNode && FEditableTextCachedNodeId == ARange.StartNodeId && FEditableTextCachedRunIndex >= 0) {
    const QList<THtmlLayoutRun>* Runs = RunsOf(FScene.Blocks, FEditableTextCachedBlockIndex, FEditableTextCachedCellIndex);
    if (Runs && FEditableTextCachedRunIndex < Runs->size() &&
        (*Runs)[FEditableTextCachedRunIndex].SourceNodeId == ARange.StartNodeId) {
      Start = End = TRunPlace{FEditableTextCachedBlockIndex, FEditableTextCachedCellIndex, FEditableTextCachedRunIndex};
      StartMatches = EndMatches = 1;
    }
  }
  if (StartMatches == 0) {
    for (int32_t B = 0; B < FScene.Blocks.size(); ++B) {
      const THtmlLayoutBlock& Block = FScene.Blocks[B];
      for (int32_t C = -1; C < Block.CellItems.size(); ++C) {
        const QList<THtmlLayoutRun>& Runs = C < 0 ? Block.Runs : Block.CellItems[C].Runs;
        for (int32_t R = 0; R < Runs.size(); ++R) {
          if (Runs[R].SourceNodeId == ARange.StartNodeId) {
            ++StartMatches;
            Start = TRunPlace{B, C, R};
          }
          if (Runs[R].SourceNodeId == ARange.EndNodeId) {
            ++EndMatches;
            End = TRunPlace{B, C, R};
          }
        }
      }
    }
  }
  if (StartMatches != 1 || EndMatches != 1 || Start.Block != End.Block || Start.Cell != End.Cell || End.Run < Start.Run)
    return false;
  if (OneNode) {
    FEditableTextCachedNodeId = ARange.StartNodeId;
    FEditableTextCachedBlockIndex = Start.Block;
    FEditableTextCachedCellIndex = Start.Cell;
    FEditableTextCachedRunIndex = Start.Run;
  }

  const QList<THtmlLayoutRun>& Runs = *RunsOf(FScene.Blocks, Start.Block, Start.Cell);
  const THtmlLayoutRun& S = Runs[Start.Run];
  const THtmlLayoutRun& E = Runs[End.Run];
  if (!RunHoldsOffset(S, ARange.StartTextOffset) || !RunHoldsOffset(E, ARange.EndTextOffset)) return false;
  if (Start.Run == End.Run && ARange.EndTextOffset < ARange.StartTextOffset) return false;
  for (int32_t R = Start.Run + 1; R < End.Run; ++R)
    if (Runs[R].Kind != mlrText || Runs[R].IsTabStop || Runs[R].SourceNodeId == 0 ||
        VisibleRunLength(Runs[R]) != Runs[R].SourceTextLength)
      return false;

  // A cell laid out from markup of its own (a table inside it) shows that markup, which the runs
  // do not patch: a load of the host's document shows it.
  if (Start.Cell >= 0) {
    const THtmlLayoutCell& Cell = FScene.Blocks[Start.Block].CellItems[Start.Cell];
    if (!Cell.ContentHtml.trimmed().isEmpty() || !Cell.NestedHtml.trimmed().isEmpty()) return false;
  }
  // The one paint item of the block (or of the table holding the cell) and its root fragment.
  int32_t ItemIndex = -1, Qualifying = 0;
  for (int32_t I = 0; I < FScene.Items.size(); ++I) {
    const THtmlPaintItem& Item = FScene.Items[I];
    const bool Holds = Start.Cell < 0 ? Item.SourceBlockIndex == Start.Block && Item.SourceBlockCount == 1
                                      : (Item.Kind == mpiTableRow || Item.Kind == mpiTableGroup) &&
                                            Item.SourceBlockIndex <= Start.Block &&
                                            Start.Block <= Item.SourceBlockIndex + Item.SourceBlockCount - 1;
    if (!Holds) continue;
    ++Qualifying;
    ItemIndex = I;
  }
  if (Qualifying != 1 || ItemIndex >= FScene.ItemRootFragmentIndexes.size()) return false;
  const int32_t Root = FScene.ItemRootFragmentIndexes[ItemIndex];
  if (Root < 0 || Root >= FScene.LayoutFragments.size()) return false;
  const int64_t ScanMs = Watch.elapsed();

  // The new texts.
  const bool Placeholder = S.IsEditorPlaceholder && Start.Run == End.Run && OneNode &&
                           ARange.StartTextOffset == ARange.EndTextOffset && !AReplacement.isEmpty();
  // Text typed into a placeholder dissolves the placeholder element in the host's document, so
  // a load of the new document numbers the nodes from there on anew: given that document, its
  // blocks are laid out again as for a structural edit (the edited one built, the others given
  // the new numbers and moved); without it (the host supplies it later) the run takes the text.
  // In a cell whose placeholder ends the document, no node shown changes its id: the run takes
  // the text and the id, and the cell is laid out again as for typed text.
  // Markup after the table moves its nodes down by FollowShift: the items after it are then
  // plain blocks of text whose ids are all the layout holds of those nodes (no nested document
  // numbering its own, no inline box naming its element, no image or control, no table), and
  // the items before the table hold none of its blocks.
  uint64_t DissolvedId = 0, FollowShift = 0;
  const auto FollowersRenumberable = [&]() {
    for (int32_t I = 0; I < ItemIndex; ++I)
      if (FScene.Items[I].SourceBlockIndex < 0 ||
          FScene.Items[I].SourceBlockIndex + std::max(1, FScene.Items[I].SourceBlockCount) > Start.Block)
        return false;
    for (int32_t B = Start.Block + 1; B < FScene.Blocks.size(); ++B) {
      const THtmlLayoutBlock& K = FScene.Blocks[B];
      if (!K.NestedHtml.trimmed().isEmpty()) return false;
      for (const THtmlLayoutCell& C : K.CellItems)
        if (!C.Runs.isEmpty() || C.ImageSourceNodeId != 0 || !C.ContentHtml.trimmed().isEmpty() ||
            !C.NestedHtml.trimmed().isEmpty())
          return false;
      for (const THtmlLayoutRun& R : K.Runs)
        if (R.Kind != mlrText || !R.InlineBoxes.isEmpty()) return false;
    }
    for (int32_t I = ItemIndex + 1; I < FScene.Items.size(); ++I)
      if (FScene.Items[I].Kind == mpiTableRow || FScene.Items[I].Kind == mpiTableGroup ||
          !FScene.Items[I].NestedHtml.trimmed().isEmpty() ||
          !FScene.Items[I].CellItems.isEmpty())
        return false;
    return true;
  };
  if (Placeholder && !AUpdatedHtml.isEmpty()) {
    if (AReplacement.contains(QLatin1Char('\n')) || AReplacement.contains(QLatin1Char('\r'))) return false;
    if (Start.Cell < 0 || S.SourceTextOffset != 0 ||
        !PlaceholderDissolvesAtDocumentEnd(FScene.Html, AUpdatedHtml, AReplacement, S.SourceNodeId,
                                           FEmbeddedStylesText, DissolvedId, FollowShift) ||
        (FollowShift != 0 && !FollowersRenumberable())) {
      const TPlaceholderText Typed{Start.Block, Start.Cell, Start.Run, AReplacement};
      return TryApplyEditableStructuralChange(ARange, ARange, AUpdatedHtml, QString(), false, &Typed);
    }
  }
  int32_t P = 0, Q = 0;
  if (Placeholder) {
    Q = int32_t(S.Text.size());
  } else {
    P = ARange.StartTextOffset - S.SourceTextOffset;
    Q = ARange.EndTextOffset - (Start.Run == End.Run ? S.SourceTextOffset : E.SourceTextOffset);
  }
  if (P < 0 || P > S.Text.size() || Q < 0 || Q > (Start.Run == End.Run ? S : E).Text.size()) return false;
  const bool AppendsAtBlockEnd = OneNode && !Placeholder && Start.Cell < 0 && Start.Run == End.Run &&
                                 Start.Run == Runs.size() - 1 && P == Q && P == S.Text.size() && !AReplacement.isEmpty();
  QString NewStart, NewEnd;
  bool SplitSpaceNormalized = false;
  if (Start.Run == End.Run) {
    NewStart = S.Text.left(P) + AReplacement + S.Text.mid(Q);
    if (ANormalizeLeadingSplitSpace && P == 0 && Q == 0 && !AReplacement.isEmpty() &&
        AReplacement.size() < NewStart.size() && NewStart[AReplacement.size()] == kNoBreakSpace) {
      NewStart[AReplacement.size()] = QLatin1Char(' ');
      SplitSpaceNormalized = true;
    }
  } else {
    NewStart = S.Text.left(P) + AReplacement;
    NewEnd = E.Text.mid(Q);
  }
  if (AReplacement.contains(QLatin1Char('\n')) || AReplacement.contains(QLatin1Char('\r'))) return false;
  // Emoji and symbols may become runs of their own in a fresh layout.
  if (std::any_of(AReplacement.begin(), AReplacement.end(), MaySplitRun)) return false;
  // Text the layout would collapse no longer maps one to one onto its node: blanks side by side,
  // also across the neighbouring runs, and a blank that starts the block.
  if (!S.PreserveWhitespace && CollapsesWhitespace(NewStart)) return false;
  if (Start.Run != End.Run && !E.PreserveWhitespace && CollapsesWhitespace(NewEnd)) return false;
  {
    const QString& Last = Start.Run == End.Run ? NewStart : NewEnd;
    const bool LeadingBlank = !NewStart.isEmpty() && IsCollapsible(NewStart.front());
    const bool TrailingBlank = !Last.isEmpty() && IsCollapsible(Last.back());
    if (LeadingBlank && (Start.Run == 0 || Runs[Start.Run - 1].Text.isEmpty() ||
                         IsCollapsible(Runs[Start.Run - 1].Text.back()) || Runs[Start.Run - 1].Kind != mlrText))
      return false;
    if (TrailingBlank && End.Run + 1 < Runs.size() &&
        (Runs[End.Run + 1].Text.isEmpty() || IsCollapsible(Runs[End.Run + 1].Text.front())))
      return false;
  }
  // Text of collapsible blanks only lays out like no text at all.
  const bool AllEmpty = CollapsibleOnly(NewStart) && (Start.Run == End.Run || CollapsibleOnly(NewEnd));
  // The host's document must have changed by the text alone: markup it added or took away
  // (a placeholder dissolved, a character escaped) is laid out anew. Text that vanishes has its
  // blocks built from that document anyway, placeholder and all.
  if (!AUpdatedHtml.isEmpty() && !AllEmpty && DissolvedId == 0) {
    int64_t Removed = 0;
    if (Start.Run == End.Run) {
      Removed = Q - P;
    } else {
      Removed = S.Text.size() - P + Q;
      for (int32_t R = Start.Run + 1; R < End.Run; ++R) Removed += Runs[R].Text.size();
    }
    const int64_t Grown = int64_t(AUpdatedHtml.size()) - int64_t(FScene.Html.size());
    const int64_t Expected = int64_t(AReplacement.size()) - Removed;
    // The normalised non-breaking space may have stood in the old document as "&nbsp;".
    constexpr int64_t kEntityShrink = 5;
    if (Grown != Expected && !(SplitSpaceNormalized && Grown == Expected - kEntityShrink)) return false;
  }
  QElapsedTimer Prepare;
  Prepare.start();

  // The layout trims white space at a cell's edges off its runs; such text is laid out anew.
  if (Start.Cell >= 0) {
    const auto Blank = [](QChar C) { return C.isSpace(); };
    if ((Start.Run == 0 && !NewStart.isEmpty() && Blank(NewStart.front())) ||
        (End.Run == Runs.size() - 1 && Blank((Start.Run == End.Run ? NewStart : NewEnd).isEmpty()
                                                 ? QChar()
                                                 : (Start.Run == End.Run ? NewStart : NewEnd).back())))
      return false;
  }
  bool Rebuilt = false;
  QList<int32_t> Renumbered;
  if (AllEmpty) {
    // The edited text vanishes: the block may change its shape, so the blocks are laid out anew.
    if (AUpdatedHtml.isEmpty()) return false;
    const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(AUpdatedHtml, DocumentViewportWidth(), 0, QString());
    if (Blocks.size() != FScene.Blocks.size() || Start.Block >= Blocks.size()) return false;
    for (qsizetype B = 0; B < Blocks.size(); ++B)
      if (Blocks[B].Kind != FScene.Blocks[B].Kind) return false;
    FScene.Blocks = Blocks;
    Rebuilt = true;
  } else {
    THtmlLayoutBlock& Block = FScene.Blocks[Start.Block];
    QList<THtmlLayoutRun>& Patched = Start.Cell < 0 ? Block.Runs : Block.CellItems[Start.Cell].Runs;
    THtmlLayoutRun& SR = Patched[Start.Run];
    SR.Text = NewStart;
    SR.SourceTextLength = VisibleRunLength(SR);
    if (Placeholder) {
      SR.IsEditorPlaceholder = false;
      SR.FontColor = Start.Cell < 0 ? Block.FontColor : Block.CellItems[Start.Cell].FontColor;
      if (DissolvedId != 0) SR.SourceNodeId = DissolvedId;
    }
    if (FollowShift != 0) {
      // Every node numbered after the placeholder's text lies after the table.
      const uint64_t After = ARange.StartNodeId;
      const auto Move = [&](uint64_t& AId) {
        if (AId > After) AId -= FollowShift;
      };
      for (int32_t B = Start.Block + 1; B < FScene.Blocks.size(); ++B) {
        THtmlLayoutBlock& K = FScene.Blocks[B];
        Move(K.SourceNodeId);
        for (THtmlLayoutRun& R : K.Runs) Move(R.SourceNodeId);
      }
      for (int32_t I = ItemIndex + 1; I < FScene.Items.size(); ++I) {
        THtmlPaintItem& Item = FScene.Items[I];
        Move(Item.SourceNodeId);
        for (THtmlTextLayoutToken& T : Item.TextTokens) Move(T.SourceNodeId);
        Renumbered.append(I);
      }
      for (auto& T : FSelectionState.Tokens) Move(T.SourceNodeId);
      FSelectionState.LogicalTextNodeIdsValid = false;
      FSelectionState.LogicalTextNodeIds.clear();
    }
    for (int32_t R = Start.Run + 1; R < End.Run; ++R) {
      Patched[R].Text.clear();
      Patched[R].SourceTextLength = 0;
    }
    if (End.Run != Start.Run) {
      Patched[End.Run].Text = NewEnd;
      Patched[End.Run].SourceTextLength = VisibleRunLength(Patched[End.Run]);
    }
    if (Start.Cell >= 0) {
      THtmlLayoutCell& Cell = Block.CellItems[Start.Cell];
      QString Text;
      for (const THtmlLayoutRun& Run : Cell.Runs)
        if (Run.Kind == mlrText) Text += Run.Text;
      Cell.Text = Text.trimmed();
      if (Start.Cell < Block.Cells.size()) Block.Cells[Start.Cell] = Cell.Text;
    }
  }
  // The arrays are the viewport's own from here on (shared copies of caches detach on write).
  FEditableSceneDetached = true;
  if (!AUpdatedHtml.isEmpty()) FScene.Html = AUpdatedHtml;
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  const int64_t PrepareMs = Prepare.elapsed();

  FEditUpdate.TextUpdateActive = true;
  FEditUpdate.AuthoritativeBlockUpdateActive = Rebuilt || Placeholder;
  FEditUpdate.AppendsAtBlockEnd = AppendsAtBlockEnd && !Rebuilt;
  FEditUpdate.CellBlock = Start.Cell >= 0 && !Rebuilt ? Start.Block : -1;
  FEditUpdate.Range = ARange;
  FEditUpdate.Replacement = AReplacement;
  FEditUpdate.Renumbered = Renumbered;
  QElapsedTimer Lifecycle;
  Lifecycle.start();
  {
    const TEditStateGuard Guard{FEditUpdate};
    // The repaint asks for the changed part only, also when the lifecycle raises.
    FEditDamage = TEditDamage{};
    FEditDamage.Collecting = true;
    struct TDamageFlush {
      THtmlViewerViewport* V;
      ~TDamageFlush() { V->FlushEditDamage(); }
    } Flush{this};
    EnsureFragmentDirtyFlags(FScene);
    if (Rebuilt) {
      for (const int32_t R : FScene.ItemRootFragmentIndexes)
        if (R >= 0 && R < FScene.DirtyFragmentFlags.size())
          FScene.DirtyFragmentFlags[R] = THtmlDocumentDirtyFlags(FScene.DirtyFragmentFlags[R] | kEditDirty);
    } else {
      FScene.DirtyFragmentFlags[Root] = THtmlDocumentDirtyFlags(FScene.DirtyFragmentFlags[Root] | kEditDirty);
    }
    AddDocumentDirtyFlags(kEditDirty);
    FLastLoadTrace.clear();
    RunDocumentLifecycle(false);
    FLastLoadTrace = QStringLiteral("editable-text scan=%1ms prepare=%2ms lifecycle=%3ms partial=%4 snapshot=%5 %6")
                         .arg(ScanMs)
                         .arg(PrepareMs)
                         .arg(Lifecycle.elapsed())
                         .arg(BoolText(FLastLayoutUsedPartialUpdate))
                         .arg(AUpdatedHtml.isEmpty() ? QStringLiteral("deferred") : QStringLiteral("current"))
                         .arg(FLastLoadTrace);
  }
  return true;
}

// ---- Structural updates ----

namespace {

// The item of a block the whole-document layout gave again with the same runs: its node ids
// become the new block's, run by run. False when the runs differ or a node id has no run.
bool RebindRetainedItem(const THtmlLayoutBlock& AOld, const THtmlLayoutBlock& ANew, int32_t AIndex, THtmlPaintItem& AItem)
{
  if (AOld.Runs.size() != ANew.Runs.size() || !AItem.CellItems.isEmpty() || !AItem.Cells.isEmpty() ||
      !AItem.CellRects.isEmpty() || !AItem.TableRowRects.isEmpty())
    return false;
  // A list item renumbered or moved to another level draws differently with the same runs.
  if (AOld.ListMarkerText != ANew.ListMarkerText || AOld.Level != ANew.Level) return false;
  QHash<uint64_t, uint64_t> Ids;
  for (qsizetype R = 0; R < AOld.Runs.size(); ++R) {
    const THtmlLayoutRun& A = AOld.Runs[R];
    const THtmlLayoutRun& B = ANew.Runs[R];
    if (A.Kind != B.Kind || A.Text != B.Text || A.SourceTextOffset != B.SourceTextOffset ||
        A.SourceTextLength != B.SourceTextLength)
      return false;
    if (A.SourceNodeId != 0) Ids.insert(A.SourceNodeId, B.SourceNodeId);
  }
  const auto Map = [&Ids](uint64_t& AId) {
    if (AId == 0) return true;
    const auto It = Ids.constFind(AId);
    if (It == Ids.constEnd()) return false;
    AId = *It;
    return true;
  };
  for (THtmlTextLayoutToken& T : AItem.TextTokens)
    if (!Map(T.SourceNodeId)) return false;
  if (!Map(AItem.SourceNodeId)) return false;
  AItem.SourceBlockIndex = AIndex;
  AItem.PaintOrder = AIndex;
  return true;
}

// Style rules that match by an element's place among its siblings (or by what it contains)
// can restyle a kept block when a block is added beside it; without them a kept block whose
// runs, level and marker stay keeps its computed style. Conservative: any such token declines.
bool StylesIndependentOfSiblings(const QString& AStyles)
{
  static const char* const kOrderTokens[] = {"+",       "~",      ":nth-", ":first", ":last", ":only",
                                             ":empty",  ":not(",  ":has(", ":is(",   ":where(", "@"};
  for (const char* T : kOrderTokens)
    if (AStyles.contains(QLatin1String(T), Qt::CaseInsensitive)) return false;
  return true;
}

// Text typed into a placeholder at the end of its block or cell takes the placeholder's element
// out of the document. No other element changes its place: it had no element after it, so what
// rules could see of it is only what ends a parent's children (":last", ":only", ":nth-last")
// or what a parent holds (":has", ":empty"); other rules match the kept blocks as before.
// Imported sheets are not seen here.
bool StylesIndependentOfPlaceholder(const QString& AStyles)
{
  static const char* const kEndTokens[] = {":last", ":only", ":nth-last", ":has(", ":empty", "@import"};
  for (const char* T : kEndTokens)
    if (AStyles.contains(QLatin1String(T), Qt::CaseInsensitive)) return false;
  return true;
}

bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

// The caret after text typed into a placeholder, in the numbering of ABlocks (laid out from the
// host's document, as many blocks as before): the end of the run at the placeholder's place,
// which holds exactly that text.
bool CaretAfterPlaceholderText(const QList<THtmlLayoutBlock>& ABlocks, int32_t ABlock, int32_t ACell, int32_t ARun,
                               const QString& AText, THtmlTextSourceRange& ACaret)
{
  const QList<THtmlLayoutRun>* Runs = RunsOf(ABlocks, ABlock, ACell);
  if (!Runs || ARun < 0 || ARun >= Runs->size()) return false;
  const THtmlLayoutRun& R = (*Runs)[ARun];
  if (R.Kind != mlrText || R.SourceNodeId == 0 || R.IsEditorPlaceholder || R.Text != AText ||
      R.SourceTextOffset != 0 || R.SourceTextLength != AText.size())
    return false;
  ACaret = THtmlTextSourceRange{R.SourceNodeId, int32_t(AText.size()), R.SourceNodeId, int32_t(AText.size())};
  return true;
}

}  // namespace

bool THtmlViewerViewport::TryApplyEditableStructuralUpdate(const THtmlTextSourceRange& ARange,
                                                           const THtmlTextSourceRange& ACaretRange,
                                                           const QString& AUpdatedHtml)
{
  return TryApplyEditableStructuralChange(ARange, ACaretRange, AUpdatedHtml, QString(), false);
}

bool THtmlViewerViewport::EditableStylesAllowStructuralUpdate(bool AFragmentMode,
                                                               const TPlaceholderText* APlaceholder) const
{
  if (FEmbeddedStylesText.trimmed().isEmpty()) return true;
  if (APlaceholder) {
    // The placeholder must end its block or cell: no element after it that a rule could match.
    const QList<THtmlLayoutRun>* Runs = RunsOf(FScene.Blocks, APlaceholder->Block, APlaceholder->Cell);
    if (Runs && APlaceholder->Run == Runs->size() - 1 && StylesIndependentOfPlaceholder(FEmbeddedStylesText))
      return true;
  }
  return (AFragmentMode || APlaceholder) && StylesIndependentOfSiblings(FEmbeddedStylesText);
}

bool THtmlViewerViewport::TryApplyEditableStructuralChange(const THtmlTextSourceRange& ARange,
                                                           const THtmlTextSourceRange& ACaretRange,
                                                           const QString& AUpdatedHtml, const QString& AFragmentHtml,
                                                           bool AFragmentMode, const TPlaceholderText* APlaceholder)
{
  // Text in a placeholder's place adds no block: styles that match by siblings are as safe as
  // for a fragment.
  if (!FEditable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId ||
      ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 ||
      AUpdatedHtml.trimmed().isEmpty() || !EditableStylesAllowStructuralUpdate(AFragmentMode, APlaceholder) ||
      (AFragmentMode && AFragmentHtml.trimmed().isEmpty()) || FScene.Blocks.isEmpty())
    // A fragment is tried as a table first: its state check names why nothing was tried.
    return AFragmentMode && TryApplyEditableTableStructure(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, true);
  // The edited block: the one block whose own runs hold the node.
  int32_t EditedBlock = -1, Matches = 0;
  for (int32_t B = 0; B < FScene.Blocks.size(); ++B)
    for (const THtmlLayoutRun& R : FScene.Blocks[B].Runs)
      if (R.SourceNodeId == ARange.StartNodeId) {
        ++Matches;
        EditedBlock = B;
      }
  // A node inside a table cell: the table-structure update.
  if (Matches == 0)
    return TryApplyEditableTableStructure(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, AFragmentMode, APlaceholder);
  if (Matches != 1) return false;
  // Every block belongs to one item, in order: one block each, or a table's rows.
  const int32_t b = EditedBlock;
  int32_t Next = 0, bi = -1;
  for (int32_t I = 0; I < FScene.Items.size(); ++I) {
    const THtmlPaintItem& Item = FScene.Items[I];
    if (Item.SourceBlockIndex != Next || Item.SourceBlockCount < 1 ||
        (Item.SourceBlockCount != 1 && !IsTableItem(Item)))
      return false;
    if (Next == b) bi = I;
    Next += Item.SourceBlockCount;
  }
  if (Next != FScene.Blocks.size() || bi < 0 || FScene.Items[bi].SourceBlockCount != 1) return false;
  const THtmlLayoutBlock& Old = FScene.Blocks[b];
  const THtmlPaintItem& OldItem = FScene.Items[bi];
  if (OldItem.Kind != mpiText || Old.FloatKind != mfNone || IsAbsolutelyPositioned(Old) ||
      !Old.NestedHtml.trimmed().isEmpty() || !Old.CellItems.isEmpty())
    return false;
  // A folded positioned box's colour spans its blocks: the full build sizes it again.
  for (const THtmlLayoutBlock& B : FScene.Blocks)
    if (B.FloatKind != mfNone || IsAbsolutelyPositioned(B) || B.Kind == mlbContainer || B.FoldedBoxBlocks > 0) return false;

  QElapsedTimer Stage;
  Stage.start();
  const float Width = DocumentViewportWidth();
  QList<THtmlLayoutBlock> Combined;
  {
    const THtmlLayoutCellMemoScope Memo(&FCellMemo, true);
    Combined = BuildHtmlLayout(AUpdatedHtml, Width, 0, QString());
  }
  const int64_t FragmentLayoutMs = Stage.restart();
  const int32_t Delta = int32_t(Combined.size() - FScene.Blocks.size());
  if (Delta < 0 || Delta > 1 || b + Delta >= Combined.size()) return false;
  THtmlTextSourceRange Caret = ACaretRange;
  if (APlaceholder && (Delta != 0 || APlaceholder->Block != b || APlaceholder->Cell >= 0 ||
                       !CaretAfterPlaceholderText(Combined, b, -1, APlaceholder->Run, APlaceholder->Text, Caret)))
    return false;
  // Every other block keeps its kind; the edited one becomes one or two of its own kind.
  for (int32_t I = 0; I < FScene.Blocks.size(); ++I) {
    const int32_t J = I < b ? I : I + Delta;
    if (I != b && FScene.Blocks[I].Kind != Combined[J].Kind) return false;
  }
  for (int32_t K = 0; K <= Delta; ++K)
    if (Combined[b + K].Kind != Old.Kind) return false;
  ShareUnchangedCellRuns(FScene.Blocks, Combined, [&](int32_t AOld) { return AOld < b ? AOld : AOld + Delta; });
  // The host's fragment must hold the blocks the edited one became.
  if (AFragmentMode && BuildHtmlLayout(AFragmentHtml, Width, 0, FEmbeddedStylesText).size() != Delta + 1) return false;

  const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(Combined, Width);
  const int64_t KernelMs = Stage.restart();

  // The edited blocks are built where the scene flow puts them: the first at the old item's
  // top, the second after it.
  QList<THtmlPaintItem> Edited;
  float Y = float(OldItem.Rect.top());
  const THtmlTextFlowExclusions NoExclusions;
  {
    THtmlImageNaturalSizes Sizes;
    const int64_t Revision = CollectImageRevision(&Sizes);
    const THtmlThreadImageScope ImageScope(&Sizes, true, Revision, &FImageState);
    const THtmlNestingContextScope Context(FEmbeddedStylesText, Width, this);
    for (int32_t K = 0; K <= Delta; ++K) {
      const int32_t J = b + K;
      THtmlLayoutBlock B = Combined[J];
      if (B.PositionKind != mpStatic || BlockNeedsFloatFreeBand(B) || IsEmptyCollapsibleBlock(B)) return false;
      ResolveBlockPaddingPercents(B, std::max(0.0f, Width));
      QRectF R, RC;
      if (!TryGetBlockFragmentRects(Kernel, J, R, RC)) return false;
      if (K > 0) {
        // The margin between the two as the scene flow collapses it.
        const THtmlLayoutBlock& Above = Combined[J - 1];
        float Pending = Above.MarginBottom;
        if (B.LeadingFlowMargin > 0) Pending = CollapseMargins(Pending, B.LeadingFlowMargin);
        const bool Collapse = CollapsesWithSiblings(B) && !B.MarginTopHoldsChrome && CollapsesWithSiblings(Above) &&
                              !Above.MarginBottomHoldsChrome;
        const float Gap = Collapse ? std::max(Pending, B.MarginTop) : Pending + B.MarginTop;
        Y = float(Edited.last().Rect.bottom()) + Gap;
      }
      float X = 0, W = 0, CW = 0;
      ResolveBlockInlinePlacement(B, 0, Width, Kernel, J, X, W, CW);
      THtmlPaintItem Item;
      BuildTextPaintItem(Item, B, X, Y, W, NoExclusions);
      if (Item.TextTokens.empty()) return false;
      for (const THtmlTextLayoutToken& T : Item.TextTokens)
        if (T.Kind == mlrFormControl || T.FormControlKind != hfckNone) return false;
      Item.SourceBlockIndex = J;
      Item.SourceBlockCount = 1;
      Item.PaintOrder = bi + K;
      Edited.append(std::move(Item));
    }
  }
  const int64_t EditedMs = Stage.restart();

  // The other items: those before stay, those after move by the edited blocks' growth; a
  // table is built again where it moves to.
  const double Dy = Edited.last().Rect.bottom() - OldItem.Rect.bottom();
  QList<THtmlPaintItem> Items;
  Items.reserve(FScene.Items.size() + Delta);
  int32_t Kept = bi;
  for (int32_t I = 0; I < FScene.Items.size(); ++I) {
    if (I == bi) {
      for (THtmlPaintItem& E : Edited) Items.append(std::move(E));
      continue;
    }
    const int32_t OB = FScene.Items[I].SourceBlockIndex;
    const int32_t J = OB < b ? OB : OB + Delta;
    const int32_t Order = int32_t(Items.size());
    if (IsTableItem(FScene.Items[I])) {
      THtmlPaintItem Moved;
      if (!RebuildRetainedTable(FScene.Items[I], J, I > bi ? Dy : 0, Combined, Kernel, Moved)) return false;
      Moved.PaintOrder = Order;
      Items.append(std::move(Moved));
      Kept = std::min(Kept, I);
      continue;
    }
    THtmlPaintItem Item = FScene.Items[I];
    if (!RebindRetainedItem(FScene.Blocks[OB], Combined[J], J, Item)) return false;
    Item.PaintOrder = Order;
    QRectF A, AC, B, BC;
    if (!TryGetBlockFragmentRects(FScene.LayoutKernel, OB, A, AC) || !TryGetBlockFragmentRects(Kernel, J, B, BC) ||
        std::fabs(A.width() - B.width()) > 0.5 || std::fabs(A.height() - B.height()) > 0.5 ||
        std::fabs(A.left() - B.left()) > 0.01)
      return false;
    if (I > bi) TranslateSceneGeometry(Item, 0, float(Dy));
    Items.append(std::move(Item));
  }
  const int64_t RetainedMs = Stage.restart();

  FLastSceneItemsMs = FragmentLayoutMs + KernelMs + EditedMs + RetainedMs;
  const QString Trace = QStringLiteral(
                            "editable-structure blocks=%1 delta=%2 fragment=%8 snapshot=current items=%3 "
                            "fragment_layout=%4ms kernel=%5ms retained=%6ms edited=%7ms")
                            .arg(Combined.size())
                            .arg(Delta)
                            .arg(FLastSceneItemsMs)
                            .arg(FragmentLayoutMs)
                            .arg(KernelMs)
                            .arg(RetainedMs)
                            .arg(EditedMs)
                            .arg(BoolText(AFragmentMode));
  // A split block lays out its text on at least as many lines as before, beside one more block;
  // text in a placeholder's place takes at least its line.
  const bool Grows = Delta == 1 || APlaceholder;
  return CommitEditableStructure(Combined, Kernel, std::move(Items), Kept, Dy, AUpdatedHtml, Caret, Trace, Grows);
}

bool THtmlViewerViewport::CommitEditableStructure(const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel,
                                                  QList<THtmlPaintItem> AItems, int32_t AKeptItems, double ADy,
                                                  const QString& AHtml, const THtmlTextSourceRange& ACaretRange,
                                                  const QString& ATrace, bool AGrows, int32_t ATableItem,
                                                  const THtmlPaintItem* AOldTable, uint64_t AFollowIdShift)
{
  const bool TokensWereValid = FSelectionTokensValid;
  // The items before the edit keep their node ids and so their signatures.
  KeepSignaturesOfUnchangedItems(FScene, {});
  FScene.ReusedRootSignatures = FScene.ReusedRootSignatures.mid(0, AKeptItems);
  FScene.ReusedTokenSignatures = FScene.ReusedTokenSignatures.mid(0, AKeptItems);
  // A table key patches the paint structures built before: the kernel and the table as they were.
  const bool TableKey = ATableItem >= 0 && ATableItem < FScene.Items.size() && AItems.size() == FScene.Items.size() &&
                        AKeptItems >= 0 && AKeptItems <= ATableItem;
  const THtmlLayoutKernel OldKernel = TableKey ? FScene.LayoutKernel : THtmlLayoutKernel();
  const THtmlPaintItem OldTableLayers = TableKey ? FScene.Items[ATableItem] : THtmlPaintItem();
  FScene.Html = AHtml;
  FScene.Blocks = ABlocks;
  FScene.LayoutKernel = AKernel;
  FScene.Items = std::move(AItems);
  SetListItemBounds(FScene.Items, FScene.Blocks);
  ++FDocumentGeneration;
  ++FImageSceneWarmGeneration;
  FLastLayoutUsedPartialUpdate = true;
  FLastPartialLayoutRejectReason.clear();
  FEditableSceneDetached = true;
  // An edited table (the only one, everything else keeping its nodes) splices the tokens of its
  // changed cells; otherwise the list is built again on demand.
  QList<THtmlPaintItem> OldTable;
  if (AOldTable) OldTable.append(*AOldTable);
  // The tokens after the table, counted from the end: where its tokens end is known only from
  // the cell starts kept with the list.
  qsizetype Following = 0;
  if (TokensWereValid && AFollowIdShift != 0) {
    const auto It = FSelectionState.CellTokenStarts.find(ATableItem);
    Following = It == FSelectionState.CellTokenStarts.end() || It->second.empty()
                    ? -1
                    : qsizetype(FSelectionState.Tokens.size()) - It->second.back();
  }
  bool Patched = TokensWereValid && AOldTable && Following >= 0 && PatchSelectionTokens({ATableItem}, OldTable, ADy) &&
                 Following <= qsizetype(FSelectionState.Tokens.size());
  if (Patched && AFollowIdShift != 0)
    for (auto It = FSelectionState.Tokens.end() - Following; It != FSelectionState.Tokens.end(); ++It)
      if (It->SourceNodeId != 0) It->SourceNodeId += AFollowIdShift;
  if (!Patched) InvalidateSelectionTokens();
  FSelectionState.LogicalTextNodeIdsValid = false;
  FSelectionState.LogicalTextNodeIds.clear();
  QElapsedTimer Step;
  Step.start();
  FLastPrepareItemsMs = 0;
  if (!TableKey || !PatchTableKeyPaintLayers(OldKernel, OldTableLayers, ATableItem, AKeptItems))
    BuildPaintLayers(FScene, false);
  FLastBuildPaintLayersMs = Step.elapsed();
  FLastPrePaintMs = FLastPrepareItemsMs + FLastBuildPaintLayersMs;

  const float Width = DocumentViewportWidth();
  FSceneContentHeight += float(ADy);
  for (const THtmlPaintItem& Item : FScene.Items)
    if (std::isfinite(Item.Rect.bottom())) FSceneContentHeight = std::max(FSceneContentHeight, float(Item.Rect.bottom()));
  SetCanvasSize(Width, EditableContentHeight(ExtendContentHeight(FSceneContentHeight, FScene.Items, this)));
  // The document and its image hints stay, as after a text edit: its preloads go on (a reset
  // would cancel them and leave them neither queued nor done).
  ::ResetDocumentLifecycle(FScene);
  SetPhase(hdlpComplete);
  SettleScrollBarStripAfterEdit(AGrows);
  FLastLoadTrace = ATrace + QStringLiteral(" layers=%1").arg(FLastBuildPaintLayersMs);
  RepaintCanvas();
  return SetSelectionSourceRange(ACaretRange);
}

bool THtmlViewerViewport::PatchTableKeyPaintLayers(const THtmlLayoutKernel& AOldKernel, const THtmlPaintItem& AOldTable,
                                                   int32_t ATableItem, int32_t AKeptItems)
{
  // The items from the first one built again on are remade (the table's other rows kept where
  // their children are made as before), those after the table moved; the earlier ones stand.
  QList<int32_t> Changed, Moved;
  for (int32_t I = AKeptItems; I < FScene.Items.size(); ++I) (I > ATableItem ? Moved : Changed).append(I);
  QList<std::pair<int32_t, int32_t>> RowOnly;
  if (const int32_t Row = OnlyChangedTableRow(AOldTable, FScene.Items[ATableItem]); Row >= -1)
    RowOnly.append({ATableItem, std::max(Row, 0)});
  ClearFragmentDirtyFlags(FScene);
  ClearDerivedDirtyFlags(FScene);
  if (!TryPatchPaintLayers(FScene, AOldKernel, Changed, Moved, kHtmlPaintPatchLargeUpdateItems, RowOnly)) return false;
  for (const QList<int32_t>* List : {&Changed, &Moved})
    for (const int32_t I : *List)
      if (I >= 0 && I < FScene.ItemRootFragmentIndexes.size())
        SetFragmentSubtreeDirty(FScene, FScene.ItemRootFragmentIndexes[I], kHtmlAllPaintDirtyFlags);
  return true;
}

bool THtmlViewerViewport::TryApplyEditableStructuralFragment(const THtmlTextSourceRange& ARange,
                                                             const THtmlTextSourceRange& ACaretRange,
                                                             const QString& AUpdatedHtml, const QString& AFragmentHtml)
{
  // A scene made of the fragment's blocks alone would name nodes and paths a load of the
  // document does not have; the whole document decides them, the fragment is checked against it.
  return TryApplyEditableStructuralChange(ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, true);
}

bool THtmlViewerViewport::TryApplyEditableTableStructure(const THtmlTextSourceRange& ARange,
                                                         const THtmlTextSourceRange& ACaretRange,
                                                         const QString& AUpdatedHtml, const QString& AFragmentHtml,
                                                         bool AFragmentMode, const TPlaceholderText* APlaceholder)
{
  FLastPartialLayoutRejectReason.clear();
  const auto RejectTableStructure = [this](const QString& AReason) {
    FLastPartialLayoutRejectReason = QStringLiteral("table-structure-") + AReason;
    return false;
  };
  // Floats, positioned and container blocks are part of the state: the whole document is laid
  // out again below and they would move what it keeps.
  if (!FEditable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId ||
      ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 ||
      AUpdatedHtml.trimmed().isEmpty() || !EditableStylesAllowStructuralUpdate(AFragmentMode, APlaceholder) ||
      (AFragmentMode && AFragmentHtml.trimmed().isEmpty()) || FScene.Blocks.isEmpty() || FScene.Items.isEmpty() ||
      std::any_of(FScene.Blocks.cbegin(), FScene.Blocks.cend(), [](const THtmlLayoutBlock& B) {
        return B.FloatKind != mfNone || IsAbsolutelyPositioned(B) || B.Kind == mlbContainer;
      }))
    return RejectTableStructure(QStringLiteral("state"));

  // The edited cell's block and the table item holding it.
  int32_t EditedBlock = -1, Matches = 0;
  for (int32_t B = 0; B < FScene.Blocks.size(); ++B)
    for (const THtmlLayoutCell& C : FScene.Blocks[B].CellItems)
      for (const THtmlLayoutRun& R : C.Runs)
        if (R.SourceNodeId == ARange.StartNodeId) {
          ++Matches;
          EditedBlock = B;
        }
  if (Matches != 1) return RejectTableStructure(QStringLiteral("match-%1").arg(Matches));
  int32_t T = -1;
  for (int32_t I = 0; I < FScene.Items.size(); ++I) {
    const THtmlPaintItem& Item = FScene.Items[I];
    if (!IsTableItem(Item) || Item.SourceBlockIndex > EditedBlock ||
        EditedBlock >= Item.SourceBlockIndex + Item.SourceBlockCount)
      continue;
    if (T >= 0) return RejectTableStructure(QStringLiteral("multiple-items"));
    T = I;
  }
  if (T < 0 || T >= FScene.ItemRootFragmentIndexes.size()) return RejectTableStructure(QStringLiteral("item"));
  const int32_t Root = FScene.ItemRootFragmentIndexes[T];
  if (Root < 0 || Root >= FScene.LayoutFragments.size()) return RejectTableStructure(QStringLiteral("root-fragment"));
  const THtmlPaintItem& OldTable = FScene.Items[T];
  const int32_t First = OldTable.SourceBlockIndex, Count = OldTable.SourceBlockCount;
  if (First < 0 || Count < 1 || First + Count > FScene.Blocks.size())
    return RejectTableStructure(QStringLiteral("block-range"));
  // The items after the table are moved, not rebuilt: every block belongs to exactly one item,
  // in order.
  int32_t Next = 0;
  for (const THtmlPaintItem& Item : FScene.Items) {
    if (Item.SourceBlockIndex != Next || Item.SourceBlockCount < 1)
      return RejectTableStructure(QStringLiteral("block-range"));
    Next += Item.SourceBlockCount;
  }
  if (Next != FScene.Blocks.size()) return RejectTableStructure(QStringLiteral("block-range"));

  QElapsedTimer Stage;
  Stage.start();
  const float Width = DocumentViewportWidth();
  QList<THtmlLayoutBlock> Blocks;
  {
    // The cells the key left alone come from the build before.
    const THtmlLayoutCellMemoScope Memo(&FCellMemo, true);
    Blocks = BuildHtmlLayout(AUpdatedHtml, Width, 0, QString());
  }
  const int64_t LayoutMs = Stage.restart();
  // The same blocks of the same kinds, the table's rows the same number of cells each; the
  // table may have gained one row (Tab in its last cell).
  const int32_t Delta = int32_t(Blocks.size() - FScene.Blocks.size());
  // Read as the table's row count when the rest of the document kept its blocks.
  if (Delta < 0 || Delta > 1)
    return RejectTableStructure(QStringLiteral("fragment-count-%1-%2").arg(Count + Delta).arg(Count));
  THtmlTextSourceRange Caret = ACaretRange;
  if (APlaceholder && (Delta != 0 || APlaceholder->Block != EditedBlock || APlaceholder->Cell < 0 ||
                       !CaretAfterPlaceholderText(Blocks, EditedBlock, APlaceholder->Cell, APlaceholder->Run,
                                                  APlaceholder->Text, Caret)))
    return RejectTableStructure(QStringLiteral("placeholder-text"));
  const auto NewIndex = [&](int32_t AOld) { return AOld < First + Count ? AOld : AOld + Delta; };
  for (int32_t B = 0; B < FScene.Blocks.size(); ++B) {
    const THtmlLayoutBlock& N = Blocks[NewIndex(B)];
    const bool Row = B >= First && B < First + Count;
    if (Row && (N.Kind != FScene.Blocks[B].Kind || N.CellItems.size() != FScene.Blocks[B].CellItems.size()))
      return RejectTableStructure(QStringLiteral("row-shape-%1").arg(B - First));
    // A block outside the table of another kind: the table's rows do not line up with it.
    if (N.Kind != FScene.Blocks[B].Kind) return RejectTableStructure(QStringLiteral("block-range"));
  }
  for (int32_t B = First + Count; B < First + Count + Delta; ++B)
    if (Blocks[B].Kind != mlbTableRow || Blocks[B].TableKey != Blocks[First].TableKey)
      return RejectTableStructure(QStringLiteral("row-shape-%1").arg(B - First));
  ShareUnchangedCellRuns(FScene.Blocks, Blocks, NewIndex);
  // The host's fragment is the table: its rows. How they were counted, for the trace: none
  // given, read from the document's rows, or laid out.
  QLatin1StringView FragmentRows("none");
  if (AFragmentMode) {
    const bool Known = FragmentIsTheTableOf(AFragmentHtml, AUpdatedHtml, Blocks, First, Count + Delta);
    FragmentRows = Known ? QLatin1StringView("document") : QLatin1StringView("layout");
    const qsizetype Rows = Known ? Count + Delta : BuildHtmlLayout(AFragmentHtml, Width, 0, FEmbeddedStylesText).size();
    if (Rows != Count + Delta)
      return RejectTableStructure(QStringLiteral("fragment-count-%1-%2").arg(Rows).arg(Count + Delta));
  }
  const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(Blocks, Width);
  const int64_t KernelMs = Stage.restart();

  // The table built again where the flow put it; the rows the key left alone keep their solve
  // (heights, content widths and cells; the new row of a Tab goes after the edited one).
  THtmlPaintItem Table;
  THtmlTableSolveReuse Reuse;
  Reuse.Previous = &OldTable;
  Reuse.EditedRow = EditedBlock - First;
  Reuse.PreviousRows = &FScene.Blocks;
  Reuse.PreviousFirst = First;
  Reuse.AddedRows = Delta;
  if (!BuildEditableTableItem(Blocks, Kernel, First, Count + Delta, float(OldTable.Rect.top()), Table, &Reuse))
    return false;
  if (Reuse.Reused) ++FTableStructureRowReuseCount;
  Table.PaintOrder = T;
  const int64_t EditedMs = Stage.restart();

  // The other items keep their shape: their runs are bound to the new node ids and those after
  // the table move by its growth; other tables are built again where they move to.
  const double Dy = Table.Rect.bottom() - OldTable.Rect.bottom();
  QList<THtmlPaintItem> Items;
  Items.reserve(FScene.Items.size());
  int32_t Kept = T;
  for (int32_t I = 0; I < FScene.Items.size(); ++I) {
    if (I == T) {
      Items.append(Table);
      continue;
    }
    const int32_t B = FScene.Items[I].SourceBlockIndex, NB = NewIndex(B);
    if (IsTableItem(FScene.Items[I])) {
      THtmlPaintItem Moved;
      if (!RebuildRetainedTable(FScene.Items[I], NB, I > T ? Dy : 0, Blocks, Kernel, Moved)) return false;
      Moved.PaintOrder = I;
      Items.append(std::move(Moved));
      Kept = std::min(Kept, I);
      continue;
    }
    THtmlPaintItem Item = FScene.Items[I];
    if (Item.SourceBlockCount != 1 || !RebindRetainedItem(FScene.Blocks[B], Blocks[NB], NB, Item)) return false;
    Item.PaintOrder = I;
    QRectF A, AC, K, KC;
    if (!TryGetBlockFragmentRects(FScene.LayoutKernel, B, A, AC) || !TryGetBlockFragmentRects(Kernel, NB, K, KC) ||
        std::fabs(A.width() - K.width()) > 0.5 || std::fabs(A.height() - K.height()) > 0.5 ||
        std::fabs(A.left() - K.left()) > 0.01)
      return false;
    if (I > T) TranslateSceneGeometry(Item, 0, float(Dy));
    Items.append(std::move(Item));
  }
  const int64_t RetainedMs = Stage.restart();
  FLastSceneItemsMs = LayoutMs + KernelMs + EditedMs + RetainedMs;
  const QString Trace =
      QStringLiteral("editable-table-structure blocks=%1 build=%2ms partial=True fragment=%3 rows-kept=%4")
          .arg(Count + Delta)
          .arg(FLastSceneItemsMs)
          .arg(FragmentRows)
          .arg(BoolText(Reuse.Reused));
  // The new rows stay shown when the caret cannot be placed; the trace says so.
  // Tab in the last cell adds a row, a line break a line to its cell (the table grew); text in
  // a placeholder's place takes at least its line.
  const bool Grows = Delta == 1 || APlaceholder || Dy > 0.5;
  // The tokens of the other items stay where their items keep their nodes and no other table
  // is built again. Those after the table may all be renumbered by one shift (a row added
  // before them moves their sources by its "<"): their tokens, which take their ids from the
  // items' own and their text tokens' ids, take it too. Nested documents number their own.
  bool OthersKeepNodes = true;
  bool ShiftKnown = false;
  uint64_t Shift = 0;
  const auto SameNode = [&](int32_t AItem, uint64_t AOld, uint64_t ANew) {
    if (AItem < T || AOld == 0 || ANew == 0) return AOld == ANew;
    if (!ShiftKnown) {
      Shift = ANew - AOld;
      ShiftKnown = true;
    }
    return ANew - AOld == Shift;
  };
  for (int32_t I = 0; I < Items.size() && OthersKeepNodes; ++I) {
    if (I == T) continue;
    const THtmlPaintItem& A = FScene.Items[I];
    const THtmlPaintItem& B = Items[I];
    OthersKeepNodes = !IsTableItem(A) && SameNode(I, A.SourceNodeId, B.SourceNodeId) &&
                      A.TextTokens.size() == B.TextTokens.size();
    for (size_t K = 0; K < A.TextTokens.size() && OthersKeepNodes; ++K)
      OthersKeepNodes = SameNode(I, A.TextTokens[K].SourceNodeId, B.TextTokens[K].SourceNodeId);
  }
  // Ids are n × 8 + kind + 1: a renumbering that keeps the kinds moves them by whole steps.
  OthersKeepNodes = OthersKeepNodes && Shift % 8 == 0;
  for (int32_t I = T + 1; I < Items.size() && OthersKeepNodes && Shift != 0; ++I)
    OthersKeepNodes = FScene.Items[I].NestedHtml.trimmed().isEmpty() && Items[I].NestedHtml.trimmed().isEmpty();
  const THtmlPaintItem OldTableItem = OldTable;
  if (CommitEditableStructure(Blocks, Kernel, std::move(Items), Kept, Dy, AUpdatedHtml, Caret, Trace, Grows, T,
                              OthersKeepNodes ? &OldTableItem : nullptr, Shift))
    return true;
  FLastLoadTrace += QStringLiteral(" selection-rebind=False caret=%1").arg(Caret.StartNodeId);
  return false;
}

bool THtmlViewerViewport::BuildEditableTableItem(const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel,
                                                 int32_t AFirst, int32_t ACount, float ATop, THtmlPaintItem& AItem,
                                                 THtmlTableSolveReuse* AReuse)
{
  if (AFirst < 0 || AFirst >= ABlocks.size()) return false;
  const float Width = DocumentViewportWidth();
  THtmlImageNaturalSizes Sizes;
  const int64_t Revision = CollectImageRevision(&Sizes);
  // Images that arrived since measure the cells otherwise.
  if (AReuse && FImageState.LastBuiltImageGeneration != Revision) AReuse = nullptr;
  const THtmlThreadImageScope ImageScope(&Sizes, true, Revision, &FImageState);
  const THtmlNestingContextScope Context(FEmbeddedStylesText, Width, this);
  const THtmlLayoutBlock& B = ABlocks[AFirst];
  if (B.PositionKind != mpStatic) return false;
  QRectF Outer, Content;
  if (!TryGetBlockFragmentRects(AKernel, AFirst, Outer, Content)) return false;
  float X = float(Outer.left()), W = std::max(1.0f, float(Outer.width()));
  if (B.WidthIntrinsicSize.Kind == misFitContent) X = 0, W = Width;
  const THtmlTableGroupMetricsMap Metrics;
  int Last = AFirst;
  float FlowBottom = 0;
  // A flow bottom below the table carries a margin on to what follows: left to the full build.
  if (!BuildTableGroupItem(ABlocks, AFirst, ATop, X, W, 0, Width, &Metrics, this, AKernel, AItem, Last, FlowBottom,
                           AReuse) ||
      Last - AFirst + 1 != ACount || FlowBottom > AItem.Rect.bottom() + 0.01)
    return false;
  for (const THtmlLayoutCell& C : AItem.CellItems)
    if (CellHasFormControl(C)) return false;
  AItem.ZIndex = B.ZIndex;
  AItem.PositionKind = B.PositionKind;
  AItem.SourceBlockIndex = AFirst;
  AItem.SourceBlockCount = ACount;
  return true;
}

bool THtmlViewerViewport::RebuildRetainedTable(const THtmlPaintItem& AOld, int32_t ANewFirst, double ADy,
                                               const QList<THtmlLayoutBlock>& ABlocks, const THtmlLayoutKernel& AKernel,
                                               THtmlPaintItem& AItem)
{
  // Its rows, as many as before and of the same cells, then the same box ADy lower.
  const int32_t Count = AOld.SourceBlockCount;
  if (Count < 1 || ANewFirst < 0 || ANewFirst + Count > ABlocks.size() ||
      AOld.SourceBlockIndex + Count > FScene.Blocks.size())
    return false;
  for (int32_t K = 0; K < Count; ++K) {
    const THtmlLayoutBlock& O = FScene.Blocks[AOld.SourceBlockIndex + K];
    const THtmlLayoutBlock& N = ABlocks[ANewFirst + K];
    if (O.Kind != N.Kind || O.CellItems.size() != N.CellItems.size()) return false;
  }
  if (!BuildEditableTableItem(ABlocks, AKernel, ANewFirst, Count, float(AOld.Rect.top() + ADy), AItem)) return false;
  const QRectF Want = AOld.Rect.translated(0, ADy);
  const auto Near = [](double A, double B) { return std::fabs(A - B) <= 0.01; };
  return Near(AItem.Rect.left(), Want.left()) && Near(AItem.Rect.top(), Want.top()) &&
         Near(AItem.Rect.width(), Want.width()) && Near(AItem.Rect.height(), Want.height());
}
