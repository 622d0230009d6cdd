// Every XML file of the public corpora: it parses (or, where it is broken on purpose, fails
// with EeiXmlError), and writing it back gives the same document in xmllint's canonical form;
// every invoice among them is detected as its syntax.
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// Runs the XML parser, the writer and the syntax detection over the files of the corpus folder.
// For the round trip each file is parsed, saved again and canonicalised by xmllint on both sides;
// ReduceCanonical then strips what the tree does not keep, and the two byte strings must be equal.
// Detection is checked on whole files and on invoices embedded in test sets, which are first
// copied into documents of their own. XmlFilesUnder supplies the paths, relative to the corpus
// root, and the lists of exceptions are keyed by those same paths. The tests collect failures per
// file and report them together at the end.
static const QRegularExpression kXmlFile(QStringLiteral("\\.(xml|xsd|xslt|sch|isdoc|xm)$"),
                                         QRegularExpression::CaseInsensitiveOption);

// Corpus files that are not well-formed on purpose (or not XML at all).
static const char* const kBrokenFiles[] = {
    "kosit-validator-config-xrechnung/src/test/instances/bin001.xml",  // a bitmap
    "kosit-validator-config-xrechnung/src/test/instances/ubl007.xml",  // truncated
    "national/ksef-fa3-ksefuj/test-fixtures/error-cases/13-malformed-xml.xml",
    "national/ksef-fa3-ksefuj/test-fixtures/error-cases/16-invalid-xml-characters.xml",
    "zugferd-corpus/fatturaPA/eigor/valid/con-ritenuta-acconto-e-cassa-previdenziale.xml",  // truncated
};

// An empty argument gives the corpus root itself, which the folder coverage test relies on.
static QString CorpusPath(const QString& ARelative) { return FvTestCorpusDir() + QLatin1Char('/') + ARelative; }

// Relative paths of the XML files under a corpus folder, sorted.
static QStringList XmlFilesUnder(const QString& AFolder)
{
  QStringList r;
  // Paths are made relative to the corpus root and not to AFolder, as kBrokenFiles,
  // kDetectExceptions and the coverage test compare them in that form.
  const QDir base(FvTestCorpusDir());
  QDirIterator it(CorpusPath(AFolder), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The pattern is tied to the end of the path only: "a.XML" matches, "a.xml.bak" does not.
    if (kXmlFile.match(path).hasMatch()) r << base.relativeFilePath(path);
  }
  // The iterator promises no order; sorting keeps failure reports the same from run to run.
  r.sort();
  return r;
}

// Compares the complete relative path, case-sensitively, so a corpus file that is moved or renamed
// needs its entry changed too.
static bool IsBroken(const QString& ARelative)
{
  for (const char* b : kBrokenFiles)
    if (ARelative == QLatin1StringView(b)) return true;
  return false;
}

// Declares the prefixes the parsed text used, so that our output can be compared with the
// input by its canonical form (which keeps prefixes). The writer would otherwise generate them.
static void DeclareParsedPrefixes(TeiXmlDocument& ADoc)
{
  QHash<QString, QString> prefixOfNs;
  QSet<QString> usedPrefixes;
  // Records the first prefix seen for a namespace and leaves later ones alone.
  auto note = [&](const QString& ANs, const QString& APrefix) {
    // Skipped are names without a namespace, the built-in xml namespace, a namespace that already
    // has its prefix, and a prefix taken by another namespace. If "a" means u1 on the root and u2
    // further down, u1 gets "a" and u2 is left to the writer. The empty prefix is exempt from the
    // last check.
    if (ANs.isEmpty() || ANs == EiXmlNamespaceXml || prefixOfNs.contains(ANs) ||
        (!APrefix.isEmpty() && usedPrefixes.contains(APrefix)))
      return;
    prefixOfNs.insert(ANs, APrefix);
    usedPrefixes.insert(APrefix);
    ADoc.DeclarePrefix(APrefix, ANs);
  };
  // An explicit stack in place of recursion, so that the depth of a corpus file does not use up
  // the call stack.
  std::vector<const TeiXmlNode*> stack{ADoc.Root()};
  while (!stack.empty()) {
    const TeiXmlNode* n = stack.back();
    stack.pop_back();
    note(n->NamespaceURI(), n->Prefix());
    for (const auto& a : n->Attributes()) note(a.NamespaceURI, a.Prefix);
    // Pushed in reverse, so that the first child is popped first and the walk follows document
    // order. That order decides which prefix a namespace gets.
    for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
  }
}

