// The converted veraPDF corpus judged from outside: pages render as before (our renderer and
// pdftoppm), files without font, attachment, layer or annotation work validate clean, the new
// XMP packet passes xmllint and exiftool, a part-4 trailer has no Info (qpdf).
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/tests/PageCompare.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

// The Folder columns of the case tables below are relative to this directory, so "PDF_A-1b" must
// exist as a direct subfolder of it.
QString VeraDir() { return FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus"); }

// Turns a code such as "1b" or "4" from the case tables into a flavour. A code that does not parse
// is recorded as a failure but does not stop the caller, which goes on with f as TryParse left it.
TpdfAFlavour Flavour(const char* ACode)
{
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(ACode), f)) << ACode;
  return f;
}

// The PDF files of a folder, sorted, every AStep-th one.
QStringList Sample(const QString& AFolder, int32_t AStep)
{
  QStringList all;
  QDirIterator it(AFolder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) all << it.next();
  // QDirIterator promises no order. Without the sort, the step below would pick different files
  // from one machine to the next.
  all.sort();
  QStringList out;
  // With 25 files and a step of 12 this takes indexes 0, 12 and 24. AStep must be positive, since
  // a step of 0 would never leave the loop.
  for (qsizetype i = 0; i < all.size(); i += AStep) out << all[i];
  return out;
}

// Log lines that announce a change of what a page shows.
bool NamesVisualChange(const QStringList& ALog)
{
  // Fragments of the converter's German log lines, matched as substrings without regard to case.
  // When the converter gains a message about a change in what a page shows, a word of it has to go
  // in here, or the page is compared and may fail. A word that is too general has the opposite
  // effect and quietly takes pages out of the comparison.
  static const QStringList kWords = {QStringLiteral("Transparenz"),   QStringLiteral("Weiche Masken"),
                                     QStringLiteral("Füllmethoden"),  QStringLiteral("Seitengrößen"),
                                     QStringLiteral("8 Bit"),         QStringLiteral("Optionale Inhalte"),
                                     QStringLiteral("PostScript"),    QStringLiteral("ICC-Profile"),
                                     QStringLiteral("nicht darstellbare"), QStringLiteral("Alternative Bilder"),
                                     QStringLiteral("Referenz-XObjects"), QStringLiteral("Anmerkungen"),
                                     QStringLiteral("Erscheinungsbild"), QStringLiteral("XFA")};
  for (const QString& line : ALog)
    for (const QString& w : kWords)
      if (line.contains(w, Qt::CaseInsensitive)) return true;
  return false;
}

// Pages whose conversion changes the picture without a log line: the transfer function that
// graphics states lose is not announced; a form that asks for appearances (NeedAppearances) is
// drawn by pdftoppm with appearances of its own before conversion and with the stored ones after.
const QStringList kSilentVisualChanges = {QStringLiteral("6-2-5-t02-fail-a.pdf"), QStringLiteral("6-4-1-t02-fail-a.pdf")};

// Renders page 1 at 72 dpi into AStem.png. The -singlefile option keeps a page number out of the
// file name, so the picture can be loaded by a known path. Callers reuse the same stem for file
// after file; the exit code check keeps a failed run from returning the picture an earlier file
// left there. A failed run gives a null image.
QImage Poppler(const QString& AFile, const QString& AStem)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                     QStringLiteral("-f"), QStringLiteral("1"),
                                                                     QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                                                     AFile, AStem});
  return r.ExitCode == 0 ? QImage(AStem + QStringLiteral(".png")) : QImage();
}

// Name becomes the last part of the gtest name, so it has to be unique in its table and made of
// letters, digits or underscores. Flavour is a code for the Flavour() helper.
struct TRenderCase { const char* Name; const char* Folder; const char* Flavour; };
class PdfAConvertRenderTest : public testing::TestWithParam<TRenderCase> {};

