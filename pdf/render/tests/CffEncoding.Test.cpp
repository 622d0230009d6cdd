// Fonts that carry their own encoding inside a CFF program: Ghostscript rewrites embedded
// Type 1 fonts (math and symbol fonts) as CFF and leaves the encoding in the program. Text
// extraction and glyph selection must read it there.

#include "pdf/render/tests/RenderFixture.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/Folvane.Text.h"

#include <gtest/gtest.h>

namespace {

const QString kSymbolT1 = QStringLiteral("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");

// A page that shows Greek and mathematical symbols through an embedded Type 1 symbol font
// without an Encoding entry: the codes mean what the program's own encoding says.
QByteArray SymbolPdf()
{
  const QByteArray program = FvTestReadFile(kSymbolT1);
  if (program.isEmpty()) return {};
  const qsizetype clearEnd = program.indexOf("eexec") + 6;
  const qsizetype trailer = program.indexOf(QByteArray(64, '0'), clearEnd);
  TTestPdf pdf;
  const int32_t file = pdf.AddStream("/Length1 " + QByteArray::number(clearEnd) + " /Length2 " +
                                         QByteArray::number(trailer - clearEnd) + " /Length3 " +
                                         QByteArray::number(program.size() - trailer),
                                     program);
  const int32_t desc = pdf.Add("<< /Type /FontDescriptor /FontName /StandardSymbolsPS /Flags 4 "
                               "/FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 "
                               "/CapHeight 673 /StemV 85 /FontFile " + QByteArray::number(file) + " 0 R >>");
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /StandardSymbolsPS /FirstChar 32 "
                               "/LastChar 255 /Widths [" + QByteArray(" 600").repeated(224) + "] /FontDescriptor " +
                               QByteArray::number(desc) + " 0 R >>");
  pdf.AddPage("BT /S 24 Tf 72 700 Td (abgpS) Tj 0 -40 Td <a5b1e5d6> Tj ET",
              "<< /Font << /S " + QByteArray::number(font) + " 0 R >> >>");
  return pdf.Bytes();
}

TEST(RenderCffEncoding, GhostscriptRewriteKeepsTextAndGlyphs)
{
  FV_REQUIRE_TOOL("gs");
  const QByteArray original = SymbolPdf();
  if (original.isEmpty()) FV_TEST_MISSING("the URW symbol font is not installed");
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/original.pdf", original));
  const TFvToolResult gs = FvTestRunTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                                "-sOutputFile=" + dir + "/gs.pdf", dir + "/original.pdf"});
  ASSERT_EQ(gs.ExitCode, 0) << gs.Stderr.toStdString();

  auto before = TpdfDocument::LoadFromBytes(original);
  auto after = TpdfDocument::LoadFromFile(dir + "/gs.pdf");
  // Ghostscript sets the glyphs by its own spacing; the words are what must agree.
  auto words = [](QString AText) { return AText.remove(u' ').remove(u'\r').remove(u'\n'); };
  const QString text = words(PdfDocumentText(before.get()));
  EXPECT_EQ(text, QStringLiteral("αβγπΣ∞±∑√"));
  EXPECT_EQ(words(PdfDocumentText(after.get())), text);

  // Older Ghostscript versions, and the math fonts of TeX files, leave the Encoding out: the
  // program's own encoding alone must still give the same text.
  TpdfDict* pageFonts = PdfDictDict(*after, after->GetPage(0)->Resources(), u"Font");
  ASSERT_NE(pageFonts, nullptr);
  for (int32_t i = 0; i < pageFonts->Count(); ++i)
    if (TpdfDict* f = PdfResolveDict(*after, pageFonts->GetValueAt(i))) f->Remove(u"Encoding");
  EXPECT_EQ(words(PdfDocumentText(after.get())), text);

  // The rewritten font is a CFF program whose encoding only the program itself gives, and
  // each code selects the glyph of the same name as before.
  TpdfRenderer renderer(after.get());
  TpdfPage* page = after->GetPage(0);
  TpdfDict* fonts = PdfDictDict(*after, page->Resources(), u"Font");
  ASSERT_NE(fonts, nullptr);
  int checked = 0;
  for (int32_t i = 0; i < fonts->Count(); ++i) {
    TpdfFont* font = renderer.Fonts().Get(PdfResolveDict(*after, fonts->GetValueAt(i)));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontFileKind(), ffCFF);
    EXPECT_FALSE(font->Dict()->Has(u"Encoding"));
    TpdfFontProgram* prog = renderer.FontProgram(font);
    ASSERT_NE(prog, nullptr);
    const std::pair<uint32_t, const char*> glyphs[] = {{'a', "alpha"}, {'b', "beta"}, {'S', "Sigma"},
                                                       {0xA5, "infinity"}, {0xE5, "summation"}};
    for (const auto& [code, name] : glyphs) {
      EXPECT_EQ(prog->GlyphName(renderer.GlyphId(font, code)), QString::fromLatin1(name)) << code;
      TpdfPath path;
      TpdfMatrix m;
      EXPECT_TRUE(renderer.GlyphOutline(font, code, 600, path, m)) << code;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 5);
}

}  // namespace
