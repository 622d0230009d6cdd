// The converter's annotation and form steps: allowed types, flags, actions, one normal
// appearance, missing appearances drawn, and the form cleaned; the result judged by qpdf.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/forms/Folvane.Fields.h"
#include "platform/testing/FvTestUtil.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One page with: a hidden note (5), a pop-up with F 3 (6), a caret (7), a blue square without
// appearance (8), a link (9), a line of zero width without appearance (10), a check box widget
// whose N is a stream and which has no AS (11), and a text field (12) of a form that asks for
// appearances, carries XFA and field actions.
QByteArray AnnotPdf()
{
  return "%PDF-1.7\n"
         "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [11 0 R 12 0 R] /NeedAppearances true "
         "/XFA [(datasets) 13 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
         "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >> endobj\n"
         "5 0 obj << /Type /Annot /Subtype /Text /F 2 /Rect [10 10 30 30] >> endobj\n"
         "6 0 obj << /Type /Annot /Subtype /Popup /F 3 /Rect [40 10 90 30] >> endobj\n"
         "7 0 obj << /Type /Annot /Subtype /Caret /Rect [100 10 110 20] >> endobj\n"
         "8 0 obj << /Type /Annot /Subtype /Square /C [0 0 1] /Rect [10 100 110 150] /AA << /E << /S /JavaScript /JS (1) >> >> >> endobj\n"
         "9 0 obj << /Type /Annot /Subtype /Link /Rect [10 200 50 210] >> endobj\n"
         "10 0 obj << /Type /Annot /Subtype /Line /Rect [150 10 150 50] >> endobj\n"
         "11 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Off /Rect [150 100 164 114] "
         "/AP << /N 14 0 R /D 14 0 R >> /A << /S /JavaScript /JS (1) >> >> endobj\n"
         "12 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Anna) /Rect [150 150 280 170] "
         "/DA (/Helv 10 Tf 0 g) /AA << /K << /S /JavaScript /JS (1) >> >> >> endobj\n"
         "13 0 obj << /Length 8 >> stream\n<xdp/>  \nendstream endobj\n"
         "14 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 12 >> stream\n0 0 14 14 re f\nendstream endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

struct TAnnotCase {
  const char* Name;
  int32_t Part;
  const char* Kept;  // the subtypes left on the page, in order
  bool CaretNote;
};

class PdfAConvertAnnots : public testing::TestWithParam<TAnnotCase> {};

TEST_P(PdfAConvertAnnots, TypesFlagsAndAppearances)
{
  auto doc = TpdfDocument::LoadFromBytes(AnnotPdf());
  const QStringList notes = PdfAConvert(*doc, TpdfAFlavour::Make(GetParam().Part, u'B'));
  TpdfArray* annots = doc->GetPage(0)->Annotations(false);
  QStringList kept;
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfDict* a = doc->Resolve(annots->GetItem(i))->As<TpdfDict>();
    kept.append(a->NameValue(u"Subtype"));
    EXPECT_EQ(a->IntValue(u"F") & (1 | 2 | 32 | 256), 0) << "flags of " << kept.back().toStdString();
    EXPECT_NE(a->IntValue(u"F") & 4, 0);
    EXPECT_FALSE(a->Has(u"AA"));
    TpdfDict* ap = a->Get(u"AP") ? doc->Resolve(a->Get(u"AP"))->As<TpdfDict>() : nullptr;
    if (ap) {
      EXPECT_EQ(ap->Count(), 1) << "only N stays";
      EXPECT_TRUE(ap->Has(u"N"));
    }
    // Part 1 draws missing appearances of widgets only.
    if (kept.back() == u"Square") {
      EXPECT_EQ(ap != nullptr, GetParam().Part > 1) << "missing appearance drawn";
    }
    if (kept.back() == u"Link") {
      EXPECT_TRUE(ap == nullptr);
    }
    if (kept.back() == u"Line" && GetParam().Part > 1) {
      EXPECT_EQ(a->Get(u"Rect")->ToPdfString(), QStringLiteral("[150 10 150 10]"));
    }
    if (kept.back() == u"Widget" && a->NameValue(u"FT") == u"Btn") {
      EXPECT_EQ(a->NameValue(u"AS"), QStringLiteral("On"));
      EXPECT_TRUE(doc->Resolve(ap->Get(u"N"))->As<TpdfDict>()->Has(u"On"));
      EXPECT_FALSE(a->Has(u"A"));
    }
  }
  EXPECT_EQ(kept.join(u',').toStdString(), GetParam().Kept);
  EXPECT_EQ(notes.contains(QStringLiteral("Anmerkungen der Art Caret entfernt (in dieser PDF/A-Variante nicht erlaubt).")),
            GetParam().CaretNote);
  EXPECT_TRUE(notes.contains(QStringLiteral("Versteckte Anmerkungen entfernt.")));
}

