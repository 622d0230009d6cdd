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

// The place where Debian and its relatives keep the joined root certificates; elsewhere the bundle
// test reports its data as missing.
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
  // The OID must stand at the start or after a separator and be followed by an equals sign, so
  // dotted numbers inside a value are normally left alone.
  static const QRegularExpression oid(QStringLiteral("(^|, )([0-9]+(?:\\.[0-9]+)+)="));
  QString r;
  qsizetype last = 0;
  // Copies the text between matches unchanged. Starting from group 2 keeps the separator in front
  // of the OID, and moving on to the match's end drops the old equals sign, which is written anew.
  for (auto it = oid.globalMatch(AText); it.hasNext();) {
    const auto m = it.next();
    r += AText.mid(last, m.capturedStart(2) - last) + kLabels.value(m.captured(2), m.captured(2)) + "=";
    last = m.capturedEnd(0);
  }
  return r + AText.mid(last);
}

// Converts openssl's printed date to the program's day number. A text that can't be read fails the
// test, but the caller still gets a number and goes on.
double OpensslDate(const QString& AText)
{
  // "Sep 22 11:22:02 2011 GMT"
  static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // openssl pads one-digit days with a second space; simplified folds it, so the year stays at
  // index 3.
  const QStringList p = AText.simplified().split(' ');
  const QStringList t = p.value(2).split(':');
  double r = 0;
  // The size checks come first because the indexing after them needs four parts and three time
  // fields. "Sep" has index 8 and gives month 9; an unknown month gives 0.
  if (p.size() < 4 || t.size() != 3 ||
      !FvEncodeDateTime(p[3].toInt(), int(months.indexOf(p[0])) + 1, p[1].toInt(), t[0].toInt(), t[1].toInt(), t[2].toInt(), r))
    ADD_FAILURE() << "date " << AText.toStdString();
  return r;
}

// The values expected from a certificate, as read from openssl's text. The initial values stand
// for an absent extension: path length -1 means no limit was printed, and HasKeyUsage tells an
// absent key usage from one whose known bits add up to 0.
struct TOpensslView {
  QString Subject, Issuer, Serial, Sha256;
  double NotBefore = 0, NotAfter = 0;
  int32_t KeyUsage = 0;
  bool HasKeyUsage = false, IsCA = false;
  int32_t PathLen = -1;
  QByteArray SubjectKeyId, AuthorityKeyId;
  QStringList Eku, Policies, Emails, Ocsp, CaIssuers, Crls;
};

// The values are the bits of the program's key usage mask, so "Digital Signature, Non Repudiation"
// adds up to 3. The two names mapped to 0 add nothing to the expected mask.
const QMap<QString, int32_t> kKeyUsageNames = {
    {"Digital Signature", 1}, {"Non Repudiation", 2}, {"Key Encipherment", 4}, {"Data Encipherment", 8},
    {"Key Agreement", 16}, {"Certificate Sign", 32}, {"CRL Sign", 64}, {"Encipher Only", 0}, {"Decipher Only", 0}};
// openssl prints known purposes by name while the program lists OIDs. A purpose outside this table
// is passed through as printed, which suits the ones openssl shows as dotted OIDs.
const QMap<QString, QString> kEkuNames = {
    {"TLS Web Server Authentication", "1.3.6.1.5.5.7.3.1"}, {"TLS Web Client Authentication", "1.3.6.1.5.5.7.3.2"},
    {"Code Signing", "1.3.6.1.5.5.7.3.3"}, {"E-mail Protection", "1.3.6.1.5.5.7.3.4"},
    {"Time Stamping", "1.3.6.1.5.5.7.3.8"}, {"OCSP Signing", "1.3.6.1.5.5.7.3.9"}};

