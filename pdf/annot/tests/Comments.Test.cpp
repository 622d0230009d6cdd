// Comment grouping, the summary (pdftotext shows its text, pdffonts its embedded fonts) and
// flattening: a table of hand-made pages against the content and Annots they end with, and
// flattened pages rendered by pdftoppm against the annotated original and against qpdf's own
// flattening (PSNR per page).
#include "pdf/annot/Folvane.Comments.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/annot/tests/AnnotTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>

#include <cmath>

namespace {

// --- Grouping ----------------------------------------------------------------------------------

std::unique_ptr<TpdfDocument> PageDoc(const QByteArray& AAnnots, const QList<QByteArray>& AObjectsFrom5,
                                      const QList<int>& AGens = {})
{
  // Objects 1 to 4 are the catalog, the page tree, the page and its content stream, so the numbers
  // in AAnnots and AObjectsFrom5 start at 5. The content paints one blue square whose operators
  // the flattening test looks for later. AGens lists generations from object 1 on: six entries
  // ending in 2 give object 6 generation 2.
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 4 0 R "
                            "/Annots " + AAnnots + " >>",
                            AnnotTestStream("", "0 0 1 rg 10 10 50 50 re f")};
  objects += AObjectsFrom5;
  return TpdfDocument::LoadFromBytes(AnnotTestPdf(objects, {}, AGens));
}

// Writes one word per comment: its object number, "<" and the number of each reply, then state and
// author in brackets if a review state is set.
QString DumpComments(const std::vector<TpdfComment>& AComments)
{
  QStringList out;
  for (const TpdfComment& c : AComments) {
    QString s = QString::number(c.Annotation.Num);
    for (const TpdfAnnotation& r : c.Replies) s += u'<' + QString::number(r.Num);
    if (c.State != rsNone) s += u'[' + PdfReviewStateName(c.State) + u'/' + c.StateAuthor + u']';
    out << s;
  }
  return out.join(u' ');
}

TEST(CommentGrouping, RepliesStatesGroupsAndLoops)
{
  // Stops right before the reference, so each object below supplies its parent's number and closes
  // the dictionary itself.
  const QByteArray irt = " /Rect [0 0 10 10] /IRT ";
  auto doc = PageDoc("[5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R]",
                     {"<< /Subtype /Text /Rect [0 0 10 10] >>",
                      "<< /Subtype /Text" + irt + "5 0 R >>",
                      "<< /Subtype /Text" + irt + "6 0 R >>",  // a reply to a reply
                      "<< /Subtype /Text" + irt + "5 0 R /State (Accepted) /StateModel (Review) /T (Anna) >>",
                      "<< /Subtype /Text" + irt + "5 0 R /State (Rejected) /StateModel (Review) /T (Bernd) >>",
                      "<< /Subtype /Caret /Rect [0 0 10 10] >>",
                      "<< /Subtype /StrikeOut" + irt + "10 0 R /RT /Group >>",
                      "<< /Subtype /Link /Rect [0 0 10 10] >>",
                      "<< /Subtype /Text" + irt + "12 0 R >>",  // parent is a link
                      "<< /Subtype /Text" + irt + "15 0 R >>",  // a loop without root
                      "<< /Subtype /Text" + irt + "14 0 R >>",
                      "<< /Subtype /FileAttachment /Rect [0 0 10 10] >>",
                      "<< /Subtype /Watermark /Rect [0 0 10 10] >>"});
  // Reply 7 answers 6 and still lands under note 5. The states 8 and 9 are no replies, and the
  // later one decides. 11 goes into the group of 10. Not listed are the link 12 and its reply 13,
  // the pair 14 and 15 that answer each other, and the watermark 17. The file attachment 16 does
  // count as a comment.
  EXPECT_EQ(DumpComments(PdfCollectComments(*doc)).toStdString(), "5<6<7[Rejected/Bernd] 10 16");
}

