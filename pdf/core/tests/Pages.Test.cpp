// Pages: the page list from the page tree (loops, depth, odd nodes), inherited boxes and
// rotation, content and resources, and inserting, deleting, moving and importing pages, with
// the saved results judged by qpdf --check and pdftotext.

#include "pdf/core/tests/Document.Test.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Progress.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each call parses the bytes into a document of its own, so a test may change its result without
// touching another test's pages.
std::unique_ptr<TpdfDocument> Open(const QByteArray& AData) { return TpdfDocument::LoadFromBytes(AData); }

// Three pages A, B, C under a root and an intermediate node. A inherits MediaBox
// [0 0 500 500], Rotate 90 and the font resources from the root; B inherits Rotate 0 from the
// intermediate node; C has its own MediaBox [0 0 300 300].
QByteArray ThreePagePdf()
{
  // Object 3 is page A, 11 is B and 13 is C; each content stream has the next higher number after
  // A's 4, 12 and 14. Later tests rely on these numbers and on the markers, so changing either
  // breaks their expectations.
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 3 /MediaBox [0 0 500 500] /Rotate 90"
             " /Resources << /Font << /F1 7 0 R >> >> >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Marker (A) >>");
  pdf.Stream(4, "", "BT /F1 24 Tf 72 400 Td (Seite A) Tj ET");
  pdf.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The explicit /Rotate 0 is a value of its own and ends the search before the root's 90. The
  // node has no MediaBox or Resources, so for these B has to look two levels up.
  pdf.Obj(10, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 13 0 R] /Count 2 /Rotate 0 >>");
  pdf.Obj(11, "<< /Type /Page /Parent 10 0 R /Contents 12 0 R /Marker (B) >>");
  pdf.Stream(12, "", "BT /F1 24 Tf 72 400 Td (Seite B) Tj ET");
  pdf.Obj(13, "<< /Type /Page /Parent 10 0 R /Contents 14 0 R /Marker (C) /MediaBox [0 0 300 300] >>");
  // The text sits at y = 200 because this page is only 300 high; at 400, as on the other pages, it
  // would lie outside the box.
  pdf.Stream(14, "", "BT /F1 24 Tf 72 200 Td (Seite C) Tj ET");
  return pdf.Finish();
}

// The markers of the pages in list order; "-" for a page without one.
std::string Markers(TpdfDocument& ADoc)
{
  std::string s;
  for (int32_t i = 0; i < ADoc.PageCount(); ++i) {
    const QString m = ADoc.GetPage(i)->Dict()->TextValue(u"Marker");
    s += m.isEmpty() ? "-" : m.toStdString();
  }
  return s;
}

// Runs the tool on a temporary copy and returns its exit code, where 0 means no complaint.
// AMessages is written unconditionally, so it must not be null.
int QpdfCheck(const QByteArray& AData, QByteArray* AMessages)
{
  const QString dir = FvTestTempDir();
  const QString file = QDir(dir).filePath(QStringLiteral("pages.pdf"));
  FvTestWriteFile(file, AData);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  *AMessages = r.Stdout + r.Stderr;
  // The directory may go only after the tool has finished reading; the captured output is already
  // in r.
  QDir(dir).removeRecursively();
  return r.ExitCode;
}

// pdftotext's text of each page, trimmed.
std::vector<std::string> PageTexts(const QByteArray& AData)
{
  const QString dir = FvTestTempDir();
  const QString file = QDir(dir).filePath(QStringLiteral("pages.pdf"));
  FvTestWriteFile(file, AData);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  QDir(dir).removeRecursively();
  std::vector<std::string> pages;
  const QList<QByteArray> parts = r.Stdout.split('\f');
  // pdftotext ends each page with a form feed, so the last part is what follows the final page and
  // is left out: three pages split into four parts and give three strings. A page without text
  // still gives an empty string, which keeps the indexes in step with the pages.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) pages.push_back(parts[i].trimmed().toStdString());
  return pages;
}

}  // namespace

// --- Inherited boxes and rotation ------------------------------------------------------------

struct TPageAttributeCase {
  // Used as the suffix of the generated test's name, so it must be unique within the suite and
  // hold only letters, digits or underscores.
  const char* Name;
  const char* Page;    // entries of the page dictionary
  const char* Parent;  // entries of the root node
  TpdfRect Media;
  TpdfRect Crop;
  int32_t Rotate;
  // Width of the crop box as shown after rotation: at 90 or 270 degrees it is the box's height, so
  // a Letter page turned by 90 expects 792 instead of 612.
  double ViewWidth;
};

class PageAttributeTest : public testing::TestWithParam<TPageAttributeCase> {};

