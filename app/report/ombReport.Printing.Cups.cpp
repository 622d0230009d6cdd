// CUPS back-end: destinations and their capabilities, one PDF per job.
#include "app/report/ombReport.Printing.Cups.h"

#include "app/report/ombReport.Rendering.Skia.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <type_traits>

namespace {

// libcups is loaded when printers are first listed or a job is sent, not with the program: it
// and what it pulls in would cost every start of the program, most of which never print.
struct TCups {
  // decltype takes each signature from cups.h without using the function, so the program needs no
  // link to libcups. A new member also needs a bind line in Cups(); without one it stays null and
  // the completeness check does not notice.
  decltype(&cupsGetDests2) GetDests2 = nullptr;
  decltype(&cupsFreeDests) FreeDests = nullptr;
  decltype(&cupsGetNamedDest) GetNamedDest = nullptr;
  decltype(&cupsCopyDestInfo) CopyDestInfo = nullptr;
  decltype(&cupsFreeDestInfo) FreeDestInfo = nullptr;
  decltype(&cupsFindDestSupported) FindDestSupported = nullptr;
  decltype(&ippGetCount) IppGetCount = nullptr;
  decltype(&ippGetString) IppGetString = nullptr;
  decltype(&cupsLastErrorString) LastErrorString = nullptr;
  decltype(&cupsGetOption) GetOption = nullptr;
  decltype(&cupsGetDest) GetDest = nullptr;
  decltype(&cupsLocalizeDestValue) LocalizeDestValue = nullptr;
  decltype(&cupsAddOption) AddOption = nullptr;
  decltype(&cupsCreateDestJob) CreateDestJob = nullptr;
  decltype(&cupsFreeOptions) FreeOptions = nullptr;
  decltype(&cupsCancelDestJob) CancelDestJob = nullptr;
  decltype(&cupsStartDestDocument) StartDestDocument = nullptr;
  decltype(&cupsFinishDestDocument) FinishDestDocument = nullptr;
  decltype(&cupsWriteRequestData) WriteRequestData = nullptr;
};

// libcups's entry points; null when the library or one of them is missing (then there is no
// printer).
const TCups* Cups()
{
  // Runs once, and the language makes concurrent first calls wait for it. The result is kept for
  // the life of the process, a failure included, so a libcups installed later is seen only after a
  // restart.
  static const TCups* loaded = []() -> const TCups* {
    // The 2 asks for major version 2 of the library, the one whose interface these entry points
    // belong to.
    static QLibrary library(QStringLiteral("cups"), 2);
    if (!library.load()) return nullptr;
    // Static because the returned pointer refers to it after the lambda has ended.
    static TCups c;
    bool all = true;
    const auto bind = [&](auto& AEntry, const char* AName) {
      // The cast accepts any symbol, so the name given must be that of the function the member was
      // declared from; a mix-up compiles and fails at the call.
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      // Once one entry is missing this stays false, so callers see either a full table or null and
      // need not test single members.
      all = all && AEntry;
    };
    bind(c.GetDests2, "cupsGetDests2");
    bind(c.FreeDests, "cupsFreeDests");
    bind(c.GetNamedDest, "cupsGetNamedDest");
    bind(c.CopyDestInfo, "cupsCopyDestInfo");
    bind(c.FreeDestInfo, "cupsFreeDestInfo");
    bind(c.FindDestSupported, "cupsFindDestSupported");
    bind(c.IppGetCount, "ippGetCount");
    bind(c.IppGetString, "ippGetString");
    bind(c.LastErrorString, "cupsLastErrorString");
    bind(c.GetOption, "cupsGetOption");
    bind(c.GetDest, "cupsGetDest");
    bind(c.LocalizeDestValue, "cupsLocalizeDestValue");
    bind(c.AddOption, "cupsAddOption");
    bind(c.CreateDestJob, "cupsCreateDestJob");
    bind(c.FreeOptions, "cupsFreeOptions");
    bind(c.CancelDestJob, "cupsCancelDestJob");
    bind(c.StartDestDocument, "cupsStartDestDocument");
    bind(c.FinishDestDocument, "cupsFinishDestDocument");
    bind(c.WriteRequestData, "cupsWriteRequestData");
    return all ? &c : nullptr;
  }();
  return loaded;
}

// libcups answers null for things such as an option that is not set; that becomes an empty string
// here.
QString Utf8(const char* AText) { return AText ? QString::fromUtf8(AText) : QString(); }

// The destination list of one call, freed with the owner.
struct TDests {
  cups_dest_t* Dests = nullptr;
  int Count = 0;
  TDests()
  {
    // Without libcups the count stays 0 and the pointer null, so loops over the list simply do not
    // run.
    if (Cups()) Count = Cups()->GetDests2(CUPS_HTTP_DEFAULT, &Dests);
  }
  ~TDests()
  {
    if (Dests) Cups()->FreeDests(Count, Dests);
  }
  // A copy would free the same list twice.
  TDests(const TDests&) = delete;
  TDests& operator=(const TDests&) = delete;
};

// One named destination with its capability record, both released with the owner. Dest is null
// when the printer is not found or libcups is missing; Info can be null even though Dest is set,
// so code that needs capabilities has to test both.
struct TDest {
  cups_dest_t* Dest = nullptr;
  cups_dinfo_t* Info = nullptr;
  explicit TDest(const QString& AName)
  {
    if (!Cups()) return;
    Dest = Cups()->GetNamedDest(CUPS_HTTP_DEFAULT, AName.toUtf8().constData(), nullptr);
    if (Dest) Info = Cups()->CopyDestInfo(CUPS_HTTP_DEFAULT, Dest);
  }
  ~TDest()
  {
    // The test of Info also covers the missing library, since neither pointer can be set without
    // it.
    if (Info) Cups()->FreeDestInfo(Info);
    if (Dest) Cups()->FreeDests(1, Dest);
  }
  TDest(const TDest&) = delete;
  TDest& operator=(const TDest&) = delete;
};

// Reads the values a destination supports for one IPP attribute, such as "sides". The texts are
// copied into QStrings, because the attribute belongs to the capability record and goes with it.
// No record or an unknown attribute gives an empty list, which callers read as "not supported".
QStringList Supported(const TDest& ADest, const char* AName)
{
  QStringList values;
  if (!ADest.Info) return values;
  ipp_attribute_t* attr = Cups()->FindDestSupported(CUPS_HTTP_DEFAULT, ADest.Dest, ADest.Info, AName);
  for (int i = 0; attr && i < Cups()->IppGetCount(attr); ++i) values << Utf8(Cups()->IppGetString(attr, i, nullptr));
  return values;
}

// Tells of the latest libcups call, so it has to be read before another call replaces it.
QString LastError() { return Cups() ? Utf8(Cups()->LastErrorString()) : QString(); }

}  // namespace

