// Text to outlines: rendering against the original and against Ghostscript's outline output,
// pdffonts and pdftotext on the result, text that must stay, and fonts still used below the
// nesting limit; new form contents wait in the temporary file like page contents.
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "pdf/tools/Folvane.TextToPaths.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

QString Write(TpdfDocument& ADoc, const QString& AName)
{
  const QString path = FvTestTempDir() + u'/' + AName;
  EXPECT_TRUE(FvTestWriteFile(path, ADoc.SaveToBytes()));
  return path;
}

double Psnr(const QString& A, const QString& B)
{
  const QString dir = FvTestTempDir();
  for (const QString& f : {A, B})
    EXPECT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                                         QStringLiteral("-singlefile"), f, f})
                  .ExitCode,
              0);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), A + ".png",
                                                                    B + ".png", QStringLiteral("null:")});
  const QByteArray v = r.Stderr.trimmed();
  return v == "inf" ? 1000 : v.toDouble();
}

TpdfDict* FontDict(TpdfDocument& ADoc, int32_t APage)
{
  return PdfDictDict(ADoc, ADoc.GetPage(APage)->Resources(), u"Font");
}

// APages pages; page i shows i + 1 letters H, one closed contour each, so a page given another
// page's outlines shows in the count.
std::unique_ptr<TpdfDocument> LetterPages(int32_t APages)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfWriterFonts fonts;
  for (int32_t i = 0; i < APages; ++i) {
    doc->InsertPage(i, TpdfRect{0, 0, 595, 842});
    TpdfCanvas canvas(&fonts, doc->GetPage(i));
    canvas.SetFont(fonts.System(QStringLiteral("DejaVu Sans")), 12);
    canvas.Text(72, 700, QString(i + 1, u'H'));
    canvas.Finish();
  }
  fonts.Finish();
  return TpdfDocument::LoadFromBytes(doc->SaveToBytes());
}

// The saved bytes without the file identifiers, which are new in every save.
QByteArray WithoutIds(QByteArray ABytes)
{
  const qsizetype at = ABytes.lastIndexOf("/ID [");
  if (at >= 0) ABytes.remove(at, ABytes.indexOf(']', at) + 1 - at);
  return ABytes;
}


}  // namespace

TEST(PdfTextToPathsTest, EmbeddedTextBecomesOutlinesThatLookTheSame)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("gs");
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 595, 842});
  {
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, doc->GetPage(0));
    canvas.SetFont(fonts.System(QStringLiteral("DejaVu Sans")), 11);
    QString text;
    for (int i = 0; i < 30; ++i) text += QStringLiteral("Rechnung Lieferung Zahlung Betrag Konto Zeitraum ");
    canvas.TextBox(TpdfRect{60, 400, 535, 780}, text, taJustify, 1.3);
    canvas.SetFont(fonts.System(QStringLiteral("DejaVu Serif")), 20);
    canvas.Text(60, 350, QStringLiteral("Überschrift"));
    canvas.Finish();
    fonts.Finish();
  }
  const QString original = Write(*doc, QStringLiteral("original.pdf"));
  auto loaded = TpdfDocument::LoadFromFile(original);
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*loaded, {});
  EXPECT_EQ(r.Pages, 1);
  EXPECT_EQ(r.PagesChanged, 1);
  EXPECT_GT(r.Glyphs, 1000);
  EXPECT_EQ(r.KeptGlyphs, 0);
  EXPECT_EQ(r.FontsRemoved, 2);
  const QString ours = Write(*loaded, QStringLiteral("ours.pdf"));
  EXPECT_EQ(FvTestRunTool(QStringLiteral("pdffonts"), {ours}).Stdout.count('\n'), 2);
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")}).Stdout.trimmed().replace("\f", "").isEmpty());
  const QString gs = FvTestTempDir() + QStringLiteral("/gs.pdf");
  ASSERT_EQ(FvTestRunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                                 QStringLiteral("-dSAFER"), QStringLiteral("-dNoOutputFonts"),
                                                 QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + gs, original})
                .ExitCode,
            0);
  // pdftoppm antialiases glyphs and filled paths differently, so neither result reaches the
  // original pixel for pixel; ours must look as close as Ghostscript's outlines do.
  const double oursPsnr = Psnr(original, ours);
  EXPECT_GE(oursPsnr, 20);
  EXPECT_GE(oursPsnr, Psnr(original, gs) - 1);
}