// Reads the output line by line as a small state machine. A line without indent is either a field
// such as "serial=" or the heading of an extension; indented lines belong to the heading seen
// last.
TOpensslView OpensslView(const QByteArray& APem)
{
  // The name options ask for reversed order and dotted OIDs, which NormaliseName relies on.
  // Extensions not named in the list are not printed, so a new field in the view needs its
  // extension added here.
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
      // Cutting at the first colon also drops the word "critical" that may follow the heading.
      section = line.section(':', 0, 0);
      const QString rest = line.section('=', 1);
      if (line.startsWith("subject=")) v.Subject = NormaliseName(rest);
      else if (line.startsWith("issuer=")) v.Issuer = NormaliseName(rest);
      else if (line.startsWith("serial=")) v.Serial = rest;
      else if (line.startsWith("notBefore=")) v.NotBefore = OpensslDate(rest);
      else if (line.startsWith("notAfter=")) v.NotAfter = OpensslDate(rest);
      else if (line.startsWith("sha256 Fingerprint=")) v.Sha256 = QString(rest).remove(QLatin1Char(0x3A));
      // Set from the heading itself, so an extension whose names map to 0 still counts as present.
      if (section == "X509v3 Key Usage") v.HasKeyUsage = true;
      continue;
    }
    const QString t = line.trimmed();
    if (section == "X509v3 Key Usage") {
      for (const QString& n : t.split(", ")) v.KeyUsage |= kKeyUsageNames.value(n, 0);
    } else if (section == "X509v3 Basic Constraints") {
      // "CA:TRUE, pathlen:0" sets IsCA and a path length of 0, which differs from the -1 kept when
      // no limit is printed.
      for (const QString& n : t.split(", ")) {
        if (n == "CA:TRUE") v.IsCA = true;
        if (n.startsWith("pathlen:")) v.PathLen = n.mid(8).toInt();
      }
    } else if (section == "X509v3 Subject Key Identifier") {
      v.SubjectKeyId = QByteArray::fromHex(t.toLatin1().replace(':', ""));
    } else if (section == "X509v3 Authority Key Identifier") {
      // The identifier is accepted with or without its "keyid:" prefix. Lines giving the issuer's
      // name or serial instead must not be read as hex.
      const QString id = t.startsWith("keyid:") ? t.mid(6) : t;
      if (!id.contains('=') && !id.startsWith("DirName") && !id.startsWith("serial"))
        v.AuthorityKeyId = QByteArray::fromHex(id.toLatin1().replace(':', ""));
    } else if (section == "X509v3 Extended Key Usage") {
      for (const QString& n : t.split(", ")) v.Eku.append(kEkuNames.value(n, n));
    } else if (section == "X509v3 Certificate Policies") {
      // openssl prints a name instead of the OID for the any-policy value, so it is turned back.
      // Qualifier lines below a policy lack the prefix and are skipped.
      if (t.startsWith("Policy: ")) v.Policies.append(t.mid(8) == "X509v3 Any Policy" ? "2.5.29.32.0" : t.mid(8));
    } else if (section == "X509v3 Subject Alternative Name") {
      // DNS names and other kinds of entry are dropped, because the comparison needs just the mail
      // addresses.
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
  // Adds the certificate's name to the failures below, which would otherwise look alike for a
  // whole bundle.
  SCOPED_TRACE(AWhere);
  // openssl is given the program's own PEM, so a mistake in ToPem would show here as well.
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
  // An address in the subject takes precedence over the alternative names; without one, the first
  // alternative address is expected. Asking for entry 0 of an empty list gives an empty text, so a
  // certificate with no address works too.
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
  // Comparing with the number of begin lines reveals certificates that the reader passed over
  // silently.
  ASSERT_EQ(qsizetype(certs.size()), data.count("-----BEGIN CERTIFICATE-----"));
  // Guards against a nearly empty bundle, with which the loop would prove little.
  ASSERT_GT(certs.size(), 100u);
  for (const auto& c : certs) {
    ExpectAsOpenssl(*c, c->Subject().toStdString());
    EXPECT_EQ(c->Version(), 3);
    // The bundle holds root certificates, so issuer and subject agree and the certificate's own
    // key must verify its signature. This runs the verifier over the key types and hashes found in
    // real roots.
    EXPECT_TRUE(c->IsSelfIssued()) << c->Subject().toStdString();
    EXPECT_TRUE(c->VerifySignatureWith(c->PublicKey())) << c->Subject().toStdString() << " " << c->PublicKey().Description().toStdString();
  }
}

// ---- A PKI made by openssl ----

