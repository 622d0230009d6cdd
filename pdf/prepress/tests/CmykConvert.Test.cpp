// The CMYK converter: content rewritten chunk by chunk, colour spaces, images, shadings and
// inline images converted once; against pdfimages, qpdf, the preflight, Ghostscript's tiffsep
// plates (complement of pdftoppm's render of the original) and transicc.
#include "pdf/prepress/Folvane.CmykConvert.h"

#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/prepress/tests/Prepress.TestUtil.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "pdf/text/Folvane.Icc.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Builds a one-page PDF whose objects 1 to 4 are catalog, page tree, page and content. AExtra
// therefore starts at object 5, and the references in the tests count on that order.
QByteArray Page(const QByteArray& AResources, const QByteArray& AContent, const std::vector<QByteArray>& AExtra = {})
{
  std::vector<QByteArray> b = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " + AResources +
                                   " /Contents 4 0 R >>",
                               FvPrepressStream("", AContent)};
  b.insert(b.end(), AExtra.begin(), AExtra.end());
  return FvPrepressPdf(b);
}

// Points at object 5, the first extra object. The case decides what lies there: with kIcc3 the
// space has three components, with kIcc4 it has four and must be left alone.
const QByteArray kIccRgb = "[/ICCBased 5 0 R]";
const QByteArray kIcc3 = FvPrepressStream("/N 3", "");
const QByteArray kIcc4 = FvPrepressStream("/N 4", "");

// One content stream and the exact bytes expected after conversion. Extra supplies objects 5 and
// up for the resources that refer to them.
struct TRewriteCase {
  const char* Name;
  QByteArray Resources;
  QByteArray Content;
  QByteArray Expected;
  std::vector<QByteArray> Extra;
};

class CmykRewriteTest : public testing::TestWithParam<TRewriteCase> {};

TEST_P(CmykRewriteTest, Content)
{
  auto doc = TpdfDocument::LoadFromBytes(Page(GetParam().Resources, GetParam().Content, GetParam().Extra));
  PdfConvertCmyk(*doc, false, {});
  // Compares whole streams byte for byte, so a change of spacing in an operator that should stay
  // also fails.
  EXPECT_EQ(doc->GetPage(0)->ContentData(), GetParam().Expected);
}

// A rewritten operator loses the white space before it and starts with one space instead. Black is
// 1 minus the largest component, and the other inks share the rest: 0.2 0.4 0.6 gives K = 0.4, C =
// (0.6 - 0.2) / 0.6 = 0.6667, M = (0.6 - 0.4) / 0.6 = 0.3333 and Y = 0. In SpaceForgottenAfterQ
// the Q restores the space that was set before q, so the three operands of sc are no longer RGB
// and must stay. In PatternSelectionStays the numbers belong to a pattern and stay as well.
INSTANTIATE_TEST_SUITE_P(
    Cmyk, CmykRewriteTest,
    testing::Values(
        TRewriteCase{"RgbOperators", "<< >>", "1 0 0 rg\n0 0 1 RG", " 0 1 1 0 k 1 1 0 0 K", {}},
        TRewriteCase{"GreyAndCmykStayByteForByte", "<< >>", "0.5  g % note\n0 0 0 1 k\n  0.50 G", "0.5  g % note\n0 0 0 1 k\n  0.50 G", {}},
        TRewriteCase{"IccRgbSpaceAndComponents", "<< /ColorSpace << /CS0 " + kIccRgb + " >> >>", "/CS0 cs 0.2 0.4 0.6 sc",
                     " /DeviceCMYK cs 0.6667 0.3333 0 0.4 k", {kIcc3}},
        TRewriteCase{"IccCmykStays", "<< /ColorSpace << /CS0 " + kIccRgb + " >> >>", "/CS0 cs 0.2 0.4 0.6 0 sc",
                     "/CS0 cs 0.2 0.4 0.6 0 sc", {kIcc4}},
        TRewriteCase{"PatternSelectionStays", "<< /ColorSpace << /P [/Pattern /DeviceRGB] >> >>",
                     "/DeviceRGB cs /P cs 0.1 0.2 0.3 /Pat scn", " /DeviceCMYK cs /P cs 0.1 0.2 0.3 /Pat scn", {}},
        TRewriteCase{"SpaceForgottenAfterQ", "<< >>", "q /DeviceRGB cs Q 1 0 0 sc", "q /DeviceCMYK cs Q 1 0 0 sc", {}},
        TRewriteCase{"StencilInlineStays", "<< >>", "BI /W 1 /H 1 /IM true ID \x80 EI", "BI /W 1 /H 1 /IM true ID \x80 EI", {}},
        TRewriteCase{"TooFewOperandsStay", "<< >>", "1 0 rg", "1 0 rg", {}},
        TRewriteCase{"UndecodableInlineImageStaysInline", "<< >>", "BI /W 4 /H 4 /BPC 8 /CS /RGB /F /DCT ID garbage EI",
                     "BI /W 4 /H 4 /BPC 8 /CS /RGB /F /DCT ID garbage EI", {}}),
    [](const auto& I) { return std::string(I.param.Name); });

