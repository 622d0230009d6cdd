/*
 * Builds, stores and queries an index that tells which pages of the PDFs below one folder hold
 * which words. Update compares the folder with the slots it knows and re-reads changed files
 * through IndexDocument, which fills FWords; Search only reads that state. FFiles and FStamps run
 * parallel, indexed by slot number, and each position in FWords carries its slot in the upper
 * bits, so a slot's number must not change while positions refer to it. Update works in memory
 * only: the caller loads an earlier index before it and saves afterwards, otherwise every file is
 * indexed anew.
 */
#include "pdf/navigate/Folvane.SearchIndex.h"

#include "platform/rtl/FvRtl.Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

// LoadFromBytes compares the whole first line with this text, so changing it makes existing index
// files unreadable.
const QString kHeader = QStringLiteral("folvane-index 1");
const QString kDefaultName = QStringLiteral(".folvane-index");

[[noreturn]] void NotAnIndex() { throw EpdfError(QStringLiteral("Kein Folvane-Index.")); }

// Calls AWord with every run of at least two word characters of an already normalised text.
template <class F> void ForEachWord(const QString& ANormalized, F&& AWord)
{
  // The views handed to AWord point into ANormalized's own buffer and end with it, so a callback
  // that keeps a word has to copy it.
  const char16_t* s = reinterpret_cast<const char16_t*>(ANormalized.utf16());
  const qsizetype n = ANormalized.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && !PdfIsWordChar(QChar(s[i]))) ++i;
    const qsizetype start = i;
    while (i < n && PdfIsWordChar(QChar(s[i]))) ++i;
    if (i - start >= 2) AWord(std::u16string_view(s + start, static_cast<size_t>(i - start)));
  }
}

// Used for page texts and for queries alike; if the two were normalised differently, query words
// would miss indexed ones.
QString Normalized(const QString& AText) { return PdfNormalizeText(AText, false, true); }

QString JoinPath(const QString& AFolder, const QString& AName)
{
  // An empty name yields the folder with exactly one closing slash, which SlotPathInside uses as a
  // prefix.
  if (AFolder.isEmpty() || AFolder.endsWith(u'/')) return AFolder + AName;
  return AFolder + u'/' + AName;
}

// Whether a slot path read from an index file stays inside the folder: relative, without "..",
// and, after resolving links of the part that exists, still below the folder.
bool SlotPathInside(const QString& AFolder, const QString& ACanonicalFolder, const QString& APath)
{
  if (APath.startsWith(u'/') || APath.startsWith(u'\\') || QDir::isAbsolutePath(APath) ||
      (APath.size() >= 2 && APath[1] == u':'))
    return false;
  // Splitting at both separators also finds the ".." in "a\..\b". Only a whole piece counts, so a
  // name like "a..b" passes.
  for (QStringView part : QStringView(APath).split(u'/'))
    for (QStringView piece : part.split(u'\\'))
      if (piece == u"..") return false;
  if (ACanonicalFolder.isEmpty()) return true;  // no folder to leave: nothing can be read
  QString probe = JoinPath(AFolder, APath);
  QString canonical;
  // canonicalFilePath is empty for a path that does not exist, so the last part is cut off until
  // something exists. With folder /d and path x/y.pdf where x is missing, the probes are
  // /d/x/y.pdf, /d/x and /d.
  while (true) {
    canonical = QFileInfo(probe).canonicalFilePath();
    if (!canonical.isEmpty()) break;
    const qsizetype slash = probe.lastIndexOf(u'/');
    if (slash <= 0) return true;
    probe.truncate(slash);
  }
  // The closing slash keeps /data from accepting /database/x.pdf.
  return canonical == ACanonicalFolder || canonical.startsWith(JoinPath(ACanonicalFolder, QString()));
}

// A non-negative decimal number; raises "Kein Folvane-Index." for anything else.
int64_t ReadNumber(QStringView AText)
{
  bool ok = false;
  const qlonglong v = AText.toLongLong(&ok, 10);
  // toLongLong also takes a leading sign or blank, so the first character must be a digit: "+7"
  // and "-0" are refused.
  if (!ok || v < 0 || AText.isEmpty() || !AText.front().isDigit()) NotAnIndex();
  return v;
}