TEST(CommentGrouping, DeepChainEndsAtTheBound)
{
  // 30 replies, each to the one before: the first 21 (up to 20 steps from the note) are listed.
  QList<QByteArray> objects{"<< /Subtype /Text /Rect [0 0 10 10] >>"};
  QByteArray annots = "[5 0 R";
  for (int i = 1; i <= 30; ++i) {
    // Object 5 + i answers object 4 + i: the first reply, 6, points at note 5 and the last, 35, at
    // 34.
    objects << "<< /Subtype /Text /Rect [0 0 10 10] /IRT " + QByteArray::number(4 + i) + " 0 R >>";
    annots += ' ' + QByteArray::number(5 + i) + " 0 R";
  }
  auto doc = PageDoc(annots + ']', objects);
  const auto comments = PdfCollectComments(*doc);
  // A size of one also shows that the nine replies past the bound do not turn up as comments of
  // their own.
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].Replies.size(), 21u);
}

// --- Summary -----------------------------------------------------------------------------------

QString PdfText(TpdfDocument& ADoc, const QString& AFile)
{
  const QString& file = AFile;
  // pdftotext reads from disk, so the document is saved first, and the final "-" sends the text to
  // standard output instead of a file.
  ADoc.SaveToFile(file);
  return QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}).Stdout);
}

TEST(CommentSummary, PdftotextShowsCommentsAndPdffontsEmbedded)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdffonts");
  auto doc = std::make_unique<TpdfDocument>();
  // Only the first and third page get comments. The one between them shows that a page without
  // comments gets no heading.
  for (int i = 0; i < 3; ++i) doc->InsertPage(i, TpdfRect{0, 0, 300, 300});
  TpdfAnnotator a(doc.get());
  a.SetAuthor(QStringLiteral("Anna"));
  const int32_t note = a.AddNote(0, {20, 280}, QStringLiteral("Bitte prüfen"), TpdfColor::Yellow());
  // The author set last goes into what is added afterwards: the reply and the ellipse are Bernd's,
  // while the note stays Anna's.
  a.SetAuthor(QStringLiteral("Bernd"));
  a.AddReply(0, note, QStringLiteral("Erledigt"));
  a.SetReviewState(0, note, rsAccepted);
  // Page index 2 is printed as "Seite 3", and the true makes the shape an ellipse.
  a.AddShape(2, {10, 10, 100, 100}, true, TpdfColor::Red(), 1);
  a.Finish();
  auto summary = PdfCommentSummary(*doc, QStringLiteral("Vertrag"));
  const QString file = FvTestTempDir() + QStringLiteral("/summary.pdf");
  const QString text = PdfText(*summary, file);
  // The time of the run is not known beforehand, so only the form is checked, as in "05.03.2024
  // 14:07". The dot in the time part is not escaped and matches whatever separator stands there.
  const QRegularExpression date(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d.\\d\\d"));
  for (const QString& s : {QStringLiteral("Kommentare: Vertrag"), QStringLiteral("Seite 1"), QStringLiteral("Seite 3"),
                           QStringLiteral("Notiz – Anna – "), QStringLiteral("[Accepted]"), QStringLiteral("Bitte prüfen"),
                           QStringLiteral("Antwort: Notiz – Bernd"), QStringLiteral("Erledigt"), QStringLiteral("Ellipse – Bernd")})
    EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Seite 2")));
  EXPECT_TRUE(date.match(text).hasMatch());
  // The state reply is no reply of its own.
  EXPECT_EQ(text.count(QStringLiteral("Antwort:")), 1);

  const QString fonts = QString::fromUtf8(
      FvTestRunTool(QStringLiteral("pdffonts"), {file}).Stdout);
  // pdffonts prints a title line and a line of dashes before the fonts, one font per row.
  const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_GE(lines.size(), 2) << fonts.toStdString();
  for (const QString& l : lines) EXPECT_TRUE(l.contains(QStringLiteral(" yes "))) << l.toStdString();
}

