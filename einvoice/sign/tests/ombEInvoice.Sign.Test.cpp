// The signer's tree, canonicalisation against xmllint, XAdES signatures against xmlsec1 and
// CAdES against openssl cms.

#include "einvoice/sign/ombEInvoice.Sign.h"
#include "einvoice/sign/ombEInvoice.SignPolicy.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QMap>
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Certificate, key and PEM path belong together: the first two sign, the path tells the outside
// tools which certificate to trust.
struct TTestId {
  std::unique_ptr<TpdfCertificate> Cert;
  TpdfPrivateKey Key;
  QString CertPem;
  TeiSigner Signer() const
  {
    TeiSigner s;
    // Borrowed pointer: the signer must not outlive this TTestId. Those from TestId stay in its
    // static cache.
    s.Certificate = Cert.get();
    s.Sign = TpdfCmsSignParams::Create(Cert.get(), Key, haSha256).Sign;
    return s;
  }
};

// A self-signed test ID made by openssl: "rsa", "P-256", "P-384" or "P-521".
const TTestId& TestId(const QString& AKind)
{
  // Each key kind is generated once per process. References into a std::map stay valid when
  // further kinds are added, so callers may hold on to the result.
  static std::map<QString, TTestId> cache;
  auto it = cache.find(AKind);
  if (it != cache.end()) return it->second;
  // "P-256" becomes the directory name "P256", which keeps the files of the key kinds apart. The
  // copy is needed because remove() changes its string.
  const QString dir = FvTestTempDir() + u'/' + QString(AKind).remove(u'-');
  QDir().mkpath(dir);
  QStringList keyArgs = AKind == u"rsa" ? QStringList{QStringLiteral("-newkey"), QStringLiteral("rsa:2048")}
                                        : QStringList{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                                      QStringLiteral("ec_paramgen_curve:") + AKind};
  const auto req = FvTestRunTool(QStringLiteral("openssl"),
                                 QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes")} + keyArgs +
                                     QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                                                 dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-utf8"),
                                                 QStringLiteral("-subj"), QStringLiteral("/CN=Prüfer & Söhne ") + AKind + QStringLiteral("/O=Folvane Test")});
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns a reference.
  EXPECT_EQ(req.ExitCode, 0) << req.Stderr.constData();
  // The tool's standard output carries the DER bytes of the certificate, and likewise of the key
  // below, so neither needs another file.
  const auto der = FvTestRunTool(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), dir + QStringLiteral("/cert.pem"),
                                                             QStringLiteral("-outform"), QStringLiteral("DER")});
  // Rewrites the PEM key as unencrypted PKCS#8, the container handed to FromDer for RSA and EC
  // keys alike.
  const auto key = FvTestRunTool(QStringLiteral("openssl"), {QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt"),
                                                             QStringLiteral("-in"), dir + QStringLiteral("/key.pem"), QStringLiteral("-outform"),
                                                             QStringLiteral("DER")});
  TTestId id;
  id.Cert = std::make_unique<TpdfCertificate>(der.Stdout);
  id.Key = TpdfPrivateKey::FromDer(key.Stdout);
  id.CertPem = dir + QStringLiteral("/cert.pem");
  return cache.emplace(AKind, std::move(id)).first->second;
}

// Callers use fixed names, so the returned path stands for this data only until the next call with
// the same name.
QString WriteTemp(const QString& AName, const QByteArray& AData)
{
  const QString p = FvTestTempDir() + u'/' + AName;
  FvTestWriteFile(p, AData);
  return p;
}

// xmlsec1's verdict over an enveloped XAdES signature, the certificate as trust anchor.
bool XmlsecVerifies(const QByteArray& AXml, const QString& ACertPem, QByteArray* AErr = nullptr)
{
  const QString f = WriteTemp(QStringLiteral("xmlsec-in.xml"), AXml);
  // Without a DTD xmlsec1 does not know which attributes are IDs. Each pair names the attribute
  // and the element that carries it; otherwise references such as "#KeyInfo-..." could not be
  // resolved.
  QStringList args{QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), QStringLiteral("SignedProperties"),
                   QStringLiteral("--id-attr:Id"), QStringLiteral("KeyInfo"), QStringLiteral("--id-attr:Id"), QStringLiteral("Signature")};
  // An empty path means that no trust anchor is at hand: the certificate chain is then not
  // checked, while digests and signature value still are.
  if (ACertPem.isEmpty()) args << QStringLiteral("--insecure");
  else args << QStringLiteral("--trusted-pem") << ACertPem;
  args << f;
  const auto r = FvTestRunTool(QStringLiteral("xmlsec1"), args);
  if (AErr) *AErr = r.Stderr;
  return r.ExitCode == 0;
}

