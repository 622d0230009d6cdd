// In-place editing of single-line text and password inputs: caret, selection, horizontal scroll,
// word steps, mouse selection and the clipboard. Every change goes through the form state's
// SetControlValue, which may shorten or rewrite the value; the caret is clamped to what it kept.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

// ---- Pure helpers ----

bool IsTextFieldWordChar(QChar AChar)
{
  // A surrogate taken alone has no letter category. Counting both halves as word characters keeps
  // a word step from stopping between them.
  if (AChar.isSurrogate() || AChar == u'_') return true;
  switch (AChar.category()) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit: return true;
    default: return false;
  }
}

// Steps one character, taking a surrogate pair as one. With a pair at 0 and 1, forward from 0
// first gives 1, sees that it lies inside the pair and returns 2; backward from 2 returns 0. An
// index out of range is pulled in, and the result stays within 0 and the length.
int TextFieldNextCaretIndex(const QString& AText, int AIndex, bool AForward)
{
  const int Length = int(AText.size());
  if (AForward) {
    int I = std::min(std::max(AIndex, 0) + 1, Length);
    if (I > 0 && I < Length && AText[I - 1].isHighSurrogate() && AText[I].isLowSurrogate()) ++I;
    return I;
  }
  int I = std::max(0, std::min(AIndex, Length) - 1);
  if (I > 0 && I < Length && AText[I - 1].isHighSurrogate() && AText[I].isLowSurrogate()) --I;
  return I;
}

// Skips what is not a word character first, then the word itself. In "ab cd", forward from 2 gives
// 5 and backward from 3 gives 0.
int TextFieldWordBoundary(const QString& AText, int AIndex, bool AForward)
{
  const int Length = int(AText.size());
  int I = std::clamp(AIndex, 0, Length);
  if (AForward) {
    while (I < Length && !IsTextFieldWordChar(AText[I])) ++I;
    while (I < Length && IsTextFieldWordChar(AText[I])) ++I;
    return I;
  }
  while (I > 0 && !IsTextFieldWordChar(AText[I - 1])) --I;
  while (I > 0 && IsTextFieldWordChar(AText[I - 1])) --I;
  return I;
}

QString PrepareTextFieldInsertion(const QString& AText, int AValueLength, int ASelectionLength, int AMaxLength)
{
  QString Text = AText;
  // The pair goes first: replaced singly, one CRLF would become two spaces.
  Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  Text.replace(u'\r', u' ');
  Text.replace(u'\n', u' ');
  if (AMaxLength >= 0) {
    // The selected text will be replaced, so it does not count against the limit. With a value of
    // 8, a selection of 3 and a limit of 10, five characters stay and five may be inserted. A
    // value already over the limit leaves no room, and a negative limit means none is applied.
    const qint64 Kept = qint64(AValueLength) - ASelectionLength;
    if (Kept + Text.size() > AMaxLength) Text.truncate(qsizetype(std::max<qint64>(0, AMaxLength - Kept)));
  }
  return Text;
}

// ---- Field state ----

void THtmlViewerFormControls::SyncTextFieldEditState(const THtmlViewerFormControlSnapshot& ASnapshot)
{
  const int Length = int(ASnapshot.EditValue.size());
  if (ASnapshot.NodeId != FFieldNodeId) {
    FFieldNodeId = ASnapshot.NodeId;
    FFieldCaret = FFieldAnchor = Length;
    FFieldScroll = 0;
  }
  FFieldCaret = std::clamp(FFieldCaret, 0, Length);
  FFieldAnchor = std::clamp(FFieldAnchor, 0, Length);
}

// The gate the editing methods pass through: it fails unless the active control is a text or
// password field that is neither disabled nor read-only. On success the caret and anchor also fit
// the value returned, so callers may index with them at once; on failure ASnapshot is left empty.
bool THtmlViewerFormControls::TryGetEditedTextField(THtmlViewerFormControlSnapshot& ASnapshot)
{
  ASnapshot = THtmlViewerFormControlSnapshot();
  THtmlViewerFormControlSnapshot Control;
  if (!Snapshot(FActiveFormControlNodeId, Control)) return false;
  if ((Control.Kind != hfckText && Control.Kind != hfckPassword) || Control.Disabled || Control.ReadOnly) return false;
  SyncTextFieldEditState(Control);
  ASnapshot = Control;
  return true;
}

// AIndex is stored unchecked, so callers pass an index taken from the current value. With AExtend
// the anchor stays, and the selection is what lies between the two.
void THtmlViewerFormControls::SetTextFieldCaret(int AIndex, bool AExtend)
{
  FFieldCaret = AIndex;
  if (!AExtend) FFieldAnchor = FFieldCaret;
}