// Content without RGB must pass through with no log entry and no new stream object.
TEST(TCmykConverter, UnchangedStreamIsNotStoredAgain)
{
  const QByteArray pdf = Page("<< >>", "0 0 0 1 k 0 0 10 10 re f");
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  TpdfStream* content = PdfResolveStream(*doc, doc->GetPage(0)->Dict()->Get(u"Contents"));
  const QByteArray before = content->Data();
  EXPECT_TRUE(PdfConvertCmyk(*doc, false, {}).isEmpty());
  // Compares pointers: the page must still refer to the very same stream object, not to an equal
  // copy.
  EXPECT_EQ(PdfResolveStream(*doc, doc->GetPage(0)->Dict()->Get(u"Contents")), content);
  EXPECT_EQ(content->Data(), before);
  // The stream was written without a filter, so one appearing here would mean it had been encoded
  // and stored again.
  EXPECT_FALSE(content->Dict()->Has(u"Filter"));
}

TEST(TCmykConverter, InlineImagesBecomeNumberedXObjects)
{
  // Three inline images: direct RGB, Indexed with an RGB palette, and grey. The hex filter lets
  // zero sample bytes be written as text, since a zero byte would end the string literal.
  const QByteArray content =
      "q 10 0 0 10 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx ID FF00000000FF> EI Q\n"
      "BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] /F [/AHx] ID 0001> EI\n"
      "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI";
  ASSERT_FALSE(content.contains('\0'));
  // The name FvInl1 is already taken in the page's resources, so numbering has to begin at FvInl2
  // and must not overwrite the entry.
  auto doc = TpdfDocument::LoadFromBytes(Page("<< /XObject << /FvInl1 << >> >> >>", content));
  PdfConvertCmyk(*doc, false, {});
  const QByteArray out = doc->GetPage(0)->ContentData();
  // The two colour images turn into Do operators in their old places, while the grey one stays
  // inline because it needs no conversion.
  EXPECT_TRUE(out.startsWith("q 10 0 0 10 0 0 cm /FvInl2 Do Q /FvInl3 Do\nBI /W 1 /H 1 /BPC 8 /CS /G ID")) << out.toStdString();
  TpdfDict* xobjects = PdfDictDict(*doc, doc->GetPage(0)->Resources(), u"XObject");
  TpdfStream* rgb = PdfResolveStream(*doc, xobjects->Get(u"FvInl2"));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->Dict()->NameValue(u"ColorSpace"), QStringLiteral("DeviceCMYK"));
  // The samples are decoded and converted: red FF0000 becomes 00 FF FF 00 and blue 0000FF becomes
  // FF FF 00 00, so six bytes grow to eight.
  EXPECT_EQ(doc->StreamData(rgb), QByteArray("\x00\xFF\xFF\x00\xFF\xFF\x00\x00", 8));
  TpdfStream* indexed = PdfResolveStream(*doc, xobjects->Get(u"FvInl3"));
  ASSERT_NE(indexed, nullptr);
  // Inline images may use short keys and names, but an XObject needs the full ones: CS has to
  // become ColorSpace, and AHx has to become ASCIIHexDecode.
  EXPECT_FALSE(indexed->Dict()->Has(u"CS"));
  EXPECT_EQ(indexed->Dict()->Get(u"Filter")->ToPdfString().toStdString(), "[/ASCIIHexDecode]");
  // For an Indexed image just the palette changes. Red FF0000 becomes 00FFFF00 and green 00FF00
  // becomes FF00FF00, while the samples remain valid indexes and keep their filter.
  EXPECT_EQ(indexed->Dict()->Get(u"ColorSpace")->ToPdfString().toStdString(), "[/Indexed /DeviceCMYK 1 <00FFFF00FF00FF00>]");
}

