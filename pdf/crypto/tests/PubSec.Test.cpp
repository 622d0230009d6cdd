// Documents encrypted for certificates: every recipient string opens with openssl cms
// -decrypt; the file opens here with either digital ID and its text (pdftotext) equals the
// original's; envelopes openssl makes (AES, triple DES, RC2) open here; the handler's key
// derivation follows the Encrypt dictionary; PDFBox's Decrypt opens our files and files its
// Encrypt writes (RC4 128 and AES 256) open here.
#include "pdf/crypto/Folvane.CryptoPubSec.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/tests/TestPki.h"

#include <gtest/gtest.h>

#include <QFile>

#include <thread>

namespace {

const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\n";
// keyEncipherment permits wrapping a content key with the certificate's RSA key, which is how an
// envelope reaches its recipient.
const char* const kEeExt = "basicConstraints = CA:FALSE\nkeyUsage = critical, keyEncipherment, dataEncipherment\n";

// A one-page PDF with a line of text, offsets computed.
QByteArray TextPdf(const QByteArray& AText)
{
  // AText goes into a PDF literal string without escaping, so it must hold no backslash and no
  // unbalanced parenthesis.
  const QByteArray content = "BT /F1 18 Tf 72 720 Td (" + AText + ") Tj ET";
  // The position sets the object number: the first entry becomes "1 0 obj". References such as "5
  // 0 R" rely on this order.
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  QByteArray pdf = "%PDF-1.7\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at its number. The first is 9, the
    // length of the header line.
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // The count includes the free entry 0, so five objects give "0 6".
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // Entries have a fixed width of 20 bytes, as in "0000000009 00000 n " and a newline; the space
  // before the newline belongs to it.
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /ID [<0102> <0102>] >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

struct TRecipients {
  TTestPki Pki;
  // Other is issued by the same CA but never encrypted for, so it stands for an ID that must be
  // turned away.
  std::unique_ptr<TpdfCertificate> A, B, Other;
  TpdfPrivateKey KeyA, KeyB, KeyOther;
  TRecipients()
  {
    Pki.Root("ca", "/CN=PubSec CA", kCaExt);
    Pki.Issue("a", "/CN=Empfaenger A", "ca", kEeExt);
    Pki.Issue("b", "/CN=Empfaenger B", "ca", kEeExt);
    Pki.Issue("other", "/CN=Fremd", "ca", kEeExt);
    // Fills three pairs of certificate and key through pointers. Each certificate is moved out of
    // a temporary list, so the struct is its sole owner.
    for (auto [name, cert, key] : {std::tuple{"a", &A, &KeyA}, std::tuple{"b", &B, &KeyB}, std::tuple{"other", &Other, &KeyOther}}) {
      *cert = std::move(PdfReadCertificates(FvTestReadFile(Pki.CertPath(name))).front());
      *key = TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", Pki.KeyPath(name), "-outform", "DER"}));
    }
  }
};

TRecipients& Shared()
{
  // Lives until the process ends. Decryptors that hold a reference to one of these certificates
  // therefore stay usable across tests.
  static TRecipients r;
  return r;
}

QByteArray PdfToText(const QByteArray& APdf)
{
  // The two dashes make pdftotext read the PDF from stdin and write the text to stdout, so no file
  // is needed.
  const TFvToolResult r = FvTestRunTool("pdftotext", {"-", "-"}, APdf);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return r.Stdout;
}

}  // namespace

TEST(CryptoPubSec, TwoRecipientsOpenWithEitherId)
{
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("pdftotext");
  TRecipients& r = Shared();
  const QByteArray original = TextPdf("Vertraulich: Zertifikate");
  auto doc = TpdfDocument::LoadFromBytes(original);
  const TpdfPermissions perms{ppPrint, ppCopy};
  PdfEncryptForRecipients(*doc, {r.A.get(), r.B.get()}, perms);
  const QByteArray encrypted = doc->SaveToBytes();
  // TextPdf writes its content stream uncompressed, so text left unencrypted would be found here.
  EXPECT_FALSE(encrypted.contains("Vertraulich"));

  // The recipient strings, in document order, each opened by openssl with its own ID: the
  // same seed in both, then P big-endian.
  QByteArray array = encrypted.mid(encrypted.indexOf("/Recipients [") + 13);
  // The strings are written in hex and cannot contain a bracket, so the first one ends the array.
  // Splitting at '<' then gives a leading piece without '>', which is skipped.
  array.truncate(array.indexOf(']'));
  QList<QByteArray> strings;
  for (const QByteArray& part : array.split('<'))
    if (part.contains('>')) strings.append(QByteArray::fromHex(part.left(part.indexOf('>'))));
  ASSERT_EQ(strings.size(), 2);
  QByteArray seeds;
  for (int i = 0; i < 2; ++i) {
    const QString who = i == 0 ? "a" : "b";
    const QString in = r.Pki.Dir + "/recipient-" + who + ".der";
    FvTestWriteFile(in, strings[i]);
    const QByteArray content = TTestPki::Openssl({"cms", "-decrypt", "-inform", "DER", "-in", in, "-recip",
                                                  r.Pki.CertPath(who), "-inkey", r.Pki.KeyPath(who)});
    // 20 bytes of seed and 4 bytes of P.
    ASSERT_EQ(content.size(), 24);
    const int32_t p = PdfPermissionsToP(perms);
    // The cast to unsigned avoids a minus sign in the hex text: a P of -3900 becomes fffff0c4.
    // Padding to eight digits keeps leading zeros for the comparison.
    EXPECT_EQ(content.mid(20).toHex(), QByteArray::fromHex(QByteArray::number(uint32_t(p), 16).rightJustified(8, '0')).toHex());
    // Both recipients need the same seed, because the file key is hashed from it and has to come
    // out the same for either.
    if (i == 0) seeds = content.left(20);
    else EXPECT_EQ(content.left(20), seeds);
  }

  // Registered IDs are shared by the whole process. Without this call, one left by an earlier test
  // could open the file and hide the expected exception.
  PdfClearRecipientDecryptors();
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  for (int i = 0; i < 2; ++i) {
    PdfUsePubSecIdentity(i == 0 ? *r.A : *r.B, i == 0 ? r.KeyA : r.KeyB);
    auto opened = TpdfDocument::LoadFromBytes(encrypted);
    // pdftotext gets no digital ID, so the copy handed to it must be saved without encryption.
    opened->RemoveEncryption();
    EXPECT_EQ(PdfToText(opened->SaveToBytes()), PdfToText(original)) << i;
    // Clearing in each round makes sure that B opens the file by itself and not through A's key.
    PdfClearRecipientDecryptors();
  }
  // Another ID does not open it; after clearing, nothing does.
  PdfUsePubSecIdentity(*r.Other, r.KeyOther);
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  // The list is not cleared first: B has to open the file although an ID that does not fit was
  // registered before it.
  PdfUsePubSecIdentity(*r.B, r.KeyB);
  EXPECT_NO_THROW(TpdfDocument::LoadFromBytes(encrypted));
  PdfClearRecipientDecryptors();
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  // With no recipient nobody could open the file, so an empty list is refused.
  EXPECT_THROW(PdfEncryptForRecipients(*doc, {}, perms), EpdfCrypto);
}

namespace {

// A decryptor of one digital ID, as PdfUsePubSecIdentity makes it.
TpdfRecipientDecrypt IdentityDecrypt(const TpdfCertificate& ACert, const TpdfPrivateKey& AKey)
{
  // The certificate is captured by reference and must outlive the returned function; the key is
  // copied.
  return [&ACert, AKey](const QByteArray& AIssuer, const TpdfBig& ASerial, const QByteArray& AWrapped) {
    // A recipient entry names its certificate by issuer and serial number together. An empty
    // answer means that the entry belongs to someone else.
    return BytesEqual(AIssuer, ACert.IssuerRaw()) && ASerial == ACert.Serial() ? PdfRsaDecrypt(AKey, AWrapped) : QByteArray();
  };
}

}  // namespace

TEST(CryptoPubSec, OpensslEnvelopesOpen)
{
  FV_REQUIRE_TOOL("openssl");
  TRecipients& r = Shared();
  // Has the shape of a real envelope content: 20 bytes of seed, then P as four big-endian bytes.
  const QByteArray content = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233fffff0c4");
  const QString in = r.Pki.Dir + "/seed.bin";
  FvTestWriteFile(in, content);
  for (const char* cipher : {"-aes256", "-aes128", "-des3", "-rc2"}) {
    SCOPED_TRACE(cipher);
    // B is named before A, so opening with A's ID means getting past an entry meant for B. -binary
    // stops openssl from converting line endings in the content.
    QStringList args{"cms", "-encrypt", "-binary", "-outform", "DER", "-in", in, cipher, r.Pki.CertPath("b"), r.Pki.CertPath("a")};
    // RC2 needs the legacy provider, and naming that one means naming the default one too.
    if (QString(cipher) == "-rc2") args = QStringList{"cms", "-encrypt", "-binary", "-outform", "DER", "-in", in, "-provider", "legacy",
                                                      "-provider", "default", "-rc2", r.Pki.CertPath("b"), r.Pki.CertPath("a")};
    const QByteArray envelope = TTestPki::Openssl(args);
    EXPECT_EQ(PdfOpenRecipient(envelope, IdentityDecrypt(*r.A, r.KeyA)), content);
    // An ID that matches no entry gives an empty result and no exception.
    EXPECT_EQ(PdfOpenRecipient(envelope, IdentityDecrypt(*r.Other, r.KeyOther)), QByteArray());
  }
}

TEST(CryptoPubSec, HandlerReadsTheEncryptDictionary)
{
  TRecipients& r = Shared();
  const QByteArray seed(20, '\x5A');
  const QByteArray p = QByteArray::fromHex("fffff0c4");
  // Both envelopes carry the same seed and P. The test opens them with B's ID, yet A's bytes count
  // in the key as well.
  const QByteArray ra = PdfBuildRecipient(*r.A, seed + p), rb = PdfBuildRecipient(*r.B, seed + p);
  struct TCase {
    const char* Name;
    int V;
    // OnFilter puts Recipients into the crypt filter instead of the Encrypt dictionary, Single
    // stores a bare string instead of an array, and Short leaves P out of the envelope.
    bool OnFilter, Single, EncryptMetadata, Short;
  };
  const TCase cases[] = {
      {"V5Array", 5, false, false, true, false}, {"V4Sha1", 4, false, false, true, false},
      {"FilterSingleString", 5, true, true, true, false}, {"NoMetadata", 5, true, false, false, false},
      {"TwentyBytesNoP", 5, false, false, true, true},
  };
  PdfClearRecipientDecryptors();
  PdfRegisterRecipientDecrypt(IdentityDecrypt(*r.Other, r.KeyOther));  // answers nothing: passed over
  PdfUsePubSecIdentity(*r.B, r.KeyB);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TpdfDict encrypt;
    encrypt.PutName("Filter", "Adobe.PubSec");
    encrypt.PutInt("V", c.V);
    // The short case holds one envelope with nothing but the 20-byte seed.
    QList<QByteArray> strings = c.Short ? QList<QByteArray>{PdfBuildRecipient(*r.B, seed)} : QList<QByteArray>{ra, rb};
    if (c.Single) strings = {rb};
    std::unique_ptr<TpdfObject> value;
    if (c.Single) {
      value = std::make_unique<TpdfString>(strings[0], true);
    } else {
      auto a = std::make_unique<TpdfArray>();
      a->Add(TpdfNumber::CreateInt(1));  // not a string: skipped
      for (const QByteArray& s : strings) a->Add(std::make_unique<TpdfString>(s, true));
      value = std::move(a);
    }
    if (c.OnFilter) {
      auto filter = std::make_unique<TpdfDict>();
      filter->Put("Recipients", std::move(value));
      // Written just when it is false; the other cases leave the key out and rely on its default
      // of true.
      if (!c.EncryptMetadata) filter->PutBool("EncryptMetadata", false);
      auto cf = std::make_unique<TpdfDict>();
      cf->Put("DefaultCryptFilter", std::move(filter));
      encrypt.Put("CF", std::move(cf));
    } else {
      encrypt.Put("Recipients", std::move(value));
    }
    QByteArray key;
    int32_t gotP = 0;
    ASSERT_TRUE(PdfPubSecHandler(&encrypt, key, gotP));
    // Computes the expected key separately: seed, then the recipient strings in array order,
    // including those B cannot open, then four FF bytes when metadata stays unencrypted. The hash
    // is SHA-1 below V 5 and SHA-256 from 5 on.
    QByteArray input = seed;
    for (const QByteArray& s : strings) input += s;
    if (!c.EncryptMetadata) input += QByteArray(4, '\xFF');
    EXPECT_EQ(key, c.V < 5 ? PdfHash(haSha1, input) : PdfHash(haSha256, input));
    // Without P in the envelope the handler reports -1, all bits set. Otherwise the bytes fffff0c4
    // are read as the signed value -3900.
    EXPECT_EQ(gotP, c.Short ? -1 : int32_t(0xFFFFF0C4));
  }
  // Strings that are no envelope are passed over.
  TpdfDict broken;
  auto a = std::make_unique<TpdfArray>();
  // A SEQUENCE that announces three bytes but has one. The valid envelope behind it must still be
  // reached.
  a->Add(std::make_unique<TpdfString>(QByteArray("\x30\x03\x01"), true));
  a->Add(std::make_unique<TpdfString>(rb, true));
  broken.Put("Recipients", std::move(a));
  QByteArray key;
  int32_t gotP = 0;
  EXPECT_TRUE(PdfPubSecHandler(&broken, key, gotP));
  PdfClearRecipientDecryptors();
  // The same dictionary fails once no decryptor is registered, so the success above came from B's
  // ID.
  EXPECT_FALSE(PdfPubSecHandler(&broken, key, gotP));
  // With an empty list there is no hook at all, which callers must check before calling it.
  EXPECT_FALSE(PdfGetCertificateHandler());
}

