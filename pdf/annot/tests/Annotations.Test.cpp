// Annotation records: the kind and state vocabularies, every field read from hostile and
// well-formed dictionaries, and the corpus against the objects qpdf reports.
#include "pdf/annot/Folvane.Annotations.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The caller owns the new array, which Put and Add take over by move.
std::unique_ptr<TpdfArray> Nums(std::initializer_list<double> AValues) { return TpdfArray::FromNumbers(AValues); }

// One page whose Annots holds the given dictionary as a reference; returns the record read.
TpdfAnnotation ReadOne(std::unique_ptr<TpdfDict> AAnnot, TpdfDocument* ADoc = nullptr)
{
  // Declared outside the branch so that a document made here lives until the record has been read.
  std::unique_ptr<TpdfDocument> own;
  if (!ADoc) {
    own = std::make_unique<TpdfDocument>();
    own->InsertPage(0, TpdfRect{0, 0, 612, 792});
    ADoc = own.get();
  }
  // Stored as an object of its own, so the page holds only a reference to it; the test further
  // down covers a dictionary placed directly in the array.
  const int32_t num = ADoc->AddObject(std::move(AAnnot));
  TpdfArray* annots = ADoc->GetPage(0)->Annotations(true);
  // A caller may pass the same document several times; clearing leaves one entry for each call,
  // which the size check below relies on.
  annots->Clear();
  annots->Add(std::make_unique<TpdfRef>(num, 0));
  const auto read = PdfReadAnnotations(*ADoc, 0);
  // An ASSERT cannot be used in a function that returns a value, so an empty result is reported
  // here and a default record handed back.
  EXPECT_EQ(read.size(), 1u);
  return read.empty() ? TpdfAnnotation() : read[0];
}

// Kind names must match in case, since "highlight" gives akOther, while review states are found as
// "accepted" too. Unknown names fall back to akOther and rsNone.
TEST(Annotations, KindsAndStatesByName)
{
  EXPECT_EQ(PdfAnnotKindOf(QStringLiteral("Highlight")), akHighlight);
  EXPECT_EQ(PdfAnnotKindOf(QStringLiteral("highlight")), akOther);
  EXPECT_EQ(PdfAnnotKindOf(QStringLiteral("Redact")), akOther);
  EXPECT_EQ(PdfAnnotKindOf(QString()), akOther);
  EXPECT_EQ(PdfAnnotKindOf(QStringLiteral("Caret")), akCaret);
  EXPECT_EQ(PdfAnnotKindCaption(akCaret), QStringLiteral("Einfügemarke"));
  EXPECT_EQ(PdfAnnotKindCaption(akOther), QStringLiteral("Sonstige"));
  // Links are a kind of their own but have no XFDF element name.
  EXPECT_EQ(PdfAnnotKindXfdf(akLink), QString());
  EXPECT_EQ(PdfReviewStateOf(QStringLiteral("accepted")), rsAccepted);
  EXPECT_EQ(PdfReviewStateOf(QStringLiteral("Maybe")), rsNone);
  EXPECT_EQ(PdfReviewStateName(rsCancelled), QStringLiteral("Cancelled"));
}

