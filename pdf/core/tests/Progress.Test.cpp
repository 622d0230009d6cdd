/*
 * Checks the progress hook, a global that each test here swaps with std::exchange and has to put
 * back before it ends, as the other tests share it.
 */
#include "pdf/core/Folvane.Progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

TEST(PdfProgressTest, WithoutHookNothingHappens)
{
  const TpdfProgressProc saved = std::exchange(PdfProgressHook, nullptr);
  EXPECT_NO_THROW(PdfProgress(1, 2));
  PdfProgressHook = saved;
}

TEST(PdfProgressTest, PassesValuesUnchanged)
{
  std::vector<std::pair<int32_t, int32_t>> seen;
  const TpdfProgressProc saved = std::exchange(PdfProgressHook, [&](int32_t D, int32_t T) { seen.emplace_back(D, T); });
  PdfProgress(0, 10);
  PdfProgress(-3, 2000000000);
  // The lambda holds a reference to the local vector, so it must be out of the hook before the
  // test returns.
  PdfProgressHook = saved;
  const std::vector<std::pair<int32_t, int32_t>> expected{{0, 10}, {-3, 2000000000}};
  EXPECT_EQ(seen, expected);
}

TEST(PdfProgressTest, HookErrorPassesToCaller)
{
  const TpdfProgressProc saved = std::exchange(PdfProgressHook, [](int32_t, int32_t) { throw std::runtime_error("stop"); });
  EXPECT_THROW(PdfProgress(1, 1), std::runtime_error);
  PdfProgressHook = saved;
}
