// libFuzzer harness of word segmentation and tab stops: the first byte picks the fragment's
// white-space and wrap settings, the rest is UTF-16 as it comes (lone surrogates included).
// The text is cut into words the way the line layout does, over-wide words cut to a width,
// words glued back and tabs realigned on a pending line. Every word must consume text and the
// consumed parts must make up the text again; nothing may raise.
#include "html/kernel/FvHtml.Kernel.Breaks.h"
#include "html/kernel/FvHtml.Kernel.Tabs.h"

#include <cstdint>
#include <cstdlib>

namespace {

class TFuzzMeasure : public IHtmlShapedTextMeasure {
public:
  float MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles, const QString&, float,
                               THtmlTextDirectionKind) const override
  {
    return float(AText.size()) * AFontSize * 0.5f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const uint8_t Flags = Data[0];
  const QString Whole = QString::fromUtf16(reinterpret_cast<const char16_t*>(Data + 1), qsizetype((Size - 1) / 2));
  THtmlParagraphFragment F;
  F.PreserveWhitespace = Flags & 1;
  F.NoWrapText = Flags & 2;
  if (Flags & 4) F.WordBreakKind = mwbBreakAll;
  if (Flags & 8) F.OverflowWrapKind = mowBreakWord;
  const TFuzzMeasure M;
  const float Available = float(20 + (Flags >> 4) * 10);
  THtmlPendingLine Line;
  QString Text = Whole, Consumed;
  int Offset = 0;
  while (!Text.isEmpty()) {
    const QString Before = Text;
    const QString Raw = NextLayoutWord(Text, F);
    QString Word = Raw;
    int Length = int(Before.size() - Text.size());
    if (Length < 1) std::abort();
    SplitMixedDirectionWord(Raw, Word, Text, Length, mtdAuto);
    QString Head, Tail;
    if (SplitWordToWidth(M, Word, Available, 10, 0, QString(), 0, mtdLtr, Head, Tail) && !Tail.isEmpty()) {
      if (Head.isEmpty() || Head + Tail != Word) std::abort();
      Text.prepend(Tail);
      Word = Head;
      Length = int(Head.size());
    }
    Consumed += Before.left(Length);
    THtmlTextLayoutToken T;
    T.Text = Word;
    T.SourceTextOffset = Offset;
    T.SourceTextLength = Length;
    T.FontSize = 10;
    T.IsTabStop = Word == u"\t";
    T.TabAlignment = THtmlEditorTabAlignment(Offset % 4);
    T.TabPositionPx = float(Offset % 300);
    T.TabIntervalPx = float(Offset % 60);
    T.Rect = QRectF(0, 0, M.MeasureShapedTextWidth(Word, 10, 0, QString(), 0, mtdLtr), 12);
    Offset += Length;
    if (!TryMergeIntoLastToken(Line, M, T, Available)) {
      if (Line.LineTokens.size() >= 64) Line = THtmlPendingLine();
      Line.LineTokens.push_back(T);
      Line.LineWidth += float(T.Rect.width());
    }
    (void)ProjectedLineWidth(Line, M, mtdRtl, true, Word, float(T.Rect.width()), 10, hfsItalic, QString(), 0, mtdLtr);
    RealignTabStops(Line, M, Offset % 2 ? mtdRtl : mtdLtr);
  }
  if (Consumed != Whole) std::abort();
  return 0;
}
