/*
 * Builds flow blocks and frees nested tables without recursion: both destructors pass their child
 * blocks to FreeBlocksFlat, whose work list replaces the call stack.
 */
#include "pdf/convert/Folvane.Flow.h"

namespace {

// Moves every block below ABlocks into one list and frees them one level at a time.
void FreeBlocksFlat(std::vector<std::unique_ptr<TpdfFlowBlock>>& ABlocks) {
  std::vector<std::unique_ptr<TpdfFlowBlock>> pending = std::move(ABlocks);
  while (!pending.empty()) {
    std::unique_ptr<TpdfFlowBlock> b = std::move(pending.back());
    pending.pop_back();
    // Moving the inner blocks out leaves null pointers in the cells. When b is destroyed, its
    // destructors call this function again with those nulls, so the null test is needed and the
    // descent stops there.
    if (b && b->Rows) {
      for (auto& row : *b->Rows)
        for (auto& cell : row)
          if (cell)
            for (auto& inner : cell->Blocks) pending.push_back(std::move(inner));
    }
  }
}

}  // namespace

TpdfFlowBlock::TpdfFlowBlock(TpdfFlowBlockKind AKind) : Kind(AKind) {
  if (AKind == fbTable) {
    Rows = std::make_unique<std::vector<std::vector<std::unique_ptr<TpdfFlowCell>>>>();
    Borders = true;
  }
}

TpdfFlowBlock::~TpdfFlowBlock() {
  if (!Rows) return;
  std::vector<std::unique_ptr<TpdfFlowBlock>> inner;
  for (auto& row : *Rows)
    for (auto& cell : row)
      if (cell)
        for (auto& b : cell->Blocks) inner.push_back(std::move(b));
  FreeBlocksFlat(inner);
}

TpdfFlowCell::~TpdfFlowCell() { FreeBlocksFlat(Blocks); }

void TpdfFlowBlock::AddText(const QString& AText, const TpdfFlowStyle& AStyle) {
  if (AText.isEmpty()) return;
  TpdfFlowRun r;
  r.Kind = frText;
  r.Text = AText;
  r.Style = AStyle;
  Runs.push_back(std::move(r));
}

bool TpdfFlowBlock::IsEmpty() const {
  if (!ListLabel.isEmpty()) return false;
  for (const TpdfFlowRun& r : Runs) {
    // A break, tab or image counts as content even without text.
    if (r.Kind != frText) return false;
    for (QChar c : r.Text)
      if (c.unicode() > 0x20) return false;
  }
  return true;
}

TpdfFlowBlock* TpdfFlowDocument::AddParagraph() {
  Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
  // The pointer stays valid while Blocks grows, because each block has its own allocation.
  return Blocks.back().get();
}
