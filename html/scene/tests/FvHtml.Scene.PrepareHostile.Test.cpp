// Scene preparation on hostile block lists, kernel included: 10^5 blocks, 10^4 floats (among
// paragraphs and opening the page), 5 x 10^4 positioned boxes, a 30,000 x 30,000 px box,
// transforms with huge, zero, negative and NaN scales, NaN and enormous margins. The work stays
// bounded (at most one item per block plus form controls), every rectangle and the content
// height stay finite, nothing raises.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

THtmlLayoutBlock Text(const QString& AText)
{
  THtmlLayoutBlock B;
  B.Kind = mlbParagraph;
  B.Opacity = 1;
  B.FontSize = 13;
  THtmlLayoutRun R;
  R.Kind = mlrText;
  R.Text = AText;
  R.SourceTextLength = int32_t(AText.size());
  B.Runs.append(R);
  return B;
}

bool Finite(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

void ExpectSane(const QList<THtmlLayoutBlock>& ABlocks, float AWidth, const char* AName)
{
  const THtmlPaintScene S = BuildPaintSceneFromBlocks(ABlocks, AWidth);
  EXPECT_TRUE(std::isfinite(S.ContentHeight)) << AName;
  EXPECT_GE(S.ContentHeight, 0) << AName;
  EXPECT_LE(S.Items.size(), 2 * ABlocks.size()) << AName;
  int Bad = 0;
  for (const THtmlPaintItem& I : S.Items) {
    Bad += !Finite(I.Rect);
    for (const THtmlTextLayoutToken& T : I.TextTokens) Bad += !Finite(T.Rect);
  }
  EXPECT_EQ(Bad, 0) << AName;
}

TEST(ScenePrepareHostile, HugeListsAndBoxes)
{
  QList<THtmlLayoutBlock> Many;
  Many.reserve(100000);
  for (int I = 0; I < 100000; ++I) Many.append(Text(QStringLiteral("w%1").arg(I % 97)));
  ExpectSane(Many, 800, "1e5 blocks");

  QList<THtmlLayoutBlock> Floats;
  for (int I = 0; I < 10000; ++I) {
    THtmlLayoutBlock F = Text(QStringLiteral("f"));
    F.FloatKind = I % 2 ? mfRight : mfLeft;
    F.HeightPx = float(10 + I % 50);
    F.WidthPx = float(20 + I % 300);
    F.MarginTop = float(I % 7);
    Floats.append(F);
    if (I % 10 == 0) Floats.append(Text(QStringLiteral("between the floats")));
  }
  ExpectSane(Floats, 800, "1e4 floats");
  // Floats opening the page stand where the first paragraph's margins put the flow: each asks
  // for that place, which is found once for the whole run.
  QList<THtmlLayoutBlock> Opening;
  for (int I = 0; I < 10000; ++I) {
    THtmlLayoutBlock F = Text(QStringLiteral("f"));
    F.FloatKind = I % 2 ? mfRight : mfLeft;
    F.HeightPx = 10;
    F.WidthPx = 20;
    Opening.append(F);
  }
  Opening.append(Text(QStringLiteral("after the floats")));
  Opening.back().MarginTop = 16;
  ExpectSane(Opening, 800, "1e4 floats opening the page");

  // Relatively positioned coloured boxes folded into their blocks, one inside another at the
  // top: each box lifts only its own items.
  QList<THtmlLayoutBlock> Boxes;
  Boxes.reserve(50000);
  for (int I = 0; I < 50000; ++I) {
    THtmlLayoutBlock B = Text(QStringLiteral("b%1").arg(I % 89));
    B.FoldedBoxBlocks = I == 0 ? 50000 : 1;
    B.FoldedBoxColor = 0xFFFFFFFFu;
    B.MarginTop = I % 3 ? 0.0f : -20.0f;
    Boxes.append(B);
  }
  ExpectSane(Boxes, 800, "5e4 positioned boxes");

  THtmlLayoutBlock Big;
  Big.Kind = mlbContainer;
  Big.Opacity = 1;
  Big.BackgroundColor = 0xFF000000u;
  Big.WidthPx = 30000;
  Big.HeightPx = 30000;
  ExpectSane({Big, Text(QStringLiteral("after")), Big}, 800, "30000 px box");
}

TEST(ScenePrepareHostile, DegenerateNumbers)
{
  const float Nan = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  QList<THtmlLayoutBlock> Blocks;
  for (const float Scale : {1e30f, 0.0f, -3.0f, Nan, Inf}) {
    THtmlLayoutBlock B = Text(QStringLiteral("scaled text"));
    B.HasTransform = true;
    B.TransformScaleX = Scale;
    B.TransformScaleY = Scale;
    B.TransformRotationDeg = Scale;
    Blocks.append(B);
    THtmlLayoutBlock C;
    C.Kind = mlbContainer;
    C.Opacity = 1;
    C.HeightPx = 20;
    C.BorderWidth = 1;
    C.HasTransform = true;
    C.TransformScaleX = Scale;
    C.TransformScaleY = -Scale;
    Blocks.append(C);
  }
  for (const float V : {Nan, Inf, -Inf, 3e38f, -3e38f}) {
    THtmlLayoutBlock B = Text(QStringLiteral("odd numbers"));
    B.MarginTop = V;
    B.MarginBottom = V;
    B.MarginLeft = V;
    B.PaddingTop = V;
    B.PaddingLeft = V;
    B.TextIndent = V;
    B.LineHeight = V;
    Blocks.append(B);
    THtmlLayoutBlock A;
    A.Kind = mlbContainer;
    A.Opacity = 1;
    A.BorderWidth = 1;
    A.PositionKind = mpAbsolute;
    A.HasPositionLeft = true;
    A.PositionLeftPx = V;
    A.HasPositionTop = true;
    A.PositionTopPx = V;
    A.HeightPx = V;
    Blocks.append(A);
    THtmlLayoutBlock R = Text(QStringLiteral("relative"));
    R.PositionKind = mpRelative;
    R.HasPositionLeft = true;
    R.PositionLeftPx = V;
    R.HasPositionTop = true;
    R.PositionTopPx = V;
    Blocks.append(R);
  }
  for (const float W : {800.0f, 0.0f, 1.0f, Nan, 1e9f}) ExpectSane(Blocks, W, "degenerate numbers");
}

}  // namespace