TEST(CryptoPubSec, RegisteringWhileOpening)
{
  // One thread registers and clears digital IDs while another asks the hook; the lock keeps
  // the list whole (run under a thread sanitizer to see it).
  TpdfDict encrypt;
  // Built by hand with one RSA recipient entry: empty issuer, serial number 1 and a dummy wrapped
  // key. No encrypted content follows, so it can never open.
  const QByteArray envelope = DerSequence({DerOid("1.2.840.113549.1.7.3"),
                                           DerExplicit(0, DerSequence({DerInt64(0), DerSet({DerSequence(
                                               {DerInt64(0), DerSequence({DerSequence({}), DerInt64(1)}),
                                                DerAlgorithmId("1.2.840.113549.1.1.1", true), DerOctetString("k")})})}))});
  encrypt.Put("Recipients", std::make_unique<TpdfString>(envelope, true));
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      // Answers nothing for any recipient, so the result in the other thread does not depend on
      // how many are registered at that moment.
      PdfRegisterRecipientDecrypt([](const QByteArray&, const TpdfBig&, const QByteArray&) { return QByteArray(); });
      // Clears after rounds 0, 20, 40 and so on, which keeps the list at 20 entries or fewer while
      // it grows and empties under the reader.
      if (i % 20 == 0) PdfClearRecipientDecryptors();
    }
  });
  for (int i = 0; i < 200; ++i) {
    QByteArray key;
    int32_t p = 0;
    // The hook may be empty right after a clear, so it is fetched into a local variable and tested
    // before the call.
    if (const TpdfCertificateHandler h = PdfGetCertificateHandler()) {
      EXPECT_FALSE(h(&encrypt, key, p));
    }
  }
  // Joining comes before the last clear; otherwise the writer could still add entries after it.
  // Destroying a thread that was not joined would end the process.
  writer.join();
  PdfClearRecipientDecryptors();
}

