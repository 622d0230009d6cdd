#pragma once
// A document's style elements as a style sheet for one viewport width, shared between layouts
// of the same document through a process-wide parsed-sheet cache (48 entries, locked); every
// caller gets a copy of its own. Also the document's style elements as one normalised block and
// the calling thread's computed-style map slot. Nothing raises on bad input.

#include "html/css/FvHtml.CssSheet.h"

#include <QString>

#include <cstdint>
#include <memory>

class THtmlComputedStyleMap;

inline constexpr int kParsedSheetCacheSize = 48;

// A new sheet owned by the caller, never the cached one.
std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(const QString& AHtml, float AViewportWidth);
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
