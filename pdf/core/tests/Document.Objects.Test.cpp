// Objects of a document: loading, resolving, decryption, creating, replacing, deleting and
// fingerprints.

#include "pdf/core/tests/Document.Test.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Document.Internal.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// New slots are left as calloc gives the memory: that is only a default slot when a default
// slot is all zero bytes.
TEST(SlotTable, ADefaultSlotIsAllZeroBytes)
{
  // The buffer starts out zeroed, so a default member initializer other than zero shows up as a
  // difference in the comparison below. Bytes the constructor leaves alone, such as padding, stay
  // zero and cannot disturb it.
  alignas(TpdfSlot) std::array<unsigned char, sizeof(TpdfSlot)> raw{};
  const TpdfSlot* slot = ::new (raw.data()) TpdfSlot();
  EXPECT_EQ(raw, (std::array<unsigned char, sizeof(TpdfSlot)>{}));
  // The storage is a plain byte array that knows nothing of the slot built in it, so the
  // destructor has to be called by hand.
  slot->~TpdfSlot();

  // One slot is filled before the table grows far beyond its first size: its plain fields and the
  // object it owns must both move along. The indices checked afterwards are 2, an old slot never
  // written, 3, the first new one, one in the middle, and 99999, the last.
  TpdfSlotTable table(3);
  table[1].Kind = xkInUse;
  table[1].Offset = 77;
  table[1].Obj = std::make_unique<TpdfNull>();
  table.resize(100000);
  EXPECT_EQ(table[1].Offset, 77);
  EXPECT_TRUE(table[1].Obj);
  for (const size_t i : {size_t(2), size_t(3), size_t(5000), size_t(99999)}) {
    EXPECT_EQ(table[i].Kind, xkNone) << i;
    EXPECT_EQ(table[i].Offset, 0) << i;
    EXPECT_EQ(table[i].Gen, 0) << i;
    EXPECT_FALSE(table[i].Obj || table[i].Loaded || table[i].Deleted || table[i].HashFromFile) << i;
  }
}

std::unique_ptr<TpdfDocument> Open(const QByteArray& AData, const QString& APassword = QString())
{
  return TpdfDocument::LoadFromBytes(AData, APassword);
}

// Catalog 1 and pages 2 followed by the given objects (number, body).
QByteArray SmallPdf(const std::vector<std::pair<int, QByteArray>>& AObjects, const QByteArray& ATrailer = QByteArray())
{
  // A number left out of AObjects becomes a free entry of the written table.
  // LookupsOfMissingNumbers relies on that: it passes only object 4, and 3 turns into a free slot.
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (const auto& [num, body] : AObjects) pdf.Obj(num, body);
  return pdf.Finish(ATrailer);
}

}  // namespace

TEST(DocumentObjects, NewDocumentHoldsCatalogAndPageTree)
{
  TpdfDocument doc;
  EXPECT_EQ(doc.Version(), QStringLiteral("1.7"));
  // Slot 0 is no object but the head of the free list, with the generation 65535 that a classic
  // table writes in its first line.
  EXPECT_EQ(doc.Slots()[0].Kind, xkFree);
  EXPECT_EQ(doc.Slots()[0].Gen, 65535);
  EXPECT_EQ(doc.Trailer()->ToPdfString(), QStringLiteral("<</Root 1 0 R>>"));
  EXPECT_EQ(doc.GetObject(1)->ToPdfString(), QStringLiteral("<</Type /Catalog/Pages 2 0 R>>"));
  EXPECT_EQ(doc.GetObject(2)->ToPdfString(), QStringLiteral("<</Type /Pages/Kids []/Count 0>>"));
  EXPECT_EQ(doc.Catalog(), doc.GetObject(1));
  EXPECT_EQ(doc.ObjectCount(), 2);
  EXPECT_FALSE(doc.IsEncrypted());
  EXPECT_TRUE(doc.SlotHash(1).isEmpty());  // created in memory: no fingerprint
  // Numbers are handed out from the end of the table: 1 and 2 are taken by the catalog and the
  // page tree, so the first two additions get 3 and 4.
  EXPECT_EQ(doc.AddObject(std::make_unique<TpdfNull>()), 3);
  EXPECT_EQ(doc.AddObject(std::make_unique<TpdfNull>()), 4);
  EXPECT_EQ(doc.MaxObjectNumber(), 4);
}

