// Repair of damaged files: the scan for object headers, trailers and object streams, and the
// objects that callers hold while a repair runs.

#include "pdf/core/tests/Document.Test.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TpdfDocument> Open(const QByteArray& AData) { return TpdfDocument::LoadFromBytes(AData); }

// A file without any cross-reference information: catalog 1, pages 2, then ABody, then a
// trailer naming Root.
QByteArray Unindexed(const QByteArray& ABody, const QByteArray& ATrailer = "trailer\n<< /Root 1 0 R >>\n")
{
  return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n" +
         ABody + "\n" + ATrailer;
}

// An object stream (number ANum) holding the given members.
QByteArray ObjectStream(int ANum, const std::vector<std::pair<int, QByteArray>>& AMembers)
{
  QByteArray header, body;
  for (const auto& [num, value] : AMembers) {
    header += QByteArray::number(num) + " " + QByteArray::number(body.size()) + " ";
    body += value + "\n";
  }
  const QByteArray data = header + body;
  return QByteArray::number(ANum) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(int(AMembers.size())) +
         " /First " + QByteArray::number(header.size()) + " /Length " + QByteArray::number(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

}  // namespace

// --- The scan for object headers -----------------------------------------------------------------

struct TScanCase {
  const char* Name;
  QByteArray Body;
  int Num;
  const char* Expected;  // the object's written form, or nullptr when the hit must not count
};

class DocumentRepairScanTest : public testing::TestWithParam<TScanCase> {};

TEST_P(DocumentRepairScanTest, Scan)
{
  const TScanCase& c = GetParam();
  auto doc = Open(Unindexed(c.Body));
  EXPECT_TRUE(doc->Repaired());
  const TpdfObject* o = doc->GetObject(c.Num);
  if (c.Expected) {
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ToPdfString(), QString::fromLatin1(c.Expected));
  } else {
    EXPECT_EQ(o, nullptr);
    EXPECT_TRUE(size_t(c.Num) >= doc->Slots().size() || doc->Slots()[c.Num].Kind == xkNone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Core, DocumentRepairScanTest,
    testing::Values(TScanCase{"LaterDefinitionWins", "3 0 obj (eins) endobj 3 0 obj (zwei) endobj", 3, "(zwei)"},
                    TScanCase{"LetterBeforeNumberCounts", "x3 0 obj (a) endobj", 3, "(a)"},
                    TScanCase{"LetterBeforeGenerationDoesNot", "3 a0 obj (a) endobj", 3, nullptr},
                    TScanCase{"DelimiterAfterObjCounts", "3 0 obj<</A 1>>endobj", 3, "<</A 1>>"},
                    TScanCase{"LetterAfterObjDoesNot", "3 0 objx (a) endobj", 3, nullptr},
                    TScanCase{"EndobjNeverCounts", "3 0 obj (a)\n4 endobj", 4, nullptr},
                    TScanCase{"Generation65534Counts", "3 65534 obj (a) endobj", 3, "(a)"},
                    TScanCase{"Generation65535Ignored", "3 65535 obj (a) endobj", 3, nullptr},
                    TScanCase{"NumberZeroIgnored", "0 0 obj (a) endobj", 0, nullptr},
                    TScanCase{"TenMillionIgnored", "10000000 0 obj (a) endobj", 10000000, nullptr}),
    [](const auto& I) { return std::string(I.param.Name); });

// --- Trailers and object streams -----------------------------------------------------------------

TEST(DocumentRepair, CatalogFoundByScanWhenNoTrailerHasRoot)
{
  // The only trailer lacks Root; object 5 is the catalog, object 3 is a decoy of another type.
  const QByteArray body = "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                          "5 0 obj << /Type /Catalog /Pages 3 0 R /Mark (fuenf) >> endobj\n"
                          "7 0 obj << /Type /Catalog /Mark (sieben) >> endobj";
  auto doc = Open("%PDF-1.4\n" + body + "\ntrailer\n<< /Size 8 /Info 9 0 R >>\n");
  EXPECT_TRUE(doc->Repaired());
  const TpdfRef* root = PdfAs<TpdfRef>(doc->Trailer()->Get(QStringLiteral("Root")));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Num(), 5);
  EXPECT_EQ(doc->Catalog()->TextValue(QStringLiteral("Mark")), QStringLiteral("fuenf"));
  EXPECT_EQ(doc->Trailer()->IntValue(QStringLiteral("Size")), doc->MaxObjectNumber() + 1);
  EXPECT_TRUE(doc->Trailer()->Has(QStringLiteral("Info")));
}

TEST(DocumentRepair, NewestTrailerFirst)
{
  auto doc = Open(Unindexed("3 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer\n<< /Root 1 0 R /Info 4 0 R >>",
                            "trailer\n<< /Root 3 0 R >>\n"));
  EXPECT_EQ(doc->ObjectNumber(doc->Catalog()), 3);
  EXPECT_FALSE(doc->Trailer()->Has(QStringLiteral("Info")));  // the older trailer was not needed
}

TEST(DocumentRepair, CrossReferenceStreamSuppliesRoot)
{
  const QByteArray body = "5 0 obj << /Type /Catalog /Pages 2 0 R /Mark (xref) >> endobj\n"
                          "6 0 obj << /Type /XRef /W [1 1 1] /Root 5 0 R /Length 0 >>\nstream\n\nendstream endobj";
  auto doc = Open(Unindexed(body, QByteArray()));
  EXPECT_EQ(doc->Catalog()->TextValue(QStringLiteral("Mark")), QStringLiteral("xref"));
}

TEST(DocumentRepair, BodyDefinitionWinsOverObjectStreamMember)
{
  const QByteArray body = ObjectStream(5, {{3, "(aus dem Strom)"}, {4, "(vier)"}}) + "3 0 obj (aus dem Koerper) endobj";
  auto doc = Open(Unindexed(body));
  EXPECT_EQ(doc->Slots()[3].Kind, xkInUse);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("aus dem Koerper"));
  EXPECT_EQ(doc->Slots()[4].Kind, xkCompressed);
  EXPECT_EQ(doc->Slots()[4].Offset, 5);
  EXPECT_EQ(doc->Slots()[4].Gen, 1);  // its index in the stream
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(4))->Bytes(), QByteArray("vier"));
}

