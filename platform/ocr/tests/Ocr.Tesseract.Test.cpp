// The Tesseract binding: language tags, image fitting, and refusing pixels that are no image.
#include "platform/ocr/FvOcr.Tesseract.h"

#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------------------------ languages

struct TTagCase {
  // Becomes part of the test name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* Name;
  const char* Tag;
  const char* Code;
};

class FvOcrTesseractCodeTest : public testing::TestWithParam<TTagCase> {};

TEST_P(FvOcrTesseractCodeTest, MapsTagsToCodes)
{
  // An unknown tag yields a null QString, which Qt treats as equal to the empty string from the
  // table.
  EXPECT_EQ(FvOcrTesseractCode(QString::fromUtf8(GetParam().Tag)), QString::fromUtf8(GetParam().Code));
}

// The rows cover the separate steps of the lookup: "FR-fr" the change of case, "zh-Hant-CN" a
// script that overrides the region, "sr" the pass without a script, and "nb-NO" one of several
// tags sharing a code.
INSTANTIATE_TEST_SUITE_P(
    Tags, FvOcrTesseractCodeTest,
    testing::Values(TTagCase{"german", "de", "deu"}, TTagCase{"germanRegion", "de-AT", "deu"},
                    TTagCase{"englishUnderscore", "en_US", "eng"}, TTagCase{"upperCase", "FR-fr", "fra"},
                    TTagCase{"chineseDefault", "zh-CN", "chi_sim"}, TTagCase{"chineseTaiwan", "zh-TW", "chi_tra"},
                    TTagCase{"chineseScript", "zh-Hant-CN", "chi_tra"}, TTagCase{"serbianLatin", "sr-Latn-RS", "srp_latn"},
                    TTagCase{"serbian", "sr", "srp"}, TTagCase{"bokmal", "nb-NO", "nor"},
                    TTagCase{"cLocale", "C", "eng"}, TTagCase{"unknown", "tlh", ""}, TTagCase{"empty", "", ""}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FvOcrLanguagesTest, InstalledLanguagesAsTags)
{
  // The checks up to the list of languages use fixed strings and the built-in table, so they hold
  // without Tesseract installed.
  EXPECT_EQ(FvOcrEngineName(), QStringLiteral("Tesseract-OCR"));
  EXPECT_EQ(FvOcrLanguageTag(QStringLiteral("chi_tra")), QStringLiteral("zh-Hant"));
  EXPECT_EQ(FvOcrLanguageTag(QStringLiteral("xyz")), QStringLiteral("xyz"));
  const QStringList tags = FvOcrLanguages();
  if (!tags.contains(QStringLiteral("en")) || !tags.contains(QStringLiteral("de")))
    FV_TEST_MISSING("tesseract-ocr-eng or tesseract-ocr-deu missing");
  EXPECT_TRUE(FvOcrAvailable());
  EXPECT_FALSE(tags.contains(QStringLiteral("osd")));
}

struct TFitCase {
  const char* Name;
  // Max is the limit for the longer side; 0 means none.
  int32_t W, H, Max, ExpectW, ExpectH;
};

class FvOcrFitSizeTest : public testing::TestWithParam<TFitCase> {};

TEST_P(FvOcrFitSizeTest, ShrinksTheLongerSideToTheMaximum)
{
  const TFitCase& c = GetParam();
  // Both start at 0, a value no row expects, so a size left unset would be noticed.
  int32_t w = 0, h = 0;
  FvOcrFitSize(c.W, c.H, c.Max, w, h);
  EXPECT_EQ(w, c.ExpectW);
  EXPECT_EQ(h, c.ExpectH);
}

// The landscape row shows the truncation: 3000 * 2600 / 4001 is 1949.5 and gives 1949. A side
// equal to the limit is left alone, as only a longer one is scaled.
INSTANTIATE_TEST_SUITE_P(Sizes, FvOcrFitSizeTest,
                         testing::Values(TFitCase{"portrait", 3000, 4000, 2600, 1950, 2600},
                                         TFitCase{"landscape", 4001, 3000, 2600, 2600, 1949},
                                         TFitCase{"equal", 2600, 1000, 2600, 2600, 1000},
                                         TFitCase{"noLimit", 9000, 9000, 0, 9000, 9000}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvOcrRecognizePixelsTest, RefusesTooFewPixels)
{
  // The engine is created before the buffer is checked, so without a language the exception would
  // carry a different message.
  if (!FvOcrAvailable()) FV_TEST_MISSING("no Tesseract language installed");
  // One byte short of the 400 that 10 x 10 pixels of 4 bytes need.
  const QByteArray pixels(4 * 10 * 10 - 1, char(0xFF));
  try {
    FvOcrRecognizePixels(pixels, 10, 10, QStringLiteral("en"));
    FAIL() << "a short buffer was recognised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tesseract-OCR: Erkennung fehlgeschlagen."));
  }
}

}  // namespace
