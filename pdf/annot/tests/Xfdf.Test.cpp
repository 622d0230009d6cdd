// XFDF exchange: the small conversions as tables, the exact export of hand-made pages, the
// import's skipping rules, exports of corpus files and of LaTeX pdfcomment documents checked by
// xmllint, and export then import into a comment-free copy compared through pdf.js.
#include "pdf/annot/Folvane.Xfdf.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/annot/Folvane.Comments.h"
#include "pdf/annot/tests/AnnotTestPdf.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// --- Conversions -------------------------------------------------------------------------------

TEST(XfdfConvert, EscapeKeepsApostropheAndDropsForbidden)
{
  // The apostrophe may stay because the export puts its attributes in double quotes.
  EXPECT_EQ(XfdfEscape(QStringLiteral("a&b<c>d\"e'f")), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e'f"));
  // XML 1.0 allows no control characters below the space except tab, line feed and carriage
  // return, and neither U+FFFE nor U+FFFF. They cannot be escaped either, so they have to be
  // dropped.
  EXPECT_EQ(XfdfEscape(QString::fromUtf16(u"x\u0001\u0008y\tz\n\r\uFFFE\uFFFF")), QStringLiteral("xy\tz\n\r"));
  // A lone surrogate cannot be written as an escape in a literal, hence the QChar. It must vanish,
  // while the proper pair that forms the emoji stays whole.
  const QString lone = QString(QChar(0xD800)) + u'a' + QString::fromUtf16(u"\U0001F600");
  EXPECT_EQ(XfdfEscape(lone), QString::fromUtf16(u"a\U0001F600"));
}

// Colour components from 0 to 1 and the "#RRGGBB" text expected for them.
struct TColorCase {
  const char* Name;
  std::vector<double> Components;
  const char* Text;
};

// Each component is clamped, multiplied by 255 and rounded, with halves going to the even number:
// 127.5 becomes 128 (80), 0.5 becomes 0 and 2.5 becomes 2. Fewer than three components give black
// and a fourth is ignored, so grey and CMYK must be turned into RGB before this call, as the
// export test below expects.
const TColorCase kColorCases[] = {
    {"Grey", {0.5, 0.5, 0.5}, "#808080"},
    {"HalfToEven", {0.5 / 255 * 1, 2.5 / 255, 1}, "#0002FF"},
    {"OneComponent", {0.3}, "#000000"},
    {"FourIgnoresLast", {1, 0, 0, 1}, "#FF0000"},
    {"Clamped", {2, -1, 0.2}, "#FF0033"},
};

class XfdfColor : public testing::TestWithParam<TColorCase> {};

TEST_P(XfdfColor, Text) { EXPECT_EQ(XfdfColorText(GetParam().Components).toStdString(), GetParam().Text); }

INSTANTIATE_TEST_SUITE_P(Xfdf, XfdfColor, testing::ValuesIn(kColorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(XfdfConvert, NumberListsAndColours)
{
  // Semicolon, comma and space all separate numbers, also mixed and repeated, without producing
  // empty entries.
  const std::vector<double> want{10, 20, 110, 70};
  for (const char* s : {"10;20;110;70", "10 20 110 70", "10,20,110,70", " 10, 20 ;110 ,70 "})
    EXPECT_EQ(XfdfNumberList(QString::fromLatin1(s)), want) << s;
  // An unreadable entry becomes 0 instead of being dropped, so the numbers after it keep their
  // places.
  EXPECT_EQ(XfdfNumberList(QStringLiteral("1,x,2.5")), (std::vector<double>{1, 0, 2.5}));
  // Five numbers make two points, and the single one at the end is ignored.
  const auto points = XfdfPointList(QStringLiteral("1,2;3,4;5"));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1], (TpdfPoint{3, 4}));
  EXPECT_EQ(XfdfParseColor(QStringLiteral("#FF0000")), TpdfColor::Create(1, 0, 0));
  // Text without a leading "#" and a missing colour fall back to yellow. With the "#" present,
  // unreadable digits count as 0 and give black.
  EXPECT_EQ(XfdfParseColor(QStringLiteral("red")), TpdfColor::Yellow());
  EXPECT_EQ(XfdfParseColor(QString()), TpdfColor::Yellow());
  EXPECT_EQ(XfdfParseColor(QStringLiteral("#GGGGGG")), TpdfColor::Create(0, 0, 0));
}

// --- Export of hand-made pages -----------------------------------------------------------------

std::unique_ptr<TpdfDocument> PageDoc(const QByteArray& AAnnots, const QList<QByteArray>& AObjectsFrom4)
{
  // The page has no content stream here, so the caller's objects start at 4.
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots " + AAnnots + " >>"};
  objects += AObjectsFrom4;
  return TpdfDocument::LoadFromBytes(AnnotTestPdf(objects));
}

TEST(XfdfExport, EmptyDocument)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 100, 100});
  // The frame is compared in full, because the other export test relies on its line breaks. The
  // file name passes through the escaping like any other attribute.
  EXPECT_EQ(PdfExportXfdf(doc, QStringLiteral("a&b.pdf")).toStdString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<f href=\"a&amp;b.pdf\"/>\n<annots>\n</annots>\n</xfdf>\n");
}

