// Creating annotations: every add operation judged by pdf.js's reading of the saved file,
// qpdf --check and rendered pixels (pdftoppm and mutool draw: the colour lies inside the
// annotation's rectangle and nowhere else), the embedded font in pdffonts, measurement labels
// in pdftotext -bbox, and the dictionary details as tables and edge cases.
#include "pdf/annot/Folvane.Annotator.h"

#include "platform/testing/FvTestUtil.h"
#include "pdf/write/Folvane.Writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace {

// The pages are 300 x 300 points, and CheckPixels() relies on that height when it turns image rows
// into PDF coordinates. Inserting at index i appends, so page indexes run from 0 to APages - 1.
std::unique_ptr<TpdfDocument> NewDoc(int APages = 1)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int i = 0; i < APages; ++i) doc->InsertPage(i, TpdfRect{0, 0, 300, 300});
  return doc;
}

// The returned pointer is borrowed: the document owns the object, so the caller must not delete
// it.
TpdfDict* Dict(TpdfDocument& ADoc, int32_t ANum) { return PdfAs<TpdfDict>(ADoc.GetObject(ANum)); }

// References are resolved first, so a test compares the value whether it is stored directly or as
// an object of its own. A missing key gives "(none)", which makes a readable mismatch instead of a
// crash. Tests about the reference itself, such as IRT, call ToPdfString() on the entry directly.
QString Pdf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  return AObject ? ADoc.Resolve(AObject)->ToPdfString() : QStringLiteral("(none)");
}

// In 8-bit values this is 0.9 * 255 = 229.5 and 0.1 * 255 = 25.5, rounded to the c=230,26,26 of
// the tables. It also passes the colour test in CheckPixels(); another colour here means changing
// both.
const TpdfColor kRed = TpdfColor::Create(0.9, 0.1, 0.1);

// --- Every add operation against pdf.js, qpdf and two renderers -----------------------------

struct TAddCase {
  // Serves as file name and as the test name handed to GoogleTest, so it must be unique in the
  // table and made of letters, digits or underscores.
  const char* Name;
  // Must leave exactly one annotation on page 0, since the pdf.js test asserts a count of 1. The
  // returned object number is not used by this table.
  std::function<int32_t(TpdfAnnotator&)> Add;
  // pdf.js's reading: subtype, rect, then the fields given, as printed by Reading().
  const char* Expected;
  bool Drawn;  // an appearance in kRed that the renderers must show inside Rect only
};

// Rect is often larger than the geometry passed in, because it takes in line width, arrow heads or
// labels. A note's point is its top left corner: (100,200) becomes [100,180,120,200]. FreeText
// shows no c= because that annotation gets no C key.
const TAddCase kAddCases[] = {
    {"Note", [](TpdfAnnotator& A) { return A.AddNote(0, {100, 200}, QStringLiteral("Hallo"), kRed); },
     "Text [100,180,120,200] c=230,26,26 'Hallo'", true},
    {"FreeText",
     [](TpdfAnnotator& A) { return A.AddFreeText(0, {50, 50, 250, 120}, QStringLiteral("Freier Text"), 12, kRed, true); },
     "FreeText [50,50,250,120] 'Freier Text'", true},
    {"Callout",
     [](TpdfAnnotator& A) {
       // Rect spans the box and the anchor (60,60), grown by 4: 60 - 4 = 56 at the left and
       // bottom, 250 + 4 = 254 and 200 + 4 = 204 at the right and top.
       return A.AddCallout(0, {150, 150, 250, 200}, {60, 60}, QStringLiteral("Legende"), 10, kRed);
     },
     "FreeText [56,56,254,204] c=230,26,26 'Legende'", true},
    {"Stamp", [](TpdfAnnotator& A) { return A.AddStamp(0, {40, 100, 260, 160}, QStringLiteral("ENTWURF"), kRed); },
     "Stamp [40,100,260,160] c=230,26,26 'ENTWURF'", true},
    {"Caret", [](TpdfAnnotator& A) { return A.AddCaret(0, {100, 100}, 20, QStringLiteral("neu"), kRed); },
     "Caret [95,95,105,110] c=230,26,26 'neu'", true},
    {"Highlight",
     [](TpdfAnnotator& A) {
       // Two boxes share one annotation: their union 50..200 x 80..112 grown by 1 gives the Rect.
       // Each box yields four points in the order top left, top right, bottom left, bottom right,
       // so a changed order shows up in q=.
       return A.AddMarkup(0, akHighlight, {{50, 100, 200, 112}, {50, 80, 150, 92}}, kRed, QStringLiteral("wichtig"));
     },
     "Highlight [49,79,201,113] c=230,26,26 'wichtig' q=50,112,200,112,50,100,200,100,50,92,150,92,50,80,150,80", true},
    {"Underline", [](TpdfAnnotator& A) { return A.AddMarkup(0, akUnderline, {{50, 100, 200, 130}}, kRed, {}); },
     "Underline [49,99,201,131] c=230,26,26 q=50,130,200,130,50,100,200,100", true},
    {"StrikeOut", [](TpdfAnnotator& A) { return A.AddMarkup(0, akStrikeOut, {{50, 100, 200, 112}}, kRed, {}); },
     "StrikeOut [49,99,201,113] c=230,26,26 q=50,112,200,112,50,100,200,100", true},
    {"Squiggly", [](TpdfAnnotator& A) { return A.AddMarkup(0, akSquiggly, {{50, 100, 200, 130}}, kRed, {}); },
     "Squiggly [49,99,201,131] c=230,26,26 q=50,130,200,130,50,100,200,100", true},
    {"UriLink",
     [](TpdfAnnotator& A) { return A.AddLink(0, {10, 10, 90, 30}, QStringLiteral("https://example.org/ü?a=1")); },
     "Link [10,10,90,30] c=38,89,217 url=https://example.org/%C3%BC?a=1", false},
    {"DestLink",
     [](TpdfAnnotator& A) { return A.AddLink(0, {10, 10, 90, 30}, TpdfDestination::ToPage(1, 250)); },
     "Link [10,10,90,30] c=38,89,217 dest", false},
    {"Ink",
     [](TpdfAnnotator& A) {
       // The second stroke is a single point and still counts for the Rect: y runs from 60 to 150,
       // and with 3 of margin from 57 to 153.
       return A.AddInk(0, {{{60, 60}, {120, 90}, {180, 70}}, {{100, 150}}}, kRed, 2);
     },
     "Ink [57,57,183,153] c=230,26,26 ink=60,60,120,90,180,70|100,150", true},
    {"Square", [](TpdfAnnotator& A) { return A.AddShape(0, {50, 60, 250, 200}, false, kRed, 4); },
     "Square [50,60,250,200] c=230,26,26", true},
    {"FilledCircle",
     [](TpdfAnnotator& A) {
       // Fill and border have the same red, so the pixel check covers the filled area too.
       // Reading() does not print the fill colour; ShapesAndMeasures checks it through IC.
       return A.AddShape(0, {50, 60, 250, 200}, true, kRed, 2, true, TpdfColor::Create(0.9, 0.1, 0.1));
     },
     "Circle [50,60,250,200] c=230,26,26", true},
    {"ArrowLine", [](TpdfAnnotator& A) { return A.AddLine(0, {50, 50}, {250, 200}, kRed, 1, true); },
     "Line [43,43,257,207] c=230,26,26 line=50,50,250,200 le=None,OpenArrow", true},
    {"CloudPolygon",
     [](TpdfAnnotator& A) { return A.AddPolygon(0, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, true, kRed, 1, true); },
     "Polygon [91,91,209,209] c=230,26,26 v=100,100,200,100,200,200,100,200", true},
    {"PolyLine",
     [](TpdfAnnotator& A) { return A.AddPolygon(0, {{50, 50}, {150, 250}, {250, 50}}, false, kRed, 2, false); },
     "PolyLine [46,46,254,254] c=230,26,26 v=50,50,150,250,250,50 le=None,None", true},
    {"Distance",
     [](TpdfAnnotator& A) { return A.AddDistance(0, {50, 100}, {250, 100}, 0.1, QStringLiteral("cm"), kRed); },
     "Line [32,82,268,118] c=230,26,26 '20.00 cm' line=50,100,250,100 le=Butt,Butt", true},
    {"Area",
     [](TpdfAnnotator& A) {
       // The scale applies to lengths, so it enters the area squared: 100 * 0.5 = 50 per side, 50
       // * 50 = 2500.00 m². The closed flag makes this a Polygon with an area; an open one becomes
       // a PolyLine with a length.
       return A.AddAreaMeasure(0, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, true, 0.5, QStringLiteral("m"), kRed);
     },
     "Polygon [97,97,203,203] c=230,26,26 '2500.00 m²' v=100,100,200,100,200,200,100,200", true},
};

