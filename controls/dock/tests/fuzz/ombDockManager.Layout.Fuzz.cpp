// libFuzzer harness of the layout reader. Only EombDockLayoutError may leave loading; a loaded
// layout must hold the model's invariants, survive its own text form and arrange.
#include "controls/dock/ombDockManager.Layout.h"

#include <QSet>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Calls abort rather than assert so that a broken rule stops the run in builds with NDEBUG too;
// libFuzzer reports the abort together with the input that caused it.
void Check(bool ACondition)
{
  if (!ACondition) std::abort();
}

// Walks one tree depth first. APanels is shared by all the calls made for one layout, so a panel
// id that turns up twice is caught even when one place is in the main site and the other in a
// floating one.
void CheckNode(TombDockNode* ANode, QSet<QString>& APanels)
{
  if (auto* tab = dynamic_cast<TombDockTabNode*>(ANode)) {
    Check(tab->Count() > 0 && tab->ActiveIndex() >= 0 && tab->ActiveIndex() < tab->Count());
    for (const QString& p : tab->PanelsArray()) {
      Check(IsValidDockId(p) && !APanels.contains(p));
      APanels.insert(p);
    }
    return;
  }
  auto* split = static_cast<TombDockSplitNode*>(ANode);
  Check(split->Count() >= 2);
  double sum = 0;
  for (int i = 0; i < split->Count(); ++i) {
    TombDockNode* c = split->Children(i);
    // A size of infinity would pass the test for being above zero, hence the separate finite
    // check.
    Check(c->Parent() == split && std::isfinite(c->Size()) && c->Size() > 0);
    auto* inner = dynamic_cast<TombDockSplitNode*>(c);
    // A split directly inside a split of the same orientation should have been merged into its
    // parent while loading.
    Check(!inner || inner->Orientation() != split->Orientation());
    sum += c->Size();
    CheckNode(c, APanels);
  }
  // Children's sizes are fractions of their split. The tolerance absorbs the rounding of sums such
  // as three times 1/3.
  Check(std::fabs(sum - 1) < 1e-9);
}

void CheckLayout(const TombDockLayout& ALayout)
{
  QSet<QString> panels;
  if (ALayout.Main()->Root()) CheckNode(ALayout.Main()->Root(), panels);
  for (int i = 0; i < ALayout.FloatingCount(); ++i) {
    // The main site may be empty, a floating one may not.
    Check(ALayout.FloatingSites(i)->Root() != nullptr);
    CheckNode(ALayout.FloatingSites(i)->Root(), panels);
  }
  Check(ALayout.ActiveGroupId().isEmpty() || ALayout.FindTabNodeById(ALayout.ActiveGroupId()));
  for (TombDockPosition side : {dkLeft, dkTop, dkRight, dkBottom})
    for (int i = 0; i < ALayout.AutoHideCount(side); ++i) {
      const TombDockAutoHideItem item = ALayout.AutoHideItem(side, i);
      Check(!panels.contains(item.PanelId) && item.Size >= 40);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TombDockLayout layout;
  try {
    // The input has no terminating zero, so its length must be passed along; fromUtf8 puts
    // replacement characters in place of invalid bytes.
    layout.LoadFromString(QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size)));
  } catch (const EombDockLayoutError&) {
    // The layout was new before the call, so a refused load has to leave it empty.
    Check(layout.Main()->Root() == nullptr && layout.FloatingCount() == 0);
    return 0;
  }
  CheckLayout(layout);
  const QString text = layout.SaveToString(false);
  TombDockLayout again;
  // Outside the try block on purpose of the check: text that SaveToString wrote must load, and an
  // exception here ends the run as a finding.
  again.LoadFromString(text);
  // Sizes are rounded on writing, so the round trip is compared by structure.
  CheckLayout(again);
  Check(again.PanelIds() == layout.PanelIds() && again.FloatingCount() == layout.FloatingCount());
  Check(again.ActiveGroupId() == layout.ActiveGroupId());
  std::vector<TombDockTabNode*> a, b;
  layout.CollectTabNodes(a);
  again.CollectTabNodes(b);
  Check(a.size() == b.size());
  // Comparing the sizes first keeps b[i] in range.
  for (size_t i = 0; i < a.size(); ++i) Check(a[i]->Id() == b[i]->Id() && a[i]->ActivePanel() == b[i]->ActivePanel());

  TombDockArranger arranger(4);
  TombDockArrangement result;
  // The root is null for an empty main site, which Arrange takes as a tree without groups.
  arranger.Arrange(layout.Main()->Root(), QRectF(0, 0, 800, 600), result);
  for (const auto& g : result.Groups()) Check(std::isfinite(g.Rect.left()) && std::isfinite(g.Rect.right()));
  return 0;
}
