// The files the document, invoice, view, panel, OCR and media cases of one German run leave
// in the output folder, read by outside tools: qpdf, poppler-utils, exiftool, pdftk, xmllint,
// Saxon with the CEN rules, cmp. The run itself starts once for the suite, offscreen, with a
// data folder holding a form and a recording xdg-open first in PATH.

#include "app/selftest/tests/SelfTestFormData.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts the program's self-test once as a separate process and then judges the files it left
// behind with tools that share no code with it. SetUpTestSuite prepares the folders and fills
// Base, Out and Run, which the checks read. A check takes what it expects from fixed values, from
// the run's log selftest.txt or from another file of the run, and compares that with what the
// outside tool reports. The three tests at the end only group the checks and call them one after
// another.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The shared state is static because googletest creates a new fixture object for each test, while
// SetUpTestSuite runs once before the first of them. The helpers are static as well, so the checks
// can call them without an object.
class SelfTestCases : public testing::Test {
public:
  // Does not judge the run's result itself; TheRunEndsWithAWellFormedReport does. After a run that
  // broke off, the other checks fail on the files it did not write.
  static void SetUpTestSuite()
  {
    Base = FvTestTempDir() + QStringLiteral("/faelle");
    // Without this, a file left by an earlier run could stand in for one that the current run
    // failed to write, and an old xdg-open.log would fail NoPlayerWasStarted.
    QDir(Base).removeRecursively();
    QDir().mkpath(Base + QStringLiteral("/bin"));
    // A desktop opener that only notes it was asked.
    const QString stub = Base + QStringLiteral("/bin/xdg-open");
    // The stub appends its arguments to a log, so the log exists only if something called it. The
    // folder is in single quotes so that a blank in the path does not split it.
    FvTestWriteFile(stub, ("#!/bin/sh\necho \"$@\" >> '" + Base + "/xdg-open.log'\n").toUtf8());
    // A file without the execute bit is passed over in the search through PATH, and a real opener
    // further along would be started instead.
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Out = Base + QStringLiteral("/out");
    // These are arguments for env: it drops the two display variables, sets the others and then
    // starts the program, so the test's own environment stays as it is. The options must come
    // first, then the assignments, then the program with its switches. The user name given here is
    // the one the annotation check expects as author.
    const QStringList args = {QStringLiteral("-u"), QStringLiteral("DISPLAY"), QStringLiteral("-u"),
                              QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                              QStringLiteral("USER=Selbsttest"), QStringLiteral("USERNAME=Selbsttest"),
                              QStringLiteral("PATH=") + Base + QStringLiteral("/bin:") + qEnvironmentVariable("PATH"),
                              kProgram, QStringLiteral("--selftest=") + Out,
                              QStringLiteral("--config=") + Base + QStringLiteral("/cfg"),
                              QStringLiteral("--junit=") + Base + QStringLiteral("/junit.xml"),
                              QStringLiteral("--data=") + SelfTestDataDir(QStringLiteral("faelle-data"))};
    Run = FvTestRunTool(QStringLiteral("env"), args, {}, 600000);
  }

  static QString F(const char* AName) { return Out + u'/' + QString::fromUtf8(AName); }
  // Passes on standard output only. A check that has to know whether the tool succeeded calls
  // FvTestRunTool and looks at ExitCode.
  static QString Tool(const QString& AProgram, const QStringList& AArgs)
  {
    return QString::fromUtf8(FvTestRunTool(AProgram, AArgs).Stdout);
  }
  // Every annotation dictionary of the file, as qpdf's JSON shows it.
  static QJsonArray Annotations(const QString& AFile)
  {
    // If qpdf fails or prints no JSON, the document is empty, each lookup below yields an empty
    // value and the list stays empty.
    const QJsonDocument json = QJsonDocument::fromJson(
        FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), AFile}).Stdout);
    QJsonArray list;
    // The "qpdf" key holds an array of two: a header first, then the map of all objects, keyed
    // like "obj:12 0 R".
    const QJsonObject objects = json.object().value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      // A stream object has the key "stream" in place of "value", so it gives an empty dictionary
      // here and is skipped.
      const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
      // Finds only dictionaries that are objects of their own and name their type. The type entry
      // is optional in PDF, so an annotation without it is not counted.
      if (value.value(QStringLiteral("/Type")).toString() == u"/Annot") list.append(value);
    }
    return list;
  }
  // The annotation dictionaries by object ("12 0 R"), as qpdf's JSON shows them.
  static QJsonObject AnnotationsByObject(const QString& AFile)
  {
    const QJsonDocument json = QJsonDocument::fromJson(
        FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), AFile}).Stdout);
    QJsonObject byObject;
    const QJsonObject objects = json.object().value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
      // Cuts off "obj:", so the key "obj:12 0 R" becomes "12 0 R". qpdf writes references in that
      // form, so the value of an /IRT entry can be looked up directly.
      if (value.value(QStringLiteral("/Type")).toString() == u"/Annot") byObject.insert(it.key().mid(4), value);
    }
    return byObject;
  }
  // First means first in the order of the JSON keys, which is alphabetical: "obj:10 0 R" comes
  // before "obj:9 0 R". This makes no difference where a file has one annotation of the kind. The
  // result is an empty object when there is none, which one check uses to prove that a note is
  // gone.
  static QJsonObject First(const QJsonArray& AList, const QString& ASubtype)
  {
    for (const QJsonValue& v : AList)
      if (v.toObject().value(QStringLiteral("/Subtype")).toString() == ASubtype) return v.toObject();
    return {};
  }
  // The four numbers a log line of the run gives after its prefix.
  static std::vector<double> LogNumbers(const QString& APrefix)
  {
    const QString log = QString::fromUtf8(FvTestReadFile(Out + QStringLiteral("/selftest.txt")));
    // The prefix is escaped because it is meant as plain text. The first matching line of the log
    // counts.
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(APrefix) + QStringLiteral("([-\\d.]+) ([-\\d.]+) ([-\\d.]+) ([-\\d.]+)"))
            .match(log);
    // An empty result stands for a missing line, so callers assert the size of 4 before they use
    // an index.
    if (!m.hasMatch()) return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()};
  }
  // Allows each coordinate to be off by up to 1 point: 100.9 matches 100, 101.5 does not. A list
  // without exactly four numbers is no match, so a missing annotation fails the check instead of
  // being read out of range.
  static bool Near(const QJsonArray& ARect, const std::vector<double>& AWant)
  {
    if (ARect.size() != 4 || AWant.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
      if (std::abs(ARect.at(i).toDouble() - AWant[size_t(i)]) > 1) return false;
    return true;
  }
  // Returns the validation report, or the error text after "Saxon: " when the program fails.
  // Callers therefore look for "svrl:" first, to tell a real report without fatal findings from no
  // report.
  static QString Saxon(const QString& AXml, const char* ASyntax)
  {
    const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
    // The syntax name goes in twice, first in lower case: "UBL" gives
    // "/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt" below the corpus folder.
    const QString xslt = FvTestCorpusDir() + QStringLiteral("/en16931-cen/%1/xslt/EN16931-%2-validation.xslt")
                                                 .arg(QString::fromLatin1(ASyntax).toLower(), QString::fromLatin1(ASyntax));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("java"), {"-cp", saxon, "net.sf.saxon.Transform", "-s:" + AXml,
                                                                   "-xsl:" + xslt}, {}, 600000);
    return r.ExitCode == 0 ? QString::fromUtf8(r.Stdout) : QStringLiteral("Saxon: ") + QString::fromUtf8(r.Stderr);
  }
  // Trims the result because xmllint ends its output with a line break, which would get in the way
  // of comparing values.
  static QString XPath(const QString& AFile, const QString& AExpr)
  {
    return Tool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AExpr, AFile}).trimmed();
  }

  static inline QString Base;
  static inline QString Out;
  static inline TFvToolResult Run;
};