const TAnnotCase kAnnotCases[] = {
    {"PartOne", 1, "Popup,Square,Link,Line,Widget,Widget", true},
    {"PartTwo", 2, "Popup,Caret,Square,Link,Line,Widget,Widget", false},
};

INSTANTIATE_TEST_SUITE_P(Parts, PdfAConvertAnnots, testing::ValuesIn(kAnnotCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// qpdf reads the saved file: no NeedAppearances, XFA or field actions remain, and the text field
// has an appearance again.
TEST(PdfAConvertForm, NoFormScriptsRemainForQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  auto doc = TpdfDocument::LoadFromBytes(AnnotPdf());
  PdfAConvert(*doc, TpdfAFlavour::Make(2, u'B'));
  for (const TpdfField& f : PdfReadFields(*doc))
    if (f.FullName == u"name") {
      EXPECT_TRUE(f.Widgets.at(0).Dict->Has(u"AP"));
    }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.pdf"));
  doc->SaveToFile(path);
  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr.toStdString();
  for (const char* key : {"\"/NeedAppearances\"", "\"/XFA\"", "\"/AA\"", "\"/JavaScript\""})
    EXPECT_FALSE(json.Stdout.contains(key)) << key;
}

}  // namespace

namespace {

// A kept appearance stream stays byte for byte; a drawn one shows in pdftoppm's picture.
TEST(PdfAConvertAnnotsPicture, KeptStreamsUnchangedDrawnOnesVisible)
{
  FV_REQUIRE_TOOL("pdftoppm");
  auto doc = TpdfDocument::LoadFromBytes(AnnotPdf());
  const QByteArray kept = doc->GetObject(14)->As<TpdfStream>()->Data();
  PdfAConvert(*doc, TpdfAFlavour::Make(2, u'B'));
  EXPECT_EQ(doc->GetObject(14)->As<TpdfStream>()->Data(), kept);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.pdf"));
  doc->SaveToFile(path);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                     QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                                                     path, dir.filePath(QStringLiteral("page"))});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QImage page(dir.filePath(QStringLiteral("page.png")));
  ASSERT_FALSE(page.isNull());
  // The square's left edge at x 10.5 from y 100 to 150 (page height 300): blue.
  const QColor edge = page.pixelColor(10, 300 - 125);
  EXPECT_LT(edge.red(), 128);
  EXPECT_GT(edge.blue(), 128);
  const QColor inside = page.pixelColor(60, 300 - 125);
  EXPECT_GT(inside.red(), 200) << "not filled";
}

// In PDF/A-4f the file of an attachment annotation becomes a document attachment.
TEST(PdfAConvertAnnotsAttach, PartFourKeepsTheFileAsDocumentAttachment)
{
  FV_REQUIRE_TOOL("pdfdetach");
  const QByteArray pdf =
      "%PDF-1.7\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >> endobj\n"
      "4 0 obj << /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /Type /Filespec "
      "/F (notiz.txt) /UF (notiz.txt) /EF << /F 5 0 R >> >> >> endobj\n"
      "5 0 obj << /Type /EmbeddedFile /Subtype /text#2Fplain /Length 5 >> stream\nHallo\nendstream endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  const QStringList notes = PdfAConvert(*doc, TpdfAFlavour::Make(4, u'F'));
  EXPECT_TRUE(notes.contains(QStringLiteral("Datei der Anmerkung \"notiz.txt\" als Dokumentanhang übernommen.")))
      << notes.join(u'\n').toStdString();
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.pdf"));
  doc->SaveToFile(path);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), path});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stdout.contains("notiz.txt")) << r.Stdout.toStdString();
}

}  // namespace