TEST(CommentSummary, EmptyDocumentAndLongText)
{
  FV_REQUIRE_TOOL("pdftotext");
  TpdfDocument empty;
  empty.InsertPage(0, TpdfRect{0, 0, 300, 300});
  // Without a title the heading is "Kommentare" alone, with no colon. A document without comments
  // still yields a page, which says that there are none.
  auto s1 = PdfCommentSummary(empty, QString());
  EXPECT_EQ(s1->PageCount(), 1);
  const QString t1 = PdfText(*s1, FvTestTempDir() + QStringLiteral("/empty.pdf"));
  EXPECT_TRUE(t1.startsWith(QStringLiteral("Kommentare\n"))) << t1.toStdString();
  EXPECT_TRUE(t1.contains(QStringLiteral("Das Dokument enthält keine Kommentare.")));

  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 300, 300});
  TpdfAnnotator a(&doc);
  QString words;
  // Numbered words let the checks below tell the start of the text from its end. Together they are
  // some 12,000 characters, which must spill onto a second page.
  for (int i = 0; i < 1500; ++i) words += QStringLiteral("Wort%1 ").arg(i);
  a.AddNote(0, {20, 280}, words, TpdfColor::Yellow());
  a.Finish();
  auto s2 = PdfCommentSummary(doc, QString());
  EXPECT_GE(s2->PageCount(), 2);
  const QString t2 = PdfText(*s2, FvTestTempDir() + QStringLiteral("/long.pdf"));
  EXPECT_TRUE(t2.contains(QStringLiteral("Wort0 ")));
  // The last word is found only if the text runs on after the page break instead of stopping at
  // the foot of the first page.
  EXPECT_TRUE(t2.contains(QStringLiteral("Wort1499")));
}

// --- Flattening: hand-made pages ---------------------------------------------------------------

const QByteArray kForm = AnnotTestStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");

// A page to flatten and what must be left of it. The rows go through PageDoc, and the number in a
// name such as FVc8 is the object number of the form that is drawn.
struct TFlattenCase {
  const char* Name;
  QByteArray Annots;
  QList<QByteArray> Objects;  // from object 5
  // Empty where every object has generation 0. With a generation of 2 the page's resources must
  // say "6 2 R", because a reference with another generation would not reach the form.
  QList<int> Gens;
  // What PdfFlattenAnnotations returns: the annotations it took off, drawn or not. Two invisible
  // ones give 2 although the content gains nothing. A popup, or an entry that is no dictionary,
  // leaves the array without being counted.
  int32_t Count;
  const char* AnnotsAfter;  // "(none)" when the key is gone
  // The matrix fits the appearance's box into Rect. A 10 by 10 box in [100 100 120 140] gives the
  // scales 20/10 = 2 and 40/10 = 4 and the offset 100 100. The box [0 0 10 20] turned by [0 1 -1 0
  // 0 0] covers x from -20 to 0 and y from 0 to 10, so the scale stays 1 and the offset is 20 0.
  const char* Content;      // expected in the appended content; "" when nothing is drawn
  // If nothing is drawn, no XObject entry may be added to the resources either.
  const char* XObject;      // the page's XObject resources afterwards
};

