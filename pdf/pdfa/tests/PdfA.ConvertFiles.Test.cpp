// The PDF/A converter's optional content, embedded-file and tagging steps, with pdfdetach as
// the outside reader of the attachments.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Converts small documents whose catalog entries and extra objects are given as raw text, then
// inspects the changed objects in memory and the log lines PdfAConvert returns. Tables of input
// and expected text cover the MIME type and language helpers on their own. Tests fetch results by
// object number, which works because the extra objects are numbered from 3 in the order given. The
// attachment test also saves the document and lets pdfdetach list what is inside.
TpdfAFlavour Flavour(const char* ACode)
{
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(ACode), f)) << ACode;
  return f;
}

// ACatalogExtra is pasted into the catalog dictionary as it is, so it must consist of complete key
// and value pairs. AMore follows the two objects TRawPdf starts with, which makes its first entry
// 3 0 R.
std::unique_ptr<TpdfDocument> Doc(const QByteArray& ACatalogExtra, const QList<QByteArray>& AMore = {})
{
  TRawPdf raw;
  raw.Objects[0] = "<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>";
  raw.Objects += AMore;
  return TpdfDocument::LoadFromBytes(raw.Bytes());
}

struct TTextCase { const char* Name; const char* In; const char* Out; };

class PdfMimeTypeOfTest : public testing::TestWithParam<TTextCase> {};
TEST_P(PdfMimeTypeOfTest, ByExtension)
{
  EXPECT_EQ(PdfMimeTypeOf(QString::fromLatin1(GetParam().In)), QString::fromLatin1(GetParam().Out));
}
// The extension is matched without regard to case, as "notes.TXT" shows. An unknown extension and
// a missing one both end at application/octet-stream.
const TTextCase kMimes[] = {
    {"Spreadsheet", "report.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"UpperCaseText", "notes.TXT", "text/plain"},
    {"Unknown", "data.bin", "application/octet-stream"},
    {"NoExtension", "README", "application/octet-stream"},
    {"Invoice", "factur-x.xml", "text/xml"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfMimeTypeOfTest, testing::ValuesIn(kMimes),
                         [](const auto& I) { return std::string(I.param.Name); });

class PdfNormalizeLangTest : public testing::TestWithParam<TTextCase> {};
TEST_P(PdfNormalizeLangTest, Normalises)
{
  const QString in = QString::fromLatin1(GetParam().In);
  EXPECT_EQ(PdfNormalizeLang(in), QString::fromLatin1(GetParam().Out));
  // Ties the two helpers together: a tag is valid exactly when normalising leaves it unchanged.
  // "en-US" stays and is valid, while "de_DE" becomes "de-DE" and is not.
  EXPECT_EQ(PdfIsValidLang(in), in == QString::fromLatin1(GetParam().Out));
}
// A subtag is cut to eight characters, so "privatesubtag" becomes "privates". A leading digit is
// dropped, and a text of hyphens alone leaves nothing.
const TTextCase kLangs[] = {
    {"Underscore", "de_DE", "de-DE"},     {"Valid", "en-US", "en-US"},
    {"DigitFirst", "1de", "de"},          {"LongSubtag", "de-x-privatesubtag", "de-x-privates"},
    {"OnlyHyphens", "---", ""},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfNormalizeLangTest, testing::ValuesIn(kLangs),
                         [](const auto& I) { return std::string(I.param.Name); });

// A type needs something on both sides of a single slash. The rejected texts have no slash,
// nothing before it, and one slash too many.
TEST(PdfAConvertFiles, MimeTypeTest)
{
  EXPECT_TRUE(PdfIsMimeType(QStringLiteral("text/xml")));
  EXPECT_FALSE(PdfIsMimeType(QStringLiteral("text xml")));
  EXPECT_FALSE(PdfIsMimeType(QStringLiteral("/xml")));
  EXPECT_FALSE(PdfIsMimeType(QStringLiteral("a/b/c")));
}

// Objects 3 and 4 are the two groups. The input breaks several rules at once: an /AS entry, an
// /Order without group 4, a configuration name used twice, and a configuration and a group without
// names.
TEST(PdfAConvertFiles, OptionalContentNamesAndOrder)
{
  auto doc = Doc("/OCProperties << /OCGs [3 0 R 4 0 R] /D << /Name (Standard) /AS [] /Order [3 0 R] >> "
                 "/Configs [<< /Name (Standard) >> << >>] >>",
                 {"<< /Type /OCG /Name (A) >>", "<< /Type /OCG >>"});
  PdfAConvert(*doc, Flavour("2b"));
  TpdfDict* props = doc->Resolve(doc->Catalog()->Get(u"OCProperties"))->As<TpdfDict>();
  TpdfDict* d = props->Get(u"D")->As<TpdfDict>();
  EXPECT_EQ(d->TextValue(u"Name"), QStringLiteral("Standard"));
  EXPECT_FALSE(d->Has(u"AS"));
  // Group 4 is added behind the existing entry, so the order the document had chosen is kept.
  EXPECT_EQ(d->Get(u"Order")->ToPdfString(), QStringLiteral("[3 0 R 4 0 R]"));
  TpdfArray* configs = props->Get(u"Configs")->As<TpdfArray>();
  // The default configuration keeps "Standard", so the one in /Configs with the same name has to
  // give way. The nameless one gets a generated name too, and all three end up different.
  EXPECT_EQ(configs->GetItem(0)->As<TpdfDict>()->TextValue(u"Name"), QStringLiteral("Konfiguration 2"));
  EXPECT_EQ(configs->GetItem(1)->As<TpdfDict>()->TextValue(u"Name"), QStringLiteral("Konfiguration"));
  EXPECT_EQ(doc->GetObject(4)->As<TpdfDict>()->TextValue(u"Name"), QStringLiteral("Ebene 2"));
}

TEST(PdfAConvertFiles, AttachmentKeptForPartThreeAndRemovedForPartTwo)
{
  FV_REQUIRE_TOOL("pdfdetach");
  // Both flavours start from an identically prepared document, so a different outcome can only
  // come from the flavour.
  for (const char* flavour : {"3b", "2b"}) {
    SCOPED_TRACE(flavour);
    auto doc = Doc("");
    PdfAddAttachment(*doc, QStringLiteral("report.xlsx"), "PK\x03\x04", QString(), QString(), afrUnspecified, false);
    // A stored Subtype with a blank is no MIME type; the relationship is left to the step.
    TpdfAttachment a = PdfReadAttachments(*doc).front();
    a.FileSpec->Remove(u"AFRelationship");
    // The way to the file's bytes is file specification, /EF, /F, stream. The steps are resolved
    // because a PDF may store these values as indirect references.
    TpdfStream* stream = doc->Resolve(doc->Resolve(a.FileSpec->Get(u"EF"))->As<TpdfDict>()->Get(u"F"))->As<TpdfStream>();
    stream->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("no type"));
    // Takes the stored dates away too, so the positive ModDate expected below has to come from the
    // converter. The MIME type likewise has to be found from the extension, as the stored Subtype
    // is unusable.
    stream->Dict()->Remove(u"Params");
    const QStringList log = PdfAConvert(*doc, Flavour(flavour));
    const std::vector<TpdfAttachment> after = PdfReadAttachments(*doc);
    if (QByteArray(flavour) == "2b") {
      EXPECT_TRUE(after.empty());
      EXPECT_TRUE(log.contains(QStringLiteral("Eingebettete Datei \"report.xlsx\" entfernt (PDF/A-2 erlaubt nur "
                                              "PDF/A-Dateien; für beliebige Anhänge PDF/A-3 wählen).")));
      // Nothing is left to list at part 2, so the checks on the kept attachment and the pdfdetach
      // run apply to "3b" alone.
      continue;
    }
    // An assertion that ends the test, because the lines below read after[0].
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].HasRelationship);
    EXPECT_TRUE(after[0].InAF);
    EXPECT_EQ(after[0].MimeType, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    EXPECT_GT(after[0].ModDate, 0);
    const QString file = FvTestTempDir() + QStringLiteral("/three.pdf");
    ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), file});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Stdout.contains("1 embedded files")) << r.Stdout.toStdString();
    EXPECT_TRUE(r.Stdout.contains("1: report.xlsx")) << r.Stdout.toStdString();
  }
}