TEST(DocumentObjects, AddObjectAfterTheGrowthReserveOfAnOpenedFile)
{
  // Entries 0 to 77 grow the table 17, 41, 77, 131 slots long.
  std::vector<std::pair<int, QByteArray>> objects;
  for (int n = 3; n <= 77; ++n) objects.emplace_back(n, QByteArray::number(n));
  auto doc = Open(SmallPdf(objects));
  // MaxObjectNumber is the last slot of the table, reserve included, and not the highest number in
  // use. Objects end at 77, but a table of 131 slots ends at 130, so AddObject continues with 131
  // and leaves 78 to 130 unused. Code that loops up to MaxObjectNumber must therefore expect null
  // for many numbers.
  EXPECT_EQ(doc->MaxObjectNumber(), 130);
  EXPECT_EQ(doc->AddObject(std::make_unique<TpdfNull>()), 131);
  auto ref = PdfAddRef(*doc, std::make_unique<TpdfBool>(true));
  EXPECT_EQ(ref->Num(), 132);
  EXPECT_EQ(ref->Gen(), 0);
  EXPECT_EQ(doc->MaxObjectNumber(), 132);
}

TEST(DocumentObjects, LookupsOfMissingNumbers)
{
  auto doc = Open(SmallPdf({{4, "(vier)"}}));
  EXPECT_EQ(doc->GetObject(0), nullptr);
  EXPECT_EQ(doc->GetObject(-3), nullptr);
  EXPECT_EQ(doc->GetObject(1000000), nullptr);
  // Object 3 is a free entry of the table: nil, and the slot stays unsettled.
  EXPECT_EQ(doc->Slots()[3].Kind, xkFree);
  EXPECT_EQ(doc->GetObject(3), nullptr);
  EXPECT_FALSE(doc->Slots()[3].Loaded);
  EXPECT_EQ(doc->Resolve(nullptr), nullptr);
  EXPECT_EQ(PdfDictGet(*doc, nullptr, QStringLiteral("A")), nullptr);
  EXPECT_EQ(PdfDictDict(*doc, nullptr, QStringLiteral("A")), nullptr);
  // The typed helpers take a null object as "not there" and hand back the caller's default, so
  // callers can pass the result of a failed look-up straight on.
  EXPECT_EQ(PdfResolveNumber(*doc, nullptr, 7.5), 7.5);
  EXPECT_EQ(PdfResolveName(*doc, nullptr, QStringLiteral("X")), QStringLiteral("X"));
  // Asking for a number the file does not define is no sign of damage. Only an entry in use whose
  // object cannot be read at its place starts the repair, as
  // UnreadableAtOffsetRepairsOnceThenWarns shows.
  EXPECT_FALSE(doc->Repaired());
}

TEST(DocumentObjects, ResolveFollowsChainsUpTo32Steps)
{
  // 10 → 11 → ... → 41 → 42 (a number): 33 look-ups from a reference to 10.
  std::vector<std::pair<int, QByteArray>> objects{{7, "8 0 R"}, {8, "(acht)"}};
  for (int n = 10; n <= 41; ++n) objects.emplace_back(n, QByteArray::number(n + 1) + " 0 R");
  objects.emplace_back(42, "42");
  auto doc = Open(SmallPdf(objects));
  TpdfRef seven(7, 0);
  // The short chain: the reference to 7 leads to the reference 8 0 R, and that to the string.
  // Resolve goes on until it holds something that is not a reference.
  EXPECT_EQ(PdfAs<TpdfString>(doc->Resolve(&seven))->Bytes(), QByteArray("acht"));
  TpdfRef ten(10, 0), eleven(11, 0);
  // One step over the limit gives null and not the reference reached last, so a caller never gets
  // a TpdfRef back from a chain that was given up. Starting at 11 saves one look-up and just fits.
  EXPECT_EQ(doc->Resolve(&ten), nullptr);
  EXPECT_EQ(PdfResolveNumber(*doc, &eleven, -1), 42);  // 32 look-ups
  TpdfName plain(QStringLiteral("N"));
  // Anything that is not a reference comes back as the same pointer, so Resolve can be called on
  // direct and indirect values alike.
  EXPECT_EQ(doc->Resolve(&plain), &plain);
}