TEST_P(PageAttributeTest, BoxesAndRotation)
{
  const TPageAttributeCase& c = GetParam();
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The case's entries go inside the dictionaries as raw PDF text, so a case can add a key, set it
  // to null or even give the root a Parent.
  pdf.Obj(2, QByteArray("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.Parent + " >>");
  pdf.Obj(3, QByteArray("<< /Type /Page /Parent 2 0 R ") + c.Page + " >>");
  // Objects 4 and 5 are the targets for the cases with an indirect box number (4 0 R for 300) and
  // an indirect angle (5 0 R for 90); the other cases leave them unreferenced.
  pdf.Obj(4, "300");
  pdf.Obj(5, "90");
  auto doc = Open(pdf.Finish());
  TpdfPage* page = doc->GetPage(0);
  // A box with fewer than four numbers or without area counts as missing and gives Letter.
  // Reversed corners are put in order, so [612 792 0 0] is the same box as [0 0 612 792].
  EXPECT_EQ(page->MediaBox(), c.Media);
  // The crop box is the part inside the media box: [-10 -10 700 900] becomes [0 0 612 792]. One
  // that lies wholly outside, such as [700 800 900 1000], leaves nothing over, and the media box
  // is used instead.
  EXPECT_EQ(page->CropBox(), c.Crop);
  // The angle is rounded to a whole number with halves going to the even one, brought into 0 to
  // 359, then lowered to a multiple of 90. So 89.5 gives 90, -90.5 gives -90 and then 270, and 135
  // gives 90. A name instead of a number gives 0.
  EXPECT_EQ(page->Rotate(), c.Rotate);
  EXPECT_EQ(page->ViewWidth(), c.ViewWidth);
}

// Both the size expected when no usable MediaBox is found and the size of the pages made for the
// rotation tests.
constexpr TpdfRect kLetter{0, 0, 612, 792};

// The cases vary one thing at a time: missing, malformed, inherited and own boxes first, then crop
// boxes, then angles. A null entry counts as absent, so NullRotateInherits takes the parent's 90.
INSTANTIATE_TEST_SUITE_P(
    Core, PageAttributeTest,
    testing::Values(
        TPageAttributeCase{"MissingEverywhere", "", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"ZeroMediaBox", "/MediaBox [0 0 0 0]", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"ShortMediaBox", "/MediaBox [0 0 100]", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"ReversedMediaBox", "/MediaBox [612 792 0 0]", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"InheritedMediaBox", "", "/MediaBox [0 0 200 300]", {0, 0, 200, 300}, {0, 0, 200, 300}, 0, 200},
        TPageAttributeCase{"OwnMediaBoxWins", "/MediaBox [0 0 100 50]", "/MediaBox [0 0 200 300]", {0, 0, 100, 50}, {0, 0, 100, 50}, 0, 100},
        TPageAttributeCase{"IndirectMediaBoxItem", "/MediaBox [0 0 4 0 R 400]", "", {0, 0, 300, 400}, {0, 0, 300, 400}, 0, 300},
        TPageAttributeCase{"CropBoxCutToMediaBox", "/CropBox [-10 -10 700 900]", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"CropBoxInside", "/CropBox [10 20 300 400]", "", kLetter, {10, 20, 300, 400}, 0, 290},
        TPageAttributeCase{"CropBoxOutside", "/CropBox [700 800 900 1000]", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"InheritedCropBox", "", "/CropBox [0 0 100 200]", kLetter, {0, 0, 100, 200}, 0, 100},
        TPageAttributeCase{"RotateMinus90", "/Rotate -90", "", kLetter, kLetter, 270, 792},
        TPageAttributeCase{"Rotate450", "/Rotate 450", "", kLetter, kLetter, 90, 792},
        TPageAttributeCase{"Rotate45", "/Rotate 45", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"Rotate135", "/Rotate 135", "", kLetter, kLetter, 90, 792},
        TPageAttributeCase{"RotateRoundsUp", "/Rotate 89.5", "", kLetter, kLetter, 90, 792},
        TPageAttributeCase{"RotateHalfToEven", "/Rotate -90.5", "", kLetter, kLetter, 270, 792},
        TPageAttributeCase{"RotateIndirect", "/Rotate 5 0 R", "", kLetter, kLetter, 90, 792},
        TPageAttributeCase{"RotateInherited", "", "/Rotate 270", kLetter, kLetter, 270, 792},
        TPageAttributeCase{"NullRotateInherits", "/Rotate null", "/Rotate 90", kLetter, kLetter, 90, 792},
        TPageAttributeCase{"RotateNotANumber", "/Rotate /Ninety", "", kLetter, kLetter, 0, 612},
        TPageAttributeCase{"HugeRotate", "/Rotate 1e300", "", kLetter, kLetter, 0, 612},
        // A Parent chain that loops back to the page ends after 64 dictionaries.
        TPageAttributeCase{"ParentLoop", "", "/Parent 3 0 R", kLetter, kLetter, 0, 612}),
    [](const auto& I) { return std::string(I.param.Name); });

// Stored is what both the page dictionary and the getter must give after Degrees has been set.
struct TPageSetRotateCase {
  const char* Name;
  int32_t Degrees;
  int64_t Stored;
};

class PageSetRotateTest : public testing::TestWithParam<TPageSetRotateCase> {};

TEST_P(PageSetRotateTest, StoresNormalisedAngle)
{
  TpdfDocument doc;
  TpdfPage* page = doc.InsertPage(0, kLetter);
  page->SetRotate(GetParam().Degrees);
  // The default of -1 is no normalised angle, so it tells a missing entry from a stored 0. Setting
  // 45 or 360 therefore has to write /Rotate 0 and not leave the key out.
  EXPECT_EQ(page->Dict()->IntValue(u"Rotate", -1), GetParam().Stored);
  EXPECT_EQ(page->Rotate(), GetParam().Stored);
}

// Negative angles matter because the C++ remainder keeps the sign: -450 % 360 is -90, which needs
// another 360 to become 270. 45 goes down to 0, as it does when an angle is read from a file.
INSTANTIATE_TEST_SUITE_P(Core, PageSetRotateTest,
                         testing::Values(TPageSetRotateCase{"Minus90", -90, 270}, TPageSetRotateCase{"Plus450", 450, 90},
                                         TPageSetRotateCase{"Plus45", 45, 0}, TPageSetRotateCase{"Full", 360, 0},
                                         TPageSetRotateCase{"Minus450", -450, 270}, TPageSetRotateCase{"Plus180", 180, 180}),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- The page tree ---------------------------------------------------------------------------

struct TPageTreeCase {
  const char* Name;
  // The bodies are plain pointers that are read only when the test runs, so their text must
  // outlive the building of the parameter list. Literals do; computed text needs storage of its
  // own.
  std::vector<std::pair<int, const char*>> Objects;  // object 1 is the catalog with /Pages 2 0 R
  std::string Expected;                              // markers in list order
};

class PageTreeTest : public testing::TestWithParam<TPageTreeCase> {};

TEST_P(PageTreeTest, ListsEachPageOnce)
{
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (const auto& [num, body] : GetParam().Objects) pdf.Obj(num, body);
  auto doc = Open(pdf.Finish());
  EXPECT_EQ(Markers(*doc), GetParam().Expected);
  // The index a page reports must match its place in the list, also where skipped or repeated kids
  // make the list differ from the Kids arrays.
  for (int32_t i = 0; i < doc->PageCount(); ++i) EXPECT_EQ(doc->GetPage(i)->Index(), i);
}

namespace {

// A chain of ADepth intermediate nodes from object 2 down to one page.
std::vector<std::pair<int, const char*>> DeepTree(int ADepth)
{
  // Owns the text the returned pointers refer to. It is static because the tests run long after
  // this function has returned. Growing the vector moves only the QByteArray handles and not their
  // character data, so pointers taken earlier stay valid, also over several calls.
  static std::vector<QByteArray> keep;
  std::vector<std::pair<int, const char*>> objects;
  for (int i = 0; i < ADepth; ++i) {
    // Node i is object i + 2 and points at object i + 3. With a depth of 64 the nodes are objects
    // 2 to 65 and the last one points at the page, object 66.
    keep.push_back("<< /Type /Pages /Kids [" + QByteArray::number(i + 3) + " 0 R] /Count 1 >>");
    objects.emplace_back(i + 2, keep.back().constData());
  }
  // The page has no Parent entry, so it can be reached only by walking down the Kids or by looking
  // through the objects.
  objects.emplace_back(ADepth + 2, "<< /Type /Page /Marker (D) >>");
  return objects;
}

}  // namespace

// In the first case the root lists page 3 twice, and node 4 lists the root and itself among its
// kids; skipping what was already visited gives "AB" and ends the walk. The type decides before
// the kids do: a /Page with Kids is a page and its X is never listed, while a /Pages node without
// Kids also counts as a page. Kids that are missing or are strings are passed over.
INSTANTIATE_TEST_SUITE_P(
    Core, PageTreeTest,
    testing::Values(
        TPageTreeCase{"KidsPointBackAtAncestor",
                  {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>"},
                   {3, "<< /Type /Page /Parent 2 0 R /Marker (A) >>"},
                   {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R 4 0 R] /Count 1 >>"},
                   {5, "<< /Type /Page /Parent 4 0 R /Marker (B) >>"}},
                  "AB"},
        TPageTreeCase{"NodeWithoutKidsIsAPage",
                  {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Pages /Marker (P) >>"}},
                  "P"},
        TPageTreeCase{"PageWithKidsIsAPage",
                  {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                   {3, "<< /Type /Page /Kids [4 0 R] /Marker (K) >>"},
                   {4, "<< /Type /Page /Marker (X) >>"}},
                  "K"},
        TPageTreeCase{"DirectKidsAndMissingKids",
                  {{2, "<< /Type /Pages /Kids [<< /Type /Page /Marker (D) >> 99 0 R (junk) 3 0 R] /Count 2 >>"},
                   {3, "<< /Type /Page /Marker (E) >>"}},
                  "DE"},
        TPageTreeCase{"ReferenceChainToPage",
                  {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "4 0 R"}, {4, "<< /Type /Page /Marker (R) >>"}},
                  "R"},
        TPageTreeCase{"DepthWithinLimit", DeepTree(64), "D"},
        // The walk stops at the depth limit; the page below it is then found among the page
        // objects, as for any tree that gives no page.
        TPageTreeCase{"DepthBeyondLimit", DeepTree(65), "D"},
        TPageTreeCase{"NoPagesAtAll", {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}}, ""}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PageTree, PageNumbersAndProgress)
{
  auto doc = Open(ThreePagePdf());
  std::vector<std::pair<int32_t, int32_t>> reports;
  // The hook is global, so the former one is kept and put back for the tests that follow.
  const TpdfProgressProc saved = PdfProgressHook;
  PdfProgressHook = [&](int32_t ADone, int32_t ATotal) { reports.emplace_back(ADone, ATotal); };
  // The first call for the count walks the tree and reports progress, so the hook has to be set
  // before it.
  const int32_t count = doc->PageCount();
  // Put back before the ASSERT, which can leave the test early; the hook refers to the local
  // vector and must not outlive it.
  PdfProgressHook = saved;
  ASSERT_EQ(count, 3);
  // One report for each page, with the full total of 3 known from the first report on.
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(doc->GetPage(0)->Num(), 3);
  EXPECT_EQ(doc->GetPage(2)->Num(), 13);
  try {
    doc->GetPage(3);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    // Indexes count from 0 but messages count from 1, so index 3 is reported as page 4.
    EXPECT_EQ(e.Message(), QStringLiteral("Seite 4 gibt es nicht (3 Seiten)."));
  }
  EXPECT_THROW(doc->GetPage(-1), EpdfError);
}

// --- Content, resources, annotations ---------------------------------------------------------

TEST(PageContent, JoinedAddedAndReplaced)
{
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 8 0 R] /Count 3 /Resources << /Font << /F1 9 0 R >> >> >>");
  // The middle item refers to an object that does not exist; reading must pass over it, while
  // editing must keep it in the array.
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 99 0 R 5 0 R] >>");
  pdf.Stream(4, "", "first");
  pdf.Stream(5, "/Filter /FlateDecode", PdfDeflate("second", 6));
  pdf.Obj(6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /XObject << >> >> >>");
  pdf.Stream(7, "", "");
  pdf.Obj(8, "<< /Type /Page /Parent 2 0 R >>");
  pdf.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto doc = Open(pdf.Finish());

  TpdfPage* two = doc->GetPage(0);
  EXPECT_EQ(two->ContentStreams().size(), 2u);
  // The streams are decoded and joined with a line break, so the last token of one cannot run into
  // the first of the next.
  EXPECT_EQ(two->ContentData(), QByteArray("first\nsecond"));

  // Adding behind existing content encloses the old streams in q and Q, so graphics state they
  // leave changed does not affect the new content.
  two->AddContent("new", false);
  const TpdfArray* contents = PdfAs<TpdfArray>(two->Dict()->Get(u"Contents"));
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->Count(), 5);  // q, the three old items, Q + new
  // The first stream is "q" with a line break and the last is a line break, "Q", a line break and
  // "new". Together with the joining breaks this gives the blank lines; the missing object adds
  // nothing.
  EXPECT_EQ(two->ContentData(), QByteArray("q\n\nfirst\nsecond\n\nQ\nnew"));
  // Content added at the front goes before the q and gets no q and Q of its own.
  two->AddContent("front", true);
  EXPECT_EQ(two->ContentData(), QByteArray("front\nq\n\nfirst\nsecond\n\nQ\nnew"));

  TpdfPage* empty = doc->GetPage(1);
  EXPECT_EQ(empty->ContentData(), QByteArray());
  TpdfPage* bare = doc->GetPage(2);
  // With no old content there is nothing to enclose, so a single stream without q and Q results.
  bare->AddContent("only", false);
  EXPECT_EQ(bare->ContentStreams().size(), 1u);
  EXPECT_EQ(bare->ContentData(), QByteArray("only"));
  bare->SetContentData("replaced", true);
  // Replacing leaves Contents as one reference, not an array.
  EXPECT_TRUE(PdfAs<TpdfRef>(bare->Dict()->Get(u"Contents")));
  EXPECT_EQ(bare->ContentData(), QByteArray("replaced"));

  // Resources: the own dictionary is returned; inherited ones are copied into the page.
  TpdfDict* own = PdfDictDict(*doc, empty->Dict(), u"Resources");
  EXPECT_EQ(empty->ResourcesForWrite(), own);
  TpdfDict* inherited = bare->Resources();
  // The inherited dictionary is shared by the pages below the root. Writing into it would change
  // them too, so the page gets its own copy, which must still hold the inherited font.
  TpdfDict* writable = bare->ResourcesForWrite();
  EXPECT_NE(writable, inherited);
  EXPECT_EQ(writable, PdfDictDict(*doc, bare->Dict(), u"Resources"));
  EXPECT_TRUE(PdfDictDict(*doc, writable, u"Font")->Has(u"F1"));

  // With false a missing array is reported as null and not created; with true it is created and
  // stays in the page, so later calls return the same one.
  EXPECT_EQ(bare->Annotations(false), nullptr);
  TpdfArray* annots = bare->Annotations(true);
  ASSERT_TRUE(annots);
  EXPECT_EQ(annots->Count(), 0);
  EXPECT_EQ(bare->Annotations(false), annots);
}

// --- Inserting, deleting, moving, importing --------------------------------------------------

struct TPageOpCase {
  const char* Name;
  // Gets a freshly loaded three-page document; the changes are made in place.
  std::function<void(TpdfDocument&)> Op;
  std::string Expected;  // markers after the operation; "-" a new page
};

class PageOperationTest : public testing::TestWithParam<TPageOpCase> {};

TEST_P(PageOperationTest, TreeAttributesAndOutput)
{
  auto doc = Open(ThreePagePdf());
  GetParam().Op(*doc);
  // Stops here if the order is wrong, because the checks below pick their expectations by marker.
  ASSERT_EQ(Markers(*doc), GetParam().Expected);

  // One root whose kids are the pages; inherited attributes kept, new pages inherit nothing.
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"Pages");
  const TpdfRef* rootRef = PdfAs<TpdfRef>(doc->Catalog()->Get(u"Pages"));
  ASSERT_TRUE(root && rootRef);
  const TpdfArray* kids = PdfAs<TpdfArray>(root->Get(u"Kids"));
  ASSERT_TRUE(kids);
  // The loaded root has only two kids, a page and a node. Each operation, even MoveInPlace, must
  // therefore leave a flat tree with one kid for each page.
  EXPECT_EQ(kids->Count(), doc->PageCount());
  EXPECT_EQ(root->IntValue(u"Count"), doc->PageCount());
  // If these stayed on the root, a new page would take on the old Rotate of 90. The values
  // therefore move into the pages that used them, as the checks by marker below show.
  EXPECT_FALSE(root->Has(u"MediaBox"));
  EXPECT_FALSE(root->Has(u"Rotate"));
  for (int32_t i = 0; i < doc->PageCount(); ++i) {
    TpdfPage* page = doc->GetPage(i);
    SCOPED_TRACE(i);
    const TpdfRef* parent = PdfAs<TpdfRef>(page->Dict()->Get(u"Parent"));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->Num(), rootRef->Num());
    // The kids must be in the same order as the page list, as other readers see only the tree.
    EXPECT_EQ(PdfAs<TpdfRef>(kids->GetItem(i))->Num(), page->Num());
    const QString marker = page->Dict()->TextValue(u"Marker");
    if (marker == QLatin1String("A")) {
      EXPECT_EQ(page->MediaBox(), (TpdfRect{0, 0, 500, 500}));
      EXPECT_EQ(page->Rotate(), 90);
      EXPECT_TRUE(page->Resources() && page->Resources()->Has(u"Font"));
    } else if (marker == QLatin1String("B")) {
      EXPECT_EQ(page->MediaBox(), (TpdfRect{0, 0, 500, 500}));
      EXPECT_EQ(page->Rotate(), 0);
    } else if (marker == QLatin1String("C")) {
      EXPECT_EQ(page->MediaBox(), (TpdfRect{0, 0, 300, 300}));
    } else {
      EXPECT_EQ(page->MediaBox(), (TpdfRect{0, 0, 200, 100}));
      EXPECT_EQ(page->Rotate(), 0);
      // An empty dictionary and not null: the root's font must not show through on a new page.
      EXPECT_EQ(page->Resources()->Count(), 0);
    }
  }

  // Without the tools only the checks of the saved bytes are left out; the document in memory has
  // been checked by now.
  if (!FvTestHaveTool(QStringLiteral("qpdf")) || !FvTestHaveTool(QStringLiteral("pdftotext"))) return;
  std::vector<std::string> texts;
  for (char m : GetParam().Expected) texts.push_back(m == '-' ? "" : std::string("Seite ") + m);
  // Both saves use the same document one after the other, so the full save must not disturb what
  // the incremental one still has to write.
  for (const TpdfSaveOptions& options : {TpdfSaveOptions::Default(), TpdfSaveOptions::Incremental()}) {
    const QByteArray out = doc->SaveToBytes(options);
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(out, &messages), 0) << messages.toStdString();
    EXPECT_EQ(PageTexts(out), texts);
    auto again = Open(out);
    EXPECT_EQ(Markers(*again), GetParam().Expected);
  }
}