// Canonical start tag "<qname a="v" ...>" (no "/>", values in quotation marks and escaped).
struct TCanonicalTag {
  QByteArray Name;
  // Name and value in the order of the tag, with the values still escaped; namespace declarations
  // are included.
  std::vector<std::pair<QByteArray, QByteArray>> Attributes;
};

// Leans on the canonical form: one space before each attribute, no space around "=", and quotation
// marks as the only delimiter. For <a b="c"> the body is a b="c", eq is 3 and close is 6, which
// gives the name b and the value c.
static TCanonicalTag SplitTag(const QByteArray& ATag)
{
  TCanonicalTag t;
  const QByteArray body = ATag.mid(1, ATag.size() - 2);
  // Without a space there are no attributes; i is then -1 and the loop below is not entered.
  qsizetype i = body.indexOf(' ');
  t.Name = body.left(i < 0 ? body.size() : i);
  while (i >= 0 && i < body.size()) {
    while (i < body.size() && body[i] == ' ') ++i;
    const qsizetype eq = body.indexOf("=\"", i);
    if (eq < 0) break;
    // The next quotation mark has to be the closing one, since canonical XML writes a quotation
    // mark inside a value as a reference.
    const qsizetype close = body.indexOf('"', eq + 2);
    t.Attributes.emplace_back(body.mid(i, eq - i), body.mid(eq + 2, close - eq - 2));
    i = close + 1;
  }
  return t;
}

