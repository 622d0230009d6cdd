#pragma once
// The canvas's text input: the flat text the input methods see (every selectable token's text in
// token order; indexes count UTF-16 units), the conversion between flat indexes and selection
// points, typed characters (a surrogate pair may arrive in two key events) and the composition of
// an input method (IBus, Fcitx through QInputMethodEvent): the uncommitted text is drawn
// underlined at the caret and the committed text reaches the viewport's InsertText in one piece.
// When a composition ends without text, characters the platform delivers as key events right
// after it are collected and inserted together on the next turn of the event loop.
//
// Owned by its canvas and borrowing it; while the canvas has no viewport every answer is empty
// and typed characters are not handled. UI thread only.
#include "html/scene/FvHtml.Scene.Selection.h"

#include <QInputMethodEvent>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariant>

class QPainter;
class THtmlViewerCanvas;

// The colour of the composition text and its underline.
inline constexpr TAlphaColor kHtmlViewerCompositionColor = 0xFF1B1B1Bu;

class THtmlViewerTextInput {
public:
  explicit THtmlViewerTextInput(THtmlViewerCanvas* ACanvas);
  // Withdraws a queued flush.
  ~THtmlViewerTextInput();
  THtmlViewerTextInput(const THtmlViewerTextInput&) = delete;
  THtmlViewerTextInput& operator=(const THtmlViewerTextInput&) = delete;

  // ---- The flat text ----
  QString FlatText() const;
  int64_t SelectionPointToTextIndex(const THtmlTextSelectionPoint& APoint) const;
  // APreferNext puts an index on a token boundary at the start of the following token.
  THtmlTextSelectionPoint TextIndexToSelectionPoint(int64_t AIndex, bool APreferNext) const;
  // The selection an input method sets: flat start and length (negative: backwards).
  void SetSelection(int64_t AStart, int64_t ALength);
  // The caret rectangle of a collapsed selection, else the union of the highlight; canvas
  // coordinates, empty without a selection.
  QRectF SelectionRect() const;

  // ---- Typing and composition ----
  // One UTF-16 unit of a key event; true when handled (also a high surrogate kept for later).
  bool InsertTypedChar(char16_t AUnit);
  void StartComposition();
  void UpdateComposition(const QString& APreedit);
  void EndComposition();
  void FlushCompositionCommit();
  // The canvas lost the focus: a running composition ends, collected text goes in.
  void FocusLost();
  // What the canvas's inputMethodEvent and inputMethodQuery do.
  void HandleInputMethodEvent(QInputMethodEvent* AEvent);
  QVariant InputMethodQuery(Qt::InputMethodQuery AQuery) const;
  // The uncommitted text at the caret, underlined.
  void PaintComposition(QPainter& APainter) const;

  bool CompositionActive() const { return FCompositionActive; }
  const QString& CompositionText() const { return FCompositionText; }
  bool AwaitingPostEndText() const { return FCompositionAwaitingPostEndText; }
  bool FlushQueued() const { return FCompositionFlushQueued; }
  // Where the composition text was drawn last (canvas coordinates; empty: none).
  QRectF CompositionRect() const;

private:
  void SyncTextService() const;
  void Repaint() const;

  THtmlViewerCanvas* FCanvas;
  bool FCompositionActive = false;
  QString FCompositionText;
  QString FCompositionCommitText;
  bool FCompositionAwaitingPostEndText = false;
  bool FCompositionFlushQueued = false;
  char16_t FPendingHighSurrogate = 0;
  // Single shot, interval 0: runs on a later turn even when started on the UI thread; Stop
  // withdraws it.
  QTimer FFlushTimer;
};
