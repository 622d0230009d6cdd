// Automatic tagging: written marked content on small pages, the twin exports against pdfinfo,
// rendering before and after, qpdf, refusals and the document-level entries.
#include "StructOracle.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "pdf/structure/Folvane.Tagger.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// FV_SOURCE_DIR has to be a plain string literal, because QStringLiteral joins it with the path at
// compile time. The trailing slash lets the tests append a bare file name.
const QString TwinDir = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/twins/");

// The content must select its font as /F1, the one name the page's resources define.
std::unique_ptr<TpdfDocument> Page(const QByteArray& AContent)
{
  TTestPdf pdf;
  pdf.AddPage(AContent, "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  return pdf.Load();
}

// PdfA is true by default and would add the conversion to PDF/A; switching it off limits a test to
// tagging and the document-level entries.
TpdfAutoTagOptions NoPdfA()
{
  TpdfAutoTagOptions o;
  o.PdfA = false;
  return o;
}

// Looks through nested elements and stops at the first text that FoldSpace does not reduce to
// nothing, so an element holding only white space counts as empty.
bool HasText(const TStructNode& ANode)
{
  for (const auto& k : ANode.Kids)
    if ((k->Kind == TStructNode::nkText && !FoldSpace(k->Text).isEmpty()) || (k->Kind == TStructNode::nkElement && HasText(*k)))
      return true;
  return false;
}

// Element types of Document's children as pdfinfo shows them; an empty paragraph (the page
// break of the export) shows nothing and is left out.
void TypeSequence(const TStructNode& ANode, QStringList& AOut)
{
  for (const auto& k : ANode.Kids) {
    if (k->Kind != TStructNode::nkElement) continue;
    // Grouping elements are replaced by their children in the same list, so Document/Sect/P and
    // Document/P give the same sequence. Other elements add their own type and are not entered: a
    // table is one entry, whatever its rows hold.
    if (k->Type == u"Document" || k->Type == u"Part" || k->Type == u"Sect" || k->Type == u"Div")
      TypeSequence(*k, AOut);
    else if (k->Type != u"P" || HasText(*k))
      AOut << k->Type;
  }
}

QStringList PdfinfoTypes(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct-text"), AFile});
  // An ASSERT would not compile here, since the function returns a value; after a failure the
  // output is still parsed and the comparison in the caller goes on.
  EXPECT_EQ(r.ExitCode, 0);
  QStringList out;
  TypeSequence(*ParsePdfinfoStruct(r.Stdout), out);
  return out;
}

}  // namespace

TEST(PdfAutoTagTest, TextAndRuleGetParagraphAndArtifact)
{
  // The baselines lie at 720 and 706, 14 units apart at font size 12, which is close enough for
  // one paragraph. The rule at 700 is painted first and must not join it.
  auto doc = Page("0 0 1 RG 72 700 m 500 700 l S\nBT /F1 12 Tf 72 720 Td (Hello) Tj 0 -14 Td (World) Tj ET\n");
  const TpdfAutoTagResult r = PdfRunTagger(*doc, NoPdfA());
  ASSERT_TRUE(r.Tagged);
  EXPECT_EQ(r.Paragraphs, 1);
  const QByteArray c = doc->GetPage(0)->ContentData();
  // The artifact opens before the moveto, the paragraph spans both Tj, BT/ET stay outside.
  EXPECT_TRUE(c.contains("RG\n/Artifact BMC\n 72 700 m 500 700 l S\nEMC")) << c.constData();
  // The match is byte for byte. The tagger puts its operators on lines of their own and keeps the
  // original bytes between the old ones, hence the space before (Hello).
  EXPECT_TRUE(c.contains("BT /F1 12 Tf 72 720 Td\n/P <</MCID 0>> BDC\n (Hello) Tj 0 -14 Td (World) Tj\nEMC ET")) << c.constData();
  TpdfStructTree tree(doc.get());
  ASSERT_EQ(tree.Root()->KidCount(), 1);
  EXPECT_EQ(tree.Root()->GetKid(0)->Element()->StructType(), QStringLiteral("Document"));
  // simplified() turns any run of white space into one space, so the check holds whether the two
  // strings are joined by a space or a line break.
  EXPECT_EQ(tree.ContentText(0, 0, 0).simplified(), QStringLiteral("Hello World"));
}

