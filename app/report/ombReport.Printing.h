#pragma once
// The platform-independent side of printing a rendered report: the settings a caller fills,
// printers and their trays, the planning of a job into physical page sides, the one registry
// slot of the platform's print back-end and ZrPrintReport. The slot is written at start-up and
// shut-down only and read without a lock; planning has no shared state. Raises EzrPrintError.

#include "app/report/ombReport.Rendering.DisplayList.h"

#include <QString>
#include <memory>
#include <vector>

FV_DECLARE_EXCEPTION(EzrPrintError, Exception);

enum TzrDuplex { dxNone, dxLongEdge, dxShortEdge };

struct TzrPrintSettings {
  QString PrinterName;
  int Copies = 0;
  bool Collate = false;
  TzrDuplex Duplex = dxNone;
  int FromPage = 0;
  int ToPage = 0;
  QString SourceFirst;
  QString SourceOther;
  bool Monochrome = false;
  QString JobName;
  QString OutputFile;
  int Dpi = 0;
};

struct TzrPaperSource {
  QString Id;
  QString Name;
  bool operator==(const TzrPaperSource&) const = default;
};

struct TzrPrinterInfo {
  QString Name;
  QString DisplayName;
  bool IsDefault = false;
  std::vector<TzrPaperSource> Sources;
  bool SupportsDuplex = false;
  bool SupportsColor = false;
  // The first tray whose name, then id, equals the text case-insensitively; -1 when none.
  int FindSource(const QString& ANameOrId) const;
};

struct TzrPlannedPage {
  int PageIndex = -1;  // 0-based report page, -1 for a blank side
  QString Source;
  int Copy = 1;
  bool FirstOfSheet = true;
  bool operator==(const TzrPlannedPage&) const = default;
};

class IzrPrintBackend {
public:
  virtual ~IzrPrintBackend() = default;
  virtual QString Name() = 0;
  virtual std::vector<TzrPrinterInfo> Printers() = 0;
  virtual QString DefaultPrinter() = 0;
  virtual TzrPrinterInfo PrinterInfo(const QString& APrinter) = 0;
  // Raises EzrPrintError on failure.
  virtual void Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings) = 0;
};

TzrPrintSettings ZrDefaultPrintSettings();
// Stores the back-end in the slot, releasing any earlier one; null empties the slot.
void ZrRegisterPrintBackend(std::shared_ptr<IzrPrintBackend> ABackend);
std::shared_ptr<IzrPrintBackend> ZrPrintBackend();
// Raises EzrPrintError with an empty slot; the back-end's own errors pass unchanged.
void ZrPrintReport(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings);
// Raises EzrPrintError for no pages, an empty range or more than 999 copies.
std::vector<TzrPlannedPage> ZrPlanPrintJob(int APageCount, const TzrPrintSettings& ASettings);
QString ZrResolvePaperSource(const TzrPrinterInfo& AInfo, const QString& ANameOrId);