QString TzrCupsPrintBackend::Name() { return QStringLiteral("CUPS"); }

std::vector<TzrPrinterInfo> TzrCupsPrintBackend::Printers()
{
  TDests dests;
  std::vector<TzrPrinterInfo> result;
  for (int i = 0; i < dests.Count; ++i) {
    const cups_dest_t& d = dests.Dests[i];
    // An instance is a saved set of options for a printer under the same name; listing it would
    // show that printer twice.
    if (d.instance) continue;
    TzrPrinterInfo info;
    info.Name = Utf8(d.name);
    // Trays, duplex and colour are left at their defaults here, since they need a capability query
    // for each printer; PrinterInfo fetches them for one.
    info.DisplayName = Utf8(Cups()->GetOption("printer-info", d.num_options, d.options));
    info.IsDefault = d.is_default != 0;
    result.push_back(std::move(info));
  }
  return result;
}

QString TzrCupsPrintBackend::DefaultPrinter()
{
  TDests dests;
  // A null name asks for the default destination. The result points into dests, so the name is
  // copied before the list is freed on return.
  const cups_dest_t* d = dests.Dests ? Cups()->GetDest(nullptr, nullptr, dests.Count, dests.Dests) : nullptr;
  return d ? Utf8(d->name) : QString();
}

TzrPrinterInfo TzrCupsPrintBackend::PrinterInfo(const QString& APrinter)
{
  const QString name = APrinter.isEmpty() ? DefaultPrinter() : APrinter;
  // Also reached when libcups is missing, because DefaultPrinter is then empty.
  if (name.isEmpty()) throw EzrPrintError(QStringLiteral("Kein Drucker installiert."));  // fvtr
  TDest dest(name);
  // Only the destination is required. If its capability record is missing, Supported returns
  // nothing and the printer is reported without trays, duplex or colour.
  if (!dest.Dest)
    throw EzrPrintError(FvFormat("Drucker \"%s\" ist nicht erreichbar: %s", {name, LastError()}));
  TzrPrinterInfo info;
  info.Name = Utf8(dest.Dest->name);
  info.DisplayName = Utf8(Cups()->GetOption("printer-info", dest.Dest->num_options, dest.Dest->options));
  info.IsDefault = name == DefaultPrinter();
  for (const QString& id : Supported(dest, "media-source")) {
    QString caption = Utf8(Cups()->LocalizeDestValue(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info, "media-source",
                                                 id.toUtf8().constData()));
    // The keyword itself is shown when libcups has no readable name for the tray.
    if (caption.isEmpty()) caption = id;
    info.Sources.push_back({id, caption});
  }
  const QStringList sides = Supported(dest, "sides");
  // Either binding edge is enough to count as duplex.
  info.SupportsDuplex = sides.contains(QStringLiteral("two-sided-long-edge")) || sides.contains(QStringLiteral("two-sided-short-edge"));
  const QStringList modes = Supported(dest, "print-color-mode");
  info.SupportsColor = modes.contains(QStringLiteral("color"));
  return info;
}