// Reduces canonical XML to what the tree keeps, independent of prefixes:
// - names become {namespace}local and namespace declarations go (our writer declares
//   everything on the root with its own prefixes; the parsed prefix is not written);
// - comments and processing instructions go;
// - an element with child elements loses its own text (the tree keeps text for leaves only);
// - white-space references in attribute values become spaces (xmllint normalises literal white
//   space in attribute values to spaces; our parser keeps it and the writer writes references).
static QByteArray ReduceCanonical(const QByteArray& A)
{
  struct TFrame {
    // Positions in toks and not pointers, because toks grows while the element is open.
    std::vector<size_t> Texts;
    bool HasChild = false;
    // Only the declarations made on this element; lookup finds inherited ones by walking the stack
    // outwards.
    QHash<QByteArray, QByteArray> Bindings;
  };
  std::vector<QByteArray> toks;
  std::vector<TFrame> stack;
  auto lookup = [&](const QByteArray& APrefix) -> QByteArray {
    // The xml prefix is bound by definition and needs no declaration, so the stack may not know
    // it.
    if (APrefix == "xml") return EiXmlNamespaceXml.toUtf8();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->Bindings.contains(APrefix)) return it->Bindings.value(APrefix);
    // The marker keeps an unbound prefix visible in the comparison; an empty result would make it
    // look like a name without a namespace.
    return APrefix.isEmpty() ? QByteArray() : "?undeclared:" + APrefix;
  };
  auto expand = [&](const QByteArray& AQName, bool AAttribute) -> QByteArray {
    const qsizetype colon = AQName.indexOf(':');
    // A default namespace does not apply to attributes. Under xmlns="u" the tag <a b="1"> gives
    // {u}a for the element but plain b for the attribute.
    if (colon < 0 && AAttribute) return AQName;
    const QByteArray uri = lookup(colon < 0 ? QByteArray() : AQName.left(colon));
    const QByteArray local = colon < 0 ? AQName : AQName.mid(colon + 1);
    return uri.isEmpty() ? local : "{" + uri + "}" + local;
  };
  qsizetype i = 0;
  const qsizetype n = A.size();
  while (i < n) {
    if (A[i] == '<') {
      // A comment leaves no token, so the text before and after it joins up again in the final
      // concatenation.
      if (A.mid(i, 4) == "<!--") {
        const qsizetype j = A.indexOf("-->", i + 4);
        i = j < 0 ? n : j + 3;
        continue;
      }
      if (A.mid(i, 2) == "<?") {
        const qsizetype j = A.indexOf("?>", i + 2);
        i = j < 0 ? n : j + 2;
        continue;
      }
      qsizetype j = i + 1;
      bool quoted = false;
      // A ">" may stand unescaped inside a canonical attribute value, so only one outside
      // quotation marks ends the tag.
      while (j < n && (quoted || A[j] != '>')) {
        if (A[j] == '"') quoted = !quoted;
        ++j;
      }
      const QByteArray tag = A.mid(i, j + 1 - i);
      i = j + 1;
      if (tag.startsWith("</")) {
        if (!stack.empty()) {
          // Whether an element has children is known only at its end tag, so its text is kept
          // until then. In <a> <b>x</b> </a> the tokens 1 and 5 hold the white space of a and are
          // emptied here, while the x of b stays. Emptying instead of erasing keeps the positions
          // stored in outer frames valid.
          if (stack.back().HasChild)
            for (size_t t : stack.back().Texts) toks[t].clear();
          stack.pop_back();
        }
        // The end tag needs no name, as the nesting already tells which element it closes.
        // Canonical XML writes empty elements as a start and end tag, so pushes and pops balance.
        toks.push_back("</>");
        continue;
      }
      // Has to come before the new frame is pushed, while back() is still the parent.
      if (!stack.empty()) stack.back().HasChild = true;
      stack.emplace_back();
      const TCanonicalTag t = SplitTag(tag);
      // Declarations are read in a pass of their own before any name is expanded, because they
      // also apply to the element that carries them. An xmlns="" stores an empty URI and so hides
      // an outer default namespace.
      for (const auto& [name, value] : t.Attributes) {
        if (name == "xmlns") stack.back().Bindings.insert(QByteArray(), value);
        if (name.startsWith("xmlns:")) stack.back().Bindings.insert(name.mid(6), value);
      }
      QByteArray out = "<" + expand(t.Name, false);
      std::vector<QByteArray> attrs;
      for (const auto& [name, value] : t.Attributes) {
        if (name == "xmlns" || name.startsWith("xmlns:")) continue;
        QByteArray v = value;
        v.replace("&#x9;", " ").replace("&#xA;", " ").replace("&#xD;", " ");
        attrs.push_back(" " + expand(name, true) + "=\"" + v + "\"");
      }
      // Sorted after expansion, so the order depends on namespace and local name and not on the
      // order in which either side listed them.
      std::sort(attrs.begin(), attrs.end());
      for (const auto& a : attrs) out += a;
      toks.push_back(out + ">");
    } else {
      const qsizetype j = A.indexOf('<', i);
      const qsizetype end = j < 0 ? n : j;
      // Text outside the root, such as line breaks around a comment, belongs to no element and is
      // dropped.
      if (!stack.empty()) {
        stack.back().Texts.push_back(toks.size());
        toks.push_back(A.mid(i, end - i));
      }
      i = end;
    }
  }
  QByteArray r;
  for (const auto& t : toks) r += t;
  return r;
}

// A failure comes back as text beginning with "xmllint failed" and not as an exception; the
// round-trip test looks for that beginning.
static QByteArray Canonical(const QStringList& AArgs, const QByteArray& AStdin = {})
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--exc-c14n")} + AArgs, AStdin);
  return r.ExitCode == 0 ? ReduceCanonical(r.Stdout) : QByteArray("xmllint failed: ") + r.Stderr;
}