TEST(PdfTextToPathsTest, VerticalTextStaysEvenOutsideATextObject)
{
  TTestPdf pdf;
  pdf.AddPage("BT /F1 12 Tf 72 700 Td <0041> Tj ET\n/F1 12 Tf <0042> Tj\n",
              "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /Identity-V "
              "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Gothic "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >> >> >>");
  auto doc = pdf.Load();
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*doc, {});
  EXPECT_EQ(r.KeptGlyphs, 2);
  EXPECT_EQ(r.Glyphs, 0);
  EXPECT_TRUE(r.Notes.contains(QStringLiteral("Schrift „Gothic“ mit senkrechter Schreibrichtung: Text bleibt stehen.")))
      << r.Notes.join(u'\n').toStdString();
  const QByteArray c = doc->GetPage(0)->ContentData();
  EXPECT_TRUE(c.contains("<0041> Tj")) << c.constData();
  EXPECT_TRUE(c.contains("<0042> Tj")) << c.constData();
  EXPECT_EQ(c.count("BT"), 2) << c.constData();
  EXPECT_TRUE(FontDict(*doc, 0)->Has(u"F1"));
}

TEST(PdfTextToPathsTest, FontOfFormsBeyondTheNestingLimitStays)
{
  // Fourteen forms, each calling the next, the last showing text with the page's font.
  TTestPdf pdf;
  QByteArray xobjects;
  const int32_t first = 3;
  for (int i = 0; i < 14; ++i) {
    const QByteArray body = i < 13 ? "/X" + QByteArray::number(i + 1) + " Do" : QByteArray("BT /F2 10 Tf 72 72 Td (deep) Tj ET");
    pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", body);
    xobjects += "/X" + QByteArray::number(i) + ' ' + QByteArray::number(first + i) + " 0 R ";
  }
  pdf.AddPage("/X0 Do\nBT /F1 12 Tf 72 700 Td (Hello) Tj ET\n",
              "<< /Font << /F1 " + TestHelvetica() + " /F2 " + TestHelvetica() + " /F3 " + TestHelvetica() + " >> /XObject << " +
                  xobjects + ">> >>");
  auto doc = pdf.Load();
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*doc, {});
  TpdfDict* fonts = FontDict(*doc, 0);
  ASSERT_NE(fonts, nullptr);
  EXPECT_TRUE(fonts->Has(u"F2"));
  EXPECT_FALSE(fonts->Has(u"F3"));
  EXPECT_FALSE(doc->GetPage(0)->ContentData().contains("Hello"));
  EXPECT_EQ(r.PagesChanged, 1);
}

TEST(PdfTextToPathsTest, InvisibleTextIsRemovedAndCounted)
{
  TTestPdf pdf;
  pdf.AddPage("BT 3 Tr /F1 12 Tf 72 700 Td (OCR layer) Tj ET\n", "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  auto doc = pdf.Load();
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*doc, {});
  EXPECT_EQ(r.Invisible, 9);
  EXPECT_FALSE(doc->GetPage(0)->ContentData().contains("Tj"));
  // Out-of-range indices convert nothing.
  auto other = pdf.Load();
  EXPECT_EQ(PdfConvertTextToPaths(*other, {5}).Pages, 0);
  EXPECT_TRUE(other->GetPage(0)->ContentData().contains("Tj"));
}

