// The search panel: row texts, the folder run on its worker with progress and cancel, index
// searches, and the page-text default source against pdftotext.
#include "PanelTestUtil.h"

#include <QCoreApplication>
#include <QListWidget>

#include <condition_variable>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <optional>

namespace {

// A source whose folder runs wait at a gate, so a test sees the run in progress.
class TFakeSearch : public IfvSearchSource {
public:
  // Template for SearchDocument, which returns a copy with the file name filled in and leaves this
  // list alone.
  std::vector<TfvPanelSearchHit> DocHits;
  QStringList Files;
  bool Index = false;
  // Set before RunSearch, as SearchFile reads it on the worker.
  bool Gated = false;
  // Guards Open and Entered, which the test and the worker both touch during a run.
  std::mutex Lock;
  // Serves both directions: the worker reports that it has entered a file, and the test reports
  // that the gate is open. Both therefore use notify_all.
  std::condition_variable Wake;
  // Stays true once set, so the files after the first pass the gate without waiting.
  bool Open = false;
  // Counts the files begun, not those finished; it goes up before the wait at the gate.
  int Entered = 0;
  // Filled by SearchDocument alone; folder and index searches leave it as it was.
  TfvSearchOptions LastOptions;

  std::vector<TfvPanelSearchHit> SearchDocument(TfvDocument&, const QString& AFileName, const QString&,
                                           const TfvSearchOptions& AOptions) override
  {
    LastOptions = AOptions;
    std::vector<TfvPanelSearchHit> hits = DocHits;
    for (auto& h : hits) h.FileName = AFileName;
    return hits;
  }
  QStringList ListPdfFiles(const QString&) override { return Files; }
  std::vector<TfvPanelSearchHit> SearchFile(const QString& APath, const QString&, const TfvSearchOptions&) override
  {
    std::unique_lock lock(Lock);
    ++Entered;
    Wake.notify_all();
    // The wait gives up the mutex while it sleeps, so the test can take it to open the gate. The
    // condition also covers a gate opened earlier and a wake-up without cause.
    if (Gated) Wake.wait(lock, [this] { return Open; });
    TfvPanelSearchHit hit;
    hit.FileName = APath;
    hit.PageIndex = 0;
    // Section -1 is the part after the last slash: "/ablage/x/b.pdf" gives "b.pdf".
    hit.Context = QStringLiteral("Treffer in ") + APath.section(u'/', -1);
    return {hit};
  }
  bool HasIndex(const QString&) override { return Index; }
  std::vector<TfvPanelSearchHit> SearchIndex(const QString&, const QString&, const std::atomic<bool>&) override
  {
    // Context stays empty in both hits, so their rows are expected to end after the page number.
    TfvPanelSearchHit a, b;
    a.FileName = b.FileName = QStringLiteral("/ablage/a.pdf");
    a.PageIndex = 0;
    b.PageIndex = 6;
    return {a, b};
  }
  TfvIndexStats BuildIndex(const QString&, const TfvSearchProgress& AProgress, const std::atomic<bool>&) override
  {
    AProgress(1, 2);
    // In the order of the message the panel shows: files newly read, files in the index, words in
    // the index.
    return {2, 5, 1234};
  }
};

class SearchFixture : public testing::Test {
protected:
  void SetUp() override
  {
    source = std::make_shared<TFakeSearch>();
    // An optional lets the sources be registered here, once the fake exists, and released at a
    // chosen point in TearDown.
    sources.emplace(TfvPanelSources{nullptr, nullptr, nullptr, source});
    doc = BlankPages(8);
    // The same path as in the hits of SearchIndex, so activating one of them stays in this
    // document.
    doc->SetFileName(QStringLiteral("/ablage/a.pdf"));
    host.Doc = doc.get();
    view.resize(600, 800);
    view.SetDocument(doc.get());
    host.View = &view;
    panel = std::make_unique<TfvSearchPanel>(nullptr, &host);
    panel->resize(320, 500);
    // Stands in for the folder dialog and the message box: the first notes the title and always
    // picks "/ablage", the second collects the texts. No test waits for a user.
    panel->SetServices({[this](const QString& ATitle, QString& AFolder) {
                          Asked << ATitle;
                          AFolder = QStringLiteral("/ablage");
                          return true;
                        },
                        [this](const QString& AText) { Infos << AText; }});
  }
  std::optional<TScopedPanelSources> sources;
  void TearDown() override
  {
    // The panel goes first, while the search source it works with is still registered.
    panel.reset();
    sources.reset();
  }
  QStringList Rows() const
  {
    QStringList rows;
    for (int i = 0; i < panel->List()->count(); ++i) rows << panel->List()->item(i)->text();
    return rows;
  }