// Canonical form of a corpus file. xmllint refuses to canonicalise documents that declare a
// relative namespace URI (some Schematron files bind a prefix to "utils" for use inside XPath
// only); such declarations bind no element or attribute name, so they are dropped first.
static QByteArray CanonicalInput(const QString& APath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--exc-c14n"), APath});
  if (r.ExitCode == 0) return ReduceCanonical(r.Stdout);
  // Only the complaint about relative namespaces leads to a second attempt; other errors go to the
  // report as they are.
  if (!r.Stderr.contains("Relative namespace")) return QByteArray("xmllint failed: ") + r.Stderr;
  const QByteArray data = FvTestReadFile(APath);
  // Takes prefixed declarations whose value has no colon: xmlns:u="utils" goes, xmlns:u="urn:x"
  // stays, and a default xmlns="utils" is not matched.
  static const QRegularExpression relative(QStringLiteral("\\sxmlns:[\\w.-]+=\"[^\":]*\""));
  const QString text = QString::fromUtf8(data).remove(relative);
  return Canonical({QStringLiteral("-")}, text.toUtf8());
}

// Short description of the first difference, for the failure report.
static std::string FirstDifference(const QByteArray& A, const QByteArray& B)
{
  qsizetype i = 0;
  while (i < A.size() && i < B.size() && A[i] == B[i]) ++i;
  // Shows 120 bytes starting up to 60 before the difference: one at 100 starts the excerpt at 40,
  // one at 20 starts it at 0. If one text is a prefix of the other, i stops at the end of the
  // shorter.
  const qsizetype from = std::max<qsizetype>(0, i - 60);
  return "input: ..." + A.mid(from, 120).toStdString() + "\n    ours:  ..." + B.mid(from, 120).toStdString();
}

struct TCorpusFolderCase { const char* Name; const char* Folder; };

class EiXmlCorpusTest : public testing::TestWithParam<TCorpusFolderCase> {};

TEST_P(EiXmlCorpusTest, ParsesAndWritesBackCanonicallyEqual)
{
  FV_REQUIRE_TOOL("xmllint");
  const QStringList files = XmlFilesUnder(QString::fromLatin1(GetParam().Folder));
  // A missing or empty folder would otherwise pass, as there would be no file to fail.
  ASSERT_FALSE(files.isEmpty()) << "no XML files under " << GetParam().Folder;
  int parsed = 0, broken = 0;
  QStringList failures;
  for (const QString& rel : files) {
    const QByteArray data = FvTestReadFile(CorpusPath(rel));
    if (IsBroken(rel)) {
      try {
        // The result is not needed; the throw is what counts. An exception of another type is not
        // caught here and fails the test.
        TeiXmlDocument::Parse(data);
        failures << rel + QStringLiteral(": broken on purpose, but parsed");
      } catch (const EeiXmlError&) {
        ++broken;
      }
      continue;
    }
    std::unique_ptr<TeiXmlDocument> doc;
    try {
      doc = TeiXmlDocument::Parse(data);
    } catch (const EeiXmlError& e) {
      failures << rel + QStringLiteral(": ") + e.Message();
      continue;
    }
    ++parsed;
    // Has to happen before saving, as the writer takes its prefixes from these declarations.
    DeclareParsedPrefixes(*doc);
    const QByteArray ours = doc->SaveToBytes(true);
    // The reference comes from xmllint reading the file itself, so an error of our parser cannot
    // hide on both sides.
    const QByteArray expected = CanonicalInput(CorpusPath(rel));
    const QByteArray actual = Canonical({QStringLiteral("-")}, ours);
    // Checked before the comparison, because two identical error messages would otherwise count as
    // equal documents.
    if (expected.startsWith("xmllint failed") || actual.startsWith("xmllint failed"))
      failures << rel + QStringLiteral(":\n    ") + QString::fromUtf8(expected.startsWith("xmllint") ? expected : actual);
    else if (expected != actual)
      failures << rel + QStringLiteral(":\n    ") + QString::fromStdString(FirstDifference(expected, actual));
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << files.size() << " files failed:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
  // The counts go into the gtest report, where a drop in parsed files can be seen even when the
  // test passes.
  RecordProperty("parsed", parsed);
  RecordProperty("broken", broken);
}

// Also the list that the coverage test below checks against, so a new top-level corpus folder
// needs a row here.
const TCorpusFolderCase kCorpusFolders[] = {
    {"En16931Cen", "en16931-cen"},
    {"FacturXXsd", "facturx-xsd"},
    {"KositValidatorConfig", "kosit-validator-config-xrechnung"},
    {"National", "national"},
    {"PeppolBis", "peppol-bis-invoice-3"},
    {"XRechnungSchematron", "xrechnung-schematron"},
    {"XRechnungTestsuite", "xrechnung-testsuite"},
    {"ZugferdCorpus", "zugferd-corpus"},
};
INSTANTIATE_TEST_SUITE_P(Corpus, EiXmlCorpusTest, testing::ValuesIn(kCorpusFolders),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiXmlCorpus, EveryXmlFileLiesInACoveredFolder)
{
  QStringList outside;
  for (const QString& rel : XmlFilesUnder(QString())) {
    bool covered = false;
    // The added slash makes the folder match as a whole name: "national" does not cover a folder
    // called "national-x".
    for (const auto& c : kCorpusFolders) covered |= rel.startsWith(QLatin1StringView(c.Folder) + QLatin1Char('/'));
    if (!covered) outside << rel;
  }
  EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char('\n')).toStdString();
  // An entry for a file that is gone would never match in IsBroken and so would go unnoticed
  // without this check.
  for (const char* b : kBrokenFiles) EXPECT_TRUE(QFile::exists(CorpusPath(QLatin1StringView(b)))) << b;
}