TEST(DocumentObjects, TypedResolving)
{
  auto doc = Open(SmallPdf({{3, "<< /A 4 0 R /B 5 0 R /C 6 0 R /D 7 0 R /E /Name >>"},
                            {4, "<< /X 1 >>"},
                            {5, "[1 2]"},
                            {6, "<< /Length 3 >>\nstream\nabc\nendstream"},
                            {7, "2.5"}}));
  TpdfDict* d = PdfResolveDict(*doc, doc->GetObject(3));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(PdfDictDict(*doc, d, QStringLiteral("A"))->IntValue(QStringLiteral("X")), 1);
  EXPECT_EQ(PdfDictArray(*doc, d, QStringLiteral("B"))->Count(), 2);
  EXPECT_EQ(PdfDictDict(*doc, d, QStringLiteral("C"))->IntValue(QStringLiteral("Length")), 3);  // a stream's dictionary
  EXPECT_EQ(PdfResolveStream(*doc, d->Get(QStringLiteral("C")))->Data(), QByteArray("abc"));
  EXPECT_EQ(PdfResolveNumber(*doc, d->Get(QStringLiteral("D")), 0), 2.5);
  EXPECT_EQ(PdfResolveName(*doc, d->Get(QStringLiteral("E")), QString()), QStringLiteral("Name"));
  // A value of another type counts as missing: A is a dictionary, so asking for an array gives
  // null and raises nothing.
  EXPECT_EQ(PdfDictArray(*doc, d, QStringLiteral("A")), nullptr);
  EXPECT_EQ(PdfDictGet(*doc, d, QStringLiteral("Missing")), nullptr);
  // Only an object that fills a slot itself has a number. The dictionary is object 3 as a whole,
  // while the name under E merely lies inside it and gives -1, the same answer as for null.
  EXPECT_EQ(doc->ObjectNumber(d), 3);
  EXPECT_EQ(doc->ObjectNumber(d->Get(QStringLiteral("E"))), -1);  // nested
  EXPECT_EQ(doc->ObjectNumber(nullptr), -1);
}

TEST(DocumentObjects, IndirectStreamLengths)
{
  // Object 3's Length is object 9, not loaded yet; object 4's Length is itself.
  auto doc = Open(SmallPdf({{3, "<< /Length 9 0 R >>\nstream\nabcdef\nendstream"},
                            {4, "<< /Length 4 0 R >>\nstream\nselbst\nendstream"},
                            {9, "6"}}));
  // Reading the stream needs its length first, so loading object 3 loads object 9 on the way.
  // Loading must therefore cope with being entered again for another number while it is still at
  // work.
  EXPECT_EQ(PdfAs<TpdfStream>(doc->GetObject(3))->Data(), QByteArray("abcdef"));
  EXPECT_TRUE(doc->Slots()[9].Loaded);
  const TpdfStream* self = PdfAs<TpdfStream>(doc->GetObject(4));
  ASSERT_NE(self, nullptr);
  // Object 4 cannot supply its own length while it is being read. The stream still comes out
  // whole, without endless recursion and without a repair.
  EXPECT_EQ(self->Data(), QByteArray("selbst"));
  EXPECT_FALSE(doc->Repaired());
}

TEST(DocumentObjects, FingerprintIsTheDigestOfTheWrittenObject)
{
  // Loading takes no fingerprint; an incremental save takes it from the object read again.
  auto doc = Open(SmallPdf({{3, "<< /A [1 2 (x)] /B 2 0 R >>"}, {4, "<< /Length 3 >>\nstream\nabc\nendstream"}}));
  for (int n : {3, 4}) {
    ASSERT_NE(doc->GetObject(n), nullptr);
    // An empty hash together with HashFromFile means that the fingerprint is still to be taken
    // from the file's bytes. That puts off the cost of a digest until a save needs it.
    EXPECT_TRUE(doc->SlotHash(n).isEmpty()) << n;
    EXPECT_TRUE(doc->Slots()[n].HashFromFile) << n;
  }
  // The saved bytes are of no interest here; the call is made for what it leaves in the slots.
  // Afterwards each of the two holds the digest of its object as written and HashFromFile is
  // cleared, so the file need not be read again for it.
  doc->SaveToBytes(TpdfSaveOptions::Incremental());
  for (int n : {3, 4}) {
    EXPECT_EQ(doc->SlotHash(n), PdfMD5(doc->GetObject(n)->ToPdfBytes())) << n;
    EXPECT_FALSE(doc->Slots()[n].HashFromFile) << n;
  }
  EXPECT_TRUE(doc->SlotHash(5).isEmpty());
}

// Pieces smaller than, across and larger than the digest device's gathering buffer.
TEST(DocumentObjects, FingerprintOfPiecesOfEverySize)
{
  // Three shapes of output: 3000 short numbers, a single block of 10000 bytes, and a long text
  // with a short entry beside it. The expected value is the digest of the whole text in one go, so
  // a piece lost, doubled or put out of order while gathering changes the result.
  TpdfArray many;
  for (int i = 0; i < 3000; ++i) many.AddInt(i);
  TpdfStream big(nullptr, QByteArray(10000, 'b'));
  TpdfDict mixed;
  mixed.PutText(QStringLiteral("T"), QString(5000, u'x'));
  mixed.PutInt(QStringLiteral("N"), 7);
  for (const TpdfObject* o : std::initializer_list<const TpdfObject*>{&many, &big, &mixed})
    EXPECT_EQ(PdfObjectFingerprint(*o), PdfMD5(o->ToPdfBytes()));
}

