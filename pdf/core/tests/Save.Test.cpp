// Saving documents in full and incrementally, judged by qpdf --check, pdftotext and our own
// reader: renumbering, object streams, compression, encryption (AES-256 written, opened
// encryption kept or removed), the file identifier, the atomic file replacement, and updates
// appended to the opened bytes (also two in a row).

#include "pdf/core/tests/Document.Test.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>


namespace {

// Shortens LoadFromBytes for the tests. Without a password argument an empty one is passed on,
// which still opens a file encrypted under an empty user password.
std::unique_ptr<TpdfDocument> Open(const QByteArray& AData, const QString& APassword = QString())
{
  return TpdfDocument::LoadFromBytes(AData, APassword);
}

bool HaveTools() { return FvTestHaveTool(QStringLiteral("qpdf")) && FvTestHaveTool(QStringLiteral("pdftotext")); }

// qpdf --check of the bytes: its exit code (0 clean, 3 warnings, 2 errors) and its messages.
int QpdfCheck(const QByteArray& AData, const QString& APassword = QString(), QByteArray* AMessages = nullptr)
{
  const QString dir = FvTestTempDir();
  const QString file = QDir(dir).filePath(QStringLiteral("check.pdf"));
  FvTestWriteFile(file, AData);
  QStringList args{QStringLiteral("--check")};
  // An empty password is left out of the arguments, so qpdf then opens the file as it would
  // without being told of one.
  if (!APassword.isEmpty()) args << QStringLiteral("--password=") + APassword;
  args << file;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), args);
  if (AMessages) *AMessages = r.Stdout + r.Stderr;
  QDir(dir).removeRecursively();
  return r.ExitCode;
}

// Runs pdftotext with "-" as output file, so the text arrives on stdout. A failed run gives a text
// that starts with "pdftotext failed: " instead of an empty array, because an empty result is also
// what a page without text yields and the two must not compare equal.
QByteArray PdfToText(const QByteArray& AData, const QString& APassword = QString())
{
  const QString dir = FvTestTempDir();
  const QString file = QDir(dir).filePath(QStringLiteral("text.pdf"));
  FvTestWriteFile(file, AData);
  QStringList args;
  if (!APassword.isEmpty()) args << QStringLiteral("-upw") << APassword;
  args << file << QStringLiteral("-");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), args);
  QDir(dir).removeRecursively();
  return r.ExitCode == 0 ? r.Stdout : QByteArray("pdftotext failed: ") + r.Stderr;
}

QByteArray CorpusFile(const char* APath) { return FvTestReadFile(QDir(FvTestCorpusDir()).filePath(QString::fromUtf8(APath))); }

// Cuts out the last classic trailer, from its keyword up to "startxref". In a file with appended
// updates that is the newest one. The result is empty when the bytes hold no "trailer" keyword, as
// with a pure cross-reference stream.
QByteArray TrailerOf(const QByteArray& AData)
{
  const qsizetype t = AData.lastIndexOf("trailer");
  return t < 0 ? QByteArray() : AData.mid(t, AData.indexOf("startxref", t) - t);
}

// The text of the catalog's /Marker string of a reopened document (set by the tests).
QString MarkerOf(TpdfDocument& ADoc)
{
  // The string may be direct or behind a reference, since PdfDictGet is handed the document as
  // well. A missing entry, or one that is not a string, gives an empty text and so fails the
  // comparisons with a set marker.
  const TpdfString* s = PdfAs<TpdfString>(PdfDictGet(ADoc, ADoc.Catalog(), u"Marker"));
  return s ? s->AsText() : QString();
}

}  // namespace

// --- Full save: structure ----------------------------------------------------------------------

