#pragma once
// The test host of an editable viewport: it keeps the document's HTML, applies the viewport's
// edit actions, image resizes and moves with the editing model and loads the result back into
// the viewport with the caret where the edit left it, and keeps undo and redo states, as a real
// host would. Replaced text, deletions inside one text node (or of all its text), breaks and
// tabs are first offered to the viewport's in-place updates; a full load follows only when they
// decline. A log line per request ("<action> ok" or "<action> refused"). UI thread; the
// viewport is borrowed and must outlive the host.
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class THtmlDomDocument;
struct THtmlNode;

class THtmlViewerTestEditHost {
public:
  explicit THtmlViewerTestEditHost(THtmlViewerViewport* AViewport);
  ~THtmlViewerTestEditHost();
  THtmlViewerTestEditHost(const THtmlViewerTestEditHost&) = delete;
  THtmlViewerTestEditHost& operator=(const THtmlViewerTestEditHost&) = delete;

  // Loads AHtml (with caret anchors where the editing model wants them) and forgets undo/redo.
  void Load(const QString& AHtml);
  const QString& Html() const { return FHtml; }
  const QStringList& Log() const { return FLog; }
  int AcceptedCount() const { return FAccepted; }
  // Edits the viewport applied in place (no full load); of them, the structural ones (breaks,
  // tabs in lists and cells).
  int InPlaceCount() const { return FInPlace; }
  int StructuralInPlaceCount() const { return FStructuralInPlace; }

  bool Apply(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange, const QString& AReplacement);
  void Resize(uint64_t ANodeId, int AWidthPx, int AHeightPx);
  void Move(uint64_t ANodeId, const THtmlTextSourceRange& ATarget, float ADeltaX, float ADeltaY, bool ATargetValid);

private:
  // A place in the document's editable text as one flat offset; -1: none.
  struct TSpot {
    int64_t Flat = -1;
    bool PreferNext = false;
  };
  struct TState {
    QString Html;
    TSpot Anchor;
    TSpot Active;
  };

  static TSpot SpotOf(const THtmlDomDocument& ADoc, const THtmlNode* ANode, int AOffset);
  static TSpot SpotOf(const THtmlDomDocument& ADoc, uint64_t ANodeId, int AOffset);
  static bool NodeOfSpot(const THtmlDomDocument& ADoc, const TSpot& ASpot, uint64_t& ANodeId, int& AOffset);
  TState CurrentState() const;
  void Show(const TState& AState);
  void PlaceSelection(const TState& AState);
  bool CommitInPlace(const THtmlDomDocument& ADoc, const THtmlTextSourceRange& ARange, const QString& AReplacement,
                     const TSpot& ACaret);
  bool CommitStructureInPlace(const THtmlDomDocument& ADoc, const THtmlTextSourceRange& ARange, const TSpot& ACaret,
                              bool ASplit, const TState& ABefore);
  void Commit(const THtmlDomDocument& ADoc, const TState& ASelect, const TState* ABefore = nullptr);
  void Note(const QString& AWhat, bool AOk);

  THtmlViewerViewport* FViewport;
  // What the viewport's owner had wired; given back when the host goes.
  THtmlViewerImageResizeEvent FPreviousImageResize;
  THtmlViewerImageMoveEvent FPreviousImageMove;
  THtmlViewerResolveEditableObjectEvent FPreviousResolveEditableObject;
  QString FHtml;
  std::vector<TState> FUndo;
  std::vector<TState> FRedo;
  int FReselectImage = -1;
  QStringList FLog;
  int FAccepted = 0;
  int FInPlace = 0;
  int FStructuralInPlace = 0;
};
