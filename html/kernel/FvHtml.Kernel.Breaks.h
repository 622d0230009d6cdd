#pragma once
// Word segmentation of the line layout: what a word is, where a fragment's text may be cut
// (white space, CJK characters, a hyphen between letters, a change of direction or number
// class), how white space collapses, how an over-wide word is cut to a width and when a word
// that does not fit is glued to the line's last token. Works on grapheme clusters, never inside
// one. Positions are UTF-16 code units. Pure functions apart from the measure they are given;
// nothing raises; any thread.

#include "html/kernel/FvHtml.Kernel.Breaks.Tokens.h"

#include <QString>
#include <QStringView>

// Run classes of the direction split.
enum THtmlRunClass : uint8_t { hrcNone, hrcLtrLetter, hrcRtlLetter, hrcEuropeanNumber, hrcArabicNumber, hrcNumberSeparator };

bool IsNoBreakSpace(char32_t ACodePoint);
// Every code point is white space and none is a no-break space; false for an empty cluster.
bool IsWhitespaceCluster(QStringView ACluster);
bool IsWhitespaceOnlyText(QStringView AText);
bool HasWhitespaceCluster(QStringView AText);
bool IsCjkCluster(QStringView ACluster);
// A single opening bracket of a bidi bracket pair.
bool IsOpeningBracketCluster(QStringView ACluster);
// The fragment may break between any two clusters (break-all, overflow-wrap anywhere).
bool CanBreakAnywhere(const THtmlParagraphFragment& AFragment);
// AWord ends in a visible hyphen after a letter and the text at APosition (1-based) goes on
// with a letter.
bool IsHyphenBreakAfter(QStringView AWord, QStringView ALastCluster, QStringView AText, int APosition);
THtmlRunClass RunClassOfCluster(QStringView ACluster);
// Chromium may break between AText[AIndex - 1] and AText[AIndex], two units of a run without
// white space, when it takes a column's min-content width: after a hyphen or question mark that
// a word goes on from (a hyphen before a digit only after a letter or digit: "-5" is a minus),
// after a dash or zero-width space, around an em dash, before an opening bracket that follows
// punctuation, and beside a CJK character. Solidus, ampersand, equals sign, number sign and
// backslash break nothing: a URL or path stays whole.
bool IsMinContentBreakBetween(QStringView AText, qsizetype AIndex);
// Where the grapheme cluster at APosition (1-based) ends, as NextGraphemeCluster moves its
// index; APosition itself outside the text.
int GraphemeClusterEnd(QStringView AText, int APosition);

// Longest word NextLayoutWord returns, in UTF-16 units (a single longer cluster excepted).
// Far wider than any line, it keeps the work of a line layout that puts the tail of a cut word
// back into the text linear: a word without break opportunities is read in such pieces.
inline constexpr int kMaxLayoutWordLength = 4096;

// The next word of AText, which loses the consumed part. Collapsed white space comes back as
// " " while only one cluster is consumed.
QString NextLayoutWord(QString& AText, const THtmlParagraphFragment& AFragment);
// Cuts the leading run of one direction or number class off AText and returns it; the whole
// text when no run could be taken.
QString SplitLeadingDirectionalRun(QString& AText, THtmlTextDirectionKind ADirection);
// Cuts AWord (as NextLayoutWord returned it, ARaw) at its first change of run class; the rest
// goes back to the front of AText and AConsumed becomes the length of the head.
bool SplitMixedDirectionWord(QStringView ARaw, QString& AWord, QString& AText, int& AConsumed,
                             THtmlTextDirectionKind ADirection);
// The longest head of AWord that fits AMaxWidth (at least one cluster) and the tail; false when
// the word fits, is empty or the limit is 2 px or less.
bool SplitWordToWidth(const IHtmlShapedTextMeasure& AMeasure, QStringView AWord, float AMaxWidth,
                      float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                      float ALetterSpacing, THtmlTextDirectionKind ADirection, QString& AHead,
                      QString& ATail);
// Appends the word of AWordToken (its Text, style, source and bidi values; its SourceTextLength
// is the consumed length) to the line's last token when both come from one source run with one
// style and the merged text still fits AAvailableWidth; updates the line. AAskedRoom, when given,
// is set where the answer came of AAvailableWidth.
bool TryMergeIntoLastToken(THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure,
                           const THtmlTextLayoutToken& AWordToken, float AAvailableWidth, bool* AAskedRoom = nullptr);
