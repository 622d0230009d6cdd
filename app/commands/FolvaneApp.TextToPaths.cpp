#include "app/commands/FolvaneApp.TextToPaths.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/tools/Folvane.TextToPaths.h"

QString FvConvertTextToPaths(TfvDocument& ADoc, const std::vector<int32_t>& APages)
{
  ADoc.BeginChange();
  TpdfTextToPathsReport r;
  try {
    r = PdfConvertTextToPaths(*ADoc.Pdf(), APages);
  } catch (...) {
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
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
  if (r.Forms + r.Annotations > 0)
    lines << FvTrFmt(QStringLiteral("Umgewandelte Formen und Muster: %d, Kommentare: %d."), {r.Forms, r.Annotations});
  if (r.FontsRemoved > 0) lines << FvTrFmt(QStringLiteral("%d Schriften aus dem Dokument entfernt."), {r.FontsRemoved});
  if (r.KeptGlyphs > 0) lines << FvTrFmt(QStringLiteral("%d Zeichen bleiben Text."), {r.KeptGlyphs});
  lines << r.Notes;
  QString out = lines.join(QStringLiteral("\r\n"));
  while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\r' || out.back() == u'\n')) out.chop(1);
  return out;
}
