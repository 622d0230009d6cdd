// The developer command "fvhtml lines": every text block's tokens as JSON lines with the
// fields the command promises, lines numbered within their block, words in reading order.
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(SceneLinesCommand, PrintsTokensAsJsonLines)
{
  const QString Tool = QStringLiteral(FV_BINARY_DIR "/fvhtml");
  if (!QFile::exists(Tool)) FV_TEST_MISSING("fvhtml not built");
  const QString Page = FvTestTempDir() + QStringLiteral("/lines.html");
  ASSERT_TRUE(FvTestWriteFile(Page, "<!doctype html><body style='margin:0'><p>one two three four five six seven eight</p>"
                                    "<p dir='rtl'>\xd7\x90\xd7\x91 \xd7\x92\xd7\x93</p></body>"));
  const TFvToolResult R = FvTestRunTool(Tool, {QStringLiteral("lines"), QStringLiteral("--width"), QStringLiteral("120"), Page});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  QStringList Words;
  int MaxLine = 0, RtlLevel = -1;
  for (const QByteArray& Line : R.Stdout.split('\n')) {
    if (Line.isEmpty()) continue;
    const TFvJsonValue V = FvJsonParse(Line);
    QStringList Keys;
    for (const TFvJsonMember& M : V.Members()) Keys << M.Key;
    ASSERT_EQ(Keys.join(u','), u"block,line,text,x,y,w,h,level") << Line.toStdString();
    const QString Text = V.Find(QStringLiteral("text"))->AsString();
    if (Text.trimmed().isEmpty()) continue;
    Words << Text;
    if (V.Find(QStringLiteral("block"))->AsDouble() == 0) MaxLine = std::max(MaxLine, int(V.Find(QStringLiteral("line"))->AsDouble()));
    if (Text == QString::fromUtf8("\xd7\x90\xd7\x91")) RtlLevel = int(V.Find(QStringLiteral("level"))->AsDouble());
  }
  EXPECT_EQ(Words.mid(0, 8).join(u' '), u"one two three four five six seven eight");
  EXPECT_GE(MaxLine, 2);  // 120 px hold about three of these words
  EXPECT_EQ(RtlLevel, 1);
}