namespace {

// Every line ends with a line break so that further extension lines can be appended, as the
// intermediate does.
const char* const kCaExt = "basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";

// Root (RSA), intermediate (EC, path length 0), end entities with the extensions that matter.
struct TOpensslPki {
  TTestPki Pki;
  // The order matters: an issuer must exist before its name is used, so the root comes first and
  // the intermediate precedes the signer.
  TOpensslPki()
  {
    Pki.Root("root", "/C=DE/O=Folvane Test/CN=Test Root", kCaExt);
    // The path length of 0 lets this CA issue end entities but no further CA. It is put in by
    // replacing the text "CA:TRUE", so that spelling in kCaExt has to stay.
    Pki.Issue("inter", "/C=DE/O=Folvane Test/OU=Zwischen/CN=Test Intermediate", "root",
              QString(kCaExt).replace("CA:TRUE", "CA:TRUE, pathlen:0") +
                  "authorityInfoAccess = caIssuers;URI:http://127.0.0.1/root.cer\n"
                  "crlDistributionPoints = URI:http://127.0.0.1/root.crl\n",
              "ec");
    // Holds at least two values where the reader returns a list, for example two policies and two
    // CRL addresses, and puts a DNS name between the two mail addresses. A reader that stops at
    // the first value or mixes up the kinds would be noticed.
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
    // Issued directly by the root with SHA-384, and without a mail address or CRL address, so it
    // covers the empty results. The last extension is the OCSP no-check marker, whose value is a
    // DER NULL.
    Pki.Issue("tsa", "/O=Folvane Test/CN=Test TSA", "root",
              "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
              "extendedKeyUsage = critical, timeStamping\nsubjectKeyIdentifier = hash\n"
              "1.3.6.1.5.5.7.48.1.5 = DER:0500\n",
              "ec", "sha384");
  }
};

// Built on first use and then shared, because making the keys is slow. The constructor runs
// openssl, so tests must call FV_REQUIRE_TOOL before this, and they must not alter the files.
TOpensslPki& SharedPki()
{
  static TOpensslPki pki;
  return pki;
}

// Reads a file that should hold exactly one certificate. An empty result gives null, so callers
// should check before use; with more than one the failure is recorded and the first is returned.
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
    // Beyond the single fields, the kept bytes must equal openssl's own DER, since signatures and
    // fingerprints are computed over exact bytes.
    EXPECT_EQ(c->Raw(), p.Pki.Der(name));
  }
  const auto signer = Read(p.Pki.CertPath("signer"));
  // The text form runs opposite to the encoded order: the country was given first and comes last
  // here.
  EXPECT_EQ(signer->Subject().toStdString(), "E=erika@example.org, CN=Erika Mustermann, O=Folvane Test, L=K\xC3\xB6ln, C=DE");
  EXPECT_EQ(signer->DisplayName(), "Erika Mustermann");
  EXPECT_EQ(signer->IssuerDisplayName(), "Test Intermediate");
  // The qualified mark comes from the QcCompliance statement in the signer's extension lines.
  EXPECT_TRUE(signer->Qualified());
  EXPECT_FALSE(signer->OcspNoCheck());
  EXPECT_EQ(signer->CrlUrls(), QStringList({"http://127.0.0.1/inter.crl", "ldap://127.0.0.1/cn=inter"}));
  EXPECT_EQ(signer->Policies(), QStringList({"1.3.6.1.4.1.99999.1", "0.4.0.194112.1.2"}));
  // A purpose without an entry in kEkuNames must still be found by its OID.
  EXPECT_TRUE(signer->HasExtKeyUsage("1.3.6.1.4.1.311.10.3.12"));
  EXPECT_FALSE(signer->HasExtKeyUsage(kOidEkuTimeStamping));
  const auto tsa = Read(p.Pki.CertPath("tsa"));
  EXPECT_TRUE(tsa->OcspNoCheck());
  EXPECT_EQ(tsa->PublicKey().KeyType, pkEc);
  EXPECT_EQ(tsa->Email(), QString());
  EXPECT_EQ(tsa->DisplayName(), "Test TSA");
  // Both ends of the validity period are included. Times count in days, so 1.0 / 86400 is one
  // second, and one second past the end is already outside.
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
  // The name is matched lazily so that the optional "(untrusted)" stays out of group 1. The
  // multiline option lets the anchors work on each depth line instead of the whole output.
  static const QRegularExpression depth(QStringLiteral("^depth=\\d+: (.*?)( \\(untrusted\\))?$"),
                                        QRegularExpression::MultilineOption);
  for (auto it = depth.globalMatch(QString::fromUtf8(shown)); it.hasNext();) expected.append(it.next().captured(1));
  ASSERT_EQ(expected.size(), 3) << shown.toStdString();

  TpdfCertificateList list;
  // A decoy with the intermediate's name but another key comes first and must be passed over.
  TTestPki other;
  // Lives in a PKI of its own, so its files do not overwrite the real intermediate's. Being first
  // in the list, it would be returned by a search that compares names alone.
  other.Root("inter", "/C=DE/O=Folvane Test/OU=Zwischen/CN=Test Intermediate", kCaExt);
  list.Add(Read(other.CertPath("inter")));
  list.Add(Read(p.Pki.CertPath("inter")));
  list.Add(Read(p.Pki.CertPath("root")));
  const auto leaf = Read(p.Pki.CertPath("signer"));
  QStringList ours;
  const TpdfCertificate* c = leaf.get();
  // Walks from the leaf upwards. The root's issuer is the root itself, which ends the loop through
  // SameAs; the limit of 5 exceeds the three expected steps and stops a wrong result from looping
  // forever.
  for (int i = 0; c && i < 5; ++i) {
    ours.append(c->SubjectValue("2.5.4.3"));
    const TpdfCertificate* next = list.FindIssuerOf(c);
    if (next && next->SameAs(c)) break;
    c = next;
  }
  QStringList opensslCns;
  // Takes the text after "CN = " up to the next comma, because the signer's subject goes on with a
  // mail address after its common name.
  for (const QString& s : expected) opensslCns.append(s.section("CN = ", 1).section(',', 0, 0));
  EXPECT_EQ(ours, opensslCns);
  // The root is found as its own issuer: the caller's object, not the list's copy.
  const auto root = Read(p.Pki.CertPath("root"));
  EXPECT_EQ(list.FindIssuerOf(root.get()), root.get());
  EXPECT_EQ(list.FindIssuerOf(list[0]), list[0]);  // the decoy root is self-signed too
  const auto tsa = Read(p.Pki.CertPath("tsa"));
  // Index 2 is the root, added after the decoy and the intermediate.
  EXPECT_EQ(list.FindIssuerOf(tsa.get()), list[2]);
  // With no candidates, a leaf that did not sign itself has no issuer, so the answer is null.
  TpdfCertificateList empty;
  EXPECT_EQ(empty.FindIssuerOf(leaf.get()), nullptr);
}