// Judges the first page of the sampled files, each renderer against its own earlier picture, so
// differences between the two renderers do not matter. A file passes through load, picture,
// conversion, save, reload and second picture.
TEST_P(PdfAConvertRenderTest, PagesLookAsBefore)
{
  FV_REQUIRE_TOOL("pdftoppm");
  const QString folder = VeraDir() + u'/' + QLatin1String(GetParam().Folder);
  if (!QDir(folder).exists()) FV_TEST_MISSING("no corpus folder " << folder.toStdString());
  const QString dir = FvTestTempDir();
  int32_t compared = 0, skipped = 0;
  for (const QString& path : Sample(folder, 12)) {
    // Adds the path to failures inside the loop, whose own messages name just the renderer.
    SCOPED_TRACE(path.toStdString());
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
      // There is no page 0 to draw. Such a file counts neither as compared nor as skipped.
      if (doc->PageCount() == 0) continue;
    } catch (const EpdfError&) {
      continue;  // files the corpus keeps broken on purpose
    }
    // Has to come before PdfAConvert, which changes the document in place. Afterwards the old look
    // could be had only by loading the file again.
    const QImage oursBefore = PdfSkiaPageImage(*doc, 0, 1.0);
    // This call stands outside the try block, so an exception from the conversion fails the test
    // instead of passing for a broken corpus file.
    const QStringList log = PdfAConvert(*doc, Flavour(GetParam().Flavour));
    // A page that was meant to change cannot be held to its old picture. The silent list holds
    // bare endings of file names, hence endsWith on the full path.
    if (NamesVisualChange(log) ||
        std::any_of(kSilentVisualChanges.begin(), kSilentVisualChanges.end(), [&](const QString& N) { return path.endsWith(N); })) {
      ++skipped;
      continue;
    }
    // One set of bytes serves both renderers: it is reloaded for ours and written to disk for
    // pdftoppm. The comparison therefore covers saving and parsing as well as the conversion in
    // memory.
    const QByteArray out = doc->SaveToBytes();
    auto again = TpdfDocument::LoadFromBytes(out);
    const QImage oursAfter = PdfSkiaPageImage(*again, 0, 1.0);
    const QString converted = dir + QStringLiteral("/converted.pdf");
    ASSERT_TRUE(FvTestWriteFile(converted, out));
    // Rendered from the corpus file itself, since doc already holds the converted state by now.
    const QImage popplerBefore = Poppler(path, dir + QStringLiteral("/before"));
    const QImage popplerAfter = Poppler(converted, dir + QStringLiteral("/after"));
    // For 8-bit samples with a peak of 255, 30 dB stands for a root mean square difference of
    // about 8 levels (255 / 10^1.5). That leaves room for small rendering differences but not for
    // lost content of any size.
    EXPECT_GE(FvPsnr(FvShrink4(oursBefore), FvShrink4(oursAfter)), 30.0) << "our renderer";
    // Before, poppler draws a missing font with its own stand-in; after, the embedded substitute.
    // Those two differ by whichever fonts the machine has, so only our renderer, which picks the
    // same substitute both times, judges such a page.
    const bool substituted = std::any_of(log.begin(), log.end(), [](const QString& L) {
      return L.startsWith(QStringLiteral("Nicht eingebettete Schrift"));
    });
    // If pdftoppm could not draw the original there is nothing to compare with. Only the earlier
    // picture is tested for null, so a converted file that pdftoppm fails to draw still reaches
    // the comparison.
    if (!popplerBefore.isNull() && !substituted) {
      EXPECT_GE(FvPsnr(FvShrink4(popplerBefore), FvShrink4(popplerAfter)), 30.0) << "pdftoppm";
    }
    ++compared;
  }
  std::cout << GetParam().Folder << ": " << compared << " pages compared, " << skipped << " with a visual change logged\n";
  // Keeps the test from passing because nearly everything was skipped. Eleven pages at a step of
  // 12 need a folder of at least 121 PDF files, so a larger step or a longer word list can break
  // this line.
  EXPECT_GT(compared, 10);
}
const TRenderCase kRenderCases[] = {
    {"PartOne", "PDF_A-1b", "1b"},
    {"PartTwo", "PDF_A-2b", "2b"},
    {"PartFour", "PDF_A-4", "4"},
};
// The lambda replaces the numeric suffix with Name, giving test names that end in /PartOne and so
// on, which can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAConvertRenderTest, testing::ValuesIn(kRenderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- files that end clean

struct TCleanCase {
  // Suffix of the gtest name, under the same limits as in TRenderCase.
  const char* Name;
  const char* Folder;
  const char* Flavour;
  QStringList Outside;   // clause prefixes of work this converter does not do yet
  double Floor;          // fraction that must end clean
  QStringList MustPass;  // file names that must end clean
};
class PdfAConvertCleanTest : public testing::TestWithParam<TCleanCase> {};

// True for the clause itself or one below it. The added dot keeps the match on whole numbers:
// "6.3" covers "6.3" and "6.3.2" but not "6.30", and "6.2.1" would not cover "6.2.10".
bool Outside(const QString& AClause, const QStringList& APrefixes)
{
  return std::any_of(APrefixes.begin(), APrefixes.end(),
                     [&](const QString& P) { return AClause == P || AClause.startsWith(P + u'.'); });
}

