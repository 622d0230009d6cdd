// A PDF read from its file as the parts are needed: the same bytes, tokens and objects as from
// memory, and a file cut or changed under it an error, never a crash or silently other bytes.
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.FileSource.h"
#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int64_t kBlock = TpdfFileSource::kBlock;


QString WriteTemp(const QString& AName, const QByteArray& AData)
{
  const QString path = QDir(FvTestTempDir()).filePath(AName);
  EXPECT_TRUE(FvTestWriteFile(path, AData));
  return path;
}

struct TReadCase {
  int64_t Offset;
  int64_t Size;
};

// Inside one block, across one and several block edges, the last bytes, past the end, and a
// read large enough to go past the cache.
constexpr TReadCase kReads[] = {
  {0, 10},
  {kBlock - 3, 7},
  {3 * kBlock - 1, 2 * kBlock + 2},
  {5 * kBlock + 100, 1000},
  {1, 4 * kBlock},
  {7 * kBlock - 5, 5},
  {7 * kBlock - 5, 50},
  {7 * kBlock, 1},
  {int64_t(1) << 40, 16},
};

TEST(FileSource, ReadsTheFilesBytesAcrossBlocksAndStopsAtItsEnd)
{
  const QByteArray data = FvTestNoise(7 * kBlock, 777);
  const TpdfFileSource source(WriteTemp(QStringLiteral("noise.bin"), data));
  ASSERT_EQ(source.Size(), data.size());
  for (const TReadCase& c : kReads) {
    const QByteArray expected = c.Offset < data.size() ? data.mid(qsizetype(c.Offset), qsizetype(c.Size)) : QByteArray();
    EXPECT_EQ(source.Read(c.Offset, c.Size), expected) << c.Offset << " " << c.Size;
  }
}

TEST(FileSource, KeepsOnlyABoundedNumberOfBlocks)
{
  const QByteArray data = FvTestNoise(int64_t(TpdfFileSource::kBlocks + 8) * kBlock, 777);
  const TpdfFileSource source(WriteTemp(QStringLiteral("many.bin"), data));
  // Every block once, then the first again: it was pushed out and is read anew.
  for (int64_t at = 0; at < data.size(); at += kBlock) ASSERT_EQ(source.Read(at + 7, 9), data.mid(at + 7, 9));
  const int64_t reads = source.BlockReads();
  EXPECT_EQ(reads, data.size() / kBlock);
  EXPECT_EQ(source.Read(3, 5), data.mid(3, 5));
  EXPECT_EQ(source.BlockReads(), reads + 1);
  // The newest block stays.
  EXPECT_EQ(source.Read(3, 5), data.mid(3, 5));
  EXPECT_EQ(source.BlockReads(), reads + 1);
}