// ---------------------------------------------------------------------------------------------
// Syntax detection of every invoice in the corpora. The expected syntax follows from where the
// corpus keeps a file and how it names it, never from the file's content.

struct TCorpusDetectCase {
  const char* Name;
  const char* Folder;
  const char* FilePattern;  // on the file name
  // Holds for the matching files of the folder unless kDetectExceptions names a file.
  TeiSyntax Expected;
};

// Files whose syntax differs from their folder's row.
static const struct {
  const char* File;
  TeiSyntax Expected;
} kDetectExceptions[] = {
    // ebInterface 1.0 had no namespace yet; only namespaced versions are recognised.
    {"national/ebinterface/schemas/ebInterface1p0/Example-invoice.xml", esUnknown},
    // An error case of the KSeF fixtures: the FA(3) root without its namespace.
    {"national/ksef-fa3-ksefuj/test-fixtures/error-cases/18-missing-namespace.xml", esUnknown},
};

static TeiSyntax ExpectedSyntax(const QString& ARelative, TeiSyntax AFolderDefault)
{
  for (const auto& e : kDetectExceptions)
    if (ARelative == QLatin1StringView(e.File)) return e.Expected;
  return AFolderDefault;
}

static QString SyntaxName(TeiSyntax A)
{
  // Indexed by the enum value, so the names have to follow the order of TeiSyntax and grow with
  // it.
  static const char* const kNames[] = {"esUnknown", "esUbl", "esCii", "esFatturaPA", "esFacturae", "esEbInterface",
                                       "esKSeF", "esIsdoc", "esFinvoice", "esOioubl", "esZugferd1"};
  return QString::fromLatin1(kNames[A]);
}

class EiDetectCorpusTest : public testing::TestWithParam<TCorpusDetectCase> {};