// QString::number() writes a decimal point whatever the default locale is, so the tables hold
// under any language setting. A value that is not an array gives an empty string.
QString Numbers(const QJsonValue& AValue)
{
  QStringList parts;
  for (const QJsonValue& v : AValue.toArray()) parts << QString::number(v.toDouble());
  return parts.join(u',');
}

// pdf.js's reading of one annotation in the form of TAddCase::Expected.
QString Reading(const QJsonObject& A, const QStringList& AIds = {})
{
  // The order of the parts below is the order the Expected strings must follow; fields without a
  // value leave no trace.
  QString s = A.value(u"subtype").toString() + QStringLiteral(" [") + Numbers(A.value(u"rect")) + u']';
  // isNull() is true for an explicit JSON null but not for an absent key, which Qt returns as
  // Undefined. The script therefore has to write null for a field without a value; an absent one
  // would add an empty " c=" here.
  if (!A.value(u"color").isNull()) s += QStringLiteral(" c=") + Numbers(A.value(u"color"));
  if (!A.value(u"contents").toString().isEmpty()) s += QStringLiteral(" '") + A.value(u"contents").toString() + u'\'';
  if (!A.value(u"quads").isNull()) s += QStringLiteral(" q=") + Numbers(A.value(u"quads"));
  // Strokes are kept apart by '|', so two strokes of one point each read differently from one
  // stroke of two points.
  if (!A.value(u"ink").isNull()) {
    QStringList strokes;
    for (const QJsonValue& l : A.value(u"ink").toArray()) strokes << Numbers(l);
    s += QStringLiteral(" ink=") + strokes.join(u'|');
  }
  if (!A.value(u"vertices").isNull()) s += QStringLiteral(" v=") + Numbers(A.value(u"vertices"));
  if (!A.value(u"line").isNull()) s += QStringLiteral(" line=") + Numbers(A.value(u"line"));
  // Tested with isArray() because an array is the one form that can be listed; null and absent
  // both add nothing.
  if (A.value(u"lineEndings").isArray()) {
    QStringList ends;
    for (const QJsonValue& e : A.value(u"lineEndings").toArray()) ends << e.toString();
    s += QStringLiteral(" le=") + ends.join(u',');
  }
  if (!A.value(u"url").isNull()) s += QStringLiteral(" url=") + A.value(u"url").toString();
  if (!A.value(u"dest").isNull()) s += QStringLiteral(" dest");
  // The parent is printed as its position on the page, "#0" for the first, so the expected text
  // does not depend on object numbers. A parent that is not among AIds reads "gone", which is also
  // the result when Reading() is called without ids.
  if (!A.value(u"irt").isNull()) {
    s += QStringLiteral(" irt=") + (AIds.contains(A.value(u"irt").toString())
                                        ? u'#' + QString::number(AIds.indexOf(A.value(u"irt").toString()))
                                        : QStringLiteral("gone"));
    s += u'/' + A.value(u"replyType").toString();
  }
  return s;
}

// All annotations of a page, "; " between them.
QString PageReading(const QJsonArray& AAnnots)
{
  // The ids are collected in a pass of their own, so a reply can be matched with its parent
  // wherever the two stand in the array.
  QStringList ids, parts;
  for (const QJsonValue& a : AAnnots) ids << a.toObject().value(u"id").toString();
  for (const QJsonValue& a : AAnnots) parts << Reading(a.toObject(), ids);
  return parts.join(QStringLiteral("; "));
}

// Asks npm for the global package folder; trimmed() removes the line break npm prints after the
// path. The result is empty when the build needed by the script is not there, and
// PdfjsAnnotations() then returns an empty hash.
QString PdfjsRoot()
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString root = QDir(QString::fromUtf8(r.Stdout).trimmed()).filePath(QStringLiteral("pdfjs-dist"));
  return QFileInfo::exists(root + QStringLiteral("/legacy/build/pdf.mjs")) ? root : QString();
}

// pdf.js's annotations of each file (see tests/tools/pdfjs-annotations.mjs).
QHash<QString, QJsonObject> PdfjsAnnotations(const QStringList& AFiles)
{
  QHash<QString, QJsonObject> result;
  const QString root = PdfjsRoot();
  if (root.isEmpty()) return result;
  // One node process gets all files at once, so the start-up cost of pdf.js is paid once for a
  // whole table.
  QStringList args{QStringLiteral(FV_SOURCE_DIR "/pdf/annot/tests/tools/pdfjs-annotations.mjs"), root};
  args += AFiles;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), args, {}, 600000);
  // The script's output is read as one JSON object per line. Lines that do not parse, including
  // the empty piece after the last line break, give an empty object and are dropped.
  for (const QByteArray& line : r.Stdout.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // The key is the path as the script echoes it, so it has to equal the string File() builds
    // later.
    if (!o.isEmpty()) result.insert(o.value(u"file").toString(), o);
  }
  return result;
}

