#pragma once
// Playing the clips embedded in media annotations: the program has no player of its own, so a
// clip is written to the user's own temporary folder and handed to the desktop's program for
// its type.
//
// Errors: the three refusals below come before anything is written; file errors raise
// Exception. Threads: UI thread (the opener may start a process).

#include "pdf/tools/Folvane.Media.h"

#include <QString>

#include <functional>

// The file extension (with its dot) of the item's MIME type, or "" when the type cannot be
// played (3D models among them). Without a MIME type the type comes from the file name.
QString FvMediaExtension(const TpdfMediaItem& AItem);
// The name a clip is extracted under: the bare file name without extension, reduced to letters,
// digits, blanks, "-" and "_" (else "medium"), at most 60 characters, then "-", the annotation
// number and AExtension.
QString FvMediaExtractName(const TpdfMediaItem& AItem, const QString& AExtension);
// "Medien" in the user's temporary folder.
QString FvMediaFolder();
// Writes the clip into FvMediaFolder (replacing an earlier extraction) and returns its path.
QString FvExtractMedia(TpdfDocument& ADocument, const TpdfMediaItem& AItem);
// Extracts the clip and opens it with the desktop's program for its type.
void FvPlayMedia(TpdfDocument& ADocument, const TpdfMediaItem& AItem);

// What opens an extracted file; the default asks the desktop (xdg-open) without waiting.
// Tests install their own. An empty function restores the default.
using TfvFileOpener = std::function<void(const QString& AFileName)>;
void FvSetMediaOpener(TfvFileOpener AOpener);
