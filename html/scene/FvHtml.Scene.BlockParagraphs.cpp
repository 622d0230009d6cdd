/*
 * Walks a block's runs and gathers fragments in a current list, which goes out as a paragraph at
 * each CR LF pair and at the end. Each text piece travels with its offset in the run, so its
 * fragment can be traced to a place in the source node. Font and colour are resolved before a
 * piece is compared with the last fragment; it then either extends that fragment or starts a new
 * one.
 */
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"

#include <cmath>

void ResolveRunFont(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, QString& AFamily, float& ASize,
                    THtmlFontStyles& AStyles)
{
  AFamily = ARun.FontFamily;
  // A heading takes the size its style gives it: h5 and h6 are smaller than the body text.
  ASize = ARun.FontSize;
  // A family of blanks counts as missing here. Other block kinds pass an empty family on as it is.
  if (ABlock.Kind == mlbPreformatted && AFamily.trimmed().isEmpty()) AFamily = QStringLiteral("Consolas");
  AStyles = HtmlRunFontStyles(ARun);
}

TAlphaColor ResolveRunColor(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun)
{
  TAlphaColor C = ARun.FontColor;
  // An alpha of 0 in the top byte means no colour, so a fully transparent run colour is replaced
  // too: 0x00FF0000 in a block of 0xFF333333 gives 0xFF333333.
  if ((C >> 24) == 0 && (ABlock.FontColor >> 24) != 0) C = ABlock.FontColor;
  if ((C >> 24) == 0) C = 0xFF000000u;
  return C;
}

float DefaultBlockFontSize(const THtmlLayoutBlock& ABlock) { return ABlock.FontSize > 0 ? ABlock.FontSize : 13; }

void AppendBlockTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const QString& AText,
                             const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun, int AOffsetInRun)
{
  // An empty piece adds nothing, so a break right at the start of a run ends a paragraph without a
  // text fragment for it.
  if (AText.isEmpty() || ARun.Kind != mlrText) return;
  QString Family;
  float Size = 0;
  THtmlFontStyles Styles = 0;
  ResolveRunFont(ABlock, ARun, Family, Size, Styles);
  const TAlphaColor Colour = ResolveRunColor(ABlock, ARun);
  if (!AFragments.empty()) {
    THtmlParagraphFragment& L = AFragments.back();
    // Text merges only where its source is unbroken: a fragment at offset 4 with length 5 is
    // continued by a piece at 9 of the same node, not by one at 10. Text without a node has no
    // position to compare. The sums are 64-bit so that large offsets cannot overflow.
    const bool Continues =
        (L.SourceNodeId == 0 && ARun.SourceNodeId == 0) ||
        (L.SourceNodeId == ARun.SourceNodeId &&
         qint64(AOffsetInRun) + ARun.SourceTextOffset == qint64(L.SourceTextOffset) + L.SourceTextLength);
    // One differing property keeps the piece apart, and tab stops never merge. A property added to
    // the fragments belongs both in this test and in the copying below; left out here, the merged
    // text would silently take the first piece's value.
    if (L.Kind == mlrText && !L.Text.isEmpty() && !L.IsTabStop && !ARun.IsTabStop &&
        L.IsEditorPlaceholder == ARun.IsEditorPlaceholder && L.FontSize == Size && L.FontStyles == Styles &&
        L.FontFamily.compare(Family, Qt::CaseInsensitive) == 0 && L.FontColor == Colour &&
        L.BackgroundColor == ARun.BackgroundColor && L.StrikeThrough == ARun.StrikeThrough && L.DecorationColor == ARun.DecorationColor &&
        L.NoWrapText == ARun.NoWrapText && L.WordBreakKind == ARun.WordBreakKind &&
        L.OverflowWrapKind == ARun.OverflowWrapKind && std::fabs(L.LineHeight - ARun.LineHeight) < 0.01f &&
        std::fabs(L.LetterSpacing - ARun.LetterSpacing) < 0.01f && L.BaselineShift == ARun.BaselineShift &&
        L.LinkHref.compare(ARun.LinkHref, Qt::CaseInsensitive) == 0 && L.TextDirection == ARun.TextDirection &&
        L.UnicodeBidiKind == ARun.UnicodeBidiKind && L.PreserveWhitespace == ARun.PreserveWhitespace &&
        HtmlSameInlineBoxes(L.InlineBoxes, ARun.InlineBoxes) && Continues) {
      // The boxes are worked out from the piece's place in its run, so the offset and both lengths
      // must be those of the run's uncut text.
      HtmlAppendInlineBoxEnds(L.InlineBoxes, HtmlInlineBoxesOfPiece(ARun.InlineBoxes, AOffsetInRun, int(AText.size()),
                                                                    int(ARun.Text.size())));
      L.Text += AText;
      L.SourceTextLength += int(AText.size());
      return;
    }
  }
  THtmlParagraphFragment& F = AFragments.emplace_back();
  F.Kind = mlrText;
  F.Text = AText;
  F.SourceNodeId = ARun.SourceNodeId;
  // Both offsets add up: a piece at 4 in a run that starts at 20 in its node gets 24.
  F.SourceTextOffset = AOffsetInRun + ARun.SourceTextOffset;
  F.SourceTextLength = ARun.SourceNodeId != 0 ? int(AText.size()) : 0;
  F.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
  F.IsTabStop = ARun.IsTabStop;
  F.TabIntervalPx = ARun.TabIntervalPx;
  F.TabPositionPx = ARun.TabPositionPx;
  F.TabAlignment = ARun.TabAlignment;
  F.TabLeader = ARun.TabLeader;
  // Direction, embedding and white space travel with the text: without them a right-to-left
  // paragraph, an isolate or preformatted text would lay out as plain left-to-right prose.
  F.TextDirection = ARun.TextDirection;
  F.UnicodeBidiKind = ARun.UnicodeBidiKind;
  F.PreserveWhitespace = ARun.PreserveWhitespace;
  F.FontFamily = Family;
  F.FontSize = Size;
  F.FontStyles = Styles;
  F.FontColor = Colour;
  F.BackgroundColor = ARun.BackgroundColor;
  F.InlineBoxes = HtmlInlineBoxesOfPiece(ARun.InlineBoxes, AOffsetInRun, int(AText.size()), int(ARun.Text.size()));
  F.StrikeThrough = ARun.StrikeThrough;
  F.DecorationColor = ARun.DecorationColor;
  F.LineHeight = ARun.LineHeight;
  F.LetterSpacing = ARun.LetterSpacing;
  F.BaselineShift = ARun.BaselineShift;
  F.NoWrapText = ARun.NoWrapText;
  F.WordBreakKind = ARun.WordBreakKind;
  F.OverflowWrapKind = ARun.OverflowWrapKind;
  F.LinkHref = ARun.LinkHref;
}