  std::shared_ptr<TFakeSearch> source;
  std::unique_ptr<TfvDocument> doc;
  TTestHost host;
  TfvPageView view;
  std::unique_ptr<TfvSearchPanel> panel;
  QStringList Asked, Infos;
};

TEST_F(SearchFixture, DocumentRowsNameThePageSourceAndContext)
{
  TfvPanelSearchHit comment;
  comment.PageIndex = 4;
  comment.Source = ssComment;
  comment.Context = QStringLiteral("Bitte prüfen");
  TfvPanelSearchHit text;
  text.PageIndex = 0;
  text.Context = QStringLiteral("ein Wort");
  source->DocHits = {comment, text};
  panel->SetQuery(QStringLiteral("  Wort "));
  panel->SetOptions(true, true, false);
  panel->RunSearch();
  // The hits keep the order in which the source delivers them, page 5 before page 1. PageIndex 4
  // is shown as "S. 5", and a plain text hit gets no source in brackets.
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("S. 5 (Kommentar): Bitte prüfen"), QStringLiteral("S. 1: ein Wort")}));
  EXPECT_EQ(panel->InfoText(), QStringLiteral("2 Treffer"));
  EXPECT_TRUE(source->LastOptions.WholeWords && source->LastOptions.CaseSensitive);
  // The third option was off, which switches off all four places outside the page text at once.
  EXPECT_FALSE(source->LastOptions.Comments || source->LastOptions.Bookmarks || source->LastOptions.Attachments ||
               source->LastOptions.Properties);
  // A query of blanks changes nothing.
  panel->SetQuery(QStringLiteral("   "));
  panel->RunSearch();
  EXPECT_EQ(panel->HitCount(), 2);
  // A row after the hits were emptied does nothing.
  panel->ActivateRow(7);
  EXPECT_TRUE(host.Commands.isEmpty());
}

TEST_F(SearchFixture, FolderRunsOnTheWorkerWithProgressAndDeliversRows)
{
  source->Files = {QStringLiteral("/ablage/x/b.pdf"), QStringLiteral("/ablage/c.pdf")};
  source->Gated = true;
  panel->SetScope(1);
  panel->SetQuery(QStringLiteral("Treffer"));
  panel->RunSearch();
  EXPECT_EQ(Asked, QStringList{QStringLiteral("Ordner durchsuchen")});
  ASSERT_TRUE(panel->Running());  // the UI thread is free while the folder is read
  {
    // Waits until the worker is inside the first file. From here the run is certainly in progress,
    // with 0 of 2 files done.
    std::unique_lock lock(source->Lock);
    source->Wake.wait(lock, [&] { return source->Entered == 1; });
  }
  // Lets the progress sent by the worker reach the panel on this thread before its text is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->ProgressText(), QStringLiteral("0 von 2 Dateien durchsucht"));
  Shot(*panel, QStringLiteral("search-running"));
  {
    // The flag changes under the lock, or the worker could check it, miss the notification and
    // then sleep for good.
    const std::lock_guard lock(source->Lock);
    source->Open = true;
  }
  source->Wake.notify_all();
  panel->WaitForRun();
  EXPECT_FALSE(panel->Running());
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("b.pdf – S. 1: Treffer in b.pdf"),
                                 QStringLiteral("c.pdf – S. 1: Treffer in c.pdf")}));
  EXPECT_TRUE(panel->ProgressText().isEmpty());
  Shot(*panel, QStringLiteral("search-folder"));
  panel->ActivateRow(0);
  // This hit is in a file other than the active document, so it is opened through a command.
  EXPECT_EQ(host.Commands, QStringList{QStringLiteral("file.openpath:/ablage/x/b.pdf")});
}

