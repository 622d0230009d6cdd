// The standard security handler: reading Encrypt dictionaries, passwords of revisions 2 to 6
// against files that qpdf encrypted (and the qpdf test corpus), object data, permissions and
// new AES-256 encryption, checked by our own reader and by qpdf.
#include "pdf/core/Folvane.Security.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include "pdf/core/tests/Document.Test.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Reads one object and stops, so text after the first object in AText is ignored. The caller owns
// the result. ParseDict and the object tables below build on this.
std::unique_ptr<TpdfObject> Parse(const QByteArray& AText)
{
  TpdfParser parser{AText};
  return parser.ParseObject();
}

// On anything but a dictionary it records a failure and hands back an empty dictionary, so callers
// can use the result without a null test while the test still ends red.
std::unique_ptr<TpdfDict> ParseDict(const QByteArray& AText)
{
  auto obj = Parse(AText);
  if (!PdfAs<TpdfDict>(obj.get())) {
    ADD_FAILURE() << "not a dictionary: " << AText.constData();
    return std::make_unique<TpdfDict>();
  }
  // The cast is valid because PdfAs has just confirmed the type. release() gives up the base
  // pointer in the same expression, so exactly one owner remains.
  return std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(obj.release()));
}

// ---------------------------------------------------------------- files


// What the document will take from an encrypted file: the Encrypt dictionary and the first ID.
struct TEncryptedFile {
  // Owns the parsed objects by number. Encrypt points into this map, and so does Trailer when it
  // comes from a cross-reference stream, so the struct has to outlive the use of either pointer.
  std::map<int, std::unique_ptr<TpdfObject>> Objects;
  // Keeps a classic trailer alive, since that is no numbered object. It stays null when the
  // trailer is the dictionary of a cross-reference stream.
  std::unique_ptr<TpdfObject> TrailerHolder;
  TpdfDict* Trailer = nullptr;
  TpdfDict* Encrypt = nullptr;
  // Number of the Encrypt dictionary's own object. The loops that decrypt Objects skip it, because
  // its strings are stored in clear.
  int EncryptNum = 0;
  // Stays empty when the trailer has no ID array or its first item is not a direct string.
  QByteArray Id0;
};

// Fills AFile instead of returning it, because the ASSERT macros need a void function. A failed
// ASSERT ends this function, not the test that called it. The steps depend on each other: first
// the objects, then the trailer, then the Encrypt object the trailer names, then the ID.
void LoadEncrypted(const QString& APath, TEncryptedFile& AFile)
{
  const QByteArray data = FvTestReadFile(APath);
  ASSERT_FALSE(data.isEmpty()) << APath.toStdString();
  AFile.Objects = TestParseAllObjects(data);
  // The trailer with the Encrypt entry (a linearised file has two trailers, the first has it).
  for (int32_t pos = PdfFindBytes(data, "trailer", 0); pos >= 0 && !AFile.Trailer; pos = PdfFindBytes(data, "trailer", pos + 7)) {
    // Parsing starts behind the 7 letters of the keyword. A trailer without Encrypt is dropped at
    // the end of the round and the search goes on behind it.
    TpdfParser parser(data, pos + 7);
    auto trailer = parser.ParseObject();
    if (auto* d = PdfAs<TpdfDict>(trailer.get()); d && d->Has(u"Encrypt")) {
      AFile.Trailer = d;
      // Moving the holder hands over ownership but leaves the object where it is, so the pointer
      // d, stored a line earlier, stays valid.
      AFile.TrailerHolder = std::move(trailer);
    }
  }
  // Has no effect once a classic trailer was found. Otherwise the map is walked in ascending
  // object number and the first matching stream wins, because the test of AFile.Trailer turns
  // false after it.
  for (auto& [num, obj] : AFile.Objects)  // cross-reference streams: their dictionary is the trailer
    if (auto* s = PdfAs<TpdfStream>(obj.get()); !AFile.Trailer && s && s->Dict()->IsType(u"XRef") && s->Dict()->Has(u"Encrypt"))
      AFile.Trailer = s->Dict();
  ASSERT_NE(AFile.Trailer, nullptr);
  // Expects Encrypt as a reference. A dictionary written directly into the trailer would fail
  // here, as there would be no object number to leave out later.
  const auto* ref = PdfAs<TpdfRef>(AFile.Trailer->Get(u"Encrypt"));
  ASSERT_NE(ref, nullptr);
  AFile.EncryptNum = ref->Num();
  AFile.Encrypt = PdfAs<TpdfDict>(AFile.Objects.at(ref->Num()).get());
  ASSERT_NE(AFile.Encrypt, nullptr);
  // The first ID string goes into the key derivation of revisions 2 to 4, so it has to be taken as
  // raw bytes and not as text.
  if (const auto* ids = PdfAs<TpdfArray>(AFile.Trailer->Get(u"ID")); ids && ids->Count() > 0)
    if (const auto* s = PdfAs<TpdfString>(ids->GetItem(0))) AFile.Id0 = s->Bytes();
}

// Decrypts a loaded object as the document does.
void DecryptObject(TpdfObject* AObject, const TpdfSecurity& ASec, int ANum, int AGen)
{
  // Strings at any depth are decrypted with the number and generation of the top-level object that
  // holds them, so the recursion passes both on unchanged. References are not followed: their
  // target is decrypted under its own number. The object is changed in place, so a second call on
  // it would decrypt data that is clear already.
  if (auto* s = PdfAs<TpdfString>(AObject)) {
    s->SetBytes(ASec.DecryptString(s->Bytes(), ANum, AGen));
  } else if (auto* a = PdfAs<TpdfArray>(AObject)) {
    for (int32_t i = 0; i < a->Count(); ++i) DecryptObject(a->GetItem(i), ASec, ANum, AGen);
  } else if (auto* d = PdfAs<TpdfDict>(AObject)) {
    // The Contents string of a signature dictionary is exempt from encryption in PDF. ByteRange
    // together with Contents marks such a dictionary; its other entries are decrypted as usual.
    const bool signature = d->Has(u"ByteRange") && d->Has(u"Contents");
    for (int32_t i = 0; i < d->Count(); ++i)
      if (!(signature && d->GetKey(i) == u"Contents")) DecryptObject(d->GetValueAt(i), ASec, ANum, AGen);
  } else if (auto* st = PdfAs<TpdfStream>(AObject)) {
    // Cross-reference streams are stored unencrypted, their dictionaries included, so this return
    // has to come before the dictionary is touched.
    if (st->Dict()->IsType(u"XRef")) return;
    DecryptObject(st->Dict(), ASec, ANum, AGen);
    const TpdfObject* filter = st->Dict()->Get(u"Filter");
    const auto* filters = PdfAs<TpdfArray>(filter);
    // Filter may be a name or an array. For /FlateDecode the array cast gives null and the name
    // itself is used; for [/Crypt /FlateDecode] it is the first item. An empty array falls back to
    // the array itself, which is no name, so first is null.
    const auto* first = PdfAs<TpdfName>(filters && filters->Count() ? filters->GetItem(0) : filter);
    // A stream whose first filter is Crypt names its own crypt filter, so the default stream
    // cipher must not be applied to its data. The strings in its dictionary have been decrypted by
    // then.
    const bool crypt = first && first->Value() == u"Crypt";
    // With EncryptMetadata false the data of a Metadata stream are stored in clear; running the
    // cipher over them would garble them.
    const bool clearMeta = st->Dict()->IsType(u"Metadata") && !ASec.EncryptMetadata();
    if (!crypt && !clearMeta) st->SetData(ASec.DecryptStream(st->Data(), ANum, AGen));
  }
}

