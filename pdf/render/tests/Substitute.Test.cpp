// Installed substitutes for fonts a file does not embed: the family a font is looked up by,
// sharing of loaded faces, and the width fitting of substituted glyphs.

#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/render/tests/RenderFixture.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.FontProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct TNameCase {
  const char* Name;
  const char* BaseFont;  // empty: no BaseFont entry
  // Descriptor flag bits as PDF defines them: 1 fixed pitch, 2 serif, 4 symbolic, 32 nonsymbolic.
  // So 33 is a nonsymbolic fixed pitch font and 34 a nonsymbolic serif one.
  int Flags;
  const char* Expected;
};

class RenderSubstituteName : public testing::TestWithParam<TNameCase> {};

TEST_P(RenderSubstituteName, FamilyLookedUp)
{
  TTestPdf pdf;
  // An empty name leaves the whole entry out of the dictionary, which is a different input from a
  // BaseFont with an empty value.
  const QByteArray base = GetParam().BaseFont[0] ? QByteArray("/BaseFont /") + GetParam().BaseFont : QByteArray();
  const int32_t desc = pdf.Add("<< /Type /FontDescriptor /Flags " + QByteArray::number(GetParam().Flags) + " >>");
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /TrueType " + base + " /FontDescriptor " +
                               QByteArray::number(desc) + " 0 R >>");
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfFontCache cache(doc.get());
  TpdfFont* f = cache.Get(PdfResolveDict(*doc, doc->GetObject(font)));
  ASSERT_NE(f, nullptr);
  // The lookup name comes from the font alone. No system font index is set up here, so these cases
  // hold whatever fonts the machine has.
  EXPECT_EQ(TpdfRenderer::SubstituteName(f).toStdString(), std::string(GetParam().Expected));
}