// --- Against PDFBox, a second implementation of certificate encryption ----------------------

namespace {

const QStringList kPdfBoxJars = {"pdfbox2.jar", "fontbox2.jar", "pdfbox2-tools.jar", "commons-logging.jar",
                                 "bcprov.jar",  "bcpkix.jar",   "bcutil.jar"};

// The class path of PDFBox's command-line tools with Bouncy Castle, or empty when a jar is
// missing.
QString PdfBoxClassPath()
{
  QStringList paths;
  for (const QString& jar : kPdfBoxJars) {
    const QString path = QStringLiteral("/usr/share/java/") + jar;
    // One missing jar makes the whole path empty, which FV_REQUIRE_PDFBOX takes as PDFBox not
    // being installed.
    if (!QFile::exists(path)) return {};
    paths << path;
  }
  // Java separates class path entries with a colon on Unix.
  return paths.join(u':');
}

TFvToolResult PdfBox(const QString& ATool, const QStringList& AArgs)
{
  // ATool is the name of a class in PDFBox's tools package, such as Decrypt or Encrypt, and is
  // started through its main method.
  return FvTestRunTool(QStringLiteral("java"), QStringList{QStringLiteral("-cp"), PdfBoxClassPath(),
                                                           QStringLiteral("org.apache.pdfbox.tools.") + ATool} + AArgs);
}

}  // namespace

