/*
 * Checks the JSON form of highlight and parameter lists and the normalizing of single parameter
 * values. Lists are written, compared with literal text and read back, while malformed input must
 * raise an EzrError whose German message is compared whole. Error turns that exception into a
 * string, so a refusal is tested with the same EXPECT_EQ as a result. The value tests run from a
 * table in which one expected string stands for either outcome.
 */
#include "app/report/ombReport.Core.Model.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fixed text for a call that does not throw makes a missing refusal show up as a plain string
// mismatch. Exceptions of other types pass through to gtest.
QString Error(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EzrError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

TEST(Highlights, WrittenOnlyWithWhatIsSetAndReadBack)
{
  TzrHighlight hide = TzrHighlight::Create("Betrag < 0");
  hide.Hide = true;
  TzrHighlight look = TzrHighlight::Create(QString::fromUtf8("Größe > 1"));
  look.SetColor = true;
  // The byte order is alpha, red, green, blue, so this is opaque red and is written as
  // "#FFFF0000".
  look.Color = 0xFFFF0000u;
  look.SetFont = true;
  look.Italic = true;
  const QString json = ZrHighlightsToJson({hide, look});
  EXPECT_EQ(json, "[{\"condition\":\"Betrag < 0\",\"hide\":true},{\"condition\":\"Gr\\u00f6\\u00dfe > "
                  "1\",\"color\":\"#FFFF0000\",\"bold\":false,\"italic\":true,\"underline\":false}]");
  const auto back = ZrHighlightsFromJson(json);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].Hide);
  EXPECT_FALSE(back[0].SetColor || back[0].SetFill || back[0].SetFont);
  // Colours missing from the JSON read back as opaque black for the text and opaque white for the
  // fill.
  EXPECT_EQ(back[0].Color, 0xFF000000u);
  EXPECT_EQ(back[0].FillColor, 0xFFFFFFFFu);
  EXPECT_EQ(back[1].Condition, QString::fromUtf8("Größe > 1"));
  EXPECT_TRUE(back[1].SetColor && back[1].SetFont && back[1].Italic && !back[1].Bold);
  // An empty list is written as an empty string, not "[]"; the reader accepts blank text and "[]"
  // alike.
  EXPECT_EQ(ZrHighlightsToJson({}), "");
  EXPECT_TRUE(ZrHighlightsFromJson("  ").empty());
  EXPECT_TRUE(ZrHighlightsFromJson("[]").empty());
}

TEST(Highlights, MembersAndRefusals)
{
  // The bare 1 is skipped rather than refused, so r[0] is the entry with condition "a". The key
  // "bold" turns SetFont on even when false, whereas "italic" alone sets Italic but leaves SetFont
  // off. An empty colour counts as not set.
  auto r = ZrHighlightsFromJson(R"([1, {"condition":"a","bold":false}, {"italic":true,"color":""}])");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].SetFont);
  EXPECT_FALSE(r[0].Bold || r[0].Italic || r[0].Underline);
  EXPECT_FALSE(r[1].SetFont);
  EXPECT_TRUE(r[1].Italic);
  EXPECT_FALSE(r[1].SetColor);
  for (const char* bad : {"{}", "abc", "[1,"})
    EXPECT_EQ(Error([&] { ZrHighlightsFromJson(bad); }), "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");
  // Six digits are refused because the alpha pair is required.
  EXPECT_EQ(Error([] { ZrHighlightsFromJson(R"([{"color":"#FF0000"}])"); }),
            "Bedingte Formatierung, Schriftfarbe: \"#FF0000\" ist keine gültige Farbe (#AARRGGBB).");
  // Nested 10,000 deep is refused like any broken list.
  const QString deep = QString(10000, u'[') + QString(10000, u']');
  EXPECT_EQ(Error([&] { ZrHighlightsFromJson(deep); }), "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");
}

TEST(Parameters, WrittenReadAndRefused)
{
  TzrReportParameter p{"Kunde", "Kunde", ptText, "", {}, false};
  // An empty default is still written, but empty options and a false required flag are left out.
  EXPECT_EQ(ZrParametersToJson({p}), R"([{"name":"Kunde","caption":"Kunde","type":"text","default":""}])");
  TzrReportParameter q{"Ab", QString::fromUtf8("Ab Datum"), ptDate, "2024-01-01", {"x"}, true};
  const auto back = ZrParametersFromJson(ZrParametersToJson({p, q}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].ParamType, ptDate);
  EXPECT_EQ(back[1].Options, QStringList{"x"});
  EXPECT_TRUE(back[1].Required);
  // A missing type means text, and type words match in any letter case.
  EXPECT_EQ(ZrParametersFromJson(R"([{"name":" x "}])")[0].ParamType, ptText);
  EXPECT_EQ(ZrParametersFromJson(R"([{"name":"x","type":"INTEGER"}])")[0].ParamType, ptInteger);
  // Names that differ only in case are duplicates; the message quotes the later one.
  EXPECT_EQ(Error([] { ZrParametersFromJson(R"([{"name":"Kunde"},{"name":"kunde"}])"); }),
            "Parameter: \"kunde\" ist doppelt.");
  EXPECT_EQ(Error([] { ZrParametersFromJson(R"([{"name":"1x"}])"); }),
            "Parameter: \"1x\" ist kein gültiger Name (Buchstaben, Ziffern, _).");
  EXPECT_EQ(Error([] { ZrParametersFromJson(R"([{"name":"a","type":"Datum"}])"); }),
            "Parameter a: unbekannter Typ \"Datum\".");
  EXPECT_EQ(Error([] { ZrParametersFromJson("{}"); }), "Parameter: ungültiger Wert (JSON-Liste erwartet).");
}

// jq reads what is written, and a list jq writes from a table reads back to the same records.
TEST(Parameters, JqRoundTrip)
{
  // Without jq the test returns early and counts as passed, not as skipped.
  if (!FvTestHaveTool("jq")) return;
  TzrReportParameter p{"Monat", QString::fromUtf8("Monat (März)"), ptInteger, "3", {}, true};
  const TFvToolResult r = FvTestRunTool("jq", {"-c", ".[0] | [.name, .caption, .type, .default, .required]"},
                                        ZrParametersToJson({p}).toUtf8());
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // The x delimiter is needed because the text itself contains )" after März, which would end a
  // plain raw string.
  EXPECT_EQ(QString::fromUtf8(r.Stdout).trimmed(), QString::fromUtf8(R"x(["Monat","Monat (März)","integer","3",true])x"));
  const TFvToolResult w = FvTestRunTool(
      "jq", {"-c", "[.[] | {name: .[0], caption: .[1], type: .[2], default: .[3]}]"},
      QByteArray(R"([["Jahr","Jahr","integer","2024"],["Flag","Ja?","boolean","true"]])"));
  ASSERT_EQ(w.ExitCode, 0);
  const auto back = ZrParametersFromJson(QString::fromUtf8(w.Stdout));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].Caption, "Ja?");
  EXPECT_EQ(back[1].ParamType, ptBoolean);
  EXPECT_EQ(back[0].DefaultValue, "2024");
}

