// The JUnit report, the result log's summary and the mapping, judged by xmllint and jq.
#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.Main.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A driver over a window that ran two cases: the first with two failed checks (markup, quotes,
// control characters and a line break in their texts), the second without any.
struct TFilled {
  // Builds the driver and runs both cases to their end, so a test can ask for the reports straight
  // after construction. The three checks of the first case give one passed and two failed checks,
  // but a single failed case.
  TFilled()
  {
    TfvSelfTestOptions o;
    o.Dir = FvTestTempDir() + QStringLiteral("/rep");
    o.Config = FvTestTempDir();
    FvSelfTestPrepareDir(o.Dir);
    T = std::make_unique<TfvSelfTest>(&Form, o);
    // With the timer stopped the driver doesn't start its own cases, and the reports hold just the
    // two below.
    T->StartTimer()->stop();
    T->RunCase(QStringLiteral("A & B <x>"), {QStringLiteral("U.F()")},
               [this] {
                 T->Check(false, QStringLiteral("erste \"Frage\" & <Antwort> 'so'"));
                 T->Check(false, QString::fromUtf16(u"Steuer\u0001zeichen\u001F und Zeilen\numbruch"));
                 T->Check(true, QStringLiteral("gut"));
               },
               QStringLiteral("Folvane-Endtest"));
    T->RunCase(QStringLiteral("Ohne Ids"), {}, [] {}, QStringLiteral("Folvane-Endtest"));
  }
  // Runs before the members are destroyed, so the dialog script state is reset while the driver
  // and the window still exist.
  ~TFilled() { FvScriptResetForTests(); }
  // Has to stay declared before T: the driver holds a pointer to the window, and members are
  // destroyed in reverse order, so the driver goes first.
  TfvMainForm Form;
  std::unique_ptr<TfvSelfTest> T;
};

QString XPath(const QString& AFile, const QString& AExpr)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AExpr, AFile});
  return QString::fromUtf8(r.Stdout).trimmed();
}

}  // namespace

// The texts are UTF-16 so that a row can hold a lone surrogate, which UTF-8 has no valid form for.
// They are read up to the first zero, so U+0000 can't be tested this way.
struct TEscapeCase { const char* Name; const char16_t* In; const char16_t* Out; };
class SelfTestXmlEscapeTest : public testing::TestWithParam<TEscapeCase> {};
TEST_P(SelfTestXmlEscapeTest, EscapesWhatXmlNeedsAndDropsWhatItForbids)
{
  EXPECT_EQ(TfvSelfTest::XmlEscape(QString::fromUtf16(GetParam().In)), QString::fromUtf16(GetParam().Out));
}
// Text that already looks escaped is escaped again: "&lt;" must come back as these four characters
// when the XML is read. U+007F stays, because XML 1.0 allows it, unlike most characters below
// U+0020.
const TEscapeCase kEscapeCases[] = {
    {"Markup", u"a<b>&\"c\"", u"a&lt;b&gt;&amp;&quot;c&quot;"},
    {"AmpersandFirst", u"&lt;", u"&amp;lt;"},
    {"ApostropheStays", u"it's", u"it's"},
    {"BreaksAndTabStay", u"a\nb\r\tc", u"a\nb\r\tc"},
    {"ControlsDropped", u"a\u0002b\u0007c\u001Fd\u007F", u"abcd\u007F"},
    {"NonCharactersDropped", u"a\uFFFEb\uFFFF", u"ab"},
    {"LoneSurrogateDropped", u"x\xD800y", u"xy"},
    {"PairKept", u"\U0001F600", u"\U0001F600"},
};
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestXmlEscapeTest, testing::ValuesIn(kEscapeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SelfTestReports, JUnitIsWellFormedAndCountsFailingCasesOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  TFilled f;
  TfvSelfTest* t = f.T.get();
  const QByteArray xml = t->JUnitXml();
  EXPECT_TRUE(xml.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_TRUE(xml.endsWith("</testsuite>\r\n"));
  const QString file = FvTestTempDir() + QStringLiteral("/j.xml");
  ASSERT_TRUE(FvTestWriteFile(file, xml));
  // This also covers the second failure text: a raw U+0001 or U+001F left in it would make the
  // file malformed.
  EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).ExitCode, 0);
  EXPECT_EQ(XPath(file, QStringLiteral("string(/testsuite/@tests)")), u"2");
  // Counts cases and not checks: the two failure elements of the first case make one failure here.
  EXPECT_EQ(XPath(file, QStringLiteral("string(/testsuite/@failures)")), u"1");
  EXPECT_EQ(XPath(file, QStringLiteral("count(//testcase[1]/failure)")), u"2");
  EXPECT_EQ(XPath(file, QStringLiteral("string(//testcase[1]/@name)")), u"A & B <x>");
  EXPECT_EQ(XPath(file, QStringLiteral("string(//testcase[1]/failure[1]/@message)")),
            u"erste \"Frage\" & <Antwort> 'so'");
  // Seconds with a point and exactly three decimals, such as 0.012; a decimal comma from the
  // locale would fail.
  EXPECT_TRUE(XPath(file, QStringLiteral("string(//testcase[2]/@time)")).contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$"))));
  EXPECT_EQ(XPath(file, QStringLiteral("count(//testcase[2]/*)")), u"0");
  // The summary counts checks, unlike the report's failures attribute.
  EXPECT_EQ(t->SummaryLine(), QStringLiteral("1 Prüfungen bestanden, 2 fehlgeschlagen."));
}

TEST(SelfTestReports, MappingListsCasesWithIdsAndTheFixedEntriesOracle)
{
  FV_REQUIRE_TOOL("jq");
  TFilled f;
  TfvSelfTest* t = f.T.get();
  const QString file = FvTestTempDir() + QStringLiteral("/m.json");
  t->WriteMapping(file);
  const QByteArray bytes = FvTestReadFile(file);
  // Compared as bytes because jq ignores layout and key order. QJsonObject sorts its keys and
  // would put generatedBy before schema.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF{\n  \"schema\": \"ombtest-mapping/1\",\n  \"generatedBy\""));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-c"),
                                        QStringLiteral("[.schema, .generatedBy, (.map|map(.tests[0])), .map[0].functions]"),
                                        file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  // "Ohne Ids" is absent because it has no function ids; the three fixed entries follow the cases
  // that were run.
  EXPECT_EQ(r.Stdout.trimmed(),
            "[\"ombtest-mapping/1\",\"Folvane --mapping (FolvaneApp.SelfTest)\",[\"Folvane-Endtest/A & B <x>\","
            "\"Kommandozeile\",\"Bildschirmfotos\",\"Folvane-Endtest\"],[\"U.F()\"]]");
}