TEST(PdfAutoTagTest, ContentInsideArtifactIsNotWrappedAgain)
{
  auto doc = Page("/Artifact BMC 0 0 1 RG 72 700 m 500 700 l S EMC\nBT /F1 12 Tf 72 720 Td (Body text) Tj ET\n");
  ASSERT_TRUE(PdfRunTagger(*doc, NoPdfA()).Tagged);
  // A second opening would mean that the stroked line, already inside an artifact, had been
  // wrapped once more.
  EXPECT_EQ(doc->GetPage(0)->ContentData().count("/Artifact BMC"), 1);
}

TEST(PdfAutoTagTest, LinkBecomesChildOfTheParagraphItCovers)
{
  TTestPdf pdf;
  // The page names its annotations as objects 5 and 6 before they exist. The next two Add calls
  // have to produce exactly these numbers, so no other object may be added in between.
  pdf.AddPage("BT /F1 12 Tf 72 720 Td (Mehr erfahren) Tj ET\n", "<< /Font << /F1 " + TestHelvetica() + " >> >>",
              "/Annots [5 0 R 6 0 R]");
  // This rectangle encloses the text at (72, 720); the next one lies far away from it, so its link
  // has no paragraph to join.
  pdf.Add("<< /Type /Annot /Subtype /Link /Rect [70 715 160 735] >>");
  pdf.Add("<< /Type /Annot /Subtype /Link /Rect [300 100 400 120] /A << /S /URI /URI (https://example.org) >> >>");
  auto doc = pdf.Load();
  const QStringList log = PdfAutoTag(*doc, NoPdfA());
  TpdfStructTree tree(doc.get());
  TpdfStructElement* document = tree.Root()->GetKid(0)->Element();
  ASSERT_GE(document->KidCount(), 2);
  TpdfStructElement* p = document->GetKid(0)->Element();
  EXPECT_EQ(p->StructType(), QStringLiteral("P"));
  ASSERT_EQ(p->KidCount(), 2);
  // The paragraph keeps its own content as kid 0 and the link follows as kid 1; the link without
  // text below it becomes a child of Document instead.
  EXPECT_EQ(p->GetKid(1)->Element()->StructType(), QStringLiteral("Link"));
  EXPECT_EQ(document->GetKid(1)->Element()->StructType(), QStringLiteral("Link"));
  // A link over text is described by that text; the other one falls back to its URI behind a
  // German prefix.
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictGet(*doc, PdfAs<TpdfDict>(doc->GetObject(5)), u"Contents"))->AsText(), QStringLiteral("Mehr erfahren"));
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictGet(*doc, PdfAs<TpdfDict>(doc->GetObject(6)), u"Contents"))->AsText(),
            QStringLiteral("Verweis auf https://example.org"));
  EXPECT_EQ(log.last(), QStringLiteral("Titel gesetzt: Mehr erfahren"));
}

TEST(PdfAutoTagTest, PageWithMcidRefusesAndClaimsNothing)
{
  auto doc = Page("/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Tagged) Tj ET EMC\n");
  const QStringList log = PdfAutoTag(*doc, NoPdfA());
  EXPECT_TRUE(log.contains(QStringLiteral("Seite 1 enthält bereits markierte Inhalte mit MCID; automatisches Taggen nicht möglich.")));
  TpdfDict* catalog = doc->Catalog();
  // A refused page must leave neither the marked flag nor the PDF/UA identification, as both would
  // claim tags that were not written.
  EXPECT_EQ(PdfDictDict(*doc, catalog, u"MarkInfo"), nullptr);
  EXPECT_FALSE(TpdfMetadata::XmpOf(*doc).contains(u"pdfuaid"));
  // Language and title are still set.
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictGet(*doc, catalog, u"Lang"))->AsText(), QStringLiteral("de-DE"));
  EXPECT_TRUE(PdfInfoDict(*doc, false)->Has(u"Title"));
}

TEST(PdfAutoTagTest, EmptyPageGivesDefaultTitleAndKeepsLanguage)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  // The language set here differs from the de-DE that a document without one receives, so an
  // overwritten value would show.
  doc->Catalog()->PutText(QStringLiteral("Lang"), QStringLiteral("en-US"));
  const QStringList log = PdfAutoTag(*doc, NoPdfA());
  EXPECT_EQ(log.last(), QStringLiteral("Titel gesetzt: Dokument"));
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictGet(*doc, doc->Catalog(), u"Lang"))->AsText(), QStringLiteral("en-US"));
  // A page with nothing to tag is no refusal: the identification is written, unlike for the page
  // with an MCID.
  EXPECT_TRUE(TpdfMetadata::XmpOf(*doc).contains(u"pdfuaid"));
}

