#include "app/commands/FolvaneApp.CliCommands.h"

#include "app/commands/FolvaneApp.Actions.h"
#include "app/commands/FolvaneApp.CliHelp.h"
#include "app/commands/FolvaneApp.CliSign.h"
#include "app/commands/FolvaneApp.CliSwitches.h"
#include "app/commands/FolvaneApp.DocOcr.h"
#include "app/commands/FolvaneApp.DocTools.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/commands/FolvaneApp.Prepress.h"
#include "app/commands/FolvaneApp.TextToPaths.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/omblearn/ombLearn.Abi.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

// One row per command, in comparison order. The document commands (--validate … --render)
// take their rows above "--help", and "--info" below it, as their handlers arrive.
constexpr TfvCliCommand kCommands[] = {
  {"--validate", &FvCliValidate},
  {"--convert", &FvCliConvert},
  {"--zugferd", &FvCliZugferd},
  {"--erfassen", &FvCliCapture},
  {"--hilfefrage", &FvCliHelpQuestion},
  {"--pdfa", &FvCliPdfA},
  {"--pdfua", &FvCliPdfUA},
  {"--barrierefrei", &FvCliMakePdfUA},
  {"--signieren", &FvCliSign},
  {"--signaturen", &FvCliSignatures},
  {"--eu-vertrauensliste", &FvCliEuTrustList},
  {"--umwandeln", &FvCliExport},
  {"--rechnungen", &FvCliInvoiceFolder},
  {"--vergleichen", &FvCliCompare},
  {"--optimieren", &FvCliOptimize},
  {"--preflight", &FvCliPreflight},
  {"--ocr", &FvCliOcr},
  {"--linearisieren", &FvCliLinearize},
  {"--pdfx", &FvCliPdfX},
  {"--pfade", &FvCliTextToPaths},
  {"--aktion", &FvCliAction},
  {"--text", &FvCliText},
  {"--render", &FvCliRender},
  {"--lerndaten-teilen", &FvCliLearnShare},
  {"--lerndaten-abholen", &FvCliLearnFetch},
  {"--help", &FvCliHelp, true},
  {"--info", &FvCliFileInfo, true},
};

// The starting program picks the command program by the switch list: the table in its order,
// then the printer watcher.
constexpr bool SwitchListIsTheTable()
{
  if (std::size(kFvCliSwitches) != std::size(kCommands) + 1) return false;
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (kFvCliSwitches[i] != std::string_view(kCommands[i].Switch)) return false;
  return kFvCliSwitches[std::size(kCommands)] == "--druckerwache";
}
static_assert(SwitchListIsTheTable(), "kFvCliSwitches must list every command switch");

}  // namespace

std::span<const TfvCliCommand> FvCliCommands()
{
  return kCommands;
}

bool FvRunCli(int& AExitCode)
{
  return FvRunCliTable(FvCliCommands(), AExitCode);
}

int FvCliLearnShare()
{
  FvCliOut(FvLearnShareRun().trimmed());
  return 0;
}

int FvCliLearnFetch()
{
  FvCliOut(FvLearnFetchShared().trimmed());
  return 0;
}

int FvCliRender()
{
  // "--render in.pdf out.png" leaves out the page: the second argument is then the image.
  const bool shortForm = FvCliArg(3).isEmpty() && !FvCliArg(2).isEmpty();
  const QString output = shortForm ? FvCliArg(2) : FvCliArg(3);
  if (output.isEmpty()) throw Exception(QStringLiteral("Aufruf: --render <datei.pdf> [seite] <bild.png> [dpi]"));
  bool ok = false;
  int page = shortForm ? 1 : FvCliArg(2).toInt(&ok);
  if (!ok) page = 1;
  double dpi = FvCliArg(4).toDouble(&ok);
  if (!ok) dpi = 96;
  // A resolution that gives no picture is a wrong call, not an empty image.
  if (!(dpi > 0) || !std::isfinite(dpi))
    throw Exception(QStringLiteral("Ungültige Auflösung: %1").arg(FvCliArg(4)));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  QStringList warnings;
  const QImage image = PdfSkiaPageImage(*doc->Pdf(), page - 1, dpi / 72, &warnings);
  // A lowered resolution changes what the caller gets: say so beside the normal output.
  for (const QString& w : warnings)
    if (w.startsWith(u"Hinweis:")) std::fputs((w + u'\n').toUtf8().constData(), stderr);
  PdfSkiaSaveImage(image, output);
  FvCliOut(FvFormat("geschrieben: %s (%d x %d)", {output, image.width(), image.height()}));
  // A page cut at its work budget is still written; say that content is missing.
  if (warnings.contains(QString::fromUtf16(PdfPageBudgetWarning)))
    FvCliOut(QStringLiteral("Hinweis: ") + QString::fromUtf16(PdfPageBudgetWarning));
  return 0;
}