// /F 2 is the Hidden bit and 60 contains NoView (32), so both annotations go undrawn. A widget
// stays even with an appearance. /AS chooses between appearances, hence the stamp draws 8 and not
// 7. /CA is applied through a graphics state unless the appearance sets the opacity itself, since
// 0.5 applied twice would show as 0.25. A box of zero width cannot be scaled onto Rect and is
// dropped undrawn.
const TFlattenCase kFlattenCases[] = {
    {"NoteLinkPopup", "[5 0 R 6 0 R 7 0 R]",
     {"<< /Subtype /Text /Rect [100 100 120 140] /AP << /N 8 0 R >> /Popup 7 0 R >>",
      "<< /Subtype /Link /Rect [0 0 5 5] >>", "<< /Subtype /Popup /Rect [0 0 5 5] >>", kForm},
     {}, 1, "[6 0 R]", "q\n2 0 0 4 100 100 cm\n/FVc8 Do\nQ", "<</FVc8 8 0 R>>"},
    {"HiddenAndNoView", "[5 0 R 6 0 R]",
     {"<< /Subtype /Text /F 2 /Rect [0 0 10 10] /AP << /N 7 0 R >> >>",
      "<< /Subtype /Text /F 60 /Rect [0 0 10 10] /AP << /N 7 0 R >> >>", kForm},
     {}, 2, "(none)", "", "(none)"},
    {"WidgetStaysStampState", "[5 0 R 6 0 R]",
     {"<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AS /On /AP << /N << /On 7 0 R >> >> >>",
      "<< /Subtype /Stamp /Rect [20 20 30 30] /AS /On /AP << /N << /Off 7 0 R /On 8 0 R >> >> >>", kForm, kForm},
     {}, 1, "[5 0 R]", "1 0 0 1 20 20 cm\n/FVc8 Do", "<</FVc8 8 0 R>>"},
    {"FormMatrixRotated", "[5 0 R]",
     {"<< /Subtype /Square /Rect [0 0 20 10] /AP << /N 6 0 R >> >>",
      AnnotTestStream("/Subtype /Form /BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]", "0 0 10 20 re f")},
     {}, 1, "(none)", "1 0 0 1 20 0 cm\n/FVc6 Do", "<</FVc6 6 0 R>>"},
    {"OwnGeneration", "[5 0 R]",
     {"<< /Subtype /Circle /Rect [0 0 10 10] /AP << /N 6 2 R >> >>", kForm}, {0, 0, 0, 0, 0, 2},
     1, "(none)", "/FVc6 Do", "<</FVc6 6 2 R>>"},
    {"OpacityThroughExtGState", "[5 0 R]",
     {"<< /Subtype /Square /CA 0.5 /Rect [0 0 10 10] /AP << /N 6 0 R >> >>", kForm},
     {}, 1, "(none)", "q\n/FVca0 gs\n1 0 0 1 0 0 cm\n/FVc6 Do\nQ", "<</FVc6 6 0 R>>"},
    {"OpacityOfAppearanceNotTwice", "[5 0 R]",
     {"<< /Subtype /Square /CA 0.5 /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
      AnnotTestStream("/Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /G << /CA 0.5 /ca 0.5 >> >> >>",
                      "/G gs 0 0 10 10 re f")},
     {}, 1, "(none)", "q\n1 0 0 1 0 0 cm\n/FVc6 Do\nQ", "<</FVc6 6 0 R>>"},
    {"EmptyBoxNotDrawn", "[5 0 R 6 0 R]",
     {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 7 0 R >> >>", "(not a dictionary)",
      AnnotTestStream("/Subtype /Form /BBox [0 0 0 10]", "")},
     {}, 1, "(none)", "", "(none)"},
};

class Flatten : public testing::TestWithParam<TFlattenCase> {};

TEST_P(Flatten, PageAfterwards)
{
  const TFlattenCase& c = GetParam();
  auto doc = PageDoc(c.Annots, c.Objects, c.Gens);
  EXPECT_EQ(PdfFlattenAnnotations(*doc), c.Count);
  TpdfPage* page = doc->GetPage(0);
  TpdfObject* annots = page->Dict()->Get(u"Annots");
  EXPECT_EQ((annots ? annots->ToPdfString() : QStringLiteral("(none)")).toStdString(), c.AnnotsAfter);
  // Latin-1 maps each byte to one character, so binary bytes in the content cannot disturb the
  // search.
  const QString content = QString::fromLatin1(page->ContentData());
  // Searching from the page's own square onwards proves that the comments are appended after it
  // and so painted over it.
  const qsizetype original = content.indexOf(QStringLiteral("10 10 50 50 re f"));
  EXPECT_GE(original, 0);
  // The page itself draws no form, so in a row without expected content even a single "Do" would
  // be a comment drawn by mistake.
  if (*c.Content) EXPECT_TRUE(content.mid(original).contains(QString::fromLatin1(c.Content))) << content.toStdString();
  else EXPECT_FALSE(content.contains(QStringLiteral(" Do"))) << content.toStdString();
  TpdfDict* res = page->Resources();
  TpdfObject* xo = res ? res->Get(u"XObject") : nullptr;
  EXPECT_EQ((xo ? xo->ToPdfString() : QStringLiteral("(none)")).toStdString(), c.XObject);
}