TEST(PdfAConvertFiles, PartFourFWithoutAttachmentSaysSo)
{
  auto doc = Doc("");
  const QStringList log = PdfAConvert(*doc, Flavour("4f"));
  EXPECT_TRUE(log.contains(QStringLiteral("PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine.")));
}

// Object 4 uses Heading1, which has no role mapping, and object 5 uses Absatz, which is mapped to
// P. Object 5 is listed under both the root and object 4, so the walk meets it twice.
TEST(PdfAConvertFiles, TaggingLanguageAndRoles)
{
  auto doc = Doc("/Lang (de_DE) /StructTreeRoot 3 0 R",
                 {"<< /Type /StructTreeRoot /K [4 0 R 5 0 R] /RoleMap << /Absatz /P >> >>",
                  "<< /Type /StructElem /S /Heading1 /Lang (en_GB) /K [5 0 R] >>",
                  "<< /Type /StructElem /S /Absatz >>"});
  const QStringList log = PdfAConvert(*doc, Flavour("2a"));
  EXPECT_EQ(doc->Catalog()->TextValue(u"Lang"), QStringLiteral("de-DE"));
  // The input has no /MarkInfo, so the converter must create it.
  EXPECT_TRUE(doc->Resolve(doc->Catalog()->Get(u"MarkInfo"))->As<TpdfDict>()->BoolValue(u"Marked"));
  TpdfDict* roles = doc->GetObject(3)->As<TpdfDict>()->Get(u"RoleMap")->As<TpdfDict>();
  EXPECT_EQ(roles->NameValue(u"Heading1"), QStringLiteral("NonStruct"));
  // An existing mapping is left alone; only the unmapped type falls back to NonStruct.
  EXPECT_EQ(roles->NameValue(u"Absatz"), QStringLiteral("P"));
  EXPECT_EQ(doc->GetObject(4)->As<TpdfDict>()->TextValue(u"Lang"), QStringLiteral("en-GB"));
  EXPECT_EQ(log.count(QStringLiteral("Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet.")), 1);
  // Level A without a structure tree is told to choose B or U.
  auto plain = Doc("");
  EXPECT_TRUE(PdfAConvert(*plain, Flavour("2a")).join(u'|').contains(QStringLiteral("Stufe A verlangt")));
}

}  // namespace
