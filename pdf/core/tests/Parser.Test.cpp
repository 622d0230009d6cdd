/*
 * Drives a PDF reader through tables of small inputs: the lexer's tokens first, then plain
 * objects, nesting depth, indirect objects, streams and byte search. Parsed objects are mostly
 * compared by writing them back with ToPdfBytes, so most expected strings are in the writer's
 * form, not the spelling of the input. Where a case leaves data behind, the tests go on parsing
 * the remainder to prove where the reader stopped. A round trip then writes one tree holding many
 * kinds of object and reads it back. At the end, a scan feeds damaged files to the parser, where
 * EpdfError is the one exception allowed out.
 */
#include "pdf/core/Folvane.Parser.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDirIterator>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

using namespace std::string_view_literals;

namespace {

// The length is passed on explicitly because some inputs hold zero bytes; a conversion through a C
// string would cut "\x00\xFF" down to nothing.
QByteArray Bytes(std::string_view A) { return QByteArray(A.data(), qsizetype(A.size())); }

// Comparing written text means differences in spelling vanish: "5." comes out as "5" and the name
// /#E9 as /#C3#A9.
std::string Written(const TpdfObject& AObject) { return AObject.ToPdfBytes().toStdString(); }

// Every object of the data up to ALimit (its end when negative), written and joined by "|".
std::string ParseAll(std::string_view AInput, int32_t ALimit = -1)
{
  TpdfParser parser(Bytes(AInput), 0, ALimit);
  std::string out;
  // A null pointer means the end of the data, while the PDF null and unknown keywords arrive as
  // objects and are written as "null". The loop therefore runs on past stray words, and they show
  // up in the expected text.
  while (std::unique_ptr<TpdfObject> obj = parser.ParseObject()) {
    if (!out.empty()) out += '|';
    out += Written(*obj);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Tokens

struct TLexCase {
  // Becomes part of the test's name through the lambda at INSTANTIATE, so it must be unique within
  // the table and hold just letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  std::string_view Input;
  TpdfTokenKind Kind;
  // Expected for names, numbers and keywords; string tokens carry their content in Bytes and leave
  // this empty.
  QString Text;
  QByteArray Bytes;
  bool IsInt;
  int64_t IntValue;
  // Set for integers as well as reals, whereas IntValue stays 0 for a real.
  double RealValue;
  // Offset of the token's first byte, after skipped white space, comments and stray closing
  // parentheses.
  int32_t Start;
};

class PdfLexTest : public testing::TestWithParam<TLexCase> {};

TEST_P(PdfLexTest, ReadsToken)
{
  const TLexCase& c = GetParam();
  TpdfLexer lexer(Bytes(c.Input));
  const TpdfToken t = lexer.NextToken();
  EXPECT_EQ(t.Kind, c.Kind);
  EXPECT_EQ(t.Text, c.Text);
  // Compared as spaced hex so that a failure prints control and zero bytes legibly.
  EXPECT_EQ(t.Bytes.toHex(' '), c.Bytes.toHex(' '));
  EXPECT_EQ(t.IsInt, c.IsInt);
  EXPECT_EQ(t.IntValue, c.IntValue);
  EXPECT_DOUBLE_EQ(t.RealValue, c.RealValue);
  EXPECT_EQ(t.Start, c.Start);
}

// Fits string tokens that begin at offset 0; AKind tells the literal form from the hex form, as
// both fill the same Bytes field.
TLexCase Str(const char* AName, std::string_view AInput, std::string_view ABytes, TpdfTokenKind AKind = tkString)
{
  return {AName, AInput, AKind, QString(), Bytes(ABytes), false, 0, 0, 0};
}
TLexCase Name(const char* AName, std::string_view AInput, const QString& AText)
{
  return {AName, AInput, tkName, AText, QByteArray(), false, 0, 0, 0};
}
TLexCase Int(const char* AName, std::string_view AInput, const char* AText, int64_t AValue)
{
  // The real value is the integer converted to double, so for INT64_MAX the expected value is the
  // rounded 9223372036854775808.
  return {AName, AInput, tkNumber, QString::fromLatin1(AText), QByteArray(), true, AValue, double(AValue), 0};
}
TLexCase Real(const char* AName, std::string_view AInput, const char* AText, double AValue)
{
  return {AName, AInput, tkNumber, QString::fromLatin1(AText), QByteArray(), false, 0, AValue, 0};
}
TLexCase Keyword(const char* AName, std::string_view AInput)
{
  // The whole input is taken as the keyword's text. A case whose input runs on past the token,
  // such as "n]", has to be spelled out as a plain row instead.
  return {AName, AInput, tkKeyword, QString::fromLatin1(AInput.data(), qsizetype(AInput.size())), QByteArray(), false, 0, 0, 0};
}
TLexCase Kind(const char* AName, std::string_view AInput, TpdfTokenKind AKind, int32_t AStart = 0)
{
  return {AName, AInput, AKind, QString(), QByteArray(), false, 0, 0, AStart};
}

// Octal escapes take at most three digits and keep the low eight bits: \0053 is byte 5 followed by
// "3", and \777 is 511, which leaves 255. A missing last hex digit counts as 0, so <ABC> gives AB
// C0. Of several leading signs the last one counts: "-+5" is 5, and "--" is still a number, of
// value 0, though a lone "+" is a keyword. An integer too big for 64 bits turns into a real. In "%
// comment\r\n42" the comment and line end take 11 bytes, hence Start 11.
const TLexCase kLexCases[] = {
  Str("LiteralNested", "(a(b)c)", "a(b)c"),
  Str("LiteralEscapedParen", "(a\\)b)", "a)b"),
  Str("LiteralUnterminated", "(ab", "ab"),
  Str("LiteralOctal", "(\\101\\1011)", "AA1"),
  Str("LiteralOctalTwoDigits", "(\\0053)", "\x05" "3"),
  Str("LiteralOctalModulo", "(\\777)", "\xFF"),
  Str("LiteralContinuationCrLf", "(line1\\\r\nline2)", "line1line2"),
  Str("LiteralContinuationLf", "(a\\\nb)", "ab"),
  Str("LiteralCrLfBecomesLf", "(a\r\nb)", "a\nb"),
  Str("LiteralCrBecomesLf", "(a\rb)", "a\nb"),
  Str("LiteralEscapeLetters", "(\\b\\f\\n\\r\\t\\x\\\\\\()", "\b\f\n\r\tx\\("),
  Str("LiteralBackslashAtEnd", "(ab\\", "ab"),
  Str("LiteralRawBytes", "(\x00\xFF)"sv, "\x00\xFF"sv),
  Str("Hex", "<48 65 6C6C 6F>", "Hello", tkHexString),
  Str("HexOddDigit", "<ABC>", "\xAB\xC0", tkHexString),
  Str("HexEmpty", "<>", "", tkHexString),
  Str("HexOtherBytesIgnored", "<4g1z>", "A", tkHexString),
  Str("HexUnterminated", "<414", "A@", tkHexString),
  Name("NameEscapedSpace", "/A#20B", QStringLiteral("A B")),
  Name("NameUtf8", "/#C3#A9", QString::fromUtf8("é")),
  Name("NameNotUtf8", "/#E9", QString::fromUtf8("é")),
  Name("NameBrokenEscape", "/a#2", QStringLiteral("a#2")),
  Name("NameEscapeAtLimit", "/a#4", QStringLiteral("a#4")),
  Name("NameEmpty", "/ x", QString()),
  Name("NameStopsAtDelimiter", "/ab(c)", QStringLiteral("ab")),
  Name("NameRawUtf8", "/\xC3\xA4", QString::fromUtf8("ä")),
  Int("Integer", "42", "42", 42),
  Int("DoubleSign", "--5", "-5", -5),
  Int("PlusMinus", "+-5", "-5", -5),
  Int("MinusPlus", "-+5", "+5", 5),
  Int("Int64Max", "9223372036854775807", "9223372036854775807", INT64_MAX),
  Int("Int64Min", "-9223372036854775808", "-9223372036854775808", INT64_MIN),
  Int("LeadingZeros", "007", "007", 7),
  Int("DigitsBeforeDelimiter", "42/x", "42", 42),
  Int("ZeroBeforeSpace", "0 R", "0", 0),
  Int("EighteenDigitsBeforeSpace", "123456789012345678 ", "123456789012345678", 123456789012345678),
  Int("NineteenDigitsBeforeSpace", "1234567890123456789 ", "1234567890123456789", 1234567890123456789),
  Int("Int64MaxBeforeSpace", "9223372036854775807 ", "9223372036854775807", INT64_MAX),
  Real("RealNoLeadingDigit", "-.5", "-.5", -0.5),
  Real("RealTrailingDot", "5.", "5.", 5),
  Real("RealPlus", "+1.25", "+1.25", 1.25),
  Real("TwentyDigits", "12345678901234567890", "12345678901234567890", 12345678901234567890.0),
  Real("Int64MaxPlusOne", "9223372036854775808", "9223372036854775808", 9223372036854775808.0),
  Real("Int64MaxPlusOneBeforeSpace", "9223372036854775808 ", "9223372036854775808", 9223372036854775808.0),
  Real("DigitsThenDot", "12.5]", "12.5", 12.5),
  Real("LoneSignsLeft", "--", "-", 0),
  Real("SignDot", "-.", "-.", 0),
  Keyword("TwoDots", "1.2.3"),
  Keyword("LonePlus", "+"),
  Keyword("LoneDot", "."),
  Keyword("Exponent", "1e5"),
  Keyword("SignInside", "5-3"),
  Keyword("Endobj", "endobj"),
  Keyword("OneLetter", "R"),
  {"OneLetterBeforeDelimiter", "n]", tkKeyword, QStringLiteral("n"), QByteArray(), false, 0, 0, 0},
  {"DigitsThenLetters", "12ab ", tkKeyword, QStringLiteral("12ab"), QByteArray(), false, 0, 0, 0},
  {"CommentThenNumber", "% comment\r\n42", tkNumber, QStringLiteral("42"), QByteArray(), true, 42, 42, 11},
  {"StrayParensSkipped", ")) 7", tkNumber, QStringLiteral("7"), QByteArray(), true, 7, 7, 3},
  Kind("DictStart", "<<", tkDictStart),
  Kind("SingleGreaterEndsDict", "> x", tkDictEnd),
  Kind("ArrayStart", " [", tkArrayStart, 1),
  Kind("ArrayEnd", "]", tkArrayEnd),
  Kind("BraceStart", "{", tkBraceStart),
  Kind("BraceEnd", "}", tkBraceEnd),
  Kind("EofAfterComment", "  % only", tkEof, 8),
  Kind("EofEmpty", "", tkEof),
  Kind("EofAfterStrayParen", " )", tkEof, 2),
};

INSTANTIATE_TEST_SUITE_P(Core, PdfLexTest, testing::ValuesIn(kLexCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfLexerTest, PositionsLimitsAndPeek)
{
  // Start 4 and limit 7 frame exactly "def" at offsets 4 to 6; the limit is the first offset not
  // read.
  TpdfLexer lexer(QByteArray("abc def /N 12"), 4, 7);
  EXPECT_EQ(lexer.Limit(), 7);
  EXPECT_EQ(lexer.PeekToken().Text, "def");
  // Peeking must leave the position alone, or the NextToken below would miss "def".
  EXPECT_EQ(lexer.Position(), 4);
  EXPECT_EQ(lexer.NextToken().Text, "def");
  EXPECT_TRUE(lexer.AtEnd());
  EXPECT_EQ(lexer.NextToken().Kind, tkEof);
  // The position may be set to before the offset given at construction; the limit stays in force.
  lexer.SetPosition(0);
  EXPECT_EQ(lexer.NextToken().Text, "abc");
  // A limit past the data is cut to its size, and a negative one stands for its end.
  EXPECT_EQ(TpdfLexer(QByteArray("ab"), 0, 99).Limit(), 2);
  EXPECT_EQ(TpdfLexer(QByteArray("ab"), 0, -1).Limit(), 2);

  // Reading into one record resets every field.
  TpdfLexer lex2(QByteArray("(s) 1.5 x"));
  // The same record takes a string, a number and a keyword in turn, so a field left over from an
  // earlier token would show.
  TpdfToken t;
  lex2.NextToken(t);
  EXPECT_EQ(t.Bytes, "s");
  lex2.NextToken(t);
  EXPECT_TRUE(t.Bytes.isEmpty());
  EXPECT_EQ(t.Text, "1.5");
  lex2.NextToken(t);
  EXPECT_DOUBLE_EQ(t.RealValue, 0);
  EXPECT_TRUE(t.IsKeyword("x"));
}

TEST(PdfLexerTest, RepeatedNamesShareOneString)
{
  TpdfLexer lexer(QByteArray("/Type /Type"));
  const TpdfToken a = lexer.NextToken();
  const TpdfToken b = lexer.NextToken();
  EXPECT_EQ(a.Text, "Type");
  // Compares the buffers' addresses, not the text: equal names must hand out one shared QString
  // buffer. constData does not detach, so reading the address leaves the sharing intact.
  EXPECT_EQ(a.Text.constData(), b.Text.constData());
}

// ---------------------------------------------------------------------------------------------
// Objects

struct TParseCase {
  const char* Name;
  std::string_view Input;
  std::string Expected;  // every object written, joined by "|"
};

class PdfParseTest : public testing::TestWithParam<TParseCase> {};

TEST_P(PdfParseTest, Parses)
{
  EXPECT_EQ(ParseAll(GetParam().Input), GetParam().Expected);
}

// "1 0 R" is joined into one object when both numbers are integers that fit 32 bits, the
// generation is not negative and R stands alone. Otherwise the look-ahead is undone and the parts
// come out singly: "1 -1 R" gives 1, -1 and null for the lone R. A repeated key keeps its first
// place but takes the later value, so <</A 1/B 3/A 2>> becomes <</A 2/B 3>>. The words endobj and
// obj close an open array or dictionary without being consumed, which is why a further null
// follows.
const TParseCase kParseCases[] = {
  {"Reference", "1 0 R", "1 0 R"},
  {"NegativeGenerationIsNoReference", "1 -1 R", "1|-1|null"},
  {"RealIsNoReference", "1.0 0 R", "1|0|null"},
  {"NumberBeyond32BitsIsNoReference", "4294967296 0 R", "4294967296|0|null"},
  {"GenerationBeyond32BitsIsNoReference", "1 2147483648 R", "1|2147483648|null"},
  {"LargestReference", "2147483647 65535 R", "2147483647 65535 R"},
  {"LookAheadRestored", "[1 0] [1 0 R 2]", "[1 0]|[1 0 R 2]"},
  // References read in one pass or token by token: the same objects.
  {"ReferencesInAnArray", "[1 0 R/N 2 0 R]", "[1 0 R /N 2 0 R]"},
  {"ReferenceOverLineEnds", "1\r\n0\nR", "1 0 R"},
  {"ReferenceOverOtherWhiteSpace", "1\f0\tR\f", "1 0 R"},
  {"SignedGeneration", "1 +0 R ", "1 0 R"},
  {"ReferenceWithComments", "1 % c\n0 %d\rR", "1 0 R"},
  {"GenerationWithLeadingZeros", "7 00 R ", "7 0 R"},
  {"LargestGenerationInTenDigits", "1 2147483647 R ", "1 2147483647 R"},
  {"GenerationOfElevenDigits", "1 00000000001 R ", "1 1 R"},
  {"RThatRunsOn", "1 0 Rx ", "1|0|null"},
  {"GenerationThatRunsIntoR", "1 0R ", "1|null"},
  {"GenerationBeforeADelimiter", "1 0(R) ", "1|0|(R)"},
  {"NullValueMeansAbsent", "<</A 1/B null/C>>", "<</A 1/C null>>"},
  {"DuplicateKeyKeepsFirstPlace", "<</A 1/B 3/A 2>>", "<</A 2/B 3>>"},
  {"NonKeySkipped", "<<1 /K 2 (x)>>", "<</K 2>>"},
  {"StrayDictEndInArray", "[1 2 >> 3]", "[1 2 3]"},
  {"EndobjEndsArray", "[1 2 endobj", "[1 2]|null"},
  {"ObjEndsDict", "<</A 1 obj", "<</A 1>>|null"},
  {"UnterminatedArray", "[1 (a", "[1 (a)]"},
  {"UnterminatedDict", "<</K [1 2", "<</K [1 2]>>"},
  {"Keywords", "true false null foo R", "true|false|null|null|null"},
  {"StrayClosers", "] } {", "null|null|null"},
  {"HexStringStaysHex", "<41>", "<41>"},
  {"NamesRoundTrip", "/A#20B /#C3#A9 /#E9", "/A#20B|/#C3#A9|/#C3#A9"},
  {"Reals", "-.5 5. 0.1234567", "-0.5|5|0.123457"},
  {"Nested", "<</Kids [<</T (x)>> [[]]]>>", "<</Kids [<</T (x)>> [[]]]>>"},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A limit inside a reference leaves the parts before it, and one right after the R ends it.
TEST(PdfParserTest, ReferencesEndAtTheLimit)
{
  // With limit 5 the input "1 0 Rx" ends right after R, so the x is not seen and the reference
  // holds. Limit 4 cuts off the R and leaves two numbers, and limit 1 even splits "12" into "1".
  const std::tuple<std::string_view, int32_t, std::string> cases[] = {
    {"1 0 Rx", 5, "1 0 R"}, {"1 0 R 2", 4, "1|0"}, {"1 00 R", 3, "1|0"}, {"12 0 R", 1, "1"}};
  for (const auto& [input, limit, expected] : cases) EXPECT_EQ(ParseAll(input, limit), expected) << input;
}

TEST(PdfParserTest, EndOfDataGivesNothing)
{
  // White space and a comment alone must give a null pointer, not a null object.
  TpdfParser parser(QByteArray("  % nothing"));
  EXPECT_EQ(parser.ParseObject(), nullptr);
}

TEST(PdfParserTest, LargeDictionaryKeepsOrderAndLastValue)
{
  std::string input = "<<";
  for (int i = 0; i < 100; ++i) input += "/K" + std::to_string(i) + " " + std::to_string(i);
  // K5 gets a new value while staying at index 5. The null for K99 counts as absent and does not
  // remove the earlier entry, so 99 stays and the count remains 100.
  input += "/K5 555/K99 null>>";
  TpdfParser parser(Bytes(input));
  const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
  // A view into the tree that obj owns, valid as long as obj lives; it is null if the object is of
  // another kind, hence the assertion before use.
  const auto* d = PdfAs<TpdfDict>(obj.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Count(), 100);
  EXPECT_EQ(d->GetKey(5), "K5");
  EXPECT_EQ(d->IntValue("K5", 0), 555);
  EXPECT_EQ(d->IntValue("K99", 0), 99);
}

// ---------------------------------------------------------------------------------------------
// Nesting depth

struct TNestCase {
  const char* Name;
  std::string Open;
  // Number of times Open is repeated, which is not the number of levels when Open itself opens
  // two.
  int Depth;
  bool Raises;
};

class PdfNestingTest : public testing::TestWithParam<TNestCase> {};

TEST_P(PdfNestingTest, DepthIsLimited)
{
  // Nothing is closed in the input. The parser ends open containers at the end of the data, so the
  // accepted depths still give an object.
  std::string input;
  for (int i = 0; i < GetParam().Depth; ++i) input += GetParam().Open;
  TpdfParser parser(Bytes(input));
  if (!GetParam().Raises) {
    EXPECT_NE(parser.ParseObject(), nullptr);
    return;
  }
  // Caught by hand because the message is checked too; the deep inputs must end in this error and
  // not exhaust the stack.
  try {
    parser.ParseObject();
    FAIL() << "no error";
  } catch (const EpdfError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Objekte zu tief verschachtelt."));
  }
}

// PdfMaxNesting levels are still accepted and one more raises, for arrays and dictionaries alike.
// MixedDeep opens an array and a dictionary per repeat, so its 200000 repeats ask for 400000
// levels.
const TNestCase kNestCases[] = {
  {"ArraysAtLimit", "[", PdfMaxNesting, false},
  {"ArraysBeyondLimit", "[", PdfMaxNesting + 1, true},
  {"DictsAtLimit", "<</A ", PdfMaxNesting, false},
  {"DictsBeyondLimit", "<</A ", PdfMaxNesting + 1, true},
  {"MixedDeep", "[<</A ", 200000, true},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfNestingTest, testing::ValuesIn(kNestCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Indirect objects

struct TIndirectCase {
  const char* Name;
  std::string_view Input;
  // Compared, like Gen, just when parsing succeeds; the rows that expect an error message carry 0
  // in both.
  int32_t Num;
  int32_t Gen;
  std::string Expected;  // the object written, or the error message
  std::string Rest;      // what follows, parsed
};

class PdfIndirectTest : public testing::TestWithParam<TIndirectCase> {};

TEST_P(PdfIndirectTest, ReadsHeaderObjectAndEndobj)
{
  const TIndirectCase& c = GetParam();
  TpdfLexer lexer(Bytes(c.Input));
  // The parser works on the caller's lexer by pointer. The lexer is declared first, so it is
  // destroyed last and outlives the parser.
  TpdfParser parser(&lexer);
  // No case expects -99, so a number that ParseIndirect fails to set is noticed.
  int32_t num = -99, gen = -99;
  try {
    const std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
    EXPECT_EQ(Written(*obj), c.Expected);
    EXPECT_EQ(num, c.Num);
    EXPECT_EQ(gen, c.Gen);
  } catch (const EpdfError& E) {
    // The position in the message is that of the first token, not of the start of the data: "  x 5
    // 0 obj" reports 2.
    EXPECT_EQ(E.Message().toStdString(), c.Expected);
  }
  // Read after a success and after an error alike, so it pins how far the lexer moved. A rejected
  // header uses up its three tokens: "4294967296 0 obj 1 endobj" leaves 1 and the null for endobj.
  std::string rest;
  while (std::unique_ptr<TpdfObject> obj = parser.ParseObject()) rest += (rest.empty() ? "" : "|") + Written(*obj);
  EXPECT_EQ(rest, c.Rest);
}

// The token after the body is consumed when it is endobj and left unread otherwise: "3 0 obj 42
// 43" gives 42 and leaves 43. A missing body gives null. A real object number is accepted as 0,
// while an integer beyond 32 bits fails the header.
const TIndirectCase kIndirectCases[] = {
  {"EmptyObject", "5 0 obj endobj", 5, 0, "null", ""},
  {"MissingHeader", "5 0 xyz", 0, 0, "Kein indirektes Objekt an Position 0.", ""},
  {"HeaderAfterComment", "% c\n 7 1 obj (x) endobj 8", 7, 1, "(x)", "8"},
  {"NoEndobj", "3 0 obj 42 43", 3, 0, "42", "43"},
  {"EndOfData", "3 0 obj", 3, 0, "null", ""},
  {"ReferenceBody", "1 0 obj 2 0 R endobj", 1, 0, "2 0 R", ""},
  {"NextObjectStaysUnread", "1 0 obj <</A 1>> 2 0 obj", 1, 0, "<</A 1>>", "2|0|null"},
  {"RealNumberGivesZero", "1.5 2 obj true endobj", 0, 2, "true", ""},
  {"NumberBeyond32Bits", "4294967296 0 obj 1 endobj", 0, 0, "Kein indirektes Objekt an Position 0.", "1|null"},
  {"GenerationBeyond32Bits", " 1 -2147483649 obj", 0, 0, "Kein indirektes Objekt an Position 1.", ""},
  {"KeywordFirst", "  x 5 0 obj", 0, 0, "Kein indirektes Objekt an Position 2.", "null"},
  {"Empty", "", 0, 0, "Kein indirektes Objekt an Position 0.", ""},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfIndirectTest, testing::ValuesIn(kIndirectCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Streams

struct TStreamCase {
  const char* Name;
  std::string_view Input;
  int64_t Resolved;  // what the length callback answers; -2: no callback
  std::string_view Data;
  // Shows whether the parser corrected the entry: a wrong direct length is replaced by the real
  // one, a reference that resolved properly stays a reference.
  std::string Length;  // Length in the dictionary afterwards, written
  std::string Rest;    // what follows, parsed
};

class PdfStreamTest : public testing::TestWithParam<TStreamCase> {};

TEST_P(PdfStreamTest, ReadsData)
{
  const TStreamCase& c = GetParam();
  TpdfParser parser(Bytes(c.Input));
  if (c.Resolved != -2)
    parser.SetOnResolveLength([&](int32_t N, int32_t G) {
      // The cases that set a callback all use 9 0 R as their length, so other arguments would mean
      // the reference was passed on wrongly.
      EXPECT_EQ(N, 9);
      EXPECT_EQ(G, 0);
      return c.Resolved;
    });
  const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
  const auto* s = PdfAs<TpdfStream>(obj.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Data(), Bytes(c.Data));
  // Dereferenced without a check, so the entry must exist even where the input has none; for
  // LengthMissing the parser has to add it.
  EXPECT_EQ(Written(*s->Dict()->Get("Length")), c.Length);
  std::string rest;
  while (std::unique_ptr<TpdfObject> o = parser.ParseObject()) rest += (rest.empty() ? "" : "|") + Written(*o);
  EXPECT_EQ(rest, c.Rest);
}

// A length is believed when endstream follows the data it spans; otherwise the word is searched
// for and one line end before it is dropped. With Length 1 and "abc\nendstream" the search finds
// "abc" and the entry becomes 3. Without endstream the data runs to the end of the input. After
// the word stream, CR LF, LF or a lone CR is skipped, but a space already belongs to the data.
const TStreamCase kStreamCases[] = {
  {"LengthRight", "<</Length 3>>stream\r\nabc\r\nendstream 1", -2, "abc", "3", "1"},
  {"LengthTooSmall", "<</Length 1>>stream\nabc\nendstream 1", -2, "abc", "3", "1"},
  {"LengthTooLarge", "<</Length 100>>stream\nabc\r\nendstream 1", -2, "abc", "3", "1"},
  {"LengthNegative", "<</Length -5>>stream\nabc\nendstream", -2, "abc", "3", ""},
  {"LengthReal", "<</Length 3.0>>stream\nabc\nendstream", -2, "abc", "3", ""},
  {"LengthMissing", "<<>>stream\nab\r\nendstream", -2, "ab", "2", ""},
  {"LengthRefUnresolvable", "<</Length 9 0 R>>stream\nabc\nendstream", -2, "abc", "3", ""},
  {"LengthRefResolvedNegative", "<</Length 9 0 R>>stream\nabc\nendstream", -1, "abc", "3", ""},
  {"LengthRefResolved", "<</Length 9 0 R>>stream\nab\nendstream", 2, "ab", "9 0 R", ""},
  {"LengthKeepsDataEndingInNewline", "<</Length 4>>stream\nabc\n\nendstream", -2, "abc\n", "4", ""},
  {"SpaceAfterKeywordIsData", "<</Length 4>>stream abc\nendstream", -2, " abc", "4", ""},
  {"CrOnlyAfterKeyword", "<</Length 3>>stream\rabc endstream", -2, "abc", "3", ""},
  {"ZeroLength", "<</Length 0>>stream\nendstream", -2, "", "0", ""},
  {"NoEndstream", "<</Length 99>>stream\nabc", -2, "abc", "3", ""},
  {"CrLfOnlyData", "<</Length 99>>stream\r\n\r\nendstream", -2, "", "0", ""},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfStreamTest, testing::ValuesIn(kStreamCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfParserTest, StreamWordMustStandAlone)
{
  // Requires a word boundary after stream; the dictionary then stays a plain one and the unknown
  // word reads as null.
  EXPECT_EQ(ParseAll("<</A 1>> streamx"), "<</A 1>>|null");
}

TEST(PdfParserTest, StreamDataIsReadBeyondTheLimit)
{
  const QByteArray data("<</Length 3>>stream\nabc\nendstream 7");
  // The dictionary takes 13 bytes and "stream\n" another 7, so the data covers offsets 20 to 22.
  // Limit 22 thus falls before the "c", yet all three bytes must be read.
  TpdfParser parser(data, 0, 22);
  const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
  ASSERT_TRUE(PdfAs<TpdfStream>(obj.get()));
  EXPECT_EQ(obj->As<TpdfStream>()->Data(), "abc");
  EXPECT_EQ(parser.ParseObject(), nullptr);  // past the limit
}

// A stream parsed from memory shares the bytes it was parsed from, small or large; a change to
// either side, the end of the source, a clone and borrowed source bytes must all leave the data
// as it was read.
class PdfParsedStreamTest : public testing::TestWithParam<std::tuple<bool, bool, int>> {};

TEST_P(PdfParsedStreamTest, DataStaysAsRead)
{
  const auto [rightLength, borrowed, size] = GetParam();
  QByteArray payload(size, 'x');
  // The letters run from a to z over and over, so the payload cannot contain "endstream" and
  // mislead the search for the end.
  for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char('a' + i % 26);
  // 7 is wrong for both payload sizes, which forces the search; the right size takes the path that
  // trusts the length.
  QByteArray owned = "<</Length " + QByteArray::number(rightLength ? payload.size() : 7) + ">>stream\n" + payload +
                     "\nendstream 5";
  // fromRawData makes no copy: input then points into owned's buffer without holding a reference
  // to it. A plain assignment shares the buffer with a reference count.
  QByteArray input = borrowed ? QByteArray::fromRawData(owned.constData(), owned.size()) : owned;
  auto parser = std::make_unique<TpdfParser>(input);
  const std::unique_ptr<TpdfObject> obj = parser->ParseObject();
  auto* s = PdfAs<TpdfStream>(obj.get());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Data(), payload);
  ASSERT_EQ(parser->ParseObject()->ToPdfBytes(), "5");
  // Offset of the first payload byte in the source; 7 is the length of "stream\n".
  const qsizetype at = owned.indexOf("stream\n") + 7;
  // Owned bytes are shared, not copied; borrowed ones are copied.
  EXPECT_EQ(s->Data().constData() == input.constData() + at, !borrowed);

  QByteArray copy = s->Data();
  copy[0] = 'Z';  // the copy detaches
  // The parser goes first, so the stream has to keep its bytes alive without it.
  parser.reset();
  input[at] = 'Y';  // so does the source
  // In the borrowed case nothing else counts as a holder of this buffer, so the write lands in the
  // very memory that was parsed; it would show in the stream had the bytes not been copied. In the
  // owned case the write detaches.
  owned[at + 1] = 'W';
  input.clear();
  EXPECT_EQ(s->Data(), payload);

  // A clone keeps its own bytes, not the block of the file they came from.
  const std::unique_ptr<TpdfObject> clone = s->Clone();
  QByteArray cloned = clone->As<TpdfStream>()->Data();
  EXPECT_EQ(cloned, payload);
  // A slice of the source block would start some bytes after the block's beginning and report that
  // distance here. Zero shows that the clone does not hold on to the whole file through a small
  // stream.
  EXPECT_EQ(cloned.data_ptr().freeSpaceAtBegin(), 0);
}

// Combines right or wrong length, borrowed or owned source and both sizes into eight runs.
INSTANTIATE_TEST_SUITE_P(Core, PdfParsedStreamTest,
                         testing::Combine(testing::Bool(), testing::Bool(), testing::Values(40, 200000)),
                         [](const auto& I) {
                           return std::string(std::get<0>(I.param) ? "RightLength" : "SearchedEnd") +
                                  (std::get<1>(I.param) ? "Borrowed" : "Owned") +
                                  (std::get<2>(I.param) > 1000 ? "Large" : "Small");
                         });

TEST(PdfParserTest, ResolverErrorPasses)
{
  TpdfParser parser(QByteArray("<</Length 9 0 R>>stream\nabc\nendstream"));
  // The exception starts inside the callback, in the middle of parsing; it must reach the caller
  // and not be treated as an unresolvable length, which would lead to the search instead.
  parser.SetOnResolveLength([](int32_t, int32_t) -> int64_t { throw EpdfError("kaputt"); });
  EXPECT_THROW(parser.ParseObject(), EpdfError);
}

// ---------------------------------------------------------------------------------------------
// Round trip: what is written parses back to the same bytes.

TEST(PdfRoundTripTest, EveryKindWritesAndParsesBackExactly)
{
  auto root = std::make_unique<TpdfDict>();
  root->PutBool("T", true);
  root->PutBool("F", false);
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal,
  // even with a minus sign before it.
  root->PutInt("I", -9223372036854775807 - 1);
  root->PutReal("R", -123.456789);
  // Exactly representable as a double, so a writer that dropped the half would change the value.
  root->PutReal("Big", 1e14 + 0.5);
  QByteArray all;
  // Every byte value once, including parentheses, backslash, CR and zero, which a literal string
  // has to escape or otherwise protect to survive reading.
  for (int b = 0; b < 256; ++b) all.append(char(b));
  root->Put("AllBytes", std::make_unique<TpdfString>(all));
  // The last parenthesis has no partner, so written without an escape it would end the string
  // early.
  root->Put("Printable", std::make_unique<TpdfString>(QByteArray("a(b)\\c)\r\n\t\b\f\x01")));
  root->Put("HexText", std::make_unique<TpdfString>(QByteArray("Hi"), true));
  root->PutText("Text", QString::fromUtf8("Grüße € 中"));
  root->PutName("Name", QString::fromUtf8("A B#/é€%()<>[]{}"));
  root->PutName(QString::fromUtf8("Schlüssel mit Leerzeichen"), "");
  root->PutName(QString(80, u'L'), QString(100, u'v'));  // longer than shared texts
  root->PutRef("Ref", 2147483647, 65535);
  // The dictionary owns the array and arr merely points to it; items can be added this way after
  // Put.
  auto* arr = root->Put("Arr", TpdfArray::FromNumbers({0, 0.5, -1, 612}));
  arr->Add(std::make_unique<TpdfNull>());
  arr->Add(std::make_unique<TpdfArray>());
  arr->Add(std::make_unique<TpdfDict>());
  auto sd = std::make_unique<TpdfDict>();
  sd->PutName("Filter", "FlateDecode");
  TpdfArray top;
  top.Add(std::move(root));
  // The data itself contains endstream, so it comes back whole only if the reader goes by Length;
  // a search would stop after the first 256 bytes.
  top.Add(std::make_unique<TpdfStream>(std::move(sd), all + "endstream\r\n"));

  const QByteArray written = top.ToPdfBytes();
  TpdfParser parser(written);
  const std::unique_ptr<TpdfObject> back = parser.ParseObject();
  ASSERT_TRUE(back);
  // Equal bytes alone would not reveal a value already lost in the first writing, so the checks
  // below compare some values with the originals.
  EXPECT_EQ(back->ToPdfBytes(), written);
  EXPECT_EQ(parser.ParseObject(), nullptr);
  const auto* d = back->As<TpdfArray>()->GetItem(0)->As<TpdfDict>();
  EXPECT_EQ(d->TextValue("Text"), QString::fromUtf8("Grüße € 中"));
  EXPECT_EQ(d->NameValue("Name"), QString::fromUtf8("A B#/é€%()<>[]{}"));
  EXPECT_EQ(d->NameValue(QString(80, u'L')), QString(100, u'v'));
  EXPECT_EQ(d->Get("AllBytes")->As<TpdfString>()->Bytes(), all);
  EXPECT_EQ(back->As<TpdfArray>()->GetItem(1)->As<TpdfStream>()->Data(), all + "endstream\r\n");
}

// ---------------------------------------------------------------------------------------------
// Byte search

struct TFindCase {
  const char* Name;
  std::string_view Data;
  std::string_view Pattern;
  int32_t Start;
  int32_t Limit;
  // Selects the backward search, which takes no limit; Limit is ignored in those rows.
  bool Back;
  int32_t Expected;
};

class PdfFindBytesTest : public testing::TestWithParam<TFindCase> {};

TEST_P(PdfFindBytesTest, Finds)
{
  const TFindCase& c = GetParam();
  const QByteArray data = Bytes(c.Data);
  const QByteArrayView pattern(c.Pattern.data(), qsizetype(c.Pattern.size()));
  // The forward search finds the first match starting at or after Start, the backward one the last
  // match starting at or before it; both answer -1 when there is none.
  EXPECT_EQ(c.Back ? PdfFindBytesBack(data, pattern, c.Start) : PdfFindBytes(data, pattern, c.Start, c.Limit), c.Expected);
}

// A match has to end within the limit: from 2, "bc" in "abcabc" lies at 4 and ends at 6, so limit
// 6 finds it and 5 does not. An empty pattern matches at Start. Backwards, start 3 passes over the
// match at 4 and gives 1, and a start beyond the data is allowed.
const TFindCase kFindCases[] = {
  {"First", "abcabc", "bc", 0, -1, false, 1},
  {"FromStart", "abcabc", "bc", 2, -1, false, 4},
  {"MustEndBeforeLimit", "abcabc", "bc", 2, 5, false, -1},
  {"EndsAtLimit", "abcabc", "bc", 2, 6, false, 4},
  {"LimitBeyondData", "abcabc", "bc", 2, 99, false, 4},
  {"Missing", "abcabc", "x", 0, -1, false, -1},
  {"EmptyPattern", "abc", "", 2, -1, false, 2},
  {"StartBeyondLimit", "abc", "c", 5, -1, false, -1},
  {"BinaryBytes", "\x00\xFF\x00"sv, "\xFF\x00"sv, 0, -1, false, 1},
  {"BackLast", "abcabc", "bc", 10, 0, true, 4},
  {"BackAtOrBeforeStart", "abcabc", "bc", 3, 0, true, 1},
  {"BackNone", "abcabc", "bc", 0, 0, true, -1},
  {"BackPatternLonger", "ab", "abc", 5, 0, true, -1},
  {"BackStartAtMatch", "xxstartxref", "startxref", 2, 0, true, 2},
};

INSTANTIATE_TEST_SUITE_P(Core, PdfFindBytesTest, testing::ValuesIn(kFindCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------
// Damaged files of a public corpus: every object header found by a scan is parsed; only
// EpdfError may come out.

int ParseEveryObject(const QByteArray& AData, int& AErrors)
{
  // Returns the number of objects parsed, while AErrors is added to and not reset, so the caller
  // can sum it over many files.
  int parsed = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(AData.constData());
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  auto white = [](uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; };
  // Walks back from each "obj" over white space, generation, white space and number. For "12 0
  // obj" q goes from 5 to 4, 3, 2 and then 0, where the header starts.
  for (int32_t p = PdfFindBytes(AData, "obj", 0); p >= 0; p = PdfFindBytes(AData, "obj", p + 3)) {
    int32_t q = p;
    // Also rejects the "obj" inside endobj, which has a letter before it. Testing q for 0 first
    // keeps b[q - 1] inside the data.
    if (q == 0 || !white(b[q - 1])) continue;
    while (q > 0 && white(b[q - 1])) --q;
    if (q == 0 || !digit(b[q - 1])) continue;
    while (q > 0 && digit(b[q - 1])) --q;
    while (q > 0 && white(b[q - 1])) --q;
    if (q == 0 || !digit(b[q - 1])) continue;
    while (q > 0 && digit(b[q - 1])) --q;
    // A fresh parser for each header, so an error in one object does not stop the scan for the
    // next.
    TpdfParser parser(AData, q);
    int32_t num = 0, gen = 0;
    try {
      parser.ParseIndirect(num, gen);
      // Reached when ParseIndirect returns; an error jumps past it, so a header counts either as
      // parsed or as an error.
      ++parsed;
    } catch (const EpdfError&) {
      ++AErrors;
    }
  }
  return parsed;
}

TEST(PdfParserCorpusTest, DamagedFilesParseWithoutCrash)
{
  const QString dir = FvTestCorpusDir() + "/qpdf-qtest";
  if (!QDir(dir).exists()) FV_TEST_MISSING("corpus missing");
  int files = 0, parsed = 0, errors = 0;
  QDirIterator it(dir, {"*.pdf", "*.fuzz"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QByteArray data = FvTestReadFile(it.next());
    ++files;
    parsed += ParseEveryObject(data, errors);
    // Reads from offset 0 without regard to headers, so "5 0 obj" is just two numbers and a null
    // here. An error ends the pass for this file.
    TpdfParser whole(data);  // the file as one run of objects
    try {
      while (whole.ParseObject()) {
      }
    } catch (const EpdfError&) {
      ++errors;
    }
  }
  // Without these minimums, a folder with hardly any files or a scan that finds no headers would
  // pass without testing anything. Errors are not bounded, since damaged input may raise them.
  EXPECT_GT(files, 100);
  EXPECT_GT(parsed, 1000);
}

}  // namespace
