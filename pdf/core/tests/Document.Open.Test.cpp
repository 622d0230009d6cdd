// Opening documents: cross-reference tables, streams, hybrid files, the Prev chain, header and
// version, encryption; checked against qpdf where qpdf can judge.

#include "pdf/core/tests/Document.Test.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TpdfDocument> Open(const QByteArray& AData, const QString& APassword = QString())
{
  return TpdfDocument::LoadFromBytes(AData, APassword);
}

QString TitleOf(TpdfDocument& ADoc)
{
  // With false the information dictionary is only looked up and not created, so asking for the
  // title leaves the document unchanged. A file without the dictionary, or without a string under
  // Title, gives an empty string.
  TpdfDict* info = PdfInfoDict(ADoc, false);
  const TpdfString* s = info ? PdfAs<TpdfString>(PdfDictGet(ADoc, info, QStringLiteral("Title"))) : nullptr;
  return s ? s->AsText() : QString();
}

// A cross-reference stream body: the entries packed with widths 1, AW2, AW3.
QByteArray XrefEntries(const std::vector<std::array<int64_t, 3>>& AEntries, int AW2, int AW3)
{
  QByteArray out;
  for (const auto& e : AEntries) {
    out += char(e[0]);
    // Numbers are written with the highest byte first, and bits above the width are dropped. With
    // the widths 2 and 1 the entry {1, 300, 0} becomes the bytes 01 01 2C 00, as 300 is 0x012C.
    // The caller has to choose a width that holds its offsets.
    for (int i = AW2 - 1; i >= 0; --i) out += char((e[1] >> (8 * i)) & 0xFF);
    for (int i = AW3 - 1; i >= 0; --i) out += char((e[2] >> (8 * i)) & 0xFF);
  }
  return out;
}

}  // namespace

// --- Against qpdf ------------------------------------------------------------------------------

struct TQpdfVariant {
  const char* Name;
  std::vector<const char*> Args;  // qpdf options; empty: the base file itself
  // For the linearized variants this is the section that startxref leads to, and its kind follows
  // from the use of object streams, since only a cross-reference stream can list packed objects.
  bool XrefStream;                // newest section is a cross-reference stream
};

class DocumentQpdfTest : public testing::TestWithParam<TQpdfVariant> {};