TFvToolResult Qpdf(const QStringList& AArgs) { return FvTestRunTool(QStringLiteral("qpdf"), AArgs); }

// The written form with dictionary keys sorted (qpdf's JSON sorts them) and strings as text
// (qpdf's JSON gives text strings as text).
QByteArray Canonical(const TpdfObject* AObject)
{
  // The result serves for comparing, not for a file: every item is followed by a space, the last
  // one too, so [1 2] becomes "[1 2 ]". That is harmless because both sides of a comparison come
  // through here.
  if (const auto* a = PdfAs<TpdfArray>(AObject)) {
    QByteArray r = "[";
    for (int32_t i = 0; i < a->Count(); ++i) r += Canonical(a->GetItem(i)) + " ";
    return r + "]";
  }
  if (const auto* d = PdfAs<TpdfDict>(AObject)) {
    // The map orders the keys, so two dictionaries with the same entries give the same bytes
    // whatever order the file or the JSON had. Values are made canonical first, which sorts nested
    // dictionaries as well.
    std::map<QString, QByteArray> sorted;
    for (int32_t i = 0; i < d->Count(); ++i) sorted[d->GetKey(i)] = Canonical(d->GetValueAt(i));
    QByteArray r = "<<";
    for (const auto& [key, value] : sorted) r += "/" + key.toUtf8() + " " + value;
    return r + ">>";
  }
  // Comparing decoded text makes a UTF-16 string equal to a PDFDocEncoding string of the same
  // characters. FromQpdfJson rebuilds strings from text and can't know which encoding the file
  // used.
  if (const auto* s = PdfAs<TpdfString>(AObject)) return "(" + s->AsText().toUtf8() + ")";
  return AObject->ToPdfBytes();
}

// An object of qpdf's JSON (version 2) as a PDF object.
std::unique_ptr<TpdfObject> FromQpdfJson(const QJsonValue& AValue)
{
  // Anchored at both ends, so a longer string that merely contains something like "5 0 R" is not
  // taken for a reference.
  static const QRegularExpression kRef(QStringLiteral("^(\\d+) (\\d+) R$"));
  if (AValue.isNull()) return std::make_unique<TpdfNull>();
  if (AValue.isBool()) return std::make_unique<TpdfBool>(AValue.toBool());
  if (AValue.isDouble()) {
    // JSON has one number type, so whole values are turned back into integers: 300 goes to
    // CreateInt, 0.5 to CreateReal. Below 1e15 a double holds whole numbers exactly and the cast
    // loses nothing.
    const double v = AValue.toDouble();
    return v == std::trunc(v) && std::abs(v) < 1e15 ? std::unique_ptr<TpdfObject>(TpdfNumber::CreateInt(int64_t(v)))
                                                     : std::unique_ptr<TpdfObject>(TpdfNumber::CreateReal(v));
  }
  if (AValue.isArray()) {
    auto a = std::make_unique<TpdfArray>();
    for (const QJsonValue& item : AValue.toArray()) a->Add(FromQpdfJson(item));
    return a;
  }
  if (AValue.isObject()) {
    auto d = std::make_unique<TpdfDict>();
    const QJsonObject o = AValue.toObject();
    // The JSON keys carry the slash of the PDF name and TpdfDict keys do not, so "/Type" is stored
    // as "Type".
    for (auto it = o.begin(); it != o.end(); ++it) d->Put(it.key().mid(1), FromQpdfJson(it.value()));
    return d;
  }
  const QString text = AValue.toString();
  // The prefixes are tested before the reference pattern, so the text string "u:5 0 R" stays a
  // string while a bare "5 0 R" becomes a reference. "b:" carries bytes in hex, for strings that
  // are not text.
  if (text.startsWith(u"u:")) return TpdfString::CreateText(text.mid(2));
  if (text.startsWith(u"b:")) return std::make_unique<TpdfString>(QByteArray::fromHex(text.mid(2).toLatin1()));
  // Three characters go, prefix and slash: "n:/Foo" becomes "Foo". A plain "/Foo" loses just its
  // slash in the next case.
  if (text.startsWith(u"n:")) return std::make_unique<TpdfName>(text.mid(3));
  if (text.startsWith(u'/')) return std::make_unique<TpdfName>(text.mid(1));
  if (const auto m = kRef.match(text); m.hasMatch()) return std::make_unique<TpdfRef>(m.captured(1).toInt(), m.captured(2).toInt());
  // An unknown form fails the test, and the null object in its place lets the rest of the
  // structure still be converted and compared.
  ADD_FAILURE() << "unexpected JSON value " << text.toStdString();
  return std::make_unique<TpdfNull>();
}

// Decrypts every top-level object with our handler and compares it with qpdf's decryption.
void ExpectObjectsMatchQpdf(const QString& APath, TEncryptedFile& AFile, const TpdfSecurity& ASec, const QString& APassword)
{
  // ASec must be authenticated by now, since without a key the data pass through unchanged. The
  // decode level none leaves the streams' own filters in place, so the comparison covers the
  // decrypted bytes before any decompression. AFile's objects are decrypted in place, so call this
  // once per loaded file.
  const TFvToolResult json = Qpdf({QStringLiteral("--password=") + APassword, QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                                   QStringLiteral("--json-stream-data=inline"), QStringLiteral("--decode-level=none"), APath});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr.constData();
  // In version 2 the "qpdf" value is an array of two: a header with file-wide data, then the map
  // of objects, which is the one needed here.
  const QJsonObject objects = QJsonDocument::fromJson(json.Stdout).object().value(u"qpdf").toArray().at(1).toObject();
  int compared = 0, streams = 0;
  for (auto& [num, obj] : AFile.Objects) {
    if (num == AFile.EncryptNum) continue;
    auto* stream = PdfAs<TpdfStream>(obj.get());
    if (stream && stream->Dict()->IsType(u"XRef")) continue;
    // Object 4 is looked up as "obj:4 0 R". Generation 0 is assumed here and in the call of
    // DecryptObject below; the two have to agree, because the generation can enter the object key.
    const QJsonObject theirs = objects.value(QStringLiteral("obj:%1 0 R").arg(num)).toObject();
    if (theirs.isEmpty()) continue;  // replaced by a later update
    SCOPED_TRACE(num);
    DecryptObject(obj.get(), ASec, num, 0);
    if (stream) {
      const QJsonObject s = theirs.value(u"stream").toObject();
      // Works on a copy, so that dropping Length for the comparison leaves the loaded stream as it
      // is.
      auto ours = stream->Dict()->Clone();
      auto dict = FromQpdfJson(s.value(u"dict"));
      // The parser may have put the resolved length in place of a reference.
      static_cast<TpdfDict*>(ours.get())->Remove(u"Length");
      static_cast<TpdfDict*>(dict.get())->Remove(u"Length");
      EXPECT_EQ(Canonical(ours.get()), Canonical(dict.get()));
      EXPECT_EQ(stream->Data(), QByteArray::fromBase64(s.value(u"data").toString().toLatin1()));
      ++streams;
    } else {
      EXPECT_EQ(Canonical(obj.get()), Canonical(FromQpdfJson(theirs.value(u"value")).get()));
    }
    ++compared;
  }
  // Without these two counts a JSON whose keys matched nothing would pass with no object compared.
  // They also mean that a file given to this function needs at least one stream that qpdf lists.
  EXPECT_GT(compared, 0);
  EXPECT_GT(streams, 0);
}