TEST(DocumentObjects, ObjectStreamMembersLoadOneByOne)
{
  // Object stream 5 holds 3 and 4; its header has a pair that is not two numbers and a member
  // whose offset lies beyond the data.
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const QByteArray body = "(drei) [4] (sechs)";
  // The pairs are number and offset, counted from First: object 3 at 0 and object 4 at 7, where
  // "[4]" begins after the six bytes of "(drei)" and a blank. The third pair is the broken one.
  // The fourth puts object 6 at 999, far past the end of the body.
  const QByteArray header = "3 0 4 7 /X 1 6 999 ";
  pdf.Stream(5, "/Type /ObjStm /N 4 /First " + QByteArray::number(header.size()), header + body);
  const qint64 xref = pdf.Pos();
  QByteArray entries;
  const auto entry = [&](int t, qint64 f2, int f3) {
    entries += char(t);
    entries += char(f2 >> 8);
    entries += char(f2 & 0xFF);
    entries += char(f3);
  };
  // One row for each of the objects 0 to 6, in the widths 1, 2 and 1. For a packed object the
  // second field is the number of its object stream and the third its index there: object 6 has
  // index 3, since the broken pair still takes up index 2.
  entry(0, 0, 255);
  entry(1, pdf.OffsetOf(1), 0);
  entry(1, pdf.OffsetOf(2), 0);
  entry(2, 5, 0);
  entry(2, 5, 1);
  entry(1, pdf.OffsetOf(5), 0);
  entry(2, 5, 3);
  pdf.Stream(7, "/Type /XRef /W [1 2 1] /Size 7 /Root 1 0 R", entries);
  pdf.Raw("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  auto doc = Open(pdf.Data());
  EXPECT_FALSE(doc->Repaired());
  EXPECT_FALSE(doc->Slots()[4].Loaded);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
  EXPECT_FALSE(doc->Slots()[4].Loaded);  // a member is parsed when it is asked for
  EXPECT_EQ(doc->GetObject(4)->ToPdfString(), QStringLiteral("[4]"));
  EXPECT_EQ(doc->GetObject(6), nullptr);  // offset beyond the data
  // The failed member counts as settled: the slot is marked loaded though it holds no object, and
  // no warning or repair follows.
  EXPECT_TRUE(doc->Slots()[6].Loaded);
  EXPECT_TRUE(doc->Slots()[3].HashFromFile);
  EXPECT_TRUE(doc->Warnings().isEmpty());
}

// Catalog 1, pages 2, then AStreams object streams (numbers 100, 101, ...) of AMembers
// strings each: stream k holds objects 3 + k * AMembers onwards. Cross-reference stream.
QByteArray ObjectStreamsPdf(int AStreams, int AMembers)
{
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Streams are numbered from 100 and the cross-reference stream takes the last number, so with
  // six streams the size is 107 and the table itself is object 106. The members must stay below
  // 100, hence 2 + AStreams * AMembers may not exceed 99. Larger arguments would let stream
  // entries overwrite those of members.
  const int size = 100 + AStreams + 1;
  std::vector<std::array<int64_t, 3>> xref(size_t(size), std::array<int64_t, 3>{0, 0, 0});
  xref[1] = {1, pdf.OffsetOf(1), 0};
  xref[2] = {1, pdf.OffsetOf(2), 0};
  for (int k = 0; k < AStreams; ++k) {
    QByteArray header, body;
    for (int m = 0; m < AMembers; ++m) {
      const int num = 3 + k * AMembers + m;
      // The offset is the length of the body before the member is added. For the first stream of
      // four members the header reads "3 0 4 5 5 10 6 15 ", as "(o3) " and its like are five bytes
      // long.
      header += QByteArray::number(num) + ' ' + QByteArray::number(body.size()) + ' ';
      body += "(o" + QByteArray::number(num) + ") ";
      xref[size_t(num)] = {2, 100 + k, m};
    }
    pdf.Stream(100 + k, "/Type /ObjStm /N " + QByteArray::number(AMembers) + " /First " + QByteArray::number(header.size()),
               header + body);
    xref[size_t(100 + k)] = {1, pdf.OffsetOf(100 + k), 0};
  }
  const qint64 start = pdf.Pos();
  xref[size_t(size - 1)] = {1, start, 0};
  QByteArray entries;
  for (const auto& e : xref) {
    entries += char(e[0]);
    // The second field is written in four bytes, highest first, to match W [1 4 1]. The third has
    // a single byte, so an index above 255 would not fit and AMembers must not exceed 256.
    for (int shift = 24; shift >= 0; shift -= 8) entries += char((e[1] >> shift) & 0xFF);
    entries += char(e[2]);
  }
  pdf.Stream(size - 1, "/Type /XRef /W [1 4 1] /Size " + QByteArray::number(size) + " /Root 1 0 R", entries);
  pdf.Raw("startxref\n" + QByteArray::number(start) + "\n%%EOF\n");
  return pdf.Data();
}

// Counts from the slots alone, both ends included. Going through GetObject instead would load the
// very objects whose state is to be observed.
int LoadedCount(const TpdfDocument& ADoc, int AFirst, int ALast)
{
  int n = 0;
  for (int i = AFirst; i <= ALast; ++i) n += ADoc.Slots()[size_t(i)].Loaded ? 1 : 0;
  return n;
}

TEST(DocumentObjects, ObjectStreamDataDroppedAndReadAgainLoadsTheRest)
{
  // Six streams of four members (3..26). Four streams keep their data; the first stream,
  // read again after its data was dropped, loads all its members at once.
  auto doc = Open(ObjectStreamsPdf(6, 4));
  ASSERT_FALSE(doc->Repaired());
  // Asks for the first member of each stream: 3, 7, 11, 15, 19 and 23. With room for the data of
  // four streams, the last two reads push out streams 100 and 101.
  for (int k = 0; k < 6; ++k) {
    const int num = 3 + k * 4;
    ASSERT_NE(doc->GetObject(num), nullptr) << num;
    EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(num))->Bytes(), "o" + QByteArray::number(num));
  }
  EXPECT_EQ(LoadedCount(*doc, 3, 26), 6);  // one member of each stream
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(26))->Bytes(), QByteArray("o26"));  // stream 6: still kept
  EXPECT_EQ(LoadedCount(*doc, 3, 26), 7);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(4))->Bytes(), QByteArray("o4"));  // stream 1: dropped
  EXPECT_EQ(LoadedCount(*doc, 3, 6), 4);
  // Only the stream read a second time is loaded in full. In the others still just the members
  // asked for are loaded: 7, 11, 15, 19, 23 and 26.
  EXPECT_EQ(LoadedCount(*doc, 7, 26), 6);
  EXPECT_TRUE(doc->Warnings().isEmpty());
}