// Grey and CMYK colours are written as the RGB a viewer shows (CMYK red, not cyan).
TEST(XfdfExport, AttributesNamesAndChildren)
{
  // The page carries objects 4 to 12. The link 6 and the file attachment 12 have no XFDF element,
  // which leaves seven to be written, in page order.
  auto doc = PageDoc("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R]",
                     {"<< /Subtype /Text /Rect [10 20 30 40.5] /NM (abc) /C [1 0 0] /T (Anna & Co) /CA 0.5 "
                      "/M (D:20240102030405+01'00') /Contents (x<y \\001 'z') /F 4 >>",
                      "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /State (Accepted) /StateModel (Review) /C [0.5] >>",
                      "<< /Subtype /Link /Rect [0 0 1 1] >>",
                      "<< /Subtype /Square /Rect [0 0 1 1] /IRT 6 0 R /RT /Group /C [0 1 1 0] /CA 1 >>",
                      "<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [1 2 3 4 5 6 7 (x)] /Subj (S) /IT /Foo >>",
                      "<< /Subtype /Ink /Rect [0 0 1 1] >>",
                      "<< /Subtype /Line /Rect [0 0 1 1] /L [1 2 3 4.25] >>",
                      "<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [1 2 3 4] >>",
                      "<< /Subtype /FileAttachment /Rect [0 0 1 1] >>"});
  const QString x = QString::fromUtf8(PdfExportXfdf(*doc, QString()));
  // Without a file name there is no "f" line, so three lines (declaration, xfdf, annots) come
  // before the first annotation.
  const QStringList lines = x.split(u'\n').mid(3, 7);
  // Without /NM the name is built from the object number, and a reply uses the same name for its
  // target: the square says "folvane-6" even though that link is not written. 03:04:05+01'00'
  // turns into 02:04:05Z. An opacity of 1 is left out, a missing colour is written as black, and
  // the string among the quad points becomes 0. The control character in the contents disappears
  // and leaves two spaces.
  const char* want[] = {
      "<text page=\"0\" rect=\"10,20,30,40.5\" color=\"#FF0000\" flags=\"4\" name=\"abc\" title=\"Anna &amp; Co\" "
      "date=\"D:20240102020405Z\" opacity=\"0.5\"><contents>x&lt;y  'z'</contents></text>",
      "<text page=\"0\" rect=\"0,0,1,1\" color=\"#808080\" flags=\"0\" name=\"folvane-5\" inreplyto=\"abc\" "
      "state=\"Accepted\" statemodel=\"Review\"></text>",
      "<square page=\"0\" rect=\"0,0,1,1\" color=\"#FF0000\" flags=\"0\" name=\"folvane-7\" inreplyto=\"folvane-6\" "
      "replyType=\"group\"></square>",
      "<highlight page=\"0\" rect=\"0,0,1,1\" color=\"#000000\" flags=\"0\" name=\"folvane-8\" subject=\"S\" intent=\"Foo\" "
      "coords=\"1,2,3,4,5,6,7,0\"></highlight>",
      "<ink page=\"0\" rect=\"0,0,1,1\" color=\"#000000\" flags=\"0\" name=\"folvane-9\"><inklist></inklist></ink>",
      "<line page=\"0\" rect=\"0,0,1,1\" color=\"#000000\" flags=\"0\" name=\"folvane-10\" start=\"1,2\" end=\"3,4.25\"></line>",
      "<polyline page=\"0\" rect=\"0,0,1,1\" color=\"#000000\" flags=\"0\" name=\"folvane-11\"><vertices>1,2;3,4</vertices></polyline>",
  };
  // The lines are indexed below, so a wrong number has to end the test here.
  ASSERT_EQ(lines.size(), 7) << x.toStdString();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i].toStdString(), want[i]);
  // The closing lines directly after the polyline prove that nothing was written for the file
  // attachment.
  EXPECT_TRUE(x.endsWith(QStringLiteral("</polyline>\n</annots>\n</xfdf>\n")));
}