TEST(TCmykConverter, ResourcesImagesAndShadingsConvertOnce)
{
  // Objects 6 to 8 are the images A, B and C, object 5 is the Indexed space used by B, C and /K,
  // and object 9 is the function used by the three tint transforms and the axial shading. Sharing
  // them shows whether something is converted twice.
  const QByteArray res =
      "<< /XObject << /A 6 0 R /B 7 0 R /C 8 0 R >> /ColorSpace << /S [/Separation /Gold /DeviceRGB 9 0 R] "
      "/N [/DeviceN [/X /Y /Z] /DeviceRGB 9 0 R] /N2 [/DeviceN [/X /Y /Z] /DeviceRGB 9 0 R] /K 5 0 R >> "
      "/Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Domain [0 2] /Function 9 0 R >> "
      "/Mesh << /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 >> >> >>";
  auto doc = TpdfDocument::LoadFromBytes(Page(
      res, "",
      {"[/Indexed /DeviceRGB 1 <FF0000FFFFFF>]",
       FvPrepressStream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10]",
                        QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6)),
       FvPrepressStream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace 5 0 R", QByteArray("\x00\x01", 2)),
       FvPrepressStream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace 5 0 R", QByteArray("\x01\x00", 2)),
       "<< /FunctionType 2 /Domain [0 2] /C0 [1 1 1] /C1 [0 0 1] /N 1 >>"}));
  const QStringList log = PdfConvertCmyk(*doc, false, {});
  // Two DeviceN spaces with three colorants are left alone, yet the message appears once. The
  // comparison covers the order of the entries as well.
  EXPECT_EQ(log, (QStringList{"DeviceN-Farbraum mit mehr als zwei Farben und RGB-Ersatzfarbe bleibt unverändert.",
                              "Farbschlüssel-Maske eines umgewandelten Bildes entfernt.",
                              "Verlaufsgitter mit RGB-Farben je Punkt bleibt unverändert."}));
  TpdfDict* r = doc->GetPage(0)->Resources();
  TpdfStream* a = PdfResolveStream(*doc, PdfDictDict(*doc, r, u"XObject")->Get(u"A"));
  EXPECT_EQ(a->Dict()->NameValue(u"ColorSpace"), QStringLiteral("DeviceCMYK"));
  // The colour key held three ranges of RGB values. After conversion the samples have four
  // components, so those ranges would no longer match and the key has to go.
  EXPECT_FALSE(a->Dict()->Has(u"Mask"));
  // White becomes four zero bytes and black becomes K alone, 00 00 00 FF, not a mix of the
  // coloured inks.
  EXPECT_EQ(doc->StreamData(a), QByteArray("\x00\x00\x00\x00\x00\x00\x00\xFF", 8));
  // The shared Indexed space is converted once, as its object.
  EXPECT_EQ(doc->GetObject(5)->ToPdfString().toStdString(), "[/Indexed /DeviceCMYK 1 <00FFFF0000000000>]");
  // The samples of an Indexed image are palette positions, so they must come through unchanged
  // although the palette was converted.
  EXPECT_EQ(doc->StreamData(PdfResolveStream(*doc, PdfDictDict(*doc, r, u"XObject")->Get(u"B"))), QByteArray("\x00\x01", 2));
  TpdfArray* sep = PdfDictArray(*doc, PdfDictDict(*doc, r, u"ColorSpace"), u"S");
  // The colorant keeps its name, so it still selects the same plate. The alternate space and the
  // tint function are what change, and they must change together because the function's outputs
  // are read in that space.
  EXPECT_EQ(PdfResolveName(*doc, sep->GetItem(1), {}), QStringLiteral("Gold"));
  EXPECT_EQ(PdfResolveName(*doc, sep->GetItem(2), {}), QStringLiteral("DeviceCMYK"));
  TpdfStream* fn = PdfResolveStream(*doc, sep->GetItem(3));
  ASSERT_NE(fn, nullptr);
  // The new tint function is a table of 256 steps with four one-byte inks each.
  EXPECT_EQ(doc->StreamData(fn).size(), 256 * 4);
  TpdfDict* ax = PdfDictDict(*doc, PdfDictDict(*doc, r, u"Shading"), u"Ax");
  EXPECT_EQ(ax->NameValue(u"ColorSpace"), QStringLiteral("DeviceCMYK"));
  TpdfStream* axFn = PdfResolveStream(*doc, ax->Get(u"Function"));
  ASSERT_NE(axFn, nullptr);
  // The shading's parameter still runs from 0 to 2, so the replacement function must keep that
  // domain or the gradient would be stretched or cut.
  EXPECT_EQ(axFn->Dict()->Get(u"Domain")->ToPdfString().toStdString(), "[0 2]");
  // At t = 2 the function gives blue: C = M = 1.
  const QByteArray samples = doc->StreamData(axFn);
  // The last four bytes are the sample at the end of the domain. Red and green come to 1 + 2 * (0
  // - 1) = -1 there, which is clamped to 0, while blue stays 1.
  EXPECT_EQ(samples.right(4), QByteArray("\xFF\xFF\x00\x00", 4));
}

