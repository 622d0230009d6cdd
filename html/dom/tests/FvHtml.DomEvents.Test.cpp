/*
 * Pins what a fresh THtmlViewerDomEventResult holds and how its two Add methods fill the lists
 * kept inside it. The records are filled by hand, with no document and no dispatch.
 */
#include "html/dom/FvHtml.DomEvents.h"

#include <gtest/gtest.h>

TEST(DomEventRecords, EmptyRecordAndWindowId) {
  THtmlViewerDomEventResult R;
  EXPECT_FALSE(R.Bubbles || R.Cancelable || R.Composed || R.DefaultPrevented || R.DispatchReturnValue ||
               R.PropagationStopped || R.ImmediatePropagationStopped || R.IsTrusted);
  EXPECT_EQ(R.DetailKind, hdedUndefined);
  EXPECT_TRUE(R.DetailText.isEmpty() && R.EventType.isEmpty() && R.DiagnosticText.isEmpty());
  EXPECT_EQ(R.TargetNodeId, 0u);
  EXPECT_TRUE(R.Invocations.isEmpty() && R.CustomValidityChanges.isEmpty());
  // The window takes the highest 64-bit id, well away from 0, which a fresh record has as its
  // target.
  EXPECT_EQ(WindowNodeId, ~uint64_t(0));
  EXPECT_EQ(int(hdepBubbling), 2);
  EXPECT_EQ(int(hdedString), 4);
}

TEST(DomEventRecords, CustomValidityChanges) {
  THtmlViewerDomEventResult R;
  // Target 0 adds no entry, but an empty message for node 7 does: the empty text counts as a
  // change.
  R.AddCustomValidityChange(0, "ignored");
  EXPECT_TRUE(R.CustomValidityChanges.isEmpty());
  R.AddCustomValidityChange(7, "");
  ASSERT_EQ(R.CustomValidityChanges.size(), 1);
  EXPECT_EQ(R.CustomValidityChanges[0].TargetNodeId, 7u);
  EXPECT_TRUE(R.CustomValidityChanges[0].MessageText.isEmpty());
}

TEST(DomEventRecords, CopyDoesNotSeeLaterInvocations) {
  THtmlViewerDomEventResult R;
  R.AddInvocation("click", 3, 3, hdepAtTarget, 1, false);
  // Taken between the two additions, so it must stay at one invocation while R grows to two.
  const THtmlViewerDomEventResult Copy = R;
  R.AddInvocation("click", 3, WindowNodeId, hdepBubbling, 2, false);
  ASSERT_EQ(Copy.Invocations.size(), 1);
  ASSERT_EQ(R.Invocations.size(), 2);
  EXPECT_EQ(R.Invocations[1].CurrentTargetNodeId, WindowNodeId);
  EXPECT_EQ(R.Invocations[1].ListenerSequence, 2);
}