// --- Import rules ------------------------------------------------------------------------------

std::unique_ptr<TpdfDocument> BlankDoc()
{
  // Two pages, so that page index 2 in an import is just past the end.
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 300, 300});
  doc->InsertPage(1, TpdfRect{0, 0, 300, 300});
  return doc;
}

QByteArray Xfdf(const QByteArray& AAnnots)
{
  // Supplies the frame the import requires, so that the tests give only the elements inside
  // annots.
  return "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + AAnnots + "</annots></xfdf>";
}

TEST(XfdfImport, WithoutAnnotsRaises)
{
  auto doc = BlankDoc();
  // Empty input, a root without annots and a foreign root all raise, unlike an empty annots
  // element, which is a valid import of nothing.
  for (const char* x : {"", "<xfdf/>", "<other><annots/></other>"})
    EXPECT_THROW(PdfImportXfdf(*doc, x), EpdfError) << x;
  // Element names match without regard to case and also without the namespace.
  EXPECT_EQ(PdfImportXfdf(*doc, "<XFDF><Annots/></XFDF>"), 0);
}

// Unusable elements and elements the annotator refuses are skipped alone: the import goes on,
// links the replies read before and after, and writes the fonts of the free text.
TEST(XfdfImport, SkipsRefusedElementsAndStillLinksReplies)
{
  // Of thirteen elements eight are skipped: an ink without points, a polygon with one vertex, a
  // line whose end has one number, two pages out of range, a rectangle of three numbers, a sound
  // and an infinite coordinate. The remaining five are four on page 0 and the free text on page 1.
  auto doc = BlankDoc();
  const int32_t n = PdfImportXfdf(
      *doc, Xfdf("<text page=\"0\" rect=\"10,10,30,30\" name=\"p\" title=\"Anna\" date=\"D:20240102030405Z\" "
                 "flags=\"x\" opacity=\"y\" subject=\"Betreff\" intent=\"FreeTextCallout\"><contents>a &amp; b</contents></text>"
                 "<freetext page=\"1\" rect=\"10 10 200 60\" color=\"#FF0000\"><contents>Frei</contents></freetext>"
                 "<ink page=\"0\" rect=\"0,0,9,9\"><inklist><gesture></gesture></inklist></ink>"
                 "<polygon page=\"0\" rect=\"0,0,9,9\"><vertices>1,1</vertices></polygon>"
                 "<line page=\"0\" rect=\"0,0,9,9\" start=\"1,1\" end=\"2\"/>"
                 "<text page=\"2\" rect=\"0,0,9,9\"/><text page=\"-1\" rect=\"0,0,9,9\"/><text page=\"0\" rect=\"0,0,9\"/>"
                 "<sound page=\"0\" rect=\"0,0,9,9\"/>"
                 "<square page=\"0\" rect=\"0,0,9,inf\"/>"
                 "<caret page=\"0\" rect=\"5,5,15,20\" inreplyto=\"p\" state=\"Accepted\" statemodel=\"Review\"/>"
                 "<highlight page=\"0\" rect=\"0,0,1,1\" inreplyto=\"p\" replyType=\"Group\" "
                 "coords=\"10,30,110,30,10,10,110,10,10,60,50,60,10,40,50,40,1\"/>"
                 "<text page=\"0\" rect=\"0,0,9,9\" inreplyto=\"missing\"/>"));
  EXPECT_EQ(n, 5);
  const auto p0 = PdfReadAnnotations(*doc, 0);
  // The checks below index this list, so its size is asserted, and a mismatch prints the subtypes
  // that were found.
  ASSERT_EQ(p0.size(), 4u) << [&] { QString k; for (auto& a : p0) k += a.Subtype + u' '; return k.toStdString(); }();
  const TpdfAnnotation& note = p0[0];
  EXPECT_EQ(note.Name, QStringLiteral("p"));
  EXPECT_EQ(note.Author, QStringLiteral("Anna"));
  EXPECT_EQ(note.Contents, QStringLiteral("a & b"));
  EXPECT_EQ(note.Subject, QStringLiteral("Betreff"));
  // Unreadable flags fall back to 4, the Print bit, and an unreadable opacity to 1. The element
  // itself is kept.
  EXPECT_EQ(note.Flags, 4);
  EXPECT_EQ(note.Opacity, 1);
  EXPECT_EQ(note.Intent, QStringLiteral("FreeTextCallout"));
  EXPECT_EQ(DateTimeToPdfDate(note.ModDate), QStringLiteral("D:20240102030405Z"));
  EXPECT_EQ(p0[1].Kind, akCaret);
  // XFDF links replies by name. The import turns "p" into the object number of the note that bears
  // it.
  EXPECT_EQ(p0[1].InReplyTo, note.Num);
  EXPECT_EQ(p0[1].State, QStringLiteral("Accepted"));
  EXPECT_EQ(p0[1].Rect, (TpdfRect{5, 5, 15, 20}));  // the caret keeps its place
  EXPECT_EQ(p0[2].InReplyTo, note.Num);
  EXPECT_EQ(p0[2].ReplyType, QStringLiteral("Group"));
  // Seventeen coordinates make two quads of eight, and the one left over is ignored.
  ASSERT_EQ(p0[2].Quads.size(), 2u);
  // A reply to a name that is not found is still created, but as a comment of its own.
  EXPECT_EQ(p0[3].InReplyTo, -1);
  // The free text's font was written: every font reference resolves to a font with a program.
  const QString file = FvTestTempDir() + QStringLiteral("/imported.pdf");
  doc->SaveToFile(file);
  // Required only here, so the checks above that need no outside tool run first.
  FV_REQUIRE_TOOL("pdffonts");
  const QString fonts = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdffonts"), {file}).Stdout);
  const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(lines.isEmpty()) << fonts.toStdString();
  for (const QString& l : lines) EXPECT_TRUE(l.contains(QStringLiteral(" yes "))) << l.toStdString();
}

