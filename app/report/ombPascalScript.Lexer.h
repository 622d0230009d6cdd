#pragma once
// The token kinds of the report script language and its keyword table. Only the table belongs to
// this system (reports store script texts; nothing here runs them). Read-only after start-up.

#include <QString>

#include <cstdint>

enum class TqpsTokenKind : uint8_t {
  ttEOF, ttIdent, ttInteger, ttFloat, ttString, ttPlus, ttMinus, ttStar, ttSlash, ttAssign, ttEqual,
  ttNotEqual, ttLess, ttLessEq, ttGreater, ttGreaterEq, ttLParen, ttRParen, ttLBracket, ttRBracket, ttComma,
  ttSemicolon, ttColon, ttDot, ttDotDot, ttCaret, ttAt,
  kwAnd, kwArray, kwBegin, kwBreak, kwCase, kwConst, kwContinue, kwDiv, kwDo, kwDownto, kwElse, kwEnd,
  kwExcept, kwExit, kwFinally, kwFor, kwFunction, kwIf, kwIn, kwIs, kwMod, kwNil, kwNot, kwOf, kwOn, kwOr,
  kwOut, kwProcedure, kwProgram, kwRaise, kwRecord, kwRepeat, kwShl, kwShr, kwThen, kwTo, kwTry, kwType,
  kwUntil, kwUses, kwVar, kwWhile, kwXor, kwTrue, kwFalse, kwUnit, kwInterface, kwImplementation
};

// The keyword kind of a word; exact comparison, so callers look words up in lower case.
bool QpsKeywordKind(const QString& AWord, TqpsTokenKind& AKind);
// The number of keywords in the table.
int QpsKeywordCount();