void ZrWriteJobPdf(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings, const QString& AFileName)
{
  // Checked here as well as in Print, because this function can be called directly and the loop
  // below takes page 0 for a leading blank.
  if (AReport.Count() == 0) throw EzrPrintError(QStringLiteral("Keine Seiten zum Drucken."));  // fvtr
  // One copy's sides; copies and collation travel as job attributes. Planning two collated
  // copies shows whether the copy ends with a blank back side.
  TzrPrintSettings one = ASettings;
  one.Copies = 2;
  one.Collate = true;
  // With three pages in duplex, copy 1 is planned as pages 0, 1, 2 and a blank, then copy 2
  // starts. The loop stops there, leaving source as 0, 1, 2, -1.
  const std::vector<TzrPlannedPage> plan = ZrPlanPrintJob(AReport.Count(), one);
  TzrRenderedReport job(AReport.Title);
  std::vector<int> source;
  for (const TzrPlannedPage& side : plan) {
    if (side.Copy != 1) break;
    // A blank side has no page to take its size from, so it borrows that of the side before it, or
    // of page 0 when it comes first.
    const TzrRenderedPage& like = AReport.GetPage(side.PageIndex >= 0 ? side.PageIndex : source.empty() ? 0 : source.back());
    job.AddPage(like.Width, like.Height);
    source.push_back(side.PageIndex >= 0 ? side.PageIndex : -1);
  }
  // The lambda holds references to the report and to source, so drawing has to finish before this
  // function returns. A source of -1 adds no items and leaves the side blank.
  job.SetResolver([&AReport, &source](int AIndex, TzrRenderedPage& APage) {
    const int from = source[size_t(AIndex)];
    if (from >= 0) APage.Items = AReport.ResolvedPage(from).Items;
  });
  // The copied pages are still empty: the resolver gives each its items when it is drawn.
  try {
    // A resolution of 0 or less means unspecified and becomes 1200.
    ZrWritePdf(job, AFileName, ASettings.Dpi > 0 ? ASettings.Dpi : 1200);
  } catch (const EzrPrintError&) {
    // Print errors and cancellation pass through unchanged, so these handlers must stand before
    // the general one, which turns other exceptions into EzrPrintError with the same message.
    throw;
  } catch (const EzrCancelled&) {
    throw;
  } catch (const Exception& e) {
    throw EzrPrintError(e.Message());
  }
}