// A small file written with our objects; AHook, when set, encrypts every object but the
// Encrypt dictionary (number AEncryptNum) as a full save does.
QByteArray BuildPdf(const std::vector<std::pair<int, TpdfObject*>>& AObjects, const QByteArray& ATrailerExtra,
                    const TpdfSecurity* ASec = nullptr, int AEncryptNum = 0)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);
  // The comment line with four bytes above 127 is the usual sign to other programs that the file
  // is binary. Both lines together take 15 bytes, so the first object starts at offset 15.
  out.WriteAscii("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  std::map<int, int64_t> offsets;
  // Becomes the highest object number plus one, as the trailer's Size requires: objects 1 to 5
  // give 6. It starts at 1 because entry 0, the head of the free list, is there in any case.
  int size = 1;
  for (const auto& [num, obj] : AObjects) {
    offsets[num] = out.Position();
    if (ASec && num != AEncryptNum) {
      // The hooks are set anew for each object because its number can enter the key. The copy n
      // keeps the number in the closure, and generation 0 matches the "0 obj" header written
      // below.
      out.SetEncryptString([ASec, n = num](const QByteArray& B) { return ASec->EncryptString(B, n, 0); });
      out.SetEncryptStream([ASec, n = num](const QByteArray& B) { return ASec->EncryptStream(B, n, 0); });
    } else {
      // Clears what the object before left behind. With objects 1 to 5 followed by the Encrypt
      // dictionary as 6, that dictionary would otherwise be encrypted with the hooks of object 5,
      // and no reader could get at O and U.
      out.SetEncryptString({});
      out.SetEncryptStream({});
    }
    out.WriteAscii(std::to_string(num) + " 0 obj\n");
    obj->WriteTo(out);
    out.WriteAscii("\nendobj\n");
    size = std::max(size, num + 1);
  }
  out.SetEncryptString({});
  out.SetEncryptStream({});
  const int64_t xref = out.Position();
  // Each entry must be exactly 20 bytes, hence the space before the line end: offset 15 becomes
  // "0000000015 00000 n \n". Numbers missing between 1 and size are written as free entries, so
  // the table stays one unbroken section.
  QByteArray table = "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n)
    table += offsets.count(n) ? QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n"
                              : QByteArray("0000000000 65535 f \n");
  // Root is fixed to object 1, so the catalog must have that number. ATrailerExtra goes into the
  // dictionary as it stands and has to be valid PDF syntax.
  table += "trailer\n<</Size " + QByteArray::number(size) + "/Root 1 0 R" + ATrailerExtra + ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
  out.WriteBytes(table);
  return buffer.data();
}

const QByteArray kContent = "BT /F1 24 Tf 72 700 Td (Vertraulich) Tj ET\n";

// Catalog, pages, a page with content, Info with a title: the plain document of these tests.
struct TPlainDoc {
  // The references in these texts rely on the numbers that Objects() hands out: the catalog is 1,
  // the page tree 2, the page 3, its content 4 and Info 5. Change both together.
  std::unique_ptr<TpdfDict> Catalog = ParseDict("<</Type /Catalog /Pages 2 0 R>>");
  std::unique_ptr<TpdfDict> Pages = ParseDict("<</Type /Pages /Kids [3 0 R] /Count 1>>");
  std::unique_ptr<TpdfDict> Page = ParseDict("<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R>>");
  // The Tag entry lets a test find this stream again after qpdf has rewritten the file and perhaps
  // numbered the objects differently.
  std::unique_ptr<TpdfStream> Content = std::make_unique<TpdfStream>(ParseDict("<</Tag /Inhalt>>"), kContent);
  // One string of each kind: Title in plain bytes, Author in UTF-16 with a byte order mark, where
  // 00C4 0062 reads "Äb".
  std::unique_ptr<TpdfDict> Info = ParseDict("<</Title (Geheimer Bericht) /Author <FEFF00C40062>>>");
  // The pointers are borrowed, so the TPlainDoc must live until BuildPdf is done. A test may
  // append further objects from number 6 on.
  std::vector<std::pair<int, TpdfObject*>> Objects()
  {
    return {{1, Catalog.get()}, {2, Pages.get()}, {3, Page.get()}, {4, Content.get()}, {5, Info.get()}};
  }
};

// ---------------------------------------------------------------- files encrypted by qpdf

struct TQpdfCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* Name;
  QStringList Args;  // encryption arguments of qpdf
  int Revision;
  QString User, Owner;
  TpdfCipher Cipher;
};
class PdfSecurityQpdfTest : public testing::TestWithParam<TQpdfCase> {};