// Measures which share of the files within the converter's reach validates clean after conversion.
// Two demands apply: the share has to reach Floor, and the files in MustPass have to be clean
// whatever the share is.
TEST_P(PdfAConvertCleanTest, FilesWithoutOtherWorkValidateClean)
{
  const QString folder = VeraDir() + u'/' + QLatin1String(GetParam().Folder);
  if (!QDir(folder).exists()) FV_TEST_MISSING("no corpus folder " << folder.toStdString());
  const TpdfAFlavour flavour = Flavour(GetParam().Flavour);
  QStringList files = Sample(folder, 4);
  // Adds the named files that the sampling may have passed over. A name that is not found anywhere
  // below the folder ends the test, so a renamed corpus file cannot drop out unnoticed.
  for (const QString& name : GetParam().MustPass) {
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext()) << name.toStdString();
    const QString path = it.next();
    // Both searches start from the same folder string, so equal files give equal paths. Without
    // this check, a file the sample had already picked would count twice in the fraction.
    if (!files.contains(path)) files << path;
  }
  int32_t eligible = 0, clean = 0;
  for (const QString& path : files) {
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const EpdfError&) {
      continue;
    }
    // Takes the clause from the second folder level. For a path that continues "6.1 X/6.1.2 File
    // header/a.pdf" after the folder, the + 1 drops the slash, the first section() gives "6.1.2
    // File header" and the second cuts it at the blank to "6.1.2".
    const QString section = path.mid(folder.size() + 1).section(u'/', 1, 1).section(u' ', 0, 0);
    // Has to run before PdfAConvert, because the filter below asks what was wrong with the source
    // file.
    const std::vector<TpdfAIssue> before = PdfAValidate(*doc, flavour);
    // Both tests are needed. The folder also catches files that show no issue themselves but
    // belong to an excluded clause, while the issues catch files from other folders that need
    // excluded work too.
    if (Outside(section, GetParam().Outside) ||
        std::any_of(before.begin(), before.end(), [&](const TpdfAIssue& I) { return Outside(I.Clause, GetParam().Outside); }))
      continue;
    ++eligible;
    PdfAConvert(*doc, flavour);
    // Validates what a reader of the saved file would get, not the state in memory.
    auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    const std::vector<TpdfAIssue> after = PdfAValidate(*again, flavour);
    if (after.empty()) {
      ++clean;
    } else if (std::any_of(GetParam().MustPass.begin(), GetParam().MustPass.end(),
                           [&](const QString& N) { return path.endsWith(N); })) {
      // Records the failure and goes on, so one run reports every required file that is not clean.
      // The first issue stands for the rest.
      ADD_FAILURE() << path.toStdString() << ": " << after.front().Rule().toStdString() << " "
                    << after.front().Message.toStdString();
    } else if (qEnvironmentVariableIsSet("FV_PDFA_VERBOSE")) {
      std::cout << "  " << path.toStdString() << ": " << after.front().Rule().toStdString() << " "
                << after.front().Message.toStdString() << "\n";
    }
  }
  // Guards the division below and fails the case when the filter leaves nothing.
  ASSERT_GT(eligible, 0);
  const double fraction = double(clean) / eligible;
  // Rounds to one decimal: 15 of 16 is 0.9375, times 1000 gives 937.5, rounded 938, printed as
  // 93.8.
  std::cout << GetParam().Folder << ": " << clean << "/" << eligible << " files without font, attachment, layer or "
            << "annotation work validate clean after conversion (" << qRound(fraction * 1000) / 10.0 << " %)\n";
  // At a Floor of 0.9 and 16 eligible files, 15 clean ones pass (0.9375) and 14 do not (0.875).
  EXPECT_GE(fraction, GetParam().Floor);
}
// Clause numbers differ between the parts of the standard, so each row needs its own Outside list.
// MustPass also names "fail" files: they break a rule as they stand in the corpus and have to be
// clean once converted.
const TCleanCase kCleanCases[] = {
    {"PartOne", "PDF_A-1b", "1b", {QStringLiteral("6.3"), QStringLiteral("6.5"), QStringLiteral("6.9")}, 0.9,
     {QStringLiteral("veraPDF test suite 6-2-10-t02-pass-a.pdf"), QStringLiteral("veraPDF test suite 6-2-8-t03-fail-a.pdf"),
      QStringLiteral("veraPDF test suite 6-7-3-t01-fail-a.pdf")}},
    {"PartTwo", "PDF_A-2b", "2b",
     {QStringLiteral("6.2.11"), QStringLiteral("6.3"), QStringLiteral("6.4"), QStringLiteral("6.8"), QStringLiteral("6.9")},
     0.9,
     {QStringLiteral("veraPDF test suite 6-2-2-t01-fail-a.pdf"), QStringLiteral("veraPDF test suite 6-2-5-t01-fail-a.pdf"),
      QStringLiteral("veraPDF test suite 6-6-2-1-t01-fail-a.pdf")}},
    {"PartFour", "PDF_A-4", "4",
     {QStringLiteral("6.2.10"), QStringLiteral("6.3"), QStringLiteral("6.4"), QStringLiteral("6.8"), QStringLiteral("6.9"),
      QStringLiteral("6.10")},
     0.9,
     {QStringLiteral("veraPDF test suite 6-1-3-t01-fail-a.pdf"), QStringLiteral("veraPDF test suite 6-2-5-t01-fail-a.pdf")}},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAConvertCleanTest, testing::ValuesIn(kCleanCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- XMP and Info

std::unique_ptr<TpdfDocument> DocWithXmp(const QByteArray& AXmp)
{
  TRawPdf raw;
  // Replaces object 1 with a catalog that refers to object 3. The stream appended next must become
  // that object, so nothing may be appended before it.
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>";
  // Length counts the bytes of the packet alone. The line break before endstream is not part of
  // it.
  raw.Objects += "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(AXmp.size()) + " >>\nstream\n" + AXmp +
                 "\nendstream";
  return TpdfDocument::LoadFromBytes(raw.Bytes());
}

// Checks what becomes of foreign XMP: a property of a known schema stays, one declared by an
// extension schema stays, and an undeclared one goes. Two outside tools read the result, one the
// bare packet and the other the saved PDF.
TEST(PdfAConvertXmp, NewPacketPassesXmllintAndExiftool)
{
  FV_REQUIRE_TOOL("xmllint");
  FV_REQUIRE_TOOL("exiftool");
  // Four descriptions: photoshop:City from a known schema, an extension schema that declares
  // mine:Kept, the property mine:Kept itself, and other:Dropped, whose namespace is declared by no
  // extension schema. The namespace URI in the extension schema has to match the one bound to the
  // mine prefix, or Kept would be undeclared as well.
  const QByteArray xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
      "photoshop:City=\"Bonn\"/>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
      "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
      "<pdfaSchema:schema>Mine</pdfaSchema:schema>"
      "<pdfaSchema:namespaceURI>http://example.com/mine/</pdfaSchema:namespaceURI>"
      "<pdfaSchema:prefix>mine</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
      "<pdfaProperty:name>Kept</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
      "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>a</pdfaProperty:description>"
      "</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:mine=\"http://example.com/mine/\" mine:Kept=\"yes\"/>"
      "<rdf:Description rdf:about=\"\" xmlns:other=\"http://example.com/other/\" other:Dropped=\"no\"/>"
      "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  auto doc = DocWithXmp(xmp);
  PdfAConvert(*doc, Flavour("2b"));
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/packet.xml"), TpdfMetadata::XmpOf(*doc).toUtf8()));
  // With --noout xmllint prints no document, so its exit code tells whether the packet is
  // well-formed XML.
  const TFvToolResult lint = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), dir + QStringLiteral("/packet.xml")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Stderr.toStdString();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/out.pdf"), doc->SaveToBytes()));
  // -G1 puts the group in brackets before each tag and -s prints tag names instead of
  // descriptions. The strings expected below depend on both.
  const TFvToolResult exif = FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-xmp:all"), QStringLiteral("-G1"),
                                                                         QStringLiteral("-s"), dir + QStringLiteral("/out.pdf")});
  ASSERT_EQ(exif.ExitCode, 0) << exif.Stderr.toStdString();
  // exiftool pads its columns with blanks. simplified() reduces each run of white space, line ends
  // included, to one blank, so that "[XMP-pdfaid] Part : 2" can be searched for as written.
  const QString tags = QString::fromUtf8(exif.Stdout).simplified();
  EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-pdfaid] Part : 2"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-pdfaid] Conformance : B"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-pdf] Producer : Folvane"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("[XMP-photoshop] City : Bonn"))) << tags.toStdString();
  EXPECT_TRUE(tags.contains(QStringLiteral("Kept : yes"))) << tags.toStdString();
  // Searched without group or value, so the property may not turn up under another prefix either.
  EXPECT_FALSE(tags.contains(QStringLiteral("Dropped"))) << tags.toStdString();
}

