/*
 * Turns input method events and typed UTF-16 units into insertions in the viewport, and answers
 * the input method's questions about text, caret and selection. Positions are exchanged as indices
 * into the token texts laid end to end. While a composition runs, committed text is buffered and
 * the preedit is only painted over the document; ending the composition inserts the buffer in one
 * step. If it ends with nothing buffered, text that follows is collected and inserted by a
 * zero-interval timer, or earlier by a new composition or the loss of focus.
 */
#include "html/viewer/control/FvHtml.Viewer.Composition.h"

#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>

#include <algorithm>

THtmlViewerTextInput::THtmlViewerTextInput(THtmlViewerCanvas* ACanvas) : FCanvas(ACanvas)
{
  // Single shot with interval 0: the flush waits for the event loop, so units typed before it runs
  // are inserted together.
  FFlushTimer.setSingleShot(true);
  FFlushTimer.setInterval(0);
  QObject::connect(&FFlushTimer, &QTimer::timeout, [this] { FlushCompositionCommit(); });
}

THtmlViewerTextInput::~THtmlViewerTextInput() { FFlushTimer.stop(); }

// ---- The flat text ----

QString THtmlViewerTextInput::FlatText() const
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V) return QString();
  V->EnsureSelectionTokens();
  return JoinTokenTexts(V->SelectionTokens());
}

// Adds the lengths of the tokens before the point to its clamped offset: with tokens "abc" and
// "de", token 1 offset 1 gives 4. A token index past the end gives the total length. The tokens
// are read as they are, so callers refresh them first.
int64_t THtmlViewerTextInput::SelectionPointToTextIndex(const THtmlTextSelectionPoint& APoint) const
{
  const THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V || APoint.TokenIndex < 0) return 0;
  const THtmlSelectableTextTokens& T = V->SelectionTokens();
  int64_t Index = 0;
  const size_t Stop = std::min(size_t(APoint.TokenIndex), T.size());
  for (size_t I = 0; I < Stop; ++I) Index += T[I].Text.size();
  if (size_t(APoint.TokenIndex) < T.size())
    Index += std::clamp<int64_t>(APoint.TextOffset, 0, T[size_t(APoint.TokenIndex)].Text.size());
  return Index;
}

// A token boundary has two valid points, and APreferNext chooses between them: with "abc" and
// "de", index 3 is the start of token 1 when set, else the end of token 0. Indices past the text
// give the end of the last token.
THtmlTextSelectionPoint THtmlViewerTextInput::TextIndexToSelectionPoint(int64_t AIndex, bool APreferNext) const
{
  const THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V || V->SelectionTokens().empty()) return EmptySelectionPoint();
  const THtmlSelectableTextTokens& T = V->SelectionTokens();
  int64_t Rest = std::max<int64_t>(0, AIndex);
  for (size_t I = 0; I < T.size(); ++I) {
    const int64_t Len = T[I].Text.size();
    if (Rest < Len || (Rest == 0 && APreferNext)) return {int32_t(I), int32_t(Rest)};
    if (Rest == Len) {
      if (APreferNext && I + 1 < T.size()) return {int32_t(I + 1), 0};
      return {int32_t(I), int32_t(Len)};
    }
    Rest -= Len;
  }
  return {int32_t(T.size()) - 1, int32_t(T.back().Text.size())};
}

void THtmlViewerTextInput::SetSelection(int64_t AStart, int64_t ALength)
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V) return;
  V->EnsureSelectionTokens();
  if (V->SelectionTokens().empty()) {
    V->ClearSelection();
    return;
  }
  int64_t Total = 0;
  for (const THtmlSelectableTextToken& Tok : V->SelectionTokens()) Total += Tok.Text.size();
  int64_t S = std::clamp<int64_t>(AStart, 0, Total);
  int64_t E = std::clamp<int64_t>(S + ALength, 0, Total);
  // A negative length selects backwards from the start: of 5 characters, start 4 and length -3
  // select 1 to 4. The anchor is therefore the lower end either way.
  if (E < S) std::swap(S, E);
  THtmlTextSelection Sel;
  // The start leans to the next token and the end to the previous one, so the selection takes in
  // no empty edge of a neighbouring token. A caret reuses the anchor, as the two leanings could
  // otherwise put its ends in different tokens.
  Sel.Anchor = TextIndexToSelectionPoint(S, true);
  Sel.Active = E == S ? Sel.Anchor : TextIndexToSelectionPoint(E, false);
  V->SetTextSelection(Sel);
  SyncTextService();
}

