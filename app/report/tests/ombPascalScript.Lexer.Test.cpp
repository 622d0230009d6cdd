/*
 * Pins the script keyword table from outside: which words it knows, the token kind each one maps
 * to, and that a lookup needs an exact lower-case match. The numeric values matter here, so
 * inserting a token kind or reordering keywords fails these tests.
 */
#include "app/report/ombPascalScript.Lexer.h"

#include <gtest/gtest.h>

TEST(ScriptKeywords, FortyEightWordsInKindOrder)
{
  const char* const words[] = {"and",    "array",  "begin",     "break",     "case",    "const",  "continue",
                               "div",    "do",     "downto",    "else",      "end",     "except", "exit",
                               "finally", "for",   "function",  "if",        "in",      "is",     "mod",
                               "nil",    "not",    "of",        "on",        "or",      "out",    "procedure",
                               "program", "raise", "record",    "repeat",    "shl",     "shr",    "then",
                               "to",     "try",    "type",      "until",     "uses",    "var",    "while",
                               "xor",    "true",   "false",     "unit",      "interface", "implementation"};
  EXPECT_EQ(QpsKeywordCount(), 48);
  // Keyword kinds run without gaps straight after ttAt (26): "and" is 27 and the 48th word,
  // "implementation", is 27 + 47 = 74. The list is therefore in enum order, which stops being
  // alphabetical after "xor".
  int expected = 27;
  for (const char* w : words) {
    TqpsTokenKind kind = TqpsTokenKind::ttEOF;
    ASSERT_TRUE(QpsKeywordKind(QString::fromLatin1(w), kind)) << w;
    EXPECT_EQ(int(kind), expected++) << w;
  }
  EXPECT_EQ(int(TqpsTokenKind::ttAt), 26);
  EXPECT_EQ(int(TqpsTokenKind::kwImplementation), 74);
}

TEST(ScriptKeywords, ExactLowerCaseOnly)
{
  TqpsTokenKind kind = TqpsTokenKind::ttEOF;
  EXPECT_TRUE(QpsKeywordKind("implementation", kind));
  EXPECT_EQ(kind, TqpsTokenKind::kwImplementation);
  EXPECT_TRUE(QpsKeywordKind("true", kind));
  EXPECT_EQ(kind, TqpsTokenKind::kwTrue);
  EXPECT_TRUE(QpsKeywordKind("false", kind));
  EXPECT_EQ(kind, TqpsTokenKind::kwFalse);
  // Preset once, so the loop also proves that a failed lookup leaves the output argument
  // untouched.
  kind = TqpsTokenKind::ttIdent;
  for (const char* no : {"Begin", "BEGIN", "", "ident", "and "}) {
    EXPECT_FALSE(QpsKeywordKind(QString::fromLatin1(no), kind)) << no;
    EXPECT_EQ(kind, TqpsTokenKind::ttIdent);
  }
}