// Puts sound and malformed fields into one dictionary, so it also shows that a bad entry leaves
// its neighbours readable.
TEST(Annotations, ReadsGeometryTextsAndReplies)
{
  auto d = std::make_unique<TpdfDict>();
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Highlight"));
  // Opposite corners in reverse order: the record must hold left 100, bottom 200, right 300, top
  // 400.
  d->Put(QStringLiteral("Rect"), Nums({300, 400, 100, 200}));
  d->PutText(QStringLiteral("Contents"), QStringLiteral("Prüfen"));
  d->PutText(QStringLiteral("T"), QStringLiteral("Anna"));
  d->Put(QStringLiteral("Subj"), TpdfNumber::CreateInt(1));  // wrong type: empty
  d->PutText(QStringLiteral("M"), QStringLiteral("D:20240102030405Z"));
  // Two components fit no PDF colour space (1, 3 or 4 do), yet the record is expected to keep them
  // unchanged.
  d->Put(QStringLiteral("C"), Nums({1, 0.5}));
  // A real number where an integer belongs: 4.6 must be rounded to 5, not cut to 4.
  d->PutReal(QStringLiteral("F"), 4.6);
  // Twelve numbers: one quad from corners in any order, the last four ignored.
  d->Put(QStringLiteral("QuadPoints"), Nums({50, 10, 10, 10, 50, 30, 10, 30, 1, 2, 3, 4}));
  // The fifth number has no partner and is dropped, which leaves two points.
  d->Put(QStringLiteral("Vertices"), Nums({10, 20, 30, 40, 50}));
  auto ink = std::make_unique<TpdfArray>();
  ink->Add(Nums({1, 2, 3, 4}));
  // A number is no stroke and is skipped, whereas the empty array after it stays as an empty
  // stroke; hence two entries in InkList.
  ink->AddInt(5);
  ink->Add(std::make_unique<TpdfArray>());
  d->Put(QStringLiteral("InkList"), std::move(ink));
  // A line needs four numbers; with three, LineStart keeps its default.
  d->Put(QStringLiteral("L"), Nums({1, 2, 3}));
  // The test adds no object 42: InReplyTo is the number in the reference, whether or not a target
  // exists.
  d->PutRef(QStringLiteral("IRT"), 42, 0);
  d->PutText(QStringLiteral("State"), QStringLiteral("Accepted"));
  d->PutName(QStringLiteral("IT"), QStringLiteral("HighlightNote"));
  const TpdfAnnotation a = ReadOne(std::move(d));
  EXPECT_EQ(a.Kind, akHighlight);
  EXPECT_EQ((std::vector<double>{a.Rect.Left, a.Rect.Bottom, a.Rect.Right, a.Rect.Top}),
            (std::vector<double>{100, 200, 300, 400}));
  EXPECT_EQ(a.Contents, QStringLiteral("Prüfen"));
  EXPECT_EQ(a.Author, QStringLiteral("Anna"));
  EXPECT_TRUE(a.Subject.isEmpty());
  EXPECT_GT(a.ModDate, 0);
  EXPECT_EQ(a.Color, (std::vector<double>{1, 0.5}));
  // The dictionary has no CA, so this is the default, as is the reply type "R" below, for which no
  // RT was set.
  EXPECT_EQ(a.Opacity, 1);
  EXPECT_EQ(a.Flags, 5);
  ASSERT_EQ(a.Quads.size(), 1u);
  EXPECT_EQ((std::vector<double>{a.Quads[0].Left, a.Quads[0].Bottom, a.Quads[0].Right, a.Quads[0].Top}),
            (std::vector<double>{10, 10, 50, 30}));
  EXPECT_EQ(a.Vertices, (std::vector<TpdfPoint>{{10, 20}, {30, 40}}));
  ASSERT_EQ(a.InkList.size(), 2u);
  EXPECT_EQ(a.InkList[0], (std::vector<TpdfPoint>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(a.InkList[1].empty());
  EXPECT_EQ(a.LineStart, TpdfPoint{});
  EXPECT_EQ(a.InReplyTo, 42);
  EXPECT_EQ(a.ReplyType, QStringLiteral("R"));
  EXPECT_EQ(a.State, QStringLiteral("Accepted"));
  EXPECT_EQ(a.Intent, QStringLiteral("HighlightNote"));
  EXPECT_EQ(a.Destination.PageIndex, -1);  // no target for anything but links
}

TEST(Annotations, LinksTakeDestBeforeActionAndUnderstandUri)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  doc->InsertPage(1, TpdfRect{0, 0, 612, 792});
  // Builds a link on page 0 with an optional action and an optional destination on page 1. Each
  // call replaces the annotation of the call before, because ReadOne clears the array.
  const auto link = [&](const char* AAction, bool ADest) {
    auto d = std::make_unique<TpdfDict>();
    d->PutName(QStringLiteral("Subtype"), QStringLiteral("Link"));
    if (ADest) {
      auto dest = std::make_unique<TpdfArray>();
      // The target is named by the page's object number, so the reader has to turn it into the
      // page index 1.
      dest->Add(std::make_unique<TpdfRef>(doc->GetPage(1)->Num(), 0));
      // FitR takes left, bottom, right, top, so Right must come out as 3.
      dest->AddName(QStringLiteral("FitR")).AddInt(1).AddInt(2).AddInt(3).AddInt(4);
      d->Put(QStringLiteral("Dest"), std::move(dest));
    }
    if (AAction) {
      auto a = std::make_unique<TpdfDict>();
      a->PutName(QStringLiteral("S"), QString::fromLatin1(AAction));
      // The two last bytes are UTF-8 for "ä" and must be read as one character. The entry is
      // written for every action type, so the Launch case shows that S decides whether it counts.
      a->Put(QStringLiteral("URI"), std::make_unique<TpdfString>(QByteArray("https://example.org/\xc3\xa4")));
      d->Put(QStringLiteral("A"), std::move(a));
    }
    return ReadOne(std::move(d), doc.get());
  };
  const TpdfAnnotation both = link("URI", true);
  EXPECT_EQ(both.Destination.PageIndex, 1);
  EXPECT_EQ(both.Destination.Kind, QStringLiteral("FitR"));
  EXPECT_EQ(both.Destination.Right, 3);
  // The action does carry a URI, but with a Dest present it is not reported.
  EXPECT_TRUE(both.Uri.isEmpty());
  const TpdfAnnotation uri = link("URI", false);
  EXPECT_EQ(uri.Uri, QStringLiteral("https://example.org/ä"));
  EXPECT_EQ(uri.Destination.PageIndex, -1);
  const TpdfAnnotation launch = link("Launch", false);
  EXPECT_TRUE(launch.Uri.isEmpty());
  EXPECT_EQ(launch.Destination.PageIndex, -1);
}

TEST(Annotations, SkipsNonDictionariesKeepsDirectOnesAndRejectsBadPages)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  EXPECT_TRUE(PdfReadAnnotations(*doc, 0).empty());
  TpdfArray* annots = doc->GetPage(0)->Annotations(true);
  auto direct = std::make_unique<TpdfDict>();
  direct->PutName(QStringLiteral("Subtype"), QStringLiteral("Text"));
  // A dictionary instead of a reference has no object number, so InReplyTo must stay -1.
  direct->Put(QStringLiteral("IRT"), std::make_unique<TpdfDict>());
  annots->Add(std::move(direct));
  annots->AddInt(7);
  // Nothing in this test creates object 9999, so the reference leads to no dictionary and yields
  // no record, like the 7 before it.
  annots->Add(std::make_unique<TpdfRef>(9999, 0));
  const auto read = PdfReadAnnotations(*doc, 0);
  // ASSERT, because the lines below index the first record.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Num, -1);
  EXPECT_EQ(read[0].InReplyTo, -1);
  EXPECT_THROW(PdfReadAnnotations(*doc, 5), EpdfError);
}