// Colours can also sit in content that the page stream does not hold itself: Type 3 glyphs, forms,
// and the normal and state-dependent appearances of annotations. Each of these streams is checked
// by its object number.
TEST(TCmykConverter, AppearancesGlyphsAndFormsWithoutResources)
{
  // Object 6 is the glyph, 7 a form without Resources, 8 the normal appearance and 9 the down
  // appearance for the state /On. The form's /C is defined just in the page's resources.
  std::vector<QByteArray> b = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /T 5 0 R >> /XObject << /Fm 7 0 R >> "
      "/ColorSpace << /C [/CalRGB << >>] >> >> /Contents 4 0 R /Annots [<< /Subtype /Square /Rect [0 0 9 9] "
      "/AP << /N 8 0 R /D << /On 9 0 R >> >> >>] >>",
      FvPrepressStream("", "/Fm Do"),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >> "
      "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] >>",
      FvPrepressStream("", "1 0 0 rg 0 0 1 1 re f"),
      FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/C cs 1 1 1 sc"),
      FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 1 0 RG"),
      FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 0 rg")};
  auto doc = TpdfDocument::LoadFromBytes(FvPrepressPdf(b));
  EXPECT_TRUE(PdfConvertCmyk(*doc, false, {}).isEmpty());
  auto data = [&](int ANum) { return doc->StreamData(PdfResolveStream(*doc, doc->GetObject(ANum))); };
  EXPECT_EQ(data(6), QByteArray(" 0 1 1 0 k 0 0 1 1 re f"));
  // This result needs the page's /C to be found from inside the form. It is a CalRGB space, so
  // white 1 1 1 turns into no ink at all.
  EXPECT_EQ(data(7), QByteArray(" /DeviceCMYK cs 0 0 0 0 k"));
  EXPECT_EQ(data(8), QByteArray(" 1 0 1 0 K"));
  EXPECT_EQ(data(9), QByteArray(" 0 0 0 1 k"));
  // The form without resources got a copy of the page's entries.
  TpdfDict* formRes = PdfDictDict(*doc, PdfResolveStream(*doc, doc->GetObject(7))->Dict(), u"Resources");
  // With its own Resources the form no longer depends on those of the page that draws it.
  ASSERT_NE(formRes, nullptr);
  EXPECT_TRUE(formRes->Has(u"ColorSpace"));
}

