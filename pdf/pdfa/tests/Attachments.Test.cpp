// Embedded files: listing, reading, removing and adding, against qpdf and pdfdetach on the
// corpus and on files we write.
#include "pdf/pdfa/Folvane.Attachments.h"

#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace {

// A one-page document without Names or AF.
std::unique_ptr<TpdfDocument> NewDoc(const char* AVersion = "1.4")
{
  QByteArray pdf = "%PDF-" + QByteArray(AVersion) +
                   "\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                   "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                   "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n";
  // There is no cross-reference table: startxref gives the offset of the trailer keyword, so the
  // loader has to find the three objects without one. Size 4 counts object 0 as well.
  const qsizetype xref = pdf.size();
  pdf += "trailer\n<< /Root 1 0 R /Size 4 >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return TpdfDocument::LoadFromBytes(pdf);
}

// Keeps the order in which PdfReadAttachments returns the records, because the tests compare order
// as well as names.
QStringList Keys(TpdfDocument& ADoc)
{
  QStringList out;
  for (const TpdfAttachment& a : PdfReadAttachments(ADoc)) out << a.Key;
  return out;
}

// Attachment keys as qpdf lists them.
QStringList QpdfKeys(const QString& AFile, const QString& APassword = QString())
{
  QStringList args{QStringLiteral("--list-attachments"), AFile};
  if (!APassword.isEmpty()) args.prepend(QStringLiteral("--password=") + APassword);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), args);
  QStringList out;
  // The greedy first group runs to the last arrow, so from "a -> b -> 7,0" the key "a -> b" is
  // taken. Lines of another shape, such as messages, are skipped.
  static const QRegularExpression line(QStringLiteral("^(.*) -> \\d+,\\d+$"));
  for (const QString& l : QString::fromUtf8(r.Stdout).split(u'\n')) {
    const auto m = line.match(l);
    if (m.hasMatch()) out << m.captured(1);
  }
  return out;
}

}  // namespace

// Walks one document through its whole life: five additions, of which one replaces another, then
// reading, then removal down to nothing. The later counts depend on the earlier additions.
TEST(PdfAttachments, AddListReadRemove)
{
  auto doc = NewDoc();
  EXPECT_TRUE(PdfReadAttachments(*doc).empty());
  PdfAddAttachment(*doc, QStringLiteral("c.txt"), "drei", QStringLiteral("text/plain"), QString(), afrData, false);
  PdfAddAttachment(*doc, QStringLiteral("a.txt"), "eins", QStringLiteral("text/plain"), QStringLiteral("Erste"), afrSource, true);
  PdfAddAttachment(*doc, QStringLiteral("b.txt"), "zwei", QString(), QString(), afrUnspecified, false);
  PdfAddAttachment(*doc, QStringLiteral("invoice.xml"), "<a/>", QStringLiteral("text/xml"), QString(), afrAlternative, true);
  PdfAddAttachment(*doc, QStringLiteral("INVOICE.XML"), "<b/>", QStringLiteral("text/xml"), QString(), afrAlternative, true);
  // Names match without regard to case, so INVOICE.XML replaces invoice.xml and takes over its
  // spelling. The rest is ordered by character code, not by time of adding: 'I' comes before 'a'.
  EXPECT_EQ(Keys(*doc).join(u' ').toStdString(), "INVOICE.XML a.txt b.txt c.txt");
  // The document began as 1.4; adding an attachment raises the version.
  EXPECT_EQ(doc->Version(), QStringLiteral("1.7"));

  const std::vector<TpdfAttachment> list = PdfReadAttachments(*doc);
  // The reference points into list, which therefore has to outlive it. Index 1 is a.txt, since
  // INVOICE.XML sorts first.
  const TpdfAttachment& a = list[1];
  EXPECT_EQ(a.FileName, QStringLiteral("a.txt"));
  EXPECT_EQ(a.Description, QStringLiteral("Erste"));
  EXPECT_EQ(a.MimeType, QStringLiteral("text/plain"));
  EXPECT_EQ(a.Relationship, afrSource);
  EXPECT_TRUE(a.HasRelationship);
  EXPECT_TRUE(a.InAF);
  EXPECT_EQ(a.Size, 4);
  // The date is a day count from 30 December 1899; 40000 falls in July 2009, so this only shows
  // that a present-day date was set.
  EXPECT_GT(a.ModDate, 40000);
  // 16 raw bytes, the length of an MD5 digest, not its 32 hex digits.
  EXPECT_EQ(a.Checksum.size(), 16);
  EXPECT_FALSE(list[2].InAF);

  QByteArray data;
  ASSERT_TRUE(PdfAttachmentData(*doc, QStringLiteral("invoice.xml"), data));
  EXPECT_EQ(data, QByteArray("<b/>"));
  EXPECT_FALSE(PdfAttachmentData(*doc, QStringLiteral("d.txt"), data));
  // A failed lookup empties the buffer, which still held "<b/>" from the call before.
  EXPECT_TRUE(data.isEmpty());

  // AF held a.txt and the replaced invoice: the replaced one left AF with it.
  TpdfArray* af = PdfDictArray(*doc, doc->Catalog(), "AF");
  ASSERT_NE(af, nullptr);
  EXPECT_EQ(af->Count(), 2);

  // Removal ignores case as well: A.TXT takes out a.txt, which is why the second attempt below
  // finds nothing.
  for (const char* n : {"A.TXT", "b.txt", "c.txt", "invoice.xml"}) EXPECT_TRUE(PdfRemoveAttachment(*doc, QString::fromLatin1(n))) << n;
  EXPECT_FALSE(PdfRemoveAttachment(*doc, QStringLiteral("a.txt")));
  TpdfDict* names = PdfDictDict(*doc, doc->Catalog(), "Names");
  ASSERT_NE(names, nullptr);  // Names stays, without its tree
  EXPECT_FALSE(names->Has("EmbeddedFiles"));
  // The AF array goes with its last entry instead of staying behind empty.
  EXPECT_FALSE(doc->Catalog()->Has("AF"));
}

