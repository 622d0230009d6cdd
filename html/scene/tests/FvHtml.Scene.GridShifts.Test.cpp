// The moves of a grid's items below the items above them that grew: the same moves as the scan
// over every earlier item that the scene used before, on rows in order and out of order, and
// grids of many items, rows in order and rows placed above earlier ones.

#include "html/scene/FvHtml.Scene.GridShifts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct TItem {
  float KernelTop = 0, KernelBottom = 0, Growth = 0;  // Growth: how much taller the scene's lines made it
};

// The scene's walk: each item moves by the shift at its kernel top, then its bottom is final.
std::vector<float> Tops(const std::vector<TItem>& AItems)
{
  THtmlGridShifts S;
  std::vector<float> Out;
  for (const TItem& I : AItems) {
    const float Shift = S.ShiftAt(I.KernelTop + 0.5f);
    Out.push_back(I.KernelTop + Shift);
    S.Add(I.KernelBottom, I.KernelBottom + Shift + I.Growth);
  }
  return Out;
}

// The scan over all earlier items.
std::vector<float> ScannedTops(const std::vector<TItem>& AItems)
{
  std::vector<float> Bottoms, Out;
  for (std::size_t i = 0; i < AItems.size(); ++i) {
    float Shift = 0;
    for (std::size_t j = 0; j < i; ++j)
      if (AItems[j].KernelBottom <= AItems[i].KernelTop + 0.5f) Shift = std::max(Shift, Bottoms[j] - AItems[j].KernelBottom);
    Out.push_back(AItems[i].KernelTop + Shift);
    Bottoms.push_back(AItems[i].KernelBottom + Shift + AItems[i].Growth);
  }
  return Out;
}

// A grid of AColumns columns, rows placed in order, each row as tall as its tallest kernel item;
// the growths come from a fixed sequence.
std::vector<TItem> RowGrid(int ACount, int AColumns, std::vector<float>* ARowGrowth = nullptr)
{
  std::vector<TItem> Items;
  std::uint32_t Seed = 12345;
  auto Next = [&] { return (Seed = Seed * 1103515245u + 12345u) >> 16; };
  float Top = 0;
  for (int i = 0; i < ACount; i += AColumns) {
    const float Height = 20 + float(Next() % 3) * 20;
    float Most = 0;
    for (int c = 0; c < AColumns && i + c < ACount; ++c) {
      const float Growth = Next() % 4 == 0 ? float(Next() % 7) * 2.5f : 0;
      Most = std::max(Most, Growth);
      Items.push_back({Top, Top + Height, Growth});
    }
    if (ARowGrowth) ARowGrowth->push_back(Most);
    Top += Height;
  }
  return Items;
}

// The rows of RowGrid in an order that falls back up again and again: the last row first, then
// the rows in turns from the bottom and the top, so most items sit above one placed earlier.
std::vector<TItem> FallingRows(int ACount, int AColumns)
{
  const std::vector<TItem> Grid = RowGrid(ACount, AColumns);
  std::vector<std::vector<TItem>> Rows;
  for (const TItem& I : Grid) {
    if (Rows.empty() || Rows.back().front().KernelTop != I.KernelTop) Rows.emplace_back();
    Rows.back().push_back(I);
  }
  std::vector<TItem> Items;
  for (std::size_t Low = 0, High = Rows.size(); Low < High;) {
    const std::vector<TItem>& Row = (Items.size() / AColumns) % 2 == 0 ? Rows[--High] : Rows[Low++];
    Items.insert(Items.end(), Row.begin(), Row.end());
  }
  return Items;
}

// Equal, an item without a kernel top at none in both.
bool SameTops(const std::vector<float>& A, const std::vector<float>& B)
{
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](float X, float Y) { return X == Y || (std::isnan(X) && std::isnan(Y)); });
}

struct TCase {
  const char* Name;
  std::vector<TItem> Items;
};