// Each form draws the next one, so a walk that recursed without a limit would need 20000 nested
// levels. The converter has to stop, say so in the log, and still convert the outer levels.
TEST(TCmykConverter, LongChainOfFormsEndsAtTheDepthLimit)
{
  std::vector<QByteArray> forms;
  const int count = 20000;
  // Form i is object 5 + i and refers to object 6 + i. The last reference leads past the end of
  // the file, so the chain is finite and contains no cycle.
  for (int i = 0; i < count; ++i)
    forms.push_back(FvPrepressStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                         QByteArray::number(6 + i) + " 0 R >> >>",
                                     "1 0 0 rg /F Do"));
  auto doc = TpdfDocument::LoadFromBytes(Page("<< /XObject << /F 5 0 R >> >>", "/F Do", forms));
  const QStringList log = PdfConvertCmyk(*doc, false, {});
  EXPECT_TRUE(log.contains(QStringLiteral("Zu tief verschachtelte Inhalte bleiben unverändert.")));
  // The first form of the chain lies above the limit and must be converted even though deeper ones
  // are not.
  EXPECT_EQ(doc->StreamData(PdfResolveStream(*doc, doc->GetObject(5))), QByteArray(" 0 1 1 0 k /F Do"));
}

// --- Against outside tools ------------------------------------------------------------------------

QByteArray MixedRgbFile()
{
  // A 16 x 16 gradient with red growing along x, green growing along y and blue fixed at 128,
  // three bytes per pixel. The one-byte arrays keep zero values as real bytes.
  QByteArray px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px += char(x * 16) + QByteArray(1, char(y * 16)) + QByteArray(1, char(128));
  return Page("<< /XObject << /Im 5 0 R >> /ColorSpace << /C 6 0 R >> >>",
              "0.9 0.2 0.1 rg 0 0 100 100 re f\n/C cs 0.2 0.7 0.3 sc 100 0 100 50 re f\n0 0.4 0.8 RG 100 50 100 50 re f\n"
              "q 50 0 0 50 20 20 cm /Im Do Q\n"
              "q 30 0 0 30 150 60 cm BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx ID FF0000 00FF00 0000FF FFFFFF> EI Q",
              {FvPrepressStream("/Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB", px),
               "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"});
}

TEST(TCmykConverterOracle, ConvertedFileHasOnlyProcessImagesAndNoRgb)
{
  FV_REQUIRE_TOOL("pdfimages");
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  // The generated file is tested in each run. The corpus files are added when they exist, so a
  // machine without them still runs the test on less input.
  QStringList files = {dir + QStringLiteral("/mixed.pdf")};
  ASSERT_TRUE(FvTestWriteFile(files[0], MixedRgbFile()));
  const QString corpus = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs");
  for (const char* name : {"/160F-2019.pdf", "/firefox_logo.pdf", "/bug1815476.pdf", "/pr12564.pdf", "/red_stamp.pdf", "/issue13931.pdf"})
    if (QFile::exists(corpus + QLatin1String(name))) files << corpus + QLatin1String(name);
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    auto doc = TpdfDocument::LoadFromFile(path);
    PdfConvertCmyk(*doc, false, {});
    const QString out = dir + QStringLiteral("/converted.pdf");
    doc->SaveToFile(out);
    const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", out});
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
    // The first two lines of the listing are the column titles and a rule, so they are dropped.
    const QStringList rows =
        QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfimages"), {"-list", out}).Stdout).split(u'\n', Qt::SkipEmptyParts).mid(2);
    for (const QString& row : rows) {
      const QStringList cols = row.simplified().split(u' ');
      if (cols.value(2) == u"stencil") continue;  // a stencil mask has no colour of its own
      // Column 5 holds the colour type. A row with too few columns gives an empty string, which
      // fails the check below instead of being passed over.
      const QString color = cols.value(5);
      EXPECT_TRUE(color == u"cmyk" || color == u"gray" || color == u"index") << row.toStdString();
    }
    if (path == files[0]) {
      // The photo and the former inline image, both decoded by pdfimages.
      EXPECT_EQ(rows.size(), 2);
      const QString prefix = dir + QStringLiteral("/extracted");
      EXPECT_EQ(FvTestRunTool(QStringLiteral("pdfimages"), {"-png", out, prefix}).ExitCode, 0);
      // An image that could not be read has size 0 x 0, so comparing the size also proves that the
      // file was extracted and decoded.
      const QImage inl(prefix + QStringLiteral("-001.png"));
      EXPECT_EQ(inl.size(), QSize(2, 2));
      EXPECT_EQ(QImage(prefix + QStringLiteral("-000.png")).size(), QSize(16, 16));
    }
    // The saved file is loaded afresh, so the check covers what was written rather than the
    // objects in memory. Other findings of the PDF/X-1a preflight do not matter here.
    auto again = TpdfDocument::LoadFromFile(out);
    for (const TpdfPreflightIssue& i : PdfPreflight(*again, TpdfPreflightOptions::Create(pxX1a), nullptr))
      EXPECT_NE(i.Code, QStringLiteral("COLOR.RGB")) << i.Text.toStdString();
  }
}