// SetUpTestSuite() writes the files and the tests read them back through File(), so the path is
// built the same way in both places. The shared state is static because GoogleTest makes a new
// fixture object for each test.
class AddOperation : public testing::TestWithParam<TAddCase> {
protected:
  // Each row's document, saved once for the whole table; pdf.js reads them all in one run.
  static void SetUpTestSuite()
  {
    FDir = FvTestTempDir();
    QStringList files;
    for (const TAddCase& c : kAddCases) {
      // Two pages, because the DestLink row points to page index 1.
      auto doc = NewDoc(2);
      TpdfAnnotator annotator(doc.get());
      annotator.SetAuthor(QStringLiteral("Anna"));
      c.Add(annotator);
      // Finish() comes after the last operation and before the file is written; EditOperation and
      // the font test keep the same order.
      annotator.Finish();
      const QString file = FDir + u'/' + QString::fromLatin1(c.Name) + QStringLiteral(".pdf");
      doc->SaveToFile(file);
      files << file;
    }
    // Without node the hash stays empty, but the files are written all the same, so the qpdf and
    // renderer tests can still run.
    if (FvTestToolOnPath(QStringLiteral("node"))) FPdfjs = PdfjsAnnotations(files);
  }
  static QString File() { return FDir + u'/' + QString::fromLatin1(GetParam().Name) + QStringLiteral(".pdf"); }
  static inline QString FDir;
  static inline QHash<QString, QJsonObject> FPdfjs;
};

TEST_P(AddOperation, PdfjsReadsWhatWasAdded)
{
  FV_REQUIRE_TOOL("node");
  // node is known to exist at this point, so an empty hash means that the package was not found or
  // that the script printed nothing usable.
  if (FPdfjs.isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  // A file missing from the output gives an empty object: it has no "error", and the count of 0
  // then fails the ASSERT_EQ below.
  const QJsonObject o = FPdfjs.value(File());
  ASSERT_FALSE(o.contains(u"error")) << o.value(u"error").toString().toStdString();
  const QJsonArray annots = o.value(u"pages").toArray().at(0).toArray();
  // Has to be an ASSERT, because the next check reads element 0.
  ASSERT_EQ(annots.size(), 1);
  EXPECT_EQ(Reading(annots.at(0).toObject()).toStdString(), GetParam().Expected);
}

TEST_P(AddOperation, QpdfChecks)
{
  FV_REQUIRE_TOOL("qpdf");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), File()});
  // qpdf ends with a code other than 0 for warnings as well as for errors, so a file that it
  // merely repairs fails here too. Both outputs are added to the message.
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
}

// The annotation's pixels of kRed: none outside its rectangle (1 pixel of slack for
// anti-aliasing), some inside.
void CheckPixels(const QImage& AImage, const TpdfRect& ARect, const char* ATool)
{
  // A renderer that wrote no file shows up here as a null image, which is why the callers do not
  // look at exit codes. The ASSERT leaves this helper but not the calling test.
  ASSERT_FALSE(AImage.isNull()) << ATool;
  int inside = 0, outside = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x) {
      const QRgb c = AImage.pixel(x, y);
      // Takes clearly red pixels and skips faint edges: kRed at half coverage on white is about
      // (242,140,140), and its green of 140 is above the limit of 110.
      if (!(qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110)) continue;
      // Pixel centre in PDF coordinates, where y grows upwards: row 0 is y = 299.5. This holds for
      // a page 300 points high rendered at 72 dpi, where one pixel is one point.
      const double px = x + 0.5, py = 300 - (y + 0.5);
      if (px >= ARect.Left - 1 && px <= ARect.Right + 1 && py >= ARect.Bottom - 1 && py <= ARect.Top + 1)
        ++inside;
      else
        ++outside;
    }
  // Without this check an annotation that draws nothing would pass.
  EXPECT_GT(inside, 0) << ATool;
  EXPECT_EQ(outside, 0) << ATool;
}

TEST_P(AddOperation, RenderersDrawInsideRect)
{
  // The link rows draw nothing in kRed, so the check for red pixels inside the Rect could not hold
  // for them.
  if (!GetParam().Drawn) return;
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("mutool");
  // The Rect is taken from the saved file, not from the table, so the drawing is compared with the
  // rectangle that a reader of the file gets.
  auto doc = TpdfDocument::LoadFromFile(File());
  const auto annots = PdfReadAnnotations(*doc, 0);
  ASSERT_EQ(annots.size(), 1u);
  // Drops ".pdf", which puts both images next to the file; the different endings keep one
  // renderer's image from replacing the other's.
  const QString base = File().chopped(4);
  // With -singlefile pdftoppm adds ".png" to the given base and no page number, so the name is
  // known beforehand. mutool below gets the complete file name instead.
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), File(), base + "-poppler"});
  CheckPixels(QImage(base + "-poppler.png"), annots[0].Rect, "pdftoppm");
  // The trailing 1 picks the first page; these documents have two.
  FvTestRunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                           QStringLiteral("72"), QStringLiteral("-o"), base + "-mupdf.png", File(),
                                           QStringLiteral("1")});
  CheckPixels(QImage(base + "-mupdf.png"), annots[0].Rect, "mutool");
}

