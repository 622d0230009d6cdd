/*
 * Appends listener calls and validity messages to a dispatch result in call order, keeping
 * duplicates and leaving its flags alone.
 */
#include "html/dom/FvHtml.DomEvents.h"

void THtmlViewerDomEventResult::AddInvocation(const QString& AEventType, uint64_t ATargetNodeId,
                                              uint64_t ACurrentTargetNodeId, THtmlViewerDomEventPhase APhase,
                                              int AListenerSequence, bool ACapture) {
  // Filled by position: swapping the struct's two id fields would still compile but mix them up.
  Invocations.append({AEventType, ATargetNodeId, ACurrentTargetNodeId, APhase, AListenerSequence, ACapture});
}

void THtmlViewerDomEventResult::AddCustomValidityChange(uint64_t ATargetNodeId, const QString& AMessageText) {
  // Id 0 names no node, as FindNodeById returns null for it.
  if (ATargetNodeId == 0) return;
  CustomValidityChanges.append({ATargetNodeId, AMessageText});
}