TEST(FileSource, AFileCutOrChangedInPlaceIsAnError)
{
  const QByteArray data = FvTestNoise(6 * kBlock, 777);
  const QString path = WriteTemp(QStringLiteral("cut.bin"), data);
  {
    const TpdfFileSource source(path);
    EXPECT_EQ(source.Read(0, 10), data.left(10));
    QFile file(path);
    ASSERT_TRUE(file.resize(2 * kBlock));
    // Bytes already read stay readable; the rest is an error, not short data.
    EXPECT_EQ(source.Read(0, 10), data.left(10));
    EXPECT_THROW(source.Read(kBlock, 10), EpdfError);
    EXPECT_THROW(source.Read(4 * kBlock, 10), EpdfError);
    EXPECT_THROW(source.Read(0, 3 * kBlock), EpdfError);
  }
  ASSERT_TRUE(FvTestWriteFile(path, data));
  const TpdfFileSource source(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
  EXPECT_THROW(source.Read(kBlock, 10), EpdfError);
}

TEST(FileSource, MissingFileOrFolderIsAnError)
{
  EXPECT_THROW(TpdfFileSource{QDir(FvTestTempDir()).filePath(QStringLiteral("fehlt.pdf"))}, EpdfError);
  EXPECT_THROW(TpdfFileSource{FvTestTempDir()}, EpdfError);
}

// Tokens, in order, with their positions and bytes.
QStringList Tokens(TpdfLexer& ALexer)
{
  QStringList out;
  for (;;) {
    const TpdfToken t = ALexer.NextToken();
    if (t.Kind == tkEof) break;
    out << QStringLiteral("%1@%2:%3:%4").arg(int(t.Kind)).arg(t.Start).arg(t.Text, QString::fromLatin1(t.Bytes.toHex()));
  }
  return out;
}

TEST(FileSource, LexerOverTheFileReadsWhatTheLexerOverBytesReads)
{
  // Tokens longer than the first window and a comment running across its edge.
  QByteArray data = "junk before %PDF-1.7\n<< /Name#20x [1 2.5 -3] /S (a\\(b\\)c) >>\n";
  data += "(" + QByteArray(9000, 'x') + ")\n<" + FvTestNoise(3000, 777).toHex() + ">\n%" + QByteArray(5000, 'c') + "\n";
  data += "/" + QByteArray(7000, 'n') + " 12 0 R true endobj";
  // Numbers and references past several window edges, so that some are cut by one.
  for (int i = 0; i < 4000; ++i) data += " " + QByteArray::number(int64_t(i) * 7919 % 1000003) + " 0 R";
  data += " endobj";
  const QString path = WriteTemp(QStringLiteral("tokens.bin"), data);
  const auto source = std::make_shared<const TpdfFileSource>(path);
  for (const int32_t start : {0, 12, 100, int32_t(data.size()) - 6}) {
    TpdfLexer fromBytes(data, start);
    TpdfLexer fromFile(source, start);
    EXPECT_EQ(Tokens(fromFile), Tokens(fromBytes)) << start;
    EXPECT_TRUE(fromFile.AtEnd());
  }
  TpdfLexer fromFile(source, 12);
  EXPECT_EQ(fromFile.Find("endobj", 12), data.indexOf("endobj"));
  EXPECT_EQ(fromFile.Find("missing", 12), -1);
  EXPECT_EQ(fromFile.End(), data.size());
}

// Every object the lexer reads, written and joined by "|".
std::string ParsedAll(TpdfLexer& ALexer)
{
  TpdfParser parser(&ALexer);
  QByteArray out;
  while (const std::unique_ptr<TpdfObject> obj = parser.ParseObject()) out += (out.isEmpty() ? "" : "|") + obj->ToPdfBytes();
  return out.toStdString();
}

struct TEdgeCase {
  const char* Form;
  const char* Parsed;
};

// References and words that only look like one, the first ending where the file ends.
const TEdgeCase kEdgeCases[] = {
  {"12 0 R", "12 0 R"},
  {"12 0 R/N", "12 0 R|/N"},
  {"[12 00 R]", "[12 0 R]"},
  {"12\r\n0\nR ", "12 0 R"},
  {"12 0 %c\nR ", "12 0 R"},
  {"12 2147483647 R ", "12 2147483647 R"},
  {"12 2147483648 R ", "12|2147483648|null"},
  {"12 0 Rx ", "12|0|null"},
  {"12 0R ", "12|null"},
  {"12 0(R) ", "12|0|(R)"},
};

TEST(FileSource, ObjectsCutByTheWindowsEdgeParseAsFromBytes)
{
  for (const TEdgeCase& c : kEdgeCases) {
    const QByteArray form(c.Form);
    for (qsizetype cut = 0; cut <= form.size(); ++cut) {
      // The first window is the first block: "cut" bytes of the form lie in it.
      const QByteArray data = QByteArray(kBlock - cut, ' ') + form;
      const auto source = std::make_shared<const TpdfFileSource>(WriteTemp(QStringLiteral("edge.bin"), data));
      TpdfLexer fromFile(source, 0);
      ASSERT_EQ(fromFile.Limit(), kBlock);
      TpdfLexer fromBytes(data, 0);
      EXPECT_EQ(ParsedAll(fromFile), c.Parsed) << c.Form << " cut after " << cut;
      EXPECT_EQ(ParsedAll(fromBytes), c.Parsed) << c.Form;
    }
  }
}

// Everything a document shows of itself: its version, pages, warnings and every object as
// written out.
QString Outcome(const std::function<std::unique_ptr<TpdfDocument>()>& AOpen)
{
  try {
    const std::unique_ptr<TpdfDocument> doc = AOpen();
    QString out = doc->Version() + QStringLiteral(" objects %1 max %2 repaired %3")
                                     .arg(doc->ObjectCount())
                                     .arg(doc->MaxObjectNumber())
                                     .arg(doc->Repaired());
    out += QStringLiteral(" pages %1").arg(doc->PageCount());
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    TpdfOutput writer(&buffer);
    // The pages' content first: read on demand it is read apart from the objects.
    for (int32_t i = 0; i < doc->PageCount(); ++i) {
      try {
        writer.WriteBytes(QCryptographicHash::hash(doc->GetPage(i)->ContentData(), QCryptographicHash::Md5).toHex());
      } catch (const EpdfError& e) {
        writer.WriteBytes(e.Message().toUtf8());
      }
      writer.WriteAscii("\n");
    }
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
      try {
        if (const TpdfObject* obj = doc->GetObject(n)) obj->WriteTo(writer);
      } catch (const EpdfError& e) {
        writer.WriteBytes(e.Message().toUtf8());
      }
      writer.WriteAscii("\n");
    }
    return out + QStringLiteral(" warnings ") + doc->Warnings().join(u'|') + QStringLiteral(" objects ") +
           QString::fromLatin1(QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex());
  } catch (const EpdfError& e) {
    return QStringLiteral("error: ") + e.Message();
  }
}

