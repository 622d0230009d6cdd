#pragma once
// Text utilities shared by every scanner of the page-script evaluator and the lowering.
// Positions are 1-based UTF-16 code-unit indices; a position past the length is the end of the
// text. Blanks are TAB, LF, CR and space; quotes are ", ' and `; comments are // to the end of
// the line and /* to the first */ after it. Pure functions, any thread; nothing raises.

#include "html/script/FvHtml.Script.Values.h"

#include <QString>
#include <QStringView>

inline bool IsScriptBlank(QChar C)
{
  const char16_t u = C.unicode();
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}
inline bool IsScriptQuote(QChar C)
{
  const char16_t u = C.unicode();
  return u == u'"' || u == u'\'' || u == u'`';
}

// PCRE's \s without Unicode properties: TAB, LF, VT, FF, CR and space.
inline bool IsScriptRegexSpace(QChar C)
{
  const char16_t u = C.unicode();
  return u == u' ' || (u >= 9 && u <= 13);
}
// The 0-based end of the text before its tail of blanks, one optional ";" and blanks, but not
// before AFrom: what a lazy "(.*?)\s*;?\s*$" leaves to its group. Linear, whatever the length.
qsizetype ScriptStatementTailStart(QStringView AText, qsizetype AFrom);

// The position of the AClose that matches the AOpen at AStart, skipping comments and strings;
// other kinds of brackets are ignored. False when AStart is not AOpen or there is no match.
bool FindMatchingScriptBracket(QStringView AText, qsizetype AStart, QChar AOpen, QChar AClose,
                               qsizetype& AClosePosition);
// Advances APosition past blanks.
void SkipScriptBlanks(QStringView AText, qsizetype& APosition);
// After blanks: a braced block (ABody the text strictly between the braces) or a statement up
// to its first ";" outside parentheses, strings and comments (ABody includes the ";").
// ANextPosition is just after the "}" or ";".
bool ReadScriptBlockOrStatement(QStringView AText, qsizetype AStart, QString& ABody, qsizetype& ANextPosition);
// True when APosition stands directly inside the parentheses of a for statement: "for (" before it.
bool IsForHeaderPosition(QStringView AText, qsizetype APosition);
// The script literal that evaluates back to AValue (strings double-quoted with \\ \" \r \n \t).
QString SimpleEventValueToScriptLiteral(const TSimpleEventValue& AValue);
// Replaces every identifier bound in AVariables (not a member name after ".", not inside a
// string) by the literal of its value. Comments are not recognised. AVariables may be null.
QString SubstituteScriptVariables(const QString& AText, TSimpleEventEnvironment* AVariables);
