// Lists inside table cells, through "fvhtml dump": where each item's text starts. The figures are
// Chromium's: chromium --headless --dump-dom of the same page (Liberation Sans, 800 px) with a
// script writing each item's getBoundingClientRect into the DOM.
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

QString Tool() { return QStringLiteral(FV_BINARY_DIR "/fvhtml"); }

struct TSpot {
  const char* Word;
  double X, Y;
};

struct TCase {
  const char* Name;
  const char* Page;
  std::vector<TSpot> Chromium;
};

const TCase kCases[] = {
    // The python docs' general index: its lists' indents and line heights come from rules
    // through the table and the page body, which the cell's own document does not hold.
    {"IndexListsKeepTheirAncestorsRules",
     "<!doctype html><html><head><style>body{margin:0;font:16px 'Liberation Sans'}div.body li{line-height:1.4}"
     "div.body ul{padding-inline-start:16px}table.ix ul{margin-top:0;margin-bottom:0;list-style-type:none}"
     "table.ix > tbody > tr > td > ul{padding-left:0}</style></head><body><div class=body><table class=ix "
     "style=\"width:100%\"><tr><td style=\"width:50%\"><ul><li>alpha<ul><li>beta</li></ul></li><li>gamma</li></ul></td>"
     "<td><ul><li>delta</li></ul></td></tr></table></div></body></html>",
     {{"alpha", 3, 3}, {"beta", 19, 25.39}, {"gamma", 3, 47.78}, {"delta", 402, 25.39}}},
    // Lists without margins keep their padding and hang their markers outside the items.
    {"ListsWithoutMarginsKeepTheirIndent",
     "<!doctype html><html><head><style>body{margin:0;font:16px 'Liberation Sans'}ul{margin:0}</style></head><body>"
     "<table><tr><td><ul><li>alpha<ul><li>beta</li></ul></li></ul></td></tr></table></body></html>",
     {{"alpha", 43, 3}, {"beta", 83, 21}}},
};

// The first text fragment of each word, at any depth of the dump's items.
std::map<QString, std::pair<double, double>> WordSpots(const QString& APage)
{
  const TFvToolResult R = FvTestRunTool(Tool(), {QStringLiteral("dump"), QStringLiteral("--width"), QStringLiteral("800"), APage});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  std::map<QString, std::pair<double, double>> out;
  std::vector<const TFvJsonValue*> stack;
  const TFvJsonValue root = FvJsonParse(R.Stdout);
  stack.push_back(&root);
  while (!stack.empty()) {
    const TFvJsonValue* V = stack.back();
    stack.pop_back();
    if (V->IsObject()) {
      const TFvJsonValue* Text = V->Find(QStringLiteral("text"));
      const TFvJsonValue* Rect = V->Find(QStringLiteral("rect"));
      if (Text && Rect && Rect->IsObject() && !Text->AsString().trimmed().isEmpty() && !out.count(Text->AsString()))
        out[Text->AsString()] = {Rect->Find(QStringLiteral("left"))->AsDouble(), Rect->Find(QStringLiteral("top"))->AsDouble()};
      for (auto It = V->Members().rbegin(); It != V->Members().rend(); ++It) stack.push_back(&It->Value);
    } else if (V->IsArray()) {
      for (int I = V->Count() - 1; I >= 0; --I) stack.push_back(&V->At(I));
    }
  }
  return out;
}

class SceneCellListsTest : public ::testing::TestWithParam<TCase> {};

TEST_P(SceneCellListsTest, ItemsStartWhereChromiumStartsThem)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const TCase& C = GetParam();
  const QString Page = FvTestTempDir() + QStringLiteral("/cell-lists-%1.html").arg(QString::fromLatin1(C.Name));
  ASSERT_TRUE(FvTestWriteFile(Page, C.Page));
  const auto Ours = WordSpots(Page);
  for (const TSpot& S : C.Chromium) {
    SCOPED_TRACE(S.Word);
    const auto It = Ours.find(QString::fromLatin1(S.Word));
    ASSERT_NE(It, Ours.end()) << "no fragment of that word";
    EXPECT_NEAR(It->second.first, S.X, 0.5);
    EXPECT_NEAR(It->second.second, S.Y, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(SceneCellLists, SceneCellListsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