// xmlsec1's verdict on each reference (by URI). It stops at the first bad one, so each
// reference is put alone into SignedInfo and its status read from the debug dump.
QMap<QString, bool> XmlsecReferences(const QByteArray& AXml)
{
  QMap<QString, bool> out;
  const QString text = QString::fromUtf8(AXml);
  // The lazy match ends each hit at its own closing tag. Only the literal prefix "ds:" is
  // recognised; a signature written with another prefix gives an empty map.
  const QRegularExpression refRe(QStringLiteral("<ds:Reference[ >].*?</ds:Reference>"), QRegularExpression::DotMatchesEverythingOption);
  QStringList refs;
  for (auto m = refRe.globalMatch(text); m.hasNext();) refs.append(m.next().captured(0));
  for (const QString& ref : refs) {
    // Taking the other references out changes SignedInfo, so the signature value no longer fits
    // and the tool's overall verdict means nothing here. The digest status of the remaining
    // reference is not affected by that.
    QString alone = text;
    for (const QString& other : refs)
      if (other != ref) alone.remove(other);
    const QString f = WriteTemp(QStringLiteral("alone.xml"), alone.toUtf8());
    const auto r = FvTestRunTool(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--insecure"), QStringLiteral("--print-debug"),
                                                             QStringLiteral("--id-attr:Id"), QStringLiteral("SignedProperties"),
                                                             QStringLiteral("--id-attr:Id"), QStringLiteral("KeyInfo"), f});
    const QString dump = QString::fromUtf8(r.Stdout + r.Stderr);
    // The status is searched behind this heading, so a status line printed earlier for the whole
    // signature does not count. A dump without the heading counts as a failed reference.
    const qsizetype at = dump.indexOf(QStringLiteral("== SignedInfo References List:"));
    // The whole-document reference has URI="" and is therefore stored under an empty key.
    const QString uri = QRegularExpression(QStringLiteral("URI=\"([^\"]*)\"")).match(ref).captured(1);
    out.insert(uri, at >= 0 && dump.indexOf(QStringLiteral("== Status: succeeded"), at) >= 0);
  }
  return out;
}

// Tests depend on this exact text: "119.00", "R-2026-001" and "<cbc:ID>" are edited by search and
// replace, and one expected error position counts the characters before the ID. The umlaut, the
// entity, xml:lang and the default namespace give canonicalisation something to do.
const char* kInvoice =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<inv:Invoice xmlns:inv=\"urn:test:invoice\" xmlns:cbc=\"urn:test:basic\" xmlns=\"urn:test:default\">\n"
    "  <cbc:ID>R-2026-001</cbc:ID>\n"
    "  <Note xml:lang=\"de\">Größe &amp; Gewicht</Note>\n"
    "  <cbc:Amount currency=\"EUR\">119.00</cbc:Amount>\n"
    "</inv:Invoice>\n";

// ---- Parser ----

struct TParseErrorRow {
  // Becomes part of the gtest name, so it must be unique within the table and hold only letters,
  // digits or underscores.
  const char* Name;
  const char* Xml;
  const char* Message;
};

class SignXmlParseError : public testing::TestWithParam<TParseErrorRow> {};

TEST_P(SignXmlParseError, RaisesWithPosition)
{
  try {
    EiParseSignXml(GetParam().Xml);
    // Reached only when the parser accepts the input; FAIL() does not throw, so the handler below
    // is not involved.
    FAIL() << "no error";
  } catch (const EeiSignError& e) {
    // The full text is compared, so a shifted character position fails the row too.
    EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
  }
}