TEST(PdfAttachments, NonLatinNamesAndVersionTwo)
{
  auto doc = NewDoc("2.0");
  PdfAddAttachment(*doc, QStringLiteral("Rechnung €.xml"), "x", QString(), QString(), afrData, false);
  // The version is only ever raised to what attachments need; a 2.0 document is not set back to
  // 1.7.
  EXPECT_EQ(doc->Version(), QStringLiteral("2.0"));
  // A copy, because the returned vector is gone at the end of this statement.
  const TpdfAttachment a = PdfReadAttachments(*doc).at(0);
  EXPECT_EQ(a.FileName, QStringLiteral("Rechnung €.xml"));
  EXPECT_EQ(a.Key, QStringLiteral("Rechnung €.xml"));
  auto* uf = PdfAs<TpdfString>(PdfDictGet(*doc, a.FileSpec, "UF"));
  ASSERT_NE(uf, nullptr);
  // FE FF is the byte order mark of UTF-16BE, the form in which a PDF text string holds such a
  // name.
  EXPECT_TRUE(uf->Bytes().startsWith("\xFE\xFF"));
}

TEST(PdfAttachments, AfOnlyAndMissingParams)
{
  auto doc = NewDoc();
  // A file specification only in AF, listed once although AF names it twice; one without
  // Params, one whose Params lacks Size.
  auto addSpec = [&](const char* AName, const char* AParams) {
    auto s = std::make_unique<TpdfStream>();
    s->SetData("abc");
    if (AParams) s->Dict()->Put(QStringLiteral("Params"), std::make_unique<TpdfDict>());
    const int32_t sn = doc->AddObject(std::move(s));
    auto spec = std::make_unique<TpdfDict>();
    spec->PutText(QStringLiteral("F"), QString::fromLatin1(AName));
    auto ef = std::make_unique<TpdfDict>();
    ef->PutRef(QStringLiteral("F"), sn, 0);
    spec->Put(QStringLiteral("EF"), std::move(ef));
    return doc->AddObject(std::move(spec));
  };
  const int32_t a = addSpec("ohne.txt", nullptr), b = addSpec("leer.txt", "");
  auto* af = doc->Catalog()->Put(QStringLiteral("AF"), std::make_unique<TpdfArray>());
  for (int32_t n : {a, a, b}) af->Add(std::make_unique<TpdfRef>(n, 0));
  const std::vector<TpdfAttachment> list = PdfReadAttachments(*doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Key, QStringLiteral("ohne.txt"));
  // The two gaps are told apart: no Params at all gives size 0, a Params without Size gives -1.
  // Neither is the true length of 3.
  EXPECT_EQ(list[0].Size, 0);
  EXPECT_EQ(list[1].Size, -1);
  EXPECT_TRUE(list[0].InAF);
  EXPECT_FALSE(list[0].HasRelationship);
  EXPECT_TRUE(PdfRemoveAttachment(*doc, QStringLiteral("ohne.txt")));
  // Both entries for ohne.txt are gone, not just the first, and leer.txt remains. The array itself
  // must survive the removal, since af still points to it.
  EXPECT_EQ(af->Count(), 1);
}

