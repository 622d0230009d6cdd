// The panels' default sources over the engines: layers against qpdf's view of the optional
// content (hiding is for the view only: the file, its undo history and a saved copy keep the
// layer's state, while the document's renderers leave it out), and the document and folder search
// against pdftotext's page texts, with the folder's index and a damaged index left alone.
#include "app/document/FolvaneApp.PanelSources.h"

#include "app/document/FolvaneApp.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

namespace {

// Joins a file name onto the pdfjs corpus folder without checking that it exists; Open is where an
// absent file shows up.
QString Corpus(const char* AName) { return FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/") + QLatin1String(AName); }

// A file that cannot be opened gives null, which the tests hand to FV_TEST_MISSING. The whole file
// is read into memory first because LoadPdf takes the bytes beside the path.
std::unique_ptr<TfvDocument> Open(const QString& APath)
{
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(APath, f.readAll(), QString());
  return doc;
}

// qpdf's objects of a file: "obj:N 0 R" → value.
QJsonObject QpdfObjects(const QString& APath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), APath});
  const QJsonObject root = QJsonDocument::fromJson(r.Stdout).object();
  // In qpdf's JSON the "qpdf" member is an array: element 0 is a header, element 1 maps object
  // keys to objects.
  const QJsonObject objs = root.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
  return objs;
}

// Takes a reference as qpdf writes it, so "1 0 R" is looked up under "obj:1 0 R". A missing key
// turns into an empty object at each step, so a dangling reference ends as an empty name and not
// as a crash.
QJsonObject Value(const QJsonObject& AObjects, const QString& ARef)
{
  return AObjects.value(QStringLiteral("obj:") + ARef).toObject().value(QStringLiteral("value")).toObject();
}

// The group names in /D's OFF of a qpdf object list (a full save numbers objects anew, so groups
// are compared by name).
QStringList OffNames(const QJsonObject& AObjects)
{
  QJsonObject props;
  // The catalog is found by its /OCProperties key and not by number, since this helper also runs
  // on the saved copy, where the numbers differ.
  for (const QString& key : AObjects.keys()) {
    const QJsonObject v = AObjects.value(key).toObject().value(QStringLiteral("value")).toObject();
    if (v.contains(QStringLiteral("/OCProperties"))) props = v.value(QStringLiteral("/OCProperties")).toObject();
  }
  QStringList off;
  // qpdf's JSON puts "u:" before text strings; it is stripped so that the names compare with plain
  // ones.
  for (const QJsonValue& ref : props.value(QStringLiteral("/D")).toObject().value(QStringLiteral("/OFF")).toArray())
    off << Value(AObjects, ref.toString()).value(QStringLiteral("/Name")).toString().remove(QStringLiteral("u:"));
  return off;
}

QImage RenderFirstPage(TfvDocument& ADoc)
{
  PdfSkiaInstall();
  // The renderer has to come from the document, because it is the document that knows which layers
  // the view hides. One built from the file's bytes would draw the file's own state.
  const std::unique_ptr<TpdfRenderer> renderer = ADoc.NewRenderer();
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = 0.5;
  return PdfSkiaRenderPage(*renderer, 0, options);
}

// Expected names and states come from qpdf, and the effect of hiding is judged by comparing whole
// rendered images before, during and after.
TEST(DefaultLayerSource, LayersMatchQpdfAndHidingIsForTheViewOnly)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString path = Corpus("issue15716.pdf");
  auto doc = Open(path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QJsonObject objs = QpdfObjects(path);
  // The catalog (object 1) holds the properties directly.
  const QJsonObject props = Value(objs, QStringLiteral("1 0 R")).value(QStringLiteral("/OCProperties")).toObject();
  // /Order gives the layers in the order a viewer lists them, so the comparison with the source's
  // list checks the sequence as well as the names.
  QStringList expected;
  for (const QJsonValue& ref : props.value(QStringLiteral("/D")).toObject().value(QStringLiteral("/Order")).toArray())
    expected << Value(objs, ref.toString()).value(QStringLiteral("/Name")).toString().remove(QStringLiteral("u:"));
  // Later steps use expected[1], so the test stops here unless there are two names.
  ASSERT_EQ(expected.size(), 2);
  const QStringList fileOff = OffNames(objs);

  TfvDefaultLayerSource source;
  QStringList names;
  for (const TfvLayer& l : source.Layers(*doc)) names << l.Name;
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(source.LayerVisible(*doc, 1001));
  const QImage shown = RenderFirstPage(*doc);

  // Hiding must raise the version while the undo count stays 0 and the document stays unmodified:
  // what is drawn changes, but not what would be saved.
  const int32_t version = doc->Version();
  source.SetLayerVisible(*doc, 1001, false);
  EXPECT_FALSE(source.LayerVisible(*doc, 1001));
  EXPECT_FALSE(doc->LayerVisible(1001));
  EXPECT_GT(doc->Version(), version);
  EXPECT_EQ(doc->UndoCount(), 0);
  EXPECT_FALSE(doc->Modified());
  const QImage hidden = RenderFirstPage(*doc);
  // A failed first render would also differ from a good second one, so the inequality below only
  // means something once this holds.
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(hidden.size(), shown.size());
  EXPECT_NE(hidden, shown);

  // Saved, the file keeps the layer's own state; the view still hides it afterwards (the save
  // renumbers the objects).
  const QString saved = FvTestTempDir() + QStringLiteral("/layer-hidden.pdf");
  doc->SaveTo(saved, false);
  EXPECT_EQ(OffNames(QpdfObjects(saved)), fileOff);
  // 1001 was the second layer's number in the file as loaded. After the save it may belong to
  // another object, so the layer is found again by its name and its new number is used from here
  // on.
  int32_t red = -1;
  for (const TfvLayer& l : source.Layers(*doc))
    if (l.Name == expected[1]) red = l.Num;
  EXPECT_FALSE(doc->LayerVisible(red));
  EXPECT_EQ(RenderFirstPage(*doc), hidden);

  // Setting the same state again is no change; showing again draws as before.
  const int32_t before = doc->Version();
  source.SetLayerVisible(*doc, red, false);
  EXPECT_EQ(doc->Version(), before);
  source.SetLayerVisible(*doc, red, true);
  EXPECT_EQ(RenderFirstPage(*doc), shown);

  // Another file starts from its own defaults.
  source.SetLayerVisible(*doc, red, false);
  // The same document object is loaded again while its second layer is hidden. The hidden state
  // must go with the old content, and 1001 is valid again because the original numbering is back.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  doc->LoadPdf(path, f.readAll(), QString());
  EXPECT_TRUE(doc->LayerVisible(1001));
}