INSTANTIATE_TEST_SUITE_P(Annot, AddOperation, testing::ValuesIn(kAddCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- Every edit operation the same way -------------------------------------------------------

// Adds a popup (object of its own, in Annots after its parent) to annotation ANum.
void AddPopup(TpdfDocument& ADoc, int32_t ANum, const TpdfRect& ARect)
{
  // The popup needs an object number before anything can refer to it, so it is added first. Parent
  // and Popup then link the two in both directions, and the entry in Annots makes it an annotation
  // of the page. All references use generation 0, that of newly added objects.
  auto popup = std::make_unique<TpdfDict>();
  popup->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  popup->PutName(QStringLiteral("Subtype"), QStringLiteral("Popup"));
  popup->Put(QStringLiteral("Rect"), ARect.ToArray());
  popup->PutRef(QStringLiteral("Parent"), ANum, 0);
  const int32_t p = ADoc.AddObject(std::move(popup));
  Dict(ADoc, ANum)->PutRef(QStringLiteral("Popup"), p, 0);
  ADoc.GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(p, 0));
}

// The annotation whose drawing is to be checked must come first on the page, as the renderer test
// looks at entry 0. A name starting with "Delete" turns that test off.
struct TEditCase {
  const char* Name;
  // Does the whole job, adding and then editing. It gets the document as well because AddPopup()
  // works on it directly.
  std::function<void(TpdfAnnotator&, TpdfDocument&)> Edit;
  // pdf.js's reading of page 1 after the edit. Mapped geometry is relative to the old Rect (which
  // holds the drawing's margin); pdf.js shows hidden replies without appearance as 22 x 22 icons.
  const char* Expected;
};

const TEditCase kEditCases[] = {
    {"MoveInkWithPopup",
     [](TpdfAnnotator& A, TpdfDocument& D) {
       // The move shifts the Rect, the points and the popup alike: the Rect [57,57,123,93] becomes
       // [67,52,133,88] and the popup goes from 150,150 to 160,145. AddPopup() writes no colour,
       // so the c= of the popup is the one pdf.js takes from its parent.
       const int32_t n = A.AddInk(0, {{{60, 60}, {120, 90}}}, kRed, 2);
       AddPopup(D, n, {150, 150, 250, 200});
       A.Move(0, n, 10, -5);
     },
     "Ink [67,52,133,88] c=230,26,26 ink=70,55,130,85; Popup [160,145,260,195] c=230,26,26"},
    {"MoveHighlight",
     [](TpdfAnnotator& A, TpdfDocument&) { A.Move(0, A.AddMarkup(0, akHighlight, {{50, 100, 200, 112}}, kRed, {}), -10, 20); },
     "Highlight [39,119,191,133] c=230,26,26 q=40,132,190,132,40,120,190,120"},
    {"ResizeSquare",
     [](TpdfAnnotator& A, TpdfDocument&) { A.Resize(0, A.AddShape(0, {50, 60, 250, 200}, false, kRed, 4), {0, 0, 200, 50}); },
     "Square [0,0,200,50] c=230,26,26"},
    {"ResizePolygon",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // The old Rect is [97,97,203,203], 106 wide, and the new one 206, a factor of 1.9434. x =
       // 100 lies 3 from the left edge and maps to 97 + 3 * 1.9434 = 102.83. The margin itself is
       // not stretched: the Rect is formed again from the new points with 3 on each side, hence
       // 99.83 and not 97.
       A.Resize(0, A.AddPolygon(0, {{100, 100}, {200, 100}, {150, 200}}, true, kRed, 1, false), {97, 97, 303, 203});
     },
     "Polygon [99.83,97,300.17,203] c=230,26,26 v=102.83,100,297.17,100,200,200"},
    {"ResizeArrowLine",
     [](TpdfAnnotator& A, TpdfDocument&) { A.Resize(0, A.AddLine(0, {50, 50}, {150, 150}, kRed, 1, true), {43, 43, 257, 157}); },
     "Line [49.14,43,250.86,157] c=230,26,26 line=56.14,50,243.86,150 le=None,OpenArrow"},
    {"ResizeHighlightScalesQuads",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // The old Rect [50,100,152,112] is 102 wide and becomes 200, so x = 51 maps to 50 + 1 *
       // 1.9608 = 51.96 and x = 151 to 248.04. Unlike the polygon above, the Rect stays exactly as
       // requested.
       A.Resize(0, A.AddMarkup(0, akHighlight, {{51, 101, 151, 111}}, kRed, {}), {50, 100, 250, 112});
     },
     "Highlight [50,100,250,112] c=230,26,26 q=51.96,111,248.04,111,51.96,101,248.04,101"},
    {"ResizeDistanceKeepsDrawing",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // The Rect has 18 of margin around the line, so [32,82,168,118] grows from 136 to 236 wide,
       // and x = 50 maps to 32 + 18 * 1.7353 = 63.24. The text keeps the value measured when the
       // line was added.
       A.Resize(0, A.AddDistance(0, {50, 100}, {150, 100}, 1, QStringLiteral("pt"), kRed), {32, 82, 268, 118});
     },
     "Line [32,82,268,118] c=230,26,26 '100.00 pt' line=63.24,100,236.76,100 le=Butt,Butt"},
    {"SetContentsNote",
     [](TpdfAnnotator& A, TpdfDocument&) { A.SetContents(0, A.AddNote(0, {100, 200}, QStringLiteral("alt"), kRed), QStringLiteral("neu")); },
     "Text [100,180,120,200] c=230,26,26 'neu'"},
    {"SetContentsCallout",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // Rect and colour must come out as in the Callout row of the add table: new text leaves the
       // callout's shape alone.
       A.SetContents(0, A.AddCallout(0, {150, 150, 250, 200}, {60, 60}, QStringLiteral("alt"), 10, kRed),
                     QStringLiteral("neuer Text"));
     },
     "FreeText [56,56,254,204] c=230,26,26 'neuer Text'"},
    {"SetContentsStamp",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // The new text has a letter outside ASCII, so its encoding is tested on the way to pdf.js
       // as well.
       A.SetContents(0, A.AddStamp(0, {40, 100, 260, 160}, QStringLiteral("ENTWURF"), kRed), QStringLiteral("GEPRÜFT"));
     },
     "Stamp [40,100,260,160] c=230,26,26 'GEPRÜFT'"},
    {"DeleteNoteWithPopupKeepsReply",
     [](TpdfAnnotator& A, TpdfDocument& D) {
       // The popup has to go with its note while the reply stays. The reply is added before the
       // deletion, so its IRT points at an object that then disappears.
       const int32_t n = A.AddNote(0, {100, 200}, QStringLiteral("weg"), kRed);
       AddPopup(D, n, {150, 150, 250, 200});
       A.AddReply(0, n, QStringLiteral("Antwort"));
       A.Delete(0, n);
     },
     // The reply's IRT named the deleted note: written as null, so the reply stands alone.
     "Text [100,178,122,200] c=255,235,59 'Antwort'"},
    {"ReplyAndReviewState",
     [](TpdfAnnotator& A, TpdfDocument&) {
       // A review state is itself a reply to the square, not to the reply before it, so both show
       // irt=#0. Its text joins the state and the author, which is why the fixture sets "Anna".
       const int32_t n = A.AddShape(0, {100, 100, 200, 200}, false, kRed, 1);
       A.AddReply(0, n, QStringLiteral("Antwort"));
       A.SetReviewState(0, n, rsAccepted);
     },
     "Square [100,100,200,200] c=230,26,26; Text [100,178,122,200] c=255,235,59 'Antwort' irt=#0/R; "
     "Text [100,178,122,200] c=255,235,59 'Accepted – Anna' irt=#0/R"},
};

