#pragma once
// Plain text with line breaks in place of an editor range: the first line replaces the range,
// every further line opens a new paragraph (the paragraph break), so pasted or typed text becomes
// one paragraph per line. CR LF, CR, U+2028 and U+2029 count as line ends. A character style, when
// given, goes on the first non-empty line. All or nothing: a False result leaves the document
// (ToHtml, Revision) unchanged, also when a later line failed; nothing raises; one thread at a
// time. Returned nodes are borrowed from ADoc.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorInline.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The out values (reset on entry) give the caret after the text.
bool ReplaceEditorRangeWithPlainTextById(THtmlDomDocument& ADoc, uint64_t AStartNodeId, int AStartOffset,
                                         uint64_t AEndNodeId, int AEndOffset, const QString& AReplacement,
                                         const THtmlEditorCharacterStyle& AStyle, THtmlNode*& ACaretNode,
                                         int& ACaretOffset);

// AText cut into lines at every line end (a final line end gives a last, empty line).
QStringList SplitPlainTextLines(const QString& AText);