// --- Outside tools -----------------------------------------------------------------------------

QString PdfjsRoot()
{
  // "npm root -g" prints the folder of globally installed packages. The test for the file itself
  // tells an installed package from a bare folder name, and an empty result stands for "not
  // installed".
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString root = QDir(QString::fromUtf8(r.Stdout).trimmed()).filePath(QStringLiteral("pdfjs-dist"));
  return QFileInfo::exists(root + QStringLiteral("/legacy/build/pdf.mjs")) ? root : QString();
}

QHash<QString, QJsonObject> PdfjsComments(const QStringList& AFiles)
{
  // Results are keyed by the path the script reports, and callers look them up with the paths they
  // passed in. An empty result means that pdf.js is missing.
  QHash<QString, QJsonObject> result;
  const QString root = PdfjsRoot();
  if (root.isEmpty()) return result;
  QStringList args{QStringLiteral(FV_SOURCE_DIR "/pdf/annot/tests/tools/pdfjs-comments.mjs"), root};
  args += AFiles;
  // One node process reads all files, which saves starting pdf.js for each of them.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), args, {}, 600000);
  for (const QByteArray& line : r.Stdout.split('\n')) {
    // A line that is not a JSON object parses to an empty one and is ignored, so stray output of
    // the script does no harm.
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (!o.isEmpty()) result.insert(o.value(u"file").toString(), o);
  }
  return result;
}