TEST_F(SearchFixture, CancelledFolderRunShowsNothingNew)
{
  source->Files = {QStringLiteral("/ablage/b.pdf"), QStringLiteral("/ablage/c.pdf"), QStringLiteral("/ablage/d.pdf")};
  source->Gated = true;
  panel->SetScope(1);
  panel->SetQuery(QStringLiteral("Treffer"));
  panel->RunSearch();
  {
    std::unique_lock lock(source->Lock);
    // Makes the cancel land in the middle of the first file, not before the run has begun.
    source->Wake.wait(lock, [&] { return source->Entered == 1; });
  }
  // The gate is still closed, so the worker cannot finish first. It has to be opened afterwards,
  // or WaitForRun would never return.
  panel->Cancel();
  {
    const std::lock_guard lock(source->Lock);
    source->Open = true;
  }
  source->Wake.notify_all();
  panel->WaitForRun();
  // The first file still returns its hit after the cancel, and that one is dropped too.
  EXPECT_EQ(panel->HitCount(), 0);
  EXPECT_EQ(source->Entered, 1);  // the files after the cancel were not read
}

TEST_F(SearchFixture, IndexHitsGoToTheirPageAndBuildIndexSwitchesToFolders)
{
  panel->SetQuery(QStringLiteral("Wort"));
  panel->BuildIndex();
  panel->WaitForRun();
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Index erstellt: 2 Dateien neu eingelesen, 5 Dateien und 1234 Wörter im Index.")});
  // Building the index moved the panel to the folder scope, so the search below needs no SetScope.
  EXPECT_EQ(panel->Scope(), 1);
  // With an index reported for the folder, the search takes its hits from SearchIndex instead of
  // reading files.
  source->Index = true;
  panel->RunSearch();
  panel->WaitForRun();
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a.pdf – S. 1"), QStringLiteral("a.pdf – S. 7")}));
  panel->ActivateRow(1);  // the active document is that file: nothing to open
  EXPECT_TRUE(host.Commands.isEmpty());
  view.RenderVisibleNow();
  // Row 1 holds PageIndex 6, the page its text calls "S. 7".
  EXPECT_EQ(view.CurrentPage(), 6);
}

// The page-text default finds a word on the same pages as pdftotext's text holds it.
TEST(TextSearchSource, PagesWithAWordMatchPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QString path = CorpusPath(QStringLiteral("pdfjs-test-pdfs/tracemonkey.pdf"));
  auto doc = OpenPdf(path);
  if (!doc) FV_TEST_MISSING("corpus missing");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  ASSERT_EQ(r.ExitCode, 0);
  // pdftotext ends each page with a form feed, so the position in the list is the page index. The
  // empty piece after the last one contains no word and does no harm.
  const QStringList pages = QString::fromUtf8(r.Stdout).split(u'\f');
  for (const QString& word : {QStringLiteral("trace"), QStringLiteral("JavaScript"), QStringLiteral("loop")}) {
    // Sets, because a page with several hits must count once; pdftotext's text tells only whether
    // the word is on the page.
    std::set<int32_t> expected;
    // Ignores case to match the default search options used below.
    for (int i = 0; i < pages.size(); ++i)
      if (pages[i].contains(word, Qt::CaseInsensitive)) expected.insert(i);
    TfvTextSearchSource source;
    std::set<int32_t> actual;
    for (const TfvPanelSearchHit& hit : source.SearchDocument(*doc, path, word, TfvSearchOptions())) actual.insert(hit.PageIndex);
    EXPECT_EQ(actual, expected) << word.toStdString();
    // The same through a file opened on its own, as the folder search reads it.
    std::set<int32_t> fromFile;
    for (const TfvPanelSearchHit& hit : source.SearchFile(path, word, TfvSearchOptions())) fromFile.insert(hit.PageIndex);
    EXPECT_EQ(fromFile, expected) << word.toStdString();
  }
}

}  // namespace