// Case-insensitive for A to Z only; everything else by code unit.
bool FileNameLess(const QString& A, const QString& B)
{
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    // Folding goes to upper case, which puts "_" after all letters. "Ab" and "aB" count as equal,
    // and a name that is a prefix of another comes first.
    if (a >= u'a' && a <= u'z') a -= 32;
    if (b >= u'a' && b <= u'z') b -= 32;
    if (a != b) return a < b;
  }
  return A.size() < B.size();
}

}  // namespace

QString PdfFileStamp(const QString& AFileName)
{
  // A missing file gives "|-1". The "|" is there in every case, so a real stamp differs from the
  // empty one of a new or vacated slot.
  const QFileInfo info(AFileName);
  const QDateTime time = info.lastModified().toUTC();
  const QString when = time.isValid() ? time.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
  return when + u'|' + QString::number(info.exists() ? info.size() : -1);
}

QStringList PdfSplitWords(const QString& AText)
{
  QStringList words;
  ForEachWord(Normalized(AText), [&](std::u16string_view AWord) {
    words.append(QString(reinterpret_cast<const QChar*>(AWord.data()), qsizetype(AWord.size())));
  });
  return words;
}

TpdfSearchIndex::TpdfSearchIndex(const QString& AFolder) : FFolder(AFolder) {}

QString TpdfSearchIndex::DefaultFileName(const QString& AFolder) { return JoinPath(AFolder, kDefaultName); }

QString TpdfSearchIndex::Combine(const QString& APath) const { return JoinPath(FFolder, APath); }

int32_t TpdfSearchIndex::FileCount() const
{
  return static_cast<int32_t>(std::count_if(FFiles.begin(), FFiles.end(), [](const QString& f) { return !f.isEmpty(); }));
}

// Goes through the whole dictionary once, whatever the number of slots, so callers with several
// slots pass them together. Words whose lists become empty stay as keys.
void TpdfSearchIndex::RemoveSlots(const std::vector<int32_t>& ASlots)
{
  if (ASlots.empty()) return;
  std::unordered_set<int64_t> gone(ASlots.begin(), ASlots.end());
  for (auto& [word, positions] : FWords)
    std::erase_if(positions, [&](int64_t p) { return gone.count(p >> kPdfIndexPageBits) != 0; });
}

// The slot must hold no positions yet, because repetitions are recognised only at the end of a
// list. An error from the document goes through to Update, which removes what was added so far.
void TpdfSearchIndex::IndexDocument(TpdfDocument& ADocument, int32_t ASlot)
{
  TpdfTextExtractor extractor(&ADocument);
  // The limit keeps the page index within its 20 bits; page 2^20 would carry over into the next
  // slot's number.
  const int64_t pages = std::min<int64_t>(ADocument.PageCount(), kPdfIndexMaxPages);
  for (int64_t i = 0; i < pages; ++i) {
    // Slot 3, page index 5 gives 3 × 1048576 + 5 = 3145733.
    const int64_t position = (int64_t(ASlot) << kPdfIndexPageBits) + i;
    const QString text = Normalized(extractor.PageText(ADocument.GetPage(static_cast<int32_t>(i))));
    ForEachWord(text, [&](std::u16string_view AWord) {
      // THash is transparent, so the lookup works on the view and a string is built only for a new
      // word.
      auto it = FWords.find(AWord);
      if (it == FWords.end()) it = FWords.emplace(std::u16string(AWord), std::vector<int64_t>()).first;
      // Pages are indexed in order, so a word already seen on this page is the list's last entry.
      if (it->second.empty() || it->second.back() != position) it->second.push_back(position);
    });
  }
}