// The pdfcomment documents: compiled with pdflatex into the folder; empty when it fails.
QString PdfcommentFixture(const QString& ADir)
{
  // The first comment holds an ampersand, angle brackets and quotes, so its text depends on the
  // escaping. The second page checks that page numbers are carried over.
  const QByteArray tex =
      "\\documentclass{article}\n\\usepackage{pdfcomment}\n\\begin{document}\n"
      "Text \\pdfcomment[author=Anna,subject=Frage,color=red]{Eine Notiz \\& <mehr> \"zitiert\"}\n"
      "\\pdfmarkupcomment[markup=Highlight,color=yellow,author=Bernd]{markierter Text}{Ein Kommentar}\n"
      "\\pdfmarkupcomment[markup=StrikeOut,author=Carla]{durchgestrichen}{weg damit}\n"
      "\\pdfmarkupcomment[markup=Underline,author=Dora]{unterstrichen}{wichtig}\n"
      "\\pdfsquarecomment[color=blue,author=Emil,width=3cm,height=1cm]{Rechteck}\n"
      "\\pdfcirclecomment[author=Fritz,width=2cm,height=1cm]{Kreis}\n"
      "\\pdffreetextcomment[author=Gabi,width=4cm,height=1cm]{Freier Text}\n"
      "\\newpage Seite zwei \\pdfcomment[author=Hans,icon=Help]{Zweite Seite}\n\\end{document}\n";
  FvTestWriteFile(ADir + QStringLiteral("/pdfcomment.tex"), tex);
  // In nonstopmode pdflatex does not stop to ask for input after an error, which would hang the
  // test.
  FvTestRunTool(QStringLiteral("pdflatex"), {QStringLiteral("-interaction=nonstopmode"), QStringLiteral("-output-directory"),
                                             ADir, ADir + QStringLiteral("/pdfcomment.tex")});
  const QString pdf = ADir + QStringLiteral("/pdfcomment.pdf");
  // The PDF decides about success, not the exit code, since pdflatex can report errors and still
  // write a usable file.
  return QFileInfo::exists(pdf) ? pdf : QString();
}

