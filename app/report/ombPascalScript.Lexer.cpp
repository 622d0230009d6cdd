/*
 * Looks up script words in one shared hash from word to token kind; the hash is built on the first
 * call of either public function and only read afterwards.
 */
#include "app/report/ombPascalScript.Lexer.h"

#include <QHash>

namespace {

const QHash<QString, TqpsTokenKind>& Keywords()
{
  static const QHash<QString, TqpsTokenKind> table = [] {
    // The words stand in the order of the enum from kwAnd on, because each kind comes from
    // counting: "array" is second and gets kwAnd + 1, which is kwArray. A word inserted in only
    // one of the two lists shifts the kinds behind it.
    static const char* const kWords[] = {
        "and",   "array", "begin",  "break",  "case",      "const",   "continue", "div",    "do",   "downto",
        "else",  "end",   "except", "exit",   "finally",   "for",     "function", "if",     "in",   "is",
        "mod",   "nil",   "not",    "of",     "on",        "or",      "out",      "procedure", "program",
        "raise", "record", "repeat", "shl",   "shr",       "then",    "to",       "try",    "type", "until",
        "uses",  "var",   "while",  "xor",    "true",      "false",   "unit",     "interface", "implementation"};
    QHash<QString, TqpsTokenKind> t;
    int kind = int(TqpsTokenKind::kwAnd);
    for (const char* word : kWords) t.insert(QString::fromLatin1(word), TqpsTokenKind(kind++));
    return t;
  }();
  return table;
}

}  // namespace

bool QpsKeywordKind(const QString& AWord, TqpsTokenKind& AKind)
{
  const auto it = Keywords().constFind(AWord);
  // On a miss AKind keeps the caller's value.
  if (it == Keywords().constEnd()) return false;
  AKind = it.value();
  return true;
}

int QpsKeywordCount() { return int(Keywords().size()); }