// Works like AddOperation with documents of one page. An edit may leave several annotations, so
// the pdf.js test compares the whole page through PageReading().
class EditOperation : public testing::TestWithParam<TEditCase> {
protected:
  static void SetUpTestSuite()
  {
    FDir = FvTestTempDir();
    QStringList files;
    for (const TEditCase& c : kEditCases) {
      auto doc = NewDoc(1);
      TpdfAnnotator annotator(doc.get());
      annotator.SetAuthor(QStringLiteral("Anna"));
      c.Edit(annotator, *doc);
      annotator.Finish();
      const QString file = FDir + u'/' + QString::fromLatin1(c.Name) + QStringLiteral(".pdf");
      doc->SaveToFile(file);
      files << file;
    }
    if (FvTestToolOnPath(QStringLiteral("node"))) FPdfjs = PdfjsAnnotations(files);
  }
  static QString File() { return FDir + u'/' + QString::fromLatin1(GetParam().Name) + QStringLiteral(".pdf"); }
  static inline QString FDir;
  static inline QHash<QString, QJsonObject> FPdfjs;
};

TEST_P(EditOperation, PdfjsReadsTheEdit)
{
  FV_REQUIRE_TOOL("node");
  if (FPdfjs.isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  const QJsonObject o = FPdfjs.value(File());
  ASSERT_FALSE(o.contains(u"error")) << o.value(u"error").toString().toStdString();
  // Since the complete list is compared, an entry left over from a redraw or a deletion fails the
  // row too.
  EXPECT_EQ(PageReading(o.value(u"pages").toArray().at(0).toArray()).toStdString(), GetParam().Expected);
}

TEST_P(EditOperation, QpdfChecks)
{
  FV_REQUIRE_TOOL("qpdf");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), File()});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
}

// The first annotation's drawing (kRed) lies inside its Rect after the edit, in both renderers.
TEST_P(EditOperation, RenderersDrawInsideRect)
{
  if (QString::fromLatin1(GetParam().Name).startsWith(u"Delete")) return;  // nothing red is left
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("mutool");
  auto doc = TpdfDocument::LoadFromFile(File());
  const auto annots = PdfReadAnnotations(*doc, 0);
  ASSERT_FALSE(annots.empty());
  const QString base = File().chopped(4);
  // No page is picked here or for mutool below, because these documents have a single page.
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), File(), base + "-poppler"});
  CheckPixels(QImage(base + "-poppler.png"), annots[0].Rect, "pdftoppm");
  FvTestRunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                           QStringLiteral("72"), QStringLiteral("-o"), base + "-mupdf.png", File()});
  CheckPixels(QImage(base + "-mupdf.png"), annots[0].Rect, "mutool");
}

INSTANTIATE_TEST_SUITE_P(Annot, EditOperation, testing::ValuesIn(kEditCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(AnnotatorEdit, DeletedObjectsUnreachableInQpdfJson)
{
  FV_REQUIRE_TOOL("qpdf");
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  const int32_t keep = a.AddNote(0, {10, 290}, QStringLiteral("bleibt"), kRed);
  const int32_t gone = a.AddNote(0, {100, 200}, QStringLiteral("SehrSeltenesWort"), kRed);
  AddPopup(*doc, gone, {150, 150, 250, 200});
  a.Delete(1 - 1, gone);
  a.Delete(0, 9999);  // not on the page: nothing changes
  // The array holds the kept note and nothing else, so the entry of the popup is gone along with
  // that of its note.
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->ToPdfString(), QStringLiteral("[%1 0 R]").arg(keep));
  EXPECT_EQ(doc->GetObject(gone), nullptr);
  const QString file = FvTestTempDir() + QStringLiteral("/deleted.pdf");
  doc->SaveToFile(file);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), file});
  ASSERT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Stdout.contains("bleibt"));
  // qpdf's JSON lists the objects of the file, so the word would still be found if the note had
  // merely been taken out of Annots. It is an unusual word so that a match can come from nowhere
  // else.
  EXPECT_FALSE(r.Stdout.contains("SehrSeltenesWort"));
  EXPECT_FALSE(r.Stdout.contains("/Popup"));
}

TEST(AnnotatorEdit, KeysKeptAndRedrawn)
{
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  a.SetAuthor(QStringLiteral("Anna"));
  // SetContents keeps the dictionary: popup, reply target, subject and author stay; a callout
  // stays a callout, and free text keeps its colour and size.
  const int32_t callout = a.AddCallout(0, {150, 150, 250, 200}, {60, 60}, QStringLiteral("alt"), 14, kRed);
  AddPopup(*doc, callout, {10, 10, 50, 50});
  TpdfDict* d = Dict(*doc, callout);
  d->PutText(QStringLiteral("Subj"), QStringLiteral("Betreff"));
  // NM and CL are stored as text before the edit, so the later comparison does not depend on
  // pointers into the dictionary.
  const QString nm = PdfAs<TpdfString>(d->Get(u"NM"))->AsText();
  const QString cl = d->Get(u"CL")->ToPdfString();
  // With another author set, the T check below shows that SetContents() leaves the original author
  // in place.
  a.SetAuthor(QStringLiteral("Bert"));
  a.SetContents(0, callout, QStringLiteral("neu"));
  d = Dict(*doc, callout);
  EXPECT_EQ(d->TextValue(u"Subj"), QStringLiteral("Betreff"));
  EXPECT_EQ(d->TextValue(u"T"), QStringLiteral("Anna"));
  EXPECT_EQ(d->TextValue(u"NM"), nm);
  EXPECT_TRUE(d->Has(u"Popup"));
  EXPECT_EQ(d->NameValue(u"IT"), QStringLiteral("FreeTextCallout"));
  EXPECT_EQ(d->Get(u"CL")->ToPdfString(), cl);
  // Size 14 survives the redraw. The text colour in DA is black, as kRed is not the text colour of
  // a callout.
  EXPECT_EQ(d->TextValue(u"DA"), QStringLiteral("0 g /Helv 14 Tf"));
  const int32_t text = a.AddFreeText(0, {10, 10, 200, 60}, QStringLiteral("alt"), 15, TpdfColor::Create(0, 0, 1), false);
  a.SetContents(0, text, QStringLiteral("neu"));
  TpdfDict* ap = PdfResolveDict(*doc, PdfDictDict(*doc, Dict(*doc, text), u"AP")->Get(u"N"));
  // This is the appearance drawn anew by SetContents(). The fill colour, the font size and the
  // missing rectangle operator show that the look was taken over from the existing annotation, as
  // SetContents() gets nothing but the text.
  const QByteArray drawn = doc->StreamData(PdfResolveStream(*doc, PdfDictDict(*doc, Dict(*doc, text), u"AP")->Get(u"N")));
  EXPECT_TRUE(drawn.contains("0 0 1 rg")) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains(" 15 Tf")) << drawn.toStdString();
  EXPECT_FALSE(drawn.contains(" re\n")) << "no border was drawn before";
  (void)ap;
  // Annots holds no left-over of the redraws.
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->Count(), 3);

  // A reply's IRT carries the parent's own generation.
  const QByteArray pdf = doc->SaveToBytes();
  auto reloaded = TpdfDocument::LoadFromBytes(pdf);
  TpdfAnnotator b(reloaded.get());
  // A reply to an unknown parent is refused with an exception, whereas Delete() with an unknown
  // number does nothing.
  EXPECT_THROW(b.AddReply(0, 9999, QStringLiteral("x")), EpdfError);
  // The number from before saving is used on the reloaded document, so this also needs saving to
  // keep object numbers.
  const int32_t reply = b.AddReply(0, callout, QStringLiteral("x"));
  EXPECT_EQ(Dict(*reloaded, reply)->Get(u"IRT")->ToPdfString(), QStringLiteral("%1 0 R").arg(callout));
  // 60 = 4 + 8 + 16 + 32, the PDF flags Print, NoZoom, NoRotate and NoView. NoView fits the
  // missing AP checked next: the reply is not shown on the page itself.
  EXPECT_EQ(Dict(*reloaded, reply)->IntValue(u"F"), 60);
  EXPECT_FALSE(Dict(*reloaded, reply)->Has(u"AP"));

  // A degenerate rectangle changes nothing.
  const QString before = Dict(*doc, text)->Get(u"Rect")->ToPdfString();
  a.Resize(0, text, {10, 10, 10, 60});
  EXPECT_EQ(Dict(*doc, text)->Get(u"Rect")->ToPdfString(), before);
}