// gtest needs parameter names that are unique and made of letters, digits and underscores, so a
// new row needs such a Name.
INSTANTIATE_TEST_SUITE_P(Comments, Flatten, testing::ValuesIn(kFlattenCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FlattenDetails, DirectStreamBecomesObjectAndIsDrawn)
{
  // In a PDF file a stream has to be an indirect object, so an appearance stream lying directly in
  // AP can only be built in memory, as here. It must get an object number before the page's
  // resources can refer to it.
  auto doc = PageDoc("[5 0 R]", {"<< /Subtype /Square /Rect [0 0 20 20] >>"});
  TpdfDict* annot = PdfAs<TpdfDict>(doc->GetObject(5));
  auto ap = std::make_unique<TpdfDict>();
  auto stream = std::make_unique<TpdfStream>(nullptr, QByteArray("0 0 10 10 re f"));
  // The box is 10 wide and Rect 20, which gives the scale 2 expected below. No Subtype is set, and
  // the last check wants flattening to have added it.
  stream->Dict()->Put(QStringLiteral("BBox"), TpdfRect{0, 0, 10, 10}.ToArray());
  ap->Put(QStringLiteral("N"), std::move(stream));
  annot->Put(QStringLiteral("AP"), std::move(ap));
  EXPECT_EQ(PdfFlattenAnnotations(*doc), 1);
  const QString content = QString::fromLatin1(doc->GetPage(0)->ContentData());
  // The number of the new object is not known beforehand, so it is taken from the drawn name and
  // used to fetch the form.
  const QRegularExpression draw(QStringLiteral("2 0 0 2 0 0 cm\n/FVc(\\d+) Do"));
  const auto m = draw.match(content);
  ASSERT_TRUE(m.hasMatch()) << content.toStdString();
  auto* form = PdfAs<TpdfStream>(doc->GetObject(m.captured(1).toInt()));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Dict()->NameValue(u"Subtype"), QStringLiteral("Form"));
}

TEST(FlattenDetails, OpacityStateAndGroup)
{
  auto doc = PageDoc("[5 0 R]", {"<< /Subtype /Square /CA 0.5 /Rect [0 0 10 10] /AP << /N 6 0 R >> >>", kForm});
  PdfFlattenAnnotations(*doc);
  TpdfDict* states = PdfAs<TpdfDict>(doc->GetPage(0)->Resources()->Get(u"ExtGState"));
  ASSERT_NE(states, nullptr);
  // CA governs strokes and ca fills, so an appearance with both an outline and an area needs the
  // two of them.
  EXPECT_EQ(states->ToPdfString().toStdString(), "<</FVca0 <</Type /ExtGState/CA 0.5/ca 0.5>>>>");
  // The group has the form composed as a whole before the opacity is applied. Without it,
  // overlapping parts of one comment would show through each other.
  EXPECT_EQ(PdfAs<TpdfStream>(doc->GetObject(6))->Dict()->Get(u"Group")->ToPdfString().toStdString(),
            "<</S /Transparency>>");
}

// --- Flattening against renderers --------------------------------------------------------------

std::vector<QImage> RenderPages(const QString& AFile, const QString& AStem, int APages)
{
  // All calls share the temp folder, so every rendered file needs a stem of its own or its
  // pictures would mix with another's.
  const QString out = FvTestTempDir() + u'/' + AStem;
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), AFile, out});
  std::vector<QImage> pages;
  // pdftoppm pads the page number to the digits of the page count: page 1 of 2 ends in "-1.png",
  // page 1 of 12 in "-01.png". A file that is absent loads as a null image, which Psnr rates 0.
  const int digits = QString::number(APages).size();
  for (int i = 1; i <= APages; ++i)
    pages.emplace_back(out + u'-' + QString::number(i).rightJustified(digits, u'0') + QStringLiteral(".png"));
  return pages;
}

