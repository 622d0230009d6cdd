#pragma once
// Text recognition of an open document as one undoable change: the platform recogniser over the
// document's own page raster at 300 dpi, each recognised page getting an invisible text layer.
// Errors: "Texterkennung ist auf diesem System nicht verfügbar." before any change; errors of
// rendering and recognition end the run inside the bracket (pages done keep their layer).
// Threads: the calling thread drives the recogniser.

#include "pdf/write/Folvane.Ocr.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TfvDocument;

// The pages that got a text layer. With AOnlyWithoutText pages whose text is not blank are
// skipped; with ADeskew skewed pages are straightened first.
int32_t FvOcrDocument(TfvDocument& ADoc, const QString& ALang, bool AOnlyWithoutText, bool ADeskew);
// "--ocr <in> <out.pdf> [language]": pages without text recognised (default "de"), skewed pages
// straightened; exit 0.
int FvCliOcr();
// The same with the recogniser and raster given (tests).
int32_t FvOcrDocumentWith(TfvDocument& ADoc, const QString& ALang, bool AOnlyWithoutText, bool ADeskew,
                          const TpdfOcrRecognizer& ARecognizer, const TpdfOcrRaster& ARaster);

// The language a recognition dialog preselects: the first tag, replaced by every later tag that
// begins with the first two letters of AUiLanguage (case respected), so the last such tag wins.
// An empty list counts as the single tag "de".
QString FvOcrPreselectedLanguage(const QStringList& ALanguages, const QString& AUiLanguage);