// Each check reads one case group's files; the tests below run them on one program run each.
struct SelfTestCaseChecks : SelfTestCases {
  static void TheRunEndsWithAWellFormedReport()
  {
    FV_REQUIRE_TOOL("xmllint");
    // Both 0 and 1 are accepted here, so this check does not ask for a run without failures. Any
    // other code ends the check and shows the program's error output.
    ASSERT_TRUE(Run.ExitCode == 0 || Run.ExitCode == 1) << Run.Stderr.constData();
    // With --noout, xmllint only parses the file, so the check covers well-formed XML and not the
    // report's content.
    EXPECT_EQ(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Base + QStringLiteral("/junit.xml")}).ExitCode, 0);
  }

  static void AnnotationsOfTheWindowCasesInQpdfAndDrawnOracle()
  {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftoppm");
    const QJsonArray annots = Annotations(F("gespeichert.pdf"));
    QStringList kinds;
    for (const QJsonValue& v : annots) kinds << v.toObject().value(QStringLiteral("/Subtype")).toString();
    // Each kind has to occur at least once; further annotations and kinds are allowed.
    for (const char* kind : {"/Text", "/FreeText", "/Highlight", "/Underline", "/StrikeOut", "/Ink", "/Square", "/Circle", "/Line"})
      EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind << " in " << kinds.join(u' ').toStdString();
    const QJsonObject square = First(annots, QStringLiteral("/Square"));
    EXPECT_TRUE(Near(square.value(QStringLiteral("/Rect")).toArray(), {100, 150, 200, 250}));
    // The default red, and the login name as author.
    EXPECT_NEAR(square.value(QStringLiteral("/C")).toArray().at(0).toDouble(), 0.85, 0.01);
    // qpdf marks text strings with "u:" in its JSON, while names begin with a slash. The name
    // after it is the USER value set in SetUpTestSuite.
    EXPECT_EQ(square.value(QStringLiteral("/T")).toString(), u"u:Selbsttest");
    EXPECT_EQ(First(annots, QStringLiteral("/FreeText")).value(QStringLiteral("/T")).toString(), u"u:Selbsttest");
    // The one reply points at the note whose text was changed.
    const QJsonObject byObject = AnnotationsByObject(F("gespeichert.pdf"));
    // Gathers the object keys instead of a mere count, so a failure shows which annotations were
    // taken for replies.
    QStringList replies;
    for (auto it = byObject.begin(); it != byObject.end(); ++it) {
      const QJsonObject reply = it.value().toObject();
      // An /IRT entry, which points to the annotation being answered, is what makes an annotation
      // a reply here.
      if (!reply.contains(QStringLiteral("/IRT"))) continue;
      replies << it.key();
      // If the reference leads to nothing in the file, the parent is empty and the two checks on
      // it below fail.
      const QJsonObject parent = byObject.value(reply.value(QStringLiteral("/IRT")).toString()).toObject();
      EXPECT_EQ(reply.value(QStringLiteral("/Subtype")).toString(), u"/Text");
      EXPECT_EQ(reply.value(QStringLiteral("/RT")).toString(), u"/R");
      EXPECT_EQ(reply.value(QStringLiteral("/Contents")).toString(), u"u:Antwort aus dem Selbsttest");
      EXPECT_EQ(parent.value(QStringLiteral("/Subtype")).toString(), u"/Text") << "the reply's parent is in the file";
      EXPECT_EQ(parent.value(QStringLiteral("/Contents")).toString(), u"u:Geänderter Text");
    }
    EXPECT_EQ(replies.size(), 1) << replies.join(u' ').toStdString();
    // Drawn: the square's left edge at x 100 between y 150 and 250 is red on the rendered page.
    const QString png = Base + QStringLiteral("/seite1");
    // At 72 dpi one pixel is one PDF point, so page coordinates can be used as pixel positions.
    // With -singlefile the picture is named seite1.png, without a page number.
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {"-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile",
                                                          F("gespeichert.pdf"), png}).ExitCode, 0);
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int red = 0;
    // Five columns around x 100 allow for line width and rounding; one red pixel among them is
    // enough.
    for (int x = 98; x <= 102; ++x) {
      // Image rows count from the top and PDF heights from the bottom, so height - 200 is the row
      // at y 200, halfway up the square's edge.
      const QRgb p = page.pixel(x, page.height() - 200);
      // The default red of 0.85 comes out near 217 of 255. The limits leave room for smoothed
      // edges but rule out black, grey and white.
      if (qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100) ++red;
    }
    EXPECT_GT(red, 0);
  }

  // An incremental save appends to the file and leaves the earlier bytes as they were, so the
  // first save must be an exact beginning of the later one.
  static void IncrementalSaveKeepsTheFirstRevisionOracle()
  {
    FV_REQUIRE_TOOL("cmp");
    FV_REQUIRE_TOOL("qpdf");
    const qint64 first = QFileInfo(F("gespeichert-erste.pdf")).size();
    // A missing file has size 0, and cmp with a limit of 0 bytes would find no difference, so the
    // check ends here in that case.
    ASSERT_GT(first, 0);
    EXPECT_GT(QFileInfo(F("gespeichert.pdf")).size(), first);
    // With -n, cmp compares just the length of the first file. Without it, the longer second file
    // would always count as different.
    EXPECT_EQ(FvTestRunTool(QStringLiteral("cmp"), {QStringLiteral("-n"), QString::number(first), F("gespeichert-erste.pdf"),
                                                    F("gespeichert.pdf")}).ExitCode, 0);
    // The equal beginning says nothing about the appended part, so qpdf reads the whole file as
    // well.
    EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F("gespeichert.pdf")}).ExitCode, 0);
  }

  static void ProtectedCopyIsAes256AndOpensWithThePasswordOracle()
  {
    FV_REQUIRE_TOOL("qpdf");
    const QString encryption = Tool(QStringLiteral("qpdf"), {"--password=lurchs", "--show-encryption", F("geschuetzt.pdf")});
    // AESv3 is qpdf's name for the 256-bit method.
    EXPECT_TRUE(encryption.contains(QStringLiteral("AESv3"))) << encryption.toStdString();
    EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--password=lurchs", "--check", F("geschuetzt.pdf")}).ExitCode, 0);
    // The counterpart to the line before: a file that opened with a wrong password too would not
    // be protected.
    EXPECT_NE(FvTestRunTool(QStringLiteral("qpdf"), {"--password=falsch", "--check", F("geschuetzt.pdf")}).ExitCode, 0);
    // The unprotected file must not show the method, which proves that the word searched for above
    // comes from the encryption.
    EXPECT_FALSE(Tool(QStringLiteral("qpdf"), {"--show-encryption", F("offen.pdf")}).contains(QStringLiteral("AES")));
  }

  static void PdfACopiesNamePartAndLevelWithEveryFontEmbeddedOracle()
  {
    FV_REQUIRE_TOOL("exiftool");
    FV_REQUIRE_TOOL("pdffonts");
    const struct {
      const char* File;
      const char* Part;
      // Empty for part 4, because plain PDF/A-4 has no conformance level.
      const char* Level;
    } rows[] = {{"archiv-2u.pdf", "2", "U"}, {"archiv-1b.pdf", "1", "B"}, {"archiv-4.pdf", "4", ""}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.File);
      const QStringList id = Tool(QStringLiteral("exiftool"), {"-s3", "-XMP-pdfaid:Part", "-XMP-pdfaid:Conformance", F(row.File)})
                                 .split(u'\n', Qt::SkipEmptyParts);
      ASSERT_FALSE(id.isEmpty());
      EXPECT_EQ(id.value(0).trimmed(), QString::fromLatin1(row.Part));
      // QStringList::value returns an empty string past the end, which is just what the table
      // expects for archiv-4.pdf.
      EXPECT_EQ(id.value(1).trimmed(), QString::fromLatin1(row.Level));
      // Drops the two heading lines of pdffonts, the column names and the dashes, so one line per
      // font remains.
      const QStringList fonts = Tool(QStringLiteral("pdffonts"), {F(row.File)}).split(u'\n', Qt::SkipEmptyParts).mid(2);
      ASSERT_FALSE(fonts.isEmpty());
      for (const QString& line : fonts) EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
    }
  }

  static void FilledFormAgreesWithPdftkOracle()
  {
    FV_REQUIRE_TOOL("pdftk");
    // The utf8 variant prints text as it is; the plain one would turn characters outside ASCII
    // into numeric entities.
    const QString fields = Tool(QStringLiteral("pdftk"), {F("formular-ausgefuellt.pdf"), QStringLiteral("dump_data_fields_utf8")});
    EXPECT_TRUE(fields.contains(QStringLiteral("FieldName: kunde.name\n")));
    // The line break belongs to the search text, so the value has to end there. In the same way
    // "AT" below would not match a longer value that begins with it.
    EXPECT_TRUE(fields.contains(QStringLiteral("FieldValue: Erika Mustermann\n"))) << fields.toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("FieldValue: Ja\n"))) << fields.toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("FieldValue: AT\n"))) << fields.toStdString();
  }

  // Works in two stages: the schemas test the structure, then the CEN rules test the content, such
  // as sums that have to agree. Three files are UBL and one is CII, and each syntax has its own
  // schema and rule set.
  static void InvoiceXmlPassesSchemaAndCenRulesOracle()
  {
    FV_REQUIRE_TOOL("xmllint");
    const QString ubl = QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd");
    const QString cii = QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/cii/CrossIndustryInvoice_100pD16B.xsd");
    const QStringList ublFiles = {F("rechnung.xml"), F("rechnung-kopie.xml"), F("erfasst.xml")};
    // The result maps a file to its errors, so an empty map means that the files passed.
    const QHash<QString, QString> ublErrors = FvTestXmlSchemaErrors(ubl, ublFiles);
    EXPECT_TRUE(ublErrors.isEmpty()) << ublErrors.values().join(u'\n').toStdString();
    const QHash<QString, QString> ciiErrors = FvTestXmlSchemaErrors(cii, {F("rechnung-cii.xml")});
    EXPECT_TRUE(ciiErrors.isEmpty()) << ciiErrors.values().join(u'\n').toStdString();
    // Tested here and not at the top, so the schema stage still runs on a machine without Java or
    // Saxon.
    if (!QFile::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) || !FvTestHaveTool(QStringLiteral("java")))
      FV_TEST_MISSING("Saxon missing");
    for (const QString& file : ublFiles) {
      const QString report = Saxon(file, "UBL");
      // Both halves are needed: "svrl:" shows that a report was produced, and the second part that
      // no rule marked as fatal was broken. Findings of a lower grade do not fail the check.
      EXPECT_TRUE(report.contains(QStringLiteral("svrl:")) && !report.contains(QStringLiteral("flag=\"fatal\"")))
          << file.toStdString() << report.left(2000).toStdString();
    }
    const QString report = Saxon(F("rechnung-cii.xml"), "CII");
    EXPECT_TRUE(report.contains(QStringLiteral("svrl:")) && !report.contains(QStringLiteral("flag=\"fatal\"")))
        << report.left(2000).toStdString();
  }

  // Looks at both sides of such a file: the attached XML itself, and the XMP entries that announce
  // it to a reader.
  static void ZugferdFilesCarryTheXmlAndTheirXmpOracle()
  {
    FV_REQUIRE_TOOL("pdfdetach");
    FV_REQUIRE_TOOL("exiftool");
    for (const char* file : {"zugferd.pdf", "erfasst.pdf"}) {
      SCOPED_TRACE(file);
      const QString list = Tool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), F(file)});
      EXPECT_TRUE(list.contains(QStringLiteral("1 embedded files")) && list.contains(QStringLiteral(".xml")))
          << list.toStdString();
      // With -s, exiftool prints tag names instead of descriptions, and the lines below search for
      // those names.
      const QString fx = Tool(QStringLiteral("exiftool"), {"-s", "-XMP-fx:all", F(file)});
      EXPECT_TRUE(fx.contains(QStringLiteral("DocumentType")) && fx.contains(QStringLiteral("INVOICE"))) << fx.toStdString();
      EXPECT_TRUE(fx.contains(QStringLiteral("ConformanceLevel"))) << fx.toStdString();
    }
  }

  // Compares the test invoice with two captures of it: erfasst.xml in the same syntax, and the XML
  // attached to erfasst.pdf in the other one. The table gives each field's place in both syntaxes,
  // so the values can be compared as text.
  static void CapturedInvoicesEqualTheTestInvoiceFieldByFieldOracle()
  {
    FV_REQUIRE_TOOL("xmllint");
    FV_REQUIRE_TOOL("pdfdetach");
    // The captured XRechnung against the test invoice it was rendered from, in UBL.
    const struct {
      const char* Name;
      // The paths use local-name() because namespace prefixes would have to be declared first.
      // Dates lose their hyphens here, turning 2026-10-09 into 20261009, the form CII uses.
      // Amounts go through number(), so 100.0 and 100.00 come out alike.
      const char* Ubl;
      const char* Cii;
    } fields[] = {
        {"Nummer", "string(/*/*[local-name()='ID'])", "string(//*[local-name()='ExchangedDocument']/*[local-name()='ID'])"},
        {"Datum", "translate(string(/*/*[local-name()='IssueDate']),'-','')",
         "string(//*[local-name()='ExchangedDocument']//*[local-name()='DateTimeString'])"},
        {"Käuferreferenz", "string(/*/*[local-name()='BuyerReference'])", "string(//*[local-name()='BuyerReference'])"},
        {"Verkäufer", "string(//*[local-name()='AccountingSupplierParty']//*[local-name()='RegistrationName'])",
         "string(//*[local-name()='SellerTradeParty']/*[local-name()='Name'])"},
        {"USt-IdNr.", "string(//*[local-name()='AccountingSupplierParty']//*[local-name()='PartyTaxScheme']/*[local-name()='CompanyID'])",
         "string(//*[local-name()='SellerTradeParty']//*[local-name()='SpecifiedTaxRegistration']/*[local-name()='ID'])"},
        {"IBAN", "string(//*[local-name()='PayeeFinancialAccount']/*[local-name()='ID'])",
         "string(//*[local-name()='PayeePartyCreditorFinancialAccount']/*[local-name()='IBANID'])"},
        {"Positionen", "count(//*[local-name()='InvoiceLine'])", "count(//*[local-name()='IncludedSupplyChainTradeLineItem'])"},
        {"Netto", "number(//*[local-name()='LegalMonetaryTotal']/*[local-name()='TaxExclusiveAmount'])",
         "number(//*[local-name()='TaxBasisTotalAmount'])"},
        {"Brutto", "number(//*[local-name()='LegalMonetaryTotal']/*[local-name()='TaxInclusiveAmount'])",
         "number(//*[local-name()='GrandTotalAmount'])"},
        {"Zahlbetrag", "number(//*[local-name()='LegalMonetaryTotal']/*[local-name()='PayableAmount'])",
         "number(//*[local-name()='DuePayableAmount'])"},
    };
    const QString saved = Base + QStringLiteral("/erfasst-zugferd");
    // The folder has to exist before pdfdetach saves into it.
    QDir().mkpath(saved);
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdfdetach"), {"-saveall", "-o", saved, F("erfasst.pdf")}).ExitCode, 0);
    const QStringList embedded = QDir(saved).entryList({QStringLiteral("*.xml")}, QDir::Files);
    // The name of the attachment is taken from the folder instead of being assumed. The check ends
    // here unless there is exactly one, because front() needs an entry.
    ASSERT_EQ(embedded.size(), 1);
    const QString zugferdXml = saved + u'/' + embedded.front();
    for (const auto& f : fields) {
      SCOPED_TRACE(f.Name);
      const QString want = XPath(F("rechnung.xml"), QString::fromUtf8(f.Ubl));
      // string() gives an empty text for a path that finds nothing. Without this line, a field
      // missing from all three files would count as equal.
      EXPECT_FALSE(want.isEmpty());
      EXPECT_EQ(XPath(F("erfasst.xml"), QString::fromUtf8(f.Ubl)), want);
      EXPECT_EQ(XPath(zugferdXml, QString::fromUtf8(f.Cii)), want);
    }
  }

  static void DirectCommandDocumentsShowTheirChangesOracle()
  {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdfinfo");
    FV_REQUIRE_TOOL("pdfdetach");
    for (const char* file : {"modell-2.pdf", "anmerkungen-direkt.pdf", "seiten-direkt.pdf", "dokument-direkt.pdf"})
      EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F(file)}).ExitCode, 0) << file;
    // Annotations: seven left, the free text changed, no note.
    const QJsonArray annots = Annotations(F("anmerkungen-direkt.pdf"));
    int own = 0;
    // Links are left out of the count because they belong to the document and are not among the
    // annotations meant here.
    for (const QJsonValue& v : annots)
      if (v.toObject().value(QStringLiteral("/Subtype")).toString() != u"/Link") ++own;
    EXPECT_EQ(own, 7);
    EXPECT_EQ(First(annots, QStringLiteral("/FreeText")).value(QStringLiteral("/Contents")).toString(), u"u:Freitext geändert");
    // First returns an empty object when the file has no annotation of that kind.
    EXPECT_TRUE(First(annots, QStringLiteral("/Text")).isEmpty());
    // Pages: six after the appended copy.
    EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {F("seiten-direkt.pdf")}).contains(QRegularExpression(QStringLiteral("Pages:\\s+6\\n"))));
    // Metadata, no attachment left, the replaced bookmark, no password.
    const QString info = Tool(QStringLiteral("pdfinfo"), {F("dokument-direkt.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Titel direkt\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Keywords:\\s+Folvane, Endtest\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no\\n")))) << info.toStdString();
    // pdfdetach prints this line for a file without attachments.
    EXPECT_TRUE(Tool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), F("dokument-direkt.pdf")}).contains(QStringLiteral("0 embedded files")));
    const QJsonDocument outline = QJsonDocument::fromJson(
        FvTestRunTool(QStringLiteral("qpdf"), {"--json", "--json-key=outlines", F("dokument-direkt.pdf")}).Stdout);
    const QJsonArray items = outline.object().value(QStringLiteral("outlines")).toArray();
    // Ends the check unless exactly one bookmark is left, so the lines below speak about that one.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("title")).toString(), u"Neu");
    // This qpdf field counts pages from 1, so the bookmark leads to the third page.
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("destpageposfrom1")).toInt(), 3);
  }

  // Compares two sources for each drag: the rectangle the program logged and the one qpdf reads
  // from the saved file. The limits on size and position make sure that the drag changed something
  // at all.
  static void GesturesLeaveTheRectanglesTheCasesExpectOracle()
  {
    FV_REQUIRE_TOOL("qpdf");
    // The log line of each case gives the annotation's number, then its rectangle.
    const QString log = QString::fromUtf8(FvTestReadFile(Out + QStringLiteral("/selftest.txt")));
    // Like LogNumbers, but the line also holds an annotation number that may vary, so the pattern
    // accepts any digits there. Returns an empty vector when the line is missing.
    auto rect = [&log](const QString& AFile) {
      const QRegularExpressionMatch m =
          QRegularExpression(QRegularExpression::escape(AFile) + QStringLiteral(": Anmerkung \\d+ bei ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) ([-\\d.]+)"))
              .match(log);
      if (!m.hasMatch()) return std::vector<double>{};
      return std::vector<double>{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                 m.captured(4).toDouble()};
    };
    const std::vector<double> square = rect(QStringLiteral("griffe.pdf"));
    const std::vector<double> stamp = rect(QStringLiteral("ziehen.pdf"));
    ASSERT_EQ(square.size(), 4u);
    ASSERT_EQ(stamp.size(), 4u);
    // The handles grew the 100 x 60 square, then shrank it from the upper left corner.
    EXPECT_GT(square[2] - square[0], 100);
    // The log alone would only show what the program believed; this shows that the same rectangle
    // reached the file.
    EXPECT_TRUE(Near(First(Annotations(F("griffe.pdf")), QStringLiteral("/Square")).value(QStringLiteral("/Rect")).toArray(), square));
    // Two drags to the right and down moved the 180 x 50 stamp.
    EXPECT_GT(stamp[0], 350);
    // Moving down lowers y, because PDF heights count from the bottom edge.
    EXPECT_LT(stamp[1], 450);
    EXPECT_TRUE(Near(First(Annotations(F("ziehen.pdf")), QStringLiteral("/Stamp")).value(QStringLiteral("/Rect")).toArray(), stamp));
  }

  // The program logs left, bottom, right and top of its target on page 3. The same word's box from
  // pdftotext has to agree within 1 point on each side.
  static void TheOwnViewsTargetIsWherePdftotextFindsTheWordOracle()
  {
    FV_REQUIRE_TOOL("pdftotext");
    const std::vector<double> target = LogNumbers(QStringLiteral("Ziel Seite 3: "));
    ASSERT_EQ(target.size(), 4u);
    const QString bbox = Tool(QStringLiteral("pdftotext"), {"-bbox", "-f", "3", "-l", "3", F("ansicht.pdf"), "-"});
    // Only page 3 is asked for with -f and -l, so the first page element is that page.
    const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"")).match(bbox);
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Zweite<")).match(bbox);
    ASSERT_TRUE(page.hasMatch() && word.hasMatch()) << bbox.toStdString();
    // pdftotext measures from the top edge and the log from the bottom, so heights are turned
    // over. On a page 842 high, a yMin of 100 means a top edge at 742. This is why yMin goes with
    // index 3 and yMax with index 1.
    const double height = page.captured(2).toDouble();
    EXPECT_NEAR(target[0], word.captured(1).toDouble(), 1);
    EXPECT_NEAR(target[2], word.captured(3).toDouble(), 1);
    EXPECT_NEAR(target[3], height - word.captured(2).toDouble(), 1);
    EXPECT_NEAR(target[1], height - word.captured(4).toDouble(), 1);
  }

  // The same comparison for a search hit, in a different document and with a different word.
  static void TheShownHitIsWherePdftotextFindsTheWordOracle()
  {
    FV_REQUIRE_TOOL("pdftotext");
    const std::vector<double> hit = LogNumbers(QStringLiteral("Treffer Seite 3: "));
    ASSERT_EQ(hit.size(), 4u);
    const QString bbox = Tool(QStringLiteral("pdftotext"), {"-bbox", "-f", "3", "-l", "3", F("zweiseiten.pdf"), "-"});
    const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"")).match(bbox);
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Suchwort<")).match(bbox);
    ASSERT_TRUE(page.hasMatch() && word.hasMatch()) << bbox.toStdString();
    // Needed for the same reversal of heights as in the check before.
    const double height = page.captured(2).toDouble();
    EXPECT_NEAR(hit[0], word.captured(1).toDouble(), 1);
    EXPECT_NEAR(hit[2], word.captured(3).toDouble(), 1);
    EXPECT_NEAR(hit[3], height - word.captured(2).toDouble(), 1);
    EXPECT_NEAR(hit[1], height - word.captured(4).toDouble(), 1);
  }

  static void PanelFilesAgreeWithOutsideReadersOracle()
  {
    FV_REQUIRE_TOOL("pdfinfo");
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("pdfdetach");
    FV_REQUIRE_TOOL("qpdf");
    // The host panels' document: the one bookmark, both attachments, the metadata.
    const QJsonDocument outline = QJsonDocument::fromJson(
        FvTestRunTool(QStringLiteral("qpdf"), {"--json", "--json-key=outlines", F("panels-inhalt.pdf")}).Stdout);
    const QJsonArray items = outline.object().value(QStringLiteral("outlines")).toArray();
    // Does not end the check: reading entry 0 of an empty array gives an undefined value, so the
    // title check below would fail without a crash.
    EXPECT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("title")).toString(), u"Panel-Kapitel");
    const QString attached = Tool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), F("panels-inhalt.pdf")});
    EXPECT_TRUE(attached.contains(QStringLiteral("2 embedded files")) && attached.contains(QStringLiteral("panel.txt")))
        << attached.toStdString();
    EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {F("panels-inhalt.pdf")}).contains(QRegularExpression(QStringLiteral("Author:\\s+Panel-Autor\\n"))));
    EXPECT_EQ(Annotations(F("panels-inhalt.pdf")).size() - 1, 1) << "the note beside the test PDF's link";
    // The tags panel listed the tree poppler reads, element by element with its depth (object
    // references are no elements), and none in the untagged copy.
    QStringList poppler;
    for (const QString& line : Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct"), F("tags-ua.pdf")}).split(u'\n')) {
      // The indent is measured on the full line and the name taken from the trimmed one. A line
      // with four leading blanks and the word P first becomes "2:P".
      const QString item = line.trimmed();
      // Skips blank lines, object references and lines that begin with a slash, so that only
      // elements remain to be compared.
      if (item.isEmpty() || item.startsWith(QStringLiteral("Object ")) || item.startsWith(u'/')) continue;
      // Two blanks of indent per level.
      poppler << QStringLiteral("%1:%2").arg(line.indexOf(item) / 2).arg(item.section(u' ', 0, 0));
    }
    const QString log = QString::fromUtf8(FvTestReadFile(Out + QStringLiteral("/selftest.txt")));
    const QRegularExpressionMatch listed = QRegularExpression(QStringLiteral("Strukturbaum: ([^\\n]*)")).match(log);
    ASSERT_TRUE(listed.hasMatch());
    // Without this, two empty lists would count as agreement.
    EXPECT_FALSE(poppler.isEmpty());
    // Compares the lists entry by entry, so a different order or depth fails as well as a missing
    // element.
    EXPECT_EQ(listed.captured(1).trimmed().split(u' ', Qt::SkipEmptyParts), poppler);
    EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct"), F("ohne-tags.pdf")}).trimmed().isEmpty());
    // The folder search found four hits: two in each file.
    for (const char* file : {"suchordner/a.pdf", "suchordner/b.pdf"})
      EXPECT_EQ(Tool(QStringLiteral("pdftotext"), {F(file), QStringLiteral("-")}).count(QStringLiteral("Suchwort")), 2) << file;
    // The layers panel's one layer, on by default.
    const QString json = Tool(QStringLiteral("qpdf"), {QStringLiteral("--json"), F("ebenen-panel.pdf")});
    EXPECT_TRUE(json.contains(QStringLiteral("Selbsttest-Ebene")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"/ON\"")));
  }

  // The word has to be found in the recognised file, and in the page it started from, which shows
  // that it was there to be read.
  static void TheRecognisedPageIsSearchableOracle()
  {
    FV_REQUIRE_TOOL("pdftotext");
    FV_REQUIRE_TOOL("tesseract");
    const QString text = Tool(QStringLiteral("pdftotext"), {F("ocr-erkannt.pdf"), QStringLiteral("-")});
    // Upper and lower case are ignored here, since recognition may confuse them. The source file
    // below has to match exactly.
    EXPECT_TRUE(text.contains(QStringLiteral("Selbsttest"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {F("ocr-vorlage.pdf"), QStringLiteral("-")}).contains(QStringLiteral("Selbsttest")));
  }

  // Follows references through qpdf's object map by hand, because the layer settings and the form
  // may be stored either in place or as separate objects. The three small functions below do that
  // work for both parts of the check.
  static void LayerAndDynamicXfaFilesInQpdfOracle()
  {
    FV_REQUIRE_TOOL("qpdf");
    FV_REQUIRE_TOOL("pdftotext");
    // Asks qpdf for a single top-level key and returns its value; the result is undefined when the
    // tool fails or the key is missing.
    auto json = [](const QString& AFile, const char* AKey) {
      return QJsonDocument::fromJson(
                 FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=") + QLatin1String(AKey), AFile})
                     .Stdout)
          .object()
          .value(QString::fromLatin1(AKey));
    };
    // Goes from the trailer to the document catalog: /Root holds a reference such as "1 0 R",
    // whose dictionary is stored under "obj:1 0 R".
    auto trailerRoot = [](const QJsonObject& AObjects) {
      const QString root = AObjects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject()
                               .value(QStringLiteral("/Root")).toString();
      return AObjects.value(QStringLiteral("obj:") + root).toObject().value(QStringLiteral("value")).toObject();
    };
    // Takes a text as a reference and looks it up; anything else is the value itself and comes
    // back unchanged. Names and plain texts are strings in the JSON too, so use it only where a
    // dictionary is expected.
    auto resolved = [](const QJsonObject& AObjects, const QJsonValue& AValue) {
      return AValue.isString() ? AObjects.value(QStringLiteral("obj:") + AValue.toString()).toObject().value(QStringLiteral("value"))
                               : AValue;
    };
    for (const char* file : {"ebenen.pdf", "xfa-dynamisch.pdf", "xfa-umgesetzt.pdf"})
      EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F(file)}).ExitCode, 0) << file;

    // The one layer the case read, named as it said and on by default.
    const QJsonObject layers = json(F("ebenen.pdf"), "qpdf").toArray().at(1).toObject();
    const QJsonObject properties = resolved(layers, trailerRoot(layers).value(QStringLiteral("/OCProperties"))).toObject();
    const QJsonArray groups = properties.value(QStringLiteral("/OCGs")).toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(resolved(layers, groups.at(0)).toObject().value(QStringLiteral("/Name")).toString(), u"u:Selbsttest-Ebene");
    const QJsonObject defaults = resolved(layers, properties.value(QStringLiteral("/D"))).toObject();
    // The entries are references, so this asks whether the very same group object is listed as
    // switched on.
    EXPECT_TRUE(defaults.value(QStringLiteral("/ON")).toArray().contains(groups.at(0))) << "visible by default";
    EXPECT_FALSE(defaults.value(QStringLiteral("/OFF")).toArray().contains(groups.at(0)));

    // The dynamic form before: an XFA stream and no fields; after: pages with the field and its data.
    const QJsonObject before = json(F("xfa-dynamisch.pdf"), "qpdf").toArray().at(1).toObject();
    const QJsonObject formBefore = resolved(before, trailerRoot(before).value(QStringLiteral("/AcroForm"))).toObject();
    EXPECT_TRUE(formBefore.contains(QStringLiteral("/XFA")));
    // This flag tells a viewer that the pages must first be built from the XFA data. After the
    // conversion neither the flag nor the XFA entry may remain.
    EXPECT_TRUE(trailerRoot(before).value(QStringLiteral("/NeedsRendering")).toBool());
    const QJsonObject after = json(F("xfa-umgesetzt.pdf"), "qpdf").toArray().at(1).toObject();
    const QJsonObject formAfter = resolved(after, trailerRoot(after).value(QStringLiteral("/AcroForm"))).toObject();
    EXPECT_FALSE(formAfter.contains(QStringLiteral("/XFA")));
    EXPECT_FALSE(trailerRoot(after).contains(QStringLiteral("/NeedsRendering")));
    const QJsonArray fields = json(F("xfa-umgesetzt.pdf"), "acroform").toObject().value(QStringLiteral("fields")).toArray();
    bool customer = false;
    // The full name may contain the names of parent fields, so it is enough that "Kunde" occurs in
    // it. One field with that name and the right value suffices.
    for (const QJsonValue& f : fields)
      customer = customer || (f.toObject().value(QStringLiteral("fullname")).toString().contains(QStringLiteral("Kunde")) &&
                              f.toObject().value(QStringLiteral("value")).toString() == u"u:Beispiel AG");
    EXPECT_TRUE(customer) << QJsonDocument(fields).toJson().toStdString();
    EXPECT_GE(json(F("xfa-umgesetzt.pdf"), "pages").toArray().size(), 1);
    // Proves that the converted pages show the form's text, and do not merely carry fields.
    EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {F("xfa-umgesetzt.pdf"), QStringLiteral("-")}).contains(QStringLiteral("Selbsttest-Formular")));
  }

  static void NoPlayerWasStarted()
  {
    // The stub creates the log on its first call, so a missing file means that it was never asked.
    // If the file exists, its content shows what was to be opened.
    EXPECT_FALSE(QFile::exists(Base + QStringLiteral("/xdg-open.log")))
        << FvTestReadFile(Base + QStringLiteral("/xdg-open.log")).constData();
  }
};