int32_t TpdfSearchIndex::Update(const TpdfSearchProgress& AProgress, QStringList* AFailed)
{
  const QStringList listed = PdfListPdfFiles(FFolder, true);

  std::vector<int32_t> vanished;
  // Asks the file system, not the list, so a file that exists but was not listed keeps its slot.
  // Path and stamp are cleared in place, since erasing the entry would shift the later slots away
  // from their positions.
  for (int32_t s = static_cast<int32_t>(FFiles.size()) - 1; s >= 0; --s)
    if (!FFiles[s].isEmpty() && !QFileInfo::exists(Combine(FFiles[s]))) {
      vanished.push_back(s);
      FFiles[s].clear();
      FStamps[s].clear();
    }
  RemoveSlots(vanished);

  // Built after the vanished files are cleared, so a file that comes back later gets a new slot.
  // If a loaded index names a path twice, the higher slot is used.
  QHash<QString, int32_t> slotOf;
  for (int32_t s = 0; s < FFiles.size(); ++s)
    if (!FFiles[s].isEmpty()) slotOf.insert(FFiles[s], s);

  const QDir folder(FFolder);
  const QString canonicalFolder = QFileInfo(FFolder).canonicalFilePath();
  int32_t count = 0;
  const int32_t n = static_cast<int32_t>(listed.size());
  for (int32_t j = 0; j < n; ++j) {
    const QString& file = listed[j];
    if (AProgress) {
      bool cancel = false;
      AProgress(file, j, n, cancel);
      // Cancelling keeps the files indexed so far with their new stamps; the remaining ones keep
      // their old entries for the next Update.
      if (cancel) break;
    }
    const QString relative = folder.relativeFilePath(file);
    // The file format is line- and TAB-based: such a name cannot be stored.
    if (relative.contains(u'\t') || relative.contains(u'\r') || relative.contains(u'\n')) {
      if (AFailed) AFailed->append(file);
      continue;
    }
    // A link to a file outside the folder would be vacated by the next load again.
    if (!SlotPathInside(FFolder, canonicalFolder, relative)) continue;
    // Taken before the file is read: if it is written to meanwhile and its stamp changes, the next
    // Update sees the difference and indexes it again.
    const QString stamp = PdfFileStamp(file);
    int32_t slot = slotOf.value(relative, -1);
    if (slot >= 0 && FStamps[slot] == stamp) continue;
    if (slot < 0) {
      slot = static_cast<int32_t>(FFiles.size());
      FFiles.append(relative);
      FStamps.append(QString());
      slotOf.insert(relative, slot);
    } else {
      RemoveSlots({slot});
    }
    // A file that fails to open or to give its text keeps its old stamp, so the next Update
    // tries it again; positions of a half-read file are dropped.
    try {
      auto doc = TpdfDocument::LoadFromFile(file);
      IndexDocument(*doc, slot);
    } catch (const std::exception&) {
      RemoveSlots({slot});
      if (AFailed) AFailed->append(file);
      continue;
    }
    FStamps[slot] = stamp;
    ++count;
  }
  return count;
}

// For each query word the positions of all index words starting with it are united, then the sets
// are intersected, so "haus" also finds "hausbau", and two words must meet on the same page. The
// dictionary is unordered, so each query word scans all of it.
std::vector<TpdfIndexEntry> TpdfSearchIndex::Search(const QString& AQuery) const
{
  std::vector<TpdfIndexEntry> result;
  const QStringList words = PdfSplitWords(AQuery);
  if (words.isEmpty()) return result;

  std::vector<std::unordered_set<int64_t>> sets;
  sets.reserve(static_cast<size_t>(words.size()));
  for (const QString& w : words) {
    const std::u16string_view prefix(reinterpret_cast<const char16_t*>(w.utf16()), static_cast<size_t>(w.size()));
    auto& set = sets.emplace_back();
    for (const auto& [word, positions] : FWords)
      if (word.starts_with(prefix)) set.insert(positions.begin(), positions.end());
  }

  std::map<int64_t, std::vector<int32_t>> bySlot;
  for (int64_t p : sets[0]) {
    bool everywhere = true;
    for (size_t k = 1; k < sets.size() && everywhere; ++k) everywhere = sets[k].count(p) != 0;
    // Reverses IndexDocument's packing: 3145733 becomes slot 3 and page index 5.
    if (everywhere) bySlot[p >> kPdfIndexPageBits].push_back(static_cast<int32_t>(p & (kPdfIndexMaxPages - 1)));
  }
  for (auto& [slot, pages] : bySlot) {
    // Loading does not compare positions with the slot count, so a position may name a slot that
    // does not exist or was vacated.
    if (slot >= FFiles.size() || FFiles[static_cast<qsizetype>(slot)].isEmpty()) continue;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    result.push_back(TpdfIndexEntry{Combine(FFiles[static_cast<qsizetype>(slot)]), std::move(pages)});
  }
  // The map delivers slots in ascending order, and the stable sort keeps that order for names that
  // differ only in ASCII case.
  std::stable_sort(result.begin(), result.end(),
                   [](const TpdfIndexEntry& A, const TpdfIndexEntry& B) { return FileNameLess(A.FileName, B.FileName); });
  return result;
}