// Starts from a document that does have an Info dictionary, so its absence at the end is the work
// of the conversion to part 4.
TEST(PdfAConvertXmp, PartFourTrailerHasNoInfo)
{
  FV_REQUIRE_TOOL("qpdf");
  TRawPdf raw;
  // Appended as the third object, which is the one the trailer entry below points to.
  raw.Objects += "<< /Title (T) /Producer (P) >>";
  raw.Trailer += " /Info 3 0 R";
  auto doc = TpdfDocument::LoadFromBytes(raw.Bytes());
  PdfAConvert(*doc, Flavour("4"));
  const QString file = FvTestTempDir() + QStringLiteral("/four.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), file});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Shows that qpdf really printed a trailer. Without it, empty output would satisfy the check for
  // a missing /Info.
  EXPECT_TRUE(r.Stdout.contains("/Root")) << r.Stdout.toStdString();
  EXPECT_FALSE(r.Stdout.contains("/Info")) << r.Stdout.toStdString();
}

}  // namespace

namespace {

// ---------------------------------------------------------------- what --pdfa ends with

struct TNoFindingsCase {
  const char* Name;
  const char* Folder;
  const char* Flavour;
  // Has to be at least 1, which takes the whole folder. It is passed on to Sample.
  int32_t Step;          // every Step-th file
  QStringList MustPass;  // file names that must end without findings
};
class PdfAConvertNoFindingsTest : public testing::TestWithParam<TNoFindingsCase> {};

// Convert, save, reopen and check, as "--pdfa" does; prints the fraction ending "Keine Befunde".
TEST_P(PdfAConvertNoFindingsTest, FractionEndingWithoutFindings)
{
  const QString folder = VeraDir() + u'/' + QLatin1String(GetParam().Folder);
  if (!QDir(folder).exists()) FV_TEST_MISSING("no corpus folder " << folder.toStdString());
  const TpdfAFlavour flavour = Flavour(GetParam().Flavour);
  QStringList files = Sample(folder, GetParam().Step);
  for (const QString& name : GetParam().MustPass) {
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext()) << name.toStdString();
    const QString path = it.next();
    if (!files.contains(path)) files << path;
  }
  // Unlike in the clean test, no clause is filtered out here: total covers all chosen files,
  // including those that cannot be loaded.
  int32_t total = 0, clean = 0;
  for (const QString& path : files) {
    ++total;
    // Declared outside the try block because the handler adds to it and the code after it reads
    // it.
    std::vector<TpdfAIssue> after;
    try {
      auto doc = TpdfDocument::LoadFromFile(path);
      // PDF/A does not allow encryption, so it is taken off before the conversion.
      if (doc->IsEncrypted()) doc->RemoveEncryption();
      PdfAConvert(*doc, flavour);
      auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
      after = PdfAValidate(*again, flavour);
    } catch (const Exception& E) {
      // Turns an exception into an issue, with "-" in place of a clause. The file then counts as
      // not clean, and the output below can print the message like that of any other issue, or
      // fail the test if the file is in MustPass.
      after.push_back(TpdfAIssue{QStringLiteral("-"), E.Message()});
    }
    const bool must = std::any_of(GetParam().MustPass.begin(), GetParam().MustPass.end(),
                                  [&](const QString& N) { return path.endsWith(N); });
    if (after.empty()) {
      ++clean;
    } else if (must) {
      ADD_FAILURE() << path.toStdString() << ": " << after.front().Rule().toStdString() << " "
                    << after.front().Message.toStdString();
    } else if (qEnvironmentVariableIsSet("FV_PDFA_VERBOSE")) {
      std::cout << "  " << path.toStdString() << ": " << after.front().Rule().toStdString() << " "
                << after.front().Message.toStdString() << "\n";
    }
  }
  // 1000.0 forces floating-point division and max(1, total) keeps the divisor from being 0. For 45
  // of 60 files this gives 750, printed as 75 %.
  std::cout << GetParam().Folder << ": " << clean << "/" << total << " converted files end \"Keine Befunde\" ("
            << qRound(1000.0 * clean / std::max(1, total)) / 10.0 << " %)\n";
  // The share is reported, not held to a floor. The firm demands of this test are the MustPass
  // files.
  EXPECT_GT(clean, 0);
}
// Here a row has neither excluded clauses nor a floor. A Step of 1 converts every PDF in the 2u
// and 3b folders, a Step of 4 every fourth one in the others.
const TNoFindingsCase kNoFindings[] = {
    {"PartOneB", "PDF_A-1b", "1b", 4,
     {QStringLiteral("veraPDF test suite 6-2-10-t02-pass-a.pdf"), QStringLiteral("veraPDF test suite 6-2-8-t03-fail-a.pdf"),
      QStringLiteral("veraPDF test suite 6-7-3-t01-fail-a.pdf")}},
    {"PartTwoB", "PDF_A-2b", "2b", 4,
     {QStringLiteral("veraPDF test suite 6-2-2-t01-fail-a.pdf"), QStringLiteral("veraPDF test suite 6-2-5-t01-fail-a.pdf"),
      QStringLiteral("veraPDF test suite 6-6-2-1-t01-fail-a.pdf")}},
    {"PartTwoU", "PDF_A-2u", "2u", 1,
     {QStringLiteral("veraPDF test suite 6-2-11-7-2-t01-fail-a.pdf"),
      QStringLiteral("veraPDF test suite 6-2-11-7-2-t02-fail-c.pdf")}},
    {"PartThreeB", "PDF_A-3b", "3b", 1,
     {QStringLiteral("veraPDF test suite 6-8-t01-fail-a.pdf"), QStringLiteral("veraPDF test suite 6-8-t02-fail-a.pdf")}},
    {"PartFour", "PDF_A-4", "4", 4,
     {QStringLiteral("veraPDF test suite 6-1-3-t01-fail-a.pdf"), QStringLiteral("veraPDF test suite 6-2-5-t01-fail-a.pdf")}},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAConvertNoFindingsTest, testing::ValuesIn(kNoFindings),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

namespace {

// ---------------------------------------------------------------- PDFBox Preflight (PDF/A-1b)

// Source files whose kept XMP descriptions Preflight rejects: the converter keeps a description
// by its namespaces and does not judge the values or property names inside (tiff/exif values
// of the wrong type, an xmpMM:Manifest, an extension schema under a wrong prefix).
const QStringList kPreflightExcluded = {QStringLiteral("6-7-2-t03-fail-g.pdf"), QStringLiteral("6-7-2-t14-fail-h.pdf"),
                                        QStringLiteral("6-7-2-t15-fail-r.pdf"), QStringLiteral("6-7-8-t06-fail-a.pdf")};

// Cross-checks our validator against a second one: files that ours finds clean after conversion go
// to Preflight, and an empty verdict means it agrees.
TEST(PdfAConvertPreflight, CleanPartOneOutputsPass)
{
  if (!FvPreflightAvailable()) FV_TEST_MISSING("java or PDFBox Preflight missing");
  const QString folder = VeraDir() + QStringLiteral("/PDF_A-1b");
  if (!QDir(folder).exists()) FV_TEST_MISSING("no corpus folder " << folder.toStdString());
  const TpdfAFlavour flavour = Flavour("1b");
  int32_t judged = 0;
  for (const QString& path : Sample(folder, 20)) {
    if (std::any_of(kPreflightExcluded.begin(), kPreflightExcluded.end(), [&](const QString& N) { return path.endsWith(N); }))
      continue;
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
      // Inside the try block, so a file whose conversion throws is passed over here. The save
      // below is outside it, and an exception there fails the test.
      PdfAConvert(*doc, flavour);
    } catch (const Exception&) {
      continue;
    }
    // The bytes checked by our validator are the same ones written out for Preflight, so both
    // judge one file.
    const QByteArray out = doc->SaveToBytes();
    auto again = TpdfDocument::LoadFromBytes(out);
    if (!PdfAValidate(*again, flavour).empty()) continue;  // only files our check calls clean
    const QString file = FvTestTempDir() + QStringLiteral("/preflight.pdf");
    ASSERT_TRUE(FvTestWriteFile(file, out));
    const QString verdict = FvPreflight(file);
    // Shows the last 2000 characters at most, to keep a long report from flooding the log.
    EXPECT_TRUE(verdict.isEmpty()) << path.toStdString() << "\n" << verdict.right(2000).toStdString();
    ++judged;
  }
  std::cout << "PDFBox Preflight judged " << judged << " converted PDF/A-1b files\n";
  // At least 11 files have to get through the exclusions, the conversion and our own check. At a
  // step of 20 that takes a folder of 201 PDF files or more.
  EXPECT_GT(judged, 10);
}

}  // namespace