// Positions follow the cursor at the time of failure. In "<a></b>" the end name has been read and
// P is 6, hence 7; in "<a b=c/>" P stands on the c at index 5, hence 6. The two entity rows show
// no position, as DecodeEntities raises those itself.
INSTANTIATE_TEST_SUITE_P(Rows, SignXmlParseError,
                         testing::Values(TParseErrorRow{"Empty", "", "XML (Zeichen 1): kein Wurzelelement"},
                                         TParseErrorRow{"TextOutside", "<a/>x", "XML (Zeichen 5): Text außerhalb des Wurzelelements"},
                                         TParseErrorRow{"TwoRoots", "<a/><b/>", "XML (Zeichen 5): mehr als ein Wurzelelement"},
                                         TParseErrorRow{"MissingEnd", "<a>", "XML (Zeichen 4): </a> fehlt"},
                                         TParseErrorRow{"WrongEnd", "<a></b>", "XML (Zeichen 7): </a> erwartet"},
                                         TParseErrorRow{"UnknownEntity", "<a>&nbsp;</a>", "XML: unbekannte Entität &nbsp;"},
                                         TParseErrorRow{"NoSemicolon", "<a>&amp</a>", "XML: Entität ohne Semikolon"},
                                         TParseErrorRow{"NoQuote", "<a b=c/>", "XML (Zeichen 6): Anführungszeichen erwartet"},
                                         TParseErrorRow{"Unterminated", "<a b=\"c/>", "XML (Zeichen 6): Attributwert nicht beendet"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// One input for many rules: byte order mark, CRLF inside an attribute, a prefix declared twice,
// two spellings of the Id attribute, and text joined with CDATA and a character reference.
TEST(SignXml, TreeKeepsWhatCanonicalisationNeeds)
{
  auto doc = EiParseSignXml("\xEF\xBB\xBF<?pi  data ?>\r\n<r xmlns:p=\"u1\" xmlns:p=\"u2\" a=\"x\r\ny\" Id=\"1\" ID=\"2\">t<![CDATA[<>]]>&#13;<!--c--><p:e/></r>");
  ASSERT_EQ(doc->Top.size(), 2u);
  EXPECT_EQ(doc->Top[0]->Text, QStringLiteral("data "));
  TCNode* r = doc->Root;
  EXPECT_EQ(r->AttrValue(QStringLiteral("a")), QStringLiteral("x y"));
  EXPECT_EQ(r->IdValue(), QStringLiteral("1"));
  // Of two declarations of the same prefix on one element the first is used.
  EXPECT_EQ(r->NsUri(QStringLiteral("p")), QStringLiteral("u1"));
  // The three children are the joined text, the comment and p:e. The carriage return in the first
  // comes from "&#13;", which line-end normalisation does not touch.
  ASSERT_EQ(r->Children.size(), 3u);
  EXPECT_EQ(r->Children[0]->Text, QStringLiteral("t<>\r"));
  // p:e declares nothing itself; its prefix is resolved through Parent.
  EXPECT_EQ(r->Children[2]->NamespaceUri(), QStringLiteral("u1"));
}

TEST(SignXml, DeepNestingRaisesInsteadOfCrashing)
{
  // Deep enough to exhaust the stack if the parser followed every level; the depth check has to
  // stop it with an exception first.
  const QByteArray deep = QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);
  EXPECT_THROW(EiParseSignXml(deep), EeiSignError);
  // The limit itself is still allowed, which pins the comparison in ParseElement to "greater
  // than".
  const QByteArray ok = QByteArray("<a>").repeated(kEiSignMaxDepth) + QByteArray("</a>").repeated(kEiSignMaxDepth);
  EXPECT_NO_THROW(EiParseSignXml(ok));
}

// ---- Canonicalisation against xmllint ----

QByteArray Xmllint(const QString& AOption, const QByteArray& AXml)
{
  const QString f = WriteTemp(QStringLiteral("c14n.xml"), AXml);
  return FvTestRunTool(QStringLiteral("xmllint"), {AOption, f}).Stdout;
}

// xmllint keeps comments in its canonical output. To get a reference for the modes without
// comments, they are cut from the input before the tool sees it.
QByteArray StripComments(const QByteArray& AXml)
{
  QString t = QString::fromUtf8(AXml);
  // Whitespace around a top-level comment is no node, so the comment alone goes.
  t.replace(QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption), QString());
  return t.toUtf8();
}

void ExpectCanonicalLikeXmllint(const QByteArray& AXml, const std::string& AName)
{
  auto doc = EiParseSignXml(AXml);
  // Null for both node arguments means the whole document with nothing left out. The plain modes
  // are compared further down.
  EXPECT_EQ(EiCanonicalBytes(*doc, ecInclusiveComments, nullptr, nullptr, {}), Xmllint(QStringLiteral("--c14n"), AXml)) << AName;
  EXPECT_EQ(EiCanonicalBytes(*doc, ecExclusiveComments, nullptr, nullptr, {}), Xmllint(QStringLiteral("--exc-c14n"), AXml)) << AName;
  // Without comments in the input, both inclusive modes must give the same bytes, so the tool's
  // output can serve for either.
  if (!AXml.contains("<!--")) {
    EXPECT_EQ(EiCanonicalBytes(*doc, ecInclusive, nullptr, nullptr, {}), Xmllint(QStringLiteral("--c14n"), AXml)) << AName;
  } else {
    const QByteArray stripped = StripComments(AXml);
    EXPECT_EQ(EiCanonicalBytes(*doc, ecInclusive, nullptr, nullptr, {}).toStdString(), Xmllint(QStringLiteral("--c14n"), stripped).toStdString()) << AName;
    EXPECT_EQ(EiCanonicalBytes(*doc, ecExclusive, nullptr, nullptr, {}), Xmllint(QStringLiteral("--exc-c14n"), stripped)) << AName;
  }
}

struct TCanonRow {
  const char* Name;
  const char* Xml;
};

class SignCanonXmllint : public testing::TestWithParam<TCanonRow> {};

TEST_P(SignCanonXmllint, ByteForByte)
{
  FV_REQUIRE_TOOL("xmllint");
  ExpectCanonicalLikeXmllint(GetParam().Xml, GetParam().Name);
}

// Canonical form sorts attributes by namespace URI, then local name, with unprefixed ones first.
// AttributeOrder thus ends as a, b, xml:lang, z:k (u:a), a:k (u:z), although the prefixes sort the
// other way round. NamespaceScope repeats a declaration already in force, which must not be
// written again, and rebinds b, which must. In DefaultReset only s writes xmlns="", since t
// changes nothing. Unicode holds a character that takes two QChars in memory and four bytes in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignCanonXmllint,
    testing::Values(
        TCanonRow{"Invoice", kInvoice},
        TCanonRow{"NamespaceScope", "<a:r xmlns:a=\"u:a\" xmlns:b=\"u:b\" xmlns=\"u:d\"><x xmlns:a=\"u:a\"><b:y xmlns:b=\"u:other\"/><z xmlns=\"\"/></x></a:r>"},
        TCanonRow{"AttributeOrder", "<r xmlns:z=\"u:a\" xmlns:a=\"u:z\" z:k=\"1\" b=\"2\" a:k=\"3\" a=\"4\" xml:lang=\"de\"/>"},
        TCanonRow{"Comments", "<!--vor-->\n<?pi x?>\n<r><!-- innen -->t<?q?></r>\n<!--nach-->\n"},
        TCanonRow{"Escapes", "<r a=\"&#9;&#10;&#13;&quot;&lt;&gt;\">&#13;&gt;&lt;&amp;<![CDATA[ ]]> x</r>"},
        TCanonRow{"DefaultReset", "<r xmlns=\"u:d\"><s xmlns=\"\"><t xmlns=\"\"/></s></r>"},
        TCanonRow{"Unicode", "<r a=\"€\">ä𝄞</r>"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SignCanon, CorpusInvoicesLikeXmllint)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString root = FvTestCorpusDir();
  const QStringList dirs{QStringLiteral("/en16931-cen/cii"), QStringLiteral("/en16931-cen/ubl/examples"),
                         QStringLiteral("/national/fatturapa-gobl/test/data/gobl.fatturapa/out"),
                         QStringLiteral("/national/facturae-gobl/test/data/out"), QStringLiteral("/national/finvoice-gobl"),
                         QStringLiteral("/national/isdoc")};
  int count = 0;
  for (const QString& d : dirs) {
    QDirIterator it(root + d, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    int perDir = 0;
    // Six files per directory keep the run short while every listed format can still take part.
    while (it.hasNext() && perDir < 6) {
      const QString path = it.next();
      const QByteArray xml = FvTestReadFile(path);
      ExpectCanonicalLikeXmllint(xml, path.toStdString());
      ++perDir;
      ++count;
    }
  }
  // A missing directory yields no files and would pass unnoticed. Twelve files at six per
  // directory mean that at least two directories were found.
  EXPECT_GE(count, 12);
}

TEST(SignCanon, SubtreeExclusionAndPrefixes)
{
  auto doc = EiParseSignXml("<r xmlns=\"u:d\" xmlns:a=\"u:a\" xmlns:b=\"u:b\" xml:lang=\"de\"><a:x b:k=\"1\"> <s/> </a:x></r>");
  TCNode* x = EiFindElement(doc->Root, QStringLiteral("u:a"), QStringLiteral("x"));
  TCNode* s = EiFindElement(doc->Root, QStringLiteral("u:d"), QStringLiteral("s"));
  // Inclusive form of a subtree takes over what is in scope from the ancestors: all three
  // namespaces and xml:lang move onto a:x, though it declares none of them.
  EXPECT_EQ(EiCanonicalBytes(*doc, ecInclusive, nullptr, x, {}).toStdString(),
            QByteArray("<a:x xmlns=\"u:d\" xmlns:a=\"u:a\" xmlns:b=\"u:b\" xml:lang=\"de\" b:k=\"1\"> <s></s> </a:x>").toStdString());
  // Exclusive form writes only the prefixes used by the element itself, a for its name and b for
  // its attribute, and drops xml:lang. With s left out, the spaces before and after it remain as
  // two.
  EXPECT_EQ(EiCanonicalBytes(*doc, ecExclusive, s, x, {}), QByteArray("<a:x xmlns:a=\"u:a\" xmlns:b=\"u:b\" b:k=\"1\">  </a:x>"));
  // An empty string in the prefix list stands for the default namespace, which is then written on
  // a:x although only s uses it.
  EXPECT_EQ(EiCanonicalBytes(*doc, ecExclusive, nullptr, x, {QString()}),
            QByteArray("<a:x xmlns=\"u:d\" xmlns:a=\"u:a\" xmlns:b=\"u:b\" b:k=\"1\"> <s></s> </a:x>"));
}

// ---- Signing and verification ----

struct TSignRow {
  const char* Name;
  // Key kind handed to TestId, which passes any value but "rsa" to openssl as a curve name.
  const char* Key;
  // Chooses between the options with a signature policy and the basic ones without.
  bool Facturae;
};

class SignXades : public testing::TestWithParam<TSignRow> {};

// Signs, checks the result with both verifiers, then changes one digit and expects both to refuse
// it.
TEST_P(SignXades, OursAndXmlsecAgree)
{
  FV_REQUIRE_TOOL("openssl");
  FV_REQUIRE_TOOL("xmlsec1");
  const TTestId& id = TestId(QString::fromLatin1(GetParam().Key));
  // CRLF line ends and a byte order mark are put in because the parser normalises them away, while
  // the signed file must keep the line ends of the input.
  const QByteArray xml = QByteArray(kInvoice).replace("\n", "\r\n").prepend("\xEF\xBB\xBF");
  const QByteArray signedXml = EiSignXml(xml, id.Signer(), GetParam().Facturae ? TeiXadesOptions::Facturae() : TeiXadesOptions::Bes());
  // The invoice comes back unchanged around the inserted signature.
  const qsizetype a = signedXml.indexOf("<ds:Signature "), b = signedXml.indexOf("</ds:Signature>") + 15;
  // Cutting out the signature block must give back the input byte for byte. Only the three bytes
  // of the byte order mark are gone, hence mid(3).
  EXPECT_EQ(signedXml.left(a) + signedXml.mid(b), xml.mid(3));

  const TeiSignatureCheck ok = EiVerifyXmlSignature(signedXml);
  EXPECT_TRUE(ok.Valid) << ok.Messages.join(u'\n').toStdString();
  // The whole list is compared, so an additional warning would fail the test as well.
  EXPECT_EQ(ok.Messages, QStringList{QStringLiteral("Signatur gültig (Dokument unverändert).")});
  EXPECT_EQ(ok.Signer, id.Cert->DisplayName());
  EXPECT_EQ(ok.PolicyId, GetParam().Facturae ? QString::fromLatin1(kFacturaePolicyId) : QString());
  QByteArray err;
  EXPECT_TRUE(XmlsecVerifies(signedXml, id.CertPem, &err)) << err.constData();

  QByteArray changed = signedXml;
  // Same length and still well-formed, so the edit affects nothing but the digest of the document.
  changed.replace("119.00", "119.01");
  const TeiSignatureCheck bad = EiVerifyXmlSignature(changed);
  EXPECT_FALSE(bad.Valid);
  // Exactly one message: SignedInfo holds the old digest and is itself unchanged, so the signature
  // value still fits and only the document reference fails.
  EXPECT_EQ(bad.Messages, QStringList{QStringLiteral("Prüfwert stimmt nicht: Referenz (Dokument)")});
  EXPECT_FALSE(XmlsecVerifies(changed, id.CertPem));
}

INSTANTIATE_TEST_SUITE_P(Rows, SignXades,
                         testing::Values(TSignRow{"BesRsa", "rsa", false}, TSignRow{"BesP256", "P-256", false},
                                         TSignRow{"EpesRsa", "rsa", true}, TSignRow{"EpesP384", "P-384", true},
                                         TSignRow{"EpesP521", "P-521", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SignXades, RefusesSignedAndEmptyRootAndMissingCertificate)
{
  const TTestId& id = TestId(QStringLiteral("P-256"));
  const QByteArray once = EiSignXml(kInvoice, id.Signer(), TeiXadesOptions::Bes());
  // Returns the message of the exception, or an empty string if signing went through, which
  // matches none of the expected texts.
  const auto message = [&](const QByteArray& AXml, const TeiSigner& ASigner) {
    try {
      EiSignXml(AXml, ASigner, TeiXadesOptions::Bes());
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(message(once, id.Signer()), QStringLiteral("Das Dokument ist bereits signiert."));
  // A root without content is refused, so this input must fail although it is well-formed XML.
  EXPECT_EQ(message("<r/>", id.Signer()), QStringLiteral("Wurzelelement nicht gefunden."));
  EXPECT_EQ(message(kInvoice, TeiSigner{}), QStringLiteral("Kein Zertifikat zum Signieren."));
  // DER stores r and s as integers of varying length, while XML signatures need both at a fixed
  // width. With 32 bytes each for P-256 the result is always 64 bytes long.
  EXPECT_EQ(EiEcdsaDerToRaw(id.Signer().Sign(haSha256, QByteArray(32, 'x')), 32).size(), 64);
}

// Every verification message, each made by one edit of a good signature.
struct TVerifyRow {
  const char* Name;
  // Searched in the signed document, and every occurrence is replaced. "@ID@" stands for the hex
  // part of the signature's Id; an empty From leaves the document as it is.
  const char* From;
  const char* To;
  // Must be among the messages of the check; others may stand beside it.
  const char* Message;
  bool Valid;
};

class SignVerifyMessages : public testing::TestWithParam<TVerifyRow> {};

TEST_P(SignVerifyMessages, Table)
{
  FV_REQUIRE_TOOL("openssl");
  const TTestId& id = TestId(QStringLiteral("rsa"));
  // Static, so that the rows run in one process share one signed document. Each row edits its own
  // copy.
  static const QByteArray good = EiSignXml(kInvoice, TestId(QStringLiteral("rsa")).Signer(), TeiXadesOptions::Facturae());
  QByteArray xml = good;
  // The 16 hex digits are not known when the table is written, so they are read from the signature
  // and put in place of "@ID@".
  const QRegularExpression idRe(QStringLiteral("Signature-([0-9a-f]{16})"));
  const QString sid = idRe.match(QString::fromUtf8(good)).captured(1);
  QByteArray from = QByteArray(GetParam().From).replace("@ID@", sid.toLatin1());
  QByteArray to = QByteArray(GetParam().To).replace("@ID@", sid.toLatin1());
  // An edit that finds nothing to replace would leave a valid signature, and the row would then
  // fail with a misleading message.
  ASSERT_TRUE(from.isEmpty() || xml.contains(from)) << from.constData();
  if (!from.isEmpty()) xml.replace(from, to);
  const TeiSignatureCheck r = EiVerifyXmlSignature(xml);
  EXPECT_EQ(r.Valid, GetParam().Valid);
  const QString msg = QString::fromUtf8(GetParam().Message).replace(QStringLiteral("@ID@"), sid);
  EXPECT_TRUE(r.Messages.contains(msg)) << r.Messages.join(u'|').toStdString();
  (void)id;
}

// A From text often includes its neighbours so that it hits one place only: the canonicalisation
// row needs the following ds:SignatureMethod. NoCertificate does the reverse, as "ds:X509Data>"
// ends both start and end tag and the document stays well-formed. In Malformed the name swallows
// "R-2026-001<" and stops at the slash, character 155. SignatureValue puts "AAAA" in front, three
// more bytes than the RSA key allows. In the DigestMethod message the URI is empty, because the
// document reference is meant.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignVerifyMessages,
    testing::Values(
        TVerifyRow{"Valid", "", "", "Signatur gültig (Dokument unverändert).", true},
        TVerifyRow{"Malformed", "<cbc:ID>", "<cbc:ID", "XML (Zeichen 155): /> erwartet", false},
        TVerifyRow{"NoSignature", "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"", "xmlns:ds=\"urn:other\"", "Keine XML-Signatur gefunden.", false},
        TVerifyRow{"Canonicalisation", "REC-xml-c14n-20010315\"/><ds:SignatureMethod", "xml-c14n11\"/><ds:SignatureMethod",
                   "SignedInfo unvollständig oder Kanonisierung nicht unterstützt.", false},
        TVerifyRow{"Transform", "#enveloped-signature\"/>", "#enveloped-signature\"/><ds:Transform Algorithm=\"http://www.w3.org/2006/12/xml-c14n11\"/>",
                   "Transformation nicht unterstützt: http://www.w3.org/2006/12/xml-c14n11", false},
        TVerifyRow{"DigestMethod", "xmlenc#sha256\"/><ds:DigestValue>", "xmlenc#md5\"/><ds:DigestValue>",
                   "Hashverfahren nicht unterstützt (Referenz ).", false},
        TVerifyRow{"NotFound", "URI=\"#KeyInfo-", "URI=\"#Nothing-", "Referenz nicht gefunden: #Nothing-@ID@", false},
        TVerifyRow{"External", "URI=\"#KeyInfo-@ID@\"", "URI=\"http://example.org/x\"", "Externe Referenz nicht unterstützt: http://example.org/x", false},
        TVerifyRow{"DocumentChanged", "R-2026-001", "R-2026-002", "Prüfwert stimmt nicht: Referenz (Dokument)", false},
        TVerifyRow{"TimeChanged", "<xades:SigningTime>20", "<xades:SigningTime>19", "Prüfwert stimmt nicht: Referenz #SignedProperties-@ID@", false},
        TVerifyRow{"NoCertificate", "ds:X509Data>", "ds:X509Datum>", "Kein Zertifikat in KeyInfo.", false},
        TVerifyRow{"SignatureValue", "<ds:SignatureValue Id=\"SignatureValue-@ID@\">", "<ds:SignatureValue Id=\"SignatureValue-@ID@\">AAAA",
                   "Signaturwert ungültig.", false},
        // Faults: a copied signature block that covers no document; Id wrapping; algorithm
        // identifiers outside the list or against the key; SHA-1 named weak.
        TVerifyRow{"FaultNoDocumentReference", "URI=\"\"", "URI=\"#KeyInfo-@ID@\"", "Keine Referenz deckt das ganze Dokument ab.", false},
        TVerifyRow{"FaultIdWrapping", "<cbc:ID>", "<cbc:Wrapped Id=\"KeyInfo-@ID@\"/><cbc:ID>", "Kennung mehrfach vorhanden: #KeyInfo-@ID@", false},
        TVerifyRow{"FaultUnlistedAlgorithm", "xmldsig-more#rsa-sha256", "xmldsig-more#hmac-sha256",
                   "Signaturverfahren nicht unterstützt: http://www.w3.org/2001/04/xmldsig-more#hmac-sha256", false},
        TVerifyRow{"FaultAlgorithmAgainstKey", "xmldsig-more#rsa-sha256", "xmldsig-more#ecdsa-sha256",
                   "Signaturverfahren passt nicht zum Schlüssel: http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", false},
        TVerifyRow{"FaultSha1Weak", "2001/04/xmldsig-more#rsa-sha256", "2000/09/xmldsig#rsa-sha1", "Schwaches Hashverfahren SHA-1 (Signaturwert).", false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SignVerify, DeepNestingIsAMessage)
{
  // Beyond the depth limit the parser throws; the verifier has to turn that into its single
  // message and let no exception out.
  const QByteArray deep = QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000);
  const TeiSignatureCheck r = EiVerifyXmlSignature(deep);
  EXPECT_FALSE(r.Found);
  ASSERT_EQ(r.Messages.size(), 1);
  EXPECT_TRUE(r.Messages[0].contains(QStringLiteral("Verschachtelung zu tief")));
}

// ---- The signed FatturaPA samples ----

TEST(SignFatturaPA, VerdictAgreesWithXmlsecAndResigning)
{
  FV_REQUIRE_TOOL("xmlsec1");
  FV_REQUIRE_TOOL("openssl");
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/national/fatturapa-gobl/test/data/gobl.fatturapa/out"), {QStringLiteral("*.xml")});
  int count = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray xml = FvTestReadFile(path);
    // Unsigned samples are skipped here; the count at the end makes sure that at least one signed
    // file was seen.
    if (!EiIsXmlSigned(xml)) continue;
    ++count;
    const TeiSignatureCheck ours = EiVerifyXmlSignature(xml);
    EXPECT_TRUE(ours.Found) << path.toStdString();
    QByteArray err;
    // No certificate is given, so trust in the issuer is left out and only the cryptographic
    // verdict is compared.
    const bool theirs = XmlsecVerifies(xml, QString(), &err);
    // Agreement is asked for, not validity: a sample that both sides reject passes.
    EXPECT_EQ(ours.Valid, theirs) << path.toStdString() << ours.Messages.join(u'|').toStdString() << err.constData();
    const QMap<QString, bool> theirRefs = XmlsecReferences(xml);
    // With an empty map the loop below would check nothing, so a minimum is required first.
    EXPECT_GE(theirRefs.size(), 2) << path.toStdString();
    for (auto r = theirRefs.begin(); r != theirRefs.end(); ++r) {
      const QString& uri = r.key();
      // The verifier names the document reference "(Dokument)" where the map has an empty key; any
      // other reference appears under its URI.
      const bool oursRef =
          !ours.Messages.contains(QStringLiteral("Prüfwert stimmt nicht: Referenz ") + (uri.isEmpty() ? QStringLiteral("(Dokument)") : uri));
      EXPECT_EQ(oursRef, r.value()) << path.toStdString() << " " << uri.toStdString();
    }

    // Remove the old signature block and sign again.
    QString text = QString::fromUtf8(xml);
    // Greedy on purpose: the match runs to the last closing tag and so takes the whole block.
    // Without this step EiSignXml would refuse the document as already signed.
    text.remove(QRegularExpression(QStringLiteral("<ds:Signature[ >].*</ds:Signature>"), QRegularExpression::DotMatchesEverythingOption));
    const TTestId& id = TestId(QStringLiteral("rsa"));
    const QByteArray resigned = EiSignXml(text.toUtf8(), id.Signer(), TeiXadesOptions::Bes());
    EXPECT_TRUE(EiVerifyXmlSignature(resigned).Valid) << path.toStdString();
    EXPECT_TRUE(XmlsecVerifies(resigned, id.CertPem, &err)) << path.toStdString() << err.constData();
    // Checked one by one as well, so a failure shows up per reference and not only in the overall
    // verdict.
    for (bool ok : XmlsecReferences(resigned)) EXPECT_TRUE(ok) << path.toStdString();
    QByteArray changed = resigned;
    // Eight is the length of "<Numero>", so the index points to the first character of the first
    // such element's content.
    const qsizetype at = changed.indexOf("<Numero>") + 8;
    // Picks a digit that differs from the present one; writing a fixed '9' would change nothing
    // where a 9 already stands.
    changed[at] = changed[at] == '9' ? '8' : '9';
    EXPECT_FALSE(EiVerifyXmlSignature(changed).Valid) << path.toStdString();
    EXPECT_FALSE(XmlsecVerifies(changed, id.CertPem)) << path.toStdString();
  }
  EXPECT_GE(count, 1);
}

// ---- CAdES ----

TEST(SignCades, OpensslVerifiesAndGivesBackTheInput)
{
  FV_REQUIRE_TOOL("openssl");
  const TTestId& id = TestId(QStringLiteral("rsa"));
  // The container carries the invoice inside it, which is why no separate content file is given to
  // openssl.
  const QByteArray p7m = EiSignCades(kInvoice, id.Signer());
  const QString f = WriteTemp(QStringLiteral("invoice.xml.p7m"), p7m);
  // "-binary" keeps openssl from converting line ends, "-purpose any" lifts the default demand for
  // a mail certificate, and the self-signed certificate serves as its own anchor.
  const auto r = FvTestRunTool(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                                           QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), f,
                                                           QStringLiteral("-CAfile"), id.CertPem, QStringLiteral("-purpose"), QStringLiteral("any")});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  EXPECT_EQ(r.Stdout, QByteArray(kInvoice));
  EXPECT_EQ(EiCadesContent(p7m), QByteArray(kInvoice));
  QByteArray b64 = p7m.toBase64();
  // Breaks the Base64 text into lines of 64 characters. The step is 66 because each inserted CRLF
  // moves the rest by two.
  for (qsizetype i = 64; i < b64.size(); i += 66) b64.insert(i, "\r\n");
  EXPECT_EQ(EiCadesContent(b64), QByteArray(kInvoice));
  // Input that is no CAdES container gives an empty result instead of an exception, both for plain
  // XML and for the short binary input below.
  EXPECT_TRUE(EiCadesContent(kInvoice).isEmpty());
  EXPECT_TRUE(EiCadesContent(QByteArray("\x30\x03\x01\x02\x03", 5)).isEmpty());
}

}  // namespace