// The untagged LibreOffice export tagged by us: same Document children as the tagged export,
// identical rendering, a clean qpdf check, and a second run that changes nothing.
TEST(PdfAutoTagTest, UntaggedTwinAgainstTaggedTwin)
{
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("compare");
  FV_REQUIRE_TOOL("qpdf");
  const QString tmp = FvTestTempDir();
  const QString in = TwinDir + "twins-untagged.pdf";
  const QString out = tmp + "/tagged.pdf";
  {
    // The scope ends the first document before the result is read back, so all later checks see
    // only what was saved to the file.
    auto doc = TpdfDocument::LoadFromFile(in);
    const QStringList log = PdfAutoTag(*doc, NoPdfA());
    ASSERT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& S) { return S.startsWith(u"Automatisch getaggt:"); }))
        << log.join(u'\n').toStdString();
    ASSERT_TRUE(FvTestWriteFile(out, doc->SaveToBytes()));
  }
  const QStringList expected = PdfinfoTypes(TwinDir + "twins-tagged.pdf");
  const QStringList ours = PdfinfoTypes(out);
  // Joining the types by line breaks lets gtest print a line diff when the sequences differ.
  EXPECT_EQ(ours.join(u'\n').toStdString(), expected.join(u'\n').toStdString());

  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  // qpdf also returns a nonzero code when it only has warnings, so those fail the test too.
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();

  for (const QString& f : {in, out})
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), f,
                                                        tmp + (f == in ? "/before" : "/after")})
                  .ExitCode,
              0);
  const QStringList pages = QDir(tmp).entryList({QStringLiteral("before*.png")});
  ASSERT_FALSE(pages.isEmpty());
  for (const QString& p : pages) {
    QString after = p;
    // pdftoppm appends the same page suffix to both prefixes, so before-1.png pairs with
    // after-1.png. If the second picture is missing, compare prints an error instead of 0 and the
    // check fails.
    after.replace(QStringLiteral("before"), QStringLiteral("after"));
    const TFvToolResult ae = FvTestRunTool(QStringLiteral("compare"),
                                           {QStringLiteral("-metric"), QStringLiteral("AE"), tmp + u'/' + p, tmp + u'/' + after,
                                            QStringLiteral("null:")});
    // compare writes its metric to standard error. AE is the number of differing pixels, so 0
    // means an identical page.
    EXPECT_EQ(ae.Stderr.trimmed(), QByteArray("0")) << p.toStdString();
  }

  auto again = TpdfDocument::LoadFromFile(out);
  const uint64_t edits = again->EditCount();
  const TpdfAutoTagResult r = PdfRunTagger(*again, NoPdfA());
  EXPECT_FALSE(r.Tagged);
  EXPECT_EQ(r.Notes, QStringList{QStringLiteral("Das Dokument ist bereits getaggt; der vorhandene Strukturbaum bleibt unverändert.")});
  // The unchanged edit count shows that the refused run did not touch the document, which the note
  // alone would not prove.
  EXPECT_EQ(again->EditCount(), edits);
}

TEST(PdfAutoTagTest, ConvertsToPdfA2aAndChecksClean)
{
  FV_REQUIRE_TOOL("qpdf");
  auto doc = TpdfDocument::LoadFromFile(TwinDir + "twins-untagged.pdf");
  const QStringList log = PdfAutoTag(*doc, TpdfAutoTagOptions::Default());
  EXPECT_TRUE(log.contains(QStringLiteral("Zugleich umgewandelt in PDF/A-2a."))) << log.join(u'\n').toStdString();
  const QString xmp = TpdfMetadata::XmpOf(*doc);
  // The PDF/UA identification has to be in the same XMP packet after the conversion to PDF/A.
  EXPECT_TRUE(xmp.contains(u"pdfuaid:part")) << xmp.toStdString();
  const QString out = FvTestTempDir() + "/pdfa.pdf";
  ASSERT_TRUE(FvTestWriteFile(out, doc->SaveToBytes()));
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
}