TEST(DocumentRepair, CatalogInsideObjectStreamGetsGenerationZero)
{
  const QByteArray body =
      "%PDF-1.5\n" + ObjectStream(9, {{4, "<< /Type /Pages /Kids [] /Count 0 >>"}, {6, "<< /Type /Catalog /Pages 4 0 R >>"}});
  auto doc = Open(body + "trailer\n<< /Size 10 >>\n");
  const TpdfRef* root = PdfAs<TpdfRef>(doc->Trailer()->Get(QStringLiteral("Root")));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Num(), 6);
  EXPECT_EQ(root->Gen(), 0);
  EXPECT_NE(doc->Catalog(), nullptr);
}

// --- Objects held across a repair ----------------------------------------------------------------

namespace {

// An intact-looking file whose table gives a wrong offset for object 6 (it points at object 5):
// the first look-up of 6 starts the repair.
QByteArray WrongOffsetForSix()
{
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Extra 6 0 R >>");
  pdf.Stream(4, "", "0 0 m 10 10 l S");
  pdf.Obj(5, "<< /Name (fuenf) /Items [1 2 3] >>");
  pdf.Obj(6, "(sechs)");
  QByteArray data = pdf.Finish("/Info 5 0 R /ID [<0102> <0304>]");
  const QByteArray right = QByteArray::number(pdf.OffsetOf(6)).rightJustified(10, '0') + " 00000 n";
  const QByteArray wrong = QByteArray::number(pdf.OffsetOf(5)).rightJustified(10, '0') + " 00000 n";
  return data.replace(data.lastIndexOf(right), right.size(), wrong);
}

}  // namespace

TEST(DocumentRepair, ObjectsHeldByCallersSurviveARepair)
{
  auto doc = Open(WrongOffsetForSix());
  ASSERT_FALSE(doc->Repaired());
  // A caller walks the page and keeps what it found.
  TpdfDict* catalog = doc->Catalog();
  TpdfDict* page = PdfResolveDict(*doc, doc->GetObject(3));
  TpdfStream* content = PdfResolveStream(*doc, page->Get(QStringLiteral("Contents")));
  TpdfDict* info = PdfInfoDict(*doc, false);
  TpdfObject* id = doc->Trailer()->Get(QStringLiteral("ID"));
  TpdfArray* items = PdfDictArray(*doc, info, QStringLiteral("Items"));
  ASSERT_TRUE(catalog && page && content && info && id && items);
  // An object made in memory and a change in place.
  const int32_t added = doc->AddObject(std::make_unique<TpdfString>(QByteArray("neu")));
  page->PutInt(QStringLiteral("Rotate"), 90);

  // Deep inside the walk a look-up hits the damage and the repair runs.
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictGet(*doc, page, QStringLiteral("Extra")))->Bytes(), QByteArray("sechs"));
  ASSERT_TRUE(doc->Repaired());

  // Everything held before is still alive (run under AddressSanitizer to see it) and still
  // the document's own object.
  EXPECT_EQ(catalog->NameValue(QStringLiteral("Type")), QStringLiteral("Catalog"));
  EXPECT_EQ(page->IntValue(QStringLiteral("Rotate")), 90);
  EXPECT_EQ(content->Data(), QByteArray("0 0 m 10 10 l S"));
  EXPECT_EQ(info->TextValue(QStringLiteral("Name")), QStringLiteral("fuenf"));
  EXPECT_EQ(items->Count(), 3);
  EXPECT_EQ(id->ToPdfString(), QStringLiteral("[<0102> <0304>]"));
  EXPECT_EQ(doc->Catalog(), catalog);
  EXPECT_EQ(doc->GetObject(3), page);
  EXPECT_EQ(PdfInfoDict(*doc, false), info);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(added))->Bytes(), QByteArray("neu"));
  EXPECT_TRUE(doc->SlotHash(added).isEmpty());
  // Objects not loaded before come from the rebuilt table.
  EXPECT_EQ(doc->Slots()[6].Kind, xkInUse);
}