// ---- Issuing ----

namespace {

// Makes a new key through openssl and loads it, which also shows that the program reads keys it
// did not write. The PEM file stays in the PKI's folder under AName.
TpdfPrivateKey OpensslKey(TTestPki& APki, const QString& AName, const QString& AKind)
{
  return TpdfPrivateKey::FromDer(TTestPki::Openssl({"pkey", "-in", APki.NewKey(AName, AKind), "-outform", "DER"}));
}

// (OID, critical, value hex) of every extension, in encoded order.
QStringList ExtensionsOf(const TpdfCertificate& ACert)
{
  // The extensions sit under context tag 3 of the signed part. A certificate without that element
  // gives an empty list.
  QStringList r;
  const TpdfDer tbs = TpdfDer::Parse(ACert.TbsRaw(), 0);
  for (const TpdfDer& c : tbs.Children())
    if (c.IsContext(3))
      for (const TpdfDer& e : c.Inner().Children()) {
        // The critical flag is left out of the encoding when false, so an extension has two or
        // three children. The value is therefore taken from the last child rather than from a
        // fixed position.
        const bool critical = e.Count() == 3 && e.Child(1).AsBool();
        r.append(e.Child(0).AsOid() + (critical ? " critical " : " ") + QString::fromLatin1(e.Child(e.Count() - 1).Content().toHex()));
      }
  return r;
}

// Computes the key identifier separately from the issuing code: SHA-1 over the content of the
// public key's bit string, without the algorithm in front of it. Hashing the whole key structure
// would give another value.
QString KeyIdHex(const QByteArray& ASpki)
{
  return QString::fromLatin1(PdfHash(haSha1, TpdfDer::Parse(ASpki, 0).Child(1).AsBits()).toHex());
}

// The ending ".issued.pem" keeps this file apart from the one CertPath names for the same AName.
// The returned path is meant for openssl's command line.
QString Write(TTestPki& APki, const QString& AName, const TpdfCertificate& ACert)
{
  const QString path = APki.Dir + "/" + AName + ".issued.pem";
  FvTestWriteFile(path, ACert.ToPem().toLatin1());
  return path;
}

}  // namespace