QString THtmlViewerFormControls::GetTextFieldSelectedText()
{
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return QString();
  const int Start = std::min(FFieldCaret, FFieldAnchor);
  return Field.EditValue.mid(Start, std::max(FFieldCaret, FFieldAnchor) - Start);
}

// With the middle of "abcd" selected, inserting "X" stores "aXd" and puts the caret at 2. An empty
// AText deletes the selection.
bool THtmlViewerFormControls::ReplaceTextFieldSelection(const QString& AText)
{
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return false;
  const QString& Value = Field.EditValue;
  const int Start = std::min(FFieldCaret, FFieldAnchor);
  const int End = std::max(FFieldCaret, FFieldAnchor);
  const QString Inserted = PrepareTextFieldInsertion(AText, int(Value.size()), End - Start, Field.MaxLength);
  FFormState->SetControlValue(Field.NodeId, Value.left(Start) + Inserted + Value.mid(End));
  // Read back, as the stored value need not be the one passed in; a control that has gone counts
  // as length 0.
  THtmlViewerFormControlSnapshot Fresh;
  const int Length = Snapshot(Field.NodeId, Fresh) ? int(Fresh.EditValue.size()) : 0;
  FFieldCaret = FFieldAnchor = std::min(Start + int(Inserted.size()), Length);
  return true;
}

bool THtmlViewerFormControls::DeleteTextFieldText(bool AForward, bool AByWord)
{
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return false;
  // Without a selection the piece to delete is selected first, by moving the anchor to the next
  // boundary; then one path deletes both cases. At the end of the text the anchor does not move
  // and nothing is stored, yet the result is true.
  if (FFieldCaret == FFieldAnchor)
    FFieldAnchor = AByWord ? TextFieldWordBoundary(Field.EditValue, FFieldCaret, AForward)
                           : TextFieldNextCaretIndex(Field.EditValue, FFieldCaret, AForward);
  if (FFieldCaret != FFieldAnchor) ReplaceTextFieldSelection(QString());
  return true;
}

int THtmlViewerFormControls::TextFieldCaretIndexAt(const QPointF& APoint)
{
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return 0;
  const THtmlPaintItem* Item = TryGetFormControlPaintItem(Field.NodeId);
  // An empty field shows its placeholder, which is never measured.
  if (!Item || Field.EditValue.isEmpty()) return 0;
  // From document coordinates to a distance from the start of the text: the scrolled-off part is
  // added back.
  const double Target = APoint.x() - FormControlContentRect(*Item).left() + FFieldScroll;
  const QString& Text = Field.DisplayText;
  const int Length = int(Text.size());
  const auto Inside = [&](int I) { return I > 0 && I < Length && Text[I - 1].isHighSurrogate() && Text[I].isLowSurrogate(); };
  const auto Width = [&](int I) { return double(MeasureFormControlText(*Item, Text.left(I))); };
  // Prefix widths grow with the index: a binary search finds the first prefix at or past the
  // target (a page's field may hold megabytes), then its neighbours decide.
  int Low = 0, High = Length;
  while (Low < High) {
    const int Mid = Low + (High - Low) / 2;
    if (Width(Mid) < Target) Low = Mid + 1;
    else High = Mid;
  }
  // The nearest boundary need not be the one found: with prefix widths 0, 10, 20 and a target of
  // 14 the search ends at 2, but 1 is nearer (4 against 6). Two steps each way still leave
  // candidates when a neighbour falls inside a surrogate pair and is skipped.
  int Best = -1;
  double BestDistance = 0;
  for (int I = std::max(0, Low - 2); I <= std::min(Length, Low + 2); ++I) {
    if (Inside(I)) continue;
    const double Distance = std::abs(Width(I) - Target);
    // On a tie the lower index wins.
    if (Best < 0 || Distance < BestDistance) {
      Best = I;
      BestDistance = Distance;
    }
  }
  return std::max(0, Best);
}

void THtmlViewerFormControls::TextFieldMouseDown(const QPointF& APoint, Qt::KeyboardModifiers AShift, bool ADoubleClick)
{
  // Cleared before the checks, so a press that finds no editable field does not leave an earlier
  // drag running.
  FFieldDragging = false;
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return;
  const int I = TextFieldCaretIndexAt(APoint);
  const QString& Text = Field.EditValue;
  if (!ADoubleClick) {
    SetTextFieldCaret(I, AShift & Qt::ShiftModifier);
    FFieldDragging = true;
  } else if (Field.Kind == hfckPassword) {
    // A double click takes the whole password, so the selection does not show where its words end.
    FFieldAnchor = 0;
    FFieldCaret = int(Text.size());
  } else {
    // Each side grows only if the character next to it belongs to a word. In "ab cd" a hit at 1
    // selects 0 to 2; between two spaces both ends stay at the hit and nothing is selected.
    FFieldAnchor = (I > 0 && I <= int(Text.size()) && IsTextFieldWordChar(Text[I - 1])) ? TextFieldWordBoundary(Text, I, false) : I;
    FFieldCaret = (I < int(Text.size()) && IsTextFieldWordChar(Text[I])) ? TextFieldWordBoundary(Text, I, true) : I;
  }
  FViewport.RestartCaretBlink();
  Repaint();
}

