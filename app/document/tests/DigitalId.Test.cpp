// New digital IDs as openssl reads them, and a signature made with one.
#include "app/document/FolvaneApp.Certs.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One row of the parameterised test. Name becomes the suffix of the test's name, so it has to be
// unique and made of letters and digits. An empty Org or Email stands for a field left blank, and
// Subject then has no part for it.
struct TIdCase {
  const char* Name;
  const char* Org;
  const char* Email;
  const char* Subject; // as openssl prints it
};

class DigitalId : public ::testing::TestWithParam<TIdCase> {};

TEST_P(DigitalId, OpensWithOpensslAndCarriesTheExtensions)
{
  FV_REQUIRE_TOOL("openssl");
  const TIdCase& c = GetParam();
  const QString file = QDir(FvTestTempDir()).filePath("id.p12");
  FvCreateDigitalId("Erika Muster", c.Org, c.Email, file, "geheim-1");

  // With -nodes openssl writes the private key unencrypted, which is why the plain BEGIN PRIVATE
  // KEY marker can be looked for.
  const TFvToolResult info =
    FvTestRunTool("openssl", {"pkcs12", "-info", "-in", file, "-passin", "pass:geheim-1", "-nodes"});
  ASSERT_EQ(info.ExitCode, 0) << info.Stderr.toStdString();
  const QString out = QString::fromUtf8(info.Stdout);
  EXPECT_TRUE(out.contains("friendlyName: Erika Muster")) << out.toStdString();
  EXPECT_TRUE(out.contains("BEGIN PRIVATE KEY"));
  // openssl writes the -info details to stderr and the key and certificates to stdout, so both
  // streams are searched.
  EXPECT_TRUE(out.contains("MAC: sha256, Iteration 10000") || info.Stderr.contains("Iteration 10000"))
    << info.Stderr.toStdString();
  EXPECT_NE(FvTestRunTool("openssl", {"pkcs12", "-info", "-in", file, "-passin", "pass:falsch", "-nodes"}).ExitCode, 0);

  // Two runs are needed: pkcs12 cuts out the certificate alone as PEM, and x509 then reads it from
  // standard input and prints its fields.
  const TFvToolResult pem =
    FvTestRunTool("openssl", {"pkcs12", "-in", file, "-passin", "pass:geheim-1", "-nokeys", "-clcerts"});
  const TFvToolResult text = FvTestRunTool("openssl", {"x509", "-noout", "-text"}, pem.Stdout);
  ASSERT_EQ(text.ExitCode, 0);
  const QString t = QString::fromUtf8(text.Stdout);
  EXPECT_TRUE(t.contains("Digital Signature, Non Repudiation")) << t.toStdString();
  EXPECT_TRUE(t.contains("E-mail Protection"));
  // An openssl that knows this key usage prints its name, another prints the bare number.
  EXPECT_TRUE(t.contains("1.3.6.1.4.1.311.10.3.12") || t.contains("Microsoft Document Signing"));
  // The prefix and the line break pin both ends, so an empty O or emailAddress entry in the
  // NameOnly case would fail here.
  EXPECT_TRUE(t.contains("Subject: " + QString::fromLatin1(c.Subject) + "\n")) << t.toStdString();
  EXPECT_TRUE(t.contains("sha256WithRSAEncryption"));
  EXPECT_TRUE(t.contains("(2048 bit)"));
  EXPECT_FALSE(t.contains("CA:TRUE"));
}

INSTANTIATE_TEST_SUITE_P(Certs, DigitalId,
  ::testing::Values(TIdCase{"OrganisationAndEmail", "Muster GmbH", "erika@example.org",
                      "O = Muster GmbH, CN = Erika Muster, emailAddress = erika@example.org"},
    TIdCase{"NameOnly", "", "", "CN = Erika Muster"}),
  [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(DigitalIdSign, SignatureOfANewIdValidatesWhenItIsTrusted)
{
  const QString file = QDir(FvTestTempDir()).filePath("id.p12");
  FvCreateDigitalId("Max Muster", "", "max@example.org", file, "pw");
  TpdfPkcs12 id;
  const TpdfSigner signer = FvFileSigner(file, "pw", id);
  ASSERT_NE(signer.Certificate, nullptr);

  TpdfDocument blank;
  blank.InsertPage(0, TpdfRect{0, 0, 595, 842});
  auto doc = TpdfDocument::LoadFromBytes(blank.SaveToBytes());
  TpdfSignOptions o = TpdfSignOptions::Default();
  o.Level = slBB;
  const QByteArray signedPdf = PdfSignDocument(*doc, signer, o);

  // The new certificate serves as its own trust anchor. The options hold just a pointer to the
  // list, so the list has to live until the signatures are verified.
  TpdfCertificateList trusted;
  trusted.Add(signer.Certificate->Clone());
  TpdfVerifyOptions v;
  v.Trusted = &trusted;
  auto read = TpdfDocument::LoadFromBytes(signedPdf);
  const auto infos = PdfVerifySignatures(*read, v);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_TRUE(infos[0].SignatureValid);
  EXPECT_TRUE(infos[0].Trusted);
  EXPECT_EQ(infos[0].Validity, svValid);
  EXPECT_THROW(FvFileSigner(file, "wrong", id), std::exception);
}

} // namespace
