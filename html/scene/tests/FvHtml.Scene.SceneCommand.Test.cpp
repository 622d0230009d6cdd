// The developer command "fvhtml scene": the whole dump parses (our reader and python's json.tool)
// with its top-level keys in order; --rects gives one line per item with the promised keys, the
// ids of the source elements and the items stacked in document order.
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

// Runs the built fvhtml binary as a separate process on a small page and reads what it prints. One
// test parses the full dump and compares its item count with the number of lines --rects gives;
// the other parses those lines one by one and finds the items by element id. Both write the page
// through WritePage first and require a zero exit code before they look at the output.
const char kPage[] =
    "<!doctype html><body style='margin:0'><h1 id='title'>Title</h1>"
    "<p id='para'>one two three four five six seven eight nine ten</p><hr id='rule'>"
    "<p>no id here</p></body>";

QString Tool() { return QStringLiteral(FV_BINARY_DIR "/fvhtml"); }

// Returns the path of the written page, or an empty string if writing failed, which callers must
// check before starting the tool.
QString WritePage()
{
  const QString Page = FvTestTempDir() + QStringLiteral("/scene.html");
  return FvTestWriteFile(Page, kPage) ? Page : QString();
}

TEST(SceneCommand, DumpParsesWithKeysInOrder)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  FV_REQUIRE_TOOL("python3");
  const QString Page = WritePage();
  ASSERT_FALSE(Page.isEmpty());
  const TFvToolResult R = FvTestRunTool(Tool(), {QStringLiteral("scene"), QStringLiteral("--width"), QStringLiteral("400"), Page});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  const TFvJsonValue V = FvJsonParse(R.Stdout);
  QStringList Keys;
  for (const TFvJsonMember& M : V.Members()) Keys << M.Key;
  // Comparing one joined string makes a missing, additional or moved key fail alike.
  EXPECT_EQ(Keys.join(u','), u"items,layoutKernelConstraintSpaces,layoutKernelFragments,layoutKernelBlockToFragment,"
                             u"layoutFragments,layoutObjects,fragmentTreeNodes,paintChunks,clipNodes,effectNodes,"
                             u"transformNodes,stackingContexts,textProbes,imageProbes");
  // The page has four blocks (heading, paragraph, rule, paragraph), hence at least four items and
  // four fragments.
  EXPECT_GE(V.Find(QStringLiteral("items"))->Count(), 4);
  EXPECT_GE(V.Find(QStringLiteral("layoutKernelFragments"))->Count(), 4);
  // With no file argument json.tool reads standard input, so the dump is piped in and judged by a
  // second parser.
  const TFvToolResult Py = FvTestRunTool(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")}, R.Stdout);
  EXPECT_EQ(Py.ExitCode, 0) << Py.Stderr.toStdString();

  const TFvToolResult Short =
      FvTestRunTool(Tool(), {QStringLiteral("scene"), QStringLiteral("--rects"), QStringLiteral("--width"), QStringLiteral("400"), Page});
  ASSERT_EQ(Short.ExitCode, 0) << Short.Stderr.toStdString();
  // Counting line ends works because the last line is terminated too; page and width must match
  // the first run for the counts to agree.
  EXPECT_EQ(Short.Stdout.count('\n'), V.Find(QStringLiteral("items"))->Count());
}

TEST(SceneCommand, RectsNameItemsByElementId)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const QString Page = WritePage();
  ASSERT_FALSE(Page.isEmpty());
  const TFvToolResult R =
      FvTestRunTool(Tool(), {QStringLiteral("scene"), QStringLiteral("--rects"), QStringLiteral("--width"), QStringLiteral("400"), Page});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  struct TRect {
    QString Kind;
    double X, Y, W, H;
  };
  std::map<std::string, TRect> ById;
  int Unnamed = 0;
  for (const QByteArray& Line : R.Stdout.split('\n')) {
    // The final line end leaves an empty piece after the split, which is not JSON.
    if (Line.isEmpty()) continue;
    const TFvJsonValue V = FvJsonParse(Line);
    QStringList Keys;
    for (const TFvJsonMember& M : V.Members()) Keys << M.Key;
    ASSERT_EQ(Keys.join(u','), u"kind,id,x,y,w,h") << Line.toStdString();
    const QString Id = V.Find(QStringLiteral("id"))->AsString();
    const TRect Rect{V.Find(QStringLiteral("kind"))->AsString(), V.Find(QStringLiteral("x"))->AsDouble(),
                     V.Find(QStringLiteral("y"))->AsDouble(), V.Find(QStringLiteral("w"))->AsDouble(),
                     V.Find(QStringLiteral("h"))->AsDouble()};
    if (Id.isEmpty()) ++Unnamed;
    else ById[Id.toStdString()] = Rect;
  }
  // Must precede the lookups below: operator[] on a missing id would insert an empty TRect instead
  // of failing clearly.
  ASSERT_TRUE(ById.count("title") && ById.count("para") && ById.count("rule")) << R.Stdout.toStdString();
  EXPECT_GE(Unnamed, 1);  // the last paragraph has no id
  EXPECT_EQ(ById["title"].Kind, u"text");
  EXPECT_EQ(ById["para"].Kind, u"text");
  EXPECT_EQ(ById["rule"].Kind, u"rule");
  // Stacked top to bottom without overlap, each with a size.
  EXPECT_GE(ById["para"].Y, ById["title"].Y + ById["title"].H);
  EXPECT_GE(ById["rule"].Y, ById["para"].Y + ById["para"].H);
  for (const char* Id : {"title", "para"}) {
    EXPECT_GT(ById[Id].W, 0) << Id;
    EXPECT_GT(ById[Id].H, 0) << Id;
  }
}

}  // namespace