TEST_P(PdfSecurityQpdfTest, OpensAndDecryptsLikeQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const TQpdfCase& c = GetParam();
  const QString dir = FvTestTempDir();
  const QString plain = dir + QStringLiteral("/plain.pdf"), enc = dir + QStringLiteral("/enc.pdf"),
                dec = dir + QStringLiteral("/dec.pdf");
  TPlainDoc doc;
  ASSERT_TRUE(FvTestWriteFile(plain, BuildPdf(doc.Objects(), "/Info 5 0 R")));
  // Newer qpdf refuses RC4 without the weak-crypto option. Object streams are turned off so that
  // each object stands at top level and its strings are encrypted one by one, which is what
  // DecryptObject expects.
  QStringList args = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--object-streams=disable"),
                      QStringLiteral("--encrypt"), c.User, c.Owner};
  // The first of c.Args is the key length, which has to follow the two passwords directly; "--"
  // closes the encryption options before the file names.
  args << c.Args << QStringLiteral("--") << plain << enc;
  const TFvToolResult made = Qpdf(args);
  ASSERT_EQ(made.ExitCode, 0) << made.Stderr.constData();

  TEncryptedFile file;
  LoadEncrypted(enc, file);
  TpdfSecurity sec(file.Encrypt, file.Id0);
  EXPECT_EQ(sec.Revision(), c.Revision);
  EXPECT_EQ(sec.StreamCipher(), c.Cipher);
  EXPECT_FALSE(sec.Authenticated());

  EXPECT_FALSE(sec.Authenticate(QStringLiteral("falsch")));
  EXPECT_FALSE(sec.Authenticated());
  ASSERT_TRUE(sec.Authenticate(c.User));
  // When both passwords are the same, the user password also opens the file as owner: true for
  // "gleich"/"gleich", false for "lesen"/"besitzer".
  EXPECT_EQ(sec.IsOwner(), c.User == c.Owner);
  EXPECT_EQ(sec.Permissions(), TpdfPermissions::All());  // qpdf grants everything by default
  // Kept to compare after the owner login. Both passwords must lead to the same file key, or data
  // read under one would be garbage under the other.
  const QByteArray userKey = sec.Key();
  ASSERT_TRUE(sec.Authenticate(c.Owner));
  EXPECT_TRUE(sec.IsOwner());
  EXPECT_EQ(sec.Key(), userKey);
  EXPECT_EQ(sec.Key().size(), sec.KeyLength());

  // The decrypted title and content equal what qpdf's own decryption writes.
  const TFvToolResult decrypted = Qpdf({QStringLiteral("--password=") + c.Owner, QStringLiteral("--decrypt"),
                                        QStringLiteral("--stream-data=preserve"), QStringLiteral("--object-streams=disable"), enc, dec});
  ASSERT_EQ(decrypted.ExitCode, 0) << decrypted.Stderr.constData();
  const auto clear = TestParseAllObjects(FvTestReadFile(dec));
  // Ends at 2: one for the content stream paired with its counterpart in qpdf's output, one for
  // the Info dictionary. A marker that is not found leaves the count short, so the checks in the
  // loop can't be skipped unnoticed.
  int found = 0;
  for (auto& [num, obj] : file.Objects) {
    if (num == file.EncryptNum) continue;
    DecryptObject(obj.get(), sec, num, 0);
    if (auto* s = PdfAs<TpdfStream>(obj.get()); s && s->Dict()->NameValue(u"Tag") == u"Inhalt") {
      // Decoding comes on top of decryption, as qpdf may have compressed the stream. The raw bytes
      // are compared further down with the file that qpdf decrypted with stream data preserved, so
      // the compression is the same there.
      EXPECT_EQ(PdfDecodeStreamData(s), kContent);
      for (auto& [n2, o2] : clear)
        if (auto* s2 = PdfAs<TpdfStream>(o2.get()); s2 && s2->Dict()->NameValue(u"Tag") == u"Inhalt") {
          EXPECT_EQ(s->Data(), s2->Data());
          ++found;
        }
    }
    if (auto* d = PdfAs<TpdfDict>(obj.get()); d && d->Has(u"Title")) {
      EXPECT_EQ(d->TextValue(u"Title"), QStringLiteral("Geheimer Bericht"));
      EXPECT_EQ(d->TextValue(u"Author"), QStringLiteral("Äb"));
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
  QDir(dir).removeRecursively();
}

const QString kLong = QString(60, QChar(u'ß')) + QStringLiteral("Ende");  // 124 UTF-8 bytes and beyond

// Revision and cipher are what qpdf is expected to write for the arguments. R3Rc4128 and R4Rc4
// differ just in --force-V4: without it 128-bit RC4 yields revision 3, with it revision 4 and
// crypt filters.
const TQpdfCase kQpdfCases[] = {
  {"R2Rc440", {QStringLiteral("40")}, 2, QStringLiteral("lesen"), QStringLiteral("besitzer"), pcRC4},
  {"R3Rc4128", {QStringLiteral("128"), QStringLiteral("--use-aes=n")}, 3, QStringLiteral("lesen"), QStringLiteral("besitzer"), pcRC4},
  {"R3EmptyUser", {QStringLiteral("128"), QStringLiteral("--use-aes=n")}, 3, QString(), QStringLiteral("besitzer"), pcRC4},
  {"R4Rc4", {QStringLiteral("128"), QStringLiteral("--force-V4"), QStringLiteral("--use-aes=n")}, 4, QStringLiteral("lesen"),
   QStringLiteral("besitzer"), pcRC4},
  {"R4Aes", {QStringLiteral("128"), QStringLiteral("--use-aes=y")}, 4, QStringLiteral("lesen"), QStringLiteral("besitzer"), pcAESV2},
  {"R4AesClearMetadata", {QStringLiteral("128"), QStringLiteral("--use-aes=y"), QStringLiteral("--cleartext-metadata")}, 4,
   QStringLiteral("lesen"), QStringLiteral("besitzer"), pcAESV2},
  {"R4EuroInPdfDocEncoding", {QStringLiteral("128"), QStringLiteral("--use-aes=y")}, 4, QStringLiteral("€uro"),
   QStringLiteral("Grüße"), pcAESV2},
  {"R5", {QStringLiteral("256"), QStringLiteral("--force-R5")}, 5, QStringLiteral("lesen"), QStringLiteral("besitzer"), pcAESV3},
  {"R6", {QStringLiteral("256")}, 6, QStringLiteral("lesen"), QStringLiteral("besitzer"), pcAESV3},
  {"R6EmptyUser", {QStringLiteral("256")}, 6, QString(), QStringLiteral("besitzer"), pcAESV3},
  {"R6SamePasswords", {QStringLiteral("256")}, 6, QStringLiteral("gleich"), QStringLiteral("gleich"), pcAESV3},
  {"R6Unicode", {QStringLiteral("256")}, 6, QStringLiteral("Grüße €"), QStringLiteral("Ωμέγα"), pcAESV3},
};
// Names the instances by case instead of by index, for example
// Core/PdfSecurityQpdfTest.OpensAndDecryptsLikeQpdf/R6Unicode.
INSTANTIATE_TEST_SUITE_P(Core, PdfSecurityQpdfTest, testing::ValuesIn(kQpdfCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Runs with 128-bit RC4, which is revision 3, where the password enters the key as PDFDocEncoding
// bytes.
TEST(PdfSecurityPasswords, EuroIsPdfDocByteA0BelowRevision5)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  const QString plain = dir + QStringLiteral("/plain.pdf"), enc = dir + QStringLiteral("/enc.pdf");
  TPlainDoc doc;
  ASSERT_TRUE(FvTestWriteFile(plain, BuildPdf(doc.Objects(), "/Info 5 0 R")));
  ASSERT_EQ(Qpdf({QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("€"),
                  QStringLiteral("x"), QStringLiteral("128"), QStringLiteral("--use-aes=n"), QStringLiteral("--"), plain, enc})
              .ExitCode, 0);
  TEncryptedFile file;
  LoadEncrypted(enc, file);
  TpdfSecurity sec(file.Encrypt, file.Id0);
  EXPECT_TRUE(sec.Authenticate(QStringLiteral("€")));
  // The low byte of U+20AC is AC, the PDFDocEncoding byte of "¬": that must not open the file.
  EXPECT_FALSE(sec.Authenticate(QStringLiteral("¬")));
  QDir(dir).removeRecursively();
}

TEST(PdfSecurityPasswords, Revision6ComparesTheFirst127Bytes)
{
  // qpdf 11 cannot open its own files with user passwords past 127 bytes, so the writer side
  // here is ours; both sides cut the UTF-8 bytes to 127.
  const QString user = QString(60, QChar(u'ß')) + QStringLiteral("Ende und noch mehr");  // 138 bytes
  std::unique_ptr<TpdfDict> dict;
  // The returned handler is dropped because the dictionary alone is needed. The reader below gets
  // no ID, as revision 6 does not use one.
  TpdfSecurity::CreateAes256(user, QStringLiteral("o"), TpdfPermissions::All(), dict);
  TpdfSecurity sec(dict.get(), QByteArray());
  EXPECT_TRUE(sec.Authenticate(user));
  // left(67) is 60 times "ß" (120 bytes) plus "Ende un" (7 bytes), 127 in all, so whatever is
  // appended lies behind the cut.
  EXPECT_TRUE(sec.Authenticate(user.left(67) + QStringLiteral("anything")));  // the same first 127 bytes
  // left(66) is 126 bytes, so "X" becomes byte 127, the last one compared, where the real password
  // has "n". This pins the cut from the other side.
  EXPECT_FALSE(sec.Authenticate(user.left(66) + QStringLiteral("X")));
}

TEST(PdfSecurityPasswords, MetadataFlagEntersTheKeyFromRevision4On)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString dir = FvTestTempDir();
  const QString plain = dir + QStringLiteral("/plain.pdf");
  TPlainDoc doc;
  ASSERT_TRUE(FvTestWriteFile(plain, BuildPdf(doc.Objects(), "/Info 5 0 R")));
  // KeyChanges says whether flipping the flag must spoil the password check: not with revision 3,
  // but with revision 4.
  struct TRun { const char* Bits; const char* Aes; int Revision; bool KeyChanges; };
  for (const TRun& run : {TRun{"128", "--use-aes=n", 3, false}, TRun{"128", "--use-aes=y", 4, true}}) {
    const QString enc = dir + QStringLiteral("/r%1.pdf").arg(run.Revision);
    ASSERT_EQ(Qpdf({QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                    QLatin1StringView(run.Bits), QLatin1StringView(run.Aes), QStringLiteral("--"), plain, enc}).ExitCode, 0);
    TEncryptedFile file;
    LoadEncrypted(enc, file);
    // Flip EncryptMetadata: only from revision 4 on does the key (and so the check) depend on it.
    file.Encrypt->PutBool(QStringLiteral("EncryptMetadata"), !file.Encrypt->BoolValue(u"EncryptMetadata", true));
    TpdfSecurity sec(file.Encrypt, file.Id0);
    EXPECT_EQ(sec.Revision(), run.Revision);
    // The file was encrypted with the flag as qpdf wrote it. For revision 3 "u" still opens it
    // after the flip; for revision 4 the derived key differs and the check against U fails.
    EXPECT_EQ(sec.Authenticate(QStringLiteral("u")), !run.KeyChanges) << run.Revision;
  }
  QDir(dir).removeRecursively();
}

// ---------------------------------------------------------------- the qpdf test corpus

struct TCorpusCase { const char* Name; const char* File; QString User; QString Owner; };
class PdfSecurityCorpusTest : public testing::TestWithParam<TCorpusCase> {};

TEST_P(PdfSecurityCorpusTest, OpensWithItsPasswords)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString path = FvTestCorpusDir() + QStringLiteral("/qpdf-qtest/qpdf/qtest/qpdf/") + QString::fromUtf8(GetParam().File);
  if (!QFileInfo::exists(path)) FV_TEST_MISSING("corpus file missing");
  TEncryptedFile file;
  LoadEncrypted(path, file);
  TpdfSecurity sec(file.Encrypt, file.Id0);
  EXPECT_FALSE(sec.Authenticate(QStringLiteral("falsch")));
  // A null Owner means the password is not known and skips the owner check. An empty but non-null
  // one is a real password and is tried, so isEmpty() would not do here.
  if (!GetParam().Owner.isNull()) {
    EXPECT_TRUE(sec.Authenticate(GetParam().Owner));
    EXPECT_TRUE(sec.IsOwner());
  }
  // Comes after the owner login on purpose: the last successful call decides what IsOwner()
  // reports and which login the comparison below runs under.
  ASSERT_TRUE(sec.Authenticate(GetParam().User));
  // Qt treats a null string as equal to an empty one. Without the isNull test, a case with an
  // empty user password and no known owner would wrongly expect owner rights.
  EXPECT_EQ(sec.IsOwner(), !GetParam().Owner.isNull() && GetParam().User == GetParam().Owner);
  ExpectObjectsMatchQpdf(path, file, sec, GetParam().User);
}