TEST(DocumentObjects, IncrementalSaveWritesOnlyChangedObjectStreamMembers)
{
  auto doc = Open(ObjectStreamsPdf(2, 3));
  const QByteArray input = doc->OriginalData();
  for (int num = 3; num <= 8; ++num) ASSERT_NE(doc->GetObject(num), nullptr);
  // This object is changed in place, without telling the document. The save can notice it only by
  // comparing the fingerprint of the object as it is now with that of the object in the file.
  // Number 7 is the opposite case: replaced, but equal in content, so it must not be written.
  PdfAs<TpdfString>(doc->GetObject(4))->SetBytes("anders");
  doc->ReplaceObject(7, std::make_unique<TpdfString>(QByteArray("o7")));  // the same value
  doc->ReplaceObject(8, std::make_unique<TpdfString>(QByteArray("neu")));
  // An incremental save appends to the input and leaves it as it is, so cutting off the input's
  // length leaves just the update.
  const QByteArray update = doc->SaveToBytes(TpdfSaveOptions::Incremental()).mid(input.size());
  EXPECT_TRUE(update.startsWith("4 0 obj\n(anders)")) << update.toStdString();
  EXPECT_TRUE(update.contains("\n8 0 obj\n(neu)")) << update.toStdString();
  EXPECT_EQ(update.count(" 0 obj\n"), 3) << update.toStdString();  // and the cross-reference stream
}

