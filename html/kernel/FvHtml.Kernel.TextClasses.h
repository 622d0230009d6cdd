#pragma once
// Classification of code points and texts for measuring, shaping and line layout: small fixed
// sets (controls, selectors, joiners), the bidi class and script of a code point from Qt's
// Unicode tables, and strong directions. Pure functions: any thread.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>
#include <QStringView>

// The bidi class of a code point or of a whole token, in this order.
enum THtmlBidiTokenClass : uint8_t {
  hbtcStrongLtr,
  hbtcStrongRtl,
  hbtcArabicLetter,
  hbtcEuropeanNumber,
  hbtcArabicNumber,
  hbtcEuropeanSeparator,
  hbtcEuropeanTerminator,
  hbtcCommonSeparator,
  hbtcNonSpacingMark,
  hbtcWhitespace,
  hbtcBoundaryNeutral,
  hbtcNeutral
};

// Reads the code point at the 0-based AIndex; a lone surrogate reads as itself, length 1.
char32_t ReadCodePointAt(QStringView AText, qsizetype AIndex, int& ALength);

bool IsCombiningDiacritic(char32_t ACp);
bool IsVariationSelector(char32_t ACp);
bool IsSkinToneModifier(char32_t ACp);
bool IsJoinerControl(char32_t ACp);
bool IsImplicitBidiControl(char32_t ACp);
bool IsBidiEmbeddingControl(char32_t ACp);
bool IsBidiControl(char32_t ACp);
bool IsEmojiBlockCodePoint(char32_t ACp);

// The embedding, override and isolate controls are boundary neutral; B, S and ON are neutral.
THtmlBidiTokenClass BidiClassOf(char32_t ACp);

QString StripBidiControls(QStringView AText);
QString StripEmbeddingControls(QStringView AText);
bool IsOnlyBidiControls(QStringView AText);
bool IsOnlyEmbeddingControls(QStringView AText);

// One of "inherited", "emoji", "hebrew", "arabic", "indic", "thai", "lao", "myanmar", "khmer",
// "cjk", "latin", "common".
QString ScriptOfCodePoint(char32_t ACp);
QString TextScript(QStringView AText);
bool IsNeutralScript(QStringView AScript);
bool IsComplexScript(QStringView AScript);

// Direction for font and shaping choices: digits count as left-to-right.
THtmlTextDirectionKind CodePointDirection(char32_t ACp);
THtmlTextDirectionKind FirstStrongDirection(QStringView AText);
// Direction by bidi class for the line layout: the first L gives ltr, R or AL rtl; numbers are
// not strong. Embedding controls are skipped, the implicit marks count.
THtmlTextDirectionKind FirstStrongTextDirection(QStringView AText);