// pdftotext's pages, split at form feeds.
QStringList PdftotextPages(const QString& APath)
{
  // The "-" sends the text to standard output. pdftotext ends each page with a form feed, so n
  // pages split into n + 1 parts; the last is empty and matches no word, and part i is the page
  // with index i.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {APath, QStringLiteral("-")});
  EXPECT_EQ(r.ExitCode, 0);
  return QString::fromUtf8(r.Stdout).split(u'\f');
}

// Reduces hits to distinct page indexes, so three hits on page 2 count once. Hits from sources
// other than the page text are left out, because pdftotext's output has nothing to compare them
// with.
std::set<int32_t> PagesOf(const std::vector<TfvPanelSearchHit>& AHits)
{
  std::set<int32_t> pages;
  for (const TfvPanelSearchHit& h : AHits)
    if (h.Source == ssText) pages.insert(h.PageIndex);
  return pages;
}

TEST(DefaultSearchSource, DocumentFileAndIndexPagesMatchPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QString path = Corpus("tracemonkey.pdf");
  auto doc = Open(path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  const QStringList pages = PdftotextPages(path);
  const QString folder = FvTestTempDir() + QStringLiteral("/indexed");
  QDir().mkpath(folder);
  // QFile::copy does not overwrite, so a copy left from before would make the next line fail.
  QFile::remove(folder + QStringLiteral("/a.pdf"));
  ASSERT_TRUE(QFile::copy(path, folder + QStringLiteral("/a.pdf")));

  TfvDefaultSearchSource source;
  EXPECT_FALSE(source.HasIndex(folder));
  std::atomic<bool> cancel{false};
  int32_t calls = 0;
  // The folder holds one PDF, so progress is reported once, with a total of 1.
  const TfvIndexStats stats = source.BuildIndex(folder, [&](int32_t, int32_t ATotal) { ++calls; EXPECT_EQ(ATotal, 1); },
                                                cancel);
  EXPECT_EQ(stats.FilesRead, 1);
  EXPECT_EQ(stats.FileCount, 1);
  EXPECT_GT(stats.WordCount, 100);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(source.HasIndex(folder));

  for (const QString& word : {QStringLiteral("trace"), QStringLiteral("JavaScript"), QStringLiteral("loop")}) {
    // Two expectations are needed because the searches match differently. Document and file search
    // find the word anywhere, the index only from the start of a word: "retrace" counts for
    // "trace" in the first set but not in the second, while "traces" counts in both.
    std::set<int32_t> anywhere, wordStart;
    const QRegularExpression start(QStringLiteral("\\b") + word, QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < pages.size(); ++i) {
      if (pages[i].contains(word, Qt::CaseInsensitive)) anywhere.insert(i);
      if (start.match(pages[i]).hasMatch()) wordStart.insert(i);
    }
    EXPECT_EQ(PagesOf(source.SearchDocument(*doc, path, word, TfvSearchOptions())), anywhere) << word.toStdString();
    EXPECT_EQ(PagesOf(source.SearchFile(path, word, TfvSearchOptions())), anywhere) << word.toStdString();
    std::set<int32_t> indexed;
    // Each index hit also names its file, which must be the copy in the folder and not the corpus
    // file it was made from.
    for (const TfvPanelSearchHit& h : source.SearchIndex(folder, word, cancel)) {
      EXPECT_EQ(QFileInfo(h.FileName).fileName(), QStringLiteral("a.pdf"));
      indexed.insert(h.PageIndex);
    }
    EXPECT_EQ(indexed, wordStart) << word.toStdString();
  }
}

// A file that is no index counts as no index for HasIndex, yet a search over it throws instead of
// returning an empty result that would look like "not found". Reading the bytes back shows that
// neither call rewrote the file.
TEST(DefaultSearchSource, ADamagedIndexIsNotUsedNorOverwritten)
{
  const QString folder = FvTestTempDir() + QStringLiteral("/damaged");
  QDir().mkpath(folder);
  const QString index = folder + QStringLiteral("/.folvane-index");
  ASSERT_TRUE(FvTestWriteFile(index, "kein Index\n"));
  TfvDefaultSearchSource source;
  EXPECT_FALSE(source.HasIndex(folder));
  std::atomic<bool> cancel{false};
  EXPECT_THROW(source.SearchIndex(folder, QStringLiteral("wort"), cancel), Exception);
  QFile f(index);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("kein Index\n"));
}

// The pointer form of dynamic_cast gives null for another type and for an unset source alike, so
// both cases fail here.
TEST(PanelSources, DefaultsAreTheEngineSources)
{
  EXPECT_TRUE(dynamic_cast<TfvDefaultLayerSource*>(FvPanelSources().Layers.get()));
  EXPECT_TRUE(dynamic_cast<TfvDefaultSearchSource*>(FvPanelSources().Search.get()));
}

}  // namespace
