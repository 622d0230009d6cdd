/*
 * Walks a list of runs in order and gathers their fragments in a pending list, which is copied
 * into a new paragraph at each hard break and once more at the end if anything is left. The append
 * helpers decide for themselves whether a run gives a fragment at all, and the text helper may
 * lengthen the last fragment instead of adding one, so runs must arrive in document order. A
 * paragraph's direction is worked out from its fragments at the moment it is appended. Nothing is
 * kept between calls except one constant shaping record that tokens share.
 */
#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The two Unicode separators part ways in text that does not preserve line breaks: U+2028 still
// breaks the line there, while U+2029 becomes a space like CR and LF.
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

// The earliest hard break at or after AFrom: its position and length, and whether it ends a
// paragraph (U+2029); false when none.
bool FindHardBreak(const QString& AText, qsizetype AFrom, qsizetype& APos, int& ALength, bool& AParagraph)
{
  // Counts UTF-16 units, so the position found can be used directly with QString::mid and as an
  // offset in the run's text.
  for (qsizetype I = AFrom; I < AText.size(); ++I) {
    const char16_t C = AText[I].unicode();
    if (C == u'\r') {
      APos = I;
      // CR LF is one break of two units; taken as two breaks it would put an empty paragraph in
      // between. In "a\r\nb" the result is position 1, length 2, and the search goes on at 3. The
      // bounds test comes first because a CR may be the last character.
      ALength = (I + 1 < AText.size() && AText[I + 1] == u'\n') ? 2 : 1;
      AParagraph = false;
      return true;
    }
    if (C == u'\n' || C == kLineSeparator || C == kParagraphSeparator) {
      APos = I;
      ALength = 1;
      AParagraph = C == kParagraphSeparator;
      return true;
    }
  }
  // The outputs are left untouched here, so a caller may read them only after a true result.
  return false;
}

}  // namespace

const THtmlSharedRecord<THtmlTokenShaping>& HtmlCommonScriptShaping()
{
  // A function-local static is built once, on first use, even when several threads arrive
  // together. Copies of the record share its data, and Edit() on such a copy detaches first, so
  // this one keeps its value.
  static const THtmlSharedRecord<THtmlTokenShaping> kCommon = [] {
    THtmlSharedRecord<THtmlTokenShaping> R;
    R.Edit().PrimaryScript = QStringLiteral("common");
    return R;
  }();
  return kCommon;
}

THtmlFontStyles HtmlRunFontStyles(const THtmlLayoutRun& ARun)
{
  // Strike-through has no bit here and travels as a field of its own. Bold with underline gives 1
  // | 4 = 5.
  return THtmlFontStyles((ARun.Bold ? hfsBold : 0) | (ARun.Italic ? hfsItalic : 0) | (ARun.Underline ? hfsUnderline : 0) |
                         (ARun.Overline ? hfsOverline : 0));
}

THtmlTextDirectionKind TextFirstStrongDirection(QStringView AText) { return FirstStrongTextDirection(AText); }

THtmlTextDirectionKind ParagraphDirectionOf(const std::vector<THtmlParagraphFragment>& AFragments)
{
  // The first fragment that settles the direction wins. An explicit direction beats the fragment's
  // own text, but strong text in an earlier fragment beats an explicit direction in a later one.
  // Auto fragments "123" and then a Hebrew word give right-to-left, since digits are not strong.
  for (const THtmlParagraphFragment& F : AFragments) {
    if (F.TextDirection == mtdLtr || F.TextDirection == mtdRtl) return F.TextDirection;
    // Images and form controls can set the direction only through an explicit value; they have no
    // text to search.
    if (F.Kind != mlrText) continue;
    const THtmlTextDirectionKind D = TextFirstStrongDirection(F.Text);
    if (D != mtdAuto) return D;
  }
  // Auto means that nothing decided, as in a paragraph that is empty or holds only digits and
  // spaces.
  return mtdAuto;
}

THtmlTextDirectionKind AppendParagraph(std::vector<THtmlParagraph>& AParagraphs,
                                       const std::vector<THtmlParagraphFragment>& AFragments,
                                       THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId,
                                       int ABreakSourceTextLength)
{
  // Growing the vector may move the paragraphs, so AFragments must not be the fragment list of one
  // of them, and references to earlier paragraphs do not survive the call.
  THtmlParagraph& P = AParagraphs.emplace_back();
  P.Fragments = AFragments;
  P.BreakKind = ABreakKind;
  P.BreakSourceNodeId = ABreakSourceNodeId;
  P.BreakSourceTextLength = ABreakSourceTextLength;
  P.Direction = ParagraphDirectionOf(AFragments);
  return P.Direction;
}