TEST(DocumentObjects, ReplaceObject)
{
  auto doc = Open(SmallPdf({{3, "(alt)"}, {5, "(fuenf)"}}));
  try {
    doc->ReplaceObject(0, std::make_unique<TpdfNull>());
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ungültige Objektnummer 0."));
  }
  const int64_t offset = doc->Slots()[3].Offset;
  doc->ReplaceObject(3, std::make_unique<TpdfString>(QByteArray("neu")));
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("neu"));
  // The slot goes on pointing at the old text in the file, because the next incremental save needs
  // it for the comparison.
  EXPECT_EQ(doc->Slots()[3].Offset, offset);
  EXPECT_TRUE(doc->Slots()[3].HashFromFile);  // the save reads "(alt)" again and sees the change
  // The same object again stays alive and in place.
  TpdfObject* same = doc->GetObject(5);
  // For a moment two owners hold one object, the slot and the argument. ReplaceObject must notice
  // that both are the same pointer; freeing the old object first would leave the slot with a
  // dangling one.
  doc->ReplaceObject(5, std::unique_ptr<TpdfObject>(same));
  EXPECT_EQ(doc->GetObject(5), same);
  EXPECT_EQ(PdfAs<TpdfString>(same)->Bytes(), QByteArray("fuenf"));
  // A free number becomes an object in use; a number beyond the table grows it.
  doc->ReplaceObject(4, std::make_unique<TpdfBool>(true));
  EXPECT_EQ(doc->Slots()[4].Kind, xkInUse);
  doc->ReplaceObject(300, std::make_unique<TpdfBool>(false));
  EXPECT_EQ(PdfAs<TpdfBool>(doc->GetObject(300))->Value(), false);
}

TEST(DocumentObjects, DeleteObject)
{
  auto doc = Open(SmallPdf({{3, "(drei)"}, {4, "(vier)"}, {5, "(fuenf)"}}));
  const int32_t count = doc->ObjectCount();
  // Deleting a number beyond the table, or number 0, changes nothing and raises nothing, unlike
  // ReplaceObject, which refuses 0.
  doc->DeleteObject(1000);
  doc->DeleteObject(0);
  EXPECT_EQ(doc->ObjectCount(), count);
  doc->DeleteObject(5);
  TpdfRef ref(5, 0);
  EXPECT_EQ(doc->Resolve(&ref), nullptr);
  EXPECT_EQ(doc->ObjectCount(), count - 1);
  // A deletion is recorded only in the Deleted mark. Kind keeps saying in use, so code that goes
  // through the slots must look at Deleted as well before it takes an object for present.
  EXPECT_TRUE(doc->Slots()[5].Deleted);
  EXPECT_TRUE(doc->Slots()[5].Loaded);
  EXPECT_EQ(doc->Slots()[5].Kind, xkInUse);
  // Replacing brings it back.
  doc->ReplaceObject(5, std::make_unique<TpdfNull>());
  EXPECT_NE(doc->GetObject(5), nullptr);
}

TEST(DocumentObjects, InfoDictIsCreatedOnRequest)
{
  auto doc = Open(SmallPdf({}));
  EXPECT_EQ(PdfInfoDict(*doc, false), nullptr);
  TpdfDict* info = PdfInfoDict(*doc, true);
  ASSERT_NE(info, nullptr);
  const TpdfRef* ref = PdfAs<TpdfRef>(doc->Trailer()->Get(QStringLiteral("Info")));
  ASSERT_NE(ref, nullptr);
  // The new dictionary becomes an object of its own and the trailer gets a reference to it, so a
  // later call finds the same one again instead of making another.
  EXPECT_EQ(doc->GetObject(ref->Num()), info);
  EXPECT_EQ(PdfInfoDict(*doc, true), info);
}

TEST(DocumentObjects, UnreadableAtOffsetRepairsOnceThenWarns)
{
  // The table's offset for object 3 is wrong: loading it repairs, and the object is found at
  // its real place. Object 4 nests deeper than the parser accepts: after the repair it is
  // unreadable and reported once.
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "(drei)");
  pdf.Obj(4, QByteArray(600, '[') + QByteArray(600, ']'));
  QByteArray data = pdf.Finish();
  const QByteArray right = QByteArray::number(pdf.OffsetOf(3)).rightJustified(10, '0') + " 00000 n";
  const QByteArray wrong = QByteArray::number(pdf.OffsetOf(2)).rightJustified(10, '0') + " 00000 n";
  // Both texts are 18 bytes long, so nothing behind them moves and startxref stays right. The
  // entry of object 3 now leads to the text of object 2, where the number does not match.
  data.replace(data.lastIndexOf(right), right.size(), wrong);
  auto doc = Open(data);
  // Opening does not check where each entry leads; the wrong offset comes to light only when
  // object 3 is loaded.
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(doc->GetObject(4), nullptr);
  EXPECT_EQ(doc->GetObject(4), nullptr);
  EXPECT_EQ(doc->Warnings(),
            QStringList({QString::fromUtf8("Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."),
                         QStringLiteral("Objekt 4 nicht lesbar.")}));
}

