#pragma once
// What the side panels read from the engines: optional-content layers, the inks of the output
// preview, the structure tree and the document and folder search. Each is an abstract source;
// layers and search have defaults over pdf/navigate, the others are installed with
// FvSetPanelSources by their engines (until then the panels show their empty state).
//
// Threads: layer, ink and structure sources are used on the UI thread. A search source is
// also called from the search panel's worker thread for folder searches (SearchFile,
// SearchIndex, BuildIndex), so those must not touch UI-thread state; they open their own
// copies of the files.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/navigate/Folvane.Search.h"
#include "pdf/text/Folvane.Text.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TfvDocument;

// --- Layers ----------------------------------------------------------------------------------

struct TfvLayer {
  int32_t Num = -1;  // object number of the optional-content group; -1 for a label entry
  QString Name;
  int32_t Level = 0;
  bool DefaultVisible = true;
  bool Locked = false;
  bool IsLabel = false;
};

class IfvLayerSource {
public:
  virtual ~IfvLayerSource() = default;
  virtual std::vector<TfvLayer> Layers(TfvDocument& ADocument) = 0;
  virtual bool LayerVisible(TfvDocument& ADocument, int32_t ANum) = 0;
  // Shows or hides the layer in the view; the document's Version goes up.
  virtual void SetLayerVisible(TfvDocument& ADocument, int32_t ANum, bool AVisible) = 0;
};

// --- Output preview inks ---------------------------------------------------------------------

struct TfvInkShare {
  QString Ink;
  double Average = 0;  // per cent of full coverage over the page
};

struct TfvInkCoverage {
  double MaxTotal = 0;     // per cent, the highest sum of all inks at one spot
  double AreaAbove = 0;    // per cent of the page area above the limit
  std::vector<TfvInkShare> Inks;
};

class IfvInkSource {
public:
  virtual ~IfvInkSource() = default;
  // Process inks first ("Cyan", "Magenta", "Yellow", "Black"), then spot colours.
  virtual QStringList Inks(TfvDocument& ADocument) = 0;
  virtual TfvInkCoverage Coverage(TfvDocument& ADocument, int32_t APage, double ADpi, double ALimit) = 0;
};

// The default: the document's inks and the coverage of plates the page renderer draws. The
// list is kept per document and version, so refreshing the panel does not walk the file again.
class TfvPdfInkSource : public IfvInkSource {
public:
  QStringList Inks(TfvDocument& ADocument) override;
  TfvInkCoverage Coverage(TfvDocument& ADocument, int32_t APage, double ADpi, double ALimit) override;

private:
  const TfvDocument* FDocument = nullptr;
  int32_t FVersion = -1;
  QStringList FInks;
};

// --- Structure tree --------------------------------------------------------------------------

struct TfvStructElement {
  QString StructType;
  QString StandardType;  // after role mapping; empty when unknown
  QString Alt;
  QString Text;          // content text, may be long; the panel cuts it
  bool HasKids = false;  // has content or child elements
  std::vector<int32_t> Pages;  // sorted pages with content of the element
  TpdfRect Bounds;             // on the first of Pages; empty when unknown
  std::vector<std::unique_ptr<TfvStructElement>> Kids;  // child elements only
};

struct TfvStructTree {
  bool Existed = false;  // the file had a structure tree
  TfvStructElement Root;
};

class IfvStructureSource {
public:
  virtual ~IfvStructureSource() = default;
  virtual std::unique_ptr<TfvStructTree> Load(TfvDocument& ADocument) = 0;
};

// --- Search ----------------------------------------------------------------------------------

// The panel shows the engine's hits: source kinds ssText … ssProperty, PageIndex -1 for hits
// without a page.
using TfvSearchSourceKind = TpdfSearchSource;
using TfvPanelSearchHit = TpdfSearchHit;

struct TfvSearchOptions {
  bool WholeWords = false;
  bool CaseSensitive = false;
  bool Comments = true;
  bool Bookmarks = true;
  bool Attachments = true;
  bool Properties = true;
  int32_t MaxHits = 1000;
};

