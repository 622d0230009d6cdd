#pragma once
// Style texts ("color: red; width: 10px"): the one splitter that respects quotes and
// parentheses, reading and writing one declaration while everything else stays as written, and
// CSS lengths in pixels at 96 dpi. Pure functions of strings; nothing raises; any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

// Tells, character by character, whether a character stands outside quotes at parenthesis
// depth 0. A quote opens at ' or " and ends at the next equal character not directly preceded
// by a backslash; ")" lowers the depth only above 0.
class TStyleTextScanner {
public:
  // Whether AChar stands at top level; then takes it into the state.
  bool TopLevel(QChar AChar);

private:
  char16_t FQuote = 0;
  char16_t FPrevious = 0;
  int FDepth = 0;
};

// The pieces between top-level separators; the last piece is included even when empty.
QStringList SplitStyleTextPieces(QStringView AText, QChar ASeparator);
// The index of the first top-level ":" of a piece, -1 when there is none.
qsizetype FindStyleTextColon(QStringView APiece);

// The trimmed value of the last declaration named AName (ASCII case ignored); false and an
// empty value when there is none. "!important" stays part of the value.
bool GetStyleDeclaration(QStringView AStyle, QStringView AName, QString& AValue);
// AStyle with AName set to AValue (its first declaration replaced in place, later ones
// dropped, or appended), or removed when AValue is empty. Everything else character for
// character as written.
QString SetStyleDeclaration(QStringView AStyle, QStringView AName, QStringView AValue);
// A number with an optional unit px, pt, pc, in, cm or mm (none counts as pixels), in CSS
// pixels; false for anything else ("1em", "50%", "px").
bool ParseCssLengthPx(QStringView AText, double& APixels);

// Locale-free number reading: optional sign, digits with "." as separator, optional exponent;
// the whole text must be the number. False for anything else, infinities and NaN included.
bool TryParseCssFloatText(QStringView AText, double& AValue);