TEST(DocumentObjects, DecryptionSparesSignaturesPlainMetadataAndXrefStreams)
{
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray xmp = "<?xpacket begin?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /AcroForm << /Fields [] /Sig 3 0 R >> >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <0123456789ABCDEF> /Name (Unterzeichner) >>");
  pdf.Stream(4, "/Type /Metadata /Subtype /XML", xmp);
  const QByteArray plain = pdf.Finish("/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  const QByteArray data = TestQpdfConvert(plain, {QStringLiteral("--object-streams=generate"), QStringLiteral("--encrypt"),
                                                  QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("128"),
                                                  QStringLiteral("--use-aes=y"), QStringLiteral("--cleartext-metadata"),
                                                  QStringLiteral("--")});
  ASSERT_FALSE(data.isEmpty());
  auto doc = Open(data, QStringLiteral("u"));
  ASSERT_FALSE(doc->Security()->EncryptMetadata());
  TpdfDict* catalog = doc->Catalog();
  TpdfDict* sig = PdfDictDict(*doc, PdfDictDict(*doc, catalog, QStringLiteral("AcroForm")), QStringLiteral("Sig"));
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(sig->TextValue(QStringLiteral("Name")), QStringLiteral("Unterzeichner"));
  // Decryption must leave the signature's Contents alone, while Name beside it has to come out as
  // readable text. Treating all strings of the dictionary alike would spoil one of the two.
  EXPECT_EQ(PdfAs<TpdfString>(sig->Get(QStringLiteral("Contents")))->Bytes(), QByteArray::fromHex("0123456789ABCDEF"));
  EXPECT_EQ(doc->StreamData(PdfResolveStream(*doc, catalog->Get(QStringLiteral("Metadata")))), xmp);
  // The cross-reference stream asked for as an object keeps its bytes as stored.
  int32_t xrefNum = -1;
  for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n)
    if (const TpdfStream* s = PdfAs<TpdfStream>(doc->GetObject(n)); s && s->Dict()->IsType(QStringLiteral("XRef"))) xrefNum = n;
  ASSERT_GT(xrefNum, 0);
  TpdfStream* xref = PdfAs<TpdfStream>(doc->GetObject(xrefNum));
  // The slot's offset leads to the start of the object. If the first place where Data() occurs
  // after it is right behind the seven bytes of "stream\n", the bytes are those of the file,
  // neither decrypted nor decoded.
  EXPECT_EQ(data.mid(doc->Slots()[xrefNum].Offset).indexOf(xref->Data()), data.mid(doc->Slots()[xrefNum].Offset).indexOf("stream\n") + 7);
  EXPECT_FALSE(doc->StreamData(xref).isEmpty());
}

// --- Hostile object streams ----------------------------------------------------------------------