TEST(PdfTextToPathsTest, EveryPageGetsItsOwnCompressedOutlines)
{
  // More pages than contents may wait for compression at once.
  FV_REQUIRE_TOOL("qpdf");
  constexpr int32_t kPages = 20;
  auto loaded = LetterPages(kPages);
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*loaded, {});
  EXPECT_EQ(r.PagesChanged, kPages);
  EXPECT_EQ(r.Glyphs, kPages * (kPages + 1) / 2);
  // The new contents wait in the temporary file and are saved from there ...
  for (int32_t i = 0; i < kPages; ++i) EXPECT_TRUE(loaded->GetPage(i)->ContentStreams().front()->IsSpilled()) << "page " << i;
  const QByteArray fromFile = loaded->SaveToBytes();
  for (int32_t i = 0; i < kPages; ++i) {
    TpdfPage* page = loaded->GetPage(i);
    const std::vector<TpdfStream*> streams = page->ContentStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode")) << "page " << i;
    EXPECT_EQ(page->ContentData().count("h f"), i + 1) << "page " << i;
  }
  // ... byte for byte as they are saved from memory once read back.
  EXPECT_FALSE(loaded->GetPage(0)->ContentStreams().front()->IsSpilled());
  EXPECT_EQ(WithoutIds(fromFile), WithoutIds(loaded->SaveToBytes()));
  const QString out = FvTestTempDir() + QStringLiteral("/pages.pdf");
  ASSERT_TRUE(FvTestWriteFile(out, fromFile));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
}

TEST(PdfTextToPathsTest, TemporaryFileThatCannotBeMadeEndsTheCallWithWholePages)
{
  FV_REQUIRE_TOOL("qpdf");
  constexpr int32_t kPages = 12;
  auto loaded = LetterPages(kPages);
  const QString notDir = FvTestTempDir() + QStringLiteral("/kein-ordner");
  ASSERT_TRUE(FvTestWriteFile(notDir, "x"));
  {
    const TFvEnvOverride tmp("TMPDIR", notDir.toLocal8Bit());  // QDir::tempPath() follows it
    try {
      PdfConvertTextToPaths(*loaded, {});
      FAIL() << "no error";
    } catch (const EpdfError& E) {
      EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Die temporäre Datei für Stream-Daten in „"))) << E.Message().toStdString();
    }
  }
  // Each page is either converted in full (its contents kept in memory) or not touched.
  int32_t converted = 0;
  for (int32_t i = 0; i < kPages; ++i) {
    TpdfPage* page = loaded->GetPage(i);
    EXPECT_FALSE(page->ContentStreams().front()->IsSpilled());
    const QByteArray content = page->ContentData();
    if (content.contains("Tj")) continue;
    EXPECT_EQ(content.count("h f"), i + 1) << "page " << i;
    ++converted;
  }
  EXPECT_GE(converted, 1);
  const QString out = FvTestTempDir() + QStringLiteral("/whole.pdf");
  ASSERT_TRUE(FvTestWriteFile(out, loaded->SaveToBytes()));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
}