TEST(CryptoX509Issue, IssuedHierarchyPassesOpensslStrictVerify)
{
  FV_REQUIRE_TOOL("openssl");
  TTestPki pki;
  const TpdfPrivateKey idKey = OpensslKey(pki, "id", "rsa");
  const TpdfPrivateKey caKey = OpensslKey(pki, "ca", "ec");
  const TpdfPrivateKey eeKey = OpensslKey(pki, "ee", "rsa");
  const TpdfPrivateKey tsaKey = OpensslKey(pki, "tsa", "ec");

  // A self-signed digital ID from the default request.
  TpdfCertRequest req = TpdfCertRequest::Create(QStringLiteral("Erika Mustermann"));
  req.Organization = QString::fromUtf8("Müller & Söhne");
  req.Country = "DE";
  // A null issuer makes the certificate self-issued, so the signing key has to be the partner of
  // the public key passed in.
  const auto id = PdfIssueCertificate(req, idKey.Pub, nullptr, idKey);
  EXPECT_EQ(id->Version(), 3);
  // A first byte from 0x10 to 0x7F keeps the serial at its full 16 bytes: there are no leading
  // zeros to lose, and the top bit is clear, so DER needs no extra zero byte.
  EXPECT_EQ(id->Serial().ByteLength(), 16);
  EXPECT_GE(uint8_t(id->Serial().ToBytes()[0]), 0x10);
  EXPECT_LE(uint8_t(id->Serial().ToBytes()[0]), 0x7F);
  EXPECT_EQ(id->IssuerRaw(), id->SubjectRaw());
  EXPECT_EQ(id->SignatureAlgorithm().Raw(), PdfSignatureAlgorithmId(pkRsa, haSha256));
  // Both identifiers name the same key because the certificate is its own issuer.
  EXPECT_EQ(id->SubjectKeyId(), id->AuthorityKeyId());
  EXPECT_EQ(id->KeyUsage(), kKuDigitalSignature | kKuNonRepudiation);
  EXPECT_EQ(id->PathLen(), -1);
  EXPECT_EQ(id->Subject(), QString::fromUtf8("CN=Erika Mustermann, O=Müller & Söhne, C=DE"));
  const QString ski = KeyIdHex(idKey.Pub.Spki());
  // Pins the exact bytes and order. The basic constraints are an empty sequence, since DER leaves
  // out the default CA:FALSE. In the key usage, c0 holds the two leading bits, digital signature
  // and non repudiation, with six unused bits after them.
  EXPECT_EQ(ExtensionsOf(*id), QStringList({"2.5.29.19 critical 3000", "2.5.29.15 critical 030206c0",
                                            "2.5.29.14 0414" + ski, "2.5.29.35 30168014" + ski}));
  TpdfCertificateList none;
  EXPECT_EQ(none.FindIssuerOf(id.get()), id.get());
  const double span = id->NotAfter() - id->NotBefore();
  // The default validity is five years. Leap days make its length vary, so a range is checked:
  // 1825 to 1830 days.
  EXPECT_GE(span, 5 * 365.0);
  EXPECT_LE(span, 5 * 366.0);

  TpdfCertRequest caReq = TpdfCertRequest::Create(QStringLiteral("Folvane Test CA"));
  // Setting IsCA must also change the default key usage: the byte 86 below stands for digital
  // signature, certificate sign and CRL sign, which are 1, 32 and 64 in the program's mask.
  caReq.IsCA = true;
  caReq.Hash = haSha384;
  const auto ca = PdfIssueCertificate(caReq, caKey.Pub, nullptr, caKey);
  EXPECT_EQ(ca->SignatureAlgorithm().Raw(), PdfSignatureAlgorithmId(pkEc, haSha384));
  const QString caSki = KeyIdHex(caKey.Pub.Spki());
  EXPECT_EQ(ExtensionsOf(*ca), QStringList({"2.5.29.19 critical 30030101ff", "2.5.29.15 critical 03020186",
                                            "2.5.29.14 0414" + caSki, "2.5.29.35 30168014" + caSki}));

  TpdfCertRequest eeReq = TpdfCertRequest::Create(QStringLiteral("Max Mustermann"));
  eeReq.Email = "max@example.org";
  eeReq.OcspUrl = "http://127.0.0.1/ocsp";
  eeReq.CaIssuerUrl = "http://127.0.0.1/ca.cer";
  eeReq.CrlUrl = "http://127.0.0.1/ca.crl";
  // The mail purpose comes before time stamping on purpose: this list yields a non-critical
  // extension, whereas time stamping alone yields a critical one further down.
  eeReq.ExtKeyUsage = {"1.3.6.1.5.5.7.3.4", kOidEkuTimeStamping};
  eeReq.KeyUsage = kKuDigitalSignature | kKuKeyEncipherment;
  // The top bit of 0x80 is set, so DER puts a zero byte in front to keep the number positive. The
  // encoded integer is then 02 02 00 80, while ToHex still gives "80".
  eeReq.Serial = TpdfBig::FromHex("80");
  const auto ee = PdfIssueCertificate(eeReq, eeKey.Pub, ca.get(), caKey);
  EXPECT_EQ(ee->Serial().ToHex(), "80");
  EXPECT_TRUE(ee->TbsRaw().contains(QByteArray::fromHex("02020080")));
  EXPECT_EQ(ee->AuthorityKeyId(), ca->SubjectKeyId());
  EXPECT_EQ(ee->Email(), "max@example.org");
  EXPECT_EQ(ee->OcspUrls(), QStringList{eeReq.OcspUrl});
  EXPECT_EQ(ee->CaIssuerUrls(), QStringList{eeReq.CaIssuerUrl});
  EXPECT_EQ(ee->CrlUrls(), QStringList{eeReq.CrlUrl});
  EXPECT_EQ(ee->ExtKeyUsage(), eeReq.ExtKeyUsage);
  EXPECT_TRUE(ee->IsIssuedBy(*ca));
  const QStringList eeExts = ExtensionsOf(*ee);
  // The four extensions every issued certificate here carries, followed by key purposes,
  // alternative name, authority information and CRL address, one for each optional field filled
  // in.
  ASSERT_EQ(eeExts.size(), 8);
  // Digital signature and key encipherment are the first and third bits, 80 and 20 in hex,
  // together a0. The lowest used bit leaves five unused ones, hence the 05.
  EXPECT_EQ(eeExts[1], "2.5.29.15 critical 030205a0");
  EXPECT_TRUE(eeExts[4].startsWith("2.5.29.37 30")) << eeExts[4].toStdString();  // not critical: e-mail first
  EXPECT_TRUE(eeExts[5].startsWith("2.5.29.17 ")) << eeExts[5].toStdString();
  EXPECT_TRUE(eeExts[6].startsWith("1.3.6.1.5.5.7.1.1 ")) << eeExts[6].toStdString();
  EXPECT_EQ(eeExts[7], "2.5.29.31 " + QString::fromLatin1(DerSequence({DerSequence({DerExplicit(0, DerExplicit(0, DerTlv(0x86, "http://127.0.0.1/ca.crl")))})}).toHex()));

  TpdfCertRequest tsaReq = TpdfCertRequest::Create(QStringLiteral("Folvane Test TSA"));
  tsaReq.ExtKeyUsage = {kOidEkuTimeStamping};
  tsaReq.OcspUrl = "http://127.0.0.1/ocsp";
  const auto tsa = PdfIssueCertificate(tsaReq, tsaKey.Pub, ca.get(), caKey);
  const QStringList tsaExts = ExtensionsOf(*tsa);
  // The four common extensions plus the key purpose and the authority information; no mail or CRL
  // address was given, so those two are absent.
  ASSERT_EQ(tsaExts.size(), 6);
  EXPECT_EQ(tsaExts[4], "2.5.29.37 critical 300a06082b06010505070308");
  // The authority information holds an OCSP address alone, which must not turn up as a CA issuer
  // address.
  EXPECT_EQ(tsa->CaIssuerUrls(), QStringList());

  // openssl reads what we wrote as we do, and accepts the chains under its strict rules.
  for (const auto* c : {id.get(), ca.get(), ee.get(), tsa.get()}) ExpectAsOpenssl(*c, c->Subject().toStdString());
  const QString idPath = Write(pki, "id", *id), caPath = Write(pki, "ca", *ca);
  const QString eePath = Write(pki, "ee", *ee), tsaPath = Write(pki, "tsa", *tsa);
  // The output is not needed: Openssl itself fails the test when verification ends with an error
  // code. The self-signed ID serves as its own trusted root.
  TTestPki::Openssl({"verify", "-x509_strict", "-CAfile", idPath, idPath});
  TTestPki::Openssl({"verify", "-x509_strict", "-CAfile", caPath, eePath, tsaPath});
  // openssl accepts this purpose when time stamping is the sole extended key usage and is marked
  // critical, which is why that certificate is issued so.
  TTestPki::Openssl({"verify", "-x509_strict", "-purpose", "timestampsign", "-CAfile", caPath, tsaPath});
}