TEST(AnnotatorEdit, ReplyToParentOfAnotherGeneration)
{
  // Object 4 is stored with generation 3.
  QByteArray pdf = "%PDF-1.7\n";
  // The xref table needs the byte position of each object, so it is noted just before the object
  // is appended.
  QList<qsizetype> offsets;
  const QList<QByteArray> objects{"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n",
                                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n",
                                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 3 R] >> endobj\n",
                                  "4 3 obj << /Type /Annot /Subtype /Square /Rect [10 10 50 50] >> endobj\n"};
  for (const QByteArray& o : objects) {
    offsets << pdf.size();
    pdf += o;
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  // An xref entry is exactly 20 bytes: ten digits of offset, five of generation, the letter and a
  // two-character line end, hence the blank before the line break. Index 3 is object 4, the one
  // entry with generation 3.
  for (int i = 0; i < 4; ++i) pdf += QByteArray::number(offsets[i]).rightJustified(10, '0') + (i == 3 ? " 00003 n \n" : " 00000 n \n");
  pdf += "trailer << /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  TpdfAnnotator a(doc.get());
  const int32_t reply = a.AddReply(0, 4, QStringLiteral("x"));
  // The caller passes just the number 4, so AddReply() has to find the generation by itself; "4 0
  // R" would not name this object.
  EXPECT_EQ(Dict(*doc, reply)->Get(u"IRT")->ToPdfString(), QStringLiteral("4 3 R"));
  // The reply is a 20 x 20 square at the parent's top left corner (10,50): x from 10 to 30, y from
  // 30 to 50.
  EXPECT_EQ(Dict(*doc, reply)->Get(u"Rect")->ToPdfString(), QStringLiteral("[10 30 30 50]"));
}

// --- Dictionaries -------------------------------------------------------------------------------

TEST(Annotator, NoteDictionary)
{
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  // y = 700 is above the 300-point page, and the Rect below shows that the position is taken as
  // given, without clamping. With empty text and no author set, Contents and T are left out rather
  // than written empty.
  const int32_t n = a.AddNote(0, {100, 700}, QString(), kRed);
  const int32_t m = a.AddNote(0, {10, 10}, QStringLiteral("x"), kRed);
  TpdfDict* d = Dict(*doc, n);
  EXPECT_EQ(Pdf(*doc, d->Get(u"Rect")), QStringLiteral("[100 680 120 700]"));
  EXPECT_EQ(Pdf(*doc, d->Get(u"Name")), QStringLiteral("/Comment"));
  EXPECT_EQ(Pdf(*doc, d->Get(u"Open")), QStringLiteral("false"));
  EXPECT_EQ(Pdf(*doc, d->Get(u"F")), QStringLiteral("4"));
  EXPECT_FALSE(d->Has(u"T"));
  EXPECT_FALSE(d->Has(u"Contents"));
  TpdfDict* ap = PdfDictDict(*doc, d, u"AP");
  // BBox equals Rect, so the appearance is drawn in page coordinates.
  EXPECT_EQ(Pdf(*doc, PdfResolveDict(*doc, ap->Get(u"N"))->Get(u"BBox")), QStringLiteral("[100 680 120 700]"));
  // NM identifies the annotation, so it must have the fixed form of 32 lower-case hex digits and
  // differ from that of the second note.
  const QString nm = PdfAs<TpdfString>(d->Get(u"NM"))->AsText();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(nm).hasMatch()) << nm.toStdString();
  EXPECT_NE(nm, PdfAs<TpdfString>(Dict(*doc, m)->Get(u"NM"))->AsText());
  // The date has 14 digits, from the year to the second, and the Z for UTC, so it does not depend
  // on the time zone of the machine.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^D:\\d{14}Z$")).match(PdfAs<TpdfString>(d->Get(u"M"))->AsText()).hasMatch());
  EXPECT_EQ(Pdf(*doc, d->Get(u"M")), Pdf(*doc, d->Get(u"CreationDate")));
  EXPECT_EQ(Pdf(*doc, d->Get(u"P")), Pdf(*doc, doc->GetPage(0)->Dict()));
  EXPECT_EQ(doc->GetPage(0)->Annotations(false)->ToPdfString(),
            QStringLiteral("[%1 0 R %2 0 R]").arg(n).arg(m));  // earlier entries stay in front
}

TEST(Annotator, FreeTextAndCalloutKeys)
{
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  a.SetAuthor(QStringLiteral("Anna"));
  TpdfDict* d = Dict(*doc, a.AddFreeText(0, {10, 10, 200, 50}, QStringLiteral("t"), 12, TpdfColor::Create(0.2, 0.4, 1), false));
  EXPECT_FALSE(d->Has(u"C"));
  // The text colour goes into DA as an rg operator, next to font and size, which is why C is
  // absent.
  EXPECT_EQ(PdfAs<TpdfString>(d->Get(u"DA"))->Bytes(), QByteArray("0.2 0.4 1 rg /Helv 12 Tf"));
  // Having no border is stated as width 0, not by leaving BS out.
  EXPECT_EQ(Pdf(*doc, d->Get(u"BS")), QStringLiteral("<</W 0>>"));
  EXPECT_EQ(PdfAs<TpdfString>(d->Get(u"T"))->AsText(), QStringLiteral("Anna"));
  // Anchor left of the box: the knee is the middle of the left edge; above it: the top edge.
  d = Dict(*doc, a.AddCallout(0, {100, 100, 200, 150}, {20, 60}, QStringLiteral("c"), 10, kRed));
  // The anchor (20,60) is left of the box, so the line ends at x = 100 and halfway up the edge, y
  // = (100 + 150) / 2 = 125.
  EXPECT_EQ(Pdf(*doc, d->Get(u"CL")), QStringLiteral("[20 60 100 125]"));
  // RD gives the distance from Rect to the box as left, top, right, bottom. Rect is
  // [16,56,204,154], so these are 100 - 16 = 84, 154 - 150 = 4, 204 - 200 = 4 and 100 - 56 = 44.
  EXPECT_EQ(Pdf(*doc, d->Get(u"RD")), QStringLiteral("[84 4 4 44]"));
  d = Dict(*doc, a.AddCallout(0, {100, 100, 200, 150}, {150, 250}, QStringLiteral("c"), 10, kRed));
  EXPECT_EQ(Pdf(*doc, d->Get(u"CL")), QStringLiteral("[150 250 150 150]"));
}