const QString kNoOwner;  // owner password not known
const TCorpusCase kCorpusCases[] = {
  {"R2EmptyBoth", "enc-R2,V1.pdf", QStringLiteral(""), QStringLiteral("")},
  {"R2OwnerOnly", "enc-R2,V1,O=master.pdf", QStringLiteral(""), QStringLiteral("master")},
  {"R2UserAndOwner", "enc-R2,V1,U=view,O=master.pdf", QStringLiteral("view"), QStringLiteral("master")},
  {"R2SamePasswords", "enc-R2,V1,U=view,O=view.pdf", QStringLiteral("view"), QStringLiteral("view")},
  {"R3EmptyBoth", "enc-R3,V2.pdf", QStringLiteral(""), QStringLiteral("")},
  {"R3OwnerOnly", "enc-R3,V2,O=master.pdf", QStringLiteral(""), QStringLiteral("master")},
  {"R3UserAndOwner", "enc-R3,V2,U=view,O=master.pdf", QStringLiteral("view"), QStringLiteral("master")},
  {"V4Rc4", "V4.pdf", QStringLiteral(""), QStringLiteral("")},
  {"V4Rc4ClearMetadata", "V4-clearmeta.pdf", QStringLiteral(""), QStringLiteral("")},
  {"V4Aes", "V4-aes.pdf", QStringLiteral(""), QStringLiteral("")},
  {"V4AesClearMetadata", "V4-aes-clearmeta.pdf", QStringLiteral(""), QStringLiteral("")},
  {"R6OwnerOnly", "enc-XI-R6,V5,O=master.pdf", QStringLiteral(""), QStringLiteral("master")},
  {"R6UserAndOwner", "enc-XI-R6,V5,U=view,O=master.pdf", QStringLiteral("view"), QStringLiteral("master")},
  {"R6SamePasswords", "enc-XI-R6,V5,U=wwwww,O=wwwww.pdf", QStringLiteral("wwwww"), QStringLiteral("wwwww")},
  {"R6ClearMetadata", "enc-XI-R6,V5,U=view,attachments,cleartext-metadata.pdf", QStringLiteral("view"), QStringLiteral("view")},
  {"R6PositiveP", "encrypted-positive-P.pdf", QStringLiteral(""), kNoOwner},
};
INSTANTIATE_TEST_SUITE_P(Core, PdfSecurityCorpusTest, testing::ValuesIn(kCorpusCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- reading the Encrypt dictionary

struct TReadCase { const char* Name; const char* Dict; int KeyLength; TpdfCipher Stream; TpdfCipher String; };
class PdfSecurityReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(PdfSecurityReadTest, KeyLengthAndCiphers)
{
  auto dict = ParseDict(GetParam().Dict);
  // The key of 40 bytes is longer than any length in the table, so the size check below shows that
  // the handler cuts it to KeyLength. No password is involved: a handler made from a key counts as
  // authenticated and as owner.
  auto sec = TpdfSecurity::CreateWithKey(dict.get(), QByteArray(40, 'k'), -4);
  EXPECT_EQ(sec->KeyLength(), GetParam().KeyLength);
  EXPECT_EQ(sec->Key().size(), GetParam().KeyLength);
  EXPECT_EQ(sec->StreamCipher(), GetParam().Stream);
  EXPECT_EQ(sec->StringCipher(), GetParam().String);
  EXPECT_TRUE(sec->Authenticated());
  EXPECT_TRUE(sec->IsOwner());
}

// Joins string literals, so X must be a literal too. CF("/CFM /AESV2") gives "/CF <</StdCF <</CFM
// /AESV2>>>> /StmF /StdCF /StrF /StdCF".
#define CF(X) "/CF <</StdCF <<" X ">>>> /StmF /StdCF /StrF /StdCF"
// Key lengths are expected in bytes. For V 2 Length is in bits and kept between 5 and 16 bytes:
// 128 gives 16, 256 still 16, 8 gives 5. In a crypt filter, 16 is taken as bytes and 40 as bits (5
// bytes), 3 falls back to 16, and 99999 is held at 32.
const TReadCase kReadCases[] = {
  {"NoFilterIsStandard", "<</V 1 /R 2>>", 5, pcRC4, pcRC4},
  {"V2Length128", "<</V 2 /R 3 /Length 128>>", 16, pcRC4, pcRC4},
  {"V2Length256CutTo16", "<</V 2 /R 3 /Length 256>>", 16, pcRC4, pcRC4},
  {"V2Length8Gives5", "<</V 2 /R 3 /Length 8>>", 5, pcRC4, pcRC4},
  {"V2DefaultLength40", "<</V 2 /R 3>>", 5, pcRC4, pcRC4},
  {"UnknownVersionGives5", "<</V 7 /R 3 /Length 128>>", 5, pcNone, pcNone},
  {"V4CryptFilterLength16", "<</V 4 /R 4 " CF("/CFM /AESV2 /Length 16") ">>", 16, pcAESV2, pcAESV2},
  {"V4CryptFilterLength40Bits", "<</V 4 /R 4 " CF("/CFM /V2 /Length 40") ">>", 5, pcRC4, pcRC4},
  {"V4CryptFilterLength3", "<</V 4 /R 4 " CF("/CFM /V2 /Length 3") ">>", 16, pcRC4, pcRC4},
  {"V4CryptFilterDefaultLength", "<</V 4 /R 4 " CF("/CFM /AESV2") ">>", 16, pcAESV2, pcAESV2},
  {"V4UnknownCfmIsRc4", "<</V 4 /R 4 " CF("/CFM /Foo") ">>", 16, pcRC4, pcRC4},
  {"V4CfmNone", "<</V 4 /R 4 " CF("/CFM /None") ">>", 16, pcNone, pcNone},
  {"V4NoCfIsRc4", "<</V 4 /R 4 /StmF /StdCF /StrF /StdCF>>", 16, pcRC4, pcRC4},
  {"V4DefaultsIdentity", "<</V 4 /R 4 " "/CF <</StdCF <</CFM /AESV2>>>>" ">>", 16, pcNone, pcNone},
  {"V4StreamsIdentityStringsAes", "<</V 4 /R 4 /CF <</StdCF <</CFM /AESV2>>>> /StmF /Identity /StrF /StdCF>>", 16, pcNone, pcAESV2},
  {"V5", "<</V 5 /R 6 /Length 256 " CF("/CFM /AESV3 /Length 32") ">>", 32, pcAESV3, pcAESV3},
  {"V4HugeLengthKeptInRange", "<</V 4 /R 4 " CF("/CFM /V2 /Length 99999") ">>", 32, pcRC4, pcRC4},
};
#undef CF
INSTANTIATE_TEST_SUITE_P(Core, PdfSecurityReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfSecurityRead, UnsupportedFilterRaises)
{
  auto dict = ParseDict("<</Filter /FooSecurity /V 2>>");
  try {
    TpdfSecurity sec(dict.get(), QByteArray());
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Sicherheits-Handler \"FooSecurity\" wird nicht unterstützt."));
  }
  auto pubSec = ParseDict("<</Filter /Adobe.PubSec /V 4 /SubFilter /adbe.pkcs7.s5>>");
  // The certificate handler is accepted by the constructor, unlike the unknown filter above;
  // opening such a file is then left to the hook that PdfSecurityPubSec tests.
  TpdfSecurity sec(pubSec.get(), QByteArray());
  EXPECT_TRUE(sec.IsPubSec());
}