TEST(CryptoX509Issue, TimesSerialsAndFailures)
{
  // The private number is a hash of a fixed text, 32 bytes as P-256 needs, so the test has the
  // same key in each run and works without openssl.
  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(DerSequence(
      {DerInt64(1), DerOctetString(PdfHash(haSha256, "issue test key")), DerExplicit(0, DerOid(PdfCurveOid(ecP256)))}));
  TpdfCertRequest req = TpdfCertRequest::Create(QString());
  // The two times lie one second apart on either side of the point where X.509 changes its time
  // format: up to 2049 the year has two digits, from 2050 on it has four.
  ASSERT_TRUE(FvEncodeDateTime(2049, 12, 31, 23, 59, 59, req.NotBefore));
  ASSERT_TRUE(FvEncodeDateTime(2050, 1, 1, 0, 0, 0, req.NotAfter));
  const auto c = PdfIssueCertificate(req, key.Pub, nullptr, key);
  // Tag and length come first, 13 characters for the short form and 15 for the long one. The
  // literals are split because the digits that follow would otherwise be read as part of the hex
  // escape.
  EXPECT_TRUE(c->TbsRaw().contains(QByteArray("\x17\x0d" "491231235959Z")));
  EXPECT_TRUE(c->TbsRaw().contains(QByteArray("\x18\x0f" "20500101000000Z")));
  EXPECT_EQ(c->NotAfter(), req.NotAfter);
  // An empty common name leaves an empty sequence as the subject, not an attribute with an empty
  // value.
  EXPECT_TRUE(c->SubjectRaw() == QByteArray::fromHex("3000"));
  EXPECT_TRUE(c->VerifySignatureWith(key.Pub));
  // A default key must answer false here rather than raise.
  EXPECT_FALSE(c->VerifySignatureWith(TpdfPublicKey()));

  EXPECT_THROW(PdfIssueCertificate(req, key.Pub, nullptr, TpdfPrivateKey()), EpdfCrypto);
  // A malformed OID has to stop the issuing with an exception, so no certificate with a damaged
  // extension comes out.
  req.ExtKeyUsage = {"1.x"};
  EXPECT_THROW(PdfIssueCertificate(req, key.Pub, nullptr, key), EpdfAsn1);
  // The mask runs opposite to the DER bit string, whose first bit is the highest. The value 64 is
  // bit 6 and becomes 02 with one unused bit; 127 fills seven bits and becomes fe; 0 gives a zero
  // byte with seven unused bits.
  EXPECT_EQ(PdfKeyUsageBits(0), QByteArray::fromHex("03020700"));
  EXPECT_EQ(PdfKeyUsageBits(64), QByteArray::fromHex("03020102"));
  EXPECT_EQ(PdfKeyUsageBits(127), QByteArray::fromHex("030201fe"));
}

// ---- PEM and reading certificate files ----

