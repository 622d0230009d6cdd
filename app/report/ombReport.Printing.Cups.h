#pragma once
// The print back-end of Linux over libcups: printers are the CUPS destinations (the server of
// CUPS_SERVER or the client configuration), their trays, duplex and colour come from the
// destination's IPP capabilities. A job is one PDF of the planned sides of one copy (a blank
// back side added in duplex when the side count is odd), drawn page by page and sent with the
// copies, collation, sides, colour mode, first tray and job name as IPP job attributes. With an
// OutputFile the PDF is written there instead of being sent.
//
// A different tray for the later sheets has no portable IPP form and is not sent.
// Stateless; calls block while CUPS answers and run on the caller's thread. Every failure raises
// EzrPrintError.

#include "app/report/ombReport.Printing.h"

#include <memory>

class TzrCupsPrintBackend : public IzrPrintBackend {
public:
  QString Name() override;
  std::vector<TzrPrinterInfo> Printers() override;
  QString DefaultPrinter() override;
  TzrPrinterInfo PrinterInfo(const QString& APrinter) override;
  void Print(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings) override;
};

std::shared_ptr<IzrPrintBackend> ZrCupsPrintBackend();
// The PDF of a job as Print makes it (one copy's planned sides). Raises EzrPrintError.
void ZrWriteJobPdf(const TzrRenderedReport& AReport, const TzrPrintSettings& ASettings, const QString& AFileName);