TEST(GridShifts, SameMovesAsTheScanOverEarlierItems)
{
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const TCase Cases[] = {
      {"one row", {{0, 20, 5}, {0, 20, 0}, {0, 20, 9}}},
      {"rows in order", {{0, 20, 5}, {0, 20, 0}, {20, 40, 0}, {20, 40, 12}, {40, 60, 0}, {40, 60, 1}}},
      {"a row spanning two", {{0, 40, 10}, {0, 20, 3}, {20, 40, 0}, {40, 60, 0}}},
      {"tops falling", {{40, 60, 8}, {0, 20, 4}, {20, 40, 0}, {60, 80, 0}, {0, 20, 0}, {80, 100, 2}}},
      {"touching within half a pixel", {{0, 20.4f, 6}, {20, 40, 0}, {0, 20.6f, 3}, {20, 40, 0}}},
      {"shrunk items", {{0, 20, -5}, {20, 40, 0}, {20, 40, -2}, {40, 60, 0}}},
      {"no kernel bottom", {{0, NaN, 5}, {20, 40, 0}, {NaN, 60, 3}, {40, 60, 0}}},
      {"equal bottoms", {{40, 60, 2}, {0, 20, 3}, {0, 20, 7}, {0, 20, 1}, {20, 40, 0}, {0, 20, 0}, {20, 40, 0}}},
      {"equal bottoms, the last grew most", {{40, 60, 0}, {0, 20, 1}, {0, 20, 2}, {20, 40, 0}, {0, 20, 9}, {20, 40, 0}}},
      {"a few thousand", RowGrid(3000, 3)},
      {"a few thousand falling", FallingRows(3000, 3)},
  };
  for (const TCase& C : Cases) EXPECT_TRUE(SameTops(Tops(C.Items), ScannedTops(C.Items))) << C.Name;
}

// ShiftAt itself against the scan, on thresholds that rise and fall among bottoms that often
// tie, growths of both signs and items added between the questions.
TEST(GridShifts, ShiftAtIsTheMostGrowthAtOrAboveTheThreshold)
{
  std::uint32_t Seed = 777;
  auto Next = [&] { return (Seed = Seed * 1103515245u + 12345u) >> 16; };
  for (int Round = 0; Round < 50; ++Round) {
    THtmlGridShifts S;
    std::vector<std::pair<float, float>> Added;  // kernel bottom, growth
    for (int Step = 0; Step < 200; ++Step) {
      if (Next() % 3 == 0) {
        const float Bottom = float(Next() % 12) * 10, Growth = float(int(Next() % 9) - 3);
        S.Add(Bottom, Bottom + Growth);
        Added.push_back({Bottom, Growth});
        continue;
      }
      const float Threshold = float(Next() % 130) - 5;
      float Want = 0;
      for (const auto& [Bottom, Growth] : Added)
        if (Bottom <= Threshold) Want = std::max(Want, Growth);
      ASSERT_EQ(S.ShiftAt(Threshold), Want) << "round " << Round << ", step " << Step;
    }
  }
}

// The last row placed first, then the rest in order: every later top lies above it, and the
// items move as they would without it, the last row below them all.
TEST(GridShifts, ManyRowsBelowALastRowPlacedFirstMoveAsInOrder)
{
  const std::vector<TItem> Grid = RowGrid(50000, 2);
  const std::size_t Last = Grid.size() - 2;
  ASSERT_EQ(Grid[Last].KernelTop, Grid.back().KernelTop);
  ASSERT_LT(Grid[Last - 1].KernelTop, Grid[Last].KernelTop);
  std::vector<TItem> Falling(Grid.begin() + Last, Grid.end());
  Falling.insert(Falling.end(), Grid.begin(), Grid.begin() + Last);
  const std::vector<float> Got = Tops(Falling);
  const std::vector<float> Want = Tops(std::vector<TItem>(Grid.begin(), Grid.begin() + Last));
  EXPECT_EQ(Got[0], Grid[Last].KernelTop);
  EXPECT_TRUE(SameTops(std::vector<float>(Got.begin() + 2, Got.end()), Want));
}

// Rows that meet: each row moves by what the rows above it grew, row by row.
TEST(GridShifts, ManyRowsMoveByTheGrowthAboveThem)
{
  std::vector<float> RowGrowth;
  const std::vector<TItem> Items = RowGrid(100000, 4, &RowGrowth);
  const std::vector<float> Got = Tops(Items);
  float Shift = 0;
  for (std::size_t r = 0; r + 1 < RowGrowth.size(); ++r) Shift += RowGrowth[r];
  ASSERT_FALSE(Got.empty());
  EXPECT_EQ(Got.back(), Items.back().KernelTop + Shift);  // whole and half pixels: exact
}

}  // namespace