// The target of a move is the page's index in the finished list: moving 0 to 2 turns ABC into BCA.
// Insert positions that are negative or past the end append. Importing {2, 0} at 1 keeps the order
// of the request, so C and A land between A and B, giving ACABC.
INSTANTIATE_TEST_SUITE_P(
    Core, PageOperationTest,
    testing::Values(
        TPageOpCase{"InsertInTheMiddle", [](TpdfDocument& D) { D.InsertPage(1, {0, 0, 200, 100}); }, "A-BC"},
        TPageOpCase{"InsertBeyondTheEnd", [](TpdfDocument& D) { D.InsertPage(99, {0, 0, 200, 100}); }, "ABC-"},
        TPageOpCase{"InsertNegativeAppends", [](TpdfDocument& D) { D.InsertPage(-1, {0, 0, 200, 100}); }, "ABC-"},
        TPageOpCase{"DeleteFirst", [](TpdfDocument& D) { D.DeletePage(0); }, "BC"},
        TPageOpCase{"DeleteLast", [](TpdfDocument& D) { D.DeletePage(2); }, "AB"},
        TPageOpCase{"MoveFirstToEnd", [](TpdfDocument& D) { D.MovePage(0, 2); }, "BCA"},
        TPageOpCase{"MoveLastToFront", [](TpdfDocument& D) { D.MovePage(2, 0); }, "CAB"},
        TPageOpCase{"MoveInPlace", [](TpdfDocument& D) { D.MovePage(1, 1); }, "ABC"},
        TPageOpCase{"ImportFromItself", [](TpdfDocument& D) { D.ImportPages(D, {2, 0}, 1); }, "ACABC"},
        TPageOpCase{"ImportFromAnother",
                    [](TpdfDocument& D) {
                      // The source document is destroyed when the lambda ends, so the imported
                      // pages must not depend on it when they are checked and saved.
                      auto source = TpdfDocument::LoadFromBytes(ThreePagePdf());
                      source->MovePage(0, 2);
                      // After the move the source reads BCA; its pages 0 and 2 are B and A, and
                      // they are appended.
                      D.ImportPages(*source, {0, 2}, 99);
                    },
                    "ABCBA"},
        TPageOpCase{"Combined",
                    [](TpdfDocument& D) {
                      // The list goes from -ABC to ABC- with the move, and deleting index 1
                      // removes B, leaving AC-.
                      D.InsertPage(0, {0, 0, 200, 100});
                      D.MovePage(0, 3);
                      D.DeletePage(1);
                    },
                    "AC-"},
        // Insertions after the first change the flat tree and the list in place.
        TPageOpCase{"InsertSeries",
                    [](TpdfDocument& D) {
                      // Step by step the list becomes ABC-, -ABC-, -A-BC- and -A-BC--.
                      D.InsertPage(99, {0, 0, 200, 100});
                      D.InsertPage(0, {0, 0, 200, 100});
                      D.InsertPage(2, {0, 0, 200, 100});
                      D.InsertPage(-1, {0, 0, 200, 100});
                    },
                    "-A-BC--"},
        TPageOpCase{"InsertAfterDeleteAndMove",
                    [](TpdfDocument& D) {
                      // Step by step the list becomes ABC-, BC-, BC--, -BC- and --BC-, so
                      // insertions must still work after a deletion or a move has rearranged the
                      // list.
                      D.InsertPage(99, {0, 0, 200, 100});
                      D.DeletePage(0);
                      D.InsertPage(99, {0, 0, 200, 100});
                      D.MovePage(3, 0);
                      D.InsertPage(1, {0, 0, 200, 100});
                    },
                    "--BC-"}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TPageErrorCase {
  const char* Name;
  std::function<void(TpdfDocument&)> Op;
  const char* Message;
};

class PageErrorTest : public testing::TestWithParam<TPageErrorCase> {};

TEST_P(PageErrorTest, RaisesAndKeepsThePages)
{
  auto doc = Open(ThreePagePdf());
  try {
    GetParam().Op(*doc);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    // The expected texts hold umlauts, so they are decoded as UTF-8 before the comparison.
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
  }
  EXPECT_EQ(Markers(*doc), "ABC");
}

// Index -1 is reported as page 0, again counting from 1. In ImportBadIndex the valid index 0 comes
// before the bad 5, and its page must not be left behind when the call fails.
INSTANTIATE_TEST_SUITE_P(
    Core, PageErrorTest,
    testing::Values(TPageErrorCase{"DeleteBeyond", [](TpdfDocument& D) { D.DeletePage(3); }, "Seite 4 gibt es nicht."},
                    TPageErrorCase{"DeleteNegative", [](TpdfDocument& D) { D.DeletePage(-1); }, "Seite 0 gibt es nicht."},
                    TPageErrorCase{"MoveFromBeyond", [](TpdfDocument& D) { D.MovePage(3, 0); },
                                   "Seite verschieben: ungültige Position."},
                    TPageErrorCase{"MoveToNegative", [](TpdfDocument& D) { D.MovePage(0, -1); },
                                   "Seite verschieben: ungültige Position."},
                    TPageErrorCase{"ImportBadIndex", [](TpdfDocument& D) { D.ImportPages(D, {0, 5}, 0); },
                                   "Seite 6 gibt es nicht (3 Seiten)."}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PageImport, SharedObjectsOnceAndDroppedKeys)
{
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 400] >>");
  // StructParents and B tie the page to structures of its old document, Gone refers to a missing
  // object, and the annotation's P leads back to the page itself.
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /StructParents 3 /B [5 0 R]"
             " /Gone 99 0 R /Annots [6 0 R] >>");
  pdf.Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Self 4 0 R >>");
  pdf.Obj(5, "<< /Type /Bead >>");
  pdf.Obj(6, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 3 0 R >>");
  auto source = Open(pdf.Finish());

  TpdfDocument doc;
  // The same page is requested twice: this must give two separate page objects, but the font they
  // use is to be copied only once.
  doc.ImportPages(*source, {0, 0}, 0);
  ASSERT_EQ(doc.PageCount(), 2);
  TpdfPage* first = doc.GetPage(0);
  TpdfPage* second = doc.GetPage(1);
  EXPECT_NE(first->Num(), second->Num());
  const auto fontNum = [&](TpdfPage* APage) {
    const TpdfDict* fonts = PdfDictDict(doc, APage->Resources(), u"Font");
    const TpdfRef* ref = fonts ? PdfAs<TpdfRef>(fonts->Get(u"F1")) : nullptr;
    // Two missing fonts would both give -1 and compare equal, so the font object itself is looked
    // up after the comparison.
    return ref ? ref->Num() : -1;
  };
  EXPECT_EQ(fontNum(first), fontNum(second));
  TpdfDict* font = PdfAs<TpdfDict>(doc.GetObject(fontNum(first)));
  ASSERT_TRUE(font);
  EXPECT_EQ(PdfAs<TpdfRef>(font->Get(u"Self"))->Num(), fontNum(first)) << "a cycle ends at its own copy";
  EXPECT_FALSE(first->Dict()->Has(u"StructParents"));
  EXPECT_FALSE(first->Dict()->Has(u"B"));
  // A reference without a target becomes null. Its old number, if kept, could belong to an
  // unrelated object in the new document.
  EXPECT_TRUE(first->Dict()->Get(u"Gone")->IsNull());
  EXPECT_EQ(first->MediaBox(), (TpdfRect{0, 0, 400, 400})) << "inherited values come along";
  EXPECT_EQ(PdfAs<TpdfRef>(first->Dict()->Get(u"Parent"))->Num(), PdfAs<TpdfRef>(doc.Catalog()->Get(u"Pages"))->Num());

  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(doc.SaveToBytes(), &messages), 0) << messages.toStdString();
  }
}