TEST(TCmykConverterOracle, UnchangedOperatorsAreByteIdenticalInQdf)
{
  FV_REQUIRE_TOOL("qpdf");
  // One RGB operator stands among a comment, double spaces and indented lines. Text that was
  // parsed and written out again would lose these details.
  const QByteArray content = "%keep\nq 1 0 0 1 10 10 cm\n0.25  g 0 0 5 5 re f\n1 0.5 0 rg 5 5 5 5 re f\n  [1 2] 0 d 0 0 m 9 9 l S Q";
  auto doc = TpdfDocument::LoadFromBytes(Page("<< >>", content));
  PdfConvertCmyk(*doc, false, {});
  const QString dir = FvTestTempDir();
  doc->SaveToFile(dir + QStringLiteral("/c.pdf"));
  // QDF output holds the content streams uncompressed, which allows the plain byte search below.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", dir + QStringLiteral("/c.pdf"),
                                                   dir + QStringLiteral("/q.pdf")})
                .ExitCode,
            0);
  const QByteArray qdf = FvTestReadFile(dir + QStringLiteral("/q.pdf"));
  QByteArray expected = content;
  // The line break before the operands goes with the replaced operator and becomes one space. 1
  // 0.5 0 gives K = 0 and so C = 0, M = 0.5, Y = 1.
  expected.replace("\n1 0.5 0 rg", " 0 0.5 1 0 k");
  EXPECT_TRUE(qdf.contains(expected)) << qdf.toStdString();
}

TEST(TCmykConverterOracle, PlatesEqualTheComplementOfPopplersRender)
{
  FV_REQUIRE_TOOL("gs");
  FV_REQUIRE_TOOL("pdftoppm");
  const QString dir = FvTestTempDir();
  // Two halves of the page in different colours with a grey box across the middle, giving three
  // flat areas to sample away from their edges.
  const QByteArray flat = Page("<< >>", "0.9 0.2 0.1 rg 0 0 100 100 re f\n0.3 0.6 0.8 rg 100 0 100 100 re f\n"
                                        "0.5 0.5 0.5 rg 50 25 100 50 re f");
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/orig.pdf"), flat));
  auto doc = TpdfDocument::LoadFromBytes(flat);
  PdfConvertCmyk(*doc, false, {});
  doc->SaveToFile(dir + QStringLiteral("/cmyk.pdf"));
  // At 36 dpi the page of 200 x 100 points becomes 100 x 50 pixels, so the sample point (50, 25)
  // is the page centre, inside the grey box.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "36", "-png", "-singlefile", dir + QStringLiteral("/orig.pdf"),
                                                       dir + QStringLiteral("/orig")})
                .ExitCode,
            0);
  ASSERT_EQ(FvTestRunTool(QStringLiteral("gs"), {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep", "-r36",
                                                 "-sCompression=none", "-o", dir + QStringLiteral("/sep.tif"),
                                                 dir + QStringLiteral("/cmyk.pdf")})
                .ExitCode,
            0);
  const QImage rgb(dir + QStringLiteral("/orig.png"));
  ASSERT_FALSE(rgb.isNull());
  const char* inks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  std::vector<QByteArray> plates;
  int w = 0;
  int h = 0;
  for (const char* ink : inks) {
    // The device writes one file per ink with the ink's name in brackets. The reader also sets w
    // and h, which the pixel look-up below relies on.
    plates.push_back(FvReadGrayTiff(FvTestReadFile(dir + QStringLiteral("/sep(%1).tif").arg(QLatin1String(ink))), w, h));
    ASSERT_FALSE(plates.back().isEmpty()) << ink;
  }
  // Plates and render must have the same size, because one pixel position is used to index both.
  ASSERT_EQ(QSize(w, h), rgb.size());
  // Centres of the flat areas (at 36 dpi, half a point per pixel).
  for (const QPoint p : {QPoint(10, 10), QPoint(90, 10), QPoint(50, 25)}) {
    const QColor c = rgb.pixelColor(p);
    double cc = 0, m = 0, y = 0, k = 0;
    // Without a profile the inks follow from the plain formula: 0.9 0.2 0.1 gives K = 0.1, C = 0,
    // M = 0.7 / 0.9 = 0.7778 and Y = 0.8 / 0.9 = 0.8889.
    PdfRgbToCmyk(c.redF(), c.greenF(), c.blueF(), nullptr, cc, m, y, k);
    const double expected[4] = {cc, m, y, k};
    for (int i = 0; i < 4; ++i) {
      // A plate stores 255 for no ink, hence the complement. The cast is needed because char may
      // be signed and bright pixels would then read as negative.
      const int ink = 255 - uint8_t(plates[size_t(i)][p.y() * w + p.x()]);
      EXPECT_NEAR(ink, expected[i] * 255, 2) << inks[i] << " at " << p.x() << "," << p.y();
    }
  }
}

