#pragma once
// The drop targets shown over a site while a panel is dragged: a compass of five buttons around
// the group under the mouse and four buttons at the site's edges, the drop preview and the
// insertion bar of a tab drop. The overlay takes no mouse input; the manager hit-tests with it
// and feeds the result back. Owned by the manager's site view. UI thread only.

#include "controls/dock/widgets/ombDockManager.Base.h"

enum TombDockIndicatorKind : uint8_t { ikNone, ikSite, ikGroup };

struct TombDockIndicatorHit {
  TombDockIndicatorKind Kind = ikNone;
  TombDockPosition Position = dkFloat;
  static TombDockIndicatorHit None() { return {}; }
  static TombDockIndicatorHit Make(TombDockIndicatorKind AKind, TombDockPosition APosition) { return {AKind, APosition}; }
  bool Equals(const TombDockIndicatorHit& AOther) const
  {
    return Kind == AOther.Kind && (Kind == ikNone || Position == AOther.Position);
  }
};

class TombDockIndicatorOverlay : public QWidget {
public:
  TombDockIndicatorOverlay(QWidget* AParent, TombDockManagerBase* AManager);

  // Each repaints only when something changed, so they may be called on every mouse move.
  void Configure(bool AHasGroup, const QRectF& AGroupRect, bool AGroupSides, bool AShowSite);
  void SetFeedback(const TombDockIndicatorHit& AHot, bool AHasPreview, const QRectF& APreview, bool AHasInsertMark,
                   const QRectF& AInsertMark);
  QRectF ButtonRect(TombDockIndicatorKind AKind, TombDockPosition APosition) const;
  TombDockIndicatorHit HitTestAt(QPointF APoint) const;
  const TombDockIndicatorHit& Hot() const { return FHot; }
  // Number of repaints asked for, so callers can see that unchanged feedback costs nothing.
  int RepaintRequests() const { return FRepaintRequests; }

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void Repaint();
  void PaintButton(class QPainter& ACanvas, TombDockIndicatorKind AKind, TombDockPosition APosition);

  TombDockManagerBase* FManager;
  bool FHasGroup = false;
  QRectF FGroupRect;
  bool FGroupSides = false;
  bool FShowSite = false;
  TombDockIndicatorHit FHot;
  QRectF FPreview;
  bool FHasPreview = false;
  QRectF FInsertMark;
  bool FHasInsertMark = false;
  int FRepaintRequests = 0;
};
