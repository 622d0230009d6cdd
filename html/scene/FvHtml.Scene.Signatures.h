#pragma once
// Signatures: short texts that change whenever anything that decides the size or the look of one
// piece of the scene changes, and stay equal otherwise, so pieces are compared and cached by
// text. Every input field enters in a fixed order; all but the layout run and break token
// signatures are reduced to 32 lower-case hex digits of MD5. Pure functions of their arguments,
// except that the cell measure signature (and the cell paint signature through it) reads this
// thread's embedded styles and image generation and the shared measure table; any thread; nothing
// raises.
#include "html/scene/FvHtml.Scene.Model.h"

#include <QString>

#include <cstdint>

// The text without blanks and control characters at either end (NBSP stays), and that text with
// its ASCII letters lower-cased: the two normal forms the signatures and keys write.
QString HtmlTrimBlanks(const QString& AText);
// HtmlTrimBlanks without the copy.
QStringView HtmlTrimBlanksView(QStringView AText);
QString HtmlLowerTrimmed(const QString& AText);

// While one lives on a thread, a cell measure signature is written once per cell and measured
// text, and the fields the cells of a table share are written once: a table solve signs every
// cell several times. Nests (the outermost scope's memo is shared); at most 8,192 cells and 4,096
// sets of measure and of paint fields are kept, then that memo starts over. With or without one,
// the layout run signatures find each run's shaping runs once per text, font family, direction
// and font chooser while the font set and the chooser stay: the thread keeps up to 32,768 texts
// of 1 M characters in all from one call to the next. The cell measure and paint signatures
// signed under a scope stay on the thread for the next scope too (48 MiB of keys, signatures
// and held run lists, about 28,000 cells; past that they start over, and a font set or chooser
// change empties them). The signatures come out the same.
class THtmlSignatureMemoScope {
public:
  THtmlSignatureMemoScope();
  ~THtmlSignatureMemoScope();
  THtmlSignatureMemoScope(const THtmlSignatureMemoScope&) = delete;
  THtmlSignatureMemoScope& operator=(const THtmlSignatureMemoScope&) = delete;

private:
  bool FOwner;
};

// What the cell signatures kept from scope to scope hold on this thread, in bytes; at most
// kHtmlKeptCellSignatureBytes.
inline constexpr int64_t kHtmlKeptCellSignatureBytes = int64_t(48) << 20;
int64_t KeptCellSignatureBytes();

// Not digested; the run's colours, background, link, tab and image offsets and the form
// control's chrome are left out.
QString LayoutRunSignature(const THtmlLayoutRun& ARun);
// Leaves out the rectangle, the editor-placeholder flag, alt text, image offsets and the line box.
QString TextTokenSignature(const THtmlTextLayoutToken& AToken);
// True when the two tokens have equal text token signatures, found without building either:
// an edit keeps the signatures of the tokens it did not change.
bool SameTextTokenSignature(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B);
// AText is what the caller measures (often the cell's own Text, or empty).
QString CellMeasureSignature(const THtmlLayoutCell& ACell, const QString& AText);
// What a key of a pinned cell reads besides its measure signature, and the key last written of
// them: a pinned cell cannot change, so the same inputs write the same key.
struct THtmlPinnedCellKeySlot {
  const char* Prefix = nullptr;  // the key's literal, told apart by address
  qint64 Width = 0;              // in hundredths
  int64_t ImageGeneration = 0;
  signed char Images = -1;  // whether the cell has image content, once asked
  QString Key;
  QString Paint;  // the cell's paint signature of that measure signature, once asked
  // The shared measure table's value under Key, found under SharedMeasureEpoch() ValueEpoch; 0:
  // none.
  float Value = 0;
  uint64_t ValueEpoch = 0;
};
// CellMeasureSignature(ACell, AText) into ASignature; under a memo scope and for a pinned cell
// also the key slot kept beside that signature (dropped with it when the thread's fonts or styles
// move on), else null. Valid until the next signature of this thread.
THtmlPinnedCellKeySlot* PinnedCellKeySlot(const THtmlLayoutCell& ACell, const QString& AText, QString& ASignature);
// The same with the signature left where it is: ASignature points at it in the pin or in AHolder,
// valid as the slot is. A solve keys every cell several times, most often with the key it has.
THtmlPinnedCellKeySlot* PinnedCellKeySlotOf(const THtmlLayoutCell& ACell, const QString& AText, QString& AHolder,
                                            const QString*& ASignature);
// CellMeasureSignature(ACell, AText) where it is kept, else in AHolder; valid as above.
const QString& CellMeasureSignatureOf(const THtmlLayoutCell& ACell, const QString& AText, QString& AHolder);
// CellHasImageContent(ACell), kept beside a pinned cell: its fields cannot change.
bool PinnedCellHasImageContent(const THtmlLayoutCell& ACell);
// How many cell measure signatures this thread has digested (not found signed before).
uint64_t DigestedCellSignatureCount();
QString CellPaintSignature(const THtmlLayoutCell& ACell, const QString& AText);
// CellPaintSignature(ACell, AText) where AMeasure is CellMeasureSignature(ACell, AText) or that of
// a cell that signs alike: a cell found pinned saves signing its copy.
QString CellPaintSignatureOfMeasure(const QString& AMeasure, const THtmlLayoutCell& ACell);
// CellPaintSignature(ACell, AText), kept beside the measure signature of a pinned cell.
QString PinnedCellPaintSignature(const THtmlLayoutCell& ACell, const QString& AText);
// Asks the memory for the paint signature PinnedCellPaintSignature(ACell, AText) would return
// where it is kept: a solve asks it of a cell a few cells ahead, so that the copies of a table's
// signatures do not wait for memory one after another. Changes nothing.
void PrefetchPinnedCellPaintSignature(const THtmlLayoutCell& ACell, const QString& AText);
// The same for all that is kept beside the cells of ACells where they are pinned, in one sweep.
void PrefetchPinnedCells(const QList<THtmlLayoutCell>& ACells);
// Under a memo scope, the cells of ACells are signed once per measured text, found by their
// address: the scope holds the list, so its cells stay where and as they are. A solve signs a
// cell for its group metrics, its row height and its flow: pinning the rows' cells signs each
// once. The pins of lists that others still hold when the outermost scope ends stay on the thread
// for the next scope (the same rows solved again sign by address); at most 32,768 cells are
// pinned, then the pins start over; nothing without a scope.
void HtmlPinSignedCells(const QList<THtmlLayoutCell>& ACells);
// "none" without a token, else seven integers joined by ":".
QString BreakTokenSignature(bool AHasToken, const THtmlTextLayoutBreakToken& AToken);
// Geometry, colours, fonts, borders, effects and z-index are left out: text is covered through
// its tokens, table cells through their resume signatures.
QString PaintItemSignature(const THtmlPaintItem& AItem);
// The same, with the signatures of the item's tokens given (one per token, in order).
QString PaintItemSignature(const THtmlPaintItem& AItem, const QList<QString>& ATokenSignatures);