TEST(PdfSecurityRead, PStoredUnsignedIsTakenAs32Bits)
{
  auto dict = ParseDict("<</V 2 /R 3 /Length 128 /P 4294967292>>");
  TpdfSecurity sec(dict.get(), QByteArray());
  // 4294967292 is 2^32 - 4, which read as a signed 32-bit number is -4. A dictionary without P
  // counts as -1, with every bit set.
  EXPECT_EQ(sec.P(), -4);
  auto fallback = ParseDict("<</V 2 /R 3>>");
  EXPECT_EQ(TpdfSecurity(fallback.get(), QByteArray()).P(), -1);
}

// ---------------------------------------------------------------- object data

TEST(PdfSecurityData, AesFraming)
{
  auto dict = ParseDict("<</V 4 /R 4 /CF <</StdCF <</CFM /AESV2>>>> /StmF /StdCF /StrF /StdCF>>");
  auto sec = TpdfSecurity::CreateWithKey(dict.get(), QByteArray(16, '\x42'), -4);
  const QByteArray empty = sec->EncryptString(QByteArray(), 7, 0);
  EXPECT_EQ(empty.size(), 32);  // initialisation vector and one block of padding
  EXPECT_TRUE(sec->DecryptString(empty, 7, 0).isEmpty());
  // 16 bytes are an initialisation vector with no block behind it, and 5 bytes are not even that.
  // Both give empty data instead of an error.
  EXPECT_TRUE(sec->DecryptString(QByteArray(16, 'x'), 7, 0).isEmpty());
  EXPECT_TRUE(sec->DecryptString(QByteArray(5, 'x'), 7, 0).isEmpty());
  const QByteArray data = "Sehr geheime Daten, etwas länger als ein Block.";
  const QByteArray enc1 = sec->EncryptStream(data, 12, 3), enc2 = sec->EncryptStream(data, 12, 3);
  EXPECT_NE(enc1, enc2);  // fresh initialisation vectors
  EXPECT_EQ(sec->DecryptStream(enc1, 12, 3), data);
  EXPECT_EQ(sec->DecryptStream(enc2, 12, 3), data);
  EXPECT_NE(sec->DecryptStream(enc1, 13, 3), data);  // the object key depends on the number
  // The object key of AESV2: MD5 of key, number, generation and "sAlT"; check one block by hand.
  const QByteArray objKey = PdfMD5(QByteArray(16, '\x42') + QByteArray::fromHex("0c0000" "0300") + "sAlT");
  // The stored form is the 16-byte initialisation vector followed by the encrypted blocks, hence
  // left(16) and mid(16). In the hashed bytes the number takes three and the generation two, low
  // byte first: 12 is 0c0000 and 3 is 0300.
  EXPECT_EQ(TpdfAes(objKey).DecryptCbc(enc1.mid(16), enc1.left(16), true), data);
}

