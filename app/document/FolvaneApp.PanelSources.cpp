/*
 * Gives the side panels their layers, inks, coverage and search hits by turning engine results
 * into the panel types. The panels reach the sources through one process-wide registry that starts
 * with the defaults and is replaced as a whole by FvSetPanelSources. Two search sources exist: one
 * walks page text with AddPageHits, the other hands queries to the search engine and can also keep
 * a word index per folder. Index work runs as load, update, save, and the save is left out once
 * the run is cancelled. Engine exceptions in the ink and page-text sources end here as reduced or
 * empty results.
 */
#include "app/document/FolvaneApp.PanelSources.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/navigate/Folvane.Layers.h"
#include "pdf/navigate/Folvane.SearchIndex.h"
#include "pdf/prepress/Folvane.Inks.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Characters of context on either side of a hit.
constexpr int32_t kContextChars = 40;
// Files above this size are not read by a folder search (allocation cap for file-driven input).
constexpr int64_t kMaxSearchFileBytes = int64_t(512) << 20;

// The underscore counts as part of a word, so a whole-word search for "ink" passes over
// "ink_list".
bool IsWordChar(QChar C) { return C.isLetterOrNumber() || C == u'_'; }

// Appends the matches of one page to AHits, which the callers share across all pages of a search;
// MaxHits therefore limits the whole search and not the single page.
void AddPageHits(const TpdfPageText& AText, int32_t APage, const QString& AFileName, const QString& AQuery,
                 const TfvSearchOptions& AOptions, std::vector<TfvPanelSearchHit>& AHits)
{
  const QString& text = AText.Text();
  for (const TpdfTextMatch& m : AText.Find(AQuery, AOptions.CaseSensitive)) {
    if (int32_t(AHits.size()) >= AOptions.MaxHits) return;
    if (AOptions.WholeWords) {
      // Only the characters touching the match are tested, and the page's start and end count as
      // word borders. "ink" in "linker" has Start 1 and Length 3: the "l" at 0 already rules it
      // out.
      const bool before = m.Start > 0 && IsWordChar(text[m.Start - 1]);
      const int32_t end = m.Start + m.Length;
      const bool after = end < text.size() && IsWordChar(text[end]);
      if (before || after) continue;
    }
    TfvPanelSearchHit hit;
    hit.FileName = AFileName;
    hit.PageIndex = APage;
    // The window is cut to the page text. A match at 10 with Length 5 gives from = max(0, -30) = 0
    // and to = 55, or the text's end if that comes first. simplified() then folds line breaks and
    // runs of blanks, so Context can be shorter than the window and its offsets no longer match
    // the page text.
    const int32_t from = std::max(0, m.Start - kContextChars);
    const int32_t to = std::min<int32_t>(text.size(), m.Start + m.Length + kContextChars);
    hit.Context = text.mid(from, to - from).simplified();
    hit.Quads = m.Quads;
    AHits.push_back(std::move(hit));
  }
}

// The registry, built on first use. Structure starts as null, so users of that source must test
// it.
TfvPanelSources& Sources()
{
  static TfvPanelSources sources{std::make_shared<TfvDefaultLayerSource>(), std::make_shared<TfvPdfInkSource>(),
                                  nullptr, std::make_shared<TfvDefaultSearchSource>()};
  return sources;
}

TpdfSearchOptions EngineOptions(const TfvSearchOptions& AOptions)
{
  TpdfSearchOptions o;
  o.WholeWords = AOptions.WholeWords;
  o.MatchCase = AOptions.CaseSensitive;
  o.InComments = AOptions.Comments;
  o.InBookmarks = AOptions.Bookmarks;
  o.InAttachments = AOptions.Attachments;
  o.InProperties = AOptions.Properties;
  o.MaxHits = AOptions.MaxHits;
  return o;
}