QRectF THtmlViewerTextInput::SelectionRect() const
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V) return QRectF();
  V->EnsureSelectionTokens();
  QRectF R;
  if (IsSelectionCollapsed(V->Selection()) && TryGetCaretRect(V->SelectionTokens(), V->Selection(), R)) return R;
  // Cleared again because the failed caret attempt may have written to it.
  R = QRectF();
  for (const QRectF& Part : SelectionRects(V->SelectionTokens(), V->Selection())) R = R.isNull() ? Part : R.united(Part);
  return R;
}

// ---- Typing and composition ----

bool THtmlViewerTextInput::InsertTypedChar(char16_t AUnit)
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V) return false;
  QString Text;
  // Without a complete text yet the unit still counts as handled; the surrogate state is kept in
  // FPendingHighSurrogate for the next call.
  if (!AssembleTypedCharacter(AUnit, FPendingHighSurrogate, Text)) return true;
  if (FCompositionActive) {
    FCompositionCommitText += Text;
    return true;
  }
  if (FCompositionAwaitingPostEndText) {
    FCompositionCommitText += Text;
    // The timer is started once per batch; later units join the buffer without delaying the flush.
    if (!FCompositionFlushQueued) {
      FCompositionFlushQueued = true;
      FFlushTimer.start();
    }
    return true;
  }
  return V->InsertText(Text);
}

void THtmlViewerTextInput::StartComposition()
{
  FFlushTimer.stop();
  // Text still waiting from the previous composition goes in first, since the buffer is cleared
  // below. The sync must also come before the active flag, which suppresses it.
  FlushCompositionCommit();
  SyncTextService();
  FCompositionActive = true;
  FCompositionText.clear();
  FCompositionCommitText.clear();
  FPendingHighSurrogate = 0;
}

void THtmlViewerTextInput::UpdateComposition(const QString& APreedit)
{
  FCompositionText = APreedit;
  Repaint();
}

void THtmlViewerTextInput::EndComposition()
{
  QString Text = FCompositionCommitText;
  // A high surrogate whose other half never came is inserted as the replacement character.
  if (FPendingHighSurrogate) Text += QChar(0xFFFD);
  FPendingHighSurrogate = 0;
  const bool WasActive = FCompositionActive;
  // The state is reset before the insertion, so code reached from InsertText finds no composition
  // running.
  FCompositionActive = false;
  FCompositionText.clear();
  FCompositionCommitText.clear();
  if (!Text.isEmpty()) {
    if (THtmlViewerViewport* V = FCanvas->Viewport()) V->InsertText(Text);
  } else if (WasActive) {
    // Nothing was committed, so the text may still follow as typed characters; InsertTypedChar now
    // buffers them for the flush.
    FCompositionAwaitingPostEndText = true;
  }
  SyncTextService();
  Repaint();
}

void THtmlViewerTextInput::FlushCompositionCommit()
{
  FCompositionFlushQueued = false;
  if (!FCompositionAwaitingPostEndText) return;
  const QString Text = FCompositionCommitText;
  FCompositionAwaitingPostEndText = false;
  FCompositionCommitText.clear();
  if (!Text.isEmpty())
    if (THtmlViewerViewport* V = FCanvas->Viewport()) V->InsertText(Text);
  SyncTextService();
  Repaint();
}

void THtmlViewerTextInput::FocusLost()
{
  FFlushTimer.stop();
  // Ending may leave the object waiting for late text; the flush after it closes that state, so
  // nothing carries over to the next focus.
  if (FCompositionActive) EndComposition();
  FlushCompositionCommit();
}