void THtmlViewerFormControls::TextFieldMouseMove(const QPointF& APoint)
{
  if (!FFieldDragging) return;
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field)) return;
  const int I = TextFieldCaretIndexAt(APoint);
  if (I == FFieldCaret) return;
  // The anchor stays where the press put it, so moving the caret alone stretches the selection.
  FFieldCaret = I;
  Repaint();
}

bool THtmlViewerFormControls::HandleTextFieldKey(int& AKey, QChar& AKeyChar, Qt::KeyboardModifiers AShift,
                                                 const THtmlViewerFormControlSnapshot& ASnapshot)
{
  THtmlViewerFormControlSnapshot Field;
  if (!TryGetEditedTextField(Field) || Field.NodeId != ASnapshot.NodeId) return false;
  const bool Ctrl = AShift & Qt::ControlModifier;
  const bool Alt = AShift & Qt::AltModifier;
  const bool Shift = AShift & Qt::ShiftModifier;
  const ushort Code = AKeyChar.unicode();
  // Ctrl+Alt with a printable character is AltGr typing, not a shortcut.
  const bool Shortcut = Ctrl && !(Alt && Code >= 32);
  const bool WordStep = Ctrl || Alt;
  // Value, Start and End describe the field before the key. They are not valid for the text after
  // a replacement, which is why the scroll below takes a fresh snapshot.
  const QString& Value = Field.EditValue;
  const int Length = int(Value.size());
  const int Start = std::min(FFieldCaret, FFieldAnchor);
  const int End = std::max(FFieldCaret, FFieldAnchor);
  QClipboard* Clipboard = QGuiApplication::clipboard();
  bool Consumed = true;

  if (Shortcut && AKey == Qt::Key_A) {
    FFieldAnchor = 0;
    FFieldCaret = Length;
  } else if (Shortcut && (AKey == Qt::Key_C || AKey == Qt::Key_X)) {
    // Password text is not put on the clipboard; cutting it still deletes the selection.
    if (Field.Kind != hfckPassword && End > Start && Clipboard) Clipboard->setText(Value.mid(Start, End - Start));
    if (AKey == Qt::Key_X && End > Start) ReplaceTextFieldSelection(QString());
  } else if (Shortcut && AKey == Qt::Key_V) {
    const QString Text = Clipboard ? Clipboard->text() : QString();
    if (!Text.isEmpty()) ReplaceTextFieldSelection(Text);
  } else if (AKey == Qt::Key_Home) {
    SetTextFieldCaret(0, Shift);
  } else if (AKey == Qt::Key_End) {
    SetTextFieldCaret(Length, Shift);
  } else if (AKey == Qt::Key_Left) {
    // Without Shift an arrow first collapses a selection to its near edge and does not step beyond
    // it.
    if (!Shift && End > Start) FFieldCaret = FFieldAnchor = Start;
    else SetTextFieldCaret(WordStep ? TextFieldWordBoundary(Value, FFieldCaret, false) : TextFieldNextCaretIndex(Value, FFieldCaret, false), Shift);
  } else if (AKey == Qt::Key_Right) {
    if (!Shift && End > Start) FFieldCaret = FFieldAnchor = End;
    else SetTextFieldCaret(WordStep ? TextFieldWordBoundary(Value, FFieldCaret, true) : TextFieldNextCaretIndex(Value, FFieldCaret, true), Shift);
  } else if (AKey == Qt::Key_Backspace) {
    DeleteTextFieldText(false, WordStep);
  } else if (AKey == Qt::Key_Delete) {
    DeleteTextFieldText(true, WordStep);
  } else if (!Shortcut && Code >= 32 && Code != 127) {
    // Reached by AltGr characters too, since they do not count as shortcuts. Control characters
    // and 127 are left to the caller.
    ReplaceTextFieldSelection(QString(AKeyChar));
  } else {
    Consumed = false;
  }
  if (!Consumed) return false;
  THtmlViewerFormControlSnapshot Fresh;
  // Done after the edit, with the text now shown, so that the scroll is worked out for the new
  // caret and the new widths.
  if (const THtmlPaintItem* Item = TryGetFormControlPaintItem(Field.NodeId); Item && Snapshot(Field.NodeId, Fresh))
    UpdateTextFieldScroll(*Item, Fresh.DisplayText, FFieldCaret, FFieldScroll);
  FViewport.RestartCaretBlink();
  return true;
}