void InitParagraphFragment(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun)
{
  THtmlParagraphFragment& S = AParagraph.BreakStyle;
  // The reset clears what an earlier call left; fields not set below, such as the text, the inline
  // boxes and the baseline shift, keep their defaults.
  S = THtmlParagraphFragment();
  S.Kind = mlrText;
  S.SourceNodeId = ARun.SourceNodeId;
  S.SourceTextLength = ARun.SourceTextLength;
  S.TextDirection = ARun.TextDirection;
  S.UnicodeBidiKind = ARun.UnicodeBidiKind;
  S.PreserveWhitespace = ARun.PreserveWhitespace;
  // Set whatever the run says, since this style belongs to a break that was kept.
  S.PreserveLineBreaks = true;
  S.FontSize = ARun.FontSize;
  S.FontStyles = HtmlRunFontStyles(ARun);
  S.FontFamily = ARun.FontFamily;
  S.FontColor = ARun.FontColor;
  S.BackgroundColor = ARun.BackgroundColor;
  S.StrikeThrough = ARun.StrikeThrough;
  S.DecorationColor = ARun.DecorationColor;
  S.LineHeight = ARun.LineHeight;
  S.LetterSpacing = ARun.LetterSpacing;
  S.NoWrapText = ARun.NoWrapText;
  S.WordBreakKind = ARun.WordBreakKind;
  S.OverflowWrapKind = ARun.OverflowWrapKind;
  S.LinkHref = ARun.LinkHref;
}