std::vector<THtmlParagraph> BuildBlockParagraphs(const THtmlLayoutBlock& ABlock)
{
  std::vector<THtmlParagraph> Out;
  std::vector<THtmlParagraphFragment> Current;
  bool HasContent = false;
  for (const THtmlLayoutRun& Run : ABlock.Runs) {
    if (Run.Kind == mlrImage) {
      HasContent = true;
      AppendImageFragment(Current, Run);
      continue;
    }
    if (Run.Kind == mlrFormControl) {
      HasContent = true;
      AppendFormControlFragment(Current, Run);
      continue;
    }
    if (Run.Text.isEmpty()) continue;
    HasContent = true;
    int Offset = 0;
    qsizetype Start = 0;
    // Only the pair cuts; a lone CR or LF stays in its piece. "ab\r\ncd" gives "ab" at offset 0
    // and "cd" at 4, as the pair itself counts 2.
    while (Start <= Run.Text.size()) {
      const qsizetype Pos = Run.Text.indexOf(QStringLiteral("\r\n"), Start);
      const QString Piece = Run.Text.mid(Start, Pos < 0 ? -1 : Pos - Start);
      AppendBlockTextFragment(Current, Piece, ABlock, Run, Offset);
      Offset += int(Piece.size());
      if (Pos < 0) break;
      if (Run.IsStructuralBreak) {
        // The paragraph must be appended first, since Out.back() below is the one just ended. A
        // structural break also hands over its node and its resolved colour and font, which an
        // empty line has no fragment to supply.
        AppendParagraph(Out, Current, mpbLineBreak, Run.SourceNodeId, Run.SourceTextLength);
        THtmlLayoutRun Style = Run;
        Style.FontColor = ResolveRunColor(ABlock, Run);
        InitParagraphFragment(Out.back(), Style);
        THtmlParagraphFragment& S = Out.back().BreakStyle;
        ResolveRunFont(ABlock, Run, S.FontFamily, S.FontSize, S.FontStyles);
      } else {
        AppendParagraph(Out, Current, mpbLineBreak, 0, 0);
      }
      // Without this the text after the break could merge into a fragment of the paragraph already
      // ended.
      Current.clear();
      Offset += 2;
      Start = Pos + 2;
    }
  }
  // A trailing break opens no further paragraph: "ab\r\n" gives one. A block whose runs had
  // content but yielded no fragment and no break still gets one empty paragraph, while a block
  // without content gets none.
  if (!Current.empty()) AppendParagraph(Out, Current, mpbParagraph, 0, 0);
  else if (HasContent && Out.empty()) AppendParagraph(Out, Current, mpbParagraph, 0, 0);
  return Out;
}