// The folder's index, loaded; false when there is none or it cannot be read.
bool LoadIndex(TpdfSearchIndex& AIndex, const QString& AFolder)
{
  // Both a missing file and one that raises while loading give false. AIndex belongs to the
  // caller, who decides whether to go on with it: SearchIndex gives up, BuildIndex carries on.
  const QString file = TpdfSearchIndex::DefaultFileName(AFolder);
  if (!QFileInfo(file).isFile()) return false;
  try {
    AIndex.LoadFromFile(file);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

QStringList IfvSearchSource::ListPdfFiles(const QString& AFolder)
{
  QStringList files;
  // Without FollowSymlinks the iterator does not enter linked folders. It also returns files in no
  // fixed order, hence the sort below, which gives the same list on each run over an unchanged
  // folder.
  QDirIterator it(AFolder, {QStringLiteral("*.pdf"), QStringLiteral("*.PDF")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(it.next());
  files.removeDuplicates();
  std::sort(files.begin(), files.end());
  return files;
}

// For sources without an index, and also the error path of TfvDefaultSearchSource when a folder's
// index cannot be loaded.
std::vector<TfvPanelSearchHit> IfvSearchSource::SearchIndex(const QString&, const QString&, const std::atomic<bool>&)
{
  throw Exception(FvTr("Für diesen Ordner gibt es keinen Suchindex."));
}

TfvIndexStats IfvSearchSource::BuildIndex(const QString&, const TfvSearchProgress&, const std::atomic<bool>&)
{
  throw Exception(FvTr("Ein Suchindex ist in dieser Version nicht verfügbar."));
}

std::vector<TfvPanelSearchHit> TfvTextSearchSource::SearchDocument(TfvDocument& ADocument, const QString& AFileName,
                                                              const QString& AQuery, const TfvSearchOptions& AOptions)
{
  std::vector<TfvPanelSearchHit> hits;
  TpdfDocument* pdf = ADocument.Pdf();
  if (!pdf || AQuery.isEmpty()) return hits;
  const int32_t count = pdf->PageCount();
  // The limit is tested before each page too, so no further page text is fetched once the list is
  // full.
  for (int32_t i = 0; i < count && int32_t(hits.size()) < AOptions.MaxHits; ++i)
    if (TpdfPageText* text = ADocument.PageText(i)) AddPageHits(*text, i, AFileName, AQuery, AOptions, hits);
  return hits;
}

std::vector<TfvPanelSearchHit> TfvTextSearchSource::SearchFile(const QString& APath, const QString& AQuery,
                                                          const TfvSearchOptions& AOptions)
{
  std::vector<TfvPanelSearchHit> hits;
  if (AQuery.isEmpty()) return hits;
  try {
    QFile file(APath);
    // The size is checked before readAll, since the whole file goes into memory; the limit works
    // out at 536,870,912 bytes, and a file of exactly that size is still read.
    if (file.size() > kMaxSearchFileBytes || !file.open(QIODevice::ReadOnly)) return hits;
    std::unique_ptr<TpdfDocument> owned = TpdfDocument::LoadFromBytes(file.readAll(), QString());
    TpdfDocument& pdf = *owned;
    TpdfTextExtractor extractor(&pdf);
    const int32_t count = pdf.PageCount();
    for (int32_t i = 0; i < count && int32_t(hits.size()) < AOptions.MaxHits; ++i) {
      // The inner try keeps a failure to its page: if page 3 raises, the hits of earlier pages
      // stay and page 4 is still searched. An exception outside it ends the file, but hits
      // gathered so far are returned.
      try {
        std::unique_ptr<TpdfPageText> text = extractor.Extract(pdf.GetPage(i));
        if (text) AddPageHits(*text, i, APath, AQuery, AOptions, hits);
      } catch (const Exception&) {
        // a page that cannot be read has no text
      }
    }
  } catch (const Exception&) {
    // files that cannot be opened are skipped
  }
  return hits;
}

QStringList TfvPdfInkSource::Inks(TfvDocument& ADocument)
{
  TpdfDocument* pdf = ADocument.Pdf();
  if (!pdf) return {};
  // The list is reused only while both the document's address and its Version are the same; one
  // entry is kept, so switching between two documents collects again each time.
  if (FDocument == &ADocument && FVersion == ADocument.Version()) return FInks;
  QStringList names;
  try {
    for (const TpdfInk& ink : PdfCollectInks(*pdf)) names << ink.Name;
  } catch (const Exception&) {
    // an unreadable object leaves the process inks
    names = QStringList{QStringLiteral("Cyan"), QStringLiteral("Magenta"), QStringLiteral("Yellow"), QStringLiteral("Black")};
  }
  // The fallback names are stored as well, so after a failure the file is not walked again until
  // the Version changes or another document is asked for.
  FDocument = &ADocument;
  FVersion = ADocument.Version();
  FInks = names;
  return names;
}

TfvInkCoverage TfvPdfInkSource::Coverage(TfvDocument& ADocument, int32_t APage, double ADpi, double ALimit)
{
  TfvInkCoverage r;
  TpdfDocument* pdf = ADocument.Pdf();
  // Pages count from 0: with 3 pages, 0 to 2 are measured and anything else returns the zeroed
  // result with no inks.
  if (!pdf || APage < 0 || APage >= pdf->PageCount()) return r;
  try {
    const TpdfInkCoverage c = PdfInkCoverage(*pdf, APage, ADpi, ALimit, PdfSkiaPlateRaster(*pdf));
    r.MaxTotal = c.MaxTotal;
    r.AreaAbove = c.OverLimit;
    // Inks and Average run in parallel, one average per ink name at the same position.
    for (qsizetype i = 0; i < c.Inks.size(); ++i) r.Inks.push_back({c.Inks[i], c.Average[size_t(i)]});
  } catch (const Exception&) {
    // a page that cannot be rendered measures nothing
  }
  return r;
}

// The reference is to the registry itself and shows the new sources after FvSetPanelSources. Work
// that outlives such a change needs its own copy of the shared_ptr to keep its source alive.
const TfvPanelSources& FvPanelSources() { return Sources(); }

void FvSetPanelSources(TfvPanelSources ASources)
{
  // Only Search is filled in; the other members are taken as given, null included. To change one
  // source, copy FvPanelSources(), set that member and pass the copy, otherwise the rest is lost.
  if (!ASources.Search) ASources.Search = std::make_shared<TfvTextSearchSource>();
  Sources() = std::move(ASources);
}

// --- Layers ------------------------------------------------------------------------------------

std::vector<TfvLayer> TfvDefaultLayerSource::Layers(TfvDocument& ADocument)
{
  std::vector<TfvLayer> layers;
  if (!ADocument.Pdf()) return layers;
  for (const TpdfLayer& l : PdfReadLayers(*ADocument.Pdf()))
    layers.push_back({l.Num, l.Name, l.Level, l.DefaultVisible, l.Locked, l.IsLabel});
  return layers;
}

bool TfvDefaultLayerSource::LayerVisible(TfvDocument& ADocument, int32_t ANum)
{
  return ADocument.LayerVisible(ANum);
}

void TfvDefaultLayerSource::SetLayerVisible(TfvDocument& ADocument, int32_t ANum, bool AVisible)
{
  ADocument.SetLayerVisible(ANum, AVisible);
}

// --- Search ------------------------------------------------------------------------------------

std::vector<TfvPanelSearchHit> TfvDefaultSearchSource::SearchDocument(TfvDocument& ADocument, const QString& AFileName,
                                                                      const QString& AQuery,
                                                                      const TfvSearchOptions& AOptions)
{
  // The null check comes first because the engine takes the document by reference.
  if (!ADocument.Pdf() || AQuery.isEmpty()) return {};
  return PdfSearchDocument(*ADocument.Pdf(), AQuery, EngineOptions(AOptions), AFileName);
}

std::vector<TfvPanelSearchHit> TfvDefaultSearchSource::SearchFile(const QString& APath, const QString& AQuery,
                                                                  const TfvSearchOptions& AOptions)
{
  if (AQuery.isEmpty()) return {};
  // PdfSearchFiles needs a list to write to; it is dropped on return, so the caller sees hits
  // only.
  QStringList failed;
  return PdfSearchFiles({APath}, AQuery, EngineOptions(AOptions), {}, failed);
}

bool TfvDefaultSearchSource::HasIndex(const QString& AFolder)
{
  // Loads the index in full instead of just looking for the file, so a damaged one answers false.
  // The loaded index is not kept, and SearchIndex loads it again.
  TpdfSearchIndex index(AFolder);
  return LoadIndex(index, AFolder);
}

std::vector<TfvPanelSearchHit> TfvDefaultSearchSource::SearchIndex(const QString& AFolder, const QString& AQuery,
                                                                   const std::atomic<bool>& ACancel)
{
  TpdfSearchIndex index(AFolder);
  if (!LoadIndex(index, AFolder)) return IfvSearchSource::SearchIndex(AFolder, AQuery, ACancel);
  bool cancelled = false;
  // The callback passes the caller's flag on to the update and remembers that it did. cancelled
  // stays true once set, and it decides below whether the file on disk is replaced.
  index.Update([&](const QString&, int32_t, int32_t, bool& ACancelIt) {
    ACancelIt = ACancel.load();
    cancelled = cancelled || ACancelIt;
  });
  if (!cancelled) index.SaveToFile(TpdfSearchIndex::DefaultFileName(AFolder));
  std::vector<TfvPanelSearchHit> hits;
  // Runs after a cancelled update too, on what the index holds by then. A file listed with pages 0
  // and 4 gives two hits, each with name and page but no context or quads.
  for (const TpdfIndexEntry& e : index.Search(AQuery)) {
    for (int32_t page : e.Pages) {
      TfvPanelSearchHit hit;
      hit.FileName = e.FileName;
      hit.PageIndex = page;
      hits.push_back(std::move(hit));
    }
  }
  return hits;
}

TfvIndexStats TfvDefaultSearchSource::BuildIndex(const QString& AFolder, const TfvSearchProgress& AProgress,
                                                 const std::atomic<bool>& ACancel)
{
  TpdfSearchIndex index(AFolder);
  // A damaged index is rebuilt from nothing.
  LoadIndex(index, AFolder);
  bool cancelled = false;
  TfvIndexStats stats;
  stats.FilesRead = index.Update([&](const QString&, int32_t AIndex, int32_t ACount, bool& ACancelIt) {
    // Progress is reported before the flag is read, so a callback that sets the flag stops the run
    // at this same step. AProgress may be empty.
    if (AProgress) AProgress(AIndex, ACount);
    ACancelIt = ACancel.load();
    cancelled = cancelled || ACancelIt;
  });
  if (!cancelled) index.SaveToFile(TpdfSearchIndex::DefaultFileName(AFolder));
  // The counts describe the index in memory and are filled in after a cancelled run as well, when
  // nothing was saved.
  stats.FileCount = index.FileCount();
  stats.WordCount = index.WordCount();
  return stats;
}
