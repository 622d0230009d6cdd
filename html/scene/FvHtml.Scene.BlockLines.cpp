/*
 * Stacks text blocks down a column with a running Y and the last text block's bottom margin held
 * back, then writes the resulting tokens as JSON. Floated blocks take no room in the stack: they
 * add rectangles to an exclusion list that is handed to the text blocks after them. Order matters,
 * since a float has no effect on text laid out before it.
 */
#include "html/scene/FvHtml.Scene.BlockLines.h"

#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"
#include "platform/rtl/FvRtl.Json.h"

#include <algorithm>
#include <cmath>

bool IsTextLayoutBlock(const THtmlLayoutBlock& ABlock)
{
  switch (ABlock.Kind) {
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem: return true;
    default: return false;
  }
}

std::vector<THtmlBlockLines> LayoutBlockLines(const QList<THtmlLayoutBlock>& ABlocks, float AWidth,
                                              const IHtmlTextLayoutMetrics* AMetrics)
{
  std::vector<THtmlBlockLines> Out;
  THtmlTextFlowExclusions Floats;
  float Y = 0, PendingMargin = 0;
  float LeftFloatX = 0, RightFloatX = AWidth;
  THtmlLineLayoutMemo Memo;
  for (int I = 0; I < ABlocks.size(); ++I) {
    const THtmlLayoutBlock& B = ABlocks[I];
    if (B.FloatKind != mfNone) {
      const float W = B.WidthPx > 0 ? B.WidthPx : B.MetaWidth;
      const float H = B.HeightPx > 0 ? B.HeightPx : B.MetaHeight;
      // A float that lacks a positive width or height is passed over and adds no exclusion.
      if (W <= 0 || H <= 0) continue;
      // The larger margin counts, not the sum: 16 pending and 10 on top give 16. A float reads
      // PendingMargin without using it up, so the next text block still gets it.
      const float Top = Y + std::max(PendingMargin, B.MarginTop);
      const float OuterW = W + std::max(0.0f, B.MarginLeft) + std::max(0.0f, B.MarginRight);
      const float OuterH = H + std::max(0.0f, B.MarginTop) + std::max(0.0f, B.MarginBottom);
      if (B.FloatKind == mfLeft) {
        Floats.LeftRects.push_back(QRectF(LeftFloatX, Top - std::max(0.0f, B.MarginTop), OuterW, OuterH));
        LeftFloatX += OuterW;
      } else {
        RightFloatX -= OuterW;
        Floats.RightRects.push_back(QRectF(RightFloatX, Top - std::max(0.0f, B.MarginTop), OuterW, OuterH));
      }
      continue;
    }
    if (!IsTextLayoutBlock(B)) continue;
    THtmlLayoutBlock WithImage;
    // M may refer to WithImage, which therefore has to live until the layout below is done. Box
    // edges still come from B.
    const THtmlLayoutBlock& M = ResolveListMarkerImage(B, WithImage) ? WithImage : B;
    const std::vector<THtmlParagraph> Paragraphs = BuildBlockParagraphs(M);
    const float Left = B.MarginLeft + B.PaddingLeft + B.BorderSideWidths[hbeLeft] + B.ListContentInset;
    const float Right = AWidth - B.MarginRight - B.PaddingRight - B.BorderSideWidths[hbeRight];
    const float Top = Y + std::max(PendingMargin, B.MarginTop) + B.PaddingTop + B.BorderSideWidths[hbeTop];
    THtmlLineLayoutParams P;
    P.Metrics = AMetrics;
    P.Memo = &Memo;
    // No height is given, as it comes out of the layout; the max keeps the width from going
    // negative when margins and padding exceed AWidth.
    P.Bounds = QRectF(QPointF(Left, Top), QPointF(std::max(Left, Right), Top));
    P.DefaultFontSize = DefaultBlockFontSize(B);
    P.DefaultFontFamily = B.FontFamily;
    P.DefaultFontColor = B.FontColor;
    P.TextAlign = B.TextAlign;
    // With an indent of 0 and a hang of 20 the first line starts at -20.
    P.TextIndent = B.TextIndent - ListMarkerHang(M) + InsideSymbolMarkerExtra(M);
    P.Exclusions = Floats;
    P.DefaultLineHeight = B.LineHeight;
    P.NormalLineStrut = B.FontSize > 0;
    P.QuirkyLineStrut = !B.StandardsMode;
    THtmlBlockLines& L = Out.emplace_back();
    L.BlockIndex = I;
    L.Lines = LayoutParagraphLines(Paragraphs, P);
    L.Bounds = QRectF(QPointF(Left, Top), QPointF(std::max(Left, Right), Top + L.Lines.ContentHeight));
    // Y stops at the border's lower edge; the bottom margin waits in PendingMargin to be weighed
    // against the next top margin.
    Y = Top + L.Lines.ContentHeight + B.PaddingBottom + B.BorderSideWidths[hbeBottom];
    PendingMargin = std::max(0.0f, B.MarginBottom);
  }
  return Out;
}

QByteArray HtmlBlockLinesJson(const std::vector<THtmlBlockLines>& ABlocks)
{
  auto Num = [](qreal A) { return TFvJsonValue::Number(std::round(A * 100) / 100); };
  QByteArray Out;
  for (const THtmlBlockLines& B : ABlocks) {
    const std::vector<int>& Starts = B.Lines.LineStarts;
    int Line = -1;
    for (int I = 0; I < int(B.Lines.Tokens.size()); ++I) {
      while (Line + 1 < int(Starts.size()) && Starts[size_t(Line + 1)] <= I) ++Line;
      const THtmlTextLayoutToken& T = B.Lines.Tokens[size_t(I)];
      TFvJsonValue O = TFvJsonValue::Object();
      O.Add(QStringLiteral("block"), TFvJsonValue::Number(int64_t(B.BlockIndex)));
      O.Add(QStringLiteral("line"), TFvJsonValue::Number(int64_t(Line)));
      O.Add(QStringLiteral("text"), TFvJsonValue::String(T.Text));
      O.Add(QStringLiteral("x"), Num(T.Rect.left()));
      O.Add(QStringLiteral("y"), Num(T.Rect.top()));
      O.Add(QStringLiteral("w"), Num(T.Rect.width()));
      O.Add(QStringLiteral("h"), Num(T.Rect.height()));
      O.Add(QStringLiteral("level"), TFvJsonValue::Number(int64_t(T.BidiLevel)));
      Out += FvJsonWrite(O);
      Out += '\n';
    }
  }
  return Out;
}