struct TValueCase {
  // Becomes the gtest name suffix, so it must be unique and made of letters and digits.
  const char* Name;
  TzrParameterType Type;
  QStringList Options;
  bool Required;
  const char* Value;
  const char* Result;  // stored text, or the whole message
};

class ParameterValues : public testing::TestWithParam<TValueCase> {};

TEST_P(ParameterValues, StoredFormOrMessage)
{
  const TValueCase& c = GetParam();
  // Required cases get an empty caption, which makes the message fall back to the name "wert".
  const TzrReportParameter p{"wert", c.Required ? "" : "Wert", c.Type, "", c.Options, c.Required};
  QString got;
  try {
    got = ZrNormalizeParameterValue(p, QString::fromUtf8(c.Value));
  } catch (const EzrError& e) {
    got = e.Message();
  }
  EXPECT_EQ(got, QString::fromUtf8(c.Result));
}

// In DateTimeOffset, 00:30 at +01:00 is 23:30 UTC on the day before, hence 2023-03-15. Surrounding
// blanks are dropped for an integer but kept for text.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ParameterValues,
    testing::Values(
        TValueCase{"NumberGrouped", ptNumber, {}, false, "1.234,5", "Wert: \"1.234,5\" ist keine Zahl."},
        TValueCase{"NumberComma", ptNumber, {}, false, "1234,5", "1234.5"},
        TValueCase{"IntegerSignAndZeros", ptInteger, {}, false, "+007", "7"},
        TValueCase{"IntegerWord", ptInteger, {}, false, " x ", "Wert: \"x\" ist keine Ganzzahl."},
        TValueCase{"DateGerman", ptDate, {}, false, "15.3.2023", "2023-03-15"},
        TValueCase{"DateIso", ptDate, {}, false, "2023-03-15", "2023-03-15"},
        TValueCase{"DateTimeOffset", ptDate, {}, false, "2023-03-16T00:30:00+01:00", "2023-03-15"},
        TValueCase{"DateBad", ptDate, {}, false, "März", "Wert: \"März\" ist kein Datum (TT.MM.JJJJ)."},
        TValueCase{"BoolJa", ptBoolean, {}, false, "JA", "true"},
        TValueCase{"BoolNein", ptBoolean, {}, false, "nein", "false"},
        TValueCase{"BoolTwo", ptBoolean, {}, false, "2", "Wert: \"2\" ist kein Ja/Nein-Wert."},
        TValueCase{"TextKeepsBlanks", ptText, {}, false, " a ", " a "},
        TValueCase{"OptionCase", ptText, {"A", "B"}, false, "a", "Wert: \"a\" steht nicht in der Auswahlliste."},
        TValueCase{"Option", ptText, {"A", "B"}, false, "B", "B"},
        TValueCase{"EmptyOptional", ptInteger, {}, false, "  ", ""},
        TValueCase{"EmptyRequiredByName", ptText, {}, true, "", "wert: bitte einen Wert angeben."}),
    [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