// The damaged and odd files of the qpdf suite (broken tables, repairs, hybrid files, object
// streams) and the larger ones of pdf.js (more blocks than the cache keeps) give the same
// document read from the file as read from memory.
class FileSourceCorpus : public testing::TestWithParam<const char*> {};

TEST_P(FileSourceCorpus, DocumentsReadOnDemandEqualDocumentsReadFromBytes)
{
  const QString dir = FvTestCorpusDir() + QString::fromUtf8(GetParam());
  QDirIterator it(dir, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString fromBytes = Outcome([&] { return TpdfDocument::LoadFromBytes(bytes); });
    const QString fromFile = Outcome([&] { return TpdfDocument::LoadFromFileOnDemand(path); });
    EXPECT_EQ(fromFile.toStdString(), fromBytes.toStdString()) << path.toStdString();
    ++files;
  }
  EXPECT_GT(files, 100);
}

INSTANTIATE_TEST_SUITE_P(FileSource, FileSourceCorpus,
                         testing::Values("/qpdf-qtest/qpdf/qtest/qpdf", "/pdfjs-test-pdfs"));

TEST(FileSource, ADocumentWhoseFileIsCutRaisesInsteadOfCrashing)
{
  // Objects spread over more blocks than the cache keeps.
  TpdfDocument built;
  built.InsertPage(0, TpdfRect::Create(0, 0, 200, 200));
  auto list = std::make_unique<TpdfArray>();
  for (int i = 0; i < 200; ++i) list->Add(std::make_unique<TpdfRef>(built.AddObject(std::make_unique<TpdfString>(FvTestNoise(3000, 777), true)), 0));
  built.Catalog()->Put(QStringLiteral("Spread"), std::move(list));
  TpdfSaveOptions plain;
  plain.CompressStreams = false;
  const QByteArray bytes = built.SaveToBytes(plain);
  ASSERT_GT(bytes.size(), qsizetype(TpdfFileSource::kBlocks) * kBlock * 2);
  const QString path = WriteTemp(QStringLiteral("cut.pdf"), bytes);

  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFileOnDemand(path);
  EXPECT_EQ(doc->PageCount(), 1);
  QFile file(path);
  ASSERT_TRUE(file.resize(bytes.size() / 3));
  EXPECT_THROW(
      {
        for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) doc->GetObject(n);
      },
      EpdfError);
  EXPECT_THROW(doc->OriginalData(), EpdfError);
}