// Files done and all files; returns false to cancel. Called on the worker thread.
using TfvSearchProgress = std::function<void(int32_t ADone, int32_t ATotal)>;

struct TfvIndexStats {
  int32_t FilesRead = 0;   // read anew in this run
  int32_t FileCount = 0;   // in the index
  int32_t WordCount = 0;
};

class IfvSearchSource {
public:
  virtual ~IfvSearchSource() = default;
  // UI thread: the open document, every hit carrying AFileName.
  virtual std::vector<TfvPanelSearchHit> SearchDocument(TfvDocument& ADocument, const QString& AFileName,
                                                   const QString& AQuery, const TfvSearchOptions& AOptions) = 0;
  // Any thread: the *.pdf files of the folder and its subfolders, sorted by path.
  virtual QStringList ListPdfFiles(const QString& AFolder);
  // Any thread: one file opened without password; a file that cannot be opened gives none.
  virtual std::vector<TfvPanelSearchHit> SearchFile(const QString& APath, const QString& AQuery,
                                               const TfvSearchOptions& AOptions) = 0;
  // Any thread: whether the folder has an index file this source can answer from.
  virtual bool HasIndex(const QString& AFolder) { (void)AFolder; return false; }
  // Any thread: updates and saves the index, then one hit per file and page (no context).
  // Raises when the source keeps no index.
  virtual std::vector<TfvPanelSearchHit> SearchIndex(const QString& AFolder, const QString& AQuery,
                                                const std::atomic<bool>& ACancel);
  virtual TfvIndexStats BuildIndex(const QString& AFolder, const TfvSearchProgress& AProgress,
                                   const std::atomic<bool>& ACancel);
};

// Page text only (the document's own extraction); no index.
class TfvTextSearchSource : public IfvSearchSource {
public:
  std::vector<TfvPanelSearchHit> SearchDocument(TfvDocument& ADocument, const QString& AFileName, const QString& AQuery,
                                           const TfvSearchOptions& AOptions) override;
  std::vector<TfvPanelSearchHit> SearchFile(const QString& APath, const QString& AQuery,
                                       const TfvSearchOptions& AOptions) override;
};

// The engines' sources: layers read from the document's optional content and shown or hidden in
// its view only (the file and its undo history stay as they are); search over the page text, comments, bookmarks,
// attachments and properties, and in folders through the folder's word index when it can be
// read (a damaged index is left alone and the files are read instead).
class TfvDefaultLayerSource : public IfvLayerSource {
public:
  std::vector<TfvLayer> Layers(TfvDocument& ADocument) override;
  bool LayerVisible(TfvDocument& ADocument, int32_t ANum) override;
  void SetLayerVisible(TfvDocument& ADocument, int32_t ANum, bool AVisible) override;
};

class TfvDefaultSearchSource : public IfvSearchSource {
public:
  std::vector<TfvPanelSearchHit> SearchDocument(TfvDocument& ADocument, const QString& AFileName, const QString& AQuery,
                                                const TfvSearchOptions& AOptions) override;
  std::vector<TfvPanelSearchHit> SearchFile(const QString& APath, const QString& AQuery,
                                            const TfvSearchOptions& AOptions) override;
  bool HasIndex(const QString& AFolder) override;
  std::vector<TfvPanelSearchHit> SearchIndex(const QString& AFolder, const QString& AQuery,
                                             const std::atomic<bool>& ACancel) override;
  TfvIndexStats BuildIndex(const QString& AFolder, const TfvSearchProgress& AProgress,
                           const std::atomic<bool>& ACancel) override;
};

// --- Registry ----------------------------------------------------------------------------------

struct TfvPanelSources {
  std::shared_ptr<IfvLayerSource> Layers;
  std::shared_ptr<IfvInkSource> Inks;
  std::shared_ptr<IfvStructureSource> Structure;
  std::shared_ptr<IfvSearchSource> Search;  // never null: the page-text default
};

// UI thread. At start Layers and Search are the default sources above; a missing Search falls
// back to TfvTextSearchSource.
const TfvPanelSources& FvPanelSources();
void FvSetPanelSources(TfvPanelSources ASources);