// An annotator-made document with every kind the exchange knows, a reply and a state.
QString AnnotatedFile(const QString& ADir)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 400, 400});
  doc.InsertPage(1, TpdfRect{0, 0, 400, 400});
  TpdfAnnotator a(&doc);
  a.SetAuthor(QStringLiteral("Anna"));
  // Angle brackets, ampersand and quotes have to survive both the export and the import.
  const int32_t note = a.AddNote(0, {50, 380}, QStringLiteral("Notiz <1> & \"2\""), TpdfColor::Yellow());
  a.SetAuthor(QStringLiteral("Bernd"));
  a.AddReply(0, note, QStringLiteral("Antwort"));
  a.SetReviewState(0, note, rsRejected);
  a.AddFreeText(0, {100, 300, 300, 350}, QStringLiteral("Freier Text"), 11, TpdfColor::Black(), true);
  // Two rectangles give one highlight with two quads, so the coordinates must hold more than one
  // group of eight.
  a.AddMarkup(0, akHighlight, {{40, 40, 200, 60}, {40, 62, 120, 80}}, TpdfColor::Yellow(), QStringLiteral("gelb"));
  a.AddMarkup(0, akUnderline, {{40, 90, 200, 100}}, TpdfColor::Blue(), QString());
  a.AddMarkup(0, akStrikeOut, {{40, 110, 200, 120}}, TpdfColor::Red(), QString());
  a.AddMarkup(0, akSquiggly, {{40, 130, 200, 140}}, TpdfColor::Red(), QString());
  a.AddStamp(0, {220, 150, 380, 200}, QStringLiteral("Entwurf"), TpdfColor::Blue());
  a.AddCaret(0, {300, 100}, 20, QStringLiteral("hier"), TpdfColor::Blue());
  // Two strokes, which have to come back as two separate gestures.
  a.AddInk(1, {{{20, 20}, {80, 120}, {150, 60}}, {{10, 10}, {15, 15}}}, TpdfColor::Blue(), 2);
  a.AddShape(1, {200, 200, 350, 300}, false, TpdfColor::Red(), 1.5);
  a.AddShape(1, {200, 50, 350, 150}, true, TpdfColor::Red(), 1.5);
  a.AddLine(1, {20, 200}, {150, 250}, TpdfColor::Blue(), 1.5, false);
  a.AddPolygon(1, {{20, 300}, {100, 380}, {180, 300}}, true, TpdfColor::Blue(), 1.5, false);
  a.AddPolygon(1, {{220, 300}, {300, 380}, {380, 300}}, false, TpdfColor::Blue(), 1.5, false);
  // The exchange does not write links. This one has to remain untouched when the comments are
  // removed and imported again.
  a.AddLink(1, {0, 0, 10, 10}, QStringLiteral("https://example.org"));
  a.Finish();
  const QString file = ADir + QStringLiteral("/annotated.pdf");
  doc.SaveToFile(file);
  return file;
}

bool HasXfdfComment(TpdfDocument& ADoc)
{
  for (int32_t p = 0; p < ADoc.PageCount(); ++p)
    for (const TpdfAnnotation& a : PdfReadAnnotations(ADoc, p))
      if (PdfIsComment(a) && !PdfAnnotKindXfdf(a.Kind).isEmpty()) return true;
  return false;
}

// Corpus files with comments the exchange writes (small ones, readable by this program).
QStringList CorpusFiles()
{
  QStringList files;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs"), {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray data = FvTestReadFile(path);
    // As a cheap filter before parsing, the raw bytes must contain the key. 2 << 20 is 2 MiB.
    if (!data.contains("/Annots") || data.size() > (2 << 20)) continue;
    try {
      auto doc = TpdfDocument::LoadFromBytes(data);
      if (doc->PageCount() <= 20 && HasXfdfComment(*doc)) files << path;
    } catch (const EpdfError&) {
    }
  }
  // Gives the files a fixed order, and with it stable numbers in the round trip.
  files.sort();
  return files;
}

