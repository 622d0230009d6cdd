#include "app/shell/FolvaneApp.LinuxFonts.h"

#include "platform/testing/FvTestUtil.h"

#include <QFont>
#include <gtest/gtest.h>

// Each registered alias leads first to the face fc-match names for it; the Debian faces that
// stand in for Arial, Times New Roman, Courier New and Calibri are installed, so some are.
TEST(FvLinuxFonts, AliasesLeadToTheFaceOfFcMatch)
{
  if (!FvTestHaveTool("fc-match")) FV_TEST_MISSING("fc-match missing");
  FvRegisterLinuxFontAliases();
  const int32_t count = FvLinuxFontAliasCount();
  EXPECT_GT(count, 0);
  int32_t seen = 0;
  for (const QString& alias : FvLinuxFontAliasNames()) {
    const QStringList substitutes = QFont::substitutes(alias);
    const TFvToolResult fc = FvTestRunTool("fc-match", {"-f", "%{family[0]}", alias});
    ASSERT_EQ(fc.ExitCode, 0);
    const QString face = QString::fromUtf8(fc.Stdout);
    if (face.compare(alias, Qt::CaseInsensitive) == 0) continue;
    ++seen;
    ASSERT_FALSE(substitutes.isEmpty()) << alias.toStdString();
    // Qt keeps substitutes in lower case.
    EXPECT_EQ(substitutes.first(), face.toLower()) << alias.toStdString();
  }
  EXPECT_EQ(seen, count);
  FvRegisterLinuxFontAliases();  // once only
  EXPECT_EQ(FvLinuxFontAliasCount(), count);
}
