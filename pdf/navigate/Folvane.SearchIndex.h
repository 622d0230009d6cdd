#pragma once
// A word index over the PDF files below a folder, kept in the text file ".folvane-index" in that
// folder: which pages of which files hold which (normalised) words. It answers which pages hold
// all words of a query (each matched as a word start); it keeps no order or positions in a page.
//
// A file has a slot; a position is slot × 2^20 + page index, one flat list of positions per
// word. Slots are never reused: a vanished file leaves a vacated slot (empty path and stamp).
//
// The index file may come from a shared folder and is read as hostile: it is read only up to
// kPdfSearchIndexMaxFileSize bytes; a wrong header, a bad number, a negative position or missing
// lines raise EpdfError "Kein Folvane-Index." and leave the index empty; a slot path that is
// absolute, holds "..", or leads out of the folder through a link is read as a vacated slot.
//
// Update lists files without following links to folders, leaves out links to files outside the
// folder, and catches every error per file: a file that cannot be opened or read is listed as
// failed, keeps its old stamp and is tried again by the next Update. Pages from 2^20 on are not
// indexed.
//
// Threads: an index object belongs to one thread at a time.

#include "pdf/navigate/Folvane.Search.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TpdfIndexEntry {
  QString FileName;           // the folder joined with the slot's path
  std::vector<int32_t> Pages; // ascending, each once
};

constexpr int kPdfIndexPageBits = 20;
constexpr int64_t kPdfIndexMaxPages = int64_t(1) << kPdfIndexPageBits;
constexpr int64_t kPdfSearchIndexMaxFileSize = int64_t(256) << 20;

// The last write time in UTC as yyyyMMddHHmmss, "|", the size in bytes (-1 when unknown).
QString PdfFileStamp(const QString& AFileName);
// The words of a text as the index sees them: runs of word characters of at least two code
// units of the folded, lower-cased text, in order, repetitions kept.
QStringList PdfSplitWords(const QString& AText);

class TpdfSearchIndex {
public:
  explicit TpdfSearchIndex(const QString& AFolder);
  TpdfSearchIndex(const TpdfSearchIndex&) = delete;
  TpdfSearchIndex& operator=(const TpdfSearchIndex&) = delete;

  // AFolder joined with ".folvane-index".
  static QString DefaultFileName(const QString& AFolder);

  // Brings the index up to date with the folder; returns how many files were (re-)indexed.
  // AProgress (may be empty) is called before each listed file and may cancel; files that
  // could not be read, or whose names cannot be stored, are added to AFailed when given.
  int32_t Update(const TpdfSearchProgress& AProgress = {}, QStringList* AFailed = nullptr);
  // Files with pages holding every query word (as a word start), sorted by name ignoring
  // ASCII case. Empty for a query without words of two code units or more.
  std::vector<TpdfIndexEntry> Search(const QString& AQuery) const;

  // Replaces the file atomically; raises EpdfError when it cannot be written.
  void SaveToFile(const QString& AFileName) const;
  // Raises EpdfError "Kein Folvane-Index." (see above) and when the file cannot be read.
  void LoadFromFile(const QString& AFileName);
  // The same from the file's bytes.
  void LoadFromBytes(const QByteArray& AData);

  // Slots holding a file (also files that failed to open).
  int32_t FileCount() const;
  // Words in the dictionary, including those whose positions all went.
  int32_t WordCount() const { return static_cast<int32_t>(FWords.size()); }

  const QString& Folder() const { return FFolder; }
  const QStringList& Files() const { return FFiles; }
  const QStringList& Stamps() const { return FStamps; }

private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::u16string_view AKey) const { return std::hash<std::u16string_view>()(AKey); }
  };
  using TWords = std::unordered_map<std::u16string, std::vector<int64_t>, THash, std::equal_to<>>;

  QString Combine(const QString& APath) const;
  void IndexDocument(TpdfDocument& ADocument, int32_t ASlot);
  void RemoveSlots(const std::vector<int32_t>& ASlots);

  QString FFolder;
  QStringList FFiles;
  QStringList FStamps;
  TWords FWords;
};