// Each check stands in its own block so that its trace ends there and a failure names the right
// check. A failed ASSERT leaves only the check function it is in, so the following checks still
// run.
TEST_F(SelfTestCases, WindowCaseFilesOracle)
{
  {
    SCOPED_TRACE("TheRunEndsWithAWellFormedReport");
    SelfTestCaseChecks::TheRunEndsWithAWellFormedReport();
  }
  {
    SCOPED_TRACE("AnnotationsOfTheWindowCasesInQpdfAndDrawnOracle");
    SelfTestCaseChecks::AnnotationsOfTheWindowCasesInQpdfAndDrawnOracle();
  }
  {
    SCOPED_TRACE("IncrementalSaveKeepsTheFirstRevisionOracle");
    SelfTestCaseChecks::IncrementalSaveKeepsTheFirstRevisionOracle();
  }
  {
    SCOPED_TRACE("ProtectedCopyIsAes256AndOpensWithThePasswordOracle");
    SelfTestCaseChecks::ProtectedCopyIsAes256AndOpensWithThePasswordOracle();
  }
  {
    SCOPED_TRACE("PdfACopiesNamePartAndLevelWithEveryFontEmbeddedOracle");
    SelfTestCaseChecks::PdfACopiesNamePartAndLevelWithEveryFontEmbeddedOracle();
  }
  {
    SCOPED_TRACE("FilledFormAgreesWithPdftkOracle");
    SelfTestCaseChecks::FilledFormAgreesWithPdftkOracle();
  }
}

