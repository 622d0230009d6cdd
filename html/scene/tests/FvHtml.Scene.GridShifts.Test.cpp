// The moves of a grid's items below the items above them that grew: the same moves as the scan
// over every earlier item that the scene used before, on rows in order and out of order, and a
// grid of many items.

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
      {"a few thousand", RowGrid(3000, 3)},
  };
  for (const TCase& C : Cases) EXPECT_TRUE(SameTops(Tops(C.Items), ScannedTops(C.Items))) << C.Name;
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
