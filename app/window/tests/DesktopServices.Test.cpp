// The window's use of the desktop services: font aliases, reading aloud and scanning.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.LinuxFonts.h"
#include "app/window/FolvaneApp.Main.h"
#include "platform/testing/FvTestUtil.h"

#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>

// Once the window exists, every alias draws with the face fc-match names for it.
TEST(WindowDesktopServices, FontAliasesDrawWithTheFaceOfFcMatch)
{
  if (!FvTestHaveTool("fc-match")) FV_TEST_MISSING("fc-match missing");
  TfvMainForm form;
  EXPECT_GT(FvLinuxFontAliasCount(), 0);
  for (const QString& alias : FvLinuxFontAliasNames()) {
    const TFvToolResult fc = FvTestRunTool("fc-match", {"-f", "%{family}", alias});
    ASSERT_EQ(fc.ExitCode, 0);
    // fc-match lists every spelling of the family; Qt reports one of them.
    const QStringList spellings = QString::fromUtf8(fc.Stdout).split(u',');
    // Qt names the foundry ("Nimbus Sans [urw]") where two provide the family.
    const QString drawn = QFontInfo(QFont(alias)).family().section(QStringLiteral(" ["), 0, 0);
    EXPECT_TRUE(spellings.contains(drawn)) << alias.toStdString() << ": Qt " << drawn.toStdString() << ", fc-match "
                                           << fc.Stdout.toStdString();
  }
}