TEST(PdfAttachments, WrittenFileAgreesWithQpdfAndPdfdetach)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfdetach");
  auto doc = NewDoc();
  // Large and uniform, so that a cut or badly encoded stream would show in the byte comparison at
  // the end.
  const QByteArray big(100000, 'z');
  PdfAddAttachment(*doc, QStringLiteral("factur-x.xml"), "<rsm:x/>", QStringLiteral("text/xml"), QStringLiteral("Rechnung"), afrAlternative, true);
  PdfAddAttachment(*doc, QStringLiteral("gross.bin"), big, QString(), QString(), afrSupplement, false);
  const QString dir = FvTestTempDir();
  const QString file = QDir(dir).filePath(QStringLiteral("att.pdf"));
  doc->SaveToFile(file);
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString();
  EXPECT_EQ(QpdfKeys(file).join(u' ').toStdString(), "factur-x.xml gross.bin");
  const TFvToolResult save = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), dir, file});
  EXPECT_EQ(save.ExitCode, 0);
  EXPECT_EQ(FvTestReadFile(QDir(dir).filePath(QStringLiteral("factur-x.xml"))), QByteArray("<rsm:x/>"));
  EXPECT_EQ(FvTestReadFile(QDir(dir).filePath(QStringLiteral("gross.bin"))), big);
}

// Every corpus PDF that qpdf lists attachments for: the same keys, and the same bytes.
TEST(PdfAttachments, CorpusAgreesWithQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  QStringList files;
  for (const char* sub : {"zugferd-corpus", "pdfjs-test-pdfs"}) {
    QDirIterator it(FvTestCorpusDir() + u'/' + QLatin1StringView(sub), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  // The directory iterator promises no order; sorting keeps the list of failures the same from run
  // to run.
  files.sort();
  int withFiles = 0;
  QStringList bad;
  for (const QString& file : files) {
    const QStringList expected = QpdfKeys(file);
    // An empty list also results when qpdf cannot open the file, so such files are passed over
    // too.
    if (expected.isEmpty()) continue;
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(file);
    } catch (const EpdfError& e) {
      bad << file + QStringLiteral(": ") + e.Message();
      continue;
    }
    ++withFiles;
    // qpdf lists the name tree only; a second specification of the same file in AF (as
    // one corpus file has) adds a record of the same name to ours.
    QStringList ours = Keys(*doc);
    ours.removeDuplicates();
    // Compares order as well as names, so our reading must follow the order of the name tree.
    if (ours != expected) {
      bad << file + QStringLiteral(": ") + ours.join(u'|') + QStringLiteral(" vs ") + expected.join(u'|');
      continue;
    }
    for (const QString& key : expected) {
      const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-attachment=") + key, file});
      QByteArray data;
      if (!PdfAttachmentData(*doc, key, data) || data != r.Stdout) bad << file + QStringLiteral(": data of ") + key;
    }
  }
  // Guards against a pass without work: with a missing or empty corpus the list of failures would
  // be empty too.
  EXPECT_GT(withFiles, 20);
  EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
}