TEST(FileSource, StartxrefFarBeforeTheEndIsFound)
{
  // Junk after the end, more than the first pieces searched from the back; a "startxref" cut
  // across the edge of two pieces is no match.
  TpdfDocument built;
  built.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  built.InsertPage(1, TpdfRect::Create(0, 0, 100, 100));
  const QByteArray bytes = built.SaveToBytes();
  for (const qsizetype junk : {4000, 4096 - 13, 70000, 200000}) {
    const QByteArray tailed = bytes + QByteArray(junk, ' ') + "startxr";
    const QString path = WriteTemp(QStringLiteral("tail.pdf"), tailed);
    const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFileOnDemand(path);
    EXPECT_EQ(doc->PageCount(), 2) << junk;
    EXPECT_EQ(doc->LastXref(), TpdfDocument::LoadFromBytes(tailed)->LastXref()) << junk;
    EXPECT_FALSE(doc->Repaired()) << junk;
  }
}

// A page's content read from the file on demand is the same as read from memory and does not
// stay loaded after the call (a job over every page would keep the content of all of them); a
// stream listed twice is read once, and one loaded already serves as it is.
TEST(FileSource, PageContentIsNotKeptLoaded)
{
  TpdfDocument built;
  built.InsertPage(0, TpdfRect::Create(0, 0, 100, 100))->SetContentData("BT (eins) Tj ET", true);
  TpdfPage* second = built.InsertPage(1, TpdfRect::Create(0, 0, 100, 100));
  const auto part = [&](const QByteArray& AData) {
    auto stream = std::make_unique<TpdfStream>(nullptr, AData);
    return std::make_unique<TpdfRef>(built.AddObject(std::move(stream)), 0);
  };
  auto parts = std::make_unique<TpdfArray>();
  parts->Add(part("q"));
  auto shared = part("BT (zwei) Tj ET");
  parts->Add(std::make_unique<TpdfRef>(shared->Num(), 0));
  parts->Add(std::move(shared));
  parts->Add(part("Q"));
  second->Dict()->Put(QStringLiteral("Contents"), PdfAddRef(built, std::move(parts)));
  built.InsertPage(2, TpdfRect::Create(0, 0, 100, 100))->SetContentData("BT (drei) Tj ET", true);
  const QByteArray bytes = built.SaveToBytes();

  const std::unique_ptr<TpdfDocument> fromBytes = TpdfDocument::LoadFromBytes(bytes);
  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFileOnDemand(WriteTemp(QStringLiteral("content.pdf"), bytes));
  ASSERT_EQ(doc->PageCount(), 3);
  const auto contentNumbers = [&](int32_t APage) {
    std::vector<int32_t> nums;
    TpdfObject* contents = doc->GetPage(APage)->Dict()->Get(u"Contents");
    auto ref = PdfAs<TpdfRef>(contents);
    if (ref) nums.push_back(ref->Num());
    // Looked at in the table: resolving would load a stream.
    if (auto array = PdfAs<TpdfArray>(ref ? doc->Slots()[size_t(ref->Num())].Obj.get() : contents))
      for (int32_t i = 0; i < array->Count(); ++i)
        if (auto item = PdfAs<TpdfRef>(array->GetItem(i))) nums.push_back(item->Num());
    return nums;
  };
  const QByteArray expected[] = {"BT (eins) Tj ET", "q\nBT (zwei) Tj ET\nBT (zwei) Tj ET\nQ", "BT (drei) Tj ET"};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc->GetPage(i)->ContentData(), expected[i]) << i;
    EXPECT_EQ(doc->GetPage(i)->ContentData(), fromBytes->GetPage(i)->ContentData()) << i;
    for (const int32_t num : contentNumbers(i))
      EXPECT_EQ(PdfAs<TpdfStream>(doc->Slots()[size_t(num)].Obj.get()), nullptr) << "page " << i << " object " << num;
  }
  // Loaded by another reader, the stream is the one the content comes from.
  const int32_t third = contentNumbers(2).front();
  auto* stream = PdfAs<TpdfStream>(doc->GetObject(third));
  ASSERT_NE(stream, nullptr);
  stream->SetData("BT (neu) Tj ET");
  stream->Dict()->Remove(u"Filter");
  EXPECT_EQ(doc->GetPage(2)->ContentData(), QByteArray("BT (neu) Tj ET"));
}