TEST(DocumentSave, NewDocumentWithDefaults)
{
  TpdfDocument doc;
  const QByteArray out = doc.SaveToBytes();
  EXPECT_TRUE(out.startsWith("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
  EXPECT_TRUE(out.contains("1 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("2 0 obj\n<</Type /Pages/Kids []/Count 0>>\nendobj\n")) << out.toStdString();
  // Three entries: object 0, which heads the free list, then the catalog and the page tree root.
  // An entry is 20 bytes long, here 10 digits, a space, 5 digits, a space, the letter and the two
  // line-end bytes, and readers compute positions from that length.
  EXPECT_TRUE(out.contains("xref\n0 3\n0000000000 65535 f\r\n")) << out.toStdString();
  const QByteArray trailer = TrailerOf(out);
  // The pattern is anchored at both ends, so an extra trailer key such as /Info would fail it.
  // Both identifier halves are 16 bytes, written as 32 hex digits, and /Size is the highest object
  // number plus one: 2 + 1 = 3.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^trailer\n<</Root 1 0 R/ID \\[<[0-9a-f]{32}> <[0-9a-f]{32}>\\]/Size 3>>\n$"),
                                 QRegularExpression::CaseInsensitiveOption)
                  .match(QString::fromLatin1(trailer))
                  .hasMatch())
      << trailer.toStdString();
  EXPECT_TRUE(out.endsWith("%%EOF\n"));
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

TEST(DocumentSave, OnlyReachableObjectsRenumberedFromOne)
{
  auto doc = Open(TestBasePdf());
  // No other object refers to this string, so a save that walks the references from the trailer
  // does not come across it.
  doc->AddObject(TpdfString::FromAscii(QStringLiteral("unreachable")));
  doc->DeletePage(0);  // page 3 and its content stream leave the tree
  const QByteArray out = doc->SaveToBytes();
  EXPECT_FALSE(out.contains("unreachable"));
  EXPECT_FALSE(out.contains("/Rotate 90"));
  auto again = Open(out);
  // Repaired() tells whether the reader had to rebuild the object table. False here means that the
  // renumbered offsets were usable as written.
  EXPECT_FALSE(again->Repaired());
  EXPECT_EQ(again->PageCount(), 1);
  // Catalog 1, Info 2, then in order of discovery: the objects Info reaches, then the catalog's.
  const TpdfRef* root = PdfAs<TpdfRef>(again->Trailer()->Get(u"Root"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Num(), 1);
  const TpdfRef* info = PdfAs<TpdfRef>(again->Trailer()->Get(u"Info"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Num(), 2);
  const TpdfRef* pages = PdfAs<TpdfRef>(again->Catalog()->Get(u"Pages"));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->Num(), 3);
  // Renumbering starts afresh at generation 0, whatever the objects had in the opened file.
  for (const TpdfSlot& s : again->Slots()) {
    EXPECT_TRUE(s.Kind != xkInUse || s.Gen == 0);
  }
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

// A page whose /Contents names an object that does not exist: written as null, which readers
// take as no content, never as "0 0 R" (poppler then refuses the whole page).
TEST(DocumentSave, DanglingReferenceIsWrittenAsNull)
{
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 99 0 R >>");
  auto doc = Open(pdf.Finish());
  for (const bool objectStreams : {false, true}) {
    TpdfSaveOptions options = TpdfSaveOptions::Default();
    options.ObjectStreams = objectStreams;
    // Object streams would otherwise be compressed, and the search below for " 0 0 R" could not
    // see the dictionaries inside them.
    options.CompressStreams = false;
    const QByteArray out = doc->SaveToBytes(options);
    EXPECT_FALSE(out.contains(" 0 0 R")) << out.constData();
    auto again = Open(out);
    ASSERT_EQ(again->PageCount(), 1);
    // A null value is the same as no entry.
    const TpdfObject* contents = again->GetPage(0)->Dict()->Get(u"Contents");
    EXPECT_TRUE(!contents || PdfAs<TpdfNull>(contents)) << objectStreams;
  }
}

TEST(DocumentSave, ObjectStreamsOfAtMostOneHundredMembers)
{
  TpdfDocument doc;
  auto list = std::make_unique<TpdfArray>();
  // Every number becomes an object of its own behind a reference. The 250 objects then split into
  // 100 + 100 + 50, which gives the three object streams and the /N values checked below.
  for (int i = 0; i < 248; ++i) list->Add(PdfAddRef(doc, TpdfNumber::CreateInt(i)));  // with catalog and root: 250
  doc.Catalog()->Put(QStringLiteral("List"), std::move(list));
  TpdfSaveOptions options;
  options.ObjectStreams = true;
  const QByteArray out = doc.SaveToBytes(options);
  EXPECT_TRUE(out.startsWith("%PDF-1.7"));
  EXPECT_EQ(out.count("/Type /ObjStm"), 3);
  EXPECT_TRUE(out.contains("/N 100")) << "first streams hold 100";
  EXPECT_TRUE(out.contains("/N 50"));
  // The cross-reference stream is the last object: 250 objects, 3 object streams, then 254.
  EXPECT_TRUE(out.contains("254 0 obj\n<</Root 1 0 R/ID ["));
  auto again = Open(out);
  EXPECT_FALSE(again->Repaired());
  EXPECT_TRUE(again->LastXrefIsStream());
  TpdfArray* read = PdfDictArray(*again, again->Catalog(), u"List");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Count(), 248);
  // The last entry is item 247 with the value 247. The fallback -1 is not a value in the list, so
  // a reference that does not resolve to a number cannot pass by chance.
  EXPECT_EQ(PdfResolveNumber(*again, read->GetItem(247), -1), 247);
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

// One row of the version table: the version in the opened file's header, the one asked for in the
// options (empty for no wish), two features that need a newer version, and the three characters
// expected after "%PDF-" in the output.
struct TSaveVersionCase {
  const char* Name;
  const char* Header;
  const char* MinVersion;
  bool ObjectStreams;
  bool Encrypt;
  const char* Expected;
};

class DocumentSaveVersionTest : public testing::TestWithParam<TSaveVersionCase> {};

TEST_P(DocumentSaveVersionTest, HeaderVersion)
{
  const TSaveVersionCase& c = GetParam();
  TTestPdf pdf(c.Header);
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto doc = Open(pdf.Finish());
  TpdfSaveOptions options;
  options.MinVersion = QString::fromLatin1(c.MinVersion);
  options.ObjectStreams = c.ObjectStreams;
  // Encryption is set on the document, not in the options, and has to be in place before the save
  // picks the header version.
  if (c.Encrypt) doc->SetEncryption(QStringLiteral("u"), QStringLiteral("o"), TpdfPermissions::All());
  const QByteArray out = doc->SaveToBytes(options);
  // Eight characters are the five of "%PDF-" and a version such as "1.5".
  EXPECT_EQ(out.left(8), QByteArray("%PDF-") + c.Expected);
}

// The highest demand wins. Object streams need 1.5, so a 1.3 file rises to 1.5, while a 2.0 file
// stays at 2.0 even with object streams and AES-256. A requested minimum of 1.3 does not lower a
// 1.6 file. A version that cannot be read, in the header ("1.A") or in the options ("9.x"), leads
// to 1.7.
INSTANTIATE_TEST_SUITE_P(Core, DocumentSaveVersionTest,
                         testing::Values(TSaveVersionCase{"Unchanged", "1.4", "", false, false, "1.4"},
                                         TSaveVersionCase{"MinVersionRaises", "1.4", "1.7", false, false, "1.7"},
                                         TSaveVersionCase{"MinVersionNeverLowers", "1.6", "1.3", false, false, "1.6"},
                                         TSaveVersionCase{"ObjectStreamsNeed15", "1.3", "", true, false, "1.5"},
                                         TSaveVersionCase{"Aes256Needs17", "1.4", "", false, true, "1.7"},
                                         TSaveVersionCase{"Version20Stays", "2.0", "", true, true, "2.0"},
                                         TSaveVersionCase{"UnreadableVersion", "1.A", "", false, false, "1.7"},
                                         TSaveVersionCase{"UnreadableMinVersion", "1.4", "9.x", false, false, "1.7"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentSave, CompressionOfUnfilteredStreams)
{
  TpdfDocument doc;
  // Hangs a stream below the catalog under the given key. The reference is needed for more than
  // finding it again: a stream that nothing refers to would not be written in a full save.
  const auto addStream = [&](const char* AKey, const QByteArray& AData, const char* AType) {
    auto stream = std::make_unique<TpdfStream>();
    if (AType) stream->Dict()->PutName(QStringLiteral("Type"), QString::fromLatin1(AType));
    stream->SetData(AData);
    doc.Catalog()->Put(QString::fromLatin1(AKey), PdfAddRef(doc, std::move(stream)));
  };
  // The sizes stand on both sides of the length from which compression is applied: 40 bytes stay
  // plain, 65 are compressed. The exact limit in between is not fixed by this test. The metadata
  // stream is long enough but is left plain because of its /Type.
  addStream("Short", QByteArray(40, 'a'), nullptr);
  addStream("Long", QByteArray(65, 'b'), nullptr);
  addStream("Xmp", QByteArray(500, 'c'), "Metadata");
  const QByteArray out = doc.SaveToBytes();
  auto again = Open(out);
  const auto filtered = [&](const char* AKey) {
    TpdfStream* s = PdfResolveStream(*again, again->Catalog()->Get(QString::fromLatin1(AKey)));
    return s && s->Dict()->Has(u"Filter");
  };
  EXPECT_FALSE(filtered("Short"));
  EXPECT_TRUE(filtered("Long"));
  EXPECT_FALSE(filtered("Xmp"));
  // StreamData undoes the filter, so this compares the content after a full round trip, where
  // Has("Filter") above looked at the stored form.
  EXPECT_EQ(again->StreamData(PdfResolveStream(*again, again->Catalog()->Get(u"Long"))), QByteArray(65, 'b'));

  TpdfSaveOptions plain;
  // With compression off, even 500 equal bytes have to appear in the output one by one.
  plain.CompressStreams = false;
  TpdfDocument fresh;
  auto big = std::make_unique<TpdfStream>();
  big->SetData(QByteArray(500, 'x'));
  fresh.Catalog()->Put(QStringLiteral("Big"), PdfAddRef(fresh, std::move(big)));
  EXPECT_TRUE(fresh.SaveToBytes(plain).contains(QByteArray(500, 'x')));
}

TEST(DocumentSave, ReferencesToMissingObjectsBecomeNull)
{
  TpdfDocument doc;
  // A new document has no object 77. Unlike the dangling reference above, which came from a parsed
  // file, this one is made through the API.
  doc.Catalog()->PutRef(QStringLiteral("Gone"), 77, 0);
  const QByteArray out = doc.SaveToBytes();
  EXPECT_TRUE(out.contains("/Gone null"));
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

TEST(DocumentSave, DirectRootIsWrittenAsAnObject)
{
  TTestPdf pdf("1.4");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  QByteArray data = pdf.Finish();
  // The trailer stands behind the objects and the cross-reference table, so the longer text moves
  // neither of them and the offsets in the file still hold. The catalog is now a direct
  // dictionary, and object 1 is not defined at all.
  data.replace("/Root 1 0 R", "/Root << /Type /Catalog /Pages 2 0 R >>");
  auto doc = Open(data);
  ASSERT_TRUE(doc->Catalog());
  const QByteArray out = doc->SaveToBytes();
  // The output must refer to the catalog by number, so the save has to turn the direct dictionary
  // into object 1.
  EXPECT_TRUE(TrailerOf(out).contains("/Root 1 0 R")) << TrailerOf(out).toStdString();
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

// --- Full save: against qpdf and pdftotext -----------------------------------------------------

enum TSaveEncryptMode { emKeep, emAes256, emDecrypt };

// One input of the full-save test. The password opens the input after the qpdf options were
// applied, and also the output when its encryption is kept, so it has to match the user password
// named in those options.
struct TFullSaveInput {
  const char* Name;
  const char* CorpusPath;        // nullptr: the generated base file
  std::vector<const char*> Qpdf;  // qpdf options applied to the input first
  const char* Password;
};

class DocumentFullSaveTest : public testing::TestWithParam<TFullSaveInput> {};

TEST_P(DocumentFullSaveTest, CheckedAndSameText)
{
  if (!HaveTools()) FV_TEST_MISSING("qpdf or pdftotext missing");
  const TFullSaveInput& in = GetParam();
  QByteArray input = in.CorpusPath ? CorpusFile(in.CorpusPath) : TestBasePdf();
  if (input.isEmpty()) FV_TEST_MISSING("corpus file missing");
  if (!in.Qpdf.empty()) {
    QStringList args;
    for (const char* a : in.Qpdf) args << QString::fromLatin1(a);
    // An empty result means that the conversion failed, and the test stops there instead of
    // judging a save of nothing.
    input = TestQpdfConvert(input, args);
    ASSERT_FALSE(input.isEmpty());
  }
  const QString password = QString::fromLatin1(in.Password);
  // The expected text comes from the converted input, thus from the very bytes that are opened
  // below. Ruling out the failure text once here is enough: an output whose text equals this one
  // was read successfully too.
  const QByteArray expectedText = PdfToText(input, password);
  ASSERT_FALSE(expectedText.startsWith("pdftotext failed"));

  // Three encryption modes, compression on and off, and object streams on and off make 12 saves
  // per input. The trace message names the combination in a failure.
  for (TSaveEncryptMode mode : {emKeep, emAes256, emDecrypt}) {
    for (bool compress : {true, false}) {
      for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " compress " << compress << " objstm " << objectStreams);
        // Opened anew for each combination, because SetEncryption and RemoveEncryption change the
        // document and would carry over into the next round.
        auto doc = Open(input, password);
        // The first half of the identifier before the save, or empty when the input has none. It
        // must be read before the document is changed.
        const QByteArray id0 = [&] {
          const TpdfArray* ids = PdfDictArray(*doc, doc->Trailer(), u"ID");
          const TpdfString* s = ids && ids->Count() > 0 ? PdfAs<TpdfString>(ids->GetItem(0)) : nullptr;
          return s ? s->Bytes() : QByteArray();
        }();
        const int pages = doc->PageCount();
        if (mode == emAes256) doc->SetEncryption(QStringLiteral("user"), QStringLiteral("owner"), TpdfPermissions::All());
        if (mode == emDecrypt) doc->RemoveEncryption();
        TpdfSaveOptions options;
        options.CompressStreams = compress;
        options.ObjectStreams = objectStreams;
        const QByteArray out = doc->SaveToBytes(options);

        // New encryption opens with the new user password, kept encryption with that of the input,
        // and a decrypted file with none.
        const QString outPassword = mode == emAes256 ? QStringLiteral("user") : mode == emKeep ? password : QString();
        QByteArray messages;
        EXPECT_EQ(QpdfCheck(out, outPassword, &messages), 0) << messages.toStdString();
        EXPECT_EQ(PdfToText(out, outPassword), expectedText);

        auto again = Open(out, outPassword);
        EXPECT_FALSE(again->Repaired());
        EXPECT_EQ(again->PageCount(), pages);
        // Whether the input was encrypted is read off its password. This holds for the inputs
        // listed below; a file encrypted under an empty user password would need another condition
        // here.
        EXPECT_EQ(again->IsEncrypted(), mode == emAes256 || (mode == emKeep && !password.isEmpty()));
        const TpdfArray* ids = PdfDictArray(*again, again->Trailer(), u"ID");
        ASSERT_TRUE(ids && ids->Count() == 2);
        const QByteArray newId0 = PdfAs<TpdfString>(ids->GetItem(0))->Bytes();
        // New encryption comes with a new first half. In the two other modes an existing one must
        // survive: it identifies the document, and for encryption up to revision 4 the file key is
        // derived from it, so a kept key would no longer fit a changed identifier. An input
        // without an identifier has nothing to compare.
        if (mode == emAes256) {
          EXPECT_NE(newId0, id0);
        } else if (!id0.isEmpty()) {
          EXPECT_EQ(newId0, id0);
        }

        if (mode == emAes256) {
          // Revision 6 in a 1.7 file announces Adobe's extension level 8.
          EXPECT_TRUE(out.startsWith("%PDF-1.7") || out.startsWith("%PDF-2.0"));
          // A 2.0 file is not asked for the extension entry, since revision 6 belongs to that
          // version itself.
          if (out.startsWith("%PDF-1.7")) {
            TpdfDict* adbe = PdfDictDict(*again, PdfDictDict(*again, again->Catalog(), u"Extensions"), u"ADBE");
            ASSERT_TRUE(adbe);
            EXPECT_EQ(adbe->NameValue(u"BaseVersion"), QStringLiteral("1.7"));
            EXPECT_EQ(adbe->IntValue(u"ExtensionLevel"), 8);
          }
          // Decrypting with qpdf checks the encryption by an implementation other than the one
          // that wrote it. Reopening with our own reader could hide an error made the same way on
          // both sides.
          const QByteArray decrypted = TestQpdfConvert(out, {QStringLiteral("--password=user"), QStringLiteral("--decrypt")});
          ASSERT_FALSE(decrypted.isEmpty());
          EXPECT_EQ(PdfToText(decrypted), expectedText);
          const TFvToolResult show = FvTestRunTool(QStringLiteral("qpdf"),
                                                   {QStringLiteral("--password=user"), QStringLiteral("--show-encryption"),
                                                    TestWriteTemp(out, QStringLiteral("aes.pdf"))});
          // R = 6 is the revision of the password scheme and AESv3 the AES-256 crypt method. Both
          // must show, as a file could open with the password and still use an older scheme.
          EXPECT_TRUE(show.Stdout.contains("R = 6")) << show.Stdout.toStdString();
          EXPECT_TRUE(show.Stdout.contains("AESv3")) << show.Stdout.toStdString();
        }
      }
    }
  }
}

// After --encrypt qpdf expects the user password, the owner password and the key length, and "--"
// closes that group. "u1" and "u2" therefore return as the Password of their rows, while "o1" and
// "o2" are not used to open anything.
INSTANTIATE_TEST_SUITE_P(
    Core, DocumentFullSaveTest,
    testing::Values(TFullSaveInput{"Generated", nullptr, {}, ""},
                    TFullSaveInput{"GeneratedObjectStreams", nullptr, {"--object-streams=generate"}, ""},
                    TFullSaveInput{"Aes128Input", nullptr, {"--encrypt", "u1", "o1", "128", "--use-aes=y", "--"}, "u1"},
                    TFullSaveInput{"Aes256Input", nullptr, {"--encrypt", "u2", "o2", "256", "--"}, "u2"},
                    TFullSaveInput{"Invoice", "zugferd-corpus/ZUGFeRDv1/correct/Konik/acme_invoice-42_ZUGFeRD.pdf", {}, ""},
                    TFullSaveInput{"LetterWithObjectStreams", "zugferd-corpus/unstructured/RE-E-974-Hetzner_2016-01-19_R0005532486.pdf", {}, ""},
                    TFullSaveInput{"Mustang", "zugferd-corpus/ZUGFeRDv1/correct/Mustangproject/MustangGnuaccountingBeispielRE-20151008_504.pdf", {}, ""}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentSave, CryptFilteredStreamsStayAsStored)
{
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray input = TestQpdfConvert(TestBasePdf(), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                                           QStringLiteral("256"), QStringLiteral("--")});
  ASSERT_FALSE(input.isEmpty());
  auto doc = Open(input, QStringLiteral("u"));
  auto stream = std::make_unique<TpdfStream>();
  // A Crypt filter without parameters stands for the identity filter, so this stream is exempt
  // from the document's encryption. Saving must neither encrypt nor compress it, although the file
  // around it stays AES-256 encrypted.
  stream->Dict()->PutName(QStringLiteral("Filter"), QStringLiteral("Crypt"));
  stream->SetData("left as it is");
  doc->Catalog()->Put(QStringLiteral("Raw"), PdfAddRef(*doc, std::move(stream)));
  const QByteArray out = doc->SaveToBytes();
  EXPECT_TRUE(out.contains("stream\nleft as it is\nendstream"));
  auto again = Open(out, QStringLiteral("u"));
  // Data() gives the stored bytes. Reading has to honour the exemption as well: decrypting these
  // plain bytes would garble them.
  EXPECT_EQ(PdfResolveStream(*again, again->Catalog()->Get(u"Raw"))->Data(), QByteArray("left as it is"));
}

TEST(DocumentSave, OpenedEncryptionWithoutIdentifierStaysReadable)
{
  // Revision 3, no /ID: the key was derived from an empty identifier, and so must the output's.
  const QByteArray input = CorpusFile("qpdf-qtest/qpdf/qtest/qpdf/invalid-id-xref.pdf");
  if (input.isEmpty()) FV_TEST_MISSING("corpus file missing");
  auto doc = Open(input);
  ASSERT_TRUE(doc->IsEncrypted());
  const QByteArray out = doc->SaveToBytes();
  // The key is derived again, now from the trailer of the output. An identifier made up during the
  // save would give another key than the one the objects were encrypted with.
  auto again = Open(out);
  EXPECT_TRUE(again->IsEncrypted());
  EXPECT_EQ(again->PageCount(), doc->PageCount());
  if (HaveTools()) {
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(out, QString(), &messages), 0) << messages.toStdString();
    EXPECT_EQ(PdfToText(out), PdfToText(input));
  }
}

// --- Saving to a file --------------------------------------------------------------------------

TEST(DocumentSave, SaveToFileOverTheOpenedFile)
{
  const QString dir = FvTestTempDir();
  const QString path = QDir(dir).filePath(QStringLiteral("same.pdf"));
  ASSERT_TRUE(FvTestWriteFile(path, TestBasePdf()));
  auto doc = TpdfDocument::LoadFromFile(path);
  doc->Catalog()->PutText(QStringLiteral("Marker"), QStringLiteral("gespeichert"));
  // Source and target are the same file, so whatever the save still needs from the opened document
  // must not depend on that file after it has been replaced.
  doc->SaveToFile(path);
  auto again = TpdfDocument::LoadFromFile(path);
  EXPECT_EQ(MarkerOf(*again), QStringLiteral("gespeichert"));
  // The folder held one file before the save. A temporary file left beside it would make the count
  // 2.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1) << "no temporary file left";
  QDir(dir).removeRecursively();
}

// The file is written in blocks while the document is saved: a large stream between many small
// objects puts objects on both sides of several block ends, and every offset must still hold.
TEST(DocumentSave, SaveToFileInBlocksKeepsEveryOffset)
{
  FV_REQUIRE_TOOL("qpdf");
  auto doc = Open(TestBasePdf());
  QByteArray noise(3 << 20, Qt::Uninitialized);
  // A xorshift generator with a fixed start value fills the 3 MiB, so a run gives the same bytes
  // as the one before. Such data hardly compresses, which keeps the stream large in the file even
  // with compression on. The start value must not be 0, or all following values would be 0 too.
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  auto big = std::make_unique<TpdfStream>();
  big->SetData(noise);
  doc->Catalog()->Put(QStringLiteral("Big"), PdfAddRef(*doc, std::move(big)));
  auto list = std::make_unique<TpdfArray>();
  // Strings behind references, so that 40000 separate objects with an offset of their own are
  // written, not one long array.
  for (int i = 0; i < 40000; ++i) list->Add(PdfAddRef(*doc, TpdfString::FromAscii(QString::number(i))));
  doc->Catalog()->Put(QStringLiteral("List"), PdfAddRef(*doc, std::move(list)));
  const QString path = QDir(FvTestTempDir()).filePath(QStringLiteral("blocks.pdf"));
  doc->SaveToFile(path);
  const QByteArray out = FvTestReadFile(path);
  QByteArray messages;
  EXPECT_EQ(QpdfCheck(out, QString(), &messages), 0) << messages.toStdString();
  auto again = TpdfDocument::LoadFromFile(path);
  auto* stream = PdfAs<TpdfStream>(PdfDictGet(*again, again->Catalog(), u"Big"));
  ASSERT_NE(stream, nullptr);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two arrays of 3 MiB.
  EXPECT_TRUE(again->StreamData(stream) == noise);
  auto* read = PdfAs<TpdfArray>(PdfDictGet(*again, again->Catalog(), u"List"));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Count(), 40000);
  // The array holds references, and the last one leads to the text "39999". A wrong offset would
  // give another object or none.
  auto* last = PdfAs<TpdfString>(again->Resolve(read->GetItem(39999)));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Bytes(), "39999");
}

TEST(DocumentSave, FailedSaveLeavesTheOldFile)
{
  const QString dir = FvTestTempDir();
  const QString path = QDir(dir).filePath(QStringLiteral("keep.pdf"));
  const QByteArray old = TestBasePdf();
  ASSERT_TRUE(FvTestWriteFile(path, old));

  // A document far larger than the file-size limit set below: the write fails midway, as on a
  // full disk.
  auto doc = Open(old);
  auto big = std::make_unique<TpdfStream>();
  // Naming a filter keeps the save from compressing the stream. As an unfiltered stream, a million
  // equal characters would shrink to a few KiB, fit below the limit, and the save would succeed.
  big->Dict()->PutName(QStringLiteral("Filter"), QStringLiteral("ASCIIHexDecode"));
  big->SetData(QByteArray(1 << 20, '7'));
  doc->Catalog()->Put(QStringLiteral("Big"), PdfAddRef(*doc, std::move(big)));

  bool raised = false;
  // The limit is 256 KiB against 1 MiB of stream data. The error is caught inside the callback,
  // and the flag carries the result out, so that a save which wrongly succeeds is noticed after
  // the call.
  ASSERT_TRUE(FvTestWithFileSizeLimit(256 * 1024, [&] {
    try {
      doc->SaveToFile(path);
    } catch (const EpdfError& e) {
      raised = true;
      // The message has to name the file the caller asked for, not just a temporary one.
      EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
  }));
  EXPECT_TRUE(raised);
  // Compares the whole content, so a target that was cut short or partly overwritten would show.
  EXPECT_EQ(FvTestReadFile(path), old);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1) << "no temporary file left";

  // A folder that does not exist: an error, nothing created.
  EXPECT_THROW(doc->SaveToFile(QDir(dir).filePath(QStringLiteral("missing/out.pdf"))), EpdfError);
  QDir(dir).removeRecursively();
}

// --- Incremental save --------------------------------------------------------------------------

struct TIncrementalInput {
  // The options turn the base file into the input, the password opens input and output alike, and
  // the flag says whether the input ends in a cross-reference stream. The tests take their
  // expected object counts from that flag.
  const char* Name;
  std::vector<const char*> Qpdf;
  const char* Password;
  bool XrefStream;
};

class DocumentIncrementalTest : public testing::TestWithParam<TIncrementalInput> {
protected:
  // Builds the input for the current parameter from the generated base file. A failed conversion
  // gives an empty array, which the tests check before they open it.
  QByteArray Input()
  {
    QByteArray input = TestBasePdf();
    if (!GetParam().Qpdf.empty()) {
      QStringList args;
      for (const char* a : GetParam().Qpdf) args << QString::fromLatin1(a);
      input = TestQpdfConvert(input, args);
    }
    return input;
  }
};

TEST_P(DocumentIncrementalTest, UnchangedDocumentAppendsOnlyASection)
{
  if (!HaveTools()) FV_TEST_MISSING("qpdf or pdftotext missing");
  const QByteArray input = Input();
  ASSERT_FALSE(input.isEmpty());
  const QString password = QString::fromLatin1(GetParam().Password);
  auto doc = Open(input, password);
  // Makes sure that the input has the form its row claims, since the counts below rest on it.
  ASSERT_EQ(doc->LastXrefIsStream(), GetParam().XrefStream);
  // Read before the save, because /Prev of the update must lead to the section that was the last
  // one in the opened bytes.
  const int64_t lastXref = doc->LastXref();
  const QByteArray out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(out.startsWith(input));
  const QByteArray update = out.mid(input.size());
  // A cross-reference stream is itself an object, so even an empty update contains one. A classic
  // table is not, and there the count is 0.
  EXPECT_EQ(update.count(" obj\n"), GetParam().XrefStream ? 1 : 0) << update.toStdString();
  if (!GetParam().XrefStream) {
    // With nothing changed, the table still carries the entry of object 0.
    EXPECT_TRUE(update.startsWith("xref\n0 1\n0000000000 65535 f\r\ntrailer\n"));
  }
  EXPECT_TRUE(update.contains("/Prev " + QByteArray::number(lastXref)));
  // /XRefStm belongs to hybrid files that hold a table and a stream side by side. An update uses
  // one form, that of the section before it.
  EXPECT_FALSE(update.contains("/XRefStm"));
  EXPECT_EQ(QpdfCheck(out, password), 0);
}

TEST_P(DocumentIncrementalTest, ChangedPageAndNewObjects)
{
  if (!HaveTools()) FV_TEST_MISSING("qpdf or pdftotext missing");
  const QByteArray input = Input();
  ASSERT_FALSE(input.isEmpty());
  const QString password = QString::fromLatin1(GetParam().Password);
  auto doc = Open(input, password);
  const QByteArray text = PdfToText(input, password);
  // Kept for the last check: an update must leave the first half as it was. The key of the Aes128
  // input depends on it.
  QByteArray id0 = PdfAs<TpdfString>(PdfDictArray(*doc, doc->Trailer(), u"ID")->GetItem(0))->Bytes();

  TpdfPage* page = doc->GetPage(1);
  const int32_t pageNum = page->Num();
  page->SetRotate(180);
  std::unique_ptr<TpdfRef> marker = PdfAddRef(*doc, TpdfString::CreateText(QStringLiteral("Änderung")));
  const int32_t newNum = marker->Num();
  // A new object goes to the end of the slots, so its number is the last index, and newNum + 1 is
  // the next free number.
  EXPECT_EQ(newNum + 1, static_cast<int32_t>(doc->Slots().size()));
  doc->Catalog()->Put(QStringLiteral("Marker"), std::move(marker));
  const QByteArray out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(out.startsWith(input));
  const QByteArray update = out.mid(input.size());
  // The page under its own number, the catalog, the new string; nothing else.
  EXPECT_TRUE(update.contains("\n" + QByteArray::number(pageNum) + " 0 obj\n")) << update.toStdString();
  EXPECT_TRUE(update.contains("\n" + QByteArray::number(newNum) + " 0 obj\n"));
  // Page, catalog and string make 3 objects; the cross-reference stream, where there is one, is
  // the fourth.
  EXPECT_EQ(update.count(" obj\n"), GetParam().XrefStream ? 4 : 3) << update.toStdString();
  // A cross-reference stream takes the next number.
  if (GetParam().XrefStream) {
    EXPECT_TRUE(update.contains("\n" + QByteArray::number(newNum + 1) + " 0 obj\n"));
  }
  // /Size is the highest number plus one. If the new string is object 10, a table gives 11. A
  // cross-reference stream takes number 11 for itself, which makes the size 12.
  const int32_t size = newNum + (GetParam().XrefStream ? 2 : 1);
  EXPECT_TRUE(update.contains("/Size " + QByteArray::number(size) + "/")) << update.toStdString();
  if (!password.isEmpty()) {
    EXPECT_FALSE(update.contains("nderung")) << "strings of the update are encrypted";
  }

  QByteArray messages;
  EXPECT_EQ(QpdfCheck(out, password, &messages), 0) << messages.toStdString();
  EXPECT_EQ(PdfToText(out, password), text);
  auto again = Open(out, password);
  EXPECT_FALSE(again->Repaired());
  EXPECT_EQ(again->GetPage(1)->Rotate(), 180);
  EXPECT_EQ(MarkerOf(*again), QStringLiteral("Änderung"));
  EXPECT_EQ(PdfAs<TpdfString>(PdfDictArray(*again, again->Trailer(), u"ID")->GetItem(0))->Bytes(), id0);
}

TEST_P(DocumentIncrementalTest, TwoSavesInARow)
{
  if (!HaveTools()) FV_TEST_MISSING("qpdf or pdftotext missing");
  const QByteArray input = Input();
  ASSERT_FALSE(input.isEmpty());
  const QString password = QString::fromLatin1(GetParam().Password);
  auto doc = Open(input, password);
  doc->Catalog()->PutText(QStringLiteral("First"), QStringLiteral("eins"));
  // The document stays in use after this save, so it has to take the written update as its new
  // base: the second save appends to it.
  const QByteArray first = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  // A new object after the first save must not take the number of its cross-reference stream.
  std::unique_ptr<TpdfRef> ref = PdfAddRef(*doc, TpdfString::CreateText(QStringLiteral("zwei")));
  const QByteArray firstUpdate = first.mid(input.size());
  if (GetParam().XrefStream) {
    // The cross-reference stream is the last object of the update, so the last " 0 obj" belongs to
    // it. Going back to the start of that line isolates the number: from "\n12 0 obj" comes 12.
    // Text that is no number gives 0, which the check for a positive value catches.
    const qsizetype at = firstUpdate.lastIndexOf(" 0 obj");
    const qsizetype lineStart = firstUpdate.lastIndexOf('\n', at) + 1;
    const int32_t streamNum = firstUpdate.mid(lineStart, at - lineStart).toInt();
    EXPECT_GT(streamNum, 0);
    EXPECT_NE(ref->Num(), streamNum);
  }
  doc->Catalog()->Put(QStringLiteral("Second"), std::move(ref));
  // The second update also has to change the page tree, so it touches objects that the first save
  // left alone.
  doc->DeletePage(0);
  const QByteArray second = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(first.startsWith(input));
  ASSERT_TRUE(second.startsWith(first)) << "the second update is appended to the first";
  QByteArray messages;
  EXPECT_EQ(QpdfCheck(second, password, &messages), 0) << messages.toStdString();

  auto again = Open(second, password);
  EXPECT_FALSE(again->Repaired());
  // This entry came with the first update and has to survive the second, which writes the catalog
  // again.
  EXPECT_EQ(again->Catalog()->TextValue(u"First"), QStringLiteral("eins"));
  const TpdfString* s = PdfAs<TpdfString>(PdfDictGet(*again, again->Catalog(), u"Second"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->AsText(), QStringLiteral("zwei"));
  EXPECT_EQ(again->PageCount(), 1);

  // The application's way: open the saved bytes, change, save again.
  again->Catalog()->PutText(QStringLiteral("Third"), QStringLiteral("drei"));
  const QByteArray third = again->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(third.startsWith(second));
  EXPECT_EQ(QpdfCheck(third, password, &messages), 0) << messages.toStdString();
  EXPECT_EQ(Open(third, password)->Catalog()->TextValue(u"Third"), QStringLiteral("drei"));
}

// A classic table and a cross-reference stream, once plain and once encrypted. Generating object
// streams forces the stream form, since a classic table cannot point at objects inside them.
INSTANTIATE_TEST_SUITE_P(Core, DocumentIncrementalTest,
                         testing::Values(TIncrementalInput{"ClassicTable", {}, "", false},
                                         TIncrementalInput{"XrefStream", {"--object-streams=generate"}, "", true},
                                         TIncrementalInput{"Aes128", {"--encrypt", "u1", "o1", "128", "--use-aes=y", "--"}, "u1", false},
                                         TIncrementalInput{"Aes256XrefStream",
                                                           {"--object-streams=generate", "--encrypt", "u2", "o2", "256", "--"}, "u2", true}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentIncremental, DeletedObjectsAndRuns)
{
  TTestPdf pdf("1.4");
  // Just objects 2 and 5 are referenced. An update does not drop the unreferenced 3, 4 and 6; they
  // stay in the opened bytes, and their numbers form the gaps between the runs checked below.
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /A 5 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "(three)");
  pdf.Obj(4, "(four)");
  pdf.Obj(5, "(five)");
  pdf.Obj(6, "(six)");
  pdf.Obj(7, "(seven)");
  QByteArray input = pdf.Finish();
  // The save must then put a line feed of its own before the first object, or "1 0 obj" would run
  // into the end-of-file marker.
  input.chop(1);  // no line feed at the end
  auto doc = Open(input);
  doc->Catalog()->PutInt(QStringLiteral("Changed"), 1);
  PdfAs<TpdfDict>(doc->GetObject(2))->PutInt(QStringLiteral("Changed"), 2);
  // The new string takes over number 5, so the reference /A in the catalog needs no change.
  doc->ReplaceObject(5, TpdfString::FromAscii(QStringLiteral("FIVE")));
  doc->DeleteObject(7);
  const QByteArray out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(out.startsWith(input + "\n1 0 obj\n"));
  const QByteArray update = out.mid(input.size());
  // Changed are 1, 2, 5 and 7. Together with object 0 the first two form the run "0 3"; 5 and 7
  // stand alone as "5 1" and "7 1", because 6 did not change. Listing 3, 4 or 6 here would
  // override entries that are still right.
  EXPECT_TRUE(update.contains("xref\n0 3\n0000000000 65535 f\r\n")) << update.toStdString();
  EXPECT_TRUE(update.contains("\r\n5 1\n")) << update.toStdString();
  // A deleted object is listed as free, with its generation raised from 0 to 1 for a later use of
  // the number. Leaving it out would keep it alive through the older table.
  EXPECT_TRUE(update.contains("\r\n7 1\n0000000000 00001 f\r\n")) << update.toStdString();
  EXPECT_FALSE(update.contains("(three)"));
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    QByteArray messages;
    EXPECT_EQ(QpdfCheck(out, QString(), &messages), 0) << messages.toStdString();
  }
  auto again = Open(out);
  // Object 7 is still among the opened bytes, so a null here shows that the newer entry wins over
  // the older one.
  EXPECT_EQ(again->GetObject(7), nullptr);
  EXPECT_EQ(PdfAs<TpdfString>(again->GetObject(5))->Bytes(), QByteArray("FIVE"));
}

TEST(DocumentIncremental, RepairedFileIsSavedInFull)
{
  QByteArray input = TestBasePdf();
  const qsizetype sx = input.lastIndexOf("startxref");
  // Body, table and trailer stay complete and just the offset is wrong, so the reader can rebuild
  // the object table from what it finds.
  input = input.left(sx) + "startxref\n12\n%%EOF\n";  // points into the middle of nowhere
  auto doc = Open(input);
  ASSERT_TRUE(doc->Repaired());
  doc->Catalog()->PutText(QStringLiteral("Marker"), QStringLiteral("repariert"));
  const QByteArray out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  // An update would have to name the previous section in /Prev, and here the file's own pointer to
  // it is wrong. The request for an incremental save therefore ends in a complete new file.
  EXPECT_FALSE(out.startsWith(input));
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    EXPECT_EQ(QpdfCheck(out), 0);
  }
  auto again = Open(out);
  EXPECT_FALSE(again->Repaired());
  EXPECT_EQ(MarkerOf(*again), QStringLiteral("repariert"));
}

TEST(DocumentIncremental, EncryptionChangesForceAFullSave)
{
  auto doc = Open(TestBasePdf());
  doc->SetEncryption(QStringLiteral("a"), QStringLiteral("b"), TpdfPermissions::All());
  // The opened bytes are not encrypted. Appending an encrypted update would leave them in place,
  // and readers would then try to decrypt objects that are plain, so the whole file has to be
  // written anew.
  const QByteArray out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  // The first 200 bytes are enough to tell the two apart, since an update would begin with the
  // unchanged input.
  EXPECT_FALSE(out.startsWith(TestBasePdf().left(200)));
  EXPECT_TRUE(PdfNeedsPassword(out));
  EXPECT_NO_THROW(Open(out, QStringLiteral("a")));
}
