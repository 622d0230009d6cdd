/*
 * Recognises text on the pages of a document inside one change bracket. The command opens the file
 * and calls FvOcrDocument, which checks that recognition is available and passes engine and raster
 * to FvOcrDocumentWith, where the pages are processed. The language preselection stands apart and
 * works on strings alone.
 */
#include "app/commands/FolvaneApp.DocOcr.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

int32_t FvOcrDocumentWith(TfvDocument& ADoc, const QString& ALang, bool AOnlyWithoutText, bool ADeskew,
                          const TpdfOcrRecognizer& ARecognizer, const TpdfOcrRaster& ARaster)
{
  if (!ADoc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
  int32_t done = 0;
  ADoc.BeginChange();
  try {
    done = PdfOcrPages(ADoc.Pdf(), ARecognizer, ARaster, ALang, 300, AOnlyWithoutText, {}, {}, ADeskew);
  } catch (...) {
    // The bracket must close on failure too, or the document would stay inside an open change; the
    // rethrow keeps the original exception.
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
  return done;
}

int32_t FvOcrDocument(TfvDocument& ADoc, const QString& ALang, bool AOnlyWithoutText, bool ADeskew)
{
  if (!FvOcrAvailable()) throw Exception(FvTr("Texterkennung ist auf diesem System nicht verfügbar."));
  // Tested here although FvOcrDocumentWith tests it again, because the raster argument below
  // dereferences the pointer first.
  if (!ADoc.Pdf()) throw Exception(FvTr("Kein Dokument geöffnet."));
  return FvOcrDocumentWith(ADoc, ALang, AOnlyWithoutText, ADeskew, FvOcrEngine(), FvOcrRaster(*ADoc.Pdf()));
}

QString FvOcrPreselectedLanguage(const QStringList& ALanguages, const QString& AUiLanguage)
{
  const QStringList langs = ALanguages.isEmpty() ? QStringList{QStringLiteral("de")} : ALanguages;
  QString chosen = langs.first();
  const QString prefix = AUiLanguage.left(2);
  // Every tag starts with an empty prefix, so without this return the last tag would win instead
  // of the first.
  if (prefix.isEmpty()) return chosen;
  // With "en-US", "de-DE", "en-GB" and the UI language "en_GB" the prefix is "en" and the result
  // "en-GB"; with "fr" it stays "en-US".
  for (const QString& tag : langs)
    if (tag.startsWith(prefix)) chosen = tag;
  return chosen;
}

int FvCliOcr()
{
  const QString input = FvCliArg(1), output = FvCliArg(2);
  if (input.isEmpty() || output.isEmpty()) throw Exception(QStringLiteral("Aufruf: --ocr <ein.pdf> <aus.pdf> [sprache]"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(input);
  const QString lang = FvCliArg(3).isEmpty() ? QStringLiteral("de") : FvCliArg(3);
  const int32_t pages = FvOcrDocument(*doc, lang, true, true);
  // Written even when no page needed recognition and the count is 0.
  FvWriteFileAtomic(output, doc->SaveToBytes());
  FvCliOut(QStringLiteral("geschrieben: ") + output);
  FvCliOut(FvFormat("Text erkannt: %d Seiten", {pages}));
  return 0;
}