// The cases pin which rule wins. A hyphen cuts the name only before style words: Verdana-BoldMT
// becomes Verdana, but MS-Mincho stays whole. The serif flag sends Georgia to Times New Roman,
// while a name starting with Arial stays Helvetica despite the same flag, and fixed pitch
// overrides the family Consolas.
const TNameCase kNameCases[] = {
    {"Standard14Sans", "Helvetica-Oblique", 32, "Helvetica"},
    {"Standard14Times", "Times-Bold", 32, "Times New Roman"},
    {"Standard14Courier", "Courier", 32, "Courier New"},
    {"SymbolKeepsItsName", "Symbol", 4, "Symbol"},
    {"DingbatsKeepItsName", "ZapfDingbats", 4, "ZapfDingbats"},
    {"SubsetPrefixAndStyle", "ABCDEF+Verdana-BoldMT", 32, "Verdana"},
    {"HyphenInFamilyKept", "MS-Mincho", 4, "MS-Mincho"},
    {"SubsetHyphenInFamilyKept", "QWERTY+MS-PGothic", 4, "MS-PGothic"},
    {"ArialAliasIsStandard", "Arial-BoldMT", 32, "Helvetica"},
    {"TrailingMT", "CenturyGothicMT", 32, "CenturyGothic"},
    {"CommaStyle", "Verdana,BoldItalic", 32, "Verdana"},
    {"SerifFlag", "ABCDEF+Georgia", 34, "Times New Roman"},
    {"ArialWithSerifFlagStaysSans", "ABCDEF+ArialNarrow", 34, "Helvetica"},
    {"FixedPitchWins", "Consolas-Bold", 33, "Courier New"},
    {"StyleWordsCombined", "Calibri-SemiBoldItalic", 32, "Calibri"},
    {"NoBaseFont", "", 32, "Helvetica"},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderSubstituteName, testing::ValuesIn(kNameCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class RenderSubstitute : public testing::Test {
protected:
  void SetUp() override
  {
    // The index gets a directory of its own holding links to just these four files. The faces
    // expected below depend on that closed set: adding another sans face here could change what
    // Helvetica resolves to.
    FDir = FvTestTempDir() + "/subst";
    QDir().mkpath(FDir);
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
      if (!QFile::exists(file)) FV_TEST_MISSING(file << " is not installed");
      QFile::link(file, FDir + u'/' + QFileInfo(file).fileName());
    }
    FIndex = std::make_unique<TFvSystemFonts>(QStringList{FDir});
  }

  QString FDir;
  // Tests hand this to a renderer as a bare pointer. As a fixture member it outlives the renderer,
  // which is local to the test body.
  std::unique_ptr<TFvSystemFonts> FIndex;
};

TEST_F(RenderSubstitute, FacesChosenLoadedOnceAndWarned)
{
  TTestPdf pdf;
  const int32_t helv = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int32_t helv2 = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int32_t times = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
  const int32_t courier = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const int32_t symbol = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  renderer.SetSystemFonts(FIndex.get());
  // Fonts come from the renderer's own cache, so the pointers passed to FontProgram and
  // UsesSubstitute belong to the same renderer.
  auto font = [&](int32_t N) { return renderer.Fonts().Get(PdfResolveDict(*doc, doc->GetObject(N))); };
  auto file = [&](int32_t N) {
    // A null program or one of another type gives an empty string, so a wrong choice shows up as a
    // failed comparison instead of a crash.
    auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(renderer.FontProgram(font(N)));
    return tt ? tt->Font()->PostScriptName() : QString();
  };
  EXPECT_EQ(file(helv), "DejaVuSans");
  EXPECT_EQ(file(times), "LiberationSerif-Bold");
  EXPECT_EQ(file(courier), "LiberationMono");
  EXPECT_EQ(file(symbol), "DejaVuSans");
  EXPECT_TRUE(renderer.UsesSubstitute(font(helv)));
  // Two fonts on one face share the loaded program.
  EXPECT_EQ(renderer.FontProgram(font(helv)), renderer.FontProgram(font(helv2)));
  // These compare addresses, not names: a second copy of the same face would pass the name checks
  // above and fail here.
  EXPECT_EQ(renderer.FontProgram(font(helv)), renderer.FontProgram(font(symbol)));
  // The faces were asked for in the order Helvetica, Times-Bold, Courier, but the warnings are
  // expected sorted by font name. Helvetica is listed once although two dictionaries use it, and
  // Symbol draws no warning even though it is substituted too.
  EXPECT_EQ(renderer.Warnings(),
            QStringList({"Schrift \"Courier\" nicht eingebettet: Ersatz Liberation Mono.",
                         "Schrift \"Helvetica\" nicht eingebettet: Ersatz DejaVu Sans.",
                         "Schrift \"Times-Bold\" nicht eingebettet: Ersatz Liberation Serif."}));
}

struct TBase14Case {
  const char* Name;
  const char* BaseFont;
  const char* Expected;  // PostScript name of the face drawn
};

class RenderSubstituteBase14 : public testing::TestWithParam<TBase14Case> {};

// With both the URW faces and the metric twins installed, the standard 14 take the URW face (as
// poppler, MuPDF and Ghostscript do) and the Office names their twin.
TEST_P(RenderSubstituteBase14, FaceChosen)
{
  const QString dir = FvTestTempDir() + "/base14";
  QDir().mkpath(dir);
  for (const char* file : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf"}) {
    if (!QFile::exists(file)) FV_TEST_MISSING(file << " is not installed");
    QFile::link(file, dir + u'/' + QFileInfo(file).fileName());
  }
  // Declared before the renderer that keeps a pointer to it, so it is destroyed after the
  // renderer.
  TFvSystemFonts index(QStringList{dir});
  TTestPdf pdf;
  const int32_t font =
      pdf.Add(QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") + GetParam().BaseFont + " >>");
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  renderer.SetSystemFonts(&index);
  // The cast has to succeed for the .otf faces as well as the .ttf ones, since either kind can be
  // the expected result.
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(
      renderer.FontProgram(renderer.Fonts().Get(PdfResolveDict(*doc, doc->GetObject(font)))));
  ASSERT_NE(tt, nullptr);
  EXPECT_EQ(tt->Font()->PostScriptName().toStdString(), std::string(GetParam().Expected));
}

// Arial and Helvetica share the lookup name Helvetica, yet they must end at different faces here,
// so the choice cannot rest on that name alone. Only one style per family is linked, which is why
// Helvetica-Oblique expects the regular face.
const TBase14Case kBase14Cases[] = {
    {"Helvetica", "Helvetica", "NimbusSans-Regular"},
    {"HelveticaSubset", "ABCDEF+Helvetica-Oblique", "NimbusSans-Regular"},
    {"TimesBold", "Times-Bold", "NimbusRoman-Bold"},
    {"Courier", "Courier", "NimbusMonoPS-Regular"},
    {"ArialKeepsItsTwin", "Arial", "LiberationSans"},
    {"TimesNewRomanKeepsItsTwin", "TimesNewRoman,Bold", "LiberationSerif-Bold"},
    {"CourierNewKeepsItsTwin", "CourierNewPSMT", "LiberationMono"},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderSubstituteBase14, testing::ValuesIn(kBase14Cases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(RenderSubstitute, GlyphsByUnicodeFittedToThePdfWidth)
{
  TTestPdf pdf;
  const int32_t helv = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int32_t symbol = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  renderer.SetSystemFonts(FIndex.get());
  TpdfFont* f = renderer.Fonts().Get(PdfResolveDict(*doc, doc->GetObject(helv)));
  TpdfFontProgram* prog = renderer.FontProgram(f);
  ASSERT_NE(prog, nullptr);
  TpdfPath path;
  TpdfMatrix natural, m;
  ASSERT_TRUE(renderer.GlyphOutline(f, 'A', 0, path, natural));  // width 0: the face's own
  const int gid = renderer.GlyphId(f, 'A');
  // The face's own advance in thousandths of the text unit, the scale PDF widths use: an advance
  // that natural.A scales to 0.6 gives 600. Passing multiples of it makes the expected stretch
  // independent of the font's real metrics.
  const double advance = prog->Advance(gid) * natural.A * 1000;
  ASSERT_TRUE(renderer.GlyphOutline(f, 'A', advance * 2, path, m));
  // Widening is capped: a PDF width of twice the advance stretches the glyph by 1.5, not 2.
  // Narrowing to 0.8 below is applied in full.
  EXPECT_NEAR(m.A / natural.A, 1.5, 1e-12);
  ASSERT_TRUE(renderer.GlyphOutline(f, 'A', advance * 0.8, path, m));
  EXPECT_NEAR(m.A / natural.A, 0.8, 1e-12);
  // Fitting changes the horizontal scale only, so the height must match exactly, without a
  // tolerance.
  EXPECT_EQ(m.D, natural.D);
  // A code without Unicode text has no substituted glyph.
  EXPECT_FALSE(renderer.GlyphOutline(f, 0x01, 500, path, m));
  // Symbol codes reach the symbol glyphs through their Unicode text.
  TpdfFont* s = renderer.Fonts().Get(PdfResolveDict(*doc, doc->GetObject(symbol)));
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(renderer.FontProgram(s));
  ASSERT_NE(tt, nullptr);
  // In the Symbol encoding the code for 'a' means Greek alpha, U+03B1. Looking the code up
  // directly would find the Latin letter in the substitute face.
  EXPECT_EQ(renderer.GlyphId(s, 'a'), int(tt->Font()->GlyphIndex(0x03B1)));
}

TEST_F(RenderSubstitute, CidFontOfAJapaneseCollectionGetsACjkFace)
{
  TTestPdf pdf;
  const int32_t desc = pdf.Add("<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 >>");
  // The descriptor's flags claim neither serif nor fixed pitch, so the Japan1 ordering is what
  // marks this font as Japanese.
  const int32_t cid = pdf.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo "
                              "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor " +
                              QByteArray::number(desc) + " 0 R >>");
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-H "
                               "/DescendantFonts [" + QByteArray::number(cid) + " 0 R] >>");
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfRenderer renderer(doc.get());
  renderer.SetSystemFonts(FIndex.get());
  TpdfFont* f = renderer.Fonts().Get(PdfResolveDict(*doc, doc->GetObject(font)));
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(renderer.FontProgram(f));
  ASSERT_NE(tt, nullptr);
  // Not a Latin fallback, which has no glyphs for the text.
  EXPECT_EQ(tt->Font()->PostScriptName(), "NotoSansCJKjp-Regular");
  // The linked .ttc holds several regional faces, so the check must name the Japanese one; finding
  // the right file is not enough.
  EXPECT_EQ(renderer.Warnings(), QStringList{"Schrift \"MS-Mincho\" nicht eingebettet: Ersatz Noto Sans CJK JP."});
}

}  // namespace