int FvCliCapture()
{
  const QString input = FvCliArg(1), output = FvCliArg(2);
  if (input.isEmpty() || output.isEmpty()) {
    FvCliOut(QStringLiteral("Aufruf: --erfassen <rechnung.pdf> <ausgabe.json|.xml|.pdf> [--ziel=ubl|cii|zugferd]"));
    return 2;
  }
  const QString ziel = FvCliOption(QStringLiteral("ziel")).toLower();
  const bool toPdf = output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  const bool toJson = output.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
  const TeiTarget target = ziel == u"cii"       ? etXRechnungCii
                           : ziel == u"zugferd" ? etZugferd
                           : ziel == u"ubl"     ? etXRechnungUbl
                           : toPdf              ? etZugferd
                                                : etXRechnungUbl;
  // A target whose file kind does not fit the output name would write XML into a ".pdf" or
  // PDF bytes into an ".xml": a wrong call, refused before anything is read.
  if (!toJson && (target == etZugferd) != toPdf) {
    FvCliOut(FvTrFmt("Das Ziel „%s“ passt nicht zur Ausgabedatei „%s“.", {FvTargetName(target), output}));
    return 2;
  }
  QFile file(input);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {input, file.errorString()}));
  const QByteArray bytes = file.readAll();
  const std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromBytes(bytes, FvCliOption(QStringLiteral("password")));
  FvCliRequirePages(*pdf);
  std::unique_ptr<TeiDocumentLayout> layout;
  QString note;
  const std::unique_ptr<TeiExtractedInvoice> capture = FvCaptureInvoice(*pdf, input, layout, note);
  if (!note.isEmpty()) FvCliOut(note);
  // Another process (the window) holds the learning store: recognition runs without what was
  // learned, and nothing is learned or moved.
  if (FvLearnLastError().startsWith(QString::fromUtf16(kOlErrLocked)))
    FvCliOut(FvTr("Hinweis: Die Lernablage wird gerade von einem anderen Programm benutzt; gelernte Daten bleiben diesmal außen vor."));
  int errors = 0;
  for (const TeiIssue& issue : capture->Issues(target)) {
    FvCliOut(FvSeverityWord(issue.Severity) + QStringLiteral(": ") + FvIssueText(issue));
    if (issue.Severity == isError) ++errors;
  }
  if (toJson) {
    FvWriteFileAtomic(output, QByteArray("\xEF\xBB\xBF") + capture->SaveToString().toUtf8());
    FvCliOut(FvFormat("geschrieben: %s (%d Fehler offen)", {output, errors}));
    return 0;
  }
  capture->Confirmed = true;
  const TfvCaptureResult result = FvExportCapturedInvoice(*capture, target, bytes, QString());
  FvWriteFileAtomic(output, result.Bytes);
  FvCliOut(QStringLiteral("geschrieben: ") + output);
  FvCliOut(FvTrimEnd(result.Report));
  return 0;
}

int FvCliExport()
{
  const QString input = FvCliArg(1);
  const QString output = FvCliArg(2);
  if (input.isEmpty() || output.isEmpty())
    throw Exception(QStringLiteral("Aufruf: --umwandeln <eingabe> <ausgabe> [dpi]"));
  QFile file(input);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht öffnen: %s", {input, file.errorString()}));
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Exception(FvTrFmt("Die Datei „%s“ lässt sich nicht lesen: %s", {input, file.errorString()}));
  QString format = QFileInfo(output).suffix().toLower();
  while (format.startsWith(u'.')) format.remove(0, 1);
  if (format == u"tiff") format = QStringLiteral("tif");
  if (format == u"jpeg") format = QStringLiteral("jpg");
  const QByteArray converted = FvConvertToPdf(input, data);
  if (!converted.isEmpty() && format == u"pdf") {
    FvWriteFileAtomic(output, converted);
    FvCliOut(QStringLiteral("geschrieben: ") + output);
    return 0;
  }
  bool ok = false;
  int dpi = FvCliArg(3).toInt(&ok);
  if (!ok || dpi <= 0) dpi = 150;
  TfvDocument doc;
  if (!converted.isEmpty())
    doc.LoadConverted(QFileInfo(input).fileName(), converted);
  else
    doc.LoadPdf(input, data, FvCliOption(QStringLiteral("password")));
  if (doc.Pdf()) FvCliRequirePages(*doc.Pdf());
  QStringList notes;
  // Page after page in a process that ends with them: the heap stays for the next page. Not in
  // the window, which would keep the fixed allocator thresholds for the rest of its life.
  std::optional<TpdfSkiaPageRunMemory> pageRun;
  if (doc.Pdf() && doc.Pdf()->PageCount() > 1) pageRun.emplace();
  for (const QString& path : FvExportDocument(doc, format, output, dpi, {}, &notes))
    FvCliOut(QStringLiteral("geschrieben: ") + path);
  for (const QString& note : notes) FvCliOut(QStringLiteral("Hinweis: ") + note);
  return 0;
}