// --- Corpus against qpdf ----------------------------------------------------------------------

QJsonValue QpdfResolve(const QJsonObject& AObjects, const QJsonValue& AValue)
{
  // qpdf writes a reference as "12 0 R" and keeps that object under "obj:12 0 R". Only one level
  // is followed; a missing object gives an undefined value, which the callers read as an empty
  // object, array or string.
  if (AValue.isString() && AValue.toString().endsWith(u" R"))
    return AObjects.value(QStringLiteral("obj:") + AValue.toString()).toObject().value(u"value");
  return AValue;
}

// Describes every annotation as one line of text, once from qpdf's JSON and once from the reader,
// and compares them page by page. The lines hold number, subtype, box, contents, author, reply
// target and quad count; since they are joined in order, sequence and number of records must agree
// as well.
TEST(AnnotationsCorpus, RecordsEqualQpdfObjects)
{
  FV_REQUIRE_TOOL("qpdf");
  QStringList files;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs"), {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    // Searches the raw bytes, so a file whose page dictionaries sit only in compressed object
    // streams is not picked.
    if (FvTestReadFile(path).contains("/Annots")) files << path;
  }
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  // The directory iterator promises no order; sorting keeps runs comparable.
  files.sort();
  int compared = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
        QStringLiteral("--json-key=pages"), QStringLiteral("--json-key=qpdf"), path});
    if (r.ExitCode != 0) continue;  // qpdf found damage: its view and ours may differ
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const EpdfError&) {
      continue;
    }
    const QJsonObject json = QJsonDocument::fromJson(r.Stdout).object();
    // The first element of the "qpdf" array describes the output, the second maps the objects.
    const QJsonObject objects = json.value(u"qpdf").toArray().at(1).toObject();
    const QJsonArray pages = json.value(u"pages").toArray();
    // With different page counts the index p could pair unrelated pages.
    if (pages.size() != doc->PageCount()) continue;
    // Built once per document and passed to the reader for each page.
    const TpdfPageMap pageMap(*doc);
    for (int p = 0; p < pages.size(); ++p) {
      const QJsonObject page = QpdfResolve(objects, pages[p].toObject().value(u"object")).toObject();
      const QJsonArray annots = QpdfResolve(objects, page.value(u"/Annots")).toArray();
      QStringList want;
      for (const auto& entry : annots) {
        const QJsonObject a = QpdfResolve(objects, entry).toObject();
        // Entries that are no dictionary end up empty here and are skipped, as the reader is
        // expected to do.
        if (a.isEmpty()) continue;
        const QJsonArray rect = QpdfResolve(objects, a.value(u"/Rect")).toArray();
        QString box;
        if (rect.size() >= 4) {
          const auto at = [&](int i) { return QpdfResolve(objects, rect[i]).toDouble(); };
          const double x0 = at(0), y0 = at(1), x1 = at(2), y1 = at(3);
          // Corners are ordered as in the record. Both sides print numbers with arg's default
          // format, so they are compared to six significant digits.
          box = QStringLiteral("%1 %2 %3 %4").arg(std::min(x0, x1)).arg(std::min(y0, y1)).arg(std::max(x0, x1)).arg(std::max(y0, y1));
        } else {
          box = QStringLiteral("0 0 0 0");
        }
        const QString contents = QpdfResolve(objects, a.value(u"/Contents")).toString();
        const QString author = QpdfResolve(objects, a.value(u"/T")).toString();
        const QString irt = a.value(u"/IRT").toString();
        const QJsonArray quads = QpdfResolve(objects, a.value(u"/QuadPoints")).toArray();
        // Brings qpdf's notation to the record's: names lose their slash, text strings their "u:"
        // mark, and other strings count as empty. Direct entries get -1. The division drops an
        // incomplete quad, so 12 numbers count as one.
        want << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(entry.isString() ? entry.toString().section(u' ', 0, 0) : QStringLiteral("-1"),
                         QpdfResolve(objects, a.value(u"/Subtype")).toString().mid(1), box,
                         contents.startsWith(u"u:") ? contents.mid(2) : QString(),
                         author.startsWith(u"u:") ? author.mid(2) : QString(),
                         irt.endsWith(u" R") ? irt.section(u' ', 0, 0) : QStringLiteral("-1"))
                    .arg(quads.size() / 8);
      }
      QStringList got;
      for (const TpdfAnnotation& a : PdfReadAnnotations(*doc, p, pageMap))
        got << QStringLiteral("%1|%2|%3 %4 %5 %6|%7|%8|%9|%10")
                   .arg(a.Num)
                   .arg(a.Subtype)
                   .arg(a.Rect.Left).arg(a.Rect.Bottom).arg(a.Rect.Right).arg(a.Rect.Top)
                   .arg(a.Contents, a.Author)
                   .arg(a.InReplyTo)
                   .arg(a.Quads.size());
      EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString()) << "page " << p;
    }
    ++compared;
  }
  // Files are skipped above for several reasons; this bound keeps the test from passing when
  // hardly any was compared.
  EXPECT_GT(compared, 20);
}

}  // namespace
