/*
 * Tests finding and registering the four brand font files and the font service that installs the
 * default font. Registration state and application font are global to the process, so the fixture
 * resets the state before and after each test and puts the saved font back. Folder builds a fresh
 * program directory for each call, holding as many of the files as a test needs.
 */
#include "controls/ribbon/ombRibbon.BrandFonts.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Stand-in faces: any TrueType files under the four brand names serve.
const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class RibbonBrandFontsTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(QFile::exists(kFace)) << "fonts-dejavu-core is a build dependency";
    FSaved = QGuiApplication::font();
    OmbRibbonResetBrandFontState();
  }
  void TearDown() override
  {
    QGuiApplication::setFont(FSaved);
    OmbRibbonResetBrandFontState();
    ClearTextCaches();
  }
  // Returns the program folder, not the subfolder with the files. AFiles may not exceed the number
  // of brand file names, since it indexes them unchecked. The counter matters because QFile::copy
  // does not overwrite an existing file.
  static QString Folder(int AFiles, bool ASubfolder)
  {
    QString dir = FvTestTempDir() + "/prog" + QString::number(++FCounter);
    const QString target = ASubfolder ? dir + "/Fonts/OmbrelSans" : dir;
    QDir().mkpath(target);
    for (int i = 0; i < AFiles; ++i) QFile::copy(kFace, target + "/" + OmbRibbonBrandFontFiles()[i]);
    return dir;
  }
  QFont FSaved;
  static inline int FCounter = 0;
};

TEST_F(RibbonBrandFontsTest, RegistersFromTheFontsSubfolder)
{
  const QString dir = Folder(4, true);
  // Blanks around the path are ignored.
  EXPECT_TRUE(OmbRibbonRegisterBrandFonts("  " + dir + "  "));
  EXPECT_EQ(OmbRibbonBrandFontDirectory(), QDir::cleanPath(dir + "/Fonts/OmbrelSans"));
  EXPECT_EQ(QGuiApplication::font().families().value(0), "Ombrel Sans");
  // Once registered, no folder is looked at again.
  EXPECT_TRUE(OmbRibbonRegisterBrandFonts("/nonexistent"));
  EXPECT_EQ(OmbRibbonBrandFontDirectory(), QDir::cleanPath(dir + "/Fonts/OmbrelSans"));
}

TEST_F(RibbonBrandFontsTest, RegistersFromTheProgramFolderItself)
{
  const QString dir = Folder(4, false);
  EXPECT_TRUE(OmbRibbonRegisterBrandFonts(dir));
  EXPECT_EQ(OmbRibbonBrandFontDirectory(), QDir::cleanPath(dir));
}

TEST_F(RibbonBrandFontsTest, ThreeFilesAreNotEnoughAndALaterCallTriesAgain)
{
  const QString dir = Folder(3, true);
  const QFont before = QGuiApplication::font();
  // A failed attempt still reports the folder but leaves the application font alone. It is not
  // remembered as final: adding the fourth file makes the same call succeed.
  EXPECT_FALSE(OmbRibbonRegisterBrandFonts(dir));
  EXPECT_EQ(OmbRibbonBrandFontDirectory(), QDir::cleanPath(dir));
  EXPECT_EQ(QGuiApplication::font(), before);
  QFile::copy(kFace, dir + "/Fonts/OmbrelSans/" + OmbRibbonBrandFontFiles()[3]);
  EXPECT_TRUE(OmbRibbonRegisterBrandFonts(dir));
}

TEST_F(RibbonBrandFontsTest, ServiceHandsOutItsSizeAndFamilies)
{
  TOmbrelFontService service(12);
  EXPECT_FLOAT_EQ(service.GetDefaultFontSize(), 12);
  EXPECT_TRUE(TOmbrelFontService::GetDefaultFontFamilyName().startsWith("Ombrel Sans, "));
  service.Install();
  // The service's size is in pixels at 96 dpi: 12 becomes 9 points, and 9 x 96 / 72 gives 12
  // again.
  EXPECT_NEAR(QGuiApplication::font().pointSizeF() * 96 / 72, 12, 1e-6);
}

}  // namespace