TEST(Annotator, MarkupChecksAndDrawing)
{
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  // Returns the message of the EpdfError, or an empty string if the call went through, so an
  // operation that is wrongly accepted fails the comparison.
  const auto message = [&](const std::function<void()>& AWork) {
    try {
      AWork();
    } catch (const EpdfError& e) {
      return e.Message();
    }
    return QString();
  };
  // Both the kind and the list are invalid here: the missing area is reported first, and the kind
  // once there is an area, as the next call shows.
  EXPECT_EQ(message([&] { a.AddMarkup(0, akInk, {}, kRed, {}); }), QStringLiteral("Markierung ohne Bereich."));
  EXPECT_TRUE(message([&] { a.AddMarkup(0, akInk, {{0, 0, 9, 9}}, kRed, {}); }).startsWith(u"Markierung: Art muss"));
  EXPECT_EQ(message([&] { a.AddReplaceText(0, {}, QStringLiteral("x"), kRed); }), QStringLiteral("Text ersetzen: keine Zeilen."));
  // Strokes without a single point among them are refused. An empty stroke next to one that has a
  // point is accepted, see ShapesAndMeasures.
  EXPECT_EQ(message([&] { a.AddInk(0, {{}, {}}, kRed, 1); }), QStringLiteral("Freihand ohne Punkte."));
  EXPECT_EQ(message([&] { a.AddPolygon(0, {{1, 1}}, true, kRed, 1, false); }),
            QStringLiteral("Polygon: mindestens zwei Punkte."));
  EXPECT_EQ(message([&] { a.AddMarkup(0, akSquiggly, {{0, 0, std::nan(""), 9}}, kRed, {}); }),
            QStringLiteral("Anmerkung: ungültige Koordinaten."));
  // Not even an empty Annots array exists, so the arguments are checked before the page is
  // touched.
  EXPECT_FALSE(doc->GetPage(0)->Annotations(false));  // nothing added by the refused calls

  const auto content = [&](int32_t ANum) {
    TpdfDict* ap = PdfDictDict(*doc, Dict(*doc, ANum), u"AP");
    return doc->StreamData(PdfResolveStream(*doc, ap->Get(u"N")));
  };
  // Squiggly steps: max(2, h/6); a line of 1e12 units draws at most kPdfMaxWaves waves.
  EXPECT_EQ(content(a.AddMarkup(0, akSquiggly, {{0, 0, 10, 12}}, kRed, {})).count(" l\n"), 5);
  // A height of 30 gives steps of 30 / 6 = 5, so a width of 10 takes 2 lines. In the check before,
  // 12 / 6 = 2 gives 5 lines over the same width.
  EXPECT_EQ(content(a.AddMarkup(0, akSquiggly, {{0, 0, 10, 30}}, kRed, {})).count(" l\n"), 2);
  EXPECT_EQ(content(a.AddMarkup(0, akSquiggly, {{0, 0, 1e12, 12}}, kRed, {})).count(" l\n"), kPdfMaxWaves);
  const QByteArray highlight = content(a.AddMarkup(0, akHighlight, {{0, 0, 10, 12}, {0, 20, 10, 32}}, kRed, {}));
  // The graphics state applies to what is painted after it, so it has to come before the first box
  // is filled.
  EXPECT_TRUE(highlight.startsWith("/GSm gs")) << highlight.toStdString();

  const int32_t caret = a.AddReplaceText(0, {{10, 10, 50, 20}, {10, 30, 80, 40}}, QStringLiteral("neu"), kRed);
  // The strike-out is found by its number, two after the caret. Creating objects in a different
  // order or number inside AddReplaceText() breaks this lookup, which the ASSERT then reports.
  TpdfDict* strike = Dict(*doc, caret + 2);
  ASSERT_TRUE(strike);
  EXPECT_EQ(Pdf(*doc, strike->Get(u"Subtype")), QStringLiteral("/StrikeOut"));
  EXPECT_EQ(strike->Get(u"IRT")->ToPdfString(), QStringLiteral("%1 0 R").arg(caret));
  // Group ties the strike-out to the caret as one change, unlike the R of an ordinary reply.
  EXPECT_EQ(Pdf(*doc, strike->Get(u"RT")), QStringLiteral("/Group"));
  EXPECT_EQ(Pdf(*doc, Dict(*doc, caret)->Get(u"IT")), QStringLiteral("/Replace"));
  // The caret stands at the right end of the last line, (80,30), sized by the line height of 10:
  // 2.5 to either side, 2.5 below and 5 above.
  EXPECT_EQ(Pdf(*doc, Dict(*doc, caret)->Get(u"Rect")), QStringLiteral("[77.5 27.5 82.5 35]"));

  // Page index 5 does not exist in this document of one page: the link is still added, with an
  // empty destination.
  EXPECT_EQ(Pdf(*doc, Dict(*doc, a.AddLink(0, {0, 0, 9, 9}, TpdfDestination::ToPage(5, 0)))->Get(u"Dest")),
            QStringLiteral("[]"));
}

