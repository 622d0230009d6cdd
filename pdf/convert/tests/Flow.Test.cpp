/*
 * Checks the defaults of the flow model, its rules for emptiness, and the release of very deep
 * table nesting.
 */
#include "pdf/convert/Folvane.Flow.h"

#include <gtest/gtest.h>

namespace {

TEST(FlowModel, Construction) {
  TpdfFlowBlock p(fbParagraph), t(fbTable);
  EXPECT_EQ(p.Rows, nullptr);
  EXPECT_FALSE(p.Borders);
  ASSERT_NE(t.Rows, nullptr);
  EXPECT_TRUE(t.Rows->empty());
  EXPECT_TRUE(t.Borders);
  EXPECT_DOUBLE_EQ(p.LineSpacing, 1.15);
  TpdfFlowCell c;
  EXPECT_EQ(c.ColSpan, 1);
  EXPECT_EQ(c.Borders, -1);
  const TpdfFlowStyle s = TpdfFlowStyle::Default();
  EXPECT_EQ(s.Font, QStringLiteral("Helvetica"));
  EXPECT_DOUBLE_EQ(s.Size, 11);
}

TEST(FlowModel, EmptinessAndAddText) {
  TpdfFlowBlock p(fbParagraph);
  p.AddText(QString(), TpdfFlowStyle::Default());
  EXPECT_TRUE(p.Runs.empty());
  // Text made only of spaces and tabs leaves the block empty, whereas a list label or a single tab
  // run is enough to fill it.
  p.AddText(QStringLiteral(" \t "), TpdfFlowStyle::Default());
  EXPECT_TRUE(p.IsEmpty());
  p.ListLabel = QStringLiteral("-");
  EXPECT_FALSE(p.IsEmpty());
  p.ListLabel.clear();
  TpdfFlowRun tab;
  tab.Kind = frTab;
  p.Runs.push_back(tab);
  EXPECT_FALSE(p.IsEmpty());
}

TEST(FlowModel, DeepNestedTablesFreeWithoutRecursion) {
  auto doc = std::make_unique<TpdfFlowDocument>();
  auto root = std::make_unique<TpdfFlowBlock>(fbTable);
  TpdfFlowBlock* cur = root.get();
  // Each level puts a table into the only cell of the one above. Destructors calling each other
  // through 200000 levels would exhaust the stack.
  for (int i = 0; i < 200000; ++i) {
    cur->Rows->emplace_back();
    cur->Rows->back().push_back(std::make_unique<TpdfFlowCell>());
    auto next = std::make_unique<TpdfFlowBlock>(fbTable);
    // Taken before the move, which leaves next null.
    TpdfFlowBlock* raw = next.get();
    cur->Rows->back().back()->Blocks.push_back(std::move(next));
    cur = raw;
  }
  doc->Blocks.push_back(std::move(root));
  doc.reset();
  SUCCEED();
}

}  // namespace