// Writes a byte order mark, the header, the slot count, one stamp-TAB-path line per slot, then one
// line per word with its positions. A vacated slot is written as a lone TAB, so the following
// slots keep their numbers.
void TpdfSearchIndex::SaveToFile(const QString& AFileName) const
{
  QByteArray out("\xEF\xBB\xBF");
  out += kHeader.toUtf8() + "\r\n";
  out += QByteArray::number(FFiles.size()) + "\r\n";
  for (qsizetype s = 0; s < FFiles.size(); ++s) out += FStamps[s].toUtf8() + '\t' + FFiles[s].toUtf8() + "\r\n";
  for (const auto& [word, positions] : FWords) {
    if (positions.empty()) continue;
    out += QStringView(word.data(), qsizetype(word.size())).toUtf8();
    for (int64_t p : positions) {
      out += '\t';
      out += QByteArray::number(p);
    }
    out += "\r\n";
  }
  FvWriteFileAtomic<EpdfError>(AFileName, out);
}

void TpdfSearchIndex::LoadFromFile(const QString& AFileName)
{
  FFiles.clear();
  FStamps.clear();
  FWords.clear();
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EpdfError(QStringLiteral("Datei nicht lesbar: %1").arg(AFileName));
  if (file.size() > kPdfSearchIndexMaxFileSize) NotAnIndex();
  // Reads one byte beyond the limit, so a file that grew after the size check is still refused by
  // LoadFromBytes.
  const QByteArray data = file.read(kPdfSearchIndexMaxFileSize + 1);
  LoadFromBytes(data);
}

// The old index is dropped first and the new one is built in locals, so an error anywhere in
// between leaves an empty index, not a half-filled one.
void TpdfSearchIndex::LoadFromBytes(const QByteArray& AData)
{
  FFiles.clear();
  FStamps.clear();
  FWords.clear();
  if (AData.size() > kPdfSearchIndexMaxFileSize) NotAnIndex();
  QByteArrayView bytes(AData);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  const QString text = QString::fromUtf8(bytes);

  // Lines end at CR LF, CR or LF; nothing after the last line end is no line.
  std::vector<QStringView> lines;
  // The lines are views into text, which must stay unchanged until parsing ends.
  const QStringView all(text);
  qsizetype start = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar c = all[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(all.sliced(start, i - start));
    // CR LF counts as one line end; an extra blank line would shift the slot lines, which are
    // found by their place.
    if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < all.size()) lines.push_back(all.sliced(start));

  if (lines.size() < 2 || lines[0] != kHeader) NotAnIndex();
  const int64_t slotCount = ReadNumber(lines[1]);
  // Five lines allow at most three slots. Checking this first bounds the reserve calls and the
  // line access below.
  if (slotCount > int64_t(lines.size()) - 2) NotAnIndex();

  QStringList files, stamps;
  files.reserve(slotCount);
  stamps.reserve(slotCount);
  const QString canonicalFolder = QFileInfo(FFolder).canonicalFilePath();
  for (int64_t s = 0; s < slotCount; ++s) {
    const QStringView line = lines[static_cast<size_t>(2 + s)];
    const qsizetype tab = line.indexOf(u'\t');
    QString stamp = (tab < 0 ? line : line.first(tab)).toString();
    QString path;
    if (tab >= 0) {
      const QStringView rest = line.sliced(tab + 1);
      const qsizetype next = rest.indexOf(u'\t');
      path = (next < 0 ? rest : rest.first(next)).toString();
    }
    if (!path.isEmpty() && !SlotPathInside(FFolder, canonicalFolder, path)) {
      // The entry stays as a vacated slot, since leaving it out would renumber all later ones. Its
      // positions stay in the word lists, where Search skips them.
      path.clear();
      stamp.clear();
    }
    files.append(path);
    stamps.append(stamp);
  }

  TWords words;
  for (size_t l = static_cast<size_t>(2 + slotCount); l < lines.size(); ++l) {
    const QStringView line = lines[l];
    const qsizetype tab = line.indexOf(u'\t');
    if (tab <= 0) continue;  // a word alone, or no word
    std::vector<int64_t> positions;
    // Two TABs in a row or one at the line end give an empty part, which ReadNumber refuses.
    for (QStringView part : line.sliced(tab + 1).split(u'\t')) positions.push_back(ReadNumber(part));
    const QStringView word = line.first(tab);
    // If a word has several lines, the last one replaces the earlier ones.
    words[std::u16string(reinterpret_cast<const char16_t*>(word.utf16()), static_cast<size_t>(word.size()))] =
        std::move(positions);
  }

  FFiles = std::move(files);
  FStamps = std::move(stamps);
  FWords = std::move(words);
}