void THtmlViewerTextInput::HandleInputMethodEvent(QInputMethodEvent* AEvent)
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V || !V->Editable()) {
    AEvent->ignore();
    return;
  }
  const QString Commit = AEvent->commitString();
  const QString Preedit = AEvent->preeditString();
  if (Commit.isEmpty() && Preedit.isEmpty() && !FCompositionActive) {
    // Only a selection (the input method reads or sets the text around the caret).
    for (const QInputMethodEvent::Attribute& A : AEvent->attributes())
      if (A.type == QInputMethodEvent::Selection) SetSelection(A.start, A.length);
    AEvent->accept();
    return;
  }
  // A commit without a running composition is one composition of its own: one insertion.
  if (!FCompositionActive) StartComposition();
  // Fed unit by unit through the typing path, which joins surrogate pairs and buffers the result.
  // A commit that arrives with a new preedit stays buffered until an event without preedit ends
  // the composition.
  for (const QChar C : Commit) InsertTypedChar(C.unicode());
  if (Preedit.isEmpty()) EndComposition();
  else UpdateComposition(Preedit);
  AEvent->accept();
}

QVariant THtmlViewerTextInput::InputMethodQuery(Qt::InputMethodQuery AQuery) const
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  if (!V) {
    if (AQuery == Qt::ImEnabled) return false;
    return QVariant();
  }
  switch (AQuery) {
    case Qt::ImEnabled: return V->Editable();
    case Qt::ImCursorRectangle: return SelectionRect();
    case Qt::ImAnchorRectangle: return SelectionRect();
    case Qt::ImFont: return FCanvas->font();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImSurroundingText: return FlatText();
    case Qt::ImCurrentSelection: return V->GetSelectedText();
    case Qt::ImCursorPosition:
    // Both positions are the same number because the surrounding text offered is the whole flat
    // text, not an excerpt around the caret.
    case Qt::ImAbsolutePosition:
      V->EnsureSelectionTokens();
      return qlonglong(SelectionPointToTextIndex(V->Selection().Active));
    case Qt::ImAnchorPosition:
      V->EnsureSelectionTokens();
      return qlonglong(SelectionPointToTextIndex(V->Selection().Anchor));
    default: return QVariant();
  }
}

QRectF THtmlViewerTextInput::CompositionRect() const
{
  THtmlViewerViewport* V = FCanvas->Viewport();
  QRectF Caret;
  if (!V || FCompositionText.isEmpty() ||
      !TryGetCaretRect(V->SelectionTokens(), V->Selection(), Caret))
    return QRectF();
  QFont Font = FCanvas->font();
  // Three quarters of the caret height, at least 10 pixels: a height of 20 gives 15, a height of
  // 12 gives 10. PaintComposition repeats this formula, and the two must agree or the text no
  // longer fits the measured width.
  Font.setPixelSize(std::max(10, int(Caret.height() * 0.75)));
  const qreal W = std::max<qreal>(2, QFontMetricsF(Font).horizontalAdvance(FCompositionText));
  const THtmlSelectableTextToken& Tok = V->SelectionTokens()[size_t(V->Selection().Active.TokenIndex)];
  // In right-to-left text the preedit extends to the left of the caret.
  const qreal Left = Tok.Direction == mtdRtl ? Caret.left() - W : Caret.left();
  return QRectF(Left, Caret.top(), W, Caret.height());
}

void THtmlViewerTextInput::PaintComposition(QPainter& APainter) const
{
  const QRectF R = CompositionRect();
  // A non-empty rectangle also implies a viewport, which the background fill below uses unchecked.
  if (R.isEmpty()) return;
  APainter.save();
  QFont Font = FCanvas->font();
  Font.setPixelSize(std::max(10, int(R.height() * 0.75)));
  const QColor Color = QColor::fromRgba(kHtmlViewerCompositionColor);
  // The document's text under the preedit would make both unreadable.
  APainter.fillRect(R, QColor::fromRgba(FCanvas->Viewport()->DocumentBackgroundColor()));
  APainter.setFont(Font);
  APainter.setPen(Color);
  APainter.drawText(R, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FCompositionText);
  APainter.setRenderHint(QPainter::Antialiasing, false);
  APainter.fillRect(QRectF(R.left(), R.bottom() - 1, R.width(), 1), Color);
  APainter.restore();
}

void THtmlViewerTextInput::SyncTextService() const
{
  // The input method reads the flat text and caret through inputMethodQuery.
  if (FCompositionActive || !FCanvas->Viewport() || !FCanvas->hasFocus()) return;
  if (QInputMethod* Im = QGuiApplication::inputMethod()) Im->update(Qt::ImQueryAll);
}

void THtmlViewerTextInput::Repaint() const
{
  if (FCanvas->Viewport()) FCanvas->update();
}