void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const QString& AText,
                        const THtmlLayoutRun& ARun, int AOffsetInRun)
{
  // Empty pieces are normal: a break at the start of a run, or two in a row, leaves nothing before
  // it. Dropping them here is what lets a blank line become a paragraph without fragments.
  if (AText.isEmpty() || ARun.Kind != mlrText) return;
  const THtmlFontStyles RunStyles = HtmlRunFontStyles(ARun);
  if (!AFragments.empty()) {
    THtmlParagraphFragment& L = AFragments.back();
    const bool SameFont = L.FontSize == ARun.FontSize && L.FontFamily.compare(ARun.FontFamily, Qt::CaseInsensitive) == 0 &&
                          L.FontColor == ARun.FontColor && L.BackgroundColor == ARun.BackgroundColor;
    // Kind, tab stop and link must agree too: a link's text must keep its target, a tab its stop.
    const bool SameSort = L.Kind == mlrText && !L.IsTabStop && !ARun.IsTabStop &&
                          L.LinkHref.compare(ARun.LinkHref, Qt::CaseInsensitive) == 0 &&
                          HtmlSameInlineBoxes(L.InlineBoxes, ARun.InlineBoxes);
    THtmlFontStyles Adopted = L.FontStyles;
    if (SameSort && SameFont && L.FontStyles == 0) Adopted = RunStyles;
    // Merged text must map onto one unbroken stretch of its source, or offsets into the fragment
    // would point at the wrong characters. A fragment at offset 10 with length 5 accepts a piece
    // at 15 of the same node, but not one at 16. Text without a source node has no offsets to keep
    // in step. The sum is taken in 64 bits so that it cannot overflow an int.
    const bool Continues =
        (L.SourceNodeId == 0 && ARun.SourceNodeId == 0) ||
        (L.SourceNodeId == ARun.SourceNodeId &&
         qint64(L.SourceTextOffset) + L.SourceTextLength == qint64(ARun.SourceTextOffset) + AOffsetInRun);
    // Every property a fragment can hold only once has to agree. Line height and letter spacing
    // may differ by up to 0.01, which absorbs float rounding; the merged fragment keeps the values
    // of the earlier text.
    if (SameSort && SameFont && L.TextDirection == ARun.TextDirection && L.UnicodeBidiKind == ARun.UnicodeBidiKind &&
        L.IsEditorPlaceholder == ARun.IsEditorPlaceholder && L.PreserveWhitespace == ARun.PreserveWhitespace &&
        L.PreserveLineBreaks == ARun.PreserveLineBreaks && L.StrikeThrough == ARun.StrikeThrough && L.DecorationColor == ARun.DecorationColor &&
        std::fabs(L.LineHeight - ARun.LineHeight) <= 0.01f && std::fabs(L.LetterSpacing - ARun.LetterSpacing) <= 0.01f &&
        L.BaselineShift == ARun.BaselineShift && L.NoWrapText == ARun.NoWrapText && L.WordBreakKind == ARun.WordBreakKind &&
        L.OverflowWrapKind == ARun.OverflowWrapKind && Adopted == RunStyles && Continues) {
      L.FontStyles = Adopted;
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
  // The piece's place in the source is the run's own offset plus its place in the run: in a run at
  // offset 10 with text "ab\ncd", the piece "cd" starts at 3 and gets 13.
  F.SourceTextOffset = ARun.SourceTextOffset + AOffsetInRun;
  F.SourceTextLength = ARun.SourceNodeId != 0 ? int(AText.size()) : 0;
  F.IsEditorPlaceholder = ARun.IsEditorPlaceholder;
  F.IsTabStop = ARun.IsTabStop;
  F.TabIntervalPx = ARun.TabIntervalPx;
  F.TabPositionPx = ARun.TabPositionPx;
  F.TabAlignment = ARun.TabAlignment;
  F.TabLeader = ARun.TabLeader;
  F.TextDirection = ARun.TextDirection;
  F.UnicodeBidiKind = ARun.UnicodeBidiKind;
  F.PreserveWhitespace = ARun.PreserveWhitespace;
  F.PreserveLineBreaks = ARun.PreserveLineBreaks;
  F.FontSize = ARun.FontSize;
  F.FontStyles = RunStyles;
  F.FontFamily = ARun.FontFamily;
  F.FontColor = ARun.FontColor;
  F.BackgroundColor = ARun.BackgroundColor;
  F.InlineBoxes = HtmlInlineBoxesOfPiece(ARun.InlineBoxes, AOffsetInRun, int(AText.size()), int(ARun.Text.size()));
  F.StrikeThrough = ARun.StrikeThrough;
  F.DecorationColor = ARun.DecorationColor;
  F.LineHeight = ARun.LineHeight;
  F.BaselineShift = ARun.BaselineShift;
  F.LetterSpacing = ARun.LetterSpacing;
  F.NoWrapText = ARun.NoWrapText;
  F.WordBreakKind = ARun.WordBreakKind;
  F.OverflowWrapKind = ARun.OverflowWrapKind;
  F.LinkHref = ARun.LinkHref;
}

void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
  // An image whose address is blank leaves no fragment, so it takes no room and cannot keep a
  // paragraph alive by itself.
  if (ARun.Kind != mlrImage || ARun.ImageUrl.trimmed().isEmpty()) return;
  THtmlParagraphFragment& F = AFragments.emplace_back();
  F.Kind = mlrImage;
  F.SourceNodeId = ARun.SourceNodeId;
  // A picture from a source node counts as one character of source, a form control likewise.
  F.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
  F.TextDirection = ARun.TextDirection;
  F.UnicodeBidiKind = ARun.UnicodeBidiKind;
  F.PreserveWhitespace = true;
  F.FontSize = ARun.FontSize;
  F.FontFamily = ARun.FontFamily;
  F.FontColor = ARun.FontColor;
  F.BackgroundColor = ARun.BackgroundColor;
  F.LineHeight = ARun.LineHeight;
  F.BaselineShift = ARun.BaselineShift;
  // Forced on, together with the preserved white space above, whatever the run asks for.
  F.NoWrapText = true;
  F.WordBreakKind = ARun.WordBreakKind;
  F.OverflowWrapKind = ARun.OverflowWrapKind;
  F.LinkHref = ARun.LinkHref;
  F.ImageKey = ARun.ImageUrl;
  F.ImageAlt = ARun.ImageAlt;
  F.ImageWidth = ARun.ImageWidth;
  F.ImageHeight = ARun.ImageHeight;
  F.ImageWidthPercent = ARun.ImageWidthPercent;
  F.ImageMaxWidthPercent = ARun.ImageMaxWidthPercent;
  F.ImageMaxWidthPx = ARun.ImageMaxWidthPx;
  F.ImageMaxHeightPx = ARun.ImageMaxHeightPx;
  F.ImageBorderRadius = ARun.ImageBorderRadius;
  F.ImageOffsetX = ARun.ImageOffsetX;
  F.ImageOffsetY = ARun.ImageOffsetY;
  F.ImageVerticalAlign = ARun.ImageVerticalAlign;
  F.ImageIsGenerated = ARun.IsGenerated;
  F.InlineBoxes = ARun.InlineBoxes;
}

void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun)
{
  // Hidden controls are dropped here, so later steps never meet one as a fragment.
  if (ARun.Kind != mlrFormControl || ARun.FormControlKind == hfckNone || ARun.FormControlKind == hfckHidden) return;
  THtmlParagraphFragment& F = AFragments.emplace_back();
  F.Kind = mlrFormControl;
  F.SourceNodeId = ARun.SourceNodeId;
  F.SourceTextLength = ARun.SourceNodeId != 0 ? 1 : 0;
  F.TextDirection = ARun.TextDirection;
  F.UnicodeBidiKind = ARun.UnicodeBidiKind;
  F.PreserveWhitespace = true;
  F.FontSize = ARun.FontSize;
  F.FontStyles = HtmlRunFontStyles(ARun);
  F.FontFamily = ARun.FontFamily;
  F.FontColor = ARun.FontColor;
  F.BackgroundColor = ARun.BackgroundColor;
  F.StrikeThrough = ARun.StrikeThrough;
  F.DecorationColor = ARun.DecorationColor;
  F.LineHeight = ARun.LineHeight;
  F.BaselineShift = ARun.BaselineShift;
  F.NoWrapText = true;
  F.WordBreakKind = ARun.WordBreakKind;
  F.OverflowWrapKind = ARun.OverflowWrapKind;
  F.FormControlKind = ARun.FormControlKind;
  F.FormControlKey = ARun.FormControlKey;
  F.FormControlWidth = ARun.FormControlWidth;
  F.FormControlHeight = ARun.FormControlHeight;
  F.FormControlWidthPercent = ARun.FormControlWidthPercent;
  F.FormControlWidthInset = ARun.FormControlWidthInset;
  F.FormControlBaseline = ARun.FormControlBaseline;
  F.FormControlMarginLeft = ARun.FormControlMarginLeft;
  F.FormControlMarginTop = ARun.FormControlMarginTop;
  F.FormControlMarginRight = ARun.FormControlMarginRight;
  F.FormControlMarginBottom = ARun.FormControlMarginBottom;
  F.FormControlBorderColor = ARun.FormControlBorderColor;
  F.FormControlBorderSideColors = ARun.FormControlBorderSideColors;
  F.FormControlBorderWidth = ARun.FormControlBorderWidth;
  F.FormControlBorderRadius = ARun.FormControlBorderRadius;
  F.FormControlHasLinearGradient = ARun.FormControlHasLinearGradient;
  F.FormControlLinearGradientAngleDeg = ARun.FormControlLinearGradientAngleDeg;
  F.FormControlLinearGradientStops = ARun.FormControlLinearGradientStops;
  F.FormControlHasShadow = ARun.FormControlHasShadow;
  F.FormControlPaddingLeft = ARun.FormControlPaddingLeft;
  F.FormControlPaddingTop = ARun.FormControlPaddingTop;
  F.FormControlPaddingRight = ARun.FormControlPaddingRight;
  F.FormControlPaddingBottom = ARun.FormControlPaddingBottom;
  F.FormControlTextAlign = ARun.FormControlTextAlign;
  F.FormControlLetterSpacing = ARun.FormControlLetterSpacing;
}