// The do and while wrapper makes the macro a single statement that takes a semicolon. Java is
// looked for before the jars.
#define FV_REQUIRE_PDFBOX()                                                                      \
  do {                                                                                           \
    FV_REQUIRE_TOOL("java");                                                                     \
    if (PdfBoxClassPath().isEmpty()) FV_TEST_MISSING("libpdfbox2-java, libbcpkix-java missing"); \
  } while (false)

// PDFBox's Decrypt opens a file encrypted here for two recipients with either digital ID (a
// PKCS#12 file from openssl), and the decrypted text equals the original's. The tool writes a
// file only with every permission granted; with fewer it stops at its owner check, which it
// reaches only after opening our envelope and reading P from it.
TEST(CryptoPubSecOracle, PdfBoxDecryptOpensOurFile)
{
  FV_REQUIRE_PDFBOX();
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("pdftotext");
  TRecipients& r = Shared();
  const QByteArray original = TextPdf("Vertraulich: PDFBox");
  auto doc = TpdfDocument::LoadFromBytes(original);
  PdfEncryptForRecipients(*doc, {r.A.get(), r.B.get()}, TpdfPermissions::All());
  const QString encrypted = r.Pki.Dir + "/ours-encrypted.pdf";
  FvTestWriteFile(encrypted, doc->SaveToBytes());
  // Loaded afresh from the original bytes, since doc has already been set up with full
  // permissions.
  auto restrictedDoc = TpdfDocument::LoadFromBytes(original);
  PdfEncryptForRecipients(*restrictedDoc, {r.A.get(), r.B.get()}, TpdfPermissions{ppPrint, ppCopy});
  const QString restricted = r.Pki.Dir + "/ours-restricted.pdf";
  FvTestWriteFile(restricted, restrictedDoc->SaveToBytes());
  for (const QString who : {"a", "b"}) {
    SCOPED_TRACE(who.toStdString());
    const QString p12 = r.Pki.Dir + "/pdfbox-" + who + ".p12";
    // The name "id" becomes the alias under which Java's key store finds the key, so it must match
    // -alias below.
    TTestPki::Openssl({"pkcs12", "-export", "-in", r.Pki.CertPath(who), "-inkey", r.Pki.KeyPath(who), "-name", "id", "-passout",
                       "pass:geheim", "-out", p12});
    const QString out = r.Pki.Dir + "/pdfbox-decrypted-" + who + ".pdf";
    const TFvToolResult run = PdfBox("Decrypt", {"-keyStore", p12, "-password", "geheim", "-alias", "id", encrypted, out});
    ASSERT_EQ(run.ExitCode, 0) << run.Stdout.toStdString() << run.Stderr.toStdString();
    EXPECT_EQ(PdfToText(FvTestReadFile(out)), PdfToText(original));
    const TFvToolResult owner =
        PdfBox("Decrypt", {"-keyStore", p12, "-password", "geheim", "-alias", "id", restricted, out + ".restricted"});
    // The exit code alone could mean any failure. The message shows that the tool stopped at the
    // owner check and not while opening the envelope; its wording is PDFBox's own.
    EXPECT_NE(owner.ExitCode, 0);
    EXPECT_TRUE(owner.Stderr.contains("only allowed to decrypt a document with the owner password")) << owner.Stderr.toStdString();
  }
  // A stranger's ID does not open it.
  const QString strangerP12 = r.Pki.Dir + "/pdfbox-other.p12";
  TTestPki::Openssl({"pkcs12", "-export", "-in", r.Pki.CertPath("other"), "-inkey", r.Pki.KeyPath("other"), "-name", "id",
                     "-passout", "pass:geheim", "-out", strangerP12});
  // The same command as above succeeded for both recipients, so what differs here is the digital
  // ID.
  EXPECT_NE(PdfBox("Decrypt", {"-keyStore", strangerP12, "-password", "geheim", "-alias", "id", encrypted,
                               r.Pki.Dir + "/pdfbox-stranger.pdf"})
                .ExitCode,
            0);
}