TEST(PdfTextToPathsTest, NewFormsAndType3GlyphsWaitInTheTemporaryFileLikePages)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  // A form with its own text (rewritten in place), a form that shows text in its caller's font
  // (a copy for each of two sizes) and a Type 3 glyph (a form of its own).
  TTestPdf pdf;
  const int32_t own = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "BT /F1 12 Tf 72 600 Td (Form) Tj ET");
  const int32_t caller = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "BT 72 500 Td (Var) Tj ET");
  const int32_t proc = pdf.AddStream(QByteArray(), "100 0 0 0 100 100 d1 0 0 100 100 re f");
  const QByteArray type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 97 "
                           "/LastChar 97 /Widths [100] /Encoding << /Type /Encoding /Differences [97 /a] >> /CharProcs << /a " +
                           QByteArray::number(proc) + " 0 R >> >>";
  pdf.AddPage("/A Do BT /F1 10 Tf ET /B Do BT /F1 20 Tf ET /B Do BT /T3 50 Tf 72 300 Td (a) Tj ET\n",
              "<< /Font << /F1 " + TestHelvetica() + " /T3 " + type3 + " >> /XObject << /A " + QByteArray::number(own) +
                  " 0 R /B " + QByteArray::number(caller) + " 0 R >> >>");
  auto doc = pdf.Load();
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*doc, {});
  EXPECT_EQ(r.Forms, 3);
  EXPECT_EQ(r.Type3Glyphs, 1);
  EXPECT_EQ(r.KeptGlyphs, 0);
  TpdfDict* xobjects = PdfDictDict(*doc, doc->GetPage(0)->Resources(), u"XObject");
  ASSERT_NE(xobjects, nullptr);
  // Every new form content waits in the temporary file: the form rewritten in place, both
  // copies and the glyph form; the form whose copies were made keeps its own text.
  std::vector<TpdfStream*> made;
  for (int32_t i = 0; i < xobjects->Count(); ++i) {
    TpdfStream* s = PdfResolveStream(*doc, xobjects->GetValueAt(i));
    ASSERT_NE(s, nullptr);
    const QString name = xobjects->GetKey(i);
    EXPECT_EQ(s->IsSpilled(), name != u"B") << name.toStdString();
    if (name != u"B") made.push_back(s);
  }
  ASSERT_EQ(made.size(), 4u);
  const QByteArray fromFile = doc->SaveToBytes();
  // Read back, each is compressed outlines without text, each its own.
  std::vector<QByteArray> contents;
  for (TpdfStream* s : made) {
    EXPECT_EQ(s->Dict()->NameValue(u"Filter"), QStringLiteral("FlateDecode"));
    contents.push_back(doc->StreamData(s));
    EXPECT_FALSE(s->IsSpilled());
    EXPECT_FALSE(contents.back().contains("Tj")) << contents.back().constData();
    EXPECT_TRUE(contents.back().contains(" f")) << contents.back().constData();
  }
  EXPECT_EQ(std::set<QByteArray>(contents.begin(), contents.end()).size(), 4u);
  EXPECT_FALSE(doc->StreamData(PdfResolveStream(*doc, xobjects->Get(u"B"))).isEmpty());
  EXPECT_EQ(WithoutIds(fromFile), WithoutIds(doc->SaveToBytes()));
  const QString out = FvTestTempDir() + QStringLiteral("/forms.pdf");
  ASSERT_TRUE(FvTestWriteFile(out, fromFile));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout.trimmed().replace("\f", "").isEmpty());
}

TEST(PdfTextToPathsTest, FontOfAConvertedFormReachedAgainBeyondTheNestingLimitGoes)
{
  // The form X is rewritten at once, then reached again below thirteen forms, where only its
  // fonts are read: from its new content, which names none.
  TTestPdf pdf;
  const int32_t x = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "BT /F2 10 Tf 72 72 Td (deep) Tj ET");
  QByteArray xobjects = "/X " + QByteArray::number(x) + " 0 R ";
  for (int i = 0; i < 13; ++i) {
    const QByteArray body = i < 12 ? "/C" + QByteArray::number(i + 1) + " Do" : QByteArray("/X Do");
    const int32_t c = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", body);
    xobjects += "/C" + QByteArray::number(i) + ' ' + QByteArray::number(c) + " 0 R ";
  }
  pdf.AddPage("/X Do /C0 Do\nBT /F1 12 Tf 72 700 Td (Hello) Tj ET\n",
              "<< /Font << /F1 " + TestHelvetica() + " /F2 " + TestHelvetica() + " >> /XObject << " + xobjects + ">> >>");
  auto doc = pdf.Load();
  const TpdfTextToPathsReport r = PdfConvertTextToPaths(*doc, {});
  EXPECT_EQ(r.Forms, 1);
  EXPECT_EQ(r.FontsRemoved, 2);
  EXPECT_EQ(FontDict(*doc, 0), nullptr);
}
