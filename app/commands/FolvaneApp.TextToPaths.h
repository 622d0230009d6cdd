#pragma once
// The document operation that turns text into outlines, with its German summary.
// Errors: what the document model raises; the change bracket is closed on the way out.
// Threads: the thread that owns the document.

#include <QString>

#include <cstdint>
#include <vector>

class TfvDocument;

// APages: zero-based, empty for all pages. Returns the summary lines joined by CR LF.
QString FvConvertTextToPaths(TfvDocument& ADoc, const std::vector<int32_t>& APages);