TEST(PageImport, LongReferenceChainsNeedNoStack)
{
  // 20000 objects, each referring to the next: copied without recursion per reference.
  QByteArray body = "%PDF-1.7\n";
  // One entry for each object number from 0 to 20002; entry 0 stays unused, as the table's free
  // entry is written by hand.
  std::vector<qint64> offsets(20003, 0);
  const auto obj = [&](int ANum, const QByteArray& AText) {
    // The offset has to be taken before the text is added, since the table needs the position
    // where the object starts.
    offsets[ANum] = body.size();
    body += QByteArray::number(ANum) + " 0 obj\n" + AText + "\nendobj\n";
  };
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj(3, "<< /Type /Page /Parent 2 0 R /Chain 4 0 R >>");
  for (int i = 4; i < 20002; ++i) obj(i, "[" + QByteArray::number(i + 1) + " 0 R]");
  obj(20002, "(end)");
  const qint64 xref = body.size();
  // A table entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter and
  // a two-byte line end. That is why CR LF is written here.
  body += "xref\n0 20003\n0000000000 65535 f\r\n";
  for (int i = 1; i < 20003; ++i) body += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n\r\n";
  body += "trailer\n<< /Size 20003 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  auto source = Open(body);
  TpdfDocument doc;
  doc.ImportPages(*source, {0}, 0);
  TpdfObject* o = doc.GetPage(0)->Dict()->Get(u"Chain");
  int steps = 0;
  // Follows the copied chain one reference at a time and ends at the final string, which is no
  // array.
  while (TpdfArray* a = PdfResolveArray(doc, o)) {
    o = a->GetItem(0);
    ++steps;
  }
  // Objects 4 to 20001 are the arrays, so 20001 - 4 + 1 = 19998 steps lead to the string.
  EXPECT_EQ(steps, 19998);
  EXPECT_EQ(PdfAs<TpdfString>(doc.Resolve(o))->Bytes(), QByteArray("end"));
}

