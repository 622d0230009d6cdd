/*
 * Compares FvOsFontMatchFamily with the output of fc-match for installed, substituted and unknown
 * family names.
 */
#include "platform/os/FvOs.Fonts.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

// The same answer as fc-match, the tool every user would ask.
TEST(FvOsFonts, MatchesLikeFcMatch)
{
  if (!FvTestHaveTool("fc-match")) FV_TEST_MISSING("fc-match missing");
  for (const char* family : {"Arial", "Times New Roman", "Courier New", "Calibri", "DejaVu Sans", "Gibt Es Nicht"}) {
    // The index [0] prints just the font's first family name, without its further names.
    const TFvToolResult fc = FvTestRunTool("fc-match", {"-f", "%{family[0]}", family});
    ASSERT_EQ(fc.ExitCode, 0) << family;
    EXPECT_EQ(FvOsFontMatchFamily(family), QString::fromUtf8(fc.Stdout)) << family;
  }
  EXPECT_EQ(FvOsFontMatchFamily(""), "");
}
