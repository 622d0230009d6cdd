// The output preview's default ink source over the prepress engine.
#include "app/document/FolvaneApp.Document.h"
#include "app/document/FolvaneApp.PanelSources.h"

#include <gtest/gtest.h>

namespace {

// Builds a one-page PDF of 72 x 72 points around AContent. Objects are numbered by their place in
// bodies, so the references 2 0 R to 4 0 R rely on that order.
QByteArray InkPdf(const QByteArray& AContent)
{
  const QByteArray stream = "<< /Length " + QByteArray::number(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream";
  const std::vector<QByteArray> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R /Resources << /ColorSpace << /CS0 "
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>] >> >> >>",
      stream};
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < qsizetype(bodies.size()); ++i) {
    // Taken before the object is appended, so it is the byte position where "N 0 obj" begins.
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + bodies[size_t(i)] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 5\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, hence the zero padding to ten digits and the blank before
  // the newline.
  for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  return out + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

TEST(TfvPdfInkSource, IsTheDefaultAndMeasuresThePage)
{
  const std::shared_ptr<IfvInkSource> source = FvPanelSources().Inks;
  ASSERT_NE(source, nullptr);
  TfvDocument doc;
  // Black fills the lower half of the page and full-tint Gold the upper half, without overlap: 50
  // percent each, and 100 as the highest total.
  doc.LoadPdf(QStringLiteral("/tmp/inks.pdf"), InkPdf("0 0 0 1 k 0 0 72 36 re f /CS0 cs 1 scn 0 36 72 36 re f"), QString());
  EXPECT_EQ(source->Inks(doc), (QStringList{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
  const TfvInkCoverage c = source->Coverage(doc, 0, 50, 300);
  ASSERT_EQ(c.Inks.size(), 5u);
  EXPECT_NEAR(c.Inks[3].Average, 50, 1);
  EXPECT_NEAR(c.Inks[4].Average, 50, 1);
  EXPECT_NEAR(c.Inks[0].Average, 0, 0.01);
  EXPECT_EQ(c.MaxTotal, 100);
  EXPECT_EQ(c.AreaAbove, 0);
  // A new version of the document is read again.
  doc.LoadPdf(QStringLiteral("/tmp/inks.pdf"), InkPdf("0 0 0 1 k 0 0 72 72 re f").replace("/Separation /Gold", "/Separation /Cyan"), QString());
  // The document has one page, so index 5 yields no inks.
  EXPECT_EQ(source->Coverage(doc, 5, 50, 300).Inks.size(), 0u);
  // Cyan is already a process ink, so no fifth entry appears. Both names have four letters, which
  // keeps the xref offsets right after the replacement.
  EXPECT_EQ(source->Inks(doc).size(), 4);
}

}  // namespace
