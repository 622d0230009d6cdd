// The developer command `fvhtml style`: one JSON object a line per element in document order,
// with "tag", "id" and the computed values as getComputedStyle writes them.
#include "html/css/FvHtml.CssComputed.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(StyleCommand, PrintsOneJsonObjectPerElementInDocumentOrder)
{
  const QString tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(tool)) FV_TEST_MISSING("fvhtml not built");
  const QString page = FvTestTempDir() + QStringLiteral("/style.html");
  // The second id holds an encoded quote, so the output must escape it for JSON. The markup has no
  // html or head tag, yet both elements are expected in the output.
  ASSERT_TRUE(FvTestWriteFile(page, "<!doctype html><style>@media (max-width: 400px) { #n { font-size: 10px } }</style>"
                                    "<body style='margin:0'><p id=a style='color: rgb(1, 2, 3); padding: 2px 3px'>x<span>\"q\"</span></p>"
                                    "<div id='d&quot;1' style='background-color: rgba(0, 0, 255, 0.5); border: 1px solid'><b id=n>y</b></div>"));
  // id, tag, and a few values: the media rule holds at 320 px only.
  struct TLine {
    const char* Tag;
    const char* Id;
    const char* Property;
    const char* At320;
    const char* At800;
  };
  // Rows stand in document order, and their number is also the number of lines expected. The rule
  // for #n holds up to 400 px, so the b element is 10px at 320 and falls back to 16px at 800. The
  // span shows 0px because padding is not inherited from its paragraph.
  const TLine expected[] = {{"html", "", "display", "block", "block"},
                            {"head", "", "display", "none", "none"},
                            {"style", "", "display", "none", "none"},
                            {"body", "", "margin-top", "0px", "0px"},
                            {"p", "a", "color", "rgb(1, 2, 3)", "rgb(1, 2, 3)"},
                            {"span", "", "padding-left", "0px", "0px"},
                            {"div", "d\"1", "background-color", "rgba(0, 0, 255, 0.5)", "rgba(0, 0, 255, 0.5)"},
                            {"b", "n", "font-size", "10px", "16px"}};
  const QStringList properties = HtmlComputedStyleProperties();
  for (const int width : {320, 800}) {
    const TFvToolResult run = FvTestRunTool(tool, {QStringLiteral("style"), QStringLiteral("--width"), QString::number(width), page});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr.toStdString();
    // Trimmed first, since a final newline would split off an empty ninth line.
    const QList<QByteArray> lines = run.Stdout.trimmed().split('\n');
    // Must stop the test on a mismatch, because the loop below uses the line's number as an index
    // into the expected rows.
    ASSERT_EQ(lines.size(), qsizetype(std::size(expected))) << run.Stdout.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QJsonParseError error;
      // Unreadable JSON gives an empty object and sets the error, which is checked before any
      // value is looked at.
      const QJsonObject o = QJsonDocument::fromJson(lines[i], &error).object();
      ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
      const TLine& e = expected[i];
      EXPECT_EQ(o.value("tag").toString().toStdString(), e.Tag) << i;
      EXPECT_EQ(o.value("id").toString().toStdString(), e.Id) << i;
      // The 2 are "tag" and "id". Together with the check below that each listed property is a
      // string, this leaves no room for extra keys.
      EXPECT_EQ(o.size(), 2 + properties.size()) << lines[i].toStdString();
      for (const QString& p : properties) EXPECT_TRUE(o.value(p).isString()) << e.Tag << " " << p.toStdString();
      EXPECT_EQ(o.value(e.Property).toString().toStdString(), width == 320 ? e.At320 : e.At800) << e.Tag << " at " << width;
    }
  }
  // No width, or one that is no positive number: the usage, exit code 2.
  for (const QStringList& args : {QStringList{"style", page}, QStringList{"style", "--width", "0", page}, QStringList{"style", "--width", "x", page}})
    EXPECT_EQ(FvTestRunTool(tool, args).ExitCode, 2) << args.join(u' ').toStdString();
  // The arguments are valid here but the page does not exist, which has an exit code of its own,
  // apart from the 2 for wrong usage.
  EXPECT_EQ(FvTestRunTool(tool, {"style", "--width", "800", page + ".missing"}).ExitCode, 1);
}

}  // namespace