TEST(XfdfTools, ExportsAreWellFormed)
{
  FV_REQUIRE_TOOL("xmllint");
  FV_REQUIRE_TOOL("pdflatex");
  const QString dir = FvTestTempDir();
  QStringList sources = CorpusFiles();
  if (sources.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  const QString tex = PdfcommentFixture(dir);
  if (tex.isEmpty()) FV_TEST_MISSING("pdflatex could not build the pdfcomment document (texlive-latex-extra)");
  sources << tex << AnnotatedFile(dir);
  QStringList xmls;
  for (const QString& src : sources) {
    auto doc = TpdfDocument::LoadFromFile(src);
    // Sources share one output folder, so their base names must differ or one export would
    // overwrite another.
    const QString out = dir + u'/' + QFileInfo(src).completeBaseName() + QStringLiteral(".xfdf");
    FvTestWriteFile(out, PdfExportXfdf(*doc, QFileInfo(src).fileName()));
    xmls << out;
  }
  // One run checks all exports, and a single malformed file is enough for a nonzero exit code.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + xmls);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // Two of the files are made here, so the corpus has to contribute at least three.
  EXPECT_GE(xmls.size(), 5);
}

// The annotations of one page that the exchange writes, as pdf.js reads them, with their ids.
QList<QJsonObject> Comments(const QJsonArray& AAnnots, QStringList& AIds)
{
  // AIds grows in step with the returned list, so an id's index in it is also the comment's
  // position. Reading relies on this.
  QList<QJsonObject> kept;
  for (const QJsonValue& v : AAnnots) {
    const QJsonObject o = v.toObject();
    const TpdfAnnotKind kind = PdfAnnotKindOf(o.value(u"subtype").toString());
    // A subtype the exchange has no element for cannot come back from an import and would only
    // shift the positions.
    if (PdfAnnotKindXfdf(kind).isEmpty()) continue;
    if (kind == akInk && o.value(u"inkPoints").toInt() == 0) continue;  // nothing to draw: not created
    AIds << o.value(u"id").toString();
    kept << o;
  }
  return kept;
}

// One comment as one line: kind, rect (when asked; notes are icons of a fixed size), colour
// (0..255 in steps of two), author, contents, date, state and the position of the reply target.
// AOriginal decides what is compared: a colour or date the original lacks is left out.
QString Reading(const QJsonObject& O, const QStringList& AIds, const QJsonObject& AOriginal, bool ARect)
{
  const QString st = O.value(u"subtype").toString();
  QString s = st;
  // A note is left out here because its icon has a fixed size and need not fill the rectangle it
  // came with.
  if (ARect && st != u"Text") {
    QStringList r;
    for (const QJsonValue& v : O.value(u"rect").toArray()) r << QString::number(std::lround(v.toDouble()));
    s += QStringLiteral(" [") + r.join(u',') + u']';
  }
  if (st != u"FreeText" && !AOriginal.value(u"color").toArray().isEmpty()) {
    QStringList c;
    // Halving evens out small rounding differences: 254 and 255 both read 127.
    for (const QJsonValue& v : O.value(u"color").toArray()) c << QString::number(v.toInt() / 2);
    s += QStringLiteral(" c=") + c.join(u',');
  }
  s += QStringLiteral(" a=") + O.value(u"author").toString() + QStringLiteral(" '") + O.value(u"contents").toString() + u'\'';
  double date = 0;
  // The first call only tests whether the original has a usable date, and the second overwrites it
  // with the one from O, which is printed. If just the copy lacks its date, the lines differ and
  // the comparison fails. Printing in UTC makes two spellings of the same moment equal.
  if (PdfDateToDateTime(AOriginal.value(u"date").toString(), date) && PdfDateToDateTime(O.value(u"date").toString(), date))
    s += QStringLiteral(" d=") + DateTimeToPdfDate(date);
  // isNull is true for an explicit null only. An absent key is undefined in Qt and would print an
  // empty state.
  if (!O.value(u"state").isNull())
    s += QStringLiteral(" s=") + O.value(u"state").toString() + u'/' + O.value(u"stateModel").toString();
  // Ids are object numbers and change with the import, so the position of the target is compared.
  // It is -1 if the target is not among the comments.
  if (!O.value(u"irt").isNull()) s += QStringLiteral(" irt=") + QString::number(AIds.indexOf(O.value(u"irt").toString()));
  return s;
}

QString PageReadings(const QJsonArray& AAnnots, const QJsonArray& AOriginal, bool ARect)
{
  QStringList ids, originalIds;
  const QList<QJsonObject> comments = Comments(AAnnots, ids);
  const QList<QJsonObject> originals = Comments(AOriginal, originalIds);
  QStringList out;
  // Comments are paired by position, so the import has to keep their order. One beyond the end of
  // the original is read against an empty object and adds a line, which makes the comparison fail.
  for (qsizetype k = 0; k < comments.size(); ++k)
    out << Reading(comments[k], ids, k < originals.size() ? originals[k] : QJsonObject(), ARect);
  return out.join(u'\n');
}

// Removes the annotations the exchange writes; links, widgets and popups stay.
void RemoveComments(TpdfDocument& ADoc)
{
  for (int32_t p = 0; p < ADoc.PageCount(); ++p) {
    TpdfPage* page = ADoc.GetPage(p);
    // Annots may be a reference to an array elsewhere in the file, so it is resolved before it is
    // changed in place.
    TpdfArray* annots = PdfAs<TpdfArray>(ADoc.Resolve(page->Dict()->Get(u"Annots")));
    if (!annots) continue;
    // Runs backwards because deleting an entry moves the ones after it down.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* d = PdfAs<TpdfDict>(ADoc.Resolve(annots->GetItem(i)));
      if (!d) continue;
      const TpdfAnnotKind kind = PdfAnnotKindOf(d->NameValue(u"Subtype"));
      if (!PdfAnnotKindXfdf(kind).isEmpty()) annots->Delete(i);
    }
  }
}