namespace {

// Says that object Num lies in the object stream Stream at position Index. PackedPdf writes this
// into the table unchecked, so a test can claim places that do not exist or that go round in
// circles.
struct TPacked {
  int Num;
  int Stream;
  int Index;
};

// Catalog 1 and pages 2 in the body, then the given body objects, a cross-reference stream
// listing them and the packed members.
QByteArray PackedPdf(const std::vector<std::pair<int, QByteArray>>& ABody, const std::vector<TPacked>& APacked)
{
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (const auto& [num, body] : ABody) pdf.Obj(num, body);
  int maxNum = 2;
  for (const auto& [num, body] : ABody) maxNum = std::max(maxNum, num);
  for (const TPacked& p : APacked) maxNum = std::max(maxNum, p.Num);
  std::vector<std::array<qint64, 3>> table(size_t(maxNum) + 1, {0, 0, 0});
  table[1] = {1, pdf.OffsetOf(1), 0};
  table[2] = {1, pdf.OffsetOf(2), 0};
  for (const auto& [num, body] : ABody) table[num] = {1, pdf.OffsetOf(num), 0};
  // Packed entries come last and replace a body entry of the same number. Numbers that neither
  // list names keep the zeros and are free.
  for (const TPacked& p : APacked) table[p.Num] = {2, p.Stream, p.Index};
  QByteArray entries;
  for (const auto& e : table) {
    entries += char(e[0]);
    for (int i = 3; i >= 0; --i) entries += char((e[1] >> (8 * i)) & 0xFF);
    entries += char((e[2] >> 8) & 0xFF);
    entries += char(e[2] & 0xFF);
  }
  const qint64 xref = pdf.Pos();
  pdf.Stream(maxNum + 1, "/Type /XRef /W [1 4 2] /Size " + QByteArray::number(maxNum + 1) + " /Root 1 0 R", entries);
  pdf.Raw("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  return pdf.Data();
}

QByteArray ObjStm(const QByteArray& AHeader, const QByteArray& ABody, int ACount)
{
  // The count goes into N exactly as given, whether or not the header has that many pairs; this is
  // how a test makes a stream claim too much.
  return "<< /Type /ObjStm /N " + QByteArray::number(ACount) + " /First " + QByteArray::number(AHeader.size()) +
         " /Length " + QByteArray::number(AHeader.size() + ABody.size()) + " >>\nstream\n" + AHeader + ABody + "\nendstream";
}

}  // namespace

TEST(DocumentObjects, ObjectStreamClaimingBillionsOfMembers)
{
  // The header holds a single pair while N speaks of two billion. Memory and work must follow the
  // bytes present and not the number claimed, yet the one real member still has to be read.
  auto doc = Open(PackedPdf({{5, ObjStm("3 0 ", "(drei)", 2000000000)}}, {{3, 5, 0}}));
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
  EXPECT_LT(doc->MaxObjectNumber(), 100);
}

TEST(DocumentObjects, ObjectStreamsInsideEachOtherEndQuietly)
{
  // Streams 5 and 6 claim to lie inside each other; streams 10 to 40 form a chain, each inside
  // the next. Neither may recurse without end.
  std::vector<TPacked> packed{{3, 5, 0}, {5, 6, 0}, {6, 5, 0}, {4, 10, 0}};
  for (int n = 10; n < 40; ++n) packed.push_back({n, n + 1, 0});
  auto doc = Open(PackedPdf({{40, ObjStm("39 0 ", "(x)", 1)}}, packed));
  EXPECT_EQ(doc->GetObject(3), nullptr);
  // Object 39 is the string "(x)" and no stream, so nothing could come out for object 4 even if
  // the whole chain were followed. What counts is that the answer is null and that no repair is
  // started.
  EXPECT_EQ(doc->GetObject(4), nullptr);
  EXPECT_NE(doc->GetObject(40), nullptr);
  EXPECT_FALSE(doc->Repaired());
}

TEST(DocumentObjects, OverlappingObjectStreamMembersHaveAWorkBudget)
{
  // 3,000 members all start at the same large array: each parse would walk it again.
  QByteArray header;
  std::vector<TPacked> packed;
  for (int i = 0; i < 3000; ++i) {
    header += QByteArray::number(10 + i) + " 0 ";
    packed.push_back({10 + i, 5, i});
  }
  QByteArray body = "[";
  for (int i = 0; i < 20000; ++i) body += "1 ";
  body += "]";
  auto doc = Open(PackedPdf({{5, ObjStm(header, body, 3000)}}, packed));
  // The first member is read in full, so the budget must leave room for at least one walk over the
  // 20000 elements. Without a limit, 3000 members would add up to 60 million parsed elements from
  // a file of well under a megabyte.
  const TpdfArray* first = PdfAs<TpdfArray>(doc->GetObject(10));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Count(), 20000);
  int missing = 0;
  for (int n = 10; n < 3010; ++n) missing += doc->GetObject(n) == nullptr;
  EXPECT_GT(missing, 2900);  // beyond the budget the members stay unread
}

// --- The cached page list --------------------------------------------------------------------------

TEST(DocumentObjects, ReplacingPageTreeObjectsDropsThePageList)
{
  auto doc = Open(TestBasePdf());
  ASSERT_EQ(doc->PageCount(), 2);
  const TpdfPage* first = doc->GetPage(0);
  // An unrelated font dictionary: the list stays.
  doc->ReplaceObject(7, std::make_unique<TpdfDict>());
  EXPECT_EQ(doc->GetPage(0), first);
  // A page dictionary: the list is rebuilt over the new object.
  auto page = std::make_unique<TpdfDict>();
  page->PutName(QStringLiteral("Type"), QStringLiteral("Page"));
  TpdfDict* newPage = page.get();
  doc->ReplaceObject(3, std::move(page));
  // The page list holds pointers to the dictionaries of the page objects. After the exchange the
  // page must refer to the new dictionary, since the old one was owned by the slot and is gone.
  EXPECT_EQ(doc->GetPage(0)->Dict(), newPage);
}

TEST(DocumentObjects, DeletingAPageDictionaryDropsThePageList)
{
  // The cached page of object 4 would otherwise keep pointing at the freed dictionary.
  auto doc = Open(TestBasePdf());
  ASSERT_EQ(doc->PageCount(), 2);
  doc->DeleteObject(4);
  // The test removes only the dictionary and does not touch the page tree. The rebuilt list leaves
  // out the child that no longer resolves, and object 3 remains as the sole page.
  ASSERT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->GetPage(0)->Dict(), doc->GetObject(3));
}
