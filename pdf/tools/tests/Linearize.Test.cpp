// Linearised output: the bit writer, the layout of small made documents, and qpdf's own
// linearisation check over the corpus files qpdf accepts and over TeX documentation.

#include "pdf/tools/Folvane.Linearize.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct TBitsCase {
  const char* Name;
  int64_t Value;
  int32_t Bits;
};

class BitsForTest : public testing::TestWithParam<TBitsCase> {};

TEST_P(BitsForTest, HighestBitPlusOne)
{
  EXPECT_EQ(BitsFor(GetParam().Value), GetParam().Bits);
}

// The expected width steps up at powers of two: 255 fits in 8 bits, while 256 has its highest bit
// at position 8 and needs 9. Zero and negative values need no bits at all.
INSTANTIATE_TEST_SUITE_P(Values, BitsForTest,
                         testing::Values(TBitsCase{"Zero", 0, 0}, TBitsCase{"Negative", -5, 0},
                                         TBitsCase{"One", 1, 1}, TBitsCase{"Two", 2, 2},
                                         TBitsCase{"Three", 3, 2}, TBitsCase{"Byte", 255, 8},
                                         TBitsCase{"NineBits", 256, 9}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(BitWriterTest, PacksMostSignificantFirst)
{
  TBitWriter w;
  // The value 5 in three bits is 101. Flush fills the rest of the byte with zeros on the right,
  // giving 10100000 or 0xA0.
  w.Write(5, 3);
  w.Flush();
  EXPECT_EQ(w.Bytes(), QByteArray("\xA0", 1));
  TBitWriter ones;
  for (int i = 0; i < 8; ++i) ones.Write(1, 1);
  // Eight single bits complete a byte, so it counts without a Flush.
  EXPECT_EQ(ones.Size(), 1);
  // A field of width 0 adds nothing. Such fields do occur, because BitsFor(0) is 0.
  ones.Write(0, 0);
  EXPECT_EQ(ones.Bytes(), QByteArray("\xFF", 1));
}

// A document of APages pages; page 2 and 3 share one font object, page 1 and 3 another.
std::unique_ptr<TpdfDocument> MakeDocument(int APages)
{
  auto doc = std::make_unique<TpdfDocument>();
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  // The clone must be added before the original is moved away in the next line. The two fonts have
  // equal content but separate object numbers, so sharing can be told apart by number.
  const int32_t fontA = doc->AddObject(font->Clone());
  const int32_t fontB = doc->AddObject(std::move(font));
  for (int i = 0; i < APages; ++i) {
    TpdfPage* page = doc->InsertPage(i, TpdfRect{0, 0, 300, 200});
    page->SetContentData("BT /F1 24 Tf 20 100 Td (Seite " + QByteArray::number(i + 1) + ") Tj ET", true);
    auto fonts = std::make_unique<TpdfDict>();
    // Page 1 and the pages from the fourth on take fontA, pages 2 and 3 take fontB. With fewer
    // than three pages no font is shared, and with one page fontB is not used by a page at all.
    fonts->PutRef(QStringLiteral("F1"), i == 1 ? fontB : (i == 2 ? fontB : fontA), 0);
    // The page's text does not use F2. The reference in the resources alone makes fontA an object
    // the third page needs, shared with page 1.
    if (i == 2) fonts->PutRef(QStringLiteral("F2"), fontA, 0);
    page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  }
  return doc;
}

// Returns an empty string when qpdf is content, otherwise the start of its output, so a failed
// comparison shows the reason.
QString CheckLinearization(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check-linearization"), AFile});
  // The exit code alone is not relied on: the success phrase must be there, no WARNING may appear,
  // and stderr must be empty.
  if (r.ExitCode != 0 || !r.Stdout.contains("no linearization errors") || r.Stdout.contains("WARNING") ||
      !r.Stderr.isEmpty())
    return QString::fromUtf8(r.Stdout + r.Stderr).left(600);
  return QString();
}

TEST(LinearizeTest, MadeDocumentsPassQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  // One page leaves no section for later pages, two pages share no font, and five bring in objects
  // shared between the first and later pages as well as among later ones.
  for (int pages : {1, 2, 5}) {
    SCOPED_TRACE(pages);
    auto doc = MakeDocument(pages);
    doc->SetVersion(QStringLiteral("1.3"));  // below 1.4 is raised to it
    const QByteArray bytes = PdfLinearize(*doc);
    // The second header line is a comment with four bytes above 127, the usual sign for transfer
    // programs to treat the file as binary.
    EXPECT_TRUE(bytes.startsWith("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    const QString file = dir + QStringLiteral("/made%1.pdf").arg(pages);
    ASSERT_TRUE(FvTestWriteFile(file, bytes));
    EXPECT_EQ(CheckLinearization(file).toStdString(), "");
    // Same bytes when read back: the layout holds once reopened.
    auto again = TpdfDocument::LoadFromBytes(bytes);
    EXPECT_EQ(again->PageCount(), pages);
    // The file must open through its own cross-reference data, without the loader having to repair
    // it.
    EXPECT_FALSE(again->Repaired());
  }
}

TEST(LinearizeTest, OnePageHintTableIsTheHeaderAlone)
{
  auto doc = MakeDocument(1);
  const QByteArray bytes = PdfLinearize(*doc);
  // S is the offset of the shared object table within the hint stream, directly behind the page
  // table. With one page the least and greatest values coincide, so their differences take
  // BitsFor(0) = 0 bits and the page entry has no bytes. What remains is the header, five fields
  // of 4 bytes and eight of 2, so 36.
  EXPECT_TRUE(bytes.contains("<< /S 36 /Length ")) << bytes.left(800).constData();
}

TEST(LinearizeTest, DroppedObjectsAreWrittenAsNull)
{
  auto doc = MakeDocument(1);
  // The document is far too small to have an object 9999, so this reference leads nowhere.
  doc->GetPage(0)->Dict()->PutRef(QStringLiteral("Missing"), 9999, 0);
  const QByteArray bytes = PdfLinearize(*doc);
  // Object number 0 cannot be referred to. It would appear here if the missing object were written
  // with an unassigned new number.
  EXPECT_FALSE(bytes.contains("0 0 R"));
  // Null, or left out, which means the same.
  EXPECT_TRUE(bytes.contains("/Missing null") || !bytes.contains("/Missing"));
}

// Structures whose objects readers of the hint tables count otherwise than page by page: each
// row changes a three-page document, and qpdf's check of the output must stay clean.
struct TShapeCase {
  const char* Name;
  // A plain function pointer, so the table can hold named functions as well as lambdas without
  // captures.
  void (*Change)(TpdfDocument& ADoc);
};

// Each page gets a thumbnail object of its own, so the number of objects per page rises without
// anything new being shared.
void AddThumbnails(TpdfDocument& ADoc)
{
  for (int i = 0; i < ADoc.PageCount(); ++i) {
    auto d = std::make_unique<TpdfDict>();
    d->PutInt(QStringLiteral("Width"), 2);
    d->PutInt(QStringLiteral("Height"), 1);
    d->PutInt(QStringLiteral("BitsPerComponent"), 8);
    d->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceGray"));
    // Two pixels of 8 bits in one grey channel make two bytes, matching the Width and Height
    // above.
    const int32_t thumb = ADoc.AddObject(std::make_unique<TpdfStream>(std::move(d), QByteArray("\x00\xFF", 2)));
    ADoc.GetPage(i)->Dict()->PutRef(QStringLiteral("Thumb"), thumb, 0);
  }
}

void ReferenceNullObjects(TpdfDocument& ADoc)
{
  // An object that exists but holds null. The first and third pages refer to the same number, so
  // it looks shared, although such an entry counts as absent in PDF.
  const int32_t null = ADoc.AddObject(std::make_unique<TpdfNull>());
  ADoc.GetPage(0)->Dict()->PutRef(QStringLiteral("PieceInfo"), null, 0);
  // Index 2 needs a document of at least three pages.
  ADoc.GetPage(2)->Dict()->PutRef(QStringLiteral("PieceInfo"), null, 0);
}

// An outline item goes to a page object that the tree does not list.
void OutlineToPageOutsideTheTree(TpdfDocument& ADoc, bool AFirst)
{
  auto content = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), QByteArray("0 0 10 10 re f"));
  // The content stream comes first because the page dictionary needs its number.
  const int32_t contentNum = ADoc.AddObject(std::move(content));
  auto orphan = std::make_unique<TpdfDict>();
  // The page has no Parent and is not entered in any Kids array, so the outline is the only way to
  // reach it and the page count stays the same.
  orphan->PutName(QStringLiteral("Type"), QStringLiteral("Page"));
  orphan->PutRef(QStringLiteral("Contents"), contentNum, 0);
  const int32_t orphanNum = ADoc.AddObject(std::move(orphan));
  // Added empty to obtain its number. The item needs that number as Parent, while the root needs
  // the item's number as First and Last, so the root is filled in afterwards.
  const int32_t outlines = ADoc.AddObject(std::make_unique<TpdfDict>());
  auto item = std::make_unique<TpdfDict>();
  item->PutText(QStringLiteral("Title"), QStringLiteral("Verwaist"));
  item->PutRef(QStringLiteral("Parent"), outlines, 0);
  auto dest = std::make_unique<TpdfArray>();
  dest->Add(std::make_unique<TpdfRef>(orphanNum, 0));
  dest->AddName(QStringLiteral("Fit"));
  item->Put(QStringLiteral("Dest"), std::move(dest));
  const int32_t itemNum = ADoc.AddObject(std::move(item));
  TpdfDict* root = PdfAs<TpdfDict>(ADoc.GetObject(outlines));
  root->PutName(QStringLiteral("Type"), QStringLiteral("Outlines"));
  root->PutRef(QStringLiteral("First"), itemNum, 0);
  root->PutRef(QStringLiteral("Last"), itemNum, 0);
  root->PutInt(QStringLiteral("Count"), 1);
  ADoc.Catalog()->PutRef(QStringLiteral("Outlines"), outlines, 0);
  // With this page mode a viewer shows the outline on opening, so a linearised file keeps the
  // outline with the objects of the first page.
  if (AFirst) ADoc.Catalog()->PutName(QStringLiteral("PageMode"), QStringLiteral("UseOutlines"));
}

void DropTreeTypes(TpdfDocument& ADoc)
{
  // Without Type, pages can be recognised only by their place in the tree and not by what their
  // dictionary says.
  for (int i = 0; i < ADoc.PageCount(); ++i) ADoc.GetPage(i)->Dict()->Remove(QStringLiteral("Type"));
  // The root node is reached through its reference in the catalog. Nodes between the root and the
  // pages are left alone.
  if (const auto* pages = PdfAs<TpdfRef>(ADoc.Catalog()->Get(u"Pages")))
    PdfAs<TpdfDict>(ADoc.GetObject(pages->Num()))->Remove(QStringLiteral("Type"));
}

class LinearizeShapeTest : public testing::TestWithParam<TShapeCase> {};

TEST_P(LinearizeShapeTest, HintTablesAgreeWithQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  // Three pages are the least that has a font shared between the first and a later page, and some
  // of the changes address page index 2.
  auto doc = MakeDocument(3);
  GetParam().Change(*doc);
  const QByteArray bytes = PdfLinearize(*doc);
  const QString file = FvTestTempDir() + QStringLiteral("/shape-%1.pdf").arg(QLatin1String(GetParam().Name));
  ASSERT_TRUE(FvTestWriteFile(file, bytes));
  EXPECT_EQ(CheckLinearization(file).toStdString(), "");
  // The linearisation check looks at layout and hint tables. This second run also reads the file's
  // structure and streams.
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  // The orphan page of the outline rows must not be counted.
  EXPECT_EQ(TpdfDocument::LoadFromBytes(bytes)->PageCount(), 3);
}

// The two orphan rows differ only in the page mode, which decides whether the outline belongs to
// the first page's part or to the rest of the file.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LinearizeShapeTest,
    testing::Values(TShapeCase{"Thumbnails", &AddThumbnails}, TShapeCase{"NullObjects", &ReferenceNullObjects},
                    TShapeCase{"OrphanPageInOutlines", [](TpdfDocument& D) { OutlineToPageOutsideTheTree(D, false); }},
                    TShapeCase{"OrphanPageInFirstOutlines", [](TpdfDocument& D) { OutlineToPageOutsideTheTree(D, true); }},
                    TShapeCase{"TreeWithoutTypes", &DropTreeTypes}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(LinearizeTest, Refusals)
{
  // A document without pages has no first page to place at the front.
  TpdfDocument empty;
  EXPECT_THROW(PdfLinearize(empty), EpdfError);
}

// The corpus files qpdf accepts without complaint, and TeX documentation: qpdf finds no
// linearisation error or warning in our output.
TEST(LinearizeTest, CorpusAndTexDocsPassQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  QStringList files;
  // No subfolders are searched, only the folder itself.
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs"), {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) files << it.next();
  // The order of directory entries is not fixed, so sorting makes each run take the files in the
  // same order.
  files.sort();
  const QStringList tex = {QStringLiteral("/usr/share/doc/texlive-doc/latex/natbib/natbib.pdf"),
                           QStringLiteral("/usr/share/doc/texlive-doc/latex/kvoptions/kvoptions.pdf"),
                           QStringLiteral("/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf")};
  for (const QString& f : tex) {
    if (!QFileInfo::exists(f)) FV_TEST_MISSING(f.toStdString() << " missing (texlive-latex-base-doc)");
    files << f;
  }
  // The TeX files are already in the list, so a size no larger than theirs means that the corpus
  // gave nothing.
  if (files.size() <= tex.size()) FV_TEST_MISSING("corpus pdfjs-test-pdfs missing");
  const QString dir = FvTestTempDir();
  int checked = 0;
  for (const QString& f : files) {
    // Files over 8 MiB, 8388608 bytes, are skipped before qpdf is started on them.
    if (QFileInfo(f).size() > 8 * 1024 * 1024) continue;
    const TFvToolResult in = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), f});
    if (in.ExitCode != 0) continue;  // damaged or encrypted inputs are not this test's concern
    std::unique_ptr<TpdfDocument> doc;
    // Only loading is inside the try block. An input we cannot read is skipped, but an exception
    // from PdfLinearize further down fails the test.
    try {
      doc = TpdfDocument::LoadFromFile(f);
      if (doc->IsEncrypted() || doc->PageCount() == 0) continue;
    } catch (const EpdfError&) {
      continue;
    }
    SCOPED_TRACE(f.toStdString());
    // Each result is checked right after it is written, so a later input with the same file name
    // can overwrite it without harm.
    const QString out = dir + QStringLiteral("/") + QFileInfo(f).fileName();
    ASSERT_TRUE(FvTestWriteFile(out, PdfLinearize(*doc)));
    EXPECT_EQ(CheckLinearization(out).toStdString(), "");
    ++checked;
  }
  // Since many inputs may be skipped, this keeps the test from passing with next to nothing
  // checked. At least 21 files must get through.
  EXPECT_GT(checked, 20);
}

}  // namespace