// Peak signal-to-noise ratio in dB over the three colour channels. Equal images would divide by
// zero and get 99 instead. The limit of 30 used below means a mean squared error of about 65, or
// some 8 of 255 steps per channel.
double Psnr(const QImage& A, const QImage& B)
{
  // A result of 0 fails the limit, and pages of different size never reach the loop, which would
  // read past the smaller one.
  if (A.isNull() || B.isNull() || A.size() != B.size()) return 0;
  // The rows are read as QRgb below, which needs 32 bits per pixel whatever depth the PNG had.
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const double dr = qRed(pa[x]) - qRed(pb[x]), dg = qGreen(pa[x]) - qGreen(pb[x]), db = qBlue(pa[x]) - qBlue(pb[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A two-page document with every kind the annotator draws, a link and a reply. Opaque only:
// poppler and MuPDF leave "CA" unapplied when an appearance exists (the table above covers it).
QString AnnotatedFile()
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 400, 400});
  doc.InsertPage(1, TpdfRect{0, 0, 400, 400});
  // Highlight and strike-out lie on this blue bar (x 40 to 360, y 40 to 100), so the renderings
  // also compare how they combine with the content below.
  doc.GetPage(0)->SetContentData("0.2 0.4 0.8 rg 40 40 320 60 re f", true);
  TpdfAnnotator a(&doc);
  a.SetAuthor(QStringLiteral("Anna"));
  const int32_t note = a.AddNote(0, {50, 380}, QStringLiteral("Notiz"), TpdfColor::Yellow());
  a.AddReply(0, note, QStringLiteral("Antwort"));
  a.AddFreeText(0, {100, 300, 300, 350}, QStringLiteral("Freier Text"), 12, TpdfColor::Red(), true);
  a.AddMarkup(0, akHighlight, {{40, 40, 200, 60}}, TpdfColor::Yellow(), QString());
  a.AddMarkup(0, akStrikeOut, {{40, 70, 200, 90}}, TpdfColor::Red(), QString());
  a.AddStamp(0, {220, 150, 380, 200}, QStringLiteral("Entwurf"), TpdfColor::Blue());
  a.AddLink(0, {10, 10, 30, 30}, QStringLiteral("https://example.org"));
  a.AddInk(1, {{{20, 20}, {80, 120}, {150, 60}}}, TpdfColor::Blue(), 2);
  a.AddShape(1, {200, 200, 350, 300}, true, TpdfColor::Red(), 3, true, TpdfColor::Yellow());
  a.AddPolygon(1, {{20, 300}, {100, 380}, {180, 300}}, true, TpdfColor::Blue(), 1.5, true);
  a.AddCaret(1, {300, 100}, 20, QString(), TpdfColor::Blue());
  a.Finish();
  const QString file = FvTestTempDir() + QStringLiteral("/annotated.pdf");
  doc.SaveToFile(file);
  return file;
}

