// deps: fv_app_commands fv_app_report fv_app_document
// Four pages per sheet of a PDF, printed to a file at the quick-print resolution (200 dpi): the
// page images are rendered sheet by sheet. Compared against pdfjam --nup 2x2, which places the
// pages as they are, on the same file. Prints the sheet count.
#include "app/commands/FolvaneApp.Print.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/report/ombReport.Printing.Cups.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: PrintNup in.pdf out.pdf\n");
    return 2;
  }
  try {
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("cannot read input"));
    TfvDocument doc;
    doc.LoadPdf(in.fileName(), in.readAll(), QString());
    TfvPrintLayout layout;
    layout.Arrange = paMultiple;
    layout.PerSheet = 4;
    const auto report = FvBuildPrintReport(doc, 0, 0, 200, layout);
    TzrPrintSettings settings = ZrDefaultPrintSettings();
    settings.OutputFile = QString::fromLocal8Bit(argv[2]);
    TzrCupsPrintBackend().Print(*report, settings);
    std::printf("%d sheets\n", report->Count());
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
