// CFF subsets of a CID-keyed face: the kept glyphs draw exactly as in the whole program, the
// others are empty, CIDs equal glyph ids, and the program shrinks.
#include "pdf/write/Folvane.CffSubset.h"

#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Path.h"
#include "pdf/text/Folvane.TrueType.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/write/tests/Write.TestUtil.h"

#include <gtest/gtest.h>

namespace {

bool SamePath(const TpdfPath& A, const TpdfPath& B)
{
  // Comparing the counts first keeps the loops within both paths. Points must match exactly, with
  // no tolerance, because subsetting has to leave the outlines unchanged.
  if (A.VerbCount != B.VerbCount || A.PointCount != B.PointCount) return false;
  for (int i = 0; i < A.VerbCount; ++i)
    if (A.Verbs[size_t(i)] != B.Verbs[size_t(i)]) return false;
  for (int i = 0; i < A.PointCount; ++i)
    if (!(A.Points[size_t(i)] == B.Points[size_t(i)])) return false;
  return true;
}

TEST(PdfCffSubsetTest, KeptGlyphsDrawAsInTheWholeProgram)
{
  TFvFontFace face;
  if (!FvSystemFonts().Find(QStringLiteral("Noto Sans CJK SC"), false, false, face)) {
    FV_TEST_MISSING("fonts-noto-cjk missing");
  }
  const auto font = TpdfTrueType::LoadFromFile(face.FileName, face.Index);
  const QByteArray cff = font->TableData(QStringLiteral("CFF "));
  std::vector<uint16_t> glyphs;
  // Latin, Han, kana and Hangul spread the glyphs over distant parts of the program. The list is
  // passed in text order, without sorting.
  for (char32_t c : std::u32string(U"Aa1你好世界，测试日本語のテキスト한국어")) glyphs.push_back(font->GlyphIndex(c));
  const QByteArray subset = PdfSubsetCff(cff, glyphs);
  ASSERT_FALSE(subset.isEmpty());
  EXPECT_LT(subset.size(), cff.size() / 10);

  TpdfCffProgram whole(cff), part(subset);
  ASSERT_TRUE(part.CIDKeyed());
  // The subset keeps the full glyph count and empties the dropped glyphs, so the glyph indexes in
  // encoded text need no renumbering.
  ASSERT_EQ(part.GlyphCount(), whole.GlyphCount());
  for (uint16_t g : glyphs) {
    // Glyph 0 would mean that the face lacks the character and that the comparison checks the
    // missing glyph instead.
    ASSERT_NE(g, 0);
    TpdfPath a, b;
    ASSERT_TRUE(whole.GlyphPath(g, a));
    ASSERT_TRUE(part.GlyphPath(g, b));
    EXPECT_FALSE(b.IsEmpty()) << g;
    EXPECT_TRUE(SamePath(a, b)) << "glyph " << g;
    EXPECT_EQ(part.Advance(g), whole.Advance(g));
    EXPECT_EQ(part.GidByCid(g), g);  // identity charset
  }
  TpdfPath dropped;
  // glyphs[3] belongs to 你; its neighbour is not expected among the requested glyphs. Only the
  // empty path counts, not the return value.
  part.GlyphPath(glyphs[3] + 1, dropped);
  EXPECT_TRUE(dropped.IsEmpty());
}

TEST(PdfCffSubsetTest, DamagedProgramsGiveNothingOrAReadableSubset)
{
  TFvFontFace face;
  if (!FvSystemFonts().Find(QStringLiteral("Noto Sans CJK SC"), false, false, face)) FV_TEST_MISSING("fonts-noto-cjk missing");
  const QByteArray cff = TpdfTrueType::LoadFromFile(face.FileName, face.Index)->TableData(QStringLiteral("CFF "));
  const std::vector<uint16_t> glyphs{1, 2, 500, 20000};
  std::vector<QByteArray> inputs;
  // Cuts through the headers, the dictionaries and the charstrings.
  for (qsizetype cut : {4, 10, 40, 100, 300, 1000, 5000, 50000, 500000, 5000000}) inputs.push_back(cff.left(cut));
  // Single bytes changed in the headers and dictionaries.
  for (int i = 0; i < 48; ++i) {
    QByteArray bad = cff;
    // 37 and 400 share no factor, so the 48 positions differ; i = 11 gives 407 % 400 = 7. The mask
    // runs from 0x55 to 0x84 and is never zero, so each copy really changes.
    bad[(i * 37) % 400] = char(bad[(i * 37) % 400] ^ (0x55 + i));
    inputs.push_back(bad);
  }
  for (const QByteArray& in : inputs) {
    // No particular result is expected: an empty answer is fine, and anything else must open and
    // draw without throwing or crashing.
    const QByteArray subset = PdfSubsetCff(in, glyphs);
    if (subset.isEmpty()) continue;
    TpdfCffProgram program(subset);
    TpdfPath path;
    for (uint16_t g : glyphs)
      if (g < program.GlyphCount()) program.GlyphPath(g, path);
  }
}

TEST(PdfCffSubsetTest, NameKeyedOrDamagedProgramsAreLeftToTheCaller)
{
  EXPECT_TRUE(PdfSubsetCff(QByteArray(), {1}).isEmpty());
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  EXPECT_TRUE(PdfSubsetCff(QByteArray("\x01\x00\x04\x04\x00\x00", 6), {1}).isEmpty());
  TFvFontFace face;
  // The URW fonts are name-keyed CFF.
  if (!FvSystemFonts().Find(QStringLiteral("Nimbus Sans"), false, false, face) || !face.FileName.endsWith(QStringLiteral(".otf")))
    FV_TEST_MISSING("fonts-urw-base35 (name-keyed OpenType) missing");
  const auto font = TpdfTrueType::LoadFromFile(face.FileName, face.Index);
  // An empty result tells the font writer to embed the whole face instead.
  EXPECT_TRUE(PdfSubsetCff(font->TableData(QStringLiteral("CFF ")), {1, 2}).isEmpty());
}

}  // namespace
