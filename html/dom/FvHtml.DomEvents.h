#pragma once
// Records of one DOM event dispatch: the listener invocations, the flags, the detail and the
// custom validity messages listeners set. Plain values, copied with their arrays.

#include <QString>
#include <QList>
#include <cstdint>

// The window object as an event target and the last entry of every propagation path.
inline constexpr uint64_t WindowNodeId = 0xFFFFFFFFFFFFFFFFull;

enum THtmlViewerDomEventPhase { hdepCapturing, hdepAtTarget, hdepBubbling };

enum THtmlViewerDomEventDetailKind { hdedUndefined, hdedNull, hdedBoolean, hdedNumber, hdedString };

struct THtmlViewerDomEventInvocation {
  QString EventType;
  uint64_t TargetNodeId = 0;
  uint64_t CurrentTargetNodeId = 0;
  THtmlViewerDomEventPhase Phase = hdepCapturing;
  int ListenerSequence = 0;
  bool Capture = false;
  bool operator==(const THtmlViewerDomEventInvocation&) const = default;
};

struct THtmlViewerDomCustomValidityChange {
  uint64_t TargetNodeId = 0;
  QString MessageText;
  bool operator==(const THtmlViewerDomCustomValidityChange&) const = default;
};

struct THtmlViewerDomEventResult {
  bool Bubbles = false;
  bool Cancelable = false;
  bool Composed = false;  // recorded only; no part in propagation
  bool DefaultPrevented = false;
  THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
  QString DetailText;
  bool DispatchReturnValue = false;
  QString EventType;
  bool PropagationStopped = false;
  bool ImmediatePropagationStopped = false;
  bool IsTrusted = false;
  uint64_t TargetNodeId = 0;
  QList<THtmlViewerDomEventInvocation> Invocations;
  QList<THtmlViewerDomCustomValidityChange> CustomValidityChanges;
  QString DiagnosticText;

  void AddInvocation(const QString& EventType, uint64_t TargetNodeId, uint64_t CurrentTargetNodeId,
                     THtmlViewerDomEventPhase Phase, int ListenerSequence, bool Capture);
  // Nothing when TargetNodeId is 0; an empty message is a change.
  void AddCustomValidityChange(uint64_t TargetNodeId, const QString& MessageText);
  void Clear() { *this = THtmlViewerDomEventResult(); }
  bool operator==(const THtmlViewerDomEventResult&) const = default;
};
