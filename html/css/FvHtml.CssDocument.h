#pragma once
// A document's style elements as a style sheet for one viewport width, shared between layouts
// of the same document through a process-wide parsed-sheet cache (48 entries, locked); every
// caller gets a copy of its own. Also the document's style elements as one normalised block and
// the calling thread's computed-style map slot. Nothing raises on bad input.

#include "html/css/FvHtml.CssSheet.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

class THtmlComputedStyleMap;

inline constexpr int kParsedSheetCacheSize = 48;

// A new sheet owned by the caller, never the cached one.
std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(const QString& AHtml, float AViewportWidth);
// BuildDocumentStylesheet in two steps, for a caller that runs the first on another thread:
// Prepare reads and parses the style elements (any thread; the cache is only asked whether it
// holds the sheet, then the parse is left to Finish, should the sheet be gone by then), Finish
// (on the caller's thread) looks the cache up and gives what BuildDocumentStylesheet would have
// given at that moment: the cached copy on a hit, else the parse, stored in the cache. Prepare
// raises what reading the elements raises; Finish what the parse raised, on a miss only.
class THtmlDocumentSheetDraft {
public:
  void Prepare(const QString& AHtml, float AViewportWidth);
  std::unique_ptr<THtmlCssStylesheet> Finish();

private:
  std::unique_ptr<THtmlCssStylesheet> Parse() const;
  QString FKey;
  float FViewportWidth = 0, FDeviceWidth = 0, FDeviceHeight = 0;
  QStringList FTexts;
  // Null when Prepare found the sheet in the cache (or the parse raised FError).
  std::unique_ptr<THtmlCssStylesheet> FSheet;
  std::exception_ptr FError;
};
// The cache namespace BuildDocumentStylesheet gives the sheet of AHtml at AViewportWidth, found
// without building (or copying) the rules: a caller holding a sheet of that namespace keeps it.
QString DocumentStylesheetKey(const QString& AHtml, float AViewportWidth);
// The spans (start, length) of the style elements' texts, as the pattern
// (?is)<style\b[^>]*>(.*?)</style> of the regex pool finds them one after another.
std::vector<std::pair<qsizetype, qsizetype>> StyleElementTextSpans(const QString& AHtml);
// The same by a plain scan, or false where one attempt reaches so far that the pattern's match
// limit might end it, which only the pattern itself can answer (then ASpans is unspecified).
bool ScanStyleElementTextSpans(QStringView AHtml, std::vector<std::pair<qsizetype, qsizetype>>& ASpans);
// Folds one style text into the running document hash (FNV-1a over UTF-16 units, then a
// separator).
void HashStyleBlockText(const QString& AText, uint64_t& AHash);
// The document's non-empty style elements, comments removed, as generated style elements.
QString ExtractEmbeddedStyleBlock(const QString& AHtml);
// The calling thread's map (borrowed; the caller removes it before freeing it).
void SetThreadComputedStyleMap(const THtmlComputedStyleMap* AMap);
const THtmlComputedStyleMap* ThreadComputedStyleMap();
// Entries of the parsed-sheet cache (tests and diagnostics).
int ParsedSheetCacheCount();