TEST(DocumentRepair, RepairStartedInsideAnObjectStreamLookup)
{
  // Object stream 5 sits at a wrong offset in the table; asking for its member 4 repairs and
  // then finds the member.
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Raw(ObjectStream(5, {{4, "(im Strom)"}}));
  const qint64 streamAt = pdf.Data().lastIndexOf("5 0 obj");
  const qint64 xref = pdf.Pos();
  QByteArray entries;
  const auto entry = [&](int t, qint64 f2, int f3) { entries += char(t) + QByteArray(1, char(f2 >> 8)) + char(f2 & 0xFF) + char(f3); };
  entry(0, 0, 255);
  entry(1, pdf.OffsetOf(1), 0);
  entry(1, pdf.OffsetOf(2), 0);
  entry(0, 0, 1);
  entry(2, 5, 0);
  entry(1, streamAt + 3, 0);  // wrong
  pdf.Stream(6, "/Type /XRef /W [1 2 1] /Size 6 /Root 1 0 R", entries);
  pdf.Raw("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  auto doc = Open(pdf.Data());
  TpdfDict* catalog = doc->Catalog();
  ASSERT_FALSE(doc->Repaired());
  const TpdfString* member = PdfAs<TpdfString>(doc->GetObject(4));
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->Bytes(), QByteArray("im Strom"));
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(doc->Catalog(), catalog);
}

namespace {

// Four pages, linearized by qpdf, whose first trailer's Root names the linearization
// dictionary (object 8) instead of the catalog (object 9): the page tree gives no page.
QByteArray LinearizedRootDamaged()
{
  QFile f(QStringLiteral(FV_SOURCE_DIR "/pdf/core/tests/data/linearized-root-damaged.pdf"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

struct TRootCase {
  const char* Name;
  QByteArray Root;  // replaces "/Root 8 0 R"
  const char* Warning;
};

const TRootCase kRootCases[] = {
  {"RootNamesTheLinearizationDictionary", "/Root 8 0 R",
   "Seitenbaum ohne Seiten: 4 Seiten aus den Seitenobjekten wiederhergestellt (Reparatur)."},
  {"RootNamesAPage", "/Root 10 0 R",
   "Seitenbaum ohne Seiten: 4 Seiten aus den Seitenobjekten wiederhergestellt (Reparatur)."},
  {"RootNamesNoObject", "/Root 99 0 R", "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."},
};

class DocumentRepairRootTest : public testing::TestWithParam<TRootCase> {};

TEST_P(DocumentRepairRootTest, PagesInTheirOrder)
{
  QByteArray data = LinearizedRootDamaged();
  ASSERT_EQ(data.count("/Root 8 0 R"), 1);
  data.replace("/Root 8 0 R", GetParam().Root.leftJustified(11, ' '));
  auto doc = Open(data);
  ASSERT_EQ(doc->PageCount(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(doc->GetPage(i)->ContentData().contains("(Seite " + QByteArray::number(i + 1) + " von vier)")) << i;
  EXPECT_TRUE(doc->Warnings().contains(QString::fromUtf8(GetParam().Warning))) << doc->Warnings().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Core, DocumentRepairRootTest, testing::ValuesIn(kRootCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentRepair, FileWithoutAnyPageSaysSo)
{
  auto doc = Open(Unindexed(""));
  EXPECT_EQ(doc->PageCount(), 0);
  EXPECT_TRUE(doc->Warnings().contains(QStringLiteral("Die Datei enthält keine Seite.")));
  // Asked again, the scan is not repeated and the warning not doubled.
  EXPECT_EQ(doc->PageCount(), 0);
  EXPECT_EQ(doc->Warnings().count(QStringLiteral("Die Datei enthält keine Seite.")), 1);
}

}  // namespace