TEST(FileSource, OriginalDataReadsTheWholeFile)
{
  TpdfDocument built;
  built.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  const QByteArray bytes = built.SaveToBytes();
  const std::unique_ptr<TpdfDocument> doc =
      TpdfDocument::LoadFromFileOnDemand(WriteTemp(QStringLiteral("whole.pdf"), bytes));
  EXPECT_TRUE(doc->HasOriginalData());
  EXPECT_EQ(doc->OriginalSize(), bytes.size());
  EXPECT_EQ(doc->OriginalData(), bytes);
  // An incremental save appends to the file's bytes.
  doc->GetPage(0)->SetRotate(90);
  const QByteArray saved = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  EXPECT_TRUE(saved.startsWith(bytes));
}

}  // namespace

// A large stream of a document read on demand stays in the file: pieces of it are read as asked,
// the object behind it is read as from memory, Data() brings it in whole, and a file changed
// under it is an error at the next read.
TEST(FileSource, ALargeStreamStaysInTheFileUntilItIsRead)
{
  const QByteArray big = FvTestNoise(3 * 1024 * 1024 / 2, 4711);
  TpdfDocument built;
  built.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  built.Catalog()->PutRef(QStringLiteral("Big"), built.AddObject(std::make_unique<TpdfStream>(nullptr, big)), 0);
  built.Catalog()->PutRef(QStringLiteral("After"),
                          built.AddObject(std::make_unique<TpdfString>(QByteArray("dahinter"), false)), 0);
  TpdfSaveOptions plain;
  plain.CompressStreams = false;
  const QByteArray bytes = built.SaveToBytes(plain);
  const QString path = WriteTemp(QStringLiteral("large-stream.pdf"), bytes);

  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFileOnDemand(path);
  const auto numberOf = [&](const char* AKey) { return PdfAs<TpdfRef>(doc->Catalog()->Get(AKey))->Num(); };
  auto* stream = PdfAs<TpdfStream>(doc->GetObject(numberOf("Big")));
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsSpilled());
  EXPECT_EQ(stream->DataSize(), big.size());
  for (const TReadCase& c : kReads) {
    QByteArray piece(qsizetype(c.Size), '\0');
    piece.truncate(qsizetype(stream->ReadDataPart(c.Offset, piece.data(), piece.size())));
    const QByteArray expected = c.Offset < big.size() ? big.mid(qsizetype(c.Offset), qsizetype(c.Size)) : QByteArray();
    EXPECT_EQ(piece, expected) << c.Offset << " " << c.Size;
  }
  const auto* after = PdfAs<TpdfString>(doc->GetObject(numberOf("After")));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->Bytes(), QByteArray("dahinter"));
  // A copy made before shares the place in the file; the original reads its data in.
  const std::unique_ptr<TpdfObject> copy = stream->Clone();
  EXPECT_EQ(stream->Data(), big);
  EXPECT_FALSE(stream->IsSpilled());
  const std::unique_ptr<TpdfDocument> saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes(plain));
  EXPECT_EQ(PdfResolveStream(*saved, saved->Catalog()->Get("Big"))->Data(), big);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(bytes.size() / 2));
  ASSERT_EQ(file.write("x"), 1);
  file.close();
  char byte = 0;
  EXPECT_THROW(copy->As<TpdfStream>()->ReadDataPart(bytes.size() / 2, &byte, 1), EpdfError);
}