std::vector<THtmlParagraph> BuildParagraphsFromRuns(const QList<THtmlLayoutRun>& ARuns)
{
  std::vector<THtmlParagraph> Out;
  // Lives across runs: a paragraph may be made of many runs, and only a hard break or the end of
  // the list closes it.
  std::vector<THtmlParagraphFragment> Pending;
  for (const THtmlLayoutRun& Run : ARuns) {
    if (Run.Kind == mlrImage) {
      AppendImageFragment(Pending, Run);
      continue;
    }
    if (Run.Kind == mlrFormControl) {
      AppendFormControlFragment(Pending, Run);
      continue;
    }
    // The run is copied only when its text is rewritten: most runs hold no break to flatten.
    std::optional<THtmlLayoutRun> Rewritten;
    QString Text = Run.Text;
    if (!Run.PreserveLineBreaks) {
      // Looks before rewriting, so that text without such characters keeps sharing the run's
      // string.
      const bool Flattens = std::any_of(Text.cbegin(), Text.cend(), [](QChar C) {
        return C == u'\r' || C == u'\n' || C == QChar(kParagraphSeparator);
      });
      if (Flattens) {
        QString Flat = Text;
        // The pair has to go first, so that "a\r\nb" becomes "a b" with one space; replacing CR
        // and LF singly would give two.
        Flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        Flat.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(kParagraphSeparator), u' ');
        if (Flat != Text) {
          // Rewritten text no longer maps onto its source.
          Rewritten = Run;
          Rewritten->SourceNodeId = 0;
          Rewritten->SourceTextOffset = 0;
          Rewritten->SourceTextLength = 0;
          Text = Flat;
        }
      }
      // The common case ends here: with no U+2028 left, the whole text is one piece of the current
      // paragraph. Otherwise the loop below cuts it, and after flattening U+2028 is the only break
      // it can find.
      if (!Text.contains(QChar(kLineSeparator))) {
        AppendTextFragment(Pending, Text, Rewritten ? *Rewritten : Run, 0);
        continue;
      }
    }
    // A reference despite its name; it may point into Rewritten, which lives until the end of this
    // run's turn.
    const THtmlLayoutRun& Copy = Rewritten ? *Rewritten : Run;
    qsizetype Start = 0;
    int Offset = 0;
    while (Start < Text.size()) {
      qsizetype Pos = 0;
      int Length = 0;
      bool ParagraphBreak = false;
      if (!FindHardBreak(Text, Start, Pos, Length, ParagraphBreak)) {
        // The tail stays pending, so the next run continues the same paragraph.
        AppendTextFragment(Pending, Text.mid(Start), Copy, Offset);
        break;
      }
      const QString Before = Text.mid(Start, Pos - Start);
      AppendTextFragment(Pending, Before, Copy, Offset);
      // Offset moves past the break as well as the text and so stays equal to Start. For
      // "ab\r\ncd" the first piece is at 0 and the second at 0 + 2 + 2 = 4.
      Offset += int(Before.size()) + Length;
      Start = Pos + Length;
      const THtmlParagraphBreakKind Kind = ParagraphBreak ? mpbParagraph : mpbLineBreak;
      // Only a structural break records its source node and style on the paragraph it closes; an
      // ordinary line break passes zeros and leaves the break style empty.
      if (Run.IsStructuralBreak) {
        AppendParagraph(Out, Pending, Kind, Copy.SourceNodeId, Copy.SourceTextLength);
        InitParagraphFragment(Out.back(), Copy);
        // A negative, zero, NaN or infinite gap leaves the default of 0; a finite one is capped,
        // so 25000 becomes 10000.
        if (Run.BlockGapPx > 0 && std::isfinite(Run.BlockGapPx)) Out.back().GapAfter = std::min(Run.BlockGapPx, 10000.0f);
      } else {
        AppendParagraph(Out, Pending, Kind, 0, 0);
      }
      // Runs after a break even when nothing was pending, so "\n\n" gives two empty paragraphs.
      Pending.clear();
    }
  }
  // Text that ends in a break leaves nothing pending, so "a\n" gives one paragraph, not a second
  // empty one.
  if (!Pending.empty()) AppendParagraph(Out, Pending, mpbParagraph, 0, 0);
  return Out;
}

std::vector<THtmlParagraph> BuildParagraphsFromRun(const THtmlLayoutRun& ARun)
{
  // The end of the one-run list closes the paragraph, so a lone image gives one paragraph, and
  // empty text gives none.
  return BuildParagraphsFromRuns(QList<THtmlLayoutRun>{ARun});
}

int CountCollapsibleWhitespaceTokens(const std::vector<THtmlTextLayoutToken>& ATokens)
{
  // Both tests must hold: white space that is preserved is not counted, nor is a token of another
  // kind.
  int N = 0;
  for (const THtmlTextLayoutToken& T : ATokens)
    if (T.Kind == mlrText && T.IsCollapsibleWhitespace) ++N;
  return N;
}

void AppendTextLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken)
{
  // The copy shares the token's shaping record but duplicates its image or form control values, so
  // editing either token later leaves the other as it was.
  ATokens.push_back(AToken);
}