TEST(PageTree, DirectRootAndDirectPagesAreMadeObjects)
{
  TTestPdf pdf;
  // The root lies directly in the catalog and the pages directly in its Kids, so none of them has
  // an object number.
  pdf.Obj(1, "<< /Type /Catalog /Pages << /Type /Pages /Count 2 /MediaBox [0 0 100 100]"
             " /Kids [<< /Type /Page /Marker (A) >> << /Type /Page /Marker (B) /Rotate 90 >>] >> >>");
  auto doc = Open(pdf.Finish());
  ASSERT_EQ(Markers(*doc), "AB");
  // -1 marks a page that is no object of its own; reading alone does not change this.
  EXPECT_EQ(doc->GetPage(0)->Num(), -1);
  const TpdfRect before = doc->GetPage(0)->MediaBox();
  // The first change needs references for Kids and Parent, so the root and both pages become
  // numbered objects. The inherited 100 x 100 box and B's own rotation must survive that.
  doc->InsertPage(1, {0, 0, 200, 100});
  ASSERT_EQ(Markers(*doc), "A-B");
  EXPECT_GT(doc->GetPage(0)->Num(), 0);
  EXPECT_EQ(doc->GetPage(0)->MediaBox(), before);
  EXPECT_EQ(doc->GetPage(2)->Rotate(), 90);
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(doc->SaveToBytes(), &messages), 0) << messages.toStdString();
  }
}

