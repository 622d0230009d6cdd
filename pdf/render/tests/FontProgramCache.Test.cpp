// Embedded font programs, fonts and substitutes shared by the renderers of one document: made
// once for all pages, the same pictures as renderers of their own, and never stale after the
// document changes.

#include "pdf/core/Folvane.Filters.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/tests/RenderFixture.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.TrueType.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

const QString kNimbusT1 = QStringLiteral("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
const QString kSymbolT1 = QStringLiteral("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
const QString kNimbusOtf = QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
const QString kDejaVuBold = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

struct TEmbedding {
  const char* Name;
  QString File;
  // The font file stream's dictionary entries (besides Length) and its key in the descriptor.
  QByteArray (*Entries)(const QByteArray& AProgram);
  QByteArray Key;
  QByteArray Subtype;
  // The program as embedded, from the installed file.
  QByteArray (*Program)(const QByteArray& AFile);
  // The font's Encoding entry: without a base, Type 1 fonts read the program's own.
  QByteArray Encoding;
};

QByteArray Same(const QByteArray& AFile) { return AFile; }
QByteArray CffTable(const QByteArray& AFile) { return TpdfTrueType(AFile, 0).TableData(QStringLiteral("CFF ")); }
QByteArray NoEntries(const QByteArray&) { return {}; }
QByteArray Type1Entries(const QByteArray& AProgram)
{
  return "/Length1 " + QByteArray::number(AProgram.indexOf("eexec") + 6);
}
QByteArray Type1CEntries(const QByteArray&) { return "/Subtype /Type1C"; }
QByteArray OpenTypeEntries(const QByteArray&) { return "/Subtype /OpenType"; }

const QByteArray kOwnBase = "<< /Differences [32 /space] >>";
const TEmbedding kEmbeddings[] = {
    {"Type1", kNimbusT1, Type1Entries, "FontFile", "Type1", Same, kOwnBase},
    {"Type1Symbol", kSymbolT1, Type1Entries, "FontFile", "Type1", Same, ""},
    {"Cff", kNimbusOtf, Type1CEntries, "FontFile3", "Type1", CffTable, kOwnBase},
    {"OpenType", kNimbusOtf, OpenTypeEntries, "FontFile3", "Type1", Same, "/WinAnsiEncoding"},
    {"TrueType", kRenderDejaVu, NoEntries, "FontFile2", "TrueType", Same, "/WinAnsiEncoding"},
};

// Two pages showing different text in the same embedded font; the font file's object number.
QByteArray TwoPagePdf(const TEmbedding& AEmbedding, const QByteArray& AProgram, int32_t& AFileNum)
{
  TTestPdf pdf;
  AFileNum = pdf.AddStream(AEmbedding.Entries(AProgram), AProgram);
  const int32_t desc = pdf.Add("<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /FontBBox [0 -300 1000 1000] "
                               "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" +
                               AEmbedding.Key + " " + QByteArray::number(AFileNum) + " 0 R >>");
  const QByteArray encoding = AEmbedding.Encoding.isEmpty() ? QByteArray() : "/Encoding " + AEmbedding.Encoding;
  const int32_t font = pdf.Add("<< /Type /Font /Subtype /" + AEmbedding.Subtype + " /BaseFont /Embedded " + encoding +
                               " /FirstChar 32 /LastChar 126 /Widths [" +
                               QByteArray(" 600").repeated(95) + "] /FontDescriptor " + QByteArray::number(desc) +
                               " 0 R >>");
  const QByteArray resources = "<< /Font << /F " + QByteArray::number(font) + " 0 R >> >>";
  pdf.AddPage("BT /F 40 Tf 40 700 Td (Hamburg 1234) Tj ET", resources);
  pdf.AddPage("BT /F 40 Tf 40 600 Td (Wiesbaden gy) Tj ET", resources);
  return pdf.Bytes();
}

bool HasInk(const QImage& AImage)
{
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      if (AImage.pixel(x, y) != 0xFFFFFFFFu) return true;
  return false;
}

class RenderFontProgramCache : public testing::TestWithParam<TEmbedding> {};

TEST_P(RenderFontProgramCache, ParsedOnceAndPicturesEqualOwnRenderers)
{
  const QByteArray file = FvTestReadFile(GetParam().File);
  if (file.isEmpty()) FV_TEST_MISSING("font not installed: " + GetParam().File.toStdString());
  int32_t fileNum = 0;
  auto doc = TpdfDocument::LoadFromBytes(TwoPagePdf(GetParam(), GetParam().Program(file), fileNum));
  constexpr double kScale = 0.5;

  auto programs = std::make_shared<TpdfFontProgramCache>(doc.get());
  QStringList sharedWarnings, ownWarnings;
  for (int page = 0; page < 2; ++page) {
    const QImage shared = PdfSkiaPageImage(*doc, page, kScale, &sharedWarnings, programs);
    const QImage own = PdfSkiaPageImage(*doc, page, kScale, &ownWarnings);
    EXPECT_TRUE(HasInk(own)) << page;
    EXPECT_TRUE(shared == own) << page;
  }
  EXPECT_EQ(programs->Parses(), 1);
  EXPECT_EQ(programs->Count(), 1);
  // The program's own encoding is read once too, where the font takes it as its base.
  EXPECT_EQ(programs->Encodings()->Reads(), GetParam().Encoding.startsWith("/") ? 0 : 1);
  EXPECT_EQ(sharedWarnings, ownWarnings);
  EXPECT_TRUE(ownWarnings.isEmpty()) << ownWarnings.join(u'\n').toStdString();

  // A renderer of another document does not take the cache.
  auto other = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  PdfSkiaPageImage(*other, 0, kScale, nullptr, programs);
  EXPECT_EQ(programs->Parses(), 1);
}

INSTANTIATE_TEST_SUITE_P(Render, RenderFontProgramCache, testing::ValuesIn(kEmbeddings),
                         [](const testing::TestParamInfo<TEmbedding>& I) { return std::string(I.param.Name); });

// A font file changed in place, or a document edit, makes the cache parse the program again.
TEST(RenderFontProgramCacheStale, ChangedFontFileIsParsedAgain)
{
  const QByteArray regular = FvTestReadFile(kRenderDejaVu), bold = FvTestReadFile(kDejaVuBold);
  if (regular.isEmpty() || bold.isEmpty()) FV_TEST_MISSING("DejaVu fonts not installed");
  int32_t fileNum = 0;
  auto doc = TpdfDocument::LoadFromBytes(TwoPagePdf(kEmbeddings[4], regular, fileNum));
  auto programs = std::make_shared<TpdfFontProgramCache>(doc.get());
  const QImage before = PdfSkiaPageImage(*doc, 0, 0.5, nullptr, programs);

  // In place, without an edit count: the stored data is another.
  PdfSetStreamData(PdfAs<TpdfStream>(doc->GetObject(fileNum)), bold, false);
  const QImage changed = PdfSkiaPageImage(*doc, 0, 0.5, nullptr, programs);
  EXPECT_EQ(programs->Parses(), 2);
  EXPECT_FALSE(changed == before);
  EXPECT_TRUE(changed == PdfSkiaPageImage(*doc, 0, 0.5));

  doc->NoteEdit();
  EXPECT_TRUE(PdfSkiaPageImage(*doc, 0, 0.5, nullptr, programs) == changed);
  EXPECT_EQ(programs->Parses(), 3);
}

// A bound below one program keeps nothing and still draws; one that fits keeps the program.
TEST(RenderFontProgramCacheBound, ProgramsAboveTheBoundAreNotKept)
{
  const QByteArray regular = FvTestReadFile(kRenderDejaVu);
  if (regular.isEmpty()) FV_TEST_MISSING("DejaVu font not installed");
  int32_t fileNum = 0;
  auto doc = TpdfDocument::LoadFromBytes(TwoPagePdf(kEmbeddings[4], regular, fileNum));
  for (const int64_t limit : {regular.size() - 1, regular.size()}) {
    auto programs = std::make_shared<TpdfFontProgramCache>(doc.get(), limit);
    for (int page = 0; page < 2; ++page)
      EXPECT_TRUE(PdfSkiaPageImage(*doc, page, 0.5, nullptr, programs) == PdfSkiaPageImage(*doc, page, 0.5));
    const bool fits = limit >= regular.size();
    EXPECT_EQ(programs->Parses(), fits ? 1 : 2) << limit;
    EXPECT_EQ(programs->Count(), fits ? 1 : 0) << limit;
    EXPECT_LE(programs->Bytes(), limit);
  }
}

// Free text without an appearance is drawn in the renderers' own Helvetica: renderers sharing
// fonts make it once, however many pages and renderers there are (all alive at once here, so
// that no renderer's memory is handed to the next), and draw it as a renderer of its own does.
TEST(RenderSharedFonts, AnnotationFontMadeOnce)
{
  TTestPdf pdf;
  for (int page = 0; page < 3; ++page)
    pdf.AddPage("", "<< >>",
                "/Annots [<< /Type /Annot /Subtype /FreeText /Rect [40 460 260 560] /Contents (Seite " +
                  QByteArray::number(page + 1) + ") /DA (/Helv 14 Tf 0 g) >>]");
  auto doc = TpdfDocument::LoadFromBytes(pdf.Bytes());
  auto programs = std::make_shared<TpdfFontProgramCache>(doc.get());
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = 0.5;
  std::vector<std::unique_ptr<TpdfRenderer>> renderers;
  for (int page = 0; page < 3; ++page) {
    renderers.push_back(std::make_unique<TpdfRenderer>(doc.get()));
    renderers.back()->SetFontProgramCache(programs);
    const QImage shared = PdfSkiaRenderPage(*renderers.back(), page, options);
    EXPECT_TRUE(HasInk(shared)) << page;
    EXPECT_TRUE(shared == PdfSkiaPageImage(*doc, page, 0.5)) << page;
  }
  EXPECT_EQ(programs->Fonts()->Loads(), 1);
  EXPECT_EQ(programs->Fonts()->Count(), 1);
}

// Fonts (their ToUnicode maps and widths) and installed substitutes shared by the renderers:
// made once for all pages, the same pictures as renderers of their own, and made again after
// a stream the font reads changes in place or the document is edited.
TEST(RenderSharedFonts, MadeOnceAndNeverStale)
{
  TTestPdf pdf;
  const int32_t toUnicode = pdf.AddStream("", "1 beginbfrange <20> <7E> <0020> endbfrange");
  const QByteArray widths = " /FirstChar 32 /LastChar 126 /Widths [" + QByteArray(" 600").repeated(95) + "]";
  const int32_t mapped = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                                 QByteArray::number(toUnicode) + " 0 R" + widths + " >>");
  const int32_t plain = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold" + widths + " >>");
  const QByteArray resources = "<< /Font << /A " + QByteArray::number(mapped) + " 0 R /B " +
                               QByteArray::number(plain) + " 0 R >> >>";
  pdf.AddPage("BT /A 30 Tf 40 700 Td (Hamburg 1234) Tj /B 30 Tf 0 -60 Td (Kiel) Tj ET", resources);
  pdf.AddPage("BT /B 30 Tf 40 600 Td (Wiesbaden gy) Tj /A 30 Tf 0 -60 Td (Bonn) Tj ET", resources);
  auto doc = TpdfDocument::LoadFromBytes(pdf.Bytes());
  constexpr double kScale = 0.5;

  auto programs = std::make_shared<TpdfFontProgramCache>(doc.get());
  QStringList sharedWarnings, ownWarnings;
  for (int page = 0; page < 2; ++page) {
    const QImage own = PdfSkiaPageImage(*doc, page, kScale, &ownWarnings);
    EXPECT_TRUE(HasInk(own)) << page;
    EXPECT_TRUE(PdfSkiaPageImage(*doc, page, kScale, &sharedWarnings, programs) == own) << page;
  }
  EXPECT_EQ(programs->Fonts()->Loads(), 2);
  EXPECT_EQ(programs->Fonts()->Count(), 2);
  EXPECT_GE(programs->SubstituteLoads(), 1);
  EXPECT_LE(programs->SubstituteLoads(), 2);  // one face per font at most, not per page
  const int64_t substitutes = programs->SubstituteLoads();
  EXPECT_FALSE(ownWarnings.isEmpty());  // each renderer still names its substitutes
  EXPECT_EQ(sharedWarnings, ownWarnings);

  // The ToUnicode stream changed in place: that font is made again, the other one is not.
  PdfSetStreamData(PdfAs<TpdfStream>(doc->GetObject(toUnicode)), "1 beginbfchar <41> <0042> endbfchar", false);
  EXPECT_TRUE(PdfSkiaPageImage(*doc, 0, kScale, nullptr, programs) == PdfSkiaPageImage(*doc, 0, kScale));
  EXPECT_EQ(programs->Fonts()->Loads(), 3);

  // Narrower widths set in place, with the edit noted: the fonts are made again, and the
  // picture follows the new widths.
  const QImage wide = PdfSkiaPageImage(*doc, 0, kScale, nullptr, programs);
  auto* array = PdfAs<TpdfArray>(PdfResolveDict(*doc, doc->GetObject(plain))->Get(u"Widths"));
  ASSERT_NE(array, nullptr);
  for (int32_t i = 0; i < array->Count(); ++i) array->Put(i, TpdfNumber::CreateInt(300));
  doc->NoteEdit();
  const QImage narrow = PdfSkiaPageImage(*doc, 0, kScale, nullptr, programs);
  EXPECT_EQ(programs->Fonts()->Loads(), 5);
  EXPECT_FALSE(narrow == wide);
  EXPECT_TRUE(narrow == PdfSkiaPageImage(*doc, 0, kScale));
  EXPECT_EQ(programs->SubstituteLoads(), substitutes);  // installed files do not go stale
}

}  // namespace
