/*
 * Turns a document's text into outlines inside one change bracket and builds the German summary
 * from the engine's counters. The command-line entry opens the input, runs the same conversion
 * over all pages, writes the result and prints the summary last.
 */
#include "app/commands/FolvaneApp.TextToPaths.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/commands/FolvaneApp.CliCommands.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/tools/Folvane.TextToPaths.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QIODevice>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// ADoc has to hold a PDF. The summary is put together after the bracket is closed and changes
// nothing in the document.
QString FvConvertTextToPaths(TfvDocument& ADoc, const std::vector<int32_t>& APages)
{
  ADoc.BeginChange();
  TpdfTextToPathsReport r;
  try {
    r = PdfConvertTextToPaths(*ADoc.Pdf(), APages);
  } catch (...) {
    // BeginChange needs its EndChange on the error path too; the error then goes on to the caller.
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
  // Type 3 glyphs are part of the total: 90 ordinary and 10 of Type 3 report 100, then "Davon 10".
  // If invisible text was all there was, the first line says 0 and a later one counts what was
  // removed.
  QStringList lines;
  if (r.Glyphs + r.Type3Glyphs + r.Invisible + r.KeptGlyphs != 0)
    lines << FvTrFmt(QStringLiteral("%d Zeichen auf %d von %d Seiten in Pfade umgewandelt."),
                     {r.Glyphs + r.Type3Glyphs, r.PagesChanged, r.Pages});
  else
    lines << FvTr(QStringLiteral("Das Dokument enthält keinen Text, der umgewandelt werden kann."));
  if (r.Type3Glyphs > 0) lines << FvTrFmt(QStringLiteral("Davon %d Zeichen aus Type-3-Schriften (als Form)."), {r.Type3Glyphs});
  if (r.Substituted > 0)
    lines << FvTrFmt(QStringLiteral("%d Zeichen nicht eingebetteter Schriften mit der Ersatzschrift der Anzeige."), {r.Substituted});
  if (r.Invisible > 0) lines << FvTrFmt(QStringLiteral("%d unsichtbare Zeichen entfernt (z. B. Texterkennung)."), {r.Invisible});
  // One line for two counters, so either of them may be shown as 0.
  if (r.Forms + r.Annotations > 0)
    lines << FvTrFmt(QStringLiteral("Umgewandelte Formen und Muster: %d, Kommentare: %d."), {r.Forms, r.Annotations});
  if (r.FontsRemoved > 0) lines << FvTrFmt(QStringLiteral("%d Schriften aus dem Dokument entfernt."), {r.FontsRemoved});
  if (r.KeptGlyphs > 0) lines << FvTrFmt(QStringLiteral("%d Zeichen bleiben Text."), {r.KeptGlyphs});
  lines << r.Notes;
  // An empty note at the end would leave a line break there, so blanks and line ends are cut off
  // behind the last text.
  QString out = lines.join(QStringLiteral("\r\n"));
  while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\r' || out.back() == u'\n')) out.chop(1);
  return out;
}

int FvCliTextToPaths()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty()) throw Exception(QStringLiteral("Aufruf: --pfade <ein.pdf> <aus.pdf>"));
#if defined(__GLIBC__)
  // Outline contents are megabytes a page and live briefly, on several threads: mapped of their
  // own, they go back to the system when freed instead of staying in the heaps as free space.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  const QString summary = FvConvertTextToPaths(*doc, {});
  // Outlines make large files: written as they are made, not built in memory first.
  FvWriteFileAtomic(FvCliArg(2), [&](QIODevice& ADevice) {
    doc->SaveToStream(ADevice);
    return true;
  });
  // Reached after the file is written; a failed write raises before anything is reported as done.
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(2));
  FvCliOut(summary);
  return 0;
}