TEST(PdfSecurityData, Rc4ObjectKey)
{
  auto dict = ParseDict("<</V 2 /R 3 /Length 40>>");
  auto sec = TpdfSecurity::CreateWithKey(dict.get(), QByteArray::fromHex("0102030405"), -4);
  // The number 0x345678 is hashed low byte first as 78 56 34 and generation 1 as 01 00. The digest
  // is cut to the key length plus 5, here 5 + 5 = 10 bytes.
  const QByteArray objKey = PdfMD5(QByteArray::fromHex("0102030405" "785634" "0100")).left(10);
  EXPECT_EQ(sec->EncryptString("abc", 0x345678, 1), PdfRC4(objKey, "abc"));
  EXPECT_EQ(sec->DecryptString(sec->EncryptString("abc", 0x345678, 1), 0x345678, 1), QByteArray("abc"));
}

TEST(PdfSecurityData, PassesThroughWhenNotAuthenticatedOrIdentity)
{
  auto dict = ParseDict("<</V 2 /R 3 /Length 128 /O <00> /U <00>>>");
  TpdfSecurity sec(dict.get(), QByteArray());
  EXPECT_FALSE(sec.Authenticate(QString()));  // O and U too short: both checks fail quietly
  EXPECT_EQ(sec.DecryptString("plain", 1, 0), QByteArray("plain"));
  EXPECT_EQ(sec.EncryptStream("plain", 1, 0), QByteArray("plain"));
  // Here the handler does have a key, but Identity as string filter means no cipher, so the bytes
  // come back unchanged for a different reason than above.
  auto identity = ParseDict("<</V 4 /R 4 /CF <</StdCF <</CFM /AESV2>>>> /StmF /Identity /StrF /Identity>>");
  auto id = TpdfSecurity::CreateWithKey(identity.get(), QByteArray(16, 'k'), -4);
  EXPECT_EQ(id->EncryptString("plain", 1, 0), QByteArray("plain"));
}

TEST(PdfSecurityData, ShortAesKeyRaises)
{
  // AESV2 with a 40-bit key gives a 10-byte object key, which AES refuses.
  auto dict = ParseDict("<</V 4 /R 4 /CF <</StdCF <</CFM /AESV2 /Length 40>>>> /StmF /StdCF /StrF /StdCF>>");
  auto sec = TpdfSecurity::CreateWithKey(dict.get(), QByteArray(5, 'k'), -4);
  try {
    // Creating the handler succeeds; the error comes when data are handled. 32 bytes make up an
    // initialisation vector and one block, so the input is long enough to reach the cipher instead
    // of ending early as empty.
    sec->DecryptStream(QByteArray(32, 'x'), 1, 0);
    ADD_FAILURE() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("AES: ungültige Schlüssellänge 10."));
  }
}

// ---------------------------------------------------------------- permissions

TEST(PdfPermissions, MapToAndFromP)
{
  // As 32 bits, -3904 is FFFFF0C0: the reserved bits that must be one are set and the eight
  // permission bits are clear. Adding those eight (F3C) gives FFFFFFFC, which is -4.
  EXPECT_EQ(PdfPermissionsToP({}), -3904);
  EXPECT_EQ(PdfPermissionsToP(TpdfPermissions::All()), -4);
  EXPECT_EQ(PdfPermissionsToP({ppPrint}), -3904 | 0x4);
  EXPECT_EQ(PdfPermissionsToP({ppPrintHigh, ppFillForms}), -3904 | 0x800 | 0x100);
  EXPECT_EQ(PdfPToPermissions(-4), TpdfPermissions::All());
  EXPECT_EQ(PdfPToPermissions(-3904), TpdfPermissions());
  // The reserved bits are missing here, which must not matter for reading: just the permission
  // bits count.
  EXPECT_EQ(PdfPToPermissions(0x4 | 0x20 | 0x400), (TpdfPermissions{ppPrint, ppAnnotate, ppAssemble}));
  // Eight flags make 256 sets, so this covers each combination and would reveal two permissions
  // sharing a bit.
  for (int bits = 0; bits < 256; ++bits)
    EXPECT_EQ(PdfPToPermissions(PdfPermissionsToP(TpdfPermissions::FromBits(uint8_t(bits)))).Bits(), bits);
}

// ---------------------------------------------------------------- certificate hook

TEST(PdfSecurityPubSec, AsksTheHook)
{
  auto dict = ParseDict("<</Filter /Adobe.PubSec /V 2 /Length 128 /P -4>>");
  TpdfSecurity sec(dict.get(), QByteArray());
  // The hook is shared by the whole process, so it is cleared first to make the next check
  // independent of what ran before.
  PdfSetCertificateHandler(nullptr);
  EXPECT_FALSE(sec.Authenticate(QString()));
  TpdfDict* seen = nullptr;
  PdfSetCertificateHandler([&](TpdfDict* AEncrypt, QByteArray& AKey, int32_t& AP) {
    seen = AEncrypt;
    EXPECT_TRUE(AKey.isEmpty());
    AKey = QByteArray(20, 'z');  // longer than the key length: cut
    // Replaces the P of the dictionary, which was -4 and would have granted everything. The check
    // below for ppPrint alone shows that the hook's value wins.
    AP = -3904 | 0x4;
    return true;
  });
  EXPECT_TRUE(sec.Authenticate(QStringLiteral("ignored")));
  EXPECT_EQ(seen, dict.get());
  EXPECT_EQ(sec.Key(), QByteArray(16, 'z'));
  EXPECT_FALSE(sec.IsOwner());
  EXPECT_EQ(sec.Permissions(), TpdfPermissions{ppPrint});
  PdfSetCertificateHandler([](TpdfDict*, QByteArray&, int32_t&) { return false; });
  EXPECT_FALSE(sec.Authenticate(QString()));
  EXPECT_TRUE(sec.Authenticated());  // a refusal of the hook leaves the state as it was
  // Leaves no hook behind for tests that run later in the same process.
  PdfSetCertificateHandler(nullptr);
}

// ---------------------------------------------------------------- new AES-256 encryption