// Through Ghostscript's CMYK profile (perceptual, no black point compensation) every colour
// equals lcms's within 1/255 a plate: the named colours, dark ones near the black generation's
// kink, and a 6-level grid of the whole cube.
TEST(TCmykConverterOracle, ProfileColoursEqualTransicc)
{
  FV_REQUIRE_TOOL("transicc");
  const QString profile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  if (!QFile::exists(profile)) FV_TEST_MISSING("libgs-common missing");
  TpdfIccReverse reverse(TpdfIccProfile::Load(FvTestReadFile(profile)));
  std::vector<std::array<int, 3>> colours = {{255, 0, 0},   {0, 255, 0},    {0, 0, 255},  {128, 128, 128}, {230, 51, 26},
                                             {77, 153, 204}, {255, 255, 255}, {0, 0, 0},  {45, 45, 75},    {20, 30, 25},
                                             {60, 40, 40},   {250, 248, 240}, {1, 2, 3},   {90, 150, 195}};
  // Steps of 51 give the six levels 0 to 255, so the grid adds 216 colours to the 14 listed above.
  for (int r = 0; r <= 255; r += 51)
    for (int g = 0; g <= 255; g += 51)
      for (int b = 0; b <= 255; b += 51) colours.push_back({r, g, b});
  QByteArray input;
  for (const auto& c : colours) input += QByteArray::number(c[0]) + ' ' + QByteArray::number(c[1]) + ' ' + QByteArray::number(c[2]) + '\n';
  // The intent -t0 is perceptual, and -n asks for bare numbers so the output can be split by
  // spaces.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("transicc"), {"-t0", "-i*sRGB", "-o" + profile, "-n"}, input);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QStringList lines = QString::fromLatin1(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
  size_t row = 0;
  double worst = 0;
  for (const QString& line : lines) {
    const QStringList v = line.simplified().split(u' ');
    // Lines that hold fewer than four values are skipped without advancing row, which keeps each
    // result paired with its input colour.
    if (v.size() < 4 || row >= colours.size()) continue;
    const auto& c = colours[row];
    double cc = 0, m = 0, y = 0, k = 0;
    PdfRgbToCmyk(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, &reverse, cc, m, y, k);
    const double ours[4] = {cc, m, y, k};
    // transicc prints percentages.
    for (int i = 0; i < 4; ++i) {
      // Both sides are brought to the 0 to 255 scale: 100 per cent times 2.55 is 255.
      const double diff = std::fabs(ours[i] * 255 - v[i].toDouble() * 2.55);
      worst = std::max(worst, diff);
      EXPECT_LE(diff, 1.0) << c[0] << " " << c[1] << " " << c[2] << " ink " << i;
    }
    ++row;
  }
  // Without this check, output that was empty or cut short would pass, since the loop would simply
  // compare fewer colours.
  EXPECT_EQ(row, colours.size());
  std::printf("largest plate difference to transicc: %.3f/255\n", worst);
}

}  // namespace