namespace {

// A small certificate made here (no openssl needed): version 1 when AV1, with a multi-valued
// RDN and an attribute type outside the label table.
QByteArray SmallCertificate(bool AV1, const QByteArray& ASignatureTail = {})
{
  // A fixed key from hashed text, so the certificate can be made on a machine without openssl.
  const TpdfPrivateKey key = TpdfPrivateKey::FromDer(DerSequence(
      {DerInt64(1), DerOctetString(PdfHash(haSha256, "pem test key")), DerExplicit(0, DerOid(PdfCurveOid(ecP256)))}));
  const QByteArray atv1 = DerSequence({DerOid("2.5.4.3"), DerUtf8String("Eins")});
  const QByteArray atv2 = DerSequence({DerOid("2.5.4.15"), DerUtf8String("Zwei")});
  const QByteArray name = DerSequence({DerSet({DerSequence({DerOid("2.5.4.6"), DerPrintableString("DE")})}), DerSet({atv1, atv2})});
  const QByteArray alg = PdfSignatureAlgorithmId(pkEc, haSha256);
  double from = 0, to = 0;
  FvEncodeDateTime(2024, 1, 1, 0, 0, 0, from);
  FvEncodeDateTime(2034, 1, 1, 0, 0, 0, to);
  QList<QByteArray> tbsItems;
  // The encoded number is one less than the version: 2 means version 3. Version 1 is the default
  // and must be left out.
  if (!AV1) tbsItems.append(DerExplicit(0, DerInt64(2)));
  // The same name is used for issuer and subject, and the certificate is signed with its own key,
  // so it is self-signed. It has no extensions in either version.
  tbsItems << DerInt64(7) << alg << name << DerSequence({DerTime(from), DerTime(to)}) << name << key.Pub.Spki();
  const QByteArray tbs = DerSequence(tbsItems);
  // The tail is added after signing: the signed part stays the same while the signature no longer
  // fits it.
  return DerSequence({tbs, alg, DerBitString(PdfSignDigest(key, haSha256, PdfHash(haSha256, tbs)) + ASignatureTail)});
}

}  // namespace

TEST(CryptoX509Pem, EncodeLinesAndLineEnds)
{
  const QString pem48 = PdfPemEncode(QByteArray(48, 'x'), "CERTIFICATE");
  // 48 bytes make exactly 64 base64 characters. Begin line, one full line, end line and the empty
  // piece after the last CRLF are four parts, so no blank line may follow a full one.
  EXPECT_EQ(pem48.split("\r\n").size(), 4);
  EXPECT_EQ(pem48.split("\r\n")[1].size(), 64);
  const QStringList lines49 = PdfPemEncode(QByteArray(49, 'x'), "X").split("\r\n");
  // One byte more gives 68 characters, split into 64 and 4.
  ASSERT_EQ(lines49.size(), 5);
  EXPECT_EQ(lines49[1].size(), 64);
  EXPECT_EQ(lines49[2].size(), 4);
  EXPECT_EQ(lines49[4], "");
  EXPECT_EQ(PdfPemEncode({}, "X"), "-----BEGIN X-----\r\n-----END X-----\r\n");

  const QByteArray der = SmallCertificate(false);
  const QString crlf = PdfPemEncode(der, "CERTIFICATE");
  QString lf = crlf;
  lf.replace("\r\n", "\n");
  QString indented = lf;
  // Indents the lines that start with a base64 character. The end line starts with a hyphen and
  // stays at the margin.
  indented.replace(QRegularExpression("\n([A-Za-z0-9+/=])"), "\n    \\1");
  for (const QString& text : {crlf, lf, indented}) {
    const QList<QByteArray> blocks = PdfPemDecode(text, "CERTIFICATE");
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0], der);
  }
}

TEST(CryptoX509Pem, ReadingOrderAndBrokenBlocks)
{
  const QByteArray plain = SmallCertificate(false), v1 = SmallCertificate(true);
  // Extra bytes after the certificate imitate the trust data of this block type; the reader has to
  // cut them off, so Raw must equal v1 again.
  const QByteArray trusted = PdfPemEncode(v1 + QByteArray::fromHex("300a0c0874727573742d6d65"), "TRUSTED CERTIFICATE").toLatin1();
  const QByteArray key = PdfPemEncode("no key", "PRIVATE KEY").toLatin1();
  auto certs = PdfReadCertificates("Bundle\n" + trusted + key + PdfPemEncode(plain, "CERTIFICATE").toLatin1());
  ASSERT_EQ(certs.size(), 2u);
  // The result does not follow the input: ordinary blocks come before trusted ones although the
  // trusted block was first, and the private key block is ignored.
  EXPECT_EQ(certs[0]->Raw(), plain);
  EXPECT_EQ(certs[1]->Raw(), v1);
  // A begin line without its end line ends the reading.
  certs = PdfReadCertificates(PdfPemEncode(plain, "CERTIFICATE").toLatin1() + "-----BEGIN CERTIFICATE-----\nMIIB\n");
  EXPECT_EQ(certs.size(), 1u);
  // DER is never looked at as text, and bytes after the certificate are not kept.
  certs = PdfReadCertificates(plain + PdfPemEncode(v1, "CERTIFICATE").toLatin1());
  ASSERT_EQ(certs.size(), 1u);
  EXPECT_EQ(certs[0]->Raw(), plain);
  EXPECT_TRUE(PdfReadCertificates("no certificates here").empty());
  EXPECT_TRUE(PdfReadCertificates({}).empty());
  // The first malformed certificate raises.
  EXPECT_THROW(PdfReadCertificates(PdfPemEncode(plain.left(100), "CERTIFICATE").toLatin1()), EpdfAsn1);
  // Well-formed DER alone is not enough: a sequence holding a single integer lacks the parts of a
  // certificate and raises too.
  EXPECT_THROW(TpdfCertificate(QByteArray::fromHex("3003020101")), EpdfAsn1);
}

