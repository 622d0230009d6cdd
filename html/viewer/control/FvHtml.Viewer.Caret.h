#pragma once
// The vocabulary of editing in the viewer: the edit actions an editable viewport raises to its
// host, the events that carry them and the object events (resize, move, which source nodes form
// one editable object), and the state of an object resize or move drag. The viewport never edits
// its document: it shows the caret, selection and previews, turns keys, input-method text and
// drags into these events, and the host changes its own document and hands the new HTML back.
// The operations are the viewport's (FvHtml.Viewer.Caret.cpp: caret, typing, deleting, breaks,
// tabs, formats, undo and paste; FvHtml.Viewer.EditObjects.cpp: objects); the canvas's input
// methods are in FvHtml.Viewer.Composition.h. UI thread only.
#include "html/scene/FvHtml.Scene.ResizeHandles.h"
#include "html/scene/FvHtml.Scene.Selection.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

enum THtmlViewerEditAction : uint8_t {
  heaReplaceText,
  heaInsertParagraph,
  heaInsertLineBreak,
  heaDeleteBackward,
  heaDeleteForward,
  heaUndo,
  heaRedo,
  heaTabForward,
  heaTabBackward,
  heaToggleBold,
  heaToggleItalic,
  heaToggleUnderline,
  heaToggleStrikeThrough,
  heaDeleteSelectionFallback
};

// Caret movement codes of MoveCaret, in THtmlCaretMovement's order (Left ... Ctrl+End).
inline constexpr int kHtmlViewerCaretMovementCount = 12;

// The host sets AAccepted when it takes the action.
using THtmlViewerEditCommandEvent =
    std::function<void(QObject* ASender, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                       const QString& AReplacement, bool& AAccepted)>;
using THtmlViewerTextEditEvent = std::function<void(QObject* ASender, const THtmlTextSourceRange& ARange,
                                                    const QString& AReplacement, bool& AAccepted)>;
using THtmlViewerImageResizeEvent =
    std::function<void(QObject* ASender, uint64_t ANodeId, int AWidthPx, int AHeightPx)>;
// ATargetRange is the collapsed text position of a drop (all zero for a nudge); ATargetValid
// says whether it may be used.
using THtmlViewerImageMoveEvent =
    std::function<void(QObject* ASender, uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX,
                       float ADeltaY, bool ATargetValid)>;
// The host fills AObjectNodeId (0: the source node belongs to no editable object).
using THtmlViewerResolveEditableObjectEvent =
    std::function<void(QObject* ASender, uint64_t ASourceNodeId, uint64_t& AObjectNodeId)>;

// A resize or move drag of the selected object, reset as a whole.
struct THtmlViewerObjectDragState {
  bool ResizeActive = false;
  THtmlImageResizeHandle ResizeHandle = hirhNone;
  uint64_t ResizeNodeId = 0;
  QRectF ResizeStartBounds;
  QRectF ResizePreviewBounds;
  bool MoveActive = false;
  bool MoveMoved = false;  // the pointer left the press point by 1 px or more
  uint64_t MoveNodeId = 0;
  QPointF MoveStartPoint;
  QRectF MoveStartBounds;
  QRectF MovePreviewBounds;
  THtmlTextSourceRange MoveTargetRange;
  bool MoveTargetValid = false;
};

// The widths (pixels, rounded half to even, each 1..32767) an object resize reports.
int HtmlViewerResizedSidePx(double ASide);
