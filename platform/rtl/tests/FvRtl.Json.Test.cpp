/*
 * Pins down the JSON reader, writer and value type by exact bytes and expected errors. Parsing is
 * judged by writing the parsed value back, so those rows depend on the writer as well.
 * SampleObject supplies one value that mixes nested, text, number, bool and null members; one test
 * compares its indented layout, another lets Qt and our own reader take the written text back.
 */
#include "platform/rtl/FvRtl.Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Reading: valid text is re-written compactly, malformed text raises.
struct TJsonParseCase { const char* Name; QByteArray Input; const char* Compact; };  // Compact null: error

class FvJsonParseTest : public testing::TestWithParam<TJsonParseCase> {};

TEST_P(FvJsonParseTest, ParsesOrRejects)
{
  const TJsonParseCase& c = GetParam();
  // Rows without a Compact text must raise; the return keeps them from the comparison below.
  if (!c.Compact) {
    EXPECT_THROW(FvJsonParse(c.Input), EFvJsonError);
    return;
  }
  EXPECT_EQ(FvJsonWrite(FvJsonParse(c.Input)), QByteArray(c.Compact));
}

const TJsonParseCase kParseCases[] = {
  {"KeyOrderKept", R"({"z":1,"a":2,"m":3})", R"({"z":1,"a":2,"m":3})"},
  {"DuplicateKeysKept", R"({"k":1,"k":2})", R"({"k":1,"k":2})"},
  {"NumberSpellingKept", "[1.50,-0,1E+3,2e-2]", "[1.50,-0,1E+3,2e-2]"},
  {"Blanks", " \t\r\n{ \"a\" : [ true , false , null ] }\n", R"({"a":[true,false,null]})"},
  {"Bom", "\xEF\xBB\xBF{}", "{}"},
  {"Escapes", R"(["\"\\\/\b\f\n\r\t\u0041\u00e4"])", "[\"\\\"\\\\/\\b\\f\\n\\r\\tA\xC3\xA4\"]"},
  {"SurrogatePair", R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
  {"Utf8Direct", "[\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"]", "[\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
  {"Scalar", "42", "42"},
  {"EmptyInput", "", nullptr},
  {"TrailingComma", "[1,]", nullptr},
  {"TrailingText", "{} x", nullptr},
  {"LeadingZero", "[01]", nullptr},
  {"BareDot", "[1.]", nullptr},
  {"PlusSign", "[+1]", nullptr},
  {"SingleQuotes", "['a']", nullptr},
  {"UnquotedKey", "{a:1}", nullptr},
  {"ControlCharInString", "[\"a\x01\"]", nullptr},
  {"BadEscape", R"(["\x"])", nullptr},
  {"ShortUnicodeEscape", R"(["\u12"])", nullptr},
  {"Unterminated", R"(["abc)", nullptr},
  {"OverlongUtf8", "[\"\xC0\xAF\"]", nullptr},
  {"EncodedSurrogate", "[\"\xED\xA0\x80\"]", nullptr},
  {"TruncatedUtf8", "[\"\xE2\x82\"]", nullptr},
  {"Nan", "[NaN]", nullptr},
  {"MissingColon", R"({"a" 1})", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Rtl, FvJsonParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvJson, DepthLimitStopsDeepNesting)
{
  // Nesting of exactly the limit must still pass.
  const QByteArray ok = QByteArray(kFvJsonMaxDepth, '[') + QByteArray(kFvJsonMaxDepth, ']');
  EXPECT_NO_THROW(FvJsonParse(ok));
  // 100000 levels must end in an ordinary error, not in an exhausted stack.
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  EXPECT_THROW(FvJsonParse(deep), EFvJsonError);
  EXPECT_THROW(FvJsonParse(QByteArray(10, '{'), 3), EFvJsonError);
}

TEST(FvJson, ErrorNamesPosition)
{
  try {
    FvJsonParse("[1,2,x]");
    FAIL() << "no error";
  } catch (const EFvJsonError& e) {
    // Positions count from 0: in [1,2,x] the x stands at 5.
    EXPECT_EQ(e.Message(), QStringLiteral("Ungültiges JSON an Position 5: unerwartetes Zeichen."));
  }
}

// Whole numbers read as integers only when written as such and in range.
struct TJsonIntCase { const char* Name; const char* Text; bool Ok32; int32_t Value; };
class FvJsonIntTest : public testing::TestWithParam<TJsonIntCase> {};
TEST_P(FvJsonIntTest, ReadsWholeNumbers)
{
  const TJsonIntCase& c = GetParam();
  int32_t v = -12345;
  EXPECT_EQ(FvJsonParse(c.Text).TryAsInt32(v), c.Ok32);
  // In rejected rows Value is a mere filler and is not compared.
  if (c.Ok32) {
    EXPECT_EQ(v, c.Value);
  }
}
// The spelling decides, not the value: 5.0 and 1e3 are whole numbers but are refused for their
// fraction and exponent, and the string "5" is not converted. At the upper edge 2147483647 passes
// and 2147483648 does not.
const TJsonIntCase kIntCases[] = {
  {"Plain", "5", true, 5},
  {"Negative", "-17", true, -17},
  {"Max", "2147483647", true, INT32_MAX},
  {"Min", "-2147483648", true, INT32_MIN},
  {"AboveMax", "2147483648", false, 0},
  {"Huge", "123456789012345678901234567890", false, 0},
  {"Fraction", "5.5", false, 0},
  {"WholeWithFraction", "5.0", false, 0},
  {"Exponent", "1e3", false, 0},
  {"String", "\"5\"", false, 0},
  {"Null", "null", false, 0},
};
INSTANTIATE_TEST_SUITE_P(Rtl, FvJsonIntTest, testing::ValuesIn(kIntCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// With zeta added before alpha, a writer that sorted its keys would show.
static TFvJsonValue SampleObject()
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("zeta", TFvJsonValue::String(QStringLiteral("Größe \"1\"\n")));
  o.Add("alpha", TFvJsonValue::Number(int64_t(-3)));
  TFvJsonValue a = TFvJsonValue::Array();
  a.Append(TFvJsonValue::Number(0.25));
  a.Append(TFvJsonValue::Bool(true));
  a.Append(TFvJsonValue::Null());
  a.Append(TFvJsonValue::Object());
  o.Add("list", a);
  o.Add("empty", TFvJsonValue::Array());
  return o;
}

TEST(FvJson, WritesIndentedInInsertionOrder)
{
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // here the e of the word. Empty objects and arrays stay on one line even when indenting.
  const QByteArray expected =
      "{\n"
      "  \"zeta\": \"Gr\xC3\xB6\xC3\x9F" "e \\\"1\\\"\\n\",\n"
      "  \"alpha\": -3,\n"
      "  \"list\": [\n"
      "    0.25,\n"
      "    true,\n"
      "    null,\n"
      "    {}\n"
      "  ],\n"
      "  \"empty\": []\n"
      "}";
  EXPECT_EQ(FvJsonWrite(SampleObject(), {.Indent = 2}), expected);
}

TEST(FvJson, AsciiEscapesWhenAsked)
{
  TFvJsonValue a = TFvJsonValue::Array();
  // The pair for U+1F600 is followed by a lone U+D800, which must keep an escape of its own, and
  // by a control character.
  a.Append(TFvJsonValue::String(QString::fromUtf8("ä€\xF0\x9F\x98\x80") + QChar(0xD800) + QChar(0x1F)));
  EXPECT_EQ(FvJsonWrite(a, {.AsciiOnly = true}), QByteArray(R"(["\u00e4\u20ac\ud83d\ude00\ud800\u001f"])"));
  // Without the option, a lone surrogate still has to be escaped to stay valid UTF-8.
  TFvJsonValue b = TFvJsonValue::Array();
  b.Append(TFvJsonValue::String(QString(QChar(0xDC00))));
  EXPECT_EQ(FvJsonWrite(b), QByteArray(R"(["\udc00"])"));
}

TEST(FvJson, WrittenTextAgreesWithQtReader)
{
  // Indent 4 also turns on AsciiOnly, so the three passes cover compact, indented and escaped
  // text.
  for (int indent : {0, 2, 4}) {
    const QByteArray text = FvJsonWrite(SampleObject(), {.Indent = indent, .AsciiOnly = indent == 4});
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(text, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << text.constData();
    const QJsonObject o = d.object();
    EXPECT_EQ(o.value("zeta").toString(), QStringLiteral("Größe \"1\"\n"));
    EXPECT_EQ(o.value("alpha").toInt(), -3);
    EXPECT_EQ(o.value("list").toArray().at(0).toDouble(), 0.25);
    EXPECT_TRUE(o.value("empty").toArray().isEmpty());
    EXPECT_EQ(FvJsonParse(text), SampleObject());
  }
}

TEST(FvJson, ObjectEditing)
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("a", TFvJsonValue::Number(int64_t(1)));
  o.Add("b", TFvJsonValue::Number(int64_t(2)));
  // Add does not look for an existing key, so "a" is now present twice, with 1 and 3.
  o.Add("a", TFvJsonValue::Number(int64_t(3)));
  EXPECT_EQ(o.Find("a")->NumberText(), "1");  // first of two
  o.Put("a", TFvJsonValue::String("x"));        // removes the first, appends at the end
  // The second "a", with 3, is untouched by Put, so the key still occurs twice.
  EXPECT_EQ(FvJsonWrite(o), QByteArray(R"({"b":2,"a":3,"a":"x"})"));
  EXPECT_TRUE(o.RemoveFirst("b"));
  EXPECT_FALSE(o.RemoveFirst("B"));
  // A missing key gives null, so callers have to test the pointer before using it.
  EXPECT_EQ(o.Find("missing"), nullptr);
  // Text handed over as a number is checked against the JSON number form, since the writer keeps
  // its spelling.
  EXPECT_THROW(TFvJsonValue::NumberText("1.2.3"), EFvJsonError);
  // JSON has no form for NaN, so it becomes null instead of raising.
  EXPECT_TRUE(TFvJsonValue::Number(std::nan("")).IsNull());
  // At on an object is a misuse by the program and not bad input, hence EInternalError instead of
  // EFvJsonError.
  EXPECT_THROW(o.At(0), EInternalError);
}