// Runs in the order check, draw, send: printer and plan are verified first, the PDF is written to
// a temporary file, and only then is a job created and the file streamed into it. After the job
// exists, each failure detected here cancels it before raising, so no half-sent job stays in the
// queue by design.
void TzrCupsPrintBackend::Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings)
{
  if (AReport.Count() == 0) throw EzrPrintError(QStringLiteral("Keine Seiten zum Drucken."));  // fvtr
  // Leaves before any CUPS call, so writing to a file works without a printer or libcups.
  if (!ASettings.OutputFile.isEmpty()) {
    ZrWriteJobPdf(AReport, ASettings, ASettings.OutputFile);
    return;
  }
  const QString name = ASettings.PrinterName.isEmpty() ? DefaultPrinter() : ASettings.PrinterName;
  if (name.isEmpty()) throw EzrPrintError(QStringLiteral("Kein Drucker installiert."));  // fvtr
  // Fails early for an unreachable printer, before time goes into drawing; the capabilities also
  // decide which options are sent below.
  const TzrPrinterInfo info = PrinterInfo(name);
  // Planning first: an empty range or too many copies is refused before anything is sent.
  ZrPlanPrintJob(AReport.Count(), ASettings);

  QTemporaryFile pdf;
  if (!pdf.open()) throw EzrPrintError(QStringLiteral("Druckdatei lässt sich nicht anlegen."));  // fvtr
  // Closing frees the handle so that the PDF writer can open the file by name. The file itself
  // stays until pdf is destroyed, which covers the exceptions below too.
  pdf.close();
  ZrWriteJobPdf(AReport, ASettings, pdf.fileName());
  QFile file(pdf.fileName());
  if (!file.open(QIODevice::ReadOnly))
    throw EzrPrintError(QStringLiteral("Druckdatei lässt sich nicht lesen."));  // fvtr

  // Unlike PrinterInfo, sending needs the capability record too, since job creation takes it as an
  // argument.
  TDest dest(name);
  if (!dest.Dest || !dest.Info)
    throw EzrPrintError(FvFormat("Drucker \"%s\" ist nicht erreichbar: %s", {name, LastError()}));
  const QString title = !ASettings.JobName.isEmpty() ? ASettings.JobName
                        : !AReport.Title.isEmpty()    ? AReport.Title
                                                      : QStringLiteral("ombReport");
  int count = 0;
  cups_option_t* options = nullptr;
  const int copies = ASettings.Copies <= 0 ? 1 : ASettings.Copies;
  // AddOption returns the new count and may move the array, so both count and options are handed
  // on from call to call.
  count = Cups()->AddOption(CUPS_COPIES, QByteArray::number(copies).constData(), count, &options);
  // Collation means nothing for a single copy, so the attribute is sent only from two copies on.
  if (copies > 1)
    count = Cups()->AddOption("multiple-document-handling",
                          ASettings.Collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                          count, &options);
  // One-sided is sent even to a printer without duplex, which keeps a queue default from deciding.
  // A duplex request to such a printer is left out instead.
  if (info.SupportsDuplex || ASettings.Duplex == dxNone)
    count = Cups()->AddOption(CUPS_SIDES,
                          ASettings.Duplex == dxLongEdge    ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                          : ASettings.Duplex == dxShortEdge ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                                            : CUPS_SIDES_ONE_SIDED,
                          count, &options);
  // A printer that does not list colour gets no colour attribute at all, whatever Monochrome says.
  if (info.SupportsColor)
    count = Cups()->AddOption(CUPS_PRINT_COLOR_MODE, ASettings.Monochrome ? "monochrome" : "color", count, &options);
  const QString tray = ZrResolvePaperSource(info, ASettings.SourceFirst);
  // With no tray resolved the option is omitted and the choice is left to the printer.
  if (!tray.isEmpty()) count = Cups()->AddOption(CUPS_MEDIA_SOURCE, tray.toUtf8().constData(), count, &options);

  int jobId = 0;
  const QByteArray titleBytes = title.toUtf8();
  const ipp_status_t created = Cups()->CreateDestJob(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info, &jobId, titleBytes.constData(), count, options);
  // Freed before the result is tested, so the error path below has nothing left to release.
  Cups()->FreeOptions(count, options);
  // IPP success covers three codes, from plain OK to OK with conflicting attributes, so a job
  // whose options were partly substituted still counts as created.
  if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0)
    throw EzrPrintError(FvFormat("Druckauftrag lässt sich nicht starten: %s", {LastError()}));
  // Does not return: it ends in a throw, and the code after each call relies on that. The message
  // is an argument and so is built before the cancel request, which could replace the last error
  // text.
  const auto cancel = [&](const QString& AMessage) {
    Cups()->CancelDestJob(CUPS_HTTP_DEFAULT, dest.Dest, jobId);
    throw EzrPrintError(AMessage);
  };
  // The final 1 marks this as the last document, so the job can be processed once it is complete.
  // HTTP "continue" means the server is ready for the data.
  if (Cups()->StartDestDocument(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info, jobId, titleBytes.constData(), CUPS_FORMAT_PDF, 0,
                            nullptr, 1) != HTTP_STATUS_CONTINUE)
    cancel(FvFormat("Druckauftrag lässt sich nicht starten: %s", {LastError()}));
  while (!file.atEnd()) {
    // Sending in blocks of 64 KiB keeps memory use independent of the size of the PDF: 150000
    // bytes go out as 65536, 65536 and 18928.
    const QByteArray chunk = file.read(64 * 1024);
    // An empty block alone is not taken as a failure; the file's error state decides.
    if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
      // The open document request is ended first, because the cancel request uses the same
      // connection.
      Cups()->FinishDestDocument(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info);
      cancel(QStringLiteral("Druckdatei lässt sich nicht lesen."));  // fvtr
    }
    if (Cups()->WriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE) {
      Cups()->FinishDestDocument(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info);
      cancel(FvFormat("Druckauftrag wurde abgewiesen: %s", {LastError()}));
    }
  }
  // The server's verdict on the whole document arrives only here, so a job whose blocks were all
  // accepted can still be refused.
  if (Cups()->FinishDestDocument(CUPS_HTTP_DEFAULT, dest.Dest, dest.Info) > IPP_STATUS_OK_CONFLICTING)
    cancel(FvFormat("Druckauftrag wurde abgewiesen: %s", {LastError()}));
}

// The class has no fields, so separate instances behave alike and callers need not share one.
std::shared_ptr<IzrPrintBackend> ZrCupsPrintBackend() { return std::make_shared<TzrCupsPrintBackend>(); }