TEST(XfdfTools, RoundTripMatchesPdfjs)
{
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("pdflatex");
  const QString dir = FvTestTempDir();
  // Our own document must stay first, because only index 0 has its rectangles compared.
  QStringList sources{AnnotatedFile(dir)};
  const QString tex = PdfcommentFixture(dir);
  if (!tex.isEmpty()) sources << tex;
  sources += CorpusFiles();
  // Holds pairs: the original at an even index and its round trip right after it.
  QStringList files;
  for (int i = 0; i < sources.size(); ++i) {
    auto doc = TpdfDocument::LoadFromFile(sources[i]);
    const QByteArray xfdf = PdfExportXfdf(*doc, QString());
    // Belongs between export and import. Before the export there would be nothing to write, and
    // without it the copy would hold every comment twice.
    RemoveComments(*doc);
    PdfImportXfdf(*doc, xfdf);
    const QString out = dir + QStringLiteral("/roundtrip-%1.pdf").arg(i);
    doc->SaveToFile(out);
    files << sources[i] << out;
  }
  const auto pdfjs = PdfjsComments(files);
  if (pdfjs.isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  int compared = 0;
  for (int i = 0; i < files.size(); i += 2) {
    const QJsonObject a = pdfjs.value(files[i]), b = pdfjs.value(files[i + 1]);
    // An error in the original says nothing about the exchange, but one in the copy alone must
    // come from the round trip.
    if (a.contains(u"error")) continue;  // pdf.js cannot read the original
    ASSERT_FALSE(b.contains(u"error")) << files[i].toStdString();
    const QJsonArray pa = a.value(u"pages").toArray(), pb = b.value(u"pages").toArray();
    ASSERT_EQ(pa.size(), pb.size()) << files[i].toStdString();
    // Our own document keeps every rectangle; other producers' notes and markup get this
    // program's geometry.
    const bool rect = i == 0;
    for (qsizetype p = 0; p < pa.size(); ++p) {
      // The original is read against itself and the copy against the original, so both sides leave
      // out the same colours and dates.
      const QString original = PageReadings(pa[p].toArray(), pa[p].toArray(), rect);
      EXPECT_EQ(original.toStdString(), PageReadings(pb[p].toArray(), pa[p].toArray(), rect).toStdString())
          << files[i].toStdString() << " page " << p + 1;
      compared += original.isEmpty() ? 0 : static_cast<int>(original.count(u'\n') + 1);
    }
  }
  // Keeps the test from passing on empty pages. Our own document brings sixteen comments, so other
  // sources have to add to them.
  EXPECT_GT(compared, 20);
}

}  // namespace