// The checks here do not build on each other: each reads the run's files anew, so their order is
// free.
TEST_F(SelfTestCases, InvoiceCaseFilesOracle)
{
  {
    SCOPED_TRACE("InvoiceXmlPassesSchemaAndCenRulesOracle");
    SelfTestCaseChecks::InvoiceXmlPassesSchemaAndCenRulesOracle();
  }
  {
    SCOPED_TRACE("ZugferdFilesCarryTheXmlAndTheirXmpOracle");
    SelfTestCaseChecks::ZugferdFilesCarryTheXmlAndTheirXmpOracle();
  }
  {
    SCOPED_TRACE("CapturedInvoicesEqualTheTestInvoiceFieldByFieldOracle");
    SelfTestCaseChecks::CapturedInvoicesEqualTheTestInvoiceFieldByFieldOracle();
  }
}

// NoPlayerWasStarted covers the whole run and not just the media cases, because the log lies
// outside the individual cases.
TEST_F(SelfTestCases, ModelViewPanelAndMediaCaseFilesOracle)
{
  {
    SCOPED_TRACE("DirectCommandDocumentsShowTheirChangesOracle");
    SelfTestCaseChecks::DirectCommandDocumentsShowTheirChangesOracle();
  }
  {
    SCOPED_TRACE("GesturesLeaveTheRectanglesTheCasesExpectOracle");
    SelfTestCaseChecks::GesturesLeaveTheRectanglesTheCasesExpectOracle();
  }
  {
    SCOPED_TRACE("TheOwnViewsTargetIsWherePdftotextFindsTheWordOracle");
    SelfTestCaseChecks::TheOwnViewsTargetIsWherePdftotextFindsTheWordOracle();
  }
  {
    SCOPED_TRACE("TheShownHitIsWherePdftotextFindsTheWordOracle");
    SelfTestCaseChecks::TheShownHitIsWherePdftotextFindsTheWordOracle();
  }
  {
    SCOPED_TRACE("PanelFilesAgreeWithOutsideReadersOracle");
    SelfTestCaseChecks::PanelFilesAgreeWithOutsideReadersOracle();
  }
  {
    SCOPED_TRACE("TheRecognisedPageIsSearchableOracle");
    SelfTestCaseChecks::TheRecognisedPageIsSearchableOracle();
  }
  {
    SCOPED_TRACE("LayerAndDynamicXfaFilesInQpdfOracle");
    SelfTestCaseChecks::LayerAndDynamicXfaFilesInQpdfOracle();
  }
  {
    SCOPED_TRACE("NoPlayerWasStarted");
    SelfTestCaseChecks::NoPlayerWasStarted();
  }
}

}  // namespace