TEST(Annotator, ShapesAndMeasures)
{
  // Keeps the current default, since the German locale set next applies to the whole process. The
  // labels below must then show a decimal comma.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  const auto content = [&](int32_t ANum) {
    TpdfDict* ap = PdfDictDict(*doc, Dict(*doc, ANum), u"AP");
    return doc->StreamData(PdfResolveStream(*doc, ap->Get(u"N")));
  };
  int32_t n = a.AddInk(0, {{{10, 10}}, {}}, kRed, 2);
  // The empty stroke stays in InkList, so the list matches the input stroke for stroke.
  EXPECT_EQ(Pdf(*doc, Dict(*doc, n)->Get(u"InkList")), QStringLiteral("[[10 10] []]"));
  EXPECT_TRUE(content(n).contains("10 10 m\n10.01 10 l\n"));
  EXPECT_EQ(Pdf(*doc, Dict(*doc, a.AddInk(0, {{{10, 10}, {50, 30}}}, kRed, 2))->Get(u"Rect")), QStringLiteral("[7 7 53 33]"));
  n = a.AddShape(0, {0, 0, 100, 100}, false, kRed, 4);
  EXPECT_FALSE(Dict(*doc, n)->Has(u"IC"));
  // The border of width 4 is moved inwards by half of it, 2 on each side, so its outer edge meets
  // the Rect. S strokes without filling.
  EXPECT_TRUE(content(n).contains("2 2 96 96 re\nS")) << content(n).toStdString();
  n = a.AddShape(0, {0, 0, 100, 100}, true, kRed, 4, true, TpdfColor::Create(0, 1, 0));
  EXPECT_EQ(Pdf(*doc, Dict(*doc, n)->Get(u"IC")), QStringLiteral("[0 1 0]"));
  // B fills and strokes the same path in one step.
  EXPECT_TRUE(content(n).endsWith("B\n")) << content(n).toStdString();
  // The margin grows with the line width: 15 at width 3 here, against 7 at width 1 in the
  // ArrowLine row.
  EXPECT_EQ(Pdf(*doc, Dict(*doc, a.AddLine(0, {0, 0}, {10, 0}, kRed, 3, false))->Get(u"Rect")),
            QStringLiteral("[-15 -15 25 15]"));
  // Cloud: 4 × 10 arcs over a 100 square, in either orientation bulging outwards.
  const QByteArray ccw = content(a.AddPolygon(0, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, kRed, 1, true));
  // Each side of 100 is split into 10 arcs of 10, one curve operator per arc.
  EXPECT_EQ(ccw.count(" c\n"), 40);
  EXPECT_TRUE(ccw.contains("0 -6.65 10 -6.65 10 0 c")) << ccw.toStdString();  // below the bottom edge
  // The same square with its corners in the opposite order. Arcs put on a fixed side of the
  // direction of travel would bulge inwards in one of the two cases, so the orientation has to be
  // taken into account.
  const QByteArray cw = content(a.AddPolygon(0, {{0, 100}, {100, 100}, {100, 0}, {0, 0}}, true, kRed, 1, true));
  EXPECT_EQ(cw.count(" c\n"), 40);
  EXPECT_TRUE(cw.contains("0 106.65 10 106.65 10 100 c")) << cw.toStdString();  // above the top edge
  n = a.AddDistance(0, {0, 0}, {300, 400}, 0.1, QStringLiteral("cm"), kRed);
  // The distance is sqrt(300² + 400²) = 500, times 0.1 gives 50,00.
  EXPECT_EQ(PdfAs<TpdfString>(Dict(*doc, n)->Get(u"Contents"))->AsText(), QStringLiteral("50,00 cm"));
  n = a.AddAreaMeasure(0, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false, 0.5, QStringLiteral("m"), kRed);
  // The outline is open, so the result is a length without the closing side: 3 * 100 * 0.5 =
  // 150,00, in m and not m².
  EXPECT_EQ(PdfAs<TpdfString>(Dict(*doc, n)->Get(u"Contents"))->AsText(), QStringLiteral("150,00 m"));
  EXPECT_EQ(Pdf(*doc, Dict(*doc, n)->Get(u"Subtype")), QStringLiteral("/PolyLine"));
  n = a.AddDistance(0, {0, 0}, {10, 0}, 0.35278, QStringLiteral("mm"), kRed);
  TpdfDict* measure = PdfDictDict(*doc, Dict(*doc, n), u"Measure");
  // The ratio is text for people: rounded to four decimals and written with the comma of the
  // locale.
  EXPECT_EQ(PdfAs<TpdfString>(measure->Get(u"R"))->AsText(), QStringLiteral("1 pt = 0,3528 mm"));
  TpdfDict* area = PdfResolveDict(*doc, PdfDictArray(*doc, measure, u"A")->GetItem(0));
  EXPECT_EQ(area->TextValue(u"U"), QStringLiteral("mm²"));
  // The factor in C is a PDF number, so it keeps all its digits and a decimal point even under the
  // German locale. D 100 stands for two decimals, as in the labels.
  EXPECT_EQ(Pdf(*doc, PdfDictArray(*doc, measure, u"X")->GetItem(0)), QStringLiteral("<</Type /NumberFormat/U (mm)/C 0.35278/D 100/F /D>>"));
  // The checks since the locale was changed are EXPECTs, so a failing one still gets here; an
  // ASSERT would return early and leave German set. The font test after this one looks for "20.00"
  // with a point.
  QLocale::setDefault(saved);
}

TEST(AnnotatorOracle, FontEmbeddedAndLabelAtMidpoint)
{
  FV_REQUIRE_TOOL("pdffonts");
  FV_REQUIRE_TOOL("pdftotext");
  auto doc = NewDoc();
  TpdfAnnotator a(doc.get());
  a.AddDistance(0, {50, 100}, {250, 100}, 0.1, QStringLiteral("cm"), kRed);
  a.Finish();
  const QString file = FvTestTempDir() + QStringLiteral("/measure.pdf");
  doc->SaveToFile(file);
  const QString fonts = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdffonts"), {file}).Stdout);
  // pdffonts prints two header lines, so the first font is in lines[2], and the list must have at
  // least three lines.
  const QStringList lines = fonts.split(u'\n');
  ASSERT_GE(lines.size(), 3) << fonts.toStdString();
  // Six capitals and a plus sign mark a font subset. The three "yes" are the columns for embedded,
  // subset and Unicode map, the last of which lets text be extracted.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+.*\\byes\\s+yes\\s+yes\\b")).match(lines[2]).hasMatch())
      << fonts.toStdString();
  const QString bbox =
      QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}).Stdout);
  // pdftotext lists word by word, so the number is searched without its unit. The captures are the
  // left, top, right and bottom of its box.
  const auto m = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">20.00<"))
                     .match(bbox);
  ASSERT_TRUE(m.hasMatch()) << bbox.toStdString();
  // The middle of the line, x = (50 + 250) / 2 = 150, must fall inside the box of the number.
  EXPECT_LT(m.captured(1).toDouble(), 150);
  EXPECT_GT(m.captured(3).toDouble(), 150);
  EXPECT_LT(m.captured(4).toDouble(), 300 - 100);  // above the line (top-down coordinates)
  // The line at y = 100 is 200 from the top, so the number must lie between 186 and 200: above the
  // line and at most 14 points away from it.
  EXPECT_GT(m.captured(2).toDouble(), 300 - 100 - 14);
}

}  // namespace