TEST_P(DocumentQpdfTest, MatchesQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const TQpdfVariant& v = GetParam();
  QByteArray data = TestBasePdf();
  if (!v.Args.empty()) {
    QStringList args;
    for (const char* a : v.Args) args << QString::fromLatin1(a);
    data = TestQpdfConvert(data, args);
    ASSERT_FALSE(data.isEmpty());
  }
  const QString file = TestWriteTemp(data, QStringLiteral("variant.pdf"));
  auto doc = Open(data);
  // Checked right after opening, with the warnings as the message, because only the
  // cross-reference data has been judged so far. A repair can also start later, when the
  // comparisons load objects; it would leave a warning and so be caught by the last check.
  EXPECT_FALSE(doc->Repaired()) << doc->Warnings().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(doc->LastXrefIsStream(), v.XrefStream);
  EXPECT_EQ(TestCompareXref(*doc, file).toStdString(), "");
  EXPECT_EQ(TestCompareObjects(*doc, file).toStdString(), "");
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
  EXPECT_TRUE(doc->Warnings().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Core, DocumentQpdfTest,
                         testing::Values(TQpdfVariant{"ClassicTable", {}, false},
                                         TQpdfVariant{"Rewritten", {"--object-streams=disable"}, false},
                                         TQpdfVariant{"Qdf", {"--qdf"}, false},
                                         TQpdfVariant{"ObjectStreams", {"--object-streams=generate"}, true},
                                         TQpdfVariant{"Linearized", {"--linearize"}, false},
                                         TQpdfVariant{"LinearizedObjectStreams", {"--linearize", "--object-streams=generate"}, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Encryption --------------------------------------------------------------------------------

struct TEncryptCase {
  const char* Name;
  std::vector<const char*> Args;  // between the passwords and "--"
  int Revision;
  bool ObjectStreams = false;
};

class DocumentEncryptTest : public testing::TestWithParam<TEncryptCase> {};

TEST_P(DocumentEncryptTest, OpensWithPasswordsOnly)
{
  FV_REQUIRE_TOOL("qpdf");
  const TEncryptCase& c = GetParam();
  // The order is that of the tool: the user password, the owner password, the key length with its
  // options, and "--" to close the group. Options that do not concern encryption, such as the
  // object streams, have to come after it.
  QStringList args{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("benutzer"),
                   QStringLiteral("eigner")};
  for (const char* a : c.Args) args << QString::fromLatin1(a);
  args << QStringLiteral("--");
  if (c.ObjectStreams) args << QStringLiteral("--object-streams=generate");
  const QByteArray data = TestQpdfConvert(TestBasePdf(), args);
  ASSERT_FALSE(data.isEmpty());
  const QString file = TestWriteTemp(data, QStringLiteral("encrypted.pdf"));

  // Either password opens the file and gives the same contents; the difference shows only in
  // IsOwner. The comparison with qpdf gets the password too, as the tool has to decrypt the same
  // file.
  auto doc = Open(data, QStringLiteral("benutzer"));
  ASSERT_NE(doc->Security(), nullptr);
  EXPECT_EQ(doc->Security()->Revision(), c.Revision);
  EXPECT_FALSE(doc->Security()->IsOwner());
  EXPECT_EQ(TestCompareXref(*doc, file, QStringLiteral("benutzer")).toStdString(), "");
  EXPECT_EQ(TestCompareObjects(*doc, file, QStringLiteral("benutzer")).toStdString(), "");
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));

  auto owner = Open(data, QStringLiteral("eigner"));
  EXPECT_TRUE(owner->Security()->IsOwner());
  EXPECT_EQ(TitleOf(*owner), QString::fromUtf8("Grüße aus Köln"));

  EXPECT_THROW(Open(data), EpdfPasswordError);
  EXPECT_THROW(Open(data, QStringLiteral("falsch")), EpdfPasswordError);
  // EXPECT_THROW has already made sure that the error is raised. This second attempt only reads
  // its text, which is shown to the user and so must stay as it is.
  try {
    Open(data);
  } catch (const EpdfPasswordError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Das PDF ist kennwortgeschützt; das Kennwort ist falsch oder fehlt."));
  }
  // Both questions are answered from the bytes alone, without a document. A file locked by
  // passwords needs no certificate; the certificate test further down has the reverse case, where
  // both answers are true.
  EXPECT_TRUE(PdfNeedsPassword(data));
  EXPECT_FALSE(PdfNeedsCertificate(data));
}

INSTANTIATE_TEST_SUITE_P(Core, DocumentEncryptTest,
                         testing::Values(TEncryptCase{"R2Rc4_40", {"40"}, 2},
                                         TEncryptCase{"R3Rc4_128", {"128", "--use-aes=n"}, 3},
                                         TEncryptCase{"R4Rc4", {"128", "--use-aes=n", "--force-V4"}, 4},
                                         TEncryptCase{"R4Aes", {"128", "--use-aes=y"}, 4},
                                         TEncryptCase{"R4AesObjectStreams", {"128", "--use-aes=y"}, 4, true},
                                         TEncryptCase{"R5", {"256", "--force-R5"}, 5},
                                         TEncryptCase{"R6", {"256"}, 6},
                                         TEncryptCase{"R6ObjectStreams", {"256"}, 6, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentEncrypt, DamagedFileWithObjectStreamsIsDecryptedDuringTheRepair)
{
  // The repair of an encrypted file decodes its object streams: the handler must be ready
  // before that, or their members are lost.
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray intact = TestQpdfConvert(TestBasePdf(), {QStringLiteral("--object-streams=generate"), QStringLiteral("--encrypt"),
                                                            QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("256"),
                                                            QStringLiteral("--")});
  ASSERT_FALSE(intact.isEmpty());
  // The cross-reference stream itself stays in the file; only the pointer to it is wrong, so the
  // document has to be rebuilt from a scan of the objects.
  const QByteArray damaged = intact.left(intact.lastIndexOf("startxref")) + "startxref\n12345\n%%EOF\n";
  // The missing password must be reported as such on this path too, and not as a file without a
  // catalog.
  EXPECT_THROW(Open(damaged), EpdfPasswordError);
  auto good = Open(intact, QStringLiteral("u"));
  auto doc = Open(damaged, QStringLiteral("u"));
  EXPECT_TRUE(doc->Repaired());
  // Equal counts show that the members of the object streams were found again, not just the
  // objects that stand openly in the body.
  EXPECT_EQ(doc->ObjectCount(), good->ObjectCount());
  for (int32_t n = 1; n <= good->MaxObjectNumber(); ++n) {
    const TpdfObject* a = good->GetObject(n);
    if (!a || PdfAs<TpdfStream>(a)) continue;  // streams differ only in the xref stream's own entries
    const TpdfObject* b = doc->GetObject(n);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_EQ(a->ToPdfBytes(), b->ToPdfBytes()) << n;
  }
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
}

TEST(DocumentEncrypt, EmptyUserPasswordOpensWithoutAsking)
{
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray data = TestQpdfConvert(TestBasePdf(), {QStringLiteral("--encrypt"), QString(), QStringLiteral("eigner"),
                                                          QStringLiteral("256"), QStringLiteral("--")});
  ASSERT_FALSE(data.isEmpty());
  // The question is whether a password has to be asked for, not whether the file is encrypted:
  // here the answer is no, while IsEncrypted is true.
  EXPECT_FALSE(PdfNeedsPassword(data));
  auto doc = Open(data);
  EXPECT_TRUE(doc->IsEncrypted());
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
}

TEST(DocumentEncrypt, CertificateEncryptionWithoutIdRaisesCertificateRequired)
{
  // An Adobe.PubSec handler with no certificate hook installed.
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 /Recipients [<3000>] >>");
  const QByteArray data = pdf.Finish("/Encrypt 3 0 R /ID [<0102> <0102>]");
  // The handler is shared by the whole process. It is put aside and set again at the end, so that
  // tests running later in the same process find the one they expect.
  const TpdfCertificateHandler saved = PdfGetCertificateHandler();
  PdfSetCertificateHandler(nullptr);
  EXPECT_THROW(Open(data), EpdfCertificateRequired);
  // PdfNeedsPassword is true for certificate files as well. A caller that wants to ask for the
  // right thing must also consult PdfNeedsCertificate before it shows a password prompt.
  EXPECT_TRUE(PdfNeedsPassword(data));
  EXPECT_TRUE(PdfNeedsCertificate(data));
  try {
    Open(data);
  } catch (const EpdfCertificateRequired& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Das PDF ist mit Zertifikaten verschlüsselt; die passende digitale ID fehlt."));
  }
  PdfSetCertificateHandler(saved);
}

// --- Damaged files against qpdf ----------------------------------------------------------------

struct TDamageCase {
  const char* Name;
  QByteArray (*Make)();
  // Whether the document counts as repaired once all its objects have been loaded, not merely
  // after opening.
  bool Repaired;
};

TEST(DocumentOpen, CutBeforeTheTableOpensThroughTheCatalogScan)
{
  // No table, no trailer: qpdf gives up; the scan still finds the catalog.
  QByteArray d = TestBasePdf();
  auto doc = TpdfDocument::LoadFromBytes(d.left(d.indexOf("xref\n0 ")));
  EXPECT_TRUE(doc->Repaired());
  ASSERT_NE(doc->Catalog(), nullptr);
  EXPECT_EQ(doc->ObjectNumber(doc->Catalog()), 1);
}

namespace {

QByteArray JunkBeforeHeader()
{
  // The offsets in the table still count from the header and are 500 too small for the file as a
  // whole. No repair is expected, since the reader adds the position of the header.
  return QByteArray(500, 'J') + TestBasePdf();
}

QByteArray BrokenStartxref()
{
  QByteArray d = TestBasePdf();
  const qsizetype p = d.lastIndexOf("startxref\n");
  // Table and trailer remain intact in the file; only the number that leads to them is wrong.
  return d.left(p) + "startxref\n12345\n%%EOF\n";
}

QByteArray StartxrefIntoObject()
{
  QByteArray d = TestBasePdf();
  const qsizetype p = d.lastIndexOf("startxref\n");
  // This offset lies within the file but in the middle of a dictionary, where neither a table nor
  // a cross-reference stream begins.
  const qsizetype inside = d.indexOf("/Type /Pages") ;
  return d.left(p) + "startxref\n" + QByteArray::number(inside) + "\n%%EOF\n";
}

QByteArray WrongLength()
{
  QByteArray d = TestBasePdf();
  // Both texts have 13 bytes, so no offset moves. The content is 29 bytes long; a reader that
  // believed the 17 would stop after "0 0 1 rg 100 100 " and find no endstream there.
  const qsizetype p = d.indexOf("/Length 29 >>");
  return d.replace(p, 13, "/Length 17 >>");
}

QByteArray MissingObject()
{
  // Object 12 is gone from the body while the table still points at its old place.
  QByteArray d = TestBasePdf();
  const qsizetype p = d.indexOf("12 0 obj");
  // The eight bytes are overwritten and not removed, so all other objects stay where the table
  // says.
  return d.replace(p, 8, "xx xxxxx");
}

QByteArray NoXrefTable()
{
  QByteArray d = TestBasePdf();
  const qsizetype from = d.indexOf("xref\n0 ");
  // With the table cut out, startxref now leads to the word trailer, which has moved up to the
  // table's old place. The trailer still names the catalog, so only the entries have to be found
  // by the scan.
  return d.left(from) + d.mid(d.indexOf("trailer\n"));
}

QByteArray SubsectionPastObjectNumbers()
{
  // The table's second subsection starts beyond 32-bit object numbers, as in a fuzzed file:
  // its entries must not vanish silently, the table is damaged.
  QByteArray d = TestBasePdf();
  const qsizetype from = d.indexOf("xref\n0 13\n");
  // Skips the ten bytes of "xref\n0 13\n" and two entries of 20 bytes each. The new line goes in
  // there first and the header is changed afterwards: "xref\n0 2\n" is one byte shorter, so the
  // other order would put the insertion one byte off. The 13 entries are then split into 2 and 11.
  const qsizetype third = from + 10 + 2 * 20;
  d.insert(third, "4294967296 11\n");
  return d.replace(from, 10, "xref\n0 2\n");
}

}  // namespace

class DocumentDamageTest : public testing::TestWithParam<TDamageCase> {};

TEST_P(DocumentDamageTest, OpensLikeQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const QByteArray data = GetParam().Make();
  const QString file = TestWriteTemp(data, QStringLiteral("damaged.pdf"));
  auto doc = Open(data);
  // This comparison loads every object and has to come before the check of Repaired: in the case
  // MissingObject the file opens normally and is repaired only when object 12 is asked for. Object
  // 6 is left out because it gets its own check.
  EXPECT_EQ(TestCompareObjects(*doc, file, QString(), {6}).toStdString(), "");
  EXPECT_EQ(doc->Repaired(), GetParam().Repaired);
  // The stream whose Length is wrong holds exactly the bytes before the end-of-line that
  // precedes endstream (qpdf keeps that end-of-line too, so it is not compared there).
  EXPECT_EQ(PdfAs<TpdfStream>(doc->GetObject(6))->Data(), QByteArray("0 0 1 rg 100 100 200 200 re f"));
  EXPECT_EQ(doc->Warnings().contains(QString::fromUtf8("Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).")),
            GetParam().Repaired);
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
}

INSTANTIATE_TEST_SUITE_P(Core, DocumentDamageTest,
                         testing::Values(TDamageCase{"JunkBeforeHeader", JunkBeforeHeader, false},
                                         TDamageCase{"BrokenStartxref", BrokenStartxref, true},
                                         TDamageCase{"StartxrefIntoObject", StartxrefIntoObject, true},
                                         TDamageCase{"WrongStreamLength", WrongLength, false},
                                         TDamageCase{"MissingObject", MissingObject, true},
                                         TDamageCase{"NoCrossReferenceTable", NoXrefTable, true},
                                         TDamageCase{"SubsectionPastObjectNumbers", SubsectionPastObjectNumbers, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentOpen, JunkBeforeHeaderShiftsOffsets)
{
  const QByteArray base = TestBasePdf();
  auto doc = Open(QByteArray(500, 'J') + base);
  EXPECT_EQ(doc->HeaderOffset(), 500);
  // The position of the table is counted from the header, like the offsets in the file, and so
  // equals that in the file without the junk. Reading at it in the full data means adding
  // HeaderOffset.
  EXPECT_EQ(doc->LastXref(), base.lastIndexOf("xref\n0 "));  // unshifted
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->ObjectCount(), 12);
}

TEST(DocumentOpen, MissingObjectRepairsOnceAndIsGone)
{
  auto doc = Open(MissingObject());
  EXPECT_FALSE(doc->Repaired());
  // Loading object 12 finds other text at its offset and starts the repair. The scan finds no "12
  // 0 obj" either, so the answer is null.
  EXPECT_EQ(doc->GetObject(12), nullptr);
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(doc->Slots()[12].Kind, xkNone);  // the scan found no definition
  EXPECT_NE(doc->GetObject(11), nullptr);
  // Only the repair is reported. The object has no entry any more after the scan, so there is
  // nothing to call unreadable.
  EXPECT_EQ(doc->Warnings().size(), 1);
}

// --- Header, version and startxref -------------------------------------------------------------

struct TVersionCase {
  const char* Name;
  QByteArray Header;      // what follows "%PDF-"
  QByteArray CatalogVersion;
  const char* Expected;
};

class DocumentVersionTest : public testing::TestWithParam<TVersionCase> {};

TEST_P(DocumentVersionTest, Version)
{
  const TVersionCase& c = GetParam();
  TTestPdf pdf(c.Header);
  QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
  // The catalog gets a Version only in the cases that name one, so the others show the version
  // taken from the header alone.
  if (!c.CatalogVersion.isEmpty()) catalog += " /Version /" + c.CatalogVersion;
  pdf.Obj(1, catalog + " >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  EXPECT_EQ(Open(pdf.Finish())->Version(), QString::fromLatin1(c.Expected));
}

// A header version that is not accepted falls back to 1.4, as "3.0" and "17" do, while "1.x" is
// taken as it stands. The catalog can only raise the version: 2.0 wins over a header of 1.7, but
// 1.4 does not.
INSTANTIATE_TEST_SUITE_P(Core, DocumentVersionTest,
                         testing::Values(TVersionCase{"V17", "1.7", "", "1.7"}, TVersionCase{"V20", "2.0", "", "2.0"},
                                         TVersionCase{"V30", "3.0", "", "1.4"}, TVersionCase{"Digits17", "17", "", "1.4"},
                                         TVersionCase{"AnyThirdChar", "1.x", "", "1.x"},
                                         TVersionCase{"CatalogRaises", "1.7", "2.0", "2.0"},
                                         TVersionCase{"CatalogNeverLowers", "1.7", "1.4", "1.7"}),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TOpenErrorCase {
  const char* Name;
  QByteArray Data;
  const char* Message;
};

class DocumentOpenErrorTest : public testing::TestWithParam<TOpenErrorCase> {};

TEST_P(DocumentOpenErrorTest, Raises)
{
  try {
    Open(GetParam().Data);
    FAIL() << "no error";
  } catch (const EpdfPasswordError&) {
    FAIL() << "password error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
  }
}

// The header must end within the first 1024 bytes. After 1020 blanks the five bytes of "%PDF-" end
// at 1025, one too late; the test below uses 1019 blanks, where they end at exactly 1024. The last
// case has a header and an object but no catalog, so even the repair has nothing to open.
INSTANTIATE_TEST_SUITE_P(
    Core, DocumentOpenErrorTest,
    testing::Values(TOpenErrorCase{"TooShort", "%PDF-1", "Datei ist zu kurz für ein PDF."},
                    TOpenErrorCase{"NoHeader", QByteArray(2000, ' '), "Kein PDF: Dateikopf \"%PDF-\" fehlt."},
                    TOpenErrorCase{"HeaderEndsPast1024", QByteArray(1020, ' ') + TestBasePdf(),
                                   "Kein PDF: Dateikopf \"%PDF-\" fehlt."},
                    TOpenErrorCase{"NoCatalog", "%PDF-1.4\n1 0 obj\n<< /Type /Pages >>\nendobj\ntrailer\n<< >>\n",
                                   "Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF."}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(DocumentOpen, HeaderEndingAtByte1024IsFound)
{
  auto doc = Open(QByteArray(1019, ' ') + TestBasePdf());
  EXPECT_EQ(doc->HeaderOffset(), 1019);
}

TEST(DocumentOpen, LastStartxrefCounts)
{
  // An incremental update that changes the title: two startxref words, the last one wins.
  TTestPdf pdf{QByteArray()};
  pdf.Raw(TestBasePdf());
  const qint64 prev = TestBasePdf().lastIndexOf("xref\n0 ");
  pdf.Obj(10, "<< /Title (Neu) >>");
  const qint64 xref = pdf.Pos();
  // The new section lists only the head of the free list and object 10, and Prev leads to the full
  // table of the base file. Each entry is exactly 20 bytes long including its line end, which is
  // why the offset is padded to ten digits.
  pdf.Raw("xref\n0 1\n0000000000 65535 f\r\n10 1\n" + QByteArray::number(pdf.OffsetOf(10)).rightJustified(10, '0') +
          " 00000 n\r\ntrailer\n<< /Size 13 /Root 1 0 R /Info 10 0 R /Prev " + QByteArray::number(prev) +
          " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  auto doc = Open(pdf.Data());
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(TitleOf(*doc), QStringLiteral("Neu"));
  EXPECT_EQ(doc->LastXref(), xref);
  EXPECT_NE(doc->GetObject(11), nullptr);  // from the older section
}

TEST(DocumentOpen, RealStartxrefLeadsToRepair)
{
  QByteArray d = TestBasePdf();
  const qsizetype p = d.lastIndexOf("startxref\n");
  auto doc = Open(d.left(p) + "startxref\n12.5\n%%EOF\n");
  // Cutting "12.5" down to 12 would be a guess at a position; a number that is not whole makes the
  // pointer unusable, and the scan takes over.
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
}

TEST(DocumentOpen, PrevLoopEndsQuietly)
{
  QByteArray d = TestBasePdf();
  const QByteArray xref = QByteArray::number(d.lastIndexOf("xref\n0 "));
  // Prev now names the very table it belongs to. The insertion lies in the trailer, behind all
  // objects and the table, so the offsets and startxref stay right. The reader has to remember the
  // sections it has visited, or it would go round for ever.
  d.replace("/Size 13 /Root 1 0 R", "/Size 13 /Prev " + xref + " /Root 1 0 R");
  auto doc = Open(d);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_NE(doc->Catalog(), nullptr);
}

TEST(DocumentOpen, SubsectionStartingAtOneWithFreeHead)
{
  TTestPdf pdf;
  pdf.Obj(2, "<< /Type /Catalog /Pages 3 0 R >>");
  pdf.Obj(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(4, "(vier)");
  const qint64 xref = pdf.Pos();
  // The subsection claims to start at 1, but its first line is the head of the free list, which
  // belongs to number 0. The other three lines do stand at the right numbers 2, 3 and 4.
  pdf.Raw("xref\n1 4\n0000000000 65535 f\r\n" + QByteArray::number(pdf.OffsetOf(2)).rightJustified(10, '0') +
          " 00000 n\r\n" + QByteArray::number(pdf.OffsetOf(3)).rightJustified(10, '0') + " 00000 n\r\n" +
          QByteArray::number(pdf.OffsetOf(4)).rightJustified(10, '0') +
          " 00000 n\r\ntrailer\n<< /Size 5 /Root 2 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  auto doc = Open(pdf.Data());
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->Slots()[0].Kind, xkFree);
  EXPECT_EQ(doc->Slots()[0].Gen, 65535);
  // Number 1 stays unknown and is not made a free object by the misplaced head. Moving all four
  // entries down by one would be wrong as well: the text of object 4 would then be listed under 3.
  EXPECT_EQ(doc->Slots()[1].Kind, xkNone);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(4))->Bytes(), QByteArray("vier"));
}

TEST(DocumentOpen, NewerFreeEntryWins)
{
  const QByteArray base = TestBasePdf();
  const qint64 prev = base.lastIndexOf("xref\n0 ");
  QByteArray d = base;
  const qint64 xref = d.size();
  // The update frees object 11 with generation 1 while the older table still has it in use.
  // Sections are read from the newest back, so an entry already settled, even a free one, must not
  // be overwritten by an older section.
  d += "xref\n0 1\n0000000000 65535 f\r\n11 1\n0000000000 00001 f\r\ntrailer\n<< /Size 13 /Root 1 0 R /Prev " +
       QByteArray::number(prev) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  auto doc = Open(d);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->GetObject(11), nullptr);
  EXPECT_EQ(doc->Slots()[11].Kind, xkFree);
  EXPECT_EQ(doc->Slots()[11].Gen, 1);
}

namespace {

// A hybrid file: objects 1 to 3 in the body; 4 and 5 in object stream 6, listed in the
// cross-reference stream 7 that the table's XRefStm names. The table marks 4 and 5 free the
// way hybrid writers hide them from readers of classic tables; AFreeSix marks 6 free too.
QByteArray HybridPdf()
{
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 4 0 R >> >> /Extra 5 0 R >>");
  const QByteArray body = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >> (f\xFCnf)";
  // Object 4 starts at 0 and its dictionary is 52 bytes long, so offset 52 is the blank before the
  // string of object 5. The parser skips it, so a member's offset need not be exactly that of its
  // first character.
  const QByteArray header = "4 0 5 52 ";
  pdf.Stream(6, "/Type /ObjStm /N 2 /First " + QByteArray::number(header.size()), header + body);
  const qint64 xrefStm = pdf.Pos();
  // Two rows of three bytes for the objects 4 and 5, as Index [4 2] says: both lie in stream 6, at
  // the positions 0 and 1.
  const QByteArray entries = XrefEntries({{2, 6, 0}, {2, 6, 1}}, 1, 1);
  pdf.Stream(7, "/Type /XRef /W [1 1 1] /Index [4 2] /Size 8", entries);
  const auto off = [&](int n) { return QByteArray::number(pdf.OffsetOf(n)).rightJustified(10, '0') + " 00000 n\r\n"; };
  const qint64 xref = pdf.Pos();
  pdf.Raw("xref\n0 8\n0000000000 65535 f\r\n" + off(1) + off(2) + off(3) + "0000000000 65535 f\r\n0000000000 65535 f\r\n" +
          off(6) + off(7) + "trailer\n<< /Size 8 /Root 1 0 R /XRefStm " + QByteArray::number(xrefStm) +
          " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  return pdf.Data();
}

}  // namespace

TEST(DocumentOpen, HybridStreamFindsObjectsTheTableHides)
{
  const QByteArray data = HybridPdf();
  auto doc = Open(data);
  EXPECT_FALSE(doc->Repaired());
  // The section that startxref names is the classic table, so the file counts as one with a table
  // although a cross-reference stream was read as well.
  EXPECT_FALSE(doc->LastXrefIsStream());
  // Here the free entry of the table gives way to the stream of the same section. That differs
  // from NewerFreeEntryWins, where a free entry of a newer section hides the object in an older
  // one.
  EXPECT_EQ(doc->Slots()[4].Kind, xkCompressed);
  EXPECT_EQ(doc->Slots()[5].Kind, xkCompressed);
  const TpdfDict* font = PdfAs<TpdfDict>(doc->GetObject(4));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->NameValue(QStringLiteral("BaseFont")), QStringLiteral("Courier"));
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(5))->Bytes(), QByteArray("f\xFCnf"));
  // Only this part depends on the tool. Without it the checks above still run, so the test is not
  // skipped as a whole.
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    const QString file = TestWriteTemp(data, QStringLiteral("hybrid.pdf"));
    EXPECT_EQ(TestCompareXref(*doc, file).toStdString(), "");
    EXPECT_EQ(TestCompareObjects(*doc, file).toStdString(), "");
  }
}

TEST(DocumentOpen, HybridTableEntryInUseWinsOverStream)
{
  QByteArray data = HybridPdf();
  // The table names object 5 in use at the offset of object 3's body: the table wins.
  auto doc0 = Open(data);
  const QByteArray off3 = QByteArray::number(doc0->Slots()[3].Offset).rightJustified(10, '0');
  const qsizetype xref = data.lastIndexOf("xref\n0 8\n");
  // Finds the 20-byte line of object 5 behind the subsection header. The new line has the same
  // length, so nothing moves.
  const qsizetype line5 = xref + QByteArray("xref\n0 8\n").size() + 5 * 20;
  data.replace(line5, 20, off3 + " 00000 n\r\n");
  auto doc = Open(data);
  // Only the kind of the slot is looked at. The offset leads to the text of object 3, so loading
  // object 5 would find the wrong number and start the repair.
  EXPECT_EQ(doc->Slots()[5].Kind, xkInUse);
}

// --- Cross-reference streams -------------------------------------------------------------------

namespace {

// Catalog 1, pages 2, string 3 and a cross-reference stream 4 with the given /W and entry bytes.
QByteArray XrefStreamPdf(const QByteArray& AW, const std::function<QByteArray(const TTestPdf&)>& AEntries,
                         const QByteArray& AExtra = QByteArray())
{
  TTestPdf pdf("1.5");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(3, "(drei)");
  const qint64 xref = pdf.Pos();
  // The entries come from a callback because they contain offsets, and these are known only once
  // the objects 1 to 3 have been written. Each test can thus pack the rows in the widths it names
  // in W.
  const QByteArray entries = AEntries(pdf);
  pdf.Stream(4, "/Type /XRef /W " + AW + " /Size 5 /Root 1 0 R " + AExtra, entries);
  pdf.Raw("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  return pdf.Data();
}

}  // namespace

TEST(DocumentXrefStream, FirstWidthZeroMeansInUse)
{
  const QByteArray data = XrefStreamPdf("[0 2 1]", [](const TTestPdf& P) {
    QByteArray e;
    // The length is given explicitly, as a constructor that looks for the terminating zero would
    // make an empty array of these bytes. With a type width of 0 each row has just three bytes:
    // two for the offset and one for the generation.
    e += QByteArray("\x00\x00\x00", 3);  // object 0: type 1 at offset 0 (never loaded)
    for (int n = 1; n <= 3; ++n) e += char(P.OffsetOf(n) >> 8) + QByteArray(1, char(P.OffsetOf(n) & 0xFF)) + '\0';
    return e;
  });
  auto doc = Open(data);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_TRUE(doc->LastXrefIsStream());
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(doc->Slots()[n].Kind, xkInUse) << n;
  EXPECT_EQ(doc->Slots()[0].Kind, xkFree);  // slot 0 is free from the start
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
}

TEST(DocumentXrefStream, ShortDataKeepsEntriesThatFit)
{
  // Index announces objects 0 to 9, the data holds four entries.
  const QByteArray data = XrefStreamPdf(
      "[1 2 1]",
      [](const TTestPdf& P) {
        // Four rows of 4 bytes make 16, where ten would need 40. The rows that are present count,
        // the rest is left undefined, and the file is not treated as damaged.
        QByteArray e = XrefEntries({{0, 0, 255}}, 2, 1);
        for (int n = 1; n <= 3; ++n) e += XrefEntries({{1, P.OffsetOf(n), 0}}, 2, 1);
        return e;
      },
      "/Index [0 10]");
  auto doc = Open(data);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->Slots()[3].Kind, xkInUse);
  EXPECT_LT(doc->MaxObjectNumber(), 100);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
}

TEST(DocumentXrefStream, FieldsBeyondTheSlotAreNarrowed)
{
  // Generations end at 65535: a wider one is damage and is clamped, a smaller one kept as it
  // stands; an offset past a tebibyte names no place to read. Object 3 still reads.
  const QByteArray data = XrefStreamPdf("[1 8 4]", [](const TTestPdf& P) {
    // Row 2 holds an offset of 2^45 and a generation of 99999, row 3 a right offset with a
    // generation of four billion. Both rows are 13 bytes wide, so the values reach the reader
    // whole and are narrowed only when they go into the slot.
    return XrefEntries({{0, 0, 65535}, {1, P.OffsetOf(1), 0}, {1, int64_t(1) << 45, 99999}, {1, P.OffsetOf(3), 4000000000}}, 8, 4);
  });
  auto doc = Open(data);
  EXPECT_EQ(doc->Slots()[2].Offset, -1);
  EXPECT_EQ(doc->Slots()[2].Gen, 99999);
  EXPECT_EQ(doc->Slots()[3].Gen, (1 << 17) - 1);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
  const struct {
    int64_t In, Offset, Gen;
  } rows[] = {{0, 0, 0},
              {65535, 65535, 65535},
              {-1, -1, -1},
              {(int64_t(1) << 40) - 1, (int64_t(1) << 40) - 1, (1 << 17) - 1},
              {int64_t(1) << 40, -1, (1 << 17) - 1},
              {-(int64_t(1) << 40), -(int64_t(1) << 40), -(1 << 17)},
              {std::numeric_limits<int64_t>::min(), -1, -(1 << 17)}};
  // The two fields treat values out of range differently. An offset must lie from -2^40 to 2^40 -
  // 1 and otherwise becomes -1, because the nearest bound would be a false position. A generation
  // is clamped to the nearer end of -131072 to 131071. The values go through a real slot, so the
  // test also shows that its fields hold them unchanged.
  for (const auto& r : rows) {
    TpdfSlot slot;
    slot.Offset = PdfSlotOffset(r.In);
    slot.Gen = PdfSlotGen(r.In);
    EXPECT_EQ(slot.Offset, r.Offset) << r.In;
    EXPECT_EQ(slot.Gen, r.Gen) << r.In;
  }
}

struct THostileXrefCase {
  const char* Name;
  QByteArray W;
  QByteArray Extra;
};

class DocumentHostileXrefTest : public testing::TestWithParam<THostileXrefCase> {};

TEST_P(DocumentHostileXrefTest, StaysBounded)
{
  // Widths too wide for 64 bits, or numbers far beyond anything the file could hold: the
  // file still opens (through the repair where the stream is unusable), and the table stays
  // small.
  const QByteArray data = XrefStreamPdf(GetParam().W, [](const TTestPdf& P) {
    QByteArray e;
    // The rows always have the layout [1 2 1] and describe the file correctly. What is hostile
    // comes from W or Index alone, so object 3 can be expected in each of the cases.
    for (int n = 0; n <= 3; ++n) e += XrefEntries({{n ? 1 : 0, n ? P.OffsetOf(n) : 0, 0}}, 2, 1);
    return e;
  }, GetParam().Extra);
  auto doc = Open(data);
  EXPECT_LT(doc->MaxObjectNumber(), 200000);
  EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->Bytes(), QByteArray("drei"));
}

// HugeIndex covers the real rows with its first pair and then announces 100000 more at two
// billion, for which there is no data. IndexNearOverflow starts at the largest 64-bit number, so
// adding even 1 to it to get the end of the range would overflow.
INSTANTIATE_TEST_SUITE_P(Core, DocumentHostileXrefTest,
                         testing::Values(THostileXrefCase{"WidthAbove64Bits", "[1 9 1]", ""},
                                         THostileXrefCase{"NegativeWidth", "[1 -2 1]", ""},
                                         THostileXrefCase{"HugeIndex", "[1 2 1]", "/Index [0 4 2000000000 100000]"},
                                         THostileXrefCase{"IndexNearOverflow", "[1 2 1]", "/Index [0 4 9223372036854775807 5]"}),
                         [](const auto& I) { return std::string(I.param.Name); });

namespace {

// The objects of APdf followed by a hand-written cross-reference table (subsection lines and
// entries), ATrailer and the startxref pointing at the table.
QByteArray WithTable(const TTestPdf& APdf, const QByteArray& ATable, const QByteArray& ATrailer)
{
  const QByteArray body = APdf.Data();
  // The table begins right after the objects, so the length of the body is its offset. APdf must
  // not have been finished, or the file would contain a second table.
  return body + "xref\n" + ATable + "trailer\n" + ATrailer + "\nstartxref\n" + QByteArray::number(body.size()) +
         "\n%%EOF\n";
}

}  // namespace

TEST(DocumentOpen, TinyFileNamingHugeObjectNumbersStaysSmall)
{
  // The table claims object 9,000,000; the repair scan finds 9999999 0 obj.
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Obj(9999999, "(weit)");
  // Two ways to a huge number in one file: the entry in the table and the object in the body. The
  // table leaves out the objects 1 and 2, so the catalog can be found only by the scan. Neither
  // number may make the slots grow to millions.
  auto doc = Open(WithTable(pdf, "9000000 1\n0000000015 00000 n\r\n", "<< /Size 9000001 /Root 1 0 R >>"));
  EXPECT_LT(doc->MaxObjectNumber(), 200000);
  EXPECT_NE(doc->Catalog(), nullptr);
}

TEST(DocumentOpen, SubsectionNumberBeyond32BitsRepairs)
{
  // The second subsection starts at 4294967296 (a garbled 4): its entries name no object, so
  // the pages would be lost; the file is read through the repair instead, as qpdf does.
  TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  const auto entry = [&](int ANum) { return QByteArray::number(pdf.OffsetOf(ANum)).rightJustified(10, '0') + " 00000 n\r\n"; };
  // The first subsection is right and covers 0 and 1; the entries for 2 and 3 stand under the
  // garbled number. Cut down to 32 bits, 4294967296 would become 0, and the two entries would land
  // on the numbers 0 and 1 instead.
  auto doc = Open(WithTable(pdf, "0 2\n0000000000 65535 f\r\n" + entry(1) + "4294967296 2\n" + entry(2) + entry(3),
                            "<< /Size 4 /Root 1 0 R >>"));
  EXPECT_TRUE(doc->Repaired());
  // The page count shows that the objects 2 and 3 were recovered. The catalog alone would not
  // prove it, since its entry stands in the intact part.
  EXPECT_EQ(doc->PageCount(), 1);
}

// --- Loading from files ------------------------------------------------------------------------

TEST(DocumentOpen, FileChangedAfterOpenDoesNotAffectDocument)
{
  const QByteArray data = TestBasePdf();
  const QString file = TestWriteTemp(data, QStringLiteral("changing.pdf"));
  auto doc = TpdfDocument::LoadFromFile(file);
  // Another program rewrites and truncates the file while the document is open.
  {
    // ReadWrite opens the file without emptying it, so the same file is first overwritten in place
    // and then shortened. The block ends before the checks, so closing has by then written out
    // whatever was still buffered.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(data.size(), 'X'));
    f.resize(100);
  }
  EXPECT_EQ(doc->OriginalData(), data);
  // Objects are loaded only when asked for, which here is after the file was spoiled. They can
  // come out right only if the document holds the bytes itself and does not go back to the file.
  for (int32_t n = 1; n <= 12; ++n) EXPECT_NE(doc->GetObject(n), nullptr) << n;
  EXPECT_EQ(TitleOf(*doc), QString::fromUtf8("Grüße aus Köln"));
  // Had a single object been read from the altered file, the mismatch at its offset would have
  // started the repair.
  EXPECT_FALSE(doc->Repaired());
}

TEST(DocumentOpen, MissingFileRaises)
{
  // The name is never written to the test directory. A file that cannot be read must raise the
  // library's own error, so that callers need just one kind of handler for all failures to open.
  EXPECT_THROW(TpdfDocument::LoadFromFile(QDir(FvTestTempDir()).filePath(QStringLiteral("fehlt.pdf"))), EpdfError);
}