TEST(PdfSecurityCreate, Aes256DictionaryAndOwnReader)
{
  std::unique_ptr<TpdfDict> dict;
  const TpdfPermissions perms{ppPrint, ppCopy};
  auto writer = TpdfSecurity::CreateAes256(QStringLiteral("Benutzer"), QStringLiteral("Eigentümer"), perms, dict);
  ASSERT_NE(dict, nullptr);
  EXPECT_TRUE(writer->Authenticated());
  EXPECT_TRUE(writer->IsOwner());
  EXPECT_EQ(writer->Key().size(), 32);
  // The loop below checks the order as well as the presence, so an entry moved in CreateAes256
  // shows up here.
  const QStringList keys = {"Filter", "V", "R", "Length", "CF", "StmF", "StrF", "O", "U", "OE", "UE", "Perms", "P", "EncryptMetadata"};
  ASSERT_EQ(dict->Count(), keys.size());
  for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(dict->GetKey(i), keys[i]);
  EXPECT_EQ(dict->IntValue(u"P"), PdfPermissionsToP(perms));
  const auto* stdCF = PdfAs<TpdfDict>(PdfAs<TpdfDict>(dict->Get(u"CF"))->Get(u"StdCF"));
  ASSERT_NE(stdCF, nullptr);
  EXPECT_EQ(stdCF->ToPdfBytes(), QByteArray("<</Type /CryptFilter/CFM /AESV3/AuthEvent /DocOpen/Length 32>>"));
  // Perms decrypts under the file key to P, FF FF FF FF and "Tadb".
  QByteArray perm = PdfAs<TpdfString>(dict->Get(u"Perms"))->Bytes();
  ASSERT_EQ(perm.size(), 16);
  TpdfAes(writer->Key()).DecryptBlock(reinterpret_cast<const uint8_t*>(perm.constData()), reinterpret_cast<uint8_t*>(perm.data()));
  // Printing and copying give P = -3904 | 0x4 | 0x10, which is FFFFF0D4, stored low byte first as
  // d4 f0 ff ff. "T" stands for encrypted metadata and "adb" is a fixed mark. The last 4 of the 16
  // bytes are random filler and are not compared.
  EXPECT_EQ(perm.left(12).toHex(), (QByteArray::fromHex("d4f0ffff") + QByteArray(4, '\xFF') + "Tadb").toHex());

  // Written out and read back, as a document would.
  auto parsed = ParseDict(dict->ToPdfBytes());
  TpdfSecurity reader(parsed.get(), "irrelevant for R6");
  EXPECT_EQ(reader.Revision(), 6);
  EXPECT_FALSE(reader.Authenticate(QStringLiteral("benutzer")));
  ASSERT_TRUE(reader.Authenticate(QStringLiteral("Benutzer")));
  EXPECT_FALSE(reader.IsOwner());
  // The user login gets the permissions stored in P; the owner login further down gets all of them
  // whatever P says.
  EXPECT_EQ(reader.Permissions(), perms);
  EXPECT_EQ(reader.Key(), writer->Key());
  ASSERT_TRUE(reader.Authenticate(QStringLiteral("Eigentümer")));
  EXPECT_TRUE(reader.IsOwner());
  EXPECT_EQ(reader.Permissions(), TpdfPermissions::All());
  EXPECT_EQ(reader.DecryptString(writer->EncryptString("Titel", 5, 0), 5, 0), QByteArray("Titel"));
  EXPECT_EQ(reader.DecryptStream(writer->EncryptStream(kContent, 4, 0), 4, 0), kContent);
}

TEST(PdfSecurityCreate, EmptyOwnerPasswordIsReplacedByRandomBytes)
{
  std::unique_ptr<TpdfDict> dict;
  auto writer = TpdfSecurity::CreateAes256(QStringLiteral("u"), QString(), TpdfPermissions::All(), dict);
  // 48 bytes are a 32-byte hash and two salts of 8 bytes each; OE holds the 32-byte file key in
  // encrypted form. The sizes must be right even though no owner password was given.
  EXPECT_EQ(PdfAs<TpdfString>(dict->Get(u"O"))->Bytes().size(), 48);
  EXPECT_EQ(PdfAs<TpdfString>(dict->Get(u"OE"))->Bytes().size(), 32);
  TpdfSecurity reader(dict.get(), QByteArray());
  // An empty owner password taken literally would let anyone open the file with owner rights. The
  // file must therefore refuse it and open with "u" alone.
  EXPECT_FALSE(reader.Authenticate(QString()));
  EXPECT_TRUE(reader.Authenticate(QStringLiteral("u")));
  EXPECT_FALSE(reader.IsOwner());

  std::unique_ptr<TpdfDict> open;
  TpdfSecurity::CreateAes256(QString(), QString(), TpdfPermissions(), open);
  TpdfSecurity openReader(open.get(), QByteArray());
  EXPECT_TRUE(openReader.Authenticate(QString()));
  // Here the empty password does open the file, but as the user password, so the rights stay
  // limited to the empty set that was asked for.
  EXPECT_FALSE(openReader.IsOwner());
  EXPECT_EQ(openReader.Permissions(), TpdfPermissions());
}

TEST(PdfSecurityCreate, QpdfOpensAFileWeEncrypted)
{
  FV_REQUIRE_TOOL("qpdf");
  std::unique_ptr<TpdfDict> encrypt;
  const TpdfPermissions perms{ppPrint, ppFillForms, ppPrintHigh};
  auto writer = TpdfSecurity::CreateAes256(QStringLiteral("lesen"), QStringLiteral("Eigentümer"), perms, encrypt);
  TPlainDoc doc;
  auto objects = doc.Objects();
  // The number must agree with "/Encrypt 6 0 R" in the trailer and with the 6 passed to BuildPdf,
  // which keeps this dictionary unencrypted. The pointer is borrowed from encrypt.
  objects.push_back({6, encrypt.get()});
  const QByteArray id = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  const QString dir = FvTestTempDir(), path = dir + QStringLiteral("/aes256.pdf");
  ASSERT_TRUE(FvTestWriteFile(path, BuildPdf(objects, "/Info 5 0 R/Encrypt 6 0 R/ID [<" + id.toHex() + "><" + id.toHex() + ">]",
                                             writer.get(), 6)));

  // qpdf checks the whole file, the Perms entry included (a mismatch is a warning: exit 3).
  const TFvToolResult check = Qpdf({QStringLiteral("--password=lesen"), QStringLiteral("--check"), path});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData() << check.Stderr.constData();
  const TFvToolResult content = Qpdf({QStringLiteral("--password=lesen"), QStringLiteral("--show-object=4"),
                                      QStringLiteral("--filtered-stream-data"), path});
  EXPECT_EQ(content.Stdout, kContent);
  const TFvToolResult info = Qpdf({QStringLiteral("--password=Eigentümer"), QStringLiteral("--show-encryption"), path});
  EXPECT_TRUE(info.Stdout.contains("R = 6")) << info.Stdout.constData();
  EXPECT_TRUE(info.Stdout.contains("Supplied password is owner password")) << info.Stdout.constData();
  // The three permissions give -3904 | 0x4 | 0x100 | 0x800 = -1596, so qpdf has to print P as a
  // signed number.
  EXPECT_TRUE(info.Stdout.contains("P = " + QByteArray::number(PdfPermissionsToP(perms)))) << info.Stdout.constData();
  EXPECT_NE(Qpdf({QStringLiteral("--password=falsch"), QStringLiteral("--check"), path}).ExitCode, 0);

  // And our own reader opens it again.
  TEncryptedFile file;
  LoadEncrypted(path, file);
  TpdfSecurity reader(file.Encrypt, file.Id0);
  ASSERT_TRUE(reader.Authenticate(QStringLiteral("lesen")));
  EXPECT_EQ(reader.Permissions(), perms);
  // Comes last because it decrypts the loaded objects in place.
  ExpectObjectsMatchQpdf(path, file, reader, QStringLiteral("lesen"));
  // After a failure the directory is kept, so the encrypted file can be examined.
  if (!HasFailure()) QDir(dir).removeRecursively();
}

}  // namespace
