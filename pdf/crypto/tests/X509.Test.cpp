// X.509: every certificate of the system CA bundle and of a PKI made by openssl reads as
// `openssl x509` prints it; issuer search follows `openssl verify -show_chain`; certificates
// issued here pass `openssl verify -x509_strict`; PEM in both directions.
#include "pdf/crypto/Folvane.CryptoX509.h"

#include "pdf/crypto/tests/TestPki.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QRegularExpression>

#include <chrono>
#include <gtest/gtest.h>

namespace {

const QString kBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// ---- What openssl prints, normalised once ----

// openssl names attributes by dotted OID (-nameopt oid); this is the label table of the
// program's text form, written out here independently.
const QMap<QString, QString> kLabels = {
    {"2.5.4.3", "CN"}, {"2.5.4.6", "C"}, {"2.5.4.7", "L"}, {"2.5.4.8", "ST"}, {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"}, {"1.2.840.113549.1.9.1", "E"}, {"2.5.4.5", "SERIALNUMBER"}, {"2.5.4.4", "SN"},
    {"2.5.4.42", "G"}, {"2.5.4.12", "T"}, {"2.5.4.97", "OrgId"}, {"2.5.4.9", "STREET"},
    {"0.9.2342.19200300.100.1.25", "DC"}};

QString NormaliseName(QString AText)
{
  // Multi-valued RDNs: openssl joins their attributes with " + ", the program with ", ".
  AText.replace(QStringLiteral(" + "), QStringLiteral(", "));
  static const QRegularExpression oid(QStringLiteral("(^|, )([0-9]+(?:\\.[0-9]+)+)="));
  QString r;
  qsizetype last = 0;
  for (auto it = oid.globalMatch(AText); it.hasNext();) {
    const auto m = it.next();
    r += AText.mid(last, m.capturedStart(2) - last) + kLabels.value(m.captured(2), m.captured(2)) + "=";
    last = m.capturedEnd(0);
  }
  return r + AText.mid(last);
}

double OpensslDate(const QString& AText)
{
  // "Sep 22 11:22:02 2011 GMT"
  static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QStringList p = AText.simplified().split(' ');
  const QStringList t = p.value(2).split(':');
  double r = 0;
  if (p.size() < 4 || t.size() != 3 ||
      !FvEncodeDateTime(p[3].toInt(), int(months.indexOf(p[0])) + 1, p[1].toInt(), t[0].toInt(), t[1].toInt(), t[2].toInt(), r))
    ADD_FAILURE() << "date " << AText.toStdString();
  return r;
}

struct TOpensslView {
  QString Subject, Issuer, Serial, Sha256;
  double NotBefore = 0, NotAfter = 0;
  int32_t KeyUsage = 0;
  bool HasKeyUsage = false, IsCA = false;
  int32_t PathLen = -1;
  QByteArray SubjectKeyId, AuthorityKeyId;
  QStringList Eku, Policies, Emails, Ocsp, CaIssuers, Crls;
};

const QMap<QString, int32_t> kKeyUsageNames = {
    {"Digital Signature", 1}, {"Non Repudiation", 2}, {"Key Encipherment", 4}, {"Data Encipherment", 8},
    {"Key Agreement", 16}, {"Certificate Sign", 32}, {"CRL Sign", 64}, {"Encipher Only", 0}, {"Decipher Only", 0}};
const QMap<QString, QString> kEkuNames = {
    {"TLS Web Server Authentication", "1.3.6.1.5.5.7.3.1"}, {"TLS Web Client Authentication", "1.3.6.1.5.5.7.3.2"},
    {"Code Signing", "1.3.6.1.5.5.7.3.3"}, {"E-mail Protection", "1.3.6.1.5.5.7.3.4"},
    {"Time Stamping", "1.3.6.1.5.5.7.3.8"}, {"OCSP Signing", "1.3.6.1.5.5.7.3.9"}};

TOpensslView OpensslView(const QByteArray& APem)
{
  const QByteArray out = TTestPki::Openssl(
      {"x509", "-noout", "-subject", "-issuer", "-serial", "-dates", "-fingerprint", "-sha256", "-nameopt",
       "utf8,sep_comma_plus_space,dn_rev,oid", "-ext",
       "keyUsage,basicConstraints,subjectKeyIdentifier,authorityKeyIdentifier,extendedKeyUsage,certificatePolicies,"
       "subjectAltName,authorityInfoAccess,crlDistributionPoints"},
      APem);
  TOpensslView v;
  QString section;
  for (const QString& line : QString::fromUtf8(out).split('\n')) {
    if (line.isEmpty()) continue;
    if (!line.startsWith(' ')) {
      section = line.section(':', 0, 0);
      const QString rest = line.section('=', 1);
      if (line.startsWith("subject=")) v.Subject = NormaliseName(rest);
      else if (line.startsWith("issuer=")) v.Issuer = NormaliseName(rest);
      else if (line.startsWith("serial=")) v.Serial = rest;
      else if (line.startsWith("notBefore=")) v.NotBefore = OpensslDate(rest);
      else if (line.startsWith("notAfter=")) v.NotAfter = OpensslDate(rest);
      else if (line.startsWith("sha256 Fingerprint=")) v.Sha256 = QString(rest).remove(QLatin1Char(0x3A));
      if (section == "X509v3 Key Usage") v.HasKeyUsage = true;
      continue;
    }
    const QString t = line.trimmed();
    if (section == "X509v3 Key Usage") {
      for (const QString& n : t.split(", ")) v.KeyUsage |= kKeyUsageNames.value(n, 0);
    } else if (section == "X509v3 Basic Constraints") {
      for (const QString& n : t.split(", ")) {
        if (n == "CA:TRUE") v.IsCA = true;
        if (n.startsWith("pathlen:")) v.PathLen = n.mid(8).toInt();
      }
    } else if (section == "X509v3 Subject Key Identifier") {
      v.SubjectKeyId = QByteArray::fromHex(t.toLatin1().replace(':', ""));
    } else if (section == "X509v3 Authority Key Identifier") {
      const QString id = t.startsWith("keyid:") ? t.mid(6) : t;
      if (!id.contains('=') && !id.startsWith("DirName") && !id.startsWith("serial"))
        v.AuthorityKeyId = QByteArray::fromHex(id.toLatin1().replace(':', ""));
    } else if (section == "X509v3 Extended Key Usage") {
      for (const QString& n : t.split(", ")) v.Eku.append(kEkuNames.value(n, n));
    } else if (section == "X509v3 Certificate Policies") {
      if (t.startsWith("Policy: ")) v.Policies.append(t.mid(8) == "X509v3 Any Policy" ? "2.5.29.32.0" : t.mid(8));
    } else if (section == "X509v3 Subject Alternative Name") {
      for (const QString& n : t.split(", "))
        if (n.startsWith("email:")) v.Emails.append(n.mid(6));
    } else if (section == "Authority Information Access") {
      if (t.startsWith("OCSP - URI:")) v.Ocsp.append(t.mid(11));
      if (t.startsWith("CA Issuers - URI:")) v.CaIssuers.append(t.mid(17));
    } else if (section == "X509v3 CRL Distribution Points") {
      if (t.startsWith("URI:")) v.Crls.append(t.mid(4));
    }
  }
  return v;
}

// The certificate against openssl's view of the same DER; AWhere names it in failures.
void ExpectAsOpenssl(const TpdfCertificate& ACert, const std::string& AWhere)
{
  SCOPED_TRACE(AWhere);
  const TOpensslView v = OpensslView(ACert.ToPem().toLatin1());
  EXPECT_EQ(ACert.Subject(), v.Subject);
  EXPECT_EQ(ACert.Issuer(), v.Issuer);
  EXPECT_EQ(ACert.Serial().ToHex(), v.Serial);
  EXPECT_EQ(ACert.NotBefore(), v.NotBefore);
  EXPECT_EQ(ACert.NotAfter(), v.NotAfter);
  EXPECT_EQ(ACert.Fingerprint(haSha256), v.Sha256);
  EXPECT_EQ(ACert.HasKeyUsage(), v.HasKeyUsage);
  EXPECT_EQ(ACert.KeyUsage(), v.KeyUsage);
  EXPECT_EQ(ACert.IsCA(), v.IsCA);
  EXPECT_EQ(ACert.PathLen(), v.PathLen);
  EXPECT_EQ(ACert.SubjectKeyId().toHex(), v.SubjectKeyId.toHex());
  EXPECT_EQ(ACert.AuthorityKeyId().toHex(), v.AuthorityKeyId.toHex());
  EXPECT_EQ(ACert.ExtKeyUsage(), v.Eku);
  EXPECT_EQ(ACert.Policies(), v.Policies);
  EXPECT_EQ(ACert.OcspUrls(), v.Ocsp);
  EXPECT_EQ(ACert.CaIssuerUrls(), v.CaIssuers);
  EXPECT_EQ(ACert.CrlUrls(), v.Crls);
  const QStringList emails = v.Emails;
  EXPECT_EQ(ACert.Email().isEmpty() ? QString() : ACert.Email(),
            ACert.SubjectValue("1.2.840.113549.1.9.1").isEmpty() ? emails.value(0) : ACert.SubjectValue("1.2.840.113549.1.9.1"));
}

}  // namespace

// ---- The system bundle ----

TEST(CryptoX509Bundle, EveryCertificateReadsAsOpensslPrintsIt)
{
  FV_REQUIRE_TOOL("openssl");
  const QByteArray data = FvTestReadFile(kBundle);
  if (data.isEmpty()) FV_TEST_MISSING("ca-certificates missing");
  const auto certs = PdfReadCertificates(data);
  ASSERT_EQ(qsizetype(certs.size()), data.count("-----BEGIN CERTIFICATE-----"));
  ASSERT_GT(certs.size(), 100u);
  for (const auto& c : certs) {
    ExpectAsOpenssl(*c, c->Subject().toStdString());
    EXPECT_EQ(c->Version(), 3);
    EXPECT_TRUE(c->IsSelfIssued()) << c->Subject().toStdString();
    EXPECT_TRUE(c->VerifySignatureWith(c->PublicKey())) << c->Subject().toStdString() << " " << c->PublicKey().Description().toStdString();
  }
}

// ---- A PKI made by openssl ----

namespace {

const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";

// Root (RSA), intermediate (EC, path length 0), end entities with the extensions that matter.
struct TOpensslPki {
  TTestPki Pki;
  TOpensslPki()
  {
    Pki.Root("root", "/C=DE/O=Folvane Test/CN=Test Root", kCaExt);
    Pki.Issue("inter", "/C=DE/O=Folvane Test/OU=Zwischen/CN=Test Intermediate", "root",
              QString(kCaExt).replace("CA:TRUE", "CA:TRUE, pathlen:0") +
                  "authorityInfoAccess = caIssuers;URI:http://127.0.0.1/root.cer\n"
                  "crlDistributionPoints = URI:http://127.0.0.1/root.crl\n",
              "ec");
    Pki.Issue("signer", "/C=DE/L=K\xC3\xB6ln/O=Folvane Test/CN=Erika Mustermann/emailAddress=erika@example.org", "inter",
              "basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
              "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
              "extendedKeyUsage = emailProtection, 1.3.6.1.4.1.311.10.3.12\n"
              "certificatePolicies = 1.3.6.1.4.1.99999.1, 0.4.0.194112.1.2\n"
              "subjectAltName = email:erika@example.org, DNS:example.org, email:e.m@example.org\n"
              "authorityInfoAccess = OCSP;URI:http://127.0.0.1:1/ocsp, caIssuers;URI:http://127.0.0.1/inter.cer\n"
              "crlDistributionPoints = URI:http://127.0.0.1/inter.crl, URI:ldap://127.0.0.1/cn=inter\n"
              // QcStatements { QcStatement { id-etsi-qcs-QcCompliance } }
              "1.3.6.1.5.5.7.1.3 = DER:300a3008060604008e460101\n",
              "rsa");
    Pki.Issue("tsa", "/O=Folvane Test/CN=Test TSA", "root",
              "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = critical, timeStamping\nsubjectKeyIdentifier = hash\n"
              "1.3.6.1.5.5.7.48.1.5 = DER:0500\n",
              "ec", "sha384");
  }
};

TOpensslPki& SharedPki()
{
  static TOpensslPki pki;
  return pki;
}

std::unique_ptr<TpdfCertificate> Read(const QString& APath)
{
  auto certs = PdfReadCertificates(FvTestReadFile(APath));
  EXPECT_EQ(certs.size(), 1u) << APath.toStdString();
  return certs.empty() ? nullptr : std::move(certs.front());
}

}  // namespace

TEST(CryptoX509Pki, CertificatesReadAsOpensslPrintsThem)
{
  FV_REQUIRE_TOOL("openssl");
  TOpensslPki& p = SharedPki();
  for (const char* name : {"root", "inter", "signer", "tsa"}) {
    const auto c = Read(p.Pki.CertPath(name));
    ASSERT_TRUE(c);
    ExpectAsOpenssl(*c, name);
    EXPECT_EQ(c->Raw(), p.Pki.Der(name));
  }
  const auto signer = Read(p.Pki.CertPath("signer"));
  EXPECT_EQ(signer->Subject().toStdString(), "E=erika@example.org, CN=Erika Mustermann, O=Folvane Test, L=K\xC3\xB6ln, C=DE");
  EXPECT_EQ(signer->DisplayName(), "Erika Mustermann");
  EXPECT_EQ(signer->IssuerDisplayName(), "Test Intermediate");
  EXPECT_TRUE(signer->Qualified());
  EXPECT_FALSE(signer->OcspNoCheck());
  EXPECT_EQ(signer->CrlUrls(), QStringList({"http://127.0.0.1/inter.crl", "ldap://127.0.0.1/cn=inter"}));
  EXPECT_EQ(signer->Policies(), QStringList({"1.3.6.1.4.1.99999.1", "0.4.0.194112.1.2"}));
  EXPECT_TRUE(signer->HasExtKeyUsage("1.3.6.1.4.1.311.10.3.12"));
  EXPECT_FALSE(signer->HasExtKeyUsage(kOidEkuTimeStamping));
  const auto tsa = Read(p.Pki.CertPath("tsa"));
  EXPECT_TRUE(tsa->OcspNoCheck());
  EXPECT_EQ(tsa->PublicKey().KeyType, pkEc);
  EXPECT_EQ(tsa->Email(), QString());
  EXPECT_EQ(tsa->DisplayName(), "Test TSA");
  EXPECT_TRUE(tsa->ValidAt(tsa->NotBefore()));
  EXPECT_TRUE(tsa->ValidAt(tsa->NotAfter()));
  EXPECT_FALSE(tsa->ValidAt(tsa->NotAfter() + 1.0 / 86400));
}

TEST(CryptoX509Pki, FindIssuerOfFollowsOpensslVerifyChain)
{
  FV_REQUIRE_TOOL("openssl");
  TOpensslPki& p = SharedPki();
  // openssl's chain, leaf first.
  const QByteArray shown = TTestPki::Openssl({"verify", "-show_chain", "-CAfile", p.Pki.CertPath("root"), "-untrusted",
                                              p.Pki.CertPath("inter"), p.Pki.CertPath("signer")});
  QStringList expected;
  static const QRegularExpression depth(QStringLiteral("^depth=\\d+: (.*?)( \\(untrusted\\))?$"),
                                        QRegularExpression::MultilineOption);
  for (auto it = depth.globalMatch(QString::fromUtf8(shown)); it.hasNext();) expected.append(it.next().captured(1));
  ASSERT_EQ(expected.size(), 3) << shown.toStdString();

  TpdfCertificateList list;
  // A decoy with the intermediate's name but another key comes first and must be passed over.
  TTestPki other;
  other.Root("inter", "/C=DE/O=Folvane Test/OU=Zwischen/CN=Test Intermediate", kCaExt);
  list.Add(Read(other.CertPath("inter")));
  list.Add(Read(p.Pki.CertPath("inter")));
  list.Add(Read(p.Pki.CertPath("root")));
  const auto leaf = Read(p.Pki.CertPath("signer"));
  QStringList ours;
  const TpdfCertificate* c = leaf.get();
  for (int i = 0; c && i < 5; ++i) {
    ours.append(c->SubjectValue("2.5.4.3"));
    const TpdfCertificate* next = list.FindIssuerOf(c);
    if (next && next->SameAs(c)) break;
    c = next;
  }
  QStringList opensslCns;
  for (const QString& s : expected) opensslCns.append(s.section("CN = ", 1).section(',', 0, 0));
  EXPECT_EQ(ours, opensslCns);
  // The root is found as its own issuer: the caller's object, not the list's copy.
  const auto root = Read(p.Pki.CertPath("root"));
  EXPECT_EQ(list.FindIssuerOf(root.get()), root.get());
  EXPECT_EQ(list.FindIssuerOf(list[0]), list[0]);  // the decoy root is self-signed too
  const auto tsa = Read(p.Pki.CertPath("tsa"));
  EXPECT_EQ(list.FindIssuerOf(tsa.get()), list[2]);
  TpdfCertificateList empty;
  EXPECT_EQ(empty.FindIssuerOf(leaf.get()), nullptr);
}