TEST_P(EiDetectCorpusTest, DetectsTheSyntax)
{
  const TCorpusDetectCase& c = GetParam();
  const QRegularExpression pattern(QString::fromLatin1(c.FilePattern));
  int checked = 0;
  QStringList failures;
  for (const QString& rel : XmlFilesUnder(QString::fromLatin1(c.Folder))) {
    // Broken files are left out because Parse would throw: ubl007.xml matches the KositUbl pattern
    // but is truncated.
    if (IsBroken(rel) || !pattern.match(QFileInfo(rel).fileName()).hasMatch()) continue;
    const auto doc = TeiXmlDocument::Parse(FvTestReadFile(CorpusPath(rel)));
    const TeiSyntax expected = ExpectedSyntax(rel, c.Expected);
    const TeiSyntax found = EiDetectSyntax(doc.get());
    if (found != expected) failures << rel + QStringLiteral(": ") + SyntaxName(found) + QStringLiteral(", expected ") + SyntaxName(expected);
    ++checked;
  }
  // Catches a mistyped folder or pattern, which would otherwise check nothing and pass.
  EXPECT_GT(checked, 0) << "no file matched";
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// Where a folder mixes syntaxes, two rows divide it by file name, as _ubl.xml and _uncefact.xml do
// in the XRechnung test suite. A file that matches neither pattern is not checked.
const TCorpusDetectCase kDetectCases[] = {
    {"XRechnungUbl", "xrechnung-testsuite/src/test", "_ubl\\.xml$", esUbl},
    {"XRechnungCii", "xrechnung-testsuite/src/test", "_uncefact\\.xml$", esCii},
    {"KositUbl", "kosit-validator-config-xrechnung/src/test", "^(ubl|cvd)", esUbl},
    {"KositCii", "kosit-validator-config-xrechnung/src/test", "^(cii|XRechnung-CEFACT|diga-cii)", esCii},
    {"SchematronCii", "xrechnung-schematron/test/instances/cii", "\\.xml$", esCii},
    {"SchematronUblInvoice", "xrechnung-schematron/test/instances/ubl-inv", "\\.xml$", esUbl},
    {"SchematronUblCreditNote", "xrechnung-schematron/test/instances/ubl-cn", "\\.xml$", esUbl},
    {"CenCiiExamples", "en16931-cen/cii/examples", "\\.xml$", esCii},
    {"CenUblExamples", "en16931-cen/ubl/examples", "\\.xml$", esUbl},
    {"CenUblTestFiles", "en16931-cen/test/testfiles", "\\.xml$", esUbl},
    {"PeppolExamples", "peppol-bis-invoice-3/rules/examples", "\\.xml$", esUbl},
    {"PeppolNationalExamples", "peppol-bis-invoice-3/rules/national-examples", "\\.xml$", esUbl},
    {"PeppolSnippets", "peppol-bis-invoice-3/rules/snippets", "\\.xml$", esUbl},
    {"ZugferdCii", "zugferd-corpus/XML-Rechnung/CII", "\\.xml$", esCii},
    {"ZugferdUbl", "zugferd-corpus/XML-Rechnung/UBL", "\\.xml$", esUbl},
    {"ZugferdV2", "zugferd-corpus/ZUGFeRDv2", "\\.xml$", esCii},
    {"ZugferdFatturaPA", "zugferd-corpus/fatturaPA", "\\.xml$", esFatturaPA},
    {"FatturaPA", "national/fatturapa-gobl/test/data", "\\.xml$", esFatturaPA},
    {"Facturae", "national/facturae-gobl/test/data", "\\.xml$", esFacturae},
    {"EbInterface", "national/ebinterface/schemas", "\\.xml$", esEbInterface},
    {"KSeFFa2", "national/ksef-fa2-gobl/test/data/out", "\\.xml$", esKSeF},
    {"KSeFFa3", "national/ksef-fa3-ksefuj/test-fixtures", "\\.xml$", esKSeF},
    {"Isdoc", "national/isdoc/test", "\\.isdoc$", esIsdoc},
    {"Oioubl", "national/oioubl-gobl", "\\.xml$", esOioubl},
};
INSTANTIATE_TEST_SUITE_P(Corpus, EiDetectCorpusTest, testing::ValuesIn(kDetectCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The VEFA test sets carry one invoice per <test>, beside its <assert>: each is copied into a
// document of its own and detected.
static void CopyInto(TeiXmlNode& ATarget, const TeiXmlNode& ASource)
{
  // The target already has its name from CreateRoot or Add; only the content is filled in here.
  ATarget.SetText(ASource.Text());
  for (const auto& a : ASource.Attributes()) ATarget.SetAttr(a.NamespaceURI, a.LocalName, a.Value);
  // Names are passed on by namespace and local name without the source prefix. Add returns the new
  // child, which the recursion then fills.
  for (const auto& c : ASource.Children()) CopyInto(*ATarget.Add(c->NamespaceURI(), c->LocalName()), *c);
}

struct TTestSetCase {
  const char* Name;
  const char* Folder;
  TeiSyntax Expected;
};

class EiDetectTestSetTest : public testing::TestWithParam<TTestSetCase> {};

TEST_P(EiDetectTestSetTest, DetectsEveryEmbeddedInvoice)
{
  static const QString kVefa = QStringLiteral("http://difi.no/xsd/vefa/validator/1.0");
  int checked = 0;
  QStringList failures;
  for (const QString& rel : XmlFilesUnder(QString::fromLatin1(GetParam().Folder))) {
    const auto set = TeiXmlDocument::Parse(FvTestReadFile(CorpusPath(rel)));
    // Ends the test for this folder at the first file with another root, as its contents could not
    // be read as test cases.
    ASSERT_EQ(set->Root()->LocalName(), QStringLiteral("testSet")) << rel.toStdString();
    for (const TeiXmlNode* test : set->Root()->FindAll(kVefa, QStringLiteral("test")))
      for (const auto& c : test->Children()) {
        // Elements in the test set's own namespace, such as assert, are not invoices; any other
        // child is taken as one.
        if (c->NamespaceURI() == kVefa) continue;
        // EiDetectSyntax takes a document, so the invoice has to be the root of one and not a node
        // deep inside the test set.
        TeiXmlDocument doc;
        CopyInto(*doc.CreateRoot(c->NamespaceURI(), c->LocalName()), *c);
        const TeiSyntax found = EiDetectSyntax(&doc);
        if (found != GetParam().Expected)
          failures << rel + QStringLiteral(" line ") + QString::number(c->Line()) + QStringLiteral(": ") + SyntaxName(found);
        // Counts invoices and not files, so a folder of test sets without any embedded invoice
        // fails at the check below.
        ++checked;
      }
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The whole folder shares one expected syntax; unlike the file rows there is no pattern and no
// list of exceptions.
const TTestSetCase kTestSetCases[] = {
    {"CenInvoiceUbl", "en16931-cen/test/Invoice-unit-UBL", esUbl},
    {"CenCreditNoteUbl", "en16931-cen/test/CreditNote-unit-UBL", esUbl},
    {"CenCii", "en16931-cen/test/cii", esCii},
    {"PeppolUblDE", "peppol-bis-invoice-3/rules/unit-UBL-DE", esUbl},
    {"PeppolUblDK", "peppol-bis-invoice-3/rules/unit-UBL-DK", esUbl},
    {"PeppolUblGR", "peppol-bis-invoice-3/rules/unit-UBL-GR", esUbl},
    {"PeppolUblIT", "peppol-bis-invoice-3/rules/unit-UBL-IT", esUbl},
    {"PeppolUblNL", "peppol-bis-invoice-3/rules/unit-UBL-NL", esUbl},
    {"PeppolUblNO", "peppol-bis-invoice-3/rules/unit-UBL-NO", esUbl},
    {"PeppolUblPeppol", "peppol-bis-invoice-3/rules/unit-UBL-PEPPOL", esUbl},
    {"PeppolUblSE", "peppol-bis-invoice-3/rules/unit-UBL-SE", esUbl},
    {"PeppolCiiDK", "peppol-bis-invoice-3/rules/unit-CII-DK", esCii},
    {"PeppolCiiIT", "peppol-bis-invoice-3/rules/unit-CII-IT", esCii},
    {"PeppolCiiNL", "peppol-bis-invoice-3/rules/unit-CII-NL", esCii},
    {"PeppolCiiNO", "peppol-bis-invoice-3/rules/unit-CII-NO", esCii},
    {"PeppolCiiPeppol", "peppol-bis-invoice-3/rules/unit-CII-PEPPOL", esCii},
    {"PeppolCiiSE", "peppol-bis-invoice-3/rules/unit-CII-SE", esCii},
};
INSTANTIATE_TEST_SUITE_P(Corpus, EiDetectTestSetTest, testing::ValuesIn(kTestSetCases),
                         [](const auto& I) { return std::string(I.param.Name); });