TEST(FlattenRendered, EqualsOriginalAndQpdf)
{
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("qpdf");
  const QString original = AnnotatedFile();
  auto doc = TpdfDocument::LoadFromFile(original);
  EXPECT_EQ(PdfFlattenAnnotations(*doc), 10);  // 9 comments and the reply; the link stays
  const QString flat = FvTestTempDir() + QStringLiteral("/flat.pdf");
  doc->SaveToFile(flat);
  // Reading the saved file again checks what was written, not just the state in memory.
  auto reread = TpdfDocument::LoadFromFile(flat);
  const auto left = PdfReadAnnotations(*reread, 0);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Kind, akLink);
  EXPECT_TRUE(PdfReadAnnotations(*reread, 1).empty());

  const QString qpdfFlat = FvTestTempDir() + QStringLiteral("/qpdf-flat.pdf");
  // qpdf starts from the annotated file too, which makes its result an independent reference.
  FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--flatten-annotations=all"), original, qpdfFlat});
  const auto a = RenderPages(original, QStringLiteral("orig"), 2);
  const auto b = RenderPages(flat, QStringLiteral("flat"), 2);
  const auto q = RenderPages(qpdfFlat, QStringLiteral("qpdf"), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(Psnr(a[i], b[i]), 30) << "page " << i + 1;
    EXPECT_GE(Psnr(q[i], b[i]), 30) << "qpdf, page " << i + 1;
  }
}

// Corpus files whose comments all have appearances (comments without one are drawn by each
// viewer in its own way, and flattening drops them as qpdf does), at most 5 pages.
QStringList FlattenCorpusFiles()
{
  QStringList files;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs"), {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const QByteArray data = FvTestReadFile(path);
    // The byte search spares parsing files without annotations. It finds only a key that stands
    // uncompressed in the file, so pages kept in compressed object streams are passed over. 1 <<
    // 20 is 1 MiB.
    if (!data.contains("/Annots") || data.size() > (1 << 20)) continue;
    // A file the loader refuses is left out of the list instead of failing the test.
    try {
      auto doc = TpdfDocument::LoadFromBytes(data);
      if (doc->IsEncrypted() || doc->PageCount() > 5) continue;
      int comments = 0;
      bool usable = true;
      for (int32_t p = 0; p < doc->PageCount() && usable; ++p)
        for (const TpdfAnnotation& a : PdfReadAnnotations(*doc, p))
          if (PdfIsComment(a)) {
            ++comments;
            if (!a.HasAppearance) usable = false;
          }
      if (usable && comments > 0) files << path;
    } catch (const EpdfError&) {
    }
  }
  // The order of a directory listing is not fixed. Sorting keeps the index used in the output
  // names tied to the same file from run to run.
  files.sort();
  return files;
}

TEST(FlattenRendered, CorpusEqualsOriginal)
{
  FV_REQUIRE_TOOL("pdftoppm");
  const QStringList files = FlattenCorpusFiles();
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  const QString dir = FvTestTempDir();
  for (int i = 0; i < files.size(); ++i) {
    auto doc = TpdfDocument::LoadFromFile(files[i]);
    const int pages = doc->PageCount();
    // Counted before flattening, because the saved file must hold the same number afterwards.
    int kept = 0;
    for (int32_t p = 0; p < pages; ++p)
      for (const TpdfAnnotation& a : PdfReadAnnotations(*doc, p)) kept += a.Kind == akLink || a.Kind == akWidget;
    PdfFlattenAnnotations(*doc);
    const QString flat = dir + QStringLiteral("/flat-%1.pdf").arg(i);
    doc->SaveToFile(flat);
    const auto a = RenderPages(files[i], QStringLiteral("corpus-orig-%1").arg(i), pages);
    const auto b = RenderPages(flat, QStringLiteral("corpus-flat-%1").arg(i), pages);
    // Links and widgets stay, nothing else does.
    auto reread = TpdfDocument::LoadFromFile(flat);
    int left = 0;
    for (int32_t p = 0; p < pages; ++p)
      for (const TpdfAnnotation& a : PdfReadAnnotations(*reread, p)) {
        EXPECT_TRUE(a.Kind == akLink || a.Kind == akWidget) << files[i].toStdString() << " " << a.Subtype.toStdString();
        ++left;
      }
    // The loop above shows that no other kind is left, and the equal count shows that no link or
    // widget got lost.
    EXPECT_EQ(left, kept) << files[i].toStdString();
    for (int p = 0; p < pages; ++p) {
      EXPECT_GE(Psnr(a[p], b[p]), 30) << files[i].toStdString() << " page " << p + 1;
    }
  }
}

}  // namespace