TEST(CryptoX509Pem, VersionOneAndMultiValuedNames)
{
  const TpdfCertificate c(SmallCertificate(true));
  // A version 1 certificate has no extensions, so the getters must return their values for absence
  // without raising.
  EXPECT_EQ(c.Version(), 1);
  EXPECT_EQ(c.PathLen(), -1);
  EXPECT_EQ(c.KeyUsage(), 0);
  EXPECT_FALSE(c.HasKeyUsage());
  EXPECT_TRUE(c.ExtKeyUsage().isEmpty() && c.CrlUrls().isEmpty() && c.OcspUrls().isEmpty());
  EXPECT_FALSE(c.HasExtKeyUsage(kOidEkuOcspSigning));
  EXPECT_EQ(c.SubjectEntries().size(), 3);
  // Attributes appear in reverse of their encoded order, the two of one set joined like separate
  // ones, and the type without a label shows its OID.
  EXPECT_EQ(c.Subject(), "2.5.4.15=Zwei, CN=Eins, C=DE");
  EXPECT_EQ(c.Serial().ToHex(), "07");
  EXPECT_TRUE(c.VerifySignatureWith(c.PublicKey()));
  EXPECT_EQ(c.Fingerprint(haSha256), c.Fingerprint(haSha256).toUpper());
  // The 20 bytes of SHA-1 give 40 digits, so there are no separators between them.
  EXPECT_EQ(c.Fingerprint(haSha1).size(), 40);
  // openssl is optional here; the checks above do not depend on it.
  if (FvTestToolOnPath("openssl")) ExpectAsOpenssl(c, "v1");
  // A changed signature no longer verifies.
  const TpdfCertificate bad(SmallCertificate(true, "x"));
  EXPECT_FALSE(bad.VerifySignatureWith(bad.PublicKey()));
}

// ---- The list ----

TEST(CryptoX509List, AddUniqueOwnershipAndIndex)
{
  const QByteArray der = SmallCertificate(false);
  TpdfCertificateList list;
  // The returned pointer is the object the list keeps, which is the earlier one when an equal
  // certificate was already there. Callers must use it and not the one they passed in.
  TpdfCertificate* first = list.AddUnique(std::make_unique<TpdfCertificate>(der));
  EXPECT_EQ(list.AddUnique(std::make_unique<TpdfCertificate>(der)), first);  // the second is freed
  EXPECT_EQ(list.AddUnique(first), first);                                    // the same object stays
  EXPECT_EQ(list.Count(), 1);
  TpdfCertificate probe(der);
  // The probe is a separate object with equal bytes, so the lookup has to compare content and not
  // addresses.
  EXPECT_TRUE(list.Contains(&probe));
  EXPECT_EQ(list.FindBySubject(probe.SubjectRaw()).size(), 1);
  // After an extraction the index follows the list.
  std::unique_ptr<TpdfCertificate> out(list.Extract(0));
  EXPECT_FALSE(list.Contains(&probe));
  // Ownership goes back to the list with release; keeping it in the smart pointer as well would
  // free the certificate twice.
  list.Insert(0, out.release());
  EXPECT_TRUE(list.Contains(&probe));

  // Many distinct certificates (signatures differ) added twice: the list keeps each once.
  const TpdfCertificate base(der);
  const QByteArray tbs = base.TbsRaw(), alg = base.SignatureAlgorithm().Raw();
  TpdfCertificateList many;
  // This list does not own its entries: they belong to the other list, which is declared first and
  // so is destroyed last.
  TpdfCertificateList refs(false);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 20000; ++i) {
      // Names, key and serial are the same in all of them; just the signature bytes differ, from
      // "0" to "19999". Comparing less than the whole certificate would merge them, and a plain
      // scan for each addition would need about 400 million comparisons.
      auto c = std::make_unique<TpdfCertificate>(DerSequence({tbs, alg, DerBitString(QByteArray::number(i))}));
      TpdfCertificate* kept = many.AddUnique(std::move(c));
      refs.AddUnique(kept);
    }
  EXPECT_EQ(many.Count(), 20000);
  // In the second round AddUnique returns the objects kept in the first, so this list meets the
  // same pointers again and must not grow.
  EXPECT_EQ(refs.Count(), 20000);
}
