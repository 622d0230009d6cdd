/*
 * Tests how CSV text and rows added in memory become typed data sources, and which parameter names
 * are found in SQL text. Both kinds of source are read through the same cursor: First, then
 * GetValue per field, then Next until Eof. Column types are detected for CSV but declared for
 * memory sources, and cells are converted to them. Expected texts are in the German report format,
 * and refusals are compared by their exact message or its beginning. Two tests use outside
 * references, the csv-spectrum package and Python's sqlparse, and report them as missing when they
 * are not installed.
 */
#include "app/report/ombReport.Core.Data.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Rewinds the source and leaves it at Eof, so a caller that wants to read values afterwards has to
// call First again. Null cells come out as empty strings and can't be told from empty text here.
std::vector<std::vector<QString>> Texts(IzrDataSource& ASource)
{
  std::vector<std::vector<QString>> rows;
  for (ASource.First(); !ASource.Eof(); ASource.Next()) {
    std::vector<QString> row;
    for (int32_t i = 0; i < ASource.FieldCount(); ++i) row.push_back(ASource.GetValue(i).AsText());
    rows.push_back(row);
  }
  return rows;
}

// Turns the expected refusal into a comparable string. Only EzrDataError is caught; work that
// succeeds gives "(no error)", which matches none of the expected messages.
QString DataError(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EzrDataError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

TEST(CsvSource, GermanDecimalsAndTypes)
{
  // In "1.234,50" the point groups thousands and the comma starts the decimals. Decimals are held
  // as integers scaled by 10000, so 1234.50 becomes 12345000 and the plain 7 in the same column
  // becomes 70000.
  auto s = TzrCsvDataSource::FromText("Daten", "Name;Betrag\r\nA;1.234,50\r\nB;7\r\n");
  ASSERT_EQ(s->FieldCount(), 2);
  EXPECT_EQ(s->GetField(0).Name, "Name");
  EXPECT_EQ(s->GetField(0).FieldType, TzrFieldType::zftText);
  EXPECT_EQ(s->GetField(1).FieldType, TzrFieldType::zftDecimal);
  s->First();
  EXPECT_EQ(s->GetValue(1).Kind, TzrValueKind::vkDecimal);
  EXPECT_EQ(s->GetValue(1).D.Scaled, 12345000);
  s->Next();
  EXPECT_EQ(s->GetValue(1).D.Scaled, 70000);
  s->Next();
  EXPECT_TRUE(s->Eof());
  EXPECT_EQ(s->FileName(), "");
}

// Kinds and Texts run in parallel with one entry per expected data row, so their length also
// states the row count.
struct TTypeCase {
  const char* Name;
  const char* Csv;
  TzrFieldType Type;
  std::vector<TzrValueKind> Kinds;
  std::vector<const char*> Texts;
};

class CsvColumnType : public testing::TestWithParam<TTypeCase> {};

TEST_P(CsvColumnType, DetectedAndCellsConverted)
{
  auto s = TzrCsvDataSource::FromText("T", QString::fromUtf8(GetParam().Csv));
  ASSERT_EQ(s->FieldCount(), 1);
  EXPECT_EQ(s->GetField(0).FieldType, GetParam().Type);
  size_t i = 0;
  for (s->First(); !s->Eof(); s->Next(), ++i) {
    // Stops before indexing past the expectations when there are too many rows; the check after
    // the loop catches too few.
    ASSERT_LT(i, GetParam().Kinds.size());
    EXPECT_EQ(s->GetValue(0).Kind, GetParam().Kinds[i]) << i;
    EXPECT_EQ(s->GetValue(0).AsText(), QString::fromUtf8(GetParam().Texts[i])) << i;
  }
  EXPECT_EQ(i, GetParam().Kinds.size());
}

using K = TzrValueKind;
using F = TzrFieldType;

// A column's type and the kind of a cell can differ. "1.2.23" makes the column decimal, yet the
// cell can't be converted and stays a string; a blank between integers becomes null without
// spoiling the integer type. A lone point is a decimal point, so "1.234" prints as "1,234", unlike
// the grouped form with a comma behind it. In OnlyEmpty the quotes keep the last lines from
// counting as trailing blank lines, so two null rows remain.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvColumnType,
    testing::Values(
        TTypeCase{"IntegersWithEmpty", "n\n1\n2\n\n", F::zftInteger, {K::vkInt, K::vkInt}, {"1", "2"}},
        TTypeCase{"IntegersEmptyInside", "n\n1\n \n-3", F::zftInteger, {K::vkInt, K::vkNull, K::vkInt}, {"1", "", "-3"}},
        TTypeCase{"OnlyEmpty", "n\n\"\"\n\" \"", F::zftText, {K::vkNull, K::vkNull}, {"", ""}},
        TTypeCase{"IsoAndGermanDates", "d\n2023-03-15\n15.03.2023", F::zftDate, {K::vkDate, K::vkDate},
                  {"15.03.2023", "15.03.2023"}},
        TTypeCase{"ShortDottedIsDecimalButStaysText", "d\n1.2.23", F::zftDecimal, {K::vkString}, {"1.2.23"}},
        TTypeCase{"PointDecimalNotGrouped", "d\n1.234\n\"2,5\"", F::zftDecimal, {K::vkDecimal, K::vkDecimal},
                  {"1,234", "2,5"}},
        TTypeCase{"BooleansStayText", "b\ntrue\nfalse", F::zftText, {K::vkString, K::vkString}, {"true", "false"}},
        TTypeCase{"MixedIsText", "m\n1\nx", F::zftText, {K::vkString, K::vkString}, {"1", "x"}},
        TTypeCase{"BlanksKeptInText", "m\n  a b ", F::zftText, {K::vkString}, {"  a b "}}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(CsvSource, HeaderAndSplitting)
{
  // A comma, a semicolon and x: the semicolon wins and the comma is a name.
  auto s = TzrCsvDataSource::FromText("T", ",;x\n1;2");
  ASSERT_EQ(s->FieldCount(), 2);
  EXPECT_EQ(s->GetField(0).Name, ",");
  EXPECT_EQ(s->GetField(1).Name, "x");
  // An unnamed header cell gets a name from its one-based position, so the second column becomes
  // "Feld2".
  s = TzrCsvDataSource::FromText("T", "a,,b\n1,2,3");
  EXPECT_EQ(s->GetField(1).Name, "Feld2");
  s = TzrCsvDataSource::FromText("T", "a\tb\n1\t2");
  EXPECT_EQ(s->FieldCount(), 2);

  EXPECT_EQ(ZrSplitCsvLine("\"x;y\";z", u';'), (QStringList{"x;y", "z"}));
  EXPECT_EQ(ZrSplitCsvLine("\"a\"\"b\"", u';'), (QStringList{"a\"b"}));
  EXPECT_EQ(ZrSplitCsvLine("ab\"c;d\"e", u';'), (QStringList{"abc;de"}));  // a quote mid-cell
  // An unclosed quote runs to the end of the line and takes the separator with it, without an
  // error.
  EXPECT_EQ(ZrSplitCsvLine("\"open;end", u';'), (QStringList{"open;end"}));
  // An empty line still splits into one empty cell, which is why a blank line inside a two-column
  // file is reported as having 1 value.
  EXPECT_EQ(ZrSplitCsvLine("", u';'), (QStringList{""}));
  EXPECT_EQ(ZrSplitCsvLine("a;", u';'), (QStringList{"a", ""}));
}

TEST(CsvSource, ErrorsNameLineAndCounts)
{
  EXPECT_EQ(DataError([] { TzrCsvDataSource::FromText("T", " \r\n\n"); }), "CSV ohne Kopfzeile.");
  EXPECT_EQ(DataError([] { TzrCsvDataSource::FromText("T", "a;b\n1;2\n\n3;4"); }), "CSV Zeile 3: 1 Werte, erwartet 2.");
  EXPECT_EQ(DataError([] { TzrCsvDataSource::FromText("T", "a;b\n1;2;3"); }), "CSV Zeile 2: 3 Werte, erwartet 2.");
  // Trailing blank lines are no rows.
  EXPECT_EQ(TzrCsvDataSource::FromText("T", "a;b\n1;2\n\n \n\n")->RowCount(), 1);
  const QString missing = FvTestTempDir() + "/nichtda.csv";
  EXPECT_EQ(DataError([&] { TzrCsvDataSource::CreateFromFile("T", missing); }), "CSV-Datei nicht gefunden: " + missing);
}

TEST(CsvSource, FromFileKeepsTheName)
{
  const QString path = FvTestTempDir() + "/daten.csv";
  ASSERT_TRUE(FvTestWriteFile(path, "Stadt;Datum\nKöln;01.02.2024\n"));
  auto s = TzrCsvDataSource::CreateFromFile("Orte", path);
  EXPECT_EQ(s->GetName(), "Orte");
  EXPECT_EQ(s->FileName(), path);
  EXPECT_EQ(Texts(*s), (std::vector<std::vector<QString>>{{"Köln", "01.02.2024"}}));
}

// csv-spectrum's cases give their JSON records, except a quoted cell running over lines, which
// this format does not carry on: it is refused with the line's count.
TEST(CsvSource, CsvSpectrumOracle)
{
  const QString dir = FvTestNpmRoot() + "/csv-spectrum";
  if (!QFile::exists(dir + "/csvs")) FV_TEST_MISSING("npm csv-spectrum missing");
  const QStringList names = QDir(dir + "/csvs").entryList({"*.csv"}, QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 10);
  int compared = 0;
  for (const QString& name : names) {
    const QByteArray csv = FvTestReadFile(dir + "/csvs/" + name);
    const QJsonArray expected =
        QJsonDocument::fromJson(FvTestReadFile(dir + "/json/" + QString(name).replace(".csv", ".json"))).array();
    // The expected JSON decides which files must be refused: a line break inside any value means
    // the CSV has a quoted cell spanning lines.
    bool multiLine = false;
    for (const QJsonValue& record : expected)
      for (const QJsonValue& v : record.toObject()) multiLine = multiLine || v.toString().contains(u'\n');
    if (multiLine) {
      EXPECT_TRUE(DataError([&] { TzrCsvDataSource::FromText("T", QString::fromUtf8(csv)); }).startsWith("CSV Zeile "))
          << name.toStdString();
      continue;
    }
    auto s = TzrCsvDataSource::FromText("T", QString::fromUtf8(csv));
    const auto rows = Texts(*s);
    ASSERT_EQ(rows.size(), size_t(expected.size())) << name.toStdString();
    for (size_t r = 0; r < rows.size(); ++r) {
      const QJsonObject record = expected[qsizetype(r)].toObject();
      // Fields are looked up by name below, so the count must match first; otherwise extra record
      // fields would go unnoticed.
      ASSERT_EQ(s->FieldCount(), record.size()) << name.toStdString();
      for (int32_t f = 0; f < s->FieldCount(); ++f) {
        const QString field = s->GetField(f).Name;
        // Typed columns print in the report format; the oracle's text must read back the same.
        const QString want = record.value(field).toString();
        const QString got = rows[r][size_t(f)];
        // A number or date may be printed differently from its source text. The expected text is
        // therefore parsed with the detected column type and printed again, so both sides have the
        // same format.
        if (s->GetField(f).FieldType == TzrFieldType::zftText) EXPECT_EQ(got, want) << name.toStdString();
        else EXPECT_EQ(ZrParseCsvCell(want, s->GetField(f).FieldType).AsText(), got) << name.toStdString();
      }
    }
    ++compared;
  }
  // Guards against a run that passes because nearly all files took the refusal branch.
  EXPECT_GE(compared, 7);
}

TEST(CsvSource, HostileInputIsBoundedAndClear)
{
  // A million columns in one line.
  QString wide = "a";
  // Gives 1,000,001 header cells; the refusal already has to come from the header, as there are no
  // data rows.
  for (int i = 0; i < 1000000; ++i) wide += ",a";
  EXPECT_TRUE(DataError([&] { TzrCsvDataSource::FromText("T", wide); }).startsWith("CSV mit "));
  // A field of 100 MB is taken as one cell.
  const QString big = "x\n" + QString(100 << 20, u'z');
  auto s = TzrCsvDataSource::FromText("T", big);
  s->First();
  EXPECT_EQ(s->GetValue(0).S.size(), 100 << 20);
  // NUL bytes and invalid UTF-8 from a file are read, not fatal.
  const QString path = FvTestTempDir() + "/roh.csv";
  // The explicit length of 11 is needed because the literal contains a NUL, at which a plain C
  // string would end.
  ASSERT_TRUE(FvTestWriteFile(path, QByteArray("a;b\nx\0y;\xff\xfe\n", 11)));
  s = TzrCsvDataSource::CreateFromFile("T", path);
  s->First();
  EXPECT_EQ(s->GetValue(0).S, QString::fromUtf8("x\0y", 3));
  EXPECT_EQ(s->GetValue(1).S, QString::fromUtf8("\xff\xfe"));
  // A FIFO would block a plain read.
  const QString fifo = FvTestTempDir() + "/fifo.csv";
  // Nobody opens the writing end, so the reader has to refuse the file by its type instead of
  // waiting for data.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(DataError([&] { TzrCsvDataSource::CreateFromFile("T", fifo); }), "CSV-Datei nicht lesbar: " + fifo);
  // Too many cells in all.
  const QString tall = "a;b\n" + QString("1;2\n").repeated(int(kZrCsvMaxCells / 2 + 1));
  EXPECT_TRUE(DataError([&] { TzrCsvDataSource::FromText("T", tall); }).startsWith("CSV mit zu vielen Werten"));
}

TEST(MemorySource, RowsConvertToTheFieldTypes)
{
  TzrMemoryDataSource s("Liste");
  s.AddField("Nr", TzrFieldType::zftInteger)
      .AddField("Betrag", TzrFieldType::zftDecimal)
      .AddField("Text", TzrFieldType::zftText)
      .AddField("Tag", TzrFieldType::zftDate)
      .AddField("Ok", TzrFieldType::zftBoolean);
  // Conversion follows the declared field, not the type passed in: the text "12" becomes an
  // integer and the integer 7 becomes text. Dates are day numbers, with 2023-03-15 being 45000.
  s.AddRow({"12", 1.5, 7, "2023-03-15", "TRUE"});
  // TzrCurrency takes the already scaled value, so 25000 means 2.5. The fraction of 45000.5 is the
  // time of day and must survive in the date field.
  s.AddRow({nullptr, TzrCurrency{25000}, true, 45000.5, 0});
  s.AddRow({(const void*)nullptr, "3", QChar(u'x'), TzrCurrency{10000}, 2.0});
  ASSERT_EQ(s.RowCount(), 3);
  s.First();
  EXPECT_EQ(s.GetValue(0).Kind, TzrValueKind::vkInt);
  EXPECT_EQ(s.GetValue(0).I, 12);
  EXPECT_EQ(s.GetValue(1).D.Scaled, 15000);
  EXPECT_EQ(s.GetValue(2).S, "7");
  EXPECT_EQ(s.GetValue(3).Kind, TzrValueKind::vkDate);
  EXPECT_EQ(s.GetValue(3).T, 45000);
  EXPECT_TRUE(s.GetValue(4).B);
  s.Next();
  EXPECT_TRUE(s.GetValue(0).IsNull());  // a null pointer stays null even for an integer field
  EXPECT_EQ(s.GetValue(2).S, "Ja");
  EXPECT_EQ(s.GetValue(3).T, 45000.5);
  EXPECT_FALSE(s.GetValue(4).B);
  s.Next();
  EXPECT_TRUE(s.GetValue(0).IsNull());
  EXPECT_EQ(s.GetValue(1).D.Scaled, 30000);
  EXPECT_EQ(s.GetValue(3).Kind, TzrValueKind::vkDecimal);  // dates keep what is not a float or text
  s.Next();
  EXPECT_TRUE(s.Eof());
}

// Refused rows must not be added in part, so the row count is checked after all of them, and a
// valid row must still be accepted afterwards.
TEST(MemorySource, RefusalsLeaveTheSourceUnchanged)
{
  TzrMemoryDataSource s("Liste");
  s.AddField("Nr", TzrFieldType::zftInteger);
  int local = 0;
  QObject object;
  EXPECT_EQ(DataError([&] { s.AddRow({1, 2}); }), "Liste: 2 Werte für 1 Felder.");
  EXPECT_EQ(DataError([&] { s.AddValues({}); }), "Liste: 0 Werte für 1 Felder.");
  // Only a null pointer is accepted as a value, where it means null; the address of a real object
  // is refused.
  EXPECT_EQ(DataError([&] { s.AddRow({(const void*)&local}); }), "Zeiger als Wert nicht möglich.");
  EXPECT_EQ(DataError([&] { s.AddRow({&object}); }), "Nicht unterstützter Werttyp.");
  // A failed conversion raises a different exception from a wrong value count, so callers can't
  // rely on EzrDataError alone.
  EXPECT_THROW(s.AddRow({"x"}), EzrExpressionError);
  EXPECT_EQ(s.RowCount(), 0);
  EXPECT_TRUE(s.Eof());
  // With no current row even a valid field index is refused.
  EXPECT_THROW(s.GetValue(0), EzrDataError);
  EXPECT_THROW(s.GetField(1), EzrDataError);
  EXPECT_THROW(s.GetField(-1), EzrDataError);
  s.AddRow({5});
  s.First();
  EXPECT_THROW(s.GetValue(1), EzrDataError);
  EXPECT_THROW(s.GetValue(-1), EzrDataError);
  // The failed index checks leave the cursor on its row.
  EXPECT_EQ(s.GetValue(0).I, 5);
}

TEST(SqlParams, NamesSkipQuotesCommentsAndCasts)
{
  // Names are listed once, in order of first appearance, and are case-sensitive: ":id" occurs
  // twice but counts once, while ":Id" is a separate name.
  EXPECT_EQ(ZrSqlParamNames("select * from t where id = :id and x = ':no' and c::text = :Id or y = :id"),
            (QStringList{"id", "Id"}));
  // A line comment ends at the line break, so ":c" counts again. In "':'':h'" the doubled quote
  // does not close the string, so ":h" is still quoted text.
  EXPECT_EQ(ZrSqlParamNames("select :a -- :b\n, :c /* :d */ from \"x:e\" where :_f = :g1 and :äh = 1 and ':'':h'"),
            (QStringList{"a", "c", "_f", "g1", "äh"}));
  // A name must follow the colon directly and can't start with a digit, which rules out ":1", ":
  // y" and the final "a:". The cast after ":x" ends the name.
  EXPECT_EQ(ZrSqlParamNames(":x::int, :1, : y, a:"), (QStringList{"x"}));
  EXPECT_TRUE(ZrSqlParamNames("").isEmpty());
}

// python3-sqlparse finds the same placeholders.
TEST(SqlParams, AgreeWithSqlparse)
{
  const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  const TFvToolResult probe = FvTestRunTool(python, {"-c", "import sqlparse"});
  if (probe.ExitCode != 0) FV_TEST_MISSING("python3-sqlparse missing");
  const QStringList sqls{
      "select * from t where id = :id and x = ':no' and c::text = :Id or y = :id",
      "select :a -- :b\n, :c /* :d */ from \"x:e\" where :_f = :g1",
      "update t set a = :neu, b = 'it''s :kein' where k = :schluessel and k2 = :neu",
      "select a::int, :x from t where :y_1 > 0",
  };
  // Prints one JSON list per statement, even an empty one, so output lines pair with the inputs by
  // index. Repeated names are dropped in order of appearance to match ZrSqlParamNames. Only the
  // first parsed statement is read, so an entry in sqls must hold a single statement.
  const QString script = QStringLiteral(
      "import sqlparse, sys, json\n"
      "from sqlparse import tokens as T\n"
      "for s in json.load(sys.stdin):\n"
      "  out = []\n"
      "  for tok in sqlparse.parse(s)[0].flatten():\n"
      "    if tok.ttype in T.Name.Placeholder and tok.value.startswith(':'):\n"
      "      n = tok.value[1:]\n"
      "      if n not in out: out.append(n)\n"
      "  print(json.dumps(out))\n");
  const TFvToolResult r = FvTestRunTool(python, {"-c", script}, QJsonDocument(QJsonArray::fromStringList(sqls)).toJson());
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> lines = r.Stdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), sqls.size());
  for (qsizetype i = 0; i < sqls.size(); ++i) {
    QStringList theirs;
    for (const QJsonValue& v : QJsonDocument::fromJson(lines[i]).array()) theirs << v.toString();
    EXPECT_EQ(ZrSqlParamNames(sqls[i]), theirs) << sqls[i].toStdString();
  }
}

}  // namespace