TEST(PageTree, InsertingPastTheCapRaisesAndAddsNothing)
{
  auto doc = Open(ThreePagePdf());
  // The cap counts pages added and not the three already loaded, so two insertions pass and the
  // third raises.
  doc->SetMaxPages(2);
  doc->InsertPage(99, {0, 0, 200, 100});
  doc->InsertPage(0, {0, 0, 200, 100});
  try {
    doc->InsertPage(99, {0, 0, 200, 100});
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Zu viele Seiten: mehr als 2 neue Seiten in einem Dokument."));
  }
  EXPECT_EQ(Markers(*doc), "-ABC-");
  // Three loaded pages plus two new ones: the refused insertion must not have raised the Count
  // already.
  EXPECT_EQ(PdfAs<TpdfDict>(doc->Resolve(doc->Catalog()->Get(u"Pages")))->IntValue(u"Count"), 5);
}

TEST(PageTree, RootThatIsAPageGetsANewRoot)
{
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Page /Marker (S) /MediaBox [0 0 50 50] >>");
  auto doc = Open(pdf.Finish());
  ASSERT_EQ(Markers(*doc), "S");
  doc->InsertPage(99, {0, 0, 200, 100});
  ASSERT_EQ(Markers(*doc), "S-");
  // Object 2 stays the page S, and the catalog now points at a new node above it. Turning object 2
  // itself into the root would have given the page a Kids entry.
  EXPECT_NE(PdfAs<TpdfRef>(doc->Catalog()->Get(u"Pages"))->Num(), 2);
  EXPECT_FALSE(doc->GetPage(0)->Dict()->Has(u"Kids"));
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(doc->SaveToBytes(), &messages), 0) << messages.toStdString();
  }
}