struct TPdfBoxEncryptCase {
  // Becomes part of the test name and of file names, so it is kept to letters, digits and
  // underscores.
  const char* Name;
  // In bits, and as text because it is passed straight to the command line.
  const char* KeyLength;
  // The scheme PDFBox is expected to write for this key length: s4 for 128 bits, s5 for 256.
  QByteArray SubFilter;
};

class CryptoPubSecPdfBoxEncrypt : public testing::TestWithParam<TPdfBoxEncryptCase> {};

// Files PDFBox's Encrypt writes for a certificate open here with its ID, not with another, and
// their text and permissions are the original's. (The tool keeps only the last of several
// -certFile options, so each run names one recipient.)
TEST_P(CryptoPubSecPdfBoxEncrypt, OpensHere)
{
  FV_REQUIRE_PDFBOX();
  FV_REQUIRE_TOOL("pdftotext");
  const TPdfBoxEncryptCase& c = GetParam();
  TRecipients& r = Shared();
  const QByteArray original = TextPdf("Von PDFBox verschluesselt");
  const QString in = r.Pki.Dir + "/pdfbox-in-" + c.Name + ".pdf";
  const QString out = r.Pki.Dir + "/pdfbox-encrypted-" + c.Name + ".pdf";
  FvTestWriteFile(in, original);
  // Denying modification gives the file one permission that differs from the rest, so the checks
  // below can tell that P was really read.
  const TFvToolResult run =
      PdfBox("Encrypt", {"-certFile", r.Pki.CertPath("b"), "-keyLength", c.KeyLength, "-canModify", "false", in, out});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout.toStdString() << run.Stderr.toStdString();
  const QByteArray encrypted = FvTestReadFile(out);
  // Makes sure that the tool wrote the scheme this case is about before the file is opened here.
  ASSERT_TRUE(encrypted.contains("/SubFilter /" + c.SubFilter)) << encrypted.left(2000).toStdString();

  PdfClearRecipientDecryptors();
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  // A belongs to the same CA but is no recipient of this file, so registering it must change
  // nothing.
  PdfUsePubSecIdentity(*r.A, r.KeyA);
  EXPECT_THROW(TpdfDocument::LoadFromBytes(encrypted), EpdfCertificateRequired);
  PdfUsePubSecIdentity(*r.B, r.KeyB);
  auto opened = TpdfDocument::LoadFromBytes(encrypted);
  // Fatal, because the next lines go through the pointer. Permissions are read before
  // RemoveEncryption takes the encryption away.
  ASSERT_NE(opened->Security(), nullptr);
  EXPECT_FALSE(opened->Security()->Permissions().Has(ppModify));
  EXPECT_TRUE(opened->Security()->Permissions().Has(ppPrint));
  opened->RemoveEncryption();
  EXPECT_EQ(PdfToText(opened->SaveToBytes()), PdfToText(original));
  // Leaves no ID registered for the tests that follow in the same process.
  PdfClearRecipientDecryptors();
}

INSTANTIATE_TEST_SUITE_P(CryptoPubSecOracle, CryptoPubSecPdfBoxEncrypt,
                         testing::Values(TPdfBoxEncryptCase{"Rc4_128", "128", "adbe.pkcs7.s4"},
                                         TPdfBoxEncryptCase{"Aes256", "256", "adbe.pkcs7.s5"}),
                         [](const testing::TestParamInfo<TPdfBoxEncryptCase>& AInfo) { return std::string(AInfo.param.Name); });
